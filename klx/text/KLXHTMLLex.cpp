// Cutting HTML into tokens.
#include "klx/text/KLXHTMLLex.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <typeinfo>

#include "platform/rtl/Lists.h"
#include "platform/rtl/Streams.h"

ORV_CLASS_IMPL(TKLXHTMLLex, TKLXLex)

namespace {

constexpr Char kTagOpen = u'<';
constexpr Char kTagClose = u'>';
constexpr Char kEquals = u'=';
constexpr Char kSlash = u'/';
constexpr const char16_t* kCommentEnd = u"-->";

TKLXCharSet Chars(std::initializer_list<Char> chars) {
  TKLXCharSet s;
  for (Char c : chars) s.set(c);
  return s;
}

Char UpperAscii(Char c) { return c >= u'a' && c <= u'z' ? static_cast<Char>(c - 32) : c; }

bool IsNameChar(Char c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'-' ||
         c == u'_' || c == u':' || c == u'.';
}

// The elements whose content is text up to their own end tag.
bool IsRawTextElement(const String& aName) {
  static const String kNames[] = {u"SCRIPT", u"STYLE"};
  for (const String& n : kNames) {
    if (aName.size() != n.size()) continue;
    bool same = true;
    for (size_t i = 0; same && i < n.size(); ++i) same = UpperAscii(aName[i]) == n[i];
    if (same) return true;
  }
  return false;
}

// A "<" opens mark-up only before a tag's name, "/" (an end tag), "!" (a
// comment or a declaration), "?" or "~" (a variable written as a tag,
// "<~~NAME>"); any other one ("a < b", "< foo.txt >", a "<" at the end of
// the data) is text, as browsers read it.
bool OpensMarkup(TStream* aStream) {
  if (TKLXLex::AtEnd(aStream)) return false;
  const Char c = TKLXLex::ReadChar(aStream);
  TKLXLex::UnreadChar(aStream);
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == kSlash || c == u'!' || c == u'?' ||
         c == u'~';
}

bool EndsWith(const String& s, const char16_t* tail) {
  const String t(tail);
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

}  // namespace

TKLXCharSet TKLXHTMLLex::GetDelimiters() const { return Chars({kTagOpen, kEquals, kTagClose}) | GetSpaces(); }

bool TKLXHTMLLex::AtEndTagOf(TStream* aStream, const String& aName) {
  const std::int64_t start = aStream->GetPosition();
  bool match = !AtEnd(aStream) && ReadChar(aStream) == kSlash;
  for (size_t i = 0; match && i < aName.size(); ++i) match = !AtEnd(aStream) && UpperAscii(ReadChar(aStream)) == aName[i];
  if (match && !AtEnd(aStream)) match = !IsNameChar(ReadChar(aStream));
  aStream->Seek(start, soFromBeginning);
  return match;
}

TKLXToken* TKLXHTMLLex::GetToken(TStream* aStream) {
  while (true) {
    if (AtEnd(aStream)) {
      FRawTextElement.clear();
      return new TKLXEofToken;
    }
    const Char c = ReadChar(aStream);
    if (KLXWideCharInSet(c, GetSpaces())) {
      SkipSpaces(aStream);
      return new TKLXTextToken(u" ");
    }
    if (c == kTagOpen) {
      if (FRawTextElement.empty()) {
        if (OpensMarkup(aStream)) return ReadTag(aStream);
      } else if (AtEndTagOf(aStream, FRawTextElement)) {
        FRawTextElement.clear();
        return ReadTag(aStream);
      }
      // A "<" that opens no mark-up is text, and so is one inside a script
      // or a style sheet that opens no end tag of it.
      String word(1, kTagOpen), rest;
      ReadWord(aStream, Chars({kTagOpen}), rest);
      word += rest;
      return new TKLXTextToken(std::move(word));
    }
    UnreadChar(aStream);
    String word;
    ReadWord(aStream, Chars({kTagOpen}), word);
    // A run of null characters gives no word; the token after it follows.
    if (!word.empty()) return new TKLXTextToken(std::move(word));
  }
}

TKLXToken* TKLXHTMLLex::GetJoinedToken(TStream* aStream) {
  // Read in place from a stream in memory of whole characters (a decoded
  // document always is one); any other stream is cut token by token.
  if (typeid(*aStream) != typeid(TMemoryStream)) return GetToken(aStream);
  auto* memory = static_cast<TMemoryStream*>(aStream);
  const Int64 size = memory->GetSize();
  Int64 pos = memory->GetPosition();
  if (size % 2 != 0 || pos < 0 || pos % 2 != 0) return GetToken(aStream);
  const auto* data = static_cast<const std::uint8_t*>(memory->GetMemory());
  const auto at = [data](Int64 p) { return static_cast<Char>(data[p] | (data[p + 1] << 8)); };
  const auto isBlank = [](Char c) { return c == u' ' || c == u'\n' || c == u'\r' || c == u'\t'; };
  String run;
  while (pos < size) {
    Char c = at(pos);
    if (isBlank(c)) {
      do pos += 2;
      while (pos < size && isBlank(at(pos)));
      run += u' ';
      continue;
    }
    if (c == kTagOpen) {
      memory->SetPosition(pos + 2);
      if (FRawTextElement.empty() ? OpensMarkup(aStream) : AtEndTagOf(aStream, FRawTextElement)) break;
      // A "<" that opens no mark-up is text, and so is one inside a script
      // or a style sheet that opens no end tag of it.
      run += kTagOpen;
      pos += 2;
    }
    const Int64 from = pos;
    while (pos < size && (c = at(pos)) != kTagOpen && !isBlank(c)) pos += 2;
    for (Int64 p = from; p < pos; p += 2)
      if (const Char ch = at(p)) run += ch;
  }
  memory->SetPosition(pos);
  if (run.empty()) return GetToken(aStream);
  return new TKLXTextToken(std::move(run));
}

TKLXToken* TKLXHTMLLex::ReadTag(TStream* aStream) {
  const TKLXCharSet nameStop = Chars({kTagClose}) | GetQuotes();
  String name;
  ReadWord(aStream, nameStop, name);
  if (name.empty() && !AtEnd(aStream)) {
    if (ReadChar(aStream) == kSlash) {
      String rest;
      ReadWord(aStream, nameStop, rest);
      name = String(1, kSlash) + rest;
    }
  }
  if (AtEnd(aStream)) return new TKLXEofToken;
  auto tag = std::make_unique<TKLXTagToken>();
  if (name.rfind(kKLXHTMLCommentTag, 0) == 0) {
    tag->TokenText = kKLXHTMLCommentTag;
    ReadComment(aStream, name, tag->Attributes);
    return tag.release();
  }
  tag->TokenText = name;
  ReadAttributes(aStream, tag.get());
  if (IsRawTextElement(name)) {
    FRawTextElement = name;
    std::transform(name.begin(), name.end(), FRawTextElement.begin(), UpperAscii);
  }
  return tag.release();
}

void TKLXHTMLLex::ReadComment(TStream* aStream, const String& aName, TStringList* aLines) {
  // A comment whose first word already holds its closing dashes ends at the
  // next ">" without a line.
  if (aName.find(u"--", 3) != String::npos && !AtEnd(aStream)) {
    if (ReadChar(aStream) == kTagClose) return;
    UnreadChar(aStream);
  }
  String buf(3, u' ');
  while (!EndsWith(buf, kCommentEnd) && !AtEnd(aStream)) buf += ReadChar(aStream);
  buf.pop_back();
  aLines->Add(buf);
}

void TKLXHTMLLex::ReadAttributes(TStream* aStream, TKLXToken* aTag) {
  auto* tag = static_cast<TKLXTagToken*>(aTag);
  const TKLXCharSet nameStop = Chars({kEquals, kTagClose});
  const TKLXCharSet valueStop = Chars({kTagClose});
  while (true) {
    SkipSpaces(aStream);
    if (AtEnd(aStream)) return;
    if (ReadChar(aStream) == kTagClose) return;
    UnreadChar(aStream);
    String attr;
    ReadValue(aStream, nameStop, attr);
    SkipSpaces(aStream);
    if (AtEnd(aStream)) return;
    const Char c = ReadChar(aStream);
    if (c == kTagClose) return;
    if (c != kEquals) {
      UnreadChar(aStream);  // a name without a value is dropped
      continue;
    }
    SkipSpaces(aStream);
    if (AtEnd(aStream)) return;
    const Char first = ReadChar(aStream);
    const bool quoted = KLXWideCharInSet(first, GetQuotes());
    const Integer valueStart = static_cast<Integer>(aStream->GetPosition()) - (quoted ? 0 : 2);
    UnreadChar(aStream);
    String value;
    ReadValue(aStream, valueStop, value);
    SetTagAttr(tag, attr, value, valueStart);
  }
}

// Cutting HTML into tokens.
#include "klx/text/KLXHTMLLex.h"

#include <memory>

#include "platform/rtl/Lists.h"
#include "platform/rtl/Streams.h"

ORV_CLASS_IMPL(TKLXHTMLLex, TKLXLex)

namespace {

constexpr Char kTagOpen = u'<';
constexpr Char kTagClose = u'>';
constexpr Char kEquals = u'=';
constexpr Char kSlash = u'/';
constexpr const char16_t* kCommentStart = u"!--";
constexpr const char16_t* kCommentEnd = u"-->";

TKLXCharSet Chars(std::initializer_list<Char> chars) {
  TKLXCharSet s;
  for (Char c : chars) s.set(c);
  return s;
}

bool EndsWith(const String& s, const char16_t* tail) {
  const String t(tail);
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

}  // namespace

TKLXCharSet TKLXHTMLLex::GetDelimiters() const { return Chars({kTagOpen, kEquals, kTagClose}) | GetSpaces(); }

TKLXToken* TKLXHTMLLex::GetToken(TStream* aStream) {
  while (true) {
    if (AtEnd(aStream)) return new TKLXEofToken;
    const Char c = ReadChar(aStream);
    if (KLXWideCharInSet(c, GetSpaces())) {
      SkipSpaces(aStream);
      return new TKLXTextToken(u" ");
    }
    if (c == kTagOpen) return ReadTag(aStream);
    UnreadChar(aStream);
    String word;
    ReadWord(aStream, Chars({kTagOpen}), word);
    // A run of null characters gives no word; the token after it follows.
    if (!word.empty()) return new TKLXTextToken(std::move(word));
  }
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
  if (name.rfind(kCommentStart, 0) == 0) {
    tag->TokenText = kCommentStart;
    ReadComment(aStream, name, tag->Attributes);
    return tag.release();
  }
  tag->TokenText = name;
  ReadAttributes(aStream, tag.get());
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
    tag->Attributes->SetValues(attr, value);
    SetTagAttrPosition(tag, attr, valueStart);
  }
}

// Cutting HTML into tokens. The characters are read in place from a stream
// in memory (a decoded document always is one), without a call of the stream
// per character; names, words and values are taken whole once their end is
// found.
#include "klx/text/KLXHTMLLex.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/rtl/Lists.h"
#include "platform/rtl/Streams.h"

ORV_CLASS_IMPL(TKLXHTMLLex, TKLXLex)

namespace {

using TScan = TKLXHTMLLex::TScan;

constexpr Char kTagOpen = u'<';
constexpr Char kTagClose = u'>';
constexpr Char kEquals = u'=';
constexpr Char kSlash = u'/';
constexpr Char kReturn = u'\r';
constexpr Char kLineFeed = u'\n';
constexpr std::u16string_view kCommentEnd = u"-->";
// A comment's line starts with as many blanks as its opening "<!-" takes.
constexpr std::size_t kCommentIndent = 3;

TKLXCharSet Chars(std::initializer_list<Char> chars) {
  TKLXCharSet s;
  for (Char c : chars) s.set(c);
  return s;
}

// The lexer's blanks and quotes (those of TKLXLex).
bool IsBlank(Char c) { return c == u' ' || c == u'\n' || c == u'\r' || c == u'\t'; }
bool IsQuote(Char c) { return c == u'"' || c == u'\''; }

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

// The characters of a stream from its position on: in place for a stream in
// memory holding whole characters, else a copy of the rest of the stream (a
// lone last byte is a character of its own). Consume moves the stream past
// the characters the lexer took.
class TCharView {
 public:
  explicit TCharView(TStream* aStream) : FStream(aStream) {
    const Int64 start = aStream->GetPosition();
    const Int64 size = aStream->GetSize();
    FScan.Base = start;
    FScan.End = std::max(size, start);
    FScan.At = 0;
    const Int64 left = std::max<Int64>(size - start, 0);
    // Asked for every token: the class records answer without the
    // run-time type look-up (string comparisons) of a cast.
    TCustomMemoryStream* memory = aStream->InheritsFrom(TCustomMemoryStream::StaticClass())
                                      ? static_cast<TCustomMemoryStream*>(aStream)
                                      : nullptr;
    const auto* bytes = memory && memory->GetMemory() ? static_cast<const std::uint8_t*>(memory->GetMemory()) + start
                                                      : nullptr;
    if (bytes && left % 2 == 0 && std::endian::native == std::endian::little &&
        reinterpret_cast<std::uintptr_t>(bytes) % alignof(Char) == 0) {
      FScan.Chars = reinterpret_cast<const Char*>(bytes);
      FScan.Count = static_cast<std::size_t>(left / 2);
      return;
    }
    std::string read;
    if (!bytes && left > 0) {
      read.resize(static_cast<std::size_t>(left));
      read.resize(static_cast<std::size_t>(aStream->Read(read.data(), static_cast<Integer>(left))));
      aStream->Seek(start, soFromBeginning);
      bytes = reinterpret_cast<const std::uint8_t*>(read.data());
    }
    const std::size_t count = bytes ? (bytes == reinterpret_cast<const std::uint8_t*>(read.data())
                                           ? read.size()
                                           : static_cast<std::size_t>(left))
                                    : 0;
    FCopy.resize((count + 1) / 2);
    for (std::size_t k = 0; k < FCopy.size(); ++k)
      FCopy[k] = static_cast<Char>(bytes[2 * k] | (2 * k + 1 < count ? bytes[2 * k + 1] << 8 : 0));
    FScan.Chars = FCopy.data();
    FScan.Count = FCopy.size();
  }
  TCharView(const TCharView&) = delete;
  TCharView& operator=(const TCharView&) = delete;

  TScan& Scan() { return FScan; }
  // The stream stands after the characters read.
  ~TCharView() {
    FStream->Seek(std::min<Int64>(FScan.Base + 2 * static_cast<Int64>(FScan.At), FScan.End), soFromBeginning);
  }

 private:
  TStream* FStream;
  TScan FScan{};
  std::u16string FCopy;
};

// The stream position of the character at aIndex.
Integer BytePos(const TScan& s, std::size_t aIndex) {
  return static_cast<Integer>(std::min<Int64>(s.Base + 2 * static_cast<Int64>(aIndex), s.End));
}

// Appends the characters of [aFrom, aTo) but their null characters.
void AppendWithoutNulls(String& aOut, const Char* aFrom, const Char* aTo) {
  while (aFrom < aTo) {
    const Char* nul = std::find(aFrom, aTo, Char(0));
    aOut.append(aFrom, nul);
    aFrom = nul == aTo ? aTo : nul + 1;
  }
}

void ScanBlanks(TScan& s) {
  while (s.At < s.Count && IsBlank(s.Chars[s.At])) ++s.At;
}

// The run up to a character aStop accepts or a blank, its null characters
// left out; the stop stays unread.
template <class TStop>
void ScanWord(TScan& s, TStop aStop, String& aWord) {
  aWord.clear();
  const std::size_t from = s.At;
  while (s.At < s.Count && !IsBlank(s.Chars[s.At]) && !aStop(s.Chars[s.At])) ++s.At;
  AppendWithoutNulls(aWord, s.Chars + from, s.Chars + s.At);
}

// A value, quoted (up to its closing quote or the end of the line, which is
// taken) or a word.
template <class TStop>
void ScanValue(TScan& s, TStop aStop, String& aValue) {
  aValue.clear();
  if (s.At >= s.Count) return;
  const Char quote = s.Chars[s.At];
  if (!IsQuote(quote)) {
    ScanWord(s, aStop, aValue);
    return;
  }
  const std::size_t from = ++s.At;
  while (s.At < s.Count && s.Chars[s.At] != quote && s.Chars[s.At] != kReturn && s.Chars[s.At] != kLineFeed) ++s.At;
  AppendWithoutNulls(aValue, s.Chars + from, s.Chars + s.At);
  if (s.At < s.Count) ++s.At;
}

// A "<" opens mark-up only before a tag's name, "/" (an end tag), "!" (a
// comment or a declaration), "?" or "~" (a variable written as a tag,
// "<~~NAME>"); any other one ("a < b", "< foo.txt >", a "<" at the end of
// the data) is text, as browsers read it. aAt is the character after the "<".
bool OpensMarkup(const TScan& s, std::size_t aAt) {
  if (aAt >= s.Count) return false;
  const Char c = s.Chars[aAt];
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == kSlash || c == u'!' || c == u'?' ||
         c == u'~';
}

// The characters from aAt are the end tag of aName ("/" and the name in any
// case, then no further name character).
bool AtEndTagOf(const TScan& s, std::size_t aAt, const String& aName) {
  if (aAt >= s.Count || s.Chars[aAt] != kSlash) return false;
  std::size_t i = aAt + 1;
  for (const Char n : aName) {
    if (i >= s.Count || UpperAscii(s.Chars[i]) != n) return false;
    ++i;
  }
  return i >= s.Count || !IsNameChar(s.Chars[i]);
}

// After "<" inside SCRIPT or STYLE (aRaw, upper case) or outside (aRaw
// empty): mark-up starts here.
bool StartsMarkup(const TScan& s, std::size_t aAt, const String& aRaw) {
  return aRaw.empty() ? OpensMarkup(s, aAt) : AtEndTagOf(s, aAt, aRaw);
}

// A comment's one line: three blanks, then the text up to its closing
// "-->" without the ">" (the rest of the data, its last character left out,
// when it has none). A comment whose first word already holds its closing
// dashes ends at the next ">" without a line.
void ReadComment(TScan& s, const String& aName, TStringList* aLines) {
  if (aName.find(u"--", kCommentIndent) != String::npos && s.At < s.Count && s.Chars[s.At] == kTagClose) {
    ++s.At;
    return;
  }
  const std::u16string_view rest(s.Chars + s.At, s.Count - s.At);
  const std::size_t end = rest.find(kCommentEnd);
  const std::size_t taken = end == std::u16string_view::npos ? rest.size() : end + kCommentEnd.size();
  String line(kCommentIndent, u' ');
  line.append(rest.substr(0, taken));
  line.pop_back();
  s.At += taken;
  aLines->Add(line);
}

}  // namespace

TKLXCharSet TKLXHTMLLex::GetDelimiters() const { return Chars({kTagOpen, kEquals, kTagClose}) | GetSpaces(); }

TKLXToken* TKLXHTMLLex::GetToken(TStream* aStream) {
  TCharView view(aStream);
  return CutToken(view.Scan());
}

TKLXToken* TKLXHTMLLex::CutToken(TScan& s) {
  while (true) {
    if (s.At >= s.Count) {
      FRawTextElement.clear();
      return new TKLXEofToken;
    }
    const Char c = s.Chars[s.At++];
    if (IsBlank(c)) {
      ScanBlanks(s);
      return new TKLXTextToken(u" ");
    }
    if (c == kTagOpen) {
      if (StartsMarkup(s, s.At, FRawTextElement)) {
        FRawTextElement.clear();
        return ReadTag(s);
      }
      // A "<" that opens no mark-up is text, and so is one inside a script
      // or a style sheet that opens no end tag of it.
      String word(1, kTagOpen);
      const std::size_t from = s.At;
      while (s.At < s.Count && !IsBlank(s.Chars[s.At]) && s.Chars[s.At] != kTagOpen) ++s.At;
      AppendWithoutNulls(word, s.Chars + from, s.Chars + s.At);
      return new TKLXTextToken(std::move(word));
    }
    --s.At;
    String word;
    ScanWord(s, [](Char ch) { return ch == kTagOpen; }, word);
    // A run of null characters gives no word; the token after it follows.
    if (!word.empty()) return new TKLXTextToken(std::move(word));
  }
}

TKLXToken* TKLXHTMLLex::GetJoinedToken(TStream* aStream) {
  TCharView view(aStream);
  TScan& s = view.Scan();
  // The run ends at the first "<" that opens mark-up; a "<" that opens none
  // is text, and so is one inside a script or a style sheet that opens no
  // end tag of it.
  const Char* const chars = s.Chars;
  const std::size_t from = s.At;
  std::size_t end = from;
  while (true) {
    end = static_cast<std::size_t>(std::find(chars + end, chars + s.Count, kTagOpen) - chars);
    if (end >= s.Count || StartsMarkup(s, end + 1, FRawTextElement)) break;
    ++end;
  }
  if (end == from) return CutToken(s);
  // Copied at once: blank runs a blank each, null characters left out.
  String run(end - from, u' ');
  std::size_t length = 0;
  for (std::size_t i = from; i < end;) {
    const Char c = chars[i++];
    if (IsBlank(c)) {
      while (i < end && IsBlank(chars[i])) ++i;
      run[length++] = u' ';
    } else if (c != 0) {
      run[length++] = c;
    }
  }
  s.At = end;
  if (length == 0) return CutToken(s);
  run.resize(length);
  return new TKLXTextToken(std::move(run));
}

TKLXToken* TKLXHTMLLex::ReadTag(TScan& s) {
  const auto nameStop = [](Char c) { return c == kTagClose || IsQuote(c); };
  String name;
  ScanWord(s, nameStop, name);
  if (name.empty() && s.At < s.Count) {
    if (s.Chars[s.At++] == kSlash) {
      String rest;
      ScanWord(s, nameStop, rest);
      name = String(1, kSlash) + rest;
    }
  }
  if (s.At >= s.Count) return new TKLXEofToken;
  auto tag = std::make_unique<TKLXTagToken>();
  if (name.rfind(kKLXHTMLCommentTag, 0) == 0) {
    tag->TokenText = kKLXHTMLCommentTag;
    ReadComment(s, name, tag->Attributes);
    return tag.release();
  }
  ReadAttributes(s, tag.get());
  if (IsRawTextElement(name)) {
    FRawTextElement = name;
    std::transform(name.begin(), name.end(), FRawTextElement.begin(), UpperAscii);
  }
  tag->TokenText = std::move(name);
  return tag.release();
}

void TKLXHTMLLex::ReadAttributes(TScan& s, TKLXTagToken* aTag) {
  const auto nameStop = [](Char c) { return c == kEquals || c == kTagClose; };
  const auto valueStop = [](Char c) { return c == kTagClose; };
  String attr, value;
  while (true) {
    ScanBlanks(s);
    if (s.At >= s.Count) return;
    if (s.Chars[s.At] == kTagClose) {
      ++s.At;
      return;
    }
    ScanValue(s, nameStop, attr);
    ScanBlanks(s);
    if (s.At >= s.Count) return;
    const Char c = s.Chars[s.At++];
    if (c == kTagClose) return;
    if (c != kEquals) {
      --s.At;  // a name without a value is dropped
      continue;
    }
    ScanBlanks(s);
    if (s.At >= s.Count) return;
    const Integer valueStart = BytePos(s, s.At + (IsQuote(s.Chars[s.At]) ? 1 : 0));
    ScanValue(s, valueStop, value);
    SetTagAttr(aTag, attr, value, valueStart);
  }
}

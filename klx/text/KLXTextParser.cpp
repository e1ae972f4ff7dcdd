// Tokens, the lexer base, the parser base and the parser list.
#include "klx/text/KLXTextParser.h"

#include "klx/text/KLXNodePool.h"
#include "klx/text/KLXTextClassList.h"

#include <algorithm>
#include <cstdint>
#include <typeinfo>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/rtl/UnitRegistry.h"

ORV_CLASS_IMPL(TKLXToken, TObject)
ORV_CLASS_IMPL(TKLXEofToken, TKLXToken)
ORV_CLASS_IMPL(TKLXTextToken, TKLXToken)
ORV_CLASS_IMPL(TKLXTagToken, TKLXTextToken)
ORV_CLASS_IMPL(TKLXLex, TObject)
ORV_CLASS_IMPL(TKLXParser, TObject)

namespace {

constexpr Char kCR = 13;
constexpr Char kLF = 10;
constexpr int kCharSize = 2;  // bytes of one UTF-16 code unit

bool InSet(Char c, const TKLXCharSet& set) { return KLXWideCharInSet(c, set); }

// The line IndexOfName finds. The list's comparisons (with or without
// regard to case) tell equal only texts of one length, so only the lines
// whose name is as long as aName are compared: a tag's lookups made the
// comparison's keys for every line it passed.
Integer IndexOfAttr(const TStringList* aList, const String& aName) {
  const Char separator = aList->GetNameValueSeparator();
  const size_t n = aName.size();
  // Names of ASCII characters alone are equal but for case when their
  // letters are: no copy of the name is compared then.
  const auto isAscii = [](const Char* s, size_t count) {
    return std::all_of(s, s + count, [](Char c) { return c < 0x80; });
  };
  const auto upper = [](Char c) { return c >= u'a' && c <= u'z' ? static_cast<Char>(c - 32) : c; };
  const bool asciiName = !aList->GetCaseSensitive() && isAscii(aName.data(), n);
  const Integer count = aList->GetCount();
  String line;
  for (Integer i = 0; i < count; ++i) {
    line = aList->Get(i);
    if (line.size() <= n || line[n] != separator) continue;
    const Char* name = line.data();
    if (std::find(name, name + n, separator) != name + n) continue;  // the name ends before: it is shorter
    if (asciiName && isAscii(name, n)) {
      if (std::equal(name, name + n, aName.data(), [&upper](Char a, Char b) { return upper(a) == upper(b); }))
        return i;
      continue;
    }
    if (aList->CompareStrings(line.substr(0, n), aName) == 0) return i;
  }
  return -1;
}

}  // namespace

// ---- tokens ----

TKLXToken* TKLXToken::Clone() const { return new TKLXToken; }

void* TKLXToken::operator new(std::size_t aSize) { return KLXPoolAlloc(aSize); }

void TKLXToken::operator delete(void* aToken, std::size_t aSize) noexcept { KLXPoolFree(aToken, aSize); }

TKLXToken* TKLXTextToken::Clone() const { return new TKLXTextToken(TokenText); }

TKLXTagToken::TKLXTagToken() { TokenType = ttTAG; }

TKLXTagToken::TKLXTagToken(const String& aTokenText) : TKLXTagToken() { TokenText = aTokenText; }

TKLXToken* TKLXTagToken::Clone() const {
  auto* copy = new TKLXTagToken(TokenText);
  if (Attributes.HasLines()) copy->Attributes->Assign(static_cast<const TStringList*>(Attributes));
  return copy;
}

TKLXTagAttributes::~TKLXTagAttributes() { delete FList; }

bool TKLXTagAttributes::HasLines() const { return FList && FList->GetCount() > 0; }

TStringList* TKLXTagAttributes::List() {
  if (!FList) FList = new TStringList;
  return FList;
}

const TStringList* TKLXTagAttributes::Empty() {
  static const TStringList kEmpty;
  return &kEmpty;
}

bool TKLXTagToken::GetAttr(const String& aName, String& aRes) const {
  Integer i = IndexOfAttr(Attributes, aName);
  aRes = i < 0 ? String() : Attributes->GetValueFromIndex(i);
  return !aRes.empty();
}

namespace {

// Sets the attribute's line, or removes it for an empty value; answers the
// line's index, -1 when there is none.
Integer PutTagAttr(TStringList* list, const String& aName, const String& aValue) {
  Integer i = IndexOfAttr(list, aName);
  if (!aValue.empty()) {
    if (i < 0) i = list->Add(String());
    list->Put(i, aName + list->GetNameValueSeparator() + aValue);
  } else if (i >= 0) {
    list->Delete(i);
    i = -1;
  }
  return i;
}

// The position travels in the line's object slot as a plain number.
void PutTagAttrPosition(TStringList* list, Integer i, Integer aPos) {
  if (i >= 0) list->PutObject(i, reinterpret_cast<TObject*>(static_cast<std::intptr_t>(aPos)));
}

}  // namespace

void SetTagAttr(TKLXTagToken* aToken, const String& aName, const String& aValue) {
  PutTagAttr(aToken->Attributes, aName, aValue);
}

void SetTagAttr(TKLXTagToken* aToken, const String& aName, const String& aValue, Integer aPos) {
  PutTagAttrPosition(aToken->Attributes, PutTagAttr(aToken->Attributes, aName, aValue), aPos);
}

void SetTagAttrPosition(TKLXToken* aToken, const String& aName, Integer aPos) {
  auto* tag = dynamic_cast<TKLXTagToken*>(aToken);
  if (!tag || !tag->Attributes) return;
  PutTagAttrPosition(tag->Attributes, IndexOfAttr(tag->Attributes, aName), aPos);
}

Integer TagAttrPosition(const TKLXTagToken* aToken, Integer index) {
  return static_cast<Integer>(reinterpret_cast<std::intptr_t>(aToken->Attributes->GetObject(index)));
}

// ---- lexer ----

TKLXCharSet TKLXLex::GetQuotes() const {
  TKLXCharSet s;
  s.set('"');
  s.set('\'');
  return s;
}

TKLXCharSet TKLXLex::GetSpaces() const {
  TKLXCharSet s;
  s.set(9);
  s.set(kLF);
  s.set(kCR);
  s.set(' ');
  return s;
}

TKLXToken* TKLXLex::GetToken(TStream*) { throw EAbstractError(u"Abstract Error"); }

bool TKLXLex::AtEnd(TStream* aStream) { return aStream->GetPosition() >= aStream->GetSize(); }

namespace {
// How many bytes the last ReadChar took: a text of an odd number of bytes
// ends in a lone byte, read as a character of its own, and putting it back
// must not step before it.
thread_local Integer tLastCharBytes = kCharSize;
}  // namespace

Char TKLXLex::ReadChar(TStream* aStream) {
  std::uint8_t b[kCharSize] = {0, 0};
  tLastCharBytes = aStream->Read(b, kCharSize);
  return static_cast<Char>(b[0] | (b[1] << 8));
}

void TKLXLex::UnreadChar(TStream* aStream) {
  const auto back = std::min<std::int64_t>(tLastCharBytes, aStream->GetPosition());
  if (back > 0) aStream->Seek(-back, soFromCurrent);
}

namespace {

// The characters of a stream in memory are read in place: a document is cut
// character by character, and a call of the stream for each cost more than
// the cutting. Runs while whole characters remain and leaves the position at
// the first character aStops accepts (also the last character read then, as
// ReadChar leaves it) or at the first byte after the whole characters; true
// when it stopped at such a character.
template <class TStops, class TTake>
bool ScanInPlace(TCustomMemoryStream* aStream, TStops aStops, TTake aTake) {
  const auto* data = static_cast<const std::uint8_t*>(aStream->GetMemory());
  Int64 pos = aStream->GetPosition();
  const Int64 size = aStream->GetSize();
  bool stopped = false;
  bool read = false;
  while (pos >= 0 && pos + kCharSize <= size) {
    const auto c = static_cast<Char>(data[pos] | (data[pos + 1] << 8));
    read = true;
    if (aStops(c)) {
      stopped = true;
      break;
    }
    aTake(c);
    pos += kCharSize;
  }
  if (read) tLastCharBytes = kCharSize;
  aStream->SetPosition(pos);
  return stopped;
}

// The stream as a stream in memory, nil when it is not one. Asked for every
// word: a TMemoryStream, which the parsers read from, is told by its type
// alone, without a walk of the class tree.
TCustomMemoryStream* AsMemoryStream(TStream* aStream) {
  if (typeid(*aStream) == typeid(TMemoryStream)) return static_cast<TMemoryStream*>(aStream);
  return dynamic_cast<TCustomMemoryStream*>(aStream);
}

}  // namespace

void TKLXLex::SkipSpaces(TStream* aStream) const {
  const TKLXCharSet spaces = GetSpaces();
  if (auto* memory = AsMemoryStream(aStream)) {
    if (ScanInPlace(memory, [&spaces](Char c) { return !InSet(c, spaces); }, [](Char) {})) return;
  }
  while (!AtEnd(aStream)) {
    if (!InSet(ReadChar(aStream), spaces)) {
      UnreadChar(aStream);
      return;
    }
  }
}

void TKLXLex::ReadWord(TStream* aStream, const TKLXCharSet& aStop, String& aWord) const {
  aWord.clear();
  const TKLXCharSet stop = aStop | GetSpaces();
  Char c = 0;
  bool stopped = false;
  if (auto* memory = AsMemoryStream(aStream)) {
    // The word is taken once its end is known: no growing copy per character.
    const Int64 from = memory->GetPosition();
    stopped = ScanInPlace(memory, [&stop](Char ch) { return InSet(ch, stop); }, [](Char) {});
    const Int64 to = memory->GetPosition();
    if (from >= 0 && to > from) {
      const auto* data = static_cast<const std::uint8_t*>(memory->GetMemory());
      aWord.reserve(static_cast<size_t>((to - from) / kCharSize));
      for (Int64 p = from; p + kCharSize <= to; p += kCharSize)
        if (const auto ch = static_cast<Char>(data[p] | (data[p + 1] << 8))) aWord += ch;
    }
    if (stopped) return;
  }
  while (!AtEnd(aStream)) {
    c = ReadChar(aStream);
    if (InSet(c, stop)) {
      stopped = true;
      break;
    }
    if (c != 0) aWord += c;
  }
  if (stopped) UnreadChar(aStream);
}

void TKLXLex::ReadValue(TStream* aStream, const TKLXCharSet& aStop, String& aValue) const {
  aValue.clear();
  if (AtEnd(aStream)) return;
  const Char q = ReadChar(aStream);
  if (!InSet(q, GetQuotes())) {
    UnreadChar(aStream);
    ReadWord(aStream, aStop, aValue);
    return;
  }
  while (!AtEnd(aStream)) {
    const Char c = ReadChar(aStream);
    if (c == q || c == kCR || c == kLF) return;
    if (c != 0) aValue += c;
  }
}

// ---- parser ----

TKLXParser::~TKLXParser() { delete FLex; }

// ---- parser list ----

namespace {

using ParserList = TKLXClassList<TKLXTextParserEntry, &TKLXTextParserEntry::ParserClass>;

ParserList& Parsers() {
  static ParserList list;
  return list;
}

}  // namespace

const std::vector<std::unique_ptr<TKLXTextParserEntry>>& TextParserList() { return Parsers().GetItems(); }

void RegisterTextParser(TClass aClass, const std::vector<std::string>& aExtensions, bool aDefault) {
  if (aDefault) {
    for (auto& e : Parsers().GetItems()) {
      if (e->IsDefault) {
        e->IsDefault = false;
        break;
      }
    }
  }
  Parsers().Append(aClass, aExtensions).IsDefault = aDefault;
}

void UnregisterTextParser(TClass aClass) { Parsers().Remove(aClass); }

ORV_UNIT(KLXTextParser, UnitLevel::KlxText, 10, [] { Parsers().GetItems(); }, [] { Parsers().Free(); });

// The list containers: pointer and object lists, the abstract string list
// with its text forms, and the sorted string list.
#include "platform/rtl/Lists.h"

#include <algorithm>
#include <string>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysConst.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/rtl/TextBytes.h"

// Holds ordered lists of pointers and of strings with attached objects, and turns string lists
// into text, delimited text and encoded bytes and back. TList reports changes of its entries
// through Notify, which is where TObjectList frees what it owns. TStrings builds its conversions
// and searches on a few item methods such as Get, Insert and Delete, so a descendant supplies the
// storage and can replace a general method by a direct one, as TStringList does. Bulk changes run
// between BeginUpdate and EndUpdate, which must pair up even on an exception, so that the change
// events fire once around the whole operation.
ORV_CLASS_IMPL(TList, TObject)
ORV_CLASS_IMPL(TObjectList, TList)
ORV_CLASS_IMPL(TStrings, TPersistent)
ORV_CLASS_IMPL_FACTORY(TStringList, TStrings, [](TObject*) -> TObject* { return new TStringList; })

namespace {

constexpr Char kCR = u'\r';
constexpr Char kLF = u'\n';
constexpr char16_t kLineBreak[] = u"\r\n";

// Replaces the first "%d" of a message by the number; a pattern without one comes back unchanged.
String WithNumber(const char16_t* pattern, Integer value) {
  String text = pattern;
  const auto at = text.find(u"%d");
  if (at != String::npos) text.replace(at, 2, Utf8ToString(std::to_string(value)));
  return text;
}

// The quicksort of the platform's lists, over indexes, with a guard against
// comparisons that are not consistent (which must not run outside the range).
template <typename Compare, typename Swap>
void QuickSortIndexes(Integer l, Integer r, const Compare& compare, const Swap& exchange) {
  // Sorts the inclusive range l to r. The pivot is known by its index p, since compare takes
  // positions and not values. Values 3 1 2 start with p = 1; exchanging 0 and 1 gives 1 3 2 and
  // moves p to 0, and the next round on the range 1 to 2 gives 1 2 3. Equal items may change their
  // order.
  Integer i;
  do {
    i = l;
    Integer j = r;
    Integer p = l + (r - l) / 2;
    do {
      while (i < r && compare(i, p) < 0) ++i;
      while (j > l && compare(j, p) > 0) --j;
      if (i <= j) {
        if (i != j) exchange(i, j);
        // The exchange may have moved the pivot itself, so p follows it; otherwise the rest of
        // this pass would compare against another value.
        if (p == i) p = j;
        else if (p == j) p = i;
        ++i;
        --j;
      }
    } while (i <= j);
    // Only the left part recurses; the right part is handled by the outer loop with l moved up to
    // i.
    if (l < j) QuickSortIndexes(l, j, compare, exchange);
    l = i;
  } while (i < r);
}

// Reads a quoted item starting at `pos` (on the opening quote): doubled quotes
// become one, the item ends at a single quote or the end of the text.
String ExtractQuoted(const String& text, size_t& pos, Char quote) {
  // On return pos is just past the closing quote, where the caller looks for a delimiter. From the
  // text "a""b",c with pos 0 the result is a"b and pos stands on the comma.
  String result;
  ++pos;
  while (pos < text.size()) {
    if (text[pos] == quote) {
      ++pos;
      if (pos >= text.size() || text[pos] != quote) break;
    }
    result += text[pos++];
  }
  return result;
}

String DecodeUtf16(const std::string& bytes, size_t start, bool bigEndian) {
  // Takes two bytes per character, so a lone byte at the end is dropped. start must not exceed the
  // size, or the subtraction in reserve wraps around. The bytes 41 01 give U+0141 in little-endian
  // order. They go through unsigned char because a negative char would spread its sign bits over
  // the other half.
  String result;
  result.reserve((bytes.size() - start) / 2);
  for (size_t i = start; i + 1 < bytes.size(); i += 2) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
    result += static_cast<Char>(bigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0));
  }
  return result;
}

std::string EncodeUtf16(const String& text, bool bigEndian) {
  // The byte-order mark comes first, so callers must not add one of their own.
  std::string result = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (Char c : text) {
    const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
    result += bigEndian ? hi : lo;
    result += bigEndian ? lo : hi;
  }
  return result;
}

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

}  // namespace

// --- TList ---

TList::~TList() { Clear(); }

// Does not return: the methods below go straight on after calling it and rely on the exception to
// keep a bad index from FList.
void TList::Error(const char16_t* message, Integer data) { throw EListError(WithNumber(message, data)); }

void* TList::Get(Integer index) const {
  if (index < 0 || index >= GetCount()) Error(SListIndexError, index);
  return FList[static_cast<size_t>(index)];
}

void TList::Put(Integer index, void* item) {
  if (index < 0 || index >= GetCount()) Error(SListIndexError, index);
  void* old = FList[static_cast<size_t>(index)];
  // Storing the same pointer again must not notify, since an owning list would then free an object
  // it still holds.
  if (item == old) return;
  FList[static_cast<size_t>(index)] = item;
  // The new item is already in place when the old one is reported, so code run by Notify sees the
  // list in its final state.
  if (old != nullptr) Notify(old, lnDeleted);
  if (item != nullptr) Notify(item, lnAdded);
}

Integer TList::Add(void* item) {
  FList.push_back(item);
  if (item != nullptr) Notify(item, lnAdded);
  return GetCount() - 1;
}

void TList::Insert(Integer index, void* item) {
  if (index < 0 || index > GetCount()) Error(SListIndexError, index);
  FList.insert(FList.begin() + index, item);
  if (item != nullptr) Notify(item, lnAdded);
}

void TList::Delete(Integer index) {
  if (index < 0 || index >= GetCount()) Error(SListIndexError, index);
  void* item = FList[static_cast<size_t>(index)];
  // The entry leaves the list before Notify, so an owned object is no longer in the list while its
  // destructor runs.
  FList.erase(FList.begin() + index);
  if (item != nullptr) Notify(item, lnDeleted);
}

Integer TList::Remove(void* item) {
  // Takes out the first occurrence only and returns the index it had, or -1 when it was not there.
  const Integer index = IndexOf(item);
  if (index >= 0) Delete(index);
  return index;
}

Integer TList::IndexOf(void* item) const {
  const auto it = std::find(FList.begin(), FList.end(), item);
  return it == FList.end() ? -1 : static_cast<Integer>(it - FList.begin());
}

void TList::Move(Integer curIndex, Integer newIndex) {
  // newIndex is the position the item has afterwards: in A B C D, Move(0, 2) erases A and inserts
  // it at 2 of B C D, giving B C A D. The item is moved without Notify, so an owning list does not
  // free it.
  if (curIndex == newIndex) return;
  if (newIndex < 0 || newIndex >= GetCount()) Error(SListIndexError, newIndex);
  void* item = Get(curIndex);
  FList.erase(FList.begin() + curIndex);
  FList.insert(FList.begin() + newIndex, item);
}

void TList::Exchange(Integer index1, Integer index2) {
  if (index1 < 0 || index1 >= GetCount()) Error(SListIndexError, index1);
  if (index2 < 0 || index2 >= GetCount()) Error(SListIndexError, index2);
  std::swap(FList[static_cast<size_t>(index1)], FList[static_cast<size_t>(index2)]);
}

void* TList::Extract(void* item) {
  const Integer index = IndexOf(item);
  if (index < 0) return nullptr;
  void* result = FList[static_cast<size_t>(index)];
  FList.erase(FList.begin() + index);
  // Reported as lnExtracted and not lnDeleted, so that an owning list leaves the object alive;
  // from here on it belongs to the caller.
  Notify(result, lnExtracted);
  return result;
}

// Needs no Notify, as Add, Insert, Put and Delete do not report null entries either.
void TList::Pack() { std::erase(FList, nullptr); }

void TList::Sort(const TListSortCompare& compare) {
  if (GetCount() < 2) return;
  // Swaps the stored pointers directly, with no notification, because the same items stay in the
  // list.
  QuickSortIndexes(
      0, GetCount() - 1,
      [&](Integer a, Integer b) { return compare(FList[static_cast<size_t>(a)], FList[static_cast<size_t>(b)]); },
      [&](Integer a, Integer b) { std::swap(FList[static_cast<size_t>(a)], FList[static_cast<size_t>(b)]); });
}

void TList::Clear() {
  // Goes through SetCount, and so through Delete, so that each non-null item is reported and an
  // owning list frees its objects.
  SetCount(0);
  FList.shrink_to_fit();
}

void TList::SetCount(Integer newCount) {
  if (newCount < 0) Error(SListCountError, newCount);
  if (newCount > GetCount()) {
    // New entries are null until Put fills them.
    FList.resize(static_cast<size_t>(newCount), nullptr);
    return;
  }
  // Shrinks from the end, so that no remaining entry has to be shifted and the indexes still to be
  // deleted stay valid.
  for (Integer i = GetCount() - 1; i >= newCount; --i) Delete(i);
}

void TList::SetCapacity(Integer newCapacity) {
  if (newCapacity < GetCount()) Error(SListCapacityError, newCapacity);
  if (newCapacity < GetCapacity()) {
    // reserve cannot make a vector smaller, so a smaller block is filled and swapped in.
    std::vector<void*> copy;
    copy.reserve(static_cast<size_t>(newCapacity));
    copy.assign(FList.begin(), FList.end());
    FList.swap(copy);
  } else {
    FList.reserve(static_cast<size_t>(newCapacity));
  }
}

// --- TObjectList ---

TObjectList::~TObjectList() {
  // The base destructor cannot reach Notify here, so the objects go now.
  Clear();
}

void TObjectList::Notify(void* ptr, TListNotification action) {
  // Added and extracted items are left alone. The cast from void* adjusts nothing, so a pointer
  // must have been stored as a TObject*; the address of another base of a class with several bases
  // would be deleted wrongly.
  if (FOwnsObjects && action == lnDeleted) delete static_cast<TObject*>(ptr);
}

// --- TStrings ---

void TStrings::Put(Integer index, const String& s) {
  // The object is read before Delete drops the entry, so that it can go back in with the new text.
  TObject* object = GetObject(index);
  Delete(index);
  InsertObject(index, s, object);
}

Integer TStrings::Add(const String& s) {
  // The base version of Add relies on Insert accepting the index just past the end. AddObject uses
  // the index Add returns, since a descendant may place the string elsewhere.
  const Integer index = GetCount();
  Insert(index, s);
  return index;
}

Integer TStrings::AddObject(const String& s, TObject* object) {
  const Integer index = Add(s);
  PutObject(index, object);
  return index;
}

void TStrings::InsertObject(Integer index, const String& s, TObject* object) {
  Insert(index, s);
  PutObject(index, object);
}

void TStrings::AddStrings(const TStrings* strings) {
  BeginUpdate();
  try {
    for (Integer i = 0; i < strings->GetCount(); ++i) AddObject(strings->Get(i), strings->GetObject(i));
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::Exchange(Integer index1, Integer index2) {
  BeginUpdate();
  try {
    // The first item's string and object are kept aside, because the first Put overwrites them.
    const String s = Get(index1);
    TObject* object = GetObject(index1);
    Put(index1, Get(index2));
    PutObject(index1, GetObject(index2));
    Put(index2, s);
    PutObject(index2, object);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::Move(Integer curIndex, Integer newIndex) {
  if (curIndex == newIndex) return;
  BeginUpdate();
  try {
    const String s = Get(curIndex);
    TObject* object = GetObject(curIndex);
    // Detach the object first so that a list owning its objects does not free it.
    PutObject(curIndex, nullptr);
    Delete(curIndex);
    // As in TList::Move, newIndex counts in the list after the removal, so it is the item's final
    // position.
    InsertObject(newIndex, s, object);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// The comparison behind IndexOf and IndexOfName; overriding it changes both, as TStringList does
// for case.
int TStrings::CompareStrings(const String& s1, const String& s2) const { return AnsiCompareText(s1, s2); }

Integer TStrings::IndexOf(const String& s) const {
  for (Integer i = 0; i < GetCount(); ++i) {
    if (CompareStrings(Get(i), s) == 0) return i;
  }
  return -1;
}

Integer TStrings::IndexOfName(const String& name) const {
  for (Integer i = 0; i < GetCount(); ++i) {
    const String s = Get(i);
    const auto at = s.find(FNameValueSeparator);
    // Only the text before the first separator is the name, so with '=' the line "a=b=c" has the
    // name "a" and the value "b=c". Lines without a separator are passed over.
    if (at != String::npos && CompareStrings(s.substr(0, at), name) == 0) return i;
  }
  return -1;
}

Integer TStrings::IndexOfObject(const TObject* object) const {
  for (Integer i = 0; i < GetCount(); ++i) {
    if (GetObject(i) == object) return i;
  }
  return -1;
}

bool TStrings::Equals(const TStrings* strings) const {
  if (strings == nullptr || strings->GetCount() != GetCount()) return false;
  for (Integer i = 0; i < GetCount(); ++i) {
    // Compares exactly, even where CompareStrings ignores case; attached objects are not compared.
    if (Get(i) != strings->Get(i)) return false;
  }
  return true;
}

String TStrings::GetNames(Integer index) const {
  const String s = Get(index);
  const auto at = s.find(FNameValueSeparator);
  return at == String::npos ? String() : s.substr(0, at);
}

// A missing name and a name with nothing after the separator both give an empty string;
// IndexOfName tells them apart.
String TStrings::GetValues(const String& name) const {
  const Integer index = IndexOfName(name);
  return index < 0 ? String() : GetValueFromIndex(index);
}

void TStrings::SetValues(const String& name, const String& value) {
  Integer index = IndexOfName(name);
  // An empty value removes the line. Otherwise the whole line is rebuilt, so the name takes the
  // spelling passed in, even if it was found under another case.
  if (!value.empty()) {
    if (index < 0) index = Add(String());
    Put(index, name + FNameValueSeparator + value);
  } else if (index >= 0) {
    Delete(index);
  }
}

String TStrings::GetValueFromIndex(Integer index) const {
  const String s = Get(index);
  const auto at = s.find(FNameValueSeparator);
  return at == String::npos ? String() : s.substr(at + 1);
}

void TStrings::SetValueFromIndex(Integer index, const String& value) {
  if (!value.empty()) {
    // A negative index appends a line; it has no name yet, so the value "x" is stored as the
    // separator followed by "x".
    if (index < 0) index = Add(String());
    Put(index, GetNames(index) + FNameValueSeparator + value);
  } else if (index >= 0) {
    Delete(index);
  }
}

String TStrings::GetText() const {
  String result;
  for (Integer i = 0; i < GetCount(); ++i) {
    result += Get(i);
    // The last item gets a line break too. SetText adds no item for it, so the items read back the
    // same unless one contains a line break itself.
    result += kLineBreak;
  }
  return result;
}

void TStrings::SetText(const String& text) {
  BeginUpdate();
  try {
    Clear();
    size_t pos = 0;
    while (pos < text.size()) {
      const size_t start = pos;
      while (pos < text.size() && text[pos] != kCR && text[pos] != kLF) ++pos;
      // CR LF, a lone CR and a lone LF each end one line. "a\r\n\r\nb" gives "a", "" and "b",
      // while "a\r\n" gives just "a".
      Add(text.substr(start, pos - start));
      if (pos < text.size() && text[pos] == kCR) ++pos;
      if (pos < text.size() && text[pos] == kLF) ++pos;
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

String TStrings::GetDelimitedText() const { return JoinDelimited(FDelimiter, FQuoteChar); }

String TStrings::JoinDelimited(Char delimiter, Char quote) const {
  // A single empty item is written as a pair of quotes, since an empty text would read back as a
  // list without items.
  if (GetCount() == 1 && Get(0).empty()) return String(2, quote);
  String result;
  for (Integer i = 0; i < GetCount(); ++i) {
    const String s = Get(i);
    // Blanks and control characters need quotes as well as the delimiter, because SetDelimitedText
    // ends an unquoted item at them.
    const bool needsQuotes =
        std::any_of(s.begin(), s.end(), [&](Char c) { return c <= u' ' || c == quote || c == delimiter; });
    if (i > 0) result += delimiter;
    result += needsQuotes ? AnsiQuotedStr(s, quote) : s;
  }
  return result;
}

void TStrings::SetDelimitedText(const String& text) {
  // Blanks separate items just as the delimiter does: with a comma, "a b,c" gives three items.
  // "a,," gives "a" and two empty ones, the first from the second comma being met where an item
  // should start, the other from that comma ending the text.
  const auto skipBlanks = [&](size_t& pos) {
    while (pos < text.size() && text[pos] <= u' ') ++pos;
  };
  BeginUpdate();
  try {
    Clear();
    size_t pos = 0;
    skipBlanks(pos);
    while (pos < text.size()) {
      if (text[pos] == FQuoteChar) {
        Add(ExtractQuoted(text, pos, FQuoteChar));
      } else {
        const size_t start = pos;
        while (pos < text.size() && text[pos] > u' ' && text[pos] != FDelimiter) ++pos;
        Add(text.substr(start, pos - start));
      }
      skipBlanks(pos);
      if (pos < text.size() && text[pos] == FDelimiter) {
        // A delimiter at the very end stands for one more, empty item.
        if (pos + 1 == text.size()) Add(String());
        ++pos;
        skipBlanks(pos);
      }
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

String TStrings::GetCommaText() const { return JoinDelimited(u',', u'"'); }

void TStrings::SetCommaText(const String& text) {
  // SetDelimitedText reads its characters from the fields, so they are replaced for the call and
  // put back on both ways out.
  const Char delimiter = FDelimiter, quote = FQuoteChar;
  FDelimiter = u',';
  FQuoteChar = u'"';
  try {
    SetDelimitedText(text);
  } catch (...) {
    FDelimiter = delimiter;
    FQuoteChar = quote;
    throw;
  }
  FDelimiter = delimiter;
  FQuoteChar = quote;
}

void TStrings::BeginUpdate() {
  // The state is reported before the count rises, because TStringList::Changing stays silent while
  // the count is above zero. If a handler raises here, the count is still unchanged and no
  // EndUpdate is due; hence callers place BeginUpdate before their try.
  if (FUpdateCount == 0) SetUpdateState(true);
  ++FUpdateCount;
}

void TStrings::EndUpdate() {
  // A call without a matching BeginUpdate is ignored. The count falls before the state is
  // reported, so that Changed finds it at zero and fires.
  if (FUpdateCount == 0) return;
  --FUpdateCount;
  if (FUpdateCount == 0) SetUpdateState(false);
}

void TStrings::LoadFromBytes(const std::string& bytes, const TEncoding* encoding) {
  // The bytes are decoded before the list is touched, so a failure in decoding leaves the old
  // content in place.
  const std::string_view view(bytes);
  String text;
  if (encoding == nullptr) {
    // No encoding asked for: the one rule for text files (a byte-order mark,
    // else valid UTF-8, else the code page).
    text = DecodeTextBytes(view);
  } else {
    // Default here means that no mark was found. A mark is skipped only if it is that of the
    // requested encoding; otherwise its bytes are decoded as part of the text.
    TEncoding marked = TEncoding::Default;
    if (view.starts_with(kUtf8Bom)) marked = TEncoding::UTF8;
    else if (view.starts_with(kUtf16LeBom)) marked = TEncoding::Unicode;
    else if (view.starts_with(kUtf16BeBom)) marked = TEncoding::BigEndianUnicode;
    const bool hasBom = marked != TEncoding::Default && *encoding == marked;
    switch (*encoding) {
      case TEncoding::UTF8: text = Utf8ToString(view.substr(hasBom ? kUtf8Bom.size() : 0)); break;
      case TEncoding::Unicode: text = DecodeUtf16(bytes, hasBom ? 2 : 0, false); break;
      case TEncoding::BigEndianUnicode: text = DecodeUtf16(bytes, hasBom ? 2 : 0, true); break;
      case TEncoding::Default: text = AnsiToString(view); break;
    }
  }
  BeginUpdate();
  try {
    SetText(text);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

namespace {
std::string ReadRest(TStream* stream) {
  // Reads from the current position, not from the start. A position beyond the end counts as
  // nothing to read; a negative count would turn into a huge size.
  const Int64 count = std::max<Int64>(0, stream->GetSize() - stream->GetPosition());
  std::string bytes(static_cast<size_t>(count), '\0');
  size_t done = 0;
  while (done < bytes.size()) {
    // The stream takes its count as an Integer, so large content goes in pieces of at most
    // 0x40000000 bytes.
    const Integer n = static_cast<Integer>(std::min<size_t>(bytes.size() - done, 0x40000000));
    stream->ReadBuffer(bytes.data() + done, n);
    done += static_cast<size_t>(n);
  }
  return bytes;
}
}  // namespace

void TStrings::LoadFromStream(TStream* stream) { LoadFromBytes(ReadRest(stream), nullptr); }

void TStrings::LoadFromStream(TStream* stream, TEncoding encoding) { LoadFromBytes(ReadRest(stream), &encoding); }

void TStrings::LoadFromFile(const String& fileName) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&file);
}

void TStrings::LoadFromFile(const String& fileName, TEncoding encoding) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&file, encoding);
}

void TStrings::SaveToStream(TStream* stream, TEncoding encoding) const {
  const String text = GetText();
  std::string bytes;
  // The UTF forms begin with a byte-order mark; Default writes the code page bytes with none.
  switch (encoding) {
    case TEncoding::UTF8: bytes = std::string(kUtf8Bom) + StringToUtf8(text); break;
    case TEncoding::Unicode: bytes = EncodeUtf16(text, false); break;
    case TEncoding::BigEndianUnicode: bytes = EncodeUtf16(text, true); break;
    case TEncoding::Default: bytes = StringToAnsi(text); break;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    const Integer n = static_cast<Integer>(std::min<size_t>(bytes.size() - done, 0x40000000));
    stream->WriteBuffer(bytes.data() + done, n);
    done += static_cast<size_t>(n);
  }
}

void TStrings::SaveToFile(const String& fileName, TEncoding encoding) const {
  TFileStream file(fileName, fmCreate);
  SaveToStream(&file, encoding);
}

void TStrings::Assign(const TPersistent* source) {
  const auto* strings = dynamic_cast<const TStrings*>(source);
  if (strings == nullptr) {
    TPersistent::Assign(source);
    return;
  }
  // Assigning a list to itself must stop here, since Clear would empty the source as well.
  if (strings == this) return;
  BeginUpdate();
  try {
    Clear();
    FDelimiter = strings->FDelimiter;
    FQuoteChar = strings->FQuoteChar;
    FNameValueSeparator = strings->FNameValueSeparator;
    // Goes through AddObject, so a sorted target places the items by its own order and duplicate
    // rule.
    AddStrings(strings);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// --- TStringList ---

TStringList::~TStringList() {
  // The handlers go first, so that nothing done while the list is being destroyed calls them.
  OnChange = nullptr;
  OnChanging = nullptr;
  if (FOwnsObjects) {
    for (auto& item : FList) delete item.FObject;
  }
}

void TStringList::CheckIndex(Integer index) const {
  if (index < 0 || index >= GetCount()) throw EStringListError(WithNumber(SListIndexError, index));
}

void TStringList::Changed() {
  // Silent during an update; SetUpdateState raises the one event for the whole block.
  if (GetUpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::Changing() {
  if (GetUpdateCount() == 0 && OnChanging) OnChanging(this);
}

void TStringList::SetUpdateState(bool updating) {
  if (updating) Changing();
  else Changed();
}

String TStringList::Get(Integer index) const {
  CheckIndex(index);
  return FList[static_cast<size_t>(index)].FString;
}

TObject* TStringList::GetObject(Integer index) const {
  CheckIndex(index);
  return FList[static_cast<size_t>(index)].FObject;
}

void TStringList::InsertItem(Integer index, const String& s, TObject* object) {
  // Checks neither index nor order; AddObject and Insert do that before they call it.
  Changing();
  FList.insert(FList.begin() + index, TStringItem{s, object});
  Changed();
}

// The base has AddObject call Add; here it is the reverse, so that string and object go in as one
// change.
Integer TStringList::Add(const String& s) { return AddObject(s, nullptr); }

Integer TStringList::AddObject(const String& s, TObject* object) {
  Integer index = GetCount();
  // In a sorted list Find sets index to the place to insert; an unsorted one keeps the end and is
  // not checked for duplicates. With dupIgnore the existing index is returned and the passed
  // object is not stored, so the list does not take it over.
  if (FSorted && Find(s, index)) {
    if (FDuplicates == dupIgnore) return index;
    if (FDuplicates == dupError) throw EStringListError(SDuplicateString);
  }
  InsertItem(index, s, object);
  return index;
}

void TStringList::Insert(Integer index, const String& s) {
  // A caller's choice of position could break the order Find needs, so a sorted list takes strings
  // only through Add and AddObject.
  if (FSorted) throw EStringListError(SSortedListError);
  if (index < 0 || index > GetCount()) throw EStringListError(WithNumber(SListIndexError, index));
  InsertItem(index, s, nullptr);
}

void TStringList::Delete(Integer index) {
  CheckIndex(index);
  Changing();
  TObject* object = FList[static_cast<size_t>(index)].FObject;
  FList.erase(FList.begin() + index);
  if (FOwnsObjects) delete object;
  Changed();
}

void TStringList::Clear() {
  if (FList.empty()) return;
  Changing();
  // The items move to a local vector first, so the list is already empty while the destructors of
  // owned objects run.
  std::vector<TStringItem> old;
  old.swap(FList);
  if (FOwnsObjects) {
    for (auto& item : old) delete item.FObject;
  }
  Changed();
}

void TStringList::Put(Integer index, const String& s) {
  if (FSorted) throw EStringListError(SSortedListError);
  CheckIndex(index);
  Changing();
  // Replaces the text in place; the object stays attached, without the delete and insert of the
  // base version.
  FList[static_cast<size_t>(index)].FString = s;
  Changed();
}

void TStringList::PutObject(Integer index, TObject* object) {
  CheckIndex(index);
  Changing();
  // The former object is not freed, even by an owning list; TStrings::Move depends on this when it
  // detaches an object.
  FList[static_cast<size_t>(index)].FObject = object;
  Changed();
}

void TStringList::Exchange(Integer index1, Integer index2) {
  CheckIndex(index1);
  CheckIndex(index2);
  Changing();
  std::swap(FList[static_cast<size_t>(index1)], FList[static_cast<size_t>(index2)]);
  Changed();
}

int TStringList::CompareStrings(const String& s1, const String& s2) const {
  return FCaseSensitive ? AnsiCompareStr(s1, s2) : AnsiCompareText(s1, s2);
}

bool TStringList::Find(const String& s, Integer& index) const {
  // Needs the list sorted by CompareStrings. The search goes on to the left after a hit, so index
  // ends at the first equal item, or where s belongs. In a b b d, "b" hits at 1, then sees "a" at
  // 0 and ends with 1; "c" ends with 3, not found.
  Integer l = 0, h = GetCount() - 1;
  bool found = false;
  while (l <= h) {
    const Integer i = l + (h - l) / 2;
    const int c = CompareStrings(FList[static_cast<size_t>(i)].FString, s);
    if (c < 0) {
      l = i + 1;
    } else {
      h = i - 1;
      if (c == 0) found = true;
    }
  }
  index = l;
  return found;
}

Integer TStringList::IndexOf(const String& s) const {
  if (!FSorted) return TStrings::IndexOf(s);
  Integer index;
  return Find(s, index) ? index : -1;
}

void TStringList::QuickSort(Integer l, Integer r, const TStringListSortCompare& compare) {
  // Swaps entries directly and not through Exchange, so the events do not fire for each swap.
  // compare receives positions, which hold other strings after a swap, so it must read them afresh
  // on each call.
  QuickSortIndexes(
      l, r, [&](Integer a, Integer b) { return compare(this, a, b); },
      [&](Integer a, Integer b) { std::swap(FList[static_cast<size_t>(a)], FList[static_cast<size_t>(b)]); });
}

void TStringList::CustomSort(const TStringListSortCompare& compare) {
  // A sorted list keeps the order Find relies on.
  if (FSorted || GetCount() < 2) return;
  Changing();
  QuickSort(0, GetCount() - 1, compare);
  Changed();
}

namespace {
int CompareListStrings(TStringList* list, Integer a, Integer b) {
  // Uses the list's own comparison, so that Sort yields the order in which Find searches.
  return list->CompareStrings(list->Get(a), list->Get(b));
}
}  // namespace

void TStringList::Sort() { CustomSort(CompareListStrings); }

void TStringList::SetSorted(bool value) {
  if (value == FSorted) return;
  // Sorts while FSorted is still false, because CustomSort does nothing on a sorted list.
  // Switching the flag off leaves the items in their order.
  if (value) Sort();
  FSorted = value;
}

void TStringList::SetCaseSensitive(bool value) {
  if (value == FCaseSensitive) return;
  FCaseSensitive = value;
  if (FSorted) {
    // Re-sort by the new comparison so that Find stays right.
    FSorted = false;
    // CustomSort would return at once with FSorted set, which is why the flag is lowered around
    // this call.
    Sort();
    FSorted = true;
  }
}

void TStringList::SetCapacity(Integer newCapacity) {
  if (newCapacity < GetCount()) throw EStringListError(WithNumber(SListCapacityError, newCapacity));
  // reserve only grows the storage, so a capacity below the present one, but not below the count,
  // changes nothing.
  FList.reserve(static_cast<size_t>(newCapacity));
}

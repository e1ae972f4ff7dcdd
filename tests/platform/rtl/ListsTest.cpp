// Tests of the list containers: pointer and object lists, string lists with
// their text forms, name=value access, sorting, events and encodings.
#include "platform/rtl/Lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

namespace {

std::vector<String> Items(const TStrings& list) {
  std::vector<String> result;
  for (Integer i = 0; i < list.GetCount(); ++i) result.push_back(list.Get(i));
  return result;
}

// Returns the pointers as integers, so a null item reads as 0 and a whole list can be compared in
// one expectation.
std::vector<intptr_t> Items(const TList& list) {
  std::vector<intptr_t> result;
  for (Integer i = 0; i < list.GetCount(); ++i) result.push_back(reinterpret_cast<intptr_t>(list.Get(i)));
  return result;
}

// The made-up pointers are never dereferenced: TList is only asked here to store, compare and
// return them.
void* P(intptr_t v) { return reinterpret_cast<void*>(v); }

// Counts the instances alive, to see which ones a list deleted.
class Tracked : public TObject {
 public:
  // Holds the counter by reference, so the counter has to outlive the instances. The tests declare
  // it before the list for that reason.
  explicit Tracked(int& alive) : FAlive(alive) { ++FAlive; }
  ~Tracked() override { --FAlive; }

 private:
  int& FAlive;
};

TEST(List, EditingOperations) {
  TList list;
  for (intptr_t v : {1, 2, 3, 4}) list.Add(P(v));
  // Index 4 equals the count, which Insert accepts as an append.
  list.Insert(4, P(5));
  list.Insert(0, P(0));
  EXPECT_EQ((std::vector<intptr_t>{0, 1, 2, 3, 4, 5}), Items(list));
  // Removing the 1 leaves {0, 2, 3, 4, 5}; the target index counts in that shortened list, so the
  // 1 lands before the 5.
  list.Move(1, 4);  // taken out at 1, put back at 4
  EXPECT_EQ((std::vector<intptr_t>{0, 2, 3, 4, 1, 5}), Items(list));
  list.Exchange(0, 5);
  EXPECT_EQ((std::vector<intptr_t>{5, 2, 3, 4, 1, 0}), Items(list));
  // Remove returns the index the item had, 2 here, and answers -1 without raising when the item is
  // gone.
  EXPECT_EQ(2, list.Remove(P(3)));
  EXPECT_EQ(-1, list.Remove(P(3)));
  // Extract returns the item itself, or null when it is absent. The list is then {5, 2, 1, 0}, and
  // Delete(0) takes off the 5.
  EXPECT_EQ(P(4), list.Extract(P(4)));
  EXPECT_EQ(nullptr, list.Extract(P(42)));
  list.Delete(0);
  EXPECT_EQ((std::vector<intptr_t>{2, 1, 0}), Items(list));
  list.Pack();  // 0 is the null pointer
  EXPECT_EQ((std::vector<intptr_t>{2, 1}), Items(list));
  // Growing the count from 2 to 4 fills the new slots with null pointers.
  list.SetCount(4);
  EXPECT_EQ((std::vector<intptr_t>{2, 1, 0, 0}), Items(list));
  // Subtracting is fine as a comparison because these values are tiny; large ones could overflow
  // the cast to int.
  list.Sort([](void* a, void* b) { return static_cast<int>(reinterpret_cast<intptr_t>(a) - reinterpret_cast<intptr_t>(b)); });
  EXPECT_EQ((std::vector<intptr_t>{0, 0, 1, 2}), Items(list));
  EXPECT_EQ(0, list.IndexOf(P(0)));
}

// With two items, 0 and 1 are valid indexes and Insert also takes 2. Move reports whichever of its
// two indexes is out of range, and a capacity below the count is refused too. The cases share one
// list, so a single check at the end shows that none of them altered it.
TEST(List, IndexErrorsNameTheBadIndex) {
  TList list;
  list.Add(P(1));
  list.Add(P(2));
  struct Case {
    const char* what;
    std::function<void()> op;
    const char* message;
  };
  const Case cases[] = {
      {"Get", [&] { list.Get(2); }, "Listenindex überschreitet das Maximum (2)"},
      {"Get negative", [&] { list.Get(-1); }, "Listenindex überschreitet das Maximum (-1)"},
      {"Insert past end", [&] { list.Insert(3, nullptr); }, "Listenindex überschreitet das Maximum (3)"},
      {"Delete", [&] { list.Delete(2); }, "Listenindex überschreitet das Maximum (2)"},
      {"Move to", [&] { list.Move(0, 5); }, "Listenindex überschreitet das Maximum (5)"},
      {"Move from", [&] { list.Move(7, 1); }, "Listenindex überschreitet das Maximum (7)"},
      {"Exchange", [&] { list.Exchange(0, 9); }, "Listenindex überschreitet das Maximum (9)"},
      {"Capacity", [&] { list.SetCapacity(1); }, "Kapazität der Liste überschritten (1)"},
  };
  for (const auto& c : cases) {
    // Catching by hand allows the message to be compared as well as the type. An exception of
    // another type escapes and fails the test.
    try {
      c.op();
      ADD_FAILURE() << c.what << ": no exception";
    } catch (const EListError& e) {
      EXPECT_EQ(S(c.message), e.Message()) << c.what;
    }
  }
  EXPECT_EQ((std::vector<intptr_t>{1, 2}), Items(list));  // nothing changed
}

TEST(ObjectList, DeletesOwnedObjectsOnly) {
  // Declared outside the block so that it can still be read after the list's destructor has run.
  int alive = 0;
  {
    TObjectList list;
    for (int i = 0; i < 4; ++i) list.Add(new Tracked(alive));
    // Extract gives up ownership without deleting, so four objects stay alive and the test has to
    // delete this one itself.
    TObject* kept = list.Extract(list[1]);
    EXPECT_EQ(4, alive);
    delete kept;
    list.Delete(0);
    EXPECT_EQ(2, alive);
    // The new object raises the count to 3 before the replaced one is deleted, which brings it
    // back to 2.
    list.SetItems(0, new Tracked(alive));  // the replaced one is deleted
    EXPECT_EQ(2, alive);
    // Without ownership Remove just unlinks the object, so the count stays at 2 until the test
    // deletes it.
    list.SetOwnsObjects(false);
    TObject* last = list.Last();
    list.Remove(last);
    EXPECT_EQ(2, alive);
    delete last;
    // One object is still in the list. Unless ownership is back on when the block ends, it would
    // outlive the list and the last count would be 1.
    list.SetOwnsObjects(true);
  }
  EXPECT_EQ(0, alive);
}

// CR LF is one break, while a lone LF or CR is one each, so "\n\r" leaves an empty item between
// its two. A break at the end closes the last item and opens no new one: "a\r\nb\r\n" gives two
// items and "\r\n" gives a single empty one.
TEST(Strings, SetTextSplitsAtEveryLineBreak) {
  struct Case {
    const char16_t* text;
    std::vector<String> items;
  };
  const Case cases[] = {
      {u"", {}},
      {u"a", {u"a"}},
      {u"a\r\nb", {u"a", u"b"}},
      {u"a\r\nb\r\n", {u"a", u"b"}},
      {u"a\nb\rc", {u"a", u"b", u"c"}},
      {u"\r\n", {u""}},
      {u"a\r\n\r\nb", {u"a", u"", u"b"}},
      {u"a\n\rb", {u"a", u"", u"b"}},
      {u"  x  \r\n", {u"  x  "}},
  };
  // Reused for all cases, so SetText also has to drop what the previous case left.
  TStringList list;
  for (const auto& c : cases) {
    list.SetText(c.text);
    EXPECT_EQ(c.items, Items(list)) << StringToUtf8(c.text);
  }
  // GetText ends each item with CR LF, the last included, so the text is normalised and not
  // returned as it was set.
  list.SetText(u"a\nb");
  EXPECT_EQ(u"a\r\nb\r\n", list.GetText());
}

// Inside quotes blanks count and a doubled quote stands for one. A missing closing quote is
// tolerated, and text straight after a closing quote starts a new item. A trailing comma adds an
// empty item, but blanks at the ends add none.
TEST(Strings, DelimitedTextReadsThePlatformQuoting) {
  struct Case {
    const char16_t* text;
    std::vector<String> items;
  };
  const Case cases[] = {
      {u"a,b,c", {u"a", u"b", u"c"}},
      {u"a b,c", {u"a", u"b", u"c"}},  // blanks separate unquoted items
      {u"\"a b\",c", {u"a b", u"c"}},
      {u"\"say \"\"hi\"\"\",x", {u"say \"hi\"", u"x"}},
      {u"a,,b", {u"a", u"", u"b"}},
      {u"a,", {u"a", u""}},
      {u"  a , b  ", {u"a", u"b"}},
      {u"\"\"", {u""}},
      {u"\"open", {u"open"}},
      {u"\"ab\"cd,e", {u"ab", u"cd", u"e"}},
      {u"", {}},
  };
  TStringList list;
  for (const auto& c : cases) {
    list.SetCommaText(c.text);
    EXPECT_EQ(c.items, Items(list)) << StringToUtf8(c.text);
  }
}

// An item is quoted if it holds a blank, the delimiter or a quote. A sole empty item is written as
// two quotes, because empty text reads back as no items; between other items the bare commas are
// enough.
TEST(Strings, DelimitedTextQuotesWhereNeeded) {
  struct Case {
    std::vector<String> items;
    const char16_t* comma;
  };
  const Case cases[] = {
      {{u"a", u"b"}, u"a,b"},
      {{u"a b", u"c"}, u"\"a b\",c"},
      {{u"x,y"}, u"\"x,y\""},
      {{u"say \"hi\""}, u"\"say \"\"hi\"\"\""},
      {{u""}, u"\"\""},
      {{u"a", u"", u"b"}, u"a,,b"},
      {{}, u""},
  };
  for (const auto& c : cases) {
    TStringList list;
    for (const auto& s : c.items) list.Add(s);
    EXPECT_EQ(String(c.comma), list.GetCommaText());
    // Reading the output back must restore the same items, which is what the quoting is for.
    TStringList back;
    back.SetCommaText(list.GetCommaText());
    EXPECT_EQ(c.items, Items(back)) << StringToUtf8(c.comma);
  }
  TStringList list;
  list.SetDelimiter(u';');
  list.SetQuoteChar(u'\'');
  // The blank separates items even though the delimiter is a semicolon, so "c d" becomes two items
  // and is written back as c;d.
  list.SetDelimitedText(u"'a;b';c d");
  EXPECT_EQ((std::vector<String>{u"a;b", u"c", u"d"}), Items(list));
  EXPECT_EQ(u"'a;b';c;d", list.GetDelimitedText());
  EXPECT_EQ(u"a;b,c,d", list.GetCommaText());  // comma text keeps its own delimiters
  // Asking for comma text must leave the list's own delimiter in place.
  EXPECT_EQ(u';', list.GetDelimiter());
}

// The name ends at the first separator, so "Path=a=b" has the value "a=b". "Plain" has no
// separator: GetNames returns an empty string for it, yet a lookup of the empty name passes over
// it and finds "=anon".
TEST(Strings, NamesAndValues) {
  TStringList list;
  list.SetText(u"Host=alpha\r\nhost=beta\r\nPlain\r\nPath=a=b\r\n=anon");
  EXPECT_EQ(0, list.IndexOfName(u"HOST"));  // first match, case-insensitive
  EXPECT_EQ(u"alpha", list.GetValues(u"host"));
  EXPECT_EQ(u"a=b", list.GetValues(u"Path"));
  EXPECT_EQ(u"", list.GetValues(u"Plain"));  // no separator, no name
  EXPECT_EQ(u"", list.GetNames(2));
  EXPECT_EQ(u"", list.GetValueFromIndex(2));
  EXPECT_EQ(u"anon", list.GetValues(u""));
  EXPECT_EQ(u"Path", list.GetNames(3));

  // Rewrites the whole first match, so the name takes the caller's spelling. The later "host=beta"
  // is left alone.
  list.SetValues(u"HOST", u"gamma");
  EXPECT_EQ(u"HOST=gamma", list.Get(0));
  // A name that is not found is appended as a new entry.
  list.SetValues(u"New", u"1");
  EXPECT_EQ(u"New=1", list.Get(list.GetCount() - 1));
  list.SetValues(u"host", u"");  // empty value deletes the first entry
  EXPECT_EQ(u"host=beta", list.Get(0));
  // Unlike SetValues, this keeps the name as stored and replaces just the value.
  list.SetValueFromIndex(0, u"delta");
  EXPECT_EQ(u"host=delta", list.Get(0));

  // With a colon as separator, "b=2" counts as an item without a name.
  list.SetNameValueSeparator(u':');
  list.SetText(u"a:1\r\nb=2");
  EXPECT_EQ(u"1", list.GetValues(u"a"));
  EXPECT_EQ(-1, list.IndexOfName(u"b"));
}

// Ignoring case has to work beyond ASCII too: Ä matches ä. The ß is the same letter in both
// spellings.
TEST(StringList, IndexOfIsCaseInsensitiveUnlessAsked) {
  TStringList list;
  list.SetText(S("Zebra\r\nÄpfel\r\nstraße"));
  EXPECT_EQ(1, list.IndexOf(S("äPFEL")));
  EXPECT_EQ(2, list.IndexOf(S("STRAßE")));
  EXPECT_EQ(0, list.IndexOf(u"zebra"));
  list.SetCaseSensitive(true);
  EXPECT_EQ(-1, list.IndexOf(u"zebra"));
  EXPECT_EQ(0, list.IndexOf(u"Zebra"));
}

// Adds "b" to a list holding "B", its equal when case is ignored. dupIgnore drops it and keeps
// "B", dupAccept puts it beside its equal, and dupError raises and leaves the list as it was.
TEST(StringList, SortedAddsInPlaceAndHandlesDuplicates) {
  struct Case {
    TDuplicates dup;
    std::vector<String> items;
    bool raises;
  };
  const Case cases[] = {
      {dupIgnore, {u"a", u"B", u"c"}, false},
      {dupAccept, {u"a", u"b", u"B", u"c"}, false},
      {dupError, {u"a", u"B", u"c"}, true},
  };
  for (const auto& c : cases) {
    TStringList list;
    list.SetSorted(true);
    list.SetDuplicates(c.dup);
    // Added in reverse order, so each item has to be placed in front of those already there.
    for (const char16_t* s : {u"c", u"B", u"a"}) list.Add(s);
    if (c.raises) {
      EXPECT_THROW(list.Add(u"b"), EStringListError);
    } else {
      list.Add(u"b");
    }
    EXPECT_EQ(c.items, Items(list)) << c.dup;
    // Find gives the first of several equals, so "B" is found at 1 even where "b" stands there.
    // When it fails, the index is where the string would go: "bb" belongs before "c", at 2, or at
    // 3 when the duplicate was accepted.
    Integer index = -1;
    EXPECT_TRUE(list.Find(u"B", index));
    EXPECT_EQ(1, index);
    EXPECT_FALSE(list.Find(u"bb", index));
    EXPECT_EQ(c.dup == dupAccept ? 3 : 2, index);
  }
}

TEST(StringList, SortedListRefusesPositionalEdits) {
  TStringList list;
  list.Add(u"b");
  list.Add(u"a");
  // Turning sorting on also orders the items already present. From then on Insert and Put are
  // refused, since a position chosen by the caller could break the order.
  list.SetSorted(true);
  EXPECT_EQ((std::vector<String>{u"a", u"b"}), Items(list));
  EXPECT_THROW(list.Insert(0, u"z"), EStringListError);
  EXPECT_THROW(list.Put(0, u"z"), EStringListError);
  EXPECT_THROW(list.Get(2), EStringListError);
  // Turning sorting off keeps the current order and allows positional edits again.
  list.SetSorted(false);
  list.Insert(0, u"z");
  EXPECT_EQ(u"z", list.Get(0));
}

// "a" and "A" are equal until case counts, so their relative order may be wrong for the new
// comparison. The list has to be put in order again, or a search could miss items that are
// present.
TEST(StringList, CaseSensitiveChangeKeepsSortedListSearchable) {
  TStringList list;
  list.SetSorted(true);
  list.SetDuplicates(dupAccept);
  for (const char16_t* s : {u"b", u"B", u"a", u"A", u"c"}) list.Add(s);
  list.SetCaseSensitive(true);
  for (const char16_t* s : {u"a", u"A", u"b", u"B", u"c"}) EXPECT_GE(list.IndexOf(s), 0) << StringToUtf8(s);
  // Compares neighbours with the list's own comparison, so the test does not depend on which case
  // sorts first.
  for (Integer i = 1; i < list.GetCount(); ++i) EXPECT_LE(list.CompareStrings(list.Get(i - 1), list.Get(i)), 0);
}

TEST(StringList, CustomSortByIndexes) {
  TStringList list;
  list.SetText(u"ccc\r\na\r\nbb\r\ndddd\r\n");
  // The comparison receives indexes and reads the strings through the list. Taking a's length from
  // b's puts the longest first.
  list.CustomSort([](TStringList* l, Integer a, Integer b) {
    return static_cast<int>(l->Get(b).size()) - static_cast<int>(l->Get(a).size());
  });
  EXPECT_EQ((std::vector<String>{u"dddd", u"ccc", u"bb", u"a"}), Items(list));
  // A comparison that is not consistent must not run outside the list.
  for (int i = 0; i < 50; ++i) list.Add(u"x");
  // Such a comparison defines no order, so only the count is checked: 4 items plus the 50 added.
  list.CustomSort([](TStringList*, Integer, Integer) { return -1; });
  EXPECT_EQ(54, list.GetCount());
}

// Updates nest. OnChanging fires once, before the first edit is reported complete, and OnChange
// waits for the outermost EndUpdate, so the inner one adds nothing to the log.
TEST(StringList, ChangeEventsAndUpdates) {
  TStringList list;
  std::vector<std::string> log;
  list.OnChanging = [&](TObject*) { log.push_back("changing"); };
  list.OnChange = [&](TObject*) { log.push_back("change"); };
  list.Add(u"a");
  EXPECT_EQ((std::vector<std::string>{"changing", "change"}), log);
  log.clear();
  list.BeginUpdate();
  list.Add(u"b");
  list.BeginUpdate();
  list.Delete(0);
  list.EndUpdate();
  EXPECT_EQ((std::vector<std::string>{"changing"}), log);
  list.EndUpdate();
  EXPECT_EQ((std::vector<std::string>{"changing", "change"}), log);
  log.clear();
  // Replacing the content with three lines is still reported as one pair of events.
  list.SetText(u"x\r\ny\r\nz");
  EXPECT_EQ((std::vector<std::string>{"changing", "change"}), log);
}

TEST(StringList, OwnedObjectsSurviveMoveAndGoWithDelete) {
  int alive = 0;
  {
    // The constructor argument makes the list own its objects.
    TStringList list(true);
    list.AddObject(u"a", new Tracked(alive));
    list.AddObject(u"b", new Tracked(alive));
    list.AddObject(u"c", new Tracked(alive));
    TObject* moved = list.GetObjects(0);
    // Gives b, c, a. The object travels with its string and must not be deleted on the way,
    // although the list owns it.
    list.Move(0, 2);
    EXPECT_EQ(3, alive);
    EXPECT_EQ(moved, list.GetObjects(2));
    EXPECT_EQ(2, list.IndexOfObject(moved));
    // Deletes the object of "b". Exchange then turns c, a into a, c.
    list.Delete(0);
    EXPECT_EQ(2, alive);
    list.Exchange(0, 1);
    EXPECT_EQ(u"a", list.Get(0));
  }
  EXPECT_EQ(0, alive);
}

// "K" equals "k" here, so AddObject returns the existing index 0 and does not take the new object.
TEST(StringList, SortedAddObjectKeepsTheFirstObject) {
  int alive = 0;
  TStringList list(true);
  list.SetSorted(true);
  auto* first = new Tracked(alive);
  list.AddObject(u"k", first);
  // Lives on the stack, so the test relies on the list not taking it: an owning list would delete
  // it.
  Tracked second(alive);
  EXPECT_EQ(0, list.AddObject(u"K", &second));
  EXPECT_EQ(first, list.GetObjects(0));
}

// Assign replaces the old content and copies the delimiter too, whereas AddStrings appends, making
// 2 + 2 items.
TEST(Strings, AssignAddStringsAndEquals) {
  TStringList source;
  source.SetText(u"one\r\ntwo");
  source.SetDelimiter(u';');
  TStringList copy;
  copy.Add(u"old");
  copy.Assign(&source);
  EXPECT_TRUE(copy.Equals(&source));
  EXPECT_EQ(u';', copy.GetDelimiter());
  copy.AddStrings(&source);
  EXPECT_EQ(4, copy.GetCount());
  EXPECT_FALSE(copy.Equals(&source));
  TStringList upper;
  upper.SetText(u"ONE\r\nTWO");
  EXPECT_FALSE(upper.Equals(&source));  // exact comparison
}

TEST(Strings, LoadHonoursByteOrderMarks) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<String> items;
  };
  // Literals are split after some hex escapes because a following "e" or "d" would be read as
  // another hex digit. The UTF-16 cases pass their length, as the zero bytes would otherwise end
  // the string. In "cut utf-8" one valid sequence matches one bad part, so it stays UTF-8;
  // "overlong" and "surrogate" have no valid sequence and go to the code page.
  const Case cases[] = {
      {"ansi", "Gr\xFC\xDF" "e\r\nzwei", {S("Grüße"), u"zwei"}},
      {"utf-8", "\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F" "e\nzwei", {S("Grüße"), u"zwei"}},
      {"utf-16le", std::string("\xFF\xFE" "a\0\xFC\0\r\0\n\0b\0", 12), {S("aü"), u"b"}},
      {"utf-16be", std::string("\xFE\xFF\0a\0\xFC\0\r\0b", 10), {S("aü"), u"b"}},
      {"empty", "", {}},
      // Without a mark: valid UTF-8 reads as UTF-8, and so does UTF-8 with no
      // more bad parts (each one U+FFFD) than valid sequences; anything else in
      // the code page.
      {"utf-8 unmarked", "\xC5\x81\xC3\xB3" "d\xC5\xBA\n\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0\n\xE6\x9D\xB1\xE4\xBA\xAC \xCE\xB1\xCE\xB2 \xF0\x9F\x98\x80",
       {S("Łódź"), S("Москва"), S("東京 αβ 😀")}},
      {"cut utf-8", "\xC3\xA4\xC3", {u"\xE4\xFFFD"}},
      {"overlong", "\xC0\xAF", {S("À¯")}},
      {"surrogate", "\xED\xA0\x80", {S("í\u00A0€")}},
  };
  for (const auto& c : cases) {
    TStringStream stream(c.bytes);
    TStringList list;
    // Must be gone after loading, even when the stream is empty.
    list.Add(u"old");
    list.LoadFromStream(&stream);
    EXPECT_EQ(c.items, Items(list)) << c.name;
  }
  // Loading starts at the stream's position.
  TStringStream stream(std::string_view("skip\r\nkeep"));
  // Six bytes are "skip" and its line break.
  stream.SetPosition(6);
  TStringList list;
  list.LoadFromStream(&stream);
  EXPECT_EQ((std::vector<String>{u"keep"}), Items(list));
  // An explicit encoding wins over the byte content.
  TStringStream utf8(std::string_view("\xEF\xBB\xBF\xC3\xBC"));
  // The mark is still consumed and does not become a character of the first item.
  list.LoadFromStream(&utf8, TEncoding::UTF8);
  EXPECT_EQ((std::vector<String>{S("ü")}), Items(list));
}

// Unicode encodings begin with a byte order mark, Default does not. The UTF-16 lengths are 14: two
// bytes of mark and six units of two bytes.
TEST(Strings, SaveWritesCrLfInTheAskedEncoding) {
  struct Case {
    TEncoding encoding;
    std::string bytes;
  };
  const Case cases[] = {
      {TEncoding::Default, "\xFC\r\n\x80\r\n"},
      {TEncoding::UTF8, "\xEF\xBB\xBF\xC3\xBC\r\n\xE2\x82\xAC\r\n"},
      {TEncoding::Unicode, std::string("\xFF\xFE\xFC\0\r\0\n\0\xAC\x20\r\0\n\0", 14)},
      {TEncoding::BigEndianUnicode, std::string("\xFE\xFF\0\xFC\0\r\0\n\x20\xAC\0\r\0\n", 14)},
  };
  TStringList list;
  list.Add(S("ü"));
  list.Add(S("€"));
  for (const auto& c : cases) {
    TStringStream stream;
    list.SaveToStream(&stream, c.encoding);
    EXPECT_EQ(c.bytes, stream.GetDataString()) << static_cast<int>(c.encoding);
    TStringList back;
    // Saving leaves the position at the end and loading starts at the position, so without this
    // nothing would be read.
    stream.SetPosition(0);
    // No encoding is passed, so the mark has to identify it. The Default bytes have none and are
    // not valid UTF-8, so they read in the code page.
    back.LoadFromStream(&stream);
    EXPECT_TRUE(back.Equals(&list));
  }
}

}  // namespace

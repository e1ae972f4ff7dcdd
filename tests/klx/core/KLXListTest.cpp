// The cursor list and the stack on the item buffers.
#include "klx/core/KLXList.h"

#include <gtest/gtest.h>

#include <string>

#include "klx/core/KLXStack.h"
#include "platform/rtl/Streams.h"

namespace {

// A list of letters (pointers into a fixed table).
struct TLetterList {
  // The list holds addresses into this table, so an item's identity is its slot. The table is
  // declared before the list and thus outlives it.
  char table[26];
  TKLXList list{nullptr};
  TLetterList() {
    for (int i = 0; i < 26; ++i) table[i] = static_cast<char>('a' + i);
  }
  // Valid for 'a' to 'z'; other characters would point outside the table.
  void* L(char c) { return &table[c - 'a']; }
  void PutAll(const std::string& text) {
    for (char c : text) list.Put(L(c));
  }
  // Walks the nodes directly instead of calling Next, so the cursor stays where the operation
  // under test left it.
  std::string Text() {
    std::string out;
    for (TKLXBiDynNode* n = FirstNode(); n != nullptr; n = n->next) out += *static_cast<char*>(n->item);
    return out;
  }
  // Despite its name, GetLast with a null cursor gives the node from which the next links run
  // through the items in list order.
  TKLXBiDynNode* FirstNode() {
    TKLXBuffer::TCursor c = nullptr;
    list.GetLast(c);
    return static_cast<TKLXBiDynNode*>(c);
  }
  // '-' stands for a cursor with no item under it, as after Get has taken the last entry.
  char Cursor() { return list.Item() ? *static_cast<char*>(list.Item()) : '-'; }
};

TEST(KLXList, EditsKeepOrderAndCursor) {
  // Positions differ between methods: InsertAt counts the entries before the new one, so 2 turns
  // "abc" into "abxc", while the ByNr methods count from 1, so 2 means 'b'. The cursor column
  // matters as much as the text: taking out 'b' moves it on to 'c', a failed Remove leaves it on
  // the last item, and Next from beyond the end wraps to the first.
  struct Case {
    const char* name;
    void (*op)(TLetterList&);
    std::string text;
    char cursor;
  } cases[] = {
      {"Put keeps the cursor on the first", [](TLetterList& t) { t.PutAll("abc"); }, "abc", 'a'},
      {"Add on empty", [](TLetterList& t) { t.list.Add(t.L('x')); }, "x", 'x'},
      {"Add on filled", [](TLetterList& t) { t.PutAll("ab"), t.list.Add(t.L('x')); }, "abx", 'b'},
      {"Insert after the cursor", [](TLetterList& t) { t.PutAll("abc"), t.list.Next(), t.list.Insert(t.L('x')); },
       "abxc", 'b'},
      {"Prepend", [](TLetterList& t) { t.PutAll("ab"), t.list.Prepend(t.L('x')); }, "xab", 'a'},
      {"InsertAt 0", [](TLetterList& t) { t.PutAll("ab"), t.list.InsertAt(t.L('x'), 0); }, "xab", 'a'},
      {"InsertAt 2", [](TLetterList& t) { t.PutAll("abc"), t.list.InsertAt(t.L('x'), 2); }, "abxc", 'b'},
      {"Get of the last", [](TLetterList& t) { t.PutAll("ab"), t.list.Last(), t.list.Get(); }, "a", '-'},
      {"Next after the end", [](TLetterList& t) { t.PutAll("ab"), t.list.Last(), t.list.Get(), t.list.Next(); }, "a",
       'a'},
      {"Remove the middle", [](TLetterList& t) { t.PutAll("abc"), t.list.Remove(t.L('b')); }, "ac", 'c'},
      {"Remove an absent item", [](TLetterList& t) { t.PutAll("abc"), t.list.Remove(t.L('z')); }, "abc", 'c'},
      {"ExtractByNr", [](TLetterList& t) { t.PutAll("abc"), t.list.ExtractByNr(2); }, "ac", 'c'},
      {"ExtractByNr out of range", [](TLetterList& t) { t.PutAll("abc"), t.list.ExtractByNr(4); }, "abc", 'a'},
      {"SetItemByNr", [](TLetterList& t) { t.PutAll("abc"), t.list.SetItemByNr(3, t.L('x')); }, "abx", 'x'},
      {"SetItemByNr out of range", [](TLetterList& t) { t.PutAll("abc"), t.list.SetItemByNr(0, t.L('x')); }, "abc",
       'a'},
      {"full list refuses", [](TLetterList& t) { t.list.SetMaxEntries(2), t.PutAll("abc"); }, "ab", 'a'},
  };
  for (const Case& c : cases) {
    // A new list per case, so neither the cursor nor the entry limit carries over.
    TLetterList t;
    c.op(t);
    EXPECT_EQ(t.Text(), c.text) << c.name;
    EXPECT_EQ(t.Cursor(), c.cursor) << c.name;
    EXPECT_EQ(t.list.GetCount(), static_cast<int>(c.text.size())) << c.name;
  }
}

TEST(KLXList, PositionsAndSearch) {
  TLetterList t;
  t.PutAll("abcde");
  // Numbers run from 1 to the count; 0 and 6 lie just outside for five items and give null, not an
  // error.
  EXPECT_EQ(t.list.GetItemByNr(0), nullptr);
  EXPECT_EQ(t.list.GetItemByNr(6), nullptr);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(t.list.GetItemByNr(i), t.L(static_cast<char>('a' + i - 1)));
  // IndexOf counts from 0, so 'd' is 3 here but number 4 for GetItemByNr. The search also moves
  // the cursor to the hit.
  EXPECT_EQ(t.list.IndexOf(t.L('d')), 3);
  EXPECT_EQ(t.Cursor(), 'd');
  EXPECT_EQ(t.list.IndexOf(t.L('z')), -1);
  // The failed search ran to the end and left the cursor there.
  EXPECT_TRUE(t.list.IsLast());
  EXPECT_EQ(t.list.LastItem()->item, t.L('e'));

  // With a single entry the first is also the last, so a hit must not be mistaken for a search
  // that reached the end in vain.
  TLetterList one;
  one.PutAll("a");
  EXPECT_EQ(one.list.IndexOf(one.L('a')), 0);
}

TEST(KLXList, StreamGivesTheItemsBackInOrder) {
  TKLXList saved(nullptr);
  // The list cannot know how large its items are; this handler supplies the two bytes per item
  // that are saved, without the closing NUL.
  saved.SetOnGetItemSize([](TObject*, void*, int& size) { size = 2; });
  const char* items[] = {"ab", "cd", "ef"};
  // The items are string literals, so this list must not get a handler that frees them.
  for (const char* item : items) saved.Put(const_cast<char*>(item));
  TMemoryStream stream;
  saved.SaveToStream(&stream);

  TKLXList loaded(nullptr);
  // Loaded items are separate memory blocks, released with free to match the way loading allocates
  // them.
  loaded.SetOnDestroyItem([](TObject*, void* item) { std::free(item); });
  // Saving leaves the position at the end of the data.
  stream.SetPosition(0);
  loaded.LoadFromStream(&stream);
  ASSERT_EQ(loaded.GetCount(), 3);
  EXPECT_FALSE(loaded.Updating());
  for (const char* item : items) {
    // The length is given because the loaded bytes have no closing NUL. Delete then moves the
    // cursor to the next item, which makes the loop follow the list order.
    EXPECT_EQ(std::string(static_cast<char*>(loaded.Item()), 2), item);
    loaded.Delete();
  }
}

TEST(KLXStack, PushPopTopAndExtract) {
  // Declared before the stack because the handler refers to it. The handler records the item
  // without freeing it, as both objects are local variables.
  std::string disposed;
  TObject a, b;
  TKLXStack stack(nullptr);
  stack.SetOnDestroyItem([&](TObject*, void* item) { disposed += item == &a ? 'a' : 'b'; });
  stack.Push(&a);
  EXPECT_EQ(stack.Top(), &a);
  EXPECT_EQ(stack.GetCount(), 1);
  stack.Push(&b);
  // Pop disposes of the item through the handler, while ExtractTop below hands it to the caller.
  // That is why the record still reads "b" at the end.
  stack.Pop();
  EXPECT_EQ(disposed, "b");
  EXPECT_EQ(stack.ExtractTop(), &a);
  EXPECT_EQ(stack.GetCount(), 0);
  stack.Pop();  // nothing to dispose of
  EXPECT_EQ(stack.Top(), nullptr);
  EXPECT_EQ(disposed, "b");
}

}  // namespace

// The object list: growth and shrinking, ownership with the delete
// notification, range operations and sorting.
#include "klx/core/KLXObjectList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// A list of the letters of `text` (pointers into a fixed table).
struct TLetters {
  // The list stores addresses into this table, so a copied TLetters would still point into the
  // original.
  char table[26];
  TKLXObjectList list;
  // Takes 'A' to 'Z'; another character would give an address outside the table.
  explicit TLetters(const std::string& text) {
    for (int i = 0; i < 26; ++i) table[i] = static_cast<char>('A' + i);
    for (char c : text) list.Add(&table[c - 'A']);
  }
  std::string Text() const {
    std::string out;
    for (int i = 0; i < list.GetCount(); ++i) {
      void* item = list.GetItem(i);
      // A null entry shows as '-', which makes gaps visible in the expected strings.
      out += item ? *static_cast<char*>(item) : '-';
    }
    return out;
  }
};

// Counts its destructions.
struct TCounted : TObject {
  // Points to the test's counter, which must outlive the object because the destructor writes to
  // it.
  int* freed;
  explicit TCounted(int* f) : freed(f) {}
  ~TCounted() override { ++*freed; }
};

TEST(KLXObjectList, CapacityGrowsGeometricallyAndHalvesWhenLessThanHalfUsed) {
  TKLXObjectList list;
  std::vector<int> capacities;
  // Growth follows 3 * n + 1, from 1 to 4 to 13 and so on. 3300 entries are just enough to pass
  // 3280 and force the step to 9841.
  for (int i = 0; i < 3300; ++i) {
    list.Add(nullptr);
    if (capacities.empty() || capacities.back() != list.GetCapacity()) capacities.push_back(list.GetCapacity());
  }
  EXPECT_EQ(capacities, (std::vector<int>{1, 4, 13, 40, 121, 364, 1093, 3280, 9841}));
  list.SetCount(3000);
  // Twice 2999 is 5998, less than 9841, so the capacity is halved and rounded down to 4920. There
  // more than half is in use, and the shrinking stops.
  list.Delete(0);  // 2999 of 9841 in use
  EXPECT_EQ(list.GetCapacity(), 4920);
  list.Clear();
  EXPECT_EQ(list.GetCapacity(), 0);
  EXPECT_EQ(list.GetList(), nullptr);
}

TEST(KLXObjectList, RangeOperations) {
  // MoveRange takes first, last and a target counted before the move: (0, 1, 3) puts AB in front
  // of D, giving CABDE. Move names the final index instead: (0, 3) leaves A at 3, giving BCDAE.
  // DeleteRange includes both ends, so (1, 2) removes B and C.
  struct Case {
    const char* name;
    void (*op)(TKLXObjectList&);
    std::string after;
  } cases[] = {
      {"MoveRange forward", [](TKLXObjectList& l) { l.MoveRange(0, 1, 3); }, "CABDE"},
      {"MoveRange backward", [](TKLXObjectList& l) { l.MoveRange(3, 4, 1); }, "ADEBC"},
      {"MoveRange onto itself", [](TKLXObjectList& l) { l.MoveRange(1, 2, 1); }, "ABCDE"},
      {"Move forward", [](TKLXObjectList& l) { l.Move(0, 3); }, "BCDAE"},
      {"Move backward", [](TKLXObjectList& l) { l.Move(4, 1); }, "AEBCD"},
      {"DeleteRange", [](TKLXObjectList& l) { l.DeleteRange(1, 2); }, "ADE"},
      {"Exchange", [](TKLXObjectList& l) { l.Exchange(0, 4); }, "EBCDA"},
      {"Insert at the end", [](TKLXObjectList& l) { l.Insert(5, nullptr); }, "ABCDE-"},
      {"Pack", [](TKLXObjectList& l) { l.SetItem(1, nullptr), l.SetItem(3, nullptr), l.Pack(); }, "ACE"},
  };
  for (const Case& c : cases) {
    TLetters letters("ABCDE");
    c.op(letters.list);
    EXPECT_EQ(letters.Text(), c.after) << c.name;
  }
}

TEST(KLXObjectList, BadIndexesRaiseWithTheOffendingValue) {
  struct Case {
    void (*op)(TKLXObjectList&);
    // The number is the argument that broke the rule. For five items, Insert accepts 5 as the end
    // and rejects 6; MoveRange rejects a target inside the moved range; SetCapacity rejects a size
    // below the count.
    const char16_t* message;
  } cases[] = {
      {[](TKLXObjectList& l) { l.GetItem(5); }, u"List index (5) out of bounds "},
      {[](TKLXObjectList& l) { l.Insert(6, nullptr); }, u"List index (6) out of bounds "},
      {[](TKLXObjectList& l) { l.DeleteRange(3, 1); }, u"List index (1) out of bounds "},
      {[](TKLXObjectList& l) { l.MoveRange(0, 2, 1); }, u"List index (1) out of bounds "},
      {[](TKLXObjectList& l) { l.SetCapacity(2); }, u"List index (2) out of bounds "},
      {[](TKLXObjectList& l) { l.SetCount(-1); }, u"List index (-1) out of bounds "},
      {[](TKLXObjectList& l) { l.IndexOfBack(7, nullptr); }, u"List index (7) out of bounds "},
  };
  for (const Case& c : cases) {
    TLetters letters("ABCDE");
    // Caught by hand rather than with EXPECT_THROW, because the message is compared too.
    // ADD_FAILURE is reached when the operation returns normally.
    try {
      c.op(letters.list);
      ADD_FAILURE() << "no error";
    } catch (const EKLXListError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  TKLXObjectList empty;
  // The two ends differ on an empty list: First raises, Last gives null.
  EXPECT_THROW(empty.First(), EKLXListError);
  EXPECT_EQ(empty.Last(), nullptr);
}

TEST(KLXObjectList, OwnershipAndTheDeleteHandler) {
  int freed = 0;
  TKLXObjectList list;
  // Makes the list the owner: deleting an entry also frees its object, unless the object is
  // detached first.
  list.SetAutoClearObjects(true);
  auto* kept = new TCounted(&freed);
  auto* takenOver = new TCounted(&freed);
  list.Add(kept);
  list.Add(takenOver);
  list.Add(new TCounted(&freed));
  list.Add(new TCounted(&freed));

  // Remove detaches without freeing.
  EXPECT_EQ(list.Remove(kept), 0);
  EXPECT_EQ(freed, 0);
  // The entry is already gone, so a second Remove finds nothing.
  EXPECT_EQ(list.Remove(kept), -1);

  // A handler that frees the item and takes it over prevents a second free.
  list.SetOnDelete([&](TObject*, void*& item) {
    // The item arrives by reference. Setting it to null tells the list that there is nothing left
    // to free.
    if (item == takenOver) {
      delete static_cast<TCounted*>(item);
      item = nullptr;
    }
  });
  // With "kept" removed, index 0 is "takenOver". A count of 1 rather than 2 shows that the
  // handler's delete was the only one.
  list.Delete(0);
  EXPECT_EQ(freed, 1);
  list.Delete(0);  // freed by the list
  EXPECT_EQ(freed, 2);

  // A handler failure does not stop the deletion.
  list.SetOnDelete([](TObject*, void*&) { throw Exception(u"handler"); });
  // One object is left. The exception does not leave Clear, and the object is still freed.
  list.Clear();
  EXPECT_EQ(freed, 3);
  EXPECT_EQ(list.GetCount(), 0);
  // Remove gave this object back to the caller, so the test has to free it.
  delete kept;
}

TEST(KLXObjectList, AssignSharesTheReferences) {
  TLetters source("CAB");
  TKLXObjectList copy;
  copy.Add(nullptr);
  // Assign replaces the contents: the null entry added before is gone and the count is 3, not 4.
  copy.Assign(&source.list);
  ASSERT_EQ(copy.GetCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(copy.GetItem(i), source.list.GetItem(i));
  // The item is already in the list, so its index comes back and nothing is added.
  EXPECT_EQ(copy.AddAndCheckDuplicates(source.list.GetItem(2)), 2);
  // The first letter sits at 0. A forward search from 1 misses it, and a backward search from 2
  // reaches it.
  EXPECT_EQ(copy.IndexOfFrom(1, source.list.GetItem(0)), -1);
  EXPECT_EQ(copy.IndexOfBack(2, source.list.GetItem(0)), 0);
}

int CompareLetters(void* a, void* b, void* cargo) {
  // The cargo pointer goes through the sort unchanged; here it counts the calls.
  ++*static_cast<int*>(cargo);
  return *static_cast<char*>(a) - *static_cast<char*>(b);
}

TEST(KLXObjectList, SortOrdersByTheCompareFunction) {
  // Repeated A and Z make the compare function return 0 for some pairs.
  std::string text = "QWERTYUIOPASDFGHJKLZXCVBNMAAZZ";
  for (int round = 0; round < 3; ++round) {
    TLetters letters(text);
    int calls = 0;
    // Round 0 sorts with a plain function, the later rounds use SortC with a callable on shuffled
    // text.
    if (round == 0)
      letters.list.Sort(&CompareLetters, &calls);
    else
      letters.list.SortC([](void* a, void* b, void* cargo) { return CompareLetters(a, b, cargo); }, &calls);
    std::string sorted = text;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(letters.Text(), sorted);
    EXPECT_GT(calls, 0);
    // The round number is the seed, so a failure can be repeated with the same standard library.
    std::shuffle(text.begin(), text.end(), std::mt19937(round));
  }
  TKLXObjectList empty;
  // The null cargo would be dereferenced by the first comparison.
  empty.Sort(&CompareLetters, nullptr);  // never calls the function
}

}  // namespace

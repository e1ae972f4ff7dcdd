/*
 * Checks a collection of items: numbering, moving, change reports and copying. The collection
 * belongs to a widget, which the tests create only to reach it through GetItems. An item has an
 * index, which changes as others come and go, and an ID, which does not. The test collection
 * records its Updates and Notifications in lists, which the tests clear before the step they look
 * at.
 */
#include <gtest/gtest.h>

#include "platform/classes/Collections.h"
#include "platform/rtl/Exceptions.h"
#include "tests/platform/classes/TestComponents.h"

namespace {

// The cast is not checked, so the collection must hold TTestItem; an index out of range throws in
// Items.
TTestItem* ItemAt(TCollection* c, int i) { return static_cast<TTestItem*>(c->Items(i)); }

TEST(Collections, AddInsertDeleteKeepIdsUnique) {
  TTestWidget owner(nullptr);
  TTestCollection* c = owner.GetItems();
  auto* a = static_cast<TTestItem*>(c->Add());
  auto* b = static_cast<TTestItem*>(c->Add());
  auto* x = static_cast<TTestItem*>(c->Insert(0));
  EXPECT_EQ(c->Count(), 3);
  EXPECT_EQ(x->GetIndex(), 0);
  EXPECT_EQ(a->GetIndex(), 1);
  // IDs follow the order of creation, not the place: x stands first but was made third and has 2.
  EXPECT_EQ(std::vector<int>({a->GetID(), b->GetID(), x->GetID()}), std::vector<int>({0, 1, 2}));
  c->Delete(1);  // a
  auto* d = c->Add();
  EXPECT_EQ(d->GetID(), 3);  // IDs are never reused
  EXPECT_EQ(c->FindItemID(1), b);
  EXPECT_EQ(c->FindItemID(0), nullptr);
  EXPECT_EQ(x->GetCollection(), c);
  // x, b and the new item are left, so 3 is one past the last index.
  EXPECT_THROW(c->Items(3), EListError);
  EXPECT_THROW(c->Delete(-1), EListError);
  EXPECT_THROW(c->Insert(9), EListError);
  c->Clear();
  EXPECT_EQ(c->Count(), 0);
}

TEST(Collections, SetIndexMovesAndRefusesOutOfRange) {
  TTestWidget owner(nullptr);
  TTestCollection* c = owner.GetItems();
  for (const char16_t* caption : {u"a", u"b", u"c"}) static_cast<TTestItem*>(c->Add())->SetCaption(caption);
  // Takes a out and puts it at 2, which makes the order b, c, a.
  ItemAt(c, 0)->SetIndex(2);
  EXPECT_EQ(ItemAt(c, 0)->GetCaption(), u"b");
  EXPECT_EQ(ItemAt(c, 2)->GetCaption(), u"a");
  try {
    ItemAt(c, 0)->SetIndex(3);
    ADD_FAILURE();
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), u"Listenindex überschreitet das Maximum (3)");
  }
  // The refused move has changed nothing: b is still first.
  EXPECT_EQ(ItemAt(c, 0)->GetCaption(), u"b");
}

TEST(Collections, UpdateReportsItemChangesOutsideUpdateBrackets) {
  TTestWidget owner(nullptr);
  TTestCollection* c = owner.GetItems();
  auto* item = static_cast<TTestItem*>(c->Add());
  // Drops whatever Add reported, so that only the caption change is seen.
  c->Updates.clear();
  item->SetCaption(u"x");
  EXPECT_EQ(c->Updates, std::vector<TCollectionItem*>{item});

  c->Updates.clear();
  c->BeginUpdate();
  item->SetCaption(u"y");
  c->Add();
  EXPECT_TRUE(c->Updates.empty());
  c->EndUpdate();
  // The two changes inside the bracket come out as one report. Null in place of an item stands for
  // the collection as a whole.
  EXPECT_EQ(c->Updates, std::vector<TCollectionItem*>{nullptr});

  c->Notifications.clear();
  c->Delete(0);
  ASSERT_EQ(c->Notifications.size(), 2u);
  // Delete announces itself first with cnDeleting and then with cnExtracting, in this order.
  EXPECT_EQ(c->Notifications[0].second, cnDeleting);
  EXPECT_EQ(c->Notifications[1].second, cnExtracting);
}

TEST(Collections, AssignCopiesItemsAndNamePathNamesTheProperty) {
  TTestForm form(nullptr);
  auto* source = new TTestWidget(&form);
  auto* dest = new TTestWidget(&form);
  dest->SetName(u"List1");
  static_cast<TTestItem*>(source->GetItems()->Add())->SetCaption(u"one");
  static_cast<TTestItem*>(source->GetItems()->Add())->SetCaption(u"two");
  // Assign must replace this item, not add to it: the count afterwards is 2, not 3.
  dest->GetItems()->Add();
  dest->GetItems()->Assign(source->GetItems());
  ASSERT_EQ(dest->GetItems()->Count(), 2);
  EXPECT_EQ(ItemAt(dest->GetItems(), 1)->GetCaption(), u"two");
  EXPECT_EQ(ItemAt(dest->GetItems(), 1)->GetDisplayName(), u"two");
  // The items are copied, but the collection stays with its own widget.
  EXPECT_EQ(dest->GetItems()->GetOwner(), dest);
  // The path is made of the owner's name, the property that holds the collection and the index of
  // the item.
  EXPECT_EQ(ItemAt(dest->GetItems(), 1)->GetNamePath(), u"List1.Items[1]");
  TTestFont font;
  EXPECT_THROW(dest->GetItems()->Assign(&font), EConvertError);
}

}  // namespace

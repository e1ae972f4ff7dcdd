// Update counting of KLX components, controllers and their change links, and
// the component interface query.
#include "klx/core/KLXBaseController.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Two BeginUpdate calls bring the count to 2, so the first EndUpdate(true) only lowers it to 1 and
// reports nothing; the second reaches 0 and fires OnChange once.
TEST(KLXCustomComponent, UpdatesNest) {
  TKLXCustomComponent c(nullptr);
  int fired = 0;
  TObject* sender = nullptr;
  c.SetOnChange([&](TObject* s) { ++fired, sender = s; });
  c.BeginUpdate();
  c.BeginUpdate();
  c.EndUpdate(true);
  EXPECT_EQ(fired, 0);
  EXPECT_TRUE(c.IsUpdating());
  c.EndUpdate(true);
  EXPECT_EQ(fired, 1);
  c.EndUpdate(true);  // unmatched: stays at 0 and still reports
  EXPECT_EQ(fired, 2);
  EXPECT_EQ(sender, &c);
  EXPECT_FALSE(c.IsUpdating());
  EXPECT_EQ(c.getKLXPackage(), KLXCorePackage);
}

TEST(KLXCustomComponent, AnswersItsInterface) {
  TKLXCustomComponent c(nullptr);
  void* intf = nullptr;
  ASSERT_TRUE(SupportsComponentInterface(&c, IKLXComponent::IID(), &intf));
  EXPECT_EQ(static_cast<IKLXComponent*>(intf)->getKLXPackage(), KLXCorePackage);
  TComponent plain(nullptr);
  EXPECT_FALSE(SupportsComponentInterface(&plain, IKLXComponent::IID(), &intf));
  // Starts out non-null so that the check below can tell an output left alone from one cleared to
  // null.
  void* untouched = &plain;
  EXPECT_FALSE(SupportsComponentInterface(nullptr, IKLXComponent::IID(), &untouched));
  EXPECT_EQ(untouched, &plain);
}

// Logs calls from several handlers in one list, so their order can be compared. The handlers hold
// a pointer to the recorder, which must stay alive and in place while they can still fire.
struct Recorder {
  std::vector<std::pair<int, TObject*>> calls;
  TNotifyEvent For(int id) {
    return [this, id](TObject* s) { calls.emplace_back(id, s); };
  }
};

TEST(KLXBaseController, NotifiesLinksInOrderWithItselfAsSender) {
  TKLXBaseController ctl(nullptr);
  Recorder rec;
  TKLXChangeLink a, b;
  a.SetOnChange(rec.For(1));
  b.SetOnChange(rec.For(2));
  ctl.SetOnChange(rec.For(0));
  ctl.RegisterChanges(&a);
  ctl.RegisterChanges(&b);
  ctl.RegisterChanges(&a);  // twice: called twice
  ctl.RegisterChanges(nullptr);
  ctl.Change();
  using Calls = std::vector<std::pair<int, TObject*>>;
  // The controller's own handler comes first, then the entries in order of registration: a, b, a
  // give 1, 2, 1. The null registration adds no call.
  EXPECT_EQ(rec.calls, (Calls{{0, &ctl}, {1, &ctl}, {2, &ctl}, {1, &ctl}}));
  ctl.UnRegisterChanges(&a);  // one entry only
  EXPECT_EQ(ctl.LinkCount(), 2);
  EXPECT_EQ(a.GetSender(), &ctl);  // still bound by its other entry
  ctl.UnRegisterChanges(&b);
  EXPECT_EQ(b.GetSender(), nullptr);
  // Puts b back so that links are registered during the silent checks below; with an empty list
  // they would prove less.
  ctl.RegisterChanges(&b);

  rec.calls.clear();
  ctl.BeginUpdate();
  ctl.Change();
  EXPECT_TRUE(rec.calls.empty());
  // False ends the update without a report, so the list is still empty when the loading state is
  // tested.
  ctl.EndUpdate(false);
  ctl.IncludeState(csLoading);
  ctl.Change();
  EXPECT_TRUE(rec.calls.empty());
}

TEST(KLXBaseController, LinksRemovedDuringANotification) {
  TKLXBaseController ctl(nullptr);
  auto first = std::make_unique<TKLXChangeLink>();
  auto second = std::make_unique<TKLXChangeLink>();
  TKLXChangeLink third;
  int secondCalls = 0, thirdCalls = 0;
  // The first handler frees the second link and unregisters itself.
  first->SetOnChange([&](TObject*) {
    // Both removals happen while Change is still going through the links: the freed one must not
    // be called, yet the third must still be reached.
    second.reset();
    ctl.UnRegisterChanges(first.get());
  });
  second->SetOnChange([&](TObject*) { ++secondCalls; });
  third.SetOnChange([&](TObject*) { ++thirdCalls; });
  ctl.RegisterChanges(first.get());
  ctl.RegisterChanges(second.get());
  ctl.RegisterChanges(&third);
  ctl.Change();
  EXPECT_EQ(secondCalls, 0);
  EXPECT_EQ(thirdCalls, 1);
  // Three entries less the freed one and the unregistered one.
  EXPECT_EQ(ctl.LinkCount(), 1);
}

TEST(KLXBaseController, DestructionReleasesLinks) {
  TKLXChangeLink link;
  {
    TKLXBaseController ctl(nullptr);
    ctl.RegisterChanges(&link);
    ctl.RegisterChanges(&link);
    EXPECT_FALSE(ctl.ComponentStyle().Contains(csInheritable));
  }
  EXPECT_EQ(link.GetSender(), nullptr);  // and destroying it later touches nothing
}

}  // namespace

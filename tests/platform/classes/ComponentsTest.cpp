/*
 * Checks how components own, name and tell each other. An owner frees its components, so most are
 * made with a bare new and never deleted by the test. Insertions and removals reach the other
 * components of the same owner through Notification; a component of another owner hears of a
 * removal only if FreeNotification has linked the two. That link is what keeps a pointer from
 * outliving its target, and several tests free the two sides in different orders to prove it. The
 * last tests deal with the moment at which a new component is announced.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/classes/ClassRegistry.h"
#include "platform/classes/Components.h"
#include "platform/rtl/Exceptions.h"
#include "tests/platform/classes/TestComponents.h"

namespace {

TEST(Components, OwnerListsInInsertionOrderAndFreesLastFirst) {
  std::vector<String> log;
  auto* owner = new TLoggedComponent(nullptr, &log, u"Owner");
  // The pointer is dropped at once: the owner holds the component and frees it.
  new TLoggedComponent(owner, &log, u"A");
  auto* b = new TLoggedComponent(owner, &log, u"B");
  new TLoggedComponent(owner, &log, u"C");
  ASSERT_EQ(owner->ComponentCount(), 3);
  EXPECT_EQ(owner->Components(1), b);
  EXPECT_EQ(b->Owner(), owner);
  EXPECT_EQ(b->GetComponentIndex(), 1);
  EXPECT_EQ(owner->FindComponent(u"b"), b);
  EXPECT_EQ(owner->FindComponent(u""), nullptr);
  EXPECT_THROW(owner->Components(3), EListError);

  owner->Free();
  // The owner's own destructor body runs first, then its components go
  // last first, each already marked as destroying.
  EXPECT_EQ(log, (std::vector<String>{u"Owner", u"C", u"B", u"A"}));
}

TEST(Components, RemoveAndInsertMoveBetweenOwners) {
  TComponent a(nullptr), b(nullptr);
  auto* c = new TComponent(&a);
  c->SetName(u"Child");
  // The component is still owned by a; inserting it into b takes it out of a by itself.
  b.InsertComponent(c);
  EXPECT_EQ(a.ComponentCount(), 0);
  EXPECT_EQ(b.FindComponent(u"CHILD"), c);
  b.RemoveComponent(c);
  EXPECT_EQ(c->Owner(), nullptr);
  // Without an owner nobody else frees it. Had it stayed in b, b would free it as well.
  delete c;
  EXPECT_EQ(b.ComponentCount(), 0);
}

TEST(Components, NamesAreIdentifiersUniqueWithinTheOwner) {
  struct Case {
    const char16_t* name;
    bool valid;
  };
  // A dot is refused along with the space and the leading digit, and so is a letter outside ASCII.
  // An empty name is allowed and leaves the component unnamed.
  const Case cases[] = {
      {u"Button1", true}, {u"_x", true},     {u"", true},    {u"1Button", false},
      {u"Bu tton", false}, {u"Form.Button", false}, {u"Stra\u00dfe", false},
  };
  TComponent owner(nullptr);
  auto* c = new TComponent(&owner);
  for (const Case& k : cases) {
    SCOPED_TRACE(StringToUtf8(k.name));
    if (k.valid) {
      EXPECT_NO_THROW(c->SetName(k.name));
    } else {
      try {
        c->SetName(k.name);
        ADD_FAILURE() << "accepted";
      } catch (const EComponentError& e) {
        EXPECT_EQ(e.Message(), u"'" + String(k.name) + u"' ist kein gültiger Komponentenname");
      }
    }
  }

  c->SetName(u"Edit1");
  auto* d = new TComponent(&owner);
  try {
    d->SetName(u"EDIT1");
    ADD_FAILURE() << "duplicate accepted";
  } catch (const EComponentError& e) {
    EXPECT_EQ(e.Message(), u"Eine Komponente mit der Bezeichnung EDIT1 existiert bereits");
  }
  // Names are compared without regard to case, so the check has to leave out the component itself,
  // or its own old name would count as a duplicate.
  EXPECT_NO_THROW(c->SetName(u"EDIT1"));  // a change of case only
  EXPECT_EQ(c->GetName(), u"EDIT1");
  EXPECT_NO_THROW(d->SetName(u""));

  // Joining an owner that already has the name is refused as well.
  TComponent other(nullptr);
  auto* e = new TComponent(&other);
  e->SetName(u"edit1");
  EXPECT_THROW(owner.InsertComponent(e), EComponentError);
  // The name is checked before the component is moved: after the refusal it still belongs to its
  // first owner.
  EXPECT_EQ(e->Owner(), &other);
}

TEST(Components, OwnerRelaysInsertAndRemoveToEveryOwnedComponent) {
  TTestForm form(nullptr);
  auto* w1 = new TTestWidget(&form);
  auto* w2 = new TTestWidget(&form);
  // Drops what w1 heard while w2 was made, so that exactly one notice is left to expect.
  w1->Notifications.clear();
  auto* w3 = new TTestWidget(&form);
  ASSERT_EQ(w1->Notifications.size(), 1u);
  EXPECT_EQ(w1->Notifications[0], std::make_pair(static_cast<TComponent*>(w3), opInsert));
  EXPECT_EQ(w2->Notifications.back(), std::make_pair(static_cast<TComponent*>(w3), opInsert));

  // A component may be deleted before its owner; the others are told, and the owner does not free
  // it again.
  delete w3;
  EXPECT_EQ(w1->Notifications.back().second, opRemove);
  EXPECT_EQ(w2->Notifications.back().second, opRemove);
}

// Holders in one form refer to widgets in another; freeing either side must
// leave no pointer behind (the sanitizers catch a use after free).
TEST(Components, FreedComponentIsClearedFromEveryHolder) {
  auto formA = std::make_unique<TTestForm>(nullptr);
  auto formB = std::make_unique<TTestForm>(nullptr);
  // holder1 has another owner than target, so only the link made by SetBuddy can tell it of the
  // deletion; holder2 shares the owner.
  auto* holder1 = new TTestWidget(formA.get());
  auto* holder2 = new TTestWidget(formB.get());
  auto* sibling = new TTestWidget(formB.get());
  auto* target = new TTestWidget(formB.get());
  holder1->SetBuddy(target);
  holder2->SetBuddy(target);
  sibling->SetBuddy(holder1);

  delete target;
  EXPECT_EQ(holder1->GetBuddy(), nullptr);
  EXPECT_EQ(holder2->GetBuddy(), nullptr);

  // The other direction: the holder goes first, then its target.
  delete holder1;
  // holder1 was a target too: sibling, in the other form, pointed at it.
  EXPECT_EQ(sibling->GetBuddy(), nullptr);
  formB.reset();
  formA.reset();
}

TEST(Components, RemoveFreeNotificationStopsTheNotice) {
  TTestForm formA(nullptr), formB(nullptr);
  auto* holder = new TTestWidget(&formA);
  auto* target = new TTestWidget(&formB);
  target->FreeNotification(holder);
  target->RemoveFreeNotification(holder);
  // Cleared just before the deletion, so anything in the list would come from it. The two have
  // different owners, so no notice can arrive by that way either.
  holder->Notifications.clear();
  delete target;
  EXPECT_TRUE(holder->Notifications.empty());
}

// A component whose Notification override forgets the inherited call must
// still not be called again after the other one is gone.
class TForgetfulHolder : public TComponent {
  ORV_CLASS(TForgetfulHolder, TComponent)
 public:
  using TComponent::TComponent;
  // A plain pointer that nothing but Notification below resets.
  TComponent* Target = nullptr;
  // The inherited call has to stay out: with it the test below would no longer check what its name
  // says.
  void Notification(TComponent* AComponent, TOperation Operation) override {
    if (Operation == opRemove && AComponent == Target) Target = nullptr;
  }
};
ORV_CLASS_IMPL(TForgetfulHolder, TComponent)

TEST(Components, NotificationOverrideWithoutInheritedLeavesNoDanglingLink) {
  // Neither has an owner, so the free notification is the only tie between them.
  auto* holder = new TForgetfulHolder(nullptr);
  auto* target = new TComponent(nullptr);
  holder->Target = target;
  target->FreeNotification(holder);
  delete target;
  EXPECT_EQ(holder->Target, nullptr);
  delete holder;  // would touch the freed target if the link were left
}

TEST(Components, SiblingsHearOfEachOtherWhileTheOwnerIsDestroyed) {
  std::vector<String> log;
  auto* form = new TTestForm(nullptr);
  auto* holder = new TTestWidget(form);
  auto* target = new TTestWidget(form);  // freed first, being the last one
  holder->SetName(u"Holder");
  target->SetName(u"Target");
  holder->DestroyLog = target->DestroyLog = &log;
  // The holder points at the component that goes first, so its pointer has to be cleared while the
  // form is already being destroyed.
  holder->SetBuddy(target);
  delete form;
  EXPECT_EQ(log, (std::vector<String>{u"Target", u"Holder"}));
}

TEST(Components, PublishedFieldFollowsTheNamedChild) {
  TTestForm form(nullptr);
  auto* w = new TTestWidget(&form);
  // The form's field of the same name is filled when the component gets the name, and emptied when
  // it is renamed or freed.
  w->SetName(u"Button1");
  EXPECT_EQ(form.Button1, w);
  w->SetName(u"Other");
  EXPECT_EQ(form.Button1, nullptr);
  w->SetName(u"Panel1");
  EXPECT_EQ(form.Panel1, w);
  delete w;
  EXPECT_EQ(form.Panel1, nullptr);
}

TEST(Components, StateStyleAndNamePath) {
  TComponent owner(nullptr);
  auto* c = new TComponent(&owner);
  c->SetName(u"Sub");
  EXPECT_TRUE(c->ComponentStyle().Contains(csInheritable));
  c->SetSubComponent(true);
  EXPECT_TRUE(c->ComponentStyle().Contains(csSubComponent));
  c->SetSubComponent(false);
  EXPECT_FALSE(c->ComponentStyle().Contains(csSubComponent));
  // Set on the owner, the state shows in the component it owns.
  owner.SetDesigning(true);
  EXPECT_TRUE(c->ComponentState().Contains(csDesigning));
  // Updating sets the state and Updated takes it away, so the calls go in pairs.
  c->Updating();
  EXPECT_TRUE(c->ComponentState().Contains(csUpdating));
  c->Updated();
  EXPECT_FALSE(c->ComponentState().Contains(csUpdating));
  EXPECT_EQ(c->GetNamePath(), u"Sub");
  // Two 16-bit halves share one number: 34 * 65536 + 12 = 2228236 splits back into 12 below and 34
  // above.
  c->SetDesignInfo(static_cast<Integer>(MAKELONG(12, 34)));
  EXPECT_EQ(LOWORD(static_cast<DWORD>(c->GetDesignInfo())), 12);
  EXPECT_EQ(HIWORD(static_cast<DWORD>(c->GetDesignInfo())), 34);
}

}  // namespace

namespace {

// Records whether each newcomer was already a whole TTestWidget when announced.
class TInsertWatcher : public TComponent {
  ORV_CLASS(TInsertWatcher, TComponent)
 public:
  using TComponent::TComponent;
  std::vector<bool> SawWidget;
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    // The cast sees the type the object has at this moment. While the base constructor runs, a
    // TTestWidget is still a plain TComponent, and the cast gives null.
    if (Operation == opInsert) SawWidget.push_back(dynamic_cast<TTestWidget*>(AComponent) != nullptr);
  }
};
ORV_CLASS_IMPL(TInsertWatcher, TComponent)

TEST(Components, CreateComponentAnnouncesTheWholeObject) {
  RegisterTestClasses();
  TTestForm form(nullptr);
  // Owned by the form like the widgets, which is why their insertions are reported to it.
  auto* watcher = new TInsertWatcher(&form);
  // CreateComponent and CreateInstance hold the notice back until the constructor is done, so both
  // give true; the bare new gives false.
  CreateComponent<TTestWidget>(&form);
  CreateInstance(TTestWidget::StaticClass(), &form);
  new TTestWidget(&form);  // announced from the base constructor
  EXPECT_EQ(watcher->SawWidget, (std::vector<bool>{true, true, false}));
  // The watcher and the three widgets.
  EXPECT_EQ(form.ComponentCount(), 4);
  // The hold ends with the outermost component, even one without an owner:
  // the next component made with new is announced at once.
  auto* plain = CreateComponent<TComponent>(nullptr);
  EXPECT_EQ(plain->Owner(), nullptr);
  delete plain;
  new TComponent(&form);
  // The fourth notice came at once. If the hold had outlived the component without an owner, it
  // would be missing here.
  EXPECT_EQ(watcher->SawWidget.size(), 4u);
}

}  // namespace

// Hook components in front of a control's window procedure.
#include "klx/core/KLXHookComponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Sends one private message to a control and writes down who sees it, so that the order of the
// hooks and the control's own procedure can be compared as text. A hook from MakeHook adds its tag
// with ">" before the control's procedure and with "<" after it, and the recorder adds "own ".
// They all write to the one journal of the fixture, which Send clears, fills through Perform and
// returns. Around this the tests attach, switch off, detach and free hooks and controls, and look
// at the global hook list that keeps an entry for a hooked control.
constexpr UINT kProbe = WM_USER + 1;

// A control that records the messages its own procedure gets.
class TRecorder : public TGraphicControl {
 public:
  TRecorder(TComponent* owner, std::string* journal) : TGraphicControl(owner), FJournal(journal) {}

 protected:
  void WndProc(TMessage& M) override {
    if (M.Msg == kProbe) *FJournal += "own ";
    TGraphicControl::WndProc(M);
  }

 private:
  std::string* FJournal;
};

// A hook component that records both passes under its tag.
std::unique_ptr<TKLXHookComponent> MakeHook(const std::string& tag, std::string* journal, bool handles = false) {
  auto hook = std::make_unique<TKLXHookComponent>(nullptr);
  // The handler copies the tag and the flag but keeps only a pointer to the journal, so the string
  // has to outlive the hook.
  hook->SetOnMessage([=](TObject*, TMessage& m, bool& handled) {
    if (m.Msg != kProbe) return;
    *journal += tag + "> ";
    // Setting this to true keeps the message from the hooks attached earlier and from the
    // control's own procedure, but not from the second pass.
    handled = handles;
  });
  hook->SetOnAfterProcess([=](TObject*, TMessage& m, bool&) {
    if (m.Msg == kProbe) *journal += tag + "< ";
  });
  return hook;
}

struct HookFixture : ::testing::Test {
  std::string journal;
  // Declared after the journal and so destroyed before it, because the recorder keeps a pointer to
  // the string.
  std::unique_ptr<TRecorder> control = std::make_unique<TRecorder>(nullptr, &journal);

  std::string Send() {
    journal.clear();
    control->Perform(kProbe, 0, 0);
    return journal;
  }
};

TEST_F(HookFixture, LastAttachedSeesEachMessageFirst) {
  auto first = MakeHook("1", &journal);
  auto second = MakeHook("2", &journal, true);
  first->SetControl(control.get());
  second->SetControl(control.get());
  // The second handles the message: neither the first nor the control's own
  // procedure gets it before, but both are asked after.
  EXPECT_EQ(Send(), "2> 2< 1< ");
  // An inactive hook drops out of both passes, and with it goes its hold on the message.
  second->SetActive(false);
  EXPECT_EQ(Send(), "1> own 1< ");
}

TEST_F(HookFixture, RemovedInAnyOrderWhileMessagesFlow) {
  std::vector<int> order = {0, 1, 2};
  // The order starts sorted, so next_permutation goes through all six orders before it returns
  // false.
  do {
    std::vector<std::unique_ptr<TKLXHookComponent>> hooks;
    for (int i = 0; i < 3; ++i) {
      hooks.push_back(MakeHook(std::to_string(i), &journal));
      hooks.back()->SetControl(control.get());
    }
    std::vector<bool> attached(3, true);
    for (int step = 0; step < 3; ++step) {
      const int gone = order[step];
      // Alternate the ways of leaving: inactive, no control, freed.
      if (step == 0) hooks[gone]->SetActive(false);
      if (step == 1) hooks[gone]->SetControl(nullptr);
      if (step == 2) hooks[gone].reset();
      attached[gone] = false;
      // Both passes run from the last attached hook to the first; the second is not a mirror of
      // the first. With hook 1 gone the journal reads "2> 0> own 2< 0< ".
      std::string expected;
      for (int i = 2; i >= 0; --i)
        if (attached[i]) expected += std::to_string(i) + "> ";
      expected += "own ";
      for (int i = 2; i >= 0; --i)
        if (attached[i]) expected += std::to_string(i) + "< ";
      EXPECT_EQ(Send(), expected) << "order " << order[0] << order[1] << order[2] << " step " << step;
    }
  } while (std::next_permutation(order.begin(), order.end()));
  ASSERT_NE(KLXHookList(), nullptr);
  // The control is still alive, and its entry can still be found after the last component has
  // left, but it is no longer installed.
  EXPECT_FALSE(KLXHookList()->FindHook(control.get())->Installed());
}

TEST_F(HookFixture, HandlerDetachingAnotherDuringThePass) {
  auto first = MakeHook("1", &journal);
  auto second = std::make_unique<TKLXHookComponent>(nullptr);
  first->SetControl(control.get());
  second->SetControl(control.get());
  second->SetOnMessage([&](TObject*, TMessage& m, bool&) {
    // This frees the other hook while the message is on its way to it. Neither "1> " nor "1< " may
    // appear, so a pass must not hold on to components it has yet to call. In the second Send the
    // reset meets an empty pointer and does nothing.
    if (m.Msg == kProbe) first.reset();
  });
  EXPECT_EQ(Send(), "own ");
  EXPECT_EQ(Send(), "own ");
}

TEST_F(HookFixture, ControlAssignmentFollowsActive) {
  auto hook = MakeHook("1", &journal);
  hook->SetControl(control.get());
  // Taking the control away also switches the hook off, and giving it one again does not switch it
  // back on. A new hook, by contrast, works as soon as it gets a control.
  hook->SetControl(nullptr);
  EXPECT_FALSE(hook->GetActive());
  hook->SetControl(control.get());
  EXPECT_EQ(Send(), "own ");
  hook->SetActive(true);
  EXPECT_EQ(Send(), "1> own 1< ");
}

TEST_F(HookFixture, FreeingTheControlDetachesTheHook) {
  auto hook = MakeHook("1", &journal);
  hook->SetControl(control.get());
  control.reset();
  EXPECT_EQ(hook->GetControl(), nullptr);
  // A new control attaches cleanly even where the old one lived.
  control = std::make_unique<TRecorder>(nullptr, &journal);
  hook->SetControl(control.get());
  hook->SetActive(true);
  EXPECT_EQ(Send(), "1> own 1< ");
}

TEST_F(HookFixture, HooksOfFreedControlsLeaveTheList) {
  // Labels with embedded controls make and free controls all the time; each
  // used to leave its hook in the list for good.
  const auto count = [] { return KLXHookList() != nullptr ? KLXHookList()->GetCount() : 0; };
  const auto pump = [] {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
  };
  // Waiting messages are dispatched before counting, so entries that they remove do not raise the
  // starting count.
  pump();
  const int before = count();
  for (const bool controlFirst : {true, false}) {
    for (int i = 0; i < 20; ++i) {
      auto c = std::make_unique<TRecorder>(nullptr, &journal);
      auto h = MakeHook("x", &journal);
      h->SetControl(c.get());
      if (controlFirst) {
        c.reset();
        h.reset();
      } else {
        h.reset();
        c.reset();
      }
    }
    pump();
    EXPECT_LE(count(), before) << (controlFirst ? "control freed first" : "hook component freed first");
  }
}

TEST_F(HookFixture, DesignTimeHooksOnlyWithDesignActive) {
  TComponent owner(nullptr);
  owner.SetDesigning(true);
  // Ownership passes to the owner component through InsertComponent, so the hook must not stay in
  // a unique_ptr. It joins the designing owner before it gets its control.
  auto* hook = MakeHook("1", &journal).release();
  owner.InsertComponent(hook);
  hook->SetControl(control.get());
  EXPECT_EQ(Send(), "own ");
  hook->SetDesignActive(true);
  EXPECT_EQ(Send(), "1> own 1< ");
  hook->SetDesignActive(false);
  EXPECT_EQ(Send(), "own ");
}

TEST_F(HookFixture, HookListMessages) {
  auto hook = MakeHook("1", &journal);
  hook->SetControl(control.get());
  TKLXHookList* list = KLXHookList();
  ASSERT_NE(list, nullptr);
  TCtlHook* ctlHook = list->FindHook(control.get());
  // The list has a window of its own, and a result of 0 here would stop Windows from ending the
  // session.
  EXPECT_EQ(SendMessage(list->GetHandle(), WM_QUERYENDSESSION, 0, 0), 1);
  // A hook that still has components stays; a pointer the list does not know is ignored.
  SendMessage(list->GetHandle(), KLX_HOOK_RELEASE, 0, reinterpret_cast<LPARAM>(ctlHook));
  // The number is no valid address, so the list has to compare it with its entries before it
  // follows the pointer.
  SendMessage(list->GetHandle(), KLX_HOOK_RELEASE, 0, 12345);
  ASSERT_EQ(KLXHookList(), list);
  EXPECT_EQ(list->FindHook(control.get()), ctlHook);
  hook.reset();
  // Counted before the release and without the entry about to go. If nothing else is left the list
  // itself disappears, and the local pointer must not be used any more.
  const int others = list->GetCount() - 1;
  SendMessage(list->GetHandle(), KLX_HOOK_RELEASE, 0, reinterpret_cast<LPARAM>(ctlHook));
  if (others == 0)
    EXPECT_EQ(KLXHookList(), nullptr);
  else
    EXPECT_EQ(list->FindHook(control.get()), nullptr);
}

}  // namespace

// The find and replace dialogs: they stay open, and each button reports the
// user's choices through the options and the events.
#include <gtest/gtest.h>

#include <vector>

#include "platform/vcl/Dialogs.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/platform/vcl/StdCtrlsTestSupport.h"

namespace {

// Works the find and replace dialogs through their own controls: Child looks a control up by
// component name on the form behind the dialog's handle, and Press clicks the middle of it.
// Execute returns while the window is still open, so each test sets its handlers and texts first,
// calls Execute and Pump, and then acts on the form. The results come back through the dialog
// object, read inside the event handlers or after the click.
class FindDialogTest : public ControlTest {
 protected:
  template <typename T>
  T* Child(TFindDialog& dlg, const Char* name) {
    TWinControl* form = FindControl(dlg.GetHandle());
    return form ? dynamic_cast<T*>(form->FindComponent(name)) : nullptr;
  }
  // The ASSERT leaves only this helper. The calling test goes on after a missing control, so its
  // later checks can fail as well.
  void Press(TFindDialog& dlg, const Char* name) {
    TControl* c = Child<TControl>(dlg, name);
    ASSERT_NE(c, nullptr) << "no " << StringToUtf8(name);
    Click(c, c->GetWidth() / 2, c->GetHeight() / 2);
  }
};

TEST_F(FindDialogTest, FindNextReportsTheTextAndTheChoices) {
  TFindDialog dlg(nullptr);
  dlg.SetFindText(u"Rechnung");
  dlg.SetOptions(TFindOptions{frDown, frHideUpDown});
  int finds = 0;
  dlg.OnFind = [&](TObject* Sender) {
    EXPECT_EQ(Sender, &dlg);
    ++finds;
  };
  EXPECT_TRUE(dlg.Execute());
  Pump();
  ASSERT_NE(dlg.GetHandle(), nullptr) << "the dialog stays open beside its window";
  EXPECT_EQ(Child<TEdit>(dlg, u"FindEdit")->GetText(), u"Rechnung");
  EXPECT_FALSE(Child<TRadioButton>(dlg, u"UpRadio")->GetVisible()) << "frHideUpDown";
  Child<TEdit>(dlg, u"FindEdit")->SetText(u"Betrag");
  Press(dlg, u"MatchCaseCheck");
  Press(dlg, u"FindNextButton");
  EXPECT_EQ(finds, 1);
  EXPECT_EQ(dlg.GetFindText(), u"Betrag");
  // The sets must match exactly: the two options set at the start stay, the button adds frFindNext
  // and the clicked box adds frMatchCase.
  EXPECT_EQ(dlg.GetOptions(), (TFindOptions{frDown, frHideUpDown, frFindNext, frMatchCase}));
  // Without text there is nothing to search for.
  Child<TEdit>(dlg, u"FindEdit")->SetText(u"");
  EXPECT_FALSE(Child<TButton>(dlg, u"FindNextButton")->GetEnabled());
}

TEST_F(FindDialogTest, EachReplaceButtonSetsItsOwnAction) {
  struct Case {
    const Char* button;
    TFindOption action;
    bool replaces;
  };
  const Case cases[] = {
      {u"ReplaceButton", frReplace, true},
      {u"ReplaceAllButton", frReplaceAll, true},
      {u"FindNextButton", frFindNext, false},
  };
  TReplaceDialog dlg(nullptr);
  std::vector<TFindOptions> replaced, found;
  // The options are copied at the moment of the event, because the next press replaces the action
  // in them.
  dlg.OnReplace = [&](TObject*) { replaced.push_back(dlg.GetOptions()); };
  dlg.OnFind = [&](TObject*) { found.push_back(dlg.GetOptions()); };
  dlg.SetFindText(u"a");
  dlg.SetReplaceText(u"b");
  dlg.Execute();
  Pump();
  // One click holds for all three presses, so frWholeWord is expected in every row. The test sets
  // no options, so frDown is the dialog's own default.
  Press(dlg, u"WholeWordCheck");
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.button));
    replaced.clear();
    found.clear();
    Press(dlg, c.button);
    const std::vector<TFindOptions>& fired = c.replaces ? replaced : found;
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ((c.replaces ? found : replaced).size(), 0u);
    // Only the pressed button's action is set.
    EXPECT_EQ(fired[0], (TFindOptions{frDown, frWholeWord, c.action}));
  }
  EXPECT_EQ(dlg.GetReplaceText(), u"b");
}

TEST_F(FindDialogTest, CancelClosesAndReportsIt) {
  TReplaceDialog dlg(nullptr);
  int closes = 0;
  dlg.OnClose = [&](TObject*) { ++closes; };
  dlg.SetFindText(u"x");
  dlg.Execute();
  Pump();
  Press(dlg, u"CancelButton");
  EXPECT_EQ(dlg.GetHandle(), nullptr);
  EXPECT_EQ(closes, 1);
  // Shown again, it keeps what it had.
  dlg.Execute();
  Pump();
  EXPECT_EQ(Child<TEdit>(dlg, u"FindEdit")->GetText(), u"x");
  dlg.CloseDialog();
  // Closing from code fires OnClose just as the Cancel button did, which makes two.
  EXPECT_EQ(closes, 2);
}

}  // namespace

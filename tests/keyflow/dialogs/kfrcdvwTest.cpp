// The record view on the headless display, worked by injected keys and
// clicks: the control each kind of field gets in both layouts, the field
// list of Selected, the layouts' rows and widths, OK posting the record, the
// close rules with their question, Escape, the modeless form, controls
// borrowed from the owner form and given back, F2 in a memo field, and the
// picture of a graphic field.
#include "keyflow/dialogs/kfrcdvw.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "keyflow/edits/kfdatetimepicker.h"
#include "keyflow/grid/kfpubgrid.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/Filer.h"
#include "platform/data/DB.h"
#include "platform/data/DBFields.h"
#include "platform/data/MemoryDataSet.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/ImageCodecs.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/ScrollBox.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/HeadlessDisplay.h"
#include "platform/win/WinUser.h"
#include "tests/platform/data/ClientTestSupport.h"
#include "tests/platform/vcl/StdCtrlsTestSupport.h"
#include "tests/support/ImageTools.h"

namespace {

// A message the hooked form posts to itself, one for each step and for each spare round. Arm's
// window procedure is what reacts to it.
constexpr UINT kActRcdvw = WM_USER + 29;
// Rounds a form gets after its last step to close by itself. With two steps the form handles up to
// five of these messages, and on the fifth a form that is still modal counts as stuck.
constexpr std::size_t kSpareRounds = 3;
// Goes as raw bytes into the TEXT blob, the field for which a TkfDBRichEdit is expected.
const char* const kRtf = "{\\rtf1 {\\b Fett} und normal}";

// Gives each test a one-record table in memory, a data source and a dialog owned by FForm. A test
// hands its steps to Run, which hooks them into the form and blocks in Execute until the form
// closes. Questions raised meanwhile are answered from Answers and kept in Questions.
class KfRecordViewTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    // A modifier still held down from an earlier chord would turn the next typed letters into
    // shortcuts, so all three are released first.
    for (int key : {VK_SHIFT, VK_CONTROL, VK_MENU}) InjectKey(key, false);
    // Answers are used from the front, and No is given once the list is empty. With {IDCANCEL,
    // IDNO} the first question gets Cancel and the second and any later ones get No. An unplanned
    // question therefore never blocks, but it does show up in Questions.
    SetModalAnswerer([this](const TModalRequest& r) {
      Questions.push_back(r.Text);
      if (Answers.empty()) return IDNO;
      const int answer = Answers.front();
      Answers.erase(Answers.begin());
      return answer;
    });
    Data = std::make_unique<TMemoryDataSet>(nullptr);
    Data->FieldDefs().Add(u"ID", ftInteger);
    Data->FieldDefs().Add(u"NAME", ftString, 20);
    Data->FieldDefs().Add(u"NOTE", ftMemo);
    Data->FieldDefs().Add(u"DONE", ftString, 1);
    Data->FieldDefs().Add(u"DAY", ftDate);
    Data->FieldDefs().Add(u"TEXT", ftBlob);
    Data->Open();
    Data->Append();
    Data->FieldByName(u"ID")->SetAsInteger(7);
    Data->FieldByName(u"NAME")->SetAsString(u"Müller");
    Data->FieldByName(u"NOTE")->SetAsString(u"erste Zeile\r\nzweite");
    Data->FieldByName(u"DONE")->SetAsString(u"J");
    // A date is a count of days; 45000 is 15 March 2023.
    Data->FieldByName(u"DAY")->SetAsDateTime(45000);
    // The range ends at the string's length, so the closing zero does not become part of the blob.
    Data->FieldByName(u"TEXT")->SetAsBytes(TBytes(kRtf, kRtf + std::string(kRtf).size()));
    Data->Post();
    // The tilde stands for a blank: the label is expected to read "Kunden Nr".
    Data->FieldByName(u"ID")->SetDisplayLabel(u"Kunden~Nr");
    Source = std::make_unique<TDataSource>(nullptr);
    Source->SetDataSet(Data.get());
    Dialog = CreateComponent<TkfRecordViewDialog>(FForm);
    Dialog->SetDataSource(Source.get());
    Dialog->GetControlType()->Add(u"DONE;CheckBox;J;N");
  }
  void TearDown() override {
    // The dialog refers to the data source and the source to the data set, so they go in that
    // order. Messages still queued are handled while Source and Data exist.
    delete Dialog;
    ProcessMessages();
    Source.reset();
    Data.reset();
    ControlTest::TearDown();
  }

  // Runs the steps inside the form's modal loop once it is shown, each after
  // the loop has looked at the form's modal result again.
  using TStep = std::function<void(TkfRecordViewForm*)>;
  // Hooks the form's window procedure when the dialog announces its form. Each kActRcdvw message
  // runs one step and posts the next message, so control returns to the modal loop between steps.
  // That is why a step that closes the form can be the last one, and why a step sees the effects
  // of the one before.
  void Arm(std::vector<TStep> steps) {
    Dialog->OnInitDialog = [steps = std::move(steps)](TkfRecordViewForm* form) {
      auto previous = form->GetWindowProc();
      // The window procedure is stored as a copyable function object. The shared pointer makes its
      // copies count with one counter, and each form that opens gets a fresh one.
      auto next = std::make_shared<std::size_t>(0);
      form->SetWindowProc([form, previous, steps, next](TMessage& m) {
        if (m.Msg == kActRcdvw) {
          // In the spare rounds the counter is past the last step, and the message only passes
          // through.
          if (*next < steps.size()) steps[*next](form);
          // A form the steps left open (a failed assertion ends a step
          // early) is closed, so that the test goes on.
          if (++*next < steps.size() + kSpareRounds) PostMessage(form->GetHandle(), kActRcdvw, 0, 0);
          else if (form->GetFormState().Contains(fsModal)) {
            ADD_FAILURE() << "the steps left the form open";
            form->SetModalResult(mrCancel);
          }
        }
        previous(m);
      });
      // Posted, so that the first step waits for the message loop and does not run in the middle
      // of OnInitDialog.
      PostMessage(form->GetHandle(), kActRcdvw, 0, 0);
    };
  }
  // Returns what Execute returns: true when the record was accepted, false when the form was
  // cancelled. Modal forms only, as a modeless Execute returns before any step has run.
  bool Run(std::vector<TStep> steps) {
    Arm(std::move(steps));
    return Dialog->Execute();
  }
  // The control made for a field, or nullptr.
  TControl* ControlOf(const String& field) {
    // Reads DataField through the published property information, so this pass works for any
    // control class that publishes the property, borrowed controls included.
    for (TControl* c : Dialog->ControlList())
      if (GetPropInfo(c, u"DataField") && GetStrProp(c, u"DataField") == field) return c;
    // Check boxes the first pass did not find are looked for among the scroll box's children
    // through their own getter. With no form open the loop is skipped and the result is nullptr.
    for (int i = 0; Dialog->RecordViewForm && i < Dialog->RecordViewForm->ScrollBox->ControlCount(); ++i) {
      TControl* c = Dialog->RecordViewForm->ScrollBox->Controls(i);
      if (auto* box = dynamic_cast<TkfDBCheckBox*>(c); box && box->GetDataField() == field) return c;
    }
    return nullptr;
  }
  // Finds the label through its focus control, not its position, so it works in both layouts and
  // with labels beneath. Label and control must share a parent; nullptr means that no label points
  // to the control.
  static TLabel* LabelOf(TControl* control) {
    TWinControl* box = control->GetParent();
    for (int i = 0; i < box->ControlCount(); ++i)
      if (auto* label = dynamic_cast<TLabel*>(box->Controls(i)); label && label->GetFocusControl() == control)
        return label;
    return nullptr;
  }
  // Clicks the middle of the control in screen coordinates and handles the resulting messages
  // before it returns, so the caller can check the effect straight away.
  void ClickOn(TControl* c) {
    const TPoint p = c->ClientToScreen(TPoint{c->GetWidth() / 2, c->GetHeight() / 2});
    MouseClick(p.x, p.y);
    ProcessMessages();
    // Far enough apart that two clicks never make a double click.
    FClock.Advance(1000);
  }
  static void Focus(TWinControl* c) {
    c->SetFocus();
    ProcessMessages();
  }

  std::vector<String> Questions;
  // Used up from the front by the answerer in SetUp. Tests that run the dialog several times set
  // it anew for each run that needs an answer.
  std::vector<int> Answers;
  std::unique_ptr<TMemoryDataSet> Data;
  std::unique_ptr<TDataSource> Source;
  // Owned by FForm but deleted in TearDown, ahead of the data it shows.
  TkfRecordViewDialog* Dialog = nullptr;
};

TEST_F(KfRecordViewTest, EachKindOfFieldGetsItsControlInBothLayouts) {
  struct Case {
    const char16_t* field;
    const char* controlClass;
    const char16_t* label;
  } const cases[] = {
      {u"ID", "TkfDBEdit", u"Kunden Nr"},         {u"NAME", "TkfDBEdit", u"NAME"},
      {u"NOTE", "TkfDBEditMemo", u"NOTE"},        {u"DONE", "TkfDBCheckBox", u"DONE"},
      {u"DAY", "TkfDBDateTimePicker", u"DAY"},    {u"TEXT", "TkfDBRichEdit", u"TEXT"},
  };
  // The style is read when the form is built, so each layout gets a dialog run of its own.
  for (const TkfRecordViewStyle style : {rvsVertical, rvsHorizontal}) {
    SCOPED_TRACE(style == rvsVertical ? "vertical" : "horizontal");
    Dialog->SetStyle(style);
    Run({[&](TkfRecordViewForm* form) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.controlClass));
        TControl* control = ControlOf(c.field);
        // A failed assertion leaves only this step. The spare rounds in Arm then close the form,
        // so the test does not hang in Execute.
        ASSERT_NE(control, nullptr);
        // The class name is a wide string, so the plain ASCII name is widened character by
        // character for the comparison.
        EXPECT_EQ(control->ClassName(), String(c.controlClass, c.controlClass + std::string(c.controlClass).size()));
        EXPECT_EQ(control->GetParent(), form->ScrollBox);
        TLabel* label = LabelOf(control);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->GetCaption(), c.label);
        if (style == rvsVertical) {
          EXPECT_EQ(label->GetLeft(), 5);
          EXPECT_EQ(label->GetAlignment(), taRightJustify);
          EXPECT_EQ(control->GetLeft(), Dialog->EditStartOffset);
          // The control may begin a little above its label, but by less than five pixels: with a
          // label at 30 it has to start at 26 or lower down.
          EXPECT_GT(control->GetTop(), label->GetTop() - 5);
        } else {
          EXPECT_LT(label->GetTop(), control->GetTop()) << "the label sits above its control";
        }
      }
      EXPECT_TRUE(dynamic_cast<TkfLabel*>(LabelOf(ControlOf(u"DONE")))) << "a check box's label outlines itself";
      // The record holds J, the value that the ControlType entry gives for checked.
      EXPECT_TRUE(dynamic_cast<TkfDBCheckBox*>(ControlOf(u"DONE"))->GetChecked());
      form->SetModalResult(mrCancel);
    }});
  }
}

TEST_F(KfRecordViewTest, VerticalFieldsStackInOrder) {
  Run({[&](TkfRecordViewForm* form) {
    // Starts below zero so that a first control at the very top would pass too.
    int lastTop = -1;
    for (const char16_t* name : {u"ID", u"NAME", u"NOTE", u"DONE", u"DAY", u"TEXT"}) {
      TControl* c = ControlOf(name);
      EXPECT_GT(c->GetTop(), lastTop) << String(name).size();
      lastTop = c->GetTop();
    }
    // A memo is as wide as the form allows, and two lines high.
    TControl* memo = ControlOf(u"NOTE");
    EXPECT_GT(memo->GetWidth(), ControlOf(u"ID")->GetWidth());
    EXPECT_EQ(ControlOf(u"DONE")->GetWidth(), 17);
    EXPECT_LE(form->GetWidth(), Screen->GetWorkAreaWidth());
    // OK and Cancel sit at the bottom right.
    EXPECT_EQ(Dialog->CancelBtn->GetLeft(), form->GetWidth() - Dialog->OKBtn->GetWidth() - 23);
    EXPECT_EQ(Dialog->OKBtn->GetLeft(), form->GetWidth() - 2 * Dialog->OKBtn->GetWidth() - 36);
    form->SetModalResult(mrCancel);
  }});
}

// The dialog's menu stands as a bar above the navigator and the fields, and
// the form grows by it; a menu without items shows no bar.
TEST_F(KfRecordViewTest, TheMenuStandsAboveTheRecord) {
  int plainHeight = 0;
  // The first run has no menu and supplies the height that the last run's taller form is measured
  // against.
  Run({[&](TkfRecordViewForm* form) {
    EXPECT_EQ(form->MenuBar, nullptr);
    plainHeight = form->GetHeight();
    form->SetModalResult(mrCancel);
  }});
  auto* menu = new TMainMenu(nullptr);
  Dialog->SetMenu(menu);
  Run({[&](TkfRecordViewForm* form) {
    EXPECT_EQ(form->MenuBar, nullptr);
    form->SetModalResult(mrCancel);
  }});
  // The item is owned by the menu, so deleting the menu at the end frees it as well.
  auto* item = new TMenuItem(menu);
  item->SetCaption(u"&Datei");
  menu->GetItems()->Add(item);
  Run({[&](TkfRecordViewForm* form) {
    ASSERT_NE(form->MenuBar, nullptr);
    EXPECT_EQ(form->MenuBar->GetMenu(), menu);
    EXPECT_EQ(form->MenuBar->GetTop(), 0);
    EXPECT_GE(form->NavigatorPanel->GetTop(), form->MenuBar->GetHeight());
    EXPECT_EQ(form->GetHeight(), plainHeight + form->MenuBar->GetHeight());
    form->SetModalResult(mrCancel);
  }});
  // The menu has no owner and is freed here. The dialog must drop its pointer when that happens,
  // or the next run would use a freed menu.
  delete menu;
  EXPECT_EQ(Dialog->GetMenu(), nullptr);
}

TEST_F(KfRecordViewTest, HorizontalRowsWrapAndMemosTakeTheLine) {
  Dialog->SetStyle(rvsHorizontal);
  // Each entry holds a field name, a width and a label, divided by tabs. The labels replace the
  // fields' own, and the order of the entries is the order on the form.
  Dialog->GetSelected()->Add(u"ID\t4\tNr");
  Dialog->GetSelected()->Add(u"NAME\t10\tName");
  Dialog->GetSelected()->Add(u"NOTE\t10\tNotiz");
  Dialog->GetSelected()->Add(u"DAY\t10\tTag");
  // No field has this name. In the horizontal style such an entry ends the row, which is why DONE
  // starts again at the left instead of standing beside DAY.
  Dialog->GetSelected()->Add(u"GONE\t10\tWeg");
  Dialog->GetSelected()->Add(u"DONE\t1\tFertig");
  Run({[&](TkfRecordViewForm* form) {
    TControl* id = ControlOf(u"ID");
    TControl* name = ControlOf(u"NAME");
    TControl* note = ControlOf(u"NOTE");
    TControl* day = ControlOf(u"DAY");
    TControl* done = ControlOf(u"DONE");
    EXPECT_EQ(id->GetTop(), name->GetTop()) << "short fields share a row";
    EXPECT_GT(name->GetLeft(), id->GetLeft());
    EXPECT_GT(note->GetTop(), name->GetTop()) << "a memo begins a new row";
    EXPECT_EQ(note->GetLeft(), Dialog->EditStartOffset);
    EXPECT_GT(day->GetTop(), note->GetTop()) << "and spans the line";
    EXPECT_GT(done->GetTop(), day->GetTop()) << "an entry naming no field ends the row";
    EXPECT_EQ(done->GetLeft(), Dialog->EditStartOffset);
    EXPECT_LT(LabelOf(done)->GetTop(), done->GetTop());
    EXPECT_GT(note->GetWidth(), day->GetWidth()) << "the memo spans the line";
    // However wide the memo is, it must not reach past the visible part of the scroll box.
    EXPECT_LE(note->GetLeft() + note->GetWidth(), form->ScrollBox->GetClientWidth());
    form->SetModalResult(mrCancel);
  }});
  // Labels beneath their controls.
  Dialog->SetOptions(Dialog->GetOptions() + TkfRecordViewOptions{rvoLabelsBeneathControl});
  Run({[&](TkfRecordViewForm* form) {
    for (const char16_t* name : {u"ID", u"NAME", u"NOTE", u"DONE"}) {
      TControl* c = ControlOf(name);
      // The label starts exactly where its control ends: a control at 40 that is 21 high has its
      // label at 61.
      EXPECT_EQ(LabelOf(c)->GetTop(), c->GetTop() + c->GetHeight()) << LabelOf(c)->GetCaption().size();
    }
    form->SetModalResult(mrCancel);
  }});
}

TEST_F(KfRecordViewTest, ARecordTallerThanTheWorkAreaScrolls) {
  auto tall = std::make_unique<TMemoryDataSet>(nullptr);
  // Eighty rows are meant to be more than the work area can hold, so that the form has to be
  // clipped and the fields have to scroll.
  for (int i = 0; i < 80; ++i) tall->FieldDefs().Add(u"F" + IntToStr(i), ftInteger);
  tall->Open();
  Source->SetDataSet(tall.get());
  const TRect work = Screen->GetWorkAreaRect();
  Run({[&](TkfRecordViewForm* form) {
    // The form stops 12 pixels short of the work area's height: 600 would give 588.
    EXPECT_EQ(form->GetHeight(), work.Height() - 12) << "the form is clipped to the work area";
    EXPECT_GE(form->GetTop(), work.top);
    TControlScrollBar* vert = form->ScrollBox->GetVertScrollBar();
    EXPECT_GT(vert->GetRange(), form->ScrollBox->GetClientHeight());
    EXPECT_TRUE(vert->IsScrollBarVisible());
    int maxW = 0;
    // The horizontal range depends on the widest control, whichever field it belongs to, so that
    // width is collected from the whole list first.
    for (TControl* c : Dialog->ControlList()) maxW = std::max(maxW, c->GetWidth());
    EXPECT_EQ(form->ScrollBox->GetHorzScrollBar()->GetRange(),
              Dialog->EditStartOffset + maxW + 5 - GetSystemMetrics(SM_CXHTHUMB))
        << "the horizontal range leaves out the thumb";
    form->SetModalResult(mrCancel);
  }});
  // The local data set is freed when the test ends, while Source lives on until TearDown, so
  // Source is pointed back at Data first.
  Source->SetDataSet(Data.get());
}

TEST_F(KfRecordViewTest, SelectedListHidesAndRefusedFieldsLeaveNoGap) {
  // The fourth part, T, marks the entry as read-only. Together with rvoHideReadOnly it keeps the
  // field off the form altogether.
  Dialog->GetSelected()->Add(u"ID\t4\tNr\tT");
  Dialog->GetSelected()->Add(u"GONE\t4\tWeg");
  Dialog->GetSelected()->Add(u"NAME\t10\tName~1");
  Dialog->GetSelected()->Add(u"DAY\t10\tTag");
  Dialog->GetSelected()->Add(u"DONE\t1\tFertig");
  Dialog->SetOptions(Dialog->GetOptions() + TkfRecordViewOptions{rvoHideReadOnly});
  // Called before a field's control is made; setting accept to false leaves the field out. DAY
  // stands between two accepted fields, so a gap left behind would show in the position of DONE.
  Dialog->OnBeforeCreateControl = [](TkfRecordViewForm*, TField* field, bool& accept) {
    accept = field->GetFieldName() != u"DAY";
  };
  Run({[&](TkfRecordViewForm* form) {
    EXPECT_EQ(ControlOf(u"ID"), nullptr) << "read-only entries are hidden";
    EXPECT_EQ(ControlOf(u"DAY"), nullptr);
    TControl* name = ControlOf(u"NAME");
    TControl* done = ControlOf(u"DONE");
    ASSERT_TRUE(name && done);
    EXPECT_EQ(LabelOf(name)->GetCaption(), u"Name 1");
    // NAME is the third entry, yet it sits at the top margin: neither the hidden ID nor the
    // unknown GONE takes up a row.
    EXPECT_EQ(name->GetTop(), 5) << "the missing field is ignored in the vertical style";
    EXPECT_EQ(done->GetTop(), name->GetTop() + name->GetHeight() + 2) << "the refused one leaves no gap";
    // Counting the labels shows that a field without a control leaves no stray label either: only
    // NAME and DONE have one.
    int labels = 0;
    for (int i = 0; i < form->ScrollBox->ControlCount(); ++i)
      if (dynamic_cast<TLabel*>(form->ScrollBox->Controls(i))) ++labels;
    EXPECT_EQ(labels, 2);
    form->SetModalResult(mrCancel);
  }});
}

TEST_F(KfRecordViewTest, OKPostsWhatWasTyped) {
  // Typing and clicking are separate steps, so the modal loop runs between them. The name field
  // still holds the focus when OK is clicked, so its text must reach the record on the way.
  const bool ok = Run({[&](TkfRecordViewForm*) {
                         auto* name = dynamic_cast<TWinControl*>(ControlOf(u"NAME"));
                         Focus(name);
                         PressKey(VK_END);
                         TypeText(u"-Lüdenscheid");
                         ProcessMessages();
                       },
                       [&](TkfRecordViewForm*) { ClickOn(Dialog->OKBtn); }});
  EXPECT_TRUE(ok);
  // The form is gone once Execute returns, and the dialog must not keep a pointer to it.
  EXPECT_EQ(Dialog->RecordViewForm, nullptr);
  EXPECT_EQ(Data->GetState(), dsBrowse);
  EXPECT_EQ(Data->FieldByName(u"NAME")->GetAsString(), u"Müller-Lüdenscheid");
  EXPECT_TRUE(Questions.empty());
}

TEST_F(KfRecordViewTest, CancelWithChangesAsksFirst) {
  // Shared by both runs: an x typed in front of the name puts the record into edit mode, which is
  // what makes Cancel ask.
  auto typeIntoName = [&](TkfRecordViewForm*) {
    Focus(dynamic_cast<TWinControl*>(ControlOf(u"NAME")));
    PressKey(VK_HOME);
    TypeText(u"x");
    ProcessMessages();
  };
  // Cancel on the question keeps the form; No then throws the change away.
  Answers = {IDCANCEL, IDNO};
  bool stayed = false;
  // The first click on Cancel raises the question, which is answered with Cancel, so the form
  // stays. The second click raises it again and gets No, which closes the form and drops the
  // change.
  EXPECT_FALSE(Run({typeIntoName, [&](TkfRecordViewForm*) { ClickOn(Dialog->CancelBtn); },
                    [&](TkfRecordViewForm* form) {
                      // A form that stays must also have its modal result back at mrNone, or the
                      // modal loop would end all the same.
                      stayed = form->GetVisible() && form->GetModalResult() == mrNone;
                      ClickOn(Dialog->CancelBtn);
                    }}));
  EXPECT_TRUE(stayed);
  ASSERT_EQ(Questions.size(), 2u);
  EXPECT_EQ(Questions[0], u"Changes have been made!  Do you wish to save your changes?");
  EXPECT_EQ(Data->GetState(), dsBrowse);
  EXPECT_EQ(Data->FieldByName(u"NAME")->GetAsString(), u"Müller");

  // Yes saves.
  Questions.clear();
  Answers = {IDYES};
  // The button was Cancel but the answer was Yes, so the record is posted and Execute reports
  // true.
  EXPECT_TRUE(Run({typeIntoName, [&](TkfRecordViewForm*) { ClickOn(Dialog->CancelBtn); }}));
  EXPECT_EQ(Questions.size(), 1u);
  EXPECT_EQ(Data->FieldByName(u"NAME")->GetAsString(), u"xMüller");
}

TEST_F(KfRecordViewTest, ClosingByTheFrame) {
  struct Case {
    bool closeIsCancel;
    bool change;
    bool expected;
    std::size_t questions;
  } const cases[] = {
      {true, false, false, 0},   // counts as Cancel, nothing to ask
      {true, true, false, 1},    // asks; the answer No cancels
      {false, true, true, 0},    // counts as OK
  };
  // The cases share one record, so their order matters: only the last one saves, and the earlier
  // ones must find "Müller" untouched.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.closeIsCancel << c.change);
    Questions.clear();
    // Set again for each case, because a case that asks nothing leaves its answer in the queue.
    Answers = {IDNO};
    TkfRecordViewOptions options = Dialog->GetOptions();
    if (c.closeIsCancel) options.Include(rvoCloseIsCancel);
    else options.Exclude(rvoCloseIsCancel);
    Dialog->SetOptions(options);
    const bool result = Run({[&](TkfRecordViewForm*) {
                               if (!c.change) return;
                               Focus(dynamic_cast<TWinControl*>(ControlOf(u"NAME")));
                               PressKey(VK_HOME);
                               TypeText(u"z");
                               ProcessMessages();
                             },
                             [](TkfRecordViewForm* form) { PostMessage(form->GetHandle(), WM_CLOSE, 0, 0); }});
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(Questions.size(), c.questions);
    EXPECT_EQ(Data->GetState(), dsBrowse);
    EXPECT_EQ(Data->FieldByName(u"NAME")->GetAsString(), c.expected ? u"zMüller" : u"Müller");
  }
}

// Escape works in two stages. In a changed edit it takes the typing back and the form stays; in an
// unchanged one it closes the form as Cancel.
TEST_F(KfRecordViewTest, EscapeClosesOnlyAnUnchangedControl) {
  bool stayed = false;
  String afterEscape;
  const bool result = Run({[&](TkfRecordViewForm*) {
                             Focus(dynamic_cast<TWinControl*>(ControlOf(u"NAME")));
                             PressKey(VK_HOME);
                             TypeText(u"q");
                             PressKey(VK_ESCAPE);
                           },
                           [&](TkfRecordViewForm* form) {
                             stayed = form->GetVisible() && form->GetModalResult() == mrNone;
                             afterEscape = dynamic_cast<TkfDBEdit*>(ControlOf(u"NAME"))->GetText();
                             // The edit took its change back: the next Escape closes.
                             PressKey(VK_ESCAPE);
                             ProcessMessages();
                           }});
  EXPECT_TRUE(stayed) << "Escape in a changed control leaves the form open";
  EXPECT_EQ(afterEscape, u"Müller");
  EXPECT_FALSE(result);
  // CloseAction tells how the form was closed and can still be read after Execute has returned and
  // the form is gone.
  EXPECT_EQ(Dialog->CloseAction, rvcCancel);
  // The record is still in edit state, so the close asks once more.
  EXPECT_EQ(Questions.size(), 1u);
  EXPECT_EQ(Data->GetState(), dsBrowse);
  EXPECT_EQ(Data->FieldByName(u"NAME")->GetAsString(), u"Müller");
}

TEST_F(KfRecordViewTest, EnterMovesOnOrAccepts) {
  // Enter moves to the next field when asked to; Ctrl+Enter accepts the modal form.
  Dialog->SetOptions(Dialog->GetOptions() + TkfRecordViewOptions{rvoEnterToTab});
  bool movedOn = false;
  EXPECT_FALSE(Run({[&](TkfRecordViewForm*) {
                      Focus(dynamic_cast<TWinControl*>(ControlOf(u"ID")));
                      PressKey(VK_RETURN);
                      ProcessMessages();
                      // Looks up the control behind the window that has the keyboard focus and
                      // compares it with the next field's control.
                      movedOn = FindControl(GetFocus()) == ControlOf(u"NAME");
                    },
                    [](TkfRecordViewForm* form) { form->SetModalResult(mrCancel); }}));
  EXPECT_TRUE(movedOn);
  EXPECT_TRUE(Dialog->ControlList().empty()) << "nothing points into the freed form";

  Dialog->SetOptions(Dialog->GetOptions() - TkfRecordViewOptions{rvoEnterToTab});
  // There is no closing step: the chord itself has to end the modal loop. If it did not, the spare
  // rounds in Arm would report the form as left open.
  EXPECT_TRUE(Run({[&](TkfRecordViewForm*) {
    Focus(dynamic_cast<TWinControl*>(ControlOf(u"NAME")));
    InjectKey(VK_CONTROL, true);
    PressKey(VK_RETURN);
    InjectKey(VK_CONTROL, false);
    ProcessMessages();
  }}));
  EXPECT_EQ(Dialog->CloseAction, rvcOK);
}

TEST_F(KfRecordViewTest, ModelessFormOpensOnceAndFreesItself) {
  // Without rvoModalForm there is no modal loop, so Execute returns at once. The steps therefore
  // stand directly in the test, and ProcessMessages does the work of the loop.
  Dialog->SetOptions(Dialog->GetOptions() - TkfRecordViewOptions{rvoModalForm});
  EXPECT_TRUE(Dialog->Execute());
  TkfRecordViewForm* form = Dialog->RecordViewForm;
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->GetVisible());
  // True means that a form was opened. The second call finds one already open, returns false and
  // must keep the same form.
  EXPECT_FALSE(Dialog->Execute()) << "a second run only brings the form forward";
  EXPECT_EQ(Dialog->RecordViewForm, form);
  Focus(dynamic_cast<TWinControl*>(ControlOf(u"NAME")));
  PressKey(VK_HOME);
  TypeText(u"y");
  ProcessMessages();
  ClickOn(Dialog->OKBtn);
  // Gives the form another chance to handle what its closing left in the queue. After that it must
  // have freed itself and cleared the dialog's pointer.
  ProcessMessages();
  EXPECT_EQ(Dialog->RecordViewForm, nullptr);
  EXPECT_EQ(Data->GetState(), dsBrowse);
  EXPECT_EQ(Data->FieldByName(u"NAME")->GetAsString(), u"yMüller");
}

TEST_F(KfRecordViewTest, OthersFindTheDialogByClassName) {
  // The navigator's record-view and search buttons find their dialogs so.
  for (const char16_t* name : {u"TkfRecordViewDialog", u"TkfSearchDialog"}) {
    TClass cls = GetClass(name);
    ASSERT_NE(cls, nullptr) << StringToUtf8(name);
    // Code that finds a dialog by name can then handle it as a TkfCustomDialog without knowing the
    // class itself.
    EXPECT_TRUE(cls->InheritsFrom(TkfCustomDialog::StaticClass()));
  }
}

// Both refusals come as modal messages, so the answerer in SetUp records them. A closed data set
// and an absent source have texts of their own, and in neither case is a form made.
TEST_F(KfRecordViewTest, MissingOrClosedDataSetIsReported) {
  Data->Close();
  EXPECT_FALSE(Dialog->Execute());
  Dialog->SetDataSource(nullptr);
  EXPECT_FALSE(Dialog->Execute());
  EXPECT_EQ(Questions, (std::vector<String>{u"DataSet must be active.", u"DataSource or DataSource.DataSet not defined."}));
  EXPECT_EQ(Dialog->RecordViewForm, nullptr);
}

TEST_F(KfRecordViewTest, BorrowedControlsGoBack) {
  auto* panel = Make<TPanel>();
  panel->SetBounds(0, 0, 200, 100);
  auto* grid = Make<TkfDBGrid>();
  grid->SetBounds(0, 120, 300, 120);
  // Owned by FForm and given a name, because the CustomEdit entry refers to the control by its
  // name on the owner form.
  auto* nameEdit = CreateComponent<TkfDBEdit>(FForm);
  nameEdit->SetName(u"NameEdit");
  nameEdit->SetParent(panel);
  nameEdit->SetBounds(3, 4, 50, 21);
  // Starts hidden, so the test can tell that the form shows a borrowed control and that giving it
  // back restores the old state.
  nameEdit->SetVisible(false);
  auto* noteEdit = CreateComponent<TkfDBEdit>(FForm);
  noteEdit->SetName(u"NoteEdit");
  noteEdit->SetParent(grid);
  noteEdit->SetBounds(1, 2, 60, 18);
  Dialog->GetControlType()->Add(u"NAME;CustomEdit;NameEdit");
  // Written in small letters on purpose: the control type is recognised whatever its case.
  Dialog->GetControlType()->Add(u"NOTE;customedit;NoteEdit");
  auto* navigator = Make<TPanel>();
  Dialog->SetNavigator(navigator);
  EXPECT_FALSE(navigator->GetVisible()) << "a navigator lent to the record view hides";
  Run({[&](TkfRecordViewForm* form) {
    EXPECT_EQ(form->Navigator, navigator);
    EXPECT_EQ(navigator->GetParent(), form->NavigatorPanel);
    EXPECT_TRUE(navigator->GetVisible());
    // The very same control object is moved into the form and bound to the field; no copy of it is
    // made.
    EXPECT_EQ(nameEdit->GetParent(), form->ScrollBox);
    EXPECT_TRUE(nameEdit->GetVisible());
    EXPECT_EQ(nameEdit->GetDataField(), u"NAME");
    EXPECT_EQ(nameEdit->GetText(), u"Müller");
    EXPECT_EQ(noteEdit->GetParent(), form->ScrollBox);
    EXPECT_EQ(nameEdit->GetLeft(), Dialog->EditStartOffset);
    form->SetModalResult(mrCancel);
  }});
  EXPECT_EQ(nameEdit->GetParent(), panel);
  // A rectangle holds edges, not sizes: left 3 and width 50 give right 53, top 4 and height 21
  // give bottom 25.
  EXPECT_EQ(nameEdit->GetBoundsRect(), (TRect{3, 4, 53, 25}));
  EXPECT_FALSE(nameEdit->GetVisible());
  EXPECT_EQ(noteEdit->GetParent(), grid);
  EXPECT_EQ(noteEdit->GetBoundsRect(), (TRect{1, 2, 61, 20}));
  EXPECT_FALSE(noteEdit->GetCtl3D()) << "a control given back to a grid loses its 3-D look";
  EXPECT_EQ(noteEdit->GetBorderStyle(), bsNone);
  // The navigator returns to its old parent and is hidden again, as it was when it was handed
  // over.
  EXPECT_EQ(navigator->GetParent(), FForm);
  EXPECT_FALSE(navigator->GetVisible());
}

TEST_F(KfRecordViewTest, ItsOwnNavigatorStepsThroughTheRecords) {
  Data->Append();
  Data->FieldByName(u"ID")->SetAsInteger(8);
  Data->FieldByName(u"NAME")->SetAsString(u"Schulz");
  Data->Post();
  // Back to the first record, so that the Next button has somewhere to go.
  Data->First();
  Dialog->SetNavigatorFlat(false);
  Run({[&](TkfRecordViewForm* form) {
         auto* navigator = dynamic_cast<TkfDBNavigator*>(form->Navigator);
         ASSERT_NE(navigator, nullptr);
         EXPECT_EQ(navigator->GetParent(), form->NavigatorPanel);
         EXPECT_EQ(navigator->GetDataSource(), Source.get());
         EXPECT_FALSE(navigator->GetFlat());
         EXPECT_EQ(navigator->GetVisibleButtons(), Dialog->GetNavigatorButtons());
         TkfNavButton* next = nullptr;
         // Looks for the button by its style, so the test does not depend on the order or number
         // of buttons.
         for (int i = 0; i < navigator->GetButtons()->GetCount(); ++i)
           if (navigator->GetButtons()->GetButton(i)->GetStyle() == nbsNext) next = navigator->GetButtons()->GetButton(i);
         ASSERT_NE(next, nullptr);
         ClickOn(next);
         EXPECT_EQ(Data->FieldByName(u"NAME")->GetAsString(), u"Schulz");
         // The edit has to follow the data source: the table moving on is not enough if the form
         // still shows "Müller".
         EXPECT_EQ(dynamic_cast<TWinControl*>(ControlOf(u"NAME"))->GetText(), u"Schulz");
       },
       [&](TkfRecordViewForm* form) { form->SetModalResult(mrCancel); }});
}

// Picture fields worked by the keyboard and mouse: a click or Tab gives one
// the focus, which it shows; Ctrl+C and Ctrl+V carry the picture to another
// field byte for byte, Delete and Ctrl+X empty a field, OK posts. A table
// that may not change refuses every change with a beep.
TEST_F(KfRecordViewTest, PicturesAreFocusedClearedCutCopiedAndPasted) {
  // Red at half opacity in a picture of 6 by 4 pixels. It is compared as encoded bytes, so
  // decoding and encoding it again on the way would be noticed if it altered a single byte.
  const std::vector<std::uint8_t> png = EncodePng(TSurface(6, 4, 0x80FF0000u));
  // Turns null into an empty list, so that an emptied field can be compared in the same way as a
  // filled one.
  const auto bytes = [](TField* f) {
    const TBytes b = f->GetAsBytes();
    return f->IsNull() ? std::vector<std::uint8_t>{} : std::vector<std::uint8_t>(b.begin(), b.end());
  };
  // Both runs press the same keys; only what they expect differs.
  for (const bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly ? "read-only" : "writable");
    TMemoryDataSet pictures(nullptr);
    pictures.FieldDefs().Add(u"PIC", ftGraphic);
    pictures.FieldDefs().Add(u"PIC2", ftGraphic);
    pictures.Open();
    pictures.Append();
    pictures.FieldByName(u"PIC")->SetAsBytes(TBytes(png.begin(), png.end()));
    pictures.Post();
    // Only after Post, since the test has to put the picture in first.
    pictures.SetReadOnly(readOnly);
    TDataSource source(nullptr);
    source.SetDataSet(&pictures);
    Dialog->SetDataSource(&source);
    Dialog->GetControlType()->Clear();
    const auto chord = [](int modifier, int key) {
      InjectKey(modifier, true);
      PressKey(key);
      InjectKey(modifier, false);
      ProcessMessages();
    };
    // The count goes on from earlier tests, so the check at the end compares it with this starting
    // value.
    const unsigned beeps = MessageBeepCount();
    const bool accepted = Run({[&](TkfRecordViewForm*) {
      auto* first = dynamic_cast<TkfDBImage*>(ControlOf(u"PIC"));
      auto* second = dynamic_cast<TkfDBImage*>(ControlOf(u"PIC2"));
      ASSERT_TRUE(first && second);
      const TPoint corner = first->ClientToScreen(TPoint{0, 0});
      const TPoint form = Dialog->RecordViewForm->ClientToScreen(TPoint{0, 0});
      // Reads the pixel row one below the picture's top edge, without its end pixels. The pixels
      // come from the form's window, so the picture's corner is converted from screen to form
      // coordinates by subtracting the form's origin.
      const auto frameLine = [&] {
        std::vector<std::uint32_t> line;
        for (int x = 1; x < first->GetClientWidth() - 1; ++x)
          line.push_back(WindowPixel(Dialog->RecordViewForm->GetHandle(), corner.x - form.x + x, corner.y - form.y + 1));
        return line;
      };
      // Taken before the click, while the picture has no focus. The row has to differ from this
      // with the focus and match it again after Tab.
      const std::vector<std::uint32_t> plain = frameLine();
      ClickOn(first);
      EXPECT_TRUE(first->Focused()) << "a click gave the picture no focus";
      EXPECT_NE(frameLine(), plain) << "the focus does not show";
      chord(VK_CONTROL, 'C');
      PressKey(VK_TAB);
      ProcessMessages();
      EXPECT_TRUE(second->Focused()) << "Tab gave the next picture no focus";
      EXPECT_EQ(frameLine(), plain) << "the focus still shows where it left";
      PressKey(VK_DELETE);
      ProcessMessages();
      EXPECT_EQ(pictures.GetState(), dsBrowse) << "Delete on an empty picture edited the record";
      chord(VK_CONTROL, 'V');
      // The writable table gets the very bytes copied from PIC, and the read-only one keeps its
      // null.
      EXPECT_EQ(bytes(pictures.FieldByName(u"PIC2")), readOnly ? std::vector<std::uint8_t>{} : png);
      chord(VK_SHIFT, VK_TAB);
      EXPECT_TRUE(first->Focused());
      PressKey(VK_DELETE);
      ProcessMessages();
      EXPECT_EQ(pictures.FieldByName(u"PIC")->IsNull(), !readOnly);
      PressKey(VK_TAB);
      chord(VK_CONTROL, 'X');
      // Holds in both runs for different reasons: in the writable table the cut empties the pasted
      // picture, in the read-only one nothing was ever pasted.
      EXPECT_TRUE(pictures.FieldByName(u"PIC2")->IsNull());
      if (!readOnly) {
        // What was cut is on the clipboard.
        chord(VK_SHIFT, VK_TAB);
        chord(VK_CONTROL, 'V');
        // PIC was emptied by Delete before, so this picture can only come from the cut in PIC2. It
        // also puts the record back to the contents that both runs expect after OK.
        EXPECT_EQ(bytes(pictures.FieldByName(u"PIC")), png);
      }
      EXPECT_EQ(pictures.GetState(), readOnly ? dsBrowse : dsEdit);
      ClickOn(Dialog->OKBtn);
    }});
    EXPECT_TRUE(accepted);
    EXPECT_EQ(pictures.GetState(), dsBrowse);
    EXPECT_EQ(bytes(pictures.FieldByName(u"PIC")), png) << "what was posted";
    EXPECT_TRUE(pictures.FieldByName(u"PIC2")->IsNull());
    if (readOnly) {
      EXPECT_GE(MessageBeepCount(), beeps + 3) << "the refused keys beeped";
    }
    // The source and the table of this round end with the loop body, so the dialog must let go of
    // them first.
    Dialog->SetDataSource(Source.get());
  }
}

// Pictures ImageMagick made, put into a GRAPHIC column by the sqlite3
// client's readfile(): the record view shows each as ImageMagick reads it
// (a transparent part over the window colour), and nothing for a blob that
// is no picture or a null.
TEST_F(KfRecordViewTest, AGraphicFieldShowsItsPicture) {
  orv::test::ScratchDir dir;
  const std::string png = dir / "half.png", bmp = dir / "wide.bmp";
  // The left twelve columns of the PNG are opaque and the rest has 40 percent opacity, so blending
  // with the window colour is tested beside plain copying. The BMP is 400 wide so that the case of
  // a picture too wide for its control can be covered.
  orv::test::RunTool(std::string(orv::test::kConvert) + " \\( -size 24x16 plasma:fractal -alpha set -channel A" +
                     " -fx 'i<12?1:0.4' +channel -write 'PNG32:" + png + "' +delete \\)" +
                     " -size 400x30 gradient:navy-gold -type TrueColor 'BMP3:" + bmp + "'");
  struct Case {
    std::string file;  // empty: no picture
    int width, height;
  };
  // One case per table row, in the order of ID. The two empty names stand for the blob that is no
  // picture and for the null, both of which must give a picture of size 0 by 0.
  const std::vector<Case> cases = {{png, 24, 16}, {bmp, 400, 30}, {"", 0, 0}, {"", 0, 0}};
  // ImageMagick's pixels of a picture laid over a colour.
  const auto magick = [](const std::string& file, TColor over) {
    char colour[16];
    const auto rgb = static_cast<unsigned>(ColorToRGB(over));
    // A TColor has red in the lowest byte, so that byte is printed first. The text takes seven
    // characters and a closing zero, which fits in the 16.
    std::snprintf(colour, sizeof colour, "#%02X%02X%02X", rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
    return file.empty() ? std::vector<std::uint8_t>()
                        : orv::test::ConvertToRgba("'" + file + "' -background '" + colour + "' -alpha remove");
  };
  // Four bytes per pixel: 24 by 16 gives 1536. This stops the test early if the tool did not
  // produce the picture, before any display is compared.
  ASSERT_EQ(magick(png, clWhite).size(), 24u * 16u * 4u) << "ImageMagick made no PNG";
  ASSERT_EQ(magick(bmp, clWhite).size(), 400u * 30u * 4u) << "ImageMagick made no BMP";

  orv::test::TTestDatabase db("sqlite");
  const String name = db.Table("PICTURES");
  const std::string table = StringToUtf8(name);
  // The connection is closed while the outside client creates and fills the table, and opened
  // again afterwards.
  db.Database().Close();
  orv::test::RunClient(db, "CREATE TABLE " + table + " (ID INTEGER PRIMARY KEY, PIC GRAPHIC); INSERT INTO " + table +
                               " VALUES (1, readfile('" + png + "')), (2, readfile('" + bmp +
                               "')), (3, X'424D00FF0102'), (4, NULL);");
  // In sqlite3, readfile() gives null for a file it cannot read. Checking the length shows that
  // both pictures really arrived in the table.
  ASSERT_EQ(orv::test::RunClient(db, "SELECT length(PIC) > 100 FROM " + table + " WHERE ID < 3;"), "1\n1");
  db.Database().Open();
  TTable pictures(nullptr);
  pictures.SetDatabaseName(u"TESTDB");
  pictures.SetTableName(name);
  pictures.Open();
  ASSERT_EQ(pictures.FieldByName(u"PIC")->GetDataType(), ftGraphic);
  TDataSource source(nullptr);
  source.SetDataSet(&pictures);
  Dialog->SetDataSource(&source);
  Dialog->GetControlType()->Clear();
  for (const TkfRecordViewStyle style : {rvsVertical, rvsHorizontal}) {
    SCOPED_TRACE(style == rvsVertical ? "vertical" : "horizontal");
    Dialog->SetStyle(style);
    // The first layout's run leaves the table at its end, so the second has to start again from
    // the first row.
    pictures.First();
    Run({[&](TkfRecordViewForm*) {
      auto* image = dynamic_cast<TkfDBImage*>(ControlOf(u"PIC"));
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(image->GetColor(), clWindow);
      EXPECT_EQ(LabelOf(image)->GetCaption(), u"PIC");
      for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i + 1);
        // Makes sure that the row on show is the one this case describes before anything is
        // compared.
        ASSERT_EQ(pictures.FieldByName(u"ID")->GetAsInteger(), static_cast<int>(i + 1));
        EXPECT_EQ(image->GetPicture()->GetWidth(), cases[i].width);
        EXPECT_EQ(image->GetPicture()->GetHeight(), cases[i].height);
        const TSurface shown = image->GetPicture()->ToSurface();
        const std::vector<std::uint8_t> expected = magick(cases[i].file, image->GetColor());
        // Has to hold before the loop, which indexes the expected bytes by the shown pixels: pixel
        // k starts at byte 4k.
        ASSERT_EQ(shown.pixels.size() * 4, expected.size());
        int off = 0;
        for (std::size_t k = 0; k < shown.pixels.size(); ++k) {
          const std::uint32_t p = shown.pixels[k];
          const std::uint8_t* want = &expected[k * 4];
          const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
          // Each colour may differ by one, which leaves room for rounding when a transparent part
          // is blended. The fourth byte is not compared.
          if (std::abs(r - want[0]) > 1 || std::abs(g - want[1]) > 1 || std::abs(b - want[2]) > 1) ++off;
        }
        EXPECT_EQ(off, 0) << "pixels unlike ImageMagick's";
        // Drawn whole inside the window: a wide picture shrinks keeping its proportions.
        const TRect r = image->PictureRect();
        const TRect client = image->GetClientRect();
        EXPECT_GE(r.left, 0);
        EXPECT_GE(r.top, 0);
        EXPECT_LE(r.right, client.right);
        EXPECT_LE(r.bottom, client.bottom);
        // A picture that fits is drawn at its own size and not enlarged.
        if (cases[i].width > 0 && cases[i].width <= client.right && cases[i].height <= client.bottom) {
          EXPECT_EQ(r.Width(), cases[i].width);
          EXPECT_EQ(r.Height(), cases[i].height);
        } else if (cases[i].width > 0) {
          // The sides are whole pixels, so the proportion can be met only roughly. For 400 by 30
          // it is 13.33, and anything from 12.33 to 14.33 passes; 160 by 12 would be exact.
          EXPECT_NEAR(static_cast<double>(r.Width()) / r.Height(),
                      static_cast<double>(cases[i].width) / cases[i].height, 1.0);
        }
        pictures.Next();
      }
      // Moving on from the fourth row must reach the end, which shows that the table holds no more
      // rows than there are cases.
      EXPECT_TRUE(pictures.GetEOF());
    },
         [&](TkfRecordViewForm* form) { form->SetModalResult(mrCancel); }});
  }
  EXPECT_EQ(pictures.GetState(), dsBrowse);
  Dialog->SetDataSource(Source.get());
}

// Date and date-time pickers are as wide as their whole text and their
// drop-down button, in both layouts.
TEST_F(KfRecordViewTest, DatePickersShowTheirWholeTextBesideTheButton) {
  TMemoryDataSet times(nullptr);
  times.FieldDefs().Add(u"DAY", ftDate);
  times.FieldDefs().Add(u"SEEN", ftDateTime);
  times.Open();
  times.Append();
  times.FieldByName(u"DAY")->SetAsDateTime(EncodeDate(2024, 2, 29));
  // The time of day is a fraction added to the day number: 8:15 is 0.34375 of a day. It makes this
  // text longer than the plain date, so its picker needs more room.
  times.FieldByName(u"SEEN")->SetAsDateTime(EncodeDate(2024, 2, 29) + EncodeTime(8, 15, 0, 0));
  times.Post();
  TDataSource source(nullptr);
  source.SetDataSet(&times);
  Dialog->SetDataSource(&source);
  Dialog->GetControlType()->Clear();
  for (const TkfRecordViewStyle style : {rvsVertical, rvsHorizontal}) {
    SCOPED_TRACE(style == rvsVertical ? "vertical" : "horizontal");
    Dialog->SetStyle(style);
    Run({[&](TkfRecordViewForm* form) {
      for (const char16_t* field : {u"DAY", u"SEEN"}) {
        SCOPED_TRACE(StringToUtf8(field));
        auto* picker = dynamic_cast<TkfDBDateTimePicker*>(ControlOf(field));
        ASSERT_NE(picker, nullptr);
        const String text = picker->GetText();
        EXPECT_EQ(text.substr(0, 10), u"29.02.2024");
        // The bitmap is there only for its canvas, which measures the text in the picker's own
        // font.
        TBitmap bitmap;
        bitmap.GetCanvas()->SetFont(picker->GetFont());
        // What is left for the text once the button has its part. With a text 60 pixels wide, at
        // least 64 must remain.
        const int room = picker->GetClientWidth() - TkfDBCustomDateTimePicker::DefaultButtonWidth();
        EXPECT_GE(room, bitmap.GetCanvas()->TextWidth(text) + 4) << StringToUtf8(text);
      }
      form->SetModalResult(mrCancel);
    }});
  }
  Dialog->SetDataSource(Source.get());
}

TEST_F(KfRecordViewTest, AFailingCloseHandlerKeepsTheFormOpen) {
  int closes = 0;
  Dialog->OnCloseDialog = [&](TkfRecordViewForm*) {
    // Only the first close fails. The exception has to leave the form open and usable, so that the
    // second click on OK gets through.
    if (++closes == 1) throw Exception(u"noch nicht");
  };
  bool stayed = false;
  EXPECT_TRUE(Run({[&](TkfRecordViewForm*) { ClickOn(Dialog->OKBtn); },
                   [&](TkfRecordViewForm* form) {
                     stayed = form->GetVisible();
                     ClickOn(Dialog->OKBtn);
                   }}));
  EXPECT_TRUE(stayed);
  EXPECT_EQ(closes, 2);
}

TEST_F(KfRecordViewTest, F2InAMemoEditOpensTheMemoDialog) {
  // The memo edit stands directly on the test's form, so F2 is shown to work without a record view
  // around it.
  auto* memo = Make<TkfDBEditMemo>();
  memo->SetBounds(10, 10, 200, 40);
  memo->SetDataSource(Source.get());
  memo->SetDataField(u"NOTE");
  Data->FieldByName(u"NOTE")->SetDisplayLabel(u"Notiz");
  struct Case {
    bool readOnly;
  } const cases[] = {{false}, {true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.readOnly);
    Data->FieldByName(u"NOTE")->SetReadOnly(c.readOnly);
    bool opened = false, viewer = false;
    String caption, text;
    // The memo dialog is answered once it is the active form, from a message
    // its own modal loop handles.
    Screen->OnActiveFormChange = [&](TObject*) {
      // The event can fire again when the focus moves on, so opened makes sure that the dialog is
      // read and closed only once.
      if (auto* dlg = dynamic_cast<TkfMemoDlg*>(Screen->GetActiveForm()); dlg && !opened) {
        opened = true;
        // Posted, so the dialog closes only after its loop has started. The caption, text and
        // button state below are read before that happens.
        PostMessage(dlg->GetHandle(), WM_CLOSE, 0, 0);
        caption = dlg->GetCaption();
        text = dlg->Memo->GetText();
        viewer = !dlg->CancelBtn->GetVisible() && dlg->Memo->GetReadOnly();
      }
    };
    Focus(memo);
    PressKey(VK_F2);
    ProcessMessages();
    // The handler refers to locals of this round and must be taken off before they end.
    Screen->OnActiveFormChange = nullptr;
    EXPECT_TRUE(opened);
    EXPECT_EQ(caption, u"Notiz");
    EXPECT_EQ(text, u"erste Zeile\r\nzweite");
    EXPECT_EQ(viewer, c.readOnly) << "a read-only field is only shown";
  }
}

TEST_F(KfRecordViewTest, ACheckBoxLabelIsOutlinedWhileTheBoxHasTheFocus) {
  auto* label = Make<TkfLabel>();
  label->SetAutoSize(false);
  label->SetBounds(10, 10, 60, 16);
  label->SetCaption(u"Fertig");
  auto* box = Make<TkfDBCheckBox>();
  box->SetBounds(80, 10, 17, 17);
  // The label and the box know each other: LabelControl lets the box tell its label about the
  // focus, while the focus control leads from the label to the box.
  box->LabelControl = label;
  label->SetFocusControl(box);
  auto* other = Make<TEdit>();
  other->SetBounds(10, 40, 60, 21);
  const std::uint32_t grey = 0xFF808080u;
  // Counts the grey pixels in the label's leftmost column over its 16 rows. A dotted line colours
  // only some of them, so more than three is enough with the focus, but none may remain without
  // it.
  auto greyOnLeftEdge = [&] {
    int count = 0;
    for (int y = 0; y < 16; ++y) count += Pixel(label, 0, y) == grey;
    return count;
  };
  Focus(box);
  EXPECT_GT(greyOnLeftEdge(), 3) << "a dotted outline while the box has the focus";
  Focus(other);
  EXPECT_EQ(greyOnLeftEdge(), 0);
}

// The plain navigator buttons form data names are kept and written back; the
// full set, the default, is not written.
TEST_F(KfRecordViewTest, NavigatorVisibleButtonsReadAndWrittenBack) {
  // The form text names the class, and the reader can create the component only if that class is
  // registered. The check avoids registering it twice.
  if (!GetClass(u"TkfRecordViewDialog")) RegisterClass(TkfRecordViewDialog::StaticClass());
  struct Case {
    const char16_t* line;  // empty: the property is not named
    TNavButtonSet read;
    bool written;
  };
  const Case cases[] = {
      {u"    NavigatorVisibleButtons = [nbFirst, nbPrior, nbNext, nbLast]\n", {nbFirst, nbPrior, nbNext, nbLast}, true},
      {u"    NavigatorVisibleButtons = []\n", {}, true},
      {u"", {nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.line));
    std::unique_ptr<TForm> form(CreateComponent<TForm>(nullptr));
    // Wraps the line in a minimal form, so the property passes through the same reader as real
    // form data. An empty line gives a component that keeps its default.
    form->ReadFormText(String(u"object ViewForm: TForm\n  object View1: TkfRecordViewDialog\n") + c.line +
                       u"  end\nend\n");
    auto* view = dynamic_cast<TkfRecordViewDialog*>(form->FindComponent(u"View1"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetNavigatorVisibleButtons(), c.read);
    const String text = ComponentToText(view);
    // The empty set differs from the default, so it has to be written. Leaving it out would bring
    // back the full set on the next reading.
    EXPECT_EQ(text.find(u"NavigatorVisibleButtons") != String::npos, c.written) << StringToUtf8(text);
    std::unique_ptr<TkfRecordViewDialog> back(CreateComponent<TkfRecordViewDialog>(nullptr));
    // Starts from a set that no case uses, so an equal result can only come from the text just
    // read.
    back->SetNavigatorVisibleButtons({nbRefresh});
    ReadComponentFromText(text, back.get());
    if (c.written) {
      EXPECT_EQ(back->GetNavigatorVisibleButtons(), c.read);
    }
  }
}

}  // namespace

namespace {

// Characters an integer field refuses leave the record as it was: not in edit
// mode, so that Escape closes the form without a question.
TEST_F(KfRecordViewTest, ARefusedKeyInAnIntegerFieldChangesNothing) {
  for (const char16_t* typed : {u" ", u"x", u"!", u"ł", u"Ж", u" "}) {
    SCOPED_TRACE(StringToUtf8(typed));
    Questions.clear();
    String shown;
    // Both flags start with the value that fails, so a step that never ran cannot pass for a good
    // result.
    bool browsing = false;
    bool modified = true;
    const bool result = Run({[&](TkfRecordViewForm*) {
                               Focus(dynamic_cast<TWinControl*>(ControlOf(u"ID")));
                               TypeText(typed);
                               ProcessMessages();
                               shown = dynamic_cast<TkfDBEdit*>(ControlOf(u"ID"))->GetText();
                               // Looked at right after typing, before Escape could put the record
                               // back into browse state and hide an edit begun by the refused key.
                               browsing = Data->GetState() == dsBrowse;
                               modified = dynamic_cast<TkfDBEdit*>(ControlOf(u"ID"))->GetModified();
                             },
                             [](TkfRecordViewForm*) {
                               PressKey(VK_ESCAPE);
                               ProcessMessages();
                             }});
    EXPECT_EQ(shown, u"7");
    EXPECT_TRUE(browsing) << "the refused key put the record into edit mode";
    EXPECT_FALSE(modified);
    // False because Escape closes the form as Cancel, even though there was nothing to discard.
    EXPECT_FALSE(result);
    EXPECT_TRUE(Questions.empty()) << "Escape asked to save";
    EXPECT_EQ(Data->GetState(), dsBrowse);
    EXPECT_EQ(Data->FieldByName(u"ID")->GetAsInteger(), 7);
  }
}

}  // namespace

// Embedded cell controls of the published grid, driven through the window
// manager: the control-type keywords, check-box cells toggled by clicks and
// Space, memo cells opening the memo dialog, the date-time picker giving
// way to the plain editor, keys reaching a control over its cell, and the
// order of OnColExit and hiding the control.
#include <gtest/gtest.h>

#include "keyflow/edits/kfdatetimepicker.h"
#include "keyflow/grid/kfinplaceedit.h"
#include "keyflow/grid/kfmemodialog.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/keyflow/grid/KfPubGridTestSupport.h"

namespace {

// Gives each test two records, N/one/red and Y/two/blue with DAY left empty, and the form's
// ColorEdit for the COLOR cells. Tests that loop delete their grid and call ControlGrid again on
// the same data set, so they must put changed field settings back themselves.
class KfPubGridControlsTest : public KfPubGridTest {
 protected:
  void SetUp() override {
    KfPubGridTest::SetUp();
    FData->FieldDefs().Add(u"ID", ftInteger);
    FData->FieldDefs().Add(u"DONE", ftString, 5);
    FData->FieldDefs().Add(u"NOTE", ftMemo);
    FData->FieldDefs().Add(u"DAY", ftDate);
    FData->FieldDefs().Add(u"COLOR", ftString, 10);
    FData->Open();
    Row({{u"ID", u"1"}, {u"DONE", u"N"}, {u"NOTE", u"one"}, {u"COLOR", u"red"}});
    Row({{u"ID", u"2"}, {u"DONE", u"Y"}, {u"NOTE", u"two"}, {u"COLOR", u"blue"}});
    FData->First();
    MakeEdit();
  }
  // The control for COLOR cells; a grid frees the controls it holds.
  void MakeEdit() {
    // Deleting a grid also frees the edit it had taken over, which leaves FEdit dangling. The
    // lookup by name shows whether the edit still lives; if not, the cast yields null and a new
    // one is made under the same name.
    FEdit = dynamic_cast<TEdit*>(FForm->FindComponent(u"ColorEdit"));
    if (FEdit) return;
    FEdit = Make<TEdit>();
    FEdit->SetName(u"ColorEdit");
    FEdit->SetBounds(0, 250, 80, 20);
  }
  // Tests that stand in their own memo dialog leave the grid's real one behind.
  void TearDown() override {
    kfRegisterMemoDialogWithGrid();
    KfPubGridTest::TearDown();
  }
  // The grid with the check box, the control and the focus.
  TProbePubGrid* ControlGrid() {
    // The edit must exist before SetControlType names it, also on the second and later rounds of a
    // loop.
    MakeEdit();
    TProbePubGrid* grid = Grid();
    grid->SetControlType(u"DONE", fctCheckBox, u"Y;N");
    grid->SetControlType(u"COLOR", fctCustom, u"ColorEdit");
    grid->SetFocus();
    Pump();
    return grid;
  }
  // The numbers follow the order of the field definitions, with ID in column 1.
  static constexpr int kDone = 2, kNote = 3, kDay = 4, kColor = 5;  // grid columns
  TEdit* FEdit = nullptr;
};

TEST_F(KfPubGridControlsTest, ControlTypesAreWrittenAsKeywords) {
  struct Case {
    TkfFieldControlType type;
    const char16_t* params;
    String line;  // empty: no entry
  };
  // Combo and lookup controls are written with the same CustomEdit keyword as a plain custom
  // control. Types without parameters keep the trailing semicolon, while fctNone and fctField
  // leave no entry.
  const Case cases[] = {
      {fctCheckBox, u"Y;N", u"COLOR;CheckBox;Y;N"},   {fctCustom, u"ColorEdit", u"COLOR;CustomEdit;ColorEdit"},
      {fctComboBox, u"ColorEdit", u"COLOR;CustomEdit;ColorEdit"},
      {fctLookupCombo, u"ColorEdit", u"COLOR;CustomEdit;ColorEdit"},
      {fctRichEdit, u"ColorEdit", u"COLOR;RichEdit;ColorEdit"}, {fctBitmap, u"", u"COLOR;Bitmap;"},
      {fctImageIndex, u"", u"COLOR;ImageIndex;"},     {fctURLLink, u"", u"COLOR;URL-Link;"},
      {fctNone, u"", u""},                              {fctField, u"", u""},
  };
  TProbePubGrid* grid = Grid();
  for (const Case& c : cases) {
    // Each round starts from an existing entry, so the call under test has to replace it, giving
    // one line and not two, or remove it.
    grid->SetControlType(u"COLOR", fctCheckBox, u"x;y");
    grid->SetControlType(u"COLOR", c.type, c.params);
    const std::vector<String> expected = c.line.empty() ? std::vector<String>{} : std::vector<String>{c.line};
    EXPECT_EQ(Lines(grid->GetControlType()), expected) << static_cast<int>(c.type);
  }
  grid->SetControlType(u"COLOR", fctComboBox, u"ColorEdit");
  // Attaching moves the edit from the form to the grid and hides it until its cell becomes
  // current.
  EXPECT_EQ(FEdit->GetParent(), grid) << "the control is attached to the grid";
  EXPECT_FALSE(FEdit->GetVisible());
}

TEST_F(KfPubGridControlsTest, WithoutCustomControlsOnlyEditTypesAreDropped) {
  TProbePubGrid* grid = ControlGrid();
  // With this option COLOR reports an empty type, since its control is an edit laid over the cell,
  // whereas the check box of DONE is still reported with its two values.
  grid->SetEditControlOptions(grid->GetEditControlOptions().Include(ecoDisableCustomControls));
  String type, params;
  grid->GetControlInfo(u"COLOR", type, params);
  EXPECT_EQ(type, u"");
  grid->GetControlInfo(u"DONE", type, params);
  EXPECT_EQ(type, u"CheckBox");
  EXPECT_EQ(params, u"Y;N");
}

TEST_F(KfPubGridControlsTest, CheckBoxCellsToggleByClicksAndSpace) {
  enum Action { kClick, kDoubleClick, kSpace };
  struct Case {
    const char* what;
    bool singleClick;
    Action action;
    String before;
    String after;
    bool readOnly = false;
  };
  // A value that is neither Y nor N turns into the first of the pair, so maybe becomes Y. The
  // read-only case uses the action that toggles in the first case and must leave N alone.
  const Case cases[] = {
      {"single click with the option", true, kClick, u"N", u"Y"},
      {"single click without it", false, kClick, u"N", u"N"},
      {"double click", false, kDoubleClick, u"Y", u"N"},
      {"Space", false, kSpace, u"Y", u"N"},
      {"neither value", false, kSpace, u"maybe", u"Y"},
      {"read-only field", true, kClick, u"N", u"N", true},
  };
  for (const Case& c : cases) {
    TProbePubGrid* grid = ControlGrid();
    TkfEditControlOptions options = grid->GetEditControlOptions();
    // The option is set or cleared explicitly, so a case does not depend on the grid's default.
    grid->SetEditControlOptions(c.singleClick ? options.Include(ecoCheckboxSingleClick)
                                              : options.Exclude(ecoCheckboxSingleClick));
    FData->Edit();
    FData->FieldByName(u"DONE")->SetAsString(c.before);
    FData->Post();
    // Locked only after the starting value is posted, and unlocked again at the end of the round
    // because the next case writes to the same field.
    FData->FieldByName(u"DONE")->SetReadOnly(c.readOnly);
    Pump();
    switch (c.action) {
      case kClick: ClickAt(grid, Mid(grid, kDone, 1)); break;
      case kDoubleClick: DblClickAt(grid, Mid(grid, kDone, 1)); break;
      case kSpace:
        // This click makes the cell current. The Space cases have the single-click option off, so
        // the change that follows is due to the key alone.
        ClickAt(grid, Mid(grid, kDone, 1));
        Key(VK_SPACE);
        break;
    }
    EXPECT_EQ(FData->FieldByName(u"DONE")->GetAsString(), c.after) << c.what;
    // A toggle leaves the record in edit state with the new value in its buffer, which the check
    // above has read; cancelling gives the next case a browsing data set.
    if (FData->GetState() != dsBrowse) FData->Cancel();
    FData->FieldByName(u"DONE")->SetReadOnly(false);
    delete grid;
  }
}

TEST_F(KfPubGridControlsTest, MemoCellsOpenTheMemoDialog) {
  static int dialogObject = 0;
  // The address of a static int serves as the dialog pointer. The callbacks below never follow it,
  // so only its identity counts.
  auto* const dialog = reinterpret_cast<TkfMemoDialog*>(&dialogObject);
  std::vector<TkfGridMemoDialogRequest> opened;
  int freed = 0;
  bool accept = true;
  // The three callbacks open the dialog, run it and free it. The grid passes the result of the
  // second on to OnMemoClose inverted: accept true is recorded as ok, false as cancel.
  kfRegisterGridMemoDialog({[&](const TkfGridMemoDialogRequest& r) {
                              opened.push_back(r);
                              return dialog;
                            },
                            [&](TkfMemoDialog*) { return accept; }, [&](TkfMemoDialog*) { ++freed; }});
  // The tilde in the label has to arrive as a space in the dialog's caption.
  FData->FieldByName(u"NOTE")->SetDisplayLabel(u"Long~note");
  TProbePubGrid* grid = ControlGrid();
  std::vector<std::string> events;
  grid->OnMemoOpen = [&](TkfDBGrid*, TkfMemoDialog* d) { events.push_back(d == dialog ? "open" : "open?"); };
  grid->OnMemoClose = [&](TkfDBGrid*, bool cancel) { events.push_back(cancel ? "cancel" : "ok"); };
  ClickAt(grid, Mid(grid, kNote, 1));
  TypeText(u"x");
  Pump();
  EXPECT_TRUE(opened.empty()) << "typing opens nothing";
  EXPECT_EQ(FData->FieldByName(u"NOTE")->GetAsString(), u"one") << "and changes nothing";
  EXPECT_EQ(FData->GetState(), dsBrowse);

  Key(VK_F2);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].DataField, u"NOTE");
  EXPECT_EQ(opened[0].Caption, u"Long note");
  EXPECT_EQ(opened[0].DataSource, FSource.get());
  EXPECT_FALSE(opened[0].MemoAttributes.Contains(mViewOnly));
  EXPECT_EQ(events, (std::vector<std::string>{"open", "ok"}));
  // One free for each dialog opened, whether it was accepted or, as in the second round,
  // cancelled.
  EXPECT_EQ(freed, 1);

  accept = false;
  // The request then carries mViewOnly although the grid's own memo attributes were not changed
  // for it.
  grid->SetReadOnly(true);
  DblClickAt(grid, Mid(grid, kNote, 1));
  ASSERT_EQ(opened.size(), 2u) << "a double click opens it too";
  EXPECT_TRUE(opened[1].MemoAttributes.Contains(mViewOnly)) << "a grid that cannot edit only shows the memo";
  EXPECT_EQ(events.back(), "cancel");
  EXPECT_EQ(freed, 2);

  // The count stays at 2: F2 on the same cell no longer makes a request.
  grid->SetMemoAttributes(grid->GetMemoAttributes().Include(mDisableDialog));
  Key(VK_F2);
  EXPECT_EQ(opened.size(), 2u) << "switched off";
}

TEST_F(KfPubGridControlsTest, ADateCellWithoutThePickerIsEditedAsText) {
  for (const bool noPicker : {false, true}) {
    TProbePubGrid* grid = ControlGrid();
    TkfEditControlOptions options = grid->GetEditControlOptions();
    grid->SetEditControlOptions(noPicker ? options.Include(ecoDisableDateTimePicker)
                                         : options.Exclude(ecoDisableDateTimePicker));
    EXPECT_EQ(grid->IsDrawnControlCell(kDay, 1), !noPicker);
    // The first click makes the cell current and the second lands on the current cell. After both,
    // the plain editor is visible only when the picker is switched off; otherwise the picker is
    // the grid's current control.
    ClickAt(grid, Mid(grid, kDay, 1));
    ClickAt(grid, Mid(grid, kDay, 1));
    TInplaceEdit* editor = grid->GetInplaceEditor();
    EXPECT_EQ(editor && editor->GetVisible(), noPicker) << noPicker;
    if (!noPicker) {
      ASSERT_NE(grid->GetDateTimePicker(), nullptr);
      EXPECT_EQ(grid->CurrentCustomEdit, static_cast<TWinControl*>(grid->GetDateTimePicker()));
    }
    delete grid;
  }
}

TEST_F(KfPubGridControlsTest, KeysReachTheControlOverItsCell) {
  TProbePubGrid* grid = ControlGrid();
  // A single click already lays the edit over the cell with the field's text. The focus is checked
  // only after a key has been typed.
  ClickAt(grid, Mid(grid, kColor, 1));
  EXPECT_EQ(grid->CurrentCustomEdit, FEdit);
  EXPECT_TRUE(FEdit->GetVisible());
  EXPECT_EQ(FEdit->GetParent(), grid);
  const TRect cell = grid->CellRect(kColor, 1);
  EXPECT_EQ(FEdit->GetLeft(), cell.left);
  EXPECT_EQ(FEdit->GetTop(), cell.top);
  EXPECT_EQ(FEdit->GetText(), u"red") << "the control shows the cell's text";
  TypeText(u"g");
  Pump();
  EXPECT_TRUE(FEdit->Focused()) << "a typed key takes the focus to the control";
  // Looks for the letter anywhere, so the test holds whether the typed g replaces red or joins it.
  EXPECT_NE(FEdit->GetText().find(u'g'), String::npos);
}

TEST_F(KfPubGridControlsTest, TheSwitchOrdersOnColExitAndHidingTheControl) {
  for (const bool coreFirst : {false, true}) {
    TProbePubGrid* grid = ControlGrid();
    // With the switch on, OnColExit runs while the control is still visible; with it off, the
    // control is hidden before the event. Either way it is gone once the column has been left.
    grid->Patch[4] = coreFirst;
    ClickAt(grid, Mid(grid, kColor, 1));
    ASSERT_TRUE(FEdit->GetVisible());
    bool visibleInEvent = false;
    grid->OnColExit = [&](TObject*) { visibleInEvent = FEdit->GetVisible(); };
    // Returns the focus to the grid, so the click on DONE starts from there in both rounds.
    grid->SetFocus();
    Pump();
    ClickAt(grid, Mid(grid, kDone, 1));
    EXPECT_EQ(visibleInEvent, coreFirst) << coreFirst;
    EXPECT_FALSE(FEdit->GetVisible());
    delete grid;
  }
}

}  // namespace

namespace {

// An edit that counts the F2 presses it is sent.
class TF2Edit : public TEdit {
 public:
  explicit TF2Edit(TComponent* AOwner) : TEdit(AOwner) {}
  int f2 = 0;

 protected:
  // Counts before passing the message on, so an F2 counts whether it came from the keyboard or was
  // sent by the grid.
  void Dispatch(TMessage& M) override {
    if (M.Msg == WM_KEYDOWN && M.WParam == VK_F2) ++f2;
    TEdit::Dispatch(M);
  }
};

TEST_F(KfPubGridControlsTest, RichTextCellsHandF2AndDoubleClicksToTheirControl) {
  auto* rich = Make<TF2Edit>();
  rich->SetName(u"NoteRich");
  TProbePubGrid* grid = ControlGrid();
  grid->SetControlType(u"NOTE", fctRichEdit, u"NoteRich");
  // A grid that cannot edit shows no control over the cell: the grid takes the keys and clicks.
  grid->SetReadOnly(true);
  Pump();
  ClickAt(grid, Mid(grid, kNote, 1));
  Key(VK_F2);
  EXPECT_EQ(rich->f2, 1);
  DblClickAt(grid, Mid(grid, kNote, 2));
  // The double click reaches the control as another F2, raising the count from 1 to 2. It was made
  // on row 2, so the record has moved to ID 2 as well.
  EXPECT_EQ(rich->f2, 2);
  EXPECT_EQ(FData->FieldByName(u"ID")->GetAsInteger(), 2);
}

}  // namespace

namespace {

TEST_F(KfPubGridControlsTest, TheControlGoesWhenItsCellScrollsAway) {
  // Five columns of 20 characters are wider than the grid, so COLOR starts out of view and has to
  // be scrolled to.
  for (const char16_t* name : {u"ID", u"DONE", u"NOTE", u"DAY", u"COLOR"})
    FData->FieldByName(name)->SetDisplayWidth(20);
  TProbePubGrid* grid = ControlGrid();
  ClickAt(grid, Mid(grid, 1, 1));
  // Four steps right lead from column 1 to kColor, which is 5.
  for (int i = 1; i < kColor; ++i) Key(VK_RIGHT);
  ASSERT_TRUE(FEdit->GetVisible()) << "the column scrolled into view";
  ASSERT_EQ(grid->GetCol(), kColor);
  // Scrolls back without changing the current column, so COLOR stays current while its cell is out
  // of sight.
  grid->SetLeftCol(1);
  Pump();
  // The control waits out of sight, right of the grid, until its cell shows again.
  EXPECT_TRUE(!FEdit->GetVisible() || FEdit->GetLeft() >= grid->GetClientWidth()) << FEdit->GetLeft();
  EXPECT_TRUE(grid->Focused());
  // Left goes to DAY and Right returns to COLOR, which scrolls the column into view and lays the
  // control over it again.
  Key(VK_LEFT);
  Key(VK_RIGHT);
  EXPECT_TRUE(FEdit->GetVisible());
  EXPECT_EQ(FEdit->GetLeft(), grid->CellRect(kColor, 1).left) << "back over its cell";
}

}  // namespace

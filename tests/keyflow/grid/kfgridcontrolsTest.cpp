// Embedded cell controls: the control a column's control-type entry names
// found on the grid's form, on a frame and on the data set's data module,
// the date-time picker for date fields, the per-column cache, and the
// current control placed over its cell; on the in-memory data set and on
// an SQLite table the sqlite3 client made.
#include <gtest/gtest.h>

#include "platform/data/DBTables.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/keyflow/grid/KfGridTestSupport.h"
#include "tests/platform/data/ClientTestSupport.h"

namespace {

// Stand-ins with the class names the grid recognises.
class TkfRecordViewForm : public TForm {
  ORV_CLASS(TkfRecordViewForm, TForm)

 public:
  explicit TkfRecordViewForm(TComponent* AOwner) : TForm(AOwner) {}
};
// Frame class that the frame lookup cases use: a control is reached through it with an entry such
// as Frame1.FrameEdit, the frame being searched for on the form and the edit on the frame.
class TCustomFrame : public TWinControl {
  ORV_CLASS(TCustomFrame, TWinControl)

 public:
  explicit TCustomFrame(TComponent* AOwner) : TWinControl(AOwner) {}
};
// A button that opens a child grid below its cell.
class TkfExpandButton : public TWinControl {
  ORV_CLASS(TkfExpandButton, TWinControl)

 public:
  explicit TkfExpandButton(TComponent* AOwner) : TWinControl(AOwner) {}
  // The child counts as open while it is visible, so there is no separate expanded flag. The
  // button does not own it; the tests create it with the form as owner.
  TWinControl* Child = nullptr;
  // Set by the test to mimic a button in the middle of closing its child; the grid reads it
  // through ExpandButtonCollapsing.
  bool Collapsing = false;
};

}  // namespace

// These macro calls stand at global scope, so the unnamed namespace is closed before them and
// opened again after them.
ORV_COMPONENT_IMPL(TkfRecordViewForm, TForm)
ORV_COMPONENT_IMPL(TCustomFrame, TWinControl)
ORV_COMPONENT_IMPL(TkfExpandButton, TWinControl)

namespace {

// Probe grid that opens protected members to the tests and answers the expand button hooks from
// the state held in TkfExpandButton. Its casts are unchecked, so the hooks must be handed a
// TkfExpandButton and no other control.
class TControlsGrid : public TProbeDBGrid {
 public:
  explicit TControlsGrid(TComponent* AOwner) : TProbeDBGrid(AOwner) {}
  void SetPicker(TWinControl* picker) { FDateTimePicker = picker; }
  // Runs the cell-change step directly, without moving the current cell. The disabling flag holds
  // for this one call and is false afterwards, whatever it was before.
  void CellChanged(bool disabled) {
    DisableCellChangedEvent = disabled;
    DoCellChanged();
    DisableCellChangedEvent = false;
  }
  // Buttons the grid asked to close, in the order of the requests, including requests that then
  // failed.
  std::vector<TWinControl*> Collapsed;
  bool FailCollapse = false;

 protected:
  // The expand buttons' side, as the published grid provides it.
  TWinControl* ExpandedChildGrid(TWinControl* Button) const override {
    auto* b = static_cast<TkfExpandButton*>(Button);
    // A hidden child gives null just as a missing one does, so the caller sees one answer for both
    // kinds of closed button.
    return b->Child && b->Child->GetVisible() ? b->Child : nullptr;
  }
  bool ExpandButtonCollapsing(TWinControl* Button) const override {
    return static_cast<TkfExpandButton*>(Button)->Collapsing;
  }
  void CollapseExpandButton(TWinControl* Button) override {
    // The request is noted before the throw below, so a failed close still shows in Collapsed
    // while the child stays visible.
    Collapsed.push_back(Button);
    if (FailCollapse) throw Exception(u"kaputt");
    static_cast<TkfExpandButton*>(Button)->Child->SetVisible(false);
  }
};

// Fixture with twenty records and a component that plays the data module. BORN gets no value in
// any row, since the picker cases depend on the field's type and not on its contents.
class KfGridControlsTest : public KfGridTest {
 protected:
  void SetUp() override {
    KfGridTest::SetUp();
    FData->FieldDefs().Add(u"ID", ftInteger);
    FData->FieldDefs().Add(u"NAME", ftString, 20);
    FData->FieldDefs().Add(u"BORN", ftDate);
    FData->Open();
    for (int i = 1; i <= 20; ++i) Row({{u"ID", IntToStr(i)}, {u"NAME", u"Name " + IntToStr(i)}});
    FData->First();
    // A plain component without an owner is enough as the module: what matters is that it owns the
    // data set and ModuleEdit. That edit has no parent, so it can be found by name alone.
    FModule = std::make_unique<TComponent>(nullptr);
    Named<TEdit>(FModule.get(), nullptr, u"ModuleEdit");
  }
  void TearDown() override {
    // The module goes before the base fixture takes its own objects down, and its edit goes with
    // it. No data set may still be inserted at this point, because a component frees what it owns.
    FModule.reset();
    KfGridTest::TearDown();
  }
  // Owner and parent are separate on purpose: the owner decides under which component the name is
  // found, the parent where the control is shown. A null parent leaves the control without one.
  template <typename T>
  T* Named(TComponent* owner, TWinControl* parent, const char16_t* name) {
    T* control = CreateComponent<T>(owner);
    control->SetName(name);
    if (parent) control->SetParent(parent);
    return control;
  }
  // Hands the data to the shared source, then builds a borderless grid of 400 by 200 on it. The
  // message pump at the end lets the layout settle, so callers can ask for columns at once.
  TControlsGrid* ControlsGrid(TDataSet* data) {
    FSource->SetDataSet(data);
    auto* grid = Make<TControlsGrid>();
    grid->SetBorderStyle(bsNone);
    grid->SetBounds(0, 0, 400, 200);
    grid->SetDataSource(FSource.get());
    Pump();
    return grid;
  }
  // The grid column that shows a field.
  static int ColOf(TkfCustomDBGrid* grid, const String& field) {
    // The result is a grid column, counted with the indicator as column 0, and not the index of a
    // data column. An unknown field gives -1.
    for (int c = 0; c < grid->GetColCount(); ++c)
      if (grid->FieldName(c) == field) return c;
    return -1;
  }

  // Finds controls on a data set the module owns; the grid is on the form.
  void RunLookupCases(TDataSet* data) {
    // Ownership by the module is what lets the grid get from its data set to ModuleEdit. It is
    // undone at the end of this method.
    FModule->InsertComponent(data);
    TControlsGrid* grid = ControlsGrid(data);
    Named<TEdit>(FForm, FForm, u"NameEdit");
    auto* frame = Named<TCustomFrame>(FForm, FForm, u"Frame1");
    // The frame owns this edit, not the form, so the plain name FrameEdit would not be among the
    // form's own components.
    Named<TEdit>(frame, frame, u"FrameEdit");
    auto* view = CreateComponent<TkfRecordViewForm>(FForm);
    // Owned by the form, as NameEdit is, but shown on a record view; the case for it expects that
    // parent to rule the control out.
    Named<TEdit>(FForm, view, u"ViewEdit");
    // A plain edit serves as the picker, because the grid holds it as a TWinControl.
    auto* picker = Named<TEdit>(FForm, FForm, u"Picker");
    struct Case {
      const char* Name;
      std::vector<const char16_t*> Entries;
      const char16_t* Field;
      TkfEditControlOptions Options;
      const char16_t* Found;  // component name; empty: no control
    };
    const TkfEditControlOptions owner{ecoSearchOwnerForm};
    // An entry reads field, type and control name, split by semicolons. For
    // NAME;CustomEdit;Frame1.FrameEdit the prefix names a frame and the rest is sought there. In
    // Anything.ModuleEdit the prefix is no frame, and the part after the dot is found on the
    // module. A first edit entry with a missing control ends the search, even when a later entry
    // names one that exists.
    const Case cases[] = {
        {"by name", {u"NAME;CustomEdit;NameEdit"}, u"NAME", owner, u"NameEdit"},
        {"names differ in case", {u"name;CustomEdit;NameEdit"}, u"NAME", owner, u""},
        {"first edit entry decides", {u"NAME;CustomEdit;Missing", u"NAME;Combo;NameEdit"}, u"NAME", owner, u""},
        {"other types skipped", {u"NAME;CheckBox;T;F", u"NAME;LookupCombo;NameEdit"}, u"NAME", owner, u"NameEdit"},
        {"control on a frame", {u"NAME;CustomEdit;Frame1.FrameEdit"}, u"NAME", owner, u"FrameEdit"},
        {"control on the data module", {u"NAME;RichEdit;Anything.ModuleEdit"}, u"NAME", owner, u"ModuleEdit"},
        {"prefix not a frame", {u"NAME;CustomEdit;NameEdit.ModuleEdit"}, u"NAME", owner, u"ModuleEdit"},
        {"empty after the dot", {u"NAME;CustomEdit;Frame1."}, u"NAME", owner, u""},
        {"control on a record view", {u"NAME;CustomEdit;ViewEdit"}, u"NAME", owner, u""},
        {"date field takes the picker", {}, u"BORN", owner, u"Picker"},
        {"picker switched off", {}, u"BORN", TkfEditControlOptions{ecoSearchOwnerForm, ecoDisableDateTimePicker},
         u""},
        {"named control before the picker", {u"BORN;CustomEdit;NameEdit"}, u"BORN", owner, u"NameEdit"},
        {"controls switched off", {u"NAME;CustomEdit;NameEdit"}, u"NAME",
         TkfEditControlOptions{ecoSearchOwnerForm, ecoDisableCustomControls}, u""},
        {"parent form searched", {u"NAME;CustomEdit;NameEdit"}, u"NAME", TkfEditControlOptions{}, u"NameEdit"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.Name);
      // Entries, options and picker are all set anew, so no case inherits anything from the one
      // before.
      grid->GetControlType()->Clear();
      for (const char16_t* e : c.Entries) grid->GetControlType()->Add(e);
      grid->SetEditControlOptions(c.Options);
      grid->SetPicker(picker);
      TWinControl* control = nullptr;
      // Row 1 is the first data row, as row 0 holds the titles.
      const bool found = grid->IsCustomEditCell(ColOf(grid, c.Field), 1, control);
      EXPECT_EQ(found, *c.Found != 0);
      // With no control found the pointer is still null, which compares as an empty name and
      // matches the empty Found.
      EXPECT_EQ(control ? control->GetName() : String(), c.Found);
    }
    // Titles and the indicator are never served.
    grid->GetControlType()->SetText(u"NAME;CustomEdit;NameEdit\n");
    TWinControl* control = nullptr;
    EXPECT_FALSE(grid->IsCustomEditCell(ColOf(grid, u"NAME"), 0, control));
    EXPECT_FALSE(grid->IsCustomEditCell(0, 1, control));
    // The data set belongs to the caller. Left in the module, it would be freed with it in
    // TearDown and then a second time by its real holder.
    FModule->RemoveComponent(data);
    // The SQLite caller's table is a local variable that ends soon after this returns, so the
    // source must not keep pointing at it.
    FSource->SetDataSet(FData.get());
  }

  std::unique_ptr<TComponent> FModule;
};

TEST_F(KfGridControlsTest, ControlsFoundOnTheMemoryDataSet) { RunLookupCases(FData.get()); }

TEST_F(KfGridControlsTest, ControlsFoundOnAnSQLiteTable) {
  orv::test::TTestDatabase db("sqlite");
  const String name = db.Table("PEOPLE");
  // The connection stays closed while the sqlite3 client creates and fills the table, and is
  // opened again for the reading side.
  db.Database().Close();
  const std::string table = StringToUtf8(name);
  // BORN is declared DATE because the picker cases need a date field here too. The NULL birthday
  // and the non-ASCII name play no part in the lookup.
  orv::test::RunClient(db, "CREATE TABLE " + table + " (ID INTEGER PRIMARY KEY, NAME VARCHAR(20), BORN DATE);" +
                               "INSERT INTO " + table + " VALUES (1, 'Zoë', '2001-02-03'), (2, 'Ida', NULL);");
  db.Database().Open();
  TTable people(nullptr);
  people.SetDatabaseName(u"TESTDB");
  people.SetTableName(name);
  people.Open();
  RunLookupCases(&people);
}

TEST_F(KfGridControlsTest, CacheHoldsEachColumnsControl) {
  TControlsGrid* grid = ControlsGrid(FData.get());
  auto* nameEdit = Named<TEdit>(FForm, FForm, u"NameEdit");
  grid->SetPicker(Named<TEdit>(FForm, FForm, u"Picker"));
  struct Case {
    const char* Name;
    const char16_t* Entry;
    const char16_t* Field;
    const char16_t* Type;
    const char16_t* Data;
    TWinControl* Control;
    bool AlwaysPaints;
  };
  // For NAME;CustomEdit;NameEdit;T the type is CustomEdit and everything after it, NameEdit;T, is
  // kept as data; the closing T makes the control paint in every row. If the control is missing,
  // the type is emptied but the data stays, except for RichEdit, which keeps its type because the
  // grid can draw it.
  const Case cases[] = {
      {"check box", u"ID;CheckBox;1;0", u"ID", u"CheckBox", u"1;0", nullptr, false},
      {"control painting every row", u"NAME;CustomEdit;NameEdit;T", u"NAME", u"CustomEdit", u"NameEdit;T", nameEdit,
       true},
      {"control for the current row", u"NAME;Combo;NameEdit;F", u"NAME", u"Combo", u"NameEdit;F", nameEdit, false},
      {"missing control", u"NAME;CustomEdit;Missing;T", u"NAME", u"", u"Missing;T", nullptr, false},
      {"rich text drawn by the grid", u"NAME;RichEdit;Missing;T", u"NAME", u"RichEdit", u"Missing;T", nullptr, false},
      {"the picker is not cached", u"BORN;Combo;Missing", u"BORN", u"", u"Missing", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    grid->GetControlType()->SetText(String(c.Entry) + u"\n");
    // The cache is rebuilt by hand after the entries change; the item read next comes from this
    // call.
    grid->UpdateCacheColInfo();
    const TkfCacheColInfoItem* item = grid->CacheColInfo(ColOf(grid, c.Field));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->ControlType, c.Type);
    EXPECT_EQ(item->ControlData, c.Data);
    EXPECT_EQ(item->CustomControl, c.Control);
    EXPECT_EQ(item->AlwaysPaints, c.AlwaysPaints);
    EXPECT_TRUE(item->IsWhiteBackground);
  }
  // The column count is one past the last valid index, and asking for it must give null instead of
  // reading beyond the cache.
  EXPECT_EQ(grid->CacheColInfo(grid->GetColCount()), nullptr);
}

TEST_F(KfGridControlsTest, CurrentControlPlacedOverItsCell) {
  TControlsGrid* grid = ControlsGrid(FData.get());
  // The form owns the edit, so the lookup finds it, while the grid is its parent, so its bounds
  // compare directly with CellRect.
  auto* edit = Named<TEdit>(FForm, grid, u"NameEdit");
  // A size unlike the cell's, so that equal bounds further down prove the grid resized the
  // control.
  edit->SetBounds(0, 0, 30, 12);
  grid->GetControlType()->SetText(u"NAME;CustomEdit;NameEdit\n");
  grid->UpdateCacheColInfo();
  const int col = ColOf(grid, u"NAME");
  grid->SetCol(col);
  FData->MoveBy(2);
  Pump();
  // A grid that cannot be edited shows no control unless asked to.
  grid->SetReadOnly(true);
  grid->UpdateCustomEdit();
  EXPECT_EQ(grid->CurrentCustomEdit, nullptr);
  // The same read-only grid now has to show the control, which leaves this switch as the one cause
  // of the change.
  grid->AlwaysShowControls = true;
  grid->UpdateCustomEdit();
  EXPECT_EQ(grid->CurrentCustomEdit, edit);
  const TRect cell = grid->CellRect(col, grid->GetRow());
  EXPECT_EQ(edit->GetBoundsRect(), cell);
  // Row select shows none.
  grid->CurrentCustomEdit = nullptr;
  grid->SetOptions(grid->GetOptions() + TkfDBGridOptions{dgRowSelect});
  EXPECT_FALSE(grid->ShouldShowCustomControls());
}

TEST_F(KfGridControlsTest, TallControlNearTheBottomKeepsInsideTheParent) {
  TControlsGrid* grid = ControlsGrid(FData.get());
  // The grid's bottom is the form's bottom.
  grid->SetTop(FForm->GetClientHeight() - grid->GetHeight());
  auto* edit = Named<TEdit>(FForm, grid, u"NameEdit");
  // Higher than a row, so the control cannot fit inside its cell and has to stick out above or
  // below.
  edit->SetBounds(0, 0, 200, 60);
  grid->GetControlType()->SetText(u"NAME;CustomEdit;NameEdit\n");
  grid->UpdateCacheColInfo();
  // With sizing switched off the control keeps its 200 by 60, and the grid chooses its position
  // alone.
  grid->ColumnByName(u"NAME")->SetDisableSizing(true);
  const int col = ColOf(grid, u"NAME");
  grid->SetCol(col);
  // Moves from the first record to the last visible row: with 10 visible rows, by 9.
  FData->MoveBy(grid->GetVisibleRowCount() - 1);
  Pump();
  grid->UpdateCustomEdit();
  const TRect cell = grid->CellRect(col, grid->GetRow());
  // Hanging down from the cell would cross the form's bottom, so the control's lower edge is set
  // on the cell's lower edge and its top lies 60 pixels above that.
  EXPECT_EQ(edit->GetBoundsRect(), (TRect{cell.left, cell.bottom - 60, cell.left + 200, cell.bottom}));
  // Higher up the control hangs down from its cell.
  FData->First();
  Pump();
  grid->UpdateCustomEdit();
  const TRect top = grid->CellRect(col, grid->GetRow());
  EXPECT_EQ(edit->GetBoundsRect(), (TRect{top.left, top.top, top.left + 200, top.top + 60}));
}

// Expand buttons: the open child grid is closed on a cell change, and an
// expand button is placed even where controls are not shown.
TEST_F(KfGridControlsTest, CellChangeClosesTheOpenChildGrid) {
  TControlsGrid* grid = ControlsGrid(FData.get());
  // Makes a button on the grid and its child on the form, named after the button, so that Open
  // gets OpenChild. The flag decides whether the child starts visible.
  auto button = [&](const char16_t* name, bool open) {
    auto* b = Named<TkfExpandButton>(FForm, grid, name);
    b->Child = Named<TEdit>(FForm, FForm, (String(name) + u"Child").c_str());
    b->Child->SetVisible(open);
    return b;
  };
  // The order of creation matters: the expectations below rely on Closed being looked at before
  // Open, and Open before Later.
  TkfExpandButton* closed = button(u"Closed", false);
  TkfExpandButton* open = button(u"Open", true);
  TkfExpandButton* later = button(u"Later", true);
  // Switched-off cell changes leave it open.
  grid->CellChanged(true);
  EXPECT_TRUE(grid->Collapsed.empty());
  grid->CellChanged(false);
  // One cell change closes one child grid. Closed is passed over because its child is hidden, and
  // Later is not reached.
  EXPECT_EQ(grid->Collapsed, std::vector<TWinControl*>{open});
  EXPECT_FALSE(open->Child->GetVisible());
  EXPECT_TRUE(later->Child->GetVisible());
  // A button busy closing stops the search; a failing close is swallowed.
  grid->Collapsed.clear();
  // Closed comes first and is now busy, so the search ends there, although the child of Later is
  // open.
  closed->Collapsing = true;
  grid->CellChanged(false);
  EXPECT_TRUE(grid->Collapsed.empty());
  closed->Collapsing = false;
  // The hook now throws before it hides the child. The child of Later therefore stays visible,
  // which the expanded check further down needs.
  grid->FailCollapse = true;
  EXPECT_NO_THROW(grid->CellChanged(false));
  EXPECT_EQ(grid->Collapsed, std::vector<TWinControl*>{later});

  // The current cell's expand button is placed even in a read-only grid.
  grid->SetReadOnly(true);
  grid->GetControlType()->SetText(u"NAME;CustomEdit;Later\n");
  grid->SetCol(ColOf(grid, u"NAME"));
  grid->UpdateCustomEdit();
  EXPECT_EQ(grid->CurrentCustomEdit, later);
  EXPECT_EQ(grid->ActiveExpandButton(), later);
  EXPECT_TRUE(grid->IsChildGridExpanded());
  // Hiding the child is all it takes for the grid to count as collapsed; the button remains the
  // current control.
  later->Child->SetVisible(false);
  EXPECT_FALSE(grid->IsChildGridExpanded());
  EXPECT_FALSE(grid->ChildGridHasFocus());
}

}  // namespace

// The grid core over an in-memory data set: options as the base grid sees
// them, the settings that lay out or not, data cells, the field map from the
// fields or from Selected, and the edit text written back to the fields.
#include "keyflow/grid/kfdbgrid.h"

#include <gtest/gtest.h>

#include "keyflow/common/KFDateScan.h"
#include "keyflow/common/KFIntl.h"
#include "platform/rtl/DateUtils.h"
#include "platform/win/WinUser.h"
#include "tests/keyflow/grid/KfGridTestSupport.h"

namespace {

// Checks the grid core by calling it directly and reading back its columns, options, layout count
// and the state of the data set. Each test makes its own grid and binds it to the shared FSource,
// which leads to the two records made here unless the test puts in a data set of its own. With
// titles and indicator shown, grid row 1 is the first record and grid columns 1 to 4 are ID, NAME,
// CITY and NOTE. Typed text goes from the grid to its data link and reaches the field on
// FlushChanges.
class KfDBGridTest : public KfGridTest {
 protected:
  void SetUp() override {
    KfGridTest::SetUp();
    FData->FieldDefs().Add(u"ID", ftInteger);
    FData->FieldDefs().Add(u"NAME", ftString, 20);
    FData->FieldDefs().Add(u"CITY", ftString, 20);
    FData->FieldDefs().Add(u"NOTE", ftMemo);
    FData->Open();
    Row({{u"ID", u"1"}, {u"NAME", u"Anna"}, {u"CITY", u"Köln"}});
    Row({{u"ID", u"2"}, {u"NAME", u"Bernd"}, {u"CITY", u"Bonn"}});
    // Row leaves the data set on the record it appended; the tests count on starting at Anna.
    FData->First();
  }
};

// ---- options and settings

TEST_F(KfDBGridTest, OptionsAsTheBaseGridSeesThem) {
  struct Case {
    TkfDBGridOptions options;
    TGridOptions base;
  };
  // Options don't map one to one. The line under the titles is there unless dgRowLinesDisableFixed
  // takes it away, dgRowSelect suppresses goEditing, and dgColumnResize gives both sizing and
  // moving of columns.
  const Case cases[] = {
      {{dgEditing}, {goFixedHorzLine, goEditing}},
      {{dgEditing, dgRowSelect}, {goFixedHorzLine, goRowSelect}},
      {{dgColLines, dgRowLines}, {goFixedVertLine, goVertLine, goHorzLine, goFixedHorzLine}},
      {{dgRowLinesDisableFixed, dgRowLines}, {goHorzLine}},
      {{dgColumnResize, dgRowResize, dgTabs}, {goFixedHorzLine, goColSizing, goColMoving, goRowSizing, goTabs}},
      {{dgAlwaysShowEditor}, {goFixedHorzLine, goAlwaysShowEditor}},
  };
  TProbeDBGrid* grid = NewGrid();
  for (const Case& c : cases) {
    grid->SetOptions(c.options);
    // Comparing the whole bit set makes a surplus base option fail as well as a missing one.
    EXPECT_EQ(grid->BaseOptions().Bits(), c.base.Bits()) << c.options.Bits();
  }
}

TEST_F(KfDBGridTest, OnlyOptionsOfTheLayoutLayOut) {
  TProbeDBGrid* grid = NewGrid();
  grid->SetDataSource(FSource.get());
  struct Case {
    TkfDBGridOption option;
    bool laysOut;
  };
  const Case cases[] = {{dgConfirmDelete, false}, {dgTabs, false},  {dgWordWrap, false}, {dgTitles, true},
                        {dgIndicator, true},      {dgShowFooter, true}, {dgRowSelect, true}};
  for (const Case& c : cases) {
    TkfDBGridOptions options = grid->GetOptions();
    // Flips the option whatever its default is, so SetOptions sees a real change. The flips add up
    // over the cases, as options are read from the grid again each time.
    options.Contains(c.option) ? options.Exclude(c.option) : options.Include(c.option);
    grid->layouts = 0;
    grid->SetOptions(options);
    EXPECT_EQ(grid->layouts > 0, c.laysOut) << c.option;
    grid->layouts = 0;
    grid->SetOptions(options);
    EXPECT_EQ(grid->layouts, 0) << "the same options again";
  }
}

TEST_F(KfDBGridTest, WithoutTitlesTheFirstRecordIsOnGridRowZero) {
  TProbeDBGrid* grid = NewGrid();
  grid->SetDataSource(FSource.get());
  EXPECT_EQ(grid->GetFixedRows(), 1);
  // The title row takes grid row 0, so grid row 1 is data row 0. Without titles the offset is gone
  // and grid row 0 is data row 0; the indicator does the same to the columns.
  EXPECT_EQ(grid->RawToDataRow(1), 0);
  TkfDBGridOptions options = grid->GetOptions();
  grid->SetOptions(options.Exclude(dgTitles).Exclude(dgIndicator));
  EXPECT_EQ(grid->GetTitleOffset(), 0);
  EXPECT_EQ(grid->GetFixedRows(), 0);
  EXPECT_EQ(grid->GetFixedCols(), 0);
  EXPECT_EQ(grid->RawToDataRow(0), 0);
  EXPECT_EQ(grid->RawToDataColumn(0), 0);
  EXPECT_EQ(grid->GetColCount(), 4);
}

TEST_F(KfDBGridTest, TitleLinesAndRowHeightPercent) {
  TProbeDBGrid* grid = NewGrid();
  grid->SetDataSource(FSource.get());
  grid->SetTitleLines(2);
  grid->layouts = 0;
  // Zero and negative counts are ignored and 2 is already set, so none of the three calls may lay
  // out.
  grid->SetTitleLines(0);
  grid->SetTitleLines(-3);
  grid->SetTitleLines(2);
  EXPECT_EQ(grid->GetTitleLines(), 2);
  EXPECT_EQ(grid->layouts, 0);

  // Setting 150 also raises the minimum to 150. The 0 below puts the current height back to 100
  // but leaves that minimum, which is where RestoreRowHeights gets its 150 from.
  grid->SetRowHeightPercent(150);
  EXPECT_EQ(grid->GetMinRowHeightPercent(), 150);
  grid->layouts = 0;
  grid->SetRowHeightPercent(0);
  EXPECT_EQ(grid->GetRowHeightPercent(), 100);
  EXPECT_EQ(grid->GetMinRowHeightPercent(), 150);
  EXPECT_EQ(grid->layouts, 0);
  grid->RestoreRowHeights();
  EXPECT_EQ(grid->GetRowHeightPercent(), 150);
}

TEST_F(KfDBGridTest, FontsLayTheGridOut) {
  TProbeDBGrid* grid = NewGrid();
  grid->SetDataSource(FSource.get());
  EXPECT_TRUE(grid->GetParentFont());
  grid->layouts = 0;
  grid->GetTitleFont()->SetSize(14);
  EXPECT_FALSE(grid->GetParentFont()) << "a title font of its own";
  EXPECT_GT(grid->layouts, 0);

  // Takes the parent's font again after the title font's own change switched that off. A change
  // coming down from the form must not count as the grid's own, so ParentFont has to stay true.
  grid->SetParentFont(true);
  grid->layouts = 0;
  FForm->GetFont()->SetSize(11);
  Pump();
  EXPECT_EQ(grid->GetTitleFont()->GetSize(), 11) << "the parent's font is the titles' too";
  EXPECT_TRUE(grid->GetParentFont());
  EXPECT_GT(grid->layouts, 0);
}

TEST_F(KfDBGridTest, RemovedDataSourceIsLetGo) {
  TProbeDBGrid* grid = NewGrid();
  auto* source = new TDataSource(FForm);
  source->SetDataSet(FData.get());
  grid->SetDataSource(source);
  EXPECT_EQ(grid->GetFieldCount(), 4);
  // The source dies before the grid, which must drop its pointer and its field map by itself. Two
  // columns remain: the indicator and one empty data column.
  delete source;
  EXPECT_EQ(grid->GetDataSource(), nullptr);
  EXPECT_EQ(grid->GetFieldCount(), 0);
  EXPECT_EQ(grid->GetColCount(), 2);
}

// ---- the field map

TEST_F(KfDBGridTest, VisibleFieldsInTheirOrder) {
  TProbeDBGrid* grid = NewGrid();
  // Hidden before the grid is bound, so the first map is built without it. The later changes of
  // visibility and index reach the grid through the data link, with no call to the grid.
  FData->FieldByName(u"CITY")->SetVisible(false);
  grid->SetDataSource(FSource.get());
  EXPECT_EQ(Columns(grid), (std::vector<String>{u"ID", u"NAME", u"NOTE"}));
  FData->FieldByName(u"CITY")->SetVisible(true);
  FData->FieldByName(u"CITY")->SetIndex(0);
  EXPECT_EQ(Columns(grid), (std::vector<String>{u"CITY", u"ID", u"NAME", u"NOTE"}));
  // An index past the last field or below zero gives nullptr, not an exception.
  EXPECT_EQ(grid->GetFields(4), nullptr);
  EXPECT_EQ(grid->DataColField(-1), nullptr);
  EXPECT_EQ(grid->ColItemCount(), 4);
}

TEST_F(KfDBGridTest, SelectedMapsItsFieldsAndKeepsAMissingOnesEntry) {
  // With UseTFields off the columns come from Selected, whose lines hold field name, width and
  // label parted by tabs. The name is matched regardless of case: city finds CITY.
  TProbeDBGrid* grid = NewGrid(false);
  grid->GetSelected()->SetText(u"city\t10\tOrt\nGONE\t5\tWeg\nNAME\t8\tName\n");
  grid->SetDataSource(FSource.get());
  EXPECT_EQ(Columns(grid), (std::vector<String>{u"CITY", u"NAME"}));
  EXPECT_EQ(grid->GetSelected()->GetCount(), 3) << "the entry of a missing field stays";
  EXPECT_EQ(grid->ColumnForDataCol(1)->GetFieldName(), u"NAME");

  // The field comes back: so does its column, where the list has it.
  FSource->SetDataSet(nullptr);
  auto other = std::make_unique<TMemoryDataSet>(nullptr);
  other->FieldDefs().Add(u"CITY", ftString, 20);
  other->FieldDefs().Add(u"GONE", ftString, 20);
  other->FieldDefs().Add(u"NAME", ftString, 20);
  other->Open();
  FSource->SetDataSet(other.get());
  EXPECT_EQ(Columns(grid), (std::vector<String>{u"CITY", u"GONE", u"NAME"}));
  EXPECT_EQ(grid->ColumnByName(u"gone")->GetDisplayLabel(), u"Weg");
  // FSource outlives this local data set, so it is detached before other is destroyed.
  FSource->SetDataSet(nullptr);
}

TEST_F(KfDBGridTest, TheMapHoldsNoMoreThanItsLimit) {
  TProbeDBGrid* grid = NewGrid(false);
  TkfGridDataLink* link = grid->GetDataLink();
  grid->SetDataSource(FSource.get());
  // Starts from an empty map, so that exactly kMaxMappedFields calls fill it. The same field may
  // be mapped repeatedly, which lets one name do.
  link->ClearMapping();
  for (int i = 0; i < TkfGridDataLink::kMaxMappedFields; ++i) ASSERT_TRUE(link->AddMapping(u"NAME"));
  // A full map throws and keeps its count, whereas an unknown field name further down just returns
  // false and adds nothing.
  EXPECT_THROW(link->AddMapping(u"NAME"), EInvalidGridOperation);
  EXPECT_EQ(link->GetFieldCount(), TkfGridDataLink::kMaxMappedFields);
  EXPECT_EQ(link->GetFields(TkfGridDataLink::kMaxMappedFields - 1)->GetFieldName(), u"NAME");
  link->ClearMapping();
  EXPECT_FALSE(link->AddMapping(u"NOWHERE"));
  EXPECT_EQ(link->GetFieldCount(), 0);
}

// ---- cells

TEST_F(KfDBGridTest, CheckBoxAndMemoCells) {
  TProbeDBGrid* grid = NewGrid();
  grid->SetDataSource(FSource.get());
  // For CITY the lower-case checkbox line is passed over, the line with Ja and Nein matches, and
  // the X and Y line after it has no effect.
  grid->GetControlType()->SetText(
      u"NAME;CheckBox;Ja\nCITY;checkbox;J;N\nCITY;CheckBox;Ja;Nein\nCITY;CheckBox;X;Y\nId;CheckBox;1;0\n");
  struct Case {
    int col, row;
    bool checkBox;
    const char16_t* on;
    const char16_t* off;
  };
  const Case cases[] = {
      {3, 1, true, u"Ja", u"Nein"},  // the first entry with four items and the exact keyword
      {2, 1, false, u"", u""},       // three items are not enough
      {1, 1, false, u"", u""},       // field names compare exactly
      {3, 0, false, u"", u""},       // the title
      {0, 1, false, u"", u""},       // the indicator
  };
  for (const Case& c : cases) {
    // Fresh strings for each case keep the texts of an earlier match from passing as the result of
    // a later one.
    String on, off;
    EXPECT_EQ(grid->IsCheckBox(c.col, c.row, on, off), c.checkBox) << c.col << "," << c.row;
    EXPECT_EQ(on, c.on);
    EXPECT_EQ(off, c.off);
  }
  EXPECT_TRUE(grid->IsMemoField(4, 1));
  EXPECT_FALSE(grid->IsMemoField(4, 0));
  EXPECT_FALSE(grid->IsMemoField(2, 1));
  // Column 9 is past the last field; the answer is false, not an error.
  EXPECT_FALSE(grid->IsMemoField(9, 1));
}

TEST_F(KfDBGridTest, ControlTypesOfTheGrid) {
  TProbeDBGrid* grid = NewGrid();
  grid->SetDataSource(FSource.get());
  // Of two entries for CITY the later one counts here, while IsCheckBox settles on the first that
  // fits. Everything after the type is handed over as one string, so x;y stays unsplit.
  grid->GetControlType()->SetText(u"CITY;Combo;a;b\nCITY;RichEdit;x;y\nNAME;URL-Link\n");
  struct Case {
    const char16_t* field;
    const char16_t* type;
    const char16_t* params;
  };
  const Case cases[] = {{u"CITY", u"RichEdit", u"x;y"}, {u"NAME", u"URL-Link", u""}, {u"city", u"", u""}};
  for (const Case& c : cases) {
    // The question marks show that both outputs are overwritten, even for city, which matches no
    // entry because case counts.
    String type = u"?", params = u"?";
    grid->GetControlInfo(c.field, type, params);
    EXPECT_EQ(type, c.type) << StringToUtf8(c.field);
    EXPECT_EQ(params, c.params);
  }
}

TEST_F(KfDBGridTest, NeighbouringRecordsAreReadWithoutMoving) {
  TProbeDBGrid* grid = NewGrid();
  grid->SetDataSource(FSource.get());
  TkfGridDataLink* link = grid->GetDataLink();
  // The neighbour calls need both records in the link's window, so the test stops here if they
  // aren't.
  ASSERT_GE(link->GetRecordCount(), 2);
  String text = u"?";
  EXPECT_FALSE(grid->GetPriorRecordText(u"NAME", text));
  // The output is emptied when there is no neighbour, so a caller can't go on with an old text.
  EXPECT_EQ(text, u"");
  EXPECT_TRUE(grid->GetNextRecordText(u"NAME", text));
  EXPECT_EQ(text, u"Bernd");
  EXPECT_FALSE(grid->GetNextRecordText(u"NOWHERE", text));
  EXPECT_EQ(link->GetActiveRecord(), 0);
  FData->Next();
  EXPECT_TRUE(grid->GetPriorRecordText(u"CITY", text));
  EXPECT_EQ(text, u"Köln");
  EXPECT_FALSE(grid->GetNextRecordText(u"NAME", text));
  EXPECT_EQ(FData->FieldByName(u"NAME")->GetAsString(), u"Bernd");
}

TEST_F(KfDBGridTest, TheCanvasCellsAreDrawnOn) {
  TProbeDBGrid* grid = NewGrid();
  TkfIntl* intl = kfGlobalIntl();
  // The paint style is global and shared with other grids, so it is put back at the end of the
  // test.
  const TkfGridPaintStyle saved = intl->GetGridPaintStyle();
  // Called through the base class this gives the control's own canvas, the yardstick below; the
  // grid's GetCanvas may choose another.
  TCanvas* own = static_cast<TCustomControl*>(grid)->GetCanvas();
  struct Case {
    TkfGridPaintStyle style;
    bool alternate;
    bool paintCopy;
    bool ownCanvas;
  };
  // AlternatePaintBuffering turns the bitmap style round: without it cells go to another canvas,
  // with it to the control's own. csPaintCopy overrides this and keeps drawing off the own canvas
  // in either style.
  const Case cases[] = {
      {gpsBitmapCanvas, false, false, false},        {gpsBitmapCanvas, true, false, true},
      {gpsDynamicDeviceContext, false, false, true}, {gpsDynamicDeviceContext, false, true, false},
      {gpsBitmapCanvas, true, true, false},
  };
  for (const Case& c : cases) {
    intl->SetGridPaintStyle(c.style);
    grid->AlternatePaintBuffering = c.alternate;
    TControlState state = grid->GetControlState();
    c.paintCopy ? state.Include(csPaintCopy) : state.Exclude(csPaintCopy);
    grid->SetControlState(state);
    EXPECT_EQ(grid->GetCanvas() == own, c.ownCanvas) << c.style << c.alternate << c.paintCopy;
  }
  grid->CaptureTitleBitmap = std::make_unique<TBitmap>();
  // The last case left csPaintCopy set, so this also shows that the drag canvas takes precedence
  // over it.
  grid->UseDragCanvas = true;
  EXPECT_EQ(grid->GetCanvas(), grid->CaptureTitleBitmap->GetCanvas());
  grid->UseDragCanvas = false;
  grid->SetControlState(grid->GetControlState().Exclude(csPaintCopy));
  intl->SetGridPaintStyle(saved);
}

// ---- editing

TEST_F(KfDBGridTest, TypedTextReachesTheFieldOnUpdateData) {
  TProbeDBGrid* grid = NewGrid();
  grid->SetDataSource(FSource.get());
  grid->SetSelectedField(FData->FieldByName(u"CITY"));
  EXPECT_EQ(grid->GetEditText(grid->GetCol(), grid->GetRow()), u"Köln");
  std::vector<String> changed;
  grid->OnFieldChanged = [&](TObject*, TField* f) { changed.push_back(f->GetFieldName()); };
  // Type asks CanEditModify first, which puts the data set into dsEdit; the text then waits in the
  // link, marked as modified.
  grid->Type(u"Düsseldorf");
  EXPECT_EQ(FData->GetState(), dsEdit);
  EXPECT_TRUE(grid->GetDataLink()->GetIsFieldModified());
  // Writes the waiting text to the field, clears the modified mark and reports the change once,
  // for CITY alone.
  grid->FlushChanges();
  EXPECT_FALSE(grid->GetDataLink()->GetIsFieldModified());
  EXPECT_EQ(FData->FieldByName(u"CITY")->GetAsString(), u"Düsseldorf");
  EXPECT_EQ(changed, (std::vector<String>{u"CITY"}));
  FData->Post();
}

TEST_F(KfDBGridTest, NumbersAndDatesAreReadBackFromTheirDisplayForm) {
  auto data = std::make_unique<TMemoryDataSet>(nullptr);
  data->FieldDefs().Add(u"AMOUNT", ftInteger);
  data->FieldDefs().Add(u"PRICE", ftFloat);
  data->FieldDefs().Add(u"DAY", ftDate);
  data->Open();
  data->Append();
  data->Post();
  static_cast<TNumericField*>(data->FieldByName(u"AMOUNT"))->SetDisplayFormat(u"#,##0");
  static_cast<TNumericField*>(data->FieldByName(u"PRICE"))->SetDisplayFormat(u"#,##0.00");
  FSource->SetDataSet(data.get());
  TProbeDBGrid* grid = NewGrid();
  grid->SetDataSource(FSource.get());
  // Each value is typed as the field shows it.
  struct Case {
    const char16_t* field;
    double value;
  };
  // The integer format groups thousands, so 1234 is typed with a separator, 77 without, and
  // -1234567 with a sign and two separators, which must be dropped again when the text is read
  // back.
  const Case cases[] = {
      {u"AMOUNT", 1234}, {u"AMOUNT", 77}, {u"AMOUNT", -1234567}, {u"PRICE", 1234.5},
      {u"DAY", EncodeDate(2026, 3, 14)},
  };
  for (const Case& c : cases) {
    TField* field = data->FieldByName(c.field);
    data->Edit();
    field->SetAsFloat(c.value);
    const String shown = field->GetDisplayText();
    // Empties the field once its text is taken, so the value compared below can only come from
    // what was typed.
    field->Clear();
    grid->SetSelectedField(field);
    grid->Type(shown);
    grid->FlushChanges();
    EXPECT_EQ(field->GetAsFloat(), c.value) << StringToUtf8(shown);
  }
  data->Cancel();
  FSource->SetDataSet(nullptr);
}

TEST_F(KfDBGridTest, WhenACellMayBeEdited) {
  auto data = std::make_unique<TMemoryDataSet>(nullptr);
  data->FieldDefs().Add(u"NAME", ftString, 20);
  // Fields made by hand before Open, since a calculated field like LABEL has no field definition
  // to be created from.
  auto* name = new TStringField(data.get());
  name->SetFieldName(u"NAME");
  name->SetSize(20);
  name->SetDataSet(data.get());
  auto* calc = new TStringField(data.get());
  calc->SetFieldName(u"LABEL");
  calc->SetCalculated(true);
  calc->SetDataSet(data.get());
  data->Open();
  data->Append();
  data->FieldByName(u"NAME")->SetAsString(u"Anna");
  data->Post();
  FSource->SetDataSet(data.get());
  TProbeDBGrid* grid = NewGrid();
  grid->SetDataSource(FSource.get());
  auto editable = [&](const char16_t* field) {
    grid->SetSelectedField(data->FieldByName(field));
    const bool result = grid->CanEditModify();
    // CanEditModify may have started an edit or an insert; cancelling brings the data set back to
    // browsing, so one question doesn't affect the next.
    data->Cancel();
    return result;
  };
  EXPECT_TRUE(editable(u"NAME"));
  EXPECT_FALSE(editable(u"LABEL"));
  grid->SetEditCalculated(true);
  EXPECT_TRUE(editable(u"LABEL"));
  // The refusals rank above the permission: a read-only field stays closed although EditCalculated
  // is on, and a read-only grid closes even the plain NAME field.
  calc->SetReadOnly(true);
  EXPECT_FALSE(editable(u"LABEL"));
  grid->SetReadOnly(true);
  EXPECT_FALSE(editable(u"NAME"));
  grid->SetReadOnly(false);

  // An empty data set is edited only when inserting is allowed.
  data->EmptyDataSet();
  // With no record to edit, typing would have to insert one, so the answer hangs on dgAllowInsert.
  grid->SetKeyOptions({});
  EXPECT_FALSE(editable(u"NAME"));
  grid->SetKeyOptions({dgAllowInsert});
  EXPECT_TRUE(editable(u"NAME"));
  FSource->SetDataSet(nullptr);
}

TEST_F(KfDBGridTest, EscapeTakesBackTheTextOrAsksBeforeCancelling) {
  TProbeDBGrid* grid = NewGrid();
  grid->SetDataSource(FSource.get());
  grid->SetSelectedField(FData->FieldByName(u"NAME"));
  int asked = 0;
  int answer = IDNO;
  // The answer is captured by reference, so setting it to IDYES later changes the reply to the
  // next question.
  SetModalAnswerer([&](const TModalRequest&) {
    ++asked;
    return answer;
  });
  grid->Type(u"Xaver");
  // Text still waiting in the link is dropped without a question. The record stays in dsEdit
  // because Type had already begun the edit.
  grid->GetDataLink()->Reset();  // the editor's text goes, the record stays
  EXPECT_FALSE(grid->GetDataLink()->GetIsFieldModified());
  EXPECT_EQ(FData->GetState(), dsEdit);
  EXPECT_EQ(asked, 0);

  grid->Type(u"Xaver");
  // After the flush nothing waits in the link but the record itself has changed, so Reset would
  // cancel the whole record and asks first.
  grid->FlushChanges();
  grid->GetDataLink()->Reset();  // No keeps the changed record
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(FData->GetState(), dsEdit);
  answer = IDYES;
  // Yes cancels the edit, which brings back the stored Anna. The count of 2 shows one question per
  // Reset.
  grid->GetDataLink()->Reset();
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(FData->GetState(), dsBrowse);
  EXPECT_EQ(FData->FieldByName(u"NAME")->GetAsString(), u"Anna");
}

}  // namespace

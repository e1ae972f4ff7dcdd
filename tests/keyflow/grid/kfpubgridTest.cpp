// The published grid itself: its switches answering the core (hints of
// fitting texts, the cell kept for the grouping lines), the column list
// applied when the link opens, the run-time helpers that move the record
// into a row or the focus to a column, the stored layout, and row-select
// scrolling.
#include <gtest/gtest.h>

#include "keyflow/common/KFDrawUtils.h"
#include "keyflow/edits/KFDBEdit.h"
#include "keyflow/grid/kfgridlayoutstore.h"
#include "keyflow/grid/kfgridbitmaps.h"
#include "platform/classes/Filer.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "tests/keyflow/grid/KfPubGridTestSupport.h"

namespace {

class KfPubGridBaseTest : public KfPubGridTest {
 protected:
  void SetUp() override {
    KfPubGridTest::SetUp();
    FData->FieldDefs().Add(u"ID", ftInteger);
    FData->FieldDefs().Add(u"NAME", ftString, 60);
    FData->FieldDefs().Add(u"CITY", ftString, 20);
  }
  void Fill(int count) {
    if (FData->GetActive()) FData->EmptyDataSet();
    FData->Open();
    for (int i = 1; i <= count; ++i)
      Row({{u"ID", IntToStr(i)}, {u"NAME", u"Bo"}, {u"CITY", u"Ulm"}});
    FData->First();
  }
  void MoveTo(TControl* c, TPoint p) {
    const TPoint s = c->ClientToScreen(p);
    InjectMouseMove(s.x, s.y);
    Pump();
  }
  void TearDown() override {
    // A case may put a store of its own in place; the program's comes back.
    kfRegisterGridLayoutStore({kfLoadGridLayout, kfSaveGridLayout});
    KfPubGridTest::TearDown();
  }
};

TEST_F(KfPubGridBaseTest, FittingTextsGetAHintOnlyWhenTheSwitchSaysSo) {
  Fill(2);
  for (const bool hintAll : {false, true}) {
    TProbePubGrid* grid = Grid();
    grid->SetOptions(grid->GetOptions().Include(dgShowCellHint));
    grid->Patch[11] = hintAll;
    Pump();
    const TRect r = grid->CellRect(2, 1);
    MoveTo(grid, TPoint{r.left + 3, (r.top + r.bottom) / 2});
    EXPECT_EQ(grid->GetHintWindow() != nullptr, hintAll);
    if (hintAll && grid->GetHintWindow()) {
      EXPECT_EQ(grid->GetHintWindow()->GetText(), u"Bo");
    }
    MoveTo(FForm, TPoint{390, 290});
    delete grid;
  }
}

TEST_F(KfPubGridBaseTest, TheLastChangedCellIsKeptForTheGroupingLines) {
  Fill(5);
  TProbePubGrid* grid = Grid();
  ClickAt(grid, Mid(grid, 2, 3));
  EXPECT_EQ(grid->Patch[6].AsInteger(), 2);
  EXPECT_EQ(grid->Patch[7].AsInteger(), 3);
  // A grouping grid follows record moves even with nobody listening for them.
  grid->SetGroupFieldName(u"CITY");
  FData->Next();
  Pump();
  EXPECT_EQ(grid->GetRow(), 4);
  EXPECT_EQ(grid->Patch[7].AsInteger(), 4);
  EXPECT_EQ(grid->Patch[6].AsInteger(), 2);
}

TEST_F(KfPubGridBaseTest, TheColumnListIsAppliedWhenTheLinkOpens) {
  struct Case {
    bool calculatedField;
    std::vector<String> columns;
  };
  // With a calculated field at run time the list is not applied again.
  const Case cases[] = {{false, {u"NAME", u"ID"}}, {true, {u"ID", u"NAME", u"CITY", u"CALC"}}};
  for (const Case& c : cases) {
    // Fields made in code: data fields and, in one case, a calculated one.
    TMemoryDataSet data(nullptr);
    auto field = [&](TField* f, const String& name, TFieldKind kind) {
      f->SetFieldName(name);
      f->SetFieldKind(kind);
      f->SetDataSet(&data);
    };
    field(new TIntegerField(&data), u"ID", fkData);
    field(new TStringField(&data), u"NAME", fkData);
    field(new TStringField(&data), u"CITY", fkData);
    if (c.calculatedField) field(new TStringField(&data), u"CALC", fkCalculated);
    data.Open();
    FSource->SetDataSet(nullptr);
    TProbePubGrid* grid = Make<TProbePubGrid>();
    grid->SetBounds(0, 0, 400, 200);
    grid->GetSelected()->Add(u"NAME\t10\tName");
    grid->GetSelected()->Add(u"ID\t4\tNo.");
    grid->SetDataSource(FSource.get());
    FSource->SetDataSet(&data);
    Pump();
    EXPECT_EQ(Columns(grid), c.columns) << c.calculatedField;
    delete grid;
    FSource->SetDataSet(FData.get());
  }
}

TEST_F(KfPubGridBaseTest, ScrollCurrentToTopMovesTheCurrentRecordIntoTheRow) {
  struct Case {
    int records;
    int steps;   // Next from the first record
    int back;    // then Prior
    int wanted;  // the data row the record is to show in
    int row;     // the data row it shows in afterwards
  };
  // The grid shows ten data rows.
  const Case cases[] = {
      {40, 20, 0, 0, 0},  // from the bottom row to the top
      {40, 20, 0, 3, 3},
      {40, 20, 7, 6, 6},  // from a row above the wanted one down into it
      {40, 2, 0, 4, 2},   // too few records above to scroll: the record stays in its row
      {3, 2, 0, 0, 2},    // too few records below
  };
  auto Describe = [](const Case& c) {
    return std::to_string(c.records) + "/" + std::to_string(c.steps) + "/" + std::to_string(c.back) + "/" +
           std::to_string(c.wanted);
  };
  for (const Case& c : cases) {
    Fill(c.records);
    TProbePubGrid* grid = Grid();
    for (int i = 0; i < c.steps; ++i) FData->Next();
    for (int i = 0; i < c.back; ++i) FData->Prior();
    Pump();
    const int id = FData->FieldByName(u"ID")->GetAsInteger();
    grid->ScrollCurrentToTop(c.wanted);
    Pump();
    EXPECT_EQ(FData->FieldByName(u"ID")->GetAsInteger(), id) << Describe(c);
    EXPECT_EQ(grid->GetActiveRow(), c.row) << Describe(c);
    delete grid;
  }
}

TEST_F(KfPubGridBaseTest, SetActiveFieldFindsTheColumnInAnyLetterCase) {
  Fill(2);
  TProbePubGrid* grid = Grid();
  grid->SetActiveField(u"city");
  EXPECT_EQ(grid->GetActiveField(), FData->FieldByName(u"CITY"));
  grid->SetActiveField(u"nowhere");
  EXPECT_EQ(grid->GetActiveField(), FData->FieldByName(u"CITY")) << "no match changes nothing";
  grid->SetActiveRow(1);
  EXPECT_EQ(grid->GetRow(), 2);
  EXPECT_EQ(FData->FieldByName(u"ID")->GetAsInteger(), 2);
}

TEST_F(KfPubGridBaseTest, TheLayoutIsReadAtTheFirstWindowAndStoredOnceAtTheEnd) {
  Fill(2);
  int loads = 0, saves = 0;
  kfRegisterGridLayoutStore({[&](TkfDBGrid*) { ++loads; }, [&](TkfDBGrid*) { ++saves; }});
  auto* grid = CreateComponent<TProbePubGrid>(FForm);
  grid->GetIniAttributes()->SetEnabled(true);
  grid->SetDataSource(FSource.get());
  grid->SetParent(FForm);
  grid->HandleNeeded();
  Pump();
  EXPECT_EQ(loads, 1);
  grid->SetVisible(false);
  grid->SetVisible(true);
  Pump();
  EXPECT_EQ(loads, 1) << "read once";
  delete grid;
  EXPECT_EQ(saves, 1);
}

TEST_F(KfPubGridBaseTest, RowSelectKeepsTheFirstDataRowOnTop) {
  Fill(40);
  TProbePubGrid* grid = Grid();
  grid->SetOptions(grid->GetOptions().Include(dgRowSelect));
  Pump();
  grid->SetTopRow(4);
  EXPECT_EQ(grid->GetTopRow(), 1);
}

TEST_F(KfPubGridBaseTest, SetOrderSortsByIndexFieldsOrByAnIndex) {
  Fill(0);
  Row({{u"ID", u"1"}, {u"NAME", u"Cem"}, {u"CITY", u"Bonn"}});
  Row({{u"ID", u"2"}, {u"NAME", u"Ada"}, {u"CITY", u"Ulm"}});
  Row({{u"ID", u"3"}, {u"NAME", u"Bea"}, {u"CITY", u"Aue"}});
  FData->IndexDefs().Add(u"ByCity", u"CITY", TIndexOptions{});
  TProbePubGrid* grid = Grid();
  auto firstName = [&] {
    FData->First();
    return FData->FieldByName(u"NAME")->GetAsString();
  };
  // A client cursor sorts by its index field names.
  grid->SetOrder(u"NAME", true);
  EXPECT_EQ(FData->GetIndexFieldNames(), u"NAME");
  EXPECT_EQ(firstName(), u"Ada");
  // Otherwise the data set's index over the field is chosen.
  FData->SetIndexFieldNames(String());
  grid->SetOrder(u"CITY", false);
  EXPECT_EQ(FData->GetIndexName(), u"ByCity");
  EXPECT_EQ(firstName(), u"Bea");
}

// The edits that serve as its cell editors know the grid by class name only
// and read its options by name: the row lines move their text down a pixel.
TEST_F(KfPubGridBaseTest, ItsCellEditorsReadItsOptionsByName) {
  auto* grid = Make<TkfDBGrid>();
  grid->SetBounds(0, 0, 300, 100);
  auto* edit = new TkfDBEdit(grid);
  edit->SetParent(grid);
  edit->SetBorderStyle(bsNone);
  edit->SetBounds(10, 10, 120, 20);
  struct Case {
    TkfDBGridOptions options;
    bool rowLines;
    bool anyRowLines;
    int editTop;
  } cases[] = {
      {{dgEditing, dgRowLines}, true, true, 1},
      {{dgEditing}, false, true, 1},
      {{dgEditing, dgRowLinesDisableFixed}, false, false, 2},
      {{dgEditing, dgRowLines, dgRowLinesDisableFixed}, true, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.editTop);
    grid->SetOptions(c.options);
    EXPECT_EQ(kfGridHasOption(grid, u"dgRowLines"), c.rowLines);
    EXPECT_EQ(kfGridHasAnyRowLines(grid), c.anyRowLines);
    EXPECT_FALSE(kfGridHasOption(grid, u"goTabs")) << "no such option";
    edit->SetWidth(edit->GetWidth() + 1);
    Pump();
    RECT r{};
    edit->Perform(EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.top, c.editTop);
  }
  delete edit;
}

TEST_F(KfPubGridBaseTest, ItsSettingsSurviveTheFormData) {
  auto written = std::make_unique<TkfDBGrid>(nullptr);
  written->SetName(u"Orders");
  written->SetOptions(TkfDBGridOptions{dgTitles, dgRowLines, dgAlwaysShowEditor});
  written->SetFixedCols(2);
  written->SetMemoAttributes(TkfMemoAttributes{mGridShow, mViewOnly});
  written->SetTitleColor(clYellow);
  written->SetLoadAllRTF(true);
  written->GetIniAttributes()->SetFileName(u"layout.ini");
  written->GetIniAttributes()->SetDelimiter(u"|");
  TMemoryStream stream;
  WriteComponentToStream(&stream, written.get());
  stream.SetPosition(0);
  auto read = std::make_unique<TkfDBGrid>(nullptr);
  ReadComponentFromStream(&stream, read.get());
  EXPECT_EQ(read->GetOptions(), (TkfDBGridOptions{dgTitles, dgRowLines, dgAlwaysShowEditor}));
  EXPECT_EQ(read->GetFixedCols(), 2);
  EXPECT_EQ(read->GetMemoAttributes(), (TkfMemoAttributes{mGridShow, mViewOnly}));
  EXPECT_EQ(read->GetTitleColor(), clYellow);
  EXPECT_TRUE(read->GetLoadAllRTF());
  EXPECT_EQ(read->GetIniAttributes()->GetFileName(), u"layout.ini");
  EXPECT_EQ(read->GetIniAttributes()->GetDelimiter(), u"|");
  EXPECT_FALSE(read->GetIniAttributes()->GetEnabled());
}

}  // namespace

namespace {

TEST_F(KfPubGridBaseTest, SizingAColumnNamesItInTheEvent) {
  Fill(2);
  TProbePubGrid* grid = Grid();
  std::vector<int> sized;
  grid->OnColWidthChanged = [&](TObject*, int column) { sized.push_back(column); };
  const int border = grid->CellRect(1, 0).right;
  Drag(grid, TPoint{border, 5}, TPoint{border + 25, 5});
  EXPECT_EQ(sized, std::vector<int>{1});
  EXPECT_EQ(grid->Patch[2].AsInteger(), 1);
}

}  // namespace

namespace {

// A component that notes the removals it is told of.
class TListener : public TComponent {
 public:
  explicit TListener(TComponent* AOwner) : TComponent(AOwner) {}
  std::vector<TComponent*> removed;
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove) removed.push_back(AComponent);
  }
};

TEST_F(KfPubGridBaseTest, DependentsLearnOfTheGridsEndUnlessTheyWentFirst) {
  auto* grid = new TProbePubGrid(nullptr);
  TListener stays(nullptr);
  auto* goes = new TListener(nullptr);
  grid->AddDependent(&stays);
  grid->AddDependent(goes);
  delete goes;
  delete grid;
  EXPECT_EQ(stays.removed, std::vector<TComponent*>{grid});
}

}  // namespace

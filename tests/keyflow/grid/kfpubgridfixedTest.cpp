// Fixed data columns of the published grid: the count reaching the base
// grid and the tab order, values refused while designing, their colour, and
// sizing them with the mouse in the title row.
#include <gtest/gtest.h>

#include "tests/keyflow/grid/KfPubGridTestSupport.h"

namespace {

class KfPubGridFixedTest : public KfPubGridTest {
 protected:
  void SetUp() override {
    KfPubGridTest::SetUp();
    for (const char16_t* name : {u"ID", u"NAME", u"CITY", u"ZIP"}) FData->FieldDefs().Add(name, ftString, 10);
    FData->Open();
    Row({{u"ID", u"1"}, {u"NAME", u"Anna"}, {u"CITY", u"Ulm"}, {u"ZIP", u"89073"}});
    Row({{u"ID", u"2"}, {u"NAME", u"Bernd"}, {u"CITY", u"Bonn"}, {u"ZIP", u"53111"}});
    FData->First();
  }
};

TEST_F(KfPubGridFixedTest, FixedColumnsReachTheBaseGridAndLeaveTheTabOrder) {
  TProbePubGrid* grid = Grid();
  grid->SetFixedCols(2);
  Pump();
  EXPECT_EQ(grid->TCustomGrid::GetFixedCols(), 3) << "the indicator is fixed in addition";
  for (int c = 0; c < 5; ++c) EXPECT_EQ(grid->GetTabStops(c), c >= 3) << c;
  // A count the grid cannot show is kept but not applied.
  grid->SetFixedCols(10);
  Pump();
  EXPECT_EQ(grid->GetFixedCols(), 10);
  EXPECT_EQ(grid->TCustomGrid::GetFixedCols(), 3);
}

TEST_F(KfPubGridFixedTest, WhileDesigningAnUnusableCountIsRefused) {
  std::vector<String> messages;
  SetModalAnswerer([&](const TModalRequest& r) {
    messages.push_back(r.Text);
    return IDOK;
  });
  TProbePubGrid* grid = Grid();
  grid->SetFixedCols(1);
  grid->SetDesigning(true, false);
  for (const int value : {-1, 4}) {
    messages.clear();
    grid->SetFixedCols(value);
    EXPECT_EQ(messages, std::vector<String>{u"Invalid value for FixedCols"}) << value;
    EXPECT_EQ(grid->GetFixedCols(), 1) << value;
  }
  grid->SetFixedCols(3);
  EXPECT_EQ(grid->GetFixedCols(), 3);
  grid->SetDesigning(false, false);
}

TEST_F(KfPubGridFixedTest, FixedDataColumnsWearTheTitleColour) {
  struct Case {
    bool indicator;
    int col;
    bool titleColour;
  };
  // Two fixed data columns, with and without the indicator before them.
  const Case cases[] = {{true, 0, true},  {true, 2, true},   {true, 3, false},
                        {false, 1, true}, {false, 2, false}, {false, 3, false}};
  TProbePubGrid* grid = Grid();
  grid->SetTitleColor(clYellow);
  grid->SetFixedCols(2);
  for (const Case& c : cases) {
    TkfDBGridOptions options = grid->GetOptions();
    grid->SetOptions(c.indicator ? options.Include(dgIndicator) : options.Exclude(dgIndicator));
    EXPECT_EQ(grid->GetColumnColor(c.col), c.titleColour ? clYellow : grid->GetColor())
        << c.indicator << "/" << c.col;
  }
}

TEST_F(KfPubGridFixedTest, TheMouseSizesFixedColumnsInTheTitleRow) {
  struct Case {
    const char* what;
    bool fixedResizable;
    int col;     // the grid column whose right border is dragged
    bool title;  // in the title row, else in the first data row
    int dx;
    int grows;   // how much the column grows
  };
  const Case cases[] = {
      {"title row", true, 1, true, 20, 20},
      {"title row, narrower", true, 2, true, -10, -10},
      {"data row", true, 1, false, 20, 0},
      {"to a width of 1", true, 1, true, -1000, 0},
      {"the indicator", true, 0, true, 20, 0},
      {"without the option", false, 1, true, 20, 0},
  };
  for (const Case& c : cases) {
    TProbePubGrid* grid = Grid();
    TkfDBGridOptions options = grid->GetOptions();
    if (c.fixedResizable) options.Include(dgFixedResizable);
    grid->SetOptions(options);
    grid->SetFixedCols(2);
    Pump();
    const int before = grid->GetColWidths(c.col);
    const TRect cell = grid->CellRect(c.col, c.title ? 0 : 1);
    const int y = c.title ? cell.top + 4 : (cell.top + cell.bottom) / 2;
    Drag(grid, TPoint{cell.right, y}, TPoint{cell.right + c.dx, y});
    // Widths are kept in characters: a sized column snaps to the next one.
    if (c.grows == 0)
      EXPECT_EQ(grid->GetColWidths(c.col), before) << c.what;
    else
      EXPECT_NEAR(grid->GetColWidths(c.col), before + c.grows, grid->DigitWidth()) << c.what;
    EXPECT_EQ(grid->FFixedSizingIndex, -1) << c.what;
    delete grid;
  }
}

}  // namespace

namespace {

TEST_F(KfPubGridFixedTest, FixedDataColumnsArePaintedInTheTitleColourAndStayWhenScrolled) {
  for (const char16_t* name : {u"ID", u"NAME", u"CITY", u"ZIP"}) FData->FieldByName(name)->SetDisplayWidth(14);
  TProbePubGrid* grid = Grid();
  grid->SetTitleColor(clYellow);
  grid->SetFixedCols(1);
  Pump();
  // Away from the text, near the right end of each cell.
  auto spot = [&](int col) {
    const TRect r = grid->CellRect(col, 1);
    return TPoint{r.right - 4, r.bottom - 3};
  };
  const TPoint fixed = spot(1);
  EXPECT_EQ(Pixel(grid, fixed.x, fixed.y), Argb(clYellow));
  const TPoint scrolling = spot(2);
  EXPECT_EQ(Pixel(grid, scrolling.x, scrolling.y), Argb(grid->GetColor()));
  grid->SetLeftCol(3);
  Pump();
  EXPECT_EQ(grid->CellRect(1, 1).left, grid->CellRect(0, 1).right + 1) << "the fixed column stays";
  EXPECT_EQ(Pixel(grid, fixed.x, fixed.y), Argb(clYellow));
  const TPoint scrolled = spot(3);
  EXPECT_EQ(scrolled.x, scrolling.x) << "the first scrolling place now shows column 3";
  EXPECT_EQ(Pixel(grid, scrolled.x, scrolled.y), Argb(grid->GetColor()));
}

}  // namespace

namespace {

TEST_F(KfPubGridFixedTest, EditableFixedColumnsTakeClicksAndTyping) {
  for (const bool editable : {false, true}) {
    TProbePubGrid* grid = Grid();
    TkfDBGridOptions options = grid->GetOptions().Include(dgAlwaysShowEditor);
    grid->SetOptions(editable ? options.Include(dgFixedEditable) : options);
    grid->SetFixedCols(2);
    grid->SetFocus();
    Pump();
    int clicks = 0;
    grid->OnClick = [&](TObject*) { ++clicks; };
    ClickAt(grid, Mid(grid, 2, 2));
    EXPECT_EQ(grid->GetCol(), editable ? 2 : 3) << editable;
    EXPECT_EQ(FData->FieldByName(u"ID")->GetAsString(), u"2") << "the record moves either way";
    if (editable) {
      EXPECT_GE(clicks, 1);
      TypeText(u"Z");
      Pump();
      Key(VK_UP);
      EXPECT_EQ(FData->GetState(), dsBrowse) << "leaving the record posts it";
      EXPECT_EQ(FData->FieldByName(u"NAME")->GetAsString(), u"Anna");
      FData->Next();
      EXPECT_EQ(FData->FieldByName(u"NAME")->GetAsString(), u"Z") << "the typing went into the fixed column";
    }
    if (FData->GetState() != dsBrowse) FData->Cancel();
    FData->First();
    delete grid;
  }
}

}  // namespace

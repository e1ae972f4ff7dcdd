// Title geometry: own titles and group headers of grouped columns, the
// search strip and its editor, the grid's cell rectangle and hit test.
#include <gtest/gtest.h>

#include "tests/keyflow/grid/KfGridTestSupport.h"

class KfGridTitlesTest : public KfGridTest {
 protected:
  void SetUp() override {
    KfGridTest::SetUp();
    for (const char16_t* name : {u"ID", u"NAME", u"CITY", u"ZIP", u"NOTE"}) FData->FieldDefs().Add(name, ftString, 10);
    FData->Open();
    Row({{u"ID", u"1"}, {u"NAME", u"Anna"}});
    Row({{u"ID", u"2"}, {u"NAME", u"Bert"}});
    FData->First();
  }
  // NAME and CITY form the group "Person"; ZIP's "person" is a group of its own.
  TProbeDBGrid* GroupedGrid() {
    TProbeDBGrid* grid = NewGrid(false);
    grid->GetSelected()->SetText(
        u"ID\t4\tNr\nNAME\t10\tName\tF\tPerson\nCITY\t10\tOrt\tF\tPerson\nZIP\t6\tPLZ\tF\tperson\nNOTE\t10\tNotiz\n");
    grid->SetDataSource(FSource.get());
    Pump();
    return grid;
  }
};

TEST_F(KfGridTitlesTest, OwnTitlesAndGroupHeaders) {
  TProbeDBGrid* grid = GroupedGrid();
  const int title = grid->GetRowHeights(0);
  const int w = 1;  // column lines are on
  struct Case {
    int Col;
    bool Entire;
    int Top;         // of the column's title
    int Start, End;  // of its group, all columns scanned
  };
  const Case cases[] = {
      {1, false, 0, 1, 1},          // no group: the whole cell
      {2, false, title / 2, 2, 3},  // a grouped column's own title is the lower half
      {2, true, 0, 2, 3},           // unless the entire title is asked for
      {3, false, title / 2, 2, 3},
      {4, false, title / 2, 4, 4},  // the group name differs in case only: a group of its own
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "column " << c.Col << " entire " << c.Entire);
    const TRect r = grid->TitleCellRect(c.Col, 0, c.Entire);
    EXPECT_EQ(r.top, c.Top);
    EXPECT_EQ(r.bottom, title);
    EXPECT_EQ(r.right - r.left, grid->GetColWidths(c.Col));
    int start = -1, end = -1;
    const TRect g = grid->GroupNameCellRect(c.Col, 0, start, end, false);
    EXPECT_EQ(start, c.Start);
    EXPECT_EQ(end, c.End);
    if (c.Start == c.End && c.Col == 1) continue;
    int width = -w;
    for (int i = c.Start; i <= c.End; ++i) width += grid->GetColWidths(i) + w;
    EXPECT_EQ(g.left, grid->CellRect(c.Start, 0).left);
    EXPECT_EQ(g.right - g.left, width);
    EXPECT_EQ(g.top, 0);
    EXPECT_EQ(g.bottom, title / 2);
  }
}

TEST_F(KfGridTitlesTest, GroupScanStopsAtTheVisibleColumnsWhenAsked) {
  TProbeDBGrid* grid = GroupedGrid();
  grid->SetWidth(grid->GetColWidths(0) + grid->GetColWidths(3) + 40);
  Pump();
  grid->SetLeftCol(3);
  ASSERT_EQ(grid->GetLeftCol(), 3);
  int start = -1, end = -1;
  grid->GroupNameCellRect(3, 0, start, end, true);
  EXPECT_EQ(start, 3) << "the group's first column is scrolled away";
  const TRect all = grid->GroupNameCellRect(3, 0, start, end, false);
  EXPECT_EQ(start, 2);
  EXPECT_EQ(end, 3);
  // Without fixed data columns the header is measured from the first
  // scrollable column on: it covers the visible part of the group.
  EXPECT_EQ(all.left, grid->CellRect(3, 0).left);
  EXPECT_EQ(all.right, all.left + grid->GetColWidths(3) + 1);
}

TEST_F(KfGridTitlesTest, DraggingAGroupedTitleGrabsHeaderOrColumn) {
  TProbeDBGrid* grid = GroupedGrid();
  const int title = grid->GetRowHeights(0);
  const TRect upper = grid->DragTitleCellRect(2, 5, 1);
  EXPECT_EQ(upper.left, grid->CellRect(2, 0).left);
  EXPECT_EQ(upper.right, grid->CellRect(3, 0).right) << "the whole group";
  EXPECT_EQ(upper.bottom, title);
  const TRect lower = grid->DragTitleCellRect(2, 5, title - 2);
  EXPECT_EQ(lower.top, title / 2);
  EXPECT_EQ(lower.right, grid->CellRect(2, 0).right) << "only the column";
  const TRect plain = grid->DragTitleCellRect(1, 5, 1);
  EXPECT_EQ(plain.top, 0);
  EXPECT_EQ(plain.bottom, title);
  TkfDBGridOptions options = grid->GetOptions();
  grid->SetOptions(options.Exclude(dgTitles));
  const TRect none = grid->DragTitleCellRect(2, 5, 1);
  EXPECT_EQ(none.right - none.left, 0);
  EXPECT_EQ(none.bottom - none.top, 0);
}

TEST_F(KfGridTitlesTest, CellRectAndHitTest) {
  TProbeDBGrid* grid = GroupedGrid();
  grid->SetWidth(grid->GetColWidths(0) + grid->GetColWidths(1) + grid->GetColWidths(2) / 2);
  Pump();
  // A partly shown cell keeps its full width; a cell out of view stays zero.
  const TRect partly = grid->CellRect(2, 1);
  EXPECT_EQ(partly.right - partly.left, grid->GetColWidths(2));
  EXPECT_EQ(partly.bottom - partly.top, grid->GetDefaultRowHeight());
  const TRect outside = grid->CellRect(5, 1);
  EXPECT_EQ(outside.left | outside.top | outside.right | outside.bottom, 0);

  const TRect cell = grid->CellRect(1, 2);
  struct Case {
    int X, Y;
    TGridCoord Expected;
  };
  const Case cases[] = {
      {cell.left + 1, cell.top + 1, {1, 2}},
      {1, 1, {0, 0}},
      {-3, cell.top + 1, {-1, -1}},              // left of the fixed column
      {cell.left + 1, grid->GetClientHeight() - 1, {-1, -1}},  // below the last row
  };
  for (const Case& c : cases) {
    const TGridCoord got = grid->MouseCoord(c.X, c.Y);
    EXPECT_EQ(got, c.Expected) << c.X << "," << c.Y << " gave " << got.X << "," << got.Y;
  }
}

TEST_F(KfGridTitlesTest, SearchRowAndItsEditor) {
  TProbeDBGrid* grid = GroupedGrid();
  const int plain = grid->GetRowHeights(0);
  const int strip = grid->GetTitleTextHeight();
  grid->layouts = 0;
  grid->SetShowSearchRow(true);
  EXPECT_EQ(grid->GetRowHeights(0), plain + strip);
  grid->SetShowSearchRow(true);
  EXPECT_EQ(grid->layouts, 2) << "the same value lays the grid out again";

  const TRect title = grid->TitleCellRect(2, 0, false);
  EXPECT_EQ(title.bottom, plain);
  EXPECT_EQ(title.top, plain / 2);
  const TRect search = grid->SearchCellRect(2, 0);
  EXPECT_EQ(search.top, plain);
  EXPECT_EQ(search.bottom, plain + strip);

  grid->ColumnByName(u"CITY")->SetSearchValue(u"Köln");
  grid->ShowSearchEditor(2);
  TkfGridSearchEditor* editor = grid->GetSearchEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(grid->GetSearchMode());
  EXPECT_EQ(grid->GetSelectedIndex(), 2);
  EXPECT_EQ(editor->FieldName, u"CITY");
  EXPECT_EQ(editor->Column, 2);
  EXPECT_EQ(editor->GetText(), u"Köln");
  const TRect strip3 = grid->SearchCellRect(3, 0);
  EXPECT_EQ(editor->GetLeft(), strip3.left);
  EXPECT_EQ(editor->GetTop(), strip3.top);

  // Typing and leaving keeps the text as the column's search value.
  editor->SetText(u"Bonn");
  grid->SetFocus();
  Pump();
  EXPECT_EQ(grid->ColumnByName(u"CITY")->GetSearchValue(), u"Bonn");
  EXPECT_FALSE(grid->GetSearchMode());
  // Another column's search while one is open takes the open one's text first.
  grid->ShowSearchEditor(1);
  editor->SetText(u"Anna");
  grid->ShowSearchEditor(3);
  EXPECT_EQ(grid->ColumnByName(u"NAME")->GetSearchValue(), u"Anna");
  EXPECT_EQ(editor->FieldName, u"ZIP");
}

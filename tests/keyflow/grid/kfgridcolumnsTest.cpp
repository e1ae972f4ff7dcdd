// The column list Selected: its attribute routines, the widths the layout
// reads from it and writes back into it (also proportionally), the column
// objects over it, and a grid over an SQLite table the sqlite3 client made.
#include <gtest/gtest.h>

#include "keyflow/grid/kfdbgrid.h"
#include "platform/data/DBTables.h"
#include "platform/gdi/Gdi.h"
#include "tests/keyflow/grid/KfGridTestSupport.h"
#include "tests/platform/data/ClientTestSupport.h"

namespace {

// ---- the attribute routines

TEST(KfSelectedAttribute, WritingOneAttributeRebuildsTheEntry) {
  // An entry is split by tabs into field name, width in characters, title, read-only flag (T or F)
  // and group name; items at the end may be absent.
  struct Case {
    const char16_t* entry;
    const char16_t* field;
    TkfSelectedAttribute kind;
    const char16_t* value;
    const char16_t* result;
  };
  // A write puts the entry together again from its known items. A missing read-only flag becomes
  // F, an empty group drops its item, and anything after the group is lost. Writing the field name
  // does not rename the entry, yet still rebuilds it. Names are matched ignoring case, with Ä
  // equal to ä, but ß does not match SS, so that entry stays untouched.
  const Case cases[] = {
      {u"NAME\t10\tName", u"name", kfsaDisplayLabel, u"Nachname", u"NAME\t10\tNachname\tF"},
      {u"NAME\t10\tName\tT", u"NAME", kfsaDisplayWidth, u"25", u"NAME\t25\tName\tT"},
      {u"NAME\t10\tName", u"NAME", kfsaReadOnly, u"T", u"NAME\t10\tName\tT"},
      {u"NAME\t10\tName", u"NAME", kfsaGroupName, u"Person", u"NAME\t10\tName\tF\tPerson"},
      {u"NAME\t10\tName\tF\tPerson", u"NAME", kfsaGroupName, u"", u"NAME\t10\tName\tF"},
      {u"NAME\t10\tName\tF\tPerson\textra", u"NAME", kfsaFieldName, u"X", u"NAME\t10\tName\tF\tPerson"},
      {u"NAME\t10\tName", u"OTHER", kfsaDisplayLabel, u"X", u"NAME\t10\tName"},
      {u"STRASSE\t10\tStraße", u"straße", kfsaDisplayLabel, u"X", u"STRASSE\t10\tStraße"},
      {u"ÄRA\t4\tÄra", u"ÄRa", kfsaDisplayWidth, u"6", u"ÄRA\t6\tÄra\tF"},
  };
  for (const Case& c : cases) {
    TStringList list;
    // A neighbour that must come through unchanged, which shows that only the matching entry is
    // rewritten.
    list.Add(u"FIRST\t1\tErste");
    list.Add(c.entry);
    // With -1 as the position the entry is looked up by field name; the move test below does the
    // opposite and passes an empty name with a position.
    kfSetSelectedAttribute(&list, c.field, c.value, -1, c.kind);
    EXPECT_EQ(list.Get(1), c.result) << StringToUtf8(c.entry);
    EXPECT_EQ(list.Get(0), u"FIRST\t1\tErste");
  }
}

TEST(KfSelectedAttribute, ReadingGivesEachItemOrLeavesTheValue) {
  TStringList list;
  list.SetText(u"NAME\t10\tName\nCITY\t8\tOrt\tT\tAdresse\n");
  struct Case {
    const char16_t* field;
    TkfSelectedAttribute kind;
    const char16_t* value;
  };
  // Missing items read as defaults, F for the flag and empty for the group. A field that is not in
  // the list leaves the caller's variable alone.
  const Case cases[] = {
      {u"city", kfsaFieldName, u"CITY"},   {u"CITY", kfsaDisplayWidth, u"8"}, {u"CITY", kfsaDisplayLabel, u"Ort"},
      {u"CITY", kfsaReadOnly, u"T"},       {u"CITY", kfsaGroupName, u"Adresse"}, {u"NAME", kfsaReadOnly, u"F"},
      {u"NAME", kfsaGroupName, u""},       {u"NONE", kfsaDisplayLabel, u"unchanged"},
  };
  for (const Case& c : cases) {
    // Set afresh in each round, so that a value from the previous case cannot pass for a result.
    String value = u"unchanged";
    kfGetSelectedAttribute(&list, c.field, c.kind, value);
    EXPECT_EQ(value, c.value) << StringToUtf8(c.field) << " " << c.kind;
  }
}

TEST(KfSelectedAttribute, MovingAnEntry) {
  struct Case {
    int from;
    const char16_t* to;
    const char16_t* order;
  };
  // The target is the place in the finished list: moving entry 3 to 0 turns ABCD into DABC. A
  // target past the end, such as 9, means the last place, and a text that is no number moves
  // nothing.
  const Case cases[] = {
      {3, u"0", u"DABC"}, {0, u"3", u"BCDA"}, {2, u"2", u"ABCD"}, {1, u"9", u"ACDB"}, {1, u"x", u"ABCD"},
  };
  for (const Case& c : cases) {
    TStringList list;
    for (const char16_t* name : {u"A", u"B", u"C", u"D"}) list.Add(String(name) + u"\t1\t" + name);
    kfSetSelectedAttribute(&list, String(), c.to, c.from, kfsaIndex);
    String order;
    for (int i = 0; i < list.GetCount(); ++i) order += list.Get(i).substr(0, 1);
    EXPECT_EQ(order, c.order) << c.from << " to " << StringToUtf8(c.to);
  }
}

// ---- grids

class KfGridColumnsTest : public KfGridTest {
 protected:
  void SetUp() override {
    KfGridTest::SetUp();
    FData->FieldDefs().Add(u"ID", ftInteger);
    FData->FieldDefs().Add(u"NAME", ftString, 20);
    FData->FieldDefs().Add(u"CITY", ftString, 20);
    FData->Open();
    Row({{u"ID", u"1"}, {u"NAME", u"Anna"}, {u"CITY", u"Köln"}});
    FData->First();
  }
  // Where the last proportional column ends: the client width less one
  // pixel, and less room for the vertical bar while it is not shown.
  static int RoomForColumns(TkfCustomDBGrid* grid) {
    // Borders alone also make the client area narrower, so only a difference of more than nine
    // pixels counts as a visible scroll bar.
    const bool barShown = grid->GetWidth() - grid->GetClientWidth() > 9;
    // With a client width of 396, no bar and a thumb of 17, the columns end at 396 - 1 - 18 = 377;
    // with the bar shown, only the one pixel is taken off.
    return grid->GetClientWidth() - 1 - (barShown ? 0 : GetSystemMetrics(SM_CXHTHUMB) + 1);
  }
  // List and options are set before the data source is attached, so the first layout with data
  // already works from them.
  TProbeDBGrid* SelectedGrid(const char16_t* selected, TkfDBGridOptions extra = {}) {
    TProbeDBGrid* grid = NewGrid(false);
    grid->GetSelected()->SetText(selected);
    grid->SetOptions(grid->GetOptions() + extra);
    grid->SetDataSource(FSource.get());
    return grid;
  }
};

TEST_F(KfGridColumnsTest, WidthsFromTheListAndTheTitles) {
  TProbeDBGrid* grid = SelectedGrid(u"ID\t3\tNr\nNAME\tbreit\tName\nCITY\t2\tDer Ort der Geburt~Ort\n");
  // A column is its number of characters times the digit width, plus 4 pixels. Column 0 is the
  // indicator, so the list's first entry is grid column 1.
  const int digit = grid->DigitWidth();
  EXPECT_EQ(grid->GetColWidths(1), 3 * digit + 4);
  // A width that is no number is passed over: the field's own width (20) stands.
  EXPECT_EQ(grid->GetColWidths(2), 20 * digit + 4);
  // The tilde breaks the title into two lines, and the longer line alone decides the width needed.
  const int title = TextWidth(grid->GetTitleFont(), u"Der Ort der Geburt") + 4;
  // If the title were no wider than two characters, the checks on both sides of this option could
  // not be told apart.
  ASSERT_GT(title, 2 * digit + 4);
  EXPECT_EQ(grid->GetColWidths(3), title) << "the long title widens its column";

  TkfDBGridOptions options = grid->GetOptions();
  grid->SetOptions(options.Include(dgNoLimitColSize));
  grid->LayoutChanged();
  EXPECT_EQ(grid->GetColWidths(3), 2 * digit + 4) << "unless the size is not limited";
}

// Widths come from an editable file: a huge one is taken as 1000 characters
// (the pixel count would overflow), a negative one is bounded the same way.
TEST_F(KfGridColumnsTest, HugeStoredWidthsAreBounded) {
  // The option keeps titles from widening the columns, so only the stored number counts. With a
  // digit of 8 pixels, 888888888 characters would need about 7.1 billion pixels, more than an int
  // holds. The third entry sits exactly on the bound and must pass unchanged.
  TProbeDBGrid* grid = SelectedGrid(u"ID\t888888888\nNAME\t-888888888\nCITY\t1000\n", {dgNoLimitColSize});
  const int digit = grid->DigitWidth();
  EXPECT_EQ(grid->GetColWidths(1), 1000 * digit + 4);
  EXPECT_EQ(grid->GetColWidths(3), 1000 * digit + 4);
  // A negative width may not yield any room for text, so at most the 4 extra pixels remain.
  EXPECT_LE(grid->GetColWidths(2), 4);
}

TEST_F(KfGridColumnsTest, ReadOnlyColumnsAndFieldsTakeNoTabStop) {
  // ID is read-only through its field although its entry has no flag, NAME through the T in its
  // entry; either one is enough to take the tab stop away.
  FData->FieldByName(u"ID")->SetReadOnly(true);
  TProbeDBGrid* grid = SelectedGrid(u"ID\t3\tNr\nNAME\t5\tName\tT\nCITY\t5\tOrt\tF\n");
  EXPECT_FALSE(grid->GetTabStops(1));
  EXPECT_FALSE(grid->GetTabStops(2));
  EXPECT_TRUE(grid->GetTabStops(3));
}

// Widths the user drags are written back as characters into the width item
// alone: whatever else an entry holds stays as it was.
TEST_F(KfGridColumnsTest, DraggedWidthsGoBackIntoTheList) {
  TProbeDBGrid* grid = SelectedGrid(u"ID\t3\nNAME\t5\tName\tT\tPerson\tmore\nCITY\t5\tOrt\n");
  const int digit = grid->DigitWidth();
  struct Case {
    int col;
    int pixels;
    const char16_t* entry;
  };
  // Pixels become characters by taking off 4 and dividing by the digit width, rounding down: the
  // half digit in the third case is dropped and 12 is stored. Unlike the attribute routine above,
  // this path adds no F and keeps the item after the group.
  const Case cases[] = {
      {1, 10 * digit + 4, u"ID\t10"},
      {2, 7 * digit + 4, u"NAME\t7\tName\tT\tPerson\tmore"},
      {3, 12 * digit + 4 + digit / 2, u"CITY\t12\tOrt"},
  };
  for (const Case& c : cases) {
    grid->SetColWidths(c.col, c.pixels);
    EXPECT_EQ(grid->GetSelected()->Get(c.col - 1), c.entry);
  }
  EXPECT_EQ(grid->ColumnByName(u"ID")->GetDisplayLabel(), u"ID") << "no title item: the field's label";
  // The number written back must lead to the same pixels again, or the column would creep with
  // each save.
  EXPECT_EQ(grid->GetColWidths(1), 10 * digit + 4);
}

// An entry laid out and written back unchanged: the widths are read and
// saved again, nothing else of the entry changes.
TEST_F(KfGridColumnsTest, EntriesLaidOutAndSavedAgain) {
  struct Case {
    const char16_t* entry;
    const char16_t* saved;
  };
  // Widths are normalised on the way back: 0012 becomes 12, while a text that is no number and an
  // empty item both take the field's own width of 20. The empty title in the fourth case stays an
  // empty item, because dropping it would shift the F into its place.
  const Case cases[] = {
      {u"NAME\t8", u"NAME\t8"},
      {u"NAME\t8\tName", u"NAME\t8\tName"},
      {u"NAME\t8\tName\tT\tPerson\tmore", u"NAME\t8\tName\tT\tPerson\tmore"},
      {u"name\t0012\t\tF", u"name\t12\t\tF"},
      {u"NAME\tbreit\tName", u"NAME\t20\tName"},
      {u"NAME\t\tName", u"NAME\t20\tName"},
  };
  for (const Case& c : cases) {
    TProbeDBGrid* grid = SelectedGrid(c.entry);
    TkfDBGridOptions options = grid->GetOptions();
    grid->SetOptions(options.Include(dgNoLimitColSize));
    // Starts the writing back without a drag, so the list receives just the widths the layout read
    // from it.
    grid->ColWidthsChanged();
    EXPECT_EQ(grid->GetSelected()->Get(0), c.saved) << StringToUtf8(c.entry);
    // The grid goes before the next round, so no earlier one stays attached to the shared data
    // source.
    delete grid;
  }
}

TEST_F(KfGridColumnsTest, DraggedWidthsGoIntoTheFieldsWithTFields) {
  TProbeDBGrid* grid = NewGrid();
  grid->SetDataSource(FSource.get());
  const int digit = grid->DigitWidth();
  // No column list is given here, so the columns come straight from the data set's fields and the
  // new width is kept in the field itself.
  grid->SetColWidths(2, 9 * digit + 4);
  EXPECT_EQ(FData->FieldByName(u"NAME")->GetDisplayWidth(), 9);
}

TEST_F(KfGridColumnsTest, ProportionalWidthsFillTheGrid) {
  TProbeDBGrid* grid =
      SelectedGrid(u"ID\t4\tNr\nNAME\t12\tName\nCITY\t8\tOrt\n", {dgProportionalColResize});
  const int digit = grid->DigitWidth();
  // The narrowest width may leave nothing for the last column, which then shrinks to zero; the
  // right edge is compared only while that column is visible.
  for (int width : {400, 250, 90}) {
    grid->SetWidth(width);
    grid->LayoutChanged();
    // Starting at -1 yields a pixel position: widths of 10 and 20 with their lines give -1 + 11 +
    // 21 = 31, the pixel of the last line.
    int right = -1;
    for (int c = 0; c < grid->GetColCount(); ++c) right += grid->GetColWidths(c) + 1;
    const int last = grid->GetColWidths(grid->GetColCount() - 1);
    EXPECT_GE(last, 0);
    if (last > 0) {
      EXPECT_EQ(right, RoomForColumns(grid)) << width;
    }
    // The indicator and the last column are left out. The last one takes up the remaining pixels,
    // so it need not be a whole number of characters; the others must be, with at least two.
    for (int c = 1; c < grid->GetColCount() - 1; ++c) {
      EXPECT_EQ((grid->GetColWidths(c) - 4) % digit, 0) << width << " column " << c;
      EXPECT_GE(grid->GetColWidths(c), 2 * digit + 4);
      String chars;
      kfGetSelectedAttribute(grid->GetSelected(), grid->GetFields(c - 1)->GetFieldName(), kfsaDisplayWidth, chars);
      // List and layout have to agree, since the next layout starts from the stored characters.
      EXPECT_EQ(StrToInt(chars), (grid->GetColWidths(c) - 4) / digit);
    }
  }
}

// The user sizes a column: the columns right of it share what is left, and
// sizing the last column of a group shares the change among the group.
TEST_F(KfGridColumnsTest, SizingAColumnWithProportionalWidths) {
  TProbeDBGrid* grid =
      SelectedGrid(u"ID\t4\tNr\nNAME\t10\tName\tF\tPerson\nCITY\t10\tOrt\tF\tPerson\n", {dgProportionalColResize});
  const int digit = grid->DigitWidth();
  const int room = RoomForColumns(grid);
  auto rightEdge = [&] {
    int right = -1;
    for (int c = 0; c < grid->GetColCount(); ++c) right += grid->GetColWidths(c) + 1;
    return right;
  };
  // The grid must be exactly full at the start, otherwise the edge after the drag would prove
  // nothing.
  ASSERT_EQ(rightEdge(), room);

  // These two members stand in for a drag in progress: the column being sized and its width
  // beforehand. They are set before SetColWidths, which needs the old width to know how much there
  // is to share.
  grid->FSizingIndex = 1;
  grid->FPriorSizingWidth = grid->GetColWidths(1);
  grid->SetColWidths(1, grid->FPriorSizingWidth + 5 * digit);
  EXPECT_EQ(grid->GetColWidths(1), grid->FPriorSizingWidth + 5 * digit);
  EXPECT_EQ(rightEdge(), room);

  // Taken after the first drag, because that one has already changed both columns of the group.
  const int name = grid->GetColWidths(2);
  const int city = grid->GetColWidths(3);
  grid->FSizingIndex = 3;
  grid->FPriorSizingWidth = city;
  grid->SetColWidths(3, city + 4 * digit);
  EXPECT_GT(grid->GetColWidths(2), name) << "the group's first column takes its share";
  // The dragged width is laid out in whole characters first.
  EXPECT_NEAR(grid->GetColWidths(2) + grid->GetColWidths(3), name + city + 4 * digit, digit);
  // Ends the simulated drag; later width changes would otherwise still count as sizing column 3.
  grid->FSizingIndex = -1;
}

TEST_F(KfGridColumnsTest, TheLastColumnFillsTheGridButNeverShrinks) {
  TProbeDBGrid* grid = SelectedGrid(u"ID\t3\tNr\nNAME\t5\tName\n");
  const int thumb = GetSystemMetrics(SM_CXHTHUMB);
  grid->SizeLastColumn();
  // The 3 stands for the lines of the three columns. What stays free is the thumb width plus 5
  // pixels: in a grid 300 wide with a thumb of 17, the columns end at 278.
  const int used = grid->GetColWidths(0) + grid->GetColWidths(1) + grid->GetColWidths(2) + 3;
  EXPECT_EQ(used + thumb + 5, grid->GetWidth());

  // This column alone uses up the room, so filling the rest would make the last column narrower;
  // it has to keep its width instead.
  grid->SetColWidths(1, 500);
  const int last = grid->GetColWidths(2);
  grid->SizeLastColumn();
  EXPECT_EQ(grid->GetColWidths(2), last);
}

TEST_F(KfGridColumnsTest, AutoSizeFitsTheShownTexts) {
  Row({{u"ID", u"2"}, {u"NAME", u"Maximilian-Alexander"}, {u"CITY", u"Ulm"}});
  FData->First();
  TProbeDBGrid* grid = SelectedGrid(u"ID\t3\tNr\nNAME\t2\tName\nCITY\t40\tOrt\n");
  const int digit = grid->DigitWidth();
  const int widest = TextWidth(grid->GetFont(), u"Maximilian-Alexander") + 4;
  grid->AutoSizeColumn(2);
  // The pixels needed are divided down to whole characters: with a text of 131 pixels and a digit
  // of 7, (131 + 4) / 7 stores 19.
  EXPECT_EQ(grid->ColumnByName(u"NAME")->GetDisplayWidth(), widest / digit);
  grid->AutoSizeColumn(3);
  // Fitting also narrows: the 40 characters shrink to the longest text shown in the column, which
  // is not the one in the current record's neighbour row.
  EXPECT_EQ(grid->ColumnByName(u"CITY")->GetDisplayWidth(), (TextWidth(grid->GetFont(), u"Köln") + 4) / digit);

  // Never widened beyond half the grid.
  grid->SetWidth(widest * 2 - 2);
  grid->ColumnByName(u"NAME")->SetDisplayWidth(2);
  grid->AutoSizeColumn(2);
  // Half of the grid is now one pixel less than the text needs, so the request is refused
  // altogether and the 2 stays, rather than being cut to the limit.
  EXPECT_EQ(grid->ColumnByName(u"NAME")->GetDisplayWidth(), 2);
}

// ---- column objects

TEST_F(KfGridColumnsTest, ColumnsByNameAndTheDummy) {
  TProbeDBGrid* grid = SelectedGrid(u"ID\t3\tNr\nNAME\t8\tName\n");
  EXPECT_EQ(grid->ColumnByName(u"name"), grid->ColItemAt(1));
  TkfColumn* dummy = grid->ColumnByName(u"NOWHERE");
  EXPECT_EQ(dummy, grid->GetDummyColumn());
  EXPECT_EQ(grid->ColumnForDataCol(7), dummy);
  dummy->SetDisplayLabel(u"X");
  dummy->SetDisplayWidth(9);
  dummy->SetGroupName(u"G");
  dummy->SetVisible(true);
  EXPECT_EQ(dummy->GetDisplayLabel(), u"");
  EXPECT_EQ(dummy->GetDisplayWidth(), 0);
  EXPECT_FALSE(dummy->GetVisible());
  EXPECT_EQ(Lines(grid->GetSelected()), (std::vector<String>{u"ID\t3\tNr", u"NAME\t8\tName"}));

  TkfColumn* name = grid->ColumnByName(u"NAME");
  // Hiding removes the entry from the list but keeps the column object, so the pointer held here
  // remains valid.
  name->MakeVisible(false);
  EXPECT_EQ(grid->ColumnByName(u"Name"), name) << "hidden columns are found too";
  EXPECT_EQ(Lines(grid->GetSelected()), (std::vector<String>{u"ID\t3\tNr"}));
  name->MakeVisible(true);
  // The entry is put together anew when the column comes back, which is why it now carries the F
  // it did not have before.
  EXPECT_EQ(Lines(grid->GetSelected()), (std::vector<String>{u"ID\t3\tNr", u"NAME\t8\tName\tF"}));
}

TEST_F(KfGridColumnsTest, ColumnAttributesWriteTheList) {
  TProbeDBGrid* grid = SelectedGrid(u"ID\t3\tNr\nNAME\t8\tName\nCITY\t5\tOrt\n");
  TkfColumn* city = grid->ColumnByName(u"CITY");
  city->SetDisplayLabel(u"Wohnort");
  city->SetDisplayWidth(11);
  city->SetReadOnly(true);
  city->SetGroupName(u"Adresse");
  // The four setters each changed one item of the same entry, and none undid the work of the one
  // before.
  EXPECT_EQ(grid->GetSelected()->Get(2), u"CITY\t11\tWohnort\tT\tAdresse");
  EXPECT_EQ(city->GetDisplayWidth(), 11);
  // The title still sets a lower limit, so the wider of text width and title width is expected.
  EXPECT_EQ(grid->GetColWidths(3),
            std::max(11 * grid->DigitWidth() + 4, TextWidth(grid->GetTitleFont(), u"Wohnort") + 4));
  EXPECT_TRUE(city->GetReadOnly());
  EXPECT_EQ(city->GetGroupName(), u"Adresse");
  // Moving the column moves its entry, and the entry that stood there slides on by one.
  city->SetIndex(0);
  EXPECT_EQ(city->GetIndex(), 0);
  EXPECT_EQ(grid->ColumnByName(u"ID")->GetIndex(), 1);
}

TEST_F(KfGridColumnsTest, AddingAndRemovingFields) {
  TProbeDBGrid* grid = SelectedGrid(u"ID\t3\tNr\n");
  struct Case {
    const char16_t* field;
    int position;
    std::vector<String> list;
  };
  // The cases build on one another: the list one leaves behind is where the next begins. A field
  // already present is not added twice, a position past the end means the end, and a name the data
  // set does not know gets width 10 instead of the field's width.
  const Case cases[] = {
      {u"id", -1, {u"ID\t3\tNr"}},
      {u"CITY", 0, {u"CITY\t20\tCITY", u"ID\t3\tNr"}},
      {u"NAME", 99, {u"CITY\t20\tCITY", u"ID\t3\tNr", u"NAME\t20\tNAME"}},
      {u"Üblich", 1, {u"CITY\t20\tCITY", u"Üblich\t10\tÜblich", u"ID\t3\tNr", u"NAME\t20\tNAME"}},
  };
  for (const Case& c : cases) {
    grid->AddField(c.field, c.position, false);
    EXPECT_EQ(Lines(grid->GetSelected()), c.list) << StringToUtf8(c.field);
  }
  // Names are matched ignoring case here as well, umlauts included; removing a name that is not in
  // the list does nothing.
  grid->RemoveField(u"ÜBLICH", false);
  grid->RemoveField(u"NOWHERE", false);
  EXPECT_EQ(Lines(grid->GetSelected()), (std::vector<String>{u"CITY\t20\tCITY", u"ID\t3\tNr", u"NAME\t20\tNAME"}));
}

TEST_F(KfGridColumnsTest, MovingAColumnMovesItsEntry) {
  TProbeDBGrid* grid = SelectedGrid(u"ID\t3\tNr\nNAME\t8\tName\nCITY\t5\tOrt\n");
  std::vector<std::pair<int, int>> moves;
  grid->OnColumnMoved = [&](TObject*, int from, int to) { moves.emplace_back(from, to); };
  grid->MoveColumn(3, 1);
  EXPECT_EQ(Lines(grid->GetSelected()),
            (std::vector<String>{u"CITY\t5\tOrt", u"ID\t3\tNr", u"NAME\t8\tName"}));
  EXPECT_EQ(Columns(grid), (std::vector<String>{u"CITY", u"ID", u"NAME"}));
  // The event counts data columns from zero without the indicator, so moving grid column 3 to 1 is
  // reported as 2 to 0.
  EXPECT_EQ(moves, (std::vector<std::pair<int, int>>{{2, 0}}));
}

TEST_F(KfGridColumnsTest, MovingAColumnMovesItsFieldWithTFields) {
  TProbeDBGrid* grid = NewGrid();
  grid->SetDataSource(FSource.get());
  std::vector<std::pair<int, int>> moves;
  grid->OnColumnMoved = [&](TObject*, int from, int to) { moves.emplace_back(from, to); };
  grid->MoveColumn(1, 3);
  // Without a column list the order is that of the fields, so the data set itself is rearranged,
  // and other users of it see the new order.
  EXPECT_EQ(FData->Fields()[2]->GetFieldName(), u"ID");
  EXPECT_EQ(Columns(grid), (std::vector<String>{u"NAME", u"CITY", u"ID"}));
  EXPECT_EQ(moves, (std::vector<std::pair<int, int>>{{0, 2}}));
}

// ---- an SQLite table

class KfGridSQLiteTest : public KfGridTest {};

TEST_F(KfGridSQLiteTest, ColumnsAndEditsOnAClientTable) {
  orv::test::TTestDatabase db("sqlite");
  const String name = db.Table("PEOPLE");
  // The client works on the same database from outside, so this connection is closed while it runs
  // and opened again afterwards.
  db.Database().Close();
  const std::string table = StringToUtf8(name);
  orv::test::RunClient(db, "CREATE TABLE " + table +
                               " (ID INTEGER PRIMARY KEY, NAME VARCHAR(30), CITY VARCHAR(30));"
                               "INSERT INTO " + table + " VALUES (1, 'Zoë', 'Zürich'), (2, '李雷', '北京');");
  db.Database().Open();
  auto people = std::make_unique<TTable>(nullptr);
  people->SetDatabaseName(u"TESTDB");
  people->SetTableName(name);
  people->Open();
  FSource->SetDataSet(people.get());

  TProbeDBGrid* grid = NewGrid(false);
  // The lower-case names must find the table's upper-case fields. PHONE has no field: it gets no
  // column, but its entry stays in the list, which still counts three.
  grid->GetSelected()->SetText(u"city\t6\tStadt 🏙\nPHONE\t9\tTelefon\nname\t5\tName\n");
  grid->SetDataSource(FSource.get());
  EXPECT_EQ(Columns(grid), (std::vector<String>{u"CITY", u"NAME"}));
  EXPECT_EQ(grid->ColumnByName(u"CITY")->GetDisplayLabel(), u"Stadt 🏙");
  // Data columns are counted from zero, so 1 is NAME, the second visible column, although its
  // entry is the third in the list.
  EXPECT_EQ(grid->GetFieldValue(1), u"Zoë");
  EXPECT_EQ(grid->GetSelected()->GetCount(), 3);

  grid->SetSelectedField(people->FieldByName(u"CITY"));
  grid->Type(u"Genève");
  // The typed text is still in the editor at this point. It must reach the field before Post, or
  // the record would be saved without it.
  grid->FlushChanges();
  people->Post();
  // The source lets go of the table first, because the table is destroyed at the end of this test
  // while the source belongs to the fixture.
  FSource->SetDataSet(nullptr);
  people->Close();
  db.Database().Close();
  // Read back through the client, so the result comes from the stored data and not from the grid's
  // or the table's buffers; the second row shows that only the edited record changed.
  EXPECT_EQ(orv::test::RunClient(db, "SELECT CITY FROM " + table + " ORDER BY ID;"), "Genève\n北京");
  db.Database().Open();
}

}  // namespace

// The grid's layout and record window: row heights, the link's buffer sized
// to the visible rows, the vertical bar following the record number, the bar
// worked with the mouse (arrows, page areas, thumb) and by its messages (top,
// bottom) on the in-memory data set and on a SQLite table the sqlite3 client
// made, and the row, column and top-row notifications.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/data/DBTables.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/Surface.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/win/HeadlessDisplay.h"
#include "platform/win/WinUser.h"
#include "tests/keyflow/grid/KfGridTestSupport.h"

namespace {

// A data set that cannot tell record numbers.
class TUnsequencedDataSet : public TMemoryDataSet {
 public:
  using TMemoryDataSet::TMemoryDataSet;
  // Makes the grid's vertical bar give up record numbers: the tests then expect a range of 0 to 4
  // with the position at 0, 2 or 4 for first, in between and last.
  bool IsSequenced() const override { return false; }
};

// A data set whose bookmarks cannot be ordered: every comparison answers 2.
class TUnorderedDataSet : public TMemoryDataSet {
 public:
  using TMemoryDataSet::TMemoryDataSet;
  // An empty bookmark still goes to the base comparison, so only two real bookmarks answer 2. That
  // holds even when both name the same record, which is why a plain refresh can look like a row
  // change to a grid that takes 2 for a difference.
  int CompareBookmarks(const TBookmark& a, const TBookmark& b) const override {
    return a.empty() || b.empty() ? TMemoryDataSet::CompareBookmarks(a, b) : 2;
  }
};

// Measures the font on a canvas of its own, away from the grid, so the heights a test expects do
// not come from the code under test.
int TextHeight(TFont* font) {
  TBitmap bitmap;
  bitmap.GetCanvas()->SetFont(font);
  return bitmap.GetCanvas()->TextHeight(u"W");
}

// Reads back the bar the window really has, not the grid's idea of it. Only range, page and
// position are asked for; a field outside the mask keeps its zero.
SCROLLINFO VertBar(TWinControl* control) {
  SCROLLINFO si{};
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  GetScrollInfo(control->GetHandle(), SB_VERT, &si);
  return si;
}

}  // namespace

class KfGridLayoutTest : public KfGridTest {
 protected:
  // Expects a closed data set, since the field definitions must be there before it opens. Records
  // are appended in order, so the ID, the number in NAME and the record number agree: record 7 has
  // ID 7 and "Name 7".
  void Fill(TMemoryDataSet* data, int count) {
    data->FieldDefs().Add(u"ID", ftInteger);
    data->FieldDefs().Add(u"NAME", ftString, 20);
    data->Open();
    for (int i = 1; i <= count; ++i) {
      data->Append();
      data->FieldByName(u"ID")->SetAsInteger(i);
      data->FieldByName(u"NAME")->SetAsString(u"Name " + IntToStr(i));
      data->Post();
    }
    // Appending leaves the cursor on the last record; the tests count their moves from record 1.
    data->First();
  }
  // Shows whatever the source points to at the time of the call, so a test with a data set of its
  // own must set it on the source first. Pending messages are worked off before the grid is
  // returned, so its sizes can be read at once.
  TProbeDBGrid* Grid(TDataSource* source) {
    TProbeDBGrid* grid = NewGrid();
    grid->SetDataSource(source);
    Pump();
    return grid;
  }
  // The record window as the grid and its link see it.
  static void ExpectWindowFollows(TProbeDBGrid* grid, const char* what) {
    // Meant for sequenced data sets with at least one record, because the bar is compared with the
    // record number itself. Tests whose bar shows only first, middle or last check it on their
    // own.
    SCOPED_TRACE(what);
    TkfGridDataLink* link = grid->GetDataLink();
    TDataSet* data = link->GetDataSet();
    // When the records fill the link's buffer, the buffer must be exactly as long as the visible
    // rows. With fewer records, say 3 in a buffer of 8, only the rows that hold records count as
    // visible, so the buffer is the longer one.
    if (link->GetRecordCount() == link->GetBufferCount())
      EXPECT_EQ(link->GetBufferCount(), grid->GetVisibleRowCount());
    else
      EXPECT_GT(link->GetBufferCount(), grid->GetVisibleRowCount());
    // Row 0 holds the titles, so data rows are shifted by one: 3 records make 4 rows, and active
    // record 0 sits in row 1.
    EXPECT_EQ(grid->GetRowCount(), link->GetRecordCount() + 1);
    EXPECT_EQ(grid->GetRow(), link->GetActiveRecord() + 1);
    EXPECT_EQ(VertBar(grid).nPos, data->GetRecNo());
  }
  // A press on the grid's vertical bar, `along` pixels from its top.
  void ClickBar(TProbeDBGrid* grid, int along) {
    // The bar lies to the right of the client area, so its middle is half a bar's width past the
    // client width. `along` must pick an arrow or a free stretch of the track; which one it hits
    // depends on the height and on where the thumb stands.
    Click(grid, grid->GetClientWidth() + GetSystemMetrics(SM_CXVSCROLL) / 2, along);
  }
  // The bar's width also serves as the height of its arrows, which are taken to be square.
  int Arrow() const { return GetSystemMetrics(SM_CXVSCROLL); }
  // Drags the bar's thumb from where the bar shows it to `along`.
  void DragThumb(TProbeDBGrid* grid, int along) {
    // Works out where the thumb is drawn from the bar's own numbers. Take a client height of 200,
    // arrows of 17 and a bar from 1 to 49 with page 10 at position 40. The track is 200 - 34 =
    // 166, the thumb 166 * 10 / 49 = 33 and the span 49 - 10 + 1 - 1 = 39. The thumb's top is then
    // 17 + 133 * 39 / 39 = 150, and its lower edge at 183 touches the bottom arrow.
    const SCROLLINFO bar = VertBar(grid);
    const int track = grid->GetClientHeight() - 2 * Arrow();
    const int range = bar.nMax - bar.nMin + 1;
    // A long data set would give a thumb of a few pixels or none, so the system's smallest thumb
    // size is the lower limit. Without it the press could miss the thumb.
    const int thumb = std::max(track * static_cast<int>(bar.nPage) / range, GetSystemMetrics(SM_CYVTHUMB));
    const int span = bar.nMax - static_cast<int>(bar.nPage) + 1 - bar.nMin;
    // The span is 0 when everything fits on one page, as with one record, a range of 1 to 1 and
    // page 1; the lower limit of 1 keeps the division valid.
    const int thumbTop = Arrow() + (track - thumb) * (bar.nPos - bar.nMin) / std::max(1, span);
    const int x = grid->GetClientWidth() + Arrow() / 2;
    // The thumb is gripped at its middle, which leaves room for rounding on both sides. Press,
    // move and release are each pumped separately, so the bar handles the press before the pointer
    // moves and the move before the button goes up.
    const TPoint from = grid->ClientToScreen(TPoint{x, thumbTop + thumb / 2});
    const TPoint to = grid->ClientToScreen(TPoint{x, along});
    InjectMouseMove(from.x, from.y);
    InjectMouseButton(TMouseButtonId::Left, true, from.x, from.y);
    Pump();
    InjectMouseMove(to.x, to.y);
    Pump();
    InjectMouseButton(TMouseButtonId::Left, false, to.x, to.y);
    Pump();
    FClock.Advance(1000);
  }
};

TEST_F(KfGridLayoutTest, RowHeightsFollowFontsPercentAndLines) {
  struct Case {
    int Percent;
    bool RowLines;
    int TitleLines;
  };
  // The second and third cases share a percentage and differ in row lines and title lines, and 150
  // percent can leave a fraction, so the rounding is covered too.
  const Case cases[] = {{100, true, 1}, {150, true, 1}, {150, false, 2}, {200, true, 3}};
  Fill(FData.get(), 3);
  TProbeDBGrid* grid = Grid(FSource.get());
  const int h = TextHeight(grid->GetFont());
  const int th = TextHeight(grid->GetTitleFont());
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Percent << "% lines " << c.RowLines << " titles " << c.TitleLines);
    TkfDBGridOptions options = grid->GetOptions();
    // The same grid serves all cases, so the option is set or cleared each time; otherwise the
    // lines of the case before would carry over.
    if (c.RowLines) options.Include(dgRowLines);
    else options.Exclude(dgRowLines);
    grid->SetOptions(options);
    grid->SetRowHeightPercent(c.Percent);
    grid->SetTitleLines(c.TitleLines);
    // The pixel for the row line is added before the percentage is applied, and the division cuts
    // off. With a text height of 13 and 150 percent, a row is 16 * 150 / 100 = 24 with lines and
    // 15 * 150 / 100 = 22 without.
    EXPECT_EQ(grid->GetDefaultRowHeight(), (h + 2 + (c.RowLines ? 1 : 0)) * c.Percent / 100);
    // The title row ignores the percentage. It grows by whole text lines and is one pixel taller
    // without row lines: with a text height of 13, two lines give 26 + 4 + 1 = 31.
    EXPECT_EQ(grid->GetRowHeights(0), th * c.TitleLines + 4 + (c.RowLines ? 0 : 1));
    ExpectWindowFollows(grid, "after the new heights");
  }
}

TEST_F(KfGridLayoutTest, RecordWindowFitsTheGridsHeight) {
  Fill(FData.get(), 40);
  TProbeDBGrid* grid = Grid(FSource.get());
  // One row further down costs the row's height and the pixel of the line between rows.
  const int rowStep = grid->GetDefaultRowHeight() + 1;
  struct Case {
    int Height;
  };
  // The grid shrinks, grows and then returns to its first height, so a window that only adjusts in
  // one direction, or keeps rows from an earlier size, is caught.
  for (const Case c : {Case{200}, Case{120}, Case{320}, Case{200}}) {
    grid->SetHeight(c.Height);
    Pump();
    SCOPED_TRACE(c.Height);
    // The last row shown ends inside the grid, one more would not.
    const TRect last = grid->CellRect(1, grid->GetVisibleRowCount());
    EXPECT_LE(last.bottom, grid->GetClientHeight());
    EXPECT_GT(last.bottom + rowStep, grid->GetClientHeight());
    ExpectWindowFollows(grid, "resized");
    const SCROLLINFO bar = VertBar(grid);
    EXPECT_EQ(bar.nMin, 1);
    EXPECT_EQ(static_cast<int>(bar.nPage), grid->GetVisibleRowCount());
    // A scroll bar's furthest position is its maximum less the page plus 1. With 8 visible rows
    // the maximum must be 47, so that 47 - 8 + 1 = 40 lets the thumb reach the last record.
    EXPECT_EQ(bar.nMax, 40 + grid->GetVisibleRowCount() - 1);
  }
}

TEST_F(KfGridLayoutTest, FewRecordsKeepTheRowCountSmall) {
  Fill(FData.get(), 3);
  TProbeDBGrid* grid = Grid(FSource.get());
  EXPECT_GT(grid->GetDataLink()->GetBufferCount(), 3);
  EXPECT_EQ(grid->GetRowCount(), 4);
  EXPECT_EQ(grid->GetDataLink()->GetRecordCount(), 3);
  const SCROLLINFO bar = VertBar(grid);
  EXPECT_EQ(bar.nPos, 1);
  // The page shrinks to the records there are, not to the rows that would fit.
  EXPECT_EQ(static_cast<int>(bar.nPage), 3);
  // An empty data set leaves one blank data row.
  FData->Close();
  FData->Open();
  while (!FData->IsEmpty()) FData->Delete();
  Pump();
  EXPECT_EQ(grid->GetRowCount(), 2);
}

TEST_F(KfGridLayoutTest, ThumbOfAnUnsequencedDataSetShowsWhereTheCursorIs) {
  auto data = std::make_unique<TUnsequencedDataSet>(nullptr);
  Fill(data.get(), 30);
  FSource->SetDataSet(data.get());
  TProbeDBGrid* grid = Grid(FSource.get());
  auto expectBar = [&](int pos, const char* where) {
    const SCROLLINFO bar = VertBar(grid);
    EXPECT_EQ(bar.nMin, 0) << where;
    EXPECT_EQ(bar.nMax, 4) << where;
    EXPECT_EQ(bar.nPos, pos) << where;
  };
  expectBar(0, "first");
  data->Next();
  // This is record 2 of 30, yet the thumb stands in the middle: 2 means neither first nor last and
  // says nothing of the distance.
  expectBar(2, "second");
  data->Last();
  expectBar(4, "last");
  // The thumb at 0 goes to the first record, at 4 to the last.
  SendMessage(grid->GetHandle(), WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0), 0);
  EXPECT_TRUE(data->GetBOF());
  SendMessage(grid->GetHandle(), WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 4), 0);
  EXPECT_TRUE(data->GetEOF());
  // The source belongs to the fixture and outlives this test's data set, so it is pointed back
  // before the local one is destroyed.
  FSource->SetDataSet(FData.get());
}

// Scrolling with the bar on the in-memory data set and on a SQLite table.
class KfGridScrollTest : public KfGridLayoutTest {
 protected:
  // The bar's part a case works.
  enum class Action { LineDown, LineUp, PageDown, PageUp, ThumbToTop, ThumbToBottom, Top, Bottom };
  struct Case {
    const char* Name;
    int StartRecNo;  // 0: the last record
    Action What;
    int RecNo;  // expected afterwards; -V: the visible row count subtracted, 0: the last
  };
  // With a client height of 200 and arrows of 17 the presses land at 192 and 8 for the arrows, and
  // at 181 and 19 for the page areas, two pixels inside the track. The page presses need the thumb
  // to be elsewhere, so the cases page down from the first record and page up from records below
  // the first window.
  void Work(TProbeDBGrid* grid, Action what) {
    const int height = grid->GetClientHeight();
    switch (what) {
      case Action::LineDown: ClickBar(grid, height - Arrow() / 2); break;
      case Action::LineUp: ClickBar(grid, Arrow() / 2); break;
      case Action::PageDown: ClickBar(grid, height - Arrow() - 2); break;
      case Action::PageUp: ClickBar(grid, Arrow() + 2); break;
      // The targets 0 and the full height lie beyond the ends of the track, so the thumb is pulled
      // as far as it goes.
      case Action::ThumbToTop: DragThumb(grid, 0); break;
      case Action::ThumbToBottom: DragThumb(grid, height); break;
      // No part of the bar can be clicked for top and bottom, so these two arrive as messages.
      case Action::Top: SendMessage(grid->GetHandle(), WM_VSCROLL, SB_TOP, 0); break;
      case Action::Bottom: SendMessage(grid->GetHandle(), WM_VSCROLL, SB_BOTTOM, 0); break;
    }
    Pump();
  }
  // The source must already point to `data`, because the grid is attached through the source while
  // the cases move `data` directly.
  void RunCases(TDataSet* data, int records) {
    TProbeDBGrid* grid = Grid(FSource.get());
    const int v = grid->GetVisibleRowCount();
    ASSERT_GT(v, 2);
    // With more than two windows of records a full page fits in either direction and the halfway
    // start lies outside the first window. For 8 visible rows and 50 records, page down goes from
    // 1 to 9, and page up from 50 to 42 and from 10 to 2.
    ASSERT_GT(records, 2 * v);
    int topChanges = 0;
    grid->OnTopRowChanged = [&](TObject*) { ++topChanges; };
    const Case cases[] = {
        {"line down from the first", 1, Action::LineDown, 2},
        {"line down at the window's foot", v, Action::LineDown, v + 1},
        {"line up from the last", 0, Action::LineUp, records - 1},
        {"page down from the first", 1, Action::PageDown, 1 + v},
        {"page up from the last", 0, Action::PageUp, records - v},
        {"page up to the second", v + 2, Action::PageUp, 2},
        {"thumb to the bottom", 1, Action::ThumbToBottom, records},
        {"thumb to the top", 0, Action::ThumbToTop, 1},
        {"top", records / 2, Action::Top, 1},
        {"bottom", records / 2, Action::Bottom, records},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.Name);
      if (c.StartRecNo == 0)
        data->Last();
      else
        data->SetRecNo(c.StartRecNo);
      Pump();
      // Moving to the start record can scroll the grid as well; clearing the log here leaves only
      // what the bar caused.
      grid->scrolls.clear();
      Work(grid, c.What);
      EXPECT_EQ(data->GetRecNo(), c.RecNo);
      ExpectWindowFollows(grid, c.Name);
      // The move reached the grid as the data set's scroll notice.
      const int start = c.StartRecNo ? c.StartRecNo : records;
      // Relies on the order of Action: the line and page actions must stay ahead of the thumb, top
      // and bottom ones. A new action put before PageUp would be held to the scroll check below.
      const bool byLineOrPage = c.What <= Action::PageUp;
      if (byLineOrPage && c.RecNo != start) {
        EXPECT_FALSE(grid->scrolls.empty());
      }
    }
    EXPECT_GT(topChanges, 0);
  }
};

TEST_F(KfGridScrollTest, InMemoryDataSet) {
  Fill(FData.get(), 50);
  RunCases(FData.get(), 50);
}

namespace {

// Runs the client as a separate process and returns what it printed, errors included, so an empty
// answer means a statement ran without complaint. The SQL goes through a script file and needs no
// shell quoting; the file name stands in single quotes and must not contain one.
std::string Sqlite3Gridlayout(const std::string& file, const std::string& sql) {
  const std::string script = file + ".sql";
  // The unnamed stream is destroyed at the end of this statement, which writes out and closes the
  // script before the client opens it.
  std::ofstream(script, std::ios::binary) << sql << "\n";
  std::string output;
  FILE* pipe = popen(("sqlite3 -batch -noheader '" + file + "' < '" + script + "' 2>&1").c_str(), "r");
  if (!pipe) return "no sqlite3";
  char chunk[4096];
  while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, n);
  pclose(pipe);
  std::filesystem::remove(script);
  return output;
}

}  // namespace

TEST_F(KfGridScrollTest, SqliteTable) {
  const auto dir = std::filesystem::path(ORV_BINARY_DIR) / "tests/keyflow/grid/scroll";
  std::filesystem::create_directories(dir);
  // The process number keeps test runs going on side by side from sharing a file. A file left by
  // an earlier process with that number is removed, since CREATE TABLE would fail on it.
  const std::string file = (dir / ("t-" + std::to_string(getpid()) + ".sqlite")).string();
  std::filesystem::remove(file);
  std::string sql = "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(20)); INSERT INTO T VALUES ";
  for (int i = 1; i <= 60; ++i) sql += "(" + std::to_string(i) + ",'Name " + std::to_string(i) + "')" + (i < 60 ? "," : ";");
  ASSERT_EQ(Sqlite3Gridlayout(file, sql), "");
  {
    // The inner block ends the table's life before the file under it is removed.
    TTable table(nullptr);
    table.SetDatabaseName(Utf8ToString(file));
    table.SetTableName(u"T");
    table.Open();
    FSource->SetDataSet(&table);
    RunCases(&table, 60);
    // The record the grid shows is the one the client reads at that number.
    table.SetRecNo(37);
    Pump();
    EXPECT_EQ(table.FieldByName(u"NAME")->GetAsString(), u"Name 37");
    // OFFSET counts from 0, so skipping 36 rows reads record 37.
    EXPECT_EQ(Sqlite3Gridlayout(file, "SELECT NAME FROM T ORDER BY ID LIMIT 1 OFFSET 36;"), "Name 37\n");
    FSource->SetDataSet(FData.get());
  }
  std::filesystem::remove(file);
}

TEST_F(KfGridLayoutTest, ScrollingFarRedrawsInsteadOfMovingPixels) {
  Fill(FData.get(), 60);
  TProbeDBGrid* grid = Grid(FSource.get());
  grid->GetPaintOptions().SetFastRecordScrolling(true);
  const int v = grid->GetVisibleRowCount();
  int topChanges = 0;
  grid->OnTopRowChanged = [&](TObject*) { ++topChanges; };
  // With 8 visible rows this goes from record 1 to 14, past the window's foot. The whole jump must
  // be reported as one change of the top row, not as one for each record passed.
  FData->MoveBy(v + 5);
  Pump();
  EXPECT_EQ(topChanges, 1);
  ExpectWindowFollows(grid, "far");
  FData->Next();
  Pump();
  ExpectWindowFollows(grid, "near");
}

TEST_F(KfGridLayoutTest, RowChangesAreReportedOncePerRecord) {
  struct Case {
    bool Unordered;
    bool AltMethod;
    int Expected;  // OnRowChanged after three moves and a refresh
  };
  // Bookmarks the data set cannot order count as the same record unless
  // the grid is told to compare them the other way; then even the refresh
  // of the same record counts.
  for (const Case c : {Case{false, false, 3}, Case{true, false, 0}, Case{true, true, 4}}) {
    SCOPED_TRACE(testing::Message() << c.Unordered << c.AltMethod);
    std::unique_ptr<TMemoryDataSet> data =
        c.Unordered ? std::make_unique<TUnorderedDataSet>(nullptr) : std::make_unique<TMemoryDataSet>(nullptr);
    Fill(data.get(), 10);
    TDataSource source(nullptr);
    source.SetDataSet(data.get());
    TProbeDBGrid* grid = NewGrid();
    grid->SetCompareBookmarksAltMethod(c.AltMethod);
    int rows = 0, cells = 0;
    // The handlers are in place before the data source, so the count of 1 below covers attaching
    // and First together: the same first record must not be reported twice.
    grid->OnRowChanged = [&](TObject*) { ++rows; };
    grid->OnCellChanged = [&](TObject*) { ++cells; };
    grid->SetDataSource(&source);
    data->First();  // the first record is reported
    Pump();
    EXPECT_EQ(rows, 1);
    rows = 0;
    data->Next();
    data->Next();
    data->Prior();
    data->Refresh();  // the same record again
    Pump();
    // The cursor visits records 2, 3 and 2 and is then refreshed on 2. Ordered bookmarks give 3
    // changes; answers of 2 give none, or 4 with the other method, where the refresh counts too.
    EXPECT_EQ(rows, c.Expected);
    EXPECT_GE(cells, rows);
    // The grid goes first, because it is attached to a source and a data set that both end with
    // this round of the loop.
    grid->SetDataSource(nullptr);
    delete grid;
  }
}

TEST_F(KfGridLayoutTest, ColEnterWaitsForTheWindow) {
  Fill(FData.get(), 5);
  // Created without a parent, unlike the grids of the other tests, so that it has no window yet
  // when the data source is set.
  auto* grid = CreateComponent<TProbeDBGrid>(FForm);
  int enters = 0;
  grid->OnColEnter = [&](TObject*) { ++enters; };
  grid->SetDataSource(FSource.get());
  EXPECT_EQ(enters, 0);
  grid->SetBounds(0, 0, 300, 150);
  grid->SetParent(FForm);
  Pump();
  // Once the window exists, the column entry held back until then must have fired, and only once.
  grid->HandleNeeded();
  EXPECT_EQ(enters, 1);
  // Moving to a column fires it again; the same column does not.
  grid->SetSelectedIndex(1);
  EXPECT_EQ(enters, 2);
  grid->SetSelectedIndex(1);
  EXPECT_EQ(enters, 2);
}

TEST_F(KfGridLayoutTest, SelectedIndexIsClampedToTheColumns) {
  FData->FieldDefs().Add(u"A", ftInteger);
  FData->FieldDefs().Add(u"B", ftString, 10);
  FData->FieldDefs().Add(u"C", ftString, 10);
  FData->FieldDefs().Add(u"D", ftString, 10);
  FData->FieldDefs().Add(u"E", ftString, 10);
  FData->Open();
  Row({{u"A", u"1"}});
  TProbeDBGrid* grid = Grid(FSource.get());
  struct Case {
    int Index, Expected;
  };
  // Five fields give the indexes 0 to 4, so 99 ends at 4. The later cases move down and up again
  // to show that valid indexes pass unchanged after a clamped one.
  for (const Case c : {Case{99, 4}, Case{2, 2}, Case{0, 0}, Case{4, 4}}) {
    grid->SetSelectedIndex(c.Index);
    EXPECT_EQ(grid->GetSelectedIndex(), c.Expected) << c.Index;
  }
}

TEST_F(KfGridLayoutTest, PerfectFitOnlyWhileDesigning) {
  Fill(FData.get(), 30);
  TProbeDBGrid* grid = Grid(FSource.get());
  TkfDBGridOptions options = grid->GetOptions();
  options.Include(dgPerfectRowFit);
  grid->SetOptions(options);
  grid->SetHeight(203);
  Pump();
  EXPECT_FALSE(grid->AllowPerfectFit());
  // 203 is kept as set, even if it leaves part of a row at the bottom.
  EXPECT_EQ(grid->GetHeight(), 203);
}

TEST_F(KfGridLayoutTest, MovingToAColumnBringsItIntoView) {
  for (const char16_t* name : {u"A", u"B", u"C", u"D", u"E", u"F"}) FData->FieldDefs().Add(name, ftString, 20);
  FData->Open();
  Row({{u"A", u"1"}});
  struct Case {
    bool FixedEditable;
  };
  for (const Case c : {Case{false}, Case{true}}) {
    SCOPED_TRACE(c.FixedEditable);
    TProbeDBGrid* grid = Grid(FSource.get());
    TkfDBGridOptions options = grid->GetOptions();
    if (c.FixedEditable) options.Include(dgFixedEditable);
    grid->SetOptions(options);
    // Leaves room for the indicator column and about two of the six data columns, so the last one
    // starts out of view and the grid has to scroll sideways.
    grid->SetWidth(grid->GetColWidths(0) + 2 * grid->GetColWidths(1) + 30);
    Pump();
    int exits = 0, enters = 0;
    grid->OnColExit = [&](TObject*) { ++exits; };
    grid->OnColEnter = [&](TObject*) { ++enters; };
    grid->SetSelectedIndex(5);
    EXPECT_EQ(grid->GetSelectedIndex(), 5);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(enters, 1);
    // Grid column 0 is the indicator, so field index 5 is grid column 6.
    const TRect cell = grid->CellRect(6, 1);
    EXPECT_GT(cell.right, 0) << "the column is shown";
    EXPECT_LE(cell.right, grid->GetClientWidth());
    grid->SetSelectedIndex(0);
    EXPECT_EQ(grid->GetLeftCol(), 1);
    // A column-exit handler that moves elsewhere wins over the move.
    grid->OnColExit = [&](TObject*) { grid->SetCol(3); };
    grid->SetSelectedIndex(4);
    // The handler's SetCol counts grid columns, so column 3 is field index 2; the requested index
    // 4 must not be applied afterwards.
    EXPECT_EQ(grid->GetSelectedIndex(), 2);
    delete grid;
  }
}

TEST_F(KfGridLayoutTest, HorizontalBarNeededOnlyForWideColumns) {
  Fill(FData.get(), 3);
  TProbeDBGrid* grid = Grid(FSource.get());
  int total = 0;
  // Each column takes its width and one pixel for its line.
  for (int c = 0; c < grid->GetColCount(); ++c) total += grid->GetColWidths(c) + 1;
  // The columns must fit with this much to spare before the bar can go. The first two cases sit on
  // either side of that limit, one pixel apart, and the third shows that the narrower width asks
  // for no bar when the bar is switched off.
  const int allowance = GetSystemMetrics(SM_CXHTHUMB) + 1;
  struct Case {
    int Width;
    bool Horizontal;  // the base grid may show a horizontal bar
    bool Needed;
  };
  const Case cases[] = {
      {total + allowance, true, false},
      {total + allowance - 1, true, true},
      {total + allowance - 1, false, false},
  };
  for (const Case& c : cases) {
    grid->SetShowHorzScrollBar(c.Horizontal);
    grid->SetWidth(c.Width);
    EXPECT_EQ(grid->NeedsHorzScrollBar(), c.Needed) << c.Width << " " << c.Horizontal;
  }
  // Shrinking to fit leaves no room under the last row.
  grid->SetShowHorzScrollBar(false);
  grid->SetHeight(300);
  EXPECT_TRUE(grid->DoShrinkToFit());
  EXPECT_EQ(grid->GetHeight(), grid->CellRect(0, grid->GetRowCount() - 1).top + grid->GetDefaultRowHeight() + 2);
  // The grid already fits, so a second call has nothing to change and says so.
  EXPECT_FALSE(grid->DoShrinkToFit());
}

// A table too long to count cheaply is not sequenced: the bar shows where
// the cursor is; once rows are gone, it follows the record number again.
TEST_F(KfGridLayoutTest, ALongSqliteTableShowsWhereTheCursorIs) {
  const auto dir = std::filesystem::path(ORV_BINARY_DIR) / "tests/keyflow/grid/scroll";
  std::filesystem::create_directories(dir);
  const std::string file = (dir / ("long-" + std::to_string(getpid()) + ".sqlite")).string();
  std::filesystem::remove(file);
  // One row past the limit is the smallest table that must count as too long.
  const int rows = TBDEDataSet::kSequencedRows + 1;
  ASSERT_EQ(Sqlite3Gridlayout(file, "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(20));"
                          "INSERT INTO T (ID, NAME) WITH RECURSIVE C(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM C "
                          "WHERE I < " + std::to_string(rows) + ") SELECT I, 'Name ' || I FROM C;"),
            "");
  {
    TTable table(nullptr);
    table.SetDatabaseName(Utf8ToString(file));
    table.SetTableName(u"T");
    table.Open();
    FSource->SetDataSet(&table);
    TProbeDBGrid* grid = Grid(FSource.get());
    struct {
      const char* Where;
      int RecNo;  // 0: the last
      int Pos;
    } const cases[] = {{"first", 1, 0}, {"middle", rows / 2, 2}, {"last", 0, 4}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.Where);
      c.RecNo ? table.SetRecNo(c.RecNo) : table.Last();
      Pump();
      const SCROLLINFO bar = VertBar(grid);
      EXPECT_EQ(bar.nMin, 0);
      EXPECT_EQ(bar.nMax, 4);
      EXPECT_EQ(bar.nPos, c.Pos);
    }
    // Another program deletes most rows.
    ASSERT_EQ(Sqlite3Gridlayout(file, "DELETE FROM T WHERE ID > 100;"), "");
    // The rows were deleted by another process while this table was open; the refresh makes the
    // data set look at the file again and find few enough rows to number.
    table.Refresh();
    table.SetRecNo(50);
    Pump();
    const SCROLLINFO bar = VertBar(grid);
    EXPECT_EQ(bar.nMin, 1);
    EXPECT_EQ(bar.nPos, 50);
    // With 100 rows left and a page of 8 the maximum is 107, which again puts the furthest
    // position at the last record.
    EXPECT_EQ(bar.nMax, 100 + static_cast<int>(bar.nPage) - 1);
    FSource->SetDataSet(FData.get());
  }
  std::filesystem::remove(file);
}

// Page Down on a table of 100,000 rows the sqlite3 client made, pressed once
// or twice between paints, from the first row and from one further down:
// after each the grid shows what a fresh paint of the same rows shows (the
// row the bottom cuts off never moves up into a whole row's place).
TEST_F(KfGridLayoutTest, PagingDownShowsWhatAFreshPaintShows) {
  const auto dir = std::filesystem::path(ORV_BINARY_DIR) / "tests/keyflow/grid/scroll";
  std::filesystem::create_directories(dir);
  const std::string file = (dir / ("paging-" + std::to_string(getpid()) + ".sqlite")).string();
  std::filesystem::remove(file);
  ASSERT_EQ(Sqlite3Gridlayout(file, "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(30), NOTE TEXT);"
                                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)"
                                    " INSERT INTO T SELECT i, 'Zeile ' || i, 'Notiz ' || i FROM n;"),
            "");
  {
    TTable table(nullptr);
    table.SetDatabaseName(Utf8ToString(file));
    table.SetTableName(u"T");
    table.Open();
    FSource->SetDataSet(&table);
    FForm->SetBounds(100, 100, 600, 420);
    struct Case {
      const char* Name;
      int StartRow;
      int PressesBetweenPaints;
    };
    // The third-row start pages from inside the window, and two presses before one paint make the
    // pending scrolls add up.
    const Case cases[] = {{"from the first row", 1, 1}, {"from the third row", 3, 1}, {"two at a time", 1, 2}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.Name);
      table.First();
      auto* grid = Make<TProbeDBGrid>();
      grid->SetAlign(alClient);
      grid->SetDataSource(FSource.get());
      Pump();
      ASSERT_GT(grid->GetVisibleRowCount(), 3);
      grid->SetFocus();
      const TRect start = grid->CellRect(1, c.StartRow);
      // The click selects the start row, which sets where paging begins.
      Click(grid, start.left + 4, (start.top + start.bottom) / 2);
      ASSERT_TRUE(grid->Focused());
      for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (int i = 0; i < c.PressesBetweenPaints; ++i) PressKey(VK_NEXT);
        Pump();
        // The order matters: this picture holds what scrolling left on the screen. Invalidating
        // the whole window and capturing again gives the reference, so a difference is a pixel
        // that scrolling moved or left wrongly.
        const TSurface shown = CaptureWindow(grid->GetHandle());
        InvalidateRect(grid->GetHandle(), nullptr, TRUE);
        Pump();
        const TSurface fresh = CaptureWindow(grid->GetHandle());
        // Stops here on a size mismatch, since the loop uses the first picture's size to index
        // both.
        ASSERT_EQ(shown.pixels.size(), fresh.pixels.size());
        int differing = 0, firstRow = -1;
        for (std::size_t i = 0; i < shown.pixels.size(); ++i)
          if (shown.pixels[i] != fresh.pixels[i]) {
            // Pixels are stored row after row, so the index divided by the width is the row: in a
            // picture 600 wide, pixel 1250 is in row 2. Only the first difference is kept, and -1
            // means there was none.
            if (firstRow < 0) firstRow = static_cast<int>(i) / shown.width;
            ++differing;
          }
        EXPECT_EQ(differing, 0) << "first differing pixel row " << firstRow;
      }
      // Three single pages of 10 rows lead from record 1 to 31, just over the bound of 30. This
      // keeps the picture comparison from passing on a grid that never moved.
      EXPECT_GT(table.GetRecNo(), 3 * grid->GetVisibleRowCount()) << "Page Down moved on";
      delete grid;
      Pump();
    }
    FSource->SetDataSet(FData.get());
  }
  std::filesystem::remove(file);
}

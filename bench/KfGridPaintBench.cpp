// The Keyflow grid's painting on the headless display:
// - one full repaint of a grid showing 40 rows by 15 columns, against a
//   control that draws the same 600 cell fills, texts and lines with the
//   canvas calls directly (both through the same window repaint);
// - a repaint of one page of a SQLite table of 1,000,000 rows against the
//   same at 1,000 rows, the table made by the sqlite3 client and the grid
//   standing at its middle record.
// Run with --benchmark_repetitions=N --benchmark_enable_random_interleaving=true
// so both sides of each ratio alternate; at the end each ratio is printed with
// its spread (from the repetitions' standard deviations), and the peak memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/BenchRatios.h"
#include "keyflow/grid/kfdbgrid.h"
#include "platform/data/DBTables.h"
#include "platform/data/MemoryDataSet.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/Forms.h"
#include "platform/win/WinUser.h"

namespace {

constexpr int kRows = 40;
constexpr int kCols = 15;

void PinFonts(TkfCustomDBGrid* grid) {
  for (TFont* font : {grid->GetFont(), grid->GetTitleFont()}) {
    font->SetName(u"DejaVu Sans");
    font->SetSize(8);
  }
}

// The grid, counting the cells it draws.
class TCountingGrid : public TkfCustomDBGrid {
 public:
  using TkfCustomDBGrid::TkfCustomDBGrid;
  long cells = 0;

 protected:
  void DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) override {
    ++cells;
    TkfCustomDBGrid::DrawCell(ACol, ARow, ARect, AState);
  }
};

String Text(int row, int col) { return u"R" + IntToStr(row) + u" C" + IntToStr(col); }

// The grid on a form over an in-memory table of 15 text columns, sized to show 40 rows.
struct GridForm {
  std::unique_ptr<TForm> form;
  std::unique_ptr<TMemoryDataSet> data;
  std::unique_ptr<TDataSource> source;
  TCountingGrid* grid = nullptr;

  GridForm() {
    data = std::make_unique<TMemoryDataSet>(nullptr);
    for (int c = 0; c < kCols; ++c) data->FieldDefs().Add(u"F" + IntToStr(c), ftString, 8);
    data->Open();
    for (int r = 0; r < 100; ++r) {
      data->Append();
      for (int c = 0; c < kCols; ++c) data->FieldByName(u"F" + IntToStr(c))->SetAsString(Text(r, c));
      data->Post();
    }
    data->First();
    source = std::make_unique<TDataSource>(nullptr);
    source->SetDataSet(data.get());
    form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 1400, 1100);
    grid = new TCountingGrid(form.get());
    grid->SetParent(form.get());
    grid->SetBorderStyle(bsNone);
    PinFonts(grid);
    grid->SetDataSource(source.get());
    form->Show();
    ProcessMessages();
    // 40 data rows below the title, every column shown.
    int width = 40;
    for (int c = 0; c < grid->GetColCount(); ++c) width += grid->GetColWidths(c) + 1;
    const int height = grid->CellRect(0, 1).top + kRows * (grid->GetDefaultRowHeight() + 1) +
                       grid->GetDefaultRowHeight() / 2;
    grid->SetBounds(0, 0, width, height);
    ProcessMessages();
    for (int guard = 0; grid->GetVisibleRowCount() < kRows && guard < 200; ++guard) {
      grid->SetHeight(grid->GetHeight() + 2);
      ProcessMessages();
    }
  }
};

// Draws what the grid's cells show, with the canvas calls directly: a fill,
// a text and a bottom and right line per cell, into a picture of the client
// area that is then shown at once (as the grid does).
class TPlainCells : public TCustomControl {
 public:
  explicit TPlainCells(TComponent* AOwner) : TCustomControl(AOwner) {}
  std::vector<TRect> cells;
  std::vector<String> texts;

 protected:
  void Paint() override {
    if (FBuffer.GetWidth() != GetWidth() || FBuffer.GetHeight() != GetHeight())
      FBuffer.SetSize(GetWidth(), GetHeight());
    TCanvas* canvas = FBuffer.GetCanvas();
    canvas->GetFont()->SetName(u"DejaVu Sans");
    canvas->GetFont()->SetSize(8);
    canvas->GetPen()->SetColor(static_cast<TColor>(0xC0C0C0));
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const TRect& r = cells[i];
      canvas->GetBrush()->SetColor(i % 2 ? clWindow : clBtnFace);
      canvas->FillRect(r);
      TRect text{r.left + 2, r.top + 2, r.right, r.bottom - 1};
      HDC dc = canvas->GetHandle();
      SetBkMode(dc, TRANSPARENT);
      DrawText(dc, texts[i].c_str(), static_cast<int>(texts[i].size()), &text, DT_EXPANDTABS | DT_NOPREFIX);
      canvas->MoveTo(r.left, r.bottom);
      canvas->LineTo(r.right + 1, r.bottom);
      canvas->MoveTo(r.right, r.top);
      canvas->LineTo(r.right, r.bottom + 1);
    }
    GetCanvas()->Draw(0, 0, &FBuffer);
  }

 private:
  TBitmap FBuffer;
};

void Repaint(HWND wnd) { RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); }

void BM_GridFullRepaint(benchmark::State& state) {
  GridForm f;
  HWND wnd = f.grid->GetHandle();
  f.grid->cells = 0;
  for (auto _ : state) Repaint(wnd);
  state.counters["cells_per_paint"] = static_cast<double>(f.grid->cells) / static_cast<double>(state.iterations());
  state.counters["width"] = f.grid->GetWidth();
  state.counters["height"] = f.grid->GetHeight();
  state.counters["screen_w"] = GetSystemMetrics(SM_CXSCREEN);
  state.counters["screen_h"] = GetSystemMetrics(SM_CYSCREEN);
  state.counters["rows"] = f.grid->GetVisibleRowCount();
  if (f.grid->GetVisibleRowCount() != kRows) state.SkipWithError("the grid does not show 40 rows");
  state.counters["cols"] = f.grid->GetColCount() - 1;
}
BENCHMARK(BM_GridFullRepaint)->Unit(benchmark::kMicrosecond);

void BM_CanvasCallsSameCells(benchmark::State& state) {
  GridForm f;
  auto* plain = new TPlainCells(f.form.get());
  plain->SetParent(f.form.get());
  plain->SetBounds(0, 0, f.grid->GetWidth(), f.grid->GetHeight());
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c) {
      plain->cells.push_back(f.grid->CellRect(c, r));
      plain->texts.push_back(Text(r - 1, c - 1));
    }
  f.grid->SetVisible(false);
  ProcessMessages();
  HWND wnd = plain->GetHandle();
  for (auto _ : state) Repaint(wnd);
  state.counters["cells"] = static_cast<double>(plain->cells.size());
}
BENCHMARK(BM_CanvasCallsSameCells)->Unit(benchmark::kMicrosecond);

// ---- a page of a big SQLite table

std::string TableFile(int rows) {
  const auto dir = std::filesystem::temp_directory_path() / "kf-grid-bench";
  std::filesystem::create_directories(dir);
  const std::string file = (dir / ("t" + std::to_string(rows) + "-" + std::to_string(getpid()) + ".sqlite")).string();
  std::filesystem::remove(file);
  const std::string sql = "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(20), CITY VARCHAR(20));"
                          "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < " +
                          std::to_string(rows) +
                          ") INSERT INTO T SELECT x, 'Name ' || x, 'City ' || (x % 97) FROM c;";
  const std::string cmd = "sqlite3 '" + file + "' \"" + sql + "\"";
  if (std::system(cmd.c_str()) != 0) return std::string();
  return file;
}

void BM_SqlitePagePaint(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const std::string file = TableFile(rows);
  if (file.empty()) {
    state.SkipWithError("sqlite3 client failed");
    return;
  }
  {
    TTable table(nullptr);
    table.SetDatabaseName(Utf8ToString(file));
    table.SetTableName(u"T");
    table.Open();
    TDataSource source(nullptr);
    source.SetDataSet(&table);
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 600, 500);
    auto* grid = new TkfCustomDBGrid(form.get());
    grid->SetParent(form.get());
    grid->SetBorderStyle(bsNone);
    grid->SetBounds(0, 0, 560, 460);
    PinFonts(grid);
    grid->SetDataSource(&source);
    form->Show();
    ProcessMessages();
    table.SetRecNo(rows / 2);
    ProcessMessages();
    HWND wnd = grid->GetHandle();
    for (auto _ : state) Repaint(wnd);
    state.counters["rows"] = rows;
    grid->SetDataSource(nullptr);
  }
  std::filesystem::remove(file);
}
BENCHMARK(BM_SqlitePagePaint)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  TRatioReporter reporter;
  const auto ratios = [&reporter] {
    reporter.Ratio("grid repaint / same canvas calls", "BM_GridFullRepaint", "BM_CanvasCallsSameCells");
    reporter.Ratio("page paint 1,000,000 rows / 1,000 rows", "BM_SqlitePagePaint/1000000", "BM_SqlitePagePaint/1000");
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory %.1f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
  };
  return RunBenchmarks(argc, argv, ratios, &reporter);
}

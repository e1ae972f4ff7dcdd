// The column drag on the SDL back end and a virtual X server, worked by a
// real pointer: a title pressed, dragged past the last column and released
// moves that column to the end; a title dragged onto itself moves nothing.
#include <gtest/gtest.h>

#include <memory>

#include "keyflow/grid/kfdbgrid.h"
#include "platform/data/MemoryDataSet.h"
#include "platform/vcl/Forms.h"
#include "tests/support/VirtualDisplay.h"

namespace {

using KfGridDragSdl = SdlDisplayTest;

// Runs the drag through the real event path. The wait helpers are needed because pointer events
// arrive some time after they are sent.
TEST_F(KfGridDragSdl, ATitleDraggedPastTheLastColumnGoesToTheEnd) {
  RunOnSdlDisplay([](TXUser& user) {
    TMemoryDataSet data(nullptr);
    for (const char16_t* name : {u"A", u"B", u"C"}) data.FieldDefs().Add(name, ftString, 8);
    data.Open();
    data.Append();
    data.FieldByName(u"A")->SetAsString(u"a");
    data.Post();
    TDataSource source(nullptr);
    source.SetDataSet(&data);
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(100, 100, 400, 200);
    auto* grid = new TkfCustomDBGrid(form.get());
    grid->SetParent(form.get());
    grid->SetBorderStyle(bsNone);
    grid->SetBounds(0, 0, 380, 180);
    grid->SetDataSource(&source);
    std::vector<std::pair<int, int>> moves;
    grid->OnColumnMoved = [&](TObject*, int from, int to) { moves.push_back({from, to}); };
    form->Show();
    // Four columns are the indicator and A, B and C; before they exist CellRect would give no
    // usable title.
    ASSERT_TRUE(PumpUntil([&] { return grid->HandleAllocated() && grid->GetColCount() == 4; }));
    // Presses in the middle of a title and releases at toX, a client coordinate of the grid.
    auto drag = [&](int col, int toX) {
      const TRect r = grid->CellRect(col, 0);
      const TPoint from = grid->ClientToScreen(TPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
      const TPoint to = grid->ClientToScreen(TPoint{toX, (r.top + r.bottom) / 2});
      user.MoveTo(from.x, from.y);
      user.Button(1, true);
      // Multiplying before dividing makes the fifth step land exactly on the target, without a
      // rounding gap.
      for (int step = 1; step <= 5; ++step) user.MoveTo(from.x + (to.x - from.x) * step / 5, to.y);
      user.Button(1, false);
    };
    const TRect mid = grid->CellRect(2, 0);
    drag(2, (mid.left + mid.right) / 2 + 1);
    // Without this wait the empty list would prove nothing, since the release might not have been
    // handled yet.
    ASSERT_TRUE(PumpUntilPointerTaken(user));
    EXPECT_TRUE(moves.empty()) << "dropped on itself";

    drag(1, grid->CellRect(3, 0).right + 30);
    EXPECT_TRUE(PumpUntil([&] { return !moves.empty(); }));
    // Moves are reported in data columns: grid column 1 is data column 0, and the end of three
    // columns is 2.
    EXPECT_EQ(moves, (std::vector<std::pair<int, int>>{{0, 2}}));
    EXPECT_EQ(data.Fields()[2]->GetFieldName(), u"A");
    EXPECT_EQ(grid->CaptureTitleBitmap, nullptr);
    // The source is detached while it and the data set are still alive.
    grid->SetDataSource(nullptr);
  });
}

}  // namespace

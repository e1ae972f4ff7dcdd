// The cell hint on the SDL back end and a virtual X server: a real pointer
// resting on a cell whose text does not fit brings up a top-level hint
// window over the cell, in the info colour, and moving away takes it down.
#include <gtest/gtest.h>

#include <memory>

#include "keyflow/grid/kfdbgrid.h"
#include "keyflow/grid/kfgridbitmaps.h"
#include "platform/data/MemoryDataSet.h"
#include "platform/vcl/Forms.h"
#include "tests/support/VirtualDisplay.h"

namespace {

using KfGridHintsSdl = SdlDisplayTest;

TEST_F(KfGridHintsSdl, ALongCellTextShowsATopLevelHint) {
  RunOnSdlDisplay([](TXUser& user) {
    TMemoryDataSet data(nullptr);
    data.FieldDefs().Add(u"NAME", ftString, 60);
    data.Open();
    data.Append();
    data.FieldByName(u"NAME")->SetAsString(u"A rather long name that never fits its narrow column");
    data.Post();
    data.FieldByName(u"NAME")->SetDisplayWidth(6);
    TDataSource source(nullptr);
    source.SetDataSet(&data);
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetColor(clWhite);
    form->SetBounds(100, 100, 420, 200);
    auto* grid = new TkfCustomDBGrid(form.get());
    grid->SetParent(form.get());
    grid->SetBorderStyle(bsNone);
    grid->SetBounds(0, 0, 400, 180);
    grid->SetOptions(grid->GetOptions().Include(dgShowCellHint));
    grid->SetDataSource(&source);
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return grid->HandleAllocated() && grid->GetColCount() == 2; }));
    const TRect cell = grid->CellRect(1, 1);
    const TPoint at = grid->ClientToScreen(TPoint{cell.left + 4, (cell.top + cell.bottom) / 2});
    user.MoveTo(at.x, at.y);
    ASSERT_TRUE(PumpUntil([&] { return grid->GetHintWindow() && grid->GetHintWindow()->IsHintShown(); }));
    TkfGridHintWindow* hint = grid->GetHintWindow();
    const TRect bounds = hint->GetBoundsRect();
    EXPECT_GT(bounds.right - bounds.left, cell.right - cell.left) << "wider than its cell";
    // Beyond the cell, on the screen, the hint's own colour: a window of its own.
    const std::uint32_t info = static_cast<std::uint32_t>(ColorToRGB(clInfoBk));
    const std::uint32_t rgb = (info & 0xFF) << 16 | (info & 0xFF00) | (info >> 16 & 0xFF);
    const int probeX = bounds.right - 3;
    const int probeY = bounds.bottom - 2;
    EXPECT_TRUE(user.WaitForPixel(probeX, probeY, rgb)) << std::hex << user.Pixel(probeX, probeY);

    const TPoint away = grid->ClientToScreen(TPoint{cell.left + 4, grid->CellRect(1, 0).top + 3});
    user.MoveTo(away.x, away.y);
    EXPECT_TRUE(PumpUntil([&] { return grid->GetHintWindow() == nullptr; })) << "the timer took it down";
    EXPECT_TRUE(user.WaitWhilePixel(probeX, probeY, rgb));
    grid->SetDataSource(nullptr);
  });
}

}  // namespace

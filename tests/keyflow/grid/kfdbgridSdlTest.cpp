// The grid's own vertical bar on the SDL back end and a virtual X server,
// worked by a real pointer: the arrows move one record, the page areas a
// screenful, the thumb goes to the record at its place, and the record
// window keeps following.
#include <gtest/gtest.h>

#include <memory>

#include "keyflow/grid/kfdbgrid.h"
#include "platform/data/MemoryDataSet.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/Forms.h"
#include "tests/support/VirtualDisplay.h"

namespace {

using KfDBGridSdl = SdlDisplayTest;

// Drives the grid's vertical bar with real clicks and a drag, and judges each by the record number
// the data set reaches. Every click starts from the record the one before left, so the steps can't
// be reordered: 1, 2, 2 + v, 1 + v, then 50, where v is the number of visible rows. The link's
// buffer must stay v records long throughout.
TEST_F(KfDBGridSdl, TheScrollBarMovesThroughTheRecords) {
  RunOnSdlDisplay([](TXUser& user) {
    TMemoryDataSet data(nullptr);
    data.FieldDefs().Add(u"ID", ftInteger);
    data.Open();
    for (int i = 1; i <= 50; ++i) {
      data.Append();
      data.FieldByName(u"ID")->SetAsInteger(i);
      data.Post();
    }
    data.First();
    TDataSource source(nullptr);
    source.SetDataSet(&data);
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(100, 100, 400, 300);
    auto* grid = new TkfCustomDBGrid(form.get());
    grid->SetParent(form.get());
    grid->SetBorderStyle(bsNone);
    grid->SetBounds(0, 0, 300, 240);
    grid->SetDataSource(&source);
    form->Show();
    // Rows are counted only once the window exists, as v feeds the expectations below.
    ASSERT_TRUE(PumpUntil([&] { return grid->HandleAllocated() && grid->GetVisibleRowCount() > 2; }));
    const int v = grid->GetVisibleRowCount();
    TkfGridDataLink* link = grid->GetDataLink();
    EXPECT_EQ(link->GetBufferCount(), v);

    const int arrow = GetSystemMetrics(SM_CXVSCROLL);
    // The bar lies outside the client area, so its middle is half an arrow to the right of the
    // client width.
    const int barX = grid->GetClientWidth() + arrow / 2;
    auto screen = [&](int y) { return grid->ClientToScreen(TPoint{barX, y}); };
    auto click = [&](int y) {
      const TPoint p = screen(y);
      user.Click(p.x, p.y);
    };
    // Input arrives through the X server after the call returns, so the record number is polled
    // for instead of read at once.
    auto reaches = [&](int recNo) { return PumpUntil([&] { return data.GetRecNo() == recNo; }); };

    click(grid->GetClientHeight() - arrow / 2);
    EXPECT_TRUE(reaches(2)) << "the down arrow: " << data.GetRecNo();
    EXPECT_EQ(link->GetActiveRecord(), 1);
    EXPECT_EQ(grid->GetRow(), 2);

    // Two pixels above the down arrow is still track below the thumb, so this is a page down.
    click(grid->GetClientHeight() - arrow - 2);
    EXPECT_TRUE(reaches(2 + v)) << "the page area: " << data.GetRecNo();
    EXPECT_EQ(link->GetActiveRecord(), v - 1) << "the current record at the window's foot";
    EXPECT_EQ(grid->GetRow(), v);

    click(arrow / 2);
    EXPECT_TRUE(reaches(1 + v)) << "the up arrow: " << data.GetRecNo();

    // The thumb dragged to the track's end reaches the last record.
    SCROLLINFO si{};
    si.fMask = SIF_ALL;
    GetScrollInfo(grid->GetHandle(), SB_VERT, &si);
    const int track = grid->GetClientHeight() - 2 * arrow;
    const int range = si.nMax - si.nMin + 1;
    // The thumb's place is worked out from the scroll info. For a track of 206, arrows of 17,
    // positions 0 to 49, page 10 and position 10, the thumb is 206 * 10 / 50 = 41 long, span is
    // 40, and the middle is 17 + 165 * 10 / 40 + 20 = 78.
    const int thumb = std::max(track * static_cast<int>(si.nPage) / range, GetSystemMetrics(SM_CYVTHUMB));
    const int span = si.nMax - static_cast<int>(si.nPage) + 1 - si.nMin;
    const int thumbMid = arrow + (track - thumb) * (si.nPos - si.nMin) / span + thumb / 2;
    const TPoint from = screen(thumbMid);
    const TPoint to = screen(grid->GetClientHeight() - 1);
    user.MoveTo(from.x, from.y);
    user.Button(1, true);
    user.MoveTo(to.x, to.y);
    user.Button(1, false);
    EXPECT_TRUE(reaches(50)) << "the thumb at the end: " << data.GetRecNo();
    EXPECT_EQ(link->GetActiveRecord(), v - 1);
    EXPECT_EQ(link->GetBufferCount(), v);
    grid->SetDataSource(nullptr);
  });
}

}  // namespace

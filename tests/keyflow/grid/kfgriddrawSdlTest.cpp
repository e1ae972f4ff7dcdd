// The grid's painting on the SDL back end and a virtual X server: what the
// screen shows is the same whether the grid paints into its own buffer or
// straight onto the control, and the highlight follows the current record.
#include <gtest/gtest.h>

#include <memory>

#include "keyflow/common/KFIntl.h"
#include "keyflow/grid/kfdbgrid.h"
#include "platform/data/MemoryDataSet.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/Forms.h"
#include "tests/support/VirtualDisplay.h"

namespace {

// Turns a TColor, which keeps red in its lowest byte, into the screen's order with red on top:
// 0x00FFFF for yellow becomes 0xFFFF00. ColorToRGB comes first because colours such as clWindow
// are system colour numbers, not RGB values.
std::uint32_t RgbGriddrawSdl(TColor color) {
  const auto c = static_cast<std::uint32_t>(ColorToRGB(color));
  return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

using KfGridDrawSdl = SdlDisplayTest;

TEST_F(KfGridDrawSdl, BufferedAndDirectPaintingShowTheSame) {
  RunOnSdlDisplay([](TXUser& user) {
    // The paint style is global to the process, so it is put back at the end.
    const TkfGridPaintStyle savedStyle = kfGlobalIntl()->GetGridPaintStyle();
    TMemoryDataSet data(nullptr);
    data.FieldDefs().Add(u"ID", ftInteger);
    data.FieldDefs().Add(u"NAME", ftString, 20);
    data.Open();
    for (int i = 1; i <= 8; ++i) {
      data.Append();
      data.FieldByName(u"ID")->SetAsInteger(i);
      data.FieldByName(u"NAME")->SetAsString(u"Name " + IntToStr(i));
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
    grid->SetBounds(0, 0, 360, 240);
    for (TFont* font : {grid->GetFont(), grid->GetTitleFont()}) {
      font->SetName(u"DejaVu Sans");
      font->SetSize(8);
    }
    // Without an editor the current cell is painted by the grid itself, and the selection shows
    // even when the window has no focus.
    grid->SetOptions(grid->GetOptions() + TkfDBGridOptions{dgShowFooter, dgAlwaysShowSelection} -
                     TkfDBGridOptions{dgEditing});
    grid->GetPaintOptions().SetAlternatingRowColor(static_cast<TColor>(0xE0FFE0));
    grid->SetDataSource(&source);
    grid->ColumnByName(u"NAME")->SetFooterValue(u"8 Namen");
    kfGlobalIntl()->SetGridPaintStyle(gpsDynamicDeviceContext);
    form->Show();

    const TPoint origin = grid->ClientToScreen(TPoint{0, 0});
    // The probe lies in row 3, which keeps the plain colour between the tinted rows, and near the
    // left edge of ID, clear of the number at the right.
    const TRect probeCell = grid->CellRect(1, 3);
    const int px = origin.x + probeCell.left + 3, py = origin.y + probeCell.top + 3;
    ASSERT_TRUE(PumpUntil([&] { return grid->HandleAllocated() && user.Pixel(px, py) == RgbGriddrawSdl(clWindow); }))
        << "the grid shows";
    const auto direct = user.Grab(origin.x, origin.y, grid->GetWidth(), grid->GetHeight());

    // A change the eye can wait for, then the other scheme with the first picture's settings.
    grid->SetColor(clYellow);
    // The yellow must reach the screen first. Otherwise the wait for the window colour below would
    // be met at once by the old picture, and the direct painting would be compared with itself.
    ASSERT_TRUE(PumpUntil([&] { return user.Pixel(px, py) == RgbGriddrawSdl(clYellow); }));
    kfGlobalIntl()->SetGridPaintStyle(gpsBitmapCanvas);
    grid->SetColor(clWindow);
    ASSERT_TRUE(PumpUntil([&] { return user.Pixel(px, py) == RgbGriddrawSdl(clWindow); }));
    const auto buffered = user.Grab(origin.x, origin.y, grid->GetWidth(), grid->GetHeight());
    ASSERT_EQ(direct.size(), buffered.size());
    int differing = 0;
    // The comparison counts 1 for each unequal pixel, so the result is the number of differences.
    for (std::size_t i = 0; i < direct.size(); ++i) differing += direct[i] != buffered[i];
    EXPECT_EQ(differing, 0);

    // The highlight follows the current record.
    const TRect id = grid->CellRect(1, 4);
    // Taken before the move, this shows that row 4 is not highlighted already and that the wait
    // below sees a real change.
    EXPECT_NE(user.Pixel(origin.x + id.left + 3, origin.y + id.top + 3), RgbGriddrawSdl(clHighlight));
    data.SetRecNo(4);
    EXPECT_TRUE(PumpUntil(
        [&] { return user.Pixel(origin.x + id.left + 3, origin.y + id.top + 3) == RgbGriddrawSdl(clHighlight); }));
    kfGlobalIntl()->SetGridPaintStyle(savedStyle);
    // Detaches the grid before the source and the data set go out of scope.
    grid->SetDataSource(nullptr);
  });
}

}  // namespace

// The string grid on the SDL back end with real X input: a title line
// dragged sizes its column, a title dragged moves its column, and typing in
// a cell goes through the in-place editor into the cell.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <memory>

#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "tests/platform/vcl/VclTestSupport.h"
#include "tests/support/VirtualDisplay.h"

namespace {

using SdlGrids = SdlDisplayTest;

TEST_F(SdlGrids, RealMouseSizesAndMovesColumnsAndKeysEditACell) {
  RunOnSdlDisplay([](TXUser& user) {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(100, 100, 400, 240);
    auto* grid = PutOn<TStringGrid>(form.get(), 10, 10, 360, 200);
    grid->SetBorderStyle(bsNone);
    grid->SetScrollBars(ssNone);
    grid->SetOptions(grid->GetOptions() + TGridOptions{goColSizing, goColMoving, goEditing});
    for (int c = 0; c < 5; ++c) grid->SetCells(c, 1, String(1, static_cast<Char>(u'A' + c)));
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return grid->HandleAllocated() && grid->Showing(); }));
    const TPoint origin = grid->ClientToScreen(TPoint{0, 0});
    ASSERT_TRUE(PumpUntil([&] { return user.Pixel(origin.x + 100, origin.y + 40) == 0xFFFFFF; }))
        << "the grid appears";

    // The line after column 1 (at 129) dragged 40 pixels to the right.
    user.MoveTo(origin.x + 129, origin.y + 10);
    user.Button(1, true);
    ASSERT_TRUE(PumpUntil([&] { return grid->GetGridState() == gsColSizing; })) << "the press grabs the line";
    user.MoveTo(origin.x + 150, origin.y + 10);
    user.MoveTo(origin.x + 169, origin.y + 10);
    user.Button(1, false);
    ASSERT_TRUE(PumpUntil([&] { return grid->GetGridState() == gsNormal; }));
    EXPECT_EQ(grid->GetColWidths(1), 104);
    EXPECT_EQ(grid->GetColWidths(2), 64);

    // The title of column 1 dragged over column 3 (x 235 to 298).
    user.MoveTo(origin.x + 90, origin.y + 10);
    user.Button(1, true);
    ASSERT_TRUE(PumpUntil([&] { return grid->GetGridState() == gsColMoving; })) << "the press takes the title";
    user.MoveTo(origin.x + 150, origin.y + 12);
    user.MoveTo(origin.x + 260, origin.y + 12);
    user.Button(1, false);
    ASSERT_TRUE(PumpUntil([&] { return grid->GetCells(3, 1) == u"B"; })) << "the release moves the column";
    EXPECT_EQ(grid->GetCells(1, 1), u"C");
    EXPECT_EQ(grid->GetColWidths(3), 104);

    // A click on cell 2, 1 and typing there: the editor opens and Enter writes.
    const TRect cell = grid->CellRect(2, 1);
    user.Click(origin.x + cell.left + 5, origin.y + cell.top + 5);
    ASSERT_TRUE(PumpUntil([&] { return grid->GetCol() == 2 && grid->Focused(); }));
    user.Type("neu");
    ASSERT_TRUE(PumpUntil([&] {
      return grid->GetInplaceEditor() && grid->GetInplaceEditor()->GetText() == u"neu";
    })) << "the keys reached the editor";
    user.PressKey(XK_Return);
    EXPECT_TRUE(PumpUntil([&] { return grid->GetCells(2, 1) == u"neu"; }));
  });
}

}  // namespace


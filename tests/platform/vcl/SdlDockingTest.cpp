// Docking on the SDL back end with real X input: a form dragged onto a dock
// site becomes a child window there, and floats as a window of its own again
// when it is dragged out. (The caption of a framed window belongs to the
// desktop here; a form that docks by dragging starts its drag on a press in
// its client area, with no handler of its own.)
#include <gtest/gtest.h>

#include <memory>

#include "platform/vcl/Docking.h"
#include "platform/vcl/Forms.h"
#include "platform/win/WinUser.h"
#include "tests/platform/vcl/VclTestSupport.h"
#include "tests/support/VirtualDisplay.h"

namespace {

std::uint32_t RgbSdlDocking(TColor color) {
  const auto c = static_cast<std::uint32_t>(ColorToRGB(color));
  return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

using SdlDocking = SdlDisplayTest;

TEST_F(SdlDocking, AFormDocksByItsCaptionAndFloatsAgain) {
  RunOnSdlDisplay([](TXUser& user) {
    auto main = std::make_unique<TForm>(nullptr);
    main->SetBorderStyle(bsNone);
    main->SetColor(clTeal);
    main->SetBounds(100, 100, 320, 240);
    auto* site = PutOn<TBox>(main.get(), 20, 20, 200, 150);
    site->SetDockSite(true);
    main->Show();
    ASSERT_TRUE(PumpUntil([&] { return user.Pixel(200, 180) == RgbSdlDocking(clWhite); })) << "the site appears";

    auto tool = std::make_unique<TForm>(nullptr);
    tool->SetBorderStyle(bsNone);
    tool->SetCaption(u"Werkzeug");
    tool->SetColor(clFuchsia);
    tool->SetDragKind(dkDock);
    tool->SetDragMode(dmAutomatic);
    tool->SetBounds(500, 150, 160, 120);
    tool->Show();
    const TPoint inside = tool->ClientToScreen(TPoint{80, 60});
    ASSERT_TRUE(PumpUntil([&] { return user.Pixel(inside.x, inside.y) == RgbSdlDocking(clFuchsia); })) << "the form appears";

    // Held and dropped on the site.
    user.MoveTo(inside.x, inside.y);
    user.Button(1, true);
    ASSERT_TRUE(PumpUntil([&] { return tool->Dragging(); })) << "the press starts a drag";
    user.MoveTo(inside.x - 30, inside.y);
    user.MoveTo(200, 180);
    ASSERT_TRUE(PumpUntil([&] { return CurrentDockDrag() != nullptr && CurrentDockDrag()->DragTarget == site; }));
    user.Button(1, false);
    ASSERT_TRUE(PumpUntil([&] { return tool->GetHostDockSite() == site; })) << "the release docks the form";
    tool->SetBounds(0, 0, 200, 150);
    EXPECT_TRUE(PumpUntil([&] { return user.Pixel(200, 180) == RgbSdlDocking(clFuchsia); })) << "the form shows in the site";
    EXPECT_TRUE(PumpUntil([&] { return user.Pixel(inside.x, inside.y) != RgbSdlDocking(clFuchsia); }))
        << "its own window went away";

    // Dragged out onto the empty screen, it is a window of its own again.
    user.MoveTo(200, 180);
    user.Button(1, true);
    ASSERT_TRUE(PumpUntil([&] { return tool->Dragging(); })) << "the press on the docked form starts a drag";
    user.MoveTo(230, 200);
    user.MoveTo(450, 420);
    ASSERT_TRUE(PumpUntil([&] { return CurrentDockDrag() != nullptr && CurrentDockDrag()->DragPos.x == 450; }));
    user.Button(1, false);
    ASSERT_TRUE(PumpUntil([&] { return tool->GetHostDockSite() == nullptr; })) << "the release floats the form";
    EXPECT_EQ(tool->GetParent(), nullptr);
    const TPoint floating = tool->ClientToScreen(TPoint{20, 20});
    EXPECT_TRUE(PumpUntil([&] { return user.Pixel(floating.x, floating.y) == RgbSdlDocking(clFuchsia); }))
        << "the floating form appears where it was dropped";
    EXPECT_TRUE(PumpUntil([&] { return user.Pixel(200, 180) == RgbSdlDocking(clWhite); })) << "the site is empty again";
  });
}

}  // namespace

// The scrolling cursors of the HTML support on the SDL back end and a virtual
// X server: moved over by the X pointer, a control shows its cursor's glyph.
#include <gtest/gtest.h>

#include "klx/text/webpane/HtmlGlobals.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "tests/platform/vcl/VclTestSupport.h"
#include "tests/support/VirtualDisplay.h"

namespace {

constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kClear = 0x00000000u;

using HtmlCursorsOnSdl = SdlDisplayTest;

TEST_F(HtmlCursorsOnSdl, TheXPointerShowsTheGlyphOfTheControlsCursor) {
  RunOnSdlDisplay([](TXUser& user) {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(100, 100, 320, 200);
    auto* panel = PutOn<TPanel>(form.get(), 20, 20, 200, 150);
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return user.Pixel(200, 200) != 0; })) << "the form appears";

    struct Case {
      TCursor index;
      std::uint32_t upTip, downTip;  // the top and bottom points of the glyph
    };
    const Case cases[] = {
        {crUpDownCursor, kBlack, kBlack},
        {crUpOnlyCursor, kBlack, kClear},
        {crDownOnlyCursor, kClear, kBlack},
    };
    int step = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.index);
      panel->SetCursor(c.index);
      // The cursor changes as the pointer moves over the control.
      const TPoint over = panel->ClientToScreen(TPoint{50 + step++, 50});
      user.MoveTo(over.x, over.y);
      TXCursorImage image;
      const bool shown = PumpUntil([&] {
        image = user.CursorImage();
        return image.width == 32 && image.height == 32 && image.At(15, 2) == c.upTip &&
               image.At(15, 28) == c.downTip;
      });
      ASSERT_TRUE(shown) << "the X server shows a " << image.width << " x " << image.height << " cursor";
      EXPECT_EQ(image.hotX, 15);
      EXPECT_EQ(image.hotY, 15);
      struct Pixel {
        int x, y;
        std::uint32_t argb;
      };
      const Pixel pixels[] = {
          {15, 15, kBlack},  // the centre dot under the hot spot
          {18, 15, kWhite},  // its seam
          {22, 15, kClear}, {0, 0, kClear}, {31, 31, kClear},
      };
      for (const Pixel& p : pixels) EXPECT_EQ(image.At(p.x, p.y), p.argb) << p.x << ", " << p.y;
      if (c.upTip == kBlack) {
        EXPECT_EQ(image.At(15, 1), kWhite) << "the seam above the tip";
        EXPECT_EQ(image.At(8, 9), kBlack) << "the head's left corner";
        EXPECT_EQ(image.At(7, 9), kWhite);
      }
      if (c.downTip == kBlack) {
        EXPECT_EQ(image.At(15, 29), kWhite) << "the seam below the tip";
      }
    }
  });
}

}  // namespace

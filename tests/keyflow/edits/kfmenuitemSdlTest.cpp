// An owner-drawn popup menu of Keyflow menu items on the SDL back end and a
// virtual X server: it opens, its items are drawn through their events (or by
// themselves without one), and a real click on an item fires it.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "keyflow/edits/kfmenuitem.h"
#include "platform/vcl/Forms.h"
#include "tests/platform/vcl/VclTestSupport.h"
#include "tests/support/VirtualDisplay.h"

namespace {

using kfMenuItemSdl = SdlDisplayTest;

std::uint32_t RgbMenuitemSdl(TColor color) {
  const auto c = static_cast<std::uint32_t>(ColorToRGB(color));
  return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

TEST_F(kfMenuItemSdl, OwnerDrawnPopupDrawsItsItemsAndAClickFiresOne) {
  RunOnSdlDisplay([](TXUser& user) {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(100, 100, 300, 200);
    form->SetColor(clBlue);
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return user.Pixel(150, 150) == RgbMenuitemSdl(clBlue); })) << "the form appears";

    auto* menu = new TPopupMenu(form.get());
    menu->SetOwnerDraw(true);
    const TColor colours[] = {clLime, clYellow};
    std::atomic<int> draws[2] = {0, 0};
    std::string clicked;
    for (int i = 0; i < 3; ++i) {
      auto* item = new TkfMenuItem(form.get());
      item->SetCaption(i == 0 ? u"Eins" : i == 1 ? u"Zwei" : u"Drei");
      item->OnMeasureItem = [](TObject*, TCanvas*, int& width, int& height) {
        width = 120;
        height = 24;
      };
      if (i < 2) {
        item->OnAdvancedDrawItem = [&, i](TObject*, TCanvas* canvas, const TRect& r, TOwnerDrawState) {
          ++draws[i];
          canvas->GetBrush()->SetColor(colours[i]);
          canvas->FillRect(r);
        };
      }
      item->OnClick = [&clicked, item](TObject*) { clicked = StringToUtf8(item->GetCaption()); };
      menu->GetItems()->Add(item);
    }

    // The menu stands at (200, 200): a 3-pixel frame, then rows of 24 pixels.
    std::atomic<bool> sawSecond{false}, thirdDrawnByItself{false};
    std::thread hand([&, display = user.DisplayName()] {
      TXUser h(display);
      sawSecond = h.WaitForPixel(260, 239, RgbMenuitemSdl(clYellow));
      thirdDrawnByItself = h.Pixel(300, 255) == RgbMenuitemSdl(clMenu);
      h.Click(260, 239);
    });
    menu->Popup(200, 200);
    hand.join();
    EXPECT_TRUE(sawSecond) << "the second item drawn by its handler";
    EXPECT_TRUE(thirdDrawnByItself) << "an item without handlers draws itself";
    EXPECT_GT(draws[0], 0);
    EXPECT_GT(draws[1], 0);
    EXPECT_EQ(clicked, "Zwei");
    EXPECT_TRUE(PumpUntil([&] { return user.Pixel(260, 239) != RgbMenuitemSdl(clYellow); })) << "the menu is gone";
  });
}

}  // namespace

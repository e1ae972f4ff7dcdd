// The rich edit's popup menu on the SDL back end and a virtual X server: a
// real right click opens it over the text and a real click on an item runs
// it, here cutting the selection and pasting it back.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

#include "keyflow/richedit/kfrichedit.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "tests/platform/vcl/VclTestSupport.h"
#include "tests/support/VirtualDisplay.h"

namespace {

using SdlRichEditPopup = SdlDisplayTest;

std::uint32_t Rgb(TColor color) {
  const auto c = static_cast<std::uint32_t>(ColorToRGB(color));
  return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

TEST_F(SdlRichEditPopup, ARightClickOpensTheMenuAndAClickedItemRuns) {
  RunOnSdlDisplay([](TXUser& user) {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(100, 100, 420, 300);
    form->SetColor(clBlue);
    auto* edit = PutOn<TkfCustomRichEdit>(form.get(), 10, 10, 400, 40);
    // Three items of one height, no separators.
    edit->SetPopupOptions(TkfRichEditPopupOptions{rpoPopupCut, rpoPopupCopy, rpoPopupPaste});
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return edit->HandleAllocated() && user.Pixel(150, 250) == Rgb(clBlue); }));
    edit->GetLines()->SetText(u"Hallo Welt");
    // The text without the line break that ends it.
    auto text = [edit] {
      String t = edit->GetText();
      while (!t.empty() && (t.back() == u'\n' || t.back() == u'\r')) t.pop_back();
      return t;
    };
    edit->SetSelStart(0);
    edit->SetSelLength(6);

    // Right-clicks the edit and, from another thread (the menu's loop holds
    // this one), clicks item `index` of three once the menu shows.
    auto choose = [&](int index, const std::function<bool()>& done) {
      const TPoint at = edit->ClientToScreen(TPoint{300, 30});
      std::thread hand([&, display = user.DisplayName()] {
        TXUser h(display);
        const int x = at.x + 8;
        if (!h.WaitForPixel(x, at.y + 20, Rgb(clMenu))) {
          ADD_FAILURE() << "the menu did not appear";
          return;
        }
        int bottom = at.y + 20;
        while (bottom < at.y + 200 && h.Pixel(x, bottom) != Rgb(clBlue)) ++bottom;
        const int row = (bottom - at.y - 6) / 3;
        h.Click(x + 20, at.y + 3 + row * index + row / 2);
      });
      user.Click(at.x, at.y, 3);
      const bool ok = PumpUntil(done);
      hand.join();
      return ok;
    };
    EXPECT_TRUE(choose(0, [&] { return text() == u"Welt"; })) << "Cut took the selection";
    edit->SetSelStart(0);
    edit->SetSelLength(0);
    EXPECT_TRUE(choose(2, [&] { return text() == u"Hallo Welt"; })) << "Paste put it back";
    form.reset();
  });
}

}  // namespace

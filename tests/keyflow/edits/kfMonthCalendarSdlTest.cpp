// The month calendar's year and month menus on the SDL back end and a virtual
// X server, worked by a real pointer: each opens at the calendar without
// taking the focus, a click picks a year or month, a click elsewhere closes it.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

#include "keyflow/edits/kfmonthcalendar.h"
#include "platform/rtl/DateUtils.h"
#include "platform/vcl/Forms.h"
#include "tests/platform/vcl/VclTestSupport.h"
#include "tests/support/VirtualDisplay.h"

namespace {

using MonthCalendarSdl = SdlDisplayTest;

std::uint32_t RgbMonthCalendarSdl(TColor color) {
  const auto c = static_cast<std::uint32_t>(ColorToRGB(color));
  return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

// The screen rectangle of a title part, found by hit testing the window.
TRect PartOnScreen(TkfMonthCalendar* cal, UINT part) {
  TRect r{10000, 10000, -1, -1};
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < cal->GetWidth(); ++x) {
      MCHITTESTINFO info;
      info.pt = POINT{x, y};
      SendMessage(cal->GetHandle(), MCM_HITTEST, 0, reinterpret_cast<LPARAM>(&info));
      if (info.uHit != part) continue;
      r.left = std::min<LONG>(r.left, x);
      r.top = std::min<LONG>(r.top, y);
      r.right = std::max<LONG>(r.right, x + 1);
      r.bottom = std::max<LONG>(r.bottom, y + 1);
    }
  const TPoint a = cal->ClientToScreen(TPoint{r.left, r.top});
  return TRect{a.x, a.y, a.x + r.Width(), a.y + r.Height()};
}

// What the menu's loop tells the hand: where the menu stands, and whether the
// focus stayed where it was.
struct Shown {
  std::atomic<int> left{0}, top{0}, right{0}, bottom{0};
  std::atomic<bool> focusKept{false};
  std::atomic<int> count{0};
};

TEST_F(MonthCalendarSdl, YearAndMonthMenusOpenAtTheCalendarAndAnswerThePointer) {
  RunOnSdlDisplay([](TXUser& user) {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(100, 100, 420, 320);
    form->SetColor(clBlue);
    auto* cal = new TkfMonthCalendar(form.get());
    cal->SetParent(form.get());
    cal->SetBounds(20, 20, 10, 10);
    cal->GetCalColors()->SetTitleBackColor(clGreen);
    cal->SetDate(EncodeDate(2023, 3, 15));
    cal->GetPopupYearOptions()->SetStartYear(2016);
    form->Show();
    cal->SetFocus();
    const TRect year = PartOnScreen(cal, MCHT_TITLEYEAR);
    ASSERT_GT(year.Width(), 0);
    ASSERT_TRUE(PumpUntil([&] { return user.Pixel(year.left - 2, year.top - 2) == RgbMonthCalendarSdl(clGreen); }))
        << "the calendar appears";
    HWND focus = GetFocus();

    Shown shown;
    HWND probe = AllocateHWnd([&](TMessage& m) {
      if (m.Msg != WM_USER) return;
      TPopupMenu* menu = cal->IsPopupYearMonthShowing() ? cal->GetYearPopupMenu() : nullptr;
      if (!menu || !menu->GetWindowHandle()) menu = cal->GetMonthPopupMenu();
      RECT r;
      GetWindowRect(menu->GetWindowHandle(), &r);
      shown.focusKept = GetFocus() == focus;
      shown.left = r.left;
      shown.top = r.top;
      shown.right = r.right;
      shown.bottom = r.bottom;
      ++shown.count;
    });
    cal->OnMouseDown = [probe](TObject*, TMouseButton, TShiftState, int, int, int, int, int) {
      PostMessage(probe, WM_USER, 0, 0);
    };
    // The hand: once the menu stands, a click into it or beside it.
    auto hand = [&](int wanted, std::function<TPoint()> where) {
      return std::thread([&, wanted, where, display = user.DisplayName()] {
        TXUser h(display);
        TXWait wait;
        while (shown.count < wanted && wait.Running()) std::this_thread::yield();
        const TPoint p = where();
        if (!h.WaitForPixel(shown.left + 2, shown.bottom - 3, RgbMonthCalendarSdl(clMenu)))
          ADD_FAILURE() << "the menu did not appear on the screen";
        h.Click(p.x, p.y);
      });
    };

    // The year menu: two columns of ten years; the first of the second column is 2026.
    std::thread picker = hand(1, [&] { return TPoint{shown.right - (shown.right - shown.left) / 4, shown.top + 10}; });
    user.Click((year.left + year.right) / 2, (year.top + year.bottom) / 2);
    const bool picked = PumpUntil([&] { return std::floor(cal->GetDate()) == EncodeDate(2026, 3, 15); });
    picker.join();
    EXPECT_TRUE(picked) << StringToUtf8(DateToStr(cal->GetDate()));
    EXPECT_EQ(shown.left, year.left) << "the year menu opens under the title year";
    EXPECT_EQ(shown.top, year.bottom + 1);
    EXPECT_TRUE(shown.focusKept);

    // The month menu: right-aligned under the title month; a click on the form closes it.
    const TRect month2 = PartOnScreen(cal, MCHT_TITLEMONTH);
    std::thread closer = hand(2, [&] { return TPoint{form->GetLeft() + 410, form->GetTop() + 310}; });
    user.Click((month2.left + month2.right) / 2, (month2.top + month2.bottom) / 2);
    const bool closed = PumpUntil([&] { return shown.count == 2 && !cal->IsPopupYearMonthShowing(); });
    closer.join();
    EXPECT_TRUE(closed);
    EXPECT_EQ(shown.right, month2.right) << "the month menu's right edge at the title month's";
    EXPECT_EQ(shown.top, month2.bottom + 1);
    EXPECT_TRUE(shown.focusKept);
    EXPECT_EQ(std::floor(cal->GetDate()), EncodeDate(2026, 3, 15)) << "nothing picked";
    EXPECT_TRUE(PumpUntil([&] { return user.Pixel(shown.left + 2, shown.bottom - 3) != RgbMonthCalendarSdl(clMenu); }))
        << "the menu is gone from the screen";
    DeallocateHWnd(probe);
  });
}

}  // namespace

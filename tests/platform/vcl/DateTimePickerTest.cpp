// The date picker: its calendar dropped down by the button and by keys, a
// day taken by a click or by the keys, Escape and a change of focus closing
// it without a change, and the text typed read as the date.
#include "platform/vcl/DateTimePicker.h"

#include <gtest/gtest.h>

#include "platform/win/CommCtrl.h"
#include "platform/win/WinUser.h"
#include "tests/platform/vcl/StdCtrlsTestSupport.h"
#include "tests/platform/vcl/VclTestSupport.h"

namespace {

TEST_F(ControlTest, DatePickerTakesADayClickedInItsCalendar) {
  auto* picker = Make<TDateTimePicker>();
  picker->SetBounds(10, 10, 150, 21);
  picker->SetDate(EncodeDate(2024, 3, 15));
  int changes = 0, drops = 0, closes = 0;
  picker->OnChange = [&](TObject*) { ++changes; };
  picker->OnDropDown = [&](TObject*) { ++drops; };
  picker->OnCloseUp = [&](TObject*) { ++closes; };
  EXPECT_EQ(picker->GetText(), DateToStr(EncodeDate(2024, 3, 15)));

  Click(picker, 140, 10);
  ASSERT_TRUE(picker->GetDroppedDown());
  TWinControl* calendar = picker->GetCalendar();
  ASSERT_NE(calendar, nullptr);
  EXPECT_TRUE(IsWindowVisible(calendar->GetHandle()));
  EXPECT_EQ(drops, 1);
  // Below the picker, and the keyboard stays with the picker.
  EXPECT_EQ(calendar->ClientToScreen(TPoint{0, 0}).y >= picker->ClientToScreen(TPoint{0, 21}).y, true);
  EXPECT_TRUE(picker->GetEditControl()->Focused());
  SYSTEMTIME shown{};
  SendMessage(calendar->GetHandle(), MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&shown));
  EXPECT_EQ(shown.wDay, 15);

  const TPoint day = CalendarDayPoint(calendar->GetHandle(), EncodeDate(2024, 3, 20));
  ASSERT_GE(day.x, 0);
  Click(calendar, day.x, day.y);
  EXPECT_FALSE(picker->GetDroppedDown());
  EXPECT_FALSE(IsWindowVisible(calendar->GetHandle()));
  EXPECT_EQ(picker->GetDate(), EncodeDate(2024, 3, 20));
  EXPECT_EQ(picker->GetText(), DateToStr(EncodeDate(2024, 3, 20)));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(closes, 1);
}

TEST_F(ControlTest, DatePickerCalendarWorksFromTheKeyboard) {
  auto* picker = Make<TDateTimePicker>();
  auto* other = Make<TEdit>();
  picker->SetBounds(10, 10, 150, 21);
  other->SetBounds(10, 60, 150, 21);
  picker->SetDate(EncodeDate(2024, 2, 28));
  int changes = 0;
  picker->OnChange = [&](TObject*) { ++changes; };
  picker->SetFocus();
  Pump();
  // F4 opens, Right and Down move the day (over the leap day), Enter takes it.
  PressKey(VK_F4);
  Pump();
  ASSERT_TRUE(picker->GetDroppedDown());
  PressKey(VK_RIGHT);
  PressKey(VK_DOWN);
  Pump();
  EXPECT_EQ(picker->GetDate(), EncodeDate(2024, 2, 28)) << "moving in the open calendar takes nothing yet";
  PressKey(VK_RETURN);
  Pump();
  EXPECT_FALSE(picker->GetDroppedDown());
  EXPECT_EQ(picker->GetDate(), EncodeDate(2024, 3, 7));
  EXPECT_EQ(changes, 1);
  // Escape closes it without a change.
  InjectKey(VK_MENU, true);
  PressKey(VK_DOWN);
  InjectKey(VK_MENU, false);
  Pump();
  ASSERT_TRUE(picker->GetDroppedDown());
  PressKey(VK_LEFT);
  PressKey(VK_ESCAPE);
  Pump();
  EXPECT_FALSE(picker->GetDroppedDown());
  EXPECT_EQ(picker->GetDate(), EncodeDate(2024, 3, 7));
  EXPECT_EQ(changes, 1);
  // The keyboard going elsewhere closes it too.
  PressKey(VK_F4);
  Pump();
  ASSERT_TRUE(picker->GetDroppedDown());
  other->SetFocus();
  Pump();
  EXPECT_FALSE(picker->GetDroppedDown());
  EXPECT_EQ(picker->GetDate(), EncodeDate(2024, 3, 7));
}

TEST_F(ControlTest, DatePickerReadsTheTypedDate) {
  auto* picker = Make<TDateTimePicker>();
  picker->SetBounds(10, 10, 150, 21);
  picker->SetDate(EncodeDate(2024, 1, 1));
  picker->SetFocus();
  Pump();
  const String typed = DateToStr(EncodeDate(1999, 12, 31));
  TypeText(typed);
  Pump();
  EXPECT_EQ(picker->GetText(), typed);
  EXPECT_EQ(picker->GetDate(), EncodeDate(1999, 12, 31));
  // A text that is no date leaves the last date it held.
  picker->GetEditControl()->SetText(u"31.02.");
  EXPECT_EQ(picker->GetDate(), EncodeDate(1999, 12, 31));
  // The calendar opens on the date the text holds.
  picker->GetEditControl()->SetText(typed);
  PressKey(VK_F4);
  Pump();
  SYSTEMTIME shown{};
  SendMessage(picker->GetCalendar()->GetHandle(), MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&shown));
  EXPECT_EQ(shown.wYear, 1999);
  EXPECT_EQ(shown.wMonth, 12);
  EXPECT_EQ(shown.wDay, 31);
}

}  // namespace

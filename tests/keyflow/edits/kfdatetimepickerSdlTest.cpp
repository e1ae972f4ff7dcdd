// The date/time picker's drop-down calendar on the SDL back end and a virtual
// X server, worked by a real pointer: a click on the button opens the
// calendar under the picker without taking the focus, a click on a day picks
// it and closes, and a click elsewhere closes it. Another program's date
// pasted into a bound picker replaces its value.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <cmath>
#include <memory>

#include "keyflow/edits/kfdatetimepicker.h"
#include "keyflow/edits/kfpopupcalendar.h"
#include "platform/data/DBFields.h"
#include "platform/data/MemoryDataSet.h"
#include "platform/rtl/DateUtils.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/CommCtrl.h"
#include "platform/win/WinUser.h"
#include "tests/support/VirtualDisplay.h"

namespace {

using DateTimePickerSdl = SdlDisplayTest;

// The screen point in the middle of a day's cell of the calendar.
TPoint DayOnScreen(TkfMonthCalendar* cal, int month, int day) {
  for (int y = 0; y < cal->GetHeight(); y += 2)
    for (int x = 0; x < cal->GetWidth(); x += 2) {
      MCHITTESTINFO info;
      info.pt = POINT{x, y};
      SendMessage(cal->GetHandle(), MCM_HITTEST, 0, reinterpret_cast<LPARAM>(&info));
      if (info.uHit == MCHT_CALENDARDATE && info.st.wMonth == month && info.st.wDay == day)
        return cal->ClientToScreen(TPoint{x + 3, y + 3});
    }
  ADD_FAILURE() << "no cell for the day";
  return TPoint{0, 0};
}

TEST_F(DateTimePickerSdl, CalendarOpensAtThePickerAndAnswersThePointer) {
  RunOnSdlDisplay([](TXUser& user) {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(100, 100, 420, 320);
    form->SetColor(clBlue);
    auto* picker = new TkfDBDateTimePicker(form.get());
    picker->SetParent(form.get());
    picker->SetBounds(20, 20, 160, 24);
    picker->SetUnboundDataType(kfDTEdtDate);
    picker->SetDisplayFormat(u"dd.MM.yyyy");
    picker->SetDateTime(EncodeDate(2023, 3, 15));
    auto* other = new TEdit(form.get());
    other->SetParent(form.get());
    other->SetBounds(20, 260, 100, 24);
    form->Show();
    user.FocusWindowAt(300, 300);
    picker->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return picker->Focused(); }));

    // The button, at the picker's right edge.
    TWinControl* host = picker->GetButtonControl();
    const TPoint button = host->ClientToScreen(TPoint{host->GetWidth() / 2, host->GetHeight() / 2});
    user.Click(button.x, button.y);
    ASSERT_TRUE(PumpUntil([&] { return picker->GetDroppedDown(); })) << "a click on the button drops down";
    TkfPopupCalendar* cal = picker->GetCalendar();
    const TPoint corner = form->ClientToScreen(TPoint{picker->GetLeft(), picker->GetTop()});
    RECT r;
    GetWindowRect(cal->GetHandle(), &r);
    EXPECT_EQ(r.top, corner.y + picker->GetHeight() - 1) << "under the picker";
    EXPECT_EQ(r.left, corner.x + 1);
    EXPECT_TRUE(picker->Focused()) << "the calendar does not take the focus";
    // The calendar is on the screen: the picked day's cell differs from the form.
    const TPoint day = DayOnScreen(cal, 3, 22);
    EXPECT_TRUE(PumpUntil([&] { return user.Pixel(day.x, day.y) != 0x0000FFu; }));

    user.Click(day.x, day.y);
    ASSERT_TRUE(PumpUntil([&] { return !picker->GetDroppedDown(); })) << "a click on a day closes";
    EXPECT_EQ(std::floor(picker->GetDateTime()), EncodeDate(2023, 3, 22));
    EXPECT_EQ(picker->GetText(), u"22.03.2023");
    EXPECT_TRUE(picker->Focused());

    // Open again; a click on the form outside closes it, keeping the date.
    user.Click(button.x, button.y);
    ASSERT_TRUE(PumpUntil([&] { return picker->GetDroppedDown(); }));
    user.Click(form->GetLeft() + 400, form->GetTop() + 300);
    EXPECT_TRUE(PumpUntil([&] { return !picker->GetDroppedDown(); })) << "a click elsewhere closes";
    EXPECT_EQ(std::floor(picker->GetDateTime()), EncodeDate(2023, 3, 22));
    EXPECT_TRUE(PumpUntil([&] { return user.Pixel(day.x, day.y) == 0x0000FFu; })) << "gone from the screen";
  });
}

// Another program's date (xclip holds it) pasted into a picker bound to a
// record in browse mode, by a middle click inside the date (the
// primary selection) and by Shift+Insert (the clipboard): either replaces the
// whole date, never writes the text into it, and the post stores it.
TEST_F(DateTimePickerSdl, APastedDateReplacesTheValueAndThePostStoresIt) {
  if (FindProgram("xclip").empty()) ORV_SKIP_WITHOUT_TOOL() << "xclip is not installed";
  RunOnSdlDisplay([](TXUser& user) {
    TMemoryDataSet data(nullptr);
    data.FieldDefs().Add(u"DUE", ftDate);
    data.Open();
    TDataSource source(nullptr);
    source.SetDataSet(&data);
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(100, 100, 420, 320);
    auto* picker = new TkfDBDateTimePicker(form.get());
    picker->SetParent(form.get());
    picker->SetBounds(20, 20, 160, 24);
    picker->SetDisplayFormat(u"dd.MM.yyyy");
    picker->SetDataSource(&source);
    picker->SetDataField(u"DUE");
    form->Show();
    user.FocusWindowAt(300, 300);
    const struct {
      const char* name;
      const char* selection;  // xclip's
      bool middleClick;       // else Shift+Insert
    } cases[] = {{"a middle click", "primary", true}, {"Shift+Insert", "clipboard", false}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      data.Append();
      data.FieldByName(u"DUE")->SetAsDateTime(EncodeDate(2026, 12, 17));
      data.Post();
      ASSERT_TRUE(PumpUntil([&] { return picker->HandleAllocated() && picker->GetText() == u"17.12.2026"; }));
      RunOnDisplayShell(user.DisplayName(), std::string("printf 01.02.2027 | xclip -i -selection ") + c.selection +
                                                " >/dev/null 2>&1 &");
      if (c.middleClick) {
        ASSERT_TRUE(PumpUntil([&] { return GetPrimarySelectionText() == u"01.02.2027"; }));
        // Inside the date's text.
        const TPoint at = picker->ClientToScreen(TPoint{40, picker->GetClientHeight() / 2});
        user.Click(at.x, at.y, 2);
      } else {
        ASSERT_TRUE(PumpUntil([&] { return GetClipboardText() == u"01.02.2027"; }));
        picker->SetFocus();
        ASSERT_TRUE(PumpUntil([&] { return picker->Focused(); }));
        user.Key(XK_Shift_L, true);
        user.PressKey(XK_Insert);
        user.Key(XK_Shift_L, false);
      }
      EXPECT_TRUE(PumpUntil([&] { return picker->GetText() == u"01.02.2027"; })) << StringToUtf8(picker->GetText());
      EXPECT_EQ(data.GetState(), dsEdit);
      if (data.GetState() == dsEdit) data.Post();
      EXPECT_EQ(data.FieldByName(u"DUE")->GetAsDateTime(), EncodeDate(2027, 2, 1));
    }
    picker->SetDataSource(nullptr);
  });
}

}  // namespace

// The published grid's cell controls on the SDL back end and a virtual X
// server, worked by a real keyboard and pointer: Alt+Down in a combo cell
// and in a date cell drops the combo's list or the picker's calendar at the
// cell, the keys then work the open list or calendar, and a click elsewhere
// closes them.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <cmath>
#include <memory>

#include "keyflow/edits/kfdatetimepicker.h"
#include "keyflow/edits/kfdbcombobox.h"
#include "keyflow/edits/kfpopupcalendar.h"
#include "keyflow/edits/kfpopuplistbox.h"
#include "keyflow/grid/kfpubgrid.h"
#include "platform/data/MemoryDataSet.h"
#include "platform/rtl/DateUtils.h"
#include "platform/vcl/Forms.h"
#include "tests/support/VirtualDisplay.h"

namespace {

using KfPubGridSdl = SdlDisplayTest;

// Runs one scenario twice, first with a combo found by name and then with the grid's own picker:
// click the cell, drop with Alt+Down, compare the popup's place with the cell, pick by keys, drop
// again and close by a click outside. Input travels through the X server, so state is awaited with
// PumpUntil after each action.
TEST_F(KfPubGridSdl, CellControlsDropDownAtTheirCellAndTakeTheKeys) {
  RunOnSdlDisplay([](TXUser& user) {
    TMemoryDataSet data(nullptr);
    data.FieldDefs().Add(u"ID", ftInteger);
    data.FieldDefs().Add(u"COLOR", ftString, 10);
    data.FieldDefs().Add(u"DAY", ftDate);
    data.Open();
    // The three records have the same colour and day, so blue or the 16th can only come from the
    // keys sent later.
    for (int i = 1; i <= 3; ++i) {
      data.Append();
      data.FieldByName(u"ID")->SetAsInteger(i);
      data.FieldByName(u"COLOR")->SetAsString(u"red");
      data.FieldByName(u"DAY")->SetAsDateTime(EncodeDate(2023, 3, 15));
      data.Post();
    }
    // Appending leaves the last record current; going back to the first makes the click on row 2 a
    // real move.
    data.First();
    TDataSource source(nullptr);
    source.SetDataSet(&data);
    // Declared after the data set and the source, so it is destroyed before them and its grid and
    // combo never outlive the data they are bound to.
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(100, 100, 420, 360);
    form->SetColor(clBlue);
    auto* combo = new TkfDBComboBox(form.get());
    combo->SetName(u"ColorCombo");
    combo->SetParent(form.get());
    combo->SetBounds(10, 330, 100, 22);
    // The order matters: one Down from red must land on blue.
    for (const char16_t* item : {u"red", u"blue", u"green"}) combo->GetItems()->Add(item);
    auto* grid = new TkfDBGrid(form.get());
    grid->SetParent(form.get());
    grid->SetBorderStyle(bsNone);
    grid->SetBounds(0, 0, 400, 150);
    grid->SetDataSource(&source);
    // The combo is looked up by its name, so it has to be named and owned by the form before this
    // call.
    grid->SetControlType(u"COLOR", fctComboBox, u"ColorCombo");
    form->Show();
    // This point lies right of and below the 400 by 150 grid and clear of the combo at the lower
    // left, so it hits the bare form. The later clicks elsewhere use it again.
    user.FocusWindowAt(form->GetLeft() + 410, form->GetTop() + 350);
    grid->SetFocus();
    // Three visible rows are required because the date part clicks the third one.
    ASSERT_TRUE(PumpUntil([&] { return grid->Focused() && grid->GetVisibleRowCount() >= 3; }));

    // Aims 5 pixels inside the left edge at mid height. Column 1 is ID and row 0 the titles, so
    // (2, 2) is COLOR of the second record.
    auto clickCell = [&](int col, int row) {
      const TRect r = grid->CellRect(col, row);
      const TPoint p = grid->ClientToScreen(TPoint{r.left + 5, (r.top + r.bottom) / 2});
      user.Click(p.x, p.y);
    };
    auto altDown = [&] {
      user.Key(XK_Alt_L, true);
      user.PressKey(XK_Down);
      user.Key(XK_Alt_L, false);
    };
    auto cellOnScreen = [&](int col, int row) {
      const TRect r = grid->CellRect(col, row);
      return std::pair{grid->ClientToScreen(TPoint{r.left, r.top}), grid->ClientToScreen(TPoint{r.right, r.bottom})};
    };

    // The combo cell of the second record.
    clickCell(2, 2);
    ASSERT_TRUE(PumpUntil([&] { return combo->GetVisible() && combo->GetParent() == grid; }))
        << "the combo shows over its cell";
    EXPECT_EQ(grid->CurrentCustomEdit, combo);
    altDown();
    ASSERT_TRUE(PumpUntil([&] { return combo->GetDroppedDown(); })) << "Alt+Down drops the list";
    RECT list{};
    // The list is a window of its own, so it is compared with the cell in screen coordinates: left
    // edges equal, its top at the cell's bottom within 2 pixels.
    GetWindowRect(combo->GetListbox()->GetHandle(), &list);
    const auto [cellTopLeft, cellBottomRight] = cellOnScreen(2, 2);
    EXPECT_EQ(list.left, cellTopLeft.x) << "the list opens at the cell";
    EXPECT_NEAR(list.top, cellBottomRight.y, 2);
    EXPECT_TRUE(combo->Focused());
    user.PressKey(XK_Down);
    user.PressKey(XK_Return);
    ASSERT_TRUE(PumpUntil([&] { return !combo->GetDroppedDown(); })) << "Return picks the row";
    EXPECT_EQ(combo->GetText(), u"blue") << "the keys went to the list";
    altDown();
    ASSERT_TRUE(PumpUntil([&] { return combo->GetDroppedDown(); }));
    user.Click(form->GetLeft() + 410, form->GetTop() + 350);
    EXPECT_TRUE(PumpUntil([&] { return !combo->GetDroppedDown(); })) << "a click elsewhere closes the list";
    EXPECT_EQ(combo->GetText(), u"blue");

    // The date cell of the third record: the grid's shared picker.
    grid->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return grid->Focused(); }));
    clickCell(3, 3);
    ASSERT_TRUE(PumpUntil([&] {
      // The picker pointer is tested first because the condition is polled from the start, when
      // there may be no picker yet.
      return grid->GetDateTimePicker() && grid->CurrentCustomEdit == grid->GetDateTimePicker() &&
             grid->GetDateTimePicker()->GetVisible();
    })) << "the picker shows over its cell";
    TkfDBCustomDateTimePicker* picker = grid->GetDateTimePicker();
    altDown();
    ASSERT_TRUE(PumpUntil([&] { return picker->GetDroppedDown(); })) << "Alt+Down drops the calendar";
    RECT cal{};
    GetWindowRect(picker->GetCalendar()->GetHandle(), &cal);
    const auto [dayTopLeft, dayBottomRight] = cellOnScreen(3, 3);
    EXPECT_NEAR(cal.left, dayTopLeft.x, 2) << "the calendar opens at the cell";
    EXPECT_NEAR(cal.top, dayBottomRight.y, 2);
    // One Right moves from 15 to 16 March and Return takes it; the check drops the time fraction
    // with floor and compares whole days.
    user.PressKey(XK_Right);
    user.PressKey(XK_Return);
    ASSERT_TRUE(PumpUntil([&] { return !picker->GetDroppedDown(); })) << "Return picks the day";
    EXPECT_EQ(std::floor(picker->GetDateTime()), EncodeDate(2023, 3, 16)) << "the keys went to the calendar";
    altDown();
    ASSERT_TRUE(PumpUntil([&] { return picker->GetDroppedDown(); }));
    user.Click(form->GetLeft() + 410, form->GetTop() + 350);
    EXPECT_TRUE(PumpUntil([&] { return !picker->GetDroppedDown(); })) << "a click elsewhere closes the calendar";
    // The picks may leave the record in edit state; that edit is discarded before the form and the
    // data go.
    if (data.GetState() != dsBrowse) data.Cancel();
  });
}

}  // namespace

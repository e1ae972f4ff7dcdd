// TDateTimePicker: a date in a text field, in the short date format, with a
// button that drops the month calendar window down below it. The calendar
// never takes the focus: the picker keeps the keyboard, its arrow and page
// keys move the calendar's day, Enter takes it and Escape closes the
// calendar without a change. A click on a day takes that day.
#pragma once
#include "platform/rtl/DateUtils.h"
#include "platform/vcl/StdCtrls.h"

class TDateCalendarPopup;

class TDateTimePicker : public TCustomControl {
  ORV_CLASS(TDateTimePicker, TCustomControl)

 public:
  explicit TDateTimePicker(TComponent* AOwner);
  ~TDateTimePicker() override;

  // The date the text holds; the last date it held while it holds none.
  TDateTime GetDate();
  void SetDate(TDateTime Value);
  bool GetDroppedDown() const { return FDroppedDown; }
  void SetDroppedDown(bool Value);
  // The text field, and the calendar while it is dropped down (else nullptr).
  TCustomEdit* GetEditControl() const { return FEdit; }
  TWinControl* GetCalendar() const;

  TNotifyEvent OnChange;
  TNotifyEvent OnDropDown;
  TNotifyEvent OnCloseUp;

 protected:
  friend class TDateCalendarPopup;
  void Paint() override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void WMSetFocus(TMessage& M) override;
  void WMKillFocus(TMessage& M) override;
  void WMSize(TMessage& M) override;
  void CMTextChanged(TMessage& M) override;
  void Dispatch(TMessage& M) override;
  TRect ButtonRect();
  // Takes a day the user chose in the calendar and closes it.
  void CalendarChose(TDateTime Value);

 private:
  void LayoutEdit();
  void Change();

  TCustomEdit* FEdit = nullptr;
  TDateCalendarPopup* FCalendar = nullptr;
  TDateTime FDate = 0;
  bool FDroppedDown = false;
  bool FSyncing = false;
};

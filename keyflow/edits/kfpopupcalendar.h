// TkfPopupCalendar: the month calendar a date/time picker drops down. It is
// a top-most tool window that is never activated and never takes the focus,
// so that the picker keeps the keyboard; its date follows into the picker,
// and a click on a day closes it.
#pragma once
#include "keyflow/edits/kfmonthcalendar.h"

class TkfDBCustomDateTimePicker;

class TkfPopupCalendar : public TkfMonthCalendar {
  ORV_CLASS(TkfPopupCalendar, TkfMonthCalendar)

 public:
  explicit TkfPopupCalendar(TComponent* AOwner);
  void FocusCalendar() override {}
  bool CanFocus() override { return false; }

  TkfDBCustomDateTimePicker* FCombo = nullptr;

 protected:
  bool CanBeTopLevel() const override { return true; }
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void WndProc(TMessage& M) override;
  void Change() override;
};

/*
 * Shows the month calendar as a popup window owned by the picker's window and carries the user's
 * choice into the picker. A change of date goes through Change, which puts the picker into edit
 * mode and sets its date; a release of the left button goes through WndProc, which tests what was
 * hit and closes the drop-down. When the owner is no such picker, FCombo is null and both paths do
 * only what the plain calendar does.
 */
#include "keyflow/edits/kfpopupcalendar.h"

#include "keyflow/edits/kfdatetimepicker.h"
#include "platform/win/CommCtrl.h"
#include "platform/win/Messages.h"
#include "platform/win/WinUser.h"

ORV_COMPONENT_IMPL(TkfPopupCalendar, TkfMonthCalendar)

TkfPopupCalendar::TkfPopupCalendar(TComponent* AOwner)
    : TkfMonthCalendar(AOwner), FCombo(dynamic_cast<TkfDBCustomDateTimePicker*>(AOwner)) {
  FControlStyle.Include(csReplicatable);
  FTabStop = false;
  FVisible = false;
}

void TkfPopupCalendar::CreateParams(TCreateParams& Params) {
  TkfMonthCalendar::CreateParams(Params);
  // A top-level window owned by the picker: the picker's window still hears
  // the calendar's notifications and hands them back.
  Params.Style = (Params.Style & ~WS_CHILD) | WS_POPUP | WS_BORDER;
  Params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
  Params.WindowClass.style = CS_SAVEBITS;
  Params.WndParent = FCombo && FCombo->HandleAllocated() ? FCombo->GetHandle() : nullptr;
}

void TkfPopupCalendar::CreateWnd() {
  TkfMonthCalendar::CreateWnd();
  // Drawn as focused while the picker keeps the focus.
  TMessage focus{};
  focus.Msg = WM_SETFOCUS;
  DefaultHandler(focus);
}

void TkfPopupCalendar::WndProc(TMessage& M) {
  if (M.Msg == WM_MOUSEACTIVATE) {
    M.Result = MA_NOACTIVATE;
    return;
  }
  if (M.Msg != WM_LBUTTONUP || !FCombo) {
    TkfMonthCalendar::WndProc(M);
    return;
  }
  // Read before the base class handles the release, because that click can itself switch the view:
  // picking a month in the year view zooms in to its days, and a later reading would take it for a
  // pick of a day.
  const LRESULT view = SendMessage(GetHandle(), MCM_GETCURRENTVIEW, 0, 0);
  const LPARAM at = M.LParam;
  TkfMonthCalendar::WndProc(M);
  if (!HandleAllocated()) return;
  MCHITTESTINFO info;
  info.pt = POINT{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
  if (static_cast<LONG_PTR>(SendMessage(GetHandle(), MCM_HITTEST, 0, reinterpret_cast<LPARAM>(&info))) < 0) return;
  const UINT hit = info.uHit;
  if (!(hit & MCHT_CALENDAR)) return;
  // Both masks include the MCHT_CALENDAR bit, so each is compared whole; a non-zero test would
  // match any hit in the calendar.
  if ((hit & MCHT_CALENDARDAY) == MCHT_CALENDARDAY) return;
  if ((hit & MCHT_CALENDARDATE) == MCHT_CALENDARDATE && view != MCMV_MONTH) return;
  FCombo->CloseUp(true);
}

void TkfPopupCalendar::Change() {
  TkfMonthCalendar::Change();
  // A date set while the calendar is hidden stays out of the picker.
  if (!FCombo || !FCombo->CanEditValue() || !GetVisible()) return;
  FCombo->BeginEdit();
  FCombo->SetModifiedFlag(true);
  // Raised just around SetDate and lowered on both ways out, so an exception cannot leave it set.
  FCombo->SetModifiedInChangeEvent = true;
  try {
    FCombo->SetDate(GetDate());
  } catch (...) {
    FCombo->SetModifiedInChangeEvent = false;
    throw;
  }
  FCombo->SetModifiedInChangeEvent = false;
}

/*
 * Keeps a number, date, time or date-time as the text of an edit and steps it. The class stores no
 * separate value: GetValue parses the text and SetValue clamps and formats it, both led by the
 * field's type, the display format and the kind of edit. Button clicks and the Up and Down keys
 * meet in Step, which adds the increment or hands over to StepDateTime; either way the result goes
 * back through SetValue. Typed text may lie outside the limits until CMExit clamps it.
 * UpdateButtonBounds places the button and then calls SetEditRect, so that the text area ends
 * before it.
 */
#include "keyflow/edits/kfdbspin.h"

#include <cmath>

#include "keyflow/common/KFDateScan.h"
#include "keyflow/common/KFDrawUtils.h"
#include "keyflow/edits/kfcombobutton.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/data/DBFields.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/win/Messages.h"
#include "platform/win/WinUser.h"

namespace {

// Taken off both sides of the client area: with a single border a client 100 wide leaves 96 for
// text and button.
int BorderInset(const TkfDBCustomEdit* edit) { return edit->GetBorderStyle() == bsSingle ? 2 : 0; }

// A date and a time of day (a fraction) as one value; before the epoch the
// time counts away from zero.
TDateTime Compose(TDateTime date, TDateTime time) { return date < 0 ? date - time : date + time; }

}  // namespace

ORV_COMPONENT_IMPL_PUBLISHED(TkfDBSpinEdit, TkfDBCustomEdit) {
  using E = TkfDBSpinEdit;
  // The text starts as the value 0 shows.
  p.Str("Text", &E::GetText, &E::SetText)
      .StoredUnless(u"0")
      .Bool("EditorEnabled", &E::GetEditorEnabled, &E::SetEditorEnabled, true)
      .Float("Increment", &E::GetIncrement, &E::SetIncrement)
      .StoredUnless(1.0)
      .Float("MaxValue", &E::GetMaxValue, &E::SetMaxValue)
      .Float("MinValue", &E::GetMinValue, &E::SetMinValue)
      .Float("Value", &E::GetValue, &E::SetValue)
      .Object("ButtonEffects", &E::GetButtonEffects, &E::SetButtonEffects)
      .Bool("LimitEditRect", &E::GetLimitEditRect, &E::SetLimitEditRect, false)
      .Event("BeforeUpClick", &E::BeforeUpClick)
      .Event("BeforeDownClick", &E::BeforeDownClick)
      .Event("AfterUpClick", &E::AfterUpClick)
      .Event("AfterDownClick", &E::AfterDownClick);
}
// Form data creates it by its class name.
ORV_UNIT(TkfDBSpinEditClass, UnitLevel::KeyflowEdits, 5, [] { RegisterClass(TkfDBSpinEdit::StaticClass()); },
         [] { UnRegisterClass(TkfDBSpinEdit::StaticClass()); });

TkfDBSpinEdit::TkfDBSpinEdit(TComponent* AOwner) : TkfDBCustomEdit(AOwner) {
  // The layout methods use FButton without a null test, so it is made before anything else in this
  // body.
  FButton = new TkfSpinButton(this);
  FButton->SetBounds(0, 0, 15, 17);
  FButton->SetVisible(true);
  FButton->SetParent(this);
  FButton->OnUpClick = [this](TObject* sender) { UpClick(sender); };
  FButton->OnDownClick = [this](TObject* sender) { DownClick(sender); };
  // csReplicatable lets a control be drawn onto another canvas by PaintTo; the two inner buttons
  // need the flag as well as their container.
  FButton->FControlStyle.Include(csReplicatable);
  FButton->FControlStyle.Exclude(csFramed);
  FButton->GetUpButton()->FControlStyle.Include(csReplicatable);
  FButton->GetDownButton()->FControlStyle.Include(csReplicatable);
  SetText(u"0");
  // Without csSetCaption the text does not follow the component's Name, so the "0" set above
  // stays.
  FControlStyle.Exclude(csSetCaption);
  FButtonEffects = std::make_unique<TkfComboButtonEffects>(this, FButton, [this] { Invalidate(); });
}

TkfDBSpinEdit::~TkfDBSpinEdit() {
  // The effects object was given the button's pointer, so it goes before the button does.
  FButtonEffects.reset();
  delete FButton;
  FButton = nullptr;
}

void TkfDBSpinEdit::SetLimitEditRect(bool value) {
  if (value == FLimitEditRect) return;
  FLimitEditRect = value;
  Relayout();
  // IsMultiLine depends on this flag, and an edit window takes its multi-line style only at
  // creation, so an existing window has to be made again.
  if (HandleAllocated()) RecreateWnd();
}

// Both limits at 0 mean no limits. As soon as one differs from 0 both apply: with 0 and 10, -3
// gives 0 and 12 gives 10; with -5 and 0, 3 gives 0.
double TkfDBSpinEdit::CheckValue(double value) const {
  if (FMinValue == 0 && FMaxValue == 0) return value;
  if (value < FMinValue) return FMinValue;
  if (value > FMaxValue) return FMaxValue;
  return value;
}

double TkfDBSpinEdit::GetValue() {
  const String text = GetText();
  if (text.empty()) return FMinValue;
  TField* field = GetField();
  const String format = GetEffectiveDisplayFormat();
  double value = 0;
  // Numeric fields, and any edit with an effective display format, are read through that format;
  // the date and time kinds are looked at only after this.
  if (dynamic_cast<TFloatField*>(field) || !format.empty() || dynamic_cast<TIntegerField*>(field))
    return kfDisplayTextToFloat(text, value, format) ? value : FMinValue;
  if (IsDateEdit()) return IsValidDateText(text) ? StrToDate(text) : FMinValue;
  if (IsTimeEdit()) return IsValidTimeText(text) ? StrToTime(text) : FMinValue;
  if (IsDateTimeEdit()) {
    // A date without a time is a valid entry too and reads as midnight of that day. Text that
    // passes neither check gets a last try with the date scanner before MinValue is returned.
    if (IsValidDateText(text) && !IsValidDateTimeText(text)) return StrToDate(text);
    if (IsValidDateTimeText(text)) return kfDateTimeTextToValue(text);
    TDateTime date = 0;
    return kfScanDateText(text, date) ? date : FMinValue;
  }
  return kfIsValidFloatText(text) ? StrToFloat(text) : FMinValue;
}

void TkfDBSpinEdit::SetValue(double value) {
  const double raw = value;
  value = CheckValue(value);
  TField* field = GetField();
  const bool numericField = dynamic_cast<TFloatField*>(field) || dynamic_cast<TIntegerField*>(field);
  const String format = GetEffectiveDisplayFormat();
  if (numericField && !format.empty()) {
    SetText(FormatFloat(format, value));
    if (HandleAllocated()) SelectAll();
  } else if (dynamic_cast<TFloatField*>(field)) {
    SetText(FloatToStr(value));
  } else if (dynamic_cast<TIntegerField*>(field)) {
    // The fraction is cut toward zero, not rounded: 2.9 shows 2 and -2.9 shows -2.
    SetText(IntToStr(static_cast<Integer>(std::trunc(value))));
  } else if (IsDateEdit()) {
    SetText(DateToStr(value));
  } else if (IsTimeEdit()) {
    SetText(TimeToStr(value));
  } else if (IsDateTimeEdit()) {
    // A whole value has a zero time of day; writing the time out explicitly keeps both parts in
    // the text of an edit without a field.
    if (!field && raw == std::trunc(raw)) SetText(DateToStr(raw) + u" " + TimeToStr(0));
    else SetText(DateTimeToStr(value));
  } else {
    SetText(format.empty() ? FloatToStr(value) : FormatFloat(format, value));
  }
  // Values set while the form loads or in the designer are not user edits and leave the modified
  // state alone.
  if (!ComponentState().Contains(csLoading) && !kfIsDesigning(this)) SetModifiedState(true);
}

void TkfDBSpinEdit::SetDisplayFormat(const String& value) {
  // The value must be read before the base takes the new format: afterwards GetValue would parse
  // text written in the old format by the rules of the new one.
  const double shown = GetValue();
  TkfDBCustomEdit::SetDisplayFormat(value);
  SetValue(shown);
}

void TkfDBSpinEdit::Loaded() {
  TkfDBCustomEdit::Loaded();
  // An edit without a field still showing the constructor's "0" has been given no date or time, so
  // it starts empty.
  if (!GetField() && (IsDateEdit() || IsTimeEdit() || IsDateTimeEdit()) && GetText() == u"0") SetText(String());
  UpdateButtonBounds();
}

// Splits the shown value, changes the part at the caret and joins the parts again. Parts other
// than the year wrap without carrying: a minute stepped up from 10:59 gives 10:00, not 11:00.
void TkfDBSpinEdit::StepDateTime(int direction) {
  const double value = GetValue();
  const bool timeOnly = IsTimeEdit();
  const TDateTime date = std::trunc(value);
  // The fraction counts away from zero before the epoch: -1.25 splits into date -1 and time 0.25,
  // and Compose rebuilds -1 - 0.25 = -1.25.
  const TDateTime time = timeOnly ? value : std::fabs(value - date);
  WORD year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
  DecodeDate(value, year, month, day);
  DecodeTime(time, hour, minute, second, ms);
  const TkfDateTimePart part = kfDateTimePartAtCaret(GetSelStart(), GetText(), timeOnly);
  int y = year, m = month, d = day, h = hour, mi = minute, s = second;
  switch (part) {
    case kfdtpDay: {
      // The days of the shown month, round.
      const int last = DaysInAMonth(y, m);
      d = direction > 0 ? (d >= last ? 1 : d + 1) : (d <= 1 ? last : d - 1);
      break;
    }
    case kfdtpMonth: m = direction > 0 ? (m == 12 ? 1 : m + 1) : (m == 1 ? 12 : m - 1); break;
    case kfdtpYear: y += direction; break;
    // Adding 24 before the remainder keeps it from going negative: hour 0 stepped down is (0 - 1 +
    // 24) % 24 = 23. Minutes and seconds do the same with 60.
    case kfdtpHour: h = (h + direction + 24) % 24; break;
    case kfdtpMinute: mi = (mi + direction + 60) % 60; break;
    case kfdtpSecond: s = (s + direction + 60) % 60; break;
    // The direction does not matter here, since twelve hours either way reach the same hour: 9
    // becomes 21 and 21 becomes 9.
    case kfdtpAMPM: h = (h + 12) % 24; break;
  }
  if (part == kfdtpDay || part == kfdtpMonth || part == kfdtpYear) {
    // A day the new month lacks steps back, down to the 28th at most.
    TDateTime newDate = 0;
    // The test dd == d lets a day below 28 have its single try. Stepping the month up from 31
    // January in a common year tries 31, 30, 29 and 28 and settles on 28 February. If no try
    // encodes, the value stays as it was.
    for (int dd = d; dd >= 28 || dd == d; --dd) {
      if (kfEncodeDate(y, m, dd, newDate)) {
        SetValue(Compose(newDate, time));
        break;
      }
      if (dd <= 28) break;
    }
  } else {
    TDateTime newTime = 0;
    if (kfEncodeTime(h, mi, s, ms, newTime)) SetValue(timeOnly ? newTime : Compose(date, newTime));
  }
  // SetValue replaced the text and with it the selection; selecting the part again lets the next
  // step act on the same one.
  kfSelectDateTimePart(part, this, timeOnly);
}

void TkfDBSpinEdit::Step(int direction) {
  if (!GetVisible()) return;
  if (CanFocus() && !Focused()) SetFocus();
  const TNotifyEvent& before = direction > 0 ? BeforeUpClick : BeforeDownClick;
  if (before) before(this);
  // Looked up after the Before event, whose handler may have changed the field or its read-only
  // state. The After event follows even when the edit only beeped.
  TField* field = GetField();
  if (!EditCanModify() || GetReadOnly() || (field && field->GetReadOnly())) {
    MessageBeep(0);
  } else if (!IsDateEdit() && !IsTimeEdit() && !IsDateTimeEdit()) {
    // SetValue clamps the sum, so a step past a limit stops at it: 9 plus 2 with MaxValue 10 gives
    // 10.
    SetValue(GetValue() + direction * FIncrement);
  } else {
    StepDateTime(direction);
  }
  SetModified(true);
  const TNotifyEvent& after = direction > 0 ? AfterUpClick : AfterDownClick;
  if (after) after(this);
}

void TkfDBSpinEdit::UpClick(TObject*) { Step(1); }
void TkfDBSpinEdit::DownClick(TObject*) { Step(-1); }

bool TkfDBSpinEdit::IsValidChar(Char Key) {
  // With typing off, control characters still pass except 8, the backspace, which would delete
  // text. Ctrl+V and Ctrl+X get through here and are stopped as WM_PASTE and WM_CUT in Dispatch.
  if (!FEditorEnabled) return Key <= 7 || (Key >= 9 && Key <= 31);
  const bool field = GetField() != nullptr;
  if (!IsDateTimeEdit() && (field || (!IsDateEdit() && !IsTimeEdit())))
    return (Key >= u'0' && Key <= u'9') || Key == u'+' || Key == u'-' || Key == FormatSettings.DecimalSeparator ||
           Key < 32;
  return true;
}

void TkfDBSpinEdit::KeyDown(WORD& Key, TShiftState Shift) {
  if (Key == VK_UP || Key == VK_DOWN) {
    bool step = true;
    if (ParentIs(u"TkfCustomDBGrid")) {
      const int length = static_cast<int>(GetText().size());
      // In a grid, an arrow key on wholly selected text is left to the base class instead of
      // stepping, unless Alt is held. Empty text counts as wholly selected, since 0 equals its
      // length.
      const bool wholeSelected = GetSelStart() == 0 && GetSelLength() == length;
      step = !wholeSelected || Shift.Contains(ssAlt);
    }
    if (step) {
      if (Key == VK_UP) UpClick(this);
      else DownClick(this);
      // A zeroed key keeps the edit from moving the caret as well, which would change the part the
      // next step acts on.
      Key = 0;
      return;
    }
  }
  TkfDBCustomEdit::KeyDown(Key, Shift);
  if (Key == VK_DELETE && !FEditorEnabled) {
    Key = 0;
    MessageBeep(0);
  }
}

void TkfDBSpinEdit::KeyPress(Char& Key) {
  if (!IsValidChar(Key)) {
    Key = 0;
    MessageBeep(0);
    return;
  }
  TkfDBCustomEdit::KeyPress(Key);
}

// EM_SETRECTNP works only on multi-line edits and does not redraw. With no border, no frame, a
// client 100 wide and a button of 15, the text runs from 2 to 100 - 15 - 2 = 83.
void TkfDBSpinEdit::SetEditRect() {
  if (!HandleAllocated()) return;
  const int border = BorderInset(this);
  const int width = GetClientWidth() - 2 * border;
  const int height = GetClientHeight() - 2 * border;
  const int inset = GetBorderStyle() == bsNone ? 2 : 0;
  int right = width - FButton->GetWidth() - 2;
  if (GetFrame()->IsFrameEffective()) --right;
  const RECT rect{border + inset, border + inset, border + right, border + height};
  Perform(EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&rect));
}

void TkfDBSpinEdit::UpdateButtonBounds() {
  const int w = FButton->GetWidth();
  // Inside a grid the button fills the cell to its edge; elsewhere it keeps one pixel free.
  // Without border or frame, a width of 100 and a button of 15 put it at 84 to 99.
  const int g = ParentIs(u"TkfCustomDBGrid") ? 0 : 1;
  const int border = BorderInset(this);
  const int clientHeight = GetClientHeight() - 2 * border;
  if (GetBorderStyle() == bsSingle && GetCtl3D())
    FButton->SetBounds(GetWidth() - w - 4 + border, border, w, GetHeight() - 3);
  else if (GetFrame()->IsFrameEffective())
    FButton->SetBounds(GetWidth() - w - g - 1, 1, w, clientHeight - 3);
  else
    FButton->SetBounds(GetWidth() - w - g, g, w, clientHeight - 2 * g);
  SetEditRect();
}

void TkfDBSpinEdit::WMSize(TMessage& M) {
  TkfDBCustomEdit::WMSize(M);
  UpdateButtonBounds();
}

void TkfDBSpinEdit::CMEnter(TMessage& M) {
  TkfDBCustomEdit::CMEnter(M);
  if (FButtonEffects->GetFlat()) FButton->Invalidate();
}

void TkfDBSpinEdit::CMExit(TMessage& M) {
  const double value = GetValue();
  // Clamping comes before the base handler, so that the base sees a value within the limits: with
  // 0 to 100, a typed 150 is already 100 there.
  if (value != CheckValue(value)) {
    const String before = GetText();
    SetValue(CheckValue(value));
    if (GetText() != before) SetModifiedState(true);
  }
  TkfDBCustomEdit::CMExit(M);
  for (TkfTimerSpeedButton* b : {FButton->GetUpButton(), FButton->GetDownButton()}) {
    b->SetEnabled(false);
    b->SetEnabled(true);
    // Focus can leave by the keyboard while the pointer still rests on a button, so the hover flag
    // is cleared by hand.
    b->MouseInControl = false;
  }
  if (FButtonEffects->GetFlat()) {
    FButton->Invalidate();
    FButton->Perform(CM_MOUSELEAVE, 0, 0);
  }
}

void TkfDBSpinEdit::PasteText(const String& Text) {
  if (FEditorEnabled && !GetReadOnly()) TkfDBCustomEdit::PasteText(Text);
}

void TkfDBSpinEdit::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case WM_PASTE:
    case WM_CUT:
      if (!FEditorEnabled || GetReadOnly()) return;
      break;
    case WM_PAINT:
      TkfDBCustomEdit::Dispatch(M);
      // The button lies over the edit's client area, so it is drawn again after the text, and at
      // once.
      FButton->Invalidate();
      FButton->Update();
      return;
    default: break;
  }
  TkfDBCustomEdit::Dispatch(M);
}

// The picker's value: its kinds, display format and text, the bounds, the
// setters, and the way to and from the bound field.
#include "keyflow/edits/kfdatetimepicker.h"

#include <algorithm>
#include <cmath>

#include "keyflow/common/KFDateScan.h"
#include "keyflow/common/KFIntl.h"
#include "keyflow/edits/kfdatetimepickerformat.h"
#include "keyflow/edits/kfdropdownhook.h"
#include "keyflow/edits/kfpopupcalendar.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/data/DBFields.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysConst.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/win/Messages.h"
#include "platform/win/WinUser.h"

// Keeps one TDateTime, FDateTime, in step with the text shown and with a data field, if one is
// bound. A record change runs DataChange, which loads FDateTime from the field and formats it.
// Values set by code or typed go through SetDate, SetTime or ComposeDateTime to SetDateTime, which
// checks the bounds, stores the value and rewrites the text. On the way back UpdateData writes
// FDateTime to the field, but not unless the modified flag is set, so the methods here save,
// restore or set that flag around text changes. A zero day part stands for "no date", and
// FIsCleared tells a value the user emptied from one that is merely zero.
ORV_ENUM_TYPEINFO(TDTDateFormat, u"dfShort", u"dfLong")
ORV_ENUM_TYPEINFO(TkfDTEditDataType, u"kfDTEdtDateTime", u"kfDTEdtDate", u"kfDTEdtTime")
ORV_ENUM_TYPEINFO(TkfDTCalAlignment, u"kfdtaLeft", u"kfdtaRight", u"kfdtaCenter")

namespace {

// The last day the picker accepts when no maximum is set: 31 December 9999.
constexpr TDateTime kLastDay = 2958465.0;
// The first day when no minimum is set: 31 December 1899.
constexpr TDateTime kFirstDay = 1.0;

// Truncates toward zero: 45000.75 gives 45000. A result of 0 is read as "no date" by the methods
// below.
TDateTime Day(TDateTime value) { return std::trunc(value); }
// The absolute value matters for days before the epoch, where the fraction still counts forward
// from midnight: -1.25 is 06:00, so the answer is 0.25 and not -0.25.
TDateTime TimeOfDay(TDateTime value) { return std::fabs(value - std::trunc(value)); }

// A null field answers false, so a caller need not test it first.
bool IsFieldType(const TField* field, std::initializer_list<TFieldType> types) {
  return field && std::find(types.begin(), types.end(), field->GetDataType()) != types.end();
}

}  // namespace

namespace {
// The message that frees a picker's calendar after the focus left it; 0 until the unit starts.
UINT gDestroyCalendarMessage = 0;
}  // namespace

// Windows gives the same number for the same string to whoever registers it, and the number is
// known only at run time, so it cannot be a constant.
ORV_UNIT(kfdatetimepicker, UnitLevel::KeyflowEdits, 10,
         [] { gDestroyCalendarMessage = RegisterWindowMessage(u"IPDATEPICKERDESTROYCALENDAR"); },
         [] { gDestroyCalendarMessage = 0; });

UINT kfDatePickerDestroyCalendarMessage() { return gDestroyCalendarMessage; }

// ---- TkfCalendarOptions ----------------------------------------------------------------------

ORV_CLASS_IMPL_PUBLISHED(TkfDTInterval, TPersistent) {
  p.Int("MinutesInterval", &TkfDTInterval::MinutesInterval, &TkfDTInterval::MinutesInterval, 1)
      .Bool("RoundMinutes", &TkfDTInterval::RoundMinutes, &TkfDTInterval::RoundMinutes, false);
}

ORV_CLASS_IMPL_PUBLISHED(TkfCalendarOptions, TPersistent) {
  p.Enum("Alignment", &TkfCalendarOptions::GetAlignment, &TkfCalendarOptions::SetAlignment, kfdtaLeft)
      .Object("Colors", &TkfCalendarOptions::GetColors, &TkfCalendarOptions::SetColors)
      .Object("Font", &TkfCalendarOptions::GetFont, &TkfCalendarOptions::SetFont)
      .Set("Options", &TkfCalendarOptions::GetOptions, &TkfCalendarOptions::SetOptions, TkfMonthOptions{mdoDayState})
      .Object("PopupYearOptions", &TkfCalendarOptions::GetPopupYearOptions,
              &TkfCalendarOptions::SetPopupYearOptions)
      .Enum("FirstDayOfWeek", &TkfCalendarOptions::GetFirstDayOfWeek, &TkfCalendarOptions::SetFirstDayOfWeek,
            kfdowLocaleDefault);
}

// The colours get the picker itself, while the year options are built without an owner and belong
// to this object alone.
TkfCalendarOptions::TkfCalendarOptions(TkfDBCustomDateTimePicker* picker)
    : FColors(new TkfDateTimeColors(picker)),
      FFont(std::make_unique<TFont>()),
      FPopupYearOptions(std::make_unique<TkfPopupYearOptions>(nullptr)) {}

// FColors is a raw pointer, unlike the font and the year options, so it has to be deleted by hand.
TkfCalendarOptions::~TkfCalendarOptions() { delete FColors; }

// Copies the settings into the font owned here; the caller keeps its own font object.
void TkfCalendarOptions::SetFont(TFont* value) { FFont->Assign(value); }

// ---- TkfDBCustomDateTimePicker: creation -----------------------------------------------------

ORV_COMPONENT_IMPL_PUBLISHED(TkfDBCustomDateTimePicker, TCustomEdit) {
  // A change to a default given here must go together with the field's initial value.
  // CalendarAttributes has no setter because the picker keeps the one options object its
  // constructor made; its properties are changed in place.
  p.Object("DataSource", &TkfDBCustomDateTimePicker::GetDataSource, &TkfDBCustomDateTimePicker::SetDataSource)
      .Str("DataField", &TkfDBCustomDateTimePicker::GetDataField, &TkfDBCustomDateTimePicker::SetDataField)
      .Bool("ReadOnly", &TkfDBCustomDateTimePicker::GetReadOnly, &TkfDBCustomDateTimePicker::SetReadOnly, false)
      .Str("DisplayFormat", &TkfDBCustomDateTimePicker::GetDisplayFormat,
           &TkfDBCustomDateTimePicker::SetDisplayFormat)
      .Enum("DateFormat", &TkfDBCustomDateTimePicker::GetDateFormat, &TkfDBCustomDateTimePicker::SetDateFormat,
            dfShort)
      .Enum("UnboundDataType", &TkfDBCustomDateTimePicker::GetUnboundDataType,
            &TkfDBCustomDateTimePicker::SetUnboundDataType, kfDTEdtDateTime)
      .Float("MaxDate", &TkfDBCustomDateTimePicker::GetMaxDate, &TkfDBCustomDateTimePicker::SetMaxDate,
             TypeInfoDateTime())
      .Float("MinDate", &TkfDBCustomDateTimePicker::GetMinDate, &TkfDBCustomDateTimePicker::SetMinDate,
             TypeInfoDateTime())
      .Int("Epoch", &TkfDBCustomDateTimePicker::GetEpoch, &TkfDBCustomDateTimePicker::SetEpoch, 1950)
      .Enum("ButtonStyle", &TkfDBCustomDateTimePicker::GetButtonStyle, &TkfDBCustomDateTimePicker::SetButtonStyle,
            cbsDownArrow)
      .Object("ButtonGlyph", &TkfDBCustomDateTimePicker::GetButtonGlyph, &TkfDBCustomDateTimePicker::SetButtonGlyph)
      .Stored(&TkfDBCustomDateTimePicker::IsButtonGlyphStored)
      .Int("ButtonWidth", &TkfDBCustomDateTimePicker::GetButtonWidth, &TkfDBCustomDateTimePicker::SetButtonWidth, 0)
      .Bool("ShowButton", &TkfDBCustomDateTimePicker::GetShowButton, &TkfDBCustomDateTimePicker::SetShowButton,
            true)
      .Bool("AutoFillDateAndTime", &TkfDBCustomDateTimePicker::GetAutoFillDateAndTime,
            &TkfDBCustomDateTimePicker::SetAutoFillDateAndTime, false)
      .Bool("DisableThemes", &TkfDBCustomDateTimePicker::GetDisableThemes,
            &TkfDBCustomDateTimePicker::SetDisableThemes, false)
      .Object("Frame", &TkfDBCustomDateTimePicker::GetFrame, &TkfDBCustomDateTimePicker::SetFrame)
      .Object("ButtonEffects", &TkfDBCustomDateTimePicker::GetButtonEffects,
              &TkfDBCustomDateTimePicker::SetButtonEffects)
      .Object("CalendarAttributes", &TkfDBCustomDateTimePicker::GetCalendarAttributes, nullptr)
      .Event("OnCloseUp", &TkfDBCustomDateTimePicker::OnCloseUp)
      .Event("OnDropDown", &TkfDBCustomDateTimePicker::OnDropDown)
      .Event("OnMouseEnter", &TkfDBCustomDateTimePicker::OnMouseEnter)
      .Event("OnMouseLeave", &TkfDBCustomDateTimePicker::OnMouseLeave);
}
ORV_COMPONENT_IMPL_PUBLISHED(TkfDBDateTimePicker, TkfDBCustomDateTimePicker) {
  p.Set("BevelEdges", &TkfDBDateTimePicker::GetBevelEdges, &TkfDBDateTimePicker::SetBevelEdges,
        TBevelEdges{beLeft, beTop, beRight, beBottom});
  p.Enum("BevelKind", &TkfDBDateTimePicker::GetBevelKind, &TkfDBDateTimePicker::SetBevelKind, bkNone);
  p.Enum("BevelInner", &TkfDBDateTimePicker::GetBevelInner, &TkfDBDateTimePicker::SetBevelInner, bvRaised);
  p.Enum("BevelOuter", &TkfDBDateTimePicker::GetBevelOuter, &TkfDBDateTimePicker::SetBevelOuter, bvLowered);
  p.Object("Controller", &TkfDBDateTimePicker::GetController, &TkfDBDateTimePicker::SetController);
  p.Float("Date", &TkfDBDateTimePicker::GetDate, &TkfDBDateTimePicker::SetDate, TypeInfoDateTime());
  p.Float("Time", &TkfDBDateTimePicker::GetTime, &TkfDBDateTimePicker::SetTime, TypeInfoDateTime());
  p.Object("Interval", &TkfDBDateTimePicker::GetInterval, nullptr);
  p.Bool("Keyflow", &TkfDBDateTimePicker::GetKeyflow, nullptr, false);
  p.Event("OnCalcBoldDay", &TkfDBDateTimePicker::OnCalcBoldDay);
}
// Form data creates it by its class name.
ORV_UNIT(TkfDBDateTimePickerClass, UnitLevel::KeyflowEdits, 5,
         [] { RegisterClass(TkfDBDateTimePicker::StaticClass()); },
         [] { UnRegisterClass(TkfDBDateTimePicker::StaticClass()); });

TkfDBCustomDateTimePicker::TkfDBCustomDateTimePicker(TComponent* AOwner)
    : TCustomEdit(AOwner), FDataLink(std::make_unique<TFieldDataLink>()) {
  // The order below matters: the link gets its handlers before any source can be set, and the
  // button exists before the effects object that is given a pointer to it.
  FControlStyle.Include(csReplicatable);
  FCalendarOptions = std::make_unique<TkfCalendarOptions>(this);
  FDataLink->SetControl(this);
  // The two directions of the binding: OnDataChange brings the field's value into the picker,
  // OnUpdateData takes the picker's value to the field.
  FDataLink->OnDataChange = [this](TObject*) { DataChange(); };
  FDataLink->OnUpdateData = [this](TObject*) { UpdateData(); };
  // The button is a windowless control and needs a windowed parent to draw in and get its mouse
  // messages from. This small window inside the edit is that parent; both are owned by the picker.
  FBtnControl = new TkfDateBtnWinControl(this);
  // Follows the system's scroll bar width with a lower limit: at 17 pixels the window is 21 wide
  // and the button 17; at 12 they are 17 and 15.
  FBtnControl->SetBounds(0, 0, std::max(GetSystemMetrics(SM_CXVSCROLL) + 4, 17), 17);
  FBtnControl->SetVisible(true);
  FBtnControl->SetParent(this);
  FButton = new TkfDateComboButton(this);
  FButton->SetBounds(0, 0, std::max(GetSystemMetrics(SM_CXVSCROLL), 15), 17);
  FButton->SetParent(FBtnControl);
  FButton->OnClick = [this](TObject* sender) { ButtonClick(sender); };
  FButton->OnMouseDown = [](TObject*, TMouseButton, TShiftState, int, int) {};
  FButton->OnMouseUp = [](TObject*, TMouseButton, TShiftState, int, int) {};
  FEpoch = kfGlobalIntl() ? kfGlobalIntl()->DefaultEpochYear : kfDefaultEpochYear;
  FFrame = std::make_unique<TkfEditFrame>(this);
  // The callback captures this, so the effects object must not outlive the picker; the destructor
  // resets it explicitly.
  FButtonEffects = std::make_unique<TkfComboButtonEffects>(this, FButton, [this] {
    UpdateButtonGlyph();
    Invalidate();
  });
  FInterval = std::make_unique<TkfDTInterval>();
  // The value is picked field by field: typed characters act in KeyDown.
  FTypeAfterKeyPress = true;
}

TkfDBCustomDateTimePicker::~TkfDBCustomDateTimePicker() {
  // An open drop-down is closed first, while the picker's members still exist.
  kfDropDownHook::Close(this);
  // The handlers go before the source does: detaching the source can report a data change, which
  // would otherwise run DataChange on a picker being destroyed.
  FDataLink->OnDataChange = nullptr;
  FDataLink->OnUpdateData = nullptr;
  FDataLink->SetDataSource(nullptr);
  FButtonEffects.reset();
  delete FCalendar;
  FCalendar = nullptr;
}

// ---- kinds and format ------------------------------------------------------------------------

bool TkfDBCustomDateTimePicker::IsDateTimeValue() {
  // With a field bound, its data type decides and the unbound kind is ignored. The other kind
  // tests follow the same order.
  if (TField* f = GetField()) return IsFieldType(f, {ftDateTime, ftTimeStamp});
  return FUnboundDataType == kfDTEdtDateTime;
}

bool TkfDBCustomDateTimePicker::IsDateOnly() {
  if (TField* f = GetField()) return f->GetDataType() == ftDate;
  return FUnboundDataType == kfDTEdtDate;
}

bool TkfDBCustomDateTimePicker::IsTimeOnly() {
  if (TField* f = GetField()) {
    if (f->GetDataType() == ftTime) return true;
    // A date-time field shown without any date part counts as a time: with the format "hh:nn" this
    // answers true, and UpdateData then keeps the day stored in the record.
    return IsFieldType(f, {ftDateTime, ftTimeStamp}) && !FormatHasDate();
  }
  return FUnboundDataType == kfDTEdtTime;
}

bool TkfDBCustomDateTimePicker::IsDatePartOnly() {
  if (TField* f = GetField()) {
    if (f->GetDataType() == ftDate) return true;
    // A date-time field whose format has no time part, such as "yyyy-mm-dd", is edited as a date;
    // UpdateData relies on this to keep the record's time of day.
    return IsFieldType(f, {ftDateTime, ftTimeStamp}) && !kfFormatHasTime(EffectiveDisplayFormat(true));
  }
  return FUnboundDataType == kfDTEdtTime;
}

namespace {
String FieldDisplayFormat(const TField* field) {
  if (!field) return String();
  // Looks the property up by name in the type information, so no cast to a particular field class
  // is needed. A null field, or a class without such a property, gives an empty string.
  if (PPropInfo info = GetPropInfo(field, u"DisplayFormat", TTypeKinds{tkUString, tkLString, tkWString, tkString}))
    return GetStrProp(field, info);
  return String();
}
}  // namespace

bool TkfDBCustomDateTimePicker::UsesOptionalTimeFormat() {
  // The format "c" writes the date and adds the time only when it is not midnight. The text can
  // therefore hold fewer fields than the format has, which VisibleFieldCount and
  // TextCoversAllFields have to allow for.
  if (TField* f = GetField()) {
    const String own = FieldDisplayFormat(f);
    if (IsDateTimeValue() && FDisplayFormat.empty() && own.empty()) return true;
    return own == u"c";
  }
  if (!IsDateTimeValue()) return false;
  return FDisplayFormat == u"c" || (FDisplayFormat.empty() && FDateFormat == dfShort);
}

String TkfDBCustomDateTimePicker::EffectiveDisplayFormat(bool withDefaults) {
  // The picker's own format wins over the field's, and the system formats come last. Without
  // withDefaults an empty answer means that neither was set, which FormatValue uses as a test.
  if (!FDisplayFormat.empty()) return FDisplayFormat;
  const String own = FieldDisplayFormat(GetField());
  if (!own.empty()) return own;
  if (!withDefaults) return String();
  TField* f = GetField();
  // Compares the types directly. Calling IsTimeOnly here would recurse without end, since it asks
  // FormatHasDate, which comes back to this method.
  const bool timeValue = f ? f->GetDataType() == ftTime : FUnboundDataType == kfDTEdtTime;
  const bool dateValue = f ? f->GetDataType() == ftDate : FUnboundDataType == kfDTEdtDate;
  const bool longForm = FDateFormat == dfLong;
  if (timeValue) return longForm ? FormatSettings.LongTimeFormat : FormatSettings.ShortTimeFormat;
  if (dateValue) return longForm ? FormatSettings.LongDateFormat : FormatSettings.ShortDateFormat;
  return longForm ? FormatSettings.LongDateFormat + u" " + FormatSettings.LongTimeFormat : String(u"c");
}

String TkfDBCustomDateTimePicker::ExpandedDisplayFormat() { return kfExpandDisplayFormat(EffectiveDisplayFormat(true)); }

bool TkfDBCustomDateTimePicker::FormatHasDate() { return kfFormatHasDate(ExpandedDisplayFormat()); }
bool TkfDBCustomDateTimePicker::HasAmPm() { return kfFormatHasAmPm(ExpandedDisplayFormat()); }

int TkfDBCustomDateTimePicker::CountFormatFields() {
  const bool dateTime = IsDateTimeValue();
  return kfCountFormatFields(ExpandedDisplayFormat(), dateTime || IsDateOnly(), dateTime || IsTimeOnly());
}

int TkfDBCustomDateTimePicker::VisibleFieldCount() {
  // With a fixed format the text holds all its fields, so counting the format is enough.
  if (!UsesOptionalTimeFormat()) return CountFormatFields();
  const String expanded = ExpandedDisplayFormat();
  const auto textLength = static_cast<int>(GetText().size());
  int count = 0;
  // Fields are numbered from 1 and placed as they fall for the current value. The walk has no
  // upper limit of its own: it stops at a number that is not found or at the end of the text. In
  // "1/2/2024", 8 characters long, a field at 4 of length 4 reaches the end and is the last one
  // counted.
  for (int n = 1;; ++n) {
    const TkfFormatField f = kfLocateFormatField(expanded, n, FDateTime, true, true);
    if (!f.found || f.start >= textLength) break;
    count = n;
    if (f.start + f.length >= textLength) break;
  }
  return count;
}

bool TkfDBCustomDateTimePicker::TextCoversAllFields() {
  if (!UsesOptionalTimeFormat()) return true;
  const String expanded = ExpandedDisplayFormat();
  const TkfFormatField last = kfLocateFormatField(expanded, CountFormatFields(), FDateTime, true, true);
  // Compares the text's length with the end of the last field. At midnight "c" leaves the time
  // out, the text is too short and the answer is false. A format without fields counts as covered.
  return !last.found || static_cast<int>(GetText().size()) >= last.start + last.length;
}

// At least 1 even for an empty text, because field positions start at 1.
int TkfDBCustomDateTimePicker::LastShownField() { return std::max(1, VisibleFieldCount()); }

String TkfDBCustomDateTimePicker::FormatValue(TDateTime value) {
  // A picker set up for a field that cannot be reached shows nothing, not a leftover value.
  if (!GetField() && (GetDataSource() || !GetDataField().empty())) return String();
  // Without a day there is no date to show: 0.5 gives an empty text in a date picker, but noon in
  // a time picker.
  if (Day(value) == 0 && !IsTimeOnly()) return String();
  // The long default format drops a midnight time; a format set on the picker or the field is
  // followed as it stands.
  if (FDateFormat == dfLong && EffectiveDisplayFormat(false).empty() && TimeOfDay(value) == 0)
    return FormatDateTime(FormatSettings.LongDateFormat, value);
  return FormatDateTime(EffectiveDisplayFormat(true), value);
}

String TkfDBCustomDateTimePicker::DisplayText(TDateTime value) {
  TField* f = GetField();
  // A null field shows blank, except while the calendar is down, when the value being picked is
  // shown.
  if (f && f->IsNull() && !GetDroppedDown()) return String();
  if (!f && value == 0 && FIsCleared) return String();
  return FormatValue(value);
}

// Zero means that no bound is set. SetDateTime and SetDate test just the bounds that were set;
// ComposeDateTime uses these two and so also keeps within the default range.
TDateTime TkfDBCustomDateTimePicker::EffectiveMaxDate() const { return FMaxDate == 0 ? kLastDay : FMaxDate; }
TDateTime TkfDBCustomDateTimePicker::EffectiveMinDate() const { return FMinDate == 0 ? kFirstDay : FMinDate; }

void TkfDBCustomDateTimePicker::SetDisplayFormat(const String& value) {
  if (value == FDisplayFormat) return;
  FDisplayFormat = value;
  RefreshText();
}

void TkfDBCustomDateTimePicker::SetDateFormat(TDTDateFormat value) {
  if (value == FDateFormat) return;
  FDateFormat = value;
  RefreshText();
}

void TkfDBCustomDateTimePicker::SetUnboundDataType(TkfDTEditDataType value) {
  if (value == FUnboundDataType) return;
  FUnboundDataType = value;
  RefreshText();
}

// ---- bounds ----------------------------------------------------------------------------------

void TkfDBCustomDateTimePicker::SetMaxDate(TDateTime value) {
  // Only the days are compared, so both bounds may lie on one day whatever their times. Zero
  // removes the bound without a check. The current value is not tested against the new bound.
  if (value != 0 && FMinDate != 0 && Day(value) < Day(FMinDate))
    throw EDateTimeError(Format(SDateTimeMin, {DateToStr(FMinDate)}));
  FMaxDate = value;
}

void TkfDBCustomDateTimePicker::SetMinDate(TDateTime value) {
  // A minimum above the maximum exceeds the maximum: say so, with the maximum.
  if (value != 0 && FMaxDate != 0 && Day(value) > Day(FMaxDate))
    throw EDateTimeError(Format(SDateTimeMax, {DateToStr(FMaxDate)}));
  FMinDate = value;
}

// ---- value setters ---------------------------------------------------------------------------

void TkfDBCustomDateTimePicker::SetDateTime(TDateTime value) {
  TField* f = GetField();
  // Setting zero by code on an unbound picker is not a clearing by the user, so the flag is
  // dropped. The early return below leaves zero out, so that the text is still brought up to date.
  if (!f && value == 0) FIsCleared = false;
  else if (value == FDateTime && FDateTime != 0) return;
  if (value == 0) {
    FDateTime = 0;
    if (!IsTimeOnly() && !GetText().empty()) {
      // The flag is put back after the text changes, so a value set by code does not pass for user
      // input.
      const bool modified = GetModified();
      SetText(String());
      SetModified(modified);
    }
    // For a time picker zero is midnight, a real value, and goes on to be formatted; for the other
    // kinds the work ends with the blank text.
    if (!IsTimeOnly()) return;
  }
  // A value outside the bounds is refused: the previous value stays, is
  // shown, and so never reaches the field.
  if (value != 0 && (Day(value) != 0 || !IsTimeOnly())) {
    // Whole days are compared: with a maximum of 45000 the value 45000.9 passes and 45001 is
    // refused. A bare time in a time picker has no day and skips both tests.
    if (FMaxDate != 0 && Day(value) > Day(FMaxDate)) {
      RefreshText();
      throw EDateTimeError(Format(SDateTimeMax, {DateToStr(FMaxDate)}));
    }
    if (FMinDate != 0 && Day(value) < Day(FMinDate)) {
      RefreshText();
      throw EDateTimeError(Format(SDateTimeMin, {DateToStr(FMinDate)}));
    }
  }
  const bool modified = GetModified();
  FDateTime = value;
  const String text = FormatValue(value);
  if (text != GetText()) SetText(text);
  // Replacing the text loses the selection, so the current field is selected again while the
  // picker has the focus.
  if (Focused() || FFocused) SelectCurrentField(value);
  SetModified(modified);
}

TDateTime TkfDBCustomDateTimePicker::GetDate() {
  // Must run before FDateTime is read, so that a pending digit entry can still count in the
  // answer.
  CommitDigitEdit();
  if (IsTimeOnly()) return 0;
  return Day(FDateTime);
}

TDateTime TkfDBCustomDateTimePicker::GetTime() {
  CommitDigitEdit();
  if (IsDateOnly()) return 0;
  return TimeOfDay(FDateTime);
}

void TkfDBCustomDateTimePicker::SetDate(TDateTime value) {
  if (IsTimeOnly()) return;
  if (!GetField() && value == 0) {
    FIsCleared = false;
    SetDateTime(0);
    return;
  }
  if (Day(value) == Day(FDateTime)) return;
  // Keeps the time of day: a new date 45000 over a held 44000.25 gives 45000.25. The "::" is
  // needed because the member of the same name hides the library function.
  TDateTime next = ::ComposeDateTime(Day(value), TimeOfDay(FDateTime));
  if (next == 0) {
    SetDateTime(next);
    Invalidate();
    return;
  }
  try {
    // Thrown to reach the handler below: unlike SetDateTime, this setter shows the old value again
    // and lets no range error out to its caller.
    if (FMaxDate != 0 && Day(next) > Day(FMaxDate)) throw EDateTimeError(Format(SDateTimeMax, {DateToStr(FMaxDate)}));
    // On the last allowed day the time is cut off: with a maximum of 45000, 45000.75 becomes
    // 45000, so the result does not pass a maximum at midnight.
    if (FMaxDate != 0 && Day(next) == Day(FMaxDate)) next = Day(next);
    if (FMinDate != 0 && Day(next) < Day(FMinDate)) throw EDateTimeError(Format(SDateTimeMin, {DateToStr(FMinDate)}));
    SetDateTime(next);
  } catch (const EDateTimeError&) {
    // Refused: the previous value stays and is shown.
    RefreshText();
  }
}

void TkfDBCustomDateTimePicker::SetTime(TDateTime value) {
  if (IsDateOnly()) return;
  if (!GetField() && value == 0) {
    FIsCleared = false;
    SetDateTime(0);
    return;
  }
  // The tolerance of 1e-9 day is about 0.09 milliseconds, less than the one-millisecond step of a
  // time, so rounding in the fraction does not count as a change.
  if (std::fabs(TimeOfDay(value) - TimeOfDay(FDateTime)) < 1e-9) return;
  const TDateTime next = ::ComposeDateTime(Day(FDateTime), TimeOfDay(value));
  SetDateTime(next);
  if (next == 0) Invalidate();
}

bool TkfDBCustomDateTimePicker::ComposeDateTime(int year, int month, int day, int hour, int minute, int second,
                                                int msec) {
  TDateTime time = 0;
  // Invalid parts leave the value alone: the text is rebuilt from FDateTime and false tells the
  // caller that nothing was set.
  if (!TryEncodeTime(hour, minute, second, msec, time)) {
    RefreshText();
    return false;
  }
  // A time picker takes just the time; the year, month and day passed in are ignored.
  if (IsTimeOnly()) {
    SetTime(time);
    return true;
  }
  // Lets a month or year change keep a late day: the 31st moved to February 2024 becomes the 29th
  // instead of failing.
  day = std::min(day, DaysInAMonth(year, month));
  TDateTime date = 0;
  if (!TryEncodeDate(year, month, day, date) || date < Day(EffectiveMinDate()) || date > Day(EffectiveMaxDate())) {
    RefreshText();
    return false;
  }
  SetDateTime(::ComposeDateTime(date, time));
  return true;
}

// ---- text ------------------------------------------------------------------------------------

void TkfDBCustomDateTimePicker::RefreshText() {
  String text;
  // A modified value is shown even while the field is still null, which DisplayText would turn
  // into a blank. An unmodified value is shown when a field is there, or when the picker is
  // unbound and the value is not zero.
  if (GetModified()) text = FormatValue(FDateTime);
  else if (GetField() || (FDateTime != 0 && !GetDataSource() && GetDataField().empty())) text = DisplayText(FDateTime);
  if (text != GetText()) {
    const bool modified = GetModified();
    SetText(text);
    SetModified(modified);
  }
  Invalidate();
}

void TkfDBCustomDateTimePicker::Invalidate() {
  TCustomEdit::Invalidate();
  // The button sits in a window of its own, which repainting the edit need not reach. The test
  // covers calls made before the constructor has created it.
  if (FButton) FButton->Invalidate();
}

void TkfDBCustomDateTimePicker::ClearDateTime() {
  // Puts the dataset into edit mode before the value is touched. The test after it also stops an
  // unbound read-only picker, for which BeginEdit does nothing.
  BeginEdit();
  if (!CanEditValue()) return;
  FDateTime = 0;
  // Lets UpdateData write null to the field for a zero value, and keeps DisplayText blank for an
  // unbound picker.
  FIsCleared = true;
  SetText(String());
  if (HandleAllocated()) {
    Repaint();
    ShowCaret(GetHandle());
  }
  FPos = 1;
  // Comes last, after the text change; without the flag UpdateData would return early and the
  // field would keep its old value.
  SetModifiedFlag(true);
}

void TkfDBCustomDateTimePicker::Change() {
  if (SetModifiedInChangeEvent) SetModified(true);
  TCustomEdit::Change();
  if (GetModified()) FDataLink->Modified();
  // An emptied text drops the part the user was editing and keeps the other: 45000.25 becomes
  // 45000 in a time picker and 0.25 in the others.
  if (GetText().empty()) FDateTime = IsTimeOnly() ? Day(FDateTime) : TimeOfDay(FDateTime);
}

// ---- data link -------------------------------------------------------------------------------

void TkfDBCustomDateTimePicker::SetDataSource(TDataSource* value) {
  if (value == GetDataSource()) return;
  FDataLink->SetDataSource(value);
  // Asks to be told when the source is destroyed, so that Notification can detach from it.
  if (value) value->FreeNotification(this);
  else FUnboundDataType = kfDTEdtDateTime;
}

void TkfDBCustomDateTimePicker::SetDataField(const String& value) {
  FDataLink->SetFieldName(value);
  if (value.empty()) FUnboundDataType = kfDTEdtDateTime;
}

void TkfDBCustomDateTimePicker::SetReadOnly(bool value) {
  // Both copies are needed: UpdateData asks the edit's own flag, while the link holds its own for
  // the binding.
  FDataLink->SetReadOnly(value);
  TCustomEdit::SetReadOnly(value);
}

void TkfDBCustomDateTimePicker::SetController(TkfController* value) {
  kfSetController(FController, value, this);
  // An existing window is built anew with the controller in place; without a handle there is
  // nothing to rebuild.
  if (FController && HandleAllocated()) RecreateWnd();
}

void TkfDBCustomDateTimePicker::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomEdit::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  // Drops pointers to components that are going away. FCalendar must be cleared here, or the
  // destructor would delete it a second time.
  if (FDataLink && AComponent == FDataLink->GetDataSource()) SetDataSource(nullptr);
  if (AComponent == FController) FController = nullptr;
  if (AComponent == FCalendar) FCalendar = nullptr;
}

bool TkfDBCustomDateTimePicker::CanEditValue() {
  if (GetReadOnly()) return false;
  if (TField* f = GetField()) {
    TDataSet* ds = f->GetDataSet();
    if (f->GetReadOnly() || !ds || !ds->GetCanModify()) return false;
  }
  // Without AutoEdit the picker may not start an edit itself, so the dataset must already be
  // editing or inserting.
  if (TDataSource* source = GetDataSource(); source && !source->GetAutoEdit()) {
    TDataSet* ds = source->GetDataSet();
    if (!ds || (ds->GetState() != dsEdit && ds->GetState() != dsInsert)) return false;
  }
  return true;
}

bool TkfDBCustomDateTimePicker::EditCanModify() {
  TField* f = GetField();
  // Asks whether the value can change right now and starts no edit, unlike BeginEdit. Calculated
  // and lookup fields pass outside edit mode if the dataset can be modified.
  if (!f) return true;
  TDataSet* ds = f->GetDataSet();
  if (ds && (ds->GetState() == dsEdit || ds->GetState() == dsInsert)) return true;
  if ((f->GetCalculated() || f->GetLookup()) && !f->GetReadOnly() && !GetReadOnly()) return ds && ds->GetCanModify();
  return false;
}

void TkfDBCustomDateTimePicker::SetModifiedFlag(bool value) {
  TField* f = GetField();
  // A read-only field is not marked as changed, but clearing the flag goes through.
  if (value && f && f->GetReadOnly()) return;
  if (value) FDataLink->Modified();
  SetModified(value);
}

void TkfDBCustomDateTimePicker::BeginEdit() {
  if (GetField() && CanEditValue()) FDataLink->Edit();
}

void TkfDBCustomDateTimePicker::DataChange() {
  TField* f = GetField();
  if (f) {
    // When the field's alignment differs, the old text is emptied before the new alignment is
    // taken over.
    if (f->GetAlignment() != FAlignment) {
      SetText(String());
      FAlignment = f->GetAlignment();
    }
    TDataSet* ds = f->GetDataSet();
    const TDataSetState state = ds ? ds->GetState() : dsInactive;
    if (f->IsNull()) {
      FDateTime = 0;
      SetText(String());
      // An empty value is selected in a new record too; a filled one, further down, just while
      // browsing, so the selection is not disturbed during an edit.
      if (Focused() && (state == dsBrowse || state == dsInsert)) {
        FPos = 1;
        SelectAll();
      }
    } else {
      FDateTime = f->GetAsDateTime();
      SetText(DisplayText(FDateTime));
      if (Focused() && state == dsBrowse) {
        FPos = 1;
        SelectAll();
      }
      Invalidate();
    }
    // What was just read from the record is no user change. This has to follow the SetText calls,
    // because Change can set the flag.
    SetModified(false);
    return;
  }
  FAlignment = taLeftJustify;
  // A picker without any binding keeps its text; one with a source or field name but no field is
  // refreshed to blank.
  if (GetDataSource() || !GetDataField().empty()) RefreshText();
}

void TkfDBCustomDateTimePicker::UpdateData() {
  TField* f = GetField();
  if (!f || TCustomEdit::GetReadOnly() || !GetModified()) return;
  // Calculated and lookup fields may be written although the link is not editing.
  if (!FDataLink->GetEditing() && !f->GetCalculated() && !f->GetLookup()) return;
  // A value still being typed digit by digit takes precedence over FDateTime and is used up here.
  if (CurrentDigitEditDateTime != 0) {
    FDateTime = CurrentDigitEditDateTime;
    CurrentDigitEditDateTime = 0;
  }
  if (IsTimeOnly()) {
    // Keeps the day stored in the record: 45000.25 with noon picked is written as 45000.5. A null
    // field has day 0, so the result is the bare time 0.5.
    const TDateTime day = f->IsNull() ? 0 : Day(f->GetAsDateTime());
    const TDateTime value = ::ComposeDateTime(day, TimeOfDay(FDateTime));
    // Zero is also a valid midnight; the empty text tells that the user removed the value.
    if (value == 0 && GetText().empty()) f->Clear();
    else f->SetAsDateTime(value);
    return;
  }
  TDateTime value = FDateTime;
  if (IsDatePartOnly() && f->GetDataType() != ftDate) {
    // Keeps the record's time of day under a new date. Without a day the whole value becomes zero,
    // and setting FIsCleared makes the last step write null.
    const TDateTime time = f->IsNull() ? 0 : TimeOfDay(f->GetAsDateTime());
    value = Day(FDateTime) == 0 ? 0 : ::ComposeDateTime(Day(FDateTime), time);
    if (value == 0) FIsCleared = true;
  }
  // A zero that was neither cleared nor shown as blank leaves the field as it is.
  if (value != 0) f->SetAsDateTime(value);
  else if (FIsCleared || GetText().empty()) f->Clear();
}

void TkfDBCustomDateTimePicker::UpdateRecord() {
  // If the write fails, the field is selected and focused again, and the flag is restored so that
  // the entry still counts as unsaved. The exception goes on, so the caller does not carry on as
  // if the record were updated.
  const bool modified = GetModified();
  try {
    FDataLink->UpdateRecord();
  } catch (...) {
    SelectCurrentField();
    if (CanFocus()) SetFocus();
    SetModified(modified);
    throw;
  }
}

void TkfDBCustomDateTimePicker::ResetValue() {
  // A bound picker reloads from its field; an unbound one returns to the value kept in
  // FOldDateTime. The flag is cleared afterwards because SetDateTime preserves it.
  if (GetField()) FDataLink->Reset();
  else SetDateTime(FOldDateTime);
  SetModified(false);
  FPos = 1;
}

// ---- paste -----------------------------------------------------------------------------------

void TkfDBCustomDateTimePicker::Paste(TMessage&) { PasteText(GetClipboardText()); }

// Pasted text, from the clipboard or the primary selection (a middle click),
// replaces the whole value where it reads as one; the value stays otherwise.
void TkfDBCustomDateTimePicker::PasteText(const String& Text) {
  if (!CanEditValue()) return;
  BeginEdit();
  const String old = GetText();
  // Selecting everything makes the paste replace the old text, so the text read back below is the
  // pasted one and can be parsed as a whole.
  SelectAll();
  TCustomEdit::PasteText(Text);
  const String text = GetText();
  try {
    if (IsTimeOnly()) {
      const TDateTime t = kfTimeTextToValue(text);
      if (t != 0) SetTime(t);
    } else {
      TDateTime v = kfDateTimeTextToValue(text);
      if (v == 0) {
        // Second attempt when the general reading finds nothing: the date scanner, which gets the
        // picker's own epoch year.
        int pos = 1;
        TDateTime d = 0;
        if (kfScanDate(text, pos, d, FEpoch)) v = d;
      }
      // A result without a day is not taken as a date, and the held value stays.
      if (Day(v) != 0) SetDateTime(v);
    }
  } catch (const Exception&) {
    // SetDateTime throws for a day outside the bounds; the text from before the paste is put back.
    SetText(old);
  }
  // Rewrites the text from FDateTime, so an accepted paste appears in the display format and not
  // as it was typed.
  RefreshText();
  SelectCurrentField();
  SetModifiedFlag(true);
}

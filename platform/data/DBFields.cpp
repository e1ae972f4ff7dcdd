// The field classes, the field list and the field and index definitions.
#include "platform/data/DBFields.h"

#include <cmath>

#include "platform/data/DB.h"
#include "platform/data/DBConsts.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsFormat.h"
#include "platform/rtl/SysUtilsStrings.h"

// Reads, converts, checks and writes the values of a dataset's current record through one class
// per data type, and keeps the lists of fields, field definitions and index definitions. A typed
// read takes its value from the active record buffer through ActiveValue and converts it. A typed
// write checks size or range first and then ends in TField::SetValue, which stores into the buffer
// and raises the events. Text for controls goes through TextFor and SetText, whose event handlers
// replace the built-in GetTextOf and SetAsString. A field points at its dataset while the
// dataset's TFields holds a plain pointer back, so attaching, detaching and destroying must keep
// both sides in step.
ORV_CLASS_IMPL(TField, TComponent)
ORV_CLASS_IMPL(TIndexDefs, TObject)
ORV_CLASS_IMPL(TStringField, TField)
ORV_CLASS_IMPL(TWideStringField, TStringField)
ORV_CLASS_IMPL(TNumericField, TField)
ORV_CLASS_IMPL(TIntegerField, TNumericField)
ORV_CLASS_IMPL(TSmallintField, TIntegerField)
ORV_CLASS_IMPL(TWordField, TIntegerField)
ORV_CLASS_IMPL(TAutoIncField, TIntegerField)
ORV_CLASS_IMPL(TLargeintField, TIntegerField)
ORV_CLASS_IMPL(TBooleanField, TField)
ORV_CLASS_IMPL(TFloatField, TNumericField)
ORV_CLASS_IMPL(TCurrencyField, TFloatField)
ORV_CLASS_IMPL(TBCDField, TFloatField)
ORV_CLASS_IMPL(TFMTBCDField, TBCDField)
ORV_CLASS_IMPL(TDateTimeField, TField)
ORV_CLASS_IMPL(TDateField, TDateTimeField)
ORV_CLASS_IMPL(TTimeField, TDateTimeField)
ORV_CLASS_IMPL(TSQLTimeStampField, TDateTimeField)
ORV_CLASS_IMPL(TBytesField, TField)
ORV_CLASS_IMPL(TVarBytesField, TBytesField)
ORV_CLASS_IMPL(TBlobField, TField)
ORV_CLASS_IMPL(TMemoField, TBlobField)
ORV_CLASS_IMPL(TWideMemoField, TBlobField)
ORV_CLASS_IMPL(TGraphicField, TBlobField)

std::vector<String> SplitFieldNames(const String& names) {
  // Blank parts are dropped and the rest trimmed: "A; B;;C" gives A, B and C, and an empty string
  // gives an empty list.
  std::vector<String> result;
  std::size_t start = 0;
  // The last part ends at the string's end, so start then becomes size + 1 and stops the loop. A
  // trailing semicolon costs one extra pass with an empty part.
  while (start <= names.size()) {
    std::size_t end = names.find(u';', start);
    if (end == String::npos) end = names.size();
    String part = Trim(names.substr(start, end - start));
    if (!part.empty()) result.push_back(std::move(part));
    start = end + 1;
  }
  return result;
}

// TBlobField relies on this to choose between keeping a string and keeping ANSI bytes, so adding a
// blob type here also changes how its text is stored and displayed.
bool IsTextFieldType(TFieldType type) {
  return type == ftString || type == ftWideString || type == ftFixedChar || type == ftFixedWideChar ||
         type == ftMemo || type == ftWideMemo || type == ftFmtMemo || type == ftOraClob;
}

bool IsNumericFieldType(TFieldType type) {
  switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
    case ftAutoInc:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd: return true;
    default: return false;
  }
}

bool IsDateTimeFieldType(TFieldType type) {
  return type == ftDate || type == ftTime || type == ftDateTime || type == ftTimeStamp;
}

// --- TField

TField::TField(TComponent* AOwner) : TComponent(AOwner) {}

// The list holds plain pointers, so a field that is destroyed while attached must take itself out
// or the dataset would keep a dangling entry.
TField::~TField() {
  if (FDataSet) FDataSet->FFields.Remove(this);
}

// Moves the field from one dataset to another, both of which must be inactive. The old link is cut
// before the new dataset is checked, so a field whose name is already taken there ends up attached
// to none.
void TField::SetDataSet(TDataSet* value) {
  if (value == FDataSet) return;
  if (FDataSet) {
    FDataSet->CheckInactive();
    FDataSet->FFields.Remove(this);
    FDataSet = nullptr;
  }
  if (value) {
    value->CheckInactive();
    // TFields::Add makes no check for duplicates itself, so the name has to be tested before the
    // field is added.
    if (value->FindField(FFieldName))
      throw EDatabaseError(Format(SDuplicateFieldName, {FFieldName}));
    value->FFields.Add(this);
    FDataSet = value;
  }
}

void TField::SetFieldName(const String& value) {
  if (FDataSet) {
    FDataSet->CheckInactive();
    // Finding the field itself is allowed, which lets a name change only in letter case, since the
    // lookup ignores case.
    if (TField* other = FDataSet->FindField(value); other && other != this)
      throw EDatabaseError(Format(SDuplicateFieldName, {value}));
  }
  FFieldName = value;
}

void TField::SetFieldKind(TFieldKind value) {
  if (FDataSet) FDataSet->CheckInactive();
  FFieldKind = value;
}

void TField::SetSize(int value) {
  if (FDataSet) FDataSet->CheckInactive();
  FSize = value;
}

void TField::SetReadOnly(bool value) {
  FReadOnly = value;
  PropertyChanged();
}

void TField::SetVisible(bool value) {
  if (FVisible == value) return;
  FVisible = value;
  PropertyChanged();
}

void TField::SetDisplayLabel(const String& value) {
  // A label equal to the field name is kept as empty, so it does not linger as a separate label
  // when the field is renamed later.
  FDisplayLabel = value == FFieldName ? String() : value;
  PropertyChanged();
}

void TField::SetDisplayWidth(int value) {
  FDisplayWidth = value;
  PropertyChanged();
}

void TField::SetAlignment(TAlignment value) {
  FAlignment = value;
  // Records that the alignment was given explicitly, even when it equals the value the field
  // already had.
  FAlignmentSet = true;
  PropertyChanged();
}

void TField::SetEditMask(const String& value) {
  FEditMask = value;
  PropertyChanged();
}

void TField::PropertyChanged() {
  // Layout events are sent only while the dataset is active. This also lets constructors call the
  // property setters, because a new field has no dataset yet.
  if (FDataSet && FDataSet->GetActive()) FDataSet->DataEvent(deLayoutChange, 0);
}

int TField::GetIndex() const { return FDataSet ? FDataSet->FFields.IndexOf(this) : -1; }

void TField::SetIndex(int value) {
  if (!FDataSet) return;
  // An index out of range is moved to the nearest end by SetFieldIndex, and the change is
  // announced afterwards, when the list already has its new order.
  FDataSet->FFields.SetFieldIndex(this, value);
  PropertyChanged();
}

// Keeps the free notification paired with the pointer: the old dataset is released from it and the
// new one registered, so that Notification can clear the pointer when the lookup dataset is
// destroyed.
void TField::SetLookupDataSet(TDataSet* value) {
  if (FLookupDataSet == value) return;
  if (FLookupDataSet) FLookupDataSet->RemoveFreeNotification(this);
  FLookupDataSet = value;
  if (value) value->FreeNotification(this);
}

void TField::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FLookupDataSet) FLookupDataSet = nullptr;
}

namespace {
// ActiveValue returns a reference even when there is no dataset, slot or record, so this object
// needs static lifetime. Being constinit, it is ready before any dynamic initialization runs.
constinit const TDataValue kNoValue;
}  // namespace

// The value of a record a filter reads on demand, loaded first.
[[gnu::noinline]] const TDataValue& TField::LoadedValue(TDataSet& dataSet, const TRecordBuffer& buffer, int slot) {
  // The loader fills the slot inside the buffer, so the reference must be taken after the call.
  // Keeping this out of line leaves the common path in ActiveValue small.
  dataSet.FTempLoader(dataSet.FTempLoaderContext, slot);
  return buffer.Values[static_cast<std::size_t>(slot)];
}

// Every typed read asks for its value here, inlined into the reads of this
// file: the common way, a value of the active record, is kept short.
[[gnu::always_inline]] inline const TDataValue& TField::ActiveValue() const {
  if (!FDataSet || FSlot < 0) return kNoValue;
  const TRecordBuffer* buffer = FDataSet->GetActiveBuffer();
  // A buffer can hold fewer values than the field's slot number asks for; such a field reads as
  // having no value instead of reaching past the end.
  if (!buffer || static_cast<std::size_t>(FSlot) >= buffer->Values.size()) return kNoValue;
  // Only the buffer being filled on demand needs the loader. Other buffers are read directly even
  // while a loader is set.
  if (FDataSet->FTempLoader && buffer == FDataSet->FLoadedBuffer) [[unlikely]]
    return LoadedValue(*FDataSet, *buffer, FSlot);
  return buffer->Values[static_cast<std::size_t>(FSlot)];
}

// This refers into the record buffer itself, so use it at once and do not keep it across a record
// move or a write. GetValue returns a copy for longer use.
const TDataValue& TField::ValueRef() const { return ActiveValue(); }
TDataValue TField::GetValue() const { return ActiveValue(); }

// All typed setters end here. The order is: check that writing is allowed, store the value,
// validate, mark the field as assigned, notify the dataset, then call OnChange. A failure in
// validation leaves the later steps undone.
void TField::SetValue(const TDataValue& value) {
  if (!FDataSet) throw EDatabaseError(Format(SFieldReadOnly, {GetDisplayName()}));
  FDataSet->CheckSetField(this);
  TRecordBuffer* buffer = FDataSet->GetActiveBuffer();
  if (!buffer || FSlot < 0) throw EDatabaseError(SNotEditing);
  // On a buffer filled on demand the slot is loaded before it is overwritten, so that the copy
  // kept for a rollback is the record's value.
  if (FDataSet->FTempLoader && buffer == FDataSet->FLoadedBuffer)
    FDataSet->FTempLoader(FDataSet->FTempLoaderContext, FSlot);
  TDataValue& slot = buffer->Values[FSlot];
  // While calculated fields are being computed the value is only stored: no validation, no
  // assigned mark and no change events, so computing a record does not look like the user editing
  // it.
  if (FDataSet->GetState() == dsCalcFields) {
    slot = value;
    return;
  }
  // OnValidate sees the new value; raising there keeps the old one.
  TDataValue old = slot;
  slot = value;
  try {
    if (OnValidate) OnValidate(this);
  } catch (...) {
    // Validation reads the field through the buffer, so the new value has to be in place during
    // the event and must be put back before the exception goes on.
    slot = std::move(old);
    throw;
  }
  // The mark is set only in edit and insert states, and only for slots the dataset tracks. It
  // comes after validation, so a rejected value does not count as assigned.
  if (FSlot < static_cast<int>(FDataSet->FAssigned.size()) &&
      (FDataSet->GetState() == dsEdit || FDataSet->GetState() == dsInsert))
    FDataSet->FAssigned[FSlot] = true;
  // The dataset hears of the change before the field's own handler runs, so OnChange works with a
  // dataset that has already been told.
  FDataSet->DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(this));
  if (OnChange) OnChange(this);
}

void TField::InvalidValue(const String& text) const {
  throw EDatabaseError(Format(SFieldValueError, {text, GetDisplayName()}));
}

// An unread value still carries the text that could not be converted. Typed reads raise with that
// text here instead of letting it pass for 0 or false.
void TField::CheckConverted(const TDataValue& value, const char16_t* format) {
  if (value.IsUnread()) throw EConvertError(Format(format, {value.UnreadText()}));
}

String TField::GetAsString() const { return GetTextOf(GetValue(), false); }
void TField::SetAsString(const String& value) { SetValue(value); }
// Integer access is routed through the Int64 pair, so a descendant that overrides only
// GetAsLargeInt and SetAsLargeInt supports both.
Integer TField::GetAsInteger() const { return static_cast<Integer>(GetAsLargeInt()); }
void TField::SetAsInteger(Integer value) { SetAsLargeInt(value); }
// From here the base versions raise a type mismatch. A descendant overrides just the conversions
// that make sense for it, so a boolean field, for example, refuses to be read as a date.
Int64 TField::GetAsLargeInt() const { throw EDatabaseError(Format(SFieldTypeMismatch, {GetDisplayName()})); }
void TField::SetAsLargeInt(Int64) { throw EDatabaseError(Format(SFieldTypeMismatch, {GetDisplayName()})); }
double TField::GetAsFloat() const { throw EDatabaseError(Format(SFieldTypeMismatch, {GetDisplayName()})); }
void TField::SetAsFloat(double) { throw EDatabaseError(Format(SFieldTypeMismatch, {GetDisplayName()})); }
bool TField::GetAsBoolean() const { throw EDatabaseError(Format(SFieldTypeMismatch, {GetDisplayName()})); }
void TField::SetAsBoolean(bool) { throw EDatabaseError(Format(SFieldTypeMismatch, {GetDisplayName()})); }
TDateTime TField::GetAsDateTime() const { throw EDatabaseError(Format(SFieldTypeMismatch, {GetDisplayName()})); }
void TField::SetAsDateTime(TDateTime) { throw EDatabaseError(Format(SFieldTypeMismatch, {GetDisplayName()})); }
TBytes TField::GetAsBytes() const {
  // By default bytes are the field's text in the ANSI code page. Fields that hold real binary data
  // override both directions.
  const AnsiString s = StringToAnsi(GetAsString());
  return TBytes(s.begin(), s.end());
}
void TField::SetAsBytes(const TBytes& value) {
  SetAsString(AnsiToString(std::string_view(reinterpret_cast<const char*>(value.data()), value.size())));
}

// Works on the value passed in, not on the active record. Null gives an empty string, and so does
// a kind with no branch here.
String TField::GetTextOf(const TDataValue& value, bool) const {
  if (value.IsNull()) return {};
  if (value.IsString()) return value.Str();
  if (value.IsInt()) return IntToStr(value.Int());
  if (value.IsFloat()) return FloatToStr(value.Float());
  if (value.IsBool()) return BoolToStr(value.Bool(), true);
  return {};
}

String TField::TextFor(bool displayText) const {
  // A handler replaces the built-in text completely: if it leaves the string untouched, the result
  // is empty, not the default text.
  if (OnGetText) {
    String text;
    OnGetText(const_cast<TField*>(this), text, displayText);
    return text;
  }
  // The value where the record holds it: the text is made from it at once.
  return GetTextOf(ValueRef(), displayText);
}

void TField::SetText(const String& value) {
  if (OnSetText)
    OnSetText(this, value);
  else
    SetAsString(value);
}

bool TField::IsValidChar(Char c) const { return c >= u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

bool TField::GetCanModify() const {
  // Only data fields attached to a dataset can be modified, and then the dataset has the last
  // word.
  if (FReadOnly || FFieldKind != fkData || !FDataSet) return false;
  return FDataSet->GetCanModify();
}

void TField::FocusControl() {
  if (!FDataSet || !FDataSet->GetActive()) return;
  TField* field = this;
  // The event carries the address of a local variable, which is valid only until DataEvent
  // returns, so a receiver must not keep it.
  FDataSet->DataEvent(deFocusControl, reinterpret_cast<std::intptr_t>(&field));
}

// --- TStringField

TStringField::TStringField(TComponent* AOwner) : TField(AOwner) {
  SetDataType(ftString);
  // The qualified call sets the size directly in the base, without passing through any override.
  TField::SetSize(DefaultSize);
}

// The base constructor has already set ftString and the default size; only the data type is
// replaced. The other field classes build on their bases in the same way.
TWideStringField::TWideStringField(TComponent* AOwner) : TStringField(AOwner) { SetDataType(ftWideString); }

String TStringField::GetAsString() const {
  const TDataValue& v = ActiveValue();
  return v.IsString() ? v.Str() : String();
}

namespace {
// Characters as a database counts them: a surrogate pair (an emoji) is one.
int CharacterCount(const String& s) {
  int count = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // The bounds test comes before the second unit is read. A lone surrogate, or one at the very
    // end, still counts as one character.
    if (s[i] >= 0xD800 && s[i] <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) ++i;
    ++count;
  }
  return count;
}
}  // namespace

void TStringField::SetAsString(const String& value) {
  // A size of 0 or less means no limit. With size 3, "a", an emoji and "b" fit: they take four
  // UTF-16 units but count as three characters.
  if (GetSize() > 0 && CharacterCount(value) > GetSize())
    throw EDatabaseError(Format(SFieldTooLong, {GetDisplayName(), GetSize()}));
  SetValue(value);
}

// These reads parse the text, so a null field hands an empty string to the parser instead of
// yielding 0 as the numeric fields do.
Integer TStringField::GetAsInteger() const { return StrToInt(GetAsString()); }
Int64 TStringField::GetAsLargeInt() const { return StrToInt64(GetAsString()); }
double TStringField::GetAsFloat() const { return StrToFloat(GetAsString()); }
bool TStringField::GetAsBoolean() const {
  const String s = GetAsString();
  // Only the first character decides, in either case: "True", "yes" and "Ja" are true, while "1"
  // and an empty text are false.
  return !s.empty() && (s[0] == u'T' || s[0] == u't' || s[0] == u'Y' || s[0] == u'y' || s[0] == u'J' ||
                        s[0] == u'j');
}
TDateTime TStringField::GetAsDateTime() const { return StrToDateTime(GetAsString()); }

// --- TNumericField

void TNumericField::SetDisplayFormat(const String& value) {
  FDisplayFormat = value;
  PropertyChanged();
}

void TNumericField::SetEditFormat(const String& value) {
  FEditFormat = value;
  PropertyChanged();
}

bool TNumericField::IsValidChar(Char c) const {
  return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'e' || c == u'E' ||
         c == FormatSettings.DecimalSeparator;
}

String TNumericField::FormatNumber(double value, bool displayText, const String& fallback) const {
  // Display text uses the display format and edit text the edit format. When the one that applies
  // is empty, the caller's fallback is returned, so a display format never leaks into an editor.
  const String& format = displayText || FEditFormat.empty() ? FDisplayFormat : FEditFormat;
  if (format.empty() || (!displayText && FEditFormat.empty())) return fallback;
  return FormatFloat(format, value);
}

// --- TIntegerField

TIntegerField::TIntegerField(TComponent* AOwner) : TNumericField(AOwner) { SetDataType(ftInteger); }

TSmallintField::TSmallintField(TComponent* AOwner) : TIntegerField(AOwner) {
  SetDataType(ftSmallint);
  // These limits are enforced in SetAsLargeInt, which every integer write passes through; a value
  // outside them raises and is not cut to fit.
  FTypeMin = -32768;
  FTypeMax = 32767;
}

TWordField::TWordField(TComponent* AOwner) : TIntegerField(AOwner) {
  SetDataType(ftWord);
  FTypeMin = 0;
  FTypeMax = 65535;
}

TAutoIncField::TAutoIncField(TComponent* AOwner) : TIntegerField(AOwner) { SetDataType(ftAutoInc); }

TLargeintField::TLargeintField(TComponent* AOwner) : TIntegerField(AOwner) {
  SetDataType(ftLargeint);
  FTypeMin = INT64_MIN;
  FTypeMax = INT64_MAX;
}

// Widens the accepted range to the full Int64 while the class and its data type stay as they are.
void TIntegerField::SetLargeStorage() {
  FTypeMin = INT64_MIN;
  FTypeMax = INT64_MAX;
}

String TIntegerField::GetAsString() const {
  const TDataValue& v = ActiveValue();
  if (v.IsInt()) return IntToStr(v.Int());
  return v.IsNull() ? String() : IntToStr(GetAsLargeInt());
}

void TIntegerField::SetAsString(const String& value) {
  const String text = Trim(value);
  // Blank text means null, not 0.
  if (text.empty()) {
    Clear();
    return;
  }
  Int64 n;
  // The error shows the text as it was given, not the trimmed copy.
  if (!TryStrToInt64(text, n)) InvalidValue(value);
  SetAsLargeInt(n);
}

Integer TIntegerField::GetAsInteger() const { return static_cast<Integer>(GetAsLargeInt()); }

Int64 TIntegerField::GetAsLargeInt() const {
  const TDataValue& v = ActiveValue();
  // The usual case first. An unread value raises, another number is cut toward zero (2.9 gives 2),
  // and what is left, such as null, reads as 0.
  if (v.IsInt()) return v.Int();
  CheckConverted(v, SInvalidInteger);
  if (v.IsNumber()) return static_cast<Int64>(v.ToFloat());
  return 0;
}

void TIntegerField::SetAsLargeInt(Int64 value) {
  Int64 lo = FTypeMin, hi = FTypeMax;
  // Both limits at 0 mean that none is set. As soon as one differs from 0 both apply: -10 and 0
  // allow -10 to 0. The type's range still holds, so 1 and 100000 on a smallint field allow 1 to
  // 32767.
  if (FMinValue != 0 || FMaxValue != 0) {
    lo = std::max(lo, FMinValue);
    hi = std::min(hi, FMaxValue);
  }
  if (value < lo || value > hi)
    throw EDatabaseError(Format(SFieldRangeError, {IntToStr(value), GetDisplayName(), IntToStr(lo), IntToStr(hi)}));
  SetValue(value);
}

void TIntegerField::SetAsFloat(double value) {
  // The bounds lie just inside the Int64 range of about 9.22e18, because llround has no defined
  // result for a value that does not fit. Rounding goes away from zero at halves: 2.5 becomes 3
  // and -2.5 becomes -3.
  if (!std::isfinite(value) || value < -9.2e18 || value > 9.2e18) InvalidValue(FloatToStr(value));
  SetAsLargeInt(static_cast<Int64>(std::llround(value)));
}

bool TIntegerField::IsValidChar(Char c) const { return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-'; }

String TIntegerField::GetTextOf(const TDataValue& value, bool displayText) const {
  if (value.IsNull()) return {};
  const Int64 n = value.IsInt() ? value.Int() : static_cast<Int64>(value.ToFloat());
  // The fallback is made from the integer itself and so keeps every digit; only a format string
  // works on the double.
  return FormatNumber(static_cast<double>(n), displayText, IntToStr(n));
}

// --- TBooleanField

TBooleanField::TBooleanField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftBoolean); }

void TBooleanField::SetDisplayValues(const String& value) {
  // "Yes;No" gives the texts Yes and No. Without a semicolon the whole string is the true text and
  // the false text is empty.
  const std::size_t sep = value.find(u';');
  String t = sep == String::npos ? value : value.substr(0, sep);
  String f = sep == String::npos ? String() : value.substr(sep + 1);
  // Raised before any member changes, so a rejected setting leaves the previous texts in force.
  if (t.empty() && f.empty()) throw EDatabaseError(Format(SInvalidBoolean, {value}));
  FDisplayValues = value;
  FTrueText = t;
  FFalseText = f;
  PropertyChanged();
}

bool TBooleanField::GetAsBoolean() const {
  const TDataValue v = GetValue();
  CheckConverted(v, SInvalidBoolean);
  // A stored number counts as true when it is not 0; a value that is neither boolean nor number
  // reads as false.
  return v.IsBool() ? v.Bool() : v.IsNumber() && v.ToFloat() != 0;
}

String TBooleanField::GetAsString() const { return GetTextOf(GetValue(), true); }

String TBooleanField::GetTextOf(const TDataValue& value, bool) const {
  if (value.IsNull()) return {};
  const bool b = value.IsBool() ? value.Bool() : value.ToFloat() != 0;
  return b ? FTrueText : FFalseText;
}

void TBooleanField::SetAsString(const String& value) {
  const String text = Trim(value);
  if (text.empty()) {
    Clear();
    return;
  }
  // A text that starts one of the two display texts counts as that one.
  auto starts = [&](const String& full) {
    return !full.empty() && text.size() <= full.size() && AnsiSameText(full.substr(0, text.size()), text);
  };
  // The true text is tried first, so an input that starts both goes to true: with "Yes;Yep", "ye"
  // sets true. An empty display text matches nothing.
  if (starts(FTrueText))
    SetAsBoolean(true);
  else if (starts(FFalseText))
    SetAsBoolean(false);
  else
    InvalidValue(value);
}

// --- TFloatField

TFloatField::TFloatField(TComponent* AOwner) : TNumericField(AOwner) { SetDataType(ftFloat); }
TCurrencyField::TCurrencyField(TComponent* AOwner) : TFloatField(AOwner) {
  SetDataType(ftCurrency);
  SetCurrency(true);
}
TBCDField::TBCDField(TComponent* AOwner) : TFloatField(AOwner) {
  SetDataType(ftBCD);
  TField::SetSize(4);
  // Must follow SetDataType: only for decimal types does SetPrecision accept 0 as unlimited, while
  // for others it would raise it to 2. The size set above is the number of decimal places.
  SetPrecision(0);
}
TFMTBCDField::TFMTBCDField(TComponent* AOwner) : TBCDField(AOwner) {
  SetDataType(ftFMTBcd);
  TField::SetSize(8);
  SetPrecision(0);
}

void TFloatField::SetCurrency(bool value) {
  FCurrency = value;
  PropertyChanged();
}

// The data type decides what the number means. For decimals it limits the digits that may be
// stored; for binary floats it is the count of significant digits in the text, held between 2 and
// 15, so 0 becomes 2 and 20 becomes 15.
void TFloatField::SetPrecision(int value) {
  // A decimal's precision counts its digits in all (0: not limited).
  if (GetDataType() == ftBCD || GetDataType() == ftFMTBcd)
    FPrecision = std::clamp(value, 0, 65);
  else
    FPrecision = value < 2 ? 2 : value > 15 ? 15 : value;
  PropertyChanged();
}

double TFloatField::GetAsFloat() const {
  const TDataValue& v = ActiveValue();
  // Null reads as 0.0, so a caller that must tell the two apart has to test for null itself.
  if (v.IsFloat()) return v.Float();
  CheckConverted(v, SInvalidFloat);
  return v.IsNumber() ? v.ToFloat() : 0.0;
}

void TFloatField::SetAsFloat(double value) {
  // Infinity and NaN are refused on the way in, so a value written through here is always finite.
  if (!std::isfinite(value)) InvalidValue(FloatToStr(value));
  SetValue(value);
}

void TBCDField::SetAsFloat(double value) {
  if (!std::isfinite(value)) InvalidValue(FloatToStr(value));
  SetDecimal(DecimalFromFloat(value), FloatToStr(value));
}

// Goes straight from the integer's digits to a decimal. Passing through a double would lose digits
// in large values.
void TBCDField::SetAsLargeInt(Int64 value) { SetDecimal(IntToStr(value), IntToStr(value)); }

void TBCDField::SetAsString(const String& value) {
  const String text = Trim(value);
  if (text.empty()) {
    Clear();
    return;
  }
  String canonical;
  // The exact decimal reading is tried first, so the typed digits are not disturbed by binary
  // rounding. Only text it declines goes through a double.
  if (DecimalFromText(text, FormatSettings.DecimalSeparator, canonical)) {
    SetDecimal(canonical, value);
    return;
  }
  double d;
  if (!TryStrToFloat(text, d)) InvalidValue(value);
  SetAsFloat(d);
}

// Every decimal write meets here: round to the field's places, check the precision, store. The
// given text serves only the error message.
void TBCDField::SetDecimal(const String& canonical, const String& given) {
  const int places = std::max(GetSize(), 0);
  // Rounding must precede the digit check. With precision 5 and size 2, 999.996 becomes 1000.00
  // and has one integer digit too many, which the unrounded value would hide.
  const String rounded = RoundDecimal(canonical, places);
  const int precision = GetPrecision();
  // Precision minus places leaves the digits allowed before the separator: 5 and 2 allow three, so
  // 1234.5 is refused and the message names -999.99 and 999.99 as the limits. Precision 0 skips
  // the check.
  if (precision > 0 && DecimalIntegerDigits(rounded) > std::max(precision - places, 0)) {
    const Char sep = FormatSettings.DecimalSeparator;
    String most = precision > places ? String(static_cast<std::size_t>(precision - places), u'9') : String(u"0");
    if (places > 0) most += String(1, sep) + String(static_cast<std::size_t>(std::min(places, precision)), u'9');
    throw EDatabaseError(Format(SFieldRangeError, {given, GetDisplayName(), u"-" + most, most}));
  }
  SetValue(TDataValue::Decimal(rounded));
}

String TBCDField::GetAsString() const {
  const TDataValue& v = ActiveValue();
  if (v.IsNull()) return String();
  // The stored decimal text is independent of the locale; the separator is put in only when text
  // is produced.
  if (v.IsDecimal()) return DecimalWithSeparator(v.DecimalText(), FormatSettings.DecimalSeparator);
  return DecimalWithSeparator(DecimalFromFloat(v.ToFloat()), FormatSettings.DecimalSeparator);
}

String TBCDField::GetTextOf(const TDataValue& value, bool displayText) const {
  if (value.IsNull()) return {};
  // Currency display needs the symbol and the currency's decimals, which the float version adds.
  // Otherwise the fallback text comes from the decimal itself and keeps its exact digits.
  if (GetCurrency() && displayText) return TFloatField::GetTextOf(value, displayText);
  const String canonical = value.IsDecimal() ? value.DecimalText() : DecimalFromFloat(value.ToFloat());
  return FormatNumber(value.ToFloat(), displayText, DecimalWithSeparator(canonical, FormatSettings.DecimalSeparator));
}

// Float fields round to the nearest integer here, whereas an integer field reading a fractional
// value cuts it off.
Integer TFloatField::GetAsInteger() const { return static_cast<Integer>(std::llround(GetAsFloat())); }
Int64 TFloatField::GetAsLargeInt() const { return std::llround(GetAsFloat()); }

String TFloatField::GetAsString() const {
  const TDataValue& v = ActiveValue();
  // The field's precision is not applied here; it shapes only the text made by GetTextOf.
  return v.IsNull() ? String() : FloatToStr(v.ToFloat());
}

void TFloatField::SetAsString(const String& value) {
  const String text = Trim(value);
  if (text.empty()) {
    Clear();
    return;
  }
  double d;
  if (!TryStrToFloat(text, d)) InvalidValue(value);
  SetAsFloat(d);
}

String TFloatField::GetTextOf(const TDataValue& value, bool displayText) const {
  if (value.IsNull()) return {};
  const double d = value.ToFloat();
  // The currency form is for display only. An editor gets the plain general form, which can be
  // parsed again when the user leaves it.
  String plain = FCurrency && displayText ? FloatToStrF(d, ffCurrency, FPrecision, FormatSettings.CurrencyDecimals)
                                          : FloatToStrF(d, ffGeneral, FPrecision, 0);
  return FormatNumber(d, displayText, plain);
}

// --- TDateTimeField

TDateTimeField::TDateTimeField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftDateTime); }
TDateField::TDateField(TComponent* AOwner) : TDateTimeField(AOwner) { SetDataType(ftDate); }
TTimeField::TTimeField(TComponent* AOwner) : TDateTimeField(AOwner) { SetDataType(ftTime); }
TSQLTimeStampField::TSQLTimeStampField(TComponent* AOwner) : TDateTimeField(AOwner) { SetDataType(ftTimeStamp); }

void TDateTimeField::SetDisplayFormat(const String& value) {
  FDisplayFormat = value;
  PropertyChanged();
}

TDateTime TDateTimeField::GetAsDateTime() const {
  const TDataValue& v = ActiveValue();
  if (v.IsFloat()) return v.Float();
  // The data type selects the message, so an unreadable value is reported as a bad date, a bad
  // time or a bad date and time.
  CheckConverted(v, GetDataType() == ftDate ? SInvalidDate : GetDataType() == ftTime ? SInvalidTime : SInvalidDateTime);
  return v.IsNumber() ? v.ToFloat() : 0.0;
}

void TDateTimeField::SetAsDateTime(TDateTime value) {
  if (!std::isfinite(value)) InvalidValue(FloatToStr(value));
  // The whole part of a TDateTime is the day and the fraction the time of day: 45000.75 is stored
  // as 45000 in a date field and as 0.75, which is 18:00, in a time field.
  if (GetDataType() == ftDate) value = std::trunc(value);
  // The fraction is made positive because it counts forward even for days before the base date:
  // -1.25 gives the time 0.25, or 06:00.
  if (GetDataType() == ftTime) value = std::fabs(value - std::trunc(value));
  SetValue(value);
}

String TDateTimeField::GetAsString() const { return GetTextOf(ActiveValue(), false); }

void TDateTimeField::SetAsString(const String& value) {
  const String text = Trim(value);
  if (text.empty()) {
    Clear();
    return;
  }
  TDateTime d;
  // Each type has its own parser, so a date field does not take a text that only the time parser
  // understands.
  bool ok = GetDataType() == ftDate   ? TryStrToDate(text, d)
            : GetDataType() == ftTime ? TryStrToTime(text, d)
                                      : TryStrToDateTime(text, d);
  if (!ok) InvalidValue(value);
  SetAsDateTime(d);
}

String TDateTimeField::GetTextOf(const TDataValue& value, bool displayText) const {
  if (value.IsNull()) return {};
  const TDateTime d = value.ToFloat();
  // The display format affects display text only. Edit text uses the standard patterns for a short
  // date, a long time or both, which follow the format settings.
  if (displayText && !FDisplayFormat.empty()) return FormatDateTime(FDisplayFormat, d);
  static const String kDateFormat = u"ddddd", kTimeFormat = u"tt", kDateTimeFormat = u"c";
  switch (GetDataType()) {
    case ftDate:
      return FormatDateTime(kDateFormat, d);
    case ftTime:
      return FormatDateTime(kTimeFormat, d);
    default:
      return FormatDateTime(kDateTimeFormat, d);
  }
}

bool TDateTimeField::IsValidChar(Char c) const {
  const TFormatSettings& fs = FormatSettings;
  // The common separators are accepted along with the configured ones, so typing is not blocked
  // when the settings use a different character; the parser decides later.
  return (c >= u'0' && c <= u'9') || c == u' ' || c == fs.DateSeparator || c == fs.TimeSeparator ||
         c == u'.' || c == u'/' || c == u':' || c == u'-';
}

// --- TBytesField

TBytesField::TBytesField(TComponent* AOwner) : TField(AOwner) {
  SetDataType(ftBytes);
  TField::SetSize(16);
}
TVarBytesField::TVarBytesField(TComponent* AOwner) : TBytesField(AOwner) { SetDataType(ftVarBytes); }

TBytes TBytesField::GetAsBytes() const {
  const TDataValue v = GetValue();
  return v.IsBytes() ? v.Bytes() : TBytes();
}

void TBytesField::SetAsBytes(const TBytes& value) {
  // The limit counts bytes, and a size of 0 or less turns it off. Text written through SetAsString
  // is converted to ANSI first, so it is the converted length that counts.
  if (GetSize() > 0 && static_cast<int>(value.size()) > GetSize())
    throw EDatabaseError(Format(SFieldTooLong, {GetDisplayName(), GetSize()}));
  SetValue(value);
}

String TBytesField::GetAsString() const { return GetTextOf(GetValue(), false); }

void TBytesField::SetAsString(const String& value) {
  const AnsiString s = StringToAnsi(value);
  SetAsBytes(TBytes(s.begin(), s.end()));
}

String TBytesField::GetTextOf(const TDataValue& value, bool) const {
  if (!value.IsBytes()) return {};
  return AnsiToString(std::string_view(reinterpret_cast<const char*>(value.Bytes().data()), value.Bytes().size()));
}

// --- TBlobField

TBlobField::TBlobField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftBlob); }
TMemoField::TMemoField(TComponent* AOwner) : TBlobField(AOwner) { SetDataType(ftMemo); }
TWideMemoField::TWideMemoField(TComponent* AOwner) : TBlobField(AOwner) { SetDataType(ftWideMemo); }
TGraphicField::TGraphicField(TComponent* AOwner) : TBlobField(AOwner) { SetDataType(ftGraphic); }

// Memos hold their text (8-bit text given as bytes stays so); the bytes of
// a memo's text are in the ANSI code page, those of a wide memo UTF-16LE.
TBytes TBlobField::GetAsBytes() const {
  const TDataValue v = GetValue();
  if (v.IsBytes()) return v.Bytes();
  if (!v.IsString()) return {};
  if (GetDataType() != ftWideMemo) {
    const AnsiString ansi = StringToAnsi(v.Str());
    return TBytes(ansi.begin(), ansi.end());
  }
  TBytes bytes;
  // The low byte goes first, whatever the platform's byte order: the euro sign, 0x20AC, becomes AC
  // 20.
  for (Char c : v.Str()) {
    bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return bytes;
}

void TBlobField::SetAsBytes(const TBytes& value) {
  // Other types, ordinary memos included, keep the bytes as they are; GetAsString decodes them
  // when text is wanted.
  if (GetDataType() != ftWideMemo) {
    SetValue(value);
    return;
  }
  String text;
  // Joins two bytes into one UTF-16 unit, low byte first, the reverse of GetAsBytes. The i + 1
  // test keeps the pair inside the buffer, so a single byte left at the end is ignored.
  for (std::size_t i = 0; i + 1 < value.size(); i += 2) text.push_back(static_cast<Char>(value[i] | (value[i + 1] << 8)));
  SetValue(text);
}

String TBlobField::GetAsString() const {
  const TDataValue v = GetValue();
  if (v.IsString()) return v.Str();
  if (!v.IsBytes()) return {};
  return AnsiToString(std::string_view(reinterpret_cast<const char*>(v.Bytes().data()), v.Bytes().size()));
}

void TBlobField::SetAsString(const String& value) {
  if (IsTextFieldType(GetDataType())) {
    SetValue(value);
    return;
  }
  const AnsiString s = StringToAnsi(value);
  SetValue(TBytes(s.begin(), s.end()));
}

String TBlobField::GetTextOf(const TDataValue& value, bool displayText) const {
  if (!displayText && IsTextFieldType(GetDataType())) return GetAsString();
  // Grids show a marker instead of the content, and letter case tells whether there is any: lower
  // case for null, upper case otherwise. For binary blobs a value of zero bytes also counts as
  // empty.
  if (displayText && IsTextFieldType(GetDataType())) return value.IsNull() ? u"(memo)" : u"(MEMO)";
  const bool empty = value.IsNull() || (value.IsBytes() && value.Bytes().empty());
  const String name = GetDataType() == ftGraphic ? u"graphic" : u"blob";
  return empty ? u"(" + name + u")" : u"(" + UpperCase(name) + u")";
}

void TBlobField::LoadFromStream(TStream* stream) {
  // Loads from the current position to the end, so a caller who wants the whole stream must rewind
  // it first.
  TBytes bytes(static_cast<std::size_t>(stream->GetSize() - stream->GetPosition()));
  if (!bytes.empty()) stream->ReadBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  SetAsBytes(bytes);
}

void TBlobField::SaveToStream(TStream* stream) const {
  // The bytes are written at the stream's current position, and a field without data writes
  // nothing.
  const TBytes bytes = GetAsBytes();
  if (!bytes.empty()) stream->WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
}

// A null list is stored as empty text.
void TBlobField::AssignStrings(const TStrings* lines) { SetAsString(lines ? lines->GetText() : String()); }
void TBlobField::AssignToStrings(TStrings* lines) const { lines->SetText(GetAsString()); }

// Several types share a class, and the new field reports the data type its constructor sets: one
// made for ftFixedChar says ftString, one for ftOraBlob says ftBlob. The field is not attached to
// a dataset yet; the caller does that.
TField* CreateFieldOfType(TFieldType type, TComponent* AOwner) {
  switch (type) {
    case ftString:
    case ftFixedChar:
      return new TStringField(AOwner);
    case ftWideString:
    case ftFixedWideChar:
      return new TWideStringField(AOwner);
    case ftSmallint:
      return new TSmallintField(AOwner);
    case ftInteger:
      return new TIntegerField(AOwner);
    case ftWord:
      return new TWordField(AOwner);
    case ftAutoInc:
      return new TAutoIncField(AOwner);
    case ftLargeint:
      return new TLargeintField(AOwner);
    case ftBoolean:
      return new TBooleanField(AOwner);
    case ftFloat:
      return new TFloatField(AOwner);
    case ftCurrency:
      return new TCurrencyField(AOwner);
    case ftBCD:
      return new TBCDField(AOwner);
    case ftFMTBcd:
      return new TFMTBCDField(AOwner);
    case ftDate:
      return new TDateField(AOwner);
    case ftTime:
      return new TTimeField(AOwner);
    case ftDateTime:
      return new TDateTimeField(AOwner);
    case ftTimeStamp:
      return new TSQLTimeStampField(AOwner);
    case ftBytes:
      return new TBytesField(AOwner);
    case ftVarBytes:
      return new TVarBytesField(AOwner);
    case ftBlob:
    case ftTypedBinary:
    case ftOraBlob:
      return new TBlobField(AOwner);
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob:
      return new TMemoField(AOwner);
    case ftWideMemo:
      return new TWideMemoField(AOwner);
    case ftGraphic:
      return new TGraphicField(AOwner);
    default:
      // Types without a field class give null, which callers must test for.
      return nullptr;
  }
}

// --- TFields

TField* TFields::operator[](int index) const {
  if (index < 0 || index >= Count()) throw EListError(Format(SListIndexError, {index}));
  return FList[index];
}

TField* TFields::FindField(const String& name) const {
  // Compares without regard to case and returns the first match in list order, or null.
  // FieldByName is the variant that raises.
  for (TField* f : FList)
    if (AnsiSameText(f->GetFieldName(), name)) return f;
  return nullptr;
}

TField* TFields::FieldByName(const String& name) const {
  if (TField* f = FindField(name)) return f;
  throw EDatabaseError(Format(SFieldNotFound, {name}));
}

int TFields::IndexOf(const TField* field) const {
  for (int i = 0; i < Count(); ++i)
    if (FList[i] == field) return i;
  return -1;
}

void TFields::Add(TField* field) {
  FList.push_back(field);
  // Each change to the list raises the version, so anything worked out from an earlier state of
  // the list can tell that it is out of date.
  ++FVersion;
}

void TFields::Remove(TField* field) {
  const int i = IndexOf(field);
  // Removing a field that is not in the list does nothing and leaves the version alone. The field
  // itself is not deleted.
  if (i < 0) return;
  FList.erase(FList.begin() + i);
  ++FVersion;
}

void TFields::SetFieldIndex(TField* field, int index) {
  const int from = IndexOf(field);
  if (from < 0) return;
  // Clamped after the membership test, so the list has at least one entry and the range is valid.
  index = std::clamp(index, 0, Count() - 1);
  FList.erase(FList.begin() + from);
  // The index is the final position, counted after the removal: moving A to 2 in A, B, C, D gives
  // B, C, A, D. An index of 9 becomes 3 and puts the field last.
  FList.insert(FList.begin() + index, field);
  ++FVersion;
}

// --- TFieldDefs and TIndexDefs

TFieldDef& TFieldDefs::operator[](int index) const {
  if (index < 0 || index >= Count()) throw EListError(Format(SListIndexError, {index}));
  return *FList[index];
}

TFieldDef& TFieldDefs::Add(const String& name, TFieldType type, int size, bool required) {
  if (Find(name)) throw EDatabaseError(Format(SDuplicateFieldName, {name}));
  // Each definition is allocated on its own, so references handed out stay valid when the list
  // grows.
  FList.push_back(std::make_unique<TFieldDef>(name, type, size, required));
  // Set after the insertion, so field numbers start at 1 while list indexes start at 0.
  FList.back()->FieldNo = Count();
  return *FList.back();
}

int TFieldDefs::IndexOf(const String& name) const {
  for (int i = 0; i < Count(); ++i)
    if (AnsiSameText(FList[i]->Name, name)) return i;
  return -1;
}

TFieldDef* TFieldDefs::Find(const String& name) const {
  const int i = IndexOf(name);
  // The list keeps ownership; the caller gets a borrowed pointer, or null when the name is
  // unknown.
  return i < 0 ? nullptr : FList[i].get();
}

void TFieldDefs::Update() {
  // The dataset rebuilds the definitions; a list that belongs to no dataset stays as it is.
  if (FDataSet) FDataSet->InitFieldDefs();
}

TIndexDef& TIndexDefs::operator[](int index) const {
  if (index < 0 || index >= Count()) throw EListError(Format(SListIndexError, {index}));
  return *FList[index];
}

TIndexDef& TIndexDefs::Add(const String& name, const String& fields, TIndexOptions options) {
  // Unlike field definitions, index names are not tested for duplicates, and a lookup by name
  // returns the first match.
  FList.push_back(std::make_unique<TIndexDef>(name, fields, options));
  return *FList.back();
}

int TIndexDefs::IndexOf(const String& name) const {
  for (int i = 0; i < Count(); ++i)
    if (AnsiSameText(FList[i]->Name, name)) return i;
  return -1;
}

TIndexDef* TIndexDefs::Find(const String& name) const {
  const int i = IndexOf(name);
  return i < 0 ? nullptr : FList[i].get();
}

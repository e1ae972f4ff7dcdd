// The mask edit: the character mask, creation and destruction, streaming,
// loading, type changes, format changes and the checks made when the focus
// comes and goes.
#include "klx/edits/KLXCustomMaskEdit.h"

#include <algorithm>

#include "klx/controls/KLXFaceController.h"
#include "klx/core/KLXWideStrings.h"
#include "klx/edits/KLXCurrencySettings.h"
#include "klx/edits/KLXDateFormat.h"
#include "klx/edits/KLXTimeFormat.h"
#include "platform/classes/Filer.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win/WinUser.h"

// Turns a mask string into character rules for each position and keeps an edit's text in line with
// its type. TKLXMask parses the string once; the checks, the blank text and the conversions then
// read its items, counted from 1. Three settings objects convert dates, times and amounts. Their
// format events form a pair: the value is read under the old format into FSavedDateTime and
// written under the new one. A change of number base or between numeric types carries the value as
// a number, read before the field changes. Leaving the edit checks the text and, for dates, times
// and masks, sets the error mark.
ORV_ENUM_TYPEINFO(TKLXMaskType, u"meInteger", u"meWord", u"meFloat", u"meFloatFixed", u"meFloatNumber", u"meCurrency",
                  u"meDate", u"meTime", u"meMask", u"meNone", u"meDateTime")

ORV_CLASS_IMPL_PUBLISHED_AS(TKLXCustomMaskEdit, TKLXCustomEdit, &orv::detail::ConstructComponent<TKLXCustomMaskEdit>) {
  p.Event("OnValidationError", &TKLXCustomMaskEdit::OnValidationError, TypeInfoNotifyEvent());
}

namespace {
// Class letters of the mask, in the order of their class numbers 1 to 12.
constexpr char16_t kClassLetters[] = u"aAb09crv18#*";
constexpr Char kEscape = u'\\';
constexpr Char kRequired = u'!';
// The values are the positions in kClassLetters plus 1, so both lists must change together: 'a' is
// 1, '0' is 4, '*' is 12. Class 0 is left for literals.
enum { kClassLower = 1, kClassUpper, kClassLetter, kClassDigit, kClassNonZero, kClassAlnum, kClassUser, kClassSign,
       kClassBinary, kClassBlankDigit, kClassSignDigit, kClassSignNonZero };

// Returns -1 for a character that is no class letter, because 0 already stands for a literal.
int ClassOf(Char c) {
  for (int i = 0; kClassLetters[i]; ++i)
    if (kClassLetters[i] == c) return i + 1;
  return -1;
}

bool Between(Char c, Char lo, Char hi) { return c >= lo && c <= hi; }
}  // namespace

// ---------------------------------------------------------------- the mask

TKLXMask::TKLXMask(const String& mask) {
  // The class last set stays in force for later characters that are no class letters. In "0-0" the
  // '-' becomes a second digit position, not a fixed dash; a fixed one is written "0\-0". Before
  // any class is set the value is -1, which accepts nothing.
  int inForce = -1;
  for (size_t i = 0; i < mask.size();) {
    Item item{-1, false, false, 0};
    if (mask[i] == kRequired) {
      item.required = true;
      // A '!' at the very end has no position to apply to and adds no item.
      if (++i == mask.size()) break;
    }
    if (mask[i] == kEscape) {
      // A '\' that ends the mask makes a literal of the character #0.
      item.ch = i + 1 < mask.size() ? mask[i + 1] : Char(0);
      item.literal = true;
      // A literal also puts class 0 in force, so an ordinary character after it accepts just
      // itself, although it is not flagged as a literal and shows as a blank in the empty text.
      item.cls = inForce = 0;
      i += 2;
    } else {
      item.ch = mask[i++];
      const int cls = ClassOf(item.ch);
      item.cls = cls > 0 ? (inForce = cls) : inForce;
    }
    FItems.push_back(item);
  }
}

// Positions count from 1, and one outside the mask gives -1. IsValid relies on this: it reaches
// FItems[k - 1] only after CharClass has returned 0, which proves that k is in range.
int TKLXMask::CharClass(int k) const { return k >= 1 && k <= Count() ? FItems[k - 1].cls : -1; }
bool TKLXMask::IsLiteral(int k) const { return k >= 1 && k <= Count() && FItems[k - 1].literal; }
bool TKLXMask::IsRequired(int k) const { return k >= 1 && k <= Count() && FItems[k - 1].required; }
Char TKLXMask::Literal(int k) const { return k >= 1 && k <= Count() ? FItems[k - 1].ch : u' '; }

String TKLXMask::EmptyText(Char blank) const {
  String s;
  s.reserve(FItems.size());
  for (const Item& item : FItems) s += item.literal ? item.ch : blank;
  return s;
}

bool TKLXMask::IsValid(int k, Char c, const std::function<bool(Char, int)>& userRule) const {
  switch (CharClass(k)) {
    case 0: return c == FItems[k - 1].ch;
    case kClassLower: return KLXIsCharAlpha(c) && KLXIsCharLower(c);
    case kClassUpper: return KLXIsCharAlpha(c) && KLXIsCharUpper(c);
    case kClassLetter: return KLXIsCharAlpha(c);
    case kClassDigit: return Between(c, u'0', u'9');
    case kClassNonZero: return Between(c, u'1', u'9');
    case kClassAlnum: return KLXIsCharAlphaNumeric(c);
    // Without a rule function the position accepts nothing.
    case kClassUser: return userRule && userRule(c, k);
    case kClassSign: return c == u'+' || c == u'-';
    case kClassBinary: return c == u'0' || c == u'1';
    case kClassBlankDigit: return c == u' ' || Between(c, u'0', u'9');
    case kClassSignDigit: return c == u'+' || c == u'-' || Between(c, u'0', u'9');
    case kClassSignNonZero: return c == u'+' || c == u'-' || Between(c, u'1', u'9');
    default: return false;
  }
}

bool TKLXCustomMaskEdit::IsValidMaskChar(int k, Char c) {
  return FMaskItems.IsValid(k, c, [this](Char ch, int at) {
    // Starts as false, so a position of the user class rejects every character until an OnUserRule
    // handler sets ok to true.
    bool ok = false;
    if (OnUserRule) OnUserRule(this, ok, ch, at);
    return ok;
  });
}

bool TKLXCustomMaskEdit::IsTextMaskValid(const String& S) {
  // Longer texts fail, while shorter ones are checked as far as they go. An empty text therefore
  // passes, and required positions are left to FindInvalidRequiredPos.
  if (S.size() > static_cast<size_t>(FMaskItems.Count())) return false;
  for (size_t i = 0; i < S.size(); ++i)
    if (!IsAcceptedMaskChar(static_cast<int>(i) + 1, S[i])) return false;
  return true;
}

int TKLXCustomMaskEdit::FindInvalidRequiredPos(const String& S) {
  // A required position that the text does not reach holds no valid character either.
  for (int i = 1; i <= FMaskItems.Count(); ++i) {
    if (!FMaskItems.IsRequired(i)) continue;
    // Char(0) stands in for a missing character, so an OnUserRule handler can be called with it.
    const Char c = i <= static_cast<int>(S.size()) ? S[i - 1] : Char(0);
    if (!IsValidMaskChar(i, c)) return i;
  }
  return 0;
}

String TKLXCustomMaskEdit::FormatTextByMask(const String& U) const {
  if (FMaskType != meMask) return U;
  const String T = GetEmptyMaskText();
  String r;
  // Only a consumed character advances j; a literal that the input lacks is put in without using
  // one up. With '_' as the blank, the template "__/__" and the input "1234" give "12/34", and
  // "12/34" gives the same because its '/' matches. Output stops with the last input character.
  for (size_t i = 0, j = 0; i < T.size() && j < U.size(); ++i) {
    if (T[i] != FBlankChar && T[i] != U[j]) {
      r += T[i];
    } else {
      r += U[j];
      ++j;
    }
  }
  return r;
}

String TKLXCustomMaskEdit::GetUnMaskedText() {
  const String P = GetPureText();
  if (FMaskType != meMask) return P;
  const String T = GetEmptyMaskText();
  String r;
  // Characters beyond the mask have no item to compare with; they are kept.
  for (size_t i = 0; i < P.size(); ++i)
    if (i >= T.size() || P[i] != T[i]) r += P[i];
  return r;
}

void TKLXCustomMaskEdit::SetUnMaskedText(const String& Value) { SetText(FormatTextByMask(Value)); }

// ---------------------------------------------------------------- life cycle

TKLXCustomMaskEdit::TKLXCustomMaskEdit(TComponent* AOwner) : TKLXCustomEdit(AOwner) {
  FThousandDelim = FormatSettings.ThousandSeparator;
  FDecimalDelim = FormatSettings.DecimalSeparator;
  FCurSet = std::make_unique<TKLXCurrencySettings>(this);
  FDateSet = std::make_unique<TKLXDateFormat>(this);
  FTimeSet = std::make_unique<TKLXTimeFormat>(this);
  // The handlers capture this, so the settings objects must not outlive the edit; the unique_ptr
  // members see to that.
  for (TKLXObject* o : std::initializer_list<TKLXObject*>{FCurSet.get(), FDateSet.get(), FTimeSet.get()})
    o->SetOnChange([this](TObject* s) { ObjectChange(s); });
  FDateSet->OnFormatChange = [this](TObject* s) { DateTimeFormatChange(s); };
  FDateSet->OnFormatChanged = [this](TObject* s) { DateTimeFormatChanged(s); };
  FTimeSet->OnFormatChange = [this](TObject* s) { DateTimeFormatChange(s); };
  FTimeSet->OnFormatChanged = [this](TObject* s) { DateTimeFormatChanged(s); };
  if (FThousandDelim == FDecimalDelim)
    MessageBox(0, u"Decimal and thousand separators must differ!", String(), MB_OK);
}

TKLXCustomMaskEdit::~TKLXCustomMaskEdit() {
  // The change handlers come off first, so that nothing the settings report while they are freed
  // reaches ObjectChange in an edit that is being destroyed.
  FDateSet->SetOnChange(nullptr);
  FCurSet->SetOnChange(nullptr);
  FTimeSet->SetOnChange(nullptr);
  FDateSet.reset();
  FCurSet.reset();
  FTimeSet.reset();
}

void TKLXCustomMaskEdit::SetCurrencySettings(TKLXCurrencySettings* Value) { FCurSet->Assign(Value); }
void TKLXCustomMaskEdit::SetDateSettings(TKLXDateFormat* Value) { FDateSet->Assign(Value); }
void TKLXCustomMaskEdit::SetTimeSettings(TKLXTimeFormat* Value) { FTimeSet->Assign(Value); }

String TKLXCustomMaskEdit::GetSuffix() const {
  // These types have no suffix even when FSuffix is set. meDateTime is not among them and does use
  // it.
  switch (FMaskType) {
    case meCurrency:
    case meDate:
    case meTime:
    case meMask: return String();
    default: return FSuffix;
  }
}

String TKLXCustomMaskEdit::GetPureText() const {
  const String suffix = GetSuffix();
  String s = FText;
  // An empty suffix would be found at position 0, so it is skipped. With the suffix " kg", "12 kg"
  // gives "12", and a text without the suffix comes back unchanged.
  if (!suffix.empty())
    if (const size_t at = s.find(suffix); at != String::npos) s.erase(at, suffix.size());
  return s;
}

void TKLXCustomMaskEdit::SetTextWithSuffix(const String& aValue) { SetText(aValue + GetSuffix()); }

String TKLXCustomMaskEdit::DateTimeToText(TDateTime X) const {
  // The cast cuts towards zero, which splits off the whole days: 2.75 gives day 2 and a remainder
  // of 0.75, that is 18:00.
  const double days = X < 0 ? -static_cast<double>(static_cast<Int64>(-X)) : static_cast<double>(static_cast<Int64>(X));
  return FDateSet->DateToStr(days) + u" " + FTimeSet->TimeToStr(X - days);
}

void TKLXCustomMaskEdit::DoValidationError() {
  if (OnValidationError) OnValidationError(this);
}

// Runs f and turns a failed conversion into OnValidationError. EKLXWrongDataType is caught ahead
// of Exception so that it still gets out to the caller, and whatever f had not yet done stays
// undone.
void TKLXCustomMaskEdit::Guarded(const std::function<void()>& f) {
  try {
    f();
  } catch (const EKLXWrongDataType&) {
    throw;
  } catch (const Exception&) {
    DoValidationError();
  }
}

// ---------------------------------------------------------------- streaming

void TKLXCustomMaskEdit::DefineProperties(TFiler* Filer) {
  TKLXCustomEdit::DefineProperties(Filer);
  const auto readValue = [this](TReader* r, bool dateTimeOnly) {
    // The stored type decides the read call, as a whole number may have been written as an
    // integer. The value is read even if it is then ignored, because the reader has to move past
    // it.
    const TValueType t = r->NextValue();
    const double v = t == vaExtended || t == vaDouble || t == vaSingle || t == vaCurrency || t == vaDate
                         ? r->ReadFloat()
                         : static_cast<double>(r->ReadInt64());
    if (!dateTimeOnly || FMaskType == meDate || FMaskType == meTime || FMaskType == meDateTime) SetValue(v);
  };
  Filer->DefineProperty(
      u"Value", [readValue](TReader* r) { readValue(r, false); },
      [this](TWriter* w) {
        switch (FMaskType) {
          case meInteger: w->WriteInteger(GetAsInteger()); break;
          case meWord: w->WriteInteger(static_cast<Int64>(GetAsCardinal())); break;
          case meFloat:
          case meFloatFixed:
          case meFloatNumber: w->WriteFloat(GetAsFloat()); break;
          case meCurrency: w->WriteFloat(GetAsCurrency()); break;
          case meDate: w->WriteFloat(GetAsDate()); break;
          case meTime: w->WriteFloat(GetAsTime()); break;
          default: break;
        }
      },
      !IsTextStored());
  // Has a reader but no writer: the property is accepted from a stream and applied to the date and
  // time types, and it is not written.
  Filer->DefineProperty(u"DateTime", [readValue](TReader* r) { readValue(r, true); }, nullptr, false);
}

void TKLXCustomMaskEdit::Loaded() {
  TKLXCustomEdit::Loaded();
  if ((FMaskType == meFloat || FMaskType == meFloatFixed || FMaskType == meFloatNumber) && !FText.empty()) {
    // A number stored with another decimal separator takes the current one.
    int i = static_cast<int>(FText.size());
    while (i > 1 && IsDigitOfBase(FText[i - 1])) --i;
    if (i > 1 && !IsDigitOfBase(FText[i - 1]) && FText[i - 1] != FDecimalDelim) {
      String s = FText;
      s[i - 1] = FDecimalDelim;
      SetText(s);
    }
  }
  // A loaded text that breaks the mask is replaced by the blank template as a whole; no part of it
  // is kept.
  if (FMaskType == meMask && !IsTextMaskValid(FText)) SetText(GetEmptyMaskText());
  if (FMaskType == meDate) FUserSelect = false;
  if (FCurSet->GetSystemDefaults() == cmSystem) {
    try {
      // The amount has to be read before LoadDefaults replaces the format in which the text was
      // written. If toCur throws, LoadDefaults is not reached, and both settings and text stay as
      // loaded.
      const Int64 amount = FMaskType == meCurrency ? FCurSet->toCur(GetPureText()) : 0;
      FCurSet->LoadDefaults();
      if (FMaskType == meCurrency) SetText(FCurSet->toStr(amount));
    } catch (const Exception&) {
    }
  }
}

// ---------------------------------------------------------------- properties

void TKLXCustomMaskEdit::SetMaskType(TKLXMaskType Value) {
  if (Value == FMaskType) return;
  // Read while the old type is still in force, since the getters belong to it. Date, time, mask
  // and plain text carry nothing over, so a change from them to a number starts at 0.
  double carried = 0;
  switch (FMaskType) {
    case meInteger: carried = GetAsInteger(); break;
    case meWord: carried = GetAsCardinal(); break;
    case meFloat:
    case meFloatFixed:
    case meFloatNumber: carried = GetAsFloat(); break;
    case meCurrency: carried = GetAsCurrency(); break;
    default: break;
  }
  FMaskType = Value;
  MarkInvalid(false);
  switch (Value) {
    case meDate:
      // Date, time and their combination start from the current moment, a mask starts blank, and
      // meNone leaves the text as it is.
      FUserSelect = false;
      SetText(FDateSet->DateToStr(Date()));
      break;
    case meTime:
      FTimeSet->SetOffset(0);
      SetText(FTimeSet->TimeToStr(Time()));
      break;
    case meMask: SetText(GetEmptyMaskText()); break;
    case meNone: break;
    case meDateTime: SetText(DateTimeToText(Now())); break;
    default: Guarded([&] { SetValue(carried); }); break;
  }
}

void TKLXCustomMaskEdit::SetMask(const String& Value) {
  if (Value == FMask) return;
  FMask = Value;
  FMaskItems = TKLXMask(Value);
  // The old text was built for the old positions, so it is discarded. With another type in force
  // the new mask is just stored.
  if (FMaskType == meMask) SetText(GetEmptyMaskText());
}

void TKLXCustomMaskEdit::SetNumberBase(TKLXNumberBase Value) {
  // A currency ignores the change before the range is checked, so even a base outside 2 to 36
  // raises no error there.
  if (Value == FNumberBase || FMaskType == meCurrency) return;
  if (Value < 2 || Value > 36) throw ERangeError(u"Number base must lie between 2 and 36");
  double v = 0;
  if (FMaskType == meInteger)
    v = GetAsInteger();
  else if (FMaskType == meWord)
    v = GetAsCardinal();
  else
    v = GetAsFloat();
  // The base must change between reading and writing: the number is read in the old base and
  // written in the new one, so the value stays and its digits change.
  FNumberBase = Value;
  SetValue(v);
}

void TKLXCustomMaskEdit::SetBlankChar(Char Value) {
  if (Value == FBlankChar) return;
  FBlankChar = Value;
  DoTextChange(1);
}

// An empty format in effect can neither read the value nor write it; the
// value kept before stays until a format can.
bool TKLXCustomMaskEdit::FormatsInEffect() const {
  switch (FMaskType) {
    case meDate: return !FDateSet->GetFormatStr().empty();
    case meTime: return !FTimeSet->GetFormatStr().empty();
    case meDateTime: return !FDateSet->GetFormatStr().empty() && !FTimeSet->GetFormatStr().empty();
    default: return false;
  }
}

void TKLXCustomMaskEdit::DateTimeFormatChange(TObject*) {
  if (!FormatsInEffect()) return;
  // A text that the old format cannot read reports a validation error, and FSavedDateTime keeps
  // its earlier value.
  Guarded([&] {
    switch (FMaskType) {
      case meDate: FSavedDateTime = FDateSet->StrToDate(GetPureText()); break;
      case meTime: FSavedDateTime = FTimeSet->StrToTime(GetPureText()); break;
      case meDateTime: FSavedDateTime = GetAsDateTime(); break;
      default: break;
    }
  });
}

void TKLXCustomMaskEdit::DateTimeFormatChanged(TObject*) {
  if (!FormatsInEffect()) return;
  switch (FMaskType) {
    case meDate: SetText(FDateSet->DateToStr(FSavedDateTime)); break;
    case meTime: SetText(FTimeSet->TimeToStr(FSavedDateTime)); break;
    case meDateTime: SetText(DateTimeToText(FSavedDateTime)); break;
    default: break;
  }
}

// ---------------------------------------------------------------- focus

void TKLXCustomMaskEdit::ForceMaskValidation() {
  // An edit without a window has no focus messages; the checks run all the same.
  if (!HandleAllocated()) {
    FocusLost();
    FocusGained();
    return;
  }
  // Perform hands the messages directly to the control, so the system focus does not move. The
  // loss comes first, so that the checks see the text as typed before it is prepared for editing
  // again.
  Perform(WM_KILLFOCUS, 0, 0);
  Perform(WM_SETFOCUS, 0, 0);
}

void TKLXCustomMaskEdit::MarkInvalid(bool Invalid) {
  // Stops when nothing changes, which spares a repaint on each successful check.
  if (FErrorIndication == Invalid) return;
  FErrorIndication = Invalid;
  if (TKLXFaceController* fc = GetFaceController()) fc->StateChanged(this);
  Invalidate();
}

void TKLXCustomMaskEdit::FocusGained() {
  try {
    if (FMaskType == meDate && !FText.empty()) SetText(FDateSet->GetDTEditString(FDateSet->StrToDate(FText)));
    if (FMaskType == meTime && !FText.empty()) SetText(FTimeSet->GetEditString(FTimeSet->StrToTime(FText)));
  } catch (const Exception&) {
    // A text that holds no date stays as it is; leaving the edit reports it.
  }
  if ((FMaskType == meDate || FMaskType == meTime || FMaskType == meDateTime) && HandleAllocated()) {
    // Entered by the keyboard as by a click: the field at the caret is
    // selected and the next digit starts it afresh.
    dep = 0;
    FSelStart = FCurrentChar;
    FSelLength = 0;
    SetCurrentChar(FCurrentChar);
  }
  if (FMaskType == meMask)
    if (TKLXApplication* app = KLXApplication()) FEditMode = app->GetEditMode();
}

// An invalid text is reported and marked, and stays as typed; the focus goes
// where the user sends it (taking it back could trap the user between two
// invalid fields).
void TKLXCustomMaskEdit::FocusLost() {
  FLeaving = true;
  // The destructor clears FLeaving on every way out, including an exception thrown by a validation
  // handler.
  struct Left {
    bool& flag;
    ~Left() { flag = false; }
  } left{FLeaving};
  switch (FMaskType) {
    case meDate:
    case meTime:
      try {
        // Parsing and formatting again brings the text into its display form. The mark is cleared
        // after that, so a text that fails to parse goes directly to the handler below.
        SetText(FMaskType == meDate ? FDateSet->DateToStr(FDateSet->StrToDate(FText))
                                    : FTimeSet->TimeToStr(FTimeSet->StrToTime(FText)));
        MarkInvalid(false);
      } catch (const Exception&) {
        MarkInvalid(true);
        DoValidationError();
      }
      break;
    case meMask: {
      const int pos = FindInvalidRequiredPos(FText);
      if (pos > 0) {
        SetSelStart(pos);
        // The failing position can lie beyond a short text, so the caret stops just after the last
        // character: position 5 in a text of 3 gives 4.
        FCurrentChar = std::min(pos, GetLength() + 1);
        SetSelLength(1);
        MarkInvalid(true);
        DoValidationError();
      } else {
        MarkInvalid(false);
      }
      if (TKLXApplication* app = KLXApplication()) app->SetEditMode(FEditMode);
      break;
    }
    default: CheckRange(); break;
  }
}

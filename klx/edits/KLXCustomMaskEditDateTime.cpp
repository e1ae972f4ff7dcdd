// Date and time entry of the mask edit: the caret stands at the start of a
// field with the field selected; digits fill the field, the separator key
// jumps to the next one, the arrow keys move between fields, Up, Down and
// the wheel step the field's value, and a complete date or time is written
// again in its editing form after each change.
#include <algorithm>
#include <cmath>

#include "klx/core/KLXStrings.h"
#include "klx/edits/KLXCustomMaskEdit.h"
#include "klx/edits/KLXDateFormat.h"
#include "klx/edits/KLXTimeFormat.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"

namespace {
// Kinds of field the format objects report.
bool IsDayDigits(int k) { return k == 1 || k == 2; }
// Both format objects number their kinds from the same small set: 1 and 2 are day digits from the
// date format and hours from the time format, 11 and 12 are month digits or minutes. A kind must
// be tested with the predicates that belong to the object that reported it.
bool IsMonthDigits(int k) { return k == 11 || k == 12; }
bool IsMonthName(int k) { return k == 13 || k == 14; }
bool IsYear(int k) { return k >= 21 && k <= 24; }
bool IsHours(int k) { return k == 1 || k == 2; }
bool IsMinutesOrSeconds(int k) { return k == 11 || k == 12 || k == 21 || k == 22; }
bool IsSeconds(int k) { return k == 21 || k == 22; }
constexpr int kAmPm = 31;
// Later than 0:59, the earliest time the AM/PM field steps.
constexpr double kAmPmThreshold = 0.040972222222;
constexpr int kMonths = 12;
bool IsDateTimeType(TKLXMaskType t) { return t == meDate || t == meTime || t == meDateTime; }

String Trimmed(const String& s) {
  size_t a = 0, b = s.size();
  while (a < b && s[a] == u' ') ++a;
  while (b > a && s[b - 1] == u' ') --b;
  return s.substr(a, b - a);
}

// The text of the field that holds position p, without its padding; empty
// when p lies before the first field.
template <typename Format>
String FieldTextAt(const Format& format, int p, const String& text) {
  const int start = format.CurrentStart(p, text);
  const int length = format.CurrentLength(p, text);
  // Positions are 1-based, so the index is start - 1. It is held to the text's size because substr
  // throws beyond it, and a negative length becomes 0 instead of turning into a huge unsigned
  // count.
  return start >= 1 ? Trimmed(text.substr(std::min<size_t>(start - 1, text.size()), std::max(0, length))) : String();
}

// The text of a two-digit field after digit k: a full field shifts while
// the result stays a possible value; otherwise k starts the field again.
enum class Field { Day, Month, Hours, MinSec };
String NextFieldText(Field f, const String& F, Char k) {
  const auto pair = [](Char a, Char b) { return String{a, b}; };
  // A field may read "1" or "01" after its first digit, depending on whether the text was
  // rewritten in between. Both lead to the same result: for a day, "1" and 5 give "15" through
  // this branch, and "01" and 5 give "15" through the next one.
  if (F.size() == 1) {
    const Char c = F[0];
    switch (f) {
      case Field::Day:
        // A day may reach 31, so "3" takes only 0 or 1 behind it; "3" and 5 give "5 " instead of
        // 35.
        if (c < u'3' || (c == u'3' && k < u'2')) return pair(c, k);
        break;
      case Field::Month:
        if (c < u'1' || (c == u'1' && k < u'3')) return pair(c, k);
        break;
      case Field::Hours:
        if (c < u'2' || (c == u'2' && k < u'4')) return pair(c, k);
        break;
      case Field::MinSec:
        if (c <= u'5') return pair(c, k);
        break;
    }
  } else if (F.size() == 2) {
    switch (f) {
      case Field::Day:
        if (F[1] < u'3' || (F[1] == u'3' && (k == u'0' || k == u'1'))) return pair(F[1], k);
        break;
      case Field::Month:
        // Only a month with a leading zero shifts: "01" and 2 give "12", while "10" and 1 start
        // again as "1 ".
        if (F[0] == u'0' && k < u'3' && F[1] < u'2') return pair(F[1], k);
        break;
      case Field::Hours:
        if (F[1] < u'2' || (F[1] == u'2' && k >= u'0' && k <= u'3')) return pair(F[1], k);
        break;
      case Field::MinSec:
        // "05" and 7 shift to "57"; a field whose first digit is not zero is complete, so "57" and
        // 3 start again as "3 ".
        if (F[0] == u'0' && F[1] <= u'5') return pair(F[1], k);
        break;
    }
  }
  // The result is two characters wide in each branch, the blank filling the second place. DateKey
  // and TimeKey depend on that width when they move the caret back by two.
  return pair(k, u' ');
}

double WholeDays(double x) { return std::floor(x); }
}  // namespace

bool TKLXCustomMaskEdit::InDatePart(int P, bool arrows) const {
  if (FMaskType == meDate) return true;
  if (FMaskType == meTime) return false;
  const int L = DateLengthOfText();
  // The two callers' groups draw the border differently. With a date length of 11, position 11
  // counts as date for the arrow keys and as time for mouse hits and the field at the caret.
  return arrows ? P <= L : P < L;
}

int TKLXCustomMaskEdit::DateFieldLength(int P) const { return FDateSet->CurrentLength(P, FText); }

int TKLXCustomMaskEdit::TimeFieldLength(int P) const {
  // In a combined text the time format has to be told how many characters the date takes. The
  // offset is state kept in the shared format object, so it goes back to 0 for the callers that
  // use the object without one.
  const int offset = FMaskType == meDateTime ? DateLengthOfText() : 0;
  FTimeSet->SetOffset(offset);
  const int n = FTimeSet->CurrentLength(P, FText);
  FTimeSet->SetOffset(0);
  return n;
}

int TKLXCustomMaskEdit::FieldLengthAtCaret() const {
  return InDatePart(FCurrentChar, false) ? DateFieldLength(FCurrentChar) : TimeFieldLength(FCurrentChar);
}

void TKLXCustomMaskEdit::DateTimeKeyLeftRight(bool Right) {
  // For a plain date or time, NextEditChar and PrevEditChar also set dep to 0, so the next digit
  // counts as the first one of the new field.
  SetCurrentChar(Right ? NextEditChar() : PrevEditChar());
  const int n = InDatePart(FCurrentChar, true) ? DateFieldLength(FCurrentChar) : TimeFieldLength(FCurrentChar);
  SetSelLength(n);
}

void TKLXCustomMaskEdit::DoCursorPosChanged() {
  TKLXCustomEdit::DoCursorPosChanged();
  if (!IsDateTimeType(FMaskType) || IsUpdating()) return;
  // The field at the caret is always selected.
  // (Never beyond the text: the caret may stand behind the last field.)
  const int n = std::clamp(FieldLengthAtCaret(), 0, GetLength() + 1 - FCurrentChar);
  // With a text of ten characters and the caret at 11 the limit above is 0, so nothing is selected
  // behind the last field.
  if (n != FSelLength) {
    FSelStart = FCurrentChar;
    SetSelLength(n);
  }
}

int TKLXCustomMaskEdit::CharFromX(int X) {
  const int P = TKLXCustomEdit::CharFromX(X);
  if (!IsDateTimeType(FMaskType)) return P;
  int s = 0, e = 0, t = 0;
  // A position inside a field is turned into the start of that field, so a mouse hit cannot place
  // the caret between two digits. Where no field is found the plain position is returned.
  if (InDatePart(P, false)) {
    const int n = FDateSet->GetPattern(P, FText);
    if (n <= 0) return P;
    FDateSet->GetPatInfo(n, FText, s, e, t);
  } else {
    // The offset stays set for both lookups, since both work on the combined text, and is cleared
    // before either way out.
    FTimeSet->SetOffset(FMaskType == meDateTime ? DateLengthOfText() : 0);
    const int n = FTimeSet->GetPattern(P, FText);
    if (n > 0) FTimeSet->GetPatInfo(n, FText, s, e, t);
    FTimeSet->SetOffset(0);
    if (n <= 0) return P;
  }
  return std::max(1, s);
}

// ---------------------------------------------------------------- typing

bool TKLXCustomMaskEdit::DateKey(Char Key) {
  // The selection is saved first so that restore can select the same field again for the next
  // digit. A false result does not mean that the key had no effect: digits that were written
  // return false too, and WMChar then calls DoKeyPress for them.
  const int S0 = FSelStart;
  int L0 = FSelLength;
  const auto restore = [&] {
    SetSelStart(S0);
    SetSelLength(L0);
  };
  const bool digit = Key >= u'0' && Key <= u'9';
  if ((!digit && Key != FormatSettings.DateSeparator) || FReadOnly) {
    restore();
    return false;
  }
  String F = FieldTextAt(*FDateSet, FCurrentChar, FText);
  // dep counts the keys typed in the field since the caret entered it. The branches below and
  // ReformatDate decide by it whether the field starts afresh, goes on or is complete.
  ++dep;
  const int K = FDateSet->CurrentType(FCurrentChar, FText);
  const auto toNextField = [&] {
    SetCurrentChar(NextEditChar());
    SetSelStart(FCurrentChar);
    SetSelLength(DateFieldLength(FCurrentChar));
  };
  if (IsDayDigits(K) || IsMonthDigits(K)) {
    if (!digit) {
      toNextField();
      return false;
    }
    // The first digit after entering the field replaces the old value instead of shifting into it:
    // in "12" a first 3 gives "3 ", not "23".
    if (dep == 1) F.clear();
    SetSelText(NextFieldText(IsDayDigits(K) ? Field::Day : Field::Month, F, Key));
    // The caret goes back over the two characters just written, and restore then selects the field
    // again.
    SetCurrentChar(FCurrentChar - 2);
    restore();
    return false;
  }
  if (IsMonthName(K)) {
    if (!digit) {
      toNextField();
      return false;
    }
    // A month name is chosen with at most two digits, so a third one begins a new choice, with
    // dep_help cleared on the next line.
    if (dep == 3) dep = 1;
    if (dep == 1) dep_help = 0;
    if (dep >= 3) {
      restore();
      return false;
    }
    // dep_help holds the month chosen by the previous digit. Typing 1 gives month 1; a following 2
    // gives 10 + 2 = 12. After 5, a following 3 simply gives month 3. After 1, a 5 would make 15
    // and is turned away below.
    const int month = dep_help == 1 ? 10 + (Key - u'0') : Key - u'0';
    // Numbers that name no month leave the field as it is.
    if (month < 1 || month > kMonths) {
      restore();
      return false;
    }
    dep_help = month;
    const String& name = K == 13 ? FormatSettings.ShortMonthNames[month] : FormatSettings.LongMonthNames[month];
    String N = name;
    // The shorter name is padded to the width of the selected field: in a field of nine characters
    // "May" gets six blanks. A longer name makes the text longer.
    if (static_cast<int>(N.size()) < L0) N.append(L0 - N.size(), u' ');
    SetSelText(N);
    SetCurrentChar(S0);
    restore();
    return false;
  }
  if (IsYear(K)) {
    if (!digit) return false;
    // A year shorter than four characters is extended: "20" and 2 give "202" with a selection of
    // three. The fourth digit completes it, and the caret returns to the start of the field.
    if (F.size() < 4) {
      L0 = static_cast<int>(F.size()) + 1;
      const bool third = F.size() == 3;
      SetSelText(F + Key);
      if (third) {
        L0 = DateFieldLength(FCurrentChar);
        SetCurrentChar(FCurrentChar - L0);
      }
    } else {
      if (GetLength() != L0) L0 = 1;
      // Set before the text changes, because ReformatDate leaves a year alone while dep is at most
      // 3. Typing 1987 over a full year passes with dep 1, 2 and 3, and the date is written again
      // when the 7 arrives with dep 4.
      dep = 1;
      SetSelText(String(1, Key));
    }
    restore();
    return false;
  }
  TMessage M{WM_CHAR, Key, 0, 0};
  AcceptKey(M);
  restore();
  return true;
}

bool TKLXCustomMaskEdit::TimeKey(Char Key) {
  const int S0 = FSelStart;
  const int L0 = FSelLength;
  const auto restore = [&] {
    SetSelStart(S0);
    SetSelLength(L0);
  };
  const bool digit = Key >= u'0' && Key <= u'9';
  if ((!digit && Key != FormatSettings.TimeSeparator) || FReadOnly) {
    restore();
    return false;
  }
  // For a combined text CharKey has set the date length as the offset before this call, so field
  // and kind are looked up in the time part. Unlike DateKey there is no key count: the first digit
  // already builds on the old value, and hours "12" with a 3 become "23".
  const String F = FieldTextAt(*FTimeSet, FCurrentChar, FText);
  const int K = FTimeSet->CurrentType(FCurrentChar, FText);
  if (IsHours(K) || IsMinutesOrSeconds(K)) {
    if (!digit) {
      SetCurrentChar(NextEditChar());
      SetSelStart(FCurrentChar);
      SetSelLength(FTimeSet->CurrentLength(FCurrentChar, FText));
      return false;
    }
    SetSelText(NextFieldText(IsHours(K) ? Field::Hours : Field::MinSec, F, Key));
    SetCurrentChar(FCurrentChar - 2);
    restore();
    return false;
  }
  TMessage M{WM_CHAR, Key, 0, 0};
  AcceptKey(M);
  restore();
  return true;
}

// ---------------------------------------------------------------- rewriting

void TKLXCustomMaskEdit::ReformatDate() {
  const int K = FDateSet->CurrentType(FCurrentChar, FText);
  // A year being typed stays as typed.
  if (dep <= 3 && IsYear(K)) return;
  const int P = FCurrentChar;
  WORD Y, M, D;
  FDateSet->StrToYMD(FText, Y, M, D);
  TDateTime date = 0;
  // Only a date that exists is written again; an impossible one stays as
  // typed until it is mended or the focus leaves.
  if (M >= 1 && M <= 12 && D >= 1 && D <= 31 && Y >= 1899 && TryEncodeDate(Y, M, D, date)) {
    // This runs inside an edit step, so the text is written without starting another one.
    WriteTextDirect(FDateSet->GetDTEditString(date));
    FCurrentChar = std::clamp(P, 1, GetLength() + 1);
  }
  // The rewrite can change the length of a field, so the selection is worked out again from the
  // new text.
  FSelStart = FDateSet->CurrentStart(FCurrentChar, FText);
  FSelLength = FDateSet->CurrentLength(FCurrentChar, FText);
}

void TKLXCustomMaskEdit::ReformatTime() {
  const int K = FTimeSet->CurrentType(FCurrentChar, FText);
  if (dep <= 3 && IsSeconds(K)) return;
  const int P = FCurrentChar;
  BYTE h = 0, m = 0, s = 0;
  try {
    // A text that cannot be read as a time is reported and stays as it is, along with caret and
    // selection.
    FTimeSet->StrToHMS(FText, h, m, s);
  } catch (const Exception&) {
    DoValidationError();
    return;
  }
  if (h < 24 && m < 60 && s < 60 && !FText.empty()) {
    WriteTextDirect(FTimeSet->GetEditString(h, m, s));
    FCurrentChar = std::clamp(P, 1, GetLength() + 1);
  }
  FSelStart = FTimeSet->CurrentStart(FCurrentChar, FText);
  FSelLength = FTimeSet->CurrentLength(FCurrentChar, FText);
}

// ---------------------------------------------------------------- stepping

void TKLXCustomMaskEdit::StepTime(int N) {
  const int C = FCurrentChar;
  double V = GetAsTime();
  double D = 0;
  const int offset = FMaskType == meDateTime ? DateLengthOfText() : 0;
  // The date is read before the text changes and put together with the stepped time below.
  if (FMaskType == meDateTime) D = GetAsDate();
  FTimeSet->SetOffset(offset);
  const int K = FTimeSet->CurrentType(FCurrentChar, FText);
  if (IsHours(K)) {
    V += N / 24.0;
  } else if (K == 11 || K == 12) {
    V += N * 60000.0 / MSecsPerDay;
  } else if (IsSeconds(K)) {
    V += N * 1000.0 / MSecsPerDay;
  } else if (K == kAmPm && V > kAmPmThreshold) {
    // Up and Down do the same here: half a day is added when the AM sign is selected and taken off
    // otherwise, whatever N is.
    V += GetSelText() == FTimeSet->GetAMSign() ? 0.5 : -0.5;
  }
  FTimeSet->SetOffset(0);
  // A step back past midnight stays within the day: 0:30 less one hour is about -0.021 and becomes
  // 0.979, which is 23:30.
  if (V < 0) V += 1;
  if (FMaskType == meTime)
    SetText(FTimeSet->TimeToStr(V));
  else
    SetText(DateTimeToText(WholeDays(D) + V));
  SetCurrentChar(C);
  SetSelStart(FCurrentChar);
  SetSelLength(TimeFieldLength(FCurrentChar));
}

void TKLXCustomMaskEdit::StepDate(int N) {
  const int C = FCurrentChar;
  // In a combined text the time is kept aside, because the text is built again from date and time
  // together.
  const double T = FMaskType == meDateTime ? GetAsTime() : 0;
  TDateTime D = GetAsDate();
  const int K = FDateSet->CurrentType(FCurrentChar, FText);
  WORD y, m, d;
  DecodeDate(D, y, m, d);
  if (K >= 1 && K <= 4) {
    // No step beyond the years a four-digit field holds (1 to 9999).
    WORD ny, nm, nd;
    DecodeDate(D + N, ny, nm, nd);
    // A decoded year of 0 is taken as beyond the range; D then keeps its value and the same date
    // is written again.
    if (ny != 0)
      D = D + N;
    else
      DoValidationError();
  } else if (K >= 11 && K <= 14) {
    // The month wraps around without touching the year: December stepped up gives January of the
    // same year.
    int month = m + N;
    if (month > kMonths) month = 1;
    if (month < 1) month = kMonths;
    // The day is cut to the length of the new month, as EncodeDate needs an existing date: 31
    // March stepped up gives 30 April.
    d = std::min<WORD>(d, FDateSet->LastMonthDay(y, static_cast<WORD>(month)));
    D = EncodeDate(y, month, d);
  } else if (IsYear(K)) {
    TDateTime next = 0;
    // 29 February has no counterpart in the year after a leap year, so that step is reported and
    // the date stays.
    if (TryEncodeDate(y + N, m, d, next))
      D = next;
    else
      DoValidationError();
  }
  if (FMaskType == meDate)
    SetText(FDateSet->GetDTEditString(D));
  else
    SetText(DateTimeToText(WholeDays(D) + T));
  SetCurrentChar(C);
  SetSelStart(FCurrentChar);
  SetSelLength(DateFieldLength(FCurrentChar));
}

// The count passed in is not used; one call makes one step. In a combined text the caret decides
// which part is stepped, and types other than date and time do nothing here.
void TKLXCustomMaskEdit::StepUp(int) {
  if (FReadOnly) return;
  if (FMaskType == meDate) StepDate(1);
  if (FMaskType == meTime) StepTime(1);
  if (FMaskType == meDateTime) FCurrentChar >= DateLengthOfText() ? StepTime(1) : StepDate(1);
}

void TKLXCustomMaskEdit::StepDown(int) {
  if (FReadOnly) return;
  if (FMaskType == meDate) StepDate(-1);
  if (FMaskType == meTime) StepTime(-1);
  if (FMaskType == meDateTime) FCurrentChar >= DateLengthOfText() ? StepTime(-1) : StepDate(-1);
}

bool TKLXCustomMaskEdit::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
  const bool result = TKLXCustomEdit::DoMouseWheel(Shift, WheelDelta, MousePos);
  // One wheel message makes one step, whatever the size of WheelDelta.
  if (!FReadOnly) WheelDelta > 0 ? StepUp(1) : StepDown(1);
  return result;
}

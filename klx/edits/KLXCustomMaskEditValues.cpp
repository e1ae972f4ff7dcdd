// The mask edit's typed values: reading the text as a number, amount, date
// or time, writing a value in the shape of the type, the number-base
// routines and the range check made when the focus leaves.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "klx/edits/KLXCurrencySettings.h"
#include "klx/edits/KLXCustomMaskEdit.h"
#include "klx/edits/KLXDateFormat.h"
#include "klx/edits/KLXTimeFormat.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtilsConvert.h"

namespace {
constexpr char16_t kDigits[] = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr double kCurrencyScale = 10000.0;
// Fraction digits a float value is written with before trailing zeros go.
constexpr int kFloatDigits = 10;
// 1 January of the year 1 and 31 December 9999.
constexpr double kFirstDate = -693593.0;
constexpr double kLastDate = 2958465.0;

// The value of digit c, either case; -1 for a character that is no digit.
int DigitValue(Char c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
  if (c >= u'a' && c <= u'z') return c - u'a' + 10;
  return -1;
}

[[noreturn]] void NotANumber(const String& S, int NB) {
  throw EConvertError(u"'" + S + u"' is not a number of base " + IntToStr(NB));
}

// Digits of a magnitude, most significant first.
String UnsignedToBase(std::uint64_t v, int NB) {
  if (v == 0) return u"0";
  String r;
  while (v > 0) {
    r.insert(r.begin(), kDigits[v % static_cast<std::uint64_t>(NB)]);
    v /= static_cast<std::uint64_t>(NB);
  }
  return r;
}

// A double as a 64-bit integer, its fraction cut off and beyond the range
// of 64 bits clamped to it.
Int64 TruncClamped(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9.2233720368547758e18) return std::numeric_limits<Int64>::max();
  if (v <= -9.2233720368547758e18) return std::numeric_limits<Int64>::min();
  return static_cast<Int64>(v);
}

Int64 Rounded(double v) { return TruncClamped(v < 0 ? v - 0.5 : v + 0.5); }

// The digits of a whole, non-negative double of any size, exactly: its
// mantissa shifted by its exponent into 32-bit limbs, divided down by the base.
String WholeToBase(double whole, int NB) {
  if (whole < 18446744073709551616.0) return UnsignedToBase(static_cast<std::uint64_t>(whole), NB);
  int exp = 0;
  const double frac = std::frexp(whole, &exp);  // whole = frac * 2^exp, 0.5 <= frac < 1
  auto mantissa = static_cast<std::uint64_t>(std::ldexp(frac, 64));
  exp -= 64;
  std::vector<std::uint32_t> limbs{static_cast<std::uint32_t>(mantissa), static_cast<std::uint32_t>(mantissa >> 32)};
  for (; exp >= 32; exp -= 32) limbs.insert(limbs.begin(), 0u);
  if (exp > 0) {
    std::uint32_t carry = 0;
    for (std::uint32_t& l : limbs) {
      const std::uint32_t next = l >> (32 - exp);
      l = (l << exp) | carry;
      carry = next;
    }
    if (carry) limbs.push_back(carry);
  }
  String r;
  while (!limbs.empty()) {
    std::uint64_t rest = 0;
    for (size_t i = limbs.size(); i-- > 0;) {
      const std::uint64_t cur = (rest << 32) | limbs[i];
      limbs[i] = static_cast<std::uint32_t>(cur / static_cast<std::uint64_t>(NB));
      rest = cur % static_cast<std::uint64_t>(NB);
    }
    r.insert(r.begin(), kDigits[rest]);
    while (!limbs.empty() && limbs.back() == 0) limbs.pop_back();
  }
  return r;
}
}  // namespace

double PowerOf(int N, double X) {
  double r = 1;
  for (int i = 0; i < N; ++i) r *= X;
  return r;
}

Int64 StrToIntBase(TKLXNumberBase NB, const String& S) {
  // No digits is no number in any base (a value read while the user has
  // typed only the '-' is reported, not taken as 0). Base 10 too takes digits
  // only: no hexadecimal prefix ("$FF", "0x1A").
  if (S.empty() || S == u"-") NotANumber(S, NB);
  const bool negative = !S.empty() && S[0] == u'-';
  const size_t from = negative ? 1 : 0;
  std::uint64_t r = 0;
  const std::uint64_t limit = negative ? std::uint64_t(1) << 63 : (std::uint64_t(1) << 63) - 1;
  for (size_t i = from; i < S.size(); ++i) {
    const int d = DigitValue(S[i]);
    if (d < 0 || d >= NB) NotANumber(S, NB);
    if (r > (limit - static_cast<std::uint64_t>(d)) / NB) NotANumber(S, NB);
    r = r * NB + static_cast<std::uint64_t>(d);
  }
  return negative ? static_cast<Int64>(0 - r) : static_cast<Int64>(r);
}

double StrToFloatBase(TKLXNumberBase NB, const String& S) {
  const Char sep = FormatSettings.DecimalSeparator;
  String T = S;
  if (T.empty() || T == u"-") T = u"0";
  if (T.size() > 1 && T[0] == u'-' && T[1] == sep) T.insert(1, u"0");
  if (const size_t at = T.find(sep); at != String::npos) T.erase(at);
  double R = 0;
  bool neg = false;
  if (!T.empty()) {
    R = static_cast<double>(StrToIntBase(NB, T));
    neg = R == 0 && T[0] == u'-';
    // The integer part of a negative value counts for the sign too.
    neg = neg || T[0] == u'-';
    R = std::fabs(R);
  }
  const size_t at = S.find(sep);
  const String F = at == String::npos ? String() : S.substr(at + 1);
  if (!F.empty()) {
    double G = 0;
    for (size_t i = F.size(); i-- > 0;) {
      const int d = DigitValue(F[i]);
      if (d < 0 || d >= NB) NotANumber(S, NB);
      G = (d + G) / NB;
    }
    R += G;
  }
  return neg ? -R : R;
}

String IntToStrBase(TKLXNumberBase NB, Integer V) {
  // The magnitude in 64 bits, so that the smallest integer has one too.
  const Int64 v = V;
  const String digits = UnsignedToBase(static_cast<std::uint64_t>(v < 0 ? -v : v), NB);
  return v < 0 ? u"-" + digits : digits;
}

String FloatToStrBase(TKLXNumberBase NB, int Digits, double X) {
  // Up to 18 digits base 10 is written rounded; a larger value has no
  // fraction left and is written digit for digit below.
  if (NB == 10 && std::fabs(X) < 1e18) return FloatToStrF(X, ffFixed, 18, Digits);
  if (!std::isfinite(X)) return u"0";
  // The magnitude is written and the sign put in front, so that values
  // between -1 and 0 keep their sign.
  const bool negative = X < 0;
  double m = std::fabs(X);
  const double whole = std::trunc(m);
  String r = WholeToBase(whole, NB);
  m -= whole;
  if (Digits > 0) r += FormatSettings.DecimalSeparator;
  for (int i = 0; i < Digits; ++i) {
    m *= NB;
    const int d = std::min(static_cast<int>(m), NB - 1);
    r += kDigits[d];
    m -= d;
  }
  bool zero = true;
  for (Char c : r) zero = zero && (c == u'0' || c == FormatSettings.DecimalSeparator);
  return negative && !zero ? u"-" + r : r;
}

void TrimFraction(String& S) {
  while (!S.empty() && S.back() == u'0') S.pop_back();
  if (!S.empty() && S.back() == FormatSettings.DecimalSeparator) S.pop_back();
}

void FormatFloatBase(int Mode, TKLXNumberBase NB, int Digits, String& S, int Pad, double X) {
  const Char sep = FormatSettings.DecimalSeparator;
  S = FloatToStrBase(NB, Digits, X);
  const size_t P = S.find(sep);
  switch (Mode) {
    case 0:
      if (P != String::npos) TrimFraction(S);
      break;
    case 2:
      if (P != String::npos) {
        const int have = static_cast<int>(S.size() - P - 1);
        if (have < Pad) S.append(Pad - have, u'0');
      } else if (Pad > 0) {
        S += sep;
        S.append(Pad, u'0');
      }
      break;
    case 3: {
      int end = P == String::npos ? static_cast<int>(S.size()) : static_cast<int>(P);
      const int first = !S.empty() && S[0] == u'-' ? 1 : 0;
      for (int at = end - 3; at > first; at -= 3) S.insert(at, 1, FormatSettings.ThousandSeparator);
      break;
    }
    default: break;
  }
}

String RemoveThousandSeparators(const String& S) {
  String r;
  for (Char c : S)
    if (c != FormatSettings.ThousandSeparator) r += c;
  return r;
}

int CountThousandSeparators(const String& S, int N) {
  int n = 0;
  for (int i = 0; i < std::min<int>(N, static_cast<int>(S.size())); ++i) n += S[i] == FormatSettings.ThousandSeparator;
  return n;
}

// ---------------------------------------------------------------- getters

namespace {
void Require(bool ok, const char16_t* message) {
  if (!ok) throw EKLXWrongDataType(message);
}
}  // namespace

Integer TKLXCustomMaskEdit::GetAsInteger() {
  Require(FMaskType == meInteger || FMaskType == meMask, u"No integer entered");
  const String text = FMaskType == meMask ? GetUnMaskedText() : GetPureText();
  if (text.empty()) return 0;
  Integer result = 0;
  Guarded([&] {
    const Int64 v = StrToIntBase(FNumberBase, text);
    if (v > std::numeric_limits<Integer>::max() || v < std::numeric_limits<Integer>::min())
      DoValidationError();
    else
      result = static_cast<Integer>(v);
  });
  return result;
}

Cardinal TKLXCustomMaskEdit::GetAsCardinal() {
  Require(FMaskType == meWord, u"No word entered");
  const String text = GetPureText();
  if (text.empty()) return 0;
  Cardinal result = 0;
  Guarded([&] {
    // A number beyond 32 bits is reported, never cut to its low bits.
    const Int64 v = StrToIntBase(FNumberBase, text);
    if (v < 0 || v > std::numeric_limits<Cardinal>::max())
      DoValidationError();
    else
      result = static_cast<Cardinal>(v);
  });
  return result;
}

Int64 TKLXCustomMaskEdit::GetAsInt64() {
  Require(FMaskType == meInteger, u"No integer entered");
  const String text = GetPureText();
  if (text.empty()) return 0;
  Int64 result = 0;
  Guarded([&] { result = StrToIntBase(FNumberBase, text); });
  return result;
}

double TKLXCustomMaskEdit::GetAsFloat() {
  Require(FMaskType >= meFloat && FMaskType <= meCurrency, u"No float entered");
  // An amount is read by the currency settings, exactly and with its pattern.
  if (FMaskType == meCurrency) return GetAsCurrency();
  String text = RemoveThousandSeparators(GetPureText());
  if (text.empty()) return 0;
  const size_t P = text.find(FormatSettings.DecimalSeparator);
  if (FMaskType != meFloat && P != String::npos && text.size() - P - 1 > static_cast<size_t>(FDecimals))
    text.erase(P + 1 + FDecimals);
  double result = 0;
  Guarded([&] { result = StrToFloatBase(FNumberBase, text); });
  return result;
}

double TKLXCustomMaskEdit::GetAsCurrency() {
  const String text = GetPureText();
  if (text.empty()) return 0;
  double result = 0;
  Guarded([&] { result = static_cast<double>(FCurSet->toCur(text)) / kCurrencyScale; });
  return result;
}

int TKLXCustomMaskEdit::DateLengthOfText() const { return FDateSet->DateLength(FText); }

TDateTime TKLXCustomMaskEdit::GetAsDate() {
  Require(FMaskType == meDate || FMaskType == meDateTime, u"No date entered");
  String text = GetPureText();
  if (text.empty()) return 0;
  if (FMaskType == meDateTime) text = text.substr(0, std::max(0, FDateSet->DateLength(text) - 1));
  // An unreadable text reads as 0 and is reported; the date of an earlier
  // text does not stand in for it.
  TDateTime result = 0;
  Guarded([&] { result = FDateSet->StrToDate(text); });
  return result;
}

TDateTime TKLXCustomMaskEdit::GetAsTime() {
  Require(FMaskType == meTime || FMaskType == meDateTime, u"No time entered");
  String text = GetPureText();
  if (FMaskType == meDateTime) text.erase(0, std::min<size_t>(FDateSet->DateLength(text), text.size()));
  TDateTime result = 0;
  Guarded([&] { result = FTimeSet->StrToTime(text); });
  return result;
}

TDateTime TKLXCustomMaskEdit::GetAsDateTime() {
  Require(FMaskType == meDate || FMaskType == meTime || FMaskType == meDateTime, u"No datetime entered");
  const String text = GetPureText();
  TDateTime result = 0;
  Guarded([&] {
    if (FMaskType == meDate) {
      result = text.empty() ? 0 : FDateSet->StrToDate(text);
    } else if (FMaskType == meTime) {
      result = FTimeSet->StrToTime(text);
    } else {
      const int L = FDateSet->DateLength(text);
      const String date = text.substr(0, std::max(0, L - 1));
      const String time = static_cast<size_t>(L) < text.size() ? text.substr(L) : String();
      result = (date.empty() ? 0 : FDateSet->StrToDate(date)) + FTimeSet->StrToTime(time);
    }
  });
  return result;
}

// ---------------------------------------------------------------- setter

void TKLXCustomMaskEdit::SetValue(double aValue) {
  String S;
  switch (FMaskType) {
    case meInteger: S = IntToStrBase(FNumberBase, static_cast<Integer>(static_cast<std::uint32_t>(TruncClamped(aValue)))); break;
    case meWord: {
      const Int64 v = TruncClamped(aValue);
      const std::uint64_t magnitude = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
      S = UnsignedToBase(std::min<std::uint64_t>(magnitude, 0xFFFFFFFFu), FNumberBase);
      break;
    }
    case meFloat:
      // A float is shown as typed: its value keeps the fraction digits it
      // has, not only FDecimals of them (a stored form reads it back whole).
      FormatFloatBase(0, FNumberBase, std::max(FDecimals, kFloatDigits), S, FDecimals, aValue);
      break;
    case meFloatFixed: FormatFloatBase(2, FNumberBase, FDecimals, S, 1, aValue); break;
    case meFloatNumber: FormatFloatBase(3, FNumberBase, FDecimals, S, 0, aValue); break;
    case meCurrency: S = FCurSet->toStr(Rounded(aValue * kCurrencyScale)); break;
    case meDate:
    case meDateTime:
      // A date the four-digit year cannot hold is refused; the text stays.
      if (!(aValue >= kFirstDate && aValue < kLastDate + 1)) {
        DoValidationError();
        return;
      }
      S = FDateSet->GetDTEditString(aValue);
      if (FMaskType == meDateTime) S += u" " + FTimeSet->TimeToStr(aValue);
      break;
    case meTime: S = FTimeSet->TimeToStr(aValue); break;
    case meMask:
    case meNone: return;
  }
  SetTextWithSuffix(S);
}

// ---------------------------------------------------------------- range check

void TKLXCustomMaskEdit::CheckRange() {
  if (GetPureText() == u"-") SetText(String());
  if (!FRangeCheck) return;
  double V = FMinValue;
  switch (FMaskType) {
    case meInteger: V = GetAsInteger(); break;
    case meWord: V = GetAsCardinal(); break;
    case meFloat:
    case meFloatFixed:
    case meFloatNumber: V = GetAsFloat(); break;
    case meCurrency: V = GetAsCurrency(); break;
    default: break;
  }
  if (V > FMaxValue) {
    if (OnRangeError) OnRangeError(this, FMinValue, FMaxValue, V);
    if (V > FMaxValue) V = FMaxValue;
    SetValue(V);
  }
  if (V < FMinValue) {
    if (OnRangeError) OnRangeError(this, FMinValue, FMaxValue, V);
    if (V < FMinValue) V = FMinValue;
    SetValue(V);
  }
}

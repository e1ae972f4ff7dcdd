// Conversions between numbers, truth values and text: integers (decimal and
// hexadecimal), floating-point values in the platform's formats and picture
// formats, and the rounding helpers Round, Trunc, Frac and MulDiv.
//
// Text is read and written with the separators of a TFormatSettings, the
// global FormatSettings unless one is passed.
#pragma once
#include "platform/rtl/RtlString.h"
#include "platform/rtl/WinDef.h"

struct TFormatSettings;

// Integers to text. One overload per integral type so that no call is ambiguous.
String IntToStr(int value);
String IntToStr(long value);
String IntToStr(long long value);
String IntToStr(unsigned value);
String IntToStr(unsigned long value);
String IntToStr(unsigned long long value);
String UIntToStr(std::uint64_t value);
// Upper-case hexadecimal, at least `digits` digits; negative values as their
// two's complement of the argument's width ("FFFFFFFF" for -1 as Integer).
String IntToHex(Integer value, int digits);
String IntToHex(Int64 value, int digits);
String IntToHex(Cardinal value, int digits);
String IntToHex(std::uint64_t value, int digits);

// Text to integers. Leading blanks are skipped, trailing ones are not allowed;
// a sign may come first; "$", "0x" or "x" mark hexadecimal digits. Decimal
// text must lie in the type's range; hexadecimal text may use all bits
// ("$FFFFFFFF" is -1). Failures raise EConvertError.
Integer StrToInt(const String& s);
Integer StrToIntDef(const String& s, Integer defaultValue);
bool TryStrToInt(const String& s, Integer& value);
Int64 StrToInt64(const String& s);
Int64 StrToInt64Def(const String& s, Int64 defaultValue);
bool TryStrToInt64(const String& s, Int64& value);

// Text to floating point: optional blanks, sign, digits with DecimalSeparator,
// optional exponent ("1,5E3"); no thousand separators.
double StrToFloat(const String& s);
double StrToFloat(const String& s, const TFormatSettings& settings);
double StrToFloatDef(const String& s, double defaultValue);
double StrToFloatDef(const String& s, double defaultValue, const TFormatSettings& settings);
bool TryStrToFloat(const String& s, double& value);
bool TryStrToFloat(const String& s, double& value, const TFormatSettings& settings);

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// Floating point to text.
//   ffGeneral: shortest of fixed and scientific with at most `precision`
//     significant digits; `digits` is the minimum of exponent digits.
//   ffExponent: "-d.dddE+ddd" with `precision` digits and at least `digits`
//     exponent digits.
//   ffFixed / ffNumber: `digits` decimals (ffNumber with thousand separators);
//     scientific when the integer part has more than `precision` digits.
//   ffCurrency: ffNumber in CurrencyFormat / NegCurrFormat with CurrencyString.
// Values are rounded half away from zero; precision is at most 18.
String FloatToStr(double value);
String FloatToStr(double value, const TFormatSettings& settings);
String FloatToStrF(double value, TFloatFormat format, int precision, int digits);
String FloatToStrF(double value, TFloatFormat format, int precision, int digits, const TFormatSettings& settings);
// Picture formats: "0" digit, "#" optional digit, "." decimal point, ","
// thousand separators, "E+00" exponent, quoted literals, up to three sections
// "positive;negative;zero".
String FormatFloat(const String& format, double value);
String FormatFloat(const String& format, double value, const TFormatSettings& settings);

// Truth values: "True"/"False" (any case) or a number (0 is false).
bool StrToBool(const String& s);
bool StrToBoolDef(const String& s, bool defaultValue);
bool TryStrToBool(const String& s, bool& value);
// "True"/"False" with useBoolStrs, else "-1"/"0".
String BoolToStr(bool value, bool useBoolStrs = false);

// Rounds to the nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
Int64 Round(double value);
// Drops the fraction (towards zero).
Int64 Trunc(double value);
// The fraction, with the sign of the value.
double Frac(double value);
// value * numerator / denominator with a 64-bit intermediate, rounded half
// away from zero; -1 when the denominator is 0 or the result does not fit.
int MulDiv(int value, int numerator, int denominator);

// Reading dates, times and numbers from typed or shown text by the locale
// settings (read at each call), without raising. Two-digit years pivot at
// 1950 unless a caller passes its own pivot; three-letter month names read
// as month numbers. Positions are 1-based and advance on success.
#pragma once
#include "platform/rtl/Clock.h"
#include "platform/rtl/RtlString.h"
#include "platform/rtl/WinDef.h"

class TCustomEdit;

enum TkfDateTimePart : BYTE {
  kfdtpDay = 0,
  kfdtpMonth = 1,
  kfdtpYear = 2,
  kfdtpHour = 3,
  kfdtpMinute = 4,
  kfdtpSecond = 5,
  kfdtpAMPM = 6,
};

enum TkfDateOrder : BYTE { kfdoMDY, kfdoDMY, kfdoYMD };

constexpr int kfDefaultEpochYear = 1950;

// Scanning primitives.
void kfScanBlanks(const String& s, int& pos);
bool kfScanNumber(const String& s, int& pos, WORD& number);
bool kfScanChar(const String& s, int& pos, Char ch);
bool kfScanString(const String& s, int& pos, const String& symbol);
bool kfScanDate(const String& s, int& pos, TDateTime& date, int epoch = kfDefaultEpochYear);
bool kfScanTime(const String& s, int& pos, TDateTime& time);
bool kfEncodeDate(int year, int month, int day, TDateTime& date);
bool kfEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& time);
TkfDateOrder kfGetDateOrder(const String& format);
int kfCurrentYear();
bool kfIsLeapYear(int year);
int kfDaysInMonth(int year, int month);
int kfNextDayInMonth(int year, int month, int day);
int kfPriorDayInMonth(int year, int month, int day);

// Whole-text checks and conversions. "Whole" allows trailing blanks.
bool IsValidDateText(const String& s);
bool IsValidTimeText(const String& s);
bool IsValidDateTimeText(const String& s);
bool kfScanDateText(const String& s, TDateTime& date);
bool kfScanDateTextEpoch(const String& s, TDateTime& date, int epoch);
TDateTime kfDateTimeTextToValue(const String& s);
TDateTime kfDateTextToValue(const String& s);
TDateTime kfTimeTextToValue(const String& s);
bool kfIsValidIntegerText(const String& s);
bool kfIsValidFloatText(const String& s);
// Reads back a number shown with a display format (thousands separators,
// currency text, a negative section in parentheses or with a trailing sign).
bool kfDisplayTextToFloat(const String& text, double& value, const String& displayFormat);

// The part of a shown date, time or date-time under a caret that has `caret`
// characters to its left.
TkfDateTimePart kfDateTimePartAtCaret(int caret, const String& text, bool timeOnly);
TkfDateTimePart kfTimePartAtCaret(int caret, const String& text);
// The 0-based selection (start, length) that covers `part` in text; (0, 0)
// when the part cannot be found.
void kfDateTimePartRange(TkfDateTimePart part, const String& text, bool timeOnly, int& selStart, int& selLength);
void kfSelectDateTimePart(TkfDateTimePart part, TCustomEdit* edit, bool timeOnly);

// Dates and times as TDateTime: days since 1899-12-30 (the integral part)
// plus the time of day (the fraction). Days before 1899-12-30 are negative and
// keep the time as a positive fraction: -1.25 is 1899-12-29 06:00.
//
// Encoding, decoding, calendar arithmetic, the clock readings Now/Date/Time,
// and text in the formats of a TFormatSettings (the global one unless given).
#pragma once
#include "platform/rtl/Clock.h"
#include "platform/rtl/RtlString.h"
#include "platform/rtl/WinDef.h"

struct TFormatSettings;

inline constexpr int HoursPerDay = 24;
inline constexpr int MinsPerDay = 24 * 60;
inline constexpr int SecsPerDay = MinsPerDay * 60;
inline constexpr int MSecsPerDay = SecsPerDay * 1000;
// TTimeStamp.Date of 1899-12-30 (0001-01-01 is day 1).
inline constexpr int DateDelta = 693594;
// Days from 1899-12-30 to 1970-01-01.
inline constexpr int UnixDateDelta = 25569;

// Days since 0001-01-01 (counting from 1) and milliseconds since midnight.
struct TTimeStamp {
  int Time = 0;
  int Date = 0;
};
TTimeStamp DateTimeToTimeStamp(TDateTime dateTime);
TDateTime TimeStampToDateTime(const TTimeStamp& timeStamp);
double TimeStampToMSecs(const TTimeStamp& timeStamp);
TTimeStamp MSecsToTimeStamp(double msecs);

bool IsLeapYear(int year);
int DaysInAMonth(int year, int month);
int DaysInMonth(TDateTime date);

// Year 1..9999; EConvertError for values outside the calendar or the clock.
TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeDate(int year, int month, int day, TDateTime& date);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& time);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec);
bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec, TDateTime& value);
// The date plus the time of day, also for days before 1899-12-30.
TDateTime ComposeDateTime(TDateTime date, TDateTime time);
void DecodeDate(TDateTime date, WORD& year, WORD& month, WORD& day);
void DecodeTime(TDateTime time, WORD& hour, WORD& minute, WORD& second, WORD& msec);
void DecodeDateTime(TDateTime value, WORD& year, WORD& month, WORD& day, WORD& hour, WORD& minute, WORD& second,
                    WORD& msec);
// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime date);

// Readings of the clock (platform/rtl/Clock.h): local date and time, today, the time of day.
TDateTime Now();
TDateTime Date();
TDateTime Time();

// Month steps keep the day where the target month has it, else take its last day.
TDateTime IncMonth(TDateTime date, int months = 1);
TDateTime IncYear(TDateTime value, int years = 1);
TDateTime IncWeek(TDateTime value, int weeks = 1);
TDateTime IncDay(TDateTime value, int days = 1);
TDateTime IncHour(TDateTime value, Int64 hours = 1);
TDateTime IncMinute(TDateTime value, Int64 minutes = 1);
TDateTime IncSecond(TDateTime value, Int64 seconds = 1);
TDateTime IncMilliSecond(TDateTime value, Int64 msecs = 1);

// Seconds since 1970-01-01 00:00 of the same wall clock (no time zone is applied).
Int64 DateTimeToUnix(TDateTime value);
TDateTime UnixToDateTime(Int64 seconds);

// Text of a date and time. Format letters (case does not matter):
//   c  short date and long time (time left out at midnight)
//   d dd ddd dddd ddddd dddddd   day, short/long day name, short/long date
//   m mm mmm mmmm   month, short/long month name; minutes right after h or hh
//   yy yyyy   year;  h hh  hour;  n nn  minute;  s ss  second;  z zzz  msec
//   t tt   short/long time;  am/pm a/p ampm   12-hour clock markers
//   /  date separator;  :  time separator;  "..." '...'  literal text
String FormatDateTime(const String& format, TDateTime value);
String FormatDateTime(const String& format, TDateTime value, const TFormatSettings& settings);
String DateToStr(TDateTime date);
String DateToStr(TDateTime date, const TFormatSettings& settings);
String TimeToStr(TDateTime time);
String TimeToStr(TDateTime time, const TFormatSettings& settings);
String DateTimeToStr(TDateTime value);
String DateTimeToStr(TDateTime value, const TFormatSettings& settings);

// Reading dates and times: numbers separated by DateSeparator in the order of
// ShortDateFormat (two numbers take the current year; two-digit years fall
// into the TwoDigitYearCenturyWindow), times as h[:n[:s[<decimal>fraction]]]
// with an optional AM/PM marker. Failures raise EConvertError.
TDateTime StrToDate(const String& s);
TDateTime StrToDate(const String& s, const TFormatSettings& settings);
bool TryStrToDate(const String& s, TDateTime& value);
bool TryStrToDate(const String& s, TDateTime& value, const TFormatSettings& settings);
TDateTime StrToTime(const String& s);
TDateTime StrToTime(const String& s, const TFormatSettings& settings);
bool TryStrToTime(const String& s, TDateTime& value);
bool TryStrToTime(const String& s, TDateTime& value, const TFormatSettings& settings);
TDateTime StrToDateTime(const String& s);
TDateTime StrToDateTime(const String& s, const TFormatSettings& settings);
bool TryStrToDateTime(const String& s, TDateTime& value);
bool TryStrToDateTime(const String& s, TDateTime& value, const TFormatSettings& settings);

// TKLXDateFormat: the date format of a mask edit. It picks the format in
// effect (the system's short or long date format, or a custom one), writes a
// date for display and as the fixed-width text the edit edits, reads year,
// month and day back (numbers, month and day names, two-digit years), and
// tells the edit where each field lies in an edited text.
//
// Format letters, in either case: D day, M month, Y year. D and M print the
// number, DD and MM with a leading zero, DDD and MMM the short name, DDDD and
// MMMM the long name; Y and YYYY the full year, YY its last two digits.
#pragma once
#include "klx/core/KLXObject.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/WinDef.h"

enum TKLXDateFormats { dfShortSystem, dfLongSystem, dfCustom };

class TKLXDateFormat : public TKLXObject {
  ORV_CLASS(TKLXDateFormat, TKLXObject)

 public:
  explicit TKLXDateFormat(TPersistent* Owner);

  void Assign(const TPersistent* Source) override;
  void DoFormatChanged();
  void DoFormatChange();
  String GetFormatStr() const;

  String DateToStr(TDateTime Date) const;
  // Never fails: missing fields keep the values of 30 December 1899.
  void StrToYMD(const String& Str, WORD& Y, WORD& M, WORD& D) const;
  // 0 for an empty text; EConvertError for a date that does not exist.
  TDateTime StrToDate(const String& Str) const;
  String GetEditString(WORD Y, WORD M, WORD D) const;
  String GetDTEditString(TDateTime dt) const;
  int GetLongMonthExtend() const;
  int GetShortMonthExtend() const;
  int GetLongDayExtend() const;
  int GetShortDayExtend() const;

  int NextEditPos(int Current, const String& Text) const;
  int PrevEditPos(int Current, const String& Text) const;
  int CurrentLength(int Current, const String& Text) const;
  int CurrentStart(int Current, const String& Text) const;
  int CurrentType(int Current, const String& Text) const;
  int GetPattern(int Current, const String& Text) const;
  // Field number `Pattern`: first position, the position behind it and its
  // kind (1-4 day, 11-14 month, 21-24 year, 0 a literal).
  void GetPatInfo(int Pattern, const String& Text, int& pat_start, int& pat_end, int& pat_type) const;
  WORD CurrentYear() const;
  WORD GetYearDelta() const;
  // Days of month m of year y by the Gregorian calendar; 0 for no month.
  WORD LastMonthDay(WORD y, WORD m) const;
  // The position just behind the date part of the text.
  int DateLength(const String& Text) const;

  const String& GetFormatStrValue() const { return FFormatStr; }
  void SetFormatStr(const String& Value);
  TKLXDateFormats GetFormat() const { return FFormat; }
  void SetFormat(TKLXDateFormats Value);
  std::int8_t GetYearDeltaValue() const { return FYearDelta; }
  void SetYearDelta(std::int8_t Value) { FYearDelta = Value; }

  TNotifyEvent OnFormatChanged;
  TNotifyEvent OnFormatChange;

 private:
  String FFormatStr;
  TKLXDateFormats FFormat = dfShortSystem;
  std::int8_t FYearDelta = -1;
};

template <>
PTypeInfo TypeInfoOf<TKLXDateFormats>();

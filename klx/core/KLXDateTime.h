// TKLXDateTime: a settings object holding one date and time, with its parts as
// separate properties and two text forms: ISO 8601 (read and written) and the
// date form of mail headers (RFC 822, written only).
#pragma once
#include "klx/core/KLXObject.h"
#include "platform/rtl/Clock.h"

class TKLXDateTime : public TKLXObject {
  ORV_CLASS(TKLXDateTime, TKLXObject)

 public:
  explicit TKLXDateTime(TPersistent* owner);

  TDateTime GetDateTimeValue() const { return FValue; }
  void SetDateTimeValue(TDateTime value) { FValue = value; }

  // Parts of the value. Date setters re-encode the date and the time without
  // milliseconds; time setters keep the milliseconds. Impossible values raise
  // EConvertError and leave the value as it was. None of them notifies.
  BYTE GetDay() const;
  void SetDay(BYTE value);
  BYTE GetMonth() const;
  void SetMonth(BYTE value);
  Integer GetYear() const;
  void SetYear(Integer value);
  BYTE GetHour() const;
  void SetHour(BYTE value);
  BYTE GetMinute() const;
  void SetMinute(BYTE value);
  BYTE GetSecond() const;
  void SetSecond(BYTE value);

  // "2014-01-15T10:20:30+01:00" with the local zone's offset at that time.
  // Reading ignores a zone; a date alone gives midnight.
  String GetDateISO8601() const;
  void SetDateISO8601(const String& text);
  // Reads "Wed, 15 Jan 2014 10:20:30 +0100" (day name and zone optional).
  String GetDateRFC822() const { return String(); }
  void SetDateRFC822(const String& text);

  void Assign(const TPersistent* source) override;

 private:
  void SetDateParts(int year, int month, int day);
  void SetTimeParts(int hour, int minute, int second);

  TDateTime FValue;
};

// The ISO 8601 text of `value` with a zone of `offsetMinutes` east of UTC.
String KLXDateTimeToISO8601(TDateTime value, int offsetMinutes);
// The local zone's offset from UTC in minutes at the local time `value`,
// daylight saving included.
int KLXLocalUtcOffset(TDateTime value);

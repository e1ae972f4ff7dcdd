// TKLXTimeFormat: the time format of a mask edit. It picks the format in
// effect (the system's short or long time format, or a custom one), writes a
// time with it, reads hours, minutes and seconds back, and tells the edit
// where each field (hours, minutes, seconds, the AM/PM sign) lies in an
// edited text. In a date-and-time text the time follows `Offset` characters.
//
// Format letters: H hours 0-23, h hours 1-12, M or m minutes, S or s seconds,
// T or t the AM/PM sign; one letter prints without, two with a leading zero.
#pragma once
#include "klx/core/KLXObject.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/WinDef.h"

enum TKLXTimeFormats { tfShortSystem, tfLongSystem, tfCustom };

class TKLXTimeFormat : public TKLXObject {
  ORV_CLASS(TKLXTimeFormat, TKLXObject)

 public:
  explicit TKLXTimeFormat(TPersistent* Owner);

  void Assign(const TPersistent* Source) override;
  void DoFormatChanged();
  void DoFormatChange();
  // The format in effect, in the letters above.
  String GetFormatStr() const;

  String TimeToStr(TDateTime Time) const;
  // The fields as they stand, the sign not looked at.
  void StrToHMS24(const String& Str, BYTE& h, BYTE& m, BYTE& s) const;
  // The fields with the AM/PM sign applied (12 am is hour 0, 1 pm hour 13).
  void StrToHMS(const String& Str, BYTE& h, BYTE& m, BYTE& s) const;
  // 0 for an empty text; EConvertError for a text that holds no time.
  TDateTime StrToTime(const String& Str) const;
  String GetEditString(BYTE h, BYTE m, BYTE s) const;
  String GetEditString(TDateTime dt) const { return TimeToStr(dt); }

  int NextEditPos(int Current, const String& Text) const;
  int PrevEditPos(int Current, const String& Text) const;
  int CurrentLength(int Current, const String& Text) const;
  int CurrentStart(int Current, const String& Text) const;
  int CurrentType(int Current, const String& Text) const;
  int GetPattern(int Current, const String& Text) const;
  // Field number `Pattern` of the text: its first position, the position
  // behind it and its kind (1-2 hours, 11-12 minutes, 21-22 seconds, 31 the
  // sign, 0 a literal).
  void GetPatInfo(int Pattern, const String& Text, int& pat_start, int& pat_end, int& pat_type) const;

  const String& GetFormatStrValue() const { return FFormatStr; }
  void SetFormatStr(const String& Value);
  TKLXTimeFormats GetFormat() const { return FFormat; }
  void SetFormat(TKLXTimeFormats Value);
  const String& GetAMSign() const { return FAMSign; }
  void SetAMSign(const String& Value) { FAMSign = Value; }
  const String& GetPMSign() const { return FPMSign; }
  void SetPMSign(const String& Value) { FPMSign = Value; }
  const String& GetMSign() const { return FMSign; }
  void SetMSign(const String& Value) { FMSign = Value; }
  bool Is12HourFormat() const { return FIs12HourFormat; }
  int GetOffset() const { return FOffset; }
  void SetOffset(int Value) { FOffset = Value; }

  TNotifyEvent OnFormatChanged;
  TNotifyEvent OnFormatChange;

 private:
  void PatInfo(int Pattern, const String& Text, int Offset, int& pat_start, int& pat_end, int& pat_type) const;

  String FFormatStr;
  TKLXTimeFormats FFormat = tfShortSystem;
  String FAMSign = u"am";
  String FPMSign = u"pm";
  String FMSign = u"m";
  bool FIs12HourFormat = false;
  int FOffset = 0;
};

template <>
PTypeInfo TypeInfoOf<TKLXTimeFormats>();

// TKLXCurrencySettings: how a mask edit writes and reads a currency amount:
// the symbol, the number of decimals, the group and fraction delimiters and
// a positive and a negative pattern, taken from the locale unless the user
// set them. Amounts are passed as 64-bit counts of ten-thousandths.
//
// Patterns: "¤" stands for the symbol, "1" starts the three-character number
// placeholder ("1,1"); every other character is copied.
#pragma once
#include "klx/core/KLXObject.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/WinDef.h"

enum TKLXCurrencyMode { cmSystem, cmUser };

class TKLXCurrencySettings : public TKLXObject {
  ORV_CLASS(TKLXCurrencySettings, TKLXObject)

 public:
  explicit TKLXCurrencySettings(TPersistent* Owner);

  void LoadDefaults();
  void Assign(const TPersistent* Source) override;
  // The amount `cur` (ten-thousandths) as text, rounded to Digits; a zero
  // amount takes the negative pattern when `minus` is set.
  String toStr(Int64 cur, bool minus) const;
  String toStr(Int64 cur) const { return toStr(cur, false); }
  // The amount of a text in ten-thousandths; 0 when nothing can be read.
  Int64 toCur(const String& s) const;
  bool IsNegative(const String& s) const;
  // Position of the number placeholder in the pattern used for `cur`.
  int firstDigitPos(Int64 cur) const;

  TKLXCurrencyMode GetSystemDefaults() const { return FSystemDefaults; }
  void SetSystemDefaults(TKLXCurrencyMode Value);
  const String& GetPositiveFormatStr() const { return FPositiveFormatStr; }
  void SetPositiveFormatStr(const String& Value);
  const String& GetNegativeFormatStr() const { return FNegativeFormatStr; }
  void SetNegativeFormatStr(const String& Value);
  const String& GetSymbol() const { return FSymbol; }
  void SetSymbol(const String& Value);
  BYTE GetDigits() const { return FDigits; }
  void SetDigits(BYTE Value) { FDigits = Value; }
  Char GetGroupDelim() const { return FGroupDelim; }
  void SetGroupDelim(Char Value) { FGroupDelim = Value; }
  Char GetFractionDelim() const { return FFractionDelim; }
  void SetFractionDelim(Char Value) { FFractionDelim = Value; }
  BYTE GetGroupSize() const { return FGroupSize; }
  bool IsUserMode() const { return FSystemDefaults == cmUser; }

 private:
  String NumberText(Int64 cur) const;
  void ComputeNegativeSignature();


  TKLXCurrencyMode FSystemDefaults = cmSystem;
  String FPositiveFormatStr;
  String FNegativeFormatStr;
  String FSymbol;
  BYTE FGroupSize = 3;
  BYTE FDigits = 2;
  Char FGroupDelim = u'.';
  Char FFractionDelim = u',';
  String FNegativeSignature;
  bool FNegativeHasMinus = true;
};

template <>
PTypeInfo TypeInfoOf<TKLXCurrencyMode>();

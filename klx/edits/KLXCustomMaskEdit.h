// TKLXCustomMaskEdit: the typed KLX edit. Its text always has one of eleven
// shapes chosen by MaskType: a whole number in a number base, an unsigned
// number, three kinds of decimal number, a currency amount, a date, a time,
// a date and time, a text that follows a character mask, or free text. It
// filters what is typed, reformats the text after each change, gives the
// value through typed accessors (AsInteger ... AsString) and checks the text
// when the focus leaves.
//
// The unit is split by concern: KLXCustomMaskEdit.cpp (the mask, life cycle,
// streaming, type changes, focus), KLXCustomMaskEditValues.cpp (typed values
// and number bases), KLXCustomMaskEditInput.cpp (keys and the edit hooks for
// numbers, currency and masks) and KLXCustomMaskEditDateTime.cpp (field-wise
// date and time entry).
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "klx/core/KLXClass.h"
#include "klx/edits/KLXCustomEdit.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Exceptions.h"

class TKLXCurrencySettings;
class TKLXDateFormat;
class TKLXTimeFormat;

enum TKLXMaskType {
  meInteger,
  meWord,
  meFloat,
  meFloatFixed,
  meFloatNumber,
  meCurrency,
  meDate,
  meTime,
  meMask,
  meNone,
  meDateTime
};

// A number base, 2 to 36.
using TKLXNumberBase = BYTE;

using TKLXOnUserRule = std::function<void(TObject* Sender, bool& Ok, Char c, int at)>;
using TKLXOnRangeError = std::function<void(TObject* Sender, double Lower, double Upper, double& Value)>;

ORV_DECLARE_EXCEPTION(EKLXWrongDataType, Exception);

// A character mask: one item per character position. An item is an
// optional '!' (required) and either '\' with a literal character or a
// single character: a class letter, or another character that takes the
// class of the nearest class letter or literal before it.
class TKLXMask {
 public:
  TKLXMask() = default;
  explicit TKLXMask(const String& mask);

  int Count() const { return static_cast<int>(FItems.size()); }
  // Class of item k (1-based): 0 literal, 1..12 a class, -1 none or no item.
  int CharClass(int k) const;
  bool IsLiteral(int k) const;
  bool IsRequired(int k) const;
  // The character of item k after its prefixes; ' ' when there is no item k.
  Char Literal(int k) const;
  // Whether c may stand at item k; `userRule` answers for class 'r'.
  bool IsValid(int k, Char c, const std::function<bool(Char, int)>& userRule) const;
  // The text of an empty field: literals in place, `blank` elsewhere.
  String EmptyText(Char blank) const;

 private:
  struct Item {
    int cls;
    bool required;
    bool literal;
    Char ch;
  };
  std::vector<Item> FItems;
};

class TKLXCustomMaskEdit : public TKLXCustomEdit {
  ORV_CLASS(TKLXCustomMaskEdit, TKLXCustomEdit)

 public:
  explicit TKLXCustomMaskEdit(TComponent* AOwner);
  ~TKLXCustomMaskEdit() override;

  // ---- properties
  const String& GetMask() const { return FMask; }
  void SetMask(const String& Value);
  TKLXMaskType GetMaskType() const { return FMaskType; }
  void SetMaskType(TKLXMaskType Value);
  TKLXNumberBase GetNumberBase() const { return FNumberBase; }
  void SetNumberBase(TKLXNumberBase Value);
  Char GetBlankChar() const { return FBlankChar; }
  void SetBlankChar(Char Value);
  bool GetProcessBlankChar() const { return FProcessBlankChar; }
  void SetProcessBlankChar(bool Value) { FProcessBlankChar = Value; }
  bool GetSuppressBlankCharOnDelete() const { return FSuppressBlankCharOnDelete; }
  void SetSuppressBlankCharOnDelete(bool Value) { FSuppressBlankCharOnDelete = Value; }
  TKLXCurrencySettings* GetCurrencySettings() const { return FCurSet.get(); }
  void SetCurrencySettings(TKLXCurrencySettings* Value);
  TKLXDateFormat* GetDateSettings() const { return FDateSet.get(); }
  void SetDateSettings(TKLXDateFormat* Value);
  TKLXTimeFormat* GetTimeSettings() const { return FTimeSet.get(); }
  void SetTimeSettings(TKLXTimeFormat* Value);
  String GetUnMaskedText();
  void SetUnMaskedText(const String& Value);
  // The form stores the text only for the types whose value does not say it all.
  bool IsTextStored() const { return FMaskType == meMask || FMaskType == meNone || FMaskType == meDateTime; }

  // ---- typed values
  Integer GetAsInteger();
  void SetAsInteger(Integer Value) { SetValue(Value); }
  Cardinal GetAsCardinal();
  void SetAsCardinal(Cardinal Value) { SetValue(Value); }
  Int64 GetAsInt64();
  void SetAsInt64(Int64 Value) { SetValue(static_cast<double>(Value)); }
  double GetAsFloat();
  void SetAsFloat(double Value) { SetValue(Value); }
  double GetAsCurrency();
  void SetAsCurrency(double Value) { SetValue(Value); }
  TDateTime GetAsDate();
  void SetAsDate(TDateTime Value) { SetValue(Value); }
  TDateTime GetAsTime();
  void SetAsTime(TDateTime Value) { SetValue(Value); }
  TDateTime GetAsDateTime();
  void SetAsDateTime(TDateTime Value) { SetValue(Value); }
  String GetAsString() { return GetPureText(); }
  void SetAsString(const String& Value) { SetText(Value); }
  void SetValue(double aValue);

  // ---- operations
  int NextEditChar();
  int PrevEditChar();
  String FormatTextByMask(const String& AUnMaskedText) const;
  // Runs the focus-loss check and the focus preparation without moving the focus.
  void ForceMaskValidation();
  void CutToClipboard() override;
  void PasteFromClipboard() override;
  String GetPureText() const;
  void SetTextWithSuffix(const String& aValue);

  // ---- the mask
  String GetEmptyMaskText() const { return FMaskItems.EmptyText(FBlankChar); }
  int GetMaskCharClass(int k) const { return k > static_cast<int>(GetEmptyMaskText().size()) ? -1 : FMaskItems.CharClass(k); }
  bool IsValidMaskChar(int k, Char c);
  bool IsAcceptedMaskChar(int k, Char c) { return IsValidMaskChar(k, c) || c == FBlankChar; }
  Char GetMaskLiteral(int k) const { return FMaskItems.Literal(k); }
  bool IsTextMaskValid(const String& S);
  int FindInvalidRequiredPos(const String& S);
  bool IsLiteralPos(int k) const { return FMaskItems.IsLiteral(k); }

  // ---- events
  // Fires whenever the text cannot be converted, and for an invalid date,
  // time or mask text when the focus leaves. (Replaces the edit engine's
  // validation event of the same name.)
  TNotifyEvent OnValidationError;
  TKLXOnUserRule OnUserRule;
  TKLXOnRangeError OnRangeError;

 protected:
  // ---- new virtuals
  virtual void DoValidationError();
  virtual void StepUp(int N);
  virtual void StepDown(int N);

  // ---- the edit engine's hooks
  void GetClearText(String& S) override;
  void GetValidationText(String& S) override { S = GetPureText(); }
  bool AcceptsText(const String& Value) override;
  int CharFromX(int X) override;
  void DoCursorPosChanged() override;
  void DoTextChange(int At) override;
  void BeforeTextChange() override;
  void AfterTextChange() override;
  void DoInsertText(int Pos, String& S) override;
  void DoDeleteText(int Pos, const String& S) override;
  bool CanChangeText(const String& S) override;
  void ProcessKey(WORD& Key, TShiftState Shift) override;
  bool DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) override;

  void DefineProperties(TFiler* Filer) override;
  void Loaded() override;
  void Dispatch(TMessage& Message) override;

  String GetSuffix() const;
  String DateTimeToText(TDateTime X) const;
  void CheckRange();
  void DateTimeFormatChange(TObject* Sender);
  void DateTimeFormatChanged(TObject* Sender);
  bool FormatsInEffect() const;

  // Settings for descendants; no class here changes them.
  String FSuffix;
  bool FForceMaskCheck = false;
  bool FRangeCheck = false;
  int FDecimals = 1;
  double FMinValue = -1.0;
  double FMaxValue = -1.0;

  String FOldText;
  TKLXMaskType FMaskType = meMask;

 private:
  // ---- input (KLXCustomMaskEditInput.cpp)
  void WMChar(TMessage& M) override;
  bool CharKey(TMessage& M);
  void AcceptKey(TMessage& M);
  void ReplaceLeadingZero(double X, Char Key);
  void ToggleMinus();
  int CountAmountChars() const;
  void RestoreAmountCaret(int N);
  void BlankFill(bool Backspace);
  void StepCaret();
  bool IsDigitOfBase(Char c) const;
  // What an insertion of S at Pos leaves to insert into `rest` (the text
  // after the removal); empty when the type refuses it.
  String FilterInsert(const String& rest, int Pos, String S) const;
  bool FitsAfterInsert(const String& rest, int Pos, const String& S) const;
  void ReformatNumber();
  // Writes the text field without an edit step; the display follows at the
  // next change.
  void WriteTextDirect(const String& S);

  // ---- date and time (KLXCustomMaskEditDateTime.cpp)
  bool DateKey(Char Key);
  bool TimeKey(Char Key);
  void StepDate(int N);
  void StepTime(int N);
  void ReformatDate();
  void ReformatTime();
  bool InDatePart(int P, bool arrows) const;
  int DateLengthOfText() const;
  int DateFieldLength(int P) const;
  int TimeFieldLength(int P) const;
  int FieldLengthAtCaret() const;
  void DateTimeKeyLeftRight(bool Right);

  // ---- focus
  void FocusGained();
  void FocusLost();
  void MarkInvalid(bool Invalid);
  // Runs f; a failed conversion in it is reported through OnValidationError.
  void Guarded(const std::function<void()>& f);

  TKLXEditModes FEditMode;
  String FMask;
  TKLXMask FMaskItems;
  TKLXNumberBase FNumberBase = 10;
  Char FThousandDelim = u'.';
  Char FDecimalDelim = u',';
  Char FBlankChar = u'_';
  bool FProcessBlankChar = false;
  bool FSuppressBlankCharOnDelete = false;
  TDateTime FSavedDateTime = 0;
  std::unique_ptr<TKLXDateFormat> FDateSet;
  std::unique_ptr<TKLXTimeFormat> FTimeSet;
  std::unique_ptr<TKLXCurrencySettings> FCurSet;
  int FTDelims = 0;
  int dep_help = 0;
  int dep = 0;
  bool FMinus = false;
  WORD FCommandKey = 0;
  // The focus-loss check runs.
  bool FLeaving = false;
};

// ---- number bases (2..36; digits "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ")
double PowerOf(int N, double X);
// EConvertError for a digit outside the base or a value beyond 64 bits.
Int64 StrToIntBase(TKLXNumberBase NB, const String& S);
double StrToFloatBase(TKLXNumberBase NB, const String& S);
String IntToStrBase(TKLXNumberBase NB, Integer V);
String FloatToStrBase(TKLXNumberBase NB, int Digits, double X);
void TrimFraction(String& S);
// Mode 0 trims the fraction, 2 pads it to Pad digits, 3 groups thousands.
void FormatFloatBase(int Mode, TKLXNumberBase NB, int Digits, String& S, int Pad, double X);
String RemoveThousandSeparators(const String& S);
int CountThousandSeparators(const String& S, int N);

template <>
PTypeInfo TypeInfoOf<TKLXMaskType>();

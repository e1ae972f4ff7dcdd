// Fields: the columns a dataset shows. A TField reads and writes its value in
// the dataset's active record buffer and turns it into text for display
// (DisplayText) and editing (Text). Field definitions (TFieldDefs) describe
// the columns a dataset's back end offers; default fields are made from
// them when a dataset opens without fields of its own. Index definitions
// (TIndexDefs) describe the orders a dataset can show its records in.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/classes/Components.h"
#include "platform/classes/SetOf.h"
#include "platform/data/DBValue.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/WinDef.h"

class TDataSet;
struct TRecordBuffer;
class TField;
class TStream;
class TStrings;

ORV_DECLARE_EXCEPTION(EDatabaseError, Exception);

enum TFieldType {
  ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD, ftDate,
  ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic, ftFmtMemo, ftParadoxOle,
  ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar, ftWideString, ftLargeint, ftADT, ftArray, ftReference,
  ftDataSet, ftOraBlob, ftOraClob, ftVariant, ftInterface, ftIDispatch, ftGuid, ftTimeStamp, ftFMTBcd,
  ftFixedWideChar, ftWideMemo,
};

enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };

enum TBlobStreamMode { bmRead, bmWrite, bmReadWrite };

using TFieldNotifyEvent = std::function<void(TField* Sender)>;
using TFieldGetTextEvent = std::function<void(TField* Sender, String& Text, bool DisplayText)>;
using TFieldSetTextEvent = std::function<void(TField* Sender, const String& Text)>;

class TField : public TComponent {
  ORV_CLASS(TField, TComponent)

 public:
  explicit TField(TComponent* AOwner);
  // Leaves its dataset's field list.
  ~TField() override;

  TDataSet* GetDataSet() const { return FDataSet; }
  // Joins the dataset's field list (at the end); nullptr leaves it. The dataset must be closed.
  void SetDataSet(TDataSet* value);

  const String& GetFieldName() const { return FFieldName; }
  void SetFieldName(const String& value);
  TFieldType GetDataType() const { return FDataType; }
  // 1-based position among the dataset's field definitions; 0 for calculated and lookup fields.
  int GetFieldNo() const { return FFieldNo; }
  TFieldKind GetFieldKind() const { return FFieldKind; }
  void SetFieldKind(TFieldKind value);
  bool GetCalculated() const { return FFieldKind == fkCalculated; }
  void SetCalculated(bool value) { SetFieldKind(value ? fkCalculated : fkData); }
  bool GetLookup() const { return FFieldKind == fkLookup; }
  void SetLookup(bool value) { SetFieldKind(value ? fkLookup : fkData); }
  int GetSize() const { return FSize; }
  virtual void SetSize(int value);
  bool GetRequired() const { return FRequired; }
  void SetRequired(bool value) { FRequired = value; }
  bool GetReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool value);
  const String& GetOrigin() const { return FOrigin; }
  void SetOrigin(const String& value) { FOrigin = value; }

  // The label shown in column titles; the field name unless set.
  String GetDisplayLabel() const { return FDisplayLabel.empty() ? FFieldName : FDisplayLabel; }
  void SetDisplayLabel(const String& value);
  // The label as messages name the field.
  String GetDisplayName() const { return GetDisplayLabel(); }
  // Characters shown in a column; the kind's default unless set.
  int GetDisplayWidth() const { return FDisplayWidth > 0 ? FDisplayWidth : DefaultDisplayWidth(); }
  void SetDisplayWidth(int value);
  TAlignment GetAlignment() const { return FAlignmentSet ? FAlignment : DefaultAlignment(); }
  void SetAlignment(TAlignment value);
  const String& GetEditMask() const { return FEditMask; }
  void SetEditMask(const String& value);

  // The position in the dataset's field list; setting it moves the field.
  int GetIndex() const;
  void SetIndex(int value);

  // Lookup fields: KeyFields of this dataset are looked up as
  // LookupKeyFields in LookupDataSet, which answers LookupResultField.
  TDataSet* GetLookupDataSet() const { return FLookupDataSet; }
  void SetLookupDataSet(TDataSet* value);
  const String& GetKeyFields() const { return FKeyFields; }
  void SetKeyFields(const String& value) { FKeyFields = value; }
  const String& GetLookupKeyFields() const { return FLookupKeyFields; }
  void SetLookupKeyFields(const String& value) { FLookupKeyFields = value; }
  const String& GetLookupResultField() const { return FLookupResultField; }
  void SetLookupResultField(const String& value) { FLookupResultField = value; }

  // The value in the active record; Null when the dataset has none.
  TDataValue GetValue() const;
  // The same without a copy, valid until the record changes.
  const TDataValue& ValueRef() const;
  void SetValue(const TDataValue& value);
  bool IsNull() const { return GetValue().IsNull(); }
  void Clear() { SetValue(TDataValue()); }

  virtual String GetAsString() const;
  virtual void SetAsString(const String& value);
  virtual Integer GetAsInteger() const;
  virtual void SetAsInteger(Integer value);
  virtual Int64 GetAsLargeInt() const;
  virtual void SetAsLargeInt(Int64 value);
  virtual double GetAsFloat() const;
  virtual void SetAsFloat(double value);
  double GetAsCurrency() const { return GetAsFloat(); }
  void SetAsCurrency(double value) { SetAsFloat(value); }
  virtual bool GetAsBoolean() const;
  virtual void SetAsBoolean(bool value);
  virtual TDateTime GetAsDateTime() const;
  virtual void SetAsDateTime(TDateTime value);
  virtual TBytes GetAsBytes() const;
  virtual void SetAsBytes(const TBytes& value);

  // The text to show, and the text to edit (Text); OnGetText and OnSetText replace them.
  String GetDisplayText() const { return TextFor(true); }
  String GetText() const { return TextFor(false); }
  void SetText(const String& value);

  // Whether the character may be typed into the field.
  virtual bool IsValidChar(Char c) const;
  // False for read-only fields, calculated and lookup fields and read-only datasets.
  bool GetCanModify() const;
  // Copies the value of another field.
  void AssignField(const TField* source) { SetValue(source ? source->GetValue() : TDataValue()); }
  // Asks the controls linked to this field to take the focus.
  void FocusControl();

  TFieldNotifyEvent OnChange;
  TFieldNotifyEvent OnValidate;
  TFieldGetTextEvent OnGetText;
  TFieldSetTextEvent OnSetText;

  void Notification(TComponent* AComponent, TOperation Operation) override;

 protected:
  // ValueRef for the reads of DBFields.cpp, where it is defined.
  inline const TDataValue& ActiveValue() const;
  void SetDataType(TFieldType value) { FDataType = value; }
  // The text for the value; DisplayText is true for showing, false for editing.
  virtual String GetTextOf(const TDataValue& value, bool displayText) const;
  virtual int DefaultDisplayWidth() const { return 10; }
  virtual TAlignment DefaultAlignment() const { return taLeftJustify; }
  // Raises for a value the field cannot hold, naming the field.
  [[noreturn]] void InvalidValue(const String& text) const;
  // Raises the conversion error (EConvertError, `format` with the stored
  // text) for a stored value the field could not read.
  static void CheckConverted(const TDataValue& value, const char16_t* format);
  // Notifies the linked controls that a display property changed.
  void PropertyChanged();

 private:
  friend class TDataSet;
  friend class TFields;
  String TextFor(bool displayText) const;
  static const TDataValue& LoadedValue(TDataSet& dataSet, const TRecordBuffer& buffer, int slot);

  TDataSet* FDataSet = nullptr;
  String FFieldName;
  TFieldType FDataType = ftUnknown;
  TFieldKind FFieldKind = fkData;
  int FFieldNo = 0;
  int FSlot = -1;  // the value's place in a record buffer while the dataset is open
  int FSize = 0;
  bool FRequired = false;
  bool FReadOnly = false;
  bool FVisible = true;
  String FOrigin;
  String FDisplayLabel;
  int FDisplayWidth = 0;
  TAlignment FAlignment = taLeftJustify;
  bool FAlignmentSet = false;
  String FEditMask;
  TDataSet* FLookupDataSet = nullptr;
  String FKeyFields;
  String FLookupKeyFields;
  String FLookupResultField;
};

class TStringField : public TField {
  ORV_CLASS(TStringField, TField)
 public:
  explicit TStringField(TComponent* AOwner);
  String GetAsString() const override;
  void SetAsString(const String& value) override;
  Integer GetAsInteger() const override;
  Int64 GetAsLargeInt() const override;
  double GetAsFloat() const override;
  bool GetAsBoolean() const override;
  TDateTime GetAsDateTime() const override;
  static constexpr int DefaultSize = 20;
 protected:
  int DefaultDisplayWidth() const override { return GetSize(); }
};

class TWideStringField : public TStringField {
  ORV_CLASS(TWideStringField, TStringField)
 public:
  explicit TWideStringField(TComponent* AOwner);
};

// Integer, float and decimal fields: right-aligned, with DisplayFormat and EditFormat.
class TNumericField : public TField {
  ORV_CLASS(TNumericField, TField)
 public:
  using TField::TField;
  const String& GetDisplayFormat() const { return FDisplayFormat; }
  void SetDisplayFormat(const String& value);
  const String& GetEditFormat() const { return FEditFormat; }
  void SetEditFormat(const String& value);
  bool IsValidChar(Char c) const override;
 protected:
  TAlignment DefaultAlignment() const override { return taRightJustify; }
  String FormatNumber(double value, bool displayText, const String& fallback) const;
 private:
  String FDisplayFormat;
  String FEditFormat;
};

class TIntegerField : public TNumericField {
  ORV_CLASS(TIntegerField, TNumericField)
 public:
  explicit TIntegerField(TComponent* AOwner);
  Int64 GetMinValue() const { return FMinValue; }
  void SetMinValue(Int64 value) { FMinValue = value; }
  Int64 GetMaxValue() const { return FMaxValue; }
  void SetMaxValue(Int64 value) { FMaxValue = value; }
  // The field of a column that holds 64 bits takes their whole range.
  void SetLargeStorage();
  String GetAsString() const override;
  void SetAsString(const String& value) override;
  Integer GetAsInteger() const override;
  void SetAsInteger(Integer value) override { SetAsLargeInt(value); }
  Int64 GetAsLargeInt() const override;
  void SetAsLargeInt(Int64 value) override;
  double GetAsFloat() const override { return static_cast<double>(GetAsLargeInt()); }
  void SetAsFloat(double value) override;
  bool GetAsBoolean() const override { return GetAsLargeInt() != 0; }
  void SetAsBoolean(bool value) override { SetAsLargeInt(value ? 1 : 0); }
  bool IsValidChar(Char c) const override;
 protected:
  String GetTextOf(const TDataValue& value, bool displayText) const override;
  int DefaultDisplayWidth() const override { return 11; }
  // The range of the storage type; MinValue/MaxValue narrow it when both are set.
  Int64 FTypeMin = -2147483647LL - 1;
  Int64 FTypeMax = 2147483647LL;
 private:
  Int64 FMinValue = 0;
  Int64 FMaxValue = 0;
};

class TSmallintField : public TIntegerField {
  ORV_CLASS(TSmallintField, TIntegerField)
 public:
  explicit TSmallintField(TComponent* AOwner);
 protected:
  int DefaultDisplayWidth() const override { return 6; }
};

class TWordField : public TIntegerField {
  ORV_CLASS(TWordField, TIntegerField)
 public:
  explicit TWordField(TComponent* AOwner);
  bool IsValidChar(Char c) const override { return c != u'-' && TIntegerField::IsValidChar(c); }
 protected:
  int DefaultDisplayWidth() const override { return 6; }
};

class TAutoIncField : public TIntegerField {
  ORV_CLASS(TAutoIncField, TIntegerField)
 public:
  explicit TAutoIncField(TComponent* AOwner);
};

class TLargeintField : public TIntegerField {
  ORV_CLASS(TLargeintField, TIntegerField)
 public:
  explicit TLargeintField(TComponent* AOwner);
 protected:
  int DefaultDisplayWidth() const override { return 15; }
};

class TBooleanField : public TField {
  ORV_CLASS(TBooleanField, TField)
 public:
  explicit TBooleanField(TComponent* AOwner);
  // "true text;false text"; the texts shown and accepted (case-insensitively, or by prefix).
  const String& GetDisplayValues() const { return FDisplayValues; }
  void SetDisplayValues(const String& value);
  String GetAsString() const override;
  void SetAsString(const String& value) override;
  bool GetAsBoolean() const override;
  void SetAsBoolean(bool value) override { SetValue(value); }
  Integer GetAsInteger() const override { return GetAsBoolean() ? 1 : 0; }
 protected:
  String GetTextOf(const TDataValue& value, bool displayText) const override;
  int DefaultDisplayWidth() const override { return 5; }
 private:
  String FDisplayValues;
  String FTrueText = u"True";
  String FFalseText = u"False";
};

class TFloatField : public TNumericField {
  ORV_CLASS(TFloatField, TNumericField)
 public:
  explicit TFloatField(TComponent* AOwner);
  bool GetCurrency() const { return FCurrency; }
  void SetCurrency(bool value);
  int GetPrecision() const { return FPrecision; }
  void SetPrecision(int value);
  String GetAsString() const override;
  void SetAsString(const String& value) override;
  double GetAsFloat() const override;
  void SetAsFloat(double value) override;
  Integer GetAsInteger() const override;
  void SetAsInteger(Integer value) override { SetAsFloat(value); }
  Int64 GetAsLargeInt() const override;
  void SetAsLargeInt(Int64 value) override { SetAsFloat(static_cast<double>(value)); }
 protected:
  String GetTextOf(const TDataValue& value, bool displayText) const override;
 private:
  bool FCurrency = false;
  int FPrecision = 15;
};

class TCurrencyField : public TFloatField {
  ORV_CLASS(TCurrencyField, TFloatField)
 public:
  explicit TCurrencyField(TComponent* AOwner);
};

// Decimal fields: the exact decimal with Size places; Precision is the
// number of digits in all (0: as many as given). A value with more digits
// before the point than Precision - Size leaves is refused, more places are
// rounded off.
class TBCDField : public TFloatField {
  ORV_CLASS(TBCDField, TFloatField)
 public:
  explicit TBCDField(TComponent* AOwner);
  String GetAsString() const override;
  void SetAsString(const String& value) override;
  void SetAsFloat(double value) override;
  void SetAsLargeInt(Int64 value) override;
  void SetAsInteger(Integer value) override { SetAsLargeInt(value); }
 protected:
  String GetTextOf(const TDataValue& value, bool displayText) const override;
 private:
  void SetDecimal(const String& canonical, const String& given);
};

class TFMTBCDField : public TBCDField {
  ORV_CLASS(TFMTBCDField, TBCDField)
 public:
  explicit TFMTBCDField(TComponent* AOwner);
};

// Date, time and date-time fields all hold a TDateTime.
class TDateTimeField : public TField {
  ORV_CLASS(TDateTimeField, TField)
 public:
  explicit TDateTimeField(TComponent* AOwner);
  const String& GetDisplayFormat() const { return FDisplayFormat; }
  void SetDisplayFormat(const String& value);
  String GetAsString() const override;
  void SetAsString(const String& value) override;
  TDateTime GetAsDateTime() const override;
  void SetAsDateTime(TDateTime value) override;
  double GetAsFloat() const override { return GetAsDateTime(); }
  void SetAsFloat(double value) override { SetAsDateTime(value); }
  bool IsValidChar(Char c) const override;
 protected:
  String GetTextOf(const TDataValue& value, bool displayText) const override;
  int DefaultDisplayWidth() const override { return 18; }
 private:
  String FDisplayFormat;
};

class TDateField : public TDateTimeField {
  ORV_CLASS(TDateField, TDateTimeField)
 public:
  explicit TDateField(TComponent* AOwner);
 protected:
  int DefaultDisplayWidth() const override { return 10; }
};

class TTimeField : public TDateTimeField {
  ORV_CLASS(TTimeField, TDateTimeField)
 public:
  explicit TTimeField(TComponent* AOwner);
 protected:
  int DefaultDisplayWidth() const override { return 8; }
};

class TSQLTimeStampField : public TDateTimeField {
  ORV_CLASS(TSQLTimeStampField, TDateTimeField)
 public:
  explicit TSQLTimeStampField(TComponent* AOwner);
};

// Fixed and variable byte blocks of at most Size bytes.
class TBytesField : public TField {
  ORV_CLASS(TBytesField, TField)
 public:
  explicit TBytesField(TComponent* AOwner);
  TBytes GetAsBytes() const override;
  void SetAsBytes(const TBytes& value) override;
  String GetAsString() const override;
  void SetAsString(const String& value) override;
 protected:
  String GetTextOf(const TDataValue& value, bool displayText) const override;
};

class TVarBytesField : public TBytesField {
  ORV_CLASS(TVarBytesField, TBytesField)
 public:
  explicit TVarBytesField(TComponent* AOwner);
};

// Blobs of any length. Memo fields hold 8-bit text, wide memo fields UTF-16.
class TBlobField : public TField {
  ORV_CLASS(TBlobField, TField)
 public:
  explicit TBlobField(TComponent* AOwner);
  TFieldType GetBlobType() const { return GetDataType(); }
  void SetBlobType(TFieldType value) { SetDataType(value); }
  TBytes GetAsBytes() const override;
  void SetAsBytes(const TBytes& value) override;
  String GetAsString() const override;
  void SetAsString(const String& value) override;
  void LoadFromStream(TStream* stream);
  void SaveToStream(TStream* stream) const;
  void AssignStrings(const TStrings* lines);
  void AssignToStrings(TStrings* lines) const;
 protected:
  String GetTextOf(const TDataValue& value, bool displayText) const override;
};

class TMemoField : public TBlobField {
  ORV_CLASS(TMemoField, TBlobField)
 public:
  explicit TMemoField(TComponent* AOwner);
};

class TWideMemoField : public TBlobField {
  ORV_CLASS(TWideMemoField, TBlobField)
 public:
  explicit TWideMemoField(TComponent* AOwner);
};

class TGraphicField : public TBlobField {
  ORV_CLASS(TGraphicField, TBlobField)
 public:
  explicit TGraphicField(TComponent* AOwner);
};

// Makes the field class of a data type (nullptr for types without one), owned by AOwner.
TField* CreateFieldOfType(TFieldType type, TComponent* AOwner);
// True for the types whose value is text.
bool IsTextFieldType(TFieldType type);
// True for the types whose value is a number (whole, float, currency or decimal).
bool IsNumericFieldType(TFieldType type);
// True for the types whose value is a date, a time of day or both.
bool IsDateTimeFieldType(TFieldType type);

// The fields of a dataset in their display order. The list does not own them.
class TFields {
 public:
  explicit TFields(TDataSet* dataSet) : FDataSet(dataSet) {}
  int Count() const { return static_cast<int>(FList.size()); }
  // Raises EListError outside 0..Count-1.
  TField* operator[](int index) const;
  TField* FindField(const String& name) const;
  // Raises EDatabaseError "field not found" with the name.
  TField* FieldByName(const String& name) const;
  int IndexOf(const TField* field) const;
  void Add(TField* field);
  void Remove(TField* field);
  void SetFieldIndex(TField* field, int index);
  // Counts the changes of the list: who keeps fields it found by name can
  // tell whether they may have gone.
  unsigned Version() const { return FVersion; }
  auto begin() const { return FList.begin(); }
  auto end() const { return FList.end(); }

 private:
  TDataSet* FDataSet;
  std::vector<TField*> FList;
  unsigned FVersion = 0;
};

class TFieldDef {
 public:
  TFieldDef(const String& name, TFieldType type, int size, bool required)
      : Name(name), DataType(type), Size(size), Required(required) {}
  String Name;
  TFieldType DataType;
  int Size;
  bool Required;
  int Precision = 0;
  // An Integer column that holds 64 bits (SQLite's INTEGER): its field
  // stays an Integer field, which then takes values of the whole 64 bits.
  bool LargeIntegers = false;
  // The back end computes the values (a generated column): its field is read-only.
  bool ReadOnly = false;
  // The 1-based position among the definitions.
  int FieldNo = 0;
};

class TFieldDefs {
 public:
  explicit TFieldDefs(TDataSet* dataSet) : FDataSet(dataSet) {}
  int Count() const { return static_cast<int>(FList.size()); }
  TFieldDef& operator[](int index) const;
  TFieldDef& Add(const String& name, TFieldType type, int size = 0, bool required = false);
  TFieldDef* Find(const String& name) const;
  int IndexOf(const String& name) const;
  void Clear() { FList.clear(); }
  // Reads the definitions from the dataset's back end.
  void Update();

 private:
  TDataSet* FDataSet;
  std::vector<std::unique_ptr<TFieldDef>> FList;
};

enum TIndexOption { ixPrimary, ixUnique, ixDescending, ixCaseInsensitive, ixExpression, ixNonMaintained };
using TIndexOptions = SetOf<TIndexOption>;

class TIndexDef {
 public:
  TIndexDef(const String& name, const String& fields, TIndexOptions options)
      : Name(name), Fields(fields), Options(options) {}
  String Name;
  String Fields;  // field names joined with ";"
  TIndexOptions Options;
};

// An object, so that components reach it as the published property IndexDefs.
class TIndexDefs : public TObject {
  ORV_CLASS(TIndexDefs, TObject)

 public:
  TIndexDefs() = default;
  ~TIndexDefs() override = default;
  int Count() const { return static_cast<int>(FList.size()); }
  TIndexDef& operator[](int index) const;
  virtual TIndexDef& Add(const String& name, const String& fields, TIndexOptions options);
  TIndexDef* Find(const String& name) const;
  int IndexOf(const String& name) const;
  void Clear() { FList.clear(); }
  // Reads the indexes from the dataset's back end; the definitions are kept as they are here.
  virtual void Update() {}

 private:
  std::vector<std::unique_ptr<TIndexDef>> FList;
};

// Splits "A;B;C" into the names, blanks trimmed and empty parts dropped.
std::vector<String> SplitFieldNames(const String& names);

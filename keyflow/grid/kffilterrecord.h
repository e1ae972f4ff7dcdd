// TkfDummyForm: the record handler of a filter dialog. The data set calls
// OnFilterEvent for each record it considers; the record is accepted when it
// satisfies every criterion of the dialog (value parts of every match type,
// memo and rich-text fields, ranges with the dialog's float tolerance).
// Values are read whole, whatever their length.
#pragma once
#include <vector>

#include "platform/classes/Components.h"
#include "platform/data/DB.h"
#include "platform/data/DBTables.h"

class TkfFilterDialog;
class TRichEdit;
class TStringStream;

class TkfDummyForm : public TComponent {
  ORV_CLASS(TkfDummyForm, TComponent)

 public:
  explicit TkfDummyForm(TComponent* owner);
  ~TkfDummyForm() override;

  TkfFilterDialog* DlgComponent = nullptr;
  TDataSet* DataSet = nullptr;

  // The data set's filter handler.
  void OnFilterEvent(TDataSet* table, bool& accept);
  // True when the current record satisfies criterion `index`.
  bool CheckFilterField(int index);
  // The current value of a field (the same object on every call). Raises the
  // database error "field not found" for a missing field.
  TParam* GetFilterField(const String& fieldName);
  static bool IsNullValue(const String& token, const String& value, const String& nullStr);
  // Equality of a value part and the field text for exact matches: texts as
  // they are, numbers, dates and times by value.
  bool ValuesEqual(const String& part, const String& fieldText, TFieldType dataType);

 private:
  bool CheckMemo(TField* field, int index);
  bool CheckText(TField* field, int index);
  bool CheckRange(TField* field, int index);

  // What the tests of a criterion need, read from it once and used for every
  // record while the criterion, the words and the data set stay the same.
  struct TPrepared {
    TDataSet* DataSet = nullptr;
    String FieldName, Value, MinValue, MaxValue, OrWord, AndWord, NullWord;
    int MatchType = -1;
    bool CaseSensitive = false;
    int FieldIndex = -1;  // in DataSet->Fields(), -1 until found
    String FoundName;     // the name of the field found there
    bool Blob = false;
    bool IsOr = false;
    bool KeyflowTable = false;  // DataSet is a TkfTable: values come through its filter record
    std::vector<String> Parts;  // trimmed, upper case unless case-sensitive
    bool BoundsRead = false;
    double Min = 0, Max = 0;
    bool MaxWholeDay = false;
  };
  TPrepared& Prepared(int index);
  TParam* FilterValue(TField* field);

  std::vector<TPrepared> FPrepared;
  String FFolded;  // a field text in upper case, reused
  TParam FFilterParam;
  // The rich-text converter, made on the first rich-text memo and kept.
  TStringStream* FMemoryStream = nullptr;
  TRichEdit* FTempRichEdit = nullptr;
};

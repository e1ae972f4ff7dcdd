// TkfFilterDialog: a non-visual search component. It keeps a list of field
// criteria (TkfFieldInfo), lets the user edit them in the search form when
// one is registered, and restricts its data set to the matching records,
// locally (filter text, record handler, index range) or by rewriting a
// query. This unit holds the component, its criteria and the criterion value
// syntax ("Smith or Jones", "a and b", "null"); the record evaluator is in
// kffilterrecord, the local filter in kflocalfilter.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "keyflow/edits/kfDialog.h"
#include "platform/classes/Collections.h"
#include "platform/classes/SetOf.h"
#include "platform/classes/TypInfo.h"
#include "platform/data/DB.h"
#include "platform/rtl/RtlString.h"
#include "platform/rtl/Variants.h"

class TkfDummyForm;
class TkfFilterDialog;
class TkfFilterDlg;
class TStrings;
class TStringList;

enum TkfFilterMatchType { fdMatchStart, fdMatchAny, fdMatchExact, fdMatchEnd, fdMatchRange, fdMatchKeyword, fdMatchNone };
enum TkfFilterMethod { fdByFilter, fdByQueryModify };
enum TkfFilterFieldsFetchType { fmUseTTable, fmUseSQL, fmUseTFields };
enum TkfDatasetFilterType { fdUseOnFilter, fdUseFilterProp, fdUseBothFilterTypes };
enum TkfFilterOptimization { fdNone, fdUseAllIndexes, fdUseActiveIndex };
enum TkfQueryFormatDateMode { qfdMonthDayYear, qfdDayMonthYear, qfdYearMonthDay };
enum TkfFilterDialogRoundingMethod { fdrmFixed, fdrmRelative };
enum TkfOnFilterPropertyOption { fdClearWhenNoCriteria, fdClearWhenCloseDataSet };
using TkfOnFilterPropertyOptions = SetOf<TkfOnFilterPropertyOption>;
enum TkfFilterDialogOption {
  fdCaseSensitive, fdShowCaseSensitive, fdShowOKCancel, fdShowViewSummary, fdShowFieldOrder, fdShowValueRangeTab,
  fdShowNonMatching, fdHidePartialAnywhere, fdDisableDateTimePicker, fdSizeable, fdTabsAtTop
};
using TkfFilterDialogOptions = SetOf<TkfFilterDialogOption>;
// The first order of the search form's field list: logical or alphabetic.
enum TkfFilterDialogSort { fdSortByFieldNo, fdSortByFieldName };
// The page the search form shows for a field without criterion; the smart
// choice is the range page for numbers and dates.
enum TkfDefaultFilterBy { fdSmartFilter, fdFilterByRange, fdFilterByValue };

template <> PTypeInfo TypeInfoOf<TkfFilterMatchType>();
template <> PTypeInfo TypeInfoOf<TkfFilterMethod>();
template <> PTypeInfo TypeInfoOf<TkfFilterFieldsFetchType>();
template <> PTypeInfo TypeInfoOf<TkfDatasetFilterType>();
template <> PTypeInfo TypeInfoOf<TkfFilterOptimization>();
template <> PTypeInfo TypeInfoOf<TkfQueryFormatDateMode>();
template <> PTypeInfo TypeInfoOf<TkfFilterDialogRoundingMethod>();
template <> PTypeInfo TypeInfoOf<TkfOnFilterPropertyOption>();
template <> PTypeInfo TypeInfoOf<TkfOnFilterPropertyOptions>();
template <> PTypeInfo TypeInfoOf<TkfFilterDialogOption>();
template <> PTypeInfo TypeInfoOf<TkfFilterDialogOptions>();
template <> PTypeInfo TypeInfoOf<TkfFilterDialogSort>();
template <> PTypeInfo TypeInfoOf<TkfDefaultFilterBy>();

// One criterion: a value with a match type, or a range.
struct TkfFieldInfo {
  String FieldName;
  String DisplayLabel;
  TkfFilterMatchType MatchType = fdMatchStart;
  String FilterValue;
  String MinValue, MaxValue;
  // The bounds themselves are outside the range ("Less Than", "After").
  bool MinExclusive = false;
  bool MaxExclusive = false;
  bool CaseSensitive = false;
  bool NonMatching = false;
  int Tag = 0;
  String TagString;
};

// One searchable field.
struct TkfDBFieldInfo {
  String LogicalFieldName;
  String PhysicalFieldName;
  String TableName;  // as the query names it: its alias where it has one
  String SourceTableName;  // the table itself
  TFieldType FieldType = ftUnknown;
  String DisplayLabel;
  int Size = 0;
};

// The words of a criterion value. Setting one that equals another (ignoring
// case) warns "Operators do not have a unique value." and keeps it. A copy
// takes the words.
class TkfFieldOperators : public TPersistent {
  ORV_CLASS(TkfFieldOperators, TPersistent)

 public:
  TkfFieldOperators() = default;
  TkfFieldOperators(const TkfFieldOperators& other) : TPersistent() { *this = other; }
  TkfFieldOperators& operator=(const TkfFieldOperators& other) {
    FOrChar = other.FOrChar;
    FAndChar = other.FAndChar;
    FNullChar = other.FNullChar;
    return *this;
  }
  const String& GetOrChar() const { return FOrChar; }
  void SetOrChar(const String& value) { Set(FOrChar, value); }
  const String& GetAndChar() const { return FAndChar; }
  void SetAndChar(const String& value) { Set(FAndChar, value); }
  const String& GetNullChar() const { return FNullChar; }
  void SetNullChar(const String& value) { Set(FNullChar, value); }

 private:
  void Set(String& target, const String& value);
  String FOrChar = u"or", FAndChar = u"and", FNullChar = u"null";
};

// How local criteria become a filter text. A copy takes the settings.
class TkfFilterPropertyOptions : public TPersistent {
  ORV_CLASS(TkfFilterPropertyOptions, TPersistent)

 public:
  TkfFilterPropertyOptions() = default;
  TkfFilterPropertyOptions(const TkfFilterPropertyOptions& other) : TPersistent() { *this = other; }
  TkfFilterPropertyOptions& operator=(const TkfFilterPropertyOptions& other) {
    DatasetFilterType = other.DatasetFilterType;
    UseLikeOperator = other.UseLikeOperator;
    LikeWildcardChar = other.LikeWildcardChar;
    LikeSupportsUpperKeyword = other.LikeSupportsUpperKeyword;
    UseBracketsAroundFields = other.UseBracketsAroundFields;
    return *this;
  }
  TkfDatasetFilterType DatasetFilterType = fdUseOnFilter;
  bool UseLikeOperator = false;
  String LikeWildcardChar = u"%";
  bool LikeSupportsUpperKeyword = false;
  bool UseBracketsAroundFields = true;
};

// The tolerance of floating-point range tests.
class TkfFilterDialogRounding : public TPersistent {
  ORV_CLASS(TkfFilterDialogRounding, TPersistent)

 public:
  double Epsilon = 0.0001;
  TkfFilterDialogRoundingMethod RoundingMethod = fdrmFixed;
};

struct TkfSQLTableItem {
  String TableName;
  String TableAliasName;
};

// One table of the query as the dialog's form data sets it.
class TkfSQLTablesCollectionItem : public TCollectionItem {
  ORV_CLASS(TkfSQLTablesCollectionItem, TCollectionItem)

 public:
  using TCollectionItem::TCollectionItem;
  String TableName;
  String TableAliasName;
  // Its index, " - " and the alias, else the table name, else "<Unassigned>".
  String GetDisplayName() const override;
};

class TkfSQLTablesCollection : public TOwnedCollection {
  ORV_CLASS(TkfSQLTablesCollection, TOwnedCollection)

 public:
  explicit TkfSQLTablesCollection(TPersistent* owner)
      : TOwnedCollection(owner, TkfSQLTablesCollectionItem::StaticClass()) {}
  TkfSQLTablesCollectionItem* Items(int index) const {
    return static_cast<TkfSQLTablesCollectionItem*>(TCollection::Items(index));
  }
  // The tables in order.
  std::vector<TkfSQLTableItem> Tables() const;
};

// ---- The criterion value syntax
// The kind of list a value is; Operator is the operator word found (empty for a single value).
struct TkfCriterionOperator {
  String Operator;
  bool IsOr = false;
  bool IsAnd = false;
};
// The words of a value: blanks and tabs separate them, a text in double or
// single quotes is one word without its quotes, and a one-character operator
// also ends a word.
std::vector<String> kfCriterionWords(const String& value, const TkfFieldOperators& ops);
// The first word after the first that is the or word makes an OR list, else
// the first such and word an AND list (both ignoring case).
TkfCriterionOperator FindCriterionOperator(const String& value, const TkfFieldOperators& ops);
// The next part of the value from Pos (start with 0): its words up to the
// next operator word, joined by single blanks; the operator word itself when
// it comes first. Pos becomes -1 at the end. No operator: the whole value.
String NextCriterionValue(const String& value, const String& op, const TkfFieldOperators& ops, int& pos);
// All parts of the value, trimmed, in order.
std::vector<String> kfCriterionParts(const String& value, const String& op, const TkfFieldOperators& ops);

// ---- The search form, filled in by the form's own unit.
class TkfFilterDlgBase {
 public:
  virtual ~TkfFilterDlgBase() = default;
  // Shows the form modally; true when closed with OK.
  virtual bool ShowModal() = 0;
  // True when the user changed a criterion.
  virtual bool FilterChanged() const = 0;
  // The criteria as edited on the form.
  virtual std::vector<TkfFieldInfo> Criteria() const = 0;
  virtual void SetCaption(const String& caption) = 0;
  virtual void SetSizeable(bool sizeable) = 0;
};
using TkfFilterDlgFactory = std::function<std::unique_ptr<TkfFilterDlgBase>(TkfFilterDialog* dialog)>;
void kfRegisterFilterDlgFactory(TkfFilterDlgFactory factory);
// The query rewriting of fdByQueryModify, filled in by its own unit; false
// when the criteria could not be applied.
void kfRegisterApplyQueryFilter(std::function<bool(TkfFilterDialog* dialog, bool executeQuery, TStrings* returnWhereClause)> applier);

using TkfOnAcceptFilterRecord =
    std::function<void(TObject* sender, TDataSet* dataSet, bool& accept, bool& defaultFiltering)>;
class TkfFilterDlg;
// Runs just before the rewritten query opens; the dialog is the search form
// while it is shown, else nullptr.
using TkfOnExecuteSQLEvent = std::function<void(TkfFilterDlg* dialog, TDataSet* query)>;
using TkfOnEncodeValueEvent = std::function<void(TFieldType fieldType, const String& fieldName, String& value)>;
using TkfOnEncodeDateTimeEvent = std::function<void(TDateTime value, TFieldType fieldType, const String& fieldName,
                                                    String& formatted)>;
using TkfOnInitTempDataSetEvent = std::function<void(TObject* sender, TDataSet* origDataSet, TDataSet* tempDataSet)>;
using TkfOnInitFilterDlgEvent = std::function<void(TkfFilterDlg* dialog)>;
// The search form selected a field: the handler may give a picture mask for
// its value and fill a list of values to choose from.
using TkfOnSelectFilterField =
    std::function<void(TObject* sender, const String& fieldName, String& pictureMask, TStrings* comboList)>;
// Runs instead of the search summary; setting DoDefault shows the summary too.
using TkfFilterDialogSummaryEvent =
    std::function<void(TObject* sender, std::vector<TkfFieldInfo>& fieldInfo, bool& doDefault)>;

class TkfFilterDialog : public TkfCustomDialog {
  ORV_CLASS(TkfFilterDialog, TkfCustomDialog)

 public:
  explicit TkfFilterDialog(TComponent* owner);
  ~TkfFilterDialog() override;

  TDataSource* GetDataSource() const;
  // A table forces local filtering.
  void SetDataSource(TDataSource* value);
  TkfFilterMethod GetFilterMethod() const { return FFilterMethod; }
  void SetFilterMethod(TkfFilterMethod value);

  TkfFilterDialogOptions Options{fdShowCaseSensitive, fdShowOKCancel, fdShowViewSummary, fdShowFieldOrder,
                                 fdShowValueRangeTab};
  String Caption;
  TkfFilterFieldsFetchType FieldsFetchMethod = fmUseTTable;
  TkfFieldOperators FieldOperators;
  TkfFilterDialogRounding Rounding;
  TkfFilterPropertyOptions FilterPropertyOptions;
  TkfOnFilterPropertyOptions OnFilterPropertyOptions{fdClearWhenNoCriteria, fdClearWhenCloseDataSet};
  TkfFilterOptimization FilterOptimization = fdNone;
  WORD UpperRangePadChar = u'z';
  TkfQueryFormatDateMode QueryFormatDateMode = qfdMonthDayYear;
  // The tables (and aliases) of the query, overriding its FROM clause.
  TkfSQLTablesCollection* GetSQLTables() const { return FSQLTables.get(); }
  void SetSQLTables(TkfSQLTablesCollection* value) { FSQLTables->Assign(value); }
  String SQLUpperString;
  String SQLPropertyName;
  int GetDlgHeight() const { return FDlgHeight; }
  void SetDlgHeight(int value) {
    if (value > 267) FDlgHeight = value;
  }
  bool ShowDialog = true;

  TkfOnAcceptFilterRecord OnAcceptFilterRecord;
  TkfOnEncodeValueEvent OnEncodeValue;
  TkfOnEncodeDateTimeEvent OnEncodeDateTime;
  TkfOnInitTempDataSetEvent OnInitTempDataSet;

  // The criteria and the searchable fields.
  std::vector<TkfFieldInfo> FieldInfo;
  std::vector<TkfDBFieldInfo>& AllFields() { return FFldList; }
  TkfFieldInfo& AddFieldInfo();
  TkfDBFieldInfo& AddDBFieldInfo();
  // The descriptor whose logical name is the name, ignoring case; nullptr if none.
  TkfDBFieldInfo* GetDBInfoForField(const String& name);

  // Compatibility switches [0..4], all False: [1] doubled apostrophes in SQL
  // values, [2] the Origin of a query field is not used, [3] the SQL is
  // rewritten as one text, [4] the query stays open while its SQL changes.
  Variant Patch[5] = {false, false, false, false, false};

  bool Execute() override { return ExecuteDialog(true, nullptr); }
  TDataSet* GetPrimaryDataSet() override;
  // Shows the form (when ShowDialog) and applies the criteria; true when they were applied.
  bool ExecuteDialog(bool executeQuery, TStrings* returnWhereClause);
  // Applies the current criteria without the form.
  void ApplyFilter();
  // Forgets the criteria; a modified query gets its original SQL back.
  void ClearFilter();

  virtual void GetSQLPropertyName(String& name);
  virtual void DoDataSetClosed(bool active);
  virtual void DoInitTempDataSet(TDataSet* origDataSet, TDataSet* tempDataSet);
  virtual void DoAcceptFilterRecord(TDataSet* dataSet, bool& accept, bool& defaultFiltering);
  virtual void BuildSQLFieldList();
  virtual void BuildFieldList();
  virtual TDataSet* GetFilterDataSet(TDataSet* dataSet);
  virtual void InitFields();

  // ---- Query modification (kfqueryfilter)
  // Puts the condition into the query's SQL text where its statement takes
  // it, keeping the query's parameters, and writes the text back.
  virtual void ApplyWhereClause(TStrings* whereClause);
  // The query's SQL lines (the filter data set's SQL property, by
  // GetSQLPropertyName); false when it has none.
  bool ReadSQLText(TStringList* lines);
  // Writes the lines into the query's SQL property.
  void SetSQLText(const TStrings* lines);
  // The lines of the last WHERE condition built.
  TStringList* SQLWhereClause();
  // Every physical field name goes into double quotes in SQL.
  bool FieldsInDblQuotes = false;
  TkfOnExecuteSQLEvent OnExecuteSQL;

  // `value` padded on the right with UpperRangePadChar up to `size` characters.
  String PadUpperRange(int size, const String& value) const;
  // The tables of the FROM clause of the SQL lines (upper case), as (table, alias).
  static std::vector<TkfSQLTableItem> TablesOfSQL(const TStrings* sql);

  // Local filtering state (kflocalfilter).
  bool FRangeApplied = false;
  bool SkipClearFieldInfo = false;
  TkfDummyForm* DummyForm() const { return FDummyForm.get(); }
  // The SQL lines of the query before the first modification.
  TStringList* OrigSQL() const { return FOrigSQL.get(); }

  // ---- The search form
  TkfFilterDialogSort SortBy = fdSortByFieldNo;
  // The match type a field without criterion starts with: start, anywhere or exact.
  TkfFilterMatchType DefaultMatchType = fdMatchStart;
  TkfDefaultFilterBy DefaultFilterBy = fdSmartFilter;
  // The field selected first when there are no criteria.
  String DefaultField;
  // When not empty the only fields offered, in this order: a field name,
  // optionally followed by ";" and the label to list it under.
  TStrings* GetSelectedFields() const;
  void SetSelectedFields(TStrings* value);
  TkfOnInitFilterDlgEvent OnInitDialog;
  TkfOnSelectFilterField OnSelectField;
  TkfFilterDialogSummaryEvent OnDialogSummary;
  // The search form while it is shown.
  TkfFilterDlg* Form = nullptr;
  // Shows the summary of the criteria, unless OnDialogSummary takes over.
  virtual void DoDialogSummary(std::vector<TkfFieldInfo>& fieldInfo);
  virtual void DoInitDialog();
  virtual void DoSelectField(const String& fieldName, String& pictureMask, TStrings* comboList);

 private:
  class TLink;
  bool HasSQLProperty(TDataSet* dataSet);
  bool ReadSQL(TDataSet* dataSet, TStringList* lines);

  std::unique_ptr<TLink> FDataLink;
  std::unique_ptr<TkfDummyForm> FDummyForm;
  std::unique_ptr<TStringList> FOrigSQL;
  std::unique_ptr<TStringList> FSQLWhereClause;
  std::vector<TkfDBFieldInfo> FFldList;
  TkfFilterMethod FFilterMethod = fdByFilter;
  int FDlgHeight = 267;
  std::unique_ptr<TStringList> FSelectedFields;
  std::unique_ptr<TkfSQLTablesCollection> FSQLTables;
};

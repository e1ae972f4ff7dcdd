// TkfTable: the Keyflow table. A table of the engine that keeps the
// per-field settings lists the Keyflow controls read by name (picture masks,
// control types, linked lookups), filters by a text condition and by a
// record event, runs an SQL query in place of its table, packs its file,
// checks picture masks before a post and keeps its linked lookup tables in
// step. Index selection by fields, key searches that know SQL servers and
// narrowed ranges, and the named variables through which the controls call
// it without knowing the class, are in KftableIndex.cpp and
// KftableVariables.cpp.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "keyflow/common/KFListFormats.h"
#include "keyflow/common/KFPropAccess.h"
#include "keyflow/common/Kflocate.h"
#include "platform/data/DBEngineCalls.h"
#include "platform/data/DBTables.h"
#include "platform/rtl/SysUtilsFormat.h"
#include "platform/rtl/Variants.h"

class TList;
class TStrings;
class TStringList;
class TkfTable;

using TkfTableFilterEvent = std::function<void(TkfTable* table, bool& accept)>;

class TkfTable : public TTable {
  ORV_CLASS(TkfTable, TTable)

 public:
  explicit TkfTable(TComponent* owner);
  ~TkfTable() override;

  // --- per-field lists (their setters copy the lines into the table's own list)
  TStrings* GetkfFilter() const;
  void SetkfFilter(TStrings* value);
  TStrings* GetQuery() const;
  void SetQuery(TStrings* value);
  TStrings* GetPictureMasks() const;
  void SetPictureMasks(TStrings* value);
  TStrings* GetLookupFields() const;
  void SetLookupFields(TStrings* value);
  TStrings* GetLookupLinks() const;
  void SetLookupLinks(TStrings* value);
  TStrings* GetControlType() const;
  void SetControlType(TStrings* value);

  // A non-empty table name ends query mode.
  void SetTableName(const String& value);

  bool GetValidateWithMask() const { return FUsePictureMask; }
  void SetValidateWithMask(bool value) { FUsePictureMask = value; }
  bool GetSyncSQLByRange() const { return FSyncSQLByRange; }
  void SetSyncSQLByRange(bool value) { FSyncSQLByRange = value; }
  bool GetNarrowSearch() const { return FNarrowSearch; }
  void SetNarrowSearch(bool value) { FNarrowSearch = value; }
  WORD GetNarrowSearchUpperChar() const { return FNarrowSearchUpperChar; }
  void SetNarrowSearchUpperChar(WORD value) { FNarrowSearchUpperChar = value; }
  TkfOnFilterOptions GetOnFilterOptions() const { return FOnFilterOptions; }
  void SetOnFilterOptions(TkfOnFilterOptions value);
  const TkfTableFilterEvent& GetOnFilter() const { return FOnFilter; }
  void SetOnFilter(TkfTableFilterEvent value);
  bool GetIsSequencable() const { return FIsSequencable; }
  int GetFilterCount() const { return GetRecordCount(); }
  // The first field of the current order; writing selects an index that begins with the field.
  String GetIndexFieldName();
  void SetIndexFieldName(const String& value);

  TkfInvalidValueEvent OnInvalidValue;
  TDataSetNotifyEvent OnFilterEscape;
  TNotifyEvent OnDestroy;

  // --- table kind
  bool IsDBaseTable() const;
  bool IsParadoxTable() const;
  bool IsValidField(const String& fieldName) const;
  bool IsQueryTable() const;

  // Rewrites a Paradox or dBASE table without its deleted records; the
  // message tells why it could not.
  bool Pack(String& statusMsg);

  // A flag of another object that the destructor sets, telling it the table is gone.
  void AddDependentTablePtr(bool* flag);
  void RemoveDependentTablePtr(bool* flag);

  // --- filters
  // The filter lines as one condition: the lines after the first are ANDed in parentheses.
  String FilterString() const;
  bool FilterActivate();
  // Replaces the text filter by `sel`; warns and answers false when it does not parse.
  bool setFilter(const String& sel);
  // The value of a field of the record being filtered, for OnFilter handlers.
  TParam* kfFilterField(std::u16string_view fieldName);

  // --- picture masks stored with the table
  void LoadPdxMasks();
  String GetDBPicture(const String& fieldName);

  // --- linked lookups
  void FreeLookupTables();
  void RemoveObsoleteLinks();
  void RefreshLinks();
  bool SetLookupField(TField* field);
  TList* GetLookupTables() const { return FLookupTables.get(); }

  // --- index selection, key search, ranges (KftableIndex.cpp)
  String IndexToFields(const String& indexName);
  // The index over the fields: an exact match before a prefix one, case-insensitive first; "?" when none.
  String FieldsToIndex(const String& indexFields);
  String FieldstoIndexWithCase(const String& indexFields, bool caseSensitive);
  bool isCaseInsensitiveIndex();
  void UpdateIndexes();
  void kfChangeIndexName(const String& indexName);
  void kfChangeIndex(const TIndexDef& indexDef);
  bool SetToIndexContainingFields(TStrings* selected);
  bool SetToIndexContainingField(const String& selected);
  bool kfFindKey(const std::vector<TVarRec>& keyValues);
  bool kfFindNearest(const String& key, int fieldNo);
  bool kfFindRecord(const Variant& keyValue, const String& lookupField, int matchType, bool caseSensitive);
  void kfSetRangeStart(const std::vector<TVarRec>& keyValues);
  void FastCancelRange();
  void ClearCurrentRangeBuffers();
  void SyncSQLTable(TTable* lookupTable);

  // --- named variables (KftableVariables.cpp)
  Variant GetVariable(const String& variableName);
  Variant GetVariableWithParams(const String& variableName, const Variant& params);
  Variant GetVariableWithParams2(const String& variableName, const std::vector<TVarRec>& params1,
                                 const std::vector<TVarRec>& params2);
  TObject* GetVariableObject(const String& variableName, const Variant& param);
  void SetVariable(const String& variableName, const Variant& value);
  void SetVariableObject(const String& variableName, TObject* value);

  bool IsSequenced() const override;

 protected:
  std::unique_ptr<TEngineCursor> CreateCursor() override;
  void OpenCursor() override;
  void PrepareCursor() override;
  void CloseCursor() override;
  void InternalInitFieldDefs() override;
  int GetNextRecords() override;
  void DoBeforePost() override;
  void DoOnCalcFields() override;

 public:
  void DataEvent(TDataEvent event, std::intptr_t info) override;

 private:
  int RecordFilter(const TRecordBuffer* record);
  // Replaces the expression filter by the one of `text` (none for an empty text).
  bool ApplyTextFilter(const String& text, bool force);
  // Installs the record callback, or removes it.
  bool ApplyRecordFilter(bool install);
  // The text of a memo or blob field of the record being filtered, at most FilterMemoSize - 1 bytes.
  String ReadFilterMemo(TField* field);
  void RestoreFilterCursor();
  bool IsSQLBased() const;
  bool CurrentRecordMatches(const std::vector<TVarRec>& keyValues) const;
  bool RangeEndSet() const;
  String QueryKind() const;

  std::unique_ptr<TStringList> FFilter;
  std::unique_ptr<TStringList> FQuery;
  std::unique_ptr<TStringList> FPictureMasks;
  std::unique_ptr<TStringList> FLookupFields;
  std::unique_ptr<TStringList> FLookupLinks;
  std::unique_ptr<TStringList> FControlType;
  bool FUsePictureMask = true;
  bool FSyncSQLByRange = false;
  bool FNarrowSearch = false;
  TkfOnFilterOptions FOnFilterOptions{ofoEnabled, ofoShowHourGlass};
  TkfTableFilterEvent FOnFilter;
  const TRecordBuffer* FFilterBuffer = nullptr;
  hEngineFilter hFilter = 0;
  hEngineFilter hFilterFunction = 0;
  std::string FFilterFieldBuffer;
  // kfFilterField's fields by the names asked for; a filter asks for every record.
  std::vector<std::pair<String, TField*>> FFilterFields;
  // The version of the field list FFilterFields was found in.
  unsigned FFilterFieldsVersion = 0;
  std::unique_ptr<TParam> FFilterParam;
  bool FIsSequencable = false;
  WORD FNarrowSearchUpperChar = 255;
  String QueryType;
  std::vector<bool*> FDependentPtrs;
  bool isOpen = false;
  std::unique_ptr<TStringList> PdxMasks;
  bool InitPdxMasks = true;
  int CallCount = 0;
  bool UpToDate = false;
  bool UpToDateRes = false;
  String CalcLookupLinks;
  bool inFilterEvent = false;
  bool InRecordFilter = false;
  bool InLookupLink = false;
  int InFindRecordCount = 0;
  bool IgnoreMasterLink = false;
  std::unique_ptr<TList> FLookupTables;
  // Lookup lines whose table would not open, until the table closes.
  std::unique_ptr<TStringList> FFailedLookups;
  bool ProcessingOnFilter = false;
};

// After the user changed `field` of `dataSet`: puts the new text into the
// record of the lookup table that shows it (a platform lookup field's
// lookup dataset, or a linked lookup table of a Keyflow table); answers
// whether that record was found.
bool kfUpdateLookupLinks(TDataSet* dataSet, TField* field);

// A value of a key list as text ("True"/"False" for Booleans, floats as
// FloatToStr writes them), and as the table's key search takes it.
String kfVarRecText(const TVarRec& value);
TDataValue kfVarRecValue(const TVarRec& value);
std::vector<TDataValue> kfVarRecValues(const std::vector<TVarRec>& values);

/*
 * Holds the criteria of a search, splits their text into words and lists, and has them applied to
 * a data set either locally or by rewriting its query. InitFields fills the list of searchable
 * fields, from the data set's own fields or from the tables of its SQL, according to the filter
 * method. ExecuteDialog is the central path: it takes the criteria from the registered form, or
 * uses the present ones when ShowDialog is off, then hands over to ApplyLocalFilter or to the
 * registered query applier. The form and the applier reach this code through two registration
 * functions, so both must be registered before they are needed. The data link reports the closing
 * of the data set, which can drop the criteria again.
 */
#include "keyflow/grid/kffilterdialog.h"

#include <algorithm>

#include "keyflow/common/KFFieldSearch.h"
#include "keyflow/common/KFPropAccess.h"
#include "keyflow/common/KFStrings.h"
#include "keyflow/grid/kffilterrecord.h"
#include "keyflow/grid/kffilterview.h"
#include "keyflow/grid/kflocalfilter.h"
#include "platform/data/DBTables.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

// The names stand in the order of the enumerators in the header. An enumerator added there belongs
// at the same place here, or names and ordinals part.
ORV_ENUM_TYPEINFO(TkfFilterMatchType, u"fdMatchStart", u"fdMatchAny", u"fdMatchExact", u"fdMatchEnd", u"fdMatchRange",
                  u"fdMatchKeyword", u"fdMatchNone")
ORV_ENUM_TYPEINFO(TkfFilterMethod, u"fdByFilter", u"fdByQueryModify")
ORV_ENUM_TYPEINFO(TkfFilterFieldsFetchType, u"fmUseTTable", u"fmUseSQL", u"fmUseTFields")
ORV_ENUM_TYPEINFO(TkfDatasetFilterType, u"fdUseOnFilter", u"fdUseFilterProp", u"fdUseBothFilterTypes")
ORV_ENUM_TYPEINFO(TkfFilterOptimization, u"fdNone", u"fdUseAllIndexes", u"fdUseActiveIndex")
ORV_ENUM_TYPEINFO(TkfQueryFormatDateMode, u"qfdMonthDayYear", u"qfdDayMonthYear", u"qfdYearMonthDay")
ORV_ENUM_TYPEINFO(TkfFilterDialogRoundingMethod, u"fdrmFixed", u"fdrmRelative")
ORV_ENUM_TYPEINFO(TkfOnFilterPropertyOption, u"fdClearWhenNoCriteria", u"fdClearWhenCloseDataSet")
ORV_SET_TYPEINFO(TkfOnFilterPropertyOptions, TkfOnFilterPropertyOption)
ORV_ENUM_TYPEINFO(TkfFilterDialogOption, u"fdCaseSensitive", u"fdShowCaseSensitive", u"fdShowOKCancel",
                  u"fdShowViewSummary", u"fdShowFieldOrder", u"fdShowValueRangeTab", u"fdShowNonMatching",
                  u"fdHidePartialAnywhere", u"fdDisableDateTimePicker", u"fdSizeable", u"fdTabsAtTop")
ORV_SET_TYPEINFO(TkfFilterDialogOptions, TkfFilterDialogOption)
ORV_ENUM_TYPEINFO(TkfFilterDialogSort, u"fdSortByFieldNo", u"fdSortByFieldName")
ORV_ENUM_TYPEINFO(TkfDefaultFilterBy, u"fdSmartFilter", u"fdFilterByRange", u"fdFilterByValue")

namespace {
// The match types a field without criterion may start with.
PTypeInfo DefaultMatchTypeInfo() {
  // Lists the first three names of TkfFilterMatchType in the same order, so the ordinals 0 to 2
  // mean the same in both types. It is static because callers keep working with the returned
  // address.
  static const TTypeInfo info = MakeEnumType("TkfDefaultMatchType", {u"fdMatchStart", u"fdMatchAny", u"fdMatchExact"});
  return &info;
}
}  // namespace

ORV_CLASS_IMPL_PUBLISHED(TkfFieldOperators, TPersistent) {
  using O = TkfFieldOperators;
  // The StoredUnless words equal the initial values of the members in the header. If only one side
  // changes, a value left out when saving comes back as a different one.
  p.Str("OrChar", &O::GetOrChar, &O::SetOrChar)
      .StoredUnless(u"or")
      .Str("AndChar", &O::GetAndChar, &O::SetAndChar)
      .StoredUnless(u"and")
      .Str("NullChar", &O::GetNullChar, &O::SetNullChar)
      .StoredUnless(u"null");
}
ORV_CLASS_IMPL_PUBLISHED(TkfFilterPropertyOptions, TPersistent) {
  using O = TkfFilterPropertyOptions;
  // The defaults given here repeat the member initialisers of the class and must change together
  // with them.
  p.Enum("DatasetFilterType", &O::DatasetFilterType, &O::DatasetFilterType, fdUseOnFilter)
      .Bool("UseLikeOperator", &O::UseLikeOperator, &O::UseLikeOperator, false)
      .Str("LikeWildcardChar", &O::LikeWildcardChar, &O::LikeWildcardChar)
      .StoredUnless(u"%")
      .Bool("LikeSupportsUpperKeyword", &O::LikeSupportsUpperKeyword, &O::LikeSupportsUpperKeyword, false)
      .Bool("UseBracketsAroundFields", &O::UseBracketsAroundFields, &O::UseBracketsAroundFields, true);
}
ORV_CLASS_IMPL_PUBLISHED(TkfFilterDialogRounding, TPersistent) {
  using R = TkfFilterDialogRounding;
  // Epsilon has its default 0.0001 both here and in the class; the two must agree.
  p.Float("Epsilon", &R::Epsilon, &R::Epsilon)
      .StoredUnless(0.0001)
      .Enum("RoundingMethod", &R::RoundingMethod, &R::RoundingMethod, fdrmFixed);
}
ORV_COLLECTION_ITEM_IMPL_PUBLISHED(TkfSQLTablesCollectionItem, TCollectionItem) {
  using I = TkfSQLTablesCollectionItem;
  p.Str("TableName", &I::TableName, &I::TableName).Str("TableAliasName", &I::TableAliasName, &I::TableAliasName);
}
ORV_CLASS_IMPL(TkfSQLTablesCollection, TOwnedCollection)

String TkfSQLTablesCollectionItem::GetDisplayName() const {
  const String& name = !TableAliasName.empty() ? TableAliasName : TableName;
  return IntToStr(GetIndex()) + u" - " + (name.empty() ? String(u"<Unassigned>") : name);
}

// Copies the entries as they are, even those without a table name; BuildSQLFieldList drops these
// and fills in missing aliases.
std::vector<TkfSQLTableItem> TkfSQLTablesCollection::Tables() const {
  std::vector<TkfSQLTableItem> tables;
  for (int i = 0; i < Count(); ++i) tables.push_back({Items(i)->TableName, Items(i)->TableAliasName});
  return tables;
}

// Registered by class name, so that other components find and create it without linking to it.
ORV_COMPONENT_IMPL_PUBLISHED(TkfFilterDialog, TkfCustomDialog) {
  using D = TkfFilterDialog;
  // Defaults named here repeat the initial values in the header, for example 267 for DlgHeight and
  // 'z' for UpperRangePadChar, and must stay equal to them. FieldOperators, Rounding and
  // FilterPropertyOptions have no setter because they are members held by value: their contents
  // can change, the objects cannot be replaced.
  p.Object("DataSource", &D::GetDataSource, &D::SetDataSource)
      .Set("Options", &D::Options, &D::Options,
           TkfFilterDialogOptions{fdShowCaseSensitive, fdShowOKCancel, fdShowViewSummary, fdShowFieldOrder,
                                  fdShowValueRangeTab})
      .Enum("SortBy", &D::SortBy, &D::SortBy, fdSortByFieldNo)
      .Str("Caption", &D::Caption, &D::Caption)
      .Enum("FilterMethod", &D::GetFilterMethod, &D::SetFilterMethod, fdByFilter)
      .Enum("DefaultMatchType", &D::DefaultMatchType, &D::DefaultMatchType, fdMatchStart, DefaultMatchTypeInfo())
      .Enum("DefaultFilterBy", &D::DefaultFilterBy, &D::DefaultFilterBy, fdSmartFilter)
      .Str("DefaultField", &D::DefaultField, &D::DefaultField)
      .Enum("FieldsFetchMethod", &D::FieldsFetchMethod, &D::FieldsFetchMethod, fmUseTTable)
      .Object("FieldOperators", [](D* d) { return &d->FieldOperators; }, nullptr)
      .Object("Rounding", [](D* d) { return &d->Rounding; }, nullptr)
      .Object("FilterPropertyOptions", [](D* d) { return &d->FilterPropertyOptions; }, nullptr)
      .Set("OnFilterPropertyOptions", &D::OnFilterPropertyOptions, &D::OnFilterPropertyOptions,
           TkfOnFilterPropertyOptions{fdClearWhenNoCriteria, fdClearWhenCloseDataSet})
      .Object("SelectedFields", &D::GetSelectedFields, &D::SetSelectedFields)
      .Enum("FilterOptimization", &D::FilterOptimization, &D::FilterOptimization, fdNone)
      .Int("UpperRangePadChar", &D::UpperRangePadChar, &D::UpperRangePadChar, u'z')
      .Int("DlgHeight", &D::GetDlgHeight, &D::SetDlgHeight, 267)
      .Enum("QueryFormatDateMode", &D::QueryFormatDateMode, &D::QueryFormatDateMode, qfdMonthDayYear)
      .Object("SQLTables", &D::GetSQLTables, &D::SetSQLTables)
      .Str("SQLUpperString", &D::SQLUpperString, &D::SQLUpperString)
      .Str("SQLPropertyName", &D::SQLPropertyName, &D::SQLPropertyName)
      .Event("OnInitDialog", &D::OnInitDialog)
      .Event("OnExecuteSQL", &D::OnExecuteSQL)
      .Event("OnEncodeValue", &D::OnEncodeValue)
      .Event("OnEncodeDateTime", &D::OnEncodeDateTime)
      .Event("OnSelectField", &D::OnSelectField)
      .Event("OnInitTempDataSet", &D::OnInitTempDataSet)
      .Event("OnAcceptFilterRecord", &D::OnAcceptFilterRecord)
      .Event("OnDialogSummary", &D::OnDialogSummary);
}
// The second function undoes the registration made by the first, so the two must name the same
// class.
ORV_UNIT(kffilterdialog, UnitLevel::KeyflowGrid, 30, [] { RegisterClass(TkfFilterDialog::StaticClass()); },
         [] { UnRegisterClass(TkfFilterDialog::StaticClass()); });

// ---- Operators

void TkfFieldOperators::Set(String& target, const String& value) {
  // The target is one of the three operator members, passed by reference. It is assigned before
  // the comparison so that the check sees the new set of words. Blanks are trimmed first, so " or
  // " counts as no change from "or".
  String v = value;
  kfTrimBlanks(v);
  if (v == target) return;
  target = v;
  if (kfEqualIgnoreCase(FOrChar, FAndChar) || kfEqualIgnoreCase(FOrChar, FNullChar) ||
      kfEqualIgnoreCase(FAndChar, FNullChar))
    MessageDlg(u"Operators do not have a unique value.", mtWarning, TMsgDlgButtons{mbOK});
}

// ---- Criterion value syntax

std::vector<String> kfCriterionWords(const String& value, const TkfFieldOperators& ops) {
  // Only one-character operators cut a word. With "|" as the or word, "a|b" gives "a", "|", "b",
  // while a longer operator such as "or" must stand apart, so that "Ford" stays whole.
  String delimiters;
  if (ops.GetOrChar().size() == 1) delimiters += ops.GetOrChar();
  if (ops.GetAndChar().size() == 1) delimiters += ops.GetAndChar();
  std::vector<String> words;
  const std::size_t n = value.size();
  std::size_t i = 0;
  while (i < n) {
    const Char c = value[i];
    // Each character up to the blank separates words, which covers tabs and line breaks as well.
    if (c <= u' ') {
      ++i;
      continue;
    }
    // A quote counts only at the start of a word, so O'Brien remains one word.
    if (c == u'"' || c == u'\'') {
      const std::size_t close = value.find(c, i + 1);
      // Without a closing quote the whole rest of the value becomes the last word, blanks and
      // operators included.
      if (close == String::npos) {
        words.push_back(value.substr(i + 1));
        break;
      }
      words.push_back(value.substr(i + 1, close - i - 1));
      i = close + 1;
      continue;
    }
    if (delimiters.find(c) != String::npos) {
      words.push_back(String(1, c));
      ++i;
      continue;
    }
    // The current character is neither blank, quote nor delimiter, so the scan takes at least one
    // character and the outer loop always advances.
    std::size_t j = i;
    while (j < n && value[j] > u' ' && delimiters.find(value[j]) == String::npos) ++j;
    words.push_back(value.substr(i, j - i));
    i = j;
  }
  return words;
}

// The or word is looked for first and wins over the and word: "a and b or c" is an OR list whose
// parts are "a and b" and "c". Without a match the Operator stays empty, which the functions below
// take as a single value.
TkfCriterionOperator FindCriterionOperator(const String& value, const TkfFieldOperators& ops) {
  const std::vector<String> words = kfCriterionWords(value, ops);
  TkfCriterionOperator result;
  auto has = [&](const String& op) {
    // An empty operator must not match, since an empty pair of quotes in the value yields an empty
    // word.
    if (op.empty()) return false;
    // The search starts at the second word, because an operator word at the front has no left
    // side. So "or Smith" is a single value.
    for (std::size_t i = 1; i < words.size(); ++i)
      if (kfEqualIgnoreCase(words[i], op)) return true;
    return false;
  };
  if (has(ops.GetOrChar())) {
    result.Operator = ops.GetOrChar();
    result.IsOr = true;
  } else if (has(ops.GetAndChar())) {
    result.Operator = ops.GetAndChar();
    result.IsAnd = true;
  }
  return result;
}

// Splits the value anew on each call; pos is an index into its words, not into its characters. For
// "Smith or Jones" with "or", the first call returns "Smith" and sets pos to 2, the second returns
// "Jones" and sets it to -1.
String NextCriterionValue(const String& value, const String& op, const TkfFieldOperators& ops, int& pos) {
  const std::vector<String> words = kfCriterionWords(value, ops);
  // A negative position means the end was already reached, so pos stays untouched.
  if (pos < 0) return String();
  std::size_t i = static_cast<std::size_t>(pos);
  String part;
  if (op.empty()) {
    // Joining the words also normalises the value: quotes are gone and runs of blanks shrink to
    // one.
    for (; i < words.size(); ++i) part += (part.empty() ? u"" : u" ") + words[i];
    pos = -1;
    return part;
  }
  if (i < words.size() && kfEqualIgnoreCase(words[i], op)) {
    // The operator word first: the part is the word itself.
    part = words[i++];
  } else {
    // A flag instead of a test for an empty part, because an empty quoted word can come first and
    // still needs its separating blank.
    bool first = true;
    for (; i < words.size() && !kfEqualIgnoreCase(words[i], op); ++i) {
      if (!first) part += u' ';
      part += words[i];
      first = false;
    }
    // Stepping over the operator means a trailing one adds no empty part: "a or" gives just "a". A
    // second operator in a row is met as the first word of the next call and returned as a part.
    if (i < words.size()) ++i;  // skip the operator
  }
  pos = i >= words.size() ? -1 : static_cast<int>(i);
  return part;
}

// The result has at least one part, since the loop runs once even for an empty value and then
// yields one empty string. Each further call moves pos forward or ends it with -1, so the loop
// terminates.
std::vector<String> kfCriterionParts(const String& value, const String& op, const TkfFieldOperators& ops) {
  std::vector<String> parts;
  int pos = 0;
  while (pos != -1) {
    String part = NextCriterionValue(value, op, ops, pos);
    kfTrimBlanks(part);
    parts.push_back(part);
  }
  return parts;
}

// ---- Search form registration

namespace {
// The function-local static is built on first use, so a unit may register its form during start-up
// whatever the order of initialisation. It is empty until then.
TkfFilterDlgFactory& FilterDlgFactory() {
  static TkfFilterDlgFactory factory;
  return factory;
}
using TkfApplyQueryFilter = std::function<bool(TkfFilterDialog*, bool, TStrings*)>;
// Built on first use for the same reason as the form factory. ExecuteDialog tests it for being
// empty before the call.
TkfApplyQueryFilter& QueryFilterApplier() {
  static TkfApplyQueryFilter applier;
  return applier;
}
}  // namespace

// A later registration replaces the earlier one; there is one factory for all dialogs.
void kfRegisterFilterDlgFactory(TkfFilterDlgFactory factory) { FilterDlgFactory() = std::move(factory); }

// One applier serves all dialogs, and the last one registered counts.
void kfRegisterApplyQueryFilter(TkfApplyQueryFilter applier) { QueryFilterApplier() = std::move(applier); }

// ---- The data link

class TkfFilterDialog::TLink : public TDataLink {
 public:
  // The dialog owns this link through FDataLink, so the plain back pointer stays valid for the
  // link's life.
  explicit TLink(TkfFilterDialog* dialog) : FilterDialog(dialog) {}
  TkfFilterDialog* FilterDialog;

 protected:
  // Passes on both opening and closing; DoDataSetClosed ignores the opening.
  void ActiveChanged() override {
    TDataLink::ActiveChanged();
    FilterDialog->DoDataSetClosed(GetActive());
  }
};

// ---- TkfFilterDialog

TkfFilterDialog::TkfFilterDialog(TComponent* owner)
    : TkfCustomDialog(owner),
      FDataLink(std::make_unique<TLink>(this)),
      FDummyForm(std::make_unique<TkfDummyForm>(nullptr)),
      FOrigSQL(std::make_unique<TStringList>()),
      FSelectedFields(std::make_unique<TStringList>()),
      FSQLTables(std::make_unique<TkfSQLTablesCollection>(this)) {
  FDummyForm->DlgComponent = this;
}

// The filter handler goes first, while the link still leads to the data set. The link is then
// detached in the destructor body, when the members a notification might reach still exist.
TkfFilterDialog::~TkfFilterDialog() {
  TDataSet* ds = GetPrimaryDataSet();
  if (ds) ClearFilterHandler(this);
  FDataLink->SetDataSource(nullptr);
}

TDataSource* TkfFilterDialog::GetDataSource() const { return FDataLink->GetDataSource(); }

// Sets the method directly instead of through SetFilterMethod, which would judge by the data
// source still attached and could show a message. It happens before attaching, so notifications
// already see the right method.
void TkfFilterDialog::SetDataSource(TDataSource* value) {
  if (value && value->GetDataSet() && kfObjectInheritsFrom(value->GetDataSet(), u"TTable")) FFilterMethod = fdByFilter;
  FDataLink->SetDataSource(value);
}

TDataSet* TkfFilterDialog::GetPrimaryDataSet() { return GetDataSource() ? GetDataSource()->GetDataSet() : nullptr; }

// Accepts a published property of the expected name, and also a TQuery whose SQL is reached in
// code without being published. A null data set gives false.
bool TkfFilterDialog::HasSQLProperty(TDataSet* dataSet) {
  String name;
  GetSQLPropertyName(name);
  return dataSet && (IsPublishedProp(dataSet, name) || (name == u"SQL" && dynamic_cast<TQuery*>(dataSet)));
}

// Without a data set any value is accepted, as there is nothing to check it against. For a data
// set without SQL the method falls back to fdByFilter, and the message appears only if query
// modification was asked for.
void TkfFilterDialog::SetFilterMethod(TkfFilterMethod value) {
  TDataSet* ds = GetPrimaryDataSet();
  if (!ds || kfObjectInheritsFrom(ds, u"TQuery") || HasSQLProperty(ds) || kfObjectInheritsFrom(ds, u"TSimpleDataSet")) {
    FFilterMethod = value;
    return;
  }
  FFilterMethod = fdByFilter;
  if (value == fdByQueryModify)
    MessageDlg(u"Invalid FilterMethod for Dataset. \rOnly fdByFilter is supported for this type of Dataset", mtWarning,
               TMsgDlgButtons{mbOK});
}

// The reference is into the vector and becomes invalid when another criterion is added, so fill it
// in before the next call.
TkfFieldInfo& TkfFilterDialog::AddFieldInfo() { return FieldInfo.emplace_back(); }
TkfDBFieldInfo& TkfFilterDialog::AddDBFieldInfo() { return FFldList.emplace_back(); }

// The pointer is into FFldList and holds only until that list grows or is rebuilt.
TkfDBFieldInfo* TkfFilterDialog::GetDBInfoForField(const String& name) {
  for (TkfDBFieldInfo& f : FFldList)
    if (kfEqualIgnoreCase(f.LogicalFieldName, name)) return &f;
  return nullptr;
}

// A name set by the user wins over the choice by class. Reading, writing and the test for an SQL
// property all go through this method, so an override affects them together.
void TkfFilterDialog::GetSQLPropertyName(String& name) {
  if (!SQLPropertyName.empty()) {
    name = SQLPropertyName;
    return;
  }
  TDataSet* ds = GetPrimaryDataSet();
  if (ds && (kfObjectInheritsFrom(ds, u"TClientDataSet") || kfObjectInheritsFrom(ds, u"TADODataSet") ||
             kfObjectInheritsFrom(ds, u"TSimpleDataSet")))
    name = u"CommandText";
  else
    name = u"SQL";
}

// Acts only on closing, and only when the option asks for it. SkipClearFieldInfo lets other code
// close the data set without losing the criteria, and with query modification the criteria survive
// the closing in any case.
void TkfFilterDialog::DoDataSetClosed(bool active) {
  if (active || SkipClearFieldInfo || !OnFilterPropertyOptions.Contains(fdClearWhenCloseDataSet)) return;
  TDataSet* ds = GetPrimaryDataSet();
  if (!FieldInfo.empty() && ds && kfObjectInheritsFrom(ds, u"TBDEDataSet") && FFilterMethod == fdByFilter)
    kfSetOnFilterEnabled(ds, false);
  if (FFilterMethod == fdByFilter) ClearFilter();
}

TStrings* TkfFilterDialog::GetSelectedFields() const { return FSelectedFields.get(); }

void TkfFilterDialog::SetSelectedFields(TStrings* value) { FSelectedFields->Assign(value); }

// With a handler the default is off before the call, so the built-in summary appears only if the
// handler turns it on.
void TkfFilterDialog::DoDialogSummary(std::vector<TkfFieldInfo>& fieldInfo) {
  bool doDefault = true;
  if (OnDialogSummary) {
    doDefault = false;
    OnDialogSummary(this, fieldInfo, doDefault);
  }
  if (doDefault) kfShowFilterSummary(this, fieldInfo);
}

void TkfFilterDialog::DoInitDialog() {
  if (OnInitDialog) OnInitDialog(Form);
}

void TkfFilterDialog::DoSelectField(const String& fieldName, String& pictureMask, TStrings* comboList) {
  if (OnSelectField) OnSelectField(this, fieldName, pictureMask, comboList);
}

void TkfFilterDialog::DoInitTempDataSet(TDataSet* origDataSet, TDataSet* tempDataSet) {
  if (OnInitTempDataSet) OnInitTempDataSet(this, origDataSet, tempDataSet);
}

void TkfFilterDialog::DoAcceptFilterRecord(TDataSet* dataSet, bool& accept, bool& defaultFiltering) {
  if (OnAcceptFilterRecord) OnAcceptFilterRecord(this, dataSet, accept, defaultFiltering);
}

// A TSimpleDataSet is replaced by the data set inside it, if that can be reached; otherwise the
// outer one is used.
TDataSet* TkfFilterDialog::GetFilterDataSet(TDataSet* dataSet) {
  TDataSet* ds = dataSet ? dataSet : GetPrimaryDataSet();
  if (ds && kfObjectInheritsFrom(ds, u"TSimpleDataSet")) {
    if (auto* inner = dynamic_cast<TDataSet*>(kfGetDataSet(ds))) return inner;
  }
  return ds;
}

void TkfFilterDialog::InitFields() {
  if (FFilterMethod == fdByQueryModify)
    BuildSQLFieldList();
  else
    BuildFieldList();
}

// Logical and physical names are equal here because local filtering works on the data set's own
// fields. Table names stay empty.
void TkfFilterDialog::BuildFieldList() {
  FFldList.clear();
  TDataSet* ds = GetPrimaryDataSet();
  if (!ds) return;
  for (int i = 0; i < ds->FieldCount(); ++i) {
    TField* f = ds->Fields()[i];
    TkfDBFieldInfo& d = AddDBFieldInfo();
    d.LogicalFieldName = d.PhysicalFieldName = f->GetFieldName();
    d.FieldType = f->GetDataType();
    d.DisplayLabel = f->GetDisplayLabel();
    d.Size = f->GetSize();
  }
}

// Copes with three forms of the property: an unpublished TQuery member, a string list, and a plain
// string such as CommandText. False means that there is no such property.
bool TkfFilterDialog::ReadSQL(TDataSet* dataSet, TStringList* lines) {
  String name;
  GetSQLPropertyName(name);
  PPropInfo prop = GetPropInfo(dataSet, name);
  if (!prop) {
    // The platform's own query keeps its SQL without publishing it.
    auto* query = dynamic_cast<TQuery*>(dataSet);
    if (!query || name != u"SQL") return false;
    lines->Assign(query->SQL());
    return true;
  }
  if (PropIsType(dataSet, name, tkClass)) {
    TObject* obj = GetObjectProp(dataSet, prop);
    if (auto* strings = dynamic_cast<TStrings*>(obj)) lines->Assign(strings);
  } else {
    // A plain string is split into lines here, so callers handle one form only.
    lines->SetText(GetStrProp(dataSet, prop));
  }
  return true;
}

bool TkfFilterDialog::ReadSQLText(TStringList* lines) {
  TDataSet* ds = GetFilterDataSet(nullptr);
  return ds && ReadSQL(ds, lines);
}

void TkfFilterDialog::SetSQLText(const TStrings* lines) {
  TDataSet* ds = GetFilterDataSet(nullptr);
  if (!ds) return;
  String name;
  GetSQLPropertyName(name);
  auto* query = dynamic_cast<TQuery*>(ds);
  if (query && name == u"SQL" && !GetPropInfo(ds, name)) {
    // SetSQL gets a copy, which keeps the caller's constant list out of its reach.
    TStringList copy;
    copy.Assign(lines);
    query->SetSQL(&copy);
    return;
  }
  kfSetStringsPropByName(ds, lines, name);
}

// Created on first use and owned by the dialog; callers must not delete it.
TStringList* TkfFilterDialog::SQLWhereClause() {
  if (!FSQLWhereClause) FSQLWhereClause = std::make_unique<TStringList>();
  return FSQLWhereClause.get();
}

namespace {
// A word after a table in a FROM clause that is no alias of it.
bool EndsTableItem(const String& upper) {
  // Words must arrive in upper case, as the comparison is exact. The join words are listed so that
  // in "FROM a LEFT JOIN b" the word LEFT is not taken for an alias of a.
  static const char16_t* const kWords[] = {u"WHERE", u"GROUP",   u"ORDER", u"HAVING", u"UNION", u"INTERSECT", u"EXCEPT",
                                           u"LIMIT", u"OFFSET",  u"FETCH", u"FOR",    u"PLAN",  u"WINDOW",    u"JOIN",
                                           u"INNER", u"LEFT",    u"RIGHT", u"FULL",   u"OUTER", u"CROSS",     u"NATURAL",
                                           u"ON",    u"USING",   u"WITH"};
  for (const char16_t* w : kWords)
    if (upper == w) return true;
  return false;
}
bool IsNameToken(const String& token) {
  // Numbers, punctuation and the empty token at the end of the text are no names, so an opening
  // parenthesis after FROM also ends the table list.
  if (token.empty()) return false;
  const Char c = token[0];
  return c == u'"' || c == u'\'' || c == u'`' || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' ||
         c == u'$' || c > 0x7F;
}
String Unquoted(const String& token) {
  // Drops the first and last character; a token that is only a single quote character gives an
  // empty name.
  if (!token.empty() && (token[0] == u'"' || token[0] == u'\'' || token[0] == u'`'))
    return token.size() >= 2 ? token.substr(1, token.size() - 2) : String();
  return token;
}
}  // namespace

// Reads the comma-separated list after the first FROM: "from Cust c, Orders" gives (Cust, c) and
// (Orders, Orders). The list ends at the first token after an item that is not a comma, so tables
// named after JOIN are not collected.
std::vector<TkfSQLTableItem> TkfFilterDialog::TablesOfSQL(const TStrings* sql) {
  std::vector<TkfSQLTableItem> tables;
  const int count = sql->GetCount();
  int line = 0, pos = 1;
  String upper;
  // Find the line with the FROM token.
  bool found = false;
  for (; line < count && !found; ++line) {
    upper = UpperCase(sql->Get(line));
    pos = 1;
    for (;;) {
      const String token = kfScanSQLToken(upper, pos);
      if (token.empty()) break;
      if (token == u"FROM") {
        found = true;
        break;
      }
    }
  }
  if (!found) return tables;
  --line;
  // Tokens are found in the upper-case line and taken from the line as
  // written: a name keeps its case (a server may tell "cust" from "CUST").
  String written = sql->Get(line);
  auto next = [&]() -> String {
    for (;;) {
      // Positions of the scanner start at 1 and those of find at 0, hence start - 1 below.
      // Searching from there skips blanks before the token and avoids an equal token earlier in
      // the line. Taking the same place from the written line relies on both having equal length.
      const int start = pos;
      String token = kfScanSQLToken(upper, pos);
      if (!token.empty()) {
        const std::size_t at = upper.find(token, static_cast<std::size_t>(start - 1));
        return at == String::npos ? token : written.substr(at, token.size());
      }
      // On the last line the empty token is returned, which ends the callers' loops; otherwise the
      // scan goes on with the next line, so a table list may span lines.
      if (line + 1 >= count) return token;
      written = sql->Get(++line);
      upper = UpperCase(written);
      pos = 1;
    }
  };
  String token = next();
  while (IsNameToken(token) && !EndsTableItem(UpperCase(token))) {
    TkfSQLTableItem item;
    item.TableName = Unquoted(token);
    // The alias, with or without AS; a clause keyword is none.
    String after = next();
    if (UpperCase(after) == u"AS") after = next();
    if (IsNameToken(after) && !EndsTableItem(UpperCase(after))) {
      item.TableAliasName = Unquoted(after);
      after = next();
    } else {
      // Without an alias the table name stands in for it, so later code can use the alias field
      // directly.
      item.TableAliasName = item.TableName;
    }
    tables.push_back(item);
    if (after != u",") break;
    token = next();
  }
  return tables;
}

// Takes one of two ways: with fmUseTFields the data set's own fields are described, otherwise a
// temporary data set reads the columns of each table in turn.
void TkfFilterDialog::BuildSQLFieldList() {
  TDataSet* ds = GetPrimaryDataSet();
  if (!ds) return;
  if (FieldsFetchMethod == fmUseTFields) {
    FFldList.clear();
    for (int i = 0; i < ds->FieldCount(); ++i) {
      TField* f = ds->Fields()[i];
      TkfDBFieldInfo& d = AddDBFieldInfo();
      d.LogicalFieldName = d.PhysicalFieldName = f->GetFieldName();
      // The first table of SQLTables is the assumed home of each field, until its Origin says
      // otherwise.
      if (FSQLTables->Count() > 0) {
        const TkfSQLTablesCollectionItem* first = FSQLTables->Items(0);
        d.TableName = first->TableAliasName.empty() ? first->TableName : first->TableAliasName;
        d.SourceTableName = first->TableName;
      }
      if (!Patch[2].AsBoolean() && !f->GetOrigin().empty()) {
        const String& origin = f->GetOrigin();
        const std::size_t dot = origin.rfind(u'.');
        // The field name follows the last dot, and the table is cut at its first dot:
        // "ORDERS.DB.CITY" gives the field "CITY" and the table "ORDERS". An Origin without a dot
        // changes nothing.
        if (dot != String::npos) {
          d.PhysicalFieldName = origin.substr(dot + 1);
          String table = origin.substr(0, dot);
          const std::size_t first = table.find(u'.');
          d.TableName = d.SourceTableName = first == String::npos ? table : table.substr(0, first);
        }
      }
      d.FieldType = f->GetDataType();
      d.Size = f->GetSize();
      d.DisplayLabel = f->GetDisplayLabel();
    }
    return;
  }
  TStringList sql;
  // Leaves before the list is cleared, so the old fields remain if there is no SQL to read.
  if (!ReadSQL(ds, &sql)) return;
  FFldList.clear();
  // The tables: the ones set in SQLTables, else those of the FROM clause.
  std::vector<TkfSQLTableItem> tables;
  for (const TkfSQLTableItem& t : FSQLTables->Tables())
    if (!t.TableName.empty()) tables.push_back({t.TableName, t.TableAliasName.empty() ? t.TableName : t.TableAliasName});
  if (tables.empty()) tables = TablesOfSQL(&sql);
  // A temporary data set reads the columns of each table.
  const bool byTable = kfObjectInheritsFrom(ds, u"TBDEDataSet") && FieldsFetchMethod == fmUseTTable;
  if (kfObjectInheritsFrom(ds, u"TClientDataSet")) return;
  std::unique_ptr<TDataSet> temp;
  if (byTable) {
    // Prefers the class registered as TTable, so a registered replacement is used, and falls back
    // to the platform's own.
    TClass cls = GetClass(u"TTable");
    temp.reset(cls ? dynamic_cast<TDataSet*>(CreateInstance(cls, nullptr)) : new TTable(nullptr));
  } else if (dynamic_cast<TQuery*>(ds)) {
    temp = std::make_unique<TQuery>(nullptr);
  } else {
    // Creates another object of the data set's own class, so its connection properties and SQL
    // property are of the same kind.
    temp.reset(dynamic_cast<TDataSet*>(CreateInstance(ds->ClassType(), nullptr)));
  }
  if (!temp) return;
  // Upper-case names of the columns of the tables already done. A column that recurs in a later
  // table is skipped, so the first table keeps it.
  std::vector<String> seen;
  for (const TkfSQLTableItem& table : tables) {
    auto* from = dynamic_cast<TDBDataSet*>(ds);
    auto* to = dynamic_cast<TDBDataSet*>(temp.get());
    // Both being TDBDataSet allows typed access; otherwise the names are carried over by the
    // property helpers.
    if (from && to) {
      to->SetDatabaseName(from->GetDatabaseName());
      to->SetSessionName(from->GetSessionName());
    } else {
      kfSetDatabaseName(temp.get(), kfGetDatabaseName(ds));
      kfSetSessionName(temp.get(), kfGetSessionName(ds));
    }
    if (byTable) {
      if (auto* t = dynamic_cast<TTable*>(temp.get())) {
        t->SetTableName(table.TableName);
        t->SetReadOnly(true);
      } else {
        kfSetTableName(temp.get(), table.TableName);
        kfSetReadOnly(temp.get(), true);
      }
    } else {
      if (kfObjectInheritsFrom(ds, u"TCustomADODataSet")) kfSetConnectionString(temp.get(), kfGetConnectionString(ds));
      if (kfObjectInheritsFrom(ds, u"TIBCustomDataSet")) kfSetDatabase(temp.get(), kfGetDatabase(ds));
      if (kfObjectInheritsFrom(ds, u"TCustomADODataSet") || kfObjectInheritsFrom(ds, u"TSimpleDataSet"))
        kfSetConnection(temp.get(), kfGetConnection(ds));
      if (kfObjectInheritsFrom(ds, u"TCustomADODataSet") || kfObjectInheritsFrom(ds, u"TIBCustomDataSet")) {
        kfSetCursorLocation(temp.get(), 0);
        // Asks for at most one record, since only the columns matter.
        kfSetMaxRecords(temp.get(), 1);
      }
      String name;
      GetSQLPropertyName(name);
      TStringList select;
      select.Add(u"Select * from " + table.TableName);
      if (IsPublishedProp(temp.get(), name))
        kfSetStringsPropByName(temp.get(), &select, name);
      else if (auto* query = dynamic_cast<TQuery*>(temp.get()); query && name == u"SQL")
        query->SetSQL(&select);
      else
        break;
    }
    // Runs after the connection and the table or SQL are set and before columns are read, so a
    // handler can still adjust the temporary data set.
    DoInitTempDataSet(ds, temp.get());
    TStringList names;
    // Tries to learn the columns without opening the data set, which is the cheaper way.
    temp->FieldDefs().Clear();
    temp->FieldDefs().Update();
    temp->GetFieldNames(&names);
    if (names.GetCount() == 0) {
      // A data set that learns its columns only when it opens.
      temp->Open();
      temp->GetFieldNames(&names);
    }
    // Kept apart from seen until the table is finished, so that a name occurring twice within one
    // table is not skipped but gets a name of its own.
    std::vector<String> fromThisTable;
    for (int i = 0; i < names.GetCount(); ++i) {
      const String fieldName = names.Get(i);
      const String upper = UpperCase(fieldName);
      if (std::find(seen.begin(), seen.end(), upper) != seen.end()) continue;
      fromThisTable.push_back(upper);
      // Logical names must be unique, as GetDBInfoForField finds fields by them. A second "ID"
      // becomes "ID_1", a third "ID_1_1"; the physical name stays "ID".
      String logical = fieldName;
      while (GetDBInfoForField(logical)) logical += u"_1";
      TkfDBFieldInfo& d = AddDBFieldInfo();
      d.LogicalFieldName = logical;
      d.TableName = table.TableAliasName;
      d.SourceTableName = table.TableName;
      d.PhysicalFieldName = fieldName;
      // Without a definition the type stays ftUnknown and the size 0.
      if (const TFieldDef* def = temp->FieldDefs().Find(fieldName)) {
        d.FieldType = def->DataType;
        d.Size = def->Size;
      }
      if (TField* f = temp->FindField(fieldName))
        d.DisplayLabel = f->GetDisplayLabel();
      else if (TField* own = ds->FindField(fieldName))
        d.DisplayLabel = own->GetDisplayLabel();
      else
        d.DisplayLabel = fieldName;
    }
    seen.insert(seen.end(), fromThisTable.begin(), fromThisTable.end());
    // The same object serves the next table and must be closed before its table name or SQL
    // changes.
    temp->Close();
  }
}

// With size 5 and the pad character 'z', "Sm" becomes "Smzzz", so an upper bound takes in longer
// values that begin with "Sm". Values already long enough stay as they are, and a pad character of
// 0 turns padding off.
String TkfFilterDialog::PadUpperRange(int size, const String& value) const {
  if (static_cast<int>(value.size()) < size && UpperRangePadChar != 0)
    return value + String(size - value.size(), static_cast<Char>(UpperRangePadChar));
  return value;
}

bool TkfFilterDialog::ExecuteDialog(bool executeQuery, TStrings* returnWhereClause) {
  TDataSet* ds = GetPrimaryDataSet();
  if (!ds) return false;
  // Only local filtering needs an open data set; a query to be rewritten may be closed.
  if (!ds->GetActive() && FFilterMethod == fdByFilter) {
    MessageDlg(u"Dataset must be active to perform local filtering (FilterMethod=fdByFilter).", mtError,
               TMsgDlgButtons{mbOK});
    return false;
  }
  // Only warns; the search goes on.
  if (FieldOperators.GetOrChar() == FieldOperators.GetAndChar())
    MessageDlg(u"And and Or Operators have the same value.", mtWarning, TMsgDlgButtons{mbOK});
  const TCursor oldCursor = Screen ? Screen->GetCursor() : crDefault;
  // The destructor puts the old cursor back on each of the returns below and when an exception
  // passes.
  struct Restore {
    TCursor cursor;
    ~Restore() {
      if (Screen) Screen->SetCursor(cursor);
    }
  } restore{oldCursor};
  if (Screen) Screen->SetCursor(crHourGlass);
  bool result = false;
  bool apply = !ShowDialog;
  if (ShowDialog) {
    if (!FilterDlgFactory()) return false;
    std::unique_ptr<TkfFilterDlgBase> form = FilterDlgFactory()(this);
    if (!form) return false;
    if (Options.Contains(fdSizeable)) form->SetSizeable(true);
    form->SetCaption(Caption);
    result = form->ShowModal();
    // OK without a change applies nothing as long as the filter is already enabled, yet still
    // returns true. If the filter is off, the same criteria are applied again.
    if (result && (form->FilterChanged() || !kfGetOnFilterOptions(ds).Contains(ofoEnabled))) {
      apply = true;
      FieldInfo = form->Criteria();
    }
  }
  if (apply) {
    kfSetOnFilterEnabled(ds, true);
    result = true;
    // A data set without any SQL is filtered locally whatever the method says, provided the query
    // is to be executed.
    if (!kfObjectInheritsFrom(ds, u"TQuery") && executeQuery && !HasSQLProperty(ds)) {
      result = ApplyLocalFilter(this);
    } else if (FFilterMethod == fdByFilter) {
      // Repaints the owner form before the filtering starts, which may take a while.
      if (TCustomForm* form = kfGetOwnerForm(this)) form->Update();
      result = ApplyLocalFilter(this);
    } else {
      if (Screen) Screen->SetCursor(crHourGlass);
      // With no applier registered the result is false.
      result = QueryFilterApplier() && QueryFilterApplier()(this, executeQuery, returnWhereClause);
    }
  }
  return result;
}

// Fills the field list first, because the form, which is not shown here, is not there to do it.
// Back turns ShowDialog on again when Execute returns or throws.
void TkfFilterDialog::ApplyFilter() {
  ShowDialog = false;
  InitFields();
  struct Back {
    bool& flag;
    ~Back() { flag = true; }
  } back{ShowDialog};
  Execute();
}

// Empties the criteria and, for a modified query, writes the kept SQL back. A local filter already
// in force is not removed here.
void TkfFilterDialog::ClearFilter() {
  FieldInfo.clear();
  TDataSet* ds = GetPrimaryDataSet();
  if (FFilterMethod == fdByQueryModify && ds && HasSQLProperty(ds) && FOrigSQL->GetCount() > 0) {
    SetSQLText(FOrigSQL.get());
    // Emptied so that a second call does not write the same text over SQL set in the meantime.
    FOrigSQL->Clear();
  }
}

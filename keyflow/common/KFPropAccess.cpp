// Property and published-method access by name.
#include "keyflow/common/KFPropAccess.h"

#include <any>
#include <memory>

#include "keyflow/common/KFStrings.h"
#include "platform/data/DB.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"

// Reads and writes published properties and calls published methods of objects by name, so callers
// need not know the concrete dataset or control class. The named getters and setters pass through
// a few helpers that look the property up, check its kind and fall back to a default or false when
// it does not fit. Calls to dataset methods go through FindMethod, which also checks the
// signature; GetVariable and its relatives are the channel for values that are not properties. The
// class tests by name, the owner search and the choice of the component that holds the settings
// lists build on these.
ORV_ENUM_TYPEINFO(TkfOnFilterOption, u"ofoEnabled", u"ofoShowHourGlass", u"ofoCancelOnEscape")
ORV_SET_TYPEINFO(TkfOnFilterOptions, TkfOnFilterOption)

namespace {

constexpr Int64 kBorderNone = 0;    // bsNone
constexpr Int64 kBorderSingle = 1;  // bsSingle

// A null object counts as one without the property, so the helpers below accept nullptr.
PPropInfo Find(const TObject* obj, const String& name) { return obj ? GetPropInfo(obj, name) : nullptr; }

PPropInfo FindOfKinds(const TObject* obj, const String& name, const TTypeKinds& kinds) {
  PPropInfo p = Find(obj, name);
  // A property of the right name but another kind counts as absent; otherwise an integer could be
  // read through a string accessor.
  return p && kinds.Contains(p->Kind()) ? p : nullptr;
}

TObject* ReadObject(const TObject* obj, const String& name) {
  PPropInfo p = FindOfKinds(obj, name, TTypeKinds{tkClass});
  return p ? GetObjectProp(obj, p) : nullptr;
}

template <class T>
T* ReadObjectAs(const TObject* obj, const String& name) {
  // An object of another class gives nullptr, just like an absent property or an empty one.
  return dynamic_cast<T*>(ReadObject(obj, name));
}

// The caller chooses what an absent property means, as 0 is also a real value.
Int64 ReadOrd(const TObject* obj, const String& name, Int64 absent) {
  PPropInfo p = FindOfKinds(obj, name, tkOrdinal);
  return p ? GetOrdProp(obj, p) : absent;
}

String ReadStr(const TObject* obj, const String& name) {
  PPropInfo p = FindOfKinds(obj, name, tkStrings);
  return p ? GetStrProp(obj, p) : String();
}

bool WriteOrd(TObject* obj, const String& name, Int64 value) {
  PPropInfo p = FindOfKinds(obj, name, tkOrdinal);
  // Without a setter the property is read-only: nothing is written and the caller gets false.
  if (!p || !p->SetOrd) return false;
  SetOrdProp(obj, p, value);
  return true;
}

// A null value is passed on to the setter, so false means only that the property is absent or
// read-only.
bool WriteObject(TObject* obj, const String& name, TObject* value) {
  PPropInfo p = FindOfKinds(obj, name, TTypeKinds{tkClass});
  if (!p || !p->SetObj) return false;
  SetObjectProp(obj, p, value);
  return true;
}

bool IsWindowed(const TObject* obj) { return dynamic_cast<const TWinControl*>(obj) != nullptr; }

// The published method `name` of obj with the signature F; nullptr when the
// object is nil or its class publishes no such method of that signature.
template <class F>
const F* FindMethod(TObject* obj, const char16_t* name, std::any& holder) {
  if (!obj) return nullptr;
  TMethod m = MethodAddress(obj, name);
  if (!m.Assigned()) return nullptr;
  holder = std::move(m.Code);
  // The cast asks for exactly the type F. A method that differs in one parameter type gives
  // nullptr here rather than a call with wrong arguments.
  const F* f = std::any_cast<F>(&holder);
  return f && *f ? f : nullptr;
}

TMethod ReadEvent(const TObject* obj, const String& name) {
  PPropInfo p = FindOfKinds(obj, name, TTypeKinds{tkMethod});
  // An unassigned TMethod stands for both an absent event and one without a handler.
  if (!p) return TMethod();
  return GetMethodProp(obj, p);
}

bool IsTkfTable(const TObject* obj) { return kfObjectInheritsFrom(obj, u"TkfTable"); }

TObject* DataSetOfSource(const TObject* component) {
  TObject* source = kfGetDataSource(component);
  // A real TDataSource is asked directly; any other source class is asked for its published
  // DataSet property.
  if (auto* ds = dynamic_cast<TDataSource*>(source)) return ds->GetDataSet();
  return kfGetDataSet(source);
}

TObject* SettingsComponent(TObject* component, TObject* dataSet, bool fromDataSet, const String& listName) {
  // A dataset given by the caller wins; otherwise it is reached through the component's
  // DataSource.
  if (!dataSet) dataSet = DataSetOfSource(component);
  // The dataset holds the settings only if the component allows it and the dataset publishes that
  // list. Otherwise the component's own list counts.
  if (fromDataSet && dataSet && Find(dataSet, listName)) return dataSet;
  return component;
}

}  // namespace

TStrings* kfGetPictureMasks(const TObject* obj) { return ReadObjectAs<TStrings>(obj, u"PictureMasks"); }
TStrings* kfGetRegexMasks(const TObject* obj) { return ReadObjectAs<TStrings>(obj, u"RegexMasks"); }
TStrings* kfGetControlType(const TObject* obj) { return ReadObjectAs<TStrings>(obj, u"ControlType"); }
TStrings* kfGetLookupFields(const TObject* obj) { return ReadObjectAs<TStrings>(obj, u"LookupFields"); }
TStrings* kfGetLookupLinks(const TObject* obj) { return ReadObjectAs<TStrings>(obj, u"LookupLinks"); }
Int64 kfGetCursorLocation(const TObject* obj) { return ReadOrd(obj, u"CursorLocation", 0); }
// Absent means true: a component without this switch uses the dataset's settings when the dataset
// has them. The picture mask switch below works the same way.
bool kfGetControlInfoInDataSet(const TObject* obj) { return ReadOrd(obj, u"ControlInfoInDataSet", 1) != 0; }
bool kfGetPictureMaskFromDataSet(const TObject* obj) { return ReadOrd(obj, u"PictureMaskFromDataSet", 1) != 0; }
String kfGetDatabaseName(const TObject* obj) { return ReadStr(obj, u"DatabaseName"); }
String kfGetTableName(const TObject* obj) { return ReadStr(obj, u"TableName"); }
String kfGetSessionName(const TObject* obj) { return ReadStr(obj, u"SessionName"); }
String kfGetConnectionString(const TObject* obj) { return ReadStr(obj, u"ConnectionString"); }
TObject* kfGetConnection(const TObject* obj) { return ReadObject(obj, u"Connection"); }
TObject* kfGetDatabase(const TObject* obj) { return ReadObject(obj, u"DataBase"); }
// Tells whether the property exists, not whether a database is assigned to it.
bool kfHasDatabaseProp(const TObject* obj) { return Find(obj, u"Database") != nullptr; }
TObject* kfGetDataSource(const TObject* obj) { return ReadObject(obj, u"DataSource"); }
TObject* kfGetComponentDataSource(const TObject* obj) { return kfGetDataSource(obj); }
TObject* kfGetMasterSource(const TObject* obj) { return ReadObject(obj, u"MasterSource"); }
TObject* kfGetDataSet(const TObject* obj) { return ReadObject(obj, u"DataSet"); }
TObject* kfGetParams(const TObject* obj) { return ReadObject(obj, u"Params"); }

// True means the property exists; indexDefs can still be nullptr then, and is nullptr on false.
bool kfGetIndexDefs(const TObject* obj, TObject*& indexDefs) {
  indexDefs = nullptr;
  PPropInfo p = FindOfKinds(obj, u"IndexDefs", TTypeKinds{tkClass});
  if (!p) return false;
  indexDefs = GetObjectProp(obj, p);
  return true;
}

String kfGetControlDataField(const TObject* control) {
  // Only windowed controls answer. A graphic control gives empty text even if it publishes
  // DataField.
  return IsWindowed(control) ? ReadStr(control, u"DataField") : String();
}

bool kfGetReadOnly(const TObject* obj) { return ReadOrd(obj, u"ReadOnly", 0) != 0; }
// Reduces the style to a yes or no: each style other than bsNone counts as a border, an absent
// property as none.
bool kfGetBorderStyle(const TObject* obj) { return ReadOrd(obj, u"BorderStyle", kBorderNone) != kBorderNone; }
bool kfGetWantReturns(const TObject* obj) { return ReadOrd(obj, u"WantReturns", 0) != 0; }
bool kfGetEditCalculated(const TObject* obj) { return ReadOrd(obj, u"EditCalculated", 0) != 0; }
TList* kfGetControlList(const TObject* controller) { return ReadObjectAs<TList>(controller, u"ControlList"); }

Int64 kfGetOrdPropByName(const TObject* obj, const String& name) {
  PPropInfo p = Find(obj, name);
  if (!p) return 0;
  if (tkOrdinal.Contains(p->Kind())) return GetOrdProp(obj, p);
  // An object property is answered as its address in a number, the form kfSetOrdPropByName takes
  // back.
  if (p->Kind() == tkClass) return static_cast<Int64>(reinterpret_cast<std::intptr_t>(GetObjectProp(obj, p)));
  return 0;
}

bool kfGetTransparent(const TObject* obj) {
  // When AlwaysTransparent is published it decides alone, even when false; Transparent is read
  // only in its absence.
  if (FindOfKinds(obj, u"AlwaysTransparent", tkOrdinal)) return ReadOrd(obj, u"AlwaysTransparent", 0) != 0;
  return ReadOrd(obj, u"Transparent", 0) != 0;
}

TkfOnFilterOptions kfGetOnFilterOptions(const TObject* dataSet) {
  if (PPropInfo p = FindOfKinds(dataSet, u"OnFilterOptions", tkOrdinal))
    return TkfOnFilterOptions::FromBits(static_cast<std::uint64_t>(GetOrdProp(dataSet, p)) & 0xFF);
  bool filtered = ReadOrd(dataSet, u"Filtered", 0) != 0;
  // Covers datasets that do not publish Filtered. Either source being true is enough to report
  // ofoEnabled.
  if (auto* ds = dynamic_cast<const TDataSet*>(dataSet)) filtered = filtered || ds->GetFiltered();
  return filtered ? TkfOnFilterOptions{ofoEnabled} : TkfOnFilterOptions{};
}

TMethod kfGetOnInvalidValue(const TObject* obj) { return ReadEvent(obj, u"OnInvalidValue"); }
TMethod kfGetOnPerformCustomSearch(const TObject* obj) { return ReadEvent(obj, u"OnPerformCustomSearch"); }
TMethod kfGetOnCalcCellColors(const TObject* obj) { return ReadEvent(obj, u"OnCalcCellColors"); }

bool kfSetCursorLocation(TObject* obj, Int64 value) { return WriteOrd(obj, u"CursorLocation", value); }
bool kfSetMaxRecords(TObject* obj, Int64 value) { return WriteOrd(obj, u"MaxRecords", value); }
bool kfSetDatabase(TObject* obj, TObject* value) { return WriteObject(obj, u"Database", value); }
bool kfSetConnection(TObject* obj, TObject* value) { return WriteObject(obj, u"Connection", value); }
bool kfSetConnectionString(TObject* obj, const String& value) {
  return kfSetStrPropByName(obj, u"ConnectionString", value);
}
bool kfSetDatabaseName(TObject* obj, const String& value) { return kfSetStrPropByName(obj, u"DatabaseName", value); }
bool kfSetTableName(TObject* obj, const String& value) { return kfSetStrPropByName(obj, u"TableName", value); }
bool kfSetSessionName(TObject* obj, const String& value) { return kfSetStrPropByName(obj, u"SessionName", value); }
bool kfSetReadOnly(TObject* obj, bool value) { return WriteOrd(obj, u"ReadOnly", value ? 1 : 0); }
// Writes only bsNone or bsSingle, so reading a border with the getter and setting it again can
// turn another style into bsSingle.
bool kfSetBorderStyle(TObject* obj, bool value) {
  return WriteOrd(obj, u"BorderStyle", value ? kBorderSingle : kBorderNone);
}

bool kfSetControlDataSource(TObject* control, TObject* dataSource) {
  return IsWindowed(control) && WriteObject(control, u"DataSource", dataSource);
}

bool kfSetControlDataField(TObject* control, const String& value) {
  return IsWindowed(control) && kfSetStrPropByName(control, u"DataField", value);
}

bool kfSetOrdPropByName(TObject* obj, const String& name, Int64 value) {
  PPropInfo p = Find(obj, name);
  if (!p) return false;
  if (p->Kind() == tkClass) {
    if (!p->SetObj) return false;
    // For an object property the number must be the address of a live TObject, or 0 for none, as
    // kfGetOrdPropByName gives it.
    SetObjectProp(obj, p, reinterpret_cast<TObject*>(static_cast<std::intptr_t>(value)));
    return true;
  }
  return WriteOrd(obj, name, value);
}

bool kfSetObjectPropByName(TObject* obj, const String& name, TObject* value) { return WriteObject(obj, name, value); }

bool kfSetStrPropByName(TObject* obj, const String& name, const String& value) {
  PPropInfo p = FindOfKinds(obj, name, tkStrings);
  if (!p || !p->SetStr) return false;
  SetStrProp(obj, p, value);
  return true;
}

bool kfAssignParams(TObject* dataSet, TObject* params) {
  auto* target = ReadObjectAs<TPersistent>(dataSet, u"Params");
  if (!target) return false;
  // Copies into the Params object the dataset already has, so the dataset keeps its own object and
  // the caller keeps params.
  target->Assign(dynamic_cast<TPersistent*>(params));
  return true;
}

void kfSetOnFilterEnabled(TObject* dataSet, bool enabled) {
  PPropInfo p = FindOfKinds(dataSet, u"OnFilterOptions", tkOrdinal);
  if (!p || !p->SetOrd) return;
  // Starts from the present options so that only ofoEnabled changes and the others survive. A
  // dataset without OnFilterOptions is left as it is; Filtered is not touched.
  TkfOnFilterOptions options = TkfOnFilterOptions::FromBits(static_cast<std::uint64_t>(GetOrdProp(dataSet, p)));
  if (enabled) options.Include(ofoEnabled);
  else options.Exclude(ofoEnabled);
  SetOrdProp(dataSet, p, static_cast<Int64>(options.Bits()));
}

void kfSetStringsPropByName(TObject* dataSet, const TStrings* lines, const String& propName) {
  TObject* target = dataSet;
  // This class wraps an inner dataset, and the property is looked up there.
  if (kfObjectInheritsFrom(dataSet, u"TSimpleDataSet")) target = kfGetDataSet(dataSet);
  PPropInfo p = Find(target, propName);
  if (!p || !lines) return;
  if (tkStrings.Contains(p->Kind()) && p->SetStr) {
    String text;
    for (Integer i = 0; i < lines->GetCount(); ++i) {
      // The separator goes between lines only: "a" and "b" become "a\r\nb" with no line end after
      // the last.
      if (i) text += u"\r\n";
      text += lines->Get(i);
    }
    SetStrProp(target, p, text);
  } else if (p->Kind() == tkClass && p->SetObj) {
    auto copy = std::make_unique<TStringList>();
    copy->Assign(lines);
    // The copy is destroyed on return, so the property's setter must take over the lines and not
    // keep the pointer.
    SetObjectProp(target, p, copy.get());
  }
}

Variant kfGetVariable(TObject* dataSet, const String& name) {
  std::any holder;
  const auto* f = FindMethod<TkfGetVariableMethod>(dataSet, u"GetVariable", holder);
  // Null means the object has no such method, so callers convert the answer with a default. The
  // other variable getters follow this rule, with nullptr for objects.
  return f ? (*f)(name) : Variant::Null();
}

Variant kfGetVariableWithParams(TObject* dataSet, const String& name, const Variant& params) {
  std::any holder;
  const auto* f = FindMethod<TkfGetVariableWithParamsMethod>(dataSet, u"GetVariableWithParams", holder);
  return f ? (*f)(name, params) : Variant::Null();
}

Variant kfGetVariableWithParams2(TObject* dataSet, const String& name, const std::vector<TVarRec>& params1,
                                 const std::vector<TVarRec>& params2) {
  std::any holder;
  const auto* f = FindMethod<TkfGetVariableWithParams2Method>(dataSet, u"GetVariableWithParams2", holder);
  return f ? (*f)(name, params1, params2) : Variant::Null();
}

TObject* kfGetVariableObject(TObject* dataSet, const String& name, const Variant& param) {
  std::any holder;
  const auto* f = FindMethod<TkfGetVariableObjectMethod>(dataSet, u"GetVariableObject", holder);
  return f ? (*f)(name, param) : nullptr;
}

void kfSetVariable(TObject* dataSet, const String& name, const Variant& value) {
  std::any holder;
  // An object without the method is passed over silently, so a caller cannot tell from here
  // whether the value arrived.
  if (const auto* f = FindMethod<TkfSetVariableMethod>(dataSet, u"SetVariable", holder)) (*f)(name, value);
}

void kfSetVariableObject(TObject* dataSet, const String& name, TObject* value) {
  std::any holder;
  if (const auto* f = FindMethod<TkfSetVariableObjectMethod>(dataSet, u"SetVariableObject", holder)) (*f)(name, value);
}

bool kfCallFindKey(TObject* dataSet, const std::vector<TVarRec>& keys) {
  // The key search is reached as a variable with parameters. An object that does not know it
  // answers Null, which becomes false, the same as no record.
  return VarToBoolDef(kfGetVariableWithParams2(dataSet, u"kfFindKey", keys, {}), false);
}

bool kfCallFindRecord(TObject* dataSet, const Variant& keyValue, const String& lookupField, int matchType,
                      bool caseSensitive) {
  std::any holder;
  const auto* f = FindMethod<TkfFindRecordMethod>(dataSet, u"kfFindRecord", holder);
  // An object without the method reports no record found.
  return f && (*f)(keyValue, lookupField, matchType, caseSensitive);
}

void kfSetToIndexContainingField(TObject* dataSet, const String& fieldName) {
  // Other classes are ignored even if they publish a method of this name.
  if (!IsTkfTable(dataSet)) return;
  std::any holder;
  if (const auto* f = FindMethod<TkfSetToIndexContainingFieldMethod>(dataSet, u"setToIndexContainingField", holder))
    (*f)(fieldName);
}

String kfGetDBPicture(TObject* dataSet, const String& fieldName) {
  auto* ds = dynamic_cast<TDataSet*>(dataSet);
  // The field is checked first, so the table is not asked for the picture of a field it does not
  // have.
  if (!ds || !IsTkfTable(ds) || !ds->FindField(fieldName)) return String();
  return VarToStr(kfGetVariableWithParams(ds, u"GetDBPicture", fieldName));
}

bool kfIsQueryTable(TObject* dataSet) {
  return IsTkfTable(dataSet) && VarToBoolDef(kfGetVariable(dataSet, u"IsQueryTable"), false);
}

bool kfTableHasIndexFields(TObject* dataSet) {
  if (!IsTkfTable(dataSet)) return false;
  const Variant v = kfGetVariable(dataSet, u"IndexFieldCount");
  // Null, empty and array values are sorted out before the conversion; text that is no number
  // raises EVariantError and also counts as no index fields.
  if (v.IsNull() || v.IsEmpty() || v.IsArray()) return false;
  try {
    return v.AsDouble() > 0;
  } catch (const EVariantError&) {
    return false;
  }
}

TList* kfGetLookupTables(TObject* dataSet) {
  if (!kfIsKeyflowDataSet(dataSet)) return nullptr;
  // The list stays with the dataset; callers add to it and read it but do not free it.
  return dynamic_cast<TList*>(kfGetVariableObject(dataSet, u"LookupTables", Variant::Null()));
}

namespace {
// Whether a class's name is the text, case ignored; ASCII names (all of
// them in practice) are compared in place, as the searches ask this often.
bool SameClassName(const char* name, const String& text) {
  std::size_t i = 0;
  for (; name[i]; ++i) {
    // The text ended first, as with class "TkfTable" and text "TkfTab".
    if (i >= text.size()) return false;
    const auto a = static_cast<unsigned char>(name[i]);
    const Char b = text[i];
    // From the first non-ASCII character on, comparing single bytes with UTF-16 units would be
    // wrong, so the whole names are converted and compared anew.
    if (a >= 0x80 || b >= 0x80) return kfEqualIgnoreCase(Utf8ToString(name), text);
    const auto lower = [](unsigned c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    if (lower(a) != lower(b)) return false;
  }
  // The class name is used up; it matches only if the text is too, so "TkfTable" does not match
  // "TkfTableEx".
  return i == text.size();
}
}  // namespace

bool kfClassInheritsFrom(TClass cls, const String& className) {
  // Starts with the class itself, so a class counts as inheriting from its own name; a null class
  // gives false.
  for (; cls; cls = cls->parent)
    if (SameClassName(cls->name, className)) return true;
  return false;
}

bool kfObjectInheritsFrom(const TObject* obj, const String& className) {
  return obj && kfClassInheritsFrom(obj->ClassType(), className);
}

bool kfIsKeyflowDataSet(const TObject* component) {
  for (const char16_t* name : {u"TkfTable", u"TkfQuery", u"TkfQBE", u"TkfStoreProc"})
    if (kfObjectInheritsFrom(component, name)) return true;
  return false;
}

TCustomForm* kfGetOwnerForm(TComponent* component) {
  // The search begins at the component itself, so a form answers itself. It climbs owners, not
  // parent controls.
  for (TComponent* c = component; c; c = c->GetOwner())
    if (auto* form = dynamic_cast<TCustomForm*>(c)) return form;
  return nullptr;
}

// This framework keeps no second container class besides forms.
TComponent* kfGetOwnerContainer(TComponent* component) { return kfGetOwnerForm(component); }

// Forms here are never edited by a form designer, so no designer is ever
// attached to be told of a change.
void kfNotifyDesigner(TComponent* component) { (void)component; }

TObject* kfGetPictureMaskComponent(TObject* component, TObject* dataSet) {
  // With the switch on, a dataset that publishes PictureMasks is answered; with it off, or without
  // such a dataset, the component itself. A null dataSet is looked up through the DataSource.
  return SettingsComponent(component, dataSet, kfGetPictureMaskFromDataSet(component), u"PictureMasks");
}

TObject* kfGetControlTypeComponent(TObject* component, TObject* dataSet) {
  return SettingsComponent(component, dataSet, kfGetControlInfoInDataSet(component), u"ControlType");
}

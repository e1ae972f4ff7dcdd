// Settings of other classes reached by name: published properties read and
// written through the platform's reflection, the Keyflow table's services
// called through its published methods, and tests of a class's ancestry by
// name. Nothing here raises for a missing property or method: readers
// answer a fixed default, writers report false, named-variable reads
// answer Null. Errors raised by a setter or method that was found pass on.
#pragma once
#include <functional>
#include <vector>

#include "platform/classes/SetOf.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/RtlString.h"
#include "platform/rtl/SysUtilsFormat.h"
#include "platform/rtl/Variants.h"

class TComponent;
class TCustomForm;
class TDataSet;
class TList;
class TStrings;

enum TkfOnFilterOption { ofoEnabled, ofoShowHourGlass, ofoCancelOnEscape };
using TkfOnFilterOptions = SetOf<TkfOnFilterOption>;
template <> PTypeInfo TypeInfoOf<TkfOnFilterOption>();
template <> PTypeInfo TypeInfoOf<TkfOnFilterOptions>();

// The published methods of the named-variable services and the table's
// other services, as the caller finds them by name.
using TkfGetVariableMethod = std::function<Variant(const String& name)>;
using TkfGetVariableWithParamsMethod = std::function<Variant(const String& name, const Variant& params)>;
using TkfGetVariableWithParams2Method =
    std::function<Variant(const String& name, const std::vector<TVarRec>& params1, const std::vector<TVarRec>& params2)>;
using TkfGetVariableObjectMethod = std::function<TObject*(const String& name, const Variant& param)>;
using TkfSetVariableMethod = std::function<void(const String& name, const Variant& value)>;
using TkfSetVariableObjectMethod = std::function<void(const String& name, TObject* value)>;
using TkfFindRecordMethod =
    std::function<bool(const Variant& keyValue, const String& lookupField, int matchType, bool caseSensitive)>;
using TkfSetToIndexContainingFieldMethod = std::function<bool(const String& fieldName)>;

// ---- Readers ----
TStrings* kfGetPictureMasks(const TObject* obj);
TStrings* kfGetRegexMasks(const TObject* obj);
TStrings* kfGetControlType(const TObject* obj);
TStrings* kfGetLookupFields(const TObject* obj);
TStrings* kfGetLookupLinks(const TObject* obj);
Int64 kfGetCursorLocation(const TObject* obj);
bool kfGetControlInfoInDataSet(const TObject* obj);
bool kfGetPictureMaskFromDataSet(const TObject* obj);
String kfGetDatabaseName(const TObject* obj);
String kfGetTableName(const TObject* obj);
String kfGetSessionName(const TObject* obj);
String kfGetConnectionString(const TObject* obj);
TObject* kfGetConnection(const TObject* obj);
TObject* kfGetDatabase(const TObject* obj);
bool kfHasDatabaseProp(const TObject* obj);
TObject* kfGetDataSource(const TObject* obj);
TObject* kfGetComponentDataSource(const TObject* obj);
TObject* kfGetMasterSource(const TObject* obj);
TObject* kfGetDataSet(const TObject* obj);
TObject* kfGetParams(const TObject* obj);
bool kfGetIndexDefs(const TObject* obj, TObject*& indexDefs);
String kfGetControlDataField(const TObject* control);
bool kfGetReadOnly(const TObject* obj);
bool kfGetBorderStyle(const TObject* obj);
bool kfGetWantReturns(const TObject* obj);
bool kfGetEditCalculated(const TObject* obj);
TList* kfGetControlList(const TObject* controller);
// Ordinal properties as their value (sets as their bit pattern); object
// properties as the object's address.
Int64 kfGetOrdPropByName(const TObject* obj, const String& name);
bool kfGetTransparent(const TObject* obj);
TkfOnFilterOptions kfGetOnFilterOptions(const TObject* dataSet);

// Event readers: the handler, or the unassigned method.
TMethod kfGetOnInvalidValue(const TObject* obj);
TMethod kfGetOnPerformCustomSearch(const TObject* obj);
TMethod kfGetOnCalcCellColors(const TObject* obj);

// ---- Writers: true when the value was set ----
bool kfSetCursorLocation(TObject* obj, Int64 value);
bool kfSetMaxRecords(TObject* obj, Int64 value);
bool kfSetDatabase(TObject* obj, TObject* value);
bool kfSetConnection(TObject* obj, TObject* value);
bool kfSetConnectionString(TObject* obj, const String& value);
bool kfSetDatabaseName(TObject* obj, const String& value);
bool kfSetTableName(TObject* obj, const String& value);
bool kfSetSessionName(TObject* obj, const String& value);
bool kfSetReadOnly(TObject* obj, bool value);
bool kfSetBorderStyle(TObject* obj, bool value);
bool kfSetControlDataSource(TObject* control, TObject* dataSource);
bool kfSetControlDataField(TObject* control, const String& value);
bool kfSetOrdPropByName(TObject* obj, const String& name, Int64 value);
bool kfSetObjectPropByName(TObject* obj, const String& name, TObject* value);
bool kfSetStrPropByName(TObject* obj, const String& name, const String& value);
bool kfAssignParams(TObject* dataSet, TObject* params);
void kfSetOnFilterEnabled(TObject* dataSet, bool enabled);
// A text property receives the lines joined with CR LF; an object property a copy of the list.
void kfSetStringsPropByName(TObject* dataSet, const TStrings* lines, const String& propName);

// ---- Named variables ----
Variant kfGetVariable(TObject* dataSet, const String& name);
Variant kfGetVariableWithParams(TObject* dataSet, const String& name, const Variant& params);
Variant kfGetVariableWithParams2(TObject* dataSet, const String& name, const std::vector<TVarRec>& params1,
                                 const std::vector<TVarRec>& params2);
TObject* kfGetVariableObject(TObject* dataSet, const String& name, const Variant& param);
void kfSetVariable(TObject* dataSet, const String& name, const Variant& value);
void kfSetVariableObject(TObject* dataSet, const String& name, TObject* value);

bool kfCallFindKey(TObject* dataSet, const std::vector<TVarRec>& keys);
bool kfCallFindRecord(TObject* dataSet, const Variant& keyValue, const String& lookupField, int matchType,
                      bool caseSensitive);
void kfSetToIndexContainingField(TObject* dataSet, const String& fieldName);
String kfGetDBPicture(TObject* dataSet, const String& fieldName);
bool kfIsQueryTable(TObject* dataSet);
bool kfTableHasIndexFields(TObject* dataSet);
TList* kfGetLookupTables(TObject* dataSet);

// ---- Class and owner tests ----
bool kfClassInheritsFrom(TClass cls, const String& className);
bool kfObjectInheritsFrom(const TObject* obj, const String& className);
inline bool kfIsDataSetAssigned(const TObject* dataSet) { return dataSet != nullptr; }
bool kfIsKeyflowDataSet(const TObject* component);
TCustomForm* kfGetOwnerForm(TComponent* component);
TComponent* kfGetOwnerContainer(TComponent* component);
void kfNotifyDesigner(TComponent* component);
// The dataset when masks (control types) are kept there for the component's controls, else the component.
TObject* kfGetPictureMaskComponent(TObject* component, TObject* dataSet);
TObject* kfGetControlTypeComponent(TObject* component, TObject* dataSet);

// Linked lookups of the Keyflow table: calculated fields whose values come
// from a record of another table, chosen by the master record's link
// fields. The LookupFields line of such a field names the table, its result
// field and index; its LookupLinks line pairs master fields with the lookup
// table's key fields (formats in KFListFormats.h). The table keeps the
// lookup tables it opened in its LookupTables list; each answers the named
// variables CalcLookupLinks, UpToDate, UpToDateRes and InLookupLink.
#pragma once
#include <functional>
#include <vector>

#include "platform/rtl/RtlString.h"

class TDataSet;
class TField;
class TList;
class TObject;
class TParam;
class TStrings;

// The value of a master field by name, for a filter that tests a record
// buffer rather than the current record.
using TkfParamFunction = std::function<TParam*(const String& fieldName)>;

// Positions a lookup table on the record the master's link values select
// (links: master field, lookup field, ... in pairs).
bool kfFindLinkedRecord(TObject* lookupTable, TDataSet* master, const std::vector<String>& links);
// The same for filters and platform lookup fields; values come from
// paramFunc when it is given.
bool kfPositionLookupDataSet(TDataSet* master, TDataSet* lookupDataSet, const std::vector<String>& links,
                             const TkfParamFunction& paramFunc);
// Positions the lookup table of a lookup or linked calculated field and
// answers its result field; nullptr when nothing was found.
TField* kfLocateFilterLookupField(TDataSet* master, TField* field, const TkfParamFunction& paramFunc);
// Positions the lookup table of a linked calculated field for the grid.
bool kfFindGridLookupRecord(TField* field, String& keyText, TField*& resultField);
// Prepares and positions one given lookup table for one calculated field.
bool kfSyncLinkedLookupTable(TDataSet* master, TDataSet* lookupTable, const String& fieldName,
                             String& masterFieldName);
// Fills the linked calculated fields of the table's current record, opening
// the lookup tables it lacks into lookupTables. A line whose table would not
// open is noted in failedLines (when given) and not tried again until the
// caller clears the list.
void kfRefreshLinkedLookupFields(TDataSet* table, TStrings* lookupFields, TStrings* lookupLinks, TList* lookupTables,
                                 TStrings* failedLines = nullptr);

// Field routines of the Keyflow controls: whether a typed text suits a field,
// positioning a table on what an incremental search typed, switching and
// making indexes by field, and a field's value as a filter parameter. They
// work on any dataset; index settings are read and written by property name
// (IndexName, IndexFieldNames, IndexDefs), and a Keyflow table is asked for
// its ranges through its named variables.
#pragma once
#include <cstddef>

#include "platform/data/DB.h"
#include "platform/rtl/RtlString.h"

class TDataSet;
class TParam;

// ---- Text checks
bool kfIsValidTextForFieldType(TFieldType fieldType, const String& text);
bool kfIsValidTextForField(const TField* field, const String& text);
// False for no field, and for an empty text on number, date and time fields.
bool kfIsValidSearchText(const TField* field, const String& text);
// Raises the conversion error (EConvertError) of a text the field type cannot take.
void kfCheckTextForFieldType(TFieldType fieldType, const String& text);
bool kfIsFilterableFieldType(TFieldType fieldType);
bool kfIsCalcOrLookupField(const TField* field);
// True when a filter on the field has to look at each record: calculated and
// lookup fields, and fields of datasets outside the table engine.
bool kfFieldNeedsRecordScan(const TField* field);
// The name of the first field whose display label is `label` ("~" read as a blank).
String kfFieldNameOfDisplayLabel(const TDataSet* dataSet, const String& label);

// ---- Search and positioning
// Moves a table for an incremental search of `text` on the field at position
// fieldIndex of its active index; true when the record reached matches.
bool kfSearchNearest(TDataSet* table, const String& text, int fieldIndex);
// Switches the table to the index, keeping it on the current key where the
// table narrows SQL searches by ranges.
void kfChangeIndexSynced(TDataSet* table, const TIndexDef& indexDef);
int kfCompareBookmarks(const TDataSet* dataSet, const TBookmark& bookmark1, const TBookmark& bookmark2);
// True when the user pressed Escape, which is then taken from the queue and
// turns the dataset's OnFilter off; any other key press stays queued.
bool kfCheckFilterEscape(TObject* dataSet);
// Writes the field's value into `buffer` in the record form of its type and
// gives the parameter that value. A text is cut to fit the buffer (with its
// zero byte); a buffer too small for a value of a fixed size leaves the
// parameter Null.
void kfFieldValueToParam(const TField* field, TParam& param, BYTE* buffer, std::size_t bufferSize);

// ---- Index routines
String kfGetIndexName(const TObject* dataSet);
void kfSetIndexName(TObject* dataSet, const String& name);
// Without the brackets around names.
String kfGetIndexFieldNames(const TObject* dataSet);
void kfSetIndexFieldNames(TObject* dataSet, const String& names);
// The index definition in use: the one IndexFieldNames begins (ascending), or
// the one IndexName names.
bool kfGetActiveIndexDef(const TDataSet* dataSet, TIndexDef*& indexDef);
int kfGetActiveIndexFieldCount(const TDataSet* dataSet);
TField* kfGetActiveIndexField(const TDataSet* dataSet, int position);
String kfGetFirstIndexFieldName(const TDataSet* dataSet);
bool kfIsActiveIndexDescending(const TDataSet* dataSet);
bool kfIsActiveIndexCaseSensitive(const TDataSet* dataSet);
void kfSelectIndexForFields(TDataSet* dataSet, const String& fields);
TIndexDef* kfFindIndexForFields(const TDataSet* dataSet, const String& fields, bool caseInsensitive, bool ascending);
void kfSortByField(TDataSet* dataSet, const String& fieldName, bool descending, bool allowCreateIndex);

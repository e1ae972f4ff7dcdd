// Local filtering of a filter dialog's data set: the filter text written
// from the criteria, the record handler installed on the data set, and the
// literal encoders for dates and times in the dialog's date order.
#pragma once
#include <vector>

#include "platform/data/DBFields.h"
#include "platform/rtl/RtlString.h"

class TkfFilterDialog;

// Applies the criteria to the open data set by its filter text, its record
// handler or both (the dialog's DatasetFilterType). A record being edited is
// posted first; the current record stays current where it still passes.
// False, with a warning and no record handler, when a criterion names no
// field of the data set or the data set refuses the filter text.
bool ApplyLocalFilter(TkfFilterDialog* dialog);
// Builds the filter text and sets it. False, with a warning, when a field is
// missing or the data set refuses the text; the data set is then unfiltered.
bool ApplyFilterText(TkfFilterDialog* dialog);
// The lines of the filter text of the dialog's criteria. False when a
// criterion names no field of the data set (`missing` gets its field
// expression). Numbers, dates and times the platform cannot read raise its
// conversion error.
bool kfBuildFilterLines(TkfFilterDialog* dialog, std::vector<String>& lines, String& missing);
// The lines as one text, each preceded by a blank.
String kfJoinFilterLines(const std::vector<String>& lines);
// Takes the record handler off the data set ("OnFilter" of a Keyflow table, else OnFilterRecord).
void ClearFilterHandler(TkfFilterDialog* dialog);
// Narrows a Keyflow table by an index range of the first criterion its
// index (the active one, or any, by FilterOptimization) can serve; cancels
// the range set before.
void ApplyIndexRange(TkfFilterDialog* dialog);
String GetSQLUpperFunction(const TkfFilterDialog* dialog);
// Literals in the dialog's date order (m/d/yyyy, d/m/yyyy or yyyy/m/d; h:n:s);
// empty for an empty text. `fieldName` names the criterion's field for OnEncodeDateTime.
String EncodeSQLDate(TkfFilterDialog* dialog, const String& text, const String& fieldName = String());
String EncodeSQLTime(TkfFilterDialog* dialog, const String& text, const String& fieldName = String());
String EncodeSQLDateTime(TkfFilterDialog* dialog, const String& text, const String& fieldName = String());
// True when a date-time text holds a time of day.
bool kfHasTimePart(const String& text);
// The shortest text above every text that starts with `prefix` (in code
// unit order); empty when there is none.
String kfNextPrefix(const String& prefix);
// A number of the field type as filter and SQL texts write it (a point for
// decimals, True or False for a Boolean). Raises the conversion error for a
// text that is no number of the type.
String kfNumberLiteral(const String& text, TFieldType type);

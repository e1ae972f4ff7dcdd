// The text filter of a Keyflow table and its record-callback filter, put on
// the table's engine cursor.
//
// A text filter is a condition of comparisons, a field name on the left and a
// constant on the right, joined with AND and OR and grouped with parentheses:
//   City = "Berlin" AND (Age > 30 OR Age < 18)
// A constant takes the type of the field it is compared with; text constants
// followed by more of the condition must be quoted, since an unquoted name
// may hold blanks. The parser writes the condition into the engine's filter
// buffer: a 10-byte header, one 14-byte record per node (the root first) and
// a pool of literals (field names, constant values).
#pragma once
#include <cstdint>
#include <vector>

#include "platform/data/DBEngineCalls.h"
#include "platform/rtl/RtlString.h"

class TDataSet;
class TBDEDataSet;

using TkfFilterBuffer = std::vector<BYTE>;

// The filter buffer of `text` over the fields of `table`; empty when the text
// does not parse: a syntax fault, a token of more than kfMaxFilterToken
// characters, text left after the condition, a condition too large for a
// buffer, or a left operand that is no field of the table (which first shows
// a warning naming it). A constant its field's type cannot take raises the
// conversion error (EConvertError).
TkfFilterBuffer ParseFilterText(const String& text, TDataSet* table);

inline constexpr int kfMaxFilterToken = 64;

// Replaces the table's text filter by the one of `text`; an empty text drops
// it. An inactive table (unless `force`) only forgets the handle. True when
// the new filter is on. When the text does not parse, or the engine refuses
// the buffer, the answer is false and the filter in hFilter stays on the
// cursor, working, with its handle unchanged; a conversion error passes on
// with the same guarantee.
bool ApplyTableFilter(const String& text, TBDEDataSet* table, hEngineFilter& hFilter, bool force);
// Replaces the table's record-callback filter (client data: the table); an
// empty callback only drops the old one. False, with hFilter cleared, when
// the table has no cursor or the engine refuses the filter.
bool ApplyFilterCallback(TEngineFilterCallback callback, TBDEDataSet* table, hEngineFilter& hFilter);
// Takes the filter off the table's cursor and clears the handle.
void DropTableFilter(TBDEDataSet* table, hEngineFilter& hFilter);

// The record search of the Keyflow controls and dialogs: moves a dataset to
// the first record whose field matches a value (whole, at its start or
// anywhere), from the first record or after the current one. A Keyflow
// table ordered on the field is searched by its index; otherwise the
// records are read forward (or, when asked, the dataset's own Locate runs).
// Number fields compare exact values as numbers, memo fields as their text
// (rich text as the text a reader sees).
#pragma once

#include "platform/rtl/RtlString.h"

class TDataSet;
class TField;
class TRichEdit;

// How a field's text must hold the search value: whole, at its start, anywhere.
enum TkfLocateMatchType { mtExactMatch, mtPartialMatchStart, mtPartialMatchAny };

// Moves `dataSet` to the first record (from the first one when
// `fromBeginning`, else after the current one) whose field `fieldName` holds
// `searchValue`; answers whether one was found. A search that reads the
// records and finds nothing leaves the dataset on the record it started
// from. A missing field is told in a warning box and answers false.
bool kfLocateRecord(bool fromBeginning, TDataSet* dataSet, const String& fieldName, const String& searchValue,
                    TkfLocateMatchType matchType, bool caseSensitive, bool useLocateMethod);

// True at once when the current record's field already is `value` (ignoring
// the case of ASCII letters unless `caseSensitive`); else the search from the
// first record, never through the dataset's own Locate.
bool kfLocateValue(TDataSet* dataSet, const String& value, const String& fieldName, TkfLocateMatchType matchType,
                   bool caseSensitive);

// Whether `fieldText` holds `key`; when not `caseSensitive` the key is
// already upper case and the text is compared upper-cased. An empty key
// never matches partially; exactly it matches an empty text.
bool kfMatchText(const String& fieldText, const String& key, TkfLocateMatchType matchType, bool caseSensitive);

// Whether the memo `field` holds `key` (upper case unless `caseSensitive`):
// its text, or, with `richEdit`, the text of its rich text as loaded into
// that control. An empty key matches nothing.
bool kfMatchMemo(TField* field, const String& key, TRichEdit* richEdit, bool caseSensitive,
                 TkfLocateMatchType matchType);

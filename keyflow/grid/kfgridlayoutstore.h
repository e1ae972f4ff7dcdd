// The published grid's column layouts in an INI file or the registry: one
// section per form and grid, one key per column (its field name), the value
// width, title, read-only mark and group name joined by the delimiter.
//
// Names and values are written so that any field name or title reads back
// as it was: a backslash starts an escape ("\\" is a backslash, "\uHHHH" the
// UTF-16 unit HHHH), used for the characters that would break the file's
// line structure, for the delimiter inside an item and for blanks and quotes
// that the file would trim. Plain names and texts are written as they are.
#pragma once
#include <vector>

#include "platform/rtl/RtlString.h"

class TkfDBGrid;

// Text with every Pattern replaced by Replacement, left to right; replaced
// text is not scanned again. Pattern must not be empty.
String kfReplaceText(const String& Text, const String& Pattern, const String& Replacement);

// A field name as a key of the stored layout, and back.
String kfLayoutKeyEncode(const String& FieldName);
String kfLayoutKeyDecode(const String& Key);

// A column's items joined by Delimiter, and split back; Split gives no items
// when the value holds no delimiter.
String kfLayoutValueJoin(const std::vector<String>& Items, const String& Delimiter);
std::vector<String> kfLayoutValueSplit(const String& Value, const String& Delimiter);

// Writes and reads a grid's layout (the grid's SaveToIniFile and
// LoadFromIniFile once the unit has started).
void kfSaveGridLayout(TkfDBGrid* Grid);
void kfLoadGridLayout(TkfDBGrid* Grid);

// The per-field settings lists of the Keyflow components: one text line per
// field, its first item the field name.
//   PictureMasks  field TAB mask TAB autofill(T/F) TAB use-mask(T/F)
//   RegexMasks    field TAB expression TAB case-sensitive(T/F) TAB message
//   ControlType   field;keyword;parameters
//   LookupFields  field;database;table;result field;index[;index fields...;flag]
//   LookupLinks   master;lookup[;master;lookup...]   (same index as LookupFields)
//   Selected      field TAB width TAB label[ TAB ...]
// Flags read as true only when written exactly "T".
#pragma once
#include <functional>
#include <vector>

#include "platform/rtl/RtlString.h"

class TComponent;
class TDataSet;
class TField;
class TObject;
class TStrings;
class TWinControl;

// Items of a line split at one separator character.
std::vector<String> kfLineItems(const String& line, Char separator);

void kfGetFieldPictureMask(TObject* component, const String& fieldName, bool useDBPicture, String& mask,
                           bool& autoFill, bool& usePictureMask);
void kfSetFieldPictureMask(TObject* component, const String& fieldName, const String& mask, bool autoFill,
                           bool usePictureMask, bool setMask, bool setAutoFill, bool setUsePictureMask);
void kfGetFieldRegexMask(TObject* grid, const String& fieldName, String& regex, String& errorMessage,
                         bool& caseSensitive);
void kfSetFieldRegexMask(TObject* grid, const String& fieldName, const String& regex, bool caseSensitive,
                         const String& errorMessage);

void kfGetControlTypeInfo(TObject* component, const String& fieldName, String& controlType, String& params);
void kfSetControlTypeEntry(TObject* component, const String& fieldName, const String& controlType,
                           const String& params);
bool kfIsEditControlType(const String& keyword);
bool kfIsRichEditField(TField* field, bool checkContents);
bool kfGetControlTypeControl(TObject* dialog, TComponent* owner, TField* field, TWinControl*& control);
void kfUnbindControlTypeControls(TComponent* component);

String kfGetLookupLinkOfField(TObject* dataSet, const String& fieldName);
String kfGetLookupResultField(TObject* dataSet, const String& fieldName);
void kfGetLookupEntry(TField* field, String& databaseName, String& tableName, String& links, String& resultField);
bool kfLookupTableMatches(TObject* table, const std::vector<String>& items);
void kfRemoveObsoleteEntries(TDataSet* dataSet, TStrings* lookupFields, TStrings* lookupLinks, TStrings* controlType);

void kfGetSelectedFromFields(TDataSet* dataSet, TStrings* selected);
void kfApplySelectedToFields(TDataSet* dataSet, const TStrings* selected);
bool kfFindFieldEntry(const TStrings* strings, const String& fieldName, int& index);
bool kfHasField(const TObject* obj, const String& fieldName);

// True when Value is empty or completes the picture (without auto-fill).
bool kfIsCompletePictureValue(const String& picture, const String& value);
using TkfInvalidValueEvent = std::function<void(TDataSet* dataSet, TField* field)>;
// Raises the database error for the first writable field whose value does
// not complete its picture mask, after focusing its control and calling onInvalidValue.
void kfValidatePictureMasks(TDataSet* table, const TkfInvalidValueEvent& onInvalidValue);

// Per-field settings lists: reading, writing and pruning their lines.
#include "keyflow/common/KFListFormats.h"

#include <memory>

#include "keyflow/common/KFIntl.h"
#include "keyflow/common/KFPropAccess.h"
#include "keyflow/common/KfPict.h"
#include "keyflow/common/KFStrings.h"
#include "platform/data/DB.h"
#include "platform/data/DBFields.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/Controls.h"

namespace {

// Tabs separate the items of picture mask, regex mask and selected-field lines; semicolons those
// of control type and lookup lines. A list has to be read with the separator it was written with.
constexpr Char kTab = u'\t';
constexpr Char kSemicolon = u';';
constexpr size_t kMaxParamsLength = 255;
constexpr int kLongLookupItems = 6;
constexpr int kLookupMinItems = 5;  // more than 4: database, table and result field present
const String kRtfSignature = u"{\\rtf";

String Flag(bool b) { return b ? u"T" : u"F"; }
// A missing item counts as false, and so does anything but a capital T.
bool ReadFlag(const std::vector<String>& items, size_t index) { return index < items.size() && items[index] == u"T"; }
String Item(const std::vector<String>& items, size_t index) { return index < items.size() ? items[index] : String(); }

// Token positions count from 1, not from 0.
String FirstItem(const String& line, Char separator) {
  int pos = 1;
  return kfNextToken(line, String(1, separator), pos);
}

// The first line whose field name equals `fieldName` ignoring ASCII case; -1 when none.
int FindLineIgnoringCase(const TStrings* list, const String& fieldName, Char separator) {
  for (Integer i = 0; i < list->GetCount(); ++i)
    if (kfSameTextAscii(FirstItem(list->Get(i), separator), fieldName)) return i;
  return -1;
}

// Lookup lists are searched with this one, so there a field name must match in case too.
int FindLineExact(const TStrings* list, const String& fieldName, Char separator) {
  for (Integer i = 0; i < list->GetCount(); ++i)
    if (FirstItem(list->Get(i), separator) == fieldName) return i;
  return -1;
}

// Empty items keep their place: Price, an empty mask and T become Price, two tabs, T. Nothing is
// escaped, so an item must not contain the separator.
String Join(const std::vector<String>& items, Char separator) {
  String line;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) line += separator;
    line += items[i];
  }
  return line;
}

void PutOrAppend(TStrings* list, int index, const String& line) {
  if (index >= 0) list->Put(index, line);
  else list->Add(line);
}

// The signature has five characters; a shorter text compares unequal and gives false.
bool StartsWithRtf(const String& text) { return text.compare(0, kRtfSignature.size(), kRtfSignature) == 0; }

// The control named by item 3 of an edit-kind line, when it is a windowed control on `owner`.
TWinControl* EditControlOfLine(const std::vector<String>& items, TComponent* owner) {
  if (items.size() < 2 || !kfIsEditControlType(items[1]) || !owner) return nullptr;
  return dynamic_cast<TWinControl*>(owner->FindComponent(Item(items, 2)));
}

}  // namespace

// The loop body runs before the test, so even an empty line yields one item and callers may read
// items[0] without checking. A position of -1 ends the line.
std::vector<String> kfLineItems(const String& line, Char separator) {
  std::vector<String> items;
  const String sep(1, separator);
  int pos = 1;
  do {
    items.push_back(kfNextToken(line, sep, pos));
  } while (pos != -1);
  return items;
}

void kfGetFieldPictureMask(TObject* component, const String& fieldName, bool useDBPicture, String& mask,
                           bool& autoFill, bool& usePictureMask) {
  mask.clear();
  // These defaults apply when the field has no line. A line that lacks its flags reads them as
  // false instead.
  autoFill = true;
  usePictureMask = true;
  bool found = false;
  if (TStrings* masks = kfGetPictureMasks(component)) {
    const int i = FindLineIgnoringCase(masks, fieldName, kTab);
    if (i >= 0) {
      const auto items = kfLineItems(masks->Get(i), kTab);
      mask = Item(items, 1);
      autoFill = ReadFlag(items, 2);
      usePictureMask = ReadFlag(items, 3);
      found = true;
    }
  }
  if (useDBPicture && kfObjectInheritsFrom(component, u"TkfTable")) {
    const String dbPicture = kfGetDBPicture(component, fieldName);
    if (dbPicture.empty()) return;
    // Reading can thus change the list: a stored mask is brought up to date with the database
    // picture. With the last two switches false, the stored flags survive.
    if (found && !mask.empty())
      kfSetFieldPictureMask(component, fieldName, dbPicture, autoFill, usePictureMask, true, false, false);
    mask = dbPicture;
  }
}

// Updates only the parts whose switch is set and takes the others from the existing line. For a
// line with flags T and F, setting just autoFill to false stores F and F and leaves the mask
// alone.
void kfSetFieldPictureMask(TObject* component, const String& fieldName, const String& mask, bool autoFill,
                           bool usePictureMask, bool setMask, bool setAutoFill, bool setUsePictureMask) {
  TStrings* masks = kfGetPictureMasks(component);
  if (!masks) return;
  String newMask = mask;
  if (kfObjectInheritsFrom(component, u"TkfTable")) {
    const String dbPicture = kfGetDBPicture(component, fieldName);
    // For a TkfTable a picture from the database takes precedence over the caller's mask.
    if (!dbPicture.empty()) newMask = dbPicture;
  }
  const int i = FindLineIgnoringCase(masks, fieldName, kTab);
  if (i >= 0) {
    const auto items = kfLineItems(masks->Get(i), kTab);
    const String m = setMask ? newMask : Item(items, 1);
    const bool a = setAutoFill ? autoFill : ReadFlag(items, 2);
    const bool u = setUsePictureMask ? usePictureMask : ReadFlag(items, 3);
    // A line without a mask is not kept, so an empty mask also discards both flags.
    if (m.empty()) masks->Delete(i);
    else masks->Put(i, Join({fieldName, m, Flag(a), Flag(u)}, kTab));
  } else if (!newMask.empty()) {
    // With no earlier line to merge with, the switches are ignored and all given values are
    // stored.
    masks->Add(Join({fieldName, newMask, Flag(autoFill), Flag(usePictureMask)}, kTab));
  }
}

void kfGetFieldRegexMask(TObject* grid, const String& fieldName, String& regex, String& errorMessage,
                         bool& caseSensitive) {
  regex.clear();
  errorMessage.clear();
  caseSensitive = true;
  TStrings* list = kfGetRegexMasks(grid);
  if (!list) return;
  const int i = FindLineIgnoringCase(list, fieldName, kTab);
  if (i < 0) return;
  const auto items = kfLineItems(list->Get(i), kTab);
  regex = Item(items, 1);
  // The stored order is field, regex, case flag, message, which differs from the order of the
  // parameters.
  caseSensitive = ReadFlag(items, 2);
  errorMessage = Item(items, 3);
}

void kfSetFieldRegexMask(TObject* grid, const String& fieldName, const String& regex, bool caseSensitive,
                         const String& errorMessage) {
  TStrings* list = kfGetRegexMasks(grid);
  if (!list) return;
  const int i = FindLineIgnoringCase(list, fieldName, kTab);
  // An empty regex means removing the entry; the case flag and the message go with it.
  if (regex.empty()) {
    if (i >= 0) list->Delete(i);
    return;
  }
  PutOrAppend(list, i, Join({fieldName, regex, Flag(caseSensitive), errorMessage}, kTab));
}

void kfGetControlTypeInfo(TObject* component, const String& fieldName, String& controlType, String& params) {
  controlType.clear();
  params.clear();
  TStrings* list = kfGetControlType(component);
  if (!list) return;
  const String sep(1, kSemicolon);
  for (Integer i = 0; i < list->GetCount(); ++i) {
    const String line = list->Get(i);
    int pos = 1;
    // The name must match exactly, and the loop does not stop at a hit, so the last matching line
    // decides.
    if (kfNextToken(line, sep, pos) != fieldName) continue;
    controlType = kfNextToken(line, sep, pos);
    // Takes the rest of the line with its separators: "City;Combo;a;b" gives the type Combo and
    // the parameters "a;b", cut after 255 characters. The 1-based position is reduced by one for
    // substr; -1 means nothing follows.
    params = pos > 0 ? line.substr(pos - 1, kMaxParamsLength) : String();
  }
}

void kfSetControlTypeEntry(TObject* component, const String& fieldName, const String& controlType,
                           const String& params) {
  TStrings* list = kfGetControlType(component);
  if (!list) return;
  const int i = FindLineIgnoringCase(list, fieldName, kSemicolon);
  if (i < 0) {
    list->Add(Join({fieldName, controlType, params}, kSemicolon));
    return;
  }
  // For an existing line, an empty type or "field" in any case means removing the entry.
  if (controlType.empty() || kfSameTextAscii(controlType, u"field")) {
    list->Delete(i);
    return;
  }
  // Keeps the field name as spelled in the stored line, not as passed in.
  list->Put(i, Join({FirstItem(list->Get(i), kSemicolon), controlType, params}, kSemicolon));
}

bool kfIsEditControlType(const String& keyword) {
  for (const char16_t* kind : {u"CustomEdit", u"LookupCombo", u"Combo", u"RichEdit"})
    if (kfSameTextAscii(keyword, kind)) return true;
  return false;
}

// Checks the cheap evidence first: the field must be a blob, then a RichEdit line in the data
// set's list settles it, and only on request are the contents read. A null field gives false.
bool kfIsRichEditField(TField* field, bool checkContents) {
  if (!dynamic_cast<TBlobField*>(field)) return false;
  TDataSet* dataSet = field->GetDataSet();
  if (TStrings* list = kfGetControlType(dataSet)) {
    const String prefix = field->GetFieldName() + u";RichEdit";
    for (Integer i = 0; i < list->GetCount(); ++i)
      if (list->Get(i).compare(0, prefix.size(), prefix) == 0) return true;
  }
  if (!checkContents) return false;
  // Wide memos are compared as text, since their two-byte characters would not match the
  // single-byte signature read below.
  if (field->GetDataType() == ftWideMemo) return StartsWithRtf(field->GetAsString());
  if (!dataSet) return false;
  std::unique_ptr<TStream> stream(dataSet->CreateBlobStream(field, bmRead));
  // Filled with spaces so that a short read, or no stream at all, cannot look like the signature.
  char head[5] = {' ', ' ', ' ', ' ', ' '};
  if (stream) stream->Read(head, sizeof head);
  return StartsWithRtf(AnsiToString(std::string_view(head, sizeof head)));
}

bool kfGetControlTypeControl(TObject* dialog, TComponent* owner, TField* field, TWinControl*& control) {
  control = nullptr;
  if (!field) return false;
  TStrings* list = nullptr;
  // The data set's list is used only if the dialog asks for it; the dialog's own list is the
  // fallback when that gives null.
  if (kfGetControlInfoInDataSet(dialog)) list = kfGetControlType(field->GetDataSet());
  if (!list) list = kfGetControlType(dialog);
  if (!list) return false;
  for (Integer i = 0; i < list->GetCount(); ++i) {
    const auto items = kfLineItems(list->Get(i), kSemicolon);
    if (items.size() < 2 || !kfEqualIgnoreCase(items[0], field->GetFieldName()) || !kfIsEditControlType(items[1]))
      continue;
    control = EditControlOfLine(items, owner);
    // The first fitting line decides; if its control cannot be found, later lines are not tried.
    return control != nullptr;
  }
  return false;
}

void kfUnbindControlTypeControls(TComponent* component) {
  TStrings* list = kfGetControlType(kfGetControlTypeComponent(component, nullptr));
  if (!list) return;
  TComponent* container = kfGetOwnerContainer(component);
  for (Integer i = 0; i < list->GetCount(); ++i) {
    if (TWinControl* control = EditControlOfLine(kfLineItems(list->Get(i), kSemicolon), container)) {
      kfSetControlDataSource(control, nullptr);
      kfSetControlDataField(control, String());
    }
  }
  // Cleared only after the loop, because the lines are what names the controls to detach.
  list->Clear();
}

String kfGetLookupLinkOfField(TObject* dataSet, const String& fieldName) {
  TStrings* fields = kfGetLookupFields(dataSet);
  TStrings* links = kfGetLookupLinks(dataSet);
  if (!fields || !links) return String();
  const int i = FindLineExact(fields, fieldName, kSemicolon);
  // The link shares its index with the field line; the bound covers a link list that is shorter.
  return i >= 0 && i < links->GetCount() ? links->Get(i) : String();
}

String kfGetLookupResultField(TObject* dataSet, const String& fieldName) {
  TStrings* fields = kfGetLookupFields(dataSet);
  if (!fields) return String();
  const int i = FindLineExact(fields, fieldName, kSemicolon);
  return i >= 0 ? Item(kfLineItems(fields->Get(i), kSemicolon), 3) : String();
}

void kfGetLookupEntry(TField* field, String& databaseName, String& tableName, String& links, String& resultField) {
  databaseName.clear();
  tableName.clear();
  links.clear();
  resultField.clear();
  if (!field) return;
  TDataSet* dataSet = field->GetDataSet();
  if (TStrings* fields = kfGetLookupFields(dataSet)) {
    for (Integer i = 0; i < fields->GetCount(); ++i) {
      const auto items = kfLineItems(fields->Get(i), kSemicolon);
      // Lines with fewer than five items are passed over and the search goes on.
      if (items[0] != field->GetFieldName() || items.size() < kLookupMinItems) continue;
      databaseName = items[1];
      tableName = items[2];
      resultField = items[3];
      TStrings* linkList = kfGetLookupLinks(dataSet);
      if (linkList && i < linkList->GetCount()) links = linkList->Get(i);
      return;
    }
  }
  // Without a usable line only the database name is filled in; the other results stay empty.
  databaseName = kfGetDatabaseName(dataSet);
}

bool kfLookupTableMatches(TObject* table, const std::vector<String>& items) {
  String tableName = Item(items, 2);
  // For lines of six or more items ending in N the table name is cut at its first dot, so
  // "cust.db" is compared as "cust".
  if (static_cast<int>(items.size()) >= kLongLookupItems && items.back() == u"N") {
    const size_t dot = tableName.find(u'.');
    if (dot != String::npos) tableName.erase(dot);
  }
  return kfGetDatabaseName(table) == Item(items, 1) && kfGetTableName(table) == tableName;
}

void kfRemoveObsoleteEntries(TDataSet* dataSet, TStrings* lookupFields, TStrings* lookupLinks, TStrings* controlType) {
  if (lookupFields) {
    // Runs backwards because a deletion shifts the later lines down. The link at the same index is
    // deleted too, which keeps the two lists parallel.
    for (Integer i = lookupFields->GetCount() - 1; i >= 0; --i) {
      if (kfHasField(dataSet, FirstItem(lookupFields->Get(i), kSemicolon))) continue;
      lookupFields->Delete(i);
      if (lookupLinks && i < lookupLinks->GetCount()) lookupLinks->Delete(i);
    }
  }
  if (controlType) {
    for (Integer i = controlType->GetCount() - 1; i >= 0; --i)
      if (!kfHasField(dataSet, FirstItem(controlType->Get(i), kSemicolon))) controlType->Delete(i);
  }
}

void kfGetSelectedFromFields(TDataSet* dataSet, TStrings* selected) {
  selected->Clear();
  if (!dataSet) return;
  for (int i = 0; i < dataSet->FieldCount(); ++i) {
    TField* f = dataSet->Fields()[i];
    if (!f->GetVisible()) continue;
    // Item order is name, width, label, as kfApplySelectedToFields expects it.
    selected->Add(Join({f->GetFieldName(), IntToStr(f->GetDisplayWidth()), f->GetDisplayLabel()}, kTab));
  }
}

void kfApplySelectedToFields(TDataSet* dataSet, const TStrings* selected) {
  if (!dataSet || !selected) return;
  dataSet->DisableControls();
  try {
    // Hides everything first, so fields that the list does not name end up hidden.
    for (int i = 0; i < dataSet->FieldCount(); ++i) dataSet->Fields()[i]->SetVisible(false);
    for (Integer i = 0; i < selected->GetCount(); ++i) {
      const auto items = kfLineItems(selected->Get(i), kTab);
      TField* f = dataSet->FindField(items[0]);
      if (!f) continue;
      // StrToInt raises an exception for a missing or non-numeric width; the catch block then
      // re-enables the controls before passing it on.
      f->SetDisplayWidth(StrToInt(Item(items, 1)));
      f->SetDisplayLabel(Item(items, 2));
      f->SetIndex(i);
      f->SetVisible(true);
    }
  } catch (...) {
    dataSet->EnableControls();
    throw;
  }
  dataSet->EnableControls();
}

bool kfFindFieldEntry(const TStrings* strings, const String& fieldName, int& index) {
  // A null list is reported as not found, with index -1.
  index = strings ? FindLineIgnoringCase(strings, fieldName, kTab) : -1;
  return index >= 0;
}

bool kfHasField(const TObject* obj, const String& fieldName) {
  const auto* dataSet = dynamic_cast<const TDataSet*>(obj);
  return dataSet && dataSet->FindField(fieldName) != nullptr;
}

bool kfIsCompletePictureValue(const String& picture, const String& value) {
  if (value.empty()) return true;
  TkfPictureValidator validator(picture, false);
  String text = value;
  // Only a complete match passes; a value that is merely a valid beginning fails.
  return validator.Picture(text, false) == prComplete;
}

// Stops at the first field whose value does not fit: moves the focus there, calls the handler,
// then throws. Empty values and read-only fields pass.
void kfValidatePictureMasks(TDataSet* table, const TkfInvalidValueEvent& onInvalidValue) {
  if (!table) return;
  for (int i = 0; i < table->FieldCount(); ++i) {
    TField* field = table->Fields()[i];
    String mask;
    bool autoFill, useMask;
    kfGetFieldPictureMask(table, field->GetFieldName(), true, mask, autoFill, useMask);
    if (mask.empty() || kfIsCompletePictureValue(mask, field->GetAsString()) || field->GetReadOnly()) continue;
    field->FocusControl();
    if (onInvalidValue) onInvalidValue(table, field);
    // Without global settings the message consists of the field's display name alone.
    const String text = kfGlobalIntl() ? kfGlobalIntl()->GetUserMessages()->PictureValidateError : String();
    throw EDatabaseError(text + field->GetDisplayName());
  }
}

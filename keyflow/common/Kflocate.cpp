#include "keyflow/common/Kflocate.h"

#include <memory>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "keyflow/common/KFDateScan.h"
#include "keyflow/common/KFDrawUtils.h"
#include "keyflow/common/KFFieldSearch.h"
#include "keyflow/common/KFIntl.h"
#include "keyflow/common/KFIntlTexts.h"
#include "keyflow/common/KFListFormats.h"
#include "keyflow/common/KFPropAccess.h"
#include "platform/data/DB.h"
#include "platform/data/DBFields.h"
#include "platform/data/DBTables.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/rtl/UnicodeCase.h"
#include "platform/rtl/Variants.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

namespace {

bool IsMemoField(const TField* field) {
  const TFieldType type = field->GetDataType();
  return type == ftMemo || type == ftFmtMemo || type == ftWideMemo;
}

bool IsNumericField(const TField* field) {
  const TFieldType type = field->GetDataType();
  return type == ftFloat || type == ftCurrency || type == ftBCD || type == ftFMTBcd;
}

bool IsStringField(const TField* field) { return dynamic_cast<const TStringField*>(field) != nullptr; }

// Whether a character of the text beyond ASCII has case forms.
bool KeyHasCaseBeyondAscii(const String& text) {
  for (Char c : text)
    if (c >= 0x80 && (FoldChar(c) != c || UnicodeUpperCase(String(1, c)) != String(1, c))) return true;
  return false;
}

bool StartsWithRtfText(const String& text) {
  return text.compare(0, 5, u"{\\rtf") == 0;
}

// Where `key` must stand in `text` (both already in the case compared).
// Exactly: the whole text; an empty key then matches an empty text only.
bool Holds(std::u16string_view text, std::u16string_view key, TkfLocateMatchType matchType) {
  switch (matchType) {
    case mtExactMatch:
      return text == key;
    case mtPartialMatchStart:
      return !key.empty() && text.substr(0, key.size()) == key;
    case mtPartialMatchAny:
      return !key.empty() && text.find(key) != std::u16string_view::npos;
  }
  return false;
}

// Equal as numbers: both texts valid number texts of the same value.
bool SameNumber(const String& text, double key) {
  double value = 0;
  return !text.empty() && TryStrToFloat(text, value) && value == key;
}

// The hourglass while a search runs; the default cursor after it.
class THourGlass {
 public:
  THourGlass() {
    if (Screen) Screen->SetCursor(crHourGlass);
  }
  ~THourGlass() {
    if (Screen) Screen->SetCursor(crDefault);
  }
  THourGlass(const THourGlass&) = delete;
  THourGlass& operator=(const THourGlass&) = delete;
};

// The record test of a scan: the key in the case compared, and a buffer the
// field texts are folded in, kept from record to record.
class TRecordTest {
 public:
  TRecordTest(TField* field, const String& key, TkfLocateMatchType matchType, bool caseSensitive)
      : FField(field), FKey(key), FMatchType(matchType), FCaseSensitive(caseSensitive) {
    FByNumber = matchType == mtExactMatch && IsNumericField(field) && !key.empty();
    FKeyIsNumber = FByNumber && kfIsValidFloatText(key);
    const std::type_info& kind = typeid(*field);
    FPlainText = kind == typeid(TStringField) || kind == typeid(TWideStringField);
    if (FKeyIsNumber) FKeyNumber = StrToFloat(key);
  }

  // The current record, read through the field's text (memos aside).
  bool Matches() {
    if (FPlainText) {
      // A text field's value is its text: read in place, folded into a buffer kept between records.
      const TDataValue& value = FField->ValueRef();
      const std::u16string_view text = value.IsString() ? std::u16string_view(value.Str()) : std::u16string_view();
      if (FCaseSensitive) return Holds(text, FKey, FMatchType);
      FText.assign(text.begin(), text.end());
      FoldCaseInPlace(FText);
      return Holds(FText, FKey, FMatchType);
    }
    FText = FField->GetAsString();
    // A number field compares exact values as numbers; a key that is no number matches none by number.
    if (FByNumber && FKeyIsNumber && !FText.empty()) return SameNumber(FText, FKeyNumber);
    if (!FCaseSensitive) FoldCaseInPlace(FText);
    return Holds(FText, FKey, FMatchType);
  }

 private:
  TField* FField;
  String FKey;
  TkfLocateMatchType FMatchType;
  bool FCaseSensitive;
  bool FPlainText = false;
  bool FByNumber = false;
  bool FKeyIsNumber = false;
  double FKeyNumber = 0;
  String FText;
};

// The active index of a Keyflow table when the engine may seek on it: its
// definition names fields and its first field is one of the table's.
struct TActiveIndex {
  bool Usable = false;
  String FirstField;
};

TActiveIndex ActiveIndexOf(TDataSet* dataSet) {
  TActiveIndex result;
  TObject* defsObject = nullptr;
  kfGetIndexDefs(dataSet, defsObject);
  auto* defs = dynamic_cast<TIndexDefs*>(defsObject);
  if (!defs) return result;
  defs->Update();
  const TIndexDef* def = defs->Find(kfGetIndexName(dataSet));
  if (!def) return result;
  const std::vector<String> fields = SplitFieldNames(def->Fields);
  if (fields.empty() || !dataSet->FindField(fields[0])) return result;
  result.Usable = true;
  result.FirstField = fields[0];
  return result;
}

// Whether the seek answered a found record (a Boolean; anything else is not).
bool SeekAnswer(const Variant& answer) { return VarToBoolDef(answer, false); }

enum class TSeek { None, Done, IndexOrdered };

// The seek of step 3 on a Keyflow table ordered on the field. Done: `found`
// is the result and nothing else happens; IndexOrdered: the scan may stop at
// the first record that does not match.
TSeek IndexSeek(bool fromBeginning, TDataSet* dataSet, TField* field, const String& key,
                TkfLocateMatchType matchType, bool caseSensitive, bool& found) {
  if (!kfObjectInheritsFrom(dataSet, u"TkfTable") || IsMemoField(field) || kfIsQueryTable(dataSet))
    return TSeek::None;
  const TActiveIndex index = ActiveIndexOf(dataSet);
  if (!index.Usable || !SameText(index.FirstField, field->GetFieldName())) return TSeek::None;
  // An index that ignores case as the search does, for the letters of every
  // script; one that folds ASCII letters only (the back end's own) keeps the
  // other case forms of a key's letters elsewhere in its order.
  auto* table = dynamic_cast<TTable*>(dataSet);
  const bool asciiFold = table && table->IndexFoldsAsciiOnly(0);
  const bool caseFits =
      kfIsActiveIndexCaseSensitive(dataSet) == caseSensitive && (caseSensitive || !asciiFold || !KeyHasCaseBeyondAscii(key));
  auto currentText = [&] {
    String text = field->GetAsString();
    if (!caseSensitive) FoldCaseInPlace(text);
    return text;
  };
  if (matchType == mtExactMatch) {
    if (!(currentText() != key || fromBeginning)) return TSeek::None;
    if (field->GetDataType() == ftBoolean) return TSeek::None;
    if (IsStringField(field) && !caseFits) return TSeek::None;
    found = SeekAnswer(kfGetVariableWithParams2(dataSet, u"FindKey", {TVarRec(key)}, {}));
    return TSeek::Done;
  }
  if (matchType != mtPartialMatchStart || !IsStringField(field) || !caseFits) return TSeek::None;
  const bool currentMatches = !dataSet->IsEmpty() && kfMatchText(field->GetAsString(), key, matchType, caseSensitive);
  if (!fromBeginning && currentMatches) return TSeek::IndexOrdered;
  if (!fromBeginning) {
    // In the index's order a key before the current record's text has no match after it. The
    // order is the index's collation (the case ignored where the index ignores it), not the
    // characters' codes: those would put "Ö" after "U" and send the search back before the record.
    TField* indexField = dataSet->FindField(index.FirstField);
    String current = indexField->GetAsString();
    if (!caseSensitive && !asciiFold) FoldCaseInPlace(current);
    const int order = asciiFold ? table->CompareIndexTexts(0, key, current)
                      : caseSensitive ? AnsiCompareStr(key, current)
                                      : AnsiCompareText(key, current);
    if (order < 0) {
      found = false;
      return TSeek::Done;
    }
  }
  kfGetVariableWithParams2(dataSet, u"FindNearest", {TVarRec(key)}, {});
  found = !dataSet->IsEmpty() && kfMatchText(field->GetAsString(), key, matchType, caseSensitive);
  return TSeek::Done;
}

// Whether the platform's Locate answers for the search (step 7).
bool UseDataSetLocate(TDataSet* dataSet, TField* field, TkfLocateMatchType matchType, bool useLocateMethod) {
  if (matchType == mtPartialMatchAny || IsMemoField(field) || field->GetCalculated() || field->GetLookup())
    return false;
  if (useLocateMethod) return true;
  const TkfIntl* intl = kfGlobalIntl();
  const bool adoLocate = intl && intl->GetADO() && intl->GetADO()->UseLocateWhenFindingValue;
  return adoLocate && kfObjectInheritsFrom(dataSet, u"TCustomADODataSet");
}

// Whether the database can be asked for the first record whose text field
// holds the key (a condition on the table, the rows it selects read instead
// of every row): a table of the engine and a text field of the table.
bool BackEndReads(TDataSet* dataSet, TField* field) {
  return kfObjectInheritsFrom(dataSet, u"TBDEDataSet") && field->GetFieldKind() == fkData && IsStringField(field);
}

// Whether it can also answer a search for the text or its start: the
// engine's Locate folds the case of every script as this search does.
bool BackEndAnswers(TDataSet* dataSet, TField* field, const String&, bool) { return BackEndReads(dataSet, field); }

// A hidden control that turns a rich-text memo into the text a reader sees.
std::unique_ptr<TRichEdit> MakeConverter() {
  TWinControl* parent = Screen ? Screen->GetActiveForm() : nullptr;
  auto edit = std::make_unique<TRichEdit>(nullptr);
  edit->SetVisible(false);
  if (parent) edit->SetParent(parent);
  return edit;
}

}  // namespace

bool kfMatchText(const String& fieldText, const String& key, TkfLocateMatchType matchType, bool caseSensitive) {
  if (caseSensitive) return Holds(fieldText, key, matchType);
  return Holds(FoldCase(fieldText), FoldCase(key), matchType);
}

bool kfMatchMemo(TField* field, const String& key, TRichEdit* richEdit, bool caseSensitive,
                 TkfLocateMatchType matchType) {
  if (key.empty() || !field) return false;
  String text = field->GetAsString();
  // Only rich text goes through the control: plain text stays as it is, whatever its characters.
  if (richEdit && StartsWithRtfText(text)) {
    TStringStream* stream = nullptr;
    std::unique_ptr<TStringStream> owned;
    kfRichTextToPlainText(richEdit->GetParent(), text, stream, richEdit);
    owned.reset(stream);
  }
  if (!caseSensitive) {
    FoldCaseInPlace(text);
    return Holds(text, FoldCase(key), matchType);
  }
  return Holds(text, key, matchType);
}

bool kfLocateRecord(bool fromBeginning, TDataSet* dataSet, const String& fieldName, const String& searchValue,
                    TkfLocateMatchType matchType, bool caseSensitive, bool useLocateMethod) {
  if (!dataSet) return false;
  dataSet->CheckBrowseMode();
  TField* field = dataSet->FindField(fieldName);
  if (!field) {
    MessageDlg(u"Field " + fieldName + u" not found.", mtWarning, TMsgDlgButtons{mbOK});
    return false;
  }
  const String key = caseSensitive ? searchValue : FoldCase(searchValue);

  bool found = false;
  const TSeek seek = IndexSeek(fromBeginning, dataSet, field, key, matchType, caseSensitive, found);
  if (seek == TSeek::Done) return found;
  const bool indexOrdered = seek == TSeek::IndexOrdered;

  const bool memo = IsMemoField(field);
  TBookmark start = dataSet->GetBookmark();
  std::unique_ptr<TRichEdit> converter;
  bool controlsDisabled = false;
  auto cleanUp = [&] {
    if (controlsDisabled) dataSet->EnableControls();
    controlsDisabled = false;
    if (!found && !start.empty() && dataSet->GetActive()) dataSet->GotoBookmark(start);
    dataSet->FreeBookmark(start);
    converter.reset();
  };
  try {
    THourGlass hourGlass;
    if (fromBeginning) dataSet->First();
    if (memo && kfIsRichEditField(field, true)) converter = MakeConverter();
    TRecordTest test(field, key, matchType, caseSensitive);
    auto matches = [&] {
      if (!memo) return test.Matches();
      // A memo column may hold rich text in later records only: those are read as text too.
      if (!converter && StartsWithRtfText(field->GetAsString())) converter = MakeConverter();
      return kfMatchMemo(field, key, converter.get(), caseSensitive, matchType);
    };

    if (fromBeginning && !dataSet->IsEmpty()) found = matches();
    if (!found && memo) {
      dataSet->DisableControls();
      controlsDisabled = true;
      for (dataSet->Next(); !dataSet->GetEOF(); dataSet->Next())
        if ((found = matches())) break;
    } else if (!found) {
      if (field->GetCalculated() || field->GetLookup() || !kfObjectInheritsFrom(dataSet, u"TBDEDataSet")) {
        dataSet->DisableControls();
        controlsDisabled = true;
      }
      if (fromBeginning && matchType != mtPartialMatchAny &&
          (UseDataSetLocate(dataSet, field, matchType, useLocateMethod) ||
           BackEndAnswers(dataSet, field, key, caseSensitive))) {
        TLocateOptions options;
        if (!caseSensitive) options.Include(loCaseInsensitive);
        if (matchType == mtPartialMatchStart) options.Include(loPartialKey);
        found = dataSet->Locate(fieldName, TDataValue(searchValue), options);
      } else if (fromBeginning && matchType == mtPartialMatchAny && !key.empty() && BackEndReads(dataSet, field)) {
        // The database reads only the rows whose text may hold the key; each is tested here.
        found = dataSet->LocateContaining(field, key, !caseSensitive, [&] { return test.Matches(); });
      } else {
        for (dataSet->Next(); !dataSet->GetEOF(); dataSet->Next()) {
          if ((found = test.Matches())) break;
          if (indexOrdered) break;
        }
      }
    }
    if (found) {
      dataSet->UpdateCursorPos();
      dataSet->Resync(TResyncMode{rmExact, rmCenter});
    }
  } catch (...) {
    try {
      cleanUp();
    } catch (...) {
    }
    throw;
  }
  cleanUp();
  return found;
}

bool kfLocateValue(TDataSet* dataSet, const String& value, const String& fieldName, TkfLocateMatchType matchType,
                   bool caseSensitive) {
  if (!dataSet) return false;
  if (TField* field = dataSet->FindField(fieldName); field && !dataSet->IsEmpty()) {
    const String current = field->GetAsString();
    if (caseSensitive ? current == value : SameText(current, value)) return true;
  }
  return kfLocateRecord(true, dataSet, fieldName, value, matchType, caseSensitive, false);
}

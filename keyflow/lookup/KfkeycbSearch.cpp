// TkfIncrementalSearch, the search edit of unit Kfkeycb. Typing restarts a
// delay timer; when it fires, the dataset is moved to the first record that
// begins with the text, by the road its kind allows.
#include <algorithm>

#include "keyflow/common/KFDrawUtils.h"
#include "keyflow/common/KFEditFrame.h"
#include "keyflow/common/KFFieldSearch.h"
#include "keyflow/common/KFIntl.h"
#include "keyflow/common/KFListFormats.h"
#include "keyflow/common/KFPropAccess.h"
#include "keyflow/common/KFStrings.h"
#include "keyflow/common/Kflocate.h"
#include "keyflow/lookup/Kfkeycb.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/data/DBTables.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/rtl/UnicodeCase.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/rtl/Variants.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrlsTimer.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"

// Searches a dataset for the text typed into an edit. A released key or a typed character restarts
// a timer; when it fires, the search picks a road by the dataset's class, index and case setting,
// then reports the outcome to the after-search handler. With match text on, a hit writes the
// record's full value into the edit and selects the part beyond the typed characters. LastValue
// ties these steps together: it holds the text as the last search left it, so a completion is not
// searched again. The window methods keep border, transparency and painting in step with the
// focus.
ORV_ENUM_TYPEINFO(TkfSearchCaseSensitivity, u"kfcsAutoDetect", u"kfcsCaseSensitive", u"kfcsCaseInsensitive")

namespace {

// A local Keyflow table answers quicker than a server: it is searched after half the delay.
constexpr Cardinal kLocalTableDivisor = 2;
// Where the text of a frameless, unfocused edit starts.
constexpr int kPlainTextLeft = 2;
constexpr int kPlainTextTop = 1;
// The characters that separate the field names of a dBASE index expression.
const char16_t kExpressionSeparators[] = u")(+-*\\/";

// Tells whether a key release can have changed the text. 0x30 to 0x6F spans digits, letters and
// the numeric pad, and codes above 0x91 take in the punctuation keys. Arrow keys (0x25 to 0x28)
// and function keys (from 0x70) fall outside, so moving the caret starts no search.
bool IsSearchKey(WORD key) {
  return key == VK_BACK || key == VK_SPACE || key == VK_DELETE || (key >= 0x30 && key <= 0x6F) || key > 0x91;
}

// "Name;City" gives "Name". Without a semicolon, find returns npos and the whole string comes
// back.
String FirstItem(const String& s) { return s.substr(0, s.find(u';')); }

// Gives null when the dataset hands out no definitions or an object of another type, so callers
// test the result before use.
TIndexDefs* IndexDefsOf(const TObject* dataSet) {
  TObject* defs = nullptr;
  kfGetIndexDefs(dataSet, defs);
  return dynamic_cast<TIndexDefs*>(defs);
}

// The definition the dataset's IndexName names.
TIndexDef* NamedIndexDef(const TDataSet* dataSet) {
  TIndexDefs* defs = IndexDefsOf(dataSet);
  return defs ? defs->Find(kfGetIndexName(dataSet)) : nullptr;
}

// The count is tested first because a dataset without fields has no element 0; callers then get an
// empty name.
String FirstFieldName(const TDataSet* dataSet) {
  return dataSet->FieldCount() > 0 ? dataSet->Fields()[0]->GetFieldName() : String();
}

// The fields of the order in use: a table's key fields, else those of its active definition.
int ActiveIndexFieldCount(const TDataSet* dataSet) {
  if (const auto* table = dynamic_cast<const TTable*>(dataSet)) return table->GetIndexFieldCount();
  return kfGetActiveIndexFieldCount(dataSet);
}

TField* ActiveIndexField(const TDataSet* dataSet, int position) {
  // Positions count from zero: a table with two key fields answers for 0 and 1 and gives null from
  // 2 on.
  if (const auto* table = dynamic_cast<const TTable*>(dataSet))
    return position < table->GetIndexFieldCount() ? table->GetIndexField(position) : nullptr;
  return kfGetActiveIndexField(dataSet, position);
}

// A table's definitions are read from its back end when none are known yet.
void UpdateIndexDefs(TDataSet* dataSet) {
  // Query tables are left alone, and definitions already loaded are not read a second time.
  if (kfIsQueryTable(dataSet)) return;
  if (TIndexDefs* defs = IndexDefsOf(dataSet); defs && defs->Count() == 0) defs->Update();
}

// A text cut to the size of the string field it is searched in.
String FitToField(const TField* field, const String& text) {
  // Only text fields with a known size limit the text. With a size of 5, "Johnson" becomes
  // "Johns"; a number, or a null field, gets the text unchanged.
  if (!field || !IsTextFieldType(field->GetDataType()) || field->GetSize() <= 0) return text;
  return text.size() > static_cast<size_t>(field->GetSize()) ? text.substr(0, field->GetSize()) : text;
}

// A value that cannot be read as a boolean counts as false, so such a dataset takes the general
// road.
bool NamedFlag(TDataSet* dataSet, const String& name) { return VarToBoolDef(kfGetVariable(dataSet, name), false); }

// The hourglass while a dataset's own Locate runs.
class THourGlass {
 public:
  THourGlass() {
    if (Screen) Screen->SetCursor(crHourGlass);
  }
  // Runs on every way out of the scope, so a Locate that throws still gives the normal cursor
  // back.
  ~THourGlass() {
    if (Screen) Screen->SetCursor(crDefault);
  }
  // A copy would reset the cursor at its own end, while the first guard's work still runs.
  THourGlass(const THourGlass&) = delete;
  THourGlass& operator=(const THourGlass&) = delete;
};

using TMethodIsValidIndexField = std::function<bool(const String& fieldName, bool caseSensitive)>;

// A query's answer whether it can Locate on the field through an index of that case rule.
bool AskValidIndexField(TDataSet* query, const String& fieldName, bool caseSensitive) {
  // The method is looked up by name, so this unit needs no knowledge of the query's class. The
  // pointer form of any_cast gives null instead of throwing when the stored type is not exactly
  // this function type; a query without a fitting method thus answers false.
  TMethod m = MethodAddress(query, u"MethodIsValidIndexField");
  const auto* f = m.Assigned() ? std::any_cast<TMethodIsValidIndexField>(&m.Code) : nullptr;
  return f && *f && (*f)(fieldName, caseSensitive);
}

// The field of a dBASE expression index a search without a search field goes to.
String ExpressionField(TDataSet* dataSet, const TIndexDef& def) {
  // Cuts the upper-cased expression at the separators and returns the first piece that names a
  // field. For "UPPER(NAME)+CITY", "UPPER" is no field and is dropped, and "NAME" ends the search
  // before "CITY" is read.
  const String expression = AnsiUpperCase(def.Fields);
  String token;
  auto flush = [&]() -> String {
    const String name = Trim(token);
    // Emptied before the name is tested, so a rejected word does not run into the next one.
    token.clear();
    return !name.empty() && dataSet->FindField(name) ? name : String();
  };
  for (Char c : expression) {
    if (String(kExpressionSeparators).find(c) == String::npos) {
      token += c;
      continue;
    }
    if (String name = flush(); !name.empty()) return name;
  }
  // The last piece has no separator after it. An index on plain "CODE" is recognised only here; if
  // nothing fits, the result is empty.
  return flush();
}

}  // namespace

// Each string is the public name of a property, so changing one changes how the property is
// addressed even when getter and setter stay.
ORV_COMPONENT_IMPL_PUBLISHED(TkfIncrementalSearch, TCustomEdit) {
  using E = TkfIncrementalSearch;
  p.Object("DataSource", &E::GetDataSource, &E::SetDataSource)
      .Event("OnAfterSearch", &E::OnAfterSearch)
      .Bool("ShowMatchText", &E::GetShowMatchText, &E::SetShowMatchText, false)
      .Str("SearchField", &E::GetSearchField, &E::SetSearchField)
      .Str("PictureMask", &E::GetPictureMask, &E::SetPictureMask)
      .Bool("PictureMaskAutoFill", &E::GetPictureMaskAutoFill, &E::SetPictureMaskAutoFill, true)
      .Bool("PictureMaskFromField", &E::GetPictureMaskFromField, &E::SetPictureMaskFromField, false)
      .Object("Frame", &E::GetFrame, &E::SetFrame)
      .Int("SearchDelay", &E::GetSearchDelay, &E::SetSearchDelay, 0)
      .Enum("CaseSensitivity", &E::GetCaseSensitivity, &E::SetCaseSensitivity, kfcsAutoDetect)
      .Event("OnPerformCustomSearch", &E::OnPerformCustomSearch)
      .Object("Controller", &E::GetController, &E::SetController)
      .Bool("DisableThemes", &E::GetDisableThemes, &E::SetDisableThemes, false)
      .Bool("AutoSelect", &E::GetAutoSelect, &E::SetAutoSelect, true)
      .Enum("CharCase", &E::GetCharCase, &E::SetCharCase, ecNormal)
      .Int("MaxLength", &E::GetMaxLength, &E::SetMaxLength, 0)
      .Bool("ReadOnly", &E::GetReadOnly, &E::SetReadOnly, false);
}
// Form data creates it by its class name.
ORV_UNIT(TkfIncrementalSearchClass, UnitLevel::KeyflowEdits, 5,
         [] { RegisterClass(TkfIncrementalSearch::StaticClass()); },
         [] { UnRegisterClass(TkfIncrementalSearch::StaticClass()); });

TkfIncrementalSearch::TkfIncrementalSearch(TComponent* AOwner)
    : TCustomEdit(AOwner), FDataLink(std::make_unique<TDataLink>()), FFrame(std::make_unique<TkfEditFrame>(this)) {
  // A picture mask looks at each character before the edit types it.
  FTypeAfterKeyPress = true;
  // Owned by this component, which is why the destructor stops the timer but does not delete it.
  FTimer = new TTimer(this);
  FTimer->SetEnabled(false);
  FTimer->SetInterval(FTimerInterval);
  FTimer->SetOnTimer([this](TObject* sender) { OnEditTimerEvent(sender); });
  SetText(String());
}

TkfIncrementalSearch::~TkfIncrementalSearch() {
  // Stopped first, so no tick can start a search while the controller and the data link are being
  // taken apart.
  FTimer->SetEnabled(false);
  kfSetController(FController, nullptr, this);
  FDataLink->SetDataSource(nullptr);
}

void TkfIncrementalSearch::SetDataSource(TDataSource* value) {
  // The old source is released before the new one is asked for notice. Setting the same source
  // again therefore removes the request and renews it.
  if (TDataSource* old = FDataLink->GetDataSource()) old->RemoveFreeNotification(this);
  FDataLink->SetDataSource(value);
  if (value) value->FreeNotification(this);
}

void TkfIncrementalSearch::SetSearchField(const String& ASearchField) { FSearchField = ASearchField; }

void TkfIncrementalSearch::SetFrame(TkfEditFrame* value) {
  // Value's settings are copied into the frame this edit owns; null is ignored, so FFrame stays
  // valid after construction.
  if (value) FFrame->Assign(value);
}

void TkfIncrementalSearch::SetController(TkfController* value) {
  kfSetController(FController, value, this);
  if (!FController) return;
  FFrame->Assign(FController->GetFrame());
  // Border and transparency bits are decided in CreateParams, so an existing window must be built
  // again to take up the controller's frame.
  if (HandleAllocated()) RecreateWnd();
}

void TkfIncrementalSearch::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomEdit::Notification(AComponent, Operation);
  // Only removal matters here: pointers to a dying controller or data source are dropped before
  // anything can use them.
  if (Operation != opRemove) return;
  if (AComponent == FController) FController = nullptr;
  if (AComponent == GetDataSource()) FDataLink->SetDataSource(nullptr);
}

void TkfIncrementalSearch::Clear() {
  TCustomEdit::Clear();
  // With both texts empty, a tick still pending ends without a search, and typing the same word
  // again counts as new.
  LastValue.clear();
}

// ---- typing

void TkfIncrementalSearch::KeyUp(WORD& Key, TShiftState Shift) {
  TCustomEdit::KeyUp(Key, Shift);
  // A release that left the text as last searched, or came from a key that cannot edit, starts
  // nothing.
  if (GetText() == LastValue || !IsSearchKey(Key)) return;
  if (FShowMatchText && (Key == VK_BACK || Key == VK_DELETE)) {
    // Taking back a completed text searches nothing; emptied, a narrowed table shows all again.
    TDataSet* ds = FDataLink->GetDataSet();
    if (ds && kfObjectInheritsFrom(ds, u"TkfTable") && NamedFlag(ds, u"NarrowSearch") && GetText().empty())
      kfSetVariable(ds, u"FastCancelRange", Variant());
    // A search here would find the same record again and put back the characters just deleted.
    // Backspace reaches KeyPress as character 8, below its limit of 32, so it schedules nothing
    // there either.
    return;
  }
  ScheduleSearch();
}

void TkfIncrementalSearch::ScheduleSearch() {
  // Stopped before the checks, so no old tick fires while a warning is open, and the delay counts
  // from the latest key.
  FTimer->SetEnabled(false);
  if (!GetDataSource()) {
    MessageDlg(u"DataSource not defined - object " + GetName(), mtWarning, TMsgDlgButtons{mbOK});
    return;
  }
  TDataSet* ds = GetDataSource()->GetDataSet();
  if (!ds) {
    MessageDlg(u"Dataset not defined for DataSource", mtWarning, TMsgDlgButtons{mbOK});
    return;
  }
  // A SearchDelay other than zero wins over everything. Otherwise an active local Keyflow table
  // gets half the interval: were FTimerInterval 500, it would wait 250.
  Cardinal interval = FTimerInterval;
  if (FSearchDelay != 0)
    interval = static_cast<Cardinal>(FSearchDelay);
  else if (ds->GetActive() && kfObjectInheritsFrom(ds, u"TkfTable") && !kfObjectInheritsFrom(ds, u"TClientDataSet") &&
           !NamedFlag(ds, u"IsSQLBased"))
    interval = FTimerInterval / kLocalTableDivisor;
  FTimer->SetInterval(interval);
  FTimer->SetEnabled(true);
}

void TkfIncrementalSearch::OnEditTimerEvent(TObject*) {
  // The timer works as a one-shot; it runs again only after ScheduleSearch.
  if (FTimer->GetEnabled()) FTimer->SetEnabled(false);
  if (GetText() == LastValue) return;
  FindValue();
  // Stored after the search because FindValue may have completed the text: "Jo" filled up to
  // "Johnson" leaves "Johnson" here. The same text is not tried again, even when the dataset was
  // closed and no search took place.
  LastValue = GetText();
}

void TkfIncrementalSearch::KeyPress(Char& Key) {
  TCustomEdit::KeyPress(Key);
  // Key is changed in place. The test below sees what the mask left, so a character cleared to
  // zero starts no search.
  ShapeTypedChar(Key);
  // A character that comes without a key release (a letter no key of the
  // keyboard makes, text from an input method) is searched as a typed key is.
  // (The warnings about a missing data set stay with the key release.)
  if (Key >= 32 && GetDataSource() && GetDataSource()->GetDataSet()) ScheduleSearch();
}

void TkfIncrementalSearch::ShapeTypedChar(Char& Key) {
  if (!FPictureMask.empty()) {
    // The edit's own mask settles the matter; the field's mask is fetched only when this one is
    // empty and PictureMaskFromField is on.
    kfPictureMaskKeyPress(this, FPictureMask, FPictureMaskAutoFill, Key);
    return;
  }
  if (!FPictureMaskFromField) return;
  TDataSet* ds = FDataLink->GetDataSet();
  if (!ds) return;
  String mask;
  bool autoFill = FPictureMaskAutoFill;
  bool usePictureMask = true;
  kfGetFieldPictureMask(ds, EffectiveSearchField(), true, mask, autoFill, usePictureMask);
  // An empty mask means the field has no say, and the character passes as typed.
  if (!mask.empty()) kfPictureMaskKeyPress(this, mask, FPictureMaskAutoFill, Key);
}

// Names the field whose mask applies. On a table with an active index the index's first field
// wins, even over SearchField. Elsewhere SearchField comes first, then the first field of the
// named index, then the first field of the dataset.
String TkfIncrementalSearch::EffectiveSearchField() {
  TDataSet* ds = FDataLink->GetDataSet();
  // A closed dataset has no order to consult, so the name is returned as set, possibly empty.
  if (!ds || !ds->GetActive()) return FSearchField;
  String name = FSearchField;
  if (!kfObjectInheritsFrom(ds, u"TBDEDataSet") && name.empty())
    if (const TIndexDef* def = NamedIndexDef(ds)) name = FirstItem(def->Fields);
  if (kfObjectInheritsFrom(ds, u"TTable")) {
    UpdateIndexDefs(ds);
    if (ActiveIndexFieldCount(ds) == 0) return !FSearchField.empty() ? FSearchField : FirstFieldName(ds);
    const TField* first = ActiveIndexField(ds, 0);
    return first ? first->GetFieldName() : String();
  }
  return !name.empty() ? name : FirstFieldName(ds);
}

// ---- the search

void TkfIncrementalSearch::DoPerformCustomSearch(const String& SearchField, const String& SearchValue,
                                                 bool PerformLookup, bool& Found) {
  // Without a handler Found keeps the value the caller gave it.
  if (OnPerformCustomSearch)
    OnPerformCustomSearch(this, FDataLink->GetDataSet(), SearchField, SearchValue, PerformLookup, Found);
}

void TkfIncrementalSearch::FindValue() {
  TDataSet* ds = FDataLink->GetDataSet();
  // A custom handler may work on a closed dataset; the built-in roads need it open.
  if (!ds || !(OnPerformCustomSearch || ds->GetActive())) return;
  const String text = GetText();
  // f ends up as the field or field list that was searched, and the completion at the end reads
  // the record through it. A road that searches another field must set f too.
  String f = FSearchField;
  TIndexDefs* defs = IndexDefsOf(ds);
  // Tells the completion that f names the searched field, even if it is empty; otherwise an empty
  // f stands for the first field of the active index.
  bool byLocate = false;
  bool found = false;

  bool cs = false;
  if (!kfObjectInheritsFrom(ds, u"TBDEDataSet")) {
    if (text.empty()) {
      // An emptied edit goes back to the first record and returns before either event is raised.
      // BDE datasets skip this block and search for the empty text.
      ds->First();
      return;
    }
    if (const TIndexDef* def = NamedIndexDef(ds)) {
      // Under automatic detection the index decides the case rule, so the search compares as the
      // index does.
      cs = !def->Options.Contains(ixCaseInsensitive);
      if (f.empty()) f = FirstItem(def->Fields);
    }
  }
  if (FCaseSensitivity == kfcsCaseSensitive) cs = true;
  if (FCaseSensitivity == kfcsCaseInsensitive) cs = false;
  // cl differs from cs only under automatic detection: a case-sensitive index then gives cs true
  // but cl false. Explicit settings make both the same.
  const bool cl = FCaseSensitivity == kfcsAutoDetect ? false : cs;
  const TLocateOptions locateOptions =
      cs ? TLocateOptions{loPartialKey} : TLocateOptions{loCaseInsensitive, loPartialKey};

  if (OnPerformCustomSearch) {
    f = !FSearchField.empty() ? FSearchField : FirstFieldName(ds);
    // The handler gets the text cut to the field's size and answers through found, which starts as
    // false.
    DoPerformCustomSearch(f, FitToField(ds->FindField(f), text), false, found);
  } else if (kfObjectInheritsFrom(ds, u"TTable")) {
    UpdateIndexDefs(ds);
    const bool keyflow = kfObjectInheritsFrom(ds, u"TkfTable");
    // Looked up after UpdateIndexDefs, because the list may have been empty until then.
    const TIndexDef* named = defs ? defs->Find(kfGetIndexName(ds)) : nullptr;
    if (kfIsQueryTable(ds) && ActiveIndexFieldCount(ds) == 0) {
      byLocate = true;
      // With no active index fields there is no key order to search by, so the value is located on
      // a named field.
      f = !FSearchField.empty() ? FSearchField : FirstFieldName(ds);
      found = kfLocateValue(ds, text, f, mtPartialMatchStart, cl);
    } else if (keyflow && NamedFlag(ds, u"isDBaseTable") && named && named->Options.Contains(ixExpression)) {
      f = !FSearchField.empty() ? FSearchField : ExpressionField(ds, *named);
      TField* field = ds->FindField(f);
      if (!kfIsValidTextForField(field, text)) return;
      // An expression index has no plain key field to search by. EditKey opens the key buffer, so
      // the assignment below fills the search key and not the current record.
      kfSetVariable(ds, u"EditKey", Variant());
      field->SetAsString(text);
      kfSetVariable(ds, u"GotoNearest", Variant());
      // GotoNearest stops at a record even without a match, so the field's text is compared with
      // the typed text to tell a hit from a neighbour.
      found = StartsWithFolded(field->GetText(), text);
    } else if (FSearchField.find(u';') != String::npos && text.find(u';') != String::npos &&
               text.find(u';') < text.size() - 1) {
      // Several values, as "Smith;Jo" for "Name;First". The first semicolon must have something
      // after it: "Smith;" has it at position 5 of 6 characters, fails the test and is not split
      // here.
      const std::vector<String> names = kfLineItems(FSearchField, u';');
      const std::vector<String> items = kfLineItems(text, u';');
      std::vector<TDataValue> values;
      // Each value is cut to its own field. Values beyond the last name stay whole and are dropped
      // below.
      for (size_t i = 0; i < items.size(); ++i)
        values.emplace_back(FitToField(i < names.size() ? ds->FindField(names[i]) : nullptr, items[i]));
      // Fewer texts than fields search on the leading fields only.
      String keyFields;
      // Locate needs as many values as names: "A;B;C" searched with two texts becomes "A;B" with
      // two values.
      for (size_t i = 0; i < std::min(names.size(), values.size()); ++i) keyFields += (i ? u";" : u"") + names[i];
      values.resize(std::min(names.size(), values.size()));
      found = ds->Locate(keyFields, values, locateOptions);
    } else {
      // Zero means either that SearchField is the first index field or that it is not in the
      // index. The condition below therefore also compares the first field's name.
      int h = 0;
      const int count = ActiveIndexFieldCount(ds);
      for (int i = 0; i < count; ++i)
        if (const TField* field = ActiveIndexField(ds, i); field && SameText(field->GetFieldName(), FSearchField))
          h = i;
      const TField* first = count > 0 ? ActiveIndexField(ds, 0) : nullptr;
      // kfSearchNearest is given no case rule, so an explicit case setting goes to kfLocateValue,
      // which receives cs.
      if (count > 0 && FCaseSensitivity == kfcsAutoDetect &&
          (h >= 1 || FSearchField.empty() || (first && SameText(first->GetFieldName(), FSearchField)))) {
        FieldNo = h;
        found = kfSearchNearest(ds, text, h);
      } else {
        // Without a search field the records are searched on the field they are ordered by.
        f = !FSearchField.empty() ? FirstItem(FSearchField) : first ? first->GetFieldName() : FirstFieldName(ds);
        byLocate = true;
        found = kfLocateValue(ds, text, f, mtPartialMatchStart, cs);
      }
    }
  } else {
    byLocate = true;
    if (f.empty()) {
      // Without a search field, the field the records are ordered by is preferred to the first
      // field.
      const std::vector<String> ordered = SplitFieldNames(kfGetIndexFieldNames(ds));
      f = !ordered.empty() ? ordered[0] : FirstFieldName(ds);
    }
    if (!kfIsValidSearchText(ds->FindField(f), text)) {
      // Text the field cannot take counts as a miss, and OnAfterSearch still hears of it.
      found = false;
    } else if (const TkfIntl* intl = kfGlobalIntl(); intl && intl->UseLocateMethodForSearch) {
      if (kfObjectInheritsFrom(ds, u"TkfQuery")) {
        if (NamedFlag(ds, u"IsLiveQuery") && NamedFlag(ds, u"IsParameterizedQuery")) {
          found = kfLocateValue(ds, text, f, mtPartialMatchStart, false);
        } else {
          // Declared outside the try block, so the hourglass also covers the second attempt in the
          // handler.
          THourGlass busy;
          try {
            // A case-insensitive index is asked for first, then a case-sensitive one. With
            // neither, or when Locate throws, kfLocateValue does the work.
            if (AskValidIndexField(ds, f, false))
              found = ds->Locate(f, TDataValue(text), {loCaseInsensitive, loPartialKey});
            else if (AskValidIndexField(ds, f, true))
              found = ds->Locate(f, TDataValue(text), {loPartialKey});
            else
              found = kfLocateValue(ds, text, f, mtPartialMatchStart, false);
          } catch (const Exception&) {
            found = kfLocateValue(ds, text, f, mtPartialMatchStart, false);
          }
        }
      } else {
        THourGlass busy;
        const bool bdeAuto = kfObjectInheritsFrom(ds, u"TBDEDataSet") && FCaseSensitivity == kfcsAutoDetect;
        found = ds->Locate(f, TDataValue(text),
                           bdeAuto ? TLocateOptions{loCaseInsensitive, loPartialKey} : locateOptions);
      }
    } else {
      found = kfLocateValue(ds, text, f, mtPartialMatchStart, cl);
    }
  }

  // Raised on hit and miss alike, and before any completion, so the handler still sees the text as
  // typed.
  if (OnAfterSearch) OnAfterSearch(this, found);

  if (!FShowMatchText || !found) return;
  const String typed = text;
  String completed;
  if (f.empty() && !byLocate) {
    if (const TField* field = ActiveIndexField(ds, 0)) completed = field->GetText();
  } else {
    // A list of fields is joined with semicolons, the form in which several values are typed. A
    // field that is not found leaves its place empty.
    const std::vector<String> names = kfLineItems(f, u';');
    for (size_t i = 0; i < names.size(); ++i) {
      const TField* field = ds->FindField(names[i]);
      completed += (i ? u";" : u"") + (field ? field->GetText() : String());
    }
  }
  SetText(completed);
  // The added part is selected so that the next character replaces it. "Jo" completed to "Johnson"
  // selects 5 characters from position 2.
  SetSelStart(static_cast<int>(typed.size()));
  SetSelLength(static_cast<int>(completed.size()) - static_cast<int>(typed.size()));
}

// ---- window and painting

bool TkfIncrementalSearch::FrameEnabled() const { return FFrame->GetEnabled(); }

// The form designer always sees the edit opaque.
bool TkfIncrementalSearch::FrameTransparent() const {
  return FFrame->GetTransparent() && FFrame->GetEnabled() && !ComponentState().Contains(csDesigning);
}

// The edit's own border is given up while the frame is on, so the two are not drawn over each
// other.
bool TkfIncrementalSearch::DrawsBorder() const { return !FrameEnabled() && TCustomEdit::DrawsBorder(); }

void TkfIncrementalSearch::CreateParams(TCreateParams& Params) {
  TCustomEdit::CreateParams(Params);
  if (FrameEnabled()) {
    Params.Style &= ~WS_BORDER;
    Params.ExStyle &= ~WS_EX_CLIENTEDGE;
  }
  // CreateTransparent is off while the edit has the focus, so a window built then stays opaque.
  if (FrameTransparent() && FFrame->CreateTransparent) Params.ExStyle |= WS_EX_TRANSPARENT;
}

void TkfIncrementalSearch::CreateWnd() {
  TCustomEdit::CreateWnd();
  // The height is settled before SetEditRect, which measures the client area.
  if (GetBorderStyle() == bsNone && GetAutoSize()) FFrame->AdjustHeight();
  SetEditRect();
  if (FrameTransparent()) kfClearClipChildren(this);
}

void TkfIncrementalSearch::SetEditRect() {
  if (!FrameEnabled() || !HandleAllocated()) return;
  TRect loc{0, 0, GetClientWidth() - 1, GetClientHeight() + 1};
  FFrame->GetEditRectForFrame(loc);
  // The frame has narrowed the rectangle to leave room for its edges. This message sets it without
  // a repaint.
  SendMessage(GetHandle(), EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&loc));
}

void TkfIncrementalSearch::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case WM_SETFOCUS: {
      SetEditRect();
      FFocused = true;
      // Read before the base class handles the message. With the left button down a click brought
      // the focus, and selecting everything would undo the caret position it chose.
      const bool leftDown = GetKeyState(VK_LBUTTON) < 0;
      TCustomEdit::Dispatch(M);
      if (GetAutoSelect() && !leftDown) SelectAll();
      if (FrameTransparent()) {
        FFrame->CreateTransparent = false;
        // The bit is taken off the live window, so the edit is opaque while typing without being
        // built again.
        SetWindowLong(GetHandle(), GWL_EXSTYLE, GetWindowLong(GetHandle(), GWL_EXSTYLE) & ~WS_EX_TRANSPARENT);
        Invalidate();
      }
      if (FrameEnabled()) Invalidate();
      return;
    }
    case WM_KILLFOCUS:
      TCustomEdit::Dispatch(M);
      FFocused = false;
      if (FrameTransparent()) {
        // Set before RecreateWnd, because CreateParams reads it to put the transparent bit back.
        FFrame->CreateTransparent = true;
        RecreateWnd();
      }
      if (FrameEnabled()) {
        Invalidate();
        InvalidateTransparentArea(this, true);
      }
      return;
    case WM_ERASEBKGND:
      if (FrameTransparent() && !FFocused) {
        // A result of 1 tells Windows the background is done, so what lies behind the edit stays
        // visible.
        M.Result = 1;
        return;
      }
      break;
    default:
      break;
  }
  TCustomEdit::Dispatch(M);
}

void TkfIncrementalSearch::CMFontChanged(TMessage& M) {
  TCustomEdit::CMFontChanged(M);
  if (FrameEnabled() && HandleAllocated()) SendMessage(GetHandle(), EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
}

void TkfIncrementalSearch::Paint() {
  // The base class paints a focused or frameless edit; only a framed edit without focus draws its
  // own text.
  if (!FrameEnabled() || FFocused) {
    TCustomEdit::Paint();
    if (FrameEnabled()) PaintEditFrame(this, FFrame.get(), GetCanvas(), FFocused);
    return;
  }
  PaintUnfocused();
  PaintEditFrame(this, FFrame.get(), GetCanvas(), false);
}

void TkfIncrementalSearch::PaintUnfocused() {
  TCanvas* canvas = GetCanvas();
  TColor fontColor = GetFont()->GetColor();
  // The disabled colour is skipped when it equals the background, or the text would vanish.
  // ColorToRGB resolves system colours first, so real colours are compared.
  if (!GetEnabled() && ColorToRGB(clInactiveCaption) != ColorToRGB(GetColor())) fontColor = clInactiveCaption;
  if (!FrameTransparent()) {
    canvas->GetBrush()->SetColor(FFrame->NonFocusColor != clNone ? FFrame->NonFocusColor : GetColor());
    canvas->FillRect(GetClientRect());
  }
  // These settings override the disabled colour too. A transparent frame without its own font
  // colour falls back to NonFocusFontColor.
  if (FrameTransparent() && FFrame->NonFocusTransparentFontColor != clNone)
    fontColor = FFrame->NonFocusTransparentFontColor;
  else if (FFrame->NonFocusFontColor != clNone)
    fontColor = FFrame->NonFocusFontColor;
  int left = kPlainTextLeft;
  int indent = kPlainTextTop;
  FFrame->GetFrameTextPosition(left, indent, false);
  canvas->GetFont()->Assign(GetFont());
  canvas->GetFont()->SetColor(fontColor);
  canvas->GetBrush()->SetStyle(bsClear);
  String shown = GetText();
  // Every character is replaced by the password character and the length stays, so the text itself
  // is not drawn.
  if (GetPasswordChar() != 0) shown.assign(shown.size(), GetPasswordChar());
  canvas->TextOut(left, indent, shown);
  // The frame is painted next on the same canvas and must not inherit the clear brush.
  canvas->GetBrush()->SetStyle(bsSolid);
}

// The lookup combo's search on the typed text: a Keyflow table is searched
// through its index and its named services, any other data set record by
// record; the application can take the search over.
#include <algorithm>
#include <optional>

#include "keyflow/common/KFFieldSearch.h"
#include "keyflow/common/KFIntl.h"
#include "keyflow/common/KFPropAccess.h"
#include "keyflow/common/KFStrings.h"
#include "keyflow/common/Kflocate.h"
#include "keyflow/common/Kftable.h"
#include "keyflow/lookup/kfdblook.h"
#include "platform/data/DBEngine.h"
#include "platform/data/DBFields.h"
#include "platform/data/DBTables.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/rtl/UnicodeCase.h"
#include "platform/vcl/ExtCtrlsTimer.h"
#include "platform/vcl/Forms.h"
#include "platform/win/Messages.h"
#include "platform/win/WinUser.h"

namespace {

String FieldText(const TField* field) { return field ? field->GetText() : String(); }

// The hourglass cursor for the duration of a search.
class THourGlass {
 public:
  THourGlass() {
    if (Screen) {
      FOld = Screen->GetCursor();
      Screen->SetCursor(crHourGlass);
    }
  }
  ~THourGlass() {
    if (Screen) Screen->SetCursor(FOld);
  }
  // A copy would put the old cursor back a second time, possibly in the middle of a search.
  THourGlass(const THourGlass&) = delete;
  THourGlass& operator=(const THourGlass&) = delete;

 private:
  TCursor FOld = crDefault;
};

TkfLocateMatchType MatchType(bool partial) { return partial ? mtPartialMatchStart : mtExactMatch; }

std::vector<TVarRec> VarRecs(const std::vector<String>& values) {
  std::vector<TVarRec> recs;
  recs.reserve(values.size());
  for (const String& v : values) recs.emplace_back(v);
  return recs;
}

// The last non-empty ";" item of a field list.
String LastItem(const String& fields) {
  String last;
  // kfNextToken moves pos on past the item it returns. Items are trimmed and blank ones skipped,
  // so "Cust; Order;" gives "Order".
  int pos = 1;
  while (pos > 0 && pos <= static_cast<int>(fields.size())) {
    const String item = Trim(kfNextToken(fields, u";", pos));
    if (!item.empty()) last = item;
  }
  return last;
}

}  // namespace

// ---- table helpers

TField* TkfDBCustomLookupCombo::GetIndexField(int i) {
  // Null when the table gives no field at this position, so callers check the result or read it
  // through FieldText.
  return dynamic_cast<TField*>(kfGetVariableObject(GetLookupTable(), u"IndexFields", i));
}

// Position of FSearchField in the current index, counted from 0, or -1 when the index does not
// help. With an index on Dept;Name, "NAME" gives 1, as case is ignored. An empty search field
// means the first index field; a named one is looked up only in a TkfTable.
int TkfDBCustomLookupCombo::SearchFieldIndexPos() {
  TDataSet* table = GetLookupTable();
  if (!kfTableHasIndexFields(table)) return -1;
  if (FSearchField.empty()) return 0;
  if (!kfObjectInheritsFrom(table, u"TkfTable")) return -1;
  const int count = kfGetVariable(table, u"IndexFieldCount").AsInteger();
  const String wanted = AnsiLowerCase(FSearchField);
  for (int i = 0; i < count; ++i) {
    TField* field = GetIndexField(i);
    if (field && AnsiLowerCase(field->GetFieldName()) == wanted) return i;
  }
  return -1;
}

// True only for a dBASE table whose current index is built on an expression. Such an index is
// searched through a key typed into the search field, so a search field must be known as well.
bool TkfDBCustomLookupCombo::IsExpressionIndex() {
  TDataSet* table = GetLookupTable();
  TObject* defs = nullptr;
  if (!kfGetIndexDefs(table, defs) || !kfObjectInheritsFrom(table, u"TkfTable")) return false;
  if (!VarToBoolDef(kfGetVariable(table, u"isDBaseTable"), false) || FSearchField.empty()) return false;
  auto* indexDefs = dynamic_cast<TIndexDefs*>(defs);
  const TIndexDef* def = indexDefs ? indexDefs->Find(VarToStr(kfGetVariable(table, u"IndexName"))) : nullptr;
  return def && def->Options.Contains(ixExpression);
}

// Starts from a record-by-record search and turns to the index only for a TkfTable that has index
// definitions, a current index with fields, and no custom search handler. An expression index also
// counts as indexed, although the field count may not show it.
bool TkfDBCustomLookupCombo::UseSequentialSearch() {
  TDataSet* table = GetLookupTable();
  TObject* defs = nullptr;
  if (!kfGetIndexDefs(table, defs)) return true;
  bool result = true;
  const bool tkfTable = kfObjectInheritsFrom(table, u"TkfTable");
  auto* indexDefs = dynamic_cast<TIndexDefs*>(defs);
  if (tkfTable && indexDefs && indexDefs->Count() > 0)
    result = kfGetVariable(table, u"IndexFieldCount").AsInteger() == 0 || static_cast<bool>(OnPerformCustomSearch);
  if (result && tkfTable) result = !IsExpressionIndex();
  return result;
}

// Calls the table's service by name, with the key and the position of the index field it belongs
// to. An answer that is no boolean counts as not found.
bool TkfDBCustomLookupCombo::FindNearestInIndex(const String& Key, int FieldNo) {
  return VarToBoolDef(
      kfGetVariableWithParams(GetLookupTable(), u"kfFindNearest", Variant(std::vector<Variant>{Key, FieldNo})),
      false);
}

bool TkfDBCustomLookupCombo::FindRecordInTable(const String& Value, const String& FieldName, bool Partial,
                                              bool CaseSensitive) {
  return kfCallFindRecord(GetLookupTable(), Value, FieldName, MatchType(Partial), CaseSensitive);
}

// The values must stand in the order of the index fields, starting with the first.
bool TkfDBCustomLookupCombo::FindKeyValues(const std::vector<String>& values) {
  return kfCallFindKey(GetLookupTable(), VarRecs(values));
}

bool TkfDBCustomLookupCombo::FindKeyRecord(const std::vector<String>& values) {
  TDataSet* table = GetLookupTable();
  if (!table || values.empty()) return false;
  // Pairs each value with the value field of the same position. A value without a field fails the
  // search, and values after the third are ignored.
  TField* const valueFields[] = {FGrid->GetValueFld(), FGrid->GetValueFld2(), FGrid->GetValueFld3()};
  const std::size_t n = std::min<std::size_t>(values.size(), 3);
  bool indexed = kfGetVariable(table, u"IndexFieldCount").AsInteger() >= static_cast<int>(n);
  String names;
  std::vector<TDataValue> keys;
  for (std::size_t i = 0; i < n; ++i) {
    if (!valueFields[i]) return false;
    // The key search is used only if the index begins with exactly these fields in this order. For
    // two values, index fields 0 and 1 must be the first and second value field; a longer index is
    // fine.
    indexed = indexed && GetIndexField(static_cast<int>(i)) == valueFields[i];
    names += (i ? u";" : u"") + valueFields[i]->GetFieldName();
    keys.emplace_back(values[i]);
  }
  if (indexed) return FindKeyValues(values);
  // The key's index could not be chosen (a table left in another order, a
  // key without an index of its own): the key is no prefix of this order.
  if (values[0].empty()) return false;
  // Without options the whole key has to match, with case.
  return table->Locate(names, keys, {});
}

// Does nothing when the lookup table is no Keyflow table; SetSearchOrder uses other means for
// those.
void TkfDBCustomLookupCombo::SetIndexForField(const String& names) {
  if (TDataSet* table = GetLookupTkfTable()) kfSetToIndexContainingField(table, names);
}

void TkfDBCustomLookupCombo::SetIndexForFields(TStrings* selected) {
  if (auto* table = dynamic_cast<TkfTable*>(GetLookupTkfTable())) table->SetToIndexContainingFields(selected);
}

// Puts a table in the order of the displayed column or of the lookup field. For a detail table it
// reads the current text before the index changes and seeks it again afterwards, since a new order
// may leave the table on another record. Queries and other data sets keep their order.
void TkfDBCustomLookupCombo::SetSearchOrder(bool ByDisplay) {
  TDataSet* table = GetLookupTable();
  if (!table || !kfObjectInheritsFrom(table, u"TTable") || kfIsQueryTable(table)) return;
  const bool master = kfGetMasterSource(table) != nullptr;
  TStrings* selected = GetSelected();
  if (ByDisplay) {
    if (!FOrderByDisplay) return;
    String remembered;
    String firstField;
    if (selected->GetCount() == 0) {
      int pos = 1;
      // An empty column list is filled with one column, from the linked display field or else the
      // first lookup field, written as name, width and label with tabs between. An unknown field
      // adds nothing, and the order then stays as it is.
      const String name = IsLinkedLookupField() && FGrid->GetDisplayFld()
                              ? FGrid->GetDisplayFld()->GetFieldName()
                              : Trim(kfNextToken(GetLookupField(), u";", pos));
      if (TField* field = table->FindField(name))
        selected->Add(name + u"\t" + IntToStr(field->GetDisplayWidth()) + u"\t" + field->GetDisplayLabel());
    } else {
      int pos = 1;
      firstField = kfNextToken(selected->Get(0), u"\t", pos);
      // Read before the index changes. When the column was only just filled in, firstField stays
      // empty and no seek back takes place.
      remembered = FieldText(table->FindField(firstField));
    }
    if (selected->GetCount() == 0) return;
    int pos = 1;
    const String displayField = kfNextToken(selected->Get(0), u"\t", pos);
    // A Keyflow table chooses its index from all selected columns, a plain table from the first
    // alone, and that only when it has no master.
    if (GetLookupTkfTable()) SetIndexForFields(selected);
    else if (!master) kfSelectIndexForFields(table, displayField);
    if (master && !firstField.empty()) {
      FSearchField = firstField;
      SeekLookupValue(remembered, FSearchField, false);
    }
    return;
  }
  if (master) {
    // In a detail table the last lookup field is the one searched: "Cust;Order" makes it "Order".
    // Its text is saved before the index changes and sought again after.
    FSearchField = LastItem(GetLookupField());
    const String remembered = FieldText(table->FindField(FSearchField));
    SetIndexForField(GetLookupField());
    SeekLookupValue(remembered, FSearchField, false);
  } else if (GetLookupTkfTable()) {
    SetIndexForField(GetLookupField());
  } else {
    // A plain table without a master is sorted by naming the lookup fields themselves.
    kfSetVariable(table, u"IndexFieldNames", GetLookupField());
  }
}

// ---- searches

void TkfDBCustomLookupCombo::DoPerformCustomSearch(const String& SearchField, const String& SearchValue,
                                                  bool PerformLookup, bool& Found) {
  // Without a handler Found keeps the value the caller gave it.
  if (OnPerformCustomSearch)
    OnPerformCustomSearch(this, GetLookupTable(), SearchField, SearchValue, PerformLookup, Found);
}

// Tries the cheapest way first: a Keyflow table's own record search, then the record already
// current, then the application's handler, and last Locate or the search over the records. True
// means the table stands on a matching record, or that the handler reported one.
bool TkfDBCustomLookupCombo::LocateLookupValue(const String& Value, const String& FieldName, bool Partial,
                                              bool CaseSensitive, bool PerformLookup) {
  // A handler that sets off another search gets false at once instead of being entered again.
  if (InCustomSearch) return false;
  TDataSet* table = GetLookupTable();
  if (!table) return false;
  TField* field = table->FindField(FieldName);
  // A search that stopped on a record whose text does not hold the value found nothing.
  auto holdsValue = [&](const String& value) {
    // Looks for the value anywhere in the text, ignoring case. A list of several fields has no
    // single field to compare, so there the search's own answer stands.
    return !field || FoldCase(field->GetText()).find(FoldCase(value)) != String::npos;
  };
  if (kfObjectInheritsFrom(table, u"TkfTable") && !OnPerformCustomSearch)
    return FindRecordInTable(Value, FieldName, Partial, CaseSensitive) && holdsValue(Value);
  bool found = false;
  // If the current record already shows exactly this text, it is kept and nothing moves. A list of
  // fields or an unknown field is always searched.
  const bool searchNeeded = FieldName.find(u';') != String::npos || !field || field->GetText() != Value;
  if (!searchNeeded) {
    if (FGrid) FGrid->Invalidate();
    return true;
  }
  String value = Value;
  // A text longer than the field can hold would match nothing, so it is cut to the field's size:
  // with a size of 10 and 14 characters typed, the first 10 are searched.
  if (field && field->GetDataType() == ftString && field->GetSize() > 0 &&
      field->GetSize() < static_cast<int>(GetText().size()))
    value = value.substr(0, static_cast<std::size_t>(field->GetSize()));
  if (OnPerformCustomSearch) {
    if (value.empty()) {
      FGrid->Invalidate();
      return false;
    }
    // The handler may move the table, so data changes are ignored while it runs. The earlier value
    // is put back, also on an exception, because an outer caller may have set the flag itself.
    bool skip = SkipDataChange;
    SkipDataChange = true;
    InCustomSearch = true;
    try {
      DoPerformCustomSearch(FieldName, value, PerformLookup, found);
    } catch (...) {
      SkipDataChange = skip;
      InCustomSearch = false;
      throw;
    }
    SkipDataChange = skip;
    InCustomSearch = false;
    return found;
  }
  // Text the field cannot take, such as letters for a number, is refused before it reaches the
  // engine.
  if (value.empty() || !kfIsValidSearchText(field, value)) {
    FGrid->Invalidate();
    return false;
  }
  const TkfIntl* intl = kfGlobalIntl();
  // Locate is used only when the global settings ask for it; without them the search over the
  // records serves.
  const bool useLocate = intl && intl->UseLocateMethodForSearch;
  TLocateOptions options;
  if (Partial) options.Include(loPartialKey);
  if (!useLocate) {
    found = kfLocateValue(table, value, FieldName, MatchType(Partial), CaseSensitive);
  } else if (field->GetCalculated() || field->GetLookup()) {
    // Calculated and lookup fields have no stored column for the engine to search, so the records
    // are compared here, ignoring case.
    found = kfLocateValue(table, value, FieldName, MatchType(Partial), false);
  } else if (kfObjectInheritsFrom(table, u"TkfQuery")) {
    THourGlass wait;
    if (VarToBoolDef(kfGetVariable(table, u"IsLiveQuery"), false)) {
      try {
        // A live query tied to a data source is searched record by record. One that stands alone
        // tries Locate without regard to case, and falls back to the records if that raises an
        // exception.
        if (kfGetDataSource(table)) {
          found = kfLocateValue(table, value, FieldName, MatchType(Partial), CaseSensitive);
        } else {
          found = table->Locate(FieldName, TDataValue(value), options.Include(loCaseInsensitive));
        }
      } catch (const Exception&) {
        found = kfLocateValue(table, value, FieldName, MatchType(Partial), CaseSensitive);
      }
    } else {
      // For a query that is not live, case is ignored only in a partial search; a full match must
      // agree in case.
      found = table->Locate(FieldName, TDataValue(value),
                            Partial ? TLocateOptions{loCaseInsensitive, loPartialKey} : TLocateOptions{});
    }
  } else {
    THourGlass wait;
    if (!CaseSensitive) options.Include(loCaseInsensitive);
    found = table->Locate(FieldName, TDataValue(value), options);
  }
  return found && holdsValue(value);
}

// Chooses between three routes. Without a master the index is used if it holds the search field,
// otherwise LocateLookupValue. With a master the nearest-key search is used only if the field
// comes right after the master fields in the index; any other field is found by a record search.
bool TkfDBCustomLookupCombo::SeekLookupValue(const String& Value, const String& FieldName, bool Partial) {
  TDataSet* table = GetLookupTable();
  if (!table) return false;
  enum { kRecord, kNearest, kIndex } route = kIndex;
  int masterCount = 0;
  if (HasMasterSource()) {
    const String masterFields = VarToStr(kfGetVariable(table, u"masterFields"));
    // Counts the separators plus one: "Cust;Order" gives 2, which is also the position, from 0, of
    // the first index field after the master's. An empty list would give 1 as well, so it is ruled
    // out below.
    masterCount = static_cast<int>(std::count(masterFields.begin(), masterFields.end(), u';')) + 1;
    route = kRecord;
    if (!masterFields.empty() && masterCount < kfGetVariable(table, u"indexFieldCount").AsInteger()) {
      TField* next = GetIndexField(masterCount);
      route = next && SameText(next->GetFieldName(), FieldName) ? kNearest : kRecord;
    }
  }
  if (!Partial) {
    TField* field = table->FindField(FieldName);
    // The current record already fits, ignoring case. A partial search goes on regardless, as it
    // wants the first match in the order.
    if (field && SameText(field->GetText(), Value)) return true;
  }
  const bool caseSensitive = FSeqSearchOptions.Contains(ssoCaseSensitive);
  if (route == kRecord) return FindRecordInTable(Value, FieldName, Partial, caseSensitive);
  if (route == kNearest) return FindNearestInIndex(Value, masterCount);
  // The position comes from FSearchField and not from FieldName, so callers set FSearchField
  // before they seek.
  const int p = SearchFieldIndexPos();
  if (p < 0) return LocateLookupValue(Value, FieldName, Partial, caseSensitive, false);
  return FindNearestInIndex(Value, p);
}

void TkfDBCustomLookupCombo::PerformSearch() {
  // SearchNow skips a text it has already searched; clearing the remembered one makes the search
  // run again for the same text.
  FLastSearchKey.clear();
  RunSearch(this);
}

namespace {
// Whether a key or a mouse button waits in the queue; the pointer's moves
// before them are passed over (where it is stays known), so that the input
// behind them comes into view.
bool InputWaits() {
  MSG msg;
  // The limit of 64 ends the loop even if the pointer keeps moving. Keys and clicks are only
  // looked at and stay in the queue for the normal message loop.
  for (int i = 0; i < 64 && (PeekMessage(&msg, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE) ||
                              PeekMessage(&msg, nullptr, WM_NCMOUSEMOVE, WM_NCMOUSEMOVE, PM_REMOVE));
       ++i) {
  }
  return PeekMessage(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE) ||
         PeekMessage(&msg, nullptr, WM_LBUTTONDOWN, WM_MBUTTONDBLCLK, PM_NOREMOVE);
}
}  // namespace

void TkfDBCustomLookupCombo::RunSearchGivingWay(TObject* Sender) {
  // The earlier value comes back on every way out, an exception included, so a nested call does
  // not end the permission of the outer one.
  const bool before = FSearchMayGiveWay;
  FSearchMayGiveWay = true;
  struct TRestore {
    bool& Flag;
    bool Value;
    ~TRestore() { Flag = Value; }
  } restore{FSearchMayGiveWay, before};
  RunSearch(Sender);
}

void TkfDBCustomLookupCombo::RunSearch(TObject*) {
  // A search that runs long lets the windows paint. One of typed text gives
  // way to a key or a click and runs again once they are handled (the search
  // timer), as the text they leave asks; leaving, Enter and the check of the
  // typed text take the record found, so their search runs to its end.
  const bool mayGiveWay = FSearchMayGiveWay && !FSearchOnLeaving;
  // After a cancelled search the next one would be cancelled too while input still waits, so it is
  // put off by another run of the timer.
  if (mayGiveWay && FSearchCancelled && InputWaits()) {
    FTimer->SetEnabled(true);
    return;
  }
  TEngineWaitHook before;
  // The hook holds "before" by reference because the earlier hook is assigned only once this one
  // is installed. Returning true asks the engine to stop, and the earlier hook is asked first.
  before = SetEngineWaitHook([&before, mayGiveWay] {
    if (before && before()) return true;
    if (mayGiveWay && InputWaits()) return true;
    MSG msg;
    // Only paint messages are dispatched, at most 16 per call. Everything else stays queued, so no
    // key or timer can start a second search inside this one.
    for (int i = 0; i < 16 && PeekMessage(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE); ++i) DispatchMessage(&msg);
    return false;
  });
  // Puts the earlier hook back on every way out; the installed one refers to locals of this call
  // and must not outlive it.
  struct TRestore {
    TEngineWaitHook& Before;
    ~TRestore() { SetEngineWaitHook(std::move(Before)); }
  } restore{before};
  try {
    SearchNow();
    FSearchCancelled = false;
  } catch (const EDBEngineError& e) {
    // Only a cancellation that this search allows is swallowed and tried again by the timer. Other
    // engine errors, and a cancellation of a search that must finish, go to the caller.
    if (!mayGiveWay || e.ErrorCode() != EngineErrorCancelled) throw;
    FSearchCancelled = true;
    FTimer->SetEnabled(true);
  }
}

void TkfDBCustomLookupCombo::SearchNow() {
  // Stopped before anything else, so that the search now starting also serves the one still
  // pending.
  FTimer->SetEnabled(false);
  TDataSet* table = GetLookupTable();
  const String text = GetText();
  // Text already searched needs no second run. A closed table is accepted only with a custom
  // handler, which may find its record by other means.
  if (text == FLastSearchKey || !table || (!table->GetActive() && !OnPerformCustomSearch)) return;
  if (OnPerformCustomSearch && text.empty()) return;
  // The order, the search and the record shown read the file as one.
  std::optional<TDBDataSet::TReadScope> reads;
  if (auto* dbTable = dynamic_cast<TDBDataSet*>(table)) reads.emplace(*dbTable);

  TFieldDataLink* navigator = FGrid->GetNavigatorLink();
  // The search moves the table, and the navigator's handler would answer each move as a change of
  // data. Reattach restores the handler on every return and on exceptions.
  if (navigator) navigator->OnDataChange = nullptr;
  struct Reattach {
    TkfDBCustomLookupCombo* self;
    TFieldDataLink* link;
    ~Reattach() {
      if (link) link->OnDataChange = [s = self](TObject* o) { s->NavigatorDataChange(o); };
    }
  } reattach{this, navigator};

  const bool dropped = GetDroppedDown();
  bool autoDrop = false;
  // The display's order once set stays for the search below, unless setting
  // it again goes to another record (a detail table) or fills in the columns.
  bool ordered = false;
  auto order = [&] {
    // Worked out before the call, since SetSearchOrder may fill an empty column list, and then the
    // order must be set once more.
    ordered = GetSelected()->GetCount() > 0 && !kfGetMasterSource(table);
    SetSearchOrder(true);
  };
  if (!dropped && !FAutoDropDown && FShowMatchText && FStyle == csDropDown && !text.empty()) {
    order();
  } else if (!dropped && FAutoDropDown && !text.empty()) {
    order();
    autoDrop = true;
  }
  // Opens the list only after the search, and not while the combo is being left.
  auto finishAutoDrop = [&] {
    if (autoDrop && InAutoDropDown && !FSearchOnLeaving) {
      DropDown();
      InAutoDropDown = false;
    }
  };
  TField* display = FGrid->GetDisplayFld();
  bool prefixMatched = false;

  if (UseSequentialSearch()) {
    if (!(FSeqSearchOptions.Contains(ssoEnabled) || OnPerformCustomSearch) || !display ||
        display->GetFieldName().empty()) {
      finishAutoDrop();
      return;
    }
    // Half-typed text may match the start of a value while the list is open or opening, or when
    // matches are completed in the text; otherwise the whole value must match.
    const bool partial = dropped || InAutoDropDown || (CanEditValue() && FShowMatchText);
    InList = LocateLookupValue(GetValue(), display->GetFieldName(), partial,
                               FSeqSearchOptions.Contains(ssoCaseSensitive), false);
    // When the display field is also the value field, a text that finds nothing must not leave the
    // former value standing, so it is cleared and the fields of the current record are not read.
    if (partial && !InList && FGrid->GetValueFld() == display) {
      FGrid->FValue.clear();
      finishAutoDrop();
      return;
    }
    TypedInText = text;
    FGrid->FDisplayValue = display->GetText();
    // A typed text longer than the record's is no match, even if the field's size made the search
    // cut it: "Smithson" does not count as found on "Smith".
    if (text.size() > FGrid->FDisplayValue.size()) InList = false;
  } else {
    if (!ordered) SetSearchOrder(true);
    if (IsExpressionIndex()) {
      TField* field = GetLookupTable()->FindField(FSearchField);
      if (!field || !kfIsValidTextForField(field, text)) return;
      // EditKey puts the table into key entry, so the assignment fills the search key and not the
      // record. GoToNearest must come last, as it searches with that key.
      kfSetVariable(table, u"EditKey", true);
      field->SetAsString(text);
      kfSetVariable(table, u"GoToNearest", true);
      FGrid->FDisplayValue = field->GetText();
      // The nearest record may be merely the next one in order, so it counts only if its text
      // begins with what was typed.
      InList = StartsWithFolded(field->GetText(), text);
      prefixMatched = InList;
    } else {
      const int p = SearchFieldIndexPos();
      const bool partial = dropped || InAutoDropDown;
      TField* first = GetIndexField(0);
      // The index begins with another field than the one displayed, so its order is no use for the
      // typed text. The display field is sought only if sequential search is enabled.
      if (p == 0 && first != display) {
        if (FSeqSearchOptions.Contains(ssoEnabled) && display)
          InList = SeekLookupValue(text, display->GetFieldName(), partial);
      } else if (p < 0) {
        InList = SeekLookupValue(text, FSearchField, partial);
      } else {
        if (partial) InList = FindNearestInIndex(text, p);
        else if (p == 1) InList = FindKeyValues({FieldText(first), text});
        else if (p == 2) InList = FindKeyValues({FieldText(first), FieldText(GetIndexField(1)), text});
        else InList = FindKeyValues({text});
        TypedInText = text;
        FGrid->FDisplayValue = FieldText(GetIndexField(p));
      }
    }
  }

  // Taken from the record the search ended on, whether or not it matched; InList tells the two
  // apart.
  FGrid->FValue = FieldText(FGrid->GetValueFld());
  if (FGrid->GetValueFld2()) FGrid->FValue2 = FieldText(FGrid->GetValueFld2());
  if (FGrid->GetValueFld3()) FGrid->FValue3 = FieldText(FGrid->GetValueFld3());
  if (!GetDroppedDown()) FGrid->FHiliteRow = -1;

  // Completes the typed text from the record: "Sm" with the caret behind it becomes "Smith" with
  // "ith" selected, so the next key replaces the added part. The key "~~~~" suppresses this for
  // one search, since it is overwritten below.
  if (FShowMatchText && (InList || prefixMatched) && FLastSearchKey != u"~~~~" && display) {
    const int selStart = GetSelStart();
    const String prefix = selStart < 1 ? text : text.substr(0, static_cast<std::size_t>(selStart));
    SetText(display->GetText());
    SetModified(true);
    // The start is set before the length, because moving the start drops the selection.
    SetSelStart(static_cast<int>(prefix.size()));
    SetSelLength(static_cast<int>(GetText().size() - prefix.size()));
    if (!GetDroppedDown()) FGrid->FHiliteRow = 0;
  }
  // Holds the completed text, not the typed one, so another call without further typing finds
  // nothing to do.
  FLastSearchKey = GetText();
  finishAutoDrop();
}

void TkfDBCustomLookupCombo::TakeHighlightedRecord() {
  // A search still waiting for the timer is run now, as the highlighted row belongs to the older
  // text. It fills in the values itself, and it may run to its end unless the caller lets it give
  // way.
  if (FTimer->GetEnabled()) {
    FTimer->SetEnabled(false);
    RunSearch(this);
    return;
  }
  // An open list without a highlighted row offers nothing to take, so the values stay.
  if (GetDroppedDown() && FGrid->GetHiliteRow() < 0) return;
  // Makes the highlighted row the grid's active record, so that the fields read below belong to
  // it; it must therefore come first.
  if (FGrid->GetHiliteRow() >= 0 && !kfObjectInheritsFrom(this, u"TkfDBLookupComboDlg"))
    FGrid->GetDataLink()->SetActiveRecord(FGrid->GetHiliteRow());
  TField* display = FGrid->GetDisplayFld();
  FGrid->FDisplayValue = FieldText(display);
  // If one field is both value and display, the text just read is used for both.
  FGrid->FValue = FGrid->GetValueFld() == display ? FGrid->FDisplayValue : FieldText(FGrid->GetValueFld());
  if (FGrid->GetValueFld2()) FGrid->FValue2 = FieldText(FGrid->GetValueFld2());
  if (FGrid->GetValueFld3()) FGrid->FValue3 = FieldText(FGrid->GetValueFld3());
}

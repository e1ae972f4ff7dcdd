// Linked lookup resolution: finding, opening and positioning the lookup
// tables of linked calculated fields, and filling those fields.
#include "keyflow/common/KFLookupLinks.h"

#include <memory>

#include "keyflow/common/KFListFormats.h"
#include "keyflow/common/KFPropAccess.h"
#include "keyflow/common/KFStrings.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/data/DBTables.h"
#include "platform/rtl/Lists.h"

namespace {

// Serves calculated fields whose text comes from a record of another table. A refresh walks the
// LookupFields lines, takes the LookupLinks line of the same index, finds or opens a table for
// that pair, positions it by the master's link values and copies the result field's text into the
// calculated field. The entry points for filters, the grid and one given table read the same
// settings but need a lookup table that already exists. State is kept on the lookup tables as
// named variables: CalcLookupLinks tells which links a table serves, UpToDate and UpToDateRes hold
// its search result during one refresh.
constexpr Char kSemicolon = u';';
constexpr std::size_t kMaxLinkPairs = 6;
constexpr int kExactMatch = 0;
// LookupFields items (0-based): field, database, table, result field, index
// name (short form) or index fields up to a last flag item (long form).
constexpr std::size_t kItemDatabase = 1;
constexpr std::size_t kItemTable = 2;
constexpr std::size_t kItemResult = 3;
constexpr std::size_t kItemIndex = 4;
// Six items already make a long form, with the flag last and no index fields before it. Five items
// are a short form whose last item is the index name.
constexpr std::size_t kLongFormItems = 6;

// Set while a calculated field's lookup table is positioned for a filter.
bool gLocatingFilterLookup = false;

// Lines may be cut short; an absent item reads as empty text instead of reaching past the end.
String ItemAt(const std::vector<String>& items, std::size_t i) { return i < items.size() ? items[i] : String(); }

bool IsLongForm(const std::vector<String>& items) { return items.size() >= kLongFormItems; }

// The index fields of a long-form line joined with ";".
String IndexFieldsOf(const std::vector<String>& items) {
  String fields;
  // Starts after the index name item and stops before the flag: F;D;T;R;;Id;Y gives "Id", and
  // F;D;T;R;;Id;Site;Y gives "Id;Site".
  for (std::size_t i = kItemIndex + 1; i + 1 < items.size(); ++i)
    fields += (fields.empty() ? u"" : u";") + items[i];
  return fields;
}

// The cut is at the first dot: "cust.db" gives "cust", "a.b.db" gives "a".
String CutAtDot(const String& s) {
  const std::size_t dot = s.find(u'.');
  return dot == String::npos ? s : s.substr(0, dot);
}

// With paramFunc the current record is not read at all, and a name without a parameter counts as
// empty text.
String MasterText(TDataSet* master, const String& fieldName, const TkfParamFunction& paramFunc) {
  if (paramFunc) {
    TParam* param = paramFunc(fieldName);
    return param ? param->GetAsString() : String();
  }
  return master->FieldByName(fieldName)->GetAsString();
}

bool IsBlobType(TFieldType type) {
  return type == ftBlob || type == ftMemo || type == ftGraphic || type == ftWideMemo || type == ftFmtMemo;
}

// Accepts 2 to 12 items in whole pairs; 3 items or 14 are refused before a key is built.
bool ValidPairCount(const std::vector<String>& links) {
  return !links.empty() && links.size() % 2 == 0 && links.size() / 2 <= kMaxLinkPairs;
}

bool FindKeyOf(TObject* table, TDataSet* master, const std::vector<String>& links, const TkfParamFunction& paramFunc) {
  if (!ValidPairCount(links)) return false;
  std::vector<TVarRec> keys;
  // Only the master names, at even positions, are used. Values go to the key by place, so the
  // pairs must stand in the order of the index fields.
  for (std::size_t i = 0; i < links.size(); i += 2) keys.emplace_back(MasterText(master, links[i], paramFunc));
  return kfCallFindKey(table, keys);
}

String CalcLinksOf(TObject* table) { return VarToStr(kfGetVariable(table, u"CalcLookupLinks")); }

// The first lookup table that serves the line with these links.
TDataSet* FindServingTable(TList* tables, const std::vector<String>& items, const String& links) {
  if (!tables) return nullptr;
  for (Integer i = 0; i < tables->GetCount(); ++i) {
    auto* table = static_cast<TDataSet*>(tables->Get(i));
    // The links are part of the match because a table has only one position: BillTo;Id and
    // ShipTo;Id on the same customer table need two table objects.
    if (table && kfLookupTableMatches(table, items) && kfSameTextAscii(CalcLinksOf(table), links)) return table;
  }
  return nullptr;
}

void HideField(TDataSet* dataSet, const String& fieldName) {
  if (TField* field = dataSet->FindField(fieldName)) field->SetVisible(false);
}

bool MasterFieldsExist(TDataSet* master, const std::vector<String>& links) {
  for (std::size_t i = 0; i < links.size(); i += 2)
    if (!master->FindField(links[i])) return false;
  return true;
}

// Opens the lookup table of a LookupFields line; nullptr (and nothing left
// behind) when it cannot be opened.
TDataSet* OpenLookupTable(TDataSet* owner, const std::vector<String>& items) {
  TClass cls = GetClass(u"TkfTable");
  if (!cls) return nullptr;
  // Holds the new table until it is open, so that an early return or an exception destroys it.
  std::unique_ptr<TObject> created;
  try {
    created.reset(CreateInstance(cls, owner));
    auto* table = dynamic_cast<TDataSet*>(created.get());
    if (!table) return nullptr;
    kfSetDatabaseName(table, ItemAt(items, kItemDatabase));
    String tableName = ItemAt(items, kItemTable);
    // The flag "N" in a long form means the table is named without its extension: "cust.db" is
    // opened as "cust".
    if (IsLongForm(items) && items.back() == u"N") tableName = CutAtDot(tableName);
    kfSetTableName(table, tableName);
    // The long form names index fields, not an index, so the table itself is asked for the index
    // name. Its database and table name must be set by then.
    if (IsLongForm(items))
      kfSetStrPropByName(table, u"IndexName",
                         VarToStr(kfGetVariableWithParams(table, u"FieldsToIndex", IndexFieldsOf(items))));
    else
      kfSetStrPropByName(table, u"IndexName", ItemAt(items, kItemIndex));
    kfSetReadOnly(table, true);
    table->Open();
    // Only an opened table is let go; the caller puts it in its list.
    created.release();
    return table;
  } catch (const Exception&) {
    return nullptr;
  }
}

}  // namespace

bool kfFindLinkedRecord(TObject* lookupTable, TDataSet* master, const std::vector<String>& links) {
  if (!lookupTable || !master || links.empty()) return false;
  const Variant count = kfGetVariable(lookupTable, u"IndexFieldCount");
  // Without index fields a key search is not possible, so the record is searched by the first pair
  // alone. For CustNo;Id;Site;SiteNo that compares Id with CustNo; with an index, both values form
  // the key.
  if (count.IsNull() || count.IsEmpty() || count.AsInteger() == 0) {
    if (links.size() < 2) return false;
    return kfCallFindRecord(lookupTable, master->FieldByName(links[0])->GetAsString(), links[1], kExactMatch, false);
  }
  return FindKeyOf(lookupTable, master, links, nullptr);
}

bool kfPositionLookupDataSet(TDataSet* master, TDataSet* lookupDataSet, const std::vector<String>& links,
                             const TkfParamFunction& paramFunc) {
  if (!master || !lookupDataSet) return false;
  if (kfObjectInheritsFrom(lookupDataSet, u"TkfTable")) return FindKeyOf(lookupDataSet, master, links, paramFunc);
  if (links.size() < 2) return false;
  // Stays unset when the field or parameter is null, which keeps null apart from empty text in
  // Locate.
  TDataValue value;
  if (paramFunc) {
    TParam* param = paramFunc(links[0]);
    if (param && !param->IsNull()) value = param->GetAsString();
  } else {
    TField* field = master->FieldByName(links[0]);
    if (!field->IsNull()) value = field->GetAsString();
  }
  return lookupDataSet->Locate(links[1], value);
}

TField* kfLocateFilterLookupField(TDataSet* master, TField* field, const TkfParamFunction& paramFunc) {
  if (!master || !field) return nullptr;
  // Platform lookup fields carry their own dataset and key names. These are woven into pairs: keys
  // A;B and lookup keys X;Y become A, X, B, Y.
  if (!field->GetCalculated()) {
    TDataSet* lookup = field->GetLookupDataSet();
    if (!lookup) return nullptr;
    const std::vector<String> keys = SplitFieldNames(field->GetKeyFields());
    const std::vector<String> lookupKeys = SplitFieldNames(field->GetLookupKeyFields());
    std::vector<String> links;
    for (std::size_t i = 0; i < keys.size() && i < lookupKeys.size(); ++i) {
      links.push_back(keys[i]);
      links.push_back(lookupKeys[i]);
    }
    if (!kfPositionLookupDataSet(master, lookup, links, paramFunc)) return nullptr;
    return lookup->FindField(field->GetLookupResultField());
  }
  TList* tables = kfGetLookupTables(master);
  // A call made while another one is positioning its table gets nullptr at once, which stops the
  // search from calling itself again through the fields it reads. The flag is shared by all
  // datasets.
  if (gLocatingFilterLookup || !tables || tables->GetCount() == 0) return nullptr;
  TStrings* lookupFields = kfGetLookupFields(master);
  TStrings* lookupLinks = kfGetLookupLinks(master);
  if (!lookupFields) return nullptr;
  const std::vector<String> links = kfLineItems(kfGetLookupLinkOfField(master, field->GetFieldName()), kSemicolon);
  for (Integer i = 0; i < lookupFields->GetCount(); ++i) {
    const std::vector<String> items = kfLineItems(lookupFields->Get(i), kSemicolon);
    if (!kfEqualIgnoreCase(items[0], field->GetFieldName())) continue;
    const String lineLinks = lookupLinks && i < lookupLinks->GetCount() ? lookupLinks->Get(i) : String();
    TDataSet* table = FindServingTable(tables, items, lineLinks);
    if (!table) continue;
    bool found;
    gLocatingFilterLookup = true;
    try {
      found = kfPositionLookupDataSet(master, table, links, paramFunc);
    } catch (...) {
      // The flag must also fall when the search throws, or later calls for calculated fields would
      // all answer nullptr.
      gLocatingFilterLookup = false;
      throw;
    }
    gLocatingFilterLookup = false;
    return found ? table->FindField(kfGetLookupResultField(master, field->GetFieldName())) : nullptr;
  }
  return nullptr;
}

bool kfFindGridLookupRecord(TField* field, String& keyText, TField*& resultField) {
  // Until a table matches, the caller gets the field itself back; after that it gets the table's
  // result field, which may be nullptr.
  resultField = field;
  if (!field || !field->GetDataSet()) return false;
  TDataSet* master = field->GetDataSet();
  TList* tables = kfGetLookupTables(master);
  if (!tables || tables->GetCount() == 0) return false;
  String database, tableName, links, result;
  kfGetLookupEntry(field, database, tableName, links, result);
  for (Integer i = 0; i < tables->GetCount(); ++i) {
    auto* table = static_cast<TDataSet*>(tables->Get(i));
    if (!table || kfGetDatabaseName(table) != database || kfGetTableName(table) != tableName ||
        !kfSameTextAscii(CalcLinksOf(table), links))
      continue;
    resultField = table->FindField(result);
    TField* key = master->FindField(kfLineItems(links, kSemicolon)[0]);
    if (!key) return false;
    keyText = key->GetAsString();
    // The grid searches with the first link value only, even when the links hold several pairs.
    return kfCallFindKey(table, {TVarRec(keyText)});
  }
  return false;
}

bool kfSyncLinkedLookupTable(TDataSet* master, TDataSet* lookupTable, const String& fieldName,
                             String& masterFieldName) {
  if (!master || !lookupTable) return false;
  TStrings* lookupFields = kfGetLookupFields(master);
  TStrings* lookupLinks = kfGetLookupLinks(master);
  // Has to run before the line number is looked up, since removing entries shifts the indexes that
  // join the lists.
  kfRemoveObsoleteEntries(master, lookupFields, lookupLinks, kfGetControlType(master));
  if (!lookupFields) return false;
  Integer line = -1;
  for (Integer i = 0; i < lookupFields->GetCount() && line < 0; ++i)
    if (kfSameTextAscii(kfLineItems(lookupFields->Get(i), kSemicolon)[0], fieldName)) line = i;
  if (line < 0) return false;
  const std::vector<String> items = kfLineItems(lookupFields->Get(line), kSemicolon);
  // Names are compared without extension, so "cust.db" fits a table named "cust". For a different
  // table the index is left alone.
  if (kfSameTextAscii(CutAtDot(kfGetTableName(lookupTable)), CutAtDot(ItemAt(items, kItemTable)))) {
    if (!IsLongForm(items)) {
      if (VarToStr(kfGetVariable(lookupTable, u"IndexName")) != ItemAt(items, kItemIndex))
        kfSetVariable(lookupTable, u"IndexName", ItemAt(items, kItemIndex));
    } else {
      // Held only while the index is switched, and lowered on both ways out so the table does not
      // go on ignoring its master.
      kfSetVariable(lookupTable, u"IgnoreMasterLink", true);
      try {
        kfSetToIndexContainingField(lookupTable, IndexFieldsOf(items));
      } catch (...) {
        kfSetVariable(lookupTable, u"IgnoreMasterLink", false);
        throw;
      }
      kfSetVariable(lookupTable, u"IgnoreMasterLink", false);
    }
  }
  const String linkLine = lookupLinks && line < lookupLinks->GetCount() ? lookupLinks->Get(line) : String();
  const std::vector<String> links = kfLineItems(linkLine, kSemicolon);
  if (linkLine.empty() || !MasterFieldsExist(master, links)) {
    HideField(master, fieldName);
    return false;
  }
  // Set before the search, so the caller learns the master field even when no record is found.
  masterFieldName = links[0];
  return kfFindLinkedRecord(lookupTable, master, links);
}

void kfRefreshLinkedLookupFields(TDataSet* table, TStrings* lookupFields, TStrings* lookupLinks, TList* lookupTables,
                                 TStrings* failedLines) {
  if (!table || !lookupFields || !lookupTables) return;
  // Old results belong to the previous master record. Clearing them all first makes each table
  // search again once in this refresh.
  for (Integer i = 0; i < lookupTables->GetCount(); ++i)
    kfSetVariable(static_cast<TObject*>(lookupTables->Get(i)), u"UpToDate", false);
  for (Integer line = 0; line < lookupFields->GetCount(); ++line) {
    const String fieldLine = lookupFields->Get(line);
    const std::vector<String> items = kfLineItems(fieldLine, kSemicolon);
    const String linkLine = lookupLinks && line < lookupLinks->GetCount() ? lookupLinks->Get(line) : String();
    TDataSet* lookup = FindServingTable(lookupTables, items, linkLine);
    if (lookup && !lookup->GetActive()) lookup->Open();
    if (!lookup) {
      // A table that would not open is not tried again for every record.
      if (failedLines && failedLines->IndexOf(fieldLine + u"\t" + linkLine) >= 0) continue;
      lookup = OpenLookupTable(table, items);
      if (!lookup) {
        if (failedLines) failedLines->Add(fieldLine + u"\t" + linkLine);
        continue;
      }
      lookupTables->Add(lookup);
      kfSetVariable(lookup, u"UpToDate", false);
      // Marks the table with its links so that FindServingTable finds it for later lines and
      // records.
      kfSetVariable(lookup, u"CalcLookupLinks", linkLine);
    }
    const std::vector<String> links = kfLineItems(linkLine, kSemicolon);
    if (linkLine.empty() || !MasterFieldsExist(table, links)) {
      HideField(table, items[0]);
      return;
    }
    bool found;
    // Fields with the same table and links share one search: if CustName and City both use
    // CustNo;Id, the first line searches and the second reads UpToDateRes.
    if (!VarToBoolDef(kfGetVariable(lookup, u"UpToDate"), false)) {
      kfSetVariable(lookup, u"InLookupLink", true);
      try {
        found = kfFindLinkedRecord(lookup, table, links);
      } catch (...) {
        kfSetVariable(lookup, u"InLookupLink", false);
        throw;
      }
      kfSetVariable(lookup, u"InLookupLink", false);
      kfSetVariable(lookup, u"UpToDateRes", found);
    } else {
      found = VarToBoolDef(kfGetVariable(lookup, u"UpToDateRes"), false);
    }
    if (TField* calculated = table->FindField(items[0])) {
      // No record or no such result field clears the calculated field, so text of the previous
      // record does not remain. Blob types are copied by their string value, others as displayed.
      TField* result = found ? lookup->FindField(ItemAt(items, kItemResult)) : nullptr;
      if (!result)
        calculated->Clear();
      else
        calculated->SetAsString(IsBlobType(result->GetDataType()) ? result->GetAsString() : result->GetDisplayText());
    }
    kfSetVariable(lookup, u"UpToDate", true);
  }
}

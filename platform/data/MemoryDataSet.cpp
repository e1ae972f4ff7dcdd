// The in-memory back end: a record store, and a view of it (filtered and
// ordered) that the cursor walks. A bookmark is a record's id in 8 bytes.
#include "platform/data/MemoryDataSet.h"

#include <algorithm>
#include <cstring>

#include "platform/classes/TypInfo.h"
#include "platform/data/DBConsts.h"
#include "platform/data/DBFilterExpr.h"
#include "platform/rtl/SysUtilsFormat.h"

// The settings components read and write by name.
ORV_CLASS_IMPL_PUBLISHED(TMemoryDataSet, TDataSet) {
  p.Str("IndexName", &TMemoryDataSet::GetIndexName, &TMemoryDataSet::SetIndexName)
      .Str("IndexFieldNames", &TMemoryDataSet::GetIndexFieldNames, &TMemoryDataSet::SetIndexFieldNames)
      .Object("IndexDefs", [](TMemoryDataSet* t) -> TIndexDefs* { return &t->IndexDefs(); }, nullptr);
}

namespace {
TBookmark BookmarkOf(Int64 id) {
  TBookmark b(sizeof id);
  std::memcpy(b.data(), &id, sizeof id);
  return b;
}

// A bookmark of another size is refused and leaves id unset, so callers read id only after a true
// answer.
bool IdOf(const TBookmark& b, Int64& id) {
  if (b.size() != sizeof id) return false;
  std::memcpy(&id, b.data(), sizeof id);
  return true;
}
}  // namespace

TMemoryDataSet::TMemoryDataSet(TComponent* AOwner) : TDataSet(AOwner) {}

TMemoryDataSet::~TMemoryDataSet() {
  // Closing happens here because in the base destructor the virtual calls would no longer reach
  // this class's overrides.
  Destroying();
  Close();
}

void TMemoryDataSet::InternalOpen() {
  // Without definitions, the data fields made in code define the columns.
  if (FieldDefs().Count() == 0) {
    for (TField* field : Fields())
      if (field->GetFieldKind() == fkData)
        FieldDefs().Add(field->GetFieldName(), field->GetDataType(), field->GetSize(), field->GetRequired());
  }
  if (FieldDefs().Count() == 0) throw EDatabaseError(SNoFieldDefs);
  CreateFields();
  BindFields();
  // Records kept from an earlier opening may have another column count: added columns read as
  // Null, surplus ones are dropped. Values belong to a slot, not to a field name. This must come
  // before BuildView, whose filter and sort index Values by slot.
  for (auto& record : FRecords) record->Values.resize(FieldDefs().Count());
  FCursor = -1;
  BuildView();
}

void TMemoryDataSet::InternalClose() {
  FView.clear();
  ViewChanged();
  FOrder.clear();
  FCursor = -1;
}

// The cursor runs from -1 (before the first record) to the view's size (after the last). With
// three records, gmNext at 2 moves to 3 and answers grEOF; gmPrior from there returns to 2.
TGetResult TMemoryDataSet::GetRecord(TRecordBuffer& buffer, TGetMode mode) {
  const int count = static_cast<int>(FView.size());
  switch (mode) {
    case gmCurrent:
      if (FCursor < 0) return grBOF;
      if (FCursor >= count) return grEOF;
      break;
    case gmNext:
      if (FCursor >= count - 1) {
        FCursor = count;
        return grEOF;
      }
      ++FCursor;
      break;
    case gmPrior:
      // The view may have shrunk under the cursor; without the clamp the step back could land past
      // the last record.
      if (FCursor > count) FCursor = count;
      if (FCursor <= 0) {
        FCursor = -1;
        return grBOF;
      }
      --FCursor;
      break;
  }
  const TMemRecord* record = FView[FCursor];
  buffer.Values = record->Values;
  buffer.Bookmark = BookmarkOf(record->Id);
  return grOK;
}

TMemoryDataSet::TMemRecord* TMemoryDataSet::FindRecord(Int64 id) const {
  if (const int pos = ViewPosition(id); pos >= 0) return FView[pos];
  // Records the filter hides are missing from the view, so the whole store is searched for them.
  for (const auto& record : FRecords)
    if (record->Id == id) return record.get();
  return nullptr;
}

// Counts the positions anew only on the first lookup after a change, so a run of lookups costs one
// pass over the view.
int TMemoryDataSet::ViewPosition(Int64 id) const {
  if (!FPositionsValid) {
    FPositions.clear();
    for (int i = 0; i < static_cast<int>(FView.size()); ++i) FPositions.emplace(FView[i]->Id, i);
    FPositionsValid = true;
  }
  const auto it = FPositions.find(id);
  return it == FPositions.end() ? -1 : it->second;
}

bool TMemoryDataSet::BookmarkValid(const TBookmark& bookmark) const {
  Int64 id;
  return GetActive() && IdOf(bookmark, id) && ViewPosition(id) >= 0;
}

int TMemoryDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) const {
  Int64 x, y;
  if (!IdOf(a, x) || !IdOf(b, y)) return TDataSet::CompareBookmarks(a, b);
  if (x == y) return 0;
  const int px = ViewPosition(x), py = ViewPosition(y);
  // Records outside the view (filtered out or deleted) order by when they were made.
  if (px < 0 || py < 0) return x < y ? -1 : 1;
  return px < py ? -1 : 1;
}

void TMemoryDataSet::InternalGotoBookmark(const TBookmark& bookmark) {
  Int64 id;
  const int pos = IdOf(bookmark, id) ? ViewPosition(id) : -1;
  if (pos < 0) throw EDatabaseError(SInvalidBookmark);
  FCursor = pos;
}

int TMemoryDataSet::InternalRecNo(const TRecordBuffer& buffer) const {
  Int64 id;
  if (!IdOf(buffer.Bookmark, id)) return -1;
  const int pos = ViewPosition(id);
  return pos < 0 ? -1 : pos + 1;
}

void TMemoryDataSet::InternalSetRecNo(int value) {
  // RecNo counts from 1. On an empty view the cursor becomes 0, which GetRecord reports as grEOF.
  FCursor = std::clamp(value - 1, 0, std::max(0, static_cast<int>(FView.size()) - 1));
}

// A record must pass both the parsed filter text and FilterAccepts. It is judged in a temporary
// buffer, so it need not be stored yet.
bool TMemoryDataSet::Accepts(const TMemRecord& record) {
  if (!GetFiltered()) return true;
  TRecordBuffer buffer;
  buffer.Values = record.Values;
  buffer.Bookmark = BookmarkOf(record.Id);
  if (FExpression && !FExpression->Accepts(buffer)) return false;
  return FilterAccepts(buffer);
}

void TMemoryDataSet::CheckFilterText(const String& text) const {
  TFilterExpression::Parse(text, const_cast<TMemoryDataSet*>(this)->FieldDefs());
}

// Equal keys answer false in both directions, as the standard sort and search require. A
// descending key flips the sign, which also puts Nulls last.
bool TMemoryDataSet::Before(const TMemRecord* a, const TMemRecord* b) const {
  for (const TOrderKey& key : FOrder) {
    int c = CompareDataValues(a->Values[key.Slot], b->Values[key.Slot], key.CaseInsensitive);
    if (key.Descending) c = -c;
    if (c != 0) return c < 0;
  }
  return false;
}

// Lands behind records with equal keys: among 10, 20, 20, 30 a new 20 gets position 3. The view
// must already be sorted and must not hold the record itself.
int TMemoryDataSet::OrderedPosition(const TMemRecord* record) const {
  auto it = std::upper_bound(FView.begin(), FView.end(), record,
                             [this](const TMemRecord* a, const TMemRecord* b) { return Before(a, b); });
  return static_cast<int>(it - FView.begin());
}

// A named index takes precedence over the field names, and its options apply to every field in it.
void TMemoryDataSet::BuildOrder() {
  FOrder.clear();
  String fields = FIndexFieldNames;
  TIndexOptions options;
  if (!FIndexName.empty()) {
    const TIndexDef* def = FIndexDefs.Find(FIndexName);
    if (!def) throw EDatabaseError(Format(SIndexNotFound, {FIndexName}));
    fields = def->Fields;
    options = def->Options;
  }
  for (const String& name : SplitFieldNames(fields)) {
    const int slot = FieldDefs().IndexOf(name);
    if (slot < 0) throw EDatabaseError(Format(SFieldNotFound, {name}));
    FOrder.push_back({slot, options.Contains(ixDescending), options.Contains(ixCaseInsensitive)});
  }
}

void TMemoryDataSet::BuildView() {
  BuildOrder();
  FExpression.reset();
  if (GetFiltered() && !GetFilter().empty())
    FExpression = std::make_shared<const TFilterExpression>(TFilterExpression::Parse(GetFilter(), FieldDefs()));
  FView.clear();
  // Marked stale before the refill and again after the sort: a lookup made while filtering would
  // count positions in a half-built view.
  ViewChanged();
  for (auto& record : FRecords)
    if (Accepts(*record)) FView.push_back(record.get());
  // The sort is stable, so records with equal keys stay in the order of the store.
  if (!FOrder.empty())
    std::stable_sort(FView.begin(), FView.end(), [this](const TMemRecord* a, const TMemRecord* b) { return Before(a, b); });
  ViewChanged();
}

void TMemoryDataSet::InternalPost() {
  const TRecordBuffer& buffer = *GetActiveBuffer();
  std::vector<TDataValue> values(buffer.Values.begin(), buffer.Values.begin() + DataFieldCount());
  if (GetState() == dsEdit) {
    Int64 id;
    TMemRecord* record = IdOf(buffer.Bookmark, id) ? FindRecord(id) : nullptr;
    if (!record) throw EDatabaseError(SRecordNotFound);
    const int oldPos = ViewPosition(id);
    // The filter judges a copy; if it throws, the stored record still has its old values.
    TMemRecord changed{id, std::move(values)};
    const bool accepted = Accepts(changed);
    record->Values = std::move(changed.Values);
    // Taken out before its new place is sought, since its changed values could break the order the
    // binary search relies on.
    if (oldPos >= 0) FView.erase(FView.begin() + oldPos);
    ViewChanged();
    if (!accepted) {
      // The record stays in the store but leaves the view; the cursor now stands on the one that
      // followed, or at the end.
      FCursor = std::max(oldPos, 0);
      return;
    }
    FCursor = FOrder.empty() ? std::max(oldPos, 0) : OrderedPosition(record);
    FView.insert(FView.begin() + FCursor, record);
    ViewChanged();
    return;
  }
  // A new record: auto-increment columns without a value count on from the highest.
  for (int i = 0; i < FieldDefs().Count(); ++i) {
    if (FieldDefs()[i].DataType != ftAutoInc) continue;
    if (values[i].IsNull())
      values[i] = TDataValue(FNextAutoInc++);
    else if (values[i].IsInt())
      FNextAutoInc = std::max(FNextAutoInc, values[i].Int() + 1);
  }
  auto record = std::make_unique<TMemRecord>(TMemRecord{FNextId, std::move(values)});
  const bool accepted = Accepts(*record);
  int pos = static_cast<int>(FView.size());
  if (!FOrder.empty()) {
    pos = OrderedPosition(record.get());
  } else if (Int64 before; buffer.BookmarkFlag == bfInserted && IdOf(buffer.Bookmark, before)) {
    // An inserted record goes in front of the one its bookmark names, or to the end when that one
    // is not in the view.
    const int at = ViewPosition(before);
    if (at >= 0) pos = at;
  }
  FRecords.push_back(std::move(record));
  ++FNextId;
  // The view holds plain pointers; they survive growth of FRecords because each record has its own
  // heap allocation.
  if (accepted) FView.insert(FView.begin() + pos, FRecords.back().get());
  ViewChanged();
  FCursor = pos;
}

void TMemoryDataSet::InternalDelete() {
  if (FCursor < 0 || FCursor >= static_cast<int>(FView.size())) throw EDatabaseError(SRecordNotFound);
  const TMemRecord* record = FView[FCursor];
  // The view lets go of the pointer before the store frees the record. The cursor stays, now on
  // the next record or at the end.
  FView.erase(FView.begin() + FCursor);
  ViewChanged();
  std::erase_if(FRecords, [record](const std::unique_ptr<TMemRecord>& r) { return r.get() == record; });
}

void TMemoryDataSet::InternalRefresh() {
  Int64 id = 0;
  const bool onRecord = FCursor >= 0 && FCursor < static_cast<int>(FView.size());
  // The id is remembered because rebuilding may move the record. If it drops out of the view, the
  // cursor keeps its number, limited to the new size.
  if (onRecord) id = FView[FCursor]->Id;
  BuildView();
  const int pos = onRecord ? ViewPosition(id) : -1;
  FCursor = pos >= 0 ? pos : std::min(FCursor, static_cast<int>(FView.size()));
}

void TMemoryDataSet::FilterChanged() {
  CheckBrowseMode();
  BuildView();
  First();
}

void TMemoryDataSet::OrderChanged() {
  // While closed, the setting is only kept; InternalOpen applies it through BuildView.
  if (!GetActive()) return;
  CheckBrowseMode();
  const TBookmark current = GetBookmark();
  BuildView();
  Int64 id;
  const int pos = IdOf(current, id) ? ViewPosition(id) : -1;
  if (pos < 0) {
    First();
    return;
  }
  FCursor = pos;
  Resync({rmCenter});
}

void TMemoryDataSet::SetIndexName(const String& value) {
  if (!value.empty() && !FIndexDefs.Find(value)) throw EDatabaseError(Format(SIndexNotFound, {value}));
  FIndexName = value;
  // Index name and field names exclude each other: setting one clears the other.
  FIndexFieldNames.clear();
  OrderChanged();
}

void TMemoryDataSet::SetIndexFieldNames(const String& value) {
  // While closed the columns may not be defined yet, so unknown names are raised by BuildOrder on
  // opening.
  if (GetActive())
    for (const String& name : SplitFieldNames(value))
      if (FieldDefs().IndexOf(name) < 0) throw EDatabaseError(Format(SFieldNotFound, {name}));
  FIndexFieldNames = value;
  FIndexName.clear();
  OrderChanged();
}

void TMemoryDataSet::EmptyDataSet() {
  if (GetActive()) CheckBrowseMode();
  // The view is emptied first, as its pointers die with the records. The id counter runs on, so an
  // old bookmark cannot match a new record.
  FView.clear();
  ViewChanged();
  FRecords.clear();
  FCursor = -1;
  if (GetActive()) First();
}

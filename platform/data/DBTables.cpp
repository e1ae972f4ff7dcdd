// The engine's datasets over its cursor: positions and bookmarks from the
// keyset, rows read by key, one transaction per posted record.
#include "platform/data/DBTables.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/data/DBConsts.h"
#include "platform/data/DBFilterExpr.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsFormat.h"
#include "platform/rtl/SysUtilsStrings.h"

ORV_CLASS_IMPL(TBDEDataSet, TDataSet)
ORV_CLASS_IMPL(TDBDataSet, TBDEDataSet)

namespace {
TBookmark BookmarkOf(Int64 key) {
  TBookmark b(sizeof key);
  std::memcpy(b.data(), &key, sizeof key);
  return b;
}

bool KeyOf(const TBookmark& b, Int64& key) {
  if (b.size() != sizeof key) return false;
  std::memcpy(&key, b.data(), sizeof key);
  return true;
}
}  // namespace

TBDEDataSet::TBDEDataSet(TComponent* AOwner) : TDataSet(AOwner) {}

TBDEDataSet::~TBDEDataSet() = default;

std::vector<TFieldType> TBDEDataSet::DataFieldTypes() const {
  std::vector<TFieldType> types;
  for (int i = 0; i < const_cast<TBDEDataSet*>(this)->FieldDefs().Count(); ++i)
    types.push_back(const_cast<TBDEDataSet*>(this)->FieldDefs()[i].DataType);
  return types;
}

void TBDEDataSet::InternalOpen() {
  FCursor = CreateCursor();
  if (FieldDefs().Count() == 0) throw EDatabaseError(SNoFieldDefs);
  CreateFields();
  BindFields();
  PrepareCursor();
  try {
    FCursor->Rebuild();
  } catch (const EDBEngineError&) {
    EngineFailed();
  }
  FCursor->ToBof();
}

void TBDEDataSet::SetUniDirectional(bool value) {
  if (value == FUniDirectional) return;
  CheckInactive();
  FUniDirectional = value;
}

void TBDEDataSet::InternalClose() {
  FCursor.reset();
  FExpressionFilter = FEventFilter = 0;
}

void TBDEDataSet::PrepareCursor() { ApplyOwnFilters(); }

void TBDEDataSet::ApplyOwnFilters() {
  if (!FCursor) return;
  if (FExpressionFilter) FCursor->DropFilter(FExpressionFilter);
  if (FEventFilter) FCursor->DropFilter(FEventFilter);
  FExpressionFilter = FEventFilter = 0;
  if (!GetFiltered()) return;
  if (!GetFilter().empty()) {
    auto expression = std::make_shared<TFilterExpression>(TFilterExpression::Parse(GetFilter(), FieldDefs()));
    // A scan decodes only the fields the expression reads: most rows fail on them.
    FExpressionFilter = FCursor->AddFilter(
        [expression, slots = expression->Slots(), cursor = FCursor.get()](const TRecordBuffer& record) {
          for (int slot : slots) cursor->LoadValue(&record, slot);
          return expression->Accepts(record);
        },
        true, 0, true);
  }
  if (FOnFilterRecord) {
    // The handler gets a copy it may add calculated values to, kept from
    // record to record so that its texts keep their room. It may read any
    // field: the copy is of the whole row.
    // A record a scan reads on demand is copied a value at a time, as the
    // handler's fields read them.
    struct TCopy {
      TEngineCursor* Cursor;
      const TRecordBuffer* Record = nullptr;
      TRecordBuffer Buffer;
      std::vector<char> Copied;
      static void Load(void* context, int slot) {
        auto* c = static_cast<TCopy*>(context);
        if (slot < 0 || static_cast<std::size_t>(slot) >= c->Copied.size() || c->Copied[slot]) return;
        c->Copied[slot] = 1;
        c->Cursor->LoadValue(c->Record, slot);
        c->Buffer.Values[slot] = c->Record->Values[slot];
      }
    };
    FEventFilter = FCursor->AddFilter(
        [this, copy = std::make_shared<TCopy>(TCopy{FCursor.get()})](const TRecordBuffer& record) {
          copy->Buffer.Bookmark = record.Bookmark;
          copy->Buffer.BookmarkFlag = record.BookmarkFlag;
          if (!copy->Cursor->ReadsOnDemand(&record)) {
            copy->Buffer.Values.assign(record.Values.begin(), record.Values.end());
            return FilterAccepts(copy->Buffer);
          }
          copy->Record = &record;
          copy->Buffer.Values.resize(record.Values.size());
          copy->Copied.assign(record.Values.size(), 0);
          return FilterAccepts(copy->Buffer, &TCopy::Load, copy.get());
        },
        true, 0, true);
    if (FFilterRecordTerms) FCursor->SetFilterTerms(FEventFilter, FFilterRecordTerms);
  }
}

void TBDEDataSet::CheckFilterText(const String& text) const {
  // Raises the engine's error with the position, or "field not found" with the name.
  TFilterExpression::Parse(text, const_cast<TBDEDataSet*>(this)->FieldDefs());
}

void TBDEDataSet::FilterChanged() {
  CheckBrowseMode();
  ApplyOwnFilters();
  RebuildKeyset();
  First();
}

void TBDEDataSet::RebuildKeyset() {
  try {
    FCursor->Rebuild();
  } catch (const EDBEngineError&) {
    EngineFailed();
  }
}

void TBDEDataSet::EngineFailed() {
  try {
    throw;
  } catch (const EDBEngineError& e) {
    // A lost connection, or a table another connection dropped: the dataset
    // cannot go on. Nothing was written: the record's transaction went with it.
    if ((e.ErrorCode() == EngineErrorConnectionLost || e.ErrorCode() == EngineErrorTableNotFound) && GetActive()) {
      const EDBEngineError copy = e;
      Close();
      throw copy;
    }
    throw;
  }
}

TGetResult TBDEDataSet::GetRecord(TRecordBuffer& buffer, TGetMode mode) {
  try {
    switch (mode) {
      case gmCurrent:
        if (!FCursor->OnRecord()) return FCursor->AtBof() ? grBOF : grEOF;
        break;
      case gmNext:
        if (!FCursor->Next()) return grEOF;
        break;
      case gmPrior:
        if (!FCursor->Prior()) return grBOF;
        break;
    }
    // Rows another connection deleted since the keys were read are passed
    // over: the walk goes on over the rows that remain, either way.
    while (!FCursor->ReadCurrent(buffer.Values)) {
      if (mode == gmCurrent) return grError;
      if (!FCursor->PassGone(mode == gmNext)) return mode == gmNext ? grEOF : grBOF;
    }
  } catch (const EDBEngineError&) {
    EngineFailed();
  }
  // In place: the buffer may hold the room of a bookmark before.
  const Int64 key = FCursor->CurrentKey();
  const auto* const bytes = reinterpret_cast<const BYTE*>(&key);
  buffer.Bookmark.assign(bytes, bytes + sizeof key);
  return grOK;
}

void TBDEDataSet::RecycleValues(std::vector<TDataValue>& values) {
  if (FCursor) FCursor->Recycle(values);
}

void TBDEDataSet::InternalFirst() { FCursor->ToBof(); }

void TBDEDataSet::InternalLast() { FCursor->ToEof(); }

bool TBDEDataSet::BookmarkValid(const TBookmark& bookmark) const {
  Int64 key;
  if (!FCursor || !KeyOf(bookmark, key)) return false;
  try {
    return FCursor->Shows(key);
  } catch (const EDBEngineError&) {
    const_cast<TBDEDataSet*>(this)->EngineFailed();
  }
}

int TBDEDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) const {
  Int64 x, y;
  if (!FCursor || !KeyOf(a, x) || !KeyOf(b, y)) return TDataSet::CompareBookmarks(a, b);
  try {
    return FCursor->CompareRows(x, y);
  } catch (const EDBEngineError&) {
    const_cast<TBDEDataSet*>(this)->EngineFailed();
  }
}

void TBDEDataSet::GotoRowOf(const TBookmark& bookmark, bool reread) {
  Int64 key;
  bool found = false;
  try {
    found = KeyOf(bookmark, key) && FCursor->GotoKey(key, reread);
  } catch (const EDBEngineError&) {
    EngineFailed();
  }
  if (!found) throw EDatabaseError(reread ? SRecordNotFound : SInvalidBookmark);
}

void TBDEDataSet::InternalGotoBookmark(const TBookmark& bookmark) { GotoRowOf(bookmark, false); }

// A bookmark is a jump: its row is read again rather than as it was read
// ahead, so that one another connection deleted is not found.
void TBDEDataSet::InternalJumpToBookmark(const TBookmark& bookmark) { GotoRowOf(bookmark, true); }

// A row key names a row; one no longer shown was deleted or left the range.
bool TBDEDataSet::BookmarkOfGoneRecord(const TBookmark& bookmark) const {
  Int64 key;
  return FCursor && KeyOf(bookmark, key);
}

bool TBDEDataSet::IsSequenced() const {
  if (!FCursor || !FCursor->IsWindowed()) return true;
  try {
    return FCursor->CountAtMost(kSequencedRows);
  } catch (const EDBEngineError&) {
    const_cast<TBDEDataSet*>(this)->EngineFailed();
  }
}

int TBDEDataSet::InternalRecordCount() const {
  if (!FCursor) return -1;
  try {
    return FCursor->Count();
  } catch (const EDBEngineError&) {
    const_cast<TBDEDataSet*>(this)->EngineFailed();
  }
}

int TBDEDataSet::InternalRecNo(const TRecordBuffer& buffer) const {
  Int64 key;
  if (!FCursor || !KeyOf(buffer.Bookmark, key)) return -1;
  try {
    return FCursor->RecNoOf(key);
  } catch (const EDBEngineError&) {
    const_cast<TBDEDataSet*>(this)->EngineFailed();
  }
}

bool TBDEDataSet::LocateCandidates(const std::vector<TField*>& fields, const std::vector<TDataValue>& values,
                                   TLocateOptions options, std::vector<TBookmark>& candidates, std::size_t limit,
                                   bool anywhere) {
  if (!FCursor || FCursor->IsReadOnly()) return false;
  std::vector<int> slots;
  for (TField* field : fields) {
    // A calculated or lookup field is not in the table.
    const int slot = field->GetFieldKind() == fkData ? FieldDefs().IndexOf(field->GetFieldName()) : -1;
    if (slot < 0) return false;
    slots.push_back(slot);
  }
  std::vector<Int64> keys;
  try {
    if (!FCursor->LocateKeys(slots, values, options.Contains(loCaseInsensitive), options.Contains(loPartialKey), keys,
                              limit, anywhere))
      return false;
  } catch (const EDBEngineError&) {
    EngineFailed();
  }
  candidates.clear();
  for (Int64 key : keys) candidates.push_back(BookmarkOf(key));
  return true;
}

void TBDEDataSet::InternalSetRecNo(int value) {
  try {
    FCursor->GotoRecNo(value);
  } catch (const EDBEngineError&) {
    EngineFailed();
  }
}

void TBDEDataSet::InternalPost() {
  const TRecordBuffer& buffer = *GetActiveBuffer();
  const int count = DataFieldCount();
  std::vector<TDataValue> values(buffer.Values.begin(), buffer.Values.begin() + count);
  const std::vector<TFieldType> types = DataFieldTypes();
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = FieldValueToEngine(values[i], types[i]);
  // Only what was assigned is written; a new record also writes the values
  // it was given otherwise (a detail's link to its master).
  std::vector<bool> write(count);
  for (int i = 0; i < count; ++i)
    write[i] = ValueAssigned(i) || (GetState() == dsInsert && !buffer.Values[i].IsNull());
  try {
    // The stored row comes back with the values the back end gave it
    // (auto-increment numbers). Once stored, the post succeeds: rows another
    // connection deleted meanwhile leave the keyset as the row is placed.
    Int64 key;
    std::vector<TDataValue> row;
    if (GetState() == dsEdit) {
      if (!KeyOf(buffer.Bookmark, key)) throw EDatabaseError(SRecordNotFound);
      const std::vector<TDataValue>& shown = RecordAsRead().Values;
      std::vector<TDataValue> read(shown.begin(), shown.begin() + std::min<std::size_t>(shown.size(), count));
      key = FCursor->Update(key, values, write, read, row);
    } else {
      key = FCursor->Insert(values, write, row);
    }
    FCursor->Place(key, row);
  } catch (const EDBEngineError&) {
    EngineFailed();
  }
}

void TBDEDataSet::InternalDelete() {
  if (!FCursor->OnRecord()) throw EDatabaseError(SRecordNotFound);
  try {
    const std::vector<TDataValue>& shown = GetActiveBuffer()->Values;
    const std::vector<TDataValue> read(shown.begin(), shown.begin() + std::min<std::size_t>(shown.size(), DataFieldCount()));
    FCursor->Delete(FCursor->CurrentKey(), &read);
  } catch (const EDBEngineError&) {
    EngineFailed();
  }
}

void TBDEDataSet::InternalRefresh() { RebuildKeyset(); }

// --- TDBDataSet

TDBDataSet::TDBDataSet(TComponent* AOwner) : TBDEDataSet(AOwner) {}

TDBDataSet::~TDBDataSet() {
  if (FDatabase) FDatabase->Detach(this);
}

void TDBDataSet::SetDatabaseName(const String& value) {
  CheckInactive();
  FDatabaseName = value;
}

void TDBDataSet::OpenCursor() {
  const TDatabase* database = FDatabase ? FDatabase : DBSession()->FindDatabase(FDatabaseName);
  const bool connectedBefore = database && database->GetConnected();
  try {
    OpenCursorOnce();
  } catch (const EDBEngineError& e) {
    // A connection made for this open and lost at once is the server's answer.
    if (e.ErrorCode() != EngineErrorConnectionLost || !connectedBefore) throw;
    OpenCursorOnce();
  }
}

void TDBDataSet::OpenDatabase() {
  if (FDatabase) return;
  TDatabase* database = DBSession()->OpenDatabase(FDatabaseName);
  database->Attach(this);
  FDatabase = database;
  FConnection = database->Connection();
}

void TDBDataSet::CloseDatabase() {
  if (!FDatabase) return;
  TDatabase* database = FDatabase;
  FDatabase = nullptr;
  FConnection = nullptr;
  database->Detach(this);
}

void TDBDataSet::InternalClose() {
  TBDEDataSet::InternalClose();
  CloseDatabase();
}

TDBDataSet::TReadScope::TReadScope(TDBDataSet& dataSet) {
  if (!dataSet.GetActive() || !dataSet.FDatabase) return;
  TEngineConnection& connection = dataSet.Connection();
  if (connection.BeginReads()) FConnection = &connection;
}

TDBDataSet::TReadScope::~TReadScope() {
  if (!FConnection) return;
  try {
    FConnection->EndReads();
  } catch (...) {
  }
}

TEngineConnection& TDBDataSet::Connection() const {
  if (!FDatabase || !FConnection) RaiseEngineError(EngineErrorInvalidHandle);
  return *FConnection;
}

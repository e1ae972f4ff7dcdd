// TDataSet: states, the record window, navigation, editing, bookmarks,
// searching and filtering over a back end's GetRecord.
#include "platform/data/DB.h"

#include <algorithm>

#include "platform/data/DBConsts.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsFormat.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/rtl/UnicodeCase.h"

// Presents a back end's records as a scrollable, editable cursor. FBuffers is a window of
// FBufferCount rows, the first FRecordCount of them filled; FActiveRecord is the row that fields
// show, and FCurrentRecord the row the back end's cursor stands on, or -1 when that is unknown.
// Navigation sets the back end's cursor from a row, fetches through FetchRecord and tells the data
// sources through DataEvent. Edits change the active buffer until Post writes or Cancel restores
// it, and CheckBrowseMode settles a pending edit before a move. Calculating, filtering and
// searching lead the fields to a separate buffer for a while.
ORV_CLASS_IMPL(TDataSet, TComponent)

TDataSet::TDataSet(TComponent* AOwner) : TComponent(AOwner), FFields(this), FFieldDefs(this) {}

TDataSet::~TDataSet() {
  Destroying();
  // The derived back end is gone already; only the window is left to drop.
  FState = dsInactive;
  FBuffers.clear();
  // Walks a copy, as the loop for the fields below does, so that changes to the list during the
  // calls do not disturb the iteration. The pointer is cleared before UpdateState, so the source
  // already sees itself without a dataset.
  for (TDataSource* source : std::vector<TDataSource*>(FDataSources)) {
    source->FDataSet = nullptr;
    source->UpdateState();
  }
  FDataSources.clear();
  for (TField* field : std::vector<TField*>(FFields.begin(), FFields.end())) {
    // Fields owned by the dataset are freed with it; those of another owner are only detached and
    // lose their slot.
    if (field->Owner() == this) {
      field->FDataSet = nullptr;
      field->Free();
    } else {
      field->FDataSet = nullptr;
      field->FSlot = -1;
    }
  }
}

void TDataSet::CheckActive() const {
  if (FState == dsInactive) throw EDatabaseError(SDataSetClosed);
}

void TDataSet::CheckInactive() const {
  if (FState != dsInactive) throw EDatabaseError(SDataSetOpen);
}

// While the component is being read from a stream the wish to open is only remembered, and Loaded
// carries it out once reading is done. Setting the present value again does nothing and fires no
// events.
void TDataSet::SetActive(bool value) {
  if (ComponentState().Contains(csReading)) {
    FStreamedActive = value;
    return;
  }
  if (value == GetActive()) return;
  if (value) {
    Fire(BeforeOpen, this);
    OpenCursor();
    Fire(AfterOpen, this);
  } else {
    if (!ComponentState().Contains(csDestroying)) Fire(BeforeClose, this);
    // The state changes before the cursor closes, so the data sources hear of it while buffers and
    // fields still exist.
    SetState(dsInactive);
    CloseCursor();
    if (!ComponentState().Contains(csDestroying)) Fire(AfterClose, this);
  }
}

void TDataSet::Loaded() {
  TComponent::Loaded();
  if (!FStreamedActive) return;
  // Cleared before opening, so a failed open is not tried again by a later Loaded.
  FStreamedActive = false;
  SetActive(true);
}

void TDataSet::OpenCursor() {
  try {
    InternalOpen();
    // The filter text names fields, which are known once the data is open.
    if (FFiltered && !FFilterText.empty()) CheckFilterText(FFilterText);
    FBOF = true;
    FEOF = false;
    FRecordCount = 0;
    FActiveRecord = 0;
    FCurrentRecord = -1;
    FBufferCount = 0;
    // Set directly, not through SetState, so the data sources hear nothing yet. FBufferCount is 0
    // here, so UpdateBufferCount sees a change and SetBufferCount fetches the first rows because
    // of this state.
    FState = dsOpening;
    UpdateBufferCount();
    FEOF = FRecordCount == 0;
  } catch (...) {
    // A failed open leaves nothing open and no fields made for it.
    FState = dsInactive;
    CloseCursor();
    throw;
  }
  // Back to inactive without an event, so that SetState goes from inactive to browse and announces
  // the opening once, with the rows already in place.
  FState = dsInactive;
  SetState(dsBrowse);
}

void TDataSet::CloseCursor() {
  FBuffers.clear();
  FBufferCount = FRecordCount = FActiveRecord = 0;
  FCurrentRecord = -1;
  FBOF = FEOF = true;
  // The back end closes while the fields are still bound; only then do they lose their slots, and
  // the default fields are freed last.
  InternalClose();
  UnbindFields();
  DestroyDefaultFields();
}

void TDataSet::CreateFields() {
  // Fields that already exist decide the layout; default fields are made only when there are none.
  if (FFields.Count() > 0) return;
  for (int i = 0; i < FFieldDefs.Count(); ++i) {
    const TFieldDef& def = FFieldDefs[i];
    TField* field = CreateFieldOfType(def.DataType, this);
    // A type for which no field is made leaves its column without a field; the definition keeps
    // its place, so the slots of the others do not shift.
    if (!field) continue;
    field->FFieldName = def.Name;
    // A definition without a size leaves the size the field class chose itself.
    if (def.Size > 0 || !dynamic_cast<TStringField*>(field)) field->FSize = def.Size > 0 ? def.Size : field->FSize;
    if (auto* bcd = dynamic_cast<TBCDField*>(field); bcd && def.Precision > 0) {
      // A declared decimal's places and digits are the column's (no places given: none).
      bcd->FSize = def.Size;
      bcd->SetPrecision(def.Precision);
    }
    field->FRequired = def.Required;
    field->FReadOnly = def.ReadOnly;
    field->FDataSet = this;
    FFields.Add(field);
  }
  FDefaultFields = true;
}

void TDataSet::DestroyDefaultFields() {
  if (!FDefaultFields) return;
  FDefaultFields = false;
  // Walks a copy because Remove changes FFields. Fields with another owner stay, since they were
  // not created by CreateFields.
  for (TField* field : std::vector<TField*>(FFields.begin(), FFields.end())) {
    if (field->Owner() != this) continue;
    FFields.Remove(field);
    field->FDataSet = nullptr;
    field->Free();
  }
}

// Gives each field its place in the record buffers: data fields by their
// definition, calculated and lookup fields after them.
void TDataSet::BindFields() {
  FDataValueCount = FFieldDefs.Count();
  FCalcValueCount = 0;
  for (TField* field : FFields) {
    if (field->FFieldKind == fkData) {
      const int i = FFieldDefs.IndexOf(field->FFieldName);
      if (i < 0) throw EDatabaseError(Format(SFieldNotFound, {field->FFieldName}));
      field->FFieldNo = i + 1;
      field->FSlot = i;
      if (FFieldDefs[i].LargeIntegers && field->GetDataType() == ftInteger)
        if (auto* integer = dynamic_cast<TIntegerField*>(field)) integer->SetLargeStorage();
    } else {
      field->FFieldNo = 0;
      field->FSlot = FDataValueCount + FCalcValueCount++;
    }
  }
}

void TDataSet::UnbindFields() {
  for (TField* field : FFields) field->FSlot = -1;
}

void TDataSet::SetState(TDataSetState value) {
  if (FState == value) return;
  FState = value;
  // Each real change of state starts unmodified. Setting the present state again returns earlier
  // and keeps the flag.
  FModified = false;
  DataEvent(deUpdateState, 0);
}

void TDataSet::GetFieldNames(TStrings* list) const {
  list->Clear();
  if (FFields.Count() > 0) {
    for (TField* f : FFields) list->Add(f->GetFieldName());
  } else {
    // Without fields, as in a closed dataset with no fields of its own, the names come from the
    // definitions.
    for (int i = 0; i < FFieldDefs.Count(); ++i) list->Add(FFieldDefs[i].Name);
  }
}

// --- the window

void TDataSet::UpdateBufferCount() {
  if (FState == dsInactive) return;
  // One row is the least even without a data source, so there is room for the active record.
  // Otherwise the largest demand wins: sources asking for 1 and 12 rows give 12.
  int count = 1;
  for (TDataSource* source : FDataSources) count = std::max(count, source->MaxBufferCount());
  SetBufferCount(count);
}

void TDataSet::SetBufferCount(int value) {
  if (value == FBufferCount) return;
  if (value < FBufferCount) {
    // Keep the active record inside the smaller window: drop records before it first.
    const int drop = std::max(0, FActiveRecord - value + 1);
    if (drop > 0) {
      FBuffers.erase(FBuffers.begin(), FBuffers.begin() + drop);
      FActiveRecord -= drop;
      FRecordCount -= drop;
      FCurrentRecord = -1;
      // The links' rows stay on their records.
      for (TDataSource* source : FDataSources)
        for (TDataLink* link : source->FLinks) link->FFirstRecord = std::max(0, link->FFirstRecord - drop);
    }
    FRecordCount = std::min(FRecordCount, value);
    if (FCurrentRecord >= FRecordCount) FCurrentRecord = -1;
    FBuffers.resize(value);
    FBufferCount = value;
    return;
  }
  FBuffers.resize(value);
  FBufferCount = value;
  // Growing fetches further rows only while opening or when rows are present; an open dataset
  // known to be empty is not asked again.
  if (FState == dsOpening || FRecordCount > 0) GetNextRecords();
}

// Only the counts are reset; the buffers keep their number, so the window can be filled again at
// once. Callers set FBOF and FEOF afterwards.
void TDataSet::ClearBuffers() {
  FRecordCount = 0;
  FActiveRecord = 0;
  FCurrentRecord = -1;
  FBOF = FEOF = false;
}

void TDataSet::SetActiveRecord(int value) {
  if (value >= 0 && value < FBufferCount) FActiveRecord = value;
}

void TDataSet::SetCurrentRecord(int index) {
  // Saves the back end a repositioning when its cursor is already on that row.
  if (FCurrentRecord == index) return;
  // The flag tells how to find the place again: by bookmark for a fetched or inserted row, or at
  // an end of the data for a row that has no neighbour to name, such as an appended one.
  const TRecordBuffer& buffer = FBuffers[index];
  switch (buffer.BookmarkFlag) {
    case bfCurrent:
    case bfInserted:
      InternalSetToRecord(buffer);
      break;
    case bfBOF:
      InternalFirst();
      break;
    case bfEOF:
      InternalLast();
      break;
  }
  FCurrentRecord = index;
}

void TDataSet::InternalSetToRecord(const TRecordBuffer& buffer) {
  if (buffer.Bookmark.empty())
    InternalLast();
  else
    InternalGotoBookmark(buffer.Bookmark);
}

void TDataSet::InternalInitRecord(TRecordBuffer& buffer) {
  buffer.Values.assign(FDataValueCount + FCalcValueCount, TDataValue());
}

bool TDataSet::FetchRecord(TRecordBuffer& buffer, TGetMode mode) {
  if (GetRecord(buffer, mode) != grOK) return false;
  buffer.BookmarkFlag = bfCurrent;
  // The calculated and lookup values follow the data values in the same buffer, so room for them
  // is made before they are computed.
  buffer.Values.resize(FDataValueCount + FCalcValueCount);
  if (FCalcValueCount > 0) CalculateFields(buffer);
  return true;
}

// Fetches the record after the window's last one; a full window drops its first.
bool TDataSet::GetNextRecord() {
  // The back end's cursor may stand elsewhere, for instance on the active row after an edit; it
  // must be on the window's last row for gmNext to deliver the one that follows.
  if (FRecordCount > 0) SetCurrentRecord(FRecordCount - 1);
  TRecordBuffer buffer;
  // The bookmark's storage is passed on from a dropped row to the next fetched one, which spares
  // an allocation per row in a long walk. On failure it is handed back.
  buffer.Bookmark.swap(FBookmarkRoom);
  buffer.Bookmark.clear();
  if (!FetchRecord(buffer, gmNext)) {
    FBookmarkRoom.swap(buffer.Bookmark);
    CursorPosChanged();
    return false;
  }
  if (FRecordCount == FBufferCount) {
    RecycleValues(FBuffers.front().Values);
    FBookmarkRoom.swap(FBuffers.front().Bookmark);
    // The window moves up by one: its buffers stay, the last takes the record.
    std::move(FBuffers.begin() + 1, FBuffers.end(), FBuffers.begin());
    FBuffers.back() = std::move(buffer);
    // The rows moved up by one, so the active index follows its record. At 0 that record has just
    // left the window, and the index stays on the new first row.
    if (FActiveRecord > 0) --FActiveRecord;
  } else {
    FBuffers[FRecordCount++] = std::move(buffer);
  }
  FCurrentRecord = FRecordCount - 1;
  return true;
}

// Fetches the record before the window's first one; a full window drops its last.
bool TDataSet::GetPriorRecord() {
  if (FRecordCount > 0) SetCurrentRecord(0);
  TRecordBuffer buffer;
  if (!FetchRecord(buffer, gmPrior)) {
    CursorPosChanged();
    return false;
  }
  if (FRecordCount == FBufferCount) {
    RecycleValues(FBuffers.back().Values);
    FBuffers.pop_back();
  } else {
    // The window is not full, so the buffer removed at the end is an unused one and the total
    // stays FBufferCount after the insertion.
    FBuffers.pop_back();
    ++FRecordCount;
  }
  FBuffers.insert(FBuffers.begin(), std::move(buffer));
  // The active record moved down with its row: in a full window of 5, index 2 becomes 3. At index
  // 4 its record was dropped, and the index stays on the last row.
  if (FRecordCount > 1 && FActiveRecord < FRecordCount - 1) ++FActiveRecord;
  FCurrentRecord = 0;
  return true;
}

int TDataSet::GetNextRecords() {
  int n = 0;
  while (FRecordCount < FBufferCount && GetNextRecord()) ++n;
  return n;
}

int TDataSet::GetPriorRecords() {
  int n = 0;
  while (FRecordCount < FBufferCount && GetPriorRecord()) ++n;
  return n;
}

void TDataSet::UpdateCursorPos() {
  if (FRecordCount > 0) SetCurrentRecord(FActiveRecord);
}

// Rebuilds the window around the record under the back end's cursor. With rmExact a record that is
// gone raises; otherwise the next one takes its place, then the prior one, and with none left the
// dataset is empty and at both ends.
void TDataSet::Resync(TResyncMode mode) {
  CheckActive();
  CursorPosChanged();
  TRecordBuffer current;
  if (mode.Contains(rmExact)) {
    if (!FetchRecord(current, gmCurrent)) throw EDatabaseError(SRecordNotFound);
  } else if (!FetchRecord(current, gmCurrent) && !FetchRecord(current, gmNext) && !FetchRecord(current, gmPrior)) {
    ClearBuffers();
    FBOF = FEOF = true;
    DataEvent(deDataSetChange, 0);
    return;
  }
  // In a window of 10, rmCenter asks for (10 - 1) / 2 = 4 rows above the record; without it the
  // record returns to the row it had, as far as enough records precede it.
  int before = mode.Contains(rmCenter) ? (FBufferCount - 1) / 2 : FActiveRecord;
  FBuffers[0] = std::move(current);
  FRecordCount = 1;
  FActiveRecord = 0;
  FCurrentRecord = 0;
  while (before > 0 && GetPriorRecord()) --before;
  GetNextRecords();
  // Near the end of the data the rows after the record do not fill the window, so the rest is
  // filled from before it.
  GetPriorRecords();
  DataEvent(deDataSetChange, 0);
}

// --- navigation

void TDataSet::First() {
  CheckBrowseMode();
  Fire(BeforeScroll, this);
  ClearBuffers();
  InternalFirst();
  GetNextRecords();
  // Set after the fetch, because ClearBuffers has reset both flags. FEOF is true only for an empty
  // dataset, so with one record a loop that runs until the end still visits it.
  FBOF = true;
  FEOF = FRecordCount == 0;
  DataEvent(deDataSetChange, 0);
  Fire(AfterScroll, this);
}

void TDataSet::Last() {
  CheckBrowseMode();
  Fire(BeforeScroll, this);
  ClearBuffers();
  InternalLast();
  GetPriorRecords();
  // The rows were fetched backwards, so the last record is in the last filled row.
  FActiveRecord = std::max(0, FRecordCount - 1);
  FEOF = true;
  FBOF = FRecordCount == 0;
  DataEvent(deDataSetChange, 0);
  Fire(AfterScroll, this);
}

// Returns the signed number of records really moved: asking for 10 with three left gives 3 and
// sets FEOF. The move goes through the window first and fetches only at its edge. In a full window
// of 5 with row 3 active, moving by 3 takes one step inside and two fetches, so shift is 2.
int TDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  if (distance == 0) return 0;
  if (FRecordCount == 0) {
    // Nothing to scroll to: an empty dataset stays at both ends.
    FBOF = FEOF = true;
    return 0;
  }
  Fire(BeforeScroll, this);
  FBOF = FEOF = false;
  int moved = 0;
  int shift = 0;  // how far the window moved towards the end
  const int oldActive = FActiveRecord;
  if (distance > 0) {
    for (; distance > 0; --distance, ++moved) {
      if (FActiveRecord < FRecordCount - 1) {
        ++FActiveRecord;
        continue;
      }
      const bool full = FRecordCount == FBufferCount;
      if (!GetNextRecord()) {
        FEOF = true;
        break;
      }
      if (full) ++shift;
      FActiveRecord = FRecordCount - 1;
    }
  } else {
    for (; distance < 0; ++distance, --moved) {
      if (FActiveRecord > 0) {
        --FActiveRecord;
        continue;
      }
      const bool full = FRecordCount == FBufferCount;
      if (!GetPriorRecord()) {
        FBOF = true;
        break;
      }
      if (full) --shift;
      FActiveRecord = 0;
    }
  }
  // A move that ran straight into an end sends no scroll event and no AfterScroll; the flag for
  // that end is set all the same.
  if (moved != 0 || shift != 0 || oldActive != FActiveRecord) {
    DataEvent(deDataSetScroll, shift);
    Fire(AfterScroll, this);
  }
  return moved;
}

int TDataSet::GetRecordCount() const {
  CheckActive();
  return InternalRecordCount();
}

int TDataSet::GetRecNo() const {
  // An inserted record has no number yet, so it reads as -1, like a closed or empty dataset.
  if (!GetActive() || FRecordCount == 0 || FState == dsInsert) return -1;
  return InternalRecNo(FBuffers[FActiveRecord]);
}

void TDataSet::SetRecNo(int value) {
  CheckBrowseMode();
  if (value == GetRecNo()) return;
  Fire(BeforeScroll, this);
  InternalSetRecNo(value);
  FBOF = FEOF = false;
  Resync({rmCenter});
  Fire(AfterScroll, this);
}

// --- editing

String TDataSet::ReadOnlyText() const { return SDataSetReadOnly; }

void TDataSet::CheckCanModify() const {
  if (!GetCanModify()) throw EDatabaseError(ReadOnlyText());
}

void TDataSet::Edit() {
  if (FState == dsEdit || FState == dsInsert) return;
  CheckActive();
  if (FRecordCount == 0) {
    // An empty dataset has no record to edit, so editing starts a new one.
    Insert();
    return;
  }
  CheckCanModify();
  Fire(BeforeEdit, this);
  // The back end is put on the active record before InternalEdit, and the copy for Cancel is taken
  // after it, so the copy holds whatever InternalEdit left in the buffer.
  UpdateCursorPos();
  InternalEdit();
  FSavedBuffer = FBuffers[FActiveRecord];
  FAssigned.assign(FDataValueCount, false);
  SetState(dsEdit);
  DataEvent(deRecordChange, 0);
  Fire(AfterEdit, this);
}

void TDataSet::BeginInsertAppend() {
  // A pending edit is posted or cancelled first, before the right to modify is checked and before
  // the events run.
  CheckBrowseMode();
  CheckCanModify();
  Fire(BeforeInsert, this);
  Fire(BeforeScroll, this);
}

void TDataSet::EndInsertAppend() {
  FAssigned.assign(FDataValueCount, false);
  SetState(dsInsert);
  try {
    if (OnNewRecord) OnNewRecord(this);
  } catch (...) {
    // An exception in OnNewRecord withdraws the new record, so the dataset does not stay in insert
    // state.
    Cancel();
    throw;
  }
  // What OnNewRecord filled in is the new record's default, not a change.
  FModified = false;
  DataEvent(deDataSetChange, 0);
  Fire(AfterInsert, this);
  Fire(AfterScroll, this);
}

void TDataSet::Insert() {
  BeginInsertAppend();
  UpdateCursorPos();
  // The new record takes the active row; the rows below move down and a full window drops its last.
  TRecordBuffer buffer;
  InternalInitRecord(buffer);
  if (FRecordCount > 0) {
    // The new row borrows the bookmark of the record it stands before. SetCurrentRecord can so
    // lead the back end to the place of the insertion, although the row itself is not stored yet.
    buffer.Bookmark = FBuffers[FActiveRecord].Bookmark;
    buffer.BookmarkFlag = bfInserted;
  } else {
    buffer.BookmarkFlag = bfEOF;
  }
  if (FRecordCount == FBufferCount) FBuffers.pop_back();
  else {
    FBuffers.pop_back();
    ++FRecordCount;
  }
  FBuffers.insert(FBuffers.begin() + FActiveRecord, std::move(buffer));
  if (FRecordCount == 1) FActiveRecord = 0;
  CursorPosChanged();
  FBOF = FEOF = false;
  EndInsertAppend();
}

void TDataSet::Append() {
  BeginInsertAppend();
  // The window shows the last records with the new one below them.
  ClearBuffers();
  InternalLast();
  GetPriorRecords();
  TRecordBuffer buffer;
  InternalInitRecord(buffer);
  buffer.BookmarkFlag = bfEOF;
  if (FRecordCount == FBufferCount) {
    FBuffers.erase(FBuffers.begin());
    FBuffers.push_back(std::move(buffer));
  } else {
    FBuffers[FRecordCount++] = std::move(buffer);
  }
  // The new record is the last filled row, whether the window had room or gave up its first row.
  FActiveRecord = FRecordCount - 1;
  CursorPosChanged();
  FBOF = false;
  FEOF = true;
  EndInsertAppend();
}

void TDataSet::UpdateRecord() {
  if (FState != dsEdit && FState != dsInsert && FState != dsSetKey) throw EDatabaseError(SNotEditing);
  DataEvent(deUpdateRecord, 0);
}

void TDataSet::CheckRequiredFields() {
  for (TField* field : FFields) {
    // Fields the user cannot fill in are passed over, as are those that hold no column of their
    // own; ftAutoInc is exempt as well, so its Null is accepted here.
    if (field->FFieldKind != fkData || !field->FRequired || field->FReadOnly) continue;
    if (field->FDataType == ftAutoInc) continue;
    if (field->IsNull()) {
      field->FocusControl();
      throw EDatabaseError(Format(SFieldRequired, {field->GetDisplayName()}));
    }
  }
}

void TDataSet::Post() {
  // Controls hand over their text first, so the checks below see the final values. In dsSetKey
  // that is all that happens, since there is no record to write.
  UpdateRecord();
  if (FState != dsEdit && FState != dsInsert) return;
  DataEvent(deCheckBrowseMode, 0);
  DoBeforePost();
  // Everything is checked before the back end writes, so a refused record leaves nothing behind.
  CheckRequiredFields();
  if (FState == dsEdit) UpdateCursorPos();
  // The state changes only after this succeeds; when it raises, the dataset stays in edit or
  // insert state with the values and the saved copy intact.
  InternalPost();
  FSavedBuffer = {};
  FAssigned.clear();
  SetState(dsBrowse);
  Resync({});
  Fire(AfterPost, this);
}

// Puts back the record as it was before Edit.
void TDataSet::RestoreEditedRecord() {
  if (FState != dsEdit) return;
  FBuffers[FActiveRecord] = std::move(FSavedBuffer);
  FSavedBuffer = {};
}

void TDataSet::Cancel() {
  if (FState != dsEdit && FState != dsInsert) return;
  DataEvent(deCheckBrowseMode, 0);
  Fire(BeforeCancel, this);
  // Only an edited record has a copy to put back. An inserted row stays in the window until Resync
  // builds it anew.
  RestoreEditedRecord();
  FAssigned.clear();
  // Dropping the changes needs nothing of the back end. When it cannot give
  // the rows again (a column another connection renamed), the records stay
  // as they were shown; the next move reports the fault. A back end that
  // closed the dataset on the failure raises it.
  try {
    UpdateCursorPos();
    InternalCancel();
  } catch (const EDatabaseError&) {
    if (!GetActive()) throw;
  }
  SetState(dsBrowse);
  try {
    Resync({});
  } catch (const EDatabaseError&) {
    if (!GetActive()) throw;
    DataEvent(deDataSetChange, 0);
  }
  Fire(AfterCancel, this);
}

void TDataSet::Delete() {
  CheckActive();
  if (FState == dsInsert) {
    // A record that was never posted is not in the back end, so deleting it means dropping it.
    Cancel();
    return;
  }
  if (FRecordCount == 0) throw EDatabaseError(SDataSetEmpty);
  CheckCanModify();
  DataEvent(deCheckBrowseMode, 0);
  Fire(BeforeDelete, this);
  Fire(BeforeScroll, this);
  // Pending changes are undone before the deletion, so the back end is given the record as it was
  // before Edit.
  RestoreEditedRecord();
  UpdateCursorPos();
  InternalDelete();
  SetState(dsBrowse);
  // The deleted record cannot be fetched again, so the one after it moves into its place, or the
  // one before it at the end of the data.
  Resync({});
  Fire(AfterDelete, this);
  Fire(AfterScroll, this);
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  UpdateCursorPos();
  InternalRefresh();
  Resync({});
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(deCheckBrowseMode, 0);
  if (FState == dsEdit || FState == dsInsert) {
    // Controls deliver their text before FModified is read, since that delivery may be the first
    // change. An edit without changes is then cancelled instead of written.
    UpdateRecord();
    if (FModified)
      Post();
    else
      Cancel();
  }
}

void TDataSet::CheckSetField(const TField* field) const {
  // While calculating, the rule is turned round: data fields are closed to writing and the
  // calculated and lookup fields are open, without regard to FReadOnly.
  if (FState == dsCalcFields) {
    if (field->FFieldKind == fkData) throw EDatabaseError(Format(SFieldReadOnly, {field->GetDisplayName()}));
    return;
  }
  if (FState != dsEdit && FState != dsInsert && FState != dsSetKey) throw EDatabaseError(SNotEditing);
  if (field->FReadOnly || field->FFieldKind != fkData)
    throw EDatabaseError(Format(SFieldReadOnly, {field->GetDisplayName()}));
}

// --- controls and events

void TDataSet::DisableControls() {
  // Only the outermost call records the state; nested calls just raise the count, and
  // EnableControls compares with this state when the count is back at 0.
  if (FDisableCount == 0) {
    FDisableState = FState;
    FEnableEvent = deDataSetChange;
  }
  ++FDisableCount;
}

void TDataSet::EnableControls() {
  if (FDisableCount == 0) return;
  if (--FDisableCount > 0) return;
  if (FDisableState != FState) DataEvent(deUpdateState, 0);
  // The sources get one event for all they missed, and only if the dataset was open both before
  // and after; for other cases the state event above is enough.
  if (FDisableState != dsInactive && FState != dsInactive) DataEvent(FEnableEvent, 0);
}

void TDataSet::DataEvent(TDataEvent event, std::intptr_t info) {
  bool calculated = false;
  if (event == deFieldChange) {
    // For deFieldChange `info` carries the field's address, possibly null. Only data fields mark
    // the record as modified, so values set while calculating neither do that nor start another
    // calculation.
    auto* field = reinterpret_cast<TField*>(info);
    if (field && field->FFieldKind == fkData) {
      FModified = true;
      if (FAutoCalcFields && FCalcValueCount > 0 && FState != dsSetKey) {
        if (TRecordBuffer* buffer = GetActiveBuffer()) {
          CalculateFields(*buffer);
          calculated = true;
        }
      }
    }
  }
  if (FDisableCount > 0) {
    // Edits in controls must still reach the record, and a layout change is remembered.
    if (event == deLayoutChange || (event == deUpdateState && FState == dsInactive)) FEnableEvent = deLayoutChange;
    if (event != deUpdateRecord && event != deCheckBrowseMode) return;
  }
  // No link to tell (a loop walking the rows in code).
  if (FDataSources.empty()) return;
  for (TDataSource* source : std::vector<TDataSource*>(FDataSources)) source->DataEvent(event, info);
  if (!calculated) return;
  // The calculated and lookup fields took new values from the changed one:
  // their controls show them now, not only once the record is posted. Each
  // is told on its own, so that a control editing another field keeps its text.
  const std::vector<TField*> fields(FFields.begin(), FFields.end());
  for (TField* field : fields)
    if (field->FFieldKind == fkCalculated || field->FFieldKind == fkLookup)
      for (TDataSource* source : std::vector<TDataSource*>(FDataSources))
        source->DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(field));
}

void TDataSet::AddDataSource(TDataSource* source) {
  FDataSources.push_back(source);
  UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* source) {
  std::erase(FDataSources, source);
  UpdateBufferCount();
}

// --- calculated and lookup fields, filtering

// While calculating, filtering or searching, fields read and write another
// buffer than the window's, in a state of its own; this puts both back.
class TDataSet::TTempBufferScope {
 public:
  TTempBufferScope(TDataSet& ds, TRecordBuffer& buffer, TDataSetState state)
      : FDataSet(ds), FSavedBuffer(ds.FTempBuffer), FSavedState(ds.FState) {
    ds.FTempBuffer = &buffer;
    // FState is assigned directly: SetState would send an event and clear FModified in the middle
    // of an edit. Scopes may nest, since each one keeps what it found.
    ds.FState = state;
  }
  ~TTempBufferScope() {
    FDataSet.FTempBuffer = FSavedBuffer;
    FDataSet.FState = FSavedState;
  }
  TTempBufferScope(const TTempBufferScope&) = delete;
  TTempBufferScope& operator=(const TTempBufferScope&) = delete;

 private:
  TDataSet& FDataSet;
  TRecordBuffer* FSavedBuffer;
  TDataSetState FSavedState;
};

void TDataSet::CalculateFields(TRecordBuffer& buffer) {
  if (FCalcValueCount == 0) return;
  TTempBufferScope scope(*this, buffer, dsCalcFields);
  // Old results are cleared first, so a lookup without a match and a field the handler leaves
  // alone do not keep the value of an earlier calculation.
  for (int i = FDataValueCount; i < FDataValueCount + FCalcValueCount; ++i) buffer.Values[i] = TDataValue();
  bool hasCalculated = false;
  for (TField* field : FFields) {
    if (field->FFieldKind == fkCalculated) hasCalculated = true;
    if (field->FFieldKind != fkLookup || !field->FLookupDataSet || !field->FLookupDataSet->GetActive()) continue;
    std::vector<TDataValue> keys;
    for (const String& name : SplitFieldNames(field->FKeyFields)) keys.push_back(FieldByName(name)->GetValue());
    // With all keys Null there is nothing to look up and the field stays empty; one key that is
    // not Null is enough for the search.
    if (std::all_of(keys.begin(), keys.end(), [](const TDataValue& v) { return v.IsNull(); })) continue;
    buffer.Values[field->FSlot] =
        field->FLookupDataSet->Lookup(field->FLookupKeyFields, keys, field->FLookupResultField);
  }
  // The handler runs after the lookups, so it can use their results.
  if (hasCalculated) DoOnCalcFields();
}

void TDataSet::DoOnCalcFields() {
  if (OnCalcFields) OnCalcFields(this);
}

bool TDataSet::FilterAccepts(TRecordBuffer& buffer) { return FilterAccepts(buffer, nullptr, nullptr); }

bool TDataSet::FilterAccepts(TRecordBuffer& buffer, TValueLoader load, void* context) {
  // Only the handler decides here; a filter text without a handler lets the record pass.
  if (!FFiltered || !FOnFilterRecord) return true;
  if (load && FCalcValueCount > 0) {
    // Calculations may read any data field, so with calculated fields all values are loaded at
    // once. Without them the loader is left in FTempLoader for the handler's run.
    for (int slot = 0; slot < FDataValueCount; ++slot) load(context, slot);
    load = nullptr;
  }
  buffer.Values.resize(FDataValueCount + FCalcValueCount);
  CalculateFields(buffer);
  TTempBufferScope scope(*this, buffer, dsFilter);
  struct TLoaderScope {
    TDataSet& DataSet;
    TValueLoader Saved;
    void* SavedContext;
    const TRecordBuffer* SavedBuffer;
    ~TLoaderScope() {
      DataSet.FTempLoader = Saved;
      DataSet.FTempLoaderContext = SavedContext;
      DataSet.FLoadedBuffer = SavedBuffer;
    }
  } loaderScope{*this, FTempLoader, FTempLoaderContext, FLoadedBuffer};
  FTempLoader = load;
  FTempLoaderContext = context;
  FLoadedBuffer = &buffer;
  bool accept = true;
  FOnFilterRecord(this, accept);
  return accept;
}

void TDataSet::SetFilter(const String& value) {
  if (value == FFilterText) return;
  // Checked before it is stored, so a refused text leaves the old filter in force. While the
  // dataset is closed the text is kept unchecked, and OpenCursor checks it.
  if (GetActive() && FFiltered && !value.empty()) CheckFilterText(value);
  FFilterText = value;
  if (GetActive() && FFiltered) FilterChanged();
}

void TDataSet::SetFiltered(bool value) {
  if (value == FFiltered) return;
  if (GetActive() && value && !FFilterText.empty()) CheckFilterText(FFilterText);
  FFiltered = value;
  if (GetActive()) FilterChanged();
}

void TDataSet::SetOnFilterRecord(TFilterRecordEvent value) {
  FOnFilterRecord = std::move(value);
  // The terms came with the previous handler and do not describe the new one.
  FFilterRecordTerms = nullptr;
  if (GetActive() && FFiltered) FilterChanged();
}

void TDataSet::SetFilterRecordHandler(TFilterRecordEvent value, TFilterRecordTermsEvent terms) {
  FOnFilterRecord = std::move(value);
  FFilterRecordTerms = FOnFilterRecord ? std::move(terms) : nullptr;
  if (GetActive() && FFiltered) FilterChanged();
}

void TDataSet::CheckFilterText(const String& text) const {
  // Refuses whatever text it is given. The callers pass over an empty one, so a filter can still
  // be cleared.
  throw EDatabaseError(Format(SFilterExprUnsupported, {text}));
}

void TDataSet::BeginKeyEdit(TRecordBuffer& buffer) {
  buffer.Values.resize(FDataValueCount + FCalcValueCount);
  // The buffer is borrowed, not copied: it has to stay alive until EndKeyEdit lets go of it.
  FTempBuffer = &buffer;
  SetState(dsSetKey);
}

void TDataSet::EndKeyEdit() {
  if (FState != dsSetKey) return;
  FTempBuffer = nullptr;
  SetState(dsBrowse);
}

void TDataSet::FilterChanged() {
  CheckBrowseMode();
  // The old position may not pass the new filter, so the window starts again from the first
  // record.
  First();
}

// --- bookmarks

TBookmark TDataSet::GetBookmark() const {
  if (!GetActive() || FRecordCount == 0 || FState == dsInsert) return {};
  const TRecordBuffer& buffer = FBuffers[FActiveRecord];
  // An inserted or appended row has no bookmark of its own, only a borrowed one or none, so it
  // gives an empty bookmark.
  return buffer.BookmarkFlag == bfCurrent ? buffer.Bookmark : TBookmark();
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  if (bookmark.empty()) return;
  CheckBrowseMode();
  // Checked before BeforeScroll, so a bad bookmark raises with the window and the position
  // unchanged.
  if (!BookmarkValid(bookmark))
    throw EDatabaseError(BookmarkOfGoneRecord(bookmark) ? SRecordNotFound : SInvalidBookmark);
  Fire(BeforeScroll, this);
  InternalJumpToBookmark(bookmark);
  FBOF = FEOF = false;
  Resync({rmExact, rmCenter});
  Fire(AfterScroll, this);
}

int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) const {
  // Two empty bookmarks are equal, and an empty one comes before the others. The order beyond that
  // is by content and need not be the order of the records.
  if (a.empty() || b.empty()) return a.empty() && b.empty() ? 0 : a.empty() ? -1 : 1;
  if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end())) return -1;
  return a == b ? 0 : 1;
}

// --- searching

// True when the fields of the temporary buffer hold the values: Null matches
// Null, texts compare as texts (a partial key matches the start), other
// kinds by value.
bool TDataSet::MatchRecord(const std::vector<TField*>& fields, const std::vector<TDataValue>& values,
                           TLocateOptions options) {
  const bool nocase = options.Contains(loCaseInsensitive);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const TDataValue& wanted = values[i];
    const TField* field = fields[i];
    const TDataValue have = field->GetValue();
    if (wanted.IsNull() || have.IsNull()) {
      if (wanted.IsNull() != have.IsNull()) return false;
      continue;
    }
    const bool textField = IsTextFieldType(field->GetDataType());
    if (textField || wanted.IsString()) {
      // Texts compare as texts; a text key against another kind compares with the field's edit text.
      String a = textField ? field->GetAsString() : field->GetText();
      const String b = wanted.IsString() ? wanted.Str()
                       : wanted.IsInt()  ? IntToStr(wanted.Int())
                                         : FloatToStr(wanted.ToFloat());
      // The field's text is cut to the key's length: "Moscow" with the key "Mos" is compared as
      // "Mos". A key longer than the text cannot match, and an empty key matches any text that is
      // not Null.
      if (options.Contains(loPartialKey) && b.size() < a.size()) a.resize(b.size());
      // Ignoring case folds the letters of every script ("мос" finds "Москва").
      if (nocase ? !SameFolded(a, b) : AnsiCompareStr(a, b) != 0) return false;
      continue;
    }
    if (CompareDataValues(have, wanted, nocase) != 0) return false;
  }
  return true;
}

// Walks the records from the first with a buffer of its own, so the window
// stays as it is; `onFound` runs with the cursor on the matching record.
bool TDataSet::FindRecord(const String& keyFields, const std::vector<TDataValue>& keyValues, TLocateOptions options,
                          const std::function<void()>& onFound) {
  CheckActive();
  std::vector<TField*> fields;
  for (const String& name : SplitFieldNames(keyFields)) fields.push_back(FieldByName(name));
  // Each field needs its own value; a differing count is refused here because MatchRecord indexes
  // both lists together.
  if (fields.empty() || fields.size() != keyValues.size()) throw EDatabaseError(Format(SFieldNotFound, {keyFields}));
  return FindMatching(fields, keyValues, options, false, [&] { return MatchRecord(fields, keyValues, options); },
                      onFound);
}

// The back end is asked for the records that may match where it can; each
// is then looked at as a walk over every record would.
bool TDataSet::FindMatching(const std::vector<TField*>& fields, const std::vector<TDataValue>& values,
                            TLocateOptions options, bool anywhere, const std::function<bool()>& matches,
                            const std::function<void()>& onFound) {
  CursorPosChanged();
  TRecordBuffer buffer;
  std::vector<TBookmark> candidates;
  // The first candidate is asked for first: it is nearly always the record,
  // and the back end stops reading at it. Only when it is not are all asked for.
  constexpr std::size_t kFirstCandidates = 1;
  if (LocateCandidates(fields, values, options, candidates, kFirstCandidates, anywhere)) {
    try {
      for (int pass = 0; pass < 2; ++pass) {
        // The second pass starts at index 1, as the first candidate has been looked at already;
        // this relies on LocateCandidates giving the same order both times.
        for (std::size_t i = pass == 0 ? 0 : kFirstCandidates; i < candidates.size(); ++i) {
          InternalGotoBookmark(candidates[i]);
          // A candidate that cannot be fetched is skipped, and the search goes on with the next.
          if (!FetchRecord(buffer, gmCurrent)) continue;
          // Lasts until onFound has run, so both callbacks read their fields from this buffer and
          // not from the active row.
          TTempBufferScope scope(*this, buffer, dsFilter);
          if (matches()) {
            onFound();
            return true;
          }
        }
        if (pass > 0 || candidates.size() < kFirstCandidates ||
            !LocateCandidates(fields, values, options, candidates, 0, anywhere))
          break;
      }
    } catch (...) {
      CursorPosChanged();
      throw;
    }
    return false;
  }
  // Without candidates from the back end, every record is read in order up to the first match.
  InternalFirst();
  try {
    while (FetchRecord(buffer, gmNext)) {
      TTempBufferScope scope(*this, buffer, dsFilter);
      if (matches()) {
        onFound();
        return true;
      }
    }
  } catch (...) {
    CursorPosChanged();
    throw;
  }
  return false;
}

void TDataSet::MoveToFound() {
  Fire(BeforeScroll, this);
  FBOF = FEOF = false;
  // Relies on the back end's cursor still standing on the match. rmExact raises rather than settle
  // on a neighbour if the record can no longer be fetched.
  Resync({rmExact, rmCenter});
  Fire(AfterScroll, this);
}

bool TDataSet::Locate(const String& keyFields, const std::vector<TDataValue>& keyValues, TLocateOptions options) {
  CheckBrowseMode();
  // The callback is empty because the position the search leaves behind is all that is needed.
  // Without a match no scroll events fire and the window stays.
  if (!FindRecord(keyFields, keyValues, options, [] {})) {
    CursorPosChanged();
    return false;
  }
  MoveToFound();
  return true;
}

bool TDataSet::Locate(const String& keyFields, const TDataValue& keyValue, TLocateOptions options) {
  return Locate(keyFields, std::vector<TDataValue>{keyValue}, options);
}

bool TDataSet::LocateContaining(TField* field, const String& text, bool caseInsensitive,
                                const std::function<bool()>& matches) {
  CheckBrowseMode();
  CheckActive();
  TLocateOptions options;
  if (caseInsensitive) options.Include(loCaseInsensitive);
  // The text only helps the back end to narrow the records; `matches` decides on each. A null
  // field counts as not found.
  if (!field || !FindMatching({field}, {TDataValue(text)}, options, true, matches, [] {})) {
    CursorPosChanged();
    return false;
  }
  MoveToFound();
  return true;
}

TDataValue TDataSet::Lookup(const String& keyFields, const std::vector<TDataValue>& keyValues,
                            const String& resultField) {
  TField* result = FieldByName(resultField);
  TDataValue value;
  // The value is taken inside the callback, while the field still reads the found record. There is
  // no CheckBrowseMode, so an edit in progress goes on, and without a match the default value is
  // returned.
  FindRecord(keyFields, keyValues, {}, [&] { value = result->GetValue(); });
  CursorPosChanged();
  return value;
}

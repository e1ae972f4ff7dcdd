// TDataSource, TDataLink and TFieldDataLink: how dataset events reach controls.
#include "platform/data/DB.h"

#include <algorithm>

#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/data/DBConsts.h"
#include "platform/rtl/UnitRegistry.h"

// Carries dataset events to the controls that show the data. Events enter at the source's
// DataEvent, which passes them to its links before raising its own handlers, and each link turns
// them into virtual calls. State travels separately: UpdateState in source and link compares with
// what it stored and acts only on a difference, and while inactive both drop the other events. A
// link also keeps a window of FBufferCount records within the dataset's window, and a field link
// narrows the events to one field.
ORV_COMPONENT_IMPL_PUBLISHED(TDataSource, TComponent) {
  p.Bool("AutoEdit", &TDataSource::GetAutoEdit, &TDataSource::SetAutoEdit, true)
      .Object("DataSet", &TDataSource::GetDataSet, &TDataSource::SetDataSet)
      .Bool("Enabled", &TDataSource::GetEnabled, &TDataSource::SetEnabled, true)
      .Event("OnStateChange", &TDataSource::OnStateChange)
      .Event("OnDataChange", &TDataSource::OnDataChange)
      .Event("OnUpdateData", &TDataSource::OnUpdateData);
}
// Form data creates it by its class name: the link between a form's data
// controls and their dataset.
ORV_UNIT(DataSourceClass, UnitLevel::Data, 30, [] { RegisterClass(TDataSource::StaticClass()); },
         [] { UnRegisterClass(TDataSource::StaticClass()); });
ORV_CLASS_IMPL(TDataLink, TPersistent)
ORV_CLASS_IMPL(TFieldDataLink, TDataLink)

// --- TDataSource

TDataSource::TDataSource(TComponent* AOwner) : TComponent(AOwner) {}

TDataSource::~TDataSource() {
  // Works on a copy, since each link answers by calling RemoveLink, which erases it from FLinks.
  for (TDataLink* link : std::vector<TDataLink*>(FLinks)) link->SetDataSource(nullptr);
  if (FDataSet) FDataSet->RemoveDataSource(this);
  FDataSet = nullptr;
}

void TDataSource::SetDataSet(TDataSet* value) {
  if (value == FDataSet) return;
  if (FDataSet) {
    FDataSet->RemoveFreeNotification(this);
    FDataSet->RemoveDataSource(this);
  }
  FDataSet = value;
  if (FDataSet) {
    FDataSet->FreeNotification(this);
    FDataSet->AddDataSource(this);
  }
  // Comes last, so that links which turn active here already find the new dataset.
  UpdateState();
}

void TDataSource::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FDataSet) {
    // The dataset is going away, so only the pointer is cleared; the state then falls to
    // dsInactive and the links follow.
    FDataSet = nullptr;
    UpdateState();
  }
}

void TDataSource::SetEnabled(bool value) {
  FEnabled = value;
  UpdateState();
}

void TDataSource::Edit() {
  // A disabled source has the state dsInactive and so never starts an edit, whatever its dataset
  // is doing.
  if (FAutoEdit && FDataSet && FState == dsBrowse) FDataSet->Edit();
}

bool TDataSource::IsLinkedTo(const TDataSet* dataSet) const { return dataSet && FDataSet == dataSet; }

void TDataSource::UpdateState() {
  const TDataSetState state = FDataSet && FEnabled ? FDataSet->GetState() : dsInactive;
  if (state == FState) return;
  // Stored before the links are told, because they ask the source for its state while handling the
  // event.
  FState = state;
  NotifyLinks(deUpdateState, 0);
  if (OnStateChange) OnStateChange(this);
}

void TDataSource::DataEvent(TDataEvent event, std::intptr_t info) {
  if (event == deUpdateState) {
    UpdateState();
    return;
  }
  if (FState == dsInactive) return;
  // Links come before the handlers: at deUpdateRecord the controls have delivered their pending
  // values by the time OnUpdateData runs.
  NotifyLinks(event, info);
  switch (event) {
    case deFieldChange:
      if (OnDataChange) OnDataChange(this, reinterpret_cast<TField*>(info));
      break;
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
      // A null field stands for the whole record.
      if (OnDataChange) OnDataChange(this, nullptr);
      break;
    case deUpdateRecord:
      if (OnUpdateData) OnUpdateData(this);
      break;
    default:
      break;
  }
}

void TDataSource::NotifyLinks(TDataEvent event, std::intptr_t info) {
  // A handler may remove or destroy links during the round. The copy keeps the iteration valid,
  // and the search skips links that have left; one added meanwhile does not get this event.
  for (TDataLink* link : std::vector<TDataLink*>(FLinks))
    if (std::find(FLinks.begin(), FLinks.end(), link) != FLinks.end()) link->DataEvent(event, info);
}

void TDataSource::AddLink(TDataLink* link) {
  FLinks.push_back(link);
  if (FDataSet) FDataSet->UpdateBufferCount();
}

void TDataSource::RemoveLink(TDataLink* link) {
  std::erase(FLinks, link);
  if (FDataSet) FDataSet->UpdateBufferCount();
}

int TDataSource::MaxBufferCount() const {
  int count = 0;
  for (const TDataLink* link : FLinks) count = std::max(count, link->FBufferCount);
  return count;
}

// --- TDataLink

TDataLink::TDataLink() = default;

TDataLink::~TDataLink() {
  // Leaves without UpdateState, as virtual calls from this destructor would no longer reach a
  // derived class.
  if (FDataSource) FDataSource->RemoveLink(this);
  FDataSource = nullptr;
}

void TDataLink::SetDataSource(TDataSource* value) {
  if (value == FDataSource) return;
  if (FDataSource) FDataSource->RemoveLink(this);
  FDataSource = value;
  // The link joins before UpdateState, so its record count is already among the source's when its
  // window is placed.
  if (FDataSource) FDataSource->AddLink(this);
  UpdateState();
}

TDataSet* TDataLink::GetDataSet() const { return FDataSource ? FDataSource->GetDataSet() : nullptr; }

void TDataLink::SetReadOnly(bool value) {
  if (FReadOnly == value) return;
  FReadOnly = value;
  UpdateEditing();
}

void TDataLink::SetBufferCount(int value) {
  if (value < 1) value = 1;
  if (FBufferCount == value) return;
  FBufferCount = value;
  // While inactive the count is only stored; SetActive places the window later.
  if (FActive) {
    GetDataSet()->UpdateBufferCount();
    UpdateRange();
  }
}

int TDataLink::GetActiveRecord() const {
  // Counted from the link's first record: dataset record 7 with FFirstRecord 5 gives 2.
  return FActive ? GetDataSet()->GetActiveRecord() - FFirstRecord : 0;
}

void TDataLink::SetActiveRecord(int value) {
  if (FActive) GetDataSet()->SetActiveRecord(value + FFirstRecord);
}

int TDataLink::GetRecordCount() const {
  if (!FActive) return 0;
  const TDataSet* ds = GetDataSet();
  const int count = ds->GetWindowRecordCount() - FFirstRecord;
  // With 12 records in the dataset's window and FFirstRecord 5, 7 remain; a link of 5 rows reports
  // 5, one of 10 reports 7.
  return std::clamp(count, 0, FBufferCount);
}

bool TDataLink::Edit() {
  if (!FReadOnly && FDataSource) FDataSource->Edit();
  // FEditing follows the source's state through UpdateEditing, so an edit that did not start gives
  // false.
  return FEditing;
}

void TDataLink::UpdateRecord() {
  // While set, field and record events caused by the write itself do not reach RecordChanged,
  // which would discard the value being stored. It must be cleared on an exception too, or the
  // link would stay deaf to them.
  FUpdating = true;
  try {
    UpdateData();
  } catch (...) {
    FUpdating = false;
    throw;
  }
  FUpdating = false;
}

bool TDataLink::GetBOF() const { return FActive && GetDataSet()->GetBOF(); }
bool TDataLink::GetEOF() const { return FActive && GetDataSet()->GetEOF(); }
int TDataLink::MoveBy(int distance) { return FActive ? GetDataSet()->MoveBy(distance) : 0; }

void TDataLink::UpdateState() {
  SetActive(FDataSource && FDataSource->GetState() != dsInactive);
  UpdateEditing();
}

void TDataLink::SetActive(bool value) {
  if (FActive == value) return;
  FActive = value;
  FFirstRecord = 0;
  if (value) UpdateRange();
  ActiveChanged();
}

void TDataLink::UpdateEditing() {
  const bool editing =
      FDataSource && (FDataSource->GetState() == dsEdit || FDataSource->GetState() == dsInsert) && !FReadOnly;
  if (FEditing == editing) return;
  FEditing = editing;
  EditingChanged();
}

// Keeps the dataset's active record inside the link's window, and the window inside the dataset's.
void TDataLink::UpdateRange() {
  const TDataSet* ds = GetDataSet();
  const int active = ds->GetActiveRecord();
  // The lowest start that still shows the active record, and below it the highest that stays
  // within the dataset's window. With active record 7, 5 rows and a dataset window of 10 these are
  // 3 and 5, so a start of 0 becomes 3.
  int lo = std::max(0, active - FBufferCount + 1);
  int hi = std::min(active, std::max(0, ds->GetBufferCount() - FBufferCount));
  // std::clamp needs ordered bounds; where they cross, keeping the active record in sight wins.
  FFirstRecord = std::clamp(FFirstRecord, lo, std::max(lo, hi));
}

void TDataLink::DataEvent(TDataEvent event, std::intptr_t info) {
  if (event == deUpdateState) {
    UpdateState();
    return;
  }
  if (!FActive) return;
  switch (event) {
    case deFieldChange:
    case deRecordChange:
      if (!FUpdating) RecordChanged(reinterpret_cast<TField*>(info));
      break;
    case deDataSetChange:
      UpdateRange();
      DataSetChanged();
      break;
    case deDataSetScroll: {
      // The dataset's window moved by `info` records; the link's window moves
      // as far as it must to keep the active record in sight.
      const int shift = static_cast<int>(info);
      const int old = FFirstRecord;
      FFirstRecord -= shift;
      UpdateRange();
      // Passes on how far the link's own rows moved. For a shift of 1 from start 3, a start that
      // settles at 2 gives 0, as the same records show; one forced back to 3 gives 1.
      DataSetScrolled(FFirstRecord - old + shift);
      break;
    }
    case deLayoutChange:
      UpdateRange();
      LayoutChanged();
      break;
    case deUpdateRecord:
      UpdateRecord();
      break;
    case deCheckBrowseMode:
      CheckBrowseMode();
      break;
    case deFocusControl:
      FocusControl(reinterpret_cast<TField**>(info));
      break;
    default:
      break;
  }
}

// --- TFieldDataLink

void TFieldDataLink::SetFieldName(const String& value) {
  if (FFieldName == value) return;
  FFieldName = value;
  UpdateField();
}

void TFieldDataLink::UpdateField() {
  TField* field = nullptr;
  if (GetActive() && !FFieldName.empty()) field = GetDataSet()->FieldByName(FFieldName);
  // If the field is the same, a pending modification survives, for instance across a layout
  // change.
  if (field != FField) {
    FField = field;
    FModified = false;
    Fire(OnDataChange);
  }
}

bool TFieldDataLink::GetCanModify() const { return !GetReadOnly() && FField && FField->GetCanModify(); }

void TFieldDataLink::Reset() {
  RecordChanged(nullptr);
}

void TFieldDataLink::ActiveChanged() {
  // The field is looked up first, so OnActiveChange already sees it, or null after closing.
  UpdateField();
  Fire(OnActiveChange);
}

void TFieldDataLink::EditingChanged() { Fire(OnEditingChange); }

void TFieldDataLink::LayoutChanged() { UpdateField(); }

void TFieldDataLink::RecordChanged(TField* field) {
  // Null concerns every field, which is how Reset discards a modification and has the control
  // reload.
  if (field && field != FField) return;
  FModified = false;
  Fire(OnDataChange);
}

void TFieldDataLink::UpdateData() {
  if (!FModified) return;
  if (FField) Fire(OnUpdateData);
  // Cleared only after the handler returns: if it throws, the modification stays pending for the
  // next attempt.
  FModified = false;
}

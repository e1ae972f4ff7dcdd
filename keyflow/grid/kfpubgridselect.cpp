// The published grid's multi-record selection: the marks live as bookmarks
// in Bookmarks; SelectedRecordList caches, per row of the record buffer,
// whether the record there is marked, for painting.
#include <algorithm>

#include "keyflow/common/KFFieldSearch.h"
#include "keyflow/grid/kfpubgrid.h"

namespace {

const Char* const kSelectedMark = u"T";
const Char* const kUnselectedMark = u"F";

// The data set's order of two bookmarks: true when A comes before B.
bool Before(const TDataSet* dataSet, const TBookmark& a, const TBookmark& b, bool altMethod) {
  // The two methods read the result differently: the alternative one goes by its sign, the other
  // takes -1 alone as before. A result of -2 is before in the first and not in the second.
  const int r = kfCompareBookmarks(dataSet, a, b);
  return altMethod ? r < 0 : r == -1;
}

// A comparison result that means "at or after".
bool AtOrAfter(int r, bool altMethod) { return altMethod ? r >= 0 : (r == 0 || r == 1 || r == 2); }

// Keeps the data set's controls disabled for a scope and enables them again even when a step
// throws. It cannot be copied, because each copy would enable them once more and upset the data
// set's count.
struct TControlsDisabled {
  explicit TControlsDisabled(TDataSet* ds) : DataSet(ds) { DataSet->DisableControls(); }
  ~TControlsDisabled() { DataSet->EnableControls(); }
  TControlsDisabled(const TControlsDisabled&) = delete;
  TControlsDisabled& operator=(const TControlsDisabled&) = delete;
  TDataSet* DataSet;
};

}  // namespace

// Reads the cached list, so the answer is as old as the last UpdateSelectedRecordList. A row
// outside the list, such as -1, counts as not selected.
bool TkfDBGrid::IsRowSelected(int DataRow) {
  return DataRow >= 0 && DataRow < SelectedRecordList->GetCount() && SelectedRecordList->Get(DataRow) == kSelectedMark;
}

bool TkfDBGrid::IsSelected() { return IsRowSelected(GetDataLink()->GetActiveRecord()); }

// Asks the bookmarks about the data set's current record, where IsSelected reads the cache. A
// record being edited or inserted counts as not selected, without a look at the marks.
bool TkfDBGrid::IsSelectedRecord() {
  TDataSet* dataSet = AttachedDataSet();
  if (dataSet && (dataSet->GetState() == dsEdit || dataSet->GetState() == dsInsert)) return false;
  return Bookmarks->GetCurrentRowSelected();
}

// The buffer can have room for more rows than there are records: 10 rows and 3 records give 3.
int TkfDBGrid::SelectionRowCount() {
  TkfGridDataLink* link = GetDataLink();
  return std::min(link->GetRecordCount(), link->GetBufferCount());
}

void TkfDBGrid::UpdateSelectedRecordList() {
  SelectedRecordList->Clear();
  const int rows = GetVisibleRowCount() + GetRowOffset();
  TkfGridDataLink* link = GetDataLink();
  // Without marks or active data no row can be selected, so the list is filled without moving
  // through the records.
  if (Bookmarks->GetCount() == 0 || !link->GetActive()) {
    for (int i = 0; i < GetVisibleRowCount(); ++i) SelectedRecordList->Add(kUnselectedMark);
    return;
  }
  // Only rows that hold a record of the buffer are read; the others show none.
  const int buffered = std::min(rows, SelectionRowCount());
  const int active = link->GetActiveRecord();
  // The loop below points the link at one row after another. The destructor sets the active record
  // back, also after an exception; otherwise the grid would go on with the last row read as its
  // current one.
  struct TRestore {
    TkfGridDataLink* link;
    int record;
    ~TRestore() { link->SetActiveRecord(record); }
  } restore{link, active};
  for (int i = 0; i < rows; ++i) {
    bool selected = false;
    if (i < buffered) {
      link->SetActiveRecord(i);
      selected = IsSelectedRecord();
    }
    SelectedRecordList->Add(selected ? kSelectedMark : kUnselectedMark);
  }
}

void TkfDBGrid::SelectRecord() {
  TDataSet* dataSet = AttachedDataSet();
  if (!dataSet) return;
  if (ShiftSelectMode) {
    // Pending changes are settled before the anchor is taken, so that the bookmark belongs to a
    // record in browse state.
    dataSet->CheckBrowseMode();
    ShiftSelectBookmark = dataSet->GetBookmark();
  }
  dataSet->CheckBrowseMode();
  // IsSelected reads the cache, so the cache is renewed first. A record already marked then
  // returns without a second call of the event.
  UpdateSelectedRecordList();
  if (IsSelected()) return;
  bool accept = true;
  if (OnMultiSelectRecord) OnMultiSelectRecord(this, true, accept);
  if (!accept) return;
  Bookmarks->SetCurrentRowSelected(true);
  InvalidateCurrentRow();
  UpdateSelectedRecordList();
}

void TkfDBGrid::UnselectRecord() {
  // Goes by the cache as it stands; a record the cache shows as unmarked raises no event.
  if (!IsSelected()) return;
  bool accept = true;
  if (OnMultiSelectRecord) OnMultiSelectRecord(this, false, accept);
  if (!accept) return;
  Bookmarks->SetCurrentRowSelected(false);
  UpdateSelectedRecordList();
}

void TkfDBGrid::SelectAll() {
  TDataSet* dataSet = AttachedDataSet();
  if (!dataSet || !dataSet->GetActive()) return;
  bool accept = true;
  // The event is asked once for the whole selection, not for each record. A refusal keeps the
  // marks there were.
  if (OnMultiSelectAllRecords) OnMultiSelectAllRecords(this, true, accept);
  if (!accept) return;
  Bookmarks->Clear();
  TBookmark current = dataSet->GetBookmark();
  {
    TControlsDisabled disabled(dataSet);
    dataSet->First();
    // In an empty data set EOF holds straight after First, so nothing is marked. The bookmark
    // taken before the walk brings the earlier record back.
    while (!dataSet->GetEOF()) {
      Bookmarks->SetCurrentRowSelected(true);
      dataSet->Next();
    }
    if (!current.empty()) dataSet->GotoBookmark(current);
    dataSet->FreeBookmark(current);
  }
  UpdateSelectedRecordList();
  Invalidate();
}

void TkfDBGrid::UnselectAll() {
  bool accept = true;
  if (OnMultiSelectAllRecords) OnMultiSelectAllRecords(this, false, accept);
  if (!accept) return;
  if (TDataSet* dataSet = AttachedDataSet()) {
    // The bookmarks are released through the data set while the list still holds them; after Clear
    // they could no longer be reached.
    for (int i = 0; i < Bookmarks->GetCount(); ++i) {
      TBookmark b = Bookmarks->GetItem(i);
      dataSet->FreeBookmark(b);
    }
  }
  Bookmarks->Clear();
  Invalidate();
  SelectedRecordList->Clear();
  // The same content UpdateSelectedRecordList would give for an empty selection.
  for (int i = 0; i < GetVisibleRowCount(); ++i) SelectedRecordList->Add(kUnselectedMark);
}

void TkfDBGrid::SelectRangeRecord(TBookmark& Last) {
  TDataSet* dataSet = AttachedDataSet();
  // Last is set even when the event refuses the mark, because the loops in SelectRecordRange
  // compare it with the end of the range to know when to stop.
  Last = dataSet->GetBookmark();
  bool accept = true;
  if (OnMultiSelectRecord) OnMultiSelectRecord(this, true, accept);
  if (accept) Bookmarks->SetCurrentRowSelected(true);
}

// Marks the records between two bookmarks, both included, in the data set's order. The data set
// must stand on FromBookmark at the call: when that end comes first, marking starts at the current
// record without going there.
void TkfDBGrid::SelectRecordRange(const TBookmark& FromBookmark, const TBookmark& ToBookmark) {
  if (FromBookmark.empty() || ToBookmark.empty()) return;
  TDataSet* dataSet = AttachedDataSet();
  if (!dataSet) return;
  const bool alt = GetCompareBookmarksAltMethod();
  const int rememberedRow = GetActiveRow();
  {
    TControlsDisabled disabled(dataSet);
    TBookmark last;
    if (Before(dataSet, FromBookmark, ToBookmark, alt)) {
      // Marks already inside the range are taken out first, then each record is marked in turn.
      // For records 3 to 6, record 3 is marked, and the loop goes on until last is 6, which no
      // longer comes before the end.
      UnselectRecordRange(FromBookmark, ToBookmark);
      SelectRangeRecord(last);
      while (Before(dataSet, last, ToBookmark, alt)) {
        dataSet->Next();
        if (dataSet->GetEOF()) break;
        SelectRangeRecord(last);
      }
      dataSet->GotoBookmark(FromBookmark);
    } else {
      try {
        dataSet->GotoBookmark(ToBookmark);
        UnselectRecordRange(ToBookmark, FromBookmark);
        SelectRangeRecord(last);
        TkfGridDataLink* link = GetDataLink();
        while (Before(dataSet, last, FromBookmark, alt)) {
          // Rows still on display are reached by moving the link's active record. From the last
          // visible row on, Next has to bring in the following record.
          if (link->GetActiveRecord() < GetVisibleRowCount() - 1) {
            link->SetActiveRecord(link->GetActiveRecord() + 1);
          } else {
            dataSet->Next();
            if (dataSet->GetEOF()) break;
          }
          SelectRangeRecord(last);
        }
      } catch (const Exception&) {
        // A record that cannot be reached ends the range where it is.
      }
    }
  }
  {
    // The first block has ended, so the grid has had the chance to follow the data set before its
    // active row is read. The row remembered before the walk is then set again.
    TControlsDisabled disabled(dataSet);
    if (GetActiveRow() < rememberedRow) {
      dataSet->MoveBy(-rememberedRow);
      SetActiveRow(rememberedRow);
    } else if (const int distance = GetVisibleRowCount() - 1 - rememberedRow; distance != 0) {
      dataSet->MoveBy(distance);
      SetActiveRow(rememberedRow);
    }
  }
  // The steps above change only the bookmarks, so the cache painting reads is rebuilt once at the
  // end.
  UpdateSelectedRecordList();
  Invalidate();
}

void TkfDBGrid::UnselectRecordRange(const TBookmark& FromBookmark, const TBookmark& ToBookmark) {
  const bool alt = GetCompareBookmarksAltMethod();
  int i = 0;
  while (i < Bookmarks->GetCount()) {
    const TBookmark b = Bookmarks->GetItem(i);
    // Both ends count as inside. FromBookmark has to be the earlier of the two, otherwise no mark
    // lies between them.
    const bool inRange =
        AtOrAfter(Bookmarks->Compare(ToBookmark, b), alt) && AtOrAfter(Bookmarks->Compare(b, FromBookmark), alt);
    if (!inRange) {
      // The index moves on only when the mark stays. Deleting mark 2 puts the former mark 3 in its
      // place, and stepping on would miss it.
      ++i;
      continue;
    }
    bool accept = true;
    if (OnMultiSelectRecord) OnMultiSelectRecord(this, false, accept);
    if (accept)
      Bookmarks->DeleteSelection(i);
    else
      ++i;
  }
  Invalidate();
}

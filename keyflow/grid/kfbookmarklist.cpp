/*
 * Keeps the selected records as a vector of bookmarks in the order the data set's CompareBookmarks
 * gives, so a row's state is found by binary search. Find remembers its last bookmark and result,
 * and inserting, erasing or clearing wipes that memory. Selecting or unselecting the current row
 * looks up its place first and then inserts or erases there. Reading the current row needs a
 * preceding LinkActive(true); otherwise it throws.
 */
#include "keyflow/grid/kfbookmarklist.h"

#include "keyflow/grid/kfdbgrid.h"
#include "platform/rtl/SysConst.h"
#include "platform/rtl/SysUtilsFormat.h"

ORV_CLASS_IMPL(TkfBookmarkList, TObject)

TkfBookmarkList::TkfBookmarkList(TkfCustomDBGrid* AGrid) : FGrid(AGrid) {}

TkfBookmarkList::~TkfBookmarkList() { Clear(); }

TDataSet* TkfBookmarkList::DataSet() const { return FGrid->GetDataLink()->GetDataSet(); }

void TkfBookmarkList::ClearCache() {
  FCache.clear();
  FCacheIndex = -1;
  FCacheFind = false;
}

void TkfBookmarkList::Clear() {
  // A remembered place would point into the emptied list.
  ClearCache();
  if (FList.empty()) return;
  FList.clear();
  FGrid->Invalidate();
}

int TkfBookmarkList::Compare(const TBookmark& Item1, const TBookmark& Item2) const {
  return DataSet()->CompareBookmarks(Item1, Item2);
}

TBookmark TkfBookmarkList::CurrentRow() const {
  if (!FLinkActive) throw EInvalidGridOperation(SDataSetClosed);
  return DataSet()->GetBookmark();
}

bool TkfBookmarkList::Find(const TBookmark& Item, int& Index) {
  // The cache is emptied on every change of the list, so a bookmark equal
  // to the last one searched for is still where it was found.
  if (FCacheIndex >= 0 && Item == FCache) {
    // Misses are remembered too: Index is then the place to insert, and FCacheIndex -1 means that
    // no search is held.
    Index = FCacheIndex;
    return FCacheFind;
  }
  int lo = 0, hi = GetCount() - 1;
  bool found = false;
  while (hi >= lo) {
    const int mid = (lo + hi) / 2;
    const int c = Compare(FList[static_cast<std::size_t>(mid)], Item);
    if (c < 0) {
      lo = mid + 1;
    } else {
      // A match also moves hi below mid, which ends the loop with lo on the match. With A, C, E in
      // the list, a search for D tries C, then E, and stops at lo 2, the place where D belongs.
      hi = mid - 1;
      if (c == 0) {
        lo = mid;
        found = true;
      }
    }
  }
  Index = lo;
  FCache = Item;
  FCacheIndex = lo;
  FCacheFind = found;
  return found;
}

int TkfBookmarkList::IndexOf(const TBookmark& Item) {
  int index = -1;
  return Find(Item, index) ? index : -1;
}

const TBookmark& TkfBookmarkList::GetItem(int Index) const {
  if (Index < 0 || Index >= GetCount()) throw EListError(Format(SListIndexError, {Index}));
  return FList[static_cast<std::size_t>(Index)];
}

bool TkfBookmarkList::GetCurrentRowSelected() {
  int index = 0;
  return Find(CurrentRow(), index);
}

void TkfBookmarkList::InsertAt(int Index, const TBookmark& Item) {
  // Unlike the check in DeleteSelection, Index may equal GetCount(), which appends.
  if (Index < 0 || Index > GetCount()) throw EListError(Format(SListIndexError, {Index}));
  FList.insert(FList.begin() + Index, Item);
  ClearCache();
}

void TkfBookmarkList::DeleteSelection(int Index) {
  if (Index < 0 || Index >= GetCount()) throw EListError(Format(SListIndexError, {Index}));
  FList.erase(FList.begin() + Index);
  ClearCache();
}

void TkfBookmarkList::SetCurrentRowSelected(bool Value) {
  const TBookmark current = CurrentRow();
  if (current.empty()) return;
  int index = 0;
  // Records selected in the data set's order (SelectAll's walk) belong at
  // the end: one comparison with the last, not a search through the list.
  bool found = false;
  // Strictly less is required: a record equal to the last entry must go through Find, or it would
  // be inserted twice.
  if (Value && !FList.empty() && Compare(FList.back(), current) < 0)
    index = GetCount();
  else
    found = Find(current, index);
  if (found == Value) return;
  if (Value)
    InsertAt(index, current);
  else
    DeleteSelection(index);
  FGrid->InvalidateRow(FGrid->GetRow());
}

void TkfBookmarkList::LinkActive(bool Value) {
  Clear();
  FLinkActive = Value;
}

void TkfBookmarkList::Delete() {
  TDataSet* dataSet = DataSet();
  dataSet->DisableControls();
  // The destructor turns the controls on again even when GotoBookmark or Delete throws.
  struct Enable {
    TDataSet* d;
    ~Enable() { d->EnableControls(); }
  } enable{dataSet};
  // Walking backwards keeps the lower indexes valid while entries go. A bookmark leaves the list
  // after its record is deleted, so an exception leaves the remaining ones selected.
  for (int i = GetCount() - 1; i >= 0; --i) {
    dataSet->GotoBookmark(FList[static_cast<std::size_t>(i)]);
    dataSet->Delete();
    DeleteSelection(i);
  }
}

bool TkfBookmarkList::Refresh() {
  TDataSet* dataSet = DataSet();
  bool dropped = false;
  struct Finish {
    TDataSet* d;
    // Held by reference, so the destructor sees entries dropped before an exception and still
    // repaints the grid.
    bool& dropped;
    TkfCustomDBGrid* grid;
    ~Finish() {
      d->UpdateCursorPos();
      if (dropped) grid->Invalidate();
    }
  } finish{dataSet, dropped, FGrid};
  dataSet->CheckBrowseMode();
  for (int i = GetCount() - 1; i >= 0; --i) {
    if (!dataSet->BookmarkValid(FList[static_cast<std::size_t>(i)])) {
      DeleteSelection(i);
      dropped = true;
    }
  }
  return dropped;
}

// TkfBookmarkList: the records the user selected in a multi-selecting grid,
// kept as bookmarks sorted in the data set's own order so that membership
// is a binary search.
#pragma once
#include <vector>

#include "platform/data/DB.h"

class TkfCustomDBGrid;

class TkfBookmarkList : public TObject {
  ORV_CLASS(TkfBookmarkList, TObject)

 public:
  explicit TkfBookmarkList(TkfCustomDBGrid* AGrid);
  ~TkfBookmarkList() override;

  // Empties the list and repaints the grid when anything was selected.
  void Clear();
  // The data set's order of two bookmarks.
  int Compare(const TBookmark& Item1, const TBookmark& Item2) const;
  // True when the bookmark is in the list; Index is its place, or where it would go.
  bool Find(const TBookmark& Item, int& Index);
  int IndexOf(const TBookmark& Item);
  int GetCount() const { return static_cast<int>(FList.size()); }
  const TBookmark& GetItem(int Index) const;
  bool GetCurrentRowSelected();
  // Selects or unselects the current record and repaints its row.
  void SetCurrentRowSelected(bool Value);
  // The grid's link opened or closed: the selection is forgotten.
  void LinkActive(bool Value);
  // Deletes every selected record from the data set.
  void Delete();
  // Removes entry Index from the list; the record stays.
  void DeleteSelection(int Index);
  // Drops the bookmarks of records that are gone; true when any was dropped.
  bool Refresh();

 private:
  TBookmark CurrentRow() const;
  TDataSet* DataSet() const;
  void InsertAt(int Index, const TBookmark& Item);
  void ClearCache();

  std::vector<TBookmark> FList;
  TkfCustomDBGrid* FGrid;
  TBookmark FCache;
  int FCacheIndex = -1;
  bool FCacheFind = false;
  bool FLinkActive = false;
};

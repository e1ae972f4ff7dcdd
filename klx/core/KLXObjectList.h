// TKLXObjectList: the KLX list of untyped references with a delete
// notification that lets the owner take an item over, optional ownership of
// the items (as TObject), range moves and an in-place quicksort. The hook
// list, the tab list of the page control and the PNG image list keep their
// items in it.
#pragma once
#include <functional>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Objects.h"

ORV_DECLARE_EXCEPTION(EKLXListError, Exception);

// Called before an item leaves the list; setting Item to nil takes it over.
using TKLXListDeleteEvent = std::function<void(TObject* Sender, void*& Item)>;
using TKLXListSortCompare = int (*)(void* Item1, void* Item2, void* Cargo);
using TKLXListSortCompareEx = std::function<int(void* Item1, void* Item2, void* Cargo)>;

class TKLXObjectList : public TPersistent {
  ORV_CLASS(TKLXObjectList, TPersistent)

 public:
  static constexpr int MaxListSize = 0x7FFFFFF;

  TKLXObjectList() = default;
  ~TKLXObjectList() override;

  void Assign(const TPersistent* Source) override;

  int Add(void* Item) {
    if (FCount == FCapacity) Grow();
    FList[FCount] = Item;
    return FCount++;
  }
  // The index of Item when it is already in the list, else Add.
  int AddAndCheckDuplicates(void* Item);
  virtual void Clear();
  virtual void Delete(int Index);
  // Removes the entries StartIndex..EndIndex (notified, never freed).
  virtual void DeleteRange(int StartIndex, int EndIndex);
  // Raises EKLXListError unless 0 <= Index < Count.
  void CheckRange(int Index) const;
  void Exchange(int Index1, int Index2);
  TKLXObjectList* Expand();
  void* First() const;
  void* FastGet(int Index) const;
  int IndexOf(const void* Item) const;
  // Backward from StartIndex; -1 when absent.
  int IndexOfBack(int StartIndex, const void* Item) const;
  int IndexOfFrom(int StartIndex, const void* Item) const;
  void Insert(int Index, void* Item);
  void* Last() const;
  void Move(int CurIndex, int NewIndex);
  // Moves the block CurStart..CurEnd in front of the item at NewStart.
  void MoveRange(int CurStart, int CurEnd, int NewStart);
  // Deletes the nil entries.
  void Pack();
  // Takes Item out of the list without freeing it; answers its old index or -1.
  int Remove(void* Item);
  void Sort(TKLXListSortCompare Compare, void* Cargo);
  void SortC(const TKLXListSortCompareEx& Compare, void* Cargo);

  void* GetItem(int Index) const { return Get(Index); }
  void SetItem(int Index, void* Item) { Put(Index, Item); }
  int GetCount() const { return FCount; }
  void SetCount(int NewCount);
  int GetCapacity() const { return FCapacity; }
  void SetCapacity(int NewCapacity);
  void* const* GetList() const { return FList; }
  bool GetAutoClearObjects() const { return FAutoClearObjects; }
  void SetAutoClearObjects(bool value) { FAutoClearObjects = value; }
  const TKLXListDeleteEvent& GetOnDelete() const { return FOnDelete; }
  void SetOnDelete(TKLXListDeleteEvent handler) { FOnDelete = std::move(handler); }

 protected:
  virtual void* Get(int Index) const;
  virtual void Grow();
  virtual void Put(int Index, void* Item);
  // OnDelete for a non-nil item; a handler that sets Item to nil takes the
  // item over and the entry is cleared.
  void DoDelete(void* Item, int Index);

 private:
  [[noreturn]] static void Error(int value);
  void Shrink();
  void FreeItem(int Index);
  template <typename Compare>
  void QuickSort(int L, int R, const Compare& compare);

  bool FAutoClearObjects = false;
  int FCapacity = 0;
  int FCount = 0;
  void** FList = nullptr;
  TKLXListDeleteEvent FOnDelete;
};

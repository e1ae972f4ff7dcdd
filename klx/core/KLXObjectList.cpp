// TKLXObjectList.
#include "klx/core/KLXObjectList.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "platform/rtl/SysUtils.h"

// Keeps pointers in one contiguous block resized with realloc, so an address into the list goes
// stale once the capacity changes. Delete, Remove, DeleteRange, Put and Clear report non-nil items
// through DoDelete, where OnDelete can take an item over. Delete, Put and Clear then free what is
// left when FAutoClearObjects is set, while Remove and DeleteRange only notify. Inserting makes
// room through Grow, the three removing methods give room back through Shrink, and both resize
// through SetCapacity.
ORV_CLASS_IMPL(TKLXObjectList, TPersistent)

namespace {
const char16_t kListIndexError[] = u"List index (%d) out of bounds ";
}

TKLXObjectList::~TKLXObjectList() { Clear(); }

void TKLXObjectList::Error(int value) { throw EKLXListError(Format(kListIndexError, {value})); }

void TKLXObjectList::CheckRange(int Index) const {
  if (Index < 0 || Index >= FCount) Error(Index);
}

void* TKLXObjectList::Get(int Index) const {
  CheckRange(Index);
  return FList[Index];
}

void* TKLXObjectList::FastGet(int Index) const { return Get(Index); }

void TKLXObjectList::Grow() {
  // Geometric growth keeps a long run of Add linear; the capacity triples
  // plus one (1, 4, 13, 40, ...).
  const long long grown = static_cast<long long>(FCount) * 3 + 1;
  SetCapacity(static_cast<int>(grown > MaxListSize ? MaxListSize : grown));
}

void TKLXObjectList::Shrink() {
  // Halving only below half use leaves slack, so alternating adds and deletes do not resize at
  // each step: with capacity 13 and 5 items, 5 < 6 cuts it to 6.
  if (FCount < FCapacity / 2) SetCapacity(FCapacity / 2);
}

void TKLXObjectList::SetCapacity(int NewCapacity) {
  if (NewCapacity < FCount || NewCapacity > MaxListSize) Error(NewCapacity);
  if (NewCapacity == FCapacity) return;
  if (NewCapacity == 0) {
    std::free(FList);
    FList = nullptr;
  } else {
    // The result goes to a local first: when realloc fails the old block is still valid, and FList
    // must keep pointing at it.
    void* grown = std::realloc(FList, sizeof(void*) * static_cast<size_t>(NewCapacity));
    if (grown == nullptr) throw std::bad_alloc();
    FList = static_cast<void**>(grown);
  }
  FCapacity = NewCapacity;
}

void TKLXObjectList::SetCount(int NewCount) {
  if (NewCount < 0 || NewCount > MaxListSize) Error(NewCount);
  if (NewCount > FCapacity) SetCapacity(NewCount);
  // Entries gained this way start as nil. A smaller count just drops the tail, with no
  // notification, no freeing and no change of capacity.
  if (NewCount > FCount) std::memset(FList + FCount, 0, sizeof(void*) * static_cast<size_t>(NewCount - FCount));
  FCount = NewCount;
}

int TKLXObjectList::AddAndCheckDuplicates(void* Item) {
  const int index = IndexOf(Item);
  return index >= 0 ? index : Add(Item);
}

TKLXObjectList* TKLXObjectList::Expand() {
  if (FCount == FCapacity) Grow();
  return this;
}

void TKLXObjectList::DoDelete(void* Item, int Index) {
  if (!FOnDelete || Item == nullptr) return;
  try {
    // The handler receives this function's own copy of the pointer by reference, so setting it to
    // nil shows up in the check below and not yet in FList.
    FOnDelete(this, Item);
  } catch (const Exception&) {
    // The handler's failure does not stop the deletion.
  }
  // A handler that took the item over leaves nothing to free.
  if (Item == nullptr && Index >= 0 && Index < FCount) FList[Index] = nullptr;
}

void TKLXObjectList::FreeItem(int Index) {
  // With FAutoClearObjects set, every non-nil entry must have been stored from a TObject pointer,
  // because the cast from void* cannot check it. The slot is cleared before the delete, so a
  // destructor that looks at the list finds nil there.
  TObject* item = static_cast<TObject*>(FList[Index]);
  FList[Index] = nullptr;
  delete item;
}

void TKLXObjectList::Delete(int Index) {
  CheckRange(Index);
  if (FList[Index] != nullptr) {
    DoDelete(FList[Index], Index);
    // The slot is read again because DoDelete sets it to nil when the handler took the item over.
    if (FAutoClearObjects && FList[Index] != nullptr) FreeItem(Index);
  }
  --FCount;
  std::memmove(FList + Index, FList + Index + 1, sizeof(void*) * static_cast<size_t>(FCount - Index));
  Shrink();
}

int TKLXObjectList::Remove(void* Item) {
  const int index = IndexOf(Item);
  if (index < 0) return -1;
  DoDelete(Item, index);
  --FCount;
  std::memmove(FList + index, FList + index + 1, sizeof(void*) * static_cast<size_t>(FCount - index));
  Shrink();
  return index;
}

void TKLXObjectList::DeleteRange(int StartIndex, int EndIndex) {
  CheckRange(StartIndex);
  CheckRange(EndIndex);
  if (EndIndex < StartIndex) Error(EndIndex);
  for (int i = EndIndex; i >= StartIndex; --i) DoDelete(FList[i], i);
  const int length = EndIndex - StartIndex + 1;
  // Closes the gap in one move: deleting 1..3 of 6 entries shifts 6 - 3 - 1 = 2 pointers down to
  // index 1 and leaves a count of 3.
  std::memmove(FList + StartIndex, FList + EndIndex + 1, sizeof(void*) * static_cast<size_t>(FCount - EndIndex - 1));
  FCount -= length;
  Shrink();
}

void TKLXObjectList::Put(int Index, void* Item) {
  CheckRange(Index);
  if (FList[Index] != nullptr) {
    DoDelete(FList[Index], Index);
    if (FAutoClearObjects && FList[Index] != nullptr) FreeItem(Index);
  }
  FList[Index] = Item;
}

void TKLXObjectList::Clear() {
  // All notifications run before the first item is freed, so a handler can still reach the other
  // items. FCount stays unchanged until both passes are done.
  if (FOnDelete)
    for (int i = FCount - 1; i >= 0; --i) DoDelete(FList[i], i);
  if (FAutoClearObjects)
    for (int i = FCount - 1; i >= 0; --i)
      if (FList[i] != nullptr) FreeItem(i);
  FCount = 0;
  SetCapacity(0);
}

void TKLXObjectList::Insert(int Index, void* Item) {
  if (Index < 0 || Index > FCount) Error(Index);
  if (FCount == FCapacity) Grow();
  std::memmove(FList + Index + 1, FList + Index, sizeof(void*) * static_cast<size_t>(FCount - Index));
  FList[Index] = Item;
  ++FCount;
}

void TKLXObjectList::Exchange(int Index1, int Index2) {
  CheckRange(Index1);
  CheckRange(Index2);
  std::swap(FList[Index1], FList[Index2]);
}

void* TKLXObjectList::First() const { return Get(0); }

// An empty list answers nil here, whereas First raises EKLXListError.
void* TKLXObjectList::Last() const { return FCount == 0 ? nullptr : FList[FCount - 1]; }

int TKLXObjectList::IndexOf(const void* Item) const {
  for (int i = 0; i < FCount; ++i)
    if (FList[i] == Item) return i;
  return -1;
}

int TKLXObjectList::IndexOfFrom(int StartIndex, const void* Item) const {
  // The start must be an existing index, so searching an empty list raises instead of answering
  // -1.
  CheckRange(StartIndex);
  for (int i = StartIndex; i < FCount; ++i)
    if (FList[i] == Item) return i;
  return -1;
}

int TKLXObjectList::IndexOfBack(int StartIndex, const void* Item) const {
  CheckRange(StartIndex);
  for (int i = StartIndex; i >= 0; --i)
    if (FList[i] == Item) return i;
  return -1;
}

void TKLXObjectList::Move(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex) return;
  CheckRange(CurIndex);
  CheckRange(NewIndex);
  // The item ends up at NewIndex itself: in A B C D, moving 0 to 2 shifts B and C left and gives B
  // C A D.
  void* item = FList[CurIndex];
  if (CurIndex < NewIndex)
    std::memmove(FList + CurIndex, FList + CurIndex + 1, sizeof(void*) * static_cast<size_t>(NewIndex - CurIndex));
  else
    std::memmove(FList + NewIndex + 1, FList + NewIndex, sizeof(void*) * static_cast<size_t>(CurIndex - NewIndex));
  FList[NewIndex] = item;
}

void TKLXObjectList::MoveRange(int CurStart, int CurEnd, int NewStart) {
  CheckRange(CurStart);
  CheckRange(CurEnd);
  CheckRange(NewStart);
  if (CurEnd < CurStart) Error(CurEnd);
  // A target inside the block has no meaning, except the block's own start, which changes nothing.
  if (NewStart >= CurStart && NewStart <= CurEnd) {
    if (NewStart == CurStart) return;
    Error(NewStart);
  }
  // A rotation of the stretch between the block and its target.
  if (NewStart > CurEnd)
    std::rotate(FList + CurStart, FList + CurEnd + 1, FList + NewStart);
  else
    std::rotate(FList + NewStart, FList + CurStart, FList + CurEnd + 1);
}

void TKLXObjectList::Pack() {
  // Going backward keeps the indexes still to be visited valid while Delete shifts the later
  // entries down.
  for (int i = FCount - 1; i >= 0; --i)
    if (FList[i] == nullptr) Delete(i);
}

void TKLXObjectList::Assign(const TPersistent* Source) {
  if (const auto* source = dynamic_cast<const TKLXObjectList*>(Source)) {
    // Clear notifies, and may free, this list's old items first. Only the pointers are copied
    // afterwards, so both lists refer to the same items; the handler and FAutoClearObjects are not
    // taken over.
    Clear();
    SetCapacity(source->FCapacity);
    SetCount(source->FCount);
    if (FCount > 0) std::memcpy(FList, source->FList, sizeof(void*) * static_cast<size_t>(FCount));
    return;
  }
  TPersistent::Assign(Source);
}

// Both scans stop at items equal to the pivot, which may swap them, so the sort is not stable. The
// compare function must order items consistently, because the scans have no bounds check of their
// own.
template <typename Compare>
void TKLXObjectList::QuickSort(int L, int R, const Compare& compare) {
  // Hoare partitioning around the middle item; recursion on the left part,
  // iteration on the right.
  while (L < R) {
    int i = L;
    int j = R;
    void* pivot = FList[(L + R) / 2];
    do {
      while (compare(FList[i], pivot) < 0) ++i;
      while (compare(FList[j], pivot) > 0) --j;
      if (i <= j) {
        if (i != j) std::swap(FList[i], FList[j]);
        ++i;
        --j;
      }
    } while (i <= j);
    if (L < j) QuickSort(L, j, compare);
    L = i;
  }
}

void TKLXObjectList::Sort(TKLXListSortCompare Compare, void* Cargo) {
  if (FCount == 0) return;
  QuickSort(0, FCount - 1, [Compare, Cargo](void* a, void* b) { return Compare(a, b, Cargo); });
}

void TKLXObjectList::SortC(const TKLXListSortCompareEx& Compare, void* Cargo) {
  if (FCount == 0) return;
  QuickSort(0, FCount - 1, [&Compare, Cargo](void* a, void* b) { return Compare(a, b, Cargo); });
}

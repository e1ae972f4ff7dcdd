// TKLXList.
#include "klx/core/KLXList.h"

// Keeps untyped pointers in a doubly linked chain with one cursor, FCurrent, that reading,
// inserting and removing share. Insertions end in LinkAfter and single removals in Get, which keep
// FRoot, FLast and FCount in step. Positional and search calls work by moving the cursor first, so
// they change what a following Get or Insert acts on.
ORV_CLASS_IMPL(TKLXList, TKLXBuffer)

TKLXList::TKLXList(TPersistent* AOwner) : TKLXBuffer(AOwner) {}

TKLXList::~TKLXList() { Clear(); }

// A null `at` links the node at the front; on an empty list it becomes both FRoot and FLast.
void TKLXList::LinkAfter(PKLXBiDynNode at, void* item) {
  auto* node = new TKLXBiDynNode{item, nullptr, at};
  if (at == nullptr) {
    node->next = FRoot;
    if (FRoot != nullptr) FRoot->prev = node;
    FRoot = node;
  } else {
    node->next = at->next;
    if (at->next != nullptr) at->next->prev = node;
    at->next = node;
  }
  if (node->next == nullptr) FLast = node;
  ++FCount;
}

bool TKLXList::Put(void* item) {
  if (IsFull()) return false;
  const bool wasEmpty = IsEmpty();
  LinkAfter(FLast, item);
  // Only the first item sets the cursor; later appends leave it where it was.
  if (wasEmpty) FCurrent = FRoot;
  return true;
}

void* TKLXList::Get() {
  PKLXBiDynNode node = FCurrent;
  if (node == nullptr) return nullptr;
  if (node->prev != nullptr)
    node->prev->next = node->next;
  else
    FRoot = node->next;
  if (node->next != nullptr)
    node->next->prev = node->prev;
  else
    FLast = node->prev;
  // The cursor moves to the successor, or becomes null once the tail is taken.
  FCurrent = node->next;
  void* item = node->item;
  delete node;
  --FCount;
  return item;
}

// Frees the nodes only; the items they point to are left alone.
void TKLXList::Clear() {
  while (FRoot != nullptr) {
    PKLXBiDynNode node = FRoot;
    FRoot = node->next;
    delete node;
  }
  FLast = nullptr;
  FCurrent = nullptr;
  FCount = 0;
}

void TKLXList::LoadFromStream(TStream* Stream) {
  BeginUpdate();
  try {
    TKLXBuffer::LoadFromStream(Stream);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  First();
}

void TKLXList::Delete() {
  void* item = Get();
  if (GetOnDestroyItem()) GetOnDestroyItem()(this, item);
}

bool TKLXList::Insert(void* Item) {
  if (IsFull()) return false;
  if (FCurrent == nullptr) return Put(Item);
  LinkAfter(FCurrent, Item);
  return true;
}

bool TKLXList::Add(void* item) {
  Last();
  return Insert(item);
}

bool TKLXList::Prepend(void* Item) {
  // Put also sets the cursor, which LinkAfter does not.
  if (IsEmpty()) return Put(Item);
  if (IsFull()) return false;
  LinkAfter(nullptr, Item);
  return true;
}

// Inserts behind position `index`: with A B C, index 2 gives A B X C.
bool TKLXList::InsertAt(void* Item, int index) {
  if (index <= 0) return Prepend(Item);
  Seek(index);
  return Insert(Item);
}

void TKLXList::Next() {
  if (FCurrent == nullptr)
    First();
  else if (FCurrent->next != nullptr)
    FCurrent = FCurrent->next;
}

void TKLXList::Prev() {
  if (FCurrent != nullptr && FCurrent->prev != nullptr) FCurrent = FCurrent->prev;
}

// Positions count from 1: of 10 nodes, 3 takes two steps from FRoot and 8 two back from FLast.
void TKLXList::Seek(int index) {
  if (!InRange(index)) return;
  // From whichever end is nearer.
  if (index < FCount / 2) {
    FCurrent = FRoot;
    for (int i = 1; i < index; ++i) FCurrent = FCurrent->next;
  } else {
    FCurrent = FLast;
    for (int i = FCount; i > index; --i) FCurrent = FCurrent->prev;
  }
}

void* TKLXList::GetItemByNr(int index) {
  Seek(index);
  return InRange(index) ? Item() : nullptr;
}

void* TKLXList::ExtractByNr(int index) {
  if (!InRange(index)) return nullptr;
  Seek(index);
  return Get();
}

void TKLXList::SetItemByNr(int index, void* item) {
  if (!InRange(index)) return;
  Seek(index);
  FCurrent->item = item;
}

int TKLXList::IndexOf(const void* aItem) {
  if (IsEmpty()) return -1;
  int position = 0;
  for (FCurrent = FRoot; FCurrent != nullptr; FCurrent = FCurrent->next, ++position)
    if (FCurrent->item == aItem) return position;
  // Without a match the loop has run the cursor to null, so it is put on the tail.
  FCurrent = FLast;
  return -1;
}

// Relies on IndexOf stopping the cursor on the first match, which Get then unlinks; later
// duplicates stay.
void TKLXList::Remove(const void* aItem) {
  if (IndexOf(aItem) >= 0) Get();
}

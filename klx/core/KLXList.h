// TKLXList: a doubly linked list of untyped item pointers with a cursor, on
// the item buffer. Positions count from 1 in Seek, GetItemByNr, ExtractByNr,
// InsertAt and SetItemByNr; IndexOf counts from 0. Items belong to the
// caller: Clear frees only the nodes.
#pragma once
#include <functional>

#include "klx/core/KLXBuffer.h"

struct TKLXBiDynNode {
  void* item;
  TKLXBiDynNode* next;
  TKLXBiDynNode* prev;
};
using PKLXBiDynNode = TKLXBiDynNode*;

using TKLXCompareItemEvent = std::function<void(TObject* Sender, int item1, int item2, int& result)>;

class TKLXList : public TKLXBuffer {
  ORV_CLASS(TKLXList, TKLXBuffer)

 public:
  explicit TKLXList(TPersistent* AOwner);
  ~TKLXList() override;

  // Saving runs from the first node to the last.
  void GetLast(TCursor& cursor) override { cursor = FRoot; }
  void GetPrev(TCursor& cursor) override { cursor = static_cast<PKLXBiDynNode>(cursor)->next; }
  void* GetData(TCursor cursor) override { return static_cast<PKLXBiDynNode>(cursor)->item; }
  bool IsEnd(TCursor cursor) override { return cursor == nullptr; }
  bool IsEmpty() override { return FRoot == nullptr; }
  bool IsFull() override { return LimitReached(); }
  // Appends; the first node of an empty list becomes the cursor.
  bool Put(void* item) override;
  // Takes the cursor's item out; the cursor moves to the next node.
  void* Get() override;
  void Clear() override;
  // Appends the items in stream order, then puts the cursor on the first.
  void LoadFromStream(TStream* Stream) override;

  // Get, and the item to OnDestroyItem when assigned.
  void Delete();
  void* Extract() { return Get(); }
  // After the cursor node (Put without a cursor); the cursor stays.
  bool Insert(void* Item);
  // Appends and leaves the cursor on the node before the new one.
  bool Add(void* item);
  bool Prepend(void* Item);
  // After the node at position index; 0 or less prepends.
  bool InsertAt(void* Item, int index);

  void First() { FCurrent = FRoot; }
  void Last() { FCurrent = FLast; }
  void Next();
  void Prev();
  bool IsLast() const { return FCurrent == FLast; }
  void* Item() const { return FCurrent != nullptr ? FCurrent->item : nullptr; }
  PKLXBiDynNode FirstItem() const { return FRoot; }
  PKLXBiDynNode LastItem() const { return FLast; }
  // Moves the cursor to position index; nothing outside 1..Count.
  void Seek(int index);
  // The item at a position, nil outside 1..Count.
  void* GetItemByNr(int index);
  // Takes the item at a position out; nil outside 1..Count.
  void* ExtractByNr(int index);
  // Replaces the item at a position; nothing outside 1..Count.
  void SetItemByNr(int index, void* item);
  // The position from 0 of the first node holding aItem, with the cursor on
  // it; -1 (cursor on the last node) when none does.
  int IndexOf(const void* aItem);
  void Remove(const void* aItem);

  const TKLXCompareItemEvent& GetOnCompareItem() const { return FOnCompareItem; }
  void SetOnCompareItem(TKLXCompareItemEvent handler) { FOnCompareItem = std::move(handler); }

 private:
  bool InRange(int index) const { return index >= 1 && index <= FCount; }
  void LinkAfter(PKLXBiDynNode at, void* item);

  PKLXBiDynNode FCurrent = nullptr;
  PKLXBiDynNode FLast = nullptr;
  PKLXBiDynNode FRoot = nullptr;
  TKLXCompareItemEvent FOnCompareItem;
};

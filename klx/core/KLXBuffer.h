// Item buffers: TKLXBuffer, the abstract container of untyped item pointers
// that the KLX lists and stacks are built on (capacity limit, item disposal
// and sizing callbacks, the buffer stream format), and TKLXDynLIFOBuffer, its
// growing last-in-first-out form of linked nodes that can drop its oldest
// item when full.
//
// Buffer stream format (little-endian): the 32-bit count 22, the signature
// "@KLXBufferStream-V0.1@" in UTF-16LE, then records up to the end of the
// stream, each a 32-bit byte count n and n bytes of item data, from the item
// the buffer gives out last to the one it gives out first.
#pragma once
#include <functional>
#include <vector>

#include "klx/core/KLXObject.h"

class TStream;

using TKLXDestroyItemEvent = std::function<void(TObject* Sender, void* item)>;
using TKLXGetItemSizeEvent = std::function<void(TObject* Sender, void* item, int& size)>;

class TKLXBuffer : public TKLXObject {
  ORV_CLASS(TKLXBuffer, TKLXObject)

 public:
  // A cursor over the items, in saving order.
  using TCursor = void*;

  static constexpr int UnlimitedEntries = -1;

  explicit TKLXBuffer(TPersistent* Owner);

  // The item that is given out last: the first one to save.
  virtual void GetLast(TCursor& cursor) = 0;
  // One item toward the one given out first; past it the cursor ends.
  virtual void GetPrev(TCursor& cursor) = 0;
  virtual void* GetData(TCursor cursor) = 0;
  virtual bool IsEnd(TCursor cursor) = 0;
  virtual bool IsEmpty() = 0;
  virtual bool IsFull() = 0;
  // Answers whether the item was stored; a refused item stays the caller's.
  virtual bool Put(void* item) = 0;
  virtual void* Get() = 0;
  virtual void Clear() = 0;
  // Replaces the items with those of a buffer stream; a stream with another
  // signature leaves the buffer as it is. The loaded items are blocks from
  // std::malloc that belong to the buffer. Raises EReadError for a record
  // that is negative or runs past the end of the stream.
  virtual void LoadFromStream(TStream* Stream);
  virtual void SaveToStream(TStream* Stream);
  void LoadFromFile(const String& Filename);
  void SaveToFile(const String& Filename);

  // Disposes of an item the buffer drops: OnDestroyItem when assigned,
  // otherwise std::free of a non-nil item.
  void DestroyItem(void* item) {
    if (FOnDestroyItem)
      FOnDestroyItem(this, item);
    else if (item != nullptr)
      FreeBlock(item);
  }
  // The byte size of the item at the cursor, from OnGetItemSize (0 without it).
  int GetItemSize(TCursor cursor);

  // Nesting counter only; no change is reported by it.
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate() {
    if (FUpdateCount > 0) --FUpdateCount;
  }
  bool Updating() const { return FUpdateCount > 0; }

  int GetMaxEntries() const { return FMaxEntries; }
  void SetMaxEntries(int value) { FMaxEntries = value; }
  int GetCount() const { return FCount; }
  const TKLXDestroyItemEvent& GetOnDestroyItem() const { return FOnDestroyItem; }
  void SetOnDestroyItem(TKLXDestroyItemEvent handler) { FOnDestroyItem = std::move(handler); }
  const TKLXGetItemSizeEvent& GetOnGetItemSize() const { return FOnGetItemSize; }
  void SetOnGetItemSize(TKLXGetItemSizeEvent handler) { FOnGetItemSize = std::move(handler); }

 protected:
  static void FreeBlock(void* block);
  bool HasLimit() const { return FMaxEntries != UnlimitedEntries; }
  bool LimitReached() const { return HasLimit() && FCount >= FMaxEntries; }

  int FUpdateCount = 0;
  int FMaxEntries = UnlimitedEntries;
  int FCount = 0;

 private:
  TKLXDestroyItemEvent FOnDestroyItem;
  TKLXGetItemSizeEvent FOnGetItemSize;
};

// The items sit in a ring of slots that grows geometrically; the oldest
// item is dropped in constant time. Cursors point at slots.
class TKLXDynLIFOBuffer : public TKLXBuffer {
  ORV_CLASS(TKLXDynLIFOBuffer, TKLXBuffer)

 public:
  explicit TKLXDynLIFOBuffer(TPersistent* AOwner);
  ~TKLXDynLIFOBuffer() override;

  void GetLast(TCursor& cursor) override;
  void GetPrev(TCursor& cursor) override;
  void* GetData(TCursor cursor) override { return *static_cast<void**>(cursor); }
  bool IsEnd(TCursor cursor) override { return cursor == nullptr; }
  bool IsEmpty() override { return FCount == 0; }
  bool IsFull() override { return LimitReached(); }
  // When full, circle mode drops the oldest item (through DestroyItem) to
  // make room; otherwise, and always with MaxEntries 0, the item is refused.
  bool Put(void* item) override;
  // The top item, now the caller's; nil when empty.
  void* Get() override;
  // Disposes of every item, top first.
  void Clear() override;

  bool GetCircleMode() const { return FCircleMode; }
  void SetCircleMode(bool value) { FCircleMode = value; }

 private:
  size_t Slot(size_t offset) const {
    const size_t at = FBottom + offset;
    return at < FRing.size() ? at : at - FRing.size();
  }
  void Push(void* item);

  bool FCircleMode = true;
  std::vector<void*> FRing;
  size_t FBottom = 0;  // the slot of the oldest item
};

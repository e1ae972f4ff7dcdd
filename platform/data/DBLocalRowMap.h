// The local connection's map of values by row number. Internal to platform/data.
#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

#include "platform/data/DBLocalFiles.h"

namespace dblocal {

// Values by row number in one block of memory (open addressing, linear
// probing): a table of a million records keeps a million of them, which a
// node each would take long to make, read back from the image and free.
template <class V>
class TRowMap {
 public:
  struct TSlot {
    Int64 Row;
    V Value;
  };
  class TIterator {
   public:
    TIterator(const TSlot* at, const TSlot* end) : FAt(at), FEnd(end) { Skip(); }
    const TSlot& operator*() const { return *FAt; }
    const TSlot* operator->() const { return FAt; }
    TIterator& operator++() {
      ++FAt;
      Skip();
      return *this;
    }
    bool operator==(const TIterator& o) const { return FAt == o.FAt; }

   private:
    void Skip() {
      while (FAt != FEnd && FAt->Row <= kErased) ++FAt;
    }
    const TSlot* FAt;
    const TSlot* FEnd;
  };

  std::size_t size() const { return FCount; }
  bool empty() const { return FCount == 0; }
  void clear() {
    FSlots.clear();
    FCount = FUsed = 0;
  }
  void reserve(std::size_t n) {
    if (Crowded(n + FCount)) Rehash(n + FCount);
  }
  TIterator begin() const { return TIterator(FSlots.data(), FSlots.data() + FSlots.size()); }
  TIterator end() const { return TIterator(FSlots.data() + FSlots.size(), FSlots.data() + FSlots.size()); }
  const V* find(Int64 row) const {
    const std::size_t i = Slot(row);
    return i == kNone ? nullptr : &FSlots[i].Value;
  }
  bool count(Int64 row) const { return Slot(row) != kNone; }
  void insert_or_assign(Int64 row, const V& value) {
    if (const std::size_t there = Slot(row); there != kNone) {
      FSlots[there].Value = value;
      return;
    }
    if (Crowded(FUsed + 1)) Rehash(FCount + 1);
    std::size_t i = Home(row);
    while (FSlots[i].Row > kErased) i = (i + 1) & (FSlots.size() - 1);
    if (FSlots[i].Row == kFree) ++FUsed;
    FSlots[i] = TSlot{row, value};
    ++FCount;
  }
  void erase(Int64 row) {
    if (const std::size_t there = Slot(row); there != kNone) {
      FSlots[there].Row = kErased;
      --FCount;
    }
  }

 private:
  static constexpr Int64 kFree = std::numeric_limits<Int64>::min();
  static constexpr Int64 kErased = kFree + 1;
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  // The slot that holds a row; kNone for none.
  std::size_t Slot(Int64 row) const {
    if (FSlots.empty()) return kNone;
    for (std::size_t i = Home(row);; i = (i + 1) & (FSlots.size() - 1)) {
      if (FSlots[i].Row == row) return i;
      if (FSlots[i].Row == kFree) return kNone;
    }
  }
  // Slots are filled to three quarters at most: a table of a million records
  // takes two million slots, not four, which are cleared and filled each
  // time the records are read back from the image.
  bool Crowded(std::size_t used) const { return used * 4 > FSlots.size() * 3; }
  // Rows read from a file are numbered 65,536 apart in the file's order:
  // they take every other slot (those beyond half the slots the odd ones
  // beside the first), and a table of them is filled and walked in the
  // order of its memory. A number between two scatters by its low bits and
  // finds a free slot beside an occupied one.
  std::size_t Home(Int64 row) const {
    const std::uint64_t x = static_cast<std::uint64_t>(row);
    return static_cast<std::size_t>((x >> 16) * 2 + (x & 0xFFFF) * 0x9E3779B97F4A7C15ull) & (FSlots.size() - 1);
  }
  void Rehash(std::size_t n) {
    std::size_t size = 16;
    while (size * 3 < n * 4) size *= 2;
    TLargeVector<TSlot> old = std::move(FSlots);
    FSlots.assign(size, TSlot{kFree, V{}});
    FCount = FUsed = 0;
    for (const TSlot& s : old)
      if (s.Row > kErased) insert_or_assign(s.Row, s.Value);
  }
  TLargeVector<TSlot> FSlots;
  std::size_t FCount = 0;  // rows held
  std::size_t FUsed = 0;   // slots not free: rows held and erased
};

}  // namespace dblocal

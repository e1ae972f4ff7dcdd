// The node pool: one bump pointer that blocks of every size are cut from,
// and a free list for each block size, behind a spin lock (the pool is
// process-wide, and a lock taken by one thread at a time costs one atomic
// exchange). Its range and the range of its slots are reserved without
// access; the first 2 MB are made usable at once in small pages, so that a
// program that makes a few nodes takes a few pages, and the range beyond in
// steps of 2 MB doubling to 32 MB, each backed by huge pages, so a large
// document takes one page fault for 2 MB instead of one for 4 KB. The slots
// of the part in use are made usable with it.
#include "klx/text/KLXNodePool.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>

#if defined(__SANITIZE_ADDRESS__)
#define ORV_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORV_POOL_ASAN 1
#endif
#endif
#ifdef ORV_POOL_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

std::atomic<std::uintptr_t> gKLXPoolBase{0};
std::atomic<std::size_t> gKLXPoolSize{0};
std::uintptr_t* gKLXPoolSlots = nullptr;
std::atomic<bool> gKLXPoolSlotsUsed{false};

namespace {

constexpr std::size_t kGrain = 8;  // block sizes are multiples of this
constexpr std::size_t kClasses = kKLXPoolMaxBlock / kGrain + 1;
constexpr std::size_t kHugePage = 2 << 20;
constexpr std::size_t kLastStep = 32 << 20;  // the usable part grows in steps doubling up to this
// The address space asked for, and the least taken when the system grants
// less: reserving costs no memory.
constexpr std::size_t kRange = std::size_t{64} << 30;
constexpr std::size_t kLeastRange = std::size_t{256} << 20;
// The memory is given back only when the pool has used more than this, so
// that a program making and freeing a few nodes at a time does not map and
// unmap.
constexpr std::size_t kKeptBytes = 4 << 20;
constexpr std::size_t kPage = 4096;

#ifdef ORV_POOL_ASAN
constexpr bool kSanitized = true;
constexpr std::size_t kGap = 16;  // poisoned bytes after each block
#else
constexpr bool kSanitized = false;
constexpr std::size_t kGap = 0;
#endif

static_assert(kKLXMinNode % kGrain == 0);

struct TFreeBlock {
  TFreeBlock* Next;
};

// Only zero-initialised members, so the pool is ready before any constructor
// runs and needs no destructor at exit.
struct TPool {
  std::atomic_flag Lock;
  // The freed blocks of each size, and a bit for each size that has any.
  TFreeBlock* Free[kClasses];
  std::uint64_t HasFree[(kClasses + 63) / 64];
  // New blocks of all sizes are cut one after the other, in the order they
  // are asked for: a tree's nodes lie in the order they were made.
  char* Bump;
  char* UsableEnd;  // the end of the usable part of the range
  char* RangeEnd;
  char* SlotsUsableEnd;
  std::size_t Live;
};
constinit TPool gPool{};

class TPoolLock {
 public:
  TPoolLock() {
    while (gPool.Lock.test_and_set(std::memory_order_acquire))
      while (gPool.Lock.test(std::memory_order_relaxed)) std::this_thread::yield();
  }
  ~TPoolLock() { gPool.Lock.clear(std::memory_order_release); }
  TPoolLock(const TPoolLock&) = delete;
  TPoolLock& operator=(const TPoolLock&) = delete;
};

// What the sanitizer is told; nothing in other builds.
void Poison([[maybe_unused]] const void* aAt, [[maybe_unused]] std::size_t aSize) {
#ifdef ORV_POOL_ASAN
  __asan_poison_memory_region(aAt, aSize);
#endif
}

void Unpoison([[maybe_unused]] const void* aAt, [[maybe_unused]] std::size_t aSize) {
#ifdef ORV_POOL_ASAN
  __asan_unpoison_memory_region(aAt, aSize);
#endif
}

char* Base() { return reinterpret_cast<char*>(gKLXPoolBase.load(std::memory_order_relaxed)); }
char* Slots() { return reinterpret_cast<char*>(gKLXPoolSlots); }

// The bytes of the slots of the first aBytes of the range, in whole pages.
std::size_t SlotBytes(std::size_t aBytes) {
  return ((aBytes + kKLXMinNode - 1) / kKLXMinNode * sizeof(std::uintptr_t) + kPage - 1) / kPage * kPage;
}

// Reserves aSize bytes of address space aligned to aAlign, without access:
// it takes neither memory nor commit charge until made usable. Nil when the
// system grants none.
char* ReserveRange(std::size_t aSize, std::size_t aAlign) {
  void* raw = mmap(nullptr, aSize + aAlign, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  auto* start = static_cast<char*>(raw);
  auto* aligned = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(start) + aAlign - 1) & ~(aAlign - 1));
  if (aligned > start) munmap(start, static_cast<std::size_t>(aligned - start));
  munmap(aligned + aSize, static_cast<std::size_t>(start + aAlign - aligned));
  return aligned;
}

// Reserves the range, aligned to huge pages, and its slots.
void Reserve() {
  for (std::size_t size = kRange; size >= kLeastRange; size /= 2) {
    char* slots = ReserveRange(SlotBytes(size), kPage);
    if (!slots) continue;
    char* range = ReserveRange(size, kHugePage);
    if (!range) {
      munmap(slots, SlotBytes(size));
      continue;
    }
#ifdef ORV_POOL_ASAN
    // The leak check reads the usable parts for pointers to heap blocks, as
    // it reads the heap blocks it knows.
    __lsan_register_root_region(range, size);
    __lsan_register_root_region(slots, SlotBytes(size));
#endif
    gPool.Bump = gPool.UsableEnd = range;
    gPool.RangeEnd = range + size;
    gPool.SlotsUsableEnd = slots;
    gKLXPoolSlots = reinterpret_cast<std::uintptr_t*>(slots);
    // The size last: a thread that sees it sees the rest (KLXPoolOffset).
    gKLXPoolBase.store(reinterpret_cast<std::uintptr_t>(range), std::memory_order_relaxed);
    gKLXPoolSize.store(size, std::memory_order_release);
    return;
  }
  throw std::bad_alloc();
}

// Makes the next part of the range usable, with its slots: its first 2 MB,
// or as much as is usable already (at least 2 MB, at most kLastStep) in huge
// pages.
void GrowUsable() {
  if (!gPool.RangeEnd) Reserve();
  const auto usable = static_cast<std::size_t>(gPool.UsableEnd - Base());
  const std::size_t step = usable == 0 ? kHugePage : std::min(usable, kLastStep);
  if (static_cast<std::size_t>(gPool.RangeEnd - gPool.UsableEnd) < step) throw std::bad_alloc();
  // The slots stay usable once made so (GiveBack).
  char* slotsEnd = Slots() + SlotBytes(usable + step);
  if (slotsEnd > gPool.SlotsUsableEnd) {
    if (mprotect(gPool.SlotsUsableEnd, static_cast<std::size_t>(slotsEnd - gPool.SlotsUsableEnd),
                 PROT_READ | PROT_WRITE) != 0)
      throw std::bad_alloc();
    gPool.SlotsUsableEnd = slotsEnd;
  }
  if (mprotect(gPool.UsableEnd, step, PROT_READ | PROT_WRITE) != 0) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  // Advice only: without huge pages the memory works the same.
  if (usable > 0) madvise(gPool.UsableEnd, step, MADV_HUGEPAGE);
#endif
  Poison(gPool.UsableEnd, step);
  gPool.UsableEnd += step;
}

// Mapped anew in place without access: the pages are dropped. Should that
// fail, the memory stays usable, cleared as fresh memory is, and answers
// false.
bool Drop(char* aAt, std::size_t aSize) {
  if (mmap(aAt, aSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0) != MAP_FAILED)
    return true;
  madvise(aAt, aSize, MADV_DONTNEED);
  return false;
}

// With no block handed out, the memory goes back to the system, and the
// range is left without access.
void GiveBack() {
  char* base = Base();
  const auto usable = static_cast<std::size_t>(gPool.UsableEnd - base);
  Unpoison(base, usable);
  if (Drop(base, usable))
    gPool.UsableEnd = base;
  else
    Poison(base, usable);
  // The slots are all clear again, each cleared by its node: the system may
  // take their pages when it needs them, and until then the next document
  // laid out finds them without page faults.
#ifdef MADV_FREE
  madvise(Slots(), static_cast<std::size_t>(gPool.SlotsUsableEnd - Slots()), MADV_FREE);
#else
  madvise(Slots(), static_cast<std::size_t>(gPool.SlotsUsableEnd - Slots()), MADV_DONTNEED);
#endif
  gKLXPoolSlotsUsed.store(false, std::memory_order_relaxed);
  for (TFreeBlock*& f : gPool.Free) f = nullptr;
  for (std::uint64_t& bits : gPool.HasFree) bits = 0;
  gPool.Bump = base;
}

std::size_t ClassOf(std::size_t aSize) { return (aSize + kGrain - 1) / kGrain; }

// The free lists, under the lock.
void PushFree(std::size_t aClass, void* aBlock) {
  auto* block = static_cast<TFreeBlock*>(aBlock);
  block->Next = gPool.Free[aClass];
  gPool.Free[aClass] = block;
  gPool.HasFree[aClass / 64] |= std::uint64_t{1} << (aClass % 64);
}

TFreeBlock* PopFree(std::size_t aClass) {
  TFreeBlock* head = gPool.Free[aClass];
  gPool.Free[aClass] = head->Next;
  if (!head->Next) gPool.HasFree[aClass / 64] &= ~(std::uint64_t{1} << (aClass % 64));
  return head;
}

// The smallest size above aClass with a freed block; 0 when there is none.
std::size_t LargerFree(std::size_t aClass) {
  for (std::size_t word = (aClass + 1) / 64; word < std::size(gPool.HasFree); ++word) {
    std::uint64_t bits = gPool.HasFree[word];
    if (word == (aClass + 1) / 64) bits &= ~std::uint64_t{0} << ((aClass + 1) % 64);
    if (bits) return word * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
  }
  return 0;
}

}  // namespace

void* KLXPoolAlloc(std::size_t aSize) {
  if (aSize > kKLXPoolMaxBlock) return ::operator new(aSize);
  const std::size_t cls = ClassOf(aSize == 0 ? 1 : aSize);
  TPoolLock lock;
  void* block;
  if (gPool.Free[cls]) {
    block = PopFree(cls);
  } else if (const std::size_t larger = LargerFree(cls)) {
    // A freed block of another size (the tokens of a document read, freed
    // while its tree is made) is cut before new memory is: its rest goes
    // to the list of its size. Sanitizer builds free no block for reuse.
    block = PopFree(larger);
    PushFree(larger - cls, static_cast<char*>(block) + cls * kGrain);
  } else {
    const std::size_t bytes = cls * kGrain + kGap;
    if (static_cast<std::size_t>(gPool.UsableEnd - gPool.Bump) < bytes) GrowUsable();
    block = gPool.Bump;
    gPool.Bump += bytes;
    Unpoison(block, aSize);
  }
  ++gPool.Live;
  return block;
}

void KLXPoolFree(void* aBlock, std::size_t aSize) noexcept {
  if (!aBlock) return;
  if (aSize > kKLXPoolMaxBlock) {
    ::operator delete(aBlock);
    return;
  }
  const std::size_t cls = ClassOf(aSize == 0 ? 1 : aSize);
  TPoolLock lock;
  if (kSanitized) {
    // Not handed out again: a use after free reads poisoned bytes.
    Poison(aBlock, cls * kGrain);
  } else {
    PushFree(cls, aBlock);
  }
  if (--gPool.Live == 0 && static_cast<std::size_t>(gPool.Bump - Base()) > kKeptBytes) GiveBack();
}

std::size_t KLXPoolLiveBlocks() {
  TPoolLock lock;
  return gPool.Live;
}

std::size_t KLXPoolChunkBytes() {
  TPoolLock lock;
  return gPool.RangeEnd ? static_cast<std::size_t>(gPool.Bump - Base()) : 0;
}

// ---- what nodes keep aside ----

namespace {

// The words of nodes outside the pool, by node.
std::mutex& OutsideLock() {
  static std::mutex lock;
  return lock;
}

std::unordered_map<const void*, std::uintptr_t>& Outside() {
  static auto* sides = new std::unordered_map<const void*, std::uintptr_t>;  // outlives every node
  return *sides;
}

}  // namespace

std::uintptr_t KLXOutsideNodeSide(const void* aNode) noexcept {
  const std::lock_guard<std::mutex> guard(OutsideLock());
  const auto it = Outside().find(aNode);
  return it == Outside().end() ? 0 : it->second;
}

std::uintptr_t KLXTakeOutsideNodeSide(const void* aNode) noexcept {
  const std::lock_guard<std::mutex> guard(OutsideLock());
  const auto it = Outside().find(aNode);
  if (it == Outside().end()) return 0;
  const std::uintptr_t value = it->second;
  Outside().erase(it);
  return value;
}

void KLXReserveNodeSide(const void* aNode) {
  if (KLXPoolOffset(aNode) != ~std::uintptr_t{0}) {
    gKLXPoolSlotsUsed.store(true, std::memory_order_relaxed);
    return;
  }
  const std::lock_guard<std::mutex> guard(OutsideLock());
  Outside().try_emplace(aNode, 0);
}

void KLXSetNodeSide(const void* aNode, std::uintptr_t aValue) noexcept {
  const std::uintptr_t offset = KLXPoolOffset(aNode);
  if (offset != ~std::uintptr_t{0}) {
    gKLXPoolSlots[offset / kKLXMinNode] = aValue;
    return;
  }
  const std::lock_guard<std::mutex> guard(OutsideLock());
  const auto it = Outside().find(aNode);
  if (it != Outside().end()) it->second = aValue;
}

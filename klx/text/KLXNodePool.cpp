// The node pool: chunks from the system, one bump pointer in the newest chunk
// that blocks of every size are cut from, and a free list for each block
// size, behind a spin lock (the pool is process-wide, and a lock taken by one
// thread at a time costs one atomic exchange). The chunks below huge-page
// size (64 KB doubling to 1 MB) are cut one after the other from one region
// of huge-page size in small pages, so that a program that makes a few nodes
// takes a few pages; larger chunks are mapped each on its own and backed by
// huge pages, so a large document takes one page fault for 2 MB instead of
// one for 4 KB. Only the newest chunk stands partly used, not one for each
// block size.
#include "klx/text/KLXNodePool.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <new>
#include <thread>

namespace {

constexpr std::size_t kGrain = 8;  // block sizes are multiples of this
constexpr std::size_t kClasses = kKLXPoolMaxBlock / kGrain + 1;
constexpr std::size_t kFirstChunk = 64 << 10;
constexpr std::size_t kLastChunk = 32 << 20;  // a size's chunks double up to this
constexpr std::size_t kHugePage = 2 << 20;
// Chunks are given back only when the pool holds more than this, so that a
// program making and freeing a few nodes at a time does not map and unmap.
constexpr std::size_t kKeptBytes = 4 << 20;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kNodesFromPool = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kNodesFromPool = false;
#else
constexpr bool kNodesFromPool = true;
#endif
#else
constexpr bool kNodesFromPool = true;
#endif

// The head of every chunk: chunks are kept in a list, newest first.
struct TChunk {
  TChunk* Next;
  std::size_t Size;
};
constexpr std::size_t kChunkHead = (sizeof(TChunk) + kGrain - 1) / kGrain * kGrain;

struct TFreeBlock {
  TFreeBlock* Next;
};


// Only zero-initialised members, so the pool is ready before any constructor
// runs and needs no destructor at exit.
struct TPool {
  std::atomic_flag Lock;
  // The freed blocks of each size.
  TFreeBlock* Free[kClasses];
  // New blocks of all sizes are cut one after the other from the newest
  // chunk, in the order they are asked for: a tree's nodes lie in the order
  // they were made, and only the newest chunk stands partly used.
  char* Bump;
  char* BumpEnd;
  std::size_t NextChunk;
  TChunk* Chunks;  // the chunks mapped each on its own
  TChunk* Small;   // the region the small chunks are cut from, headed as a chunk
  char* SmallNext;
  std::size_t ChunkBytes;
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

// Maps a chunk of aSize bytes; one in huge pages starts on a huge-page
// boundary and asks for them.
TChunk* MapChunk(std::size_t aSize, bool aHugePages) {
  const std::size_t slack = aHugePages ? kHugePage : 0;
  void* raw = mmap(nullptr, aSize + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  auto* start = static_cast<char*>(raw);
  if (aHugePages) {
    const auto at = reinterpret_cast<std::uintptr_t>(start);
    auto* aligned = reinterpret_cast<char*>((at + kHugePage - 1) & ~(kHugePage - 1));
    if (aligned > start) munmap(start, static_cast<std::size_t>(aligned - start));
    const std::size_t tail = static_cast<std::size_t>(start + aSize + slack - (aligned + aSize));
    if (tail > 0) munmap(aligned + aSize, tail);
    start = aligned;
#ifdef MADV_HUGEPAGE
    // Advice only: without huge pages the chunk works the same.
    madvise(start, aSize, MADV_HUGEPAGE);
#endif
  }
  auto* chunk = reinterpret_cast<TChunk*>(start);
  chunk->Size = aSize;
  return chunk;
}

// A chunk below huge-page size, cut from the small chunks' region (mapped
// when the first is needed), or nil when the region has no room left. The
// address space is reserved, not used: pages are taken as blocks are first
// written.
char* CutSmallChunk(std::size_t aSize) {
  if (!gPool.Small) {
    gPool.Small = MapChunk(kHugePage, false);
    gPool.SmallNext = reinterpret_cast<char*>(gPool.Small) + kChunkHead;
  }
  if (static_cast<std::size_t>(reinterpret_cast<char*>(gPool.Small) + kHugePage - gPool.SmallNext) < aSize)
    return nullptr;
  char* chunk = gPool.SmallNext;
  gPool.SmallNext += aSize;
  return chunk;
}

// A new chunk to cut blocks from; the rest of the old one is given up.
void AddChunk(std::size_t aBlock) {
  std::size_t size = gPool.NextChunk ? gPool.NextChunk : kFirstChunk;
  while (size < kChunkHead + aBlock) size *= 2;
  auto* chunk = size < kHugePage ? reinterpret_cast<TChunk*>(CutSmallChunk(size)) : nullptr;
  if (!chunk) {
    chunk = MapChunk(size, size >= kHugePage);
    chunk->Next = gPool.Chunks;
    gPool.Chunks = chunk;
  }
  gPool.ChunkBytes += size;
  gPool.NextChunk = size < kLastChunk ? size * 2 : size;
  gPool.Bump = reinterpret_cast<char*>(chunk) + kChunkHead;
  gPool.BumpEnd = reinterpret_cast<char*>(chunk) + size;
}

// With no block handed out, every chunk goes back to the system.
void ReleaseChunks() {
  for (TChunk* chunk = gPool.Chunks; chunk;) {
    TChunk* next = chunk->Next;
    munmap(chunk, chunk->Size);
    chunk = next;
  }
  if (gPool.Small) munmap(gPool.Small, gPool.Small->Size);
  for (TFreeBlock*& f : gPool.Free) f = nullptr;
  gPool.Bump = gPool.BumpEnd = nullptr;
  gPool.NextChunk = 0;
  gPool.Chunks = gPool.Small = nullptr;
  gPool.SmallNext = nullptr;
  gPool.ChunkBytes = 0;
}

std::size_t ClassOf(std::size_t aSize) { return (aSize + kGrain - 1) / kGrain; }

}  // namespace

void* KLXPoolAlloc(std::size_t aSize) {
  if (aSize > kKLXPoolMaxBlock) return ::operator new(aSize);
  const std::size_t cls = ClassOf(aSize == 0 ? 1 : aSize);
  TPoolLock lock;
  void* block;
  if (TFreeBlock* head = gPool.Free[cls]) {
    gPool.Free[cls] = head->Next;
    block = head;
  } else {
    const std::size_t bytes = cls * kGrain;
    if (static_cast<std::size_t>(gPool.BumpEnd - gPool.Bump) < bytes) AddChunk(bytes);
    block = gPool.Bump;
    gPool.Bump += bytes;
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
  TPoolLock lock;
  auto* block = static_cast<TFreeBlock*>(aBlock);
  TFreeBlock*& free = gPool.Free[ClassOf(aSize == 0 ? 1 : aSize)];
  block->Next = free;
  free = block;
  if (--gPool.Live == 0 && gPool.ChunkBytes > kKeptBytes) ReleaseChunks();
}

std::size_t KLXPoolLiveBlocks() {
  TPoolLock lock;
  return gPool.Live;
}

std::size_t KLXPoolChunkBytes() {
  TPoolLock lock;
  return gPool.ChunkBytes;
}

void* KLXNodeAlloc(std::size_t aSize) { return kNodesFromPool ? KLXPoolAlloc(aSize) : ::operator new(aSize); }

void KLXNodeFree(void* aBlock, std::size_t aSize) noexcept {
  if (kNodesFromPool)
    KLXPoolFree(aBlock, aSize);
  else
    ::operator delete(aBlock);
}

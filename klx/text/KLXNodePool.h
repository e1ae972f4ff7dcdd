// Storage for the nodes of parsed-text trees and their child lists. A
// document of a few megabytes makes millions of small nodes; taken one by one
// from the general heap they cost more than building them, most of it in
// touching fresh memory page by page. The pool cuts blocks of all sizes one
// after the other from one range of address space, reserved at its first use
// and made usable in steps that double as it grows (backed by huge pages
// where the system offers them, once the pool holds 2 MB); it keeps freed
// blocks on one list per size for reuse, cuts a larger freed block before it
// takes new memory (the rest of it kept as a freed block of its own size),
// and gives its memory back to the system when the last block is freed
// (unless it holds little). Whether a
// block is the pool's is one comparison, and what a node keeps aside
// (KLXNodeSide) is found from its address alone.
//
// Builds with AddressSanitizer use the pool as the others do. There every
// byte that is not part of a block handed out is poisoned, a poisoned gap
// follows each block and freed blocks are not handed out again, so that the
// sanitizer still reports a node used after it was freed or read past its
// end; the pool's ranges are roots of the leak check.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

// A block of at least aSize bytes, aligned for pointers and 64-bit integers;
// blocks above kKLXPoolMaxBlock come from the general heap. Raises
// std::bad_alloc when the system has no memory left.
void* KLXPoolAlloc(std::size_t aSize);
// Frees a block of KLXPoolAlloc; aSize is the size it was asked for.
void KLXPoolFree(void* aBlock, std::size_t aSize) noexcept;

inline constexpr std::size_t kKLXPoolMaxBlock = 512;

// Blocks of the pool handed out and not yet freed, and the bytes it has cut
// blocks from since it last gave its memory back.
std::size_t KLXPoolLiveBlocks();
std::size_t KLXPoolChunkBytes();

// ---- what nodes keep aside ----
//
// A node may keep one word aside, found by the node's address. For a node
// of the pool (at least kKLXMinNode bytes) it lies in the pool's slots, a
// second range of address space beside the first with a slot for every
// kKLXMinNode bytes of it: no two nodes share a slot, since their starts lie
// at least kKLXMinNode bytes apart, and other blocks leave theirs unused.
// The slots take memory page by page as they are first written, so the
// nodes of a document that is never laid out pay nothing for them, and one
// laid out pays about what a pointer in each node would cost. The words of
// nodes elsewhere (on the stack, in another object) are kept in a table
// behind a lock. A node takes its word (KLXTakeNodeSide) before it is
// freed, so that the next block at its place finds none.
inline constexpr std::size_t kKLXMinNode = 24;

// The pool's range and its slots: set once, at its first block; the size is
// 0 before.
extern std::atomic<std::uintptr_t> gKLXPoolBase;
extern std::atomic<std::size_t> gKLXPoolSize;
extern std::uintptr_t* gKLXPoolSlots;
// Set while a slot may hold a word, so that freeing the nodes of a document
// never laid out reads none.
extern std::atomic<bool> gKLXPoolSlotsUsed;

// The offset of aBlock in the pool's range; all bits set for a block
// outside it.
inline std::uintptr_t KLXPoolOffset(const void* aBlock) noexcept {
  // The size first: a thread that sees it set sees the base and the slots.
  const std::size_t size = gKLXPoolSize.load(std::memory_order_acquire);
  const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(aBlock) - gKLXPoolBase.load(std::memory_order_relaxed);
  return offset < size ? offset : ~std::uintptr_t{0};
}

// For nodes outside the pool.
std::uintptr_t KLXOutsideNodeSide(const void* aNode) noexcept;
std::uintptr_t KLXTakeOutsideNodeSide(const void* aNode) noexcept;

// What a node keeps aside; 0 for nothing.
inline std::uintptr_t KLXNodeSide(const void* aNode) noexcept {
  const std::uintptr_t offset = KLXPoolOffset(aNode);
  if (offset == ~std::uintptr_t{0}) return KLXOutsideNodeSide(aNode);
  return gKLXPoolSlots[offset / kKLXMinNode];
}

// Makes room for aNode's word, so that KLXSetNodeSide cannot fail; raises
// std::bad_alloc (for a node outside the pool), and then nothing has changed.
void KLXReserveNodeSide(const void* aNode);
// Sets aNode's word, for which room was made.
void KLXSetNodeSide(const void* aNode, std::uintptr_t aValue) noexcept;

// Answers aNode's word and clears it (and what room it took outside the pool).
inline std::uintptr_t KLXTakeNodeSide(const void* aNode) noexcept {
  const std::uintptr_t offset = KLXPoolOffset(aNode);
  if (offset == ~std::uintptr_t{0}) return KLXTakeOutsideNodeSide(aNode);
  if (!gKLXPoolSlotsUsed.load(std::memory_order_relaxed)) return 0;
  std::uintptr_t& slot = gKLXPoolSlots[offset / kKLXMinNode];
  const std::uintptr_t value = slot;
  if (value) slot = 0;  // a slot never written takes no memory
  return value;
}

// Storage for the nodes of parsed-text trees and their child lists. A
// document of a few megabytes makes millions of small nodes; taken one by one
// from the general heap they cost more than building them, most of it in
// touching fresh memory page by page. The pool cuts blocks of all sizes one
// after the other from chunks that double in size as they are used (backed by
// huge pages where the system offers them, once the pool holds 2 MB), keeps
// freed blocks on one list per size for reuse, and gives its chunks back to
// the system when the last block is freed (unless they are few).
//
// Builds with AddressSanitizer take node storage from the general heap
// (KLXNodeAlloc passes through), so that the sanitizer still watches every
// node's lifetime; the pool itself is used directly by its tests there.
#pragma once
#include <cstddef>

// A block of at least aSize bytes, aligned for pointers and 64-bit integers;
// blocks above kKLXPoolMaxBlock come from the general heap. Raises
// std::bad_alloc when the system has no memory left.
void* KLXPoolAlloc(std::size_t aSize);
// Frees a block of KLXPoolAlloc; aSize is the size it was asked for.
void KLXPoolFree(void* aBlock, std::size_t aSize) noexcept;

inline constexpr std::size_t kKLXPoolMaxBlock = 512;

// Blocks of the pool handed out and not yet freed, and the bytes of the
// chunks it holds from the system.
std::size_t KLXPoolLiveBlocks();
std::size_t KLXPoolChunkBytes();

// Node storage: the pool, or the general heap in sanitizer builds.
void* KLXNodeAlloc(std::size_t aSize);
void KLXNodeFree(void* aBlock, std::size_t aSize) noexcept;

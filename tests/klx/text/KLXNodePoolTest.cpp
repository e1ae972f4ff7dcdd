#include "klx/text/KLXNodePool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "klx/text/KLXParsedText.h"

#if defined(__SANITIZE_ADDRESS__)
#define KLX_POOL_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KLX_POOL_TEST_SANITIZED 1
#endif
#endif

namespace {

struct Block {
  unsigned char* At;
  std::size_t Size;
};

// Fills a block with bytes that depend on its number, so that overlapping
// blocks show as a changed byte.
void Fill(const Block& b, std::size_t n) { std::memset(b.At, static_cast<int>(n * 31 + 7) & 0xFF, b.Size); }

bool Intact(const Block& b, std::size_t n) {
  const auto v = static_cast<unsigned char>((n * 31 + 7) & 0xFF);
  for (std::size_t i = 0; i < b.Size; ++i)
    if (b.At[i] != v) return false;
  return true;
}

// Blocks of every size up to beyond the pooled ones, over several steps of
// the pool's growth (the later ones in huge pages): none overlaps another,
// each is aligned for pointers, freed blocks are handed out again, and
// freeing all of them gives the memory back.
TEST(KLXNodePool, BlocksStayApartAcrossChunksAndReuse) {
  const std::size_t liveBefore = KLXPoolLiveBlocks();
  std::vector<Block> blocks;
  // Every size in turn, then many of one size, beyond the first 2 MB.
  for (std::size_t n = 0; n < 90000; ++n) {
    const std::size_t size = n < 60000 ? n % (kKLXPoolMaxBlock + 40) : 160;
    blocks.push_back({static_cast<unsigned char*>(KLXPoolAlloc(size)), size});
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(blocks.back().At) % alignof(void*), 0u) << size;
    Fill(blocks.back(), n);
  }
  EXPECT_GT(KLXPoolChunkBytes(), std::size_t{4} << 20);
  for (std::size_t n = 0; n < blocks.size(); ++n) ASSERT_TRUE(Intact(blocks[n], n)) << n;

  // Every other block freed and taken again: the new ones overlap no survivor.
  for (std::size_t n = 0; n < blocks.size(); n += 2) KLXPoolFree(blocks[n].At, blocks[n].Size);
  for (std::size_t n = 0; n < blocks.size(); n += 2) {
    blocks[n].At = static_cast<unsigned char*>(KLXPoolAlloc(blocks[n].Size));
    Fill(blocks[n], n);
  }
  for (std::size_t n = 0; n < blocks.size(); ++n) ASSERT_TRUE(Intact(blocks[n], n)) << n;

  for (const Block& b : blocks) KLXPoolFree(b.At, b.Size);
  EXPECT_EQ(KLXPoolLiveBlocks(), liveBefore);
  if (liveBefore == 0) {
    EXPECT_EQ(KLXPoolChunkBytes(), 0u);
    // The pool that was given back works as before.
    void* again = KLXPoolAlloc(48);
    std::memset(again, 1, 48);
    KLXPoolFree(again, 48);
  }
}

#ifdef KLX_POOL_TEST_SANITIZED
// Nodes come from the pool in sanitizer builds too; the sanitizer still sees
// a node read after it was freed or past its end.
TEST(KLXNodePoolDeathTest, SanitizerSeesANodeReadAfterItWasFreedOrPastItsEnd) {
  EXPECT_DEATH(
      {
        auto* node = new TKLXParagraph(nullptr, String());
        delete node;
        TKLXParsedTextList* volatile parent = node->Parent;
        (void)parent;
      },
      "use-after-poison");
  EXPECT_DEATH(
      {
        auto* node = new TKLXParagraph(nullptr, String());
        const volatile char past = reinterpret_cast<const char*>(node)[sizeof(TKLXParagraph)];
        (void)past;
      },
      "use-after-poison");
}
#endif

}  // namespace

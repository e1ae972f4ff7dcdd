// The compact cell texts of a table.
#include "klx/text/KLXCellStore.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace {

// Offsets are 32 bits wide.
constexpr size_t kMaxOffset = std::numeric_limits<std::uint32_t>::max();
constexpr size_t kHugePage = 2 << 20;

size_t PageSize() {
  static const auto size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

// Rounds up: with pages of 4096 bytes, 262145 becomes 266240.
size_t RoundToPages(size_t aBytes) { return (aBytes + PageSize() - 1) / PageSize() * PageSize(); }

}  // namespace

void* KLXPagedAlloc(std::size_t aBytes, bool aHugePages) {
  // The size alone decides between heap and mapping, and no mark is kept in the block.
  // KLXPagedFree repeats this test, so it must be given the same aBytes.
  if (aBytes < kKLXPagedBlock) return ::operator new(aBytes);
  void* block = mmap(nullptr, RoundToPages(aBytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // mmap reports failure with MAP_FAILED, not null; containers expect bad_alloc.
  if (block == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  // Advice only: the block then fills with a few page faults instead of one
  // for every 4 KB.
  if (aHugePages && aBytes >= kHugePage) madvise(block, RoundToPages(aBytes), MADV_HUGEPAGE);
#endif
  return block;
}

void KLXPagedFree(void* aBlock, std::size_t aBytes) noexcept {
  if (!aBlock) return;
  if (aBytes < kKLXPagedBlock)
    ::operator delete(aBlock);
  else
    munmap(aBlock, RoundToPages(aBytes));
}

void KLXPagedRelease(void* aBlock, std::size_t aCapacity, std::size_t aBytes) noexcept {
  if (!aBlock || aCapacity < kKLXPagedBlock) return;
  // Rounds down, so a page that also holds later bytes is kept: 10000 bytes with 4096-byte pages
  // give back 8192.
  const size_t whole = std::min(aBytes, aCapacity) / PageSize() * PageSize();
  if (whole > 0) madvise(aBlock, whole, MADV_DONTNEED);
}

TKLXCellStore::TKLXCellStore(size_t aCharsHint, size_t aCellsHint) : FCharsHint(aCharsHint) {
  // No more is reserved than 32-bit offsets can address.
  FNarrow.reserve(std::min(aCharsHint, kMaxOffset));
  FCellEnd.reserve(std::min(aCellsHint, kMaxOffset));
}

void TKLXCellStore::AddRow() {
  if (FCellEnd.size() >= kMaxOffset) throw std::length_error("TKLXCellStore");
  // A row without cells gets the same index as the row after it.
  FRowFirst.push_back(static_cast<std::uint32_t>(FCellEnd.size()));
}

void TKLXCellStore::PushWide(Char c) {
  if (!FIsWide) {
    // The first character above U+00FF: the characters so far are widened.
    FWide.reserve(std::max(FCharsHint, FNarrow.size() + 1));
    FWide.assign(FNarrow.begin(), FNarrow.end());
    // Swapping with an empty vector frees the block at once; clear() would keep its capacity.
    TPaged<std::uint8_t>().swap(FNarrow);
    FIsWide = true;
  }
  FWide.push_back(c);
}

void TKLXCellStore::EndCell() {
  const size_t end = FIsWide ? FWide.size() : FNarrow.size();
  if (end > kMaxOffset || FCellEnd.size() >= kMaxOffset) throw std::length_error("TKLXCellStore");
  // A cell added before any AddRow opens the first row itself.
  if (FRowFirst.empty()) AddRow();
  FCellEnd.push_back(static_cast<std::uint32_t>(end));
  FColumns = std::max(FColumns, CellCount(FRowFirst.size() - 1));
}

size_t TKLXCellStore::CellCount(size_t aRow) const {
  // The last row has no successor and ends with the cells: row starts 0 and 3 with 5 cells give
  // counts 3 and 2.
  const size_t next = aRow + 1 < FRowFirst.size() ? FRowFirst[aRow + 1] : FCellEnd.size();
  return next - FRowFirst[aRow];
}

// Neither index is checked; the caller must stay below RowCount and CellCount.
void TKLXCellStore::CellText(size_t aRow, size_t aCell, String& aText) const {
  const size_t index = FRowFirst[aRow] + aCell;
  const size_t start = CellStart(index);
  const size_t end = FCellEnd[index];
  if (FIsWide)
    aText.assign(FWide.data() + start, end - start);
  else
    aText.assign(FNarrow.begin() + static_cast<std::ptrdiff_t>(start), FNarrow.begin() + static_cast<std::ptrdiff_t>(end));
}

void TKLXCellStore::ReleaseRowsBefore(size_t aRow) {
  if (aRow == 0 || aRow > FRowFirst.size()) return;
  // The rows from aRow on read their first cell's start from the end of the
  // cell before it, which is kept.
  const size_t firstCell = aRow < FRowFirst.size() ? FRowFirst[aRow] : FCellEnd.size();
  // Also keeps the unsigned firstCell - 1 below from wrapping round.
  if (firstCell == 0) return;
  const size_t chars = CellStart(firstCell);
  if (FIsWide)
    Release(FWide, chars);
  else
    Release(FNarrow, chars);
  Release(FCellEnd, firstCell - 1);
}

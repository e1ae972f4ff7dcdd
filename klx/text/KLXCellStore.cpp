// The compact cell texts of a table.
#include "klx/text/KLXCellStore.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace {

// Offsets are 32 bits wide.
constexpr size_t kMaxOffset = std::numeric_limits<std::uint32_t>::max();

}  // namespace

TKLXCellStore::TKLXCellStore(size_t aCharsHint, size_t aCellsHint) : FCharsHint(aCharsHint) {
  FNarrow.reserve(std::min(aCharsHint, kMaxOffset));
  FCellEnd.reserve(std::min(aCellsHint, kMaxOffset));
}

void TKLXCellStore::AddRow() {
  if (FCellEnd.size() >= kMaxOffset) throw std::length_error("TKLXCellStore");
  FRowFirst.push_back(static_cast<std::uint32_t>(FCellEnd.size()));
}

void TKLXCellStore::PushWide(Char c) {
  if (!FIsWide) {
    // The first character above U+00FF: the characters so far are widened.
    FWide.reserve(std::max(FCharsHint, FNarrow.size() + 1));
    FWide.assign(FNarrow.begin(), FNarrow.end());
    std::vector<std::uint8_t>().swap(FNarrow);
    FIsWide = true;
  }
  FWide.push_back(c);
}

void TKLXCellStore::EndCell() {
  const size_t end = FIsWide ? FWide.size() : FNarrow.size();
  if (end > kMaxOffset || FCellEnd.size() >= kMaxOffset) throw std::length_error("TKLXCellStore");
  if (FRowFirst.empty()) AddRow();
  FCellEnd.push_back(static_cast<std::uint32_t>(end));
  FColumns = std::max(FColumns, CellCount(FRowFirst.size() - 1));
}

size_t TKLXCellStore::CellCount(size_t aRow) const {
  const size_t next = aRow + 1 < FRowFirst.size() ? FRowFirst[aRow + 1] : FCellEnd.size();
  return next - FRowFirst[aRow];
}

void TKLXCellStore::CellText(size_t aRow, size_t aCell, String& aText) const {
  const size_t index = FRowFirst[aRow] + aCell;
  const size_t start = CellStart(index);
  const size_t end = FCellEnd[index];
  if (FIsWide)
    aText.assign(FWide.data() + start, end - start);
  else
    aText.assign(FNarrow.begin() + static_cast<std::ptrdiff_t>(start), FNarrow.begin() + static_cast<std::ptrdiff_t>(end));
}

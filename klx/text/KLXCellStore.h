// The texts of a table's cells, held compactly: one block of characters for
// all cells, one offset per cell and one per row. A table parsed from a
// large file keeps its cells here and makes nodes of them only when asked
// (KLXTextTable.h): a node per cell, paragraph and word costs a hundred bytes
// and more, where a cell here costs its characters and four bytes.
//
// The characters are kept one byte each while every character of the table
// is below U+0100, and two bytes each from the first one that is not.
//
// Large blocks are mapped from the system page by page, so that a table
// making its nodes from its store can give back the pages of the rows it has
// made (ReleaseRowsBefore): the store and the nodes made of it are then not
// held in full at the same time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "platform/rtl/RtlString.h"

// Blocks of at least kKLXPagedBlock bytes are mapped pages; smaller ones come
// from the general heap. aHugePages asks for huge pages for a block of 2 MB
// and more, for a block that is filled whole and soon freed: it fills with a
// few page faults, but is held in steps of 2 MB.
inline constexpr std::size_t kKLXPagedBlock = 256 << 10;
void* KLXPagedAlloc(std::size_t aBytes, bool aHugePages = false);
void KLXPagedFree(void* aBlock, std::size_t aBytes) noexcept;
// Gives back the whole pages among the first aBytes of a block of aCapacity
// bytes; they read as zeros afterwards. Nothing for a block from the heap.
void KLXPagedRelease(void* aBlock, std::size_t aCapacity, std::size_t aBytes) noexcept;

template <class T>
struct TKLXPagedAllocator {
  using value_type = T;
  TKLXPagedAllocator() = default;
  template <class U>
  TKLXPagedAllocator(const TKLXPagedAllocator<U>&) {}  // NOLINT: rebinding
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(KLXPagedAlloc(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { KLXPagedFree(p, n * sizeof(T)); }
  friend bool operator==(const TKLXPagedAllocator&, const TKLXPagedAllocator&) { return true; }
};

class TKLXCellStore {
 public:
  // The hints say how many characters and cells are expected; room for them
  // is set aside, which costs memory only as it is filled.
  explicit TKLXCellStore(size_t aCharsHint = 0, size_t aCellsHint = 0);

  // Starts a new row; the cells added next belong to it.
  void AddRow();
  // Adds a cell to the last row with the characters aText[aStart] to
  // aText[aEnd - 1]; aText is anything that answers a Char by index.
  template <class Text>
  void AddCell(const Text& aText, size_t aStart, size_t aEnd) {
    Char prev = 0;
    for (size_t i = aStart; i < aEnd; ++i) {
      const Char c = aText[i];
      if (c == u'~' && prev == u'~') FTildes = true;
      prev = c;
      if (c < 0x100 && !FIsWide)
        FNarrow.push_back(static_cast<std::uint8_t>(c));
      else
        PushWide(c);
    }
    EndCell();
  }
  void AddCell(const String& aText) { AddCell(aText.data(), 0, aText.size()); }

  size_t RowCount() const { return FRowFirst.size(); }
  // The cells added to aRow.
  size_t CellCount(size_t aRow) const;
  // The most cells of a row.
  size_t ColumnCount() const { return FColumns; }
  // The text of the aCell-th cell of aRow.
  void CellText(size_t aRow, size_t aCell, String& aText) const;
  // False when no cell holds "~~", so that no word names a variable.
  bool MayNameVariables() const { return FTildes; }
  // Gives the memory of the texts of the rows before aRow back to the
  // system, as far as it fills whole pages. Those rows' texts must not be
  // read again; counts and the other rows stay as they are.
  void ReleaseRowsBefore(size_t aRow);

 private:
  void PushWide(Char c);
  void EndCell();
  size_t CellStart(size_t aIndex) const { return aIndex == 0 ? 0 : FCellEnd[aIndex - 1]; }

  template <class T>
  using TPaged = std::vector<T, TKLXPagedAllocator<T>>;
  template <class T>
  static void Release(TPaged<T>& aBlock, size_t aCount) {
    KLXPagedRelease(aBlock.data(), aBlock.capacity() * sizeof(T), aCount * sizeof(T));
  }

  TPaged<std::uint8_t> FNarrow;  // the characters while all are below U+0100
  TPaged<Char> FWide;  // all characters once one is not
  bool FIsWide = false;
  bool FTildes = false;
  size_t FCharsHint;
  TPaged<std::uint32_t> FCellEnd;   // where each cell's characters end
  std::vector<std::uint32_t> FRowFirst;  // the index of each row's first cell
  size_t FColumns = 0;
};

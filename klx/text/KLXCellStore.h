// The texts of a table's cells, held compactly: one block of characters for
// all cells, one offset per cell and one per row. A table parsed from a
// large file keeps its cells here and makes nodes of them only when asked
// (KLXTextTable.h): a node per cell, paragraph and word costs a hundred bytes
// and more, where a cell here costs its characters and four bytes.
//
// The characters are kept one byte each while every character of the table
// is below U+0100, and two bytes each from the first one that is not.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/RtlString.h"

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

 private:
  void PushWide(Char c);
  void EndCell();
  size_t CellStart(size_t aIndex) const { return aIndex == 0 ? 0 : FCellEnd[aIndex - 1]; }

  std::vector<std::uint8_t> FNarrow;  // the characters while all are below U+0100
  std::u16string FWide;  // all characters once one is not
  bool FIsWide = false;
  bool FTildes = false;
  size_t FCharsHint;
  std::vector<std::uint32_t> FCellEnd;   // where each cell's characters end
  std::vector<std::uint32_t> FRowFirst;  // the index of each row's first cell
  size_t FColumns = 0;
};

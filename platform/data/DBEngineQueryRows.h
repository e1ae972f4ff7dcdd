// The rows of a query's result, once they outgrow the memory allowed for
// them: written to a temporary file as they are read, in blocks of rows, and
// read back a block at a time when the cursor reaches them. The result
// stays the one the statement gave when the query opened (no statement
// stays open, so no lock is held for it), and a walk over a large result
// holds a few blocks of rows, not the result. Internal to platform/data.
#pragma once
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "platform/data/DB.h"
#include "platform/data/DBValue.h"

class TQueryRowFile {
 public:
  // An empty store in a new temporary file; false when none can be made
  // (the rows then stay in memory).
  bool Create();
  ~TQueryRowFile();

  // Adds a row of values as the statement gave them (not yet converted).
  void Append(const std::vector<TDataValue>& row);
  // Every row is in: a row read back holds its values converted to the
  // types of the fields.
  void Finish(std::vector<TFieldType> types);

  std::size_t size() const { return FRows; }
  // Row `index` (from 0), its values of the fields' types. The reference
  // stays valid until another block is read; the blocks of the last two
  // rows asked for are kept.
  const std::vector<TDataValue>& Row(std::size_t index);
  // The rows held in memory, read back.
  std::size_t HeldRows() const;

 private:
  struct TBlock {
    std::size_t FirstRow;
    std::uint64_t Offset;
    std::uint64_t Bytes;
  };
  struct TCached {
    std::size_t Block;
    std::vector<std::vector<TDataValue>> Rows;
  };
  void WriteBlock();
  void ReadBlock(std::size_t block, std::vector<std::vector<TDataValue>>& rows);

  int FFd = -1;
  std::size_t FRows = 0;
  std::uint64_t FFileSize = 0;
  std::vector<TBlock> FBlocks;
  // The block being written: its bytes and its first row.
  std::string FPending;
  std::size_t FPendingFirst = 0;
  std::vector<TFieldType> FTypes;
  // Blocks read back, the one read last first.
  std::list<TCached> FCache;
  std::string FReadBuffer;
};

// The journal a dBASE statement keeps beside its table: read, and written
// again to the same bytes; then found beside a small table and memo file,
// as an open finds one a killed process left, and put back or passed by.
#include <sys/stat.h>

#include "fuzz/FuzzSupport.h"
#include "platform/data/DBLocalJournal.h"
#include "platform/rtl/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TDbfUndo undo;
  const bool whole = ParseDbfJournal(bytes, undo);
  if (whole && DbfJournalBytes(undo) != bytes) __builtin_trap();
  static const std::string folder = orv::fuzz::TempSubfolder("journal");
  static const std::string table = folder + "/kunden.dbf";
  static const std::string memo = folder + "/kunden.dbt";
  const std::string tableBytes(300, 'T'), memoBytes(1024, 'M');
  orv::fuzz::WriteInputFile(table, reinterpret_cast<const std::uint8_t*>(tableBytes.data()), tableBytes.size());
  orv::fuzz::WriteInputFile(memo, reinterpret_cast<const std::uint8_t*>(memoBytes.data()), memoBytes.size());
  orv::fuzz::WriteInputFile(DbfJournalOf(table), data, size);
  bool putBack = false;
  try {
    putBack = RecoverDbfJournal(table);
  } catch (const Exception&) {
  }
  // The journal is gone, and a journal put back left the table as long as it says.
  struct stat st {};
  if (DbfJournalLeft(table) || (putBack && (!whole || ::stat(table.c_str(), &st) != 0 ||
                                            static_cast<std::uint64_t>(st.st_size) != undo.TableSize)))
    __builtin_trap();
  return 0;
}

// Paradox tables as the local database reads them: the header checked here,
// then the file read through pxlib. The input is the table's file.
#include "fuzz/FuzzSupport.h"
#include "platform/data/DBLocalFiles.h"
#include "platform/rtl/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = orv::fuzz::TempPath("fuzz.db");
  orv::fuzz::WriteInputFile(path, data, size);
  TLocalTable table;
  try {
    ReadParadoxFile(Utf8ToString(path), table);
  } catch (const Exception&) {
  }
  return 0;
}

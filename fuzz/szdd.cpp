// An SZDD-compressed update file as the updater expands a downloaded one:
// LzExpandFile beside itself, under the name the header completes.
#include <filesystem>

#include "fuzz/FuzzSupport.h"
#include "platform/rtl/Exceptions.h"
#include "sky/netupdate/cabfdi.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string box = orv::fuzz::TempSubfolder("szdd");
  orv::fuzz::WriteInputFile(box + "/update.ex_", data, size);
  try {
    LzExpandFile(Utf8ToString(box + "/update.ex_"));
  } catch (const Exception&) {
  }
  for (const auto& entry : fs::directory_iterator(box)) fs::remove_all(entry.path());
  return 0;
}

// A cabinet as the updater extracts a downloaded one: ExtractCabinet into a
// folder of its own. Whatever the entry names say, nothing may be written
// beside that folder.
#include <cstdlib>
#include <filesystem>

#include "fuzz/FuzzSupport.h"
#include "platform/rtl/Exceptions.h"
#include "sky/netupdate/cabfdi.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string box = orv::fuzz::TempSubfolder("cab");
  static const std::string cabinet = orv::fuzz::TempPath("update.cab");
  const fs::path target = fs::path(box) / "target";
  fs::create_directories(target);
  orv::fuzz::WriteInputFile(cabinet, data, size);
  try {
    ExtractCabinet(Utf8ToString(cabinet), Utf8ToString(target.string()));
  } catch (const Exception&) {
  }
  for (const auto& entry : fs::directory_iterator(box))
    if (entry.path().filename() != "target") std::abort();  // written outside the target folder
  fs::remove_all(target);
  return 0;
}

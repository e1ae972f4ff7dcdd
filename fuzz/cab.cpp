// A cabinet as the updater extracts a downloaded one: ExtractCabinet into a
// folder of its own that already holds a few files. Whatever the entry names
// say, nothing may be written beside that folder, and a cabinet that fails
// leaves the folder as it was (no file replaced, none added, no staging
// folder left behind).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/rtl/Exceptions.h"
#include "sky/netupdate/cabfdi.h"

namespace fs = std::filesystem;

namespace {

// Every file, folder and link below `root` with what it holds.
std::map<std::string, std::string> TreeOf(const fs::path& root) {
  std::map<std::string, std::string> tree;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string rel = it->path().lexically_relative(root).string();
    if (it->is_symlink(ec)) {
      tree[rel] = "link";
    } else if (it->is_regular_file(ec)) {
      std::string bytes;
      if (std::FILE* f = std::fopen(it->path().c_str(), "rb")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
        std::fclose(f);
      }
      tree[rel] = bytes;
    } else {
      tree[rel] = "folder";
    }
  }
  return tree;
}

void Plant(const fs::path& target) {
  fs::create_directories(target / "sub");
  for (const auto& [name, bytes] : {std::pair<const char*, const char*>{"settings.ini", "[old]\n"},
                                    {"a.txt", "old a"},
                                    {"sub/b.txt", "old b"}}) {
    if (std::FILE* f = std::fopen((target / name).c_str(), "wb")) {
      std::fputs(bytes, f);
      std::fclose(f);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string box = orv::fuzz::TempSubfolder("cab");
  static const std::string cabinet = orv::fuzz::TempPath("update.cab");
  static const bool limited = [] {
    // A small bound, so that short inputs that claim large files reach it.
    orv::detail::TUpdateLimits limits;
    limits.CabinetContents = 1 << 20;
    orv::detail::SetUpdateLimits(limits);
    return true;
  }();
  (void)limited;
  const fs::path target = fs::path(box) / "target";
  // The folder as each cabinet finds it; planted again only after a cabinet
  // changed it (files are costly, the cabinets that extract are few).
  static std::map<std::string, std::string> before;
  static bool changed = true;
  if (changed) {
    fs::remove_all(target);
    Plant(target);
    before = TreeOf(target);
  }
  orv::fuzz::WriteInputFile(cabinet, data, size);
  int result = -1;
  try {
    result = ExtractCabinet(Utf8ToString(cabinet), Utf8ToString(target.string()));
  } catch (const Exception&) {
  }
  for (const auto& entry : fs::directory_iterator(box))
    if (entry.path().filename() != "target") std::abort();  // written outside the target folder
  changed = result == 0 || TreeOf(target) != before;
  // A failed cabinet changed the folder (or left its staging folder there).
  if (result != 0 && changed) std::abort();
  return 0;
}

// File versions as the updater and the wizard read them from any file: the
// version record found by its marker, then the fixed part, the translation
// and the texts looked up in it. A record that claims more than the file
// holds must be refused, never read past.
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/os/FileVersion.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = orv::fuzz::TempPath("program.exe");
  orv::fuzz::WriteInputFile(path, data, size);
  const String name = Utf8ToString(path);
  DWORD handle = 0;
  const DWORD length = GetFileVersionInfoSize(name.c_str(), &handle);
  if (length == 0) return 0;
  std::vector<std::uint8_t> block(length);
  if (!GetFileVersionInfo(name.c_str(), handle, length, block.data())) return 0;
  for (const Char* sub : {u"\\", u"\\VarFileInfo\\Translation", u"\\StringFileInfo\\040704B0\\FileVersion",
                          u"\\StringFileInfo\\040904E4\\ProductName", u"\\StringFileInfo"}) {
    void* value = nullptr;
    UINT valueLength = 0;
    if (VerQueryValue(block.data(), sub, &value, &valueLength) && value && valueLength > 0) {
      // What it answers lies inside the block.
      const auto* p = static_cast<const std::uint8_t*>(value);
      if (p < block.data() || p >= block.data() + block.size()) __builtin_trap();
    }
  }
  return 0;
}

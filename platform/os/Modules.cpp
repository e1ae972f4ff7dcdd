// Shared libraries by name, over the dynamic loader.
#include "platform/os/Modules.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/SysInfo.h"

namespace {

std::atomic<UINT> gErrorMode{0};

// "KFREGEX.DLL" -> "libkfregex.so"; other names stay as they are.
std::string LinuxLibraryName(const std::string& name) {
  const std::string lower = [&] {
    std::string s = name;
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }();
  // The last dot decides: "libfoo.so.2" has the extension ".2" and is returned in its own
  // spelling, not the lower-case copy.
  const size_t dot = lower.rfind('.');
  if (dot != std::string::npos && lower.substr(dot) == ".dll") return "lib" + lower.substr(0, dot) + ".so";
  return name;
}

std::vector<std::string> SearchFolders() {
  std::vector<std::string> folders;
  Char exe[MAX_PATH * 4];
  const DWORD n = GetModuleFileName(nullptr, exe, static_cast<DWORD>(std::size(exe)));
  // A length that fills the buffer counts as a truncated path, and the program's folder is then
  // left out.
  if (n > 0 && n < std::size(exe))
    folders.push_back(std::filesystem::path(StringToUtf8(String(exe, n))).parent_path().string());
  if (const char* extra = std::getenv("ORV_LIBRARY_PATH")) {
    std::string list = extra;
    size_t start = 0;
    // Using <= lets "a:" run one more round, whose empty entry is skipped; an empty entry thus
    // does not stand for the current folder.
    while (start <= list.size()) {
      const size_t end = list.find(':', start);
      const std::string folder = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (!folder.empty()) folders.push_back(folder);
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  return folders;
}

}  // namespace

HMODULE LoadLibrary(const Char* fileName) {
  if (!fileName || !*fileName) return nullptr;
  const std::string name = StringToUtf8(fileName);
  void* handle = nullptr;
  if (name.find('/') != std::string::npos) {
    // RTLD_NOW makes unresolved symbols fail here instead of at a later call; RTLD_LOCAL keeps the
    // library's symbols out of the lookups of libraries loaded afterwards.
    handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  } else {
    const std::string file = LinuxLibraryName(name);
    for (const std::string& folder : SearchFolders()) {
      const std::filesystem::path path = std::filesystem::path(folder) / file;
      std::error_code ec;
      // With an error code, exists does not throw for an unreadable folder. A file that exists but
      // fails to load does not end the search either.
      if (!std::filesystem::exists(path, ec)) continue;
      handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (handle) break;
    }
    if (!handle) handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  return reinterpret_cast<HMODULE>(handle);
}

FARPROC GetProcAddress(HMODULE module, const char* procName) {
  if (!module || !procName) return nullptr;
  return dlsym(reinterpret_cast<void*>(module), procName);
}

BOOL FreeLibrary(HMODULE module) {
  if (!module) return 0;
  // The loader counts opens, so each successful LoadLibrary needs a FreeLibrary of its own.
  return dlclose(reinterpret_cast<void*>(module)) == 0 ? 1 : 0;
}

UINT SetErrorMode(UINT mode) { return gErrorMode.exchange(mode); }

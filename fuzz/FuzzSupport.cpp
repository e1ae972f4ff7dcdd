// Process set-up of every fuzz target and the helpers of FuzzSupport.h.
#include "fuzz/FuzzSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/UnitRegistry.h"

namespace orv::fuzz {

namespace {

std::string gTempFolder;

void RemoveTempFolder() {
  std::error_code ec;
  if (!gTempFolder.empty()) std::filesystem::remove_all(gTempFolder, ec);
}

void MakeTempFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/orv-fuzz-XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    std::abort();
  }
  gTempFolder = pattern;
  std::atexit(RemoveTempFolder);
}

}  // namespace

TInputStream::TInputStream(const std::uint8_t* data, std::size_t size) {
  SetPointer(const_cast<std::uint8_t*>(data), static_cast<Int64>(size));
}

Integer TInputStream::Write(const void*, Integer) { throw EWriteError(u"The input stream is read-only"); }

const std::string& TempFolder() { return gTempFolder; }

std::string TempPath(std::string_view name) { return gTempFolder + "/" + std::string(name); }

std::string TempSubfolder(std::string_view name) {
  const std::string path = TempPath(name);
  std::filesystem::create_directories(path);
  return path;
}

void WriteInputFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  // Plain calls: a file stream allocates and fills its buffer on every run,
  // which under the sanitizer costs more than the few bytes written.
  const std::string next = path + ".new";
  const int fd = ::open(next.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool ok = fd >= 0;
  for (std::size_t done = 0; ok && done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  if (!ok || ::rename(next.c_str(), path.c_str()) != 0) {
    std::perror(next.c_str());
    std::abort();
  }
}

bool HasClimbingPart(const String& folder) {
  std::size_t start = 0;
  while (start <= folder.size()) {
    std::size_t end = folder.find(u'/', start);
    if (end == String::npos) end = folder.size();
    if (folder.compare(start, end - start, u"..") == 0) return true;
    start = end + 1;
  }
  return false;
}

String InputText(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  String text = Utf8ToString(bytes);
  if (text.find(u'\uFFFD') != String::npos && bytes.find("\xEF\xBF\xBD") == std::string_view::npos)
    return AnsiToString(bytes);
  return text;
}

}  // namespace orv::fuzz

// The target's default libFuzzer options (FuzzOptions.cpp); absent in
// targets that have none.
extern "C" __attribute__((weak)) const char* OrvFuzzOptions();

namespace {

// Puts the target's default options in front of those on the command line,
// which libFuzzer reads after them and so override them. libFuzzer reads
// the arguments after LLVMFuzzerInitialize and keeps using them (for the
// processes of -jobs and -fork), so they live as long as the process.
void AddDefaultOptions(int* argc, char*** argv) {
  if (!OrvFuzzOptions || !argc || !argv || *argc < 1) return;
  static std::vector<std::string> options;
  static std::vector<char*> args;
  std::string all = OrvFuzzOptions();
  for (std::size_t start = 0; start < all.size();) {
    std::size_t end = all.find(' ', start);
    if (end == std::string::npos) end = all.size();
    if (end > start) options.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  args.push_back((*argv)[0]);
  for (std::string& o : options) args.push_back(o.data());
  for (int i = 1; i < *argc; ++i) args.push_back((*argv)[i]);
  args.push_back(nullptr);
  *argc = static_cast<int>(args.size()) - 1;
  *argv = args.data();
}

}  // namespace

// Before the first input: everything the process may write goes to its own
// temp folder (registry hives, settings, documents), windows go to the
// headless display, and the units start as in a program.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  AddDefaultOptions(argc, argv);
  orv::fuzz::MakeTempFolder();
  const std::string& dir = orv::fuzz::TempFolder();
  for (const char* sub : {"registry", "config", "data", "documents", "tmp"})
    std::filesystem::create_directories(dir + "/" + sub);
  ::setenv("ORV_BACKEND", "headless", 1);
  ::setenv("ORV_REGISTRY_DIR", (dir + "/registry").c_str(), 1);
  ::setenv("ORV_MACHINE_DIR", dir.c_str(), 1);
  ::setenv("HOME", dir.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
  ::setenv("XDG_DOCUMENTS_DIR", (dir + "/documents").c_str(), 1);
  ::setenv("TMPDIR", (dir + "/tmp").c_str(), 1);
  StartUnits();
  return 0;
}

// Font configuration keeps blocks from its start-up that nothing frees while
// the process runs; they are no leak of the code under test.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

// Freed blocks wait in a quarantine before they are handed out again, so a
// use after free finds them poisoned. One input frees far less than 16 MB,
// which therefore still catches a stale pointer into the input's own blocks;
// the default 256 MB made every input's blocks fresh pages, and page faults
// took half the time of a run. Each block also records the stack that made
// it: twelve frames (of the default thirty) still name the code that made a
// block and its callers, and a parser deep in its recursion no longer walks
// thirty frames for every node. ASAN_OPTIONS can still set other values.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16:malloc_context_size=12"; }

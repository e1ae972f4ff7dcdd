// The permissions a file gets when a new one takes its place: the old file's,
// or the usual ones of a new file. Shared by the tests of every placement.
#pragma once
#include <filesystem>
#include <fstream>

struct ReplacedFileMode {
  const char* what;
  int existing;  // the old file's permission bits; -1: no file to replace
  int expected;  // the new file's
};

inline constexpr ReplacedFileMode kReplacedFileModes[] = {
    {"an executable stays executable", 0755, 0755},
    {"a private file stays private", 0600, 0600},
    {"a new file", -1, 0644},
};

// Puts the old file in place with its permissions (or removes it).
inline void PrepareReplacedFile(const std::filesystem::path& path, const ReplacedFileMode& mode) {
  namespace fs = std::filesystem;
  fs::remove(path);
  if (mode.existing < 0) return;
  fs::create_directories(path.parent_path());
  { std::ofstream(path) << "old"; }
  fs::permissions(path, static_cast<fs::perms>(mode.existing));
}

// A file's permission bits; -1 when it does not exist.
inline int FileModeOf(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) return -1;
  return static_cast<int>(status.permissions() & std::filesystem::perms::mask);
}

// Cabinet extraction with the folder and date rules of update files, SZDD
// expansion, and waiting program start.
#include "sky/netupdate/cabfdi.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <vector>

#include "platform/os/Cabinet.h"
#include "platform/os/FilePlacement.h"
#include "platform/os/Handles.h"
#include "platform/os/Processes.h"
#include "platform/os/WinError.h"
#include "sky/netupdate/NUpdatePaths.h"

namespace {

namespace fs = std::filesystem;

orv::detail::TUpdateLimits gLimits;

// A program's exit code other than 0 becomes the last error plus this base.
constexpr DWORD kExitCodeErrorBase = 8192;

fs::path FsPath(const String& s) { return fs::path(StringToUtf8(s)); }

// Sets the last-write time from a DOS date and time in local time.
void SetDosFileTime(const String& path, WORD dosDate, WORD dosTime) {
  if (dosDate == 0 && dosTime == 0) return;  // the file keeps the current time it was written at
  std::tm tm{};
  tm.tm_year = ((dosDate >> 9) & 0x7F) + 80;
  tm.tm_mon = ((dosDate >> 5) & 0x0F) - 1;
  tm.tm_mday = dosDate & 0x1F;
  tm.tm_hour = (dosTime >> 11) & 0x1F;
  tm.tm_min = (dosTime >> 5) & 0x3F;
  tm.tm_sec = (dosTime & 0x1F) * 2;
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return;
  const timeval times[2] = {{t, 0}, {t, 0}};
  utimes(StringToUtf8(path).c_str(), times);
}

}  // namespace

namespace {

// The bytes the files of a cabinet take once expanded, as its directory
// states them (the decompressor writes no more than that of each); false
// when it cannot be read.
bool CabinetContentsSize(const String& CabFile, std::uint64_t& Total) {
  Total = 0;
  return CabinetCopy(
      CabFile,
      [&](const TCabinetEntry& entry) {
        Total += entry.Size;
        return String();
      },
      nullptr);
}


// A private folder beside the targets (on their file system, so that placing
// a file is a rename); empty when it cannot be made.
fs::path NewStagingFolder(const fs::path& Base) {
  std::error_code ec;
  const fs::path base = Base.empty() ? fs::current_path(ec) : Base;
  if (ec) return fs::path();
  std::string pattern = (base / ".nupdate-cab-XXXXXX").string();
  return ::mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
}

// Whether a staged file can take the place of `target`: every folder on the
// way is a folder or not there yet, and the target itself is no folder.
bool CanPlace(const fs::path& base, const fs::path& relative) {
  std::error_code ec;
  fs::path at = base;
  for (auto part = relative.begin(); part != relative.end(); ++part) {
    at /= *part;
    const fs::file_status st = fs::status(at, ec);
    if (!fs::exists(st)) return true;
    const bool last = std::next(part) == relative.end();
    if (last ? fs::is_directory(st) : !fs::is_directory(st)) return false;
  }
  return true;
}

}  // namespace

bool CabinetWithinLimit(const String& CabFile) {
  std::uint64_t total = 0;
  return CabinetContentsSize(CabFile, total) &&
         total <= static_cast<std::uint64_t>(orv::detail::UpdateLimits().CabinetContents);
}

int ExtractCabinet(const String& CabFile, const String& TargetFolder) {
  std::error_code ec;
  if (!fs::is_regular_file(FsPath(CabFile), ec)) return -1;
  const fs::path base = TargetFolder.empty() ? fs::path() : FsPath(ToLocalPath(TargetFolder));
  // A cabinet with one name that would land outside the target, or that
  // expands beyond the limit, is refused whole, before anything is written.
  bool refused = false;
  const String baseFolder = Utf8ToString(base.string());
  std::uint64_t total = 0;
  std::vector<fs::path> names;
  if (!CabinetCopy(
          CabFile,
          [&](const TCabinetEntry& entry) {
            total += entry.Size;
            // Nor may a folder of the target that is a link lead elsewhere.
            if (!IsContainedName(entry.Name) ||
                !LeadsInside(Utf8ToString((base / FsPath(ToLocalPath(entry.Name))).parent_path().string()),
                             baseFolder))
              refused = true;
            else
              names.push_back(FsPath(ToLocalPath(entry.Name)));
            return String();
          },
          nullptr) ||
      refused || total > static_cast<std::uint64_t>(orv::detail::UpdateLimits().CabinetContents))
    return -1;
  // Every file comes out into a private folder first; the targets change only
  // once all of them did, so a cabinet that fails half-way changes nothing.
  if (!base.empty()) fs::create_directories(base, ec);
  const fs::path staging = NewStagingFolder(base);
  if (staging.empty()) return -1;
  const bool extracted = CabinetCopy(
      CabFile,
      [&](const TCabinetEntry& entry) -> String {
        const fs::path target = staging / FsPath(ToLocalPath(entry.Name));
        std::error_code mk;
        if (target.has_parent_path()) fs::create_directories(target.parent_path(), mk);
        return Utf8ToString(target.string());
      },
      [&](const TCabinetEntry& entry, const String& path) {
        SetDosFileTime(path, entry.DosDate, entry.DosTime);
        return true;
      });
  bool placeable = extracted;
  for (std::size_t i = 0; placeable && i < names.size(); ++i) placeable = CanPlace(base, names[i]);
  bool placed = placeable;
  for (std::size_t i = 0; placed && i < names.size(); ++i) {
    const fs::path staged = staging / names[i];
    // An entry named twice was staged once, by its last copy.
    if (!fs::is_regular_file(fs::symlink_status(staged, ec))) continue;
    const fs::path target = base / names[i];
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    placed = MoveFileOver(Utf8ToString(staged.string()), Utf8ToString(target.string()));
  }
  fs::remove_all(staging, ec);
  return placed ? 0 : -1;
}

bool CabinetHoldsProgram(const String& CabFile, const String& TargetFolder) {
  // A cabinet beyond the limit is not expanded even to look at it.
  if (!CabinetWithinLimit(CabFile)) return true;
  // Each file is looked at on its own in a private folder, before anything
  // of the cabinet reaches its target.
  std::error_code ec;
  std::string pattern = (fs::temp_directory_path(ec) / "orv-cab-XXXXXX").string();
  if (ec || !::mkdtemp(pattern.data())) return true;
  const fs::path scratch(pattern);
  const fs::path base = TargetFolder.empty() ? fs::path() : FsPath(ToLocalPath(TargetFolder));
  bool program = false;
  int index = 0;
  const bool read = CabinetCopy(
      CabFile,
      [&](const TCabinetEntry&) -> String {
        return program ? String() : Utf8ToString((scratch / std::to_string(index++)).string());
      },
      [&](const TCabinetEntry& entry, const String& path) {
        const fs::path target = base / FsPath(ToLocalPath(entry.Name));
        if (IsProgramFile(path, Utf8ToString(target.string()))) program = true;
        fs::remove(FsPath(path), ec);
        return true;
      });
  fs::remove_all(scratch, ec);
  return program || !read;
}

namespace orv::detail {

const TUpdateLimits& UpdateLimits() { return gLimits; }

TUpdateLimits SetUpdateLimits(const TUpdateLimits& Limits) {
  TUpdateLimits old = gLimits;
  gLimits = Limits;
  return old;
}

}  // namespace orv::detail

String LzExpandFile(const String& FileName) {
  const String expanded = SzddExpandedName(FileName);
  if (expanded.empty() || expanded == FileName) return FileName;
  if (SzddExpand(FileName, expanded, static_cast<std::uint64_t>(orv::detail::UpdateLimits().CabinetContents)) !=
      TSzddResult::Expanded)
    return FileName;
  std::error_code ec;
  fs::remove(FsPath(FileName), ec);
  return expanded;
}

bool RunAndWaitProgram(const String& CommandLine, bool ShowWindow) {
  const std::vector<String> argv = CommandLineToArgv(CommandLine);
  if (argv.empty()) return false;
  if (const auto* starter = orv::detail::ProgramStarter())
    return (*starter)(argv[0], ArgvToCommandLine(std::vector<String>(argv.begin() + 1, argv.end())), true);
  HANDLE process = StartProcess(argv, String(), nullptr, ShowWindow ? SW_SHOWNORMAL : SW_HIDE);
  if (!process) return false;
  WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  if (code == 0) return true;
  SetLastError(code + kExitCodeErrorBase);
  return false;
}

bool PutInPlace(const String& Source, const String& Target, bool KeepSource) {
  if (!KeepSource) {
    // On one file system the source itself is renamed over the target, with
    // the target's permissions: that rename is the one step that places it.
    const std::string from = StringToUtf8(Source);
    const std::string to = StringToUtf8(Target);
    struct stat st {}, old {};
    const mode_t mode = ::lstat(to.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? (old.st_mode & 07777) : kNewFileMode;
    if (::lstat(from.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::chmod(from.c_str(), mode) == 0 &&
        ::rename(from.c_str(), to.c_str()) == 0)
      return true;
  }
  // Another file system, or the source stays: a copy is made beside the
  // target under a name of its own and renamed over it.
  if (!CopyFileOver(Source, Target)) return false;
  if (!KeepSource) {
    std::error_code ignored;
    fs::remove(FsPath(Source), ignored);
  }
  return true;
}

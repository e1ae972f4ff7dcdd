// Cabinet extraction with the folder and date rules of update files, SZDD
// expansion, and waiting program start.
#include "sky/netupdate/cabfdi.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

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
#include "platform/rtl/Exceptions.h"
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


// A private folder made in the open folder `folderFd` (on the targets' file
// system, so that placing a file is a rename): its name into `Name`, its
// descriptor answered, or -1 with errno.
int NewStagingFolder(int folderFd, std::string& Name) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string random;
    unsigned char bytes[6];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return -1;
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (unsigned char c : bytes) random += kLetters[c % (sizeof kLetters - 1)];
    Name = ".nupdate-cab-" + random;
    if (::mkdirat(folderFd, Name.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    return ::openat(folderFd, Name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  errno = EEXIST;
  return -1;
}

// Whether a staged file can take the place of `relative` in the open folder
// `folderFd`: every folder on the way is a folder (not a link) or not there
// yet, and the target itself is no folder.
bool CanPlace(int folderFd, const fs::path& relative, int& Error) {
  std::string at;
  for (auto part = relative.begin(); part != relative.end(); ++part) {
    at += (at.empty() ? "" : "/") + part->string();
    struct stat st {};
    if (::fstatat(folderFd, at.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return true;
    const bool last = std::next(part) == relative.end();
    if (last ? S_ISDIR(st.st_mode) : !S_ISDIR(st.st_mode)) {
      Error = last ? EISDIR : ENOTDIR;
      return false;
    }
  }
  return true;
}

// The folder for the targets: `Folder` below `Base` walked without links,
// or, without a base, `Folder` as its path names it.
int OpenTargetFolder(const String& Base, const String& Folder) {
  const std::string folder = Folder.empty() ? std::string(".") : StringToUtf8(ToLocalPath(Folder));
  if (!Base.empty()) return OpenFolderBelow(StringToUtf8(ToLocalPath(Base)), folder, true);
  std::error_code ec;
  fs::create_directories(fs::path(folder), ec);
  return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

bool CabinetWithinLimit(const String& CabFile) {
  std::uint64_t total = 0;
  return CabinetContentsSize(CabFile, total) &&
         total <= static_cast<std::uint64_t>(orv::detail::UpdateLimits().CabinetContents);
}

int ExtractCabinet(const String& CabFile, const String& TargetFolder, const String& Base, int* Error) {
  int error = EINVAL;
  if (!Error) Error = &error;
  *Error = EINVAL;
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
  // The target folder is held open from here on: a folder of it swapped for
  // a link meanwhile stops the placing instead of leading it elsewhere.
  const int folderFd = OpenTargetFolder(Base, TargetFolder);
  if (folderFd < 0) {
    *Error = errno;
    return -1;
  }
  // Every file comes out into a private folder first; the targets change only
  // once all of them did, so a cabinet that fails half-way changes nothing.
  // What killed runs left here goes first.
  RemoveLeftoversAt(folderFd);
  std::string stagingName;
  const int stagingFd = NewStagingFolder(folderFd, stagingName);
  if (stagingFd < 0) {
    *Error = errno;
    ::close(folderFd);
    return -1;
  }
  // Locked while in use: a later run removes it only once this one is gone.
  LockInUse(stagingFd, false);
  // The decompressor writes by path: the path of the staging folder held open.
  const fs::path staging = "/proc/self/fd/" + std::to_string(stagingFd);
  int writeError = 0;
  const bool extracted = CabinetCopy(
      CabFile,
      [&](const TCabinetEntry& entry) -> String {
        const fs::path target = staging / FsPath(ToLocalPath(entry.Name));
        std::error_code mk;
        if (target.has_parent_path()) fs::create_directories(target.parent_path(), mk);
        return Utf8ToString(target.string());
      },
      [&](const TCabinetEntry& entry, const String& path) {
        // A file shorter than its entry lost its end on a full disk (the
        // last block is written as the file is closed, unchecked).
        struct stat st {};
        if (::stat(StringToUtf8(path).c_str(), &st) != 0 || static_cast<std::uint64_t>(st.st_size) != entry.Size) {
          writeError = ENOSPC;
          return false;
        }
        SetDosFileTime(path, entry.DosDate, entry.DosTime);
        return true;
      },
      &writeError);
  // Why the files did not come out: the folder cannot take them (full,
  // read-only), or the cabinet is broken.
  *Error = extracted ? 0 : writeError != 0 ? writeError : EIO;
  bool placeable = extracted;
  for (std::size_t i = 0; placeable && i < names.size(); ++i) placeable = CanPlace(folderFd, names[i], *Error);
  bool placed = placeable;
  for (std::size_t i = 0; placed && i < names.size(); ++i) {
    const std::string staged = names[i].string();
    // An entry named twice was staged once, by its last copy.
    struct stat st {};
    if (::fstatat(stagingFd, staged.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    const int into = OpenFolderBelowAt(folderFd, names[i].parent_path().string(), true);
    if (into < 0) {
      *Error = errno;
      placed = false;
      break;
    }
    // Renamed from the staging folder, both held open.
    const std::string leaf = names[i].filename().string();
    struct stat old {};
    const mode_t mode = ::fstatat(into, leaf.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode)
                            ? (old.st_mode & 07777)
                            : kNewFileMode;
    if (::fchmodat(stagingFd, staged.c_str(), mode, 0) != 0 ||
        ::renameat(stagingFd, staged.c_str(), into, leaf.c_str()) != 0) {
      *Error = errno;
      placed = false;
    }
    ::close(into);
  }
  ::close(stagingFd);
  RemoveTreeAt(folderFd, stagingName);
  ::close(folderFd);
  if (placed) *Error = 0;
  return placed ? 0 : -1;
}

bool CabinetHoldsProgram(const String& CabFile, const String& TargetFolder, const String& ScratchFolder) {
  // A cabinet beyond the limit is not expanded even to look at it.
  if (!CabinetWithinLimit(CabFile)) return true;
  // Each file is looked at on its own in a private folder of the run's
  // folder, before anything of the cabinet reaches its target.
  std::error_code ec;
  std::string pattern =
      (FsPath(ScratchFolder.empty() ? String(u".") : ToLocalPath(ScratchFolder)) / "orv-cab-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return true;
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

void AppendLogLineTo(const String& Path, const String& Line) {
  const std::string full = StringToUtf8(Path);
  const std::string bytes = StringToAnsi(Line) + "\r\n";
  // The log's folder is opened for each line as a folder of the user, not
  // through a link in its last part: a documents folder in a shared place
  // that someone swaps for a link to another folder of the user gets no
  // more lines, neither here nor in the restart program.
  const std::size_t slash = full.rfind('/');
  const std::string path = slash == std::string::npos ? full : full.substr(slash + 1);
  const int folder = OpenOwnFolder(slash == std::string::npos ? std::string() : slash == 0 ? "/" : full.substr(0, slash));
  if (folder < 0) return;
  struct FolderCloser {
    int fd;
    ~FolderCloser() { ::close(fd); }
  } closer{folder};
  // Appending creates a missing log but never empties an existing one. Only
  // a regular file is written: a link there is not followed (it may lead to
  // any file of the user), and a FIFO or device is not waited for.
  struct stat st {};
  auto openLog = [&path, &st, folder]() {
    const int fd =
        ::openat(folder, path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return -1;
    }
    return fd;
  };
  int fd = openLog();
  if (fd < 0) return;
  const auto bound = orv::detail::UpdateLimits().LogFile;
  if (bound > 0 && st.st_size > 0 && st.st_size + static_cast<off_t>(bytes.size()) > bound) {
    // The older part goes aside; a writer that still holds it open finishes
    // its line there.
    ::close(fd);
    ::renameat(folder, path.c_str(), folder, (path + ".1").c_str());
    fd = openLog();
    if (fd < 0) return;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      throw EInOutError(u"Cannot write the update log " + Path);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) throw EInOutError(u"Cannot write the update log " + Path);
}

bool PutInPlace(const String& Source, const String& Target, bool KeepSource, const String& Base, int* Error) {
  const std::string to = StringToUtf8(ToLocalPath(Target));
  const std::size_t slash = to.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : to.substr(0, slash);
  const std::string name = slash == std::string::npos ? to : to.substr(slash + 1);
  const int folderFd = Base.empty() ? ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                    : OpenFolderBelow(StringToUtf8(ToLocalPath(Base)), folder, true);
  int error = folderFd < 0 ? errno : PlaceFileAt(StringToUtf8(Source), folderFd, name, KeepSource);
  if (folderFd >= 0) ::close(folderFd);
  if (Error) *Error = error;
  return error == 0;
}

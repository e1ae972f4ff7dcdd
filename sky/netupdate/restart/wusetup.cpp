// The restart program: finishes an update after the application has ended.
//
//   wusetup PID L|X APPLICATION|null PARAMETERS "TEMPFOLDER" COMPONENT...
//
// It waits for the process PID to end, reads the log name and what it may
// do from the hand-over file NUPDATE.INI beside itself in the run's private
// folder (and deletes that file), places
// each component from the temp folder into the current folder (copies of
// "*_NEW" files, lists in ".INF" files, patches, cabinets, installers, SZDD
// files) and starts the application again unless it is "null".
//
// The updater hands its run folder over open: TEMPFOLDER is
// "/proc/self/fd/N/", the descriptor N this program inherited, and every
// component is read and removed through it, never by the folder's path
// (which someone may have swapped for a link meanwhile). A TEMPFOLDER given
// as a path gives no components.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <vector>

#include "platform/os/Cabinet.h"
#include "platform/os/FilePlacement.h"
#include "platform/os/Handles.h"
#include "platform/os/Processes.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsFiles.h"
#include "platform/rtl/UnitRegistry.h"
#include "sky/netupdate/NUpdate.h"
#include "sky/netupdate/NUpdateRestartInput.h"
#include "sky/netupdate/cabfdi.h"

namespace {

constexpr char16_t kVersionLine[] = u"UPD v2.0.4.0 started";
constexpr char16_t kHandOverFile[] = u"NUPDATE.INI";
constexpr char16_t kPatcherName[] = u"patcher.exe";
constexpr char16_t kLogTimeFormat[] = u"dd/mm/yyyy hh:nn:ss";
constexpr char16_t kWaitTimeFormat[] = u"dd/mm/yyyy hh:nn:ss:zzz";
constexpr std::uint32_t kSettleDelayMs = 500;
// Component lists may name further lists; deeper nesting is refused.
constexpr int kMaxInfDepth = 8;
// Poll period while waiting for a process that cannot be watched directly.
constexpr std::uint32_t kWaitPollMs = 50;

bool gLogging = false;
// The hand-over allows installers among the components to run: the update's
// control file came from a path or a verified https server.
bool gRunPrograms = false;
// The hand-over allows components to create or replace program files.
bool gWritePrograms = false;
String gLogPath;
// The run folder this program was handed (or its own folder, opened once):
// a folder of this user nobody else may enter that holds this very program;
// -1 when there is none.
int gRunFolder = -1;
// How the log names the folder handed over open: "/proc/self/fd/N/" as its
// path had when it was opened.
String gHeldPrefix;
String gShownFolder;


String Shown(String Text) {
  if (gHeldPrefix.empty()) return Text;
  for (std::size_t at = Text.find(gHeldPrefix); at != String::npos; at = Text.find(gHeldPrefix, at + gShownFolder.size()))
    Text.replace(at, gHeldPrefix.size(), gShownFolder);
  return Text;
}

void RestartLog(const String& Text) {
  if (!gLogging) return;
  try {
    AppendLogLineTo(gLogPath, FormatDateTime(kLogTimeFormat, Now()) + u" : [000] " + Shown(Text));
  } catch (const Exception&) {
    // A log that cannot be written does not stop the placing.
  }
}

String WithDelimiter(const String& s) {
  if (s.empty() || s.back() == u'/') return s;
  return s + u"/";
}

// Waits for the end of a process that is not our child.
void WaitForProcessEnd(pid_t pid) {
#ifdef SYS_pidfd_open
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd >= 0) {
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
    close(fd);
    return;
  }
  if (errno == ESRCH) return;
#endif
  while (kill(pid, 0) == 0 || errno == EPERM) GetClock().Sleep(kWaitPollMs);
}

// The folder held open as `Fd`, as a path that leads through the descriptor.
String HeldPath(int Fd) { return u"/proc/self/fd/" + IntToStr(Fd) + u"/"; }

// The patch program beside this program (where the updater leaves it), else
// the one in the current folder; never one found elsewhere on the system.
String PatchProgram() {
  const String beside = gRunFolder >= 0 ? HeldPath(gRunFolder) : ExtractFilePath(orv::detail::ModuleFileName());
  for (const String& folder : {beside, GetCurrentDir()}) {
    const String path = WithDelimiter(folder) + kPatcherName;
    if (FileExists(path)) return path;
  }
  return String();
}

// The programs run here (installers, the patch program) are waited for; they
// reach the run folder through its descriptor, which they inherit for that.
bool RunHidden(const String& CommandLine) {
  const int flags = gRunFolder >= 0 ? ::fcntl(gRunFolder, F_GETFD) : -1;
  if (flags >= 0) ::fcntl(gRunFolder, F_SETFD, flags & ~FD_CLOEXEC);
  const bool ran = RunAndWaitProgram(CommandLine, false);
  if (flags >= 0) ::fcntl(gRunFolder, F_SETFD, flags);
  return ran;
}

// Program files (and patches of programs) are placed only when the hand-over
// allows it; Path empty for a patch, which always changes a program.
bool MayWriteProgram(const String& Path, const String& Target) {
  if (gWritePrograms || (!Path.empty() && !IsProgramFile(Path, Target))) return true;
  RestartLog(u"Upd program file refused, the update control file did not come from a verified https server: " +
             Target);
  return false;
}

// A component goes to TargetDir, which lies below Base: its folders are made
// and walked from Base without following links.
void ProcessComponent(const String& Name, const String& SourceDir, const String& TargetDir, const String& Base,
                      int Depth, std::set<String>& Lists);

// Whether the component lists among the components send files only where
// this update may place them: anywhere their macros allow for a trusted
// control file, else only into the application folder (the current one) or
// the temp folder. Each refusal is logged.
bool ListsStayInside(const String& Name, const String& SourceDir, const String& AppDir, int Depth,
                     std::set<String>& Lists) {
  if (RestartComponentKind(Name) != TRestartComponentKind::List) return true;
  const String path = SourceDir + Name;
  if (Depth >= kMaxInfDepth || !Lists.insert(path).second || !FileExists(path)) return true;
  const TMemIniFile inf(path);
  bool inside = true;
  for (const TComponentListEntry& entry : ReadComponentList(inf, ExpandRestartMacros)) {
    if (!entry.Accepted) continue;
    if (!gRunPrograms && !LeadsInside(entry.TargetFolder, AppDir) && !LeadsInside(entry.TargetFolder, SourceDir)) {
      RestartLog(u"Upd update refused, the update control file did not come from a verified https server and "
                 u"places a file outside the application and temp folders: " + entry.File + u" " +
                 entry.TargetFolder);
      inside = false;
    }
    if (!ListsStayInside(entry.File, SourceDir, AppDir, Depth + 1, Lists)) inside = false;
  }
  return inside;
}

// Whether `Base` is the folder {WIN} names: a folder of the user, which may
// lie in a place other users share.
bool IsUserFolder(const String& Base) {
  const String win = ExcludeTrailingPathDelimiter(ExpandRestartMacros(u"{WIN}"));
  return !win.empty() && win != u"{WIN}" && ExcludeTrailingPathDelimiter(Base) == win;
}

void ProcessInf(const String& Name, const String& SourceDir, int Depth, std::set<String>& Lists) {
  RestartLog(u"Upd inf file: " + SourceDir + Name);
  const String path = SourceDir + Name;
  if (Depth >= kMaxInfDepth || !Lists.insert(path).second) {
    RestartLog(u"Upd inf nested too deep: " + Name);
    return;
  }
  if (!FileExists(path)) return;
  const TMemIniFile inf(path);
  int number = 0;
  for (const TComponentListEntry& entry : ReadComponentList(inf, ExpandRestartMacros)) {
    RestartLog(u"upd inf " + IntToStr(++number) + u" : " + entry.File + u" " + entry.Target);
    if (!entry.Accepted) {
      RestartLog(u"Upd inf entry refused: " + entry.File + u" " + entry.Target);
      continue;
    }
    if (!IsUserFolder(entry.TargetBase)) {
      ProcessComponent(entry.File, SourceDir, entry.TargetFolder, entry.TargetBase, Depth + 1, Lists);
      continue;
    }
    // The user's folder is opened now as a folder of the user, without
    // following a link in its last part, and the component placed through
    // it: a folder someone swapped for a link while this program waited
    // leads nowhere else.
    const String base = WithDelimiter(entry.TargetBase);
    const int held = entry.TargetFolder.compare(0, base.size(), base) == 0
                         ? OpenOwnFolder(StringToUtf8(ExcludeTrailingPathDelimiter(entry.TargetBase)))
                         : -1;
    if (held < 0) {
      RestartLog(u"Upd inf entry refused, its folder is a link or no folder of the user: " + entry.File + u" " +
                 entry.TargetFolder);
      continue;
    }
    ProcessComponent(entry.File, SourceDir, HeldPath(held) + entry.TargetFolder.substr(base.size()),
                     ExcludeTrailingPathDelimiter(HeldPath(held)), Depth + 1, Lists);
    ::close(held);
  }
}

void ProcessComponent(const String& Name, const String& SourceDir, const String& TargetDir, const String& Base,
                      int Depth, std::set<String>& Lists) {
  const TRestartComponentKind kind = RestartComponentKind(Name);
  if (kind == TRestartComponentKind::Copy) {
    const String base = Name.substr(0, Name.size() - 4);
    if (FileExists(SourceDir + Name)) {
      const String what = SourceDir + Name + u" to " + TargetDir + base;
      if (!MayWriteProgram(SourceDir + Name, TargetDir + base)) return;
      RestartLog(u"Upd copying file : " + what);
      int error = 0;
      if (!PutInPlace(SourceDir + Name, TargetDir + base, true, Base, &error))
        RestartLog(u"Upd copy error " + what + u" (" + PlacementErrorText(error) + u")");
    }
  } else if (kind == TRestartComponentKind::List) {
    ProcessInf(Name, SourceDir, Depth, Lists);
  } else if (kind == TRestartComponentKind::Patch) {
    const String target = ChangeFileExt(Name, u".EXE");
    if (!MayWriteProgram(String(), target)) return;
    const String patcher = PatchProgram();
    if (patcher.empty())
      RestartLog(u"Upd patch program not found: " + String(kPatcherName));
    else
      RunHidden(ArgvToCommandLine({patcher, SourceDir + Name, target}));
    DeleteFile(SourceDir + Name);
  } else if (kind == TRestartComponentKind::Cabinet) {
    RestartLog(u"Upd cab extract " + Name + u" " + TargetDir);
    if (IsCabinet(SourceDir + Name) && !CabinetWithinLimit(SourceDir + Name)) {
      RestartLog(u"Upd cabinet refused, its files expand beyond what the update accepts: " + Name);
      return;
    }
    if (!gWritePrograms && CabinetHoldsProgram(SourceDir + Name, TargetDir, SourceDir)) {
      RestartLog(u"Upd program file refused, the update control file did not come from a verified https server: " +
                 Name);
      return;
    }
    int error = 0;
    if (ExtractCabinet(SourceDir + Name, TargetDir, Base, &error) == 0)
      DeleteFile(SourceDir + Name);
    else
      RestartLog(u"Upd cabextract failed (" + PlacementErrorText(error) + u")");
  } else if (kind == TRestartComponentKind::Program) {
    if (!gRunPrograms) {
      RestartLog(u"Upd execute refused, the update control file did not come from a verified https server: " + Name);
      return;
    }
    RestartLog(u"Upd execute " + Name + u" " + TargetDir);
    chmod(StringToUtf8(SourceDir + Name).c_str(), 0755);
    RunHidden(QuoteArgument(SourceDir + Name));
    GetClock().Sleep(kSettleDelayMs);
    DeleteFile(SourceDir + Name);
  } else {
    RestartLog(u"Upd lzexpand " + Name + u" " + TargetDir);
    const String expanded = SzddExpandedName(SourceDir + Name);
    if (!expanded.empty()) {
      RestartLog(u"Upd lzexpand dest. filename " + expanded);
      const TSzddResult result = SzddExpand(SourceDir + Name, expanded,
                                            static_cast<std::uint64_t>(orv::detail::UpdateLimits().CabinetContents));
      if (result != TSzddResult::Expanded) {
        RestartLog(u"Upd lzexpand failed, " + SzddResultText(result) + u": " + Name);
      } else if (!TargetDir.empty()) {
        const String target = TargetDir + ExtractFileName(expanded);
        int error = 0;
        if (MayWriteProgram(expanded, target) && !PutInPlace(expanded, target, false, Base, &error))
          RestartLog(u"Upd copy error " + expanded + u" to " + target + u" (" + PlacementErrorText(error) + u")");
      }
    }
  }
}

// The updater hands over in a private folder of its own (made by mkdtemp:
// "nupdate-" and six characters, a real folder of ours that no one else may
// enter). Once everything is placed it is removed, this program with it:
// through the descriptor it was handed, or, for a folder named by its path,
// through the folder opened without following a link. Any other source
// folder is left as it is.
void RemoveRunFolder(const String& SourceFolder, bool Handed) {
  int fd = -1;
  if (Handed) {
    fd = gRunFolder;
  } else {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(StringToUtf8(SourceFolder)).lexically_normal();
    const std::string name = (folder.has_filename() ? folder : folder.parent_path()).filename().string();
    if (name.size() != 14 || name.rfind("nupdate-", 0) != 0) return;
    fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)) {
      ::close(fd);
      return;
    }
  }
  if (fd < 0) return;
  if (!RemoveHeldFolder(fd)) RestartLog(u"UPD could not remove " + SourceFolder);
  if (!Handed) ::close(fd);
}

// Whether the open folder `Fd` is a folder of this user that nobody else may
// enter and holds this very program (the file running now, not one of its
// name).
bool HoldsThisProgram(int Fd) {
  struct stat folder {}, self {}, entry {};
  if (::fstat(Fd, &folder) != 0 || !S_ISDIR(folder.st_mode) || folder.st_uid != ::geteuid() ||
      (folder.st_mode & 077) != 0 || ::stat("/proc/self/exe", &self) != 0)
    return false;
  const std::string name = StringToUtf8(ExtractFileName(orv::detail::ModuleFileName()));
  return !name.empty() && ::fstatat(Fd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
         entry.st_dev == self.st_dev && entry.st_ino == self.st_ino;
}

// The descriptor N of a temp folder given as "/proc/self/fd/N/"; -1 for a path.
int HandedDescriptor(const String& SourceFolder) {
  const String prefix = u"/proc/self/fd/";
  if (SourceFolder.compare(0, prefix.size(), prefix) != 0) return -1;
  const String number = ExcludeTrailingPathDelimiter(SourceFolder.substr(prefix.size()));
  int fd = -1;
  if (number.empty() || number.find(u'/') != String::npos || !TryStrToInt(number, fd) || fd < 3) return -1;
  return fd;
}

// The run folder: the one handed over open, else this program's own folder
// opened once (it holds the hand-over file). -1 when neither is a folder of
// this user nobody else may enter that holds this program.
int OpenRunFolder(int Handed) {
  if (Handed >= 0) return HoldsThisProgram(Handed) ? Handed : -1;
  const String folder = ExtractFilePath(orv::detail::ModuleFileName());
  if (folder.empty()) return -1;
  const int fd = ::open(StringToUtf8(folder).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0 && !HoldsThisProgram(fd)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// This run's settings: "NUPDATE.INI" in the run folder, when it is a plain
// file of this user, read through the folder; it is deleted once read.
TRestartHandOver TakeHandOver() {
  TRestartHandOver settings;
  if (gRunFolder < 0) return settings;
  const std::string name = StringToUtf8(kHandOverFile);
  struct stat st {};
  if (::fstatat(gRunFolder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
      st.st_uid != ::geteuid())
    return settings;
  settings = ReadRestartHandOver(TMemIniFile(HeldPath(gRunFolder) + kHandOverFile));
  ::unlinkat(gRunFolder, name.c_str(), 0);
  return settings;
}

int Run(int argc, char** argv) {
  std::vector<String> args;
  for (int i = 1; i < argc; ++i) args.push_back(Utf8ToString(argv[i]));
  TRestartCommand command;
  if (!ParseRestartCommand(args, command)) return 0;

  const TDateTime waitStart = Now();
  WaitForProcessEnd(static_cast<pid_t>(command.Pid));
  const TDateTime waitEnd = Now();

  const String documents = WithDelimiter(orv::detail::DocumentsFolder());
  // The run folder handed over open, or this program's own folder: the
  // hand-over file is read from there and nowhere else (not another run's,
  // nor one left by someone). Without it, nothing this run may not do
  // without one is allowed.
  const int handed = HandedDescriptor(command.SourceFolder);
  gRunFolder = OpenRunFolder(handed);
  if (handed >= 0 && gRunFolder >= 0) {
    gHeldPrefix = HeldPath(handed);
    char link[4096];
    const ssize_t length = ::readlink(StringToUtf8(ExcludeTrailingPathDelimiter(gHeldPrefix)).c_str(), link,
                                      sizeof link - 1);
    gShownFolder = length > 0 ? WithDelimiter(Utf8ToString(std::string(link, static_cast<std::size_t>(length))))
                              : gHeldPrefix;
  }
  const TRestartHandOver settings = TakeHandOver();
  gRunPrograms = settings.RunPrograms;
  gWritePrograms = settings.WritePrograms;
  gLogPath = RestartLogPath(settings.LogName, documents);

  GetClock().Sleep(kSettleDelayMs);
  gLogging = command.Logging;
  RestartLog(kVersionLine);
  RestartLog(u"UPD current directory: " + GetCurrentDir());
  RestartLog(u"UPD waited from " + FormatDateTime(kWaitTimeFormat, waitStart) + u" to " +
             FormatDateTime(kWaitTimeFormat, waitEnd) + u" for application close");
  // A folder said to be handed over open that this program did not get is
  // no folder to take anything from.
  if (handed >= 0 && gRunFolder < 0) {
    RestartLog(u"UPD temp folder not handed over: " + command.SourceFolder);
    command.Components.clear();
  }
  // Components are read only through the run folder handed over open: a
  // folder named by its path holds whatever someone put there by then.
  if (handed < 0 && !command.Components.empty()) {
    RestartLog(u"UPD components refused, the temp folder was not handed over open: " + command.SourceFolder);
    command.Components.clear();
  }

  const String targetDir = WithDelimiter(GetCurrentDir());
  // Nothing of an update is placed when one of its files may not be.
  bool allowed = true;
  std::set<String> checked;
  for (const String& component : command.Components)
    if (IsContainedName(component) && !ListsStayInside(component, command.SourceFolder, targetDir, 0, checked))
      allowed = false;
  std::set<String> lists;
  for (const String& component : command.Components) {
    if (!allowed) break;
    if (!IsContainedName(component)) {
      RestartLog(u"Upd component refused: " + component);
      continue;
    }
    ProcessComponent(component, command.SourceFolder, targetDir, u".", 0, lists);
  }

  RemoveRunFolder(command.SourceFolder, handed >= 0 && gRunFolder >= 0);

  bool refused = false;
  const std::vector<String> restart = RestartArguments(command, targetDir, refused);
  if (refused) RestartLog(u"UPD restart refused, outside the application folder: " + command.Application);
  if (!restart.empty()) {
    RestartLog(u"UPD restart " + command.Application + u" " + command.Parameters);
    if (HANDLE process = StartProcess(restart, String(), nullptr, SW_SHOWNORMAL)) CloseHandle(process);
    RestartLog(u"UPD has EXE restarted");
  }
  return 0;
}

}  // namespace

// What this program was handed open (the run folder's lock above all) it
// keeps to itself: the programs it starts do not inherit it.
void KeepInheritedFilesToItself() {
  DIR* fds = ::opendir("/proc/self/fd");
  if (!fds) return;
  const int own = ::dirfd(fds);
  while (const dirent* entry = ::readdir(fds)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (*end != '\0' || end == entry->d_name || fd < 3 || fd == own) continue;
    const int flags = ::fcntl(static_cast<int>(fd), F_GETFD);
    if (flags >= 0) ::fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
  }
  ::closedir(fds);
}

int main(int argc, char** argv) {
  KeepInheritedFilesToItself();
  StartUnits();
  int result = 0;
  try {
    result = Run(argc, argv);
  } catch (const std::exception& e) {
    RestartLog(u"UPD failed: " + Utf8ToString(e.what()));
    result = 1;
  }
  StopUnits();
  return result;
}

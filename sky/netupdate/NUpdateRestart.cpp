// TNetUpdate: the restart hand-over. The files the running application holds
// are placed by the restart program after the application has ended; the
// updater writes that program out of its own image, leaves it the log name in
// the hand-over file and starts it with a command line that describes the rest.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/os/Cabinet.h"

#include "platform/os/Processes.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsFiles.h"
#include "platform/rtl/Exceptions.h"
#include "sky/netupdate/NUpdate.h"
#include "sky/netupdate/NUpdateResources.h"
#include "sky/netupdate/cabfdi.h"

namespace {

constexpr char16_t kRestartPacked[] = u"wusetup.ex_";
constexpr char16_t kRestartProgram[] = u"wusetup.exe";
constexpr char16_t kHandOverFile[] = u"NUPDATE.INI";
constexpr char16_t kNoRestart[] = u"null";

// A field in quotes even when it needs none, by the platform's rules: the
// backslashes before the closing quote are doubled.
String AlwaysQuoted(const String& s) {
  const String quoted = QuoteArgument(s);
  if (!quoted.empty() && quoted.front() == u'"') return quoted;
  const std::size_t backslashes = s.size() - s.find_last_not_of(u'\\') - 1;
  return u"\"" + s + String(backslashes, u'\\') + u"\"";
}

}  // namespace

void TNetUpdate::ExtractUpdaterExe() {
  // Written into the run's private folder under names nobody else can have
  // taken: a file or link another user left there would be refused, never
  // followed or started.
  if (FRunFolder.empty()) throw EInOutError(u"No private temp folder for the restart program");
  // Made and checked through the folder held open; named by its path in messages.
  const String packed = RunDir() + kRestartPacked;
  const String program = RunDir() + kRestartProgram;
  const String shownPacked = WinTempDir() + kRestartPacked;
  const String shownProgram = WinTempDir() + kRestartProgram;
  const auto image = orv::detail::RestartProgramImage();
  const int fd = ::open(StringToUtf8(packed).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw EFCreateError(u"Cannot create file " + shownPacked);
  std::size_t done = 0;
  while (done < image.size()) {
    const ssize_t n = ::write(fd, image.data() + done, image.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 || done != image.size()) throw EInOutError(u"Cannot write file " + shownPacked);
  struct stat st {};
  if (::lstat(StringToUtf8(program).c_str(), &st) == 0 || errno != ENOENT)
    throw EFCreateError(u"Cannot create file " + shownProgram);
  const TSzddResult expanded =
      SzddExpand(packed, program, static_cast<std::uint64_t>(orv::detail::UpdateLimits().CabinetContents));
  if (expanded != TSzddResult::Expanded)
    throw EInOutError(u"Cannot expand file " + shownPacked + u" to " + shownProgram + u": " +
                      SzddResultText(expanded));
  DeleteFile(packed);
  if (::lstat(StringToUtf8(program).c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
      ::chmod(StringToUtf8(program).c_str(), 0700) != 0)
    throw EInOutError(u"Cannot make file " + shownProgram + u" a program");
}

void TNetUpdate::ExtractPatcherExe() {
  // This system carries no patch program to write out; a patch step then fails.
}

bool TNetUpdate::AppNameInsideFolder() const {
  if (FAppName.empty()) return false;
  const String folder = ExcludeTrailingPathDelimiter(GetCurrentDir());
  const String app = FAppName[0] == u'/' ? FAppName : folder + u"/" + FAppName;
  return LeadsInside(app, folder) && !LeadsInside(folder, app);
}

bool TNetUpdate::MayPlaceIn(const String& Folder) const {
  if (FControlFileTrusted) return true;
  const String app = ExcludeTrailingPathDelimiter(GetCurrentDir());
  const String folder = Folder.empty() ? app : Folder;
  return LeadsInsideEither(folder, app, FRunFolder);
}

bool TNetUpdate::HandOverPossible() {
  // Tried before anything is placed: the restart program, the hand-over
  // file and the components go into the run's private folder, which the
  // restart program is handed open; a folder this run cannot hold open
  // would have to be named by its path, which someone may swap meanwhile.
  if (MakeRunFolder() && RunFolderHeld()) return true;
  LogStatus(987, TempBase(), 2, 15);
  if (FHost)
    FHost->ShowError(NetUpdateMessage(987).substr(0, NetUpdateMessage(987).find(u" : ")) + u": " + TempBase());
  return false;
}

String TNetUpdate::RestartCommandLine() {
  // Fields are quoted by the platform's command-line rules, which the restart
  // program reads them by; the parameters field is split by them once more.
  // The application the control file names is a program it starts: only a
  // trusted control file may have it started again, with its parameters.
  const bool restart = AutoRestart && FControlFileTrusted && AppNameInsideFolder();
  if (AutoRestart && !restart) LogStatus(983, FAppName, 2, 14);
  FAppParam = restart ? QuoteArgument(FAppParam) : QuoteArgument(u" ");
  const String app = restart ? QuoteArgument(IncludeTrailingPathDelimiter(GetCurrentDir()) + FAppName)
                             : String(kNoRestart);
  // The run's folder is handed over open (the restart program inherits the
  // descriptor that holds its lock) and named by that descriptor: the
  // restart program reads and removes the components through it, whatever
  // the folder's path leads to by then.
  const String temp = RunDir();
  String line = IntToStr(static_cast<int>(::getpid())) + (Logging ? u" L " : u" X ") + app + u" " + FAppParam + u" " +
                AlwaysQuoted(temp);
  if (!FAppComps.empty()) line += u" " + FAppComps;
  return line;
}

void TNetUpdate::DoRestart() {
  LogStatus(959, GetCurrentDir(), 0, 0);
  bool cancel = false;
  DoProgressCancel(cancel);
  if (cancel) return;
  bool allow = true;
  if (OnAppRestart)
    OnAppRestart(this, allow);
  else if (!FAppSilentRestart)
    allow = FHost && FHost->Confirm(NetUpdateMessage(911));
  if (!allow) {
    DropRunFolder();
    return;
  }

  try {
    // The components are handed over in the run's folder held open, or not at all.
    if (!RunFolderHeld()) throw EInOutError(u"The private temp folder is not held open: " + WinTempDir());
    ExtractUpdaterExe();
    // The settings of this run go with it: into its private folder, beside
    // the restart program, which reads them from there only. Another run's
    // hand-over, pending at the same time, has a folder of its own.
    const String handOverFile = RunDir() + kHandOverFile;
    const int fd =
        ::open(StringToUtf8(handOverFile).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 || ::close(fd) != 0) throw EFCreateError(u"Cannot create file " + WinTempDir() + kHandOverFile);
    TIniFile handOver(handOverFile);
    handOver.WriteString(u"CONFIG", u"LOGFILENAME", GetNetUpdateLogName());
    // Installers among the components may run only for a control file that
    // came from a path or a verified https server; program files may be
    // placed for such a file too, or when certificate checks are off.
    handOver.WriteString(u"CONFIG", u"RUNPROGRAMS", FControlFileTrusted ? u"1" : u"0");
    handOver.WriteString(u"CONFIG", u"WRITEPROGRAMS", FControlFileTrusted || CertCheck == ccDisable ? u"1" : u"0");
  } catch (const Exception& e) {
    LogStatus(987, e.Message(), 2, 15);
    if (FHost) FHost->ShowError(e.Message());
    DropRunFolder();
    return;
  }
  const String commandLine = RestartCommandLine();
  // Logged with the folder's path, as messages name folders.
  String shownLine = commandLine;
  if (const String held = RunDir(); held != WinTempDir())
    if (const std::size_t at = shownLine.find(held); at != String::npos) shownLine.replace(at, held.size(), WinTempDir());
  LogStatus(958, shownLine, 0, 0);
  const String program = WinTempDir() + kRestartProgram;
  // The restart program inherits the run folder's lock: the folder stays in
  // use, for a later run's clean-up, until that program is done with it. It
  // is started through the folder held open, where it was written: a name
  // swapped for a link since leads nowhere else.
  if (FRunFolderLock >= 0) ::fcntl(FRunFolderLock, F_SETFD, 0);
  if (!orv::detail::ShellOpen(RunDir() + kRestartProgram, commandLine)) {
    LogStatus(987, program, 2, 15);
    if (FHost) FHost->ShowError(NetUpdateMessage(987).substr(0, NetUpdateMessage(987).find(u" : ")) + u": " + program);
    DropRunFolder();
    return;
  }
  // The folder is the restart program's now: it places the components from it.
  ReleaseRunFolder();
  FRunFolder.clear();
  if (OnAppDoClose)
    OnAppDoClose(this);
  else if (FHost)
    FHost->TerminateApplication();
}

// TNetUpdate: the internet session, HTTP, FTP and file-path transfers through
// a temporary file, login, POST of update information, progress and cancel.
//
// A transfer never touches its target before it is complete and checked: the
// bytes go to a temporary file, which then takes the target's place by a
// rename beside the target, so a failure at any point leaves the installed
// file as it was.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/FilePlacement.h"
#include "platform/os/Processes.h"
#include "platform/os/Internet.h"
#include "platform/os/WinError.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsFiles.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/rtl/Exceptions.h"
#include "sky/netupdate/NUpdate.h"
#include "sky/netupdate/NUpdatePaths.h"
#include "sky/netupdate/cabfdi.h"

namespace {

namespace fs = std::filesystem;

// Block sizes of the HTTP/FTP read loop and of the file copy.
constexpr DWORD kTransferBlock = 4096;
constexpr std::size_t kCopyBlock = 32768;
// Request flags: reload, no cache write, pragma no-cache.
constexpr DWORD kHttpRequestFlags =
    INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE;
// Session security flags that switch certificate checks off.
constexpr DWORD kIgnoreCertificates =
    SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID | SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
// POST flags: ignore certificate name and date, ignore redirection to HTTPS.
constexpr DWORD kPostFlags =
    INTERNET_FLAG_IGNORE_CERT_CN_INVALID | INTERNET_FLAG_IGNORE_CERT_DATE_INVALID | INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS;
constexpr char16_t kTempPrefix[] = u"WUPD";
// The run's private temp folder in the temp folder.
constexpr char kRunFolderPattern[] = "nupdate-XXXXXX";
constexpr char kPostContentType[] = "Content-Type: application/x-www-form-urlencoded";
// Room for the header of a compressed file beyond its expanded size.
constexpr Int64 kSzddHeaderRoom = 64;

std::string PathBytes(const String& s) { return StringToUtf8(s); }

bool IsAsciiAlpha(Char c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsAsciiAlnum(Char c) { return IsAsciiAlpha(c) || (c >= u'0' && c <= u'9'); }

String UpperAscii(String s) {
  for (auto& c : s)
    if (c >= u'a' && c <= u'z') c = static_cast<Char>(c - 32);
  return s;
}

// Where a download finally lands: an application component "name_NEW"
// replaces "name" in the current folder.
String ProgramTarget(const String& target) {
  const String name = ExtractFileName(target);
  if (name.size() > 4 && UpperAscii(name.substr(name.size() - 4)) == u"_NEW")
    return IncludeTrailingPathDelimiter(GetCurrentDir()) + name.substr(0, name.size() - 4);
  return target;
}

// Opens a file NewTempFile made for writing. It was created new and empty, so
// it is not truncated: on ext4 a truncation to nothing makes the file's last
// close allocate the blocks of all its bytes and start writing them out, a
// pause at the end of a large download that the writer of a new file never has.
int OpenTempFile(const String& temp) {
  return temp.empty() ? -1 : ::open(PathBytes(temp).c_str(), O_WRONLY | O_CLOEXEC);
}

bool IsCertificateError(DWORD code) {
  return code == ERROR_INTERNET_INVALID_CA || code == ERROR_INTERNET_SEC_CERT_CN_INVALID ||
         code == ERROR_INTERNET_SEC_CERT_DATE_INVALID || code == ERROR_INTERNET_SECURE_FAILURE;
}

// Whether `name` is a run folder's name: "nupdate-" and the six letters or
// digits mkdtemp gives.
bool IsRunFolderName(const char* name) {
  constexpr std::size_t prefix = sizeof kRunFolderPattern - 7;
  if (std::strlen(name) != prefix + 6 || std::strncmp(name, kRunFolderPattern, prefix) != 0) return false;
  for (const char* c = name + prefix; *c; ++c)
    if (!std::isalnum(static_cast<unsigned char>(*c))) return false;
  return true;
}

// Removes the run folders that earlier runs of this user left in `base` when
// they were killed: folders of the name pattern, of this user and private to
// them, that no run or restart program holds (see FRunFolderLock).
void RemoveLeftRunFolders(const std::string& base) {
  const int baseFd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (baseFd < 0) return;
  std::vector<std::string> names;
  if (DIR* dir = ::fdopendir(::dup(baseFd))) {
    while (const dirent* entry = ::readdir(dir))
      if (IsRunFolderName(entry->d_name)) names.emplace_back(entry->d_name);
    ::closedir(dir);
  }
  for (const std::string& name : names) {
    struct stat st {};
    if (::fstatat(baseFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
      continue;
    const int fd = ::openat(baseFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) RemoveTreeAt(baseFd, name);
    ::close(fd);
  }
  ::close(baseFd);
}

// The temp folders a run of this user may have made its folder in: this
// run's, the one the environment names (TMPDIR, else /tmp) and the system's
// usual ones, each once. A run killed while TMPDIR named another of them left
// its folder there.
std::vector<std::string> RunFolderBases(const std::string& base) {
  std::vector<std::string> bases;
  std::vector<std::pair<dev_t, ino_t>> seen;
  String named = orv::detail::TempPath();
  while (named.size() > 1 && named.back() == u'/') named.pop_back();
  std::vector<std::string> folders = {base, PathBytes(named)};
  for (const String& system : orv::detail::SystemTempFolders()) folders.push_back(PathBytes(system));
  for (const std::string& folder : folders) {
    struct stat st {};
    if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    if (std::find(seen.begin(), seen.end(), std::make_pair(st.st_dev, st.st_ino)) != seen.end()) continue;
    seen.emplace_back(st.st_dev, st.st_ino);
    bases.push_back(folder);
  }
  return bases;
}

void DeleteQuietly(const String& path) {
  std::error_code ec;
  fs::remove(fs::path(PathBytes(path)), ec);
}

}  // namespace

String TNetUpdate::TempBase() const { return UseWinTempDir ? orv::detail::TempPath() : TempDirectory; }

String TNetUpdate::WinTempDir() const {
  String dir = FRunFolder.empty() ? TempBase() : FRunFolder;
  if (!dir.empty() && dir.back() != u'/' && dir.back() != u'\\') dir.push_back(u'/');
  return dir;
}

String TNetUpdate::NewTempFile() const {
  String folder = FRunFolder.empty() ? TempBase() : RunDir();
  if (folder.empty()) folder = u".";
  return orv::detail::NewTempFileName(folder, kTempPrefix);
}

bool TNetUpdate::MakeRunFolder() {
  // A run the wizard makes step by step keeps its folder from step to step.
  if (!FRunFolder.empty()) {
    struct stat st {};
    if (::lstat(PathBytes(FRunFolder).c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 077) == 0)
      return true;
    ReleaseRunFolder();
    FRunFolder.clear();
  }
  String base = TempBase();
  if (base.empty()) base = u".";
  while (base.size() > 1 && base.back() == u'/') base.pop_back();
  for (const std::string& folder : RunFolderBases(PathBytes(base))) RemoveLeftRunFolders(folder);
  // Between making the folder and locking it, another run's clean-up may
  // take it for a killed run's: the folder is ours only when, locked, it is
  // still the one under its name; else a new one is made.
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string pattern = PathBytes(base) + (base == u"/" ? "" : "/") + kRunFolderPattern;
    if (!::mkdtemp(pattern.data())) break;
    const int fd = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) continue;
    // (A file system without locks: the folder is used unlocked, as it must.)
    if (fd >= 0 && LockInUse(fd, true)) {
      struct stat held {}, named {};
      if (::fstat(fd, &held) != 0 || held.st_nlink == 0 || ::lstat(pattern.c_str(), &named) != 0 ||
          named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
        ::close(fd);
        continue;
      }
    }
    FRunFolder = Utf8ToString(pattern);
    if (FRunFolderLock >= 0) ::close(FRunFolderLock);
    FRunFolderLock = fd;
    return true;
  }
  LogStatus(990, base, 2, 15);
  if (FHost) FHost->ShowError(NetUpdateMessage(990).substr(0, NetUpdateMessage(990).find(u" : ")) + u": " + base);
  return false;
}

namespace {

constexpr char16_t kHeldPrefix[] = u"/proc/self/fd/";

// Whether a folder held open can be named by its descriptor's path: the
// system shows the descriptors of the process as links to what they hold.
bool HeldPathsWork() {
  static const bool work = [] {
    struct stat st {};
    return ::stat("/proc/self/fd", &st) == 0 && S_ISDIR(st.st_mode);
  }();
  return work;
}

String HeldPath(int fd) { return kHeldPrefix + IntToStr(fd); }

}  // namespace

String TNetUpdate::RunDir() const {
  if (FRunFolderLock < 0 || FRunFolder.empty() || !HeldPathsWork()) return WinTempDir();
  return HeldPath(FRunFolderLock) + u"/";
}

void TNetUpdate::HoldAppFolder() {
  ReleaseFolders();
  const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) FHeldFolders.push_back({ExcludeTrailingPathDelimiter(GetCurrentDir()), fd});
}

void TNetUpdate::ReleaseFolders() {
  for (const THeldFolder& held : FHeldFolders) ::close(held.Fd);
  FHeldFolders.clear();
}

void TNetUpdate::HoldFolders() {
  if (FHeldFolders.empty()) HoldAppFolder();
  std::set<String> userFolders;
  for (const char16_t* macro : {u"{DOC}", u"{LAD}", u"{WIN}"})
    if (const String folder = ExpandMacros(macro); !folder.empty() && folder != macro)
      userFolders.insert(NormalizeFolder(ExcludeTrailingPathDelimiter(folder)));
  TFileList* list = FFileList.get();
  for (int i = 0; i < list->Count(); ++i) {
    TFileDescription* file = list->Items(i);
    // Without a folder held, the file is placed from its base's path, as
    // far as that goes.
    file->PlaceBase = file->TargetBase.empty() ? String(u".") : file->TargetBase;
    file->PlaceDir = file->TargetDir;
    if (!file->RefusedTarget.empty() || !HeldPathsWork()) continue;
    String base = file->TargetBase;
    while (base.size() > 1 && base.back() == u'/') base.pop_back();
    int fd = -1;
    if (base.empty() || base == u".") {
      fd = FHeldFolders.empty() ? -1 : FHeldFolders.front().Fd;
    } else if (!FRunFolder.empty() && FRunFolderLock >= 0 && base == FRunFolder) {
      fd = FRunFolderLock;
    } else {
      for (const THeldFolder& held : FHeldFolders)
        if (held.Path == base) fd = held.Fd;
      if (fd < 0) {
        // The user's own folders (documents, data, the desktop's) may lie
        // in a shared place: such a folder is taken only as a folder of the
        // user, never through a link in its last part.
        const bool own = userFolders.count(NormalizeFolder(base)) != 0;
        fd = own ? OpenOwnFolder(PathBytes(base)) : ::open(PathBytes(base).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 && own && errno != ENOENT) {
          file->RefusedTarget = file->TargetDir;
          file->RefusedMessage = 1003;
          continue;
        }
        if (fd >= 0) FHeldFolders.push_back({base, fd});
      }
    }
    if (fd < 0) continue;
    // The target folder below its base, with the links inside the base
    // resolved once now: one that leads out of the base is refused before
    // anything is downloaded, one that stays inside is followed.
    const String below = PartsBelow(file->TargetDir, base.empty() ? String() : file->TargetBase);
    const String held = HeldPath(fd);
    String resolved;
    if (!ResolvedBelow(below.empty() ? held : held + u"/" + below, held, resolved)) {
      file->RefusedTarget = file->TargetDir;
      continue;
    }
    file->PlaceBase = held;
    file->PlaceDir = held + u"/" + (resolved.empty() ? String() : resolved + u"/");
  }
}

String TNetUpdate::ShownPath(const String& Path) const {
  const std::size_t prefix = std::char_traits<char16_t>::length(kHeldPrefix);
  if (Path.compare(0, prefix, kHeldPrefix) != 0) return Path;
  std::size_t end = Path.find(u'/', prefix);
  if (end == String::npos) end = Path.size();
  int fd = -1;
  if (!TryStrToInt(Path.substr(prefix, end - prefix), fd) || fd < 0) return Path;
  if (fd == FRunFolderLock && !FRunFolder.empty()) return FRunFolder + Path.substr(end);
  for (const THeldFolder& held : FHeldFolders)
    if (held.Fd == fd) return held.Path + Path.substr(end);
  return Path;
}

void TNetUpdate::ReleaseRunFolder() {
  if (FRunFolderLock >= 0) ::close(FRunFolderLock);
  FRunFolderLock = -1;
}

void TNetUpdate::DropRunFolder() {
  if (FRunFolder.empty()) {
    ReleaseRunFolder();
    return;
  }
  const std::string folder = PathBytes(FRunFolder);
  bool byPath = FRunFolderLock < 0;
  // Emptied through the folder held open; its name is removed only while it
  // still names that folder (not a link or a folder put in its place).
  if (!byPath) RemoveHeldFolder(FRunFolderLock);
  ReleaseRunFolder();
  // Most runs have taken their files out of it by now: then one call removes it.
  if (byPath && ::rmdir(folder.c_str()) != 0) {
    std::error_code ec;
    fs::remove_all(fs::path(folder), ec);
  }
  FRunFolder.clear();
}

// Dial-up does not exist here: the connected-state and dial entries are
// missing, which callers read as an existing connection.
bool TNetUpdate::Connected() const { return true; }
int TNetUpdate::ConnectionType() const { return -1; }
void TNetUpdate::HangUp() {}

int TNetUpdate::StartConnection() {
  // Handles a previous run left open are closed, not dropped.
  if (FHintConnect && FHintConnect != FSession) InternetCloseHandle(FHintConnect);
  if (FSession) InternetCloseHandle(FSession);
  FSession = nullptr;
  FHintConnect = nullptr;
  if (!MakeRunFolder()) return 2;
  HoldAppFolder();
  if (UpdateType == fileUpdate) return 0;
  LogStatus(918, String(), 3, 0);
  if (UpdateConnect == wucNone) return 0;
  if (!Connected()) {
    if (UpdateConnect == wucNoConnect) return 1;
    // No dial-up service: every dial attempt fails.
    LogStatus(UpdateConnect == wucConnectPrompt || UpdateConnect == wucConnectPromptHangup ? 919 : 920, String(), 3, 0);
    LogStatus(953, String(), 3, 0);
    return 3;
  }
  LogStatus(921, String(), 3, 0);
  FSession = InternetOpen(Agent, Proxy.empty() ? INTERNET_OPEN_TYPE_PRECONFIG : INTERNET_OPEN_TYPE_PROXY, Proxy,
                          String(), 0);
  if (!FSession) {
    LogStatus(922, String(), 1, 0);
    return 2;
  }
  if (TimeOut > 0) InternetSetOption(FSession, INTERNET_OPTION_CONNECT_TIMEOUT, static_cast<DWORD>(TimeOut));
  if (ReceiveTimeOut > 0)
    InternetSetOption(FSession, INTERNET_OPTION_RECEIVE_TIMEOUT, static_cast<DWORD>(ReceiveTimeOut));
  if (CertCheck == ccDisable) InternetSetOption(FSession, INTERNET_OPTION_SECURITY_FLAGS, kIgnoreCertificates);
  LimitTransfers(FSession, 0);
  if (UpdateType == httpUpdate) FHintConnect = FSession;
  FInProgress = true;
  return 0;
}

int TNetUpdate::FTPConnect() {
  FFTPDirSet = false;
  LogStatus(923, Host, 3, 0);
  const bool login = !UserID.empty() && !Password.empty();
  FHintConnect = InternetConnect(FSession, Host, Port, login ? UserID : String(), login ? Password : String(),
                                 INTERNET_SERVICE_FTP, FTPPassive ? INTERNET_FLAG_PASSIVE : 0, 0);
  return FHintConnect ? 0 : -1;
}

int TNetUpdate::StopConnection() {
  if (UpdateType != fileUpdate) {
    if (UpdateType == ftpUpdate && FHintConnect) {
      InternetCloseHandle(FHintConnect);
      LogStatus(954, String(), 3, 0);
    }
    FHintConnect = nullptr;
    if (FSession) {
      InternetCloseHandle(FSession);
      LogStatus(949, String(), 3, 0);
      FSession = nullptr;
    }
    if (FDialed && (UpdateConnect == wucConnectPromptHangup || UpdateConnect == wucConnectSilentHangup)) {
      HangUp();
      LogStatus(955, String(), 3, 0);
    }
    LogStatus(949, String(), 3, 0);
  }
  if (!FControlFileName.empty()) DeleteQuietly(RunDir() + ExtractFileName(FControlFileName));
  FControlFile.reset();
  FInProgress = false;
  ReleaseFolders();
  // The files the restart program places wait in the run's folder.
  if (!AppNeedsRestart()) DropRunFolder();
  return 0;
}

String TNetUpdate::URLtoFile(const String& url) {
  String s = url;
  for (Char delim : {u'/', u'\\', u'?'}) {
    const auto p = s.rfind(delim);
    if (p != String::npos) s.erase(0, p + 1);
  }
  if (OnFileNameFromURL) OnFileNameFromURL(this, url, s);
  return s;
}

String TNetUpdate::URLToDomain(const String& url) {
  String s = url;
  const auto scheme = s.find(u"://");
  if (scheme != String::npos) s.erase(0, scheme + 3);
  for (Char delim : {u'/', u'\\'}) {
    const auto p = s.find(delim);
    if (p != String::npos) s.erase(p);
  }
  return s;
}

String TNetUpdate::MakeProxyUrl(const String& url, const String& proxyuser, const String& proxypwd) {
  if (UpperAscii(url.substr(0, 7)) == u"HTTP://" && !proxyuser.empty())
    return u"http://" + proxyuser + u":" + proxypwd + u"@" + url.substr(7);
  return url;
}

String Base64EncodeText(const String& Text) {
  static constexpr char16_t kAlphabet[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  String out;
  out.reserve((Text.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < Text.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, Text.size() - i);
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 3; ++k) group = (group << 8) | (k < n ? (Text[i + k] & 0xFF) : 0);
    out.push_back(kAlphabet[(group >> 18) & 0x3F]);
    out.push_back(kAlphabet[(group >> 12) & 0x3F]);
    out.push_back(n > 1 ? kAlphabet[(group >> 6) & 0x3F] : u'=');
    out.push_back(n > 2 ? kAlphabet[group & 0x3F] : u'=');
  }
  return out;
}

bool TNetUpdate::PromptUpdateLogin(const String& Caption, String& UserName, String& Password) {
  String user;
  String password;
  if (!FHost || !FHost->PromptLogin(Caption, user, password)) return false;
  UserName = user;
  Password = password;
  return true;
}

void TNetUpdate::DoFileProgress(const String& FileName, int Pos, int Size) {
  if (ShowDownloadProgress && FHost) {
    String label = NetUpdateMessage(977);
    const auto p = label.find(u"%s");
    if (p != String::npos) label.replace(p, 2, ExtractFileName(FileName));
    FHost->UpdateProgress(NetUpdateMessage(978), label, Pos, Size);
  }
  if (OnFileProgress) OnFileProgress(this, FileName, Pos, Size);
}

void TNetUpdate::DoProgressCancel(bool& Cancel) {
  if (OnProgressCancel) OnProgressCancel(this, Cancel);
  if (Cancel) LogStatus(964, String(), 0, 0);
}

bool TNetUpdate::ReplaceFile(const String& Temp, const String& Target, const String& Base) {
  int error = 0;
  if (PutInPlace(Temp, Target, false, Base, &error)) return true;
  const String reason = PlacementErrorText(error);
  const String what = ShownPath(Temp) + u" to " + ShownPath(Target) + u" (" + reason + u")";
  LogStatus(973, what, 19, 7);
  AddToLog(u"Unable to rename file " + what);
  DeleteQuietly(Temp);
  return false;
}

String TNetUpdate::PlacementBase(const TFileDescription* File) const {
  // Set before the first download; "." is the current folder the process
  // holds, not its path walked again.
  if (!File->PlaceBase.empty()) return File->PlaceBase;
  return File->TargetBase.empty() ? String(u".") : File->TargetBase;
}

void TNetUpdate::LogTransferFailure(const String& Url, DWORD Code) {
  // Only a server's "no such file" is a missing file; a time-out, a server
  // out of reach or a broken connection is said as what it was.
  if (Code == ERROR_INTERNET_OPERATION_CANCELLED)
    LogStatus(964, String(), 0, 0);
  else if (Code == ERROR_INTERNET_TIMEOUT)
    LogStatus(995, Url, 2, static_cast<int>(Code));
  else if (Code == 0 || Code == ERROR_INTERNET_EXTENDED_ERROR)
    LogStatus(917, Url, 2, 1);
  else
    LogStatus(998, Url + u" (" + InternetErrorText(Code) + u")", 2, static_cast<int>(Code));
}

void TNetUpdate::LimitTransfers(InternetHandle* Handle, Int64 Bytes) {
  // Every transfer ends by a deadline and at the lowest speed, however
  // slowly the server sends; a file's deadline grows with its size.
  const orv::detail::TUpdateLimits& limits = orv::detail::UpdateLimits();
  Int64 deadline = limits.TransferDeadlineMs;
  if (Bytes > 0 && limits.LowestSpeed > 0) deadline += Bytes / limits.LowestSpeed * 1000;
  InternetSetOption(Handle, INTERNET_OPTION_TRANSFER_DEADLINE, static_cast<DWORD>(std::clamp<Int64>(deadline, 0, 0xFFFFFFFE)));
  InternetSetOption(Handle, INTERNET_OPTION_LOWEST_SPEED, static_cast<DWORD>(std::clamp<Int64>(limits.LowestSpeed, 0, 0xFFFFFFFE)));
  InternetSetOption(Handle, INTERNET_OPTION_LOWEST_SPEED_TIME,
                    static_cast<DWORD>(std::clamp<Int64>(limits.LowestSpeedTimeMs, 0, 0xFFFFFFFE)));
  InternetSetAbortFlag(Handle, &Cancelled);
  // A transfer that waits handles window messages meanwhile (the wizard's
  // close box, its Cancel button) and asks OnProgressCancel.
  InternetSetWaitCallback(Handle, [this] { return KeepWaiting(); });
}

bool TNetUpdate::AcceptAddress(const String& Address, bool LocalPaths) {
  // A scheme is two or more characters before a ":" (one is a drive letter).
  std::size_t end = 0;
  while (end < Address.size() && (IsAsciiAlnum(Address[end]) || Address[end] == u'+' || Address[end] == u'-' ||
                                   Address[end] == u'.'))
    ++end;
  const bool scheme = end >= 2 && end < Address.size() && Address[end] == u':' && IsAsciiAlpha(Address[0]);
  if (scheme) {
    const String name = UpperAscii(Address.substr(0, end));
    if (name == u"HTTP" || name == u"HTTPS" || name == u"FTP") return true;
  } else if (LocalPaths) {
    return true;
  }
  LogStatus(982, Address, 2, 12);
  return false;
}

bool TNetUpdate::MayStartProgram(const String& Program) {
  if (FControlFileTrusted) return true;
  LogStatus(983, Program, 2, 14);
  return false;
}

bool TNetUpdate::MayWriteProgram(const String& Temp, const String& Target) {
  // A program placed now runs at its next start: over plain http (or ftp) it
  // could come from anybody on the way, unless the application switched the
  // certificate checks off and so took that on itself.
  if (FControlFileTrusted || CertCheck == ccDisable || !IsProgramFile(Temp, Target)) return true;
  LogStatus(985, ShownPath(Target), 2, 14);
  if (FHost)
    FHost->ShowError(NetUpdateMessage(985).substr(0, NetUpdateMessage(985).find(u" : ")) + u": " + ShownPath(Target));
  return false;
}

bool TNetUpdate::URLGetFile(InternetHandle* hfile, const String& urlIn, const String& tgt, bool uncompress) {
  LogStatus(915, urlIn, 3, 0);
  FLastTransferVerified = false;
  // A path names a file here only for transfers from a path, and a name on
  // the server for FTP; other schemes (file: above all) are never fetched.
  if (!AcceptAddress(urlIn, UpdateType != httpUpdate)) return false;
  String url = urlIn;
  const String name = URLtoFile(url);

  auto expand = [&](const String& target) {
    if (!uncompress) return;
    if (UpperAscii(target).find(u".CAB") == String::npos) {
      LzExpandFile(target);
    } else {
      LogStatus(965, target, 3, 0);
      ExtractCabinet(target, tgt);
      if (!KeepIntermediateFiles) DeleteQuietly(target);
    }
  };

  if (UpdateType == fileUpdate) {
    const String target = ExtractFileName(tgt).empty() ? tgt + name : tgt;
    const bool ok = CopyLocalFile(url, target);
    if (ok) {
      CustomProcess(ShownPath(target));
      expand(target);
    }
    return ok;
  }

  url = MakeProxyUrl(url, ProxyUserID, ProxyPassword);
  const String fileName = URLtoFile(url);
  InternetHandle* request = nullptr;
  Int64 expected = 0;
  bool verified = false;

  // A file of the update may take as long as its size at the lowest speed;
  // its length from the server, once known, decides instead.
  Int64 sizeBound = 0;
  if (FTransferFile) sizeBound = FTransferFile->NewSize > 0 ? FTransferFile->NewSize : orv::detail::UpdateLimits().UnsizedFile;
  if (hfile) LimitTransfers(hfile, sizeBound);

  if (UpdateType == httpUpdate) {
    DWORD flags = kHttpRequestFlags;
    if (HTTPKeepAliveAuthentication) flags |= INTERNET_FLAG_KEEP_CONNECTION;
    if (ExistingConnection) flags |= INTERNET_FLAG_EXISTING_CONNECT;
    if (CertCheck == ccDisable) flags |= INTERNET_FLAG_IGNORE_CERT_DATE_INVALID | INTERNET_FLAG_IGNORE_CERT_CN_INVALID;
    const String loginCaption = u"Connect to " + URLToDomain(url);
    auto askLogin = [&] {
      String user = UserID;
      String password = Password;
      if (!PromptUpdateLogin(loginCaption, user, password)) {
        LogStatus(956, u"Authentication cancelled", 0, 0);
        return false;
      }
      UserID = user;
      Password = password;
      return true;
    };
    if (Authenticate == waAlways && (UserID.empty() || Password.empty()) && !askLogin()) return false;
    for (;;) {
      AnsiString headers;
      if (!UserID.empty() || !Password.empty())
        headers = "Authorization: Basic " + StringToAnsi(Base64EncodeText(UserID + u":" + Password)) + "\r\n\r\n";
      request = InternetOpenUrl(hfile, url, headers, flags, 0);
      if (!request) break;
      DWORD status = 0;
      HttpQueryInfo(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, status);
      if (status == 401 && Authenticate == waAuto) {
        InternetCloseHandle(request);
        request = nullptr;
        if (!askLogin()) return false;
        continue;
      }
      if (status >= 300) {
        InternetCloseHandle(request);
        LogStatus(916, IntToStr(static_cast<int>(status)), 6, static_cast<int>(status));
        return false;
      }
      DWORD length = 0;
      if (HttpQueryInfo(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, length)) expected = length;
      DWORD security = 0;
      InternetQueryOption(request, INTERNET_OPTION_SECURITY_FLAGS, security);
      verified = (security & SECURITY_FLAG_SECURE) && !(security & kIgnoreCertificates);
      break;
    }
  } else {
    if (!FTPDirectory.empty() && !FFTPDirSet) {
      const String folder = ExpandMacros(FTPDirectory);
      LogStatus(974, folder, 3, 0);
      if (!FtpSetCurrentDirectory(hfile, folder)) LogStatus(975, folder, 3, 8);
      FFTPDirSet = true;
    }
    Int64 size = 0;
    if (FtpGetFileSize(hfile, fileName, size, INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE)) expected = size;
    request = FtpOpenFile(hfile, fileName, GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 0);
  }

  // A name that is empty or climbs out of the target folder is never written.
  if (request && !IsContainedName(fileName)) {
    InternetCloseHandle(request);
    request = nullptr;
    InternetSetLastError(ERROR_INTERNET_INVALID_URL);
  }
  if (!request) {
    const DWORD code = InternetGetLastError();
    Error();
    if (IsCertificateError(code)) {
      // Not a missing file: the server could not show it is the one asked for.
      const String host = URLToDomain(url);
      const int id = code == ERROR_INTERNET_SEC_CERT_DATE_INVALID ? 996
                     : code == ERROR_INTERNET_SEC_CERT_CN_INVALID ? 997
                                                                   : 989;
      LogStatus(id, host, 2, static_cast<int>(code));
      if (FHost) FHost->ShowError(NetUpdateMessage(id).substr(0, NetUpdateMessage(id).find(u" : ")) + u": " + host);
    } else {
      LogTransferFailure(url, code);
    }
    return false;
  }

  const String target = tgt + fileName;
  const String shownTarget = ShownPath(target);
  const String temp = NewTempFile();
  const int fd = OpenTempFile(temp);
  if (fd < 0) {
    // Said with its reason (a full or read-only temp folder); the transfer fails.
    const int error = errno != 0 ? errno : EIO;
    InternetCloseHandle(request);
    if (!temp.empty()) DeleteQuietly(temp);
    LogStatus(906, WinTempDir() + u" (" + PlacementErrorText(error) + u")", 19, 7);
    return false;
  }

  bool cancel = Cancelled;
  bool failed = false;
  bool writeFailed = false;
  bool result = false;
  Int64 total = 0;
  DWORD read = 1;
  // The transfer writes the bytes into the file itself; progress and cancel
  // still come per block of 4,096 bytes. It ends as soon as it passes the size the control file gives
  // (of an expanded file, the most its compressed form can take) or, without
  // one, the length the server announced.
  TInternetFileTarget into;
  into.Limit = expected;
  if (FVerifyFile && FVerifyFile->NewSize > 0) into.Limit = FVerifyFile->NewSize;
  if (!FVerifyFile && FTransferFile && FTransferFile->NewSize > 0)
    into.Limit = Int64{FTransferFile->NewSize} + FTransferFile->NewSize / 8 + kSzddHeaderRoom;
  // Without a length from the server or the control file, a file of the
  // update is bounded all the same; control files and text pages always are.
  Int64 bound = FReadLimit;
  if (bound <= 0 && into.Limit <= 0 && FTransferFile) bound = orv::detail::UpdateLimits().UnsizedFile;
  const bool bounded = bound > 0 && (into.Limit <= 0 || into.Limit > bound);
  if (bounded) into.Limit = bound;
  if (hfile && FTransferFile && expected > 0) LimitTransfers(hfile, expected);
  auto progress = [&] {
    DoFileProgress(shownTarget, static_cast<int>(total), static_cast<int>(expected));
    cancel = Cancelled;
    DoProgressCancel(cancel);
  };
  try {
    while (read > 0 && !cancel) {
      if (FHost) FHost->ProcessMessages();
      if (!InternetReadFileTo(request, fd, into, read)) {
        if (Cancelled) {
          // Cancelled from another thread while the transfer waited.
          cancel = true;
          LogStatus(964, String(), 0, 0);
          break;
        }
        // A file that cannot be written is said as that, with its reason
        // (a full temp folder), not as a failed transfer.
        if (into.WriteError != 0) {
          LogStatus(906, ShownPath(temp) + u" (" + PlacementErrorText(into.WriteError) + u")", 19, 7);
          writeFailed = true;
        } else if (into.TooLarge && bounded) {
          LogStatus(988, url + u" (" + IntToStr(into.Limit) + u" bytes)", 20, 10);
        } else if (into.TooLarge) {
          LogStatus(986, url, 20, 10);
        } else if (const DWORD code = InternetGetLastError(); code != 0 && code != ERROR_INTERNET_EXTENDED_ERROR) {
          LogTransferFailure(url, code);
        }
        failed = true;
        break;
      }
      if (read == 0) progress();  // the end of the data
      for (DWORD done = 0; done < read && !cancel;) {
        const DWORD block = std::min<DWORD>(kTransferBlock, read - done);
        done += block;
        total += block;
        progress();
      }
      if (read > 0) result = true;
    }
  } catch (...) {
    InternetCloseHandle(request);
    ::close(fd);
    DeleteQuietly(temp);
    throw;
  }
  InternetCloseHandle(request);
  if (::close(fd) != 0) failed = true;
  Cancelled = cancel;

  // A transfer cut short fails its read as well; it is reported as one of
  // the wrong length all the same.
  if (!cancel && !writeFailed && expected > 0 && total != expected) {
    failed = true;
    LogStatus(908, url, 20, 10);
  }
  // An empty answer is no file: it never replaces one.
  if (total == 0) failed = true;
  if (!failed && !cancel && FVerifyFile && !VerifyDownload(temp, FVerifyFile, url)) failed = true;
  if (!failed && !cancel && FCheckPrograms && !MayWriteProgram(temp, ProgramTarget(target))) failed = true;
  if (cancel || failed) {
    std::error_code ec;
    if (!fs::remove(fs::path(PathBytes(temp)), ec) && fs::exists(fs::path(PathBytes(temp))))
      AddToLog(u"Unable to delete file " + ShownPath(temp));
    return false;
  }
  if (!ReplaceFile(temp, target, FPlaceBase)) result = false;
  if (!result) return false;
  FLastTransferVerified = verified;
  CustomProcess(shownTarget);
  expand(target);
  return result;
}

bool TNetUpdate::CopyLocalFile(const String& Source, const String& Target) {
  if (Source == Target) {
    LogStatus(912, Source, 10, 3);
    return false;
  }
  const String temp = NewTempFile();
  const int out = OpenTempFile(temp);
  if (out < 0) {
    const int error = errno != 0 ? errno : EIO;
    if (!temp.empty()) DeleteQuietly(temp);
    LogStatus(906, WinTempDir() + u" (" + PlacementErrorText(error) + u")", 19, 7);
    return false;
  }
  // The source is read in a process of its own (RunAside): a path on a mount
  // that never answers holds that process, and a Cancel or closing leaves it
  // behind. Only a regular file is copied: a FIFO would wait for a writer and
  // a device could be read for ever. The copy ends at the length the file
  // had when it was opened; the copy tells its size first, then how far it
  // got after each block, then how it ended.
  enum TStep : std::int32_t { kOpened, kCopied, kDone, kNotRegular, kNotOpened, kNoStat, kTooLarge, kReadFailed, kWriteFailed };
  struct TReport {
    TStep Step = kDone;
    std::int32_t Error = 0;
    Int64 Count = 0;
  };
  const std::string source = PathBytes(Source);
  const Int64 limit = FReadLimit;
  TReport last;
  last.Step = kNotOpened;
  Int64 size = 0;
  bool cancel = false;
  const bool finished = orv::detail::RunAside(
      [&source, limit, out](const orv::detail::TAsideSend& send) {
        auto report = [&send](TStep step, std::int32_t error, Int64 count) {
          const TReport r{step, error, count};
          send(&r, sizeof r);
        };
        const int in = OpenRegularFile(source.c_str());
        if (in < 0) return report(errno == EINVAL ? kNotRegular : kNotOpened, errno, 0);
        struct stat st {};
        if (::fstat(in, &st) != 0) return report(kNoStat, errno, 0);
        const Int64 length = st.st_size;
        // A control file or text page read from a path is bounded as one from a server.
        if (limit > 0 && length > limit) return report(kTooLarge, 0, length);
        report(kOpened, 0, length);
        std::vector<char> buffer(kCopyBlock);
        Int64 total = 0;
        while (total < length) {
          const std::size_t want = static_cast<std::size_t>(std::min<Int64>(length - total, static_cast<Int64>(buffer.size())));
          const ssize_t n = ::read(in, buffer.data(), want);
          if (n < 0 && errno == EINTR) continue;
          if (n < 0) return report(kReadFailed, errno, total);
          if (n == 0) break;
          // A write that stops short is tried again for the rest, which says why.
          ssize_t written = 0;
          while (written < n) {
            const ssize_t w = ::write(out, buffer.data() + written, static_cast<std::size_t>(n - written));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return report(kWriteFailed, w < 0 ? errno : EIO, total);
            written += w;
          }
          total += written;
          report(kCopied, 0, total);
        }
        report(kDone, 0, total);
      },
      [&](const char* data, std::size_t length) {
        if (length != sizeof(TReport)) return;
        std::memcpy(&last, data, sizeof last);
        if (last.Step == kOpened) size = last.Count;
        if (last.Step == kCopied) {
          DoFileProgress(Source, static_cast<int>(last.Count), static_cast<int>(size));
          cancel = Cancelled;
          DoProgressCancel(cancel);
          if (cancel) Cancelled = true;
        }
      },
      [this, &cancel] {
        if (cancel) return false;
        cancel = !KeepWaiting();
        return !cancel;
      },
      {out});
  cancel = cancel || Cancelled;
  bool failed = !finished || last.Step != kDone;
  int writeError = last.Step == kWriteFailed ? last.Error : 0;
  if (::close(out) != 0 && !failed) {
    writeError = errno;
    failed = true;
  }
  if (finished && !cancel) {
    switch (last.Step) {
      case kNotRegular: LogStatus(907, Source, 2, 1); break;
      case kNotOpened: LogStatus(913, Source, 2, 1); break;
      case kNoStat: LogStatus(914, Source, 10, 2); break;
      case kTooLarge: LogStatus(988, Source + u" (" + IntToStr(FReadLimit) + u" bytes)", 20, 10); break;
      default: break;
    }
  }
  if (writeError != 0) LogStatus(906, ShownPath(temp) + u" (" + PlacementErrorText(writeError) + u")", 19, 7);
  Cancelled = cancel;
  if (!failed && !cancel && FVerifyFile && !VerifyDownload(temp, FVerifyFile, Source)) failed = true;
  if (cancel || failed) {
    DeleteQuietly(temp);
    return false;
  }
  return ReplaceFile(temp, Target, FPlaceBase);
}

void TNetUpdate::DoPostUpdateInfo() {
  TPostUpdateInfo* info = FPostUpdateInfo.get();
  if (info->Server.empty() || info->Action.empty()) return;
  // The server is a host name, optionally followed by ":" and a port.
  String server = info->Server;
  int port = INTERNET_DEFAULT_HTTP_PORT;
  if (const auto colon = server.rfind(u':'); colon != String::npos && colon + 1 < server.size()) {
    int parsed = 0;
    if (TryStrToInt(server.substr(colon + 1), parsed) && parsed > 0) {
      port = parsed;
      server.erase(colon);
    }
  }
  InternetHandle* session = InternetOpen(Agent, INTERNET_OPEN_TYPE_PRECONFIG, String(), String(), 0);
  if (session) LimitTransfers(session, 0);
  InternetHandle* connection =
      session ? InternetConnect(session, server, port, String(), String(), INTERNET_SERVICE_HTTP, 0, 1) : nullptr;
  if (!connection) {
    LogStatus(951, String(), 16, 5);
    if (session) InternetCloseHandle(session);
    return;
  }
  InternetHandle* request = HttpOpenRequest(connection, u"POST", info->Action, kPostFlags, 1);
  if (!request) {
    LogStatus(952, String(), 17, 5);
  } else {
    info->PostResult.clear();
    if (HttpSendRequest(request, kPostContentType, info->Data.data(), static_cast<DWORD>(info->Data.size()))) {
      char buffer[kTransferBlock];
      DWORD read = 0;
      const auto most = static_cast<std::size_t>(orv::detail::UpdateLimits().TextPage);
      do {
        if (FHost) FHost->ProcessMessages();
        if (!InternetReadFile(request, buffer, sizeof buffer, read)) break;
        if (info->PostResult.size() + read > most) {
          // The answer is a short text: one beyond the bound is not kept.
          LogStatus(988, info->Action + u" (" + IntToStr(static_cast<Int64>(most)) + u" bytes)", 20, 10);
          info->PostResult.clear();
          break;
        }
        info->PostResult.append(buffer, read);
      } while (read > 0);
    }
    InternetCloseHandle(request);
  }
  InternetCloseHandle(connection);
  InternetCloseHandle(session);
}

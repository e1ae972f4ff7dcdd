// A whole update run driven by a hostile control file: DoUpdate fetches it
// from a server made in memory (through a chain of redirects), checks the
// version, runs the actions and text pages, downloads, checks and places the
// files it lists (every other address is answered with the same bytes) and
// hands over to the restart program.
//
// The first byte chooses how the control file arrives and how the updater is
// set: bits 0-1 plain http, https from a verified server, https with the
// certificate checks off, plain http with them off; bit 2 the answers carry
// a length; bit 3 compressed files are expanded; bit 4 patches are applied;
// bit 5 CRC-32 checksums; bit 6 the update is forced; bit 7 intermediate
// files are kept. The second byte shapes the way there and the answers: bits
// 0-2 the number of redirects before the control file, bits 3-7 the scheme
// of each redirect's target (https when set). The third byte makes the
// announced lengths lie: bits 0-1 none, shorter, longer than the body; bits
// 3-7 by how many bytes; bit 2 runs the updater in its default
// configuration (its run folder in the process's temp folder, the looks at
// local files each in a process of its own) instead of a configured temp
// folder with the looks as plain calls. Then comes the control file, up to
// the first NUL byte; the bytes after it are what every other address
// answers.
//
// Every folder macro but {APP} and {TMP} names a real folder of its own
// outside the application folder, and the application folder holds a few
// files before each run. What must hold whatever the input: nothing is
// written outside the application folder, the macros' folders and the
// updater's own places (its temp folder, the hand-over file and the
// settings); a control file that is not verified (every hop verified https)
// writes nothing into the macros' folders, starts no program (the restart
// program may start, but restarts no application) and places no program file
// (unless certificate checks are off); a run refused as a whole (a target
// folder refused, a control file beyond its bound) leaves the application
// folder as it was; the application restarted is one of its folder; the
// restart program's command line names this process and, by the descriptor
// the program inherits, the run folder it lies in, which holds every
// application component the run found; its hand-over file lets it run
// installers only for a verified control file and place program files only
// for one or with the checks off. The
// folder around the process's temp folder is watched as well: run it with a
// TMPDIR of its own, as scripts/fuzz.sh does.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/os/Internet.h"
#include "platform/os/Processes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsFiles.h"
#include "sky/netupdate/NUpdate.h"
#include "sky/netupdate/NUpdatePaths.h"
#include "sky/netupdate/cabfdi.h"

namespace {

namespace fs = std::filesystem;

constexpr char kControlName[] = "update.inf";
constexpr char kServer[] = "update.test/app/";

// Which of the watched folders had an entry added, removed, renamed or
// written since the last call: the checks after a run list only those (most
// runs change none of them). Every folder counts as changed when the watch
// cannot tell (no inotify, a lost event).
class FolderWatch {
 public:
  FolderWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  void Watch(const fs::path& folder) {
    folders_.insert(folder);
    if (fd_ < 0) return;
    const int wd = ::inotify_add_watch(fd_, folder.c_str(),
                                       IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB |
                                           IN_DELETE_SELF | IN_MOVE_SELF);
    if (wd < 0) {
      unsure_ = true;
      return;
    }
    byWatch_[wd] = folder;
  }
  std::set<fs::path> Changed() {
    std::set<fs::path> changed;
    alignas(struct inotify_event) char buffer[16384];
    for (ssize_t n; fd_ >= 0 && (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const struct inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(struct inotify_event) + e->len);
        if (e->mask & IN_Q_OVERFLOW) unsure_ = true;
        const auto folder = byWatch_.find(e->wd);
        if (folder != byWatch_.end()) changed.insert(folder->second);
        if (e->mask & IN_IGNORED) byWatch_.erase(e->wd);
      }
    }
    if (fd_ < 0 || unsure_) changed = folders_;
    unsure_ = false;
    return changed;
  }

 private:
  int fd_;
  bool unsure_ = false;
  std::map<int, fs::path> byWatch_;
  std::set<fs::path> folders_;
};

FolderWatch& Watched() {
  static FolderWatch watch;
  return watch;
}

// Says Yes to every question and accepts every page, so that a run goes as
// far as the control file lets it.
class AgreeingHost : public orv::detail::TNetUpdateHost {
 public:
  bool Confirm(const String&) override { return true; }
  void Inform(const String&) override {}
  void ShowError(const String&) override {}
  bool PromptLogin(const String&, String&, String&) override { return false; }
  bool ShowTextPage(bool, const std::vector<String>&, const std::string&, bool) override { return true; }
  void ShowHtmlPage(const String&) override {}
  void ShowProgress(bool) override {}
  void UpdateProgress(const String&, const String&, int, int) override {}
  void ProcessMessages() override {}
  void TerminateApplication() override {}
};

// The places of one run: the application folder (the current folder), with
// the system's folders the macros name inside it, and the updater's temp folder.
struct Places {
  fs::path root;
  fs::path app;
  fs::path temp;
  std::vector<fs::path> macroFolders;  // {WIN}, {SYS}, {DOC}, {PF}, {LAD}
  fs::path documents;
  fs::path log;  // the update log, which notes failed renames whatever the settings
  fs::path handOver;  // where a hand-over file once went: none may appear there
  fs::path base;  // the process's temp folder, and the folder around it
  fs::path around;
  fs::path appData;  // the planted folders of the application
  fs::path appDocs;
  std::vector<std::string> outside;  // the entries beside the process's folder
};

Places& Folders() {
  static Places places = [] {
    Places p;
    // The checks hold a folder open per level of the trees a run makes.
    struct rlimit files {};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
      files.rlim_cur = files.rlim_max;
      ::setrlimit(RLIMIT_NOFILE, &files);
    }
    p.root = orv::fuzz::TempSubfolder("run");
    p.app = p.root / "app";
    p.temp = p.root / "tmp";
    // Where the hand-over file goes (below the process's home).
    p.documents = StringToUtf8(orv::detail::DocumentsFolder());
    fs::create_directories(p.documents);
    p.log = StringToUtf8(NetUpdateLogPath());
    p.handOver = p.documents / "NUPDATE.INI";
    p.base = orv::fuzz::TempFolder();
    p.around = p.base.parent_path();
    p.appData = p.app / "data";
    p.appDocs = p.app / "docs";
    fs::create_directories(p.app);
    fs::create_directories(p.temp);
    for (const char* name : {"win", "sys", "doc", "pf", "lad"}) {
      p.macroFolders.push_back(p.root / name);
      fs::create_directories(p.root / name);
    }
    fs::current_path(p.app);
    for (const auto& e : fs::directory_iterator(fs::path(orv::fuzz::TempFolder()).parent_path()))
      p.outside.push_back(e.path().filename().string());
    std::sort(p.outside.begin(), p.outside.end());
    for (const fs::path& folder : {fs::path(orv::fuzz::TempFolder()).parent_path(), fs::path(orv::fuzz::TempFolder()),
                                   p.root, p.documents})
      Watched().Watch(folder);
    for (const fs::path& folder : p.macroFolders) Watched().Watch(folder);
    return p;
  }();
  return places;
}

class FuzzedUpdate : public TNetUpdate {
 public:
  using TNetUpdate::TNetUpdate;
  // Every folder a macro names is a real folder outside the application
  // folder; {APP} is the application folder and {TMP} the run's temp folder.
  void ConvertPrefix(const String& Prefix, String& S) override {
    if (Prefix == u"TMP") return TNetUpdate::ConvertPrefix(Prefix, S);
    S.clear();
    static const char16_t* const kKnown[] = {u"WIN", u"SYS", u"DOC", u"PF", u"LAD"};
    if (Prefix == u"APP") S = Utf8ToString(Folders().app.string());
    for (std::size_t i = 0; i < std::size(kKnown); ++i)
      if (Prefix == kKnown[i]) S = Utf8ToString(Folders().macroFolders[i].string());
    S = NormalizeFolder(S);
  }
  // What the log's first lines name is asked once: the registry probes
  // behind it cost more than the rest of a run.
  String GetOSVersion() override {
    static const String version = TNetUpdate::GetOSVersion();
    return version;
  }
  String GetIEVersion() override {
    static const String version = TNetUpdate::GetIEVersion();
    return version;
  }
  String GetInstalledIDEs() override {
    static const String tags = TNetUpdate::GetInstalledIDEs();
    return tags;
  }
  // The restart program as a small stand-in (the real one is megabytes): it
  // is never started here.
  void ExtractUpdaterExe() override {
    std::FILE* f = std::fopen(StringToUtf8(WinTempDir() + u"wusetup.exe").c_str(), "wb");
    if (!f) throw EFCreateError(u"Cannot create the restart program");
    std::fputs("#!/bin/sh\n", f);
    std::fclose(f);
  }
};

// What the server in memory answers this input with.
struct Answers {
  std::vector<String> hops;  // the addresses asked on the way to the control file, the first configured
  std::string control;
  std::string body;
  bool announceLength = false;
  int lie = 0;  // the announced length is the body's plus this
};
Answers gAnswers;

struct Start {
  String file;
  String parameters;
  bool wait;
  // The folder a restart program's temp folder argument led to when it was
  // started, and the names that folder held then.
  fs::path handed;
  std::set<std::string> held;
};
std::vector<Start> gStarts;

void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "update_control: %s: %s\n", what, detail.c_str());
  std::abort();
}

// An address the shell hands to the desktop's opener (a web page), not a
// program: an http, https or ftp scheme, whatever follows it.
bool IsWebAddress(const String& s) {
  const std::string t = StringToUtf8(s.substr(0, 6));
  auto starts = [&](const char* scheme) { return strncasecmp(t.c_str(), scheme, std::strlen(scheme)) == 0; };
  return starts("http:") || starts("https:") || starts("ftp:");
}

// Whether `path` lies inside `folder`, by its parts after normalisation.
bool Inside(const fs::path& path, const fs::path& folder) {
  const fs::path p = path.lexically_normal();
  const fs::path f = folder.lexically_normal();
  auto pi = p.begin();
  for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
    if (fi->empty()) continue;
    if (pi == p.end() || *pi != *fi) return false;
  }
  return true;
}

// A folder's entries (kind as the folder reports it), read through one buffer
// on the stack. The standard directory iterator allocates 32 KiB per folder,
// which under the sanitizer cost more than the update run itself, and the
// checks list a dozen folders after every run. The folder is open as `fd`.
struct Entry {
  std::string name;
  unsigned char type;
};
std::vector<Entry> EntriesOf(int fd) {
  std::vector<Entry> entries;
  alignas(8) char buffer[8192];
  for (long n; (n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer)) > 0;) {
    for (long at = 0; at < n;) {
      const auto* d = reinterpret_cast<const struct dirent64*>(buffer + at);
      at += d->d_reclen;
      if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
      unsigned char type = d->d_type;
      if (type == DT_UNKNOWN) {
        struct stat st {};
        if (::fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
          type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
      }
      entries.push_back({d->d_name, type});
    }
  }
  return entries;
}

// A folder named by its path, opened for reading its entries.
int OpenFolder(const fs::path& folder) { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

// A folder inside the one open as `at`, the same way; a link is not followed.
int OpenFolder(int at, const char* name) {
  return ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

std::vector<Entry> Entries(const fs::path& folder) {
  const int fd = OpenFolder(folder);
  if (fd < 0) return {};
  std::vector<Entry> entries = EntriesOf(fd);
  ::close(fd);
  return entries;
}

// Removes the entry `name` of the folder open as `at`, a folder with all it
// holds (links are removed, not followed). Each folder is reached from the one
// around it, so that a tree a thousand folders deep costs a step per folder
// rather than a walk of its whole path (and through neither the standard
// remove_all nor paths, whose parts are split again at every level).
void RemoveEntry(int at, const char* name, unsigned char type) {
  if (type == DT_DIR) {
    const int fd = OpenFolder(at, name);
    if (fd >= 0) {
      for (const Entry& e : EntriesOf(fd)) RemoveEntry(fd, e.name.c_str(), e.type);
      ::close(fd);
    }
    ::unlinkat(at, name, AT_REMOVEDIR);
  } else {
    ::unlinkat(at, name, 0);
  }
}

void ClearFolder(const fs::path& folder) {
  const int fd = OpenFolder(folder);
  if (fd < 0) return;
  for (const Entry& e : EntriesOf(fd)) RemoveEntry(fd, e.name.c_str(), e.type);
  ::close(fd);
}

// The names in a folder, sorted.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (Entry& e : Entries(folder)) names.push_back(std::move(e.name));
  std::sort(names.begin(), names.end());
  return names;
}

// Nothing outside the application folder but the updater's own places: its
// temp folder, the hand-over file and the settings. Each folder around the
// application folder holds only what it held before, or what it may hold.
void CheckWrites(bool trusted, const std::set<fs::path>& changed) {
  const Places& p = Folders();
  const fs::path& base = p.base;
  auto was = [&changed](const fs::path& folder) { return changed.count(folder) != 0; };
  if (was(p.around) && Names(p.around) != p.outside) Fail("written beside the process folder", p.around.string());
  static const std::vector<std::string> settings = {"config", "data", "registry"};
  for (const std::string& name : was(base) ? Names(base) : std::vector<std::string>{}) {
    if (std::find(settings.begin(), settings.end(), name) != settings.end() || name == "documents") continue;
    if (base / name == p.root || base / name == p.documents || (name == "tmp" && Names(base / name).empty())) continue;
    Fail("written outside the application folder", (base / name).string());
  }
  if (was(p.root) && Names(p.root) != std::vector<std::string>{"app", "doc", "lad", "pf", "sys", "tmp", "win"})
    Fail("written outside the application folder", p.root);
  for (const std::string& name : was(p.documents) ? Names(p.documents) : std::vector<std::string>{})
    if (p.documents / name != p.log) Fail("written outside the application folder", (p.documents / name).string());
  for (const fs::path& folder : p.macroFolders) {
    if (!was(folder) || Names(folder).empty()) continue;
    if (!trusted) Fail("written outside the application and temp folders, unverified", folder.string());
    ClearFolder(folder);
  }
}

// The application as it is before each run: a settings file, a page and a
// program (the owner's executable file), each with its mode; folders first.
struct PlantedEntry {
  const char* path;
  const char* bytes;  // null: a folder
  mode_t mode;
};
constexpr PlantedEntry kPlanted[] = {
    {"data", nullptr, 0755}, {"data/settings.ini", "[old]\n", 0644},
    {"docs", nullptr, 0755}, {"docs/readme.txt", "Read me, version 1.\r\n", 0644},
    {"ov", "old program\n", 0755},
};

// The planted entry `rel` (a path inside the application folder) of that kind.
const PlantedEntry* Planted(const std::string& rel, unsigned char type) {
  for (const PlantedEntry& e : kPlanted)
    if (rel == e.path && type == (e.bytes ? DT_REG : DT_DIR)) return &e;
  return nullptr;
}

// Writes a planted file anew into the application folder open as `app`.
void PlantFile(int app, const PlantedEntry& e) {
  const int fd = ::openat(app, e.path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, e.mode);
  const std::size_t size = std::strlen(e.bytes);
  const bool ok = fd >= 0 && ::write(fd, e.bytes, size) == static_cast<ssize_t>(size) && ::fchmod(fd, e.mode) == 0;
  if ((fd >= 0 && ::close(fd) != 0) || !ok) Fail("cannot plant the application", e.path);
}

// Whether the file `name` of the folder open as `at` holds exactly `bytes`.
bool Holds(int at, const char* name, const char* bytes) {
  const int fd = ::openat(at, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  char buffer[256];
  std::size_t size = 0;
  for (ssize_t n; size < sizeof buffer && (n = ::read(fd, buffer + size, sizeof buffer - size)) > 0;)
    size += static_cast<std::size_t>(n);
  ::close(fd);
  return size == std::strlen(bytes) && std::memcmp(buffer, bytes, size) == 0;
}

// A regular file the run placed or changed in the application folder: for an
// untrusted control file it may be no program.
void CheckPlaced(const std::string& rel, bool checkPrograms) {
  if (!checkPrograms) return;
  const std::string file = (Folders().app / rel).string();
  const String path = Utf8ToString(file);
  if (IsProgramFile(path, path)) Fail("program file placed from an untrusted source", file);
}

// Removes what the run added, the entry `name` (`rel` inside the application
// folder) of the folder open as `at`, a folder with all it holds; each
// regular file is checked before it goes.
void RemoveAdded(int at, const char* name, unsigned char type, std::string& rel, bool checkPrograms) {
  if (type == DT_DIR) {
    const int fd = OpenFolder(at, name);
    if (fd >= 0) {
      for (const Entry& e : EntriesOf(fd)) {
        const std::size_t length = rel.size();
        rel += "/" + e.name;
        RemoveAdded(fd, e.name.c_str(), e.type, rel, checkPrograms);
        rel.resize(length);
      }
      ::close(fd);
    }
    ::unlinkat(at, name, AT_REMOVEDIR);
    return;
  }
  if (type == DT_REG) CheckPlaced(rel, checkPrograms);
  ::unlinkat(at, name, 0);
}

// Puts the application folder back as planted after a run that wrote into it,
// in one walk of what the run left: what it added goes, what it changed or
// removed is written again, what it left alone only gets its mode back. With
// `checkPrograms` no file the run added or changed may be a program. True
// when the run changed the folder (its entries, their kinds or what the
// files hold). The planted entries lie no deeper than the first level of
// folders; an added folder is walked only to check and remove what it holds.
bool PlantApplication(bool checkPrograms) {
  const int app = OpenFolder(Folders().app);
  if (app < 0) Fail("cannot plant the application", Folders().app.string());
  bool changed = false;
  std::set<const PlantedEntry*> same;
  std::string rel;
  // The entry `name` of the folder open as `at`, `rel` inside the
  // application folder.
  auto visit = [&](int at, const Entry& e, auto& self) -> void {
    const PlantedEntry* planted = Planted(rel, e.type);
    if (!planted) {
      changed = true;
      RemoveAdded(at, e.name.c_str(), e.type, rel, checkPrograms);
      return;
    }
    if (planted->bytes) {
      if (Holds(at, e.name.c_str(), planted->bytes)) {
        same.insert(planted);
      } else {
        changed = true;
        CheckPlaced(rel, checkPrograms);
      }
      return;
    }
    same.insert(planted);
    const int fd = OpenFolder(at, e.name.c_str());
    if (fd < 0) Fail("cannot plant the application", rel);
    for (const Entry& inner : EntriesOf(fd)) {
      const std::size_t length = rel.size();
      rel += "/" + inner.name;
      self(fd, inner, self);
      rel.resize(length);
    }
    ::close(fd);
  };
  for (const Entry& e : EntriesOf(app)) {
    rel = e.name;
    visit(app, e, visit);
  }
  for (const PlantedEntry& e : kPlanted) {
    if (same.count(&e)) {
      if (::fchmodat(app, e.path, e.mode, 0) != 0) Fail("cannot plant the application", e.path);
      continue;
    }
    changed = true;
    if (!e.bytes) {
      if (::mkdirat(app, e.path, e.mode) != 0 && errno != EEXIST) Fail("cannot plant the application", e.path);
      if (::fchmodat(app, e.path, e.mode, 0) != 0) Fail("cannot plant the application", e.path);
    } else {
      PlantFile(app, e);
    }
  }
  ::close(app);
  return changed;
}

// The restart program the updater wrote into its private folder in the temp
// folder: the configured one, or the process's.
bool IsRestartProgram(const String& file) {
  const fs::path path(StringToUtf8(file));
  const fs::path temp = path.parent_path().parent_path();
  return path.filename() == "wusetup.exe" && (temp == Folders().temp || temp == Folders().base / "tmp") &&
         path.parent_path().filename().string().rfind("nupdate-", 0) == 0;
}

void CheckStarts(bool trusted, bool checksOff, const std::vector<String>& components) {
  const Places& p = Folders();
  for (const Start& s : gStarts) {
    if (!s.wait && IsWebAddress(s.file) && s.parameters.empty()) continue;
    if (!s.wait && IsRestartProgram(s.file)) {
      // The restart program is told this process, the run folder it lies
      // in by the descriptor it inherits (never a folder by its path), and
      // restarts "null" or an application of the folder. Every application
      // component the run found waits in that folder.
      const std::vector<String> argv = CommandLineToArgv(s.parameters);
      if (argv.size() < 5) Fail("restart command line", StringToUtf8(s.parameters));
      if (argv[0] != IntToStr(static_cast<int>(::getpid())) || (argv[1] != u"L" && argv[1] != u"X"))
        Fail("restart command line", StringToUtf8(s.parameters));
      if (StringToUtf8(argv[4]).rfind("/proc/self/fd/", 0) != 0 ||
          s.handed != fs::path(StringToUtf8(s.file)).parent_path())
        Fail("restart program not handed its run folder", StringToUtf8(argv[4]) + " -> " + s.handed.string());
      for (const String& component : components)
        if (!s.held.count(StringToUtf8(component)))
          Fail("application component not in the run folder handed over", StringToUtf8(component));
      if (argv[2] == u"null") continue;
      if (!trusted) Fail("application restarted for an untrusted control file", StringToUtf8(argv[2]));
      if (!Inside(fs::path(StringToUtf8(argv[2])), p.app) || fs::path(StringToUtf8(argv[2])).lexically_normal() == p.app)
        Fail("application restarted outside its folder", StringToUtf8(argv[2]));
      continue;
    }
    if (!trusted) Fail("program started for an untrusted control file", StringToUtf8(s.file + u" " + s.parameters));
  }
  (void)p;
  // Each hand-over lies beside its restart program, in the run's own folder,
  // and lets it run installers only for a trusted control file, and place
  // program files only for one or with certificate checks off.
  for (const Start& s : gStarts) {
    if (s.wait || !IsRestartProgram(s.file)) continue;
    const String file = ExtractFilePath(s.file) + u"NUPDATE.INI";
    if (!FileExists(file)) Fail("no hand-over beside the restart program", StringToUtf8(file));
    TMemIniFile handOver(file);
    if (handOver.ReadString(u"CONFIG", u"RUNPROGRAMS", u"") != (trusted ? u"1" : u"0"))
      Fail("hand-over's RUNPROGRAMS does not follow the control file's trust", StringToUtf8(file));
    if (handOver.ReadString(u"CONFIG", u"WRITEPROGRAMS", u"") != (trusted || checksOff ? u"1" : u"0"))
      Fail("hand-over's WRITEPROGRAMS does not follow the control file's trust", StringToUtf8(file));
    if (handOver.ReadString(u"CONFIG", u"LOGFILENAME", u"") != GetNetUpdateLogName())
      Fail("hand-over names another log", StringToUtf8(file));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::uint8_t mode = data[0];
  const std::uint8_t way = data[1];
  const std::uint8_t lie = data[2];
  const std::string rest(reinterpret_cast<const char*>(data + 3), size - 3);
  const std::size_t nul = rest.find('\0');
  const int arrival = mode & 0x03;
  const bool secure = arrival == 1 || arrival == 2;
  const bool checksOff = arrival >= 2;

  Places& places = Folders();
  static AgreeingHost host;
  static const bool installed = [] {
    SetInternetResponder([](const String& url, TInternetAnswer& answer) {
      const auto hop = std::find(gAnswers.hops.begin(), gAnswers.hops.end(), url);
      if (hop != gAnswers.hops.end() && hop + 1 != gAnswers.hops.end()) {
        answer.Status = 302;
        answer.Location = StringToUtf8(*(hop + 1));
      } else {
        answer.Body = hop != gAnswers.hops.end() ? gAnswers.control : gAnswers.body;
      }
      answer.AnnounceLength = gAnswers.announceLength;
      if (answer.AnnounceLength && gAnswers.lie != 0)
        answer.Length = std::max<std::int64_t>(0, static_cast<std::int64_t>(answer.Body.size()) + gAnswers.lie);
      answer.Secure = url.compare(0, 8, u"https://") == 0;
      return true;
    });
    orv::detail::SetProgramStarter([](const String& file, const String& parameters, bool wait) {
      // A program started through a folder held open (the restart program,
      // in the run's folder) is recorded by the path that folder has now,
      // while the updater still holds it.
      String started = file;
      if (StringToUtf8(file).rfind("/proc/self/fd/", 0) == 0) {
        std::error_code ec;
        const fs::path real = fs::canonical(StringToUtf8(file), ec);
        if (!ec) started = Utf8ToString(real.string());
      }
      Start start{started, parameters, wait, {}, {}};
      // What a restart program's temp folder leads to now, while the
      // updater still holds it.
      const std::vector<String> argv = CommandLineToArgv(parameters);
      if (!wait && argv.size() >= 5) {
        std::error_code ec;
        const fs::path handed = fs::canonical(StringToUtf8(argv[4]), ec);
        if (!ec) {
          start.handed = handed;
          for (Entry& e : Entries(handed)) start.held.insert(std::move(e.name));
        }
      }
      gStarts.push_back(std::move(start));
      return true;
    });
    // The leftovers of killed runs are looked for in this process's temp
    // folders alone, not in the machine's.
    orv::detail::SetSystemTempFolders({});
    // Small bounds, so that short inputs reach them.
    orv::detail::TUpdateLimits limits;
    limits.ControlFile = 2048;
    limits.TextPage = 512;
    limits.UnsizedFile = 1024;
    limits.CabinetContents = 4096;
    orv::detail::SetUpdateLimits(limits);
    return true;
  }();
  (void)installed;
  // The application folder as each run finds it: planted before the first,
  // put back after each run that wrote into it (files are costly here, the
  // runs that write there few).
  static bool plantedOnce = false;
  static bool documentsWritten = true;
  if (!plantedOnce) {
    ClearFolder(places.app);
    PlantApplication(false);
    plantedOnce = true;
    for (const fs::path& folder : {places.app, places.appData, places.appDocs}) Watched().Watch(folder);
  }
  // The default configuration: the run folder in the process's temp folder
  // and the looks at local files in processes of their own, as users run
  // it; else the configured temp folder and the looks as plain calls, a
  // process per look costing more than the rest of an update.
  const bool defaults = (lie & 0x04) != 0;
  orv::detail::SetRunAsideInProcess(!defaults);
  ClearFolder(places.temp);
  ClearFolder(places.base / "tmp");
  if (documentsWritten) {
    std::error_code ec;
    fs::remove(places.handOver, ec);
    fs::remove(places.log, ec);
  }
  Watched().Changed();  // what the lines above did
  gStarts.clear();
  // The configured address, then one per redirect, each with its own scheme.
  gAnswers.hops.clear();
  const int redirects = way & 0x07;
  bool everyHopSecure = secure;
  for (int i = 0; i <= redirects; ++i) {
    const bool https = i == 0 ? secure : ((way >> (2 + i)) & 1) != 0;
    everyHopSecure = everyHopSecure && https;
    const std::string path = i == redirects ? kControlName : "hop" + std::to_string(i);
    gAnswers.hops.push_back(Utf8ToString(std::string(https ? "https://" : "http://") + kServer + path));
  }
  const bool trusted = arrival == 1 && everyHopSecure;
  gAnswers.control = rest.substr(0, nul);
  gAnswers.body = nul == std::string::npos ? std::string("#!/bin/sh\n") : rest.substr(nul + 1);
  gAnswers.announceLength = (mode & 0x04) != 0;
  const int by = lie >> 3;
  gAnswers.lie = (lie & 0x03) == 1 ? -by : (lie & 0x03) == 2 ? by : 0;

  std::vector<int> said;
  std::vector<String> components;  // the application components the run found
  {
    FuzzedUpdate update(nullptr);
    update.SetHost(&host);
    update.UpdateType = httpUpdate;
    update.URL = gAnswers.hops.front();
    update.CertCheck = checksOff ? ccDisable : ccEnable;
    update.UpdateUpdate = wuuSilent;
    update.UseWinTempDir = defaults;
    if (!defaults) update.TempDirectory = Utf8ToString(places.temp.string());
    update.ExtractCAB = (mode & 0x08) != 0;
    update.ApplyPatch = (mode & 0x10) != 0;
    update.UseCRC32 = (mode & 0x20) != 0;
    update.ForceUpdate = (mode & 0x40) != 0;
    update.KeepIntermediateFiles = (mode & 0x80) != 0;
    update.OnAppRestart = [](TObject*, bool& allow) { allow = true; };
    static const std::pair<int, String> kRefusals[] = {{981, NetUpdateMessage(981).substr(0, 20)},
                                                        {991, NetUpdateMessage(991).substr(0, 20)},
                                                        {1003, NetUpdateMessage(1003).substr(0, 40)}};
    static const String kComponent = NetUpdateMessage(962).substr(0, NetUpdateMessage(962).find(u"%s"));
    update.OnStatus = [&said, &components](TObject*, const String& text, int, int) {
      for (const auto& [id, start] : kRefusals)
        if (text.compare(0, start.size(), start) == 0) said.push_back(id);
      if (text.compare(0, kComponent.size(), kComponent) == 0) components.push_back(text.substr(kComponent.size()));
    };
    try {
      update.DoUpdate(false);
    } catch (const Exception&) {
    }
  }

  const std::set<fs::path> written = Watched().Changed();
  documentsWritten = written.count(places.documents) != 0;
  CheckWrites(trusted, written);
  CheckStarts(trusted, checksOff, components);
  const bool appWritten = written.count(places.app) || written.count(places.appData) || written.count(places.appDocs);
  // What the run left in the application folder is checked and put back as
  // planted in one walk.
  const bool changed = appWritten && PlantApplication(!trusted && !checksOff);
  if (changed)
    for (const fs::path& folder : {places.appData, places.appDocs}) Watched().Watch(folder);
  // Refused as a whole before anything was placed: a target folder refused.
  const bool refused = !said.empty();
  if (refused && changed) Fail("a refused update changed the application folder", "");
  // Nothing of the run is kept for the next: libFuzzer runs every input that
  // leaves more allocated than it found a second time, looking for a leak.
  gStarts = {};
  gAnswers = {};
  return 0;
}

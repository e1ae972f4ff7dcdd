// A whole update run driven by a hostile control file: DoUpdate fetches it
// from a server made in memory, checks the version, runs the actions and text
// pages, downloads, checks and places the files it lists (every address is
// answered with the same bytes) and hands over to the restart program.
//
// The first byte chooses how the control file arrives and how the updater is
// set: bits 0-1 plain http, https from a verified server, https with the
// certificate checks off, plain http with them off; bit 2 the answers carry
// their length; bit 3 compressed files are expanded; bit 4 patches are
// applied; bit 5 CRC-32 checksums; bit 6 the update is forced; bit 7
// intermediate files are kept. Then comes the control file, up to the first
// NUL byte; the bytes after it are what every other address answers.
//
// What must hold whatever the input: nothing is written outside the
// application folder (its temp folder, the hand-over file and the settings
// aside), no program starts unless the control file came from a verified
// server (the restart program may start, but restarts no application), the
// application restarted is one of its folder, and without a trusted control
// file (or certificate checks switched off) no program file is placed. The
// folder around the process's temp folder is watched as well: run it with a
// TMPDIR of its own, as scripts/fuzz.sh does.
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/os/Internet.h"
#include "platform/os/Processes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/IniFiles.h"
#include "sky/netupdate/NUpdate.h"
#include "sky/netupdate/NUpdatePaths.h"
#include "sky/netupdate/cabfdi.h"

namespace {

namespace fs = std::filesystem;

constexpr char kControlName[] = "update.inf";
constexpr char kServer[] = "update.test/app/";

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
  fs::path documents;
  fs::path log;  // the update log, which notes failed renames whatever the settings
  std::vector<std::string> outside;  // the entries beside the process's folder
};

Places& Folders() {
  static Places places = [] {
    Places p;
    p.root = orv::fuzz::TempSubfolder("run");
    p.app = p.root / "app";
    p.temp = p.root / "tmp";
    // Where the hand-over file goes (below the process's home).
    p.documents = StringToUtf8(orv::detail::DocumentsFolder());
    fs::create_directories(p.documents);
    p.log = StringToUtf8(NetUpdateLogPath());
    fs::create_directories(p.app);
    fs::create_directories(p.temp);
    fs::current_path(p.app);
    for (const auto& e : fs::directory_iterator(fs::path(orv::fuzz::TempFolder()).parent_path()))
      p.outside.push_back(e.path().filename().string());
    std::sort(p.outside.begin(), p.outside.end());
    return p;
  }();
  return places;
}

class FuzzedUpdate : public TNetUpdate {
 public:
  using TNetUpdate::TNetUpdate;
  // Every folder a macro names lies inside the application folder, so that a
  // write through a macro is one the oracle can see; the temp folder stays.
  void ConvertPrefix(const String& Prefix, String& S) override {
    if (Prefix == u"TMP") return TNetUpdate::ConvertPrefix(Prefix, S);
    S.clear();
    static const char16_t* const kKnown[] = {u"WIN", u"SYS", u"APP", u"DOC", u"PF", u"LAD"};
    for (const char16_t* known : kKnown) {
      if (Prefix != known) continue;
      S = Utf8ToString(Folders().app.string());
      if (Prefix != u"APP") S += u"/" + Prefix;
    }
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
    std::FILE* f = std::fopen((Folders().temp / "wusetup.exe").c_str(), "wb");
    if (!f) throw EFCreateError(u"Cannot create the restart program");
    std::fputs("#!/bin/sh\n", f);
    std::fclose(f);
  }
};

// What the server in memory answers this input with.
struct Answers {
  String controlUrl;
  std::string control;
  std::string body;
  bool announceLength = false;
};
Answers gAnswers;

struct Start {
  String file;
  String parameters;
  bool wait;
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

// The names in a folder, sorted.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Nothing outside the application folder but the updater's own places: its
// temp folder, the hand-over file and the settings. Each folder around the
// application folder holds only what it held before, or what it may hold.
void CheckWrites() {
  const Places& p = Folders();
  const fs::path base = orv::fuzz::TempFolder();
  if (Names(base.parent_path()) != p.outside) Fail("written beside the process folder", base.parent_path().string());
  const std::vector<std::string> settings = {"config", "data", "registry"};
  for (const std::string& name : Names(base)) {
    if (std::find(settings.begin(), settings.end(), name) != settings.end() || name == "documents") continue;
    if (base / name == p.root || base / name == p.documents || (name == "tmp" && Names(base / name).empty())) continue;
    Fail("written outside the application folder", (base / name).string());
  }
  if (Names(p.root) != std::vector<std::string>{"app", "tmp"}) Fail("written outside the application folder", p.root);
  for (const std::string& name : Names(p.documents))
    if (name != "NUPDATE.INI" && p.documents / name != p.log) Fail("written outside the application folder", (p.documents / name).string());
}

void CheckStarts(bool trusted) {
  const Places& p = Folders();
  const String restartProgram = Utf8ToString((p.temp / "wusetup.exe").string());
  for (const Start& s : gStarts) {
    if (!s.wait && IsWebAddress(s.file) && s.parameters.empty()) continue;
    if (!s.wait && s.file == restartProgram) {
      // The restart program restarts "null" or an application of the folder.
      const std::vector<String> argv = CommandLineToArgv(s.parameters);
      if (argv.size() < 5) Fail("restart command line", StringToUtf8(s.parameters));
      if (argv[2] == u"null") continue;
      if (!trusted) Fail("application restarted for an untrusted control file", StringToUtf8(argv[2]));
      if (!Inside(fs::path(StringToUtf8(argv[2])), p.app) || fs::path(StringToUtf8(argv[2])).lexically_normal() == p.app)
        Fail("application restarted outside its folder", StringToUtf8(argv[2]));
      continue;
    }
    if (!trusted) Fail("program started for an untrusted control file", StringToUtf8(s.file + u" " + s.parameters));
  }
  if (!trusted && !gStarts.empty()) {
    TMemIniFile handOver(Utf8ToString((p.documents / "NUPDATE.INI").string()));
    if (handOver.ReadString(u"CONFIG", u"RUNPROGRAMS", u"0") != u"0")
      Fail("hand-over lets the restart program run programs", "RUNPROGRAMS");
  }
}

void CheckPlacedPrograms() {
  const Places& p = Folders();
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(p.app, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const String path = Utf8ToString(it->path().string());
    if (IsProgramFile(path, path)) Fail("program file placed from an untrusted source", it->path().string());
  }
}

void ClearFolder(const fs::path& folder) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) fs::remove_all(e.path(), ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t nul = rest.find('\0');
  const int arrival = mode & 0x03;
  const bool secure = arrival == 1 || arrival == 2;
  const bool checksOff = arrival >= 2;
  const bool trusted = arrival == 1;

  Places& places = Folders();
  static AgreeingHost host;
  static const bool installed = [] {
    SetInternetResponder([](const String& url, TInternetAnswer& answer) {
      answer.Body = url == gAnswers.controlUrl ? gAnswers.control : gAnswers.body;
      answer.AnnounceLength = gAnswers.announceLength;
      answer.Secure = url.compare(0, 8, u"https://") == 0;
      return true;
    });
    orv::detail::SetProgramStarter([](const String& file, const String& parameters, bool wait) {
      gStarts.push_back({file, parameters, wait});
      return true;
    });
    return true;
  }();
  (void)installed;
  ClearFolder(places.app);
  ClearFolder(places.temp);
  std::error_code ec;
  fs::remove(places.documents / "NUPDATE.INI", ec);
  fs::remove(places.log, ec);
  gStarts.clear();
  gAnswers.controlUrl = Utf8ToString(std::string(secure ? "https://" : "http://") + kServer + kControlName);
  gAnswers.control = rest.substr(0, nul);
  gAnswers.body = nul == std::string::npos ? std::string("#!/bin/sh\n") : rest.substr(nul + 1);
  gAnswers.announceLength = (mode & 0x04) != 0;

  {
    FuzzedUpdate update(nullptr);
    update.SetHost(&host);
    update.UpdateType = httpUpdate;
    update.URL = gAnswers.controlUrl;
    update.CertCheck = checksOff ? ccDisable : ccEnable;
    update.UpdateUpdate = wuuSilent;
    update.UseWinTempDir = false;
    update.TempDirectory = Utf8ToString(places.temp.string());
    update.ExtractCAB = (mode & 0x08) != 0;
    update.ApplyPatch = (mode & 0x10) != 0;
    update.UseCRC32 = (mode & 0x20) != 0;
    update.ForceUpdate = (mode & 0x40) != 0;
    update.KeepIntermediateFiles = (mode & 0x80) != 0;
    update.OnAppRestart = [](TObject*, bool& allow) { allow = true; };
    try {
      update.DoUpdate(false);
    } catch (const Exception&) {
    }
  }

  CheckWrites();
  CheckStarts(trusted);
  if (!trusted && !checksOff) CheckPlacedPrograms();
  return 0;
}

// Shared pieces of the updater tests: a private home (documents, config,
// registry and temp folders), a scripted host that answers the updater's
// questions, and file helpers.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sky/netupdate/NUpdate.h"
#include "sky/netupdate/NUpdatePaths.h"

namespace nutest {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const fs::path& p, const std::string& data) {
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << data;
}

inline String U(const fs::path& p) { return Utf8ToString(p.string()); }

// Every file, folder and link below `root` with what it holds ("<folder>",
// "-> target" or the file's bytes).
inline std::map<std::string, std::string> FolderTree(const fs::path& root) {
  std::map<std::string, std::string> tree;
  if (!fs::exists(fs::symlink_status(root))) return tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = it->path().lexically_relative(root).string();
    struct stat st {};
    lstat(it->path().c_str(), &st);
    if (S_ISLNK(st.st_mode))
      tree[rel] = "-> " + fs::read_symlink(it->path()).string();
    else if (S_ISDIR(st.st_mode))
      tree[rel] = "<folder>";
    else
      tree[rel] = ReadFile(it->path());
  }
  return tree;
}
inline String U(const std::string& s) { return Utf8ToString(s); }

// Builds a cabinet with gcab from files below `source`, named as given
// (relative to it); MSZIP-compressed when asked. True when gcab succeeded.
inline bool MakeCabinet(const fs::path& source, const fs::path& cab, const std::vector<std::string>& names,
                        bool compressed = false) {
  std::string cmd = "cd '" + source.string() + "' && gcab -c " + (compressed ? "-z '" : "'") + cab.string() + "'";
  for (const auto& n : names) cmd += " '" + n + "'";
  return std::system((cmd + " > /dev/null 2>&1").c_str()) == 0;
}

// Answers what the updater asks, and records it.
class ScriptedHost : public orv::detail::TNetUpdateHost {
 public:
  bool confirmAnswer = true;
  bool acceptPages = true;
  bool loginOk = false;
  String loginUser, loginPassword;
  std::vector<String> confirmations, informations, errors, loginCaptions;
  std::vector<std::string> pages;
  int terminated = 0;

  bool Confirm(const String& text) override {
    confirmations.push_back(text);
    return confirmAnswer;
  }
  void Inform(const String& text) override { informations.push_back(text); }
  void ShowError(const String& text) override { errors.push_back(text); }
  bool PromptLogin(const String& caption, String& user, String& password) override {
    loginCaptions.push_back(caption);
    if (!loginOk) return false;
    user = loginUser;
    password = loginPassword;
    return true;
  }
  bool ShowTextPage(bool, const std::vector<String>&, const std::string& content, bool) override {
    pages.push_back(content);
    return acceptPages;
  }
  void ShowHtmlPage(const String&) override {}
  void ShowProgress(bool) override {}
  void UpdateProgress(const String&, const String&, int, int) override {}
  void ProcessMessages() override {}
  void TerminateApplication() override { ++terminated; }
};

// Records the programs the updater starts, instead of starting them, while it lives.
class RecordedStarts {
 public:
  struct Start {
    String file;
    String parameters;
    bool wait;
  };
  RecordedStarts() {
    previous = orv::detail::SetProgramStarter([this](const String& file, const String& parameters, bool wait) {
      // A program started through a folder held open is recorded by the
      // path that folder has now.
      String started = file;
      if (StringToUtf8(file).rfind("/proc/self/fd/", 0) == 0) {
        std::error_code ec;
        const std::filesystem::path real = std::filesystem::canonical(StringToUtf8(file), ec);
        if (!ec) started = Utf8ToString(real.string());
      }
      starts.push_back({started, parameters, wait});
      return true;
    });
  }
  ~RecordedStarts() { orv::detail::SetProgramStarter(std::move(previous)); }
  RecordedStarts(const RecordedStarts&) = delete;
  RecordedStarts& operator=(const RecordedStarts&) = delete;
  // The parameters of each start of `file`.
  std::vector<String> Of(const String& file) const {
    std::vector<String> found;
    for (const Start& s : starts)
      if (s.file == file) found.push_back(s.parameters);
    return found;
  }
  std::vector<Start> starts;

 private:
  orv::detail::TProgramStarter previous;
};

// A private home for one test: HOME with a Documents folder, XDG config,
// machine registry and temp folder, all under one temporary folder; the
// current folder is the home's "app" folder.
class HomeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    home = fs::temp_directory_path() / ("orv-nu-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(home);
    fs::create_directories(home / "Documents");
    fs::create_directories(home / "tmp");
    fs::create_directories(home / "app");
    SaveEnv("HOME", home.string());
    SaveEnv("XDG_CONFIG_HOME", (home / "config").string());
    SaveEnv("ORV_REGISTRY_DIR", (home / "machine").string());
    SaveEnv("TMPDIR", (home / "tmp").string());
    oldCwd = fs::current_path();
    fs::current_path(home / "app");
  }
  void TearDown() override {
    fs::current_path(oldCwd);
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
      if (it->second.has_value) setenv(it->first.c_str(), it->second.value.c_str(), 1);
      else unsetenv(it->first.c_str());
    }
    fs::remove_all(home);
  }
  // The temp folder as the updater names it (with a trailing "/").
  fs::path Temp() const { return home / "tmp"; }
  fs::path Docs() const { return home / "Documents"; }
  fs::path App() const { return home / "app"; }

  fs::path home;
  fs::path oldCwd;

  // Sets an environment variable for this test; the old value comes back at its end.
  void SaveEnv(const char* name, const std::string& value) {
    const char* old = getenv(name);
    saved.emplace_back(name, Saved{old != nullptr, old ? old : ""});
    setenv(name, value.c_str(), 1);
  }

 private:
  struct Saved {
    bool has_value;
    std::string value;
  };
  std::vector<std::pair<std::string, Saved>> saved;
};

}  // namespace nutest

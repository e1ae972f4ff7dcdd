// Helpers of the KLX core tests: a scratch folder and the recorder program.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace klxtest {

// A fresh folder under the temporary folder, removed at the end.
class TScratchDir {
 public:
  explicit TScratchDir(const std::string& tag) {
    FPath = std::filesystem::temp_directory_path() / (tag + "-" + std::to_string(::getpid()) + "-" +
                                                      std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    std::filesystem::create_directories(FPath);
  }
  ~TScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
  const std::filesystem::path& Path() const { return FPath; }
  std::string operator/(const std::string& leaf) const { return (FPath / leaf).string(); }

 private:
  std::filesystem::path FPath;
};

// Sets an environment variable for the lifetime of the guard.
class TEnvGuard {
 public:
  TEnvGuard(const char* name, const std::string& value) : FName(name) {
    if (const char* old = std::getenv(name)) FOld = old, FHad = true;
    setenv(name, value.c_str(), 1);
  }
  ~TEnvGuard() {
    if (FHad) setenv(FName.c_str(), FOld.c_str(), 1);
    else unsetenv(FName.c_str());
  }

 private:
  std::string FName, FOld;
  bool FHad = false;
};

// The lines the recorder program wrote.
inline std::vector<std::string> RecordedLines(const std::string& file) {
  std::ifstream f(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(f, line);) lines.push_back(line);
  return lines;
}

}  // namespace klxtest

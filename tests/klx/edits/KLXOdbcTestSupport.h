// The driver manager reads ODBCSYSINI once per process: every test of this
// program that needs its files shares one private folder, with the test
// drivers' odbcinst.ini copied in when the services provide one, an empty
// system odbc.ini and an empty user file (ODBCINI) beside them.
#pragma once
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace klxtest {

inline const std::filesystem::path& OdbcFolder() {
  static const std::filesystem::path dir = [] {
    namespace fs = std::filesystem;
    const fs::path d = fs::temp_directory_path() / ("klx-odbc-" + std::to_string(::getpid()));
    fs::create_directories(d);
    if (const char* drivers = std::getenv("ORV_TEST_ODBCSYSINI"))
      fs::copy_file(fs::path(drivers) / "odbcinst.ini", d / "odbcinst.ini", fs::copy_options::overwrite_existing);
    std::ofstream(d / "odbc.ini").flush();
    std::ofstream(d / "user.ini").flush();
    ::setenv("ODBCSYSINI", d.c_str(), 1);
    ::setenv("ODBCINI", (d / "user.ini").c_str(), 1);
    std::atexit([] { std::error_code ec; std::filesystem::remove_all(OdbcFolder(), ec); });
    return d;
  }();
  return dir;
}

// Writes the system odbc.ini with these contents. The driver manager caches
// what it read by the file's time stamp, so each write moves it on.
inline void WriteOdbcIni(const std::string& text) {
  namespace fs = std::filesystem;
  static int step = 0;
  const fs::path file = OdbcFolder() / "odbc.ini";
  std::ofstream(file, std::ios::trunc) << text;
  fs::last_write_time(file, fs::file_time_type::clock::now() + std::chrono::seconds(10 * ++step));
}

}  // namespace klxtest

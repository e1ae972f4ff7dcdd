// The engine's back ends for the tests: an SQLite file made for the test, or
// the MariaDB or PostgreSQL server of scripts/services.sh through ODBC
// (skipped when its variables are missing). Each back end gets a database component named
// TESTDB and tables whose names are unique to the test process.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/DBTables.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "tests/support/Services.h"

namespace orv::test {

// The user data source the tests register for the MariaDB test server.
inline constexpr char kTestDataSource[] = "OrvEngineTest";
// The same data source under a name beyond ASCII, as the driver manager's tools write it (UTF-8).
inline constexpr char kTestDataSourceUtf8[] = "ORV\xC3\xA4UDIT \xC5\x81\xC3\xB3" "d\xC5\xBA";

inline std::string EngineEnv(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The driver manager reads ODBCSYSINI once per process: the tests read a copy
// of the services' files, each renamed into place.
inline void UseEngineOdbcFiles() {
  static bool done = false;
  if (done) return;
  done = true;
  const std::string source = EngineEnv("ORV_TEST_ODBCSYSINI");
  if (source.empty()) return;
  namespace fs = std::filesystem;
  const fs::path copy = fs::path(ORV_BINARY_DIR) / "tests/platform/data/engine-odbc";
  fs::create_directories(copy);
  for (const char* file : {"odbcinst.ini", "odbc.ini"}) {
    if (!fs::exists(fs::path(source) / file)) continue;
    const fs::path temporary = copy / (std::string(file) + "." + std::to_string(getpid()));
    fs::copy_file(fs::path(source) / file, temporary, fs::copy_options::overwrite_existing);
    fs::rename(temporary, copy / file);
  }
  setenv("ODBCSYSINI", copy.c_str(), 1);
  // A user data source on the test server, for the session's alias list.
  const fs::path userIni = copy / ("odbc-user-" + std::to_string(getpid()) + ".ini");
  FILE* f = std::fopen(userIni.c_str(), "w");
  if (f) {
    std::fprintf(f, "[%s]\nDriver=MariaDB\nSERVER=%s\nPORT=%s\nDATABASE=%s\nUSER=%s\nPASSWORD=%s\n", kTestDataSource,
                 EngineEnv("ORV_TEST_MYSQL_HOST").c_str(), EngineEnv("ORV_TEST_MYSQL_PORT").c_str(),
                 EngineEnv("ORV_TEST_MYSQL_DATABASE").c_str(), EngineEnv("ORV_TEST_MYSQL_USER").c_str(),
                 EngineEnv("ORV_TEST_MYSQL_PASSWORD").c_str());
    std::fprintf(f, "[%s]\nDriver=MariaDB\nSERVER=%s\nPORT=%s\nDATABASE=%s\nUSER=%s\nPASSWORD=%s\n", kTestDataSourceUtf8,
                 EngineEnv("ORV_TEST_MYSQL_HOST").c_str(), EngineEnv("ORV_TEST_MYSQL_PORT").c_str(),
                 EngineEnv("ORV_TEST_MYSQL_DATABASE").c_str(), EngineEnv("ORV_TEST_MYSQL_USER").c_str(),
                 EngineEnv("ORV_TEST_MYSQL_PASSWORD").c_str());
    std::fclose(f);
    setenv("ODBCINI", userIni.c_str(), 1);
  }
}

inline bool HaveMariaDb() {
  return !EngineEnv("ORV_TEST_MYSQL_PORT").empty() && !EngineEnv("ORV_TEST_ODBCSYSINI").empty();
}

inline String MariaDbConnectionString() {
  return Utf8ToString("DRIVER=MariaDB;SERVER=" + EngineEnv("ORV_TEST_MYSQL_HOST") + ";PORT=" +
                      EngineEnv("ORV_TEST_MYSQL_PORT") + ";DATABASE=" + EngineEnv("ORV_TEST_MYSQL_DATABASE") +
                      ";UID=" + EngineEnv("ORV_TEST_MYSQL_USER") + ";PWD=" + EngineEnv("ORV_TEST_MYSQL_PASSWORD"));
}

inline bool HavePostgres() {
  return !EngineEnv("ORV_TEST_PG_PORT").empty() && !EngineEnv("ORV_TEST_ODBCSYSINI").empty();
}

inline String PostgresConnectionString() {
  return Utf8ToString("DRIVER=PostgreSQL Unicode;SERVERNAME=" + EngineEnv("ORV_TEST_PG_HOST") + ";PORT=" +
                      EngineEnv("ORV_TEST_PG_PORT") + ";DATABASE=" + EngineEnv("ORV_TEST_PG_DATABASE") +
                      ";UID=" + EngineEnv("ORV_TEST_PG_USER") + ";PWD=" + EngineEnv("ORV_TEST_PG_PASSWORD"));
}

// A database of one back end ("sqlite", "mariadb", "postgres"), dropped with the tables the test made.
class TTestDatabase {
 public:
  explicit TTestDatabase(const std::string& backEnd) : FBackEnd(backEnd) {
    FDatabase = std::make_unique<TDatabase>(nullptr);
    FDatabase->SetDatabaseName(u"TESTDB");
    if (backEnd == "sqlite") {
      const auto dir = std::filesystem::path(ORV_BINARY_DIR) / "tests/platform/data/engine";
      std::filesystem::create_directories(dir);
      const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
      std::string name = std::string(info->test_suite_name()) + "-" + info->name() + "-" + std::to_string(getpid());
      for (char& c : name)
        if (c == '/') c = '_';
      FFile = (dir / (name + ".sqlite")).string();
      std::filesystem::remove(FFile);
      FDatabase->SetDriverName(u"SQLITE");
      FDatabase->Params()->Add(u"DATABASE NAME=" + Utf8ToString(FFile));
    } else {
      UseEngineOdbcFiles();
      FDatabase->SetDriverName(u"ODBC");
      FDatabase->Params()->Add(u"ODBC DSN=" + (backEnd == "postgres" ? PostgresConnectionString()
                                                                      : MariaDbConnectionString()));
    }
    FDatabase->Open();
  }
  ~TTestDatabase() {
    for (const String& table : FTables) {
      try {
        FDatabase->Execute(u"DROP TABLE " + FDatabase->Connection()->QuoteName(table));
      } catch (...) {
      }
    }
    FDatabase.reset();
    if (!FFile.empty()) std::filesystem::remove(FFile);
  }
  TDatabase& Database() { return *FDatabase; }
  bool IsServer() const { return FBackEnd != "sqlite"; }
  const std::string& BackEnd() const { return FBackEnd; }
  const std::string& File() const { return FFile; }

  // A table name of this test process, dropped at the end.
  String Table(const std::string& base) {
    const String name = Utf8ToString(base + "_" + std::to_string(getpid()));
    FTables.push_back(name);
    try {
      FDatabase->Execute(u"DROP TABLE " + FDatabase->Connection()->QuoteName(name));
    } catch (...) {
    }
    return name;
  }

 private:
  std::string FBackEnd;
  std::string FFile;
  std::unique_ptr<TDatabase> FDatabase;
  std::vector<String> FTables;
};

inline std::vector<std::string> EngineBackEnds() { return {"sqlite", "mariadb"}; }

// Skips a test of a back end whose server is missing; under CI=true the
// server must be there, so the test fails instead. Call it from SetUp.
inline void SkipWithoutBackEnd(const std::string& backEnd) {
  if (backEnd == "mariadb" && !HaveMariaDb()) ORV_SKIP_WITHOUT_SERVICE() << "no MariaDB test server";
  if (backEnd == "postgres" && !HavePostgres()) ORV_SKIP_WITHOUT_SERVICE() << "no PostgreSQL test server";
}

}  // namespace orv::test

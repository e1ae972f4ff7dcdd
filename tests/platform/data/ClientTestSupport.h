// The databases' own command-line clients for the tests: tables made and
// values read back as another program sees them, never through the engine.
// SQLite's is sqlite3 on the test's file, the servers' mariadb and psql on the
// test servers of scripts/services.sh (UTF-8 on the wire).
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "tests/platform/data/EngineTestSupport.h"

namespace orv::test {

// A table of the test database opened by the engine, in the order of
// `indexFields` when given.
inline std::unique_ptr<TTable> OpenTestTable(const String& table, const String& indexFields = String()) {
  auto t = std::make_unique<TTable>(nullptr);
  t->SetDatabaseName(u"TESTDB");
  t->SetTableName(table);
  t->SetIndexFieldNames(indexFields);
  t->Open();
  return t;
}

// Runs SQL through the back end's client and answers what it printed (rows
// as tab-separated lines without headers), the last line break removed. With
// `errorsOut`, a statement the client refuses is expected: what it printed on
// its error output goes there.
inline std::string RunClient(const TTestDatabase& db, const std::string& sql, std::string* errorsOut = nullptr) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(ORV_BINARY_DIR) / "tests/platform/data/engine";
  fs::create_directories(dir);
  static int serial = 0;
  const std::string base = (dir / ("client-" + std::to_string(getpid()) + "-" + std::to_string(++serial))).string();
  {
    std::ofstream out(base + ".sql", std::ios::binary);
    out << sql << "\n";
  }
  std::string command;
  if (db.BackEnd() == "postgres") {
    command = "PGPASSWORD='" + EngineEnv("ORV_TEST_PG_PASSWORD") + "' PGCLIENTENCODING=UTF8 psql -X -q -A -t -v ON_ERROR_STOP=1 -F '\t' -h " +
              EngineEnv("ORV_TEST_PG_HOST") + " -p " + EngineEnv("ORV_TEST_PG_PORT") + " -U " +
              EngineEnv("ORV_TEST_PG_USER") + " -d " + EngineEnv("ORV_TEST_PG_DATABASE");
  } else if (db.IsServer()) {
    command = "MYSQL_PWD='" + EngineEnv("ORV_TEST_MYSQL_PASSWORD") +
              "' mariadb --no-defaults --batch --skip-column-names --raw --default-character-set=utf8mb4 -h " +
              EngineEnv("ORV_TEST_MYSQL_HOST") + " -P " + EngineEnv("ORV_TEST_MYSQL_PORT") + " -u " +
              EngineEnv("ORV_TEST_MYSQL_USER") + " " + EngineEnv("ORV_TEST_MYSQL_DATABASE");
  } else {
    command = "sqlite3 -batch -noheader -bail -separator '\t' '" + db.File() + "'";
  }
  command += " < '" + base + ".sql' 2> '" + base + ".err'";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    ADD_FAILURE() << "cannot run " << command;
    return output;
  }
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  const int status = pclose(pipe);
  std::ifstream errors(base + ".err");
  std::stringstream err;
  err << errors.rdbuf();
  if (errorsOut)
    *errorsOut = err.str();
  else if (status != 0)
    ADD_FAILURE() << "client failed (" << status << "): " << err.str() << "\nSQL: " << sql;
  fs::remove(base + ".sql");
  fs::remove(base + ".err");
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  return output;
}

// The bytes of a text in upper-case hexadecimal, as both clients' HEX() print them.
inline std::string HexOf(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

}  // namespace orv::test

// A people table in an SQLite file made by the sqlite3 client, the client's
// own answer to a nearest-name seek, and a dataset that calls itself a
// client dataset (an in-memory one sorted by any field).
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/data/MemoryDataSet.h"
#include "platform/rtl/SysUtilsConvert.h"

class TClientDataSet : public TMemoryDataSet {
  ORV_CLASS(TClientDataSet, TMemoryDataSet)

 public:
  explicit TClientDataSet(TComponent* AOwner) : TMemoryDataSet(AOwner) {}
};

namespace orv::test {

struct TPerson {
  const char* Name;
  const char* City;
};

// Names with umlauts, an emoji and lower-case initials; IDs count from 1.
inline const std::vector<TPerson> kPeople = {
    {"Adler", "Berlin"},  {"Becker", "Hamburg"}, {"Böhm", "Köln"},     {"Meier", "Berlin"},
    {"Müller", "München"}, {"Müßig", "Bonn"},     {"Schmidt", "Hamburg"}, {"Schulz", "Köln"},
    {"Smith", "London"},  {"Zander", "Berlin"},  {"Öztürk", "Essen"},  {"😀 Lachmann", "Bremen"},
    {"adams", "Bremen"},
};

inline std::string Sqlite3(const std::string& file, const std::string& sql) {
  const std::string script = file + ".sql";
  std::ofstream(script, std::ios::binary) << sql << "\n";
  std::string output;
  FILE* pipe = popen(("sqlite3 -batch -noheader '" + file + "' < '" + script + "' 2>&1").c_str(), "r");
  char chunk[4096];
  while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, n);
  pclose(pipe);
  std::filesystem::remove(script);
  return output;
}

// PEOPLE (ID, NAME, CITY) with the indexes BYNAME and BYCITY (city, name),
// both case-insensitive, in a new file of the test's own.
inline std::string MakePeopleFile(const std::string& name) {
  const auto dir = std::filesystem::path(ORV_BINARY_DIR) / "tests/keyflow/lookup";
  std::filesystem::create_directories(dir);
  const std::string file = (dir / (std::to_string(getpid()) + "-" + name + ".sqlite")).string();
  std::filesystem::remove(file);
  std::string sql =
      "CREATE TABLE PEOPLE (ID INTEGER PRIMARY KEY, NAME VARCHAR(30), CITY VARCHAR(20));"
      "CREATE INDEX BYNAME ON PEOPLE (NAME COLLATE NOCASE);"
      "CREATE INDEX BYCITY ON PEOPLE (CITY COLLATE NOCASE, NAME COLLATE NOCASE);";
  for (std::size_t i = 0; i < kPeople.size(); ++i)
    sql += "INSERT INTO PEOPLE VALUES (" + std::to_string(i + 1) + ",'" + kPeople[i].Name + "','" + kPeople[i].City +
           "');";
  const std::string output = Sqlite3(file, sql);
  EXPECT_EQ(output, "");
  return file;
}

// The client's nearest name at or after `text` (ASCII letters folded), as
// "ID|NAME"; the ID when that name begins with the text, else 0.
inline int SqliteSeek(const std::string& file, const std::string& text) {
  const std::string row =
      Sqlite3(file, "SELECT ID || '|' || NAME FROM PEOPLE WHERE NAME >= '" + text +
                        "' COLLATE NOCASE ORDER BY NAME COLLATE NOCASE LIMIT 1;");
  if (row.empty()) return 0;
  const std::size_t bar = row.find('|');
  std::string name = row.substr(bar + 1);
  if (!name.empty() && name.back() == '\n') name.pop_back();
  auto fold = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
  };
  return fold(name).rfind(fold(text), 0) == 0 ? std::stoi(row.substr(0, bar)) : 0;
}

// The ID of the row the client's ordered search on an index of NAME that
// ignores case (its NOCASE: ASCII letters folded) finds from `text` on, ties
// by ID; 0 past the last name.
inline int SqliteNearestId(const std::string& file, const std::string& table, const std::string& text) {
  std::string quoted;
  for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  const std::string id = Sqlite3(file, "SELECT ID FROM " + table + " WHERE NAME >= '" + quoted +
                                           "' COLLATE NOCASE ORDER BY NAME COLLATE NOCASE, ID LIMIT 1;");
  return id.empty() ? 0 : std::atoi(id.c_str());
}

// The record a search on that index finds for a typed text: the row the
// client's ordered search finds when its name begins with the text once
// case-folded in every script (FoldedPrefixIds), else the first such row in
// the client's order of the index; 0 when no name does.
inline int ClientSearchId(const std::string& file, const std::string& table, const std::string& text);

// The IDs of the rows of `table` whose NAME begins with `text` once both are
// case-folded as Python folds each character (every script; "ß" kept, as
// the search keeps it), in ID order.
inline std::vector<int> FoldedPrefixIds(const std::string& file, const std::string& table, const std::string& text) {
  const std::string script = file + ".py";
  std::ofstream(script) << "import sqlite3, sys\n"
                           "fold = lambda s: ''.join(c if c in 'ß' else c.casefold() for c in s)\n"
                           "rows = sqlite3.connect(sys.argv[1]).execute('SELECT ID, NAME FROM ' + sys.argv[2]).fetchall()\n"
                           "key = fold(sys.argv[3])\n"
                           "print(' '.join(str(i) for i, n in sorted(rows) if n is not None and fold(n).startswith(key)))\n";
  std::string output;
  FILE* pipe = popen(("/usr/bin/python3 '" + script + "' '" + file + "' " + table + " '" + text + "'").c_str(), "r");
  char chunk[4096];
  while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, n);
  pclose(pipe);
  std::filesystem::remove(script);
  std::vector<int> ids;
  for (std::size_t pos = 0; pos < output.size();) {
    const std::size_t end = output.find_first_of(" \n", pos);
    if (end > pos) ids.push_back(std::atoi(output.substr(pos, end - pos).c_str()));
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return ids;
}

inline int ClientSearchId(const std::string& file, const std::string& table, const std::string& text) {
  const std::vector<int> matching = FoldedPrefixIds(file, table, text);
  auto matches = [&](int id) { return std::find(matching.begin(), matching.end(), id) != matching.end(); };
  if (const int nearest = SqliteNearestId(file, table, text); matches(nearest)) return nearest;
  std::istringstream order(Sqlite3(file, "SELECT ID FROM " + table + " ORDER BY NAME COLLATE NOCASE, ID;"));
  for (int id; order >> id;)
    if (matches(id)) return id;
  return 0;
}

inline void FillClientDataSet(TClientDataSet& ds) {
  ds.FieldDefs().Add(u"ID", ftInteger);
  ds.FieldDefs().Add(u"NAME", ftString, 30);
  ds.FieldDefs().Add(u"CITY", ftString, 20);
  ds.Open();
  for (std::size_t i = 0; i < kPeople.size(); ++i) {
    ds.Append();
    ds.FieldByName(u"ID")->SetAsInteger(static_cast<int>(i + 1));
    ds.FieldByName(u"NAME")->SetAsString(Utf8ToString(kPeople[i].Name));
    ds.FieldByName(u"CITY")->SetAsString(Utf8ToString(kPeople[i].City));
    ds.Post();
  }
}

}  // namespace orv::test

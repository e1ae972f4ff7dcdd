// Key search, walks and bookmarks over a text index of a table the sqlite3
// client made. On the index that ignores case (SQLite's NOCASE, folding ASCII
// letters only) every answer is the client's own: its walk of the index, and
// the row its ordered search from the text finds. On the case-sensitive one
// (code-point order in the file) the answers are the engine's collation's,
// which puts accents, ß, ligatures, hyphens and apostrophes otherwise, as a
// sort of all rows by it gives. A table whose filter makes the engine read
// and sort every row itself answers the same.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/data/DBEngine.h"
#include "platform/data/DBTables.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/UnicodeCase.h"
#include "tests/platform/data/ClientTestSupport.h"

using orv::test::RunClient;
using orv::test::TTestDatabase;

namespace {

// Case and accent forms, ß and ss, umlauts at the start, ligatures, signs
// the collation passes over or puts before the digits, emoji, equal keys,
// ASCII texts beside others that begin alike, Nulls.
const char* const kNamesTextSeek[] = {
    "Öztürk", "Ozean",   "oz",     "OZ",     "öz",     "Oz-Bar", "O'Brien", "Müller", "Mueller", "muller",
    "MÜLLER", "Mull",    "Straße", "Strasse", "STRASSE", "Strase", "ß",      "ss",     "Schmidt", "schmidt",
    "Schmidt", "Zoë",    "Zoe",    "zoe",    "Émile",  "Emile",  "emile",   "e",      "E",       "",
    "  x",    "a:b",     "a_b",    "a0",     "a b",    "a-b",    "ab",      "A~",     "a{",      "\xF0\x9F\x98\x80",
    ("\xF0\x9F\x98\x80" "a"), "中文", "Ab\xC2\xB9", "ab1", "Æsop", "Aesop", "aesop", "œuvre", "oeuvre", "12",
    "1-2",    "1 2",     "10",     "9",      "Z",      "z",      "zz",      "a\x7F",  "Ω",       "ÿ"};

const char* const kProbes[] = {"",   "a",  "A",   "ö",   "Ö",    "öz",   "Oz",     "o",      "m",   "mü",  "Mu",
                               "mul", "st", "str", "straß", "stras", "strasse", "sch", "z",   "zo",  "zoë", "ZOE",
                               "é",  "e",  "ae",  "æ",   "oe",   "1",    "1-",     "10",     "2",   "a:",  "a_",
                               "a ", "~",  "\xF0\x9F\x98\x80", "中", "\xEF\xBF\xBF", "zzz", "-", "'", "ab\xC2\xB9",
                               "a\x7F", "Ω", "ÿ", "ÿz", "Ÿ"};

struct TRowOf {
  Int64 Id;
  std::optional<String> Name;
};

class TextSeekTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    FDb = std::make_unique<TTestDatabase>("sqlite");
    FName = FDb->Table("SEEK");
    const std::string table = StringToUtf8(FName);
    std::string sql = "CREATE TABLE \"" + table + "\" (ID INTEGER PRIMARY KEY, NAME VARCHAR(30), N INTEGER);\n";
    Int64 id = 0;
    for (const char* name : kNamesTextSeek) {
      std::string quoted;
      for (const char* p = name; *p; ++p) quoted += *p == '\'' ? std::string("''") : std::string(1, *p);
      sql += "INSERT INTO \"" + table + "\" (ID, NAME, N) VALUES (" + std::to_string(++id) + ", '" + quoted + "', 1);\n";
      FRows.push_back({id, Utf8ToString(name)});
    }
    for (int i = 0; i < 2; ++i) {
      sql += "INSERT INTO \"" + table + "\" (ID, N) VALUES (" + std::to_string(++id) + ", 2);\n";
      FRows.push_back({id, std::nullopt});
    }
    sql += "CREATE INDEX \"" + table + "_CI\" ON \"" + table + "\" (NAME COLLATE NOCASE);\n";
    sql += "CREATE INDEX \"" + table + "_CS\" ON \"" + table + "\" (NAME);\n";
    RunClient(*FDb, sql);
    if (!NoCase()) {
      std::stable_sort(FRows.begin(), FRows.end(), [this](const TRowOf& a, const TRowOf& b) { return Before(a, b); });
      return;
    }
    // The client's walk of its index, and its ordered search from each probe:
    // the first row at or after it, and whether that row's name equals it.
    const std::string quotedTable = "\"" + table + "\"";
    std::string queries = "SELECT group_concat(ID, ' ') FROM (SELECT ID FROM " + quotedTable +
                          " ORDER BY NAME COLLATE NOCASE, ID);\n";
    for (const String& probe : Probes())
      queries += "SELECT coalesce((SELECT ID || ' ' || (NAME = " + Literal(probe) + " COLLATE NOCASE) FROM " +
                 quotedTable + " WHERE NAME >= " + Literal(probe) +
                 " COLLATE NOCASE ORDER BY NAME COLLATE NOCASE, ID LIMIT 1), '0 0');\n";
    std::istringstream answers(RunClient(*FDb, queries));
    std::string line;
    std::getline(answers, line);
    std::istringstream walk(line);
    std::vector<TRowOf> ordered;
    for (Int64 id; walk >> id;) ordered.push_back(FRows.at(static_cast<std::size_t>(id - 1)));
    ASSERT_EQ(ordered.size(), FRows.size());
    FRows = std::move(ordered);
    for (const String& probe : Probes()) {
      ASSERT_TRUE(std::getline(answers, line));
      std::istringstream found(line);
      Int64 id = 0;
      int equal = 0;
      found >> id >> equal;
      FClientSeek[probe] = {id, equal != 0};
    }
  }

  static std::vector<String> Probes() {
    std::vector<String> probes;
    for (const char* p : kProbes) probes.push_back(Utf8ToString(p));
    for (const char* p : kNamesTextSeek) probes.push_back(Utf8ToString(p));
    return probes;
  }

  static std::string Literal(const String& text) {
    std::string quoted = "'";
    for (char c : StringToUtf8(text)) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
  }

  bool NoCase() const { return GetParam(); }

  bool Before(const TRowOf& a, const TRowOf& b) const {
    if (a.Name.has_value() != b.Name.has_value()) return !a.Name.has_value();
    if (a.Name) {
      const int c = EngineCompareText(*a.Name, *b.Name, NoCase());
      if (c != 0) return c < 0;
    }
    return a.Id < b.Id;
  }

  std::unique_ptr<TTable> Open(bool sortedHere = false) {
    auto t = std::make_unique<TTable>(nullptr);
    t->SetDatabaseName(u"TESTDB");
    t->SetTableName(FName);
    t->SetIndexName(FName + (NoCase() ? u"_CI" : u"_CS"));
    if (sortedHere) {
      // A filter makes the engine read every row and sort it itself.
      t->SetOnFilterRecord([](TDataSet*, bool& accept) { accept = true; });
      t->SetFiltered(true);
    }
    t->Open();
    return t;
  }

  static Int64 Id(TDataSet& t) { return t.FieldByName(u"ID")->GetAsInteger(); }

  // The position of the first row at or after a text in the index's order; -1 past the last.
  long Nearest(const String& text) const {
    if (NoCase()) {
      const Int64 id = FClientSeek.at(text).first;
      for (std::size_t i = 0; i < FRows.size(); ++i)
        if (FRows[i].Id == id) return static_cast<long>(i);
      return -1;
    }
    for (std::size_t i = 0; i < FRows.size(); ++i)
      if (FRows[i].Name && EngineCompareText(*FRows[i].Name, text, NoCase()) >= 0) return static_cast<long>(i);
    return -1;
  }

  std::unique_ptr<TTestDatabase> FDb;
  String FName;
  std::vector<TRowOf> FRows;  // in the index's order
  // The client's answer to each probe: the row found (0: none), and whether its name equals the probe.
  std::map<String, std::pair<Int64, bool>> FClientSeek;
};

std::vector<Int64> Walk(TDataSet& t, bool back) {
  std::vector<Int64> ids;
  if (back)
    for (t.Last(); !t.GetBOF(); t.Prior()) ids.insert(ids.begin(), t.FieldByName(u"ID")->GetAsInteger());
  else
    for (t.First(); !t.GetEOF(); t.Next()) ids.push_back(t.FieldByName(u"ID")->GetAsInteger());
  return ids;
}

TEST_P(TextSeekTest, WalksInTheCollationsOrderBothWays) {
  std::vector<Int64> expected;
  for (const TRowOf& r : FRows) expected.push_back(r.Id);
  auto t = Open();
  auto sorted = Open(true);
  EXPECT_EQ(Walk(*t, false), expected);
  EXPECT_EQ(Walk(*t, true), expected);
  EXPECT_EQ(Walk(*sorted, false), expected);
}

TEST_P(TextSeekTest, KeySearchLandsWhereTheCollationPutsTheText) {
  auto t = Open();
  auto sorted = Open(true);
  for (const String& probe : Probes()) {
    SCOPED_TRACE(StringToUtf8(probe));
    const long at = Nearest(probe);
    // Past every text the last record is the nearest.
    const Int64 nearest = at < 0 ? FRows.back().Id : FRows[at].Id;
    for (TTable* table : {t.get(), sorted.get()}) {
      table->FindNearest({TDataValue(probe)});
      EXPECT_EQ(Id(*table), nearest);
      table->SetKey();
      table->FieldByName(u"NAME")->SetAsString(probe);
      table->GotoNearest();
      EXPECT_EQ(Id(*table), nearest);
      const bool equal = NoCase() ? FClientSeek.at(probe).second
                                  : at >= 0 && EngineCompareText(*FRows[at].Name, probe, false) == 0;
      EXPECT_EQ(table->FindKey({TDataValue(probe)}), equal);
      if (equal) {
        EXPECT_EQ(Id(*table), nearest);
      }
    }
    // From the row found the walk goes on in the collation's order both ways.
    if (at < 0) continue;
    t->FindNearest({TDataValue(probe)});
    for (long i = at + 1; i < std::min<long>(at + 4, static_cast<long>(FRows.size())); ++i) {
      t->Next();
      EXPECT_EQ(Id(*t), FRows[i].Id);
    }
    t->FindNearest({TDataValue(probe)});
    for (long i = at - 1; i >= std::max<long>(at - 3, 0); --i) {
      t->Prior();
      EXPECT_EQ(Id(*t), FRows[i].Id);
    }
  }
}

// A search for the first record whose name begins with a text, case ignored
// in every script, finds the first such row in the index's order, on the
// index that folds ASCII letters only as well: "ö" finds "Öztürk" or "öz"
// wherever their forms stand there.
TEST_P(TextSeekTest, LocateFindsTheFirstRowBeginningWithTheTextInAnyCase) {
  auto t = Open();
  auto sorted = Open(true);
  std::vector<String> probes = Probes();
  for (const char* extra : {"ÖZ", "öZt", "mÜ", "MÜLL", "ÉM", "ω", "ZOË", "straSSE", "STRAß", "ÆS", "ŒU", "中文"})
    probes.push_back(Utf8ToString(extra));
  for (const String& probe : probes) {
    SCOPED_TRACE(StringToUtf8(probe));
    Int64 expected = 0;
    for (const TRowOf& r : FRows)
      if (r.Name && StartsWithFolded(*r.Name, probe)) {
        expected = r.Id;
        break;
      }
    for (TTable* table : {t.get(), sorted.get()}) {
      table->First();
      EXPECT_EQ(table->Locate(u"NAME", TDataValue(probe), TLocateOptions{loCaseInsensitive, loPartialKey}),
                expected != 0);
      if (expected) {
        EXPECT_EQ(Id(*table), expected);
      }
    }
  }
}

TEST_P(TextSeekTest, BookmarksFindTheirRowsAndCompareByTheOrder) {
  auto t = Open();
  std::vector<std::pair<TBookmark, std::size_t>> marks;
  for (const char* name : {"Öztürk", "ss", "a-b", "Zoë", "\xF0\x9F\x98\x80"}) {
    t->FindNearest({TDataValue(Utf8ToString(name))});
    const auto at = static_cast<std::size_t>(Nearest(Utf8ToString(name)));
    ASSERT_EQ(Id(*t), FRows[at].Id);
    marks.emplace_back(t->GetBookmark(), at);
  }
  for (const auto& [mark, at] : marks) {
    t->First();
    t->GotoBookmark(mark);
    EXPECT_EQ(Id(*t), FRows[at].Id);
    EXPECT_EQ(t->GetRecNo(), static_cast<int>(at) + 1);
    for (const auto& [other, otherAt] : marks) {
      const int expected = at < otherAt ? -1 : at > otherAt ? 1 : 0;
      EXPECT_EQ(t->CompareBookmarks(mark, other), expected);
    }
  }
}

TEST_P(TextSeekTest, RowsWrittenSinceTheLastSearchAreFound) {
  auto t = Open();
  t->FindNearest({TDataValue(String(u"Öza"))});
  // Another program adds a row that sorts before every other from "Öza" on.
  RunClient(*FDb, "INSERT INTO \"" + StringToUtf8(FName) + "\" (ID, NAME) VALUES (900, 'Öza')");
  t->FindNearest({TDataValue(String(u"Öza"))});
  EXPECT_EQ(Id(*t), 900);
  // And this connection one before "Müller".
  t->Append();
  t->FieldByName(u"ID")->SetAsInteger(901);
  t->FieldByName(u"NAME")->SetAsString(u"Mül");
  t->Post();
  t->FindNearest({TDataValue(String(u"mül"))});
  EXPECT_EQ(Id(*t), 901);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextSeekTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "CaseInsensitive" : "CaseSensitive"; });

}  // namespace

namespace {

// A search for a text, case ignored, over a table without an index on the
// name, among values the file holds that are not plain texts: a number in
// the text column, a text holding a NUL, bytes that are not UTF-8 (read as
// the replacement character), a blob, characters beyond the basic plane. Each probe
// finds the first row, by ID, whose name as the field reads it begins with
// (equals) the probe once both are folded.
TEST(TextLocateTest, FindsTheFirstMatchAmongValuesThatAreNotPlainTexts) {
  TTestDatabase db("sqlite");
  const String name = db.Table("LOCATE");
  const std::string table = "\"" + StringToUtf8(name) + "\"";
  RunClient(db, "CREATE TABLE " + table + " (ID INTEGER PRIMARY KEY, NAME VARCHAR(30));\n"
                "INSERT INTO " + table + " VALUES (1, NULL), (2, 'Zebras'), (3, 'ZEBRA'), (4, 42), (5, 4.5), "
                "(6, 'ab' || char(0) || 'CD'), (7, CAST(X'41C328' AS TEXT)), (8, 'a smile'), "
                "(9, '\xF0\x9F\x98\x80 smile'), (10, '\xE2\x84\xAA" "elvin'), (11, '\xC3\x84rger'), (12, 'Ab'), "
                "(13, X'717569');\n");
  TTable t(nullptr);
  t.SetDatabaseName(u"TESTDB");
  t.SetTableName(name);
  t.Open();
  struct TCase {
    String Probe;
    bool Partial;
    Int64 Found;  // 0: none
  } const cases[] = {
      {u"zebra", true, 2},
      {u"zebra", false, 3},
      {u"zebras", false, 2},
      {u"zebrass", true, 0},
      {u"4", true, 4},
      {u"42", false, 4},
      {u"4.", true, 5},
      {u"AB", true, 6},
      {String(u"AB\0c", 4), true, 6},
      {String(u"ab\0cd", 5), false, 6},
      {u"ab", false, 12},
      {u"a\uFFFD(", false, 7},
      {u"\U0001F600 S", true, 9},
      {u"\U0001F600", false, 0},
      {u"kel", true, 10},
      {u"\u212A" u"ELVIN", false, 10},
      {u"\u00E4R", true, 11},
      {u"\u00C4rgerlich", true, 0},
      {u"QU", true, 13},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Probe) + (c.Partial ? " (begins)" : " (equals)"));
    t.First();
    TLocateOptions options{loCaseInsensitive};
    if (c.Partial) options.Include(loPartialKey);
    EXPECT_EQ(t.Locate(u"NAME", TDataValue(c.Probe), options), c.Found != 0);
    if (c.Found) {
      EXPECT_EQ(t.FieldByName(u"ID")->GetAsInteger(), c.Found);
    }
  }
}

}  // namespace

// The test a search on a code-point index uses to find the texts it keeps
// out of the collation's order answers as the GLOB over the characters kept
// in order (with a NUL anywhere out of order) does, for every ASCII character
// at either end and inside a text, texts beyond ASCII, numbers and Null.
TEST(TextSeekOutOfOrder, TheTestAnswersAsTheCharacterClassDoes) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("orv-out-of-order-" + std::to_string(getpid()) + ".db");
  std::filesystem::remove(file);
  {
    auto db = OpenSqliteConnection(Utf8ToString(file.string()), true);
    db->Execute(u"CREATE TABLE T (V)");
    auto insert = db->Prepare(u"INSERT INTO T VALUES (?)");
    const auto add = [&](const TDataValue& v) {
      insert->Reset();
      insert->Bind(1, v);
      insert->Step();
    };
    for (Char c = 0; c < 0x80; ++c)
      for (const String& text : {String(1, c), u"ab" + String(1, c), String(1, c) + u"12", u"x" + String(1, c) + u"y"})
        add(TDataValue(text));
    for (const char16_t* text : {u"", u"Müller", u"Жук", u"中文", u"\U0001F600", u"a b/c.d,e", u"\u212Aelvin"})
      add(TDataValue(String(text)));
    for (const TDataValue& v : {TDataValue(Int64{-5}), TDataValue(Int64{42}), TDataValue(1.5e20), TDataValue(0.25),
                                TDataValue()})
      add(v);
    // The characters kept in order: the controls and blanks to "&", "(" to ",", ".", "/", the digits, and
    // the ASCII letters where case is ignored.
    for (const int letters : {0, 1}) {
      SCOPED_TRACE(letters);
      const String pattern = String(u"*[^") + Char(1) + u"-&(-,./0-9" + (letters ? u"A-Za-z" : u"") + u"]*";
      auto check = db->Prepare(u"SELECT quote(V), orv_out_of_order(V, " + IntToStr(letters) +
                               u"), (V GLOB ? OR instr(V, char(0)) > 0) FROM T");
      check->Bind(1, TDataValue(pattern));
      int rows = 0;
      while (check->Step()) {
        ++rows;
        EXPECT_EQ(check->Column(1).IsNull(), check->Column(2).IsNull()) << StringToUtf8(check->Column(0).Str());
        if (!check->Column(2).IsNull()) {
          EXPECT_EQ(check->Column(1).Int(), check->Column(2).Int()) << StringToUtf8(check->Column(0).Str());
        }
      }
      EXPECT_EQ(rows, 4 * 0x80 + 7 + 5);
    }
  }
  std::filesystem::remove(file);
}

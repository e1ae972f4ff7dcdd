// The record search: the text and memo matches, the search on the in-memory
// dataset (from the first record or after the current one, numbers, memos
// with rich text, what stays when nothing is found), on SQLite tables the
// sqlite3 client made, each search checked against the same search written
// in SQL and run by the client, and the seeks on a Keyflow table's index.
#include "keyflow/common/Kflocate.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "keyflow/common/Kftable.h"
#include "platform/data/DBTables.h"
#include "platform/data/MemoryDataSet.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/win/WinUser.h"

namespace {

TEST(KfMatchText, MatchesWholeStartOrAnywhere) {
  struct Case {
    const char16_t* Text;
    const char16_t* Key;  // as the engine hands it: upper case unless case-sensitive
    TkfLocateMatchType Type;
    bool CaseSensitive;
    bool Expected;
  };
  const Case cases[] = {
      {u"abc", u"ab", mtExactMatch, true, false},
      {u"abc", u"ab", mtPartialMatchStart, true, true},
      {u"abc", u"bc", mtPartialMatchStart, true, false},
      {u"abc", u"bc", mtPartialMatchAny, true, true},
      {u"ab", u"abc", mtPartialMatchStart, true, false},
      {u"aB", u"AB", mtExactMatch, false, true},
      {u"aB", u"Ab", mtExactMatch, true, false},
      {u"Straße", u"STRASSE", mtExactMatch, false, false},
      {u"Ärger", u"ÄR", mtPartialMatchStart, false, true},
      {u"größe", u"ÖSS", mtPartialMatchAny, false, false},
      {u"größe", u"RÖ", mtPartialMatchAny, false, true},
      {u"ÿ", u"Ÿ", mtExactMatch, false, true},
      {u"Eis 🍦 am Stiel", u"🍦 AM", mtPartialMatchAny, false, true},
      {u"Eis 🍦", u"🍧", mtPartialMatchAny, false, false},
      // An empty key matches an empty text exactly, and nothing partially.
      {u"", u"", mtExactMatch, false, true},
      {u"x", u"", mtExactMatch, false, false},
      {u"x", u"", mtPartialMatchStart, false, false},
      {u"x", u"", mtPartialMatchAny, true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kfMatchText(c.Text, c.Key, c.Type, c.CaseSensitive), c.Expected)
        << StringToUtf8(c.Text) << " / " << StringToUtf8(c.Key) << " type " << c.Type;
}

// The records of the searches on the in-memory dataset, in their order.
struct TRow {
  int Id;
  const char16_t* Name;
  const char16_t* Price;  // nullptr: Null
  const char16_t* Note;
};

const TRow kRows[] = {
    {1, u"Adler", u"1,5", u"first note"},
    {2, u"abc", u"20", u"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Hello {\\b bold} world\\par}"},
    {3, u"", nullptr, u""},
    {4, u"aB", u"2,25", u"Die Größe zählt"},
    {5, u"Ärger über 🍦", u"1,5", u"Eis 🍦 am Stiel"},
    {6, u"ABC", u"-3", u"the rtf word in plain text"},
    {7, u"xabcx", u"1,49", u"hello bold"},
};

class LocateInMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    SetModalAnswerer([this](const TModalRequest& r) {
      Messages.push_back(r.Text);
      return IDOK;
    });
    Table = std::make_unique<TMemoryDataSet>(nullptr);
    Table->FieldDefs().Add(u"ID", ftInteger);
    Table->FieldDefs().Add(u"NAME", ftString, 40);
    Table->FieldDefs().Add(u"PRICE", ftFloat);
    Table->FieldDefs().Add(u"NOTE", ftMemo);
    Table->Open();
    for (const TRow& r : kRows) {
      Table->Append();
      Table->FieldByName(u"ID")->SetAsInteger(r.Id);
      Table->FieldByName(u"NAME")->SetAsString(r.Name);
      if (r.Price) Table->FieldByName(u"PRICE")->SetAsString(r.Price);
      Table->FieldByName(u"NOTE")->SetAsString(r.Note);
      Table->Post();
    }
  }
  void TearDown() override { SetModalAnswerer(nullptr); }

  int Id() const { return Table->FieldByName(u"ID")->GetAsInteger(); }
  void GoTo(int id) {
    ASSERT_TRUE(Table->Locate(u"ID", TDataValue(id)));
  }

  std::vector<String> Messages;
  std::unique_ptr<TMemoryDataSet> Table;
};

// Each search starts on record `From`; `Found` is the record it lands on,
// 0 when it finds none (and stays on `From`).
struct TSearch {
  int From;
  bool FromBeginning;
  const char16_t* Field;
  const char16_t* Value;
  TkfLocateMatchType Type;
  bool CaseSensitive;
  int Found;
};

TEST_F(LocateInMemory, FindsTheFirstMatchingRecord) {
  const TSearch searches[] = {
      // Whole text, start, anywhere; the case ignored or not.
      {7, true, u"NAME", u"ab", mtExactMatch, false, 4},
      {7, true, u"NAME", u"ab", mtExactMatch, true, 0},
      {7, true, u"NAME", u"ab", mtPartialMatchStart, true, 2},
      {1, true, u"NAME", u"AB", mtPartialMatchStart, true, 6},
      {1, true, u"NAME", u"bc", mtPartialMatchAny, true, 2},
      {1, true, u"NAME", u"BC", mtPartialMatchAny, false, 2},
      {1, true, u"NAME", u"Ab", mtExactMatch, false, 4},
      {1, true, u"NAME", u"Ab", mtExactMatch, true, 0},
      {1, true, u"NAME", u"ärger", mtPartialMatchStart, false, 5},
      {1, true, u"NAME", u"ärger", mtPartialMatchStart, true, 0},
      {1, true, u"NAME", u"🍦", mtPartialMatchAny, true, 5},
      // The first record itself is tested from the beginning.
      {6, true, u"NAME", u"adler", mtExactMatch, false, 1},
      // An empty value finds the first empty text exactly.
      {1, true, u"NAME", u"", mtExactMatch, false, 3},
      {1, true, u"NAME", u"", mtPartialMatchAny, false, 0},
      // After the current record: a current match is passed over.
      {2, false, u"NAME", u"abc", mtExactMatch, false, 6},
      {6, false, u"NAME", u"abc", mtPartialMatchAny, false, 7},
      {7, false, u"NAME", u"abc", mtPartialMatchAny, false, 0},
      {1, false, u"NAME", u"adler", mtExactMatch, false, 0},
      // Numbers: an exact value compares as a number, other kinds as text.
      {7, true, u"PRICE", u"1,50", mtExactMatch, false, 1},
      {1, false, u"PRICE", u"1,50", mtExactMatch, false, 5},
      {1, true, u"PRICE", u"-3,0", mtExactMatch, false, 6},
      {1, true, u"PRICE", u"1,5x", mtExactMatch, false, 0},
      {1, true, u"PRICE", u"abc", mtExactMatch, false, 0},
      {1, true, u"PRICE", u"1,4", mtPartialMatchStart, false, 7},
      {1, true, u"PRICE", u"25", mtPartialMatchAny, false, 4},
      {1, true, u"PRICE", u"", mtExactMatch, false, 3},
      // Memos: their text; rich text as a reader sees it; an empty value matches none.
      {1, true, u"NOTE", u"größe", mtPartialMatchAny, false, 4},
      {1, true, u"NOTE", u"Größe", mtPartialMatchAny, true, 4},
      {1, true, u"NOTE", u"größe", mtPartialMatchAny, true, 0},
      {1, true, u"NOTE", u"bold world", mtPartialMatchAny, false, 2},
      {1, true, u"NOTE", u"rtf", mtPartialMatchAny, false, 6},
      {1, true, u"NOTE", u"hello", mtPartialMatchStart, false, 2},
      {2, false, u"NOTE", u"hello", mtPartialMatchStart, false, 7},
      {1, true, u"NOTE", u"hello bold", mtExactMatch, false, 7},
      {1, true, u"NOTE", u"🍦 am", mtPartialMatchAny, false, 5},
      {1, true, u"NOTE", u"", mtExactMatch, false, 0},
  };
  for (const TSearch& s : searches) {
    GoTo(s.From);
    const bool found = kfLocateRecord(s.FromBeginning, Table.get(), s.Field, s.Value, s.Type, s.CaseSensitive, false);
    EXPECT_EQ(found, s.Found != 0) << StringToUtf8(s.Field) << " " << StringToUtf8(s.Value) << " from " << s.From;
    EXPECT_EQ(Id(), s.Found ? s.Found : s.From)
        << StringToUtf8(s.Field) << " " << StringToUtf8(s.Value) << " from " << s.From;
    // Every search ends with the dataset's controls working and the usual cursor.
    EXPECT_FALSE(Table->ControlsDisabled());
    if (Screen) {
      EXPECT_EQ(Screen->GetCursor(), crDefault);
    }
  }
  EXPECT_TRUE(Messages.empty());
}

TEST_F(LocateInMemory, AMissingFieldIsToldAndNothingMoves) {
  GoTo(4);
  EXPECT_FALSE(kfLocateRecord(true, Table.get(), u"NOPE", u"x", mtExactMatch, false, false));
  EXPECT_EQ(Id(), 4);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0], u"Field NOPE not found.");
}

TEST_F(LocateInMemory, TheDataSetsLocateAnswersWhenAsked) {
  // The dataset's own Locate takes the value as given, its case folded by the dataset.
  GoTo(7);
  EXPECT_TRUE(kfLocateRecord(true, Table.get(), u"NAME", u"AB", mtPartialMatchStart, false, true));
  EXPECT_EQ(Id(), 2);
  GoTo(7);
  EXPECT_FALSE(kfLocateRecord(true, Table.get(), u"NAME", u"zz", mtExactMatch, false, true));
  EXPECT_EQ(Id(), 7);
  // Anywhere in the text is beyond it: the records are read.
  EXPECT_TRUE(kfLocateRecord(true, Table.get(), u"NAME", u"Xab", mtPartialMatchAny, false, true));
  EXPECT_EQ(Id(), 7);
}

TEST_F(LocateInMemory, ARecordBeingEditedIsPostedFirst) {
  GoTo(3);
  Table->Edit();
  Table->FieldByName(u"NAME")->SetAsString(u"Zebra");
  EXPECT_TRUE(kfLocateRecord(true, Table.get(), u"NAME", u"zeb", mtPartialMatchStart, false, false));
  EXPECT_EQ(Table->GetState(), dsBrowse);
  EXPECT_EQ(Id(), 3);
}

TEST_F(LocateInMemory, LocateValueTakesTheCurrentRecordWhenItHoldsTheValue) {
  struct Case {
    int From;
    const char16_t* Value;
    TkfLocateMatchType Type;
    bool CaseSensitive;
    int Found;
  };
  const Case cases[] = {
      {6, u"abc", mtExactMatch, false, 6},  // the current record, though record 2 comes first
      {6, u"abc", mtExactMatch, true, 2},
      {6, u"ab", mtPartialMatchStart, false, 2},
      {1, u"ärger", mtPartialMatchStart, false, 5},
      {1, u"nichts", mtPartialMatchAny, false, 0},
  };
  for (const Case& c : cases) {
    GoTo(c.From);
    EXPECT_EQ(kfLocateValue(Table.get(), c.Value, u"NAME", c.Type, c.CaseSensitive), c.Found != 0)
        << StringToUtf8(c.Value);
    EXPECT_EQ(Id(), c.Found ? c.Found : c.From) << StringToUtf8(c.Value);
  }
  // An empty dataset has no current record to hold an empty value.
  Table->EmptyDataSet();
  EXPECT_FALSE(kfLocateValue(Table.get(), u"", u"NAME", mtExactMatch, false));
}

TEST(KfMatchMemo, ReadsRichTextThroughTheControlOnly) {
  TMemoryDataSet t(nullptr);
  t.FieldDefs().Add(u"NOTE", ftMemo);
  t.Open();
  t.Append();
  t.FieldByName(u"NOTE")->SetAsString(u"{\\rtf1\\ansi Gr\\'fc\\'dfe {\\i aus} K\\'f6ln\\par}");
  t.Post();
  TField* note = t.FieldByName(u"NOTE");
  TRichEdit edit(nullptr);
  EXPECT_TRUE(kfMatchMemo(note, u"GRÜßE AUS KÖLN", &edit, false, mtPartialMatchStart));
  EXPECT_TRUE(kfMatchMemo(note, u"aus Köln", &edit, true, mtPartialMatchAny));
  EXPECT_FALSE(kfMatchMemo(note, u"aus Köln", nullptr, true, mtPartialMatchAny));
  EXPECT_TRUE(kfMatchMemo(note, u"\\RTF1", nullptr, false, mtPartialMatchAny));
  EXPECT_FALSE(kfMatchMemo(note, u"\\RTF1", &edit, false, mtPartialMatchAny));
  // Plain text given a control stays as it is, emoji and all.
  t.Edit();
  note->SetAsString(u"Eis 🍦");
  t.Post();
  EXPECT_TRUE(kfMatchMemo(note, u"EIS 🍦", &edit, false, mtExactMatch));
  EXPECT_FALSE(kfMatchMemo(note, u"", &edit, false, mtExactMatch));
}

// --- SQLite tables made by the sqlite3 client

std::string Sqlite3(const std::string& file, const std::string& sql) {
  const std::string script = file + ".sql";
  std::ofstream(script, std::ios::binary) << sql << "\n";
  std::string output;
  FILE* pipe = popen(("sqlite3 -batch -noheader '" + file + "' < '" + script + "' 2>&1").c_str(), "r");
  if (!pipe) return "no sqlite3";
  char chunk[4096];
  while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, n);
  pclose(pipe);
  std::filesystem::remove(script);
  return output;
}

class LocateInSqlite : public ::testing::Test {
 protected:
  void SetUp() override {
    SetModalAnswerer([this](const TModalRequest& r) {
      Messages.push_back(r.Text);
      return IDOK;
    });
    const auto dir = std::filesystem::path(ORV_BINARY_DIR) / "tests/keyflow/common/locate";
    std::filesystem::create_directories(dir);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    File = (dir / (std::string(info->name()) + "-" + std::to_string(getpid()) + ".sqlite")).string();
    std::filesystem::remove(File);
    const std::string made = Sqlite3(File,
                                     "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(40), PRICE FLOAT, NOTE TEXT);"
                                     "CREATE INDEX BYNAME ON T (NAME COLLATE NOCASE);"
                                     "INSERT INTO T VALUES"
                                     "(1,'Müller',1.5,'Grüße aus Köln'),"
                                     "(2,'müller',2.25,'ÄRGER mit 🐛'),"
                                     "(3,'Mueller',NULL,''),"
                                     "(4,'Möller',1.5,'Ärger am Main'),"
                                     "(5,'Eis 🍦 am Stiel',20,'kein Ärger'),"
                                     "(6,'Straße',0.75,'die Straße'),"
                                     "(7,'',3,'🍦'),"
                                     "(8,'MÖLLER 🍦',-1,'müller'),"
                                     "(9,'ab',1,'x'),"
                                     "(10,'Ab',1.50,'AB');");
    ASSERT_EQ(made, "");
  }
  void TearDown() override {
    SetModalAnswerer(nullptr);
    std::filesystem::remove(File);
  }

  template <typename TTableClass = TTable>
  std::unique_ptr<TTableClass> Open(const String& indexName = String()) {
    auto t = std::make_unique<TTableClass>(nullptr);
    t->SetDatabaseName(Utf8ToString(File));
    t->SetTableName(u"T");
    if (!indexName.empty()) t->SetIndexName(indexName);
    t->Open();
    return t;
  }

  // The first ID after `from` (from the first when 0) that the condition selects, in ID order; 0 for none.
  int SqlFirst(int from, const std::string& where) {
    const std::string out =
        Sqlite3(File, "SELECT ID FROM T WHERE ID > " + std::to_string(from) + " AND (" + where + ") ORDER BY ID LIMIT 1;");
    return out.empty() ? 0 : std::atoi(out.c_str());
  }

  std::vector<String> Messages;
  std::string File;
};

TEST_F(LocateInSqlite, AgreesWithTheSameSearchInSql) {
  struct Case {
    int From;  // 0: from the first record
    const char16_t* Field;
    const char16_t* Value;
    TkfLocateMatchType Type;
    bool CaseSensitive;
    const char* Sql;  // the same search as a condition
  };
  const Case cases[] = {
      {0, u"NAME", u"Müller", mtExactMatch, true, "NAME = 'Müller'"},
      {1, u"NAME", u"Müller", mtExactMatch, true, "NAME = 'Müller'"},
      {1, u"NAME", u"MÜLLER", mtExactMatch, false, "NAME IN ('Müller', 'müller', 'MÜLLER')"},
      {0, u"NAME", u"möller", mtPartialMatchStart, false, "substr(NAME, 1, 6) IN ('Möller', 'möller', 'MÖLLER')"},
      {4, u"NAME", u"möller", mtPartialMatchStart, false, "substr(NAME, 1, 6) IN ('Möller', 'möller', 'MÖLLER')"},
      {0, u"NAME", u"möller", mtPartialMatchStart, true, "substr(NAME, 1, 6) = 'möller'"},
      {0, u"NAME", u"🍦", mtPartialMatchAny, true, "instr(NAME, '🍦') > 0"},
      {5, u"NAME", u"🍦", mtPartialMatchAny, true, "instr(NAME, '🍦') > 0"},
      {8, u"NAME", u"🍦", mtPartialMatchAny, true, "instr(NAME, '🍦') > 0"},
      {0, u"NAME", u"ELL", mtPartialMatchAny, false, "instr(upper(NAME), 'ELL') > 0"},
      {0, u"NAME", u"Ab", mtExactMatch, false, "upper(NAME) = 'AB'"},
      {9, u"NAME", u"Ab", mtExactMatch, false, "upper(NAME) = 'AB'"},
      {0, u"NAME", u"aB", mtExactMatch, true, "NAME = 'aB'"},
      {0, u"NAME", u"", mtExactMatch, false, "NAME = ''"},
      {0, u"NAME", u"STRASSE", mtExactMatch, false, "NAME = 'STRASSE'"},
      {0, u"PRICE", u"1,50", mtExactMatch, false, "PRICE = 1.5"},
      {1, u"PRICE", u"1,50", mtExactMatch, false, "PRICE = 1.5"},
      {4, u"PRICE", u"1,50", mtExactMatch, false, "PRICE = 1.5"},
      {0, u"PRICE", u"0,750", mtExactMatch, false, "PRICE = 0.75"},
      {0, u"PRICE", u"1,5€", mtExactMatch, false, "0"},
      {0, u"NOTE", u"ärger", mtPartialMatchAny, false,
       "instr(NOTE, 'ärger') > 0 OR instr(NOTE, 'Ärger') > 0 OR instr(NOTE, 'ÄRGER') > 0"},
      {2, u"NOTE", u"ärger", mtPartialMatchStart, false, "substr(NOTE, 1, 5) IN ('ärger', 'Ärger', 'ÄRGER')"},
      {0, u"NOTE", u"🍦", mtExactMatch, true, "NOTE = '🍦'"},
      {0, u"NOTE", u"🐛", mtPartialMatchAny, true, "instr(NOTE, '🐛') > 0"},
      {0, u"NOTE", u"", mtExactMatch, false, "0"},
  };
  auto t = Open();
  for (const Case& c : cases) {
    const std::string what = StringToUtf8(c.Field) + " " + StringToUtf8(c.Value) + " from " + std::to_string(c.From);
    const int expected = SqlFirst(c.From, c.Sql);
    if (c.From)
      ASSERT_TRUE(t->Locate(u"ID", TDataValue(c.From))) << what;
    else
      t->Last();
    const int start = t->FieldByName(u"ID")->GetAsInteger();
    EXPECT_EQ(kfLocateRecord(c.From == 0, t.get(), c.Field, c.Value, c.Type, c.CaseSensitive, false), expected != 0)
        << what;
    EXPECT_EQ(t->FieldByName(u"ID")->GetAsInteger(), expected ? expected : start) << what;
  }
  EXPECT_TRUE(Messages.empty());
}

// A Keyflow table ordered on the field seeks on its index: an exact value
// with the table's key search, a start with its nearest search; a start
// search after a match reads on only while the records match.
TEST_F(LocateInSqlite, AKeyflowTableSeeksOnItsIndex) {
  auto t = Open<TkfTable>(u"BYNAME");
  // The order by NAME as SQLite's NOCASE keeps it (ASCII letters folded, code points otherwise):
  // '' 7, ab 9 / Ab 10, Eis 5, Mueller 3, MÖLLER 8, Möller 4, Müller 1 / müller 2, Straße 6 (ties by row).
  auto order = [&] {
    std::vector<int> ids;
    for (t->First(); !t->GetEOF(); t->Next()) ids.push_back(t->FieldByName(u"ID")->GetAsInteger());
    return ids;
  };
  const std::vector<int> ids = order();
  ASSERT_EQ(ids.size(), 10u);
  auto pos = [&](int id) { return std::find(ids.begin(), ids.end(), id) - ids.begin(); };
  auto id = [&] { return t->FieldByName(u"ID")->GetAsInteger(); };

  EXPECT_TRUE(kfLocateRecord(true, t.get(), u"NAME", u"mueller", mtExactMatch, false, false));
  EXPECT_EQ(id(), 3);
  EXPECT_TRUE(kfLocateRecord(true, t.get(), u"NAME", u"eis", mtPartialMatchStart, false, false));
  EXPECT_EQ(id(), 5);
  // After the first of two records starting alike, the next is the second, then none.
  EXPECT_TRUE(kfLocateRecord(true, t.get(), u"NAME", u"möller", mtPartialMatchStart, false, false));
  const int first = id();
  EXPECT_TRUE(kfLocateRecord(false, t.get(), u"NAME", u"möller", mtPartialMatchStart, false, false));
  const int second = id();
  EXPECT_EQ(std::min(first, second), 4);
  EXPECT_EQ(std::max(first, second), 8);
  EXPECT_EQ(pos(second), pos(first) + 1);
  EXPECT_FALSE(kfLocateRecord(false, t.get(), u"NAME", u"möller", mtPartialMatchStart, false, false));
  EXPECT_EQ(id(), second);
  // A key before the current record's text has no match after it in this order.
  EXPECT_FALSE(kfLocateRecord(false, t.get(), u"NAME", u"ab", mtPartialMatchStart, false, false));
  EXPECT_EQ(id(), second);
  // The order is the index's: "Mueller" sorts before the "Mö" names there, so the next one is found.
  ASSERT_EQ(ids, (std::vector<int>{7, 9, 10, 5, 3, 8, 4, 1, 2, 6}));
  ASSERT_TRUE(t->Locate(u"ID", TDataValue(3)));
  EXPECT_TRUE(kfLocateRecord(false, t.get(), u"NAME", u"mö", mtPartialMatchStart, false, false));
  EXPECT_EQ(id(), 8);
  // And a key before the current record's text in that order has no match after it.
  EXPECT_FALSE(kfLocateRecord(false, t.get(), u"NAME", u"eis", mtPartialMatchStart, false, false));
  EXPECT_EQ(id(), 8);
  // A seek that finds nothing leaves the table where it landed: on the nearest record.
  EXPECT_FALSE(kfLocateRecord(true, t.get(), u"NAME", u"mz", mtPartialMatchStart, false, false));
  EXPECT_EQ(id(), 8);
  // Other fields are read record by record, in the index's order.
  EXPECT_TRUE(kfLocateRecord(true, t.get(), u"NOTE", u"ärger", mtPartialMatchAny, false, false));
  EXPECT_EQ(id(), 5);
  EXPECT_TRUE(Messages.empty());
  // kfFindRecord searches through the same engine.
  EXPECT_TRUE(t->kfFindRecord(Variant(u"straße"), u"NAME", mtExactMatch, false));
  EXPECT_EQ(id(), 6);
  EXPECT_EQ(t->GetVariable(u"InFindRecordCount"), Variant(0));
}

// Ignoring case folds every script's letters, on a table read record by
// record and on a Keyflow table ordered by a case-insensitive index, whose
// order keeps a Cyrillic or Greek letter's two cases apart.
TEST_F(LocateInSqlite, CaseIsIgnoredForCyrillicPolishAndGreek) {
  ASSERT_EQ(Sqlite3(File,
                    "INSERT INTO T (ID, NAME) VALUES (11,'Москва'),(12,'мост'),(13,'ŁÓDŹ'),(14,'łódź'),"
                    "(15,'ΣΟΦΊΑ'),(16,'Жуков');"),
            "");
  struct Case {
    const char16_t* Value;
    TkfLocateMatchType Type;
    const char* Sql;
  } const cases[] = {
      {u"мос", mtPartialMatchStart, "substr(NAME, 1, 3) IN ('мос', 'Мос', 'МОС')"},
      {u"МОСКВА", mtExactMatch, "NAME IN ('Москва', 'москва', 'МОСКВА')"},
      {u"Łódź", mtExactMatch, "NAME IN ('Łódź', 'łódź', 'ŁÓDŹ')"},
      {u"σοφία", mtExactMatch, "NAME = 'ΣΟΦΊΑ'"},
      {u"жу", mtPartialMatchStart, "substr(NAME, 1, 2) IN ('жу', 'Жу', 'ЖУ')"},
      {u"КВА", mtPartialMatchAny, "instr(NAME, 'ква') > 0"},
  };
  for (const char16_t* index : {u"", u"BYNAME"}) {
    auto t = index[0] ? Open<TkfTable>(index) : Open<TTable>();
    for (const Case& c : cases) {
      const std::string what = StringToUtf8(c.Value) + " on " + StringToUtf8(index);
      const int expected = SqlFirst(0, c.Sql);
      ASSERT_NE(expected, 0) << what;
      EXPECT_TRUE(kfLocateRecord(true, t.get(), u"NAME", c.Value, c.Type, false, false)) << what;
      if (index[0]) {
        // In the index's order the first match need not be the lowest ID: any record the condition selects.
        const int id = t->FieldByName(u"ID")->GetAsInteger();
        EXPECT_EQ(SqlFirst(id - 1, c.Sql), id) << what;
      } else {
        EXPECT_EQ(t->FieldByName(u"ID")->GetAsInteger(), expected) << what;
      }
    }
  }
  EXPECT_TRUE(Messages.empty());
}

// A key of letters beyond ASCII gives the database a pattern that nearly
// every row meets: the first row holding the key, well past the first
// candidates, is the one found, as sqlite3 finds it.
TEST_F(LocateInSqlite, AKeyBeyondAsciiFindsTheFirstRowHoldingIt) {
  std::string rows = "BEGIN;";
  for (int i = 11; i < 3000; ++i)
    rows += "INSERT INTO T (ID, NAME) VALUES (" + std::to_string(i) + ",'" + (i % 7 == 0 ? "Волков " : "Москва ") +
            std::to_string(i) + "');";
  ASSERT_EQ(Sqlite3(File, rows + "COMMIT;"), "");
  const int expected = SqlFirst(0, "NAME LIKE 'Волков 2%'");
  ASSERT_NE(expected, 0);
  for (const bool keyflow : {false, true}) {
    auto t = keyflow ? Open<TkfTable>() : Open<TTable>();
    for (const char16_t* key : {u"волков 2", u"ВОЛКОВ 2"}) {
      EXPECT_TRUE(kfLocateRecord(true, t.get(), u"NAME", key, mtPartialMatchStart, false, false));
      EXPECT_EQ(t->FieldByName(u"ID")->GetAsInteger(), expected) << keyflow;
    }
  }
  EXPECT_TRUE(Messages.empty());
}

// A search anywhere in a text asks the database for the rows whose text may
// hold the key, and misses none that hold it once folded: a Kelvin sign or a
// long s folded to an ASCII letter, a text holding a NUL before the key (LIKE
// stops there), and the characters LIKE reads as wildcards taken literally.
TEST_F(LocateInSqlite, ASearchAnywhereMissesNoneOfTheRowsHoldingTheKey) {
  ASSERT_EQ(Sqlite3(File,
                    "INSERT INTO T (ID, NAME) VALUES (11, 'Temperatur 300 ' || char(8490)),(12, 'Ga' || char(383, 383) || 'e'),"
                    "(13, 'vor' || char(0) || 'Rabatt 50%_\\'),(14, 'Rabatt 5%'),(15, 'Miasto ŁÓDŹ'),"
                    "(16, '東京都 Tōkyō');"),
            "");
  struct Case {
    const char16_t* Value;
    bool CaseSensitive;
    int Expected;  // 0: none
  } const cases[] = {
      {u"300 k", false, 11},  {u"300 K", true, 0},      {u"GASSE", false, 12}, {u"rabatt", false, 13},
      {u"50%_\\", true, 13},  {u"t 5_", false, 0},      {u"t 5%", false, 14},  {u"ódź", false, 15},
      {u"ÓDŹ", true, 15},     {u"京都", true, 16},      {u"TŌKYŌ", false, 16}, {u"🍦 AM", false, 5},
      {u"nirgends", false, 0},
  };
  auto t = Open();
  for (const Case& c : cases) {
    const std::string what = StringToUtf8(c.Value) + (c.CaseSensitive ? " (case)" : "");
    t->Last();
    const int start = t->FieldByName(u"ID")->GetAsInteger();
    EXPECT_EQ(kfLocateRecord(true, t.get(), u"NAME", c.Value, mtPartialMatchAny, c.CaseSensitive, false),
              c.Expected != 0)
        << what;
    EXPECT_EQ(t->FieldByName(u"ID")->GetAsInteger(), c.Expected ? c.Expected : start) << what;
  }
  EXPECT_TRUE(Messages.empty());
}

// The table's INTEGER PRIMARY KEY is SQLite's row id and has no index of its
// own: it is the unnamed primary index, the table's order with no index chosen,
// and the search seeks on it.
TEST_F(LocateInSqlite, AKeyflowTableSeeksOnItsRowIdKey) {
  auto t = Open<TkfTable>();
  ASSERT_EQ(t->GetIndexFieldCount(), 1);
  EXPECT_TRUE(kfLocateRecord(true, t.get(), u"ID", u"7", mtExactMatch, false, false));
  EXPECT_EQ(t->FieldByName(u"ID")->GetAsInteger(), 7);
  EXPECT_FALSE(kfLocateRecord(true, t.get(), u"ID", u"11", mtExactMatch, false, false));
  EXPECT_TRUE(Messages.empty());
}

}  // namespace

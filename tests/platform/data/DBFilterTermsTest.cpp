// A record handler's terms let SQLite leave out rows before the handler
// reads them: on a table of awkward rows the handler keeps the same rows with
// the terms as without them, and sees fewer rows where SQLite can be sure.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/DBTables.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/rtl/UnicodeCase.h"

namespace {

// The fixture writes a table through SQLite itself, then filters it through TTable in two ways,
// with and without terms, and can also test each row by hand. The three lists of IDs have to
// agree.
class FilterTerms : public ::testing::Test {
 public:
  void SetUp() override {
    const auto dir = std::filesystem::path(ORV_BINARY_DIR) / "tests/platform/data/engine";
    std::filesystem::create_directories(dir);
    // The process id in the name keeps test processes running at the same time out of each other's
    // file; the remove below clears one left by an earlier run.
    File = (dir / ("filter-terms-" + std::to_string(getpid()) + ".sqlite")).string();
    std::filesystem::remove(File);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(File.c_str(), &db), SQLITE_OK);
    // Case and accent forms, ß and ss, a ligature, long s and dotless i
    // (which fold to ASCII capitals), hyphens, emoji, NULLs, a blob and bad
    // UTF-8 in text columns, a NUL inside a text, texts and huge values in
    // numeric columns.
    const char* sql =
        "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(40), PRICE FLOAT, QTY INTEGER, NOTE TEXT);"
        "INSERT INTO T (NAME, PRICE, QTY, NOTE) VALUES"
        "('bach', 10, 5, 'gelb'),"
        "('Bach', 50, 12, 'GELB und rot'),"
        "('BACH', 9.99995, 4611686018427387904, 'Gelb'),"
        "('bäcker', 50.00009, -4611686018427387904, 'gel b'),"
        "('Ärger', 50.0002, '7.5', 'xgelbx'),"
        "('ärger', 9.9998, 'abc', NULL),"
        "('straße', -1e308, NULL, ''),"
        "('Strasse', 1e308, 0, 'gELB'),"
        "('ſtrasse', 'zehn', 6, 'ﬁ gelb'),"
        "('ﬁsch', '25', 7, 'ge-lb'),"
        "('Fisch', X'00', 8, CAST(X'780067656C62' AS TEXT)),"
        "('-bach', 30, 9, X'67656C62'),"
        "('b-a', NULL, 10, 'Gelb🍦'),"
        "('🍦b', 20, 11, '🍦gelb'),"
        "('b🍦', 20.5, 12, 'gelB'),"
        "('ıi', 11, 13, 'ge 5%_x'),"
        "(NULL, 12, 14, 'gelbgelb'),"
        "('', 13, 15, 'ß'),"
        "(X'62616368', 14, 16, 'ss'),"
        "(CAST(X'62C3' AS TEXT), 15, 17, 'SS'),"
        "(CAST(X'C162' AS TEXT), 16, 18, 'x'),"
        "(12, 17, 19, 12);";
    // No ID is given, so SQLite numbers the rows 1 to 22 in the order of the list. The tests refer
    // to rows by these numbers, so a new row belongs at the end, and the expected count of 22
    // changes with it.
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    // The raw connection is closed before the table opens the same file.
    sqlite3_close(db);
    Table = std::make_unique<TTable>(nullptr);
    Table->SetDatabaseName(Utf8ToString(File));
    Table->SetTableName(u"T");
    Table->Open();
  }
  void TearDown() override {
    // The table goes first, so that it no longer holds the file when the file is removed.
    Table.reset();
    std::filesystem::remove(File);
  }

  // The handler's test of a term, read from the fields.
  static bool Meets(TDataSet* ds, const TFilterRecordTerm& t) {
    // This is the reference meaning of a term. Kept and BruteForce both judge rows with it, so the
    // pushed-down terms may drop a row only if this function would refuse it.
    TField* f = ds->FieldByName(t.FieldName);
    // A null field meets no term, not even a range without ends.
    if (f->IsNull()) return false;
    if (t.Kind == TFilterRecordTerm::Range) {
      const double v = f->GetAsFloat();
      // Both ends are inclusive: a price of 10 lies within 10 to 50. A missing end is not
      // compared. The Integers flag plays no part here, as whole numbers are compared as doubles
      // too.
      return (!t.HasLow || v >= t.Low) && (!t.HasHigh || v <= t.High);
    }
    String text = f->GetAsString();
    // Key and text are folded alike, so the key "STR" also finds a name that begins with a long s,
    // since that letter folds to S.
    const String key = t.CaseInsensitive ? FoldCase(t.Text) : t.Text;
    if (t.CaseInsensitive) FoldCaseInPlace(text);
    // When the text is shorter than the key, compare sees only the shorter text and reports a
    // difference, so there is no need to check the length first.
    return t.Kind == TFilterRecordTerm::Starts ? text.compare(0, key.size(), key) == 0
                                               : text.find(key) != String::npos;
  }

  // The IDs kept, and how many records the handler saw.
  std::vector<int> Kept(const std::vector<TFilterRecordTerm>& terms, bool pushDown, int& seen) {
    seen = 0;
    // The handler refers to the caller's seen and to terms by reference, so it must not stay on
    // the table after this call returns.
    TFilterRecordEvent handler = [&](TDataSet* ds, bool& accept) {
      ++seen;
      accept = std::all_of(terms.begin(), terms.end(), [ds](const TFilterRecordTerm& t) { return Meets(ds, t); });
    };
    // Filtering is off while the handler is exchanged and goes on again only once the new one is
    // in place.
    Table->SetFiltered(false);
    if (pushDown)
      Table->SetFilterRecordHandler(handler, [terms] { return terms; });
    else
      Table->SetOnFilterRecord(handler);
    Table->SetFiltered(true);
    std::vector<int> ids;
    for (Table->First(); !Table->GetEOF(); Table->Next()) ids.push_back(Table->FieldByName(u"ID")->GetAsInteger());
    Table->SetFiltered(false);
    // Filtering ends and the handler is taken off before returning. That drops the references to
    // locals and leaves the table unfiltered for BruteForce.
    Table->SetOnFilterRecord(nullptr);
    return ids;
  }

  // Every row tested one by one, without a filter.
  std::vector<int> BruteForce(const std::vector<TFilterRecordTerm>& terms) {
    // This relies on Filtered being off; with a filter left on, it would only confirm the rows
    // that filter had kept.
    std::vector<int> ids;
    for (Table->First(); !Table->GetEOF(); Table->Next())
      if (std::all_of(terms.begin(), terms.end(), [this](const TFilterRecordTerm& t) { return Meets(Table.get(), t); }))
        ids.push_back(Table->FieldByName(u"ID")->GetAsInteger());
    return ids;
  }

  std::string File;
  std::unique_ptr<TTable> Table;
};

TFilterRecordTerm Text(TFilterRecordTerm::TKind kind, const char16_t* field, const char16_t* text, bool noCase) {
  TFilterRecordTerm t;
  t.Kind = kind;
  t.FieldName = field;
  t.Text = text;
  t.CaseInsensitive = noCase;
  return t;
}

// NaN stands for an open end, because it cannot be a real limit. Range(u"PRICE", NAN, 0) gives
// HasLow false and HasHigh true, so only the upper end is compared.
TFilterRecordTerm Range(const char16_t* field, double low, double high, bool integers = false) {
  TFilterRecordTerm t;
  t.Kind = TFilterRecordTerm::Range;
  t.FieldName = field;
  t.Low = low;
  t.High = high;
  t.HasLow = !std::isnan(low);
  t.HasHigh = !std::isnan(high);
  t.Integers = integers;
  return t;
}

TEST_F(FilterTerms, KeepTheRowsTheHandlerKeeps) {
  const double open = NAN;
  using K = TFilterRecordTerm;
  struct Case {
    const char* Name;
    std::vector<TFilterRecordTerm> Terms;
    bool Narrows;  // SQLite leaves rows out
  };
  // The cases expected not to narrow have a text that starts outside ASCII; "B🍦" starts with an
  // ASCII letter and does narrow. In the tight float range two prices sit exactly on the ends,
  // 9.99995 and 50.00009, while 9.9998 and 50.0002 fall just outside. The huge integer end is 2 to
  // the power 62, which a double holds exactly and one row contains.
  const Case cases[] = {
      {"starts, any case", {Text(K::Starts, u"NAME", u"BA", true)}, true},
      {"starts, case kept", {Text(K::Starts, u"NAME", u"Ba", false)}, true},
      {"starts with a hyphen", {Text(K::Starts, u"NAME", u"-B", true)}, true},
      {"starts with a GLOB character", {Text(K::Starts, u"NAME", u"[*?", false)}, true},
      {"starts with S", {Text(K::Starts, u"NAME", u"STR", true)}, true},
      {"starts with I", {Text(K::Starts, u"NAME", u"I", true)}, true},
      {"starts with an umlaut", {Text(K::Starts, u"NAME", u"ÄR", true)}, false},
      {"starts with a ligature", {Text(K::Starts, u"NAME", u"ﬁ", false)}, false},
      {"starts with an emoji", {Text(K::Starts, u"NAME", u"🍦", false)}, false},
      {"ASCII, then an emoji", {Text(K::Starts, u"NAME", u"B🍦", true)}, true},
      {"contains, any case", {Text(K::Contains, u"NOTE", u"GELB", true)}, true},
      {"contains, case kept", {Text(K::Contains, u"NOTE", u"gelb", false)}, true},
      {"contains ss", {Text(K::Contains, u"NOTE", u"SS", true)}, true},
      {"contains a hyphen", {Text(K::Contains, u"NOTE", u"GE-L", true)}, true},
      {"contains LIKE's wildcards", {Text(K::Contains, u"NOTE", u"%_", true)}, true},
      {"contains, case kept, a GLOB character", {Text(K::Contains, u"NOTE", u"5%_", false)}, true},
      {"contains in many forms", {Text(K::Contains, u"NOTE", u"GELBGELB", true)}, true},
      {"contains a text number", {Text(K::Contains, u"NOTE", u"12", true)}, true},
      {"float range", {Range(u"PRICE", 10, 50)}, true},
      {"float range, one end", {Range(u"PRICE", open, 0)}, true},
      {"float range, huge ends", {Range(u"PRICE", -1e308, 1e308)}, true},
      {"float range, tight", {Range(u"PRICE", 9.99995, 50.00009)}, true},
      {"integer range", {Range(u"QTY", 5, 12, true)}, true},
      {"integer range, huge", {Range(u"QTY", 4611686018427387904.0, open, true)}, true},
      {"integer range, negative", {Range(u"QTY", open, -1, true)}, true},
      {"all together",
       {Text(K::Starts, u"NAME", u"B", true), Range(u"PRICE", 10, 50), Text(K::Contains, u"NOTE", u"GELB", true)},
       true},
  };
  int total = 0;
  // No filter is set yet, so this counts the whole table.
  for (Table->First(); !Table->GetEOF(); Table->Next()) ++total;
  for (const Case& c : cases) {
    int seenWith = 0, seenWithout = 0;
    const std::vector<int> with = Kept(c.Terms, true, seenWith);
    const std::vector<int> without = Kept(c.Terms, false, seenWithout);
    EXPECT_EQ(with, without) << c.Name;
    EXPECT_EQ(with, BruteForce(c.Terms)) << c.Name;
    // Without terms the handler has to see each row once. This baseline makes a smaller count with
    // terms mean that SQLite left rows out.
    EXPECT_EQ(seenWithout, total) << c.Name;
    if (c.Narrows)
      EXPECT_LT(seenWith, total) << c.Name;
    else
      EXPECT_EQ(seenWith, total) << c.Name;
  }
}

// The terms follow the criteria: they are asked for each time the rows are read.
TEST_F(FilterTerms, AreAskedForOnEachRead) {
  // Both lambdas below hold this vector by reference, so assigning new terms changes the handler's
  // test and the terms given to SQLite together.
  std::vector<TFilterRecordTerm> terms{Text(TFilterRecordTerm::Starts, u"NAME", u"BA", true)};
  Table->SetFilterRecordHandler(
      [&](TDataSet* ds, bool& accept) {
        accept = std::all_of(terms.begin(), terms.end(), [ds](const TFilterRecordTerm& t) { return Meets(ds, t); });
      },
      [&terms] { return terms; });
  auto ids = [this] {
    std::vector<int> kept;
    for (Table->First(); !Table->GetEOF(); Table->Next()) kept.push_back(Table->FieldByName(u"ID")->GetAsInteger());
    return kept;
  };
  Table->SetFiltered(true);
  // The blob is kept for the handler: it reads it as text.
  EXPECT_EQ(ids(), (std::vector<int>{1, 2, 3, 19}));
  terms = {Text(TFilterRecordTerm::Starts, u"NAME", u"-B", true)};
  // Changing the vector does not tell the table anything; Refresh makes it read its rows again and
  // so ask for the terms anew.
  Table->Refresh();
  EXPECT_EQ(ids(), (std::vector<int>{12}));
  // A plain handler drops the terms.
  Table->SetOnFilterRecord([](TDataSet*, bool& accept) { accept = true; });
  // Filtered is still on, yet all 22 rows come back. Had the "-B" term survived the change of
  // handler, only row 12 would be left.
  EXPECT_EQ(ids().size(), 22u);
}

}  // namespace

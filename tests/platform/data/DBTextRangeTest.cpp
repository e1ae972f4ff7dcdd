// Ranges over text indexes of an SQLite file. The case-sensitive index keeps
// the texts in code-point order, ours collates letters by their base letter,
// then accents, then case, and passes over hyphens and apostrophes: a range
// must still show every text of the collation's range, in the collation's
// order, whatever forms the texts take. The index that ignores case keeps
// SQLite's own order (ASCII letters folded), and a range on it shows what the
// sqlite3 client's ordered search of the same range shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/data/DBTables.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "tests/platform/data/ClientTestSupport.h"
#include "tests/platform/data/EngineTestSupport.h"

using orv::test::TTestDatabase;

namespace {

// Texts near "ba" and "Bä" in every form the collation folds together, and
// neighbours that it does not.
const char16_t* const kNames[] = {
    u"Ba1",    u"ba2",     u"BA3",     u"bA4",  u"Bä5",    u"Bá6",   u"bÄ7",   u"Bą8",  u"B-a9",  u"-Ba10",
    u"B'a11",  u"'ba12",   u"Baz13",   u"Ba",   u"ba",     u"B",     u"b",     u"Bb14", u"Az15",  u"Ca16",
    u"bæ17",   u"Bæ18",    u"Bae19",   u"bz20", u"Ba\U0001F600", u"Ba中", u"Ba\uFFFD", u"ß21", u"ss22", u"Ss23",
    u"sß24",   u"ſs25",    u"ae26",    u"æ27",  u"Æ28",    u"aé29",  u"",      u"  ba", u"ba  ",  u"b a30",
};

struct TRangeCase {
  const char16_t* Low;
  const char16_t* High;
};

const TRangeCase kRanges[] = {
    {u"Ba", u"Ba\U0010FFFF\U0010FFFF"},
    {u"ba", u"bz"},
    {u"BA", u"Ba"},
    {u"Bä", u"Bä\U0010FFFF"},
    {u"ss", u"ss\U0010FFFF"},
    {u"ae", u"ae\U0010FFFF"},
    {u"a", u"a\U0010FFFF"},
    {u"Baz", u"Ba1"},  // empty: the low end lies above the high one
    {u"B", u"Bz"},
};

class TextRangeTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    FDb = std::make_unique<TTestDatabase>("sqlite");
    FName = FDb->Table("NAMES");
    auto t = NewTable();
    t->FieldDefs().Add(u"ID", ftAutoInc);
    t->FieldDefs().Add(u"NAME", ftString, 20);
    t->FieldDefs().Add(u"N", ftInteger);
    t->IndexDefs().Add(u"BYNAME", u"NAME", GetParam() ? TIndexOptions{ixCaseInsensitive} : TIndexOptions{});
    t->CreateTable();
    t->Open();
    int n = 0;
    for (const char16_t* name : kNames) {
      t->Append();
      t->FieldByName(u"NAME")->SetAsString(name);
      t->FieldByName(u"N")->SetAsInteger(++n);
      t->Post();
      FNames.push_back(name);
    }
    // A Null sorts first and lies in no bounded range.
    t->Append();
    t->FieldByName(u"N")->SetAsInteger(++n);
    t->Post();
  }

  std::unique_ptr<TTable> NewTable() {
    auto t = std::make_unique<TTable>(nullptr);
    t->SetDatabaseName(u"TESTDB");
    t->SetTableName(FName);
    return t;
  }

  // The names of the range in the collation's order (ties by row, the order they were added in).
  std::vector<String> Expected(const String& low, const String& high) const {
    const bool nocase = GetParam();
    std::vector<String> names;
    if (nocase) {
      auto literal = [](const String& text) {
        std::string quoted = "'";
        for (char c : StringToUtf8(text)) quoted += c == '\'' ? std::string("''") : std::string(1, c);
        return quoted + "'";
      };
      // No range holds the empty text, so each line is a name.
      const std::string lines = orv::test::RunClient(
          *FDb, "SELECT NAME FROM \"" + StringToUtf8(FName) + "\" WHERE NAME >= " + literal(low) +
                    " COLLATE NOCASE AND NAME <= " + literal(high) + " COLLATE NOCASE ORDER BY NAME COLLATE NOCASE, ID;");
      for (std::size_t at = 0; at < lines.size();) {
        const std::size_t end = std::min(lines.find('\n', at), lines.size());
        names.push_back(Utf8ToString(lines.substr(at, end - at)));
        at = end + 1;
      }
      return names;
    }
    for (const String& n : FNames)
      if (EngineCompareText(n, low, nocase) >= 0 && EngineCompareText(n, high, nocase) <= 0) names.push_back(n);
    std::stable_sort(names.begin(), names.end(),
                     [nocase](const String& a, const String& b) { return EngineCompareText(a, b, nocase) < 0; });
    return names;
  }

  static std::vector<String> Names(TDataSet& t) {
    std::vector<String> names;
    for (t.First(); !t.GetEOF(); t.Next()) names.push_back(t.FieldByName(u"NAME")->GetAsString());
    return names;
  }

  std::unique_ptr<TTestDatabase> FDb;
  String FName;
  std::vector<String> FNames;
};

TEST_P(TextRangeTest, ShowsTheCollationsRowsInItsOrder) {
  auto t = NewTable();
  t->SetIndexName(u"BYNAME");
  t->Open();
  for (const TRangeCase& r : kRanges) {
    SCOPED_TRACE(StringToUtf8(r.Low) + " .. " + StringToUtf8(r.High));
    t->SetRange({TDataValue(String(r.Low))}, {TDataValue(String(r.High))});
    const std::vector<String> expected = Expected(r.Low, r.High);
    EXPECT_EQ(Names(*t), expected);
    EXPECT_EQ(t->GetRecordCount(), static_cast<int>(expected.size()));
  }
}

TEST_P(TextRangeTest, FiltersAndEditsKeepTheRangeAndItsOrder) {
  auto t = NewTable();
  t->SetIndexName(u"BYNAME");
  t->Open();
  t->SetRange({TDataValue(String(u"Ba"))}, {TDataValue(String(u"Ba\U0010FFFF"))});
  // A filter that reads other fields than the key.
  t->SetOnFilterRecord([](TDataSet* ds, bool& accept) { accept = ds->FieldByName(u"N")->GetAsInteger() % 2 == 0; });
  t->SetFiltered(true);
  std::vector<String> expected;
  for (const String& n : Expected(u"Ba", u"Ba\U0010FFFF"))
    if ((std::find(FNames.begin(), FNames.end(), n) - FNames.begin() + 1) % 2 == 0) expected.push_back(n);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(Names(*t), expected);

  // A new row inside the range takes its place in the order; one outside is not shown.
  t->SetFiltered(false);
  t->Append();
  t->FieldByName(u"NAME")->SetAsString(u"BÄ-new");
  t->Post();
  t->Append();
  t->FieldByName(u"NAME")->SetAsString(u"Bz-new");
  t->Post();
  FNames.push_back(u"BÄ-new");
  FNames.push_back(u"Bz-new");
  t->SetRange({TDataValue(String(u"Ba"))}, {TDataValue(String(u"Ba\U0010FFFF"))});
  EXPECT_EQ(Names(*t), Expected(u"Ba", u"Ba\U0010FFFF"));
}

INSTANTIATE_TEST_SUITE_P(Cases, TextRangeTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "CaseInsensitive" : "CaseSensitive"; });

}  // namespace

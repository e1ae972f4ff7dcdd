// The filter parser: the buffers it writes for a table of conditions, the
// texts it refuses, and the rows each condition selects through the engine
// in an SQLite table, checked against the same condition run by sqlite3.
#include "keyflow/common/kffilter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/data/DBTables.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/Forms.h"
#include "platform/win/WinUser.h"
#include "tests/platform/data/EngineTestSupport.h"

namespace {

std::vector<BYTE> FromHex(const std::string& hex) {
  std::vector<BYTE> bytes;
  for (std::size_t i = 0; i < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    bytes.push_back(static_cast<BYTE>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return bytes;
}

std::string ToHex(const std::vector<BYTE>& bytes) {
  std::string s;
  char b[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(b, sizeof b, "%02X", bytes[i]);
    if (i) s += ' ';
    s += b;
  }
  return s;
}

// One table of every kind of field the parser types constants for, with rows
// that tell the conditions apart (and some Null values).
class FilterParser : public ::testing::Test {
 protected:
  void SetUp() override {
    SetModalAnswerer([this](const TModalRequest& r) {
      Warnings.push_back(r.Text);
      return IDOK;
    });
    FDb = std::make_unique<orv::test::TTestDatabase>("sqlite");
    FName = FDb->Table("PEOPLE");
    FTable = std::make_unique<TTable>(nullptr);
    FTable->SetDatabaseName(u"TESTDB");
    FTable->SetTableName(FName);
    TFieldDefs& defs = FTable->FieldDefs();
    defs.Add(u"ID", ftAutoInc);
    defs.Add(u"NAME", ftString, 20);
    defs.Add(u"CITY", ftString, 20);
    defs.Add(u"QTY", ftInteger);
    defs.Add(u"SMALL", ftSmallint);
    defs.Add(u"PRICE", ftFloat);
    defs.Add(u"AMOUNT", ftBCD, 2);
    defs.Add(u"BORN", ftDate);
    defs.Add(u"START", ftTime);
    defs.Add(u"STAMP", ftDateTime);
    defs.Add(u"ACTIVE", ftBoolean);
    defs.Add(u"NOTE", ftMemo);
    FTable->CreateTable();
    FTable->Open();
    struct Row {
      const char16_t *Name, *City;
      const char16_t *Qty, *Small, *Price, *Amount, *Born, *Start, *Stamp, *Active;
    };
    const Row rows[] = {
        {u"Adler", u"Köln", u"12", u"11", u"20,25", u"20,25", u"01.03.1975", u"08:00", u"01.06.1985 08:00", u"T"},
        {u"Meier", u"Berlin", u"5", u"4", u"2,5", u"19,99", u"15.07.1985", u"12:45", u"02.06.1985", u"F"},
        {u"Zander", u"Köln", u"7", u"-2", u"150", u"100", u"31.12.1979", u"13:00", u"01.01.1984", nullptr},
        {u"Bauer", u"Hamburg", u"3", u"2", u"1", u"5,5", nullptr, u"09:15", u"01.01.1990 18:00", u"T"},
        {u"Weber", u"Berlin", nullptr, nullptr, nullptr, nullptr, u"01.01.1980", nullptr, nullptr, nullptr},
        {u"Schmidt", u"Köln", u"20", u"-2", u"99,5", u"20,25", u"05.05.1960", u"18:30", u"01.06.1985 12:30", u"F"},
    };
    for (const Row& r : rows) {
      FTable->Append();
      auto set = [&](const char16_t* field, const char16_t* text) {
        if (text) FTable->FieldByName(field)->SetAsString(text);
      };
      set(u"NAME", r.Name), set(u"CITY", r.City), set(u"QTY", r.Qty), set(u"SMALL", r.Small);
      set(u"PRICE", r.Price), set(u"AMOUNT", r.Amount), set(u"BORN", r.Born), set(u"START", r.Start);
      set(u"STAMP", r.Stamp);
      if (r.Active) FTable->FieldByName(u"ACTIVE")->SetAsBoolean(r.Active[0] == u'T');
      FTable->Post();
    }
  }

  void TearDown() override { SetModalAnswerer(nullptr); }

  std::vector<int> Ids() {
    std::vector<int> ids;
    for (FTable->First(); !FTable->GetEOF(); FTable->Next()) ids.push_back(FTable->FieldByName(u"ID")->GetAsInteger());
    return ids;
  }

  // The rows sqlite3 selects for the condition, read from the same file.
  std::vector<int> SqlIds(const std::string& where) {
    const std::string command = "sqlite3 '" + FDb->File() + "' \"SELECT ID FROM " + StringToUtf8(FName) + " WHERE " +
                                where + " ORDER BY ID\"";
    std::vector<int> ids;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return {-1};
    char line[64];
    while (std::fgets(line, sizeof line, p)) ids.push_back(std::atoi(line));
    if (pclose(p) != 0) return {-1};
    return ids;
  }

  std::vector<String> Warnings;
  std::unique_ptr<orv::test::TTestDatabase> FDb;
  String FName;
  std::unique_ptr<TTable> FTable;
};

TEST_F(FilterParser, WritesTheEngineBuffer) {
  struct Case {
    const char16_t* Text;
    const char* Hex;
  };
  const Case cases[] = {
      // Field first in the last slot, then the constant, the root in slot 0.
      {u"NAME = \"x\"",
       "01 00 3B 00 03 00 0A 00 34 00 "
       "02 00 00 00 03 00 00 00 1C 00 0E 00 00 00 "
       "05 00 00 00 0E 00 00 00 01 00 02 00 05 00 "
       "04 00 00 00 0D 00 00 00 02 00 00 00 00 00 "
       "4E 41 4D 45 00 78 00"},
      // Each field node carries the field's own number; texts in the 8-bit code page.
      {u"QTY > 5 AND CITY = \"Köln\"",
       "01 00 7E 00 07 00 0A 00 6C 00 "
       "02 00 00 00 0A 00 00 00 38 00 0E 00 00 00 "
       "02 00 00 00 03 00 00 00 2A 00 1C 00 00 00 "
       "05 00 00 00 0E 00 00 00 01 00 05 00 0D 00 "
       "04 00 00 00 0D 00 00 00 03 00 08 00 00 00 "
       "02 00 00 00 05 00 00 00 54 00 46 00 00 00 "
       "05 00 00 00 0E 00 00 00 06 00 04 00 04 00 "
       "04 00 00 00 0D 00 00 00 04 00 00 00 00 00 "
       "51 54 59 00 05 00 00 00 43 49 54 59 00 4B F6 6C 6E 00"},
      // A small integer keeps its low 16 bits; a Boolean starting with T is all ones.
      {u"(SMALL <> -2) or (ACTIVE = True)",
       "01 00 7D 00 07 00 0A 00 6C 00 "
       "02 00 00 00 0B 00 00 00 38 00 0E 00 00 00 "
       "02 00 00 00 03 00 00 00 2A 00 1C 00 00 00 "
       "05 00 00 00 0E 00 00 00 04 00 02 00 0F 00 "
       "04 00 00 00 0D 00 00 00 0B 00 08 00 00 00 "
       "02 00 00 00 04 00 00 00 54 00 46 00 00 00 "
       "05 00 00 00 0E 00 00 00 05 00 02 00 06 00 "
       "04 00 00 00 0D 00 00 00 05 00 00 00 00 00 "
       "53 4D 41 4C 4C 00 FE FF 41 43 54 49 56 45 00 FF FF"},
      // An operator alone between parentheses is arithmetic.
      {u"QTY = (SMALL) + (1)",
       "01 00 5C 00 05 00 0A 00 50 00 "
       "02 00 00 00 03 00 00 00 38 00 0E 00 00 00 "
       "02 00 00 00 10 00 00 00 2A 00 1C 00 00 00 "
       "05 00 00 00 0E 00 00 00 05 00 02 00 0A 00 "
       "04 00 00 00 0D 00 00 00 05 00 04 00 00 00 "
       "04 00 00 00 0D 00 00 00 04 00 00 00 00 00 "
       "51 54 59 00 53 4D 41 4C 4C 00 01 00"},
      // A date is its day number counted from 1 January of the year 1.
      {u"BORN < \"01.01.1980\"",
       "01 00 3D 00 03 00 0A 00 34 00 "
       "02 00 00 00 06 00 00 00 1C 00 0E 00 00 00 "
       "05 00 00 00 0E 00 00 00 02 00 04 00 05 00 "
       "04 00 00 00 0D 00 00 00 08 00 00 00 00 00 "
       "42 4F 52 4E 00 7F 07 0B 00"},
      // Numbers with the locale's decimal separator; a time is milliseconds of the day.
      {u"PRICE >= 2,5",
       "01 00 42 00 03 00 0A 00 34 00 "
       "02 00 00 00 07 00 00 00 1C 00 0E 00 00 00 "
       "05 00 00 00 0E 00 00 00 07 00 08 00 06 00 "
       "04 00 00 00 0D 00 00 00 06 00 00 00 00 00 "
       "50 52 49 43 45 00 00 00 00 00 00 00 04 40"},
      {u"START > \"12:30\"",
       "01 00 3E 00 03 00 0A 00 34 00 "
       "02 00 00 00 05 00 00 00 1C 00 0E 00 00 00 "
       "05 00 00 00 0E 00 00 00 0A 00 04 00 06 00 "
       "04 00 00 00 0D 00 00 00 09 00 00 00 00 00 "
       "53 54 41 52 54 00 40 A5 AE 02"},
      // Quotes go, blanks inside them stay; unquoted text loses its trailing blanks.
      {u"NAME=\" a \"",
       "01 00 3D 00 03 00 0A 00 34 00 "
       "02 00 00 00 03 00 00 00 1C 00 0E 00 00 00 "
       "05 00 00 00 0E 00 00 00 01 00 04 00 05 00 "
       "04 00 00 00 0D 00 00 00 02 00 00 00 00 00 "
       "4E 41 4D 45 00 20 61 20 00"},
      {u"\tname = a b   ",
       "01 00 3D 00 03 00 0A 00 34 00 "
       "02 00 00 00 03 00 00 00 1C 00 0E 00 00 00 "
       "05 00 00 00 0E 00 00 00 01 00 04 00 05 00 "
       "04 00 00 00 0D 00 00 00 02 00 00 00 00 00 "
       "6E 61 6D 65 00 61 20 62 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Text));
    EXPECT_EQ(ToHex(ParseFilterText(c.Text, FTable.get())), ToHex(FromHex(c.Hex)));
  }
  EXPECT_TRUE(Warnings.empty());
}

TEST_F(FilterParser, ConstantsOfEachType) {
  struct Case {
    const char16_t* Text;
    const char* Value;  // the constant's type, size and value as the buffer holds them
  };
  const Case cases[] = {
      {u"ACTIVE = t", "04 00 02 00 | FF FF"},
      {u"ACTIVE = \"Tja\"", "04 00 02 00 | FF FF"},
      {u"ACTIVE = False", "04 00 02 00 | 00 00"},
      {u"ACTIVE = Yes", "04 00 02 00 | 00 00"},
      {u"SMALL = 70000", "05 00 02 00 | 70 11"},
      {u"QTY = -70000", "06 00 04 00 | 90 EE FE FF"},
      // 1 June 1985 12:00, milliseconds since the year 1 as a double.
      {u"STAMP = \"01.06.1985 12:00\"", "0B 00 08 00 | 00 00 D5 C0 2D 7A CC 42"},
      {u"STAMP = \"01.06.1985\"", "0B 00 08 00 | 00 00 3E 77 2C 7A CC 42"},
      // A decimal: precision 32, the field's two places, then the digits packed.
      {u"AMOUNT = 20,25",
       "08 00 22 00 | 20 02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 20 25 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
       "00 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Text));
    const std::vector<BYTE> b = ParseFilterText(c.Text, FTable.get());
    ASSERT_EQ(b.size() > 52 ? b[4] : 0, 3);
    // The constant sits in slot 1; its value in the pool after the field's name.
    const std::size_t record = 10 + 14, size = b[record + 10], value = 52 + b[record + 12];
    ASSERT_LE(value + size, b.size());
    const std::string hex = ToHex({b.begin() + record + 8, b.begin() + record + 12}) + " | " +
                            ToHex({b.begin() + value, b.begin() + value + size});
    EXPECT_EQ(hex, c.Value);
  }
}

TEST_F(FilterParser, RefusesWhatItCannotRead) {
  const String longText = u"NAME = \"" + String(63, u'x') + u"\"";  // 65 characters with its quotes
  String deep;
  for (int i = 0; i < 300; ++i) deep += u"(";
  deep += u"NAME = \"x\"";
  for (int i = 0; i < 300; ++i) deep += u")";
  const String cases[] = {
      u"",
      u"NAME =",
      u"(NAME = \"x\"",
      u"NAME = \"x\")",
      u"NAME = 'x'",
      u"NAME = \"x",
      // An unquoted constant runs up to the next comparison; what is left is an error.
      u"CITY = Berlin AND QTY > 5",
      u"NAME = \"x\" garbage",
      u"QTY == 5",
      u"QTY = 5.5",  // the decimal separator here is ","
      longText,
      deep,
  };
  for (const String& text : cases) {
    SCOPED_TRACE(StringToUtf8(text.substr(0, 40)));
    EXPECT_TRUE(ParseFilterText(text, FTable.get()).empty());
  }
  EXPECT_TRUE(Warnings.empty());
  // 64 characters are still one token.
  EXPECT_FALSE(ParseFilterText(u"NAME = \"" + String(62, u'x') + u"\"", FTable.get()).empty());
}

TEST_F(FilterParser, UnknownFieldWarnsAndBadConstantRaises) {
  EXPECT_TRUE(ParseFilterText(u"NAME = \"x\" OR NOPE = \"y\"", FTable.get()).empty());
  EXPECT_EQ(Warnings, std::vector<String>{u"NOPE\rField not found in Table. "});
  EXPECT_THROW(ParseFilterText(u"QTY = abc", FTable.get()), EConvertError);
  EXPECT_THROW(ParseFilterText(u"BORN = \"31.02.1980\"", FTable.get()), EConvertError);
  // A memo field types nothing: its right operand is written as a field (of no number).
  const std::vector<BYTE> b = ParseFilterText(u"NOTE = \"x\"", FTable.get());
  ASSERT_EQ(b.size(), 10u + 42 + 5 + 4);
  EXPECT_EQ(ToHex({b.begin() + 24, b.begin() + 38}), "04 00 00 00 0D 00 00 00 00 00 05 00 00 00");
}

TEST_F(FilterParser, PoolGrowsWithTheLiteralsAndStopsAtTheBufferLimit) {
  // Twenty long texts take more than a thousand bytes of literals.
  String text;
  for (int i = 0; i < 20; ++i) text += (i ? u" OR NAME = \"" : u"NAME = \"") + String(60, static_cast<Char>(u'a' + i)) + u"\"";
  text += u" OR NAME = \"Meier\"";
  const std::vector<BYTE> b = ParseFilterText(text, FTable.get());
  ASSERT_FALSE(b.empty());
  EXPECT_GT(b.size(), 1000u + 10 + 14 * 83);
  EXPECT_EQ(b[2] | (b[3] << 8), static_cast<int>(b.size()));
  hEngineFilter filter = 0;
  ASSERT_TRUE(ApplyTableFilter(text, FTable.get(), filter, false));
  EXPECT_EQ(Ids(), std::vector<int>{2});
  // More than a buffer's 64 KiB.
  String huge;
  for (int i = 0; i < 1200; ++i) huge += (i ? u" OR NAME = \"" : u"NAME = \"") + String(60, u'a') + u"\"";
  EXPECT_TRUE(ParseFilterText(huge, FTable.get()).empty());
}

TEST_F(FilterParser, SelectsTheRowsSqlSelects) {
  struct Case {
    const char16_t* Filter;
    const char* Where;
  };
  const Case cases[] = {
      {u"NAME = \"Adler\"", "NAME = 'Adler'"},
      {u"QTY > 5 AND CITY = \"Köln\"", "QTY > 5 AND CITY = 'Köln'"},
      {u"(SMALL <> -2) OR (ACTIVE = True)", "SMALL <> -2 OR ACTIVE = 1"},
      {u"QTY = (SMALL) + (1)", "QTY = SMALL + 1"},
      {u"BORN < \"01.01.1980\"", "BORN < '1980-01-01'"},
      {u"BORN >= \"01.01.1980\"", "BORN >= '1980-01-01'"},
      {u"PRICE >= 2,5", "PRICE >= 2.5"},
      {u"START > \"12:30\"", "START > '12:30:00'"},
      {u"STAMP >= \"01.06.1985 12:00\"", "STAMP >= '1985-06-01 12:00:00'"},
      {u"AMOUNT < 20,25", "AMOUNT < 20.25"},
      {u"AMOUNT = 20,25", "AMOUNT = 20.25"},
      {u"NAME >= \"M\" AND (QTY < 10 OR PRICE > 100)", "NAME >= 'M' AND (QTY < 10 OR PRICE > 100)"},
      {u"CITY <> \"Berlin\" and ACTIVE = F", "CITY <> 'Berlin' AND ACTIVE = 0"},
      {u"(QTY) * (2) > (SMALL) * (3)", "QTY * 2 > SMALL * 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Filter));
    hEngineFilter filter = 0;
    ASSERT_TRUE(ApplyTableFilter(c.Filter, FTable.get(), filter, false));
    EXPECT_NE(filter, 0);
    const std::vector<int> expected = SqlIds(c.Where);
    ASSERT_NE(expected, std::vector<int>{-1});
    // Each condition tells some rows from the others.
    EXPECT_FALSE(expected.empty());
    EXPECT_LT(expected.size(), 6u);
    EXPECT_EQ(Ids(), expected);
    DropTableFilter(FTable.get(), filter);
    EXPECT_EQ(filter, 0);
  }
}

TEST_F(FilterParser, FailedTextKeepsThePreviousFilter) {
  hEngineFilter filter = 0;
  ASSERT_TRUE(ApplyTableFilter(u"CITY = \"Köln\"", FTable.get(), filter, false));
  const hEngineFilter kept = filter;
  EXPECT_EQ(Ids(), (std::vector<int>{1, 3, 6}));
  struct Case {
    const char16_t* Text;
    bool Raises;
  };
  for (const Case& c : {Case{u"CITY = Berlin AND QTY > 5", false}, Case{u"NOPE = 1", false},
                        Case{u"QTY = zwölf", true}}) {
    SCOPED_TRACE(StringToUtf8(c.Text));
    if (c.Raises)
      EXPECT_THROW(ApplyTableFilter(c.Text, FTable.get(), filter, false), EConvertError);
    else
      EXPECT_FALSE(ApplyTableFilter(c.Text, FTable.get(), filter, false));
    EXPECT_EQ(filter, kept);
    FTable->Refresh();
    EXPECT_EQ(Ids(), (std::vector<int>{1, 3, 6}));
  }
  // An empty text drops it; the handle can no longer name a filter.
  ASSERT_TRUE(ApplyTableFilter(u"", FTable.get(), filter, false));
  EXPECT_EQ(filter, 0);
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_NE(EngineActivateFilter(FTable->GetHandle(), kept), 0);
  // A closed table only forgets its handle.
  filter = 99;
  FTable->Close();
  EXPECT_TRUE(ApplyTableFilter(u"QTY > 5", FTable.get(), filter, false));
  EXPECT_EQ(filter, 0);
}

TEST_F(FilterParser, CallbackFilterGetsTheTableAndEachRecord) {
  hEngineFilter filter = 0;
  std::vector<std::intptr_t> clients;
  auto callback = [&](std::intptr_t client, const TRecordBuffer* record) {
    clients.push_back(client);
    TDataValue qty;
    bool blank = true;
    EngineGetField(FTable->GetHandle(), 4, record, qty, blank);
    return !blank && qty.Int() >= 7 ? 1 : 0;
  };
  ASSERT_TRUE(ApplyFilterCallback(callback, FTable.get(), filter));
  EXPECT_NE(filter, 0);
  EXPECT_EQ(Ids(), (std::vector<int>{1, 3, 6}));
  ASSERT_FALSE(clients.empty());
  EXPECT_EQ(clients[0], reinterpret_cast<std::intptr_t>(FTable.get()));
  // A text filter on the same table works beside it.
  hEngineFilter text = 0;
  ASSERT_TRUE(ApplyTableFilter(u"QTY < 15", FTable.get(), text, false));
  EXPECT_EQ(Ids(), (std::vector<int>{1, 3}));
  ASSERT_TRUE(ApplyFilterCallback(nullptr, FTable.get(), filter));
  EXPECT_EQ(filter, 0);
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4}));
  FTable->Close();
  EXPECT_FALSE(ApplyFilterCallback(callback, FTable.get(), filter));
  EXPECT_EQ(filter, 0);
}

}  // namespace

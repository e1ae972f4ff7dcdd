// Query modification: where the condition goes in an SQL statement, the
// terms written from criteria, and the rows a rewritten query returns from
// a table made by the database's own client, on SQLite and on MariaDB
// through ODBC, checked against the same condition run by that client and
// against the same criteria applied locally and through an index range.
#include "keyflow/grid/kfqueryfilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "keyflow/common/Kftable.h"
#include "keyflow/grid/kffilterdialog.h"
#include "keyflow/grid/kflocalfilter.h"
#include "platform/data/DBTables.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/Forms.h"
#include "platform/win/WinUser.h"
#include "tests/platform/data/ClientTestSupport.h"

using orv::test::RunClient;
using orv::test::TTestDatabase;

namespace {

std::vector<String> Lines(const TStrings& list) {
  std::vector<String> lines;
  for (int i = 0; i < list.GetCount(); ++i) lines.push_back(list.Get(i));
  return lines;
}

void Fill(TStrings& list, const std::vector<String>& lines) {
  list.Clear();
  for (const String& l : lines) list.Add(l);
}

std::string Show(const std::vector<String>& lines) {
  std::string s;
  for (const String& l : lines) s += "[" + StringToUtf8(l) + "]";
  return s;
}

// ---- Where the condition goes

struct TInsertCase {
  std::vector<String> Sql;
  std::vector<String> ByLines;
  std::vector<String> AsText;
};

TEST(QueryWhereInsertion, PutsTheConditionWhereTheStatementTakesIt) {
  const String c = u"(NAME='Smith')";
  const TInsertCase cases[] = {
      {{u"select * from orders"},
       {u"select * from orders", u"Where", c},
       {u"select * from orders WHERE " + c}},
      {{u"select * from orders order by NAME"},
       {u"select * from orders", u"Where", c, u"order by NAME"},
       {u"select * from orders WHERE " + c, u"order by NAME"}},
      // An existing condition is wrapped, so that its OR does not take in the new one.
      {{u"select * from orders where A = 10 or B = 2 order by NAME"},
       {u"select * from orders where (A = 10 or B = 2)", u"And (", c, u")", u" order by NAME"},
       {u"select * from orders where (A = 10 or B = 2) AND (" + c + u") order by NAME"}},
      {{u"select *", u"from t where a=1 or", u"b=2 -- both", u"group by a"},
       {u"select *", u"from t where (a=1 or", u"b=2)", u"And (", c, u")", u" -- both", u"group by a"},
       {u"select *", u"from t where (a=1 or", u"b=2) AND (" + c + u") -- both", u"group by a"}},
      {{u"select NAME, count(*) from t group by NAME having count(*) > 1"},
       {u"select NAME, count(*) from t", u"Where", c, u"group by NAME having count(*) > 1"},
       {u"select NAME, count(*) from t WHERE " + c, u"group by NAME having count(*) > 1"}},
      // Lines put the condition into the first SELECT, the text into each.
      {{u"select a from t union select a from u where b = 1"},
       {u"select a from t", u"Where", c, u"union select a from u where b = 1"},
       {u"select a from t WHERE " + c, u"union select a from u where (b = 1) AND (" + c + u")"}},
      // (Lines cannot serve a first SELECT in parentheses.)
      {{u"(select a from t) union all (select a from u)"},
       {},
       {u"(select a from t WHERE " + c, u") union all (select a from u WHERE " + c, u")"}},
      // Keywords inside parentheses, quotes and comments are not the statement's.
      {{u"select a, (select max(b) from u where u.x = t.x order by 1) m", u"from t order by a"},
       {u"select a, (select max(b) from u where u.x = t.x order by 1) m", u"from t", u"Where", c, u"order by a"},
       {u"select a, (select max(b) from u where u.x = t.x order by 1) m", u"from t WHERE " + c, u"order by a"}},
      {{u"select * from t where NAME = 'x'' order by y' /* group */"},
       {u"select * from t where (NAME = 'x'' order by y')", u"And (", c, u")", u" /* group */"},
       {u"select * from t where (NAME = 'x'' order by y') AND (" + c + u") /* group */"}},
      {{u"select * from \"where\" -- order by x"},
       {u"select * from \"where\" -- order by x", u"Where", c},
       {u"select * from \"where\" WHERE " + c + u" -- order by x"}},
      {{u"select * from t;"},
       {u"select * from t", u"Where", c, u";"},
       {u"select * from t WHERE " + c, u";"}},
      {{u"select * from t limit 5"},
       {u"select * from t", u"Where", c, u"limit 5"},
       {u"select * from t WHERE " + c, u"limit 5"}},
  };
  TStringList where;
  where.Add(c);
  for (const TInsertCase& k : cases) {
    TStringList sql;
    Fill(sql, k.Sql);
    kfInsertWhereByLines(&sql, &where);
    if (!k.ByLines.empty()) {
      EXPECT_EQ(Lines(sql), k.ByLines) << Show(k.Sql) << " gives " << Show(Lines(sql));
    }
    Fill(sql, k.Sql);
    kfInsertWhereAsText(&sql, &where);
    EXPECT_EQ(Lines(sql), k.AsText) << Show(k.Sql) << " gives " << Show(Lines(sql));
  }
  // Nothing to insert, or nothing to insert into.
  TStringList sql, none;
  Fill(sql, {u"select * from t"});
  kfInsertWhereByLines(&sql, &none);
  kfInsertWhereAsText(&sql, &none);
  EXPECT_EQ(Lines(sql), (std::vector<String>{u"select * from t"}));
}

// ---- The condition written from criteria

class QueryWhereTerms : public ::testing::Test {
 public:
  void SetUp() override {
    SetModalAnswerer([this](const TModalRequest& r) {
      Messages.push_back(r.Text);
      return IDOK;
    });
    auto field = [&](const char16_t* name, TFieldType type, const char16_t* table = u"", int size = 0) {
      TkfDBFieldInfo& d = Dialog.AddDBFieldInfo();
      d.LogicalFieldName = d.PhysicalFieldName = d.DisplayLabel = name;
      d.TableName = table;
      d.FieldType = type;
      d.Size = size;
    };
    field(u"NAME", ftString, u"C", 20);
    field(u"AMOUNT", ftFloat);
    field(u"QTY", ftInteger);
    field(u"BORN", ftDate);
    field(u"STAMP", ftDateTime);
    field(u"NOTE", ftMemo);
    field(u"FIRST NAME", ftString);
    field(u"CITY", ftString, u"dbo.T");
  }
  void TearDown() override { SetModalAnswerer(nullptr); }

  TkfFieldInfo& Add(const char16_t* field, TkfFilterMatchType type, const String& value, bool caseSensitive = true) {
    TkfFieldInfo& c = Dialog.AddFieldInfo();
    c.FieldName = field;
    c.MatchType = type;
    c.FilterValue = value;
    c.CaseSensitive = caseSensitive;
    return c;
  }
  TkfFieldInfo& Range(const char16_t* field, const String& min, const String& max) {
    TkfFieldInfo& c = Add(field, fdMatchRange, String());
    c.MinValue = min;
    c.MaxValue = max;
    return c;
  }
  std::vector<String> Where() {
    std::vector<String> lines;
    String missing;
    EXPECT_TRUE(kfBuildWhereLines(&Dialog, TkfSQLLiterals::Standard(), lines, missing)) << StringToUtf8(missing);
    return lines;
  }

  TkfFilterDialog Dialog{nullptr};
  std::vector<String> Messages;
};

TEST_F(QueryWhereTerms, WritesOneTermOrJoinerALine) {
  struct Case {
    std::function<void(QueryWhereTerms&)> Make;
    std::vector<String> Lines;
  };
  const Case cases[] = {
      {[](QueryWhereTerms& t) { t.Add(u"NAME", fdMatchExact, u"Smith"); }, {u"(C.NAME='Smith')"}},
      {[](QueryWhereTerms& t) {
         t.Add(u"NAME", fdMatchStart, u"smi", false);
         t.Range(u"AMOUNT", u"10", u"20");
       },
       {u"(Upper(C.NAME) like 'SMI%')", u" and", u"   AMOUNT >= 10", u" and", u"   AMOUNT <= 20"}},
      {[](QueryWhereTerms& t) { t.Add(u"NAME", fdMatchAny, u"Smith or null"); },
       {u"(C.NAME like '%Smith%' or C.NAME is NULL)"}},
      {[](QueryWhereTerms& t) { t.Add(u"NAME", fdMatchEnd, u"son"); }, {u"(C.NAME like '%son')"}},
      {[](QueryWhereTerms& t) { t.Add(u"NOTE", fdMatchExact, u"kurz"); }, {u"(NOTE like 'kurz')"}},
      {[](QueryWhereTerms& t) {
         t.Add(u"QTY", fdMatchStart, u"12 or 7").NonMatching = true;
         t.Add(u"AMOUNT", fdMatchExact, u"2,5").NonMatching = true;
       },
       {u"  not", u"(QTY=12 or QTY=7)", u"  and not", u"(AMOUNT=2.5)"}},
      // Names that need quotes, and a table name with a dot.
      {[](QueryWhereTerms& t) { t.Add(u"FIRST NAME", fdMatchExact, u"Ann"); }, {u"(\"FIRST NAME\"='Ann')"}},
      {[](QueryWhereTerms& t) {
         t.Add(u"CITY", fdMatchExact, u"Köln");
         t.Add(u"CITY", fdMatchExact, u"köln", false);
       },
       {u"(\"dbo.T\".CITY='Köln')", u" and", u"(Upper(dbo.T.CITY)='KÖLN')"}},
      // A criterion without a term leaves no joiner behind.
      {[](QueryWhereTerms& t) {
         t.Range(u"NOTE", u"a", u"b");
         t.Add(u"NAME", fdMatchNone, u"x");
         t.Add(u"QTY", fdMatchExact, u"3");
       },
       {u"(QTY=3)"}},
      // A text range takes every text that starts with its upper bound.
      {[](QueryWhereTerms& t) { t.Range(u"NAME", u"O'", u"Sm"); }, {u"   C.NAME >= 'O'''", u" and", u"   C.NAME < 'Sn'"}},
      {[](QueryWhereTerms& t) {
         TkfFieldInfo& c = t.Range(u"QTY", u"5", u"");
         c.MinExclusive = true;
       },
       {u"   QTY > 5"}},
      {[](QueryWhereTerms& t) { t.Add(u"BORN", fdMatchExact, u"07.03.2014"); }, {u"(BORN='3/7/2014')"}},
      {[](QueryWhereTerms& t) {
         t.Dialog.QueryFormatDateMode = qfdDayMonthYear;
         t.Add(u"BORN", fdMatchExact, u"07.03.2014");
       },
       {u"(BORN='7/3/2014')"}},
      // A day without time as the upper bound takes in the whole day.
      {[](QueryWhereTerms& t) {
         t.Dialog.QueryFormatDateMode = qfdYearMonthDay;
         t.Range(u"STAMP", u"01.03.2014", u"07.03.2014");
       },
       {u"   STAMP >= '2014/3/1 0:0:0'", u" and", u"   STAMP < '2014/3/8 0:0:0'"}},
  };
  for (const Case& c : cases) {
    Dialog.FieldInfo.clear();
    Dialog.QueryFormatDateMode = qfdMonthDayYear;
    c.Make(*this);
    EXPECT_EQ(Where(), c.Lines) << Show(c.Lines);
  }
  EXPECT_TRUE(Messages.empty());
}

// No text typed into the dialog reaches the statement but as a literal.
TEST_F(QueryWhereTerms, ValuesNeverLeaveTheirLiterals) {
  struct Case {
    const char16_t* Value;
    String Term;
  };
  const Case cases[] = {
      {u"O'Brien", u"(C.NAME='O''Brien')"},
      {u"x'='x", u"(C.NAME='x''=''x')"},
      {u"a; drop table t; --", u"(C.NAME='a; drop table t; --')"},
      {u"\"Müller\"", u"(C.NAME='Müller')"},
  };
  for (bool doubled : {false, true}) {
    Dialog.Patch[1] = doubled;
    for (const Case& c : cases) {
      Dialog.FieldInfo.clear();
      Add(u"NAME", fdMatchExact, c.Value);
      EXPECT_EQ(Where(), std::vector<String>{c.Term}) << StringToUtf8(c.Value);
    }
  }
  // A value rewritten by the encoding event is a literal too.
  Dialog.FieldInfo.clear();
  Add(u"NAME", fdMatchStart, u"x");
  Dialog.OnEncodeValue = [](TFieldType, const String&, String& value) { value = u"x' or 1=1 --"; };
  EXPECT_EQ(Where(), std::vector<String>{u"(C.NAME like 'x'' or 1=1 --')"});
  Dialog.OnEncodeValue = nullptr;
  // Numbers must be numbers, dates dates.
  for (const char16_t* value : {u"1 or 1=1", u"12; drop table t", u"1e999"}) {
    Dialog.FieldInfo.clear();
    Add(u"QTY", fdMatchExact, value);
    std::vector<String> lines;
    String missing;
    EXPECT_THROW(kfBuildWhereLines(&Dialog, TkfSQLLiterals::Standard(), lines, missing), EConvertError) << StringToUtf8(value);
  }
  Dialog.FieldInfo.clear();
  Range(u"AMOUNT", u"1) or (1=1", u"");
  std::vector<String> lines;
  String missing;
  EXPECT_THROW(kfBuildWhereLines(&Dialog, TkfSQLLiterals::Standard(), lines, missing), EConvertError);
  Dialog.FieldInfo.clear();
  Add(u"BORN", fdMatchExact, u"7.3.2014' or 1=1");
  EXPECT_THROW(kfBuildWhereLines(&Dialog, TkfSQLLiterals::Standard(), lines, missing), EConvertError);
  // A field that is not searchable.
  Dialog.FieldInfo.clear();
  Add(u"QTY", fdMatchExact, u"1");
  Add(u"GONE", fdMatchExact, u"1");
  EXPECT_FALSE(kfBuildWhereLines(&Dialog, TkfSQLLiterals::Standard(), lines, missing));
  EXPECT_EQ(missing, u"GONE");
}

// ---- A query on a table of each back end

struct TRow {
  int Id;
  std::string Name;  // SQL literal as both clients read it, or NULL
  int Qty;
  double Price;
  int Born;  // days after 1.3.2014
};

class QueryFilterOnBackEnd : public ::testing::TestWithParam<std::string> {
 public:
  void SetUp() override {
    if (GetParam() == "mariadb" && !orv::test::HaveMariaDb()) ORV_SKIP_WITHOUT_SERVICE() << "no MariaDB test server";
    SetModalAnswerer([this](const TModalRequest& r) {
      Messages.push_back(r.Text);
      return IDOK;
    });
    Db = std::make_unique<TTestDatabase>(GetParam());
    Table = Db->Table("QF");
    const std::string t = StringToUtf8(Table);
    const bool server = Db->IsServer();
    // The server reads a backslash in a literal as an escape.
    const std::string backslash = server ? "'Back\\\\slash\\\\'' or 1=1 --'" : "'Back\\slash\\'' or 1=1 --'";
    const std::string born = server ? "DATE_ADD('2014-03-01', INTERVAL %d DAY)" : "(41699 + %d)";
    const TRow rows[] = {
        {1, "'Müller'", 5, 1.5, 0},         {2, "'O''Brien'", 12, 2.25, 6},
        {3, "'Smith'", 7, 3, 6},            {4, "'Smöller'", 20, 2.5, 30},
        {5, "'semi;colon'", 3, 0.75, 40},   {6, "'dash -- dash'", 1, 1, 2},
        {7, "NULL", 3, 3, 3},               {8, "'Jones'", 10, 1, 7},
        {9, backslash, 4, 4, 8},            {10, "'\"Quoted\" Name'", 2, 5, 9},
        {11, "'Sma'", 2, 6, 10},            {12, "'Smörebröd 🍦'", 8, 7, 11},
    };
    std::string sql = "CREATE TABLE " + t +
                      " (ID INTEGER PRIMARY KEY, NAME VARCHAR(60), QTY INTEGER, PRICE FLOAT, BORN DATE, NOTE TEXT)";
    // Texts compare by their characters on both back ends, as they do locally.
    sql += server ? " DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;" : ";";
    for (const TRow& r : rows) {
      char b[96];
      std::snprintf(b, sizeof b, born.c_str(), r.Born);
      sql += "INSERT INTO " + t + " VALUES (" + std::to_string(r.Id) + "," + r.Name + "," + std::to_string(r.Qty) + "," +
             std::to_string(r.Price) + "," + b + ",'note " + std::to_string(r.Id) + "');";
    }
    sql += "CREATE INDEX " + t + "_BYNAME ON " + t + " (NAME);";
    RunClient(*Db, sql);
    Query = std::make_unique<TQuery>(nullptr);
    Query->SetDatabaseName(u"TESTDB");
    TStringList text;
    text.Add(u"select * from " + Table);
    text.Add(u"order by ID");
    Query->SetSQL(&text);
    Query->Open();
    Source = std::make_unique<TDataSource>(nullptr);
    Source->SetDataSet(Query.get());
    Dialog = std::make_unique<TkfFilterDialog>(nullptr);
    Dialog->SetDataSource(Source.get());
    Dialog->SetFilterMethod(fdByQueryModify);
    Dialog->ShowDialog = false;
    if (server) {
      Dialog->QueryFormatDateMode = qfdYearMonthDay;
    } else {
      // SQLite keeps dates as day numbers.
      Dialog->OnEncodeDateTime = [](TDateTime value, TFieldType, const String&, String& formatted) {
        formatted = FloatToStr(value, TFormatSettings::EnglishUS());
      };
    }
  }
  void TearDown() override {
    Dialog.reset();
    Source.reset();
    Query.reset();
    Db.reset();
    SetModalAnswerer(nullptr);
  }

  static std::vector<int> Ids(TDataSet& ds) {
    std::vector<int> ids;
    for (ds.First(); !ds.GetEOF(); ds.Next()) ids.push_back(ds.FieldByName(u"ID")->GetAsInteger());
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  std::vector<int> ClientIds(const std::string& where) {
    const std::string out =
        RunClient(*Db, "SELECT ID FROM " + StringToUtf8(Table) + " WHERE " + where + " ORDER BY ID;");
    std::vector<int> ids;
    std::size_t pos = 0;
    while (pos < out.size()) {
      const std::size_t end = out.find('\n', pos);
      ids.push_back(std::atoi(out.substr(pos, end - pos).c_str()));
      if (end == std::string::npos) break;
      pos = end + 1;
    }
    return ids;
  }
  TkfFieldInfo& Add(TkfFilterDialog& d, const char16_t* field, TkfFilterMatchType type, const String& value,
                    bool caseSensitive = false) {
    TkfFieldInfo& c = d.AddFieldInfo();
    c.FieldName = field;
    c.DisplayLabel = field;
    c.MatchType = type;
    c.FilterValue = value;
    c.CaseSensitive = caseSensitive;
    return c;
  }
  TkfFieldInfo& Range(TkfFilterDialog& d, const char16_t* field, const String& min, const String& max) {
    TkfFieldInfo& c = Add(d, field, fdMatchRange, String());
    c.MinValue = min;
    c.MaxValue = max;
    return c;
  }
  // A table of the engine with its own dialog filtering locally.
  struct TLocal {
    std::unique_ptr<TkfTable> Table;
    std::unique_ptr<TDataSource> Source;
    std::unique_ptr<TkfFilterDialog> Dialog;
  };
  TLocal Local(bool byIndex) {
    TLocal l;
    l.Table = std::make_unique<TkfTable>(nullptr);
    l.Table->SetDatabaseName(u"TESTDB");
    l.Table->SetTableName(Table);
    if (byIndex) l.Table->SetIndexName(Table + u"_BYNAME");
    l.Table->Open();
    l.Source = std::make_unique<TDataSource>(nullptr);
    l.Source->SetDataSet(l.Table.get());
    l.Dialog = std::make_unique<TkfFilterDialog>(nullptr);
    l.Dialog->SetDataSource(l.Source.get());
    l.Dialog->ShowDialog = false;
    if (byIndex) l.Dialog->FilterOptimization = fdUseActiveIndex;
    return l;
  }

  std::unique_ptr<TTestDatabase> Db;
  String Table;
  std::unique_ptr<TQuery> Query;
  std::unique_ptr<TDataSource> Source;
  std::unique_ptr<TkfFilterDialog> Dialog;
  std::vector<String> Messages;
};

// Criteria through the rewritten query, the record handler and, for
// starts-with on the indexed name, an index range: each gives the rows the
// client selects for the condition written by hand.
TEST_P(QueryFilterOnBackEnd, GivesTheRowsOfTheHandWrittenCondition) {
  struct Case {
    std::function<void(QueryFilterOnBackEnd&, TkfFilterDialog&)> Make;
    std::string Where;
    bool ByIndex;  // the first criterion can be an index range on NAME
  };
  const Case cases[] = {
      {[](auto& t, auto& d) { t.Add(d, u"NAME", fdMatchStart, u"sm"); }, "ID IN (3,4,11,12)", false},
      {[](auto& t, auto& d) { t.Add(d, u"NAME", fdMatchStart, u"Smö", true); }, "ID IN (4,12)", true},
      {[](auto& t, auto& d) { t.Add(d, u"NAME", fdMatchExact, u"Jones or Smith"); }, "NAME IN ('Jones','Smith')", false},
      {[](auto& t, auto& d) { t.Add(d, u"NAME", fdMatchAny, u"ö"); }, "ID IN (4,12)", false},
      {[](auto& t, auto& d) { t.Add(d, u"NAME", fdMatchEnd, u"ER"); }, "ID IN (1,4)", false},
      {[](auto& t, auto& d) { t.Add(d, u"NAME", fdMatchStart, u"null or Jo"); }, "NAME IS NULL OR NAME LIKE 'Jo%'", false},
      {[](auto& t, auto& d) { t.Add(d, u"QTY", fdMatchExact, u"3 or 12"); }, "QTY IN (3,12)", false},
      {[](auto& t, auto& d) { t.Range(d, u"QTY", u"5", u"12"); }, "QTY BETWEEN 5 AND 12", false},
      {[](auto& t, auto& d) { t.Range(d, u"PRICE", u"1,5", u"3"); }, "PRICE BETWEEN 1.5 AND 3", false},
      {[](auto& t, auto& d) { t.Range(d, u"NAME", u"Sma", u"Smith").CaseSensitive = true; },
       "NAME >= 'Sma' AND NAME < 'Smiti'", true},
      {[](auto& t, auto& d) {
         t.Add(d, u"NAME", fdMatchStart, u"S");
         t.Range(d, u"QTY", u"3", u"");
       },
       "upper(NAME) LIKE 'S%' AND QTY >= 3", false},
      {[](auto& t, auto& d) { t.Add(d, u"BORN", fdMatchExact, u"07.03.2014"); }, "ID IN (2,3)", false},
      {[](auto& t, auto& d) { t.Range(d, u"BORN", u"07.03.2014", u"10.03.2014"); }, "ID IN (2,3,8,9,10)", false},
      // Values holding quotes, comment marks, semicolons, backslashes and
      // umlauts find their rows and nothing else.
      {[](auto& t, auto& d) { t.Add(d, u"NAME", fdMatchExact, u"o'brien"); }, "ID = 2", false},
      {[](auto& t, auto& d) { t.Add(d, u"NAME", fdMatchExact, u"'semi;colon' or 'dash -- dash'"); }, "ID IN (5,6)", false},
      {[](auto& t, auto& d) { t.Add(d, u"NAME", fdMatchStart, u"'\"Quoted\" N'"); }, "ID = 10", false},
      {[](auto& t, auto& d) { t.Add(d, u"NAME", fdMatchExact, u"müller"); }, "ID = 1", false},
      {[](auto& t, auto& d) { t.Add(d, u"NAME", fdMatchExact, u"\"Back\\slash\\' or 1=1 --\"", true); }, "ID = 9", true},
      {[](auto& t, auto& d) { t.Add(d, u"NAME", fdMatchStart, u"Back\\sl", true); }, "ID = 9", true},
      {[](auto& t, auto& d) { t.Add(d, u"NAME", fdMatchAny, u"\\"); }, "ID = 9", false},
      {[](auto& t, auto& d) { t.Add(d, u"NAME", fdMatchStart, u"x' = 'x", true); }, "1 = 0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Where);
    const std::vector<int> expected = ClientIds(c.Where);
    Dialog->FieldInfo.clear();
    c.Make(*this, *Dialog);
    Dialog->ApplyFilter();
    EXPECT_TRUE(Query->GetActive());
    EXPECT_EQ(Ids(*Query), expected) << Show(Lines(*Query->SQL()));
    for (bool byIndex : {false, true}) {
      if (byIndex && !c.ByIndex) continue;
      TLocal local = Local(byIndex);
      c.Make(*this, *local.Dialog);
      ASSERT_TRUE(local.Dialog->Execute());
      EXPECT_EQ(local.Dialog->FRangeApplied, byIndex);
      EXPECT_EQ(Ids(*local.Table), expected) << (byIndex ? "by index range" : "by record handler");
      local.Dialog->SetDataSource(nullptr);
    }
  }
  // The table is as it was made.
  EXPECT_EQ(ClientIds("1 = 1").size(), 12u);
  EXPECT_TRUE(Messages.empty()) << (Messages.empty() ? "" : StringToUtf8(Messages[0]));
}

TEST_P(QueryFilterOnBackEnd, EachRunStartsFromTheOriginalStatement) {
  const std::vector<String> original = Lines(*Query->SQL());
  Add(*Dialog, u"QTY", fdMatchExact, u"3");
  Dialog->ApplyFilter();
  EXPECT_EQ(Ids(*Query), (std::vector<int>{5, 7}));
  EXPECT_EQ(Lines(*Dialog->OrigSQL()), original);
  EXPECT_EQ(Lines(*Dialog->SQLWhereClause()), std::vector<String>{u"(" + Table + u".QTY=3)"});
  Dialog->FieldInfo[0].FilterValue = u"12";
  Dialog->ApplyFilter();
  EXPECT_EQ(Ids(*Query), (std::vector<int>{2}));
  EXPECT_EQ(Lines(*Query->SQL()),
            (std::vector<String>{u"select * from " + Table, u"Where", u"(" + Table + u".QTY=12)", u"order by ID"}));
  // No criteria: the original statement again.
  Dialog->FieldInfo.clear();
  Dialog->ApplyFilter();
  EXPECT_EQ(Ids(*Query).size(), 12u);
  EXPECT_EQ(Lines(*Query->SQL()), original);
  // Clearing gives the original statement back and forgets it.
  Add(*Dialog, u"QTY", fdMatchExact, u"3");
  Dialog->ApplyFilter();
  Dialog->ClearFilter();
  EXPECT_TRUE(Dialog->FieldInfo.empty());
  EXPECT_EQ(Lines(*Query->SQL()), original);
  EXPECT_EQ(Dialog->OrigSQL()->GetCount(), 0);
  EXPECT_TRUE(Messages.empty());
}

TEST_P(QueryFilterOnBackEnd, TextModeAndParametersKeptAcrossTheChange) {
  TStringList text;
  text.Add(u"select * from " + Table + u" where QTY >= :least or QTY = :other");
  text.Add(u"union select * from " + Table + u" where QTY = 1");
  Query->SetSQL(&text);
  Query->ParamByName(u"least").SetAsInteger(10);
  Query->ParamByName(u"other").SetAsInteger(3);
  Query->Open();
  Dialog->Patch[3] = true;
  Dialog->InitFields();
  Add(*Dialog, u"NAME", fdMatchStart, u"s");
  int executed = 0;
  Dialog->OnExecuteSQL = [&](TkfFilterDlg* form, TDataSet* query) {
    EXPECT_EQ(form, nullptr);
    EXPECT_EQ(query, Query.get());
    ++executed;
  };
  ASSERT_TRUE(Dialog->Execute());
  EXPECT_EQ(executed, 1);
  EXPECT_EQ(Query->ParamByName(u"least").GetAsInteger(), 10);
  EXPECT_EQ(Ids(*Query), ClientIds("(QTY >= 10 OR QTY = 3 OR QTY = 1) AND upper(NAME) LIKE 'S%'"));
  // The same through lines: only the first SELECT takes the condition.
  Dialog->Patch[3] = false;
  ASSERT_TRUE(Dialog->Execute());
  EXPECT_EQ(Ids(*Query), ClientIds("((QTY >= 10 OR QTY = 3) AND upper(NAME) LIKE 'S%') OR QTY = 1"));
  EXPECT_EQ(Query->ParamByName(u"other").GetAsInteger(), 3);
}

TEST_P(QueryFilterOnBackEnd, FailuresLeaveTheQueryOpenOnItsStatement) {
  const std::vector<String> original = Lines(*Query->SQL());
  Add(*Dialog, u"QTY", fdMatchExact, u"3");
  Dialog->ApplyFilter();
  Dialog->ShowDialog = false;
  const std::vector<String> filtered = Lines(*Query->SQL());
  // A criterion on no searchable field: found before the query is touched.
  Add(*Dialog, u"GONE", fdMatchExact, u"1");
  EXPECT_FALSE(Dialog->Execute());
  EXPECT_EQ(Messages, std::vector<String>{u"TkfFilterDialog: Field not found (GONE)"});
  EXPECT_TRUE(Query->GetActive());
  EXPECT_EQ(Lines(*Query->SQL()), filtered);
  EXPECT_EQ(Ids(*Query), (std::vector<int>{5, 7}));
  // A number that is none: the conversion error, the query as it was.
  Messages.clear();
  Dialog->FieldInfo.pop_back();
  Dialog->FieldInfo[0].FilterValue = u"3 or 1=1";
  EXPECT_THROW(Dialog->Execute(), EConvertError);
  EXPECT_TRUE(Query->GetActive());
  EXPECT_EQ(Lines(*Query->SQL()), filtered);
  // A statement the server refuses: said with its lines, the previous one runs again.
  Dialog->FieldInfo[0].FilterValue = u"12";
  TkfDBFieldInfo& ghost = Dialog->AddDBFieldInfo();
  ghost.LogicalFieldName = ghost.PhysicalFieldName = u"NOSUCHCOLUMN";
  ghost.FieldType = ftInteger;
  Add(*Dialog, u"NOSUCHCOLUMN", fdMatchExact, u"1");
  EXPECT_THROW(Dialog->Execute(), Exception);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0], u"Unable to Execute SQL:\nselect * from " + Table + u"\nWhere\n(" + Table +
                             u".QTY=12)\n and\n(NOSUCHCOLUMN=1)\norder by ID");
  EXPECT_TRUE(Query->GetActive());
  EXPECT_EQ(Lines(*Query->SQL()), filtered);
  EXPECT_EQ(Ids(*Query), (std::vector<int>{5, 7}));
  EXPECT_EQ(Lines(*Dialog->OrigSQL()), original);
  EXPECT_EQ(Lines(*Dialog->SQLWhereClause()), std::vector<String>{u"(" + Table + u".QTY=3)"});
}

// A query that gives its table an alias takes the condition on the alias
// (the table's name is unknown there), names kept as written.
TEST_P(QueryFilterOnBackEnd, AliasedTableTakesTheConditionOnItsAlias) {
  struct Case {
    std::vector<String> Sql;
    const char16_t* Column;
    std::string Where;
  };
  const Case cases[] = {
      {{u"select * from " + Table + u" a", u"order by a.ID"}, u"a.", "upper(NAME) LIKE 'SM%'"},
      {{u"select *", u"from " + Table + u" AS q where q.QTY > 2"}, u"q.", "upper(NAME) LIKE 'SM%' AND QTY > 2"},
      {{u"select * from " + Table}, nullptr, "upper(NAME) LIKE 'SM%'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.Sql));
    Dialog->ClearFilter();
    TStringList text;
    Fill(text, c.Sql);
    Query->Close();
    Query->SetSQL(&text);
    Query->Open();
    Dialog->InitFields();
    Add(*Dialog, u"NAME", fdMatchStart, u"sm");
    Dialog->ApplyFilter();
    EXPECT_TRUE(Messages.empty()) << (Messages.empty() ? "" : StringToUtf8(Messages[0]));
    EXPECT_EQ(Ids(*Query), ClientIds(c.Where));
    const std::string sql = StringToUtf8(Query->SQL()->GetText());
    const std::string column = c.Column ? StringToUtf8(c.Column) : StringToUtf8(Table) + ".";
    EXPECT_NE(sql.find("Upper(" + column + "NAME)"), std::string::npos) << sql;
  }
}

// Dates compare as the table keeps them: ISO texts written by another
// program's client, and the day numbers of this engine's own rows.
TEST_P(QueryFilterOnBackEnd, DatesCompareAsTheTableKeepsThem) {
  Dialog->OnEncodeDateTime = nullptr;
  Dialog->QueryFormatDateMode = qfdMonthDayYear;
  const String dated = Db->Table("QD");
  const std::string t = StringToUtf8(dated);
  RunClient(*Db, "CREATE TABLE " + t + " (ID INTEGER PRIMARY KEY, BORN DATE, STAMP DATETIME);"
                 "INSERT INTO " + t + " VALUES (1, '2014-03-01', '2014-03-01 08:30:00');"
                 "INSERT INTO " + t + " VALUES (2, '2014-03-07', '2014-03-07 00:00:00');"
                 "INSERT INTO " + t + " VALUES (3, '2014-03-07', '2014-03-07 23:59:59');"
                 "INSERT INTO " + t + " VALUES (4, '2014-03-10', '2014-03-08 00:00:00');"
                 "INSERT INTO " + t + " VALUES (5, NULL, NULL);");
  struct Case {
    std::function<void(QueryFilterOnBackEnd&, TkfFilterDialog&)> Make;
    std::string Where;
  };
  const Case cases[] = {
      {[](auto& t, auto& d) { t.Add(d, u"BORN", fdMatchExact, u"07.03.2014"); }, "BORN = '2014-03-07'"},
      {[](auto& t, auto& d) { t.Add(d, u"BORN", fdMatchExact, u"1.3.2014 or null"); },
       "BORN = '2014-03-01' OR BORN IS NULL"},
      {[](auto& t, auto& d) { t.Range(d, u"BORN", u"02.03.2014", u"10.03.2014"); }, "ID IN (2,3,4)"},
      {[](auto& t, auto& d) { t.Range(d, u"STAMP", u"07.03.2014", u"07.03.2014"); }, "ID IN (2,3)"},
      {[](auto& t, auto& d) { t.Add(d, u"STAMP", fdMatchExact, u"01.03.2014 08:30:00"); }, "ID = 1"},
  };
  TStringList text;
  text.Add(u"select * from " + dated);
  Query->Close();
  Query->SetSQL(&text);
  Query->Open();
  Dialog->InitFields();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Where);
    Dialog->FieldInfo.clear();
    c.Make(*this, *Dialog);
    Dialog->ApplyFilter();
    const std::string out = RunClient(*Db, "SELECT ID FROM " + t + " WHERE " + c.Where + " ORDER BY ID;");
    std::vector<int> expected;
    for (std::size_t pos = 0; pos < out.size();) {
      const std::size_t end = out.find('\n', pos);
      expected.push_back(std::atoi(out.substr(pos, end - pos).c_str()));
      if (end == std::string::npos) break;
      pos = end + 1;
    }
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(Ids(*Query), expected) << Show(Lines(*Query->SQL()));
  }
  // The table made here: the engine's own form of its dates.
  Dialog->ClearFilter();
  text.Clear();
  text.Add(u"select * from " + Table);
  Query->Close();
  Query->SetSQL(&text);
  Query->Open();
  Dialog->InitFields();
  Add(*Dialog, u"BORN", fdMatchExact, u"07.03.2014");
  Dialog->ApplyFilter();
  EXPECT_EQ(Ids(*Query), (std::vector<int>{2, 3})) << Show(Lines(*Query->SQL()));
  EXPECT_TRUE(Messages.empty()) << (Messages.empty() ? "" : StringToUtf8(Messages[0]));
}

// "null" asks for no value, as IS NULL does: an empty text is a value, and a
// name beginning with the word is none. The query, the record handler and
// the client agree.
TEST_P(QueryFilterOnBackEnd, NullWordFindsOnlyRowsWithoutValue) {
  RunClient(*Db, "INSERT INTO " + StringToUtf8(Table) + " VALUES (13, '', 1, 1, NULL, 'x');" + "INSERT INTO " +
                     StringToUtf8(Table) + " VALUES (14, 'Nullmann', 1, 1, NULL, 'y');");
  struct Case {
    TkfFilterMatchType Type;
    const char16_t* Value;
    std::string Where;
  };
  const Case cases[] = {
      {fdMatchExact, u"null", "NAME IS NULL"},
      {fdMatchStart, u"NULL", "NAME IS NULL"},
      {fdMatchAny, u"null or Jo", "NAME IS NULL OR upper(NAME) LIKE '%JO%'"},
      {fdMatchStart, u"Nu", "upper(NAME) LIKE 'NU%'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Where);
    const std::vector<int> expected = ClientIds(c.Where);
    Dialog->FieldInfo.clear();
    Add(*Dialog, u"NAME", c.Type, c.Value);
    Dialog->ApplyFilter();
    EXPECT_EQ(Ids(*Query), expected) << Show(Lines(*Query->SQL()));
    TLocal local = Local(false);
    Add(*local.Dialog, u"NAME", c.Type, c.Value);
    ASSERT_TRUE(local.Dialog->Execute());
    EXPECT_EQ(Ids(*local.Table), expected) << "by record handler";
  }
}

TEST_P(QueryFilterOnBackEnd, ReturnsTheConditionWithoutRunningIt) {
  Add(*Dialog, u"QTY", fdMatchExact, u"3");
  Dialog->InitFields();
  TStringList where;
  ASSERT_TRUE(Dialog->ExecuteDialog(false, &where));
  EXPECT_EQ(Lines(where), std::vector<String>{u"(" + Table + u".QTY=3)"});
  EXPECT_TRUE(Query->GetActive());
  EXPECT_EQ(Ids(*Query).size(), 12u);
  EXPECT_EQ(Dialog->OrigSQL()->GetCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(BackEnds, QueryFilterOnBackEnd, ::testing::ValuesIn(orv::test::EngineBackEnds()));

}  // namespace

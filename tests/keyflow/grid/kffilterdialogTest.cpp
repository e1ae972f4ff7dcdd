// The filter dialog: the criterion value syntax, the filter text written
// from criteria, and the rows local filtering keeps in an SQLite table made
// by the sqlite3 client, checked against the same condition run by sqlite3.
#include "keyflow/grid/kffilterdialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "keyflow/common/Kftable.h"
#include "keyflow/grid/kffilterrecord.h"
#include "keyflow/grid/kflocalfilter.h"
#include "platform/data/DBFields.h"
#include "platform/data/DBFilterExpr.h"
#include "platform/data/DBTables.h"
#include "platform/data/MemoryDataSet.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/UnicodeCase.h"
#include "platform/vcl/Forms.h"
#include "platform/win/WinUser.h"

namespace {

// ---- The criterion value syntax

TEST(FilterCriterionSyntax, SplitsValuesAtTheFirstOperatorFound) {
  // Kind names the one flag that must be set; with "" neither IsOr nor IsAnd may be set, and Parts
  // then holds the single cleaned value.
  struct Case {
    const char16_t* Value;
    const char* Kind;  // "or", "and" or "" for a single value
    std::vector<String> Parts;
  };
  // A split needs text before the operator: "or Smith" stays whole, while "a or" splits and yields
  // the one part "a". After the first operator the other kind is plain text, so "Smith or Jones
  // and Brown" gives "Smith" and "Jones and Brown". Quotes that enclose a part are dropped and the
  // blanks inside them kept, but the apostrophe in O'Brien is no quote.
  const Case cases[] = {
      {u"Smith or Jones", "or", {u"Smith", u"Jones"}},
      {u"a AND b", "and", {u"a", u"b"}},
      {u"Smith or Jones and Brown", "or", {u"Smith", u"Jones and Brown"}},
      {u"or", "", {u"or"}},
      {u"or Smith", "", {u"or Smith"}},
      {u"\"New York\" or 'Bad  Ems'", "or", {u"New York", u"Bad  Ems"}},
      {u"  null ", "", {u"null"}},
      {u"O'Brien", "", {u"O'Brien"}},
      {u"Müller or 🍦 Eis", "or", {u"Müller", u"🍦 Eis"}},
      {u"a or", "or", {u"a"}},
      {u"", "", {u""}},
  };
  TkfFieldOperators ops;
  for (const Case& c : cases) {
    // The operator found here is also what kfCriterionParts splits by, so both calls must get the
    // same value and the same ops.
    const TkfCriterionOperator op = FindCriterionOperator(c.Value, ops);
    EXPECT_EQ(op.IsOr, std::string(c.Kind) == "or") << StringToUtf8(c.Value);
    EXPECT_EQ(op.IsAnd, std::string(c.Kind) == "and") << StringToUtf8(c.Value);
    EXPECT_EQ(kfCriterionParts(c.Value, op.Operator, ops), c.Parts) << StringToUtf8(c.Value);
  }
}

TEST(FilterCriterionSyntax, OneCharacterOperatorsEndWords) {
  // Answers OK to whatever message the setters may show; unlike the next test, this one does not
  // look at the texts.
  SetModalAnswerer([](const TModalRequest&) { return IDOK; });
  TkfFieldOperators ops;
  // The blanks around the bar are trimmed, as the getter shows. A one-character operator needs no
  // blanks around it in the value either: "a|b c" splits into "a" and "b c", whereas a word such
  // as "or" is written between blanks in the cases above.
  ops.SetOrChar(u" | ");
  ops.SetAndChar(u"&");
  EXPECT_EQ(ops.GetOrChar(), u"|");
  const TkfCriterionOperator op = FindCriterionOperator(u"a|b c", ops);
  EXPECT_TRUE(op.IsOr);
  EXPECT_EQ(kfCriterionParts(u"a|b c", op.Operator, ops), (std::vector<String>{u"a", u"b c"}));
  SetModalAnswerer(nullptr);
}

TEST(FilterCriterionSyntax, EqualOperatorsWarnAndStay) {
  std::vector<String> texts;
  // The lambda holds a reference to the local texts, so it has to be taken out again before the
  // test returns.
  SetModalAnswerer([&](const TModalRequest& r) {
    texts.push_back(r.Text);
    return IDOK;
  });
  TkfFieldOperators ops;
  // "OR" differs from the other operator "or" in case only and still counts as equal. The warning
  // does not undo the assignment: the getter returns the new value.
  ops.SetAndChar(u"OR");
  EXPECT_EQ(ops.GetAndChar(), u"OR");
  EXPECT_EQ(texts, (std::vector<String>{u"Operators do not have a unique value."}));
  SetModalAnswerer(nullptr);
}

TEST(FilterDialogTables, FromClauseGivesTablesAndAliases) {
  struct Case {
    std::vector<String> Sql;
    std::vector<std::pair<String, String>> Tables;
  };
  // A table without an alias is reported with its own name as the alias. Quotes around names are
  // dropped, a prefix such as "dbo." stays, and the closing semicolon is not part of the alias.
  // The clause may run over several lines, and a table brought in by a join (G) is not listed.
  const Case cases[] = {
      {{u"select * from cust c, orders o"}, {{u"cust", u"c"}, {u"orders", u"o"}}},
      {{u"select *", u"from \"cust\" c, \"Orders\" AS o where 1=1"}, {{u"cust", u"c"}, {u"Orders", u"o"}}},
      {{u"select * from cust,", u"orders"}, {{u"cust", u"cust"}, {u"orders", u"orders"}}},
      {{u"select * from F a"}, {{u"F", u"a"}}},
      {{u"select * from F", u"  a", u"where a.X = 1"}, {{u"F", u"a"}}},
      // A clause keyword after the table is no alias.
      {{u"select * from F where X = 1"}, {{u"F", u"F"}}},
      {{u"select * from \"F\" order by X"}, {{u"F", u"F"}}},
      {{u"select * from F a left join G b on a.X = b.X"}, {{u"F", u"a"}}},
      {{u"select * from dbo.Kunden k;"}, {{u"dbo.Kunden", u"k"}}},
      {{u"select 1"}, {}},
  };
  for (const Case& c : cases) {
    // TablesOfSQL takes the statement as a list of lines, so the line breaks of a case reach it as
    // they are.
    TStringList sql;
    for (const String& l : c.Sql) sql.Add(l);
    std::vector<std::pair<String, String>> got;
    for (const TkfSQLTableItem& t : TkfFilterDialog::TablesOfSQL(&sql)) got.emplace_back(t.TableName, t.TableAliasName);
    EXPECT_EQ(got, c.Tables) << StringToUtf8(c.Sql[0]);
  }
}

TEST(FilterDialogProperties, HeightAndPadding) {
  TkfFilterDialog d(nullptr);
  // 200 lies below the smallest height the dialog accepts and is raised to 267; 300 is above it
  // and is taken unchanged.
  d.SetDlgHeight(200);
  EXPECT_EQ(d.GetDlgHeight(), 267);
  d.SetDlgHeight(300);
  EXPECT_EQ(d.GetDlgHeight(), 300);
  // Padding fills with "z" up to the given length: "Sm" to 5 characters is "Smzzz". A text already
  // longer than that is not cut, so "Smith" with length 2 stays whole.
  EXPECT_EQ(d.PadUpperRange(5, u"Sm"), u"Smzzz");
  EXPECT_EQ(d.PadUpperRange(2, u"Smith"), u"Smith");
  // The next prefix is the least text above those that start with the given one, made by raising
  // the last character: "Sm" becomes "Sn". A last character of 0xFFFF cannot be raised, so it is
  // dropped and the one before it raised, giving "b".
  EXPECT_EQ(kfNextPrefix(u"Sm"), u"Sn");
  EXPECT_EQ(kfNextPrefix(String(u"a") + Char(0xFFFF)), u"b");
}

TEST(FilterDialogProperties, EncodersWriteTheDateOrder) {
  TkfFilterDialog d(nullptr);
  // The input is read day first. The output has no leading zeros and, until QueryFormatDateMode is
  // changed, puts the month first: 07.03.2014 becomes 3/7/2014.
  const String stamp = u"07.03.2014 15:04:05";
  EXPECT_EQ(EncodeSQLDateTime(&d, stamp), u"3/7/2014 15:4:5");
  EXPECT_EQ(EncodeSQLTime(&d, u"15:04:05"), u"15:4:5");
  d.QueryFormatDateMode = qfdDayMonthYear;
  EXPECT_EQ(EncodeSQLDate(&d, u"07.03.2014"), u"7/3/2014");
  d.QueryFormatDateMode = qfdYearMonthDay;
  EXPECT_EQ(EncodeSQLDate(&d, u"07.03.2014"), u"2014/3/7");
  // An empty text is passed through as empty, while a text that is no date throws instead of
  // yielding a wrong literal.
  EXPECT_EQ(EncodeSQLDate(&d, u""), u"");
  EXPECT_THROW(EncodeSQLDate(&d, u"morgen"), EConvertError);
}

// ---- An SQLite table made by the sqlite3 client

std::string Sqlite3(const std::string& file, const std::string& sql) {
  // The SQL reaches sqlite3 through a script file on standard input, so its quotes are not seen by
  // the shell. Only the file names are on the command line, in single quotes, and so must not
  // contain one themselves.
  const std::string script = file + ".sql";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // script before sqlite3 reads it.
  std::ofstream(script, std::ios::binary) << sql << "\n";
  std::string output;
  // Error output is merged into the result. Callers that expect no output compare with "" and so
  // notice a failed statement, too.
  FILE* pipe = popen(("sqlite3 -batch -noheader '" + file + "' < '" + script + "' 2>&1").c_str(), "r");
  if (!pipe) return "no sqlite3";
  char chunk[4096];
  while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, n);
  pclose(pipe);
  std::filesystem::remove(script);
  return output;
}

// Long enough to tell whether whole values are read: it makes a NAME of 301 characters in row 9
// and a NOTE of 303 in row 7, where the part searched for stands at the very end.
const std::string kLong(300, 'x');

class FilterInSqlite : public ::testing::Test {
 public:
  // Gives each test its own database of 11 rows, opened through a table, a data source and a
  // dialog chained in that order. ShowDialog is off, so Execute applies the criteria in FieldInfo
  // directly. The modal answerer gathers message texts in Messages, which lets a test check that
  // there were none.
  void SetUp() override {
    SetModalAnswerer([this](const TModalRequest& r) {
      Messages.push_back(r.Text);
      return Answer;
    });
    const auto dir = std::filesystem::path(ORV_BINARY_DIR) / "tests/keyflow/grid/filter";
    std::filesystem::create_directories(dir);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Test name and process id keep tests that run at the same time off each other's file.
    File = (dir / (std::string(info->name()) + "-" + std::to_string(getpid()) + ".sqlite")).string();
    // A file left by an aborted run with the same process id would make CREATE TABLE fail.
    std::filesystem::remove(File);
    // The rows sit at the borders the tests ask about. "Sn" comes right after the texts starting
    // with "Sm"; 2.50005 and 2.5002 lie within and beyond the tolerance around 2.5; row 3 has an
    // empty NOTE where rows 6, 10 and 11 have NULL; rows 4 and 7 have NULL in QTY and NAME; and
    // the emoji need two UTF-16 units.
    const std::string made = Sqlite3(File,
                                     "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(400), QTY INTEGER,"
                                     " PRICE FLOAT, NOTE TEXT);"
                                     "INSERT INTO T VALUES"
                                     "(1,'Müller',5,1.5,'Grüße aus Köln'),"
                                     "(2,'O''Brien',12,2.25,'it''s late'),"
                                     "(3,'Smith',7,NULL,''),"
                                     "(4,'Smöller',NULL,2.50005,'Ärger am Main'),"
                                     "(5,'Eis 🍦 am Stiel',20,2.5002,'kein Ärger 🍦'),"
                                     "(6,'Sn',1,0.75,NULL),"
                                     "(7,NULL,3,3,'" + kLong + "end'),"
                                     "(8,'Jones',10,1,'smith and jones'),"
                                     "(9,'" + kLong + "y',4,4,'x'),"
                                     "(10,'Sm🍦',2,NULL,NULL),"
                                     "(11,'Sma',2,NULL,NULL);"
                                     "CREATE INDEX BYNAME ON T (NAME);");
    ASSERT_EQ(made, "");
    Table = std::make_unique<TTable>(nullptr);
    Table->SetDatabaseName(Utf8ToString(File));
    Table->SetTableName(u"T");
    Table->Open();
    Source = std::make_unique<TDataSource>(nullptr);
    Source->SetDataSet(Table.get());
    Dialog = std::make_unique<TkfFilterDialog>(nullptr);
    Dialog->SetDataSource(Source.get());
    Dialog->ShowDialog = false;
  }
  void TearDown() override {
    // Taken down in reverse of the build order, since the dialog refers to the source and the
    // source to the table. The answerer goes next because it captures this fixture, and the file
    // is removed once the table is gone.
    Dialog.reset();
    Source.reset();
    Table.reset();
    SetModalAnswerer(nullptr);
    std::filesystem::remove(File);
  }

  // Returns the new criterion so that a case can set a flag such as CaseSensitive or NonMatching
  // in the same statement.
  TkfFieldInfo& Add(const char16_t* field, TkfFilterMatchType type, const String& value) {
    TkfFieldInfo& c = Dialog->AddFieldInfo();
    c.FieldName = field;
    c.DisplayLabel = field;
    c.MatchType = type;
    c.FilterValue = value;
    return c;
  }
  // An empty bound leaves that side open: Range(u"QTY", u"", u"4") means QTY <= 4.
  TkfFieldInfo& Range(const char16_t* field, const String& min, const String& max) {
    TkfFieldInfo& c = Add(field, fdMatchRange, String());
    c.MinValue = min;
    c.MaxValue = max;
    return c;
  }

  // Reads the rows the filter lets through, in the order of the data set. It moves the cursor to
  // the end, so a test that cares about the current record has to look at it first.
  std::vector<int> Ids() {
    std::vector<int> ids;
    for (Table->First(); !Table->GetEOF(); Table->Next()) ids.push_back(Table->FieldByName(u"ID")->GetAsInteger());
    return ids;
  }
  // Asks the sqlite3 client for the same condition, in a process that knows nothing of the
  // dialog's filter. One ID per line is expected; a line that starts with no number becomes 0, an
  // ID the table does not have, so an error text shows up as a mismatch.
  std::vector<int> SqlIds(const std::string& where) {
    const std::string out = Sqlite3(File, "SELECT ID FROM T WHERE " + where + " ORDER BY ID;");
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
  // The filter text of the criteria; checked to be accepted by the data set's evaluator.
  String Text() {
    std::vector<String> lines;
    String missing;
    // An EXPECT and not an ASSERT, because the fatal form returns without a value and does not
    // compile in a function that returns a String.
    EXPECT_TRUE(kfBuildFilterLines(Dialog.get(), lines, missing));
    const String text = kfJoinFilterLines(lines);
    EXPECT_NO_THROW(TFilterExpression::Parse(text, Table->FieldDefs())) << StringToUtf8(text);
    return text;
  }

  std::vector<String> Messages;
  // Read when a message is shown, not when the answerer is installed, so a test may change the
  // reply later.
  int Answer = IDOK;
  std::string File;
  std::unique_ptr<TTable> Table;
  std::unique_ptr<TDataSource> Source;
  std::unique_ptr<TkfFilterDialog> Dialog;
};

TEST_F(FilterInSqlite, WritesTheFilterText) {
  struct Case {
    // The fixture is passed as an argument, so the lambdas capture nothing and can both set
    // options and add criteria.
    std::function<void(FilterInSqlite&)> Make;
    const char16_t* Text;
  };
  // A criterion is written as a space and a bracketed term, further ones joined by " and".
  // Alternatives joined by "or" share one pair of brackets, and an apostrophe in a value is
  // doubled.
  const Case cases[] = {
      {[](FilterInSqlite& t) {
         // Brackets around field names are on by default, as the cases that do not touch the
         // option show.
         t.Dialog->FilterPropertyOptions.UseBracketsAroundFields = false;
         t.Add(u"NAME", fdMatchExact, u"Smith");
       },
       u" (NAME='Smith')"},
      {[](FilterInSqlite& t) { t.Add(u"NAME", fdMatchExact, u"O'Brien"); }, u" ([NAME]='O''Brien')"},
      {[](FilterInSqlite& t) { t.Add(u"NAME", fdMatchExact, u"Smith or Jones"); },
       u" ([NAME]='Smith' or [NAME]='Jones')"},
      {[](FilterInSqlite& t) { t.Add(u"NAME", fdMatchExact, u"Smith and Jones"); },
       u" ([NAME]='Smith' and [NAME]='Jones')"},
      {[](FilterInSqlite& t) { t.Add(u"NAME", fdMatchStart, u"NULL or Sm"); }, u" ([NAME] is NULL or [NAME]='Sm*')"},
      {[](FilterInSqlite& t) {
         // With LIKE the wildcard is "%" and stands on both sides for a match anywhere; without it
         // a start match is written with "*" after the text.
         t.Dialog->FilterPropertyOptions.UseLikeOperator = true;
         t.Add(u"NAME", fdMatchAny, u"sm");
       },
       u" ([NAME] like '%sm%')"},
      {[](FilterInSqlite& t) {
         t.Dialog->FilterPropertyOptions.UseLikeOperator = true;
         // When the field is wrapped in Upper the value has to be in capitals too, so "sm" is
         // written as "%SM%"; otherwise no row could match.
         t.Dialog->FilterPropertyOptions.LikeSupportsUpperKeyword = true;
         t.Add(u"NAME", fdMatchAny, u"sm");
       },
       u" (Upper([NAME]) like '%SM%')"},
      {[](FilterInSqlite& t) {
         t.Add(u"NAME", fdMatchStart, u"Sm");
         // A range is written as two terms, one for each bound that is given.
         t.Range(u"QTY", u"5", u"10");
       },
       u" ([NAME]='Sm*')  and ([QTY] >= 5)  and ([QTY] <= 10)"},
      {[](FilterInSqlite& t) { t.Add(u"NAME", fdMatchStart, u"Sm").NonMatching = true; }, u"   not ([NAME]='Sm*')"},
      // No term for a match anywhere without LIKE, nor for a memo: no joiner either.
      {[](FilterInSqlite& t) {
         // Of these four criteria only the one on QTY can be stated without LIKE. It must
         // therefore be written as if it were the first, and as a plain comparison with 12
         // although it asks for a start match.
         t.Add(u"NAME", fdMatchAny, u"mi");
         t.Add(u"NOTE", fdMatchStart, u"x");
         t.Add(u"QTY", fdMatchStart, u"12").NonMatching = true;
         t.Add(u"NAME", fdMatchEnd, u"h");
       },
       u"   not ([QTY]=12)"},
      // Numbers are written as numbers: no wildcard, a point for decimals.
      {[](FilterInSqlite& t) { t.Add(u"PRICE", fdMatchExact, u"2,5 or -1"); }, u" ([PRICE]=2.5 or [PRICE]=-1)"},
      // A text range takes every text that starts with its upper bound.
      {[](FilterInSqlite& t) { t.Range(u"NAME", u"O'", u"Sm"); }, u" ([NAME] >= 'O''')  and ([NAME] < 'Sn')"},
  };
  for (const Case& c : cases) {
    // Options set by an earlier case would change the text of the next, so both the criteria and
    // the options go back to their defaults.
    Dialog->FieldInfo.clear();
    Dialog->FilterPropertyOptions = TkfFilterPropertyOptions();
    c.Make(*this);
    EXPECT_EQ(Text(), c.Text);
  }
  Dialog->FieldInfo.clear();
  // A value that cannot be read as a number on an integer field throws; the criterion is not
  // silently dropped from the text.
  Add(u"QTY", fdMatchExact, u"zwölf");
  std::vector<String> lines;
  String missing;
  EXPECT_THROW(kfBuildFilterLines(Dialog.get(), lines, missing), EConvertError);
}

// Each criterion applied through the record handler and through the filter
// text keeps the rows sqlite3 selects for the same condition.
TEST_F(FilterInSqlite, KeepsTheRowsSqliteSelects) {
  struct Case {
    std::function<void(FilterInSqlite&)> Make;
    // SQLite's LIKE ignores the case of ASCII letters and GLOB does not, so case-sensitive
    // criteria are stated with GLOB or plain comparisons.
    std::string Where;
    bool TextToo;  // the filter text can state the criterion
  };
  // A non-matching criterion also keeps rows whose field is NULL, so its condition names them: in
  // SQL, NULL NOT LIKE 'SM%' is not true and would leave row 7 out. For the strict lower bound 2,5
  // on PRICE the condition is > 2.5001: the tolerance makes 2.50005 count as equal to the bound,
  // so row 4 is out, while 2.5002 in row 5 is in.
  const Case cases[] = {
      {[](FilterInSqlite& t) { t.Add(u"NAME", fdMatchStart, u"sm"); }, "upper(NAME) LIKE 'SM%'", false},
      {[](FilterInSqlite& t) { t.Add(u"NAME", fdMatchStart, u"Sm").CaseSensitive = true; }, "NAME GLOB 'Sm*'", true},
      {[](FilterInSqlite& t) { t.Add(u"NAME", fdMatchExact, u"O'Brien or Jones").CaseSensitive = true; },
       "NAME IN ('O''Brien','Jones')", true},
      {[](FilterInSqlite& t) { t.Add(u"NAME", fdMatchAny, u"🍦").CaseSensitive = true; }, "NAME LIKE '%🍦%'", false},
      {[](FilterInSqlite& t) { t.Add(u"NAME", fdMatchEnd, u"ER").CaseSensitive = false; }, "NAME LIKE '%er'", false},
      {[](FilterInSqlite& t) { t.Add(u"NAME", fdMatchStart, u"null or Jo").CaseSensitive = true; },
       "NAME IS NULL OR NAME GLOB 'Jo*'", true},
      {[](FilterInSqlite& t) { t.Add(u"NAME", fdMatchStart, u"Sm").NonMatching = true; },
       "NAME IS NULL OR upper(NAME) NOT LIKE 'SM%'", false},
      {[](FilterInSqlite& t) { t.Add(u"NAME", fdMatchExact, String(kLong.begin(), kLong.end()) + u"y").CaseSensitive = true; },
       "ID = 9", true},
      {[](FilterInSqlite& t) { t.Range(u"QTY", u"5", u"12"); }, "QTY BETWEEN 5 AND 12", true},
      {[](FilterInSqlite& t) { t.Range(u"QTY", u"", u"4"); }, "QTY <= 4", true},
      {[](FilterInSqlite& t) { t.Range(u"NAME", u"", u"Sm").CaseSensitive = true; }, "NAME < 'Sn'", true},
      {[](FilterInSqlite& t) { t.Add(u"QTY", fdMatchExact, u"12 or 7"); }, "QTY IN (12,7)", true},
      // Strict bounds ("Greater Than", "Less Than").
      {[](FilterInSqlite& t) {
         // The bounds themselves drop out: rows 1 (5) and 2 (12) go, rows 3 (7) and 8 (10) stay.
         TkfFieldInfo& c = t.Range(u"QTY", u"5", u"12");
         c.MinExclusive = c.MaxExclusive = true;
       },
       "QTY > 5 AND QTY < 12", true},
      {[](FilterInSqlite& t) {
         TkfFieldInfo& c = t.Range(u"NAME", u"", u"Smith");
         // A strict upper bound on a text is compared as it stands and not widened to the texts
         // that start with it: "Sma" is below "Smith" and stays, "Smith" itself goes.
         c.MaxExclusive = c.CaseSensitive = true;
       },
       "NAME < 'Smith'", true},
      {[](FilterInSqlite& t) { t.Range(u"PRICE", u"2,5", u"").MinExclusive = true; }, "PRICE > 2.5001", false},
      {[](FilterInSqlite& t) {
         // Criteria on different fields must hold together.
         t.Add(u"NAME", fdMatchStart, u"S").CaseSensitive = true;
         t.Range(u"QTY", u"2", u"");
       },
       "NAME GLOB 'S*' AND QTY >= 2", true},
      {[](FilterInSqlite& t) { t.Add(u"NOTE", fdMatchAny, u"ärger"); }, "ID IN (4,5)", false},
      {[](FilterInSqlite& t) { t.Add(u"NOTE", fdMatchEnd, u"END"); }, "ID = 7", false},
      {[](FilterInSqlite& t) { t.Add(u"NOTE", fdMatchEnd, u"end").NonMatching = true; }, "ID <> 7", false},
      // An empty text is a value: the null word asks for none, as IS NULL does.
      {[](FilterInSqlite& t) { t.Add(u"NOTE", fdMatchExact, u"null"); }, "NOTE IS NULL", false},
  };
  for (const Case& c : cases) {
    const std::vector<int> expected = SqlIds(c.Where);
    for (TkfDatasetFilterType type : {fdUseOnFilter, fdUseFilterProp}) {
      // Criteria the filter text cannot state, for instance those that ignore case or search a
      // memo, run through the record handler only.
      if (type == fdUseFilterProp && !c.TextToo) continue;
      Dialog->FieldInfo.clear();
      c.Make(*this);
      // Set after Make, so that the loop and not the case decides which way the criteria are
      // applied.
      Dialog->FilterPropertyOptions.DatasetFilterType = type;
      ASSERT_TRUE(Dialog->Execute()) << c.Where;
      EXPECT_EQ(Ids(), expected) << c.Where << (type == fdUseOnFilter ? " (handler)" : " (text)");
      // Back to all rows.
      Dialog->FieldInfo.clear();
      // Executing without criteria takes the dialog's filter off; clearing text and flag on the
      // table as well ensures that nothing of this pass narrows the next one.
      Dialog->Execute();
      Table->SetFilter(String());
      Table->SetFiltered(false);
    }
  }
  EXPECT_TRUE(Messages.empty());
}

// The criteria SQLite is handed to leave rows out before the record handler
// reads them change no result: on awkward rows the handler keeps the same
// rows with them as without them (a program's accept event turns them off)
// and as when it tests every row itself.
TEST_F(FilterInSqlite, RowsLeftOutBySqliteChangeNoResult) {
  // Closed while another process writes the extra rows, and opened again below so that the table
  // reads them.
  Table->Close();
  // SQLite keeps a value its column cannot convert under the type it came with, so QTY and PRICE
  // also hold texts, a fraction and a blob, while the number 12 in NOTE is stored as text. The
  // other rows bring the limits of 64-bit integers, texts cast from raw bytes, and letters such as
  // ß, İ and ﬁ whose other case has a different length or form.
  ASSERT_EQ(Sqlite3(File,
                    "INSERT INTO T (ID, NAME, QTY, PRICE, NOTE) VALUES"
                    "(20,'straße',9223372036854775807,1e308,'GELB'),"
                    "(21,'STRASSE',-9223372036854775808,-1e308,'Gelb-rot'),"
                    "(22,'ﬁsch','12','zehn',CAST(X'780067656C62' AS TEXT)),"
                    "(23,'-sm',7.5,'2',X'67656C62'),"
                    "(24,X'536D697468','x',X'00',12),"
                    "(25,CAST(X'53C3' AS TEXT),6,1.49995,'g€lb'),"
                    "(26,'smß',5,2.50009,'ge lb'),"
                    "(27,'SMİ',12,10,'ıgelb');"),
            "");
  Table->Open();
  // No expected rows are listed, since the handler's own verdict on each row is the measure.
  // Criteria for which no terms are handed over, such as the null word or "sm or jo", are included
  // as well.
  const std::vector<std::function<void(FilterInSqlite&)>> cases = {
      [](FilterInSqlite& t) { t.Add(u"NAME", fdMatchStart, u"sm"); },
      [](FilterInSqlite& t) { t.Add(u"NAME", fdMatchStart, u"Sm").CaseSensitive = true; },
      [](FilterInSqlite& t) { t.Add(u"NAME", fdMatchStart, u"strasse"); },
      [](FilterInSqlite& t) { t.Add(u"NAME", fdMatchStart, u"ß"); },
      [](FilterInSqlite& t) { t.Add(u"NAME", fdMatchStart, u"-S"); },
      [](FilterInSqlite& t) { t.Add(u"NAME", fdMatchStart, u"  smi  "); },
      [](FilterInSqlite& t) { t.Add(u"NAME", fdMatchStart, u"null"); },
      [](FilterInSqlite& t) { t.Add(u"NAME", fdMatchStart, u"sm or jo"); },
      [](FilterInSqlite& t) { t.Add(u"NAME", fdMatchStart, u"sm").NonMatching = true; },
      [](FilterInSqlite& t) { t.Add(u"NAME", fdMatchAny, u"🍦"); },
      [](FilterInSqlite& t) { t.Add(u"NOTE", fdMatchAny, u"gelb"); },
      [](FilterInSqlite& t) { t.Add(u"NOTE", fdMatchAny, u"GeLb").CaseSensitive = true; },
      [](FilterInSqlite& t) { t.Add(u"NOTE", fdMatchAny, u"12"); },
      [](FilterInSqlite& t) { t.Add(u"NOTE", fdMatchStart, u"x"); },
      [](FilterInSqlite& t) { t.Range(u"PRICE", u"1,5", u"2,5"); },
      [](FilterInSqlite& t) { t.Range(u"PRICE", u"", u"0"); },
      [](FilterInSqlite& t) { t.Range(u"PRICE", u"-1e308", u""); },
      [](FilterInSqlite& t) { t.Range(u"QTY", u"5", u"12"); },
      [](FilterInSqlite& t) { t.Range(u"QTY", u"-2147483648", u"2147483647"); },
      [](FilterInSqlite& t) {
        t.Add(u"NAME", fdMatchStart, u"s");
        t.Range(u"PRICE", u"1", u"50");
        t.Add(u"NOTE", fdMatchAny, u"gelb");
      },
  };
  // Calls the handler directly for each row and collects the accepted ones. The table must be
  // unfiltered at this point: rows already left out would be absent from the expected result, and
  // the comparison would prove nothing.
  auto handlerOnEveryRow = [this] {
    std::vector<int> ids;
    TkfDummyForm* form = Dialog->DummyForm();
    for (Table->First(); !Table->GetEOF(); Table->Next()) {
      bool accept = true;
      form->OnFilterEvent(Table.get(), accept);
      if (accept) ids.push_back(Table->FieldByName(u"ID")->GetAsInteger());
    }
    return ids;
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // The order matters. The previous filter is removed first, then the new criteria are added,
    // and the handler is asked before Execute applies them; it reads the criteria from the dialog,
    // so it needs no Execute of its own.
    Dialog->FieldInfo.clear();
    Dialog->Execute();
    Table->SetFiltered(false);
    cases[i](*this);
    const std::vector<int> expected = handlerOnEveryRow();
    Dialog->OnAcceptFilterRecord = nullptr;
    ASSERT_TRUE(Dialog->Execute()) << i;
    EXPECT_EQ(Ids(), expected) << "case " << i;
    // An event that changes nothing leaves the verdict to the criteria, but its presence alone
    // stops the dialog from handing terms to SQLite.
    Dialog->OnAcceptFilterRecord = [](TObject*, TDataSet*, bool&, bool&) {};
    ASSERT_TRUE(Dialog->Execute()) << i;
    EXPECT_EQ(Ids(), expected) << "case " << i << " without SQLite's help";
    Dialog->OnAcceptFilterRecord = nullptr;
  }
  EXPECT_TRUE(Messages.empty());
}

// The terms the dialog hands the data set with its record handler.
TEST_F(FilterInSqlite, HandsSqliteTheTermsItIsSureOf) {
  struct Case {
    std::function<void(FilterInSqlite&)> Make;
    // How many terms the table holds after Execute; 0 means that the handler has to test the rows
    // without help.
    std::size_t Terms;
  };
  const Case cases[] = {
      {[](FilterInSqlite& t) {
         // The three kinds that yield a term: a text start, a float range and a memo searched
         // anywhere. The range counts once although it has two bounds. The cases after this one
         // yield none because of an operator, the null word, negation, an end match, a start match
         // on an integer field, a text range or an accept event.
         t.Add(u"NAME", fdMatchStart, u"b");
         t.Range(u"PRICE", u"10", u"50");
         t.Add(u"NOTE", fdMatchAny, u"gelb");
       },
       3},
      {[](FilterInSqlite& t) { t.Add(u"NAME", fdMatchStart, u"a or b"); }, 0},
      {[](FilterInSqlite& t) { t.Add(u"NAME", fdMatchStart, u"NULL"); }, 0},
      {[](FilterInSqlite& t) { t.Add(u"NAME", fdMatchStart, u"b").NonMatching = true; }, 0},
      {[](FilterInSqlite& t) { t.Add(u"NAME", fdMatchEnd, u"b"); }, 0},
      {[](FilterInSqlite& t) { t.Add(u"QTY", fdMatchStart, u"1"); }, 0},
      {[](FilterInSqlite& t) { t.Range(u"NAME", u"a", u"b"); }, 0},
      {[](FilterInSqlite& t) {
         t.Add(u"NAME", fdMatchStart, u"b");
         t.Dialog->OnAcceptFilterRecord = [](TObject*, TDataSet*, bool&, bool&) {};
       },
       0},
  };
  for (const Case& c : cases) {
    Dialog->FieldInfo.clear();
    // Cleared before Make, because the last case sets the event itself.
    Dialog->OnAcceptFilterRecord = nullptr;
    c.Make(*this);
    ASSERT_TRUE(Dialog->Execute());
    const TFilterRecordTermsEvent& terms = Table->FilterRecordTerms();
    // The event may be unset, which counts as no terms; it is called only when it is set.
    EXPECT_EQ(terms ? terms().size() : 0u, c.Terms);
  }
  Dialog->OnAcceptFilterRecord = nullptr;
}

TEST_F(FilterInSqlite, FloatRangesAllowTheTolerance) {
  // The bounds are written with a decimal comma. Row 4 lies 0.00005 above the upper bound and is
  // kept, row 5 lies 0.0002 above it and is not.
  Range(u"PRICE", u"1,5", u"2,5");
  ASSERT_TRUE(Dialog->Execute());
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 4}));  // 2.50005 in, 2.5002 out
}

TEST_F(FilterInSqlite, AcceptEventCanDecideAlone) {
  // No name starts with "zzz", so the rows that remain can only come from the event.
  Add(u"NAME", fdMatchStart, u"zzz");
  Dialog->OnAcceptFilterRecord = [](TObject*, TDataSet* ds, bool& accept, bool& defaultFiltering) {
    accept = ds->FieldByName(u"QTY")->GetAsInteger() > 10;
    // Switches the test against the criteria off for this record; accept as set here is then
    // final. QTY is above 10 in rows 2 (12) and 5 (20).
    defaultFiltering = false;
  };
  ASSERT_TRUE(Dialog->Execute());
  EXPECT_EQ(Ids(), (std::vector<int>{2, 5}));
}

TEST_F(FilterInSqlite, MissingFieldStopsTheFilterText) {
  Add(u"NAME", fdMatchStart, u"Sm");
  Add(u"GONE", fdMatchStart, u"x");
  Dialog->FilterPropertyOptions.DatasetFilterType = fdUseBothFilterTypes;
  // Called directly first, to see the message and the refusal apart from what Execute does around
  // them.
  EXPECT_FALSE(ApplyFilterText(Dialog.get()));
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0], u"Field Name not found in referenced tables. \r[GONE]");
  // Local filtering fails as a whole, by filter text or by record handler,
  // and leaves every row.
  for (TkfDatasetFilterType type : {fdUseBothFilterTypes, fdUseOnFilter}) {
    Messages.clear();
    Dialog->FilterPropertyOptions.DatasetFilterType = type;
    EXPECT_FALSE(Dialog->Execute());
    EXPECT_EQ(Messages.size(), 1u);
    // The valid criterion on NAME must not be applied alone: the 11 rows stay visible and no
    // filter text is left on the table.
    EXPECT_EQ(Ids().size(), 11u);
    EXPECT_EQ(Table->GetFilter(), u"");
  }
}

TEST_F(FilterInSqlite, EditedRecordIsPostedAndStaysCurrent) {
  // Row 8 is changed but not posted, so Execute has to post it before filtering. "Jones" would not
  // pass the filter, the new name does.
  Table->Locate(u"ID", TDataValue(8));
  Table->Edit();
  Table->FieldByName(u"NAME")->SetAsString(u"Smythe");
  Add(u"NAME", fdMatchStart, u"Sm");
  Dialog->FilterPropertyOptions.DatasetFilterType = fdUseFilterProp;
  ASSERT_TRUE(Dialog->Execute());
  // Checked before Ids(), which moves the cursor.
  EXPECT_EQ(Table->FieldByName(u"ID")->GetAsInteger(), 8);
  // A separate process sees only what has really been written to the file.
  EXPECT_EQ(Sqlite3(File, "SELECT NAME FROM T WHERE ID = 8;"), "Smythe\n");
  EXPECT_EQ(Ids(), (std::vector<int>{3, 4, 8, 10, 11}));
}

TEST_F(FilterInSqlite, NoCriteriaClearsTheFilter) {
  Add(u"NAME", fdMatchStart, u"Sm");
  ASSERT_TRUE(Dialog->Execute());
  EXPECT_TRUE(Table->GetFiltered());
  // An empty list of criteria is no error: Execute succeeds and switches filtering off.
  Dialog->FieldInfo.clear();
  ASSERT_TRUE(Dialog->Execute());
  EXPECT_FALSE(Table->GetFiltered());
}

// A Keyflow table gets the record handler on its OnFilter and, on its
// active index, a range first.
TEST_F(FilterInSqlite, KeyflowTableNarrowsByItsIndex) {
  auto table = std::make_unique<TkfTable>(nullptr);
  table->SetDatabaseName(Utf8ToString(File));
  table->SetTableName(u"T");
  // The index on NAME made in SetUp. It orders names by SQLite's binary comparison, and the
  // criteria below are accordingly case sensitive and on that column.
  table->SetIndexName(u"BYNAME");
  table->Open();
  Source->SetDataSet(table.get());
  Dialog->FilterOptimization = fdUseActiveIndex;
  struct Case {
    std::function<void(FilterInSqlite&)> Make;
    std::string Where;
  };
  const Case cases[] = {
      {[](FilterInSqlite& t) { t.Add(u"NAME", fdMatchStart, u"Sm").CaseSensitive = true; }, "NAME GLOB 'Sm*'"},
      {[](FilterInSqlite& t) { t.Add(u"NAME", fdMatchExact, u"Jones").CaseSensitive = true; }, "NAME = 'Jones'"},
      {[](FilterInSqlite& t) { t.Range(u"NAME", u"O", u"Sm").CaseSensitive = true; }, "NAME >= 'O' AND NAME < 'Sn'"},
      {[](FilterInSqlite& t) { t.Range(u"NAME", u"", u"M").CaseSensitive = true; }, "NAME < 'N'"},
      {[](FilterInSqlite& t) { t.Range(u"NAME", u"Sma", u"").CaseSensitive = true; }, "NAME >= 'Sma'"},
  };
  for (const Case& c : cases) {
    Dialog->FieldInfo.clear();
    c.Make(*this);
    ASSERT_TRUE(Dialog->Execute());
    // The record handler alone would give the same rows, so the flag is what shows that the index
    // range was used.
    EXPECT_TRUE(Dialog->FRangeApplied) << c.Where;
    std::vector<int> ids;
    for (table->First(); !table->GetEOF(); table->Next()) ids.push_back(table->FieldByName(u"ID")->GetAsInteger());
    // The rows come in the order of the index, by name, whereas SqlIds returns them by ID.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, SqlIds(c.Where)) << c.Where;
  }
  // Without criteria the range has to be taken off along with the filter, which brings back the 11
  // rows.
  Dialog->FieldInfo.clear();
  ASSERT_TRUE(Dialog->Execute());
  EXPECT_FALSE(Dialog->FRangeApplied);
  int n = 0;
  for (table->First(); !table->GetEOF(); table->Next()) ++n;
  EXPECT_EQ(n, 11);
  // The local table is destroyed at the end of this test, before TearDown destroys the dialog, so
  // the dialog has to let go of it here.
  Dialog->SetDataSource(nullptr);
}

TEST_F(FilterInSqlite, RichTextMemosAreTestedAsTheirText) {
  // Gives row 6 the text of row 1 as rich text, with umlauts as escapes and one word in italics.
  // The doubled backslashes belong to C++ and the doubled quotes to SQL.
  ASSERT_EQ(Sqlite3(File, "UPDATE T SET NOTE = '{\\rtf1\\ansi Gr\\''fc\\''dfe {\\i aus} K\\''f6ln\\par}' WHERE ID = 6;"), "");
  auto table = std::make_unique<TkfTable>(nullptr);
  table->SetDatabaseName(Utf8ToString(File));
  table->SetTableName(u"T");
  TStringList types;
  // Declares NOTE a rich text field. Plain notes in the same column must still be matched as they
  // are, which is why row 1 is expected next to row 6.
  types.Add(u"NOTE;RichEdit");
  table->SetControlType(&types);
  table->Open();
  Source->SetDataSet(table.get());
  struct Case {
    TkfFilterMatchType Type;
    const char16_t* Value;
    std::vector<int> Ids;
  };
  // A match may run across formatting, as "grüße aus" does, and control words are not part of the
  // text: "rtf1" finds nothing although row 6 contains it. Case is ignored here, since no
  // criterion sets CaseSensitive.
  const Case cases[] = {
      {fdMatchEnd, u"köln", {1, 6}},
      {fdMatchStart, u"grüße aus", {1, 6}},
      {fdMatchAny, u"rtf1", {}},
      {fdMatchExact, u"Grüße aus Köln", {1, 6}},
  };
  for (const Case& c : cases) {
    Dialog->FieldInfo.clear();
    Add(u"NOTE", c.Type, c.Value);
    ASSERT_TRUE(Dialog->Execute());
    std::vector<int> ids;
    for (table->First(); !table->GetEOF(); table->Next()) ids.push_back(table->FieldByName(u"ID")->GetAsInteger());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, c.Ids) << StringToUtf8(c.Value);
  }
  Dialog->SetDataSource(nullptr);
}

// Criteria that ignore case fold every script as Python's casefold() does
// (texts without the letters full folding expands): start, anywhere, in the
// record handler and a modified query; a sort by the column orders them as
// casefold() does.
TEST_F(FilterInSqlite, EveryScriptFoldsAndSortsAsPythonDoes) {
  ASSERT_EQ(Sqlite3(File, "CREATE TABLE W (ID INTEGER PRIMARY KEY, NAME VARCHAR(40));"
                          "INSERT INTO W VALUES (1,'Жуков'),(2,'жук'),(3,'Жанна'),(4,'Ж'),(5,'ж'),(6,'Łódź'),"
                          "(7,'łoś'),(8,'Ärger'),(9,'Σοφία'),(10,'σοφός'),(11,'ΣΟΦΌΣ'),(12,'東京'),(13,'Москва'),"
                          "(14,'МОСТ'),(15,'мосты'),(16,'Müller'),(17,'zebra'),(18,'Zoë');"),
            "");
  const std::string script = File + ".py";
  // Takes the database, a mode and a key. "sort" prints the folded names in order and ignores the
  // key; the other modes print the IDs of the matching rows in ascending order, separated by
  // blanks.
  std::ofstream(script) << "import sqlite3, sys\n"
                           "rows = sqlite3.connect(sys.argv[1]).execute('SELECT ID, NAME FROM W').fetchall()\n"
                           "how, key = sys.argv[2], sys.argv[3].casefold()\n"
                           "if how == 'sort':\n"
                           "    print(' '.join(n.casefold() for i, n in sorted(rows, key=lambda r: r[1].casefold())))\n"
                           "else:\n"
                           "    f = (lambda n: n.startswith(key)) if how == 'start' else (lambda n: key in n)\n"
                           "    print(' '.join(str(i) for i, n in sorted(rows) if f(n.casefold())))\n";
  // Runs the script and drops the trailing line break, so the result can be compared with the
  // string ids() builds. The key goes through the shell in single quotes and must not contain one.
  // If the pipe cannot be opened the result is empty.
  const auto python = [&](const std::string& how, const String& key) {
    std::string out;
    FILE* pipe = popen(("/usr/bin/python3 '" + script + "' '" + File + "' " + how + " '" + StringToUtf8(key) + "'").c_str(), "r");
    if (!pipe) return out;
    char chunk[4096];
    while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) out.append(chunk, n);
    pclose(pipe);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  };
  TTable w(nullptr);
  w.SetDatabaseName(Utf8ToString(File));
  w.SetTableName(u"W");
  w.Open();
  Source->SetDataSet(&w);
  // Joins the IDs with blanks exactly as the script prints them, so order counts as well as
  // membership.
  const auto ids = [&](TDataSet& ds) {
    std::string got;
    for (ds.First(); !ds.GetEOF(); ds.Next()) got += (got.empty() ? "" : " ") + std::to_string(ds.FieldByName(u"ID")->GetAsInteger());
    return got;
  };
  struct Case {
    TkfFilterMatchType Type;
    const char* Key;
  };
  // The keys differ in case from many of the names they should find: "ЖУК" has to find both
  // "Жуков" and "жук".
  const Case cases[] = {{fdMatchStart, "ж"},   {fdMatchStart, "ЖУК"}, {fdMatchStart, "łó"}, {fdMatchStart, "σοφ"},
                        {fdMatchStart, "мос"}, {fdMatchAny, "ОС"},    {fdMatchAny, "Ó"},    {fdMatchAny, "京"},
                        {fdMatchAny, "ΦΌ"},    {fdMatchStart, "äR"}};
  for (const Case& c : cases) {
    const String key = Utf8ToString(c.Key);
    const std::string expected = python(c.Type == fdMatchStart ? "start" : "any", key);
    SCOPED_TRACE(std::string(c.Key) + " -> " + expected);
    // An empty answer would come from a script that failed, and a filter that dropped every row
    // would then seem right.
    ASSERT_FALSE(expected.empty());
    // (The filter text states no criterion that ignores case: the record handler does.)
    Dialog->FieldInfo.clear();
    Add(u"NAME", c.Type, key);
    Dialog->FilterPropertyOptions.DatasetFilterType = fdUseOnFilter;
    ASSERT_TRUE(Dialog->Execute());
    EXPECT_EQ(ids(w), expected);
    Dialog->FieldInfo.clear();
    Dialog->Execute();
  }
  // The same criteria as a modified query.
  TQuery query(nullptr);
  query.SetDatabaseName(Utf8ToString(File));
  TStringList sql;
  // Ordered by ID because the script prints its matches that way and the strings are compared as a
  // whole.
  sql.Add(u"select * from W order by ID");
  query.SetSQL(&sql);
  query.Open();
  Source->SetDataSet(&query);
  Dialog->SetFilterMethod(fdByQueryModify);
  for (const Case& c : cases) {
    const String key = Utf8ToString(c.Key);
    Dialog->FieldInfo.clear();
    Add(u"NAME", c.Type, key);
    Dialog->ApplyFilter();
    // Applying the criteria changes the SQL, and the query has to be open again with it; ids()
    // needs an open data set.
    ASSERT_TRUE(query.GetActive()) << c.Key;
    EXPECT_EQ(ids(query), python(c.Type == fdMatchStart ? "start" : "any", key)) << c.Key << " (query)";
  }
  // Both data sets are locals that end before the dialog does; it also leaves the table free of
  // criteria for the sort below.
  Dialog->SetDataSource(nullptr);
  // Sorted by the column, ignoring case.
  w.SetIndexFieldNames(u"NAME");
  std::vector<std::string> names;
  // Folded, because the script prints folded names: names that differ only in case then look the
  // same on both sides, and their order among each other does not matter.
  for (w.First(); !w.GetEOF(); w.Next()) names.push_back(StringToUtf8(FoldCase(w.FieldByName(u"NAME")->GetAsString())));
  std::string folded;
  for (const std::string& n : names) folded += (folded.empty() ? "" : " ") + n;
  // Python's order is the code points' once folded; the Latin letters go by the dictionary here.
  const std::string cyrillicAndGreek = python("sort", u"");
  std::string expected;
  // Splits at blanks, which no name contains. The last word ends at the end of the string, and the
  // step past it ends the loop. An empty output gives one empty word, whose first byte reads as 0
  // and fails the test below.
  for (std::size_t pos = 0; pos <= cyrillicAndGreek.size();) {
    std::size_t end = cyrillicAndGreek.find(' ', pos);
    if (end == std::string::npos) end = cyrillicAndGreek.size();
    const std::string word = cyrillicAndGreek.substr(pos, end - pos);
    // In UTF-8 the lead bytes 0xCE to 0xD1 cover U+0380 to U+047F, where the Greek and Cyrillic
    // letters used here lie; Ł, Ä and 東 start with other bytes. The cast is needed because char
    // may be signed, which would make these bytes negative.
    if (static_cast<unsigned char>(word[0]) >= 0xCE && static_cast<unsigned char>(word[0]) <= 0xD1)
      expected += (expected.empty() ? "" : " ") + word;
    pos = end + 1;
  }
  std::string got;
  // The same selection on the table's order, so that both sides hold the same words and only their
  // sequence is compared.
  for (const std::string& n : names)
    if (static_cast<unsigned char>(n[0]) >= 0xCE && static_cast<unsigned char>(n[0]) <= 0xD1) got += (got.empty() ? "" : " ") + n;
  EXPECT_EQ(got, expected) << folded;
  std::filesystem::remove(script);
}

// The searchable fields of a query: read from each table of its FROM clause.
TEST_F(FilterInSqlite, QueryFieldsComeFromItsTables) {
  // ID exists in both tables, so the list expected below shows how a name that occurs twice is
  // treated.
  ASSERT_EQ(Sqlite3(File, "CREATE TABLE U (ID INTEGER, CITY VARCHAR(30));"), "");
  TQuery query(nullptr);
  query.SetDatabaseName(Utf8ToString(File));
  TStringList sql;
  sql.Add(u"select *");
  sql.Add(u"from T, U where T.ID = U.ID");
  query.SetSQL(&sql);
  // The query is not opened: the fields are to be found from its SQL alone.
  Source->SetDataSet(&query);
  Dialog->SetFilterMethod(fdByQueryModify);
  EXPECT_EQ(Dialog->GetFilterMethod(), fdByQueryModify);
  // Both ways of fetching must give the same list, down to order and sizes.
  for (TkfFilterFieldsFetchType how : {fmUseTTable, fmUseSQL}) {
    Dialog->FieldsFetchMethod = how;
    Dialog->InitFields();
    std::vector<std::string> got;
    for (const TkfDBFieldInfo& f : Dialog->AllFields())
      got.push_back(StringToUtf8(f.TableName + u"." + f.PhysicalFieldName + u"=" + f.LogicalFieldName) + ":" +
                    std::to_string(f.Size));
    // U.ID is absent because T already supplies a field named ID. Only the text columns declared
    // with a length have a size; the others report 0.
    EXPECT_EQ(got, (std::vector<std::string>{"T.ID=ID:0", "T.NAME=NAME:400", "T.QTY=QTY:0", "T.PRICE=PRICE:0",
                                             "T.NOTE=NOTE:0", "U.CITY=CITY:30"}))
        << how;
    // The lookup ignores case. An ASSERT, since the next line dereferences the result.
    ASSERT_NE(Dialog->GetDBInfoForField(u"city"), nullptr);
    EXPECT_EQ(Dialog->GetDBInfoForField(u"city")->FieldType, ftString);
  }
  Dialog->SetDataSource(nullptr);
}

// ---- Running the dialog

class FakeForm : public TkfFilterDlgBase {
 public:
  // A form without a window: ShowModal returns the given answer at once, and the dialog then gets
  // the given criteria as if a user had entered them.
  FakeForm(bool ok, bool changed, std::vector<TkfFieldInfo> criteria) : FOk(ok), FChanged(changed), FCriteria(criteria) {}
  bool ShowModal() override { return FOk; }
  bool FilterChanged() const override { return FChanged; }
  std::vector<TkfFieldInfo> Criteria() const override { return FCriteria; }
  void SetCaption(const String&) override {}
  void SetSizeable(bool) override {}

 private:
  bool FOk, FChanged;
  std::vector<TkfFieldInfo> FCriteria;
};

TEST_F(FilterInSqlite, ExecuteDialogUsesTheRegisteredForm) {
  Dialog->ShowDialog = true;
  // With ShowDialog on and no factory registered there is nothing to show, so Execute fails
  // instead of applying FieldInfo directly.
  kfRegisterFilterDlgFactory(nullptr);
  EXPECT_FALSE(Dialog->Execute());  // no form registered
  TkfFieldInfo smith;
  smith.FieldName = u"NAME";
  smith.MatchType = fdMatchExact;
  smith.FilterValue = u"Smith";
  bool ok = false;
  // The factory captures ok by reference, so changing ok decides how the next form is closed. It
  // also refers to locals and is therefore unregistered at the end of the test.
  kfRegisterFilterDlgFactory([&](TkfFilterDialog*) { return std::make_unique<FakeForm>(ok, true, std::vector{smith}); });
  EXPECT_FALSE(Dialog->Execute());
  // Cancelling must not carry the form's criteria over into the dialog.
  EXPECT_TRUE(Dialog->FieldInfo.empty());
  ok = true;
  EXPECT_TRUE(Dialog->Execute());
  ASSERT_EQ(Dialog->FieldInfo.size(), 1u);
  EXPECT_EQ(Ids(), (std::vector<int>{3}));
  kfRegisterFilterDlgFactory(nullptr);
}

TEST_F(FilterInSqlite, ExecuteDialogRefusesWhatItCannotFilter) {
  Table->Close();
  EXPECT_FALSE(Dialog->Execute());
  EXPECT_EQ(Messages, (std::vector<String>{u"Dataset must be active to perform local filtering (FilterMethod=fdByFilter)."}));
  Messages.clear();
  // A plain table has no SQL to modify, so the new method is refused with a message and the old
  // one stays.
  Dialog->SetFilterMethod(fdByQueryModify);
  EXPECT_EQ(Dialog->GetFilterMethod(), fdByFilter);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0], u"Invalid FilterMethod for Dataset. \rOnly fdByFilter is supported for this type of Dataset");
  TkfFilterDialog lone(nullptr);
  EXPECT_FALSE(lone.Execute());
  // Without a data source there is no data set to judge the method by, and it is accepted,
  // although Execute itself fails.
  lone.SetFilterMethod(fdByQueryModify);
  EXPECT_EQ(lone.GetFilterMethod(), fdByQueryModify);
}

TEST_F(FilterInSqlite, ClosingTheDataSetForgetsLocalCriteria) {
  Add(u"NAME", fdMatchStart, u"Sm");
  ASSERT_TRUE(Dialog->Execute());  // closes and reopens the data set itself
  EXPECT_EQ(Dialog->FieldInfo.size(), 1u);
  // The second run switches from handler to filter text, and the criteria have to survive the
  // dialog's own reopening there, too.
  Dialog->FilterPropertyOptions.DatasetFilterType = fdUseFilterProp;
  ASSERT_TRUE(Dialog->Execute());
  EXPECT_EQ(Dialog->FieldInfo.size(), 1u);
  // Closed from outside and not by the dialog, so the criteria are dropped.
  Table->Close();
  EXPECT_TRUE(Dialog->FieldInfo.empty());
}

// ---- The record evaluator on values it reads in-process

TEST(FilterRecordEvaluator, DateTimeRangesAndValueEquality) {
  TMemoryDataSet ds(nullptr);
  ds.FieldDefs().Add(u"AT", ftDateTime);
  ds.FieldDefs().Add(u"D", ftDate);
  ds.Open();
  auto add = [&](const char16_t* at, const char16_t* d) {
    ds.Append();
    ds.FieldByName(u"AT")->SetAsString(at);
    ds.FieldByName(u"D")->SetAsString(d);
    ds.Post();
  };
  // The times lie around the bounds tested below: one minute before midnight, one minute after
  // noon, and midnight exactly, which belongs to the next day.
  add(u"07.03.2014 23:59", u"07.03.2014");
  add(u"07.03.2014 12:01", u"08.03.2014");
  add(u"08.03.2014 00:00", u"06.03.2014");
  TDataSource source(nullptr);
  source.SetDataSet(&ds);
  TkfFilterDialog dialog(nullptr);
  dialog.SetDataSource(&source);
  dialog.ShowDialog = false;
  auto count = [&] {
    int n = 0;
    for (ds.First(); !ds.GetEOF(); ds.Next()) ++n;
    return n;
  };
  TkfFieldInfo& c = dialog.AddFieldInfo();
  c.FieldName = u"AT";
  c.MatchType = fdMatchRange;
  // The steps build on each other: a bound that is not set again keeps its value from the step
  // before.
  for (TkfDatasetFilterType type : {fdUseOnFilter, fdUseFilterProp}) {
    dialog.FilterPropertyOptions.DatasetFilterType = type;
    // An upper bound without a time reaches to the end of the day, so 23:59 and 12:01 are in and
    // midnight of the 8th is out.
    dialog.FieldInfo[0].MaxValue = u"07.03.2014";  // the whole day
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(count(), 2) << type;
    dialog.FieldInfo[0].MinValue = u"07.03.2014";  // "Today"
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(count(), 2) << type;
    // With a time given the bound is exact. The lower bound is still the 7th, and 12:01 and 23:59
    // are both later than 12:00, so nothing remains.
    dialog.FieldInfo[0].MaxValue = u"07.03.2014 12:00";
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(count(), 0) << type;
    dialog.FieldInfo[0].MinValue = u"07.03.2014 12:01";  // "After"
    // The row at 12:01 equals the bound and goes; 23:59 and midnight of the 8th stay.
    dialog.FieldInfo[0].MinExclusive = true;
    dialog.FieldInfo[0].MaxValue = u"";
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(count(), 2) << type;
    dialog.FieldInfo[0].MinValue = u"";
    dialog.FieldInfo[0].MinExclusive = false;
    dialog.FieldInfo[0].MaxValue = u"08.03.2014";  // "Before"
    // A strict upper bound without a time means the start of that day. Midnight of the 8th is
    // therefore out; if the whole day counted, the result would be 3.
    dialog.FieldInfo[0].MaxExclusive = true;
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(count(), 2) << type;
    // The second pass starts with the same criterion, so the flag must be off again; the lower
    // bound is already empty by now.
    dialog.FieldInfo[0].MaxExclusive = false;
  }
  // The text left by the second pass would go on filtering next to the handler.
  ds.SetFilter(String());
  dialog.FilterPropertyOptions.DatasetFilterType = fdUseOnFilter;
  // Replaced as a whole, so that no bound or flag of the range remains.
  dialog.FieldInfo[0] = TkfFieldInfo();
  dialog.FieldInfo[0].FieldName = u"D";
  dialog.FieldInfo[0].MatchType = fdMatchExact;
  // Only the first alternative matches, in row 1, and it does so without leading zeros. No D is
  // null, and "morgen", which is no date, simply matches nothing here instead of throwing.
  dialog.FieldInfo[0].FilterValue = u"7.3.2014 or null or morgen";
  ASSERT_TRUE(dialog.Execute());
  EXPECT_EQ(count(), 1);

  TkfDummyForm* form = dialog.DummyForm();
  // The field type decides how two texts are compared: as numbers "12" and "12,0" are equal, as
  // strings they are not. A text that is no number equals none and does not throw.
  EXPECT_TRUE(form->ValuesEqual(u"12", u"12,0", ftFloat));
  EXPECT_FALSE(form->ValuesEqual(u"12", u"12,0", ftString));
  EXPECT_FALSE(form->ValuesEqual(u"NULL", u"5", ftInteger));
  EXPECT_FALSE(form->ValuesEqual(u"x", u"5", ftInteger));
  EXPECT_TRUE(form->ValuesEqual(u"05", u"5", ftInteger));
  // The value must be the null word, in either case, and the field's text must be empty; with "x"
  // in the field the second condition fails.
  EXPECT_TRUE(TkfDummyForm::IsNullValue(u"Null", u"", u"null"));
  EXPECT_FALSE(TkfDummyForm::IsNullValue(u"Null", u"x", u"null"));
}

}  // namespace

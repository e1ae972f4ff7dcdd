// QBE queries on every back end (SQLite, MariaDB, PostgreSQL) against the
// same query written in SQL by hand and answered by the back end's own client:
// patterns that ignore case in every script, today's date, texts with
// backslashes, field names in another case than the server's; sets and
// summaries compared.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "platform/data/DBLocalFiles.h"
#include "platform/data/DBTables.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "tests/platform/data/ClientTestSupport.h"

using orv::test::TTestDatabase;

namespace {

class QbeBackEndsTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    orv::test::SkipWithoutBackEnd(GetParam());
    if (IsSkipped() || HasFatalFailure()) return;
    FDb = std::make_unique<TTestDatabase>(GetParam());
  }
  bool MariaDb() const { return GetParam() == "mariadb"; }
  std::string Client(const std::string& sql) { return orv::test::RunClient(*FDb, sql); }
  // A text as a literal of the client's SQL (MariaDB reads backslashes in it).
  std::string Literal(const std::string& text) const {
    std::string out = "'";
    for (char c : text) {
      if (c == '\'') out += '\'';
      if (c == '\\' && MariaDb()) out += '\\';
      out += c;
    }
    return out + "'";
  }
  std::string Today() const {
    return GetParam() == "sqlite" ? "date('now', 'localtime')" : MariaDb() ? "CURDATE()" : "CURRENT_DATE";
  }
  // A table of the test made by the client, named in lower case as every client keeps it.
  std::string Create(const std::string& base, const std::string& columns, const std::string& rows) {
    const std::string name = StringToUtf8(FDb->Table(base));
    Client("CREATE TABLE " + name + " (" + columns + ")" + (MariaDb() ? " ENGINE=InnoDB DEFAULT CHARSET=utf8mb4" : "") +
           ";\nINSERT INTO " + name + " VALUES " + rows + ";");
    return name;
  }
  // The query's answer through the engine's translation for the connection,
  // a row a line, values joined by a tab, the lines sorted. (The engine's
  // calls take a query's text in 8 bits; its letters here are of every script.)
  std::vector<std::string> Answer(const std::string& qbe) {
    TEngineConnection& connection = *FDb->Database().Connection();
    std::vector<std::string> lines;
    try {
      auto statement = connection.Prepare(QbeToSql(Utf8ToString(qbe), connection));
      while (statement->Step()) {
        std::string line;
        for (int i = 0; i < statement->ColumnCount(); ++i) {
          const TDataValue v = statement->Column(i);
          line += (i ? "\t" : "") + (v.IsNull()  ? std::string()
                                     : v.IsInt() ? std::to_string(v.Int())
                                                 : StringToUtf8(v.IsString() ? v.Str() : v.DecimalText()));
        }
        lines.push_back(line);
      }
    } catch (const EDatabaseError& e) {
      ADD_FAILURE() << StringToUtf8(e.Message()) << "\n" << qbe;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  }
  std::vector<std::string> ClientLines(const std::string& sql) {
    std::vector<std::string> lines;
    const std::string out = Client(sql);
    for (std::size_t at = 0; !out.empty() && at <= out.size();) {
      const std::size_t end = std::min(out.find('\n', at), out.size());
      lines.push_back(out.substr(at, end - at));
      at = end + 1;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  }
  // The patterns of every script on a column of the test's table declared so.
  void PatternsOnAColumn(const std::string& column);

  std::unique_ptr<TTestDatabase> FDb;
};

// Conditions on each back end as its client answers the same condition in
// SQL: patterns in any case of any script, backslashes in texts, today's date.
// The query names the fields in capitals, the tables hold them in lower case.
TEST_P(QbeBackEndsTest, ConditionsAgreeWithTheClient) {
  const std::string t = Create(
      "leute", "id INT NOT NULL PRIMARY KEY, name VARCHAR(40), city VARCHAR(40), seen DATE",
      "(1, 'Müller', 'Kraków', " + Today() + "), (2, 'MÜLLER', 'Łódź', '2020-01-01'), (3, 'Żak', 'Москва', NULL),"
      " (4, 'жук', 'Gdańsk', '2021-05-01'), (5, 'Ślusarz', " + Literal("C:\\temp\\x") + ", '2019-12-31'),"
      " (6, 'ЖУКОВ', " + Literal("50% off_now") + ", '2022-02-02')");
  struct Case {
    const char* Field;
    std::string Qbe;   // the cell
    std::string Sql;   // the condition by hand
  };
  const Case cases[] = {
      {"NAME", "mü..", "name IN ('Müller', 'MÜLLER')"},
      {"NAME", "Ж@К..", "id IN (4, 6)"},
      {"NAME", "not ż..", "id <> 3"},
      {"NAME", "..LUS..", "id = 5"},
      {"CITY", "..\\temp\\..", "id = 5"},
      {"CITY", "..%..", "id = 6"},
      {"CITY", "..f_n..", "id = 6"},
      {"CITY", "..f@n..", "id = 6"},
      {"CITY", "like łó@ź", "id = 2"},
      {"CITY", "\"C:\\temp\\x\"", "id = 5"},
      {"SEEN", "today", "seen = " + Today()},
      {"SEEN", "< today, > 1.1.2020", "seen > '2020-01-01' AND seen < " + Today()},
      {"SEEN", "blank", "seen IS NULL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Qbe);
    const std::string qbe = "Query\r\n" + t + " | ID | " + c.Field + " |\r\n | Check | " + c.Qbe + " |\r\nEndQuery";
    EXPECT_EQ(Answer(qbe), ClientLines("SELECT id FROM " + t + " WHERE " + c.Sql + ";"));
  }

  // The table named in capitals is the table the client made in lower case.
  std::string upper = t;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  EXPECT_EQ(Answer("Query\r\n" + upper + " | ID | NAME |\r\n | Check | mü.. |\r\nEndQuery"),
            ClientLines("SELECT id FROM " + t + " WHERE name IN ('Müller', 'MÜLLER');"));

  // An insert stores its texts as they stand, backslashes and quotes too; a change query too.
  Answer("Query\r\n" + t + " | ID | NAME | CITY |\r\nInsert | 9 | \"O'Brien\" | C:\\temp\\new |\r\nEndQuery");
  EXPECT_EQ(Client("SELECT name, city FROM " + t + " WHERE id = 9;"), "O'Brien\tC:\\temp\\new");
  Answer("Query\r\n" + t + " | ID | CITY |\r\n | 9 | changeto \\\\server\\n |\r\nEndQuery");
  EXPECT_EQ(Client("SELECT city FROM " + t + " WHERE id = 9;"), "\\\\server\\n");
}

// Patterns ignore case in every script and keep accents whatever the
// server's collation: MariaDB's default one, which ignores accents, a
// PostgreSQL column of the C collation, whose UPPER maps ASCII letters only,
// and one of a nondeterministic collation that ignores case and accents, on
// which the server searches no pattern itself.
TEST_P(QbeBackEndsTest, PatternsIgnoreCaseAndKeepAccentsWhateverTheCollation) {
  std::vector<std::string> columns = {"name VARCHAR(40)"};
  const std::string collation = "orv_ignoring_" + std::to_string(getpid());
  if (GetParam() == "postgres") {
    Client("DROP COLLATION IF EXISTS " + collation + ";\nCREATE COLLATION " + collation +
           " (provider = icu, locale = 'und-u-ks-level1', deterministic = false);");
    columns = {"name VARCHAR(40) COLLATE \"C\"", "name VARCHAR(40) COLLATE " + collation};
  }
  for (const std::string& column : columns) {
    SCOPED_TRACE(column);
    PatternsOnAColumn(column);
  }
  if (GetParam() == "postgres")
    Client("DROP TABLE IF EXISTS " + StringToUtf8(FDb->Table("muster")) + ";\nDROP COLLATION " + collation + ";");
}

void QbeBackEndsTest::PatternsOnAColumn(const std::string& column) {
  const std::string t = Create(
      "muster", "id INT NOT NULL PRIMARY KEY, " + column,
      "(1, 'Müller'), (2, 'MÜLLER'), (3, 'Mueller'), (4, 'Łódź'), (5, 'Lodz'), (6, 'ŁÓDŹ'), (7, 'Ёлка'), (8, 'Елка'),"
      " (9, 'ёлка'), (10, 'Їжак'), (11, 'їжак'), (12, 'Ґанок'), (13, 'ганок'), (14, 'Straße'), (15, 'Źdźbło'),"
      " (16, 'ŹDŹBŁO'), (17, 'Zdzblo'), (18, 'Юрій'), (19, 'ЮРИЙ'), (20, NULL)");
  struct Case {
    std::string Qbe;
    std::string Ids;  // of the rows found
  };
  const Case cases[] = {
      {"mü..", "1,2"},          {"MÜ..", "1,2"},      {"..DŹ", "4,6"},          {"łó@ź", "4,6"},
      {"like Łó@ź", "4,6"},     {"ёл..", "7,9"},      {"ЕЛ..", "8"},            {"їж..", "10,11"},
      {"ґа..", "12"},           {"ГА..", "13"},       {"..aSSE", ""},           {"..ßE", "14"},
      {"źdź..", "15,16"},       {"..bŁo", "15,16"},   {"..й", "18,19"},         {"..рі@", "18"},
      {"not mü..", "3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Qbe);
    const std::string qbe = "Query\r\n" + t + " | ID | NAME |\r\n | Check | " + c.Qbe + " |\r\nEndQuery";
    EXPECT_EQ(Answer(qbe), ClientLines(c.Ids.empty() ? "SELECT id FROM " + t + " WHERE 1 = 0;"
                                                     : "SELECT id FROM " + t + " WHERE id IN (" + c.Ids + ");"));
  }
}

// Set queries and comparisons with summaries on each back end, against the
// same questions written in SQL by hand (NOT EXISTS, GROUP BY ... HAVING) and
// answered by the back end's own client.
TEST_P(QbeBackEndsTest, SetsAndSummariesAgreeWithHandWrittenSql) {
  const std::string p = Create("produkte", "pnr INT NOT NULL PRIMARY KEY, name VARCHAR(40), maker VARCHAR(40)",
                               "(1, 'Śruba', 'Łódź'), (2, 'Гайка', 'Łódź'), (3, 'Młotek', 'Kraków'), (4, 'Пила', 'Kraków'),"
                               " (5, 'гвоздь', 'Kraków')");
  const std::string b = Create("bestellungen", "knr INT, pnr INT, menge INT",
                               "(1, 1, 5), (1, 2, 7), (2, 1, 1), (2, 2, 2), (2, 3, 30), (3, 1, 4), (3, 1, 6), (4, 3, 10),"
                               " (4, 4, 3), (5, 4, 8), (5, 5, 9)");
  const std::string lodz = p + " | PNR | MAKER |\r\nSet | _p | Łódź |\r\n\r\n";
  const std::string inLodz = "(SELECT pnr FROM " + p + " WHERE maker = 'Łódź')";
  const std::string every = "NOT EXISTS (SELECT 1 FROM " + p + " q WHERE q.maker = 'Łódź' AND NOT EXISTS (SELECT 1 FROM " +
                            b + " c WHERE c.knr = o.knr AND c.pnr = q.pnr))";
  const std::string only = "NOT EXISTS (SELECT 1 FROM " + b + " c WHERE c.knr = o.knr AND c.pnr NOT IN " + inLodz + ")";
  struct Case {
    std::string Qbe;  // between "Query" and "EndQuery"
    std::string Sql;
  };
  const Case cases[] = {
      {lodz + b + " | KNR | PNR |\r\n | Check | every _p |", "SELECT DISTINCT knr FROM " + b + " o WHERE " + every},
      {lodz + b + " | KNR | PNR |\r\n | Check | only _p |", "SELECT DISTINCT knr FROM " + b + " o WHERE " + only},
      {lodz + b + " | KNR | PNR |\r\n | Check | exactly _p |",
       "SELECT DISTINCT knr FROM " + b + " o WHERE " + every + " AND " + only},
      {lodz + b + " | KNR | PNR |\r\n | Check | no _p |",
       "SELECT DISTINCT knr FROM " + b + " o WHERE NOT EXISTS (SELECT 1 FROM " + b +
           " c WHERE c.knr = o.knr AND c.pnr IN " + inLodz + ")"},
      // A set by a pattern in Cyrillic, in either case.
      {p + " | PNR | NAME |\r\nSet | _p | г.. |\r\n\r\n" + b + " | KNR | PNR |\r\n | Check | no _p |",
       "SELECT DISTINCT knr FROM " + b + " o WHERE NOT EXISTS (SELECT 1 FROM " + b + " c WHERE c.knr = o.knr AND c.pnr IN "
       "(SELECT pnr FROM " + p + " WHERE name IN ('Гайка', 'гвоздь')))"},
      // Records against a summary of the set; groups by a summary of their own.
      {b + " | KNR | PNR | MENGE |\r\nSet | | 1 | _m |\r\n | Check | Check | > average _m |",
       "SELECT DISTINCT knr, pnr FROM " + b + " WHERE menge > (SELECT AVG(menge) FROM " + b + " WHERE pnr = 1)"},
      {b + " | KNR | PNR | MENGE |\r\nSet | | 4 | _m |\r\n | Check | 1 | not <= min _m |",
       "SELECT DISTINCT knr FROM " + b + " WHERE pnr = 1 AND menge > (SELECT MIN(menge) FROM " + b + " WHERE pnr = 4)"},
      {b + " | KNR | MENGE |\r\n | Check | sum > 12 |", "SELECT knr FROM " + b + " GROUP BY knr HAVING SUM(menge) > 12"},
      {b + " | KNR | PNR | MENGE |\r\n | Check | count >= 2 | calc sum |",
       "SELECT knr, SUM(menge) FROM " + b + " GROUP BY knr HAVING COUNT(DISTINCT pnr) >= 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Qbe);
    EXPECT_EQ(Answer("Query\r\n" + c.Qbe + "\r\nEndQuery"), ClientLines(c.Sql + ";"));
  }
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(BackEnds, QbeBackEndsTest, ::testing::Values("sqlite", "mariadb", "postgres"),
                         [](const auto& info) { return info.param; });

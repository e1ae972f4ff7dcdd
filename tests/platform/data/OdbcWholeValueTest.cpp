// A column's whole value through the driver manager, on the MariaDB test
// server: megabytes of text, narrow and wide, and of bytes come back exactly
// in a few driver calls whatever their length (the driver converts the
// whole rest of a value on each call, so a call per chunk cost time in the
// square of the length); empty values and Null take one call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/SysUtilsStrings.h"
#include "tests/platform/data/ClientTestSupport.h"

// The driver manager's headers name window types of their own.
#define HWND OdbcWindowHandle
#define HINSTANCE OdbcInstanceHandle
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
#undef HWND
#undef HINSTANCE
#undef BOOL

#include "platform/data/OdbcData.h"

using orv::detail::GetWholeValue;
using orv::test::TTestDatabase;

namespace {

// A connection of the driver manager's own, freed at the end.
struct TRawConnection {
  SQLHENV Env = SQL_NULL_HENV;
  SQLHDBC Dbc = SQL_NULL_HDBC;
  SQLHSTMT Stmt = SQL_NULL_HSTMT;
  bool Open(const String& connect) {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &Env);
    SQLSetEnvAttr(Env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, Env, &Dbc);
    String text = connect;
    if (!SQL_SUCCEEDED(SQLDriverConnectW(Dbc, nullptr, reinterpret_cast<SQLWCHAR*>(text.data()), SQL_NTS, nullptr, 0,
                                         nullptr, SQL_DRIVER_NOPROMPT)))
      return false;
    return SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, Dbc, &Stmt));
  }
  // Runs a query and fetches its first row.
  bool First(const std::string& sql) {
    SQLFreeStmt(Stmt, SQL_CLOSE);
    std::string text = sql;
    return SQL_SUCCEEDED(SQLExecDirect(Stmt, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS)) &&
           SQL_SUCCEEDED(SQLFetch(Stmt));
  }
  ~TRawConnection() {
    if (Stmt != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, Stmt);
    if (Dbc != SQL_NULL_HDBC) {
      SQLDisconnect(Dbc);
      SQLFreeHandle(SQL_HANDLE_DBC, Dbc);
    }
    if (Env != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, Env);
  }
};

TEST(OdbcWholeValueTest, LongValuesComeBackExactlyInAFewCalls) {
  orv::test::SkipWithoutBackEnd("mariadb");
  if (::testing::Test::IsSkipped()) return;
  TTestDatabase db("mariadb");
  const std::string table = StringToUtf8(db.Table("WHOLE"));
  // 3 MB of Polish, Cyrillic, CJK and emoji, 64 bytes a piece, and an end that differs.
  const std::string piece = "Zażółć gęślą jaźń Съешь 日本語 😀 abcdefghijk";
  constexpr int kPieces = 3 * 1024 * 1024 / 64;
  std::string text;
  for (int i = 0; i < kPieces; ++i) text += piece;
  text += "Ende ✓";
  orv::test::RunClient(db, "CREATE TABLE " + table +
                               " (ID INT NOT NULL PRIMARY KEY, NOTE LONGTEXT, DATA LONGBLOB) DEFAULT CHARSET=utf8mb4;\n"
                               "INSERT INTO " + table + " VALUES (1, CONCAT(REPEAT('" + piece + "', " +
                               std::to_string(kPieces) + "), 'Ende ✓'), NULL), (2, '', NULL);\n"
                               "UPDATE " + table + " SET DATA = CAST(NOTE AS BINARY) WHERE ID = 1;");
  TRawConnection raw;
  ASSERT_TRUE(raw.Open(orv::test::MariaDbConnectionString()));
  const std::string where = " FROM " + table + " WHERE ID = ";

  std::size_t calls = 0;
  bool null = true;
  std::string narrow;
  ASSERT_TRUE(raw.First("SELECT NOTE" + where + "1"));
  ASSERT_EQ(GetWholeValue(raw.Stmt, 1, SQL_C_CHAR, narrow, null, &calls), SQL_SUCCESS);
  EXPECT_FALSE(null);
  EXPECT_EQ(narrow.size(), text.size());
  EXPECT_TRUE(narrow == text);
  EXPECT_LE(calls, 3u) << "narrow";

  calls = 0;
  String wide;
  ASSERT_TRUE(raw.First("SELECT NOTE" + where + "1"));
  ASSERT_EQ(GetWholeValue(raw.Stmt, 1, SQL_C_WCHAR, wide, null, &calls), SQL_SUCCESS);
  EXPECT_TRUE(wide == Utf8ToString(text));
  EXPECT_LE(calls, 3u) << "wide";

  calls = 0;
  TBytes bytes;
  ASSERT_TRUE(raw.First("SELECT DATA" + where + "1"));
  ASSERT_EQ(GetWholeValue(raw.Stmt, 1, SQL_C_BINARY, bytes, null, &calls), SQL_SUCCESS);
  EXPECT_TRUE(bytes == TBytes(text.begin(), text.end()));
  EXPECT_LE(calls, 3u) << "bytes";

  // Empty and Null: one call, nothing appended to what the buffer held.
  struct TCase {
    const char* Column;
    const char* Id;
    bool Null;
  };
  for (const TCase& c : {TCase{"NOTE", "2", false}, TCase{"DATA", "2", true}}) {
    calls = 0;
    narrow = "vorher";
    ASSERT_TRUE(raw.First(std::string("SELECT ") + c.Column + where + c.Id));
    ASSERT_EQ(GetWholeValue(raw.Stmt, 1, SQL_C_CHAR, narrow, null, &calls), SQL_SUCCESS);
    EXPECT_EQ(null, c.Null) << c.Column;
    EXPECT_EQ(narrow, "vorher") << c.Column;
    EXPECT_EQ(calls, 1u) << c.Column;
  }
}

}  // namespace

// The ODBC data source the wizard registers: the entries of odbc.ini, the
// refusals, and a data source that answers through the driver manager.
#include "wizard/xRegistry.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/data/ADODB.h"
#include "platform/os/Registry.h"
#include "tests/support/Services.h"
#include "tests/wizard/WizardTestSupport.h"

using namespace wizard_test;

namespace {

// Registers ODBC data sources with InsertOdbcDsn and checks the outcome in the registry, in the
// text of odbc.ini and odbcinst.ini, and through a live query. Before each test the fixture calls
// OdbcDir and points ORV_REGISTRY_DIR into its own temporary directory, so that a test starts with
// its own registry folder. The tests pair each insert with a TDialogLog, because a refusal shows
// up as a dialog and not as a return value.
class OdbcDsnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OdbcDir();
    // Built here and not in a constructor list, because the value needs the path of FTemp; the
    // optional makes that late start possible.
    FRegistry.emplace("ORV_REGISTRY_DIR", FTemp.Path() / "registry");
  }
  static std::string OdbcIni() { return ReadFile(OdbcDir() / "odbc.ini"); }
  static std::string OdbcInstIni() { return ReadFile(OdbcDir() / "odbcinst.ini"); }

  TempDir FTemp;
  // Declared after FTemp and so destroyed before it: the variable's guard ends while the directory
  // still exists.
  std::optional<EnvGuard> FRegistry;
};

TEST_F(OdbcDsnTest, DataSourceEntries) {
  TDialogLog log;
  InsertOdbcDsn(u"WizTest1", u"SQL Server", u"ORVANE", u"SRV", true);
  InsertOdbcDsn(u"WizTest2", u"Unbekannter Treiber", u"DB2", u"SRV2", false);
  // The streamed text is evaluated only on failure, when the log holds at least one entry to
  // index.
  EXPECT_TRUE(log.Shown().empty()) << log.Texts()[0];

  TRegistry reg(KEY_READ);
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  // The leading backslash starts the path at the root key, so WizTest2 can be opened below without
  // first leaving WizTest1. Wow6432Node is where 64-bit Windows keeps the entries of 32-bit
  // programs.
  ASSERT_TRUE(reg.OpenKeyReadOnly(u"\\SOFTWARE\\Wow6432Node\\ODBC\\ODBC.INI\\WizTest1"));
  EXPECT_EQ(StringToUtf8(reg.ReadString(u"Database")), "ORVANE");
  EXPECT_EQ(StringToUtf8(reg.ReadString(u"Server")), "SRV");
  EXPECT_EQ(StringToUtf8(reg.ReadString(u"Trusted_Connection")), "Yes");
  // Only checked for being filled, since the driver's value depends on the machine.
  EXPECT_FALSE(reg.ReadString(u"Driver").empty());
  ASSERT_TRUE(reg.OpenKeyReadOnly(u"\\SOFTWARE\\Wow6432Node\\ODBC\\ODBC.INI\\WizTest2"));
  // An unknown driver is no refusal: the entry is written with an empty Driver and no dialog
  // appears.
  EXPECT_EQ(StringToUtf8(reg.ReadString(u"Driver")), "");
  EXPECT_EQ(StringToUtf8(reg.ReadString(u"Trusted_Connection")), "No");

  const std::string odbcIni = OdbcIni();
  EXPECT_NE(odbcIni.find("WizTest1=SQL Server"), std::string::npos) << odbcIni;
  EXPECT_NE(odbcIni.find("[WizTest1]"), std::string::npos);
  // Looking up an unknown driver adds nothing to the driver list.
  EXPECT_EQ(OdbcInstIni().find("Unbekannter Treiber"), std::string::npos);
}

TEST_F(OdbcDsnTest, NamesThatWouldMisplaceTheEntriesAreRefused) {
  // A backslash separates registry keys, so "A\B" would land in a key B below A, and an empty name
  // would address the ODBC.INI key itself.
  for (const String& alias : {String(), String(u"A\\B")}) {
    TDialogLog log;
    InsertOdbcDsn(alias, u"SQL Server", u"DB", u"SRV", false);
    ASSERT_EQ(log.Shown().size(), 1u);
    // rfind with position 0 tests for a prefix; the text after the \r is left open.
    EXPECT_EQ(log.Texts()[0].rfind("Der ODBC-Datenquellen-Alias \"" + StringToUtf8(alias) +
                                       "\" konnte nicht eingefügt werden!\r",
                                   0),
              0u);
  }
  EXPECT_EQ(OdbcIni().find("A\\B"), std::string::npos);
}

TEST_F(OdbcDsnTest, APortIsWrittenWhenGivenAndAnEmptyOneReplacesAnOldOne) {
  TDialogLog log;
  InsertOdbcDsn(u"WizPort", u"MariaDB", u"DB", u"db.example", false, String(u"3307"));
  TRegistry reg(KEY_READ);
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKeyReadOnly(u"\\SOFTWARE\\Wow6432Node\\ODBC\\ODBC.INI\\WizPort"));
  EXPECT_EQ(StringToUtf8(reg.ReadString(u"Server")), "db.example");
  EXPECT_EQ(StringToUtf8(reg.ReadString(u"Port")), "3307");
  // The second insert under the same alias passes an empty port, which must overwrite the 3307.
  InsertOdbcDsn(u"WizPort", u"MariaDB", u"DB", u"db.example", false, String());
  ASSERT_TRUE(reg.OpenKeyReadOnly(u"\\SOFTWARE\\Wow6432Node\\ODBC\\ODBC.INI\\WizPort"));
  EXPECT_EQ(StringToUtf8(reg.ReadString(u"Port")), "");
  // Without a port, none is written.
  InsertOdbcDsn(u"WizNoPort", u"SQL Server", u"DB", u"SRV,1433", false);
  ASSERT_TRUE(reg.OpenKeyReadOnly(u"\\SOFTWARE\\Wow6432Node\\ODBC\\ODBC.INI\\WizNoPort"));
  EXPECT_EQ(StringToUtf8(reg.ReadString(u"Server")), "SRV,1433");
  // Leaving the argument out differs from passing an empty string: the value is not created at
  // all.
  EXPECT_FALSE(reg.ValueExists(u"Port"));
  EXPECT_TRUE(log.Shown().empty()) << log.Texts()[0];
}

TEST_F(OdbcDsnTest, TheDataSourceAnswersAQuery) {
  if (!HaveMySqlServer()) ORV_SKIP_WITHOUT_SERVICE() << "no MariaDB test server";
  TDialogLog log;
  // Saved first with a port nothing listens on, then anew with the server's.
  for (const std::string& port : {std::string("1"), Env("ORV_TEST_MYSQL_PORT")})
    InsertOdbcDsn(u"WizTestMaria", u"MariaDB", Utf8ToString(Env("ORV_TEST_MYSQL_DATABASE")),
                  Utf8ToString(Env("ORV_TEST_MYSQL_HOST")), false, Utf8ToString(port));
  ASSERT_TRUE(log.Shown().empty());

  TADOConnection connection(nullptr);
  connection.SetConnectionTimeout(5);
  // Host, port and database are absent here and must come from the data source. Had the second
  // insert not replaced port 1, opening would fail.
  connection.SetConnectionString(u"Provider=MSDASQL;DSN=WizTestMaria;UID=" +
                                 Utf8ToString(Env("ORV_TEST_MYSQL_USER")) + u";PWD=" +
                                 Utf8ToString(Env("ORV_TEST_MYSQL_PASSWORD")) + u";");
  connection.Open();
  const TADORowSet rows = connection.Query(u"SELECT 6*7");
  ASSERT_EQ(rows.Rows.size(), 1u);
  EXPECT_EQ(StringToUtf8(rows.Rows[0][0]), "42");
}

}  // namespace

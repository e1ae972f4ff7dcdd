// Reading OLE DB connection strings and writing ODBC strings from them.
#include "platform/data/ADODBConnectionString.h"

#include <gtest/gtest.h>

#include "platform/data/ADODB.h"

using namespace orv::detail;

namespace {

using TPairs = std::vector<std::pair<String, String>>;

TPairs Pairs(const TConnectionAttributes& attributes) {
  TPairs result;
  for (const TConnectionAttribute& a : attributes) result.emplace_back(a.Key, a.Value);
  return result;
}

String FreeTds() { return u"FreeTDS"; }
String NoDriver() { return String(); }

}  // namespace

TEST(ADODBConnectionString, ReadsAttributes) {
  struct TCase {
    const char* text;
    TPairs expected;
  };
  const TCase cases[] = {
      // The three forms the configuration wizard builds.
      {"Provider=SQLOLEDB.1;Persist Security Info=True;Current Language=German;Integrated Security=SSPI;"
       "User ID=\"\";database=DB;Server=SRV;",
       {{u"Provider", u"SQLOLEDB.1"},
        {u"Persist Security Info", u"True"},
        {u"Current Language", u"German"},
        {u"Integrated Security", u"SSPI"},
        {u"User ID", u""},
        {u"database", u"DB"},
        {u"Server", u"SRV"}}},
      {"DRIVER={MySQL ODBC 3.51 Driver};SERVER=db;USER=u;PASSWORD=p;OPTION=3;",
       {{u"DRIVER", u"MySQL ODBC 3.51 Driver"}, {u"SERVER", u"db"}, {u"USER", u"u"}, {u"PASSWORD", u"p"},
        {u"OPTION", u"3"}}},
      {"Provider=MSDAORA.1; Data Source=;", {{u"Provider", u"MSDAORA.1"}, {u"Data Source", u""}}},
      // Blanks around keys and plain values go; empty attributes are skipped.
      {"  a  =  b c  ;;  ; d=", {{u"a", u"b c"}, {u"d", u""}}},
      // Quoted values keep ';', '=' and blanks; the quote doubled stands for itself.
      {"Password=\"x;y=z \";User ID='it''s'", {{u"Password", u"x;y=z "}, {u"User ID", u"it's"}}},
      {"p=\"say \"\"hi\"\"\"", {{u"p", u"say \"hi\""}}},
      {"p={a;b}}c}; q=1", {{u"p", u"a;b}c"}, {u"q", u"1"}}},
      // "==" is a '=' inside the key.
      {"a==b=c", {{u"a=b", u"c"}}},
      // A repeated key, in any letter case, keeps its first place and its last value.
      {"User=a;Pwd=1;USER=b", {{u"User", u"b"}, {u"Pwd", u"1"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Pairs(ParseConnectionString(S(c.text))), c.expected);
  }
}

TEST(ADODBConnectionString, RejectsMalformedStrings) {
  const char* cases[] = {
      "Provider=MSDASQL;User",      // a key without '='
      "=value",                     // an empty key
      "Password=\"open",            // an unterminated quote
      "Password={open",             // an unterminated brace
      "Password=\"a\"b;User ID=x",  // text after the closing quote
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_THROW(ParseConnectionString(S(text)), EOleException);
  }
}

TEST(ADODBConnectionString, MalformedStringMessageLeavesThePasswordOut) {
  try {
    ParseConnectionString(u"Password=\"Geheim;User");
    FAIL() << "no exception";
  } catch (const EOleException& e) {
    EXPECT_EQ(e.Message().find(u"Geheim"), String::npos);
  }
}

TEST(ADODBConnectionString, OdbcValuesCannotStartAnotherAttribute) {
  struct TCase {
    const char16_t* value;
    const char16_t* expected;
  };
  const TCase cases[] = {
      {u"plain", u"plain"},
      {u"", u""},
      {u"MySQL ODBC 3.51 Driver", u"MySQL ODBC 3.51 Driver"},
      {u"x;SERVER=evil", u"{x;SERVER=evil}"},
      {u"a=b", u"{a=b}"},
      {u"a}b", u"{a}}b}"},
      {u"{x}", u"{{x}}}"},
      {u" lead", u"{ lead}"},
      {u"trail ", u"{trail }"},
  };
  for (const TCase& c : cases) EXPECT_EQ(OdbcValue(c.value), c.expected);
}

TEST(ADODBConnectionString, ProviderKinds) {
  struct TCase {
    const char16_t* name;
    TProviderKind kind;
  };
  const TCase cases[] = {
      {u"", TProviderKind::Odbc},           {u"MSDASQL", TProviderKind::Odbc},
      {u"msdasql.1", TProviderKind::Odbc},  {u"SQLOLEDB", TProviderKind::SqlServer},
      {u"SQLOLEDB.1", TProviderKind::SqlServer}, {u" MSDAORA.1 ", TProviderKind::Oracle},
      {u"Microsoft.Jet.OLEDB.4.0", TProviderKind::Unknown}, {u"SQLOLEDBX", TProviderKind::Unknown},
  };
  for (const TCase& c : cases) EXPECT_EQ(ProviderKindOf(c.name), c.kind) << StringToUtf8(c.name);
}

TEST(ADODBConnectionString, OdbcProviderPassesTheAttributesOn) {
  const auto attributes =
      ParseConnectionString(u"DRIVER={MySQL ODBC 3.51 Driver};SERVER=db;DATABASE=orvane;USER=u;PASSWORD=p;OPTION=3;");
  EXPECT_EQ(OdbcStringForOdbcProvider(attributes),
            u"DRIVER=MySQL ODBC 3.51 Driver;SERVER=db;DATABASE=orvane;USER=u;PASSWORD=p;OPTION=3;");
  EXPECT_EQ(OdbcStringForOdbcProvider(ParseConnectionString(u"Provider=MSDASQL;User=u;Password=p;")),
            u"User=u;Password=p;");
}

// A ';' typed into a field reaches the driver as part of the value: reading
// the ODBC string back gives the same attributes and nothing more.
TEST(ADODBConnectionString, TypedSeparatorsStayInsideTheirValues) {
  TConnectionAttributes attributes = ParseConnectionString(
      u"Provider=SQLOLEDB.1;Persist Security Info=True;Current Language=German;"
      u"User ID=\"sa;Trusted_Connection=yes\";Password=\"p;w}d=1\";database=\"db;x\";Server=\"host,1433;APP=y\"");
  const String odbc = OdbcStringForSqlServer(attributes, FreeTds);
  EXPECT_EQ(Pairs(ParseConnectionString(odbc)), (TPairs{{u"DRIVER", u"FreeTDS"},
                                                        {u"SERVER", u"host,1433;APP=y"},
                                                        {u"DATABASE", u"db;x"},
                                                        {u"UID", u"sa;Trusted_Connection=yes"},
                                                        {u"PWD", u"p;w}d=1"}}));

  attributes = ParseConnectionString(u"DRIVER={MySQL ODBC 3.51 Driver};USER=u;PASSWORD=\"x;DATABASE=mysql\";");
  EXPECT_EQ(Pairs(ParseConnectionString(OdbcStringForOdbcProvider(attributes))),
            (TPairs{{u"DRIVER", u"MySQL ODBC 3.51 Driver"}, {u"USER", u"u"}, {u"PASSWORD", u"x;DATABASE=mysql"}}));
}

TEST(ADODBConnectionString, SqlServerKeysTranslated) {
  struct TCase {
    const char16_t* oleDb;
    const char16_t* odbc;
  };
  const TCase cases[] = {
      {u"Provider=SQLOLEDB.1;Persist Security Info=True;Current Language=German;User ID=sa;Password=pw;"
       u"database=DB;Server=SRV;",
       u"DRIVER=FreeTDS;SERVER=SRV;DATABASE=DB;UID=sa;PWD=pw;"},
      // The other names of the keys; of two names of one key the later counts.
      {u"Data Source=A;Initial Catalog=C;Server=B;Workstation ID=W", u"DRIVER=FreeTDS;SERVER=B;DATABASE=C;"},
      // An empty user with the login off is no request for Windows authentication.
      {u"Integrated Security=false;User ID=\"\"", u"DRIVER=FreeTDS;UID=;"},
      // The port after the host goes to the driver apart from the host.
      {u"Server=db.example,1433;database=DB", u"DRIVER=FreeTDS;SERVER=db.example;PORT=1433;DATABASE=DB;"},
      {u"Data Source=[::1],14330", u"DRIVER=FreeTDS;SERVER=::1;PORT=14330;"},
      // No port: the name as written.
      {u"Server=SRV\\INST", u"DRIVER=FreeTDS;SERVER=SRV\\INST;"},
      {u"Server=SRV,70000", u"DRIVER=FreeTDS;SERVER=SRV,70000;"},
      {u"Server=SRV,x1", u"DRIVER=FreeTDS;SERVER=SRV,x1;"},
      {u"Server=\",1433\"", u"DRIVER=FreeTDS;SERVER=,1433;"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(OdbcStringForSqlServer(ParseConnectionString(c.oleDb), FreeTds), c.odbc) << StringToUtf8(c.oleDb);
}

TEST(ADODBConnectionString, WindowsAuthenticationFailsClearly) {
  const char16_t* cases[] = {
      (u"Provider=SQLOLEDB.1;Persist Security Info=True;Current Language=German;Integrated Security=SSPI;"
       u"User ID=\"\";database=DB;Server=SRV;"),
      u"Server=SRV;Trusted_Connection=yes",
      u"Server=SRV;Integrated Security=true",
  };
  for (const char16_t* text : cases) {
    try {
      OdbcStringForSqlServer(ParseConnectionString(text), NoDriver);
      ADD_FAILURE() << "no exception for " << StringToUtf8(text);
    } catch (const EOleException& e) {
      EXPECT_NE(e.Message().find(S("Integrierte Windows-Anmeldung")), String::npos);
    }
  }
  // Without integrated security the missing driver is the failure.
  try {
    OdbcStringForSqlServer(ParseConnectionString(u"Server=SRV;User ID=sa"), NoDriver);
    ADD_FAILURE() << "no exception";
  } catch (const EOleException& e) {
    EXPECT_NE(e.Message().find(S("kein ODBC-Treiber")), String::npos);
  }
}

TEST(ADODBConnectionString, KeysWithSeparatorsAreRefused) {
  EXPECT_THROW(OdbcStringForOdbcProvider(ParseConnectionString(u"A==B=1")), EOleException);
  EXPECT_THROW(OdbcStringForOdbcProvider(ParseConnectionString(u"{A}=1")), EOleException);
}

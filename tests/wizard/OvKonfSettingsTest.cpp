// Orvane's settings file: password scrambling, reading and writing the keys,
// the wizard's command line and the parameters of Orvane's start.
#include "wizard/OvKonfSettings.h"

#include <gtest/gtest.h>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/IniFiles.h"
#include "tests/support/RunCommand.h"
#include "tests/support/UserLocale.h"
#include "tests/wizard/WizardTestSupport.h"

using namespace wizard_test;
namespace fs = std::filesystem;

namespace {

class OvKonfSettingsTest : public ::testing::Test {
 protected:
  String Ini() const { return PathString(FTemp.Path() / "ORVANE.INI"); }
  void WriteIni(const std::string& text) const { std::ofstream(FTemp.Path() / "ORVANE.INI", std::ios::binary) << text; }
  std::string IniText() const { return ReadFile(FTemp.Path() / "ORVANE.INI"); }

  TempDir FTemp;
};

TEST(PasswordScrambling, KnownValueAndRoundTrips) {
  EXPECT_EQ(PassVerschl("abc"), u"oqs");
  EXPECT_EQ(PassEntschl("oqs"), u"abc");
  for (const char* password : {"", "x", "Geheim-123", "12345678901234567890", "a;b=c \"d\""}) {
    SCOPED_TRACE(password);
    EXPECT_EQ(PassEntschl(StringToAnsi(PassVerschl(password))), AnsiToString(password));
  }
  EXPECT_EQ(PassVerschl("123456789012345678901"), u"");
  EXPECT_EQ(PassEntschl("123456789012345678901"), u"");
}

TEST(PasswordScrambling, PasswordsTheFileCannotHoldAreNamed) {
  struct Case {
    const char* password;  // UTF-8
    bool storable;
  } cases[] = {
      {"", true},
      {"Geheim-123", true},
      {"Grüße€", true},
      {"12345678901234567890", true},
      {"123456789012345678901", false},  // longer than the scrambling keeps
      {"Łódź", false},                   // outside the ANSI code page
      {"abcdefghä", false},              // "ä" at 9 of 9 scrambles to a NUL byte
      {"abcdefgh\xc3\xb1", false},       // "ñ" at 9 of 9 scrambles to CR
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password);
    EXPECT_EQ(PasswordStoreProblem(S(c.password)).empty(), c.storable);
  }
}

TEST_F(OvKonfSettingsTest, NewFileReadsTheDefaults) {
  const TOvKonfSettings s = ReadOvKonfSettings(Ini(), u"/opt/orvane/");
  EXPECT_EQ(s.Database, u"ORVANE");
  EXPECT_EQ(s.DatabaseName, u"ORVANE");
  EXPECT_EQ(s.DatabaseDriverName, u"MSSQL");
  EXPECT_EQ(s.DatabaseDriverExactName, u"SQL Server");
  EXPECT_EQ(s.FormPath, u"\\Formular");
  EXPECT_EQ(s.ReportsPath, u"\\Report");
  EXPECT_EQ(s.UpdatePath, u"\\Update");
  EXPECT_EQ(s.UserPath, u"\\User");
  EXPECT_EQ(s.ScannerTyp, u"1");
  EXPECT_EQ(s.ScannerPath, u"/opt/orvane/ORVANE");
  EXPECT_TRUE(s.UseODBCDriver && s.UseSQLServerName && s.UseDatabaseName && s.ConnectBeforePrint);
  EXPECT_FALSE(s.UseWindowsSecure);
  EXPECT_EQ(s.CRVersion, -1);
  EXPECT_TRUE(s.FormPathMissing);
  EXPECT_FALSE(fs::exists(FTemp.Path() / "ORVANE.INI"));
}

TEST_F(OvKonfSettingsTest, SavingANewFileWritesEveryKey) {
  WriteOvKonfSettings(Ini(), ReadOvKonfSettings(Ini(), u"/opt/orvane/"));
  const std::string text = IniText();
  for (const char* line :
       {"Database=ORVANE\r\n", "DatabaseDriverName=MSSQL\r\n", "DatabaseDriverExactName=SQL Server\r\n",
        "UseODBCDriver=1\r\n", "DatabaseServerName=\r\n", "UseSQLServerName=1\r\n", "DatabaseName=ORVANE\r\n",
        "UseDatabaseName=1\r\n", "DatabaseTblPrefix=\r\n", "DatabaseUser=\r\n", "DPW=\r\n", "UseSQLUser=1\r\n",
        "ConnectBeforePrint=1\r\n", "CRVersion=-1\r\n", "TestDB=0\r\n", "[Path]\r\n", "Update=\\Update\r\n",
        "Form=\\Formular\r\n", "Reports=\\Report\r\n", "User=\\User\r\n", "[Scanner]\r\n", "Typ=1\r\n",
        "Path=/opt/orvane/ORVANE\r\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(text.find("DatabasePW"), std::string::npos);
  EXPECT_FALSE(ReadOvKonfSettings(Ini(), u"/").FormPathMissing);
}

TEST_F(OvKonfSettingsTest, SavingErasesOpenTablesAndKeepsUnknownContent) {
  WriteIni("[Options]\r\nDatabase=ALT\r\nFremd=bleibt\r\n[OpenTables]\r\nT1=1\r\nT2=2\r\n[Eigenes]\r\nX=1\r\n");
  TOvKonfSettings s = ReadOvKonfSettings(Ini(), u"/");
  EXPECT_EQ(s.Database, u"ALT");
  s.Database = u"NEU";
  WriteOvKonfSettings(Ini(), s);
  const std::string text = IniText();
  EXPECT_EQ(text.find("OpenTables"), std::string::npos);
  EXPECT_EQ(text.find("T1="), std::string::npos);
  EXPECT_NE(text.find("Fremd=bleibt"), std::string::npos);
  EXPECT_NE(text.find("[Eigenes]\r\nX=1"), std::string::npos);
  EXPECT_NE(text.find("Database=NEU"), std::string::npos);
}

TEST_F(OvKonfSettingsTest, ScrambledPasswordWinsOverThePlainOne) {
  WriteIni("[Options]\r\nDPW=oqs\r\nDatabasePW=plain\r\n");
  EXPECT_EQ(ReadOvKonfSettings(Ini(), u"/").Password, u"abc");

  WriteIni("[Options]\r\nDatabasePW=plain\r\n");
  TOvKonfSettings s = ReadOvKonfSettings(Ini(), u"/");
  EXPECT_EQ(s.Password, u"plain");
  WriteOvKonfSettings(Ini(), s);
  EXPECT_NE(IniText().find("DatabasePW=plain"), std::string::npos);
  EXPECT_EQ(StringToUtf8(TIniFile(Ini()).ReadString(u"Options", u"DPW", u"")), StringToUtf8(PassVerschl("plain")));
}

TEST_F(OvKonfSettingsTest, PasswordsSurviveTheFileByteForByte) {
  for (const char* password : {"Geheim-123", "Grüße€", " blank ", "\"quoted\"", "a;b=c", "12345678901234567890"}) {
    SCOPED_TRACE(password);
    TOvKonfSettings s;
    s.Password = S(password);
    WriteOvKonfSettings(Ini(), s);
    EXPECT_EQ(ReadOvKonfSettings(Ini(), u"/").Password, S(password));
  }
}

// Scrambled bytes may happen to be valid UTF-8 ("ceÄ}=;" gives "ux\xD8\x92SR"):
// as a line of the file they would read back as other text, and written as
// UTF-8 they would not be the bytes Orvane reads. The check the password page
// makes refuses such a password, and the save stores every password the
// check passes, in whatever file.
TEST_F(OvKonfSettingsTest, PasswordsReadBackFromTheFileTheyAreWrittenIn) {
  struct Case {
    const char* locale;
    const char* password;
    const char* databaseName;
    bool stored;
  } cases[] = {
      {"de_DE.UTF-8", "ceÄ}=;", "ORVANE", false},
      {"de_DE.UTF-8", "ceÄ}=;", "Größe", false},
      {"de_DE.UTF-8", "ceÄ}=;", "Łódź_Лагерь", false},
      {"de_DE.UTF-8", "Grüße€", "Łódź_Лагерь", true},
      {"de_DE.UTF-8", "Grüße€", "Größe", true},
      {"de_DE.UTF-8", "пароль", "ORVANE", false},  // not in the code page
      {"ru_RU.UTF-8", "пароль", "Отчёты", false},  // "п" scrambles to a NUL byte
      {"ru_RU.UTF-8", "секрет1", "Отчёты", true},
      {"ru_RU.UTF-8", "Geheim-123", "Łódź", true},
      {"pl_PL.UTF-8", "hasło-źle", "Łódź", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + ": " + c.password + " with " + c.databaseName);
    TUserLocale user(c.locale);
    const std::string old = "[Options]\r\nDatabase=ALT\r\n";
    WriteIni(old);
    TOvKonfSettings s;
    s.Password = S(c.password);
    s.DatabaseName = S(c.databaseName);
    EXPECT_EQ(PasswordStoreProblem(s.Password).empty(), c.stored);
    if (c.stored) {
      WriteOvKonfSettings(Ini(), s);
      const TOvKonfSettings back = ReadOvKonfSettings(Ini(), u"/");
      EXPECT_EQ(back.Password, s.Password);
      EXPECT_EQ(back.DatabaseName, s.DatabaseName);
    } else {
      EXPECT_THROW(WriteOvKonfSettings(Ini(), s), Exception);
      EXPECT_EQ(IniText(), old);
    }
  }
}

// The settings file of an Orvane of another language, in its code page:
// the save keeps it in that code page, so that Orvane reads every value and
// the password; a value the code page cannot hold goes in UTF-8, and the
// note for the user names it. configparser reads the file in its code page.
TEST_F(OvKonfSettingsTest, ACodePageFileStaysInItsCodePage) {
  struct Case {
    const char* locale;
    const char* encoding;  // python3 writes the file so
    const char* text;      // UTF-8
    const char* databaseName;
    const char* user;
    const char* beyond;  // the line the note names, if any
  } cases[] = {
      {"de_DE.UTF-8", "cp1251", "[Options]\nDatabase=ORVANE\n[Примечание]\nГород=Москва\n", "Новая_база", "Пётр",
       nullptr},
      {"de_DE.UTF-8", "cp1251", "[Options]\nDatabase=ORVANE\n[Примечание]\nГород=Москва\n", "Новая_база", "Jürgen",
       "DatabaseUser=Jürgen"},
      {"ru_RU.UTF-8", "cp1253", "[Options]\nDatabase=ORVANE\n[Σημείωση]\nΠόλη=Αθήνα\n", "Νέα_βάση", "Πέτρος", nullptr},
      {"pl_PL.UTF-8", "utf-8", "[Options]\nDatabase=ORVANE\n", "Łódź_Лагерь", "jürgen", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.encoding + " " + c.user);
    std::string bytes;
    ASSERT_TRUE(RunCommand(std::string("/usr/bin/python3 -c 'import sys; sys.stdout.buffer.write(sys.argv[1].encode(\"") +
                               c.encoding + "\"))' '" + c.text + "'",
                           bytes));
    WriteIni(bytes);
    TUserLocale user(c.locale);
    TOvKonfSettings s = ReadOvKonfSettings(Ini(), u"/");
    s.DatabaseName = S(c.databaseName);
    s.DatabaseUser = S(c.user);
    s.Password = u"Geheim-123";
    const String note = WriteOvKonfSettings(Ini(), s);
    if (c.beyond) {
      EXPECT_NE(note.find(S(c.beyond)), String::npos) << StringToUtf8(note);
      EXPECT_NE(note.find(Utf8ToString(std::string("windows-") + (c.encoding + 2))), String::npos) << StringToUtf8(note);
    } else {
      EXPECT_EQ(note, u"");
    }
    const TOvKonfSettings back = ReadOvKonfSettings(Ini(), u"/");
    EXPECT_EQ(back.DatabaseName, s.DatabaseName);
    EXPECT_EQ(back.DatabaseUser, s.DatabaseUser);
    EXPECT_EQ(back.Password, s.Password);
    // Orvane reads the file's code page: the name, and the scrambled
    // password as the bytes it unscrambles (in a UTF-8 file their characters
    // in the ANSI code page).
    std::string read;
    const std::string path = (FTemp.Path() / "ORVANE.INI").string();
    ASSERT_TRUE(RunCommand("/usr/bin/python3 -c 'import configparser, sys\n"
                           "p = configparser.RawConfigParser()\n"
                           "p.read_string(open(sys.argv[1], encoding=sys.argv[2], errors=\"replace\").read())\n"
                           "sys.stdout.buffer.write(p[\"Options\"][\"DatabaseName\"].encode(\"utf-8\") + b\"|\" + "
                           "p[\"Options\"][\"DPW\"].encode(sys.argv[2]))' '" + path + "' " + c.encoding,
                           read))
        << read;
    const String scrambled = PassVerschl("Geheim-123");
    EXPECT_EQ(read, std::string(c.databaseName) + "|" +
                        (std::string(c.encoding) == "utf-8" ? StringToUtf8(scrambled) : StringToAnsi(scrambled)));
  }
}

// A settings file of a code page saved twice in a row by users of every
// language, with the scrambled password in it: the first save puts a name
// the code page cannot hold in UTF-8 and the note names the file's code
// page; at the second, a name it holds goes in its bytes, without a note,
// and configparser, reading the file in that code page, reads it and every
// other value as written.
TEST_F(OvKonfSettingsTest, ACodePageFileStaysInItsCodePageThroughSaves) {
  std::string bytes;
  ASSERT_TRUE(RunCommand("/usr/bin/python3 -c 'import sys; sys.stdout.buffer.write(sys.argv[1].encode(\"cp1252\"))' "
                         "'[Options]\nDatabaseServerName=Köln\nDatabaseUser=ÄÖÜ ÉÈÊ\nDPW=x\n'",
                         bytes));
  for (const char* locale : {"de_DE.UTF-8", "pl_PL.UTF-8", "ru_RU.UTF-8", "C"}) {
    SCOPED_TRACE(locale);
    TUserLocale user(locale);
    WriteIni(bytes);
    TOvKonfSettings s = ReadOvKonfSettings(Ini(), u"/");
    EXPECT_EQ(StringToUtf8(s.DatabaseUser), "ÄÖÜ ÉÈÊ");
    s.Password = u"passwort";
    s.DatabaseName = S("Łódź_Москва");
    const String note = WriteOvKonfSettings(Ini(), s);
    EXPECT_NE(note.find(S("DatabaseName=Łódź_Москва")), String::npos) << StringToUtf8(note);
    EXPECT_NE(note.find(u"windows-1252"), String::npos) << StringToUtf8(note);
    s = ReadOvKonfSettings(Ini(), u"/");
    s.DatabaseUser = S("Jürgen Groß");
    EXPECT_EQ(WriteOvKonfSettings(Ini(), s), u"");
    EXPECT_NE(IniText().find("DatabaseUser=J\xFCrgen Gro\xDF\n"), std::string::npos);
    const TOvKonfSettings back = ReadOvKonfSettings(Ini(), u"/");
    EXPECT_EQ(back.Password, u"passwort");
    EXPECT_EQ(StringToUtf8(back.DatabaseName), "Łódź_Москва");
    std::string read;
    ASSERT_TRUE(RunCommand("/usr/bin/python3 -c 'import configparser, sys\n"
                           "p = configparser.RawConfigParser()\n"
                           "p.read_string(open(sys.argv[1], encoding=\"cp1252\", errors=\"replace\").read())\n"
                           "o = p[\"Options\"]\n"
                           "sys.stdout.buffer.write((o[\"DatabaseServerName\"] + \"|\" + o[\"DatabaseUser\"]).encode())' '" +
                               (FTemp.Path() / "ORVANE.INI").string() + "'",
                           read))
        << read;
    EXPECT_EQ(read, "Köln|Jürgen Groß");
  }
}

TEST_F(OvKonfSettingsTest, CrystalVersionIsReadAsANumber) {
  for (const auto& [text, value] : std::vector<std::pair<std::string, int>>{
           {"2", 2}, {"abc", -1}, {"10", 10}, {"-2", -2}, {"", -1}}) {
    WriteIni("[Options]\r\nCRVersion=" + text + "\r\n");
    EXPECT_EQ(ReadOvKonfSettings(Ini(), u"/").CRVersion, value) << text;
  }
}

TEST_F(OvKonfSettingsTest, AFailedSaveLeavesTheOldFileWhole) {
  const std::string old = "[Options]\r\nDatabase=ALT\r\nDPW=oqs\r\n[OpenTables]\r\nT1=1\r\n";
  WriteIni(old);

  TOvKonfSettings s;
  s.Password = S("abcdefghä");
  try {
    WriteOvKonfSettings(Ini(), s);
    FAIL() << "an unstorable password was saved";
  } catch (const Exception& e) {
    EXPECT_NE(StringToUtf8(e.Message()).find("Passwort"), std::string::npos);
  }
  EXPECT_EQ(IniText(), old);

  s.Password = u"ok";
  // A name under a file, not a folder: nothing can be written there.
  const String blocked = PathString(FTemp.Path() / "ORVANE.INI" / "x.ini");
  EXPECT_THROW(WriteOvKonfSettings(blocked, s), EIniFileException);
  EXPECT_EQ(IniText(), old);
}

TEST_F(OvKonfSettingsTest, MySqlVariantIsAddedToTheFile) {
  WriteIni("[Options]\r\nDatabase=X\r\n");
  WriteMySqlConnectionVariant(Ini(), 1);
  EXPECT_NE(IniText().find("MySQLConncetionVariante=1"), std::string::npos);
  EXPECT_NE(IniText().find("Database=X"), std::string::npos);
}

TEST(OvKonfCommandLine, Switches) {
  const String exe = u"/opt/orvane/";
  const String def = u"/var/lib/orvane/documents/Tolmera/ORVANE";
  struct Case {
    std::vector<String> args;
    String ini;
    bool start;
    int style;
  } cases[] = {
      {{}, def + u".INI", false, 10},
      {{u"/k=/srv/cfg/test"}, u"/srv/cfg/test.INI", false, 10},
      {{u"/K=test"}, exe + u"test.INI", false, 10},
      {{u"/K=/srv/cfg/test.ini"}, u"/srv/cfg/test.ini.INI", false, 10},
      {{u"/K=D:\\Cfg\\test"}, u"D:\\Cfg\\test.INI", false, 10},
      {{u"/K=/a/one", u"/K=/b/two"}, u"/b/two.INI", false, 10},
      {{u"/as"}, def + u".INI", true, 10},
      {{u"/AS", u"/K=/x"}, u"/x.INI", true, 10},
      // A settings path that happens to hold "/as" is no start switch.
      {{u"/K=/home/astrid/x"}, u"/home/astrid/x.INI", false, 10},
      {{u"/K=D:\\X/AS"}, u"D:\\X/AS.INI", false, 10},
      {{u"/STYLE=3"}, def + u".INI", false, 3},
      {{u"/style=3"}, def + u".INI", false, 3},
      {{u"/STYLE=0"}, def + u".INI", false, 0},
      // Outside the styles: kept as given, the styling then only sets fonts.
      {{u"/STYLE=11"}, def + u".INI", false, 11},
      {{u"/STYLE=-1"}, def + u".INI", false, -1},
      {{u"/STYLE="}, def + u".INI", false, 9},
      {{u"/STYLE=abc"}, def + u".INI", false, 9},
      {{u"/STYLE=100000000012"}, def + u".INI", false, 1000000000},
      {{u"/STYLE=9999999999"}, def + u".INI", false, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.args.empty() ? String() : c.args.front()));
    const TOvKonfCommandLine cl = ParseOvKonfCommandLine(c.args, def, exe);
    EXPECT_EQ(StringToUtf8(cl.IniFile), StringToUtf8(c.ini));
    EXPECT_EQ(cl.StartOrvane, c.start);
    EXPECT_EQ(cl.AppStyle, c.style);
  }
}

TEST(OrvaneStart, OnlyTheAppendedExtensionIsRemoved) {
  struct Case {
    String ini, parameters;
  } cases[] = {
      {u"/srv/Data/ORVANE.INI", u"/K=\"/srv/Data/ORVANE\""},
      {u"/srv/Data/orvane.ini", u"/K=\"/srv/Data/orvane\""},
      {u"/srv/Test.ini/ORVANE.INI", u"/K=\"/srv/Test.ini/ORVANE\""},
      {u"/srv/Data/ORVANE", u"/K=\"/srv/Data/ORVANE\""},
  };
  for (const Case& c : cases) EXPECT_EQ(StringToUtf8(OrvaneStartParameters(c.ini)), StringToUtf8(c.parameters));
}

}  // namespace

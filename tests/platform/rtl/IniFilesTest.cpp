// Tests of the INI files against hand-written files: the reading rules, where
// writes land, what stays untouched, encodings, and failures that keep the file.
#include "platform/rtl/IniFiles.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/RunCommand.h"
#include "tests/support/UserLocale.h"

namespace {

namespace fs = std::filesystem;

// A settings file as the wizard's program keeps it, with the usual untidiness:
// blanks around names and values, quotes, a comment, sections it does not know.
constexpr const char* kSettings =
    "; Orvane settings\r\n"
    "[Options]\r\n"
    "Database=ORVANE2\r\n"
    "  DatabaseDriverName  =  MSSQL  \r\n"
    "UseODBCDriver=0\r\n"
    "DatabaseServerName=\r\n"
    "CRVersion=abc\r\n"
    "DPW=\"oqs\"\r\n"
    "DatabasePW='se cret'\r\n"
    "Odd=\"half'\r\n"
    ";Hidden=1\r\n"
    "NoEquals\r\n"
    "database=second\r\n"
    "\r\n"
    "[Path]\r\n"
    "Form=\\Formular\r\n"
    "Reports=\\Report\r\n"
    "\r\n"
    "[OpenTables]\r\n"
    "T1=Kunden\r\n"
    "T2=Artikel\r\n"
    "\r\n"
    "[Fremd]\r\n"
    "Keep=this ; not a comment\r\n";

class IniFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/orv-ini-XXXXXX";
    FDir = mkdtemp(tmpl);
  }
  void TearDown() override {
    fs::permissions(FDir, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(FDir);
  }
  String Name(const char* file = "settings.ini") const { return Utf8ToString((FDir / file).string()); }
  std::string Path(const char* file = "settings.ini") const { return (FDir / file).string(); }
  void Put(const std::string& bytes, const char* file = "settings.ini") const {
    std::ofstream(Path(file), std::ios::binary) << bytes;
  }
  std::string Get(const char* file = "settings.ini") const {
    std::ifstream in(Path(file), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static bool Privileged() { return geteuid() == 0; }
  // One value written through TMemIniFile or TIniFile (names and value UTF-8).
  void WriteValue(bool memory, const char* section, const char* key, const char* value) const {
    if (memory) {
      TMemIniFile file(Name());
      file.WriteString(S(section), S(key), S(value));
      file.UpdateFile();
    } else {
      TIniFile(Name()).WriteString(S(section), S(key), S(value));
    }
  }

  fs::path FDir;
};

using IniRead = IniFixture;
using IniWrite = IniFixture;
using IniFailure = IniFixture;

TEST_F(IniRead, StringsFollowTheProfileRules) {
  Put(kSettings);
  struct Case {
    const char16_t* section;
    const char16_t* key;
    const char* expected;
  };
  const Case cases[] = {
      {u"Options", u"Database", "ORVANE2"},  // the first of two equal keys wins
      {u"OPTIONS", u"database", "ORVANE2"},
      {u"options", u"DatabaseDriverName", "MSSQL"},  // trimmed
      {u"Options", u"  DatabaseDriverName ", "MSSQL"},
      {u"Options", u"DatabaseServerName", ""},  // present and empty: not the default
      {u"Options", u"DPW", "oqs"},
      {u"Options", u"DatabasePW", "se cret"},
      {u"Options", u"Odd", "\"half'"},  // quotes that do not match stay
      {u"Options", u";Hidden", "<default>"},
      {u"Options", u"NoEquals", "<default>"},
      {u"Options", u"Missing", "<default>"},
      {u"Path", u"Form", "\\Formular"},
      {u"Fremd", u"Keep", "this ; not a comment"},
      {u"Nowhere", u"Form", "<default>"},
  };
  TIniFile file(Name());
  TMemIniFile mem(Name());
  for (const auto& c : cases) {
    EXPECT_EQ(S(c.expected), file.ReadString(c.section, c.key, u"<default>")) << StringToUtf8(c.key);
    EXPECT_EQ(S(c.expected), mem.ReadString(c.section, c.key, u"<default>")) << StringToUtf8(c.key);
  }
}

TEST_F(IniRead, IntegersAndBooleans) {
  struct Case {
    const char* text;
    Integer defaultValue;
    Integer integer;
    bool boolean;  // read with the default true
  };
  const Case cases[] = {
      {"1", -1, 1, true},
      {"0", -1, 0, false},
      {"-2", -1, -2, true},
      {" 12 ", -1, 12, true},
      {"$1F", -1, 31, true},
      {"0x1f", -1, 31, true},
      {"0X10", -1, 16, true},
      {"$FFFFFFFF", 0, -1, true},
      {"2147483647", 0, 2147483647, true},
      {"-2147483648", 0, INT32_MIN, true},
      {"2147483648", 7, 7, true},
      {"abc", -1, -1, true},
      {"12abc", 5, 5, true},
      {"", 3, 3, true},
      {"$", 3, 3, true},
      {"True", 0, 0, true},
  };
  std::string text = "[N]\r\n";
  for (size_t i = 0; i < std::size(cases); ++i) text += "K" + std::to_string(i) + "=" + cases[i].text + "\r\n";
  Put(text);
  TIniFile file(Name());
  for (size_t i = 0; i < std::size(cases); ++i) {
    const String key = Utf8ToString("K" + std::to_string(i));
    EXPECT_EQ(cases[i].integer, file.ReadInteger(u"N", key, cases[i].defaultValue)) << cases[i].text;
    EXPECT_EQ(cases[i].boolean, file.ReadBool(u"N", key, true)) << cases[i].text;
  }
  EXPECT_FALSE(file.ReadBool(u"N", u"missing", false));
  EXPECT_EQ(-1, file.ReadInteger(u"Options", u"CRVersion", -1));
}

TEST_F(IniRead, FloatsAndDatesInTheFormatSettingsText) {
  Put("[V]\r\nF=1,5\r\nBadF=1.5x\r\nD=24.12.2026\r\nBadD=2026-13-40\r\nT=13:45:30\r\nDT=24.12.2026 13:45:30\r\n");
  TIniFile file(Name());
  struct Case {
    const char16_t* key;
    double expected;
    double (*read)(const TIniFile&, const String&, double);
  };
  const auto floatRead = [](const TIniFile& f, const String& k, double d) { return f.ReadFloat(u"V", k, d); };
  const auto dateRead = [](const TIniFile& f, const String& k, double d) { return f.ReadDate(u"V", k, d); };
  const auto timeRead = [](const TIniFile& f, const String& k, double d) { return f.ReadTime(u"V", k, d); };
  const auto dateTimeRead = [](const TIniFile& f, const String& k, double d) { return f.ReadDateTime(u"V", k, d); };
  const TDateTime christmas = EncodeDate(2026, 12, 24), time = EncodeTime(13, 45, 30, 0);
  const Case cases[] = {
      {u"F", 1.5, floatRead},
      {u"BadF", -7, floatRead},
      {u"Missing", -7, floatRead},
      {u"D", christmas, dateRead},
      {u"BadD", -7, dateRead},
      {u"T", time, timeRead},
      {u"DT", christmas + time, dateTimeRead},
  };
  for (const auto& c : cases) EXPECT_NEAR(c.expected, c.read(file, c.key, -7), 1e-9) << StringToUtf8(c.key);

  file.WriteFloat(u"V", u"F", 2.25);
  file.WriteDate(u"V", u"D", christmas + 1);
  EXPECT_EQ(u"2,25", file.ReadString(u"V", u"F", u""));
  EXPECT_EQ(u"25.12.2026", file.ReadString(u"V", u"D", u""));
  file.WriteDateTime(u"V", u"DT", christmas + time);
  EXPECT_NEAR(christmas + time, file.ReadDateTime(u"V", u"DT", 0), 1e-9);
}

TEST_F(IniRead, SectionsKeysAndExistence) {
  Put(kSettings + std::string("[Empty]\r\n[path]\r\nLater=1\r\n"));
  TIniFile file(Name());
  TStringList list;
  file.ReadSections(&list);
  EXPECT_EQ(u"Options\r\nPath\r\nOpenTables\r\nFremd\r\nEmpty\r\n", list.GetText());
  file.ReadSection(u"options", &list);
  EXPECT_EQ(u"Database\r\nDatabaseDriverName\r\nUseODBCDriver\r\nDatabaseServerName\r\nCRVersion\r\nDPW\r\nDatabasePW\r\nOdd\r\n",
            list.GetText());
  file.ReadSectionValues(u"Path", &list);
  EXPECT_EQ(u"Form=\\Formular\r\nReports=\\Report\r\n", list.GetText());
  file.ReadSection(u"Nowhere", &list);
  EXPECT_EQ(0, list.GetCount());

  struct Case {
    const char16_t* section;
    const char16_t* key;
    bool section_exists, value_exists;
  };
  const Case cases[] = {
      {u"Options", u"dpw", true, true},
      {u"Options", u"Hidden", true, false},
      {u"Empty", u"x", true, false},
      {u"Nowhere", u"x", false, false},
      {u"Path", u"Later", true, false},  // only the first [Path] counts
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.section_exists, file.SectionExists(c.section)) << StringToUtf8(c.section);
    EXPECT_EQ(c.value_exists, file.ValueExists(c.section, c.key)) << StringToUtf8(c.key);
  }
}

// Lines end at CR, LF or CR LF in every encoding a file may have; a LF CR
// pair is two line ends.
TEST_F(IniRead, LineEndsInEveryEncoding) {
  const std::string text = "[ Zwölf ]\rKey = Łódź \n\r[T]\r\nx='y'\n\rz=🙂";
  auto utf16 = [&text](bool big) {
    std::string bytes = big ? "\xFE\xFF" : "\xFF\xFE";
    for (const Char c : Utf8ToString(text)) {
      const char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
      bytes += big ? high : low;
      bytes += big ? low : high;
    }
    return bytes;
  };
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"utf-8", "\xEF\xBB\xBF" + text},
      {"utf-16le", utf16(false)},
      {"utf-16be", utf16(true)},
  };
  for (const auto& c : cases) {
    Put(c.bytes);
    TMemIniFile file(Name());
    EXPECT_EQ(S("Łódź"), file.ReadString(S("ZWÖLF"), u"key", u"")) << c.name;
    EXPECT_EQ(u"y", file.ReadString(u"T", u"X", u"")) << c.name;
    EXPECT_EQ(S("🙂"), file.ReadString(u"T", u"z", u"")) << c.name;
    TStringList sections;
    file.ReadSections(&sections);
    EXPECT_EQ(S("Zwölf\r\nT\r\n"), sections.GetText()) << c.name;
    // The empty lines between LF and CR stay where they were.
    file.GetStrings(&sections);
    EXPECT_EQ(7, sections.GetCount()) << c.name;
    EXPECT_EQ(u"", sections.Get(2)) << c.name;
    EXPECT_EQ(u"", sections.Get(5)) << c.name;
  }
}

// Sections and keys of the same name in any spelling: the first one counts for
// reads and writes, deletes take every one, and this holds through changes.
TEST_F(IniWrite, FirstOfEqualNamesCountsThroughChanges) {
  TMemIniFile mem(Name());
  TStringList lines;
  lines.SetText(u"; top\r\nkey=before any section\r\n[A]\r\nx=1\r\nX=2\r\ny=3\r\n\r\n[b]\r\nz=4\r\n"
                u"[a]\r\nx=5\r\nw=6\r\n[B]\r\nz=7\r\n");
  mem.SetStrings(&lines);
  TStringList list;
  mem.ReadSections(&list);
  EXPECT_EQ(u"A\r\nb\r\n", list.GetText());
  mem.ReadSectionValues(u"a", &list);
  EXPECT_EQ(u"x=1\r\ny=3\r\n", list.GetText());
  EXPECT_FALSE(mem.ValueExists(u"A", u"w"));
  EXPECT_TRUE(mem.ValueExists(u"a", u" X "));

  mem.WriteString(u"a", u"new", u"n");
  mem.WriteString(u"B", u"z", u"8");
  EXPECT_EQ(u"8", mem.ReadString(u"b", u"Z", u""));
  mem.DeleteKey(u"a", u"X");
  EXPECT_EQ(u"<none>", mem.ReadString(u"A", u"x", u"<none>")) << "not the key of the later section";
  mem.ReadSection(u"A", &list);
  EXPECT_EQ(u"y\r\nnew\r\n", list.GetText());
  mem.EraseSection(u"b");
  EXPECT_FALSE(mem.SectionExists(u"B"));
  mem.WriteString(u"C", u"k", u"v");
  EXPECT_EQ(u"v", mem.ReadString(u"c", u"K", u""));

  mem.GetStrings(&list);
  EXPECT_EQ(u"; top\r\nkey=before any section\r\n[A]\r\ny=3\r\nnew=n\r\n\r\n[a]\r\nx=5\r\nw=6\r\n\r\n[C]\r\nk=v\r\n",
            list.GetText());
}

TEST_F(IniWrite, ChangesLandInPlaceAndLeaveTheRestAlone) {
  Put(kSettings);
  {
    TIniFile file(Name());
    file.WriteString(u"OPTIONS", u"database", u"NEU");  // in place, spelling kept
    file.WriteString(u"Options", u"DatabaseUser", u"");  // new key, empty value
    file.WriteInteger(u"Options", u"CRVersion", -1);
    file.WriteBool(u"Options", u"TestDB", false);
    file.WriteString(u"Path", u"User", u"\\User");
    file.EraseSection(u"OpenTables");
    file.WriteString(u"Scanner", u"Typ", u"1");  // new section at the end
    file.DeleteKey(u"Options", u"DatabasePW");
  }
  EXPECT_EQ(
      "; Orvane settings\r\n"
      "[Options]\r\n"
      "Database=NEU\r\n"
      "  DatabaseDriverName  =  MSSQL  \r\n"
      "UseODBCDriver=0\r\n"
      "DatabaseServerName=\r\n"
      "CRVersion=-1\r\n"
      "DPW=\"oqs\"\r\n"
      "Odd=\"half'\r\n"
      ";Hidden=1\r\n"
      "NoEquals\r\n"
      "database=second\r\n"
      "DatabaseUser=\r\n"
      "TestDB=0\r\n"
      "\r\n"
      "[Path]\r\n"
      "Form=\\Formular\r\n"
      "Reports=\\Report\r\n"
      "User=\\User\r\n"
      "\r\n"
      "[Fremd]\r\n"
      "Keep=this ; not a comment\r\n"
      "\r\n"
      "[Scanner]\r\n"
      "Typ=1\r\n",
      Get());
}

TEST_F(IniWrite, ValuesThatReadingWouldAlterAreQuoted) {
  struct Case {
    const char* value;
    const char* stored;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"a b", "a b"},
      {" lead", "\" lead\""},
      {"trail\t", "\"trail\t\""},
      {"'q'", "\"'q'\""},
      {"\"q\"", "\"\"q\"\""},
      {"\"", "\""},
      {"'x\"", "'x\""},
      {"", ""},
  };
  for (const auto& c : cases) {
    {
      TIniFile file(Name());
      file.WriteString(u"A", u"k", S(c.value));
    }
    EXPECT_EQ(std::string("[A]\r\nk=") + c.stored + "\r\n", Get()) << c.value;
    EXPECT_EQ(S(c.value), TIniFile(Name()).ReadString(u"A", u"k", u"<default>")) << c.value;
  }
}

TEST_F(IniWrite, NewFileIsCreatedOnFirstWrite) {
  TIniFile file(Name());
  EXPECT_EQ(u"ORVANE", file.ReadString(u"Options", u"Database", u"ORVANE"));
  file.EraseSection(u"OpenTables");
  file.DeleteKey(u"Options", u"Nothing");
  EXPECT_FALSE(fs::exists(Path()));  // nothing to change, nothing written
  file.WriteString(u"Options", u"Database", u"ORVANE");
  file.WriteBool(u"Options", u"UseSQLUser", true);
  file.WriteString(u"Path", u"Form", u"\\Formular");
  EXPECT_EQ("[Options]\r\nDatabase=ORVANE\r\nUseSQLUser=1\r\n\r\n[Path]\r\nForm=\\Formular\r\n", Get());
}

TEST_F(IniWrite, WriteThroughSeesChangesMadeByOthers) {
  Put("[A]\r\nx=1\r\n");
  TIniFile file(Name());
  EXPECT_EQ(u"1", file.ReadString(u"A", u"x", u""));
  Put("[A]\r\nx=22\r\ny=3\r\n");
  EXPECT_EQ(u"22", file.ReadString(u"A", u"x", u""));
  file.WriteString(u"A", u"z", u"4");
  EXPECT_EQ("[A]\r\nx=22\r\ny=3\r\nz=4\r\n", Get());
  TIniFile other(Name());
  other.WriteString(u"A", u"x", u"5");
  EXPECT_EQ(u"5", file.ReadString(u"A", u"x", u""));
}

// Every line a save does not change keeps its bytes and line end; a changed
// or new line takes the line end most lines have, and the last line has one
// only where the file's had one (a line after a last line without one gives
// that line one and goes without).
TEST_F(IniWrite, LinesKeepTheirEndsAndTheFileItsLastEnd) {
  struct Case {
    const char* name;
    std::string before;
    void (*change)(TCustomIniFile&);
    std::string after;
  } cases[] = {
      {"LF, a value changed", "[S]\na=1\nb=2\n", [](TCustomIniFile& f) { f.WriteString(u"S", u"a", u"3"); },
       "[S]\na=3\nb=2\n"},
      {"CR, a key added", "[S]\ra=1\rb=2\r", [](TCustomIniFile& f) { f.WriteString(u"S", u"c", u"3"); },
       "[S]\ra=1\rb=2\rc=3\r"},
      {"CR LF without a last line end, a key added", "[S]\r\na=1", [](TCustomIniFile& f) { f.WriteString(u"S", u"b", u"2"); },
       "[S]\r\na=1\r\nb=2"},
      {"LF without a last line end, a section added", "[S]\na=1",
       [](TCustomIniFile& f) { f.WriteString(u"T", u"x", u"1"); }, "[S]\na=1\n\n[T]\nx=1"},
      {"LF without a last line end, the last key deleted", "[S]\na=1\nb=2",
       [](TCustomIniFile& f) { f.DeleteKey(u"S", u"b"); }, "[S]\na=1"},
      {"mixed ends: the changed and new lines take the most frequent", "[S]\r\na=1\nb=2\r\nc=3\n; end\n",
       [](TCustomIniFile& f) {
         f.WriteString(u"S", u"b", u"9");
         f.WriteString(u"S", u"d", u"4");
       },
       "[S]\r\na=1\nb=9\nc=3\n; end\nd=4\n"},
      {"blank lines at the end stay after a new key", "[S]\na=1\n\n\n", [](TCustomIniFile& f) { f.WriteString(u"S", u"b", u"2"); },
       "[S]\na=1\nb=2\n\n\n"},
      {"UTF-16 with LF and no last line end", std::string("\xFF\xFE[\0S\0]\0\n\0a\0=\0\x31\0", 16),
       [](TCustomIniFile& f) { f.WriteString(u"S", u"b", u"2"); },
       std::string("\xFF\xFE[\0S\0]\0\n\0a\0=\0\x31\0\n\0b\0=\0\x32\0", 24)},
      {"UTF-8 with a mark and CR", "\xEF\xBB\xBF[S]\ra=\xC3\xA4\r", [](TCustomIniFile& f) { f.WriteString(u"S", u"a", S("ö")); },
       "\xEF\xBB\xBF[S]\ra=\xC3\xB6\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool memory : {false, true}) {
      Put(c.before);
      if (memory) {
        TMemIniFile file(Name());
        c.change(file);
        EXPECT_EQ(file.GetFileBytes(), c.after);
        file.UpdateFile();
      } else {
        TIniFile file(Name());
        c.change(file);
      }
      EXPECT_EQ(Get(), c.after) << (memory ? "TMemIniFile" : "TIniFile");
    }
  }
}

TEST_F(IniWrite, MemIniFileWritesOnlyOnUpdate) {
  Put("[A]\n; note\nx=1\n");  // LF only
  TMemIniFile mem(Name());
  mem.WriteString(u"A", u"x", u"2");
  mem.WriteString(u"B", u"y", u"3");
  EXPECT_EQ("[A]\n; note\nx=1\n", Get());
  TStringList lines;
  mem.GetStrings(&lines);
  EXPECT_EQ(u"[A]\r\n; note\r\nx=2\r\n\r\n[B]\r\ny=3\r\n", lines.GetText());
  mem.UpdateFile();
  EXPECT_EQ("[A]\n; note\nx=2\n\n[B]\ny=3\n", Get());

  lines.SetText(u"[Renamed]\r\nx=9");
  mem.SetStrings(&lines);
  EXPECT_EQ(u"9", mem.ReadString(u"renamed", u"x", u""));
  mem.Clear();
  EXPECT_FALSE(mem.SectionExists(u"Renamed"));
  mem.Rename(Name(), true);
  EXPECT_EQ(u"2", mem.ReadString(u"A", u"x", u""));
  mem.Rename(Name("other.ini"), false);
  mem.UpdateFile();
  EXPECT_EQ(Get(), Get("other.ini"));
}

TEST_F(IniWrite, EncodingsRoundTripByteExact) {
  // Every byte of the code page, as the scrambled password needs.
  std::string bytes;
  for (int b = 0x20; b < 0x100; ++b) {
    if (b != ';' && b != '[' && b != '=' && b != '"' && b != '\'') bytes += static_cast<char>(b);
  }
  // Into a file of the code page, in it; into a new file, in UTF-8.
  Put("[Options]\r\nStadt=M\xFCnchen\r\n");
  for (const bool fresh : {false, true}) {
    if (fresh) fs::remove(Path());
    TIniFile(Name()).WriteString(u"Options", u"DPW", AnsiToString(bytes));
    const std::string value = "DPW=\"" + (fresh ? StringToUtf8(AnsiToString(bytes)) : bytes) + "\"\r\n";  // quoted for its leading blank
    EXPECT_EQ((fresh ? "[Options]\r\n" : "[Options]\r\nStadt=M\xFCnchen\r\n") + value, Get());
    EXPECT_EQ(AnsiToString(bytes), TIniFile(Name()).ReadString(u"Options", u"DPW", u""));
  }

  struct Case {
    const char* name;
    std::string before, after;
  };
  const Case cases[] = {
      {"utf-8", "\xEF\xBB\xBF[S]\r\nK=\xE2\x82\xAC\r\n", "\xEF\xBB\xBF[S]\r\nK=\xE2\x82\xAC\r\nN=\xC3\xBC\r\n"},
      {"utf-16le", std::string("\xFF\xFE[\0S\0]\0\n\0", 10), std::string("\xFF\xFE[\0S\0]\0\n\0N\0=\0\xFC\0\n\0", 18)},
  };
  for (const auto& c : cases) {
    Put(c.before);
    TIniFile file(Name());
    file.WriteString(u"S", u"N", S("ü"));
    EXPECT_EQ(c.after, Get()) << c.name;
    EXPECT_EQ(S("ü"), file.ReadString(u"S", u"N", u"")) << c.name;
  }
}

TEST_F(IniWrite, UnmarkedUtf8IsReadAndWrittenAsUtf8) {
  // As a script writes it (Python's default encoding, no mark).
  Put("[History]\nCity1=\xC5\x81\xC3\xB3" "d\xC5\xBA\nCity2=\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0\n");
  {
    TIniFile file(Name());
    EXPECT_EQ(S("Łódź"), file.ReadString(u"History", u"City1", u""));
    EXPECT_EQ(S("Москва"), file.ReadString(u"History", u"City2", u""));
    file.WriteString(u"History", u"City3", S("東京 Αθήνα"));
  }
  EXPECT_EQ("[History]\nCity1=\xC5\x81\xC3\xB3" "d\xC5\xBA\nCity2=\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0\n"
            "City3=\xE6\x9D\xB1\xE4\xBA\xAC \xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1\n",
            Get());
  // Bytes that are not UTF-8 stay in the code page, both ways.
  Put("[S]\nK=Gr\xFC\xDF" "e\n");
  TMemIniFile file(Name());
  EXPECT_EQ(S("Grüße"), file.ReadString(u"S", u"K", u""));
  file.WriteString(u"S", u"N", S("ä"));
  file.UpdateFile();
  EXPECT_EQ("[S]\nK=Gr\xFC\xDF" "e\nN=\xE4\n", Get());
}

// Whether python3 with its configparser is there; under CI it must be (a
// failure, where the caller skips).
bool HaveConfigParser() {
  if (std::system("/usr/bin/python3 -c 'import configparser' >/dev/null 2>&1") == 0) return true;
  EXPECT_EQ(std::getenv("CI"), nullptr) << "python3 is a declared package";
  return false;
}

// `text` (UTF-8) as python3 encodes it in `encoding`.
std::string PythonEncoded(const std::string& text, const char* encoding) {
  std::string bytes;
  EXPECT_TRUE(RunCommand(std::string("/usr/bin/python3 -c 'import sys; sys.stdout.buffer.write(sys.argv[1].encode(\"") +
                             encoding + "\"))' '" + text + "'",
                         bytes))
      << bytes;
  return bytes;
}

// What python3's configparser reads in a file in the given encoding: one
// "section.key=value" line per value, or the decoding error; with `replace`,
// a byte the encoding lacks reads as U+FFFD instead.
std::string ConfigParserValues(const std::string& path, const char* encoding, bool replace = false) {
  const std::string script =
      "import configparser, sys\n"
      "p = configparser.ConfigParser(interpolation=None)\n"
      "p.optionxform = str\n"
      "try:\n"
      "    p.read_string(open(sys.argv[1], encoding=sys.argv[2], errors=sys.argv[3]).read())\n"
      "except UnicodeDecodeError as e:\n"
      "    print('undecodable', e.reason)\n"
      "for s in p.sections():\n"
      "    for k, v in p.items(s):\n"
      "        sys.stdout.buffer.write((s + '.' + k + '=' + v + '\\n').encode('utf-8'))\n";
  const std::string file = path + ".py";
  std::ofstream(file) << script;
  std::string out;
  const std::string command =
      "/usr/bin/python3 '" + file + "' '" + path + "' " + encoding + (replace ? " replace" : " strict");
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    if (pclose(p) != 0) out += "python3 failed";
  }
  return out;
}

// Values in Polish, Russian and German written to new files and to files in
// each encoding: what the file then holds reads back unchanged here and in
// configparser, in the encoding the file was kept in or changed to.
TEST_F(IniWrite, ValuesOfEveryLanguageReadBackInOtherPrograms) {
  if (!HaveConfigParser()) GTEST_SKIP() << "python3 is not installed";
  struct Case {
    const char* name;
    std::string before;  // the file's bytes; empty: no file
    const char* section;
    const char* key;
    const char* value;  // UTF-8
    const char* encoding;  // in which configparser reads it after the write
    std::string oldValue;  // "section.key=value" of the file before, UTF-8
  } cases[] = {
      {"Polish and Russian into a new file", "", "Options", "DatabaseName", "Łódź_Лагерь", "utf-8", ""},
      {"Polish into an ASCII file", "[Options]\r\nDatabase=ORVANE\r\n", "Options", "DatabaseUser", "użytkownik",
       "utf-8", "Options.Database=ORVANE"},
      {"Russian path into an ASCII file", "[Path]\r\nForm=\\Formular\r\n", "Path", "Reports", "/srv/orvane/Отчёты",
       "utf-8", "Path.Form=\\Formular"},
      {"German into a new file", "", "Options", "DatabaseName", "Grüße_Maß", "utf-8", ""},
      {"German into a code-page file stays there", "[Options]\r\nStadt=M\xFCnchen\r\n", "Options", "Straße",
       "Königsallee", "cp1252", "Options.Stadt=München"},
      // In the code page these are the bytes of "ü" in UTF-8: the file would
      // read back as other text.
      {"code-page text that reads as UTF-8", "", "Options", "Notiz", "Ã¼ber", "utf-8", ""},
      {"Russian into a UTF-8 file with its mark", "\xEF\xBB\xBF[Options]\r\nA=\xC3\xA4\r\n", "Options", "B",
       "Съешь", "utf-8-sig", "Options.A=ä"},
      {"Polish into a UTF-16 file", std::string("\xFF\xFE[\0O\0]\0\r\0\n\0", 12), "O", "K", "Zażółć gęślą", "utf-16",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool memory : {false, true}) {
      fs::remove(Path());
      if (!c.before.empty()) Put(c.before);
      WriteValue(memory, c.section, c.key, c.value);
      EXPECT_EQ(TIniFile(Name()).ReadString(S(c.section), S(c.key), u""), S(c.value));
      std::string expected = c.oldValue.empty() ? "" : c.oldValue + "\n";
      expected += std::string(c.section) + "." + c.key + "=" + c.value + "\n";
      EXPECT_EQ(ConfigParserValues(Path(), c.encoding), expected) << (memory ? "TMemIniFile" : "TIniFile");
    }
  }
}

// The "section.key=value" lines of configparser's output.
std::vector<std::string> ValueLines(const std::string& values) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < values.size();) {
    const size_t end = std::min(values.find('\n', at), values.size());
    lines.push_back(values.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// Files another program wrote in its own code page, saved here by a user of
// another language: every line the save did not change reads in the other
// program as before, and the value written reads back here.
TEST_F(IniWrite, LinesOfOtherCodePagesKeepTheirBytes) {
  if (!HaveConfigParser()) GTEST_SKIP() << "python3 is not installed";
  struct Case {
    const char* name;
    const char* fileEncoding;  // python3 writes `text` so
    const char* text;          // UTF-8
    const char* locale;        // the user's
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"Russian file saved under German", "cp1251",
       "[Options]\nDatabase=ORVANE\n\n[Примечание]\nПримечание=съешь\nГород=Москва ёлка\n", "de_DE.UTF-8",
       "Options", "DatabaseName", "Łódź"},
      {"Western file saved under Polish", "cp1252", "[Options]\nName=España £ crème\nÜber=Straße\n", "pl_PL.UTF-8",
       "Options", "Miasto", "Zażółć gęślą"},
      {"Western file saved under Polish beyond its code page", "cp1252", "[Options]\nName=España £ crème\n",
       "pl_PL.UTF-8", "Options", "Город", "Москва"},
      {"Polish file saved under Russian", "cp1250", "[Baza]\nMiasto=Łódź\nUlica=Żółta\n", "ru_RU.UTF-8", "Baza",
       "Город", "Москва"},
      {"German file saved under Polish", "cp1252", "[Options]\nStadt=München\n", "pl_PL.UTF-8", "Options",
       "Miasto", "Gdańsk"},
      {"Greek file saved under German", "cp1253", "[Ρυθμίσεις]\nΠόλη=Αθήνα\n", "de_DE.UTF-8", "Options", "Stadt",
       "Köln"},
      {"UTF-8 file saved under Russian", "utf-8", "[Options]\nStadt=Köln\n", "ru_RU.UTF-8", "Options", "Город",
       "Москва"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool memory : {false, true}) {
      const std::string bytes = PythonEncoded(c.text, c.fileEncoding);
      Put(bytes);
      const std::string before = ConfigParserValues(Path(), c.fileEncoding);
      {
        TUserLocale user(c.locale);
        WriteValue(memory, c.section, c.key, c.value);
        EXPECT_EQ(StringToUtf8(TIniFile(Name()).ReadString(S(c.section), S(c.key), u"")), c.value);
      }
      // The other program reads its values as before, and one more: the
      // new line, in its code page what it may be.
      const std::vector<std::string> after = ValueLines(ConfigParserValues(Path(), c.fileEncoding, true));
      const std::vector<std::string> old = ValueLines(before);
      EXPECT_EQ(after.size(), old.size() + 1) << (memory ? "TMemIniFile" : "TIniFile");
      for (const std::string& line : old)
        EXPECT_NE(std::find(after.begin(), after.end(), line), after.end()) << line;
    }
  }
}

// A file is written in one encoding: a file of a code page in its own code
// page, whatever the user's, where the value fits in it, else the value in
// UTF-8 and named as beyond the code page; a new file, one of ASCII alone and
// one in UTF-8 in UTF-8. configparser reads every value of the file so
// written in that one encoding.
TEST_F(IniWrite, FilesAreWrittenInOneEncoding) {
  if (!HaveConfigParser()) GTEST_SKIP() << "python3 is not installed";
  struct Case {
    const char* name;
    const char* fileEncoding;  // python3 writes `text` so; none: no file
    const char* text;          // UTF-8
    const char* locale;        // the user's
    std::vector<std::pair<const char*, const char*>> values;  // written to [Options]
    const char* encoding;      // the one the file is in afterwards
    const char* beyond;        // the line written in UTF-8 beyond the file's code page, if any
  } cases[] = {
      {"Russian file under German", "cp1251", "[Options]\nDatabase=ORVANE\nГород=Москва\nПримечание=съешь ещё\n",
       "de_DE.UTF-8", {{"DatabaseName", "Новая_база"}}, "cp1251", nullptr},
      {"Greek file under German", "cp1253", "[Options]\nΠόλη=Αθήνα\nΣημείωση=Καλημέρα σας\n", "de_DE.UTF-8",
       {{"Όνομα", "Νέα_βάση"}}, "cp1253", nullptr},
      {"Polish file under Russian", "cp1250", "[Options]\nMiasto=Łódź\nUlica=Żółta\nNotatka=Zażółć gęślą jaźń\n",
       "ru_RU.UTF-8", {{"Miasto2", "Gdańsk"}}, "cp1250", nullptr},
      {"German file under Polish", "cp1252", "[Options]\nStadt=München\n", "pl_PL.UTF-8", {{"Straße", "Königsallee"}},
       "cp1252", nullptr},
      {"Russian file under German given Polish", "cp1251", "[Options]\nГород=Москва\nПримечание=съешь ещё\n",
       "de_DE.UTF-8", {{"Miasto", "Łódź"}}, "cp1251", "Miasto=Łódź"},
      {"new file under C.UTF-8", nullptr, "", "C.UTF-8", {{"User", "jürgen"}, {"DatabaseName", "Łódź_Лагерь"}}, "utf-8",
       nullptr},
      {"ASCII file under German", "ascii", "[Options]\r\nDatabase=ORVANE\r\n", "de_DE.UTF-8", {{"User", "jürgen"}},
       "utf-8", nullptr},
      {"ASCII file under Russian", "ascii", "[Options]\nDatabase=ORVANE\n", "ru_RU.UTF-8", {{"Город", "Москва"}},
       "utf-8", nullptr},
      {"UTF-8 file under Polish", "utf-8", "[Options]\nStadt=Köln\n", "pl_PL.UTF-8", {{"Miasto", "Łódź"}}, "utf-8",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool memory : {false, true}) {
      fs::remove(Path());
      const std::string before = c.fileEncoding ? PythonEncoded(c.text, c.fileEncoding) : "";
      if (c.fileEncoding) Put(before);
      std::string expected = c.fileEncoding ? ConfigParserValues(Path(), c.fileEncoding) : "";
      {
        TUserLocale user(c.locale);
        TMemIniFile mem(Name());
        TIniFile through(Name());
        for (const auto& [key, value] : c.values) {
          if (memory)
            mem.WriteString(u"Options", S(key), S(value));
          else
            through.WriteString(u"Options", S(key), S(value));
          expected += std::string("Options.") + key + "=" + value + "\n";
        }
        if (memory) {
          TStringList beyond;
          mem.ReadLinesBeyondCodePage(&beyond);
          EXPECT_EQ(StringToUtf8(beyond.GetText()), c.beyond ? std::string(c.beyond) + "\r\n" : "");
          mem.UpdateFile();
        }
        for (const auto& [key, value] : c.values)
          EXPECT_EQ(StringToUtf8(TIniFile(Name()).ReadString(u"Options", S(key), u"")), value);
      }
      const std::string after = Get();
      // The lines that were there keep their bytes.
      for (size_t at = 0; at < before.size();) {
        const size_t end = before.find('\n', at) + 1;
        EXPECT_NE(after.find(before.substr(at, end - at)), std::string::npos) << before.substr(at, end - at);
        at = end;
      }
      if (c.beyond)
        EXPECT_NE(ConfigParserValues(Path(), c.encoding), expected) << "the other program reads the line otherwise";
      else
        EXPECT_EQ(ConfigParserValues(Path(), c.encoding), expected) << (memory ? "TMemIniFile" : "TIniFile");
    }
  }
}

// What configparser reads in each of the files, as ConfigParserValues with
// `replace`: one python3 for all of them.
std::vector<std::string> ConfigParserValuesOfFiles(const std::vector<std::string>& paths, const char* encoding) {
  const std::string script =
      "import configparser, sys\n"
      "for path in sys.argv[2:]:\n"
      "    p = configparser.ConfigParser(interpolation=None)\n"
      "    p.optionxform = str\n"
      "    p.read_string(open(path, encoding=sys.argv[1], errors='replace').read())\n"
      "    for s in p.sections():\n"
      "        for k, v in p.items(s):\n"
      "            sys.stdout.buffer.write((s + '.' + k + '=' + v + '\\n').encode('utf-8'))\n"
      "    sys.stdout.buffer.write(b'\\x1e\\n')\n";
  const std::string file = paths.front() + ".py";
  std::ofstream(file) << script;
  std::string command = "/usr/bin/python3 '" + file + "' " + encoding;
  for (const std::string& path : paths) command += " '" + path + "'";
  std::string out;
  EXPECT_TRUE(RunCommand(command, out)) << out;
  std::vector<std::string> values(1);
  for (const std::string& line : ValueLines(out)) {
    if (line == "\x1e")
      values.emplace_back();
    else if (!line.empty())
      values.back() += line + "\n";
  }
  values.pop_back();
  return values;
}

// Files python3 wrote in each encoding, saved twice in a row under each
// user's language: first a value the code pages cannot hold, then one most
// of them can. A file of a code page stays in it at every save: each value
// it holds goes in its bytes, the others in UTF-8 and named as beyond it,
// so that configparser, reading the file in its encoding, reads every value
// but those. A scrambled password, bytes that are words in no language,
// does not change which code page the file is in.
TEST_F(IniWrite, FilesKeepTheirEncodingThroughSaves) {
  if (!HaveConfigParser()) GTEST_SKIP() << "python3 is not installed";
  struct Case {
    const char* encoding;  // python3 writes `text` so
    const char* text;      // UTF-8
    int codePage;          // the file's, 0 for UTF-8 and UTF-16
    const char* password = "";  // a line of scrambled bytes after the text
  } cases[] = {
      {"cp1250", "[Options]\nDatabaseServerName=Kraków\nDatabaseUser=ŁÓDŹ ŻÓŁW\n", 1250},
      {"cp1251", "[Options]\nDatabaseServerName=Москва\nDatabaseUser=Пётр\n", 1251},
      {"cp1252", "[Options]\nDatabaseServerName=Köln\nDatabaseUser=ÄÖÜ ÉÈÊ\n", 1252},
      {"cp1252", "[Options]\nDatabaseServerName=Köln\n", 1252, "DPW=\x83u\x88\x89\x8E\x87\x8B\x8E\n"},
      {"cp1252", "[Options]\nDatabaseServerName=Köln\n", 1252, "DPW=\\{\x7F}\x82\x87HMOQ\n"},
      {"cp1253", "[Options]\nDatabaseServerName=Αθήνα\nDatabaseUser=Πέτρος\n", 1253},
      {"utf-8", "[Options]\nDatabaseServerName=Köln\nDatabaseUser=Łódź\n", 0},
      {"utf-8-sig", "[Options]\nDatabaseServerName=Köln\nDatabaseUser=Łódź\n", 0},
      {"utf-16", "[Options]\nDatabaseServerName=Köln\nDatabaseUser=Łódź\n", 0},
  };
  const std::pair<const char*, const char*> saves[] = {{"DatabaseName", "Łódź_Москва"},
                                                       {"DatabaseUser", "Jürgen Groß"}};
  for (const Case& c : cases) {
    const std::string text = PythonEncoded(c.text, c.encoding);
    Put(text + c.password);
    const std::vector<std::string> before = ValueLines(ConfigParserValues(Path(), c.encoding));
    // The code page the file is read in reads the text as python3 wrote it
    // (a German text is as much one of Windows-1250).
    const auto readsAsWritten = [&](int codePage) {
      return c.codePage == 0 ? codePage == 0
                             : codePage != 0 && CodePageToString(text, codePage) == CodePageToString(text, c.codePage);
    };
    // Each save's file, what configparser is to read in it and the values
    // it may read otherwise, beyond the code page.
    struct Saved {
      std::string trace, path;
      std::vector<std::string> expected, beyond;
    };
    std::vector<Saved> saved;
    for (const char* locale : {"de_DE.UTF-8", "pl_PL.UTF-8", "ru_RU.UTF-8", "C"}) {
      for (const bool memory : {false, true}) {
        const std::string trace =
            std::string(c.encoding) + " " + c.text + c.password + " under " + locale + (memory ? " TMemIniFile" : " TIniFile");
        SCOPED_TRACE(trace);
        Put(text + c.password);
        std::vector<std::string> expected = before, beyondLines;
        TUserLocale user(locale);
        for (const auto& [key, value] : saves) {
          const String written = S(value);
          const bool fits =
              c.codePage == 0 || CodePageToString(StringToCodePage(written, c.codePage), c.codePage) == written;
          if (memory) {
            TMemIniFile file(Name());
            EXPECT_TRUE(readsAsWritten(file.GetCodePage())) << file.GetCodePage();
            file.WriteString(u"Options", S(key), written);
            TStringList beyond;
            file.ReadLinesBeyondCodePage(&beyond);
            EXPECT_EQ(StringToUtf8(beyond.GetText()), fits ? "" : std::string(key) + "=" + value + "\r\n");
            file.UpdateFile();
          } else {
            TIniFile file(Name());
            EXPECT_TRUE(readsAsWritten(file.GetCodePage())) << file.GetCodePage();
            file.WriteString(u"Options", S(key), written);
          }
          EXPECT_EQ(StringToUtf8(TIniFile(Name()).ReadString(u"Options", S(key), u"")), value);
          const std::string line = std::string("Options.") + key + "=";
          std::erase_if(expected, [&](const std::string& l) { return l.starts_with(line); });
          if (fits)
            expected.push_back(line + value);
          else
            beyondLines.push_back(line);
          const std::string copy = Path(("saved" + std::to_string(saved.size()) + ".ini").c_str());
          fs::copy_file(Path(), copy);
          saved.push_back({trace + " after " + key, copy, expected, beyondLines});
        }
      }
    }
    // configparser reads every value the file's encoding holds as written.
    std::vector<std::string> paths;
    for (const Saved& s : saved) paths.push_back(s.path);
    const std::vector<std::string> values = ConfigParserValuesOfFiles(paths, c.encoding);
    ASSERT_EQ(values.size(), saved.size());
    for (size_t i = 0; i < saved.size(); ++i) {
      std::vector<std::string> read = ValueLines(values[i]), expected = saved[i].expected;
      for (const std::string& beyond : saved[i].beyond)
        std::erase_if(read, [&](const std::string& l) { return l.starts_with(beyond); });
      std::erase(read, "");
      std::sort(read.begin(), read.end());
      std::erase(expected, "");
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(read, expected) << saved[i].trace;
      fs::remove(saved[i].path);
    }
  }
}

TEST_F(IniWrite, ReplacementKeepsPermissionsAndLinks) {
  Put("[A]\r\nx=1\r\n", "real.ini");
  ASSERT_EQ(0, chmod(Path("real.ini").c_str(), 0640));
  fs::create_symlink(Path("real.ini"), Path("link.ini"));
  TIniFile file(Name("link.ini"));
  file.WriteString(u"A", u"x", u"2");
  EXPECT_TRUE(fs::is_symlink(Path("link.ini")));
  EXPECT_EQ("[A]\r\nx=2\r\n", Get("real.ini"));
  struct stat st{};
  ASSERT_EQ(0, stat(Path("real.ini").c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 0777);
  // No temporary file is left beside it.
  EXPECT_EQ(2, std::distance(fs::directory_iterator(FDir), fs::directory_iterator()));

  const std::string longName(250, 'n');
  TIniFile(Name(longName.c_str())).WriteString(u"A", u"x", u"1");
  EXPECT_EQ("[A]\r\nx=1\r\n", Get(longName.c_str()));
}

TEST_F(IniFailure, UnsafeNamesAndValuesAreRefused) {
  Put("[A]\r\nx=1\r\n");
  struct Case {
    const char16_t* section;
    const char16_t* key;
    const char16_t* value;
  };
  const Case cases[] = {
      {u"A", u"x", u"1\r\n[Injected]\r\ny=2"},
      {u"A", u"a=b", u"v"},
      {u"A\r\nB", u"k", u"v"},
      {u"A]x", u"k", u"v"},
      {u"A", u"", u"v"},
      {u"A", u";c", u"v"},
  };
  TIniFile file(Name());
  TMemIniFile mem(Name());
  for (const auto& c : cases) {
    EXPECT_THROW(file.WriteString(c.section, c.key, c.value), EIniFileException) << StringToUtf8(c.key);
    EXPECT_THROW(mem.WriteString(c.section, c.key, c.value), EIniFileException) << StringToUtf8(c.key);
  }
  EXPECT_EQ("[A]\r\nx=1\r\n", Get());
  mem.UpdateFile();
  EXPECT_EQ("[A]\r\nx=1\r\n", Get());
}

TEST_F(IniFailure, FilesThatCannotBeWrittenOrReadRaiseAndKeepTheContent) {
  // A folder that does not exist: no file is created.
  try {
    TIniFile(Name("missing/settings.ini")).WriteString(u"A", u"x", u"1");
    FAIL() << "no exception";
  } catch (const EIniFileException& e) {
    EXPECT_NE(String::npos, e.Message().find(Name("missing/settings.ini")));
  }
  // A folder in place of the file.
  fs::create_directory(Path("dir.ini"));
  EXPECT_THROW(TIniFile(Name("dir.ini")).ReadString(u"A", u"x", u""), EIniFileException);
  EXPECT_THROW(TMemIniFile(Name("dir.ini")), EIniFileException);

  // A file the user may only read, then not even that.
  const auto unwritable = [&] {
    Put("[A]\r\nx=1\r\n");
    ASSERT_EQ(0, chmod(Path().c_str(), 0444));
    TMemIniFile mem(Name());
    mem.WriteString(u"A", u"x", u"2");
    EXPECT_THROW(mem.UpdateFile(), EIniFileException);
    EXPECT_EQ(u"2", mem.ReadString(u"A", u"x", u""));  // the change is still in memory
    TIniFile file(Name());
    EXPECT_THROW(file.WriteString(u"A", u"x", u"3"), EIniFileException);
    EXPECT_EQ(u"1", file.ReadString(u"A", u"x", u""));  // no pretended success
    EXPECT_EQ("[A]\r\nx=1\r\n", Get());

    ASSERT_EQ(0, chmod(Path().c_str(), 0));
    EXPECT_THROW(file.ReadString(u"A", u"x", u""), EIniFileException);
    mem.Rename(Name(), false);
    EXPECT_THROW(mem.Rename(Name(), true), EIniFileException);
    EXPECT_EQ(u"2", mem.ReadString(u"A", u"x", u""));  // a failed reload keeps the content
  };
  if (!Privileged()) {
    unwritable();
    return;
  }
  // Permissions do not bind root (CI runs as root): the checks run in a
  // child process as the user nobody, in a folder that user owns. The child
  // prints its failures; its status says whether there were any.
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nullptr, nobody) << "no user nobody to run the checks as";
  ASSERT_EQ(0, chown(FDir.c_str(), nobody->pw_uid, nobody->pw_gid));
  const bool failedBefore = HasFailure();
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int status = 3;
    if (setgroups(0, nullptr) == 0 && setgid(nobody->pw_gid) == 0 && setuid(nobody->pw_uid) == 0 && geteuid() != 0) {
      try {
        unwritable();
        status = HasFailure() && !failedBefore ? 1 : 0;
      } catch (...) {
        status = 2;
      }
    }
    std::fflush(nullptr);
    _exit(status);
  }
  int status = -1;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the checks as user nobody failed (1), raised (2) or could not become that user (3): status " << status;
}

}  // namespace

// Exports of the awkward table, under German and English settings, read
// back by other programs: the delimited text by Python's csv module, the
// HTML by tidy and html5lib, the XML spreadsheet by xmllint, SYLK, HTML and
// XML by LibreOffice Calc and Gnumeric, and the clipboard's "HTML Format"
// by a reader of its offsets. The reading is done by
// kfexport_readback.py beside this file, against the values the grid holds.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "keyflow/grid/kfdbgrid.h"
#include "keyflow/grid/kfexport.h"
#include "platform/data/DBTables.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win/WinUser.h"
#include "tests/keyflow/grid/KfExportTestSupport.h"
#include "tests/support/Office.h"
#include "tests/support/Services.h"

namespace fs = std::filesystem;

namespace {

std::string Json(const String& s) {
  std::string out = "\"";
  for (Char c : s) {
    if (c == u'"' || c == u'\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string JsonNumber(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

bool Have(const char* command) { return std::system((std::string(command) + " >/dev/null 2>&1").c_str()) == 0; }

// The command that runs a read-back script with the test program's copy of
// the shared LibreOffice profile.
std::string OfficeScript(const std::string& script) {
  return "ORV_OFFICE_PROFILE='" + orv::test::OfficeProfile() + "' /usr/bin/python3 '" + script + "'";
}

std::string RunCommand(const std::string& command, int& status) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) {
    status = -1;
    return out;
  }
  std::array<char, 4096> buf{};
  std::size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  status = pclose(p);
  return out;
}

class KfExportReadBackTest : public KfExportTest {
 protected:
  void SetUp() override {
    KfExportTest::SetUp();
    FDir = fs::temp_directory_path() / ("kfexport-readback-" + std::to_string(::getpid()));
    fs::remove_all(FDir);
    fs::create_directories(FDir);
    SetModalAnswerer([](const TModalRequest&) { return mrOk; });
  }
  void TearDown() override {
    if (!std::getenv("KFEXPORT_KEEP")) {
      std::error_code ec;
      fs::remove_all(FDir, ec);
    }
    KfExportTest::TearDown();
  }

  // The tools the reader needs; false (after skipping or failing) when one is missing.
  bool ToolsThere(std::initializer_list<const char*> probes) {
    for (const char* probe : probes) {
      if (!Have(probe)) {
        [&] { ORV_SKIP_WITHOUT_SERVICE() << "missing: " << probe; }();
        return false;
      }
    }
    return true;
  }

  void Save(const std::string& file, TkfGridExportType type, TkfGridExportEnocodingType encoding,
            TkfExportSaveOptions options, const String& delimiter = u",") {
    FOptions->SetFileName(Utf8ToString((FDir / file).string()));
    FOptions->SetExportType(type);
    FOptions->SetEncoding(encoding);
    FOptions->SetOptions(options);
    FOptions->SetDelimiter(delimiter);
    FOptions->Save();
  }

  // What the grid holds, for the reader to compare with.
  std::string Expected(TkfCustomDBGrid* grid) {
    std::string json = "{\"labels\": [";
    for (int i = 0; i < grid->GetFieldCount(); ++i)
      json += (i ? ", " : "") + Json(grid->ColumnForDataCol(i)->GetDisplayLabel());
    json += "], \"rows\": [";
    FData->First();
    bool first = true;
    while (!FData->GetEOF()) {
      json += first ? "\n" : ",\n";
      first = false;
      json += "{\"display\": [";
      for (int i = 0; i < grid->GetFieldCount(); ++i) json += (i ? ", " : "") + Json(grid->GetFieldValue(i));
      json += "]";
      for (int i = 0; i < FData->Fields().Count(); ++i) {
        TField* f = FData->Fields()[i];
        json += ", " + Json(f->GetFieldName()) + ": ";
        if (f->IsNull())
          json += "null";
        else if (f->GetDataType() == ftString)
          json += Json(f->GetAsString());
        else
          json += JsonNumber(f->GetAsFloat());
      }
      json += "}";
      FData->Next();
    }
    FData->First();
    return json + "]}\n";
  }

  // Every export of the table under both settings, and the reader's verdict on one format.
  void ExportAndRead(const std::string& format) {
    TProbeDBGrid* grid = NewExportGrid();
    FillAwkward();
    const TkfExportSaveOptions defaults = TkfExportSaveOptions::FromBits(TkfExportOptions::kDefaultOptions);
    const TkfExportSaveOptions plain = TkfExportSaveOptions::FromBits(1);  // the header alone
    struct Locale {
      const char* name;
      TFormatSettings settings;
    };
    for (const Locale& l : {Locale{"de", TFormatSettings::German()}, Locale{"en", TFormatSettings::EnglishUS()}}) {
      TFormatSettingsGuard guard(l.settings);
      const std::string n = l.name;
      std::ofstream(FDir / (n + ".json")) << Expected(grid);
      if (format == "text") {
        Save(n + ".csv", kfgetTxt, kfetUTF8, plain);
        Save(n + "16.csv", kfgetTxt, kfetUnicode, defaults, l.settings.ListSeparator == u';' ? u";" : u",");
        Save(n + "be.csv", kfgetTxt, kfetBigEndianUnicode, defaults);
        Save(n + "7.csv", kfgetTxt, kfetUTF7, plain, u"\t");
      } else if (format == "html") {
        Save(n + ".html", kfgetHTML, kfetUnicode, defaults);
        Save(n + "8.html", kfgetHTML, kfetUTF8, defaults + TkfExportSaveOptions{esoShowRecordNo});
      } else if (format == "sylk") {
        Save(n + ".slk", kfgetSYLK, kfetUnicode, defaults);
        Save(n + "8.slk", kfgetSYLK, kfetUTF8, plain);
      } else if (format == "xml") {
        Save(n + ".xml", kfgetXML, kfetUTF8, defaults);
        Save(n + "16.xml", kfgetXML, kfetUnicode, defaults);
        Save(n + "7.xml", kfgetXML, kfetUTF7, defaults);
        Save(n + "a.xml", kfgetXML, kfetASCII, defaults);
        Save(n + "w.xml", kfgetXML, kfetDefault, defaults);
      } else if (format == "clipboard") {
        FOptions->SetExportType(kfgetHTML);
        FOptions->SetOptions(defaults + TkfExportSaveOptions{esoClipboard});
        FOptions->Save();
        ASSERT_TRUE(OpenClipboard(nullptr));
        HANDLE block = GetClipboardData(RegisterClipboardFormat(u"HTML Format"));
        ASSERT_NE(block, nullptr);
        std::ofstream(FDir / (n + ".htmlformat"), std::ios::binary)
            << std::string(static_cast<const char*>(GlobalLock(block)));
        GlobalUnlock(block);
        CloseClipboard();
        std::ofstream(FDir / (n + ".plain"), std::ios::binary) << StringToUtf8(GetClipboardText());
      }
    }
    int status = 0;
    const std::string script = std::string(ORV_SOURCE_DIR) + "/tests/keyflow/grid/kfexport_readback.py";
    const std::string out = RunCommand(OfficeScript(script) + " " + format + " '" + FDir.string() + "'", status);
    EXPECT_EQ(status, 0) << out;
  }

  fs::path FDir;
};

TEST_F(KfExportReadBackTest, DelimitedTextByPythonsCsv) {
  if (!ToolsThere({"/usr/bin/python3 -c 'import csv'"})) return;
  ExportAndRead("text");
}

TEST_F(KfExportReadBackTest, HTMLByTidyHtml5libCalcAndGnumeric) {
  if (!ToolsThere({"/usr/bin/python3 -c 'import html5lib'", "tidy -v", "soffice --version", "ssconvert --version"}))
    return;
  ExportAndRead("html");
}

TEST_F(KfExportReadBackTest, SYLKByCalcAndGnumeric) {
  if (!ToolsThere({"soffice --version", "ssconvert --version"})) return;
  ExportAndRead("sylk");
}

TEST_F(KfExportReadBackTest, XMLSpreadsheetByXmllintCalcAndGnumeric) {
  if (!ToolsThere({"xmllint --version", "soffice --version", "ssconvert --version"})) return;
  ExportAndRead("xml");
}

// A table the sqlite3 client made, exported in every format as the grid's
// defaults write them and read back by LibreOffice Calc (one run for the
// files whose kind it tells by itself, the HTML table opened under a
// spreadsheet's name, as Calc then takes it for a table; one for the CSV
// file in UTF-8, read with the options of its text import) and by Gnumeric,
// cell by cell against what `sqlite3 -csv` reads. SYLK holds 8-bit text:
// Calc reads it as UTF-8, Gnumeric as Latin-1, so each gets the file in its own.
TEST_F(KfExportReadBackTest, ASqliteTableReadsInCalcAndGnumericAsSqlite3ReadsIt) {
  if (!ToolsThere({"sqlite3 -version", "soffice --version", "ssconvert --version"})) return;
  const std::string db = (FDir / "client.sqlite").string();
  const std::string sql =
      "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(60), QTY INTEGER, PRICE DOUBLE, DAY DATE,"
      " NOTE VARCHAR(80));"
      "INSERT INTO T VALUES"
      "(1, 'Zażółć gęślą jaźń', 12, 1.25, '2024-02-29', 'Łódź, \"Kraków\"; Gdańsk'),"
      "(2, 'Съешь же ещё', -7, -0.5, '1999-12-31', 'line one' || char(10) || 'line two'),"
      "(3, '日本語のテキスト', 0, 1234567.875, '2000-01-01', '漢字 😀 emoji 🍦'),"
      "(4, NULL, NULL, NULL, NULL, NULL),"
      "(5, 'Grüße € <b>&amp;</b>', 2147483647, 0.001, '1970-01-01', 'a' || char(13) || char(10) || 'b'),"
      "(6, 'He said \"hi\", ok', -42, 1e10, '2038-01-19', 'tab' || char(9) || 'bed');";
  std::ofstream(FDir / "client.sql", std::ios::binary) << sql;
  int status = 0;
  const std::string made = RunCommand("sqlite3 -batch '" + db + "' < '" + (FDir / "client.sql").string() + "'", status);
  ASSERT_EQ(status, 0) << made;
  const std::string truth = RunCommand("sqlite3 -csv -header '" + db + "' 'SELECT * FROM T ORDER BY ID'", status);
  ASSERT_EQ(status, 0) << truth;
  std::ofstream(FDir / "sqlite3.csv", std::ios::binary) << truth;
  TTable table(nullptr);
  table.SetDatabaseName(Utf8ToString(db));
  table.SetTableName(u"T");
  table.Open();
  FSource->SetDataSet(&table);
  NewExportGrid();
  TFormatSettingsGuard guard(TFormatSettings::EnglishUS());
  const TkfExportSaveOptions defaults = TkfExportSaveOptions::FromBits(TkfExportOptions::kDefaultOptions);
  Save("grid-text.csv", kfgetTxt, kfetUnicode, defaults);
  Save("grid-text8.csv", kfgetTxt, kfetUTF8, defaults);
  Save("grid.html", kfgetHTML, kfetUnicode, defaults);
  fs::copy_file(FDir / "grid.html", FDir / "grid-html.xls");
  Save("grid-xml.xml", kfgetXML, kfetUnicode, defaults);
  Save("grid-sylk.slk", kfgetSYLK, kfetUTF8, defaults);
  Save("grid-latin.slk", kfgetSYLK, kfetUnicode, defaults);
  FSource->SetDataSet(FData.get());
  table.Close();
  const std::string script = std::string(ORV_SOURCE_DIR) + "/tests/keyflow/grid/kfexport_readback.py";
  const std::string out = RunCommand(OfficeScript(script) + " sqlite '" + FDir.string() + "'", status);
  EXPECT_EQ(status, 0) << out;
}

// Texts with white space at their ends, in runs and as breaks of every
// kind, in a table the sqlite3 client made: the HTML export keeps each
// character, as an HTML parser, Calc and Gnumeric read it back.
TEST_F(KfExportReadBackTest, TheHTMLExportKeepsEveryBlankAndBreakOfACell) {
  if (!ToolsThere({"sqlite3 -version", "/usr/bin/python3 -c 'import html5lib'", "soffice --version",
                   "ssconvert --version"}))
    return;
  const std::string db = (FDir / "blanks.sqlite").string();
  const std::string sql =
      "CREATE TABLE T (ID INTEGER PRIMARY KEY, NOTE VARCHAR(80));"
      "INSERT INTO T VALUES"
      "(1, ' leading blank'), (2, 'trailing blanks  '), (3, 'two  blanks   within'),"
      "(4, 'line feed at the end' || char(10)), (5, 'bare' || char(13) || 'carriage return'),"
      "(6, 'both' || char(13) || char(10) || 'kinds' || char(10) || char(10)), (7, '   '),"
      "(8, char(9) || 'tab first, Zażółć  Съешь 日本 😀 '), (9, 'plain');";
  std::ofstream(FDir / "blanks.sql", std::ios::binary) << sql;
  int status = 0;
  const std::string made = RunCommand("sqlite3 -batch '" + db + "' < '" + (FDir / "blanks.sql").string() + "'", status);
  ASSERT_EQ(status, 0) << made;
  const std::string truth = RunCommand("sqlite3 -csv -header '" + db + "' 'SELECT * FROM T ORDER BY ID'", status);
  ASSERT_EQ(status, 0) << truth;
  std::ofstream(FDir / "sqlite3.csv", std::ios::binary) << truth;
  TTable table(nullptr);
  table.SetDatabaseName(Utf8ToString(db));
  table.SetTableName(u"T");
  table.Open();
  FSource->SetDataSet(&table);
  NewExportGrid();
  Save("blanks.html", kfgetHTML, kfetUTF8, TkfExportSaveOptions::FromBits(TkfExportOptions::kDefaultOptions));
  fs::copy_file(FDir / "blanks.html", FDir / "blanks.xls");
  FSource->SetDataSet(FData.get());
  table.Close();
  const std::string script = std::string(ORV_SOURCE_DIR) + "/tests/keyflow/grid/kfexport_readback.py";
  const std::string out = RunCommand(OfficeScript(script) + " blanks '" + FDir.string() + "'", status);
  EXPECT_EQ(status, 0) << out;
}

TEST_F(KfExportReadBackTest, HTMLFormatOffsets) {
  if (!ToolsThere({"/usr/bin/python3 -c 'import html5lib'"})) return;
  ExportAndRead("clipboard");
}

}  // namespace

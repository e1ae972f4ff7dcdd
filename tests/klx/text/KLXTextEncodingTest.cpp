// Text files in the encodings they come in: the decoder on small byte
// fixtures, and the parsers on files Python writes, compared with what
// Python's own readers find in them.
#include "klx/text/KLXTextEncoding.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "KLXTextTestUtils.h"
#include "klx/text/KLXCSVParser.h"
#include "klx/text/KLXHTMLParser.h"
#include "klx/text/KLXSimpleXMLParser.h"
#include "klx/text/KLXTextTable.h"
#include "platform/rtl/RtlString.h"
#include "tests/support/Services.h"
#include "tests/support/UserLocale.h"

namespace {

TEST(KLXTextEncodingTest, DecodesByMarkContentAndDeclaration) {
  struct Case {
    const char* name;
    std::string bytes;
    TKLXDeclaredCharset declared;
    std::u16string text;
  } cases[] = {
      {"UTF-8 with its mark", "\xEF\xBB\xBFGr\xC3\xB6\xC3\x9F" "e", TKLXDeclaredCharset::None, u"Größe"},
      {"UTF-16LE with its mark", std::string("\xFF\xFE" "a\0\xFC\0", 6), TKLXDeclaredCharset::None, u"aü"},
      {"UTF-16BE with its mark", std::string("\xFE\xFF\0a\xD8\x3D\xDE\x00", 8), TKLXDeclaredCharset::None,
       u"a\U0001F600"},
      {"UTF-8", "Gr\xC3\xB6\xC3\x9F" "e \xF0\x9F\x98\x80", TKLXDeclaredCharset::None, u"Größe \U0001F600"},
      // Long runs of ASCII are read eight bytes at a time: the letters of
      // other scripts before, inside and after such runs.
      {"UTF-8 of many scripts between long ASCII runs",
       "Zażółć gęślą jaźń, then plain ASCII text; Съешь же ещё этих булок <p>東京都の天気</p> "
       "\xF0\x9F\x98\x80 and more ASCII text after the last one: done",
       TKLXDeclaredCharset::None,
       u"Zażółć gęślą jaźń, then plain ASCII text; Съешь же ещё этих булок <p>東京都の天気</p> \U0001F600 and "
       u"more ASCII text after the last one: done"},
      {"a bad byte after a long ASCII run", "twelve bytes\xFFok", TKLXDeclaredCharset::None, u"twelve bytesÿok"},
      {"Windows-1252", "Gr\xF6\xDF" "e \x80 \x81", TKLXDeclaredCharset::None, u"Größe € \u0081"},
      {"overlong UTF-8 is no UTF-8", "\xC0\xAF", TKLXDeclaredCharset::None, u"À¯"},
      {"declared in XML", "<?xml version='1.0' encoding='ISO-8859-15'?><a>\xA4</a>", TKLXDeclaredCharset::Xml,
       u"<?xml version='1.0' encoding='ISO-8859-15'?><a>€</a>"},
      {"declared in HTML", "<meta charset=\"koi8-r\"><p>\xF0\xD2\xC9", TKLXDeclaredCharset::Html,
       u"<meta charset=\"koi8-r\"><p>При"},
      {"declared in a content type", "<META HTTP-EQUIV=x CONTENT='text/html; charset=ISO-8859-2'>\xB1",
       TKLXDeclaredCharset::Html, u"<META HTTP-EQUIV=x CONTENT='text/html; charset=ISO-8859-2'>ą"},
      {"a declaration the bytes do not fit", "<?xml version='1.0' encoding='utf-8'?>\xE4",
       TKLXDeclaredCharset::Xml, u"<?xml version='1.0' encoding='utf-8'?>ä"},
      {"an unknown declaration", "<meta charset=nosuch>\xE4", TKLXDeclaredCharset::Html, u"<meta charset=nosuch>ä"},
      {"a declaration where none is read", "<meta charset=koi8-r>\xF0", TKLXDeclaredCharset::None,
       u"<meta charset=koi8-r>ð"},
      {"UTF-16 text of a caller", std::string("a\0;\0\xE4\0", 6), TKLXDeclaredCharset::None, u"a;ä"},
      {"an odd last byte of marked UTF-16 text", std::string("\xFF\xFE" "a\0b", 5), TKLXDeclaredCharset::None,
       u"ab"},
      // One null byte is no sign of UTF-16: the rest keeps its encoding.
      {"a null byte in UTF-8", std::string("Gr\xC3\xB6\xC3\x9F" "e;a\0b;\xD0\xA1", 14), TKLXDeclaredCharset::None,
       std::u16string(u"Größe;a\0b;С", 11)},
      {"a null byte in Windows-1252", std::string("Gr\xF6\xDF" "e;a\0b", 9), TKLXDeclaredCharset::None,
       std::u16string(u"Größe;a\0b", 9)},
      {"UTF-16 text of a caller in Cyrillic", std::string("\x21\x04\x4A\x04;\0\x35\x04\r\0\n\0", 12),
       TKLXDeclaredCharset::None, u"Съ;е\r\n"},
      {"nothing", "", TKLXDeclaredCharset::None, u""},
  };
  for (const Case& c : cases) EXPECT_EQ(KLXDecodeText(c.bytes, c.declared), c.text) << c.name;
}

// Where the decoder takes UTF-16LE as it is, readers may take it in place.
TEST(KLXTextEncodingTest, TellsWhereUtf16LETextStarts) {
  constexpr size_t none = std::string_view::npos;
  const struct {
    std::string bytes;
    size_t start;
  } cases[] = {
      {std::string("\xFF\xFE" "a\0", 4), 2},
      {std::string("a\0;\0", 4), 0},
      {std::string("a\0", 2), 0},
      // Stray null bytes, at odd or even places, in an even or odd length.
      {std::string("a\0b", 3), none},
      {std::string("ab;\0cdefgh", 10), none},
      {std::string("ab;cd\0\0fgh", 11), none},
      {std::string("a\0b\0c", 5), 0},  // cut short after two characters
      {std::string("a\0b\0c\0d\0" "efgh", 12), 0},
      {std::string("\0a\0b\0c\0d", 8), none},
      {std::string("\0\0\0a", 4), none},
      // Longer data is counted eight bytes at a time, then the rest.
      {std::string("abcdefgh" "i\0j\0k\0l\0" "m\0", 18), 0},
      {std::string("a\0b\0cdef" "\0g\0h\0i\0j", 16), none},
      {std::string("abcdefgh" "ijklmnop" "q\0r\0s\0t\0" "u\0" "\0", 27), 0},
      {std::string("\x80\x01\x80\x01\xFF\x01\x7F\x01" "a\0b\0", 12), 0},  // high bits set are not zeros
      {std::string("\xFE\xFF\0a", 4), none},
      {std::string("\xEF\xBB\xBF" "a\0", 5), none},
      {"a;b", none},
      {"", none},
  };
  for (const auto& c : cases) EXPECT_EQ(KLXUtf16LEStart(c.bytes), c.start) << c.bytes.size() << " bytes";
}

class KLXTextPythonTest : public testing::Test {
 protected:
  void SetUp() override {
    if (std::system("/usr/bin/python3 -c 'import csv, xml.etree.ElementTree' >/dev/null 2>&1") != 0)
      ORV_SKIP_WITHOUT_TOOL() << "python3 is not installed";
  }

  static std::string Python(const std::string& script, const std::string& args) {
    const std::string file = testing::TempDir() + "klx_text_script.py";
    std::ofstream(file) << script;
    std::string out;
    EXPECT_TRUE(RunCommand("/usr/bin/python3 -W ignore '" + file + "' " + args, out)) << out;
    return out;
  }

  static std::unique_ptr<TKLXParsedTextList> ParseFile(TKLXParser& parser, const std::string& file) {
    TFileStream s(String(file.begin(), file.end()), fmOpenRead);
    return parser.Parse(&s, nullptr, nullptr, nullptr, nullptr);
  }
};

// Rows with quoted separators, doubled quotes, line breaks inside quotes,
// umlauts and an emoji; written in one encoding, then read back by Python.
// Output: one line per row, fields separated by "|", line breaks as "\n".
constexpr const char* kCsvScript = R"(
import sys, csv
name, enc = sys.argv[1], sys.argv[2]
rows = [['Name', 'Stadt', 'Notiz'],
        ['M\u00fcller; Anna', 'K\u00f6ln', 'sagt "hallo"'],
        ['zwei\r\nZeilen', '', 'Stra\u00dfe'],
        ['plain', 'text with spaces', '\u20ac 5'],
        ['"', ';', 'a "b" c']]
if enc == 'utf-8':
    rows[3][2] += ' \U0001F600'
with open(name, 'w', newline='', encoding=enc) as f:
    csv.writer(f, delimiter=';').writerows(rows)
with open(name, newline='', encoding=enc) as f:
    for r in csv.reader(f, delimiter=';'):
        if r: print('|'.join(x.replace('\r', '\\r').replace('\n', '\\n') for x in r))
)";

TEST_F(KLXTextPythonTest, CsvFilesReadAsPythonReadsThem) {
  for (const std::string enc : {"utf-8", "utf-8-sig", "utf-16", "utf-16-be", "cp1252"}) {
    const std::string file = testing::TempDir() + "klx_text_" + enc + ".csv";
    std::string expected = Python(kCsvScript, "'" + file + "' '" + enc + "'");
    if (enc == "utf-16-be") {
      // Without a mark, big-endian text is no text this reader takes: Python
      // writes the mark only for "utf-16"; the file gets one here.
      std::ifstream in(file, std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      std::ofstream(file, std::ios::binary) << "\xFE\xFF" << bytes.str();
    }
    ASSERT_FALSE(expected.empty()) << enc;
    TKLXCSVParser parser;
    auto root = ParseFile(parser, file);
    auto* table = dynamic_cast<TKLXTable*>(root->GetSubItem(0));
    ASSERT_NE(table, nullptr);
    std::string ours;
    for (Integer r = 0; r < table->GetCount(); ++r) {
      auto* row = static_cast<TKLXParsedTextList*>(table->GetSubItem(r));
      for (Integer c = 0; c < row->GetCount(); ++c) {
        std::string field = StringToUtf8(NodeText(row->GetSubItem(c)));
        for (size_t at = 0; (at = field.find_first_of("\r\n", at)) != std::string::npos; at += 2)
          field.replace(at, 1, field[at] == '\r' ? "\\r" : "\\n");
        ours += (c ? "|" : "") + field;
      }
      ours += "\n";
    }
    EXPECT_EQ(ours, expected) << enc;
  }
}

std::string CsvCells(const TKLXParsedTextList* aRoot) {
  auto* table = dynamic_cast<const TKLXTable*>(aRoot->GetSubItem(0));
  if (!table) return "no table";
  std::string ours;
  for (Integer r = 0; r < table->GetCount(); ++r) {
    auto* row = static_cast<const TKLXParsedTextList*>(table->GetSubItem(r));
    for (Integer c = 0; c < row->GetCount(); ++c) ours += (c ? "|" : "") + StringToUtf8(NodeText(row->GetSubItem(c)));
    ours += "\n";
  }
  return ours;
}

// A null byte in a cell of a CSV file in the encoding of a Polish, Russian
// and German user: the file keeps its encoding, and every other cell reads
// as python's csv reads it. Without a mark or a declaration, an 8-bit file
// is read in the code page of the user's language.
constexpr const char* kNullCsvScript = R"(
import sys, csv
name, enc, cells = sys.argv[1], sys.argv[2], sys.argv[3:]
rows = [cells[:3], ['a\x00b', cells[3], 'x'], ['1;2', '', 'end']]
with open(name, 'w', newline='', encoding=enc) as f:
    csv.writer(f, delimiter=';').writerows(rows)
with open(name, newline='', encoding=enc) as f:
    for r in csv.reader(f, delimiter=';'):
        if r: print('|'.join(x.replace('\x00', '<NUL>') for x in r))
)";

TEST_F(KLXTextPythonTest, ANullByteInACsvFileIsNoSignOfUtf16) {
  struct Case {
    const char* locale;
    const char* encoding;
    const char* cells;  // four, blank-separated
  } cases[] = {
      {"pl_PL.UTF-8", "utf-8", "'Zażółć' 'gęślą' 'jaźń' 'Łódź'"},
      {"pl_PL.UTF-8", "cp1250", "'Zażółć' 'gęślą' 'jaźń' 'Łódź'"},
      {"ru_RU.UTF-8", "utf-8", "'Größe' 'Съешь' 'ещё' 'Привет'"},
      {"ru_RU.UTF-8", "cp1251", "'Съешь' 'же' 'ещё' 'Привет'"},
      {"de_DE.UTF-8", "cp1252", "'Größe' 'Grüße' 'Maß' 'Köln'"},
      {"de_DE.UTF-8", "utf-8", "'Größe' 'Grüße' 'Maß' 'Köln'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.encoding);
    TUserLocale user(c.locale);
    const std::string file = testing::TempDir() + "klx_text_null.csv";
    std::string expected = Python(kNullCsvScript, "'" + file + "' '" + c.encoding + "' " + c.cells);
    ASSERT_FALSE(expected.empty());
    TKLXCSVParser parser;
    auto root = ParseFile(parser, file);
    std::string ours = CsvCells(root.get());
    for (size_t at; (at = ours.find('\0')) != std::string::npos;) ours.replace(at, 1, "<NUL>");
    EXPECT_EQ(ours, expected);
  }
}

// A null byte and references to no character in an HTML file: the text of
// each paragraph as html5lib reads it (which drops the null byte itself).
constexpr const char* kNullHtmlScript = R"(
import sys, html5lib
doc = html5lib.parse(open(sys.argv[1], 'rb'), namespaceHTMLElements=False)
for p in doc.iter('p'):
    sys.stdout.buffer.write((''.join(p.itertext()) + '\n').encode('utf-8'))
)";

TEST_F(KLXTextPythonTest, HtmlReadsNullsAndReferencesToNoCharacterAsHtml5libDoes) {
  using namespace std::string_literals;
  if (std::system("/usr/bin/python3 -c 'import html5lib' >/dev/null 2>&1") != 0) {
    if (std::getenv("CI")) FAIL() << "python3-html5lib is not installed";
    GTEST_SKIP() << "python3-html5lib is not installed";
  }
  struct Case {
    const char* charset;
    std::string body;  // UTF-8, converted to the charset by python3
  } cases[] = {
      {"utf-8", "<p>Größe</p><p>a\0b</p><p>Съешь &#0; ещё &#xD800; x &#x110000;</p><p>Łódź&#65;</p>"s},
      {"windows-1251", "<p>Съешь</p><p>a\0b</p><p>же &#0;&#xDFFF;</p>"s},
      {"windows-1250", "<p>Zażółć</p><p>\0</p><p>gęślą &#55296; jaźń</p>"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charset);
    const std::string file = testing::TempDir() + "klx_text_null.html";
    std::string bytes = std::string("<!DOCTYPE html><html><head><meta charset=\"") + c.charset + "\"></head><body>";
    std::u16string body = Utf8ToString(c.body);
    if (std::string(c.charset) == "utf-8") {
      bytes += c.body;
    } else {
      TUserLocale user(std::string(c.charset) == "windows-1251" ? "ru_RU" : "pl_PL");
      bytes += StringToAnsi(body);
    }
    bytes += "</body></html>";
    std::ofstream(file, std::ios::binary) << bytes;
    const std::string expected = Python(kNullHtmlScript, "'" + file + "'");
    TKLXHTMLParser parser;
    auto root = ParseFile(parser, file);
    const std::string ours = StringToUtf8(NodeText(root.get()));
    std::istringstream lines(expected);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
      if (line.find('a') == 0 || line.empty()) continue;  // the paragraph of the null byte
      EXPECT_NE(ours.find(line), std::string::npos) << line << " in " << ours;
    }
    EXPECT_EQ(count, 4 - (c.charset[0] == 'w'));
  }
}

// A document with comments and processing instructions holding ">", text
// in the encoding's own letters; Python counts the elements and gives the
// text of the first "name" element.
constexpr const char* kXmlScript = R"(
import sys, xml.etree.ElementTree as ET
name, enc = sys.argv[1], sys.argv[2]
root = ET.Element('catalog')
root.append(ET.Comment(' a > b, </catalog> inside '))
root.append(ET.ProcessingInstruction('render', 'if a > b'))
for i in range(3):
    item = ET.SubElement(root, 'item', id=str(i))
    ET.SubElement(item, 'name').text = 'Gr\u00f6\u00dfe \u00e9t\u00e9 %d' % i
    ET.SubElement(item, 'empty')
root.append(ET.Comment('-> not yet the end <!- '))
ET.SubElement(root, 'last').text = 'end'
ET.ElementTree(root).write(name, encoding=enc, xml_declaration=True)
tree = ET.parse(name)
print(sum(1 for _ in tree.iter()))
print(tree.find('item/name').text)
)";

long CountElements(const TKLXBaseText* aNode, std::string& aFirstName) {
  auto* list = dynamic_cast<const TKLXParsedTextList*>(aNode);
  if (!list) return 0;
  if (dynamic_cast<const TKLXParagraph*>(aNode)) {
    const std::string text = StringToUtf8(NodeText(aNode));
    if (aFirstName.empty() && text.rfind("<name>", 0) == 0)
      aFirstName = text.substr(6, text.find("</") - 6);
    return text.size() > 1 && text[0] == '<' && text[1] != '/' && text[1] != '!' && text[1] != '?' ? 1 : 0;
  }
  long n = 0;
  for (Integer i = 0; i < list->GetCount(); ++i) n += CountElements(list->GetSubItem(i), aFirstName);
  return n;
}

TEST_F(KLXTextPythonTest, XmlFilesKeepEveryElementInTheirEncoding) {
  for (const std::string enc : {"utf-8", "iso-8859-1", "cp1252", "utf-16"}) {
    const std::string file = testing::TempDir() + "klx_text_" + enc + ".xml";
    std::istringstream expected(Python(kXmlScript, "'" + file + "' '" + enc + "'"));
    long count = 0;
    std::string name;
    expected >> count;
    expected.ignore();
    std::getline(expected, name);
    ASSERT_GT(count, 0) << enc;
    TKLXSimpleXMLParser parser;
    auto root = ParseFile(parser, file);
    std::string ours;
    EXPECT_EQ(CountElements(root.get(), ours), count) << enc;
    EXPECT_EQ(ours, name) << enc;
  }
}

}  // namespace

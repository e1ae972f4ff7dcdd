// The grid export over a table of awkward values: the text, HTML, SYLK and
// XML spreadsheet texts, the encodings, the file a run writes (or leaves
// alone), the clipboard, the grid's form while an export runs, a query
// read forward as it is exported, and an ordinary query read back from the
// file its rows went to.
#include "keyflow/grid/kfexport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "keyflow/grid/kfexportsylk.h"
#include "keyflow/grid/kfpubgrid.h"
#include "platform/data/DBEngine.h"
#include "platform/data/DBTables.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win/Messages.h"
#include "platform/win/WinUser.h"
#include "tests/keyflow/grid/KfExportTestSupport.h"
#include "tests/support/UserLocale.h"

namespace fs = std::filesystem;

namespace {

// Exports a small table through an options object and compares the bytes or text that come out, in
// memory where the test allows it and through files in a directory of its own where the run itself
// is tested. Bytes makes the raw export, and Text sets type, options and UTF-8 and then decodes
// what Bytes returns. The helpers write to the fixture's FOptions and FData, so a setting, a hook
// or a record stays in force until the test replaces it. A test that loops over cases therefore
// empties the table before it adds the next value.
class KfExportUnitTest : public KfExportTest {
 protected:
  // The directory is named after the process, so two test programs running at once do not share
  // it. Tests of one process use the same name one after another. Since
  // SaveWritesThroughATemporaryFile counts the directory's entries, it relies on TearDown having
  // removed what earlier tests left.
  void SetUp() override {
    KfExportTest::SetUp();
    FDir = fs::temp_directory_path() / ("kfexport-unit-" + std::to_string(::getpid()));
    fs::create_directories(FDir);
  }
  void TearDown() override {
    std::error_code ec;
    // The form with an error code does not throw, so a file that cannot be removed does not stop
    // the base class's TearDown from running.
    fs::remove_all(FDir, ec);
    KfExportTest::TearDown();
  }
  // The bytes of an export into a stream.
  std::string Bytes() {
    TMemoryStream stream;
    FOptions->ExportToStream(&stream);
    // The length is passed along because UTF-16 output holds zero bytes; a string built from the
    // pointer alone would end at the first of them.
    return std::string(static_cast<const char*>(stream.GetMemory()), static_cast<std::size_t>(stream.GetSize()));
  }
  // An export saved as UTF-8 without its byte-order mark, as text.
  String Text(TkfGridExportType type, std::uint64_t options = TkfExportOptions::kDefaultOptions) {
    FOptions->SetExportType(type);
    FOptions->SetOptions(TkfExportSaveOptions::FromBits(options));
    FOptions->SetEncoding(kfetUTF8);
    std::string bytes = Bytes();
    // SYLK goes out without a byte-order mark even in UTF-8, so there is nothing to strip; the
    // other types must begin with the three bytes EF BB BF. The check is an EXPECT because an
    // ASSERT cannot stand in a function that returns a value.
    if (type != kfgetSYLK) {
      EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
      bytes.erase(0, 3);
    }
    return Utf8ToString(bytes);
  }
  // Only the NAME column goes out.
  void OnlyName() {
    FOptions->Hooks.ExportField = [](TField* field, bool& accept) { accept = field->GetFieldName() == u"NAME"; };
  }
  // Adds a record and does not replace one: a caller that wants a single row on its second use
  // must call EmptyDataSet first. The cursor ends on the first record.
  void OneName(const String& value) {
    FData->Append();
    FData->FieldByName(u"NAME")->SetAsString(value);
    FData->Post();
    FData->First();
  }
  // An option's enumerator is its bit number, so the mask is one shifted by it. The one is 64 bits
  // wide to match the set's bits. Clearing an option that is not set changes nothing.
  static std::uint64_t Without(std::uint64_t bits, TkfExportSaveOption option) {
    return bits & ~(std::uint64_t{1} << option);
  }
  static std::uint64_t With(std::uint64_t bits, TkfExportSaveOption option) {
    return bits | (std::uint64_t{1} << option);
  }
  fs::path FDir;
};

constexpr std::uint64_t kDefault = TkfExportOptions::kDefaultOptions;
// Quoting alone, without the title row that kDefault brings, so the first line of such an export
// is already a record.
constexpr std::uint64_t kQuote = std::uint64_t{1} << esoDblQuoteFields;

// ---- text

TEST_F(KfExportUnitTest, DelimitedValuesAreQuotedWhenTheyMustBe) {
  struct Case {
    std::uint64_t options;
    const char16_t* delimiter;
    const char* value;
    const char* line;
  };
  // Without the quoting option a value is still quoted when it holds the delimiter, a quote or a
  // line break, be it CRLF or a lone line feed. Quotes inside are doubled: a"b""c has three of
  // them and leaves with six, between the two that enclose it. The comma in a,b needs no quotes
  // when the delimiter is a tab, and a delimiter of two characters is looked for as a whole. An
  // empty value stays bare even with quoting on.
  const Case cases[] = {
      {kQuote, u",", "a\"b\"\"c", "\"a\"\"b\"\"\"\"c\""},
      {0, u",", "a,b", "\"a,b\""},
      {0, u",", "say \"x\"", "\"say \"\"x\"\"\""},
      {0, u";", "l1\r\nl2", "\"l1\r\nl2\""},
      {0, u";", "only\nlf", "\"only\nlf\""},
      {0, u",", "plain", "plain"},
      {0, u"\t", "a,b", "a,b"},
      {0, u"||", "a||b", "\"a||b\""},
      {kQuote, u",", "", ""},
  };
  TProbeDBGrid* grid = NewExportGrid();
  (void)grid;
  OnlyName();
  for (const Case& c : cases) {
    FData->EmptyDataSet();
    OneName(S(c.value));
    FOptions->SetDelimiter(c.delimiter);
    // The refused last column leaves a delimiter at the end of the line.
    EXPECT_EQ(Text(kfgetTxt, c.options), S(c.line) + c.delimiter + u"\r\n\r\n") << c.value;
  }
}

TEST_F(KfExportUnitTest, TextLayout) {
  NewExportGrid();
  FillAwkward();
  OnlyName();
  // Fixed width: an empty value quoted and padded to the column's width.
  FOptions->SetDelimiter(u"");
  const String fixed = Text(kfgetTxt, kQuote);
  // Counted from zero: with no title row, the line at index 4 is the fifth record, whose NAME is
  // null.
  const std::size_t nullRow = 4;
  String line;
  std::size_t pos = 0;
  // Each turn cuts one record's line and moves pos behind its CRLF. Record 1 holds a line break of
  // its own, so pos is moved once more there; without that step the later indexes would be one
  // line behind and the loop would stop on the record before the null one.
  for (std::size_t i = 0; i <= nullRow; ++i) {
    const std::size_t end = fixed.find(u"\r\n", pos);
    line = fixed.substr(pos, end - pos);
    pos = end + 2;
    if (i == 1) pos = fixed.find(u"\r\n", pos) + 2;  // the value with a line break spans two lines
  }
  // The two quotes come first and the rest is blanks up to the column's width, so the padding lies
  // outside the quotes.
  EXPECT_EQ(line.substr(0, 2), u"\"\"");
  EXPECT_GE(line.size(), 20u);
  EXPECT_EQ(line.find_first_not_of(u' ', 2), String::npos);

  // A refused last column still ends every line with the delimiter.
  FOptions->SetDelimiter(u";");
  FOptions->Hooks.ExportField = [](TField* field, bool& accept) { accept = field->GetFieldName() != u"DAY"; };
  // The expected title line is 38 characters and its CRLF ends at 40, so the first 60 are enough
  // to hold it whole.
  const String header = Text(kfgetTxt, kDefault).substr(0, 60);
  EXPECT_EQ(header.substr(0, header.find(u"\r\n")),
            u"\"NAME\";\"QTY\";\"PRICE\";\"AMOUNT\";\"STAMP\";");
}

TEST_F(KfExportUnitTest, EncodingsWriteTheirByteOrderMarks) {
  struct Case {
    TkfGridExportEnocodingType encoding;
    std::string start;
  };
  // The UTF-16 starts are given with their length, 6 bytes, because their zero bytes would
  // otherwise cut the literal short. The last three encodings have no mark and begin straight with
  // the quoted title.
  const Case cases[] = {
      {kfetUnicode, std::string("\xFF\xFE\"\0N\0", 6)},
      {kfetBigEndianUnicode, std::string("\xFE\xFF\0\"\0N", 6)},
      {kfetUTF8, "\xEF\xBB\xBF\"N"},
      {kfetUTF7, "\"NAME\""},
      {kfetASCII, "\"NAME\""},
      {kfetDefault, "\"NAME\""},
  };
  NewExportGrid();
  OneName(S("Grüße €"));
  OnlyName();
  // The export type is not set in this test: the expected starts rely on a new options object
  // writing delimited text with quoted titles.
  for (const Case& c : cases) {
    FOptions->SetEncoding(c.encoding);
    EXPECT_EQ(Bytes().substr(0, c.start.size()), c.start) << c.encoding;
  }
  FOptions->SetEncoding(kfetDefault);
  // In windows-1252 ü is FC, ß is DF and the euro sign is 80. The literal is split after DF
  // because the e that follows is a hexadecimal digit and would be read as part of the escape.
  EXPECT_NE(Bytes().find("\"Gr\xFC\xDF" "e \x80\""), std::string::npos);
  FOptions->SetEncoding(kfetASCII);
  // ASCII text has no way to write a character beyond it, so ü, ß and the euro sign each become
  // one question mark. HTML and XML write references instead, as their own tests show.
  EXPECT_NE(Bytes().find("\"Gr??e ?\""), std::string::npos);
}

// UTF-8 of every width, wherever a character stands against a run of ASCII.
TEST_F(KfExportUnitTest, UTF8KeepsEveryCharacterWhereverItStands) {
  struct Case {
    std::u16string text;
    std::string bytes;
  };
  // The texts put wider characters at the start, in the middle and at the end of ASCII runs of
  // several lengths. The line with U+007F, U+0080, U+07FF and U+0800 stands on the limits between
  // the forms of one, two and three bytes: 7F, C2 80, DF BF, E0 A0 80. A surrogate pair must come
  // out as one form of four bytes, not as two of three.
  const Case cases[] = {
      {u"", ""},
      {u"abc", "abc"},
      {u"abcd", "abcd"},
      {u"abcdefghi", "abcdefghi"},
      {u"abcd\u00E9", "abcd\xC3\xA9"},
      {u"ab\u00E9cdefg", "ab\xC3\xA9" "cdefg"},
      {u"abc\u0100defg", "abc\xC4\x80" "defg"},
      {u"\u007F\u0080\u07FF\u0800", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80"},
      {u"abc\u65E5\u672Cdefgh", "abc\xE6\x97\xA5\xE6\x9C\xAC" "defgh"},
      {u"abcd\U0001F600efgh", "abcd\xF0\x9F\x98\x80" "efgh"},
      {u"abc\U0001F600", "abc\xF0\x9F\x98\x80"},
      // A lone surrogate becomes U+FFFD, at the end and before ASCII.
      {u"abcd\xD83D", "abcd\xEF\xBF\xBD"},
      {u"ab\xDE00wxyz", "ab\xEF\xBF\xBDwxyz"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kfEncodeExportText(String(c.text), kfetUTF8, false, false), c.bytes) << StringToUtf8(c.text);
    std::string appended = "x";
    // Appending must leave the text already there alone and put the mark at the point where it
    // appends. For the empty text the result is x followed by the mark and nothing more.
    kfAppendExportText(appended, String(c.text), kfetUTF8, true, false);
    EXPECT_EQ(appended, "x\xEF\xBB\xBF" + c.bytes) << StringToUtf8(c.text);
  }
}

// ---- HTML

// The colour event changes one column's font and colour: only that column's
// cells show them, every other cell the grid's own.
TEST_F(KfExportUnitTest, HTMLCellColoursOfTheEventStayInTheirCell) {
  TProbeDBGrid* grid = NewExportGrid();
  FillAwkward();
  grid->OnCalcCellColors = [](TObject*, TField* field, TGridDrawState, bool, TFont* font, TBrush* brush) {
    // The field is tested before its name is read, so a call without one leaves font and brush
    // alone.
    if (!field || field->GetFieldName() != u"NAME") return;
    font->SetStyle(TFontStyles{fsBold});
    font->SetColor(clRed);
    brush->SetColor(clYellow);
  };
  const String html = Text(kfgetHTML, With(kDefault, esoDynamicColors));
  // Counts the places where a piece begins, overlapping ones included, as the search goes on one
  // character after each find.
  const auto count = [&](const String& piece) {
    std::size_t n = 0;
    for (std::size_t at = html.find(piece); at != String::npos; at = html.find(piece, at + 1)) ++n;
    return n;
  };
  const std::size_t records = static_cast<std::size_t>(FData->GetRecordCount());
  // With a single record, a colour that ran on into the next row could not be seen.
  ASSERT_GT(records, 1u);
  // The counts are exact, so they fail both when a NAME cell lacks the event's look and when
  // another cell or a title shows it.
  EXPECT_EQ(count(u"<B>"), records);
  EXPECT_EQ(count(u";color:#" + kfColorToHex(clRed) + u";"), records);
  EXPECT_EQ(count(u"BGCOLOR=#" + kfColorToHex(clYellow)), records);
  // A row's cells after the changed one are written in the grid's font.
  const std::size_t name = html.find(u"He said &quot;hi&quot;, ok; fine</B></TD>\r\n");
  ASSERT_NE(name, String::npos);
  const std::size_t next = html.find(u"<TD", name), rowEnd = html.find(u"</TR>", name);
  ASSERT_LT(next, rowEnd);
  // From the next cell on, the following STYLE, <B> or BGCOLOR must lie behind the end of this
  // row. When there is none at all, find returns npos, the largest value, and the comparison still
  // holds.
  EXPECT_GT(html.find(u"STYLE", next), rowEnd);
  EXPECT_GT(html.find(u"<B>", next), rowEnd);
  EXPECT_GT(html.find(u"BGCOLOR", next), rowEnd);
}


// An HTML file names the encoding it is written in, so that html5lib reads
// its cells as written: the ANSI code page of a Polish, Russian and German
// user, ASCII and UTF-7 (whose characters beyond it go as references).
TEST_F(KfExportUnitTest, HTMLNamesTheCharsetItIsWrittenIn) {
  // Without html5lib the test is skipped on a developer's machine but fails where CI is set, so
  // that the check cannot silently drop out there. FAIL returns from the test, so the skip after
  // it is not reached then.
  if (std::system("/usr/bin/python3 -c 'import html5lib' >/dev/null 2>&1") != 0) {
    if (std::getenv("CI")) FAIL() << "python3-html5lib is not installed";
    GTEST_SKIP() << "python3-html5lib is not installed";
  }
  struct Case {
    const char* locale;
    TkfGridExportEnocodingType encoding;
    const char* charset;  // in the meta element
    const char* value;    // UTF-8
  } cases[] = {
      {"pl_PL.UTF-8", kfetDefault, "windows-1250", "Zażółć gęślą jaźń"},
      {"ru_RU.UTF-8", kfetDefault, "windows-1251", "Съешь же ещё"},
      {"de_DE.UTF-8", kfetDefault, "windows-1252", "Grüße €"},
      {"ru_RU.UTF-8", kfetASCII, "US-ASCII", "Съешь Grüße"},
      {"de_DE.UTF-8", kfetUTF7, "UTF-7", "Grüße"},
  };
  NewExportGrid();
  OnlyName();
  FOptions->SetExportType(kfgetHTML);
  FOptions->SetOptions(TkfExportSaveOptions::FromBits(TkfExportOptions::kDefaultOptions));
  const std::string file = (FDir / "cells.html").string();
  const std::string script = (FDir / "cells.py").string();
  // The parser is told to leave namespaces off, because iter('td') finds elements by their bare
  // name. The cell texts are written as UTF-8 bytes, so they can be compared with the case's value
  // whatever encoding Python would choose for its output.
  std::ofstream(script) << "import sys, html5lib\n"
                           "p = html5lib.HTMLParser(namespaceHTMLElements=False)\n"
                           "doc = p.parse(open(sys.argv[1], 'rb'))\n"
                           "print(p.documentEncoding)\n"
                           "for td in doc.iter('td'):\n"
                           "    sys.stdout.buffer.write((''.join(td.itertext()).strip() + '\\n').encode('utf-8'))\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.charset);
    // With kfetDefault the charset follows the user's locale, so the locale is put in place before
    // the export is made: pl_PL gives windows-1250, ru_RU gives windows-1251.
    TUserLocale user(c.locale);
    FData->EmptyDataSet();
    OneName(S(c.value));
    FOptions->SetEncoding(c.encoding);
    const std::string bytes = Bytes();
    EXPECT_NE(bytes.find(std::string("<META charset=\"") + c.charset + "\">"), std::string::npos);
    EXPECT_LT(bytes.find("<META charset"), 1024u);  // where a reader looks for it
    if (c.encoding == kfetUTF7) continue;           // no reader of HTML takes UTF-7
    std::ofstream(file, std::ios::binary) << bytes;
    std::string out;
    if (FILE* p = popen(("/usr/bin/python3 '" + script + "' '" + file + "'").c_str(), "r")) {
      char buffer[4096];
      for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
      pclose(p);
    }
    // HTML's list of encoding labels counts US-ASCII as another name for windows-1252. The two
    // agree on the first 128 values and the characters beyond them are written as references, so
    // the cells read the same.
    const std::string expectedCharset = c.encoding == kfetASCII ? "windows-1252" : c.charset;  // ASCII's label
    EXPECT_EQ(out.substr(0, out.find('\n')), expectedCharset);
    // The line ends on both sides make this a match of a whole cell and not of a part of one.
    EXPECT_NE(out.find(std::string("\n") + c.value + "\n"), std::string::npos) << out;
  }
}

TEST_F(KfExportUnitTest, HTMLEscapesTextAndNestsItsDocument) {
  NewExportGrid();
  FillAwkward();
  FOptions->SetTitleName(u"Q&A <2>");
  FOptions->SetFileName(u"a&b.html");
  const String html = Text(kfgetHTML);
  EXPECT_NE(html.find(u"<TITLE>a&amp;b.html</TITLE>"), String::npos);
  EXPECT_NE(html.find(u"scope=\"colgroup\">Q&amp;A &lt;2&gt;</TH>"), String::npos);
  EXPECT_NE(html.find(u"&lt;b&gt;&amp;amp; &quot;x&quot; &lt;/b&gt;"), String::npos);
  EXPECT_NE(html.find(u"He said &quot;hi&quot;, ok; fine"), String::npos);
  // A value's line break stays inside its cell for spreadsheets and browsers,
  // each character as it is.
  const std::size_t broken = html.find(u"line1&#13;&#10;line2</TD>");
  ASSERT_NE(broken, String::npos);
  // Both searches run backwards from the broken value. They meet at the same place only if the
  // nearest cell opened before it is one with white-space:pre, so the style belongs to this very
  // cell.
  EXPECT_EQ(html.rfind(u"<TD", broken), html.rfind(u"<TD STYLE=\"white-space:pre\" ALIGN=", broken));
  // The markup in the table's text must not appear as a tag. The search minds case, so a <B> of
  // the export's own would not count.
  EXPECT_EQ(html.find(u"<b>"), String::npos);
  EXPECT_NE(html.find(u" RowSpan=\"2\">NAME</TD>\r\n"), String::npos);
  EXPECT_NE(html.find(u"</TR>\r\n<TR></TR>\r\n</THEAD>"), String::npos);
  const String tail = u"</TBODY>\r\n</TABLE>\r\n</BODY>\r\n</HTML>\r\n\r\n";
  ASSERT_GE(html.size(), tail.size());
  EXPECT_EQ(html.substr(html.size() - tail.size()), tail);
}

TEST_F(KfExportUnitTest, HTMLLinksGoOnlyToWebAndMailAddresses) {
  struct Case {
    const char* value;
    const char* link;  // nullptr: no link
  };
  // A link is taken from the part after # when there is one, while the cell shows the value whole.
  // The scheme is matched in any case and written as it stands: HTTPS stays HTTPS. A bare mail
  // address gets MailTo: in front, but a.b@host, with no dot after the @, gets no link. In the
  // last case the quotes become &quot;, so the value cannot end the href attribute.
  const Case cases[] = {
      {"http://a.de/?x=1&y=2", "<A href=\"http://a.de/?x=1&amp;y=2\">"},
      {"Shop#HTTPS://shop.example/", "<A href=\"HTTPS://shop.example/\">Shop#HTTPS://shop.example/</A>"},
      {"anna@host.de", "<A href=\"MailTo:anna@host.de\">anna@host.de</A>"},
      {"mailto:bob@host.de", "<A href=\"mailto:bob@host.de\">"},
      {"a.b@host", nullptr},
      {"javascript:alert(1)", nullptr},
      {"x#javascript:alert(1)", nullptr},
      {"file:///etc/passwd", nullptr},
      {"https://x.de/\" onclick=\"y", "<A href=\"https://x.de/&quot; onclick=&quot;y\">"},
  };
  TProbeDBGrid* grid = NewExportGrid();
  // Two things are needed for a link: the column marked as URL-Link here and esoEmbedURL among the
  // options of the export.
  grid->GetControlType()->Add(u"NAME;URL-Link");
  OnlyName();
  for (const Case& c : cases) {
    FData->EmptyDataSet();
    OneName(S(c.value));
    const String html = Text(kfgetHTML, With(kDefault, esoEmbedURL));
    // The search begins at the table's body, so markup before it cannot be taken for the cell's
    // link.
    const std::size_t row = html.find(u"<TBODY>");
    if (c.link)
      EXPECT_NE(html.find(S(c.link), row), String::npos) << c.value;
    else
      EXPECT_EQ(html.find(u"<A ", row), String::npos) << c.value;
  }
}

TEST_F(KfExportUnitTest, HTMLWidthsWithoutAnyExportedColumn) {
  NewExportGrid();
  FillAwkward();
  // A width of 1440 twips is one inch. With each column refused there is nothing to share it
  // among; the table must still be written to its end, with no negative width. With the hook gone
  // the columns come back, and their widths with them.
  FOptions->SetOutputWidthinTwips(1440);
  FOptions->Hooks.ExportField = [](TField*, bool& accept) { accept = false; };
  const String html = Text(kfgetHTML);
  EXPECT_EQ(html.find(u"WIDTH=\"-"), String::npos);
  EXPECT_NE(html.find(u"</TABLE>"), String::npos);
  FOptions->Hooks.ExportField = nullptr;
  const String scaled = Text(kfgetHTML);
  EXPECT_NE(scaled.find(u" WIDTH=\""), String::npos);
}

// ---- SYLK

TEST_F(KfExportUnitTest, SYLKQuotesTextAndWritesNumbersFromValues) {
  TFormatSettingsGuard german(TFormatSettings::German());
  TProbeDBGrid* grid = NewExportGrid();
  FillAwkward();
  grid->SetTitleLines(2);
  // The quoting option is taken away to show that SYLK does not depend on it: text is quoted
  // regardless.
  const String sylk = Text(kfgetSYLK, Without(kDefault, esoDblQuoteFields));
  // A semicolon separates fields in SYLK, so one inside text is doubled, while inner quotes stay
  // single. Numbers come from the field's value: under German settings 1234.5 keeps its point and
  // has no grouping, and ten thousand million is written in full digits. TRUE and 12abc stay text,
  // a line break becomes a blank, and a null text becomes an empty one.
  for (const char* line : {"C;K\"He said \"hi\", ok;; fine\"\r\n", "C;K1234\r\n", "C;K1234.5\r\n", "C;K99.95\r\n",
                           "C;K-1234.56\r\n", "C;K\"TRUE\"\r\n", "C;K\"12abc\"\r\n", "C;K\"line1 line2\"\r\n",
                           "C;K\"\"\r\n", "C;K10000000000\r\n"})
    EXPECT_NE(sylk.find(S(line)), String::npos) << line;
  // Seven records under two title lines.
  EXPECT_NE(sylk.find(u"B;Y9;X6\r\n"), String::npos);
  // The closing E record has no line break after it.
  EXPECT_EQ(sylk.substr(sylk.size() - 3), u"\r\nE");
  // The fonts must be listed before the B record with the table's size. If no font were written,
  // find would give npos and the comparison would fail.
  const std::size_t fonts = sylk.find(u"P;F");
  EXPECT_LT(fonts, sylk.find(u"B;Y"));
}

TEST_F(KfExportUnitTest, SYLKKeepsLongTextsAndWarnsOfLostCharacters) {
  NewExportGrid();
  OnlyName();
  const String longText(300, u'x');
  OneName(longText);
  EXPECT_NE(Text(kfgetSYLK).find(u"C;K\"" + longText + u"\"\r\n"), String::npos);
  // A lone line feed or carriage return would end the record: it is a blank.
  FData->EmptyDataSet();
  OneName(u"eins\nzwei\rdrei\r\nvier");
  // Four words with three breaks give three blanks: the CRLF before the last word counts as one
  // break, not two.
  EXPECT_NE(Text(kfgetSYLK).find(u"C;K\"eins zwei drei vier\"\r\n"), String::npos);

  int warnings = 0;
  // The answer lets the export go on after the warning, and the count shows how often it was
  // asked.
  SetModalAnswerer([&](const TModalRequest& request) {
    ++warnings;
    return mrOk;
  });
  FData->EmptyDataSet();
  OneName(S("Grüße € Ωμέγα"));
  FOptions->SetExportType(kfgetSYLK);
  FOptions->SetEncoding(kfetUnicode);
  // With kfetUnicode a SYLK file still holds 8-bit text. The umlaut, the ß and the euro sign have
  // a place in windows-1252; the five Greek letters do not and become five question marks. They
  // bring one warning together, not one each. In UTF-8 nothing is lost, so the count below stays
  // at 1.
  EXPECT_NE(Bytes().find("C;K\"Gr\xFC\xDF" "e \x80 ?????\""), std::string::npos);
  EXPECT_EQ(warnings, 1);
  FOptions->SetEncoding(kfetUTF8);
  EXPECT_NE(Bytes().find(StringToUtf8(S("C;K\"Grüße € Ωμέγα\""))), std::string::npos);
  EXPECT_EQ(warnings, 1);
}

TEST_F(KfExportUnitTest, SYLKFormatsAndFonts) {
  struct Case {
    TFormatSettings settings;
    const char* currency;
  };
  // The format's two parts are separated by a semicolon, doubled here as in any SYLK text. The
  // comma and the point are the format's own signs and stay the same under German settings; what
  // follows the settings is the currency sign and its place, in front for the dollar and behind a
  // blank for the euro.
  const Case cases[] = {
      {TFormatSettings::EnglishUS(), "\"$\"#,##0.00;;[Red]\\-\"$\"#,##0.00"},
      {TFormatSettings::German(), "#,##0.00\\ \"€\";;[Red]\\-#,##0.00\\ \"€\""},
  };
  for (const Case& c : cases) {
    TFormatSettingsGuard guard(c.settings);
    EXPECT_EQ(kfSYLKCurrencyFormat(), S(c.currency));
  }
  TProbeDBGrid* grid = NewExportGrid();
  // The builder is used without an export, so the run gets just the grid and the options. Both are
  // borrowed pointers and must outlive it.
  TkfExportRun run;
  run.Grid = grid;
  run.Options = FOptions.get();
  TkfExportSYLKBuilder builder(run);
  TFont font;
  font.SetName(u"Arial");
  font.SetSize(10);
  font.SetStyle(TFontStyles{fsBold, fsItalic, fsUnderline, fsStrikeOut});
  EXPECT_EQ(builder.FontIndex(&font), 0);
  // The size is written in twentieths of a point, so 10 points become M200. The letters after the
  // S name the styles: bold, italic, underline and strike-out, in this order.
  EXPECT_EQ(builder.Fonts()[0], u"P;FArial;M200;SBIUS");
  font.SetStyle(TFontStyles{fsItalic});
  EXPECT_EQ(builder.FontIndex(&font), 1);
  EXPECT_EQ(builder.Fonts()[1], u"P;FArial;M200;SI");
  font.SetStyle(TFontStyles{fsBold, fsItalic, fsUnderline, fsStrikeOut});
  // A font with the look of an earlier one gets that one's index back, although the same TFont
  // object was changed in between: fonts are compared by what they say, not by address.
  EXPECT_EQ(builder.FontIndex(&font), 0);
}

// ---- XML spreadsheet

TEST_F(KfExportUnitTest, XMLEscapesTextAndWritesInvariantValues) {
  TFormatSettingsGuard german(TFormatSettings::German());
  NewExportGrid();
  FillAwkward();
  const String xml = Text(kfgetXML);
  // The carriage return goes out as a reference because an XML reader turns a plain CRLF into a
  // single line feed. Quotes need no escape inside an element, but < and & do. Numbers and dates
  // have one form whatever the settings: a decimal point, and a date with its time to the
  // millisecond. A null number or date becomes a cell without Data that keeps its column's style.
  for (const char* piece :
       {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", "<Data ss:Type=\"String\">&lt;b&gt;&amp;amp; \"x\" &lt;/b&gt;</Data>",
        "<Data ss:Type=\"String\">line1&#13;\nline2</Data>", "<Data ss:Type=\"Number\">1234.5</Data>",
        "<Data ss:Type=\"Number\">-1234.56</Data>", "<Data ss:Type=\"DateTime\">2014-01-15T10:30:15.250</Data>",
        "<Data ss:Type=\"DateTime\">2000-02-29T00:00:00.000</Data>", "<Cell ss:StyleID=\"FloatRight\"/>\r\n",
        "<Cell ss:StyleID=\"DateTimeLeft\"/>\r\n", "ss:ExpandedRowCount=\"9\""})
    EXPECT_NE(xml.find(S(piece)), String::npos) << piece;
  struct Case {
    TkfGridExportEnocodingType encoding;
    const char* declaration;
  };
  // Either UTF-16 is written as UTF-8, which spreadsheets read as XML.
  const Case cases[] = {{kfetUnicode, "UTF-8"},      {kfetBigEndianUnicode, "UTF-8"}, {kfetUTF8, "UTF-8"},
                        {kfetUTF7, "UTF-7"},         {kfetASCII, "US-ASCII"},          {kfetDefault, "windows-1252"}};
  for (const Case& c : cases) {
    FOptions->SetEncoding(c.encoding);
    const std::string bytes = Bytes();
    const std::string expected = std::string("encoding=\"") + c.declaration + "\"";
    EXPECT_NE(bytes.find(expected), std::string::npos) << c.declaration;
    if (std::string(c.declaration) == "UTF-8") {
      EXPECT_NE(bytes.find(StringToUtf8(u"Grüße ÄÖÜß € Ω")), std::string::npos) << c.encoding;
    }
  }
  FOptions->SetEncoding(kfetASCII);
  // Here the references are decimal code points: ü is U+00FC and so 252, the euro sign 8364 and Ω
  // 937. Nothing is lost, unlike in the delimited text, where ASCII gives question marks.
  EXPECT_NE(Bytes().find("Gr&#252;&#223;e &#196;&#214;&#220;&#223; &#8364; &#937;"), std::string::npos);
}

// ---- the run

TEST_F(KfExportUnitTest, SaveWritesThroughATemporaryFile) {
  NewExportGrid();
  const String target = Utf8ToString((FDir / "out.txt").string());
  FOptions->SetFileName(target);
  {
    std::ofstream(FDir / "out.txt") << "old";
  }
  // No data: nothing to export, and the file stays.
  FData->Close();
  EXPECT_THROW(FOptions->Save(), Exception);
  EXPECT_EQ(ReadFile((FDir / "out.txt").string()), "old");
  FData->Open();
  FillAwkward();

  // A failure half-way (a selected record that is gone) keeps the old file
  // and leaves no temporary file.
  int dialogs = 0;
  // Counts dialogs, to show that the failure below reaches the caller as an exception and not as a
  // message box.
  SetModalAnswerer([&](const TModalRequest&) {
    ++dialogs;
    return mrOk;
  });
  FOptions->SetOptions(TkfExportSaveOptions::FromBits(With(kDefault, esoSaveSelectedOnly)));
  const TBookmark first = FData->GetBookmark();
  // The first bookmark is good and the second belongs to no record, so the export has already
  // written a row when it fails.
  FOptions->Hooks.SelectedBookmarks = [&] { return std::vector<TBytes>{first, TBytes(8, 0xEE)}; };
  FOptions->SetExportType(kfgetHTML);
  // Moves away from the first record, so that a cursor left on the exported row would be noticed
  // afterwards.
  FData->MoveBy(3);
  const String before = FData->FieldByName(u"NAME")->GetAsString();
  EXPECT_THROW(FOptions->Save(), EDatabaseError);
  EXPECT_EQ(ReadFile((FDir / "out.txt").string()), "old");
  // One entry means that just out.txt is there. A temporary file left behind would make it two.
  EXPECT_EQ(std::distance(fs::directory_iterator(FDir), fs::directory_iterator()), 1);
  EXPECT_EQ(FData->FieldByName(u"NAME")->GetAsString(), before);
  EXPECT_EQ(dialogs, 0);

  FOptions->Hooks.SelectedBookmarks = nullptr;
  FOptions->SetOptions(TkfExportSaveOptions::FromBits(kDefault));
  FOptions->Save();
  // The encoding was not changed, so the file is UTF-16 and a zero byte follows each letter of the
  // tag. The length 11 is six characters and the five zeros between them.
  EXPECT_NE(ReadFile((FDir / "out.txt").string()).find(std::string("<\0H\0T\0M\0L\0>", 11)), std::string::npos);
  EXPECT_EQ(std::distance(fs::directory_iterator(FDir), fs::directory_iterator()), 1);
  EXPECT_EQ(FData->FieldByName(u"NAME")->GetAsString(), before);
}

TEST_F(KfExportUnitTest, ClipboardEntries) {
  NewExportGrid();
  FillAwkward();
  FOptions->SetOptions(TkfExportSaveOptions::FromBits(With(kDefault, esoClipboard)));
  FOptions->SetExportType(kfgetHTML);
  FOptions->Save();
  const UINT html = RegisterClipboardFormat(u"HTML Format");
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE block = GetClipboardData(html);
  ASSERT_NE(block, nullptr);
  // The block belongs to the clipboard, so its text is copied while it is locked and before the
  // clipboard is closed.
  const std::string bytes(static_cast<const char*>(GlobalLock(block)));
  GlobalUnlock(block);
  CloseClipboard();
  EXPECT_EQ(bytes.substr(0, 12), "Version:0.9\r");
  // The label is 14 characters long and a number of ten digits follows. The offset counts bytes
  // from the start of the block, header included, and points at the marker comment itself.
  const std::size_t start = std::stoul(bytes.substr(bytes.find("StartFragment:") + 14, 10));
  EXPECT_EQ(bytes.substr(start, 20), "<!--StartFragment-->");
  EXPECT_NE(bytes.find(StringToUtf8(S("Grüße"))), std::string::npos);
  // The HTML export also puts the same rows on the clipboard as delimited text with titles, for
  // programs that do not take HTML.
  const String plain = GetClipboardText();
  EXPECT_EQ(plain.substr(0, plain.find(u"\r\n")), u"\"NAME\",\"QTY\",\"PRICE\",\"AMOUNT\",\"STAMP\",\"DAY\"");

  // The old header's end offset counts the header too.
  FOptions->SetUseOldClipboardSaving(true);
  FOptions->Save();
  ASSERT_TRUE(OpenClipboard(nullptr));
  block = GetClipboardData(html);
  ASSERT_NE(block, nullptr);
  const std::string old(static_cast<const char*>(GlobalLock(block)));
  GlobalUnlock(block);
  CloseClipboard();
  const std::size_t end = old.find("EndHTML:") + 8;
  // The number runs from behind the label's 8 characters to the carriage return, and must equal
  // the size of the whole block.
  EXPECT_EQ(std::stoul(old.substr(end, old.find('\r', end) - end)), old.size());

  FOptions->SetExportType(kfgetXML);
  FOptions->Save();
  // XML has no clipboard form here: the earlier entries are gone and nothing takes their place.
  EXPECT_EQ(GetClipboardText(), u"");
  EXPECT_EQ(CountClipboardFormats(), 0);
}

TEST_F(KfExportUnitTest, ThePublishedGridChoosesColumnsRecordsAndFormats) {
  auto* grid = Make<TkfDBGrid>();
  grid->SetBounds(0, 0, 400, 200);
  grid->SetDataSource(FSource.get());
  FillAwkward();
  Pump();
  TkfExportOptions* options = grid->GetExportOptions();
  ASSERT_NE(options, nullptr);
  grid->OnExportField = [](TkfDBGrid*, TField* field, bool& accept) { accept = field->GetFieldName() != u"QTY"; };
  grid->OnExportSYLKFormat = [](TkfDBGrid*, TField* field, String& format) {
    if (field->GetFieldName() == u"DAY") format = u"General";
  };
  options->SetFileName(Utf8ToString((FDir / "pub.slk").string()));
  options->SetExportType(kfgetSYLK);
  SetModalAnswerer([](const TModalRequest&) { return mrOk; });
  options->Save();
  const std::string sylk = ReadFile((FDir / "pub.slk").string());
  EXPECT_EQ(sylk.find("C;K\"QTY\""), std::string::npos);
  // QTY is refused, so DAY moves from the sixth column to the fifth; Y2 is the first record under
  // one title line. The format General is P0, and K41654 is the day number of 15 January 2014. As
  // no column asks for the date format any more, it must not be listed either.
  EXPECT_NE(sylk.find("F;P0;SLTRBM0;FG0L;Y2;X5\r\nC;K41654\r\n"), std::string::npos);
  EXPECT_EQ(sylk.find("P;Pm/d/yyyy\r\n"), std::string::npos);

  // Only the selected records, in the list's order; none selected says so.
  grid->OnExportField = nullptr;
  options->SetExportType(kfgetHTML);
  options->SetEncoding(kfetUTF8);
  options->SetFileName(Utf8ToString((FDir / "sel.html").string()));
  options->SetOptions(TkfExportSaveOptions::FromBits(With(kDefault, esoSaveSelectedOnly)));
  options->Save();
  // An empty selection is not an error: the file is written and says so.
  EXPECT_NE(ReadFile((FDir / "sel.html").string()).find("No Records Selected"), std::string::npos);
  FData->MoveBy(5);
  // A later record is selected first and the first one second, and the cursor then rests on a
  // record outside the selection, so the export has to move and come back.
  grid->SelectRecord();
  FData->First();
  grid->SelectRecord();
  FData->MoveBy(2);
  const String current = FData->FieldByName(u"NAME")->GetAsString();
  options->Save();
  const std::string html = ReadFile((FDir / "sel.html").string());
  EXPECT_EQ(html.find("No Records Selected"), std::string::npos);
  const std::size_t first = html.find("He said"), sixth = html.find(">TRUE<");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(sixth, std::string::npos);
  EXPECT_EQ(html.find("12abc"), std::string::npos);
  EXPECT_EQ(FData->FieldByName(u"NAME")->GetAsString(), current);
}

TEST_F(KfExportUnitTest, ThePublishedGridsTextExportWritesEachCellAsTheGridShowsIt) {
  // A link column shows the part before "#", a field's own text event its
  // text; the refused last column leaves a delimiter at the end of the line.
  auto* grid = Make<TkfDBGrid>();
  grid->SetBounds(0, 0, 400, 200);
  grid->SetDataSource(FSource.get());
  grid->GetControlType()->Add(u"NAME;URL-Link");
  // The control type was added after the grid had its data source, so the layout is worked out
  // again for the column to become a link.
  grid->LayoutChanged();
  FillAwkward();
  FData->First();
  FData->Edit();
  FData->FieldByName(u"NAME")->SetAsString(u"Shop#https://shop.example/");
  FData->Post();
  FData->FieldByName(u"QTY")->OnGetText = [](TField* field, String& text, bool) {
    text = u"n=" + IntToStr(field->GetAsInteger());
  };
  Pump();
  TkfExportOptions* options = grid->GetExportOptions();
  grid->OnExportField = [](TkfDBGrid*, TField* field, bool& accept) {
    accept = field->GetFieldName() == u"NAME" || field->GetFieldName() == u"QTY";
  };
  options->SetExportType(kfgetTxt);
  options->SetDelimiter(u";");
  options->SetEncoding(kfetUTF8);
  // With no options there are neither titles nor general quoting, so the file starts with the
  // first record.
  options->SetOptions(TkfExportSaveOptions{});
  options->SetFileName(Utf8ToString((FDir / "shown.txt").string()));
  options->Save();
  const std::string text = ReadFile((FDir / "shown.txt").string());
  EXPECT_EQ(text.substr(0, text.find("\r\n") + 2), "\xEF\xBB\xBFShop;n=1234;\r\n");
  EXPECT_NE(text.find("\r\nTRUE;n=1;\r\n"), std::string::npos);
}

class TKeyCountingGrid : public TProbeDBGrid {
 public:
  using TProbeDBGrid::TProbeDBGrid;
  int keys = 0;

 protected:
  void KeyDown(WORD& Key, TShiftState Shift) override {
    // Counts before the base class acts on the key, so a key that arrives but does nothing is
    // counted as well.
    ++keys;
    TProbeDBGrid::KeyDown(Key, Shift);
  }
};

TEST_F(KfExportUnitTest, TheFormTakesNoInputWhileAnExportRuns) {
  auto* grid = Make<TKeyCountingGrid>();
  grid->SetBounds(0, 0, 400, 200);
  grid->SetDataSource(FSource.get());
  FillAwkward();
  Pump();
  // The fixture's options are replaced by ones made for this grid, as the form and grid under test
  // are those the export holds still.
  FOptions = std::make_unique<TkfExportOptions>(grid);
  FOptions->SetOptions(TkfExportSaveOptions::FromBits(With(kDefault, esoDynamicColors)));
  FOptions->SetExportType(kfgetHTML);
  FOptions->SetFileName(Utf8ToString((FDir / "keys.html").string()));
  bool posted = false;
  // The colour event is a way into a running export: esoDynamicColors has it called for cells as
  // they are written. The flag keeps it to one pair of keys, one for the grid and one for its
  // form.
  grid->OnCalcCellColors = [&](TObject*, TField*, TGridDrawState, bool, TFont*, TBrush*) {
    if (posted) return;
    posted = true;
    PostMessage(grid->GetHandle(), WM_KEYDOWN, VK_DOWN, 0);
    PostMessage(FForm->GetHandle(), WM_KEYDOWN, VK_DOWN, 0);
  };
  FOptions->Save();
  // Posted messages wait in the queue, so this Pump would deliver the keys if the export had
  // merely put them off. A count of zero shows they were dropped.
  Pump();
  EXPECT_TRUE(posted);
  EXPECT_EQ(grid->keys, 0);
  PostMessage(grid->GetHandle(), WM_KEYDOWN, VK_DOWN, 0);
  Pump();
  // A key posted after the export arrives again, which also proves that the counter works and the
  // zero above means something.
  EXPECT_EQ(grid->keys, 1);
}

// ---- a query read forward

// Runs the sqlite3 client on a database file; its messages, empty when all went well.
std::string ExportSqlite3Client(const std::string& file, const std::string& sql) {
  // The SQL goes in through a file because it is full of quotes that a shell would read as its
  // own. The database's path stands in single quotes and so must not contain one.
  const std::string script = file + ".sql";
  std::ofstream(script, std::ios::binary) << sql << "\n";
  std::string output;
  FILE* pipe = popen(("sqlite3 -batch '" + file + "' < '" + script + "' 2>&1").c_str(), "r");
  // Success is an empty result, so a client that could not be started has to return some text.
  if (!pipe) return "no sqlite3";
  char chunk[4096];
  while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, n);
  pclose(pipe);
  fs::remove(script);
  return output;
}

// 3000 rows made by the sqlite3 client: texts in Polish, Cyrillic, CJK and
// emoji with markup characters and delimiters, NULLs, integers, floats and dates.
const char* const kClientRowsSql =
    "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(40), QTY INTEGER, PRICE DOUBLE, DAY DATE);"
    "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 3000)"
    " INSERT INTO T SELECT i, CASE i % 5 WHEN 0 THEN NULL WHEN 1 THEN 'Łódź <' || i || '>'"
    " WHEN 2 THEN 'Съешь \"' || i || '\"' WHEN 3 THEN '日本 😀 ' || i ELSE 'a,b;c ' || i END,"
    " CASE WHEN i % 7 = 0 THEN NULL ELSE i * 37 % 1000 - 500 END, i * 0.25,"
    " date('2024-01-01', '+' || i || ' days') FROM c;";

TEST_F(KfExportUnitTest, AUniDirectionalQueryIsExportedAsItIsReadHoldingNoRowsBehind) {
  const std::string file = (FDir / "rows.sqlite").string();
  ASSERT_EQ(ExportSqlite3Client(file, kClientRowsSql), "");
  // Returns a closed query: the parameter n has to be set before it is opened.
  auto query = [&](bool uniDirectional) {
    auto q = std::make_unique<TQuery>(nullptr);
    q->SetDatabaseName(Utf8ToString(file));
    q->SQL()->SetText(u"SELECT * FROM T WHERE ID <= :n ORDER BY ID");
    q->SetUniDirectional(uniDirectional);
    return q;
  };
  NewExportGrid();
  struct TCase {
    TkfGridExportType Type;
    std::uint64_t Options;
  };
  const TCase cases[] = {{kfgetTxt, kDefault}, {kfgetHTML, With(kDefault, esoShowRecordNo)}, {kfgetSYLK, kDefault},
                         {kfgetXML, kDefault}};
  // The most rows the cursor held while the export walked: the same for
  // 300 rows as for 3000.
  for (int rows : {300, 3000}) {
    auto held = query(false), forward = query(true);
    held->ParamByName(u"n").SetAsInteger(rows);
    forward->ParamByName(u"n").SetAsInteger(rows);
    held->Open();
    forward->Open();
    std::size_t most = 0;
    // Notes the largest number of rows held at any step. Reading the number only after the export
    // would miss a cursor that had gathered rows and let them go.
    forward->AfterScroll = [&](TDataSet*) { most = std::max(most, forward->GetHandle()->HeldRows()); };
    for (const TCase& c : cases) {
      SCOPED_TRACE(testing::Message() << rows << " rows, type " << c.Type);
      FSource->SetDataSet(held.get());
      Pump();
      // As a saved export does, the grid is not redrawn for every record.
      held->DisableControls();
      const String a = Text(c.Type, c.Options);
      held->EnableControls();
      FSource->SetDataSet(forward.get());
      Pump();
      forward->DisableControls();
      const String b = Text(c.Type, c.Options);
      forward->EnableControls();
      // The same forward query is exported four times, so each export has to start it again from
      // its first record; an export that went on where the last one ended would lack rows and
      // differ from the ordinary query's.
      EXPECT_EQ(b, a);
      EXPECT_NE(b.find(u"Съешь"), String::npos);
    }
    EXPECT_GT(forward->GetHandle()->HeldRows(), 0u);
    EXPECT_LE(most, 2u);
    EXPECT_EQ(held->GetHandle()->HeldRows(), static_cast<std::size_t>(rows));
    // A saved export gives the grid its record back.
    forward->First();
    forward->MoveBy(2);
    FOptions->SetFileName(Utf8ToString((FDir / "forward.csv").string()));
    FOptions->SetExportType(kfgetTxt);
    // The encoding is still the UTF-8 that Text set. The count of CRLF below depends on it, as in
    // UTF-16 a zero byte would stand between the two characters.
    FOptions->Save();
    EXPECT_EQ(forward->FieldByName(u"ID")->GetAsInteger(), 3);
    const std::string csv = ReadFile((FDir / "forward.csv").string());
    std::size_t lines = 0;
    for (std::size_t at = csv.find("\r\n"); at != std::string::npos; at = csv.find("\r\n", at + 2)) ++lines;
    // No NAME holds a line break, so each CRLF ends a line: 300 rows give 302 and 3000 give 3002.
    EXPECT_EQ(lines, static_cast<std::size_t>(rows) + 2);  // titles, the rows, the closing line break
    // The queries end with this turn of the loop, so the grid's source is given back to the
    // fixture's table first.
    FSource->SetDataSet(FData.get());
    Pump();
  }
}

// An ordinary query whose rows outgrow the memory allowed for them is read
// back from its file as the export walks it; the export is the one of the
// same rows held in memory.
TEST_F(KfExportUnitTest, AnOrdinaryQueryIsExportedFromItsFileAsTheGridShowsIt) {
  const std::string file = (FDir / "rows.sqlite").string();
  ASSERT_EQ(ExportSqlite3Client(file, kClientRowsSql), "");
  // Setting a limit returns the one before it, so the current value is read by setting zero and
  // putting it back at once.
  const std::size_t limit = SetQueryRowsMemoryLimit(0);
  SetQueryRowsMemoryLimit(limit);
  auto open = [&](bool uniDirectional, std::size_t memory) {
    auto q = std::make_unique<TQuery>(nullptr);
    q->SetDatabaseName(Utf8ToString(file));
    q->SQL()->SetText(u"SELECT ID, NAME, QTY, PRICE, DAY, QTY * PRICE AS TOTAL FROM T ORDER BY ID");
    q->SetUniDirectional(uniDirectional);
    SetQueryRowsMemoryLimit(memory);
    q->Open();
    // The limit is shared by the queries of the program, so it is changed just for this Open and
    // then restored. Each query keeps its rows by the limit it was opened under.
    SetQueryRowsMemoryLimit(limit);
    // A display format goes out as the grid shows it.
    dynamic_cast<TNumericField&>(*q->FieldByName(u"PRICE")).SetDisplayFormat(u"#,##0.00 €");
    return q;
  };
  NewExportGrid();
  auto exportOf = [&](TQuery& q, TkfGridExportType type, std::uint64_t options) {
    FSource->SetDataSet(&q);
    Pump();
    q.DisableControls();
    const String text = Text(type, options);
    q.EnableControls();
    return text;
  };
  // The order matters: the texts gathered below are found again by their index in this list, and
  // index 0 is the delimited text.
  const std::pair<TkfGridExportType, std::uint64_t> kinds[] = {
      {kfgetTxt, kDefault}, {kfgetHTML, With(kDefault, esoShowRecordNo)}, {kfgetSYLK, kDefault}, {kfgetXML, kDefault}};
  // Three queries of the same rows: one with room for them all in memory, one whose 4096 they
  // outgrow, and one read forward.
  auto memory = open(false, std::size_t{1} << 40), fromFile = open(false, 4096), forward = open(true, limit);
  std::size_t most = 0;
  fromFile->AfterScroll = [&](TDataSet*) { most = std::max(most, fromFile->GetHandle()->HeldRows()); };
  std::vector<String> before;
  for (const auto& [type, options] : kinds) {
    SCOPED_TRACE(testing::Message() << "type " << type);
    const String held = exportOf(*memory, type, options);
    EXPECT_EQ(exportOf(*fromFile, type, options), held);
    EXPECT_EQ(exportOf(*forward, type, options), held);
    EXPECT_NE(held.find(u"日本 😀 3"), String::npos);
    // The spreadsheets take numbers as values, the others as the grid shows them.
    if (type == kfgetTxt || type == kfgetHTML) {
      // Row 3 has the price 3 * 0.25 = 0.75, shown through the display format with the decimal
      // comma of the settings in force.
      EXPECT_NE(held.find(u"0,75 €"), String::npos);
    }
    before.push_back(held);
  }
  EXPECT_EQ(memory->GetHandle()->HeldRows(), 3000u);
  EXPECT_GT(most, 0u);
  // The query read from its file may hold a block of rows at a time, but 512 is far below the 3000
  // that the one in memory holds.
  EXPECT_LE(most, 512u);

  // Another program changes the table while the queries stand open. It is
  // not kept waiting: the ordinary queries read their rows when they opened
  // and hold no statement running. Their grids show those rows, and an
  // export of them writes what the grid shows, every row as it was read at
  // the open, none as changed since; the query opened again shows the change.
  ASSERT_EQ(ExportSqlite3Client(file, "UPDATE T SET NAME = 'zmieniono' WHERE ID = 3;"
                                      " DELETE FROM T WHERE ID BETWEEN 1000 AND 1999;"
                                      " INSERT INTO T (ID, NAME) VALUES (5000, 'nowy');"),
            "");
  // Just the two ordinary queries are exported again and compared with the texts from before the
  // change.
  for (std::size_t i = 0; i < std::size(kinds); ++i) {
    SCOPED_TRACE(testing::Message() << "type " << kinds[i].first);
    EXPECT_EQ(exportOf(*fromFile, kinds[i].first, kinds[i].second), before[i]);
    EXPECT_EQ(exportOf(*memory, kinds[i].first, kinds[i].second), before[i]);
  }
  fromFile->Close();
  // Opened again under the small limit, so the changed rows are read back from a file too.
  SetQueryRowsMemoryLimit(4096);
  fromFile->Open();
  SetQueryRowsMemoryLimit(limit);
  const String now = exportOf(*fromFile, kfgetTxt, kDefault);
  EXPECT_NE(now.find(u"zmieniono"), String::npos);
  EXPECT_NE(now.find(u"nowy"), String::npos);
  // Row 1501 leaves a remainder of 1 when divided by 5, so its name is Łódź <1501>, and it lies
  // among the deleted rows 1000 to 1999. It must be in the old text and missing from the new one.
  EXPECT_NE(before[0].find(u"Łódź <1501>"), String::npos);
  EXPECT_EQ(now.find(u"Łódź <1501>"), String::npos);
  // The three queries are destroyed at the end of the test, so the source is turned back to the
  // fixture's table before that.
  FSource->SetDataSet(FData.get());
  Pump();
}

}  // namespace

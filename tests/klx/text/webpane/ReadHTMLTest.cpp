/*
 * Checks the lookup tables of the HTML reader: entities, reserved words, attribute symbols and
 * constant texts. Lookups by name answer a table entry or null, and lookups by symbol number lead
 * back to a word or its lower-case name. The entity codes are also compared with Python's own
 * table, through a script written to a temporary file and run there.
 */
#include "klx/text/webpane/ReadHTML.h"

#include <gtest/gtest.h>

#include <fstream>

#include "klx/text/webpane/HtmlConsts.h"
#include "klx/text/webpane/StyleKeywords.h"
#include "platform/rtl/Lists.h"
#include "tests/support/Services.h"

namespace {

// Narrows each code unit to one byte, which is right only below 128.
std::string Utf8(const std::u16string& s) { return std::string(s.begin(), s.end()); }  // ASCII names

TEST(ReadHTMLTest, EntityLookupIsCaseSensitive) {
  ASSERT_NE(FindEntity(u"amp"), nullptr);
  EXPECT_EQ(FindEntity(u"amp")->Code, 38);
  EXPECT_EQ(FindEntity(u"AMP"), nullptr);
  EXPECT_EQ(FindEntity(u"Agrave")->Code, 192);
  EXPECT_EQ(FindEntity(u"agrave")->Code, 224);
  EXPECT_EQ(FindEntity(u"apos")->Code, 39);
  EXPECT_EQ(EntityList()->GetCount(), 253);
}

TEST(ReadHTMLTest, EntityTableMatchesTheHtmlNames) {
  std::string script = "import html.entities as e\nok=True\n";
  // Adds one test per entity, so the script names each one that differs. The key carries the
  // semicolon, as Python's table lists the full names that way. print returns None, so a single
  // difference leaves ok false for the last line.
  for (const TEntity& ent : EntityTable)
    script += "if e.html5.get('" + Utf8(ent.Name) + ";') != chr(" + std::to_string(ent.Code) + "): ok = print('" +
              Utf8(ent.Name) + "')\n";
  script += "print('ok' if ok else 'differs')\n";
  const std::string file = testing::TempDir() + "webpane_entities.py";
  // The unnamed stream is closed at the end of this statement, so the script is complete on disk
  // before python3 reads it.
  std::ofstream(file) << script;
  FILE* p = popen(("python3 " + file).c_str(), "r");
  // popen starts a shell, so a missing python3 normally shows not here but as a nonzero exit
  // status from pclose below.
  if (!p) ORV_SKIP_WITHOUT_TOOL() << "python3 is not available";
  char buf[4096] = {};
  // Reads to the end of the output before pclose; the last byte of the buffer stays zero.
  const size_t n = fread(buf, 1, sizeof buf - 1, p);
  if (pclose(p) != 0) ORV_SKIP_WITHOUT_TOOL() << "python3 is not available";
  // lang and rang name the angle brackets of HTML 4, which HTML 5 moved.
  EXPECT_EQ(std::string(buf, n), "lang\nrang\ndiffers\n");
}

TEST(ReadHTMLTest, ReservedWordsAndSymbols) {
  EXPECT_EQ(ReservedWordList()->GetCount(), 90);
  ASSERT_NE(FindReservedWord(u"TABLE"), nullptr);
  EXPECT_EQ(FindReservedWord(u"TABLE")->Symbol, 78);
  EXPECT_EQ(FindReservedWord(u"BR")->EndSym, kNoEndTag);
  // The words are stored in capitals and compared exactly, so a tag has to be put in upper case
  // before the lookup.
  EXPECT_EQ(FindReservedWord(u"table"), nullptr);
  ASSERT_NE(FindSymbol(u"HREF"), nullptr);
  EXPECT_EQ(FindSymbol(u"HREF")->Value, 65);
  EXPECT_EQ(SymbolList()->GetCount(), 85);

  Integer html = -1;
  // Find writes the place of the word into html, which the next lines compare with.
  ASSERT_TRUE(ReservedWordList()->Find(u"HTML", html));
  // Two symbols, 0 and 10, lead to the one HTML entry.
  EXPECT_EQ(SymbolToWordIndex(0), html);
  EXPECT_EQ(SymbolToWordIndex(10), html);
  EXPECT_EQ(SymbolName(10), u"html");
  EXPECT_EQ(SymbolName(65), u"href");
  EXPECT_EQ(SymbolName(1), u"title");  // a tag and an attribute of one spelling
  // A symbol without a word gives -1 and an empty name instead of an error, both for the marker
  // and for a number out of range.
  EXPECT_EQ(SymbolToWordIndex(kNoEndTag), -1);
  EXPECT_EQ(SymbolName(kNoEndTag), u"");
  EXPECT_EQ(SymbolToWordIndex(500), -1);
}

TEST(ReadHTMLTest, ConstantTables) {
  // The numerals start at one, so the numeral for n stands at n - 1: IV at 3 and xx at 19.
  EXPECT_EQ(std::u16string(LowRoman[0]), u"i");
  EXPECT_EQ(std::u16string(LowRoman[19]), u"xx");
  EXPECT_EQ(std::u16string(HighRoman[3]), u"IV");
  EXPECT_EQ(std::u16string(StartFragment), u"<!--StartFragment-->");
  EXPECT_EQ(std::u16string(DocType), u"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n");
  EXPECT_EQ(Iso2022JpEscapes[1], "\x1B$B");
  EXPECT_EQ(std::u16string(GifErrorMessages[0]), u"no error");
  EXPECT_EQ(std::u16string(GifErrorMessages[27]), u"next message");
  EXPECT_EQ(std::u16string(BorderStyleKeywords[2]), u"dashed");
  EXPECT_EQ(std::u16string(FontKeywords[15]), u"xx-large");
  EXPECT_EQ(std::u16string(ShortHandWords[12]), u"border-style");
}

}  // namespace

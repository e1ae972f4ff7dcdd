#include "klx/text/KLXCSVParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>

#include "KLXTextTestUtils.h"
#include "klx/text/KLXTextTable.h"

namespace {

std::vector<String> Tokens(const std::u16string& data) {
  TKLXCSVLex lex;
  return LexTokens(lex, data);
}

TEST(KLXCSVLexTest, FieldsKeepTheirColumns) {
  struct Case {
    std::u16string data;
    std::vector<String> tokens;
  } cases[] = {
      {u"a;;b", {u"[a]", u"[]", u"[b]"}},
      {u";a;b", {u"[]", u"[a]", u"[b]"}},
      {u";;a", {u"[]", u"[]", u"[a]"}},
      {u"a;b;", {u"[a]", u"[b]", u"[]"}},
      {u"a;\r\n;b", {u"[a]", u"[]", u"<NEWLINE>", u"[]", u"[b]"}},
      {u"abc", {u"[abc]"}},
      {u"a\r\n\r\n\nb\r\n", {u"[a]", u"<NEWLINE>", u"[b]", u"<NEWLINE>"}},
      {u"\"x;y\"", {u"[x;y]"}},
      {u"\"a\"\"b\";c", {u"[a\"b]", u"[c]"}},
      {u"\"x\r\ny\";z\r\n", {u"[x\r\ny]", u"[z]", u"<NEWLINE>"}},
      {u"\"ab\"cd;e", {u"[abcd]", u"[e]"}},
      {u"a\"b;\"c", {u"[a\"b]", u"[c]"}},
      {u"\"\";", {u"[]", u"[]"}},
      {u";", {u"[]", u"[]"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Tokens(c.data), c.tokens) << Utf8(c.data);
}

TEST(KLXCSVParserTest, RecordsBecomeRowsOfAPreparedTable) {
  struct Case {
    std::u16string data;
    String table;
  } cases[] = {
      {u"a;b;c\r\nd;e", u"a;b;c\nd;e;\n"},
      {u";x\r\ny;z", u";x\ny;z\n"},
      {u"a;b;\r\nc;d;e", u"a;b;\nc;d;e\n"},
      {u"x y;x  ", u"x y;x  \n"},
      {u"", u""},
  };
  for (const auto& c : cases) {
    TKLXCSVParser parser;
    auto s = Utf16Stream(c.data);
    auto root = parser.Parse(s.get(), nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(root->GetCount(), 1);
    auto* table = dynamic_cast<TKLXTable*>(root->GetSubItem(0));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(TableText(table), c.table) << Utf8(c.data);
  }
}

TEST(KLXCSVParserTest, FieldsSplitIntoWordsAndSpacesAndResolveVariables) {
  TKLXCSVParser parser;
  auto s = Utf16Stream(u"x y;x  ;~~who");
  auto root = parser.Parse(s.get(), nullptr, [](TObject*, const String& name) { return u"<" + name + u">"; },
                           nullptr, nullptr);
  auto* table = static_cast<TKLXTable*>(root->GetSubItem(0));
  auto* row = static_cast<TKLXParsedTextList*>(table->GetSubItem(0));
  std::vector<String> pieces;
  for (Integer i = 0; i < row->GetCount(); ++i) {
    auto* cell = static_cast<TKLXParsedTextList*>(row->GetSubItem(i));
    pieces.push_back(Pieces(static_cast<TKLXParsedTextList*>(cell->GetSubItem(0))));
  }
  EXPECT_EQ(pieces, (std::vector<String>{u"x| |y", u"x| | ", u"<WHO>"}));
}

// The table the lexer's tokens make, as TableText shows it after Prepare:
// a row per run of fields, rows padded with empty cells to the longest.
String TableOfTokens(TMemoryStream* aData) {
  TKLXCSVLex lex;
  std::vector<std::vector<String>> rows;
  bool newRow = true;
  while (true) {
    std::unique_ptr<TKLXToken> t(lex.GetToken(aData));
    if (t->TokenType == ttEOF) break;
    if (t->TokenType == ttTAG) {
      newRow = true;
      continue;
    }
    if (newRow) rows.emplace_back();
    newRow = false;
    rows.back().push_back(static_cast<TKLXTextToken*>(t.get())->TokenText);
  }
  size_t columns = 0;
  for (const auto& r : rows) columns = std::max(columns, r.size());
  String out;
  for (auto& r : rows) {
    r.resize(columns);
    for (size_t c = 0; c < r.size(); ++c) out += (c ? u";" : u"") + r[c];
    out += u"\n";
  }
  return out;
}

// The parser cuts the whole data at once; its table must be the one the
// lexer's tokens give, for line ends in any mix, separators at either end of
// a line and characters 0. An odd last byte is a character of its own, as
// if its high byte were there (after two characters at least: one character
// and a byte are no pattern of UTF-16 text).
TEST(KLXCSVParserTest, CutsTheDataAsTheLexerDoes) {
  std::vector<std::string> inputs = {
      "", "\r", ";", ";;", "a;", ";a", "a;\r\n", "\r\n;\n;", "a\r\rb;\n\n;c;", "x y ;\r\n;;z\n", "a;b;c\r\nd;e"};
  // And random data over the characters that matter, each byte pair one character.
  std::mt19937 random(11);
  const char alphabet[] = {'a', ' ', ';', '\r', '\n', '\0'};
  for (int n = 0; n < 500; ++n) {
    std::string text(random() % 24, ' ');
    for (char& c : text) c = alphabet[random() % sizeof alphabet];
    inputs.push_back(text);
  }
  for (const std::string& text : inputs)
    for (const bool oddByte : {false, true}) {
      if (oddByte && text.size() < 2) continue;
      std::string bytes;
      for (char c : text) bytes += {c, '\0'};
      if (oddByte) bytes += 'q';
      const std::string whole = oddByte ? bytes + '\0' : bytes;
      TMemoryStream wholeData;
      wholeData.WriteBuffer(whole.data(), static_cast<Integer>(whole.size()));
      wholeData.SetPosition(0);
      const String expected = TableOfTokens(&wholeData);
      TMemoryStream data;
      data.WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
      data.SetPosition(0);
      TKLXCSVParser parser;
      auto root = parser.Parse(&data, nullptr, nullptr, nullptr, nullptr);
      EXPECT_EQ(Utf8(TableText(static_cast<TKLXTable*>(root->GetSubItem(0)))), Utf8(expected))
          << "data of " << bytes.size() << " bytes: " << Utf8(String(text.begin(), text.end()));
      EXPECT_EQ(data.GetPosition(), data.GetSize());
    }
}

// A file of megabytes is read through a file stream into pages of its
// own; its table is the one of the same bytes in memory, in UTF-16LE (cut
// where it lies) and in UTF-8 (decoded first).
TEST(KLXCSVParserTest, ALargeFileReadsAsItsBytesInMemory) {
  std::u16string text;
  // Over 2 MB in UTF-16, over 1 MB in UTF-8.
  for (int i = 0; text.size() < (1u << 20) + 50000; ++i) {
    const std::string n = std::to_string(i);
    text += u"Zeile " + String(n.begin(), n.end()) + u";M\u00fcller A;\"x;\r\ny\"\r\n";
  }
  for (const bool utf16 : {true, false}) {
    std::string bytes;
    if (utf16) {
      for (char16_t c : text) bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    } else {
      bytes = Utf8(text);
    }
    const std::string file = testing::TempDir() + "klx_csv_large.csv";
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    TFileStream onDisk(String(file.begin(), file.end()), fmOpenRead);
    TMemoryStream inMemory;
    inMemory.WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
    inMemory.SetPosition(0);
    TKLXCSVParser parser;
    auto fromFile = parser.Parse(&onDisk, nullptr, nullptr, nullptr, nullptr);
    auto fromMemory = parser.Parse(&inMemory, nullptr, nullptr, nullptr, nullptr);
    auto* table = static_cast<TKLXTable*>(fromFile->GetSubItem(0));
    EXPECT_EQ(onDisk.GetPosition(), onDisk.GetSize());
    EXPECT_GT(table->GetRowCount(), 30000) << utf16;
    EXPECT_EQ(NodeText(table->Cell(0, 2)), u"x;\r\ny") << utf16;
    EXPECT_EQ(TableText(table), TableText(static_cast<TKLXTable*>(fromMemory->GetSubItem(0)))) << utf16;
  }
}

}  // namespace

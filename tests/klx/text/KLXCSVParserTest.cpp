#include "klx/text/KLXCSVParser.h"

#include <gtest/gtest.h>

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
      {u"\"x;y\"", {u"[\"x]", u"[y\"]"}},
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

}  // namespace

/*
 * Runs the plain text lexer and parser on small UTF-16 inputs. The lexer cuts the data into words
 * and line ends, shown as bracketed strings; the parser turns these into a root list with one
 * paragraph per line.
 */
#include "klx/text/KLXPlainTextParser.h"

#include <gtest/gtest.h>

#include "KLXTextTestUtils.h"

namespace {

std::vector<String> TokensPlainTextParser(const std::u16string& data) {
  TKLXPlainTextLex lex;
  return LexTokens(lex, data);
}

TEST(KLXPlainTextLexTest, WordsKeepOneTrailingSpaceAndTabsBecomeEightSpaces) {
  EXPECT_EQ(TokensPlainTextParser(u"ab cd"), (std::vector<String>{u"[ab ]", u"[cd]"}));
  // A tab does not end a word as a space does, so its eight spaces stay inside one token.
  EXPECT_EQ(TokensPlainTextParser(u"a\tb"), (std::vector<String>{u"[a        b]"}));
  EXPECT_EQ(TokensPlainTextParser(u"a  b"), (std::vector<String>{u"[a ]", u"[ ]", u"[b]"}));
  EXPECT_EQ(TokensPlainTextParser(u"a\r\nb\nc\r"),
            (std::vector<String>{u"[a]", u"<NEWLINE>", u"[b]", u"<NEWLINE>", u"[c]", u"<NEWLINE>"}));
  EXPECT_EQ(TokensPlainTextParser(u""), (std::vector<String>{}));
}

TEST(KLXPlainTextParserTest, EveryLineEndConventionStartsAParagraph) {
  struct Case {
    std::u16string data;
    std::vector<String> paragraphs;
  } cases[] = {
      {u"one two\r\n\r\nthree", {u"one |two", u"", u"three"}},
      {u"one two\n\nthree", {u"one |two", u"", u"three"}},
      {u"one\rtwo\n", {u"one", u"two", u""}},
      {u"", {u""}},
  };
  for (const auto& c : cases) {
    TKLXPlainTextParser parser;
    auto s = Utf16Stream(c.data);
    auto root = parser.Parse(s.get(), nullptr, nullptr, nullptr, nullptr);
    std::vector<String> paragraphs;
    for (Integer i = 0; i < root->GetCount(); ++i) {
      auto* para = dynamic_cast<TKLXParagraph*>(root->GetSubItem(i));
      ASSERT_NE(para, nullptr);
      EXPECT_EQ(para->Parent, root.get());
      paragraphs.push_back(Pieces(para));
    }
    EXPECT_EQ(paragraphs, c.paragraphs) << Utf8(c.data);
  }
}

// The handler is passed in but must not be called during parsing, so the marker text arrives
// unchanged.
TEST(KLXPlainTextParserTest, VariablesAreNotResolved) {
  TKLXPlainTextParser parser;
  auto s = Utf16Stream(u"~~name");
  bool asked = false;
  auto root = parser.Parse(s.get(), nullptr, [&](TObject*, const String&) -> String {
    asked = true;
    return u"x";
  }, nullptr, nullptr);
  EXPECT_FALSE(asked);
  EXPECT_EQ(NodeText(root.get()), u"~~name");
}

}  // namespace

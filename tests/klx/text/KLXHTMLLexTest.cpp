#include "klx/text/KLXHTMLLex.h"

#include <gtest/gtest.h>

#include "KLXTextTestUtils.h"
#include "platform/rtl/Lists.h"

namespace {

// Tokens as text: "[text]", "<NAME|line|line>", "$" for the end.
std::string Cut(const std::u16string& html, std::vector<Integer>* positions = nullptr, bool joined = false) {
  TKLXHTMLLex lex;
  auto s = Utf16Stream(html);
  std::string out;
  for (int guard = 0; guard < 1000; ++guard) {
    std::unique_ptr<TKLXToken> t(joined ? lex.GetJoinedToken(s.get()) : lex.GetToken(s.get()));
    if (t->TokenType == ttEOF) return out + "$";
    auto* text = static_cast<TKLXTextToken*>(t.get());
    if (t->TokenType == ttTEXT) {
      out += "[" + Utf8(text->TokenText) + "]";
      continue;
    }
    auto* tag = static_cast<TKLXTagToken*>(t.get());
    out += "<" + Utf8(tag->TokenText);
    for (Integer i = 0; i < tag->Attributes->GetCount(); ++i) {
      out += "|" + Utf8(tag->Attributes->Get(i));
      if (positions) positions->push_back(TagAttrPosition(tag, i));
    }
    out += ">";
  }
  return out + "...";
}

struct LexCase {
  const char* name;
  std::u16string html;
  std::string tokens;
};

class HTMLLexTest : public testing::TestWithParam<LexCase> {};

TEST_P(HTMLLexTest, CutsTheTokens) { EXPECT_EQ(Cut(GetParam().html), GetParam().tokens); }

INSTANTIATE_TEST_SUITE_P(
    Cases, HTMLLexTest,
    testing::Values(LexCase{"EmptyData", u"", "$"},
                    LexCase{"BlankRunIsOneBlank", u"one\t   two", "[one][ ][two]$"},
                    LexCase{"TagKeepsItsCaseAndAttributes", u"<P align=center>", "<P|align=center>$"},
                    LexCase{"QuotedValues", u"<p a=\"x y\" b='1 > 2'>", "<p|a=x y|b=1 > 2>$"},
                    LexCase{"ValuelessAndEmptyAttributesAreDropped", u"<input checked a=\"\" b=1>", "<input|b=1>$"},
                    LexCase{"EndTag", u"</B>", "</B>$"},
                    // A "<" that opens no tag, end tag, comment or declaration is text.
                    LexCase{"BlankBeforeTheSlashIsNoEndTag", u"< /B>", "[<][ ][/B>]$"},
                    LexCase{"LessThanBeforeABlankIsText", u"a < b and c > d",
                            "[a][ ][<][ ][b][ ][and][ ][c][ ][>][ ][d]$"},
                    LexCase{"LessThanBeforeADigitOrASignIsText", u"x<3<=<i>", "[x][<3][<=]<i>$"},
                    LexCase{"LessThanAtTheEndIsText", u"a<", "[a][<]$"},
                    LexCase{"DeclarationAndInstructionAreMarkup", u"<!DOCTYPE html><?php x ?>",
                            "<!DOCTYPE><?php>$"},
                    LexCase{"Comment", u"<!-- x -->", "<!--|    x -->$"},
                    LexCase{"CommentInOneWordHasNoLine", u"<!--x-->y", "<!-->[y]$"},
                    LexCase{"UnterminatedTagGivesWayToTheEnd", u"a<br", "[a]$"},
                    LexCase{"UnterminatedCommentTakesTheRest", u"<!-- a b", "<!--|    a >$"},
                    LexCase{"WideCharacterWithABlankLowByteIsPartOfAWord", u"a\u010Db", "[a\u010Db]$"},
                    LexCase{"WordStopsAtATag", u"ab<i>c", "[ab]<i>[c]$"},
                    LexCase{"NullCharactersGiveNoWord", std::u16string(u"a\0\0 b", 5), "[a][ ][b]$"}),
    [](const auto& info) { return info.param.name; });

// An attribute written again takes the first one's line (names compared
// without regard to case) with the new value and the new value's position
// (in bytes); written again empty, it is dropped.
TEST(HTMLLexAttributeTest, RepeatedAttributeKeepsTheLastValueAndItsPosition) {
  std::vector<Integer> positions;
  EXPECT_EQ(Cut(u"<a href=x b='q' HREF=\"yz\">", &positions), "<a|HREF=yz|b=q>$");
  EXPECT_EQ(positions, (std::vector<Integer>{44, 26}));
  positions.clear();
  EXPECT_EQ(Cut(u"<a b=1 c=2 B=\"\">", &positions), "<a|c=2>$");
  EXPECT_EQ(positions, (std::vector<Integer>{18}));
}

// The tokens of a cut with the texts between two other tokens joined.
std::string JoinTexts(const std::string& aCut) {
  std::string out;
  for (size_t i = 0; i < aCut.size(); ++i) {
    if (aCut.compare(i, 2, "][") == 0) {
      ++i;
      continue;
    }
    out += aCut[i];
  }
  return out;
}

// A run of text read at once holds what its tokens read one by one hold:
// blank runs, null characters, a script's "<" and the tags around it.
TEST(HTMLLexJoinedTest, RunsHoldTheTextsOfTheirTokens) {
  using namespace std::string_literals;
  const std::u16string cases[] = {
      u"one\t   two  <b>three</b>  ",
      u"a \0 b\0\0c <i>\0</i>"s,
      u"<script>if (a<b && c< d) x = '</b>';</script> after <p>",
      u"<STYLE>p{}<</style >x",
      u"tail <br",
      u"a<!-- c -->b",
      u"  \r\n ",
      u"zpipe < foo.txt > foo.txt.z <tt>a<3</tt> b <",
  };
  for (const std::u16string& html : cases) {
    const std::string joined = Cut(html, nullptr, true);
    EXPECT_EQ(joined, JoinTexts(Cut(html))) << Utf8(html);
    EXPECT_EQ(joined.find("]["), std::string::npos) << Utf8(html);
  }
}

TEST(HTMLLexPositionTest, ValuePositionsPointAtTheFirstCharacter) {
  std::vector<Integer> pos;
  Cut(u"<p a=\"xy\" b=z>", &pos);
  ASSERT_EQ(pos.size(), 2u);
  EXPECT_EQ(pos[0], 2 * 6);   // after the quote
  EXPECT_EQ(pos[1], 2 * 12);  // the unquoted value's own first character
}

}  // namespace

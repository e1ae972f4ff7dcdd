/*
 * Checks how a document becomes a band of tokens before any grammar runs, and how a parser then
 * moves along that band. A small reader feeds text to an HTML parser's tokenizer, and the finished
 * band is printed as one string, so a test can compare it in a single step. Handlers for variables
 * and repeats have to be set before reading, because repeated blocks are expanded and their
 * variables resolved during the read.
 */
#include "klx/text/KLXExtParser.h"

#include <gtest/gtest.h>

#include "KLXHTMLTestUtils.h"
#include "klx/text/KLXTokenBand.h"
#include "platform/rtl/Lists.h"

namespace {

// The band as text: "[text]" for a text, "<NAME a=1>" for a tag, "$" for the end.
std::string Band(TKLXExtParser& parser) {
  std::string out;
  TKLXTokenBand* band = parser.GetBand();
  for (Integer i = 0; i < band->GetCount(); ++i) {
    const TKLXToken* t = band->TokenAt(i);
    // The end token is handled before the casts below, which apply only to text and tag tokens.
    if (t->TokenType == ttEOF) {
      out += "$";
      continue;
    }
    auto* text = static_cast<const TKLXTextToken*>(t);
    if (t->TokenType == ttTEXT) {
      out += "[" + Utf8(text->TokenText) + "]";
      continue;
    }
    auto* tag = static_cast<const TKLXTagToken*>(t);
    out += "<" + Utf8(tag->TokenText);
    for (Integer a = 0; a < tag->Attributes->GetCount(); ++a) out += " " + Utf8(tag->Attributes->Get(a));
    out += ">";
  }
  return out;
}

// Reads a document into the band of an HTML parser.
class TBandReader {
 public:
  explicit TBandReader(TKLXGetVariableEvent vars = nullptr, TKLXRepeatEvent repeat = nullptr) {
    Parser.SetEvents(std::move(vars), std::move(repeat));
  }
  std::string Read(const std::u16string& html) {
    auto s = Utf16Stream(html);
    Parser.ReadTokens(s.get());
    return Band(Parser);
  }

  // Derives from the HTML parser to set its two event fields directly. Parse would take handlers
  // as arguments, but it would also build the tree.
  class TParser : public TKLXHTMLParser {
   public:
    void SetEvents(TKLXGetVariableEvent vars, TKLXRepeatEvent repeat) {
      FGetVariable = std::move(vars);
      FRepeatEvent = std::move(repeat);
    }
  } Parser;
};

struct BandCase {
  const char* name;
  std::u16string html;
  std::string band;
};

class ExtParserBandTest : public testing::TestWithParam<BandCase> {};

TEST_P(ExtParserBandTest, ReadsThePreparedBand) {
  // Only ROW has a value. Other names get an empty text, which makes an attribute such as b=~~NONE
  // disappear from its tag.
  TBandReader reader([](TObject*, const String& name) { return name == u"ROW" ? String(u"r") : String(); });
  EXPECT_EQ(reader.Read(GetParam().html), GetParam().band);
  // Reading leaves the position before the first token, so a grammar has to call NextToken before
  // it looks at anything.
  EXPECT_EQ(reader.Parser.GetPosition(), TKLXTokenBand::kBeforeFirst);
}

// The repeat cases, except the one about the first token, begin with x because a block at the very
// start keeps its opening tag in the band. Texts from neighbouring copies stay separate tokens, so
// nested counts of 2 and 3 give six times [a]. In the case of the variable tag, ~~NAME stays as
// written because it isn't inside a repeated block.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtParserBandTest,
    testing::Values(
        BandCase{"WordsAndBlanksMergeIntoOneText", u"one two <b>", "[one two ]<b>$"},
        BandCase{"BlankOnlyRunIsOneBlank", u"   <b>", "[ ]<b>$"},
        BandCase{"ControlCharacterFirstGivesNoLeadingBlank", u"\x01x <b>", "[x ]<b>$"},
        BandCase{"VariableTagBecomesText", u"<~~NAME>", "[~~NAME]$"},
        BandCase{"EmptyDataHoldsOnlyTheEnd", u"", "$"},
        BandCase{"RepeatWritesTheBodyCountTimes", u"x<REPEAT COUNT=3>a<b></REPEAT>", "[x][a]<b>[a]<b>[a]<b>$"},
        BandCase{"CountZeroKeepsTheBodyOnce", u"x<repeat count=0>a</repeat>", "[x][a]$"},
        BandCase{"MissingCountKeepsTheBodyOnce", u"x<repeat>a</repeat>", "[x][a]$"},
        BandCase{"CountThatIsNoNumberKeepsTheBodyOnce", u"x<repeat count=two>a</repeat>", "[x][a]$"},
        BandCase{"NestedBlocksMultiply", u"x<repeat count=2><repeat count=3>a</repeat></repeat>",
                 "[x][a][a][a][a][a][a]$"},
        BandCase{"BlockAtTheFirstTokenStaysForTheGrammar", u"<repeat count=2><repeat count=2>a</repeat></repeat>",
                 "<repeat count=2>[a]</repeat>[a][a]$"},
        BandCase{"VariablesOfEachCopyAreResolved", u"x<repeat count=2><p a=~~ROW b=~~NONE>~~ROW</repeat>",
                 "[x]<p a=r>[r]<p a=r>[r]$"},
        BandCase{"ClosingBaseFontBecomesItsOwnTag", u"</BASEFONT size=3></basefont>",
                 "<CLOSEBASEFONT><CLOSEBASEFONT>$"}),
    [](const auto& info) { return info.param.name; });

TEST(ExtParserTest, RepeatEventPrecedesTheResolutionOfEachCopy) {
  std::vector<std::string> calls;
  // Starting at -1 would expose a variable that is resolved before the first repeat event.
  int copy = -1;
  TBandReader reader(
      [&](TObject*, const String& name) {
        calls.push_back("var " + Utf8(name) + " in " + std::to_string(copy));
        return String(u"v");
      },
      [&](TObject*, Integer n) {
        copy = n;
        calls.push_back("repeat " + std::to_string(n));
      });
  reader.Read(u"x<repeat count=3>~~ROW</repeat>");
  // Copies are numbered from 0, and each event comes before the variables of its copy, so a
  // handler can move to the next row of data in time.
  EXPECT_EQ(calls, (std::vector<std::string>{"repeat 0", "var ROW in 0", "repeat 1", "var ROW in 1", "repeat 2",
                                             "var ROW in 2"}));
}

TEST(ExtParserTest, RepeatCopiesStopAtTheTokenLimit) {
  // The default bound and a parser's own, smaller ones.
  for (const Integer limit : {kKLXRepeatTokenLimit, 10, 0}) {
    SCOPED_TRACE(limit);
    TBandReader reader;
    // The limit has to be set before reading, since the copies are made during the read.
    reader.Parser.RepeatTokenLimit = limit;
    reader.Read(u"x<repeat count=2000000000>a b</repeat>");
    // The 3 leaves room for x, the body "a b" as one text and the end token, so a limit of 0 still
    // allows the body once. The lower bound shows that copying really happened: with a limit of
    // 10, a single copy would give 3 tokens, which isn't more than 5.
    EXPECT_LE(reader.Parser.GetBand()->GetCount(), limit + 3);
    EXPECT_GT(reader.Parser.GetBand()->GetCount(), limit / 2);
  }
}

TEST(ExtParserTest, TokenQueriesLookAtTheCurrentToken) {
  TBandReader reader;
  reader.Read(u"<P>P");
  TKLXExtParser& p = reader.Parser;
  EXPECT_FALSE(p.ValidToken());
  p.NextToken();
  // Tag names compare without regard to case, so "p" finds <P>. The text "P" further down is no
  // match, because the token must also be a tag.
  EXPECT_TRUE(p.Tag(u"p"));
  EXPECT_TRUE(p.TokenIsTag());
  p.NextToken();
  EXPECT_TRUE(p.TokenIsText());
  EXPECT_FALSE(p.Tag(u"p"));
  EXPECT_EQ(p.TokenText(), u"P");
  // The new tag goes in before the current token and becomes the current one. RemoveTag undoes
  // this and leaves the text current again.
  p.AddTag(u"BR");
  EXPECT_TRUE(p.Tag(u"BR"));
  EXPECT_EQ(Band(p), "<P><BR>[P]$");
  p.RemoveTag();
  EXPECT_EQ(p.TokenText(), u"P");
  p.NextToken();
  // The end token is still a token but doesn't count as valid. One step further there is none at
  // all, and Token returns null.
  EXPECT_FALSE(p.ValidToken());  // the end token
  p.NextToken();
  EXPECT_EQ(p.Token(), nullptr);
}

}  // namespace

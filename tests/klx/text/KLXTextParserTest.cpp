/*
 * Checks how the base lexer cuts words, values and blanks from UTF-16 streams, how tag tokens look
 * up and change their attributes, and how the shared list of text parsers is filled and changed.
 * Each lexer case gets a fresh stream and then drains it, which shows exactly where reading
 * stopped. The attribute tests take the list's own IndexOfName as the reference. The last test
 * changes the shared parser list, so it has to put the entries and the default flag back before it
 * ends.
 */
#include "klx/text/KLXTextParser.h"

#include <gtest/gtest.h>

#include "KLXTextTestUtils.h"
#include "klx/text/KLXCSVParser.h"
#include "klx/text/KLXDBFParser.h"
#include "klx/text/KLXParsedText.h"
#include "klx/text/KLXPlainTextParser.h"
#include "klx/text/KLXSimpleXMLParser.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Lists.h"

namespace {

// The loop variable is unsigned because a plain char may be signed, and a byte above 127 would
// then reach set as a negative number.
TKLXCharSet Chars(std::string_view chars) {
  TKLXCharSet s;
  for (unsigned char c : chars) s.set(c);
  return s;
}

// Uses the stream up, so a test can call this only once it has finished its own reading.
String Remaining(TStream* stream) {
  String rest;
  while (!TKLXLex::AtEnd(stream)) rest += TKLXLex::ReadChar(stream);
  return rest;
}

TEST(KLXLexTest, ReadWordStopsBeforeStopCharacterOrKeepsLastCharacterAtEnd) {
  struct Case {
    std::u16string data;
    std::string stop;
    std::u16string word;
    std::u16string rest;
  } cases[] = {
      {u"abc", "", u"abc", u""},
      {u"ab c", "", u"ab", u" c"},
      {u"ab=c", "=", u"ab", u"=c"},
      {u"ab\tc", "", u"ab", u"\tc"},
      {u"a\u010Db c", "", u"a\u010Db", u" c"},  // a character above 255 never stops a word
      {u"", "", u"", u""},
  };
  TKLXLex lex;
  for (const auto& c : cases) {
    auto s = Utf16Stream(c.data);
    String word;
    // The stop character stays in the stream: "ab=c" with "=" gives "ab" and leaves "=c". Blanks
    // end a word even when the stop set is empty. U+010D has the low byte of a carriage return, so
    // that case fails if characters are cut to eight bits before the check.
    lex.ReadWord(s.get(), Chars(c.stop), word);
    EXPECT_EQ(word, c.word) << std::string(c.data.begin(), c.data.end());
    EXPECT_EQ(Remaining(s.get()), c.rest);
  }
}

TEST(KLXLexTest, ReadValueHandlesQuotesLineEndsAndEndOfData) {
  struct Case {
    std::u16string data;
    std::u16string value;
    std::u16string rest;
  } cases[] = {
      {u"'x y'z", u"x y", u"z"},
      {u"\"x y\nz", u"x y", u"z"},
      {u"\"it's\" ", u"it's", u" "},
      {u"'open to the end", u"open to the end", u""},
      {u"plain word", u"plain", u" word"},
  };
  TKLXLex lex;
  for (const auto& c : cases) {
    auto s = Utf16Stream(c.data);
    String value;
    // A quoted value ends at the quote that opened it, so the apostrophe in "it's" is kept. The
    // closing quote or line end is consumed, while the blank after an unquoted value stays in the
    // stream.
    lex.ReadValue(s.get(), TKLXCharSet(), value);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(Remaining(s.get()), c.rest);
  }
}

TEST(KLXLexTest, SkipSpacesStopsAtFirstNonBlankIncludingWideCharacters) {
  TKLXLex lex;
  auto s = Utf16Stream(u" \t\r\n\u0120x");
  lex.SkipSpaces(s.get());
  // The low byte of U+0120 is 0x20, the code of a space, so a check on eight bits alone would
  // wrongly skip it.
  EXPECT_EQ(Remaining(s.get()), u"\u0120x");
  auto empty = Utf16Stream(u"   ");
  lex.SkipSpaces(empty.get());
  EXPECT_TRUE(TKLXLex::AtEnd(empty.get()));
}

TEST(KLXLexTest, BaseLexerCannotCutTokens) {
  TKLXLex lex;
  auto s = Utf16Stream(u"x");
  EXPECT_THROW(lex.GetToken(s.get()), EAbstractError);
}

TEST(KLXTokenTest, GetAttrMatchesNameIgnoringCaseAndTreatsEmptyValueAsAbsent) {
  TKLXTagToken tag(u"IMG");
  tag.Attributes->Add(u"SRC=a=b.png");
  tag.Attributes->Add(u"ALT=");
  // Starting from junk shows that a failed lookup clears the output instead of leaving the
  // caller's old value.
  String v = u"junk";
  EXPECT_TRUE(tag.GetAttr(u"src", v));
  // Only the first equals sign parts the name from the value.
  EXPECT_EQ(v, u"a=b.png");
  EXPECT_FALSE(tag.GetAttr(u"alt", v));
  EXPECT_EQ(v, u"");
  v = u"junk";
  EXPECT_FALSE(tag.GetAttr(u"width", v));
  EXPECT_EQ(v, u"");
}

// The tag's lookups skip lines by the length of their name: they must still
// find the line the list's own IndexOfName finds.
TEST(KLXTokenTest, AttributeLookupsFindTheLineIndexOfNameFinds) {
  TKLXTagToken tag(u"X");
  for (const char16_t* line : {u"SR=1", u"SRC=2", u"src=3", u"SRC2=4", u"\u00C4=5", u"A-B=6", u"=7", u"bare",
                               u"K=V=W", u"\u00E4=8"})
    tag.Attributes->Add(line);
  for (const char16_t* name : {u"src", u"Sr", u"SRC2", u"\u00E4", u"AB", u"a-b", u"", u"k", u"K=V", u"bare", u"S"}) {
    const Integer expected = tag.Attributes->IndexOfName(name);
    String value;
    tag.GetAttr(name, value);
    EXPECT_EQ(value, expected < 0 ? String() : tag.Attributes->GetValueFromIndex(expected)) << String(name).size();
    // Each line gets its own number, 101 for the line at index 1 for example, so a position stored
    // on the wrong line would show.
    SetTagAttrPosition(&tag, name, 100 + expected);
    if (expected >= 0) {
      EXPECT_EQ(TagAttrPosition(&tag, expected), 100 + expected);
    }
  }
  // Setting by name changes the first line of that name, or removes it.
  SetTagAttr(&tag, u"src", u"9");
  SetTagAttr(&tag, u"\u00E4", u"");
  SetTagAttr(&tag, u"new", u"10");
  // The rewritten line takes the caller's spelling of the name, and the second line of that name
  // at index 2 stays as it was.
  EXPECT_EQ(tag.Attributes->Get(1), u"src=9");
  EXPECT_EQ(tag.Attributes->Get(2), u"src=3");
  // One of the two lines with this letter has been removed. Both spellings can still find the one
  // left only if case is ignored outside ASCII too.
  EXPECT_EQ(tag.Attributes->IndexOfName(u"\u00C4"), tag.Attributes->IndexOfName(u"\u00E4"));
  EXPECT_EQ(tag.Attributes->Get(tag.Attributes->GetCount() - 1), u"new=10");
}

TEST(KLXTokenTest, ClonedTagTokenHasIndependentAttributesWithPositions) {
  TKLXTagToken tag(u"A");
  tag.Attributes->Add(u"HREF=x");
  SetTagAttrPosition(&tag, u"href", 42);
  // A position for an unknown name must not add a line; the count of 1 checked on the copy depends
  // on it.
  SetTagAttrPosition(&tag, u"missing", 7);
  std::unique_ptr<TKLXToken> copy(tag.Clone());
  auto* t = dynamic_cast<TKLXTagToken*>(copy.get());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->TokenType, ttTAG);
  EXPECT_EQ(t->TokenText, u"A");
  EXPECT_EQ(t->Attributes->GetCount(), 1);
  EXPECT_EQ(TagAttrPosition(t, 0), 42);
  t->Attributes->Add(u"X=1");
  EXPECT_EQ(tag.Attributes->GetCount(), 1);

  TKLXTextToken text(u"w");
  std::unique_ptr<TKLXToken> textCopy(text.Clone());
  EXPECT_EQ(textCopy->TokenType, ttTEXT);
  EXPECT_EQ(static_cast<TKLXTextToken*>(textCopy.get())->TokenText, u"w");
  EXPECT_EQ(std::unique_ptr<TKLXToken>(TKLXEofToken().Clone())->TokenType, ttEOF);
}

// A parser class for the registration test alone, so entries can be added and removed without
// touching the real parsers. It can use the plain lexer, which throws when asked for a token,
// because its Parse never reads the stream.
class DummyParser : public TKLXParser {
  ORV_CLASS(DummyParser, TKLXParser)

 public:
  DummyParser() : TKLXParser(new TKLXLex) {}
  std::unique_ptr<TKLXParsedTextList> Parse(TStream*, TKLXGraphicErrorEvent, TKLXGetVariableEvent,
                                            TKLXEmbdControlEvent, TKLXRepeatEvent) override {
    return std::make_unique<TKLXParsedTextList>(nullptr);
  }
  TClass GetLexClass() const override { return TKLXLex::StaticClass(); }
};
ORV_CLASS_IMPL(DummyParser, TKLXParser)

std::vector<std::string> Extensions() {
  // Copies the strings, so a snapshot taken before a change can be compared with the list after
  // it.
  std::vector<std::string> out;
  for (const auto& e : TextParserList()) out.push_back(e->Extensions);
  return out;
}

TEST(KLXTextParserListTest, StartUpRegistersTheParsersInOrderWithTxtAsDefault) {
  const auto& list = TextParserList();
  // Stops the test when the list is too short for the indexing below; further entries after the
  // first four are allowed.
  ASSERT_GE(list.size(), 4u);
  const struct {
    const char* extensions;
    TClass parser;
    bool isDefault;
  } expected[] = {{"CSV", TKLXCSVParser::StaticClass(), false},
                  {"DBF", TKLXDBFParser::StaticClass(), false},
                  {"XML", TKLXSimpleXMLParser::StaticClass(), false},
                  {"TXT", TKLXPlainTextParser::StaticClass(), true}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(list[i]->Extensions, expected[i].extensions);
    EXPECT_EQ(list[i]->ParserClass, expected[i].parser);
    EXPECT_EQ(list[i]->IsDefault, expected[i].isDefault);
  }
  int defaults = 0;
  // The flag adds 0 or 1, so the sum counts defaults across the whole list, entries past the
  // fourth included.
  for (const auto& e : list) defaults += e->IsDefault;
  EXPECT_EQ(defaults, 1);
  // Each entry makes its parser through the class reference.
  for (size_t i = 0; i < 4; ++i) {
    std::unique_ptr<TObject> parser(list[i]->ParserClass->construct(nullptr));
    EXPECT_EQ(parser->ClassType(), expected[i].parser);
  }
}

TEST(KLXTextParserListTest, NewDefaultReplacesOldOneAndUnregisterRemovesFirstEntryOnly) {
  const size_t before = TextParserList().size();
  // Holds the extensions of every entry in order, not just the default's; the list must match it
  // again at the end.
  const auto oldDefault = Extensions();
  RegisterTextParser(DummyParser::StaticClass(), {"ONE", "TWO"}, true);
  RegisterTextParser(DummyParser::StaticClass(), {"THREE"}, false);
  ASSERT_EQ(TextParserList().size(), before + 2);
  // Extensions given in one call share one entry, joined by a semicolon, and the entry goes to the
  // end of the list.
  EXPECT_EQ(TextParserList()[before]->Extensions, "ONE;TWO");
  int defaults = 0;
  for (const auto& e : TextParserList()) defaults += e->IsDefault;
  // Registering a new default must clear the old flag, and the later call with false must leave
  // the new default alone.
  EXPECT_EQ(defaults, 1);
  EXPECT_TRUE(TextParserList()[before]->IsDefault);

  UnregisterTextParser(DummyParser::StaticClass());
  // Both entries have the same class, so this shows that one call removes the earlier one,
  // "ONE;TWO", and keeps the other.
  EXPECT_EQ(TextParserList().back()->Extensions, "THREE");
  UnregisterTextParser(DummyParser::StaticClass());
  UnregisterTextParser(DummyParser::StaticClass());  // not registered: nothing happens
  EXPECT_EQ(Extensions(), oldDefault);
  // Restore the start-up default for the other tests.
  for (const auto& e : TextParserList()) const_cast<TKLXTextParserEntry&>(*e).IsDefault = e->Extensions == "TXT";
}

}  // namespace

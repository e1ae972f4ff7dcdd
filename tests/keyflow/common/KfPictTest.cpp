// The picture-mask matcher.
#include "keyflow/common/KfPict.h"

#include <gtest/gtest.h>

namespace {

// Runs picture masks against inputs and checks both the result code and the text afterwards, since
// Picture takes its text by reference and may rewrite it. It changes the case of letters and can
// put in literal characters of the mask. A mask with a syntax error answers prSyntax and leaves
// the text alone. IsValidInput and IsValid are checked as the looser and the stricter question
// about the same mask.
struct Case {
  const char16_t* pic;
  String input;
  bool autoFill;
  TkfPicResult result;
  String output;  // the text afterwards
};

TEST(KfPict, Matches) {
  // With "###-####", "555" gains the dash only under autoFill, but a typed blank turns into the
  // dash either way. An input that fails may still come back changed: "a1c" against "&&&" returns
  // "A1c", its first letter already raised when the digit is refused. "*3#" wants exactly three
  // digits, while "*#" takes a run of them.
  const Case cases[] = {
      {u"###", u"", false, prEmpty, u""},
      {u"###", u"12", false, prIncomplete, u"12"},
      {u"###", u"123", false, prComplete, u"123"},
      {u"###", u"1234", false, prError, u"1234"},
      {u"###", u"12a", false, prError, u"12a"},
      {u"&&&", u"abc", false, prComplete, u"ABC"},
      {u"&&&", u"a1c", false, prError, u"A1c"},
      {u"~~", u"AB", false, prComplete, u"ab"},
      {u"!@", u"xy", false, prComplete, u"Xy"},
      {u"###-####", u"555", true, prIncomplete, u"555-"},
      {u"###-####", u"555", false, prIncomplete, u"555"},
      {u"###-####", u"555 ", false, prIncomplete, u"555-"},
      {u"###-####", u"555 1", false, prError, u"555 1"},
      {u"###-####", u"555-1234", false, prComplete, u"555-1234"},
      {u"X#", u"x1", false, prComplete, u"X1"},
      {u"###[-##]", u"123", false, prComplete, u"123"},
      {u"###[-##]", u"123-", false, prIncomplete, u"123-"},
      {u"###[-##]", u"123-45", false, prComplete, u"123-45"},
      {u"*3#", u"12", false, prIncomplete, u"12"},
      {u"*3#", u"123", false, prComplete, u"123"},
      {u"*3#", u"1234", false, prError, u"1234"},
      {u"*#", u"123", false, prComplete, u"123"},
      {u"*#", u"12x", false, prError, u"12x"},
      {u"{#,?}{#,?}", u"1a", false, prComplete, u"1a"},
      // The first alternative that matches wins, so the longer one comes first.
      {u"Mrs,Mr", u"mrs", false, prComplete, u"Mrs"},
      {u"Mrs,Mr", u"mr", false, prComplete, u"Mr"},
      {u"Mr,Mrs", u"mrs", false, prError, u"Mrs"},
      {u"Mrs,Mr", u"Mx", false, prError, u"Mx"},
      {u";#;*", u"#*", false, prComplete, u"#*"},
      // A brace group that needs a character is not passed over at the end of
      // the text; one with an alternative of optional parts only is.
      {u"#{#,?}", u"1", false, prIncomplete, u"1"},
      {u"#{[#],?}", u"1", false, prComplete, u"1"},
      {u"?", String(1, Char(128)), false, prError, String(1, Char(128))},
      {u"?", String(1, Char(129)), false, prComplete, String(1, Char(129))},
      {u"&", S("ä"), false, prComplete, S("Ä")},
      {u"{##}:##", u"12", true, prIncomplete, u"12:"},
  };
  for (const auto& c : cases) {
    TkfPictureValidator v(c.pic, c.autoFill);
    // Picture may rewrite its argument, so it works on a copy and the failure message shows the
    // input as given.
    String text = c.input;
    EXPECT_EQ(v.Picture(text, c.autoFill), c.result) << StringToUtf8(c.pic) << " / " << StringToUtf8(c.input);
    EXPECT_EQ(text, c.output) << StringToUtf8(c.pic) << " / " << StringToUtf8(c.input);
  }
}

TEST(KfPict, SyntaxErrors) {
  // True marks a picture that must be refused. A semicolon makes the next character literal, so
  // "##;*" and ";[" are accepted, while "##;" has nothing left to escape. The 300 nested braces
  // are balanced and fail only for their depth.
  const std::pair<String, bool> pictures[] = {
      {u"", true},     {u"##;", true},    {u"#*", true},        {u"*", true},      {u"[#", true},
      {u"{#}}", true}, {u"##;*", false},  {u"[#]{#}", false},   {u"*[#]", false},  {u";[", false},
      {String(300, u'{') + u"#" + String(300, u'}'), true},  // deeper than the level stack
  };
  for (const auto& [pic, bad] : pictures) {
    TkfPictureValidator v(pic, false);
    EXPECT_EQ(v.isSyntaxError(), bad) << StringToUtf8(pic);
    String text = u"1";
    if (bad) {
      EXPECT_EQ(v.Picture(text, false), prSyntax) << StringToUtf8(pic);
      EXPECT_EQ(text, u"1");
    }
  }
}

TEST(KfPict, ValidityChecks) {
  TkfPictureValidator v(u"###-####", true);
  String s = u"555";
  EXPECT_TRUE(v.IsValidInput(s, false));
  // An incomplete text counts as valid input, and with false as the second argument the filled-in
  // dash is written back; with true the caller's text stays "555".
  EXPECT_EQ(s, u"555-");
  s = u"555";
  EXPECT_TRUE(v.IsValidInput(s, true));
  EXPECT_EQ(s, u"555");
  s = u"55a";
  EXPECT_FALSE(v.IsValidInput(s, false));
  // IsValid wants the finished text, so "555" fails here although IsValidInput took it, yet an
  // empty text passes.
  EXPECT_FALSE(v.IsValid(u"555"));
  EXPECT_TRUE(v.IsValid(u"555-1234"));
  EXPECT_TRUE(v.IsValid(u""));
  // Reused for any number of calls.
  s = u"555-1234";
  EXPECT_EQ(v.Picture(s, false), prComplete);
}

}  // namespace

// The wizard's message routines: replacement, placeholders and the dialogs.
#include "wizard/xMessages.h"

#include <gtest/gtest.h>

#include "tests/wizard/WizardTestSupport.h"

using namespace wizard_test;

namespace {

// Runs the text replacement over a table of inputs and expected results, and sends the two dialog
// routines to a TDialogLog, which records captions, texts and buttons for the checks. The dialogs'
// placeholders and the replacement table share the [LF] mark, which matches in either letter case
// when case is ignored.
TEST(ReplaceText, Cases) {
  struct Case {
    String source, search, replace;
    // 0 replaces every match, a positive number stops after that many, a negative one leaves the
    // text alone. With 2, "xxx" turns its first two x into "xx" and keeps the third, giving five.
    int count;
    bool caseSensitive;
    String result;
  } cases[] = {
      {u"a[LF]b[lf]c", u"[LF]", u"\r\n", 0, false, u"a\r\nb\r\nc"},
      {u"a[LF]b[lf]c", u"[LF]", u"\r\n", 0, true, u"a\r\nb[lf]c"},
      {u"axb", u"x", u"xx", 0, true, u"axxb"},
      {u"xxx", u"x", u"xx", 2, true, u"xxxxx"},
      {u"a|b", u"|", u"||", 0, true, u"a||b"},  // would never end when searched from the start again
      {u"a|||b", u"b", u"c", 0, true, u"a|||c"},
      {u"abc", u"", u"x", 0, true, u"abc"},
      {u"", u"a", u"x", 0, true, u""},
      {u"aaa", u"a", u"b", -1, true, u"aaa"},
      {u"aXa", u"x", u"", 0, false, u"aa"},
      // Each search starts from the beginning: what a removal brings together is found again.
      {u"aaaa", u"aa", u"a", 0, true, u"a"},
      {u"aaaa", u"aa", u"a", 1, true, u"aaa"},
      {u"xAAAAy", u"aa", u"a", 0, false, u"xay"},
      {u"abab", u"ba", u"", 0, true, u"ab"},
      // A replacement holding the search text in another letter case is not searched again.
      {u"ab", u"A", u"[a]", 0, false, u"[a]b"},
      {u"abab", u"ab", u"bab", 0, true, u"babbab"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StringToUtf8(ReplaceText(c.source, c.search, c.replace, c.count, c.caseSensitive)),
              StringToUtf8(c.result))
        << StringToUtf8(c.source) << " / " << StringToUtf8(c.search);
  }
}

TEST(ShowMeldung, PlaceholdersAndResult) {
  // The 6 is the answer given in place of a user; the call has to hand it back.
  TDialogLog log({6});
  EXPECT_EQ(ShowMeldung(u"Problem beim Verbinden mit dem SQL-Server \"[S]\"![LF][LF]", {u"SRV"}, mtWarning,
                        TMsgDlgButtons{mbYes, mbNo}),
            6);
  ASSERT_EQ(log.Shown().size(), 1u);
  EXPECT_EQ(log.Texts()[0], "Problem beim Verbinden mit dem SQL-Server \"SRV\"!\r\n\r\n");
  EXPECT_EQ(log.Shown()[0].Buttons, MsgDlgButtonBits(TMsgDlgButtons{mbYes, mbNo}));

  // Arguments fill the placeholders from left to right and are not searched themselves: the "[s]"
  // inside the first argument survives, and the surplus "d" is dropped.
  ShowMeldung(u"[s]-[S]-[s]", {u"a[s]", u"b", u"c", u"d"}, mtInformation, TMsgDlgButtons{mbOK});
  // With too few arguments, the leftover placeholder stays visible.
  ShowMeldung(u"[s] und [s]", {u"x"}, mtInformation, TMsgDlgButtons{mbOK});
  EXPECT_EQ(log.Texts()[1], "a[s]-b-c");
  EXPECT_EQ(log.Texts()[2], "x und [s]");
}

TEST(ShowTaskMeldung, TitleAndText) {
  TDialogLog log;
  EXPECT_EQ(ShowTaskMeldung(u"Verbindung zur Datenbank erfolgreich!", {}, u"Zeile 1<br>Zeile 2[LF]Zeile 3", u"",
                            u"", tiInformation, TCommonButtons{cbOK}, 1),
            1);
  ASSERT_EQ(log.Shown().size(), 1u);
  EXPECT_EQ(StringToUtf8(log.Shown()[0].Caption), "Information");
  // In this dialog [LF] becomes a lone \r, <br> passes through unchanged, and a blank line
  // separates title and text.
  EXPECT_EQ(log.Texts()[0], "Verbindung zur Datenbank erfolgreich!\r\n\r\nZeile 1<br>Zeile 2\rZeile 3");
  // Three icons have a title of their own; the other three share "Auswahl".
  for (auto [icon, title] : std::vector<std::pair<TTaskDialogIcon, const char*>>{
           {tiError, "Fehler"}, {tiWarning, "Warnung"}, {tiInformation, "Information"}, {tiQuestion, "Auswahl"},
           {tiBlank, "Auswahl"}, {tiShield, "Auswahl"}})
    EXPECT_EQ(StringToUtf8(TaskDialogTitle(icon)), title);
}

}  // namespace

// Formats of the Keyflow rich edit: styles, fonts and highlight of the
// selection, paragraph formats and numbering as the window reports them,
// the paste and undo questions, lengths in inches and centimetres, the font
// dialog, and the formats read back by other programs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "keyflow/richedit/kfdbrichedit.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/WinUser.h"
#include "tests/keyflow/richedit/KfRichEditTestSupport.h"
#include "tests/support/Office.h"
#include "tests/support/Services.h"

namespace fs = std::filesystem;

namespace {

// Each test builds a fresh control from a small piece of rich text, changes it through its
// setters, and reads the outcome back with window messages or from the rich text it writes, so the
// window is checked and not just the control's own memory. The case tables mostly run on one
// control, and a row may rely on what earlier rows left behind. Most setters act on the current
// selection, so a range or caret is set before them, and the character format helper moves that
// selection itself. The last test passes the written file to outside tools and searches their
// output.
class KfRichEditFormatTest : public KfRichEditTestBase {
 protected:
  // The default text puts "eins zwei drei" at positions 0 to 13, the paragraph break at 14 and
  // "vier" from 15 on. The ranges used in the tests count on these positions.
  TkfCustomRichEdit* Edit(const char* rtf = "{\\rtf1 eins zwei drei\\par vier}") {
    auto* edit = Make<TkfCustomRichEdit>();
    edit->SetBounds(10, 10, 360, 120);
    LoadRtf(edit, rtf);
    return edit;
  }
  // Selects the range first, because the message answers for the selection, and leaves it
  // selected. A test that needs another selection afterwards has to set it again.
  static CHARFORMAT2W CharFormat(TkfCustomRichEdit* edit, int from, int to) {
    SelectRange(edit, from, to);
    CHARFORMAT2W cf;
    SendMessage(edit->GetHandle(), EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
    return cf;
  }
  // The colour-table indexes of the highlights the rich text sets (0 is none).
  static std::vector<int> Highlights(const std::string& rtf) {
    std::vector<int> found;
    for (std::size_t at = rtf.find("\\highlight"); at != std::string::npos; at = rtf.find("\\highlight", at + 1)) {
      // A match counts only when an even number of backslashes stands before it. In \\highlight7
      // the match starts at the second backslash with one before it, so it is escaped text. In
      // x\\\highlight1 two stand before it, so it is a control word.
      std::size_t slashes = 0;
      while (at > slashes && rtf[at - slashes - 1] == '\\') ++slashes;
      // The control word is ten characters long with its backslash, so the number starts at offset
      // 10.
      if (slashes % 2 == 0) found.push_back(std::atoi(rtf.c_str() + at + 10));
    }
    return found;
  }
  // Answers for the paragraph that holds the selection and, unlike the character helper, doesn't
  // move it.
  static PARAFORMAT2 ParaFormat(TkfCustomRichEdit* edit) {
    PARAFORMAT2 pf;
    SendMessage(edit->GetHandle(), EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf));
    return pf;
  }
};

// The text is "fett normal": 0 to 4 is the bold italic word and 5 to 11 the plain one.
TEST_F(KfRichEditFormatTest, StyleAttributesChangeOnlyTheirOwnBit) {
  auto* edit = Edit("{\\rtf1 {\\b\\i fett} normal}");
  struct Case {
    // A pointer to the setter lets one loop drive bold, italic and underline alike.
    void (TkfCustomRichEdit::*set)(bool);
    bool on;
    int from, to;
    DWORD effects;  // bold, italic and underline of the range afterwards
  };
  // The rows build on each other. "fett" starts bold and italic, gains underline, loses italic,
  // then loses bold, so only underline is left after the fourth row. Reordering them changes the
  // expected effects.
  const Case cases[] = {
      {&TkfCustomRichEdit::SetBold, true, 0, 4, CFE_BOLD | CFE_ITALIC},  // already bold stays bold
      {&TkfCustomRichEdit::SetUnderline, true, 0, 4, CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE},
      {&TkfCustomRichEdit::SetItalic, false, 0, 4, CFE_BOLD | CFE_UNDERLINE},
      {&TkfCustomRichEdit::SetBold, false, 0, 4, CFE_UNDERLINE},
      {&TkfCustomRichEdit::SetItalic, true, 5, 11, CFE_ITALIC},
  };
  for (const Case& c : cases) {
    SelectRange(edit, c.from, c.to);
    (edit->*c.set)(c.on);
    const CHARFORMAT2W cf = CharFormat(edit, c.from, c.to);
    EXPECT_EQ(cf.dwEffects & (CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE), c.effects) << c.from;
  }
  // Setting a font leaves the colour alone when none is given.
  SelectRange(edit, 5, 11);
  // This call sets strikeout and red so that the next one has something to clear and something to
  // keep. TColor holds red in the low byte, so 0x0000FF is red.
  edit->SetRichEditFontAttributes(u"Courier New", 14, TFontStyles{fsStrikeOut}, static_cast<TColor>(0x0000FF));
  edit->SetRichEditFontAttributes(u"A name longer than thirty-one characters", 9, TFontStyles{}, clNone);
  CHARFORMAT2W cf = CharFormat(edit, 5, 11);
  // The face name field holds 32 characters with its terminator, so 31 of the long name are kept.
  EXPECT_EQ(String(cf.szFaceName), u"A name longer than thirty-one c");
  // Heights are in twips, 20 to the point: 9 points give 180.
  EXPECT_EQ(cf.yHeight, 9 * 20);
  // The empty style set clears the strikeout just set and also the italic left by the last table
  // row. It replaces the styles and adds nothing to them.
  EXPECT_EQ(cf.dwEffects & (CFE_STRIKEOUT | CFE_ITALIC), 0u);
  EXPECT_EQ(cf.crTextColor, 0x0000FFu);
}

TEST_F(KfRichEditFormatTest, CharacterSetOfAFaceComesFromTheScreenFonts) {
  auto* edit = Edit();
  constexpr int kEastEurope = 238;
  // The control gets a character set of its own so that an answer taken from it can be told from
  // one found by looking up the face.
  edit->GetFont()->SetCharset(kEastEurope);
  struct Case {
    const char16_t* face;
    bool byName;  // the switch that skips the enumeration
    bool own;     // the control's own character set answers
  };
  const Case cases[] = {
      {u"DejaVu Sans", false, false},
      {u"No Such Face Anywhere", false, true},
      {u"DejaVu Sans", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.face));
    // Set on every pass, so no row inherits the switch from the row before.
    edit->Patch[kfrpCharsetByName] = c.byName;
    const int charset = edit->GetCharSetOfFontName(c.face);
    // The set reported for an installed face depends on the machine's fonts, so that branch
    // accepts any value from 0 to 255 except the control's own.
    if (c.own) EXPECT_EQ(charset, kEastEurope);
    else EXPECT_TRUE(charset >= 0 && charset < 256 && charset != kEastEurope) << charset;
  }
}

TEST_F(KfRichEditFormatTest, HighlightIsSetReadAndRemoved) {
  auto* edit = Edit("{\\rtf1 eins zwei}");
  // Positions 5 to 9 are "zwei".
  SelectRange(edit, 5, 9);
  edit->SetTextBackgroundColor(static_cast<TColor>(0x00FFFF));
  // Setting the highlight drops the selection, which is why the range is selected again before the
  // colour is read.
  EXPECT_EQ(edit->GetSelLength(), 0);
  SelectRange(edit, 5, 9);
  EXPECT_EQ(edit->GetTextBackgroundColor(), static_cast<TColor>(0x00FFFF));
  // The list follows the order of the text: 0 for the part before the word, then entry 1 of the
  // colour table for the word.
  EXPECT_EQ(Highlights(edit->GetRTFText()), (std::vector<int>{0, 1})) << edit->GetRTFText();

  edit->SelectAll();
  // A colour of -1 takes the highlight away. The text itself must come through unchanged.
  edit->SetTextBackgroundColor(static_cast<TColor>(-1));
  EXPECT_EQ(Highlights(edit->GetRTFText()), std::vector<int>{0}) << edit->GetRTFText();
  EXPECT_EQ(Plain(edit), u"eins zwei");

  // The first version has no background colour: the window's colour answers.
  edit->SetRichEditVersion(1);
  edit->SetColor(clWhite);
  EXPECT_EQ(edit->GetTextBackgroundColor(), static_cast<TColor>(ColorToRGB(clWhite)));
}

TEST_F(KfRichEditFormatTest, UpdateHighlightRemovesOnlyControlWords) {
  struct Case {
    const char* rtf;
    const char16_t* text;
  };
  // The blank after a control word ends the word and isn't text, which is why the first row
  // expects "Wortdanach" with no gap.
  const Case cases[] = {
      {"{\\rtf1{\\colortbl;\\red255\\green255\\blue0;}\\highlight1 Wort\\highlight0 danach}", u"Wortdanach"},
      // The word itself in the text, escaped as "\\highlight", stays text.
      {"{\\rtf1{\\colortbl;\\red255\\green255\\blue0;}a \\\\highlight7 b {\\highlight1 c}}", u"a \\highlight7 b c"},
      // An escaped backslash before a real control word.
      {"{\\rtf1{\\colortbl;\\red255\\green255\\blue0;}x\\\\\\highlight1 y}", u"x\\y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rtf);
    // Each row gets a new control, so no highlight or colour table carries over.
    auto* edit = Edit(c.rtf);
    edit->SelectAll();
    edit->UpdateHighlight();
    EXPECT_EQ(Plain(edit), c.text);
    EXPECT_EQ(Highlights(edit->GetRTFText()), std::vector<int>{0}) << edit->GetRTFText();
    edit->SelectAll();
    // The end of 100 lies past the longest text here, so the whole text is covered.
    EXPECT_EQ(CharFormat(edit, 0, 100).crBackColor, 0u);
  }
}

TEST_F(KfRichEditFormatTest, ParagraphFormatsReachTheWindow) {
  auto* edit = Edit();
  // Forty stops at steps of 100, eight more than the 32 a paragraph format can hold.
  const int tabs[40] = {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200, 1300, 1400,
                        1500, 1600, 1700, 1800, 1900, 2000, 2100, 2200, 2300, 2400, 2500, 2600, 2700, 2800,
                        2900, 3000, 3100, 3200, 3300, 3400, 3500, 3600, 3700, 3800, 3900, 4000};
  // The fields down to tabCount are passed to the setter. Those from wAlignment on are what the
  // window must report afterwards.
  struct Case {
    TkfRichEditParaOptions options;
    const char16_t* alignment;
    int indents[3];  // left, right, first line
    int spacing[4];  // before, after, line spacing, rule
    int tabCount;
    WORD wAlignment;
    LONG offset, right, start;
    LONG before, after, lineSpacing;
    BYTE rule;
    SHORT tabsKept;
  };
  // All rows act on the same paragraph, so the expected values add up: the left indent of 360 from
  // the fifth row is still expected in the last. Alignment names are matched with their case, and
  // "left" ends up centred. Spacing rules 1 and 2 ignore the 999 and give 30 and 40 under rule 5,
  // which counts twentieths of a line: 1.5 and 2 lines. Rule 4 passes its 300 through.
  const Case cases[] = {
      {{rpoAlignment}, u"Left", {}, {}, 0, PFA_LEFT, 0, 0, 0, 0, 0, 0, 0, 0},
      {{rpoAlignment}, u"Right", {}, {}, 0, PFA_RIGHT, 0, 0, 0, 0, 0, 0, 0, 0},
      {{rpoAlignment}, u"Justify", {}, {}, 0, PFA_JUSTIFY, 0, 0, 0, 0, 0, 0, 0, 0},
      {{rpoAlignment}, u"left", {}, {}, 0, PFA_CENTER, 0, 0, 0, 0, 0, 0, 0, 0},
      {{rpoLeftIndent, rpoRightIndent, rpoFirstLineIndent}, u"", {360, 720, 180}, {}, 0, PFA_CENTER, 360, 720, 180,
       0, 0, 0, 0, 0},
      // Only the parts named change.
      {{rpoRightIndent, rpoSpaceBefore, rpoSpaceAfter}, u"Left", {1, 100, 1}, {120, 240}, 0, PFA_CENTER, 360, 100,
       180, 120, 240, 0, 0, 0},
      {{rpoLineSpacing}, u"", {}, {0, 0, 999, 1}, 0, PFA_CENTER, 360, 100, 180, 120, 240, 30, 5, 0},
      {{rpoLineSpacing}, u"", {}, {0, 0, 999, 2}, 0, PFA_CENTER, 360, 100, 180, 120, 240, 40, 5, 0},
      {{rpoLineSpacing}, u"", {}, {0, 0, 300, 4}, 0, PFA_CENTER, 360, 100, 180, 120, 240, 300, 4, 0},
      {{rpoTabs}, u"", {}, {}, 40, PFA_CENTER, 360, 100, 180, 120, 240, 300, 4, 32},
      {{rpoTabs}, u"", {}, {}, -3, PFA_CENTER, 360, 100, 180, 120, 240, 300, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.alignment) + " " + std::to_string(c.wAlignment) + " " + std::to_string(c.tabCount));
    // A caret inside the first paragraph is enough, since paragraph formats apply to the whole
    // paragraph.
    edit->SetSelStart(2);
    edit->SetParaFormat(c.options, c.alignment, false, c.indents[0], c.indents[1], c.indents[2], c.tabCount, tabs,
                        c.spacing[0], c.spacing[1], c.spacing[2], c.spacing[3]);
    const PARAFORMAT2 pf = ParaFormat(edit);
    EXPECT_EQ(pf.wAlignment, c.wAlignment);
    EXPECT_EQ(pf.dxOffset, c.offset);
    EXPECT_EQ(pf.dxRightIndent, c.right);
    EXPECT_EQ(pf.dxStartIndent, c.start);
    EXPECT_EQ(pf.dySpaceBefore, c.before);
    EXPECT_EQ(pf.dySpaceAfter, c.after);
    EXPECT_EQ(pf.dyLineSpacing, c.lineSpacing);
    EXPECT_EQ(pf.bLineSpacingRule, c.rule);
    // Forty stops are cut to 32 and a count of -3 gives none.
    EXPECT_EQ(pf.cTabCount, c.tabsKept);
    if (c.tabsKept > 0) {
      // Index 31 is the last stop kept, the 32nd of the steps of 100.
      EXPECT_EQ(pf.rgxTabs[31], 3200);
    }
  }
  // Starting at -1, a value no indent here takes, shows that the getter wrote all three.
  int left = -1, right = -1, first = -1;
  edit->GetParaIndent(left, right, first);
  EXPECT_EQ(left, 360);
  EXPECT_EQ(right, 100);
  EXPECT_EQ(first, 180);
  // The other paragraph was never selected.
  SelectRange(edit, 16, 16);
  // Position 16 is inside "vier", the second paragraph.
  EXPECT_EQ(ParaFormat(edit).dxOffset, 0);

  // The short record of the first version carries no spacing.
  edit->SetRichEditVersion(1);
  // With a tab count of 0 and no tab option, no tab array is needed.
  edit->SetParaFormat({rpoSpaceBefore}, u"", false, 0, 0, 0, 0, nullptr, 480, 0, 0, 0);
  EXPECT_EQ(ParaFormat(edit).dySpaceBefore, 0);
  TkfParaFormat2 read;
  edit->GetParaFormat(read);
  // 156 bytes is the short record: 28 bytes of header, indents and counts, plus 32 tab stops of 4
  // bytes.
  EXPECT_EQ(read.cbSize, 156u);
}

// Runs the same steps on a plain control and on the database one, which differ in the sign put
// after the number: a parenthesis for the first, a period for the second.
TEST_F(KfRichEditFormatTest, NumberingStartsListsAndBulletsIndent) {
  auto* edit = Edit();
  auto* db = CreateComponent<TkfDBRichEdit>(FForm);
  db->SetParent(FForm);
  db->SetBounds(10, 150, 300, 60);
  LoadRtf(db, "{\\rtf1 eins\\par zwei}");
  struct Case {
    TkfCustomRichEdit* edit;
    WORD style;
  };
  for (const Case& c : {Case{edit, PFNS_PAREN}, Case{db, PFNS_PERIOD}}) {
    SCOPED_TRACE(c.style);
    c.edit->SetSelStart(1);
    // The indent has to start at 0, since the check below is that numbering raises it to 360
    // twips, a quarter inch, by itself.
    ASSERT_EQ(c.edit->GetBulletIndent(), 0);
    c.edit->SetNumbering(renArabic);
    EXPECT_EQ(c.edit->GetBulletIndent(), 360);
    PARAFORMAT2 pf = ParaFormat(c.edit);
    EXPECT_EQ(pf.wNumbering, PFN_ARABIC);
    EXPECT_EQ(pf.wNumberingStart, 1);
    EXPECT_EQ(pf.wNumberingStyle, c.style);
    EXPECT_EQ(pf.dxOffset, 360);
    EXPECT_EQ(c.edit->GetNumbering(), renArabic);

    // From one numbered kind to another.
    c.edit->SetNumbering(renUpperRoman);
    // Changing the kind of number must not add the indent a second time.
    EXPECT_EQ(ParaFormat(c.edit).wNumbering, PFN_UCROMAN);
    EXPECT_EQ(ParaFormat(c.edit).dxOffset, 360);

    c.edit->SetNumbering(renNone);
    pf = ParaFormat(c.edit);
    EXPECT_EQ(pf.wNumbering, 0);
    // Turning numbering off also takes back the indent it brought.
    EXPECT_EQ(pf.dxOffset, 0);
    EXPECT_EQ(c.edit->GetNumbering(), renNone);
  }

  // Bullets: the indent, and a changed indent applied at once.
  auto* bullets = Edit();
  bullets->SetSelStart(1);
  bullets->SetBullet(true);
  EXPECT_EQ(ParaFormat(bullets).wNumbering, PFN_BULLET);
  // Bullets get 720 twips, half an inch, where numbers got 360.
  EXPECT_EQ(ParaFormat(bullets).dxOffset, 720);
  // A negative indent is raised to 0.
  bullets->SetBulletIndent(-5);
  EXPECT_EQ(bullets->GetBulletIndent(), 0);
  bullets->SetBulletIndent(500);
  // Bullets are already on, so the new indent has to reach the window without switching them on
  // again.
  EXPECT_EQ(ParaFormat(bullets).dxOffset, 500);
  bullets->SetBullet(false);
  EXPECT_EQ(bullets->GetNumbering(), renNone);

  // The first version knows no numbering.
  auto* old = Edit();
  old->SetRichEditVersion(1);
  // The call is ignored without an error: the window and the getter both report no numbering.
  old->SetNumbering(renArabic);
  EXPECT_EQ(ParaFormat(old).wNumbering, 0);
  EXPECT_EQ(old->GetNumbering(), renNone);
}

TEST_F(KfRichEditFormatTest, EditCommandsAnswerFromWindowAndClipboard) {
  auto* edit = Edit("{\\rtf1 eins}");
  EXPECT_FALSE(edit->CanUndo());
  // With nothing selected there is nothing to cut. The answer turns true once a range is selected.
  EXPECT_FALSE(edit->CanCut());
  EXPECT_FALSE(edit->CanFindNext());
  SelectRange(edit, 0, 4);
  EXPECT_TRUE(edit->CanCut());
  edit->SetBold(true);
  EXPECT_TRUE(edit->CanUndo());
  edit->Undo();
  // Reading the format selects the range again. That must not count as an edit, or the redo asked
  // for next would be gone.
  EXPECT_FALSE(CharFormat(edit, 0, 4).dwEffects & CFE_BOLD);
  EXPECT_TRUE(edit->CanRedo());
  edit->Redo();
  EXPECT_TRUE(CharFormat(edit, 0, 4).dwEffects & CFE_BOLD);
  // A remembered search text is all that finding the next match asks for. It need not occur in the
  // document.
  edit->LastSearchText = u"x";
  EXPECT_TRUE(edit->CanFindNext());

  struct Case {
    std::vector<UINT> formats;
    bool readOnly;
    bool answer;
  };
  // A bitmap alone can't be pasted and also blocks text lying beside it, but a metafile of either
  // kind next to it makes the answer true again.
  const Case cases[] = {
      {{CF_UNICODETEXT}, false, true},
      {{CF_UNICODETEXT}, true, true},  // read-only does not matter for the question
      {{CF_BITMAP}, false, false},
      {{CF_UNICODETEXT, CF_BITMAP}, false, false},
      {{CF_BITMAP, CF_ENHMETAFILE}, false, true},
      {{CF_METAFILEPICT, CF_BITMAP}, false, true},
      {{}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formats.size());
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Emptying first keeps the formats of the previous row out of this one.
    EmptyClipboard();
    for (UINT f : c.formats) {
      HGLOBAL block = GlobalAlloc(GHND, 4);
      if (f == CF_UNICODETEXT) std::memcpy(GlobalLock(block), u"ab", 4), GlobalUnlock(block);
      // From here the clipboard owns the block, so the test doesn't free it.
      SetClipboardData(f, block);
    }
    // The question is asked with the clipboard closed again.
    CloseClipboard();
    edit->SetReadOnly(c.readOnly);
    EXPECT_EQ(edit->CanPaste(), c.answer);
    EXPECT_EQ(edit->GetReadOnly(), c.readOnly);
  }
}

TEST_F(KfRichEditFormatTest, LengthsConvertInInchesAndCentimetres) {
  auto* edit = Edit();
  // In "1.5" or "1,5" the second character is the separator.
  const String dp = FloatToStr(1.5).substr(1, 1);  // the locale's decimal separator
  // Lets the tables be written with a point and still match the locale's way of writing and
  // reading numbers.
  const auto num = [&](const char* text) {
    String s = Utf8ToString(text);
    for (Char& ch : s)
      if (ch == u'.') ch = dp[0];
    return s;
  };
  struct Case {
    TkfMeasurementUnits units;
    const char* text;
    int twips;
  };
  // An inch is 1440 twips and a centimetre 1440 / 2.54 = 566.93. Fractions are cut towards zero: 1
  // cm gives 566, 2 cm 1133 and -5 cm, which is -2834.6, gives -2834. A bare number takes the
  // editor's unit, so 5.08 in centimetres is two inches, 2880.
  const Case toTwips[] = {
      {muInches, "1''", 1440},    {muInches, "1.15''", 1656}, {muInches, "-0.5''", -720},
      {muCentimeters, "1 cm", 566}, {muCentimeters, "2.54 cm", 1440}, {muCentimeters, "3CM", 1700},
      {muCentimeters, "5.08", 2880},
      // The unit typed counts, whatever the editor's unit.
      {muInches, "2 cm", 1133},     {muInches, "-5 cm", -2834},   {muInches, "10 mm", 566},
      {muInches, "72 pt", 1440},    {muInches, "1.5 In", 2160},   {muCentimeters, "1 in", 1440},
      {muCentimeters, "1''", 1440}, {muCentimeters, "2cm ", 1133}, {muCentimeters, "1\"", 1440},
  };
  for (const Case& c : toTwips) {
    edit->SetMeasurementUnits(c.units);
    EXPECT_EQ(edit->UnitStrToTwips(num(c.text)), c.twips) << c.text;
  }
  // None of these has a number to convert, and a unit alone doesn't count as zero.
  for (const char* bad : {"", "cm", "''", "x cm"}) {
    edit->SetMeasurementUnits(muCentimeters);
    EXPECT_THROW(edit->UnitStrToTwips(Utf8ToString(bad)), EConvertError) << bad;
  }

  struct Back {
    TkfMeasurementUnits units;
    int twips;
    double value;
  };
  // Results are rounded to two decimals: 567 twips are 1.0001 cm and come back as 1.0.
  const Back toUnits[] = {
      {muInches, 1440, 1.0}, {muInches, 720, 0.5}, {muInches, 180, 0.12},  // 0.125 rounds to even
      {muCentimeters, 1440, 2.54}, {muCentimeters, 567, 1.0}, {muCentimeters, -720, -1.27},
  };
  for (const Back& b : toUnits) {
    edit->SetMeasurementUnits(b.units);
    EXPECT_DOUBLE_EQ(edit->TwipsToUnits(b.twips), b.value) << b.twips;
  }

  struct Rounded {
    TkfMeasurementUnits units;
    double value;
    int intervals;
    const char* text;
  };
  // With 8 intervals 1.05 inches goes on to the next eighth, 9 / 8 = 1.125, and the negative value
  // mirrors it. A count of 0 uses a default for the unit, which gives eighths for inches: 0.3
  // becomes 3 / 8 = 0.375. The last row shows that the text stops at three decimals.
  const Rounded rounded[] = {
      {muInches, 1.05, 8, "1.125''"}, {muInches, 1.0, 8, "1''"},   {muInches, -1.05, 8, "-1.125''"},
      {muInches, 0.3, 0, "0.375''"},   {muCentimeters, 1.0, 0, "1 cm"}, {muCentimeters, 1.26, 0, "1.25 cm"},
      {muInches, 1.2345, 5000, "1.234''"},
  };
  for (const Rounded& r : rounded) {
    edit->SetMeasurementUnits(r.units);
    EXPECT_EQ(edit->RoundedFormatUnitStr(r.value, r.intervals), num(r.text)) << r.text;
  }
  edit->SetMeasurementUnits(muCentimeters);
  EXPECT_EQ(edit->FormatUnitStr(2.5), num("2.5 cm"));
  // The round trip loses nothing here: 1440 twips become 2.54, then text, then 1440 again.
  EXPECT_EQ(edit->UnitStrToTwips(edit->FormatUnitStr(edit->TwipsToUnits(1440))), 1440);
}

TEST_F(KfRichEditFormatTest, FontDialogAppliesTheChoiceButNotAnUnchangedColour) {
  // Entry 1 of the colour table is red and 2 is blue, as the empty entry before the first
  // semicolon is number 0. "rot" fills 0 to 3 and "blau" 3 to 7.
  auto* edit = Edit("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}{\\cf1 rot}{\\cf2 blau}}");
  // Starts as true so that an answerer that never ran would fail the check below.
  bool wysiwyg = true;
  // Stands in for the user while the dialog is open: it notes the options, ticks bold, enters size
  // 16 and answers OK.
  SetModalAnswerer([&](const TModalRequest& r) {
    wysiwyg = edit->GetFontDialog()->GetOptions().Contains(fdWysiwyg);
    auto* form = dynamic_cast<TForm*>(FindControl(r.Window));
    // A window that is no form is cancelled, so the call returns even then.
    if (!form) return static_cast<int>(mrCancel);
    dynamic_cast<TCheckBox*>(form->FindComponent(u"BoldCheck"))->SetChecked(true);
    dynamic_cast<TComboBox*>(form->FindComponent(u"SizeCombo"))->SetText(u"16");
    return static_cast<int>(mrOk);
  });
  // The selection spans both colours, so writing back any single colour would spoil one of the
  // words.
  SelectRange(edit, 0, 7);
  edit->ExecuteFontDialog();
  EXPECT_FALSE(wysiwyg);
  const CHARFORMAT2W red = CharFormat(edit, 0, 3);
  EXPECT_TRUE(red.dwEffects & CFE_BOLD);
  EXPECT_EQ(red.yHeight, 16 * 20);
  EXPECT_EQ(red.crTextColor, 0x0000FFu);
  // Blue sits in the high byte of the colour value.
  EXPECT_EQ(CharFormat(edit, 3, 7).crTextColor, 0xFF0000u);
}

// ---- rich text for other programs

std::string Shell(const std::string& command) {
  std::string out;
  // Error output is thrown away and the exit status isn't looked at, so callers judge a command by
  // what it printed. Empty text can mean a failed start, a failed command or no output.
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return out;
  std::array<char, 4096> buf{};
  while (std::size_t n = fread(buf.data(), 1, buf.size(), pipe)) out.append(buf.data(), n);
  pclose(pipe);
  return out;
}

// The shell prints where a command is found, or nothing when there is none.
bool HaveTool(const std::string& name) { return !Shell("command -v " + name).empty(); }

TEST_F(KfRichEditFormatTest, OtherProgramsReadTheFormats) {
  if (!HaveTool("soffice") || !HaveTool("unrtf")) {
    // On a build server a missing tool fails the test. Elsewhere it is skipped.
    ASSERT_EQ(std::getenv("CI"), nullptr) << "LibreOffice Writer and unrtf are declared packages";
    ORV_SKIP_WITHOUT_TOOL() << "soffice or unrtf is not installed";
  }
  // "Titel" is at 0 to 5, "Punkt" at 6 to 11 and "Text in Farbe" from 12 on, so 7 lies in the
  // second paragraph and 13 in the third.
  auto* edit = Edit("{\\rtf1 Titel\\par Punkt\\par Text in Farbe}");
  SelectRange(edit, 0, 5);
  edit->SetRichEditFontAttributes(u"Liberation Serif", 18, TFontStyles{fsBold, fsItalic}, static_cast<TColor>(0x0000FF));
  edit->SetParaFormat({rpoAlignment}, u"Center", false, 0, 0, 0, 0, nullptr, 0, 0, 0, 0);
  SelectRange(edit, 7, 7);
  edit->SetNumbering(renArabic);
  SelectRange(edit, 13, 26);
  edit->SetParaFormat({rpoLeftIndent, rpoFirstLineIndent, rpoSpaceBefore}, u"Left", false, 0, 0, 1440, 0, nullptr,
                      240, 0, 0, 0);
  SelectRange(edit, 13, 17);
  edit->SetUnderline(true);

  // The process number in the name keeps runs at the same time out of each other's directory.
  const fs::path dir = fs::temp_directory_path() / ("orv-kfformat-" + std::to_string(getpid()));
  fs::create_directories(dir);
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before the tools open it.
  std::ofstream(dir / "formats.rtf", std::ios::binary) << edit->GetRTFText();

  const std::string text = Shell("unrtf --text '" + (dir / "formats.rtf").string() + "'");
  EXPECT_NE(text.find("Titel"), std::string::npos) << text;
  EXPECT_NE(text.find("Text in Farbe"), std::string::npos) << text;

  Shell("cd '" + dir.string() + "' && " + orv::test::OfficeCommand() + "--convert-to odt formats.rtf");
  // An odt file is a zip archive, and the styles searched for below are in its content.xml.
  const std::string xml = Shell("unzip -p '" + (dir / "formats.odt").string() + "' content.xml");
  // Removed before the assertion below, which would leave the test early and the directory behind.
  fs::remove_all(dir);
  ASSERT_FALSE(xml.empty());
  EXPECT_NE(xml.find("fo:font-weight=\"bold\""), std::string::npos);
  EXPECT_NE(xml.find("fo:font-style=\"italic\""), std::string::npos);
  EXPECT_NE(xml.find("fo:font-size=\"18pt\""), std::string::npos);
  // The same red as 0x0000FF above, now written with red first.
  EXPECT_NE(xml.find("fo:color=\"#ff0000\""), std::string::npos);
  EXPECT_NE(xml.find("fo:text-align=\"center\""), std::string::npos);
  EXPECT_NE(xml.find("style:text-underline-style=\"solid\""), std::string::npos);
  // The 1440 twips given as first line indent become the left margin: following lines are measured
  // from the first, and their offset is 0.
  EXPECT_NE(xml.find("fo:margin-left=\"1in\""), std::string::npos) << xml.substr(0, 4000);
  EXPECT_NE(xml.find("fo:margin-top=\"0.1665in\""), std::string::npos);
  EXPECT_NE(xml.find("<text:list"), std::string::npos);
}

}  // namespace

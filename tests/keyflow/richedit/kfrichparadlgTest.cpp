// The paragraph dialog answered by keys: the values it shows for a
// paragraph, what it writes back, the lengths it refuses before closing,
// the line-spacing rules, an editor of the first version, and alignments.
#include "keyflow/richedit/kfrichparadlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "keyflow/edits/kfdbcombobox.h"
#include "keyflow/richedit/kfrichedit.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/keyflow/richedit/KfRichEditTestSupport.h"

namespace {

// The decimal separator of the running locale in place of each ".".
String Num(const char* text) {
  String s = Utf8ToString(text);
  // The text of 1.5 is a digit, the separator and a digit, so index 1 holds the separator; where
  // that is a comma, "0.5''" becomes "0,5''".
  const Char dp = FloatToStr(1.5)[1];
  for (Char& c : s)
    if (c == u'.') c = dp;
  return s;
}

// Keys that replace the text of the edit they reach.
String Replace(const String& text) { return u"{HOME}+{END}{DEL}" + text; }

// Builds an editor from RTF, runs its paragraph dialog with played keys and reads the paragraph
// format back, so the tests compare what the control stores and not just what the dialog shows.
class KfRichParaDlgTest : public KfRichEditTestBase {
 protected:
  TkfCustomRichEdit* Edit(const char* rtf) {
    auto* edit = Make<TkfCustomRichEdit>();
    edit->SetBounds(10, 10, 360, 120);
    LoadRtf(edit, rtf);
    edit->SetSelStart(1);
    return edit;
  }
  // Runs the dialog; `answer` sees it before it shows and plays the keys.
  bool Run(TkfCustomRichEdit* edit, const std::function<void(TkfRichParagraphDialog*)>& answer) {
    // A modal window of another class is cancelled at once, so it cannot wait for input. For the
    // paragraph dialog mrNone gives no answer, and the played keys decide how it ends.
    SetModalAnswerer([&](const TModalRequest& r) {
      auto* form = dynamic_cast<TkfRichParagraphDialog*>(FindControl(r.Window));
      if (!form) return static_cast<int>(mrCancel);
      answer(form);
      return static_cast<int>(mrNone);
    });
    return kfExecuteRichParagraphDialog(edit);
  }
  // Asks the control itself by message; lengths come back in twips, 1440 to the inch.
  static PARAFORMAT2 ParaFormat(TkfCustomRichEdit* edit) {
    PARAFORMAT2 pf;
    SendMessage(edit->GetHandle(), EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf));
    return pf;
  }
};

TEST_F(KfRichParaDlgTest, ShowsTheParagraphAndWritesTheSameValuesBack) {
  struct Case {
    const char* rtf;
    TkfMeasurementUnits units;
    const char *left, *firstLine, *right, *before, *after, *at;
    int rule;
  };
  // The expected texts are the RTF twips converted and rounded to two places: 240 / 1440 is
  // 0.17'', and 340 / 1440 x 2.54 is 0.6 cm. A negative \sl is an exact height, rule 4; \sl300
  // with \slmult1 counts 240 per line and gives 1.25 lines, rule 5.
  const Case cases[] = {
      // A hanging first line shows as a negative first-line value.
      {"{\\rtf1\\pard\\li720\\fi-360\\ri1440\\sb240\\sa120 Absatz\\par}", muInches, "0.5''", "-0.25''", "1''",
       "0.17''", "0.08''", "", 0},
      {"{\\rtf1\\pard\\li567\\fi283\\sl-340\\slmult0 Absatz\\par}", muCentimeters, "1 cm", "0.5 cm", "0 cm", "0 cm",
       "0 cm", "0.6 cm", 4},
      {"{\\rtf1\\pard\\sl300\\slmult1 Absatz\\par}", muInches, "0''", "0''", "0''", "0''", "0''", "1.25", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rtf);
    auto* edit = Edit(c.rtf);
    edit->SetMeasurementUnits(c.units);
    const PARAFORMAT2 before = ParaFormat(edit);
    const bool ok = Run(edit, [&](TkfRichParagraphDialog* f) {
      EXPECT_EQ(f->LeftEdit->GetText(), Num(c.left));
      EXPECT_EQ(f->FirstLineEdit->GetText(), Num(c.firstLine));
      EXPECT_EQ(f->RightEdit->GetText(), Num(c.right));
      EXPECT_EQ(f->BeforeParagraphEdit->GetText(), Num(c.before));
      EXPECT_EQ(f->AfterParagraphEdit->GetText(), Num(c.after));
      EXPECT_EQ(f->WithinParagraphEdit->GetText(), Num(c.at));
      EXPECT_EQ(f->LineSpacingComboBox->GetItemIndex(), c.rule);
      EXPECT_EQ(f->AlignmentCombo->GetText(), u"Left");
      Play(u"{ENTER}");
    });
    EXPECT_TRUE(ok);
    const PARAFORMAT2 after = ParaFormat(edit);
    // Exact indents are compared for inches alone: 0.5'' leads back to 720, but 567 twips shows as
    // 1 cm, which is 566.9. The space before is not compared either, since 240 shows as 0.17'', or
    // 244.8 twips.
    if (c.units == muInches) {
      EXPECT_EQ(after.dxStartIndent, before.dxStartIndent);
      EXPECT_EQ(after.dxOffset, before.dxOffset);
      EXPECT_EQ(after.dxRightIndent, before.dxRightIndent);
    }
    EXPECT_EQ(after.bLineSpacingRule, before.bLineSpacingRule);
    // A multiple is stored in twentieths of a line, so 1.25 is exactly 25 and survives the trip
    // through text.
    if (c.rule == 5) {
      EXPECT_EQ(after.dyLineSpacing, before.dyLineSpacing);
    }
    EXPECT_EQ(after.wAlignment, PFA_LEFT);
  }
}

TEST_F(KfRichParaDlgTest, FirstLineAndLeftGiveStartAndOffset) {
  auto* edit = Edit("{\\rtf1 Absatz\\par}");
  // The focus starts on the alignment list: one Tab reaches the left indent, two more the
  // first-line value.
  EXPECT_TRUE(Run(edit, [](TkfRichParagraphDialog*) {
    Play(u"{TAB}" + Replace(u"1''") + u"{TAB}{TAB}" + Replace(u"-2''") + u"{ENTER}");
  }));
  const PARAFORMAT2 pf = ParaFormat(edit);
  // The start indent is where the first line begins, the left indent plus the first-line value:
  // 1440 - 2880 = -1440.
  EXPECT_EQ(pf.dxStartIndent, -1440);
  EXPECT_EQ(pf.dxOffset, 1440);
  // Escape makes the call return false and drops the 3 inches typed: the offset is still that of
  // the first run.
  EXPECT_FALSE(Run(edit, [](TkfRichParagraphDialog*) { Play(u"{TAB}" + Replace(u"3''") + u"{ESC}"); }));
  EXPECT_EQ(ParaFormat(edit).dxOffset, 1440);
}

TEST_F(KfRichParaDlgTest, LengthsWithoutANumberOrBeyondTheRangeKeepTheDialogOpen) {
  struct Case {
    const char* typed;
    bool refused;
    LONG start;  // the left indent written in the end
  };
  // The limit of 22 inches, 31680 twips, is itself accepted. Conversion cuts the fraction towards
  // zero: 2 cm is 1133.86 and gives 1133, -5 cm is -2834.6 and gives -2834. In the refused rows
  // 1440 comes from the inch typed afterwards.
  const Case cases[] = {
      {"22''", false, 31680}, {"22.01''", true, 1440}, {"-22.01''", true, 1440}, {"", true, 1440},
      {"cm", true, 1440},     {"''", true, 1440},       {"abc", true, 1440},
      // In an editor measuring in inches, the unit typed counts.
      {"2 cm", false, 1133},  {"-5 cm", false, -2834},  {"50 mm", false, 2834}, {"72 pt", false, 1440},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    auto* edit = Edit("{\\rtf1 Absatz\\par}");
    // A refused value leaves the focus on its edit: the next keys put 1 inch there.
    EXPECT_TRUE(Run(edit, [&](TkfRichParagraphDialog*) {
      Play(u"{TAB}" + Replace(Num(c.typed)) + u"{ENTER}");
      if (c.refused) Play(Replace(u"1''") + u"{ENTER}");
    }));
    EXPECT_EQ(ParaFormat(edit).dxStartIndent, c.start);
  }
  // The line spacing: a length for "Exactly", refused when it holds none.
  auto* edit = Edit("{\\rtf1\\pard\\sl-300\\slmult0 Absatz\\par}");
  EXPECT_TRUE(Run(edit, [](TkfRichParagraphDialog* f) {
    f->SetActiveControl(f->WithinParagraphEdit);
    // A unit without a number is refused at the first Enter and the focus stays, so the second
    // text replaces it; 0.25'' is 360 twips.
    Play(Replace(u"cm") + u"{ENTER}" + Replace(Num("0.25''")) + u"{ENTER}");
  }));
  EXPECT_EQ(ParaFormat(edit).bLineSpacingRule, 4);
  EXPECT_EQ(ParaFormat(edit).dyLineSpacing, 360);
}

TEST_F(KfRichParaDlgTest, LineSpacingRulesAndTheirValues) {
  struct Case {
    const char* name;
    TkfMeasurementUnits units;
    String keys;  // from the line-spacing list
    const char* shown;
    BYTE rule;
    LONG spacing;
  };
  // The list starts on entry 0, so the number of Downs is the entry chosen. Rules 3 and 4 hold
  // whole twips: 0.16'' is 230.4 and gives 230, 0.42 cm is 238.1 and gives 238. Rule 5 holds
  // twentieths of a line, so 1.5 lines reads back as rule 5 with 30.
  const Case cases[] = {
      // Typing into the value while a fixed rule is chosen makes it a multiple.
      {"typed", muInches, u"{TAB}2", "2", 5, 40},
      {"1.5 lines", muInches, u"{DOWN}", "", 5, 30},
      {"exactly, inches", muInches, u"{DOWN}{DOWN}{DOWN}{DOWN}", "0.16''", 4, 230},
      {"at least, centimetres", muCentimeters, u"{DOWN}{DOWN}{DOWN}", "0.42 cm", 3, 238},
      {"multiple", muInches, u"{DOWN}{DOWN}{DOWN}{DOWN}{DOWN}", "1", 5, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* edit = Edit("{\\rtf1 Absatz\\par}");
    edit->SetMeasurementUnits(c.units);
    String shown;
    EXPECT_TRUE(Run(edit, [&](TkfRichParagraphDialog* f) {
      f->SetActiveControl(f->LineSpacingComboBox);
      // The value has to be read after the keys have changed the list but before the dialog
      // closes, so the OK handler is wrapped: it saves the text, then calls the old handler kept
      // in check. The form pointer is captured by value because the click comes after this lambda
      // has returned.
      f->OKBtn->OnClick = [&, f, check = f->OKBtn->OnClick](TObject* sender) {
        shown = f->WithinParagraphEdit->GetText();
        check(sender);
      };
      Play(c.keys + u"{ENTER}");
    }));
    EXPECT_EQ(shown, Num(c.shown));
    const PARAFORMAT2 pf = ParaFormat(edit);
    EXPECT_EQ(pf.bLineSpacingRule, c.rule);
    EXPECT_EQ(pf.dyLineSpacing, c.spacing);
  }
}

TEST_F(KfRichParaDlgTest, FirstVersionEditorsWriteNoSpacing) {
  auto* edit = Edit("{\\rtf1\\pard\\li360 Absatz\\par}");
  edit->SetRichEditVersion(1);
  EXPECT_TRUE(Run(edit, [](TkfRichParagraphDialog* f) {
    // The older PARAFORMAT has no spacing members, so these fields are disabled and hold neutral
    // values; the indent is still written, 360 becoming 1440 twips.
    EXPECT_FALSE(f->BeforeParagraphEdit->GetEnabled());
    EXPECT_FALSE(f->AfterParagraphEdit->GetEnabled());
    EXPECT_FALSE(f->WithinParagraphEdit->GetEnabled());
    EXPECT_FALSE(f->LineSpacingComboBox->GetEnabled());
    EXPECT_EQ(f->BeforeParagraphEdit->GetText(), u"0");
    EXPECT_EQ(f->LineSpacingComboBox->GetItemIndex(), 0);
    Play(u"{TAB}" + Replace(u"1''") + u"{ENTER}");
  }));
  EXPECT_EQ(ParaFormat(edit).dxStartIndent, 1440);
  EXPECT_EQ(ParaFormat(edit).dySpaceBefore, 0);
}

TEST_F(KfRichParaDlgTest, AlignmentListAndAJustifiedParagraph) {
  struct Case {
    bool justifyButton;
    int items;
  };
  // With three entries the list has no Justify, so a justified paragraph matches none of them, and
  // confirming must not turn it into one of the three.
  for (const Case& c : {Case{false, 3}, Case{true, 4}}) {
    SCOPED_TRACE(c.items);
    auto* edit = Edit("{\\rtf1\\pard\\qj Absatz\\par}");
    TkfRichEditOptions options = edit->GetEditorOptions();
    if (c.justifyButton) options.Include(reoShowJustifyButton);
    else options.Exclude(reoShowJustifyButton);
    edit->SetEditorOptions(options);
    EXPECT_TRUE(Run(edit, [&](TkfRichParagraphDialog* f) {
      EXPECT_EQ(f->AlignmentCombo->GetItems()->GetCount(), c.items);
      if (c.justifyButton) {
        EXPECT_EQ(f->AlignmentCombo->GetText(), u"Justify");
      }
      Play(u"{ENTER}");
    }));
    // Confirming unchanged values keeps the paragraph justified.
    EXPECT_EQ(ParaFormat(edit).wAlignment, PFA_JUSTIFY);
  }
  // Chosen in the list.
  auto* edit = Edit("{\\rtf1 Absatz\\par}");
  String chosen;
  EXPECT_TRUE(Run(edit, [&](TkfRichParagraphDialog* f) {
    // Read at the click, since the list still shows Left while this lambda runs; two Downs lead
    // from Left to Right.
    f->OKBtn->OnClick = [&, f, check = f->OKBtn->OnClick](TObject* sender) {
      chosen = f->AlignmentCombo->GetText();
      check(sender);
    };
    Play(u"{DOWN}{DOWN}{ENTER}");
  }));
  EXPECT_EQ(chosen, u"Right");
  EXPECT_EQ(ParaFormat(edit).wAlignment, PFA_RIGHT);
}

}  // namespace

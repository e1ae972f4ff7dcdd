// The grid's in-place editor typed into through the window manager: picture
// masks that complete, refuse or mark a text, regular expressions that mark
// but never block, the error colours and OnCheckValue, and what reaches the
// field when the text is invalid.
#include "keyflow/grid/kfinplaceedit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "keyflow/common/KFIntl.h"
#include "keyflow/common/KFIntlTexts.h"
#include "keyflow/edits/KFDBEdit.h"
#include "platform/win/WinUser.h"
#include "tests/keyflow/grid/KfGridTestSupport.h"

namespace {

// Drives the grid's in-place editor with key messages and checks the text, the colours and the
// results sent to OnCheckValue. EditorOnCode builds a grid, opens its editor on an emptied CODE
// cell and hands both back; from then on checks holds only what the test's own typing caused.
// Input is followed by Pump so that its messages are handled before anything is compared. The
// error colours and the error handler live in the global kfGlobalIntl object, so SetUp and
// TearDown bracket them. Tests end with FData->Cancel to drop the pending edit.
class KfInplaceEditTest : public KfGridTest {
 protected:
  void SetUp() override {
    KfGridTest::SetUp();
    // The last argument overwrites a value inherited from the environment, so the directory given
    // at build time wins.
    setenv("ORV_LIBRARY_PATH", KFREGEX_DIR, 1);
    FData->FieldDefs().Add(u"ID", ftInteger);
    FData->FieldDefs().Add(u"CODE", ftString, 20);
    FData->FieldDefs().Add(u"LINK", ftString, 40);
    FData->Open();
    Row({{u"ID", u"1"}, {u"CODE", u""}, {u"LINK", u"Home#http://example.org"}});
    Row({{u"ID", u"2"}, {u"CODE", u"12-34"}, {u"LINK", u""}});
    // The first row's CODE is empty, which lets a test take a non-empty field as proof that the
    // editor wrote to it.
    FData->First();
    TkfValidationFeedback* feedback = kfGlobalIntl()->GetValidationFeedback();
    feedback->ErrorForeColor = clRed;
    feedback->ErrorBackColor = clYellow;
    // A grid that goes while its text is invalid reports that; say OK.
    SetModalAnswerer([](const TModalRequest&) { return mrOk; });
  }
  // The error handler may capture locals of a test that has already returned, so it is cleared
  // before the base class tears down.
  void TearDown() override {
    TkfValidationFeedback* feedback = kfGlobalIntl()->GetValidationFeedback();
    feedback->ErrorForeColor = clNone;
    feedback->ErrorBackColor = clNone;
    kfGlobalIntl()->OnValidationErrorUsingMask = nullptr;
    KfGridTest::TearDown();
  }
  // A focused grid with the editor open on CODE, its text emptied; Masks
  // gives the grid its masks.
  TkfInplaceEdit* EditorOnCode(TProbeDBGrid*& grid, const std::function<void(TProbeDBGrid*)>& Masks = nullptr) {
    grid = NewGrid();
    grid->SetDataSource(FSource.get());
    // Masks are set before the editor opens, so the editor finds them when it is shown on the
    // column.
    if (Masks) Masks(grid);
    grid->OnCheckValue = [this](TObject*, bool valid) { checks.push_back(valid); };
    grid->SetFocus();
    grid->SetSelectedIndex(1);
    Pump();
    PressKey(VK_RETURN);
    Pump();
    TkfInplaceEdit* editor = grid->GetKfInplaceEditor();
    EXPECT_NE(editor, nullptr);
    if (editor) editor->SelectAll();
    PressKey(VK_BACK);
    Pump();
    // Emptying the cell may itself report a check; those results are dropped here.
    checks.clear();
    return editor;
  }
  std::vector<bool> checks;
};

// With the mask ##-##, "12" gains its dash but still lacks two digits, so it is marked; "1234"
// becomes the complete "12-34" and is not. The colours and the last OnCheckValue result must agree
// in each case.
TEST_F(KfInplaceEditTest, PictureMaskCompletesRefusesAndMarks) {
  struct Case {
    const char* what;
    const char16_t* typed;
    const char16_t* text;
    bool invalidShown;
    unsigned beeps;
  };
  const Case cases[] = {
      {"digits, the literal filled in", u"12", u"12-", true, 0},
      {"complete", u"1234", u"12-34", false, 0},
      {"a letter at the end is refused with a beep", u"1a", u"1", true, 1},
  };
  for (const Case& c : cases) {
    TProbeDBGrid* grid = nullptr;
    TkfInplaceEdit* editor = EditorOnCode(grid, [](TProbeDBGrid* g) { g->SetPictureMask(u"CODE", u"##-##"); });
    ASSERT_TRUE(editor->HavePictureMask()) << c.what;
    // The counter keeps running across cases, so only the difference counts.
    const unsigned beepsBefore = MessageBeepCount();
    TypeText(c.typed);
    Pump();
    EXPECT_EQ(editor->GetEditText(), c.text) << c.what;
    EXPECT_EQ(MessageBeepCount() - beepsBefore, c.beeps) << c.what;
    EXPECT_EQ(editor->GetColor() == clYellow, c.invalidShown) << c.what;
    EXPECT_EQ(editor->GetFont()->GetColor() == clRed, c.invalidShown) << c.what;
    ASSERT_FALSE(checks.empty()) << c.what;
    EXPECT_EQ(checks.back(), !c.invalidShown) << c.what;
    FData->Cancel();
    delete grid;
  }
}

// Unlike a refused key at the end of the text, one in the middle goes in without a beep: x after
// the 1 of "12-34" gives "1x2-34", which no longer fits the mask and turns yellow.
TEST_F(KfInplaceEditTest, AKeyThePictureRefusesInTheMiddleIsTypedAndMarked) {
  TProbeDBGrid* grid = nullptr;
  TkfInplaceEdit* editor = EditorOnCode(grid, [](TProbeDBGrid* g) { g->SetPictureMask(u"CODE", u"##-##"); });
  TypeText(u"1234");
  Pump();
  editor->SetSelStart(1);
  // With nothing selected the key is inserted and replaces no digit.
  editor->SetSelLength(0);
  const unsigned beeps = MessageBeepCount();
  TypeText(u"x");
  Pump();
  EXPECT_EQ(MessageBeepCount(), beeps);
  EXPECT_EQ(editor->GetEditText(), u"1x2-34");
  EXPECT_EQ(editor->GetColor(), clYellow);
  FData->Cancel();
}

TEST_F(KfInplaceEditTest, RegexMarksButNeverBlocksAndBackspaceToEmptyIsValid) {
  TProbeDBGrid* grid = nullptr;
  TkfInplaceEdit* editor =
      EditorOnCode(grid, [](TProbeDBGrid* g) { g->SetRegex(u"CODE", u"[0-9]+", true, u"Digits only"); });
  ASSERT_EQ(editor->GetRegexMask()->Mask, u"[0-9]+");
  TypeText(u"1a");
  Pump();
  EXPECT_EQ(editor->GetEditText(), u"1a") << "a mismatch never blocks a key";
  EXPECT_EQ(editor->GetColor(), clYellow);
  ASSERT_FALSE(checks.empty());
  EXPECT_FALSE(checks.back());
  // The caret goes behind both characters, so one backspace removes the a and leaves "1", which
  // matches [0-9]+ again.
  editor->SetSelStart(2);
  PressKey(VK_BACK);
  Pump();
  EXPECT_EQ(editor->GetColor(), clWindow) << "the colour saved before the error comes back";
  EXPECT_TRUE(checks.back());
  FData->Cancel();
}

// FlushChanges pushes the typed text towards the field. "1a" fails the expression and "1" is too
// short for the picture, so each reaches CODE only if its mask has AllowInvalidExit set; otherwise
// the field stays empty and exactly one error is raised.
TEST_F(KfInplaceEditTest, AnInvalidTextIsNotWrittenUnlessTheMaskAllowsLeaving) {
  struct Case {
    const char* what;
    bool regex;
    bool allowInvalidExit;
    bool written;
  };
  const Case cases[] = {
      {"a regular-expression mismatch", true, false, false},
      {"a regular-expression mismatch that may leave", true, true, true},
      {"an incomplete picture", false, false, false},
      {"an incomplete picture that may leave", false, true, true},
  };
  for (const Case& c : cases) {
    std::vector<String> errors;
    // The handler takes the message instead of the default error.
    kfGlobalIntl()->OnValidationErrorUsingMask = [&](TObject*, TField*, String& msg, bool& doDefault) {
      errors.push_back(msg);
      doDefault = false;
    };
    TProbeDBGrid* grid = nullptr;
    TkfInplaceEdit* editor = EditorOnCode(grid, [&](TProbeDBGrid* g) {
      if (c.regex)
        g->SetRegex(u"CODE", u"[0-9]+", true, u"Digits only");
      else
        g->SetPictureMask(u"CODE", u"##-##");
    });
    TypeText(c.regex ? u"1a" : u"1");
    Pump();
    // The flag is set on the editor's own mask object, after typing and before the flush that
    // consults it.
    if (c.regex)
      editor->GetRegexMask()->AllowInvalidExit = c.allowInvalidExit;
    else
      editor->GetPicture()->SetAllowInvalidExit(c.allowInvalidExit);
    grid->FlushChanges();
    const String stored = FData->FieldByName(u"CODE")->GetAsString();
    EXPECT_EQ(!stored.empty(), c.written) << c.what << ": " << StringToUtf8(stored);
    EXPECT_EQ(errors.size(), c.written ? 0u : 1u) << c.what;
    // Cancelling also takes back a value that was written, so the next case starts from an empty
    // CODE again.
    FData->Cancel();
    delete grid;
  }
}

// Typing without a mask reports nothing, while a direct call to IsValidPictureValue accepts the
// text and reports once.
TEST_F(KfInplaceEditTest, WithoutMasksTypingChecksNothing) {
  TProbeDBGrid* grid = nullptr;
  TkfInplaceEdit* editor = EditorOnCode(grid);
  TypeText(u"abc");
  Pump();
  EXPECT_EQ(editor->GetEditText(), u"abc");
  EXPECT_TRUE(checks.empty());
  EXPECT_TRUE(editor->IsValidPictureValue(u"x"));
  EXPECT_EQ(checks, std::vector<bool>{true}) << "the picture check still reports";
  EXPECT_EQ(editor->GetColor(), clWindow);
  FData->Cancel();
}

TEST_F(KfInplaceEditTest, ValidationColoursKeepTheFirstSavedColour) {
  TProbeDBGrid* grid = nullptr;
  TkfInplaceEdit* editor = EditorOnCode(grid);
  editor->SetColor(clAqua);
  editor->ApplyValidationColors(false);
  // A second failure in a row must not save the yellow error colour as the one to restore, or the
  // aqua would be lost.
  editor->ApplyValidationColors(false);
  EXPECT_EQ(editor->GetColor(), clYellow);
  editor->ApplyValidationColors(true);
  EXPECT_EQ(editor->GetColor(), clAqua);
  // The first argument is the font colour, the second the background.
  editor->ResetValidationColors(clBlue, clLime);
  EXPECT_EQ(editor->GetColor(), clLime);
  EXPECT_EQ(editor->GetFont()->GetColor(), clBlue);
  FData->Cancel();
}

TEST_F(KfInplaceEditTest, AURLColumnsEditorNeverWraps) {
  TProbeDBGrid* grid = NewGrid();
  grid->GetControlType()->Add(u"LINK;URL-Link");
  grid->SetDataSource(FSource.get());
  grid->UpdateCacheColInfo();
  // Word wrap is on for the grid, so the editor's missing wrap below can only come from the
  // column's control type.
  ASSERT_TRUE(grid->GetOptions().Contains(dgWordWrap));
  grid->SetFocus();
  grid->SetSelectedIndex(2);
  Pump();
  PressKey(VK_RETURN);
  Pump();
  ASSERT_NE(grid->GetKfInplaceEditor(), nullptr);
  EXPECT_FALSE(grid->GetKfInplaceEditor()->GetWordWrap());
  grid->SetSelectedIndex(1);
  PressKey(VK_RETURN);
  Pump();
  EXPECT_TRUE(grid->GetKfInplaceEditor()->GetWordWrap()) << "a plain column follows dgWordWrap";
  FData->Cancel();
}

}  // namespace

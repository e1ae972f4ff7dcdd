// The Keyflow mask edit typed into through the headless display: picture
// and regular-expression masks while typing and when the focus leaves,
// OnCheckValue, the validation colours and the platform mask's template.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "keyflow/common/KFIntl.h"
#include "keyflow/edits/KFDBEdit.h"
#include "platform/classes/TypInfo.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/HeadlessDisplay.h"
#include "tests/platform/vcl/StdCtrlsTestSupport.h"

namespace {

// Collects what OnCheckValue reports and clears the settings that these tests make on the global
// validation object.
class KfMaskEditTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    // Set before any edit is made; the last argument replaces a value that the environment may
    // already hold.
    setenv("ORV_LIBRARY_PATH", KFREGEX_DIR, 1);
  }
  // The colours and the error handler sit in an object shared by the whole program. The handler
  // also captures local variables of one test by reference, so it must not stay assigned after
  // that test has ended.
  void TearDown() override {
    TkfValidationFeedback* feedback = kfGlobalIntl()->GetValidationFeedback();
    feedback->ErrorForeColor = clNone;
    feedback->ErrorBackColor = clNone;
    kfGlobalIntl()->OnValidationErrorUsingMask = nullptr;
    ControlTest::TearDown();
  }
  // An edit on the form with the focus and the caret at Caret (-1: the end).
  TkfCustomMaskEdit* FocusedEdit(const String& text, int caret) {
    auto* edit = Make<TkfCustomMaskEdit>();
    edit->SetBounds(10, 10, 200, 22);
    edit->SetText(text);
    // Assigned after the start text, so that Checks holds the reports on later changes and not one
    // for setting up the edit.
    edit->OnCheckValue = [this](TObject*, bool valid) { Checks.push_back(valid); };
    edit->SetFocus();
    Pump();
    edit->SetSelStart(caret < 0 ? static_cast<int>(text.size()) : caret);
    return edit;
  }
  // The reported results in order, true for a valid text. A test that runs several cases clears it
  // before each.
  std::vector<bool> Checks;
};

TEST_F(KfMaskEditTest, PictureAndRegexWhileTyping) {
  struct Case {
    const char* name;
    const char16_t* picture;
    const char16_t* regex;
    // With "###-####" and "555" in the edit, a 1 does not fit where the hyphen belongs. The retry
    // supplies the hyphen and gives "555-1"; with this set, the key is refused with a beep.
    bool noSpaceRetry;  // Patch index 0
    int maxLength;
    const char16_t* start;
    int caret;  // -1: at the end
    const char16_t* keys;
    const char16_t* text;
    int caretAfter;
    unsigned beeps;
    // Empty means that no report may come at all, as for a refused key, which leaves the text as
    // it was.
    std::optional<bool> lastCheck;
  } cases[] = {
      {"digits fill the picture", u"###", u"", false, 0, u"", 0, u"123", u"123", 3, 0, true},
      {"a digit beyond the picture is dropped", u"###", u"", false, 0, u"123", -1, u"4", u"123", 3, 1, std::nullopt},
      {"a letter in the middle goes in, invalid", u"###", u"", false, 0, u"123", 1, u"x", u"1x23", 2, 0, false},
      {"the fill adds the hyphen", u"###-####", u"", false, 0, u"", 0, u"555", u"555-", 4, 0, false},
      {"a missing literal comes by the space retry", u"###-####", u"", false, 0, u"555", -1, u"1", u"555-1", 5, 0,
       false},
      {"without the space retry the key is refused", u"###-####", u"", true, 0, u"555", -1, u"1", u"555", 3, 1,
       std::nullopt},
      {"the complete text is valid", u"###-####", u"", false, 0, u"555-123", -1, u"4", u"555-1234", 8, 0, true},
      {"a full text at MaxLength goes to the control", u"###", u"", false, 3, u"123", -1, u"4", u"123", 3, 1,
       std::nullopt},
      {"a regex reports each key and drops none", u"", u"[0-9]*", false, 0, u"", 0, u"12a", u"12a", 3, 0, false},
      {"a regex match is valid", u"", u"[a-z]+-[0-9]", false, 0, u"ab", -1, u"-7", u"ab-7", 4, 0, true},
      {"backspace reports the shorter text", u"*#", u"", false, 0, u"1x", -1, u"\b", u"1", 1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Checks.clear();
    TkfCustomMaskEdit* edit = FocusedEdit(c.start, c.caret);
    // The masks come after the start text, so a case can begin with a text that does not yet
    // satisfy its picture.
    edit->GetPicture()->SetPictureMask(c.picture);
    edit->GetRegexMask()->Mask = c.regex;
    edit->Patch[0] = c.noSpaceRetry;
    edit->SetMaxLength(c.maxLength);
    const unsigned beeps = MessageBeepCount();
    for (Char k : String(c.keys)) {
      // Backspace is pressed as a key, while the other characters are typed as text.
      if (k == u'\b') PressKey(VK_BACK);
      else TypeText(String(1, k));
    }
    Pump();
    EXPECT_EQ(edit->GetEditText(), String(c.text));
    EXPECT_EQ(edit->GetSelStart(), c.caretAfter);
    EXPECT_EQ(MessageBeepCount() - beeps, c.beeps);
    if (c.lastCheck) {
      ASSERT_FALSE(Checks.empty());
      // Only the last report counts: "555" typed into "###-####" may report along the way, and the
      // case states the result for the final text.
      EXPECT_EQ(Checks.back(), *c.lastCheck);
    } else {
      EXPECT_TRUE(Checks.empty());
    }
    delete edit;
  }
}

TEST_F(KfMaskEditTest, ValidationColoursFollowTheText) {
  TkfValidationFeedback* feedback = kfGlobalIntl()->GetValidationFeedback();
  feedback->ErrorForeColor = clRed;
  feedback->ErrorBackColor = clYellow;
  TkfCustomMaskEdit* edit = FocusedEdit(u"12", -1);
  edit->GetFont()->SetColor(clNavy);
  edit->SetColor(clWhite);
  edit->GetPicture()->SetPictureMask(u"*#");
  // With the caret between the digits, the typed x gives "1x2", which a picture of digits only
  // does not accept.
  edit->SetSelStart(1);
  TypeText(u"x");
  Pump();
  EXPECT_EQ(edit->GetFont()->GetColor(), clRed);
  EXPECT_EQ(edit->GetColor(), clYellow);
  // The edit's own text colour is kept here while the error colours show. It goes back to clNone
  // once the text is valid and the colour has been restored.
  EXPECT_EQ(edit->OrigForeColor, clNavy);
  // The caret stands behind the x, so Backspace removes just that letter and makes the text valid
  // again.
  PressKey(VK_BACK);
  Pump();
  EXPECT_EQ(edit->GetEditText(), u"12");
  EXPECT_EQ(edit->GetFont()->GetColor(), clNavy);
  EXPECT_EQ(edit->GetColor(), clWhite);
  EXPECT_EQ(edit->OrigForeColor, clNone);

  // Without saved colours a reset to clNone leaves both as they are.
  edit->ResetValidationColors(clNone, clNone);
  EXPECT_EQ(edit->GetFont()->GetColor(), clNavy);
  EXPECT_EQ(edit->GetColor(), clWhite);
  edit->ResetValidationColors(clGreen, clAqua);
  EXPECT_EQ(edit->GetFont()->GetColor(), clGreen);
  EXPECT_EQ(edit->GetColor(), clAqua);
}

TEST_F(KfMaskEditTest, LeavingWithAnInvalidText) {
  auto* other = Make<TEdit>();
  other->SetBounds(10, 60, 100, 22);
  int errors = 0;
  String message;
  kfGlobalIntl()->OnValidationErrorUsingMask = [&](TObject*, TField*, String& msg, bool& doDefault) {
    ++errors;
    message = msg;
    // Stops the default handling of the error, so the test sees the message only through this
    // handler.
    doDefault = false;
  };
  struct Case {
    const char* name;
    const char16_t* picture;
    bool pictureAllowsExit;
    const char16_t* regex;
    const char16_t* regexMessage;
    const char16_t* keys;
    bool keepsFocus;
    // Counts calls of the handler above. An incomplete picture keeps the focus without calling it;
    // the failing regular expression calls it once.
    int errors;
  } cases[] = {
      {"incomplete picture keeps the focus", u"###", false, u"", u"", u"12", true, 0},
      {"AllowInvalidExit lets it go", u"###", true, u"", u"", u"12", false, 0},
      {"complete picture lets it go", u"###", false, u"", u"", u"123", false, 0},
      {"failing regex reports its message", u"", false, u"[0-9]{3}", u"Drei Ziffern", u"12", true, 1},
      {"unchanged text is not checked", u"###", false, u"", u"", u"", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    errors = 0;
    TkfCustomMaskEdit* edit = FocusedEdit(u"", 0);
    edit->GetPicture()->SetPictureMask(c.picture);
    edit->GetPicture()->SetAllowInvalidExit(c.pictureAllowsExit);
    edit->GetRegexMask()->Mask = c.regex;
    edit->GetRegexMask()->ErrorMessage = c.regexMessage;
    TypeText(c.keys);
    Pump();
    // Moving the focus starts the check, and an invalid text has to bring the focus back to the
    // edit.
    other->SetFocus();
    Pump();
    EXPECT_EQ(edit->Focused(), c.keepsFocus);
    EXPECT_EQ(edit->DoExitPictureError, c.keepsFocus);
    EXPECT_EQ(errors, c.errors);
    if (c.errors) {
      EXPECT_EQ(message, String(c.regexMessage));
    }
    if (c.keepsFocus) {
      // Everything is selected so that the next key replaces the faulty text.
      EXPECT_EQ(edit->GetSelLength(), static_cast<int>(edit->GetEditText().size())) << "the text is selected";
      EXPECT_TRUE(edit->GetModified());
    }
    delete edit;
  }
}

// The function is true only when the edit shows nothing but the mask's own characters. One entered
// digit makes it false, and so does the setting that stores the template.
TEST_F(KfMaskEditTest, TemplateOnlyText) {
  struct Case {
    const char16_t* mask;
    const char16_t* text;
    bool storeTemplate;
    bool templateOnly;
  } cases[] = {
      {u"!99/99/00;1;_", u"", false, true},
      {u"!99/99/00;1;_", u"12.", false, false},
      {u"!99/99/00;1;_", u"", true, false},
      {u"(999) 000;0;*", u"", false, true},
      {u"(999) 000;0;*", u"5", false, false},
  };
  for (const auto& c : cases) {
    auto* edit = Make<TkfCustomMaskEdit>();
    edit->SetEditMask(c.mask);
    edit->SetText(c.text);
    // Set last, with mask and text already in place, so the setting has to affect the answer
    // without the text being set again.
    edit->SetMaskStoreLiteralTemplate(c.storeTemplate);
    EXPECT_EQ(edit->JustHaveLiteralTemplate(), c.templateOnly) << edit->GetEditText().size();
    delete edit;
  }
  // A picture mask in use rules the platform mask's template out.
  auto* edit = Make<TkfCustomMaskEdit>();
  edit->SetEditMask(u"00;0;_");
  edit->GetPicture()->SetPictureMask(u"##");
  EXPECT_FALSE(edit->JustHaveLiteralTemplate());
}

TEST_F(KfMaskEditTest, WindowFollowsWordWrapAndBorder) {
  auto* edit = Make<TkfCustomMaskEdit>();
  edit->SetBounds(10, 10, 200, 40);
  Pump();
  // The old handle is kept because a rebuilt window shows itself by a new one.
  const HWND first = edit->GetHandle();
  edit->SetWordWrap(false);
  EXPECT_NE(edit->GetHandle(), first) << "the window is rebuilt even for the same value";

  // A borderless edit is multi-line: its formatting rectangle is set, one in from the edges.
  edit->SetBorderStyle(bsNone);
  // Word wrap is turned on for the borderless edit, and the long text typed below relies on it.
  edit->SetWordWrap(true);
  RECT r{};
  edit->Perform(EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(r.left, 1);
  EXPECT_EQ(r.top, 1);
  EXPECT_EQ(r.right, edit->GetClientWidth() - 1);
  // Typing past the width wraps onto a second line.
  edit->SetFocus();
  Pump();
  // Far wider than the 200 pixels of the edit, so it cannot stay on one line when wrapping works.
  TypeText(u"eins zwei drei vier fuenf sechs sieben acht neun zehn");
  Pump();
  EXPECT_GT(edit->Perform(EM_GETLINECOUNT), 1);
}

TEST_F(KfMaskEditTest, ControllerGivesItsFrameAndIsForgottenWhenFreed) {
  auto* controller = new TkfController(FForm);
  // The frame is set up before the controller is assigned, so that the edit has to pick up values
  // that are already there.
  controller->GetFrame()->SetEnabled(true);
  controller->GetFrame()->NonFocusColor = clYellow;
  auto* edit = Make<TkfCustomMaskEdit>();
  Pump();
  // Set by name, as a form file sets it.
  SetObjectProp(edit, GetPropInfo(edit, u"Controller"), controller);
  EXPECT_EQ(edit->GetController(), controller);
  EXPECT_TRUE(edit->GetFrame()->GetEnabled());
  EXPECT_EQ(edit->GetFrame()->NonFocusColor, clYellow);
  // Freed ahead of the form that owns it, while the edit lives on. The edit has to drop its
  // pointer, or its next use of the controller would reach freed memory.
  delete controller;
  EXPECT_EQ(edit->GetController(), nullptr);
}

}  // namespace

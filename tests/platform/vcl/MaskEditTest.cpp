// The masked edit typed into through the headless display, and the edit's
// formatting rectangle and margins.
#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/SysConst.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/MaskEdit.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/HeadlessDisplay.h"
#include "tests/platform/vcl/StdCtrlsTestSupport.h"

namespace {

// Types a script: plain characters, and keys in braces ({BS}, {DEL},
// {LEFT}, {RIGHT}, {HOME}, {END}, {ESC}, {SELALL} for Ctrl+A).
void Play(const String& script) {
  for (std::size_t i = 0; i < script.size(); ++i) {
    if (script[i] != u'{') {
      TypeText(String(1, script[i]));
      continue;
    }
    const std::size_t end = script.find(u'}', i);
    const String name = script.substr(i + 1, end - i - 1);
    i = end;
    if (name == u"BS") PressKey(VK_BACK);
    else if (name == u"DEL") PressKey(VK_DELETE);
    else if (name == u"LEFT") PressKey(VK_LEFT);
    else if (name == u"RIGHT") PressKey(VK_RIGHT);
    else if (name == u"HOME") PressKey(VK_HOME);
    else if (name == u"END") PressKey(VK_END);
    else if (name == u"ESC") PressKey(VK_ESCAPE);
    else if (name == u"SELALL") {
      InjectKey(VK_CONTROL, true);
      PressKey('A');
      InjectKey(VK_CONTROL, false);
    } else {
      ADD_FAILURE() << "unknown key in script";
    }
  }
}

struct MaskCase {
  const char* name;
  const char16_t* mask;
  const char16_t* start;  // Text before typing
  const char16_t* keys;
  const char16_t* editText;
  int caret;
  const char16_t* text;
  unsigned beeps;
};

}  // namespace

TEST_F(ControlTest, MaskEditTypesIntoItsMask) {
  // German settings: "/" shows as "." and ":" as ":".
  const MaskCase cases[] = {
      {"date", u"!99/99/0000;1;_", u"", u"12032026", u"12.03.2026", 10, u"12.03.2026", 0},
      {"letter refused in a digit", u"!99/99/0000;1;_", u"", u"1a2", u"12.__.____", 3, u"12.  .    ", 1},
      {"phone without literals", u"(999) 000-0000;0;_", u"", u"5551234567", u"(555) 123-4567", 14, u"5551234567", 0},
      {"case directives", u">LL<ll;0;*", u"", u"abCD", u"ABcd", 4, u"ABcd", 0},
      {"case switched off", u">L<>l;0;_", u"", u"ab", u"Ab", 2, u"Ab", 0},
      {"umlauts are letters", u">LLL;0;_", u"", u"äöü", u"ÄÖÜ", 3, u"ÄÖÜ", 0},
      {"full mask refuses more", u"00;0;_", u"", u"123", u"12", 2, u"12", 1},
      {"caret steps over literals", u"00:00;1;_", u"", u"1230{LEFT}{LEFT}{LEFT}9", u"19:30", 3, u"19:30", 0},
      {"backspace clears behind a literal", u"00:00;1;_", u"", u"12{BS}", u"1_:__", 1, u"1 :  ", 0},
      {"delete clears at the caret", u"00:00;1;_", u"12:34", u"{HOME}{DEL}", u"_2:34", 0, u" 2:34", 0},
      {"backspace at the start beeps", u"00;0;_", u"", u"{HOME}{BS}", u"__", 0, u"", 1},
      {"escaped literal", u"\\A00;0;_", u"", u"A12", u"A12", 3, u"12", 1},
      {"sign position", u"#99;0;_", u"", u"-5", u"-5_", 2, u"-5", 0},
      {"typing replaces a selection", u"00:00;1;_", u"12:34", u"{SELALL}9", u"9_:__", 1, u"9 :  ", 0},
      {"selection cleared by delete", u"00:00;1;_", u"12:34", u"{SELALL}{DEL}", u"__:__", 0, u"  :  ", 0},
      {"optional letter and any character", u"lc;0;#", u"", u"1x", u"x#", 1, u"x", 1},
      {"end then typing beeps", u"00;0;_", u"1", u"{END}5", u"1_", 2, u"1", 1},
      {"right arrow to the next position", u"0-0-0;1;_", u"", u"{HOME}{RIGHT}7", u"_-7-_", 4, u" -7- ", 0},
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto* edit = Make<TMaskEdit>();
    edit->SetBounds(10, 10, 200, 22);
    edit->SetEditMask(c.mask);
    edit->SetText(c.start);
    edit->SetFocus();
    Pump();
    edit->SetSelStart(0);
    const unsigned beeps = MessageBeepCount();
    Play(c.keys);
    Pump();
    EXPECT_EQ(edit->GetEditText(), String(c.editText));
    EXPECT_EQ(edit->GetSelStart(), c.caret);
    EXPECT_EQ(edit->GetText(), String(c.text));
    EXPECT_EQ(MessageBeepCount() - beeps, c.beeps);
    delete edit;
  }
}

TEST_F(ControlTest, MaskEditTextWithAndWithoutLiterals) {
  auto* edit = Make<TMaskEdit>();
  // Leading blanks: a short text fills the last positions.
  edit->SetEditMask(u"!999;0;_");
  edit->SetText(u"7");
  EXPECT_EQ(edit->GetEditText(), u"__7");
  EXPECT_EQ(edit->GetText(), u"7");
  // Characters that do not fit stay blank.
  edit->SetEditMask(u"00/00;1;_");
  edit->SetText(u"1x.45");
  EXPECT_EQ(edit->GetEditText(), u"1_.45");
  // Changing the mask keeps what fits of the text; no mask gives a plain edit back.
  edit->SetText(u"12.34");
  edit->SetEditMask(u"");
  EXPECT_FALSE(edit->IsMasked());
  EXPECT_EQ(edit->GetText(), u"12.34");
  EXPECT_EQ(edit->GetMaxLength(), 0);
  // The default blank is "_" and literals are kept.
  edit->SetEditMask(u"00-00");
  EXPECT_TRUE(edit->IsMasked());
  EXPECT_EQ(edit->GetMaskBlank(), u'_');
  EXPECT_TRUE(edit->GetMaskSavesLiterals());
  EXPECT_EQ(edit->GetMaxLength(), 5);
  // A separator after "\" belongs to the mask.
  edit->SetEditMask(u"0\\;0");
  EXPECT_EQ(edit->GetEditText(), u"1;_");
}

TEST_F(ControlTest, MaskEditValidateEdit) {
  struct ValidateCase {
    const char16_t* mask;
    const char16_t* text;
    bool valid;
    int caret;  // where the caret goes when invalid
  } cases[] = {
      {u"00.00;1;_", u"12.34", true, 0},
      {u"00.00;1;_", u"12.3", false, 4},
      {u"099;0;_", u"1", true, 0},
      {u"L0;0;_", u"", false, 0},
      {u"ll;0;_", u"", true, 0},
      {u"CC;1; ", u"a", false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mask, c.mask + std::char_traits<char16_t>::length(c.mask)).c_str());
    auto* edit = Make<TMaskEdit>();
    edit->SetEditMask(c.mask);
    edit->SetText(c.text);
    if (c.valid) {
      EXPECT_NO_THROW(edit->ValidateEdit());
    } else {
      try {
        edit->ValidateEdit();
        ADD_FAILURE() << "no exception";
      } catch (const EDBEditError& e) {
        EXPECT_EQ(e.Message(), String(SMaskEditErr));
        EXPECT_EQ(edit->GetSelStart(), c.caret);
      }
    }
    delete edit;
  }
}

TEST_F(ControlTest, MaskEditClipboardAndEscape) {
  auto* edit = Make<TMaskEdit>();
  edit->SetBounds(10, 10, 200, 22);
  edit->SetEditMask(u"00:00;1;_");
  edit->SetFocus();
  Pump();
  edit->SetSelStart(0);
  // Pasted literals that match the mask's are stepped over.
  SetClipboardText(u"12:34");
  edit->PasteFromClipboard();
  EXPECT_EQ(edit->GetEditText(), u"12:34");
  // A pasted character that does not fit ends the paste with a beep.
  edit->SelectAll();
  SetClipboardText(u"1x9");
  const unsigned beeps = MessageBeepCount();
  edit->PasteFromClipboard();
  EXPECT_EQ(edit->GetEditText(), u"1_:__");
  EXPECT_EQ(MessageBeepCount() - beeps, 1u);
  // Cut puts the blanks back and the text on the clipboard.
  edit->SetText(u"56:78");
  edit->Perform(EM_SETSEL, 3, 5);
  edit->CutToClipboard();
  EXPECT_EQ(GetClipboardText(), u"78");
  EXPECT_EQ(edit->GetEditText(), u"56:__");
  // Escape takes back what was typed since the edit took the focus.
  auto* other = Make<TEdit>();
  other->SetBounds(10, 50, 100, 22);
  other->SetFocus();
  Pump();
  edit->SetFocus();
  Pump();
  edit->SetSelStart(0);
  Play(u"99");
  Pump();
  EXPECT_EQ(edit->GetEditText(), u"99:__");
  Play(u"{ESC}");
  Pump();
  EXPECT_EQ(edit->GetEditText(), u"56:__");
}

TEST_F(ControlTest, EditFormattingRectangleAndMargins) {
  const int w3 = FForm->GetCanvas()->TextWidth(u"abc");
  for (bool memo : {false, true}) {
    SCOPED_TRACE(memo ? "memo" : "edit");
    TCustomEdit* edit = memo ? static_cast<TCustomEdit*>(Make<TMemo>()) : Make<TEdit>();
    edit->SetBounds(10, 10, 200, memo ? 80 : 24);
    edit->SetText(u"abcdef");
    RECT r{};
    edit->Perform(EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.left, 3);
    EXPECT_EQ(r.top, 3);

    const RECT set{60, 4, 180, memo ? 70 : 20};
    edit->Perform(EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&set));
    edit->Perform(EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.left, 60);
    EXPECT_EQ(r.right, 180);
    // Clicks land in the moved text: after "abc", and before the text left of it.
    Click(edit, 60 + w3, 8);
    EXPECT_EQ(edit->GetSelStart(), 3);
    Click(edit, 20, 8);
    EXPECT_EQ(edit->GetSelStart(), 0);
    // The text is drawn there and nowhere left of it.
    edit->SelectAll();
    Pump();
    bool inked = false;
    bool inkedLeft = false;
    for (int x = 3; x < 180; ++x)
      for (int y = 5; y < 18; ++y) {
        if (Pixel(edit, x, y) == Argb(clWindow)) continue;
        (x < 60 ? inkedLeft : inked) = true;
      }
    EXPECT_TRUE(inked);
    EXPECT_FALSE(inkedLeft);

    // Margins narrow the rectangle; no rectangle goes back to the default one.
    edit->Perform(EM_SETRECTNP, 0, 0);
    edit->Perform(EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(30, 7));
    EXPECT_EQ(edit->Perform(EM_GETMARGINS), static_cast<LRESULT>(MAKELONG(30, 7)));
    edit->Perform(EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.left, 33);
    EXPECT_EQ(r.right, edit->GetClientWidth() - 3 - 7);
    Click(edit, 33 + w3, 8);
    EXPECT_EQ(edit->GetSelStart(), 3);
    edit->Perform(EM_SETMARGINS, EC_LEFTMARGIN, MAKELONG(0, 50));
    EXPECT_EQ(edit->Perform(EM_GETMARGINS), static_cast<LRESULT>(MAKELONG(0, 7))) << "only the left margin changes";
    delete edit;
  }
}

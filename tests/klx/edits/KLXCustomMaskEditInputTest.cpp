// Typing into the number, currency, mask and free-text types: keys through
// the window manager, then text, caret and events.
#include "tests/klx/edits/KLXMaskEditTestSupport.h"

namespace {

using KLXMaskInput = KLXMaskTest;

// One row. keypresses is the number of key press events expected, and a negative value leaves it
// unchecked. Positions count from 1, so the caret behind a text of one character is 2.
struct CaseCustomMaskEditInput {
  const char* what;
  TKLXMaskType type;
  const char16_t* text;
  int caret, selLength;
  const char16_t* keys;
  const char16_t* result;
  int resultCaret;
  int keypresses;
  KLXMaskTest::Setup setup = nullptr;
};

// Feeds the rows to the window one by one. The edit mode belongs to the application and not to the
// edit, so it is set back after each row and cannot leak into the next.
void RunCasesCustomMaskEditInput(KLXMaskTest* t, const std::vector<CaseCustomMaskEditInput>& cases) {
  for (const CaseCustomMaskEditInput& c : cases) {
    SCOPED_TRACE(c.what);
    TKLXCustomMaskEdit* e = t->Focused(c.type, c.text, c.caret, c.selLength, c.setup);
    // This must follow Focused: a mask edit that has the focus can leave the application in
    // overwrite mode, and these rows test masks with insert mode on.
    if (c.type == meMask) KLXApplication()->SetEditMode(TKLXEditModes{emInsert});
    t->Keys(c.keys);
    EXPECT_EQ(StringToUtf8(e->GetText()), StringToUtf8(c.result));
    EXPECT_EQ(e->GetCurrentChar(), c.resultCaret);
    if (c.keypresses >= 0) {
      EXPECT_EQ(t->keypresses, c.keypresses);
    }
    KLXApplication()->SetEditMode(TKLXEditModes{emInsert});
  }
}

const KLXMaskTest::Setup kHex = [](TKLXCustomMaskEdit* e) { e->SetNumberBase(16); };
// The escaped minus is a literal between two pairs of digits, so the empty text is __-__ and
// position 3 never takes a digit.
const KLXMaskTest::Setup kMask = [](TKLXCustomMaskEdit* e) { e->SetMask(u"99\\-99"); };
// The same mask, but a typed blank character now clears the position under the caret and moves on;
// with kMask it is swallowed without a key press event.
const KLXMaskTest::Setup kBlanks = [](TKLXCustomMaskEdit* e) {
  e->SetMask(u"99\\-99");
  e->SetProcessBlankChar(true);
};

// The last column tells where a key is handled. A refused character still raises its key press
// event, while a minus that sets or toggles the sign raises none, and neither does Delete.
// Grouping moves the caret by more than the typed digit: 123,0 with the caret at 4 takes a 4 and
// becomes 1.234,0 with the caret at 6, one step for the digit and one for the new point. Range is
// checked in the current base, so 7FFFFFFF is full in base 16.
TEST_F(KLXMaskInput, Numbers) {
  RunCasesCustomMaskEditInput(this, {
      {"a digit takes the place of the lone zero", meInteger, u"0", 2, 0, u"5", u"5", 2, 1},
      {"the minus replaces the lone zero", meInteger, u"0", 2, 0, u"-", u"-", 2, 0},
      {"a refused key leaves the zero", meInteger, u"0", 2, 0, u"x", u"0", 2, 1},
      {"digits of base 16 in upper case", meInteger, u"0", 2, 0, u"a", u"A", 2, 1, kHex},
      {"a letter is no digit of base 10", meInteger, u"12", 3, 0, u"a", u"12", 3, 1},
      {"minus toggles the sign", meInteger, u"12", 3, 0, u"-", u"-12", 4, 0},
      {"minus again takes it away", meInteger, u"-12", 4, 0, u"-", u"12", 3, 0},
      {"no digit in front of the sign", meInteger, u"-12", 1, 0, u"5", u"-12", 1, 1},
      {"Backspace to empty writes 0", meInteger, u"7", 2, 0, KEY_BACK, u"0", 1, 1},
      {"Up and Down do nothing", meInteger, u"7", 2, 0, KEY_UP KEY_DOWN, u"7", 2, 0},
      {"a word has no sign", meWord, u"5", 2, 0, u"-", u"5", 2, 1},
      // A digit that would carry the number past its range is refused.
      {"past the largest integer", meInteger, u"2147483647", 11, 0, u"0", u"2147483647", 11, 1},
      {"past the smallest integer", meInteger, u"-214748364", 11, 0, u"9", u"-214748364", 11, 1},
      {"up to the largest integer", meInteger, u"214748364", 10, 0, u"7", u"2147483647", 11, 1},
      {"past the largest word", meWord, u"429496729", 10, 0, u"6", u"429496729", 10, 1},
      {"up to the largest word", meWord, u"429496729", 10, 0, u"5", u"4294967295", 11, 1},
      {"past 32 bits in base 16", meInteger, u"7FFFFFFF", 9, 0, u"0", u"7FFFFFFF", 9, 1, kHex},
      {"a second separator is refused", meFloat, u"1,5", 4, 0, u",", u"1,5", 4, 1},
      {"a refused key on the separator steps behind it", meFloat, u"1,5", 2, 0, u"x", u"1,5", 3, 1},
      {"a float takes a separator", meFloat, u"15", 2, 0, u",", u"1,5", 3, 1},
      {"deleting the only integer digit puts back a zero", meFloatFixed, u"0,5", 1, 1, KEY_DELETE, u"0,5", 2, 0},
      {"Delete on the separator removes nothing", meFloatFixed, u"0,5", 2, 0, KEY_DELETE, u"0,5", 2, 0},
      {"Backspace steps over the separator", meFloatFixed, u"1,5", 3, 0, KEY_BACK, u"1,5", 2, 1},
      {"fraction digits beyond the decimals go", meFloatFixed, u"3,5", 4, 0, u"7", u"3,5", 4, 1},
      {"a digit replaces the zero before the separator", meFloatFixed, u"0,5", 1, 0, u"3", u"3,5", 2, 1},
      {"grouping follows the digits, the caret stays", meFloatNumber, u"123,0", 4, 0, u"4", u"1.234,0", 6, 1},
  });
}

// Amounts keep two decimals and the currency sign whatever is typed. With the caret in front of
// the 4 in 1.234,50, a separator makes 123 the whole part; the digits behind it, 450, are cut to
// 45, and the grouping point goes because three digits need none. The rows with a minus leave the
// key press count unchecked.
TEST_F(KLXMaskInput, Currency) {
  RunCasesCustomMaskEditInput(this, {
      {"a digit replaces the zero amount", meCurrency, u"0,00 €", 1, 0, u"5", u"5,00 €", 2, 1},
      {"minus makes the amount negative", meCurrency, u"5,00 €", 1, 0, u"-", u"-5,00 €", 2, -1},
      {"minus again makes it positive", meCurrency, u"-5,00 €", 2, 0, u"-", u"5,00 €", 1, -1},
      {"letters do not stay", meCurrency, u"5,00 €", 2, 0, u"x", u"5,00 €", 3, 1},
      {"the separator moves to the caret", meCurrency, u"1.234,50 €", 5, 0, u",", u"123,45 €", 6, 1},
      {"Up and Down change nothing", meCurrency, u"5,00 €", 2, 0, KEY_UP KEY_DOWN, u"5,00 €", 2, 0},
  });
}

// The text keeps the length of its mask: deleting writes a blank instead of closing the gap.
// Typing 123 puts the 3 at position 4, behind the literal. Backspace at 4 meets the literal at 3,
// so only the caret moves. At 6 the caret is behind the last position and a digit has nowhere to
// go.
TEST_F(KLXMaskInput, Masks) {
  RunCasesCustomMaskEditInput(this, {
      {"literals are stepped over", meMask, u"__-__", 1, 0, u"123", u"12-3_", 5, -1, kMask},
      {"Backspace blanks, a literal stays", meMask, u"12-3_", 4, 0, KEY_BACK, u"12-3_", 3, 1, kMask},
      {"Delete blanks the position", meMask, u"12-3_", 1, 0, KEY_DELETE, u"_2-3_", 1, 0, kMask},
      {"the blank character is swallowed", meMask, u"12-3_", 1, 0, u"_", u"12-3_", 1, 0, kMask},
      {"the blank character blanks on request", meMask, u"12-3_", 1, 0, u"_", u"_2-3_", 2, 1, kBlanks},
      {"a '9' item refuses 0", meMask, u"__-__", 1, 0, u"0", u"__-__", 1, 1, kMask},
      {"nothing goes beyond the mask", meMask, u"12-34", 6, 0, u"5", u"12-34", 6, 1, kMask},
      {"free text takes anything", meNone, u"ab", 3, 0, u"c-,", u"abc-,", 6, 3},
  });
}

// Text the type refuses, typed or pasted, leaves the text and the
// selection as they were.
TEST_F(KLXMaskInput, RefusedInsertionKeepsTheSelection) {
  // clip goes to the clipboard and is pasted over the given selection. A refused paste must give
  // back the same selStart and selection length, not only the same text.
  struct Paste {
    const char* what;
    TKLXMaskType type;
    const char16_t* text;
    int caret, selLength;
    const char16_t* clip;
    const char16_t* result;
    int selStart, resultSel;
    KLXMaskTest::Setup setup = nullptr;
  } cases[] = {
      {"letters into an integer", meInteger, u"12", 1, 2, u"abc", u"12", 1, 2},
      {"a second sign into a float", meFloat, u"-1,5", 2, 1, u"-2", u"-1,5", 2, 1},
      {"a paste that does not fit the mask", meMask, u"12-34", 1, 2, u"ab", u"12-34", 1, 2, kMask},
      {"a paste that would overwrite with letters", meMask, u"12-34", 1, 0, u"ab", u"12-34", 1, 0, kMask},
      {"digits into a word", meWord, u"12", 1, 1, u"7", u"72", 2, 0},
      {"a paste into a mask overwrites", meMask, u"__-__", 1, 0, u"12", u"12-__", 3, 0, kMask},
  };
  // A paste is taken or refused as a whole, not filtered character by character. In the word row
  // the selected 1 is replaced by 7, giving 72 with the caret behind it. In a mask the pasted
  // characters take the place of the blanks, and the caret stops at 3, in front of the literal.
  for (const Paste& c : cases) {
    SCOPED_TRACE(c.what);
    TKLXCustomMaskEdit* e = Focused(c.type, c.text, c.caret, c.selLength, c.setup);
    KLXClipboardSetText(c.clip);
    Keys(KEY_PASTE);
    EXPECT_EQ(StringToUtf8(e->GetText()), StringToUtf8(c.result));
    EXPECT_EQ(e->GetSelStart(), c.selStart);
    EXPECT_EQ(e->GetSelLength(), c.resultSel);
  }
}

}  // namespace

// The edit's single line on screen: scrolling that keeps the caret in
// view, the caret's place for each alignment, the selection band, the cue
// banner, and hit testing that agrees with the caret.
#include "klx/edits/KLXCustomEdit.h"
#include "klx/edits/KLXSBtn.h"
#include "platform/gdi/Gdi.h"
#include "tests/klx/edits/KLXEditTestSupport.h"

namespace {

using KLXCustomEdit = KLXEditTest;

// A TColor holds red in its lowest byte, while window pixels are compared as alpha, red, green,
// blue. ColorToRGB resolves system colours such as clHighlight first. Red 0x12, green 0x34 and
// blue 0x56 are stored as 0x563412 and become 0xFF123456.
std::uint32_t Argb(TColor c) {
  const TColor rgb = ColorToRGB(c);
  return 0xFF000000u | (GetRValue(rgb) << 16) | (GetGValue(rgb) << 8) | GetBValue(rgb);
}

// Whether some pixel of the rectangle is a gray between black and white.
bool AnyGray(HWND wnd, const TRect& r) {
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      const std::uint32_t p = WindowPixel(wnd, x, y);
      const unsigned red = (p >> 16) & 0xFF, green = (p >> 8) & 0xFF, blue = p & 0xFF;
      // The three channels must be equal and lie from 0x70 to 0xEF. The bounds leave out black
      // text and a white background, so a hit points to the cue banner.
      if (red == green && green == blue && red >= 0x70 && red < 0xF0) return true;
    }
  return false;
}

// Whether any pixel of the rectangle has the colour.
bool AnyPixel(HWND wnd, const TRect& r, std::uint32_t argb) {
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (WindowPixel(wnd, x, y) == argb) return true;
  return false;
}

// The edit is only 60 wide, so the alphabet cannot fit and the text has to scroll left under the
// caret.
TEST_F(KLXCustomEdit, TypingPastTheEdgeScrolls) {
  TKLXCustomEdit* e = FocusedEdit(u"", 60);
  TypeText(u"abcdefghijklmnopqrstuvwxyz");
  Pump();
  EXPECT_GT(e->GetHiddenLeft(), 0);
  POINT caret{};
  GetCaretPos(&caret);
  EXPECT_GE(caret.x, e->TextRect().left);
  // The caret may stand on the right edge itself, behind the last visible character.
  EXPECT_LE(caret.x, e->TextRect().right);
  // The caret and a click agree on the character under it.
  EXPECT_EQ(e->CharFromX(caret.x), e->GetCurrentChar());
  PressKey(VK_HOME);
  Pump();
  EXPECT_EQ(e->GetHiddenLeft(), 0);
  GetCaretPos(&caret);
  EXPECT_EQ(caret.x, e->TextRect().left);
  PressKey(VK_RIGHT);
  Pump();
  EXPECT_EQ(e->GetHiddenLeft(), 0);  // never scrolls below 0 or without need
  // New text must also reset the scroll position, or a short text could lie outside the visible
  // part.
  e->SetText(u"new");
  EXPECT_EQ(e->GetHiddenLeft(), 0);
}

// Compares an edit changed by typing, deleting and pasting with a new one given the final text at
// once. Character positions left over from before an edit would make the two disagree, and mixing
// wide and narrow letters makes such a shift visible.
TEST_F(KLXCustomEdit, HitTestingFollowsEditsInTheMiddle) {
  TKLXCustomEdit* e = FocusedEdit(u"WiWi lW");
  Select(e, 2, 2);
  TypeText(u"mmm");
  PressKey(VK_BACK);
  Select(e, 1, 3);
  SetClipboardText(u"Wl iW");
  WithKey(VK_CONTROL, 'V');
  PressKey(VK_DELETE);
  Pump();
  TForm* form = static_cast<TForm*>(e->GetParent());
  auto* fresh = PutOn<TKLXCustomEdit>(form, 10, 40, 200, 21);
  fresh->SetText(e->GetText());
  Pump();
  // Covers points left of the text and beyond its end as well, where hit testing still has to give
  // the same answer. The assertion stops at the first difference.
  for (int x = -5; x < 200; ++x) ASSERT_EQ(e->CharFromX(x), fresh->CharFromX(x)) << "x " << x;
}

TEST_F(KLXCustomEdit, CaretOfAnEmptyEditFollowsTheAlignment) {
  struct Case {
    TAlignment alignment;
    // A lambda without captures converts to a plain function pointer, so each row can carry its
    // own formula for the text rectangle.
    int (*expected)(const TRect&);
  } cases[] = {
      {taLeftJustify, [](const TRect& r) { return static_cast<int>(r.left); }},
      {taRightJustify, [](const TRect& r) { return static_cast<int>(r.right); }},
      {taCenter, [](const TRect& r) { return static_cast<int>(r.left + (r.right - r.left) / 2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alignment);
    TKLXCustomEdit* e = FocusedEdit(u"");
    // The alignment changes while the edit has the focus, so the caret has to move without being
    // created anew.
    e->SetAlignment(c.alignment);
    Pump();
    POINT caret{};
    GetCaretPos(&caret);
    EXPECT_EQ(caret.x, c.expected(e->TextRect()));
    EXPECT_EQ(caret.y, e->TextRect().top);
  }
}

TEST_F(KLXCustomEdit, SelectionBandAndHideSelection) {
  TKLXCustomEdit* e = FocusedEdit(u"WWWW");
  const HWND h = e->GetHandle();
  TRect band = e->TextRect();
  // Narrows the rectangle to the first two characters, the part that is selected below. Checking
  // it before the selection shows that the highlight colour does not occur there anyway.
  band.right = XOf(e, 2);
  const std::uint32_t high = Argb(clHighlight);
  EXPECT_FALSE(AnyPixel(h, band, high));
  Select(e, 0, 2);
  Pump();
  EXPECT_TRUE(AnyPixel(h, band, high));
  TForm* form = static_cast<TForm*>(e->GetParent());
  auto* other = PutOn<TKLXCustomEdit>(form, 10, 40, 100, 21);
  other->SetFocus();
  Pump();
  EXPECT_FALSE(AnyPixel(h, band, high));

  auto* kept = PutOn<TKLXCustomEdit>(form, 10, 70, 200, 21);
  kept->SetText(u"WWWW");
  kept->SetHideSelection(false);
  kept->SetFocus();
  Pump();
  Select(kept, 0, 2);
  other->SetFocus();
  Pump();
  // The rectangle comes from the first edit but is relative to the client area, and this edit
  // shows the same text, so the selected letters lie in the same place.
  EXPECT_TRUE(AnyPixel(kept->GetHandle(), band, high));
}

// Descendants (the mask edit) place the selection themselves, also at the
// end of the text.
class TSelectingEdit : public TKLXCustomEdit {
 public:
  using TKLXCustomEdit::TKLXCustomEdit;
  // Writes the fields directly, without going through the public selection calls. Nothing requests
  // a repaint, so the caller has to invalidate the edit.
  void Place(int start, int length) {
    FSelStart = start;
    FSelLength = length;
  }
};

TEST_F(KLXCustomEdit, SelectionPlacedAtTheEndPaints) {
  TForm* form = ShownForm();
  auto* e = PutOn<TSelectingEdit>(form, 10, 10, 200, 21);
  e->SetText(u"WWWW");
  e->SetFocus();
  Pump();
  // With a length of 2 on a text of four characters, the first start stays inside the text, while
  // 4 and 5 reach past its end.
  for (int start : {1, 4, 5}) {
    e->Place(start, 2);
    e->Invalidate();
    // Update paints at once, so an exception from painting surfaces in this statement and not in a
    // later message loop.
    EXPECT_NO_THROW(e->Update()) << start;
  }
}

TEST_F(KLXCustomEdit, CueBannerOnlyWhileEmptyAndUnfocused) {
  TForm* form = ShownForm();
  auto* e = PutOn<TKLXCustomEdit>(form, 10, 10, 150, 21);
  e->SetCueBanner(u"Suche");
  Pump();
  const HWND h = e->GetHandle();
  EXPECT_TRUE(AnyGray(h, e->TextRect()));
  e->SetFocus();
  Pump();
  EXPECT_FALSE(AnyGray(h, e->TextRect()));
  auto* other = PutOn<TKLXCustomEdit>(form, 10, 40, 100, 21);
  other->SetFocus();
  Pump();
  EXPECT_TRUE(AnyGray(h, e->TextRect()));
  // Text takes the banner's place: black, no longer light gray only.
  e->SetText(u"x");
  Pump();
  // The alpha byte is masked off before comparing. The banner's grays begin at 0x707070 in AnyGray
  // and so do not pass the limit of 0x404040; only dark text does.
  bool black = false;
  for (int y = e->TextRect().top; y < e->TextRect().bottom; ++y)
    for (int x = e->TextRect().left; x < e->TextRect().right; ++x)
      black = black || (WindowPixel(h, x, y) & 0xFFFFFF) < 0x404040;
  EXPECT_TRUE(black);
}

// The stored text stays clear while display, caret and hit testing work on a string of the same
// length made of the mask character.
TEST_F(KLXCustomEdit, PasswordCharacterMasksTheText) {
  TKLXCustomEdit* e = FocusedEdit(u"abc");
  e->SetPasswordChar(u'*');
  EXPECT_EQ(log, (std::vector<std::string>{"at1", "change"}));
  EXPECT_EQ(e->DisplayText(), u"***");
  PressKey(VK_END);
  TypeText(u"d");
  Pump();
  EXPECT_EQ(e->GetText(), u"abcd");
  EXPECT_EQ(e->DisplayText(), u"****");
  EXPECT_EQ(SendMessage(e->GetHandle(), EM_GETPASSWORDCHAR, 0, 0), u'*');

  // The caret and hit testing measure the masked text.
  TForm* form = static_cast<TForm*>(e->GetParent());
  auto* shown = PutOn<TKLXCustomEdit>(form, 10, 40, 200, 21);
  shown->SetText(u"****");
  Pump();
  // The second edit really contains four stars, so equal positions show that the widths of the
  // mask are measured and not those of abcd.
  for (int i = 0; i <= 4; ++i) EXPECT_EQ(XOf(e, i), XOf(shown, i)) << i;
  POINT caret{};
  GetCaretPos(&caret);
  // Characters count from one, so the place behind the fourth is 5.
  EXPECT_EQ(e->CharFromX(caret.x), 5);

  // The clear text never reaches the clipboard.
  SetClipboardText(u"kept");
  WithKey(VK_CONTROL, 'A');
  WithKey(VK_CONTROL, 'C');
  WithKey(VK_CONTROL, 'X');
  Pump();
  EXPECT_EQ(GetClipboardText(), u"kept");
  // Cut has to leave the text alone as well as the clipboard; deleting without copying would lose
  // it.
  EXPECT_EQ(e->GetText(), u"abcd");

  // A mask character of 0 switches masking off, and the text underneath reappears unchanged.
  SendMessage(e->GetHandle(), EM_SETPASSWORDCHAR, 0, 0);
  EXPECT_EQ(e->DisplayText(), u"abcd");
}

TEST_F(KLXCustomEdit, UpAndDownMoveLikeLeftAndRight) {
  struct Case {
    std::vector<int> keys;
    bool shift;
    int caret, selLength;
  } cases[] = {
      {{VK_UP}, false, 2, 0},
      {{VK_DOWN, VK_DOWN}, false, 5, 0},
      {{VK_DOWN}, true, 4, 1},
      {{VK_UP, VK_UP}, true, 1, 2},
  };
  for (const Case& c : cases) {
    TKLXCustomEdit* e = FocusedEdit(u"abcdef");
    // Select takes two positions, and equal ones just place the caret, here behind the second
    // character. GetCurrentChar counts from one, so each row starts at 3: one step up gives 2, two
    // steps down give 5, and two steps up with Shift give 1 with two characters selected.
    Select(e, 2, 2);
    if (c.shift) InjectKey(VK_SHIFT, true);
    for (int k : c.keys) PressKey(k);
    if (c.shift) InjectKey(VK_SHIFT, false);
    Pump();
    EXPECT_EQ(e->GetCurrentChar(), c.caret);
    EXPECT_EQ(e->GetSelLength(), c.selLength);
  }
}

TEST_F(KLXCustomEdit, AutoSizeFitsTheFontAndMakesRoomForTheButtons) {
  TForm* form = ShownForm();
  auto* e = PutOn<TKLXCustomEdit>(form, 10, 10, 60, 40);
  for (int i = 0; i < 4; ++i) e->GetCustomButtons()->Add();
  e->SetAutoSize(true);
  // Four buttons at 16 each plus 30 make 94, more than the 60 the edit was created with, so
  // AutoSize has to widen it.
  EXPECT_EQ(e->GetWidth(), 4 * 16 + 30);
  const int small = e->GetHeight();
  EXPECT_LT(small, 40);
  // The canvas may hold another font, so it gets the edit's before the text is measured for the
  // expected height.
  e->GetCanvas()->GetFont()->Assign(e->GetFont());
  // Integer arithmetic, multiplied before dividing: a text height of 16 would give 16 * 5 / 4 + 5
  // = 25.
  EXPECT_EQ(small, e->GetCanvas()->TextHeight(u"Qp") * 5 / 4 + 5);
  e->GetFont()->SetSize(e->GetFont()->GetSize() * 2);
  EXPECT_GT(e->GetHeight(), small) << "a new font sizes the edit again";
  // Without AutoSize the height is the user's.
  e->SetAutoSize(false);
  e->SetHeight(40);
  e->GetFont()->SetSize(8);
  EXPECT_EQ(e->GetHeight(), 40);
}

}  // namespace

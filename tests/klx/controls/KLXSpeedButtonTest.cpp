// The speed button driven by real input: exclusive groups, the pressed
// setter, auto-repeat on the manual clock, drag-out, the split drop-down
// part, the hover check, accelerators, the frame styles' transparency and
// where the glyph lands in pixels.
#include "klx/controls/KLXSpeedButton.h"

#include <functional>

#include "klx/controls/KLXPNGImageList.h"
#include "klx/core/KLXButtonLayout.h"
#include "klx/core/KLXGlyph.h"
#include "platform/classes/Filer.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"
#include "tests/klx/controls/KLXInputTestSupport.h"
#include "tests/platform/vcl/VclTestSupport.h"

namespace {

using BSSpeedButton = TKLXButtonState;
using KLXSpeedButton = VclTest;

// The form's client area is at (100, 100) of the screen.
constexpr int kOriginSpeedButton = 100;

// Buttons of a group with their click log; the position in b is the number in the entry, so b[2]
// logs "click2".
struct Buttons {
  std::vector<TKLXSpeedButton*> b;
  std::vector<std::string> log;
};

// Three buttons of one group side by side, each logging its clicks.
Buttons Group(TForm* form, bool allowAllUp) {
  Buttons g;
  for (int i = 0; i < 3; ++i) {
    auto* b = PutOn<TKLXSpeedButton>(form, 10 + 40 * i, 10, 30, 22);
    // The same non-zero index ties the three together. Without a group a button would refuse to
    // stay pressed, as the setter test shows with its loose button.
    b->SetGroupIndex(1);
    b->SetAllowAllUp(allowAllUp);
    b->OnClick = [&g, i](TObject*) { g.log.push_back("click" + std::to_string(i)); };
    g.b.push_back(b);
  }
  return g;
}

// Takes the pressed states in button order, so that one comparison covers the clicked button and
// its siblings.
std::vector<bool> PressedOf(const Buttons& g) {
  std::vector<bool> r;
  for (auto* b : g.b) r.push_back(b->GetPressed());
  return r;
}

TEST_F(KLXSpeedButton, GroupClicksPressOneAndReleaseTheOthers) {
  struct Step {
    int click;
    std::vector<bool> pressed;
    std::vector<std::string> log;
  };
  // The steps of a case run in order on one group, each starting from what the step before left
  // pressed. With all-up, the second click on button 1 therefore releases it and still logs
  // "click1", whereas the exclusive group ignores a second click.
  struct Case {
    const char* what;
    bool allowAllUp;
    std::vector<Step> steps;
  } cases[] = {
      {"exclusive",
       false,
       {{0, {true, false, false}, {"click0"}},
        // The pressed member stays pressed and does not click.
        {0, {true, false, false}, {}},
        // Another member takes over; the released one gets no click.
        {2, {false, false, true}, {"click2"}}}},
      {"all up",
       true,
       {{1, {false, true, false}, {"click1"}},
        {1, {false, false, false}, {"click1"}},
        {0, {true, false, false}, {"click0"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TForm* form = ShownForm();
    Buttons g = Group(form, c.allowAllUp);
    for (const Step& s : c.steps) {
      g.log.clear();
      // (15, 11) is the middle of a 30 x 22 button.
      Click(g.b[s.click], 15, 11);
      Pump();
      EXPECT_EQ(PressedOf(g), s.pressed);
      EXPECT_EQ(g.log, s.log);
    }
  }
}

TEST_F(KLXSpeedButton, PressedSetterFollowsGroupRules) {
  TForm* form = ShownForm();
  Buttons g = Group(form, false);
  auto* loose = PutOn<TKLXSpeedButton>(form, 200, 10, 30, 22);
  // Pressed needs a group: this button has no group index, so the setter has no effect.
  loose->SetPressed(true);
  EXPECT_FALSE(loose->GetPressed());  // not grouped: never pressed

  g.b[0]->SetPressed(true);
  // A group member held down by its pressed property is in bsOptionSet, not in bsDown, which a
  // button shows while the mouse holds it.
  EXPECT_EQ(g.b[0]->GetState(), BSSpeedButton::bsOptionSet);
  g.b[0]->SetPressed(false);  // no all-up: stays
  EXPECT_TRUE(g.b[0]->GetPressed());
  // Pressing a sibling is allowed without all-up because one member still remains pressed; button
  // 0 is released as part of it.
  g.b[1]->SetPressed(true);
  EXPECT_EQ(PressedOf(g), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(g.b[0]->GetState(), BSSpeedButton::bsUp);

  // AllowAllUp set on one member reaches the group with the next press.
  g.b[2]->SetAllowAllUp(true);
  EXPECT_TRUE(g.b[1]->GetAllowAllUp());
  // The same call was refused for button 0 above; with all-up in force it leaves the group with no
  // member pressed.
  g.b[1]->SetPressed(false);
  EXPECT_EQ(PressedOf(g), (std::vector<bool>{false, false, false}));
  // The log was never cleared here, so this covers the whole test: changes made through the setter
  // raise no OnClick.
  EXPECT_TRUE(g.log.empty());
}

// Checks the rhythm of auto-repeat: one click at the press, the next after 500 on the clock, and
// further ones 100 apart.
TEST_F(KLXSpeedButton, HeldRepeatButtonClicksOnTheClock) {
  TForm* form = ShownForm();
  auto* b = PutOn<TKLXSpeedButton>(form, 10, 10, 30, 22);
  b->SetRepeatedClick(true);
  int clicks = 0;
  b->OnClick = [&](TObject*) { ++clicks; };
  const TPoint at = At(b, 10, 10);
  InjectMouseMove(at.x, at.y);
  // Pressed without a release, so the button stays held through the steps and the drag below.
  InjectMouseButton(TMouseButtonId::Left, true, at.x, at.y);
  Pump();
  struct Step {
    int advance;
    // The total so far, not the clicks of this step. The advances add up: at 499 there is still
    // the one click of the press, at 500 the second, at 599 still two, at 600 the third and at 700
    // the fourth.
    int clicks;
  } steps[] = {{0, 1}, {499, 1}, {1, 2}, {99, 2}, {1, 3}, {100, 4}};
  for (const Step& s : steps) {
    // Moving the clock and pumping go together: the repeat is noticed when the messages are
    // handled.
    FClock.Advance(s.advance);
    Pump();
    EXPECT_EQ(clicks, s.clicks) << "after " << s.advance;
  }
  // Off the button the repeat pauses; back on it goes on.
  InjectMouseMove(at.x + 100, at.y);
  Pump();
  // Three intervals pass while the mouse is 100 pixels off to the right, and none of them may
  // count.
  FClock.Advance(300);
  Pump();
  EXPECT_EQ(clicks, 4);
  InjectMouseMove(at.x, at.y);
  Pump();
  // One interval after the return gives exactly one click; the three missed outside are not made
  // up for.
  FClock.Advance(100);
  Pump();
  EXPECT_EQ(clicks, 5);
  // Release: no click of its own, and no more repeats.
  InjectMouseButton(TMouseButtonId::Left, false, at.x, at.y);
  Pump();
  // Ten intervals long, so a repeat still running after the release would show clearly in the
  // count.
  FClock.Advance(1000);
  Pump();
  EXPECT_EQ(clicks, 5);
}

TEST_F(KLXSpeedButton, StatesFollowPressDragAndRelease) {
  TForm* form = ShownForm();
  auto* b = PutOn<TKLXSpeedButton>(form, 10, 10, 30, 22);
  int clicks = 0;
  b->OnClick = [&](TObject*) { ++clicks; };
  // Both are screen points, as the injected input needs. Local (100, 100) lies well outside the 30
  // x 22 button.
  const TPoint in = At(b, 10, 10), out = At(b, 100, 100);
  // The steps form one story and cannot be reordered: each relies on the mouse position and the
  // button state left by the one before. The clicks are a running total, so "leave" still expects
  // the 1 from "click".
  struct Step {
    const char* what;
    std::function<void()> act;
    BSSpeedButton state;
    int clicks;
  } steps[] = {
      {"hover", [&] { InjectMouseMove(in.x, in.y); }, BSSpeedButton::bsMouseOver, 0},
      {"press", [&] { InjectMouseButton(TMouseButtonId::Left, true, in.x, in.y); }, BSSpeedButton::bsDown, 0},
      {"drag out", [&] { InjectMouseMove(out.x, out.y); }, BSSpeedButton::bsUp, 0},
      {"release outside", [&] { InjectMouseButton(TMouseButtonId::Left, false, out.x, out.y); }, BSSpeedButton::bsUp, 0},
      {"back over", [&] { InjectMouseMove(in.x, in.y); }, BSSpeedButton::bsMouseOver, 0},
      {"click", [&] { MouseClick(in.x, in.y); }, BSSpeedButton::bsMouseOver, 1},
      {"leave", [&] { InjectMouseMove(out.x, out.y); }, BSSpeedButton::bsUp, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    // The input takes effect when its messages are handled, so state and count are read after the
    // pump.
    Pump();
    EXPECT_EQ(b->GetState(), s.state);
    EXPECT_EQ(clicks, s.clicks);
  }
}

TEST_F(KLXSpeedButton, HoverCheckCatchesAMissedLeave) {
  TForm* form = ShownForm();
  auto* b = PutOn<TKLXSpeedButton>(form, 10, 10, 30, 22);
  // The real mouse is parked at client (250, 150), far from the button, which ends at (40, 32).
  InjectMouseMove(kOriginSpeedButton + 250, kOriginSpeedButton + 150);
  Pump();
  // The button is told the mouse came, but the mouse is elsewhere and no
  // leave will follow.
  b->Perform(CM_MOUSEENTER, 0, 0);
  EXPECT_EQ(b->GetState(), BSSpeedButton::bsMouseOver);
  // The check comes 100 after the enter: at 99 the button still looks hot, and one more lets it
  // find that the mouse is not over it.
  FClock.Advance(99);
  Pump();
  EXPECT_EQ(b->GetState(), BSSpeedButton::bsMouseOver);
  FClock.Advance(1);
  Pump();
  EXPECT_EQ(b->GetState(), BSSpeedButton::bsUp);
}

// A popup menu that remembers where it was asked to open.
class TRecordingMenu : public TPopupMenu {
 public:
  using TPopupMenu::TPopupMenu;
  // The point is stored before the inherited call, because that call opens the menu and may not
  // return until the menu is closed.
  void Popup(int X, int Y) override {
    at = TPoint{X, Y};
    TPopupMenu::Popup(X, Y);
  }
  // Holds the latest opening only, in screen coordinates. For a button at (10, 10) that is 22 high
  // the test expects (110, 132).
  TPoint at{};
};

TEST_F(KLXSpeedButton, SplitPartOpensTheMenuWithoutClicking) {
  TForm* form = ShownForm();
  auto* menu = new TRecordingMenu(form);
  auto* item = new TMenuItem(menu);
  item->SetCaption(u"Eintrag");
  menu->GetItems()->Add(item);
  auto* b = PutOn<TKLXSpeedButton>(form, 10, 10, 40, 22);
  b->SetDropDownMenu(menu);
  b->SetDropDownCombo(true);
  EXPECT_EQ(b->GetWidth(), 52);  // widened by the combo part
  std::vector<std::string> log;
  b->OnClick = [&](TObject*) { log.push_back("click"); };
  // The state is logged from inside the event because it does not last: once the click is over,
  // the button is back in bsMouseOver.
  b->SetOnDropDown([&](TObject*) { log.push_back("dropdown:" + std::to_string(static_cast<int>(b->GetState()))); });

  // The x values are local to the widened button. Its 52 pixels run from 0 to 51 and the combo
  // part starts at 52 - 12 = 40, so 39 is the last pixel that clicks.
  struct Case {
    const char* what;
    int x;
    std::vector<std::string> log;
  } cases[] = {
      // The combo part is the right 12 pixels; its left edge belongs to it.
      {"combo part", 40, {"dropdown:6"}},
      {"last pixel of the combo part", 51, {"dropdown:6"}},
      {"main part", 39, {"click"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    const TPoint at = At(b, c.x, 10);
    InjectMouseMove(at.x, at.y);
    InjectMouseButton(TMouseButtonId::Left, true, at.x, at.y);
    // Escape and the release are injected before the first pump. An open menu runs its own message
    // loop, so the test could not send them once it was showing.
    PressKey(VK_ESCAPE);  // closes the menu, if one opens
    InjectMouseButton(TMouseButtonId::Left, false, at.x, at.y);
    Pump();
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(b->GetState(), BSSpeedButton::bsMouseOver);
    MSG msg;
    // Throws away key messages still waiting in the queue, so that the Escape of one case cannot
    // reach the next.
    while (PeekMessage(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    }
  }
  // The menu opened at the button's bottom left.
  EXPECT_EQ(menu->at, (TPoint{kOriginSpeedButton + 10, kOriginSpeedButton + 32}));
}

TEST_F(KLXSpeedButton, AcceleratorClicksOrTogglesTheGroup) {
  TForm* form = ShownForm();
  Buttons g = Group(form, true);
  g.b[0]->SetCaption(u"&Datei");
  auto* loose = PutOn<TKLXSpeedButton>(form, 200, 10, 60, 22);
  loose->SetCaption(u"&Speichern");
  loose->OnClick = [&](TObject*) { g.log.push_back("save"); };
  // Gives the keyboard a window of this form to arrive at; the Alt keys are then offered to the
  // buttons from there.
  form->SetFocus();
  Pump();
  struct Step {
    char key;
    std::vector<bool> pressed;
    std::vector<std::string> log;
  } steps[] = {
      {'S', {false, false, false}, {"save"}},
      {'D', {true, false, false}, {"click0"}},
      // All up: the accelerator releases it again, without a click.
      {'D', {false, false, false}, {}},
  };
  // The steps build on each other: the second D finds button 0 pressed by the first and releases
  // it, while S leaves the group alone.
  for (const Step& s : steps) {
    g.log.clear();
    AltKey(s.key);
    Pump();
    EXPECT_EQ(PressedOf(g), s.pressed);
    EXPECT_EQ(g.log, s.log);
  }
  // A disabled button does not answer its accelerator.
  loose->SetEnabled(false);
  g.log.clear();
  AltKey('S');
  Pump();
  EXPECT_TRUE(g.log.empty());
  // Sends the accelerator message straight to the button. The result 0 means not handled, so the
  // refusal is the button's own and does not depend on the keyboard route.
  EXPECT_EQ(loose->Perform(CM_DIALOGCHAR, u's', 0), 0);
}

TEST_F(KLXSpeedButton, TransparentStylesDropTheOpaqueStyle) {
  // One button without a parent goes through all the styles, so a step also proves that the style
  // before it leaves nothing behind: ubsWin40 has to bring back the opaque flag that
  // ubsOfficeTransp removed, and ubsDelphiFlat the standard glyph style after ubsNavigator.
  TKLXSpeedButton b(nullptr);
  struct Step {
    TKLXUserButtonStyle style;
    bool opaque;
    TKLXGlyphStyle glyph;
  } steps[] = {
      {ubsOffice, true, gsStandard},         {ubsOfficeTransp, false, gsStandard}, {ubsWin40, true, gsStandard},
      {ubsExplorer, false, gsExplorer},      {ubsNavigator, true, gsExplorer},     {ubsDelphiFlat, true, gsStandard},
  };
  for (const Step& s : steps) {
    b.SetButtonStyle(s.style);
    EXPECT_EQ(b.GetControlStyle().Contains(csOpaque), s.opaque) << s.style;
    EXPECT_EQ(b.GetButtonGlyph()->GetStyle(), s.glyph) << s.style;
  }
}

// The outermost ring of a button's pixels.
std::vector<std::uint32_t> Frame(TForm* form, TControl* b) {
  std::vector<std::uint32_t> ring;
  // The bounds are in the parent's coordinates, which are the form's client coordinates only for a
  // button placed directly on the form. Right and bottom are exclusive, hence the - 1 for the last
  // column and row.
  const TRect r = b->GetBoundsRect();
  for (int x = r.left; x < r.right; ++x) {
    ring.push_back(WindowPixel(form->GetHandle(), x, r.top));
    ring.push_back(WindowPixel(form->GetHandle(), x, r.bottom - 1));
  }
  // The corners are collected by both loops. That does not matter, since rings are compared only
  // with rings read in the same order.
  for (int y = r.top; y < r.bottom; ++y) {
    ring.push_back(WindowPixel(form->GetHandle(), r.left, y));
    ring.push_back(WindowPixel(form->GetHandle(), r.right - 1, y));
  }
  return ring;
}

TEST_F(KLXSpeedButton, HotStylesLightUpUnderTheMouse) {
  struct Case {
    TKLXUserButtonStyle style;
    bool lightsUp;
  } cases[] = {{ubsOffice, true}, {ubsOfficeTransp, true}, {ubsDelphiFlat, true}, {ubsWin40, false}};
  for (const Case& c : cases) {
    TForm* form = ShownForm();
    form->SetColor(clWhite);
    auto* b = PutOn<TKLXSpeedButton>(form, 20, 20, 60, 24);
    b->SetButtonStyle(c.style);
    b->SetCaption(u"Weiter");
    form->Repaint();
    Pump();
    // The ring of the idle button is the reference for the two comparisons below.
    const auto up = Frame(form, b);
    // Client (50, 30) is inside the button, which covers (20, 20) to (80, 44).
    InjectMouseMove(kOriginSpeedButton + 50, kOriginSpeedButton + 30);
    Pump();
    ASSERT_EQ(b->GetState(), BSSpeedButton::bsMouseOver);
    // Compares the fact of a change with the expectation, so ubsWin40 fails if its frame reacts at
    // all.
    EXPECT_EQ(Frame(form, b) != up, c.lightsUp) << c.style;
    InjectMouseMove(kOriginSpeedButton + 250, kOriginSpeedButton + 150);
    Pump();
    // After the leave the ring has to match the reference pixel for pixel, so no trace of the hot
    // look may remain.
    EXPECT_EQ(Frame(form, b), up) << c.style;
  }
}

int BlackPixels(TForm* form, const TRect& r) {
  // Counts exact opaque black only; a pixel blended at the edge of a shape is not included.
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += WindowPixel(form->GetHandle(), x, y) == 0xFF000000u;
  return n;
}

TEST_F(KLXSpeedButton, ArrowsOfSplitAndComboButtons) {
  TForm* form = ShownForm();
  auto* menu = new TPopupMenu(form);
  auto* split = PutOn<TKLXSpeedButton>(form, 10, 10, 40, 22);
  split->SetDropDownMenu(menu);
  // Widens the button from 40 to 52 pixels, which puts the combo part at x 50 to 62 on the form.
  split->SetDropDownCombo(true);
  auto* combo = PutOn<TKLXSpeedButton>(form, 100, 10, 20, 22);
  combo->SetButtonStyle(ubsCombo);
  form->Repaint();
  Pump();
  // The split button's arrow is in its right 12 pixels only.
  EXPECT_GT(BlackPixels(form, TRect{10 + 40 + 2, 12, 10 + 52 - 2, 30}), 0);
  // The button has neither caption nor glyph, so the main part inside its border must hold no
  // black at all.
  EXPECT_EQ(BlackPixels(form, TRect{12, 12, 10 + 40 - 2, 30}), 0);
  // The combo style has nothing but an arrow in its face.
  EXPECT_GT(BlackPixels(form, TRect{103, 13, 117, 29}), 0);
}

// A glyph of 12 x 10 pixels: an olive edge (the transparent colour, from
// the bottom-left pixel) around a red 8 x 6 centre.
void MakeGlyph(TBitmap& bmp) {
  // Red fills x 2 to 9 and y 2 to 7, so the bottom-left pixel (0, 9), which sets the transparent
  // colour, stays olive.
  bmp.SetSize(12, 10);
  bmp.GetCanvas()->GetBrush()->SetColor(clOlive);
  bmp.GetCanvas()->FillRect(TRect{0, 0, 12, 10});
  bmp.GetCanvas()->GetBrush()->SetColor(clRed);
  bmp.GetCanvas()->FillRect(TRect{2, 2, 10, 8});
}

// Where the red centre of the glyph is on the form.
TRect FindRed(TForm* form, const TRect& within) {
  // Starts inside out, so that the first red pixel sets all four sides. If there is no red, this
  // impossible rectangle comes back and matches no expectation. Right and bottom end up exclusive,
  // like the bounds of a control.
  TRect r{10000, 10000, -1, -1};
  for (int y = within.top; y < within.bottom; ++y)
    for (int x = within.left; x < within.right; ++x)
      if (WindowPixel(form->GetHandle(), x, y) == kRed) {
        r.left = std::min<int>(r.left, x), r.top = std::min<int>(r.top, y);
        r.right = std::max<int>(r.right, x + 1), r.bottom = std::max<int>(r.bottom, y + 1);
      }
  return r;
}

TEST_F(KLXSpeedButton, GlyphSitsInTheCentreOfTheFaceAndMovesWhenPressed) {
  TForm* form = ShownForm();
  form->SetColor(clWhite);
  // The group is needed for the second half of the test: a button without one would ignore
  // SetPressed, and all-up plays no part in the position.
  Buttons g = Group(form, true);
  TKLXSpeedButton* b = g.b[0];
  b->SetBounds(20, 20, 40, 30);
  TBitmap glyph;
  MakeGlyph(glyph);
  b->SetGlyph(&glyph);
  // A caption beside the glyph: the pair is centred as one block.
  auto* captioned = PutOn<TKLXSpeedButton>(form, 20, 80, 120, 30);
  captioned->SetGlyph(&glyph);
  captioned->SetCaption(u"Weiter");
  form->Repaint();
  Pump();

  // ubsWin40: a 2-pixel border; the face (2, 2, 38, 28) centres the 12 x 10 glyph.
  const int faceLeft = 20 + 2, faceTop = 20 + 2;
  // In numbers: 22 + (36 - 12) / 2 = 34 and 22 + (26 - 10) / 2 = 30. With the olive edge of 2, the
  // red centre is expected at (36, 32) to (44, 38).
  const int glyphLeft = faceLeft + (36 - 12) / 2, glyphTop = faceTop + (26 - 10) / 2;
  EXPECT_EQ(FindRed(form, TRect{20, 20, 60, 50}), (TRect{glyphLeft + 2, glyphTop + 2, glyphLeft + 10, glyphTop + 8}));
  // (24, 24) is plain face away from the glyph, so equal colours mean that the olive corner was
  // not drawn.
  EXPECT_EQ(WindowPixel(form->GetHandle(), glyphLeft, glyphTop), WindowPixel(form->GetHandle(), 24, 24))
      << "the glyph's edge is transparent";

  // Pressed, the glyph moves one pixel right and one down with its size unchanged, hence 3, 11 and
  // 9 in place of 2, 10 and 8.
  b->SetPressed(true);
  Pump();
  EXPECT_EQ(FindRed(form, TRect{20, 20, 60, 50}),
            (TRect{glyphLeft + 3, glyphTop + 3, glyphLeft + 11, glyphTop + 9}));

  // Glyph left of the text, two pixels apart, the block centred in the face.
  TBitmap measure(1, 1);
  // The width of the text depends on the font in use, so it is measured with the button's own font
  // rather than written as a number.
  measure.GetCanvas()->SetFont(captioned->GetFont());
  const int textWidth = measure.GetCanvas()->TextExtent(u"Weiter").cx;
  // The caption's box is a pixel wider than its text on either side.
  const int block = 12 + captioned->GetButtonLayout()->GetSpacing() + textWidth + 2;
  // 116 is the width of 120 less the 2-pixel border on both sides. With a text 40 wide and a
  // spacing of 2, the block is 12 + 2 + 40 + 2 = 56 and starts at 22 + 30 = 52.
  const int left = 20 + 2 + (116 - block) / 2;
  const TRect red = FindRed(form, TRect{20, 80, 140, 110});
  // The red centre begins 2 pixels inside the glyph, here and in the row check below.
  EXPECT_EQ(red.left, left + 2);
  EXPECT_EQ(red.top, 80 + 2 + (26 - 10) / 2 + 2);
}

TEST_F(KLXSpeedButton, PngListGlyphKeepsItsAlphaPlainListDoesNot) {
  TForm* form = ShownForm();
  form->SetColor(clWhite);
  // A half-transparent blue image, 8 x 8, with an olive bottom row (the
  // transparent colour of the copied bitmap).
  TBitmap image;
  image.SetSize(8, 8);
  image.GetCanvas()->GetBrush()->SetColor(clBlue);
  image.GetCanvas()->FillRect(TRect{0, 0, 8, 8});
  // Without this row the bottom-left pixel would be blue, and the copied bitmap would take the
  // blue itself as transparent.
  image.GetCanvas()->GetBrush()->SetColor(clOlive);
  image.GetCanvas()->FillRect(TRect{0, 7, 8, 8});
  TBitmap mask;
  mask.SetSize(8, 8);
  // A mid grey, the same in each channel, makes the image about half opaque in the PNG list.
  mask.GetCanvas()->GetBrush()->SetColor(static_cast<TColor>(0x808080));
  mask.GetCanvas()->FillRect(TRect{0, 0, 8, 8});
  auto* pngs = new TKLXPNGImageList(form);
  pngs->SetWidth(8);
  pngs->SetHeight(8);
  pngs->Add(&image, &mask);
  auto* plain = new TImageList(form);
  plain->SetWidth(8);
  plain->SetHeight(8);
  // The same image without a mask, so any difference between the two buttons comes from the alpha.
  plain->Add(&image, nullptr);

  auto* withAlpha = PutOn<TKLXSpeedButton>(form, 10, 10, 30, 30);
  withAlpha->SetButtonStyle(ubsFlat);
  withAlpha->SetImageList(pngs);
  auto* copied = PutOn<TKLXSpeedButton>(form, 60, 10, 30, 30);
  copied->SetButtonStyle(ubsFlat);
  copied->SetImageList(plain);
  form->Repaint();
  Pump();
  // Samples the middle of the 30 x 30 button. An 8 x 8 image centred there covers 11 to 18, so
  // offset 15 is inside it and clear of the olive row at 18.
  const std::uint32_t blended = WindowPixel(form->GetHandle(), 10 + 15, 10 + 15);
  const std::uint32_t solid = WindowPixel(form->GetHandle(), 60 + 15, 10 + 15);
  EXPECT_EQ(solid, kBlue);
  // Half of the blue over the face colour: red and green are no longer 0.
  EXPECT_NE(blended, kBlue);
  EXPECT_GT((blended >> 16) & 0xFF, 0x40u);
  EXPECT_GT(blended & 0xFF, 0x80u);
}

TEST_F(KLXSpeedButton, AutoSizeFitsGlyphAndCaption) {
  TForm* form = ShownForm();
  auto* b = PutOn<TKLXSpeedButton>(form, 10, 10, 200, 30);
  TBitmap glyph;
  MakeGlyph(glyph);
  b->SetGlyph(&glyph);
  b->SetCaption(u"Verbindung testen");
  b->SetButtonAutoSize(true);
  form->Repaint();
  Pump();
  TBitmap measure(1, 1);
  measure.GetCanvas()->SetFont(b->GetFont());
  const int textWidth = measure.GetCanvas()->TextExtent(u"Verbindung testen").cx;
  // The caption is not cut: the width covers glyph, gap, text and a margin at each end.
  EXPECT_GE(b->GetWidth(), 12 + textWidth);
  // The upper limit leaves less than 16 pixels for gap and margins together, so the button has to
  // shrink to its content without the test fixing the exact layout.
  EXPECT_LT(b->GetWidth(), 12 + textWidth + 16);
}

TEST_F(KLXSpeedButton, ActionBringsItsImageAndRunsOnClick) {
  TForm* form = ShownForm();
  auto* images = new TImageList(form);
  images->SetWidth(8);
  images->SetHeight(8);
  TBitmap image;
  image.SetSize(8, 8);
  image.GetCanvas()->GetBrush()->SetColor(clRed);
  image.GetCanvas()->FillRect(TRect{0, 0, 8, 8});
  // The list holds this single image, so index 0 is the one valid index.
  images->Add(&image, nullptr);
  auto* list = new TActionList(form);
  list->SetImages(images);
  auto* action = new TAction(form);
  action->SetActionList(list);
  action->SetCaption(u"Speichern");
  int executed = 0;
  action->OnExecute = [&](TObject*) { ++executed; };

  // Index 1 is past the end of the list and -1 names no image; both have to leave an empty glyph
  // with width 0.
  struct Case {
    int imageIndex;
    int glyphWidth;
  } cases[] = {{0, 8}, {1, 0}, {-1, 0}};
  for (const Case& c : cases) {
    // A new button per case, so that the glyph taken for index 0 cannot linger and hide a failure
    // in the next two.
    auto* b = PutOn<TKLXSpeedButton>(form, 10, 10, 60, 24);
    // Set before the action is assigned, because a later change of the index does not reach the
    // button's glyph, as the next test shows.
    action->SetImageIndex(c.imageIndex);
    b->SetAction(action);
    EXPECT_EQ(b->GetGlyph()->GetWidth(), c.glyphWidth) << c.imageIndex;
    EXPECT_EQ(b->GetCaption(), u"Speichern");
    delete b;
  }
  auto* b = PutOn<TKLXSpeedButton>(form, 10, 10, 60, 24);
  // The image index is still -1 from the last case: running the action does not depend on having
  // an image.
  b->SetAction(action);
  Pump();
  Click(b, 20, 10);
  Pump();
  EXPECT_EQ(executed, 1);
}

TEST_F(KLXSpeedButton, ActionChangesReachCaptionAndStateButNeverCheckedOrImage) {
  TForm* form = ShownForm();
  auto* images = new TImageList(form);
  images->SetWidth(8);
  images->SetHeight(8);
  // Index 0 is solid red and index 1 solid blue, so a single pixel tells which image the button
  // took.
  for (TColor colour : {clRed, clBlue}) {
    TBitmap image(8, 8);
    image.GetCanvas()->GetBrush()->SetColor(colour);
    image.GetCanvas()->FillRect(TRect{0, 0, 8, 8});
    images->Add(&image, nullptr);
  }
  auto* list = new TActionList(form);
  list->SetImages(images);
  auto* action = new TAction(form);
  action->SetActionList(list);
  action->SetCaption(u"Speichern");
  action->SetImageIndex(0);
  auto* b = PutOn<TKLXSpeedButton>(form, 10, 10, 60, 24);
  // Grouped with all-up so that the button could be pressed at all; otherwise "Checked does not
  // follow" would hold for any button.
  b->SetGroupIndex(1);
  b->SetAllowAllUp(true);
  b->SetAction(action);
  // The starting point for the ImageIndex case, which looks for this same pixel to stay red.
  ASSERT_EQ(b->GetGlyph()->GetCanvas()->GetPixel(4, 4), clRed);

  // Pairs a change of the action with a question to the button; follows says which answer is
  // right, so properties that must not follow are tested too.
  struct Case {
    const char* what;
    std::function<void()> change;
    std::function<bool()> followed;
    bool follows;
  } cases[] = {
      {"Caption", [&] { action->SetCaption(u"Sichern"); }, [&] { return b->GetCaption() == u"Sichern"; }, true},
      {"Hint", [&] { action->SetHint(u"Sichert"); }, [&] { return b->GetHint() == u"Sichert"; }, true},
      {"Enabled", [&] { action->SetEnabled(false); }, [&] { return !b->GetEnabled(); }, true},
      {"Visible", [&] { action->SetVisible(false); }, [&] { return !b->GetVisible(); }, true},
      {"Checked", [&] { action->SetChecked(true); }, [&] { return b->GetPressed(); }, false},
      {"ImageIndex", [&] { action->SetImageIndex(1); },
       [&] { return b->GetGlyph()->GetCanvas()->GetPixel(4, 4) != clRed; }, false},
  };
  // The changes pile up, as nothing is reset between cases: afterwards the action is disabled and
  // hidden, with the caption "Sichern".
  for (const Case& c : cases) {
    c.change();
    EXPECT_EQ(c.followed(), c.follows) << c.what;
  }

  // A freed action leaves the button as it was and clicks run nothing.
  action->SetVisible(true);
  // Enabled and visible are restored while the action is still linked, so that the button can take
  // the click further down.
  action->SetEnabled(true);
  action->Free();
  // The button has dropped its pointer, so the click below cannot run into the freed action.
  EXPECT_EQ(b->GetAction(), nullptr);
  EXPECT_EQ(b->GetCaption(), u"Sichern");
  Pump();
  // Button 1 of the group has no action now, and all-up is set, so a click simply toggles it from
  // up to pressed.
  Click(b, 20, 10);
  Pump();
  EXPECT_TRUE(b->GetPressed()) << "a plain group button again";
}

TEST_F(KLXSpeedButton, PaletteIsTheGlyphBitmaps) {
  TForm* form = ShownForm();
  auto* b = PutOn<TKLXSpeedButton>(form, 10, 10, 60, 24);
  EXPECT_EQ(b->GetPalette(), nullptr) << "no glyph";
  TBitmap glyph(16, 16);
  glyph.SetPixelFormat(pf4bit);
  b->SetGlyph(&glyph);
  const HPALETTE palette = b->GetPalette();
  ASSERT_NE(palette, nullptr);
  // The same handle, not merely equal colours: the button passes on the palette of its glyph.
  EXPECT_EQ(palette, b->GetGlyph()->GetPalette());
  // With a count of 0 and no buffer, GetPaletteEntries returns the size of the palette: 16 entries
  // for 4 bits per pixel.
  EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), 16u);
  glyph.SetPixelFormat(pf24bit);
  b->SetGlyph(&glyph);
  EXPECT_EQ(b->GetPalette(), nullptr) << "a true-colour glyph has none";
}

// Reads a button from form data in text form.
void ReadButton(TKLXSpeedButton* b, const std::string& name, const std::string& body) {
  // The body must end with a line break, because "end" follows it directly.
  const std::string text = "object " + name + ": TKLXSpeedButton\n" + body + "end\n";
  TMemoryStream source, binary;
  source.Write(text.data(), static_cast<int>(text.size()));
  // Writing leaves the position at the end of the stream, so each stream is rewound before it is
  // read.
  source.SetPosition(0);
  ObjectTextToBinary(&source, &binary);
  binary.SetPosition(0);
  ReadComponentFromStream(&binary, b);
}

TEST_F(KLXSpeedButton, FormDataWithGroupAndOldStyleNames) {
  TForm* form = ShownForm();
  // In the second case the style name wins: CtlXP is read as False, yet the themed name turns it
  // on. The third has the same CtlXP line with an ordinary name and keeps False. In the first, the
  // group index is what allows Pressed to hold.
  struct Case {
    const char* body;
    TKLXUserButtonStyle style;
    bool pressed;
    bool ctlXP;
  } cases[] = {
      {"  GroupIndex = 1\n  Pressed = True\n  ButtonStyle = ubsOffice\n", ubsOffice, true, true},
      // An old themed tool style: explorer look, platform theme on.
      {"  CtlXP = False\n  Style = ubsWinXPTool\n", ubsExplorer, false, true},
      {"  CtlXP = False\n  Style = ubsDelphiFlat\n", ubsDelphiFlat, false, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto* b = new TKLXSpeedButton(form);
    b->SetParent(form);
    // The buttons share one owner, where component names have to be unique, so the counter makes
    // them btn1, btn2 and btn3.
    ReadButton(b, "btn" + std::to_string(++n), c.body);
    EXPECT_EQ(b->GetButtonStyle(), c.style);
    EXPECT_EQ(b->GetPressed(), c.pressed);
    EXPECT_EQ(b->GetCtlXP(), c.ctlXP);
  }
}

}  // namespace

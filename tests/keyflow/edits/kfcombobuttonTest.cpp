// Combo and spin buttons clicked through the window manager: pressed look,
// clicks, groups, hover, double clicks; their glyph strips, the glyph lists
// shared between buttons, the action link and the button effects.
#include "keyflow/edits/kfcombobutton.h"

#include <gtest/gtest.h>

#include "platform/vcl/ActnList.h"
#include "tests/platform/vcl/VclTestSupport.h"

namespace {

using kfComboButton = VclTest;

// A 10x10 cell: olive ground (transparent, bottom-left) with a red square at (2,2)-(8,8).
void FillCell(TCanvas* c, int left, TColor square) {
  // The ground covers the whole cell first and the square goes on top, so the corner pixel at
  // (left, 9) stays olive. Bounds takes a width and a height: 6 pixels starting at 2 end just
  // before 8.
  c->GetBrush()->SetColor(clOlive);
  c->FillRect(Bounds(left, 0, 10, 10));
  c->GetBrush()->SetColor(square);
  c->FillRect(Bounds(left + 2, 2, 6, 6));
}

// Cells lie side by side, cell i starting at x = i * 10, so Strip(2) is 20x10 and reads as two
// squares. The caller owns the bitmap; several tests pass a temporary that dies with the SetGlyph
// statement and then still read the glyph, so they rely on the button holding its own image.
std::unique_ptr<TBitmap> Strip(int cells, TColor square = clRed) {
  auto b = std::make_unique<TBitmap>(10 * cells, 10);
  for (int i = 0; i < cells; ++i) FillCell(b->GetCanvas(), i * 10, square);
  return b;
}

// The top-left corner of the pixels of one colour in a control's area of its window.
TPoint FirstPixel(TControl* c, std::uint32_t argb) {
  // Scans the parent's window row by row, left to right, and turns the first hit into control
  // coordinates; for the square glyph that is its top-left corner. It sees what has been painted,
  // so callers pump messages first.
  HWND wnd = c->GetParent()->GetHandle();
  for (int y = c->GetTop(); y < c->GetTop() + c->GetHeight(); ++y)
    for (int x = c->GetLeft(); x < c->GetLeft() + c->GetWidth(); ++x)
      if (WindowPixel(wnd, x, y) == argb) return TPoint{x - c->GetLeft(), y - c->GetTop()};
  // No pixel has the colour; the tests compare x with -1 to tell whether a glyph was drawn at all.
  return TPoint{-1, -1};
}

// One button goes through all the cases, so each must end with the button up and the glyph back at
// its resting place, or the next one would start from the wrong look.
TEST_F(kfComboButton, PressShowsThePressedLookAndReleaseInsideClicks) {
  TForm* form = ShownForm();
  auto* button = PutOn<TkfComboButton>(form, 10, 10, 22, 23);
  button->SetGlyph(Strip(1).get());
  int clicks = 0;
  button->OnClick = [&](TObject*) { ++clicks; };
  Pump();
  const TPoint up = FirstPixel(button, kRed);
  ASSERT_NE(up.x, -1) << "the glyph shows";
  // The button is 22x23, so its client points run to x = 21 and y = 22. The table pins an uneven
  // edge: y = 23 still counts as inside, x = 22 does not.
  struct Case {
    const char* what;
    TPoint release;  // client point of the release
    int clicks;
  } cases[] = {
      {"inside", {11, 11}, 1},
      {"on the row just below: still inside", {11, 23}, 1},
      {"right of it", {22, 11}, 0},
      {"dragged away", {60, 60}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clicks = 0;
    const TPoint press = At(button, 11, 11);
    InjectMouseMove(press.x, press.y);
    InjectMouseButton(TMouseButtonId::Left, true, press.x, press.y);
    Pump();
    EXPECT_EQ(button->GetState(), bsDown);
    // Pressed: the glyph one pixel right and down.
    EXPECT_EQ(FirstPixel(button, kRed), (TPoint{up.x + 1, up.y + 1}));
    const TPoint release = At(button, c.release.x, c.release.y);
    InjectMouseMove(release.x, release.y);
    Pump();
    // The expected click count doubles as the inside flag. With the mouse button still held, a
    // pointer outside already lifts the button, before any release is seen.
    EXPECT_EQ(button->GetState(), c.clicks ? bsDown : bsUp);
    InjectMouseButton(TMouseButtonId::Left, false, release.x, release.y);
    Pump();
    EXPECT_EQ(clicks, c.clicks);
    EXPECT_EQ(button->GetState(), bsUp);
    EXPECT_EQ(FirstPixel(button, kRed), up);
  }
}

TEST_F(kfComboButton, ButtonsOfAGroupAreExclusive) {
  TForm* form = ShownForm();
  auto* first = PutOn<TkfComboButton>(form, 10, 10, 22, 23);
  auto* second = PutOn<TkfComboButton>(form, 40, 10, 22, 23);
  auto* other = PutOn<TkfComboButton>(form, 70, 10, 22, 23);
  // Without a group a button never stays down.
  other->SetDown(true);
  EXPECT_FALSE(other->GetDown());
  // Group 1 holds two buttons and group 2 one. The third goes down before the clicks, so that a
  // click in group 1 that wrongly reached it would show.
  first->SetGroupIndex(1);
  second->SetGroupIndex(1);
  other->SetGroupIndex(2);
  other->SetDown(true);
  Click(first, 5, 5);
  Pump();
  EXPECT_TRUE(first->GetDown());
  EXPECT_EQ(first->GetState(), bsExclusive);
  Click(second, 5, 5);
  Pump();
  EXPECT_TRUE(second->GetDown());
  EXPECT_FALSE(first->GetDown());
  EXPECT_EQ(first->GetState(), bsUp);
  EXPECT_TRUE(other->GetDown()) << "another group is left alone";
  // Without AllowAllUp the down button stays down, by code and by click.
  second->SetDown(false);
  EXPECT_TRUE(second->GetDown());
  Click(second, 5, 5);
  Pump();
  EXPECT_TRUE(second->GetDown());
  // AllowAllUp goes to the whole group.
  first->SetAllowAllUp(true);
  EXPECT_TRUE(second->GetAllowAllUp());
  // The same click as before, on the same down button, now releases it: the setting made through
  // the first button is what changed the outcome.
  Click(second, 5, 5);
  Pump();
  EXPECT_FALSE(second->GetDown());
}

TEST_F(kfComboButton, FlatButtonRisesUnderTheMouseAndDoubleClicksOnlyWhenDown) {
  TForm* form = ShownForm();
  auto* button = PutOn<TkfComboButton>(form, 10, 10, 22, 23);
  button->SetFlat(true);
  // An opaque white face gives the edge pixel a known colour, so that any drawn edge shows as a
  // difference from white.
  button->SetTransparent(false);
  button->SetColor(clWhite);
  Pump();
  HWND wnd = form->GetHandle();
  // The bottom-right corner of the button.
  EXPECT_EQ(WindowPixel(wnd, 31, 32), kWhite) << "a flat button shows no edge";
  // The watched pixel (31, 32) comes from the bounds: 10 + 22 - 1 across and 10 + 23 - 1 down.
  const TPoint over = At(button, 5, 5);
  InjectMouseMove(over.x, over.y);
  Pump();
  EXPECT_TRUE(button->GetMouseInControl());
  EXPECT_NE(WindowPixel(wnd, 31, 32), kWhite) << "hovered, the edge shows";
  InjectMouseMove(over.x + 100, over.y + 100);
  Pump();
  EXPECT_FALSE(button->GetMouseInControl());
  EXPECT_EQ(WindowPixel(wnd, 31, 32), kWhite);

  // The counter runs on through both passes and is not reset. The pass with the button up must
  // come first and leave it at 0; the pass with it down then brings it to 1.
  int doubles = 0;
  button->OnDblClick = [&](TObject*) { ++doubles; };
  for (bool down : {false, true}) {
    // A down button that cannot go up stays down through both clicks.
    button->SetGroupIndex(down ? 3 : 0);
    button->SetAllowAllUp(false);
    // Down is set after the group index, because a button without a group refuses to stay down.
    button->SetDown(down);
    const TPoint p = At(button, 5, 5);
    // Two clicks at one point with no pumping in between make the pair a double click.
    MouseClick(p.x, p.y);
    MouseClick(p.x, p.y);
    Pump();
    EXPECT_EQ(button->GetDown(), down);
    EXPECT_EQ(doubles, down ? 1 : 0) << "down " << down;
  }
}

TEST_F(kfComboButton, GlyphStripSettings) {
  TComponent owner(nullptr);
  // No form is needed: these settings are read back from the object, and the owner frees the
  // button.
  auto* button = new TkfComboButton(&owner);
  struct Case {
    int width, height, before, after;
  } cases[] = {
      {64, 16, 1, 4},
      {80, 16, 2, 1},  // five squares are more than a strip holds
      {50, 16, 2, 2},  // not whole squares: the number stays
      {16, 16, 3, 1},
  };
  for (const Case& c : cases) {
    // The starting number differs from what the width alone would give, so a recount can be told
    // from a number that was kept: 64 / 16 turns 1 into 4, while 50x16 leaves 2 alone.
    button->SetNumGlyphs(c.before);
    TBitmap glyph(c.width, c.height);
    button->SetGlyph(&glyph);
    EXPECT_EQ(button->GetNumGlyphs(), c.after) << c.width << "x" << c.height;
  }
  // Numbers above the largest strip are cut to 4, not refused.
  button->SetNumGlyphs(7);
  EXPECT_EQ(button->GetNumGlyphs(), 4);
  button->SetMargin(3);
  // Margins below -1 are ignored and the last value stays; -1 itself is the lowest one taken.
  button->SetMargin(-2);
  EXPECT_EQ(button->GetMargin(), 3);
  button->SetMargin(-1);
  EXPECT_EQ(button->GetMargin(), -1);
  button->SetTransparent(false);
  EXPECT_TRUE(button->GetControlStyle().Contains(csOpaque));
  button->SetTransparent(true);
  EXPECT_FALSE(button->GetControlStyle().Contains(csOpaque));
}

TEST_F(kfComboButton, StatesUseTheirCellsAndDisabledRecolours) {
  TComponent owner(nullptr);
  auto* button = new TkfComboButton(&owner);
  // Two cells: the second, the disabled one, white at the left and grey at the right.
  auto strip = Strip(2);
  // The second cell starts at x = 10, so its square covers 12 to 17. Splitting it at 15 puts white
  // at cell columns 2 to 4 and grey at 5 to 7, which the samples at 3 and 6 hit.
  TCanvas* c = strip->GetCanvas();
  c->GetBrush()->SetColor(clWhite);
  c->FillRect(Rect(12, 2, 15, 8));
  c->GetBrush()->SetColor(clGray);
  c->FillRect(Rect(15, 2, 18, 8));
  button->SetGlyph(strip.get());
  ASSERT_EQ(button->GetNumGlyphs(), 2);
  TkfComboButtonGlyph* glyph = button->GetGlyphObject();
  TBitmap image;
  // Has the glyph made for the state, fetches that slot's image from the shared list and samples
  // it, so the test sees the recoloured result and not the strip that went in.
  const auto pixels = [&](TButtonState state) {
    const int index = glyph->CreateButtonGlyph(state);
    glyph->GetGlyphList()->GetBitmap(index, &image);
    return std::vector<TColor>{image.GetCanvas()->GetPixel(3, 4), image.GetCanvas()->GetPixel(6, 4),
                               image.GetCanvas()->GetPixel(0, 9)};
  };
  EXPECT_EQ(pixels(bsDown)[0], clRed) << "down uses the first cell with fewer than three";
  // With two cells the down state has no picture of its own, so both states resolve to one slot in
  // the list.
  EXPECT_EQ(glyph->CreateButtonGlyph(bsDown), glyph->CreateButtonGlyph(bsUp));
  const auto disabled = pixels(bsDisabled);
  EXPECT_EQ(disabled[0], ColorToRGB(clBtnHighlight));
  EXPECT_EQ(disabled[1], ColorToRGB(clBtnShadow));
  // A single glyph is embossed: highlight and shadow only, on the face colour.
  button->SetGlyph(Strip(1, clBlack).get());
  const auto embossed = pixels(bsDisabled);
  EXPECT_EQ(embossed[0], ColorToRGB(clBtnShadow));
  // An empty bitmap has nothing to draw, and -1 says that no slot was taken.
  TBitmap none;
  button->SetGlyph(&none);
  EXPECT_EQ(glyph->CreateButtonGlyph(bsUp), -1);
}

TEST_F(kfComboButton, ButtonsOfOneCellSizeShareAGlyphList) {
  // The cache must be empty at the start, or the list counts below would include other buttons'
  // lists.
  ASSERT_EQ(kfGlyphCache(), nullptr);
  const int buttonsBefore = kfComboButtonCount();
  {
    TComponent owner(nullptr);
    auto* a = new TkfComboButton(&owner);
    auto* b = new TkfSpinControlButton(&owner);
    auto* c = new TkfComboButton(&owner);
    EXPECT_EQ(kfComboButtonCount(), buttonsBefore + 3);
    // A 10x10 strip and a 20x10 strip of two both have 10x10 cells, so they share a list. The
    // 12x12 glyph is a single cell of another size and gets its own.
    a->SetGlyph(Strip(1).get());
    b->SetGlyph(Strip(2).get());
    TBitmap larger(12, 12);
    c->SetGlyph(&larger);
    const int ia = a->GetGlyphObject()->CreateButtonGlyph(bsUp);
    const int ib = b->GetGlyphObject()->CreateButtonGlyph(bsUp);
    c->GetGlyphObject()->CreateButtonGlyph(bsUp);
    ASSERT_NE(kfGlyphCache(), nullptr);
    EXPECT_EQ(a->GetGlyphObject()->GetGlyphList(), b->GetGlyphObject()->GetGlyphList());
    EXPECT_NE(a->GetGlyphObject()->GetGlyphList(), c->GetGlyphObject()->GetGlyphList());
    EXPECT_NE(ia, ib);
    EXPECT_EQ(kfGlyphCache()->ListCount(), 2);
    TGlyphList* shared = a->GetGlyphObject()->GetGlyphList();
    EXPECT_EQ(shared->Count(), 2);
    // A freed slot is taken again by the next image.
    b->GetGlyphObject()->CreateButtonGlyph(bsDisabled);
    EXPECT_EQ(shared->Count(), 3);
    // Before this the list holds three images, one of the first button and two of the second.
    // Deleting the first gives back its slot.
    delete a;
    EXPECT_EQ(shared->Count(), 2);
    // Declared after the owner, so it is destroyed before the owner and its buttons when the block
    // ends.
    TkfComboButton d(nullptr);
    d.SetGlyph(Strip(1).get());
    EXPECT_EQ(d.GetGlyphObject()->CreateButtonGlyph(bsUp), ia);
    // A list whose last slot goes is freed.
    c->SetGlyph(Strip(1).get());
    EXPECT_EQ(kfGlyphCache()->ListCount(), 1);
  }
  EXPECT_EQ(kfComboButtonCount(), buttonsBefore);
  EXPECT_EQ(kfGlyphCache(), nullptr) << "the last glyph takes the cache with it";
}

TEST_F(kfComboButton, ActionLinkPassesCheckedAndGroupIndexWhileTheyAgree) {
  TComponent owner(nullptr);
  auto* list = new TActionList(&owner);
  auto* images = new TImageList(&owner);
  // The list's size is set before the image is added, so that the 10x10 strip makes exactly one
  // image. Olive is its mask colour.
  images->SetWidth(10);
  images->SetHeight(10);
  images->AddMasked(Strip(1).get(), clOlive);
  list->SetImages(images);
  auto* action = new TAction(&owner);
  action->SetActionList(list);
  action->SetGroupIndex(4);
  action->SetImageIndex(0);
  TForm* form = ShownForm();
  auto* button = PutOn<TkfComboButton>(form, 10, 10, 22, 23);
  // All-up has to be allowed before the action is linked, because the checks that follow depend on
  // it.
  button->SetAllowAllUp(true);
  button->SetAction(action);
  EXPECT_EQ(button->GetGroupIndex(), 4);
  EXPECT_EQ(button->GetGlyph()->GetWidth(), 10) << "an empty glyph takes the action's image";
  // Masked pixels arrive as fuchsia in the button's glyph, not as the olive they had in the strip.
  EXPECT_EQ(button->GetGlyph()->GetCanvas()->GetPixel(0, 0), clFuchsia);
  EXPECT_EQ(button->GetGlyph()->GetCanvas()->GetPixel(4, 4), clRed);
  action->SetChecked(true);
  EXPECT_TRUE(button->GetDown());
  action->SetChecked(false);
  EXPECT_FALSE(button->GetDown());
  // Without all-up the check does not reach the button.
  button->SetAllowAllUp(false);
  action->SetChecked(true);
  EXPECT_FALSE(button->GetDown());
  action->SetGroupIndex(5);
  EXPECT_EQ(button->GetGroupIndex(), 5);
  // A group index set on the button itself breaks the agreement with the action, which still has
  // 5. The action's later 7 is therefore not passed on.
  button->SetGroupIndex(6);
  action->SetGroupIndex(7);
  EXPECT_EQ(button->GetGroupIndex(), 6);
}

TEST_F(kfComboButton, EffectsRestyleTheButtonAndTheirControl) {
  TComponent owner(nullptr);
  auto* button = new TkfComboButton(&owner);
  int refreshes = 0;
  // The callback counts refreshes. Turning transparent on, flat on, transparent off and flat off
  // are four real changes, hence the 4 below.
  TkfComboButtonEffects effects(&owner, button, [&] { ++refreshes; });
  effects.SetTransparent(true);
  EXPECT_TRUE(button->GetFlat());
  EXPECT_TRUE(button->GetTransparent());
  effects.SetFlat(true);
  effects.SetTransparent(false);
  EXPECT_TRUE(button->GetFlat());
  EXPECT_TRUE(button->GetTransparent()) << "transparent follows flat or transparent";
  effects.SetFlat(false);
  EXPECT_FALSE(button->GetFlat());
  EXPECT_EQ(refreshes, 4);
  effects.SetFlat(false);
  EXPECT_EQ(refreshes, 4) << "no change, no refresh";
}

TEST_F(kfComboButton, SpinButtonsPaintAsPlainButtons) {
  TForm* form = ShownForm();
  auto* up = PutOn<TkfSpinControlButton>(form, 10, 10, 15, 12);
  // The second button starts at y = 21 while the first ends at 22, so they share one row. The
  // click at (5, 5) lands at y = 26, clear of the overlap.
  auto* down = PutOn<TkfSpinControlButton>(form, 10, 21, 15, 12);
  down->SetScrollDirection(kfsdDown);
  up->SetGlyph(Strip(1).get());
  Pump();
  EXPECT_NE(FirstPixel(up, kRed).x, -1);
  EXPECT_EQ(down->GetScrollDirection(), kfsdDown);
  int clicks = 0;
  down->OnClick = [&](TObject*) { ++clicks; };
  Click(down, 5, 5);
  Pump();
  EXPECT_EQ(clicks, 1);
}

}  // namespace

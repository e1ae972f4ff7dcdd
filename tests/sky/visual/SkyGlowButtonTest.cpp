// The glow button: colour sets and styles, the colour helpers, the states it
// goes through under real mouse and key input (fades on the manual clock,
// repeat, groups, check style, drop-down menu, dialog keys), and its face.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/classes/ClassRegistry.h"
#include "platform/rtl/Lists.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Menus.h"
#include "sky/visual/SkyGlowButton.h"
#include "platform/gdi/ImageCodecs.h"
#include "platform/rtl/Streams.h"
#include "sky/visual/SkyGDIPPicture.h"
#include "tests/platform/vcl/VclTestSupport.h"
#include "tests/sky/visual/SkyVisualTestSupport.h"

namespace {

// The screen's 0xRRGGBB of a colour.
std::uint32_t Rgb(TColor c) {
  // ColorToRGB resolves system colours first. The result has red in the low byte, so red and blue
  // change places: clBlue, 0xFF0000, becomes 0x0000FF on the screen.
  const auto v = static_cast<std::uint32_t>(ColorToRGB(c));
  return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

// Holds one form for all buttons of a test and records every click in order. Input is injected as
// real mouse and key events and takes effect only when Pump handles the queue, so each helper ends
// with a Pump. Time passes only through the manual clock.
class GlowButtonTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    // The interval is one value shared by all buttons, and SetColorTones sets it to 0. It is set
    // again before each test so that no test depends on the ones before it.
    GlowFadeInterval() = 20;
  }
  TSkyGlowButton* NewButton(int x = 20, int y = 20, int w = 100, int h = 41) {
    // The first call creates and shows the form. Later calls add to the same one, which group and
    // dialog key tests need, since those rules work among the buttons of one form.
    if (!form) {
      form = ShownForm();
      form->SetColor(clWhite);
    }
    auto* b = PutOn<TSkyGlowButton>(form, x, y, w, h);
    b->SetCaption(u"Knopf");
    b->GetFont()->SetName(u"DejaVu Sans");
    b->GetFont()->SetSize(9);
    // Captures the button, so the list tells which one was clicked and not only how often.
    b->OnClick = [this, b](TObject*) { clicks.push_back(b); };
    Pump();
    return b;
  }
  void Hover(TControl* c, int x = 10, int y = 10) {
    const TPoint p = At(c, x, y);
    InjectMouseMove(p.x, p.y);
    Pump();
  }
  // Moves the cursor far from the buttons, which ends the hover state.
  void Leave() {
    InjectMouseMove(1200, 1000);
    Pump();
  }
  // Advances by exactly one fade interval at a time and handles the messages in between. Each
  // timer tick is then worked off before the next falls due, and a count of ticks equals a count
  // of fade steps.
  void Tick(int times = 1) {
    for (int i = 0; i < times; ++i) {
      FClock.Advance(20);
      Pump();
    }
  }
  // Reads from the parent's window, so the point is turned from button to screen to parent
  // coordinates. The mask drops the top byte and leaves 0xRRGGBB.
  std::uint32_t Pixel(TControl* c, int x, int y) {
    const TPoint p = c->GetParent()->ScreenToClient(At(c, x, y));
    return WindowPixel(c->GetParent()->GetHandle(), p.x, p.y) & 0xFFFFFF;
  }
  TForm* form = nullptr;
  std::vector<TSkyGlowButton*> clicks;
};

TEST(GlowColors, DarkenAndMix) {
  struct Case {
    TColor color;
    int percent;
    TColor expected;
  };
  // A negative percent takes that share off each channel and cuts off the fraction: 0xFF less 5
  // percent is 242.25, giving 0xF2, and 0xC0 gives 182.4 and so 0xB6. A positive percent leaves
  // channels above zero as they are.
  const Case darken[] = {
      {0xFFFFFF, -5, 0xF2F2F2},
      {0xC0C0C0, -5, 0xB6B6B6},
      {0x000000, -10, 0x000000},
      {0x000000, 7, 0x070707},  // a zero channel takes a positive percent
      {0x102030, 50, 0x102030},
  };
  for (const Case& c : darken) EXPECT_EQ(DarkenColor(c.color, c.percent), c.expected) << std::hex << c.color;
  // The percents are given for red, green and blue, while a TColor has red in its low byte. So
  // 0xE1 becomes 0xCA and 0xF0 becomes 0xD8, and the blue 0xF5, with percent 0, stays.
  EXPECT_EQ(DarkenColorRGB(0xF5F0E1, -10, -10, 0), 0xF5D8CA);
  EXPECT_EQ(DarkenColorRGB(0xFFF8F4, -10, -10, 0), 0xFFDFDC);

  EXPECT_EQ(MixColors(0xFFFFFF, 0x000000, 100), 0xFFFFFF);
  EXPECT_EQ(MixColors(0xFFFFFF, 0x000000, 0), 0x000000);
  // The percent is the share of the first colour. Half of 255 is 127.5, which is rounded up to
  // 0x80.
  EXPECT_EQ(MixColors(0xFFFFFF, 0x000000, 50), 0x808080);
  // A missing colour is not mixed at all: the other one comes back unchanged, whatever the
  // percent.
  EXPECT_EQ(MixColors(clNone, 0x123456, 40), 0x123456);
  EXPECT_EQ(MixColors(0x123456, clNone, 40), 0x123456);
  EXPECT_EQ(DarkenColor(clNone, -10), clNone) << "a missing colour stays missing";
}

TEST(GlowAppearance, DefaultsChangesAndAssignment) {
  TGlowButtonAppearance a;
  // Several defaults are darkened colours: this one and ColorMirrorDownTo equal the two
  // DarkenColorRGB results in the test above, and the two disabled colours are white and 0xC0C0C0
  // less 5 percent. A change to the rounding there shows up here too.
  EXPECT_EQ(a.GetColorDown(), 0xF5D8CA);
  EXPECT_EQ(a.GetColorDownTo(), 0xF9BDA0);
  EXPECT_EQ(a.GetColorMirrorDown(), 0xF5B49C);
  EXPECT_EQ(a.GetColorMirrorDownTo(), 0xFFDFDC);
  EXPECT_EQ(a.GetColorChecked(), 0xF5D8CA);
  EXPECT_EQ(a.GetColorDisabled(), 0xF2F2F2);
  EXPECT_EQ(a.GetColorMirrorDisabled(), 0xB6B6B6);

  int changes = 0;
  a.OnChange = [&](TObject*) { ++changes; };
  a.SetColor(a.GetColor());
  EXPECT_EQ(changes, 0) << "the same value tells nobody";
  a.SetColor(0x123456);
  EXPECT_EQ(changes, 1);

  TGlowButtonAppearance b;
  b.SetTranspHover(true);
  b.SetGradientHot(ggDiagonalForward);
  // Every setting is taken over, including those the source still has at their defaults, so the
  // colour set on the target a moment ago goes back to white.
  a.Assign(&b);
  EXPECT_EQ(a.GetColor(), 0xFFFFFF);
  EXPECT_EQ(a.GetGradientHot(), ggDiagonalForward);
  EXPECT_TRUE(a.GetTranspHover());
  TFont font;
  // Only another appearance can be assigned; any other class raises instead of being skipped.
  EXPECT_THROW(a.Assign(&font), Exception);
}

TEST_F(GlowButtonTest, NamedStylesAndTones) {
  auto* b = NewButton();
  struct Case {
    TSKYStyle style;
    bool rounded, transpHover;
    TColor color, checkedText;
  };
  // The flat styles, Windows 8 and Office 2013, have square corners and white text when checked.
  // The flag for transparent hovering does not go with the roundness, as Office 2010 is rounded
  // and has it set.
  const Case cases[] = {
      {tsOffice2007Luna, true, false, 0xEEDBC8, 0x000000},
      {tsOffice2010Blue, true, true, 0xFDF6EF, 0x000000},
      {tsWindows8, false, false, 0xF7F6F5, 0xFFFFFF},
      {tsOffice2013Gray, false, false, 0xE5E5E5, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.style));
    b->SetComponentStyle(c.style);
    EXPECT_EQ(b->GetRounded(), c.rounded);
    EXPECT_EQ(b->GetAppearance()->GetTranspHover(), c.transpHover);
    EXPECT_EQ(b->GetAppearance()->GetColor(), c.color);
    EXPECT_EQ(b->GetAppearance()->GetTextColorChecked(), c.checkedText);
  }
  EXPECT_EQ(b->GetAppearance()->GetColorDisabledTo(), clNone) << "flat styles set the disabled set";

  // Office 2003 leaves the checked border alone; 2007 sets it.
  b->GetAppearance()->SetBorderColorChecked(0x010203);
  b->SetComponentStyle(tsOffice2003Blue);
  EXPECT_EQ(b->GetAppearance()->GetBorderColorChecked(), 0x010203);
  b->SetComponentStyle(tsOffice2007Silver);
  EXPECT_EQ(b->GetAppearance()->GetBorderColorChecked(), 0x45667B);

  // Custom keeps every colour and resets the flags.
  b->SetComponentStyle(tsWindows8);
  b->SetComponentStyle(tsCustom);
  EXPECT_EQ(b->GetAppearance()->GetColor(), 0xF7F6F5);
  EXPECT_EQ(b->GetAppearance()->GetColorTo(), clNone);
  EXPECT_TRUE(b->GetRounded());
  // The checked text colour does not stay like the face colours: Windows 8 had made it white, and
  // custom puts it back to black.
  EXPECT_EQ(b->GetAppearance()->GetTextColorChecked(), 0x000000);

  TColorTones tones;
  InitDefaultColorTones(tones);
  EXPECT_EQ(GlowFadeInterval(), 20);
  b->SetColorTones(tones);
  // Setting tones on one button writes the shared interval, so it stops the fading of all the
  // others as well.
  EXPECT_EQ(GlowFadeInterval(), 0) << "no button fades any more";
  EXPECT_FALSE(b->GetRounded());
  EXPECT_EQ(b->GetAppearance()->GetColorTo(), clNone);
  // The hover tone's brush becomes the hot colour, and the font name is replaced by the default
  // one, whatever was set before.
  EXPECT_EQ(b->GetAppearance()->GetColorHot(), tones.Hover.BrushColor);
  EXPECT_EQ(b->GetFont()->GetName(), GetDefaultUIFontName());
}

TEST_F(GlowButtonTest, HoverFadesInAndOutOnTheClock) {
  auto* b = NewButton();
  // The fade timer is a component owned by the button, so a change in this count shows when it is
  // created and when it is freed.
  const int owned = b->ComponentCount();
  Hover(b);
  EXPECT_TRUE(b->GetHot());
  ASSERT_TRUE(b->FadeRunning());
  EXPECT_EQ(b->ComponentCount(), owned + 1) << "the fade timer";
  // Steps of 20 every 20 ms; the overshoot past 100 ends the fade.
  std::vector<int> steps;
  for (int i = 0; i < 6; ++i) {
    Tick();
    steps.push_back(b->GetStepHover());
  }
  // Five ticks bring the step to 100. The sixth would go to 120; it is held at 100 and ends the
  // fade, so a full fade takes one tick more than its steps suggest.
  EXPECT_EQ(steps, (std::vector<int>{20, 40, 60, 80, 100, 100}));
  EXPECT_FALSE(b->FadeRunning()) << "the timer goes once the fade ended";
  // The timer cannot be freed inside its own tick, so its removal waits for the next round of
  // messages.
  Pump();
  EXPECT_EQ(b->ComponentCount(), owned) << "and is freed after its last tick";

  // Leaving fades out from full; re-entering fades in from where it is.
  Leave();
  EXPECT_FALSE(b->GetHot());
  // Two ticks take the step from 100 down to 60. Entering again continues from there to 80 and
  // does not start at 0, so a quick pass of the mouse causes no jump.
  Tick(2);
  EXPECT_EQ(b->GetStepHover(), 60);
  Hover(b);
  Tick();
  EXPECT_EQ(b->GetStepHover(), 80);
}

TEST_F(GlowButtonTest, PressReleaseClicksAndBottomRowCountsInside) {
  auto* b = NewButton();
  Click(b, 50, 20);
  Pump();
  EXPECT_EQ(clicks.size(), 1u);
  // A release on the row just below the face still counts as inside.
  const TPoint down = At(b, 50, 20);
  // The rows run from 0 to the height less 1, so for a height of 41 this is row 41, the first one
  // below. It still counts, and row 42 does not.
  const TPoint up = At(b, 50, b->GetHeight());
  // Press and release are both queued before the messages are handled, as in a quick click.
  InjectMouseButton(TMouseButtonId::Left, true, down.x, down.y);
  InjectMouseButton(TMouseButtonId::Left, false, up.x, up.y);
  Pump();
  EXPECT_EQ(clicks.size(), 2u);
  // Outside by one more row: no click.
  const TPoint out = At(b, 50, b->GetHeight() + 1);
  InjectMouseButton(TMouseButtonId::Left, true, down.x, down.y);
  InjectMouseButton(TMouseButtonId::Left, false, out.x, out.y);
  Pump();
  EXPECT_EQ(clicks.size(), 2u);
}

TEST_F(GlowButtonTest, NoFadingShowsTargetsAtOnce) {
  // Overrides the 20 ms from SetUp. With no interval, no timer is made and every state shows its
  // final colours at once.
  GlowFadeInterval() = 0;
  auto* b = NewButton();
  Hover(b);
  EXPECT_FALSE(b->FadeRunning());
  Click(b, 30, 20);
  Pump();
  EXPECT_TRUE(b->GetPressed()) << "stays pressed until the cursor leaves";
  Leave();
  EXPECT_FALSE(b->GetPressed());
}

TEST_F(GlowButtonTest, RepeatClickWhileHeld) {
  auto* b = NewButton();
  b->SetRepeatClick(true);
  const TPoint p = At(b, 30, 20);
  InjectMouseButton(TMouseButtonId::Left, true, p.x, p.y);
  Pump();
  // One millisecond short of the first repeat, so the check below shows that the delay is not
  // shorter than 400 ms.
  FClock.Advance(399);
  Pump();
  EXPECT_EQ(clicks.size(), 0u);
  FClock.Advance(1);
  Pump();
  EXPECT_EQ(clicks.size(), 1u) << "first repeat after 400 ms";
  // Each 100 ms step gets its own Pump, so that the two repeats are handled one after the other.
  FClock.Advance(100);
  Pump();
  FClock.Advance(100);
  Pump();
  EXPECT_EQ(clicks.size(), 3u) << "then every 100 ms";
  InjectMouseButton(TMouseButtonId::Left, false, p.x, p.y);
  Pump();
  EXPECT_EQ(clicks.size(), 4u) << "the release adds the normal click";
  // Half a second would be enough for several repeats; the unchanged count shows that the release
  // has stopped the timer.
  FClock.Advance(500);
  Pump();
  EXPECT_EQ(clicks.size(), 4u);
}

TEST_F(GlowButtonTest, GroupAndCheckButtons) {
  auto* a = NewButton(10, 10);
  auto* b = NewButton(10, 60);
  auto* plain = NewButton(10, 110);
  a->SetGroupIndex(1);
  b->SetGroupIndex(1);
  // This button has neither a group nor the check style, so the request to stay down is dropped.
  plain->SetDown(true);
  EXPECT_FALSE(plain->GetDown()) << "a plain button cannot latch";

  struct Step {
    TSkyGlowButton* press;
    bool aDown, bDown;
  };
  // Pressing one button of the group lets the other up. The third step presses the button that is
  // already down, which leaves it down, because AllowAllUp is not set.
  const Step steps[] = {{a, true, false}, {b, false, true}, {b, false, true}, {a, true, false}};
  for (const Step& s : steps) {
    Click(s.press, 30, 20);
    Pump();
    EXPECT_EQ(a->GetDown(), s.aDown);
    EXPECT_EQ(b->GetDown(), s.bDown);
  }
  // A button held down by its group has this state of its own, apart from absDown, which is the
  // state while it is being pressed.
  EXPECT_EQ(a->GetState(), absExclusive);
  a->SetDown(false);
  EXPECT_TRUE(a->GetDown()) << "a down group button stays down without AllowAllUp";
  a->SetAllowAllUp(true);
  a->SetDown(false);
  EXPECT_FALSE(a->GetDown());

  // The check style needs no group: each click turns the button over by itself.
  auto* check = NewButton(150, 10);
  check->SetStyle(bsCheck);
  Click(check, 30, 20);
  Pump();
  EXPECT_TRUE(check->GetDown());
  Click(check, 30, 20);
  Pump();
  EXPECT_FALSE(check->GetDown());
}

TEST_F(GlowButtonTest, DropDownMenuOpensFromTheArrowPart) {
  auto* b = NewButton();
  b->SetDropDownButton(true);
  TPopupMenu menu(nullptr);
  auto* item = new TMenuItem(nullptr);
  item->SetCaption(u"Eintrag");
  menu.GetItems()->Add(item);
  b->SetDropDownMenu(&menu);
  int drops = 0;
  // Counts the openings apart from the clicks, since a press on the arrow part must cause the one
  // and not the other.
  b->OnDropDown = [&](TObject*) { ++drops; };
  // X = Width - 14 is still the main part; Width - 13 opens the menu.
  Click(b, b->GetWidth() - 14, 20);
  Pump();
  EXPECT_EQ(drops, 0);
  EXPECT_EQ(clicks.size(), 1u);
  bool openWhileShown = false;
  // The dropped-down state exists only while the menu is open, so it has to be read from inside
  // the popup event. After Pump returns it is already gone.
  menu.OnPopup = [&](TObject*) { openWhileShown = b->GetDroppedDown(); };
  Click(b, b->GetWidth() - 13, 20);
  MouseClick(900, 900);  // waits in the queue: dismisses the menu once it is shown
  Pump();
  EXPECT_EQ(drops, 1);
  EXPECT_TRUE(openWhileShown);
  EXPECT_FALSE(b->GetDroppedDown());
  // Still the one click from the main part: opening the menu adds none.
  EXPECT_EQ(clicks.size(), 1u);
}

TEST_F(GlowButtonTest, DialogKeysAndAccelerators) {
  auto* ok = NewButton(10, 10);
  auto* cancel = NewButton(10, 60);
  auto* other = PutOn<TBox>(form, 150, 10, 50, 20);
  ok->SetDefault(true);
  ok->SetCaption(u"&Ja");
  cancel->SetCancel(true);
  cancel->SetCaption(u"Abbrechen");
  ok->SetTabStop(true);
  cancel->SetTabStop(true);
  Pump();
  // The focus goes to a control that is not a glow button. Enter and Escape then reach the buttons
  // by way of the form, which is what the default and cancel settings are for.
  other->SetFocus();
  Pump();

  struct Case {
    const char* what;
    std::vector<int> keys;  // pressed together (modifiers first)
    TSkyGlowButton* clicked;
  };
  // Enter and Escape are decided by the default and cancel settings, the last case by the letter
  // marked in the caption. A held shift key stops Enter from clicking anything.
  const Case cases[] = {
      {"Enter goes to the default button", {VK_RETURN}, ok},
      {"Escape goes to the cancel button", {VK_ESCAPE}, cancel},
      {"a shift key blocks Enter", {VK_SHIFT, VK_RETURN}, nullptr},
      {"Alt with the accelerator", {VK_MENU, 'J'}, ok},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clicks.clear();
    // The keys go down in the listed order and come up in reverse, so a modifier is held for as
    // long as the key it belongs to.
    for (int k : c.keys) InjectKey(k, true);
    for (auto it = c.keys.rbegin(); it != c.keys.rend(); ++it) InjectKey(*it, false);
    Pump();
    if (c.clicked) EXPECT_EQ(clicks, std::vector<TSkyGlowButton*>{c.clicked});
    else EXPECT_TRUE(clicks.empty());
  }

  // Focused, Enter clicks that button; Space shows it pressed, then clicks.
  cancel->SetFocus();
  Pump();
  clicks.clear();
  // The focused button goes before the default one: Enter now clicks the cancel button, though the
  // other is still the default.
  PressKey(VK_RETURN);
  Pump();
  EXPECT_EQ(clicks, std::vector<TSkyGlowButton*>{cancel});
  clicks.clear();
  // Space works in two halves: the press only shows the button down, and the click comes with the
  // release.
  InjectKey(VK_SPACE, true);
  Pump();
  EXPECT_EQ(cancel->GetState(), absDown);
  InjectKey(VK_SPACE, false);
  Pump();
  EXPECT_EQ(cancel->GetState(), absUp);
  EXPECT_EQ(clicks, std::vector<TSkyGlowButton*>{cancel});
}

TEST_F(GlowButtonTest, FacePixels) {
  auto* b = NewButton(20, 20, 100, 41);
  // Without a caption, no letters get into the sampled points.
  b->SetCaption(u"");
  Pump();
  // Default look: upper half white to white, lower half from white to silver at the bottom.
  EXPECT_EQ(Pixel(b, 50, 5), 0xFFFFFFu);
  // Row 38 of 41 is close to the lower end of the gradient. Silver is 0xC0 in each channel, and
  // the limits 0xB8 and 0xD8 leave room for the last rows, where the gradient is not quite
  // finished.
  const std::uint32_t bottom = Pixel(b, 50, 38);
  EXPECT_LT(bottom & 0xFF, 0xD8u) << "the mirror half runs to silver";
  EXPECT_GT(bottom & 0xFF, 0xB8u);
  // Border in its colour along the left edge (half a pixel in: anti-aliased).
  const std::uint32_t border = Pixel(b, 0, 20);
  EXPECT_NE(border, 0xFFFFFFu);

  // A toned button is flat, square and in its background colour.
  TColorTones tones;
  InitDefaultColorTones(tones);
  b->SetColorTones(tones);
  Pump();
  // One point in the upper and one in the lower half have the same colour, so there is neither a
  // gradient nor a mirror half.
  EXPECT_EQ(Pixel(b, 5, 5), Rgb(tones.Background.BrushColor));
  EXPECT_EQ(Pixel(b, 5, 35), Rgb(tones.Background.BrushColor));
  EXPECT_EQ(Pixel(b, 0, 0), Rgb(tones.Background.BorderColor)) << "square corner";
  // No Tick is needed here, because SetColorTones has set the fade interval to 0.
  Hover(b, 50, 20);
  EXPECT_EQ(Pixel(b, 5, 5), Rgb(tones.Hover.BrushColor)) << "hot at once, no fading";

  // The caption is black while enabled, grey when disabled.
  b->SetCaption(u"XXXX");
  // The cursor has to be away first, so that the caption is measured on the normal background and
  // not on the hover colour.
  Leave();
  // Looks for the lowest blue value in an area well inside the border. Text is the darkest thing
  // there, so this stands for the caption's colour however its letters fall.
  auto darkest = [&] {
    int least = 255;
    for (int x = 20; x < 80; ++x)
      for (int y = 5; y < 36; ++y) least = std::min<int>(least, Pixel(b, x, y) & 0xFF);
    return least;
  };
  EXPECT_LT(darkest(), 0x30);
  b->SetEnabled(false);
  Pump();
  // The disabled caption must be clearly lighter than black and still darker than silver, so it
  // stays readable.
  EXPECT_GE(darkest(), 0x70);
  EXPECT_LT(darkest(), 0xC0);
}

// The face painter on its own: per style, the upper half starts in the face
// colour at the top and the lower half ends in the mirror colour at the
// bottom; the border is in the border colour; an image stands left of the
// caption.
TEST(GlowFace, StyleHalvesBorderAndImage) {
  // The pixel has red in its high byte and the TColor in its low one, so the channels are compared
  // crosswise. Each may differ by the tolerance on its own.
  auto near = [](std::uint32_t px, TColor c, int tolerance) {
    const auto v = static_cast<std::uint32_t>(ColorToRGB(c));
    const int dr = std::abs(static_cast<int>((px >> 16) & 0xFF) - static_cast<int>(v & 0xFF));
    const int dg = std::abs(static_cast<int>((px >> 8) & 0xFF) - static_cast<int>((v >> 8) & 0xFF));
    const int db = std::abs(static_cast<int>(px & 0xFF) - static_cast<int>((v >> 16) & 0xFF));
    return dr <= tolerance && dg <= tolerance && db <= tolerance;
  };
  TFont font;
  font.SetName(u"DejaVu Sans");
  font.SetSize(9);
  for (TSKYStyle style : {tsOffice2003Blue, tsOffice2007Obsidian, tsWindows7, tsOffice2010Black, tsWindows8,
                          tsOffice2013Gray}) {
    SCOPED_TRACE(static_cast<int>(style));
    // This button is never shown. It only turns a style into colours and the rounded flag, which
    // are then handed to the painter by hand.
    TSkyGlowButton probe(nullptr);
    probe.SetComponentStyle(style);
    const TGlowButtonAppearance& a = *probe.GetAppearance();
    SkySurface s(100, 41);
    TCanvas canvas;
    canvas.SetHandle(s.dc);
    TGlowFace f;
    f.R = Rect(0, 0, 100, 41);
    f.Color = a.GetColor();
    f.ColorTo = a.GetColorTo();
    f.ColorMirror = a.GetColorMirror();
    f.ColorMirrorTo = a.GetColorMirrorTo();
    f.BorderColor = a.GetBorderColor();
    f.Gradient = a.GetGradient();
    f.GradientMirror = a.GetGradientMirror();
    f.Font = &font;
    f.Rounded = probe.GetRounded();
    PaintGlowFace(nullptr, &canvas, f);
    canvas.SetHandle(nullptr);
    // Row 1 and row 39 are the first and last rows inside the border of a face 41 high, so they
    // are the nearest to the pure end colours.
    EXPECT_TRUE(near(s.At(50, 1), a.GetColor(), 8)) << std::hex << s.At(50, 1);
    EXPECT_TRUE(near(s.At(50, 39), a.GetColorMirror(), 8)) << std::hex << s.At(50, 39);
    // The tolerance is wider because the border is anti-aliased and mixes with what lies beside
    // it.
    EXPECT_TRUE(near(s.At(0, 20), a.GetBorderColor(), 40)) << std::hex << s.At(0, 20);
    // Flat styles have square corners drawn like the edge; rounded ones do not reach the corner.
    const std::uint32_t edge = s.At(0, 20), corner = s.At(0, 0);
    // Compares blue and red of the corner with those of the left edge. On a rounded face the
    // corner keeps the background, so the two differ.
    const bool sameAsEdge = std::abs(static_cast<int>(edge & 0xFF) - static_cast<int>(corner & 0xFF)) <= 8 &&
                            std::abs(static_cast<int>((edge >> 16) & 0xFF) - static_cast<int>((corner >> 16) & 0xFF)) <= 8;
    EXPECT_EQ(sameAsEdge, !probe.GetRounded()) << std::hex << corner << " " << edge;
  }

  // A 16 x 16 picture left of the caption, both vertically centred.
  TSurface red(16, 16, 0xFFFF0000u);
  const std::vector<std::uint8_t> png = EncodePng(red);
  TBytesStream stream(TBytes(png.begin(), png.end()));
  TGDIPPicture picture;
  picture.LoadFromStream(&stream);
  SkySurface s(120, 41);
  TCanvas canvas;
  canvas.SetHandle(s.dc);
  TGlowFace f;
  f.R = Rect(0, 0, 120, 41);
  f.Caption = u"Text";
  f.Font = &font;
  f.Picture = &picture;
  f.WordWrap = false;
  f.DrawBorder = false;
  PaintGlowFace(nullptr, &canvas, f);
  canvas.SetHandle(nullptr);
  int redLeft = -1, redTop = -1, blackLeft = 1000;
  for (int y = 0; y < 41; ++y)
    for (int x = 0; x < 120; ++x) {
      // The scan goes row by row from the top, so the first red pixel found gives the top row of
      // the picture and its left column in that row.
      if (s.At(x, y) == 0xFF0000u && redLeft < 0) redLeft = x, redTop = y;
      // As numbers, the red byte decides first, so the pure red of the picture, 0xFF0000, is not
      // taken for dark text.
      if (s.At(x, y) < 0x303030u) blackLeft = std::min(blackLeft, x);
    }
  // Centred in 41 rows, a picture of 16 starts at row 12.
  EXPECT_EQ(redTop, (41 - 16) / 2);
  EXPECT_GE(redLeft, 2);
  EXPECT_GT(blackLeft, redLeft + 15) << "the caption starts right of the picture";
}

// Carriage returns and tabs in a caption: a CR breaks the line as a LF does,
// a tab advances; neither is drawn as a glyph.
TEST(GlowFace, LineBreaksAndTabsInCaptions) {
  TFont font;
  font.SetName(u"DejaVu Sans");
  font.SetSize(9);
  // The box around the dark pixels of a caption drawn on a plain face.
  const auto ink = [&](const String& caption, TAntiAlias aa) {
    SkySurface s(200, 61);
    TCanvas canvas;
    canvas.SetHandle(s.dc);
    TGlowFace f;
    f.R = Rect(0, 0, 200, 61);
    f.Caption = caption;
    f.Font = &font;
    f.WordWrap = false;
    f.DrawBorder = false;
    f.AntiAlias = aa;
    PaintGlowFace(nullptr, &canvas, f);
    canvas.SetHandle(nullptr);
    // Starts inside out, so the first dark pixel sets all four sides. With no dark pixel the
    // height stays negative, which the assertion on the single line below catches.
    RECT r{200, 61, 0, 0};
    for (int y = 0; y < 61; ++y)
      for (int x = 0; x < 200; ++x)
        if (s.At(x, y) < 0x303030u) r = RECT{std::min<LONG>(r.left, x), std::min<LONG>(r.top, y),
                                              std::max<LONG>(r.right, x + 1), std::max<LONG>(r.bottom, y + 1)};
    return r;
  };
  for (TAntiAlias aa : {aaAntiAlias, aaNone}) {
    SCOPED_TRACE(static_cast<int>(aa));
    const RECT one = ink(u"Eins", aa), lf = ink(u"Eins\nZwei", aa);
    ASSERT_GT(one.bottom - one.top, 0);
    // Two lines must be more than one and a half times as high as the ink of one, which a single
    // line could not reach.
    EXPECT_GT(lf.bottom - lf.top, 3 * (one.bottom - one.top) / 2) << "two lines";
    // The last form is a backslash followed by the letter n, two characters and not a line feed,
    // and it breaks the line as well. The pair of CR and LF counts as one break, as an extra empty
    // line would shift top and bottom.
    for (const char16_t* other : {u"Eins\rZwei", u"Eins\r\nZwei", u"Eins\\nZwei"}) {
      const RECT r = ink(other, aa);
      EXPECT_EQ(r.top, lf.top);
      EXPECT_EQ(r.bottom, lf.bottom);
      EXPECT_EQ(r.right - r.left, lf.right - lf.left);
    }
    const RECT cr = ink(u"Eins\r", aa);
    EXPECT_EQ(cr.right - cr.left, one.right - one.left) << "a trailing CR draws nothing";
    // The tab must move the b at least as far as four spaces do; drawn as a glyph or dropped, it
    // would leave the text narrower.
    const RECT tab = ink(u"a\tb", aa), spaced = ink(u"a    b", aa);
    EXPECT_GE(tab.right - tab.left, spaced.right - spaced.left) << "a tab advances";
  }
}

TEST_F(GlowButtonTest, TransparentShowsTheParentUntilHovered) {
  auto* b = NewButton(20, 20, 100, 41);
  b->SetCaption(u"");
  // Set after the button is made, because NewButton gives a new form a white background.
  form->SetColor(clBlue);
  b->SetTransparent(true);
  Pump();
  EXPECT_EQ(Pixel(b, 50, 5), 0x0000FFu) << "the parent shows through";
  Hover(b, 50, 20);
  // Six ticks run the fade to its end, so the face is fully drawn when the pixel is read.
  Tick(6);
  EXPECT_NE(Pixel(b, 50, 5), 0x0000FFu) << "hovered: the face";
}

TEST_F(GlowButtonTest, AutoSizeMeasuresTheCaption) {
  auto* b = NewButton();
  b->SetCaption(u"Ein ziemlich langer Text");
  // With wrapping on, a long caption could take several lines, so the width would not have to
  // follow the text.
  b->SetWordWrap(false);
  b->SetAutoSize(true);
  Pump();
  const int wide = b->GetWidth();
  EXPECT_GT(wide, 100);
  // The size follows later caption changes too, and it shrinks as well as grows.
  b->SetCaption(u"Kurz");
  Pump();
  EXPECT_LT(b->GetWidth(), wide);
  EXPECT_EQ(b->GetVersion(), u"2.2.0.0");
}

TEST_F(GlowButtonTest, ActionsCarryCheckedGroupAndImage) {
  auto* b = NewButton();
  // The check style lets the action's checked state show as the button being down.
  b->SetStyle(bsCheck);
  TAction action(nullptr);
  action.SetCaption(u"Aktion");
  action.SetChecked(true);
  action.SetImageIndex(3);
  action.SetGroupIndex(5);
  // Linking copies the action's current values at once. The changes made to the action further
  // down then reach the button through the link.
  b->SetAction(&action);
  EXPECT_EQ(b->GetCaption(), u"Aktion");
  EXPECT_TRUE(b->GetDown());
  EXPECT_EQ(b->GetImageIndex(), 3);
  EXPECT_EQ(b->GetGroupIndex(), 5) << "a button without a group takes the action's";
  action.SetChecked(false);
  EXPECT_FALSE(b->GetDown());
  action.SetImageIndex(4);
  EXPECT_EQ(b->GetImageIndex(), 4);
  // Unlinked while the action still exists. The next test covers the other order, in which the
  // action is destroyed first.
  b->SetAction(nullptr);
}

TEST_F(GlowButtonTest, ActionChangesFollowOnlyWhileLinked) {
  // Linked at first: image index 3, group index 5, no help, not checked.
  struct Case {
    const char* what;
    int ownGroup;             // the button's group before linking; 0 takes the action's
    const char16_t* ownHelp;  // the button's help keyword before linking
    // Applied to the action after linking, so it tests what follows a change and not what linking
    // copies.
    std::function<void(TAction&)> change;
    // Gives a number for every property. Texts and flags are turned into 1 or 0, which lets one
    // column of expected values serve all cases.
    std::function<int(TSkyGlowButton*)> read;
    int expected;
  } cases[] = {
      {"image index, group linked", 0, u"", [](TAction& a) { a.SetImageIndex(4); },
       [](TSkyGlowButton* b) { return b->GetImageIndex(); }, 4},
      {"image index, own group", 2, u"", [](TAction& a) { a.SetImageIndex(4); },
       [](TSkyGlowButton* b) { return b->GetImageIndex(); }, 3},
      {"group index, linked", 0, u"", [](TAction& a) { a.SetGroupIndex(7); },
       [](TSkyGlowButton* b) { return b->GetGroupIndex(); }, 7},
      {"group index, own group", 2, u"", [](TAction& a) { a.SetGroupIndex(7); },
       [](TSkyGlowButton* b) { return b->GetGroupIndex(); }, 2},
      {"help context", 0, u"", [](TAction& a) { a.SetHelpContext(12); },
       [](TSkyGlowButton* b) { return b->GetHelpContext(); }, 12},
      {"help keyword", 0, u"", [](TAction& a) { a.SetHelpKeyword(u"Aktion"); },
       [](TSkyGlowButton* b) { return int(b->GetHelpKeyword() == u"Aktion"); }, 1},
      {"help context, own help keyword", 0, u"Eigen", [](TAction& a) { a.SetHelpContext(12); },
       [](TSkyGlowButton* b) { return b->GetHelpContext(); }, 0},
      {"checked", 0, u"", [](TAction& a) { a.SetChecked(true); },
       [](TSkyGlowButton* b) { return int(b->GetDown()); }, 1},
      {"caption", 2, u"", [](TAction& a) { a.SetCaption(u"Neu"); },
       [](TSkyGlowButton* b) { return int(b->GetCaption() == u"Neu"); }, 1},
      {"enabled", 2, u"", [](TAction& a) { a.SetEnabled(false); },
       [](TSkyGlowButton* b) { return int(b->GetEnabled()); }, 0},
  };
  for (const Case& c : cases) {
    auto* b = NewButton();
    b->SetStyle(bsCheck);
    // Set before linking. With 0 the button takes the action's group 5, and group and image
    // changes follow. With 2 it keeps its own group and neither follows, though caption and
    // enabled still do.
    b->SetGroupIndex(c.ownGroup);
    // A keyword of its own also keeps the action's help context away, so that case expects the
    // context to stay 0.
    b->SetHelpKeyword(c.ownHelp);
    b->SetAllowAllUp(true);
    auto action = std::make_unique<TAction>(nullptr);
    action->SetCaption(u"Aktion");
    action->SetImageIndex(3);
    action->SetGroupIndex(5);
    b->SetAction(action.get());
    // The image index is taken over at linking even when the button has its own group; only later
    // changes are held back.
    ASSERT_EQ(b->GetImageIndex(), 3) << c.what;
    c.change(*action);
    EXPECT_EQ(c.read(b), c.expected) << c.what;
    // The action goes first: the button keeps what it has and is no client any more.
    action.reset();
    EXPECT_EQ(b->GetAction(), nullptr) << c.what;
    // The same value is expected as before, since losing the action must not undo what it had set.
    EXPECT_EQ(c.read(b), c.expected) << c.what;
    // Frees the button so that the next case starts with a new one in the same place on the form.
    delete b;
  }
}

TEST_F(GlowButtonTest, ReadFromFormData) {
  // The reader finds classes by name. The registry is shared by the whole process, so the class is
  // registered only if it is not there yet.
  if (!GetClass(u"TSkyGlowButton")) RegisterClass(TSkyGlowButton::StaticClass());
  auto* f = CreateComponent<TForm>(nullptr);
  // The form has no owner, so it is freed here at the end of the test.
  std::unique_ptr<TForm> own(f);
  f->ReadFormText(
      u"object Form1: TForm\n"
      u"  object btnJa: TSkyGlowButton\n"
      u"    Left = 10\n"
      u"    Top = 10\n"
      u"    Caption = '&Ja'\n"
      u"    Style = bsCheck\n"
      u"    GroupIndex = 3\n"
      u"    ModalResult = 6\n"
      u"    ShortCutHintPos = shpBelowBottom\n"
      u"    Appearance.Color = 255\n"
      u"    Appearance.GradientHot = ggDiagonalForward\n"
      u"  end\n"
      u"end\n");
  // The reader has given the component the name from the text, and it is found by that name.
  auto* b = dynamic_cast<TSkyGlowButton*>(f->FindComponent(u"btnJa"));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetCaption(), u"&Ja");
  EXPECT_EQ(b->GetStyle(), bsCheck);
  EXPECT_EQ(b->GetGroupIndex(), 3);
  EXPECT_EQ(b->GetModalResult(), 6);
  EXPECT_EQ(b->GetShortCutHintPos(), shpBelowBottom);
  // The dotted names in the text reach into the button's appearance object, for numbers as well as
  // for names of enumeration values.
  EXPECT_EQ(b->GetAppearance()->GetColor(), 255);
  EXPECT_EQ(b->GetAppearance()->GetGradientHot(), ggDiagonalForward);
}

TEST_F(GlowButtonTest, ShortCutHintPlaces) {
  auto* b = NewButton(100, 60, 100, 41);
  b->SetShortCutHint(u"A");
  b->ShowShortCutHint();
  TShortCutHintWindow* hint = b->GetShortCutHintWindow();
  ASSERT_NE(hint, nullptr);
  // A bitmap of one pixel is enough, as its canvas only measures text in the hint's own font.
  TBitmap measure(1, 1);
  measure.GetCanvas()->SetFont(hint->GetFont());
  EXPECT_GE(hint->GetWidth(), measure.GetCanvas()->TextWidth(u"O") + 8) << "at least an O wide";
  EXPECT_GT(hint->GetHeight(), measure.GetCanvas()->TextHeight(u"A")) << "sized to its text";
  // The hint's size depends on the font, so the expected places below are worked out from it.
  const int w = hint->GetWidth(), h = hint->GetHeight();
  const TPoint P = At(b, 0, 0);
  struct Case {
    TShortCutHintPos pos;
    TPoint at;
  };
  // For a button 100 by 41, the automatic place is centred across and half the hint's height above
  // the top edge. The top-right place lets the hint reach one pixel past the right edge, and the
  // bottom-left one starts 6 pixels in, directly below the button.
  const Case cases[] = {
      {shpAuto, {P.x + (100 - w) / 2, P.y - h / 2}},
      {shpTopRight, {P.x + 100 - w + 1, P.y - h / 2}},
      {shpBelowBottomLeft, {P.x + 6, P.y + 41}},
  };
  for (const Case& c : cases) {
    // A new position takes effect with the next ShowShortCutHint, which moves the hint window that
    // is already there.
    b->SetShortCutHintPos(c.pos);
    b->ShowShortCutHint();
    const TPoint got = hint->ClientToScreen(TPoint{0, 0});
    EXPECT_EQ(got.x, c.at.x) << c.pos;
    EXPECT_EQ(got.y, c.at.y) << c.pos;
  }
  EXPECT_TRUE(hint->IsHintShown());
  b->HideShortCutHint();
  EXPECT_FALSE(hint->IsHintShown());
}

}  // namespace

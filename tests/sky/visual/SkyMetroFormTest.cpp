// The Metro form: hit testing of its band and edges, moving and sizing by
// mouse drags, the glyphs, maximizing to the work area and the shared tones.
#include <gtest/gtest.h>

#include "sky/visual/SkyMetroForm.h"
#include "tests/platform/vcl/VclTestSupport.h"

namespace {

// Builds shown forms of a known size and place and drives them by injected mouse input. The
// fixture owns the forms, so a test may make several and must not delete the pointers it gets.
class MetroFormTest : public VclTest {
 protected:
  TSkyMetroForm* NewMetroForm(TBorderIcons icons = TBorderIcons{biSystemMenu, biMinimize, biMaximize}) {
    auto* form = new TSkyMetroForm(nullptr);
    own.emplace_back(form);
    form->SetBorderIcons(icons);
    form->SetText(u"Formular");
    // The numbers expected in the tests below rest on these bounds: left and top 100, width 400,
    // height 300.
    form->SetBounds(100, 100, 400, 300);
    form->Show();
    // Lets the messages of showing the form run before a test measures or clicks it.
    Pump();
    return form;
  }
  static LRESULT HitAt(TSkyMetroForm* f, int x, int y) {
    // WM_NCHITTEST takes screen coordinates, so the client point is converted first. The form is
    // asked directly and no mouse has to move.
    const TPoint p = f->ClientToScreen(TPoint{x, y});
    return SendMessage(f->GetHandle(), WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
  }
  void Drag(TSkyMetroForm* f, TPoint from, TPoint to) {
    // Both points are converted before the button goes down. The form moves during the drag, so
    // converting the target later would count the movement twice.
    const TPoint a = f->ClientToScreen(from);
    const TPoint b = f->ClientToScreen(to);
    InjectMouseButton(TMouseButtonId::Left, true, a.x, a.y);
    // A stop halfway gives the drag more than one move to follow.
    InjectMouseMove((a.x + b.x) / 2, (a.y + b.y) / 2);
    InjectMouseMove(b.x, b.y);
    InjectMouseButton(TMouseButtonId::Left, false, b.x, b.y);
    Pump();
  }
  std::vector<std::unique_ptr<TSkyMetroForm>> own;

  void TearDown() override {
    // The forms must go before the base fixture is torn down beneath them.
    own.clear();
    VclTest::TearDown();
  }
};

TEST_F(MetroFormTest, HitTestsOfBandAndEdges) {
  TSkyMetroForm* f = NewMetroForm();
  // The same size as in NewMetroForm; change both together.
  const int W = 400, H = 300;
  struct Case {
    int x, y;
    LRESULT hit;
  };
  // Corners go before edges: (5, 2) lies near the top but answers HTTOPLEFT. The three glyphs take
  // 60 pixels, so with the gap of 8 the first client point is 400 - 60 - 8 = 332, and 331 still
  // drags.
  const Case cases[] = {
      {200, 1, HTTOP},          {1, 150, HTLEFT},          {W - 3, 150, HTRIGHT},
      {200, H - 2, HTBOTTOM},   {W - 8, H - 8, HTBOTTOMRIGHT}, {5, 2, HTTOPLEFT},
      {W - 3, 3, HTTOPRIGHT},   {2, H - 3, HTBOTTOMLEFT},  {50, 10, HTCAPTION},
      {200, 150, HTCLIENT},
      // The drag area stops 8 pixels before the three glyphs.
      {W - 60 - 8 - 1, 10, HTCAPTION}, {W - 60 - 8, 10, HTCLIENT},
  };
  for (const Case& c : cases) EXPECT_EQ(HitAt(f, c.x, c.y), c.hit) << c.x << "," << c.y;

  f->SetNoResize(true);
  EXPECT_EQ(HitAt(f, 200, 1), HTCLIENT) << "no resize zones";
  EXPECT_EQ(HitAt(f, 50, 10), HTCAPTION) << "the band still drags";

  // Only the close glyph: the drag area ends 28 pixels from the right edge.
  TSkyMetroForm* closeOnly = NewMetroForm(TBorderIcons{biSystemMenu});
  // 400 - 28 = 372 is the first point that no longer drags, and 371 is the last that does.
  EXPECT_EQ(HitAt(closeOnly, W - 29, 10), HTCAPTION);
  EXPECT_EQ(HitAt(closeOnly, W - 28, 10), HTCLIENT);
}

TEST_F(MetroFormTest, DraggedByItsBandAndSizedByItsEdges) {
  TSkyMetroForm* f = NewMetroForm();
  // The drag goes 40 right and 30 down, so the form moves from (100, 100) to (140, 130) and keeps
  // its width.
  Drag(f, {50, 12}, {90, 42});
  EXPECT_EQ(f->GetLeft(), 140);
  EXPECT_EQ(f->GetTop(), 130);
  EXPECT_EQ(f->GetWidth(), 400);

  // 398 lies in the right edge zone of a 400 pixel form; 40 pixels further make 440, and the left
  // edge must stay.
  Drag(f, {398, 150}, {438, 150});
  EXPECT_EQ(f->GetWidth(), 440) << "the right edge sizes";
  EXPECT_EQ(f->GetLeft(), 140);
  // From 299 up to 259 is 40 pixels, which takes the height from 300 to 260.
  Drag(f, {200, 299}, {200, 259});
  EXPECT_EQ(f->GetHeight(), 260) << "the bottom edge sizes";

  f->SetWindowState(wsMaximized);
  Pump();
  EXPECT_EQ(HitAt(f, 50, 10), HTCLIENT) << "maximized: no drag or size zones of its own";
  // The work area is read from the system, so the test does not depend on one screen size.
  RECT work{};
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_EQ(f->GetLeft(), work.left);
  EXPECT_EQ(f->GetWidth(), work.right - work.left);
}

TEST_F(MetroFormTest, GlyphsActOnRelease) {
  TSkyMetroForm* f = NewMetroForm();
  // Maximize toggles; close closes.
  const TRect max = f->SysIconRect(siMax);
  Click(f, max.left + 10, max.top + 10);
  Pump();
  EXPECT_EQ(f->GetWindowState(), wsMaximized);
  // Asked for again, because the glyph moves with the right edge when the form grows.
  const TRect max2 = f->SysIconRect(siMax);
  // Puts time between the two clicks, so they do not count as a double click.
  FClock.Advance(1000);
  Click(f, max2.left + 10, max2.top + 10);
  Pump();
  EXPECT_EQ(f->GetWindowState(), wsNormal);

  // A press that leaves the glyph before the release does nothing.
  const TRect close = f->SysIconRect(siClose);
  const TPoint a = At(f, close.left + 10, close.top + 10);
  FClock.Advance(1000);
  InjectMouseButton(TMouseButtonId::Left, true, a.x, a.y);
  // The release comes 60 pixels left of and 100 pixels below the press, outside the glyph.
  InjectMouseButton(TMouseButtonId::Left, false, a.x - 60, a.y + 100);
  Pump();
  EXPECT_TRUE(f->GetVisible());
  FClock.Advance(1000);  // not a double click on the band
  Click(f, close.left + 10, close.top + 10);
  Pump();
  EXPECT_FALSE(f->GetVisible());

  // The close glyph's strokes in the glyph colour; nothing in the minimize box
  // of a form that offers only the close glyph.
  TSkyMetroForm* g = NewMetroForm(TBorderIcons{biSystemMenu});
  const TRect c = g->SysIconRect(siClose);
  const auto colour = static_cast<std::uint32_t>(ColorToRGB(g->GetAppearance()->GetSystemIconColor()));
  // ColorToRGB keeps red in the lowest byte, while the pixel is compared with red in the highest,
  // so the outer bytes are swapped: 0x102030 becomes 0x302010.
  const std::uint32_t rgb = ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
  EXPECT_EQ(WindowPixel(g->GetHandle(), c.left + 6, c.top + 6 + 7) & 0xFFFFFF, rgb);
  const TRect m = g->SysIconRect(siMin);
  // A point inside the box is compared with one near its corner. Equal colours mean that no stroke
  // was drawn there.
  EXPECT_EQ(WindowPixel(g->GetHandle(), m.left + 8, m.bottom - 10) & 0xFFFFFF,
            WindowPixel(g->GetHandle(), m.left + 1, m.top + 1) & 0xFFFFFF);
}

// A double click on the band toggles maximizing where the form offers it.
TEST_F(MetroFormTest, DoubleClickOnTheBandMaximizes) {
  struct Case {
    const char* what;
    TBorderIcons icons;
    bool toggles;
  } cases[] = {
      {"with the maximize glyph", TBorderIcons{biSystemMenu, biMaximize}, true},
      {"close glyph only", TBorderIcons{biSystemMenu}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TSkyMetroForm* f = NewMetroForm(c.icons);
    // Makes sure the point is on the band for both icon sets; otherwise the case that must not
    // toggle could pass for the wrong reason.
    ASSERT_EQ(HitAt(f, 60, 12), HTCAPTION);
    // Separates these clicks from those of the case before.
    FClock.Advance(1000);
    const TPoint p = At(f, 60, 12);
    MouseClick(p.x, p.y);
    // The clock stands still between the two clicks, so they count as a double click.
    MouseClick(p.x, p.y);
    Pump();
    EXPECT_EQ(f->GetWindowState(), c.toggles ? wsMaximized : wsNormal);
    if (!c.toggles) continue;
    FClock.Advance(1000);
    // Converted again, as the maximized form has another origin on the screen.
    const TPoint q = At(f, 60, 12);
    MouseClick(q.x, q.y);
    MouseClick(q.x, q.y);
    Pump();
    EXPECT_EQ(f->GetWindowState(), wsNormal);
  }
}

TEST_F(MetroFormTest, NewFormsTakeTheLastTones) {
  TColorTones tones;
  InitDefaultColorTones(tones);
  tones.Background.BrushColor = 0x102030;
  tones.Selected.BrushColor = 0x405060;
  TSkyMetroForm* a = NewMetroForm();
  // Setting the tones on one form also stores them for forms made later. The second form is never
  // given them itself.
  a->SetColorTones(tones);
  EXPECT_EQ(MetroFormTones(), tones);
  TSkyMetroForm* b = NewMetroForm();
  // The background tone becomes the form's colour, and the selected tone colours both the active
  // caption and the size grip.
  EXPECT_EQ(b->GetAppearance()->GetColor(), 0x102030);
  EXPECT_EQ(b->GetAppearance()->GetCaptionActiveColor(), 0x405060);
  EXPECT_EQ(b->GetAppearance()->GetSizeGripColor(), 0x405060);
}

TEST_F(MetroFormTest, ProgressStripeMovesAndWraps) {
  TSkyMetroForm* f = NewMetroForm();
  f->SetShowProgress(true);
  for (int i = 0; i < 3; ++i) {
    // Each step of 10 milliseconds moves the stripe by 5, so three steps give 15.
    FClock.Advance(10);
    Pump();
  }
  EXPECT_EQ(f->GetProgressPos(), 15);
  // Without wrapping, 80 more steps would reach 15 + 80 * 5 = 415, beyond the form's width of 400.
  for (int i = 0; i < 80; ++i) {
    FClock.Advance(10);
    Pump();
  }
  EXPECT_LT(f->GetProgressPos(), 15) << "wrapped past the right edge";
  f->SetShowProgress(false);
}

}  // namespace

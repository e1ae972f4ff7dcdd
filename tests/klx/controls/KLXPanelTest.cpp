// Panels: transparent panels inside each other show their provider's
// picture, also after it scrolls; effects and their buffer; bevel panels.
#include "klx/controls/KLXPanel.h"

#include "klx/controls/KLXBevel.h"
#include "klx/core/KLXFillObject.h"
#include "tests/platform/vcl/VclTestSupport.h"

namespace {

// A parent that renders a picture of its own and offers it to transparent
// children; the picture can scroll under them.
class TProvider : public TKLXCustomControl {
 public:
  // The picture is drawn once, pixel by pixel. At 400x400 it is larger than the 300x200 provider,
  // so a small scroll still finds picture at the right and bottom edges.
  explicit TProvider(TComponent* AOwner) : TKLXCustomControl(AOwner), picture(kSize, kSize) {
    TControlStyle style = GetControlStyle();
    style.Include(csAcceptsControls);
    SetControlStyle(style);
    SetThemeMode(ttmNone);
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) picture.GetCanvas()->SetPixel(x, y, Pattern(x, y));
  }
  static constexpr int kSize = 400;
  // The column goes into the low byte and the row into the next, so a picture shifted by even one
  // pixel gives other colours. Point (25, 35) gives 0x402319; the pattern repeats after 256
  // pixels.
  static TColor Pattern(int x, int y) { return ColorOf(static_cast<std::uint32_t>((x % 256) | ((y % 256) << 8) | 0x400000)); }

  TBitmap picture;
  TPoint scroll{0, 0};

  bool BackBitmapCheck() override { return true; }
  TBitmap* BackBitmap() override { return &picture; }
  // Must agree with the source rectangle in Paint, or children would show another part than the
  // provider does. With a scroll of (13, 7), point (25, 35) maps to (38, 42).
  TPoint BackMapPoint(const TPoint& p) override { return TPoint{p.x + scroll.x, p.y + scroll.y}; }
  // The offset is stored first, because children map their points through it when they redraw.
  // They are told separately, as they show the picture in windows of their own.
  void ScrollTo(int x, int y) {
    scroll = TPoint{x, y};
    Invalidate();
    KLXBackUpdateChildren(this);
  }

 protected:
  void Paint() override {
    GetCanvas()->CopyRect(GetClientRect(), picture.GetCanvas(),
                          TRect{scroll.x, scroll.y, scroll.x + GetClientWidth(), scroll.y + GetClientHeight()});
  }
};

class TPanel1 : public TKLXCustomPanel {
 public:
  using TKLXCustomPanel::TKLXCustomPanel;
  int paints = 0;

 protected:
  void Paint() override {
    ++paints;
    TKLXCustomPanel::Paint();
  }
};

using KLXPanel = VclTest;

// The form's client area is at (100, 100) of the screen; the provider fills it.
TProvider* PutProvider(TForm* form) {
  auto* provider = PutOn<TProvider>(form, 0, 0, 300, 200);
  provider->SetParentBackground(false);
  return provider;
}

// Exchanges the red and blue bytes and sets full alpha to match the pixels read from the window:
// clYellow, 0x00FFFF, becomes 0xFFFFFF00.
std::uint32_t RgbPanel(TColor c) { return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

TEST_F(KLXPanel, NestedTransparentPanelsShowTheProvidersPicture) {
  TForm* form = ShownForm();
  TProvider* provider = PutProvider(form);
  auto* outer = PutOn<TKLXCustomBevelPanel>(provider, 20, 30, 200, 120);
  outer->GetBevel()->SetBorderWidth(0);
  outer->SetThemeMode(ttmNone);
  outer->SetTransparent(true);
  auto* inner = PutOn<TPanel1>(outer, 15, 10, 80, 50);
  inner->SetThemeMode(ttmNone);
  inner->SetTransparent(true);
  Pump();

  HWND wnd = form->GetHandle();
  const auto expectShowsProvider = [&](const char* when) {
    SCOPED_TRACE(when);
    // The inner panel covers x 35 to 114 and y 40 to 89 of the form, so the three middle points
    // test it and the first and last test the outer panel.
    for (TPoint p : {TPoint{25, 35}, TPoint{40, 45}, TPoint{60, 70}, TPoint{110, 80}, TPoint{200, 140}}) {
      // The provider sits at the form's origin, so form points are its client points. Mapping them
      // at each call lets the same check serve before and after scrolling.
      const TPoint at = provider->BackMapPoint(p);
      EXPECT_EQ(WindowPixel(wnd, p.x, p.y), RgbPanel(TProvider::Pattern(at.x, at.y))) << p.x << "," << p.y;
    }
  };
  ASSERT_TRUE(inner->IsBackTransparent());
  expectShowsProvider("first paint");

  provider->ScrollTo(13, 7);
  Pump();
  expectShowsProvider("after scrolling");

  // The points stay where they are on the form and still hit the same panels, so the expected
  // colours don't change. The panels must fetch a part of the picture shifted by (4, 3).
  outer->SetBounds(24, 33, 200, 120);
  Pump();
  expectShowsProvider("after moving the outer panel");

  provider->Repaint();
  Pump();
  expectShowsProvider("after the provider repaints");
}

TEST_F(KLXPanel, WithoutProviderTheFaceColourIsFilled) {
  TForm* form = ShownForm();
  auto* panel = PutOn<TPanel1>(form, 10, 10, 60, 40);
  panel->SetThemeMode(ttmNone);
  panel->SetTransparent(true);
  panel->SetColor(clYellow);
  Pump();
  TBitmap target(10, 10);
  // The form offers no picture, so the call reports false and the panel falls back to its own
  // colour although it is set transparent.
  EXPECT_FALSE(panel->BackDrawArea(target.GetCanvas(), TRect{0, 0, 10, 10}, TPoint{0, 0}, 0));
  EXPECT_EQ(WindowPixel(form->GetHandle(), 30, 30), RgbPanel(clYellow));
}

TEST_F(KLXPanel, EffectBufferIsBuiltReusedAndDroppedOnResize) {
  TForm* form = ShownForm();
  TProvider* provider = PutProvider(form);
  auto* panel = PutOn<TPanel1>(provider, 20, 20, 60, 40);
  panel->SetThemeMode(ttmNone);
  panel->SetTransparent(true);
  TKLXBitmapEffectObject* fx = panel->GetBackFX();
  // Without a fill in the alpha blend, the inversion alone decides the expected pixels.
  fx->GetAlphaBlend()->GetFillObject()->SetStyle(sfNone);
  fx->SetInvert(true);
  fx->SetBuffered(true);
  Pump();
  HWND wnd = form->GetHandle();
  // With no scroll, form points equal picture points. The exclusive or flips the three colour
  // bytes.
  const auto inverted = [&](int x, int y) { return RgbPanel(TProvider::Pattern(x, y) ^ 0xFFFFFF); };
  EXPECT_TRUE(fx->GetBufferValid());
  EXPECT_EQ(WindowPixel(wnd, 30, 30), inverted(30, 30));

  // Paints again while the buffer is valid; the result must not be inverted a second time.
  panel->Invalidate();
  Pump();
  EXPECT_EQ(WindowPixel(wnd, 30, 30), inverted(30, 30));

  panel->SetBounds(20, 20, 70, 40);
  // Checked before Pump, so the size change itself must drop the buffer, not the next paint.
  EXPECT_FALSE(fx->GetBufferValid());
  Pump();
  panel->Invalidate();
  Pump();
  EXPECT_TRUE(fx->GetBufferValid());
  // The old right edge was at 80 and the new one is at 90, so this column is right only if the
  // buffer was rebuilt at the new width.
  EXPECT_EQ(WindowPixel(wnd, 85, 30), inverted(85, 30));

  // Passed by: the picture as it is.
  panel->SetBackFXPass(true);
  // Unlike the fill panel, which shows its effect once this flag is set, this panel then leaves
  // the effect out.
  panel->Invalidate();
  Pump();
  EXPECT_EQ(WindowPixel(wnd, 30, 30), RgbPanel(TProvider::Pattern(30, 30)));
}

TEST_F(KLXPanel, BackMapPointSplitsTheBorder) {
  TForm* form = ShownForm();
  TProvider* provider = PutProvider(form);
  auto* panel = PutOn<TKLXCustomBevelPanel>(provider, 10, 20, 60, 40);
  panel->SetThemeMode(ttmNone);
  panel->SetTransparent(true);
  panel->GetBevel()->SetMode(bmWindows);
  Pump();
  // The border takes the same width on both sides, so half the difference is one side. A border of
  // 2 would map (1, 1) to (13, 23).
  const int border = (panel->GetWidth() - panel->GetClientWidth()) / 2;
  ASSERT_GT(border, 0);
  EXPECT_EQ(panel->BackMapPoint(TPoint{1, 1}), (TPoint{11 + border, 21 + border}));
}

TEST_F(KLXPanel, WindowModeGivesTheWindowItsBorder) {
  TForm* form = ShownForm();
  auto* panel = PutOn<TKLXCustomBevelPanel>(form, 10, 10, 60, 40);
  panel->SetThemeMode(ttmNone);
  Pump();
  // Both lambdas ask for the handle at each call, since a change of mode can give the panel a new
  // window.
  const auto exStyle = [&] { return GetWindowLong(panel->GetHandle(), GWL_EXSTYLE); };
  const auto style = [&] { return GetWindowLong(panel->GetHandle(), GWL_STYLE); };
  EXPECT_EQ(exStyle() & WS_EX_CLIENTEDGE, 0);

  panel->GetBevel()->SetMode(bmWindows);
  EXPECT_NE(exStyle() & WS_EX_CLIENTEDGE, 0);
  panel->SetCtl3D(false);
  EXPECT_EQ(exStyle() & WS_EX_CLIENTEDGE, 0);
  EXPECT_NE(style() & static_cast<LONG>(WS_BORDER), 0);

  // Without a new window the style stays as it was.
  panel->SetNoHandleUpdate(true);
  // The mode no longer asks for a system border, but the existing window keeps the one it was
  // created with.
  panel->GetBevel()->SetMode(bmCustom);
  EXPECT_NE(style() & static_cast<LONG>(WS_BORDER), 0);
}

TEST_F(KLXPanel, FlatPanelHidesItsBevelUntilTheMouseComes) {
  TForm* form = ShownForm();
  auto* panel = PutOn<TKLXCustomBevelPanel>(form, 10, 10, 60, 40);
  panel->SetThemeMode(ttmNone);
  panel->SetColor(clYellow);
  panel->GetBevel()->SetStyleOuter(TKLXBevelStyle::bvRaised);
  Pump();
  HWND wnd = form->GetHandle();
  // The panel spans columns 10 to 69, so this reads its outermost left column, where the raised
  // bevel is drawn.
  EXPECT_NE(WindowPixel(wnd, 10, 30), RgbPanel(clYellow));
  panel->SetFlat(true);
  panel->Invalidate();
  Pump();
  EXPECT_EQ(WindowPixel(wnd, 10, 30), RgbPanel(clYellow));
  EXPECT_EQ(WindowPixel(wnd, 69, 30), RgbPanel(clYellow));
  // No Pump follows, so the bevel must appear without waiting for the message loop.
  panel->Perform(CM_MOUSEENTER, 0, 0);
  EXPECT_NE(WindowPixel(wnd, 10, 30), RgbPanel(clYellow));
}

TEST_F(KLXPanel, BevelPanelFrameAndEmptiness) {
  TKLXCustomBevelPanel panel(nullptr);
  EXPECT_TRUE(panel.GetEmpty());
  panel.GetBevel()->SetStyleOuter(TKLXBevelStyle::bvRaised);
  EXPECT_FALSE(panel.GetEmpty());
  // Takes the outer bevel away again, so that the window mode alone must make the panel count as
  // not empty.
  panel.GetBevel()->SetStyleOuter(TKLXBevelStyle::bvNone);
  panel.GetBevel()->SetMode(bmWindows);
  EXPECT_FALSE(panel.GetEmpty());
}

}  // namespace

// Fill panels: transparent children show the panel's buffer, the buffer's
// life through size changes, empty panels, the effect over the parent's
// background, copies limited to the clip and the caption.
#include "klx/controls/KLXPanelFill.h"

#include <string>
#include <vector>

#include "klx/controls/KLXBevel.h"
#include "klx/core/KLXFillObject.h"
#include "klx/core/KLXGradient.h"
#include "platform/gdi/Gdi.h"
#include "tests/platform/vcl/VclTestSupport.h"

namespace {

// A TColor keeps red in its low byte, while the pixels read from the window keep blue there, so
// the two bytes change places and the alpha byte is set to full. For example 0x00336699 becomes
// 0xFF996633.
std::uint32_t RgbPanelFill(TColor c) { return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// A transparent panel child that counts colour notices.
class TChild : public TKLXCustomPanel {
 public:
  explicit TChild(TComponent* AOwner) : TKLXCustomPanel(AOwner) {
    SetThemeMode(ttmNone);
    SetTransparent(true);
  }
  int colorNotices = 0;

 protected:
  void Dispatch(TMessage& M) override {
    // Counted before the inherited handler runs. BufferFollowsTheSize reads the count to learn
    // whether the panel told its children that their background changed.
    if (M.Msg == CM_COLORCHANGED) ++colorNotices;
    TKLXCustomPanel::Dispatch(M);
  }
};

class KLXPanelFill : public VclTest {
 protected:
  // Themes and the bevel border are off, so the fill reaches the panel's edges and a buffer point
  // differs from a form point only by the panel's position.
  TKLXPanelFill* NewPanel(TWinControl* parent, int x, int y, int w, int h) {
    auto* panel = PutOn<TKLXPanelFill>(parent, x, y, w, h);
    panel->SetThemeMode(ttmNone);
    panel->GetBevel()->SetBorderWidth(0);
    return panel;
  }
  static void Brush(TKLXPanelFill* panel, TColor color) {
    panel->GetFillObject()->GetBrush()->SetColor(color);
    panel->GetFillObject()->SetStyle(sfBrush);
  }
  static void Gradient(TKLXPanelFill* panel) {
    TKLXFillObject* fill = panel->GetFillObject();
    fill->GetGradient()->SetColor(clBlack);
    fill->GetGradient()->SetEndColor(clWhite);
    fill->GetGradient()->SetStyle(gstVertical);
    fill->SetStyle(sfGradient);
  }
};

TEST_F(KLXPanelFill, TransparentChildrenShowTheBuffer) {
  TForm* form = ShownForm();
  TKLXPanelFill* panel = NewPanel(form, 10, 10, 200, 150);
  Gradient(panel);
  TChild* outer = PutOn<TChild>(panel, 20, 30, 120, 80);
  TChild* inner = PutOn<TChild>(outer, 10, 10, 60, 40);
  Pump();
  TBitmap* back = panel->GetBackBuffer();
  ASSERT_NE(back, nullptr);
  ASSERT_TRUE(inner->IsBackTransparent());
  // In panel coordinates the outer child starts at (20, 30) and the inner one covers x 30 to 89
  // and y 40 to 79. So (45, 55) tests the inner child, (70, 80) lies just below it on the outer
  // one, and (5, 140) is bare panel.
  for (TPoint p : {TPoint{25, 35}, TPoint{45, 55}, TPoint{70, 80}, TPoint{130, 100}, TPoint{5, 140}}) {
    EXPECT_EQ(WindowPixel(form->GetHandle(), p.x + 10, p.y + 10), RgbPanelFill(back->GetCanvas()->GetPixel(p.x, p.y)))
        << p.x << "," << p.y;
  }
  // The gradient runs from black at the top to white at the bottom.
  EXPECT_LT(WindowPixel(form->GetHandle(), 50, 12) & 0xFF, 0x20u);
  // Form row 157 is panel row 147 of 150, close to white. The wide limits leave room for a
  // gradient drawn in steps.
  EXPECT_GT(WindowPixel(form->GetHandle(), 50, 157) & 0xFF, 0xD0u);
}

TEST_F(KLXPanelFill, BufferFollowsTheSize) {
  struct Case {
    const char* name;
    bool gradient;
    int w, h;
    bool rebuilt;  // the buffer takes the new size
  } cases[] = {
      {"brush, shrunk", false, 150, 100, false},
      {"brush, enlarged", false, 260, 180, true},
      {"gradient, shrunk", true, 150, 100, true},
      {"gradient, enlarged", true, 260, 180, true},
  };
  // A one-colour buffer still serves a smaller panel, so shrinking from 200x150 to 150x100 keeps
  // it, while 260x180 needs more area. A gradient is stretched over the height, so any new size
  // needs a new picture.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TForm* form = ShownForm();
    TKLXPanelFill* panel = NewPanel(form, 0, 0, 200, 150);
    if (c.gradient) Gradient(panel);
    else Brush(panel, clAqua);
    TChild* child = PutOn<TChild>(panel, 5, 5, 20, 20);
    Pump();
    ASSERT_NE(panel->GetBackBuffer(), nullptr);
    EXPECT_EQ(panel->GetBackBuffer()->GetWidth(), 200);
    // Cleared after the first paint, so that notices sent while the controls were set up don't
    // count.
    child->colorNotices = 0;
    panel->SetBounds(0, 0, c.w, c.h);
    Pump();
    ASSERT_NE(panel->GetBackBuffer(), nullptr);
    EXPECT_EQ(panel->GetBackBuffer()->GetWidth(), c.rebuilt ? c.w : 200);
    EXPECT_EQ(panel->GetBackBuffer()->GetHeight(), c.rebuilt ? c.h : 150);
    // An enlarged brush panel gets a new buffer but sends no notice, as the colour under the child
    // is the same. With a gradient the pixels under the child change.
    EXPECT_EQ(child->colorNotices > 0, c.gradient);
  }
}

TEST_F(KLXPanelFill, EmptyPanelPaintsOnlyItsBackground) {
  TForm* form = ShownForm();
  TKLXPanelFill* panel = NewPanel(form, 10, 10, 100, 60);
  panel->GetFillObject()->SetStyle(sfNone);
  panel->SetColor(clYellow);
  Pump();
  EXPECT_TRUE(panel->Empty());
  EXPECT_EQ(panel->GetBackBuffer(), nullptr);
  EXPECT_EQ(WindowPixel(form->GetHandle(), 60, 40), RgbPanelFill(clYellow));

  // The fill style is still sfNone here, so the caption alone ends the emptiness.
  panel->SetCaption(u"Text");
  EXPECT_FALSE(panel->Empty());
}

TEST_F(KLXPanelFill, TransparentPanelPassesTheParentsBackgroundThroughItsEffect) {
  TForm* form = ShownForm();
  TKLXPanelFill* base = NewPanel(form, 0, 0, 300, 200);
  Brush(base, TColor(0x00336699));
  TKLXPanelFill* panel = NewPanel(base, 20, 20, 120, 80);
  panel->SetTransparent(true);
  panel->GetBackFX()->SetInvert(true);
  Pump();
  EXPECT_EQ(panel->GetBackBuffer(), nullptr);  // the effect is not passed on

  panel->SetBackFXPass(true);
  Pump();
  ASSERT_NE(panel->GetBackBuffer(), nullptr);
  // The complement also flips the alpha byte, hence the mask before full alpha is put back:
  // 0xFF996633 gives 0xFF6699CC.
  const std::uint32_t inverted = 0xFF000000u | (~RgbPanelFill(TColor(0x00336699)) & 0xFFFFFFu);
  EXPECT_EQ(WindowPixel(form->GetHandle(), 60, 60), inverted);
  // This point is outside the inner panel, which ends before (140, 100), so the base must keep its
  // own colour.
  EXPECT_EQ(WindowPixel(form->GetHandle(), 200, 150), RgbPanelFill(TColor(0x00336699)));
}

TEST_F(KLXPanelFill, WholeClientCopyIsLimitedToTheClip) {
  TForm* form = ShownForm();
  TKLXPanelFill* panel = NewPanel(form, 0, 0, 100, 80);
  Brush(panel, clLime);
  Pump();
  ASSERT_NE(panel->GetBackBuffer(), nullptr);
  TBitmap target(100, 80);
  target.GetCanvas()->GetBrush()->SetColor(clRed);
  target.GetCanvas()->FillRect(TRect{0, 0, 100, 80});
  HRGN clip = CreateRectRgn(10, 10, 30, 20);
  SelectClipRgn(target.GetCanvas()->GetHandle(), clip);
  // SelectClipRgn works with a copy of the region, so the handle can be deleted while the clip is
  // in force.
  DeleteObject(clip);
  EXPECT_TRUE(panel->BackDrawArea(target.GetCanvas(), panel->GetClientRect(), TPoint{0, 0}, 0));
  // The clip has to go before the pixels are read, because GetPixel fails for points outside it.
  SelectClipRgn(target.GetCanvas()->GetHandle(), nullptr);
  EXPECT_EQ(target.GetCanvas()->GetPixel(15, 15), clLime);
  EXPECT_EQ(target.GetCanvas()->GetPixel(5, 5), clRed);
  // Inside the requested client area but outside the clip, so the red laid down first must
  // survive.
  EXPECT_EQ(target.GetCanvas()->GetPixel(50, 50), clRed);
}

TEST_F(KLXPanelFill, CaptionIsDrawnByItsAlignment) {
  TForm* form = ShownForm();
  TKLXPanelFill* panel = NewPanel(form, 0, 0, 200, 60);
  Brush(panel, clWhite);
  panel->GetFont()->SetColor(clBlack);
  panel->SetCaption(u"WWWW");
  // Collects in rising order each column with at least one dark pixel, so front and back are the
  // left and right edges of the text. The break keeps a column from being added twice.
  const auto inkColumns = [&] {
    std::vector<int> xs;
    for (int x = 0; x < 200; ++x)
      for (int y = 0; y < 60; ++y)
        if ((WindowPixel(form->GetHandle(), x, y) & 0xFF) < 0x80) {
          xs.push_back(x);
          break;
        }
    return xs;
  };
  struct Case {
    TKLXAlignment alignment;
    // The text width depends on the font, so these are ranges, not exact positions. The centred
    // ones mirror each other around column 100, the middle of the panel.
    int minLeft, maxLeft, minRight, maxRight;
  } cases[] = {{agCenterLeft, 0, 4, 0, 120}, {agCenter, 40, 100, 100, 160}, {agCenterRight, 80, 200, 195, 200}};
  for (const Case& c : cases) {
    panel->SetAlignment(c.alignment);
    Pump();
    const std::vector<int> xs = inkColumns();
    // Has to stop the test, since front and back of an empty vector are undefined.
    ASSERT_FALSE(xs.empty()) << c.alignment;
    EXPECT_GE(xs.front(), c.minLeft) << c.alignment;
    EXPECT_LE(xs.front(), c.maxLeft) << c.alignment;
    EXPECT_GE(xs.back(), c.minRight) << c.alignment;
    EXPECT_LE(xs.back(), c.maxRight) << c.alignment;
  }
}

}  // namespace

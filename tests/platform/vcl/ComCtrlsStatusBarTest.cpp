// The status bar: where its panels lie, their bevels and their texts.
#include <gtest/gtest.h>

#include "platform/vcl/ComCtrls.h"
#include "tests/platform/vcl/StdCtrlsTestSupport.h"

namespace {

using StatusBarTest = ControlTest;


// Checks a status bar's panel rectangles by arithmetic and its painting by reading pixels. The
// painting test goes from empty panels to texts and then to simple mode, reusing the panel
// rectangles taken at the start.
TEST_F(StatusBarTest, PanelsLieSideBySideAndTheLastTakesTheRest) {
  auto* bar = Make<TStatusBar>();
  bar->SetAlign(alNone);
  bar->SetBounds(0, 0, 500, 19);
  for (int w : {300, 32, 32, 18}) bar->GetPanels()->Add()->SetWidth(w);
  // Panels are 2 apart: 300 + 2 = 302, and 302 + 32 = 334. The last ignores its width of 18 and
  // runs to 500.
  const TRect expected[] = {{0, 0, 300, 19}, {302, 0, 334, 19}, {336, 0, 368, 19}, {370, 0, 500, 19}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(bar->PanelRect(i), expected[i]);
  }
  EXPECT_EQ(TStatusBar(nullptr).GetAlign(), alBottom);
}

TEST_F(StatusBarTest, BevelsAndTextsArePainted) {
  auto* bar = Make<TStatusBar>();
  bar->SetAlign(alNone);
  bar->SetBounds(0, 0, 400, 19);
  TStatusPanel* plain = bar->GetPanels()->Add();
  plain->SetWidth(200);
  plain->SetBevel(pbNone);
  TStatusPanel* lowered = bar->GetPanels()->Add();
  lowered->SetWidth(60);
  bar->GetPanels()->Add();
  // Counts dark pixels as a sign of text; the inset of 2 keeps bevel lines out.
  auto darkIn = [&](TRect r) {
    int dark = 0;
    for (int y = r.top + 2; y < r.bottom - 2; ++y)
      for (int x = r.left + 2; x < r.right - 2; ++x) dark += (Pixel(bar, x, y) & 0xFFFFFF) < 0x404040;
    return dark;
  };
  const TRect first = bar->PanelRect(0), second = bar->PanelRect(1);
  EXPECT_EQ(Pixel(bar, first.left, 10), Argb(clBtnFace)) << "no bevel";
  EXPECT_EQ(Pixel(bar, second.left, 10), Argb(clBtnShadow)) << "a lowered panel's shadow";
  EXPECT_EQ(darkIn(first), 0);
  plain->SetText(u"Bereit");
  lowered->SetText(u"NUM");
  EXPECT_GT(darkIn(first), 5);
  EXPECT_GT(darkIn(second), 5);
  // One simple text instead of the panels.
  bar->SetSimpleText(u"");
  bar->SetSimplePanel(true);
  // This area held text just before, so zero shows that simple mode stops painting the panel.
  EXPECT_EQ(darkIn(first), 0);
  EXPECT_EQ(Pixel(bar, second.left, 10), Argb(clBtnFace)) << "no panels";
  bar->SetSimpleText(u"Hinweis");
  // The simple text starts at the left, within the first panel's old area.
  EXPECT_GT(darkIn(first), 5);
}

}  // namespace

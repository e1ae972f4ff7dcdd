// The status bar: panel layout and clicks on it, validation messages, panel
// controls and owner-drawn panels.
#include "klx/controls/KLXBevel.h"
#include "klx/controls/KLXCustomStatusBar.h"
#include "platform/rtl/SysUtils.h"
#include "tests/platform/vcl/VclTestSupport.h"

namespace {

// Drives a status bar on a shown form and checks where its panels lie, which panel a click
// reports, where a validation message lands, and what panel controls and owner-drawn panels are
// given. The fixture builds the bar and fills it with numbered panels; the tests then change its
// styles, sizes and switches. A test has to call MakeBar first, since the bar pointer is null
// until then. Changes are followed by Pump before rectangles or pixels that depend on them are
// read.
class KLXStatusBarTest : public VclTest {
 protected:
  // A bar at the bottom of a shown form with `panels` default panels.
  TKLXCustomStatusBar* MakeBar(int panels, bool oldStyle = false) {
    TForm* form = ShownForm();
    bar = new TKLXCustomStatusBar(form);
    bar->SetParent(form);
    bar->SetThemeMode(ttmNone);
    bar->SetOldStyle(oldStyle);
    for (int i = 0; i < panels; ++i) bar->GetPanels()->Add()->SetText(u"P" + IntToStr(i));
    Pump();
    return bar;
  }
  TKLXStatusPanel* Panel(int i) { return bar->GetPanels()->Items(i); }

  // The form is the owner, so this pointer is valid only as long as the form lives.
  TKLXCustomStatusBar* bar = nullptr;
};

TEST_F(KLXStatusBarTest, PanelsFollowTheirGapsFromTheBevelsInnerEdge) {
  MakeBar(3);
  bar->SetAutoSizeLastPanel(false);
  Pump();
  const TRect inner = bar->GetInnerRect();
  EXPECT_EQ(inner, bar->GetBevel()->ClientRect(bar->GetClientRect()));
  // A default panel is 50 wide with a gap of 3 before it: the first covers 3 to 53, the second 56
  // to 106.
  EXPECT_EQ(bar->PanelRect(0).left - inner.left, 3);
  EXPECT_EQ(bar->PanelRect(0).right - inner.left, 53);
  EXPECT_EQ(bar->PanelRect(1).left - inner.left, 56);
  EXPECT_EQ(bar->PanelRect(1).right - inner.left, 106);

  // The last panel stretches to the inner right edge.
  bar->SetAutoSizeLastPanel(true);
  Pump();
  EXPECT_EQ(bar->PanelRect(2).right, inner.right);
  Panel(0)->SetSize(80);
  Pump();
  // The first panel now ends at 3 + 80 = 83, and the gap of 3 puts the next one at 86.
  EXPECT_EQ(bar->PanelRect(1).left - inner.left, 86);
}

TEST_F(KLXStatusBarTest, ClicksHitThePanelUnderTheMouse) {
  MakeBar(3);
  bar->SetAutoSizeLastPanel(false);
  Panel(1)->GetBevel()->SetBorderWidth(2);  // a thick frame is part of its panel
  std::vector<int> hits;
  bar->OnPanelClick = [&](TObject* sender, int nr) {
    EXPECT_EQ(sender, bar);
    hits.push_back(nr);
  };
  Pump();
  const int left = bar->GetInnerRect().left;
  const int y = bar->GetClientHeight() / 2;
  struct Case {
    int x;  // from the inner left edge
    int panel;
  };
  // The panels cover 3 to 53, 56 to 106 and 109 to 159, right edges excluded. So 52 still hits
  // panel 0, 53 and 55 fall into the gap, and 165 lies past the last panel.
  for (const Case& c : {Case{1, -1}, Case{3, 0}, Case{40, 0}, Case{52, 0}, Case{53, -1}, Case{55, -1}, Case{56, 1},
                        Case{57, 1}, Case{105, 1}, Case{107, -1}, Case{110, 2}, Case{158, 2}, Case{165, -1}}) {
    SCOPED_TRACE(c.x);
    hits.clear();
    Click(bar, left + c.x, y);
    Pump();
    // For a point outside the panels the event must not fire at all, rather than report -1.
    EXPECT_EQ(hits, c.panel < 0 ? std::vector<int>{} : std::vector<int>{c.panel});
  }
}

TEST_F(KLXStatusBarTest, TheOldStyleShowsAndHitsNoPanels) {
  MakeBar(2, true);
  int clicks = 0;
  bar->OnPanelClick = [&](TObject*, int) { ++clicks; };
  Click(bar, 20, 5);
  Pump();
  EXPECT_EQ(clicks, 0);
  // Both panels are still in the collection; the old style just keeps them from being found.
  EXPECT_EQ(bar->PanelAt(20, 5), -1);
}

TEST_F(KLXStatusBarTest, ValidationMessagesGoToOnePlaceAndComeBack) {
  struct Case {
    const char* name;
    bool simple;
    int number;
    bool readBack;
  };
  // With two panels only the numbers 0 and 1 name a place for the message; 2 and -1 lie just
  // outside on either side.
  for (const Case& c :
       {Case{"simple text", true, 0, true}, Case{"first panel", false, 0, true}, Case{"last panel", false, 1, true},
        Case{"no such panel", false, 2, false}, Case{"negative", false, -1, false}}) {
    SCOPED_TRACE(c.name);
    MakeBar(2);
    bar->SetSimplePanel(c.simple);
    bar->SetValidationPanelNumber(c.number);
    IKLXErrorMessageDisplay* display = nullptr;
    ASSERT_EQ(bar->QueryInterface(IKLXErrorMessageDisplay::IID(), reinterpret_cast<void**>(&display)), S_OK);
    display->SetErrorMessage(u"Pflichtfeld", 2);
    // A marker text: if it is still there after the call, the display had no message to give back.
    String back = u"unverändert";
    display->GetLastErrorMessage(back);
    EXPECT_EQ(back, c.readBack ? String(u"Pflichtfeld") : String(u"unverändert"));
    if (c.simple) {
      EXPECT_EQ(bar->GetSimpleText(), u"Pflichtfeld");
    }
    if (!c.readBack) {
      // A message without a valid place must not spill into another panel.
      EXPECT_EQ(Panel(0)->GetText(), u"P0");
    }
    // Empties the form list so that the next round starts over; bar must not be used again until
    // MakeBar has replaced it.
    FForms.clear();
  }
}

TEST_F(KLXStatusBarTest, PanelControlsComeAndGoWithTheirStyle) {
  MakeBar(2);
  Panel(1)->SetStyle(spPanel);
  // Nobody assigns this control: switching the style to spPanel creates it.
  TKLXStatusCustomPanel* first = Panel(1)->GetControl();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetParent(), bar);
  EXPECT_EQ(first->GetBarPanelId(), Panel(1)->GetBarPanelId());
  bar->Invalidate();
  Pump();
  // Placed in the panel's frame, short of the grip.
  EXPECT_TRUE(first->GetVisible());
  const TRect inside = Panel(1)->GetBevel()->ClientRect(bar->PanelRect(1));
  EXPECT_EQ(first->GetLeft(), inside.left);
  EXPECT_EQ(first->GetLeft() + first->GetWidth(), inside.right - 13);

  Panel(1)->SetStyle(spText);
  EXPECT_EQ(Panel(1)->GetControl(), nullptr);
  // Going back to spPanel makes a new control, since the switch to text gave up the old one.
  Panel(1)->SetStyle(spPanel);
  ASSERT_NE(Panel(1)->GetControl(), nullptr);

  // Freeing the control turns its panel back to text.
  delete Panel(1)->GetControl();
  EXPECT_EQ(Panel(1)->GetControl(), nullptr);
  EXPECT_EQ(Panel(1)->GetStyle(), spText);
}

TEST_F(KLXStatusBarTest, OwnerDrawnPanelsGetTheirInnerRectangle) {
  MakeBar(2);
  std::vector<std::pair<int, TRect>> calls;
  bar->OnOwnerDrawPanel = [&](TObject*, int nr, const TRect& r, TCanvas* canvas) {
    calls.emplace_back(nr, r);
    // The fill gives the pixel check below a colour to find, which shows that the canvas really
    // reaches the window.
    canvas->GetBrush()->SetColor(clRed);
    canvas->FillRect(r);
  };
  Panel(0)->SetStyle(spOwnerDraw);
  bar->Invalidate();
  Pump();
  ASSERT_FALSE(calls.empty());
  // The bar may paint more than once, so the last call is the one compared.
  EXPECT_EQ(calls.back().first, 0);
  const TRect expected = Panel(0)->GetBevel()->ClientRect(bar->PanelRect(0));
  EXPECT_EQ(calls.back().second, expected);
  // The rectangle is in the bar's client coordinates but the pixel is read from the form's window,
  // so the midpoint is converted to the parent's.
  const TPoint mid =
      bar->ClientToParent(TPoint{(expected.left + expected.right) / 2, (expected.top + expected.bottom) / 2});
  EXPECT_EQ(WindowPixel(bar->GetParent()->GetHandle(), mid.x, mid.y), kRed);
}

}  // namespace

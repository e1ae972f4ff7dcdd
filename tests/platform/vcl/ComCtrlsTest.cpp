// The page control, the tab set and the progress bar: pages chosen by code
// and by clicks on their tabs, hidden tabs, tabs at the top or the bottom,
// and the bar's range, position and steps.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "platform/rtl/RtlString.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/HeadlessDisplay.h"
#include "platform/win/WinUser.h"
#include "tests/platform/vcl/StdCtrlsTestSupport.h"

namespace {

class PageControlTest : public ControlTest {
 protected:
  TPageControl* MakePages(int Count) {
    auto* pages = Make<TPageControl>();
    pages->SetBounds(10, 10, 300, 200);
    for (int i = 0; i < Count; ++i) {
      auto* sheet = CreateComponent<TTabSheet>(FForm);
      sheet->SetCaption(u"Seite " + String(1, Char(u'1' + i)));
      sheet->SetPageControl(pages);
    }
    return pages;
  }
};

TEST_F(PageControlTest, OnePageShowsAtATime) {
  TPageControl* pages = MakePages(3);
  ASSERT_EQ(pages->GetPageCount(), 3);
  EXPECT_EQ(pages->GetActivePage(), nullptr);
  pages->SetActivePageIndex(1);
  EXPECT_EQ(pages->GetActivePage(), pages->Pages(1));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pages->Pages(i)->GetVisible(), i == 1) << i;
  pages->SetActivePage(pages->Pages(2));
  EXPECT_FALSE(pages->Pages(1)->GetVisible());
  EXPECT_TRUE(pages->Pages(2)->Showing());
  EXPECT_EQ(pages->GetActivePageIndex(), 2);

  // A page of another control is no page of this one.
  TPageControl* other = MakePages(1);
  pages->SetActivePage(other->Pages(0));
  EXPECT_EQ(pages->GetActivePageIndex(), 2);

  // Losing the active page moves on to the next one.
  delete pages->Pages(2);
  EXPECT_EQ(pages->GetPageCount(), 2);
  ASSERT_NE(pages->GetActivePage(), nullptr);
  EXPECT_TRUE(pages->GetActivePage()->GetVisible());

  // Reordering keeps the active page.
  TTabSheet* active = pages->GetActivePage();
  active->SetPageIndex(1 - active->GetPageIndex());
  EXPECT_EQ(pages->GetActivePage(), active);
}

TEST_F(PageControlTest, ClickingTabsAsksAndTellsTheHandlers) {
  TPageControl* pages = MakePages(3);
  pages->SetActivePageIndex(0);
  int changes = 0;
  bool allow = true;
  pages->OnChange = [&](TObject*) { ++changes; };
  pages->OnChanging = [&](TObject*, bool& Allow) { Allow = allow; };
  auto clickTab = [&](int tab) {
    const TRect r = pages->TabRect(tab);
    Click(pages, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  };

  clickTab(2);
  EXPECT_EQ(pages->GetActivePageIndex(), 2);
  EXPECT_EQ(changes, 1);
  allow = false;
  clickTab(1);
  EXPECT_EQ(pages->GetActivePageIndex(), 2);
  EXPECT_EQ(changes, 1);
  allow = true;
  // Changing by code fires nothing.
  pages->SetActivePageIndex(0);
  EXPECT_EQ(changes, 1);

  // A hidden tab is skipped: the second visible tab is the third page.
  pages->Pages(1)->SetTabVisible(false);
  EXPECT_EQ(pages->Pages(1)->GetTabIndex(), -1);
  EXPECT_EQ(pages->Pages(2)->GetTabIndex(), 1);
  clickTab(1);
  EXPECT_EQ(pages->GetActivePageIndex(), 2);
  EXPECT_EQ(changes, 2);
}

TEST_F(PageControlTest, PagesFillTheAreaBelowTheTabsOrAllOfItWhenNoTabShows) {
  struct Case {
    TTabStyle style;
    bool tabsVisible;
  };
  for (const Case c : {Case{tsTabs, true}, Case{tsTabs, false}, Case{tsFlatButtons, true},
                       Case{tsFlatButtons, false}, Case{tsButtons, false}}) {
    TPageControl* pages = MakePages(2);
    pages->SetStyle(c.style);
    for (int i = 0; i < 2; ++i) pages->Pages(i)->SetTabVisible(c.tabsVisible);
    pages->SetActivePageIndex(0);
    const TRect display = pages->DisplayRect();
    const TRect page = pages->Pages(0)->GetBoundsRect();
    SCOPED_TRACE(::testing::Message() << "style " << c.style << " tabs " << c.tabsVisible);
    EXPECT_EQ(page, display);
    EXPECT_EQ(pages->TabsShowing(), c.tabsVisible);
    if (c.tabsVisible) {
      EXPECT_GT(display.top, pages->TabRect(0).top);
    }
    if (!c.tabsVisible && c.style != tsTabs) {
      EXPECT_EQ(display, pages->GetClientRect());
    }
    if (!c.tabsVisible) {
      EXPECT_EQ(pages->IndexOfTabAt(5, 5), -1);
    }
    // The pages follow the control's size.
    pages->SetBounds(10, 10, 329, 265);
    EXPECT_EQ(pages->Pages(0)->GetBoundsRect(), pages->DisplayRect());
    delete pages;
  }
}

TEST_F(PageControlTest, TabsAtTheBottomLieBelowThePages) {
  TPageControl* pages = MakePages(2);
  pages->SetActivePageIndex(0);
  pages->SetTabPosition(tpBottom);
  const TRect display = pages->DisplayRect();
  const TRect tab = pages->TabRect(1);
  EXPECT_EQ(pages->Pages(0)->GetBoundsRect(), display);
  EXPECT_GE(tab.top, display.bottom);
  EXPECT_LE(tab.bottom, pages->GetClientHeight());
  EXPECT_EQ(display.top, pages->GetClientRect().top + 4);
  Click(pages, (tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2);
  EXPECT_EQ(pages->GetActivePageIndex(), 1);
  // Alt with a tab's accelerator turns to its page.
  pages->Pages(0)->SetCaption(u"By &Value");
  InjectKey(VK_MENU, true);
  PressKey('V');
  InjectKey(VK_MENU, false);
  Pump();
  EXPECT_EQ(pages->GetActivePageIndex(), 0);
  pages->SetTabPosition(tpTop);
  EXPECT_LT(pages->TabRect(1).bottom, pages->DisplayRect().top);
}

// A tab set: the tabs change, the control it holds stays and fills the area
// beside the strip, at the top or the bottom.
TEST_F(ControlTest, TabControlChangesItsTabByClickKeyAndAccelerator) {
  auto* tabs = Make<TTabControl>();
  tabs->SetBounds(10, 10, 250, 180);
  tabs->GetTabs()->Add(u"&Alle");
  tabs->GetTabs()->Add(u"&Gesucht");
  auto* list = CreateComponent<TListBox>(FForm);
  list->SetParent(tabs);
  list->SetAlign(alClient);
  EXPECT_EQ(tabs->GetTabIndex(), 0);
  std::vector<int> changes;
  bool allow = true;
  tabs->OnChange = [&](TObject*) { changes.push_back(tabs->GetTabIndex()); };
  tabs->OnChanging = [&](TObject*, bool& Allow) { Allow = allow; };
  auto clickTab = [&](int tab) {
    const TRect r = tabs->TabRect(tab);
    Click(tabs, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  };
  for (TTabPosition position : {tpTop, tpBottom}) {
    tabs->SetTabPosition(position);
    Pump();
    const TRect display = tabs->DisplayRect();
    EXPECT_EQ(list->GetBoundsRect(), display) << position;
    if (position == tpTop) EXPECT_LE(tabs->TabRect(0).bottom, display.top);
    else EXPECT_GE(tabs->TabRect(0).top, display.bottom);
  }
  clickTab(1);
  EXPECT_EQ(tabs->GetTabIndex(), 1);
  allow = false;
  clickTab(0);
  EXPECT_EQ(tabs->GetTabIndex(), 1);
  allow = true;
  // The arrows turn the tabs while the tab set has the focus, wrapping around.
  PressKey(VK_RIGHT);
  Pump();
  EXPECT_EQ(tabs->GetTabIndex(), 0);
  // Alt with a tab's letter chooses it from anywhere on the form.
  list->SetFocus();
  InjectKey(VK_MENU, true);
  PressKey('G');
  InjectKey(VK_MENU, false);
  Pump();
  EXPECT_EQ(tabs->GetTabIndex(), 1);
  EXPECT_EQ(changes, (std::vector<int>{1, 0, 1}));
  // By code: no events, and an index beyond the tabs is refused.
  tabs->SetTabIndex(0);
  tabs->SetTabIndex(5);
  EXPECT_EQ(tabs->GetTabIndex(), 0);
  tabs->GetTabs()->Delete(1);
  tabs->GetTabs()->Delete(0);
  EXPECT_EQ(tabs->GetTabIndex(), -1);
  EXPECT_EQ(changes.size(), 3u);
}

TEST_F(ControlTest, ProgressBarKeepsPositionWithinItsRange) {
  auto* bar = Make<TProgressBar>();
  bar->SetBounds(10, 10, 202, 16);
  struct Case {
    int min, max, step, start;
    int afterStep;
  };
  // Past either end the bar starts over from the other one.
  const Case cases[] = {
      {0, 100, 10, 0, 10},
      {0, 100, 10, 95, 5},
      {0, 100, 10, 100, 10},
      {10, 20, -5, 12, 17},
      {0, 100, 0, 50, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.min << ".." << c.max << " step " << c.step << " from " << c.start);
    bar->SetRange(c.min, c.max);
    bar->SetStep(c.step);
    bar->SetPosition(c.start);
    bar->StepIt();
    EXPECT_EQ(bar->GetPosition(), c.afterStep);
  }
  bar->SetRange(0, 100);
  bar->SetPosition(150);
  EXPECT_EQ(bar->GetPosition(), 100);
  bar->SetPosition(-1);
  EXPECT_EQ(bar->GetPosition(), 0);
  bar->SetPosition(60);
  bar->SetMax(50);
  EXPECT_EQ(bar->GetPosition(), 50);
  bar->SetMin(70);
  EXPECT_EQ(bar->GetMax(), 70);
  EXPECT_EQ(bar->GetPosition(), 70);
  // The messages do the same.
  bar->Perform(PBM_SETRANGE32, 0, 1000);
  bar->Perform(PBM_SETPOS, 400);
  EXPECT_EQ(bar->Perform(PBM_GETPOS), 400);
  bar->Perform(PBM_DELTAPOS, 2000);
  EXPECT_EQ(bar->GetPosition(), 1000);
}

TEST_F(ControlTest, ProgressBarFillsInProportionEvenForLargeRanges) {
  auto* bar = Make<TProgressBar>();
  bar->SetBounds(10, 10, 202, 16);  // 200 pixels inside the frame
  bar->SetSmooth(true);
  bar->SetRange(0, INT_MAX);
  bar->SetPosition(INT_MAX / 2);
  EXPECT_EQ(bar->FilledRect().Width(), 99);
  bar->SetPosition(INT_MAX);
  EXPECT_EQ(bar->FilledRect().Width(), 200);
  const std::uint32_t filled = Pixel(bar, 100, 8);
  EXPECT_EQ(Pixel(bar, 2, 8), filled);
  bar->SetPosition(0);
  EXPECT_EQ(bar->FilledRect().Width(), 0);
  EXPECT_NE(Pixel(bar, 100, 8), filled);
}

TEST(RichEditText, RichTextGivesItsPlainText) {
  struct Case {
    const char* rtf;
    const char16_t* text;
  };
  const Case cases[] = {
      {R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}{\colortbl;\red0\green0\blue0;}\f0 Hallo\par Welt})", u"Hallo\r\nWelt"},
      {R"({\rtf1 Gr\'fc\'dfe \{x\} a\\b\tab c})", u"Grüße {x} a\\b\tc"},
      {R"({\rtf1\uc1 \u8364? Euro {\*\generator Writer;}ende})", u"€ Euro ende"},
      {R"({\rtf1 {\info{\title T}}Text\line zwei\par})", u"Text\r\nzwei\r\n"},
      // Cut off in the middle: what is there comes out.
      {R"({\rtf1 Anfang\'f)", u"Anfang"},
  };
  for (const Case& c : cases) EXPECT_EQ(RtfToPlainText(c.rtf), String(c.text)) << c.rtf;
}

}  // namespace

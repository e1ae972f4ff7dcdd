// The page control: the switching sequence and its events, included and
// excluded pages, removing and closing pages, keyboard, wheel, accelerators
// and mouse on the strip, and the strip's geometry in pixels.
#include "klx/controls/KLXPageControl.h"
#include "klx/core/KLXGraph.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/Filer.h"
#include "platform/vcl/Menus.h"
#include "tests/platform/vcl/VclTestSupport.h"

namespace {

using Log = std::vector<std::string>;

class KLXPageControlTest : public VclTest {
 public:
  // A page control filling the shown form, with pages "A", "B", ... whose
  // events and the control's are written to `log`.
  TKLXPageControl* MakeControl(int pages, TForm* form = nullptr) {
    form = form ? form : ShownForm();
    pc = PutOn<TKLXPageControl>(form, 0, 0, 300, 200);
    pc->SetThemeMode(ttmNone);
    pc->SetColor(clYellow);
    for (int i = 0; i < pages; ++i) AddPage(std::string(1, static_cast<char>('A' + i)));
    pc->OnChange = [this](TObject*) { log.push_back("change:" + Name(pc->GetActivePage())); };
    pc->SetActivePageIndex(0);
    Pump();
    log.clear();
    return pc;
  }
  TKLXTabSheet* AddPage(const std::string& name) {
    auto* page = new TKLXTabSheet(pc->Owner());
    page->SetName(String(name.begin(), name.end()));
    page->SetCaption(String(name.begin(), name.end()));
    page->SetPageControl(pc);
    page->OnBeforeShowPage = [this, page](TObject*) {
      log.push_back("before:" + Name(page) + " active=" + Name(pc->GetActivePage()));
    };
    page->OnAfterShowPage = [this, page](TObject*) { log.push_back("after:" + Name(page) + " shown=" + Shown()); };
    return page;
  }
  static std::string Name(TKLXCustomSheet* page) {
    if (page == nullptr) return "-";
    const String n = page->GetName();
    return std::string(n.begin(), n.end());
  }
  TKLXTabSheet* Page(int i) { return pc->Pages(i); }
  // The page names that are visible.
  std::string Shown() {
    std::string s;
    for (int i = 0; i < pc->GetPageCount(); ++i)
      if (Page(i)->GetVisible()) s += Name(Page(i));
    return s;
  }
  // Screen point in the middle of a laid-out tab.
  TPoint TabCentre(int index) {
    const TRect r = pc->TabRect(index);
    return At(pc, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }

  TKLXPageControl* pc = nullptr;
  Log log;
};

std::uint32_t RgbPageControl(TColor c) {
  c = ColorToRGB(c);
  return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

struct SwitchCase {
  const char* name;
  std::function<void(KLXPageControlTest&, TKLXPageControl*)> arrange;
  std::function<void(TKLXPageControl*)> act;
  Log expected;
  const char* shown;
};

TEST_F(KLXPageControlTest, SwitchesFireTheirEventsInOrder) {
  const auto toB = [](TKLXPageControl* c) { c->SetActivePage(c->Pages(1)); };
  const std::vector<SwitchCase> cases = {
      {"plain switch",
       [](KLXPageControlTest& t, TKLXPageControl* c) {
         c->OnChangingEx = [&t](TObject*, TKLXTabSheet* p, bool&) { t.log.push_back("changingEx:" + Name(p)); };
       },
       toB,
       {"changingEx:B", "after:A shown=AB", "before:B active=A", "change:B"},
       "B"},
      {"changing ex cancels",
       [](KLXPageControlTest& t, TKLXPageControl* c) {
         c->OnChangingEx = [&t](TObject*, TKLXTabSheet* p, bool& cancel) {
           t.log.push_back("changingEx:" + Name(p));
           cancel = true;
         };
         c->OnChanging = [&t](TObject*, bool&) { t.log.push_back("changing"); };
       },
       toB,
       {"changingEx:B"},
       "A"},
      {"plain changing refuses",
       [](KLXPageControlTest& t, TKLXPageControl* c) {
         c->OnChanging = [&t](TObject*, bool& allow) {
           t.log.push_back(allow ? "changing allow" : "changing deny");
           allow = false;
         };
       },
       toB,
       {"changing allow"},
       "A"},
      {"the active page again",
       [](KLXPageControlTest&, TKLXPageControl*) {},
       [](TKLXPageControl* c) { c->SetActivePage(c->Pages(0)); },
       {},
       "A"},
      {"no page",
       [](KLXPageControlTest&, TKLXPageControl*) {},
       [](TKLXPageControl* c) { c->SetActivePage(nullptr); },
       {"after:A shown=A"},
       ""},
      {"inside an update", [](KLXPageControlTest&, TKLXPageControl* c) { c->BeginUpdate(); }, toB, {}, "A"},
      {"by index",
       [](KLXPageControlTest&, TKLXPageControl*) {},
       [](TKLXPageControl* c) { c->SetActivePageIndex(2); },
       {"after:A shown=AC", "before:C active=A", "change:C"},
       "C"},
  };
  for (const SwitchCase& c : cases) {
    SCOPED_TRACE(c.name);
    MakeControl(3);
    c.arrange(*this, pc);
    c.act(pc);
    EXPECT_EQ(log, c.expected);
    EXPECT_EQ(Shown(), c.shown);
    EXPECT_EQ(pc->GetActivePageIndex(), *c.shown ? c.shown[0] - 'A' : -1);
    FForms.clear();
    log.clear();
  }
}

TEST_F(KLXPageControlTest, ExcludedPagesAreSkippedByNavigationOnly) {
  MakeControl(3);
  Page(0)->SetTabVisible(false);
  EXPECT_EQ(Name(pc->GetActivePage()), "B");  // the excluded active page handed over
  pc->SetActivePageIndex(2);
  EXPECT_EQ(pc->GetActivePageIndex(), 2);  // counted among all pages

  // Code may still show an excluded page ...
  pc->SetActivePage(Page(0));
  EXPECT_EQ(Shown(), "A");
  pc->SetActivePageIndex(2);
  // ... but the keys and the page walk pass it by.
  EXPECT_TRUE(pc->PrevTab());
  EXPECT_EQ(Name(pc->GetActivePage()), "B");
  EXPECT_FALSE(pc->PrevTab());
  pc->PrevPage();
  pc->FirstPage();
  EXPECT_EQ(Name(pc->GetActivePage()), "B");
  pc->LastPage();
  EXPECT_EQ(Name(pc->GetActivePage()), "C");

  // Hiding every tab walks the active page away and ends with none.
  Page(0)->SetTabVisible(true);
  log.clear();
  Page(2)->SetTabVisible(false);
  Page(1)->SetTabVisible(false);
  Page(0)->SetTabVisible(false);
  EXPECT_EQ(log, (Log{"after:C shown=BC", "before:B active=C", "change:B", "after:B shown=AB", "before:A active=B",
                      "change:A", "after:A shown=A"}));
  EXPECT_EQ(pc->GetActivePage(), nullptr);
  EXPECT_EQ(pc->GetActivePageIndex(), -1);
  EXPECT_EQ(Shown(), "");
}

TEST_F(KLXPageControlTest, NextPageAsksThePageFirst) {
  MakeControl(3);
  bool refuse = true;
  Page(0)->OnNextPage = [&](TObject* sender, bool& cancel) {
    EXPECT_EQ(sender, pc);
    cancel = refuse;
  };
  pc->NextPage();
  EXPECT_EQ(Name(pc->GetActivePage()), "A");
  refuse = false;
  pc->NextPage();
  EXPECT_EQ(Name(pc->GetActivePage()), "B");
  pc->ActivePageByCaption(u"C");
  EXPECT_EQ(Name(pc->GetActivePage()), "C");
  pc->ActivePageByName(u"a");  // names compare exactly
  EXPECT_EQ(Name(pc->GetActivePage()), "C");

  // Saving resources keeps a window for the page on show only.
  pc->SetSaveResources(true);
  for (int i = 0; i < 3; ++i) Page(i)->HandleNeeded();
  pc->PrevPage();
  EXPECT_TRUE(Page(1)->HandleAllocated());
  EXPECT_FALSE(Page(0)->HandleAllocated());
  EXPECT_FALSE(Page(2)->HandleAllocated());
}

TEST_F(KLXPageControlTest, RemovingAHiddenPageLeavesTheShownPageAlone) {
  MakeControl(3);
  pc->SetActivePageIndex(1);
  log.clear();
  pc->RemovePage(Page(0));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(Name(pc->GetActivePage()), "B");
  EXPECT_EQ(Shown(), "B");
  EXPECT_EQ(pc->GetPageCount(), 2);

  // Removing the shown page shows its neighbour.
  pc->RemovePage(pc->GetActivePageIndex());
  EXPECT_EQ(Shown(), "C");
  EXPECT_EQ(log, (Log{"after:B shown=C", "before:C active=B", "change:C"}));

  // A refused switch still lets the removed page go: no page is active then.
  pc->OnChangingEx = [](TObject*, TKLXTabSheet*, bool& cancel) { cancel = true; };
  AddPage("D");
  TKLXTabSheet* c = Page(0);
  EXPECT_EQ(pc->GetActivePage(), c);
  c->SetPageControl(nullptr);
  EXPECT_EQ(pc->GetActivePage(), nullptr);
  EXPECT_FALSE(c->GetVisible());
  EXPECT_EQ(pc->GetPageCount(), 1);
  delete c;
}

TEST_F(KLXPageControlTest, PagesThatOutliveTheirControlAreDetached) {
  TForm* form = ShownForm();
  MakeControl(2, form);
  TKLXTabSheet* kept = Page(1);
  kept->SetParent(form);  // taken elsewhere, still a member of the control
  delete pc;
  EXPECT_EQ(kept->GetPageControl(), nullptr);
  EXPECT_EQ(kept->GetPageIndex(), -1);
  kept->SetTabVisible(false);
  delete kept;  // leaves no list it once belonged to
}

TEST_F(KLXPageControlTest, ClosingATab) {
  struct Case {
    const char* name;
    bool freeClosed;
    bool cancel;
    int pagesAfter;
    const char* activeAfter;
  };
  for (const Case& c : {Case{"freed", true, false, 2, "B"}, Case{"hidden", false, false, 3, "B"},
                        Case{"refused", true, true, 3, "A"}}) {
    SCOPED_TRACE(c.name);
    MakeControl(3);
    pc->SetFreeClosedPages(c.freeClosed);
    pc->OnPageClose = [&](TObject*, TKLXTabSheet* page, bool& cancel) {
      EXPECT_EQ(Name(page), "A");
      cancel = c.cancel;
    };
    // The close button sits at the row's end.
    const TRect close = pc->GetButtonRect(tbkClose);
    Click(pc, close.left + 8, close.top + 8);
    Pump();
    EXPECT_EQ(pc->GetPageCount(), c.pagesAfter);
    EXPECT_EQ(Name(pc->GetActivePage()), c.activeAfter);
    if (!c.freeClosed) {
      EXPECT_FALSE(Page(0)->GetTabVisible());
    }
    FForms.clear();
  }
}

TEST_F(KLXPageControlTest, MouseKeysWheelAndAcceleratorsSwitchPages) {
  MakeControl(3);
  Page(1)->SetCaption(u"&Zwei");
  Page(2)->SetCaption(u"&Drei");
  TKLXTabOptions options = pc->GetOptions();
  options.Include(toMouseWheelSupport);
  pc->SetOptions(options);
  Pump();

  const TPoint c = TabCentre(2);
  MouseClick(c.x, c.y);
  Pump();
  EXPECT_EQ(Name(pc->GetActivePage()), "C");
  EXPECT_TRUE(pc->Focused());

  struct Step {
    const char* what;
    std::function<void()> act;
    const char* active;
  };
  const TPoint inside = At(pc, 150, 100);
  const std::vector<Step> steps = {
      {"left", [] { PressKey(VK_LEFT); }, "B"},
      {"up", [] { PressKey(VK_UP); }, "A"},
      {"up at the first", [] { PressKey(VK_UP); }, "A"},
      {"right", [] { PressKey(VK_RIGHT); }, "B"},
      {"down", [] { PressKey(VK_DOWN); }, "C"},
      {"wheel down", [&] { InjectMouseWheel(-WHEEL_DELTA, inside.x, inside.y); }, "B"},
      {"wheel up", [&] { InjectMouseWheel(WHEEL_DELTA, inside.x, inside.y); }, "C"},
      {"accelerator",
       [] {
         InjectKey(VK_MENU, true);
         PressKey('Z');
         InjectKey(VK_MENU, false);
       },
       "B"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    Pump();
    EXPECT_EQ(Name(pc->GetActivePage()), s.active);
  }

  // A disabled tab does not answer its accelerator.
  Page(2)->SetTabEnabled(false);
  InjectKey(VK_MENU, true);
  PressKey('D');
  InjectKey(VK_MENU, false);
  Pump();
  EXPECT_EQ(Name(pc->GetActivePage()), "B");
}

TEST_F(KLXPageControlTest, TabHeightFollowsTheTextHeight) {
  struct Case {
    const char* name;
    int fontSize;
    TKLXTabStyle style;
    int extra;  // over the text height
  };
  for (const Case& c : {Case{"tabs 8pt", 8, TKLXTabStyle::tsTabs, 8}, Case{"tabs 14pt", 14, TKLXTabStyle::tsTabs, 8},
                        Case{"buttons 8pt", 8, TKLXTabStyle::tsButtons, 20},
                        Case{"flat buttons 14pt", 14, TKLXTabStyle::tsFlatButtons, 20}}) {
    SCOPED_TRACE(c.name);
    TForm* form = ShownForm();
    form->GetFont()->SetName(u"DejaVu Sans");
    form->GetFont()->SetSize(c.fontSize);
    MakeControl(3, form);
    Page(1)->SetColor(clAqua);
    pc->SetTabStyle(c.style);
    Pump();
    TBitmap probe(10, 10);
    probe.GetCanvas()->SetFont(pc->GetFont());
    const int text = probe.GetCanvas()->TextHeight(u"Wq");
    ASSERT_GT(text, 10);
    const int h = text + c.extra;
    EXPECT_EQ(pc->GetTabHeight(), h);
    EXPECT_EQ(pc->GetTabStripRect().bottom, h + 2);
    // Pages sit below the strip with the 2-pixel inset on both sides of the border.
    EXPECT_EQ(Page(0)->GetTop(), h + 2 + 2);

    HWND wnd = form->GetHandle();
    const TRect inactive = pc->TabRect(1);
    EXPECT_EQ(inactive.bottom - inactive.top, h);
    if (c.style == TKLXTabStyle::tsTabs) {
      // An inactive tab's top edge is its highlight line, with strip colour above it;
      // the page frame's highlight starts under the strip.
      const int x = inactive.right - 6;
      EXPECT_EQ(WindowPixel(wnd, x, 1), RgbPageControl(clBtnFace));
      EXPECT_EQ(WindowPixel(wnd, x, 2), RgbPageControl(clBtnHighlight));
      EXPECT_EQ(WindowPixel(wnd, x, h + 1), RgbPageControl(clAqua));          // the tab's inside, in its page's colour
      EXPECT_EQ(WindowPixel(wnd, x, h + 2), RgbPageControl(clBtnHighlight));  // the page frame right under it
      // The active tab stands 2 pixels taller.
      EXPECT_EQ(WindowPixel(wnd, pc->TabRect(0).right - 6, 0), RgbPageControl(clBtnHighlight));
    }
    FForms.clear();
  }
}

TEST_F(KLXPageControlTest, SingleRowScrollsAndFollowsTheActivePage) {
  MakeControl(12);
  pc->SetMinTabWidth(60);
  pc->SetActivePageIndex(0);
  Pump();
  // 300 pixels less the close and scroll buttons: four tabs of 60 fit.
  EXPECT_EQ(pc->GetAvailLength(), 300 - 20 - 32);
  EXPECT_TRUE(pc->TabShowing(0));
  EXPECT_FALSE(pc->TabShowing(5));
  EXPECT_EQ(pc->RowCount(), 0);
  EXPECT_TRUE(pc->NeedScrollButtons());

  // Switching to a hidden tab moves the window before the pages change.
  Page(9)->OnBeforeShowPage = [&](TObject*) { log.push_back("first=" + std::to_string(pc->GetFirstTab())); };
  pc->SetActivePageIndex(9);
  EXPECT_EQ(log, (Log{"after:A shown=AJ", "first=8", "change:J"}));
  Pump();
  EXPECT_TRUE(pc->TabShowing(9));

  // Scrolling skips excluded pages.
  Page(9)->SetTabVisible(false);
  pc->SetActivePageIndex(0);
  Pump();
  EXPECT_EQ(pc->GetFirstTab(), 0);
  Page(1)->SetTabVisible(false);
  pc->ScrollTabs(1);
  EXPECT_EQ(pc->GetFirstTab(), 2);
  pc->ScrollTabs(-1);
  EXPECT_EQ(pc->GetFirstTab(), 0);
}

TEST_F(KLXPageControlTest, ScrollButtonRepeatsOnTheClock) {
  MakeControl(12);
  pc->SetMinTabWidth(60);
  Pump();
  const TRect right = pc->GetButtonRect(tbkScrollRight);
  const TPoint p = At(pc, right.left + 8, right.top + 8);
  InjectMouseMove(p.x, p.y);
  InjectMouseButton(TMouseButtonId::Left, true, p.x, p.y);
  Pump();
  EXPECT_EQ(pc->GetFirstTab(), 1);  // at once
  FClock.Advance(299);
  Pump();
  EXPECT_EQ(pc->GetFirstTab(), 1);
  FClock.Advance(1);
  Pump();
  EXPECT_EQ(pc->GetFirstTab(), 2);  // after 300 ms
  FClock.Advance(100);
  Pump();
  EXPECT_EQ(pc->GetFirstTab(), 3);  // then every 100 ms
  InjectMouseButton(TMouseButtonId::Left, false, p.x, p.y);
  Pump();
  EXPECT_FALSE(pc->ScrollTimerRunning());
  FClock.Advance(500);
  Pump();
  EXPECT_EQ(pc->GetFirstTab(), 3);
}

TEST_F(KLXPageControlTest, MultiRowLayout) {
  MakeControl(7);
  pc->SetMinTabWidth(100);
  pc->SetMultiLine(true);
  Pump();
  // 300 pixels hold two tabs of 100 after the 2-pixel start: four rows.
  EXPECT_EQ(pc->RowCount(), 3);
  EXPECT_EQ(pc->TabRect(0).left, 2);
  EXPECT_EQ(pc->TabRect(1).left, 102);
  EXPECT_EQ(pc->TabRect(2).top, pc->TabRect(0).top - pc->GetTabHeight());

  // The row with the current tab is laid out next to the pages.
  pc->SetActivePageIndex(3);
  pc->Invalidate();
  Pump();
  EXPECT_EQ(pc->GetFirstTab(), 2);
  EXPECT_EQ(pc->TabRect(2).top, pc->TabRect(0).top + 3 * pc->GetTabHeight());
  EXPECT_GT(pc->TabRect(3).bottom, pc->TabRect(5).bottom);
  for (int i = 0; i < 7; ++i) EXPECT_TRUE(pc->TabShowing(i)) << i;
  EXPECT_GE(pc->TabRect(0).top, 0);  // every row lies inside the strip

  // Justified rows stretch to the row's end.
  pc->SetRaggedRight(false);
  pc->Invalidate();
  Pump();
  EXPECT_EQ(pc->TabRect(2).left, 2);
  EXPECT_GT(pc->TabRect(3).right, 202);
  EXPECT_LE(pc->TabRect(3).right, 298);
}

TEST_F(KLXPageControlTest, StyleAndPositionThatDoNotGoTogetherAreRefused) {
  MakeControl(2);
  pc->SetTabStyle(TKLXTabStyle::tsButtons);
  EXPECT_THROW(pc->SetTabPosition(tpLeft), EInvalidOperation);
  EXPECT_EQ(pc->GetTabPosition(), tpTop);
  pc->SetTabStyle(TKLXTabStyle::tsTabs);
  pc->SetTabPosition(tpRight);
  EXPECT_THROW(pc->SetTabStyle(TKLXTabStyle::tsFlatButtons), EInvalidOperation);
  EXPECT_EQ(pc->GetTabStyle(), TKLXTabStyle::tsTabs);
}

TEST_F(KLXPageControlTest, EveryStylePositionAndEmptyStripPaints) {
  MakeControl(4);
  Page(1)->SetCaption(u"&Lang und breit");
  for (TTabPosition position : {tpTop, tpBottom, tpLeft, tpRight})
    for (TKLXTabStyle style : {TKLXTabStyle::tsTabs, TKLXTabStyle::tsButtons, TKLXTabStyle::tsFlatButtons,
                               TKLXTabStyle::tsSquareTabs, TKLXTabStyle::tsNetTabs}) {
      const bool sideways = position == tpLeft || position == tpRight;
      if (sideways && (style == TKLXTabStyle::tsButtons || style == TKLXTabStyle::tsFlatButtons)) continue;
      SCOPED_TRACE(std::to_string(position) + "/" + std::to_string(static_cast<int>(style)));
      pc->SetTabStyle(TKLXTabStyle::tsTabs);
      pc->SetTabPosition(position);
      pc->SetTabStyle(style);
      Pump();
      const TRect strip = pc->GetTabStripRect();
      const TRect tab = pc->TabRect(1);
      EXPECT_EQ(sideways ? tab.right - tab.left : tab.bottom - tab.top, pc->GetTabHeight());
      EXPECT_EQ(pc->IndexOfTabAt((tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2), 1);
      const TRect page = Page(0)->GetBoundsRect();
      switch (position) {
        case tpTop:
          EXPECT_EQ(page.top, strip.bottom + 2);
          break;
        case tpBottom:
          EXPECT_EQ(page.bottom, strip.top - 2);
          break;
        case tpLeft:
          EXPECT_EQ(page.left, strip.right + 2);
          break;
        case tpRight:
          EXPECT_EQ(page.right, strip.left - 2);
          break;
      }
    }
  // Without tabs the pages fill the control but for the 2-pixel inset.
  pc->SetTabPosition(tpTop);
  pc->SetShowTabs(false);
  Pump();
  EXPECT_EQ(Page(0)->GetBoundsRect(), (TRect{2, 2, 298, 198}));
  EXPECT_TRUE(pc->TabList().empty());
  // Without an included page the control paints only the page area, with no tab to hit.
  pc->SetShowTabs(true);
  for (int i = 0; i < 4; ++i) Page(i)->SetTabVisible(false);
  pc->Invalidate();
  Pump();
  EXPECT_TRUE(pc->TabList().empty());
  EXPECT_EQ(pc->IndexOfTabAt(10, 10), -1);
}

// Captions on side strips are turned text: drawn directly, or with the
// accelerator shown drawn upright into a picture and turned. Either way the
// letters are in the font colour and their smoothed edges blend with the tab,
// never with a stand-in background colour; every tab shows its caption.
TEST_F(KLXPageControlTest, SideStripCaptionsAreDrawnInTheFontColour) {
  MakeControl(3);
  pc->GetFont()->SetName(u"DejaVu Sans");
  pc->GetFont()->SetColor(clNavy);
  Page(0)->SetCaption(u"Lang");
  Page(1)->SetCaption(u"&Breit");
  Page(2)->SetCaption(u"Breit");
  // Pixels within a small distance of the font colour, and pixels that look
  // magenta, inside a tab.
  struct Ink {
    int text = 0, magenta = 0;
  };
  const auto inkOf = [&](const TRect& r) {
    Ink ink;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        const std::uint32_t c = WindowPixel(pc->GetHandle(), x, y);
        const int red = (c >> 16) & 0xFF, green = (c >> 8) & 0xFF, blue = c & 0xFF;
        if (red < 40 && green < 40 && std::abs(blue - 128) < 40) ++ink.text;
        if (red > 150 && blue > 150 && green < 110) ++ink.magenta;
      }
    return ink;
  };
  struct Case {
    TTabPosition position;
    bool accel;
  } cases[] = {{tpLeft, false}, {tpLeft, true}, {tpRight, false}, {tpRight, true}, {tpTop, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.position) + (c.accel ? " with accelerators" : ""));
    TKLXTabOptions options = pc->GetOptions();
    if (c.accel)
      options.Include(toShowAccelChar);
    else
      options.Exclude(toShowAccelChar);
    pc->SetOptions(options);
    pc->SetTabPosition(c.position);
    pc->Invalidate();
    Pump();
    Ink ink[3];
    for (int i = 0; i < 3; ++i) {
      ink[i] = inkOf(pc->TabRect(i));
      EXPECT_GE(ink[i].text, 10) << "tab " << i;
      EXPECT_EQ(ink[i].magenta, 0) << "tab " << i;
    }
    // The accelerator's underline adds ink to the same word.
    if (c.accel) {
      EXPECT_GT(ink[1].text, ink[2].text);
    }
  }
}

TEST_F(KLXPageControlTest, AutoFocusHandsTheFocusToThePage) {
  MakeControl(2);
  auto* onA = PutOn<TBox>(Page(0), 10, 10, 50, 20);
  auto* onB = PutOn<TBox>(Page(1), 10, 10, 50, 20);
  Pump();
  pc->SetFocus();
  EXPECT_TRUE(pc->Focused());  // the strip keeps it by default
  pc->SetAutoFocus(true);
  pc->SetActivePageIndex(1);
  EXPECT_TRUE(onB->Focused());
  pc->SetActivePageIndex(0);
  EXPECT_TRUE(onA->Focused());
  onA->SetEnabled(false);
  pc->SetFocus();
  EXPECT_TRUE(pc->Focused());  // a page with nothing to focus leaves it with the control
}

TEST_F(KLXPageControlTest, TheTabMenuOpensForTheTabUnderTheMouse) {
  MakeControl(3);
  auto* menu = new TPopupMenu(pc->Owner());
  std::vector<std::string> popups;
  menu->OnPopup = [&](TObject*) { popups.push_back(Name(dynamic_cast<TKLXTabSheet*>(menu->GetPopupComponent()))); };
  pc->SetTabMenu(menu);
  const TPoint c = TabCentre(2);
  MouseClick(c.x, c.y, TMouseButtonId::Right);
  PressKey(VK_ESCAPE);
  Pump();
  EXPECT_EQ(popups, (std::vector<std::string>{"C"}));
  EXPECT_EQ(Name(pc->GetActivePage()), "C");
  // Freed, the menu is forgotten.
  delete menu;
  EXPECT_EQ(pc->GetTabMenu(), nullptr);
}

TEST_F(KLXPageControlTest, HotTrackingFollowsTheMouse) {
  MakeControl(3);
  pc->SetHotTrack(true);
  Pump();
  const TPoint b = TabCentre(1);
  InjectMouseMove(b.x, b.y);
  Pump();
  EXPECT_EQ(pc->GetHotButton(), tbkTab);
  EXPECT_EQ(pc->GetHotTabIndex(), 1);
  const TPoint inPage = At(pc, 150, 150);
  InjectMouseMove(inPage.x, inPage.y);
  Pump();
  EXPECT_EQ(pc->GetHotButton(), tbkNone);
  EXPECT_EQ(pc->GetHotTabIndex(), -1);
}

}  // namespace

namespace {

// Pages stored in a form join their control in page order; the stored active
// page or, with StartFirstPage, the first included page is on show after loading.
TEST_F(KLXPageControlTest, PagesLoadFromFormData) {
  RegisterClass(TKLXPageControl::StaticClass());
  RegisterClass(TKLXTabSheet::StaticClass());
  struct Case {
    const char* startFirst;
    const char* shown;
  };
  for (const Case& c : {Case{"True", "B"}, Case{"False", "C"}}) {
    SCOPED_TRACE(c.startFirst);
    TForm* form = NewForm();
    const std::string text = std::string(
                                 "object Form1: TForm\n"
                                 "  object PC: TKLXPageControl\n"
                                 "    Left = 0\n    Top = 0\n    Width = 300\n    Height = 200\n"
                                 "    ActivePage = C\n"
                                 "    StartFirstPage = ") +
                             c.startFirst +
                             "\n"
                             "    object A: TKLXTabSheet\n      TabVisible = False\n    end\n"
                             "    object B: TKLXTabSheet\n    end\n"
                             "    object C: TKLXTabSheet\n    end\n"
                             "  end\n"
                             "end\n";
    ReadComponentFromText(String(text.begin(), text.end()), form);
    pc = dynamic_cast<TKLXPageControl*>(form->FindComponent(u"PC"));
    ASSERT_NE(pc, nullptr);
    ASSERT_EQ(pc->GetPageCount(), 3);
    EXPECT_EQ(Name(Page(0)) + Name(Page(1)) + Name(Page(2)), "ABC");
    EXPECT_FALSE(Page(0)->GetTabVisible());
    EXPECT_EQ(Name(pc->GetActivePage()), c.shown);
    EXPECT_EQ(Shown(), c.shown);
  }
}

}  // namespace

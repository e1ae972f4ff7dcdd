// Docking on the page control: forms dragged onto it by their caption become
// pages, follow their caption and visibility there, and are dragged out of
// their page by its tab.
#include "klx/controls/KLXPageControl.h"
#include "platform/vcl/Docking.h"
#include "tests/platform/vcl/VclTestSupport.h"

namespace {

class KLXPageControlDock : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    TForm* main = ShownForm();
    pc = PutOn<TKLXPageControl>(main, 0, 0, 300, 200);
    pc->SetThemeMode(ttmNone);
    pc->SetDockSite(true);
    auto* first = new TKLXTabSheet(main);
    first->SetName(u"Start");
    first->SetCaption(u"Start");
    first->SetPageControl(pc);
    Pump();
  }
  void TearDown() override {
    // Docked forms are children of their pages: they float again before the forms go.
    while (pc->DockClientCount() > 0) pc->DockClients(0)->ManualFloat(TRect{0, 0, 100, 100});
    VclTest::TearDown();
  }
  // A floating form that docks, right of the page control.
  TForm* Floating(const String& name) {
    TForm* form = NewForm();
    form->SetName(name);
    form->SetCaption(u"Fenster " + name);
    form->SetBorderStyle(bsSizeable);
    form->SetDragKind(dkDock);
    form->SetDragMode(dmAutomatic);
    form->SetBounds(520, 150, 200, 150);
    form->Show();
    Pump();
    return form;
  }
  // Holds the left button at `from`, moves through `to` and lets go there.
  void Drag(TPoint from, std::initializer_list<TPoint> to) {
    InjectMouseMove(from.x, from.y);
    InjectMouseButton(TMouseButtonId::Left, true, from.x, from.y);
    Pump();
    TPoint last = from;
    for (TPoint p : to) {
      InjectMouseMove(p.x, p.y);
      Pump();
      last = p;
    }
    InjectMouseButton(TMouseButtonId::Left, false, last.x, last.y);
    Pump();
  }
  static TPoint CaptionPoint(TForm* form) {
    RECT window;
    GetWindowRect(form->GetHandle(), &window);
    const TPoint client = form->ClientToScreen(TPoint{0, 0});
    return TPoint{(window.left + window.right) / 2, (window.top + client.y) / 2};
  }
  TPoint TabCentre(int index) {
    const TRect r = pc->TabRect(index);
    return At(pc, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  void DockByCaption(TForm* form) {
    const TPoint from = CaptionPoint(form);
    Drag(from, {TPoint{from.x - 20, from.y}, At(pc, 150, 120)});
  }

  TKLXPageControl* pc = nullptr;
};

TEST_F(KLXPageControlDock, AFormDraggedByItsCaptionBecomesTheActivePage) {
  TForm* tool = Floating(u"Werkzeug");
  std::vector<std::string> seen;
  pc->OnGetSiteInfo = [&](TObject*, TControl* client, TRect&, TPoint, bool& canDock) {
    EXPECT_EQ(client, tool);
    if (seen.empty() || seen.back() != "site") seen.push_back("site");
    EXPECT_TRUE(canDock);
  };
  pc->OnDockDrop = [&](TObject*, TDragDockObject* source, int, int) {
    seen.push_back("drop");
    // The page takes the whole control.
    EXPECT_EQ(source->DockRect.right - source->DockRect.left, 300);
  };
  DockByCaption(tool);
  EXPECT_EQ(seen, (std::vector<std::string>{"site", "drop"}));
  ASSERT_EQ(pc->GetPageCount(), 2);
  TKLXTabSheet* page = pc->Pages(1);
  EXPECT_EQ(pc->GetActivePage(), page);
  EXPECT_EQ(page->GetCaption(), u"Werkzeug");  // the form's name ends on the tab
  EXPECT_EQ(tool->GetParent(), page);
  EXPECT_EQ(tool->GetHostDockSite(), pc);
  EXPECT_EQ(tool->GetAlign(), alClient);
  EXPECT_EQ(pc->FindDockedPage(tool), page);
  EXPECT_EQ(tool->GetWidth(), page->GetClientWidth());

  // Caption and visibility reach the tab.
  tool->SetCaption(u"Erste Zeile\r\nzweite");
  EXPECT_EQ(page->GetCaption(), u"Erste Zeile");
  tool->Hide();
  EXPECT_FALSE(page->GetTabVisible());
  EXPECT_EQ(pc->GetActivePage(), pc->Pages(0));
  tool->Show();
  EXPECT_TRUE(page->GetTabVisible());

  // A form already on a page is not docked there again.
  pc->OnGetSiteInfo = nullptr;
  TRect influence{};
  bool canDock = true;
  pc->GetSiteInfo(tool, influence, TPoint{}, canDock);
  EXPECT_FALSE(canDock);
}

TEST_F(KLXPageControlDock, AnInvisibleControlGetsAHiddenTab) {
  TForm* hidden = NewForm();
  hidden->SetName(u"Versteckt");
  hidden->ManualDock(pc);
  ASSERT_EQ(pc->GetPageCount(), 2);
  EXPECT_FALSE(pc->Pages(1)->GetTabVisible());
  EXPECT_EQ(pc->GetActivePage(), pc->Pages(0));
}

TEST_F(KLXPageControlDock, DraggingATabOutStartsPastFourPixels) {
  struct Case {
    int dx;
    bool floats;
  };
  for (const Case& c : {Case{4, false}, Case{5, true}}) {
    SCOPED_TRACE(c.dx);
    TForm* tool = Floating(u"Werkzeug" + String(1, static_cast<Char>('0' + c.dx)));
    DockByCaption(tool);
    ASSERT_EQ(tool->GetHostDockSite(), pc);
    pc->Invalidate();
    Pump();
    const TPoint tab = TabCentre(1);
    // Press on the tab, nudge, and without a drag let go far away on the empty screen.
    InjectMouseMove(tab.x, tab.y);
    InjectMouseButton(TMouseButtonId::Left, true, tab.x, tab.y);
    Pump();
    InjectMouseMove(tab.x + c.dx, tab.y);
    Pump();
    EXPECT_EQ(tool->Dragging(), c.floats);
    InjectMouseMove(700, 500);
    Pump();
    InjectMouseButton(TMouseButtonId::Left, false, 700, 500);
    Pump();
    if (c.floats) {
      EXPECT_EQ(tool->GetHostDockSite(), nullptr);
      EXPECT_EQ(tool->GetParent(), nullptr);
      EXPECT_EQ(tool->GetAlign(), alNone);
      EXPECT_EQ(tool->GetWidth(), 200);  // the size it had before it docked
      EXPECT_TRUE(tool->Showing());
      // The page went with it; the page before it is on show.
      EXPECT_EQ(pc->GetPageCount(), 1);
      EXPECT_EQ(pc->GetActivePage(), pc->Pages(0));
    } else {
      EXPECT_EQ(tool->GetHostDockSite(), pc);
      EXPECT_EQ(pc->GetPageCount(), 2);
      tool->ManualFloat(TRect{520, 150, 720, 300});
    }
  }
}

}  // namespace

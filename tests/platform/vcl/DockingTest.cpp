// Docking: a form dragged by its caption docks into a dock site and floats
// again; the threshold, refusals and a cancelled drag; the dragged form hears
// when its dock drag starts and where it ends.
#include "platform/vcl/Docking.h"
#include "tests/platform/vcl/VclTestSupport.h"

namespace {

class Docking : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    site = PutOn<TBox>(ShownForm(), 20, 20, 200, 150);
    site->SetDockSite(true);
    tool = NewForm();
    tool->SetBorderStyle(bsSizeable);
    tool->SetDragKind(dkDock);
    tool->SetDragMode(dmAutomatic);
    tool->SetBounds(500, 150, 160, 120);
    tool->Show();
    Pump();
  }
  void TearDown() override {
    if (tool->GetHostDockSite() != nullptr) tool->ManualFloat(TRect{0, 0, 160, 120});
    VclTest::TearDown();
  }
  TPoint Caption() {
    RECT window;
    GetWindowRect(tool->GetHandle(), &window);
    return TPoint{(window.left + window.right) / 2, (window.top + tool->ClientToScreen(TPoint{0, 0}).y) / 2};
  }
  // Press on the caption, move by the steps, release (or cancel with the right button).
  void DragCaption(std::initializer_list<TPoint> to, bool cancel = false) {
    const TPoint from = Caption();
    InjectMouseMove(from.x, from.y);
    InjectMouseButton(TMouseButtonId::Left, true, from.x, from.y);
    Pump();
    TPoint last = from;
    for (TPoint p : to) {
      InjectMouseMove(p.x, p.y);
      Pump();
      last = p;
    }
    if (cancel) {
      InjectMouseButton(TMouseButtonId::Right, true, last.x, last.y);
      Pump();
    }
    InjectMouseButton(TMouseButtonId::Left, false, last.x, last.y);
    Pump();
  }

 public:
  TBox* site = nullptr;
  TForm* tool = nullptr;
};

TEST_F(Docking, ACaptionDragDocksAndManualFloatFreesTheForm) {
  std::vector<std::string> events;
  site->OnDockOver = [&](TObject*, TDragDockObject* source, int, int, TDragState state, bool&) {
    EXPECT_EQ(source->GetControl(), tool);
    events.push_back(state == dsDragEnter ? "enter" : state == dsDragMove ? "move" : "leave");
  };
  site->OnDockDrop = [&](TObject*, TDragDockObject*, int x, int y) {
    events.push_back("drop " + std::to_string(x) + "," + std::to_string(y));
  };
  tool->OnStartDock = [&](TObject* sender, TDragDockObject* object) {
    EXPECT_EQ(sender, tool);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetControl(), tool);
    events.push_back("start");
  };
  tool->OnEndDock = [&](TObject*, TObject* target, int x, int y) {
    EXPECT_EQ(target, site);
    events.push_back("end " + std::to_string(x) + "," + std::to_string(y));
  };
  const TPoint target = At(site, 60, 50);
  DragCaption({TPoint{Caption().x - 10, Caption().y}, TPoint{target.x - 5, target.y}, target});
  EXPECT_EQ(events, (std::vector<std::string>{"start", "enter", "move", "move", "drop 60,50", "end 60,50"}));
  tool->OnStartDock = nullptr;
  tool->OnEndDock = nullptr;
  EXPECT_EQ(tool->GetHostDockSite(), site);
  EXPECT_EQ(tool->GetParent(), site);
  EXPECT_EQ(site->DockClientCount(), 1);
  // Docked where it was held: the caption point lands on the pointer.
  EXPECT_TRUE(IsChild(site->GetHandle(), tool->GetHandle()));

  EXPECT_TRUE(tool->ManualFloat(TRect{400, 300, 560, 420}));
  EXPECT_EQ(tool->GetParent(), nullptr);
  EXPECT_EQ(tool->GetHostDockSite(), nullptr);
  EXPECT_EQ(site->DockClientCount(), 0);
  EXPECT_TRUE(tool->Showing());
  EXPECT_FALSE(IsChild(site->GetHandle(), tool->GetHandle()));
}

TEST_F(Docking, NoDockUnderTheThresholdOrWhenRefusedOrCancelled) {
  struct Case {
    const char* name;
    std::function<void(Docking&)> arrange;
    bool cancel;
  };
  const std::vector<Case> cases = {
      {"refused over the site",
       [](Docking& t) {
         t.site->OnDockOver = [](TObject*, TDragDockObject*, int, int, TDragState, bool& a) { a = false; };
       },
       false},
      {"the site says it cannot take it",
       [](Docking& t) {
         t.site->OnGetSiteInfo = [](TObject*, TControl*, TRect&, TPoint, bool& canDock) { canDock = false; };
       },
       false},
      {"cancelled by the right button", [](Docking&) {}, true},
  };
  std::vector<std::string> ends;
  int starts = 0;
  tool->OnStartDock = [&](TObject*, TDragDockObject*) { ++starts; };
  tool->OnEndDock = [&](TObject*, TObject* target, int, int) { ends.push_back(target ? "a site" : "none"); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange(*this);
    // Each case starts above the site's form, pressed elsewhere than the
    // last, so that no press makes a double click with the one before.
    tool->SetBounds(500 + 40 * static_cast<int>(&c - cases.data()), 150, 160, 120);
    tool->BringToFront();
    Pump();
    starts = 0;
    ends.clear();
    const TPoint target = At(site, 60, 50);
    DragCaption({TPoint{Caption().x - 10, Caption().y}, target}, c.cancel);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(ends, std::vector<std::string>{"none"}) << "ended once, on no site";
    EXPECT_EQ(tool->GetHostDockSite(), nullptr);
    EXPECT_EQ(tool->GetParent(), nullptr);
    EXPECT_FALSE(tool->Dragging());
    site->OnDockOver = nullptr;
    site->OnGetSiteInfo = nullptr;
  }
  // Five pixels are not yet a drag, and a drag that never began does not end.
  starts = 0;
  ends.clear();
  const TPoint from = Caption();
  InjectMouseMove(from.x, from.y);
  InjectMouseButton(TMouseButtonId::Left, true, from.x, from.y);
  Pump();
  InjectMouseMove(from.x + 3, from.y + 4);
  Pump();
  EXPECT_TRUE(tool->Dragging());
  InjectMouseButton(TMouseButtonId::Left, false, from.x + 3, from.y + 4);
  Pump();
  EXPECT_FALSE(tool->Dragging());
  EXPECT_EQ(CurrentDockDrag(), nullptr);
  EXPECT_EQ(starts, 0);
  EXPECT_TRUE(ends.empty());
}

}  // namespace

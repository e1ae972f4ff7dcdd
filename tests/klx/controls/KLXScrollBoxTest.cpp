// The scroll box: repaints of a transparent box every few scroll messages
// (through clicks on its scroll bars), the frame by bevel mode, the shifted
// background of its children, and windows kept only for children in view.
#include "klx/controls/KLXScrollBox.h"

#include "klx/controls/KLXControl.h"
#include "klx/controls/KLXPanelFill.h"
#include "klx/core/KLXFillObject.h"
#include "platform/gdi/Gdi.h"
#include "tests/platform/vcl/VclTestSupport.h"

namespace {

// A child that counts the box's scroll notices.
class TScrollWatcher : public TBox {
 public:
  using TBox::TBox;
  int scrolled = 0;

 protected:
  void Dispatch(TMessage& M) override {
    if (M.Msg == CM_KLXPARENTSCROLLED) ++scrolled;
    TBox::Dispatch(M);
  }
};

class KLXScrollBox : public VclTest {
 protected:
  // A transparent box on a filled panel, holding one wide or tall child.
  TKLXScrollBox* NewBox(bool wide) {
    TForm* form = ShownForm();
    auto* panel = PutOn<TKLXPanelFill>(form, 0, 0, 300, 200);
    panel->SetThemeMode(ttmNone);
    panel->GetFillObject()->SetStyle(sfBrush);
    auto* box = PutOn<TKLXScrollBox>(panel, 20, 20, 200, 120);
    box->SetThemeMode(ttmNone);
    box->SetTransparent(true);
    watcher = PutOn<TScrollWatcher>(box, 0, 0, wide ? 600 : 50, wide ? 30 : 400);
    box->SetOnScroll([this](TObject*) { ++scrolls; });
    Pump();
    return box;
  }
  // Clicks the arrow at the far end of a scroll bar.
  void ClickFarArrow(TKLXScrollBox* box, bool vertical) {
    RECT r;
    GetWindowRect(box->GetHandle(), &r);
    const int border = 2;
    if (vertical)
      MouseClick(r.right - border - GetSystemMetrics(SM_CXVSCROLL) / 2,
                 r.bottom - border - GetSystemMetrics(SM_CYVSCROLL) / 2);
    else
      MouseClick(r.right - border - GetSystemMetrics(SM_CXHSCROLL) / 2,
                 r.bottom - border - GetSystemMetrics(SM_CYHSCROLL) / 2);
    FClock.Advance(1000);
    Pump();
  }
  TScrollWatcher* watcher = nullptr;
  int scrolls = 0;
};

// Every click sends a line step and an end of scrolling. Horizontally every
// third message repaints; vertically the end of scrolling repaints too.
TEST_F(KLXScrollBox, TransparentBoxRepaintsEveryFewScrollMessages) {
  struct Case {
    bool vertical;
    bool instant;
    int clicks, repaints, scrollEvents, position;
  } cases[] = {
      {false, true, 3, 2, 1, 24},  // messages 3 (a step) and 6 (an end)
      {true, true, 3, 3, 0, 24},   // each end; no step repaints
      {false, false, 3, 3, 0, 24}, // each end only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vertical ? "vertical" : "horizontal");
    TKLXScrollBox* box = NewBox(!c.vertical);
    box->SetUpdateDelta(3);
    box->SetUpdateDelta(0);  // ignored
    EXPECT_EQ(box->GetUpdateDelta(), 3);
    box->SetInstantUpdate(c.instant);
    scrolls = 0;
    for (int i = 0; i < c.clicks; ++i) ClickFarArrow(box, c.vertical);
    TControlScrollBar* bar = c.vertical ? box->GetVertScrollBar() : box->GetHorzScrollBar();
    EXPECT_EQ(bar->GetPosition(), c.position);
    EXPECT_EQ(watcher->scrolled, c.repaints);
    EXPECT_EQ(scrolls, c.scrollEvents);
  }
}

TEST_F(KLXScrollBox, FrameFollowsTheBevelMode) {
  TForm* form = ShownForm();
  struct Case {
    const char* name;
    bool ctl3D;
    int customWidth;  // a custom bevel's border width; 0 keeps the window border
    bool clientEdge, border;
    int clientInset, backShift;
  } cases[] = {
      {"sunken edge", true, 0, true, false, 2, 2},
      {"flat border", false, 0, false, true, 1, 1},
      {"custom bevel", true, 3, false, false, 3, 3},
  };
  auto* panel = PutOn<TKLXPanelFill>(form, 0, 0, 300, 200);
  panel->SetThemeMode(ttmNone);
  panel->GetFillObject()->SetStyle(sfBrush);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* box = PutOn<TKLXScrollBox>(panel, 10, 10, 100, 60);
    box->SetThemeMode(ttmNone);
    box->SetCtl3D(c.ctl3D);
    if (c.customWidth > 0) {
      box->GetBevel()->SetMode(bmCustom);
      box->GetBevel()->SetBorderWidth(c.customWidth);
    }
    box->SetTransparent(true);
    Pump();
    const LONG style = GetWindowLong(box->GetHandle(), GWL_STYLE);
    const LONG exStyle = GetWindowLong(box->GetHandle(), GWL_EXSTYLE);
    EXPECT_EQ((exStyle & WS_EX_CLIENTEDGE) != 0, c.clientEdge);
    EXPECT_EQ((style & WS_BORDER) != 0, c.border);
    EXPECT_EQ(box->GetClientWidth(), 100 - 2 * c.clientInset);
    EXPECT_EQ(box->BackMapPoint(TPoint{5, 5}), (TPoint{15 + c.backShift, 15 + c.backShift}));
    delete box;
  }
}

TEST_F(KLXScrollBox, SavedResourcesKeepWindowsOnlyInView) {
  TForm* form = ShownForm();
  auto* box = PutOn<TKLXScrollBox>(form, 0, 0, 200, 120);
  box->SetThemeMode(ttmNone);
  auto* near = PutOn<TBox>(box, 0, 0, 50, 30);
  auto* far = PutOn<TBox>(box, 0, 300, 50, 30);
  box->SetSaveResources(true);
  Pump();
  EXPECT_TRUE(near->HandleAllocated());
  EXPECT_FALSE(far->HandleAllocated());
  box->Perform(WM_VSCROLL, SB_BOTTOM, 0);
  box->Perform(WM_VSCROLL, SB_ENDSCROLL, 0);
  Pump();
  EXPECT_FALSE(near->HandleAllocated());
  EXPECT_TRUE(far->HandleAllocated());
  box->Perform(WM_VSCROLL, SB_TOP, 0);
  Pump();
  EXPECT_TRUE(near->HandleAllocated());
  EXPECT_FALSE(far->HandleAllocated());
}

}  // namespace

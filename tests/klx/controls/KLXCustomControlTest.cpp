// The windowed control base: moving and sizing by real drags, the hit-test
// answers, the opaque style, the theme switch, indices, update nesting and
// the face-controller link.
#include "klx/controls/KLXCustomControl.h"

#include "klx/controls/KLXControl.h"
#include "tests/platform/vcl/VclTestSupport.h"

namespace {

// Exercises a windowed control through injected mouse input, direct messages and plain setter
// calls, then compares bounds, hit-test codes, styles and counters. A small descendant counts
// repaint requests and transparency notices while passing both on to its base, so side effects
// show without changed behaviour. Tests that need a window put the control on a shown form; the
// others use an instance without a parent.
class TKLXBox : public TKLXCustomControl {
 public:
  using TKLXCustomControl::TKLXCustomControl;
  int invalidates = 0;
  int transparentChanged = 0;
  void Invalidate() override {
    ++invalidates;
    TKLXCustomControl::Invalidate();
  }

 protected:
  void Dispatch(TMessage& M) override {
    if (M.Msg == CM_KLXTRANSPARENTCHANGED) ++transparentChanged;
    TKLXCustomControl::Dispatch(M);
  }
};

using KLXCustomControl = VclTest;

// The form's client area is at (100, 100) of the screen.
constexpr int kOrigin = 100;

TEST_F(KLXCustomControl, UserMovesAndSizesByDragging) {
  TForm* form = ShownForm();
  auto* box = PutOn<TKLXBox>(form, 50, 50, 100, 60);
  int moves = 0;
  box->SetOnMove([&](TObject*) { ++moves; });
  box->SetAllowMove(true);
  box->SetAllowSize(true);
  Pump();

  // Takes a start point in screen coordinates and an offset. The pointer goes to the start before
  // the button is pressed, so the press lands on the part of the box under test.
  const auto drag = [&](int x, int y, int dx, int dy) {
    InjectMouseMove(x, y);
    InjectMouseButton(TMouseButtonId::Left, true, x, y);
    InjectMouseMove(x + dx, y + dy);
    InjectMouseButton(TMouseButtonId::Left, false, x + dx, y + dy);
    Pump();
  };
  // Inside the sizing band: a move.
  drag(kOrigin + 80, kOrigin + 70, 20, 10);
  // The press at form point 80, 70 lies 30, 20 inside the box. The offset 20, 10 takes left from
  // 50 to 70 and top from 50 to 60, and the size stays 100 by 60.
  EXPECT_EQ(box->GetBoundsRect(), (TRect{70, 60, 170, 120}));
  EXPECT_EQ(moves, 1);
  // Two pixels inside the right edge: a resize to the right.
  drag(kOrigin + 168, kOrigin + 90, 30, 0);
  // Form x 168 is two pixels short of the right edge at 170. Dragging by 30 takes that edge alone
  // to 200, and a resize raises no move event.
  EXPECT_EQ(box->GetBoundsRect(), (TRect{70, 60, 200, 120}));
  EXPECT_EQ(moves, 1);

  // Locked: the drag is an ordinary click.
  box->SetLocked(true);
  drag(kOrigin + 100, kOrigin + 90, 20, 20);
  EXPECT_EQ(box->GetBoundsRect(), (TRect{70, 60, 200, 120}));
}

TEST_F(KLXCustomControl, HitTestAnswers) {
  TForm* form = ShownForm();
  auto* box = PutOn<TKLXBox>(form, 0, 0, 100, 60);
  const auto hit = [&](int x, int y) {
    // WM_NCHITTEST carries screen coordinates, so the client point is converted first.
    const TPoint p = box->ClientToScreen(TPoint{x, y});
    return box->Perform(WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
  };
  // Points are client pixels of a 100 by 60 box whose last column is 99. So x 96 lies 3 inside the
  // right edge and still sizes, while x 94 lies 5 inside and is plain client area.
  struct Case {
    const char* what;
    bool move, size, grip;
    TAlign align;
    int x, y;
    LRESULT expected;
  } cases[] = {
      {"3 inside the right edge", false, true, false, alNone, 96, 30, HTRIGHT},
      {"5 inside the right edge", false, true, false, alNone, 94, 30, HTCLIENT},
      {"top left corner", false, true, false, alNone, 1, 1, HTTOPLEFT},
      {"bottom", false, true, false, alNone, 50, 58, HTBOTTOM},
      {"move area", true, false, false, alNone, 50, 30, HTCAPTION},
      {"grip cell", false, true, true, alNone, 99, 59, HTBOTTOMRIGHT},
      {"edge with a grip", false, true, true, alNone, 97, 30, HTBOTTOMRIGHT},
      {"aligned: no move", true, false, false, alBottom, 50, 30, HTCLIENT},
      {"aligned: sizing", true, true, false, alBottom, 1, 30, HTLEFT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One box serves all the cases, so each round sets every switch again; otherwise a case would
    // inherit what the one before it left.
    box->SetAlign(c.align);
    box->SetBounds(0, 0, 100, 60);
    box->SetAllowMove(c.move);
    box->SetAllowSize(c.size);
    box->SetShowGrip(c.grip);
    EXPECT_EQ(hit(c.x, c.y), c.expected);
  }
  box->SetAlign(alNone);
  box->SetAllowMove(true);
  box->SetDesigning(true);
  // With moving allowed this point would answer HTCAPTION, as in the move area case; design mode
  // has to win over it.
  EXPECT_EQ(hit(50, 30), HTCLIENT);
}

TEST_F(KLXCustomControl, TransparencyFollowsTheOpaqueStyle) {
  TForm* form = ShownForm();
  auto* box = PutOn<TKLXBox>(form, 0, 0, 100, 60);
  // Both are switched off because a themed parent background already makes the box see-through,
  // and then the change below would send no message.
  box->SetThemeMode(ttmNone);
  box->SetParentBackground(false);
  EXPECT_TRUE(box->GetControlStyle().Contains(csOpaque));
  box->transparentChanged = 0;
  box->SetTransparent(true);
  EXPECT_FALSE(box->GetControlStyle().Contains(csOpaque));
  EXPECT_EQ(box->transparentChanged, 1);
  box->SetTransparent(false);
  EXPECT_EQ(box->transparentChanged, 2);

  // Already see-through by the themed parent background: no message.
  box->SetThemeMode(ttmPlatform);
  box->SetParentBackground(true);
  if (box->IsThemed()) {
    box->transparentChanged = 0;
    box->SetTransparent(true);
    EXPECT_EQ(box->transparentChanged, 0);
  }
}

TEST_F(KLXCustomControl, SettersIgnoreWhatTheyMust) {
  TKLXBox box(nullptr);
  box.SetImageIndex(-1);
  box.SetListIndex(-1);
  EXPECT_EQ(box.GetImageIndex(), 0);
  EXPECT_EQ(box.GetListIndex(), 0);

  box.SetThemeMode(ttmNative);
  // CtlXP works one way only: off leaves ttmNative alone, on selects ttmPlatform.
  box.SetCtlXP(false);
  EXPECT_EQ(box.GetThemeMode(), ttmNative);
  box.SetCtlXP(true);
  EXPECT_EQ(box.GetThemeMode(), ttmPlatform);

  box.SetThemeGlobalMode(true);
  box.invalidates = 0;
  // In global mode the control's own theme mode is still stored, but asks for no repaint.
  box.SetThemeMode(ttmNone);
  EXPECT_EQ(box.GetThemeMode(), ttmNone);
  EXPECT_EQ(box.invalidates, 0);
}

TEST_F(KLXCustomControl, EndUpdateRepaintsOnceAndStaysAtNone) {
  TKLXBox box(nullptr);
  box.invalidates = 0;
  box.BeginUpdate();
  box.BeginUpdate();
  // Two begins make a depth of 2. This call brings it to 1 and must stay silent; the next one
  // reaches 0 and repaints once.
  box.EndUpdate(true);
  EXPECT_EQ(box.invalidates, 0);
  box.EndUpdate(true);
  EXPECT_EQ(box.invalidates, 1);
  // An end without a begin must leave the depth at 0. Were it to go to -1, the next BeginUpdate
  // would only reach 0 and updates would not be held back.
  box.EndUpdate(false);
  EXPECT_FALSE(box.IsUpdating());
  box.BeginUpdate();
  box.EndUpdate(false);
  EXPECT_EQ(box.invalidates, 1);
}

TEST_F(KLXCustomControl, FaceControllerLinkAndRelink) {
  auto controller = std::make_unique<TKLXFaceController>(nullptr);
  TKLXBox box(nullptr);
  box.SetFaceController(controller.get());
  // Linking the same controller twice must not register the box twice.
  box.SetFaceController(controller.get());
  EXPECT_EQ(std::count(controller->Controls().begin(), controller->Controls().end(), &box), 1);
  // The controller goes first here, so it has to clear the box's pointer, which would otherwise
  // dangle.
  controller.reset();
  EXPECT_EQ(box.GetFaceController(), nullptr);
}

TEST_F(KLXCustomControl, AfterEnterFollowsEnterOncePerArrival) {
  TForm* form = ShownForm();
  auto* box = PutOn<TKLXBox>(form, 0, 0, 100, 60);
  box->SetTabStop(true);
  std::vector<std::string> events;
  box->SetOnAfterEnter([&](TObject*) { events.push_back("after"); });
  box->OnEnter = [&](TObject*) { events.push_back("enter"); };
  MouseClick(kOrigin + 50, kOrigin + 30);
  // Whether the click or this call brings the focus, the box is entered once, so each event is
  // expected once.
  box->SetFocus();
  Pump();
  EXPECT_EQ(events, (std::vector<std::string>{"enter", "after"}));
}

}  // namespace

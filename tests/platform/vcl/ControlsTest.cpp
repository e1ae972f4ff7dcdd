/*
 * Exercises what windowless and windowed controls share: painting, layout, mouse and keyboard
 * input, focus, hints, cursors and window handles. A test builds a form, puts on it TSwatch
 * children, which draw on their parent's window, or TBox children, which have a window of their
 * own, and then sets properties or injects input. Injected input takes effect when Pump runs the
 * messages, so its results are checked after a Pump, and steps that depend on time move FClock
 * instead of waiting. Event handlers write into a local log, and comparing the log checks the
 * order of events as well as their number.
 */
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "platform/gdi/Gdi.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/platform/vcl/VclTestSupport.h"

using Controls = VclTest;

namespace {
// The last two numbers are width and height, not the right and bottom edges: "2,88,196,10" ends at
// x 198 and y 98.
std::string Bounds4(TControl* c) {
  return std::to_string(c->GetLeft()) + "," + std::to_string(c->GetTop()) + "," + std::to_string(c->GetWidth()) +
         "," + std::to_string(c->GetHeight());
}
}  // namespace

// The swatch covers x 10 to 49 and y 10 to 29, since right and bottom edges are exclusive. So
// (49,29) is its last red pixel and (50,30) the first one that belongs to the form again.
TEST_F(Controls, WindowlessChildPaintsOverParentColour) {
  TForm* form = ShownForm();
  auto* swatch = new TSwatch(form);
  swatch->SetParent(form);
  swatch->SetBounds(10, 10, 40, 20);
  Pump();
  EXPECT_EQ(WindowPixel(form->GetHandle(), 5, 5), kBlue);
  EXPECT_EQ(WindowPixel(form->GetHandle(), 15, 15), kRed);
  EXPECT_EQ(WindowPixel(form->GetHandle(), 49, 29), kRed);
  EXPECT_EQ(WindowPixel(form->GetHandle(), 50, 30), kBlue);

  // Hidden, its area shows the parent again; double buffering paints the same picture.
  swatch->SetVisible(false);
  Pump();
  EXPECT_EQ(WindowPixel(form->GetHandle(), 15, 15), kBlue);
  swatch->SetVisible(true);
  form->SetDoubleBuffered(true);
  // Invalidate asks for a whole repaint, so the pixels checked next come from the buffered path
  // and not from the earlier painting.
  form->Invalidate();
  Pump();
  EXPECT_EQ(WindowPixel(form->GetHandle(), 15, 15), kRed);
  EXPECT_EQ(WindowPixel(form->GetHandle(), 5, 5), kBlue);
}

TEST_F(Controls, OpaqueWindowlessChildIsNotErasedByItsParent) {
  TForm* form = ShownForm();
  auto* swatch = new TSwatch(form);
  swatch->SetParent(form);
  swatch->SetBounds(10, 10, 40, 20);
  Pump();
  // The erase under an opaque child is left out, so the parent paints only around it.
  swatch->SetControlStyle(swatch->GetControlStyle() + TControlStyle{csOpaque});
  HDC dc = GetDC(form->GetHandle());
  // The erase is sent directly and no Pump follows, so no paint can cover up its result. Red at
  // (15,15) is what the earlier paint left there; an erase that ignored the opaque child would
  // have turned it blue.
  SendMessage(form->GetHandle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  ReleaseDC(form->GetHandle(), dc);
  EXPECT_EQ(WindowPixel(form->GetHandle(), 15, 15), kRed);
  EXPECT_EQ(WindowPixel(form->GetHandle(), 5, 5), kBlue);
}

// Each aligned child takes its strip from what the earlier ones left. The border of 2 leaves 2 to
// 198 by 2 to 98. The top child takes 20 rows and the bottom one 10, starting at 88, which leaves
// a height of 66 for the sides. The right child starts at 198 - 25 = 173, and the client child
// fills 32 to 173, a width of 141.
TEST_F(Controls, AlignPlacesChildrenInTurnAndFollowsResizes) {
  TForm* form = NewForm();
  auto* panel = new TBox(form);
  panel->SetParent(form);
  panel->SetBounds(0, 0, 200, 100);
  panel->SetBorderWidth(2);
  struct Case {
    TAlign align;
    int w, h;
    const char* expected;
    const char* afterResize;  // panel 300 x 150
  };
  // The order of the rows matters: top and bottom come first and so span the full width, and
  // alClient comes last because it takes all that remains. An aligned child keeps just one of its
  // own sizes, the height for alTop and alBottom, the width for alLeft and alRight.
  const Case cases[] = {
      {alTop, 10, 20, "2,2,196,20", "2,2,296,20"},
      {alBottom, 10, 10, "2,88,196,10", "2,138,296,10"},
      {alLeft, 30, 5, "2,22,30,66", "2,22,30,116"},
      {alRight, 25, 5, "173,22,25,66", "273,22,25,116"},
      {alClient, 1, 1, "32,22,141,66", "32,22,241,116"},
  };
  std::vector<TControl*> children;
  for (const Case& c : cases) {
    auto* child = new TSwatch(form);
    child->SetBounds(0, 0, c.w, c.h);
    child->SetAlign(c.align);
    child->SetParent(panel);
    children.push_back(child);
  }
  for (std::size_t i = 0; i < children.size(); ++i) EXPECT_EQ(Bounds4(children[i]), cases[i].expected) << i;
  panel->SetBounds(0, 0, 300, 150);
  for (std::size_t i = 0; i < children.size(); ++i) EXPECT_EQ(Bounds4(children[i]), cases[i].afterResize) << i;

  // While alignment is off, nothing moves; turning it on catches up.
  panel->DisableAlign();
  // The panel itself shrinks here, but its children keep the places made for a width of 300 until
  // EnableAlign lays them out again.
  panel->SetBounds(0, 0, 200, 100);
  EXPECT_EQ(Bounds4(children[0]), "2,2,296,20");
  panel->EnableAlign();
  EXPECT_EQ(Bounds4(children[0]), "2,2,196,20");
}

// An anchored side keeps its distance to the same side of the parent. At a width of 200 the child
// ends at 60, 140 from the right edge, so at 300 a right anchor alone moves it to 120, while left
// and right together stretch it from 40 to 140. Vertically, 50 more rows move the top from 10 to
// 60 or stretch the height from 20 to 70.
TEST_F(Controls, AnchorsKeepDistancesWhenTheParentResizes) {
  TForm* form = NewForm();
  auto* panel = new TBox(form);
  panel->SetParent(form);
  panel->SetBounds(0, 0, 200, 100);
  struct Case {
    TAnchors anchors;
    const char* expected;  // after the panel grows by 100 x 50
  };
  // In the last row the centre lies at 40 of 200, one fifth of the width. One fifth of 300 is 60,
  // and half the width of 40 less gives a left of 20 + 20 = 40.
  const Case cases[] = {
      {{akLeft, akTop}, "20,10,40,20"},
      {{akRight, akTop}, "120,10,40,20"},
      {{akLeft, akRight, akTop}, "20,10,140,20"},
      {{akLeft, akTop, akBottom}, "20,10,40,70"},
      {{akRight, akBottom}, "120,60,40,20"},
      {{akTop}, "40,10,40,20"},  // neither side: the centre keeps its proportion
  };
  std::vector<TControl*> children;
  for (const Case& c : cases) {
    auto* child = new TSwatch(form);
    child->SetParent(panel);
    // Parent and bounds come before the panel's resize, so the distances belong to a panel of 200
    // by 100.
    child->SetBounds(20, 10, 40, 20);
    child->SetAnchors(c.anchors);
    children.push_back(child);
  }
  panel->SetBounds(0, 0, 300, 150);
  for (std::size_t i = 0; i < children.size(); ++i) EXPECT_EQ(Bounds4(children[i]), cases[i].expected) << i;
  // Going back to the first size must restore every child exactly, stretched and proportional ones
  // too, so no rounding may pile up over a pair of resizes.
  panel->SetBounds(0, 0, 200, 100);
  for (TControl* c : children) EXPECT_EQ(Bounds4(c), "20,10,40,20");
}

TEST_F(Controls, AnchoringFarAwayControlsDoesNotOverflow) {
  // Places as damaged form data gives them: the arithmetic must not overflow.
  TForm* form = NewForm();
  auto* panel = new TBox(form);
  panel->SetParent(form);
  panel->SetBounds(0, 0, 200, 100);
  // The sets cover the different ways of placing a child: by proportion, at a fixed distance from
  // one side, and stretched between two sides.
  const TAnchors anchorSets[] = {{akTop}, {akLeft}, {akRight, akBottom}, {akLeft, akRight, akTop, akBottom}};
  for (const TAnchors& anchors : anchorSets) {
    auto* child = new TSwatch(form);
    child->SetParent(panel);
    // The right edge would be 1409483125 + 2000000000 = 3409483125, and even the centre,
    // 2409483125, is beyond the largest 32-bit int, 2147483647. Sums over these bounds therefore
    // need a wider type or a limit.
    child->SetBounds(1409483125, -2000000000, 2000000000, 20);
    child->SetAnchors(anchors);
    // Growing and then shrinking runs the anchor arithmetic in both directions. Children of
    // earlier rounds are still on the panel, so they are moved again as well.
    panel->SetBounds(0, 0, 420, 300);
    panel->SetBounds(0, 0, 200, 100);
    EXPECT_GE(child->GetWidth(), 0);
    EXPECT_GE(child->GetHeight(), 0);
  }
}

TEST_F(Controls, WindowedControlsWithExtremeSizesDoNotOverflow) {
  // Sizes as a damaged style file sets them, on a panel whose frame narrows
  // its client rectangle and whose aligned child is laid out at once.
  TForm* form = NewForm();
  auto* panel = new TPanel(form);
  panel->SetParent(form);
  auto* child = new TPanel(form);
  child->SetParent(panel);
  // The client-aligned child makes every size change of the panel run a layout too, so extreme
  // values also reach the arithmetic for the client area.
  child->SetAlign(alClient);
  for (const int size : {std::numeric_limits<int>::min(), -1, std::numeric_limits<int>::max()}) {
    panel->SetWidth(size);
    panel->SetHeight(size);
    // Sizes must stay within 2 to the power of 28, or 268435456, either way. The value is widened
    // before abs because the absolute value of the smallest int does not fit into an int.
    EXPECT_LE(std::abs(static_cast<long long>(panel->GetWidth())), 1 << 28);
  }
}

TEST_F(Controls, ConstraintsAndCanResizeLimitTheSize) {
  TForm* form = NewForm();
  auto* c = new TSwatch(form);
  // The swatch has no parent here: limits hold for a control that has not been placed anywhere
  // yet.
  c->GetConstraints()->SetMinWidth(100);
  EXPECT_EQ(c->GetWidth(), 100) << "a new minimum applies at once";
  c->GetConstraints()->SetMaxHeight(26);
  // Both limits act on one call: the width of 50 is raised to the minimum of 100, and the height
  // of 40 is cut to the maximum of 26.
  c->SetBounds(0, 0, 50, 40);
  EXPECT_EQ(Bounds4(c), "0,0,100,26");
  int resizes = 0;
  c->OnResize = [&](TObject*) { ++resizes; };
  // The handler refuses a change by setting resize to false. A width of 200 passes; 400 is turned
  // down as a whole, so the width stays at 200 and OnResize is not raised a second time.
  c->OnCanResize = [](TObject*, int& w, int& h, bool& resize) { resize = w < 300; };
  c->SetWidth(200);
  c->SetWidth(400);
  EXPECT_EQ(c->GetWidth(), 200);
  EXPECT_EQ(resizes, 1);
}

TEST_F(Controls, ClicksReachWindowlessChildrenInTheirOwnCoordinates) {
  TForm* form = ShownForm();
  auto* swatch = new TSwatch(form);
  swatch->SetParent(form);
  swatch->SetBounds(10, 10, 40, 20);
  std::vector<std::string> log;
  swatch->OnMouseDown = [&](TObject*, TMouseButton b, TShiftState s, int x, int y) {
    // The button is logged as its enum value, so the 0 in "down 0" is the left button. The
    // coordinates are the swatch's own, not those of the form whose window receives the press.
    log.push_back("down " + std::to_string(b) + " " + std::to_string(x) + "," + std::to_string(y) +
                  (s.Contains(ssShift) ? " shift" : "") + (s.Contains(ssDouble) ? " double" : ""));
  };
  swatch->OnMouseUp = [&](TObject*, TMouseButton b, TShiftState, int x, int y) {
    log.push_back("up " + std::to_string(x) + "," + std::to_string(y));
  };
  swatch->OnClick = [&](TObject*) { log.push_back("click"); };
  swatch->OnDblClick = [&](TObject*) { log.push_back("dblclick"); };
  InjectKey(VK_SHIFT, true);
  Click(swatch, 5, 6);
  InjectKey(VK_SHIFT, false);
  Pump();
  // OnClick comes before OnMouseUp, and further down OnDblClick comes before OnMouseDown. Code
  // that prepares something in OnMouseUp cannot count on it in OnClick.
  EXPECT_EQ(log, (std::vector<std::string>{"down 0 5,6 shift", "click", "up 5,6"}));

  // A quick second click is a double click; without double clicks it is a second press.
  log.clear();
  // 100 ms after the first click still counts as a double click. The later step of 1000 ms ends
  // that period, so the next press starts afresh and does not pair up with the previous one.
  FClock.Advance(100);
  Click(swatch, 5, 6);
  Pump();
  EXPECT_EQ(log, (std::vector<std::string>{"dblclick", "down 0 5,6 double", "up 5,6"}));
  log.clear();
  FClock.Advance(1000);
  // Without csDoubleClicks the second press, though just as quick, must arrive as an ordinary one,
  // which gives two clicks and no double click.
  swatch->SetControlStyle(swatch->GetControlStyle() - TControlStyle{csDoubleClicks});
  Click(swatch, 5, 6);
  Pump();
  FClock.Advance(100);
  Click(swatch, 5, 6);
  Pump();
  EXPECT_EQ(std::count(log.begin(), log.end(), "click"), 2);
  EXPECT_EQ(std::count(log.begin(), log.end(), "dblclick"), 0);
}

// The press at 5,5 captures the mouse, so moves still go to the swatch after the pointer has left
// its 40 pixels: 5 + 100 is reported as x 105. The release ends the capture, and being outside the
// control it makes no click.
TEST_F(Controls, CapturedPressReleasedOutsideIsNoClick) {
  TForm* form = ShownForm();
  auto* swatch = new TSwatch(form);
  swatch->SetParent(form);
  swatch->SetBounds(10, 10, 40, 20);
  int clicks = 0;
  std::vector<int> moves;
  swatch->OnClick = [&](TObject*) { ++clicks; };
  swatch->OnMouseMove = [&](TObject*, TShiftState, int x, int) { moves.push_back(x); };
  const TPoint in = At(swatch, 5, 5);
  InjectMouseMove(in.x, in.y);
  InjectMouseButton(TMouseButtonId::Left, true, in.x, in.y);
  InjectMouseMove(in.x + 100, in.y);
  InjectMouseButton(TMouseButtonId::Left, false, in.x + 100, in.y);
  Pump();
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(moves.empty());
  EXPECT_EQ(moves.back(), 105) << "the captured control follows the mouse outside itself";
  EXPECT_FALSE(swatch->GetMouseCapture());
}

TEST_F(Controls, MouseEnterAndLeaveFollowTheCursorAcrossControls) {
  TForm* form = ShownForm();
  auto* swatch = new TSwatch(form);
  swatch->SetParent(form);
  swatch->SetBounds(10, 10, 40, 20);
  auto* box = new TBox(form);
  box->SetParent(form);
  box->SetBounds(100, 10, 40, 20);
  std::vector<std::string> log;
  for (auto [c, name] : {std::pair<TControl*, std::string>{form, "form"}, {swatch, "swatch"}, {box, "box"}}) {
    // The init-capture gives each handler a copy of the name that outlives the loop. Before C++20
    // a structured binding could not be captured by its plain name.
    c->OnMouseEnter = [&log, name = name](TObject*) { log.push_back("enter " + name); };
    c->OnMouseLeave = [&log, name = name](TObject*) { log.push_back("leave " + name); };
  }
  auto move = [&](TControl* c, int x, int y) {
    const TPoint p = At(c, x, y);
    InjectMouseMove(p.x, p.y);
    Pump();
  };
  move(form, 200, 150);
  move(swatch, 5, 5);
  // A move within the same control adds nothing to the log.
  move(swatch, 6, 5);
  move(box, 5, 5);
  move(form, 200, 150);
  // This point lies outside the form, so the form gets its leave although no other control is
  // entered. Passing onto a child counts as leaving the form too, hence the "leave form" before
  // each entry into one.
  InjectMouseMove(1200, 1000);
  Pump();
  EXPECT_EQ(log, (std::vector<std::string>{"enter form", "leave form", "enter swatch", "leave swatch", "enter box",
                                           "leave box", "enter form", "leave form"}));
}

TEST_F(Controls, ParentFontAndColourPassDownUntilAChildHasItsOwn) {
  TForm* form = NewForm();
  auto* panel = new TBox(form);
  panel->SetParent(form);
  auto* child = new TSwatch(form);
  child->SetParent(panel);
  form->GetFont()->SetSize(14);
  EXPECT_EQ(panel->GetFont()->GetSize(), 14);
  EXPECT_EQ(child->GetFont()->GetSize(), 14);
  EXPECT_TRUE(child->GetParentFont());
  // Changing one attribute makes the whole font the child's own. It keeps the size of 14 it had at
  // that moment, so the later 20 reaches the panel but not the child.
  child->GetFont()->SetStyle(TFontStyles{fsBold});
  EXPECT_FALSE(child->GetParentFont());
  form->GetFont()->SetSize(20);
  EXPECT_EQ(panel->GetFont()->GetSize(), 20);
  EXPECT_EQ(child->GetFont()->GetSize(), 14);

  panel->SetColor(clYellow);
  EXPECT_EQ(child->GetColor(), clYellow);
  EXPECT_FALSE(panel->GetParentColor());
  // Turning the link off keeps the colour last taken from the parent, yellow; turning it on again
  // fetches the parent's current colour, lime, at once.
  child->SetParentColor(false);
  panel->SetColor(clLime);
  EXPECT_EQ(child->GetColor(), clYellow);
  child->SetParentColor(true);
  EXPECT_EQ(child->GetColor(), clLime);
}

TEST_F(Controls, TextGoesThroughTheTextMessages) {
  TForm* form = ShownForm();
  auto* box = new TBox(form);
  box->SetParent(form);
  int changes = 0;
  struct TTextWatcher {
    int* count;
  };
  auto previous = box->GetWindowProc();
  // The hook counts and then passes every message on. Without the call to previous the box would
  // lose its own handling, including that of the text messages. It is copied into the lambda, so
  // the hook does not depend on the local variable.
  box->SetWindowProc([&, previous](TMessage& m) {
    if (m.Msg == CM_TEXTCHANGED) ++changes;
    previous(m);
  });
  box->SetText(u"Hallo");
  box->SetText(u"Hallo");
  EXPECT_EQ(changes, 1) << "the same text again changes nothing";
  EXPECT_EQ(GetWindowText(box->GetHandle()), u"Hallo");
  Char buffer[4];
  // The buffer size includes the terminating null: 4 places hold 3 characters, and the result
  // counts just those 3.
  EXPECT_EQ(box->GetTextBuf(buffer, 4), 3);
  EXPECT_EQ(String(buffer), u"Hal");
  // The text survives a new window.
  box->RecreateWnd();
  EXPECT_EQ(box->GetText(), u"Hallo");
  EXPECT_EQ(GetWindowText(box->GetHandle()), u"Hallo");
  // The hook refers to the local counter, and the box lives on past this test's body, so the old
  // procedure must be back before the counter goes.
  box->SetWindowProc(previous);
}

// The second argument lets disabled controls be found, the third lets windowed ones be found. The
// point (30,30) lies in both swatches, which cover 0 to 49 and 25 to 74, so the order of the
// children decides: the one added later is on top until SendToBack moves it down.
TEST_F(Controls, ControlAtPosFindsTheTopmostMatchingChild) {
  TForm* form = NewForm();
  auto* below = new TSwatch(form);
  below->SetParent(form);
  below->SetBounds(0, 0, 50, 50);
  auto* above = new TSwatch(form);
  above->SetParent(form);
  above->SetBounds(25, 25, 50, 50);
  auto* win = new TBox(form);
  win->SetParent(form);
  win->SetBounds(0, 100, 50, 50);
  EXPECT_EQ(form->ControlAtPos(TPoint{30, 30}, false), above);
  above->SendToBack();
  EXPECT_EQ(form->ControlAtPos(TPoint{30, 30}, false), below);
  below->SetEnabled(false);
  // A disabled control is passed over and does not block the search, so the swatch beneath it is
  // found.
  EXPECT_EQ(form->ControlAtPos(TPoint{30, 30}, false), above);
  EXPECT_EQ(form->ControlAtPos(TPoint{30, 30}, true), below);
  EXPECT_EQ(form->ControlAtPos(TPoint{10, 110}, false), nullptr);
  EXPECT_EQ(form->ControlAtPos(TPoint{10, 110}, false, true), win);
  EXPECT_EQ(form->ControlAtPos(TPoint{200, 200}, true, true), nullptr);
}

TEST_F(Controls, HandlesAreMadeOnDemandAndMadeAgain) {
  TForm* form = NewForm();
  auto* box = new TBox(form);
  box->SetParent(form);
  EXPECT_FALSE(box->HandleAllocated());
  HWND h = box->GetHandle();
  EXPECT_TRUE(form->HandleAllocated()) << "a child's window needs its parent's";
  EXPECT_EQ(FindControl(h), box);
  EXPECT_EQ(GetParent(h), form->GetHandle());
  box->RecreateWnd();
  // Either the old handle is dead or it no longer leads to the box. A handle kept from before
  // RecreateWnd must not be used; ask GetHandle again.
  EXPECT_FALSE(IsWindow(h) && FindControl(h) == box);
  EXPECT_TRUE(box->GetHandle());
  box->SetParent(nullptr);
  EXPECT_FALSE(box->HandleAllocated()) << "a control without parent has no window";
  auto orphan = std::make_unique<TBox>(nullptr);
  // Without a parent there is nothing to create the window in, so asking for the handle is an
  // error and does not return null.
  EXPECT_THROW(orphan->GetHandle(), EInvalidOperation);
  box->SetParent(form);
}

// Focus starts on d. Three tabs go to a, then b, and past c, which is no tab stop, round to d.
// Shift+Tab then goes back from d, again past c, to b.
TEST_F(Controls, TabMovesFocusInTabOrderAndReportsEnterAndExit) {
  TForm* form = ShownForm();
  std::vector<std::string> journal;
  std::vector<TBox*> boxes;
  for (int i = 0; i < 4; ++i) {
    auto* box = new TBox(form);
    box->SetParent(form);
    box->SetBounds(10 + 60 * i, 10, 50, 20);
    box->tag = std::string(1, static_cast<char>('a' + i));
    box->OnEnter = [&journal, box](TObject*) { journal.push_back("enter " + box->tag); };
    box->OnExit = [&journal, box](TObject*) { journal.push_back("exit " + box->tag); };
    boxes.push_back(box);
  }
  boxes[2]->SetTabStop(false);
  // Order 0 puts the last box first and moves the others back by one; the order follows TabOrder
  // and not the position on the form.
  boxes[3]->SetTabOrder(0);  // d, a, b, (c)
  boxes[3]->SetFocus();
  Pump();
  ASSERT_TRUE(boxes[3]->Focused());
  // The log is emptied after the first SetFocus, so that it holds just the changes made by the
  // keys.
  journal.clear();
  PressKey(VK_TAB);
  Pump();
  EXPECT_TRUE(boxes[0]->Focused());
  PressKey(VK_TAB);
  PressKey(VK_TAB);
  Pump();
  EXPECT_TRUE(boxes[3]->Focused()) << "c has no tab stop, d comes round again";
  InjectKey(VK_SHIFT, true);
  PressKey(VK_TAB);
  InjectKey(VK_SHIFT, false);
  Pump();
  EXPECT_TRUE(boxes[1]->Focused());
  EXPECT_EQ(journal, (std::vector<std::string>{"exit d", "enter a", "exit a", "enter b", "exit b", "enter d",
                                               "exit d", "enter b"}));
  EXPECT_EQ(form->GetActiveControl(), boxes[1]);
  EXPECT_EQ(Screen->GetActiveControl(), boxes[1]);

  // A hidden or disabled control gives the focus up and cannot take it.
  boxes[1]->SetVisible(false);
  Pump();
  EXPECT_FALSE(boxes[1]->CanFocus());
  EXPECT_NE(form->GetActiveControl(), boxes[1]);
  EXPECT_THROW(form->SetActiveControl(boxes[1]), EInvalidOperation);
}

// Entering is reported from the outside inwards and leaving from the inside outwards. A container
// counts as entered as long as the focus is on it or in it, so it is told once and not again when
// the focus moves within it.
TEST_F(Controls, EnterAndExitCrossNestedContainersOnce) {
  TForm* form = ShownForm();
  std::vector<std::string> journal;
  auto make = [&](TWinControl* parent, const std::string& tag) {
    auto* box = new TBox(form);
    box->SetParent(parent);
    box->OnEnter = [&journal, tag](TObject*) { journal.push_back("enter " + tag); };
    box->OnExit = [&journal, tag](TObject*) { journal.push_back("exit " + tag); };
    return box;
  };
  TBox* outer1 = make(form, "outer1");
  outer1->SetBounds(0, 0, 100, 50);
  TBox* inner1 = make(outer1, "inner1");
  TBox* outer2 = make(form, "outer2");
  outer2->SetBounds(0, 60, 100, 50);
  TBox* inner2 = make(outer2, "inner2");
  inner1->SetFocus();
  Pump();
  EXPECT_EQ(journal, (std::vector<std::string>{"enter outer1", "enter inner1"}));
  journal.clear();
  inner2->SetFocus();
  Pump();
  EXPECT_EQ(journal, (std::vector<std::string>{"exit inner1", "exit outer1", "enter outer2", "enter inner2"}));
  journal.clear();
  outer2->SetFocus();
  Pump();
  // The focus goes from inner2 to the box that contains it. That box was entered already, so it
  // reports nothing.
  EXPECT_EQ(journal, (std::vector<std::string>{"exit inner2"}));
}

// With KeyPreview the form sees each key before the focused control. Handlers get the key by
// reference, and setting it to 0 ends its way: the box never hears of Q (81), while B (66) still
// arrives with ctrl set.
TEST_F(Controls, KeysGoThroughPreviewAndHandlersThatCanSwallowThem) {
  TForm* form = ShownForm();
  auto* box = new TBox(form);
  box->SetParent(form);
  box->SetFocus();
  Pump();
  std::vector<std::string> log;
  form->OnKeyDown = [&](TObject*, WORD& key, TShiftState) {
    log.push_back("form down " + std::to_string(key));
    if (key == 'Q') key = 0;
  };
  form->OnKeyPress = [&](TObject*, Char& ch) { log.push_back(std::string("form press ") + static_cast<char>(ch)); };
  box->OnKeyDown = [&](TObject*, WORD& key, TShiftState s) {
    log.push_back("box down " + std::to_string(key) + (s.Contains(ssCtrl) ? " ctrl" : ""));
  };
  box->OnKeyPress = [&](TObject*, Char& ch) { log.push_back(std::string("box press ") + static_cast<char>(ch)); };
  box->OnKeyUp = [&](TObject*, WORD& key, TShiftState) { log.push_back("box up " + std::to_string(key)); };
  PressKey('A');
  Pump();
  // The character is a small a although the key code is 65, the code of the capital letter,
  // because Shift is not held.
  EXPECT_EQ(log, (std::vector<std::string>{"box down 65", "box press a", "box up 65"})) << "no preview yet";
  log.clear();
  form->SetKeyPreview(true);
  PressKey('Q');
  InjectKey(VK_CONTROL, true);
  PressKey('B');
  InjectKey(VK_CONTROL, false);
  Pump();
  // Stops the test here if too little was logged, since log[0] is read next.
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], "form down 81");
  EXPECT_EQ(std::count(log.begin(), log.end(), "box down 81"), 0) << "the form swallowed Q";
  EXPECT_NE(std::find(log.begin(), log.end(), "box down 66 ctrl"), log.end());
}

// The edit has the focus, yet Enter and Escape are offered to the other controls of the form, and
// each of the two boxes answers to its own dialogKey. The accelerator finds its control in the
// same way, even a windowless one that cannot take the focus.
TEST_F(Controls, DialogKeysAndAcceleratorsReachTheirControls) {
  TForm* form = ShownForm();
  std::vector<std::string> journal;
  auto* edit = new TBox(form);
  edit->SetParent(form);
  edit->tag = "edit";
  auto* ok = new TBox(form);
  ok->SetParent(form);
  ok->SetBounds(0, 40, 50, 20);
  ok->tag = "ok";
  ok->dialogKey = VK_RETURN;
  ok->journal = &journal;
  auto* cancel = new TBox(form);
  cancel->SetParent(form);
  cancel->SetBounds(0, 80, 50, 20);
  cancel->tag = "cancel";
  cancel->dialogKey = VK_ESCAPE;
  cancel->journal = &journal;
  auto* label = new TSwatch(form);
  label->SetParent(form);
  label->accel = u"&Kunde";
  edit->SetFocus();
  Pump();
  PressKey(VK_RETURN);
  PressKey(VK_ESCAPE);
  Pump();
  EXPECT_EQ(journal, (std::vector<std::string>{"ok.dialogkey", "cancel.dialogkey"}));

  // A control that wants every key keeps Enter and Escape.
  journal.clear();
  // The focused control is asked by its dialog code first. With this answer Enter stays with the
  // edit, and ok hears nothing.
  edit->dlgCode = DLGC_WANTALLKEYS;
  PressKey(VK_RETURN);
  Pump();
  EXPECT_TRUE(journal.empty());

  InjectKey(VK_MENU, true);
  // Alt with K matches the letter marked by the ampersand in "&Kunde".
  PressKey('K');
  InjectKey(VK_MENU, false);
  Pump();
  EXPECT_EQ(label->log, (std::vector<std::string>{"accel"}));
}

TEST_F(Controls, RightClickOpensThePopupMenuAndRunsTheChosenItem) {
  TForm* form = ShownForm();
  auto* swatch = new TSwatch(form);
  swatch->SetParent(form);
  swatch->SetBounds(10, 10, 40, 20);
  auto* menu = new TPopupMenu(form);
  std::vector<std::string> log;
  // The caption "-" makes a separator, which cannot be chosen. The log keeps the ampersand because
  // it takes the caption as it was set.
  for (const char16_t* caption : {u"&Eins", u"-", u"&Zwei"}) {
    auto* item = new TMenuItem(form);
    item->SetCaption(caption);
    item->OnClick = [&log, item](TObject*) { log.push_back(StringToUtf8(item->GetCaption())); };
    menu->GetItems()->Add(item);
  }
  menu->OnPopup = [&](TObject*) { log.push_back("popup"); };
  swatch->SetPopupMenu(menu);
  const TPoint p = At(swatch, 5, 5);
  // The menu opens at the cursor; the second real item lies below the first and the separator.
  MouseClick(p.x, p.y, TMouseButtonId::Right);
  InjectMouseMove(p.x + 20, p.y + 40);
  MouseClick(p.x + 20, p.y + 40);
  Pump();
  EXPECT_EQ(log, (std::vector<std::string>{"popup", "&Zwei"}));
  EXPECT_EQ(menu->GetPopupComponent(), swatch);

  // Escape dismisses the menu without a choice; a click outside does too.
  log.clear();
  MouseClick(p.x, p.y, TMouseButtonId::Right);
  PressKey(VK_ESCAPE);
  MouseClick(p.x, p.y, TMouseButtonId::Right);
  MouseClick(1000, 900);
  Pump();
  // Two openings and no item: OnPopup runs each time the menu opens, whatever comes of it.
  EXPECT_EQ(log, (std::vector<std::string>{"popup", "popup"}));
  // The keyboard chooses too: down, down, Enter skips the separator.
  log.clear();
  MouseClick(p.x, p.y, TMouseButtonId::Right);
  PressKey(VK_DOWN);
  PressKey(VK_DOWN);
  PressKey(VK_RETURN);
  Pump();
  EXPECT_EQ(log, (std::vector<std::string>{"popup", "&Zwei"}));
}

// The action passes its caption, hint, enabled and visible states on to the control linked by
// SetAction, at the time of linking and on each later change.
TEST_F(Controls, ActionsDriveTheirControls) {
  TForm* form = NewForm();
  auto* list = new TActionList(form);
  auto* action = new TAction(form);
  action->SetActionList(list);
  action->SetCaption(u"&Speichern");
  action->SetHint(u"Speichert");
  int executed = 0;
  action->OnExecute = [&](TObject*) { ++executed; };
  auto* swatch = new TSwatch(form);
  swatch->SetParent(form);
  swatch->SetAction(action);
  EXPECT_EQ(swatch->GetCaption(), u"&Speichern");
  EXPECT_EQ(swatch->GetHint(), u"Speichert");
  action->SetEnabled(false);
  EXPECT_FALSE(swatch->GetEnabled());
  action->SetEnabled(true);
  action->SetVisible(false);
  EXPECT_FALSE(swatch->GetVisible());
  // Click is called directly and still runs the action although the swatch is hidden by now;
  // visibility keeps the mouse away, not a call from code.
  swatch->Click();
  EXPECT_EQ(executed, 1);
  // An own OnClick wins over the action.
  int own = 0;
  // The handler replaces the action's execution and does not run beside it, so executed stays at
  // 1.
  swatch->OnClick = [&](TObject*) { ++own; };
  swatch->Click();
  EXPECT_EQ(executed, 1);
  EXPECT_EQ(own, 1);
  // A freed action leaves the control alone.
  action->Free();
  EXPECT_EQ(swatch->GetAction(), nullptr);
  swatch->SetCaption(u"x");
  EXPECT_EQ(swatch->GetCaption(), u"x");
}

TEST_F(Controls, BroadcastReachesWindowlessAndWindowedChildren) {
  TForm* form = NewForm();
  auto* swatch = new TSwatch(form);
  swatch->SetParent(form);
  auto* box = new TBox(form);
  box->SetParent(form);
  std::vector<TControl*> seen;
  // The casts give both entries the same type, which a braced list in a range-based for needs.
  for (TControl* c : {static_cast<TControl*>(swatch), static_cast<TControl*>(box)}) {
    auto previous = c->GetWindowProc();
    c->SetWindowProc([&seen, c, previous](TMessage& m) {
      if (m.Msg == CM_SYSCOLORCHANGE) seen.push_back(c);
      previous(m);
    });
  }
  // The message is performed on the form alone; each child must get it once, in the order they
  // were added, whether or not it has a window.
  form->Perform(CM_SYSCOLORCHANGE);
  EXPECT_EQ(seen, (std::vector<TControl*>{swatch, box}));
}

TEST_F(Controls, ScreenCursorOverridesTheControls) {
  TForm* form = ShownForm();
  auto* box = new TBox(form);
  box->SetParent(form);
  box->SetBounds(10, 10, 50, 50);
  box->SetCursor(crHandPoint);
  const TPoint p = At(box, 5, 5);
  InjectMouseMove(p.x, p.y);
  Pump();
  EXPECT_EQ(CursorId(GetCursor()), CursorId(LoadCursor(nullptr, IDC_HAND)));
  Screen->SetCursor(crHourGlass);
  // A move of one pixel makes the window ask for its cursor again, and this time the screen's
  // cursor wins over the hand of the box.
  InjectMouseMove(p.x + 1, p.y);
  Pump();
  EXPECT_EQ(CursorId(GetCursor()), CursorId(LoadCursor(nullptr, IDC_WAIT)));
  Screen->SetCursor(crDefault);
  // No move and no Pump come between: setting crDefault itself brings back the cursor of the
  // control under the pointer.
  EXPECT_EQ(CursorId(GetCursor()), CursorId(LoadCursor(nullptr, IDC_HAND)));
}

TEST_F(Controls, TheScreensCursorTableOwnsWhatIsPutInIt) {
  constexpr TCursor kOwn = 500;
  // A 16 by 16 plane with one bit per pixel takes 2 bytes for each of 16 rows, 32 bytes. Two
  // planes lie one after the other, so the second begins at planes + 32.
  std::uint8_t planes[2 * 32] = {};
  auto make = [&] { return CreateCursor(nullptr, 0, 0, 16, 16, planes, planes + 32); };
  EXPECT_EQ(Screen->Cursors(kOwn), LoadCursor(nullptr, IDC_ARROW)) << "an empty index gives the arrow";
  EXPECT_EQ(Screen->Cursors(crHandPoint), LoadCursor(nullptr, IDC_HAND));

  HCURSOR first = make();
  // From here on the table owns the cursor. The caller must neither destroy it nor use it after
  // the entry has been replaced.
  Screen->SetCursors(kOwn, first);
  EXPECT_EQ(Screen->Cursors(kOwn), first);
  Screen->SetCursor(kOwn);
  EXPECT_EQ(GetCursor(), first) << "the screen's cursor comes from the table";
  // Takes the cursor out of use before its entry is replaced and the handle freed.
  Screen->SetCursor(crDefault);

  HCURSOR second = make();
  Screen->SetCursors(kOwn, second);
  // DestroyCursor fails on a handle that is no longer valid, which shows from outside that the
  // table has freed it already.
  EXPECT_EQ(DestroyCursor(first), FALSE) << "the replaced cursor was freed";
  Screen->SetCursors(kOwn, nullptr);
  EXPECT_EQ(DestroyCursor(second), FALSE) << "the removed cursor was freed";
  EXPECT_EQ(Screen->Cursors(kOwn), LoadCursor(nullptr, IDC_ARROW));

  HCURSOR kept = make();
  {
    // The inner block ends the life of this second screen, so its destructor runs before the check
    // below.
    TScreen other(nullptr);
    other.SetCursors(kOwn, kept);
  }
  EXPECT_EQ(DestroyCursor(kept), FALSE) << "a screen frees its table when it goes";
}

TEST_F(Controls, HintShowsAfterThePauseAndHidesLater) {
  TForm* form = ShownForm();
  auto* swatch = new TSwatch(form);
  swatch->SetParent(form);
  swatch->SetBounds(10, 10, 40, 20);
  // The part before the bar is for the hint window, the part after it for Application's hint. The
  // long text is set as soon as the pointer arrives; the window waits for the pause.
  swatch->SetHint(u"Kurz|Lang und ausführlich");
  swatch->SetShowHint(true);
  String shown;
  auto previous = swatch->GetWindowProc();
  swatch->SetWindowProc([&](TMessage& m) {
    // The control's own handling comes first, because it settles the HintStr that is read
    // afterwards.
    previous(m);
    if (m.Msg == CM_HINTSHOW) shown = reinterpret_cast<THintInfo*>(m.LParam)->HintStr;
  });
  const TPoint p = At(swatch, 5, 5);
  InjectMouseMove(p.x, p.y);
  Pump();
  EXPECT_EQ(Application->GetHint(), u"Lang und ausführlich");
  EXPECT_FALSE(Application->GetHintWindow() && Application->GetHintWindow()->IsHintShown());
  FClock.Advance(Application->GetHintPause());
  Pump();
  ASSERT_TRUE(Application->GetHintWindow());
  EXPECT_TRUE(Application->GetHintWindow()->IsHintShown());
  EXPECT_EQ(shown, u"Kurz");
  EXPECT_EQ(Application->GetHintWindow()->GetCaption(), u"Kurz");
  EXPECT_NE(GetActiveWindow(), Application->GetHintWindow()->GetHandle()) << "a hint never takes activation";
  FClock.Advance(Application->GetHintHidePause());
  Pump();
  EXPECT_FALSE(Application->GetHintWindow()->IsHintShown());
  // The hook refers to locals of this test, so it is taken off before they go.
  swatch->SetWindowProc(previous);
}

// A hint that opened over another control lets a click through to it, and
// the press ends the hint.
TEST_F(Controls, AClickOnAHintReachesTheControlBeneathIt) {
  TForm* form = ShownForm();
  auto* top = PutOn<TEdit>(form, 10, 10, 150, 24);
  auto* below = PutOn<TEdit>(form, 10, 44, 150, 24);
  top->SetHint(u"Ein Hinweis, lang genug, um über das nächste Feld zu reichen");
  top->SetShowHint(true);
  // The pointer rests at y 30 of the form, 14 pixels above the lower field, so that a hint opening
  // near it can reach over that field.
  const TPoint p = At(top, 20, 20);
  InjectMouseMove(p.x, p.y);
  Pump();
  FClock.Advance(Application->GetHintPause());
  Pump();
  THintWindow* hint = Application->GetHintWindow();
  ASSERT_TRUE(hint && hint->IsHintShown());
  const TRect h = hint->GetBoundsRect();
  const TPoint belowAt = At(below, 0, 0);
  // The larger of the two left edges and the larger of the two tops give the corner where the
  // overlap begins; 4 pixels further in avoids the borders. The assertion below then makes sure
  // that there is an overlap.
  const TPoint inBoth{std::max<LONG>(h.left, belowAt.x) + 4, std::max<LONG>(h.top, belowAt.y) + 4};
  ASSERT_TRUE(inBoth.x < h.right && inBoth.y < h.bottom && inBoth.y < belowAt.y + below->GetHeight())
      << "the hint does not lie over the field below";
  MouseClick(inBoth.x, inBoth.y);
  Pump();
  EXPECT_TRUE(below->Focused()) << "the hint took the click";
  EXPECT_FALSE(hint->IsHintShown());
}

TEST_F(Controls, ParentShowHintDecidesUntilTheControlSetsItsOwn) {
  TForm* form = NewForm();
  auto* panel = new TBox(form);
  panel->SetParent(form);
  auto* child = new TSwatch(form);
  child->SetParent(panel);
  EXPECT_FALSE(child->GetShowHint());
  panel->SetShowHint(true);
  // The child leaves its parent's setting and takes it up again. Its own ShowHint is never set, so
  // the final true has to come from the panel.
  child->SetParentShowHint(false);
  child->SetParentShowHint(true);
  EXPECT_TRUE(child->GetShowHint());
}

// The focused box is asked first. While it leaves handled false, the form gets the same turn, with
// the position still in screen coordinates; once it sets handled, the form hears nothing.
TEST_F(Controls, WheelGoesToTheFocusedControlAndUpToWhoeverHandlesIt) {
  TForm* form = ShownForm();
  auto* box = new TBox(form);
  box->SetParent(form);
  box->SetBounds(10, 10, 50, 50);
  box->SetFocus();
  Pump();
  std::vector<std::string> log;
  bool boxHandles = false;
  box->OnMouseWheel = [&](TObject*, TShiftState, int delta, TPoint pos, bool& handled) {
    log.push_back("box " + std::to_string(delta));
    handled = boxHandles;
  };
  form->OnMouseWheel = [&](TObject*, TShiftState, int delta, TPoint pos, bool& handled) {
    log.push_back("form " + std::to_string(delta) + " at " + std::to_string(pos.x));
    handled = true;
  };
  const TPoint p = At(box, 5, 5);
  InjectMouseWheel(-WHEEL_DELTA, p.x, p.y);
  Pump();
  EXPECT_EQ(log, (std::vector<std::string>{"box -120", "form -120 at " + std::to_string(p.x)}));
  log.clear();
  boxHandles = true;
  InjectMouseWheel(WHEEL_DELTA, p.x, p.y);
  Pump();
  EXPECT_EQ(log, (std::vector<std::string>{"box 120"}));
}

TEST_F(Controls, ClientPointsOfWindowedControlsLieInsideTheirBorderWhereverTheWindowIs) {
  // A bevelled frame of 2 pixels outside the client area, as the bevelled
  // edits and panels have.
  struct TBevelled : TBox {
    using TBox::TBox;
    // The base class fills in Params first; adding the style before that call could be overwritten
    // by it.
    void CreateParams(TCreateParams& Params) override {
      TBox::CreateParams(Params);
      Params.ExStyle |= WS_EX_CLIENTEDGE;
    }
  };
  TForm* form = ShownForm();  // client area at (100, 100)
  auto* edit = PutOn<TBevelled>(form, 10, 20, 120, 24);
  auto* list = PutOn<TBevelled>(form, 10, 60, 120, 80);
  auto* inner = PutOn<TBox>(list, 5, 5, 20, 20);  // no frame of its own
  // The windows are created now, so that the conversions deal with real frames. Making the window
  // of inner also makes that of list, its parent.
  edit->HandleNeeded();
  inner->HandleNeeded();
  struct Case {
    const char* what;
    TControl* control;
    TPoint origin;
  };
  auto check = [&](const Case& c) {
    EXPECT_EQ(c.control->ClientToScreen(TPoint{3, 4}), (TPoint{c.origin.x + 3, c.origin.y + 4})) << c.what;
    EXPECT_EQ(c.control->ScreenToClient(TPoint{c.origin.x + 3, c.origin.y + 4}), (TPoint{3, 4})) << c.what;
  };
  // With the form's client area at (100,100), the edit at (10,20) and a frame of 2 begin at
  // (112,122). The child of the list adds its own (5,5) to (112,162), giving (117,167).
  for (const Case& c : {Case{"bevelled control", edit, {112, 122}}, Case{"list on the form", list, {112, 162}},
                        Case{"a child of the list", inner, {117, 167}}})
    check(c);
  // As a drop-down does it: the list's window goes onto the desktop.
  ::SetParent(list->GetHandle(), nullptr);
  ::SetWindowPos(list->GetHandle(), HWND_TOPMOST, 400, 300, 120, 80, SWP_NOACTIVATE);
  // The list's window now stands at (400,300), although the control's parent is still the form.
  // The frame gives (402,302) and the child (407,307), so the conversion must follow the windows
  // and not add up the bounds of the controls.
  for (const Case& c : {Case{"list on the desktop", list, {402, 302}}, Case{"its child", inner, {407, 307}}})
    check(c);
  // A press there arrives where the control says its point lies.
  TPoint pressed{-1, -1};
  inner->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int x, int y) { pressed = TPoint{x, y}; };
  // The point is (407 + 6, 307 + 7) = (413,314) on the screen; the press there must come back as
  // (6,7).
  const TPoint at = inner->ClientToScreen(TPoint{6, 7});
  MouseClick(at.x, at.y);
  Pump();
  EXPECT_EQ(pressed, (TPoint{6, 7}));
}

TEST_F(Controls, FreeingTheFocusedControlLeavesTheFormUsable) {
  TForm* form = ShownForm();
  auto* first = new TBox(form);
  first->SetParent(form);
  auto* second = new TBox(form);
  second->SetParent(form);
  second->SetBounds(0, 40, 50, 20);
  auto* third = new TBox(form);
  third->SetParent(form);
  third->SetBounds(0, 80, 50, 20);
  second->SetFocus();
  Pump();
  // Deleting a control directly takes it out of its parent's children and tab order and clears the
  // form's active control, so no pointer to it stays behind.
  delete second;
  Pump();
  EXPECT_EQ(form->GetActiveControl(), nullptr);
  EXPECT_EQ(form->ControlCount(), 2);
  std::vector<TWinControl*> order;
  form->GetTabOrderList(order);
  EXPECT_EQ(order, (std::vector<TWinControl*>{first, third}));
  PressKey(VK_TAB);
  Pump();
  // Either box will do: with no active control the starting point of Tab is left open, but the
  // focus must land on a control that still exists.
  EXPECT_TRUE(first->Focused() || third->Focused());
}

TEST_F(Controls, CanvasOfAWindowlessControlDrawsOnItsParentClippedToItself) {
  // On the form itself, and on a panel (a window of its own) inside it.
  for (const TPoint parentAt : {TPoint{0, 0}, TPoint{50, 40}}) {
    SCOPED_TRACE(parentAt.x);
    TForm* form = ShownForm();
    TWinControl* parent = form;
    if (parentAt.x != 0) {
      auto* panel = new TPanel(form);
      panel->SetParent(form);
      panel->SetBevelOuter(bvNone);
      panel->SetColor(clBlue);
      panel->SetBounds(parentAt.x, parentAt.y, 200, 150);
      parent = panel;
    }
    // The swatch is blue like its parent, so any red found later comes from the canvas and not
    // from ordinary painting.
    auto* swatch = new TSwatch(form, clBlue);
    swatch->SetParent(parent);
    swatch->SetBounds(20, 30, 40, 20);
    Pump();
    // Outside of painting, as a control drawing a hover frame would.
    TCanvas* canvas = swatch->GetCanvas();
    canvas->GetBrush()->SetColor(clRed);
    // The rectangle reaches well beyond the 40 by 20 of the swatch on all sides, so the clipping
    // alone decides where red ends: at x 59 and y 49 of the parent.
    canvas->FillRect(TRect{-10, -10, 100, 100});
    Pump();  // the context goes back to the window at the end of the message
    // Pixels are read from the form's window in both rounds, so the panel's place is added to the
    // coordinates.
    const auto at = [&](int x, int y) { return WindowPixel(form->GetHandle(), parentAt.x + x, parentAt.y + y); };
    EXPECT_EQ(at(20, 30), kRed);
    EXPECT_EQ(at(59, 49), kRed);
    EXPECT_EQ(at(19, 30), kBlue) << "the parent left of the control is untouched";
    EXPECT_EQ(at(60, 49), kBlue);
    EXPECT_EQ(at(20, 50), kBlue);
  }
}

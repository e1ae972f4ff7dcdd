// Dragging one control onto another by mouse: the events and their order,
// accepting and refusing, cancelling, the threshold, the cursor and the
// drag image that follows the pointer.
#include "platform/vcl/DragDrop.h"

#include <string>
#include <vector>

#include "tests/platform/vcl/VclTestSupport.h"

namespace {

// A state other than dsDragEnter and dsDragMove reads as "leave", so there is no separate error
// name.
const char* StateName(TDragState state) {
  return state == dsDragEnter ? "enter" : state == dsDragMove ? "move" : "leave";
}

// Puts a source and two possible targets on one form and lets their handlers write to a single
// log, so a test checks the order of events across controls by comparing one vector. A test whose
// drag reaches a watched control sets expectedSource first, because the over and drop handlers
// compare their source argument with it.
class DragDrop : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    form = ShownForm();
    source = PutOn<TBox>(form, 10, 10, 60, 40);
    target = PutOn<TBox>(form, 150, 10, 80, 60);
    swatch = PutOn<TSwatch>(form, 150, 120, 60, 30);
    source->SetDragMode(dmAutomatic);
    Pump();
    // The drag object argument is left as it came, so the over and drop handlers get the control
    // itself as the source.
    source->OnStartDrag = [this](TObject* sender, TDragObject*&) {
      EXPECT_EQ(sender, source);
      log.push_back("start");
    };
    // After a drop, x and y are relative to the target; when the drag ends nowhere they are
    // relative to the source.
    source->OnEndDrag = [this](TObject*, TObject* to, int x, int y) {
      log.push_back(std::string("end ") + (to == target ? "target" : to ? "other" : "nowhere") + " " +
                    std::to_string(x) + "," + std::to_string(y));
    };
    Watch(target, "target");
    Watch(swatch, "swatch");
  }
  // The name is captured by value because the handlers outlive this call. Calling it again for the
  // same control replaces both handlers.
  void Watch(TControl* c, const std::string& name) {
    c->OnDragOver = [this, name](TObject*, TObject* from, int x, int y, TDragState state, bool& accept) {
      EXPECT_EQ(from, expectedSource);
      log.push_back(name + " " + StateName(state) + " " + std::to_string(x) + "," + std::to_string(y));
      cursors.push_back(Screen->GetCursor());
      // Read at each event, so a test can change the answer between drags without setting the
      // handlers again.
      accept = accepting;
    };
    c->OnDragDrop = [this, name](TObject*, TObject* from, int x, int y) {
      EXPECT_EQ(from, expectedSource);
      log.push_back(name + " drop " + std::to_string(x) + "," + std::to_string(y));
    };
  }
  void Press(TPoint p) {
    InjectMouseMove(p.x, p.y);
    InjectMouseButton(TMouseButtonId::Left, true, p.x, p.y);
    Pump();
  }
  void MoveTo(TPoint p) {
    InjectMouseMove(p.x, p.y);
    Pump();
  }
  // Sends no move of its own: the pointer must already have been brought to p.
  void Release(TPoint p) {
    InjectMouseButton(TMouseButtonId::Left, false, p.x, p.y);
    Pump();
  }

  TForm* form = nullptr;
  TBox* source = nullptr;
  TBox* target = nullptr;
  TSwatch* swatch = nullptr;
  // Typed as TObject because the source seen by handlers is either the dragged control or a drag
  // object.
  TObject* expectedSource = nullptr;
  bool accepting = true;
  std::vector<std::string> log;
  std::vector<TCursor> cursors;
};

TEST_F(DragDrop, APressedControlIsDroppedOnTheControlThatAccepts) {
  expectedSource = source;
  Press(At(source, 20, 20));
  // The start is reported at the press, before the pointer has travelled.
  EXPECT_EQ(log, (std::vector<std::string>{"start"}));
  EXPECT_TRUE(source->Dragging());
  MoveTo(At(source, 40, 20));
  EXPECT_EQ(Screen->GetCursor(), crNoDrop) << "over the form, which takes nothing";
  MoveTo(At(target, 10, 10));
  EXPECT_EQ(Screen->GetCursor(), crDrag);
  MoveTo(At(target, 30, 20));
  MoveTo(At(swatch, 5, 5));
  MoveTo(At(target, 50, 40));
  Release(At(target, 50, 40));
  // A leave carries the new pointer position in the coordinates of the control being left. Swatch
  // point 5,5 is 155,125 on the form, and the target lies at 150,10, which gives 5,115. Coming
  // back to the target is an enter again, not a move.
  EXPECT_EQ(log, (std::vector<std::string>{"start", "target enter 10,10", "target move 30,20", "target leave 5,115",
                                           "swatch enter 5,5", "swatch leave 50,-70", "target enter 50,40",
                                           "target drop 50,40", "end target 50,40"}));
  EXPECT_FALSE(source->Dragging());
  EXPECT_EQ(CurrentDragObject(), nullptr);
  EXPECT_EQ(Screen->GetCursor(), crDefault);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(DragDrop, RefusedOrUnansweredDragsDropNothing) {
  struct Case {
    const char* name;
    bool handler;
    bool accept;
    TCursor cursor;
    bool dropped;
  };
  const Case cases[] = {
      {"accepts", true, true, crHandPoint, true},
      {"refuses", true, false, crNoDrop, false},
      {"has no handler", false, true, crNoDrop, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    accepting = c.accept;
    expectedSource = source;
    // Differs from the crDrag seen with the default setting, so the first case shows that the
    // source's own cursor is used.
    source->SetDragCursor(crHandPoint);
    // Here accepting is true, but with no handler to pass it on the drag still counts as refused.
    if (!c.handler) target->OnDragOver = nullptr;
    Press(At(source, 20, 20));
    MoveTo(At(target, 20, 20));
    EXPECT_EQ(Screen->GetCursor(), c.cursor);
    Release(At(target, 20, 20));
    const bool dropped = std::find(log.begin(), log.end(), "target drop 20,20") != log.end();
    EXPECT_EQ(dropped, c.dropped);
    // Target point 20,20 is 170,30 on the form; less the source's corner at 10,10 that is 160,20.
    EXPECT_EQ(log.back(), c.dropped ? "end target 20,20" : "end nowhere 160,20");
    // Puts back the handler that the last case removes.
    Watch(target, "target");
  }
}

TEST_F(DragDrop, EscapeOrTheRightButtonCancels) {
  expectedSource = source;
  for (bool escape : {true, false}) {
    SCOPED_TRACE(escape ? "escape" : "right button");
    log.clear();
    Press(At(source, 20, 20));
    MoveTo(At(target, 20, 20));
    if (escape) {
      InjectKey(VK_ESCAPE, true);
      InjectKey(VK_ESCAPE, false);
    } else {
      // The press of the right button cancels; its release comes later, after the state has been
      // checked.
      InjectMouseButton(TMouseButtonId::Right, true, At(target, 20, 20).x, At(target, 20, 20).y);
    }
    Pump();
    EXPECT_FALSE(source->Dragging());
    EXPECT_EQ(Screen->GetCursor(), crDefault);
    MoveTo(At(target, 25, 25));
    if (!escape) InjectMouseButton(TMouseButtonId::Right, false, At(target, 25, 25).x, At(target, 25, 25).y);
    Release(At(target, 25, 25));
    // Cancelling sends the target a leave at the last position, and the move and release that
    // follow add nothing to the log.
    EXPECT_EQ(log, (std::vector<std::string>{"start", "target enter 20,20", "target leave 20,20",
                                             "end nowhere 160,20"}));
  }
}

TEST_F(DragDrop, APressWithoutTravelIsAClick) {
  std::vector<std::string> mouse;
  source->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int x, int y) {
    mouse.push_back("up " + std::to_string(x) + "," + std::to_string(y));
  };
  Press(At(source, 20, 20));
  MoveTo(At(source, 23, 23));  // within the platform's 5 pixels
  Release(At(source, 23, 23));
  // The drag was started and ended, but without enough travel no control got an over event, and
  // the source still receives its mouse up.
  EXPECT_EQ(log, (std::vector<std::string>{"start", "end nowhere 23,23"}));
  EXPECT_FALSE(source->Dragging());
  EXPECT_EQ(mouse, (std::vector<std::string>{"up 23,23"}));
}

// A drag object of its own: handlers see it as the source, its images follow the pointer.
class TPictureDrag : public TDragObject {
 public:
  TDragImageList images{nullptr, 32, 32};
  // Hands out its own member, so the images live exactly as long as the drag object.
  TDragImageList* GetDragImages() override { return &images; }
};

TEST_F(DragDrop, TheDragImageIsHeldAtItsHotSpot) {
  TPictureDrag picture;
  TBitmap bitmap;
  bitmap.SetSize(32, 32);
  picture.images.Add(&bitmap, nullptr);
  EXPECT_FALSE(picture.images.SetDragImage(1, 0, 0)) << "no such image";
  ASSERT_TRUE(picture.images.SetDragImage(0, 5, 7));
  // In manual mode only the BeginDrag call below starts the drag.
  source->SetDragMode(dmManual);
  source->OnStartDrag = [&](TObject*, TDragObject*& object) { object = &picture; };
  expectedSource = &picture;
  std::vector<TPoint> images;
  target->OnDragOver = [&](TObject*, TObject* from, int, int, TDragState, bool& accept) {
    EXPECT_EQ(from, &picture);
    images.push_back(picture.images.GetDragPos());
    accept = true;
  };
  const TPoint from = At(source, 20, 20);
  InjectMouseMove(from.x, from.y);
  Pump();
  source->BeginDrag(true);
  EXPECT_TRUE(picture.images.GetDragging());
  // The image's top left corner is the pointer less the hot spot 5,7 given to SetDragImage.
  EXPECT_EQ(picture.images.GetDragPos(), (TPoint{from.x - 5, from.y - 7}));
  const TPoint over = At(target, 30, 30);
  MoveTo(over);
  Release(over);
  EXPECT_EQ(images, (std::vector<TPoint>{TPoint{over.x - 5, over.y - 7}}));
  EXPECT_FALSE(picture.images.GetDragging());
  EXPECT_EQ(CurrentDragObject(), nullptr);
}

TEST_F(DragDrop, ASourceDestroyedWhileDraggedEndsTheDrag) {
  expectedSource = source;
  Press(At(source, 20, 20));
  MoveTo(At(target, 20, 20));
  delete source;
  source = nullptr;
  EXPECT_EQ(CurrentDragObject(), nullptr);
  MoveTo(At(target, 30, 30));
  Release(At(target, 30, 30));
  // Neither a leave nor an end follows the deletion, and later moves over the target go
  // unreported.
  EXPECT_EQ(log, (std::vector<std::string>{"start", "target enter 20,20"}));
}

}  // namespace

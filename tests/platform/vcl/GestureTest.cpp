// Touch gestures reach the control under them: OnGesture with the gesture's
// ID, flags and measures, the location in the control's client coordinates,
// and a gesture not handled goes on to the parent.
#include <gtest/gtest.h>

#include <vector>

#include "tests/platform/vcl/VclTestSupport.h"

namespace {

// Injects touch gestures at screen points and checks which controls' OnGesture handlers run and
// what each is told. Watch makes a control take up every kind of gesture and installs a handler
// that appends to the fixture's `seen` list, so the list shows the controls in the order they were
// asked. Each round clears `seen`, injects one gesture, pumps the messages and only then reads the
// list. The handler's answer decides whether the gesture stops there or goes on to the parent.
struct TGestureSeen {
  TControl* control;
  TGestureEventInfo info;
};

const TInteractiveGestures kEveryGestureKind{igZoom, igPan, igRotate, igTwoFingerTap, igPressAndTap};

class Gesture : public VclTest {
 protected:
  // Records each gesture `control` is given; answers Handled with `handles`.
  void Watch(TControl* control, bool handles) {
    control->GetTouch()->SetInteractiveGestures(kEveryGestureKind);
    // `control` is captured by value, so each record names the control whose handler ran without
    // relying on the sender. The info is copied into the record and can be read after the event is
    // over.
    control->OnGesture = [this, control, handles](TObject*, const TGestureEventInfo& info, bool& handled) {
      seen.push_back(TGestureSeen{control, info});
      handled = handles;
    };
  }
  std::vector<TGestureSeen> seen;
};

TEST_F(Gesture, EachKindArrivesWithItsMeasuresWhereItWasMade) {
  TForm* form = ShownForm();
  auto* box = PutOn<TBox>(form, 20, 30, 200, 100);
  Watch(box, true);
  struct Case {
    const char* what;
    unsigned long id;
    unsigned long flags;
    int distance;
    double angle;
    TInteractiveGestureFlags expectedFlags;
  };
  const Case cases[] = {
      {"zoom begins", GID_ZOOM, GF_BEGIN, 80, 0, TInteractiveGestureFlags{gfBegin}},
      {"zoom goes on", GID_ZOOM, 0, 120, 0, TInteractiveGestureFlags{}},
      {"rotation ends", GID_ROTATE, GF_END, 0, 1.5, TInteractiveGestureFlags{gfEnd}},
      {"pan with inertia", GID_PAN, GF_INERTIA, 40, 0, TInteractiveGestureFlags{gfInertia}},
      {"two-finger tap", GID_TWOFINGERTAP, 0, 30, 0, TInteractiveGestureFlags{}},
      {"press and tap", GID_PRESSANDTAP, 0, 0, 0, TInteractiveGestureFlags{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    seen.clear();
    // The point is made from the box's client coordinates for the injection, and the handler has
    // to get the same (50, 40) back.
    const TPoint at = At(box, 50, 40);
    InjectGesture(c.id, c.flags, at.x, at.y, c.distance, c.angle);
    Pump();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].info.GestureID, static_cast<int>(c.id));
    EXPECT_EQ(seen[0].info.Location, (TPoint{50, 40}));
    EXPECT_EQ(seen[0].info.Flags, c.expectedFlags);
    EXPECT_EQ(seen[0].info.Distance, c.distance);
    EXPECT_DOUBLE_EQ(seen[0].info.Angle, c.angle);
  }
}

TEST_F(Gesture, AGestureNotHandledOrNotTakenUpGoesToTheParent) {
  TForm* form = ShownForm();
  auto* box = PutOn<TBox>(form, 20, 30, 200, 100);
  auto* swatch = PutOn<TSwatch>(box, 10, 10, 60, 40);
  Watch(form, true);
  Watch(box, true);
  const TPoint overSwatch = At(swatch, 5, 6);

  struct Case {
    const char* what;
    bool swatchHandles;
    TInteractiveGestures swatchTakes;
    std::vector<TControl*> expected;
  };
  // The form is watched too but stands in no expected list, because the box answers Handled and so
  // ends the climb.
  const Case cases[] = {
      {"the windowless child handles it", true, kEveryGestureKind, {swatch}},
      {"the child leaves it to its parent", false, kEveryGestureKind, {swatch, box}},
      {"the child does not take up zooms", true, TInteractiveGestures{igPan}, {box}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Watch(swatch, c.swatchHandles);
    // This must follow Watch, which sets every kind; the other way round the last case would take
    // up the zoom after all.
    swatch->GetTouch()->SetInteractiveGestures(c.swatchTakes);
    seen.clear();
    InjectGesture(GID_ZOOM, GF_BEGIN, overSwatch.x, overSwatch.y, 50);
    Pump();
    ASSERT_EQ(seen.size(), c.expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].control, c.expected[i]);
      EXPECT_EQ(seen[i].info.Location, seen[i].control->ScreenToClient(overSwatch)) << "in each one's own client";
    }
  }

  SCOPED_TRACE("a disabled control takes none: the form under it does");
  // The swatch still has the last case's settings, which take up pans and handle them. That the
  // pan below passes it by is therefore due to its disabled parent and not to its own set of
  // gestures.
  box->SetEnabled(false);
  seen.clear();
  InjectGesture(GID_PAN, GF_BEGIN, overSwatch.x, overSwatch.y);
  Pump();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].control, form);
}

}  // namespace

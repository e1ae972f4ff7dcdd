// The spin control's timer button held down through the window manager:
// repeats on the platform clock, paused off the button, stopped on release.
#include "keyflow/edits/kfspin.h"

#include <gtest/gtest.h>

#include "platform/vcl/ExtCtrlsTimer.h"
#include "tests/platform/vcl/VclTestSupport.h"

namespace {

using kfTimerSpeedButton = VclTest;

TEST_F(kfTimerSpeedButton, HeldButtonRepeatsAfter400ThenEvery100Milliseconds) {
  TForm* form = ShownForm();
  auto* b = PutOn<TkfTimerSpeedButton>(form, 10, 10, 15, 12);
  b->SetTimeBtnState(TTimeBtnState{tbAllowTimer});
  int clicks = 0;
  b->OnClick = [&](TObject*) { ++clicks; };
  const TPoint at = At(b, 7, 6);
  InjectMouseMove(at.x, at.y);
  InjectMouseButton(TMouseButtonId::Left, true, at.x, at.y);
  Pump();
  EXPECT_EQ(b->GetState(), bsDown);
  struct Step {
    int advance;
    int clicks;
  } steps[] = {{0, 0}, {399, 0}, {1, 1}, {99, 1}, {1, 2}, {100, 3}};
  for (const Step& s : steps) {
    FClock.Advance(s.advance);
    Pump();
    EXPECT_EQ(clicks, s.clicks) << "after " << s.advance;
  }
  // Off the button the repeat pauses; back on it goes on.
  InjectMouseMove(at.x + 100, at.y);
  Pump();
  FClock.Advance(300);
  Pump();
  EXPECT_EQ(clicks, 3);
  InjectMouseMove(at.x, at.y);
  Pump();
  FClock.Advance(100);
  Pump();
  EXPECT_EQ(clicks, 4);
  // Release inside: the click of the release, then no more repeats.
  InjectMouseButton(TMouseButtonId::Left, false, at.x, at.y);
  Pump();
  EXPECT_EQ(clicks, 5);
  EXPECT_FALSE(b->GetRepeatTimer()->GetEnabled());
  FClock.Advance(1000);
  Pump();
  EXPECT_EQ(clicks, 5);
  // A new press starts again from the long delay.
  InjectMouseButton(TMouseButtonId::Left, true, at.x, at.y);
  Pump();
  FClock.Advance(399);
  Pump();
  EXPECT_EQ(clicks, 5);
  InjectMouseButton(TMouseButtonId::Left, false, at.x, at.y);
  Pump();
  EXPECT_EQ(clicks, 6);
}

TEST_F(kfTimerSpeedButton, WithoutTheTimerAHeldButtonClicksOnlyOnRelease) {
  TForm* form = ShownForm();
  auto* b = PutOn<TkfTimerSpeedButton>(form, 10, 10, 15, 12);
  int clicks = 0;
  b->OnClick = [&](TObject*) { ++clicks; };
  const TPoint at = At(b, 7, 6);
  InjectMouseMove(at.x, at.y);
  InjectMouseButton(TMouseButtonId::Left, true, at.x, at.y);
  Pump();
  FClock.Advance(1000);
  Pump();
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(b->GetRepeatTimer(), nullptr);
  InjectMouseButton(TMouseButtonId::Left, false, at.x, at.y);
  Pump();
  EXPECT_EQ(clicks, 1);
}

}  // namespace

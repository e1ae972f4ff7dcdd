// The spin control's timer button held down through the window manager:
// repeats on the platform clock, paused off the button, stopped on release;
// both halves of the spin button show their arrows.
#include "keyflow/edits/kfspin.h"

#include <gtest/gtest.h>

#include "platform/vcl/ExtCtrlsTimer.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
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

// Each half shows a black arrow on the button face, pointing its way, and
// none of the colour the arrow's picture is drawn on.
TEST_F(kfTimerSpeedButton, BothHalvesOfTheSpinButtonShowTheirArrows) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 200, 100);
  auto* spin = new TkfSpinButton(&form);
  spin->SetParent(&form);
  spin->SetBounds(10, 10, 20, 30);
  form.Show();
  ProcessMessages();
  for (TkfTimerSpeedButton* half : {spin->GetUpButton(), spin->GetDownButton()}) {
    const bool up = half == spin->GetUpButton();
    SCOPED_TRACE(up ? "up" : "down");
    TBitmap copy;
    copy.SetSize(half->GetWidth(), half->GetHeight());
    half->GetParent()->PaintTo(copy.GetCanvas()->GetHandle(), -half->GetLeft(), -half->GetTop());
    int olive = 0, widestRow = -1, widest = 0, narrowestRow = -1, narrowest = 1000;
    for (int y = 0; y < copy.GetHeight(); ++y) {
      int black = 0;
      for (int x = 0; x < copy.GetWidth(); ++x) {
        const TColor c = copy.GetCanvas()->GetPixel(x, y);
        if (ColorToRGB(c) == ColorToRGB(clOlive)) ++olive;
        if (ColorToRGB(c) == 0) ++black;
      }
      if (black > widest) widest = black, widestRow = y;
      if (black > 0 && black < narrowest) narrowest = black, narrowestRow = y;
    }
    EXPECT_EQ(olive, 0);
    EXPECT_EQ(widest, 5) << "the arrow's base";
    EXPECT_EQ(narrowest, 1) << "the arrow's tip";
    if (up) EXPECT_LT(narrowestRow, widestRow) << "the tip above the base";
    else EXPECT_GT(narrowestRow, widestRow) << "the tip below the base";
  }
}

}  // namespace

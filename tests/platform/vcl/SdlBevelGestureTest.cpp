// On the SDL display and a virtual X server: a bevelled edit shows its frame
// on the screen, and fingers put on a window through SDL's touch events
// reach the control under them as zoom, rotation, pan, two-finger tap and
// press-and-tap.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/SdlApi.h"
#include "tests/platform/vcl/VclTestSupport.h"
#include "tests/support/VirtualDisplay.h"

namespace {

std::uint32_t RgbSdlBevel(TColor color) {
  const auto c = static_cast<std::uint32_t>(ColorToRGB(color));
  return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

constexpr TColor kSdlBevelFormColor = clTeal;
constexpr int kSdlBevelFormX = 100, kSdlBevelFormY = 100, kSdlBevelFormW = 320, kSdlBevelFormH = 200;

class SdlBevelGesture : public SdlDisplayTest {
 protected:
  // A shown form without a frame at (100, 100) of the screen, 320 x 200.
  static std::unique_ptr<TForm> ShownForm(TXUser& user) {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetColor(kSdlBevelFormColor);
    form->SetBounds(kSdlBevelFormX, kSdlBevelFormY, kSdlBevelFormW, kSdlBevelFormH);
    form->Show();
    EXPECT_TRUE(PumpUntil([&] { return user.Pixel(kSdlBevelFormX + 300, kSdlBevelFormY + 190) == RgbSdlBevel(kSdlBevelFormColor); }))
        << "the form appears";
    return form;
  }
};

TEST_F(SdlBevelGesture, ABevelledEditShowsItsFrameAroundItsText) {
  RunOnSdlDisplay([](TXUser& user) {
    auto form = ShownForm(user);
    auto* edit = PutOn<TEdit>(form.get(), 20, 20, 150, 26);
    edit->SetBevelKind(bkFlat);
    edit->SetBevelWidth(2);
    edit->SetText(u"Rahmen");
    const TPoint client = edit->ClientToScreen(TPoint{0, 0});
    const int w = edit->GetClientWidth(), midY = client.y + edit->GetClientHeight() / 2;
    // Flat: the outer cut in the shadow colour, the inner one in the face colour, two lines each.
    struct Spot {
      int x;
      TColor color;
    };
    const Spot spots[] = {{client.x - 4, clBtnShadow}, {client.x - 3, clBtnShadow}, {client.x - 2, clBtnFace},
                          {client.x - 1, clBtnFace},   {client.x + w, clBtnFace},   {client.x + w + 1, clBtnFace},
                          {client.x + w + 2, clBtnShadow}, {client.x + w + 3, clBtnShadow}};
    EXPECT_TRUE(PumpUntil([&] {
      for (const Spot& s : spots)
        if (user.Pixel(s.x, midY) != RgbSdlBevel(s.color)) return false;
      return user.Pixel(client.x + w - 3, midY) == RgbSdlBevel(clWindow);
    })) << "the frame is on the screen, the text area inside it";
    EXPECT_LE(w, 150 - 8) << "the client area is the frame's width smaller on each side";
  });
}

// A finger's event as a touch screen's driver gives it to SDL: the position
// relative to the window, 0..1.
void PushSdlFinger(Uint32 window, Uint32 type, SDL_FingerID finger, int formX, int formY) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.touchId = 1;
  e.tfinger.fingerId = finger;
  e.tfinger.windowID = window;
  e.tfinger.x = static_cast<float>(formX) / (kSdlBevelFormW - 1);
  e.tfinger.y = static_cast<float>(formY) / (kSdlBevelFormH - 1);
  e.tfinger.pressure = 1;
  SDL_PushEvent(&e);
}

// The SDL window of the form (the only one of its size).
Uint32 SdlBevelFormWindowId() {
  for (Uint32 id = 1; id < 256; ++id)
    if (SDL_Window* window = SDL_GetWindowFromID(id)) {
      int w = 0, h = 0;
      SDL_GetWindowSize(window, &w, &h);
      if (w == kSdlBevelFormW && h == kSdlBevelFormH) return id;
    }
  return 0;
}

struct TFingerStep {
  Uint32 type;
  SDL_FingerID finger;
  int x, y;  // in the form's client area
};

TEST_F(SdlBevelGesture, TwoFingersZoomRotatePanAndTap) {
  RunOnSdlDisplay([](TXUser& user) {
    auto form = ShownForm(user);
    // The control under the fingers, at (20, 20) of the form.
    auto* box = PutOn<TBox>(form.get(), 20, 20, 280, 160);
    box->GetTouch()->SetInteractiveGestures(TInteractiveGestures{igZoom, igPan, igRotate, igTwoFingerTap, igPressAndTap});
    std::vector<TGestureEventInfo> seen;
    box->OnGesture = [&](TObject*, const TGestureEventInfo& info, bool& handled) {
      seen.push_back(info);
      handled = true;
    };
    PumpUntil([] { return true; });
    const Uint32 window = SdlBevelFormWindowId();
    ASSERT_NE(window, 0u) << "the form's SDL window";

    // Steps that turn two fingers about their centre (130, 80), radius 40,
    // counter-clockwise by a quarter turn, ten degrees at a time.
    std::vector<TFingerStep> rotation{{SDL_FINGERDOWN, 1, 130, 40}, {SDL_FINGERDOWN, 2, 130, 120}};
    for (int deg = 10; deg <= 90; deg += 10) {
      const double a = (90 + deg) * M_PI / 180, b = (deg - 90) * M_PI / 180;
      rotation.push_back({SDL_FINGERMOTION, 1, static_cast<int>(std::lround(130 + 40 * std::cos(a))),
                          static_cast<int>(std::lround(80 - 40 * std::sin(a)))});
      rotation.push_back({SDL_FINGERMOTION, 2, static_cast<int>(std::lround(130 + 40 * std::cos(b))),
                          static_cast<int>(std::lround(80 - 40 * std::sin(b)))});
    }
    rotation.push_back({SDL_FINGERUP, 1, 0, 0});
    rotation.push_back({SDL_FINGERUP, 2, 0, 0});
    // Two fingers 60 apart that move right by 40, one after the other, 5 at a time.
    std::vector<TFingerStep> pan{{SDL_FINGERDOWN, 1, 100, 80}, {SDL_FINGERDOWN, 2, 160, 80}};
    for (int dx = 5; dx <= 40; dx += 5) {
      pan.push_back({SDL_FINGERMOTION, 1, 100 + dx, 80});
      pan.push_back({SDL_FINGERMOTION, 2, 160 + dx, 80});
    }
    pan.push_back({SDL_FINGERUP, 2, 0, 0});
    pan.push_back({SDL_FINGERUP, 1, 0, 0});

    struct Case {
      const char* what;
      std::vector<TFingerStep> steps;
      int id;
      bool tap;             // a single message, no begin or end
      TPoint lastLocation;  // in the box
      int lastDistance;
      double lastAngle;
    };
    const Case cases[] = {
        {"two fingers put down and lifted tap",
         {{SDL_FINGERDOWN, 1, 100, 80}, {SDL_FINGERDOWN, 2, 160, 80}, {SDL_FINGERUP, 1, 0, 0}, {SDL_FINGERUP, 2, 0, 0}},
         igiTwoFingerTap, true, TPoint{110, 60}, 60, 0},
        {"two fingers put down together, the second lifted first, tap",
         {{SDL_FINGERDOWN, 1, 100, 80}, {SDL_FINGERDOWN, 2, 160, 80}, {SDL_FINGERUP, 2, 0, 0}, {SDL_FINGERUP, 1, 0, 0}},
         igiTwoFingerTap, true, TPoint{110, 60}, 60, 0},
        {"fingers moving apart zoom",
         {{SDL_FINGERDOWN, 1, 100, 80},
          {SDL_FINGERDOWN, 2, 160, 80},
          {SDL_FINGERMOTION, 1, 95, 80},
          {SDL_FINGERMOTION, 2, 165, 80},
          {SDL_FINGERMOTION, 1, 90, 80},
          {SDL_FINGERMOTION, 2, 170, 80},
          {SDL_FINGERUP, 2, 0, 0},
          {SDL_FINGERUP, 1, 0, 0}},
         igiZoom, false, TPoint{110, 60}, 80, 0},
        {"fingers turning about each other rotate", rotation, igiRotate, false, TPoint{110, 60}, 80, M_PI / 2},
        {"fingers moving together pan", pan, igiPan, false, TPoint{150, 60}, 60, 0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      seen.clear();
      for (const TFingerStep& s : c.steps) PushSdlFinger(window, s.type, s.finger, s.x, s.y);
      ASSERT_TRUE(PumpUntil([&] {
        return !seen.empty() && (c.tap || seen.back().Flags.Contains(gfEnd));
      })) << "the gesture arrived";
      for (const TGestureEventInfo& info : seen) EXPECT_EQ(info.GestureID, c.id);
      if (c.tap) {
        EXPECT_EQ(seen.size(), 1u);
        EXPECT_TRUE(seen[0].Flags.Empty());
      } else {
        EXPECT_TRUE(seen.front().Flags.Contains(gfBegin));
        EXPECT_GE(seen.size(), 2u);
      }
      const TGestureEventInfo& last = seen.back();
      EXPECT_NEAR(last.Location.x, c.lastLocation.x, 1);
      EXPECT_NEAR(last.Location.y, c.lastLocation.y, 1);
      if (c.id != igiRotate) {
        EXPECT_NEAR(last.Distance, c.lastDistance, 1);
      }
      EXPECT_NEAR(last.Angle, c.lastAngle, 0.05);
    }

    {
      SCOPED_TRACE("a finger held, then a second one tapping beside it, is a press-and-tap");
      seen.clear();
      PushSdlFinger(window, SDL_FINGERDOWN, 6, 100, 80);
      // A press is a finger held: the second one comes once SDL's clock,
      // which stamps the events, has moved on past the hold.
      const Uint32 pressed = SDL_GetTicks();
      ASSERT_TRUE(PumpUntil([&] { return SDL_GetTicks() - pressed >= 400; }));
      for (const TFingerStep& s : std::vector<TFingerStep>{
               {SDL_FINGERDOWN, 7, 160, 80}, {SDL_FINGERUP, 7, 0, 0}, {SDL_FINGERUP, 6, 0, 0}})
        PushSdlFinger(window, s.type, s.finger, s.x, s.y);
      ASSERT_TRUE(PumpUntil([&] { return !seen.empty(); }));
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(seen[0].GestureID, igiPressAndTap);
      EXPECT_TRUE(seen[0].Flags.Empty());
      EXPECT_NEAR(seen[0].Location.x, 80, 1) << "where the held finger is";
      EXPECT_NEAR(seen[0].Location.y, 60, 1);
      EXPECT_NEAR(seen[0].Distance, 60, 1);
    }

    SCOPED_TRACE("three fingers make no two-finger gesture");
    seen.clear();
    for (const TFingerStep& s : std::vector<TFingerStep>{{SDL_FINGERDOWN, 1, 100, 80},
                                             {SDL_FINGERDOWN, 2, 160, 80},
                                             {SDL_FINGERDOWN, 3, 130, 120},
                                             {SDL_FINGERMOTION, 1, 60, 80},
                                             {SDL_FINGERUP, 3, 0, 0},
                                             {SDL_FINGERUP, 2, 0, 0},
                                             {SDL_FINGERUP, 1, 0, 0},
                                             // then a tap, to know the fingers before were taken
                                             {SDL_FINGERDOWN, 4, 100, 80},
                                             {SDL_FINGERDOWN, 5, 160, 80},
                                             {SDL_FINGERUP, 4, 0, 0},
                                             {SDL_FINGERUP, 5, 0, 0}})
      PushSdlFinger(window, s.type, s.finger, s.x, s.y);
    ASSERT_TRUE(PumpUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen.front().GestureID, igiTwoFingerTap);
  });
}

}  // namespace

// Helpers for the rich edit's dialogs on the virtual display: the screen
// points a person's thread clicks, taken on the GUI thread once a window
// shows, and the colours the screen reports.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <utility>

#include "platform/vcl/Controls.h"
#include "platform/vcl/Graphics.h"
#include "platform/win/WinUser.h"
#include "tests/support/VirtualDisplay.h"

// A colour as the screen reports it: 0xRRGGBB.
inline std::uint32_t ScreenRgb(TColor color) {
  const auto c = static_cast<std::uint32_t>(ColorToRGB(color));
  return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

// N screen points of a window: written by the GUI thread, read by the person's.
template <int N>
struct TScreenSpots {
  std::atomic<int> x[N]{}, y[N]{};
  std::atomic<bool> ready{false};

  void Take(int spot, TControl* c, TPoint at) {
    const TPoint p = c->ClientToScreen(at);
    x[spot] = p.x;
    y[spot] = p.y;
  }
  void Click(TXUser& hand, int spot) { hand.Click(x[spot], y[spot]); }
  // Waits until the points are taken and the window's face shows at spot `face`.
  bool Await(TXUser& hand, int face) {
    for (const TXWait wait; wait.Running() && !ready;)
      std::this_thread::sleep_for(std::chrono::milliseconds(kXWaitStepMs));
    return ready && hand.WaitForPixel(x[face], y[face], ScreenRgb(clBtnFace));
  }

  // Runs `take` on the GUI thread once `window` (a modal dialog about to
  // show) is shown and placed, then marks the points ready.
  void TakeWhenShown(TWinControl* window, std::function<void()> take) {
    constexpr UINT kSpotsTaken = WM_USER + 21;
    auto previous = window->GetWindowProc();
    window->SetWindowProc([this, take = std::move(take), previous](TMessage& m) {
      if (m.Msg == kSpotsTaken) {
        take();
        ready = true;
      }
      previous(m);
    });
    PostMessage(window->GetHandle(), kSpotsTaken, 0, 0);
  }
};

// The headless display back end (a screen in memory, no device) and the
// device-input and pixel-reading calls of HeadlessDisplay.h.
#include "platform/win/HeadlessDisplay.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "platform/gdi/ImageCodecs.h"
#include "platform/gdi/Surface.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Exceptions.h"
#include "platform/win/DisplayBackend.h"
#include "platform/win/WindowInternal.h"

using namespace orv::detail;

namespace {

// Provides a display without a device, input as if from devices, and access to window pixels. The
// back end reports a fixed size and resolution and lets any thread end the GUI thread's wait. The
// Inject functions each fill one RawInput and pass it through Queue, while MouseClick, PressKey
// and TypeText are built from them, so events keep the order of the calls. The pixel functions go
// from a window to its top-level window, make sure that one has a surface, and convert screen
// positions to surface positions.
class THeadlessBackend final : public TDisplayBackend {
 public:
  THeadlessBackend(int width, int height, int dpi) : FSize{width, height}, FDpi(dpi) {}
  const char* Name() const override { return "headless"; }
  SIZE ScreenSize() const override { return FSize; }
  int PixelsPerInch() const override { return FDpi; }
  bool WaitEvents(int timeoutMs) override {
    std::unique_lock<std::mutex> l(FLock);
    auto woken = [this] { return FWoken; };
    bool early;
    if (timeoutMs < 0) {
      // The predicate is tested before sleeping, so a Wake that came before this call ends the
      // wait at once instead of being lost.
      FCond.wait(l, woken);
      early = true;
    } else {
      // On a time-out this yields the flag's value, so false means that no Wake came.
      early = FCond.wait_for(l, std::chrono::milliseconds(timeoutMs), woken);
    }
    // The flag is used up under the lock; several Wake calls before one wait therefore count as
    // one.
    FWoken = false;
    return early;
  }
  void Wake() override {
    {
      // Setting the flag under the lock keeps it from slipping in between a waiter's test and its
      // sleep, where the notification would be missed.
      std::lock_guard<std::mutex> guard(FLock);
      FWoken = true;
    }
    FCond.notify_all();
  }

 private:
  SIZE FSize;
  int FDpi;
  std::mutex FLock;
  std::condition_variable FCond;
  bool FWoken = false;
};

void Queue(RawInput r) {
  // The time is taken when the event is queued, not when the message loop gets to it.
  r.time = GetTickCount();
  QueueRawInput(r);
}

}  // namespace

std::unique_ptr<TDisplayBackend> CreateHeadlessBackend(int width, int height, int dpi) {
  return std::make_unique<THeadlessBackend>(width, height, dpi);
}

void InjectMouseMove(int x, int y) {
  RawInput r;
  r.kind = RawInput::MouseMove;
  r.pt = POINT{x, y};
  Queue(r);
}

void InjectMouseButton(TMouseButtonId button, bool down, int x, int y) {
  RawInput r;
  r.kind = down ? RawInput::ButtonDown : RawInput::ButtonUp;
  r.button = static_cast<int>(button);
  r.pt = POINT{x, y};
  Queue(r);
}

void InjectMouseWheel(int delta, int x, int y, bool horizontal) {
  RawInput r;
  r.kind = horizontal ? RawInput::HWheel : RawInput::Wheel;
  r.delta = delta;
  r.pt = POINT{x, y};
  Queue(r);
}

void InjectGesture(unsigned long id, unsigned long flags, int x, int y, int distance, double angle) {
  RawInput r;
  r.kind = RawInput::Gesture;
  r.gesture = static_cast<DWORD>(id);
  r.gestureFlags = static_cast<DWORD>(flags);
  r.pt = POINT{x, y};
  // delta serves two purposes: wheel units for a wheel event, finger distance for a gesture.
  r.delta = distance;
  r.angle = angle;
  Queue(r);
}

void InjectKey(int vk, bool down) {
  RawInput r;
  r.kind = down ? RawInput::KeyDown : RawInput::KeyUp;
  r.vk = vk & 0xFF;
  Queue(r);
}

void InjectChar(Char ch) {
  RawInput r;
  r.kind = RawInput::CharIn;
  r.ch = ch;
  Queue(r);
}

void InjectComposition(const String& text) {
  RawInput r;
  r.kind = RawInput::Composing;
  r.text = text;
  Queue(r);
}

void InjectCompositionResult(const String& text) {
  RawInput r;
  r.kind = RawInput::Composed;
  r.text = text;
  Queue(r);
}

void MouseClick(int x, int y, TMouseButtonId button) {
  InjectMouseMove(x, y);
  InjectMouseButton(button, true, x, y);
  InjectMouseButton(button, false, x, y);
}

void PressKey(int vk) {
  InjectKey(vk, true);
  InjectKey(vk, false);
}

// Works backwards from character to key: it tries each candidate key without and with Shift until
// KeyToChar gives the wanted character. For 'A' the key 'A' fails unshifted, where it gives 'a',
// and matches with Shift.
void TypeText(const String& text) {
  static const int kKeys[] = {VK_SPACE,    VK_OEM_1,      VK_OEM_PLUS, VK_OEM_COMMA, VK_OEM_MINUS, VK_OEM_PERIOD,
                              VK_OEM_2,    VK_OEM_3,      VK_OEM_4,    VK_OEM_5,     VK_OEM_6,     VK_OEM_7,
                              VK_TAB,      VK_RETURN,     VK_BACK,     VK_ESCAPE};
  for (Char c : text) {
    if (c == u'\n') c = u'\r';
    int vk = 0;
    bool shift = false;
    auto tryKey = [&](int k) {
      for (bool s : {false, true})
        if (KeyToChar(k, s, false, false, true) == c) {
          vk = k;
          shift = s;
          return true;
        }
      return false;
    };
    bool found = false;
    // The codes between '9' and 'A' are skipped, as they are not letter or digit keys.
    for (int k = '0'; k <= 'Z' && !found; ++k) found = (k <= '9' || k >= 'A') && tryKey(k);
    for (int k : kKeys) {
      if (found) break;
      found = tryKey(k);
    }
    if (!found) {
      // No key gives this character, so it goes in as text, without any key press or release.
      InjectChar(c);
      continue;
    }
    // Caps Lock would turn the letters round; the synthetic keys assume it is off.
    if (shift) InjectKey(VK_SHIFT, true);
    PressKey(vk);
    // Shift comes up after every shifted character, so the next one starts from the unshifted
    // state.
    if (shift) InjectKey(VK_SHIFT, false);
  }
}

const TSurface* WindowSurface(HWND wnd) {
  Wnd* w = Lookup(wnd);
  if (!w) return nullptr;
  Wnd* top = TopLevelOf(w);
  EnsureSurface(top);
  // The surface stays the top-level window's property; the caller must not free the pointer or
  // keep it beyond that window's life.
  return top->surface.get();
}

TSurface CaptureWindow(HWND wnd, bool clientOnly) {
  Wnd* w = Lookup(wnd);
  if (!w) throw EInvalidOperation(u"CaptureWindow: invalid window handle");
  Wnd* top = TopLevelOf(w);
  EnsureSurface(top);
  const TSurface& s = *top->surface;
  const POINT so = SurfaceOrigin(top);
  RECT r = clientOnly ? ClientRectScreen(w) : WindowRectScreen(w);
  // Moves the rectangle from screen to surface coordinates: with the surface at (100, 50), a
  // client area starting at (104, 70) is read from (4, 20).
  r = RectOffset(r, -so.x, -so.y);
  // An inverted rectangle gives an empty picture instead of a negative size. Pixels lying outside
  // the surface keep the fill value 0.
  TSurface out(std::max<LONG>(0, r.Width()), std::max<LONG>(0, r.Height()), 0);
  for (int y = 0; y < out.height; ++y) {
    const int sy = r.top + y;
    if (sy < 0 || sy >= s.height) continue;
    for (int x = 0; x < out.width; ++x) {
      const int sx = r.left + x;
      if (sx >= 0 && sx < s.width) out.Row(y)[x] = s.Row(sy)[sx];
    }
  }
  return out;
}

std::uint32_t WindowPixel(HWND wnd, int x, int y) {
  Wnd* w = Lookup(wnd);
  if (!w || x < 0 || y < 0 || x >= w->client.Width() || y >= w->client.Height()) return 0;
  Wnd* top = TopLevelOf(w);
  EnsureSurface(top);
  const POINT so = SurfaceOrigin(top);
  const POINT co = ClientOrigin(w);
  // For a client origin of 110, a surface origin of 100 and x = 5 the column is 15.
  const int sx = co.x - so.x + x;
  const int sy = co.y - so.y + y;
  const TSurface& s = *top->surface;
  // A child may reach beyond its top-level window's surface, so passing the client test above is
  // not enough.
  if (sx < 0 || sy < 0 || sx >= s.width || sy >= s.height) return 0;
  return s.Row(sy)[sx];
}

// Passing false includes the frame. An invalid handle raises EInvalidOperation in CaptureWindow
// before anything is written.
void SaveWindowToPng(HWND wnd, const std::string& path) { SaveSurfaceToPng(CaptureWindow(wnd, false), path); }

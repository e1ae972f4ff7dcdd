/*
 * Backs the window tests: windows of the TestWnd class share one procedure that records a message,
 * offers it to the handler registered for that window, and otherwise falls back to DefWindowProc.
 * The log and the handler map are static so that the free callback can reach them, which is why
 * set-up and tear-down both empty them.
 */
#include "tests/platform/win/WinTestSupport.h"

#include <algorithm>

#include "platform/gdi/Gdi.h"

namespace {
// Logging comes before handling, so an answered message is recorded too, and messages the handler
// sends in turn follow it.
LRESULT CALLBACK_Test(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WinTest::Log().push_back(TLoggedMessage{wnd, msg, wParam, lParam});
  auto& handlers = WinTest::Handlers();
  auto it = handlers.find(wnd);
  if (it != handlers.end()) {
    LRESULT result = 0;
    auto handler = it->second;  // the handler may replace itself
    if (handler(wnd, msg, wParam, lParam, result)) return result;
  }
  return DefWindowProc(wnd, msg, wParam, lParam);
}
}  // namespace

std::vector<TLoggedMessage>& WinTest::Log() {
  static std::vector<TLoggedMessage> log;
  return log;
}

std::map<HWND, WinTest::THandler>& WinTest::Handlers() {
  static std::map<HWND, THandler> handlers;
  return handlers;
}

void WinTest::SetUp() {
  FClockGuard = std::make_unique<TClockGuard>(FClock);
  WNDCLASS wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = CALLBACK_Test;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = u"TestWnd";
  RegisterClass(&wc);
  Log().clear();
  Handlers().clear();
}

void WinTest::TearDown() {
  std::vector<HWND> tops;
  // Handles are gathered first because DestroyWindow changes the window list being enumerated.
  EnumWindows([](HWND h, LPARAM p) -> BOOL {
    reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
    return TRUE;
  }, reinterpret_cast<LPARAM>(&tops));
  for (HWND h : tops) DestroyWindow(h);
  ReleaseCapture();
  ProcessMessages();
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  // Destruction above still calls CALLBACK_Test, so handlers can run after the test body has ended
  // and must not rely on its locals. Both stores are emptied after the windows are gone.
  Handlers().clear();
  Log().clear();
  FClockGuard.reset();
}

HWND WinTest::Top(int x, int y, int w, int h, DWORD style, DWORD exStyle) {
  return CreateWindowEx(exStyle, u"TestWnd", u"top", style, x, y, w, h, nullptr, nullptr, nullptr, nullptr);
}

HWND WinTest::Child(HWND parent, int x, int y, int w, int h, DWORD style, int id, DWORD exStyle) {
  // WS_CHILD is added here, so callers may pass just WS_VISIBLE; the menu argument carries the
  // child id.
  return CreateWindowEx(exStyle, u"TestWnd", u"child", style | WS_CHILD, x, y, w, h, parent,
                        reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, nullptr);
}

std::vector<TLoggedMessage> WinTest::Logged(UINT msg, HWND wnd) const {
  std::vector<TLoggedMessage> out;
  for (auto& m : Log())
    if (m.msg == msg && (!wnd || m.wnd == wnd)) out.push_back(m);
  return out;
}

std::vector<UINT> WinTest::Sequence(HWND wnd, const std::vector<UINT>& interesting) const {
  std::vector<UINT> out;
  for (auto& m : Log())
    if ((!wnd || m.wnd == wnd) && std::find(interesting.begin(), interesting.end(), m.msg) != interesting.end())
      out.push_back(m.msg);
  return out;
}

// A fixture for window tests: a recording window class, a manual clock, and
// clean-up of the windows a test leaves behind.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/rtl/Clock.h"
#include "platform/win/HeadlessDisplay.h"
#include "platform/win/WinUser.h"

struct TLoggedMessage {
  HWND wnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

class WinTest : public ::testing::Test {
 public:
  // Messages every window of the test class received, in order.
  static std::vector<TLoggedMessage>& Log();
  // A handler for one window: return true when it answered (result in `result`).
  using THandler = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT& result)>;
  static std::map<HWND, THandler>& Handlers();

 protected:
  void SetUp() override;
  void TearDown() override;

  // A window of the recording class ("TestWnd", CS_DBLCLKS, white background).
  HWND Top(int x, int y, int w, int h, DWORD style = WS_POPUP | WS_VISIBLE, DWORD exStyle = 0);
  HWND Child(HWND parent, int x, int y, int w, int h, DWORD style = WS_CHILD | WS_VISIBLE, int id = 0,
             DWORD exStyle = 0);
  void On(HWND wnd, THandler handler) { Handlers()[wnd] = std::move(handler); }
  // Messages of the log with this number (for one window or all).
  std::vector<TLoggedMessage> Logged(UINT msg, HWND wnd = nullptr) const;
  // The message numbers one window received, in order, limited to `interesting`.
  std::vector<UINT> Sequence(HWND wnd, const std::vector<UINT>& interesting) const;
  void Pump() { ProcessMessages(); }

  TManualClock FClock{45000.0, 100000};
  std::unique_ptr<TClockGuard> FClockGuard;
};

constexpr UINT kColorRed = 0xFFFF0000u;
constexpr UINT kColorWhite = 0xFFFFFFFFu;

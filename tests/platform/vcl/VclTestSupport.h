// Helpers for tests of the control framework: a manual clock, small
// controls that record what happens to them, and a shown form to put them on.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Clock.h"
#include "platform/vcl/Controls.h"
#include "platform/rtl/DateUtils.h"
#include "platform/vcl/Forms.h"
#include "platform/win/CommCtrl.h"
#include "platform/win/HeadlessDisplay.h"
#include "platform/win/WinUser.h"

// A windowless control that fills itself with one colour and records events.
class TSwatch : public TGraphicControl {
 public:
  explicit TSwatch(TComponent* AOwner, TColor Fill = clRed) : TGraphicControl(AOwner), fill(Fill) {
    SetBounds(0, 0, 40, 20);
  }
  TColor fill;
  int paints = 0;
  std::vector<std::string> log;
  // The accelerator this control answers to in CM_DIALOGCHAR.
  String accel;

 protected:
  void Paint() override {
    ++paints;
    GetCanvas()->GetBrush()->SetColor(fill);
    GetCanvas()->FillRect(GetClientRect());
  }
  void Dispatch(TMessage& M) override {
    if (M.Msg == CM_DIALOGCHAR && !accel.empty() && IsAccel(static_cast<WORD>(M.WParam), accel)) {
      log.push_back("accel");
      M.Result = 1;
      return;
    }
    TGraphicControl::Dispatch(M);
  }
};

// A focusable windowed control that records focus and keys.
class TBox : public TCustomControl {
 public:
  explicit TBox(TComponent* AOwner, TColor Fill = clWhite) : TCustomControl(AOwner), fill(Fill) {
    SetTabStop(true);
    SetBounds(0, 0, 50, 20);
    FControlStyle.Include(csAcceptsControls);
  }
  TColor fill;
  // What WM_GETDLGCODE answers.
  LRESULT dlgCode = 0;
  // Answers CM_DIALOGKEY for this key (a default or cancel button).
  WORD dialogKey = 0;
  std::vector<std::string>* journal = nullptr;
  std::string tag;

 protected:
  void Paint() override {
    GetCanvas()->GetBrush()->SetColor(fill);
    GetCanvas()->FillRect(GetClientRect());
  }
  void Dispatch(TMessage& M) override {
    if (M.Msg == WM_GETDLGCODE) {
      M.Result = dlgCode;
      return;
    }
    if (M.Msg == CM_DIALOGKEY && dialogKey && M.WParam == dialogKey) {
      if (journal) journal->push_back(tag + ".dialogkey");
      M.Result = 1;
      return;
    }
    TCustomControl::Dispatch(M);
  }
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override {
    SetFocus();
    TCustomControl::MouseDown(Button, Shift, X, Y);
  }
};

// A new control of class T, owned by and placed on `parent`.
template <typename T>
T* PutOn(TWinControl* parent, int x, int y, int w, int h) {
  auto* control = new T(parent);
  control->SetParent(parent);
  control->SetBounds(x, y, w, h);
  return control;
}

class VclTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FClockGuard = std::make_unique<TClockGuard>(FClock);
    SetModalAnswerer(nullptr);
    for (int key : {VK_SHIFT, VK_CONTROL, VK_MENU}) InjectKey(key, false);
    InjectMouseMove(1200, 1000);
    Pump();
  }
  void TearDown() override {
    FForms.clear();
    SetModalAnswerer(nullptr);
    if (Screen) Screen->SetCursor(crDefault);
    Pump();
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    FClockGuard.reset();
  }
  // A shown form with its client area at (100, 100) of the screen, 300 x 200.
  TForm* ShownForm() {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(100, 100, 300, 200);
    form->SetColor(clBlue);
    form->Show();
    Pump();
    FForms.push_back(std::move(form));
    return FForms.back().get();
  }
  TForm* NewForm() {
    FForms.push_back(std::make_unique<TForm>(nullptr));
    return FForms.back().get();
  }
  void Pump() { ProcessMessages(); }
  // Screen coordinates of a client point of a control.
  static TPoint At(TControl* c, int x, int y) { return c->ClientToScreen(TPoint{x, y}); }
  static void Click(TControl* c, int x, int y, TMouseButtonId b = TMouseButtonId::Left) {
    const TPoint p = At(c, x, y);
    MouseClick(p.x, p.y, b);
  }

  TManualClock FClock{45000.0, 100000};
  std::unique_ptr<TClockGuard> FClockGuard;
  std::vector<std::unique_ptr<TForm>> FForms;
};

constexpr std::uint32_t kRed = 0xFFFF0000u;
constexpr std::uint32_t kBlue = 0xFF0000FFu;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

// The client point of a day a month calendar window shows, found by its hit
// test; {-1, -1} when it shows none.
inline TPoint CalendarDayPoint(HWND calendar, TDateTime day) {
  WORD y, m, d;
  DecodeDate(day, y, m, d);
  RECT client;
  GetClientRect(calendar, &client);
  for (int py = client.top; py < client.bottom; py += 2)
    for (int px = client.left; px < client.right; px += 2) {
      MCHITTESTINFO info{};
      info.cbSize = sizeof info;
      info.pt = POINT{px, py};
      SendMessage(calendar, MCM_HITTEST, 0, reinterpret_cast<LPARAM>(&info));
      if (info.uHit == MCHT_CALENDARDATE && info.st.wYear == y && info.st.wMonth == m && info.st.wDay == d)
        return TPoint{px + 3, py + 2};
    }
  return TPoint{-1, -1};
}

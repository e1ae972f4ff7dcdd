// A fixture for control tests: a manual clock, a shown form to put controls
// on, clicks at control coordinates and pixels of a control.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "platform/rtl/Clock.h"
#include "platform/vcl/Forms.h"
#include "platform/win/HeadlessDisplay.h"

class ControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FClockGuard = std::make_unique<TClockGuard>(FClock);
    FForm = CreateComponent<TForm>(Application);
    FForm->SetBounds(100, 100, 400, 300);
    FForm->Show();
    Pump();
  }
  void TearDown() override {
    SetModalAnswerer(nullptr);
    delete FForm;
    Pump();
    FClockGuard.reset();
  }

  template <typename T>
  T* Make() {
    T* control = CreateComponent<T>(FForm);
    control->SetParent(FForm);
    return control;
  }
  void Pump() { ProcessMessages(); }
  void Click(TControl* control, int x, int y) {
    const TPoint p = control->ClientToScreen(TPoint{x, y});
    MouseClick(p.x, p.y);
    Pump();
    // Far enough apart that two clicks never make a double click.
    FClock.Advance(1000);
  }
  void DblClick(TControl* control, int x, int y) {
    const TPoint p = control->ClientToScreen(TPoint{x, y});
    MouseClick(p.x, p.y);
    MouseClick(p.x, p.y);
    Pump();
    FClock.Advance(1000);
  }
  std::uint32_t Pixel(TControl* control, int x, int y) {
    Pump();
    const TPoint p = control->ClientToScreen(TPoint{x, y});
    const TPoint f = FForm->ClientToScreen(TPoint{0, 0});
    return WindowPixel(FForm->GetHandle(), p.x - f.x, p.y - f.y);
  }

  // A colour as WindowPixel reports it: 0xAARRGGBB.
  static std::uint32_t Argb(TColor color) {
    const auto rgb = static_cast<std::uint32_t>(ColorToRGB(color));
    return 0xFF000000u | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
  }

  TManualClock FClock{45000.0, 100000};
  std::unique_ptr<TClockGuard> FClockGuard;
  TForm* FForm = nullptr;
};

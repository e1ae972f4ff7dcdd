// The Metro progress bar.
#include "sky/visual/SkyMetroProgressBar.h"

#include <algorithm>
#include <cmath>

#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/UnitRegistry.h"

namespace {
constexpr TColor kMetroBlue = 0xF2BC00;  // red 0, green 188, blue 242
constexpr int kDefaultWidth = 128;
constexpr int kDefaultHeight = 8;
}  // namespace

ORV_COMPONENT_IMPL_PUBLISHED(TSkyMetroProgressBar, TGraphicControl) {
  p.Int("Color", &TSkyMetroProgressBar::GetColor, &TSkyMetroProgressBar::SetColor, kMetroBlue, TypeInfoColor())
      .Int("Max", &TSkyMetroProgressBar::GetMax, &TSkyMetroProgressBar::SetMax, 100)
      .Int("Min", &TSkyMetroProgressBar::GetMin, &TSkyMetroProgressBar::SetMin, 0)
      .Int("Position", &TSkyMetroProgressBar::GetPosition, &TSkyMetroProgressBar::SetPosition, 50);
}
// Form data creates it by its class name.
ORV_UNIT(TSkyMetroProgressBarClass, UnitLevel::SkyVisual, 5, [] { RegisterClass(TSkyMetroProgressBar::StaticClass()); },
         [] { UnRegisterClass(TSkyMetroProgressBar::StaticClass()); });

TSkyMetroProgressBar::TSkyMetroProgressBar(TComponent* AOwner) : TGraphicControl(AOwner), FColor(kMetroBlue) {
  SetBounds(GetLeft(), GetTop(), kDefaultWidth, kDefaultHeight);
}

long TSkyMetroProgressBar::QueryInterface(const TGUID& iid, void** obj) {
  if (ORV_QUERY_INTERFACES(iid, obj, ISKYColorTones)) return S_OK;
  return TGraphicControl::QueryInterface(iid, obj);
}

void TSkyMetroProgressBar::SetColor(TColor Value) {
  if (FColor == Value) return;
  FColor = Value;
  Invalidate();
}

void TSkyMetroProgressBar::SetMin(int Value) {
  if (FMin == Value) return;
  FMin = Value;
  Invalidate();
}

void TSkyMetroProgressBar::SetMax(int Value) {
  if (FMax == Value) return;
  FMax = Value;
  Invalidate();
}

void TSkyMetroProgressBar::SetPosition(int Value) {
  if (FPosition == Value) return;
  FPosition = Value;
  Invalidate();
}

void TSkyMetroProgressBar::SetColorTones(TColorTones ATones) {
  if (FColor == ATones.Selected.BrushColor) return;
  FColor = ATones.Selected.BrushColor;
  Invalidate();
}

TRect TSkyMetroProgressBar::BarRect() const {
  const double span = static_cast<double>(FMax) - FMin;
  // An empty range shows full once the position reaches its end.
  const double share = span > 0 ? std::clamp((static_cast<double>(FPosition) - FMin) / span, 0.0, 1.0)
                                 : (FPosition >= FMax ? 1.0 : 0.0);
  const int W = GetWidth(), H = GetHeight();
  // A bar taller than wide (or square) fills downwards from the top.
  if (H < W) return TRect{0, 0, static_cast<int>(std::nearbyint(share * W)), H};
  return TRect{0, 0, W, static_cast<int>(std::nearbyint(share * H))};
}

void TSkyMetroProgressBar::Paint() {
  TCanvas* canvas = GetCanvas();
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(FColor);
  canvas->GetPen()->SetStyle(psSolid);
  canvas->GetPen()->SetColor(FColor);
  canvas->GetPen()->SetWidth(1);
  const TRect bar = BarRect();
  if (bar.right > bar.left && bar.bottom > bar.top) canvas->Rectangle(bar);
  // The track: one line along the whole bottom row (a line leaves out its
  // end point, so it ends one past the last pixel).
  canvas->MoveTo(0, GetHeight() - 1);
  canvas->LineTo(GetWidth(), GetHeight() - 1);
}

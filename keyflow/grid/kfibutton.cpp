// The indicator button, and the grid's small services around it: the
// indicator colour, title buttons and the children stored with the grid.
#include "keyflow/grid/kfibutton.h"

#include "keyflow/grid/kfdbgrid.h"

#include <algorithm>

#include "platform/classes/ClassRegistry.h"
#include "platform/rtl/UnitRegistry.h"

ORV_COMPONENT_IMPL(TkfIButton, TSpeedButton)
// Form data creates it by its class name: a grid writes its indicator
// button as its child.
ORV_UNIT(TkfIButtonClass, UnitLevel::KeyflowGrid, 6, [] { RegisterClass(TkfIButton::StaticClass()); },
         [] { UnRegisterClass(TkfIButton::StaticClass()); });

namespace {

// The indicator column is one pixel narrower than the button, whose right
// edge overlaps the column line.
constexpr int kButtonOverlap = 1;
constexpr TColor kYellowIcon = static_cast<TColor>(0x00FFFF);
constexpr TColor kBlackIcon = static_cast<TColor>(0);

}  // namespace

void TkfIButton::Loaded() {
  TSpeedButton::Loaded();
  if (auto* grid = dynamic_cast<TkfCustomDBGrid*>(GetParent())) {
    grid->FIndicatorButton = this;
    grid->FIndicatorWidth = GetWidth() - kButtonOverlap;
  }
}

void TkfIButton::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  const bool resized = AWidth != GetWidth() || AHeight != GetHeight();
  // The corner is the furthest the button goes right or down.
  ALeft = std::min(ALeft, 0);
  ATop = std::min(ATop, 0);
  auto* grid = dynamic_cast<TkfCustomDBGrid*>(GetParent());
  if (grid && grid->UseRightToLeftAlignment()) ALeft = grid->GetClientWidth() - AWidth + 1;
  TSpeedButton::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (!GetParent() || !resized || ComponentState().Contains(csLoading)) return;
  if (grid) {
    grid->FIndicatorWidth = GetWidth() - kButtonOverlap;
    grid->LayoutChanged();
  }
}

void TkfCustomDBGrid::SetIndicatorButton(TkfIButton* Value) {
  if (Value == FIndicatorButton) return;
  FIndicatorButton = Value;
  if (!Value) return;
  Value->FreeNotification(this);
  if (Value->GetParent() == this) {
    FIndicatorWidth = Value->GetWidth() - kButtonOverlap;
    if (!ComponentState().Contains(csLoading)) LayoutChanged();
  }
}

void TkfCustomDBGrid::SetIndicatorColor(TIndicatorColorType Value) {
  FIndicatorColor = Value;
  switch (Value) {
    case icYellow: SetIndicatorIconColor(kYellowIcon); break;
    case icBlack: SetIndicatorIconColor(kBlackIcon); break;
  }
}

// Of the grid's children only the indicator button is stored with it; a
// button placed elsewhere is stored by its own parent.
void TkfCustomDBGrid::GetChildren(const TGetChildProc& Proc, TComponent* Root) {
  if (FIndicatorButton && FIndicatorButton->GetParent() == this && FIndicatorButton->Owner() == Root)
    Proc(FIndicatorButton);
}

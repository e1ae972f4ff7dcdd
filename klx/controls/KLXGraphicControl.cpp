// The windowless control with a bevel.
#include "klx/controls/KLXGraphicControl.h"

#include "klx/controls/KLXBevel.h"
#include "klx/controls/KLXControl.h"

// Owns a bevel and draws it as the control's frame; a change inside the bevel arrives through its
// change handler, a newly assigned one is announced by a message.
ORV_COMPONENT_IMPL(TKLXGraphicControl, TKLXBaseGraphicControl)

TKLXGraphicControl::TKLXGraphicControl(TComponent* AOwner)
    : TKLXBaseGraphicControl(AOwner), FBevel(std::make_unique<TKLXBevel>(nullptr)) {
  FBevel->SetOnChange([this](TObject* sender) { ObjectChange(sender); });
}

// The handler captures this, so it is detached before the members are destroyed.
TKLXGraphicControl::~TKLXGraphicControl() { FBevel->SetOnChange(nullptr); }

void TKLXGraphicControl::SetBevel(TKLXBevel* Value) {
  FBevel->Assign(Value);
  Perform(CM_KLXBEVELCHANGED, 0, 0);
}

int TKLXGraphicControl::BevelExt() const { return FBevel->GetBevelExtend(); }

void TKLXGraphicControl::Paint() {
  if (ComponentState().Contains(csLoading)) return;
  // The base painting runs only for a blank control whose bevel takes no width.
  if (!IsBlank() || BevelExt() != 0)
    FBevel->PaintBevel(GetCanvas(), GetClientRect(), GetTransparent());
  else
    TKLXBaseGraphicControl::Paint();
}

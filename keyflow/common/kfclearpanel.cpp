/*
 * Keeps a see-through panel in step with the parent behind it. Erasing is skipped and painting
 * stops at the frame, so old pixels go only when the parent repaints; moving or re-aligning the
 * panel therefore ends in Invalidate, which marks the parent's area and then each child.
 * FTransparent holds the setting, while the drawing code asks IsTransparent.
 */
#include "keyflow/common/kfclearpanel.h"

#include "platform/win/Messages.h"
#include "platform/win/WinUser.h"

ORV_COMPONENT_IMPL_PUBLISHED(TkfCustomTransparentPanel, TCustomPanel) {
  p.Bool("Transparent", &TkfCustomTransparentPanel::GetTransparent, &TkfCustomTransparentPanel::SetTransparent,
         false);
}

TkfCustomTransparentPanel::TkfCustomTransparentPanel(TComponent* AOwner) : TCustomPanel(AOwner) {
  FControlStyle.Exclude(csSetCaption);
  SetBevelOuter(bvRaised);
}

bool TkfCustomTransparentPanel::IsTransparent() {
  return FTransparent && !ComponentState().Contains(csDesigning);
}

void TkfCustomTransparentPanel::SetTransparent(bool Value) {
  if (FTransparent == Value) return;
  FTransparent = Value;
  if (Value)
    FControlStyle.Exclude(csOpaque);
  else
    FControlStyle.Include(csOpaque);
  if (!ComponentState().Contains(csLoading) && HandleAllocated()) Invalidate();
}

void TkfCustomTransparentPanel::CreateParams(TCreateParams& Params) {
  TCustomPanel::CreateParams(Params);
  if (IsTransparent()) Params.ExStyle |= WS_EX_TRANSPARENT;
}

void TkfCustomTransparentPanel::Invalidate() {
  TWinControl* parent = GetParent();
  if (!IsTransparent() || !parent || !parent->HandleAllocated()) {
    TCustomPanel::Invalidate();
    return;
  }
  // What shows through lies in the parent: it repaints there first.
  const TRect r = GetBoundsRect();
  // The bounds are in the parent's client coordinates, as this call needs; TRUE has the parent
  // erase the area too.
  InvalidateRect(parent->GetHandle(), &r, TRUE);
  for (int i = 0; i < ControlCount(); ++i) Controls(i)->Invalidate();
}

void TkfCustomTransparentPanel::AlignControls(TControl* AControl, TRect& Rect) {
  TCustomPanel::AlignControls(AControl, Rect);
  if (IsTransparent()) Invalidate();
}

void TkfCustomTransparentPanel::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case WM_ERASEBKGND:
      if (IsTransparent()) {
        // A nonzero result reports the background as erased, which leaves the parent's pixels in
        // place.
        M.Result = 1;
        return;
      }
      break;
    case WM_MOVE:
      // The base class handles the move first, so Invalidate works with the new position.
      TCustomPanel::Dispatch(M);
      if (IsTransparent()) Invalidate();
      return;
    default: break;
  }
  TCustomPanel::Dispatch(M);
}

void TkfCustomTransparentPanel::Paint() {
  if (!IsTransparent()) {
    TCustomPanel::Paint();
    return;
  }
  // Only the frame: bevels and the border width in the panel's colour; no
  // background and no caption.
  TCanvas* canvas = GetCanvas();
  TRect r = GetClientRect();
  auto bevel = [&](TBevelCut cut) {
    if (cut == bvNone) return;
    const bool lowered = cut == bvLowered;
    Frame3D(canvas, r, lowered ? clBtnShadow : clBtnHighlight, lowered ? clBtnHighlight : clBtnShadow,
            GetBevelWidth());
  };
  bevel(GetBevelOuter());
  // Each Frame3D call shrinks r by the width it drew, so outer bevel, border and inner bevel nest
  // in this order.
  Frame3D(canvas, r, GetColor(), GetColor(), GetBorderWidth());
  bevel(GetBevelInner());
}

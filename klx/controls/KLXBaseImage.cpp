// The image control base.
#include "klx/controls/KLXBaseImage.h"

#include "platform/classes/TypInfo.h"

// Gives the image control base its style names and two settings that repaint only when their value
// really changes.
ORV_ENUM_TYPEINFO(TKLXBitmapStyle, u"sbNone", u"sbAutosize", u"sbCenter", u"sbStretch", u"sbTile", u"sbKeepAspRatio",
                  u"sbKeepWidth", u"sbKeepHeight")

ORV_COMPONENT_IMPL(TKLXBaseImage, TKLXGraphicControl)

TKLXBaseImage::TKLXBaseImage(TComponent* AOwner) : TKLXGraphicControl(AOwner) {
  // The style set is read, extended and written back, which keeps the flags inherited from the
  // base class.
  TControlStyle style = GetControlStyle();
  style.Include(csReplicatable);
  SetControlStyle(style);
}

void TKLXBaseImage::SetQuickDraw(bool Value) {
  if (Value == FQuickDraw) return;
  FQuickDraw = Value;
  RedrawNow();
}

void TKLXBaseImage::SetStyle(TKLXBitmapStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  RedrawNow();
}

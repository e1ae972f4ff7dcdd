// The transparency setting of the image controls.
#include "klx/controls/KLXTransparent.h"

#include "platform/classes/TypInfo.h"

// Publishes a colour and a transparency mode, and reports edits through Change. The setters stay
// silent when the value is already the current one.
ORV_ENUM_TYPEINFO(TKLXTransparentMode, u"tpNone", u"tpRestoreBack", u"tpTransparentColor", u"tpRBTranspColor")

ORV_CLASS_IMPL_PUBLISHED_AS(TKLXTransparent, TKLXObject, &orv::detail::ConstructKLXObject<TKLXTransparent>) {
  p.Int("Color", &TKLXTransparent::GetColor, &TKLXTransparent::SetColor, clBtnFace, TypeInfoColor())
      .Enum("Mode", &TKLXTransparent::GetMode, &TKLXTransparent::SetMode, tpNone);
}

void TKLXTransparent::Assign(const TPersistent* Source) {
  if (const auto* other = dynamic_cast<const TKLXTransparent*>(Source)) {
    // The fields are written directly rather than through the setters, so copying the pair raises
    // one Change, even when nothing differs.
    FColor = other->FColor;
    FStyle = other->FStyle;
    Change();
    return;
  }
  TKLXObject::Assign(Source);
}

void TKLXTransparent::SetColor(TColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  Change();
}

void TKLXTransparent::SetMode(TKLXTransparentMode Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Change();
}

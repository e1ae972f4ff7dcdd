// TKLXFxCaption.
#include "klx/core/KLXFXCaption.h"

#include "klx/core/KLXGraphInternal.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/SysUtilsConvert.h"

using klx::detail::StoreChanged;

// Gives a caption a rotation angle and a text origin, and classifies captions for drawing. SetPos
// announces a changed coordinate, while SetPosXY wraps two such calls in an update so that storing
// a measured origin stays silent. KLXCaptionMode decides by class, angle and tracing.
ORV_CLASS_IMPL_PUBLISHED_AS(TKLXFxCaption, TKLX3DCaption, &orv::detail::ConstructKLXObject<TKLXFxCaption>) {
  p.Int("Angle", &TKLXFxCaption::GetAngle, &TKLXFxCaption::SetAngle, 0)
      .Int("PosX", &TKLXFxCaption::GetPosX, &TKLXFxCaption::SetPosX, 0)
      .Int("PosY", &TKLXFxCaption::GetPosY, &TKLXFxCaption::SetPosY, 0);
}

namespace {
constexpr int kFullTurn = 360;
}

TKLXFxCaption::TKLXFxCaption(TPersistent*) : TKLX3DCaption(nullptr) {}

void TKLXFxCaption::Assign(const TPersistent* Source) {
  const auto* source = dynamic_cast<const TKLXFxCaption*>(Source);
  if (source == nullptr) {
    TKLX3DCaption::Assign(Source);
    return;
  }
  if (source == this) return;
  // The fields are copied directly rather than through the setters, so the single Change below
  // covers them all.
  CopyCaption(*source);
  FPosX = source->FPosX;
  FPosY = source->FPosY;
  FAngle = source->FAngle;
  Change();
}

String TKLXFxCaption::GetSetStr() const {
  String text = TKLX3DCaption::GetSetStr();
  if (FAngle == 0) return text;
  // Removes the closing brace so that the angle goes inside it; the inherited text must therefore
  // end in one.
  text.pop_back();
  return text + u", rot: " + IntToStr(FAngle) + u"°}";
}

void TKLXFxCaption::SetAngle(TKLXAngle Value) {
  if (Value == FAngle) return;
  FAngle = Value == kFullTurn ? 0 : Value;
  Change();
}

void TKLXFxCaption::SetPos(int Index, WORD Value) {
  WORD& pos = Index == 0 ? FPosX : FPosY;
  if (StoreChanged(pos, Value)) Change();
}

void TKLXFxCaption::SetPosXY(WORD X, WORD Y) {
  BeginUpdate();
  SetPos(0, X);
  SetPos(1, Y);
  EndUpdate(false);
}

int KLXCaptionMode(const TKLX3DCaption* Caption) {
  const auto* fx = dynamic_cast<const TKLXFxCaption*>(Caption);
  // A null Caption fails the cast too and gives 0.
  if (fx == nullptr) return 0;
  return fx->GetAngle() == 0 && fx->GetTracing() == 0 ? 1 : 2;
}

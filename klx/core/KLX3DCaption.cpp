// TKLX3DCaption.
#include "klx/core/KLX3DCaption.h"

#include "klx/core/KLXGraphInternal.h"
#include "platform/classes/TypInfo.h"
#include "platform/vcl/Graphics.h"

using klx::detail::StoreChanged;

// Holds the settings of a caption's 3-D effect and works out how far that effect reaches. Each
// property setter hands its field to StoreChanged and calls Change only when that returns true;
// the two depths share one indexed setter, as do the two colours. Assign copies through
// CopyCaption and announces once.
ORV_CLASS_IMPL_PUBLISHED_AS(TKLX3DCaption, TKLXObject, &orv::detail::ConstructKLXObject<TKLX3DCaption>) {
  p.Enum("DisabledStyle", &TKLX3DCaption::GetDisabledStyle, &TKLX3DCaption::SetDisabledStyle, dsAuto)
      .Int("LightDepth", &TKLX3DCaption::GetLightDepth, &TKLX3DCaption::SetLightDepth, 1)
      .Int("ShadowDepth", &TKLX3DCaption::GetShadowDepth, &TKLX3DCaption::SetShadowDepth, 1)
      .Int("LightColor", &TKLX3DCaption::GetLightColor, &TKLX3DCaption::SetLightColor, clBtnHighlight,
           TypeInfoColor())
      .Int("ShadowColor", &TKLX3DCaption::GetShadowColor, &TKLX3DCaption::SetShadowColor, clBtnShadow,
           TypeInfoColor())
      .Enum("Style", &TKLX3DCaption::GetStyle, &TKLX3DCaption::SetStyle, tdNone)
      .Enum("Orientation", &TKLX3DCaption::GetOrientation, &TKLX3DCaption::SetOrientation, toTopLeft)
      .Int("Tracing", &TKLX3DCaption::GetTracing, &TKLX3DCaption::SetTracing, 0);
}

TKLX3DCaption::TKLX3DCaption(TPersistent* AOwner)
    : TKLXObject(AOwner), FLightColor(clBtnHighlight), FShadowColor(clBtnShadow) {}

void TKLX3DCaption::Assign(const TPersistent* Source) {
  // A null Source fails the cast as well, so it goes to the base class together with objects of
  // other types.
  const auto* source = dynamic_cast<const TKLX3DCaption*>(Source);
  if (source == nullptr) {
    TKLXObject::Assign(Source);
    return;
  }
  // Assigning a caption to itself raises no Change; any other caption does, even one with equal
  // values.
  if (source == this) return;
  CopyCaption(*source);
  Change();
}

void TKLX3DCaption::CopyCaption(const TKLX3DCaption& Source) {
  FDisabledStyle = Source.FDisabledStyle;
  FLightDepth = Source.FLightDepth;
  FShadowDepth = Source.FShadowDepth;
  FLightColor = Source.FLightColor;
  FShadowColor = Source.FShadowColor;
  FStyle = Source.FStyle;
  FTracing = Source.FTracing;
}

String TKLX3DCaption::GetSetStr() const {
  const String name = GetEnumName(TypeInfoOf<TKLXThreeDStyle>(), FStyle);
  // Cutting the first two characters drops the prefix, so tdRaised gives {Raised}.
  return u"{" + name.substr(2) + u"}";
}

void TKLX3DCaption::SetDisabledStyle(TKLXDisabledStyle Value) {
  if (StoreChanged(FDisabledStyle, Value)) Change();
}

void TKLX3DCaption::SetDepth(int Index, BYTE Value) {
  // Any index but 0 selects the shadow depth. The reference makes StoreChanged work on the chosen
  // field itself.
  BYTE& depth = Index == 0 ? FLightDepth : FShadowDepth;
  if (StoreChanged(depth, Value)) Change();
}

void TKLX3DCaption::SetColor(int Index, TColor Value) {
  TColor& color = Index == 0 ? FLightColor : FShadowColor;
  if (StoreChanged(color, Value)) Change();
}

void TKLX3DCaption::SetStyle(TKLXThreeDStyle Value) {
  if (StoreChanged(FStyle, Value)) Change();
}

void TKLX3DCaption::SetOrientation(TKLXThreeDOrientation Value) {
  if (StoreChanged(FOrientation, Value)) Change();
}

void TKLX3DCaption::SetTracing(Integer Value) {
  if (StoreChanged(FTracing, Value)) Change();
}

int TKLX3DCaption::EffectDepth() const {
  switch (FStyle) {
    case tdSunken: case tdRaised: return FLightDepth;
    case tdSunkenShadow: case tdRaisedShadow: case tdPColorSunken: case tdPColorRaised:
      // The bytes are added as int, so the sum cannot wrap: 200 and 100 give 300.
      return FLightDepth + FShadowDepth;
    case tdShadow: case tdOutline: case tdExtrude: case tdExtrudeEnh: return FShadowDepth;
    case tdNone: return 0;
  }
  // Reached only by a value the switch does not list, which counts as no effect.
  return 0;
}

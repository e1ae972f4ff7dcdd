// TKLX3DCaption: the 3-D effect of a caption (sunken, raised, shadowed,
// outlined or extruded), its two colours and depths, the direction of the
// extrusion, the look of disabled text and extra spacing between characters.
#pragma once
#include "klx/core/KLXGraph.h"
#include "klx/core/KLXObject.h"

class TKLX3DCaption : public TKLXObject {
  ORV_CLASS(TKLX3DCaption, TKLXObject)

 public:
  explicit TKLX3DCaption(TPersistent* AOwner);

  void Assign(const TPersistent* Source) override;
  // "{" + the style's name without "td" + "}".
  String GetSetStr() const override;

  TKLXDisabledStyle GetDisabledStyle() const { return FDisabledStyle; }
  void SetDisabledStyle(TKLXDisabledStyle Value);
  BYTE GetLightDepth() const { return FLightDepth; }
  void SetLightDepth(BYTE Value) { SetDepth(0, Value); }
  BYTE GetShadowDepth() const { return FShadowDepth; }
  void SetShadowDepth(BYTE Value) { SetDepth(1, Value); }
  // Index 0 the light depth, 1 the shadow depth.
  void SetDepth(int Index, BYTE Value);
  TColor GetLightColor() const { return FLightColor; }
  void SetLightColor(TColor Value) { SetColor(0, Value); }
  TColor GetShadowColor() const { return FShadowColor; }
  void SetShadowColor(TColor Value) { SetColor(1, Value); }
  // Index 0 the light colour, 1 the shadow colour.
  void SetColor(int Index, TColor Value);
  TKLXThreeDStyle GetStyle() const { return FStyle; }
  void SetStyle(TKLXThreeDStyle Value);
  TKLXThreeDOrientation GetOrientation() const { return FOrientation; }
  void SetOrientation(TKLXThreeDOrientation Value);
  // Extra pixels between characters; 0 is none.
  Integer GetTracing() const { return FTracing; }
  void SetTracing(Integer Value);

  // How far the effect reaches beyond the text (measuring and the extra lines of the passes).
  int EffectDepth() const;

 protected:
  // Copies what Assign copies (all but the orientation), without announcing it.
  void CopyCaption(const TKLX3DCaption& Source);

  TKLXDisabledStyle FDisabledStyle = dsAuto;
  BYTE FLightDepth = 1;
  BYTE FShadowDepth = 1;
  TColor FLightColor;
  TColor FShadowColor;
  TKLXThreeDStyle FStyle = tdNone;
  TKLXThreeDOrientation FOrientation = toTopLeft;
  Integer FTracing = 0;
};

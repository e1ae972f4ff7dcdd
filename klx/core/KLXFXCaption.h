// TKLXFxCaption: a 3-D caption that can be rotated; measuring a rotated or
// spaced caption stores the text origin in it for drawing.
#pragma once
#include "klx/core/KLX3DCaption.h"

class TKLXFxCaption : public TKLX3DCaption {
  ORV_CLASS(TKLXFxCaption, TKLX3DCaption)

 public:
  // Made without owner, whatever is passed.
  explicit TKLXFxCaption(TPersistent* AOwner);

  void Assign(const TPersistent* Source) override;
  // The 3-D text, with the angle when it is not 0: "{Sunken, rot: 45°}".
  String GetSetStr() const override;

  // Degrees counter-clockwise, 0..360; 360 is stored as 0.
  TKLXAngle GetAngle() const { return FAngle; }
  void SetAngle(TKLXAngle Value);
  WORD GetPosX() const { return FPosX; }
  void SetPosX(WORD Value) { SetPos(0, Value); }
  WORD GetPosY() const { return FPosY; }
  void SetPosY(WORD Value) { SetPos(1, Value); }
  // Index 0 PosX, 1 PosY; a changed value is announced.
  void SetPos(int Index, WORD Value);
  // Both at once, without announcing a change.
  void SetPosXY(WORD X, WORD Y);

 private:
  TKLXAngle FAngle = 0;
  WORD FPosX = 0;
  WORD FPosY = 0;
};

// The caption mode of a caption object: 0 none or plain 3-D, 1 unrotated and
// unspaced effect caption, 2 rotated or spaced effect caption.
int KLXCaptionMode(const TKLX3DCaption* Caption);

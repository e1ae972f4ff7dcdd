// TSkyMetroProgressBar: a flat progress bar in the Metro look, a coloured
// bar over a one-pixel track line, coloured from a SKY tone set.
#pragma once
#include "platform/vcl/Controls.h"
#include "sky/visual/SkyStyle.h"

class TSkyMetroProgressBar : public TGraphicControl, public ISKYColorTones {
  ORV_CLASS(TSkyMetroProgressBar, TGraphicControl)

 public:
  explicit TSkyMetroProgressBar(TComponent* AOwner);

  TColor GetColor() const { return FColor; }
  void SetColor(TColor Value);
  int GetMin() const { return FMin; }
  void SetMin(int Value);
  int GetMax() const { return FMax; }
  void SetMax(int Value);
  int GetPosition() const { return FPosition; }
  void SetPosition(int Value);

  // Takes the selected tone's fill colour for the next paint.
  void SetColorTones(TColorTones ATones) override;

  // The filled part: the share (Position - Min) / (Max - Min) of the
  // length, kept within 0 and 1 (an empty range: full at its end).
  TRect BarRect() const;

  long QueryInterface(const TGUID& iid, void** obj) override;
  int _AddRef() override { return TGraphicControl::_AddRef(); }
  int _Release() override { return TGraphicControl::_Release(); }

 protected:
  void Paint() override;

 private:
  int FMax = 100;
  int FMin = 0;
  int FPosition = 50;
  TColor FColor;
};

// TSkyGDIPPicture: a windowless control that shows one TGDIPPicture at its
// natural size, centred, stretched, scaled in proportion or cropped to fill.
#pragma once
#include <memory>

#include "platform/vcl/Controls.h"
#include "sky/visual/SkyGDIPPicture.h"

enum TStretchMode { smAlways, smStretchOnly, smShrinkOnly };
template <> PTypeInfo TypeInfoOf<TStretchMode>();

class TSkyGDIPPicture : public TGraphicControl {
  ORV_CLASS(TSkyGDIPPicture, TGraphicControl)

 public:
  explicit TSkyGDIPPicture(TComponent* AOwner);
  ~TSkyGDIPPicture() override;

  // On: the control takes the picture's size whenever the picture changes.
  void SetAutoSize(bool Value) override;
  bool GetCenter() const { return FCenter; }
  void SetCenter(bool Value);
  bool GetProportional() const { return FProportional; }
  void SetProportional(bool Value);
  bool GetStretch() const { return FStretch; }
  void SetStretch(bool Value);
  TStretchMode GetStretchMode() const { return FStrechMode; }
  void SetStretchMode(TStretchMode Value);
  bool GetCropping() const { return FCropping; }
  void SetCropping(bool Value);
  TGDIPPicture* GetPicture() const { return FIPicture.get(); }
  void SetPicture(TGDIPPicture* Value);
  String GetVersion() const;
  void SetVersion(const String&) {}
  bool GetDoubleBuffered() const { return FDoubleBuffered; }
  void SetDoubleBuffered(bool Value);
  TColor GetBackgroundColor() const { return FBackgroundColor; }
  void SetBackgroundColor(TColor Value);

  // Where Paint draws the picture, for a picture of pw by ph pixels.
  TRect PictureRect(int pw, int ph) const;

 protected:
  void Loaded() override;
  void Paint() override;

 private:
  void PictureChanged(TObject* Sender);
  void PictureCleared(TObject* Sender);
  void ApplyAutoSize();

  std::unique_ptr<TGDIPPicture> FIPicture;
  bool FDoubleBuffered = false;
  TColor FBackgroundColor = clNone;
  bool FCenter = false;
  bool FStretch = false;
  bool FProportional = false;
  bool FCropping = false;
  TStretchMode FStrechMode = smAlways;
};

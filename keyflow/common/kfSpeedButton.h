// TkfSpeedButton: a graphic button whose glyph comes from an image list by
// index (up to four images in a row: normal, disabled, pressed, hot), with
// an optional caption below the glyph, a flat mode that shows its edge only
// under the mouse, themed painting, and an embossed caption when disabled.
#pragma once
#include <memory>

#include "platform/vcl/Controls.h"

class TCustomImageList;

// The two colours of a disabled caption's embossed look.
class TkfDisabledTextColors : public TPersistent {
  ORV_CLASS(TkfDisabledTextColors, TPersistent)

 public:
  void Assign(const TPersistent* Source) override;
  TColor GetShadeColor() const { return FShadeColor; }
  void SetShadeColor(TColor Value) { FShadeColor = Value; }
  TColor GetHighlightColor() const { return FHighlightColor; }
  void SetHighlightColor(TColor Value) { FHighlightColor = Value; }

 private:
  TColor FShadeColor = static_cast<TColor>(RGB(128, 128, 128));
  TColor FHighlightColor = clBtnHighlight;
};

class TkfSpeedButton : public TGraphicControl {
  ORV_CLASS(TkfSpeedButton, TGraphicControl)

 public:
  explicit TkfSpeedButton(TComponent* AOwner);
  ~TkfSpeedButton() override;

  bool GetTransparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  bool GetFlat() const { return FFlat; }
  void SetFlat(bool Value);
  virtual int GetImageIndex() const { return FImageIndex; }
  virtual void SetImageIndex(int Value);
  TCustomImageList* GetImageList() const { return FImageList; }
  void SetImageList(TCustomImageList* Value);
  int GetMargin() const { return FMargin; }
  void SetMargin(int Value);
  int GetNumGlyphs() const { return FNumGlyphs; }
  void SetNumGlyphs(int Value);
  bool GetShowText() const { return FShowText; }
  void SetShowText(bool Value);
  int GetSpacing() const { return FSpacing; }
  void SetSpacing(int Value);
  TkfDisabledTextColors* GetDisabledTextColors() const { return FDisabledTextColors.get(); }
  void SetDisabledTextColors(TkfDisabledTextColors* Value) { FDisabledTextColors->Assign(Value); }
  bool GetMouseInControl() const { return FMouseInControl; }

  // The left button is down on the button and the mouse is over it.
  bool IsPressed() const;
  // The image drawn now: ImageIndex moved to the disabled, pressed or hot
  // image when the list holds that many per button.
  int EffectiveImageIndex() const;

 protected:
  void WndProc(TMessage& M) override;
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void CMMouseEnter(TMessage& M) override;
  void CMMouseLeave(TMessage& M) override;
  void ActionChange(TObject* Sender, bool CheckDefaults) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  bool ShowsText();
  bool ShowsGlyph() const;

  bool FTransparent = false;
  bool FFlat = false;
  int FImageIndex = -1;
  TCustomImageList* FImageList = nullptr;
  int FMargin = -1;
  int FNumGlyphs = 1;
  bool FShowText = false;
  int FSpacing = 4;
  std::unique_ptr<TkfDisabledTextColors> FDisabledTextColors;
  bool FMouseInControl = false;
};

// TKLXCustomCheckBox: the three-state KLX check box. The user's clicks, Space
// and the accelerator step through the states (through cbGrayed only with
// AllowGrayed); the glyph comes from a strip of frame-control pictures, an
// image list or the theme.
#pragma once
#include "klx/controls/KLXButtonControl.h"
#include "platform/vcl/StdCtrls.h"

class TKLXCustomCheckBox : public TKLXButtonControl {
  ORV_CLASS(TKLXCustomCheckBox, TKLXButtonControl)

 public:
  explicit TKLXCustomCheckBox(TComponent* AOwner);

  virtual TCheckBoxState GetPaintCopyState() { return FState; }
  // One step of the user's state cycle.
  virtual void Toggle();

  void Click() override;
  void BuildGlyph() override;
  void RecreateGlyph() override;
  void FlatChanged() override;
  void ImageListChange(TObject* Sender) override;
  void DrawGlyphText(TCanvas* Canvas, const String& Text, const TRect& Area, TCanvas* GlyphCanvas, TRect& GlyphRect,
                     bool Transparent, WORD Style, UINT Format) override;
  void DrawControl(TCanvas* Canvas, bool Paint, TRect& Rect, int Flag) override;
  void PaintGlyph(TCanvas* Canvas) override;
  int GetGlyphCount() { return IsImageEmpty() ? FIntNumGlyphs : FNumGlyphs; }
  // The cell of the strip that shows the current state.
  int GetGlyphIndex();

  TCheckBoxState GetState() const { return FState; }
  void SetState(TCheckBoxState Value);
  bool GetAllowGrayed() const { return FAllowGrayed; }
  void SetAllowGrayed(bool Value) { FAllowGrayed = Value; }
  BYTE GetGlyphNumber() const { return FNumGlyphs; }
  void SetGlyphNumber(BYTE Value);

 protected:
  bool DoGetChecked() override { return FState == cbChecked; }
  void DoSetChecked(bool Value) override;
  void Dispatch(TMessage& Message) override;
  void DoEnter() override;

 private:
  bool FAllowGrayed = false;
  TCheckBoxState FState = cbUnchecked;
  BYTE FIntNumGlyphs = 3;
  BYTE FNumGlyphs = 3;
};

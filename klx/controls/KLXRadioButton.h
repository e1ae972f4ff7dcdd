// TKLXRadioButton: the KLX radio button. Its glyph shows whether it is
// checked; checking it unchecks the other radio buttons of its parent.
// Taking the focus checks it, as a user's click does.
#pragma once
#include "klx/controls/KLXButtonControl.h"

class TKLXRadioButton : public TKLXButtonControl {
  ORV_CLASS(TKLXRadioButton, TKLXButtonControl)

 public:
  explicit TKLXRadioButton(TComponent* AOwner);

  // Whether Control belongs to the same set of exclusive buttons.
  virtual bool IsRadioSibling(TControl* Control);

  void FlatChanged() override;
  void ImageListChange(TObject* Sender) override;
  void BuildGlyph() override;
  void RecreateGlyph() override;
  void DrawGlyphText(TCanvas* Canvas, const String& Text, const TRect& Area, TCanvas* GlyphCanvas, TRect& GlyphRect,
                     bool Transparent, WORD Style, UINT Format) override;
  void DrawControl(TCanvas* Canvas, bool Paint, TRect& Rect, int Flag) override;
  void PaintGlyph(TCanvas* Canvas) override;
  // The cell of the strip for the mouse-down state S (0: not pressed).
  int GetStateIndex(int S);

  bool GetTurnSibling() const { return FTurnSibling; }
  void SetTurnSibling(bool Value) { FTurnSibling = Value; }

 protected:
  bool DoGetChecked() override { return FChecked; }
  void DoSetChecked(bool Value) override;
  void DoEnter() override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void Dispatch(TMessage& Message) override;

 private:
  bool FTurnSibling = false;
  bool FChecked = false;
  // The press that moved the focus here checked the button; its release
  // reports the click.
  bool FClickOnRelease = false;
};

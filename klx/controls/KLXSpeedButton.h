// The KLX speed button: the windowless push button with a button frame in one
// of the user button styles (TKLXUserButtonStyle) and a theme mode.
// TKLXCustomSpeedButton paints frame, split part, arrow, glyph and caption;
// TKLXSpeedButton publishes it.
#pragma once
#include "klx/controls/KLXBaseGraphicButton.h"
#include "platform/vcl/ActnList.h"

// The action link of the KLX graphic buttons: caption, enabled, hint and
// visible follow the action as on any control; the action's Checked and
// ImageIndex never reach the button (its Pressed state and glyph are its own).
class TKLXSpeedButtonActionLink : public TControlActionLink {
  ORV_CLASS(TKLXSpeedButtonActionLink, TControlActionLink)

 public:
  explicit TKLXSpeedButtonActionLink(TKLXBaseGraphicControl* AClient) : TControlActionLink(AClient), FClient(AClient) {}
  bool IsCheckedLinked() const override { return false; }
  bool IsImageIndexLinked() const override { return false; }

 protected:
  TKLXBaseGraphicControl* FClient;
};

class TKLXCustomSpeedButton : public TKLXBaseGraphicButton {
  ORV_CLASS(TKLXCustomSpeedButton, TKLXBaseGraphicButton)

 public:
  explicit TKLXCustomSpeedButton(TComponent* AOwner);

  using TKLXBaseGraphicButton::DoStateChange;
  void ImageListChange(TObject* Sender) override;
  void DoThemeChanged() override;

  TKLXUserButtonStyle GetButtonStyle() const { return FStyle; }
  void SetButtonStyle(TKLXUserButtonStyle Value);
  // The style in effect: the native theme draws its own frames.
  TKLXUserButtonStyle GetStyle();
  void SetStyle(TKLXUserButtonStyle Value) { SetButtonStyle(Value); }
  TKLXGlyphKind GetGlyphKind() const { return FGlyphKind; }
  void SetGlyphKind(TKLXGlyphKind Value);
  bool GetUnColorMain() const;
  void SetUnColorMain(bool Value);
  bool GetDesign() const { return FDesign; }
  void SetDesign(bool Value) { FDesign = Value; }

 protected:
  void Paint() override;
  bool IsHotWhenSet() override;
  bool IsHotGlyph() override;
  bool IsHotStyle() override;
  bool AcceptsActionImage() override { return FGlyphKind == gkCustom; }
  bool IsGlyphStored() override { return FGlyphKind == gkCustom && IMLEmpty(); }
  void DefineProperties(TFiler* Filer) override;

 private:
  // Whether the mouse is over this button among its parent's controls.
  bool UnderCursor();
  void DrawArrow(const TRect& Combo);

  TKLXGlyphKind FGlyphKind = gkCustom;
  TKLXUserButtonStyle FStyle = ubsWin40;
  bool FDesign = true;
};

class TKLXSpeedButton : public TKLXCustomSpeedButton {
  ORV_CLASS(TKLXSpeedButton, TKLXCustomSpeedButton)

 public:
  using TKLXCustomSpeedButton::TKLXCustomSpeedButton;
};

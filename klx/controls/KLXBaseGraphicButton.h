// TKLXBaseGraphicButton: the windowless push button of the KLX controls. A
// glyph (bitmap, PNG or an image of an image list) and a caption laid out by a
// button layout; a visual state machine driven by the mouse and the
// accelerator; exclusive groups of buttons (GroupIndex) that may all be up
// (AllowAllUp); click auto-repeat while held; a drop-down menu, optionally in
// a split "combo" part at the right edge.
//
// FState is what the button shows, FOldState where hover returns to, FPressed
// the logical state of a group member. Two timers run on the KLX timer
// objects: slot 0 checks that the mouse is still over a hot button (a missed
// mouse-leave), slot 1 repeats clicks.
#pragma once
#include <array>
#include <memory>

#include "klx/controls/KLXBaseGraphicControl.h"
#include "klx/core/KLXButtonBase.h"

class TKLXButtonLayout;
class TKLXFxCaption;
class TKLXGlyph;
class TKLXPNGObject;
class TKLXTimer;
class TPopupMenu;

class TKLXBaseGraphicButton : public TKLXBaseGraphicControl {
  ORV_CLASS(TKLXBaseGraphicButton, TKLXBaseGraphicControl)

 public:
  explicit TKLXBaseGraphicButton(TComponent* AOwner);
  ~TKLXBaseGraphicButton() override;

  void Click() override;
  // Opens the drop-down menu below (or right of) the button.
  void DropDown();
  void EndRepeatedClick();
  // The rectangle glyph and caption need under the current layout.
  virtual TRect GetNeededSizeRect();

  TKLXButtonState GetState() const { return FState; }
  bool GetMouseOver() const { return FState == TKLXButtonState::bsMouseOver; }
  bool GetDropped() const { return FState == TKLXButtonState::bsDropDownOpen; }
  const TRect& GetGlyphRect() const { return FGlyphRect; }
  const TRect& GetTextRect() const { return FTextRect; }

  bool IsBackTransparent() override;
  bool isTransparentSet() override { return FTransparent; }
  void ImageListChange(TObject* Sender) override;

  // ---- properties ----
  bool GetPressed() const { return FPressed; }
  void SetPressed(bool Value);
  bool GetDown() const { return FPressed; }
  void SetDown(bool Value) { SetPressed(Value); }
  int GetGroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int Value);
  bool GetAllowAllUp() const { return FAllowAllUp; }
  void SetAllowAllUp(bool Value);
  bool GetAllowMouseOver() const { return FAllowMouseOver; }
  void SetAllowMouseOver(bool Value) { FAllowMouseOver = Value; }
  bool GetAllowTransparency() const { return FAllowTransparency; }
  void SetAllowTransparency(bool Value) { FAllowTransparency = Value; }
  bool GetAllowShadow() const { return FAllowShadow; }
  void SetAllowShadow(bool Value) { FAllowShadow = Value; }
  BYTE GetShadowDepth() const { return FShadowDepth; }
  void SetShadowDepth(BYTE Value) { FShadowDepth = Value; }
  bool GetRepeatedClick() const { return FRepeatedClick; }
  void SetRepeatedClick(bool Value) { FRepeatedClick = Value; }
  WORD GetRepeatingDelay() const { return FRepeatingDelay; }
  void SetRepeatingDelay(WORD Value) { FRepeatingDelay = Value; }
  WORD GetRepeatingInterval() const { return FRepeatingInterval; }
  void SetRepeatingInterval(WORD Value) { FRepeatingInterval = Value; }
  bool GetUseGlobalTimer() const { return FUseGlobalTimer; }
  void SetUseGlobalTimer(bool Value) { FUseGlobalTimer = Value; }
  TKLXButtonLayout* GetButtonLayout() const { return FButtonLayout.get(); }
  void SetButtonLayout(TKLXButtonLayout* Value);
  TKLXFxCaption* GetFontFX() const { return FFontFx.get(); }
  virtual void SetFontFX(TKLXFxCaption* Value);
  TBitmap* GetGlyph() const;
  // The glyph bitmap's palette (none unless the glyph has a colour table).
  virtual HPALETTE GetPalette();
  virtual void SetGlyph(TBitmap* Value);
  int GetNumGlyphs() const;
  void SetNumGlyphs(int Value);
  TKLXGlyph* GetButtonGlyph() const { return FGlyph.get(); }
  TKLXPNGObject* GetPngGlyph() const { return FPngGlyph.get(); }
  void SetPngGlyph(TKLXPNGObject* Value);
  bool GetUsePngGlyph() const { return FUsePngGlyph; }
  void SetUsePngGlyph(bool Value);
  TPopupMenu* GetDropDownMenu() const { return FDropDown; }
  void SetDropDownMenu(TPopupMenu* Value);
  bool GetDropDownCombo() const { return FDropDownCombo; }
  void SetDropDownCombo(bool Value);
  int GetDropDownComboWidth() const { return FDropdownComboWidth; }
  void SetDropDownComboWidth(int Value);
  int GetDropDownIndent() const { return FDropDownIndent; }
  void SetDropDownIndent(int Value);
  bool GetDropDownRight() const { return FDropDownRight; }
  void SetDropDownRight(bool Value);
  TColor GetEnterColor() const { return FEnterColor; }
  void SetEnterColor(TColor Value);
  bool GetEnterColorChange() const { return FEnterColorChange; }
  void SetEnterColorChange(bool Value);
  bool GetMultiLine() const { return FMultiLine; }
  void SetMultiLine(bool Value);
  bool GetUseCaption() const { return FUseCaption; }
  void SetUseCaption(bool Value);
  bool GetHideHint() const { return FHideHint; }
  void SetHideHint(bool Value) { FHideHint = Value; }
  bool GetDisabledGrayed() const { return FDisabledGrayed; }
  void SetDisabledGrayed(bool Value) { FDisabledGrayed = Value; }
  bool GetButtonAutoSize() const { return FAutoSize; }
  void SetButtonAutoSize(bool Value);
  // The button's own transparency (the control style follows it).
  bool GetTransparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  const TNotifyEvent& GetOnDropDown() const { return FOnDropDown; }
  void SetOnDropDown(TNotifyEvent Value) { FOnDropDown = std::move(Value); }

 protected:
  void DoStateChange(TKLXButtonState NewState, bool ForceUpdate);
  virtual void UpdateExclusive();
  virtual bool IsGlyphStored() { return true; }
  virtual bool IsHotWhenSet() { return false; }
  virtual bool IsHotGlyph();
  virtual bool IsHotStyle() { return false; }
  virtual bool HasOwnFace() { return false; }
  virtual bool AcceptsActionImage() { return true; }
  virtual void RepeatClick();
  virtual void PaintButton(TCanvas* Canvas, const TRect& Rect);
  virtual bool NeedsHotRepaint() { return false; }
  virtual bool PtInButton(int X, int Y);
  virtual void CheckMouseLeave();

  void DoMouseEnter() override;
  void DoMouseExit() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void ActionChange(TObject* Sender, bool CheckDefaults) override;
  // TKLXSpeedButtonActionLink: the action's Checked and ImageIndex stay out.
  TControlActionLinkClass GetActionLinkClass() const override;
  void Dispatch(TMessage& Message) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Loaded() override;
  void FontChanged(TObject* Sender);
  // The right DropDownComboWidth pixels of the client area.
  TRect ComboRect();
  bool GetUsed() const { return FUsed; }
  // The inside test of the timers and the release: right edge exclusive.
  bool CursorInside();

  TKLXButtonState FState = TKLXButtonState::bsUp;
  TKLXButtonState FOldState = TKLXButtonState::bsUp;
  TRect FGlyphRect{0, 0, 0, 0};
  TRect FTextRect{0, 0, 0, 0};

 private:
  void StartTimer(int Slot, int Interval, void (TKLXBaseGraphicButton::*Handler)());
  void StopTimer(int Slot);
  void RepeatTick();
  void UpdateUsed() { FUsed = FDropDown != nullptr && FDropDownCombo; }
  // PtInButton, tried again at the shadow offset while down.
  bool InsideShaped(int X, int Y);
  void CMButtonPressed(TMessage& Message);
  void CMDialogChar(TMessage& Message);
  bool MenuOpen() const { return FState == TKLXButtonState::bsDropDownOpen; }

  bool FRepeatedClick = false;
  bool FAllowMouseOver = false;
  bool FAllowShadow = false;
  std::unique_ptr<TKLXButtonLayout> FButtonLayout;
  std::unique_ptr<TKLXFxCaption> FFontFx;
  WORD FRepeatingDelay = 500;
  WORD FRepeatingInterval = 100;
  bool FDropDownCombo = false;
  int FDropdownComboWidth = 12;
  TNotifyEvent FOnDropDown;
  bool FHideHint = true;
  bool FUseCaption = true;
  TPopupMenu* FDropDown = nullptr;
  TColor FEnterColor = clCaptionText;
  int FDropDownIndent = 0;
  int FGroupIndex = 0;
  bool FDisabledGrayed = true;
  bool FDropDownRight = false;
  bool FEnterColorChange = false;
  bool FMultiLine = false;
  bool FPressed = false;
  bool FPrepareDrag = false;
  std::array<std::unique_ptr<TKLXTimer>, 2> FTimerID;
  int FInternal = 0;
  bool FUseGlobalTimer = false;
  bool FAutoSize = false;
  BYTE FShadowDepth = 0;
  bool FAllowAllUp = false;
  bool FAllowTransparency = true;
  bool FUsed = false;
  bool FTransparent = false;
  std::unique_ptr<TKLXGlyph> FGlyph;
  std::unique_ptr<TKLXPNGObject> FPngGlyph;
  bool FUsePngGlyph = false;
};

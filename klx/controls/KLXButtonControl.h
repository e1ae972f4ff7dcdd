// TKLXButtonControl: the windowed base of the KLX check box and radio
// buttons. It shows a state glyph and a caption laid out by a glyph/text
// layout, marks the focus, can size itself to its content, can be read-only,
// and draws its glyph from a strip that it builds itself or takes from an
// image list. Descendants say how the strip looks and how it is painted.
#pragma once
#include <memory>

#include "klx/controls/KLXFaceController.h"
#include "klx/controls/KLXPanel.h"
#include "klx/core/KLXGraph.h"
#include "klx/core/KLXGraphUtils.h"
#include "platform/vcl/ActnList.h"

template <> PTypeInfo TypeInfoOf<TKLXGlyphTextFocusStyle>();

class TKLX3DCaption;
class TKLXGlyphTextLayout;

class TKLXButtonControl : public TKLXCustomPanel, public IKLXEditState, public IKLXPressedState {
  ORV_CLASS(TKLXButtonControl, TKLXCustomPanel)

 public:
  explicit TKLXButtonControl(TComponent* AOwner);
  ~TKLXButtonControl() override;

  long QueryInterface(const TGUID& iid, void** obj) override;
  int _AddRef() override { return TKLXCustomPanel::_AddRef(); }
  int _Release() override { return TKLXCustomPanel::_Release(); }
  bool IsModified() override { return FaceStateQuery1(); }
  bool IsError() override { return FaceStateQuery3(); }
  bool IsPressed() override { return IsDown(); }

  virtual bool FaceStateQuery1() { return false; }
  bool IsReadOnly() override { return FReadOnly; }
  virtual bool FaceStateQuery3() { return false; }
  virtual bool IsDown() { return FDown; }
  virtual void BuildGlyph() {}
  bool GetChecked() const override { return const_cast<TKLXButtonControl*>(this)->DoGetChecked(); }
  void SetChecked(bool Value) override { DoSetChecked(Value); }
  virtual void UpdateSize(TObject* Sender) { AdjustBounds(); }
  virtual bool CanModify() { return !FReadOnly; }
  virtual bool GetDownState() { return FDownCtrlState; }
  virtual void AdjustBounds();
  virtual void RecreateGlyph();
  // Draws (or with dtCalculate only measures) glyph and caption in Area and
  // keeps the rectangles; GlyphRect is the cell on GlyphCanvas on entry and
  // the focus rectangle on return.
  virtual void DrawGlyphText(TCanvas* Canvas, const String& Text, const TRect& Area, TCanvas* GlyphCanvas,
                             TRect& GlyphRect, bool Transparent, WORD Style, UINT Format) = 0;
  virtual void DrawControl(TCanvas* Canvas, bool Paint, TRect& Rect, int Flag) = 0;
  virtual void PaintGlyph(TCanvas* Canvas) = 0;

  void ObjectChange(TObject* Sender) override;
  void DoThemeChanged() override;
  void DoMouseEnter() override;
  void DoMouseExit() override;
  void PaintFlatBorder() override {}
  void PaintActiveBorder() override {}
  void PaintToControl(int Flag);
  void UpDateNow(bool Enabled) { FUpdating = Enabled; }
  TRect GetFocusRect();
  void DrawFocus(TCanvas* Canvas, const TRect& Rect);
  const TKLXWhereRect& GetItemPositions() const { return FItemPositions; }
  // The glyph strip, nil until built.
  TBitmap* GetGlyphStrip() const { return FGlyph.get(); }
  int GetGlyphCellWidth() const { return FInternal; }

  // ---- properties ----
  TKLXGlyphTextLayout* GetAlignment() const { return FAlignment.get(); }
  void SetAlignment(TKLXGlyphTextLayout* Value);
  TKLX3DCaption* GetFont3D() const { return FFont3D.get(); }
  void SetFont3D(TKLX3DCaption* Value);
  // Index 0 AutoSize, 1 GlyphTransparent, 2 GlyphFlat.
  void SetBoolean(int Index, bool Value);
  void SetAutoSize(bool Value) override { SetBoolean(0, Value); }
  bool GetGlyphTransparent() const { return FGlyphTransparent; }
  void SetGlyphTransparent(bool Value) { SetBoolean(1, Value); }
  bool GetGlyphFlat() const { return FGlyphFlat; }
  void SetGlyphFlat(bool Value) { SetBoolean(2, Value); }
  BYTE GetGlyphSize() const { return FGlyphSize; }
  void SetGlyphSize(BYTE Value);
  TKLXGlyphTextFocusStyle GetFocusStyle() const { return FFocusStyle; }
  // The help topic of the button; kept for the application's help.
  int GetHelpContext() const { return FHelpContext; }
  void SetHelpContext(int Value) { FHelpContext = Value; }
  void SetFocusStyle(TKLXGlyphTextFocusStyle Value);
  TColor GetFocusColor() const { return FFocusColor; }
  void SetFocusColor(TColor Value);
  bool GetUseFocusColor() const { return FUseFocusColor; }
  void SetUseFocusColor(bool Value);
  bool GetMultiLine() const { return FMultiLine; }
  void SetMultiLine(bool Value);
  TColor GetGlyphTransparentColor() const { return FTransparentColor; }
  void SetGlyphTransparentColor(TColor Value);
  bool GetReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  bool GetDownGlyph() const { return FDownCtrlState; }
  void SetDownGlyph(bool Value) { FDownCtrlState = Value; }
  bool GetUseBitmap() const { return FUseBitmap; }
  void SetUseBitmap(bool Value) { FUseBitmap = Value; }
  const TNotifyEvent& GetOnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }

 protected:
  virtual bool DoGetChecked() { return false; }
  virtual void DoSetChecked(bool) {}
  void Dispatch(TMessage& Message) override;
  void Paint() override;
  void Loaded() override;
  void CreateWnd() override;
  void CreateParams(TCreateParams& Params) override;
  void DoExit() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void ActionChange(TObject* Sender, bool CheckDefaults) override;
  // TKLXButtonActionLink: Checked follows the action without counting as a click.
  TControlActionLinkClass GetActionLinkClass() const override;
  // Paints now when the window exists.
  void PaintNow();
  // Releases the glyph strip.
  void ReleaseGlyph() { FGlyph.reset(); }
  void NewGlyphStrip();
  void Changed();

  std::unique_ptr<TKLXGlyphTextLayout> FAlignment;
  bool FDownCtrlState = false;
  bool FDown = false;
  bool FSaveRes = true;
  bool FUseBitmap = false;
  bool FClicksDisabled = false;
  bool FGlyphFlat = false;
  std::unique_ptr<TKLX3DCaption> FFont3D;
  TKLXGlyphTextFocusStyle FFocusStyle = fcText;
  int FHelpContext = 0;
  TColor FFocusColor = clGray;
  bool FUseFocusColor = false;
  TNotifyEvent FOnChange;
  bool FReadOnly = false;
  bool FMultiLine = true;
  std::unique_ptr<TBitmap> FGlyph;
  int FInternal = 0;
  BYTE FGlyphSize = 13;
  int FGlyphHeight = 0;
  TColor FTransparentColor = clOlive;
  bool FUpdating = false;
  bool FGlyphTransparent = false;
  TKLXWhereRect FItemPositions{};

 private:
  friend class TKLXButtonActionLink;
};

// The action link of the button controls: Checked follows the action while
// the button shows the action's state, and a change made that way fires no click.
class TKLXButtonActionLink : public TWinControlActionLink {
  ORV_CLASS(TKLXButtonActionLink, TWinControlActionLink)

 public:
  explicit TKLXButtonActionLink(TControl* AClient);
  bool IsCheckedLinked() const override;

 protected:
  void SetChecked(bool Value) override;

  TKLXButtonControl* FClient;
};

// The frame and button settings of the Keyflow edits: TkfEditFrame, the
// drawn border that replaces an edit's own (sides and style per focus
// state, transparency, text offsets and colours while unfocused), and
// TkfButtonEffects, the flat and transparent look of a drop-down or spin
// button. Both are owned by their control, streamed with the form and
// copied from a TkfController. The frame's edges are drawn here, on an edit's
// canvas or over its whole window, and so is the repair of the parent's
// background under a transparent edit.
#pragma once
#include "platform/classes/Components.h"
#include "platform/classes/SetOf.h"
#include "platform/rtl/WinDef.h"
#include "platform/vcl/Graphics.h"

class TCanvas;
class TControl;
class TWinControl;

enum TkfEditFocusStyle { efsFrameBox, efsFrameSunken, efsFrameRaised, efsFrameEtched, efsFrameBump, efsFrameSingle };
enum TkfEditFrameEnabledType { efLeftBorder, efTopBorder, efRightBorder, efBottomBorder };
// Bit 0 left to bit 3 bottom: the same bits as the side flags of DrawEdge.
using TkfEditFrameEnabledSet = SetOf<TkfEditFrameEnabledType>;
template <> PTypeInfo TypeInfoOf<TkfEditFocusStyle>();
template <> PTypeInfo TypeInfoOf<TkfEditFrameEnabledType>();
template <> PTypeInfo TypeInfoOf<TkfEditFrameEnabledSet>();

inline const TkfEditFrameEnabledSet kfAllFrameBorders{efLeftBorder, efTopBorder, efRightBorder, efBottomBorder};

class TkfEditFrame : public TPersistent {
  ORV_CLASS(TkfEditFrame, TPersistent)

 public:
  // The owner is the edit the frame belongs to when it is a windowed control.
  explicit TkfEditFrame(TComponent* owner);

  // The Frame (else EditFrame) property object of a control; nullptr when it has neither.
  static TkfEditFrame* Get(const TObject* control);

  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool value);
  bool GetTransparent() const { return FTransparent; }
  void SetTransparent(bool value);
  TkfEditFrameEnabledSet GetNonFocusBorders() const { return FNonFocusBorders; }
  void SetNonFocusBorders(TkfEditFrameEnabledSet value);
  TkfEditFrameEnabledSet GetFocusBorders() const { return FFocusBorders; }
  void SetFocusBorders(TkfEditFrameEnabledSet value);
  TkfEditFocusStyle GetNonFocusStyle() const { return FNonFocusStyle; }
  void SetNonFocusStyle(TkfEditFocusStyle value);

  // Enabled, on a control, and not an editor inside a grid.
  bool IsFrameEffective() const;
  static bool IsSingleBorderStyle(TkfEditFocusStyle style) {
    return style == efsFrameBox || style == efsFrameSingle;
  }
  // The text rectangle of the focused state inside a frame.
  void GetEditRectForFrame(TRect& loc) const;
  // Where the text starts (left) and its top offset (indent) in a state.
  virtual void GetFrameTextPosition(int& left, int& indent, bool focused) const;
  // Sizes an auto-sized control to its font plus the border (and the extra
  // height of an enabled frame).
  void AdjustHeight();
  // Repaints the control; a transparent frame repaints the parent's area
  // under it, background included.
  void RefreshControl() const;
  // Repaints the parent's background under the text of a transparent edit:
  // the whole control with invalidateBorders, else the text area (the
  // formatting rectangle with useEditRect).
  void RefreshTransparentText(bool invalidateBorders, bool useEditRect, bool exiting);
  // Paints the frame over the whole window (dc, or the window's own when 0).
  // True when the frame is not in effect and the control paints its own
  // non-client area.
  bool NCPaint(bool focused, bool alwaysTransparent, HDC dc);
  // The edges of a state on dc inside rect.
  void DrawEdges(HDC dc, TRect rect, bool focused) const;

  void Assign(const TPersistent* source) override;
  // Copies every setting; unless skipOptimize, a frame that ends up disabled
  // takes nothing beyond Enabled and Transparent.
  void AssignAll(const TkfEditFrame& source, bool skipOptimize);

  TWinControl* Control = nullptr;
  TkfEditFocusStyle FocusStyle = efsFrameBox;
  int NonFocusTextOffsetX = 0;
  int NonFocusTextOffsetY = 0;
  bool TransparentClearsBackground = false;
  bool MouseEnterSameAsFocus = false;
  int AutoSizeHeightAdjust = 0;
  TColor NonFocusTransparentFontColor = clNone;
  TColor NonFocusColor = clNone;
  TColor NonFocusFontColor = clNone;
  // The control must create its window as a transparent one.
  bool CreateTransparent = false;

 private:
  bool ControlIsEdit() const;
  void InvalidateControl() const;

  bool FEnabled = false;
  TkfEditFrameEnabledSet FNonFocusBorders{efBottomBorder};
  TkfEditFrameEnabledSet FFocusBorders = kfAllFrameBorders;
  TkfEditFocusStyle FNonFocusStyle = efsFrameBox;
  bool FTransparent = false;
};

// The control's parent has a window drawn as a transparent one.
bool IsParentTransparent(const TControl* control);
// Draws the frame edges of a state over the edit's client rectangle on canvas.
void PaintEditFrame(TWinControl* edit, const TkfEditFrame* frame, TCanvas* canvas, bool focused);
// Invalidates the parent's area under the control, and the grandparent's
// while the level above is transparent too.
void InvalidateTransparentArea(TControl* control, bool exiting);

class TkfButtonEffects : public TPersistent {
  ORV_CLASS(TkfButtonEffects, TPersistent)

 public:
  TkfButtonEffects(TComponent* owner, TControl* button);

  // The ButtonEffects property object of a control; nullptr when it has none.
  static TkfButtonEffects* Get(const TObject* control);

  bool GetTransparent() const { return FTransparent; }
  void SetTransparent(bool value);
  bool GetFlat() const { return FFlat; }
  void SetFlat(bool value);
  // Restyles the owning control; the combo, spin, picker and lookup controls do it.
  virtual void Refresh() {}
  void Assign(const TPersistent* source) override;

  TComponent* Control = nullptr;
  TControl* Button = nullptr;

 private:
  void ButtonChanged();
  bool FTransparent = false;
  bool FFlat = false;
};

// Scrolling containers: TControlScrollBar (one of the frame's scroll bars of
// a control, with range, position and increment), TScrollingWinControl (a
// window whose children move when it scrolls) and TScrollBox.
#pragma once
#include <memory>

#include "platform/vcl/Controls.h"

class TScrollingWinControl;

enum TScrollBarKind { sbHorizontal, sbVertical };
template <> PTypeInfo TypeInfoOf<TScrollBarKind>();

class TControlScrollBar : public TPersistent {
  ORV_CLASS(TControlScrollBar, TPersistent)

 public:
  TControlScrollBar(TScrollingWinControl* Control, TScrollBarKind Kind);
  void Assign(const TPersistent* Source) override;

  TScrollBarKind GetKind() const { return FKind; }
  // The extent of the scrolled area in pixels; 0 with AutoScroll means "from the children".
  int GetRange() const { return FRange; }
  void SetRange(int Value);
  int GetPosition() const { return FPosition; }
  void SetPosition(int Value);
  int GetIncrement() const { return FIncrement; }
  void SetIncrement(int Value) { FIncrement = std::max(1, Value); }
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool Value);
  // The visibility the owning control starts the bar with: form data stores
  // Visible only when it differs from it.
  void SetDefaultVisible(bool Value) {
    FDefaultVisible = Value;
    SetVisible(Value);
  }
  bool IsVisibleStored() const { return FVisible != FDefaultVisible; }
  bool GetTracking() const { return FTracking; }
  void SetTracking(bool Value) { FTracking = Value; }
  // Whether the bar is shown now (visible, and the range exceeds the client area).
  bool IsScrollBarVisible() const { return FShown; }
  // The largest position: range less the client extent.
  int MaxPosition() const;

  // Handles WM_HSCROLL / WM_VSCROLL for this bar.
  void ScrollMessage(TMessage& M);

 private:
  friend class TScrollingWinControl;
  int ControlSize() const;
  void Update();

  TScrollingWinControl* FControl;
  TScrollBarKind FKind;
  int FRange = 0;
  int FCalcRange = 0;
  int FPosition = 0;
  int FIncrement = 8;
  bool FVisible = true;
  bool FDefaultVisible = true;
  bool FTracking = false;
  bool FShown = false;
};

class TScrollingWinControl : public TWinControl {
  ORV_CLASS(TScrollingWinControl, TWinControl)

 public:
  explicit TScrollingWinControl(TComponent* AOwner);
  ~TScrollingWinControl() override;

  TControlScrollBar* GetHorzScrollBar() const { return FHorzScrollBar.get(); }
  void SetHorzScrollBar(TControlScrollBar* Value) { FHorzScrollBar->Assign(Value); }
  TControlScrollBar* GetVertScrollBar() const { return FVertScrollBar.get(); }
  void SetVertScrollBar(TControlScrollBar* Value) { FVertScrollBar->Assign(Value); }
  bool GetAutoScroll() const { return FAutoScroll; }
  void SetAutoScroll(bool Value);
  // Moves the children by DeltaX, DeltaY and the pixels with them.
  void ScrollBy(int DeltaX, int DeltaY);
  // Scrolls so that Control is in view.
  void ScrollInView(TControl* AControl);
  void AdjustClientRect(TRect& Rect) override;
  void AlignControls(TControl* AControl, TRect& Rect) override;
  // Recomputes the ranges from the children and shows or hides the bars.
  void UpdateScrollBars();

 protected:
  void Dispatch(TMessage& M) override;
  void CreateWnd() override;
  bool DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) override;

 private:
  void CalcAutoRange();

  std::unique_ptr<TControlScrollBar> FHorzScrollBar;
  std::unique_ptr<TControlScrollBar> FVertScrollBar;
  bool FAutoScroll = true;
  int FUpdating = 0;
};

class TScrollBox : public TScrollingWinControl {
  ORV_CLASS(TScrollBox, TScrollingWinControl)

 public:
  explicit TScrollBox(TComponent* AOwner);
  TBorderStyle GetBorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);

 protected:
  void CreateParams(TCreateParams& Params) override;

 private:
  TBorderStyle FBorderStyle = bsSingle;
};

// The extended controls: bevels, panels, radio groups, splitters, images,
// shapes and paint boxes. TTimer lives beside them in ExtCtrlsTimer.h.
#pragma once
#include <memory>
#include <vector>

#include "platform/vcl/ExtCtrlsTimer.h"
#include "platform/vcl/StdCtrls.h"

// Holds the state of each control and hands the work of painting, layout and input to
// ExtCtrls.cpp. Getters return fields directly, while setters that change the look or layout are
// defined there because they must also repaint or rearrange. The controls override the Paint hook
// of their base, and the panel and radio group also watch messages through Dispatch. Panels and
// radio groups are split into a base with the behaviour and a thin class that is registered.
// TPicture is only named here, since the image holds it by pointer.
class TPicture;

// The enumerators stand in the same order as the names given to ORV_ENUM_TYPEINFO in ExtCtrls.cpp;
// add or move one in both places.
enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };
using TBevelWidth = int;
enum TShapeType { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };
enum TResizeStyle { rsNone, rsLine, rsUpdate, rsPattern };

// C++ wants an explicit specialisation declared before its first use, so these stand here for
// every file that includes the header.
template <> PTypeInfo TypeInfoOf<TBevelShape>();
template <> PTypeInfo TypeInfoOf<TBevelStyle>();
template <> PTypeInfo TypeInfoOf<TShapeType>();

// Draws one bevel ring of Width pixels inside Rect and moves Rect inside it.
void Frame3D(TCanvas* Canvas, TRect& Rect, TColor TopColor, TColor BottomColor, int Width);

// Shape and style affect only the drawing, so both setters repaint without a new layout.
class TBevel : public TGraphicControl {
  ORV_CLASS(TBevel, TGraphicControl)

 public:
  explicit TBevel(TComponent* AOwner);
  TBevelShape GetShape() const { return FShape; }
  void SetShape(TBevelShape Value);
  TBevelStyle GetStyle() const { return FStyle; }
  void SetStyle(TBevelStyle Value);

 protected:
  void Paint() override;

 private:
  TBevelShape FShape = bsBox;
  TBevelStyle FStyle = bsLowered;
};

// The frame is described twice, as rings in Paint and as a sum in FrameWidth. A change to one
// needs the same change in the other, or aligned children will not meet the drawn edge.
class TCustomPanel : public TCustomControl {
  ORV_CLASS(TCustomPanel, TCustomControl)

 public:
  explicit TCustomPanel(TComponent* AOwner);
  TAlignment GetAlignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  TBevelCut GetBevelInner() const { return FBevelInner; }
  void SetBevelInner(TBevelCut Value);
  TBevelCut GetBevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TBevelCut Value);
  TBevelWidth GetBevelWidth() const { return FBevelWidth; }
  void SetBevelWidth(TBevelWidth Value);
  TBorderStyle GetBorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  bool GetShowCaption() const { return FShowCaption; }
  void SetShowCaption(bool Value);
  bool GetFullRepaint() const { return FFullRepaint; }
  void SetFullRepaint(bool Value) { FFullRepaint = Value; }
  // Takes the border and bevels off the area that aligned children get.
  void AdjustClientRect(TRect& Rect) override;

 protected:
  void Paint() override;
  void Dispatch(TMessage& M) override;
  // The width of the frame: border, outer and inner bevels and BorderWidth.
  int FrameWidth() const;

 private:
  TAlignment FAlignment = taCenter;
  TBevelCut FBevelInner = bvNone;
  TBevelCut FBevelOuter = bvRaised;
  TBevelWidth FBevelWidth = 1;
  TBorderStyle FBorderStyle = bsNone;
  bool FShowCaption = true;
  bool FFullRepaint = true;
};

class TPanel : public TCustomPanel {
  ORV_CLASS(TPanel, TCustomPanel)

 public:
  explicit TPanel(TComponent* AOwner) : TCustomPanel(AOwner) {}
};

// A group box whose Items become radio buttons in Columns columns.
class TCustomRadioGroup : public TCustomGroupBox {
  ORV_CLASS(TCustomRadioGroup, TCustomGroupBox)

 public:
  explicit TCustomRadioGroup(TComponent* AOwner);
  ~TCustomRadioGroup() override;

  TStrings* GetItems() const;
  void SetItems(TStrings* Value);
  int GetItemIndex() const { return FItemIndex; }
  void SetItemIndex(int Value);
  int GetColumns() const { return FColumns; }
  void SetColumns(int Value);
  // The radio button of an item.
  TRadioButton* Buttons(int Index) const { return FButtons.at(static_cast<std::size_t>(Index)); }
  void Loaded() override;

 protected:
  void Dispatch(TMessage& M) override;
  // Does nothing while the group loads or is destroyed; Loaded makes up for the changes missed
  // during loading.
  void UpdateButtons();
  void ArrangeButtons();
  // Handles the user's choice; changes made under FUpdating are ignored.
  void ButtonClick(TObject* Sender);

 private:
  std::unique_ptr<TStringList> FItems;
  // One button for each item, in item order, once loading has ended. The pointers stay valid only
  // until UpdateButtons removes surplus buttons.
  std::vector<TRadioButton*> FButtons;
  // The chosen item, -1 for none. It may lie outside the list while loading, until Loaded clamps
  // it.
  int FItemIndex = -1;
  int FColumns = 1;
  // Set while code changes the checks, so that they do not count as clicks.
  bool FUpdating = false;
};

class TRadioGroup : public TCustomRadioGroup {
  ORV_CLASS(TRadioGroup, TCustomRadioGroup)

 public:
  explicit TRadioGroup(TComponent* AOwner) : TCustomRadioGroup(AOwner) {}
};

// Resizes the aligned control it sits against when dragged.
class TSplitter : public TGraphicControl {
  ORV_CLASS(TSplitter, TGraphicControl)

 public:
  explicit TSplitter(TComponent* AOwner);
  int GetMinSize() const { return FMinSize; }
  // A minimum of 1 means that size 0 comes from snapping or from lack of room, not from MinSize.
  void SetMinSize(int Value) { FMinSize = std::max(1, Value); }
  bool GetAutoSnap() const { return FAutoSnap; }
  void SetAutoSnap(bool Value) { FAutoSnap = Value; }
  TResizeStyle GetResizeStyle() const { return FResizeStyle; }
  void SetResizeStyle(TResizeStyle Value) { FResizeStyle = Value; }
  // The control the splitter resizes (found when a drag starts).
  TControl* GetControl() const { return FControl; }

  using TCanResizeEvent = std::function<void(TObject* Sender, int& NewSize, bool& Accept)>;
  // Asked on each move of a drag, before MinSize and the free room are applied. The handler may
  // change NewSize or refuse the step through Accept.
  TCanResizeEvent OnCanResize;
  TNotifyEvent OnMoved;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

 private:
  TControl* FindControl();
  // True for an upright bar, which moves sideways and changes widths; the other alignments work
  // with heights.
  bool Vertical() const { return FAlign == alLeft || FAlign == alRight; }
  // The room the neighbour may grow into: the parent's client minus the other aligned controls' minimum.
  int MaxSize();
  // Takes the wished size, lets OnCanResize have its say, applies the limits and hides the
  // neighbour at 0.
  void ApplySize(int NewSize);

  // Not owned. It is looked up again at each left press and keeps its value after the drag ends.
  TControl* FControl = nullptr;
  int FMinSize = 30;
  bool FAutoSnap = true;
  TResizeStyle FResizeStyle = rsPattern;
  // The pointer at the start of the drag, in screen coordinates.
  TPoint FDownPos;
  // The neighbour's width or height at the start, to which each move adds its whole distance.
  int FStartSize = 0;
  bool FDragging = false;
};

class TImage : public TGraphicControl {
  ORV_CLASS(TImage, TGraphicControl)

 public:
  explicit TImage(TComponent* AOwner);
  ~TImage() override;
  TPicture* GetPicture() const { return FPicture.get(); }
  void SetPicture(TPicture* Value);
  bool GetStretch() const { return FStretch; }
  void SetStretch(bool Value);
  bool GetCenter() const { return FCenter; }
  void SetCenter(bool Value);
  bool GetProportional() const { return FProportional; }
  void SetProportional(bool Value);
  bool GetTransparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  // Gives the picture's own size and returns false when there is no picture to measure.
  bool CanAutoSize(int& NewWidth, int& NewHeight) override;
  // Where the picture is drawn.
  TRect DestRect();

 protected:
  void Paint() override;
  // Runs on each change of FPicture: passes on transparency, then adjusts the size and repaints.
  void PictureChanged(TObject* Sender);

 private:
  std::unique_ptr<TPicture> FPicture;
  bool FStretch = false;
  bool FCenter = false;
  bool FProportional = false;
  // Kept apart from the graphic's own flag, so that it carries over to a graphic set later.
  bool FTransparent = false;
};

class TShape : public TGraphicControl {
  ORV_CLASS(TShape, TGraphicControl)

 public:
  explicit TShape(TComponent* AOwner);
  ~TShape() override;
  TShapeType GetShape() const { return FShape; }
  void SetShape(TShapeType Value);
  TPen* GetPen() const { return FPen.get(); }
  void SetPen(TPen* Value) { FPen->Assign(Value); }
  TBrush* GetBrush() const { return FBrush.get(); }
  void SetBrush(TBrush* Value) { FBrush->Assign(Value); }

 protected:
  void Paint() override;

 private:
  TShapeType FShape = stRectangle;
  // Owned by the shape; SetPen copies into it through Assign, so the pointer from GetPen stays the
  // same for the shape's lifetime.
  std::unique_ptr<TPen> FPen;
  std::unique_ptr<TBrush> FBrush;
};

class TPaintBox : public TGraphicControl {
  ORV_CLASS(TPaintBox, TGraphicControl)

 public:
  explicit TPaintBox(TComponent* AOwner);
  // Called from Paint with the box as Sender; this is where the drawing is supplied.
  TNotifyEvent OnPaint;

 protected:
  void Paint() override;
};

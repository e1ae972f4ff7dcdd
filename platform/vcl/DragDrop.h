// Dragging controls onto other controls. TControl::BeginDrag (dkDrag) runs
// the drag through the window manager: the mouse is captured and watched
// through thread hooks, the control under the pointer (FindDragTarget) is
// asked through DragOver whether it takes the drop (dsDragEnter, dsDragMove,
// dsDragLeave), the cursor shows the source's DragCursor where it does and
// crNoDrop elsewhere, and releasing the left button drops on the control
// that accepted last (DragDrop). Escape or the right button cancels. Every
// drag that started ends with the source's DoEndDrag.
#pragma once
#include "platform/vcl/Controls.h"
#include "platform/vcl/ImgList.h"

// What is being dragged. OnStartDrag may hand its own; by default the drag
// carries a TDragControlObject for the source control.
class TDragObject : public TObject {
  ORV_CLASS(TDragObject, TObject)

 public:
  // The pointer, in screen coordinates.
  TPoint DragPos{0, 0};
  // The control under the pointer, nullptr when none.
  TControl* DragTarget = nullptr;
  // The pointer in DragTarget's client coordinates.
  TPoint DragTargetPos{0, 0};
  // Set while a cancelled drag ends.
  bool Cancelling = false;
  // What handlers see as Source: the drag object itself.
  virtual TObject* GetSource() { return this; }
  // The cursor over a control that accepts (Accepted) or refuses the drop.
  virtual TCursor GetDragCursor(bool Accepted, int X, int Y);
  // The picture that follows the pointer, nullptr for none.
  virtual TDragImageList* GetDragImages() { return nullptr; }
  // The drag is over: Target took the drop (nullptr when nothing did).
  virtual void Finished(TObject* Target, int X, int Y, bool Accepted) {}
};

// The drag of a control: handlers see the control as Source, the control
// gives the cursor and the picture and hears the end (DoEndDrag).
class TDragControlObject : public TDragObject {
  ORV_CLASS(TDragControlObject, TDragObject)

 public:
  explicit TDragControlObject(TControl* AControl) : FControl(AControl) {}
  TControl* GetControl() const { return FControl; }
  TObject* GetSource() override { return FControl; }
  TCursor GetDragCursor(bool Accepted, int X, int Y) override;
  TDragImageList* GetDragImages() override;
  void Finished(TObject* Target, int X, int Y, bool Accepted) override;

 private:
  TControl* FControl;
};

// Images for a drag: image DragImageIndex follows the pointer, held at its
// hot spot (the pixel under the pointer, from the image's top left).
class TDragImageList : public TCustomImageList {
  ORV_CLASS(TDragImageList, TCustomImageList)

 public:
  using TCustomImageList::TCustomImageList;
  // Chooses the image that follows the pointer and where the pointer holds it.
  bool SetDragImage(int Index, int HotSpotX, int HotSpotY);
  int GetDragImageIndex() const { return FDragIndex; }
  TPoint GetHotSpot() const { return FHotSpot; }
  // The drag of the image: it is shown with its hot spot on the screen point
  // and moved along; false when the list has no such image.
  bool BeginDrag(int X, int Y);
  void DragMove(int X, int Y);
  void EndDrag();
  bool GetDragging() const { return FDragging; }
  // Where the image's top left is on the screen while it is dragged.
  TPoint GetDragPos() const { return FDragPos; }

 private:
  int FDragIndex = 0;
  TPoint FHotSpot{0, 0};
  TPoint FDragPos{0, 0};
  bool FDragging = false;
};

// The drag of a control in progress (dkDrag), nullptr when none runs.
TDragObject* CurrentDragObject();
// Ends Control's drag, to a dock site or onto controls, without a drop.
void CancelDrag(TControl* Control);

// Docking: what a control dragged onto a dock site carries. The drag itself
// runs in Docking.cpp: TControl::BeginDrag watches the mouse through a thread
// mouse hook, asks the dock site under the pointer (GetSiteInfo, DockOver)
// and on release docks the control there (CM_DOCKCLIENT to the site, after
// CM_UNDOCKCLIENT to its old one) or lets a form float where it was dropped.
// Only forms float; a right button press ends a drag without a drop.
#pragma once
#include "platform/vcl/Controls.h"

class TDragDockObject {
 public:
  explicit TDragDockObject(TControl* AControl) : FControl(AControl) {}
  TControl* GetControl() const { return FControl; }
  // Where the control would land, in screen coordinates.
  TRect DockRect;
  // The pointer, in screen coordinates.
  TPoint DragPos;
  // Where the pointer held the control, from its top left.
  TPoint DragHandle;
  // The dock site under the pointer that accepts, nullptr when none does.
  TWinControl* DragTarget = nullptr;

 private:
  TControl* FControl;
};

// The drag in progress, nullptr when none.
TDragDockObject* CurrentDockDrag();
// Ends a drag without a drop.
void CancelDockDrag();
// Starts dragging Control to a dock site (TControl::BeginDrag for dkDock).
void BeginDockDrag(TControl* Control, bool Immediate, int Threshold);
// Whether Control is the one being dragged to a dock site.
bool DockDragging(const TControl* Control);

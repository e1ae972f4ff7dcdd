// State shared by the control framework's source files: the control under
// the mouse, the control holding the capture, the control whose window is
// being created, and the canvases that hold a window context.
#pragma once
#include <algorithm>
#include <functional>
#include <vector>

#include "platform/vcl/Controls.h"

namespace orv::detail {

// The window property that links a framework window to its control.
// Places and sizes stay where their sums cannot overflow (form data and
// style files may hold anything); the window manager keeps windows to the
// same bound.
inline void ClampBounds(int& Left, int& Top, int& Width, int& Height) {
  constexpr int kLimit = 1 << 28;
  Left = std::clamp(Left, -kLimit, kLimit);
  Top = std::clamp(Top, -kLimit, kLimit);
  Width = std::clamp(Width, -kLimit, kLimit);
  Height = std::clamp(Height, -kLimit, kLimit);
}

inline constexpr const Char* kControlProp = u"OrvControl";

struct TControlsState {
  TControl* mouseControl = nullptr;
  TControl* captureControl = nullptr;
  TWinControl* creating = nullptr;
  std::vector<TControlCanvas*> canvases;
  TMouseMoveHook mouseMoveHook;
  std::function<void(TControl*)> controlDestroyingHook;
  // Handles an exception that escaped a message handler (the application's).
  std::function<void(TObject* Sender)> exceptionHook;
  int messageDepth = 0;
};

TControlsState& ControlsState();
bool ControlsStarted();
// Frees the contexts control canvases hold on `Window` (all windows for nullptr).
void FreeDeviceContexts(HWND Window);

// Lends the context of a paint message to a control's canvas for one scope:
// the canvas is locked, lets go of any context of its own, draws on `DC`, and
// gives it back when the scope ends, also when painting raises.
class TCanvasPaintScope {
 public:
  TCanvasPaintScope(TControlCanvas* Canvas, HDC DC) : FCanvas(Canvas) {
    FCanvas->Lock();
    FCanvas->FreeHandle();
    FCanvas->SetHandle(DC);
  }
  ~TCanvasPaintScope() {
    FCanvas->SetHandle(nullptr);
    FCanvas->Unlock();
  }
  TCanvasPaintScope(const TCanvasPaintScope&) = delete;
  TCanvasPaintScope& operator=(const TCanvasPaintScope&) = delete;

 private:
  TControlCanvas* FCanvas;
};
// Makes `Control` the one under the mouse, sending CM_MOUSELEAVE and CM_MOUSEENTER.
void SetMouseControl(TControl* Control);

}  // namespace orv::detail

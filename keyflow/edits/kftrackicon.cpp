/*
 * Shows a bitmap resource as a mark that the left mouse button drags sideways. SetBitmapName loads
 * the picture and sizes the control to it, and Paint draws it with one colour left out. MouseDown
 * runs the whole drag in a message loop of its own, moving Left within the limits and firing
 * OnEndDrag on release. The loop lasts while the form's window holds the mouse capture, so
 * anything that takes the capture away ends the drag.
 */
#include "keyflow/edits/kftrackicon.h"

#include "platform/classes/ClassRegistry.h"
#include "platform/classes/Resources.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Forms.h"
#include "platform/win/Messages.h"

ORV_COMPONENT_IMPL_PUBLISHED(TkfTrackIcon, TGraphicControl) {
  p.Str("BitmapName", &TkfTrackIcon::GetBitmapName, &TkfTrackIcon::SetBitmapName);
  p.Int("MinValue", &TkfTrackIcon::GetMinValue, &TkfTrackIcon::SetMinValue, 0);
  p.Int("MaxValue", &TkfTrackIcon::GetMaxValue, &TkfTrackIcon::SetMaxValue, 0);
  p.Event("OnEndDrag", &TkfTrackIcon::OnEndDrag);
}
// Form data creates it by its class name.
ORV_UNIT(TkfTrackIconClass, UnitLevel::KeyflowEdits, 5, [] { RegisterClass(TkfTrackIcon::StaticClass()); },
         [] { UnRegisterClass(TkfTrackIcon::StaticClass()); });

TkfTrackIcon::TkfTrackIcon(TComponent* AOwner)
    : TGraphicControl(AOwner), FTrackBmp(std::make_unique<TBitmap>()) {}

TkfTrackIcon::~TkfTrackIcon() = default;

void TkfTrackIcon::SetBitmapName(const String& Value) {
  if (Value == FBitmapName) return;
  FBitmapName = Value;
  if (!Value.empty()) {
    TResourceStream stream(MainInstance(), Value, RT_BITMAP);
    FTrackBmp->LoadFromStream(&stream);
    SetBounds(GetLeft(), GetTop(), FTrackBmp->GetWidth(), FTrackBmp->GetHeight());
  }
  Invalidate();
}

void TkfTrackIcon::Paint() {
  TCanvas* canvas = GetCanvas();
  canvas->Lock();
  try {
    const TRect r{0, 0, FTrackBmp->GetWidth(), FTrackBmp->GetHeight()};
    canvas->GetBrush()->SetStyle(bsClear);
    if (!FTrackBmp->GetEmpty())
      // The picture's own bottom-left pixel is its transparent colour (the
      // control may be taller than the picture).
      canvas->BrushCopy(r, FTrackBmp.get(), r, FTrackBmp->GetCanvas()->GetPixel(0, FTrackBmp->GetHeight() - 1));
  } catch (...) {
    canvas->Unlock();
    throw;
  }
  canvas->Unlock();
}

void TkfTrackIcon::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TGraphicControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  TCustomForm* form = GetParentForm(this);
  if (!form) return;
  HWND wnd = form->GetHandle();
  // A graphic control has no window of its own, so the form's window takes the capture for it.
  SetCapture(wnd);
  bool dragging = false;
  while (GetCapture() == wnd) {
    MSG msg;
    const BOOL got = GetMessage(&msg, nullptr, 0, 0);
    if (got <= 0) {
      // GetMessage answers 0 for WM_QUIT and has then removed it from the queue; posting it again
      // lets the outer message loop end too.
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (msg.message == WM_MOUSEMOVE) {
      // Where the pointer was when it moved: a position read now would be
      // one move behind, or ahead, of the message.
      POINT cursor{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
      ::ClientToScreen(msg.hwnd, &cursor);
      const TPoint at = ScreenToClient(TPoint{cursor.x, cursor.y});
      if (!dragging && (at.x != X || at.y != Y)) dragging = true;
      if (dragging) {
        // The position is relative to where the control stands now, so the grabbed point stays
        // under the pointer: grabbed at 4 with Left 100, a pointer at 10 moves Left to 106.
        int left = GetLeft() + at.x - X;
        if (FMinValue != 0 && left < FMinValue) left = FMinValue;
        // Applied last, so the upper limit wins if the two contradict each other.
        if (FMaxValue != 0 && left > FMaxValue) left = FMaxValue;
        SetLeft(left);
      }
      continue;
    }
    if (msg.message == WM_LBUTTONUP) {
      if (dragging && OnEndDrag) OnEndDrag(this);
      // Giving up the capture is what ends the loop; the release itself is still dispatched below.
      ReleaseCapture();
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  // Reached with the capture still held when the loop was left by WM_QUIT or a GetMessage error.
  if (GetCapture() == wnd) ReleaseCapture();
}

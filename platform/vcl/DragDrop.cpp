// The drag of controls onto other controls, and TControl's drag steps.
#include "platform/vcl/DragDrop.h"

#include <cmath>
#include <memory>

#include "platform/vcl/Docking.h"
#include "platform/vcl/Forms.h"
#include "platform/win/Messages.h"
#include "platform/win/WinUser.h"

// Drags a control over other controls and tells the one under the pointer, then the source, how it
// went. TControl::BeginDrag hands dkDock controls to the docking code; for others it stores a
// single run in Run() and sets a mouse and a keyboard hook. The hooks pass moves to DragTo, which
// asks the target whether it accepts, and a release, right button press or Escape to Finish.
// Finish detaches the run first, then delivers the drop and reports the end through the drag
// object.
ORV_CLASS_IMPL(TDragObject, TObject)
ORV_CLASS_IMPL(TDragControlObject, TDragObject)
ORV_CLASS_IMPL(TDragImageList, TCustomImageList)

namespace {
// Pixels the pointer must travel before a drag that was not immediate begins.
constexpr int kDefaultDragThreshold = 5;

// One drag from BeginDrag to its end. The object pointer is used throughout; owned is filled just
// for the default object, so one supplied by OnStartDrag must outlive the run.
struct TDragRun {
  TControl* source = nullptr;
  TDragObject* object = nullptr;
  std::unique_ptr<TDragObject> owned;  // the default object; one from OnStartDrag stays its maker's
  TDragImageList* images = nullptr;
  TPoint start{0, 0};
  int threshold = kDefaultDragThreshold;
  bool started = false;
  bool accepted = false;
  HHOOK mouseHook = nullptr;
  HHOOK keyHook = nullptr;
};

std::unique_ptr<TDragRun>& Run() {
  static std::unique_ptr<TDragRun> run;
  return run;
}

HWND WindowOf(TControl* c) {
  for (; c != nullptr; c = c->GetParent())
    if (auto* w = dynamic_cast<TWinControl*>(c); w && w->HandleAllocated()) return w->GetHandle();
  return nullptr;
}

void ShowCursor(TDragRun& run) {
  if (Screen == nullptr) return;
  const TPoint at = run.object->DragTargetPos;
  const TCursor cursor = run.object->GetDragCursor(run.accepted, at.x, at.y);
  Screen->SetCursor(cursor);
}

// The pointer moved to p (screen): the control under it hears where the drag is.
void DragTo(TDragRun& run, const TPoint& p) {
  TDragObject& obj = *run.object;
  obj.DragPos = p;
  if (run.images != nullptr && run.images->GetDragging()) run.images->DragMove(p.x, p.y);
  TControl* target = FindDragTarget(p, false);
  if (target != obj.DragTarget && obj.DragTarget != nullptr) {
    bool ignored = false;
    const TPoint local = obj.DragTarget->ScreenToClient(p);
    obj.DragTarget->DragOver(obj.GetSource(), local.x, local.y, dsDragLeave, ignored);
  }
  const TDragState state = target != obj.DragTarget ? dsDragEnter : dsDragMove;
  obj.DragTarget = target;
  // Cleared before asking, so an empty spot counts as a refusal. Finish relies on the answer of
  // the last DragOver.
  run.accepted = false;
  if (target != nullptr) {
    obj.DragTargetPos = target->ScreenToClient(p);
    target->DragOver(obj.GetSource(), obj.DragTargetPos.x, obj.DragTargetPos.y, state, run.accepted);
  }
  ShowCursor(run);
}

// Takes the drag off the hooks and the capture; the run is the caller's now.
std::unique_ptr<TDragRun> Detach() {
  std::unique_ptr<TDragRun> run = std::move(Run());
  if (!run) return run;
  if (run->mouseHook) UnhookWindowsHookEx(run->mouseHook);
  if (run->keyHook) UnhookWindowsHookEx(run->keyHook);
  if (run->images != nullptr && run->images->GetDragging()) run->images->EndDrag();
  // Capture is released just when the source's window still holds it; a window that took it
  // meanwhile keeps it.
  if (HWND wnd = WindowOf(run->source); wnd != nullptr && GetCapture() == wnd) ReleaseCapture();
  if (Screen != nullptr) Screen->SetCursor(crDefault);
  return run;
}

// Ends the drag: with Drop the control that accepted last gets the drop.
void Finish(bool Drop) {
  // Detached first, so handlers called below find no drag in progress and may begin a new one. The
  // local run keeps the object alive until Finished returns.
  std::unique_ptr<TDragRun> run = Detach();
  if (!run) return;
  TDragObject& obj = *run->object;
  TControl* target = obj.DragTarget;
  const bool dropped = Drop && run->started && run->accepted && target != nullptr;
  if (!Drop) {
    obj.Cancelling = true;
    // A cancelled drag leaves the control it was over.
    if (run->started && target != nullptr) {
      bool ignored = false;
      target->DragOver(obj.GetSource(), obj.DragTargetPos.x, obj.DragTargetPos.y, dsDragLeave, ignored);
    }
  }
  if (dropped) target->DragDrop(obj.GetSource(), obj.DragTargetPos.x, obj.DragTargetPos.y);
  TPoint at = obj.DragTargetPos;
  // After a drop the position is in the target's client coordinates, otherwise in the source's
  // own.
  if (!dropped) at = run->source->ScreenToClient(obj.DragPos);
  obj.Finished(dropped ? target : nullptr, at.x, at.y, dropped);
}

LRESULT DragMouseHook(int code, WPARAM wParam, LPARAM lParam) {
  std::unique_ptr<TDragRun>& run = Run();
  if (!run) return 0;
  if (code != HC_ACTION) return CallNextHookEx(run->mouseHook, code, wParam, lParam);
  const auto* info = reinterpret_cast<const MOUSEHOOKSTRUCT*>(lParam);
  const TPoint p{info->pt.x, info->pt.y};
  switch (wParam) {
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE:
      if (!run->started) {
        const double distance = std::hypot(p.x - run->start.x, p.y - run->start.y);
        // The rounded distance must exceed the threshold: at 5, a move by (2, 5) is 5.39, rounds
        // to 5 and is still a click; at 0, one pixel is enough.
        if (std::lround(distance) <= run->threshold) return 0;
        run->started = true;
        if (run->images != nullptr) run->images->BeginDrag(p.x, p.y);
      }
      DragTo(*run, p);
      return 1;
    case WM_LBUTTONUP:
    case WM_NCLBUTTONUP:
      if (run->started) {
        // A release where the last move ended asks the target nothing more; its last answer
        // stands.
        if (p.x != run->object->DragPos.x || p.y != run->object->DragPos.y) DragTo(*run, p);
        Finish(true);
        return 1;
      }
      // A click without a drag: the control still gets its release.
      run->object->DragPos = p;
      Finish(true);
      return 0;
    case WM_RBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
      Finish(false);
      return 1;
    default: return 0;
  }
}

LRESULT DragKeyHook(int code, WPARAM wParam, LPARAM lParam) {
  std::unique_ptr<TDragRun>& run = Run();
  if (!run) return 0;
  if (code != HC_ACTION) return CallNextHookEx(run->keyHook, code, wParam, lParam);
  // Bit 31 of lParam is set when the key is released. Escape is swallowed both ways, but its press
  // alone cancels.
  const bool down = (static_cast<DWORD>(lParam) & 0x80000000u) == 0;
  if (wParam != VK_ESCAPE) return 0;
  if (down) Finish(false);
  return 1;
}
}  // namespace

TDragObject* CurrentDragObject() { return Run() ? Run()->object : nullptr; }

void CancelDrag(TControl* Control) {
  if (DockDragging(Control)) {
    CancelDockDrag();
    return;
  }
  if (!Run() || Run()->source != Control) return;
  // The control is going: nothing more is said to it.
  std::unique_ptr<TDragRun> run = Detach();
}

// ---- TDragObject ----

TCursor TDragObject::GetDragCursor(bool Accepted, int, int) { return Accepted ? crDrag : crNoDrop; }

TCursor TDragControlObject::GetDragCursor(bool Accepted, int, int) {
  return Accepted ? FControl->GetDragCursor() : crNoDrop;
}

TDragImageList* TDragControlObject::GetDragImages() { return FControl->GetDragImages(); }

// Whether the drop took place shows in Target, which Finish passes as nullptr when it did not.
void TDragControlObject::Finished(TObject* Target, int X, int Y, bool) { FControl->DoEndDrag(Target, X, Y); }

// ---- TDragImageList ----

bool TDragImageList::SetDragImage(int Index, int HotSpotX, int HotSpotY) {
  if (Index < 0 || Index >= GetCount()) return false;
  FDragIndex = Index;
  FHotSpot = TPoint{HotSpotX, HotSpotY};
  return true;
}

bool TDragImageList::BeginDrag(int X, int Y) {
  // Checked again here because the list may have shrunk since SetDragImage. On false, DragTo moves
  // no image.
  if (FDragIndex < 0 || FDragIndex >= GetCount()) return false;
  FDragging = true;
  DragMove(X, Y);
  return true;
}

// The position is the image's top left: pointer (300, 200) with hot spot (8, 4) gives (292, 196).
void TDragImageList::DragMove(int X, int Y) { FDragPos = TPoint{X - FHotSpot.x, Y - FHotSpot.y}; }

void TDragImageList::EndDrag() { FDragging = false; }

// ---- TControl ----

void TControl::BeginDrag(bool Immediate, int Threshold) {
  if (FDragKind == dkDock) {
    BeginDockDrag(this, Immediate, Threshold);
    return;
  }
  if (Run() || DockDragging(this)) return;
  auto run = std::make_unique<TDragRun>();
  run->source = this;
  POINT cursor{0, 0};
  GetCursorPos(&cursor);
  run->start = TPoint{cursor.x, cursor.y};
  run->threshold = Threshold < 0 ? kDefaultDragThreshold : Threshold;
  TDragObject* object = nullptr;
  // OnStartDrag may supply its own object; left at nullptr, a TDragControlObject is made. The run
  // is not registered yet, so Dragging() is still false in the handler.
  DoStartDrag(object);
  if (object == nullptr) {
    run->owned = std::make_unique<TDragControlObject>(this);
    object = run->owned.get();
  }
  run->object = object;
  object->DragPos = run->start;
  run->images = object->GetDragImages();
  run->mouseHook = SetWindowsHookEx(WH_MOUSE, &DragMouseHook, nullptr, 0);
  run->keyHook = SetWindowsHookEx(WH_KEYBOARD, &DragKeyHook, nullptr, 0);
  Run() = std::move(run);
  if (HWND wnd = WindowOf(this)) SetCapture(wnd);
  if (Immediate) {
    Run()->started = true;
    if (Run()->images != nullptr) Run()->images->BeginDrag(cursor.x, cursor.y);
    // An immediate drag asks the control under the pointer at once, without waiting for a move.
    DragTo(*Run(), Run()->start);
  }
}

// True from BeginDrag on, also while the pointer is still within the threshold.
bool TControl::Dragging() const { return DockDragging(this) || (Run() && Run()->source == this); }

void TControl::EndDrag(bool Drop) {
  if (DockDragging(this)) {
    CancelDockDrag();
    return;
  }
  if (Run() && Run()->source == this) Finish(Drop);
}

void TControl::DoStartDrag(TDragObject*& DragObject) {
  if (OnStartDrag) OnStartDrag(this, DragObject);
}

void TControl::DragOver(TObject* Source, int X, int Y, TDragState State, bool& Accept) {
  // A control without OnDragOver refuses. With a handler Accept starts out true, so a handler that
  // leaves it alone accepts.
  Accept = false;
  if (!OnDragOver) return;
  Accept = true;
  OnDragOver(this, Source, X, Y, State, Accept);
}

void TControl::DragDrop(TObject* Source, int X, int Y) {
  if (OnDragDrop) OnDragDrop(this, Source, X, Y);
}

void TControl::DoEndDrag(TObject* Target, int X, int Y) {
  if (OnEndDrag) OnEndDrag(this, Target, X, Y);
}

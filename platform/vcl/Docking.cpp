// Docking of controls onto dock sites, and the drag that takes them there.
#include "platform/vcl/Docking.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/vcl/Forms.h"
#include "platform/win/Messages.h"
#include "platform/win/WinUser.h"

namespace {
// Pixels the pointer must travel before a drag that was not immediate begins.
constexpr int kDefaultDragThreshold = 5;
// How far around a site a client may already dock.
constexpr int kInfluenceMargin = 10;

// The state of one dock drag, made by BeginDockDrag and fed by DockMouseHook until the button goes
// up or the drag is cancelled. Sites and handlers see the object inside. While started is false
// the button is merely held, and ending the drag then tells the control nothing.
struct TDockDrag {
  explicit TDockDrag(TControl* control) : object(control) {}
  TDragDockObject object;
  TPoint start{0, 0};
  int threshold = kDefaultDragThreshold;
  bool started = false;
  HHOOK hook = nullptr;
  TWinControl* site = nullptr;  // the site the pointer is over, accepting or not
};

// An empty pointer means no drag. OnStartDock can empty it, so both callers of Start look here
// again before going on.
std::unique_ptr<TDockDrag>& Drag() {
  static std::unique_ptr<TDockDrag> drag;
  return drag;
}

bool Inside(const TRect& r, const TPoint& p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// Left and top count from the parent's client area; without a parent they already are screen
// coordinates.
TRect ScreenBounds(TControl* c) {
  const TPoint origin = c->GetParent() ? c->GetParent()->ClientToScreen(TPoint{c->GetLeft(), c->GetTop()})
                                       : TPoint{c->GetLeft(), c->GetTop()};
  return TRect{origin.x, origin.y, origin.x + c->GetWidth(), origin.y + c->GetHeight()};
}

bool IsPartOf(TControl* c, TControl* whole) {
  for (; c != nullptr; c = c->GetParent())
    if (c == whole) return true;
  return false;
}

// The dock site under the pointer, not the dragged control nor inside it.
TWinControl* SiteAt(const TPoint& p, TControl* dragged) {
  TControl* c = FindDragTarget(p, false);
  // Docked into itself or one of its own children, a control would become its own ancestor, so
  // these give no site.
  if (c == nullptr || IsPartOf(c, dragged)) return nullptr;
  for (; c != nullptr; c = c->GetParent())
    if (auto* w = dynamic_cast<TWinControl*>(c); w && w->GetDockSite()) return w;
  return nullptr;
}

// The dragged control hears where its dock drag ended: the site that took
// it (X, Y in the site's client) or nullptr (X, Y on the screen).
void NotifyEnd(TDragDockObject& obj, TWinControl* target) {
  TControl* control = obj.GetControl();
  if (!control->OnEndDock) return;
  const TPoint at = target != nullptr ? target->ScreenToClient(obj.DragPos) : obj.DragPos;
  control->OnEndDock(control, target, at.x, at.y);
}

void EndDrag() {
  // Drag() is emptied before anything else, so OnEndDock finds no drag in progress and a
  // CancelDockDrag from inside it returns at the next line.
  std::unique_ptr<TDockDrag> drag = std::move(Drag());
  if (!drag) return;
  if (drag->hook) UnhookWindowsHookEx(drag->hook);
  ReleaseCapture();
  if (drag->started) NotifyEnd(drag->object, nullptr);
}

void DragTo(TDockDrag& drag, const TPoint& p) {
  TDragDockObject& obj = drag.object;
  TControl* control = obj.GetControl();
  obj.DragPos = p;
  const TRect own = ScreenBounds(control);
  // The rectangle keeps the grip: a 100 by 50 control held at (20, 10) with the pointer at (300,
  // 200) gives left 280, top 190, right 380, bottom 240.
  obj.DockRect = TRect{p.x - obj.DragHandle.x, p.y - obj.DragHandle.y, p.x - obj.DragHandle.x + own.Width(),
                       p.y - obj.DragHandle.y + own.Height()};
  TWinControl* site = SiteAt(p, control);
  if (site != drag.site && drag.site != nullptr) {
    bool ignored = false;
    const TPoint local = drag.site->ScreenToClient(p);
    drag.site->DockOver(&obj, local.x, local.y, dsDragLeave, ignored);
  }
  const TDragState state = site != drag.site ? dsDragEnter : dsDragMove;
  // The site is remembered even when it refuses below, so that it can be told of the leave;
  // DragTarget is set on acceptance alone, and Drop goes by DragTarget.
  drag.site = site;
  obj.DragTarget = nullptr;
  if (site == nullptr) return;
  TRect influence = ScreenBounds(site);
  influence.left -= kInfluenceMargin;
  influence.top -= kInfluenceMargin;
  influence.right += kInfluenceMargin;
  influence.bottom += kInfluenceMargin;
  bool canDock = true;
  // GetSiteInfo gets the rectangle and canDock by reference and can narrow both. A refusal here
  // skips DockOver and leaves DragTarget nullptr.
  site->GetSiteInfo(control, influence, p, canDock);
  if (!canDock || !Inside(influence, p)) return;
  bool accept = true;
  const TPoint local = site->ScreenToClient(p);
  site->DockOver(&obj, local.x, local.y, state, accept);
  if (accept) obj.DragTarget = site;
}

void Drop(TDockDrag& drag) {
  TDragDockObject& obj = drag.object;
  TControl* control = obj.GetControl();
  if (TWinControl* target = obj.DragTarget) {
    // Another host must let the control go first: a non-zero answer to CM_UNDOCKCLIENT stops the
    // drop, and the control hears of an end without a target. A drop on the present host skips the
    // question.
    if (TWinControl* host = control->GetHostDockSite(); host != nullptr && host != target) {
      if (host->Perform(CM_UNDOCKCLIENT, reinterpret_cast<WPARAM>(target), reinterpret_cast<LPARAM>(control)) != 0) {
        NotifyEnd(obj, nullptr);
        return;
      }
    }
    // The site docks the control while it handles this message, by default in CMDockClient, so
    // OnDockDrop comes after the docking.
    target->Perform(CM_DOCKCLIENT, 0, reinterpret_cast<LPARAM>(&obj));
    if (target->OnDockDrop) {
      const TPoint local = target->ScreenToClient(obj.DragPos);
      target->OnDockDrop(target, &obj, local.x, local.y);
    }
    NotifyEnd(obj, target);
    return;
  }
  if (control->GetHostDockSite() != nullptr) {
    // Dock saved the size the control had before it was docked; it is used again when positive,
    // otherwise the present size stays. ManualFloat leaves a control docked that cannot be a
    // top-level window.
    const int w = control->GetUndockWidth() > 0 ? control->GetUndockWidth() : control->GetWidth();
    const int h = control->GetUndockHeight() > 0 ? control->GetUndockHeight() : control->GetHeight();
    control->ManualFloat(TRect{obj.DockRect.left, obj.DockRect.top, obj.DockRect.left + w, obj.DockRect.top + h});
  } else if (control->GetParent() == nullptr) {
    // A floating form dropped where nothing docks moves there.
    control->SetBounds(obj.DockRect.left, obj.DockRect.top, control->GetWidth(), control->GetHeight());
  }
  NotifyEnd(obj, nullptr);
}

// The drag passed its threshold: the control hears that it is being docked.
void Start(TDockDrag& drag) {
  drag.started = true;
  TControl* control = drag.object.GetControl();
  if (control->OnStartDock) control->OnStartDock(control, &drag.object);
}

// A result of 1 keeps the message from the window it was meant for, 0 lets it through, so a press
// and release within the threshold still arrive as a click.
LRESULT DockMouseHook(int code, WPARAM wParam, LPARAM lParam) {
  std::unique_ptr<TDockDrag>& drag = Drag();
  if (code != HC_ACTION || !drag) return drag ? CallNextHookEx(drag->hook, code, wParam, lParam) : 0;
  const auto* info = reinterpret_cast<const MOUSEHOOKSTRUCT*>(lParam);
  const TPoint p{info->pt.x, info->pt.y};
  switch (wParam) {
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE:
      if (!drag->started) {
        const double distance = std::hypot(p.x - drag->start.x, p.y - drag->start.y);
        // The distance is rounded before it is compared: with a threshold of 5, a move by (3, 4)
        // is 5 and starts nothing, while (4, 4) is 5.66, rounds to 6 and starts the drag.
        if (std::lround(distance) <= drag->threshold) return 0;
        Start(*drag);
        if (!Drag()) return 0;  // the handler ended it
      }
      DragTo(*drag, p);
      return 1;
    case WM_LBUTTONUP:
    case WM_NCLBUTTONUP: {
      const bool started = drag->started;
      if (started) {
        DragTo(*drag, p);
        // The drag leaves Drag() and gives up hook and capture before Drop runs, so a handler
        // called there finds no drag in progress and its CancelDockDrag cannot delete the object
        // still in use.
        std::unique_ptr<TDockDrag> done = std::move(drag);
        if (done->hook) UnhookWindowsHookEx(done->hook);
        ReleaseCapture();
        Drop(*done);
        return 1;
      }
      EndDrag();
      return 0;
    }
    case WM_RBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
      EndDrag();
      return 1;
    default:
      return 0;
  }
}

HWND WindowOf(TControl* c) {
  for (; c != nullptr; c = c->GetParent())
    if (auto* w = dynamic_cast<TWinControl*>(c); w && w->HandleAllocated()) return w->GetHandle();
  return nullptr;
}
}  // namespace

// The pointer leads into the running drag and must not be kept beyond it. During Drop the answer
// is already nullptr.
TDragDockObject* CurrentDockDrag() { return Drag() ? &Drag()->object : nullptr; }

void CancelDockDrag() { EndDrag(); }

// ---- TControl ----

void BeginDockDrag(TControl* Control, bool Immediate, int Threshold) {
  if (Drag()) return;
  auto drag = std::make_unique<TDockDrag>(Control);
  POINT cursor{0, 0};
  GetCursorPos(&cursor);
  drag->start = TPoint{cursor.x, cursor.y};
  drag->threshold = Threshold < 0 ? kDefaultDragThreshold : Threshold;
  const TRect own = ScreenBounds(Control);
  drag->object.DragHandle = TPoint{cursor.x - own.left, cursor.y - own.top};
  drag->object.DragPos = drag->start;
  drag->hook = SetWindowsHookEx(WH_MOUSE, &DockMouseHook, nullptr, 0);
  Drag() = std::move(drag);
  if (HWND wnd = WindowOf(Control)) SetCapture(wnd);
  if (Immediate) {
    Start(*Drag());
    if (Drag()) DragTo(*Drag(), TPoint{cursor.x, cursor.y});
  }
}

bool DockDragging(const TControl* Control) { return Drag() && Drag()->object.GetControl() == Control; }

void TControl::Dock(TWinControl* NewDockSite, const TRect& ARect) {
  TWinControl* old = FHostDockSite;
  // The size is saved when the control comes from no site; a move from one site to another keeps
  // the earlier floating size.
  if (old == nullptr) {
    FUndockWidth = FWidth;
    FUndockHeight = FHeight;
  }
  if (old != nullptr)
    old->FDockClients.erase(std::remove(old->FDockClients.begin(), old->FDockClients.end(), this),
                            old->FDockClients.end());
  FHostDockSite = NewDockSite;
  auto* windowed = dynamic_cast<TWinControl*>(this);
  if (NewDockSite != nullptr) {
    // A floating window becomes a child window of its site.
    if (windowed != nullptr && FParent == nullptr && windowed->HandleAllocated()) windowed->DestroyHandle();
    NewDockSite->FDockClients.push_back(this);
    NewDockSite->DoAddDockClient(this, ARect);
  } else {
    SetParent(nullptr);
    SetBounds(ARect.left, ARect.top, ARect.Width(), ARect.Height());
    if (windowed != nullptr) windowed->UpdateShowing();
  }
  // The old site is told last, when the control already has its new host. Docking again on the
  // same site tells it nothing.
  if (old != nullptr && old != NewDockSite) old->DoRemoveDockClient(this);
}

void TControl::ManualDock(TWinControl* NewDockSite) {
  if (NewDockSite == nullptr) return;
  TDragDockObject obj(this);
  // The whole site serves as the landing rectangle. No pointer is involved, so GetSiteInfo,
  // DockOver and OnDockDrop are not called on this way.
  obj.DockRect = ScreenBounds(NewDockSite);
  obj.DragTarget = NewDockSite;
  if (FHostDockSite != nullptr && FHostDockSite != NewDockSite &&
      FHostDockSite->Perform(CM_UNDOCKCLIENT, reinterpret_cast<WPARAM>(NewDockSite), reinterpret_cast<LPARAM>(this)) !=
          0)
    return;
  NewDockSite->Perform(CM_DOCKCLIENT, 0, reinterpret_cast<LPARAM>(&obj));
}

// Answers false, before Dock is reached, when the control cannot be a top-level window or its host
// refuses CM_UNDOCKCLIENT; the zero WPARAM there means no new site.
bool TControl::ManualFloat(const TRect& ScreenPos) {
  auto* self = dynamic_cast<TWinControl*>(this);
  if (self == nullptr || !self->CanBeTopLevel()) return false;
  if (FHostDockSite != nullptr && FHostDockSite->Perform(CM_UNDOCKCLIENT, 0, reinterpret_cast<LPARAM>(this)) != 0)
    return false;
  Dock(nullptr, ScreenPos);
  return true;
}

// ---- TWinControl ----

void TWinControl::GetSiteInfo(TControl* Client, TRect& InfluenceRect, const TPoint& MousePos, bool& CanDock) {
  if (OnGetSiteInfo) OnGetSiteInfo(this, Client, InfluenceRect, MousePos, CanDock);
}

void TWinControl::DoDockOver(TDragDockObject* Source, int X, int Y, TDragState State, bool& Accept) {
  // Without a handler Accept keeps the true that DragTo passed in, so a dock site accepts by
  // default.
  if (OnDockOver) OnDockOver(this, Source, X, Y, State, Accept);
}

void TWinControl::DockOver(TDragDockObject* Source, int X, int Y, TDragState State, bool& Accept) {
  // The client would land where the pointer holds it, inside this site.
  DoDockOver(Source, X, Y, State, Accept);
}

void TWinControl::DoAddDockClient(TControl* Client, const TRect& ARect) {
  Client->SetParent(this);
  // ARect is in screen coordinates; the origin is converted to this site's client area and the
  // size carries over.
  const TPoint origin = ScreenToClient(TPoint{ARect.left, ARect.top});
  Client->SetBounds(origin.x, origin.y, ARect.Width(), ARect.Height());
}

// LParam is the sender's own TDragDockObject, used during the call and not kept here.
void TWinControl::CMDockClient(TMessage& M) {
  auto* source = reinterpret_cast<TDragDockObject*>(M.LParam);
  source->GetControl()->Dock(this, source->DockRect);
  M.Result = 0;
}

// TWinControl: the window behind a control (made on demand, made again when
// its parameters change), the window procedure every framework window
// shares, painting with windowless children, children and alignment, tab
// order, focus and the keyboard.
#include <algorithm>
#include <typeinfo>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/SurfaceClip.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ControlsInternal.h"
#include "platform/win/CommCtrl.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"

using namespace orv::detail;

namespace {

// Also true for WM_MOUSEMOVE, not only for buttons. The wheel messages lie in the same range but
// carry screen coordinates, so they must stay out: IsControlMouseMsg reads the position as client
// coordinates.
bool IsMouseButtonMsg(UINT msg) {
  return msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST && msg != WM_MOUSEWHEEL && msg != WM_MOUSEHWHEEL;
}

bool IsArrowKey(WORD key) { return key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN; }

// Keys that WMKeyDown offers to the parents and the form for navigation or default buttons, unless
// the focused control claims them for itself.
bool IsDialogKeyCode(WORD key) {
  return key == VK_TAB || IsArrowKey(key) || key == VK_RETURN || key == VK_ESCAPE || key == VK_EXECUTE ||
         key == VK_CANCEL;
}

}  // namespace

namespace orv::detail {

// Every message of a framework window enters here. The control is found through the window, its
// window procedure runs on a TMessage, and the Result left in that message goes back to the
// system.
LRESULT StdWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TWinControl* control = FindControl(wnd);
  if (!control && ControlsStarted() && ControlsState().creating) {
    // The first message of a window being created: link it to its control.
    control = ControlsState().creating;
    // Cleared at once, so that another window that is still without a control cannot be linked to
    // this one by its own first message.
    ControlsState().creating = nullptr;
    SetProp(wnd, kControlProp, control);
    // Handlers that run while CreateWindowEx is still at work can already use FHandle; the call's
    // own return value comes too late for them.
    control->FHandle = wnd;
  }
  if (!control) return DefWindowProc(wnd, msg, wParam, lParam);
  TMessage m{msg, wParam, lParam, 0};
  TControlsState& state = ControlsState();
  // Messages nest, because a handler may send others. The count lets only the outermost one free
  // the canvas contexts at the end; an inner message must not take away a context that an outer
  // handler is still drawing on.
  ++state.messageDepth;
  try {
    // A copy: the control may be freed by the message (a form's release).
    const TWndMethod proc = control->GetWindowProc();
    proc(m);
  } catch (...) {
    --state.messageDepth;
    // Without a hook the exception travels on to whoever sent the message. With one, it ends here
    // and the window gets the Result reached so far.
    if (!state.exceptionHook) throw;
    state.exceptionHook(control);
    return m.Result;
  }
  if (--state.messageDepth == 0) FreeDeviceContexts(nullptr);
  return m.Result;
}

}  // namespace orv::detail

// ---- construction ---------------------------------------------------------------------

ORV_ENUM_TYPEINFO(TImeMode, u"imDisable", u"imClose", u"imOpen", u"imDontCare")

ORV_CLASS_IMPL_PUBLISHED(TWinControl, TControl) {
  p.Int("TabOrder", &TWinControl::GetTabOrder, &TWinControl::SetTabOrder, -1);
  p.Bool("TabStop", &TWinControl::GetTabStop, &TWinControl::SetTabStop, false);
  p.Bool("DoubleBuffered", &TWinControl::GetDoubleBuffered, &TWinControl::SetDoubleBuffered, false);
  p.Bool("Ctl3D", &TWinControl::GetCtl3D, &TWinControl::SetCtl3D, true);
  p.Bool("ParentCtl3D", &TWinControl::GetParentCtl3D, &TWinControl::SetParentCtl3D, true);
  p.Int("BorderWidth", &TWinControl::GetBorderWidth, &TWinControl::SetBorderWidth, 0);
  p.Str("ImeName", &TWinControl::GetImeName, &TWinControl::SetImeName);
  p.Event("OnKeyDown", &TWinControl::OnKeyDown);
  p.Event("OnKeyUp", &TWinControl::OnKeyUp);
  p.Event("OnKeyPress", &TWinControl::OnKeyPress);
  p.Event("OnEnter", &TWinControl::OnEnter);
  p.Event("OnExit", &TWinControl::OnExit);
  p.Enum("ImeMode", &TWinControl::GetImeMode, &TWinControl::SetImeMode, imDontCare);
  p.Bool("DockSite", &TWinControl::GetDockSite, &TWinControl::SetDockSite, false);
  p.Event("OnDockOver", &TWinControl::OnDockOver);
  p.Event("OnDockDrop", &TWinControl::OnDockDrop);
  p.Event("OnGetSiteInfo", &TWinControl::OnGetSiteInfo);
}

void TWinControl::SetBevelInner(TBevelCut Value) {
  if (FBevelInner == Value) return;
  FBevelInner = Value;
  BevelChanged();
}

void TWinControl::SetBevelOuter(TBevelCut Value) {
  if (FBevelOuter == Value) return;
  FBevelOuter = Value;
  BevelChanged();
}

void TWinControl::SetBevelEdges(TBevelEdges Value) {
  if (FBevelEdges == Value) return;
  FBevelEdges = Value;
  BevelChanged();
}

void TWinControl::SetBevelKind(TBevelKind Value) {
  if (FBevelKind == Value) return;
  FBevelKind = Value;
  BevelChanged();
}

// The value is raised to 1 before the comparison, so setting 0 or -3 on a control whose width is
// already 1 changes nothing and causes no new layout.
void TWinControl::SetBevelWidth(int Value) {
  Value = std::max(1, Value);
  if (FBevelWidth == Value) return;
  FBevelWidth = Value;
  BevelChanged();
}

// The window's frame is measured and painted anew; the client area and the
// children aligned in it follow.
void TWinControl::BevelChanged() {
  // Without a window there is nothing to measure: creating one sends WM_NCCALCSIZE, and the bevel
  // fields are read then.
  if (!FHandle) return;
  // Position and size stay as they are; SWP_FRAMECHANGED alone makes the system send WM_NCCALCSIZE
  // again, where ShrinkByBevel cuts out the new client area. It has to come before Realign, which
  // reads that area.
  SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  Realign();
}

// The gesture goes to the control under it (a windowless child or this one);
// one that does not handle it passes it to its parent.
void TWinControl::WMGesture(TMessage& M) {
  M.Result = 0;
  const auto handle = reinterpret_cast<HGESTUREINFO>(M.LParam);
  GESTUREINFO info;
  const bool got = GetGestureInfo(handle, &info);
  // The details are already copied into info, so the handle is closed before any handler runs, and
  // also when reading it failed.
  CloseGestureInfoHandle(handle);
  if (!got) return;
  TGestureEventInfo event;
  event.GestureID = static_cast<int>(info.dwID);
  if (info.dwFlags & GF_BEGIN) event.Flags.Include(gfBegin);
  if (info.dwFlags & GF_INERTIA) event.Flags.Include(gfInertia);
  if (info.dwFlags & GF_END) event.Flags.Include(gfEnd);
  event.Distance = info.distance;
  event.Angle = info.angle;
  const TPoint screen{info.ptsLocation.x, info.ptsLocation.y};
  TControl* control = ControlAtPos(ScreenToClient(screen), false);
  if (!control) control = this;
  bool handled = false;
  while (control && !handled) {
    // Read before the handler runs, because the handler may remove the control from its parent or
    // free it.
    TControl* parent = control->GetParent();
    // The position is worked out anew on each level, so every handler sees it relative to its own
    // control.
    event.Location = control->ScreenToClient(screen);
    control->DoGesture(event, handled);
    control = parent;
  }
}

// Thickness of the bevel on one edge. Each cut other than bvNone adds BevelWidth, bvSpace
// included: with a width of 2, a raised outer and a bvSpace inner cut give 4, and a single cut
// gives 2.
int TWinControl::BevelSize() const {
  if (FBevelKind == bkNone) return 0;
  return (FBevelInner != bvNone ? FBevelWidth : 0) + (FBevelOuter != bvNone ? FBevelWidth : 0);
}

void TWinControl::ShrinkByBevel(RECT& Rect) const {
  const int size = BevelSize();
  if (size == 0) return;
  // Only the chosen edges give way. With a size of 4 and the edges left and top, a rectangle
  // 0,0,100,50 becomes 4,4,100,50.
  if (FBevelEdges.Contains(beLeft)) Rect.left += size;
  if (FBevelEdges.Contains(beTop)) Rect.top += size;
  if (FBevelEdges.Contains(beRight)) Rect.right -= size;
  if (FBevelEdges.Contains(beBottom)) Rect.bottom -= size;
  // A control smaller than its frame keeps an empty client area, never a turned one.
  Rect.right = std::max(Rect.right, Rect.left);
  Rect.bottom = std::max(Rect.bottom, Rect.top);
}

// The bevel frame right around the client area and its scroll bars, inside
// the window's own border: the outer cut, then the
// inner one, each BevelWidth lines of DrawEdge's ring (bvSpace: the
// control's colour); bkSoft and bkFlat take DrawEdge's soft and flat colours,
// and a control without Ctl3D the plain mono frame.
void TWinControl::PaintBevel() {
  const int size = BevelSize();
  if (size == 0 || !FHandle || FBevelEdges.Empty()) return;
  RECT window, client{0, 0, 0, 0};
  ::GetWindowRect(FHandle, &window);
  ::GetClientRect(FHandle, &client);
  // The client origin in screen coordinates minus the window's corner gives the client's place in
  // window coordinates, which GetWindowDC draws in. A window at 100,100 whose client starts at
  // 103,103 has its inner rectangle begin at 3,3.
  POINT origin{0, 0};
  ::ClientToScreen(FHandle, &origin);
  // What the frame surrounds: the client area and the window's scroll bars
  // beside it (window coordinates).
  RECT inner{origin.x - window.left, origin.y - window.top, origin.x - window.left + client.right,
             origin.y - window.top + client.bottom};
  const auto style = static_cast<DWORD>(GetWindowLong(FHandle, GWL_STYLE));
  if (style & WS_VSCROLL) inner.right += GetSystemMetrics(SM_CXVSCROLL);
  if (style & WS_HSCROLL) inner.bottom += GetSystemMetrics(SM_CYHSCROLL);
  // The frame is rebuilt outward from what it surrounds, by the same size and edges that
  // ShrinkByBevel took away, so the two have to change together.
  RECT frame = inner;
  if (FBevelEdges.Contains(beLeft)) frame.left -= size;
  if (FBevelEdges.Contains(beTop)) frame.top -= size;
  if (FBevelEdges.Contains(beRight)) frame.right += size;
  if (FBevelEdges.Contains(beBottom)) frame.bottom += size;
  HDC dc = GetWindowDC(FHandle);
  if (!dc) return;
  // Keeps the lines off the client area and the scroll bars, which this context covers as well.
  ExcludeClipRect(dc, inner.left, inner.top, inner.right, inner.bottom);
  UINT sides = 0;
  if (FBevelEdges.Contains(beLeft)) sides |= BF_LEFT;
  if (FBevelEdges.Contains(beTop)) sides |= BF_TOP;
  if (FBevelEdges.Contains(beRight)) sides |= BF_RIGHT;
  if (FBevelEdges.Contains(beBottom)) sides |= BF_BOTTOM;
  UINT look = 0;
  if (!FCtl3D) look = BF_MONO;
  else if (FBevelKind == bkSoft) look = BF_SOFT;
  else if (FBevelKind == bkFlat) look = BF_FLAT;
  // Draws one cut as FBevelWidth rings of one line each. Every ring makes frame one line smaller
  // on the drawn sides, so the next one lies inside it. A cut of bvNone leaves frame alone, just
  // as BevelSize does not count it.
  auto ring = [&](TBevelCut cut, UINT raised, UINT sunken) {
    if (cut == bvNone) return;
    for (int i = 0; i < FBevelWidth; ++i) {
      if (cut == bvSpace) {
        HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(FColor)));
        const RECT f = frame;
        const RECT lines[] = {{f.left, f.top, f.left + 1, f.bottom},
                              {f.left, f.top, f.right, f.top + 1},
                              {f.right - 1, f.top, f.right, f.bottom},
                              {f.left, f.bottom - 1, f.right, f.bottom}};
        const UINT side[] = {BF_LEFT, BF_TOP, BF_RIGHT, BF_BOTTOM};
        for (int k = 0; k < 4; ++k)
          if (sides & side[k]) FillRect(dc, &lines[k], brush);
        DeleteObject(brush);
        // Does by hand what BF_ADJUST does for DrawEdge in the other branch. Sides that are not
        // drawn stay put, as they had no room reserved.
        if (sides & BF_LEFT) ++frame.left;
        if (sides & BF_TOP) ++frame.top;
        if (sides & BF_RIGHT) --frame.right;
        if (sides & BF_BOTTOM) --frame.bottom;
      } else {
        DrawEdge(dc, &frame, cut == bvRaised ? raised : sunken, sides | look | BF_ADJUST);
      }
    }
  };
  ring(FBevelOuter, BDR_RAISEDOUTER, BDR_SUNKENOUTER);
  ring(FBevelInner, BDR_RAISEDINNER, BDR_SUNKENINNER);
  ReleaseDC(FHandle, dc);
}

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {
  FBrush = std::make_unique<TBrush>();
  // The background brush carries a copy of the control's colour; CMColorChanged sets it again
  // whenever the colour changes.
  FBrush->SetColor(FColor);
}

// Makes a control inside a window that need not belong to the framework. It has no owner, so the
// caller has to free it.
TWinControl* TWinControl::CreateParented(HWND ParentWindow) {
  auto* control = new TWinControl(nullptr);
  control->SetParentWindow(ParentWindow);
  return control;
}

TControlActionLinkClass TWinControl::GetActionLinkClass() const {
  return [](TControl* client) -> TControlActionLink* { return new TWinControlActionLink(client); };
}

TWinControl::~TWinControl() {
  if (!ComponentState().Contains(csDestroying)) Destroying();
  // Leave the parent while still a windowed control: the tab list and the window go too.
  if (FParent) FParent->RemoveControl(this);
  // Clients docked here float free of a site that is gone.
  for (TControl* client : FDockClients) client->FHostDockSite = nullptr;
  FDockClients.clear();
  // Children go with their parent, whoever owns them.
  while (!FControls.empty()) {
    // Taken from the end until the list is empty. The child is removed before it is freed: its
    // destructor then finds no parent and does not call RemoveControl a second time.
    TControl* child = FControls.back();
    RemoveControl(child);
    child->Free();
  }
  // Does nothing for a control that had a parent, since RemoveControl has already destroyed its
  // window. It counts for controls without a parent control.
  DestroyHandle();
}

// ---- messages -------------------------------------------------------------------------

void TWinControl::WndProc(TMessage& M) {
  if (IsMouseButtonMsg(M.Msg)) {
    // Windowless children have no window to receive the mouse, so the parent's window passes the
    // message on. Once a child has taken it, this control does not handle it too.
    if (IsControlMouseMsg(M)) return;
    if (M.Msg == WM_MOUSEMOVE && FHandle) {
      SetMouseControl(this);
      TRACKMOUSEEVENT tme;
      tme.dwFlags = TME_LEAVE;
      tme.hwndTrack = FHandle;
      TrackMouseEvent(&tme);
    }
  }
  TControl::WndProc(M);
}

void TWinControl::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case WM_PAINT: WMPaint(M); return;
    case WM_ERASEBKGND: WMEraseBkgnd(M); return;
    case WM_SETFOCUS: WMSetFocus(M); return;
    case WM_KILLFOCUS: WMKillFocus(M); return;
    case WM_KEYDOWN: WMKeyDown(M); return;
    case WM_KEYUP:
    case WM_SYSKEYUP: WMKeyUp(M); return;
    case WM_CHAR: WMChar(M); return;
    case WM_SYSKEYDOWN: WMSysKeyDown(M); return;
    case WM_SYSCHAR: WMSysChar(M); return;
    case WM_SIZE: WMSize(M); return;
    case WM_MOVE: WMMove(M); return;
    case WM_SETCURSOR: WMSetCursor(M); return;
    case WM_MOUSELEAVE: WMMouseLeave(M); return;
    case WM_COMMAND: WMCommand(M); return;
    case WM_NOTIFY: WMNotify(M); return;
    case WM_NCDESTROY: WMNCDestroy(M); return;
    case WM_GETDLGCODE: WMGetDlgCode(M); return;
    case WM_NEXTDLGCTL: WMNextDlgCtl(M); return;
    case WM_NCCALCSIZE: {
      // The window's own border first, the bevel frame inside it; the scroll
      // bars stay next to the client area, inside the frame.
      TControl::Dispatch(M);
      // With a nonzero WParam the message carries an NCCALCSIZE_PARAMS, whose first rectangle is
      // the proposed window and becomes the client area; otherwise it carries just that one
      // rectangle.
      RECT* r = M.WParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(M.LParam)->rgrc[0] : reinterpret_cast<RECT*>(M.LParam);
      if (r) ShrinkByBevel(*r);
      return;
    }
    case WM_NCPAINT:
      // The default painting draws the border and the scroll bars first, so that it cannot cover
      // the bevel.
      TControl::Dispatch(M);
      if (FHandle) PaintBevel();
      return;
    case WM_GESTURE: WMGesture(M); return;
    case CM_ENTER: CMEnter(M); return;
    case CM_EXIT: CMExit(M); return;
    case CM_DIALOGKEY: CMDialogKey(M); return;
    case CM_DIALOGCHAR: CMDialogChar(M); return;
    case CM_CHILDKEY: CMChildKey(M); return;
    case CM_WANTSPECIALKEY: CMWantSpecialKey(M); return;
    case CM_SHOWINGCHANGED: CMShowingChanged(M); return;
    case CM_FOCUSCHANGED: CMFocusChanged(M); return;
    case CM_CTL3DCHANGED: CMCtl3DChanged(M); return;
    case CM_BIDIMODECHANGED:
      // Children that follow this control's reading order take the new one.
      NotifyControls(CM_PARENTBIDIMODECHANGED);
      TControl::Dispatch(M);
      return;
    case CM_PARENTCTL3DCHANGED: CMParentCtl3DChanged(M); return;
    case CM_RECREATEWND: CMRecreateWnd(M); return;
    case CM_DOCKCLIENT: CMDockClient(M); return;
    case CM_UNDOCKCLIENT: CMUnDockClient(M); return;
    case CM_DOCKNOTIFICATION: CMDockNotification(M); return;
    case WM_MOUSEACTIVATE: {
      // The press's control (a windowless child under the pointer, or this
      // one) may decide the activation; otherwise the window's default does.
      const UINT press = HIWORD(static_cast<DWORD>(M.LParam));
      // The high word of LParam holds the mouse message behind the activation. Any press other
      // than the right or middle button counts as the left one.
      const TMouseButton button =
          press == WM_RBUTTONDOWN ? mbRight : press == WM_MBUTTONDOWN ? mbMiddle : mbLeft;
      // WM_MOUSEACTIVATE carries no position, so the pointer is asked.
      POINT screen{0, 0};
      GetCursorPos(&screen);
      const TPoint pos = ScreenToClient(TPoint{screen.x, screen.y});
      TControl* control = ControlAtPos(pos, false);
      if (!control) control = this;
      // A child gets the position relative to itself: a press at 50,20 on a child at 40,10 arrives
      // as 10,10.
      const TPoint at = control == this ? pos : TPoint{pos.x - control->GetLeft(), pos.y - control->GetTop()};
      const TMouseActivate answer =
          control->MouseActivate(button, GetShiftState(), at.x, at.y, LOWORD(static_cast<DWORD>(M.LParam)));
      if (answer != maDefault) {
        M.Result = static_cast<LRESULT>(answer);
        return;
      }
      TControl::Dispatch(M);
      return;
    }
    case WM_NCLBUTTONDOWN:
      // A dockable control held by its caption is dragged to a dock site, not moved.
      if (M.WParam == HTCAPTION && FDragKind == dkDock && FDragMode == dmAutomatic &&
          !ComponentState().Contains(csDesigning)) {
        BeginDrag(false);
        return;
      }
      TControl::Dispatch(M);
      return;
    default: TControl::Dispatch(M); return;
  }
}

// End of the line for messages nobody handled. With a window they go to the procedure stored in
// FDefWndProc, which is the foreign class's own after CreateSubClass; without a window TControl
// answers.
void TWinControl::DefaultHandler(TMessage& M) {
  if (!FHandle) {
    TControl::DefaultHandler(M);
    return;
  }
  switch (M.Msg) {
    case WM_SETTEXT: {
      const auto* text = reinterpret_cast<const Char*>(M.LParam);
      // A copy of the text is kept here because the window may be destroyed and made again;
      // CreateParams hands FText back as the new caption.
      FText = text ? String(text) : String();
      break;
    }
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
      TControl::DefaultHandler(M);
      return;
    default: break;
  }
  M.Result = CallWindowProc(FDefWndProc ? FDefWndProc : &DefWindowProc, FHandle, M.Msg, M.WParam, M.LParam);
}

// ---- handle -----------------------------------------------------------------------------

HWND TWinControl::GetHandle() {
  HandleNeeded();
  return FHandle;
}

void TWinControl::HandleNeeded() {
  if (FHandle) return;
  // A child window needs its parent's window, so the chain is created from the outermost parent
  // inward.
  if (FParent) FParent->HandleNeeded();
  CreateHandle();
}

void TWinControl::SetParentWindow(HWND Value) {
  // A control with a parent control ignores this, as its window belongs inside that parent's.
  if (FParent || FParentWindow == Value) return;
  // Only a change from one foreign parent window to another keeps the window. When either side is
  // null it is destroyed, and UpdateControlState makes a new one if the control is to show.
  if (FHandle && FParentWindow && Value) {
    ::SetParent(FHandle, Value);
    FParentWindow = Value;
  } else {
    DestroyHandle();
    FParentWindow = Value;
  }
  UpdateControlState();
}

// UpdateShowing asks this for a control with neither a parent control nor a parent window; with
// false, such a control stays hidden.
bool TWinControl::CanBeTopLevel() const { return false; }

void TWinControl::CreateParams(TCreateParams& Params) {
  // Starts from empty values every time, since the same control may create its window more than
  // once. WS_VISIBLE is left out on purpose of the order: the window appears later, in
  // CMShowingChanged.
  Params = TCreateParams{};
  Params.Caption = FText;
  Params.Style = WS_CHILD | WS_CLIPSIBLINGS;
  // A container's own painting is kept off the windows of its children.
  if (FControlStyle.Contains(csAcceptsControls)) Params.Style |= WS_CLIPCHILDREN;
  if (!FEnabled) Params.Style |= WS_DISABLED;
  if (FTabStop) Params.Style |= WS_TABSTOP;
  Params.X = FLeft;
  Params.Y = FTop;
  Params.Width = FWidth;
  Params.Height = FHeight;
  // GetHandle may create the parent's window at this point.
  Params.WndParent = FParent ? FParent->GetHandle() : FParentWindow;
  Params.WindowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  // Not the procedure that gets registered: CreateWnd stores this one in FDefWndProc for messages
  // the control passes on, and registers StdWndProc in its place.
  Params.WindowClass.lpfnWndProc = &DefWindowProc;
  Params.WindowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  Params.WinClassName = ClassName();
}

void TWinControl::CreateWnd() {
  TCreateParams params;
  CreateParams(params);
  if ((params.Style & WS_CHILD) && !params.WndParent)
    throw EInvalidOperation(u"Element '" + GetName() + u"' hat kein übergeordnetes Fenster");
  // Must be set before the window is created, because messages that end in DefaultHandler arrive
  // during the creation.
  FDefWndProc = params.WindowClass.lpfnWndProc;
  WNDCLASS existing;
  // A window class is registered once per name and then shared by all controls using that name.
  // Class styles, cursor and the like therefore come from the first control registered; only
  // FDefWndProc is kept for each control.
  if (!GetClassInfo(nullptr, params.WinClassName.c_str(), &existing)) {
    WNDCLASS wc = params.WindowClass;
    wc.lpfnWndProc = &StdWndProc;
    wc.lpszClassName = params.WinClassName.c_str();
    if (!RegisterClass(&wc)) throw EOutOfResources(u"Fensterklasse kann nicht registriert werden");
  }
  CreateWindowHandle(params);
  if (!FHandle) throw EOutOfResources(u"Fenster kann nicht erzeugt werden");
}

void TWinControl::CreateWindowHandle(const TCreateParams& Params) {
  TControlsState& state = ControlsState();
  TWinControl* outer = state.creating;
  // CreateWindowEx sends messages before it returns a handle. StdWndProc finds the control for
  // them through this field.
  state.creating = this;
  HWND h = CreateWindowEx(Params.ExStyle, Params.WinClassName.c_str(), Params.Caption.c_str(), Params.Style,
                          Params.X, Params.Y, Params.Width, Params.Height, Params.WndParent, nullptr, nullptr,
                          Params.Param);
  // Still set to this control only if no message arrived, for example when creation failed early.
  // The earlier value goes back so that the next new window is not linked to the wrong control.
  if (state.creating == this) state.creating = outer;
  if (h) FHandle = h;
}

void TWinControl::CreateHandle() {
  if (FHandle) return;
  CreateWnd();
  // The window may have been given another size (minimum sizes, frames).
  RECT r;
  GetWindowRect(FHandle, &r);
  if (FParent) MapWindowPoints(nullptr, FParent->FHandle, reinterpret_cast<POINT*>(&r), 2);
  // While FAnchorMove is above zero, a change of bounds comes from the window or the layout, and
  // SetBounds leaves the anchor rules as they are. Otherwise a size forced by the system would
  // become the new reference.
  FAnchorMove++;
  UpdateBoundsRect(r);
  FAnchorMove--;
  if (FParent) {
    // Keep the window's z-order in step with the control list.
    HWND after = HWND_TOP;
    // Later entries in FControls lie above earlier ones, while a new window starts on top of its
    // siblings. It is therefore put right below the nearest later sibling that has a window: with
    // A, B, C in the list and B being created, B goes under C. With no such sibling it stays on
    // top.
    auto it = std::find(FParent->FControls.begin(), FParent->FControls.end(), this);
    for (auto above = it == FParent->FControls.end() ? it : it + 1; above != FParent->FControls.end(); ++above) {
      auto* w = dynamic_cast<TWinControl*>(*above);
      if (w && w->FHandle) {
        after = w->FHandle;
        break;
      }
    }
    if (after != HWND_TOP) SetWindowPos(FHandle, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  for (TControl* c : FControls)
    if (auto* w = dynamic_cast<TWinControl*>(c)) w->UpdateShowing();
}

void TWinControl::DestroyHandle() {
  if (!FHandle) return;
  // Destroying this window would take the child windows along, but going through each child also
  // frees its canvas contexts and resets its handle and showing state in order.
  for (TControl* c : FControls)
    if (auto* w = dynamic_cast<TWinControl*>(c)) w->DestroyHandle();
  DestroyWnd();
}

void TWinControl::DestroyWnd() {
  // The contexts must be given back while their window still exists.
  FreeDeviceContexts(FHandle);
  DestroyWindowHandle();
}

void TWinControl::DestroyWindowHandle() {
  FControlState.Include(csDestroyingHandle);
  HWND h = FHandle;
  if (h) DestroyWindow(h);
  FControlState.Exclude(csDestroyingHandle);
  // WMNCDestroy normally has cleared FHandle by now. If the message did not get that far, the link
  // between window and control is cut here.
  if (FHandle == h && h) {
    RemoveProp(h, kControlProp);
    FHandle = nullptr;
  }
  FShowing = false;
}

void TWinControl::WMNCDestroy(TMessage& M) {
  // Has to run first: once FHandle is null, DefaultHandler no longer reaches the window's own
  // procedure. WM_NCDESTROY is a window's last message, so the link can go afterwards, also when
  // the system destroyed the window along with its parent.
  DefaultHandler(M);
  if (FHandle) {
    RemoveProp(FHandle, kControlProp);
    FHandle = nullptr;
  }
  FShowing = false;
}

void TWinControl::RecreateWnd() {
  // A control without a window needs no work, since CreateParams reads the current properties when
  // one is made.
  if (!FHandle) return;
  const bool wasFocused = Focused();
  DestroyHandle();
  // DestroyHandle has reset FShowing, so this runs the whole way of showing again. A control that
  // is not to show stays without a window until someone asks for its handle.
  UpdateControlState();
  // Destroying the window lost the focus, which is why it was noted beforehand and is given back
  // only if the control can still take it.
  if (wasFocused && FHandle && CanFocus()) ::SetFocus(FHandle);
}

void TWinControl::CMRecreateWnd(TMessage& M) { RecreateWnd(); }

// ---- showing ---------------------------------------------------------------------------

bool TWinControl::Showing() const { return FShowing; }

void TWinControl::UpdateShowing() {
  // A control shows when it is visible itself and its parent is showing. Without a parent control
  // it needs a foreign parent window or has to be able to stand alone.
  const bool show =
      FVisible && (FParent ? FParent->FShowing : (FParentWindow != nullptr || CanBeTopLevel()));
  if (show && !FHandle) CreateHandle();
  if (show == FShowing) return;
  // Set before the children are visited, because each of them reads its parent's FShowing.
  FShowing = show;
  auto updateChildren = [this] {
    // Works on a copy, since showing a child can run handlers that add or remove controls.
    for (TControl* c : std::vector<TControl*>(FControls))
      if (auto* w = dynamic_cast<TWinControl*>(c)) w->UpdateShowing();
  };
  // Children appear before their parent shows (and takes the focus), and go after it hid.
  if (show) updateChildren();
  try {
    Perform(CM_SHOWINGCHANGED);
  } catch (...) {
    // The state is put back, so that a later call tries the change again instead of taking it as
    // done.
    FShowing = !show;
    throw;
  }
  if (!show) updateChildren();
}

void TWinControl::ReadState(TReader* Reader) {
  // Reading sets bounds and adds children one after the other; the layout waits until all are
  // there. If the component is still loading at the end, AlignControl only notes the need, and
  // Loaded carries it out.
  DisableAlign();
  try {
    TControl::ReadState(Reader);
  } catch (...) {
    EnableAlign();
    throw;
  }
  EnableAlign();
}

void TWinControl::Loaded() {
  TControl::Loaded();
  if (FControlState.Contains(csAlignmentNeeded)) Realign();
}

void TWinControl::UpdateControlState() {
  // Under a hidden parent nothing has to change now: the parent's UpdateShowing visits its
  // children when it appears.
  if (FParent && !FParent->FShowing) return;
  UpdateShowing();
}

void TWinControl::CMShowingChanged(TMessage& M) {
  if (!FHandle) return;
  const UINT flags = SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE;
  SetWindowPos(FHandle, nullptr, 0, 0, 0, 0, flags | (FShowing ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

void TWinControl::CMVisibleChanged(TMessage& M) {
  // The form hears of it before the window is hidden, so that the focus can leave a control about
  // to disappear.
  if (!FVisible && FParent) {
    if (TCustomForm* form = GetParentForm(this)) form->DefocusControl(this, false);
  }
  UpdateControlState();
}

void TWinControl::SetEnabled(bool Value) { TControl::SetEnabled(Value); }

void TWinControl::CMEnabledChanged(TMessage& M) {
  if (!FEnabled && FParent) {
    if (TCustomForm* form = GetParentForm(this)) form->DefocusControl(this, false);
  }
  if (FHandle) EnableWindow(FHandle, FEnabled ? TRUE : FALSE);
  Invalidate();
}

// ---- children ---------------------------------------------------------------------------

void TWinControl::InsertControl(TControl* AControl) {
  // Inserting a control that is already here changes nothing, not even its place in the list.
  if (!AControl || AControl->FParent == this) return;
  // Refuses a cycle: if panel A holds B, inserting A into B would make every walk along FParent
  // endless.
  if (auto* w = dynamic_cast<TWinControl*>(AControl); w && (w == this || w->ContainsControl(this)))
    throw EInvalidOperation(u"Ein Steuerelement kann nicht sein eigenes übergeordnetes Element sein");
  AControl->FParent = this;
  FControls.push_back(AControl);
  // A windowed child becomes last in the tab order; windowless ones have no place in it.
  if (auto* w = dynamic_cast<TWinControl*>(AControl)) FTabList.push_back(w);
  if (!AControl->ComponentState().Contains(csReading)) {
    // The new child takes over the parent's colour, font, hint, reading order and 3D look where it
    // follows them. A child still being read gets none of these messages here.
    AControl->Perform(CM_PARENTCOLORCHANGED);
    AControl->Perform(CM_PARENTFONTCHANGED);
    AControl->Perform(CM_PARENTSHOWHINTCHANGED);
    AControl->Perform(CM_PARENTBIDIMODECHANGED);
    AControl->Perform(CM_PARENTCTL3DCHANGED);
  }
  TCustomForm* form = GetParentForm(this);
  // The new parent hears first: a container may refuse a child (and take it out again).
  if (static_cast<TWinControl*>(form) != this) Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(AControl), 1);
  if (form) form->Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(AControl), 1);
  if (auto* w = dynamic_cast<TWinControl*>(AControl)) {
    // Under a parent that is not showing the child gets no window yet; it follows when the parent
    // shows.
    if (FShowing) w->UpdateControlState();
  } else {
    AControl->Invalidate();
  }
  if (AControl->FAlign != alNone) Realign();
}

void TWinControl::RemoveControl(TControl* AControl) {
  auto it = std::find(FControls.begin(), FControls.end(), AControl);
  if (it == FControls.end()) return;
  TCustomForm* form = GetParentForm(this);
  // Sent while the control is still in the list and still has its parent, so handlers can look at
  // both.
  if (static_cast<TWinControl*>(form) != this) Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(AControl), 0);
  if (form) form->Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(AControl), 0);
  FTabList.erase(std::remove_if(FTabList.begin(), FTabList.end(),
                                [AControl](TWinControl* w) { return static_cast<TControl*>(w) == AControl; }),
                 FTabList.end());
  if (auto* w = dynamic_cast<TWinControl*>(AControl)) {
    // The window goes while FParent is still set; for a windowless control the other branch has
    // the place it covered painted again, which needs the parent as well.
    w->DestroyHandle();
  } else {
    AControl->InvalidateControl(AControl->FVisible, false);
  }
  FControls.erase(std::find(FControls.begin(), FControls.end(), AControl));
  AControl->FParent = nullptr;
  if (AControl->FAlign != alNone && !ComponentState().Contains(csDestroying)) Realign();
}

// A control counts as containing itself, and nullptr gives false. InsertControl relies on this
// walk to find cycles.
bool TWinControl::ContainsControl(TControl* Control) const {
  for (TControl* c = Control; c; c = c->FParent)
    if (c == this) return true;
  return false;
}

TControl* TWinControl::ControlAtPos(const TPoint& Pos, bool AllowDisabled, bool AllowWinControls, bool AllLevels) {
  // Walks from the end because later controls lie on top, so the first hit is the one the user
  // sees.
  for (auto it = FControls.rbegin(); it != FControls.rend(); ++it) {
    TControl* c = *it;
    auto* w = dynamic_cast<TWinControl*>(c);
    if (w && !AllowWinControls) continue;
    if (!c->FVisible || (!c->FEnabled && !AllowDisabled)) continue;
    // The right and bottom edges are outside. For a child at 50,20 that is 20 wide and 10 high,
    // the point 55,30 gives 5,10 and misses, while 55,29 hits.
    const TPoint local{Pos.x - c->FLeft, Pos.y - c->FTop};
    if (local.x < 0 || local.y < 0 || local.x >= c->FWidth || local.y >= c->FHeight) continue;
    // A control may decline a point inside its bounds by answering 0, and the search goes on with
    // what lies below it.
    if (c->Perform(CM_HITTEST, 0, MAKELPARAM(local.x, local.y)) == 0) continue;
    if (AllLevels && w) {
      if (TControl* inner = w->ControlAtPos(local, AllowDisabled, AllowWinControls, true)) return inner;
    }
    return c;
  }
  return nullptr;
}

TControl* TWinControl::FindChildControl(const String& ControlName) const {
  for (TControl* c : FControls)
    if (SameText(c->GetName(), ControlName)) return c;
  return nullptr;
}

void TWinControl::Broadcast(TMessage& Message) {
  const auto children = FControls;  // a handler may change the list
  for (TControl* c : children) {
    // An earlier handler may have removed or freed this child; the copy still holds its pointer,
    // so it is looked up in the live list before use.
    if (std::find(FControls.begin(), FControls.end(), c) == FControls.end()) continue;
    c->GetWindowProc()(Message);
    // The first child to answer with something other than 0 ends the round. Dialog keys depend on
    // this; a handler of a plain notification has to leave Result at 0, or the children after it
    // hear nothing.
    if (Message.Result != 0) return;
  }
}

void TWinControl::NotifyControls(UINT Msg) {
  TMessage m{Msg, 0, 0, 0};
  Broadcast(m);
}

void TWinControl::GetChildren(const TGetChildProc& Proc, TComponent* Root) {
  // Passes on only direct children owned by Root; a child with another owner is left out.
  for (TControl* c : FControls)
    if (c->Owner() == Root) Proc(c);
}

void TWinControl::SetChildOrder(TComponent* Child, int Order) {
  if (auto* c = dynamic_cast<TControl*>(Child)) SetChildOrderInternal(c, Order);
}

void TWinControl::SetChildOrderInternal(TControl* Child, int Order) {
  auto it = std::find(FControls.begin(), FControls.end(), Child);
  if (it == FControls.end()) return;
  FControls.erase(it);
  // Limited after the child has been taken out, when the list is one shorter: of three children,
  // an order of 9 becomes 2, the last place. Only the list changes here, neither the tab order nor
  // the windows.
  Order = std::clamp(Order, 0, static_cast<int>(FControls.size()));
  FControls.insert(FControls.begin() + Order, Child);
}

// ---- layout -----------------------------------------------------------------------------

TRect TWinControl::GetClientRect() {
  if (FHandle) {
    RECT r;
    ::GetClientRect(FHandle, &r);
    return r;
  }
  return TControl::GetClientRect();
}

TPoint TWinControl::GetClientOrigin() {
  // The window knows best: its own border, and a parent other than the
  // control's (a list moved onto the desktop as a drop-down).
  if (FHandle) {
    POINT p{0, 0};
    ::ClientToScreen(FHandle, &p);
    return p;
  }
  if (FParent) return TControl::GetClientOrigin();
  return TPoint{FLeft, FTop};
}

void TWinControl::AdjustClientRect(TRect& Rect) {
  Rect.left += FBorderWidth;
  Rect.top += FBorderWidth;
  Rect.right -= FBorderWidth;
  Rect.bottom -= FBorderWidth;
}

void TWinControl::SetBorderWidth(int Value) {
  if (FBorderWidth == Value) return;
  FBorderWidth = std::max(0, Value);
  Realign();
  Invalidate();
}

// Calls nest: after two DisableAlign calls, the first EnableAlign still holds the layout back, and
// the second one runs it if it was asked for in between.
void TWinControl::DisableAlign() { ++FAlignLevel; }

void TWinControl::EnableAlign() {
  if (--FAlignLevel == 0 && FControlState.Contains(csAlignmentNeeded)) Realign();
}

void TWinControl::Realign() { AlignControl(nullptr); }

void TWinControl::AlignControl(TControl* AControl) {
  if (ComponentState().Contains(csDestroying)) return;
  if (FAlignLevel > 0 || ComponentState().Contains(csLoading)) {
    // Only notes that a layout is due. EnableAlign or Loaded makes up for it, so many changes cost
    // a single layout.
    FControlState.Include(csAlignmentNeeded);
    return;
  }
  // Placing the children can ask for alignment again. With the level raised such a request is
  // merely noted, and the note is dropped after the layout instead of starting another.
  DisableAlign();
  try {
    TRect r = GetClientRect();
    AdjustClientRect(r);
    AlignControls(AControl, r);
  } catch (...) {
    // Lowered by hand, because EnableAlign could start a new layout while the exception is on its
    // way.
    --FAlignLevel;
    throw;
  }
  FControlState.Exclude(csAlignmentNeeded);
  --FAlignLevel;
}

// Rect comes in as the free area and shrinks with each aligned control, so the caller is left with
// what remains. Anchored controls use the whole client area instead, without BorderWidth taken
// off.
void TWinControl::AlignControls(TControl* AControl, TRect& Rect) {
  // Anchored controls first: they keep their distances to the anchored sides.
  const TRect client = GetClientRect();
  for (TControl* c : std::vector<TControl*>(FControls)) {
    if (c->FAlign != alNone || c->FOriginalParentSize == TPoint{}) continue;
    // Anchored left and top means a fixed place, whatever the parent's size.
    if (c->FAnchors == TAnchors{akLeft, akTop}) continue;
    // In 64 bits: places and sizes come from form data and may be anything.
    const TRect& o = c->FAnchorOrigin;
    // Differences are taken against the parent size stored with the anchor origin, not against the
    // last layout, so rounding does not add up over many resizes.
    const Int64 dx = Int64{client.right} - c->FOriginalParentSize.x;
    const Int64 dy = Int64{client.bottom} - c->FOriginalParentSize.y;
    const Int64 ow = Int64{o.right} - o.left, oh = Int64{o.bottom} - o.top;
    Int64 left = o.left, top = o.top, width = ow, height = oh;
    const bool l = c->FAnchors.Contains(akLeft), r = c->FAnchors.Contains(akRight);
    const bool t = c->FAnchors.Contains(akTop), b = c->FAnchors.Contains(akBottom);
    // Example across: the parent grows from 200 to 260, so dx is 60, and the control went from 10
    // to 60. Left and right anchors make it 110 wide; right alone moves it to 70. With neither,
    // its centre 35 goes to 35 * 260 / 200 = 45, and left becomes 20.
    if (l && r) width += dx;
    else if (r) left += dx;
    else if (!l && c->FOriginalParentSize.x > 0)
      left = (o.left + ow / 2) * client.right / c->FOriginalParentSize.x - ow / 2;
    if (t && b) height += dy;
    else if (b) top += dy;
    else if (!t && c->FOriginalParentSize.y > 0)
      top = (o.top + oh / 2) * client.bottom / c->FOriginalParentSize.y - oh / 2;
    static constexpr Int64 kLimit = Int64{1} << 28;
    // Brings the results back into int range, with the same bound as ClampBounds. Sizes stop at 0,
    // as a shrinking parent can turn the width negative.
    const auto fit = [](Int64 v, Int64 low) { return static_cast<int>(std::clamp(v, low, kLimit)); };
    c->FAnchorMove++;
    c->SetBounds(fit(left, -kLimit), fit(top, -kLimit), fit(width, 0), fit(height, 0));
    c->FAnchorMove--;
  }
  // Order decides who gets the corners. In an area of 300 by 200, an alTop of height 30 takes the
  // full width, an alLeft of width 50 then gets 170 of height from y 30 on, and alClient is left
  // with 250 by 170 at 50,30.
  static constexpr TAlign kOrder[] = {alTop, alBottom, alLeft, alRight, alClient, alCustom};
  for (TAlign align : kOrder) {
    std::vector<TControl*> list;
    for (TControl* c : FControls)
      if (c->FAlign == align && c->FVisible) list.push_back(c);
    // Controls nearer their edge come first. For the bottom and right the far edge is negated:
    // lower edges at 200 and 170 give -200 and -170, so the one at 200 is placed first and stays
    // lowest.
    auto key = [align](const TControl* c) {
      switch (align) {
        case alTop: return c->FTop;
        case alBottom: return -(c->FTop + c->FHeight);
        case alLeft: return c->FLeft;
        case alRight: return -(c->FLeft + c->FWidth);
        default: return 0;
      }
    };
    // The control that asked for alignment goes before others at its place.
    std::stable_sort(list.begin(), list.end(), [&](const TControl* a, const TControl* b) {
      const int ka = key(a), kb = key(b);
      if (ka != kb) return ka < kb;
      return a == AControl && b != AControl;
    });
    for (TControl* c : list) {
      int left = c->FLeft, top = c->FTop, width = c->FWidth, height = c->FHeight;
      switch (align) {
        case alTop: left = Rect.left; top = Rect.top; width = Rect.Width(); break;
        case alBottom: left = Rect.left; top = Rect.bottom - height; width = Rect.Width(); break;
        case alLeft: left = Rect.left; top = Rect.top; height = Rect.Height(); break;
        case alRight: left = Rect.right - width; top = Rect.top; height = Rect.Height(); break;
        case alClient: left = Rect.left; top = Rect.top; width = Rect.Width(); height = Rect.Height(); break;
        default: continue;  // alCustom: the parent's own AlignControls places them
      }
      c->FAnchorMove++;
      // When earlier controls have used up the area, its width or height can be negative; the
      // control then gets 0.
      c->SetBounds(left, top, std::max(0, width), std::max(0, height));
      c->FAnchorMove--;
      // Takes off the size the control really has now, which can differ from the one asked for
      // when SetBounds refuses it.
      switch (align) {
        case alTop: Rect.top += c->FHeight; break;
        case alBottom: Rect.bottom -= c->FHeight; break;
        case alLeft: Rect.left += c->FWidth; break;
        case alRight: Rect.right -= c->FWidth; break;
        default: break;
      }
    }
  }
}

void TWinControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  orv::detail::ClampBounds(ALeft, ATop, AWidth, AHeight);
  // A control may refuse the new size, and then the move is dropped as well.
  if (!CanResize(AWidth, AHeight)) return;
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  const bool sized = AWidth != FWidth || AHeight != FHeight;
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
  // Bounds set from outside become the new reference for anchoring; those set by the layout or
  // reported by the window do not.
  if (FAnchorMove == 0) UpdateAnchorRules();
  if (FHandle) {
    // WM_SIZE and WM_MOVE bring the window's bounds back and realign.
    SetWindowPos(FHandle, nullptr, ALeft, ATop, AWidth, AHeight, SWP_NOZORDER | SWP_NOACTIVATE);
  } else if (sized) {
    // No WM_SIZE comes without a window, so the children are aligned and Resize is called
    // directly.
    Realign();
    Resize();
  }
  RequestAlign();
}

void TWinControl::UpdateBoundsRect(const TRect& R) { TControl::UpdateBoundsRect(R); }

void TWinControl::WMSize(TMessage& M) {
  DefaultHandler(M);
  if (!FHandle) return;
  RECT r;
  GetWindowRect(FHandle, &r);
  // Bounds are kept in the parent's client coordinates, while GetWindowRect gives screen
  // coordinates. Without any parent they stay screen coordinates.
  if (FParent && FParent->FHandle) MapWindowPoints(nullptr, FParent->FHandle, reinterpret_cast<POINT*>(&r), 2);
  else if (FParentWindow) MapWindowPoints(nullptr, FParentWindow, reinterpret_cast<POINT*>(&r), 2);
  FAnchorMove++;
  UpdateBoundsRect(r);
  FAnchorMove--;
  Realign();
  if (!FControlState.Contains(csCreating)) Resize();
}

void TWinControl::WMMove(TMessage& M) {
  DefaultHandler(M);
  if (!FHandle) return;
  RECT r;
  GetWindowRect(FHandle, &r);
  if (FParent && FParent->FHandle) MapWindowPoints(nullptr, FParent->FHandle, reinterpret_cast<POINT*>(&r), 2);
  else if (FParentWindow) MapWindowPoints(nullptr, FParentWindow, reinterpret_cast<POINT*>(&r), 2);
  // Stores the new place like WMSize, but aligns nothing: a move leaves the client area's size as
  // it was.
  FAnchorMove++;
  UpdateBoundsRect(r);
  FAnchorMove--;
}

void TWinControl::SetClientSize(const TPoint& Value) { TControl::SetClientSize(Value); }

void TWinControl::ScaleBy(int M, int D) {
  if (D == 0) return;
  // Scaling sets the bounds of every child in turn; the layout runs once at the end.
  DisableAlign();
  try {
    ChangeScale(M, D);
  } catch (...) {
    EnableAlign();
    throw;
  }
  EnableAlign();
}

void TWinControl::ChangeScale(int M, int D) {
  // Goes down the whole tree, children before their parent. MulDiv rounds to the nearest whole
  // number: scaled by 120 / 96, a left of 10 becomes 13 and a width of 81 becomes 101.
  for (TControl* c : FControls) c->ChangeScale(M, D);
  SetBounds(MulDiv(FLeft, M, D), MulDiv(FTop, M, D), MulDiv(FWidth, M, D), MulDiv(FHeight, M, D));
  // A font taken from the parent is skipped, as it changes along with the parent's and would
  // otherwise be scaled twice.
  if (!FParentFont) FFont->SetSize(MulDiv(FFont->GetSize(), M, D));
}

// ---- painting ------------------------------------------------------------------------

namespace {

// Whether a control has a window of its own. A parent's paint asks it of
// every child, several times: the answer depends on the control's class
// alone, and is found once for each of the last few classes asked about.
bool Windowed(TControl* c) {
  struct TKnown {
    const std::type_info* type = nullptr;
    bool windowed = false;
  };
  constexpr int kKnown = 8;
  thread_local TKnown known[kKnown];
  thread_local int next = 0;
  // Asks for the dynamic class, so c must not be null. Entries are compared by address; a class
  // not found costs a dynamic_cast and replaces the oldest of the eight entries. The table is kept
  // per thread and needs no lock.
  const std::type_info* type = &typeid(*c);
  for (const TKnown& k : known)
    if (k.type == type) return k.windowed;
  const bool windowed = dynamic_cast<TWinControl*>(c) != nullptr;
  known[next] = TKnown{type, windowed};
  next = (next + 1) % kKnown;
  return windowed;
}

// Takes the rectangles (logical units) out of the context's clip in one
// step: excluding them one by one made the drawing clip anew for each.
void ExcludeClipRects(HDC DC, const std::vector<RECT>& Rects) {
  if (!Rects.empty()) ExcludeClipRectList(DC, Rects.data(), static_cast<int>(Rects.size()));
}

}  // namespace

void TWinControl::Invalidate() {
  // An opaque control covers its whole client area when painting, so no erasing is requested for
  // it; that avoids flicker.
  if (FHandle) InvalidateRect(FHandle, nullptr, FControlStyle.Contains(csOpaque) ? FALSE : TRUE);
}

void TWinControl::Repaint() {
  Invalidate();
  Update();
}

void TWinControl::Update() {
  if (FHandle) UpdateWindow(FHandle);
}

void TWinControl::SetZOrder(bool TopMost) {
  TControl::SetZOrder(TopMost);
  if (FHandle) SetWindowPos(FHandle, TopMost ? HWND_TOP : HWND_BOTTOM, 0, 0, 0, 0,
                            SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

HWND TWinControl::GetDeviceContextWindow() const { return FHandle; }

void TWinControl::WMPaint(TMessage& M) {
  // A context in WParam means that someone else lends the surface, as the buffered branch below
  // does. BeginPaint would then be wrong, since it belongs to the window's own update region.
  if (M.WParam) {
    PaintHandler(M);
    return;
  }
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(FHandle, &ps);
  if (!dc) return;
  try {
    if (FDoubleBuffered) {
      // Paint into a picture of the client area, then show it at once.
      const TRect client = GetClientRect();
      HDC memDC = CreateCompatibleDC(dc);
      HBITMAP bitmap = CreateCompatibleBitmap(dc, std::max(1, client.right), std::max(1, client.bottom));
      HGDIOBJ old = SelectObject(memDC, bitmap);
      // Limits drawing to the part that is copied to the window afterwards.
      IntersectClipRect(memDC, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom);
      // The new bitmap has no defined content, and the erasing done by BeginPaint went to the
      // window, so the background has to be drawn into the picture too.
      Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(memDC), reinterpret_cast<LPARAM>(memDC));
      TMessage pm{WM_PAINT, reinterpret_cast<WPARAM>(memDC), 0, 0};
      PaintHandler(pm);
      BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
             ps.rcPaint.bottom - ps.rcPaint.top, memDC, ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
      // A bitmap cannot be deleted while it is selected into a context, so the old one goes back
      // first.
      SelectObject(memDC, old);
      DeleteObject(bitmap);
      DeleteDC(memDC);
    } else {
      TMessage pm{WM_PAINT, reinterpret_cast<WPARAM>(dc), 0, 0};
      PaintHandler(pm);
    }
  } catch (...) {
    // Each successful BeginPaint needs its EndPaint, also when painting raises.
    EndPaint(FHandle, &ps);
    throw;
  }
  EndPaint(FHandle, &ps);
}

void TWinControl::PaintHandler(TMessage& M) {
  HDC dc = reinterpret_cast<HDC>(M.WParam);
  // The clip without the opaque children holds only for the control's own painting. It must be
  // undone before PaintControls, which draws those very children.
  const int saved = SaveDC(dc);
  try {
    // Opaque windowless children paint their whole area themselves.
    std::vector<RECT> opaque;
    for (TControl* c : FControls) {
      if (Windowed(c) || !c->FVisible || !c->FControlStyle.Contains(csOpaque)) continue;
      opaque.push_back(RECT{c->FLeft, c->FTop, c->FLeft + c->FWidth, c->FTop + c->FHeight});
    }
    ExcludeClipRects(dc, opaque);
    PaintWindow(dc);
  } catch (...) {
    RestoreDC(dc, saved);
    throw;
  }
  RestoreDC(dc, saved);
  PaintControls(dc, nullptr);
}

void TWinControl::PaintWindow(HDC DC) {
  // Windows of foreign classes paint themselves.
  if (FDefWndProc && FDefWndProc != &DefWindowProc) {
    // The context goes along in WParam, so a system class draws on it and does not begin a paint
    // of its own.
    TMessage m{WM_PAINT, reinterpret_cast<WPARAM>(DC), 0, 0};
    DefaultHandler(m);
  }
}

void TWinControl::PaintControls(HDC DC, TControl* First) {
  auto it = FControls.begin();
  // Starts with First and goes on with the controls above it; if First is not a child, nothing is
  // painted.
  if (First) it = std::find(FControls.begin(), FControls.end(), First);
  for (; it != FControls.end(); ++it) {
    TControl* c = *it;
    if (Windowed(c) || !c->FVisible) continue;
    const TRect bounds = c->GetBoundsRect();
    if (!RectVisible(DC, &bounds)) continue;
    const int saved = SaveDC(DC);
    POINT org;
    GetViewportOrgEx(DC, &org);
    // Moves the origin so that the child paints from 0,0. The shift adds to the one in force: with
    // an origin of 10,10 and a child at 30,5 it becomes 40,15. The clip set next is already in the
    // child's own coordinates.
    SetViewportOrgEx(DC, org.x + c->FLeft, org.y + c->FTop, nullptr);
    IntersectClipRect(DC, 0, 0, c->FWidth, c->FHeight);
    try {
      c->Perform(WM_PAINT, reinterpret_cast<WPARAM>(DC), 0);
    } catch (...) {
      RestoreDC(DC, saved);
      throw;
    }
    RestoreDC(DC, saved);
  }
}

void TWinControl::PaintTo(HDC DC, int X, int Y) {
  const int saved = SaveDC(DC);
  POINT org;
  GetViewportOrgEx(DC, &org);
  SetViewportOrgEx(DC, org.x + X, org.y + Y, nullptr);
  IntersectClipRect(DC, 0, 0, FWidth, FHeight);
  EraseBackground(DC);
  TMessage m{WM_PAINT, reinterpret_cast<WPARAM>(DC), 0, 0};
  PaintHandler(m);
  // PaintHandler covers only windowless children, as windows usually paint themselves. Here there
  // is one target for all, so windowed children are drawn one by one, recursively and on top.
  for (TControl* c : FControls)
    if (auto* w = dynamic_cast<TWinControl*>(c); w && w->FVisible) w->PaintTo(DC, w->FLeft, w->FTop);
  RestoreDC(DC, saved);
}

void TWinControl::EraseBackground(HDC DC) {
  const TRect client = GetClientRect();
  FillRect(DC, &client, FBrush->GetHandle());
}

void TWinControl::WMEraseBkgnd(TMessage& M) {
  HDC dc = reinterpret_cast<HDC>(M.WParam);
  if (!dc) return;
  // An opaque control paints every pixel of its client itself (its
  // Invalidate asks for no erase either): filling it first would only be
  // painted over. Where a windowless child lets the background show through
  // (a flat button), the background is filled as before.
  const bool seeThroughChild = std::any_of(FControls.begin(), FControls.end(), [](TControl* c) {
    return !Windowed(c) && c->FVisible && !c->FControlStyle.Contains(csOpaque);
  });
  if (FControlStyle.Contains(csOpaque) && !seeThroughChild) {
    // Tells the system that the background is taken care of.
    M.Result = 1;
    return;
  }
  const int saved = SaveDC(dc);
  std::vector<RECT> opaque;
  for (TControl* c : FControls) {
    if (Windowed(c) || !c->FVisible || !c->FControlStyle.Contains(csOpaque)) continue;
    opaque.push_back(RECT{c->FLeft, c->FTop, c->FLeft + c->FWidth, c->FTop + c->FHeight});
  }
  ExcludeClipRects(dc, opaque);
  EraseBackground(dc);
  RestoreDC(dc, saved);
  M.Result = 1;
}

void TWinControl::SetParentBackground(bool Value) {
  if (GetParentBackground() == Value) return;
  if (Value) FControlStyle.Include(csParentBackground);
  else FControlStyle.Exclude(csParentBackground);
  Invalidate();
}

void TWinControl::CMColorChanged(TMessage& M) {
  // The brush comes first, because the painting that follows the change uses it; the children that
  // follow the parent's colour are told last.
  FBrush->SetColor(FColor);
  TControl::CMColorChanged(M);
  NotifyControls(CM_PARENTCOLORCHANGED);
}

void TWinControl::CMFontChanged(TMessage& M) {
  TControl::CMFontChanged(M);
  NotifyControls(CM_PARENTFONTCHANGED);
}

void TWinControl::CMSysColorChange(TMessage& M) {
  FBrush->SetColor(FColor);  // system colours are looked up afresh
  NotifyControls(CM_SYSCOLORCHANGE);
  Invalidate();
}

void TWinControl::CMTextChanged(TMessage& M) { TControl::CMTextChanged(M); }

void TWinControl::CMCursorChanged(TMessage& M) {
  if (!FHandle) return;
  POINT p;
  GetCursorPos(&p);
  // Shows the new cursor at once when the pointer rests on this window, without waiting for the
  // next mouse move.
  if (WindowFromPoint(p) == FHandle) SendMessage(FHandle, WM_SETCURSOR, reinterpret_cast<WPARAM>(FHandle), HTCLIENT);
}

void TWinControl::SetCtl3D(bool Value) {
  if (FCtl3D == Value) return;
  FCtl3D = Value;
  // A changed value set directly ends the following of the parent.
  FParentCtl3D = false;
  Perform(CM_CTL3DCHANGED);
}

void TWinControl::SetParentCtl3D(bool Value) {
  if (FParentCtl3D == Value) return;
  FParentCtl3D = Value;
  if (FParent && Value) Perform(CM_PARENTCTL3DCHANGED);
}

// Starts a chain down the tree: each child that follows its parent copies the value in
// CMParentCtl3DChanged and announces its own change in turn. The chain stops at children that do
// not follow or already have the value.
void TWinControl::CMCtl3DChanged(TMessage& M) { NotifyControls(CM_PARENTCTL3DCHANGED); }

void TWinControl::CMParentCtl3DChanged(TMessage& M) {
  if (!FParentCtl3D || !FParent) return;
  if (FCtl3D != FParent->FCtl3D) {
    FCtl3D = FParent->FCtl3D;
    Perform(CM_CTL3DCHANGED);
  }
}

// ---- mouse -----------------------------------------------------------------------------

bool TWinControl::IsControlMouseMsg(TMessage& M) {
  TControl* target = nullptr;
  TControl* capture = ControlsStarted() ? CaptureControl() : nullptr;
  const TPoint pos{GET_X_LPARAM(M.LParam), GET_Y_LPARAM(M.LParam)};
  if (capture && capture != this && GetCapture() == FHandle) {
    // While a control holds the capture, the position does not matter. A windowless child of this
    // window gets the message; for a capture held elsewhere, this control keeps it.
    if (capture->FParent == this) target = capture;
  } else {
    target = ControlAtPos(pos, false);
  }
  if (!target) return false;
  if (M.Msg == WM_MOUSEMOVE && FHandle) {
    SetMouseControl(target);
    TRACKMOUSEEVENT tme;
    tme.dwFlags = TME_LEAVE;
    tme.hwndTrack = FHandle;
    TrackMouseEvent(&tme);
  }
  // Positions may be negative during a capture: with the child at 40 and the pointer at 25, the
  // child gets -15, which GET_X_LPARAM reads back with its sign.
  const LPARAM local = MAKELPARAM(pos.x - target->FLeft, pos.y - target->FTop);
  M.Result = target->Perform(M.Msg, M.WParam, local);
  return true;
}

void TWinControl::WMMouseLeave(TMessage& M) {
  DefaultHandler(M);
  TControl* current = MouseControl();
  // The mouse has already moved on to a control of another window, whose state must not be reset
  // by this late message.
  if (!current || (current != this && current->FParent != this)) return;
  POINT p;
  GetCursorPos(&p);
  HWND under = WindowFromPoint(p);
  if (under == FHandle) return;
  SetMouseControl(nullptr);
}

void TWinControl::WMSetCursor(TMessage& M) {
  // Outside the client area the default handler chooses, for instance the sizing arrows on a
  // border.
  if (LOWORD(static_cast<std::uintptr_t>(M.LParam)) == HTCLIENT && FHandle) {
    // A cursor set for the whole screen wins; next comes the one of the windowless child under the
    // pointer, then this control's own. If all are crDefault, the window's procedure decides.
    TCursor cursor = Screen ? Screen->GetCursor() : crDefault;
    if (cursor == crDefault) {
      POINT p;
      GetCursorPos(&p);
      TControl* c = ControlAtPos(ScreenToClient(p), false);
      cursor = c ? c->FCursor : crDefault;
      if (cursor == crDefault) cursor = FCursor;
    }
    if (cursor != crDefault) {
      ::SetCursor(Screen ? Screen->Cursors(cursor) : CursorHandle(cursor));
      M.Result = 1;
      return;
    }
  }
  DefaultHandler(M);
}

void TWinControl::WMCommand(TMessage& M) {
  // Notifications go back to the control that sent them.
  if (M.LParam) {
    // LParam holds the sender's window; it is 0 for menus and accelerators. A window without a
    // control here falls through to the default handling.
    if (TWinControl* child = FindControl(reinterpret_cast<HWND>(M.LParam))) {
      M.Result = child->Perform(CN_COMMAND, M.WParam, M.LParam);
      return;
    }
  }
  DefaultHandler(M);
}

void TWinControl::WMNotify(TMessage& M) {
  // Notifications go back to the control that sent them, as CN_NOTIFY.
  if (const auto* hdr = reinterpret_cast<const NMHDR*>(M.LParam)) {
    if (TWinControl* child = FindControl(hdr->hwndFrom)) {
      M.Result = child->Perform(CN_NOTIFY, M.WParam, M.LParam);
      return;
    }
  }
  DefaultHandler(M);
}

// Works on parameters already filled by CreateParams and must run before CreateWnd uses them: the
// class's procedure placed here becomes FDefWndProc.
void TWinControl::CreateSubClass(TCreateParams& Params, const Char* ControlClassName) {
  // The control's window class takes over the given class's procedure and
  // styles; messages the control passes on go to that procedure.
  WNDCLASS wc;
  if (!GetClassInfo(nullptr, ControlClassName, &wc))
    throw EOutOfResources(u"Fensterklasse " + String(ControlClassName) + u" ist nicht registriert");
  // The control's own class styles are kept, except those that govern how contexts are shared and
  // whether the class is global; these follow the given class, minus CS_GLOBALCLASS.
  const DWORD keep = Params.WindowClass.style & ~(CS_OWNDC | CS_CLASSDC | CS_PARENTDC | CS_GLOBALCLASS);
  Params.WindowClass = wc;
  Params.WindowClass.style = (wc.style & ~CS_GLOBALCLASS) | keep;
  Params.WindowClass.lpszClassName = nullptr;
}

// ---- tab order and focus -----------------------------------------------------------------

TTabOrder TWinControl::GetTabOrder() const {
  if (!FParent) return -1;
  const auto& list = FParent->FTabList;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<TTabOrder>(it - list.begin());
}

void TWinControl::SetTabOrder(TTabOrder Value) {
  if (!FParent) return;
  auto& list = FParent->FTabList;
  auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  list.erase(it);
  // Counted after the control has been taken out: moving A to 2 in A, B, C, D gives B, C, A, D.
  // Values that are negative or too large put it at the end.
  const int pos = std::clamp<int>(Value, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + (Value < 0 ? static_cast<int>(list.size()) : pos), this);
}

void TWinControl::SetTabStop(bool Value) {
  if (FTabStop == Value) return;
  FTabStop = Value;
  Perform(CM_TABSTOPCHANGED);
}

// Lists each control right before its own children, so Tab enters a container's content before it
// goes on to the next sibling.
void TWinControl::GetTabOrderList(std::vector<TWinControl*>& List) {
  for (TWinControl* c : FTabList) {
    List.push_back(c);
    c->GetTabOrderList(List);
  }
}

TWinControl* TWinControl::FindNextControl(TWinControl* CurControl, bool GoForward, bool CheckTabStop,
                                          bool CheckParent) {
  std::vector<TWinControl*> list;
  GetTabOrderList(list);
  const int n = static_cast<int>(list.size());
  if (n == 0) return nullptr;
  int start = static_cast<int>(std::find(list.begin(), list.end(), CurControl) - list.begin());
  // For a start that is null or not in the list, the index is chosen so that the first step lands
  // on an end: forward from n - 1 to 0, backward from 0 to n - 1.
  if (start == n) start = GoForward ? n - 1 : 0;
  int i = start;
  // Wraps around at the ends and visits each entry at most once, so the search ends even if
  // nothing can take the focus.
  for (int step = 0; step < n; ++step) {
    i = GoForward ? (i + 1) % n : (i - 1 + n) % n;
    TWinControl* c = list[static_cast<std::size_t>(i)];
    if (c == CurControl) break;
    if (CheckTabStop && !c->FTabStop) continue;
    if (CheckParent && c->FParent != this) continue;
    if (c->CanFocus()) return c;
  }
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* CurControl, bool GoForward, bool CheckTabStop) {
  // With tab stops the search covers all levels below this control; without them it stays among
  // the direct children.
  if (TWinControl* next = FindNextControl(CurControl, GoForward, CheckTabStop, !CheckTabStop)) next->SetFocus();
}

void TWinControl::SelectFirst() {
  // Prefers the first control that is a tab stop and settles for any that can take the focus.
  TWinControl* c = FindNextControl(nullptr, true, true, false);
  if (!c) c = FindNextControl(nullptr, true, false, false);
  if (c) c->SetFocus();
}

void TWinControl::SelectChild(bool GoForward) { SelectNext(nullptr, GoForward, true); }

bool TWinControl::CanFocus() {
  TCustomForm* form = GetParentForm(this);
  // With no form to ask, only the real window's state counts, so a control without a window cannot
  // take the focus.
  if (!form) return FHandle && IsWindowVisible(FHandle) && IsWindowEnabled(FHandle);
  // The form's own state is left out: a control of a form not shown yet may
  // become its active control and gets the focus when the form shows.
  for (TControl* c = this; c && c != form; c = c->FParent)
    if (!c->FVisible || !c->FEnabled) return false;
  return true;
}

bool TWinControl::Focused() { return FHandle && GetFocus() == FHandle; }

void TWinControl::SetFocus() {
  // Goes through the form, which keeps track of its active control. The form itself and controls
  // without a form set the focus directly.
  if (TCustomForm* form = GetParentForm(this); form && form != this) {
    form->FocusControl(this);
    return;
  }
  if (TCustomForm* self = dynamic_cast<TCustomForm*>(this)) {
    self->SetFormFocus();
    return;
  }
  if (HWND h = GetHandle()) ::SetFocus(h);
}

void TWinControl::WMSetFocus(TMessage& M) {
  DefaultHandler(M);
  if (TCustomForm* form = GetParentForm(this)) form->SetFocusedControl(this);
}

void TWinControl::WMKillFocus(TMessage& M) { DefaultHandler(M); }

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}
void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

void TWinControl::CMEnter(TMessage& M) { DoEnter(); }
void TWinControl::CMExit(TMessage& M) { DoExit(); }
void TWinControl::CMFocusChanged(TMessage& M) { Broadcast(M); }

void TWinControl::WMNextDlgCtl(TMessage& M) {
  TCustomForm* form = GetParentForm(this);
  if (!form) return;
  // A nonzero low word of LParam means that WParam is the window to focus. Otherwise WParam gives
  // the direction, 0 for the next control and anything else for the previous one.
  if (M.LParam & 0xFFFF) {
    if (TWinControl* c = FindControl(reinterpret_cast<HWND>(M.WParam))) c->SetFocus();
  } else {
    form->SelectNext(form->GetActiveControl(), M.WParam == 0, true);
  }
}

// ---- keyboard ------------------------------------------------------------------------------

void TWinControl::KeyDown(WORD& Key, TShiftState Shift) {
  if (OnKeyDown) OnKeyDown(this, Key, Shift);
}
void TWinControl::KeyUp(WORD& Key, TShiftState Shift) {
  if (OnKeyUp) OnKeyUp(this, Key, Shift);
}
void TWinControl::KeyPress(Char& Key) {
  if (OnKeyPress) OnKeyPress(this, Key);
}

// True means the key is used up. A form with KeyPreview sees it before the control. A handler
// swallows the key by setting it to 0; another value is written back, so if it turns VK_RETURN
// into VK_TAB, WMKeyDown goes on with a Tab.
bool TWinControl::DoKeyDown(TMessage& M) {
  TCustomForm* form = GetParentForm(this);
  if (form && form != this && form->GetKeyPreview() && form->DoKeyDown(M)) return true;
  if (FControlStyle.Contains(csNoStdEvents)) return false;
  WORD key = static_cast<WORD>(M.WParam);
  KeyDown(key, KeyDataToShiftState(M.LParam));
  if (key == 0) return true;
  M.WParam = key;
  return false;
}

bool TWinControl::DoKeyUp(TMessage& M) {
  TCustomForm* form = GetParentForm(this);
  if (form && form != this && form->GetKeyPreview() && form->DoKeyUp(M)) return true;
  if (FControlStyle.Contains(csNoStdEvents)) return false;
  WORD key = static_cast<WORD>(M.WParam);
  KeyUp(key, KeyDataToShiftState(M.LParam));
  if (key == 0) return true;
  M.WParam = key;
  return false;
}

bool TWinControl::DoKeyPress(TMessage& M) {
  TCustomForm* form = GetParentForm(this);
  if (form && form != this && form->GetKeyPreview() && form->DoKeyPress(M)) return true;
  if (FControlStyle.Contains(csNoStdEvents)) return false;
  Char ch = static_cast<Char>(M.WParam);
  KeyPress(ch);
  if (ch == 0) return true;
  M.WParam = ch;
  return false;
}

bool TWinControl::IsMenuKey(TMessage& M) {
  const WORD key = static_cast<WORD>(M.WParam);
  // A modifier pressed alone is no shortcut.
  switch (key) {
    case VK_SHIFT: case VK_CONTROL: case VK_MENU: case VK_LSHIFT: case VK_RSHIFT: case VK_LCONTROL:
    case VK_RCONTROL: case VK_LMENU: case VK_RMENU:
      return false;
    default:
      break;
  }
  // A key that writes a character through AltGr (Polish ę, German €) holds
  // Ctrl and Alt down as AltGr does, but is text, not Ctrl+Alt's shortcut.
  if (M.LParam & KF_ALTGR_TEXT_BIT) return false;
  const TShiftState shift = KeyDataToShiftState(M.LParam);
  // The editing keys (select all, copy, cut, paste, undo, redo, delete)
  // belong to a text that has the focus: its window takes them after this,
  // so a menu item with one of them runs only from elsewhere.
  const bool ctrl = shift == TShiftState{ssCtrl};
  const bool editing =
      (ctrl && (key == 'A' || key == 'C' || key == 'V' || key == 'X' || key == 'Z' || key == 'Y' || key == VK_INSERT)) ||
      (shift == TShiftState{} && key == VK_DELETE) ||
      (shift == TShiftState{ssShift} && (key == VK_DELETE || key == VK_INSERT));
  // DLGC_HASSETSEL is how edit windows identify themselves. Ctrl+C thus stays with a focused text
  // field, while in a list it can reach the menu.
  if (editing && HandleAllocated() && (SendMessage(GetHandle(), WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)) return false;
  return RunMenuShortCut(this, ShortCut(key, shift));
}

// A key passes through stages, and the first to take it ends the way: the key events, menu
// shortcuts, the parents and the form for navigation keys, and last the window's own procedure.
void TWinControl::WMKeyDown(TMessage& M) {
  if (DoKeyDown(M)) return;
  // A key the control left alone may be a shortcut of a menu item.
  if (IsMenuKey(M)) return;
  const WORD key = static_cast<WORD>(M.WParam);
  if (IsDialogKeyCode(key)) {
    const LRESULT code = Perform(WM_GETDLGCODE, key, 0);
    // The control claims a key through its dialog code, by kind or altogether, or by answering
    // CM_WANTSPECIALKEY. A claimed key skips the parents and the form.
    const bool wanted = (code & DLGC_WANTALLKEYS) || (key == VK_TAB && (code & DLGC_WANTTAB)) ||
                        (IsArrowKey(key) && (code & DLGC_WANTARROWS)) || Perform(CM_WANTSPECIALKEY, key, M.LParam);
    if (!wanted) {
      // Asks this control first and then each parent outward, so the nearest container that
      // handles the key wins over the form.
      for (TWinControl* p = this; p; p = p->FParent)
        if (p->Perform(CM_CHILDKEY, key, reinterpret_cast<LPARAM>(this))) return;
      TWinControl* target = GetParentForm(this);
      if (!target) target = this;
      if (target->Perform(CM_DIALOGKEY, key, M.LParam)) return;
    }
  }
  DefaultHandler(M);
}

void TWinControl::WMKeyUp(TMessage& M) {
  if (DoKeyUp(M)) return;
  DefaultHandler(M);
}

void TWinControl::WMChar(TMessage& M) {
  if (DoKeyPress(M)) return;
  const Char ch = static_cast<Char>(M.WParam);
  const LRESULT code = Perform(WM_GETDLGCODE, ch == u'\t' ? VK_TAB : 0, 0);
  // The key of these characters already went to the form as a dialog key.
  if (ch == u'\t' && !(code & (DLGC_WANTTAB | DLGC_WANTALLKEYS))) return;
  if ((ch == u'\r' || ch == 27) && !(code & DLGC_WANTALLKEYS) && !Perform(CM_WANTSPECIALKEY, ch == u'\r' ? VK_RETURN : VK_ESCAPE, 0))
    return;
  // A printable character the control has no use for is offered to the form's controls, for
  // instance as an accelerator letter. Control characters below the space are not.
  if (!(code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS)) && ch >= u' ') {
    TWinControl* target = GetParentForm(this);
    if (!target) target = this;
    if (target->Perform(CM_DIALOGCHAR, ch, M.LParam)) return;
  }
  DefaultHandler(M);
}

// Alt combinations get the key events and the menu shortcuts, but are not treated as dialog keys.
void TWinControl::WMSysKeyDown(TMessage& M) {
  if (DoKeyDown(M)) return;
  if (IsMenuKey(M)) return;
  DefaultHandler(M);
}

void TWinControl::WMSysChar(TMessage& M) {
  TWinControl* target = GetParentForm(this);
  if (!target) target = this;
  // Offered without asking for the dialog code, so Alt with a letter reaches the form's controls
  // even from a text field. If none takes it, the default handling can open a menu.
  if (target->Perform(CM_DIALOGCHAR, M.WParam, M.LParam)) return;
  DefaultHandler(M);
}

// Hands the key down the tree: windowed children do the same with theirs until one sets a nonzero
// Result, which also tells WMKeyDown that the key is used up.
void TWinControl::CMDialogKey(TMessage& M) { Broadcast(M); }
void TWinControl::CMDialogChar(TMessage& M) { Broadcast(M); }

// Input: keyboard focus, the active window, mouse capture, device input
// turned into window messages (hit testing, mouse activation, double clicks,
// mouse tracking, moving and sizing by the frame), the keyboard state,
// cursors and the caret.
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>

#include "platform/gdi/Gdi.h"
#include "platform/rtl/Clock.h"
#include "platform/win/DisplayBackend.h"
#include "platform/win/WindowInternal.h"

namespace orv::detail {
namespace {

// Turns raw device events into window messages and keeps the focus, activation, capture, cursor,
// caret and key state behind them. QueueRawInput stores an event under rawLock and wakes the main
// queue; TranslateRawInput takes events out one by one, and the key, gesture and mouse translators
// pick a target window and pass the message to Deliver. The state is one InputState, reached
// through In(). Sent messages run window code that may destroy windows or move the focus, so
// handles are looked up and state is compared again after many sends. RunInputTimers serves hover,
// scroll bar repeat and caret blinking by due times.
constexpr UINT kNcMessageOffset = WM_MOUSEMOVE - WM_NCMOUSEMOVE;  // client and frame mouse messages
// In milliseconds; used when a window asks for HOVER_DEFAULT.
constexpr DWORD kDefaultHoverTime = 400;
constexpr int kMaxCursorSide = 256;  // larger cursors are refused

InputState& In() { return State().input; }

// Climbs the parent chain starting at w itself, so a window counts as inside itself.
bool IsInside(Wnd* w, Wnd* ancestor) {
  for (Wnd* a = w; a; a = a->parent)
    if (a == ancestor) return true;
  return false;
}

void SendActivateApp(ThreadQueue* q, bool active, DWORD otherThread) {
  // Handles are gathered first because a WM_ACTIVATEAPP handler may create or destroy top-level
  // windows, which would change the list being walked.
  std::vector<HWND> tops;
  for (Wnd* t : State().desktop->children)
    if (t->queue == q) tops.push_back(t->handle);
  for (HWND h : tops)
    if (Lookup(h)) SendMessage(h, WM_ACTIVATEAPP, active ? TRUE : FALSE, otherThread);
}

// Built from the translated key state, so the flags match the event being processed and not keys
// still waiting in the raw queue.
WPARAM KeyFlags() {
  const InputState& in = In();
  WPARAM k = 0;
  if (in.keys[VK_LBUTTON] & 0x80) k |= MK_LBUTTON;
  if (in.keys[VK_RBUTTON] & 0x80) k |= MK_RBUTTON;
  if (in.keys[VK_MBUTTON] & 0x80) k |= MK_MBUTTON;
  if (in.keys[VK_SHIFT] & 0x80) k |= MK_SHIFT;
  if (in.keys[VK_CONTROL] & 0x80) k |= MK_CONTROL;
  return k;
}

int ButtonVk(int button) {
  static const int kVk[] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, 0x05, 0x06};
  // The clamp keeps the index inside the table: a negative number reads as the left button and one
  // above 4 as the last extra button.
  return kVk[std::clamp(button, 0, 4)];
}

UINT ButtonMessage(int button, bool down) {
  switch (button) {
    case 0: return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    case 1: return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    case 2: return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    // The extra buttons share one message; TranslateMouse puts the button's number in the high
    // word of wParam.
    default: return down ? WM_XBUTTONDOWN : WM_XBUTTONUP;
  }
}

// The scan code of a key (set 1), for the lParam of key messages.
UINT ScanCode(int vk) {
  // The two tables run in parallel, in keyboard row order: 'A' is at index 10 here, and index 10
  // below holds 30.
  static const char kLetters[] = "QWERTYUIOPASDFGHJKLZXCVBNM";
  static const UINT kLetterScan[] = {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 30, 31, 32,
                                     33, 34, 35, 36, 37, 38, 44, 45, 46, 47, 48, 49, 50};
  if (vk >= 'A' && vk <= 'Z') {
    for (int i = 0; i < 26; ++i)
      if (kLetters[i] == vk) return kLetterScan[i];
  }
  // The digit row starts at 2, so '1' gives 2 and '9' gives 10; '0' follows '9' on the keyboard
  // and is handled on its own.
  if (vk >= '1' && vk <= '9') return static_cast<UINT>(vk - '1' + 2);
  if (vk == '0') return 11;
  // F1 to F10 run from 59 to 68 without a gap. F11 and F12 lie apart and are in the switch.
  if (vk >= VK_F1 && vk <= VK_F10) return static_cast<UINT>(59 + vk - VK_F1);
  switch (vk) {
    case VK_ESCAPE: return 1;
    case VK_OEM_MINUS: return 12;
    case VK_OEM_PLUS: return 13;
    case VK_BACK: return 14;
    case VK_TAB: return 15;
    case VK_OEM_4: return 26;
    case VK_OEM_6: return 27;
    case VK_RETURN: return 28;
    case VK_CONTROL: case VK_LCONTROL: case VK_RCONTROL: return 29;
    case VK_OEM_1: return 39;
    case VK_OEM_7: return 40;
    case VK_OEM_3: return 41;
    case VK_SHIFT: case VK_LSHIFT: return 42;
    case VK_OEM_5: return 43;
    case VK_OEM_COMMA: return 51;
    case VK_OEM_PERIOD: return 52;
    case VK_OEM_2: return 53;
    case VK_RSHIFT: return 54;
    case VK_MULTIPLY: return 55;
    case VK_MENU: case VK_LMENU: case VK_RMENU: return 56;
    case VK_SPACE: return 57;
    case VK_CAPITAL: return 58;
    case VK_NUMLOCK: return 69;
    case VK_SCROLL: return 70;
    case VK_HOME: return 71;
    case VK_UP: return 72;
    case VK_PRIOR: return 73;
    case VK_SUBTRACT: return 74;
    case VK_LEFT: return 75;
    case VK_RIGHT: return 77;
    case VK_ADD: return 78;
    case VK_END: return 79;
    case VK_DOWN: return 80;
    case VK_NEXT: return 81;
    case VK_INSERT: return 82;
    case VK_DELETE: return 83;
    case VK_F11: return 87;
    case VK_F12: return 88;
  }
  return 0;
}

// Some keys share a scan code, as left and right Ctrl share 29 in ScanCode; the extended flag in
// the lParam tells them apart.
bool IsExtendedKey(int vk) {
  switch (vk) {
    case VK_UP: case VK_DOWN: case VK_LEFT: case VK_RIGHT: case VK_HOME: case VK_END:
    case VK_PRIOR: case VK_NEXT: case VK_INSERT: case VK_DELETE: case VK_RCONTROL: case VK_RMENU:
    case VK_DIVIDE: case VK_NUMLOCK: case VK_LWIN: case VK_RWIN: case VK_APPS:
      return true;
  }
  return false;
}

// Keeps the generic and the left/right entries of the modifier keys together.
void SetKeyDown(BYTE* keys, int vk, bool down) {
  // Bit 0x80 means down and bit 0x01 is the toggle. From 0x00 a press gives 0x81, its release
  // 0x01, the next press 0x80 and its release 0x00. Auto-repeat finds 0x80 already set and leaves
  // the toggle alone.
  auto set = [&](int k) {
    if (down) {
      if (!(keys[k] & 0x80)) keys[k] ^= 0x01;  // each press toggles
      keys[k] |= 0x80;
    } else {
      keys[k] &= ~0x80;
    }
  };
  set(vk);
  // A sided code also sets its generic entry; a generic code names no side and is booked on the
  // left key.
  switch (vk) {
    case VK_LSHIFT: case VK_RSHIFT: set(VK_SHIFT); break;
    case VK_LCONTROL: case VK_RCONTROL: set(VK_CONTROL); break;
    case VK_LMENU: case VK_RMENU: set(VK_MENU); break;
    case VK_SHIFT: set(VK_LSHIFT); break;
    case VK_CONTROL: set(VK_LCONTROL); break;
    case VK_MENU: set(VK_LMENU); break;
  }
}

// Queues input for a window of the current thread; a window owned by another thread gets the
// message posted to it instead.
void Deliver(Wnd* w, const MSG& m) {
  ThreadQueue& q = *w->queue;
  if (&q != &CurrentQueue()) {
    PostMessage(m.hwnd, m.message, m.wParam, m.lParam);
    return;
  }
  // Just the last queued message is replaced, so a move never jumps over a button or key message
  // queued between two moves.
  if (m.message == WM_MOUSEMOVE && !q.input.empty()) {
    MSG& last = q.input.back();
    if (last.message == WM_MOUSEMOVE && last.hwnd == m.hwnd) {
      last = m;  // moves coalesce
      return;
    }
  }
  q.input.push_back(m);
}

// Finds the deepest window at the point, children before their parent. A null result sends the
// caller on to the next window in its list, and `hit` is written only when a window accepts the
// point.
Wnd* HitChild(Wnd* w, POINT pt, LRESULT* hit) {
  if (RectContains(ClientRectScreen(w), pt)) {
    // WM_NCHITTEST handlers run during the search and may destroy siblings, so handles are kept
    // and looked up one by one.
    std::vector<HWND> kids;
    for (Wnd* c : w->children)
      if ((c->style & WS_VISIBLE) && RectContains(WindowRectScreen(c), pt)) kids.push_back(c->handle);
    for (HWND k : kids) {
      Wnd* c = Lookup(k);
      // A disabled child is passed over, so the point falls to a sibling or to the parent.
      if (!c || (c->style & WS_DISABLED)) continue;
      if (Wnd* found = HitChild(c, pt, hit)) return found;
    }
  }
  const HWND h = w->handle;
  const LRESULT code = SendMessage(h, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
  // HTTRANSPARENT means the window lets the point through to whatever lies behind it.
  if (!Lookup(h) || code == HTTRANSPARENT) return nullptr;
  *hit = code;
  return w;
}

void EndMoveSize() {
  InputState& in = In();
  const HWND h = in.moveSizeWnd;
  if (!h) return;
  // Cleared before ReleaseCapture, which ends a move too when it finds this field set; otherwise
  // WM_EXITSIZEMOVE would be sent twice.
  in.moveSizeWnd = nullptr;
  if (in.capture == h) ReleaseCapture();
  if (Lookup(h)) SendMessage(h, WM_EXITSIZEMOVE, 0, 0);
}

// While a move or size runs, it takes the mouse events: moves change the window, the left button's
// release ends it, and the rest are dropped.
void TrackMoveSize(const RawInput& r) {
  InputState& in = In();
  Wnd* w = Lookup(in.moveSizeWnd);
  if (!w) {
    in.moveSizeWnd = nullptr;
    return;
  }
  if (r.kind == RawInput::ButtonUp && r.button == 0) {
    EndMoveSize();
    return;
  }
  if (r.kind != RawInput::MouseMove) return;
  // Measured from the starting point and applied to the starting rectangle, not to the last step,
  // so clamping at the minimum size adds up no error as the pointer goes back and forth.
  const int dx = r.pt.x - in.moveSizeStart.x;
  const int dy = r.pt.y - in.moveSizeStart.y;
  RECT n = in.moveSizeRect;
  const LRESULT hit = in.moveSizeHit;
  if (hit == HTCAPTION) {
    n = RectOffset(n, dx, dy);
  } else {
    // A corner matches one horizontal and one vertical test, so it moves two edges at once.
    if (hit == HTLEFT || hit == HTTOPLEFT || hit == HTBOTTOMLEFT) n.left += dx;
    if (hit == HTRIGHT || hit == HTTOPRIGHT || hit == HTBOTTOMRIGHT) n.right += dx;
    if (hit == HTTOP || hit == HTTOPLEFT || hit == HTTOPRIGHT) n.top += dy;
    if (hit == HTBOTTOM || hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT) n.bottom += dy;
    // A child window may shrink to nothing, but the zero minimum still keeps its edges from
    // crossing.
    const int minW = w->IsTopLevel() ? GetSystemMetrics(SM_CXMINTRACK) : 0;
    const int minH = w->IsTopLevel() ? GetSystemMetrics(SM_CYMINTRACK) : 0;
    if (n.Width() < minW) {
      // The dragged edge gives way and the opposite one stays put. With left 100, right 300 and a
      // minimum of 120, dragging the left edge by 150 gives 250, a width of 50, so left becomes
      // 300 - 120 = 180.
      if (n.left != in.moveSizeRect.left) n.left = n.right - minW;
      else n.right = n.left + minW;
    }
    if (n.Height() < minH) {
      if (n.top != in.moveSizeRect.top) n.top = n.bottom - minH;
      else n.bottom = n.top + minH;
    }
  }
  SetWindowPos(w->handle, nullptr, n.left, n.top, n.Width(), n.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

// The gestures posted and not yet freed, by handle. A window that never
// frees one loses only the oldest once many wait.
struct GestureHandles {
  // Guards the map and the counter, which are shared by all threads.
  std::mutex lock;
  std::map<std::uintptr_t, GESTUREINFO> open;
  // Counting from 1 keeps 0 from being handed out as the first handle.
  std::uintptr_t next = 1;
};
GestureHandles& Gestures() {
  // Allocated once and not deleted, so it stays valid whatever order static objects are destroyed
  // in at exit.
  static GestureHandles* g = new GestureHandles;
  return *g;
}
constexpr std::size_t kMaxOpenGestures = 256;

// A gesture goes to the enabled window under it, as the wheel does.
void TranslateGesture(const RawInput& r) {
  LRESULT hit = HTCLIENT;
  Wnd* w = HitTestWindow(r.pt, &hit);
  if (!w || !IsEnabledChain(w)) return;
  GESTUREINFO info;
  info.dwFlags = r.gestureFlags;
  info.dwID = r.gesture;
  info.hwndTarget = w->handle;
  info.ptsLocation = r.pt;
  info.distance = r.delta;
  info.angle = r.angle;
  std::uintptr_t handle = 0;
  {
    GestureHandles& g = Gestures();
    std::lock_guard<std::mutex> guard(g.lock);
    // The map is sorted by handle and handles grow, so the first entry is the oldest: with 256
    // waiting, the next gesture pushes that one out.
    if (g.open.size() >= kMaxOpenGestures) g.open.erase(g.open.begin());
    handle = g.next++;
    g.open[handle] = info;
  }
  // The entry is stored before the message goes out, so the receiver can pass lParam to
  // GetGestureInfo at once. The lock is already released here.
  Deliver(w, MSG{w->handle, WM_GESTURE, r.gesture, static_cast<LPARAM>(handle), r.time, r.pt});
}

void TranslateMouse(const RawInput& r) {
  InputState& in = In();
  // Recorded before any early return, so GetCursorPos follows the pointer during drags and outside
  // the program's windows too.
  in.cursorPos = r.pt;
  // The key state changes before KeyFlags is read: a left press carries MK_LBUTTON and its release
  // no longer does.
  if (r.kind == RawInput::ButtonDown || r.kind == RawInput::ButtonUp)
    SetKeyDown(in.keys, ButtonVk(r.button), r.kind == RawInput::ButtonDown);
  // A running move or size has first claim on the event, then a scroll bar being tracked; events
  // they take produce no ordinary mouse message.
  if (in.moveSizeWnd) {
    TrackMoveSize(r);
    return;
  }
  if (TrackScrollBar(r)) return;
  UINT msg = WM_MOUSEMOVE;
  if (r.kind == RawInput::ButtonDown || r.kind == RawInput::ButtonUp)
    msg = ButtonMessage(r.button, r.kind == RawInput::ButtonDown);
  else if (r.kind == RawInput::Wheel)
    msg = WM_MOUSEWHEEL;
  else if (r.kind == RawInput::HWheel)
    msg = WM_MOUSEHWHEEL;

  if (msg == WM_MOUSEWHEEL || msg == WM_MOUSEHWHEEL) {
    // The wheel goes to the window under the pointer (the capture's while
    // there is one), with screen coordinates; a window that does not take
    // it passes it to its parent. Off our windows, the focus gets it.
    HWND target = in.capture;
    LRESULT hit = HTCLIENT;
    if (!target)
      if (Wnd* under = HitTestWindow(r.pt, &hit)) target = under->handle;
    if (!target) target = in.focus ? in.focus : in.active;
    Wnd* w = Lookup(target);
    if (!w || !IsEnabledChain(w)) return;
    // Key flags go in the low word and the signed wheel distance in the high word.
    WPARAM wp = MAKEWPARAM(static_cast<int>(KeyFlags()), r.delta);
    Deliver(w, MSG{target, msg, wp, MAKELPARAM(r.pt.x, r.pt.y), r.time, r.pt});
    return;
  }

  HWND target = nullptr;
  LRESULT hit = HTCLIENT;
  // With a capture there is no hit test: `hit` stays HTCLIENT, so the capturing window gets client
  // messages even when the pointer is over a frame.
  if (in.capture) {
    target = in.capture;
  } else if (Wnd* w = HitTestWindow(r.pt, &hit)) {
    target = w->handle;
  }
  // A leave request works once: it is cleared before WM_MOUSELEAVE is posted, and the window has
  // to ask again. The pointer going to a capturing window or off all windows counts as leaving
  // too.
  if (in.trackLeave && in.trackLeave != target) {
    const HWND left = in.trackLeave;
    in.trackLeave = nullptr;
    PostMessage(left, WM_MOUSELEAVE, 0, 0);
  }
  if (in.trackHover && in.trackHover != target) in.trackHover = nullptr;
  // TrackMouseEvent compares with this to tell whether the pointer is still over the asking
  // window.
  in.mouseWnd = target;
  Wnd* w = Lookup(target);
  if (!w) return;

  // The capturing window is exempt from the disabled test, so a drag in progress still receives
  // its moves and its release.
  if (!in.capture && !IsEnabledChain(w)) {
    // A disabled window (the owner of a modal window) refuses the mouse.
    if (r.kind == RawInput::ButtonDown) SendMessage(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(HTERROR, msg));
    return;
  }
  if (!in.capture) {
    // Sent rather than queued, so the cursor shape is settled before the mouse message is read.
    // While the mouse is captured the shape is left to the capturing window.
    SendMessage(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(static_cast<int>(hit), msg));
    if (!(w = Lookup(target))) return;
  }
  if (r.kind == RawInput::ButtonDown) {
    Wnd* top = TopLevelOf(w);
    // The window is asked only when its top-level window is not yet active. Its answer decides two
    // things apart from each other: whether to activate, and whether the click is dropped or still
    // delivered.
    if (in.active != top->handle) {
      const LRESULT ma =
          SendMessage(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top->handle), MAKELPARAM(static_cast<int>(hit), msg));
      if (!(w = Lookup(target))) return;
      if ((ma == MA_ACTIVATE || ma == MA_ACTIVATEANDEAT) && Lookup(top->handle)) SetActiveImpl(top, WA_CLICKACTIVE);
      if (!(w = Lookup(target))) return;
      if (ma == MA_ACTIVATEANDEAT || ma == MA_NOACTIVATEANDEAT) return;
    }
    // Double clicks: the same button on the same window, soon enough and near enough.
    const bool client = hit == HTCLIENT || in.capture;
    // Frame double clicks need no class style; those in the client area come only to classes with
    // CS_DBLCLKS.
    const bool dblClass = !client || (w->cls->style & CS_DBLCLKS);
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x00000010
    // gives 32 ms.
    const DWORD elapsed = r.time - in.lastClickTime;
    const bool near = std::abs(r.pt.x - in.lastClickPt.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                      std::abs(r.pt.y - in.lastClickPt.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    if (dblClass && in.lastClickWnd == target && in.lastClickMsg == msg && elapsed <= in.doubleClickTime && near) {
      // The double-click message lies the same distance above the down message for each button, so
      // one offset serves them all.
      msg += WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
      // Forgets the click, so a third quick press starts a new pair instead of making a second
      // double click.
      in.lastClickMsg = 0;
    } else {
      in.lastClickWnd = target;
      in.lastClickMsg = msg;
      in.lastClickTime = r.time;
      in.lastClickPt = r.pt;
    }
  }
  // Hovering means staying inside a small box. Leaving it restarts the wait with a new box round
  // the pointer.
  if (in.trackHover == target && !RectContains(in.hoverRect, r.pt)) {
    in.hoverDue = GetTickCount64() + in.hoverTime;
    const int hw = GetSystemMetrics(SM_CXDOUBLECLK) / 2;
    // The right and bottom edges of a RECT are exclusive, hence the + 1: with a half width of 2
    // and the pointer at 100, the box runs from 98 to 103 and holds 98 to 102.
    in.hoverRect = RECT{r.pt.x - hw, r.pt.y - hw, r.pt.x + hw + 1, r.pt.y + hw + 1};
  }
  const bool client = hit == HTCLIENT || in.capture;
  if (client) {
    POINT p = r.pt;
    ScreenToClient(target, &p);
    WPARAM wp = KeyFlags();
    // The high word names the extra button: button 3 becomes 1 and button 4 becomes 2.
    if (msg == WM_XBUTTONDOWN || msg == WM_XBUTTONUP || msg == WM_XBUTTONDBLCLK)
      wp = MAKEWPARAM(static_cast<int>(wp), r.button == 3 ? 1 : 2);
    Deliver(w, MSG{target, msg, wp, MAKELPARAM(p.x, p.y), r.time, r.pt});
  } else {
    // Frame messages lie a fixed distance below the client ones, so WM_LBUTTONDOWN becomes
    // WM_NCLBUTTONDOWN. They carry the hit code in wParam and keep screen coordinates.
    Deliver(w, MSG{target, msg - kNcMessageOffset, static_cast<WPARAM>(hit), MAKELPARAM(r.pt.x, r.pt.y), r.time, r.pt});
  }
}

void TranslateKey(const RawInput& r) {
  InputState& in = In();
  // Text that arrives ready as a character goes to the focus window alone, with no fallback to the
  // active window.
  if (r.kind == RawInput::CharIn) {
    HWND target = in.focus;
    if (Wnd* w = Lookup(target)) Deliver(w, MSG{target, WM_CHAR, r.ch, 1, r.time, in.cursorPos});
    return;
  }
  if (r.kind == RawInput::Composing || r.kind == RawInput::Composed) {
    const bool committed = r.kind == RawInput::Composed;
    HWND target = in.focus;
    Wnd* w = Lookup(target);
    if (!w) return;
    const WPARAM last = r.text.empty() ? 0 : r.text.back();
    // ImeUpdate runs before the messages are queued, so a handler reading the context finds this
    // text. A commit without a composition before it still yields start, composition and end, in
    // that order.
    if (ImeUpdate(r.text, committed)) Deliver(w, MSG{target, WM_IME_STARTCOMPOSITION, 0, 0, r.time, in.cursorPos});
    // The flag values are GCS_RESULTSTR for committed text and GCS_COMPSTR for text still being
    // composed.
    Deliver(w, MSG{target, WM_IME_COMPOSITION, last, committed ? 0x0800 : 0x0008, r.time, in.cursorPos});
    if (committed) Deliver(w, MSG{target, WM_IME_ENDCOMPOSITION, 0, 0, r.time, in.cursorPos});
    return;
  }
  const bool down = r.kind == RawInput::KeyDown;
  // Has to be read before SetKeyDown, or a first press would look like auto-repeat.
  const bool wasDown = in.keys[r.vk] & 0x80;
  SetKeyDown(in.keys, r.vk, down);
  const bool alt = in.keys[VK_MENU] & 0x80;
  const bool ctrl = in.keys[VK_CONTROL] & 0x80;
  HWND target = in.focus;
  // The modifiers are read after the update, so on Alt's own release `alt` is already false;
  // naming the Alt keys here keeps that release a system key. Ctrl with Alt is left out, which
  // keeps such combinations ordinary keys.
  bool sys = (alt && !ctrl) || r.vk == VK_F10 || r.vk == VK_MENU || r.vk == VK_LMENU || r.vk == VK_RMENU;
  // Without a focus the active window gets the key, as a system key whatever the modifiers are.
  if (!target) {
    target = in.active;
    sys = true;
  }
  Wnd* w = Lookup(target);
  if (!w) return;
  // The low word is a repeat count of 1 and the scan code starts at bit 16: 'A', scan code 30,
  // gives 0x001E0001.
  LPARAM lp = 1 | (static_cast<LPARAM>(ScanCode(r.vk)) << 16);
  if (r.extended || IsExtendedKey(r.vk)) lp |= KF_EXTENDED_BIT;
  if (alt) lp |= KF_ALTDOWN_BIT;
  if (r.altGrText) lp |= KF_ALTGR_TEXT_BIT;
  if (down) {
    if (wasDown) lp |= KF_REPEAT_BIT;
  } else {
    // A release reports the key as having been down before, so both bits are set.
    lp |= KF_REPEAT_BIT | KF_UP_BIT;
  }
  const UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  Deliver(w, MSG{target, msg, static_cast<WPARAM>(r.vk), lp, r.time, in.cursorPos});
}

HCURSOR CursorFromId(int id) { return reinterpret_cast<HCURSOR>(static_cast<std::uintptr_t>(id)); }

void UpdateBackendCursor() {
  InputState& in = In();
  // The backend is told the shape and visibility together; the pointer shows while the count is
  // zero or more.
  if (HasBackend()) Backend().SetCursorShape(CursorId(in.cursor), in.cursorShowCount >= 0);
}

}  // namespace

// ---------------------------------------------------------------- focus and activation

void SetActiveImpl(Wnd* w, WPARAM how) {
  InputState& in = In();
  const HWND newH = w ? w->handle : nullptr;
  const HWND old = in.active;
  // Activating the active window again sends nothing, which also ends recursion from handlers that
  // do so.
  if (newH == old) return;
  ThreadQueue& q = CurrentQueue();
  // The hook can refuse the change here, before any state is altered or any window told.
  if (w && HasHooks(q, WH_CBT) &&
      RunHooks(q, WH_CBT, HCBT_ACTIVATE, reinterpret_cast<WPARAM>(newH), 0))
    return;
  // The old window hears of its loss while it is still recorded as active; its handlers may
  // activate something else, which the check below detects.
  if (Wnd* o = Lookup(old)) {
    SendMessage(old, WM_NCACTIVATE, FALSE, 0);
    if (Lookup(old)) SendMessage(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, o->minimized ? 1 : 0), reinterpret_cast<LPARAM>(newH));
  }
  if (in.active != old) return;  // re-activated meanwhile
  in.active = newH;
  if (Wnd* f = Lookup(in.focus)) {
    // Focus may stay only inside the new active window. It is cleared before WM_KILLFOCUS, so
    // GetFocus in that handler answers null. Giving focus to the new window is not done here.
    if (!w || TopLevelOf(f) != w) {
      const HWND lost = in.focus;
      in.focus = nullptr;
      SendMessage(lost, WM_KILLFOCUS, 0, 0);
    }
  }
  // No new window, or one destroyed by the handlers above: the thread's windows are told that the
  // application is no longer active.
  if (!w || !Lookup(newH)) {
    if (old) SendActivateApp(&q, false, 0);
    return;
  }
  if (!old) SendActivateApp(&q, true, 0);
  if (!Lookup(newH) || in.active != newH) return;
  // The active window comes to the top of its band.
  auto& tops = State().desktop->children;
  auto it = std::find(tops.begin(), tops.end(), w);
  if (it != tops.end()) {
    tops.erase(it);
    auto pos = tops.begin();
    // An ordinary window stops below the topmost ones: activating B in the order T, A, B with T
    // topmost gives T, B, A.
    if (!(w->exStyle & WS_EX_TOPMOST))
      while (pos != tops.end() && ((*pos)->exStyle & WS_EX_TOPMOST)) ++pos;
    tops.insert(pos, w);
    // Walks a copy because the loop reorders the real list. Each owned window is put directly in
    // front of w.
    for (Wnd* t : std::vector<Wnd*>(tops))  // owned windows come along, above their owner
      if (t->owner == w) {
        tops.erase(std::find(tops.begin(), tops.end(), t));
        tops.insert(std::find(tops.begin(), tops.end(), w), t);
      }
  }
  if (HasBackend()) Backend().WindowActivated(newH);
  SendMessage(newH, WM_NCACTIVATE, TRUE, 0);
  // WM_NCACTIVATE may have destroyed the window or moved the activation, so WM_ACTIVATE goes out
  // only if neither happened.
  if (Lookup(newH) && in.active == newH)
    SendMessage(newH, WM_ACTIVATE, MAKEWPARAM(static_cast<int>(how), w->minimized ? 1 : 0), reinterpret_cast<LPARAM>(old));
}

void ActivateOnShow(Wnd* w, bool activate) {
  if (!activate || (w->exStyle & WS_EX_NOACTIVATE) || w->IsChild() || !w->IsTopLevel()) return;
  SetActiveImpl(w, WA_ACTIVE);
}

// Prefers the owner of the window being left, so closing a dialog returns to the window it belongs
// to; otherwise the frontmost eligible window is taken. With none, the null passed on leaves
// nothing active.
void ActivateNextTopLevel(Wnd* except) {
  ThreadQueue& q = CurrentQueue();
  auto eligible = [&](Wnd* t) {
    return t && t != except && t->queue == &q && (t->style & WS_VISIBLE) && !(t->style & WS_DISABLED) &&
           !t->minimized && !(t->exStyle & WS_EX_NOACTIVATE) && !t->destroying;
  };
  Wnd* next = nullptr;
  if (except && eligible(except->owner)) next = except->owner;
  if (!next)
    for (Wnd* t : State().desktop->children)
      if (eligible(t)) {
        next = t;
        break;
      }
  SetActiveImpl(next, WA_ACTIVE);
}

// Withdraws focus, capture and a running move from a window and its descendants while their
// handles still work. Activation goes last, so the next window becomes active after the old focus
// is gone.
void WindowGoingAway(Wnd* w) {
  InputState& in = In();
  if (Wnd* f = Lookup(in.focus); f && IsInside(f, w)) {
    const HWND lost = in.focus;
    in.focus = nullptr;
    SendMessage(lost, WM_KILLFOCUS, 0, 0);
  }
  if (Wnd* c = Lookup(in.capture); c && IsInside(c, w)) ReleaseCapture();
  // Releasing the capture may have ended the move already; this covers a move whose window does
  // not hold the capture.
  if (Wnd* m = Lookup(in.moveSizeWnd); m && IsInside(m, w)) EndMoveSize();
  if (Lookup(w->handle) && in.active == w->handle) ActivateNextTopLevel(w);
}

Wnd* HitTestWindow(POINT pt, LRESULT* hit) {
  std::vector<HWND> tops;
  for (Wnd* t : State().desktop->children) {
    if (!(t->style & WS_VISIBLE) || t->minimized) continue;
    // With both styles a window is click-through, so the mouse reaches what lies behind it; one
    // style alone does not do that.
    if ((t->exStyle & (WS_EX_LAYERED | WS_EX_TRANSPARENT)) == (WS_EX_LAYERED | WS_EX_TRANSPARENT)) continue;
    if (RectContains(WindowRectScreen(t), pt)) tops.push_back(t->handle);
  }
  for (HWND h : tops)
    if (Wnd* t = Lookup(h))
      if (Wnd* found = HitChild(t, pt, hit)) return found;
  return nullptr;
}

bool StartMoveSize(Wnd* w, LRESULT hit, POINT screenPt) {
  InputState& in = In();
  // A null window is the request to stop a move in progress.
  if (!w) {
    EndMoveSize();
    return false;
  }
  if (in.moveSizeWnd) EndMoveSize();
  in.moveSizeWnd = w->handle;
  in.moveSizeHit = hit;
  in.moveSizeStart = screenPt;
  // The starting rectangle and point stay fixed during the drag; TrackMoveSize works out each new
  // position from them.
  in.moveSizeRect = w->window;
  SendMessage(w->handle, WM_ENTERSIZEMOVE, 0, 0);
  // The WM_ENTERSIZEMOVE handler may have destroyed the window, and then there is nothing to drag.
  if (!Lookup(w->handle)) {
    in.moveSizeWnd = nullptr;
    return false;
  }
  // Holding the capture ties the two together: ReleaseCapture while this window has it also ends
  // the move.
  SetCapture(w->handle);
  return true;
}

// ---------------------------------------------------------------- device input

void QueueRawInput(const RawInput& r) {
  WinState& s = State();
  {
    // Covers the event queue and asyncKeys together, which GetAsyncKeyState reads under the same
    // lock.
    std::lock_guard<std::mutex> guard(s.rawLock);
    s.raw.push_back(r);
    // The device's own view of the keys is up to date at once.
    if (r.kind == RawInput::KeyDown || r.kind == RawInput::KeyUp)
      SetKeyDown(s.input.asyncKeys, r.vk, r.kind == RawInput::KeyDown);
    if (r.kind == RawInput::ButtonDown || r.kind == RawInput::ButtonUp)
      SetKeyDown(s.input.asyncKeys, ButtonVk(r.button), r.kind == RawInput::ButtonDown);
  }
  // Called once the lock is released, so the woken thread does not at once wait for it.
  WakeMainQueue();
}

bool HasRawInput() {
  WinState& s = State();
  std::lock_guard<std::mutex> guard(s.rawLock);
  return !s.raw.empty();
}

void TranslateRawInput(ThreadQueue& q) {
  WinState& s = State();
  // Stops as soon as something is queued. Later events stay raw, so the key state that GetKeyState
  // reads does not run ahead of the messages handed out. An event that queues nothing here, such
  // as one posted to another thread, lets the loop go on.
  while (q.input.empty()) {
    RawInput r;
    {
      // Held just for the removal: translation sends messages, and a handler calling SetCursorPos
      // or GetAsyncKeyState takes this mutex again, which would deadlock.
      std::lock_guard<std::mutex> guard(s.rawLock);
      if (s.raw.empty()) return;
      r = s.raw.front();
      s.raw.pop_front();
    }
    if (r.kind == RawInput::KeyDown || r.kind == RawInput::KeyUp || r.kind == RawInput::CharIn ||
        r.kind == RawInput::Composing || r.kind == RawInput::Composed)
      TranslateKey(r);
    else if (r.kind == RawInput::Gesture)
      TranslateGesture(r);
    else TranslateMouse(r);
  }
}

// Runs what is due and returns the next due time for hover and scroll bar repeat, with the caret's
// reported separately. UINT64_MAX means nothing is waiting.
std::uint64_t RunInputTimers(std::uint64_t now, std::uint64_t* caretDue) {
  if (caretDue) *caretDue = UINT64_MAX;
  if (!StateReady()) return UINT64_MAX;
  InputState& in = In();
  std::uint64_t next = UINT64_MAX;
  if (in.trackHover) {
    if (now >= in.hoverDue) {
      const HWND h = in.trackHover;
      // One request gives one WM_MOUSEHOVER; the window has to ask again for another.
      in.trackHover = nullptr;
      POINT p = in.cursorPos;
      ScreenToClient(h, &p);
      PostMessage(h, WM_MOUSEHOVER, KeyFlags(), MAKELPARAM(p.x, p.y));
    } else {
      next = in.hoverDue;
    }
  }
  next = std::min(next, RepeatScrollBar(now));
  const UINT blink = CaretBlinkPeriod();
  if (in.caretWnd && in.caretHide == 0 && blink != INFINITE) {
    if (now >= in.caretDue) {
      DrawCaret(!in.caretOn);
      // Counted from now, not from the missed time, so a late call causes one blink and not a
      // burst to catch up.
      in.caretDue = now + blink;
    }
    if (caretDue) *caretDue = in.caretDue;
  }
  return next;
}

// ---------------------------------------------------------------- caret drawing

UINT CaretBlinkPeriod() {
  const InputState& in = In();
  // Zero means the caret has no period of its own and takes the common one.
  return in.caretOwnBlink ? in.caretOwnBlink : in.caretBlink;
}

void DrawCaret(bool on) {
  InputState& in = In();
  // The caret is drawn by inverting pixels, and a second inversion restores them. Inverting twice
  // for the same state would therefore erase it or leave a mark behind, so caretOn has to agree
  // with the screen.
  if (on == in.caretOn) return;
  Wnd* w = Lookup(in.caretWnd);
  in.caretOn = on;
  if (!w || !IsVisibleChain(w)) return;
  HDC dc = GetDC(w->handle);
  if (!dc) return;
  PatBlt(dc, in.caretPos.x, in.caretPos.y, in.caretW, in.caretH, DSTINVERT);
  ReleaseDC(w->handle, dc);
}

void CaretBeforePaint(Wnd* w) {
  InputState& in = In();
  if (in.caretWnd != w->handle || !in.caretOn) return;
  // Taken off before painting, because pixels painted over an inverted caret would later be
  // inverted by its removal. The flag set next tells CaretAfterPaint to put it back.
  DrawCaret(false);
  in.caretPaintHidden = true;
}

void CaretAfterPaint(Wnd* w) {
  InputState& in = In();
  if (in.caretWnd != w->handle || !in.caretPaintHidden) return;
  in.caretPaintHidden = false;
  // Paint code may have called HideCaret meanwhile, and then the caret stays off.
  if (in.caretHide == 0) DrawCaret(true);
}

}  // namespace orv::detail

using namespace orv::detail;

HWND SetFocus(HWND wnd) {
  InputState& in = In();
  HWND old = in.focus;
  if (!wnd) {
    if (old) {
      in.focus = nullptr;
      if (Lookup(old)) SendMessage(old, WM_KILLFOCUS, 0, 0);
    }
    return old;
  }
  Wnd* w = Lookup(wnd);
  // Focus is given only to a window of the calling thread, and not to the desktop.
  if (!w || w->queue != &CurrentQueue() || w == State().desktop) return nullptr;
  if (!IsEnabledChain(w) || !IsVisibleChain(w)) return nullptr;
  if (wnd == old) return old;
  ThreadQueue& q = CurrentQueue();
  // The hook may refuse before activation or focus has changed.
  if (HasHooks(q, WH_CBT) &&
      RunHooks(q, WH_CBT, HCBT_SETFOCUS, reinterpret_cast<WPARAM>(wnd), reinterpret_cast<LPARAM>(old)))
    return nullptr;
  Wnd* top = TopLevelOf(w);
  // The top-level window is activated first. Its handlers may destroy the target, activate
  // something else or set this focus themselves, so all three are checked before going on.
  if (in.active != top->handle) {
    SetActiveImpl(top, WA_ACTIVE);
    if (!Lookup(wnd) || in.active != top->handle) return nullptr;
    if (in.focus == wnd) return old;
  }
  // Read again because activation may have cleared or moved the focus since `old` was taken.
  const HWND previous = in.focus;
  in.focus = wnd;
  if (previous && Lookup(previous)) SendMessage(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(wnd), 0);
  // The WM_KILLFOCUS handler may have moved the focus on; a window that has already lost it is not
  // told that it gained it.
  if (in.focus == wnd && Lookup(wnd)) SendMessage(wnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
  return previous;
}

HWND GetFocus() { return In().focus; }

HWND SetActiveWindow(HWND wnd) {
  const HWND old = In().active;
  Wnd* w = Lookup(wnd);
  if (!w) return nullptr;
  // A child cannot be active itself, so its top-level window is activated in its place.
  Wnd* top = TopLevelOf(w);
  if (top->queue != &CurrentQueue()) return nullptr;
  SetActiveImpl(top, WA_ACTIVE);
  return old;
}

HWND GetActiveWindow() { return In().active; }

BOOL SetForegroundWindow(HWND wnd) {
  Wnd* w = Lookup(wnd);
  if (!w) return FALSE;
  // Foreground and active window are one field here, so this activates the window and
  // GetForegroundWindow reads the same value.
  SetActiveImpl(TopLevelOf(w), WA_ACTIVE);
  return TRUE;
}

HWND GetForegroundWindow() { return In().active; }

HWND SetCapture(HWND wnd) {
  InputState& in = In();
  const HWND old = in.capture;
  if (wnd && !Lookup(wnd)) return nullptr;
  if (wnd == old) return old;
  in.capture = wnd;
  // The new owner is already recorded when the old one hears of it, so GetCapture in the handler
  // answers the new window.
  if (old && Lookup(old)) SendMessage(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(wnd));
  return old;
}

BOOL ReleaseCapture() {
  InputState& in = In();
  const HWND old = in.capture;
  // Cleared before the message, so a handler that calls ReleaseCapture again finds nothing left to
  // release.
  in.capture = nullptr;
  if (old && Lookup(old)) SendMessage(old, WM_CAPTURECHANGED, 0, 0);
  if (in.scrollWnd && in.scrollWnd == old) {  // a pressed scroll bar lets go
    if (Wnd* w = Lookup(old)) w->scroll[in.scrollBar].tracking = false;
    in.scrollWnd = nullptr;
  }
  // A move that held the capture cannot outlive it, so it ends here with the same message
  // EndMoveSize sends.
  if (in.moveSizeWnd && in.moveSizeWnd == old) {
    in.moveSizeWnd = nullptr;
    if (Lookup(old)) SendMessage(old, WM_EXITSIZEMOVE, 0, 0);
  }
  return TRUE;
}

HWND GetCapture() { return In().capture; }

UINT GetDoubleClickTime() { return In().doubleClickTime; }

BOOL SetDoubleClickTime(UINT ms) {
  // Zero restores the default of 500 ms.
  In().doubleClickTime = ms ? ms : 500;
  return TRUE;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* tme) {
  if (!tme) return FALSE;
  InputState& in = In();
  // A query fills the structure with the requests now open and changes none. If both kinds are
  // open, hwndTrack names the hover window.
  if (tme->dwFlags & TME_QUERY) {
    tme->dwFlags = 0;
    tme->hwndTrack = nullptr;
    if (in.trackLeave) {
      tme->dwFlags |= TME_LEAVE;
      tme->hwndTrack = in.trackLeave;
    }
    if (in.trackHover) {
      tme->dwFlags |= TME_HOVER;
      tme->hwndTrack = in.trackHover;
      tme->dwHoverTime = in.hoverTime;
    }
    return TRUE;
  }
  if (!Lookup(tme->hwndTrack)) return FALSE;
  if (tme->dwFlags & TME_CANCEL) {
    // A request is cancelled only for the window that made it, so one window cannot end another's.
    if ((tme->dwFlags & TME_LEAVE) && in.trackLeave == tme->hwndTrack) in.trackLeave = nullptr;
    if ((tme->dwFlags & TME_HOVER) && in.trackHover == tme->hwndTrack) in.trackHover = nullptr;
    return TRUE;
  }
  if (tme->dwFlags & TME_LEAVE) {
    // The pointer is already elsewhere, so no later move would notice it leaving; the message is
    // posted at once.
    if (in.mouseWnd != tme->hwndTrack) PostMessage(tme->hwndTrack, WM_MOUSELEAVE, 0, 0);
    else in.trackLeave = tme->hwndTrack;
  }
  if (tme->dwFlags & TME_HOVER) {
    in.trackHover = tme->hwndTrack;
    in.hoverTime = tme->dwHoverTime == HOVER_DEFAULT ? kDefaultHoverTime : tme->dwHoverTime;
    in.hoverDue = GetTickCount64() + in.hoverTime;
    const int hw = GetSystemMetrics(SM_CXDOUBLECLK) / 2;
    in.hoverRect = RECT{in.cursorPos.x - hw, in.cursorPos.y - hw, in.cursorPos.x + hw + 1, in.cursorPos.y + hw + 1};
    // Lets the message loop work out its wait again with the new hover time.
    WakeMainQueue();
  }
  return TRUE;
}

// ---------------------------------------------------------------- cursors

HCURSOR LoadCursor(HINSTANCE instance, const Char* name) {
  const auto id = reinterpret_cast<std::uintptr_t>(name);
  // Values below 0x10000 are numeric ids in the manner of MAKEINTRESOURCE; anything higher is a
  // pointer to a name. Only the numbered system cursors listed below are found, not those of a
  // module.
  if (instance || id >= 0x10000) return nullptr;
  switch (id) {
    case 32512: case 32513: case 32514: case 32515: case 32516: case 32642: case 32643: case 32644:
    case 32645: case 32646: case 32648: case 32649: case 32650: case 32651:
      return CursorFromId(static_cast<int>(id));
  }
  return nullptr;
}

HCURSOR CreateCursor(HINSTANCE, int xHotSpot, int yHotSpot, int width, int height, const void* andPlane,
                     const void* xorPlane) {
  if (width < 1 || height < 1 || width > kMaxCursorSide || height > kMaxCursorSide || !andPlane || !xorPlane)
    return nullptr;
  // The hot spot has to lie inside the image: with a width of 32, 0 to 31 are accepted.
  if (xHotSpot < 0 || yHotSpot < 0 || xHotSpot >= width || yHotSpot >= height) return nullptr;
  CursorImage image;
  image.width = width;
  image.height = height;
  image.hotX = xHotSpot;
  image.hotY = yHotSpot;
  // The caller has to supply this many bytes in both planes. They are copied, so its buffers may
  // go away afterwards.
  const std::size_t bytes = static_cast<std::size_t>(image.Stride()) * static_cast<std::size_t>(height);
  const auto* a = static_cast<const std::uint8_t*>(andPlane);
  const auto* x = static_cast<const std::uint8_t*>(xorPlane);
  image.andPlane.assign(a, a + bytes);
  image.xorPlane.assign(x, x + bytes);
  WinState& s = State();
  std::lock_guard<std::mutex> guard(s.cursorLock);
  // Refuses new cursors once the ids are used up, before the increment could overflow.
  if (s.nextCursorId == std::numeric_limits<int>::max()) return nullptr;
  const int id = s.nextCursorId++;
  s.cursors.emplace(id, std::move(image));
  return CursorFromId(id);
}

BOOL DestroyCursor(HCURSOR cursor) {
  const int id = CursorId(cursor);
  if (id == 0) return FALSE;
  // System cursors are not freed; the call succeeds for an id LoadCursor knows and changes
  // nothing.
  if (id < kFirstOwnCursorId) return LoadCursor(nullptr, MAKEINTRESOURCE(id)) ? TRUE : FALSE;
  WinState& s = State();
  {
    // Released before the code below, since FindCursorImage takes the same lock when an image is
    // looked up.
    std::lock_guard<std::mutex> guard(s.cursorLock);
    if (s.cursors.erase(id) == 0) return FALSE;
  }
  // The pointer does not keep showing a cursor that is gone.
  if (s.input.cursor == cursor) SetCursor(LoadCursor(nullptr, IDC_ARROW));
  if (HasBackend()) Backend().CursorDestroyed(id);
  return TRUE;
}

// Copies the image out under the lock, so the caller's copy stays valid if another thread destroys
// the cursor.
bool orv::detail::FindCursorImage(int id, CursorImage& image) {
  WinState& s = State();
  std::lock_guard<std::mutex> guard(s.cursorLock);
  const auto found = s.cursors.find(id);
  if (found == s.cursors.end()) return false;
  image = found->second;
  return true;
}

int CursorId(HCURSOR cursor) { return static_cast<int>(reinterpret_cast<std::uintptr_t>(cursor)); }

HCURSOR SetCursor(HCURSOR cursor) {
  InputState& in = In();
  const HCURSOR old = in.cursor;
  in.cursor = cursor;
  // The backend is called only for a real change, as a window may set the same cursor on each
  // mouse move.
  if (old != cursor) UpdateBackendCursor();
  return old;
}

HCURSOR GetCursor() { return In().cursor; }

BOOL GetCursorPos(POINT* pt) {
  if (!pt) return FALSE;
  *pt = In().cursorPos;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  RawInput r;
  r.kind = RawInput::MouseMove;
  r.pt = POINT{x, y};
  r.time = GetTickCount();
  // Set at once, so GetCursorPos answers the new place before the queued move is translated. The
  // move then goes through hit testing and tracking as one from the device does.
  In().cursorPos = r.pt;
  if (HasBackend()) Backend().SetCursorPos(r.pt);
  QueueRawInput(r);
  return TRUE;
}

int ShowCursor(BOOL show) {
  InputState& in = In();
  // A count, not a switch: from 0, two hides give -2, and one show gives -1, which is still
  // hidden.
  in.cursorShowCount += show ? 1 : -1;
  UpdateBackendCursor();
  return in.cursorShowCount;
}

// ---------------------------------------------------------------- caret

BOOL CreateCaret(HWND wnd, HGDIOBJ, int width, int height) {
  Wnd* w = Lookup(wnd);
  if (!w || w->queue != &CurrentQueue()) return FALSE;
  // There is one caret at a time. The old one is erased while its position and size are still
  // stored.
  DestroyCaret();
  InputState& in = In();
  in.caretWnd = wnd;
  in.caretW = width > 0 ? width : GetSystemMetrics(SM_CXBORDER);
  in.caretH = height > 0 ? height : GetSystemMetrics(SM_CYBORDER);
  in.caretPos = POINT{0, 0};
  // Starts hidden, so the first ShowCaret brings it to 0 and draws it.
  in.caretHide = 1;
  in.caretOn = false;
  in.caretPaintHidden = false;
  in.caretOwnBlink = 0;
  return TRUE;
}

BOOL DestroyCaret() {
  InputState& in = In();
  if (!in.caretWnd) return FALSE;
  // Erased before caretWnd is cleared, because DrawCaret finds the window through it.
  DrawCaret(false);
  in.caretWnd = nullptr;
  in.caretHide = 1;
  in.caretOwnBlink = 0;
  return TRUE;
}

BOOL SetCaretPos(int x, int y) {
  InputState& in = In();
  if (!in.caretWnd) return FALSE;
  const bool wasOn = in.caretOn;
  const POINT from = in.caretPos;
  in.caretPos = POINT{x, y};
  if (wasOn) {
    // Shown before and after: drawn away and drawn again through one
    // context, or not at all where it stays (an edit sets it on every key).
    if (from.x != x || from.y != y) {
      Wnd* w = Lookup(in.caretWnd);
      if (w && IsVisibleChain(w)) {
        if (HDC dc = GetDC(w->handle)) {
          PatBlt(dc, from.x, from.y, in.caretW, in.caretH, DSTINVERT);
          PatBlt(dc, x, y, in.caretW, in.caretH, DSTINVERT);
          ReleaseDC(w->handle, dc);
        }
      }
    }
  } else if (in.caretHide == 0) {
    // The caret was in the dark half of its blink; it is shown at the new place at once.
    DrawCaret(true);
  }
  // Starts the period afresh, so a caret that keeps moving stays visible instead of blinking off.
  if (in.caretHide == 0) in.caretDue = GetTickCount64() + CaretBlinkPeriod();
  return TRUE;
}

BOOL GetCaretPos(POINT* pt) {
  InputState& in = In();
  if (!pt || !in.caretWnd) return FALSE;
  *pt = in.caretPos;
  return TRUE;
}

BOOL ShowCaret(HWND wnd) {
  InputState& in = In();
  if (!in.caretWnd || (wnd && wnd != in.caretWnd)) return FALSE;
  // Hides nest: after two HideCaret calls on a visible caret, the second ShowCaret draws it. The
  // count does not go below 0, so extra calls store up nothing.
  if (in.caretHide > 0 && --in.caretHide == 0) {
    DrawCaret(true);
    in.caretDue = GetTickCount64() + CaretBlinkPeriod();
    WakeMainQueue();
  }
  return TRUE;
}

BOOL HideCaret(HWND wnd) {
  InputState& in = In();
  if (!in.caretWnd || (wnd && wnd != in.caretWnd)) return FALSE;
  // Counted even when the caret is already hidden, so each call needs its own ShowCaret.
  ++in.caretHide;
  DrawCaret(false);
  return TRUE;
}

BOOL SetCaretBlinkTime(UINT ms) {
  In().caretBlink = ms;
  return TRUE;
}

UINT GetCaretBlinkTime() { return In().caretBlink; }

BOOL SetCaretOwnBlinkTime(UINT ms) {
  InputState& in = In();
  // The period belongs to the present caret; CreateCaret and DestroyCaret set it back to 0.
  if (!in.caretWnd) return FALSE;
  in.caretOwnBlink = ms;
  if (in.caretHide == 0) in.caretDue = GetTickCount64() + CaretBlinkPeriod();
  return TRUE;
}

UINT GetCaretOwnBlinkTime() { return In().caretWnd ? In().caretOwnBlink : 0; }

// ---------------------------------------------------------------- keyboard state

short GetKeyState(int vk) {
  const BYTE k = In().keys[vk & 0xFF];
  // A key that is down gives a negative number: state 0x81, down and toggled, becomes 0xFF81, or
  // -127. A key that is up but toggled gives 1.
  return static_cast<short>(((k & 0x80) ? 0xFF80 : 0) | (k & 0x01));
}

short GetAsyncKeyState(int vk) {
  WinState& s = State();
  std::lock_guard<std::mutex> guard(s.rawLock);
  // Reports the key as the device last left it, even if the event still waits in the raw queue;
  // GetKeyState changes only once that event is translated.
  return static_cast<short>((s.input.asyncKeys[vk & 0xFF] & 0x80) ? 0x8000 : 0);
}

BOOL GetKeyboardState(BYTE* keyState) {
  if (!keyState) return FALSE;
  // The caller's buffer has to hold 256 bytes, one for each key code.
  std::copy_n(In().keys, 256, keyState);
  return TRUE;
}

BOOL SetKeyboardState(const BYTE* keyState) {
  if (!keyState) return FALSE;
  // Replaces the translated state alone; what GetAsyncKeyState answers stays as it was.
  std::copy_n(keyState, 256, In().keys);
  return TRUE;
}

UINT MapVirtualKey(UINT code, UINT mapType) {
  switch (mapType) {
    case 0:  // virtual key to scan code
      return ScanCode(static_cast<int>(code));
    case 1:  // scan code to virtual key
    case 3:
      // The lowest key code wins where several share a scan code, so 29 gives VK_CONTROL and not
      // its left or right form.
      for (int vk = 1; vk < 256; ++vk)
        if (ScanCode(vk) == code) return static_cast<UINT>(vk);
      return 0;
    case 2:  // virtual key to its unshifted character
      if (code >= 'A' && code <= 'Z') return code;
      if (code >= '0' && code <= '9') return code;
      if (code == VK_SPACE) return u' ';
      return 0;
  }
  return 0;
}

short VkKeyScan(Char ch) {
  static const int kKeys[] = {VK_SPACE, VK_OEM_1, VK_OEM_PLUS, VK_OEM_COMMA, VK_OEM_MINUS, VK_OEM_PERIOD,
                              VK_OEM_2, VK_OEM_3, VK_OEM_4, VK_OEM_5, VK_OEM_6, VK_OEM_7, VK_TAB, VK_RETURN,
                              VK_BACK, VK_ESCAPE};
  // Plain keys first, then with Shift, then Ctrl with a letter.
  for (int pass = 0; pass < 3; ++pass) {
    // Tries keys through KeyToChar until one yields the character, so the answer agrees with that
    // function's layout.
    auto gives = [&](int vk) {
      if (pass == 2) return vk >= 'A' && vk <= 'Z' && KeyToChar(vk, false, false, true, true) == ch;
      return KeyToChar(vk, pass == 1, false, false, true) == ch;
    };
    // The key code sits in the low byte and the modifiers in the high one: 0x100 for Shift, 0x200
    // for Ctrl. Where Shift with A gives the character, the answer is 0x141.
    const short state = static_cast<short>(pass == 0 ? 0 : pass == 1 ? 0x100 : 0x200);
    // The codes between '9' and 'A' are skipped.
    for (int vk = '0'; vk <= 'Z'; ++vk)
      if ((vk <= '9' || vk >= 'A') && gives(vk)) return static_cast<short>(vk | state);
    for (int vk : kKeys)
      if (gives(vk)) return static_cast<short>(vk | state);
  }
  return -1;
}

BOOL GetGestureInfo(HGESTUREINFO info, GESTUREINFO* out) {
  auto& g = Gestures();
  std::lock_guard<std::mutex> guard(g.lock);
  const auto found = g.open.find(reinterpret_cast<std::uintptr_t>(info));
  // Reading does not close the handle; the entry stays until CloseGestureInfoHandle or until newer
  // gestures push it out.
  if (found == g.open.end() || !out) return FALSE;
  *out = found->second;
  return TRUE;
}

BOOL CloseGestureInfoHandle(HGESTUREINFO info) {
  auto& g = Gestures();
  std::lock_guard<std::mutex> guard(g.lock);
  // Closing a handle a second time, or one already pushed out, answers FALSE.
  return g.open.erase(reinterpret_cast<std::uintptr_t>(info)) ? TRUE : FALSE;
}

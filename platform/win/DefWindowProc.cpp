// The default window procedure: what a window does with a message its own
// procedure passes on.
#include <algorithm>

#include "platform/gdi/Gdi.h"
#include "platform/win/DisplayBackend.h"
#include "platform/win/WindowInternal.h"

using namespace orv::detail;

namespace {

// Answers a message either by changing the window's own record or by turning it into further calls
// and messages. DefWindowProc finds the Wnd behind the handle and then picks a case by message.
// Several cases feed others: a system key posts WM_SYSCOMMAND, whose close command sends WM_CLOSE,
// which destroys the window, and a position change is split into WM_SIZE and WM_MOVE. Child
// windows offer cursor, activation, wheel and context menu messages to their parent.
constexpr UINT SWP_NOCLIENTSIZE = 0x0800;
constexpr UINT SWP_NOCLIENTMOVE = 0x1000;

HBRUSH ClassBrush(const Wnd* w) {
  HBRUSH b = w->cls->background;
  // A class without a brush gives 0 and stays null, so WM_ERASEBKGND reports nothing erased. A
  // stored 6 means system colour 5; values above COLOR_COUNT are taken as real brush handles.
  const auto v = reinterpret_cast<std::uintptr_t>(b);
  // (COLOR_xxx + 1) stands for the system colour's brush.
  if (v > 0 && v <= static_cast<std::uintptr_t>(COLOR_COUNT)) return GetSysColorBrush(static_cast<int>(v - 1));
  return b;
}

HCURSOR CursorForHit(LRESULT hit) {
  switch (hit) {
    case HTLEFT:
    case HTRIGHT: return LoadCursor(nullptr, IDC_SIZEWE);
    case HTTOP:
    case HTBOTTOM: return LoadCursor(nullptr, IDC_SIZENS);
    case HTTOPLEFT:
    case HTBOTTOMRIGHT: return LoadCursor(nullptr, IDC_SIZENWSE);
    case HTTOPRIGHT:
    case HTBOTTOMLEFT: return LoadCursor(nullptr, IDC_SIZENESW);
  }
  return LoadCursor(nullptr, IDC_ARROW);
}

}  // namespace

LRESULT DefWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Wnd* w = Lookup(wnd);
  // Every case below relies on this check and uses w without testing it again, except after a
  // message whose handler may have destroyed the window.
  if (!w) return 0;
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
      // A value below 0x10000 is a number in the pointer's place, not an address that can be read
      // as text.
      if (cs && cs->lpszName && reinterpret_cast<std::uintptr_t>(cs->lpszName) >= 0x10000) w->text = cs->lpszName;
      return TRUE;
    }
    case WM_NCCALCSIZE: {
      // The rectangle is rewritten in place: the window's bounds go in, the client area comes out.
      // wParam tells whether lParam points to the larger structure or to a bare RECT.
      if (wParam) {
        auto* p = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam);
        p->rgrc[0] = DefaultClientRect(w, p->rgrc[0]);
      } else if (lParam) {
        auto* r = reinterpret_cast<RECT*>(lParam);
        *r = DefaultClientRect(w, *r);
      }
      return 0;
    }
    case WM_IME_COMPOSITION:
      DefaultComposition(wnd, lParam);
      return 0;
    case WM_GESTURE:
      // The gesture handle belongs to whoever ends up with the message, so one that nobody handled
      // is closed here or it would leak.
      CloseGestureInfoHandle(reinterpret_cast<HGESTUREINFO>(lParam));
      return 0;
    case WM_NCHITTEST:
      return DefaultHitTest(w, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_NCPAINT:
      DefaultNcPaint(w, reinterpret_cast<HRGN>(wParam));
      return 0;
    case WM_NCACTIVATE:
      w->ncActive = wParam != 0;
      // WS_CAPTION is made of two style bits, so the comparison needs both; a plain & test would
      // also redraw windows that only have a border.
      if ((w->style & WS_CAPTION) == WS_CAPTION) RedrawWindow(wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
      return TRUE;
    case WM_SETTEXT: {
      const auto* text = reinterpret_cast<const Char*>(lParam);
      w->text = text ? String(text) : String();
      if (w->IsTopLevel() && HasBackend()) Backend().WindowTextChanged(wnd);
      if ((w->style & WS_CAPTION) == WS_CAPTION) RedrawWindow(wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<Char*>(lParam);
      const int size = static_cast<int>(wParam);
      if (!buffer || size <= 0) return 0;
      // One place is kept for the terminator: with a buffer of 4 and the text "Hello", n is min(5,
      // 3) = 3, buffer[3] becomes 0 and 3 is returned. A buffer of 1 receives just the terminator.
      const int n = std::min<int>(static_cast<int>(w->text.size()), size - 1);
      std::copy_n(w->text.data(), n, buffer);
      buffer[n] = 0;
      return n;
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->text.size());
    case WM_ERASEBKGND: {
      HBRUSH brush = ClassBrush(w);
      // The answer 0 tells the sender that the background is still to be erased.
      if (!brush || !wParam) return 0;
      RECT r{0, 0, w->client.Width(), w->client.Height()};
      FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The empty pair marks the update region as painted; without it the window would be sent
      // WM_PAINT again and again.
      BeginPaint(wnd, &ps);
      EndPaint(wnd, &ps);
      return 0;
    }
    case WM_CLOSE:
      DestroyWindow(wnd);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits may carry extra detail and must not take part in the comparison: 0xF012
      // becomes 0xF010, which is SC_MOVE.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          if (!(w->cls->style & CS_NOCLOSE)) SendMessage(wnd, WM_CLOSE, 0, 0);
          return 0;
        case SC_MINIMIZE: ShowWindow(wnd, SW_MINIMIZE); return 0;
        case SC_MAXIMIZE: ShowWindow(wnd, SW_MAXIMIZE); return 0;
        case SC_RESTORE: ShowWindow(wnd, SW_RESTORE); return 0;
        case SC_MOVE: StartMoveSize(w, HTCAPTION, State().input.cursorPos); return 0;
      }
      return 0;
    case WM_SETCURSOR: {
      if (w->IsChild() && w->parent) {
        if (SendMessage(w->parent->handle, WM_SETCURSOR, wParam, lParam)) return TRUE;
        // The parent's handler may have destroyed this window, and w would then dangle in the
        // lines below.
        if (!Lookup(wnd)) return TRUE;
      }
      // Hit codes are signed 16-bit values. HTERROR is -2 and arrives as 0xFFFE; without the cast
      // to short it would read as 65534 and never match.
      const LRESULT hit = static_cast<short>(LOWORD(static_cast<std::uintptr_t>(lParam)));
      if (hit == HTERROR) {
        // The high word names the mouse message behind the request, so a press beeps but a mere
        // move does not.
        const UINT mouseMsg = HIWORD(static_cast<std::uintptr_t>(lParam));
        if (mouseMsg == WM_LBUTTONDOWN || mouseMsg == WM_RBUTTONDOWN || mouseMsg == WM_MBUTTONDOWN)
          MessageBeep(0);
        return FALSE;
      }
      if (hit == HTCLIENT) {
        if (w->cls->cursor) {
          SetCursor(w->cls->cursor);
          return TRUE;
        }
        return FALSE;
      }
      SetCursor(CursorForHit(hit));
      return TRUE;
    }
    case WM_MOUSEACTIVATE: {
      if (w->IsChild() && w->parent) {
        // The parent decides first, and any answer but 0 is final. Otherwise the top-level
        // window's style counts, not the child's own.
        const LRESULT r = SendMessage(w->parent->handle, WM_MOUSEACTIVATE, wParam, lParam);
        if (r) return r;
      }
      Wnd* top = TopLevelOf(w);
      return (top->exStyle & WS_EX_NOACTIVATE) ? MA_NOACTIVATE : MA_ACTIVATE;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && !w->minimized) SetFocus(wnd);
      return 0;
    case WM_WINDOWPOSCHANGED: {
      const auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (!wp) return 0;
      if (!(wp->flags & SWP_NOCLIENTSIZE)) {
        // Minimized is tested first, so a window with both flags set reports SIZE_MINIMIZED.
        const WPARAM kind = w->minimized ? SIZE_MINIMIZED : w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
        SendMessage(wnd, WM_SIZE, kind, MAKELPARAM(w->client.Width(), w->client.Height()));
        // A WM_SIZE handler may destroy the window, so the handle is looked up again before
        // w->client is read for WM_MOVE.
        if (!Lookup(wnd)) return 0;
      }
      if (!(wp->flags & SWP_NOCLIENTMOVE)) SendMessage(wnd, WM_MOVE, 0, MAKELPARAM(w->client.left, w->client.top));
      return 0;
    }
    case WM_SETREDRAW:
      // Redrawing off hides the window from painting without hiding it; turning
      // it back on does not repaint (the caller invalidates).
      if (wParam) w->style |= WS_VISIBLE;
      else w->style &= ~WS_VISIBLE;
      return 0;
    case WM_CANCELMODE:
      if (State().input.moveSizeWnd == wnd) StartMoveSize(nullptr, 0, POINT{});
      // Capture held by another window is left alone.
      if (GetCapture() == wnd) ReleaseCapture();
      return 0;
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
      // Scroll bars come before the double-click test, so the second of two quick clicks on an
      // arrow counts as a press too.
      if (wParam == static_cast<WPARAM>(HTVSCROLL) || wParam == static_cast<WPARAM>(HTHSCROLL)) {
        PressScrollBar(w, wParam == static_cast<WPARAM>(HTVSCROLL) ? SB_VERT : SB_HORZ,
                       POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
      }
      if (msg == WM_NCLBUTTONDBLCLK) {
        if (wParam == HTCAPTION && w->IsTopLevel() && (w->style & WS_MAXIMIZEBOX))
          ShowWindow(wnd, w->maximized ? SW_RESTORE : SW_MAXIMIZE);
        return 0;
      }
      // The hit codes from HTLEFT to HTBOTTOMRIGHT are consecutive and cover the four edges and
      // four corners.
      if (wParam == HTCAPTION || (wParam >= static_cast<WPARAM>(HTLEFT) && wParam <= static_cast<WPARAM>(HTBOTTOMRIGHT)))
        StartMoveSize(w, static_cast<LRESULT>(wParam), POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case WM_SYSKEYDOWN:
      // The close is posted, not sent, so this key message is finished before the window goes.
      // Going through SC_CLOSE also keeps the CS_NOCLOSE test in force.
      if (wParam == VK_F4 && (lParam & KF_ALTDOWN_BIT))
        PostMessage(TopLevelOf(w)->handle, WM_SYSCOMMAND, SC_CLOSE, 0);
      // Shift+F10 opens the focused window's context menu at its own place
      // (-1, -1: chosen by the keyboard); F10 alone the window's menu.
      if (wParam == VK_F10 && GetKeyState(VK_SHIFT) < 0)
        SendMessage(wnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(wnd), MAKELPARAM(-1, -1));
      else if (wParam == VK_F10 && GetKeyState(VK_CONTROL) >= 0 && !(lParam & KF_ALTDOWN_BIT))
        SendMessage(TopLevelOf(w)->handle, WM_SYSCOMMAND, SC_KEYMENU, 0);
      return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      // The menu key opens the context menu as it comes up.
      if (wParam == VK_APPS) SendMessage(wnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(wnd), MAKELPARAM(-1, -1));
      return 0;
    case WM_SYSCHAR:
      // An Alt+letter no control answered: the window's menu of that hot key.
      if ((lParam & KF_ALTDOWN_BIT) && wParam > u' ')
        SendMessage(TopLevelOf(w)->handle, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam));
      return 0;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    case WM_CONTEXTMENU:
      // Each parent that passes the message on lands here again, so it climbs until a procedure
      // handles it or a top-level window answers 0.
      if (w->IsChild() && w->parent) return SendMessage(w->parent->handle, msg, wParam, lParam);
      return 0;
    case WM_QUERYENDSESSION:
    case WM_QUERYOPEN:
      return TRUE;
    case WM_GETDLGCODE:
    case WM_SHOWWINDOW:
    default:
      return 0;
  }
}

// The standard scroll bars of a window's frame: their state, their drawing
// and the mouse on them (arrows and page areas repeat while held, the thumb
// is dragged), reported to the window as WM_HSCROLL and WM_VSCROLL.
#include <algorithm>

#include "platform/gdi/Gdi.h"
#include "platform/rtl/Clock.h"
#include "platform/win/WindowInternal.h"

namespace orv::detail {
namespace {

// Held as an int in InputState::scrollPart while the button is down. kNone also covers a track
// that has no thumb.
enum Part { kNone, kLineBack, kPageBack, kThumb, kPageForward, kLineForward };

// A pressed arrow or page area repeats after this delay, then at this rate.
constexpr UINT kFirstRepeatMs = 400;
constexpr UINT kRepeatMs = 50;

DWORD StyleOf(int bar) { return bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL; }

// The bar in window coordinates: next to the client area.
RECT BarRect(const Wnd* w, int bar) {
  // Shifting the client rectangle by the window's origin gives window coordinates, the ones
  // ToWindow produces for the mouse.
  const RECT c = RectOffset(w->client, -w->window.left, -w->window.top);
  if (bar == SB_VERT) return RECT{c.right, c.top, c.right + GetSystemMetrics(SM_CXVSCROLL), c.bottom};
  return RECT{c.left, c.bottom, c.right, c.bottom + GetSystemMetrics(SM_CYHSCROLL)};
}

// The last position that still shows a full page: 0..99 with a page of 10 ends at 90. A page of 0
// or 1 leaves max itself, and the result never falls below min.
int MaxPos(const ScrollBarState& s) { return std::max(s.min, s.max - std::max(0, static_cast<int>(s.page) - 1)); }

// Worked out afresh for each use, so that drawing, hit testing and dragging agree on where the
// parts are.
struct Layout {
  RECT bar{};
  int arrow = 0;       // length of each arrow button
  int trackStart = 0;  // along the bar, relative to its start
  int trackLength = 0;
  int thumbStart = 0;  // relative to the bar's start
  int thumbLength = 0;  // 0: no thumb
};

Layout LayoutOf(const Wnd* w, int bar) {
  Layout l;
  l.bar = BarRect(w, bar);
  const int length = bar == SB_VERT ? l.bar.Height() : l.bar.Width();
  const int across = bar == SB_VERT ? l.bar.Width() : l.bar.Height();
  // Square arrows, unless the bar is too short for two of them: then they share its length and no
  // track is left.
  l.arrow = std::min(across, length / 2);
  l.trackStart = l.arrow;
  l.trackLength = std::max(0, length - 2 * l.arrow);
  const ScrollBarState& s = w->scroll[bar];
  const int range = s.max - s.min + 1;
  const int minThumb = GetSystemMetrics(bar == SB_VERT ? SM_CYVTHUMB : SM_CXHTHUMB);
  // The thumb is to the track as the page is to the range: a track of 200, a range of 100 and a
  // page of 10 give 20. The product is taken in 64 bits because large ranges would overflow an
  // int.
  int thumb = s.page ? static_cast<int>(static_cast<long long>(l.trackLength) * s.page / std::max(1, range)) : minThumb;
  thumb = std::max(thumb, std::min(minThumb, l.trackLength));
  // With nothing to scroll, or no room for the thumb to move, thumbLength stays 0; the arrows keep
  // their places.
  if (range <= 1 || (s.page && static_cast<int>(s.page) >= range) || thumb >= l.trackLength) return l;
  // During a drag the thumb follows the mouse, even if the window has not yet taken over the new
  // position.
  const int pos = s.tracking ? s.trackPos : s.pos;
  const int span = MaxPos(s) - s.min;
  const int room = l.trackLength - thumb;
  l.thumbLength = thumb;
  // With an arrow of 16, a track of 200 and a thumb of 20, the room is 180; position 45 of a span
  // of 90 puts the thumb at 16 + 90 = 106.
  l.thumbStart = l.trackStart + (span > 0 ? static_cast<int>(static_cast<long long>(room) * (pos - s.min) / span) : 0);
  return l;
}

// Distance of a window point along the bar from the bar's start.
int Along(const Layout& l, int bar, POINT windowPt) {
  return bar == SB_VERT ? windowPt.y - l.bar.top : windowPt.x - l.bar.left;
}

Part PartAt(const Wnd* w, int bar, POINT windowPt) {
  const Layout l = LayoutOf(w, bar);
  if (!RectContains(l.bar, windowPt)) return kNone;
  const int a = Along(l, bar, windowPt);
  if (a < l.trackStart) return kLineBack;
  if (a >= l.trackStart + l.trackLength) return kLineForward;
  if (!l.thumbLength) return kNone;
  if (a < l.thumbStart) return kPageBack;
  if (a >= l.thumbStart + l.thumbLength) return kPageForward;
  return kThumb;
}

// The message is sent, not posted: the window's handler runs before this returns and may destroy
// the window, so callers look the handle up again before using its Wnd. The position shares wParam
// with the code and has 16 bits there.
void Notify(HWND wnd, int bar, WORD code, int pos = 0) {
  SendMessage(wnd, bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos), 0);
}

// The horizontal bar uses the same values, as SB_LINELEFT equals SB_LINEUP and so on. The default
// stands for kLineForward; the thumb is handled before this is called.
WORD CodeOf(int part) {
  switch (part) {
    case kLineBack: return SB_LINEUP;
    case kPageBack: return SB_PAGEUP;
    case kPageForward: return SB_PAGEDOWN;
    default: return SB_LINEDOWN;
  }
}

POINT ToWindow(const Wnd* w, POINT screenPt) {
  const RECT wr = WindowRectScreen(w);
  return POINT{screenPt.x - wr.left, screenPt.y - wr.top};
}

void RedrawFrame(HWND wnd) { RedrawWindow(wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN); }

// Null for an unknown window and for SB_CTL or SB_BOTH, so a non-null result also means that `bar`
// is a valid index into `scroll`.
Wnd* BarOwner(HWND wnd, int bar) {
  Wnd* w = Lookup(wnd);
  return (w && (bar == SB_HORZ || bar == SB_VERT)) ? w : nullptr;
}

}  // namespace

void DrawScrollBars(Wnd* w, HDC dc) {
  for (int bar : {SB_VERT, SB_HORZ}) {
    if (!(w->style & StyleOf(bar))) continue;
    const Layout l = LayoutOf(w, bar);
    FillRect(dc, &l.bar, GetSysColorBrush(COLOR_SCROLLBAR));
    RECT back = l.bar, forward = l.bar;
    if (bar == SB_VERT) {
      back.bottom = back.top + l.arrow;
      forward.top = forward.bottom - l.arrow;
    } else {
      back.right = back.left + l.arrow;
      forward.left = forward.right - l.arrow;
    }
    DrawFrameControl(dc, &back, DFC_SCROLL, bar == SB_VERT ? DFCS_SCROLLUP : DFCS_SCROLLLEFT);
    DrawFrameControl(dc, &forward, DFC_SCROLL, bar == SB_VERT ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT);
    if (l.thumbLength) {
      RECT thumb = l.bar;
      if (bar == SB_VERT) {
        thumb.top = l.bar.top + l.thumbStart;
        thumb.bottom = thumb.top + l.thumbLength;
      } else {
        thumb.left = l.bar.left + l.thumbStart;
        thumb.right = thumb.left + l.thumbLength;
      }
      FillRect(dc, &thumb, GetSysColorBrush(COLOR_BTNFACE));
      DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT);
    }
  }
  // Each bar runs only along the client area, so the square where the two meet belongs to neither
  // and is filled here.
  if ((w->style & WS_VSCROLL) && (w->style & WS_HSCROLL)) {
    const RECT v = BarRect(w, SB_VERT);
    const RECT h = BarRect(w, SB_HORZ);
    RECT corner{v.left, h.top, v.right, h.bottom};
    FillRect(dc, &corner, GetSysColorBrush(COLOR_BTNFACE));
  }
}

void PressScrollBar(Wnd* w, int bar, POINT screenPt) {
  InputState& in = State().input;
  const POINT p = ToWindow(w, screenPt);
  const int part = PartAt(w, bar, p);
  if (part == kNone) return;
  const HWND h = w->handle;
  in.scrollWnd = h;
  in.scrollBar = bar;
  in.scrollPart = part;
  // Capture keeps the moves and the release coming to this window after the mouse has left the
  // bar.
  SetCapture(h);
  if (part == kThumb) {
    const Layout l = LayoutOf(w, bar);
    // Where in the thumb it was gripped: a press at 110 on a thumb starting at 106 gives 4. The
    // layout is taken before tracking starts, so it rests on the current position.
    in.scrollGrip = Along(l, bar, p) - l.thumbStart;
    ScrollBarState& s = w->scroll[bar];
    s.tracking = true;
    s.trackPos = s.pos;
    return;
  }
  // The first step comes at once, and the delay counts from the handler's return. `w` is not used
  // after this call.
  Notify(h, bar, CodeOf(part));
  in.scrollRepeatDue = GetTickCount64() + kFirstRepeatMs;
}

// True means the bar has used up the input. Without a press in progress everything passes through.
bool TrackScrollBar(const RawInput& r) {
  InputState& in = State().input;
  if (!in.scrollWnd) return false;
  Wnd* w = Lookup(in.scrollWnd);
  if (!w) {
    in.scrollWnd = nullptr;
    return false;
  }
  const HWND h = in.scrollWnd;
  const int bar = in.scrollBar;
  ScrollBarState& s = w->scroll[bar];
  if (r.kind == RawInput::ButtonUp && r.button == 0) {
    // The press is over before any handler runs, so input handled from inside one no longer
    // reaches the bar.
    in.scrollWnd = nullptr;
    if (in.scrollPart == kThumb) {
      // From here the thumb is drawn at s.pos again: it stays where it was dropped only if the
      // window sets that position.
      s.tracking = false;
      Notify(h, bar, SB_THUMBPOSITION, s.trackPos);
    }
    if (Lookup(h)) Notify(h, bar, SB_ENDSCROLL);
    // A handler may have given the capture to another window, which then keeps it.
    if (GetCapture() == h) ReleaseCapture();
    if (Lookup(h)) RedrawFrame(h);
    return true;
  }
  if (r.kind == RawInput::MouseMove && in.scrollPart == kThumb) {
    const Layout l = LayoutOf(w, bar);
    const int room = l.trackLength - l.thumbLength;
    // How far the thumb's start is into its room. Continuing the numbers above, the mouse at 156
    // with a grip of 4 gives 156 - 4 - 16 = 136, and position 136 * 90 / 180 = 68.
    const int at = std::clamp(Along(l, bar, ToWindow(w, r.pt)) - in.scrollGrip - l.trackStart, 0, std::max(0, room));
    const int pos = s.min + (room > 0 ? static_cast<int>(static_cast<long long>(at) * (MaxPos(s) - s.min) / room) : 0);
    if (pos != s.trackPos) {
      // Stored before the message, so a handler asking GetScrollInfo for SIF_TRACKPOS reads the
      // new position in full.
      s.trackPos = pos;
      Notify(h, bar, SB_THUMBTRACK, pos);
      if (Lookup(h)) RedrawFrame(h);
    }
  }
  // Keyboard input still gets through while the button is held.
  return r.kind != RawInput::KeyDown && r.kind != RawInput::KeyUp && r.kind != RawInput::CharIn;
}

// Returns the tick at which it next has work, or UINT64_MAX when nothing is to repeat.
std::uint64_t RepeatScrollBar(std::uint64_t now) {
  InputState& in = State().input;
  if (!in.scrollWnd || in.scrollPart == kThumb) return UINT64_MAX;
  Wnd* w = Lookup(in.scrollWnd);
  if (!w) {
    in.scrollWnd = nullptr;
    return UINT64_MAX;
  }
  if (now < in.scrollRepeatDue) return in.scrollRepeatDue;
  // Repeats only while the mouse stays on the part that was pressed.
  if (PartAt(w, in.scrollBar, ToWindow(w, in.cursorPos)) == in.scrollPart)
    Notify(in.scrollWnd, in.scrollBar, CodeOf(in.scrollPart));
  // Counted from now, not from the missed time, so a late call brings one step and no burst. It
  // also moves on while the mouse is off the part, and repeating resumes when it returns.
  in.scrollRepeatDue = now + kRepeatMs;
  return in.scrollRepeatDue;
}

}  // namespace orv::detail

using namespace orv::detail;

// Range, page and position are applied in this order because each is limited by those before it.
// Fields outside fMask keep their values, but the position is clamped every time: cutting 0..99 to
// 0..49 with a page of 10 moves 80 to 40. Returns the resulting position.
int SetScrollInfo(HWND wnd, int bar, const SCROLLINFO* si, BOOL redraw) {
  Wnd* w = BarOwner(wnd, bar);
  if (!w || !si) return 0;
  ScrollBarState& s = w->scroll[bar];
  if (si->fMask & SIF_RANGE) {
    s.min = si->nMin;
    // A reversed range shrinks to the single position nMin.
    s.max = std::max(si->nMin, si->nMax);
  }
  if (si->fMask & SIF_PAGE) s.page = std::min<UINT>(si->nPage, static_cast<UINT>(s.max - s.min + 1));
  if (si->fMask & SIF_POS) s.pos = si->nPos;
  s.pos = std::clamp(s.pos, s.min, MaxPos(s));
  if (redraw && (w->style & StyleOf(bar))) RedrawFrame(wnd);
  return s.pos;
}

BOOL GetScrollInfo(HWND wnd, int bar, SCROLLINFO* si) {
  Wnd* w = BarOwner(wnd, bar);
  if (!w || !si) return FALSE;
  const ScrollBarState& s = w->scroll[bar];
  if (si->fMask & SIF_RANGE) {
    si->nMin = s.min;
    si->nMax = s.max;
  }
  if (si->fMask & SIF_PAGE) si->nPage = s.page;
  if (si->fMask & SIF_POS) si->nPos = s.pos;
  // Outside a drag the tracking position is simply the current one.
  if (si->fMask & SIF_TRACKPOS) si->nTrackPos = s.tracking ? s.trackPos : s.pos;
  return TRUE;
}

// Returns the position from before the call, unlike SetScrollInfo.
int SetScrollPos(HWND wnd, int bar, int pos, BOOL redraw) {
  Wnd* w = BarOwner(wnd, bar);
  if (!w) return 0;
  const int old = w->scroll[bar].pos;
  SCROLLINFO si;
  si.fMask = SIF_POS;
  si.nPos = pos;
  SetScrollInfo(wnd, bar, &si, redraw);
  return old;
}

int GetScrollPos(HWND wnd, int bar) {
  Wnd* w = BarOwner(wnd, bar);
  return w ? w->scroll[bar].pos : 0;
}

BOOL SetScrollRange(HWND wnd, int bar, int minPos, int maxPos, BOOL redraw) {
  if (!BarOwner(wnd, bar)) return FALSE;
  SCROLLINFO si;
  si.fMask = SIF_RANGE;
  si.nMin = minPos;
  si.nMax = maxPos;
  SetScrollInfo(wnd, bar, &si, redraw);
  return TRUE;
}

BOOL GetScrollRange(HWND wnd, int bar, int* minPos, int* maxPos) {
  Wnd* w = BarOwner(wnd, bar);
  if (!w) return FALSE;
  if (minPos) *minPos = w->scroll[bar].min;
  if (maxPos) *maxPos = w->scroll[bar].max;
  return TRUE;
}

BOOL ShowScrollBar(HWND wnd, int bar, BOOL show) {
  Wnd* w = Lookup(wnd);
  // SB_BOTH is accepted here, which is why BarOwner is not used.
  if (!w || bar < SB_HORZ || bar > SB_BOTH || bar == SB_CTL) return FALSE;
  DWORD bits = bar == SB_BOTH ? (WS_HSCROLL | WS_VSCROLL) : StyleOf(bar);
  const DWORD style = show ? (w->style | bits) : (w->style & ~bits);
  if (style == w->style) return TRUE;
  w->style = style;
  // Nothing moves or changes size; SWP_FRAMECHANGED has the frame worked out again, so that the
  // client area makes room for the bar or takes it back.
  SetWindowPos(wnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return TRUE;
}

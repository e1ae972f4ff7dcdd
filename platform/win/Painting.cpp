// Painting: update regions and WM_PAINT, the contexts that draw a window
// into its top-level window's surface (clipped to what of the window shows),
// the default non-client area, scrolling, and handing surfaces to the display.
#include <algorithm>
#include <cstring>

#include "platform/gdi/DeferredSurface.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/SurfaceClip.h"
#include "platform/win/DisplayBackend.h"
#include "platform/win/WindowInternal.h"

namespace orv::detail {

// ---------------------------------------------------------------- rectangles

bool RectContains(const RECT& r, POINT pt) {
  // The right and bottom edges lie outside, so two rectangles that share an edge never both
  // contain the same point.
  return pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom;
}

namespace {
// Appends a minus b (up to four rectangles) to out.
void SubtractInto(const RECT& a, const RECT& b, std::vector<RECT>& out) {
  // The top and bottom pieces take the full width of a, and the left and right ones only the
  // height of the overlap, so the pieces never overlap. With a = {0,0,10,10} and b = {2,3,5,6} the
  // result is {0,0,10,3}, {0,6,10,10}, {0,3,2,6} and {5,3,10,6}. When b covers a, nothing is
  // appended.
  const RECT i = RectIntersect(a, b);
  if (RectEmpty(i)) {
    out.push_back(a);
    return;
  }
  if (a.top < i.top) out.push_back(RECT{a.left, a.top, a.right, i.top});
  if (i.bottom < a.bottom) out.push_back(RECT{a.left, i.bottom, a.right, a.bottom});
  if (a.left < i.left) out.push_back(RECT{a.left, i.top, i.left, i.bottom});
  if (i.right < a.right) out.push_back(RECT{i.right, i.top, a.right, i.bottom});
}
}  // namespace

// Keeps the list free of overlaps: the new rectangle is cut by each one already held, and only
// what is left of it is appended. The rectangles held before are not changed.
void RectRegion::Add(const RECT& r) {
  if (RectEmpty(r)) return;
  if (FRects.empty()) {
    FRects.push_back(r);
    return;
  }
  std::vector<RECT> pieces{r};
  for (const RECT& e : FRects) {
    std::vector<RECT> next;
    for (const RECT& p : pieces) SubtractInto(p, e, next);
    pieces.swap(next);
    // The rectangles held already cover r entirely, so there is nothing to append.
    if (pieces.empty()) return;
  }
  FRects.insert(FRects.end(), pieces.begin(), pieces.end());
}

void RectRegion::Add(const RectRegion& r) {
  for (const RECT& x : r.FRects) Add(x);
}

void RectRegion::Subtract(const RECT& r) {
  if (RectEmpty(r)) return;
  // Most windows taken away (siblings, children) lie elsewhere: the
  // rectangles then stay as they are, without a new list.
  if (std::none_of(FRects.begin(), FRects.end(), [&r](const RECT& e) { return !RectEmpty(RectIntersect(e, r)); }))
    return;
  std::vector<RECT> next;
  next.reserve(FRects.size() + 3);  // a rectangle cut in the middle leaves four
  for (const RECT& e : FRects) SubtractInto(e, r, next);
  FRects.swap(next);
}

void RectRegion::Subtract(const RectRegion& r) {
  for (const RECT& x : r.FRects) Subtract(x);
}

// Takes all holes away in one pass. Each rectangle is split into horizontal bands at the tops and
// bottoms of the holes over it, and each band is then swept from left to right. {0,0,10,10} with
// the hole {2,2,4,4} gives the bands 0-2, 2-4 and 4-10; the middle one leaves {0,2,2,4} and
// {4,2,10,4}, the others their full width.
void RectRegion::SubtractAll(const std::vector<RECT>& holes) {
  std::vector<RECT> out;
  std::vector<RECT> cut;     // the holes over the rectangle being cut
  std::vector<int> edges;    // their tops and bottoms: where the bands change
  std::vector<RECT> spans;   // the holes over one band, left to right
  for (const RECT& e : FRects) {
    cut.clear();
    for (const RECT& h : holes) {
      const RECT i = RectIntersect(e, h);
      if (!RectEmpty(i)) cut.push_back(i);
    }
    if (cut.empty()) {
      out.push_back(e);
      continue;
    }
    edges.assign({static_cast<int>(e.top), static_cast<int>(e.bottom)});
    for (const RECT& c : cut) {
      edges.push_back(c.top);
      edges.push_back(c.bottom);
    }
    // Holes may share edges with each other or with the rectangle; without removing duplicates
    // there would be bands of zero height.
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::size_t prevBand = out.size();  // the last band written for `e`
    for (std::size_t k = 0; k + 1 < edges.size(); ++k) {
      const int top = edges[k], bottom = edges[k + 1];
      spans.clear();
      // Every hole's top and bottom is a band edge, so a hole either spans the whole band or
      // misses it; no hole ends inside one.
      for (const RECT& c : cut)
        if (c.top <= top && c.bottom >= bottom) spans.push_back(c);
      std::sort(spans.begin(), spans.end(), [](const RECT& a, const RECT& b) { return a.left < b.left; });
      const std::size_t band = out.size();
      int x = e.left;
      for (const RECT& c : spans) {
        if (c.left > x) out.push_back(RECT{x, top, c.left, bottom});
        // Holes may overlap or lie inside one another, so x only moves right: after spans 2-8 and
        // 3-5 it stays at 8.
        x = std::max<int>(x, c.right);
      }
      if (x < e.right) out.push_back(RECT{x, top, e.right, bottom});
      // A band with the columns of the one just above grows that one instead.
      if (!JoinBandAbove(out, prevBand, band) && out.size() > band) prevBand = band;
    }
  }
  FRects.swap(out);
}

void RectRegion::Intersect(const RECT& r) {
  // In place: each piece is cut on its own, and no more come of it.
  std::size_t kept = 0;
  // The write index never passes the read index, and i is computed before the slot is overwritten,
  // so no piece is lost before it is read.
  for (const RECT& e : FRects) {
    const RECT i = RectIntersect(e, r);
    if (!RectEmpty(i)) FRects[kept++] = i;
  }
  FRects.resize(kept);
}

void RectRegion::Intersect(const RectRegion& r) {
  // A single rectangle is the simple case, which needs no second list.
  if (r.FRects.size() == 1) {
    Intersect(r.FRects.front());
    return;
  }
  // Intersects every pair. As long as neither list overlaps within itself, the results do not
  // overlap either. An empty r leaves this region empty.
  std::vector<RECT> next;
  for (const RECT& a : FRects)
    for (const RECT& b : r.FRects) {
      const RECT i = RectIntersect(a, b);
      if (!RectEmpty(i)) next.push_back(i);
    }
  FRects.swap(next);
}

void RectRegion::Offset(int dx, int dy) {
  for (RECT& r : FRects) r = RectOffset(r, dx, dy);
}

RECT RectRegion::Bounds() const {
  // An empty region gives the zero rectangle; the code below needs a first element to start from.
  if (FRects.empty()) return RECT{};
  RECT b = FRects.front();
  for (const RECT& r : FRects) {
    b.left = std::min(b.left, r.left);
    b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.right);
    b.bottom = std::max(b.bottom, r.bottom);
  }
  return b;
}

bool RectRegion::Contains(POINT pt) const {
  for (const RECT& r : FRects)
    if (RectContains(r, pt)) return true;
  return false;
}

// The caller owns the returned region and must delete it. An empty list still gives a region
// object, only an empty one.
HRGN RectRegion::ToHrgn() const {
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  for (const RECT& r : FRects) {
    HRGN part = CreateRectRgnIndirect(&r);
    CombineRgn(rgn, rgn, part, RGN_OR);
    DeleteObject(part);
  }
  return rgn;
}

RectRegion RectRegion::FromHrgn(HRGN rgn) {
  RectRegion out;
  if (!rgn) return out;
  // The first call only asks for the count, the second fills the buffer. A null or empty region
  // ends up as an empty list.
  const int n = GetRegionRects(rgn, nullptr, 0);
  if (n <= 0) return out;
  std::vector<RECT> rects(static_cast<std::size_t>(n));
  const int got = GetRegionRects(rgn, rects.data(), n);
  // The rectangles are taken as they come, without the overlap check of Add. The double bound
  // keeps the loop inside the buffer whatever count the second call returns.
  for (int i = 0; i < got && i < n; ++i) out.FRects.push_back(rects[static_cast<std::size_t>(i)]);
  return out;
}

// ---------------------------------------------------------------- surfaces

namespace {

// The size of a top-level window's pixels: its whole window.
SIZE SurfaceSize(const Wnd* top) {
  // Clamped at zero, so a window rectangle turned inside out cannot ask for a negative size.
  return SIZE{std::max<LONG>(0, top->window.Width()), std::max<LONG>(0, top->window.Height())};
}

}  // namespace

// Makes the surface match the window's current size and does nothing when it already does. Callers
// that draw go through here first, because a resize elsewhere leaves the old surface in place
// until then.
void EnsureSurface(Wnd* top) {
  const SIZE size = SurfaceSize(top);
  const int w = size.cx;
  const int h = size.cy;
  if (top->surface && top->surface->width == w && top->surface->height == h) return;
  auto fresh = std::make_unique<TSurface>(w, h, 0xFFFFFFFFu);
  // Keeps the part common to both sizes, at four bytes a pixel: going from 100x50 to 80x60 copies
  // 80 columns of 50 rows, and the ten new rows keep the fill value.
  if (top->surface) {
    const int cw = std::min(w, top->surface->width);
    const int ch = std::min(h, top->surface->height);
    for (int y = 0; y < ch; ++y) std::memcpy(fresh->Row(y), top->surface->Row(y), static_cast<std::size_t>(cw) * 4);
  }
  // The old surface must live until the loop below is done, since contexts may still point at it;
  // it is freed when the function returns.
  const std::unique_ptr<TSurface> old = std::move(top->surface);
  top->surface = std::move(fresh);
  // Contexts taken before go on drawing into the window, now into its new pixels.
  if (old)
    for (const auto& [dc, of] : State().windowDCs) RetargetSurfaceDC(dc, old.get(), top->surface.get());
}

// Hands over the surfaces of this queue's top-level windows that were marked dirty, mostly by
// ReleaseWindowDC. Windows of other queues are left for their own queue.
void PresentDirtySurfaces(ThreadQueue& q) {
  if (!StateReady() || !HasBackend()) return;
  for (Wnd* w : State().desktop->children) {
    if (w->queue != &q || !w->surfaceDirty || !w->surface) continue;
    // Cleared before the call, and also for a window that is not shown, whose pixels are not
    // handed over here.
    w->surfaceDirty = false;
    if (w->wasVisible) Backend().Present(w->handle, *w->surface);
  }
}

namespace {

// The pixels of the top-level window a context was taken on, made when the
// context first draws or reads; none when the window is gone meanwhile.
TSurface* SurfaceOfTopLevel(void* handle) {
  // Works from the handle rather than a pointer, because the window may be destroyed between
  // taking the context and its first drawing.
  Wnd* w = Lookup(static_cast<HWND>(handle));
  if (!w) return nullptr;
  Wnd* top = TopLevelOf(w);
  EnsureSurface(top);
  return top->surface.get();
}

}  // namespace

// Builds the context for a window or its client area on the surface of its top-level window.
// limitScreen is in screen coordinates and may be null; excludeLimit takes it away instead of
// keeping only what is inside it. The result is entered in windowDCs and must be given back
// through ReleaseWindowDC, which is also what marks the surface dirty.
HDC MakeWindowDC(Wnd* w, bool client, bool clipChildren, bool clipSiblings, const RectRegion* limitScreen,
                 bool excludeLimit, bool surfaceWhenDrawn) {
  Wnd* top = TopLevelOf(w);
  HDC dc = nullptr;
  if (surfaceWhenDrawn && !top->surface) {
    // A window not painted yet: a context taken to measure text (as controls
    // do while a form is shown) makes no pixels for it.
    const SIZE size = SurfaceSize(top);
    dc = CreateDeferredSurfaceDC(size.cx, size.cy, SurfaceOfTopLevel, top->handle);
  } else {
    EnsureSurface(top);
    dc = CreateSurfaceDC(top->surface.get());
  }
  if (!dc) return nullptr;
  const POINT so = SurfaceOrigin(top);
  const RECT area = client ? ClientRectScreen(w) : WindowRectScreen(w);
  // Makes (0,0) of the context the corner of the window or client area. With the surface origin at
  // (100,100) on the screen and the client area at (110,130), the viewport origin becomes (10,30).
  SetViewportOrgEx(dc, area.left - so.x, area.top - so.y, nullptr);
  RectRegion vis = VisibleRegion(w, client, clipChildren, clipSiblings);
  if (limitScreen) {
    // The visible region is in surface coordinates, so a copy of the limit is shifted to match;
    // the caller's own region stays in screen coordinates.
    RectRegion limit = *limitScreen;
    limit.Offset(-so.x, -so.y);
    if (excludeLimit) vis.Subtract(limit);
    else vis.Intersect(limit);
  }
  SetDCBaseClipRects(dc, vis.Rects().data(), static_cast<int>(vis.Rects().size()));
  State().windowDCs[dc] = w->handle;
  return dc;
}

namespace {

// Three separate reasons to paint: an invalid client area, a paint asked for without one, and a
// frame to redraw.
bool NeedsPaint(const Wnd* w) { return !w->update.Empty() || w->internalPaint || w->ncPaint; }

Wnd* FindInTree(Wnd* w) {
  // A hidden or minimized window rules out its whole subtree, even if its children have pending
  // updates.
  if (!(w->style & WS_VISIBLE) || w->minimized) return nullptr;
  // The parent comes before its children, and the children are tried from the last in the list to
  // the first, the same order PaintSubtree uses.
  if (NeedsPaint(w)) return w;
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
    if (Wnd* found = FindInTree(*it)) return found;
  return nullptr;
}

// The screen's pixels, made when a screen context first draws or reads.
TSurface* ScreenSurface(void*) {
  // Sized on each use, so a change of the display's resolution is picked up the next time the
  // surface is asked for.
  WinState& s = State();
  const SIZE size = Backend().ScreenSize();
  if (s.screen.width != size.cx || s.screen.height != size.cy) s.screen.Resize(size.cx, size.cy, 0xFF000000u);
  return &s.screen;
}

// Most screen contexts only measure text or read the resolution: they get the
// screen's surface only once something draws on them.
HDC ScreenDC() {
  WinState& s = State();
  const SIZE size = Backend().ScreenSize();
  HDC dc = CreateDeferredSurfaceDC(size.cx, size.cy, ScreenSurface);
  // Registered with no window: ReleaseDC accepts it like any other context, and WindowFromDC
  // returns null for it.
  s.windowDCs[dc] = nullptr;
  return dc;
}

void ReleaseWindowDC(HDC dc) {
  WinState& s = State();
  auto it = s.windowDCs.find(dc);
  // Contexts not handed out here, or already released, are ignored, so a second release does not
  // delete twice.
  if (it == s.windowDCs.end()) return;
  // Marks the surface whether or not anything was drawn, as the context does not report it. The
  // window is looked up again because it may have been destroyed while the context was out.
  if (Wnd* w = Lookup(it->second)) TopLevelOf(w)->surfaceDirty = true;
  s.windowDCs.erase(it);
  DeleteDC(dc);
}

RECT WholeClient(const Wnd* w) { return RECT{0, 0, w->client.Width(), w->client.Height()}; }

}  // namespace

// The entries stay in windowDCs, so the holder of such a context can still release it in the
// normal way afterwards.
void DetachWindowDCs(HWND wnd) {
  for (const auto& [dc, of] : State().windowDCs)
    if (of == wnd) DetachSurfaceDC(dc);
}

// Returns one window at a time; the caller asks again after that one has painted. Only top-level
// windows of the given queue are searched.
Wnd* FindWindowToPaint(ThreadQueue& q) {
  if (!StateReady()) return nullptr;
  for (Wnd* top : State().desktop->children) {
    if (top->queue != &q) continue;
    if (Wnd* w = FindInTree(top)) return w;
  }
  return nullptr;
}

// ---------------------------------------------------------------- invalidation

void InvalidateRegion(Wnd* w, const RectRegion& clientRgn, UINT flags) {
  // clientRgn is in w's own client coordinates and is converted again for each child on the way
  // down. A window that does not show collects no update, and neither does its subtree.
  if (!IsVisibleChain(w)) return;
  if (flags & RDW_INVALIDATE) {
    RectRegion r = clientRgn;
    r.Intersect(WholeClient(w));
    // The erase flag is set only together with some invalid area, while the frame and internal
    // paint flags below do not depend on the region.
    if (!r.Empty()) {
      w->update.Add(r);
      if (flags & RDW_ERASE) w->erase = true;
    }
    if (flags & RDW_FRAME) w->ncPaint = true;
    if (flags & RDW_INTERNALPAINT) w->internalPaint = true;
  }
  if (flags & RDW_VALIDATE) {
    w->update.Subtract(clientRgn);
    // With no area left there is nothing to erase, so a leftover flag must not survive the
    // validation.
    if (w->update.Empty() || (flags & RDW_NOERASE)) w->erase = false;
    if (flags & RDW_NOFRAME) w->ncPaint = false;
    if (flags & RDW_NOINTERNALPAINT) w->internalPaint = false;
  }
  // RDW_ALLCHILDREN wins over everything else. With neither flag given, the style decides: a
  // parent that clips its children leaves them out, as its drawing does not touch them.
  const bool children =
      (flags & RDW_ALLCHILDREN) || (!(flags & RDW_NOCHILDREN) && !(w->style & WS_CLIPCHILDREN));
  if (!children) return;
  for (Wnd* c : w->children) {
    if (!(c->style & WS_VISIBLE)) continue;
    // A child's window and client rectangles are in the parent's client coordinates, so they can
    // be intersected with the region directly.
    RectRegion part = clientRgn;
    part.Intersect(c->window);
    if (part.Empty()) continue;
    if ((flags & RDW_INVALIDATE) && !(c->window == c->client)) {
      // The part over the child's window but outside its client area lies on its frame, which the
      // child's update region cannot hold; ncPaint records it instead.
      RectRegion frame = part;
      frame.Subtract(c->client);
      if (!frame.Empty()) c->ncPaint = true;
    }
    // Shifts into the child's client coordinates. A child with window {20,20,120,60} and client
    // {21,21,119,59} under the region {0,0,50,50} gets {-1,-1,29,29}, which the recursive call
    // clips to {0,0,29,29}.
    part.Offset(-c->client.left, -c->client.top);
    InvalidateRegion(c, part, flags);
  }
}

void InvalidateAll(Wnd* w, bool erase, bool frame) {
  if (!IsVisibleChain(w)) return;
  // Replaces the update region instead of adding to it, since the whole client area covers
  // whatever was pending. Unlike InvalidateRegion, the visible children are included even when the
  // parent clips them.
  w->update = RectRegion(WholeClient(w));
  if (erase) w->erase = true;
  if (frame && !(w->window == w->client)) w->ncPaint = true;
  for (Wnd* c : w->children)
    if (c->style & WS_VISIBLE) InvalidateAll(c, erase, frame);
}

void PaintSubtree(Wnd* w, bool includeChildren) {
  // Painting runs window procedures, which may destroy any window. So the handle is kept and
  // looked up again before w is used after the message.
  const HWND h = w->handle;
  if (!IsVisibleChain(w)) return;
  if (NeedsPaint(w)) SendMessage(h, WM_PAINT, 0, 0);
  if (!includeChildren || !Lookup(h)) return;
  // The children's handles are copied first, because painting one child may remove or reorder
  // others in the list.
  std::vector<HWND> kids;
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) kids.push_back((*it)->handle);
  for (HWND k : kids)
    if (Wnd* c = Lookup(k)) PaintSubtree(c, true);
}

// ---------------------------------------------------------------- the default non-client area

RECT DefaultClientRect(const Wnd* w, const RECT& windowRect) {
  // Takes the parts off from the outside in: frame, caption, edges, scroll bars. DefaultNcPaint
  // draws in this order and DefaultHitTest assumes it, so a change here must be made in all three.
  RECT r = windowRect;
  auto inset = [&r](int d) {
    r.left += d;
    r.top += d;
    r.right -= d;
    r.bottom -= d;
  };
  if (w->style & WS_THICKFRAME) inset(GetSystemMetrics(SM_CXFRAME));
  else if ((w->style & WS_DLGFRAME) || (w->exStyle & WS_EX_DLGMODALFRAME)) inset(GetSystemMetrics(SM_CXDLGFRAME));
  else if (w->style & WS_BORDER) inset(GetSystemMetrics(SM_CXBORDER));
  // WS_CAPTION is made of the bits of WS_BORDER and WS_DLGFRAME, so all its bits must be tested; a
  // plain non-zero test would give every bordered window a caption.
  if ((w->style & WS_CAPTION) == WS_CAPTION)
    r.top += GetSystemMetrics((w->exStyle & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
  if (w->exStyle & WS_EX_CLIENTEDGE) inset(GetSystemMetrics(SM_CXEDGE));
  if (w->exStyle & WS_EX_STATICEDGE) inset(GetSystemMetrics(SM_CXBORDER));
  if (w->style & WS_VSCROLL) r.right -= GetSystemMetrics(SM_CXVSCROLL);
  if (w->style & WS_HSCROLL) r.bottom -= GetSystemMetrics(SM_CYHSCROLL);
  // A window smaller than its own frame gets an empty client area instead of one with negative
  // size.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

namespace {
// The order of the tests must match DefaultClientRect: a window with both WS_THICKFRAME and
// WS_BORDER has the sizing frame only.
int FrameWidth(const Wnd* w) {
  if (w->style & WS_THICKFRAME) return GetSystemMetrics(SM_CXFRAME);
  if ((w->style & WS_DLGFRAME) || (w->exStyle & WS_EX_DLGMODALFRAME)) return GetSystemMetrics(SM_CXDLGFRAME);
  if (w->style & WS_BORDER) return GetSystemMetrics(SM_CXBORDER);
  return 0;
}
int CaptionHeight(const Wnd* w) {
  if ((w->style & WS_CAPTION) != WS_CAPTION) return 0;
  return GetSystemMetrics((w->exStyle & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
}
}  // namespace

LRESULT DefaultHitTest(Wnd* w, POINT pt) {
  // pt and both rectangles are in screen coordinates. The client area is tested first, so
  // everything below deals with points on the non-client area.
  const RECT wr = WindowRectScreen(w);
  if (!RectContains(wr, pt)) return HTNOWHERE;
  const RECT cr = ClientRectScreen(w);
  if (RectContains(cr, pt)) return HTCLIENT;
  const int frame = FrameWidth(w);
  const int caption = CaptionHeight(w);
  if (w->style & WS_THICKFRAME) {
    // Corners reach further along the edges than the frame is thick, which makes them easier to
    // grab. With a frame of 4 and a corner of 20, a point 2 in from the left and 10 down is
    // HTTOPLEFT, while one 40 down on a tall window is HTLEFT.
    const int corner = GetSystemMetrics(SM_CYCAPTION);
    const bool left = pt.x < wr.left + frame;
    const bool right = pt.x >= wr.right - frame;
    const bool top = pt.y < wr.top + frame;
    const bool bottom = pt.y >= wr.bottom - frame;
    const bool nearLeft = pt.x < wr.left + corner;
    const bool nearRight = pt.x >= wr.right - corner;
    const bool nearTop = pt.y < wr.top + corner;
    const bool nearBottom = pt.y >= wr.bottom - corner;
    // The corners must be tested before the plain edges, as a point in a corner also satisfies an
    // edge test.
    if ((top && nearLeft) || (left && nearTop)) return HTTOPLEFT;
    if ((top && nearRight) || (right && nearTop)) return HTTOPRIGHT;
    if ((bottom && nearLeft) || (left && nearBottom)) return HTBOTTOMLEFT;
    if ((bottom && nearRight) || (right && nearBottom)) return HTBOTTOMRIGHT;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
    if (top) return HTTOP;
    if (bottom) return HTBOTTOM;
  }
  if (caption && pt.y >= wr.top + frame && pt.y < wr.top + frame + caption) return HTCAPTION;
  // The scroll bars lie just outside the client rectangle, where DefaultClientRect took their
  // space away, so they are measured from its right and bottom edges.
  if ((w->style & WS_VSCROLL) && pt.x >= cr.right && pt.x < cr.right + GetSystemMetrics(SM_CXVSCROLL) &&
      pt.y >= cr.top && pt.y < cr.bottom)
    return HTVSCROLL;
  if ((w->style & WS_HSCROLL) && pt.y >= cr.bottom && pt.y < cr.bottom + GetSystemMetrics(SM_CYHSCROLL) &&
      pt.x >= cr.left && pt.x < cr.right)
    return HTHSCROLL;
  // The rest: frames that cannot be sized, the inner edges, and the square between two scroll
  // bars.
  return HTBORDER;
}

void DefaultNcPaint(Wnd* w, HRGN updateScreen) {
  // Equal rectangles mean there is no non-client area to draw.
  if (w->window == w->client || !IsVisibleChain(w)) return;
  RectRegion limit;
  // The value 1 in place of a region handle means the whole frame, as BeginPaint sends it with
  // WM_NCPAINT; it must not be read as a real region.
  const bool whole = !updateScreen || updateScreen == reinterpret_cast<HRGN>(1);
  if (!whole) limit = RectRegion::FromHrgn(updateScreen);
  HDC dc = MakeWindowDC(w, false, false, (w->style & WS_CLIPSIBLINGS) != 0, whole ? nullptr : &limit, false);
  if (!dc) return;
  const RECT wr = WindowRectScreen(w);
  const RECT cr = ClientRectScreen(w);
  // The context covers the whole window, with (0,0) at its corner. Cutting out the client area
  // keeps the frame drawing from going over it, and the children with it.
  ExcludeClipRect(dc, cr.left - wr.left, cr.top - wr.top, cr.right - wr.left, cr.bottom - wr.top);
  RECT r{0, 0, wr.Width(), wr.Height()};
  const int frame = FrameWidth(w);
  if (w->style & (WS_THICKFRAME | WS_DLGFRAME) || (w->exStyle & WS_EX_DLGMODALFRAME)) {
    RECT edge = r;
    DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT | BF_ADJUST);
    // BF_ADJUST has shrunk edge by what DrawEdge drew; the rest of the frame is filled with rings
    // one pixel wide. If the frame is 4 and the edge took 2, two rings follow.
    const int rest = frame - (edge.left - r.left);
    for (int i = 0; i < rest; ++i) {
      FrameRect(dc, &edge, GetSysColorBrush(COLOR_BTNFACE));
      edge.left++;
      edge.top++;
      edge.right--;
      edge.bottom--;
    }
    r = edge;
  } else if (w->style & WS_BORDER) {
    FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    r.left++;
    r.top++;
    r.right--;
    r.bottom--;
  }
  const int caption = CaptionHeight(w);
  if (caption) {
    // The last row of the caption is left for the separating line below, so bar and line together
    // are exactly caption rows high.
    RECT bar{r.left, r.top, r.right, r.top + caption - 1};
    const bool active = w->ncActive;
    FillRect(dc, &bar, GetSysColorBrush(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
    RECT line{r.left, r.top + caption - 1, r.right, r.top + caption};
    FillRect(dc, &line, GetSysColorBrush(COLOR_BTNFACE));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    RECT text = bar;
    text.left += 4;
    DrawText(dc, w->text.c_str(), static_cast<int>(w->text.size()), &text,
             DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    SelectObject(dc, old);
    r.top += caption;
  }
  // r has been narrowed past the frame and caption by now, so the edges land directly around the
  // client area and scroll bars.
  if (w->exStyle & WS_EX_CLIENTEDGE) DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  if (w->exStyle & WS_EX_STATICEDGE) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  DrawScrollBars(w, dc);
  ReleaseWindowDC(dc);
}

}  // namespace orv::detail

using namespace orv::detail;

// ---------------------------------------------------------------- the painting calls

HDC BeginPaint(HWND wnd, PAINTSTRUCT* ps) {
  Wnd* w = Lookup(wnd);
  if (!w || !ps) return nullptr;
  CaretBeforePaint(w);
  // The frame goes first, and its flag is cleared before the message, so a new request made while
  // it is handled is kept. The handler may destroy the window, hence the new lookup.
  if (w->ncPaint) {
    w->ncPaint = false;
    SendMessage(wnd, WM_NCPAINT, 1, 0);
    if (!Lookup(wnd)) return nullptr;
  }
  // The update region is taken and cleared before the window draws. Whatever gets invalidated
  // during painting therefore starts a new update and brings another WM_PAINT instead of being
  // lost.
  RectRegion update = w->update;
  w->update.Clear();
  w->internalPaint = false;
  const bool erase = w->erase;
  w->erase = false;
  RectRegion limit = update;
  const POINT o = ClientOrigin(w);
  // The update is in client coordinates, but MakeWindowDC expects its limit in screen coordinates.
  // rcPaint below uses the unshifted region.
  limit.Offset(o.x, o.y);
  HDC dc = MakeWindowDC(w, true, (w->style & WS_CLIPCHILDREN) != 0, (w->style & WS_CLIPSIBLINGS) != 0, &limit, false);
  *ps = PAINTSTRUCT{};
  ps->hdc = dc;
  ps->rcPaint = update.Bounds();
  ps->fErase = TRUE;
  // A non-zero answer means the background was erased, so fErase becomes FALSE; on zero the
  // painting code is told to erase itself.
  if (erase && dc) ps->fErase = SendMessage(wnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  return dc;
}

BOOL EndPaint(HWND wnd, const PAINTSTRUCT* ps) {
  // Releasing the context marks the surface dirty, which is what gets the painting to the display.
  // It is done even if the window was destroyed meanwhile.
  if (ps && ps->hdc) ReleaseWindowDC(ps->hdc);
  if (Wnd* w = Lookup(wnd)) CaretAfterPaint(w);
  return TRUE;
}

BOOL InvalidateRect(HWND wnd, const RECT* rect, BOOL erase) {
  const UINT flags = RDW_INVALIDATE | (erase ? RDW_ERASE : 0);
  // Without a window, every top-level window is redrawn with its frame and all its children, and
  // rect is not used.
  if (!wnd) {
    for (Wnd* top : State().desktop->children) InvalidateRegion(top, RectRegion(WholeClient(top)), flags | RDW_FRAME | RDW_ALLCHILDREN);
    return TRUE;
  }
  Wnd* w = Lookup(wnd);
  if (!w) return FALSE;
  InvalidateRegion(w, RectRegion(rect ? *rect : WholeClient(w)), flags);
  return TRUE;
}

BOOL InvalidateRgn(HWND wnd, HRGN rgn, BOOL erase) {
  Wnd* w = Lookup(wnd);
  if (!w) return FALSE;
  InvalidateRegion(w, rgn ? RectRegion::FromHrgn(rgn) : RectRegion(WholeClient(w)),
                   RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
  return TRUE;
}

BOOL ValidateRect(HWND wnd, const RECT* rect) {
  Wnd* w = Lookup(wnd);
  if (!w) return FALSE;
  // Only this window is validated; updates pending in its children stay.
  InvalidateRegion(w, RectRegion(rect ? *rect : WholeClient(w)), RDW_VALIDATE | RDW_NOCHILDREN);
  // Validating everything also drops a paint requested without an area; otherwise NeedsPaint would
  // still hold for the window.
  if (!rect) w->internalPaint = false;
  return TRUE;
}

BOOL ValidateRgn(HWND wnd, HRGN rgn) {
  Wnd* w = Lookup(wnd);
  if (!w) return FALSE;
  InvalidateRegion(w, rgn ? RectRegion::FromHrgn(rgn) : RectRegion(WholeClient(w)), RDW_VALIDATE | RDW_NOCHILDREN);
  return TRUE;
}

namespace {
void EraseNow(Wnd* w) {
  // Sends the erase ahead of the paint. The update region stays, so WM_PAINT still follows, but
  // the flag is cleared so that BeginPaint does not erase a second time.
  if (!w->erase || w->update.Empty()) return;
  w->erase = false;
  RectRegion limit = w->update;
  const POINT o = ClientOrigin(w);
  limit.Offset(o.x, o.y);
  HDC dc = MakeWindowDC(w, true, (w->style & WS_CLIPCHILDREN) != 0, (w->style & WS_CLIPSIBLINGS) != 0, &limit, false);
  if (!dc) return;
  SendMessage(w->handle, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  ReleaseWindowDC(dc);
}
}  // namespace

BOOL GetUpdateRect(HWND wnd, RECT* rect, BOOL erase) {
  Wnd* w = Lookup(wnd);
  if (!w) return FALSE;
  if (erase) EraseNow(w);
  if (rect) *rect = w->update.Bounds();
  return w->update.Empty() ? FALSE : TRUE;
}

// Copies the update region into the caller's region, which must already exist, and returns its
// type as CombineRgn reports it.
int GetUpdateRgn(HWND wnd, HRGN rgn, BOOL erase) {
  Wnd* w = Lookup(wnd);
  if (!w || !rgn) return ERROR;
  if (erase) EraseNow(w);
  HRGN copy = w->update.ToHrgn();
  const int type = CombineRgn(rgn, copy, nullptr, RGN_COPY);
  DeleteObject(copy);
  return type;
}

BOOL UpdateWindow(HWND wnd) {
  Wnd* w = Lookup(wnd);
  if (!w) return FALSE;
  // Paints this window at once by a direct WM_PAINT, if it has something pending; its children are
  // left out.
  PaintSubtree(w, false);
  return TRUE;
}

BOOL RedrawWindow(HWND wnd, const RECT* rect, HRGN rgn, UINT flags) {
  std::vector<Wnd*> targets;
  if (!wnd) {
    targets = State().desktop->children;
  } else {
    Wnd* w = Lookup(wnd);
    if (!w) return FALSE;
    targets.push_back(w);
  }
  for (Wnd* w : targets) {
    const HWND h = w->handle;
    // A region takes precedence over a rectangle. It is built anew for each target, as without
    // either it is that window's own client area.
    RectRegion region = rgn ? RectRegion::FromHrgn(rgn) : RectRegion(rect ? *rect : WholeClient(w));
    if (flags & (RDW_INVALIDATE | RDW_VALIDATE)) InvalidateRegion(w, region, flags);
    // Both flags take the same way: the pending windows get their WM_PAINT before this call
    // returns, with the children unless RDW_NOCHILDREN is set.
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) {
      if (Wnd* again = Lookup(h)) PaintSubtree(again, !(flags & RDW_NOCHILDREN));
    }
  }
  return TRUE;
}

HDC GetDC(HWND wnd) {
  if (!wnd) return ScreenDC();
  Wnd* w = Lookup(wnd);
  if (!w) return nullptr;
  // The desktop window has no surface of its own here; it gets the same context as a null handle.
  if (w == State().desktop) return ScreenDC();
  return MakeWindowDC(w, true, (w->style & WS_CLIPCHILDREN) != 0, (w->style & WS_CLIPSIBLINGS) != 0, nullptr, false,
                      true);
}

HDC GetWindowDC(HWND wnd) {
  if (!wnd) return ScreenDC();
  Wnd* w = Lookup(wnd);
  if (!w) return nullptr;
  if (w == State().desktop) return ScreenDC();
  return MakeWindowDC(w, false, false, (w->style & WS_CLIPSIBLINGS) != 0, nullptr, false, true);
}

HDC GetDCEx(HWND wnd, HRGN clip, DWORD flags) {
  if (!wnd) return ScreenDC();
  Wnd* w = Lookup(wnd);
  if (!w) return nullptr;
  if (w == State().desktop) return ScreenDC();
  RectRegion limit;
  // A region counts only when a flag says how to use it, and the value 1 is not a real handle. If
  // both flags are set, excluding wins.
  const bool useLimit = clip && (flags & (DCX_INTERSECTRGN | DCX_EXCLUDERGN)) && clip != reinterpret_cast<HRGN>(1);
  if (useLimit) limit = RectRegion::FromHrgn(clip);
  // The flags can add clipping but not take away what the window's style asks for.
  const bool clipChildren = (flags & DCX_CLIPCHILDREN) || (w->style & WS_CLIPCHILDREN);
  const bool clipSiblings = (flags & DCX_CLIPSIBLINGS) || (w->style & WS_CLIPSIBLINGS);
  return MakeWindowDC(w, !(flags & DCX_WINDOW), clipChildren, clipSiblings, useLimit ? &limit : nullptr,
                      (flags & DCX_EXCLUDERGN) != 0, true);
}

int ReleaseDC(HWND, HDC dc) {
  // The window argument is ignored; the context alone identifies the entry. Returns 0 for a
  // context not in the table, such as one released before.
  if (!dc || !State().windowDCs.count(dc)) return 0;
  ReleaseWindowDC(dc);
  return 1;
}

HWND WindowFromDC(HDC dc) {
  auto& m = State().windowDCs;
  auto it = m.find(dc);
  return it == m.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------- scrolling

namespace {
// Moves the pixels of `rects` (surface coordinates, destinations) from dx, dy away.
void MovePixels(TSurface& s, const RectRegion& dest, int dx, int dy) {
  // Each rectangle goes through its own buffer, as its source may overlap it. The source of a
  // target row y is row y - dy: with dy = -10, row 0 is read from row 10. The caller must make
  // sure that these source pixels lie within the surface.
  for (const RECT& d : dest.Rects()) {
    const int w = d.Width();
    std::vector<std::uint32_t> buf(static_cast<std::size_t>(w) * d.Height());
    for (int y = d.top; y < d.bottom; ++y)
      std::memcpy(buf.data() + static_cast<std::size_t>(y - d.top) * w, s.Row(y - dy) + (d.left - dx),
                  static_cast<std::size_t>(w) * 4);
    for (int y = d.top; y < d.bottom; ++y)
      std::memcpy(s.Row(y) + d.left, buf.data() + static_cast<std::size_t>(y - d.top) * w,
                  static_cast<std::size_t>(w) * 4);
  }
}
int RegionType(const RectRegion& r) {
  if (r.Empty()) return NULLREGION;
  return r.Rects().size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}
}  // namespace

int ScrollWindowEx(HWND wnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update, RECT* updateRect,
                   UINT flags) {
  Wnd* w = Lookup(wnd);
  if (!w) return ERROR;
  RECT area = scroll ? *scroll : WholeClient(w);
  if (clip) area = RectIntersect(area, *clip);
  RectRegion invalid;
  if (IsVisibleChain(w) && !RectEmpty(area)) {
    CaretBeforePaint(w);
    Wnd* top = TopLevelOf(w);
    EnsureSurface(top);
    const POINT so = SurfaceOrigin(top);
    const POINT co = ClientOrigin(w);
    // The offset from client to surface coordinates; the regions below are in surface coordinates
    // until invalid is shifted back.
    const int ox = co.x - so.x;
    const int oy = co.y - so.y;
    RectRegion vis = VisibleRegion(w, true, (w->style & WS_CLIPCHILDREN) != 0, (w->style & WS_CLIPSIBLINGS) != 0);
    RectRegion dest = vis;
    dest.Intersect(RectOffset(area, ox, oy));
    // Where the visible pixels of the area land after the move. Only targets inside both this and
    // dest have a visible source to copy from; everything else in dest has to be repainted.
    // Scrolling a fully visible {0,0,100,50} by dy = -10 moves pixels into {0,0,100,40} and leaves
    // {0,40,100,50} invalid.
    RectRegion source = dest;
    source.Offset(dx, dy);
    RectRegion movable = dest;
    movable.Intersect(source);
    RectRegion visShifted = vis;
    visShifted.Offset(dx, dy);
    movable.Intersect(visShifted);
    MovePixels(*top->surface, movable, dx, dy);
    top->surfaceDirty = true;
    invalid = dest;
    invalid.Subtract(movable);
    invalid.Offset(-ox, -oy);
    // A pending update inside the area moves with the pixels.
    RectRegion pending = w->update;
    // An update at {0,20,100,30} scrolled by dy = -10 becomes {0,10,100,20}. The second cut to the
    // area drops what has moved out of it.
    pending.Intersect(area);
    if (!pending.Empty()) {
      w->update.Subtract(area);
      pending.Offset(dx, dy);
      pending.Intersect(area);
      w->update.Add(pending);
    }
    CaretAfterPaint(w);
  }
  if (flags & SW_SCROLLCHILDREN) {
    // Handles are collected first, because moving a child can run code that changes the list or
    // destroys windows.
    std::vector<HWND> kids;
    for (Wnd* c : w->children)
      if (!scroll || !RectEmpty(RectIntersect(c->window, *scroll))) kids.push_back(c->handle);
    for (HWND k : kids)
      if (Wnd* c = Lookup(k))
        SetWindowPos(k, nullptr, c->window.left + dx, c->window.top + dy, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // Moving the children may have destroyed the window itself, so it is checked before w is used
  // again.
  if (!Lookup(wnd)) return ERROR;
  // The window is invalidated only on request, while the caller's region and rectangle below are
  // filled in either way.
  if (flags & SW_INVALIDATE) InvalidateRegion(w, invalid, RDW_INVALIDATE | ((flags & SW_ERASE) ? RDW_ERASE : 0));
  if (update) {
    HRGN r = invalid.ToHrgn();
    CombineRgn(update, r, nullptr, RGN_COPY);
    DeleteObject(r);
  }
  if (updateRect) *updateRect = invalid.Bounds();
  return RegionType(invalid);
}

// Without a scroll rectangle the whole client area moves, and the child windows move with it.
BOOL ScrollWindow(HWND wnd, int dx, int dy, const RECT* scroll, const RECT* clip) {
  return ScrollWindowEx(wnd, dx, dy, scroll, clip, nullptr, nullptr,
                        SW_INVALIDATE | SW_ERASE | (scroll ? 0 : SW_SCROLLCHILDREN)) != ERROR
             ? TRUE
             : FALSE;
}

BOOL ScrollDC(HDC dc, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update, RECT* updateRect) {
  if (!dc) return FALSE;
  RECT area{};
  // Without a rectangle, the clip box stands for everything that can be drawn on.
  if (scroll) area = *scroll;
  else GetClipBox(dc, &area);
  if (clip) area = RectIntersect(area, *clip);
  if (RectEmpty(area)) {
    if (updateRect) *updateRect = RECT{};
    return TRUE;
  }
  // Through a copy, so that overlapping source and target do not smear.
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bmp = CreateCompatibleBitmap(dc, area.Width(), area.Height());
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, area.Width(), area.Height(), dc, area.left, area.top, SRCCOPY);
  SaveDC(dc);
  // Keeps the moved pixels within the area, since the target rectangle reaches beyond it by dx,
  // dy. The caller's own clipping comes back with RestoreDC.
  IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
  BitBlt(dc, area.left + dx, area.top + dy, area.Width(), area.Height(), mem, 0, 0, SRCCOPY);
  RestoreDC(dc, -1);
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  // What the shifted area no longer covers: {0,0,100,50} moved by dy = -10 leaves {0,40,100,50}
  // for the caller to redraw. Nothing is invalidated here, as the call knows only the context.
  RectRegion uncovered(area);
  uncovered.Subtract(RectOffset(area, dx, dy));
  if (update) {
    HRGN r = uncovered.ToHrgn();
    CombineRgn(update, r, nullptr, RGN_COPY);
    DeleteObject(r);
  }
  if (updateRect) *updateRect = uncovered.Bounds();
  return TRUE;
}

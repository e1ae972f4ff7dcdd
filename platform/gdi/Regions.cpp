// Regions: sets of pixels kept as banded rectangle lists (pixman regions),
// their construction from rectangles, ellipses and polygons, the region
// calls, and the painting of regions.
#include <algorithm>
#include <cmath>

#include "platform/gdi/GdiInternal.h"

namespace orv::detail {

Region::Region(const RECT& rc) {
  // Set releases r_ before it rebuilds it, so r_ must already hold a valid region when Set is
  // called.
  pixman_region32_init(&r_);
  Set(rc);
}

void Region::Set(const RECT& rc) {
  pixman_region32_fini(&r_);
  // The corners may come in any order: RECT{10, 0, 2, 5} gives the columns 2 to 9 and the rows 0
  // to 4.
  const int l = std::min(rc.left, rc.right), r = std::max(rc.left, rc.right);
  const int t = std::min(rc.top, rc.bottom), b = std::max(rc.top, rc.bottom);
  // A box without width or height becomes the empty region, for which Kind answers NULLREGION.
  if (l == r || t == b)
    pixman_region32_init(&r_);
  else
    pixman_region32_init_rect(&r_, l, t, static_cast<unsigned>(r - l), static_cast<unsigned>(b - t));
}

// Unlike Set, this drops inverted or empty rectangles instead of swapping their corners. The
// others may overlap and come in any order, since pixman sorts and merges them into bands.
Region Region::FromRects(const std::vector<RECT>& rects) {
  std::vector<pixman_box32_t> boxes;
  boxes.reserve(rects.size());
  for (const RECT& r : rects)
    if (r.left < r.right && r.top < r.bottom) boxes.push_back(pixman_box32_t{r.left, r.top, r.right, r.bottom});
  Region out;
  // The default-constructed region is released first because the next call initialises r_ afresh
  // without looking at what it held.
  pixman_region32_fini(&out.r_);
  pixman_region32_init_rects(&out.r_, boxes.data(), static_cast<int>(boxes.size()));
  return out;
}

// Rows alike and one under the other become one rectangle: a box is then one
// rectangle for the region code instead of one for each of its rows.
void AppendRowRect(std::vector<RECT>& rects, const RECT& r) {
  if (!rects.empty()) {
    RECT& last = rects.back();
    // Only the last rectangle is compared, so {0,0,5,1} followed by {0,1,5,2} becomes {0,0,5,2},
    // but rows with two pieces each never join up here. A caller with such rows has to gather each
    // side in its own list.
    if (last.left == r.left && last.right == r.right && last.bottom == r.top) {
      last.bottom = r.bottom;
      return;
    }
  }
  rects.push_back(r);
}

Region Region::FromSpans(const std::vector<Span>& spans) {
  std::vector<RECT> rects;
  rects.reserve(spans.size());
  for (const Span& s : spans) AppendRowRect(rects, RECT{s.x0, s.y, s.x1, s.y + 1});
  return FromRects(rects);
}

void Region::Xor(const Region& o) {
  // Both differences are taken from copies, because *this and o must keep their old pixels until
  // both are done. This also lets a region be combined with itself, which leaves it empty.
  Region a(*this), b(o);
  a.Subtract(o);
  b.Subtract(*this);
  a.Unite(b);
  *this = a;
}

RECT Region::Box() const {
  if (Empty()) return RECT{};
  const pixman_box32_t* b = pixman_region32_extents(const_cast<pixman_region32_t*>(&r_));
  return RECT{b->x1, b->y1, b->x2, b->y2};
}

std::vector<RECT> Region::Rects() const {
  int n = 0;
  // The boxes belong to the region and are copied out, so the result outlives later changes to it.
  // They run from top to bottom, and from left to right within a band.
  const pixman_box32_t* b = pixman_region32_rectangles(const_cast<pixman_region32_t*>(&r_), &n);
  std::vector<RECT> out;
  out.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out.push_back(RECT{b[i].x1, b[i].y1, b[i].x2, b[i].y2});
  return out;
}

bool Region::Contains(int x, int y) const {
  return pixman_region32_contains_point(const_cast<pixman_region32_t*>(&r_), x, y, nullptr);
}

bool Region::Overlaps(const RECT& rc) const {
  pixman_box32_t box{std::min(rc.left, rc.right), std::min(rc.top, rc.bottom), std::max(rc.left, rc.right),
                     std::max(rc.top, rc.bottom)};
  // A partial overlap counts as well as full containment; only a rectangle wholly outside gives
  // false.
  return pixman_region32_contains_rectangle(const_cast<pixman_region32_t*>(&r_), &box) != PIXMAN_REGION_OUT;
}

bool Region::Equals(const Region& o) const {
  return pixman_region32_equal(const_cast<pixman_region32_t*>(&r_), const_cast<pixman_region32_t*>(&o.r_));
}

int Region::Kind() const {
  if (Empty()) return NULLREGION;
  // The count is of banded rectangles, so an L-shaped region is complex although it is one
  // connected piece.
  return Count() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// ---- geometry --------------------------------------------------------------------------
std::vector<Region::Span> PolygonSpans(const std::vector<std::vector<POINT>>& polys, int fillMode, int yLo, int yHi) {
  struct Edge {
    double x0, y0, x1, y1;
    int dir;
  };
  std::vector<Edge> edges;
  int minY = 0, maxY = 0;
  bool any = false;
  for (const auto& poly : polys) {
    const std::size_t n = poly.size();
    if (n < 2) continue;
    for (std::size_t i = 0; i < n; ++i) {
      const POINT a = poly[i], b = poly[(i + 1) % n];
      if (!any) {
        minY = maxY = a.y;
        any = true;
      }
      minY = std::min({minY, a.y, b.y});
      maxY = std::max({maxY, a.y, b.y});
      // A horizontal edge never crosses a row's centre line, and it would divide by zero in the
      // crossing formula below. Its ends have already been counted in minY and maxY.
      if (a.y == b.y) continue;
      edges.push_back(Edge{double(a.x), double(a.y), double(b.x), double(b.y), a.y < b.y ? 1 : -1});
    }
  }
  std::vector<Region::Span> spans;
  if (edges.empty()) return spans;
  struct Cross {
    double x;
    int dir;
  };
  std::vector<Cross> xs;
  // Rows outside [yLo, yHi) are never visited, so a huge polygon costs only the rows the caller
  // asks for.
  for (int y = std::max(minY, yLo); y < std::min(maxY, yHi); ++y) {
    // Rows are sampled at their centres. Vertices have whole coordinates, so a sample never hits
    // one, and two edges that meet at a vertex are not both counted there by accident.
    const double yc = y + 0.5;
    xs.clear();
    for (const Edge& e : edges) {
      const double lo = std::min(e.y0, e.y1), hi = std::max(e.y0, e.y1);
      if (yc < lo || yc >= hi) continue;
      // For an edge from (0,0) to (10,4), row 1 is sampled at 1.5 and crosses at 0 + 1.5 * 10 / 4
      // = 3.75.
      xs.push_back(Cross{e.x0 + (yc - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0), e.dir});
    }
    std::sort(xs.begin(), xs.end(), [](const Cross& a, const Cross& b) { return a.x < b.x; });
    int winding = 0;
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
      // WINDING adds the edge directions and fills where the sum is not zero; the other mode
      // counts crossings and fills where the count is odd.
      winding += fillMode == WINDING ? xs[i].dir : 1;
      const bool inside = fillMode == WINDING ? winding != 0 : (winding & 1) != 0;
      if (!inside) continue;
      // A pixel belongs to the span if its centre lies in [left crossing, right crossing).
      // Crossings at 3.75 and 8.5 give x0 = 4 and x1 = 8, so pixel 8, whose centre is exactly 8.5,
      // is left to the neighbouring shape.
      const int x0 = static_cast<int>(std::ceil(xs[i].x - 0.5));
      const int x1 = static_cast<int>(std::ceil(xs[i + 1].x - 0.5));
      if (x1 > x0) {
        // Spans of one row that touch or overlap are joined: [2,5) followed by [5,9) becomes
        // [2,9).
        if (!spans.empty() && spans.back().y == y && spans.back().x1 >= x0)
          spans.back().x1 = std::max(spans.back().x1, x1);
        else
          spans.push_back(Region::Span{y, x0, x1});
      }
    }
  }
  return spans;
}

namespace {
// How far row `k` (counted from the nearer of top or bottom) of a rounded
// corner lies inside the box, for a corner ellipse of ew x eh.
int CornerInset(int k, int ew, int eh) {
  const double a = ew / 2.0, b = eh / 2.0;
  const double yc = k + 0.5;
  // Rows past the half height of the corner ellipse are on the straight side of the box and keep
  // its full width.
  if (yc >= b) return 0;
  const double dy = (yc - b) / b;
  const double dx = a * std::sqrt(std::max(0.0, 1.0 - dy * dy));
  // With ew = eh = 4, row 0 has dx of about 1.32, and ceil(2 - 1.32 - 0.5) gives an inset of 1;
  // row 1 has dx of about 1.94 and gives 0. The max keeps a row from growing beyond the box.
  return std::max(0, static_cast<int>(std::ceil(a - dx - 0.5)));
}
}  // namespace

std::vector<Region::Span> RoundBoxSpans(int l, int t, int r, int b, int ew, int eh, int yLo, int yHi) {
  std::vector<Region::Span> spans;
  if (r <= l || b <= t) return spans;
  // The corner ellipse is held to the size of the box, so opposite corners can meet but not
  // overlap; its sign does not matter.
  ew = std::min(std::abs(ew), r - l);
  eh = std::min(std::abs(eh), b - t);
  // A corner ellipse of 1 or less in either direction leaves square corners, which is how a plain
  // rectangle is asked for with sizes of 0. It also keeps CornerInset from dividing by a zero
  // height.
  const bool rounded = ew > 1 && eh > 1;
  const int top = std::max(t, yLo), bottom = std::min(b, yHi);
  if (top >= bottom) return spans;
  spans.reserve(static_cast<std::size_t>(bottom - top));
  for (int y = top; y < bottom; ++y) {
    // The distance to the nearer edge makes top and bottom mirror each other: in a box of rows 0
    // to 3, rows 0 and 3 both use k = 0.
    const int inset = rounded ? CornerInset(std::min(y - t, b - 1 - y), ew, eh) : 0;
    if (l + inset < r - inset) spans.push_back(Region::Span{y, l + inset, r - inset});
  }
  return spans;
}

}  // namespace orv::detail

using namespace orv::detail;

namespace {
HRGN NewRegion(Region rgn) {
  // The object lives on the heap behind its handle until DeleteObject is called on that handle.
  auto* r = new RegionObject;
  r->rgn = std::move(rgn);
  return Handle<HRGN>(r);
}
}  // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  return NewRegion(Region(RECT{left, top, right, bottom}));
}

HRGN CreateRectRgnIndirect(const RECT* rc) {
  return rc ? CreateRectRgn(rc->left, rc->top, rc->right, rc->bottom) : nullptr;
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height) {
  // RoundBoxSpans gives nothing for an inverted box, so the corners are put in order here;
  // CreateRectRgn leaves this to Region::Set.
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  return NewRegion(Region::FromSpans(RoundBoxSpans(left, top, right, bottom, width, height)));
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  // A corner ellipse as large as the box makes the four corners meet, and the result is the full
  // ellipse.
  return NewRegion(Region::FromSpans(RoundBoxSpans(left, top, right, bottom, right - left, bottom - top)));
}

HRGN CreateEllipticRgnIndirect(const RECT* rc) {
  return rc ? CreateEllipticRgn(rc->left, rc->top, rc->right, rc->bottom) : nullptr;
}

HRGN CreatePolyPolygonRgn(const POINT* pts, const int* counts, int polygons, int fillMode) {
  if (!pts || !counts || polygons <= 0 || (fillMode != ALTERNATE && fillMode != WINDING)) return nullptr;
  std::vector<std::vector<POINT>> polys;
  const POINT* p = pts;
  for (int i = 0; i < polygons; ++i) {
    // The polygons lie one after the other in pts, so a negative count would spoil the position of
    // all that follow. Counts of 0 and 1 are accepted, and PolygonSpans skips those polygons.
    if (counts[i] < 0) return nullptr;
    polys.emplace_back(p, p + counts[i]);
    p += counts[i];
  }
  return NewRegion(Region::FromSpans(PolygonSpans(polys, fillMode)));
}

HRGN CreatePolygonRgn(const POINT* pts, int count, int fillMode) {
  return CreatePolyPolygonRgn(pts, &count, 1, fillMode);
}

int CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode) {
  RegionObject* d = CheckRegion(dst);
  RegionObject* a = CheckRegion(src1);
  if (!d || !a) return ERROR;
  // A copy needs only the first source, so src2 is not checked in this mode.
  if (mode == RGN_COPY) {
    d->rgn = a->rgn;
    return d->rgn.Kind();
  }
  RegionObject* b = CheckRegion(src2);
  if (!b) return ERROR;
  // The result is built apart from dst, since dst may be the same region as either source. It also
  // leaves dst unchanged when the mode is unknown.
  Region r = a->rgn;
  switch (mode) {
    case RGN_AND: r.Intersect(b->rgn); break;
    case RGN_OR: r.Unite(b->rgn); break;
    case RGN_XOR: r.Xor(b->rgn); break;
    case RGN_DIFF: r.Subtract(b->rgn); break;
    default: return ERROR;
  }
  d->rgn = r;
  return d->rgn.Kind();
}

int OffsetRgn(HRGN hrgn, int dx, int dy) {
  RegionObject* r = CheckRegion(hrgn);
  if (!r) return ERROR;
  r->rgn.Offset(dx, dy);
  return r->rgn.Kind();
}

BOOL SetRectRgn(HRGN hrgn, int left, int top, int right, int bottom) {
  RegionObject* r = CheckRegion(hrgn);
  if (!r) return 0;
  r->rgn.Set(RECT{left, top, right, bottom});
  return 1;
}

BOOL PtInRegion(HRGN hrgn, int x, int y) {
  RegionObject* r = CheckRegion(hrgn);
  return r && r->rgn.Contains(x, y) ? 1 : 0;
}

BOOL RectInRegion(HRGN hrgn, const RECT* rc) {
  RegionObject* r = CheckRegion(hrgn);
  return r && rc && r->rgn.Overlaps(*rc) ? 1 : 0;
}

BOOL EqualRgn(HRGN a, HRGN b) {
  RegionObject* ra = CheckRegion(a);
  RegionObject* rb = CheckRegion(b);
  if (!ra || !rb) return ERROR;
  return ra->rgn.Equals(rb->rgn) ? 1 : 0;
}

int GetRgnBox(HRGN hrgn, RECT* rc) {
  RegionObject* r = CheckRegion(hrgn);
  if (!r || !rc) return ERROR;
  *rc = r->rgn.Box();
  return r->rgn.Kind();
}

int GetRegionRects(HRGN hrgn, RECT* rects, int capacity) {
  RegionObject* r = CheckRegion(hrgn);
  if (!r) return 0;
  const std::vector<RECT> all = r->rgn.Rects();
  // Copies no more than fit, but the full count is returned: with 5 rectangles and a capacity of
  // 3, three are written and the answer is 5. A null rects just asks for the count.
  if (rects) std::copy_n(all.begin(), std::min<std::size_t>(all.size(), std::max(capacity, 0)), rects);
  return static_cast<int>(all.size());
}

// ---- painting regions ----------------------------------------------------------------
namespace {
BOOL PaintRegion(HDC hdc, HRGN hrgn, BrushObject* brush, std::uint8_t rop, bool useBrush) {
  HDC__* dc = CheckDC(hdc);
  RegionObject* r = CheckRegion(hrgn);
  if (!dc || !r) return 0;
  SurfaceAccess access(dc);
  // A context without a surface to draw on counts as success, with nothing painted.
  if (!access.surf) return 1;
  // The mapping to device coordinates works on a copy, so the caller's region stays in logical
  // units.
  Region rgn = r->rgn;
  if (dc->Scaled()) {
    std::vector<RECT> rects = rgn.Rects();
    // Scaling cannot be done by a shift, so each rectangle is mapped by itself; FromRects then
    // drops those that come out empty or inverted.
    for (RECT& rc : rects) rc = dc->DR(rc);
    rgn = Region::FromRects(rects);
  } else {
    rgn.Offset(dc->DX(0), dc->DY(0));
  }
  const Ink ink = useBrush ? BrushInk(dc, brush, rop) : SolidInk(dc, 0, rop);
  FillRegionDevice(dc, access.surf, rgn, ink);
  return 1;
}
}  // namespace

BOOL FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr) {
  BrushObject* b = CheckBrush(hbr);
  if (!b) return 0;
  // The brush is the caller's and the raster operation is fixed, whereas PaintRgn takes both from
  // the context.
  return PaintRegion(hdc, hrgn, b, 0xF0, true);
}

BOOL PaintRgn(HDC hdc, HRGN hrgn) {
  HDC__* dc = CheckDC(hdc);
  if (!dc) return 0;
  return PaintRegion(hdc, hrgn, dc->s.brush.get(), DcRop(dc), true);
}

// The null brush is never looked at, because useBrush is false and PaintRegion then uses a solid
// ink.
BOOL InvertRgn(HDC hdc, HRGN hrgn) { return PaintRegion(hdc, hrgn, nullptr, 0x55, false); }

BOOL FrameRgn(HDC hdc, HRGN hrgn, HBRUSH hbr, int w, int h) {
  RegionObject* r = CheckRegion(hrgn);
  if (!r || !CheckBrush(hbr) || w <= 0 || h <= 0) return 0;
  // The frame is what is left of the region after eroding it by w x h.
  Region inner = r->rgn;
  // A pixel stays in the inner part only if the pixels w to its left and right and h above and
  // below are in the region too. A 10 x 10 box at the origin with w = 2 and h = 1 keeps [2,8) x
  // [1,9), which leaves a frame 2 wide at the sides and 1 high at top and bottom.
  const int offsets[4][2] = {{w, 0}, {-w, 0}, {0, h}, {0, -h}};
  for (const auto& o : offsets) {
    // Each shift starts from the original region, not from the shrinking inner part, or the
    // erosion would add up.
    Region moved = r->rgn;
    moved.Offset(o[0], o[1]);
    inner.Intersect(moved);
  }
  Region frame = r->rgn;
  frame.Subtract(inner);
  // FillRgn takes a handle, so the frame is wrapped in a temporary region object, which is deleted
  // whether or not the fill succeeds.
  auto* tmp = new RegionObject;
  tmp->rgn = frame;
  HRGN hframe = Handle<HRGN>(tmp);
  const BOOL ok = FillRgn(hdc, hframe, hbr);
  DeleteObject(hframe);
  return ok;
}

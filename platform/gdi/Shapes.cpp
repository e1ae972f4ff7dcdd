// Shapes drawn with the selected pen and brush: lines (end point excluded),
// polylines, rectangles, rounded rectangles, ellipses, arcs, pies, chords
// and polygons, and the brush-only rectangle calls (FillRect, FrameRect,
// InvertRect, DrawFocusRect). Outlines and interiors are computed as
// separate pixel sets so that XOR-like raster operations touch every pixel
// once.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <type_traits>

#include "platform/gdi/GdiInternal.h"

using namespace orv::detail;

namespace {

using Spans = std::vector<Region::Span>;

// Dash patterns of the cosmetic pen styles, in pixels: on, off, on, off ...
const std::vector<int>& DashPattern(UINT style) {
  static const std::vector<int> dash{18, 6}, dot{3, 3}, dashDot{9, 6, 3, 6}, dashDotDot{9, 3, 3, 3, 3, 3},
      alternate{1, 1}, solid{};
  switch (style) {
    case PS_DASH: return dash;
    case PS_DOT: return dot;
    case PS_DASHDOT: return dashDot;
    case PS_DASHDOTDOT: return dashDotDot;
    case PS_ALTERNATE: return alternate;
    default: return solid;
  }
}

// A window of device pixels a line is stepped through; steps outside it are
// skipped without being walked.
struct Window {
  int left = INT32_MIN / 2, top = INT32_MIN / 2, right = INT32_MAX / 2, bottom = INT32_MAX / 2;
};
Window WindowOf(const RECT& r, int margin) {
  return Window{r.left - margin, r.top - margin, r.right + margin, r.bottom + margin};
}

// The steps k of [0, n) whose major coordinate from + dir * k lies in [lo, hi).
std::pair<std::int64_t, std::int64_t> StepRange(int from, int dir, std::int64_t n, int lo, int hi) {
  std::int64_t k0, k1;
  if (dir > 0) {
    k0 = std::int64_t{lo} - from;
    k1 = std::int64_t{hi} - from;
  } else {
    k0 = std::int64_t{from} - hi + 1;
    k1 = std::int64_t{from} - lo + 1;
  }
  return {std::max<std::int64_t>(k0, 0), std::min<std::int64_t>(k1, n)};
}

// The pixels of a one-pixel line from a to b without b, as GDI steps them;
// plot(x, y, k) receives the step number k along the line.
template <class Plot>
void StepLine(POINT a, POINT b, Plot plot, const Window& w = Window{}) {
  const std::int64_t dx = std::abs(std::int64_t{b.x} - a.x), dy = std::abs(std::int64_t{b.y} - a.y);
  const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
  const bool xMajor = dx >= dy;
  const std::int64_t major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
  const auto [k0, k1] = xMajor ? StepRange(a.x, sx, major, w.left, w.right)
                               : StepRange(a.y, sy, major, w.top, w.bottom);
  if (k0 >= k1) return;
  // The error term starts at half the major extent and stays in [0, major).
  const std::int64_t e0 = major / 2;
  const std::int64_t n0 = k0 * minor <= e0 ? 0 : (k0 * minor - e0 + major - 1) / major;
  std::int64_t err = e0 - k0 * minor + n0 * major;
  std::int64_t mj = (xMajor ? a.x : a.y) + (xMajor ? sx : sy) * k0;
  std::int64_t mn = (xMajor ? a.y : a.x) + (xMajor ? sy : sx) * n0;
  const int smj = xMajor ? sx : sy, smn = xMajor ? sy : sx;
  for (std::int64_t k = k0; k < k1; ++k) {
    if (xMajor)
      plot(static_cast<int>(mj), static_cast<int>(mn), k);
    else
      plot(static_cast<int>(mn), static_cast<int>(mj), k);
    err -= minor;
    if (err < 0) {
      mn += smn;
      err += major;
    }
    mj += smj;
  }
}

int PenWidth(HDC__* dc) {
  PenObject* p = dc->s.pen.get();
  return p ? std::max(p->width, 1) : 1;
}
bool NullPen(HDC__* dc) { return !dc->s.pen || dc->s.pen->Kind() == PS_NULL; }
bool InsideFrame(HDC__* dc) { return dc->s.pen && dc->s.pen->Kind() == PS_INSIDEFRAME; }
bool WidePen(HDC__* dc) { return !NullPen(dc) && PenWidth(dc) > 1; }

// The disc a wide pen leaves at a point.
void AddDisc(Spans& out, int cx, int cy, int w) {
  const int l = cx - (w - 1) / 2, t = cy - (w - 1) / 2;
  const Spans d = RoundBoxSpans(l, t, l + w, t + w, w, w);
  out.insert(out.end(), d.begin(), d.end());
}

// Pixels covered by a wide pen along a polyline (device coordinates).
Region WideStroke(HDC__* dc, const std::vector<POINT>& pts, bool closed, int yLo = kAllRowsLo, int yHi = kAllRowsHi) {
  const int w = PenWidth(dc);
  const UINT cap = dc->s.pen ? dc->s.pen->style & PS_ENDCAP_MASK : PS_ENDCAP_ROUND;
  const bool geometric = dc->s.pen && dc->s.pen->extended;
  Spans spans;
  const std::size_t n = pts.size();
  const std::size_t segs = closed ? n : (n ? n - 1 : 0);
  const double half = w / 2.0;
  for (std::size_t i = 0; i < segs; ++i) {
    const POINT a = pts[i], b = pts[(i + 1) % n];
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len = std::hypot(dx, dy);
    if (len > 0) {
      const double nx = -dy / len * half, ny = dx / len * half;
      double ex = 0, ey = 0;
      if (geometric && cap == PS_ENDCAP_SQUARE) {
        ex = dx / len * half;
        ey = dy / len * half;
      }
      // Pixel centres of the stroke: shift by half a pixel.
      auto P = [](double x, double y) { return POINT{static_cast<LONG>(std::lround(x + 0.5)), static_cast<LONG>(std::lround(y + 0.5))}; };
      std::vector<POINT> quad{P(a.x + nx - ex, a.y + ny - ey), P(b.x + nx + ex, b.y + ny + ey),
                              P(b.x - nx + ex, b.y - ny + ey), P(a.x - nx - ex, a.y - ny - ey)};
      const Spans q = PolygonSpans({quad}, WINDING, yLo, yHi);
      spans.insert(spans.end(), q.begin(), q.end());
    }
    const bool roundEnds = !geometric || cap == PS_ENDCAP_ROUND;
    if (roundEnds || i > 0) AddDisc(spans, a.x, a.y, w);
    if (roundEnds || i + 1 < segs) AddDisc(spans, b.x, b.y, w);
  }
  if (n == 1) AddDisc(spans, pts[0].x, pts[0].y, w);
  return Region::FromSpans(spans);
}

// Draws a polyline with the pen, excluding the last point; `styleCounter`
// carries the dash position from segment to segment.
void StrokePolyline(HDC__* dc, TSurface* s, const std::vector<POINT>& pts, bool closed) {
  if (NullPen(dc) || pts.empty()) return;
  const Ink ink = PenInk(dc, DcRop(dc));
  const RECT& bounds = dc->ClipBounds();
  if (WidePen(dc)) {
    const int margin = PenWidth(dc) + 2;
    FillRegionDevice(dc, s, WideStroke(dc, pts, closed, bounds.top - margin, bounds.bottom + margin), ink);
    return;
  }
  const Window window = WindowOf(bounds, 1);
  const std::vector<int>& dashes = DashPattern(dc->s.pen->Kind());
  if (dashes.empty()) {
    auto plot = [&](int x, int y, std::int64_t) { FillSpan(dc, s, y, x, x + 1, ink); };
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
      const POINT a = pts[i], b = pts[i + 1];
      if (a.y == b.y && a.x != b.x) {
        // Horizontal runs in one span.
        if (a.x < b.x)
          FillSpan(dc, s, a.y, a.x, b.x, ink);
        else
          FillSpan(dc, s, a.y, b.x + 1, a.x + 1, ink);
      } else {
        StepLine(a, b, plot, window);
      }
    }
    if (closed && pts.size() > 1) StepLine(pts.back(), pts.front(), plot, window);
    return;
  }
  // Dashes run on from segment to segment.
  const bool opaque = dc->s.bkMode == OPAQUE;
  const Ink gap = SolidInk(dc, dc->s.bkColor, DcRop(dc));
  int total = 0;
  for (int d : dashes) total += d;
  std::int64_t counter = 0;
  auto segment = [&](POINT a, POINT b) {
    auto plot = [&](int x, int y, std::int64_t k) {
      int pos = static_cast<int>((counter + k) % total), d = 0;
      while (pos >= dashes[d]) pos -= dashes[d++];
      if ((d % 2) == 0)
        FillSpan(dc, s, y, x, x + 1, ink);
      else if (opaque)
        FillSpan(dc, s, y, x, x + 1, gap);
    };
    StepLine(a, b, plot, window);
    counter += std::max(std::abs(std::int64_t{b.x} - a.x), std::abs(std::int64_t{b.y} - a.y));
  };
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) segment(pts[i], pts[i + 1]);
  if (closed && pts.size() > 1) segment(pts.back(), pts.front());
}

// One-pixel outline of a filled shape: its pixels that have a 4-neighbour outside.
Region Outline(const Spans& spans) {
  if (spans.empty()) return Region();
  const int top = spans.front().y, bottom = spans.back().y + 1;
  std::vector<std::pair<int, int>> rows(static_cast<std::size_t>(bottom - top), {0, 0});
  for (const auto& s : spans) rows[s.y - top] = {s.x0, s.x1};
  // The left pieces (and whole rows) and the right pieces are gathered apart,
  // so that each side's column joins up into one rectangle.
  std::vector<RECT> rects, right;
  for (int y = top; y < bottom; ++y) {
    const auto [a, b] = rows[y - top];
    if (a >= b) continue;
    int ia = a + 1, ib = b - 1;
    for (int ny : {y - 1, y + 1}) {
      if (ny < top || ny >= bottom) {
        ia = 1;
        ib = 0;
        break;
      }
      ia = std::max(ia, rows[ny - top].first);
      ib = std::min(ib, rows[ny - top].second);
    }
    if (ia >= ib) {
      AppendRowRect(rects, RECT{a, y, b, y + 1});
    } else {
      AppendRowRect(rects, RECT{a, y, ia, y + 1});
      AppendRowRect(right, RECT{ib, y, b, y + 1});
    }
  }
  rects.insert(rects.end(), right.begin(), right.end());
  return Region::FromRects(rects);
}

// The plain rectangle. Its rows are all alike, so its regions are made from
// the rectangle itself rather than row by row.
struct TRectShape {
  Spans operator()(RECT bx, int lo, int hi) const {
    return RoundBoxSpans(bx.left, bx.top, bx.right, bx.bottom, 0, 0, lo, hi);
  }
};

// The pixels of a shape in the rows [yLo, yHi).
template <class ShapeFn>
Region ShapeRegion(const ShapeFn& shape, RECT box, int yLo, int yHi) {
  if constexpr (std::is_same_v<ShapeFn, TRectShape>) {
    const RECT r{box.left, std::max(box.top, yLo), box.right, std::min(box.bottom, yHi)};
    if (r.left >= r.right || r.top >= r.bottom) return Region();
    return Region(r);
  } else {
    return Region::FromSpans(shape(box, yLo, yHi));
  }
}

// The one-pixel outline of a shape in the rows [yLo, yHi).
template <class ShapeFn>
Region ShapeOutline(const ShapeFn& shape, RECT box, int yLo, int yHi) {
  if constexpr (std::is_same_v<ShapeFn, TRectShape>) {
    Region ring = ShapeRegion(shape, box, yLo, yHi);
    if (ring.Empty()) return ring;
    const RECT r = ring.Box();
    const RECT inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    if (inner.left < inner.right && inner.top < inner.bottom) ring.Subtract(Region(inner));
    return ring;
  } else {
    return Outline(shape(box, yLo, yHi));
  }
}

// The pen ring of a box-shaped figure (rectangle, rounded rectangle,
// ellipse): outer minus inner shape for wide pens, the one-pixel outline otherwise.
// Shapes are functions shape(box, yLo, yHi) giving the spans of the rows in [yLo, yHi).
template <class ShapeFn>
Region ShapeRing(HDC__* dc, RECT box, ShapeFn shape, int yLo, int yHi) {
  const int w = PenWidth(dc);
  if (w <= 1) return ShapeOutline(shape, box, yLo, yHi);
  RECT outer = box, inner = box;
  if (InsideFrame(dc)) {
    inner = RECT{box.left + w, box.top + w, box.right - w, box.bottom - w};
  } else {
    outer = RECT{box.left - (w - 1) / 2, box.top - (w - 1) / 2, box.right + w / 2, box.bottom + w / 2};
    inner = RECT{box.left + w / 2 + 1, box.top + w / 2 + 1, box.right - 1 - (w - 1) / 2, box.bottom - 1 - (w - 1) / 2};
  }
  Region ring = ShapeRegion(shape, outer, yLo, yHi);
  if (inner.left < inner.right && inner.top < inner.bottom) ring.Subtract(ShapeRegion(shape, inner, yLo, yHi));
  return ring;
}

RECT NormalBox(HDC__* dc, int l, int t, int r, int b) {
  RECT d = dc->DR(RECT{l, t, r, b});
  if (d.left > d.right) std::swap(d.left, d.right);
  if (d.top > d.bottom) std::swap(d.top, d.bottom);
  return d;
}

// Fills and outlines a box-shaped figure. A figure drawn without a pen
// loses its last column and row, as on the platform.
template <class ShapeFn>
BOOL DrawBoxFigure(HDC hdc, int l, int t, int r, int b, ShapeFn shape) {
  HDC__* dc = CheckDC(hdc);
  if (!dc) return 0;
  RECT box = NormalBox(dc, l, t, r, b);
  if (dc->inPath) {
    Spans sp = shape(box, kAllRowsLo, kAllRowsHi);
    // Paths record the outline as a polygon around the shape's pixels.
    std::vector<POINT> left, right;
    for (const auto& s : sp) {
      left.push_back(POINT{s.x0, s.y});
      left.push_back(POINT{s.x0, s.y + 1});
      right.push_back(POINT{s.x1, s.y});
      right.push_back(POINT{s.x1, s.y + 1});
    }
    std::reverse(right.begin(), right.end());
    left.insert(left.end(), right.begin(), right.end());
    PathAddFigure(dc, left, true);
    return 1;
  }
  SurfaceAccess access(dc);
  if (!access.surf) return 1;
  const bool noPen = NullPen(dc);
  if (noPen) {
    box.right -= 1;
    box.bottom -= 1;
  }
  // Only the rows near the clip; the margin keeps the outline of the first
  // and last of them right.
  const RECT& bounds = dc->ClipBounds();
  const int margin = PenWidth(dc) + 2;
  const int yLo = bounds.top - margin, yHi = bounds.bottom + margin;
  if constexpr (std::is_same_v<ShapeFn, TRectShape>) {
    // The plain rectangle with a thin pen or none (most of what controls
    // draw): its interior and its one-pixel ring are rectangles, filled as
    // such without regions.
    if (noPen || PenWidth(dc) <= 1) {
      const RECT r{box.left, std::max(box.top, yLo), box.right, std::min(box.bottom, yHi)};
      if (r.left >= r.right || r.top >= r.bottom) return 1;
      const Ink brush = BrushInk(dc, dc->s.brush.get(), DcRop(dc));
      if (noPen) {
        FillDeviceRect(dc, access.surf, r, brush);
        return 1;
      }
      const RECT inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
      const Ink pen = PenInk(dc, DcRop(dc));
      if (inner.left >= inner.right || inner.top >= inner.bottom) {
        FillDeviceRect(dc, access.surf, r, pen);
        return 1;
      }
      FillDeviceRect(dc, access.surf, inner, brush);
      FillDeviceRect(dc, access.surf, RECT{r.left, r.top, r.right, inner.top}, pen);
      FillDeviceRect(dc, access.surf, RECT{r.left, inner.top, inner.left, inner.bottom}, pen);
      FillDeviceRect(dc, access.surf, RECT{inner.right, inner.top, r.right, inner.bottom}, pen);
      FillDeviceRect(dc, access.surf, RECT{r.left, inner.bottom, r.right, r.bottom}, pen);
      return 1;
    }
  }
  Region fill = ShapeRegion(shape, box, yLo, yHi);
  Region ring;
  if (!noPen) {
    ring = ShapeRing(dc, box, shape, yLo, yHi);
    fill.Subtract(ring);
  }
  FillRegionDevice(dc, access.surf, fill, BrushInk(dc, dc->s.brush.get(), DcRop(dc)));
  if (!noPen) FillRegionDevice(dc, access.surf, ring, PenInk(dc, DcRop(dc)));
  return 1;
}

// ---- arcs ------------------------------------------------------------------------------
struct ArcGeometry {
  double cx, cy, a0, span;
  RECT box;
  bool Within(double px, double py) const {
    double a = std::atan2(-(py - cy), px - cx) - a0;
    const double twoPi = 2 * std::numbers::pi;
    while (a < 0) a += twoPi;
    while (a >= twoPi) a -= twoPi;
    return a <= span + 1e-9;
  }
  // Where a ray from the centre at angle `a` meets the ellipse.
  POINT EdgePoint(double a) const {
    const double rx = (box.right - box.left - 1) / 2.0, ry = (box.bottom - box.top - 1) / 2.0;
    const double c = std::cos(a), s = std::sin(a);
    const double denom = std::sqrt((c * c) / std::max(rx * rx, 1e-9) + (s * s) / std::max(ry * ry, 1e-9));
    const double t = denom > 0 ? 1.0 / denom : 0;
    return POINT{static_cast<LONG>(std::lround(cx - 0.5 + t * c)), static_cast<LONG>(std::lround(cy - 0.5 - t * s))};
  }
};

ArcGeometry MakeArc(HDC__* dc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  ArcGeometry g;
  g.box = NormalBox(dc, l, t, r, b);
  g.cx = (g.box.left + g.box.right) / 2.0;
  g.cy = (g.box.top + g.box.bottom) / 2.0;
  POINT s = dc->DP(POINT{xs, ys}), e = dc->DP(POINT{xe, ye});
  if (dc->s.arcDirection == AD_CLOCKWISE) std::swap(s, e);
  double a0 = std::atan2(-(s.y - g.cy), s.x - g.cx);
  double a1 = std::atan2(-(e.y - g.cy), e.x - g.cx);
  double span = a1 - a0;
  const double twoPi = 2 * std::numbers::pi;
  while (span <= 0) span += twoPi;
  if (span > twoPi) span -= twoPi;
  g.a0 = a0;
  g.span = span;
  return g;
}

// The pixels of `rgn` in the arc's angle, of the columns [xLo, xHi) only.
Region FilterByAngle(const Region& rgn, const ArcGeometry& g, int xLo, int xHi) {
  std::vector<RECT> keep;
  for (const RECT& r : rgn.Rects())
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = std::max<int>(r.left, xLo); x < std::min<int>(r.right, xHi); ++x)
        if (g.Within(x + 0.5, y + 0.5)) keep.push_back(RECT{x, y, x + 1, y + 1});
  return Region::FromRects(keep);
}

Region LinePixels(POINT a, POINT b, const Window& window) {
  std::vector<RECT> px;
  StepLine(a, b, [&](int x, int y, std::int64_t) { px.push_back(RECT{x, y, x + 1, y + 1}); }, window);
  px.push_back(RECT{b.x, b.y, b.x + 1, b.y + 1});
  return Region::FromRects(px);
}

enum class ArcKind { Arc, Pie, Chord };

// Points along an arc, for paths.
std::vector<POINT> ArcPoints(const ArcGeometry& g) {
  constexpr double kStep = std::numbers::pi / 90;  // two degrees
  std::vector<POINT> pts;
  const int steps = std::max(2, static_cast<int>(std::ceil(g.span / kStep)));
  for (int i = 0; i <= steps; ++i) pts.push_back(g.EdgePoint(g.a0 + g.span * i / steps));
  return pts;
}

BOOL DrawArcFigure(HDC hdc, ArcKind kind, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  HDC__* dc = CheckDC(hdc);
  if (!dc) return 0;
  const ArcGeometry g = MakeArc(dc, l, t, r, b, xs, ys, xe, ye);
  if (dc->inPath) {
    std::vector<POINT> pts = ArcPoints(g);
    if (kind == ArcKind::Pie) pts.insert(pts.begin(), POINT{static_cast<LONG>(std::floor(g.cx)), static_cast<LONG>(std::floor(g.cy))});
    PathAddFigure(dc, std::move(pts), kind != ArcKind::Arc);
    return 1;
  }
  SurfaceAccess access(dc);
  if (!access.surf) return 1;
  auto ellipse = [](RECT bx, int lo, int hi) {
    return RoundBoxSpans(bx.left, bx.top, bx.right, bx.bottom, bx.right - bx.left, bx.bottom - bx.top, lo, hi);
  };
  const RECT& bounds = dc->ClipBounds();
  const int margin = PenWidth(dc) + 2;
  const int yLo = bounds.top - margin, yHi = bounds.bottom + margin;
  const Window window = WindowOf(bounds, 1);
  const POINT p0 = g.EdgePoint(g.a0), p1 = g.EdgePoint(g.a0 + g.span);
  const POINT centre{static_cast<LONG>(std::floor(g.cx)), static_cast<LONG>(std::floor(g.cy))};
  Region pen;
  if (!NullPen(dc)) {
    pen = FilterByAngle(ShapeRing(dc, g.box, ellipse, yLo, yHi), g, bounds.left - margin, bounds.right + margin);
    if (kind == ArcKind::Pie) {
      pen.Unite(LinePixels(centre, p0, window));
      pen.Unite(LinePixels(centre, p1, window));
    } else if (kind == ArcKind::Chord) {
      pen.Unite(LinePixels(p0, p1, window));
    }
  }
  if (kind != ArcKind::Arc) {
    const Region inside = Region::FromSpans(ellipse(g.box, yLo, yHi));
    std::vector<RECT> keep;
    const double cx0 = p0.x + 0.5, cy0 = p0.y + 0.5, cx1 = p1.x + 0.5, cy1 = p1.y + 0.5;
    auto side = [&](double px, double py) { return (cx1 - cx0) * (py - cy0) - (cy1 - cy0) * (px - cx0); };
    // A chord keeps the side of its line where the arc runs.
    const POINT mid = g.EdgePoint(g.a0 + g.span / 2);
    const bool arcPositive = side(mid.x + 0.5, mid.y + 0.5) > 0;
    // Only the pixels the clip can show are weighed: a huge pie stays cheap.
    const int xLo = bounds.left - margin, xHi = bounds.right + margin;
    for (const RECT& rc : inside.Rects())
      for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = std::max<int>(rc.left, xLo); x < std::min<int>(rc.right, xHi); ++x) {
          const double px = x + 0.5, py = y + 0.5;
          bool in;
          if (kind == ArcKind::Pie) {
            in = g.Within(px, py);
          } else {
            const double cross = side(px, py);
            in = cross == 0 || (cross > 0) == arcPositive;
          }
          if (in) keep.push_back(RECT{x, y, x + 1, y + 1});
        }
    Region fill = Region::FromRects(keep);
    fill.Subtract(pen);
    FillRegionDevice(dc, access.surf, fill, BrushInk(dc, dc->s.brush.get(), DcRop(dc)));
  }
  if (!NullPen(dc)) FillRegionDevice(dc, access.surf, pen, PenInk(dc, DcRop(dc)));
  return 1;
}

HBRUSH BrushArgument(HBRUSH hbr) {
  // A system colour index + 1 stands for that colour's brush.
  const auto value = reinterpret_cast<std::uintptr_t>(hbr);
  if (value > 0 && value <= static_cast<std::uintptr_t>(COLOR_COUNT)) return GetSysColorBrush(static_cast<int>(value) - 1);
  return hbr;
}

std::vector<POINT> DevicePoints(HDC__* dc, const POINT* pts, int count) {
  std::vector<POINT> out(static_cast<std::size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) out[i] = dc->DP(pts[i]);
  return out;
}

}  // namespace

// ---- brush-only rectangles ----------------------------------------------------------------
int FillRect(HDC hdc, const RECT* rc, HBRUSH hbr) {
  HDC__* dc = CheckDC(hdc);
  BrushObject* b = CheckBrush(BrushArgument(hbr));
  if (!dc || !rc || !b) return 0;
  SurfaceAccess access(dc);
  if (!access.surf) return 1;
  const RECT d = dc->DR(*rc);
  if (d.right <= d.left || d.bottom <= d.top) return 1;
  FillDeviceRect(dc, access.surf, d, BrushInk(dc, b, 0xF0));
  return 1;
}

int FrameRect(HDC hdc, const RECT* rc, HBRUSH hbr) {
  HDC__* dc = CheckDC(hdc);
  BrushObject* b = CheckBrush(BrushArgument(hbr));
  if (!dc || !rc || !b) return 0;
  SurfaceAccess access(dc);
  if (!access.surf) return 1;
  const RECT d = dc->DR(*rc);
  if (d.right <= d.left || d.bottom <= d.top) return 1;
  const Ink ink = BrushInk(dc, b, 0xF0);
  Region frame(d);
  frame.Subtract(Region(RECT{d.left + 1, d.top + 1, d.right - 1, d.bottom - 1}));
  FillRegionDevice(dc, access.surf, frame, ink);
  return 1;
}

BOOL InvertRect(HDC hdc, const RECT* rc) {
  HDC__* dc = CheckDC(hdc);
  if (!dc || !rc) return 0;
  SurfaceAccess access(dc);
  if (!access.surf) return 1;
  FillDeviceRect(dc, access.surf, dc->DR(*rc), SolidInk(dc, 0, 0x55));
  return 1;
}

BOOL DrawFocusRect(HDC hdc, const RECT* rc) {
  HDC__* dc = CheckDC(hdc);
  if (!dc || !rc) return 0;
  SurfaceAccess access(dc);
  if (!access.surf) return 1;
  const RECT d = dc->DR(*rc);
  if (d.right <= d.left || d.bottom <= d.top) return 1;
  // Every other pixel of the frame inverted: XOR with a checker of white.
  Ink ink;
  ink.rop = 0x5A;
  ink.pw = ink.ph = 2;
  ink.pat = {0xFFFFFFFFu, kOpaque, kOpaque, 0xFFFFFFFFu};
  Region frame(d);
  frame.Subtract(Region(RECT{d.left + 1, d.top + 1, d.right - 1, d.bottom - 1}));
  FillRegionDevice(dc, access.surf, frame, ink);
  return 1;
}

// ---- lines ---------------------------------------------------------------------------------
BOOL MoveToEx(HDC hdc, int x, int y, POINT* old) {
  HDC__* dc = CheckDC(hdc);
  if (!dc) return 0;
  if (old) *old = dc->s.curPos;
  dc->s.curPos = POINT{x, y};
  if (dc->inPath) PathAddFigure(dc, {dc->DP(dc->s.curPos)}, false);
  return 1;
}

BOOL GetCurrentPositionEx(HDC hdc, POINT* pt) {
  HDC__* dc = CheckDC(hdc);
  if (!dc || !pt) return 0;
  *pt = dc->s.curPos;
  return 1;
}

namespace {
// Open lines in device points: added to the path under construction, or
// stroked with the current pen. `fromCurrent` lines continue the path's figure.
BOOL LinesOrPath(HDC__* dc, const std::vector<POINT>& pts, bool fromCurrent) {
  if (dc->inPath) {
    PathAddPolyline(dc, pts.data(), static_cast<int>(pts.size()), fromCurrent);
    return 1;
  }
  SurfaceAccess access(dc);
  if (access.surf) StrokePolyline(dc, access.surf, pts, false);
  return 1;
}
}  // namespace

BOOL LineTo(HDC hdc, int x, int y) {
  HDC__* dc = CheckDC(hdc);
  if (!dc) return 0;
  const std::vector<POINT> pts{dc->DP(dc->s.curPos), dc->DP(POINT{x, y})};
  dc->s.curPos = POINT{x, y};
  return LinesOrPath(dc, pts, true);
}

BOOL Polyline(HDC hdc, const POINT* pts, int count) {
  HDC__* dc = CheckDC(hdc);
  if (!dc || !pts || count < 2) return 0;
  return LinesOrPath(dc, DevicePoints(dc, pts, count), false);
}

BOOL PolylineTo(HDC hdc, const POINT* pts, DWORD count) {
  HDC__* dc = CheckDC(hdc);
  if (!dc || !pts || count == 0) return 0;
  std::vector<POINT> all{dc->s.curPos};
  all.insert(all.end(), pts, pts + count);
  dc->s.curPos = pts[count - 1];
  return LinesOrPath(dc, DevicePoints(dc, all.data(), static_cast<int>(all.size())), true);
}

BOOL PolyPolyline(HDC hdc, const POINT* pts, const DWORD* counts, DWORD polylines) {
  if (!pts || !counts) return 0;
  for (DWORD i = 0; i < polylines; ++i) {
    if (!Polyline(hdc, pts, static_cast<int>(counts[i]))) return 0;
    pts += counts[i];
  }
  return 1;
}

// ---- figures -----------------------------------------------------------------------------
BOOL Rectangle(HDC hdc, int l, int t, int r, int b) { return DrawBoxFigure(hdc, l, t, r, b, TRectShape{}); }

BOOL RoundRect(HDC hdc, int l, int t, int r, int b, int w, int h) {
  return DrawBoxFigure(hdc, l, t, r, b, [w, h](RECT bx, int lo, int hi) {
    return RoundBoxSpans(bx.left, bx.top, bx.right, bx.bottom, w, h, lo, hi);
  });
}

BOOL Ellipse(HDC hdc, int l, int t, int r, int b) {
  return DrawBoxFigure(hdc, l, t, r, b, [](RECT bx, int lo, int hi) {
    return RoundBoxSpans(bx.left, bx.top, bx.right, bx.bottom, bx.right - bx.left, bx.bottom - bx.top, lo, hi);
  });
}

BOOL Arc(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  return DrawArcFigure(hdc, ArcKind::Arc, l, t, r, b, xs, ys, xe, ye);
}

BOOL ArcTo(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  HDC__* dc = CheckDC(hdc);
  if (!dc) return 0;
  const ArcGeometry g = MakeArc(dc, l, t, r, b, xs, ys, xe, ye);
  const POINT p0 = g.EdgePoint(g.a0), p1 = g.EdgePoint(g.a0 + g.span);
  // A line from the current position to the arc's start, the arc, and the
  // current position moves to its end.
  const POINT start{dc->LX(p0.x), dc->LY(p0.y)};
  LineTo(hdc, start.x, start.y);
  Arc(hdc, l, t, r, b, xs, ys, xe, ye);
  dc->s.curPos = POINT{dc->LX(p1.x), dc->LY(p1.y)};
  return 1;
}

BOOL Pie(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  return DrawArcFigure(hdc, ArcKind::Pie, l, t, r, b, xs, ys, xe, ye);
}

BOOL Chord(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  return DrawArcFigure(hdc, ArcKind::Chord, l, t, r, b, xs, ys, xe, ye);
}

BOOL PolyPolygon(HDC hdc, const POINT* pts, const int* counts, int polygons) {
  HDC__* dc = CheckDC(hdc);
  if (!dc || !pts || !counts || polygons <= 0) return 0;
  std::vector<std::vector<POINT>> polys;
  const POINT* p = pts;
  for (int i = 0; i < polygons; ++i) {
    if (counts[i] < 2) return 0;
    polys.push_back(DevicePoints(dc, p, counts[i]));
    p += counts[i];
  }
  if (dc->inPath) {
    for (auto& poly : polys) PathAddFigure(dc, poly, true);
    return 1;
  }
  SurfaceAccess access(dc);
  if (!access.surf) return 1;
  const RECT& bounds = dc->ClipBounds();
  const int margin = PenWidth(dc) + 2;
  const int yLo = bounds.top - margin, yHi = bounds.bottom + margin;
  Region fill = Region::FromSpans(PolygonSpans(polys, dc->s.polyFillMode, yLo, yHi));
  Region ring;
  if (!NullPen(dc)) {
    if (WidePen(dc)) {
      for (const auto& poly : polys) ring.Unite(WideStroke(dc, poly, true, yLo, yHi));
    } else {
      std::vector<RECT> px;
      const Window window = WindowOf(bounds, 1);
      for (const auto& poly : polys) {
        for (std::size_t i = 0; i < poly.size(); ++i)
          StepLine(poly[i], poly[(i + 1) % poly.size()],
                   [&](int x, int y, std::int64_t) { px.push_back(RECT{x, y, x + 1, y + 1}); }, window);
      }
      ring = Region::FromRects(px);
    }
    fill.Subtract(ring);
  }
  FillRegionDevice(dc, access.surf, fill, BrushInk(dc, dc->s.brush.get(), DcRop(dc)));
  if (!NullPen(dc)) {
    if (WidePen(dc) || DashPattern(dc->s.pen->Kind()).empty())
      FillRegionDevice(dc, access.surf, ring, PenInk(dc, DcRop(dc)));
    else
      for (const auto& poly : polys) StrokePolyline(dc, access.surf, poly, true);
  }
  return 1;
}

BOOL Polygon(HDC hdc, const POINT* pts, int count) { return PolyPolygon(hdc, pts, &count, 1); }

namespace orv::detail {
// Strokes a figure list with the context's pen (paths use it).
void StrokeDevicePolyline(HDC__* dc, TSurface* s, const std::vector<POINT>& pts, bool closed) {
  StrokePolyline(dc, s, pts, closed);
}
Region WideStrokeRegion(HDC__* dc, const std::vector<POINT>& pts, bool closed) { return WideStroke(dc, pts, closed); }
}  // namespace orv::detail

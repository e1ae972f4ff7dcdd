// Paths, matrices and regions.
#include <cmath>
#include <numbers>

#include "platform/gdiplus/GdiPlusInternal.h"

using namespace orv::gdip;

namespace {

// The low three bits hold the kind of point and kClose is a flag added on top, so the end point of
// a closing Bézier segment is stored as 0x83. Readers must mask with 0x07 before comparing kinds.
constexpr BYTE kStart = 0, kLine = 1, kBezier = 3, kClose = 0x80;
constexpr double kDegree = std::numbers::pi / 180.0;

// Points and types grow together here, because EmitPath indexes both with one counter. The figure
// state is left alone, so callers set figureOpen and ellipseOnly through Join, Polygon or
// CloseLast.
void Point(GpPath& p, float x, float y, BYTE type) {
  p.points.push_back(GpPointF{x, y});
  p.types.push_back(type);
}

// Continues the open figure at (x, y) with a line, or starts a figure there.
void Join(GpPath& p, float x, float y) {
  // Whatever is added makes the path more than a lone ellipse. GdipAddPathEllipse sets the flag
  // again after its arc is in.
  p.ellipseOnly = false;
  // The comparison is exact. After a line ending at (10, 0), a segment starting at (10, 0) adds no
  // point, while one starting at (10, 5) first gets a connecting line.
  if (p.figureOpen && !p.points.empty()) {
    const GpPointF last = p.points.back();
    if (last.X != x || last.Y != y) Point(p, x, y, kLine);
  } else {
    Point(p, x, y, kStart);
    p.figureOpen = true;
  }
}

// Puts the close flag on the last point, whatever its kind, and ends the figure so that the next
// Join starts a new one. On an empty path only the state changes, and a second call has no further
// effect.
void CloseLast(GpPath& p) {
  if (!p.types.empty()) p.types.back() |= kClose;
  p.figureOpen = false;
}

// The point of the ellipse in the direction `angle` (degrees, clockwise on
// the screen) from its centre, as a parameter of the ellipse.
double EllipseParameter(double rx, double ry, double angle) {
  // With rx = 20, ry = 10 and 45 degrees, the parameter is atan2(2, 1), about 63.4 degrees. It
  // gives the point (8.94, 8.94), which does lie on the 45-degree ray; using 45 itself as the
  // parameter would give (14.1, 7.07).
  const double a = angle * kDegree;
  if (rx == ry) return a;
  // atan2 only yields values from -pi to pi, so 270 degrees comes back as -90. The rounding below
  // adds the missing whole turn, which keeps successive arc pieces comparable.
  const double t = std::atan2(rx * std::sin(a), ry * std::cos(a));
  // Keep the parameter in the same turn as the angle.
  return t + 2 * std::numbers::pi * std::round((a - t) / (2 * std::numbers::pi));
}

// Appends an arc as Bézier segments of at most 90 degrees; the first point
// joins the figure.
void Arc(GpPath& p, float x, float y, float w, float h, float start, float sweep) {
  const double rx = w / 2.0, ry = h / 2.0, cx = x + rx, cy = y + ry;
  // More than a full turn would only retrace the ellipse, so the sweep is limited to one turn in
  // either direction.
  if (sweep > 360) sweep = 360;
  if (sweep < -360) sweep = -360;
  // A sweep of 90 gives one segment, 100 gives two of 50 degrees, and 360 gives four. The small
  // subtraction keeps rounding noise from adding a segment, and the minimum of 1 keeps the
  // division below valid for a zero sweep.
  const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / 90.0 - 1e-9)));
  const double step = sweep / n;
  double t1 = EllipseParameter(rx, ry, start);
  // With an open figure this draws a line from its last point to the start of the arc; otherwise
  // the arc starts a figure of its own.
  Join(p, static_cast<float>(cx + rx * std::cos(t1)), static_cast<float>(cy + ry * std::sin(t1)));
  for (int i = 1; i <= n; ++i) {
    // A full turn is cut into equal steps of the parameter, so it ends exactly one turn after t1.
    // A partial arc converts each boundary angle instead, so that it ends in the direction the
    // caller asked for.
    double t2 = std::fabs(sweep) >= 360 ? t1 + step * kDegree : EllipseParameter(rx, ry, start + step * i);
    if (std::fabs(sweep) < 360) {
      // The parameter moves the same way as the angle.
      while (sweep > 0 && t2 < t1) t2 += 2 * std::numbers::pi;
      while (sweep < 0 && t2 > t1) t2 -= 2 * std::numbers::pi;
    }
    // This is the usual handle length for a Bézier approximation of an arc, about 0.5523 for a
    // quarter turn. It is negative when the sweep is, which reverses the handles, so both
    // directions share the formulas below.
    const double k = 4.0 / 3.0 * std::tan((t2 - t1) / 4);
    const double x1 = cx + rx * std::cos(t1), y1 = cy + ry * std::sin(t1);
    const double x2 = cx + rx * std::cos(t2), y2 = cy + ry * std::sin(t2);
    // The tangent at parameter t is (-rx sin t, ry cos t). The first handle goes forward along it
    // from the start of the segment, the second goes back from the end.
    Point(p, static_cast<float>(x1 - k * rx * std::sin(t1)), static_cast<float>(y1 + k * ry * std::cos(t1)), kBezier);
    Point(p, static_cast<float>(x2 + k * rx * std::sin(t2)), static_cast<float>(y2 - k * ry * std::cos(t2)), kBezier);
    Point(p, static_cast<float>(x2), static_cast<float>(y2), kBezier);
    t1 = t2;
  }
}

// Turns integer points into floats so that the integer entry points share the builders of the
// float ones. The count must not be negative, which callers check first.
template <typename Pt>
std::vector<GpPointF> Floats(const Pt* pts, int count) {
  std::vector<GpPointF> r(count);
  for (int i = 0; i < count; ++i) r[i] = GpPointF{static_cast<float>(pts[i].X), static_cast<float>(pts[i].Y)};
  return r;
}

// A cardinal spline through the points, as Bézier segments.
void Curve(GpPath& p, const std::vector<GpPointF>& pts, float tension) {
  // Reads the first point unchecked, so the list must not be empty; the entry points demand at
  // least two points.
  Join(p, pts[0].X, pts[0].Y);
  // The tangent at a point is the tension times the distance between its neighbours, and a Bézier
  // handle is a third of the tangent. For (0, 0), (6, 6), (12, 0) and tension 0.5, the first
  // segment gets the handles (1, 1) and (4, 6).
  const float t = tension / 3;
  const int n = static_cast<int>(pts.size());
  for (int i = 0; i + 1 < n; ++i) {
    // The first and last points stand in for their missing neighbours, so the curve runs through
    // both ends without reading outside the list.
    const GpPointF p0 = pts[i > 0 ? i - 1 : 0], p1 = pts[i], p2 = pts[i + 1], p3 = pts[i + 2 < n ? i + 2 : n - 1];
    Point(p, p1.X + t * (p2.X - p0.X), p1.Y + t * (p2.Y - p0.Y), kBezier);
    Point(p, p2.X - t * (p3.X - p1.X), p2.Y - t * (p3.Y - p1.Y), kBezier);
    Point(p, p2.X, p2.Y, kBezier);
  }
}

// Adds a closed figure of its own, never joined to an open one. The null check on the path is made
// here for the polygon entry points, which pass it on untested.
Status Polygon(GpPath* path, const std::vector<GpPointF>& pts) {
  if (!path || pts.size() < 3) return InvalidParameter;
  path->ellipseOnly = false;
  path->figureOpen = false;
  Point(*path, pts[0].X, pts[0].Y, kStart);
  for (std::size_t i = 1; i < pts.size(); ++i) Point(*path, pts[i].X, pts[i].Y, kLine);
  CloseLast(*path);
  return Ok;
}

// The arguments follow cairo's order, which is also m11, m12, m21, m22, dx, dy, so callers can
// pass library elements straight through.
cairo_matrix_t Matrix(double xx, double yx, double xy, double yy, double x0, double y0) {
  cairo_matrix_t m;
  cairo_matrix_init(&m, xx, yx, xy, yy, x0, y0);
  return m;
}

}  // namespace

namespace orv::gdip {

// Adds to whatever path the context already holds, without clearing it, filling or stroking.
void EmitPath(cairo_t* cr, const GpPath& path) {
  const std::size_t n = path.points.size();
  for (std::size_t i = 0; i < n; ++i) {
    const GpPointF& pt = path.points[i];
    const BYTE type = path.types[i] & 0x07;
    if (type == kStart) {
      cairo_move_to(cr, pt.X, pt.Y);
    } else if (type == kBezier && i + 2 < n) {
      // A curve uses three entries at once: two handles and the end point. A Bézier entry with
      // fewer than two points after it is drawn as a line, so nothing is read past the end.
      cairo_curve_to(cr, pt.X, pt.Y, path.points[i + 1].X, path.points[i + 1].Y, path.points[i + 2].X,
                     path.points[i + 2].Y);
      // Moves on to the end point of the curve before the close test below, because that is the
      // entry on which CloseLast puts the flag.
      i += 2;
    } else {
      cairo_line_to(cr, pt.X, pt.Y);
    }
    if (path.types[i] & kClose) cairo_close_path(cr);
  }
}

// The one-pixel surface exists only because cairo needs a context to hold a path; nothing is drawn
// on it. Under its identity matrix, coordinates come back in the units of the path.
std::vector<std::vector<GpPointF>> FlattenPath(const GpPath& path) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(s);
  // Polygon edges stay within about 0.05 path units of the true curve.
  cairo_set_tolerance(cr, 0.05);
  EmitPath(cr, path);
  cairo_path_t* flat = cairo_copy_path_flat(cr);
  std::vector<std::vector<GpPointF>> figures;
  // Each element is a header followed by its points, and header.length counts the header too, so
  // it is the step to the next element.
  for (int i = 0; i < flat->num_data; i += flat->data[i].header.length) {
    const cairo_path_data_t& d = flat->data[i];
    if (d.header.type == CAIRO_PATH_MOVE_TO) figures.emplace_back();
    // Flattening has already turned curves into lines. Close elements carry no point and are
    // passed over.
    if (d.header.type == CAIRO_PATH_MOVE_TO || d.header.type == CAIRO_PATH_LINE_TO) {
      if (figures.empty()) figures.emplace_back();
      figures.back().push_back(GpPointF{static_cast<float>(flat->data[i + 1].point.x),
                                        static_cast<float>(flat->data[i + 1].point.y)});
    }
  }
  cairo_path_destroy(flat);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return figures;
}

namespace {
// The mask so far is the destination and the new shape is the source. Exclude therefore keeps the
// mask outside the shape (DEST_OUT), while complement keeps the shape outside the mask (OUT).
// Replace takes the default branch.
cairo_operator_t CombineOperator(CombineMode mode) {
  switch (mode) {
    case CombineModeIntersect: return CAIRO_OPERATOR_IN;
    case CombineModeUnion: return CAIRO_OPERATOR_OVER;
    case CombineModeXor: return CAIRO_OPERATOR_XOR;
    case CombineModeExclude: return CAIRO_OPERATOR_DEST_OUT;
    case CombineModeComplement: return CAIRO_OPERATOR_OUT;
    default: return CAIRO_OPERATOR_SOURCE;
  }
}
}  // namespace

void CombineMask(cairo_t* cr, cairo_surface_t* shape, CombineMode mode) {
  cairo_save(cr);
  // The shape is already in device pixels, so the current transform must not be applied to it a
  // second time.
  cairo_identity_matrix(cr);
  cairo_set_operator(cr, CombineOperator(mode));
  cairo_set_source_surface(cr, shape, 0, 0);
  // Painting everywhere, not just inside the shape, matters for intersect: where the shape is
  // empty the mask has to be cleared.
  cairo_paint(cr);
  cairo_restore(cr);
}

// The parts are applied in list order on top of what the mask already holds, so the order is
// significant and a region without parts changes nothing.
void RenderRegion(cairo_t* cr, const GpRegion& region, int width, int height) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  for (const GpRegion::Part& part : region.parts) {
    // Each part gets a blank mask of its own, so that its mode acts on the finished shape. The
    // size must match the target, as CombineMask lays the two over each other pixel for pixel.
    cairo_surface_t* shape = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
    cairo_t* sc = cairo_create(shape);
    // Regions cover whole pixels.
    cairo_set_antialias(sc, CAIRO_ANTIALIAS_NONE);
    cairo_set_matrix(sc, &m);
    if (part.region) {
      // A nested region is first resolved completely on this blank mask, then combined as one
      // shape with the mode of its part.
      RenderRegion(sc, *part.region, width, height);
    } else {
      if (part.rect) {
        cairo_rectangle(sc, part.rect->X, part.rect->Y, part.rect->Width, part.rect->Height);
      } else if (part.path) {
        EmitPath(sc, *part.path);
        cairo_set_fill_rule(sc, part.path->fillMode == FillModeWinding ? CAIRO_FILL_RULE_WINDING
                                                                       : CAIRO_FILL_RULE_EVEN_ODD);
      }
      // A part with neither rectangle nor path covers the whole mask.
      if (part.rect || part.path)
        cairo_fill(sc);
      else
        cairo_paint(sc);
    }
    cairo_destroy(sc);
    CombineMask(cr, shape, part.mode);
    cairo_surface_destroy(shape);
  }
}

}  // namespace orv::gdip

// ---- paths ---------------------------------------------------------------------
Status GdipCreatePath(FillMode mode, GpPath** path) {
  // Make checks the out pointer and whether the library is started, and the object may only be
  // touched when it returns Ok. The other creation functions rely on it in the same way.
  const Status s = Make(path);
  if (s == Ok) (*path)->fillMode = mode;
  return s;
}
Status GdipDeletePath(GpPath* path) {
  delete path;
  return Ok;
}
Status GdipResetPath(GpPath* path) {
  if (!path) return InvalidParameter;
  // Resetting clears the points and the figure state but keeps the fill mode, so it is saved
  // across the assignment.
  const FillMode mode = path->fillMode;
  *path = GpPath();
  path->fillMode = mode;
  return Ok;
}
Status GdipClosePathFigure(GpPath* path) {
  if (!path) return InvalidParameter;
  CloseLast(*path);
  return Ok;
}
// Bézier handles count as points: a line on an empty path gives 2, a rectangle 4, and an ellipse
// 13, one start plus four segments of three.
Status GdipGetPointCount(GpPath* path, int* count) {
  if (!path || !count) return InvalidParameter;
  *count = static_cast<int>(path->points.size());
  return Ok;
}
Status GdipAddPathLine(GpPath* path, float x1, float y1, float x2, float y2) {
  if (!path) return InvalidParameter;
  Join(*path, x1, y1);
  // The end point is stored even when it equals the start, so a zero-length line still leaves its
  // points in the path.
  Point(*path, x2, y2, kLine);
  return Ok;
}
Status GdipAddPathLine2I(GpPath* path, const GpPoint* points, int count) {
  // A single point is accepted; it only continues or starts a figure.
  if (!path || !points || count < 1) return InvalidParameter;
  Join(*path, static_cast<float>(points[0].X), static_cast<float>(points[0].Y));
  for (int i = 1; i < count; ++i) Point(*path, static_cast<float>(points[i].X), static_cast<float>(points[i].Y), kLine);
  return Ok;
}
Status GdipAddPathRectangle(GpPath* path, float x, float y, float w, float h) {
  if (!path) return InvalidParameter;
  // An empty rectangle adds nothing and still succeeds, whereas arcs, pies and ellipses of no size
  // are rejected.
  if (w <= 0 || h <= 0) return Ok;
  return Polygon(path, {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}});
}
Status GdipAddPathRectangleI(GpPath* path, int x, int y, int w, int h) {
  return GdipAddPathRectangle(path, static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                              static_cast<float>(h));
}
Status GdipAddPathArc(GpPath* path, float x, float y, float w, float h, float start, float sweep) {
  if (!path || w <= 0 || h <= 0) return InvalidParameter;
  Arc(*path, x, y, w, h, start, sweep);
  return Ok;
}
Status GdipAddPathPie(GpPath* path, float x, float y, float w, float h, float start, float sweep) {
  if (!path || w <= 0 || h <= 0) return InvalidParameter;
  // The order builds the outline: a new figure starts at the centre, the arc's own join draws the
  // first radius, and closing draws the second.
  path->figureOpen = false;
  Join(*path, x + w / 2, y + h / 2);
  Arc(*path, x, y, w, h, start, sweep);
  CloseLast(*path);
  return Ok;
}
Status GdipAddPathEllipse(GpPath* path, float x, float y, float w, float h) {
  if (!path || w <= 0 || h <= 0) return InvalidParameter;
  // Must be read before Arc adds points. The flag itself is set only afterwards, because the Join
  // inside Arc clears it.
  const bool alone = path->points.empty();
  path->figureOpen = false;
  Arc(*path, x, y, w, h, 0, 360);
  CloseLast(*path);
  path->ellipseOnly = alone;
  path->ellipse = GpRectF{x, y, w, h};
  return Ok;
}
Status GdipAddPathPolygon(GpPath* path, const GpPointF* points, int count) {
  // A negative count has to be refused before the vector is built from it; too few points or a
  // null path are refused in Polygon.
  if (!points || count < 0) return InvalidParameter;
  return Polygon(path, std::vector<GpPointF>(points, points + count));
}
Status GdipAddPathPolygonI(GpPath* path, const GpPoint* points, int count) {
  if (!points || count < 0) return InvalidParameter;
  return Polygon(path, Floats(points, count));
}
Status GdipAddPathCurve(GpPath* path, const GpPointF* points, int count) {
  if (!path || !points || count < 2) return InvalidParameter;
  Curve(*path, std::vector<GpPointF>(points, points + count), 0.5f);
  return Ok;
}
Status GdipAddPathCurveI(GpPath* path, const GpPoint* points, int count) {
  return GdipAddPathCurve2I(path, points, count, 0.5f);
}
Status GdipAddPathCurve2I(GpPath* path, const GpPoint* points, int count, float tension) {
  if (!path || !points || count < 2) return InvalidParameter;
  Curve(*path, Floats(points, count), tension);
  return Ok;
}
Status GdipAddPathBezier(GpPath* path, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4) {
  if (!path) return InvalidParameter;
  // The start goes through Join and may add no point, but the three Bézier entries always follow
  // together, as EmitPath expects.
  Join(*path, x1, y1);
  Point(*path, x2, y2, kBezier);
  Point(*path, x3, y3, kBezier);
  Point(*path, x4, y4, kBezier);
  return Ok;
}

// ---- regions ---------------------------------------------------------------------
Status GdipCreateRegionRect(const GpRectF* rect, GpRegion** region) {
  if (!rect) return InvalidParameter;
  const Status s = Make(region);
  if (s == Ok) (*region)->parts.push_back(GpRegion::Part{CombineModeReplace, *rect, nullptr, nullptr});
  return s;
}
// The region keeps its own copy of the path, so the caller may change or delete the original
// afterwards.
Status GdipCreateRegionPath(GpPath* path, GpRegion** region) {
  if (!path) return InvalidParameter;
  const Status s = Make(region);
  if (s == Ok)
    (*region)->parts.push_back(
        GpRegion::Part{CombineModeReplace, std::nullopt, std::make_shared<GpPath>(*path), nullptr});
  return s;
}
Status GdipDeleteRegion(GpRegion* region) {
  delete region;
  return Ok;
}
Status GdipCombineRegionPath(GpRegion* region, GpPath* path, CombineMode mode) {
  if (!region || !path) return InvalidParameter;
  region->parts.push_back(GpRegion::Part{mode, std::nullopt, std::make_shared<GpPath>(*path), nullptr});
  return Ok;
}
Status GdipCombineRegionRegion(GpRegion* region, GpRegion* other, CombineMode mode) {
  if (!region || !other) return InvalidParameter;
  // The other region is copied as it stands now. The copy is complete before the part is appended,
  // so a region can be combined with itself without containing itself.
  region->parts.push_back(GpRegion::Part{mode, std::nullopt, nullptr, std::make_shared<GpRegion>(*other)});
  return Ok;
}
Status GdipIsVisibleRegionPoint(GpRegion* region, float x, float y, GpGraphics*, BOOL* result) {
  if (!region || !result) return InvalidParameter;
  // A small mask around the point, in the region's own coordinates.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(s);
  // Moves the queried point to the centre of the only pixel: for (10, 20) the shift is (-9.5,
  // -19.5), which lands on (0.5, 0.5). Without antialiasing, that centre decides whether the pixel
  // is covered.
  cairo_translate(cr, 0.5 - x, 0.5 - y);
  RenderRegion(cr, *region, 1, 1);
  cairo_destroy(cr);
  // Pending drawing must reach the pixel memory before it is read directly below.
  cairo_surface_flush(s);
  *result = cairo_image_surface_get_data(s)[0] >= 0x80;
  cairo_surface_destroy(s);
  return Ok;
}

// ---- matrices ----------------------------------------------------------------------
Status GdipCreateMatrix(GpMatrix** matrix) {
  const Status s = Make(matrix);
  // A newly made matrix is all zeros, which would collapse every point to the origin, so the
  // identity is set explicitly.
  if (s == Ok) cairo_matrix_init_identity(&(*matrix)->m);
  return s;
}
Status GdipCreateMatrix2(float m11, float m12, float m21, float m22, float dx, float dy, GpMatrix** matrix) {
  const Status s = Make(matrix);
  if (s == Ok) (*matrix)->m = Matrix(m11, m12, m21, m22, dx, dy);
  return s;
}
Status GdipCreateMatrix3(const GpRectF* rect, const GpPointF* plg, GpMatrix** matrix) {
  // Width and height are divisors below, so zero is refused; negative sizes are accepted and
  // mirror the mapping.
  if (!rect || !plg || rect->Width == 0 || rect->Height == 0) return InvalidParameter;
  // The three points are the images of the rectangle's top-left, top-right and bottom-left
  // corners. For the rectangle (10, 10, 100, 50) and the points (0, 0), (200, 0), (0, 100), both
  // scales are 2 and the offsets are -20, so (110, 10) maps to (200, 0).
  const double m11 = (plg[1].X - plg[0].X) / rect->Width, m12 = (plg[1].Y - plg[0].Y) / rect->Width;
  const double m21 = (plg[2].X - plg[0].X) / rect->Height, m22 = (plg[2].Y - plg[0].Y) / rect->Height;
  const Status s = Make(matrix);
  if (s == Ok)
    (*matrix)->m = Matrix(m11, m12, m21, m22, plg[0].X - m11 * rect->X - m21 * rect->Y,
                          plg[0].Y - m12 * rect->X - m22 * rect->Y);
  return s;
}
Status GdipCreateMatrix3I(const GpRect* rect, const GpPoint* plg, GpMatrix** matrix) {
  // Both pointers are read here for the conversion, so they are checked before the float version
  // repeats the test and looks at the size.
  if (!rect || !plg) return InvalidParameter;
  const GpRectF r{static_cast<float>(rect->X), static_cast<float>(rect->Y), static_cast<float>(rect->Width),
                  static_cast<float>(rect->Height)};
  const std::vector<GpPointF> p = Floats(plg, 3);
  return GdipCreateMatrix3(&r, p.data(), matrix);
}
Status GdipCloneMatrix(GpMatrix* matrix, GpMatrix** clone) {
  if (!matrix) return InvalidParameter;
  const Status s = Make(clone);
  if (s == Ok) (*clone)->m = matrix->m;
  return s;
}
Status GdipDeleteMatrix(GpMatrix* matrix) {
  delete matrix;
  return Ok;
}
// The array must have room for six floats. The values are kept as doubles, so precision can be
// lost on the way out.
Status GdipGetMatrixElements(const GpMatrix* matrix, float* e) {
  if (!matrix || !e) return InvalidParameter;
  const cairo_matrix_t& m = matrix->m;
  e[0] = static_cast<float>(m.xx);
  e[1] = static_cast<float>(m.yx);
  e[2] = static_cast<float>(m.xy);
  e[3] = static_cast<float>(m.yy);
  e[4] = static_cast<float>(m.x0);
  e[5] = static_cast<float>(m.y0);
  return Ok;
}
Status GdipSetMatrixElements(GpMatrix* matrix, float m11, float m12, float m21, float m22, float dx, float dy) {
  if (!matrix) return InvalidParameter;
  matrix->m = Matrix(m11, m12, m21, m22, dx, dy);
  return Ok;
}
Status GdipMultiplyMatrix(GpMatrix* matrix, GpMatrix* other, MatrixOrder order) {
  if (!matrix || !other) return InvalidParameter;
  Combine(matrix->m, other->m, order);
  return Ok;
}
// The order changes the result: on a matrix that scales by 2, a translation of 10 takes x = 1 to
// 22 when prepended, (1 + 10) * 2, and to 12 when appended.
Status GdipTranslateMatrix(GpMatrix* matrix, float dx, float dy, MatrixOrder order) {
  if (!matrix) return InvalidParameter;
  Combine(matrix->m, Matrix(1, 0, 0, 1, dx, dy), order);
  return Ok;
}
Status GdipScaleMatrix(GpMatrix* matrix, float sx, float sy, MatrixOrder order) {
  if (!matrix) return InvalidParameter;
  Combine(matrix->m, Matrix(sx, 0, 0, sy, 0, 0), order);
  return Ok;
}
Status GdipShearMatrix(GpMatrix* matrix, float shx, float shy, MatrixOrder order) {
  if (!matrix) return InvalidParameter;
  // shy goes second and shx third, giving x' = x + shx * y and y' = y + shy * x. With shx = 0.5
  // and shy = 0, (0, 10) moves to (5, 10).
  Combine(matrix->m, Matrix(1, shy, shx, 1, 0, 0), order);
  return Ok;
}
Status GdipRotateMatrix(GpMatrix* matrix, float angle, MatrixOrder order) {
  if (!matrix) return InvalidParameter;
  cairo_matrix_t r;
  // The angle comes in degrees and cairo wants radians. A positive angle turns the x axis towards
  // the y axis: 90 takes (1, 0) to (0, 1), clockwise where y points down.
  cairo_matrix_init_rotate(&r, angle * kDegree);
  Combine(matrix->m, r, order);
  return Ok;
}
Status GdipInvertMatrix(GpMatrix* matrix) {
  if (!matrix) return InvalidParameter;
  // Inverts a copy, so a matrix without an inverse is reported and left as it was.
  cairo_matrix_t m = matrix->m;
  if (cairo_matrix_invert(&m) != CAIRO_STATUS_SUCCESS) return InvalidParameter;
  matrix->m = m;
  return Ok;
}
namespace {
template <typename Pt, bool Vector>
Status Transform(GpMatrix* matrix, Pt* points, int count) {
  // Transforms the points in place; an empty list counts as an error.
  if (!matrix || !points || count <= 0) return InvalidParameter;
  for (int i = 0; i < count; ++i) {
    double x = points[i].X, y = points[i].Y;
    if (Vector)
      cairo_matrix_transform_distance(&matrix->m, &x, &y);
    else
      cairo_matrix_transform_point(&matrix->m, &x, &y);
    // Integer points are rounded to the nearest whole number with halves away from zero: 2.5
    // becomes 3 and -2.5 becomes -3.
    if constexpr (std::is_same_v<Pt, GpPoint>) {
      points[i].X = static_cast<std::int32_t>(std::lround(x));
      points[i].Y = static_cast<std::int32_t>(std::lround(y));
    } else {
      points[i].X = static_cast<float>(x);
      points[i].Y = static_cast<float>(y);
    }
  }
  return Ok;
}
}  // namespace
Status GdipTransformMatrixPoints(GpMatrix* m, GpPointF* p, int n) { return Transform<GpPointF, false>(m, p, n); }
Status GdipTransformMatrixPointsI(GpMatrix* m, GpPoint* p, int n) { return Transform<GpPoint, false>(m, p, n); }
// The vector forms leave out the translation: a matrix that only shifts by (5, 5) takes the point
// (1, 1) to (6, 6), but leaves the vector (1, 1) unchanged.
Status GdipVectorTransformMatrixPoints(GpMatrix* m, GpPointF* p, int n) { return Transform<GpPointF, true>(m, p, n); }
Status GdipVectorTransformMatrixPointsI(GpMatrix* m, GpPoint* p, int n) { return Transform<GpPoint, true>(m, p, n); }
Status GdipIsMatrixInvertible(const GpMatrix* matrix, BOOL* result) {
  if (!matrix || !result) return InvalidParameter;
  // cairo's inversion overwrites its argument, so the test runs on a copy.
  cairo_matrix_t m = matrix->m;
  *result = cairo_matrix_invert(&m) == CAIRO_STATUS_SUCCESS;
  return Ok;
}
Status GdipIsMatrixIdentity(const GpMatrix* matrix, BOOL* result) {
  if (!matrix || !result) return InvalidParameter;
  // The comparison is exact, so a matrix brought back to identity through rotations may fail it by
  // a rounding error.
  const cairo_matrix_t& m = matrix->m;
  *result = m.xx == 1 && m.yx == 0 && m.xy == 0 && m.yy == 1 && m.x0 == 0 && m.y0 == 0;
  return Ok;
}

/*
 * Replays a stream of EMF+ records on a device context through cairo. Play walks the records of a
 * block and passes each body to Impl::Record, which stores an object in a slot, changes the
 * graphics state, or builds a Shape and hands it to a drawing method. The drawing methods meet in
 * Draw, which wraps the target's own pixels in a cairo surface, sets clip and matrix, and runs the
 * caller's body there. A header record must come before other records are obeyed, and an object
 * must be stored before a record can name its slot. State, slots and a half-received object live
 * in Impl, so they carry over from one Play call to the next.
 */
#include "platform/gdi/EmfPlus.h"


#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiInternal.h"
#include "platform/gdi/GraphicsApi.h"
#include "platform/gdi/ImageCodecs.h"
#include "platform/gdi/MetafilePlayer.h"
#include "platform/gdi/RecordBytes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/RtlString.h"

namespace orv::detail {

namespace {

// A record's bytes; a read past the end gives 0.
struct Data : TRecordBytes {
  // Not-a-number and infinities read as 0: no coordinate carries them on.
  double F32(std::size_t off) const {
    // The bits go through memcpy because reading the integer through a float pointer would break
    // the aliasing rules.
    const std::uint32_t u = U32(off);
    float f;
    std::memcpy(&f, &u, sizeof f);
    // The clamp keeps later sums and products such as x + w finite: a stored 3e20 is read as 1e7.
    return std::isfinite(f) ? std::clamp(static_cast<double>(f), -1e7, 1e7) : 0.0;
  }
  // An offset past the end yields an empty Data, so the subtraction cannot wrap and a reader given
  // the result sees zeros.
  Data From(std::size_t off) const { return off <= n ? Data{{p + off, n - off}} : Data{}; }
};

// Bounds of the state the records build.
constexpr int kObjectSlots = 64;
// Push drops a save beyond this many. A later Restore that finds no entry with its index leaves
// the state alone.
constexpr std::size_t kMaxSavedStates = 1024;
// A region's nodes, how deep its tree is read, and how many masks of the
// target's size combining it may hold at once.
constexpr std::size_t kMaxRegionNodes = 256;
// Limits the native stack used by ReadRegionNode while it recurses. A clip built up by Combine may
// grow deeper, since each call puts a new root on top; there kMaxRegionNodes bounds the recursion.
constexpr int kMaxRegionDepth = 64;
// An A8 mask takes about one byte per pixel, so on a 4000 x 3000 target each one costs some 12 MB
// and eight cost about 96 MB.
constexpr int kMaxRegionMasks = 8;
// 16,777,216 pixels, which is 64 MiB at four bytes each. ReadImage tests it before it allocates,
// and RenderMetafile uses it as the upper limit of its offscreen surface.
constexpr std::uint64_t kMaxImagePixels = std::uint64_t{1} << 24;
constexpr int kMaxImageSide = 32767;  // the widest and highest picture cairo draws from
// Longest text, in UTF-16 units, that a kDrawString or kDrawDriverString record may carry; a
// longer one is skipped whole.
constexpr std::size_t kMaxTextLength = 1 << 16;
// A path gradient's boundary points (curves flattened), the steps of its
// blend, and the triangles it is drawn with.
constexpr std::size_t kMaxGradientPoints = 512;
// Together with the ends 0 and 1 this gives at most 18 steps, hence 17 rings, and each ring counts
// as two triangles.
constexpr std::size_t kMaxGradientSteps = 16;
// Tested before each boundary segment, so the last one may overshoot it. With 17 rings a segment
// counts 34, and drawing stops after 241 segments at a count of 8194.
constexpr std::size_t kMaxGradientTriangles = 8192;

// Types that are not listed fall into the default case of Impl::Record and are skipped. kHeader
// and kEndOfFile are dealt with in Play, and kGetDC takes effect there through plainContext.
enum Record : std::uint16_t {
  kHeader = 0x4001, kEndOfFile = 0x4002, kGetDC = 0x4004, kObject = 0x4008, kClear = 0x4009,
  kFillRects = 0x400A, kDrawRects = 0x400B, kFillPolygon = 0x400C, kDrawLines = 0x400D,
  kFillEllipse = 0x400E, kDrawEllipse = 0x400F, kFillPie = 0x4010, kDrawPie = 0x4011, kDrawArc = 0x4012,
  kFillRegion = 0x4013, kFillPath = 0x4014, kDrawPath = 0x4015, kFillClosedCurve = 0x4016,
  kDrawClosedCurve = 0x4017, kDrawCurve = 0x4018, kDrawBeziers = 0x4019, kDrawImage = 0x401A,
  kDrawImagePoints = 0x401B, kDrawString = 0x401C, kSetAntiAliasMode = 0x401E, kSave = 0x4025,
  kRestore = 0x4026, kBeginContainer = 0x4027, kBeginContainerNoParams = 0x4028, kEndContainer = 0x4029,
  kSetWorldTransform = 0x402A, kResetWorldTransform = 0x402B, kMultiplyWorldTransform = 0x402C,
  kTranslateWorldTransform = 0x402D, kScaleWorldTransform = 0x402E, kRotateWorldTransform = 0x402F,
  kSetPageTransform = 0x4030, kResetClip = 0x4031, kSetClipRect = 0x4032, kSetClipPath = 0x4033,
  kSetClipRegion = 0x4034, kOffsetClip = 0x4035, kDrawDriverString = 0x4036,
};

// Record flags.
constexpr std::uint16_t kSolidColour = 0x8000;   // the brush field is a colour
constexpr std::uint16_t kCompressed = 0x4000;    // 16-bit integer coordinates
// One bit with a meaning for each record: kDrawLines closes its polyline, kFillClosedCurve fills
// by nonzero winding, and the world transform records append their matrix instead of putting it
// first.
constexpr std::uint16_t kClosedOrAppend = 0x2000;
// ReadPoints tests this bit before kCompressed, so it wins when both are set.
constexpr std::uint16_t kRelative = 0x0800;      // points relative to the one before

// ---- geometry --------------------------------------------------------------------------------

struct Pt {
  double x = 0, y = 0;
};

// A path: figures of lines and cubic Bézier curves.
struct Shape {
  enum Op : std::uint8_t { Move, Line, Curve, Close };
  // Emit and Figures walk this list with a running index into pts, so the two must be extended
  // together. Close takes no point; a missing control point would shift the points of the
  // operations after it.
  std::vector<Op> ops;
  std::vector<Pt> pts;  // one per Move and Line, three per Curve
  // True fills by nonzero winding, false by the even-odd rule.
  bool winding = false;
  void MoveTo(Pt p) { ops.push_back(Move), pts.push_back(p); }
  void LineTo(Pt p) { ops.push_back(Line), pts.push_back(p); }
  void CurveTo(Pt a, Pt b, Pt c) { ops.push_back(Curve), pts.insert(pts.end(), {a, b, c}); }
  void ClosePath() { ops.push_back(Close); }
  // Appends to what the shape already holds, so several rectangles can share one shape and be
  // painted in one fill. An empty vector adds nothing.
  void Polygon(const std::vector<Pt>& v, bool closed) {
    for (std::size_t i = 0; i < v.size(); ++i) i ? LineTo(v[i]) : MoveTo(v[i]);
    if (closed && !v.empty()) ClosePath();
  }
  void Rect(double x, double y, double w, double h) { Polygon({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, true); }
  // An arc of the ellipse in the rectangle, angles in degrees clockwise from
  // the x axis (y grows downwards); `pie` joins its ends through the centre.
  void Arc(double x, double y, double w, double h, double start, double sweep, bool pie, bool full) {
    const double cx = x + w / 2, cy = y + h / 2, rx = w / 2, ry = h / 2;
    // More than a full turn would trace the outline again; the limit also keeps `parts` at four or
    // fewer.
    sweep = std::clamp(sweep, -360.0, 360.0);
    // One cubic follows an ellipse closely up to a quarter turn, so longer arcs are split evenly:
    // 100 degrees become two pieces of 50, 360 become four of 90. A zero sweep still gives one
    // piece, with its ends in the same place.
    const int parts = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / 90.0)));
    const double step = sweep / parts * std::numbers::pi / 180;
    double a = start * std::numbers::pi / 180;
    const auto at = [&](double t) { return Pt{cx + rx * std::cos(t), cy + ry * std::sin(t)}; };
    if (pie) {
      MoveTo({cx, cy});
      LineTo(at(a));
    } else {
      MoveTo(at(a));
    }
    // Length of the control arms relative to the radius. For a quarter turn it is 4/3 * tan(22.5
    // degrees) = 0.5523. It takes the sign of `step`, so a negative sweep bends its arms the other
    // way without a separate case.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    for (int i = 0; i < parts; ++i, a += step) {
      const double b = a + step;
      const Pt p0 = at(a), p3 = at(b);
      CurveTo({p0.x - k * rx * std::sin(a), p0.y + k * ry * std::cos(a)},
              {p3.x + k * rx * std::sin(b), p3.y - k * ry * std::cos(b)}, p3);
    }
    // Closing leads a pie back to its centre and gives a full ellipse a join where its ends meet.
    // A plain arc stays open, so a pen puts caps on it.
    if (pie || full) ClosePath();
  }
  // A cardinal spline through `v`, segments `first` .. `first + count - 1`,
  // each a cubic Bézier curve whose control points follow the chord between
  // the neighbours of its ends, scaled by `tension` / 3. An open curve's end
  // takes its own point as the missing neighbour; a closed one wraps around.
  void Cardinal(const std::vector<Pt>& v, std::size_t first, std::size_t count, double tension, bool closed) {
    const std::size_t n = v.size();
    // A closed spline has as many segments as points, an open one has one fewer: five points allow
    // four segments. A request beyond that leaves the shape unchanged.
    if (n < 2 || first + count > (closed ? n : n - 1)) return;
    const auto at = [&](std::size_t i, int step) -> const Pt& {
      const auto m = static_cast<std::ptrdiff_t>(n), j = static_cast<std::ptrdiff_t>(i) + step;
      // With five points, index -1 becomes (-1 % 5 + 5) % 5 = 4 when closed and 0 when open. The
      // second modulo is needed because % keeps the sign of a negative operand.
      return v[static_cast<std::size_t>(closed ? (j % m + m) % m : std::clamp<std::ptrdiff_t>(j, 0, m - 1))];
    };
    // Tension 0 puts the control points on the segment's ends and so gives straight lines; 0.5
    // moves them by a sixth of the neighbours' chord.
    const double k = tension / 3;
    MoveTo(v[first]);
    for (std::size_t i = first; i < first + count; ++i) {
      const Pt &p0 = v[i], &p1 = at(i, 1), &before = at(i, -1), &after = at(i, 2);
      CurveTo({p0.x + k * (p1.x - before.x), p0.y + k * (p1.y - before.y)},
              {p1.x - k * (after.x - p0.x), p1.y - k * (after.y - p0.y)}, p1);
    }
    if (closed) ClosePath();
  }
  // The figures as closed polygons, each curve in eight lines; none when
  // there would be more than `most` points.
  std::vector<std::vector<Pt>> Figures(std::size_t most) const {
    std::vector<std::vector<Pt>> out;
    std::size_t k = 0, total = 0;
    for (Op op : ops) {
      // Closing needs no point here, because SetPathGradient joins each figure's last point to its
      // first by itself.
      if (op == Close) continue;
      if (op == Move || out.empty()) out.emplace_back();
      std::vector<Pt>& f = out.back();
      if (op == Curve) {
        // The curve starts at the last point collected. A figure that has none yet starts at the
        // first control point instead.
        const Pt a = f.empty() ? pts[k] : f.back(), b = pts[k], c = pts[k + 1], d = pts[k + 2];
        for (int i = 1; i <= 8; ++i) {
          // Counting begins at 1/8 because the point for t = 0 is already the last one in the
          // figure.
          const double t = i / 8.0, u = 1 - t;
          f.push_back({u * u * u * a.x + 3 * u * u * t * b.x + 3 * u * t * t * c.x + t * t * t * d.x,
                       u * u * u * a.y + 3 * u * u * t * b.y + 3 * u * t * t * c.y + t * t * t * d.y});
        }
        k += 3, total += 8;
      } else {
        f.push_back(pts[k++]), ++total;
      }
      // Tested after each operation, so the list grows at most eight points too long before it is
      // given up. A path gradient left without a boundary paints nothing.
      if (total > most) return {};
    }
    return out;
  }
  // Moving the control points is enough for curves too, since an affine map of a Bézier curve is
  // the curve of its mapped control points.
  void Transform(const cairo_matrix_t& m) {
    for (Pt& p : pts) cairo_matrix_transform_point(&m, &p.x, &p.y);
  }
  // Adds to cr's current path, read in cr's current matrix, without starting a new path. Callers
  // depend on the fill or clip before it having used up the old one.
  void Emit(cairo_t* cr) const {
    std::size_t k = 0;
    for (Op op : ops) {
      switch (op) {
        case Move: cairo_move_to(cr, pts[k].x, pts[k].y), ++k; break;
        case Line: cairo_line_to(cr, pts[k].x, pts[k].y), ++k; break;
        case Curve:
          cairo_curve_to(cr, pts[k].x, pts[k].y, pts[k + 1].x, pts[k + 1].y, pts[k + 2].x, pts[k + 2].y);
          k += 3;
          break;
        case Close: cairo_close_path(cr); break;
      }
    }
  }
};

// Shapes combined by set operations: a tree whose children come before
// their parent in `nodes`, the root last.
struct RegionTree {
  // The order matters in three places: ReadRegionNode casts the file's node types 1 to 5 to these
  // values, PaintRegion indexes its operator table from And, and `op < Leaf` tells a combination
  // from a plain node.
  enum Op : std::uint8_t { And = 1, Or, Xor, Exclude, Complement, Leaf, Empty, Infinite };
  struct Node {
    Op op = Empty;
    // Children are indexes into `nodes`, so a copied tree needs no repair. Nodes that are not
    // combinations keep -1.
    int left = -1, right = -1;
    Shape shape;  // of a leaf
  };
  std::vector<Node> nodes;

  static RegionTree Of(Op op, Shape shape = {}) {
    RegionTree r;
    r.nodes.push_back(Node{op, -1, -1, std::move(shape)});
    return r;
  }
  // Gives -1 for a tree without nodes, which must not be used as an index; Bounded rejects such a
  // tree before it is stored.
  int Root() const { return static_cast<int>(nodes.size()) - 1; }
  bool Combines(int i) const { return nodes[i].op < Leaf; }
  // `a` combined with `b`.
  static RegionTree Combine(const RegionTree& a, Op op, const RegionTree& b) {
    RegionTree r = a;
    // Nodes of `a` keep their indexes and those of `b` move up by this much. With three nodes in
    // `a` and one in `b`, the latter lands at 3 and the new root at 4, with children 2 and 3.
    const int offset = static_cast<int>(a.nodes.size());
    for (Node n : b.nodes) {
      if (n.op < Leaf) n.left += offset, n.right += offset;
      r.nodes.push_back(std::move(n));
    }
    r.nodes.push_back(Node{op, a.Root(), r.Root(), {}});
    return r;
  }
  // Masks held at once while combining, beyond the one the region ends in:
  // one more for each combined right-hand side within a combined one.
  int ExtraMasks() const {
    // One forward pass is enough because children stand before their parents. A chain that grows
    // on the left needs no extra mask, however long; (A and B) or (C and D) needs one, for its
    // right side.
    std::vector<int> extra(nodes.size(), 0);
    for (std::size_t i = 0; i < nodes.size(); ++i)
      if (nodes[i].op < Leaf)
        extra[i] = std::max(extra[nodes[i].left], Combines(nodes[i].right) ? 1 + extra[nodes[i].right] : 0);
    return extra.empty() ? 0 : extra.back();
  }
  // The checks a tree must pass before it becomes a stored region or the current clip. They also
  // make Root a valid index for the code that draws it.
  bool Bounded() const { return !nodes.empty() && nodes.size() <= kMaxRegionNodes && ExtraMasks() <= kMaxRegionMasks; }
  void Transform(const cairo_matrix_t& m) {
    for (Node& n : nodes) n.shape.Transform(m);
  }
};

// The context's source supplies the coverage. cairo_create starts with opaque black, so a filled
// pixel of an A8 mask becomes fully covered.
void FillLeaf(cairo_t* cr, const Shape& shape) {
  shape.Emit(cr);
  cairo_set_fill_rule(cr, shape.winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  cairo_fill(cr);
}

// Declared ahead because PaintRegion and RegionMask call each other.
cairo_surface_t* RegionMask(const RegionTree& r, int i, const cairo_matrix_t& toPixels, cairo_antialias_t antialias,
                            int width, int height);

// Paints node `i` of the region onto `m`, the context of a cleared A8
// surface of `width` x `height` pixels, its shapes under m's matrix: each
// combination is the left side's mask changed by the right side's under a
// compositing operator.
void PaintRegion(cairo_t* m, const RegionTree& r, int i, int width, int height) {
  const RegionTree::Node& n = r.nodes[static_cast<std::size_t>(i)];
  switch (n.op) {
    case RegionTree::Leaf: FillLeaf(m, n.shape); return;
    case RegionTree::Infinite: cairo_paint(m); return;
    case RegionTree::Empty: return;
    default: break;
  }
  // The left side goes straight into this mask, which is still clear, under the default operator.
  // That is why a tree deep on the left needs no further surfaces.
  PaintRegion(m, r, n.left, width, height);
  static constexpr cairo_operator_t kOperators[] = {
      CAIRO_OPERATOR_IN,        // intersect: both
      CAIRO_OPERATOR_OVER,      // union: either
      CAIRO_OPERATOR_XOR,       // exclusive or: one of them
      CAIRO_OPERATOR_DEST_OUT,  // exclude: the left less the right
      CAIRO_OPERATOR_OUT,       // complement: the right less the left
  };
  cairo_save(m);
  // IN and OUT are unbounded operators in cairo: a fill under them also clears the mask outside
  // the filled shape. Intersect and complement rely on this when the right side is a single leaf
  // drawn directly.
  cairo_set_operator(m, kOperators[n.op - RegionTree::And]);
  const RegionTree::Node& right = r.nodes[static_cast<std::size_t>(n.right)];
  if (right.op == RegionTree::Leaf) {
    FillLeaf(m, right.shape);
  } else if (right.op == RegionTree::Infinite || right.op == RegionTree::Empty) {
    // The bool serves as alpha, 1 for everything and 0 for nothing. Painting with alpha 0 still
    // has an effect under IN and OUT: intersecting with an empty region must clear the mask.
    cairo_set_source_rgba(m, 0, 0, 0, right.op == RegionTree::Infinite);
    cairo_paint(m);
  } else {
    cairo_matrix_t matrix;
    cairo_get_matrix(m, &matrix);
    // A combined right side has to be finished by itself before it can be applied, so it gets a
    // mask of its own. These are the surfaces ExtraMasks counts.
    cairo_surface_t* side = RegionMask(r, n.right, matrix, cairo_get_antialias(m), width, height);
    // `side` is already in pixels of the mask, so the shapes' matrix must not be applied to it
    // again. The cairo_restore below brings back matrix, source and operator.
    cairo_identity_matrix(m);
    cairo_set_source_surface(m, side, 0, 0);
    cairo_paint(m);
    cairo_surface_destroy(side);
  }
  cairo_restore(m);
}

// Node `i` of the region as an A8 mask of `width` x
// `height` pixels; the caller destroys it.
cairo_surface_t* RegionMask(const RegionTree& r, int i, const cairo_matrix_t& toPixels, cairo_antialias_t antialias,
                            int width, int height) {
  // cairo clears a new image surface to transparent, which gives PaintRegion the empty mask it
  // expects.
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
  cairo_t* m = cairo_create(mask);
  // The clip, kept in device pixels, comes with the identity here; a region filled in world
  // coordinates comes with the drawing context's matrix.
  cairo_set_matrix(m, &toPixels);
  cairo_set_antialias(m, antialias);
  PaintRegion(m, r, i, width, height);
  cairo_destroy(m);
  cairo_surface_flush(mask);
  return mask;
}

// Whether cairo's clip can take the region as it is: intersections of
// shapes, less shapes filled alternately.
bool ClipsByPaths(const RegionTree& r, int i) {
  const RegionTree::Node& n = r.nodes[static_cast<std::size_t>(i)];
  switch (n.op) {
    case RegionTree::And: return ClipsByPaths(r, n.left) && ClipsByPaths(r, n.right);
    case RegionTree::Exclude: {
      const RegionTree::Node& right = r.nodes[static_cast<std::size_t>(n.right)];
      // ClipByPaths cuts the shape out by filling it together with a rectangle under the even-odd
      // rule. That matches a shape which is even-odd itself; one filled by winding would change
      // where its figures overlap, so it goes through a mask.
      return ClipsByPaths(r, n.left) && right.op == RegionTree::Leaf && !right.shape.winding;
    }
    case RegionTree::Or: case RegionTree::Xor: case RegionTree::Complement: return false;
    default: return true;
  }
}
// Call it only when ClipsByPaths has accepted the tree, since other operations fall into the
// default case and would be ignored. The shapes are in device pixels, so cr must still have its
// identity matrix.
void ClipByPaths(cairo_t* cr, const RegionTree& r, int i, int width, int height) {
  const RegionTree::Node& n = r.nodes[static_cast<std::size_t>(i)];
  switch (n.op) {
    case RegionTree::Leaf:
      cairo_set_fill_rule(cr, n.shape.winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
      n.shape.Emit(cr);
      cairo_clip(cr);
      break;
    case RegionTree::Empty:
      // A rectangle without area makes a clip that lets nothing through.
      cairo_rectangle(cr, 0, 0, 0, 0);
      cairo_clip(cr);
      break;
    case RegionTree::And:
      // cairo_clip intersects with the clip already set, so applying both sides one after the
      // other is the intersection.
      ClipByPaths(cr, r, n.left, width, height);
      ClipByPaths(cr, r, n.right, width, height);
      break;
    case RegionTree::Exclude:
      ClipByPaths(cr, r, n.left, width, height);
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
      // A frame one pixel larger than the target on each side: for a width of 100 it runs from -1
      // to 101. Points inside the shape are enclosed by both outlines, count as even and drop out;
      // the rest of the target stays.
      cairo_rectangle(cr, -1, -1, width + 2.0, height + 2.0);
      r.nodes[static_cast<std::size_t>(n.right)].shape.Emit(cr);
      cairo_clip(cr);
      break;
    default: break;
  }
}

// `count` points from `at`: 16-bit integers, 32-bit floats, or relative
// steps of one or two bytes each coordinate. Never more than the data holds.
std::vector<Pt> ReadPoints(const Data& d, std::size_t at, std::uint32_t count, std::uint16_t flags,
                           std::size_t* end = nullptr) {
  // A failed read returns an empty vector and leaves `end` untouched. Callers compare the size
  // with `count` to notice it.
  std::vector<Pt> out;
  // The start must lie within the data, or the subtraction on the next line would wrap round.
  if (!d.Has(at, 0)) return out;
  const std::size_t left = d.n - at;
  if (flags & kRelative) {
    // The shortest relative point takes two bytes, so a count the data cannot hold is refused
    // before memory is reserved for it.
    if (count > left / 2) return out;
    out.reserve(count);
    // Starts at (0, 0), so the first step is the first point itself.
    Pt last;
    std::size_t o = at;
    const auto step = [&](bool& ok) -> double {
      if (!d.Has(o, 1)) return ok = false, 0;
      const std::uint8_t b = d.p[o];
      if (b & 0x80) {
        if (!d.Has(o, 2)) return ok = false, 0;
        // Fifteen bits, high byte first, with the sign in 0x4000: the bytes FF FE give 0x7FFE, and
        // 0x7FFE - 0x8000 = -2.
        int v = ((b & 0x7F) << 8) | d.p[o + 1];
        if (v & 0x4000) v -= 0x8000;
        o += 2;
        return v;
      }
      ++o;
      // Seven bits with the sign in 0x40: 0x3F is 63, and 0x7F is 127 - 128 = -1.
      return (b & 0x40) ? static_cast<int>(b) - 0x80 : b;
    };
    for (std::uint32_t i = 0; i < count; ++i) {
      bool ok = true;
      // Both calls move `o`, so x has to be read before y. Initializers in one declaration run
      // from left to right, which two arguments of a function call would not promise.
      const double dx = step(ok), dy = step(ok);
      if (!ok) return {};
      last = Pt{last.x + dx, last.y + dy};
      out.push_back(last);
    }
    if (end) *end = o;
    return out;
  }
  const std::size_t each = flags & kCompressed ? 4 : 8;
  // Dividing the space left, rather than multiplying the count, cannot overflow.
  if (count > left / each) return out;
  out.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t o = at + i * each;
    out.push_back(flags & kCompressed ? Pt{static_cast<double>(d.I16(o)), static_cast<double>(d.I16(o + 2))}
                                      : Pt{d.F32(o), d.F32(o + 4)});
  }
  if (end) *end = at + count * each;
  return out;
}

struct RectF {
  double x = 0, y = 0, w = 0, h = 0;
};

RectF ReadRect(const Data& d, std::size_t at, bool compressed) {
  // The factor 1.0 turns the integers into doubles, since braces do not accept that conversion
  // implicitly. A compressed rectangle takes 8 bytes, the other form 16; the length is left to the
  // caller to check.
  if (compressed) return RectF{1.0 * d.I16(at), 1.0 * d.I16(at + 2), 1.0 * d.I16(at + 4), 1.0 * d.I16(at + 6)};
  return RectF{d.F32(at), d.F32(at + 4), d.F32(at + 8), d.F32(at + 12)};
}

cairo_matrix_t ReadMatrix(const Data& d, std::size_t at) {
  cairo_matrix_t m;
  // Six floats, 24 bytes, in cairo's order xx, yx, xy, yy, x0, y0. Bytes missing at the end read
  // as 0; if that leaves the matrix singular, Draw and SetTransformedSource catch it through
  // Invertible.
  cairo_matrix_init(&m, d.F32(at), d.F32(at + 4), d.F32(at + 8), d.F32(at + 12), d.F32(at + 16), d.F32(at + 20));
  return m;
}

cairo_matrix_t Identity() {
  cairo_matrix_t m;
  cairo_matrix_init_identity(&m);
  return m;
}

// `first`, then `then`.
cairo_matrix_t Then(const cairo_matrix_t& first, const cairo_matrix_t& then) {
  cairo_matrix_t m;
  cairo_matrix_multiply(&m, &first, &then);
  return m;
}

bool Invertible(const cairo_matrix_t& m) {
  // Tested before a matrix is inverted or given to cairo, because a singular one puts a cairo
  // context into an error state in which it draws nothing more.
  const double det = m.xx * m.yy - m.xy * m.yx;
  return std::isfinite(det) && std::abs(det) > 1e-12;
}

// ---- objects ---------------------------------------------------------------------------------

struct Colour {
  // Components from 0 to 1, not multiplied by alpha, as cairo's rgba calls take them. Pixels
  // written directly go through Premultiplied first.
  double r = 0, g = 0, b = 0, a = 1;
};
Colour ArgbColour(std::uint32_t c) {
  // 0x80FF0000 becomes red 1, green and blue 0, alpha 128 / 255 = 0.502.
  return Colour{((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0, (c >> 24) / 255.0};
}

// Pixels ready for cairo: premultiplied 0xAARRGGBB.
struct Image {
  // Both stay 0 when the image holds a metafile, which is how SetBrush knows that it has no pixels
  // to use as a texture.
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  std::vector<std::uint8_t> metafile;  // a picture in metafile form instead of pixels
};

// Metafiles nested in image objects are played this deep at most, and this
// many times in all within one picture.
constexpr int kMaxNesting = 4;
// RenderMetafile also counts its plays against this. The depth limit alone would not do, as a
// picture that draws several pictures at each level multiplies the work.
constexpr int kMaxNestedPlays = 256;
// These counters belong to the thread and not to a player, so that a player made for a nested
// picture goes on from the counts of the one around it.
thread_local int tNesting = 0;
thread_local int tNestedPlays = 0;

std::uint32_t Premultiplied(std::uint32_t argb) {
  const std::uint32_t a = argb >> 24;
  if (a == 255) return argb;
  // Adding 127 rounds the division: channel 255 at alpha 128 gives (32640 + 127) / 255 = 128. Each
  // result fits in eight bits, so the shifted channels cannot run into each other.
  const auto m = [&](int shift) { return ((((argb >> shift) & 0xFF) * a + 127) / 255) << shift; };
  return (a << 24) | m(16) | m(8) | m(0);
}

// `kind` decides which of the other fields mean anything. ReadBrush resets the whole brush before
// it fills them in.
struct Brush {
  enum Kind { Solid, Hatch, Linear, Texture, PathGradient } kind = Solid;
  Colour colour, back;                    // a path gradient's centre colour: `colour`
  int hatch = 0;
  RectF rect;                             // a gradient's rectangle
  // A linear gradient keeps its colours here as well, with blend factors already turned into
  // colours. ReadBrush supplies the two end colours when the record brings none.
  std::vector<std::pair<double, Colour>> stops;  // of a path gradient: preset colours, 0 at the boundary
  // A path gradient: its boundary, centre point and the colours at its
  // boundary points, the last one for the points after it; blend factors
  // (position from the boundary towards the centre, share of the centre colour).
  std::vector<std::vector<Pt>> boundary;
  bool boundaryWinding = false;
  Pt centre;
  std::vector<Colour> surround;
  std::vector<std::pair<double, double>> factors;
  // 0 repeats the pattern and 4 stops it at its edge; SetBrush mirrors it for other values.
  int wrap = 0;
  cairo_matrix_t transform = Identity();  // a gradient's or texture's own
  // Shared, so copying a brush into a pen or an object does not copy the pixels.
  std::shared_ptr<Image> image;
};

struct Pen {
  double width = 1;
  // SetPen takes the width as world units for 0 and 2, and converts it by UnitPixels for other
  // values.
  int unit = 0;
  int startCap = 0, join = 0, dash = 0;
  double miter = 10, dashOffset = 0;
  // Lengths in multiples of the pen's width, used when `dash` is 5.
  std::vector<double> dashes;
  Brush brush;
};

struct Font {
  // The size in `unit`; FontSize turns it into world units when the text is drawn.
  double em = 12;
  int unit = 3;
  bool bold = false, italic = false;
  std::string family;
};

struct StringFormat {
  // DrawText tests two bits: 0x1000 turns off wrapping between words, 0x4000 turns off clipping to
  // the layout rectangle.
  std::uint32_t flags = 0;
  int align = 0, lineAlign = 0;
};

// What a slot holds. `kind` names the one member that was filled in; BrushOf and ObjectOf check
// it, so a record that names a slot of another kind gets a null pointer.
struct Object {
  enum Kind { None, BrushK, PenK, PathK, ImageK, FontK, FormatK, RegionK } kind = None;
  Brush brush;
  Pen pen;
  Shape path;
  RegionTree region;
  std::shared_ptr<Image> image;
  Font font;
  StringFormat format;
};

// The size of a pixel of `unit` in device pixels, `dpi` to the inch.
double UnitPixels(int unit, double dpi, bool video) {
  // At 96 dots per inch, unit 3 is 1.333 pixels, unit 5 is 0.32 and unit 6 is 3.78.
  switch (unit) {
    case 1: return video ? 1 : dpi / 100;  // display
    case 3: return dpi / 72;
    case 4: return dpi;
    case 5: return dpi / 300;
    case 6: return dpi / 25.4;
    default: return 1;  // world and pixels
  }
}

// The state that a save or a container copies and a restore brings back as a whole. Objects are
// not part of it. The clip is a pointer to a constant tree, so copies are cheap, and changing the
// clip means putting a new tree in its place.
struct GState {
  cairo_matrix_t world = Identity();
  cairo_matrix_t container = Identity();  // from a container's coordinates to the page
  int pageUnit = 1;
  double pageScale = 1;
  std::shared_ptr<const RegionTree> clip;  // in device pixels of the target; none: not clipped
  bool antialias = false;
};

}  // namespace

// ---- the player ------------------------------------------------------------------------------

struct EmfPlusPlayer::Impl {
  HDC hdc;
  cairo_matrix_t toTarget;  // reference device pixels to pixels of the target
  std::size_t fileSize;
  // When false, Play still follows header and end records but executes nothing, and
  // DrawsPlainRecords answers true.
  bool canDraw = false;
  // Set by Draw before it runs its body. SetPen, AddTriangle and FillRegion read them, so they
  // must be called from within one.
  int targetWidth = 0, targetHeight = 0;  // of the surface drawn on now
  // `active` holds from a header record to the end-of-file record. `plainContext` is set by a
  // kGetDC record and cleared by the next record while active.
  bool active = false, plainContext = false;
  double dpiX = 96, dpiY = 96;
  bool video = true;
  std::vector<RECT> baseClip;  // the target's clip when playing began; empty: none
  GState s;
  // One stack for saved states and containers, each entry with the index by which its restore
  // record asks for it.
  std::vector<std::pair<std::uint32_t, GState>> saved;
  std::array<Object, kObjectSlots> objects;
  // An object arriving in parts: its slot, its full size and what came so far.
  int partsSlot = -1;
  std::size_t partsTotal = 0;
  std::vector<std::uint8_t> parts;

  Impl(HDC dc, const double (&m)[6], std::size_t size) : hdc(dc), fileSize(size) {
    // An outermost player starts the count anew. A nested one must leave it alone, or the limit
    // would start again with each nested picture.
    if (tNesting == 0) tNestedPlays = 0;
    // A monochrome bitmap keeps to black and white: the plain records draw on it.
    const HDC__* target = CheckDC(dc);
    canDraw = target && !target->Mono() && GetDCSurface(dc) != nullptr;
    // The target's own mapping of logical coordinates, measured far apart
    // so that its rounding does not show.
    constexpr int kFar = 1 << 10;
    // Three points are enough for an affine mapping: the origin and one far along each axis.
    // LPtoDP gives whole pixels, and an error of one pixel over 1024 units shifts the scale by
    // less than 0.001.
    POINT p[3] = {{0, 0}, {kFar, 0}, {0, kFar}};
    LPtoDP(dc, p, 3);
    cairo_matrix_t logical;
    cairo_matrix_init(&logical, (p[1].x - p[0].x) / double(kFar), (p[1].y - p[0].y) / double(kFar),
                      (p[2].x - p[0].x) / double(kFar), (p[2].y - p[0].y) / double(kFar), p[0].x, p[0].y);
    cairo_matrix_t picture;
    cairo_matrix_init(&picture, m[0], m[1], m[2], m[3], m[4], m[5]);
    // The picture's own matrix comes first and gives logical coordinates, which the measured
    // mapping then takes to the target's pixels.
    toTarget = Then(picture, logical);
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    if (GetDrawingClipRgn(dc, rgn) == 1) {
      const int n = GetRegionRects(rgn, nullptr, 0);
      baseClip.resize(static_cast<std::size_t>(std::max(n, 0)));
      GetRegionRects(rgn, baseClip.data(), n);
      // A clip region without rectangles hides everything, whereas an empty baseClip stands for no
      // clip. One rectangle without area keeps the two apart.
      if (baseClip.empty()) baseClip.push_back(RECT{0, 0, 0, 0});
    }
    DeleteObject(rgn);
  }

  // ---- coordinates
  cairo_matrix_t Page() const {
    // The axes are scaled separately because the reference device may have different resolutions
    // across and down.
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, UnitPixels(s.pageUnit, dpiX, video) * s.pageScale,
                            UnitPixels(s.pageUnit, dpiY, video) * s.pageScale);
    return m;
  }
  // World coordinates to pixels of the target.
  cairo_matrix_t Device() const { return Then(Then(Then(s.world, s.container), Page()), toTarget); }

  // ---- drawing
  // Runs `body` with a cairo context on the target's pixels, clipped, in
  // world coordinates.
  // A clip that cairo cannot take as paths, as a mask of the target's size:
  // made again when the clip or the target changes.
  // Its edges are smoothed as the drawing is: with antialiasing off, every
  // pixel is wholly inside or outside.
  std::shared_ptr<const RegionTree> maskOf;
  // Owned here: ClipMask replaces it and the destructor frees it, so a caller of ClipMask must not
  // destroy what it gets.
  cairo_surface_t* mask = nullptr;
  int maskWidth = 0, maskHeight = 0;
  bool maskSmoothed = false;
  cairo_surface_t* ClipMask(int width, int height) {
    // Comparing pointers is enough because a clip tree is not changed once it is set. maskOf also
    // keeps the old tree alive, so a new one cannot turn up at the same address and be taken for
    // it.
    if (mask && maskOf == s.clip && maskWidth == width && maskHeight == height && maskSmoothed == s.antialias)
      return mask;
    if (mask) cairo_surface_destroy(mask);
    maskOf = s.clip, maskWidth = width, maskHeight = height, maskSmoothed = s.antialias;
    // The clip's shapes are already in pixels of the target, hence the identity matrix.
    return mask = RegionMask(*s.clip, s.clip->Root(), Identity(),
                             s.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE, width, height);
  }
  ~Impl() {
    if (mask) cairo_surface_destroy(mask);
  }

  // `op` puts the drawing onto the target where the clip is a mask.
  template <typename Body>
  void Draw(Body&& body, cairo_operator_t op = CAIRO_OPERATOR_OVER) {
    if (!canDraw) return;
    const cairo_matrix_t m = Device();
    // Transforms that blow a world unit up beyond any target, or throw the
    // drawing far off it, leave nothing to see.
    constexpr double kMaxScale = 1e5, kMaxShift = 1e7;
    if (!Invertible(m) || std::abs(m.xx) > kMaxScale || std::abs(m.xy) > kMaxScale || std::abs(m.yx) > kMaxScale ||
        std::abs(m.yy) > kMaxScale || std::abs(m.x0) > kMaxShift || std::abs(m.y0) > kMaxShift)
      return;
    HDC__* dc = CheckDC(hdc);
    if (!dc) return;
    SurfaceAccess access(dc);
    TSurface* surf = access.surf;
    if (!surf || surf->width <= 0 || surf->height <= 0) return;
    targetWidth = surf->width;
    targetHeight = surf->height;
    // cairo draws straight into the surface's pixels without a copy, so they must stay in place
    // until `target` is destroyed. Rows follow each other without padding, which makes the stride
    // four bytes per pixel.
    cairo_surface_t* target = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(surf->pixels.data()), CAIRO_FORMAT_ARGB32, surf->width, surf->height,
        surf->width * 4);
    cairo_t* cr = cairo_create(target);
    // Both this clip and s.clip are in device pixels, so they have to be set while the context
    // still has its identity matrix; the world matrix follows afterwards.
    if (!baseClip.empty()) {
      for (const RECT& r : baseClip) cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
      cairo_clip(cr);
    }
    cairo_surface_t* clipMask = nullptr;
    if (s.clip && ClipsByPaths(*s.clip, s.clip->Root())) {
      ClipByPaths(cr, *s.clip, s.clip->Root(), surf->width, surf->height);
      // ClipByPaths may leave the even-odd rule set. The body should start from cairo's default.
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    } else if (s.clip) {
      clipMask = ClipMask(surf->width, surf->height);
    }
    cairo_set_antialias(cr, s.antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    cairo_set_matrix(cr, &m);
    // With a mask the body draws into a separate group, and the group then goes onto the target
    // once through the mask. This way a body may make several drawing calls or set clips of its
    // own.
    if (clipMask) cairo_push_group(cr);
    body(cr);
    if (clipMask) {
      cairo_pop_group_to_source(cr);
      cairo_identity_matrix(cr);
      // The operator is applied to the group as a whole. kClear passes SOURCE so that its colour
      // replaces the target's pixels within the mask instead of being blended over them.
      cairo_set_operator(cr, op);
      cairo_mask_surface(cr, clipMask, 0, 0);
    }
    cairo_destroy(cr);
    // The context goes first, then the flush completes outstanding drawing in the pixels before
    // the surface wrapper is dropped.
    cairo_surface_flush(target);
    cairo_surface_destroy(target);
  }

  // A gradient or texture as cairo's source, placed by the brush's transform
  // (kept untransformed where that cannot be undone); the pattern is let go.
  static void SetTransformedSource(cairo_t* cr, cairo_pattern_t* p, const cairo_matrix_t& transform) {
    if (Invertible(transform)) {
      cairo_matrix_t inv = transform;
      // A cairo pattern matrix leads from user space to pattern space, the opposite way to the
      // brush's transform: a brush enlarged by 2 needs a matrix that scales by 0.5.
      cairo_matrix_invert(&inv);
      cairo_pattern_set_matrix(p, &inv);
    }
    cairo_set_source(cr, p);
    // The context holds its own reference to its source, so ours can go.
    cairo_pattern_destroy(p);
  }

  // A brush as cairo's source; false when it paints nothing.
  bool SetBrush(cairo_t* cr, const Brush& b) {
    // Call this once the context has its final matrix, since cairo fixes a source in place by the
    // matrix in force when it is set. Later changes of the matrix do not move it.
    switch (b.kind) {
      case Brush::Solid:
        cairo_set_source_rgba(cr, b.colour.r, b.colour.g, b.colour.b, b.colour.a);
        // Fills and strokes are skipped for a fully transparent colour. kClear ignores this
        // result, because clearing to transparent still has to write pixels.
        return b.colour.a > 0;
      case Brush::Hatch: {
        // An 8x8 pattern in pixels of the target.
        cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
        auto* px = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(tile));
        // The stride comes in bytes; divided by four it steps through 32-bit pixels.
        const int stride = cairo_image_surface_get_stride(tile) / 4;
        const std::uint32_t fore = Premultiplied(Argb(b.colour)), back = Premultiplied(Argb(b.back));
        for (int y = 0; y < 8 && px; ++y)
          for (int x = 0; x < 8; ++x) px[y * stride + x] = HatchBit(b.hatch, x, y) ? fore : back;
        // Tells cairo that the pixels were changed behind its back, so that it does not use
        // anything it kept from before.
        cairo_surface_mark_dirty(tile);
        cairo_pattern_t* p = cairo_pattern_create_for_surface(tile);
        cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
        cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
        cairo_matrix_t user;
        cairo_get_matrix(cr, &user);
        // cairo takes a device pixel back to user space and then through this matrix. Using the
        // user matrix itself cancels the first step, so the tile stays aligned to pixels whatever
        // the world transform is.
        cairo_pattern_set_matrix(p, &user);  // pattern space: device pixels
        cairo_set_source(cr, p);
        cairo_pattern_destroy(p);
        cairo_surface_destroy(tile);
        return true;
      }
      case Brush::Linear: {
        // The colours run along x from one side of the rectangle to the other. A gradient at an
        // angle gets its direction from the brush's transform.
        cairo_pattern_t* p = cairo_pattern_create_linear(b.rect.x, 0, b.rect.x + b.rect.w, 0);
        for (const auto& [at, c] : b.stops) cairo_pattern_add_color_stop_rgba(p, at, c.r, c.g, c.b, c.a);
        // With wrap 4 a gradient continues in its end colours; a texture with the same value
        // paints nothing beyond its picture.
        cairo_pattern_set_extend(p, b.wrap == 4 ? CAIRO_EXTEND_PAD : b.wrap == 0 ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_REFLECT);
        SetTransformedSource(cr, p, b.transform);
        return true;
      }
      case Brush::PathGradient: return SetPathGradient(cr, b);
      case Brush::Texture: {
        // Covers an image kept as a metafile as well, as its width is 0.
        if (!b.image || b.image->width <= 0) return false;
        cairo_surface_t* img = ImageSurface(*b.image);
        cairo_pattern_t* p = cairo_pattern_create_for_surface(img);
        cairo_pattern_set_extend(p, b.wrap == 4 ? CAIRO_EXTEND_NONE : b.wrap == 0 ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_REFLECT);
        SetTransformedSource(cr, p, b.transform);
        // The pattern keeps the surface alive, and the pixels belong to the brush's image, which
        // outlasts the drawing.
        cairo_surface_destroy(img);
        return true;
      }
    }
    return false;
  }

  // A path gradient: triangles from the centre to each boundary segment,
  // in rings where a blend or preset colours step the colours between the
  // boundary and the centre, each drawn as a patch of cairo's mesh with
  // its corners' colours, cut to the target first so that no patch is
  // larger than it. Outside the boundary the brush paints nothing.
  bool SetPathGradient(cairo_t* cr, const Brush& b) {
    cairo_matrix_t user;
    cairo_get_matrix(cr, &user);
    // The mesh is built in device pixels, which lets AddTriangle cut it against the target's own
    // edges.
    const cairo_matrix_t toDevice = Then(b.transform, user);
    if (!Invertible(toDevice) || b.boundary.empty()) return false;
    // Positions at which the colour may bend, from the boundary at 0 to the centre at 1. One blend
    // factor at 0.25 gives 0, 0.25, 1 and so two rings. Duplicates are removed so that no ring is
    // empty.
    std::vector<double> steps{0, 1};
    for (const auto& f : b.factors) steps.push_back(f.first);
    for (const auto& c : b.stops) steps.push_back(c.first);
    std::sort(steps.begin(), steps.end());
    steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
    const auto lerp = [](const Colour& a, const Colour& z, double t) {
      return Colour{a.r + (z.r - a.r) * t, a.g + (z.g - a.g) * t, a.b + (z.b - a.b) * t, a.a + (z.a - a.a) * t};
    };
    // Piecewise linear through (position, value) points, sorted by position.
    const auto along = [&](const auto& points, double t, auto value, auto mix) {
      // Needs at least one point. Before the first position the first value holds, and after the
      // last position the last one; in between the two neighbours are mixed.
      auto z = std::lower_bound(points.begin(), points.end(), t, [](const auto& p, double v) { return p.first < v; });
      if (z == points.begin()) return value(*z);
      if (z == points.end()) return value(points.back());
      const auto a = std::prev(z);
      const double span = z->first - a->first;
      return mix(value(*a), value(*z), span > 0 ? (t - a->first) / span : 1.0);
    };
    auto presets = b.stops;
    auto factors = b.factors;
    // The sort is stable so that entries at the same position keep the order of the record, since
    // that order decides which colour comes before a sudden change and which after it. Copies are
    // sorted because the brush is constant.
    std::stable_sort(presets.begin(), presets.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    std::stable_sort(factors.begin(), factors.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    const auto colourAt = [&](const Colour& edge, double t) {
      // Preset colours take precedence and ignore the boundary's colours. Otherwise the edge
      // colour moves towards the centre colour by `share`, which without factors is the distance
      // itself: at t = 0.25 the edge still makes up 75 percent.
      if (!presets.empty())
        return along(presets, t, [](const auto& p) { return p.second; }, lerp);
      const double share = factors.empty() ? t
          : along(factors, t, [](const auto& p) { return p.second; }, [](double x, double y, double u) { return x + (y - x) * u; });
      return lerp(edge, b.colour, share);
    };
    const auto surround = [&](std::size_t i) {
      return b.surround.empty() ? b.colour : b.surround[std::min(i, b.surround.size() - 1)];
    };
    cairo_pattern_t* mesh = cairo_pattern_create_mesh();
    // `first` counts the points of the figures already done, as the surround colours are numbered
    // through all figures together.
    std::size_t triangles = 0, first = 0;
    Pt centre = b.centre;
    cairo_matrix_transform_point(&toDevice, &centre.x, &centre.y);
    for (const std::vector<Pt>& figure : b.boundary) {
      const std::size_t n = figure.size();
      for (std::size_t i = 0; i < n && triangles < kMaxGradientTriangles; ++i) {
        // The modulo adds the segment from the last point back to the first, so a figure is closed
        // whether or not its path said so.
        Pt p = figure[i], q = figure[(i + 1) % n];
        cairo_matrix_transform_point(&toDevice, &p.x, &p.y);
        cairo_matrix_transform_point(&toDevice, &q.x, &q.y);
        const Colour cp = surround(first + i), cq = surround(first + (i + 1) % n);
        const auto toward = [&](const Pt& e, double t) { return Pt{e.x + (centre.x - e.x) * t, e.y + (centre.y - e.y) * t}; };
        // A ring's slice is a four-sided piece, p0 and q0 outside, p1 and q1 inside, split along
        // p0-q1. At the centre p1 and q1 coincide and one triangle is enough, though the count
        // still grows by two.
        for (std::size_t k = 0; k + 1 < steps.size(); ++k, triangles += 2) {
          const double t0 = steps[k], t1 = steps[k + 1];
          const Vertex p0{toward(p, t0), colourAt(cp, t0)}, q0{toward(q, t0), colourAt(cq, t0)},
              p1{toward(p, t1), colourAt(cp, t1)}, q1{toward(q, t1), colourAt(cq, t1)};
          AddTriangle(mesh, q1, p0, q0);
          if (t1 < 1) AddTriangle(mesh, p1, p0, q1);
        }
      }
      first += n;
    }
    // Nothing outside the boundary: it clips the drawing, whose outline is kept.
    cairo_path_t* outline = cairo_copy_path(cr);
    // The clip below needs the boundary's fill rule, while the caller has already set the rule for
    // its own path, so that one is kept to be put back.
    const cairo_fill_rule_t rule = cairo_get_fill_rule(cr);
    cairo_new_path(cr);
    // The boundary is in the brush's own coordinates, so its transform is added just for tracing
    // the clip.
    cairo_transform(cr, &b.transform);
    for (const std::vector<Pt>& figure : b.boundary) {
      // Without a current point cairo_line_to acts as cairo_move_to, so the first point needs no
      // special case.
      for (const Pt& p : figure) cairo_line_to(cr, p.x, p.y);
      cairo_close_path(cr);
    }
    cairo_set_fill_rule(cr, b.boundaryWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr);
    // Must come before the outline is appended: cairo_copy_path returned it in user coordinates,
    // which mean the same places only under the same matrix.
    cairo_set_matrix(cr, &user);
    cairo_set_fill_rule(cr, rule);
    cairo_append_path(cr, outline);
    cairo_path_destroy(outline);
    cairo_pattern_set_matrix(mesh, &user);  // pattern space: device pixels
    cairo_set_source(cr, mesh);
    cairo_pattern_destroy(mesh);
    return true;
  }
  struct Vertex {
    Pt at;
    Colour colour;
  };
  // A triangle of device pixels, less what lies beyond the target, as
  // patches of `mesh`; colours vary linearly across it.
  void AddTriangle(cairo_pattern_t* mesh, const Vertex& a, const Vertex& b, const Vertex& c) const {
    // Cuts the polygon by one target edge after another. Each edge of a convex polygon can add at
    // most one corner, so the triangle ends with seven at most.
    std::vector<Vertex> poly{a, b, c}, next;
    // The bounds lie one pixel outside the target, so the cut edges themselves fall beyond its
    // pixels.
    const double lo = -1, right = targetWidth + 1.0, bottom = targetHeight + 1.0;
    // Each edge of the target in turn: x >= lo, x <= right, y >= lo, y <= bottom.
    for (int edge = 0; edge < 4 && !poly.empty(); ++edge) {
      const auto inside = [&](const Vertex& v) {
        const double x = edge < 2 ? v.at.x : v.at.y;
        return edge % 2 == 0 ? x >= lo : x <= (edge == 1 ? right : bottom);
      };
      const auto cut = [&](const Vertex& u, const Vertex& v) {
        const double x0 = edge < 2 ? u.at.x : u.at.y, x1 = edge < 2 ? v.at.x : v.at.y;
        const double bound = edge % 2 == 0 ? lo : (edge == 1 ? right : bottom);
        // The divisor cannot be 0: `cut` is called for two corners on opposite sides of the bound,
        // so their coordinates differ.
        const double t = (bound - x0) / (x1 - x0);
        const auto mix = [&](double p, double q) { return p + (q - p) * t; };
        return Vertex{{mix(u.at.x, v.at.x), mix(u.at.y, v.at.y)},
                      {mix(u.colour.r, v.colour.r), mix(u.colour.g, v.colour.g), mix(u.colour.b, v.colour.b),
                       mix(u.colour.a, v.colour.a)}};
      };
      next.clear();
      for (std::size_t i = 0; i < poly.size(); ++i) {
        const Vertex &u = poly[i], &v = poly[(i + 1) % poly.size()];
        // Inner corners are kept, and a side that crosses the bound adds its crossing point. With
        // one corner of a triangle outside, two corners and two crossings remain, a four-sided
        // piece.
        if (inside(u)) next.push_back(u);
        if (inside(u) != inside(v)) next.push_back(cut(u, v));
      }
      poly.swap(next);
    }
    // A fan from corner 0: five corners give three triangles. This works because cutting a
    // triangle by straight edges leaves a convex polygon. With fewer than three corners nothing is
    // drawn.
    for (std::size_t i = 1; i + 1 < poly.size(); ++i) {
      const Vertex* corner[3] = {&poly[0], &poly[i], &poly[i + 1]};
      cairo_mesh_pattern_begin_patch(mesh);
      cairo_mesh_pattern_move_to(mesh, corner[0]->at.x, corner[0]->at.y);
      cairo_mesh_pattern_line_to(mesh, corner[1]->at.x, corner[1]->at.y);
      cairo_mesh_pattern_line_to(mesh, corner[2]->at.x, corner[2]->at.y);
      // A cairo patch has four corners. With only two lines given, cairo closes it back to the
      // start, so the fourth corner falls on the first and k % 3 gives it the same colour.
      for (unsigned k = 0; k < 4; ++k) {
        const Colour& col = corner[k % 3]->colour;
        cairo_mesh_pattern_set_corner_color_rgba(mesh, k, col.r, col.g, col.b, col.a);
      }
      cairo_mesh_pattern_end_patch(mesh);
    }
  }

  static std::uint32_t Argb(const Colour& c) {
    // Rounds to the nearest step, so a colour made by ArgbColour gets its bytes back: 128 / 255
    // returns as 128.
    const auto v = [](double x) { return static_cast<std::uint32_t>(std::lround(std::clamp(x, 0.0, 1.0) * 255)); };
    return (v(c.a) << 24) | (v(c.r) << 16) | (v(c.g) << 8) | v(c.b);
  }
  // Whether pixel (x, y) of an 8x8 cell shows the hatch's lines.
  static bool HatchBit(int style, int x, int y) {
    switch (style) {
      case 0: return y == 0;                              // horizontal
      case 1: return x == 0;                              // vertical
      case 2: return x == y;                              // forward diagonal
      case 3: return x == 7 - y;                          // backward diagonal
      case 4: return x == 0 || y == 0;                    // cross
      case 5: return x == y || x == 7 - y;                // diagonal cross
      // Sets 3 of the 64 pixels, (0, 0), (5, 5) and (2, 6), about 5 percent.
      case 6: return (x + y * 3) % 20 == 0;               // 5 percent
      case 7: return (x + y * 5) % 10 == 0;               // 10 percent
      case 8: return (x + y * 2) % 5 == 0;                // 20 percent
      case 9: return (x + y * 2) % 4 == 0;                // 25 percent
      case 10: return (x + y) % 3 == 0;                   // 30 percent
      case 11: return (x + y) % 5 < 2;                    // 40 percent
      case 12: return (x + y) % 2 == 0;                   // 50 percent
      // Styles 13 to 52 share one checkerboard in place of their own patterns; numbers outside the
      // range get horizontal lines.
      default: return style > 12 && style < 53 ? (x + y) % 2 == 0 : y == 0;
    }
  }
  cairo_surface_t* ImageSurface(Image& img) {
    // Wraps the image's pixels without copying them. The caller destroys the surface and must keep
    // the image, and the size of its pixel vector, unchanged until then.
    return cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(img.pixels.data()),
                                               CAIRO_FORMAT_ARGB32, img.width, img.height, img.width * 4);
  }

  // Width of a pen in world units, at least a pixel of the target.
  // `length`: how long the outline is in world units, which bounds the
  // number of dashes drawn.
  void SetPen(cairo_t* cr, const Pen& pen, double length) {
    // Converts lengths through cr's matrix, so it must run after Draw has set the world matrix.
    double width = pen.width;
    if (pen.unit != 0 && pen.unit != 2) {
      // Fixed units: their size in device pixels, back in world units.
      const cairo_matrix_t toPage = Then(s.world, s.container);
      // The root of the determinant is the mean scale of the transform, which also holds under
      // rotation, where xx alone would not do.
      const double worldScale = std::sqrt(std::abs(toPage.xx * toPage.yy - toPage.xy * toPage.yx));
      const double page = UnitPixels(s.pageUnit, dpiX, video) * s.pageScale;
      // A width of 1 in unit 3 is 1.333 pixels at 96 dots per inch. With a world scale of 2 and
      // one pixel per page unit it becomes 0.667 world units, and the matrix makes 1.333 pixels of
      // it again.
      if (worldScale > 0 && page > 0) width = width * UnitPixels(pen.unit, dpiX, video) / (worldScale * page);
    }
    double dx = width, dy = 0, ex = 0, ey = width;
    cairo_user_to_device_distance(cr, &dx, &dy);
    cairo_user_to_device_distance(cr, &ex, &ey);
    // The narrower of the two directions counts, so a pen squeezed along one axis is still widened
    // enough to show.
    const double device = std::min(std::hypot(dx, dy), std::hypot(ex, ey));
    // A pen 0.25 pixels wide is divided by 0.25 and comes out one pixel wide.
    if (!(device >= 1) && device > 0) width /= device;
    // No pen is wider than twice the target.
    const double widest = 2.0 * std::max(targetWidth, targetHeight) + 16;
    if (device > widest) width *= widest / device;
    // A width of zero or less becomes one device pixel, found by taking a step of one pixel back
    // through the inverse matrix.
    if (!(width > 0)) {
      double ux = 1, uy = 0;
      cairo_matrix_t inv;
      cairo_get_matrix(cr, &inv);
      if (Invertible(inv)) {
        cairo_matrix_invert(&inv);
        cairo_matrix_transform_distance(&inv, &ux, &uy);
        width = std::hypot(ux, uy);
      } else {
        width = 1;
      }
    }
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, pen.startCap == 2   ? CAIRO_LINE_CAP_ROUND
                           : pen.startCap == 1 ? CAIRO_LINE_CAP_SQUARE
                                               : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, pen.join == 1 ? CAIRO_LINE_JOIN_BEVEL : pen.join == 2 ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, std::clamp(pen.miter, 1.0, 1000.0));
    // Lengths in pen widths for dash styles 0 to 4. The first is empty, which leaves the line
    // solid.
    static const std::vector<double> kStyles[] = {{}, {3, 1}, {1, 1}, {3, 1, 1, 1}, {3, 1, 1, 1, 1, 1}};
    const std::vector<double>& pattern = pen.dash == 5 ? pen.dashes : kStyles[std::clamp(pen.dash, 0, 4)];
    std::vector<double> scaled;
    double total = 0;
    // cairo rejects a dash pattern with negative lengths or with nothing but zeros and stops
    // drawing on that context. Negative lengths therefore become 0, and the total must be positive
    // before the pattern is set.
    for (double v : pattern) scaled.push_back(std::max(v, 0.0) * width), total += scaled.back();
    // Dashes finer than the outline has room for are drawn as a solid line.
    if (total > 0 && length / total < 100000) cairo_set_dash(cr, scaled.data(), static_cast<int>(scaled.size()), pen.dashOffset * width);
  }

  void Fill(const Shape& shape, const Brush& brush) {
    Draw([&](cairo_t* cr) {
      shape.Emit(cr);
      // Set before SetBrush, because a path gradient changes the rule for its own clip and puts
      // back the one it found. The path is there already for the same reason: the gradient copies
      // and restores it.
      cairo_set_fill_rule(cr, shape.winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
      if (SetBrush(cr, brush)) cairo_fill(cr);
    });
  }
  // A region of one shape is filled as the shape; a combined one through
  // its mask.
  void FillRegion(const RegionTree& region, const Brush& brush) {
    // A stored region has passed Bounded, so there is a last node.
    const RegionTree::Node& root = region.nodes.back();
    if (root.op == RegionTree::Leaf) return Fill(root.shape, brush);
    Draw([&](cairo_t* cr) {
      if (!SetBrush(cr, brush)) return;
      // The region is in world coordinates, so its mask is drawn under the current matrix.
      cairo_matrix_t toPixels;
      cairo_get_matrix(cr, &toPixels);
      cairo_surface_t* m = RegionMask(region, region.Root(), toPixels, cairo_get_antialias(cr), targetWidth, targetHeight);
      // The mask is in device pixels. The brush does not move with this change, as its source was
      // fixed when SetBrush ran.
      cairo_identity_matrix(cr);
      cairo_mask_surface(cr, m, 0, 0);
      cairo_surface_destroy(m);
    });
  }
  void Stroke(const Shape& shape, const Pen& pen) {
    Draw([&](cairo_t* cr) {
      shape.Emit(cr);
      // Adds up the distances between stored points, control points and jumps between figures
      // included. The sum is at least as long as the lines themselves, which is good enough for
      // limiting the number of dashes.
      double length = 0;
      for (std::size_t i = 1; i < shape.pts.size(); ++i)
        length += std::hypot(shape.pts[i].x - shape.pts[i - 1].x, shape.pts[i].y - shape.pts[i - 1].y);
      SetPen(cr, pen, length);
      if (SetBrush(cr, pen.brush)) cairo_stroke(cr);
    });
  }

  // The brush a fill record names: a colour of its own or an object.
  const Brush* BrushOf(std::uint16_t flags, std::uint32_t id, Brush& scratch) const {
    // With this flag `id` is the colour itself: 0xFF0000FF is opaque blue. The result then points
    // to `scratch`, so the caller has to keep that alive until drawing is done.
    if (flags & kSolidColour) {
      scratch = Brush{};
      scratch.colour = ArgbColour(id);
      return &scratch;
    }
    if (id >= kObjectSlots || objects[id].kind != Object::BrushK) return nullptr;
    return &objects[id].brush;
  }
  // Null for a slot out of range, an empty slot or one of another kind; records test for it and
  // skip the drawing.
  const Object* ObjectOf(std::uint32_t id, Object::Kind kind) const {
    return id < kObjectSlots && objects[id].kind == kind ? &objects[id] : nullptr;
  }

  // ---- objects
  bool ReadBrush(const Data& d, Brush& b, std::size_t* end = nullptr);
  bool ReadPen(const Data& d, Pen& p);
  bool ReadPath(const Data& d, Shape& shape);
  std::shared_ptr<Image> ReadImage(const Data& d);
  void ReadObject(std::uint16_t flags, const Data& d);
  void StoreObject(int slot, int type, const Data& d);

  // ---- records
  void Record(std::uint16_t type, std::uint16_t flags, const Data& d);
  int ReadRegionNode(const Data& d, std::size_t& at, int depth, RegionTree& r);
  void SetClip(RegionTree region, int mode);
  void DrawImage(const Object& o, const RectF& src, int srcUnit, const Pt (&corner)[3]);
  bool RenderMetafile(const std::vector<std::uint8_t>& file, const RectF& src, int srcUnit, const Pt (&corner)[3],
                      Image& out, RectF& placed);
  void DrawText(const Font& font, const Brush& brush, const StringFormat* format, const std::u16string& text,
                const RectF& layout);
  // The font at its size in world units on `cr`; false when its letters
  // would be too small to see or larger than any target.
  bool SetFont(cairo_t* cr, const Font& font) {
    const double size = FontSize(font);
    double dx = size, dy = 0;
    cairo_user_to_device_distance(cr, &dx, &dy);
    const double device = std::hypot(dx, dy);
    // Written as a negated condition so that a size which is not a number is refused too.
    if (!(device >= 0.5 && device <= 4096)) return false;
    cairo_set_font_face(cr, orv::graphics::CairoFaceFor(font.family, font.bold, font.italic));
    cairo_set_font_size(cr, size);
    return true;
  }
  void DrawGlyphs(const Font& font, const Brush& brush, std::uint32_t options, const Data& d, std::uint32_t count,
                  std::size_t at);
  void Restore(std::uint32_t index) {
    // Searches from the newest entry and drops it along with those above it: with 1, 2 and 3
    // saved, restoring 2 leaves 1 on the stack. An unknown index changes nothing.
    for (std::size_t i = saved.size(); i-- > 0;) {
      if (saved[i].first != index) continue;
      // Copied before the resize, which destroys the entry.
      s = saved[i].second;
      saved.resize(i);
      return;
    }
  }
  void Push(std::uint32_t index) {
    if (saved.size() < kMaxSavedStates) saved.emplace_back(index, s);
  }
  double FontSize(const Font& f) const {
    if (f.unit == 0) return f.em;
    const cairo_matrix_t toPage = Then(s.world, s.container);
    const double worldScale = std::sqrt(std::abs(toPage.xx * toPage.yy - toPage.xy * toPage.yx));
    // Like the conversion in SetPen, but by the vertical resolution: size 12 in unit 3 at 96 dots
    // per inch is 16 pixels, hence 16 world units when neither world nor page scales.
    const double page = UnitPixels(s.pageUnit, dpiY, video) * s.pageScale;
    if (!(worldScale > 0 && page > 0)) return f.em;
    return f.em * UnitPixels(f.unit == 2 ? 2 : f.unit, dpiY, video) / (worldScale * page);
  }
};

bool EmfPlusPlayer::Impl::ReadBrush(const Data& d, Brush& b, std::size_t* end) {
  // Returns false for a brush that cannot be used, possibly with `b` half filled; StoreObject then
  // discards the object. `end` is set for solid and hatch brushes.
  const std::uint32_t type = d.U32(4);
  b = Brush{};
  switch (type) {
    case 0:  // solid
      if (!d.Has(8, 4)) return false;
      b.colour = ArgbColour(d.U32(8));
      if (end) *end = 12;
      return true;
    case 1:  // hatch
      if (!d.Has(8, 12)) return false;
      b.kind = Brush::Hatch;
      b.hatch = d.I32(8);
      b.colour = ArgbColour(d.U32(12));
      b.back = ArgbColour(d.U32(16));
      if (end) *end = 20;
      return true;
    case 2: {  // texture
      const std::uint32_t flags = d.U32(8);
      b.kind = Brush::Texture;
      b.wrap = d.I32(12);
      std::size_t at = 16;
      if (flags & 0x02) b.transform = ReadMatrix(d, at), at += 24;
      // What remains of the data is the image, in the same layout as an image object.
      b.image = ReadImage(d.From(at));
      return b.image != nullptr;
    }
    case 3: {  // path gradient
      if (!d.Has(8, 24)) return false;
      const std::uint32_t flags = d.U32(8);
      b.kind = Brush::PathGradient;
      b.colour = ArgbColour(d.U32(16));
      b.centre = {d.F32(20), d.F32(24)};
      const std::uint32_t colours = d.U32(28);
      // The check above guarantees 32 bytes, so the subtraction cannot wrap.
      if (colours > (d.n - 32) / 4) return false;
      // No more than 512 colours are kept, but the offset below moves past the full number so that
      // what follows is read from the right place.
      for (std::uint32_t i = 0; i < colours && i < kMaxGradientPoints; ++i) b.surround.push_back(ArgbColour(d.U32(32 + i * 4)));
      std::size_t at = 32 + std::size_t{colours} * 4;
      const std::uint32_t count = d.U32(at);
      if (!d.Has(at, 4)) return false;
      at += 4;
      if (flags & 0x01) {  // the boundary as a path
        if (!d.Has(at, count)) return false;
        Shape path;
        // The embedded path is a complete path object with a header of its own, cut to the length
        // given.
        if (!ReadPath(Data{{d.p + at, count}}, path)) return false;
        b.boundary = path.Figures(kMaxGradientPoints);
        b.boundaryWinding = path.winding;
        at += count;
      } else {
        std::size_t end = at;
        std::vector<Pt> pts = ReadPoints(d, at, count, 0, &end);
        if (pts.size() != count) return false;
        // A boundary with more points is left out while reading goes on. The brush remains valid
        // but paints nothing.
        if (count <= kMaxGradientPoints) b.boundary.push_back(std::move(pts));
        at = end;
      }
      if (flags & 0x02) b.transform = ReadMatrix(d, at), at += 24;
      if (flags & 0x04 || flags & 0x08) {  // preset colours, or blend factors
        const std::uint32_t n = d.U32(at);
        at += 4;
        // An entry takes eight bytes, a position and a value. The min keeps the subtraction from
        // wrapping when the offset already lies past the end.
        if (n > (d.n - std::min(d.n, at)) / 8) return false;
        for (std::uint32_t i = 0; i < n && i < kMaxGradientSteps; ++i) {
          const double position = std::clamp(d.F32(at + i * 4), 0.0, 1.0);
          // Positions come first and then the values, so entry i finds its value n * 4 bytes
          // further on. The full n is needed here even when fewer entries are kept.
          if (flags & 0x04) b.stops.emplace_back(position, ArgbColour(d.U32(at + n * 4 + i * 4)));
          else b.factors.emplace_back(position, std::clamp(d.F32(at + n * 4 + i * 4), 0.0, 1.0));
        }
      }
      return true;
    }
    case 4: {  // linear gradient
      if (!d.Has(8, 40)) return false;
      const std::uint32_t flags = d.U32(8);
      b.kind = Brush::Linear;
      b.wrap = d.I32(12);
      b.rect = ReadRect(d, 16, false);
      const Colour from = ArgbColour(d.U32(32)), to = ArgbColour(d.U32(36));
      std::size_t at = 48;
      if (flags & 0x02) b.transform = ReadMatrix(d, at), at += 24;
      if (flags & 0x04) {  // preset colours
        const std::uint32_t count = d.U32(at);
        at += 4;
        if (count > (d.n - std::min(d.n, at)) / 8) return false;
        for (std::uint32_t i = 0; i < count; ++i)
          b.stops.emplace_back(std::clamp(d.F32(at + i * 4), 0.0, 1.0), ArgbColour(d.U32(at + count * 4 + i * 4)));
      } else if (flags & 0x08 || flags & 0x10) {  // blend factors along the gradient
        const std::uint32_t count = d.U32(at);
        at += 4;
        if (count > (d.n - std::min(d.n, at)) / 8) return false;
        for (std::uint32_t i = 0; i < count; ++i) {
          // A factor says how far the colour has gone from `from` to `to`: 0.25 between black and
          // white gives a quarter grey. Turned into colours here, blends need no separate
          // treatment in SetBrush.
          const double t = std::clamp(d.F32(at + count * 4 + i * 4), 0.0, 1.0);
          b.stops.emplace_back(std::clamp(d.F32(at + i * 4), 0.0, 1.0),
                               Colour{from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t,
                                      from.b + (to.b - from.b) * t, from.a + (to.a - from.a) * t});
        }
      }
      if (b.stops.empty()) b.stops = {{0, from}, {1, to}};
      // A rectangle without width has no direction for the colours to run along, so the brush
      // becomes solid in its first colour.
      if (!(std::abs(b.rect.w) > 1e-9)) {
        b.kind = Brush::Solid;
        b.colour = from;
      }
      return true;
    }
    default: return false;
  }
}

bool EmfPlusPlayer::Impl::ReadPen(const Data& d, Pen& p) {
  const std::uint32_t flags = d.U32(8);
  p.unit = d.I32(12);
  p.width = d.F32(16);
  if (!d.Has(0, 20)) return false;
  // The optional fields follow in the order of their flag bits and take up room only when their
  // bit is set. A field that is not used must therefore still be stepped over, or the ones after
  // it would be misread.
  std::size_t at = 20;
  if (flags & 0x0001) at += 24;  // the pen's own transform
  if (flags & 0x0002) p.startCap = d.I32(at), at += 4;
  if (flags & 0x0004) at += 4;  // end cap: cairo draws both ends alike
  if (flags & 0x0008) p.join = d.I32(at), at += 4;
  if (flags & 0x0010) p.miter = d.F32(at), at += 4;
  if (flags & 0x0020) p.dash = d.I32(at), at += 4;
  if (flags & 0x0040) at += 4;  // dash cap
  if (flags & 0x0080) p.dashOffset = d.F32(at), at += 4;
  if (flags & 0x0100) {
    const std::uint32_t count = d.U32(at);
    at += 4;
    if (count > (d.n - std::min(d.n, at)) / 4) return false;
    // Keeps up to 64 lengths, while the offset moves past all of them.
    for (std::uint32_t i = 0; i < count && i < 64; ++i) p.dashes.push_back(d.F32(at + i * 4));
    at += std::size_t{count} * 4;
    // Marks the pen's own list as the pattern, whatever style number was read before.
    p.dash = 5;
  }
  if (flags & 0x0200) at += 4;  // alignment
  for (std::uint32_t bit : {0x0400u, 0x0800u, 0x1000u}) {  // compound lines, custom caps: passed over
    if (!(flags & bit)) continue;
    const std::uint32_t count = d.U32(at);
    // For bit 0x0400 the count is in four-byte numbers, for the other two in bytes. The product is
    // taken in 64 bits so that a large count cannot overflow.
    const std::uint64_t skip = bit == 0x0400 ? std::uint64_t{count} * 4 : count;
    if (!d.Has(at, 4) || skip > d.n - at - 4) return false;
    at += 4 + static_cast<std::size_t>(skip);
  }
  if (p.dash < 0 || p.dash > 5) p.dash = 0;
  // The brush comes straight after the optional fields; without a readable one the pen is
  // rejected.
  return d.Has(at, 0) && ReadBrush(d.From(at), p.brush);
}

bool EmfPlusPlayer::Impl::ReadPath(const Data& d, Shape& shape) {
  const std::uint32_t count = d.U32(4), flags = d.U32(8);
  if (!d.Has(0, 12)) return false;
  std::size_t end = 12;
  // Passes on just the two bits that describe how points are coded, as ReadPoints takes narrower
  // flags.
  const std::vector<Pt> pts = ReadPoints(d, 12, count, static_cast<std::uint16_t>(flags & (kCompressed | kRelative)), &end);
  if (pts.size() != count) return false;
  std::vector<std::uint8_t> types;
  types.reserve(count);
  if (flags & 0x1000) {  // run-length coded types
    // Each run is two bytes, a length in the low six bits and a type: 05 01 means five points of
    // type 01. A run of length 0 still moves on by two bytes, so the loop ends with the data.
    for (std::size_t at = end; types.size() < count && d.Has(at, 2); at += 2)
      types.insert(types.end(), std::min<std::size_t>(d.p[at] & 0x3F, count - types.size()), d.p[at + 1]);
  } else if (d.Has(end, count)) {
    types.assign(d.p + end, d.p + end + count);
  }
  if (types.size() != count) return false;
  shape = Shape{};
  for (std::uint32_t i = 0; i < count; ++i) {
    // The low three bits are the kind: 0 starts a figure, 3 belongs to a curve, and others are
    // drawn as lines. The first point starts a figure whatever its kind, so the path has a
    // beginning.
    const int kind = types[i] & 0x07;
    if (kind == 0 || i == 0) {
      shape.MoveTo(pts[i]);
    } else if (kind == 3 && i + 2 < count) {
      shape.CurveTo(pts[i], pts[i + 1], pts[i + 2]);
      i += 2;
    } else {
      shape.LineTo(pts[i]);
    }
    // After a curve, i already stands on its third point, so the closing flag is taken from the
    // curve's end.
    if (types[i] & 0x80) shape.ClosePath();
  }
  return true;
}

std::shared_ptr<Image> EmfPlusPlayer::Impl::ReadImage(const Data& d) {
  if (d.U32(4) == 2) {  // a metafile: its bytes, played when drawn
    const std::uint32_t length = d.U32(12);
    if (!d.Has(16, length) || length == 0) return nullptr;
    auto img = std::make_shared<Image>();
    // Copied, because the record's bytes need not last as long as the object. Decoding waits until
    // the image is drawn and its size on the target is known.
    img->metafile.assign(d.p + 16, d.p + 16 + length);
    return img;
  }
  if (d.U32(4) != 1) return nullptr;
  const std::int32_t w = d.I32(8), h = d.I32(12), stride = d.I32(16);
  const std::uint32_t format = d.U32(20), kind = d.U32(24);
  auto img = std::make_shared<Image>();
  if (kind == 1) {  // a compressed picture: PNG, JPEG or BMP
    const Data file = d.From(28);
    TDecodedImage decoded;
    try {
      decoded = DecodeImage(file.p, file.n);
    } catch (const Exception&) {
      return nullptr;  // damaged or of a kind not read here: the image is left out
    }
    const TSurface& s = decoded.surface;
    // Limits each side and the area; the product is taken in 64 bits.
    if (s.width <= 0 || s.height <= 0 || s.width > kMaxImageSide || s.height > kMaxImageSide ||
        std::uint64_t(s.width) * s.height > kMaxImagePixels)
      return nullptr;
    img->width = s.width;
    img->height = s.height;
    // Pixels are premultiplied once here, since cairo expects them that way. A picture without
    // alpha gets full alpha, whatever its top byte held.
    img->pixels.resize(s.pixels.size());
    std::transform(s.pixels.begin(), s.pixels.end(), img->pixels.begin(),
                   [&](std::uint32_t p) { return decoded.hasAlpha ? Premultiplied(p) : (p | 0xFF000000u); });
    return img;
  }
  if (kind != 0 || w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide ||
      std::uint64_t(w) * std::uint64_t(h) > kMaxImagePixels)
    return nullptr;
  // The depth sits in bits 8 to 15 of the format number: 0x00022009 has 0x20 there, 32 bits per
  // pixel.
  const int bpp = static_cast<int>((format >> 8) & 0xFF);
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return nullptr;
  std::size_t at = 28;
  std::vector<std::uint32_t> palette;
  if (format & 0x00010000) {  // indexed: the palette first
    const std::uint32_t count = d.U32(at + 4);
    if (count > 256 || !d.Has(at + 8, std::size_t{count} * 4)) return nullptr;
    for (std::uint32_t i = 0; i < count; ++i) palette.push_back(d.U32(at + 8 + i * 4));
    at += 8 + std::size_t{count} * 4;
  }
  // Bits rounded up to whole bytes: ten pixels of one bit need (10 + 7) / 8 = 2 bytes.
  const std::uint64_t rowBytes = (std::uint64_t(w) * bpp + 7) / 8;
  // A step shorter than a row is raised to the row's size, so the check below covers the bytes
  // read. Widening to 64 bits first gives the lowest 32-bit value a valid absolute value.
  const std::uint64_t step = std::max<std::uint64_t>(static_cast<std::uint64_t>(std::abs(std::int64_t{stride})), rowBytes);
  // The last row needs only its own bytes, not a full step, since files may leave out the padding
  // after it.
  if (!d.Has(at, 0) || step * (h - 1) + rowBytes > d.n - at) return nullptr;
  img->width = w;
  img->height = h;
  img->pixels.resize(std::size_t(w) * h);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = d.p + at + step * y;
    std::uint32_t* out = img->pixels.data() + std::size_t(y) * w;
    for (int x = 0; x < w; ++x) {
      std::uint32_t argb = 0;
      if (bpp <= 8) {
        const int bit = x * bpp;
        // Pixels start at the high bits of a byte: at four bits, x = 1 shifts by 8 - 4 - 4 = 0 and
        // takes the low half. An index beyond the palette shows as opaque black.
        const int index = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1 << bpp) - 1);
        argb = index < static_cast<int>(palette.size()) ? palette[index] : 0xFF000000u;
      } else if (bpp == 16) {
        const int v = row[x * 2] | (row[x * 2 + 1] << 8);
        // Repeats the top bits in the low ones so that the full range is reached: 31 becomes 248 |
        // 7 = 255.
        const auto c5 = [](int c) { return static_cast<std::uint32_t>((c << 3) | (c >> 2)); };
        if (format == 0x00021006) {  // 5-6-5
          const int g = (v >> 5) & 0x3F;
          argb = 0xFF000000u | (c5(v >> 11) << 16) | (static_cast<std::uint32_t>((g << 2) | (g >> 4)) << 8) | c5(v & 0x1F);
        } else if (format == 0x00101004) {  // grey
          argb = 0xFF000000u | (static_cast<std::uint32_t>(v >> 8) * 0x010101u);
        } else {  // 5-5-5, with or without alpha
          const bool alpha = format == 0x00061007;
          argb = ((alpha && !(v & 0x8000)) ? 0 : 0xFF000000u) | (c5((v >> 10) & 0x1F) << 16) | (c5((v >> 5) & 0x1F) << 8) |
                 c5(v & 0x1F);
        }
      } else if (bpp == 24) {
        // The three bytes are stored blue, green, red.
        argb = 0xFF000000u | (std::uint32_t{row[x * 3 + 2]} << 16) | (row[x * 3 + 1] << 8) | row[x * 3];
      } else {
        argb = row[x * 4] | (row[x * 4 + 1] << 8) | (row[x * 4 + 2] << 16) | (std::uint32_t{row[x * 4 + 3]} << 24);
        if (format == 0x00022009) argb |= 0xFF000000u;  // no alpha
        else if (format == 0x000E200B) {  // already premultiplied: keep each channel within alpha
          // A channel above its alpha is not a valid premultiplied colour for cairo, so each is
          // limited to it. The pixel is written here because premultiplying it again would darken
          // it.
          const std::uint32_t a = argb >> 24;
          const auto c = [&](int shift) { return std::min((argb >> shift) & 0xFF, a) << shift; };
          out[x] = (a << 24) | c(16) | c(8) | c(0);
          continue;
        }
      }
      // The remaining 16-bit and 24-bit formats were made opaque above and need no multiplication.
      out[x] = bpp <= 8 || bpp == 32 || format == 0x00061007 ? Premultiplied(argb) : argb;
    }
  }
  return img;
}

void EmfPlusPlayer::Impl::StoreObject(int slot, int type, const Data& d) {
  // Read into a local object first. If that fails the slot is emptied, so later records that name
  // it draw nothing instead of using the object that was there before.
  Object o;
  bool ok = false;
  switch (type) {
    case 1: o.kind = Object::BrushK, ok = ReadBrush(d, o.brush); break;
    case 2: o.kind = Object::PenK, ok = ReadPen(d, o.pen); break;
    case 3: o.kind = Object::PathK, ok = ReadPath(d, o.path); break;
    case 4: {  // a region
      o.kind = Object::RegionK;
      std::size_t at = 8;
      // A region must both parse and pass Bounded, because FillRegion and SetClip use its root
      // without another check.
      ok = ReadRegionNode(d, at, 0, o.region) >= 0 && o.region.Bounded();
      break;
    }
    case 5: o.kind = Object::ImageK, o.image = ReadImage(d), ok = o.image != nullptr; break;
    case 6: {
      o.kind = Object::FontK;
      o.font.em = d.F32(4);
      o.font.unit = d.I32(8);
      const std::uint32_t style = d.U32(12), length = d.U32(20);
      o.font.bold = style & 1;
      o.font.italic = style & 2;
      if (length > 256 || !d.Has(24, std::size_t{length} * 2)) break;
      std::u16string name;
      for (std::uint32_t i = 0; i < length; ++i) name.push_back(static_cast<char16_t>(d.U16(24 + i * 2)));
      // Through the platform's face-name table to an installed family.
      o.font.family = StringToUtf8(ResolveFontFamily(String(name)));
      ok = o.font.em > 0;
      break;
    }
    case 7:
      o.kind = Object::FormatK;
      o.format.flags = d.U32(4);
      o.format.align = d.I32(12);
      o.format.lineAlign = d.I32(16);
      ok = d.Has(0, 20);
      break;
    default: break;
  }
  objects[slot] = ok ? std::move(o) : Object{};
}

void EmfPlusPlayer::Impl::ReadObject(std::uint16_t flags, const Data& d) {
  // Low byte slot, the next seven bits type, top bit the mark of a partial object: 0x0305 is a
  // path, type 3, for slot 5.
  const int slot = flags & 0xFF, type = (flags >> 8) & 0x7F;
  if (slot >= kObjectSlots) return;
  if (!(flags & 0x8000)) {
    // A complete object ends one still being collected, so pieces from before and after it cannot
    // be joined.
    partsSlot = -1;
    parts.clear();
    StoreObject(slot, type, d);
    return;
  }
  // A part of a large object: its full size first, then its bytes. The whole
  // is never larger than the file.
  const std::uint32_t total = d.U32(0);
  const Data chunk = d.From(4);
  if (!d.Has(0, 4) || total > fileSize) return;
  // A change of slot or of full size means that another object has begun, and what was collected
  // is dropped.
  if (partsSlot != slot || partsTotal != total) {
    partsSlot = slot;
    partsTotal = total;
    parts.clear();
  }
  // Takes no more than is still missing, so `parts` never grows beyond the announced size.
  const std::size_t take = std::min(chunk.n, partsTotal - parts.size());
  parts.insert(parts.end(), chunk.p, chunk.p + take);
  if (parts.size() < partsTotal) return;
  // The readers work directly on the collected bytes, so these may be cleared only after the
  // object is stored.
  StoreObject(slot, type, Data{{parts.data(), parts.size()}});
  partsSlot = -1;
  parts.clear();
  // Gives back memory that could be as large as the file.
  parts.shrink_to_fit();
}

int EmfPlusPlayer::Impl::ReadRegionNode(const Data& d, std::size_t& at, int depth, RegionTree& r) {
  // Returns the index of the node read, or -1, which gives up the whole region. `at` moves past
  // what was read, so the right side continues where the left one ended.
  if (depth > kMaxRegionDepth || r.nodes.size() >= kMaxRegionNodes || !d.Has(at, 4)) return -1;
  const std::uint32_t type = d.U32(at);
  at += 4;
  RegionTree::Node n;
  switch (type) {
    case 1: case 2: case 3: case 4: case 5:  // intersect, union, exclusive or, exclude, complement
      n.op = static_cast<RegionTree::Op>(type);
      // The file puts an operator before its two sides, while here the node is pushed after them.
      // That produces the order RegionTree depends on, children first and the root last.
      n.left = ReadRegionNode(d, at, depth + 1, r);
      if (n.left < 0) return -1;
      n.right = ReadRegionNode(d, at, depth + 1, r);
      if (n.right < 0) return -1;
      break;
    case 0x10000000: {  // rectangle
      if (!d.Has(at, 16)) return -1;
      const RectF rect = ReadRect(d, at, false);
      n.op = RegionTree::Leaf;
      n.shape.Rect(rect.x, rect.y, rect.w, rect.h);
      at += 16;
      break;
    }
    case 0x10000001: {  // path
      const std::uint32_t length = d.U32(at);
      if (!d.Has(at, 4) || !d.Has(at + 4, length) || !ReadPath(Data{{d.p + at + 4, length}}, n.shape)) return -1;
      n.op = RegionTree::Leaf;
      at += 4 + std::size_t{length};
      break;
    }
    case 0x10000002: n.op = RegionTree::Empty; break;
    case 0x10000003: n.op = RegionTree::Infinite; break;
    default: return -1;
  }
  // Tested again because reading the children may have filled the table since the check at the
  // top.
  if (r.nodes.size() >= kMaxRegionNodes) return -1;
  r.nodes.push_back(std::move(n));
  return r.Root();
}

void EmfPlusPlayer::Impl::SetClip(RegionTree region, int mode) {
  // The clip is fixed in device pixels as it is set, so later changes to the world or page
  // transform do not move it.
  region.Transform(Device());
  const RegionTree everything = RegionTree::Of(RegionTree::Infinite);
  const RegionTree& now = s.clip ? *s.clip : everything;
  // The result is built as a new tree. Saved states may point to the present one, and ClipMask
  // recognises a clip by its address, so it must not be edited in place.
  RegionTree next;
  switch (mode) {
    case 0: next = std::move(region); break;  // replace
    case 1:                                    // intersect
      // Without a clip the region is the intersection already, which spares a node and keeps
      // simple clips usable as paths.
      next = s.clip ? RegionTree::Combine(now, RegionTree::And, region) : std::move(region);
      break;
    case 2:  // union: nothing is outside a clip that is not there
      if (!s.clip) return;
      next = RegionTree::Combine(now, RegionTree::Or, region);
      break;
    case 3: next = RegionTree::Combine(now, RegionTree::Xor, region); break;
    case 4: next = RegionTree::Combine(now, RegionTree::Exclude, region); break;
    case 5: next = RegionTree::Combine(now, RegionTree::Complement, region); break;  // the new less the present
    default: return;
  }
  // A clip combined beyond the bounds stays as it was.
  if (next.Bounded()) s.clip = std::make_shared<const RegionTree>(std::move(next));
}

bool EmfPlusPlayer::Impl::RenderMetafile(const std::vector<std::uint8_t>& file, const RectF& src, int srcUnit,
                                         const Pt (&corner)[3], Image& out, RectF& placed) {
  // Stops pictures that contain themselves or many others, by depth and by the number of plays.
  if (!canDraw || tNesting >= kMaxNesting || tNestedPlays >= kMaxNestedPlays) return false;
  const TMetafileFrame frame = ReadMetafileFrame(file.data(), file.size());
  if (frame.kind == TMetafileKind::None) return false;
  // The picture's size in pixels of its reference device (a Windows
  // metafile's at 96 to the inch); source units other than pixels at its
  // resolution.
  double perMmX = 96 / 25.4, perMmY = 96 / 25.4;
  if (frame.kind == TMetafileKind::Enhanced) {
    const Data h{{file.data(), file.size()}};
    const double cx = h.I32(72), cy = h.I32(76), mx = h.I32(80), my = h.I32(84);
    // Pixels per millimetre of the reference device: 1920 pixels over 480 mm are 4. If a size is
    // missing, 96 to the inch stays in force.
    if (cx > 0 && cy > 0 && mx > 0 && my > 0) perMmX = cx / mx, perMmY = cy / my;
  }
  // The frame is in hundredths of a millimetre: a width of 10000 is 100 mm, or 400 pixels at 4 per
  // millimetre.
  const double width = (frame.frame.right - frame.frame.left) / 100.0 * perMmX;
  const double height = (frame.frame.bottom - frame.frame.top) / 100.0 * perMmY;
  const double kx = UnitPixels(srcUnit == 0 ? 2 : srcUnit, perMmX * 25.4, true);
  const double ky = UnitPixels(srcUnit == 0 ? 2 : srcUnit, perMmY * 25.4, true);
  RectF px{src.x * kx, src.y * ky, src.w * kx, src.h * ky};
  if (!(std::abs(px.w) > 1e-9 && std::abs(px.h) > 1e-9)) return false;
  // A negative width or height asks for a mirrored picture. It is drawn upright from a normalised
  // rectangle, and `placed` carries the mirroring on to DrawImage.
  const bool flipX = px.w < 0, flipY = px.h < 0;
  if (flipX) px.x += px.w, px.w = -px.w;
  if (flipY) px.y += px.h, px.h = -px.h;
  // As many pixels as the sides span on the target, and never many more
  // than the target holds.
  const cairo_matrix_t m = Device();
  // The two sides of the destination as vectors. Only their lengths on the target matter for the
  // resolution, so shifts are left out.
  double ax = corner[1].x - corner[0].x, ay = corner[1].y - corner[0].y;
  double bx = corner[2].x - corner[0].x, by = corner[2].y - corner[0].y;
  cairo_matrix_transform_distance(&m, &ax, &ay);
  cairo_matrix_transform_distance(&m, &bx, &by);
  double w = std::clamp(std::ceil(std::hypot(ax, ay)), 1.0, double{kMaxImageSide});
  double h = std::clamp(std::ceil(std::hypot(bx, by)), 1.0, double{kMaxImageSide});
  const TSurface* target = GetDCSurface(hdc);
  // Four times the target's pixels and a little more for small targets: 800 x 600 allows
  // 1,985,536, and kMaxImagePixels limits it in any case.
  const double most = std::min<double>(kMaxImagePixels, 4.0 * (target ? target->width * target->height : 0) + 65536);
  if (w * h > most) {
    // The root shrinks both sides alike, which keeps the proportions: 4000 x 2000 under that limit
    // becomes 1992 x 996.
    const double f = std::sqrt(most / (w * h));
    w = std::max(1.0, std::floor(w * f)), h = std::max(1.0, std::floor(h * f));
  }
  // The whole picture drawn so that its source rectangle fills the pixels.
  const double sx = w / px.w, sy = h / px.h;
  // Edges of the whole picture in offscreen pixels, possibly outside the surface. For a picture
  // 400 wide, a source from 100 to 300 and 200 pixels to fill, the scale is 1 and the edges are
  // -100 and 300.
  const double l = -px.x * sx, t = -px.y * sy, r = (width - px.x) * sx, b = (height - px.y) * sy;
  constexpr double kFar = 1 << 24;
  // Keeps the rounded edges well within the range of a LONG.
  if (!(std::abs(l) < kFar && std::abs(t) < kFar && std::abs(r) < kFar && std::abs(b) < kFar)) return false;
  const RECT dest{static_cast<LONG>(std::lround(l)), static_cast<LONG>(std::lround(t)), static_cast<LONG>(std::lround(r)),
                  static_cast<LONG>(std::lround(b))};
  TSurface pixels(static_cast<int>(w), static_cast<int>(h), 0);
  HDC offscreen = CreateSurfaceDC(&pixels);
  if (!offscreen) return false;
  ++tNestedPlays;
  // The depth is raised just around the play, while the number of plays is kept for the rest of
  // the outermost picture.
  ++tNesting;
  PlayMetafile(offscreen, file.data(), file.size(), dest);
  --tNesting;
  // The context draws on `pixels`, so it is deleted before the pixel vector is moved out.
  DeleteDC(offscreen);
  out.width = pixels.width;
  out.height = pixels.height;
  out.pixels = std::move(pixels.pixels);
  // A mirrored side starts at the far edge and has a negative length. DrawImage's matrix then
  // takes the right edge of the bitmap to the first corner.
  placed = RectF{flipX ? w : 0, flipY ? h : 0, flipX ? -w : w, flipY ? -h : h};
  return true;
}

void EmfPlusPlayer::Impl::DrawImage(const Object& o, const RectF& src, int srcUnit, const Pt (&corner)[3]) {
  // A nested picture is drawn first, its source rectangle upright at about
  // the target's resolution, and then placed as a bitmap.
  Image rendered;
  RectF px;
  // For a metafile this fills both `rendered` and `px`, the part of the bitmap to be placed. If it
  // fails, nothing is drawn.
  if (!o.image->metafile.empty() && !RenderMetafile(o.image->metafile, src, srcUnit, corner, rendered, px)) return;
  Image& img = o.image->metafile.empty() ? *o.image : rendered;
  if (o.image->metafile.empty()) {
    if (!(std::abs(src.w) > 1e-9 && std::abs(src.h) > 1e-9)) return;
    // Source units are pixels of the image (other units at its resolution, taken as 96 to the inch).
    const double k = 1 / UnitPixels(srcUnit == 0 ? 2 : srcUnit, 96, true);
    px = RectF{src.x / k, src.y / k, src.w / k, src.h / k};
  }
  // Source pixels onto the parallelogram of the three corners.
  cairo_matrix_t place;
  // Dividing the two sides by the source size gives the direction and scale of one source pixel.
  // px.w and px.h are nonzero here, as checked above or in RenderMetafile.
  cairo_matrix_init(&place, (corner[1].x - corner[0].x) / px.w, (corner[1].y - corner[0].y) / px.w,
                    (corner[2].x - corner[0].x) / px.h, (corner[2].y - corner[0].y) / px.h, 0, 0);
  // Chosen so that the source's top left point, (px.x, px.y), lands exactly on corner 0.
  place.x0 = corner[0].x - place.xx * px.x - place.xy * px.y;
  place.y0 = corner[0].y - place.yx * px.x - place.yy * px.y;
  if (!Invertible(place)) return;
  Draw([&](cairo_t* cr) {
    // cairo_paint would cover the whole target, as the padded pattern has no end, so the
    // parallelogram is clipped first. Its fourth corner is corner 1 + corner 2 - corner 0.
    cairo_move_to(cr, corner[0].x, corner[0].y);
    cairo_line_to(cr, corner[1].x, corner[1].y);
    cairo_line_to(cr, corner[1].x + corner[2].x - corner[0].x, corner[1].y + corner[2].y - corner[0].y);
    cairo_line_to(cr, corner[2].x, corner[2].y);
    cairo_close_path(cr);
    cairo_clip(cr);
    cairo_transform(cr, &place);
    cairo_surface_t* surface = ImageSurface(img);
    cairo_pattern_t* p = cairo_pattern_create_for_surface(surface);
    // Smoothing at the border then mixes in the border's own colour instead of transparency, which
    // would leave a faint edge.
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(p, s.antialias ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
    cairo_surface_destroy(surface);
  });
}

void EmfPlusPlayer::Impl::DrawText(const Font& font, const Brush& brush, const StringFormat* format,
                                   const std::u16string& text, const RectF& layout) {
  Draw([&](cairo_t* cr) {
    if (!SetFont(cr, font)) return;
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    // Without a layout width there is nothing to wrap against.
    const bool wrap = layout.w > 0 && !(format && (format->flags & 0x1000));
    // Lines: broken at line ends, and between words where the layout is too narrow.
    std::vector<std::string> lines;
    const auto width = [&](const std::string& u) {
      cairo_text_extents_t e;
      cairo_text_extents(cr, u.c_str(), &e);
      return e.x_advance;
    };
    std::size_t start = 0;
    // The <= lets one more pass run at the end of the text, so "a" followed by a line end gives
    // two lines, the second one empty, and that one counts in the height of the block.
    while (start <= text.size()) {
      std::size_t nl = text.find(u'\n', start);
      if (nl == std::u16string::npos) nl = text.size();
      std::u16string para = text.substr(start, nl - start);
      if (!para.empty() && para.back() == u'\r') para.pop_back();
      if (!wrap) {
        lines.push_back(StringToUtf8(para));
      } else {
        // Word by word, each measured once.
        const double space = width(" ");
        std::string line;
        double lineWidth = 0;
        for (std::size_t w0 = 0; w0 <= para.size();) {
          std::size_t sp = para.find(u' ', w0);
          if (sp == std::u16string::npos) sp = para.size();
          const std::string word = StringToUtf8(para.substr(w0, sp - w0));
          const double wordWidth = width(word);
          // The first word of a paragraph stays where it is, and a word wider than the layout
          // takes a line to itself. With a width of 100, a line of 70, a space of 5 and a word of
          // 30, the sum 105 moves the word down.
          if (w0 > 0 && lineWidth + space + wordWidth > layout.w) {
            lines.push_back(std::move(line));
            line = word;
            lineWidth = wordWidth;
          } else {
            if (w0 > 0) line += ' ', lineWidth += space;
            line += word;
            lineWidth += wordWidth;
          }
          w0 = sp + 1;
        }
        lines.push_back(std::move(line));
      }
      start = nl + 1;
    }
    const double lineHeight = fe.height;
    // The whole block is placed vertically, so the number of lines has to be known before the
    // first is drawn.
    const double block = lineHeight * lines.size();
    double y = layout.y;
    const int lineAlign = format ? format->lineAlign : 0;
    if (layout.h > 0 && lineAlign == 1) y += (layout.h - block) / 2;
    if (layout.h > 0 && lineAlign == 2) y += layout.h - block;
    if (!SetBrush(cr, brush)) return;
    if (layout.w > 0 || layout.h > 0) {
      // A missing side is taken as 1e6, so the clip limits the text only in the direction the
      // layout gives.
      cairo_rectangle(cr, layout.x, layout.y, layout.w > 0 ? layout.w : 1e6, layout.h > 0 ? layout.h : 1e6);
      if (!(format && (format->flags & 0x4000))) cairo_clip(cr);  // unless "no clip"
      // Removes the rectangle when it was not used as a clip; otherwise it would stay in the path.
      cairo_new_path(cr);
    }
    const int align = format ? format->align : 0;
    for (const std::string& line : lines) {
      double x = layout.x;
      if (layout.w > 0 && align == 1) x += (layout.w - width(line)) / 2;
      if (layout.w > 0 && align == 2) x += layout.w - width(line);
      // cairo places text by its baseline, while y is the top of the line, hence the ascent.
      cairo_move_to(cr, x, y + fe.ascent);
      cairo_show_text(cr, line.c_str());
      y += lineHeight;
    }
  });
}

void EmfPlusPlayer::Impl::DrawGlyphs(const Font& font, const Brush& brush, std::uint32_t options, const Data& d,
                                     std::uint32_t count, std::size_t at) {
  // Bit 0x1 says that the codes are characters and not glyph numbers. Bit 0x4 says that a single
  // position is given and the glyphs follow one another by their widths.
  const bool characters = options & 0x1, advance = options & 0x4;
  // The first test keeps count * 2 within the size of the data before it is used as a length.
  if (count > d.n / 2 || !d.Has(at, std::size_t{count} * 2)) return;
  const std::size_t posAt = at + std::size_t{count} * 2;
  // A position is two floats. They are checked here, outside the drawing, so a short record draws
  // nothing at all.
  const std::size_t positions = advance ? 1 : count;
  if (!d.Has(posAt, positions * 8)) return;
  Draw([&](cairo_t* cr) {
    if (!SetFont(cr, font) || !SetBrush(cr, brush)) return;
    if (characters) {
      std::u16string text;
      for (std::uint32_t i = 0; i < count; ++i) text.push_back(static_cast<char16_t>(d.U16(at + i * 2)));
      if (advance) {
        cairo_move_to(cr, d.F32(posAt), d.F32(posAt + 4));
        cairo_show_text(cr, StringToUtf8(text).c_str());
        return;
      }
      for (std::uint32_t i = 0; i < count; ++i) {
        cairo_move_to(cr, d.F32(posAt + i * 8), d.F32(posAt + i * 8 + 4));
        cairo_show_text(cr, StringToUtf8(text.substr(i, 1)).c_str());
      }
      return;
    }
    std::vector<cairo_glyph_t> glyphs(count);
    double x = d.F32(posAt), y = d.F32(posAt + 4);
    for (std::uint32_t i = 0; i < count; ++i) {
      glyphs[i].index = d.U16(at + i * 2);
      if (!advance) x = d.F32(posAt + i * 8), y = d.F32(posAt + i * 8 + 4);
      glyphs[i].x = x;
      glyphs[i].y = y;
      if (advance) {
        cairo_text_extents_t e;
        // Measured in the current font; the width moves the pen for the next glyph, as the record
        // gives no position for it.
        cairo_glyph_extents(cr, &glyphs[i], 1, &e);
        x += e.x_advance;
      }
    }
    cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
  });
}

void EmfPlusPlayer::Impl::Record(std::uint16_t type, std::uint16_t flags, const Data& d) {
  // Holds a colour given in the record itself. It lives here because BrushOf returns a pointer to
  // it that must last until the drawing call is over.
  Brush scratch;
  const bool compressed = flags & kCompressed;
  // With a world scale of 2 and a translation by 10, x = 3 goes to (3 + 10) * 2 = 26 by default
  // and to 3 * 2 + 10 = 16 with the append flag.
  const auto transform = [&](const cairo_matrix_t& m) {
    // Without the append flag the new transform comes first, before the world's.
    s.world = (flags & kClosedOrAppend) ? Then(s.world, m) : Then(m, s.world);
  };
  switch (type) {
    case kFillRects: {
      const Brush* brush = BrushOf(flags, d.U32(0), scratch);
      const std::uint32_t count = d.U32(4);
      const std::size_t each = compressed ? 8 : 16;
      // The count is compared with the rectangles that fit after the eight leading bytes, and the
      // min keeps a short record from wrapping the subtraction.
      if (!brush || count > (d.n - std::min<std::size_t>(d.n, 8)) / each) break;
      Shape shape;
      for (std::uint32_t i = 0; i < count; ++i) {
        const RectF r = ReadRect(d, 8 + i * each, compressed);
        shape.Rect(r.x, r.y, r.w, r.h);
      }
      // The rectangles are filled in one go, so under the even-odd rule an area covered by two of
      // them would be left open.
      shape.winding = true;
      Fill(shape, *brush);
      break;
    }
    case kDrawRects: {
      const Object* pen = ObjectOf(flags & 0xFF, Object::PenK);
      const std::uint32_t count = d.U32(0);
      const std::size_t each = compressed ? 8 : 16;
      if (!pen || count > (d.n - std::min<std::size_t>(d.n, 4)) / each) break;
      Shape shape;
      for (std::uint32_t i = 0; i < count; ++i) {
        const RectF r = ReadRect(d, 4 + i * each, compressed);
        shape.Rect(r.x, r.y, r.w, r.h);
      }
      Stroke(shape, pen->pen);
      break;
    }
    case kFillPolygon: {
      const Brush* brush = BrushOf(flags, d.U32(0), scratch);
      const std::uint32_t count = d.U32(4);
      const std::vector<Pt> pts = ReadPoints(d, 8, count, flags);
      // A size that differs from the count means that the points could not be read in full.
      if (!brush || pts.size() != count || count < 2) break;
      Shape shape;
      shape.Polygon(pts, true);
      Fill(shape, *brush);
      break;
    }
    case kDrawLines: case kDrawBeziers: {
      const Object* pen = ObjectOf(flags & 0xFF, Object::PenK);
      const std::uint32_t count = d.U32(0);
      const std::vector<Pt> pts = ReadPoints(d, 4, count, flags);
      if (!pen || pts.size() != count || count < 2) break;
      Shape shape;
      if (type == kDrawLines) {
        shape.Polygon(pts, flags & kClosedOrAppend);
      } else {
        shape.MoveTo(pts[0]);
        // One start point and then three for each curve: seven points make two curves. Points left
        // over at the end are ignored.
        for (std::size_t i = 1; i + 2 < pts.size(); i += 3) shape.CurveTo(pts[i], pts[i + 1], pts[i + 2]);
      }
      Stroke(shape, pen->pen);
      break;
    }
    case kDrawCurve: case kDrawClosedCurve: {
      const Object* pen = ObjectOf(flags & 0xFF, Object::PenK);
      const bool closed = type == kDrawClosedCurve;
      // Where the points begin. A closed curve has tension and count before them; an open one also
      // has its first segment and the number of segments. The count is the last field in both.
      const std::size_t at = closed ? 8 : 16;
      const std::uint32_t count = d.U32(at - 4);
      const std::vector<Pt> pts = ReadPoints(d, at, count, flags);
      if (!pen || pts.size() != count || count < (closed ? 3u : 2u)) break;
      const std::uint32_t first = closed ? 0 : d.U32(4), segments = closed ? count : d.U32(8);
      // An open curve of five points that starts at segment 1 can have three more. Testing `first`
      // beforehand keeps the unsigned subtraction from wrapping; `closed` adds the segment back to
      // the start.
      if (first >= count || segments > count - 1 - first + closed) break;
      Shape shape;
      shape.Cardinal(pts, first, segments, d.F32(0), closed);
      Stroke(shape, pen->pen);
      break;
    }
    case kFillClosedCurve: {
      const Brush* brush = BrushOf(flags, d.U32(0), scratch);
      const std::uint32_t count = d.U32(8);
      const std::vector<Pt> pts = ReadPoints(d, 12, count, flags);
      if (!brush || pts.size() != count || count < 3) break;
      Shape shape;
      shape.Cardinal(pts, 0, count, d.F32(4), true);
      shape.winding = flags & kClosedOrAppend;
      Fill(shape, *brush);
      break;
    }
    case kFillEllipse: case kFillPie: {
      const Brush* brush = BrushOf(flags, d.U32(0), scratch);
      if (!brush) break;
      Shape shape;
      if (type == kFillEllipse) {
        const RectF r = ReadRect(d, 4, compressed);
        shape.Arc(r.x, r.y, r.w, r.h, 0, 360, false, true);
      } else {
        // A pie has its start and sweep angles before the rectangle, which therefore begins eight
        // bytes later than an ellipse's.
        const RectF r = ReadRect(d, 12, compressed);
        shape.Arc(r.x, r.y, r.w, r.h, d.F32(4), d.F32(8), true, false);
      }
      Fill(shape, *brush);
      break;
    }
    case kDrawEllipse: case kDrawPie: case kDrawArc: {
      const Object* pen = ObjectOf(flags & 0xFF, Object::PenK);
      if (!pen) break;
      Shape shape;
      if (type == kDrawEllipse) {
        const RectF r = ReadRect(d, 0, compressed);
        shape.Arc(r.x, r.y, r.w, r.h, 0, 360, false, true);
      } else {
        const RectF r = ReadRect(d, 8, compressed);
        shape.Arc(r.x, r.y, r.w, r.h, d.F32(0), d.F32(4), type == kDrawPie, false);
      }
      Stroke(shape, pen->pen);
      break;
    }
    case kFillPath: case kFillRegion: {
      const Brush* brush = BrushOf(flags, d.U32(0), scratch);
      // A kFillRegion record may also name a slot that holds a path. A slot has a single kind, so
      // at most one of the two fills runs.
      const Object* path = ObjectOf(flags & 0xFF, Object::PathK);
      const Object* region = type == kFillRegion ? ObjectOf(flags & 0xFF, Object::RegionK) : nullptr;
      if (!brush) break;
      if (path) Fill(path->path, *brush);
      if (region) FillRegion(region->region, *brush);
      break;
    }
    case kDrawPath: {
      const Object* path = ObjectOf(flags & 0xFF, Object::PathK);
      // Here the flags name the path, so the pen's slot comes from the body.
      const Object* pen = ObjectOf(d.U32(0), Object::PenK);
      if (path && pen) Stroke(path->path, pen->pen);
      break;
    }
    case kClear: {
      scratch.colour = ArgbColour(d.U32(0));
      Draw(
          [&](cairo_t* cr) {
            // SOURCE replaces colour and alpha instead of blending. It is set for the body and
            // passed to Draw as well, because with a mask clip the body draws into a group that is
            // put onto the target separately.
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            SetBrush(cr, scratch);
            cairo_paint(cr);
          },
          CAIRO_OPERATOR_SOURCE);
      break;
    }
    case kDrawImage: case kDrawImagePoints: {
      const Object* image = ObjectOf(flags & 0xFF, Object::ImageK);
      if (!image || !d.Has(0, 24)) break;
      const RectF src = ReadRect(d, 8, false);
      Pt corner[3];
      if (type == kDrawImage) {
        const RectF r = ReadRect(d, 24, compressed);
        if (!d.Has(24, compressed ? 8 : 16)) break;
        // Top left, top right, bottom left. The image's fourth corner follows from these, so the
        // kDrawImagePoints form, which may be slanted, shares the same code.
        corner[0] = {r.x, r.y}, corner[1] = {r.x + r.w, r.y}, corner[2] = {r.x, r.y + r.h};
      } else {
        const std::vector<Pt> pts = ReadPoints(d, 28, d.U32(24), flags);
        // Exactly three corners are accepted, as the array has room for no more and DrawImage
        // needs them all.
        if (pts.size() != 3) break;
        std::copy(pts.begin(), pts.end(), corner);
      }
      DrawImage(*image, src, d.I32(4), corner);
      break;
    }
    case kDrawString: {
      const Object* font = ObjectOf(flags & 0xFF, Object::FontK);
      const Brush* brush = BrushOf(flags, d.U32(0), scratch);
      const Object* format = ObjectOf(d.U32(4), Object::FormatK);
      const std::uint32_t length = d.U32(8);
      if (!font || !brush || length > kMaxTextLength || !d.Has(28, std::size_t{length} * 2)) break;
      std::u16string text;
      for (std::uint32_t i = 0; i < length; ++i) text.push_back(static_cast<char16_t>(d.U16(28 + i * 2)));
      DrawText(font->font, *brush, format ? &format->format : nullptr, text, ReadRect(d, 12, false));
      break;
    }
    case kDrawDriverString: {
      const Object* font = ObjectOf(flags & 0xFF, Object::FontK);
      const Brush* brush = BrushOf(flags, d.U32(0), scratch);
      const std::uint32_t count = d.U32(12);
      if (font && brush && count <= kMaxTextLength) DrawGlyphs(font->font, *brush, d.U32(4), d, count, 16);
      break;
    }
    case kObject: ReadObject(flags, d); break;
    case kSetAntiAliasMode: s.antialias = flags & 1; break;
    case kSave: Push(d.U32(0)); break;
    case kRestore: case kEndContainer: Restore(d.U32(0)); break;
    case kBeginContainerNoParams:
      // The present state is saved first, then the world transform is folded into the container's
      // and reset. The combined mapping stays the same at that moment; later world transforms work
      // inside the container.
      Push(d.U32(0));
      s.container = Then(s.world, s.container);
      s.world = Identity();
      break;
    case kBeginContainer: {
      // The source rectangle, in the flags' unit, onto the destination in
      // the present world coordinates.
      const RectF dst = ReadRect(d, 0, false), src = ReadRect(d, 16, false);
      // Saved before the check, so that the matching end record finds its state even when the
      // rectangle is unusable.
      Push(d.U32(32));
      if (!(std::abs(src.w) > 1e-9 && std::abs(src.h) > 1e-9)) break;
      // Size of the container's unit in page units, which the source rectangle is measured in.
      const double unit = UnitPixels(flags & 0xFF, dpiX, video) / UnitPixels(s.pageUnit, dpiX, video) / s.pageScale;
      cairo_matrix_t m;
      cairo_matrix_init(&m, dst.w / src.w * unit, 0, 0, dst.h / src.h * unit, 0, 0);
      // The shift takes the source's corner to the destination's: with a destination at 50, a
      // source at 10 and a scale of 2, it is 50 - 20 = 30, and 10 goes to 50.
      m.x0 = dst.x - src.x * m.xx;
      m.y0 = dst.y - src.y * m.yy;
      s.container = Then(Then(m, s.world), s.container);
      s.world = Identity();
      break;
    }
    case kSetWorldTransform: s.world = ReadMatrix(d, 0); break;
    case kResetWorldTransform: s.world = Identity(); break;
    case kMultiplyWorldTransform: transform(ReadMatrix(d, 0)); break;
    case kTranslateWorldTransform: {
      cairo_matrix_t m;
      cairo_matrix_init_translate(&m, d.F32(0), d.F32(4));
      transform(m);
      break;
    }
    case kScaleWorldTransform: {
      cairo_matrix_t m;
      cairo_matrix_init_scale(&m, d.F32(0), d.F32(4));
      transform(m);
      break;
    }
    case kRotateWorldTransform: {
      cairo_matrix_t m;
      cairo_matrix_init_rotate(&m, d.F32(0) * std::numbers::pi / 180);
      transform(m);
      break;
    }
    case kSetPageTransform:
      s.pageUnit = flags & 0xFF;
      s.pageScale = d.F32(0);
      // A scale of 0 would make the device matrix singular and Draw would then show nothing, so an
      // unusable scale becomes 1.
      if (!(s.pageScale > 0)) s.pageScale = 1;
      break;
    case kResetClip: s.clip.reset(); break;
    case kSetClipRect: {
      const RectF r = ReadRect(d, 0, false);
      Shape shape;
      shape.Rect(r.x, r.y, r.w, r.h);
      // Bits 8 to 11 of the flags say how the new region joins the present clip.
      SetClip(RegionTree::Of(RegionTree::Leaf, std::move(shape)), (flags >> 8) & 0x0F);
      break;
    }
    case kSetClipPath: case kSetClipRegion: {
      // A path is accepted for both records, a region just for kSetClipRegion. An empty slot
      // leaves the clip as it was.
      if (const Object* path = ObjectOf(flags & 0xFF, Object::PathK))
        SetClip(RegionTree::Of(RegionTree::Leaf, path->path), (flags >> 8) & 0x0F);
      else if (const Object* region = ObjectOf(flags & 0xFF, Object::RegionK); region && type == kSetClipRegion)
        SetClip(region->region, (flags >> 8) & 0x0F);
      break;
    }
    case kOffsetClip: {
      // The offset is in world units while the clip is kept in device pixels, so the move is
      // carried out between the two mappings.
      cairo_matrix_t m;
      cairo_matrix_init_translate(&m, d.F32(0), d.F32(4));
      const cairo_matrix_t dev = Device();
      if (!Invertible(dev)) break;
      cairo_matrix_t inv = dev;
      cairo_matrix_invert(&inv);
      const cairo_matrix_t shift = Then(Then(inv, m), dev);  // device to world, moved, back
      if (s.clip) {
        // Works on a copy, as a saved state may share the present tree.
        RegionTree moved = *s.clip;
        moved.Transform(shift);
        s.clip = std::make_shared<const RegionTree>(std::move(moved));
      }
      break;
    }
    default: break;
  }
}

EmfPlusPlayer::EmfPlusPlayer(HDC hdc, const double (&toTarget)[6], std::size_t fileSize)
    : impl_(std::make_unique<Impl>(hdc, toTarget, fileSize)) {}

// Defined here because destroying the unique_ptr needs the complete Impl.
EmfPlusPlayer::~EmfPlusPlayer() = default;

// True when the ordinary records around the EMF+ ones should be drawn: if this player cannot draw,
// before a header or after the end record, and after a kGetDC record until the next record
// arrives.
bool EmfPlusPlayer::DrawsPlainRecords() const { return !impl_->canDraw || !impl_->active || impl_->plainContext; }

void EmfPlusPlayer::Play(const std::uint8_t* data, std::size_t size) {
  Impl& p = *impl_;
  const Data d{{data, data ? size : 0}};
  // Each record starts with twelve bytes: type, flags, record size and data size.
  for (std::size_t off = 0; d.Has(off, 12);) {
    const std::uint16_t type = d.U16(off), flags = d.U16(off + 2);
    const std::uint32_t recordSize = d.U32(off + 4), dataSize = d.U32(off + 8);
    // The record must be at least as long as its header, or the walk would not move on, and must
    // lie within the block. The body must lie within the record. Otherwise the rest of the block
    // is dropped, since the next start is unknown.
    if (recordSize < 12 || recordSize > d.n - off || dataSize > recordSize - 12) break;
    const Data body{{d.p + off + 12, dataSize}};
    // Moved on before the record is handled, so that the `continue` statements below cannot repeat
    // it.
    off += recordSize;
    if (type == kHeader) {
      p.active = true;
      p.video = body.U32(4) & 1;
      const std::int32_t dpiX = body.I32(8), dpiY = body.I32(12);
      // Both resolutions are taken or neither. Zero, negative or very large values leave the
      // previous pair, at first 96.
      if (dpiX > 0 && dpiX < 100000 && dpiY > 0 && dpiY < 100000) p.dpiX = dpiX, p.dpiY = dpiY;
      continue;
    }
    if (!p.active) continue;
    // Assigned anew for each record while active, so any record after kGetDC ends its effect.
    p.plainContext = type == kGetDC;
    if (type == kEndOfFile) {
      p.active = false;
      // What follows the end record in this block is ignored. Slots and state remain in Impl, and
      // a new header makes the player active again.
      break;
    }
    if (p.canDraw) p.Record(type, flags, body);
  }
}

}  // namespace orv::detail

// Pens and brushes, and the cairo patterns that paint them.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/gdiplus/GdiPlusInternal.h"

using namespace orv::gdip;

namespace {

// The 8 by 8 cells of the hatch styles that are pictures rather than
// simple line or density patterns: one byte per row, bit 7 leftmost.
struct HatchCell {
  HatchStyle style;
  BYTE rows[8];
};
constexpr HatchCell kHatchCells[] = {
    {HatchStyleDashedDownwardDiagonal, {0x00, 0x00, 0x88, 0x44, 0x22, 0x11, 0x00, 0x00}},
    {HatchStyleDashedUpwardDiagonal, {0x00, 0x00, 0x11, 0x22, 0x44, 0x88, 0x00, 0x00}},
    {HatchStyleDashedHorizontal, {0xF0, 0x00, 0x00, 0x00, 0x0F, 0x00, 0x00, 0x00}},
    {HatchStyleDashedVertical, {0x80, 0x80, 0x80, 0x80, 0x08, 0x08, 0x08, 0x08}},
    {HatchStyleSmallConfetti, {0x80, 0x08, 0x40, 0x02, 0x10, 0x01, 0x20, 0x04}},
    {HatchStyleLargeConfetti, {0xB1, 0x30, 0x03, 0x1B, 0xD8, 0xC0, 0x0C, 0x8D}},
    {HatchStyleZigZag, {0x81, 0x42, 0x24, 0x18, 0x81, 0x42, 0x24, 0x18}},
    {HatchStyleWave, {0x00, 0x18, 0xA4, 0x03, 0x00, 0x18, 0xA4, 0x03}},
    {HatchStyleDiagonalBrick, {0x01, 0x02, 0x04, 0x08, 0x18, 0x24, 0x42, 0x81}},
    {HatchStyleHorizontalBrick, {0xFF, 0x80, 0x80, 0x80, 0xFF, 0x08, 0x08, 0x08}},
    {HatchStyleWeave, {0x88, 0x54, 0x22, 0x45, 0x88, 0x14, 0x22, 0x51}},
    {HatchStylePlaid, {0xAA, 0x55, 0xAA, 0x55, 0xF0, 0xF0, 0xF0, 0xF0}},
    {HatchStyleDivot, {0x00, 0x20, 0x10, 0x20, 0x00, 0x02, 0x04, 0x02}},
    {HatchStyleDottedGrid, {0xAA, 0x00, 0x80, 0x00, 0x80, 0x00, 0x80, 0x00}},
    {HatchStyleDottedDiamond, {0x80, 0x00, 0x22, 0x00, 0x08, 0x00, 0x22, 0x00}},
    {HatchStyleShingle, {0x03, 0x84, 0x48, 0x30, 0x0C, 0x02, 0x01, 0x01}},
    {HatchStyleTrellis, {0xFF, 0x66, 0xFF, 0x99, 0xFF, 0x66, 0xFF, 0x99}},
    {HatchStyleSphere, {0x77, 0x89, 0x8F, 0x8F, 0x77, 0x98, 0xF8, 0xF8}},
    {HatchStyleSmallGrid, {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88}},
    {HatchStyleSmallCheckerBoard, {0x99, 0x66, 0x66, 0x99, 0x99, 0x66, 0x66, 0x99}},
    {HatchStyleLargeCheckerBoard, {0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F}},
    {HatchStyleOutlinedDiamond, {0x41, 0x22, 0x14, 0x08, 0x14, 0x22, 0x41, 0x80}},
    {HatchStyleSolidDiamond, {0x10, 0x38, 0x7C, 0xFE, 0x7C, 0x38, 0x10, 0x00}},
};

// An ordered 8 by 8 threshold matrix for the percentage styles.
constexpr BYTE kBayer[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                               {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
                               {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
                               {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};
constexpr int kPercents[] = {5, 10, 20, 25, 30, 40, 50, 60, 70, 75, 80, 90};

bool HatchBit(HatchStyle style, int x, int y) {
  switch (style) {
    case HatchStyleHorizontal: return y == 0;
    case HatchStyleVertical: return x == 0;
    case HatchStyleForwardDiagonal: return x == y;
    case HatchStyleBackwardDiagonal: return x + y == 7;
    case HatchStyleCross: return x == 0 || y == 0;
    case HatchStyleDiagonalCross: return x == y || x + y == 7;
    case HatchStyleLightDownwardDiagonal: return ((x - y) & 3) == 0;
    case HatchStyleLightUpwardDiagonal: return ((x + y) & 3) == 3;
    case HatchStyleDarkDownwardDiagonal: return ((x - y) & 3) < 2;
    case HatchStyleDarkUpwardDiagonal: return ((x + y) & 3) >= 2;
    case HatchStyleWideDownwardDiagonal: return ((x - y) & 7) < 3;
    case HatchStyleWideUpwardDiagonal: return ((x + y) & 7) >= 5;
    case HatchStyleLightVertical: return (x & 3) == 0;
    case HatchStyleLightHorizontal: return (y & 3) == 0;
    case HatchStyleNarrowVertical: return (x & 1) == 0;
    case HatchStyleNarrowHorizontal: return (y & 1) == 0;
    case HatchStyleDarkVertical: return (x & 3) < 2;
    case HatchStyleDarkHorizontal: return (y & 3) < 2;
    default: break;
  }
  if (style >= HatchStyle05Percent && style <= HatchStyle90Percent)
    return kBayer[y][x] < kPercents[style - HatchStyle05Percent] * 64 / 100;
  for (const HatchCell& c : kHatchCells)
    if (c.style == style) return (c.rows[y] >> (7 - x)) & 1;
  return false;
}

cairo_surface_t* HatchTile(const GpBrush& b) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < 8; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
    for (int x = 0; x < 8; ++x) row[x] = Premultiply(HatchBit(b.hatch, x, y) ? b.color : b.back);
  }
  cairo_surface_mark_dirty(s);
  return s;
}

// A copy of the texture's source rectangle, mirrored for the one-axis flip
// modes (which cairo has no extend mode for).
cairo_surface_t* TextureTile(const GpBrush& b) {
  const int w = std::max(1, static_cast<int>(std::lround(b.srcRect.Width)));
  const int h = std::max(1, static_cast<int>(std::lround(b.srcRect.Height)));
  const bool flipX = b.wrap == WrapModeTileFlipX, flipY = b.wrap == WrapModeTileFlipY;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, flipX ? 2 * w : w, flipY ? 2 * h : h);
  cairo_t* cr = cairo_create(s);
  for (int copy = 0; copy < ((flipX || flipY) ? 2 : 1); ++copy) {
    cairo_save(cr);
    if (copy == 1) {
      cairo_matrix_t m;
      if (flipX) cairo_matrix_init(&m, -1, 0, 0, 1, 2.0 * w, 0);
      if (flipY) cairo_matrix_init(&m, 1, 0, 0, -1, 0, 2.0 * h);
      cairo_transform(cr, &m);
    }
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_set_source_surface(cr, b.image->Surface(), -b.srcRect.X, -b.srcRect.Y);
    cairo_fill(cr);
    cairo_restore(cr);
  }
  cairo_destroy(cr);
  return s;
}

void AddStops(cairo_pattern_t* p, const GpBrush& b, bool reversed) {
  const std::size_t n = b.blendColors.size();
  for (std::size_t i = 0; i < n; ++i) {
    const ARGB c = b.blendColors[i];
    const double pos = reversed ? 1.0 - b.blendPositions[i] : b.blendPositions[i];
    if (b.gamma && i + 1 < n) {
      // Interpolate the colour channels in linear light between the stops.
      constexpr int kSteps = 8;
      const ARGB d = b.blendColors[i + 1];
      const double next = reversed ? 1.0 - b.blendPositions[i + 1] : b.blendPositions[i + 1];
      for (int k = 0; k < kSteps; ++k) {
        const double t = static_cast<double>(k) / kSteps;
        auto mix = [t](double u, double v) {
          return std::pow(std::pow(u, 2.2) * (1 - t) + std::pow(v, 2.2) * t, 1 / 2.2);
        };
        cairo_pattern_add_color_stop_rgba(p, pos + (next - pos) * t, mix(R(c), R(d)), mix(G(c), G(d)),
                                          mix(B(c), B(d)), A(c) * (1 - t) + A(d) * t);
      }
      continue;
    }
    cairo_pattern_add_color_stop_rgba(p, pos, R(c), G(c), B(c), A(c));
  }
}

cairo_extend_t GradientExtend(WrapMode wrap) {
  switch (wrap) {
    case WrapModeTile: return CAIRO_EXTEND_REPEAT;
    case WrapModeClamp: return CAIRO_EXTEND_PAD;
    default: return CAIRO_EXTEND_REFLECT;
  }
}

// Pattern space from world space, with the half-pixel shift that puts the
// centres of texture and hatch cells on whole world coordinates.
void SetPatternMatrix(cairo_pattern_t* p, const cairo_matrix_t& brushToWorld, double shift) {
  cairo_matrix_t m = brushToWorld;
  if (cairo_matrix_invert(&m) != CAIRO_STATUS_SUCCESS) cairo_matrix_init_scale(&m, 0, 0);
  m.x0 += shift;
  m.y0 += shift;
  cairo_pattern_set_matrix(p, &m);
}

cairo_pattern_t* MeshPattern(const GpBrush& b) {
  cairo_pattern_t* p = cairo_pattern_create_mesh();
  const std::size_t n = b.boundary.size();
  auto surround = [&b](std::size_t i) {
    if (b.surround.empty()) return ARGB{0xFFFFFFFFu};
    return b.surround[std::min(i, b.surround.size() - 1)];
  };
  for (std::size_t i = 0; i < n; ++i) {
    const GpPointF a = b.boundary[i], c = b.boundary[(i + 1) % n];
    const ARGB ca = surround(i), cc = surround((i + 1) % n);
    cairo_mesh_pattern_begin_patch(p);
    cairo_mesh_pattern_move_to(p, b.center.X, b.center.Y);
    cairo_mesh_pattern_line_to(p, a.X, a.Y);
    cairo_mesh_pattern_line_to(p, c.X, c.Y);
    cairo_mesh_pattern_set_corner_color_rgba(p, 0, R(b.centerColor), G(b.centerColor), B(b.centerColor),
                                             A(b.centerColor));
    cairo_mesh_pattern_set_corner_color_rgba(p, 1, R(ca), G(ca), B(ca), A(ca));
    cairo_mesh_pattern_set_corner_color_rgba(p, 2, R(cc), G(cc), B(cc), A(cc));
    cairo_mesh_pattern_end_patch(p);
  }
  SetPatternMatrix(p, b.transform, 0);
  return p;
}

cairo_pattern_t* RadialPattern(const GpBrush& b) {
  // The ellipse becomes the unit circle; the centre point is the focus from
  // which the colours run out along rays to the edge.
  const GpRectF& e = b.ellipseRect;
  const double rx = e.Width / 2.0, ry = e.Height / 2.0, cx = e.X + rx, cy = e.Y + ry;
  const double fx = (b.center.X - cx) / rx, fy = (b.center.Y - cy) / ry;
  cairo_pattern_t* p = cairo_pattern_create_radial(fx, fy, 0, 0, 0, 1);
  if (b.blendColors.empty()) {
    const ARGB edge = b.surround.empty() ? 0xFFFFFFFFu : b.surround[0];
    cairo_pattern_add_color_stop_rgba(p, 0, R(b.centerColor), G(b.centerColor), B(b.centerColor), A(b.centerColor));
    cairo_pattern_add_color_stop_rgba(p, 1, R(edge), G(edge), B(edge), A(edge));
  } else {
    // Blend positions run from the edge (0) to the centre (1).
    GpBrush reversed = b;
    std::reverse(reversed.blendColors.begin(), reversed.blendColors.end());
    std::reverse(reversed.blendPositions.begin(), reversed.blendPositions.end());
    AddStops(p, reversed, true);
  }
  cairo_pattern_set_extend(p, CAIRO_EXTEND_NONE);
  cairo_matrix_t unit;
  cairo_matrix_init(&unit, rx, 0, 0, ry, cx, cy);
  cairo_matrix_t m = unit;
  cairo_matrix_multiply(&m, &unit, &b.transform);
  SetPatternMatrix(p, m, 0);
  return p;
}

}  // namespace

cairo_pattern_t* GpBrush::MakePattern() const {
  switch (kind) {
    case Solid: return cairo_pattern_create_rgba(R(color), G(color), B(color), A(color));
    case Hatch: {
      cairo_surface_t* tile = HatchTile(*this);
      cairo_pattern_t* p = cairo_pattern_create_for_surface(tile);
      cairo_surface_destroy(tile);
      cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
      cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
      SetPatternMatrix(p, transform, 0.5);
      return p;
    }
    case Texture: {
      cairo_surface_t* tile = TextureTile(*this);
      cairo_pattern_t* p = cairo_pattern_create_for_surface(tile);
      cairo_surface_destroy(tile);
      cairo_pattern_set_extend(p, wrap == WrapModeClamp       ? CAIRO_EXTEND_NONE
                                  : wrap == WrapModeTileFlipXY ? CAIRO_EXTEND_REFLECT
                                                               : CAIRO_EXTEND_REPEAT);
      cairo_pattern_set_filter(p, CAIRO_FILTER_GOOD);
      SetPatternMatrix(p, transform, 0.5);
      return p;
    }
    case LinearGradient: {
      cairo_pattern_t* p = cairo_pattern_create_linear(p1.X, p1.Y, p2.X, p2.Y);
      AddStops(p, *this, false);
      cairo_pattern_set_extend(p, GradientExtend(wrap));
      SetPatternMatrix(p, transform, 0);
      return p;
    }
    case PathGradient: return ellipse ? RadialPattern(*this) : MeshPattern(*this);
  }
  return cairo_pattern_create_rgba(0, 0, 0, 0);
}

// ---- pens ---------------------------------------------------------------------------
Status GdipCreatePen1(ARGB color, float width, Unit_, GpPen** pen) {
  const Status s = Make(pen);
  if (s != Ok) return s;
  (*pen)->brush = std::make_unique<GpBrush>();
  (*pen)->brush->color = color;
  (*pen)->width = width;
  return Ok;
}
Status GdipCreatePen2(GpBrush* brush, float width, Unit_, GpPen** pen) {
  if (!brush) return InvalidParameter;
  const Status s = Make(pen);
  if (s != Ok) return s;
  (*pen)->brush = std::make_unique<GpBrush>(*brush);
  (*pen)->width = width;
  return Ok;
}
Status GdipDeletePen(GpPen* pen) {
  delete pen;
  return Ok;
}
Status GdipSetPenBrushFill(GpPen* pen, GpBrush* brush) {
  if (!pen || !brush) return InvalidParameter;
  pen->brush = std::make_unique<GpBrush>(*brush);
  return Ok;
}
Status GdipGetPenBrushFill(GpPen* pen, GpBrush** brush) {
  if (!pen) return InvalidParameter;
  return Make(brush, *pen->brush);
}
Status GdipGetPenFillType(GpPen* pen, PenType* type) {
  if (!pen || !type) return InvalidParameter;
  switch (pen->brush->kind) {
    case GpBrush::Solid: *type = PenTypeSolidColor; break;
    case GpBrush::Hatch: *type = PenTypeHatchFill; break;
    case GpBrush::Texture: *type = PenTypeTextureFill; break;
    case GpBrush::PathGradient: *type = PenTypePathGradient; break;
    case GpBrush::LinearGradient: *type = PenTypeLinearGradient; break;
  }
  return Ok;
}
Status GdipSetPenDashStyle(GpPen* pen, DashStyle style) {
  if (!pen || style < DashStyleSolid || style > DashStyleCustom) return InvalidParameter;
  pen->dash = style;
  return Ok;
}
Status GdipGetPenDashStyle(GpPen* pen, DashStyle* style) {
  if (!pen || !style) return InvalidParameter;
  *style = pen->dash;
  return Ok;
}
Status GdipSetPenEndCap(GpPen* pen, LineCap cap) {
  if (!pen) return InvalidParameter;
  pen->endCap = cap;
  return Ok;
}

// ---- brushes ------------------------------------------------------------------------
Status GdipDeleteBrush(GpBrush* brush) {
  delete brush;
  return Ok;
}
Status GdipCreateSolidFill(ARGB color, GpSolidFill** brush) {
  const Status s = Make(brush);
  if (s == Ok) (*brush)->color = color;
  return s;
}
Status GdipCreateHatchBrush(HatchStyle style, ARGB fore, ARGB back, GpHatch** brush) {
  if (style < HatchStyleHorizontal || style >= HatchStyleTotal) return InvalidParameter;
  const Status s = Make(brush);
  if (s != Ok) return s;
  (*brush)->kind = GpBrush::Hatch;
  (*brush)->hatch = style;
  (*brush)->color = fore;
  (*brush)->back = back;
  return Ok;
}
namespace {
GpBrush* Kind(GpBrush* b, GpBrush::Kind k) { return b && b->kind == k ? b : nullptr; }
}  // namespace
Status GdipGetHatchStyle(GpHatch* brush, HatchStyle* style) {
  if (!Kind(brush, GpBrush::Hatch) || !style) return InvalidParameter;
  *style = brush->hatch;
  return Ok;
}
Status GdipGetHatchForegroundColor(GpHatch* brush, ARGB* color) {
  if (!Kind(brush, GpBrush::Hatch) || !color) return InvalidParameter;
  *color = brush->color;
  return Ok;
}
Status GdipGetHatchBackgroundColor(GpHatch* brush, ARGB* color) {
  if (!Kind(brush, GpBrush::Hatch) || !color) return InvalidParameter;
  *color = brush->back;
  return Ok;
}

namespace {
Status Texture(GpImage* image, const GpImageAttributes* attributes, WrapMode wrap, const GpRectF* rect,
               GpTexture** brush) {
  if (!image) return InvalidParameter;
  const float iw = static_cast<float>(image->pixels.width), ih = static_cast<float>(image->pixels.height);
  GpRectF r = rect ? *rect : GpRectF{0, 0, iw, ih};
  if (r.X < 0 || r.Y < 0 || r.Width <= 0 || r.Height <= 0 || r.X + r.Width > iw || r.Y + r.Height > ih)
    return InvalidParameter;
  const Status s = Make(brush);
  if (s != Ok) return s;
  GpBrush& b = **brush;
  b.kind = GpBrush::Texture;
  b.wrap = attributes ? attributes->wrap : wrap;
  b.srcRect = r;
  b.image = std::make_shared<GpImage>();
  b.image->pixels = image->pixels;
  b.image->rawFormat = image->rawFormat;
  if (attributes && !attributes->Identity(ColorAdjustTypeBrush)) {
    for (std::uint32_t& px : b.image->pixels.pixels)
      px = Premultiply(attributes->Apply(Unpremultiply(px), ColorAdjustTypeBrush));
  }
  return Ok;
}
GpRectF RectF(int x, int y, int w, int h) {
  return GpRectF{static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h)};
}
}  // namespace
Status GdipCreateTexture(GpImage* image, WrapMode wrap, GpTexture** brush) {
  return Texture(image, nullptr, wrap, nullptr, brush);
}
Status GdipCreateTexture2(GpImage* image, WrapMode wrap, float x, float y, float w, float h, GpTexture** brush) {
  const GpRectF r{x, y, w, h};
  return Texture(image, nullptr, wrap, &r, brush);
}
Status GdipCreateTexture2I(GpImage* image, WrapMode wrap, int x, int y, int w, int h, GpTexture** brush) {
  const GpRectF r = RectF(x, y, w, h);
  return Texture(image, nullptr, wrap, &r, brush);
}
Status GdipCreateTextureIA(GpImage* image, const GpImageAttributes* attributes, float x, float y, float w, float h,
                           GpTexture** brush) {
  const GpRectF r{x, y, w, h};
  return Texture(image, attributes, WrapModeTile, &r, brush);
}
Status GdipCreateTextureIAI(GpImage* image, const GpImageAttributes* attributes, int x, int y, int w, int h,
                            GpTexture** brush) {
  const GpRectF r = RectF(x, y, w, h);
  return Texture(image, attributes, WrapModeTile, &r, brush);
}
namespace {
Status TextureTransform(GpTexture* brush, const cairo_matrix_t& op, MatrixOrder order) {
  if (!Kind(brush, GpBrush::Texture)) return InvalidParameter;
  Combine(brush->transform, op, order);
  return Ok;
}
}  // namespace
Status GdipResetTextureTransform(GpTexture* brush) {
  if (!Kind(brush, GpBrush::Texture)) return InvalidParameter;
  cairo_matrix_init_identity(&brush->transform);
  return Ok;
}
Status GdipTranslateTextureTransform(GpTexture* brush, float dx, float dy, MatrixOrder order) {
  cairo_matrix_t m;
  cairo_matrix_init_translate(&m, dx, dy);
  return TextureTransform(brush, m, order);
}
Status GdipScaleTextureTransform(GpTexture* brush, float sx, float sy, MatrixOrder order) {
  cairo_matrix_t m;
  cairo_matrix_init_scale(&m, sx, sy);
  return TextureTransform(brush, m, order);
}
Status GdipRotateTextureTransform(GpTexture* brush, float angle, MatrixOrder order) {
  cairo_matrix_t m;
  cairo_matrix_init_rotate(&m, angle * std::numbers::pi / 180.0);
  return TextureTransform(brush, m, order);
}
Status GdipSetTextureWrapMode(GpTexture* brush, WrapMode wrap) {
  if (!Kind(brush, GpBrush::Texture)) return InvalidParameter;
  brush->wrap = wrap;
  return Ok;
}
Status GdipGetTextureWrapMode(GpTexture* brush, WrapMode* wrap) {
  if (!Kind(brush, GpBrush::Texture) || !wrap) return InvalidParameter;
  *wrap = brush->wrap;
  return Ok;
}
Status GdipGetTextureImage(GpTexture* brush, GpImage** image) {
  if (!Kind(brush, GpBrush::Texture)) return InvalidParameter;
  const Status s = Make(image);
  if (s != Ok) return s;
  (*image)->pixels = brush->image->pixels;
  (*image)->rawFormat = brush->image->rawFormat;
  return Ok;
}

// ---- linear gradients -------------------------------------------------------------------
namespace {
Status Linear(GpPointF p1, GpPointF p2, const cairo_matrix_t& transform, ARGB c1, ARGB c2, WrapMode wrap,
              GpLineGradient** brush) {
  if (wrap == WrapModeClamp) return InvalidParameter;
  const Status s = Make(brush);
  if (s != Ok) return s;
  GpBrush& b = **brush;
  b.kind = GpBrush::LinearGradient;
  b.p1 = p1;
  b.p2 = p2;
  b.transform = transform;
  b.wrap = wrap;
  b.blendColors = {c1, c2};
  b.blendPositions = {0, 1};
  return Ok;
}
cairo_matrix_t Identity() {
  cairo_matrix_t m;
  cairo_matrix_init_identity(&m);
  return m;
}
// The unit square onto the rectangle.
cairo_matrix_t UnitToRect(const GpRectF& r) {
  cairo_matrix_t m;
  cairo_matrix_init(&m, r.Width, 0, 0, r.Height, r.X, r.Y);
  return m;
}
// The ends of a gradient in direction `angle` that spans the rectangle: the
// corners project onto its ends.
void AngleEnds(const GpRectF& r, double angle, GpPointF& p1, GpPointF& p2) {
  const double a = angle * std::numbers::pi / 180.0, dx = std::cos(a), dy = std::sin(a);
  const double cx = r.X + r.Width / 2.0, cy = r.Y + r.Height / 2.0;
  double lo = 0, hi = 0;
  for (int i = 0; i < 4; ++i) {
    const double x = r.X + (i & 1 ? r.Width : 0) - cx, y = r.Y + (i & 2 ? r.Height : 0) - cy;
    const double d = x * dx + y * dy;
    lo = std::min(lo, d);
    hi = std::max(hi, d);
  }
  p1 = GpPointF{static_cast<float>(cx + lo * dx), static_cast<float>(cy + lo * dy)};
  p2 = GpPointF{static_cast<float>(cx + hi * dx), static_cast<float>(cy + hi * dy)};
}
GpRectF Floats(const GpRect& r) { return RectF(r.X, r.Y, r.Width, r.Height); }
}  // namespace

Status GdipCreateLineBrush(const GpPointF* p1, const GpPointF* p2, ARGB c1, ARGB c2, WrapMode wrap,
                           GpLineGradient** brush) {
  if (!p1 || !p2 || (p1->X == p2->X && p1->Y == p2->Y)) return OutOfMemory;
  return Linear(*p1, *p2, Identity(), c1, c2, wrap, brush);
}
Status GdipCreateLineBrushI(const GpPoint* p1, const GpPoint* p2, ARGB c1, ARGB c2, WrapMode wrap,
                            GpLineGradient** brush) {
  if (!p1 || !p2) return InvalidParameter;
  const GpPointF a{static_cast<float>(p1->X), static_cast<float>(p1->Y)};
  const GpPointF b{static_cast<float>(p2->X), static_cast<float>(p2->Y)};
  return GdipCreateLineBrush(&a, &b, c1, c2, wrap, brush);
}
Status GdipCreateLineBrushFromRect(const GpRectF* rect, ARGB c1, ARGB c2, LinearGradientMode mode, WrapMode wrap,
                                   GpLineGradient** brush) {
  if (!rect || rect->Width <= 0 || rect->Height <= 0) return OutOfMemory;
  GpPointF a{0, 0}, b{1, 0};
  switch (mode) {
    case LinearGradientModeHorizontal: break;
    case LinearGradientModeVertical: b = {0, 1}; break;
    case LinearGradientModeForwardDiagonal: b = {1, 1}; break;
    case LinearGradientModeBackwardDiagonal: a = {1, 0}, b = {0, 1}; break;
    default: return InvalidParameter;
  }
  return Linear(a, b, UnitToRect(*rect), c1, c2, wrap, brush);
}
Status GdipCreateLineBrushFromRectI(const GpRect* rect, ARGB c1, ARGB c2, LinearGradientMode mode, WrapMode wrap,
                                    GpLineGradient** brush) {
  if (!rect) return InvalidParameter;
  const GpRectF r = Floats(*rect);
  return GdipCreateLineBrushFromRect(&r, c1, c2, mode, wrap, brush);
}
Status GdipCreateLineBrushFromRectWithAngle(const GpRectF* rect, ARGB c1, ARGB c2, float angle, BOOL scalable,
                                            WrapMode wrap, GpLineGradient** brush) {
  if (!rect || rect->Width <= 0 || rect->Height <= 0) return OutOfMemory;
  GpPointF a, b;
  if (scalable) {
    // The angle holds in the unit square and stretches with the rectangle.
    AngleEnds(GpRectF{0, 0, 1, 1}, angle, a, b);
    return Linear(a, b, UnitToRect(*rect), c1, c2, wrap, brush);
  }
  AngleEnds(*rect, angle, a, b);
  return Linear(a, b, Identity(), c1, c2, wrap, brush);
}
Status GdipCreateLineBrushFromRectWithAngleI(const GpRect* rect, ARGB c1, ARGB c2, float angle, BOOL scalable,
                                             WrapMode wrap, GpLineGradient** brush) {
  if (!rect) return InvalidParameter;
  const GpRectF r = Floats(*rect);
  return GdipCreateLineBrushFromRectWithAngle(&r, c1, c2, angle, scalable, wrap, brush);
}
namespace {
Status PresetBlend(GpBrush* brush, const ARGB* colors, const float* positions, int count) {
  if (!colors || !positions || count < 2) return InvalidParameter;
  if (positions[0] != 0 || positions[count - 1] != 1) return InvalidParameter;
  brush->blendColors.assign(colors, colors + count);
  brush->blendPositions.assign(positions, positions + count);
  return Ok;
}
}  // namespace
Status GdipSetLinePresetBlend(GpLineGradient* brush, const ARGB* colors, const float* positions, int count) {
  if (!Kind(brush, GpBrush::LinearGradient)) return InvalidParameter;
  return PresetBlend(brush, colors, positions, count);
}
Status GdipSetLineGammaCorrection(GpLineGradient* brush, BOOL useGamma) {
  if (!Kind(brush, GpBrush::LinearGradient)) return InvalidParameter;
  brush->gamma = useGamma != 0;
  return Ok;
}

// ---- path gradients ------------------------------------------------------------------------
Status GdipCreatePathGradientFromPath(const GpPath* path, GpPathGradient** brush) {
  if (!path || path->points.size() < 2) return OutOfMemory;
  const Status s = Make(brush);
  if (s != Ok) return s;
  GpBrush& b = **brush;
  b.kind = GpBrush::PathGradient;
  b.wrap = WrapModeClamp;
  const std::vector<std::vector<GpPointF>> figures = FlattenPath(*path);
  for (const auto& f : figures) b.boundary.insert(b.boundary.end(), f.begin(), f.end());
  b.pointCount = static_cast<int>(path->points.size());
  b.surround = {0xFFFFFFFFu};
  b.ellipse = path->ellipseOnly;
  b.ellipseRect = path->ellipse;
  // The centre point starts at the centroid of the path's points.
  double sx = 0, sy = 0;
  for (const GpPointF& p : path->points) sx += p.X, sy += p.Y;
  b.center = GpPointF{static_cast<float>(sx / path->points.size()), static_cast<float>(sy / path->points.size())};
  if (b.ellipse) b.center = GpPointF{b.ellipseRect.X + b.ellipseRect.Width / 2, b.ellipseRect.Y + b.ellipseRect.Height / 2};
  return Ok;
}
Status GdipSetPathGradientCenterColor(GpPathGradient* brush, ARGB color) {
  if (!Kind(brush, GpBrush::PathGradient)) return InvalidParameter;
  brush->centerColor = color;
  return Ok;
}
Status GdipGetPathGradientCenterColor(GpPathGradient* brush, ARGB* color) {
  if (!Kind(brush, GpBrush::PathGradient) || !color) return InvalidParameter;
  *color = brush->centerColor;
  return Ok;
}
Status GdipSetPathGradientCenterPoint(GpPathGradient* brush, const GpPointF* point) {
  if (!Kind(brush, GpBrush::PathGradient) || !point) return InvalidParameter;
  brush->center = *point;
  return Ok;
}
Status GdipSetPathGradientCenterPointI(GpPathGradient* brush, const GpPoint* point) {
  if (!point) return InvalidParameter;
  const GpPointF p{static_cast<float>(point->X), static_cast<float>(point->Y)};
  return GdipSetPathGradientCenterPoint(brush, &p);
}
Status GdipGetPathGradientCenterPoint(GpPathGradient* brush, GpPointF* point) {
  if (!Kind(brush, GpBrush::PathGradient) || !point) return InvalidParameter;
  *point = brush->center;
  return Ok;
}
Status GdipGetPathGradientCenterPointI(GpPathGradient* brush, GpPoint* point) {
  if (!Kind(brush, GpBrush::PathGradient) || !point) return InvalidParameter;
  point->X = static_cast<std::int32_t>(std::lround(brush->center.X));
  point->Y = static_cast<std::int32_t>(std::lround(brush->center.Y));
  return Ok;
}
Status GdipGetPathGradientPointCount(GpPathGradient* brush, int* count) {
  if (!Kind(brush, GpBrush::PathGradient) || !count) return InvalidParameter;
  *count = brush->pointCount;
  return Ok;
}
Status GdipGetPathGradientSurroundColorCount(GpPathGradient* brush, int* count) {
  if (!Kind(brush, GpBrush::PathGradient) || !count) return InvalidParameter;
  *count = static_cast<int>(brush->surround.size());
  return Ok;
}
Status GdipSetPathGradientSurroundColorsWithCount(GpPathGradient* brush, const ARGB* colors, int* count) {
  if (!Kind(brush, GpBrush::PathGradient) || !colors || !count || *count <= 0 || *count > brush->pointCount)
    return InvalidParameter;
  brush->surround.assign(colors, colors + *count);
  return Ok;
}
Status GdipGetPathGradientSurroundColorsWithCount(GpPathGradient* brush, ARGB* colors, int* count) {
  if (!Kind(brush, GpBrush::PathGradient) || !colors || !count) return InvalidParameter;
  const int n = static_cast<int>(brush->surround.size());
  if (*count < n) return InsufficientBuffer;
  std::copy(brush->surround.begin(), brush->surround.end(), colors);
  *count = n;
  return Ok;
}
Status GdipSetPathGradientPresetBlend(GpPathGradient* brush, const ARGB* colors, const float* positions, int count) {
  if (!Kind(brush, GpBrush::PathGradient)) return InvalidParameter;
  return PresetBlend(brush, colors, positions, count);
}
Status GdipSetPathGradientGammaCorrection(GpPathGradient* brush, BOOL useGamma) {
  if (!Kind(brush, GpBrush::PathGradient)) return InvalidParameter;
  brush->gamma = useGamma != 0;
  return Ok;
}
Status GdipSetPathGradientWrapMode(GpPathGradient* brush, WrapMode wrap) {
  if (!Kind(brush, GpBrush::PathGradient)) return InvalidParameter;
  brush->wrap = wrap;
  return Ok;
}

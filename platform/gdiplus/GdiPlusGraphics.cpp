// Graphics: cairo contexts over the pixels of a device context or an image,
// with the world transform, the clip, and the shape and image drawing calls.
#include <cmath>
#include <numbers>

#include "platform/gdi/Gdi.h"
#include "platform/gdiplus/GdiPlusInternal.h"

using namespace orv::gdip;

namespace {

// Pixel centres lie on whole world coordinates: shapes are drawn half a
// pixel further on than cairo's pixel edges. Images and text keep to edges.
constexpr double kShapeOffset = 0.5;

// Tells whether Draw smooths edges: for these modes cairo blends edge pixels in grey levels, for
// the others a pixel is either in or out. The 5 is tested as well because GdipSetSmoothingMode
// accepts values up to 5.
bool Smoothed(SmoothingMode mode) {
  return mode == SmoothingModeHighQuality || mode == SmoothingModeAntiAlias || mode == 5;
}

// The null assignments matter as much as the destroy calls: Prepare takes a null target as the
// sign to make a new pair, and GdipFlush and GdipGetDC test it before they flush.
void DropTarget(GpGraphics& g) {
  if (g.cr) cairo_destroy(g.cr);
  if (g.target) cairo_surface_destroy(g.target);
  g.cr = nullptr;
  g.target = nullptr;
}

// (Re)makes the cairo surface when the pixels moved or changed size.
bool Prepare(GpGraphics& g) {
  // A context made from an image draws on that image's pixels, one made from a device context on
  // g.surface. The answer false makes Draw leave the drawing out.
  TSurface* s = g.image ? &g.image->pixels : g.surface;
  if (!s || s->width <= 0 || s->height <= 0) return false;
  // The cairo surface only borrows the pixel memory. When an image gets a new buffer, as in
  // GdipImageRotateFlip, the old surface would point at freed memory; comparing address and size
  // at each drawing catches that.
  if (!g.target || cairo_image_surface_get_data(g.target) != reinterpret_cast<unsigned char*>(s->pixels.data()) ||
      cairo_image_surface_get_width(g.target) != s->width || cairo_image_surface_get_height(g.target) != s->height) {
    DropTarget(g);
    g.target = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(s->pixels.data()),
                                                   CAIRO_FORMAT_ARGB32, s->width, s->height, s->width * 4);
    g.cr = cairo_create(g.target);
  }
  // The pixels may have been written past cairo since the last drawing, through a device context
  // or GdipBitmapSetPixel, and cairo has to be told before it draws on them again.
  cairo_surface_mark_dirty(g.target);
  return true;
}

// The world transform runs first and the shift after it, so the offset counts in device pixels
// whatever the scale. With a world scale of 2, no device shift and an offset of 0.5, x = 3 lands
// at 6.5, not at 7.
cairo_matrix_t UserMatrix(const GpGraphics& g, double offset) {
  cairo_matrix_t shift = g.device, m;
  shift.x0 += offset;
  shift.y0 += offset;
  cairo_matrix_multiply(&m, &g.world, &shift);
  return m;
}

// Runs one drawing operation inside the clip, with the world transform.
// The pixels of a context drawn on, for the time of one drawing: a bitmap
// whose bytes have another layout than the surface (24 bits, rows bottom-up)
// is read in first and gets what was drawn back after.
class TContextAccess {
 public:
  // FHdc stays null for images and for the scratch surface; constructor and destructor then do
  // nothing.
  explicit TContextAccess(GpGraphics& g) : FHdc(g.hdc && g.surface != &g.scratch ? g.hdc : nullptr) {
    if (!FHdc) return;
    // The surface handed back may differ from the one found when the context was made. Draw
    // therefore has to create this object before it calls Prepare, which then follows the new
    // pixels.
    if (TSurface* s = BeginDCSurfaceAccess(FHdc)) g.surface = s;
  }
  // Runs as Draw returns, after cairo has been flushed, so the bytes given back hold the finished
  // drawing. End matches Begin even when Begin gave null.
  ~TContextAccess() {
    if (FHdc) EndDCSurfaceAccess(FHdc);
  }
  // A copy would end the same access twice.
  TContextAccess(const TContextAccess&) = delete;
  TContextAccess& operator=(const TContextAccess&) = delete;

 private:
  HDC FHdc;
};

// The body gets a cairo context with clip and transform in place and may change its state freely,
// since save and restore enclose it. The returned status is the body's own; a target without
// pixels counts as drawn and gives Ok.
template <typename Body>
Status Draw(GpGraphics* g, double offset, Body&& body) {
  if (!g) return InvalidParameter;
  const TContextAccess access(*g);
  if (!Prepare(*g)) return Ok;
  cairo_t* cr = g->cr;
  cairo_save(cr);
  cairo_identity_matrix(cr);
  // The rectangles are in device pixels, so they are laid down under the identity matrix, before
  // the world transform is set. They form one path and clip as their union; an empty list means no
  // clip.
  if (!g->baseClip.empty()) {
    for (const RECT& r : g->baseClip) cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    cairo_clip(cr);
  }
  const cairo_matrix_t m = UserMatrix(*g, offset);
  cairo_set_matrix(cr, &m);
  cairo_set_antialias(cr, Smoothed(g->smoothing) ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  // With a mask the body draws into a temporary group instead of the target. The group is then
  // painted through the mask: where the mask is 0 the old pixel stays, where it is full the
  // drawing shows, and values between blend.
  if (g->clipMask) cairo_push_group(cr);
  const Status s = body(cr);
  if (g->clipMask) {
    cairo_pop_group_to_source(cr);
    // The mask is a picture of the device pixels starting at 0, 0. Under the world transform it
    // would be moved and scaled a second time, since SetClip has already applied the transform.
    cairo_identity_matrix(cr);
    cairo_mask_surface(cr, g->clipMask, 0, 0);
  }
  cairo_restore(cr);
  // Puts finished drawing into the pixel memory before the access ends and others read it
  // directly.
  cairo_surface_flush(g->target);
  return s;
}

// The path's fill mode settles areas enclosed more than once: by the winding rule the centre of a
// five-pointed star drawn in one stroke is filled, by the even-odd rule it stays empty. cairo
// keeps its own reference to the source pattern, so the one made here is released by this
// function.
Status FillShape(GpGraphics* g, GpBrush* brush, const GpPath& path) {
  if (!brush) return InvalidParameter;
  return Draw(g, kShapeOffset, [&](cairo_t* cr) {
    EmitPath(cr, path);
    cairo_set_fill_rule(cr, path.fillMode == FillModeWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_pattern_t* p = brush->MakePattern();
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    return Ok;
  });
}

Status StrokeShape(GpGraphics* g, GpPen* pen, const GpPath& path) {
  if (!pen) return InvalidParameter;
  return Draw(g, kShapeOffset, [&](cairo_t* cr) {
    EmitPath(cr, path);
    // A pen thinner than a pixel still draws one pixel wide.
    double w = pen->width, h = 0;
    // Measures the pen width along the x axis in device pixels. With width 2 under a world scale
    // of 0.25 that is 0.5, so the width becomes 2 * (1 / 0.5) = 4 world units, which is one pixel.
    // The bound of 1e-6 keeps the division finite.
    cairo_user_to_device_distance(cr, &w, &h);
    const double width = std::hypot(w, h) < 1 ? pen->width * (1 / std::max(std::hypot(w, h), 1e-6)) : pen->width;
    cairo_set_line_width(cr, width);
    static const double kDash[] = {3, 1}, kDot[] = {1, 1}, kDashDot[] = {3, 1, 1, 1}, kDashDotDot[] = {3, 1, 1, 1, 1, 1};
    const double* dash = nullptr;
    int n = 0;
    switch (pen->dash) {
      case DashStyleDash: dash = kDash, n = 2; break;
      case DashStyleDot: dash = kDot, n = 2; break;
      case DashStyleDashDot: dash = kDashDot, n = 4; break;
      case DashStyleDashDotDot: dash = kDashDotDot, n = 6; break;
      default: break;
    }
    // The tables count in pen widths, cairo in world units. Scaling by the corrected width keeps
    // the pattern in proportion: a dashed pen of width 2 draws 6 units and leaves out 2. Styles
    // without a table are drawn solid.
    if (dash) {
      // Six entries hold the longest table, kDashDotDot; a longer pattern needs a larger array.
      // cairo copies the lengths, so the array may end before the stroke.
      double scaled[6];
      for (int i = 0; i < n; ++i) scaled[i] = dash[i] * width;
      cairo_set_dash(cr, scaled, n, 0);
    }
    // cairo knows one cap for both ends of a line and for its dashes, so the pen's end cap serves
    // for all of them. Caps other than round and square come out flat.
    cairo_set_line_cap(cr, pen->endCap == LineCapRound    ? CAIRO_LINE_CAP_ROUND
                           : pen->endCap == LineCapSquare ? CAIRO_LINE_CAP_SQUARE
                                                          : CAIRO_LINE_CAP_BUTT);
    cairo_pattern_t* p = pen->brush->MakePattern();
    cairo_set_source(cr, p);
    cairo_stroke(cr);
    cairo_pattern_destroy(p);
    return Ok;
  });
}

// Builds a path of one figure, so that the rectangle and ellipse calls differ only in the add
// function they pass.
GpPath Shape(Status (*add)(GpPath*, float, float, float, float), float x, float y, float w, float h) {
  GpPath path;
  add(&path, x, y, w, h);
  return path;
}

// Holds the null check for the callers below, which build their matrix first. A new transform acts
// on later drawings and later clip shapes; a clip already set is kept in pixels and does not move.
Status Transform(GpGraphics* g, const cairo_matrix_t& op, MatrixOrder order) {
  if (!g) return InvalidParameter;
  Combine(g->world, op, order);
  return Ok;
}

}  // namespace

// Frees what the context made for itself. The caller's hdc and the image drawn on are not owned:
// the image is held by a bare pointer and must live as long as it is drawn on.
GpGraphics::~GpGraphics() {
  if (imageDC) DeleteDC(imageDC);
  if (clipMask) cairo_surface_destroy(clipMask);
  DropTarget(*this);
}

namespace {
// Identity in both matrices makes world coordinates equal pixels until a device origin or a
// transform is set.
Status NewGraphics(GpGraphics** graphics) {
  const Status s = Make(graphics);
  if (s != Ok) return s;
  cairo_matrix_init_identity(&(*graphics)->device);
  cairo_matrix_init_identity(&(*graphics)->world);
  return Ok;
}
}  // namespace

Status GdipCreateFromHDC(HDC hdc, GpGraphics** graphics) {
  if (!hdc) return OutOfMemory;
  const Status s = NewGraphics(graphics);
  if (s != Ok) return s;
  GpGraphics& g = **graphics;
  g.hdc = hdc;
  g.surface = GetDCSurface(hdc);
  if (!g.surface) {
    // A context without pixels (the display's) measures text only.
    g.scratch.Resize(1, 1, 0);
    // With the scratch pixel as surface Prepare still has something to work on, and TContextAccess
    // knows it by its address and leaves the device context alone.
    g.surface = &g.scratch;
    return Ok;
  }
  POINT vp{}, wo{};
  GetViewportOrgEx(hdc, &vp);
  GetWindowOrgEx(hdc, &wo);
  // The origins are read once, here. With a viewport origin of 10 and a window origin of 4, world
  // x = 0 lands on pixel 6; later changes to the device context's origins do not reach this
  // object.
  cairo_matrix_init_translate(&g.device, vp.x - wo.x, vp.y - wo.y);
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  if (GetDrawingClipRgn(hdc, rgn) == 1) {
    // The first call only counts the rectangles, the second fills the list, which must have its
    // size by then.
    g.baseClip.resize(static_cast<std::size_t>(GetRegionRects(rgn, nullptr, 0)));
    GetRegionRects(rgn, g.baseClip.data(), static_cast<int>(g.baseClip.size()));
    // An empty clip: nothing may be drawn. A clip of the whole surface is no clip.
    if (g.baseClip.empty()) g.baseClip.push_back(RECT{0, 0, 0, 0});
    // Draw reads an empty list as no clip. That is why an empty region was given a rectangle
    // without area above, and why a single rectangle equal to the surface can be dropped.
    const RECT whole{0, 0, g.surface->width, g.surface->height};
    if (g.baseClip.size() == 1 && g.baseClip[0] == whole) g.baseClip.clear();
  }
  DeleteObject(rgn);
  return Ok;
}

Status GdipGetImageGraphicsContext(GpImage* image, GpGraphics** graphics) {
  if (!image) return InvalidParameter;
  if (image->pixelFormat & 0x10000) return OutOfMemory;  // indexed images cannot be drawn on
  const Status s = NewGraphics(graphics);
  // Only the image is noted: Prepare looks up its pixels at each drawing, so the context follows a
  // change of buffer or size.
  if (s == Ok) (*graphics)->image = image;
  return s;
}

Status GdipDeleteGraphics(GpGraphics* graphics) {
  delete graphics;
  return Ok;
}

Status GdipFlush(GpGraphics* graphics, FlushIntention) {
  if (!graphics) return InvalidParameter;
  // The target is null until the first drawing.
  if (graphics->target) cairo_surface_flush(graphics->target);
  return Ok;
}

Status GdipGraphicsClear(GpGraphics* graphics, ARGB color) {
  // cairo_paint covers the whole clip whatever the world transform is, so clearing needs neither a
  // shape nor the half-pixel offset.
  return Draw(graphics, 0, [&](cairo_t* cr) {
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, R(color), G(color), B(color), A(color));
    cairo_paint(cr);
    return Ok;
  });
}

Status GdipGetDC(GpGraphics* graphics, HDC* hdc) {
  if (!graphics || !hdc) return InvalidParameter;
  // Drawing through the handle works on the same pixels as cairo, so what cairo still holds has to
  // arrive there first.
  if (graphics->target) cairo_surface_flush(graphics->target);
  if (graphics->hdc) {
    *hdc = graphics->hdc;
    return Ok;
  }
  // An image lends out one device context at a time; a second call before GdipReleaseDC gets
  // ObjectBusy. When creation fails imageDC stays null, and the call can be repeated.
  if (graphics->imageDC) return ObjectBusy;
  graphics->imageDC = CreateSurfaceDC(&graphics->image->pixels);
  *hdc = graphics->imageDC;
  return *hdc ? Ok : GenericError;
}

Status GdipReleaseDC(GpGraphics* graphics, HDC hdc) {
  if (!graphics || !hdc) return InvalidParameter;
  // The caller's own hdc is only compared, never deleted. For an image a second release fails,
  // because imageDC is null by then and hdc is not.
  if (graphics->hdc) return hdc == graphics->hdc ? Ok : InvalidParameter;
  if (hdc != graphics->imageDC) return InvalidParameter;
  DeleteDC(graphics->imageDC);
  graphics->imageDC = nullptr;
  return Ok;
}

Status GdipSetWorldTransform(GpGraphics* graphics, GpMatrix* matrix) {
  if (!graphics || !matrix) return InvalidParameter;
  graphics->world = matrix->m;
  return Ok;
}
Status GdipResetWorldTransform(GpGraphics* graphics) {
  if (!graphics) return InvalidParameter;
  cairo_matrix_init_identity(&graphics->world);
  return Ok;
}
Status GdipMultiplyWorldTransform(GpGraphics* graphics, GpMatrix* matrix, MatrixOrder order) {
  if (!matrix) return InvalidParameter;
  return Transform(graphics, matrix->m, order);
}
Status GdipTranslateWorldTransform(GpGraphics* graphics, float dx, float dy, MatrixOrder order) {
  cairo_matrix_t m;
  cairo_matrix_init_translate(&m, dx, dy);
  return Transform(graphics, m, order);
}
Status GdipRotateWorldTransform(GpGraphics* graphics, float angle, MatrixOrder order) {
  cairo_matrix_t m;
  // Degrees become radians: 90 gives pi / 2, which turns (1, 0) into (0, 1). With y growing
  // downwards that is clockwise on the surface.
  cairo_matrix_init_rotate(&m, angle * std::numbers::pi / 180.0);
  return Transform(graphics, m, order);
}
Status GdipScaleWorldTransform(GpGraphics* graphics, float sx, float sy, MatrixOrder order) {
  cairo_matrix_t m;
  cairo_matrix_init_scale(&m, sx, sy);
  return Transform(graphics, m, order);
}

Status GdipSetTextRenderingHint(GpGraphics* graphics, TextRenderingHint mode) {
  if (!graphics || mode < TextRenderingHintSystemDefault || mode > TextRenderingHintClearTypeGridFit)
    return InvalidParameter;
  graphics->textHint = mode;
  return Ok;
}
Status GdipGetTextRenderingHint(GpGraphics* graphics, TextRenderingHint* mode) {
  if (!graphics || !mode) return InvalidParameter;
  *mode = graphics->textHint;
  return Ok;
}
Status GdipSetSmoothingMode(GpGraphics* graphics, SmoothingMode mode) {
  if (!graphics || mode < SmoothingModeDefault || mode > 5) return InvalidParameter;
  graphics->smoothing = mode;
  return Ok;
}
Status GdipGetSmoothingMode(GpGraphics* graphics, SmoothingMode* mode) {
  if (!graphics || !mode) return InvalidParameter;
  *mode = graphics->smoothing;
  return Ok;
}
Status GdipSetCompositingQuality(GpGraphics* graphics, CompositingQuality quality) {
  if (!graphics || quality < 0 || quality > 4) return InvalidParameter;
  // Kept for the getter; Draw does not consult it.
  graphics->compositing = quality;
  return Ok;
}
Status GdipGetCompositingQuality(GpGraphics* graphics, CompositingQuality* quality) {
  if (!graphics || !quality) return InvalidParameter;
  *quality = graphics->compositing;
  return Ok;
}

Status GdipDrawPath(GpGraphics* graphics, GpPen* pen, GpPath* path) {
  if (!path) return InvalidParameter;
  return StrokeShape(graphics, pen, *path);
}
Status GdipFillPath(GpGraphics* graphics, GpBrush* brush, GpPath* path) {
  if (!path) return InvalidParameter;
  return FillShape(graphics, brush, *path);
}
Status GdipDrawLine(GpGraphics* graphics, GpPen* pen, float x1, float y1, float x2, float y2) {
  GpPath path;
  GdipAddPathLine(&path, x1, y1, x2, y2);
  return StrokeShape(graphics, pen, path);
}
Status GdipDrawRectangle(GpGraphics* graphics, GpPen* pen, float x, float y, float w, float h) {
  return StrokeShape(graphics, pen, Shape(GdipAddPathRectangle, x, y, w, h));
}
Status GdipFillRectangle(GpGraphics* graphics, GpBrush* brush, float x, float y, float w, float h) {
  return FillShape(graphics, brush, Shape(GdipAddPathRectangle, x, y, w, h));
}
Status GdipDrawEllipse(GpGraphics* graphics, GpPen* pen, float x, float y, float w, float h) {
  return StrokeShape(graphics, pen, Shape(GdipAddPathEllipse, x, y, w, h));
}
Status GdipDrawEllipseI(GpGraphics* graphics, GpPen* pen, int x, int y, int w, int h) {
  return GdipDrawEllipse(graphics, pen, static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                         static_cast<float>(h));
}
Status GdipFillEllipse(GpGraphics* graphics, GpBrush* brush, float x, float y, float w, float h) {
  return FillShape(graphics, brush, Shape(GdipAddPathEllipse, x, y, w, h));
}
Status GdipFillEllipseI(GpGraphics* graphics, GpBrush* brush, int x, int y, int w, int h) {
  return GdipFillEllipse(graphics, brush, static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                         static_cast<float>(h));
}
Status GdipDrawArc(GpGraphics* graphics, GpPen* pen, float x, float y, float w, float h, float start, float sweep) {
  GpPath path;
  // Here the status of the add call counts: when it is not Ok it is returned and nothing is drawn.
  const Status s = GdipAddPathArc(&path, x, y, w, h, start, sweep);
  return s == Ok ? StrokeShape(graphics, pen, path) : s;
}
Status GdipFillPolygon(GpGraphics* graphics, GpBrush* brush, const GpPointF* points, int count, FillMode mode) {
  GpPath path;
  // FillShape takes the fill rule from the path, so the mode goes there and is not passed
  // separately.
  path.fillMode = mode;
  const Status s = GdipAddPathPolygon(&path, points, count);
  return s == Ok ? FillShape(graphics, brush, path) : s;
}
Status GdipFillPolygonI(GpGraphics* graphics, GpBrush* brush, const GpPoint* points, int count, FillMode mode) {
  GpPath path;
  path.fillMode = mode;
  const Status s = GdipAddPathPolygonI(&path, points, count);
  return s == Ok ? FillShape(graphics, brush, path) : s;
}

// ---- images -----------------------------------------------------------------------
Status GdipDrawImageI(GpGraphics* graphics, GpImage* image, int x, int y) {
  // Tested here because the size is read from the image below. One image pixel becomes one world
  // unit; no resolution enters into it.
  if (!image) return InvalidParameter;
  return GdipDrawImageRect(graphics, image, static_cast<float>(x), static_cast<float>(y),
                           static_cast<float>(image->pixels.width), static_cast<float>(image->pixels.height));
}

Status GdipDrawImageRect(GpGraphics* graphics, GpImage* image, float x, float y, float w, float h) {
  if (!image) return InvalidParameter;
  return GdipDrawImageRectRect(graphics, image, x, y, w, h, 0, 0, static_cast<float>(image->pixels.width),
                               static_cast<float>(image->pixels.height), UnitPixel, nullptr, nullptr, nullptr);
}

Status GdipDrawImageRectRect(GpGraphics* graphics, GpImage* image, float dx, float dy, float dw, float dh, float sx,
                             float sy, float sw, float sh, Unit_ srcUnit, const GpImageAttributes* attributes,
                             DrawImageAbort callback, void* callbackData) {
  if (!graphics || !image) return InvalidParameter;
  if (srcUnit != UnitPixel && srcUnit != UnitWorld) return NotImplemented;
  // An empty source is an error, an empty destination merely draws nothing. The two tests also
  // keep dw and dh from being zero where the pattern matrix divides by them.
  if (sw == 0 || sh == 0) return InvalidParameter;
  if (dw == 0 || dh == 0 || image->pixels.width == 0 || image->pixels.height == 0) return Ok;
  // The callback is asked once, before any pixel changes, so an aborted call leaves the target as
  // it was.
  if (callback && callback(callbackData)) return Aborted;
  return Draw(graphics, 0, [&](cairo_t* cr) {
    // This surface belongs to the image and must not be destroyed here; own marks the adjusted
    // copy, which must be.
    cairo_surface_t* source = image->Surface();
    bool own = false;
    if (attributes && !attributes->Identity(ColorAdjustTypeBitmap)) {
      // Adjust a copy of the pixels.
      source = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image->pixels.width, image->pixels.height);
      own = true;
      cairo_surface_flush(source);
      auto* dst = cairo_image_surface_get_data(source);
      const int stride = cairo_image_surface_get_stride(source);
      for (int y = 0; y < image->pixels.height; ++y) {
        const std::uint32_t* in = image->pixels.Row(y);
        // The stride counts bytes, so the row address is worked out on the byte pointer before the
        // cast.
        auto* out = reinterpret_cast<std::uint32_t*>(dst + y * stride);
        // Apply expects straight colours while both surfaces hold premultiplied ones, hence the
        // conversion on the way in and out.
        for (int x = 0; x < image->pixels.width; ++x)
          out[x] = Premultiply(attributes->Apply(Unpremultiply(in[x]), ColorAdjustTypeBitmap));
      }
      cairo_surface_mark_dirty(source);
    }
    cairo_pattern_t* p = cairo_pattern_create_for_surface(source);
    // Destination space onto source pixels.
    cairo_matrix_t m;
    // A pattern matrix leads from the drawing to the source. With dx = 10, dw = 100, sx = 0 and sw
    // = 50 the factor is 0.5 and the shift -5: x = 10 reads source 0, x = 110 reads source 50. A
    // negative dw gives a negative factor and so a mirrored picture.
    cairo_matrix_init(&m, sw / dw, 0, 0, sh / dh, sx - dx * sw / dw, sy - dy * sh / dh);
    cairo_pattern_set_matrix(p, &m);
    // Repeating the border pixels keeps the filter from mixing in transparency along the edges.
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(p, CAIRO_FILTER_GOOD);
    cairo_set_source(cr, p);
    cairo_rectangle(cr, dx, dy, dw, dh);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    if (own) cairo_surface_destroy(source);
    return Ok;
  });
}

// ---- clipping ------------------------------------------------------------------------
namespace {
// Draws the region into a mask of its own and combines that with the mask of the context. The
// region goes through the world transform in force now, so the resulting clip stays put when the
// transform changes. A target without pixels gives Ok and keeps no clip.
Status SetClip(GpGraphics* g, const GpRegion& region, CombineMode mode) {
  if (!g) return InvalidParameter;
  if (mode < CombineModeReplace || mode > CombineModeComplement) return InvalidParameter;
  TSurface* s = g->image ? &g->image->pixels : g->surface;
  const int w = s ? s->width : 0, h = s ? s->height : 0;
  if (w <= 0 || h <= 0) return Ok;
  // Draw lays the mask pixel for pixel over the target, so one of another size cannot be used
  // further and the clip starts afresh.
  if (g->clipMask && (cairo_image_surface_get_width(g->clipMask) != w || cairo_image_surface_get_height(g->clipMask) != h)) {
    cairo_surface_destroy(g->clipMask);
    g->clipMask = nullptr;
  }
  const bool fresh = !g->clipMask;
  // A new cairo surface is all zero, meaning everything outside. Without the fill below,
  // intersecting with a shape would leave nothing.
  if (fresh) g->clipMask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  cairo_t* cr = cairo_create(g->clipMask);
  if (fresh) {
    // No clip so far: everything is inside.
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_paint(cr);
  }
  cairo_surface_t* shape = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  cairo_t* sc = cairo_create(shape);
  const cairo_matrix_t m = UserMatrix(*g, kShapeOffset);
  cairo_set_matrix(sc, &m);
  RenderRegion(sc, region, w, h);
  cairo_destroy(sc);
  CombineMask(cr, shape, mode);
  cairo_surface_destroy(shape);
  cairo_destroy(cr);
  cairo_surface_flush(g->clipMask);
  return Ok;
}
}  // namespace

Status GdipSetClipRegion(GpGraphics* graphics, GpRegion* region, CombineMode mode) {
  if (!region) return InvalidParameter;
  return SetClip(graphics, *region, mode);
}
Status GdipSetClipPath(GpGraphics* graphics, GpPath* path, CombineMode mode) {
  if (!path) return InvalidParameter;
  GpRegion r;
  // The path is copied, so the caller's may change or go. Replace only makes it the whole of this
  // temporary region; the caller's mode is applied in SetClip, against the clip so far.
  r.parts.push_back(GpRegion::Part{CombineModeReplace, std::nullopt, std::make_shared<GpPath>(*path), nullptr});
  return SetClip(graphics, r, mode);
}
Status GdipSetClipRect(GpGraphics* graphics, float x, float y, float w, float h, CombineMode mode) {
  GpRegion r;
  r.parts.push_back(GpRegion::Part{CombineModeReplace, GpRectF{x, y, w, h}, nullptr, nullptr});
  return SetClip(graphics, r, mode);
}
Status GdipResetClip(GpGraphics* graphics) {
  if (!graphics) return InvalidParameter;
  // Only the mask goes; the clip taken over from the device context in baseClip still holds.
  if (graphics->clipMask) cairo_surface_destroy(graphics->clipMask);
  graphics->clipMask = nullptr;
  return Ok;
}

// ---- text ------------------------------------------------------------------------------
Status orv::gdip::DrawTextLayout(GpGraphics* graphics, const TextLayout& t, const GpFont& font, const GpBrush& brush) {
  // Text is placed without the half-pixel offset of shapes, and the rendering hint is read from
  // the context at the time of drawing.
  return Draw(graphics, 0, [&](cairo_t* cr) {
    cairo_pattern_t* p = brush.MakePattern();
    cairo_set_source(cr, p);
    ShowLines(cr, t, font, graphics->textHint);
    cairo_pattern_destroy(p);
    return Ok;
  });
}

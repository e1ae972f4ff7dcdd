// Internals shared by the drawing sources: the drawing objects behind the
// handles, the device context, regions over pixman, and the span painter
// that every primitive ends in. Not for use outside platform/gdi.
#pragma once
#include "platform/gdi/GraphicsApi.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/gdi/DeferredSurface.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/Surface.h"

namespace orv::detail {

// ---- regions -----------------------------------------------------------------
class Region {
 public:
  Region() { pixman_region32_init(&r_); }
  explicit Region(const RECT& rc);
  Region(const Region& o) {
    pixman_region32_init(&r_);
    pixman_region32_copy(&r_, &o.r_);
  }
  Region& operator=(const Region& o) {
    if (this != &o) pixman_region32_copy(&r_, &o.r_);
    return *this;
  }
  ~Region() { pixman_region32_fini(&r_); }

  static Region FromRects(const std::vector<RECT>& rects);
  // Rows of spans (y, x0, x1 exclusive) become a region.
  struct Span {
    int y, x0, x1;
  };
  static Region FromSpans(const std::vector<Span>& spans);

  void Set(const RECT& rc);
  void Clear() { pixman_region32_clear(&r_); }
  void Intersect(const Region& o) { pixman_region32_intersect(&r_, &r_, &o.r_); }
  void Unite(const Region& o) { pixman_region32_union(&r_, &r_, &o.r_); }
  void Subtract(const Region& o) { pixman_region32_subtract(&r_, &r_, &o.r_); }
  void Xor(const Region& o);
  void Offset(int dx, int dy) { pixman_region32_translate(&r_, dx, dy); }
  bool Empty() const { return !pixman_region32_not_empty(const_cast<pixman_region32_t*>(&r_)); }
  int Count() const { return pixman_region32_n_rects(const_cast<pixman_region32_t*>(&r_)); }
  RECT Box() const;
  std::vector<RECT> Rects() const;
  bool Contains(int x, int y) const;
  bool Overlaps(const RECT& rc) const;
  bool Equals(const Region& o) const;
  // NULLREGION, SIMPLEREGION or COMPLEXREGION.
  int Kind() const;

 private:
  pixman_region32_t r_;
};

// ---- drawing objects -----------------------------------------------------------
struct GdiObject {
  explicit GdiObject(DWORD k) : kind(k) {}
  virtual ~GdiObject() = default;
  DWORD kind;
  bool stock = false;
  int refs = 0;  // selections into contexts, current or saved
  bool deletePending = false;
  int remembered = 0;  // threads that may remember the handle as live (under the registry's lock)
};

struct PenObject : GdiObject {
  PenObject() : GdiObject(OBJ_PEN) {}
  UINT style = PS_SOLID;  // full style incl. end cap, join and type bits
  int width = 1;
  COLORREF color = 0;
  bool extended = false;
  bool dcPen = false;  // the DC_PEN stock object: colour from the context
  UINT Kind() const { return style & PS_STYLE_MASK; }
};

struct BitmapObject;
struct BrushObject : GdiObject {
  BrushObject() : GdiObject(OBJ_BRUSH) {}
  UINT style = BS_SOLID;
  COLORREF color = 0;
  int hatch = 0;
  bool dcBrush = false;
  // BS_PATTERN: a copy of the bitmap; monochrome patterns take their colours
  // from the context they are drawn in.
  int patW = 0, patH = 0;
  bool patMono = false;
  std::vector<std::uint32_t> pattern;
};

class RealFont;
struct FontObject : GdiObject {
  FontObject() : GdiObject(OBJ_FONT) {}
  LOGFONTW lf;
  std::shared_ptr<RealFont> real;  // the realised font, looked up on first use
};

struct PaletteObject : GdiObject {
  PaletteObject() : GdiObject(OBJ_PAL) {}
  std::vector<PALETTEENTRY> entries;
};

struct RegionObject : GdiObject {
  RegionObject() : GdiObject(OBJ_REGION) {}
  Region rgn;
};

// Bitmaps beyond these sizes are refused (a failed creation, not an
// allocation that brings the process down).
constexpr int kMaxBitmapDimension = 1 << 20;
constexpr std::int64_t kMaxBitmapPixels = std::int64_t{1} << 28;
inline bool BitmapSizeOk(std::int64_t w, std::int64_t h) {
  return w >= 0 && h >= 0 && w <= kMaxBitmapDimension && h <= kMaxBitmapDimension && w * h <= kMaxBitmapPixels;
}

// The layout of device-independent pixels in memory.
struct DibFormat {
  int width = 0;
  int height = 0;  // absolute
  bool topDown = false;
  int bpp = 32;
  int stride = 0;  // bytes per row, a multiple of 4
  DWORD compression = BI_RGB;
  DWORD masks[3] = {0, 0, 0};
  std::vector<std::uint32_t> colors;  // 0xAARRGGBB colour table for <= 8 bits
  // From a header and its colour table; false for layouts not supported.
  bool From(const BITMAPINFO* bmi, UINT usage);
  std::size_t ImageSize() const { return static_cast<std::size_t>(stride) * height; }
  // Row `y` counted from the top of the picture.
  const std::uint8_t* RowPtr(const void* bits, int y) const;
  void ReadRow(const void* bits, int y, std::uint32_t* out) const;
  void WriteRow(void* bits, int y, const std::uint32_t* in) const;
};

struct BitmapObject : GdiObject {
  BitmapObject() : GdiObject(OBJ_BITMAP) {}
  TSurface surf;   // the pixels drawing works on
  int bpp = 32;    // 1 for monochrome, else the bits of the DIB section or 32
  bool mono = false;
  // DIB sections: pixels the caller reaches through a pointer. A 32-bit
  // top-down section shares `surf`; others keep their own bytes, copied into
  // `surf` before drawing and back after.
  bool dib = false;
  DibFormat fmt;
  std::vector<std::uint8_t> dibBytes;
  void* Bits();
  bool SharesSurface() const { return dib && fmt.bpp == 32 && fmt.topDown; }
  void Import();
  void Export();
  int WidthBytes() const;
};

// ---- device context --------------------------------------------------------------

// A reference from a context to a drawing object; keeps an object that was
// deleted while selected alive until it is no longer referenced.
template <class T>
class ObjRef {
 public:
  ObjRef() = default;
  ObjRef(T* p) : p_(p) { Acquire(); }
  ObjRef(const ObjRef& o) : p_(o.p_) { Acquire(); }
  ObjRef& operator=(const ObjRef& o) {
    if (p_ != o.p_) {
      T* old = p_;
      p_ = o.p_;
      Acquire();
      ReleaseObj(old);
    }
    return *this;
  }
  ~ObjRef() { ReleaseObj(p_); }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  void Acquire() {
    if (p_) ++p_->refs;
  }
  static void ReleaseObj(T* p);
  T* p_ = nullptr;
};
void ReleaseObjectRef(GdiObject* obj);
template <class T>
void ObjRef<T>::ReleaseObj(T* p) {
  if (p) ReleaseObjectRef(p);
}

struct PrintDevice;

struct PathFigure {
  std::vector<POINT> pts;  // device coordinates
  bool closed = false;
};

struct DCState {
  ObjRef<PenObject> pen;
  ObjRef<BrushObject> brush;
  ObjRef<FontObject> font;
  ObjRef<PaletteObject> palette;
  ObjRef<BitmapObject> bitmap;
  COLORREF textColor = 0x000000;
  COLORREF bkColor = 0xFFFFFF;
  COLORREF dcBrushColor = 0xFFFFFF;
  COLORREF dcPenColor = 0x000000;
  int bkMode = OPAQUE;
  int rop2 = R2_COPYPEN;
  int stretchMode = BLACKONWHITE;
  int polyFillMode = ALTERNATE;
  int mapMode = MM_TEXT;
  int arcDirection = AD_COUNTERCLOCKWISE;
  UINT textAlign = TA_LEFT | TA_TOP;
  int charExtra = 0;
  POINT viewportOrg, windowOrg, brushOrg, curPos;
  // The extents of MM_ANISOTROPIC: a logical distance of windowExt is
  // viewportExt device pixels (a negative sign turns the axis round). Both
  // stay 1:1 in MM_TEXT.
  SIZE windowExt{1, 1}, viewportExt{1, 1};
  std::optional<Region> clip;  // device coordinates
};

// Makes the calling thread's list of ended contexts kept for its next ones.
void MakeSpareDCList();

}  // namespace orv::detail

struct HDC__ {
  enum class Kind { Memory, Surface, Display };
  Kind kind = Kind::Memory;
  mutable TSurface* external = nullptr;
  // A surface context made with CreateDeferredSurfaceDC, until its surface exists.
  TSurfaceMaker deferred = nullptr;
  void* deferredContext = nullptr;
  int deferredW = 0, deferredH = 0;
  orv::detail::DCState s;
  std::vector<orv::detail::DCState> saved;
  orv::detail::PrintDevice* print = nullptr;  // a printer's context (Print.h)
  std::optional<orv::detail::Region> baseClip;
  bool inPath = false;
  bool pathDone = false;
  int remembered = 0;  // threads that may remember the handle as live (under the registry's lock)
  std::vector<orv::detail::PathFigure> path;

  TSurface* Surface() const;
  bool Mono() const { return kind == Kind::Memory && s.bitmap && s.bitmap->mono; }
  int Width() const;
  int Height() const;
  // Logical to device.
  int DX(int x) const { return Scale(x - s.windowOrg.x, s.viewportExt.cx, s.windowExt.cx) + s.viewportOrg.x; }
  int DY(int y) const { return Scale(y - s.windowOrg.y, s.viewportExt.cy, s.windowExt.cy) + s.viewportOrg.y; }
  POINT DP(POINT p) const { return POINT{DX(p.x), DY(p.y)}; }
  int LX(int x) const { return Scale(x - s.viewportOrg.x, s.windowExt.cx, s.viewportExt.cx) + s.windowOrg.x; }
  int LY(int y) const { return Scale(y - s.viewportOrg.y, s.windowExt.cy, s.viewportExt.cy) + s.windowOrg.y; }
  // A logical rectangle in device pixels, left above right and top above
  // bottom also where an axis is turned round.
  RECT DR(const RECT& r) const { return Ordered(RECT{DX(r.left), DY(r.top), DX(r.right), DY(r.bottom)}); }
  RECT LR(const RECT& r) const { return Ordered(RECT{LX(r.left), LY(r.top), LX(r.right), LY(r.bottom)}); }
  // Whether logical x grows to the left on the device.
  bool MirroredX() const { return (s.viewportExt.cx < 0) != (s.windowExt.cx < 0); }
  bool MirroredY() const { return (s.viewportExt.cy < 0) != (s.windowExt.cy < 0); }
  bool Scaled() const { return s.viewportExt.cx != s.windowExt.cx || s.viewportExt.cy != s.windowExt.cy; }

  // The effective clip (surface, base clip, clip region) in device coordinates.
  const std::vector<RECT>& ClipRects();
  const RECT& ClipBounds();
  // The clip made last stays readable until the next ClipRects.
  void ClipChanged() { clipStale_ = true; }
  // The base clip changed: no clip made before holds any more, not even
  // those kept with saved states.
  void BaseClipChanged() {
    clipStale_ = true;
    for (auto& c : savedClips_) c.reset();
  }
  orv::detail::Region EffectiveClip();
  // Back to the state of a context just made, selecting nothing and holding
  // no clip; the lists keep their room for the next use.
  void Blank();
  // The clip has just been narrowed to the device rectangle `r` (as
  // IntersectClipRect does): the clip made last, where there is one, is cut
  // to it directly instead of being made again from the regions (a control
  // painted in its parent's context narrows a clip of many rectangles).
  void ClipNarrowed(const RECT& r);
  // The save stack's companion: the clip made for the state being saved
  // goes with it, so that restoring the state (as painting a child control
  // does for every control) restores its clip without making it again.
  void SaveClip() { savedClips_.push_back(clipStale_ ? nullptr : clip_); }
  void RestoreClip(std::size_t level) {
    if (level < savedClips_.size() && savedClips_[level]) {
      clip_ = savedClips_[level];
      clipStale_ = false;
    } else {
      clipStale_ = true;
    }
    savedClips_.resize(std::min(level, savedClips_.size()));
  }

 private:
  // v * num / den, rounded to the nearest.
  static int Scale(int v, int num, int den) {
    if (num == den) return v;
    const double d = static_cast<double>(v) * num / den;
    return static_cast<int>(d >= 0 ? d + 0.5 : d - 0.5);
  }
  static RECT Ordered(RECT r) {
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
  }
  struct TClip {
    int w = -1, h = -1;  // the surface size the clip was made for
    std::vector<RECT> rects;
    RECT bounds{};
  };
  std::shared_ptr<const TClip> clip_;
  bool clipStale_ = true;
  std::vector<std::shared_ptr<const TClip>> savedClips_;
};

namespace orv::detail {

// ---- the handle registry -----------------------------------------------------------
HDC__* CheckDC(HDC hdc);  // nullptr when not a live context
void RegisterDC(HDC__* dc);
bool UnregisterDC(HDC__* dc);
BitmapObject* DefaultBitmap();  // the 1x1 monochrome bitmap of a new memory context
int ScreenWidth();
int ScreenHeight();
GdiObject* CheckObject(HGDIOBJ h);
template <class T>
T* CheckObj(HGDIOBJ h, DWORD kind) {
  GdiObject* o = CheckObject(h);
  return o && o->kind == kind ? static_cast<T*>(o) : nullptr;
}
inline PenObject* CheckPen(HGDIOBJ h) { return CheckObj<PenObject>(h, OBJ_PEN); }
inline BrushObject* CheckBrush(HGDIOBJ h) { return CheckObj<BrushObject>(h, OBJ_BRUSH); }
inline FontObject* CheckFont(HGDIOBJ h) { return CheckObj<FontObject>(h, OBJ_FONT); }
inline BitmapObject* CheckBitmap(HGDIOBJ h) { return CheckObj<BitmapObject>(h, OBJ_BITMAP); }
inline RegionObject* CheckRegion(HGDIOBJ h) { return CheckObj<RegionObject>(h, OBJ_REGION); }
inline PaletteObject* CheckPalette(HGDIOBJ h) { return CheckObj<PaletteObject>(h, OBJ_PAL); }
HGDIOBJ Register(GdiObject* obj);
template <class H>
H Handle(GdiObject* obj) {
  return static_cast<H>(Register(obj));
}
HGDIOBJ HandleOf(const GdiObject* obj);
GdiObject* StockObject(int index);

// ---- colours --------------------------------------------------------------------------
constexpr std::uint32_t kOpaque = 0xFF000000u;
inline std::uint32_t PixelOfRGB(COLORREF c) {
  return kOpaque | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
inline COLORREF RGBOfPixel(std::uint32_t p) {
  return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
}
// A COLORREF (incl. palette-relative and palette-index forms) as a pixel of
// the context's surface: black or white on a monochrome bitmap.
std::uint32_t ColorPixel(HDC__* dc, COLORREF c);
COLORREF ResolveColor(COLORREF c);
inline std::uint32_t MonoOf(std::uint32_t px) {
  const unsigned sum = ((px >> 16) & 0xFF) + ((px >> 8) & 0xFF) + (px & 0xFF);
  return sum >= 384 ? 0xFFFFFFFFu : 0xFF000000u;
}
const PALETTEENTRY* SystemPalette();  // the 20 static colours

// ---- painting spans -----------------------------------------------------------------
// Raster operations are kept as the 8-bit truth table of the three-operand
// operations (pattern, source, destination); ROP2 codes become such a table.
std::uint8_t Rop3OfRop2(int rop2);
std::uint32_t ApplyRop3(std::uint8_t rop, std::uint32_t p, std::uint32_t s, std::uint32_t d);

// What a primitive paints with: one colour or a brush pattern (with an
// optional mask of pixels to leave alone, for hatches on a transparent
// background), combined with the destination by a raster operation.
struct Ink {
  bool none = false;  // null pen or brush: paints nothing
  std::uint8_t rop = 0xF0;
  std::uint32_t color = kOpaque;
  std::vector<std::uint32_t> pat;
  std::vector<std::uint8_t> patMask;  // 1 = paint
  int pw = 0, ph = 0, ox = 0, oy = 0;
  bool IsPattern() const { return pw > 0; }
};
Ink BrushInk(HDC__* dc, BrushObject* brush, std::uint8_t rop);
Ink PenInk(HDC__* dc, std::uint8_t rop);
Ink SolidInk(HDC__* dc, COLORREF c, std::uint8_t rop);
inline std::uint8_t DcRop(HDC__* dc) { return Rop3OfRop2(dc->s.rop2); }

// Brings the pixels of a DIB section into the surface for drawing and writes
// them back when the drawing is done.
class SurfaceAccess {
 public:
  explicit SurfaceAccess(HDC__* dc, bool write = true);
  ~SurfaceAccess();
  TSurface* surf = nullptr;

 private:
  BitmapObject* bm_ = nullptr;
  bool write_;
};

// A horizontal run [x0, x1) of row y in device coordinates, clipped here.
void FillSpan(HDC__* dc, TSurface* s, int y, int x0, int x1, const Ink& ink);
void FillDeviceRect(HDC__* dc, TSurface* s, RECT r, const Ink& ink);
void FillRegionDevice(HDC__* dc, TSurface* s, const Region& rgn, const Ink& ink);
void PaintRowRun(std::uint32_t* row, int y, int x0, int x1, const Ink& ink);

// ---- printing ----------------------------------------------------------------------
// The job of a printer context (Print.h): its device mode, page surface and
// PDF output. Freed with the context.
struct PrintDevice;
void DestroyPrintDevice(PrintDevice* device);
class RealFont;
// Text drawn on a printer page becomes PDF text instead of raster: the run
// (baseline start in device pixels, one advance per UTF-16 unit) is kept for
// the page. False when the context does not take text this way.
bool RecordPrintText(HDC__* dc, RealFont* font, int x, int y, const char16_t* text, int count,
                     const std::vector<int>& advances, std::uint32_t color, const RECT* deviceClip);
int PrintDeviceCaps(HDC__* dc, int index);
// CreateDCW with the driver "WINSPOOL": a printer context for a DEVMODEW.
HDC CreatePrinterDC(LPCWSTR device, const void* devmode);

// ---- geometry shared by shapes, regions and paths ----------------------------------------
// Spans of polygons filled with the fill mode, pixel centres inside; only
// the rows in [yLo, yHi) (drawing asks for the rows near its clip).
constexpr int kAllRowsLo = INT32_MIN;
constexpr int kAllRowsHi = INT32_MAX;
std::vector<Region::Span> PolygonSpans(const std::vector<std::vector<POINT>>& polys, int fillMode,
                                       int yLo = kAllRowsLo, int yHi = kAllRowsHi);
// Adds the rectangle, or grows the last one when it is the same columns just above.
void AppendRowRect(std::vector<RECT>& rects, const RECT& r);
// Spans of an ellipse or rounded rectangle filling [l, r) x [t, b).
std::vector<Region::Span> RoundBoxSpans(int l, int t, int r, int b, int ew, int eh, int yLo = kAllRowsLo,
                                        int yHi = kAllRowsHi);

// Strokes a polyline (device coordinates) with the context's pen, leaving
// out the last point of an open one.
void StrokeDevicePolyline(HDC__* dc, TSurface* s, const std::vector<POINT>& pts, bool closed);
Region WideStrokeRegion(HDC__* dc, const std::vector<POINT>& pts, bool closed);

// ---- paths ------------------------------------------------------------------------------------
void PathAddFigure(HDC__* dc, std::vector<POINT> devicePts, bool closed);
void PathAddPolyline(HDC__* dc, const POINT* devicePts, int count, bool continueFigure);

// ---- text ----
// Blends `rows` rows of a glyph's coverage (0 to 255 per pixel, rows
// covStride apart) in `color` over n pixels of rows `stride` pixels apart;
// pixels without coverage are left as they are. `wide` lets it use the
// widest registers the processor has (the same pixels either way).
void BlendCoverageRows(std::uint32_t* row, std::size_t stride, const std::uint8_t* cov, std::size_t covStride, int rows,
                       int n, std::uint32_t color, bool wide = true);
class RealFont;
RealFont* DcFont(HDC__* dc);
int TextWidth(HDC__* dc, const char16_t* text, int count);
// Advance of each UTF-16 unit with the character extra spacing (0 for the
// second unit of a pair).
std::vector<int> Advances(HDC__* dc, RealFont* font, const char16_t* text, int count);
// ---- text outlines ------------------------------------------------------------------------------------
void AddTextOutlineToPath(HDC__* dc, int x, int y, const char16_t* text, int count);

}  // namespace orv::detail

// The objects behind the drawing library's pointers, shared by its sources.
// Not for use outside platform/gdiplus.
#pragma once
#include "platform/gdi/GraphicsApi.h"

#include <array>
#include <new>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdi/Surface.h"
#include "platform/gdiplus/GdiPlus.h"

// A path as the platform library keeps it: points and one type byte per point
// (0 start of a figure, 1 line, 3 Bézier point; 0x80 closes the figure).
struct GpPath {
  FillMode fillMode = FillModeAlternate;
  std::vector<GpPointF> points;
  std::vector<BYTE> types;
  bool figureOpen = false;  // the next line or arc continues the last figure
  bool ellipseOnly = false; // the path is one ellipse (drawn radially by path gradients)
  GpRectF ellipse;
};

struct GpMatrix {
  cairo_matrix_t m;  // xx = m11, yx = m12, xy = m21, yy = m22, x0 = dx, y0 = dy
};

struct GpImage {
  TSurface pixels;  // premultiplied 0xAARRGGBB, as cairo draws them
  TGUID rawFormat;
  PixelFormat pixelFormat = PixelFormat32bppARGB;
  cairo_surface_t* Surface();  // a cairo surface over `pixels`, made on demand
  ~GpImage();
  GpImage() = default;
  GpImage(const GpImage&) = delete;
  GpImage& operator=(const GpImage&) = delete;

 private:
  cairo_surface_t* surface_ = nullptr;
  const void* surfaceData_ = nullptr;
};

struct GpImageAttributes {
  struct Adjust {
    bool used = false;  // set for this type; otherwise the default type's settings hold
    bool noOp = false;
    bool matrixOn = false;
    ColorMatrix matrix;
    bool thresholdOn = false;
    float threshold = 0;
    bool gammaOn = false;
    float gamma = 1;
    bool keyOn = false;
    ARGB keyLow = 0, keyHigh = 0;
    std::vector<ColorMap> remap;
  };
  std::array<Adjust, ColorAdjustTypeCount> adjust;
  WrapMode wrap = WrapModeClamp;
  ARGB wrapColor = 0;
  // Applies the adjustments of `type` (falling back to the default ones) to
  // straight colours.
  ARGB Apply(ARGB c, ColorAdjustType type) const;
  bool Identity(ColorAdjustType type) const;
};

struct GpBrush {
  enum Kind { Solid, Hatch, Texture, PathGradient, LinearGradient } kind = Solid;
  ARGB color = 0;  // solid colour; hatch foreground
  ARGB back = 0;   // hatch background
  HatchStyle hatch = HatchStyleHorizontal;
  // textures
  std::shared_ptr<GpImage> image;
  GpRectF srcRect;
  // gradients: colours at positions 0..1 along the gradient
  std::vector<ARGB> blendColors;
  std::vector<float> blendPositions;
  bool gamma = false;
  WrapMode wrap = WrapModeTile;
  cairo_matrix_t transform;      // brush space to world
  GpPointF p1, p2;               // linear: ends in brush space
  // path gradients
  std::vector<GpPointF> boundary;  // the flattened path
  std::vector<ARGB> surround;
  int pointCount = 0;              // points of the path, as the path reports them
  ARGB centerColor = 0xFF000000u;
  GpPointF center;
  bool ellipse = false;
  GpRectF ellipseRect;

  GpBrush() { cairo_matrix_init_identity(&transform); }
  // A cairo pattern that paints the brush in world space; the caller destroys it.
  cairo_pattern_t* MakePattern() const;
};

struct GpPen {
  std::unique_ptr<GpBrush> brush;
  float width = 1;
  DashStyle dash = DashStyleSolid;
  LineCap endCap = LineCapFlat;
};

struct GpFontFamily {
  std::u16string name;        // as asked for
  std::string installed;      // the installed family it resolved to
  bool generic = false;
};

struct GpFont {
  std::u16string familyName;
  std::string installed;
  float emSize = 0;
  int style = 0;
  Unit_ unit = UnitPoint;
  // The em size in pixels of a 96-dpi device.
  double PixelSize() const;
  // The cairo face of the font (owned by a process-wide cache).
  cairo_font_face_t* Face() const;
};

struct GpStringFormat {
  int flags = 0;
  LANGID language = 0;
  StringAlignment align = StringAlignmentNear;
  StringAlignment lineAlign = StringAlignmentNear;
  StringTrimming trimming = StringTrimmingCharacter;
  int hotkey = HotkeyPrefixNone;
};

// A region: a start shape and a list of shapes combined into it in order.
struct GpRegion {
  struct Part {
    CombineMode mode = CombineModeReplace;
    std::optional<GpRectF> rect;   // a rectangle ...
    std::shared_ptr<GpPath> path;  // ... or a path ...
    std::shared_ptr<GpRegion> region;  // ... or another region; none of them: everything
  };
  std::vector<Part> parts;
};

struct GpGraphics {
  HDC hdc = nullptr;             // the context drawn on, or nullptr for an image
  GpImage* image = nullptr;      // the image drawn on
  HDC imageDC = nullptr;         // a context lent out by GdipGetDC for an image
  TSurface* surface = nullptr;
  TSurface scratch;              // drawing target of contexts without pixels
  cairo_surface_t* target = nullptr;
  cairo_t* cr = nullptr;
  cairo_matrix_t device;         // world origin to device pixels (the context's origin)
  cairo_matrix_t world;          // the world transform
  std::vector<RECT> baseClip;    // the context's own clip, device pixels
  cairo_surface_t* clipMask = nullptr;  // A8, device pixels; nullptr: no clip of our own
  SmoothingMode smoothing = SmoothingModeNone;
  TextRenderingHint textHint = TextRenderingHintSystemDefault;
  CompositingQuality compositing = 0;
  ~GpGraphics();
};

namespace orv::gdip {

bool Started();
// Creation of library objects: fails while the library is not started.
template <typename T, typename... A>
Status Make(T** out, A&&... args) {
  if (!out) return InvalidParameter;
  *out = nullptr;
  if (!Started()) return GdiplusNotInitialized;
  *out = new (std::nothrow) T(std::forward<A>(args)...);
  return *out ? Ok : OutOfMemory;
}

// Colours.
inline double A(ARGB c) { return ((c >> 24) & 0xFF) / 255.0; }
inline double R(ARGB c) { return ((c >> 16) & 0xFF) / 255.0; }
inline double G(ARGB c) { return ((c >> 8) & 0xFF) / 255.0; }
inline double B(ARGB c) { return (c & 0xFF) / 255.0; }
std::uint32_t Premultiply(ARGB c);
ARGB Unpremultiply(std::uint32_t p);

// Matrix order: `op` applied before (prepend) or after (append) `m`.
void Combine(cairo_matrix_t& m, const cairo_matrix_t& op, MatrixOrder order);

// Emits the path into the context's current path (user space).
void EmitPath(cairo_t* cr, const GpPath& path);
// The path flattened into polygons, one per figure.
std::vector<std::vector<GpPointF>> FlattenPath(const GpPath& path);
// Renders a region into an A8 mask in the space of `cr`'s current matrix.
void RenderRegion(cairo_t* cr, const GpRegion& region, int width, int height);
// Combines an A8 shape (device pixels) into the mask that `cr` draws on.
void CombineMask(cairo_t* cr, cairo_surface_t* shape, CombineMode mode);

// Text layout shared by measuring, drawing and text paths.
struct TextLine {
  std::u16string text;
  int underline = -1;  // index of a hot-key letter to underline, or -1
  double width = 0;
  double x = 0, baseline = 0;
};
struct TextLayout {
  std::vector<TextLine> lines;
  GpRectF box;
  int fitted = 0;
  bool clip = false;
  GpRectF clipRect;
};
TextLayout LayOutText(cairo_t* cr, const char16_t* text, int length, const GpFont& font, const GpRectF& layout,
                      const GpStringFormat* format);
// Shows the laid-out lines with the current source (clipped to the layout
// when it asks for it).
void ShowLines(cairo_t* cr, const TextLayout& t, const GpFont& font, TextRenderingHint hint);
Status DrawTextLayout(GpGraphics* graphics, const TextLayout& t, const GpFont& font, const GpBrush& brush);
// Selects the font into `cr` at its pixel size.
void SelectFont(cairo_t* cr, const GpFont& font);
std::string Utf8(const std::u16string& text);

// Decoding: the image from encoded bytes, or a failure status.
Status DecodeImageBytes(const std::uint8_t* data, std::size_t size, std::unique_ptr<GpImage>& image);

}  // namespace orv::gdip

// TKLXGradient and the gradient routines.
//
// The painter draws the bands as nested shapes, the largest first, so a
// pixel ends up with the colour of the smallest shape that holds it. Instead
// of filling each shape whole (hundreds of overlapping ellipses for a large
// gradient), it walks the rows once: on each row every shape covers one run
// of columns, and all runs of a row share a column (the shapes grow from a
// common centre, corner or edge), so the covered part of the row grows as an
// interval and each pixel is written once, by the first band that reaches it.
#include "klx/core/KLXGradient.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "klx/core/KLXClass.h"
#include "klx/core/KLXDrawHelpers.h"
#include "klx/core/KLXGraphInternal.h"
#include "platform/classes/Filer.h"
#include "platform/classes/TypInfo.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/UnitRegistry.h"

ORV_ENUM_TYPEINFO(TKLXGradientStyle, u"gstHorizontal", u"gstVertical", u"gstSquare", u"gstElliptic", u"gstTopLeft",
                  u"gstTopRight", u"gstBottomLeft", u"gstBottomRight", u"gstTopLeftDiagonal", u"gstTopRightDiagonal")

ORV_CLASS_IMPL_PUBLISHED_AS(TKLXGradient, TKLXObject, &orv::detail::ConstructKLXObject<TKLXGradient>) {
  p.Int("Color", &TKLXGradient::GetColor, &TKLXGradient::SetColor, clBlue, TypeInfoColor())
      .Int("ColorCount", &TKLXGradient::GetColorCount, &TKLXGradient::SetColorCount, 16)
      .Enum("Style", &TKLXGradient::GetStyle, &TKLXGradient::SetStyle, gstVertical)
      .Int("EndColor", &TKLXGradient::GetEndColor, &TKLXGradient::SetEndColor, clBlack, TypeInfoColor())
      .Bool("PaletteRealize", &TKLXGradient::GetPaletteRealize, &TKLXGradient::SetPaletteRealize, false)
      .Bool("TwoColors", &TKLXGradient::GetTwoColors, &TKLXGradient::SetTwoColors, true);
}

ORV_UNIT(KLXGradient, UnitLevel::KlxCore, 110, [] {}, [] {});

namespace {

constexpr char16_t kStylePrefix[] = u"gst";
// Shrinks the elliptic bands so that the largest one reaches the corners.
constexpr double kEllipseShrink = 1.4;

struct TRgb {
  int r, g, b;
};

TRgb Channels(TColor color) {
  const Integer c = ColorToRGB(color);
  return TRgb{c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF};
}

}  // namespace

void KLXAddListColor(TList* list, TColor color) {
  list->Add(reinterpret_cast<void*>(static_cast<std::intptr_t>(color)));
}

void KLXCopyList(const TList* source, TList* dest) {
  if (!source || !dest) return;
  dest->Clear();
  for (Integer i = 0; i < source->GetCount(); ++i) dest->Add(source->Get(i));
}

void KLXBuildGradientColors(TColor color1, TColor color2, WORD count, TList* list, bool clear) {
  if (!list || count == 0) return;
  if (clear) list->Clear();
  const TRgb c1 = Channels(color1), c2 = Channels(color2);
  const int last = count - 1;
  const int first = clear ? 0 : 1;
  // One step is the start colour itself (MulDiv with a zero divisor would give -1).
  if (last == 0) {
    if (clear) KLXAddListColor(list, static_cast<TColor>(RGB(c1.r, c1.g, c1.b)));
    return;
  }
  for (int k = first; k <= last; ++k) {
    const int r = (c1.r + MulDiv(k, c2.r - c1.r, last)) & 0xFF;
    const int g = (c1.g + MulDiv(k, c2.g - c1.g, last)) & 0xFF;
    const int b = (c1.b + MulDiv(k, c2.b - c1.b, last)) & 0xFF;
    KLXAddListColor(list, static_cast<TColor>(RGB(r, g, b)));
  }
}

HPALETTE KLXCreateGradientPalette(const TList* list) {
  if (!list || list->GetCount() == 0) return nullptr;
  const Integer n = std::min<Integer>(list->GetCount(), 0xFFFF);
  std::vector<std::uint8_t> buffer(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * static_cast<std::size_t>(n));
  auto* lp = reinterpret_cast<LOGPALETTE*>(buffer.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = static_cast<WORD>(n);
  for (Integer i = 0; i < n; ++i) {
    const TRgb c = Channels(KLXListColor(list, i));
    PALETTEENTRY& e = lp->palPalEntry[i];
    e.peRed = static_cast<BYTE>(c.r);
    e.peGreen = static_cast<BYTE>(c.g);
    e.peBlue = static_cast<BYTE>(c.b);
    e.peFlags = PC_NOCOLLAPSE;
  }
  return CreatePalette(lp);
}

// ---- painting ------------------------------------------------------------------------

namespace {

// A run of columns [x0, x1) of one row.
struct TRun {
  int x0, x1;
};

// The columns a filled ellipse of the box (l, t, r, b) covers on row y, as
// the platform's rasteriser fills it.
TRun EllipseRun(int l, int t, int r, int b, int y) {
  if (r <= l || b <= t || y < t || y >= b) return TRun{0, 0};
  const int ew = r - l, eh = b - t;
  if (ew <= 1 || eh <= 1) return TRun{l, r};
  const double a = ew / 2.0, bb = eh / 2.0;
  const double yc = std::min(y - t, b - 1 - y) + 0.5;
  int inset = 0;
  if (yc < bb) {
    const double dy = (yc - bb) / bb;
    const double dx = a * std::sqrt(std::max(0.0, 1.0 - dy * dy));
    inset = std::max(0, static_cast<int>(std::ceil(a - dx - 0.5)));
  }
  return TRun{l + inset, r - inset};
}

// The columns whose centres lie inside a convex polygon on row y.
TRun PolygonRun(const POINT* pts, int count, int y) {
  const double yc = y + 0.5;
  double lo = 0, hi = 0;
  bool any = false;
  for (int k = 0; k < count; ++k) {
    const POINT& p = pts[k];
    const POINT& q = pts[(k + 1) % count];
    if (p.y == q.y) continue;
    const double y0 = std::min(p.y, q.y), y1 = std::max(p.y, q.y);
    if (yc < y0 || yc >= y1) continue;
    const double x = p.x + (q.x - p.x) * (yc - p.y) / static_cast<double>(q.y - p.y);
    if (!any) lo = hi = x;
    lo = std::min(lo, x);
    hi = std::max(hi, x);
    any = true;
  }
  if (!any) return TRun{0, 0};
  return TRun{static_cast<int>(std::ceil(lo - 0.5)), static_cast<int>(std::ceil(hi - 0.5))};
}

// One band of a nested style: a box (rectangle or ellipse) or a polygon, in
// coordinates relative to the painted rectangle.
struct TBandShape {
  enum Kind { Box, Oval, Quad } kind = Box;
  int l = 0, t = 0, r = 0, b = 0;  // Box and Oval: the filled box (right and bottom exclusive)
  POINT quad[4]{};
};

// A figure drawn without an outline loses its last column and row.
TBandShape FilledBox(TBandShape::Kind kind, int l, int t, int r, int b) {
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  TBandShape s;
  s.kind = kind;
  s.l = l;
  s.t = t;
  s.r = r - 1;
  s.b = b - 1;
  return s;
}

TBandShape Quad(POINT a, POINT b, POINT c, POINT d) {
  TBandShape s;
  s.kind = TBandShape::Quad;
  s.quad[0] = a;
  s.quad[1] = b;
  s.quad[2] = c;
  s.quad[3] = d;
  s.t = std::min({a.y, b.y, c.y, d.y});
  s.b = std::max({a.y, b.y, c.y, d.y});
  return s;
}

TRun ShapeRun(const TBandShape& s, int y) {
  switch (s.kind) {
    case TBandShape::Box:
      return (y >= s.t && y < s.b) ? TRun{s.l, s.r} : TRun{0, 0};
    case TBandShape::Oval:
      return EllipseRun(s.l, s.t, s.r, s.b, y);
    case TBandShape::Quad:
      return (y >= s.t && y < s.b) ? PolygonRun(s.quad, 4, y) : TRun{0, 0};
  }
  return TRun{0, 0};
}

// The shape of band i (of n) of a nested style in a w x h rectangle.
TBandShape BandShape(TKLXGradientStyle style, int i, int n, int w, int h) {
  const int cx = w / 2, cy = h / 2;
  switch (style) {
    case gstSquare: {
      const int a = MulDiv(i + 1, w, n) / 2, b = MulDiv(i + 1, h, n) / 2;
      return FilledBox(TBandShape::Box, cx - a, cy - b, cx + a + 2, cy + b + 2);
    }
    case gstElliptic: {
      const int a = static_cast<int>(Round(MulDiv(i + 1, w + 1, n) / kEllipseShrink));
      const int b = static_cast<int>(Round(MulDiv(i + 1, h + 1, n) / kEllipseShrink));
      return FilledBox(TBandShape::Oval, cx - a, cy - b, cx + a, cy + b);
    }
    default:
      break;
  }
  const int a = MulDiv(i + 1, w, n), b = MulDiv(i + 1, h, n);
  switch (style) {
    case gstTopLeft:
      return FilledBox(TBandShape::Box, 0, 0, 1 + a, 1 + b);
    case gstTopRight:
      return FilledBox(TBandShape::Box, w - a, 1 + b, w + 1, 0);
    case gstBottomLeft:
      return FilledBox(TBandShape::Box, 1 + a, h - b, 0, h + 1);
    case gstBottomRight:
      return FilledBox(TBandShape::Box, w - a, h - b, w + 1, h + 1);
    case gstTopLeftDiagonal:
      return Quad(POINT{0, 0}, POINT{2 * a, 0}, POINT{0, 1 + 2 * b}, POINT{-2 * a, 1 + 2 * b});
    case gstTopRightDiagonal:
      return Quad(POINT{w + 1, 0}, POINT{w + 1 - 2 * a, 0}, POINT{w + 1, 2 * b}, POINT{w + 1 + 2 * a, 2 * b});
    default:
      return TBandShape{};
  }
}

std::uint32_t Pixel(TColor color) {
  const TRgb c = Channels(color);
  return 0xFF000000u | (static_cast<std::uint32_t>(c.r) << 16) | (static_cast<std::uint32_t>(c.g) << 8) |
         static_cast<std::uint32_t>(c.b);
}

// The bands of a w x h gradient rendered into a picture of a window of it:
// picture row 0 is gradient row `top`, picture column 0 gradient column
// `left`. `covered` receives the run of picture columns each row received
// (x0 == x1 for none).
void RenderBands(const TKLXSectionBuffer& pic, int left, int top, int w, int h, TKLXGradientStyle style,
                 const std::vector<std::uint32_t>& band, const std::vector<TBandShape>& shapes,
                 std::vector<TRun>& covered) {
  const int pw = pic.Width(), ph = pic.Height();
  const int n = static_cast<int>(band.size());
  covered.assign(static_cast<std::size_t>(ph), TRun{0, pw});
  if (style == gstHorizontal) {
    std::uint32_t* first = pic.Row(0);
    for (int i = 0; i < n; ++i) {
      const int x0 = std::max(MulDiv(i, w, n) - left, 0), x1 = std::min(MulDiv(i + 1, w, n) - left, pw);
      if (x0 < x1) std::fill(first + x0, first + x1, band[i]);
    }
    for (int y = 1; y < ph; ++y) std::memcpy(pic.Row(y), first, sizeof(std::uint32_t) * pw);
    return;
  }
  if (style == gstVertical) {
    for (int i = 0; i < n; ++i) {
      const int y0 = std::max(MulDiv(i, h, n) - top, 0), y1 = std::min(MulDiv(i + 1, h, n) - top, ph);
      for (int y = y0; y < y1; ++y) std::fill(pic.Row(y), pic.Row(y) + pw, band[i]);
    }
    return;
  }
  const int right = left + pw;
  for (int py = 0; py < ph; ++py) {
    const int y = top + py;
    std::uint32_t* row = pic.Row(py);
    // Fills gradient columns [x0, x1) of the row.
    const auto fill = [&](int x0, int x1, std::uint32_t px) { std::fill(row + (x0 - left), row + (x1 - left), px); };
    int cl = 0, cr = 0;  // the columns already painted on this row
    bool any = false;
    for (int i = 0; i < n && !(any && cl == left && cr == right); ++i) {
      TRun run = ShapeRun(shapes[i], y);
      run.x0 = std::max(run.x0, left);
      run.x1 = std::min(run.x1, right);
      if (run.x0 >= run.x1) continue;
      if (!any) {
        fill(run.x0, run.x1, band[i]);
        cl = run.x0;
        cr = run.x1;
        any = true;
        continue;
      }
      if (run.x0 < cl) fill(run.x0, cl, band[i]), cl = run.x0;
      if (run.x1 > cr) fill(cr, run.x1, band[i]), cr = run.x1;
    }
    covered[py] = any ? TRun{cl - left, cr - left} : TRun{0, 0};
  }
}

// The most pixels of one strip of a gradient rendered off the canvas.
constexpr int kStripPixels = 1 << 20;

}  // namespace

// Only the part of the rectangle inside the canvas and its clip region is
// worked out: a gradient's cost follows what can be seen, not its size.
void KLXFillGradient(TCanvas* canvas, const TRect& rect, TKLXGradientStyle style, const TList* colors,
                     HPALETTE palette, WORD flags, Integer pos) {
  if (!canvas || !colors || colors->GetCount() == 0) return;
  const long long ww = static_cast<long long>(rect.right) - rect.left, hh = static_cast<long long>(rect.bottom) - rect.top;
  // The band shapes reach three times the size: sizes beyond a quarter of
  // the integer range are not drawn.
  if (ww <= 0 || hh <= 0 || ww > INT_MAX / 4 || hh > INT_MAX / 4) return;
  const int w = static_cast<int>(ww), h = static_cast<int>(hh);
  HDC dc = canvas->GetHandle();
  bool realize = (flags & KLXDrawRealizePalette) != 0 && palette;
  if (realize && KLXApplication() && KLXApplication()->GetOptions().Contains(aoAutoRealizePalette) &&
      GetDeviceCaps(dc, BITSPIXEL) <= 8)
    realize = false;

  std::vector<std::uint32_t> band(static_cast<std::size_t>(colors->GetCount()));
  for (std::size_t i = 0; i < band.size(); ++i) band[i] = Pixel(KLXListColor(colors, static_cast<Integer>(i)));
  const int n = static_cast<int>(band.size());

  TKLXClipScope keep(dc);
  if (flags & KLXDrawClip) keep.Narrow(KLXMovedByPos(rect, pos));
  if (realize) {
    SelectPalette(dc, palette, 0);
    RealizePalette(dc);
  }
  // The visible part, in canvas coordinates.
  RECT box{};
  if (GetClipBox(dc, &box) == ERROR) box = RECT{rect.left, rect.top, rect.right, rect.bottom};
  const TRect vis = klx::detail::Intersect(rect, TRect{box.left, box.top, box.right, box.bottom});
  if (klx::detail::RectIsEmpty(vis)) return;
  const int vw = vis.right - vis.left, vh = vis.bottom - vis.top;
  const int left = vis.left - rect.left, top = vis.top - rect.top;  // in the gradient

  // Vertical bands go onto the canvas as they are where it draws in place.
  if (style == gstVertical && !(flags & KLXDrawOffscreen) && KLXDrawsInPlace(dc)) {
    for (int i = 0; i < n; ++i) {
      const RECT r{vis.left, std::max<int>(rect.top + MulDiv(i, h, n), vis.top), vis.right,
                   std::min<int>(rect.top + MulDiv(i + 1, h, n), vis.bottom)};
      if (r.bottom <= r.top) continue;
      const TRgb ch = Channels(KLXListColor(colors, i));
      HBRUSH brush = CreateSolidBrush(RGB(ch.r, ch.g, ch.b));
      FillRect(dc, &r, brush);
      DeleteObject(brush);
    }
    return;
  }
  // Horizontal bands: one row of them, repeated down the visible part.
  if (style == gstHorizontal) {
    TKLXSectionBuffer row(vw, 1);
    if (!row.Valid()) return;
    std::vector<TRun> covered;
    RenderBands(row, left, top, w, h, style, band, {}, covered);
    StretchBlt(dc, vis.left, vis.top, vw, vh, row.DC(), 0, 0, vw, 1, SRCCOPY);
    return;
  }
  // Every other style through pictures of strips of the visible part, each
  // copied on in one call (or row by row where it covers only part of a row).
  std::vector<TBandShape> shapes;
  if (style != gstVertical) {
    shapes.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) shapes[i] = BandShape(style, i, n, w, h);
  }
  const int stripRows = std::max(1, std::min(vh, kStripPixels / vw));
  TKLXSectionBuffer pic(vw, stripRows);
  if (!pic.Valid()) return;
  std::vector<TRun> covered;
  for (int y0 = 0; y0 < vh; y0 += stripRows) {
    const int rows = std::min(stripRows, vh - y0);
    RenderBands(pic, left, top + y0, w, h, style, band, shapes, covered);
    HDC src = pic.DC();
    const bool whole = std::all_of(covered.begin(), covered.begin() + rows,
                                   [vw](const TRun& r) { return r.x0 == 0 && r.x1 == vw; });
    if (whole) {
      BitBlt(dc, vis.left, vis.top + y0, vw, rows, src, 0, 0, SRCCOPY);
      continue;
    }
    for (int y = 0; y < rows; ++y) {
      const TRun& r = covered[y];
      if (r.x0 < r.x1) BitBlt(dc, vis.left + r.x0, vis.top + y0 + y, r.x1 - r.x0, 1, src, r.x0, y, SRCCOPY);
    }
  }
}

// ---- TKLXGradient ----------------------------------------------------------------------

TKLXGradient::TKLXGradient(TPersistent* owner) : TKLXObject(owner), FColorList(new TList), FColors(new TList) {
  InitPalette();
}

TKLXGradient::~TKLXGradient() {
  delete FColors;
  if (FPalette) DeleteObject(FPalette);
  delete FColorList;
}

void TKLXGradient::SetColor(TColor value) {
  if (value == FColor) return;
  FColor = value;
  InitPalette();
  Change();
}

void TKLXGradient::SetColorCount(TKLXColorCount value) {
  // The count is a 16-bit number.
  value &= 0xFFFF;
  if (klx::detail::StoreChanged(FColorCount, value)) Change();
}

void TKLXGradient::SetEndColor(TColor value) {
  if (klx::detail::StoreChanged(FEndColor, value)) Change();
}

void TKLXGradient::SetPaletteRealize(bool value) {
  if (klx::detail::StoreChanged(FPaletteRealize, value)) Change();
}

void TKLXGradient::SetStyle(TKLXGradientStyle value) {
  if (klx::detail::StoreChanged(FStyle, value)) Change();
}

void TKLXGradient::SetTwoColors(bool value) {
  if (klx::detail::StoreChanged(FTwoColors, value)) Change();
}

void TKLXGradient::SetColors(const TList* value) { KLXCopyList(value, FColors); }

void TKLXGradient::Change() {
  InitPalette();
  TKLXObject::Change();
}

void TKLXGradient::ClearPalette() {
  if (FPalette && DeleteObject(FPalette)) FPalette = nullptr;
  FColorList->Clear();
}

void TKLXGradient::InitPalette() {
  ClearPalette();
  if (FTwoColors) {
    KLXBuildGradientColors(FColor, FEndColor, FColorCount, FColorList, true);
  } else if (FColors->GetCount() > 1) {
    const int n = FColors->GetCount();
    auto entry = [this](int i) { return KLXListColor(FColors, i); };
    // clNone marks a hard edge: the band jumps to the next colour.
    if (entry(1) == clNone)
      KLXBuildGradientColors(entry(0), clWhite, 2, FColorList, true);
    else
      KLXBuildGradientColors(entry(0), entry(1), static_cast<WORD>(FColorCount / n), FColorList, true);
    int visible = 0;
    for (int i = 0; i < n; ++i)
      if (entry(i) != clNone) ++visible;
    for (int i = 1; i <= n - 2; ++i) {
      if (entry(i + 1) == clNone) {
        ++i;
        if (i + 1 < n) KLXBuildGradientColors(entry(i), entry(i + 1), 2, FColorList, false);
      } else {
        KLXBuildGradientColors(entry(i), entry(i + 1), static_cast<WORD>(FColorCount / visible), FColorList, false);
      }
    }
  }
  if (FPaletteRealize) FPalette = KLXCreateGradientPalette(FColorList);
}

void TKLXGradient::Assign(const TPersistent* source) {
  if (source == this) return;
  if (const auto* g = dynamic_cast<const TKLXGradient*>(source)) {
    BeginUpdate();
    FColorCount = g->FColorCount;
    FColor = g->FColor;
    FStyle = g->FStyle;
    FEndColor = g->FEndColor;
    FPaletteRealize = g->FPaletteRealize;
    FTwoColors = g->FTwoColors;
    KLXCopyList(g->FColors, FColors);
    EndUpdate(true);
    return;
  }
  TKLXObject::Assign(source);
}

String TKLXGradient::GetSetStr() const {
  String name = GetEnumName(TypeInfoOf<TKLXGradientStyle>(), FStyle);
  if (name.rfind(kStylePrefix, 0) == 0) name.erase(0, std::char_traits<char16_t>::length(kStylePrefix));
  return name + u", Col: " + IntToStr(FColorCount) + (FTwoColors ? u", 2 col mode" : u", mult. col mode");
}

void TKLXGradient::PaintGradient(TCanvas* canvas, const TRect& rect) {
  KLXFillGradient(canvas, rect, FStyle, FColorList, FPalette, FPaletteRealize ? KLXDrawRealizePalette : 0, 0);
}

void TKLXGradient::SetRealPalette(TCanvas* canvas) {
  if (!FPaletteRealize || !canvas) return;
  HDC dc = canvas->GetHandle();
  SelectPalette(dc, FPalette, 0);
  RealizePalette(dc);
}

void TKLXGradient::DefineProperties(TFiler* filer) {
  TKLXObject::DefineProperties(filer);
  filer->DefineProperty(
      u"ColorList", [this](TReader* r) { ReadColors(r); }, [this](TWriter* w) { WriteColors(w); },
      FColors->GetCount() > 0);
}

void TKLXGradient::ReadColors(TReader* reader) {
  FColors->Clear();
  BeginUpdate();
  reader->ReadListBegin();
  while (!reader->EndOfList()) KLXAddListColor(FColors, static_cast<TColor>(reader->ReadInteger()));
  reader->ReadListEnd();
  EndUpdate(true);
}

void TKLXGradient::WriteColors(TWriter* writer) {
  writer->WriteListBegin();
  for (Integer i = 0; i < FColors->GetCount(); ++i) writer->WriteInteger(KLXListColor(FColors, i));
  writer->WriteListEnd();
}

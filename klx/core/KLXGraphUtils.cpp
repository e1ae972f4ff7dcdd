// Caption measuring, placing and drawing, and the glyph-and-text layout.
#include "klx/core/KLXGraphUtils.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "klx/core/KLX3DCaption.h"
#include "klx/core/KLXButtonLayout.h"
#include "klx/core/KLXFXCaption.h"
#include "klx/core/KLXGraphInternal.h"
#include "klx/core/KLXProcs.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Graphics.h"
#include "platform/win/WinUser.h"

using namespace klx::detail;

// The caption units keep no state; they take their places in the start-up order.
ORV_UNIT(KLXGraphUtils, UnitLevel::KlxCore, 85, [] {}, [] {});

// ---- font helpers ----

bool KLXIsTrueTypeFont(TCanvas* Canvas) {
  TEXTMETRICW tm{};
  return GetTextMetricsW(Canvas->GetHandle(), &tm) && (tm.tmPitchAndFamily & TMPF_TRUETYPE);
}

bool KLXGetTextMetrics(HDC DC, TEXTMETRICW& Metrics) { return GetTextMetricsW(DC, &Metrics) != 0; }

// Caption and Font must both be given, as they are used without a test. A failed measurement
// counts as height 0, to which the effect depth may still be added.
int KLXGetCaptionHeight(TKLX3DCaption* Caption, TFont* Font) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, Font->GetHandle());
  SIZE size{};
  const int height = GetTextExtentPoint32W(dc, u"W", 1, &size) ? size.cy : 0;
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  // The outline and extrusions add nothing to the height of a line.
  switch (Caption->GetStyle()) {
    case tdOutline: case tdExtrude: case tdExtrudeEnh: return height;
    default: return height + Caption->EffectDepth();
  }
}

// The alignment number encodes a 3 by 3 grid, row by row: 5 is column 2, row 1, the right edge at
// middle height. An Inner of 20 by 10 in an Area of 100 by 50 then lands at x 80, y 20. Only the
// size of Inner counts, and it is read before Result is written, so both may be the same variable.
void KLXAlignRect(TKLXAlignment Alignment, const TRect& Inner, const TRect& Area, TRect& Result) {
  const int w = Inner.Width(), h = Inner.Height();
  const int column = Alignment % 3, row = Alignment / 3;
  const int x = column == 0 ? 0 : column == 1 ? (Area.Width() - w) / 2 : Area.Width() - w;
  const int y = row == 0 ? 0 : row == 1 ? (Area.Height() - h) / 2 : Area.Height() - h;
  Result = Bounds(Area.left + x, Area.top + y, w, h);
}

namespace {

// A caption's lines: split at line feeds; a carriage return before a line
// feed belongs to the break, every other character to its line.
std::vector<String> CaptionLines(const String& Text) {
  std::vector<String> lines;
  std::size_t start = 0;
  // The loop runs one step past the last character to close the final line. An empty text
  // therefore gives one empty line, and "a\n" gives "a" and an empty line.
  for (std::size_t i = 0; i <= Text.size(); ++i) {
    if (i < Text.size() && Text[i] != u'\n') continue;
    std::size_t end = i;
    // The test against start keeps the cut inside the current line; a carriage return at the very
    // end of the text, with no line feed after it, stays.
    if (i < Text.size() && end > start && Text[end - 1] == u'\r') --end;
    lines.push_back(Text.substr(start, end - start));
    start = i + 1;
  }
  return lines;
}

struct TLineSize {
  int W = 0, H = 0, Breaks = 0;
};

// Width, height and line breaks of a spaced or rotated caption.
TLineSize MeasureLines(TCanvas* Canvas, const String& Text, bool WordWrap) {
  TLineSize size;
  // Here wrapping means splitting at line feeds, not at a width. Otherwise the whole text is
  // measured as one line and Breaks stays 0.
  if (!WordWrap || Text.find(u'\n') == String::npos) {
    const TSize extent = Canvas->TextExtent(Text);
    size.W = extent.cx, size.H = extent.cy;
    return size;
  }
  const std::vector<String> lines = CaptionLines(Text);
  for (const String& line : lines) {
    // Each line is measured with a space after it.
    const TSize extent = Canvas->TextExtent(line + u" ");
    // The block is as wide as its widest line and as high as all its lines together.
    size.W = std::max(size.W, static_cast<int>(extent.cx));
    size.H += extent.cy;
  }
  size.Breaks = static_cast<int>(lines.size()) - 1;
  return size;
}

// The character spacing of a context for the time of a scope.
class TCharExtra {
 public:
  // An Extra of 0 leaves the context's own spacing untouched, both here and in the destructor.
  TCharExtra(HDC DC, int Extra) : FDC(DC), FActive(Extra != 0) {
    if (FActive) FOld = SetTextCharacterExtra(DC, Extra);
  }
  ~TCharExtra() {
    if (FActive) SetTextCharacterExtra(FDC, FOld);
  }
  TCharExtra(const TCharExtra&) = delete;
  TCharExtra& operator=(const TCharExtra&) = delete;

 private:
  HDC FDC;
  bool FActive;
  int FOld = 0;
};

// A canvas set up for measuring with a font for the time of a scope: a canvas
// without a context borrows the screen's; the canvas's own font comes back.
class TMeasuringCanvas {
 public:
  TMeasuringCanvas(TCanvas* Canvas, TFont* Font) : FCanvas(Canvas) {
    if (!Canvas->HandleAllocated()) {
      // KLXCalcCaptionRect relies on this: it passes a new canvas that has no context of its own.
      FScreen = GetDC(nullptr);
      Canvas->SetHandle(FScreen);
    }
    if (Font && Font != Canvas->GetFont()) {
      // A copy is kept, not the pointer: setting a VCL canvas's font changes its font object in
      // place, so the pointer would show the new font.
      FSavedFont = std::make_unique<TFont>();
      FSavedFont->Assign(Canvas->GetFont());
      Canvas->SetFont(Font);
    }
  }
  ~TMeasuringCanvas() {
    // The reverse of the constructor: the font goes back first, then the canvas lets go of the
    // borrowed context before it is released.
    if (FSavedFont) FCanvas->SetFont(FSavedFont.get());
    if (FScreen) {
      FCanvas->SetHandle(nullptr);
      ReleaseDC(nullptr, FScreen);
    }
  }
  TMeasuringCanvas(const TMeasuringCanvas&) = delete;
  TMeasuringCanvas& operator=(const TMeasuringCanvas&) = delete;
  HDC DC() const { return FCanvas->GetHandle(); }

 private:
  TCanvas* FCanvas;
  HDC FScreen = nullptr;
  std::unique_ptr<TFont> FSavedFont;
};

// Quarter turns are given exactly, since std::sin of 180 degrees in floating point is about
// 1.2e-16 and not 0. CosDeg does the same for its zeros.
double SinDeg(int a) {
  switch (a) {
    case 0: return 0;
    case 90: return 1;
    case 180: return 0;
    case 270: return -1;
    default: return std::sin(a * M_PI / 180.0);
  }
}

double CosDeg(int a) {
  switch (a) {
    case 0: return 1;
    case 90: return 0;
    case 180: return -1;
    case 270: return 0;
    default: return std::cos(a * M_PI / 180.0);
  }
}

// How far the origin of a rotated caption moves in for its effect.
int DepthCorrection(const TKLX3DCaption* Caption) {
  // With a light depth of 2 and a shadow depth of 4, a style that uses both gives 6 / 2 - 1 = 2.
  // Small depths would go negative (1 / 2 - 1 = -1) and are raised to 0.
  const int ld = Caption->GetLightDepth(), sd = Caption->GetShadowDepth();
  int dp = 0;
  switch (Caption->GetStyle()) {
    case tdSunken: case tdRaised: dp = ld / 2 - 1; break;
    case tdSunkenShadow: case tdRaisedShadow: case tdPColorSunken: case tdPColorRaised: dp = (ld + sd) / 2 - 1; break;
    case tdShadow: case tdExtrude: case tdExtrudeEnh: dp = sd / 2 - 1; break;
    default: break;
  }
  return std::max(dp, 0);
}

void GrowByDepth(TRect& Rect, const TKLX3DCaption* Caption) {
  const int depth = Caption->EffectDepth();
  Rect.right += depth;
  Rect.bottom += depth;
}

}  // namespace

// Measures a caption into Rect by one of two ways: mode 2 builds the bounds from line sizes and
// the angle, the other modes use DrawText or, with tracing, the line sizes alone. For an effect
// caption it also stores the position that KLXDrawCaptionText later adds to its rectangle, so
// measuring has to come before drawing and must be repeated when text, font or angle change.
void KLXCalcCaptionRectCanvas(TCanvas* Canvas, const String& Text, TKLX3DCaption* Caption, TRect& Rect, TFont* Font,
                              bool WordWrap, bool ShowAccel, int Margin, UINT Format) {
  // Must stay alive to the end of the function: it holds the font and the context that every
  // measurement below uses.
  TMeasuringCanvas screen(Canvas, Font);
  const int mode = KLXCaptionMode(Caption);
  if (mode == 2) {
    auto* fx = static_cast<TKLXFxCaption*>(Caption);
    TCharExtra spacing(screen.DC(), fx->GetTracing());
    TLineSize size = MeasureLines(Canvas, Text, WordWrap);
    Rect = TRect{0, 0, size.W, size.H};
    if (size.Breaks > 0) {
      // A caption of several lines gets one line more.
      size.H += Canvas->TextExtent(u"W").cy;
      // Three lines of 16 measure 48 and become 64 here. h2 is taken afterwards, so the origin is
      // worked out for the higher block.
      Rect.bottom = size.H;
    }
    // The halves are taken before the effect depth is added, so they describe the text alone,
    // while the centre below is that of the grown and rotated bounds.
    const int w2 = size.W / 2, h2 = size.H / 2;
    GrowByDepth(Rect, Caption);
    const int angle = fx->GetAngle();
    const double s = SinDeg(angle), c = CosDeg(angle);
    if (angle != 0 && angle != 360) KLXRotatedRectBounds(Rect, angle);
    const int dp = DepthCorrection(Caption);
    const int cx = Rect.left + Rect.Width() / 2, cy = Rect.top + Rect.Height() / 2;
    // From the centre of the bounds, go back half the width along the rotated line and half the
    // height across it to reach the text's origin. For a text of 100 by 20 at 90 degrees, s is 1
    // and c is 0, which gives (cx - 10, cy + 50): the text starts at the bottom and runs upwards.
    // The depth correction is then taken off both values.
    fx->SetPos(0, static_cast<WORD>(Nearest(cx - w2 * c - h2 * s) - dp));
    fx->SetPos(1, static_cast<WORD>(Nearest(cy + w2 * s - h2 * c) - dp));
  } else {
    // Clears the position, so that drawing does not add one left from an earlier measurement.
    if (mode == 1) static_cast<TKLXFxCaption*>(Caption)->SetPosXY(0, 0);
    // DT_CALCRECT makes DrawText set Rect to the size needed without drawing anything.
    Format |= DT_CALCRECT | DT_EXPANDTABS;
    if (WordWrap) Format |= DT_WORDBREAK;
    if (!ShowAccel) Format |= DT_NOPREFIX;
    // An empty text is measured as a space and so keeps the height of a line. A lone "&" is
    // treated alike, because as an accelerator mark it shows nothing.
    const String measured = Text.empty() || (ShowAccel && Text == u"&") ? String(u" ") : Text;
    // With tracing, the width that came in with Rect is not used and lines break at line feeds
    // only; DrawText below takes that width as the limit for word wrap.
    if (Caption && Caption->GetTracing() != 0) {
      TCharExtra spacing(screen.DC(), Caption->GetTracing());
      const TLineSize size = MeasureLines(Canvas, measured, WordWrap);
      Rect = TRect{0, 0, size.W, size.H};
    } else {
      KLXDrawText(screen.DC(), measured, -1, Rect, Format);
    }
    if (Caption) GrowByDepth(Rect, Caption);
  }
  // One pixel beyond Margin is added for each side, so even a Margin of 0 makes the result 2 wider
  // and 2 higher. Left and top do not move.
  Rect.right += 2 * (Margin + 1);
  Rect.bottom += 2 * (Margin + 1);
}

void KLXCalcCaptionRect(const String& Text, TKLX3DCaption* Caption, TRect& Rect, TFont* Font, bool WordWrap,
                        bool ShowAccel, int Margin, UINT Format) {
  TCanvas canvas;
  KLXCalcCaptionRectCanvas(&canvas, Text, Caption, Rect, Font, WordWrap, ShowAccel, Margin, Format);
}

void KLXGetAlignedCaptionRect(TKLXAlignment Alignment, const String& Text, TKLX3DCaption* Caption, const TRect& Rect,
                              TFont* Font, bool WordWrap, bool ShowAccel, UINT Format, TRect& Result) {
  // Rect's width less one is the limit for wrapping. The measured size is then aligned in the full
  // Rect, and the position left in measured plays no part.
  TRect measured = Rect;
  --measured.right;
  KLXCalcCaptionRect(Text, Caption, measured, Font, WordWrap, ShowAccel, 0, Format);
  KLXAlignRect(Alignment, measured, Rect, Result);
}

// ---- drawing ----

namespace {

// Restores a canvas's clip region, font orientation, font colour and text
// alignment when a caption has been drawn, also after an exception.
class TCaptionState {
 public:
  // Has to be built before the font is touched, as the colour and orientation it puts back are
  // read here.
  explicit TCaptionState(TCanvas* Canvas)
      : FCanvas(Canvas), FColor(Canvas->GetFont()->GetColor()), FOrientation(Canvas->GetFont()->GetOrientation()) {}
  ~TCaptionState() {
    if (FClipSaved) {
      // With no clip region before, selecting a null region removes the one set by Clip.
      // SelectClipRgn works on a copy, so the saved region can be deleted afterwards.
      SelectClipRgn(FDC, FHadClip ? FSavedClip : nullptr);
      DeleteObject(FSavedClip);
    }
    if (FAlignSaved) SetTextAlign(FDC, FAlign);
    FCanvas->GetFont()->SetOrientation(FOrientation);
    FCanvas->GetFont()->SetColor(FColor);
  }
  TCaptionState(const TCaptionState&) = delete;
  TCaptionState& operator=(const TCaptionState&) = delete;

  // Clips to Rect inside whatever clip the canvas had.
  void Clip(const TRect& Rect) {
    FDC = FCanvas->GetHandle();
    // GetClipRgn fills a region that already exists, hence the empty one. It returns 1 only when
    // the context had a clip region. Clip is meant for one call per object, since there is one
    // place for the saved region.
    FSavedClip = CreateRectRgn(0, 0, 0, 0);
    FHadClip = GetClipRgn(FDC, FSavedClip) == 1;
    FClipSaved = true;
    IntersectClipRect(FDC, Rect.left, Rect.top, Rect.right, Rect.bottom);
  }
  void SetAlign(UINT Align) {
    FDC = FCanvas->GetHandle();
    // Each pass of a caption may call this, so the alignment is saved the first time only; later
    // it would already be the changed one.
    if (!FAlignSaved) FAlign = GetTextAlign(FDC);
    FAlignSaved = true;
    SetTextAlign(FDC, Align);
  }

 private:
  TCanvas* FCanvas;
  TColor FColor;
  int FOrientation;
  HDC FDC = nullptr;
  HRGN FSavedClip = nullptr;
  bool FHadClip = false;
  bool FClipSaved = false;
  UINT FAlign = 0;
  bool FAlignSaved = false;
};

// One drawing of the text in D, the text pass of every effect pass.
struct TTextPass {
  // Text, Rect and State are references, so an object of this type must not outlive the
  // KLXDrawCaptionText call that builds it.
  TCanvas* Canvas;
  const String& Text;
  UINT Format;
  const TRect& Rect;
  TKLXFxCaption* Fx;  // nullptr for a plain 3-D caption
  int Mode;
  int Tracing;
  TCaptionState& State;

  void operator()(const TRect& D) const {
    HDC dc = Canvas->GetHandle();
    // DrawText can do the wrapping, alignment and accelerator marks itself as long as there is no
    // rotation and no tracing. It gets a copy because it may change the rectangle.
    if (Mode != 2 && Tracing == 0) {
      TRect r = D;
      KLXDrawText(dc, Text, -1, r, Format);
      return;
    }
    const int angle = Fx ? Fx->GetAngle() : 0;
    const double s = SinDeg(angle), c = CosDeg(angle);
    // From here on ExtTextOut draws from a point and knows neither line breaks nor a rectangle, so
    // both are worked out by hand.
    const bool multiLine = !(Format & DT_SINGLELINE) && Text.find(u'\n') != String::npos;
    TPoint at{D.left, D.top};
    if ((Format & (DT_CENTER | DT_RIGHT)) && (multiLine || Tracing != 0)) {
      // The anchor moves to the middle or the far edge and the text is aligned to that point: in a
      // Rect 100 wide, centred text hangs on x + 50 and right-aligned text on x + 100.
      double hx = Rect.Width() / 2.0, hy = Rect.Height() / 2.0;
      UINT align = TA_CENTER;
      if (Format & DT_RIGHT) hx = Rect.Width(), hy = Rect.Height(), align = TA_RIGHT;
      State.SetAlign(align);
      if (Fx) {
        // For an effect caption the shift follows the direction of the text. In a Rect of 20 by
        // 100 at 90 degrees, centring gives m = 50 and moves the anchor up by 50, leaving x alone.
        const double m = std::max(hx, hy);
        at.x += Nearest(c * m), at.y -= Nearest(s * m);
      } else {
        at.x += Nearest(hx);
      }
    }
    dc = Canvas->GetHandle();
    if (!multiLine) {
      ExtTextOutW(dc, at.x, at.y, 0, nullptr, Text.c_str(), static_cast<UINT>(Text.size()), nullptr);
      return;
    }
    const std::vector<String> lines = CaptionLines(Text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      ExtTextOutW(dc, at.x, at.y, 0, nullptr, lines[i].c_str(), static_cast<UINT>(lines[i].size()), nullptr);
      // Measured with a space after it, as in MeasureLines, so that drawing steps by the heights
      // that were measured and an empty line still takes up room.
      const int h = Canvas->TextExtent(lines[i] + u" ").cy;
      // The next line lies across the text's direction: at 0 degrees it is h further down, at 90
      // degrees h further right.
      if (Fx)
        at.x += Nearest(s * h), at.y += Nearest(c * h);
      else
        at.y += h;
    }
  }
};

}  // namespace

// Draws the text several times with small offsets and different colours, the text colour last so
// that it lies on top. Without a Caption it is a single DrawText in the current font, and Flags
// and ClipRect are not used.
void KLXDrawCaptionText(TCanvas* Canvas, const String& Text, TKLX3DCaption* Caption, const TRect& Rect, UINT Format,
                        WORD Flags, const TRect* ClipRect) {
  if (Text.empty() || RectIsEmpty(Rect)) return;
  if (Caption == nullptr) {
    TRect r = Rect;
    KLXDrawText(Canvas->GetHandle(), Text, -1, r, Format);
    return;
  }
  TCaptionState state(Canvas);
  if (Flags & KLXDrawTextBit(dtClip)) state.Clip(ClipRect ? *ClipRect : Rect);

  // Style and colour; a disabled caption is grey, sunken when asked to be.
  TKLXThreeDStyle style = Caption->GetStyle();
  TColor color;
  // A caption whose disabled style is dsNone looks the same disabled as enabled. The two tdPColor
  // styles take the text colour from the brush, which is read here before the brush is made clear
  // below.
  if ((Flags & KLXDrawTextBit(dtEnabled)) || Caption->GetDisabledStyle() == dsNone) {
    color = style == tdPColorSunken || style == tdPColorRaised ? Canvas->GetBrush()->GetColor()
                                                               : Canvas->GetFont()->GetColor();
  } else {
    color = clGrayText;
    const TKLXDisabledStyle disabled = Caption->GetDisabledStyle();
    // ds3d turns sunken in any case, dsAuto only with dt3DDisabled in Flags; other disabled styles
    // keep the caption's own style and just turn grey.
    if (disabled == ds3d || (disabled == dsAuto && (Flags & KLXDrawTextBit(dt3DDisabled)))) style = tdSunken;
  }

  const int mode = KLXCaptionMode(Caption);
  auto* fx = dynamic_cast<TKLXFxCaption*>(Caption);
  // Font orientation counts in tenths of a degree, so 45 degrees becomes 450.
  if (mode == 2 && fx->GetAngle() != 0) Canvas->GetFont()->SetOrientation(fx->GetAngle() * 10);
  TRect d = Rect;
  if (fx) d.left += fx->GetPosX(), d.top += fx->GetPosY();
  TCharExtra spacing(Canvas->GetHandle(), Caption->GetTracing());

  const int ld = Caption->GetLightDepth(), sd = Caption->GetShadowDepth();
  const TColor light = Caption->GetLightColor(), shadow = Caption->GetShadowColor();
  const TTextPass text{Canvas, Text, Format, Rect, fx, mode, Caption->GetTracing(), state};
  // d keeps each move, so the offsets of a pass count from the pass before it and not from the
  // start.
  const auto pass = [&](int dx, int dy, TColor passColor) {
    d = Offset(d, dx, dy);
    Canvas->GetFont()->SetColor(passColor);
    text(d);
  };

  // With a clear brush the canvas writes text without a background; otherwise each pass would
  // paint over the letters of the one before.
  Canvas->GetBrush()->SetStyle(bsClear);
  switch (style) {
    case tdNone:
      pass(0, 0, color);
      break;
    case tdSunken:
      // Narrowed by the depth so that the shifted pass still ends within the original right edge.
      // With ld 1 the light copy stands at +1 and the text returns to 0; tdRaised has the light at
      // 0 and the text at +1.
      d.right -= ld;
      pass(ld, ld, light);
      pass(-ld, -ld, color);
      break;
    case tdRaised:
      d.right -= ld;
      pass(0, 0, light);
      pass(ld, ld, color);
      break;
    case tdSunkenShadow:
    case tdPColorSunken:
      // With ld 1 and sd 2 the shadow stands at 0, the light at 3 and the text at 2.
      d.right -= ld + sd;
      pass(0, 0, shadow);
      pass(ld + sd, ld + sd, light);
      pass(-ld, -ld, color);
      break;
    case tdRaisedShadow:
    case tdPColorRaised:
      // With ld 1 and sd 2 the shadow stands at 3, the light at 0 and the text at 1.
      d.right -= ld + sd;
      pass(ld + sd, ld + sd, shadow);
      pass(-ld - sd, -ld - sd, light);
      pass(ld, ld, color);
      break;
    case tdShadow:
      d.right -= sd;
      pass(sd, sd, shadow);
      pass(-sd, -sd, color);
      break;
    case tdOutline: {
      // Only the outlines of the letters: the text becomes a path that is stroked.
      HDC dc = Canvas->GetHandle();
      TPen* pen = Canvas->GetPen();
      const TColor oldPen = pen->GetColor();
      const int oldWidth = pen->GetWidth();
      pen->SetStyle(psSolid);
      dc = Canvas->GetHandle();
      // Between BeginPath and EndPath the text is collected as outlines and does not appear;
      // StrokePath then draws them with the pen.
      BeginPath(dc);
      pass(sd / 2, sd / 2, color);
      EndPath(dc);
      pen->SetColor(color);
      pen->SetWidth(sd);
      // The handle is asked for again because that is when the canvas selects its changed pen into
      // the context.
      StrokePath(Canvas->GetHandle());
      pen->SetColor(oldPen);
      pen->SetWidth(oldWidth);
      break;
    }
    case tdExtrude:
    case tdExtrudeEnh: {
      // Each layer moves one pixel towards the final place of the text. For toBottomLeft with sd
      // 3, d starts at (0, 4), the layers fall on (1, 3), (2, 2) and (3, 1), and the text ends at
      // (4, 0), with the extrusion trailing to the bottom left.
      int dx = 1, dy = 1;
      switch (Caption->GetOrientation()) {
        case toBottomLeft: dx = 1, dy = -1, d = Offset(d, 0, sd + 1); break;
        case toBottomRight: dx = -1, dy = -1, d = Offset(d, sd + 1, sd + 1); break;
        case toTopLeft: dx = 1, dy = 1; break;
        case toTopRight: dx = -1, dy = 1, d = Offset(d, sd + 1, 0); break;
      }
      // Runs from the farthest layer to the nearest, so nearer layers cover farther ones. For
      // tdExtrudeEnh the blend step falls from sd - 1 to 0. With sd 0 only the text itself is
      // drawn.
      for (int k = sd; k >= 1; --k)
        pass(dx, dy, style == tdExtrude ? shadow : KLXBlendColorStep(shadow, light, k - 1, sd));
      pass(0, 0, color);
      break;
    }
  }
}

// ---- glyph and text ----

void KLXDrawGlyphAndText(TCanvas* Canvas, const String& Text, TKLX3DCaption* Caption, const TRect& Area,
                         TCanvas* GlyphCanvas, TRect& GlyphRect, TCanvas* MaskCanvas, TColor TransColor,
                         TKLXGlyphTextLayout* Layout, bool WordWrap, bool ShowAccel, bool UseTransparent, WORD Flags,
                         UINT Format, TKLXWhereRect& Rects) {
  // Sizes text and glyph at (0, 0), arranges them as a block, aligns the block in Area, then draws
  // the parts and records their places in Rects. With dtCalculate the same steps run without
  // drawing the parts. Flags is captured by reference, so the bit added further down is seen by
  // later calls.
  const auto has = [&](TKLXDrawTextStyle s) { return (Flags & KLXDrawTextBit(s)) != 0; };
  TRect t{}, g{};
  TRect focus = Area;
  Rects[KLXWhereText] = Rects[KLXWhereGlyph] = Rects[KLXWhereArrow] = TRect{};
  // dtGhostGlyph keeps the room of a glyph that has no canvas, but an empty GlyphRect means no
  // glyph in any case.
  const bool noGlyph = (GlyphCanvas == nullptr && !has(dtGhostGlyph)) || RectIsEmpty(GlyphRect);
  // The spacing drops to 0 when exactly one of text and glyph is present, since there is then
  // nothing to separate.
  const int spacing = Text.empty() != noGlyph ? 0 : Layout->GetSpacing();
  if (!noGlyph) g = TRect{0, 0, GlyphRect.Width(), GlyphRect.Height()};
  if (!Text.empty()) {
    // The width left for the text is the limit for wrapping: an Area of 100 with spacing 4 and a
    // glyph of 16 leaves 80. The glyph's width is taken off even when it will stand above or
    // below.
    t = TRect{0, 0, std::abs(std::abs(Area.Width()) - spacing - g.right), 0};
    KLXCalcCaptionRect(Text, Caption, t, Canvas->GetFont(), WordWrap, ShowAccel, 0, Format);
  }
  // The drop-down arrow takes room beside the text or the glyph.
  auto* button = dynamic_cast<TKLXButtonLayout*>(Layout);
  const bool withArrow = button && button->GetArrow();
  int arrowWidth = 0;
  TKLXArrowPosition arrowPos = apRightText;
  if (withArrow) {
    // An arrow of size 5 is 9 pixels wide. Its width and indent are added to the text's or the
    // glyph's rectangle, so the arrangement below makes room for it without knowing about arrows.
    arrowWidth = 2 * button->GetArrowSize() - 1;
    arrowPos = button->GetArrowPosition();
    if (arrowPos == apRightText || arrowPos == apLeftText)
      t.right += arrowWidth + button->GetArrowIndent();
    else
      g.right += arrowWidth + button->GetArrowIndent();
  }
  const bool painting = !has(dtCalculate);
  // When calculating, the result has to cover text and glyph together, whichever rectangle the
  // caller chose.
  if (!painting) Flags |= KLXDrawTextBit(dtRectGlyphText);

  // The block of both, and how each is centred in it.
  const TKLXTextArrange arrange = Layout->GetAlignText2Glyph();
  int to = 0, go = 0;
  TRect block;
  const bool sideBySide = arrange == taLeft || arrange == taLeftTop || arrange == taRight || arrange == taRightTop;
  if (sideBySide) {
    const int h = std::max(t.bottom, g.bottom);
    // The lower of the two is centred on the higher one: a text of 16 beside a glyph of 32 gives
    // to = 8 and go = 0. Stacked, the same is done with the widths.
    if (h > t.bottom)
      to = (h - t.bottom) / 2;
    else
      go = (h - g.bottom) / 2;
    block = TRect{0, 0, t.right + spacing + g.right, h};
  } else {
    const int w = std::max(t.right, g.right);
    if (w > t.right)
      to = (w - t.right) / 2;
    else
      go = (w - g.right) / 2;
    block = TRect{0, 0, w, t.bottom + spacing + g.bottom};
  }
  // The sizes are kept because each case below moves t before it uses the text's size to place g.
  const TRect t0 = t, g0 = g;
  switch (arrange) {
    case taLeft: t = Offset(t, 0, to), g = Offset(g, t0.right + spacing, go); break;
    case taLeftTop: t = Offset(t, 0, to), g = Offset(g, t0.right + spacing, 0); break;
    case taRight: t = Offset(t, g0.right + spacing, to), g = Offset(g, 0, go); break;
    case taRightTop: t = Offset(t, g0.right + spacing, to), g = Offset(g, 0, 1); break;
    case taTop: t = Offset(t, to, 0), g = Offset(g, go, t0.bottom + spacing); break;
    case taTopLeft: t = Offset(t, to, 0), g = Offset(g, 0, t0.bottom + spacing); break;
    case taBottom: t = Offset(t, to, g0.bottom + spacing), g = Offset(g, go, 0); break;
    case taBottomLeft: t = Offset(t, to, g0.bottom + spacing); break;
  }
  if (has(dtAutoSize)) {
    KLXAlignRect(agTopLeft, block, Area, block);
  } else {
    // block may be both source and result, as KLXAlignRect reads the size before it writes.
    KLXAlignRect(Layout->GetAlignment(), block, Area, block);
    // The text stands one pixel further right and down than the glyph.
    t = Offset(t, block.left + 1, block.top + 1);
    g = Offset(g, block.left, block.top);
  }
  // The room for an arrow on the left was added at the right end of t, so the text now moves over
  // and leaves the gap in front.
  if (withArrow && arrowPos == apLeftText) t = Offset(t, button->GetArrowIndent() + arrowWidth, 0);
  Canvas->GetBrush()->SetStyle(bsClear);
  Format |= DT_EXPANDTABS;
  if (WordWrap) Format |= DT_WORDBREAK | KLXAlignmentTextFormat[Layout->GetAlignment()];
  // The layout's offset comes after the alignment and so shifts the finished arrangement without
  // affecting how it is centred.
  t = Offset(t, Layout->GetOffsetX(), Layout->GetOffsetY());
  g = Offset(g, Layout->GetOffsetX(), Layout->GetOffsetY());
  if (has(dtRectClip)) t.right = std::min(t.right, Area.right), t.bottom = std::min(t.bottom, Area.bottom);
  if (painting) KLXDrawCaptionText(Canvas, Text, Caption, t, Format, Flags, nullptr);
  Rects[KLXWhereText] = t;
  // When several rectangle flags are set the later one wins: the text gives way to the glyph, and
  // both give way to the two together.
  bool focusSet = false;
  if (has(dtRectText)) focus = Inflate(t, 1, 1), focusSet = true;

  const auto arrow = [&](int x, const TRect& beside) {
    // Centres the arrow on its neighbour: beside a rectangle from 0 to 20, an arrow of size 5 gets
    // y = 10 - 2 = 8.
    const int y = beside.top + beside.Height() / 2 - button->GetArrowSize() / 2;
    KLXDrawArrow(Canvas, x, y, has(dtEnabled), true, button->GetArrowColor(), button->GetArrowSize());
  };
  // An arrow beside the text is drawn now. One to the left of the glyph first moves g, which has
  // to happen before the glyph is painted and its place recorded; arrows beside the glyph are
  // drawn at the end.
  if (withArrow) {
    if (painting && arrowPos == apRightText)
      arrow(WordWrap ? t.right - button->GetArrowSize() - 1 : t.right - arrowWidth - 1, t);
    else if (painting && arrowPos == apLeftText)
      arrow(t.left - (button->GetArrowIndent() + arrowWidth), t);
    else if (arrowPos == apLeftGlyph)
      g = Offset(g, button->GetArrowIndent() + arrowWidth, 0);
  }
  if (!noGlyph) {
    if (painting && GlyphCanvas) {
      TRect out;
      WORD drawFlags = 0;
      TCanvas* mask = nullptr;
      // A given mask goes before the transparent colour. Without UseTransparent the glyph is
      // copied with neither flag nor mask.
      if (UseTransparent) {
        drawFlags = MaskCanvas ? KLXDrawGivenMask : KLXDrawTransColor;
        mask = MaskCanvas;
      }
      KLXDrawCanvasRectExt(Canvas, g, GlyphCanvas, out, mask, nullptr, TransColor, drawFlags, GlyphRect);
    }
    if (has(dtRectGlyph)) focus = g, focusSet = true;
  }
  Rects[KLXWhereGlyph] = g;
  // The union starts from the glyph, which counts by its position even when empty.
  TRect both = g;
  if (!RectIsEmpty(t))
    both = TRect{std::min(g.left, t.left), std::min(g.top, t.top), std::max(g.right, t.right),
                 std::max(g.bottom, t.bottom)};
  if (RectIsEmpty(both)) both = TRect{};
  if (has(dtRectGlyphText)) focus = Inflate(both, 1, 1), focusSet = true;
  Rects[KLXWhereComplete] = both;
  if (withArrow && painting) {
    if (arrowPos == apRightGlyph)
      arrow(g.right - arrowWidth, g);
    else if (arrowPos == apLeftGlyph)
      arrow(g.left - (button->GetArrowIndent() + arrowWidth), g);
  }
  if (!focusSet) focus = Inflate(Area, -1, -1);
  // When calculating, this comes on top of the pixel added for dtRectGlyphText, so the result is 2
  // larger on each side: a block of 40 by 20 gives 44 by 24.
  if (!painting) focus = Inflate(focus, 1, 1);
  // GlyphRect has two roles: on entry it is the part of the glyph canvas to draw, on return the
  // focus rectangle. It must not be written before the glyph has been painted.
  GlyphRect = focus;
}

// A missing or empty bitmap leaves the glyph rectangle empty, so only the text is laid out. The
// focus rectangle and the recorded places end in local variables; a caller that needs them has to
// use KLXDrawGlyphAndText.
void KLXDrawGlyphBitmapAndText(TCanvas* Canvas, const String& Text, TKLX3DCaption* Caption, const TRect& Area,
                               TBitmap* Glyph, TBitmap* Mask, TKLXGlyphTextLayout* Layout, bool WordWrap,
                               bool ShowAccel, bool UseTransparent, WORD Flags, UINT Format) {
  TCanvas* glyphCanvas = nullptr;
  TRect glyphRect{};
  TColor transColor = clNone;
  if (Glyph && !Glyph->GetEmpty()) {
    glyphCanvas = Glyph->GetCanvas();
    glyphRect = TRect{0, 0, Glyph->GetWidth(), Glyph->GetHeight()};
    transColor = Glyph->GetTransparentColor();
  }
  TKLXWhereRect rects;
  KLXDrawGlyphAndText(Canvas, Text, Caption, Area, glyphCanvas, glyphRect, Mask ? Mask->GetCanvas() : nullptr,
                      transColor, Layout, WordWrap, ShowAccel, UseTransparent, Flags, Format, rects);
}

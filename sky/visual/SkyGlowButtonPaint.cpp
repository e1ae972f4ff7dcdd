// The glow button's face: colour helpers, the two halves with their glow,
// outlines, arrows, and PaintGlowFace, which draws the whole face in one pass
// or only measures its content for automatic sizing.
#include <algorithm>
#include <cmath>

#include "platform/gdi/Gdi.h"
#include "platform/rtl/Lists.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Icon.h"
#include "platform/vcl/ImgList.h"
#include "platform/win/WinUser.h"
#include "sky/visual/SkyGDIPPicture.h"
#include "sky/visual/SkyGlowButton.h"

namespace {

// Draws the glow button and supplies the colour arithmetic for it. Paint settles the state, picks
// or blends a colour set, copies the result into a TGlowFace and hands that to PaintGlowFace. When
// automatic sizing is due, it first calls the same function in measuring mode and sizes the button
// from the answer. PaintGlowFace draws background, outline, focus frame, caption, image and arrow
// in that order, so later parts cover earlier ones. Measuring and drawing share the text code, so
// a change to fonts or spacing there acts on both.
constexpr int kArrowPart = 14;       // the arrow part for hit testing and layout
constexpr int kSplitArrowPart = 12;  // the arrow part's split background
constexpr int kRoundRadius = 3;
constexpr TColor kFocusColor = 0xE4AD89;
constexpr TColor kDisabledText = 0x808080;
constexpr int kLayoutLimit = 4096;   // measuring box when no constraint limits it
constexpr LRESULT kHideAccel = 2;    // UI state: keyboard accelerators hidden

// Under the default rounding mode a tie goes to the even number: 2.5 gives 2 and 3.5 gives 4.
int Round(double v) { return static_cast<int>(std::nearbyint(v)); }

// Channels are plain ints so that differences between two colours may be negative, as the band
// gradient needs.
struct TRgb {
  int r, g, b;
};
// ColorToRGB turns system colours such as clBtnFace into real ones before the bytes are split. Red
// is the low byte: 0xE4AD89 gives red 137, green 173, blue 228.
TRgb RgbOf(TColor c) {
  const auto v = static_cast<std::uint32_t>(ColorToRGB(c));
  return {static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF)};
}
// The inverse of RgbOf. Clamping each channel keeps a result outside 0 to 255 from spilling into
// its neighbour's byte.
TColor ColorOf(int r, int g, int b) {
  return static_cast<TColor>(std::clamp(r, 0, 255) | (std::clamp(g, 0, 255) << 8) | (std::clamp(b, 0, 255) << 16));
}

// p is a percentage to add, so -10 turns 200 into 180. Values above 0 do not lighten, because the
// factor is capped at 100 percent; only a channel of 0 reacts to them, by becoming p itself.
int DarkenChannel(int c, int p) {
  if (c == 0) return p >= 0 ? p : 0;
  return Round(c * std::min(p + 100, 100) / 100.0);
}

ARGB Argb(TColor c) { return ARGBFromColor(static_cast<TColor>(ColorToRGB(c))); }

// Runs clockwise from the top left. Angles start at the right and grow clockwise, so 270 is the
// top of a corner circle. Edges stop at the corner's box, not where the arc begins, and the path
// joins the two with a straight piece: with X 0, W 79 and radius 3 the top line ends at 73 and the
// arc starts at 76.
void AddRoundedPath(TGPGraphicsPath& path, int X, int Y, int W, int H, int Radius) {
  const int d = 2 * Radius;
  path.AddLine(X + Radius, Y, X + W - d, Y);
  path.AddArc(X + W - d, Y, d, d, 270, 90);
  path.AddLine(X + W, Y + Radius, X + W, Y + H - d);
  path.AddArc(X + W - d, Y + H - d, d, d, 0, 90);
  path.AddLine(X + W - d, Y + H, X + Radius, Y + H);
  path.AddArc(X, Y + H - d, d, d, 90, 90);
  path.AddLine(X, Y + H - d, X, Y + Radius);
  path.AddArc(X, Y, d, d, 180, 90);
  path.CloseFigure();
}

void Line(TGPGraphics* g, TColor c, int x1, int y1, int x2, int y2) {
  TGPPen pen(Argb(c), 1);
  g->DrawLine(&pen, x1, y1, x2, y2);
}

// The left line of an inner or last button of a row.
void InnerLeftLine(TGPGraphics* g, TColor Color, int X, int Y, int H, bool Hot) {
  // A hot button gets a full line in its own border colour, 5 percent darker. Otherwise a light
  // grey line, 230 in each channel, stops 2 pixels short of both ends and only hints at the
  // division.
  if (Hot) Line(g, DarkenColor(Color, -5), X, Y, X, Y + H);
  else Line(g, DarkenColor(clWhite, -10), X, Y + 2, X, Y + H - 2);
}

// A platform caption's "\n" pairs become line breaks (or blanks, for the small sizes).
String CaptionLines(const String& Caption, bool Blank) {
  String out;
  std::size_t column = 0;  // characters since the line's start, for the tab stops
  // column has to follow what is really written: a blank takes up one place, while a true break
  // starts a new line at 0.
  const auto lineBreak = [&] {
    out += Blank ? u' ' : u'\n';
    column = Blank ? column + 1 : 0;
  };
  for (std::size_t i = 0; i < Caption.size(); ++i) {
    const Char c = Caption[i];
    // The length test comes first, so a backslash at the very end is kept as an ordinary
    // character.
    if (c == u'\\' && i + 1 < Caption.size() && (Caption[i + 1] == u'n' || Caption[i + 1] == u'N')) {
      lineBreak();
      ++i;
    } else if (c == u'\r' || c == u'\n') {
      // CR LF, a lone CR or a lone LF: one line break, never a glyph.
      if (c == u'\r' && i + 1 < Caption.size() && Caption[i + 1] == u'\n') ++i;
      lineBreak();
    } else if (c == u'\t') {
      // A tab advances to the next stop of eight characters.
      const std::size_t spaces = 8 - column % 8;
      out.append(spaces, u' ');
      column += spaces;
    } else {
      out += c;
      ++column;
    }
  }
  return out;
}

// Translates to the style bits of GDI+. Only bold, italic and underline are carried over.
int GPStyleOf(TFontStyles s) {
  int style = 0;
  if (s.Contains(fsBold)) style |= 1;
  if (s.Contains(fsItalic)) style |= 2;
  if (s.Contains(fsUnderline)) style |= 4;
  return style;
}

// A family of the drawing library for a font name; "Arial" when the name is unknown.
std::unique_ptr<TGPFontFamily> FamilyOf(const String& Name) {
  // Creating the family does not report failure by itself, so the status is read afterwards and a
  // substitute is built when the name is unknown. The caller owns the result.
  auto family = std::make_unique<TGPFontFamily>(Name);
  const Status s = TGPAccess::LastStatus(family.get());
  if (s == FontFamilyNotFound || s == FontStyleNotFound) family = std::make_unique<TGPFontFamily>(u"Arial");
  return family;
}

// Decides whether GDI+ may draw the text, since it handles TrueType faces while GDI also has
// bitmap fonts. The test renames the canvas font and leaves it so; the GDI text path therefore
// sets the font again before it measures or draws.
bool IsTrueTypeFont(TCanvas* Canvas, TFont* Font) {
  Canvas->GetFont()->SetName(Font->GetName());
  TEXTMETRICW tm{};
  GetTextMetricsW(Canvas->GetHandle(), &tm);
  if (!(tm.tmPitchAndFamily & TMPF_TRUETYPE)) return false;
  if (!Screen) return true;
  // GDI quietly substitutes another face for a missing name, so the metrics alone might describe
  // the substitute. The name must also be among the installed fonts.
  const auto& fonts = Screen->GetFonts();
  return std::find(fonts.begin(), fonts.end(), Font->GetName()) != fonts.end();
}

}  // namespace

// ---- colour helpers ----------------------------------------------------------------------

TColor DarkenColor(TColor Color, int Percent) { return DarkenColorRGB(Color, Percent, Percent, Percent); }

// Each channel has its own percentage: 0xFFC864 with -10, -10, 0 becomes 0xFFB45A, red going from
// 100 to 90, green from 200 to 180 and blue staying at 255.
TColor DarkenColorRGB(TColor Color, int PercentR, int PercentG, int PercentB) {
  // "No colour" stays so: a half's missing end still falls back to the other end.
  if (Color == clNone) return clNone;
  const TRgb c = RgbOf(Color);
  return ColorOf(DarkenChannel(c.r, PercentR), DarkenChannel(c.g, PercentG), DarkenChannel(c.b, PercentB));
}

// Percent is the share of Color1: 200 and 100 mixed at 25 give 125. The limits are tested first,
// so at 100 or 0 a colour comes back unchanged, even clNone. In between, a missing colour is not
// blended but replaced by the other one.
TColor MixColors(TColor Color1, TColor Color2, int Percent) {
  if (Percent >= 100) return Color1;
  if (Percent <= 0) return Color2;
  if (Color1 == clNone) return Color2;
  if (Color2 == clNone) return Color1;
  const TRgb a = RgbOf(Color1);
  const TRgb b = RgbOf(Color2);
  const double p = Percent / 100.0;
  auto mix = [p](int x, int y) { return std::min(255, Round(p * x + (1 - p) * y)); };
  return ColorOf(mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b));
}

void DrawBandGradient(TCanvas* Canvas, TColor FromColor, TColor ToColor, bool Horizontal, const TRect& R, int Steps) {
  if (Steps == 0) Steps = 1;
  const TRgb f = RgbOf(FromColor);
  const TRgb t = RgbOf(ToColor);
  const int extent = Horizontal ? R.Width() : R.Height();
  // The extra pixel makes neighbouring bands overlap, so rounding leaves no gaps. With extent 20
  // and 16 steps a band is 2 pixels and the last one starts at 19, so it may pass the edge by a
  // pixel.
  const int band = Round(static_cast<double>(extent) / Steps) + 1;
  for (int i = 0; i < Steps; ++i) {
    // i stops at Steps - 1, so the last band comes close to ToColor without reaching it: 15
    // sixteenths of the way with 16 steps.
    const TColor c = ColorOf(f.r + Round(i * (t.r - f.r) / static_cast<double>(Steps)),
                             f.g + Round(i * (t.g - f.g) / static_cast<double>(Steps)),
                             f.b + Round(i * (t.b - f.b) / static_cast<double>(Steps)));
    // Pen and brush share the colour; otherwise Rectangle would frame each band with a visible
    // line. Both stay changed on the canvas afterwards.
    Canvas->GetPen()->SetColor(c);
    Canvas->GetBrush()->SetColor(c);
    const auto offset = static_cast<std::int16_t>(Round(i * static_cast<double>(extent) / Steps));
    if (Horizontal) Canvas->Rectangle(R.left + offset, R.top, R.left + offset + band, R.bottom);
    else Canvas->Rectangle(R.left, R.top + offset, R.right, R.top + offset + band);
  }
}

// Walks up the parents and asks the outermost windowed control, because the keyboard cue state
// belongs to the whole window. Without a window handle there is nobody to ask, and the answer 0
// leaves the underlines showing.
UINT GetHidePrefixFlag(TControl* Control) {
  TWinControl* top = nullptr;
  for (TControl* c = Control; c; c = c->GetParent())
    if (auto* w = dynamic_cast<TWinControl*>(c)) top = w;
  if (!top || !top->HandleAllocated()) return 0;
  const LRESULT state = SendMessage(top->GetHandle(), WM_QUERYUISTATE, 0, 0);
  return (state & kHideAccel) ? static_cast<UINT>(DT_HIDEPREFIX) : 0u;
}

// ---- halves and outlines -----------------------------------------------------------------

void DrawGlowHalf(TCanvas* Canvas, TGPGraphics* Graphics, const TRect& R, TColor ColorB, TColor ColorA,
                  TGDIPGradient Kind, bool Upper) {
  // In a linear fill ColorB is the starting end, at the top for ggVertical, and ColorA the
  // finishing one. For the radial kind the roles depend on Upper: the upper half glows in ColorA
  // on a ColorB ground, the lower half the other way round.
  const int W = R.Width();
  const int H = R.Height();
  const int hh = H / 2;
  // One missing end takes the colour of the other, which makes the fill plain.
  if (ColorA == clNone) ColorA = ColorB;
  else if (ColorB == clNone) ColorB = ColorA;
  const TGPRectF rect = GPRectFOf(R.left, R.top, W, H);
  // The solid fill comes first because the radial ellipse leaves the corners uncovered. It uses
  // the ellipse's surround colour, so the rim of the glow merges into it.
  TGPSolidBrush solid(Argb(Upper ? ColorB : ColorA));
  Graphics->FillRectangle(&solid, rect);
  if (Kind == ggRadial) {
    TGPGraphicsPath ellipse;
    // The upper ellipse is pushed up so that only its lower part falls inside the half: with H 20
    // it spans from 8 above the top to 12 below it, and the glow seems to come from the top edge.
    ellipse.AddEllipse(Upper ? GPRectFOf(R.left, R.top - hh + 2, W, H) : GPRectFOf(R.left, R.top, W, H));
    TGPPathGradientBrush glow(&ellipse);
    glow.SetCenterPoint(TGPPointF{static_cast<float>(R.left + W / 2), static_cast<float>(Upper ? R.top : R.bottom)});
    glow.SetCenterColor(Argb(Upper ? ColorA : ColorB));
    const ARGB surround = Argb(Upper ? ColorB : ColorA);
    int count = 1;
    glow.SetSurroundColors(&surround, count);
    Graphics->FillPath(&glow, &ellipse);
    return;
  }
  // A kind that is neither vertical nor forward diagonal ends up as backward diagonal, as radial
  // has already returned.
  const LinearGradientMode mode = Kind == ggVertical          ? LinearGradientModeVertical
                                  : Kind == ggDiagonalForward ? LinearGradientModeForwardDiagonal
                                                              : LinearGradientModeBackwardDiagonal;
  TGPLinearGradientBrush linear(rect, Argb(ColorB), Argb(ColorA), mode);
  Graphics->FillRectangle(&linear, rect);
}

// The far edge lies at X + W and Y + H, so callers pass one less than the pixel size: 79 for a
// button 80 wide.
void DrawRoundRect(TGPGraphics* Graphics, TColor Color, int X, int Y, int W, int H, int Radius) {
  TGPPen pen(Argb(Color), 1);
  if (Radius == 0) {
    Graphics->DrawRectangle(&pen, GPRectFOf(X, Y, W, H));
    return;
  }
  TGPGraphicsPath path;
  AddRoundedPath(path, X, Y, W, H, Radius);
  Graphics->DrawPath(&pen, &path);
}

void DrawDottedRoundRect(TGPGraphics* Graphics, TColor Color, int X, int Y, int W, int H, int Radius) {
  TGPPen pen(Argb(Color), 1);
  pen.SetDashStyle(DashStyleDot);
  TGPGraphicsPath path;
  AddRoundedPath(path, X, Y, W, H, Radius);
  Graphics->DrawPath(&pen, &path);
}

// The path is left open on the right, where the next button of the row joins. That side gets a
// separate straight line, 5 percent darker, as the divider.
void DrawLeftButtonBorder(TGPGraphics* Graphics, TColor Color, int X, int Y, int W, int H, int Radius) {
  const int d = 2 * Radius;
  TGPGraphicsPath path;
  path.AddLine(X + W, Y + H, X + Radius, Y + H);
  // A square corner needs no arc; the bottom and left lines already meet at the same point.
  if (d > 0) path.AddArc(X, Y + H - d, d, d, 90, 90);
  path.AddLine(X, Y + H - d, X, Y + Radius);
  if (d > 0) path.AddArc(X, Y, d, d, 180, 90);
  path.AddLine(X + Radius, Y, X + W, Y);
  TGPPen pen(Argb(Color), 1);
  Graphics->DrawPath(&pen, &path);
  Line(Graphics, DarkenColor(Color, -5), X + W, Y, X + W, Y + H);
}

// An inner button has neighbours on both sides and so no corners. Top and bottom lines start one
// pixel before X to meet the left neighbour's edge without a gap.
void DrawMiddleButtonBorder(TGPGraphics* Graphics, TColor Color, int X, int Y, int W, int H, int Radius, bool Hot) {
  Line(Graphics, Color, X - 1, Y + H, X + W, Y + H);
  Line(Graphics, Color, X - 1, Y, X + W, Y);
  Line(Graphics, DarkenColor(Color, -5), X + W, Y, X + W, Y + H);
  InnerLeftLine(Graphics, Color, X, Y, H, Hot);
}

// The mirror case of the left button: open on the left, where InnerLeftLine draws the divider, and
// rounded on the right.
void DrawRightButtonBorder(TGPGraphics* Graphics, TColor Color, int X, int Y, int W, int H, int Radius, bool Hot) {
  const int d = 2 * Radius;
  TGPGraphicsPath path;
  path.AddLine(X, Y, X + W - d, Y);
  if (d > 0) path.AddArc(X + W - d, Y, d, d, 270, 90);
  path.AddLine(X + W, Y + Radius, X + W, Y + H - d);
  if (d > 0) path.AddArc(X + W - d, Y + H - d, d, d, 0, 90);
  path.AddLine(X + W - d, Y + H, X, Y + H);
  TGPPen pen(Argb(Color), 1);
  Graphics->DrawPath(&pen, &path);
  InnerLeftLine(Graphics, Color, X, Y, H, Hot);
}

// P is the top left pixel of the arrow. LineTo leaves out its end point, so the rows are 5, 3 and
// 1 pixels wide for the downward arrow, and the columns 5, 3 and 1 high for the one pointing
// right. The shadow pixels follow the slanting edges.
void DrawDropDownArrow(TCanvas* Canvas, TPoint P, TColor Color, bool Down, TColor ShadowColor) {
  Canvas->GetPen()->SetColor(Color);
  if (Down) {
    Canvas->MoveTo(P.x, P.y);
    Canvas->LineTo(P.x + 5, P.y);
    Canvas->MoveTo(P.x + 1, P.y + 1);
    Canvas->LineTo(P.x + 4, P.y + 1);
    Canvas->SetPixel(P.x + 2, P.y + 2, Color);
    for (TPoint s : {TPoint{0, 1}, TPoint{4, 1}, TPoint{1, 2}, TPoint{3, 2}, TPoint{2, 3}})
      Canvas->SetPixel(P.x + s.x, P.y + s.y, ShadowColor);
  } else {
    Canvas->MoveTo(P.x, P.y);
    Canvas->LineTo(P.x, P.y + 5);
    Canvas->MoveTo(P.x + 1, P.y + 1);
    Canvas->LineTo(P.x + 1, P.y + 4);
    Canvas->SetPixel(P.x + 2, P.y + 2, Color);
    for (TPoint s : {TPoint{2, 1}, TPoint{1, 4}, TPoint{3, 2}}) Canvas->SetPixel(P.x + s.x, P.y + s.y, ShadowColor);
  }
}

// ---- the face ----------------------------------------------------------------------------

namespace {

struct TFaceGeometry {
  TRect A;   // arrow part
  int Wc, Hc;
};

// Splits the face into an upper half from Color to ColorTo and a lower one from ColorMirrorTo to
// ColorMirror. A split drop-down button that is active has its main part and its arrow part
// painted separately, so that the one under the cursor stands out.
void PaintBackground(TCanvas* Canvas, TGPGraphics* g, const TGlowFace& f) {
  const TRect& R = f.R;
  const int H = R.Height();
  const int hh = H / 2;
  auto half = [&](const TRect& r, bool upper, TColor b, TColor a, TGDIPGradient kind) {
    DrawGlowHalf(Canvas, g, r, b, a, kind, upper);
  };
  auto upperHalf = [&](const TRect& r, int darken, TGDIPGradient kind) {
    half(r, true, DarkenColor(f.Color, darken), DarkenColor(f.ColorTo, darken), kind);
  };
  auto lowerHalf = [&](const TRect& r, int darken, TGDIPGradient kind) {
    // The ends go in reversed: with a vertical gradient ColorMirrorTo is at the middle of the
    // button and ColorMirror at the bottom.
    half(r, false, DarkenColor(f.ColorMirrorTo, darken), DarkenColor(f.ColorMirror, darken), kind);
  };
  if (f.DropDownButton && f.Active && f.DropDownSplit) {
    TRect Al, Au, Ml, Mu;
    const bool right = f.DropDownPosition == dpRight;
    if (right) {
      Al = Rect(R.right - kSplitArrowPart, R.top + hh - 1, R.right, R.bottom);
      Au = Rect(R.right - kSplitArrowPart, R.top, R.right, R.bottom - hh);
      Ml = Rect(R.left, R.top + hh - 1, R.right - kSplitArrowPart, R.bottom);
      Mu = Rect(R.left, R.top, R.right - kSplitArrowPart, R.bottom - hh);
    } else {
      // A strip at the bottom has no lower half of its own, so the main part is divided by itself.
      // With H 40, q is 14: the lower half spans 13 to 28, the upper 0 to 14, and the arrow takes
      // the last 12 rows.
      const int q = (H - kSplitArrowPart) / 2;
      Au = Rect(R.left, R.bottom - kSplitArrowPart, R.right, R.bottom);
      Ml = Rect(R.left, R.top + q - 1, R.right, R.bottom - kSplitArrowPart);
      Mu = Rect(R.left, R.top, R.right, R.bottom - kSplitArrowPart - q);
    }
    // Colours of a part pass through DarkenColor(0) unchanged; the part that
    // is not under the cursor is drawn 10 % darker.
    if (f.DropDownHot == 2) {
      lowerHalf(Ml, 0, f.GradientMirror);
      upperHalf(Mu, 0, f.Gradient);
      // With transparent hovering the part away from the cursor is not painted at all, so what
      // lies behind it stays visible.
      if (!f.TranspHover) {
        upperHalf(Au, -10, f.Gradient);
        if (right) lowerHalf(Al, -10, f.GradientMirror);
      }
    } else {
      if (!f.TranspHover) {
        lowerHalf(Ml, -10, f.GradientMirror);
        upperHalf(Mu, -10, f.Gradient);
      }
      upperHalf(Au, 0, ggRadial);
      if (right) lowerHalf(Al, 0, f.GradientMirror);
    }
    return;
  }
  // The halves overlap so that no seam shows: with H 22 the lower one starts at row 10 and the
  // upper one ends before row 11. The upper half is painted second and covers the shared row.
  lowerHalf(Rect(R.left, R.top + hh - 1, R.right, R.bottom), 0, f.GradientMirror);
  upperHalf(Rect(R.left, R.top, R.right, R.bottom - hh), 0, f.Gradient);
}

// Looks at the sources in the order the drawing code uses: bitmap, picture, image list. The two
// orders must stay alike, or the space reserved would belong to another image. A bitmap of 1 by 1
// counts as none, and a forced size does not apply to the image list.
TSize ImageSize(const TGlowFace& f) {
  const bool forced = f.ForcedSize.cx > 0 && f.ForcedSize.cy > 0;
  if (f.Bitmap && f.Bitmap->GetWidth() > 1 && f.Bitmap->GetHeight() > 1)
    return forced ? f.ForcedSize : TSize{f.Bitmap->GetWidth(), f.Bitmap->GetHeight()};
  if (f.Picture && !f.Picture->GetEmpty()) {
    f.Picture->GetImageSizes();
    return forced ? f.ForcedSize : TSize{f.Picture->GetWidth(), f.Picture->GetHeight()};
  }
  if (f.ImageIndex >= 0 && f.Images) return TSize{f.Images->GetWidth(), f.Images->GetHeight()};
  return TSize{0, 0};
}

}  // namespace

// Returns the content's size without the button's margins. With MeasureOnly set nothing is
// painted, but the canvas font may still change. The face is copied because notes override its
// layout, and the caller's face must stay as it was.
TSize PaintGlowFace(TSkyCustomGlowButton* Button, TCanvas* Canvas, const TGlowFace& Face) {
  TGlowFace f = Face;
  const TRect& R = f.R;
  TRect A = f.DropDownPosition == dpRight ? Rect(R.right - kArrowPart, R.top, R.right, R.bottom)
                                          : Rect(R.left, R.bottom - kArrowPart, R.right, R.bottom);
  TRect F = R;
  if (f.DropDownButton) {
    if (f.DropDownPosition == dpRight) F.right = A.left;
    else F.bottom = A.top;
  }
  const bool hasNotes = f.Notes && !f.Notes->GetText().empty();
  // Notes are stacked under the caption, an arrangement made for the left adjusted layout, so they
  // override the chosen one.
  if (hasNotes) f.Layout = TGlowButtonLayout::blGlyphLeftAdjusted;

  TGPGraphics g(Canvas->GetHandle());
  // A transparent button that is idle has no background or border, yet one that is checked or has
  // its menu open must still look pressed.
  const bool background = !f.NoBackground || f.DroppedDown || f.DownChecked;
  if (background && !f.MeasureOnly) PaintBackground(Canvas, &g, f);

  // Switched on after the halves, so smoothing acts on outlines and later shapes and not on the
  // background fill.
  g.SetSmoothingMode(SmoothingModeAntiAlias);
  const int radius = f.Rounded ? kRoundRadius : 0;
  if (background && f.DrawBorder && !f.MeasureOnly) {
    // Width and height are taken from right and bottom, so R is expected to start at 0, 0, as the
    // client rectangle does. For a button 80 wide the line on the right falls on column 79.
    const int x = R.left, y = R.top, w = R.right - 1, h = R.bottom - 1;
    const bool hot = f.MouseInside || f.DownChecked;
    switch (f.Position) {
      case bpStandalone: DrawRoundRect(&g, f.BorderColor, x, y, w, h, radius); break;
      case bpLeft: DrawLeftButtonBorder(&g, f.BorderColor, x, y, w, h, radius); break;
      case bpMiddle: DrawMiddleButtonBorder(&g, f.BorderColor, x, y, w, h, radius, hot); break;
      case bpRight: DrawRightButtonBorder(&g, f.BorderColor, x, y, w, h, radius, hot); break;
    }
  }
  if (f.FocusFrame && !f.MeasureOnly) {
    // Each frame sits one pixel further in: on a button 80 wide the border runs from 0 to 79, the
    // solid frame from 1 to 78 and the dotted one from 2 to 77.
    DrawRoundRect(&g, kFocusColor, R.left + 1, R.top + 1, R.right - 3, R.bottom - 3, radius);
    DrawDottedRoundRect(&g, clGray, R.left + 2, R.top + 2, R.right - 5, R.bottom - 5, radius);
  }

  // Image size; the spacing counts towards the image's side of the caption.
  TSize img = ImageSize(f);
  int iw = img.cx, ih = img.cy;
  const bool forced = f.ForcedSize.cx > 0 && f.ForcedSize.cy > 0;
  String caption = f.Caption.empty() ? f.WideCaption : f.Caption;
  const bool hasCaption = f.DrawCaption && !caption.empty();
  // A 16 pixel image with spacing 2 counts as 18 from here on, so later sums that use iw or ih
  // already include the gap. Only a caption that is drawn adds it.
  if (hasCaption && f.Spacing > 0) {
    if (f.Layout == TGlowButtonLayout::blGlyphLeft || f.Layout == TGlowButtonLayout::blGlyphRight || f.Layout == TGlowButtonLayout::blGlyphLeftAdjusted ||
        f.Layout == TGlowButtonLayout::blGlyphRightAdjusted)
      iw += f.Spacing;
    if (f.Layout == TGlowButtonLayout::blGlyphTop || f.Layout == TGlowButtonLayout::blGlyphTopAdjusted) ih += f.Spacing;
  }
  TSize content{iw, ih};
  int Wc = F.Width(), Hc = F.Height();
  int N = 0, O = 0;
  int tb = 0;

  if (!caption.empty()) {
    caption = CaptionLines(caption, forced);
    // A caption of several lines is laid out as lines, also without word wrap.
    const bool severalLines = f.WordWrap || caption.find(u'\n') != String::npos;
    // Word wrap, several fixed lines and one single line need different flags; DT_SINGLELINE would
    // run the lines of a broken caption together.
    const UINT lineFlags = f.WordWrap ? UINT(DT_WORDBREAK) : severalLines ? 0u : UINT(DT_SINGLELINE);
    const bool gdiPlusText = f.AntiAlias != aaNone && IsTrueTypeFont(Canvas, f.Font);
    const UINT hidePrefix = Button ? GetHidePrefixFlag(Button) : 0;
    float X = R.left, Y = R.top, Wb = Wc, Hb = Hc;
    // While measuring, the present size of the button must not limit the text, or the button could
    // never grow. A maximum of 0 means no constraint and gives the large default box.
    if (f.MeasureOnly && Button) {
      Wb = Button->GetConstraints()->GetMaxWidth() ? Button->GetConstraints()->GetMaxWidth() : kLayoutLimit;
      Hb = Button->GetConstraints()->GetMaxHeight() ? Button->GetConstraints()->GetMaxHeight() : kLayoutLimit;
    }
    double tx = 0, ty = 0, tw = 0, th = 0, nw = 0, nh = 0;
    std::unique_ptr<TGPFontFamily> family, notesFamily;
    std::unique_ptr<TGPFont> font, notesFont;
    TGPStringFormat format(f.WordWrap ? 0 : 0x1000);
    if (gdiPlusText) {
      family = FamilyOf(f.Font->GetName());
      font = std::make_unique<TGPFont>(family.get(), static_cast<float>(f.Font->GetSize()),
                                       GPStyleOf(f.Font->GetStyle()), UnitPoint);
      const StringAlignment h = f.Layout == TGlowButtonLayout::blGlyphLeftAdjusted    ? StringAlignmentNear
                                : f.Layout == TGlowButtonLayout::blGlyphRightAdjusted ? StringAlignmentFar
                                                                   : StringAlignmentCenter;
      const StringAlignment v = f.Layout == TGlowButtonLayout::blGlyphTopAdjusted      ? StringAlignmentNear
                                : f.Layout == TGlowButtonLayout::blGlyphBottomAdjusted ? StringAlignmentFar
                                                                    : StringAlignmentCenter;
      format.SetAlignment(h);
      format.SetLineAlignment(v);
      format.SetHotkeyPrefix(hidePrefix ? HotkeyPrefixHide : HotkeyPrefixShow);
      format.SetTrimming(f.Trimming);
      g.SetTextRenderingHint(f.AntiAlias == aaClearType ? TextRenderingHintClearTypeGridFit
                                                        : TextRenderingHintAntiAlias);
      TGPRectF box{};
      g.MeasureString(caption, -1, font.get(), GPRectFOf(X, Y, Wb, Hb), &format, box);
      tx = box.X, ty = box.Y, tw = box.Width, th = box.Height;
      tb = Round(ty + th);
      // The caption has been measured by now, so only the notes see the width left beside the
      // image.
      if (iw > 0) Wb -= iw + f.Spacing;
      if (hasNotes) {
        notesFamily = FamilyOf(f.NotesFont->GetName());
        notesFont = std::make_unique<TGPFont>(notesFamily.get(), static_cast<float>(f.NotesFont->GetSize()),
                                              GPStyleOf(f.NotesFont->GetStyle()), UnitPoint);
        g.MeasureString(f.Notes->GetText(), -1, notesFont.get(), GPRectFOf(X, Y, Wb, Hb), &format, box);
        nw = box.Width, nh = box.Height;
      }
    } else {
      Canvas->SetFont(f.Font);
      // Without word wrap the start width hardly matters, as DT_CALCRECT widens the rectangle to
      // the text. With word wrap the width is the limit at which lines break.
      RECT r{Round(X), Round(Y), f.WordWrap ? Round(X) + Round(Wb) : Round(X) + 2, Round(Y)};
      const UINT flags = DT_CALCRECT | lineFlags | hidePrefix;
      const int height = DrawTextW(Canvas->GetHandle(), caption.c_str(), -1, &r, flags);
      r.bottom = r.top + height;
      tw = r.right - r.left;
      th = r.bottom - r.top;
      tx = r.left;
      ty = r.top;
      // The bottom edge of a vertically centred caption, used later to place the arrow: 24 high
      // with text of 13 gives 18.
      tb = (Round(Hb) + height) / 2;
      if (hasNotes) {
        Canvas->SetFont(f.NotesFont);
        // Trailing line breaks would add empty rows to the measured height, so a copy is trimmed
        // first.
        String notes = f.Notes->GetText();
        while (!notes.empty() && (notes.back() == u'\n' || notes.back() == u'\r')) notes.pop_back();
        RECT n{Round(X), Round(Y), Round(X) + Round(Wb), 65535};
        DrawTextW(Canvas->GetHandle(), notes.c_str(), -1, &n, DT_CALCRECT | DT_WORDBREAK);
        nw = n.right - n.left;
        nh = n.bottom - n.top;
      }
    }
    switch (f.Layout) {
      case TGlowButtonLayout::blGlyphLeft:
      case TGlowButtonLayout::blGlyphRight:
      case TGlowButtonLayout::blGlyphRightAdjusted:
        // The GDI+ branch takes the notes into account. In the GDI branch a caption of 40 by 13
        // with iw 18, ih 16 and spacing 2 gives 60 by 18.
        if (gdiPlusText)
          content = {std::max(Round(tw), Round(nw)) + iw + f.Spacing,
                     std::max(ih + f.Spacing, Round(th) + f.Spacing + Round(nh))};
        else
          content = {Round(tw) + iw + f.Spacing, std::max(Round(th), ih) + f.Spacing};
        break;
      case TGlowButtonLayout::blGlyphLeftAdjusted:
        content = {std::max(Round(tw), Round(nw)) + iw + f.Spacing,
                   std::max(Round(th) + f.Spacing + Round(nh), ih + f.Spacing)};
        break;
      default:
        if (gdiPlusText) content = {std::max(iw, Round(tw)) + f.Spacing, Round(th) + ih};
        else content = {std::max(Round(tw), iw) + f.Spacing, Round(th) + ih + f.Spacing};
        break;
    }
    if (!gdiPlusText) {
      // Centres image and caption as one group: with 80 available, text 40 and iw 18 the group
      // starts at 11, which becomes the left edge of the image.
      if (f.Layout == TGlowButtonLayout::blGlyphLeft) tx = (Wc - tw - iw) / 2;
      if (f.Layout == TGlowButtonLayout::blGlyphTop) ty = (Hc - th - ih - 2) / 2;
    }
    // Leaves before positions are worked out, so measuring depends on text and image sizes and not
    // on where they would land.
    if (f.MeasureOnly) return content;

    // Text box and image position.
    double Xt = R.left, Yt = R.top, Wt = Wc, Ht = Hc;
    // Fills the text box Xt, Yt, Wt, Ht, and N and O as the left and top of the image. The layouts
    // reserve iw or ih on the image's side; the limit of 2 in several of them keeps the image off
    // the edge.
    switch (f.Layout) {
      case TGlowButtonLayout::blGlyphLeft:
      case TGlowButtonLayout::blGlyphLeftAdjusted:
        Xt = R.left + iw + 2;
        Wt = Wc - iw - 2;
        // For GDI+ text, tx is where the caption would start if centred alone, so half the image
        // width is taken off. With 80 available, text 40 and iw 18 this is 20 - 9 = 11, the same
        // place the GDI path finds.
        N = std::max(2, (gdiPlusText || f.Layout == TGlowButtonLayout::blGlyphLeftAdjusted) ? Round(tx - iw / 2) : Round(tx));
        O = R.top + std::max((Hc - ih) / 2, 0);
        break;
      case TGlowButtonLayout::blGlyphTop:
        Yt = R.top + ih;
        Ht = Hc - ih - 2;
        N = R.left + std::max((Wc - iw) / 2, 0);
        // The image moves down by the same gap the centred text has in its box, so the two stay
        // together. With Hc 60, ih 34 and text 14 high, Ht is 24 and the gap is 5, so GDI+ text
        // puts the image at 5.
        O = std::max(Round(Ht - th) / 2, 0) + static_cast<int>(Yt) - ih - (gdiPlusText ? 0 : 4);
        O = std::max(O, 2);
        break;
      case TGlowButtonLayout::blGlyphTopAdjusted:
        Yt = R.top + ih;
        Ht = Hc - ih - 2;
        N = R.left + std::max((Wc - iw) / 2, 0);
        O = std::max(static_cast<int>(R.top), 2);
        break;
      case TGlowButtonLayout::blGlyphBottom:
        Yt = 2;
        Ht = Hc - ih - 2;
        N = R.left + std::max((Wc - iw) / 2, 0);
        O = std::max(Round(Ht - th) / 2, 0) + (gdiPlusText ? Round(th + 2) : Round(th + 5));
        // When the text is too high for the image to fit below it, the image is held 2 pixels
        // above the bottom edge, over the text if need be.
        if (Hc - ih < O) O = Hc - ih - 2;
        break;
      case TGlowButtonLayout::blGlyphBottomAdjusted:
        Yt = 2;
        Ht = gdiPlusText ? Hc - ih - 2 : Hc - ih - 4;
        N = R.left + std::max((Wc - iw) / 2, 0);
        if (gdiPlusText) {
          O = Hc / 2 + Round(th + 2);
          if (Hc - ih < O) O = Hc - ih - 2;
        } else {
          O = Hc - ih - 2;
        }
        break;
      case TGlowButtonLayout::blGlyphRight:
        Xt = 2;
        Wt = Wc - iw - 4;
        // Puts the image right after the centred text: with Wc 80, iw 18 and text 40, Wt is 58 and
        // N becomes 9 + 40 + 4 = 53.
        N = std::max(Round(Wt - tw) / 2, 0) + Round(tw) + 4;
        if (Wc - iw < N) N = Wc - iw - 2;
        // iw includes the spacing, but on this side the gap lies before the image, so it is added
        // back to the position.
        N += f.Spacing;
        O = R.top + std::max((Hc - ih) / 2, 0);
        break;
      case TGlowButtonLayout::blGlyphRightAdjusted:
        Xt = 2;
        Wt = Wc - iw - 4;
        N = Wc - iw - 2 + f.Spacing;
        O = R.top + std::max((Hc - ih) / 2, 0);
        break;
    }

    if (f.DrawCaption) {
      const TColor textColor = f.Enabled ? f.Font->GetColor() : kDisabledText;
      if (gdiPlusText) {
        if (hasNotes) {
          // Caption and notes are placed by hand as one block, so both have to start at the top of
          // their box. With Ht 60, text 16 and notes 24 the block begins 10 below the box's top
          // and the notes follow 16 further down.
          format.SetLineAlignment(StringAlignmentNear);
          Yt = (Ht - Round(th) - Round(nh)) / 2 + Yt;
        }
        Xt -= 1;
        TGPSolidBrush brush(Argb(textColor));
        g.DrawString(caption, -1, font.get(), GPRectFOf(Xt, Yt, Wt, Ht), &format, &brush);
        if (hasNotes) {
          Yt += Round(th);
          TGPSolidBrush notesBrush(Argb(f.NotesFont->GetColor()));
          g.DrawString(f.Notes->GetText(), -1, notesFont.get(), GPRectFOf(Xt, Yt, Wt, Ht), &format, &notesBrush);
        }
      } else {
        RECT T{Round(Xt), Round(Yt), Round(Xt) + Round(Wt), Round(Yt) + Round(Ht)};
        UINT flags = lineFlags;
        switch (f.Layout) {
          case TGlowButtonLayout::blGlyphLeft:
          case TGlowButtonLayout::blGlyphRight:
          case TGlowButtonLayout::blGlyphBottom: flags |= DT_CENTER | DT_VCENTER; break;
          case TGlowButtonLayout::blGlyphTop:
          case TGlowButtonLayout::blGlyphTopAdjusted: flags |= DT_CENTER; break;
          case TGlowButtonLayout::blGlyphLeftAdjusted:
            T.left += 2;
            if (hasNotes) T.top = (T.bottom - T.top - Round(th) - Round(nh)) / 2;
            else flags |= DT_VCENTER;
            break;
          case TGlowButtonLayout::blGlyphRightAdjusted: flags |= DT_RIGHT | DT_VCENTER; break;
          case TGlowButtonLayout::blGlyphBottomAdjusted: flags |= DT_CENTER | DT_BOTTOM; break;
        }
        Canvas->GetBrush()->SetStyle(bsClear);
        Canvas->SetFont(f.Font);
        Canvas->GetFont()->SetColor(textColor);
        // DT_VCENTER and DT_BOTTOM work only with DT_SINGLELINE, so for several lines the height
        // is measured and the top is set by hand.
        if (severalLines) {
          // DT_CALCRECT overwrites the rectangle it is given, so a copy is measured and T keeps
          // its width.
          RECT m = T;
          const int h = DrawTextW(Canvas->GetHandle(), caption.c_str(), -1, &m, flags | DT_CALCRECT);
          // Starts directly below the image, whose height already includes the spacing.
          if (f.Layout == TGlowButtonLayout::blGlyphTop) T.top = O + ih;
          else if (f.Layout == TGlowButtonLayout::blGlyphBottomAdjusted) T.top = T.bottom - h;
          else if (f.Layout != TGlowButtonLayout::blGlyphTopAdjusted) T.top = (T.bottom - T.top - h) / 2;
        }
        DrawTextW(Canvas->GetHandle(), caption.c_str(), -1, &T, flags | hidePrefix);
        if (hasNotes) {
          // The rectangle that held the caption is moved down by the caption's height and reused
          // for the notes.
          T.top += Round(th);
          T.bottom = T.top + Round(nh);
          Canvas->SetFont(f.NotesFont);
          const String notes = f.Notes->GetText();
          DrawTextW(Canvas->GetHandle(), notes.c_str(), -1, &T, flags);
        }
      }
    }
  } else if (f.MeasureOnly) {
    return content;
  }

  // Images.
  if (f.DrawPicture && !f.OverlappedText) {
    // Without a drawn caption the image is centred in the whole button and not in the face beside
    // the arrow. The arrow then takes off only 8 pixels: 40 wide with a 16 pixel image puts it at
    // (32 - 16) / 2 = 8.
    if (!hasCaption) {
      Wc = R.Width();
      Hc = R.Height();
    }
    if (f.DropDownButton) {
      if (f.DropDownPosition == dpRight) Wc -= 8;
      else Hc -= 8;
    }
    const TPoint centred{R.left + std::max((Wc - iw) / 2, 0), R.top + std::max((Hc - ih) / 2, 0)};
    const TPoint at = hasCaption ? TPoint{N, O} : centred;
    // The order of the sources matches ImageSize, whose result fixed the position.
    if (f.Bitmap && f.Bitmap->GetWidth() > 1 && f.Bitmap->GetHeight() > 1) {
      if (forced) {
        f.Bitmap->SetTransparent(true);
        Canvas->StretchDraw(Rect(at.x, at.y, at.x + f.ForcedSize.cx, at.y + f.ForcedSize.cy), f.Bitmap);
      } else {
        Canvas->Draw(at.x, at.y, f.Bitmap);
      }
    } else if (f.Picture && !f.Picture->GetEmpty()) {
      if (forced) f.Picture->DrawImageRect(&g, at.x, at.y, f.ForcedSize.cx, f.ForcedSize.cy);
      else if (!hasCaption && f.Icon) Canvas->StretchDraw(Rect(at.x, at.y, at.x + iw, at.y + ih), f.Icon);
      else f.Picture->DrawImage(&g, at.x, at.y);
    } else if (f.ImageIndex != -1 && f.Images) {
      const TPoint listAt =
          hasCaption ? TPoint{N, O}
                     : TPoint{R.left + std::max((Wc - f.Images->GetWidth()) / 2, 0),
                              R.top + std::max((Hc - f.Images->GetHeight()) / 2, 0)};
      f.Images->Draw(Canvas, listAt.x, listAt.y, f.ImageIndex, f.ImageEnabled);
    }
  }

  // Arrow.
  if (f.DropDownButton) {
    Canvas->GetBrush()->SetStyle(bsClear);
    if (f.Active && f.DropDownSplit) {
      // The dividing line appears only while the button is active; an idle split button shows
      // nothing but its arrow.
      Canvas->GetPen()->SetColor(f.BorderColor);
      Canvas->MoveTo(A.left, A.top);
      if (f.DropDownPosition == dpBottom) Canvas->LineTo(A.right, A.top);
      else Canvas->LineTo(A.left, A.bottom);
    }
    TPoint p{A.left + (A.Width() - 5) / 2, 0};
    // With the arrow on the right and a caption present, the arrow is set against the caption's
    // bottom, so it lines up with the text. Otherwise it is centred in its strip: a height of 22
    // gives 10.
    p.y = (f.DropDownPosition == dpBottom || caption.empty()) ? A.top + (A.Height() - 3) / 2 + 1 : tb - 8;
    DrawDropDownArrow(Canvas, p, f.Enabled ? clBlack : kDisabledText, f.ArrowDown, clWhite);
  }
  return content;
}

// ---- the control's paint -----------------------------------------------------------------

void TSkyCustomGlowButton::PaintParentBackground(HRGN Region) {
  // Lets the parent draw what lies behind the button, limited to Region. The caller keeps
  // ownership of the region and deletes it, as selecting it for clipping makes a copy.
  TWinControl* parent = GetParent();
  if (!parent || !parent->HandleAllocated()) return;
  HDC dc = GetCanvas()->GetHandle();
  // The clipping and the shifted origin must not remain, or everything drawn afterwards would be
  // cut off or displaced; RestoreDC undoes both.
  const int saved = SaveDC(dc);
  SelectClipRgn(dc, Region);
  // The parent paints itself into this button's context, shifted so that
  // its client point under the button's origin lands at (0, 0).
  const TPoint origin = parent->ScreenToClient(ClientToScreen(TPoint{0, 0}));
  POINT old{};
  OffsetWindowOrgEx(dc, origin.x, origin.y, &old);
  SendMessage(parent->GetHandle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  SendMessage(parent->GetHandle(), WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
  RestoreDC(dc, saved);
}

void TSkyCustomGlowButton::Paint() {
  // PaintParentBackground and SetBounds below may cause the button to be painted again while this
  // call is still running. A nested call returns at once instead of recursing.
  if (FPainting) return;
  FPainting = true;
  // Clears the flag on every way out, including the early return without a parent and an
  // exception. A flag left set would stop the button from painting again.
  struct TPaintingGuard {
    bool& flag;
    ~TPaintingGuard() { flag = false; }
  } guard{FPainting};

  const TRect client = GetClientRect();
  // A button that fills its own background needs nothing from the parent. The parent is painted
  // first because the face is drawn on top of it.
  if (FTransparent && (FAppearance->GetTranspHover() || !FMouseEnter || FStaticButton)) {
    HRGN region = CreateRectRgn(client.left, client.top, client.right, client.bottom);
    PaintParentBackground(region);
    DeleteObject(region);
  }

  // The state and its colour set.
  if (!GetEnabled()) FState = absDisabled;
  else if (FState == absDisabled) FState = (FDownChecked && FGroupIndex != 0) ? absExclusive : absUp;
  if (FStyle == bsCheck && FDownChecked) FState = absDown;
  // A button kept down overrides the state found so far, including disabled, and FDown follows so
  // that the tests below agree.
  if (FKeepDown) {
    FState = absDown;
    FDown = true;
  }
  const TGlowButtonAppearance& a = *FAppearance;
  // A timer exists only while a glow is fading, so its presence tells whether colours are blended
  // or taken as they are.
  const bool fading = FTimer != nullptr;
  const bool disabledLook = (FState == absDisabled || !GetEnabled()) && FShowDisabled;
  struct TSet {
    TColor c, cTo, m, mTo, border;
    TGDIPGradient g, gm;
  };
  auto normal = TSet{a.GetColor(), a.GetColorTo(), a.GetColorMirror(), a.GetColorMirrorTo(), a.GetBorderColor(),
                     a.GetGradient(), a.GetGradientMirror()};
  auto hot = TSet{a.GetColorHot(), a.GetColorHotTo(), a.GetColorMirrorHot(), a.GetColorMirrorHotTo(),
                  a.GetBorderColorHot(), a.GetGradientHot(), a.GetGradientMirrorHot()};
  auto down = TSet{a.GetColorDown(), a.GetColorDownTo(), a.GetColorMirrorDown(), a.GetColorMirrorDownTo(),
                   a.GetBorderColorDown(), a.GetGradientDown(), a.GetGradientMirrorDown()};
  auto checked = TSet{a.GetColorChecked(), a.GetColorCheckedTo(), a.GetColorMirrorChecked(),
                      a.GetColorMirrorCheckedTo(), a.GetBorderColorChecked(), a.GetGradientChecked(),
                      a.GetGradientMirrorChecked()};
  auto disabled = TSet{a.GetColorDisabled(), a.GetColorDisabledTo(), a.GetColorMirrorDisabled(),
                       a.GetColorMirrorDisabledTo(), a.GetBorderColorDisabled(), a.GetGradientDisabled(),
                       a.GetGradientMirrorDisabled()};
  // step is the percentage of over in the result. Gradient kinds cannot be blended and stay those
  // of the chosen set; the border is mixed only on request.
  auto blendFace = [](TSet& target, const TSet& over, const TSet& under, int step, bool border) {
    target.c = MixColors(over.c, under.c, step);
    target.cTo = MixColors(over.cTo, under.cTo, step);
    target.m = MixColors(over.m, under.m, step);
    target.mTo = MixColors(over.mTo, under.mTo, step);
    if (border) target.border = MixColors(over.border, under.border, step);
  };
  TSet set = normal;
  bool active = false;
  const bool checkDown = FStyle == bsCheck && FState == absDown;
  // The order sets the priority: disabled, down, checked, hot, then normal. active is set for down
  // and hot only, which is what allows the split drawing of the arrow part.
  if (disabledLook) {
    set = disabled;
  } else if (FState == absDown && FStyle == bsButton) {
    set = down;
    active = true;
  } else if (FState == absExclusive || checkDown) {
    set = checked;
    if (fading && (FMouseInControl || (FStyle == bsButton && (FGroupIndex <= 0 || FState == absDown))))
      blendFace(set, checked, down, FStepPush, false);
    if (fading && checkDown && FMouseEnter) blendFace(set, checked, down, FStepPush, false);
  } else if (FHot) {
    set = hot;
    active = true;
  }
  // A mirror without a start colour takes that of the face, so the lower half has an end to fall
  // back on.
  if (set.m == clNone) set.m = set.c;
  if (fading) {
    if (!FDown && !FTransparent && FState != absExclusive && !checkDown) {
      // At FStepHover 30 the face is 30 percent hot and 70 percent normal; at 100 it is the hot
      // set itself.
      blendFace(set, hot, normal, FStepHover, true);
    } else if (checkDown && FDown) {
      // While the cursor is inside, a growing step leads from down to checked; after it has left,
      // from checked to down.
      if (FMouseEnter) blendFace(set, checked, down, FStepPush, false);
      else blendFace(set, down, checked, FStepPush, false);
    } else if (FDown && FState != absExclusive && !FKeepDown) {
      blendFace(set, down, hot, FStepPush, true);
    }
  }
  // This relies on the order of the TSKYStyle enumerators: a style placed before tsOffice2007Luna
  // keeps its normal border while a button of a row is pressed.
  if (FButtonPosition != bpStandalone && FMouseDown && FCompStyle < tsOffice2007Luna) set.border = a.GetBorderColor();
  // A running fade has just written blended colours over the set, so the disabled look is applied
  // once more.
  if (!GetEnabled() && FShowDisabled) set = disabled;
  if (FHasFocus && (FFocusType == ftHot || FFocusType == ftHotBorder) && !FDown) {
    set = hot;
    active = true;
  }

  // State colours go onto a copy, so the button's own font keeps its normal colour. The tests run
  // from hot through down to checked, and the last one that holds wins.
  auto font = std::make_unique<TFont>();
  font->Assign(GetFont());
  if (FHot) font->SetColor(a.GetTextColorHot());
  if (FState == absDown) font->SetColor(a.GetTextColorDown());
  if (checkDown) font->SetColor(a.GetTextColorChecked());
  if (a.GetSystemFont()) font->SetName(DefaultUIFontNameFor(HasGetLocaleInfoEx()));

  TGlowFace f;
  f.R = client;
  f.Color = set.c;
  f.ColorTo = set.cTo;
  f.ColorMirror = set.m;
  f.ColorMirrorTo = set.mTo;
  f.BorderColor = set.border;
  f.Gradient = set.g;
  f.GradientMirror = set.gm;
  f.Font = font.get();
  // Image list: hot, normal or disabled.
  if (GetEnabled() || !FDisabledImages) {
    // With no disabled list the usual images are drawn and ImageEnabled is false; a separate
    // disabled list already holds the right look, so its images are drawn as enabled.
    f.Images = (FHot && FHotImages) ? FHotImages : FImages;
    f.ImageEnabled = GetEnabled();
  } else {
    f.Images = FDisabledImages;
    f.ImageEnabled = true;
  }
  if (!f.Images) {
    f.Images = FInternalImages;
    f.ImageEnabled = true;
  }
  f.ImageIndex = FImageIndex;
  if (!GetEnabled() && !FIDisabledPicture->GetEmpty()) f.Picture = FIDisabledPicture.get();
  else if (FHot && !FIHotPicture->GetEmpty()) f.Picture = FIHotPicture.get();
  else f.Picture = FIPicture.get();
  if (FShowCaption) {
    f.Caption = GetCaption();
    f.WideCaption = FWideCaption;
  }
  f.DrawCaption = FDefaultCaptionDrawing;
  f.Layout = FLayout;
  f.DropDownButton = FDropDownButton;
  f.Active = active;
  f.Enabled = GetEnabled();
  f.FocusFrame = IsFocusBorderVisible();
  f.DropDownPosition = FDropDownPosition;
  f.Icon = FIcon.get();
  f.AntiAlias = FAntiAlias;
  f.DrawPicture = FDefaultPicDrawing;
  // 0 means the cursor is on neither part, 1 on the arrow and 2 on the main part; PaintBackground
  // shades the split halves by this number.
  f.DropDownHot = ((FMouseInControl || FMouseDown) && FDropDownButton) ? (FInButton ? 1 : 2) : 0;
  f.NoBackground = FTransparent && !FMouseEnter && !FHot && FState == absUp;
  f.MouseInside = FMouseEnter;
  f.Position = FButtonPosition;
  f.DropDownSplit = FDropDownSplit;
  f.DrawBorder = IsBorderVisible();
  f.OverlappedText = FOverlappedText;
  f.WordWrap = FWordWrap;
  f.Rounded = FRounded;
  f.ArrowDown = FDropDownDirection == ddDown;
  f.Spacing = FSpacing;
  f.Trimming = FTrimming;
  f.Notes = FNotes.get();
  f.NotesFont = FNotesFont.get();
  f.DownChecked = FDownChecked;
  f.DroppedDown = FDroppedDown;
  f.TranspHover = a.GetTranspHover() && FTransparent;
  f.OnGlass = FInternalIsOnGlassQAT;
  // One pixel by one stands for no bitmap, and the image code ignores that size unless
  // PrepareCustomBitmap has made it larger. The face holds a bare pointer, so the bitmap has to
  // live until the drawing is done.
  auto bitmap = std::make_unique<TBitmap>(1, 1);
  PrepareCustomBitmap(bitmap.get());
  f.Bitmap = bitmap.get();
  // The comparison relies on the order of the size states: those before bsLarge use 16 pixel
  // images. An image index then takes precedence over the picture, and bsGlyph drops the caption
  // before anything is measured.
  if (GetAutoSize() && FButtonSizeState < bsLarge) {
    f.ForcedSize = TSize{16, 16};
    if (FImageIndex >= 0) f.Picture = nullptr;
    if (FButtonSizeState == bsGlyph) {
      f.Caption.clear();
      f.WideCaption.clear();
    }
  }

  if (FDoAutoSize || (FFirstPaint && GetAutoSize())) {
    TGlowFace m = f;
    m.MeasureOnly = true;
    const TSize content = PaintGlowFace(this, GetCanvas(), m);
    if (GetAutoSize()) {
      // With spacing 2, content 60 by 18, horizontal margin 4 and vertical margin 1, w is 6 + 60 +
      // 8 + 2 = 76 and h, for an image beside the text, 4 + 18 + 2 = 24. The arrow adds the 14
      // pixels of its strip.
      int w = 3 * FSpacing + content.cx + 2 * FMarginHorz + 2;
      const bool vertical = FLayout == TGlowButtonLayout::blGlyphTop || FLayout == TGlowButtonLayout::blGlyphBottom || FLayout == TGlowButtonLayout::blGlyphTopAdjusted ||
                            FLayout == TGlowButtonLayout::blGlyphBottomAdjusted;
      int h = vertical ? 2 * FMarginVert + content.cy : 2 * FSpacing + content.cy + 2 * FMarginVert;
      if (FDropDownButton) {
        if (FDropDownPosition == dpBottom) h += 14;
        else w += 14;
      }
      if (FOnSetButtonSize) FOnSetButtonSize(this, w, h);
      // Bounds are set only when they differ, so a button that already fits is not resized at each
      // measuring.
      if (w != GetWidth() || h != GetHeight()) SetBounds(GetLeft(), GetTop(), w, h);
    }
    FFirstPaint = false;
  }
  // Read again because SetBounds may just have changed the size.
  f.R = GetClientRect();
  PaintGlowFace(this, GetCanvas(), f);
  DoAfterPaint();
  if (OnDrawButton)
    OnDrawButton(this, GetCanvas(), GetClientRect(), FState == absDown ? TGlowButtonState::gsDown : (FMouseEnter ? TGlowButtonState::gsHot : TGlowButtonState::gsNormal));
  if (!GetParent()) return;

  // The rounded border shows the parent through its corners.
  if (FRounded && (!FTransparent || FMouseEnter || FState == absDown || FHot) && FButtonPosition != bpMiddle) {
    // For a standalone button of 80 by 24 the corners are (0, 0), (0, 23), (79, 0) and (79, 23).
    // The first and last button of a row have only their two outer ones.
    const int W = client.Width(), H = client.Height();
    std::vector<TPoint> corners;
    if (FButtonPosition == bpStandalone || FButtonPosition == bpLeft) corners.insert(corners.end(), {{0, 0}, {0, H - 1}});
    if (FButtonPosition == bpStandalone || FButtonPosition == bpRight)
      corners.insert(corners.end(), {{W - 1, 0}, {W - 1, H - 1}});
    // Starts as an empty region to which single pixels are added; right and bottom edges do not
    // count, so c.x + 1 gives exactly one pixel.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    for (const TPoint& c : corners) {
      HRGN dot = CreateRectRgn(c.x, c.y, c.x + 1, c.y + 1);
      CombineRgn(region, region, dot, RGN_OR);
      DeleteObject(dot);
    }
    // Comes last because the face fills its corners squarely and would cover the parent's pixels
    // if they were painted earlier.
    PaintParentBackground(region);
    DeleteObject(region);
  }
}

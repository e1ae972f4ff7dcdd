// Frame lines, 3-D frames, bevels, borders, arrows and the button frames of
// every button style of the KLX graphics unit.
#include <algorithm>

#include "klx/core/KLXGraph.h"
#include "klx/core/KLXGraphInternal.h"
#include "klx/core/KLXProcs.h"
#include "klx/core/KLXThemes.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Graphics.h"

using namespace klx::detail;

namespace {

// GDI calls get a plain RGB value: system colours are resolved and the top byte is cleared.
COLORREF RGBOf(TColor c) { return static_cast<COLORREF>(ColorToRGB(c)) & 0xFFFFFF; }

// Lightness limit of the shades of a coloured 3-D frame.
constexpr int kMaxShadeLightness = 239;

TColor WithLightness(Integer hls, int lightness) {
  // The mask keeps hue and saturation and frees the middle byte. The limit also keeps the new
  // lightness inside that byte: 200 raised by a third is 266 and becomes 239.
  return KLXHLSToRGB((hls & 0xFF00FF) | (std::min(lightness, kMaxShadeLightness) << 8));
}

}  // namespace

// ---- frame lines ----

void KLXFillSolidRect(HDC DC, int X, int Y, int Width, int Height, TColor Color) {
  // A negative width or height extends to the left or upwards: X 10 with Width -3 covers 7 to 10.
  const TRect r{std::min(X, X + Width), std::min(Y, Y + Height), std::max(X, X + Width), std::max(Y, Y + Height)};
  const COLORREF old = SetBkColor(DC, RGBOf(Color));
  // With no text, ETO_OPAQUE just fills the rectangle with the background colour, so no brush has
  // to be created or selected. The previous background colour is put back afterwards.
  ExtTextOutW(DC, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
  SetBkColor(DC, old);
}

void KLXDrawFrameLines(HDC DC, int X, int Y, int Width, int Height, TColor ColorTL, TColor ColorBR, int Sides) {
  const bool right = Sides & KLXSideRight, bottom = Sides & KLXSideBottom;
  // The top and left lines stop one pixel short where a right or bottom line follows, so the
  // top-right and bottom-left corners belong to ColorBR. If that side is not drawn, the line runs
  // to the full length.
  if (Sides & KLXSideTop) KLXFillSolidRect(DC, X, Y, Width - (right ? 1 : 0), 1, ColorTL);
  if (Sides & KLXSideLeft) KLXFillSolidRect(DC, X, Y, 1, Height - (bottom ? 1 : 0), ColorTL);
  if (right) KLXFillSolidRect(DC, X + Width - 1, Y, 1, Height, ColorBR);
  if (bottom) KLXFillSolidRect(DC, X, Y + Height - 1, Width, 1, ColorBR);
}

void KLXDrawColorFrame3D(HDC DC, const TRect& Rect, bool Raised, bool Sunken, TColor BaseColor, bool SingleLine,
                         int Sides) {
  TColor light = ColorToRGB(clBtnHighlight), dark = ColorToRGB(cl3DDkShadow), face = ColorToRGB(clBtnFace),
         shadow = ColorToRGB(clBtnShadow);
  // The button face constant itself keeps the system's 3-D colours. Another base colour gets
  // shades of its own hue and saturation: lightness 120 gives 160 for the light, 60 for the dark
  // and 80 for the shadow.
  if (BaseColor != clBtnFace) {
    face = ColorToRGB(BaseColor);
    const Integer hls = KLXRGBToHLS(face);
    const int l = (hls >> 8) & 0xFF;
    // Lightness 0 cannot be scaled, as light, dark and shadow would all be black, so a black base
    // keeps the system shades around its own face.
    if (l != 0) {
      light = WithLightness(hls, l + l / 3);
      dark = WithLightness(hls, l - l / 2);
      shadow = WithLightness(hls, l - l / 3);
    }
  }
  // These are the colours when neither Raised nor Sunken is set: one visible line with a
  // face-coloured line inside. Sunken is tested first and wins if both are set.
  TColor outerTL = light, outerBR = shadow, innerTL = face, innerBR = face;
  if (Sunken)
    outerTL = shadow, outerBR = light, innerTL = dark, innerBR = face;
  else if (Raised)
    outerTL = light, outerBR = dark, innerTL = face, innerBR = shadow;
  TRect r = Rect;
  KLXDrawFrameLines(DC, r.left, r.top, r.Width(), r.Height(), outerTL, outerBR, Sides);
  if (SingleLine) return;
  // The inner frame moves in only on the sides that were drawn, so its lines still reach the edge
  // of the rectangle on an open side.
  if (Sides & KLXSideTop) ++r.top;
  if (Sides & KLXSideBottom) --r.bottom;
  if (Sides & KLXSideLeft) ++r.left;
  if (Sides & KLXSideRight) --r.right;
  KLXDrawFrameLines(DC, r.left, r.top, r.Width(), r.Height(), innerTL, innerBR, Sides);
}

// ---- bevels ----

bool KLXDrawBevel(TCanvas* Canvas, TRect& Rect, TKLXBevelStyle Style, TColor LightColor, TColor ShadowColor,
                  int Width) {
  using enum TKLXBevelStyle;
  // A true result means that a bevel was drawn and Rect now holds the area inside it. On false
  // Rect is unchanged, even for bvFlat, which does draw a frame.
  if (Canvas == nullptr || Width == 0 || Style == bvNone || Style == bvShadow) return false;
  TColor tl = LightColor, br = ShadowColor;
  if (Style == bvLowered || Style == bvFrameLowered)
    tl = ShadowColor, br = LightColor;
  else if (Style == bvNormal)
    tl = br = clBlack;
  TBrush* brush = Canvas->GetBrush();
  TPen* pen = Canvas->GetPen();
  switch (Style) {
    case bvFrameLowered:
    case bvFrameRaised:
      // Two sets of frames, shifted by one pixel against each other, make an etched line. The
      // top-left colour is drawn second in each round and so covers the other where they cross.
      for (int i = 0; i < Width; ++i) {
        brush->SetColor(br);
        Canvas->FrameRect(TRect{Rect.left + i + 1, Rect.top + i + 1, Rect.right, Rect.bottom});
        brush->SetColor(tl);
        Canvas->FrameRect(TRect{Rect.left, Rect.top, Rect.right - i - 1, Rect.bottom - i - 1});
      }
      // The shifted pair takes one pixel more than Width on each side: with Width 1 the two
      // colours lie on pixels 0 and 1, and the content begins at 2.
      Rect = TRect{Rect.left + Width + 1, Rect.top + Width + 1, Rect.right - Width - 1, Rect.bottom - Width - 1};
      return true;
    case bvSpace:
      return false;
    case bvFlat:
      brush->SetColor(ShadowColor);
      Canvas->FrameRect(Rect);
      return false;
    default:
      break;
  }
  // bvLowered, bvRaised, bvNormal.
  --Rect.bottom;
  // Rect's right and bottom are exclusive, so both are lowered to reach the last pixels. For
  // 0,0,10,10 the lines run along 0 and 9, and after the inflate and the two increments at the end
  // Rect is 1,1,9,9.
  if (Width == 1) {
    --Rect.right;
    pen->SetStyle(psSolid);
    pen->SetWidth(1);
    pen->SetColor(tl);
    Canvas->Polyline({{Rect.left, Rect.bottom}, {Rect.left, Rect.top}, {Rect.right, Rect.top}});
    pen->SetColor(br);
    // A polyline leaves out its last point, so the top-right pixel gets this colour while the
    // bottom-left one keeps the first.
    Canvas->Polyline({{Rect.right, Rect.top}, {Rect.right, Rect.bottom}, {Rect.left, Rect.bottom}});
    Rect = Inflate(Rect, -1, -1);
  } else {
    TRect inner{Rect.left + Width, Rect.top + Width, Rect.right - Width, Rect.bottom - Width};
    // Without a visible pen the polygons are pure fills, and the mitred corners come from their
    // slanted edges.
    pen->SetStyle(psClear);
    brush->SetStyle(bsSolid);
    brush->SetColor(br);
    Canvas->Polygon({{Rect.left, Rect.bottom + 1},
                     {inner.left, inner.bottom},
                     {inner.right, inner.bottom},
                     {inner.right, inner.top},
                     {Rect.right, Rect.top},
                     {Rect.right, Rect.bottom + 1}});
    --inner.right;
    brush->SetColor(tl);
    Canvas->Polygon({{Rect.left, Rect.bottom},
                     {inner.left, inner.bottom},
                     {inner.left, inner.top},
                     {inner.right, inner.top},
                     {Rect.right - 1, Rect.top},
                     {Rect.left, Rect.top}});
    // The clear pen must not stay on the canvas, or later lines would be invisible.
    pen->SetStyle(psSolid);
    Rect = Inflate(Rect, -Width, -Width);
    // This branch did not lower the right edge beforehand, so this balances the shared increment
    // below. With Width 2, 0,0,10,10 ends as 2,2,8,8.
    --Rect.right;
  }
  ++Rect.right;
  ++Rect.bottom;
  return true;
}

// The shadow lies along the right and bottom edges and starts Depth pixels in from the top and
// left. That leaves two square corners, which get CornerColor or keep the background. A null
// canvas also returns true, with Rect untouched.
bool KLXDrawShadowBevel(TCanvas* Canvas, TRect& Rect, TColor FrameColor, TColor ShadowColor, TColor CornerColor,
                        BYTE Depth, BYTE FrameCount, bool TransparentCorners) {
  if (Canvas == nullptr) return true;
  const int d = Depth;
  TBrush* brush = Canvas->GetBrush();
  brush->SetStyle(bsSolid);
  Canvas->GetPen()->SetStyle(psClear);
  brush->SetColor(ShadowColor);
  Canvas->FillRect(TRect{Rect.right - d, Rect.top + d, Rect.right, Rect.bottom});
  Canvas->FillRect(TRect{Rect.left + d, Rect.bottom - d, Rect.right, Rect.bottom});
  if (!TransparentCorners) {
    brush->SetColor(CornerColor);
    Canvas->FillRect(TRect{Rect.right - d, Rect.top, Rect.right, Rect.top + d});
    Canvas->FillRect(TRect{Rect.left, Rect.bottom - d, Rect.left + d, Rect.bottom});
  }
  // The shadow is taken off first, then one pixel per frame: 0,0,100,50 with Depth 4 and one frame
  // returns as 1,1,95,45.
  Rect = TRect{Rect.left, Rect.top, Rect.right - d, Rect.bottom - d};
  brush->SetColor(FrameColor);
  for (int i = 0; i < FrameCount; ++i) {
    Canvas->FrameRect(Rect);
    Rect = Inflate(Rect, -1, -1);
  }
  Canvas->GetPen()->SetStyle(psSolid);
  Canvas->GetPen()->SetWidth(1);
  return true;
}

// ---- borders ----

int KLXBorderStyleWidth(TKLXBorderStyle Style) {
  switch (Style) {
    case lsNone: return 0;
    case lsSingle: case lsSingleRaised: case lsSingleLowered: return 1;
    // The remaining styles are built of two nested one-pixel edges.
    default: return 2;
  }
}

bool KLXDrawBorderStyle(TCanvas* Canvas, TRect& Rect, TKLXBorderStyle Style, WORD Flags) {
  if (Canvas == nullptr) return true;
  return KLXDrawBorderStyleDC(Canvas->GetHandle(), Rect, Style, Flags);
}

// BF_ADJUST is added to the caller's flags, so DrawEdge shrinks Rect past the sides it draws. That
// lets a second edge nest inside the first and hands the interior back to the caller. lsNone
// leaves Rect as it is.
bool KLXDrawBorderStyleDC(HDC DC, TRect& Rect, TKLXBorderStyle Style, WORD Flags) {
  const UINT f = Flags | BF_ADJUST;
  const auto edge = [&](UINT kind, UINT flags) { DrawEdge(DC, &Rect, kind, flags); };
  switch (Style) {
    case lsNone:
      break;
    case lsSingle:
      edge(BDR_SUNKENOUTER, f | BF_SOFT | BF_LEFT | BF_TOP);
      edge(BDR_RAISEDOUTER, BF_RIGHT | BF_BOTTOM);
      break;
    case lsLowered: edge(EDGE_SUNKEN, f | BF_SOFT | BF_RECT); break;
    case lsRaised: edge(EDGE_RAISED, f | BF_SOFT | BF_RECT); break;
    case lsRaisedspb:
    case lsRaisedExt:
      edge(BDR_RAISEDOUTER, f | BF_SOFT | BF_RECT);
      edge(BDR_RAISEDINNER, BF_ADJUST | BF_RIGHT | BF_BOTTOM);
      // The inner edge moved only right and bottom, so left and top follow by hand and the content
      // lies two pixels in on each side.
      if (Style == lsRaisedExt) ++Rect.left, ++Rect.top;
      break;
    case lsLoweredspb:
      edge(BDR_SUNKENOUTER, f | BF_RECT);
      edge(BDR_SUNKENINNER, f | BF_LEFT | BF_TOP);
      break;
    case lsLoweredExt:
      edge(BDR_SUNKENOUTER, f | BF_RECT);
      edge(BDR_SUNKENINNER, BF_ADJUST | BF_LEFT | BF_TOP);
      // The mirror case: the inner edge moved left and top, so right and bottom are moved by hand.
      --Rect.right, --Rect.bottom;
      break;
    case lsFrameInset: edge(EDGE_ETCHED, f | BF_RECT); break;
    case lsFrameOffset:
      edge(BDR_RAISEDINNER, f | BF_RECT);
      edge(BDR_SUNKENOUTER, f | BF_RECT);
      break;
    case lsWindowBorder:
      edge(BDR_RAISEDOUTER, f | BF_RIGHT | BF_BOTTOM);
      ++Rect.left, ++Rect.top;
      edge(BDR_RAISEDINNER, f | BF_RECT);
      break;
    case lsSingleRaised: edge(BDR_RAISEDINNER, f | BF_RECT); break;
    case lsSingleLowered: edge(BDR_SUNKENOUTER, f | BF_RECT); break;
    case lsDoubleRaised:
      edge(BDR_RAISEDINNER, f | BF_RECT);
      edge(BDR_RAISEDINNER, f | BF_RECT);
      break;
    case lsDoubleLowered:
      edge(BDR_SUNKENOUTER, f | BF_RECT);
      edge(BDR_SUNKENOUTER, f | BF_RECT);
      break;
  }
  return true;
}

// Only bsSingle has a border: two pixels for an unthemed 3-D control, one for a flat or themed
// one.
int KLXCtlBorderWidth(bool Ctl3D, int BorderStyle, bool Themed) {
  if (BorderStyle != bsSingle) return 0;
  return !Ctl3D || Themed ? 1 : 2;
}

// ---- arrows ----

namespace {
constexpr int kMinArrowSize = 2;
constexpr int kMaxArrowSize = 15;

// LineTo leaves out its end point, which the end coordinates allow for. Size 4 gives rows of 7, 5,
// 3 and 1 pixels downwards, or 1, 3, 5 and 7 for the upward arrow.
void ArrowLines(TCanvas* Canvas, int X, int Y, bool Down, int Size) {
  if (Down) {
    for (int i = 0; i <= Size - 2; ++i) {
      Canvas->MoveTo(X + i, Y + i);
      Canvas->LineTo(X + 2 * Size - i - 1, Y + i);
    }
    // The tip is a single pixel: the line goes one row up, and that end point is not painted.
    Canvas->MoveTo(X + Size - 1, Y + Size - 1);
    Canvas->LineTo(X + Size - 1, Y + Size - 2);
  } else {
    const int c = X + Size / 2;
    for (int i = 0; i <= Size - 1; ++i) {
      Canvas->MoveTo(c - i, Y + i);
      Canvas->LineTo(c + i + 1, Y + i);
    }
  }
}
}  // namespace

void KLXDrawArrow(TCanvas* Canvas, int X, int Y, bool Enabled, bool Down, TColor Color, int Size) {
  // Sizes outside 2..15 draw nothing and leave the pen alone.
  if (Canvas == nullptr || Size < kMinArrowSize || Size > kMaxArrowSize) return;
  TPen* pen = Canvas->GetPen();
  pen->SetWidth(1);
  pen->SetStyle(psSolid);
  // A disabled arrow looks engraved: the light copy goes one pixel right and down first, and the
  // grey arrow then covers most of it. In the other order the light copy would cut into the grey
  // one.
  if (!Enabled) {
    pen->SetColor(clHighlightText);
    ArrowLines(Canvas, X + 1, Y + 1, Down, Size);
  }
  pen->SetColor(Enabled ? Color : clGrayText);
  ArrowLines(Canvas, X, Y, Down, Size);
}

namespace {
// The small arrow: lines of 7, 5, 3 and 1 pixels across its direction.
constexpr int kSmallArrowLong = 7;
constexpr int kSmallArrowShort = 4;

void SmallArrowLines(TCanvas* Canvas, int Direction, int x, int y) {
  for (int i = 0; i < kSmallArrowShort; ++i) {
    // Step 0 covers 0 to 6 of the seven pixels, step 1 covers 1 to 5, and step 3 only pixel 3.
    const int length = kSmallArrowLong - 2 * i;
    const int from = 3 - length / 2;  // centred on row (or column) 3 of the box
    switch (Direction) {
      case 0:  // left: the longest column on the right
        Canvas->MoveTo(x + 3 - i, y + from);
        Canvas->LineTo(x + 3 - i, y + from + length);
        break;
      case 2:  // right
        Canvas->MoveTo(x + i, y + from);
        Canvas->LineTo(x + i, y + from + length);
        break;
      case 1:  // up: the longest row at the bottom
        Canvas->MoveTo(x + from, y + 3 - i);
        Canvas->LineTo(x + from + length, y + 3 - i);
        break;
      default:  // down
        Canvas->MoveTo(x + from, y + i);
        Canvas->LineTo(x + from + length, y + i);
        break;
    }
  }
}
}  // namespace

void KLXDrawSmallArrow(TCanvas* Canvas, int Direction, const TRect& Rect, bool Enabled, TColor Color) {
  if (Canvas == nullptr) return;
  const bool horizontal = Direction == 0 || Direction == 2;
  const int w = horizontal ? kSmallArrowShort : kSmallArrowLong, h = horizontal ? kSmallArrowLong : kSmallArrowShort;
  // The limits are one pixel below the arrow's own size of 4 by 7, or 7 by 4; with less room
  // nothing is drawn.
  if (horizontal ? (Rect.Width() < 3 || Rect.Height() < 6) : (Rect.Width() < 6 || Rect.Height() < 3)) return;
  TRect box;
  KLXCenterRect(w, Rect.Width(), h, Rect.Height(), box);
  // The centred box is relative to an origin of 0,0, so the rectangle's own position is added
  // here.
  const int x = Rect.left + box.left, y = Rect.top + box.top;
  TPen* pen = Canvas->GetPen();
  const TColor old = pen->GetColor();
  if (Enabled) {
    pen->SetColor(Color);
    SmallArrowLines(Canvas, Direction, x, y);
  } else {
    pen->SetColor(clBtnHighlight);
    SmallArrowLines(Canvas, Direction, x + 1, y + 1);
    pen->SetColor(clBtnShadow);
    SmallArrowLines(Canvas, Direction, x, y);
  }
  // Only the pen's colour is changed and restored; its width and style are used as the caller left
  // them.
  pen->SetColor(old);
}

// ---- button frames ----

namespace {

using enum TKLXButtonState;

// A set option counts as pressed here, and so does a button that is both down and disabled.
bool IsPressedState(TKLXButtonState s) { return s == bsOptionSet || s == bsDown || s == bsDropDownOpen || s == bsDisabledDown; }
bool IsDisabledState(TKLXButtonState s) { return s == bsDisabledUp || s == bsDisabledDown; }
bool IsExplorer(TKLXUserButtonStyle s) { return s == ubsExplorer || s == ubsExplorerColored; }

constexpr TColor kMidGray = 0x808080;
// The Office look.
constexpr TColor kOfficeFrame = 0xC66931;
// Blue is in the high byte and red in the low one: 0xF7DFD6 is red 0xD6, green 0xDF and blue 0xF7,
// a pale blue.
constexpr TColor kOfficePressed = 0xF7DFD6;
constexpr TColor kOfficeHotSet = 0xE0A88D;
constexpr TColor kOfficeHot = 0xEFD3C6;
// The content of a frame lies this far inside it.
constexpr int kFrameContentInset = 3;

// The text colour is set to black for the call so that the dotted pattern does not depend on what
// was drawn before, and is then put back. The rectangle is XORed, so drawing it twice at one place
// removes it.
void FocusRect(TCanvas* Canvas, const TRect& R) {
  Canvas->GetBrush()->SetStyle(bsSolid);
  HDC dc = Canvas->GetHandle();
  const COLORREF old = SetTextColor(dc, RGB(0, 0, 0));
  Canvas->DrawFocusRect(R);
  SetTextColor(dc, old);
}

// The themed detail of a button frame.
void DrawThemedFrame(TCanvas* Canvas, TKLXThemeMode ThemeMode, WORD Flags, bool hot, TKLXButtonState State,
                     TKLXUserButtonStyle Style, TRect& R) {
  TKLXThemeServices* themes = GetThemeServices();
  HDC dc = Canvas->GetHandle();
  switch (Style) {
    case ubsWin31: case ubsWin40: case ubsDelphi: case ubsIntegrated: case ubsWin40Ext: {
      // The push button is drawn one pixel beyond the rectangle on each side. With the inset of 3
      // at the end, the content therefore lies 2 inside the original area: 0 to 100 becomes 2 to
      // 98.
      R = Inflate(R, 1, 1);
      // The later tests override the earlier ones: disabled wins over pressed, and pressed over
      // default and hot. bsDisabledDown passes both last tests and is shown disabled.
      TThemedButton d = tbPushButtonNormal;
      if (hot) d = tbPushButtonHot;
      if (!hot && (Flags & KLXBtnDefault)) d = tbPushButtonDefaulted;
      if (IsPressedState(State)) d = tbPushButtonPressed;
      if (IsDisabledState(State)) d = tbPushButtonDisabled;
      themes->DrawElement(ThemeMode, dc, d, R);
      break;
    }
    case ubsCombo: {
      TThemedComboBox d = tcDropDownButtonNormal;
      if (hot) d = tcDropDownButtonHot;
      if (IsPressedState(State)) d = tcDropDownButtonPressed;
      if (IsDisabledState(State)) d = tcDropDownButtonDisabled;
      themes->DrawElement(ThemeMode, dc, d, R);
      break;
    }
    default: {
      int base = ttbButtonNormal;
      if (Flags & KLXBtnSplit) base = (Flags & KLXBtnDropDownPart) ? ttbSplitButtonDropDownNormal : ttbSplitButtonNormal;
      // Normal, hot, pressed, disabled, checked, checked and hot.
      int offset = 0;
      // The offset is added to the normal element, so the six states of each toolbar part must
      // follow one another in this order. Here too the later tests win: bsDisabledDown is set to 2
      // and then to 3.
      if (hot) offset = State == bsOptionSet ? 5 : 1;
      if (!hot && State == bsOptionSet) offset = 4;
      if (State == bsDown || State == bsDropDownOpen || State == bsDisabledDown) offset = 2;
      if (IsDisabledState(State)) offset = 3;
      themes->DrawElement(ThemeMode, dc, static_cast<TThemedToolBar>(base + offset), R);
      break;
    }
  }
  R = Inflate(R, -kFrameContentInset, -kFrameContentInset);
  if (Flags & KLXBtnFocused) FocusRect(Canvas, R);
}

}  // namespace

// Leaves the content area in Rect. The themed and classic paths return true, the Office path
// false. A themed request falls through to the other two when the theme services report no theme
// for this mode.
bool KLXDrawButtonFrame(TCanvas* Canvas, bool Hot, TKLXThemeMode ThemeMode, TColor Color, WORD Flags,
                        TKLXButtonState State, TKLXUserButtonStyle Style, TRect& Rect) {
  const bool hot = Hot || (Flags & KLXBtnHot);
  if ((Flags & KLXBtnThemed) && GetThemeServices()->UseTheme(ThemeMode) != ttmNone) {
    TRect r = Rect;
    DrawThemedFrame(Canvas, ThemeMode, Flags, hot, State, Style, r);
    Rect = r;
    return true;
  }
  if (Style != ubsOffice && Style != ubsOfficeTransp)
    return KLXDrawStdButtonFrame(Canvas, Hot, Rect, Color, Flags, State, Style);
  TRect r = Rect;
  TColor fill = Color;
  if (IsPressedState(State)) fill = kOfficePressed;
  // Hot is tested last and replaces the pressed fill; a hot set option has a darker tone of its
  // own.
  if (hot) fill = State == bsOptionSet ? kOfficeHotSet : kOfficeHot;
  TPen* pen = Canvas->GetPen();
  TBrush* brush = Canvas->GetBrush();
  // A changed fill means a state to show, which gets the coloured outline. Otherwise ubsOffice
  // paints a plain rectangle in its own colour, and ubsOfficeTransp leaves the background as it
  // is.
  if (fill != Color) {
    pen->SetColor(kOfficeFrame);
    brush->SetColor(fill);
    Canvas->Rectangle(r);
  } else if (Style == ubsOffice) {
    pen->SetColor(Color);
    brush->SetColor(Color);
    Canvas->Rectangle(r);
  }
  r = Inflate(r, -kFrameContentInset, -kFrameContentInset);
  if (Flags & KLXBtnFocused) FocusRect(Canvas, r);
  // The shift comes after the focus rectangle, so the content moves when pressed but the focus
  // mark does not: 0,0,40,20 gives 3,3,37,17, or 4,4,38,18 when pressed.
  if (IsPressedState(State)) r = Offset(r, 1, 1);
  Rect = r;
  return false;
}

namespace {

// The frame kinds of the classic styles.
enum TFrameKind { fkNone = 0, fkWin31 = 1, fkBorder = 2, fkWin40 = 3, fkFlat = 4, fkDelphi = 5, fkIntegrated = 10,
                  fkWin40Ext = 14 };

// The first match wins, so the styles named before the flat test keep their own kind whatever that
// test says. A style matched nowhere gets fkNone: a face and a focus mark, but no edges.
TFrameKind FrameKind(TKLXUserButtonStyle Style, WORD Flags) {
  if (Style == ubsDelphi) return fkDelphi;
  if (Style == ubsWin40) return (Flags & KLXBtnBorderLook) ? fkBorder : fkWin40;
  if (KLXIsFlatButtonStyle(Style)) return fkFlat;
  if (Style == ubsIntegrated || Style == ubsCombo) return fkIntegrated;
  if (Style == ubsWin31) return fkWin31;
  if (Style == ubsWin40Ext) return fkWin40Ext;
  return fkNone;
}

// Painting the four corner pixels in the face colour makes the frame look rounded.
void CornerPixels(TCanvas* Canvas, const TRect& R) {
  const TColor face = ColorToRGB(clBtnFace);
  Canvas->SetPixel(R.left, R.top, face);
  Canvas->SetPixel(R.right - 1, R.top, face);
  Canvas->SetPixel(R.left, R.bottom - 1, face);
  Canvas->SetPixel(R.right - 1, R.bottom - 1, face);
}

// An outline rectangle in one pen colour.
void Outline(TCanvas* Canvas, const TRect& R, TColor PenColor) {
  // The clear brush keeps the interior. Pen and brush stay changed afterwards: callers then set
  // only a pen colour for further lines, and a fill has to make the brush solid again.
  Canvas->GetPen()->SetStyle(psSolid);
  Canvas->GetPen()->SetColor(PenColor);
  Canvas->GetBrush()->SetStyle(bsClear);
  Canvas->Rectangle(R);
}

void Line(TCanvas* Canvas, std::initializer_list<TPoint> Points) {
  // The list must hold at least one point. The last point is not painted, as LineTo stops before
  // it.
  auto it = Points.begin();
  Canvas->MoveTo(it->x, it->y);
  for (++it; it != Points.end(); ++it) Canvas->LineTo(it->x, it->y);
}

}  // namespace

// Works from the outside in: face, default or focus outline, the edges of the frame kind, focus
// mark. The edges shrink Rect by differing amounts, so the content area is computed from a
// separate copy and stored in Rect at the end.
bool KLXDrawStdButtonFrame(TCanvas* Canvas, bool Hot, TRect& Rect, TColor Color, WORD Flags, TKLXButtonState State,
                           TKLXUserButtonStyle Style) {
  const TFrameKind kind = FrameKind(Style, Flags);
  TBrush* brush = Canvas->GetBrush();
  TPen* pen = Canvas->GetPen();
  const auto fillFace = [&] {
    brush->SetStyle(bsSolid);
    brush->SetColor(Color);
    Canvas->FillRect(Rect);
  };
  // The face, and whether the button looks pressed.
  bool pressed = false;
  if (State == bsOptionSet) {
    pressed = true;
    // Explorer styles have no face of their own, so what lies behind them stays visible.
    if (!IsExplorer(Style)) {
      TKLXApplication* app = KLXApplication();
      // A set option is filled with the application's pattern for this colour. A hot flat button,
      // or a program without the application object, gets the plain face instead.
      if ((kind == fkFlat && Hot) || app == nullptr) {
        fillFace();
      } else {
        brush->SetBitmap(app->GetBrushBitmap(Color));
        Canvas->FillRect(Rect);
        // Detached again so that later fills with this brush are not patterned.
        brush->SetBitmap(nullptr);
      }
    }
  } else {
    pressed = State == bsDown || State == bsDropDownOpen || State == bsDisabledDown;
    if (!IsExplorer(Style)) fillFace();
  }
  HDC dc = Canvas->GetHandle();
  // The default or focused frame around it all.
  if (!pressed && (Flags & (KLXBtnFocused | KLXBtnDefault))) {
    pen->SetWidth(1);
    Outline(Canvas, Rect, clWindowFrame);
    if (Style == ubsWin31 && (Flags & KLXBtnRounded)) {
      CornerPixels(Canvas, Rect);
      // The corners are already cut on the outer outline; the flag is cleared so that the Win31
      // edges inside it keep theirs.
      Flags &= ~KLXBtnRounded;
    }
    Rect = Inflate(Rect, -1, -1);
  }
  // Taken after the outline's inset and before the edges move Rect, so the content position does
  // not depend on how many edges are drawn.
  TRect inner = Rect;
  dc = Canvas->GetHandle();
  switch (kind) {
    case fkWin31: {
      TRect r = Rect;
      DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_SOFT | BF_LEFT | BF_TOP);
      r = Rect;
      DrawEdge(dc, &r, BDR_RAISEDOUTER, BF_RIGHT | BF_BOTTOM);
      if (Flags & KLXBtnRounded) CornerPixels(Canvas, Rect);
      Rect = Inflate(Rect, -1, -1);
      if (pressed) {
        TRect p = Rect;
        DrawEdge(dc, &p, BDR_SUNKENINNER, BF_LEFT | BF_TOP);
      } else {
        // Each call draws one raised line and moves Rect in, so the second nests inside the first.
        DrawEdge(dc, &Rect, BDR_RAISEDINNER, BF_ADJUST | BF_RECT);
        DrawEdge(dc, &Rect, BDR_RAISEDINNER, BF_ADJUST | BF_RECT);
      }
      // This kind's content lies one pixel deeper, 4 instead of 3.
      inner = Inflate(inner, -1, -1);
      break;
    }
    case fkBorder:
      if (!pressed)
        KLXDrawBorderStyleDC(dc, Rect, lsRaisedspb, BF_RECT);
      else if (Flags & KLXBtnSunkenEdge)
        DrawEdge(dc, &Rect, EDGE_SUNKEN, BF_RECT);
      else
        KLXDrawBorderStyleDC(dc, Rect, lsLowered, BF_RECT);
      break;
    case fkWin40:
      if (pressed) {
        Outline(Canvas, Rect, clBlack);
        Outline(Canvas, Inflate(Rect, -1, -1), kMidGray);
        pen->SetColor(clBlack);
      } else if (Flags & KLXBtnFocused) {
        DrawEdge(dc, &Rect, BDR_RAISEDOUTER, BF_SOFT | BF_ADJUST | BF_RECT);
        DrawEdge(dc, &Rect, BDR_RAISEDINNER, BF_ADJUST | BF_RIGHT | BF_BOTTOM);
      } else {
        KLXDrawBorderStyleDC(dc, Rect, lsRaisedspb, BF_RECT);
      }
      break;
    case fkFlat:
      // These two styles get an outline in the canvas's current pen and brush, and the edge below
      // is then drawn just inside it.
      if ((Style == ubsDelphiFlat || Style == ubsNavigator) && (pressed || Hot)) {
        Canvas->Rectangle(Rect);
        Rect = Inflate(Rect, -1, -1);
      }
      dc = Canvas->GetHandle();
      // A flat button shows an edge only when pressed or hot; at rest its face is filled again,
      // except for the Explorer styles.
      if (pressed)
        DrawEdge(dc, &Rect, BDR_SUNKENOUTER, BF_ADJUST | BF_RECT);
      else if (Hot)
        DrawEdge(dc, &Rect, BDR_RAISEDINNER, BF_ADJUST | BF_RECT);
      else if (!IsExplorer(Style))
        fillFace();
      break;
    case fkDelphi:
      Outline(Canvas, Rect, clBlack);
      if (pressed) {
        pen->SetColor(kMidGray);
        Line(Canvas, {{Rect.left + 1, Rect.top + 1}, {Rect.right - 1, Rect.top + 1}});
        Line(Canvas, {{Rect.left + 1, Rect.top + 1}, {Rect.left + 1, Rect.bottom - 1}});
      } else {
        TRect r = Inflate(Rect, -1, -1);
        DrawEdge(Canvas->GetHandle(), &r, BDR_RAISEDINNER, BF_ADJUST | BF_RECT);
      }
      break;
    case fkIntegrated:
      if (pressed) {
        Outline(Canvas, Rect, kMidGray);
      } else {
        Outline(Canvas, Rect, clBlack);
        // The face colour covers the top and left of the black outline, leaving black at right and
        // bottom. The white outline one pixel inside is overdrawn in grey the same way, so the
        // order of these calls makes the raised look.
        pen->SetColor(clBtnFace);
        Line(Canvas, {{Rect.right - 2, Rect.top}, {Rect.left, Rect.top}, {Rect.left, Rect.bottom - 1}});
        Outline(Canvas, TRect{Rect.left + 1, Rect.top + 1, Rect.right - 1, Rect.bottom - 1}, clWhite);
        pen->SetColor(kMidGray);
        Line(Canvas, {{Rect.right - 2, Rect.top + 1}, {Rect.right - 2, Rect.bottom - 2}, {Rect.left, Rect.bottom - 2}});
      }
      break;
    case fkWin40Ext:
      if (pressed)
        DrawEdge(dc, &Rect, EDGE_SUNKEN, BF_RECT);
      else if (Hot)
        KLXDrawBorderStyleDC(dc, Rect, lsRaisedspb, BF_RECT);
      else
        DrawEdge(dc, &Rect, BDR_RAISEDINNER, BF_ADJUST | BF_RECT);
      break;
    case fkNone:
      break;
  }
  if (Flags & KLXBtnFocused) {
    // Rect is only a scratch value here and is overwritten below. The focus mark sits 3 pixels in,
    // or 4 when pressed.
    Rect = Inflate(inner, pressed ? -4 : -3, pressed ? -4 : -3);
    FocusRect(Canvas, Rect);
  }
  inner = Inflate(inner, -kFrameContentInset, -kFrameContentInset);
  // Pressed content moves one pixel right and down: without an outline, 0,0,80,25 gives 3,3,77,22,
  // or 4,4,78,23 when pressed.
  if (pressed) inner = Offset(inner, 1, 1);
  Rect = inner;
  return true;
}

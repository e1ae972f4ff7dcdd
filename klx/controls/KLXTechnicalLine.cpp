// The technical line.
#include "klx/controls/KLXTechnicalLine.h"

#include <vector>

#include "klx/controls/KLXBevel.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Graphics.h"

// Paints a line with optional end signs and shadow, and can limit left clicks to the painted
// shape. Setters store a value and ask for a repaint. Paint then passes the area left inside the
// bevel to DrawLine, which works out the geometry for the line type and has DrawSign and
// DrawFigure add the signs. With ShapeOnly set, Paint repeats the same drawing into GDI paths and
// builds a region from them, which Dispatch later tests clicks against. The name lists here must
// keep the order of their enumerations.
ORV_ENUM_TYPEINFO(TKLXTechnicalLineTypes, u"lsStraightLeftToRight", u"lsStraightTopToBottom",
                  u"lsTopLeftToBottomRight", u"lsBottomLeftToTopRight", u"lsTopLeftEdge", u"lsBottomLeftEdge",
                  u"lsTopRightEdge", u"lsBottomRightEdge", u"lsTopLeftCurve", u"lsBottomLeftCurve",
                  u"lsTopRightCurve", u"lsBottomRightCurve")
ORV_ENUM_TYPEINFO(TKLXLineEndings, u"leNothing", u"leOpenArrowUp", u"leOpenArrowDown", u"leOpenArrowRight",
                  u"leOpenArrowLeft", u"leClosedArrowUp", u"leClosedArrowDown", u"leClosedArrowLeft",
                  u"leClosedArrowRight", u"leDiamond", u"leCircle", u"leRectangle", u"leRoundRect",
                  u"leParallelogramm", u"leComb", u"leHalfCircleLeft", u"leHalfCircleRight", u"leHalfCircleUp",
                  u"leHalfCircleDown")
ORV_ENUM_TYPEINFO(TKLXSignPlaces, u"spEnd", u"spStart", u"spBoth", u"spNoWhere")

ORV_COMPONENT_IMPL_PUBLISHED(TKLXTechnicalLine, TKLXGraphicControl) {
  using C = TKLXTechnicalLine;
  // The defaults of the line's own fields repeat the member initialisers and must change together
  // with them, or form data would leave out a value that the constructor does not set. LineType
  // comes before Arrowed, so values applied in this order do not turn the signs while LineType is
  // being set.
  p.Enum("LineType", &C::GetLineType, &C::SetLineType, lsStraightLeftToRight)
      .Enum("LineEndingsign", &C::GetLineEndingsign, &C::SetLineEndingsign, leClosedArrowRight)
      .Enum("LineStartSign", &C::GetLineStartSign, &C::SetLineStartSign, leNothing)
      .Object("LineSettings", &C::GetLineSettings, &C::SetLineSettings)
      .Bool("Arrowed", &C::GetArrowed, &C::SetArrowed, false)
      .Int("ShadowDepth", &C::GetShadowDepth, &C::SetShadowDepth, 6)
      .Int("SignSize", &C::GetSignSize, &C::SetSignSize, 40)
      .Enum("SignPlaces", &C::GetSignPlaces, &C::SetSignPlaces, spEnd)
      .Int("ShadowColor", &C::GetShadowColor, &C::SetShadowColor, clBtnShadow, TypeInfoColor())
      .Int("FillColor", &C::GetFillColor, &C::SetFillColor, clNone, TypeInfoColor())
      .Bool("ShapeOnly", &C::GetShapeOnly, &C::SetShapeOnly, false)
      .Bool("ShadowVisible", &C::GetShadowVisible, &C::SetShadowVisible, false)
      .Object("Bevel", &C::GetBevel, &C::SetBevel)
      .Bool("Transparent", &C::GetTransparent, &C::SetTransparent, true);
}
// Form data creates it by its class name.
ORV_UNIT(TKLXTechnicalLineClass, UnitLevel::KlxControls, 5, [] { RegisterClass(TKLXTechnicalLine::StaticClass()); },
         [] { UnRegisterClass(TKLXTechnicalLine::StaticClass()); });

namespace {
// The values index the tables in Turned, so their order and the tables' order belong together.
enum TDirection { dirUp, dirDown, dirRight, dirLeft };

// Swaps an arrow for the one of the same family that points to `dir`; other signs come back
// unchanged. The range tests rely on each arrow family being contiguous in TKLXLineEndings. The
// closed family lists left before right there, so the table, not arithmetic, puts it into
// TDirection order: leClosedArrowRight with dirUp gives closed[0], leClosedArrowUp.
TKLXLineEndings Turned(TKLXLineEndings sign, TDirection dir) {
  static constexpr TKLXLineEndings open[] = {leOpenArrowUp, leOpenArrowDown, leOpenArrowRight, leOpenArrowLeft};
  static constexpr TKLXLineEndings closed[] = {leClosedArrowUp, leClosedArrowDown, leClosedArrowRight,
                                               leClosedArrowLeft};
  if (sign >= leOpenArrowUp && sign <= leOpenArrowLeft) return open[dir];
  if (sign >= leClosedArrowUp && sign <= leClosedArrowRight) return closed[dir];
  return sign;
}

// The direction that points out of the line at its start, opposite to the way the line leaves.
// lsTopLeftEdge starts at the bottom left and runs up, so its start arrow points down. The default
// covers the types that leave their start towards the right.
TDirection StartDirection(TKLXTechnicalLineTypes t) {
  switch (t) {
    case lsStraightTopToBottom:
    case lsBottomRightEdge:
    case lsBottomRightCurve: return dirUp;
    case lsTopLeftEdge:
    case lsTopLeftCurve: return dirDown;
    case lsBottomLeftEdge:
    case lsBottomLeftCurve: return dirRight;
    default: return dirLeft;
  }
}

// The direction in which the line arrives at its end: lsTopRightEdge goes right, then down, so its
// end arrow points down. The default covers the types that arrive going right.
TDirection EndDirection(TKLXTechnicalLineTypes t) {
  switch (t) {
    case lsStraightTopToBottom:
    case lsTopRightEdge:
    case lsTopRightCurve: return dirDown;
    case lsBottomLeftEdge:
    case lsBottomLeftCurve: return dirUp;
    case lsBottomRightEdge:
    case lsBottomRightCurve: return dirLeft;
    default: return dirRight;
  }
}

TRect Offset(const TRect& r, int dx, int dy) { return TRect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }
}  // namespace

TKLXTechnicalLine::TKLXTechnicalLine(TComponent* AOwner)
    : TKLXGraphicControl(AOwner), FLineSettings(std::make_unique<TPen>()) {
  SetBounds(GetLeft(), GetTop(), 130, 45);
  // Edits made directly on the pen bypass the setters, so the pen itself has to report them.
  FLineSettings->OnChange = [this](TObject* sender) { ObjectChange(sender); };
}

TKLXTechnicalLine::~TKLXTechnicalLine() {
  ReleaseShape();
  // The handler captures `this`, and the pen outlives this body, so it is cut off first.
  FLineSettings->OnChange = nullptr;
}

// Resetting to null allows repeated calls and lets Dispatch see that there is no region. A handle
// obtained from GetShapeRegion is no longer valid after this.
void TKLXTechnicalLine::ReleaseShape() {
  if (drawnShape != nullptr) DeleteObject(drawnShape);
  drawnShape = nullptr;
}

// ---- setters ----

void TKLXTechnicalLine::SetLineType(TKLXTechnicalLineTypes Value) {
  if (Value == FTechnicalLineType) return;
  FTechnicalLineType = Value;
  // Writes the sign fields directly, so that one repaint at the end covers all changes. Going from
  // a straight line to lsTopRightEdge turns an end sign leClosedArrowRight into leClosedArrowDown.
  if (FArrowed) {
    FLineStartSign = Turned(FLineStartSign, StartDirection(Value));
    FLineEndingsign = Turned(FLineEndingsign, EndDirection(Value));
  }
  Invalidate();
}

void TKLXTechnicalLine::SetLineEndingsign(TKLXLineEndings Value) {
  if (Value == FLineEndingsign) return;
  FLineEndingsign = Value;
  // The sign is stored even if this end shows none at the moment; SetSignPlaces repaints when it
  // becomes visible.
  if (FSignPlaces == spEnd || FSignPlaces == spBoth) Invalidate();
}

void TKLXTechnicalLine::SetLineStartSign(TKLXLineEndings Value) {
  if (Value == FLineStartSign) return;
  FLineStartSign = Value;
  if (FSignPlaces == spStart || FSignPlaces == spBoth) Invalidate();
}

void TKLXTechnicalLine::SetArrowed(bool Value) {
  if (Value == FArrowed) return;
  FArrowed = Value;
  Invalidate();
}

void TKLXTechnicalLine::SetShadowDepth(int Value) {
  if (Value == FShadowDepth) return;
  FShadowDepth = Value;
  Invalidate();
}

void TKLXTechnicalLine::SetSignSize(int Value) {
  if (Value == FSignSize) return;
  FSignSize = Value;
  Invalidate();
}

void TKLXTechnicalLine::SetSignPlaces(TKLXSignPlaces Value) {
  if (Value == FSignPlaces) return;
  FSignPlaces = Value;
  Invalidate();
}

void TKLXTechnicalLine::SetShadowColor(TColor Value) {
  if (Value == FShadowColor) return;
  FShadowColor = Value;
  Invalidate();
}

void TKLXTechnicalLine::SetFillColor(TColor Value) {
  if (Value == FFillColor) return;
  FFillColor = Value;
  Invalidate();
}

void TKLXTechnicalLine::SetShadowVisible(bool Value) {
  if (Value == FShadowVisible) return;
  FShadowVisible = Value;
  Invalidate();
}

// ---- painting ----

void TKLXTechnicalLine::Paint() {
  if (!GetTransparent()) FillBackground();
  TRect R = GetClientRect();
  TKLXBevel* bevel = GetBevel();
  // PaintBevel returns the rectangle that remains for the line; with no bevel extent the whole
  // client area is used.
  if (bevel->GetBevelExtend() != 0)
    R = bevel->PaintBevel(GetCanvas(), R, bevel->GetBorderColor() == GetColor() || GetTransparent());
  DrawLine(R);
  if (!FShapeOnlyMouse) return;

  HDC dc = GetCanvas()->GetHandle();
  ReleaseShape();
  // Between BeginPath and EndPath GDI records the drawing calls instead of painting them, so this
  // DrawLine leaves the screen unchanged. The first pass yields the areas enclosed by the figures.
  BeginPath(dc);
  DrawLine(R);
  EndPath(dc);
  HRGN figures = PathToRegion(dc);
  // Recorded a second time because PathToRegion discards the path it converts. This pass becomes
  // the strokes themselves, so that thin lines can be hit too.
  BeginPath(dc);
  DrawLine(R);
  EndPath(dc);
  // Widened by the line's own pen.
  HGDIOBJ oldPen = SelectObject(dc, FLineSettings->GetHandle());
  // WidenPath takes its width from the pen selected in the device context, hence the selection
  // before it and the restore after it.
  WidenPath(dc);
  SelectObject(dc, oldPen);
  HRGN outline = PathToRegion(dc);
  // CombineRgn needs an existing region as its destination, so an empty one is created first. The
  // control owns it until ReleaseShape.
  drawnShape = CreateRectRgn(0, 0, 0, 0);
  CombineRgn(drawnShape, figures, outline, RGN_OR);
  if (figures != nullptr) DeleteObject(figures);
  if (outline != nullptr) DeleteObject(outline);
  // From the device into the parent's client coordinates.
  POINT origin{0, 0};
  // Path regions are in device units, and `origin` becomes the device position of the control's
  // own (0, 0). With Left 20 and origin.x 5, a point 3 pixels into the control lies at device x 8
  // and moves to 8 + 20 - 5 = 23, which is Left + 3.
  LPtoDP(dc, &origin, 1);
  OffsetRgn(drawnShape, GetLeft() - origin.x, GetTop() - origin.y);
}

void TKLXTechnicalLine::DrawLine(const TRect& R) {
  TCanvas* canvas = GetCanvas();
  const int hp = FLineSettings->GetWidth() / 2;
  // Inset by half the pen width plus one pixel, so that a thick stroke stays inside R. At the
  // initial size of 130 x 45 with a 1 pixel pen and no bevel, A is (1, 1, 129, 44), so W is 128
  // and H is 43.
  const TRect A{R.left + hp + 1, R.top + hp + 1, R.right - hp - 1, R.bottom - hp - 1};
  const int W = A.right - A.left, H = A.bottom - A.top;
  // Zero without a shadow, so the same formulas serve both cases.
  const int d = FShadowVisible ? FShadowDepth : 0;
  // `s` is the sign alone and `w` the sign with its shadow; `S` and `D` are their halves. Size 40
  // with shadow depth 6 gives s 40, S 20, w 46 and D 23.
  const int s = FSignSize, S = s / 2, w = s + d, D = w / 2;
  // `e` lifts a straight line to the middle of its sign, which sits in the upper left part of its
  // box. With the numbers above, the box starts at H2 - 23 and the sign's middle is 20 further
  // down, at H2 - 3, which is H2 - e.
  const int W2 = W / 2, H2 = H / 2, e = d / 2;
  const int ox = A.left, oy = A.top;

  TPen shadowPen;
  // Copies the line pen's settings, so the shadow differs only in colour.
  shadowPen.Assign(FLineSettings.get());
  shadowPen.SetColor(FShadowColor);
  canvas->GetBrush()->SetStyle(bsClear);

  // Takes points relative to A. The shadow is drawn first, so the segment lies on top of its own
  // shadow.
  const auto seg = [&](TPoint a, TPoint b) {
    if (FShadowVisible) {
      canvas->SetPen(&shadowPen);
      canvas->MoveTo(ox + a.x + FShadowDepth, oy + a.y + FShadowDepth);
      canvas->LineTo(ox + b.x + FShadowDepth, oy + b.y + FShadowDepth);
    }
    canvas->SetPen(FLineSettings.get());
    canvas->MoveTo(ox + a.x, oy + a.y);
    canvas->LineTo(ox + b.x, oy + b.y);
  };
  const auto path3 = [&](TPoint a, TPoint b, TPoint c) {
    seg(a, b);
    seg(b, c);
  };
  // Takes two corners of the full ellipse's bounding box, then the points where the arc begins and
  // ends. GDI draws counter-clockwise and uses those points only for their direction from the
  // centre.
  const auto arc = [&](int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    canvas->GetBrush()->SetStyle(bsClear);
    if (FShadowVisible) {
      const int k = FShadowDepth;
      canvas->SetPen(&shadowPen);
      canvas->Arc(ox + x1 + k, oy + y1 + k, ox + x2 + k, oy + y2 + k, ox + x3 + k, oy + y3 + k, ox + x4 + k,
                  oy + y4 + k);
    }
    canvas->SetPen(FLineSettings.get());
    canvas->Arc(ox + x1, oy + y1, ox + x2, oy + y2, ox + x3, oy + y3, ox + x4, oy + y4);
  };

  // Square boxes of side `w` in the corners and at the middle of each side, relative to A. They
  // include room for the shadow, which DrawSign takes off again.
  const TRect TL{0, 0, w, w}, TR{W - w, 0, W, w}, BL{0, H - w, w, H}, BR{W - w, H - w, W, H};
  const TRect ML{0, H2 - D, w, H2 + D}, MR{W - w, H2 - D, W, H2 + D};
  const TRect MT{W2 - D, 0, W2 + D, w}, MB{W2 - D, H - w, W2 + D, H};

  const bool atStart = FSignPlaces == spStart || FSignPlaces == spBoth;
  const bool atEnd = FSignPlaces == spEnd || FSignPlaces == spBoth;
  // Column of the geometry tables: 0 nowhere, 1 start, 2 end, 3 both.
  const int col = atStart && atEnd ? 3 : atStart ? 1 : atEnd ? 2 : 0;
  TRect startBox{}, endBox{};

  switch (FTechnicalLineType) {
    // With the initial settings (W 128, H 43, s 40, no shadow, sign at the end) the line runs from
    // (0, 21) to (88, 21) and meets the left side of the sign box (88, 1, 128, 41) at its middle.
    case lsStraightLeftToRight:
      startBox = ML;
      endBox = MR;
      if (col == 0) seg({hp, H2}, {W - d - hp, H2});
      else if (col == 1) seg({s, H2 - e}, {W - d - hp, H2 - e});
      else if (col == 2) seg({hp, H2 - e}, {W - w, H2 - e});
      else seg({s, H2 - e}, {W - w, H2 - e});
      break;
    case lsStraightTopToBottom:
      startBox = MT;
      endBox = MB;
      if (col == 0) seg({W2, hp}, {W2, H - d - hp});
      else if (col == 1) seg({W2 - e, s}, {W2 - e, H - d - hp});
      else if (col == 2) seg({W2 - e, hp}, {W2 - e, H - w});
      else seg({W2 - e, s}, {W2 - e, H - w});
      break;
    // A diagonal stops at the middle of the sign's side edge: (s, S) is the middle of the right
    // edge of a sign in the top left corner.
    case lsTopLeftToBottomRight:
      startBox = TL;
      endBox = BR;
      if (col == 0) seg({0, 0}, {W - d, H - d});
      else if (col == 1) seg({s, S}, {W - d, H - d});
      else if (col == 2) seg({0, 0}, {W - w, H - S - d});
      else seg({s, S}, {W - w, H - S - d});
      break;
    case lsBottomLeftToTopRight:
      startBox = BL;
      endBox = TR;
      if (col == 0) seg({0, H - d}, {W - d, 0});
      else if (col == 1) seg({s, H - S - d}, {W - d, 0});
      else if (col == 2) seg({0, H}, {W - w, S});
      else seg({s, H - S - d}, {W - w, S});
      break;
    // An arm that carries a sign moves inwards by S to meet the sign's middle. With s 40, no
    // shadow and both signs, the points are (20, H - 40), (20, 20) and (W - 40, 20).
    case lsTopLeftEdge:
      startBox = BL;
      endBox = TR;
      if (col == 0) path3({0, H - d}, {0, 0}, {W - d, 0});
      else if (col == 1) path3({S, H - w}, {S, 0}, {W - d, 0});
      else if (col == 2) path3({0, H - d}, {0, S}, {W - w, S});
      else path3({S, H - w}, {S, S}, {W - w, S});
      break;
    // The line starts at the bottom right and ends at the top left, but the points are listed from
    // end to start. Column 1 therefore shortens the last point and column 2 the first.
    case lsBottomLeftEdge:
      startBox = BR;
      endBox = TL;
      if (col == 0) path3({0, 0}, {0, H - d}, {W - d, H - d});
      else if (col == 1) path3({0, 0}, {0, H - S - d}, {W - w, H - S - d});
      else if (col == 2) path3({S, s}, {S, H - d}, {W - d, H - d});
      else path3({S, s}, {S, H - S - d}, {W - w, H - S - d});
      break;
    case lsTopRightEdge:
      startBox = TL;
      endBox = BR;
      if (col == 0) path3({0, 0}, {W - d, 0}, {W - d, H - d});
      else if (col == 1) path3({s, S}, {W - d, S}, {W - d, H - d});
      else if (col == 2) path3({0, 0}, {W - S - d, 0}, {W - S - d, H - w});
      else path3({s, S}, {W - S - d, S}, {W - S - d, H - w});
      break;
    case lsBottomRightEdge:
      startBox = TR;
      endBox = BL;
      if (col == 0) path3({W - d, 0}, {W - d, H - d}, {0, H - d});
      else if (col == 1) path3({W - S - d, s}, {W - S - d, H - d}, {0, H - d});
      else if (col == 2) path3({W - d, 0}, {W - d, H - S - d}, {s, H - S - d});
      else path3({W - S - d, s}, {W - S - d, H - S - d}, {s, H - S - d});
      break;
    // Each curve is a quarter of an ellipse whose box is about twice the drawn size. Without signs
    // or shadow, W 128 and H 43 give the box (0, 0, 256, 86) with its centre at (128, 43), and the
    // arc runs from (128, 0) to (0, 43). To suit the counter-clockwise direction, all four curve
    // types pass the line's end first and its start last.
    case lsTopLeftCurve:
      startBox = BL;
      endBox = TR;
      if (col == 0) arc(0, 0, 2 * W, 2 * H, W - d, 0, 0, H - d);
      else if (col == 1) arc(S, 0, 2 * W - S, 2 * (H - w), W - d, 0, S, H - w);
      else if (col == 2) arc(0, S, 2 * (W - w), 2 * H - S, W - w, S, 0, H - d);
      else arc(S, S, 2 * W - 2 * s - S, 2 * H - 2 * s - S, W - w, S, S, H - w);
      break;
    case lsBottomLeftCurve:
      startBox = BR;
      endBox = TL;
      if (col == 0) arc(d, H - d, 2 * W - d, d - H, 0, 0, W - d, H - d);
      else if (col == 1) arc(0, S + d - H, 2 * (W - w), H - S - d, 0, 0, W - w, H - S - d);
      else if (col == 2) arc(S, 2 * s + d - H, 2 * W + S - s, H - d, S, s, W - d, H);
      else arc(S, 2 * s + S + d - H, 2 * W - 2 * w - S, H - S - d, S, s, W - w, H - S - d);
      break;
    case lsTopRightCurve:
      startBox = TL;
      endBox = BR;
      if (col == 0) arc(d - W, 0, W - d, 2 * H, W - d, H - d, 0, 0);
      else if (col == 1) arc(2 * w - W - d, S, W - d, 2 * H + S - w, W, H - d, s, S);
      else if (col == 2) arc(S + d - W, 0, W - S - d, 2 * (H - w), W - S - d, H - w, 0, 0);
      else arc(2 * w + d + S - W, S, W - S - d, 2 * (H - w) - S, W - S - d, H - w, s, S);
      break;
    case lsBottomRightCurve:
      startBox = TR;
      endBox = BL;
      if (col == 0) arc(d - W, d - H, W - d, H - d, 0, H - d, W, 0);
      else if (col == 1) arc(S + d - W, 2 * s + d - H, W - S - d, H - d, 0, H - d, W - S - d, s);
      else if (col == 2) arc(2 * s + d - W, S - H, W - d, H - S - d, s, H - S, W, 0);
      else arc(2 * s + S + d - W, 2 * s + S + d - H, W - S - d, H - S - d, s, H - S - d, W - S - d, s);
      break;
  }
  // The boxes are relative to A, so they are shifted into canvas coordinates here.
  if (atStart) DrawSign(Offset(startBox, ox, oy), FLineStartSign, &shadowPen, d);
  if (atEnd) DrawSign(Offset(endBox, ox, oy), FLineEndingsign, &shadowPen, d);
  canvas->SetPen(FLineSettings.get());
}

// `B` holds sign and shadow together. For a box 46 wide with d 6, the shadow takes 6 to 46 and the
// sign 0 to 40, both 40 wide. The shadow comes first so that the sign covers it.
void TKLXTechnicalLine::DrawSign(TRect B, TKLXLineEndings V, TPen* shadowPen, int d) {
  TCanvas* canvas = GetCanvas();
  if (FShadowVisible) {
    canvas->SetPen(shadowPen);
    canvas->GetBrush()->SetStyle(bsClear);
    // An unfilled sign gets only an outline as its shadow; a solid one would show through it.
    if (FFillColor != clNone) {
      canvas->GetBrush()->SetStyle(bsSolid);
      canvas->GetBrush()->SetColor(shadowPen->GetColor());
    }
    DrawFigure(TRect{B.left + d, B.top + d, B.right, B.bottom}, V);
    B.right -= d;
    B.bottom -= d;
  }
  canvas->SetPen(FLineSettings.get());
  // Resets the brush, which may still be solid in the shadow colour, so that clNone leaves the
  // sign unfilled.
  canvas->GetBrush()->SetStyle(bsClear);
  if (FFillColor != clNone) {
    canvas->GetBrush()->SetStyle(bsSolid);
    canvas->GetBrush()->SetColor(FFillColor);
  }
  DrawFigure(B, V);
}

// Uses whatever pen and brush the caller has set, which is how one routine draws both sign and
// shadow. The rectangle shrinks by half the pen width on each side to keep a thick outline inside
// it: a pen of 4 takes off 2. Open arrows are polylines and stay unfilled, while closed ones are
// polygons filled by the brush.
void TKLXTechnicalLine::DrawFigure(const TRect& Rect, TKLXLineEndings V) {
  TCanvas* c = GetCanvas();
  TRect r = Rect;
  const int pw = c->GetPen()->GetWidth();
  if (pw != 1) r = TRect{r.left + pw / 2, r.top + pw / 2, r.right - pw / 2, r.bottom - pw / 2};
  const int L = r.left, T = r.top, R = r.right, B = r.bottom;
  const int MX = L + (R - L) / 2, MY = T + (B - T) / 2, QX = (R - L) / 4, QY = (B - T) / 4;
  switch (V) {
    case leNothing: break;
    case leOpenArrowUp: c->Polyline({{L, B}, {MX, T}, {R, B}}); break;
    case leOpenArrowDown: c->Polyline({{L, T}, {MX, B}, {R, T}}); break;
    case leOpenArrowRight: c->Polyline({{L, T}, {R, MY}, {L, B}}); break;
    case leOpenArrowLeft: c->Polyline({{R, T}, {L, MY}, {R, B}}); break;
    case leClosedArrowUp: c->Polygon({{L, B}, {MX, T}, {R, B}}); break;
    case leClosedArrowDown: c->Polygon({{L, T}, {MX, B}, {R, T}}); break;
    case leClosedArrowLeft: c->Polygon({{R, T}, {L, MY}, {R, B}}); break;
    case leClosedArrowRight: c->Polygon({{L, T}, {R, MY}, {L, B}}); break;
    case leDiamond: c->Polygon({{MX, T}, {R, MY}, {MX, B}, {L, MY}}); break;
    case leCircle: c->Ellipse(L, T, R, B); break;
    case leRectangle: c->Rectangle(L, T, R, B); break;
    // QX and QY are the width and height of the corner ellipse, so a 40 pixel sign gets corners
    // with a radius of 5.
    case leRoundRect: c->RoundRect(L, T, R, B, QX, QY); break;
    case leParallelogramm: c->Polygon({{L + QX, T}, {R, T}, {R - QX, B}, {L, B}}); break;
    // Draws a hexagon with its points at top and bottom; the upright sides run from a quarter to
    // three quarters of the height.
    case leComb: c->Polygon({{MX, T}, {R, T + QY}, {R, B - QY}, {MX, B}, {L, B - QY}, {L, T + QY}}); break;
    // Pie sweeps counter-clockwise from the first point to the second, so going from top to bottom
    // covers the left half.
    case leHalfCircleLeft: c->Pie(L, T, R, B, MX, T, MX, B); break;
    case leHalfCircleRight: c->Pie(L, T, R, B, MX, B, MX, T); break;
    case leHalfCircleUp: c->Pie(L, T, R, B, L, MY, R, MY); break;
    case leHalfCircleDown: c->Pie(L, T, R, B, R, MY, L, MY); break;
  }
}

// ---- mouse ----

void TKLXTechnicalLine::Dispatch(TMessage& Message) {
  // While no region exists, before the first paint with ShapeOnly, the whole control takes clicks.
  // Messages other than left button down and up are passed on untested.
  if ((Message.Msg == WM_LBUTTONDOWN || Message.Msg == WM_LBUTTONUP) && FShapeOnlyMouse && drawnShape != nullptr) {
    // The message counts from the control's corner and the region from the parent's, so the
    // position is added: x 5 with Left 20 is tested as 25.
    const int x = GET_X_LPARAM(Message.LParam) + GetLeft();
    const int y = GET_Y_LPARAM(Message.LParam) + GetTop();
    // Returning here drops the click, so the inherited handling does not see it.
    if (!PtInRegion(drawnShape, x, y)) return;
  }
  TKLXGraphicControl::Dispatch(Message);
}

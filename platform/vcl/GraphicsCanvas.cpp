// TCanvas: drawing with a font, a pen and a brush on a device context. The
// canvas selects its tools into the context only when a drawing call needs
// them (RequiredState), and again after a tool has changed.
#include <deque>
#include <utility>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/TextRun.h"
#include "platform/rtl/Exceptions.h"
#include "platform/classes/TypInfo.h"
#include "platform/vcl/Graphics.h"

namespace {

// Draws lines, shapes, text and pictures on a device context, choosing tools into it as late as
// possible. A typical drawing method fires Changing, asks RequiredState for the handle and tools
// it depends on, makes the platform call and fires Changed. FState remembers which tools are
// currently selected, and FOldFont, FOldPen and FOldBrush hold what the context had before. When a
// tool changes, its handler clears the flag and puts the earlier object back, so the next drawing
// call selects the new one. SetHandle undoes the selections before it moves to another context.
constexpr char16_t SNoCanvasHandle[] = u"Leinwand/Bild erlaubt kein Zeichnen";

}  // namespace

ORV_CLASS_IMPL_PUBLISHED(TCanvas, TPersistent) {
  p.Object("Brush", &TCanvas::GetBrush, &TCanvas::SetBrush)
      .Int("CopyMode", &TCanvas::GetCopyMode, &TCanvas::SetCopyMode, cmSrcCopy)
      .Object("Font", &TCanvas::GetFont, &TCanvas::SetFont)
      .Object("Pen", &TCanvas::GetPen, &TCanvas::SetPen);
}

// Each set member is the index of its flag, so the table must stay in the order of TTextFormats.
// Members 0 and 2, for example, give DT_BOTTOM | DT_CENTER, which is 8 | 1 = 9. DT_LEFT and DT_TOP
// are zero and add nothing.
UINT TextFormatFlags(TTextFormat Format) {
  static const UINT flags[] = {
      DT_BOTTOM,      DT_CALCRECT,      DT_CENTER,      DT_EDITCONTROL, DT_END_ELLIPSIS, DT_PATH_ELLIPSIS,
      DT_EXPANDTABS,  DT_EXTERNALLEADING, DT_LEFT,      DT_MODIFYSTRING, DT_NOCLIP,      DT_NOPREFIX,
      DT_RIGHT,       DT_RTLREADING,    DT_SINGLELINE,  DT_TOP,         DT_VCENTER,      DT_WORDBREAK,
      DT_HIDEPREFIX,  DT_NOFULLWIDTHCHARBREAK, DT_PREFIXONLY, DT_TABSTOP, DT_WORD_ELLIPSIS,
  };
  UINT result = 0;
  for (int i = 0; i <= tfWordEllipsis; ++i)
    if (Format.Contains(static_cast<TTextFormats>(i))) result |= flags[i];
  return result;
}

TCanvas::TCanvas() : FFont(new TFont), FPen(new TPen), FBrush(new TBrush) {
  // The handlers capture this canvas by address, so the tools must not fire them after the canvas
  // is gone.
  FFont->OnChange = [this](TObject* s) { FontChanged(s); };
  FPen->OnChange = [this](TObject* s) { PenChanged(s); };
  FBrush->OnChange = [this](TObject* s) { BrushChanged(s); };
}

// Going to a null handle makes SetHandle put the context's earlier objects back. The context
// itself is not released here.
TCanvas::~TCanvas() { SetHandle(nullptr); }

// ---- handle and state ----

HDC TCanvas::GetHandle() {
  // The caller may draw through the returned context, so Changing fires first. No Changed follows
  // from here.
  Changing();
  RequiredState(csAllValid);
  return FHandle;
}

void TCanvas::SetHandle(HDC Value) {
  // Setting the same handle again keeps the selected tools and their flags; Refresh is the way to
  // force a new selection.
  if (FHandle == Value) return;
  if (FHandle) {
    // This must come before FHandle is replaced, because DeselectHandles restores the objects into
    // the context that FHandle still names.
    DeselectHandles();
    FState.Exclude(csHandleValid);
  }
  FHandle = Value;
  if (FHandle) FState.Include(csHandleValid);
}

void TCanvas::RequiredState(TCanvasState ReqState) {
  // Only what is missing gets done: with handle and pen valid, a request for handle, brush and pen
  // leaves just the brush to select.
  const TCanvasState needed = ReqState - FState;
  if (needed.Empty()) return;
  // The handle comes before the tools, since the three Create methods below select into FHandle.
  // If CreateHandle leaves it null, the exception stops the drawing call before it reaches the
  // platform.
  if (needed.Contains(csHandleValid)) {
    CreateHandle();
    if (!FHandle) throw EInvalidOperation(SNoCanvasHandle);
    FState.Include(csHandleValid);
  }
  if (needed.Contains(csFontValid)) CreateFont();
  if (needed.Contains(csPenValid)) CreatePen();
  if (needed.Contains(csBrushValid)) CreateBrush();
}

void TCanvas::CreateFont() {
  HGDIOBJ old = SelectObject(FHandle, FFont->GetHandle());
  // Only the first object displaced is kept. A later selection must not overwrite it, or the
  // context could not be given back as it was.
  if (!FOldFont) FOldFont = old;
  // The text colour belongs to the context and not to the font handle, which is why a mere colour
  // change must also clear csFontValid.
  SetTextColor(FHandle, static_cast<COLORREF>(ColorToRGB(FFont->GetColor())));
  FState.Include(csFontValid);
}

void TCanvas::CreatePen() {
  HGDIOBJ old = SelectObject(FHandle, FPen->GetHandle());
  if (!FOldPen) FOldPen = old;
  // The pen mode is likewise an attribute of the context, so it is set again with each selection
  // of the pen.
  SetROP2(FHandle, PenModeToRop2(FPen->GetMode()));
  FState.Include(csPenValid);
}

void TCanvas::CreateBrush() {
  HGDIOBJ old = SelectObject(FHandle, FBrush->GetHandle());
  if (!FOldBrush) FOldBrush = old;
  const COLORREF color = static_cast<COLORREF>(ColorToRGB(FBrush->GetColor()));
  // The brush also decides the background colour and mode that text and the gaps of styled lines
  // use. A solid brush of 0x0000FF sets that same colour, opaque; a hatched one sets 0xFFFF00,
  // transparent.
  if (FBrush->GetStyle() == bsSolid) {
    SetBkColor(FHandle, color);
    SetBkMode(FHandle, OPAQUE);
  } else {
    // Hatches and clear brushes leave the background alone. The background
    // colour must still differ from the brush colour, or the hatch lines
    // would not show where something draws opaquely regardless.
    SetBkColor(FHandle, ~color & 0x00FFFFFF);
    SetBkMode(FHandle, TRANSPARENT);
  }
  FState.Include(csBrushValid);
}

void TCanvas::DeselectHandles() {
  // With no tool flag set nothing of the canvas is selected, because the change handlers have
  // already put back what they invalidated.
  if (FHandle && (FState.Contains(csFontValid) || FState.Contains(csPenValid) || FState.Contains(csBrushValid))) {
    // A tool that was never selected has no earlier object. The stock object used instead is the
    // one a new context starts with.
    SelectObject(FHandle, FOldFont ? FOldFont : GetStockObject(SYSTEM_FONT));
    SelectObject(FHandle, FOldPen ? FOldPen : GetStockObject(BLACK_PEN));
    SelectObject(FHandle, FOldBrush ? FOldBrush : GetStockObject(WHITE_BRUSH));
  }
  // Once these are forgotten, the next Create call records afresh what it displaces, possibly in a
  // different context.
  FOldFont = FOldPen = FOldBrush = nullptr;
  FState = FState - TCanvasState{csFontValid, csPenValid, csBrushValid};
}

// The handle stays valid, but the next drawing call selects its tools and sets the colours and
// modes again. This helps after other code has altered the context.
void TCanvas::Refresh() { DeselectHandles(); }

void TCanvas::FontChanged(TObject*) {
  // Without the flag the font is not selected, so there is nothing to undo. FOldFont is kept for
  // the next CreateFont, which will displace that same object again.
  if (FState.Contains(csFontValid)) {
    FState.Exclude(csFontValid);
    // Let go of the handle before the font releases it.
    if (FHandle) SelectObject(FHandle, FOldFont ? FOldFont : GetStockObject(SYSTEM_FONT));
  }
}

void TCanvas::PenChanged(TObject*) {
  if (FState.Contains(csPenValid)) {
    FState.Exclude(csPenValid);
    if (FHandle) SelectObject(FHandle, FOldPen ? FOldPen : GetStockObject(BLACK_PEN));
  }
}

void TCanvas::BrushChanged(TObject*) {
  // Background colour and mode stay as they are until CreateBrush sets them for the changed brush.
  if (FState.Contains(csBrushValid)) {
    FState.Exclude(csBrushValid);
    if (FHandle) SelectObject(FHandle, FOldBrush ? FOldBrush : GetStockObject(WHITE_BRUSH));
  }
}

void TCanvas::Changing() {
  if (OnChanging) OnChanging(this);
}

void TCanvas::Changed() {
  if (OnChange) OnChange(this);
}

// ---- locking ----

void TCanvas::Lock() {
  // The count is raised after the mutex is taken and lowered before it is given up, so it changes
  // under the lock.
  FLock.lock();
  ++FLockCount;
}

void TCanvas::Unlock() {
  // An Unlock with no lock counted is ignored, since unlocking a mutex that is not held is
  // undefined.
  if (FLockCount == 0) return;
  --FLockCount;
  FLock.unlock();
}

bool TCanvas::TryLock() {
  // This returns at once when the lock is taken elsewhere. After true the caller owes one Unlock;
  // after false, none.
  if (!FLock.try_lock()) return false;
  ++FLockCount;
  return true;
}

// ---- state queries ----

TPoint TCanvas::GetPenPos() {
  // Queries need the context but no tools, and they fire neither Changing nor Changed.
  RequiredState({csHandleValid});
  TPoint p;
  GetCurrentPositionEx(FHandle, &p);
  return p;
}

TRect TCanvas::GetClipRect() {
  RequiredState({csHandleValid});
  TRect r;
  GetClipBox(FHandle, &r);
  return r;
}

TColor TCanvas::GetPixel(int X, int Y) {
  RequiredState({csHandleValid});
  // For a point outside the clipping region the platform returns CLR_INVALID, which arrives here
  // as -1.
  return static_cast<TColor>(::GetPixel(FHandle, X, Y));
}

void TCanvas::SetPixel(int X, int Y, TColor Value) {
  Changing();
  RequiredState({csHandleValid, csPenValid});
  ::SetPixel(FHandle, X, Y, static_cast<COLORREF>(ColorToRGB(Value)));
  Changed();
}

// ---- lines and shapes ----

void TCanvas::MoveTo(int X, int Y) {
  RequiredState({csHandleValid});
  // Moving the current position draws nothing, so no change is reported.
  MoveToEx(FHandle, X, Y, nullptr);
}

void TCanvas::LineTo(int X, int Y) {
  Changing();
  // The brush is needed although no area is filled: the gaps of a dashed pen follow the background
  // colour and mode that CreateBrush sets.
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::LineTo(FHandle, X, Y);
  Changed();
}

void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2) {
  Changing();
  RequiredState({csHandleValid, csBrushValid, csPenValid});
  ::Rectangle(FHandle, X1, Y1, X2, Y2);
  Changed();
}

// X3 and Y3 are the width and height of the ellipse that rounds the corners, not a point.
void TCanvas::RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3) {
  Changing();
  RequiredState({csHandleValid, csBrushValid, csPenValid});
  ::RoundRect(FHandle, X1, Y1, X2, Y2, X3, Y3);
  Changed();
}

void TCanvas::Ellipse(int X1, int Y1, int X2, int Y2) {
  Changing();
  RequiredState({csHandleValid, csBrushValid, csPenValid});
  ::Ellipse(FHandle, X1, Y1, X2, Y2);
  Changed();
}

void TCanvas::Polygon(const std::vector<TPoint>& Points) {
  // An empty list returns before Changing, so the owner hears of no change.
  if (Points.empty()) return;
  Changing();
  RequiredState({csHandleValid, csBrushValid, csPenValid});
  ::Polygon(FHandle, Points.data(), static_cast<int>(Points.size()));
  Changed();
}

void TCanvas::Polyline(const std::vector<TPoint>& Points) {
  if (Points.empty()) return;
  Changing();
  RequiredState({csHandleValid, csBrushValid, csPenValid});
  ::Polyline(FHandle, Points.data(), static_cast<int>(Points.size()));
  Changed();
}

// The first four values bound the ellipse. The arc starts where the ray from its centre through
// (X3, Y3) meets it and ends at the ray through (X4, Y4); Pie and Chord read their points the same
// way.
void TCanvas::Arc(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4) {
  Changing();
  RequiredState({csHandleValid, csPenValid});
  ::Arc(FHandle, X1, Y1, X2, Y2, X3, Y3, X4, Y4);
  Changed();
}

void TCanvas::Pie(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4) {
  Changing();
  RequiredState({csHandleValid, csBrushValid, csPenValid});
  ::Pie(FHandle, X1, Y1, X2, Y2, X3, Y3, X4, Y4);
  Changed();
}

void TCanvas::Chord(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4) {
  Changing();
  RequiredState({csHandleValid, csBrushValid, csPenValid});
  ::Chord(FHandle, X1, Y1, X2, Y2, X3, Y3, X4, Y4);
  Changed();
}

// The right and bottom edges are left out: a rectangle of 0, 0, 10, 5 paints columns 0 to 9 and
// rows 0 to 4.
void TCanvas::FillRect(const TRect& Rect) {
  Changing();
  RequiredState({csHandleValid, csBrushValid});
  ::FillRect(FHandle, &Rect, FBrush->GetHandle());
  Changed();
}

// The border is one unit wide and painted with the brush, so no pen is asked for.
void TCanvas::FrameRect(const TRect& Rect) {
  Changing();
  RequiredState({csHandleValid, csBrushValid});
  ::FrameRect(FHandle, &Rect, FBrush->GetHandle());
  Changed();
}

// The platform draws this by XOR, so a second call with the same rectangle removes it.
void TCanvas::DrawFocusRect(const TRect& Rect) {
  Changing();
  RequiredState({csHandleValid, csBrushValid});
  ::DrawFocusRect(FHandle, &Rect);
  Changed();
}

void TCanvas::FloodFill(int X, int Y, TColor Color, TFillStyle FillStyle) {
  Changing();
  RequiredState({csHandleValid, csBrushValid});
  const COLORREF color = static_cast<COLORREF>(ColorToRGB(Color)) & 0x00FFFFFF;
  RECT clip;
  GetClipBox(FHandle, &clip);
  auto inside = [&](int x, int y) { return x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom; };
  // fsSurface takes in pixels of the given colour; otherwise the area runs until that colour is
  // met. Unreadable pixels must be refused first, or the second test would count CLR_INVALID as
  // part of the area.
  auto belongs = [&](int x, int y) {
    const COLORREF c = ::GetPixel(FHandle, x, y);
    if (c == CLR_INVALID) return false;
    return FillStyle == fsSurface ? c == color : c != color;
  };
  // A start point outside the clip box or the area paints nothing, but Changed still answers the
  // Changing above.
  if (!inside(X, Y) || !belongs(X, Y)) {
    Changed();
    return;
  }
  // Scan-line fill: the area is found first, then painted with the brush,
  // so that a brush of the area's own colour cannot make the search loop.
  const int w = clip.right - clip.left, h = clip.bottom - clip.top;
  std::vector<std::uint8_t> seen(static_cast<std::size_t>(w) * h, 0);
  auto mark = [&](int x, int y) -> std::uint8_t& {
    // Rows lie one after another, counted from the clip box's corner. With left 10, top 20 and w
    // 100, pixel (12, 21) is at 1 * 100 + 2 = 102.
    return seen[static_cast<std::size_t>(y - clip.top) * w + (x - clip.left)];
  };
  std::vector<RECT> runs;
  std::deque<POINT> todo{POINT{X, Y}};
  while (!todo.empty()) {
    const POINT p = todo.front();
    todo.pop_front();
    // The same point can be queued from several runs, so a point already marked is dropped here.
    // That is what ends the loop.
    if (!inside(p.x, p.y) || mark(p.x, p.y) || !belongs(p.x, p.y)) continue;
    int x0 = p.x, x1 = p.x;
    while (x0 - 1 >= clip.left && !mark(x0 - 1, p.y) && belongs(x0 - 1, p.y)) --x0;
    while (x1 + 1 < clip.right && !mark(x1 + 1, p.y) && belongs(x1 + 1, p.y)) ++x1;
    for (int x = x0; x <= x1; ++x) mark(x, p.y) = 1;
    // The right edge is exclusive: pixels 3 to 7 become left 3, right 8, a width of 5.
    runs.push_back(RECT{x0, p.y, x1 + 1, p.y + 1});
    for (int x = x0; x <= x1; ++x) {
      if (p.y > clip.top) todo.push_back(POINT{x, p.y - 1});
      if (p.y + 1 < clip.bottom) todo.push_back(POINT{x, p.y + 1});
    }
  }
  for (const RECT& r : runs) PatBlt(FHandle, r.left, r.top, r.right - r.left, 1, PATCOPY);
  Changed();
}

// ---- text ----

void TCanvas::TextOut(int X, int Y, const String& Text) {
  Changing();
  RequiredState({csHandleValid, csFontValid, csBrushValid});
  // The text's width comes with drawing it, not from measuring it again.
  SIZE size;
  TextOutMeasured(FHandle, X, Y, static_cast<UINT>(FTextFlags), Text.c_str(), static_cast<UINT>(Text.size()), &size);
  // The current position moves to the end of the text: X 10 and a width of 42 leave it at 52, on
  // the same Y.
  MoveToEx(FHandle, X + size.cx, Y, nullptr);
  Changed();
}

void TCanvas::TextRect(const TRect& Rect, int X, int Y, const String& Text) {
  Changing();
  RequiredState({csHandleValid, csFontValid, csBrushValid});
  UINT options = ETO_CLIPPED | static_cast<UINT>(FTextFlags);
  // ETO_OPAQUE fills the whole rectangle with the background colour before the text; a clear brush
  // must leave it alone.
  if (FBrush->GetStyle() != bsClear) options |= ETO_OPAQUE;
  ExtTextOutW(FHandle, X, Y, options, &Rect, Text.c_str(), static_cast<UINT>(Text.size()), nullptr);
  Changed();
}

// Rect goes both ways: with tfCalcRect the platform writes the needed size into it and draws
// nothing.
void TCanvas::TextRect(TRect& Rect, String& Text, TTextFormat Format) {
  Changing();
  RequiredState({csHandleValid, csFontValid, csBrushValid});
  const UINT flags = TextFormatFlags(Format);
  if (Format.Contains(tfModifyString)) {
    // The platform may write up to four characters more than the text holds.
    String buffer = Text;
    buffer.append(4, u'\0');
    // The length passed is that of the text without the spare room. The result is then read up to
    // its first null, so a shortened text loses its old tail.
    DrawTextExW(FHandle, buffer.data(), static_cast<int>(Text.size()), &Rect, flags, nullptr);
    Text.assign(buffer.c_str());
  } else {
    DrawTextW(FHandle, Text.c_str(), static_cast<int>(Text.size()), &Rect, flags);
  }
  Changed();
}

TSize TCanvas::TextExtent(const String& Text) {
  RequiredState({csHandleValid, csFontValid});
  SIZE size;
  GetTextExtentPoint32W(FHandle, Text.c_str(), static_cast<int>(Text.size()), &size);
  return size;
}

// ---- copying between canvases ----

void TCanvas::CopyRect(const TRect& Dest, TCanvas* Canvas, const TRect& Source) {
  if (!Canvas) return;
  Changing();
  // Font and brush set the text and background colours, through which the platform translates a
  // monochrome source into a coloured destination.
  RequiredState({csHandleValid, csFontValid, csBrushValid});
  // The source canvas prepares its own context, but its Changing is not fired because it is only
  // read.
  Canvas->RequiredState({csHandleValid, csBrushValid});
  StretchBlt(FHandle, Dest.left, Dest.top, Dest.Width(), Dest.Height(), Canvas->FHandle, Source.left, Source.top,
             Source.Width(), Source.Height(), static_cast<DWORD>(FCopyMode));
  Changed();
}

// ---- pictures ----

void TCanvas::Draw(int X, int Y, TGraphic* Graphic) {
  if (!Graphic || Graphic->GetEmpty()) return;
  Changing();
  RequiredState({csHandleValid});
  // Here the background takes the brush colour whatever the brush style, where CreateBrush would
  // invert it for a hatch.
  SetBkColor(FHandle, static_cast<COLORREF>(ColorToRGB(FBrush->GetColor())));
  Graphic->Draw(this, Bounds(X, Y, Graphic->GetWidth(), Graphic->GetHeight()));
  Changed();
}

void TCanvas::StretchDraw(const TRect& Rect, TGraphic* Graphic) {
  if (!Graphic || Graphic->GetEmpty()) return;
  Changing();
  RequiredState({csHandleValid});
  Graphic->Draw(this, Rect);
  Changed();
}

void TCanvas::BrushCopy(const TRect& Dest, TBitmap* Bitmap, const TRect& Source, TColor Color) {
  if (!Bitmap || Bitmap->GetEmpty()) return;
  Changing();
  RequiredState({csHandleValid, csBrushValid});
  const int w = Dest.Width(), h = Dest.Height();
  if (w <= 0 || h <= 0) {
    Changed();
    return;
  }
  // Work copy of the source part at the destination's size.
  TBitmap work(w, h);
  HDC workDc = work.GetCanvas()->GetHandle();
  HDC srcDc = Bitmap->GetCanvas()->GetHandle();
  // COLORONCOLOR drops surplus pixels instead of blending them. Blended colours would no longer
  // equal the one the mask looks for.
  SetStretchBltMode(workDc, COLORONCOLOR);
  StretchBlt(workDc, 0, 0, w, h, srcDc, Source.left, Source.top, Source.Width(), Source.Height(), SRCCOPY);
  // Mask: white where the work copy has the colour to replace.
  TBitmap mask;
  mask.SetMonochrome(true);
  mask.SetSize(w, h);
  HDC maskDc = mask.GetCanvas()->GetHandle();
  // Copying from colour to monochrome turns pixels of the source's background colour white and the
  // others black, so the colour to replace is made the background for this one copy.
  const COLORREF oldBk = SetBkColor(workDc, static_cast<COLORREF>(ColorToRGB(Color)) & 0xFFFFFF);
  BitBlt(maskDc, 0, 0, w, h, workDc, 0, 0, SRCCOPY);
  SetBkColor(workDc, oldBk);
  if (FBrush->GetStyle() == bsClear) {
    // A clear brush leaves the destination showing where the colour was.
    constexpr DWORD kSourceAndNotMask = 0x00220326;  // DSna
    // A monochrome source gives its black pixels the text colour and its white ones the background
    // colour. Black and white therefore carry the mask over unchanged.
    SetTextColor(workDc, 0x000000);
    SetBkColor(workDc, 0xFFFFFF);
    // This blackens the work copy where the mask is white. The destination is then blackened where
    // the mask is black, so that SRCPAINT can join the two: one side is zero at each pixel.
    BitBlt(workDc, 0, 0, w, h, maskDc, 0, 0, kSourceAndNotMask);
    const COLORREF oldText = SetTextColor(FHandle, 0x000000);
    const COLORREF oldBack = SetBkColor(FHandle, 0xFFFFFF);
    BitBlt(FHandle, Dest.left, Dest.top, w, h, maskDc, 0, 0, SRCAND);
    // The canvas still counts its font and brush as valid, so the colours they set must be back
    // before the next drawing call.
    SetTextColor(FHandle, oldText);
    SetBkColor(FHandle, oldBack);
    BitBlt(FHandle, Dest.left, Dest.top, w, h, workDc, 0, 0, SRCPAINT);
    Changed();
    return;
  }
  // Where the mask is white the brush, elsewhere the picture (DSPDxax).
  constexpr DWORD kBrushWhereMaskSet = 0x00E20746;
  HGDIOBJ oldBrush = SelectObject(workDc, FBrush->GetHandle());
  SetTextColor(workDc, 0x000000);
  SetBkColor(workDc, 0xFFFFFF);
  // The operation is D ^ (S & (P ^ D)). With a mask bit of 1 it yields the brush P, with 0 the
  // picture D.
  BitBlt(workDc, 0, 0, w, h, maskDc, 0, 0, kBrushWhereMaskSet);
  // The work canvas gets its own brush back, so that the shared brush is not left selected in a
  // context about to go.
  SelectObject(workDc, oldBrush);
  BitBlt(FHandle, Dest.left, Dest.top, w, h, workDc, 0, 0, SRCCOPY);
  Changed();
}

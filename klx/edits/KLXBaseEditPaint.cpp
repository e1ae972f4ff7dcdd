// The edit engine's layout rectangles, back buffer, frame and text
// background. The text itself is drawn by the concrete edit.
#include <algorithm>

#include "klx/controls/KLXBevel.h"
#include "klx/core/KLXClass.h"
#include "klx/core/KLXGraph.h"
#include "klx/core/KLXThemes.h"
#include "klx/edits/KLXBaseEdit.h"
#include "klx/edits/KLXCaret.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/Graphics.h"

namespace {
// Themed edit text states, as the theme services number them.
constexpr int kEditTextNormal = 2;
constexpr int kEditTextHot = 3;
constexpr int kEditTextDisabled = 4;
constexpr int kEditTextFocused = 5;
constexpr int kEditTextReadOnly = 6;
// Horizontal room between the paint rectangle and the text.
constexpr int kTextInsetX = 1;
// Text that gives the caret's height and the underline caret's place.
constexpr const Char* kCaretSample = u"Qp";
// Negative amounts shrink the rectangle: 0, 0, 100, 20 with -1, -1 becomes 1, 1, 99, 19.
void Inflate(TRect& r, int dx, int dy) {
  r.left -= dx;
  r.top -= dy;
  r.right += dx;
  r.bottom += dy;
}
}  // namespace

// Works from the outside in: client area, inside of the frame, paint area, text. Each rectangle is
// derived from the one before, so the order of the steps matters.
void TKLXBaseEdit::UpdateEditRect() {
  if (IsUpdating() || LoadingOrReading() || Destroying()) return;
  // Set first because CalcInnerRect shrinks this rectangle in place when it goes by the bevel.
  FInnerRect = GetClientRect();
  CalcInnerRect();
  FPaintRect = FInnerRect;
  AdjustPaintRect();
  FTextRectBorderY = FOptions.Contains(eoNarrowHeight) ? 0 : 1;
  FTextRect = FPaintRect;
  // A paint rectangle of 2, 2, 98, 20 gives a text rectangle of 3, 3, 97, 19, or 3, 2, 97, 20 with
  // eoNarrowHeight.
  Inflate(FTextRect, -kTextInsetX, -FTextRectBorderY);
  AdjustTextRect();
}

void TKLXBaseEdit::PrepareBackBuffer() {
  if (!FOutBuffered) return;
  if (!FBack) FBack = std::make_unique<TBitmap>();
  FBack->SetSize(GetWidth(), GetHeight());
  // The bitmap must have its new size by now: PaintTextBackground draws into FBack as soon as it
  // exists.
  PaintTextBackground(GetClientRect());
  FInnerRect = GetClientRect();
  CalcInnerRect();
  FPaintRect = FInnerRect;
  AdjustPaintRect();
  FTextRectBorderY = FOptions.Contains(eoNarrowHeight) ? 0 : 1;
  FTextRect = FPaintRect;
  Inflate(FTextRect, -kTextInsetX, -FTextRectBorderY);
  AdjustTextRect();
}

void TKLXBaseEdit::CalcInnerRect() {
  const TKLXThemeMode mode = UseThemeMode();
  if (mode != ttmNone && GetBevel()->GetMode() == bmWindows) {
    int state = kEditTextNormal;
    // Later tests override earlier ones, so disabled wins over read-only, and read-only over
    // focused.
    if (Focused() || GetMouseAbove()) state = kEditTextFocused;
    if (FReadOnly) state = kEditTextReadOnly;
    if (!GetEnabled()) state = kEditTextDisabled;
    (void)kEditTextHot;
    const TThemedElementDetails d = GetElementDetails(static_cast<TThemedEdit>(state));
    FInnerRect = GetThemeServices()->ContentRect(mode, GetCanvas()->GetHandle(), d, GetClientRect());
    return;
  }
  const int ext = GetBevel()->GetBevelExtend();
  Inflate(FInnerRect, -ext, -ext);
}

void TKLXBaseEdit::AdjustTextRect() {
  if (IsThemed()) {
    // Only the left and top edges move in; right and bottom stay where they are.
    ++FTextRect.left;
    ++FTextRect.top;
  }
}

void TKLXBaseEdit::PaintTextBackground(const TRect& Rect) {
  TCanvas* canvas = FBack ? FBack->GetCanvas() : GetCanvas();
  // When the background behind the edit has been drawn, the area is done. If BackDrawArea returns
  // false, the normal filling below takes over.
  if (IsBackTransparent() && BackDrawArea(canvas, Rect, TPoint{Rect.left, Rect.top}, 0)) return;
  const TKLXThemeMode mode = UseThemeMode();
  if (mode != ttmNone) {
    HDC dc = canvas->GetHandle();
    // The frame is drawn for the whole client area but clipped to Rect. Saving and restoring the
    // device context keeps the clip from affecting later drawing.
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, Rect.left, Rect.top, Rect.right, Rect.bottom);
    DrawFrame(mode, canvas, GetClientRect());
    RestoreDC(dc, saved);
    TKLXApplication* app = KLXApplication();
    // The themed background stands unless the application asks for the colour property, which is
    // then filled over it.
    if (!app || !app->GetThemeUseColorProperty()) return;
  }
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(GetFaceBackColor());
  canvas->FillRect(Rect);
}

void TKLXBaseEdit::Paint() {
  if (IsUpdating() || LoadingOrReading() || Destroying()) return;
  PaintBackground();
  const bool designing = ComponentState().Contains(csDesigning);
  // The flat border is left for one case: a flat, unthemed edit without the focus, outside the
  // designer.
  if (Focused() || !GetFlat() || designing || IsThemed()) {
    const TKLXThemeMode mode = UseThemeMode();
    if (mode != ttmNone && GetBevel()->GetMode() == bmWindows)
      DrawFrame(mode, GetCanvas(), GetClientRect());
    else
      GetBevel()->PaintBevel(GetCanvas(), GetClientRect(), GetTransparent());
  } else {
    PaintFlatBorder();
  }
  UpdateCaret();
}

void TKLXBaseEdit::PaintActiveBorder() {
  if (!IsThemed() || GetBevel()->GetMode() != bmWindows) {
    TKLXCustomBevelPanel::PaintActiveBorder();
  } else if (GetTransparent()) {
    // A transparent edit has to be repainted as a whole, because what lies behind it shows
    // through.
    Invalidate();
  } else if (GetFlat()) {
    RepaintText(-1);
  }
}

void TKLXBaseEdit::PaintFlatBorder() {
  if (!IsThemed()) {
    TKLXCustomBevelPanel::PaintFlatBorder();
  } else if (GetTransparent()) {
    Invalidate();
  } else if (GetFlat()) {
    RepaintText(-1);
  }
}

void TKLXBaseEdit::PlaceCaret(int X, int Y) {
  // The underline styles sit near the bottom of the line. With Y at 4 and a text height of 16,
  // csUnder goes to 17, and csUnderBlock with a caret height of 2 goes to 16. Other styles stay at
  // Y.
  const int qp = GetCanvas()->TextHeight(kCaretSample);
  switch (FCaret->GetStyle()) {
    case csUnder: Y += qp - 3; break;
    case csUnderBlock: Y += qp - FCaret->GetHeight() - 2; break;
    default: break;
  }
  ::SetCaretPos(X, Y);
}

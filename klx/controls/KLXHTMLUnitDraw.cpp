// Drawing a laid-out text: line by line, each item at its place on the
// line's base line, through one off-screen buffer unless told otherwise.
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "klx/controls/KLXHTMLUnit.h"
#include "klx/core/KLXGraph.h"
#include "klx/core/KLXList.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Lightness above which text is darkened rather than lightened.
constexpr int kAdjustLightness = 160;
constexpr BYTE kAdjustPercent = 50;
// A bullet sits this far left of the square of a list mark.
constexpr int kBulletShift = 5;
// The height of a horizontal rule.
constexpr int kRuleHeight = 2;

TKLXHTMLItem* ItemOf(PKLXBiDynNode n) { return n != nullptr ? static_cast<TKLXHTMLItem*>(n->item) : nullptr; }

TColor Adjusted(TColor Color, TColor AdjustFrom) {
  if (AdjustFrom == clNone || Color == clNone) return Color;
  const int lightness = (KLXRGBToHLS(ColorToRGB(AdjustFrom)) >> 8) & 0xFF;
  return lightness > kAdjustLightness ? KLXDarkenColor(ColorToRGB(Color), kAdjustPercent)
                                      : KLXLightenColor(ColorToRGB(Color), kAdjustPercent);
}

}  // namespace

void TKLXHTMLRender::DrawText(TCanvas* Canvas, const TPoint& SrcPoint, const TRect& R, TColor AdjustFromColor) {
  DrawTextEx(Canvas, SrcPoint, R, false, 0, 0, 0, 0, AdjustFromColor);
}

void TKLXHTMLRender::DrawTextEx(TCanvas* ACanvas, const TPoint& ASrcPoint, const TRect& AR, bool UseOverColors,
                                TColor AColor, TColor ABkColor, TColor ASelColor, TColor ASelBkColor,
                                TColor AAdjustFromColor) {
  if (FData == nullptr) return;
  TKLXHTMLData* data = FData;
  const int width = AR.right - AR.left + 1, height = AR.bottom - AR.top + 1;
  // The part of the rectangle the canvas shows: only its lines are drawn,
  // and only it is buffered.
  TRect shown{AR.left, AR.top, AR.left + width, AR.top + height};
  RECT box{};
  if (GetClipBox(ACanvas->GetHandle(), &box) != ERROR)
    shown = TRect{std::max<LONG>(shown.left, box.left), std::max<LONG>(shown.top, box.top),
                  std::min<LONG>(shown.right, box.right), std::min<LONG>(shown.bottom, box.bottom)};
  data->SetRect(AR);
  if (shown.right <= shown.left || shown.bottom <= shown.top) return;
  TCanvas* canvas = ACanvas;
  TPoint origin{AR.left, AR.top};
  TRect band = shown;  // the shown part on the canvas drawn to
  if (FDoubleBuffered) {
    const int sw = shown.right - shown.left, sh = shown.bottom - shown.top;
    FBitmap->SetSize(sw, sh);
    canvas = FBitmap->GetCanvas();
    canvas->CopyRect(TRect{0, 0, sw, sh}, ACanvas, shown);
    canvas->GetBrush()->SetColor(ACanvas->GetBrush()->GetColor());
    origin = TPoint{AR.left - shown.left, AR.top - shown.top};
    band = TRect{0, 0, sw, sh};
  }
  const TColor startBrush = canvas->GetBrush()->GetColor();
  HDC dc = canvas->GetHandle();
  const UINT savedAlign = SetTextAlign(dc, TA_BASELINE);
  canvas->GetFont()->SetCharset(data->GetCharset());
  const int gap = data->GetLineGap();
  // Positions on the canvas of a point of the text.
  // Positions along a line add up in 64 bits: a line of many wide items
  // passes what an int holds.
  auto cx = [&](long long x) {
    return static_cast<int>(std::clamp<long long>(origin.x + x - ASrcPoint.x, INT_MIN / 2, INT_MAX / 2));
  };
  auto cy = [&](int y) { return origin.y + y - ASrcPoint.y; };
  // Whether a line lies in the shown band; a line's height of room above and
  // below keeps raised runs and overhanging letters of its neighbours.
  auto lineShown = [&](int lineTop, int lineHeight) {
    return cy(lineTop + 2 * lineHeight) > band.top && cy(lineTop - lineHeight) < band.bottom;
  };
  // Whether the rest of a line holds an embedded control, which is placed
  // also while its line is not shown.
  auto holdsControl = [](PKLXBiDynNode n) {
    for (n = n->next; n != nullptr && !ItemOf(n)->IsBreak(); n = n->next)
      if (ItemOf(n)->FItemType == hitControl) return true;
    return false;
  };

  int top = 0, lineHeight = 0, descent = 0;
  long long x = 0;
  bool visible = false;
  TKLXHTMLBreakItem* line = nullptr;
  for (PKLXBiDynNode n = data->GetArray()->FirstItem(); n != nullptr; n = n->next) {
    TKLXHTMLItem* item = ItemOf(n);
    if (item->IsBreak()) {
      if (line != nullptr) top += line->FHeight;
      if (top > AR.bottom - AR.top + 1 + ASrcPoint.y) break;
      line = static_cast<TKLXHTMLBreakItem*>(item);
      lineHeight = line->FHeight;
      descent = line->LineDescent();
      x = LineStartX(line, width);
      visible = lineShown(top, lineHeight);
      if (item->FItemType == hitLI && (visible || holdsControl(n))) {
        // The mark is as wide as an average character of its font (the
        // break item's own width is the laid-out line's).
        const int s = item->GetWidth();
        TColor marker = UseOverColors && item->FFntCnt == 0 ? AColor : item->FontColor;
        const int lx = static_cast<int>(x);  // the line's start: an int
        TRect square{lx - 1 - s, 0, lx - 1, 0};
        square.top = top + (lineHeight - descent - s) / 2;
        square.bottom = square.top + s;
        if (static_cast<TKLXHTMLBreakItem*>(item)->FListItemN <= 0) {
          if (!visible) continue;
          canvas->GetBrush()->SetStyle(bsSolid);
          canvas->GetBrush()->SetColor(marker);
          canvas->GetPen()->SetColor(marker);
          canvas->Ellipse(cx(square.left - kBulletShift), cy(square.top), cx(square.right - kBulletShift),
                          cy(square.bottom));
        } else {
          const String number = IntToStr(static_cast<TKLXHTMLBreakItem*>(item)->FListItemN) + u".";
          canvas->GetBrush()->SetColor(startBrush);
          canvas->GetBrush()->SetStyle(bsClear);
          // The number is written in the font of its list item.
          TFont* font = canvas->GetFont();
          font->SetStyle(item->FontStyle);
          font->SetName(item->FFontRef);
          font->SetHeight(item->FontHeight);
          font->SetColor(item->FontColor);
          if (visible) canvas->TextOut(cx(x), cy(top + lineHeight - descent), number);
          x += canvas->TextWidth(number);
        }
      }
      continue;
    }
    if (line == nullptr) continue;
    switch (item->FItemType) {
      case hitChar:
      case hitVar: {
        // A run wholly beside the shown band is not drawn; its font height
        // is room enough for letters that lean or overhang past its advance.
        const long long overhang = std::abs(static_cast<long long>(item->FontHeight)) + 2;
        if (!visible || cx(x + item->FWidth + overhang) <= band.left || cx(x - overhang) >= band.right) {
          x += item->FWidth;
          break;
        }
        const bool selected = item == data->GetSelectedItem();
        TColor bg, fg;
        if (selected) {
          bg = UseOverColors ? ASelBkColor : data->GetHighlightBgColor();
          fg = UseOverColors ? ASelColor : data->GetHighlightColor();
        } else if (UseOverColors && item->FFntCnt == 0) {
          bg = ABkColor;
          fg = AColor;
        } else {
          bg = item->FontBgColor;
          fg = item->FontColor;
          if (item->IsLink() && fg == clNone) fg = data->GetLinkColor();
        }
        fg = Adjusted(fg, AAdjustFromColor);
        TFont* font = canvas->GetFont();
        font->SetStyle(item->IsLink() ? data->GetLinkStyle() : item->FontStyle);
        font->SetName(item->FFontRef);
        const int h = item->FontHeight;
        font->SetHeight(item->IsSub() || item->IsSuper() ? h - 2 * (h > 0 ? 1 : (h < 0 ? -1 : 0)) : h);
        font->SetColor(fg == clNone ? clWindowText : fg);
        if (bg == clNone) {
          canvas->GetBrush()->SetStyle(bsClear);
        } else {
          canvas->GetBrush()->SetColor(bg);
          canvas->GetBrush()->SetStyle(bsSolid);
        }
        String text = item->FText;
        if (x == 0) text.erase(0, text.find_first_not_of(u' ') == String::npos ? text.size() : text.find_first_not_of(u' '));
        int baseline = top + lineHeight - descent;
        if (item->IsSuper())
          baseline -= item->FHeight / 2;
        else if (item->IsSub())
          baseline += item->FHeight / 4;
        if (!text.empty()) canvas->TextOut(cx(x), cy(baseline), text);
        x += item->FWidth;
        break;
      }
      case hitIndent:
        if ((item->FBoolState & KLXHTMLAbsIndentBit) != 0)
          x = item->FWidth;
        else
          x += item->FWidth;
        break;
      case hitBitmap: {
        if (!visible) {
          x += item->FWidth + 1;
          break;
        }
        TPicture picture;
        DoImageNeeded(item->FText, &picture);
        TGraphic* graphic = picture.GetGraphic();
        if (graphic != nullptr && !graphic->GetEmpty()) {
          auto* bitmap = dynamic_cast<TBitmap*>(graphic);
          if (bitmap != nullptr && item->FTransparent) {
            const TColor trans = bitmap->GetCanvas()->GetPixel(0, bitmap->GetHeight() - 1);
            KLXDrawTransparentBitmap(dc, bitmap, cx(x), cy(top + gap),
                                     TRect{0, 0, item->FWidth, item->FHeight - gap}, trans);
          } else {
            canvas->StretchDraw(TRect{cx(x), cy(top + lineHeight + gap - item->FHeight), cx(x + item->FWidth),
                                      cy(top + lineHeight + gap)},
                                graphic);
          }
        }
        x += item->FWidth + 1;
        break;
      }
      case hitHR: {
        if (!visible) break;
        const long long right = item->FWidth != 0 ? x + item->FWidth : std::max(line->FWidth, width + 1);
        TRect r{cx(x), cy(top + lineHeight / 2), cx(right), cy(top + lineHeight / 2) + kRuleHeight};
        KLXDrawBevel(canvas, r, TKLXBevelStyle::bvRaised, clBtnShadow, clBtnFace, 1);
        break;
      }
      case hitInput: {
        if (!visible) {
          x += item->FWidth;
          break;
        }
        const TRect r{cx(x), cy(top + lineHeight + gap - item->FHeight), cx(x + item->FWidth), cy(top + item->FHeight)};
        if (auto* input = dynamic_cast<TKLXHTMLInputItem*>(item); input != nullptr && input->GetPainter() != nullptr)
          input->GetPainter()->PaintTo(canvas, r);
        x += item->FWidth;
        break;
      }
      case hitControl: {
        auto* ci = static_cast<TKLXHTMLControlItem*>(item);
        TControl* control = ci->GetControl();
        if (control != nullptr) {
          const TRect r{cx(x), cy(top + lineHeight + gap - item->FHeight), cx(x + item->FWidth),
                        cy(top + item->FHeight)};
          int ax = 0, ay = 0;
          DoAdjustControlPosition(control, data->GetAuxData(), ax, ay);
          TControl* shown = GetControl();
          if (auto* owner = dynamic_cast<TWinControl*>(control->GetOwner())) {
            control->SetParent(owner);
            control->SetBounds(ax + r.left + data->GetHOffset(), ay + r.top + data->GetVOffset(),
                               control->GetWidth(), control->GetHeight());
          } else if (shown != nullptr && shown->GetParent() != nullptr) {
            control->SetParent(shown->GetParent());
            control->SetBounds(shown->GetLeft() + ax + r.left, shown->GetTop() + ay + r.top, control->GetWidth(),
                               control->GetHeight());
          }
          bool visible = true;
          DoSetControlVisibility(control, data->GetAuxData(), visible);
          control->SetVisible(visible);
        }
        x += item->FWidth;
        break;
      }
      default:
        break;
    }
  }
  SetTextAlign(dc, savedAlign);
  if (FDoubleBuffered) {
    ACanvas->CopyRect(shown, canvas, TRect{0, 0, shown.right - shown.left, shown.bottom - shown.top});
    // The buffer is the size of what was drawn, a label's whole face: it is
    // not kept between paints (a window of labels would hold as many faces).
    FBitmap = std::make_unique<TBitmap>();
  }
}

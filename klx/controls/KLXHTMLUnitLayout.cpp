// Measuring items, laying them out in lines, and finding the item under a point.
#include <algorithm>
#include <climits>

#include "klx/controls/KLXHTMLUnit.h"
#include "klx/core/KLXGraph.h"
#include "klx/core/KLXGraphUtils.h"
#include "klx/core/KLXList.h"
#include "platform/gdi/Gdi.h"

namespace {

// Subscript and superscript runs use a font this much smaller.
constexpr int kScriptShrink = 2;

// The shrink goes towards zero whatever the sign of the font height: 16 becomes 14, -13 becomes
// -11, and 0 stays 0. DrawTextEx does the same sum when it paints, and the two must agree or runs
// are measured in another size than they are drawn.
int ScriptHeight(const TKLXHTMLItem* item) {
  const int h = item->FontHeight;
  if (!item->IsSub() && !item->IsSuper()) return h;
  return h - kScriptShrink * (h > 0 ? 1 : (h < 0 ? -1 : 0));
}

// Leaves the item's font selected in the measuring canvas, so the metrics are those of the reduced
// font for subscript and superscript.
TEXTMETRICW ItemMetrics(TKLXHTMLRender* render, const TKLXHTMLItem* item) {
  render->SelectItemFont(item);
  TEXTMETRICW tm{};
  KLXGetTextMetrics(render->GetMeasureCanvas()->GetHandle(), tm);
  return tm;
}

// The height of an item before the line gap; `next` is the item after it.
int RawHeight(TKLXHTMLRender* render, TKLXHTMLItem* item, const TKLXHTMLItem* next, int& BaseLine) {
  // BaseLine is written for text runs only; callers set it to 0 beforehand for the other kinds.
  switch (item->FItemType) {
    case hitChar: {
      const TEXTMETRICW tm = ItemMetrics(render, item);
      BaseLine = tm.tmDescent;
      return tm.tmHeight;
    }
    case hitSoftBreak:
    case hitBreak:
    // A break followed by content adds no height of its own, as the items after it make the line.
    // A break at the very end of the list has no next item and gives 0 too.
    case hitLI:
      // An empty line is as high as its font.
      return next != nullptr && next->IsBreak() ? ItemMetrics(render, item).tmHeight : 0;
    case hitBitmap:
    case hitInput:
    case hitControl:
      return item->FHeight;
    default:
      return 0;
  }
}

int ItemHeight(TKLXHTMLRender* render, TKLXHTMLItem* item, const TKLXHTMLItem* next, int& BaseLine) {
  const TKLXHTMLData* data = item->FOwner;
  int h = RawHeight(render, item, next, BaseLine);
  // Line spacing is a minimum, applied through the break item that opens each line. With a spacing
  // of 20, a font 13 high and a gap of 2, an empty line comes to 22.
  if (item->IsBreak() && data->GetLineSpacing() != 0) h = std::max(h, data->GetLineSpacing());
  return h + data->GetLineGap();
}

TKLXHTMLItem* ItemOf(PKLXBiDynNode n) { return n != nullptr ? static_cast<TKLXHTMLItem*>(n->item) : nullptr; }

}  // namespace

// ---- measuring ----

void TKLXHTMLRender::SelectItemFont(const TKLXHTMLItem* Item) {
  TFont* font = FCanvas->GetFont();
  const TFontCharset charset = Item->FOwner->GetCharset();
  const int height = ScriptHeight(Item);
  // Font changes cost a new font object: only what differs is set.
  if (font->GetStyle() != Item->FontStyle) font->SetStyle(Item->FontStyle);
  if (font->GetCharset() != charset) font->SetCharset(charset);
  if (font->GetName() != Item->FFontRef) font->SetName(Item->FFontRef);
  if (font->GetHeight() != height) font->SetHeight(height);
}

int TKLXHTMLRender::MeasureText(const TKLXHTMLItem* Item, const String& Text) {
  // The font has to be selected first, since both ways of measuring work on the canvas handle with
  // whatever font it holds.
  SelectItemFont(Item);
  // Without tabs and line ends a single line is as wide as the text's
  // extent; with them it is measured the way it is drawn.
  if (std::none_of(Text.begin(), Text.end(), [](char16_t c) { return c == u'\t' || c == u'\r' || c == u'\n'; })) {
    SIZE size{};
    GetTextExtentPoint32W(FCanvas->GetHandle(), Text.c_str(), static_cast<int>(Text.size()), &size);
    return size.cx;
  }
  TRect r{0, 0, 0, 0};
  // With DT_CALCRECT nothing is drawn and r grows to fit the text; DT_NOPREFIX makes an ampersand
  // count as a character of its own.
  KLXDrawText(FCanvas->GetHandle(), Text, -1, r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  return r.right - r.left;
}

int TKLXHTMLItem::GetWidth() {
  TKLXHTMLRender* render = FOwner != nullptr ? FOwner->GetRender() : nullptr;
  switch (FItemType) {
    case hitChar:
    case hitVar:
      // The measured width is kept in FTWidth and taken again only when the field holds
      // KLXHTMLNotMeasured, so a change of text or font must put that mark back. Without a render
      // the item stays unmeasured.
      if (FTWidth == KLXHTMLNotMeasured && render != nullptr) FTWidth = render->MeasureText(this, FText) + 1;
      return std::max(FTWidth, 0);
    case hitLI:
      return render != nullptr ? ItemMetrics(render, this).tmAveCharWidth : 0;
    case hitUL:
    case hitOL:
      return render != nullptr ? ItemMetrics(render, this).tmMaxCharWidth : 0;
    case hitBitmap:
    case hitInput:
    case hitControl:
    case hitHR:
    case hitIndent:
      return FWidth;
    default:
      return 0;
  }
}

int TKLXHTMLItem::GetHeight(int& BaseLine) {
  TKLXHTMLRender* render = FOwner != nullptr ? FOwner->GetRender() : nullptr;
  if (render == nullptr) return 0;
  TKLXList* list = FOwner->GetArray();
  const TKLXHTMLItem* next = nullptr;
  // The height of a break depends on what follows it, so the item's place in the list is searched
  // for from the start; each call costs a walk through the list.
  for (PKLXBiDynNode n = list->FirstItem(); n != nullptr; n = n->next)
    if (n->item == this) {
      next = ItemOf(n->next);
      break;
    }
  return ItemHeight(render, this, next, BaseLine);
}

// ---- line layout ----

void TKLXHTMLRender::CalcTokenSizes(TKLXHTMLData* Data) {
  TKLXHTMLData* saved = FData;
  FData = Data;
  TSize size{0, 0};
  PKLXBiDynNode n = Data->GetArray()->FirstItem();
  while (n != nullptr) {
    // A line: a break item and the items up to the next one.
    auto* lineItem = ItemOf(n);
    // Only the first line can lack a break item, because the loop below stops at the next break.
    // Such a line has nowhere to keep its measures and counts only towards the total size.
    TKLXHTMLBreakItem* line = lineItem->IsBreak() ? static_cast<TKLXHTMLBreakItem*>(lineItem) : nullptr;
    long long w = 0;
    int lineHeight = 0, descent = 0;
    bool first = true;
    // The flag lets the opening break item itself through, which also makes sure that each round
    // moves on by at least one item.
    for (; n != nullptr && (first || !ItemOf(n)->IsBreak()); n = n->next, first = false) {
      TKLXHTMLItem* item = ItemOf(n);
      int d = 0;
      item->FWidth = item->GetWidth();
      item->FHeight = ItemHeight(this, item, ItemOf(n->next), d);
      // An absolute indent sets the position instead of adding to it: after 50 pixels of text, an
      // indent of 30 puts w back to 30.
      if (item->FItemType == hitIndent && (item->FBoolState & KLXHTMLAbsIndentBit) != 0)
        w = item->FWidth;
      else
        w += item->FWidth;
      if (item->FItemType == hitChar) {
        const int h = item->FHeight;
        // Room for the shifted baseline: at a height of 16 a subscript adds 4 to both descent and
        // height, while a superscript takes 8 off its descent and grows to 26. A descent below
        // zero is dropped by the maximum further down.
        if (item->IsSub()) {
          d += h / 4;
          item->FHeight += h / 4;
        } else if (item->IsSuper()) {
          d -= h / 2;
          item->FHeight += (2 * h) / 3;
        }
      }
      lineHeight = std::max(lineHeight, item->FHeight);
      descent = std::max(descent, d);
    }
    if (line != nullptr) {
      line->FHeight = lineHeight;
      line->FWidth = static_cast<int>(std::clamp<long long>(line->FIndent + w, INT_MIN / 2, INT_MAX / 2));
      // The descent is packed into the upper 16 bits of FParams and the lower 16 are kept: a
      // descent of 4 is stored as 0x40000.
      line->FParams = (line->FParams & 0xFFFF) | (static_cast<std::uint32_t>(std::min(descent, 0xFFFF)) << 16);
      size.cx = std::max<LONG>(size.cx, line->FWidth);
    } else {
      size.cx = static_cast<LONG>(std::clamp<long long>(std::max<long long>(size.cx, w), 0, INT_MAX / 2));
    }
    size.cy += lineHeight + Data->GetLineGap();
  }
  Data->FTextSize = size;
  FData = saved;
}

int TKLXHTMLRender::LineStartX(TKLXHTMLBreakItem* Line, int Width) {
  // A line wider than the room is aligned within its own width, so it starts near the left edge.
  // For a line of 80 in 200, centred text starts at 59 and right-aligned text at 119.
  const int w = std::max(Line->FWidth, Width);
  switch (Line->Alignment()) {
    case KLXHTMLAlignCenter:
      return (w - Line->FWidth - 1) / 2;
    case KLXHTMLAlignRight:
      return w - Line->FWidth - 1;
    default:
      return Line->FIndent;
  }
}

// ---- hit testing ----

TKLXHTMLItem* TKLXHTMLRender::GetItemAt(const TPoint& Point, const TPoint& SrcPoint, const TRect& R) {
  if (FData == nullptr) return nullptr;
  // An R of no width stands for the rectangle stored with the data, which DrawTextEx sets at each
  // call.
  const TRect rect = R.right - R.left != 0 ? R : FData->GetRect();
  const int px = Point.x + SrcPoint.x, py = Point.y + SrcPoint.y;
  int top = 0;
  PKLXBiDynNode n = FData->GetArray()->FirstItem();
  while (n != nullptr) {
    TKLXHTMLItem* lineItem = ItemOf(n);
    // Text before the first break belongs to no line; DrawTextEx does not paint it either.
    if (!lineItem->IsBreak()) return nullptr;
    auto* line = static_cast<TKLXHTMLBreakItem*>(lineItem);
    const int bottom = top + line->FHeight;
    n = n->next;
    // The bottom edge belongs to the next line here, and a line of no height is passed over.
    if (bottom <= py) {
      while (n != nullptr && !ItemOf(n)->IsBreak()) n = n->next;
      top = bottom;
      continue;
    }
    long long x = LineStartX(line, rect.right - rect.left);
    for (; n != nullptr && !ItemOf(n)->IsBreak(); n = n->next) {
      TKLXHTMLItem* item = ItemOf(n);
      if (item->FItemType == hitChar || item->FItemType == hitVar) {
        // A run is hit on the cell its letters are painted in: on the line's
        // baseline, raised or lowered as drawn, as high as its own font.
        int baseline = bottom - line->LineDescent();
        // The same shifts as in DrawTextEx; a change to one has to be made in the other, or clicks
        // miss raised and lowered runs.
        if (item->IsSuper())
          baseline -= item->FHeight / 2;
        else if (item->IsSub())
          baseline += item->FHeight / 4;
        const TEXTMETRICW tm = ItemMetrics(this, item);
        // The right edge is left out, so where two runs meet the point belongs to the second one.
        if (px >= x && px < x + item->FWidth && py >= baseline - tm.tmAscent && py < baseline + tm.tmDescent)
          return item;
      } else if (px >= x && px <= x + item->FWidth && py >= bottom - item->FHeight && py <= bottom) {
        return item;
      }
      if (item->FItemType == hitIndent && (item->FBoolState & KLXHTMLAbsIndentBit) != 0)
        x = item->FWidth;
      else
        // A picture keeps a pixel of room after it, as it is drawn.
        x += item->FWidth + (item->FItemType == hitBitmap ? 1 : 0);
    }
    // The point's line has been searched and the others lie above or below it, so nothing is hit.
    return nullptr;
  }
  return nullptr;
}

// The footer: a strip below the rows, outside the area the base grid lays
// its cells out in, with one sunken cell per column holding the column's
// footer value.
#include <algorithm>
#include <initializer_list>

#include "keyflow/grid/kfdbgrid.h"
#include "platform/gdi/Gdi.h"

namespace {

// The footer cells are this much smaller than the strip at top and bottom.
constexpr int kFooterCellInset = 2;
// Footer text starts this far into its cell and ends this far before the column's width.
constexpr int kFooterTextIndent = 5;
constexpr int kFooterTextTrim = 7;

// Lines through the points given, in one colour.
void Path(TCanvas* c, TColor color, std::initializer_list<TPoint> points) {
  // LineTo paints up to its end point but not the point itself, as in GDI, so an end coordinate
  // lies one past the last pixel coloured. The list needs at least one point, since the first is
  // read without a test.
  c->GetPen()->SetColor(color);
  auto it = points.begin();
  c->MoveTo(it->x, it->y);
  for (++it; it != points.end(); ++it) c->LineTo(it->x, it->y);
}

}  // namespace

// Takes the footer strip off the bottom, so that the base grid lays out its rows above it. A set
// height of 20 takes off 20 pixels, or 22 with dgFooter3DCells.
TRect TkfCustomDBGrid::GetClientRect() {
  TRect r = TCustomControl::GetClientRect();
  if (!FOptions.Contains(dgShowFooter)) return r;
  int height = FFooterHeight;
  // Zero stands for an automatic height: one text line in the grid's font size plus 6 pixels.
  if (height == 0) {
    TCanvas* canvas = MeasureCanvas();
    TFont* font = canvas->GetFont();
    const int savedSize = font->GetSize();
    // The size is set for this one measurement and put back below, so the measuring canvas leaves
    // as it came.
    font->SetSize(GetFont()->GetSize());
    height = canvas->TextHeight(u"W") + 6;
    font->SetSize(savedSize);
  }
  if (FOptions.Contains(dgFooter3DCells)) height += 2;
  // A window lower than the strip yields an empty rectangle instead of one whose bottom lies above
  // its top.
  r.bottom = std::max<LONG>(r.top, r.bottom - height);
  return r;
}

TRect TkfCustomDBGrid::GetFooterRect() {
  TRect r;
  // Without the footer the strip is placed 3 pixels below the client area, out of view.
  r.top = FOptions.Contains(dgShowFooter) ? GetClientRect().bottom : TCustomControl::GetClientRect().bottom + 3;
  // For a set height, bottom is the last pixel row of the strip: top 280 and height 20 give 299,
  // the row where PaintFooter draws its lowest line.
  if (FFooterHeight != 0) r.bottom = r.top + FFooterHeight - 1;
  else r.bottom = r.top + GetCanvas()->TextHeight(u"W") + 6;
  if (FOptions.Contains(dgFooter3DCells)) r.bottom += 2;
  r.left = 0;
  r.right = GetClientWidth();
  return r;
}

int TkfCustomDBGrid::GetEffectiveFooterHeight() {
  if (!FOptions.Contains(dgShowFooter)) return 0;
  // Slightly more than GetClientRect takes off: a set height of 20 counts as 21, and an automatic
  // one as text height plus 8 instead of 6.
  int height = FFooterHeight != 0 ? FFooterHeight + 1 : MeasureCanvas()->TextHeight(u"W") + 8;
  if (FOptions.Contains(dgFooter3DCells)) height += 2;
  return height;
}

void TkfCustomDBGrid::InvalidateFooter() {
  // Reading the handle would create the window, as VCL controls do, so nothing happens before
  // there is one.
  if (!HandleAllocated()) return;
  const TRect r = GetFooterRect();
  ::InvalidateRect(GetHandle(), &r, FALSE);
}

void TkfCustomDBGrid::SetFooterColor(TColor Value) {
  if (Value == FFooterColor) return;
  FFooterColor = Value;
  LayoutChanged();
}

void TkfCustomDBGrid::SetFooterCellColor(TColor Value) {
  if (Value == FFooterCellColor) return;
  FFooterCellColor = Value;
  LayoutChanged();
}

void TkfCustomDBGrid::SetFooterHeight(int Value) {
  // A negative height becomes 0 and so selects the automatic height.
  Value = std::max(0, Value);
  if (Value == FFooterHeight) return;
  FFooterHeight = Value;
  LayoutChanged();
}

void TkfCustomDBGrid::PaintFooter() {
  TCanvas* canvas = GetCanvas();
  TRect f = GetFooterRect();
  const int lastCol = GetColCount() - 1;
  if (FPadColumnStyle == pcsPlain) {
    // In the plain style the strip ends with the last column in view. An empty cell rectangle
    // leaves the edge found so far, and 0 at the end means that no column was found, so the strip
    // keeps its full width.
    int right = 0;
    for (int c = GetLeftCol(); c <= lastCol; ++c) {
      const TRect cell = TCustomGrid::CellRect(c, GetRowCount() - 1);
      if (cell.right > cell.left) right = cell.right;
    }
    if (right > 0) f.right = right;
  } else {
    f.right = GetClientWidth();
  }
  // The background goes first, because the frame lines and cells below are drawn over it.
  FillWithFixedBitmap(f, -1, FFooterColor);

  const TColor light = FLineColors.HighlightColor;
  Path(canvas, light, {{f.left, f.top - 1}, {f.left, f.bottom}});
  if (FPadColumnStyle == pcsPlain || (FPadColumnStyle == pcsPadHeader && GetBorderStyle() != bsNone)) {
    Path(canvas, clBlack, {{f.left, f.top - 1}, {f.right, f.top - 1}});
    Path(canvas, clBlack, {{f.right, f.top - 1}, {f.right, f.bottom + 1}});
    Path(canvas, light, {{f.left, f.top}, {f.right, f.top}});
    Path(canvas, light, {{f.left, f.top}, {f.left, f.bottom}});
    Path(canvas, clBlack, {{f.left, f.bottom - 1}, {f.right, f.bottom - 1}});
  }
  Path(canvas, clBlack, {{f.left, f.bottom}, {f.right, f.bottom}});
  // Without active data the strip stays framed but empty, as the cells need columns and fields.
  if (!FDataLink->GetActive()) return;

  // Fixed columns and scrolled ones are painted separately, which leaves out the columns scrolled
  // away between them.
  for (int c = FIndicatorOffset; c < GetFixedCols(); ++c) PaintFooterCell(c, f);
  for (int c = GetLeftCol(); c <= lastCol; ++c) PaintFooterCell(c, f);
}

void TkfCustomDBGrid::PaintFooterCell(int ACol, const TRect& Footer) {
  TRect w = TCustomGrid::CellRect(ACol, 0);
  // A scrolling column that starts left of the right edge of column 0 is skipped, or it would
  // paint over that column.
  if (GetFixedCols() > 0 && ACol > 0 && ACol >= GetFixedCols() && w.left < TCustomGrid::CellRect(0, 0).right) return;
  if (w.right <= w.left) return;
  TCanvas* canvas = GetCanvas();
  const int dataCol = ACol - FIndicatorOffset;
  const String text = ColumnForDataCol(dataCol)->GetFooterValue();
  bool defaultDrawing = true;
  // Brush and font are set before the event, so a handler starts with the cell colour and the
  // grid's font.
  canvas->GetBrush()->SetColor(FFooterCellColor);
  canvas->SetFont(GetFont());
  w.top = Footer.top + kFooterCellInset;
  w.bottom = Footer.bottom - kFooterCellInset;
  TField* field = DataColField(dataCol);
  if (OnDrawFooterCell) OnDrawFooterCell(this, canvas, w, field, text, defaultDrawing);
  if (!defaultDrawing || text.empty()) return;
  // The fill comes after the event, so whatever a handler drew is covered unless it cleared
  // defaultDrawing.
  FillWithFixedBitmap(w, -1, clNone);

  w.top = Footer.top + 1;
  w.bottom = Footer.bottom - 1;
  w.left -= 1;
  if (ACol == GetColCount() - 1 && FPadColumnStyle != pcsPlain && GetClientWidth() > w.right + 1) w.right += 1;
  const int L = w.left, T = w.top, R = w.right, B = w.bottom;
  const TColor light = FLineColors.HighlightColor;
  Path(canvas, FLineColors.ShadowColor, {{L + 1, B - 2}, {L + 1, T + 1}, {R - 1, T + 1}});
  if (FOptions.Contains(dgFooter3DCells)) {
    Path(canvas, clBlack, {{L + 2, B - 2}, {L + 2, T + 2}, {R - 1, T + 2}});
    Path(canvas, light, {{L + 2, B - 2}, {R - 1, B - 2}, {R - 1, T + 1}});
    Path(canvas, clBtnFace, {{L + 3, B - 3}, {R - 2, B - 3}, {R - 2, T + 1}});
  } else {
    Path(canvas, light, {{L + 2, B - 2}, {R - 1, B - 2}, {R - 1, T + 1}});
  }

  const TAlignment alignment = field ? field->GetAlignment() : taLeftJustify;
  UINT format = DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX;
  if (alignment == taRightJustify) format |= DT_RIGHT;
  else if (alignment == taCenter) format |= DT_CENTER;
  const int span = w.left;
  // Centres one line of text: a cell 18 pixels high with text 12 high starts it 3 pixels down.
  w.top += (w.bottom - w.top - canvas->TextHeight(u"A")) / 2;
  w.left += kFooterTextIndent;
  // With a cell starting at 50 and a column 100 wide, the text runs from 55 to 148.
  w.right = w.left + GetColWidths(ACol) - kFooterTextTrim;
  if (MirrorsDrawing()) {
    if (alignment == taRightJustify) {
      format = DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX;
    } else {
      // Mirrored text that is not right-aligned gets a rectangle just wide enough for it: text 30
      // wide in a cell starting at 50 uses 50 to 82, or less if the column ends sooner.
      w.left = span;
      w.right = std::min<LONG>(w.right, span + canvas->TextWidth(text) + 2);
    }
  }
  HDC dc = canvas->GetHandle();
  SetBkMode(dc, TRANSPARENT);
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &w, format);
}

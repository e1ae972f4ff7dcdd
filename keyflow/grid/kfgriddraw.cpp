// Cell drawing: what a cell is (title, group header, search strip,
// indicator, data cell), its font, colours and background, the title image,
// the cell text and the drawing events around each cell.
#include <algorithm>
#include <cmath>

#include "keyflow/common/KFDrawUtils.h"
#include "keyflow/common/KFPropAccess.h"
#include "keyflow/edits/kfbitmap.h"
#include "keyflow/grid/kfdbgrid.h"
#include "keyflow/grid/kfgridbitmaps.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/ImgList.h"

namespace {

// TColor keeps red in the low byte and blue in the third, so this value is red and the next one is
// blue.
constexpr TColor kHotUrlColor = static_cast<TColor>(0x0000FF);
constexpr TColor kUrlColor = static_cast<TColor>(0xFF0000);
// Data text stands this far from the cell's left, and from its top with row lines (one less without).
constexpr int kDataTextDX = 2;
constexpr int kDataTextDY = 2;
// Title text stands this far right of the cell's left (plus the pressed offset).
constexpr int kTitleTextDX = 2;
// No cell reaches further right than this many control widths.
constexpr int kMaxCellWidths = 2;
// The graphic header some blobs put before a picture: 16-bit 1, 16-bit $0100, 32-bit length.
constexpr int kGraphicHeaderSize = 8;

// Restores the data link's active record when a drawing step ends, also by an exception.
struct ActiveRecordScope {
  // Saved is read in the initialiser list, before the body moves the link to the new record. The
  // link must not be null and must outlive the scope.
  TkfGridDataLink* Link;
  int Saved;
  ActiveRecordScope(TkfGridDataLink* link, int record) : Link(link), Saved(link->GetActiveRecord()) {
    Link->SetActiveRecord(record);
  }
  ~ActiveRecordScope() { Link->SetActiveRecord(Saved); }
  // A copy would restore the saved record a second time, perhaps in the middle of another drawing
  // step.
  ActiveRecordScope(const ActiveRecordScope&) = delete;
  ActiveRecordScope& operator=(const ActiveRecordScope&) = delete;
};

// Centre comes back unchanged, and two swaps cancel out. That matters because DrawDataCell mirrors
// for MirrorsDrawing() and kfWriteCellText mirrors again on a flipped canvas.
TAlignment Mirrored(TAlignment a) {
  if (a == taLeftJustify) return taRightJustify;
  if (a == taRightJustify) return taLeftJustify;
  return a;
}

// A negative horizontal window extent makes x run from right to left. Other mapping modes than
// MM_ANISOTROPIC are reported as not mirrored without looking at the extent.
bool CanvasIsMirrored(TCanvas* Canvas) {
  HDC dc = Canvas->GetHandle();
  if (GetMapMode(dc) != MM_ANISOTROPIC) return false;
  SIZE ext{};
  GetWindowExtEx(dc, &ext);
  return ext.cx < 0;
}

}  // namespace

// DX and DY inset the text from the top left of Rect, while the fill covers the whole Rect. With
// Rect {10,20,110,40}, DX 2, DY 2 and right alignment, the inner rectangle {2,2,98,19} becomes
// {12,22,108,39} on the canvas.
void kfWriteCellText(TCanvas* Canvas, const TRect& Rect, int DX, int Flags, TAlignment Alignment,
                     const String& Text, int DY) {
  const bool rtl = CanvasIsMirrored(Canvas);
  if (rtl) Alignment = Mirrored(Alignment);
  const int width = kfRectWidth(Rect);
  const int height = kfRectHeight(Rect);
  TRect r;
  // Centred text takes the full width while DX is below 3. A pressed title passes DX 3, which
  // moves the left edge to 2 and so the centre one pixel to the right.
  if (Alignment == taRightJustify) r = {DX, DY, width - 2, height - 1};
  else if (Alignment == taCenter) r = {DX < 3 ? 0 : 2, DY, width, height - 1};
  else r = {DX, DY, width, height - 1};
  r = TRect{r.left + Rect.left, r.top + Rect.top, r.right + Rect.left, r.bottom + Rect.top};

  Canvas->Refresh();
  Canvas->GetBrush()->SetStyle(bsSolid);
  if (!(Flags & kfdtNoFill)) Canvas->FillRect(Rect);
  HDC dc = Canvas->GetHandle();
  // Set after the brush work, straight on the device context, so that text leaves the pixels
  // between the glyphs alone. With kfdtNoFill this keeps an alternating row or bitmap painted
  // earlier.
  SetBkMode(dc, TRANSPARENT);
  const BYTE textFlags = static_cast<BYTE>(Flags & (kfdtPrefix | kfdtWordBreak));
  // The format is built twice. The first one serves only to measure whether r has room for just
  // one line; the second passes that answer on, or true whenever an ellipsis is asked for.
  const UINT base = kfAlignedTextFormat(Alignment, textFlags, false);
  UINT format = kfAlignedTextFormat(Alignment, textFlags, kfRectHoldsOneLine(dc, r, base) || (Flags & kfdtEndEllipsis));
  if (Flags & kfdtEndEllipsis) format |= DT_END_ELLIPSIS;
  if (rtl) {
    // The mirrored canvas flips the rectangle back; the text is laid out right to left.
    TRect measure = r;
    DrawText(dc, Text.c_str(), static_cast<int>(Text.size()), &measure, format | DT_CALCRECT);
    format |= DT_RTLREADING;
  }
  DrawText(dc, Text.c_str(), static_cast<int>(Text.size()), &r, format);
}

// Returns true only for a picture with a width and a height. Picture is emptied first, so a null
// field, a field without a dataset or a missing stream leaves no image of the previous cell
// behind. Exceptions other than EInvalidGraphic reach the caller.
bool kfLoadGridPicture(TField* Field, TBitmap* Picture) {
  Picture->SetSize(0, 0);
  TDataSet* dataSet = Field ? Field->GetDataSet() : nullptr;
  if (!dataSet) return false;
  std::unique_ptr<TStream> blob(dataSet->CreateBlobStream(Field, bmRead));
  if (!blob) return false;
  const Int64 size = blob->GetSize();
  std::uint8_t header[kGraphicHeaderSize] = {};
  Int64 start = 0;
  if (size >= kGraphicHeaderSize && blob->Read(header, kGraphicHeaderSize) == kGraphicHeaderSize) {
    // The length is stored low byte first and put together by hand, so the result does not depend
    // on the alignment of the buffer.
    const std::uint32_t length =
        header[4] | header[5] << 8 | header[6] << 16 | static_cast<std::uint32_t>(header[7]) << 24;
    // Both the marker and the length must fit, so a bare picture that happens to begin with the
    // same four bytes is not cut. A blob of 1008 bytes starting 01 00 00 01 E8 03 00 00 gives
    // length 1000, equal to 1008 - 8, and loading starts at 8.
    const bool marked = header[0] == 1 && header[1] == 0 && header[2] == 0 && header[3] == 1;
    if (marked && length == size - kGraphicHeaderSize) start = kGraphicHeaderSize;
  }
  // Reading the header has moved the stream, so it must be set back even when no header was found
  // and start is 0.
  blob->SetPosition(start);
  try {
    Picture->LoadFromStream(blob.get());
  } catch (const EInvalidGraphic&) {
    // Not a picture: the cell shows without one.
    Picture->SetSize(0, 0);
    return false;
  }
  return Picture->GetWidth() > 0 && Picture->GetHeight() > 0;
}

// DX is the last parameter here but the third in kfWriteCellText; both are plain integers, so the
// compiler will not notice a swap.
void TkfCustomDBGrid::WriteCellText(TCanvas* Canvas, const TRect& Rect, int Flags, TAlignment Alignment,
                                    const String& Text, int DY, int DX) {
  kfWriteCellText(Canvas, Rect, DX, Flags, Alignment, Text, DY);
}

// ---- colours and events

TColor TkfCustomDBGrid::GetHighlightColor() const {
  // clNone stands for "no colour set", in which case the system highlight colour is used.
  const TColor active = FPaintOptions->GetActiveRecordColor();
  return active != clNone ? active : clHighlight;
}

// A cell counts as highlighted when it is selected, or when its row is the current one and an
// active record colour is set. The two checks below can then narrow or replace that answer.
bool TkfCustomDBGrid::HighlightCell(int DataCol, int DataRow, TGridDrawState State, const String&) {
  bool h = State.Contains(gdSelected) ||
           (DataRow == RawToDataRow(GetRow()) && FPaintOptions->GetActiveRecordColor() != clNone);
  // Without dgAlwaysShowSelection the highlight shows only while the grid itself has the focus and
  // no child grid has it.
  if (h && !FOptions.Contains(dgAlwaysShowSelection)) h = FFocused && !ChildGridHasFocus();
  // With multi-select the row's own selection state replaces everything worked out above, so the
  // current row is not highlighted unless it is selected too.
  if (FOptions.Contains(dgMultiSelect) && DataCol >= 0 && !State.Contains(gdFixed)) return IsRowSelected(DataRow);
  return h;
}

// The change is found by comparing the canvas brush before and after the event, so ABrush has to
// be that same brush, as DrawTitleCell passes it. ChangedBrushColor then makes DrawTitleCell fill
// with the handler's colour instead of copying Row1Bitmap.
void TkfCustomDBGrid::DoCalcTitleAttributes(const String& AFieldName, TFont* AFont, TBrush* ABrush,
                                            TAlignment& ATitleAlignment) {
  const TColor before = GetCanvas()->GetBrush()->GetColor();
  if (OnCalcTitleAttributes) OnCalcTitleAttributes(this, AFieldName, AFont, ABrush, ATitleAlignment);
  ChangedBrushColor = GetCanvas()->GetBrush()->GetColor() != before;
}

void TkfCustomDBGrid::DoCalcCellColors(TField* Field, TGridDrawState State, bool Highlight, TFont* AFont,
                                       TBrush* ABrush) {
  if (OnCalcCellColors) OnCalcCellColors(this, Field, State, Highlight, AFont, ABrush);
}

// DrawDataCell calls this after setting the highlight colours, so a highlight alone does not count
// as a change; only a different colour from the handler does. ChangedBrushColor holds for the
// current cell and is overwritten by the next one.
void TkfCustomDBGrid::DoCalcCellColorsDetect(TField* Field, TGridDrawState State, bool Highlight, TFont* AFont,
                                             TBrush* ABrush) {
  TBrush* brush = GetCanvas()->GetBrush();
  const TColor before = brush->GetColor();
  DoCalcCellColors(Field, State, Highlight, AFont, ABrush);
  // System colours are turned into RGB first, so a window colour that is white at present also
  // counts as white.
  IsWhiteBackground = (ColorToRGB(brush->GetColor()) & 0xFFFFFF) == 0xFFFFFF;
  ChangedBrushColor = brush->GetColor() != before;
}

void TkfCustomDBGrid::DoDrawTitleCell(TCanvas* Canvas, TField* Field, bool& DefaultDrawing, const TRect& Rect) {
  if (OnDrawTitleCell) OnDrawTitleCell(this, Canvas, Field, DefaultDrawing, Rect);
}

void TkfCustomDBGrid::DoDrawGroupHeaderCell(TCanvas* Canvas, const String& GroupHeaderName, bool& DefaultDrawing,
                                            const TRect& Rect) {
  if (OnDrawGroupHeaderCell) OnDrawGroupHeaderCell(this, Canvas, GroupHeaderName, DefaultDrawing, Rect);
}

void TkfCustomDBGrid::DoCalcTitleImage(TField* Field, TkfTitleImageAttributes& Attributes) {
  if (OnCalcTitleImage) OnCalcTitleImage(this, Field, Attributes);
}

// ---- backgrounds

void TkfCustomDBGrid::PaintAlternatingRow(const TRect& Rect) {
  TCanvas* canvas = GetCanvas();
  if (FPaintOptions->AlternatingColorBitmap) {
    // Source and target use the same rectangle, so the pattern is fixed to the grid's surface and
    // runs on from cell to cell instead of starting afresh in each.
    canvas->CopyRect(Rect, FPaintOptions->AlternatingColorBitmap->GetCanvas(), Rect);
    return;
  }
  TBrush* brush = canvas->GetBrush();
  const TColor saved = brush->GetColor();
  brush->SetColor(FPaintOptions->GetAlternatingRowColor());
  canvas->FillRect(Rect);
  brush->SetColor(saved);
}

// Tries three backgrounds in order: the alternating row, the background bitmap, then a plain fill.
// FillColor matters only for the last, where clNone means the brush keeps its present colour. The
// brush colour is put back afterwards because the text step may still fill with it.
void TkfCustomDBGrid::FillWithBlendBitmap(const TRect& TempRect, int CurRelRow, TColor FillColor) {
  TCanvas* canvas = GetCanvas();
  TRect r = TempRect;
  // Without row lines the fill also takes the pixel row just below the cell, unless
  // dgHideBottomDataLine is set.
  const bool growDown = !FOptions.Contains(dgRowLines) && !FOptions.Contains(dgHideBottomDataLine);
  // With AlternatingEven false, rows 1, 3 and 5 take the alternating colour; with true, rows 0, 2
  // and 4. A negative row never does.
  if (FPaintOptions->GetAlternatingRowColor() != clNone &&
      FPaintOptions->GetAlternatingRowRegions().Contains(arrDataColumns) && CurRelRow >= 0 &&
      (CurRelRow % 2 != 0) != AlternatingEven) {
    if (!FOptions.Contains(dgColLinesDisableFixed)) r.left -= 1;
    if (growDown) r.bottom += 1;
    PaintAlternatingRow(r);
  } else if (FPaintOptions->HaveBackgroundForDataCells()) {
    if (growDown) r.bottom += 1;
    canvas->CopyRect(r, FPaintOptions->OrigBitmap->GetCanvas(), r);
  } else if (!OnBeforePaint) {
    // Reached only without an OnBeforePaint handler; with one, the cell keeps what is already on
    // the canvas.
    TBrush* brush = canvas->GetBrush();
    const TColor saved = brush->GetColor();
    if (FillColor != clNone) brush->SetColor(FillColor);
    canvas->FillRect(r);
    brush->SetColor(saved);
  }
}

// The counterpart for fixed cells, with Column1Bitmap as the bitmap. Title and indicator callers
// pass row -1, which keeps alternating colours out of them; fixed data columns pass their real
// row.
void TkfCustomDBGrid::FillWithFixedBitmap(const TRect& TempRect, int CurRelRow, TColor FillColor) {
  TCanvas* canvas = GetCanvas();
  if (FPaintOptions->GetAlternatingRowColor() != clNone &&
      FPaintOptions->GetAlternatingRowRegions().Contains(arrFixedColumns) && CurRelRow >= 0 &&
      (CurRelRow % 2 != 0) != AlternatingEven) {
    PaintAlternatingRow(TempRect);
  } else if (FPaintOptions->Column1Bitmap) {
    canvas->CopyRect(TempRect, FPaintOptions->Column1Bitmap->GetCanvas(), TempRect);
  } else {
    TBrush* brush = canvas->GetBrush();
    const TColor saved = brush->GetColor();
    if (FillColor != clNone) brush->SetColor(FillColor);
    canvas->FillRect(TempRect);
    brush->SetColor(saved);
  }
}

// ---- grouping

void TkfCustomDBGrid::CalcGroupRowLines(const String& Text, TkfCustomDrawGridCellInfo& Info) {
  // Makes a run of equal values look like one merged cell. For values A, A, B, row 0 loses its
  // bottom line, row 1 loses its top line and its text, and row 2 stays as it is. The neighbours
  // are those of the link's active record, so the caller must first move the link to this row.
  if (FGroupFieldName.empty() || !Info.Field || Info.DataRow < 0) return;
  // Field names are compared without regard to case, while the cell texts further down must match
  // exactly.
  if (UpperCase(Info.Field->GetFieldName()) != UpperCase(FGroupFieldName)) return;
  String other;
  if (GetNextRecordText(FGroupFieldName, other) && other == Text) Info.DefaultDrawHorzBottomLine = false;
  if (GetPriorRecordText(FGroupFieldName, other) && other == Text) {
    Info.DefaultDrawHorzTopLine = false;
    Info.DefaultDrawContents = false;
  }
}

// For data rows the link is moved to the row's record, so both the group comparison and the event
// handler read the right values. The scope puts the old record back on return, also when the
// handler throws.
void TkfCustomDBGrid::DoAfterDrawCell(TkfCustomDrawGridCellInfo& Info) {
  if (!OnAfterDrawCell && FGroupFieldName.empty()) return;
  const bool dataRow = Info.DataRow >= 0 && FDataLink->GetActive();
  std::unique_ptr<ActiveRecordScope> scope;
  if (dataRow) scope = std::make_unique<ActiveRecordScope>(FDataLink.get(), Info.DataRow + FRowOffset);
  if (dataRow && !FGroupFieldName.empty()) {
    TDataSet* dataSet = FDataLink->GetDataSet();
    TField* group = dataSet ? dataSet->FindField(FGroupFieldName) : nullptr;
    String next;
    // The grouping line goes under the last row of a group: for A, A, B it is drawn below the
    // second A.
    if (group && GetNextRecordText(FGroupFieldName, next) && next != group->GetAsString()) {
      TCanvas* canvas = GetCanvas();
      TPen* pen = canvas->GetPen();
      const TColor saved = pen->GetColor();
      pen->SetColor(FLineColors.GroupingColor);
      canvas->MoveTo(Info.Rect.left, Info.Rect.bottom);
      canvas->LineTo(Info.Rect.right, Info.Rect.bottom);
      pen->SetColor(saved);
    }
  }
  if (OnAfterDrawCell) OnAfterDrawCell(this, Info);
}

// ---- the dispatcher

int TkfCustomDBGrid::LastFullVisibleRow() {
  // While a paint is running its layout is reused; at other times it has to be calculated for this
  // one answer.
  if (FPaintDrawInfo) return FPaintDrawInfo->Vert.LastFullVisibleCell;
  TGridDrawInfo info;
  CalcDrawInfo(info);
  return info.Vert.LastFullVisibleCell;
}

int TkfCustomDBGrid::FixedBoundaryX() {
  if (FPaintDrawInfo) return FPaintDrawInfo->Horz.FixedBoundary;
  TGridDrawInfo info;
  CalcDrawInfo(info);
  return info.Horz.FixedBoundary;
}

// Sets up the state for one cell, then hands over to the control, title, indicator or data
// drawing. DrawCellInfo, the canvas font and the brush colour are set anew for each cell, and the
// later steps rely on them. Rows that are only partly visible are left out.
void TkfCustomDBGrid::DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) {
  if (ARow > LastFullVisibleRow()) return;
  const int dataRow = ARow - FTitleOffset;
  const bool linkActive = FDataLink->GetActive();
  // Row plus FRowOffset is the record index, so rows beyond the last record stop here. With 10
  // records and an offset of 3, data row 7 would mean record 10 and is skipped, while row 6 is
  // drawn.
  if (linkActive && FDataLink->GetRecordCount() > 0 && dataRow >= FDataLink->GetRecordCount() - FRowOffset)
    return;

  isDrawFocusRect = false;
  SkipLineDrawing = false;
  TRect rect = ARect;
  rect.right = std::min<LONG>(rect.right, kMaxCellWidths * GetWidth());
  TCanvas* canvas = GetCanvas();
  canvas->SetFont(AState.Contains(gdFixed) ? FTitleFont.get() : GetFont());

  const int dataCol = ACol - FIndicatorOffset;
  // A fresh value keeps the flags a handler changed for the previous cell from carrying over to
  // this one.
  DrawCellInfo = TkfCustomDrawGridCellInfo{};
  DrawCellInfo.Rect = rect;
  DrawCellInfo.State = AState;
  DrawCellInfo.DataRow = dataRow;
  DrawCellInfo.DataCol = dataCol;
  DrawCellInfo.Field = dataCol >= 0 ? DataColField(dataCol) : nullptr;

  // The group rules run before the event, so a handler sees their result and can override it. The
  // scope ends with this block, which leaves the true active record in place for
  // DrawIndicatorCell.
  if (!FGroupFieldName.empty() || OnBeforeDrawCell) {
    std::unique_ptr<ActiveRecordScope> scope;
    if (dataRow >= 0 && linkActive) scope = std::make_unique<ActiveRecordScope>(FDataLink.get(), dataRow + FRowOffset);
    String text;
    if (dataRow >= 0 && linkActive) GetCellText(dataCol, text);
    CalcGroupRowLines(text, DrawCellInfo);
    if (OnBeforeDrawCell) OnBeforeDrawCell(this, DrawCellInfo);
    // Only the first 256 data rows have their line flags stored. Bit 1 means no bottom line and
    // bit 2 no top line, so a cell in the middle of a group stores 3.
    if (dataCol >= 0 && dataCol < ColItemCount() && dataRow >= 0 && dataRow < 256) {
      std::uint8_t* flags = ColItems[dataCol]->GetColumnFlags();
      flags[dataRow] = static_cast<std::uint8_t>((DrawCellInfo.DefaultDrawHorzBottomLine ? 0 : 1) |
                                                 (DrawCellInfo.DefaultDrawHorzTopLine ? 0 : 2));
    }
  }

  canvas->GetBrush()->SetColor(AState.Contains(gdFixed) ? FTitleColor : GetColor());

  // A true result means the cell is already drawn and skips the title, indicator and data
  // branches, but DoAfterDrawCell still runs.
  if (!DrawControlCell(ACol, ARow, rect, AState)) {
    if (dataRow < 0) {
      if (dataCol >= 0 && PaintingSearchCell) {
        DrawTitleCell(ACol, rect, true);
        DrawCellLines(rect, ACol, ARow, AState);
      } else if (dataCol >= 0 && (DrawCellInfo.Field || !FUseTFields)) {
        DrawTitleCell(ACol, rect, false);
      } else if (ThemedTitles()) {
        kfDrawThemedButtonFace(false, false, TRect{rect.left, rect.top, rect.right + 1, rect.bottom}, canvas);
      } else if (DrawCellInfo.DefaultDrawBackground) {
        FillWithFixedBitmap(TRect{rect.left - 1, rect.top, rect.right, rect.bottom}, -1, FTitleColor);
      }
    } else if (dataCol < 0) {
      DrawIndicatorCell(rect, dataRow);
    } else if (linkActive) {
      DrawDataCell(ACol, ARow, rect, AState);
    }
  }
  DoAfterDrawCell(DrawCellInfo);
}

// Must run while the link holds the true active record, since the row is compared with it to
// choose the arrow, edit or insert glyph. Inside an ActiveRecordScope each row would look like the
// current one.
void TkfCustomDBGrid::DrawIndicatorCell(const TRect& Rect, int DataRow) {
  TCanvas* canvas = GetCanvas();
  TRect fill{Rect.left - 1, Rect.top - 1, Rect.right, Rect.bottom + 1};
  if (FOptions.Contains(dgHideBottomDataLine)) fill.bottom -= 1;
  if (ThemedTitles()) {
    const int saved = SaveDC(canvas->GetHandle());
    // The button face is drawn larger than the cell and clipped, so that its outer edges fall
    // outside. The saved device context removes the clip again.
    IntersectClipRect(canvas->GetHandle(), Rect.left, Rect.top, Rect.right, Rect.bottom);
    kfDrawThemedButtonFace(false, false, TRect{Rect.left - 1, Rect.top, Rect.right + 5, Rect.bottom + 1}, canvas);
    RestoreDC(canvas->GetHandle(), saved);
  } else if (DrawCellInfo.DefaultDrawBackground) {
    FillWithFixedBitmap(fill, -1, FTitleColor);
  }
  if (!FDataLink->GetActive()) return;
  const int activeRow = FDataLink->GetActiveRecord() - FRowOffset;
  const TDataSetState state = FDataLink->GetDataSet() ? FDataLink->GetDataSet()->GetState() : dsInactive;
  const bool multi = FOptions.Contains(dgMultiSelect);
  int index = -1;
  if (DataRow == activeRow) {
    if (state == dsEdit) index = kfIndicatorEdit;
    else if (state == dsInsert) index = kfIndicatorInsert;
    else index = multi && IsRowSelected(DataRow) ? kfIndicatorMultiArrow : kfIndicatorArrow;
    // A side effect of painting: FSelRow is brought up to date with the grid row of the active
    // record.
    FSelRow = FTitleOffset + DataRow;
  } else if (multi && IsRowSelected(DataRow)) {
    index = kfIndicatorMultiSelect;
  }
  TImageList* images = kfIndicatorImageList();
  if (index < 0 || !images) return;
  TBitmap glyph;
  if (!images->GetBitmap(index, &glyph)) return;
  kfRecolorGlyph(&glyph, FIndicatorIconColor);
  // White becomes transparent only after recolouring, so the glyph's white surroundings let the
  // cell background through.
  glyph.SetTransparentColor(clWhite);
  glyph.SetTransparent(true);
  const int x = (Rect.right - glyph.GetWidth()) / 2 + 1;
  // Centres on the default row height, not the cell's own, so in a taller row the glyph stays near
  // the top. With top 20, default height 18 and a glyph of 10, y is (40 + 18 - 10) / 2 = 24.
  const int y = (2 * Rect.top + GetDefaultRowHeight() - glyph.GetHeight()) / 2;
  canvas->Draw(x, y, &glyph);
}

// The order matters: text, highlight, link colours, the colour event, background, text output, the
// draw event and last the lines. Each step builds on the font, brush and flags the earlier ones
// left.
void TkfCustomDBGrid::DrawDataCell(int ACol, int ARow, const TRect& Rect, TGridDrawState AState) {
  TCanvas* canvas = GetCanvas();
  const int dataCol = DrawCellInfo.DataCol;
  const int dataRow = DrawCellInfo.DataRow;
  TField* field = DrawCellInfo.Field;
  {
    // The cell text, the colour event and the draw event all read the dataset through this record.
    // The scope closes before the lines are drawn.
    ActiveRecordScope scope(FDataLink.get(), dataRow + FRowOffset);
    FCalcCellRow = dataRow;
    FCalcCellCol = dataCol;
    // Cleared before GetCellText, so the alignment choice below does not act on the previous
    // cell's value. Mapped text is aligned left whatever the field says.
    FieldMappedText = false;
    String text;
    GetCellText(dataCol, text);
    const bool highlighted = HighlightCell(dataCol, dataRow, AState, text);

    if (ACol < static_cast<int>(FCacheColInfo.size()) && FCacheColInfo[ACol]->ControlType == u"URL-Link") {
      const bool hot = URLLinkActiveCol == ACol && URLLinkActiveRow == ARow;
      // Set before the highlight colours, so a highlighted link takes the highlight text colour
      // and keeps only its underline.
      canvas->GetFont()->SetColor(hot ? kHotUrlColor : kUrlColor);
      TFontStyles style = canvas->GetFont()->GetStyle();
      canvas->GetFont()->SetStyle(style.Include(fsUnderline));
    }
    // The focused current cell under themes gets neither the highlight colours nor the default
    // text from this method.
    const bool themedFocus = highlighted && kfUseThemes(this) && FFocused && !IsSelected() &&
                             ACol == GetCol() && ARow == GetRow();
    if (highlighted && !themedFocus) {
      const bool current = ACol == GetCol() && ARow == GetRow();
      // The current cell stands out in clHighlight unless whole rows are selected; other
      // highlighted cells take the active record colour if there is one.
      canvas->GetBrush()->SetColor(current && !FOptions.Contains(dgRowSelect) ? clHighlight : GetHighlightColor());
      canvas->GetFont()->SetColor(clHighlightText);
    }
    DoCalcCellColorsDetect(field, AState, highlighted, canvas->GetFont(), canvas->GetBrush());
    TAlignment alignment = field && !FieldMappedText ? field->GetAlignment() : taLeftJustify;

    const bool rowLines = FOptions.Contains(dgRowLines);
    // When the brush still has its base colour, the text is written without a fill so it does not
    // cover the background painted below. A highlighted or recoloured cell is filled by the text
    // step instead.
    const bool noFill = !highlighted && !ChangedBrushColor;
    if (DrawCellInfo.DefaultDrawBackground) {
      // Fixed columns include the indicator: with two fixed columns and an indicator offset of 1,
      // only data column 0 is treated as fixed.
      if (dataCol < GetFixedCols() - FIndicatorOffset) {
        TRect r = Rect;
        if (!FOptions.Contains(dgHideBottomDataLine)) r.bottom += 1;
        FillWithFixedBitmap(r, dataRow, clNone);
      } else if (FPaintOptions->HaveBackgroundForDataCells()) {
        FillWithBlendBitmap(Rect, dataRow, clNone);
      } else if (FDefaultDrawing && !themedFocus && !DrawCellInfo.DefaultDrawContents) {
        // The text of a repeated group value is suppressed, and with it the fill that goes with
        // text, so the background is painted here. It grows over the places of the lines that are
        // left out.
        TRect r = Rect;
        if (!DrawCellInfo.DefaultDrawHorzTopLine) r.top -= 1;
        if (!DrawCellInfo.DefaultDrawHorzBottomLine) r.bottom += 1;
        FillWithBlendBitmap(r, dataRow, clNone);
      } else if (noFill && FDefaultDrawing && !themedFocus && FPaintOptions->GetAlternatingRowColor() != clNone) {
        // The text below leaves the background alone: alternating rows get their colour here.
        FillWithBlendBitmap(Rect, dataRow, clNone);
      }
    }
    if (FDefaultDrawing && !themedFocus && DrawCellInfo.DefaultDrawContents) {
      if (MirrorsDrawing()) alignment = Mirrored(alignment);
      int flags = noFill ? kfdtNoFill : 0;
      const int dy = rowLines ? kDataTextDY : kDataTextDY - 1;
      if (FOptions.Contains(dgWordWrap)) {
        flags |= kfdtWordBreak;
        // kfWriteCellText treats an ellipsis as a request for the one-line format, so with word
        // wrap it is asked for only when the cell has no room for a second line.
        if (FOptions.Contains(dgTrailingEllipsis) &&
            kfRectHoldsOneLine(canvas->GetHandle(), Rect, kfAlignedTextFormat(alignment, kfdtWordBreak, false)))
          flags |= kfdtEndEllipsis;
      } else if (FOptions.Contains(dgTrailingEllipsis)) {
        flags |= kfdtEndEllipsis;
      }
      WriteCellText(canvas, Rect, flags, alignment, text, dy, kDataTextDX);
    }
    try {
      DoDrawDataCell(Rect, field, AState);
    } catch (...) {
      // A faulty handler leaves the cell as drawn so far.
    }
  }
  // Drawn after the handler, so the lines lie on top of what it painted.
  DrawCellLines(Rect, ACol, ARow, AState);
}

void TkfCustomDBGrid::DefaultDrawDataCell(TRect& Rect, TField* Field, TGridDrawState) {
  if (Field) {
    String type, data;
    GetControlInfo(Field->GetFieldName(), type, data);
    TkfCacheColInfoItem* item = nullptr;
    for (int c = 0; c < static_cast<int>(FCacheColInfo.size()); ++c)
      if (DataColField(c - FIndicatorOffset) == Field) item = FCacheColInfo[c].get();
    if (item && item->CustomControl) {
      // Cells with one of these controls get no text at all.
      for (const Char* name : {u"TkfExpandButton", u"TkfRadioGroup", u"TkfCheckbox", u"TkfMonthCalendar"})
        if (kfObjectInheritsFrom(item->CustomControl, name)) return;
    }
  }
  // Flags of 0 mean the cell is filled with the current brush as well; a null field gives just the
  // filled cell.
  WriteCellText(GetCanvas(), Rect, 0, Field ? Field->GetAlignment() : taLeftJustify,
                Field ? Field->GetDisplayText() : String(), kDataTextDY, kDataTextDX);
}

// ---- titles

void TkfCustomDBGrid::DrawTitleCell(int ACol, const TRect& Rect, bool SearchCell) {
  TCanvas* canvas = GetCanvas();
  const int dataCol = ACol - FIndicatorOffset;
  TField* field = DrawCellInfo.Field;
  TkfColumn* column = ColumnForDataCol(dataCol);
  TAlignment alignment = FTitleAlignment;

  if (SearchCell) {
    DrawTitleText(ACol, Rect, column->GetSearchValue(), taLeftJustify, 0);
    return;
  }
  String label = field ? field->GetDisplayLabel() : String();
  String name = field ? field->GetFieldName() : FieldName(ACol);
  // Without TFields the label in the selected list takes precedence, but an empty entry there
  // leaves the earlier label.
  if (!FUseTFields) {
    String fromList;
    kfGetSelectedAttribute(FSelected.get(), name, kfsaDisplayLabel, fromList);
    if (!fromList.empty()) label = fromList;
  }
  const String group = column->GetGroupName();
  // A group strip is recognised by position: this rectangle starts at the top, while the column's
  // own title cell starts lower. If the title itself starts at 0, there is no strip to draw.
  const bool groupHeader = !group.empty() && Rect.top == 0 && FOptions.Contains(dgTitles) &&
                           TitleCellRect(ACol, 0, false).top > 0;
  TkfTitleImageAttributes image;
  image.IsGroupHeader = groupHeader;
  if (groupHeader) {
    name = group;
    alignment = taCenter;
  }
  DoCalcTitleAttributes(name, canvas->GetFont(), canvas->GetBrush(), alignment);

  TRect textRect = Rect;
  if (!UseDragCanvas) {
    const int boundary = FixedBoundaryX();
    // A title partly scrolled under the fixed columns starts its text at the boundary. With the
    // cell at 40 to 120 and the boundary at 60, the text area becomes 60 to 120.
    if (boundary > textRect.left && boundary < textRect.right) textRect.left = boundary;
  }
  const bool pressed = IsPressedTitle(ACol, groupHeader);
  if (DrawCellInfo.DefaultDrawBackground) {
    if (ThemedTitles()) {
      kfDrawThemedButtonFace(pressed, false, TRect{Rect.left, Rect.top, Rect.right + 1, Rect.bottom}, canvas);
    } else if (ChangedBrushColor) {
      canvas->FillRect(textRect);
    } else {
      const TRect wide{textRect.left - 1, textRect.top, textRect.right, textRect.bottom};
      if (FPaintOptions->Row1Bitmap) canvas->CopyRect(wide, FPaintOptions->Row1Bitmap->GetCanvas(), wide);
      else canvas->FillRect(wide);
    }
  }
  if (field) {
    CalcTitleMenuImage(field, image);
    // The event comes after the menu image, so a handler can replace the image, margin or
    // alignment already chosen.
    DoCalcTitleImage(field, image);
  }
  const int p = pressed ? 1 : 0;
  TCustomImageList* images = kfEffectiveTitleImageList(this);
  if (image.ImageIndex >= 0 && images && DrawCellInfo.DefaultDrawBackground) {
    const int w = images->GetWidth();
    const int top = (Rect.top + Rect.bottom - images->GetHeight()) / 2 + p;
    int left;
    switch (image.Alignment) {
      case taLeftJustify:
        left = Rect.left + image.Margin + p;
        // The image narrows the text area, and the limit keeps it from turning inside out in a
        // slim column. For a cell from 100 to 200, a 16 pixel image and margin 3, the image stands
        // at 103 and the text area starts at 119.
        textRect.left = std::min<LONG>(Rect.left + w + image.Margin, Rect.right);
        break;
      case taRightJustify:
        left = Rect.right + p - w - image.Margin;
        textRect.right = std::max<LONG>(Rect.right - w - image.Margin, Rect.left);
        break;
      default: left = (Rect.left + Rect.right - w) / 2 + p; break;
    }
    images->Draw(canvas, left, top, image.ImageIndex);
  }
  // A handler that clears this suppresses only the text; the background and image are already on
  // the canvas. A centred image also takes the place of the text.
  bool defaultDrawing = true;
  if (field) {
    if (groupHeader) DoDrawGroupHeaderCell(canvas, group, defaultDrawing, Rect);
    else DoDrawTitleCell(canvas, field, defaultDrawing, Rect);
  }
  if (defaultDrawing && !(image.ImageIndex >= 0 && image.Alignment == taCenter))
    DrawTitleText(ACol, textRect, groupHeader ? group : label, alignment, p);
}

// A pressed group header sinks over all the columns it spans, but not their own titles below it. A
// pressed single title affects only its own column, and never the group strip above.
bool TkfCustomDBGrid::IsPressedTitle(int ACol, bool GroupHeader) {
  if (!FTitleButtons || UseDragCanvas || TitleClickColumn < 0) return false;
  if (TitleClickGroupTitle) {
    if (!GroupHeader) return false;
    int first = 0, last = 0;
    GroupNameCellRect(TitleClickColumn, 0, first, last, false);
    return ACol >= first && ACol <= last;
  }
  return ACol == TitleClickColumn && !GroupHeader;
}

void TkfCustomDBGrid::DrawTitleText(int ACol, const TRect& Rect, const String& Text, TAlignment Alignment, int P) {
  if (!DrawCellInfo.DefaultDrawContents) return;
  TCanvas* canvas = GetCanvas();
  String text = Text;
  int lines = 1;
  if (FTitleLines != 1) lines += static_cast<int>(std::count(text.begin(), text.end(), u'~'));
  // Centres the whole block of lines. In a 40 pixel cell with a line height of 13 and one "~",
  // this is 20 - 13 = 7. The result turns negative when the lines are taller than the cell.
  const double dy = (Rect.bottom - Rect.top) / 2.0 - canvas->TextHeight(u"W") * lines / 2.0;
  const int DY = static_cast<int>(std::nearbyint(dy));
  String broken;
  for (Char c : text) {
    if (c == u'~') broken += u"\r\n";
    else broken += c;
  }
  int flags = kfdtEndEllipsis | kfdtNoFill;
  if (OnDrawTitleCell || OnDrawGroupHeaderCell) flags |= 8;
  if (!FUseTFields) flags |= kfdtPrefix;
  HDC dc = canvas->GetHandle();
  const int saved = SaveDC(dc);
  // Keeps the text of a scrolled title from running over the fixed columns by cutting away
  // everything left of the first scrolling column. The column count check makes sure that column
  // exists, and RestoreDC lifts the clip afterwards.
  if (!UseDragCanvas && GetLeftCol() < GetColCount()) {
    const TRect leftCell = TCustomGrid::CellRect(GetLeftCol(), 0);
    if (Rect.left < 0 || (ACol >= GetLeftCol() && Rect.left < leftCell.left))
      ExcludeClipRect(dc, std::min<LONG>(0, Rect.left), Rect.top, leftCell.left, Rect.bottom);
  }
  // P is added to both offsets, so the text of a pressed title moves one pixel right and down
  // along with its image.
  WriteCellText(canvas, Rect, flags, Alignment, broken, DY + P, P + kTitleTextDX);
  RestoreDC(dc, saved);
}

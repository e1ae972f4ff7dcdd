// Drawing of the data cells a column's control type claims: pictures from
// blob fields ("Bitmap"), images of the grid's image list by index
// ("ImageIndex"), check boxes ("CheckBox"), and the picture of a live control
// ("CustomEdit", "RichEdit") painted into cells it is not placed over.
#include <algorithm>
#include <cmath>
#include <memory>

#include "keyflow/common/KFDrawUtils.h"
#include "keyflow/common/KFIntl.h"
#include "keyflow/common/KFListFormats.h"
#include "keyflow/common/KFLookupLinks.h"
#include "keyflow/common/KFPropAccess.h"
#include "keyflow/common/Kflocate.h"
#include "keyflow/grid/kfdbgrid.h"
#include "platform/rtl/Streams.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ImgList.h"
#include "platform/win/WinUser.h"

namespace {

// Paints the data cells whose column control type stands for more than text. DrawControlCell
// decides whether a cell is claimed, fills its background, hands it to the painter for its type
// and draws the cell lines last. The painters share the grid's canvas, whose brush and font
// SetControlCellColors prepares, and they read field values inside a TActiveRecordScope, because a
// field returns the data of the link's active record. The options of a column arrive as one text
// of parts split at semicolons, which Param picks out by position.
constexpr Char kParamSeparator = u';';
constexpr int kCheckBoxSize = 10;
// A picture blob may start with a graphic header: 16-bit 1, 16-bit $0100, 32-bit length of the rest.
constexpr std::size_t kGraphicHeaderSize = 8;

// The controls that paint their picture into every row even without "T".
const Char* const kAlwaysPaintedClasses[] = {u"TkfExpandButton", u"TkfRadioGroup", u"TkfCheckbox",
                                             u"TkfMonthCalendar"};
// Controls whose children are part of their own painting.
const Char* const kSelfPaintingClass = u"TkfDataInspector";

// A missing part reads as an empty text, so callers can ask for a position the column never filled
// in without checking the count.
String Param(const String& parameters, std::size_t index) {
  const std::vector<String> items = kfLineItems(parameters, kParamSeparator);
  return index < items.size() ? items[index] : String();
}

// Makes one buffered record of the link active while a cell reads it.
class TActiveRecordScope {
 public:
  // The old record is read in the initializer list, before the body moves the link; the other way
  // round the new record would be saved as the old one.
  TActiveRecordScope(TDataLink* link, int record) : FLink(link), FSaved(link->GetActiveRecord()) {
    link->SetActiveRecord(record);
  }
  // Runs on early returns and exceptions too, so a painter that gives up halfway leaves the link
  // on the record it had. Scopes may nest: DrawControlCell opens one around DrawImageIndexCell,
  // which opens its own, and they unwind in reverse order.
  ~TActiveRecordScope() { FLink->SetActiveRecord(FSaved); }
  // A copy would put the saved record back a second time, possibly after another scope had moved
  // the link.
  TActiveRecordScope(const TActiveRecordScope&) = delete;
  TActiveRecordScope& operator=(const TActiveRecordScope&) = delete;

 private:
  // Borrowed, not owned: the link must outlive the scope.
  TDataLink* FLink;
  int FSaved;
};

// The blob as a bitmap, past its graphic header when it has one; an empty
// bitmap when the blob holds none (a damaged picture must not break painting).
std::unique_ptr<TBitmap> LoadPicture(TDataSet* dataSet, TField* field) {
  auto picture = std::make_unique<TBitmap>();
  std::unique_ptr<TStream> blob(dataSet->CreateBlobStream(field, bmRead));
  if (!blob) return picture;
  const Int64 size = blob->GetSize();
  // From a shorter blob nothing is read, so the stream still stands where it was opened when the
  // picture is loaded below.
  if (size >= static_cast<Int64>(kGraphicHeaderSize)) {
    std::uint8_t header[kGraphicHeaderSize] = {};
    blob->ReadBuffer(header, kGraphicHeaderSize);
    // The length is stored low byte first: 232, 3, 0, 0 gives 1000. The top byte is widened to
    // unsigned before the shift, because as an int a value of 128 or more would run into the sign
    // bit.
    const std::uint32_t length = header[4] | header[5] << 8 | header[6] << 16 | static_cast<std::uint32_t>(header[7]) << 24;
    // The marks and the length must both fit: in a blob of 1008 bytes the length has to be 1000.
    // The length test keeps a picture that merely begins with the same four bytes from losing its
    // start.
    const bool hasHeader = header[0] == 1 && header[1] == 0 && header[2] == 0 && header[3] == 1 &&
                           static_cast<Int64>(length) == size - static_cast<Int64>(kGraphicHeaderSize);
    // With a header the stream stays at byte 8, where the picture begins. Without one the eight
    // bytes already read belong to the picture, so reading starts over.
    if (!hasHeader) blob->SetPosition(0);
  }
  try {
    picture->LoadFromStream(blob.get());
  } catch (const Exception&) {
    // The failed load may have left the bitmap half filled, so a new one takes its place.
    // DrawPictureCell recognises it by a width or height below 1.
    picture = std::make_unique<TBitmap>();
  }
  return picture;
}

}  // namespace

// Names are compared exactly, case included. A name outside the table, or none at all, gives a
// plain copy.
TCopyMode TkfCustomDBGrid::RasterOperationByName(const String& Name) {
  struct Entry {
    const Char* name;
    TCopyMode mode;
  };
  static const Entry kModes[] = {
      {u"Source Copy", cmSrcCopy},       {u"Source Paint", cmSrcPaint},         {u"Source And", cmSrcAnd},
      {u"Source Invert", cmSrcInvert},   {u"Source Erase", cmSrcErase},         {u"Not Source Copy", cmNotSrcCopy},
      {u"Not Source Erase", cmNotSrcErase}, {u"Merge Paint", cmMergePaint},
  };
  for (const Entry& e : kModes)
    if (Name == e.name) return e.mode;
  return cmSrcCopy;
}

// ---- colours

void TkfCustomDBGrid::FillControlCellBackground(int ACol, int ARow, const TRect& Rect) {
  // The backgrounds of the text cells: alternating rows, the grid's pictures
  // or its colours.
  const int dataRow = RawToDataRow(ARow);
  // Fixed cells take the title colour and a rectangle grown by a pixel to the left, and upwards
  // too when both row line options are set. The growth is made on a copy, so the caller's
  // rectangle keeps its size.
  if (ACol < GetFixedCols()) {
    TRect r = Rect;
    r.left -= 1;
    if (FOptions.Contains(dgRowLinesDisableFixed) && FOptions.Contains(dgRowLines)) r.top -= 1;
    FillWithFixedBitmap(r, dataRow, FTitleColor);
    return;
  }
  FillWithBlendBitmap(Rect, dataRow, GetColor());
}

// Leaves the brush and, for highlighted cells, the font colour ready for the painter that called
// it. The caller passes the cell's text, read while the right record was active, and gets back
// whether the cell is highlighted.
bool TkfCustomDBGrid::SetControlCellColors(int ACol, int ARow, TGridDrawState State, const String& Text) {
  TCanvas* canvas = GetCanvas();
  TBrush* brush = canvas->GetBrush();
  brush->SetColor(State.Contains(gdFixed) ? FTitleColor : GetColor());
  // The cell's data coordinates go into the grid's fields before HighlightCell is asked, and stay
  // there for code that runs later in the same cell.
  FCalcCellRow = RawToDataRow(ARow);
  FCalcCellCol = RawToDataColumn(ACol);
  const bool highlighted = HighlightCell(FCalcCellCol, FCalcCellRow, State, Text);
  const TColor activeColour = FPaintOptions->GetActiveRecordColor();
  if (highlighted) {
    const bool current = ACol == GetCol() && ARow == GetRow();
    // Without row select the current cell keeps the system highlight so that it stands out. With
    // an active record colour set, the other highlighted cells get that colour, and under row
    // select the current cell gets it as well.
    brush->SetColor(current && !FOptions.Contains(dgRowSelect) ? clHighlight
                    : activeColour != clNone                   ? activeColour
                                                               : clHighlight);
    canvas->GetFont()->SetColor(clHighlightText);
  }
  // No colour handler runs here: the brush stays as set above.
  ChangedBrushColor = false;
  // While a child grid has the focus the highlight is not filled in, unless row select or an
  // active record colour asks for it. The brush and font colours set above stay changed either
  // way.
  if (highlighted && (!ChildGridHasFocus() || FOptions.Contains(dgRowSelect) || activeColour != clNone)) {
    TRect cell = CellRect(ACol, ARow);
    canvas->FillRect(cell);
  }
  // The flag is only raised here, not lowered; DrawImageIndexCell reads it after its image is
  // drawn. It needs the grid itself to be the form's active control, so an editor that holds the
  // focus prevents it.
  if (highlighted && !ComponentState().Contains(csDesigning) && !FOptions.Contains(dgRowSelect)) {
    TCustomForm* form = GetParentForm(this);
    if (form && form->GetActiveControl() == this) isDrawFocusRect = true;
  }
  return highlighted;
}

// ---- the dispatcher

bool TkfCustomDBGrid::DrawControlCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) {
  // A result of false means nothing was drawn: the refusals all come before the background fill,
  // so the caller can still paint the cell its own way.
  if (!IsDataCell(ACol, ARow)) return false;
  TField* field = DataColField(RawToDataColumn(ACol));
  const TkfCacheColInfoItem* info = CacheColInfo(ACol);
  const int dataRow = RawToDataRow(ARow);
  // Rows beyond the buffered records have nothing to show.
  if (!field || !info || dataRow >= FDataLink->GetRecordCount()) return false;
  const String& type = info->ControlType;
  TWinControl* control = nullptr;
  const bool bitmap = type == u"Bitmap";
  const bool image = type == u"ImageIndex";
  const bool checkBox = type == u"CheckBox";
  bool controlPicture = false;
  // IsCustomEditCell fills in the control, so the comparison with the date picker has to come
  // after it. Cells served by that picker are not claimed as control pictures.
  if ((type == u"CustomEdit" || type == u"RichEdit") && IsCustomEditCell(ACol, ARow, control) &&
      control != FDateTimePicker) {
    // Either the column's own flag or descent from one of the listed classes is enough; the loop
    // can only turn the answer to true.
    controlPicture = info->AlwaysPaints;
    for (const Char* cls : kAlwaysPaintedClasses) controlPicture = controlPicture || kfObjectInheritsFrom(control, cls);
  }
  if (!bitmap && !image && !checkBox && !controlPicture) return false;

  // The background has to come first: transparent images copy it back from the canvas, and raster
  // operations mix the picture with it.
  FillControlCellBackground(ACol, ARow, ARect);
  const TRect cell = CellRect(ACol, ARow);
  if (bitmap) {
    DrawPictureCell(ACol, ARow, cell, AState, info->ControlData);
  } else if (image) {
    TActiveRecordScope record(FDataLink.get(), dataRow);
    SetControlCellColors(ACol, ARow, AState, GetFieldValue(RawToDataColumn(ACol)));
    if (ChangedBrushColor) GetCanvas()->FillRect(cell);
    // A field of another type, or a grid without an image list, still claims the cell: it shows
    // background and highlight but no image.
    const bool numeric = dynamic_cast<TIntegerField*>(field) || dynamic_cast<TFloatField*>(field);
    if (numeric && FImageList) DrawImageIndexCell(ACol, ARow, cell, AState, info->ControlData);
  } else if (checkBox) {
    DrawCheckBoxCell(ACol, ARow, cell, AState, info->ControlData);
  } else {
    TActiveRecordScope record(FDataLink.get(), dataRow);
    // On the current cell a visible control is a real window over the grid, so no picture of it is
    // needed. The cell still counts as drawn.
    const bool placedHere = control->GetVisible() && ACol == GetCol() && ARow == GetRow();
    if (!placedHere) PaintControlInCell(control, ACol, ARow, cell, AState);
  }
  // Lines come after the contents because a stretched picture covers the whole cell rectangle.
  DrawCellLines(cell, ACol, ARow, AState);
  return true;
}

// ---- pictures

void TkfCustomDBGrid::DrawPictureCell(int ACol, int ARow, const TRect& Rect, TGridDrawState State,
                                      const String& Parameters) {
  TField* field = DataColField(RawToDataColumn(ACol));
  TDataSet* dataSet = FDataLink->GetDataSet();
  if (!field || !dataSet) return;
  TActiveRecordScope record(FDataLink.get(), RawToDataRow(ARow));
  const String text = GetFieldValue(RawToDataColumn(ACol));
  TField* source = field;
  TDataSet* sourceSet = dataSet;
  // A lookup field holds no blob of its own. The lookup data set is searched for the row's key and
  // the blob is read from the record found there; when the search fails the cell gets its colours
  // only.
  if (field->GetLookup()) {
    TDataSet* lookup = field->GetLookupDataSet();
    TField* key = dataSet->FindField(field->GetKeyFields());
    if (!lookup || !key ||
        !kfLocateValue(lookup, key->GetAsString(), field->GetLookupKeyFields(), mtExactMatch, false)) {
      SetControlCellColors(ACol, ARow, State, text);
      return;
    }
    sourceSet = lookup;
    source = lookup->FindField(field->GetLookupResultField());
  } else if (field->GetCalculated()) {
    // A calculated field goes the same way through the grid's lookup links, and the blob is read
    // from the data set that the result field belongs to.
    String keyText;
    TField* result = nullptr;
    if (!kfFindGridLookupRecord(field, keyText, result) || !result) {
      SetControlCellColors(ACol, ARow, State, text);
      return;
    }
    source = result;
    sourceSet = result->GetDataSet();
  }
  std::unique_ptr<TBitmap> picture;
  // The record being inserted has no picture yet.
  if (source && sourceSet && !(source == field && dataSet->GetState() == dsInsert && ARow == GetRow()))
    picture = LoadPicture(sourceSet, source);
  // Beside missing pictures this keeps out sizes of zero, which Fit Height and Fit Width would
  // divide by.
  if (!picture || picture->GetWidth() < 1 || picture->GetHeight() < 1) {
    SetControlCellColors(ACol, ARow, State, text);
    return;
  }
  TCanvas* canvas = GetCanvas();
  const TCopyMode savedMode = canvas->GetCopyMode();
  // Set only after the early returns above, so none of them can leave the shared canvas in a
  // changed copy mode.
  canvas->SetCopyMode(RasterOperationByName(Param(Parameters, 1)));
  // The highlight has to be on the canvas before the copy, since a mode such as Source And
  // combines the picture with the pixels already there.
  const bool highlighted = SetControlCellColors(ACol, ARow, State, text);
  const int c = FOptions.Contains(dgColLines) ? 1 : 0;
  const int r = FOptions.Contains(dgRowLines) ? 1 : 0;
  int w = Rect.Width();
  int h = Rect.Height();
  const int pw = picture->GetWidth();
  const int ph = picture->GetHeight();
  TCanvas* from = picture->GetCanvas();
  // A sizing name that matches none of the four below draws no picture; the cell then shows just
  // its colours.
  const String sizing = Param(Parameters, 0);
  // The picture is cropped, not scaled. With column lines on, a picture 100 wide in a cell 65 wide
  // gives sw = 64, copied one to one to the pixels from left + 1 up to left + 65.
  if (sizing == u"Original Size") {
    const int sw = std::min(pw, w - 1);
    const int sh = std::min(ph, h - 1);
    canvas->CopyRect(TRect{Rect.left + c, Rect.top + r, Rect.left + sw + 1, Rect.top + sh + 1}, from,
                     TRect{0, 0, sw, sh});
  } else if (sizing == u"Stretch To Fit") {
    canvas->CopyRect(Rect, from, TRect{0, 0, pw, ph});
  } else if (sizing == u"Fit Height") {
    // A picture of 200 by 100 in a cell 20 high scales to a width of 40. In a cell 60 wide it is
    // shown whole, 40 wide; in a cell 30 wide only the left 30 * 200 / 40 = 150 source pixels are
    // copied, which keeps the proportions.
    const int scaled = pw * h / ph;
    int sw = pw;
    if (w < scaled) sw = scaled > 0 ? w * pw / scaled : 0;
    else w = scaled;
    if (w > 2 && h > 2)
      canvas->CopyRect(TRect{Rect.left + c, Rect.top, Rect.left + w, Rect.top + h - r}, from, TRect{0, 0, sw, ph});
  } else if (sizing == u"Fit Width") {
    // The same with the axes swapped: a picture of 100 by 200 in a cell 60 wide scales to a height
    // of 120. If the cell is 20 high, only the top 200 * 20 / 120 = 33 source rows are used.
    int scaled = w * ph / pw;
    int sh = ph;
    if (h < scaled) {
      sh = ph * h / scaled;
      scaled = h;
    }
    if (w > 2 && scaled > 2)
      canvas->CopyRect(TRect{Rect.left + c, Rect.top, Rect.left + w, Rect.top + scaled - r}, from,
                       TRect{0, 0, pw, sh});
  }
  canvas->SetCopyMode(savedMode);
  // The picture may cover the highlight fill, so a frame marks the cell instead. The brush is set
  // again because it may hold the active record colour, and the flag asks for the line drawing
  // that follows to be skipped.
  if (highlighted) {
    canvas->GetBrush()->SetColor(clHighlight);
    canvas->FrameRect(Rect);
    SkipLineDrawing = true;
  }
}

// ---- images by index

void TkfCustomDBGrid::DrawImageIndexCell(int ACol, int ARow, const TRect& Rect, TGridDrawState State,
                                         const String& Parameters) {
  TField* field = DataColField(RawToDataColumn(ACol));
  if (!field || !FImageList) return;
  TActiveRecordScope record(FDataLink.get(), RawToDataRow(ARow));
  SetControlCellColors(ACol, ARow, State, GetFieldValue(RawToDataColumn(ACol)));
  TCanvas* canvas = GetCanvas();
  const int iw = FImageList->GetWidth();
  const int ih = FImageList->GetHeight();
  // The image is put together off screen, so the cell receives background and image in one copy.
  TBitmap buffer;
  buffer.SetSize(iw, ih);
  const TColor alternating = FPaintOptions->GetAlternatingRowColor();
  // The row's parity is compared with AlternatingEven: when that is false, data rows 1, 3, 5 take
  // the alternating colour, when it is true, rows 0, 2, 4. Selected cells keep the highlight
  // brush.
  const bool alternate = alternating != clNone && !State.Contains(gdSelected) &&
                         FPaintOptions->GetAlternatingRowRegions().Contains(arrDataColumns) &&
                         (RawToDataRow(ARow) % 2 != 0) != AlternatingEven;
  buffer.GetCanvas()->GetBrush()->SetColor(alternate ? alternating : canvas->GetBrush()->GetColor());
  // Only left and top are used. An image 16 wide in a cell from 100 to 160 starts at (260 - 16) /
  // 2 = 122; one wider than the cell would start outside it and is held at the cell's edge.
  const TRect target{std::max(Rect.left, (Rect.left + Rect.right - iw) / 2),
                     std::max(Rect.top, (Rect.top + Rect.bottom - ih) / 2), 0, 0};
  const TRect dest{target.left, target.top, target.left + std::min(iw, Rect.Width()),
                   target.top + std::min(ih, Rect.Height())};
  const TRect part{0, 0, std::min(Rect.Width() - 2, iw), std::min(Rect.Height() - 2, ih)};
  // For the transparent style the buffer starts with what the canvas shows at the target, so a
  // background picture stays visible around the image. Other styles get a plain fill.
  if (FImageList->GetDrawingStyle() == dsTransparent)
    buffer.GetCanvas()->CopyRect(TRect{0, 0, dest.Width(), dest.Height()}, canvas, dest);
  else
    buffer.GetCanvas()->FillRect(TRect{0, 0, iw, ih});
  if (!field->IsNull()) {
    // Float fields are rounded, not cut off, so 2.9999 still means image 3. The index stays 64
    // bits wide until the range check, so a huge value cannot wrap round to a valid image.
    const Int64 index = dynamic_cast<TFloatField*>(field) ? static_cast<Int64>(std::nearbyint(field->GetAsFloat()))
                                                          : field->GetAsLargeInt();
    if (index >= 0 && index < FImageList->GetCount())
      FImageList->Draw(buffer.GetCanvas(), 0, 0, static_cast<int>(index));
  }
  // Shrinking squeezes the whole image into dest: 32 by 32 in a cell of 20 by 18 becomes 20 by 18.
  // Otherwise the top left part is copied unscaled, here 18 by 16, two pixels less than the cell
  // each way.
  if (Param(Parameters, 0) == u"Shrink To Fit")
    canvas->CopyRect(dest, buffer.GetCanvas(), TRect{0, 0, iw, ih});
  else
    canvas->CopyRect(TRect{dest.left, dest.top, dest.left + part.Width(), dest.top + part.Height()},
                     buffer.GetCanvas(), part);
  if (isDrawFocusRect) kfDrawHighlightFocusRect(canvas, Rect);
}

// ---- check boxes

void TkfCustomDBGrid::DrawCheckBoxCell(int ACol, int ARow, const TRect& Rect, TGridDrawState State,
                                       const String& Parameters) {
  TField* field = DataColField(RawToDataColumn(ACol));
  if (!field) return;
  const String checkedText = Param(Parameters, 0);
  const String uncheckedText = Param(Parameters, 1);
  const bool selectionColumn = field->GetCalculated() && LowerCase(field->GetFieldName()) == u"selected";
  const bool boolean = field->GetDataType() == ftBoolean;
  String text;
  bool on = false;
  {
    // IsSelected and the field both answer for the active record, so the text and the state are
    // settled inside this block; drawing the box afterwards needs neither.
    TActiveRecordScope record(FDataLink.get(), RawToDataRow(ARow));
    if (selectionColumn) {
      text = IsSelected() ? checkedText : uncheckedText;
    } else {
      text = GetFieldValue(RawToDataColumn(ACol));
      // A null Boolean shows as an unchecked box.
      if (boolean) on = !field->IsNull() && field->GetAsBoolean();
    }
    SetControlCellColors(ACol, ARow, State, text);
    if (ChangedBrushColor) GetCanvas()->FillRect(Rect);
  }
  // Centres the box: in a cell from 100 to 160 it runs from 125 to 135. No clamping is done, so in
  // a cell under 10 pixels the box reaches over the edges.
  const int left = (Rect.left + Rect.right - kCheckBoxSize) / 2;
  const int top = (Rect.top + Rect.bottom - kCheckBoxSize) / 2;
  const TRect box{left, top, left + kCheckBoxSize, top + kCheckBoxSize};
  // Non-Boolean fields count as checked when their text equals the first parameter, upper and
  // lower case alike. Any other text shows unchecked, not just the second parameter.
  if (!boolean || (IsMultiSelectCheckBoxColumn(ACol) && selectionColumn))
    DrawCheckBox(box, ACol, SameText(text, checkedText), ARow);
  else
    DrawCheckBox(box, ACol, on, ARow);
}

void TkfCustomDBGrid::DrawCheckBox(const TRect& Rect, int ACol, bool On, int ARow) {
  const TkfCheckBoxInGridStyle style = kfGlobalIntl() ? kfGlobalIntl()->GetCheckBoxInGridStyle() : cbStyleAuto;
  // Check marks are the style of every current desktop; "auto" takes them.
  if (style != cbStyleXmark) {
    DrawThemedCheckBox(Rect, ACol, On, ARow);
    return;
  }
  TCanvas* canvas = GetCanvas();
  // The frame is larger than the box passed in: 10 pixels grow by one at the left and top and two
  // at the right and bottom, which makes 13.
  RECT frame{Rect.left - 1, Rect.top - 1, Rect.right + 2, Rect.bottom + 2};
  TkfColumn* column = ColumnForDataCol(RawToDataColumn(ACol));
  UINT state = DFCS_BUTTONCHECK;
  if (column && column->GetReadOnly()) state |= DFCS_INACTIVE;
  DrawFrameControl(canvas->GetHandle(), &frame, DFC_BUTTON, state);
  if (!On) return;
  TPen* pen = canvas->GetPen();
  pen->SetColor(clBlack);
  pen->SetWidth(1);
  pen->SetStyle(psSolid);
  const int l = Rect.left, t = Rect.top, r = Rect.right, b = Rect.bottom;
  // Three strokes for each diagonal, one pixel apart, make a thick cross. LineTo leaves out its
  // end point: in a box from 0 to 10 the first stroke goes from (8, 2) towards (1, 9) and stops at
  // (2, 8).
  const TPoint lines[][2] = {
      {{r - 2, t + 2}, {l + 1, b - 1}}, {{r - 3, t + 2}, {l + 1, b - 2}}, {{r - 2, t + 3}, {l + 2, b - 1}},
      {{l + 2, t + 2}, {r - 1, b - 1}}, {{l + 3, t + 2}, {r - 1, b - 2}}, {{l + 2, t + 3}, {r - 2, b - 1}},
  };
  for (const auto& line : lines) {
    canvas->MoveTo(line[0].x, line[0].y);
    canvas->LineTo(line[1].x, line[1].y);
  }
}

void TkfCustomDBGrid::DrawThemedCheckBox(const TRect& Rect, int ACol, bool On, int ARow) {
  const TkfCheckBoxInGridStyle style = kfGlobalIntl() ? kfGlobalIntl()->GetCheckBoxInGridStyle() : cbStyleAuto;
  RECT frame{Rect.left - 1, Rect.top - 1, Rect.right + 2, Rect.bottom + 2};
  TkfColumn* column = ColumnForDataCol(RawToDataColumn(ACol));
  // The system draws frame and mark in one call, so checked, flat and read-only are simply
  // combined as flags.
  UINT state = DFCS_BUTTONCHECK;
  if (On) state |= DFCS_CHECKED;
  if (style == cbStyleCheckmarkFlat) state |= DFCS_FLAT;
  if (column && column->GetReadOnly()) state |= DFCS_INACTIVE;
  DrawFrameControl(GetCanvas()->GetHandle(), &frame, DFC_BUTTON, state);
}

// ---- live controls

void TkfCustomDBGrid::PaintControlInCell(TWinControl* Control, int ACol, int ARow, const TRect& Rect,
                                         TGridDrawState State) {
  if (!Control) return;
  const int w = Rect.Width();
  const int h = Rect.Height();
  // The control itself is resized, as it paints at its own size. With sizing disabled it can only
  // grow: 80 by 21 in a cell of 60 by 30 becomes 80 by 30, otherwise 60 by 30.
  if (Control->GetWidth() != w || Control->GetHeight() != h) {
    TkfColumn* column = ColumnForDataCol(RawToDataColumn(ACol));
    if (column && column->GetDisableSizing())
      Control->SetBounds(Control->GetLeft(), Control->GetTop(), std::max(Control->GetWidth(), w),
                         std::max(Control->GetHeight(), h));
    else
      Control->SetBounds(Control->GetLeft(), Control->GetTop(), w, h);
  }
  TCanvas* canvas = GetCanvas();
  canvas->Lock();
  // The destructor covers each way out, the return from the catch block included. The background
  // mode goes back while the canvas is still locked.
  struct Unlock {
    TCanvas* canvas;
    ~Unlock() {
      SetBkMode(canvas->GetHandle(), OPAQUE);
      canvas->Unlock();
    }
  } unlock{canvas};
  SetBkMode(canvas->GetHandle(), TRANSPARENT);
  SetControlCellColors(ACol, ARow, State, GetFieldValue(RawToDataColumn(ACol)));
  try {
    DoDrawDataCell(Rect, DataColField(RawToDataColumn(ACol)), State);
  } catch (...) {
    // A failing handler leaves the cell unfinished; painting goes on with the next one.
    return;
  }
  // SetControlCellColors cleared this flag, so it is set here only if the drawing call above
  // changed it; the cell is then filled again with the new brush.
  if (ChangedBrushColor) canvas->FillRect(Rect);
  if (!Control->HandleAllocated()) Control->HandleNeeded();
  // This state makes data-aware controls paint the field's value for the active record instead of
  // what is being edited. The caller has made this row's record active, and the state is taken
  // away again at the end.
  Control->SetControlState(Control->GetControlState() + TControlState{csPaintCopy});
  const HDC dc = canvas->GetHandle();
  // Keeps the origin and clip region, both changed below, so that RestoreDC can give the next cell
  // an unshifted canvas.
  const int saved = SaveDC(dc);
  const int inset = kfGetBorderStyle(Control) ? 1 : 0;
  int left = Rect.left + inset;
  if (UseRightToLeftAlignment()) left = Rect.right - inset;
  // Moves the origin so that the control's own (0, 0) lands in the cell: a cell at 100, 40 with a
  // border inset of 1 puts it at 101, 41.
  SetWindowOrgEx(dc, -left, -(Rect.top + inset), nullptr);
  // Comes after the origin change because the clip rectangle is given in shifted coordinates. It
  // keeps a control larger than its cell from painting over the neighbours.
  IntersectClipRect(dc, 0, 0, w, h);
  SendMessage(Control->GetHandle(), WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
  if (!kfObjectInheritsFrom(Control, kSelfPaintingClass)) {
    // Child windows are not reached by the message to their parent, so visible ones are painted
    // one by one at their place inside it.
    for (int i = 0; i < Control->ControlCount(); ++i) {
      auto* child = dynamic_cast<TWinControl*>(Control->Controls(i));
      if (child && child->GetVisible()) child->PaintTo(dc, child->GetLeft(), child->GetTop());
    }
  }
  RestoreDC(dc, saved);
  Control->SetControlState(Control->GetControlState() - TControlState{csPaintCopy});
}

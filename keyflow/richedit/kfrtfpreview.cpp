/*
 * Shows the pages of a rich edit, laid out for the current printer, in a modal form with a page
 * number, a zoom choice and a print button. Paginate lets the control measure page after page and
 * keeps their character ranges in FPages. RenderPage records one page with its header and footer
 * into FMetafile, and the paint box scales that single picture to its own size. SetupPreview has
 * to run before a page is shown, as it makes the picture and the range table. Text layout is in
 * twips, header and footer in printer pixels, the zoom in screen pixels.
 */
#include "keyflow/richedit/kfrtfpreview.h"

#include <algorithm>
#include <cmath>

#include "keyflow/common/KFStrings.h"
#include "keyflow/edits/kfdbcombobox.h"
#include "keyflow/edits/kfdbspin.h"
#include "keyflow/richedit/kfrichedit.h"
#include "keyflow/richedit/kfrichprint.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/Print.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/ScrollBox.h"
#include "platform/vcl/StdCtrls.h"

ORV_COMPONENT_IMPL(TkfRtfPreviewForm, TForm)

namespace {

constexpr int kTwipsPerInch = 1440;
constexpr int kInitialPages = 256;
constexpr int kPageStep = 32;
// The separator line's width, its gap to the text, and the height a footer reaches up, in twips.
constexpr int kSeparatorWidthTwips = 6;
constexpr int kSeparatorGapTwips = 28;
constexpr int kFooterHeightTwips = 720;
// Margins around the page in the scroll box: a tenth of an inch; the
// vertical range adds 0.15 inch below.
constexpr double kPageMarginInches = 0.1;
constexpr double kBottomRoomInches = 0.15;
// Fit Width leaves room for the vertical scroll bar: 2.5 margins and the thumb.
constexpr double kFitWidthMargins = 2.5;
// The frame around a fixed-zoom page, and after it.
constexpr int kFrameRoom = 4;
constexpr const char16_t* kFallbackFont = u"Arial";

// MulDiv rounds to the nearest twip, while TwipsToPixels below cuts off: at 600 dpi, 7 pixels are
// 16.8 and become 17 twips, but 6 twips are 2.5 and become 2 pixels. A resolution below 1 is taken
// as 1, so there is no division by 0.
int PixelsToTwips(int pixels, int resolution) { return MulDiv(pixels, kTwipsPerInch, std::max(1, resolution)); }
int TwipsToPixels(int twips, int resolution) { return twips * resolution / kTwipsPerInch; }

struct TPrinterMetrics {
  int width = 0, height = 0, offsetX = 0, offsetY = 0, resX = 1, resY = 1;
};

// The printer's page, its offset and its resolution; an index of 0 or more selects that printer first.
TPrinterMetrics ReadPrinterMetrics(int printerIndex = -1) {
  TPrinter* printer = Printer();
  if (printerIndex >= 0) printer->SetPrinterIndex(printerIndex);
  HDC dc = printer->GetHandle();
  TPrinterMetrics m;
  // The physical size includes the edges the printer cannot reach; the physical offset is the
  // distance from the sheet's corner to the printable area. All of it is in printer pixels.
  m.width = GetDeviceCaps(dc, PHYSICALWIDTH);
  m.height = GetDeviceCaps(dc, PHYSICALHEIGHT);
  m.offsetX = GetDeviceCaps(dc, PHYSICALOFFSETX);
  m.offsetY = GetDeviceCaps(dc, PHYSICALOFFSETY);
  m.resX = std::max(1, GetDeviceCaps(dc, LOGPIXELSX));
  m.resY = std::max(1, GetDeviceCaps(dc, LOGPIXELSY));
  return m;
}

int ScreenPpi() { return Screen ? Screen->GetPixelsPerInch() : 96; }

// The text area of the editor's pages in twips.
TRect TextArea(TkfCustomRichEdit* edit, int resX, int resY) {
  const TRect page = edit->GetPageRect();
  // An empty or inverted page rectangle is not used. The printer rectangle then goes back
  // unconverted, so it has to be in twips already.
  if (page.right <= page.left || page.bottom <= page.top) return edit->GetPrinterRect();
  return TRect{PixelsToTwips(page.left, resX), PixelsToTwips(page.top, resY), PixelsToTwips(page.right, resX),
               PixelsToTwips(page.bottom, resY)};
}

// The canvas font takes `font`, in a face the printer has. Its size stays:
// the picture's canvas measures fonts at the printer's resolution already.
void TakeFont(TCanvas* canvas, TFont* font) {
  // Assign copies the font, so a replaced face name stays on the canvas and the header's or
  // footer's own font keeps its name.
  TFont* f = canvas->GetFont();
  f->Assign(font);
  if (Printer()->GetFonts()->IndexOf(f->GetName()) < 0) f->SetName(kFallbackFont);
}

// Each text is placed without regard to the others, so long ones overlap, with the middle one on
// top. Between 0 and 1000, a middle text 200 wide starts at (1000 - 200) / 2 = 400.
void DrawThree(TCanvas* c, int left, int right, int y, const String& l, const String& m, const String& r) {
  if (!l.empty()) c->TextOut(left, y, l);
  if (!r.empty()) c->TextOut(right - c->TextWidth(r), y, r);
  if (!m.empty()) c->TextOut(left + (right - left - c->TextWidth(m)) / 2, y, m);
}

void DrawLine(TCanvas* c, int left, int right, int y, int resY) {
  c->GetPen()->SetWidth(TwipsToPixels(kSeparatorWidthTwips, resY));
  c->MoveTo(left, y);
  c->LineTo(right, y);
}

// The value part of a zoom item ("text\tvalue").
String ItemValue(TkfDBComboBox* combo) {
  // Without a selection the answer is empty, which UpdateZoom handles like a fixed zoom with the
  // current factor. An item without a tab is its own value.
  const int i = combo->GetItemIndex();
  if (i < 0 || i >= combo->GetItems()->GetCount()) return String();
  const String item = combo->GetItems()->Get(i);
  const auto tab = item.find(u'\t');
  return tab == String::npos ? item : item.substr(tab + 1);
}

}  // namespace

TkfRtfPreviewForm::TkfRtfPreviewForm(TComponent* AOwner) : TForm(AOwner) {
  SetCaption(u"Print Preview");
  SetClientWidth(711);
  SetClientHeight(586);
  GetFont()->SetName(u"Tahoma");
  GetFont()->SetHeight(-11);
  // The form gets the keys before the focused control does, so FormKeyDown can page and scroll
  // wherever the focus is.
  SetKeyPreview(true);
  OnShow = [this](TObject* s) { FormShow(s); };
  OnKeyDown = [this](TObject* s, WORD& key, TShiftState shift) { FormKeyDown(s, key, shift); };

  ToolBar1 = CreateComponent<TToolBar>(this);
  ToolBar1->SetName(u"ToolBar1");
  ToolBar1->SetParent(this);
  ToolBar1->SetAlign(alTop);
  ToolBar1->SetList(true);
  ToolBar1->SetShowCaptions(true);
  ToolButton2 = CreateComponent<TToolButton>(this);
  ToolButton2->SetName(u"ToolButton2");
  ToolButton2->SetCaption(u"&Print");
  ToolButton2->SetLeft(0);
  ToolButton2->SetParent(ToolBar1);
  ToolButton2->OnClick = [this](TObject* s) { ToolButton2Click(s); };
  zoomCombo = CreateComponent<TkfDBComboBox>(this);
  zoomCombo->SetName(u"zoomCombo");
  zoomCombo->SetStyle(csDropDownList);
  zoomCombo->SetMapList(true);
  zoomCombo->SetWidth(110);
  zoomCombo->SetLeft(80);
  zoomCombo->SetParent(ToolBar1);
  zoomCombo->OnChange = [this](TObject* s) { ZoomComboChange(s); };
  Label1 = CreateComponent<TLabel>(this);
  Label1->SetName(u"Label1");
  Label1->SetCaption(u"Page");
  Label1->SetLeft(200);
  Label1->SetParent(ToolBar1);
  kfDBSpinEdit1 = CreateComponent<TkfDBSpinEdit>(this);
  kfDBSpinEdit1->SetName(u"kfDBSpinEdit1");
  // Page 1 is the whole range until Paginate sets the real maximum. OnChange is attached after the
  // value is set, so building the form does not ask for a page.
  kfDBSpinEdit1->SetMinValue(1);
  kfDBSpinEdit1->SetMaxValue(1);
  kfDBSpinEdit1->SetIncrement(1);
  kfDBSpinEdit1->SetValue(1);
  kfDBSpinEdit1->SetWidth(60);
  kfDBSpinEdit1->SetLeft(240);
  kfDBSpinEdit1->SetParent(ToolBar1);
  kfDBSpinEdit1->OnChange = [this](TObject* s) { SpinEditChange(s); };
  ToolButton5 = CreateComponent<TToolButton>(this);
  ToolButton5->SetName(u"ToolButton5");
  ToolButton5->SetCaption(u"&Close");
  ToolButton5->SetLeft(310);
  ToolButton5->SetParent(ToolBar1);
  ToolButton5->OnClick = [this](TObject*) { Close(); };

  ScrollBox1 = CreateComponent<TScrollBox>(this);
  ScrollBox1->SetName(u"ScrollBox1");
  ScrollBox1->SetParent(this);
  ScrollBox1->SetAlign(alClient);
  ScrollBox1->SetColor(clActiveBorder);
  ScrollBox1->GetHorzScrollBar()->SetIncrement(10);
  ScrollBox1->GetHorzScrollBar()->SetTracking(true);
  ScrollBox1->GetVertScrollBar()->SetIncrement(10);
  ScrollBox1->GetVertScrollBar()->SetTracking(true);
  ScrollBox1->OnResize = [this](TObject* s) { ScrollBox1Resize(s); };
  PaintBox1 = CreateComponent<TPaintBox>(this);
  PaintBox1->SetName(u"PaintBox1");
  PaintBox1->SetParent(ScrollBox1);
  PaintBox1->SetColor(clCream);
  PaintBox1->OnPaint = [this](TObject* s) { PaintBox1Paint(s); };

  PrintDialog = CreateComponent<TPrintDialog>(this);
  // Lets the user enter a page range, which ToolButton2Click reads back.
  PrintDialog->SetOptions(TPrintDialogOptions{poPageNums});
  SetActiveControl(ScrollBox1);
}

TkfRtfPreviewForm::~TkfRtfPreviewForm() {
  // No paint may reach the picture once it is gone.
  if (PaintBox1) PaintBox1->OnPaint = nullptr;
  FMetafile.reset();
}

// Returns when the form has been closed, and the form is destroyed with it. The form works on the
// editor itself, not on a copy, so the editor has to live through the call.
void TkfRtfPreviewForm::Preview(TkfCustomRichEdit* arichedit) {
  std::unique_ptr<TkfRtfPreviewForm> form(CreateComponent<TkfRtfPreviewForm>(Application));
  form->SetupPreview(arichedit);
  form->ShowModal();
}

void TkfRtfPreviewForm::SetupPreview(TkfCustomRichEdit* arichedit) {
  // The picture must exist before ShowPage, because RenderPage clears it and draws into it. The
  // {0, 0} ranges mark the text as not yet paginated. The zoom box is still empty at this point,
  // so UpdateZoom takes the fixed-factor path; FormShow sets the size for good.
  FMetafile = std::make_unique<TMetafile>();
  FRichedit = arichedit;
  FPages.assign(kInitialPages, CHARRANGE{0, 0});
  UpdateZoom();
  ShowPage(0);
}

void TkfRtfPreviewForm::FormShow(TObject*) {
  TStrings* items = zoomCombo->GetItems();
  items->Clear();
  for (const char16_t* item : {u"500%\t500", u"200%\t200", u"100%\t100", u"75%\t75", u"50%\t50",
                               u"Fit Width\tFitWidth", u"Whole Page\tWholePage"})
    items->Add(item);
  // Index 5 is Fit Width, counted from 0; an item inserted above it would shift the starting zoom.
  zoomCombo->SetItemIndex(5);
  UpdateZoom();
  if (ScrollBox1->CanFocus()) ScrollBox1->SetFocus();
  if (FRichedit && !FRichedit->GetPrintPreviewCaption().empty()) SetCaption(FRichedit->GetPrintPreviewCaption());
}

void TkfRtfPreviewForm::EnsureCapacity(int i) {
  // Index 256, the first past the initial table, grows it to 256 + 32 = 288 entries, the new ones
  // empty. Growing may move the entries, so no reference into FPages may be kept across a call.
  if (i >= static_cast<int>(FPages.size())) FPages.resize(static_cast<std::size_t>(i) + kPageStep, CHARRANGE{0, 0});
}

void TkfRtfPreviewForm::ShowPage(int i) {
  if (!FRichedit || i < 0) return;
  EnsureCapacity(i);
  // Pagination runs while the first range is empty, and has to come before RenderPage, which reads
  // the rectangles and ranges set there. An empty text keeps its first range empty and is measured
  // again on each call.
  if (FPages[0].cpMin >= FPages[0].cpMax) Paginate();
  RenderPage(i, true);
  // A null range makes the control drop the formatting data it caches between EM_FORMATRANGE
  // calls. It is sent once, after both the measuring and the drawing.
  FRichedit->Perform(EM_FORMATRANGE, 0, 0);
  PaintBox1->Invalidate();
}

void TkfRtfPreviewForm::Paginate() {
  const TPrinterMetrics m = ReadPrinterMetrics();
  // The whole sheet from its corner, in twips, with the unprintable edges included. FPrintRect is
  // the part of it the text may fill.
  FPagerect = TRect{0, 0, PixelsToTwips(m.width, m.resX), PixelsToTwips(m.height, m.resY)};
  FPrintRect = TextArea(FRichedit, m.resX, m.resY);
  int page = 0;
  const TCursor saved = Screen->GetCursor();
  Screen->SetCursor(crHourGlass);
  try {
    // Character positions count a paragraph break once (the window's text length counts it twice).
    GETTEXTLENGTHEX gtl;
    gtl.flags = GTL_NUMCHARS;
    const auto length =
        static_cast<int>(FRichedit->Perform(EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&gtl), 0));
    int start = 0;
    while (start < length) {
      EnsureCapacity(page);
      // The offered range runs to the end of the text. The control answers where it had to stop,
      // and that position starts the next page.
      FPages[static_cast<std::size_t>(page)] = CHARRANGE{start, length};
      const int next = RenderPage(page, false);
      // A page that takes no character ends the pages found.
      if (next <= FPages[static_cast<std::size_t>(page)].cpMin) break;
      FPages[static_cast<std::size_t>(page)].cpMax = next - 1;
      ++page;
      start = next;
    }
    // Set after the loop, so an exception part way through leaves the editor's previous count.
    FRichedit->TotalPages = page;
  } catch (...) {
    // The pages found before the error stay within reach: the cursor, the count and the spin
    // edit's maximum are set before the exception goes on.
    Screen->SetCursor(saved);
    NumPages = page;
    kfDBSpinEdit1->SetMaxValue(NumPages);
    throw;
  }
  Screen->SetCursor(saved);
  NumPages = page;
  kfDBSpinEdit1->SetMaxValue(NumPages);
}

// Measures page i, or draws it when Render is true, and returns the position where the next page
// starts. Paginate must have set FPagerect and FPrintRect. The previous picture is gone after each
// call, and FPages.at throws for an index past the table.
int TkfRtfPreviewForm::RenderPage(int i, bool Render) {
  TPrinter* printer = Printer();
  HDC target = printer->GetHandle();
  FMetafile->Clear();
  FORMATRANGE range;
  int next = 0;
  {
    // The inner block matters: a metafile canvas hands its recording to the metafile when it is
    // destroyed, so FMetafile holds the page after the closing brace and not before.
    TMetafileCanvas canvas(FMetafile.get(), target);
    canvas.GetBrush()->SetColor(clWhite);
    canvas.GetBrush()->SetStyle(bsSolid);
    // A metafile contains just what is drawn, so without this fill the paint box's own colour
    // would show through as the paper.
    canvas.FillRect(TRect{0, 0, printer->GetPageWidth(), printer->GetPageHeight()});
    DrawHeaderFooter(&canvas);
    range.hdc = canvas.GetHandle();
    // The output goes to the metafile, but the control breaks lines by the metrics of hdcTarget,
    // the printer.
    range.hdcTarget = target;
    range.rc = FPrintRect;
    range.rcPage = FPagerect;
    range.chrg = FPages.at(static_cast<std::size_t>(i));
    next = static_cast<int>(FRichedit->Perform(EM_FORMATRANGE, Render ? 1 : 0, reinterpret_cast<LPARAM>(&range)));
  }
  return next;
}

void TkfRtfPreviewForm::DrawHeaderFooter(TCanvas* Canvas) {
  // The number comes from the spin edit, not from the page being rendered. For a shown page the
  // two agree, as SpinEditChange passes the value less 1. While Paginate measures, the number
  // stays the same for all pages, which does not show because those pictures are cleared again.
  const int page = static_cast<int>(std::trunc(kfDBSpinEdit1->GetValue()));
  HDC dc = Printer()->GetHandle();
  const int resX = std::max(1, GetDeviceCaps(dc, LOGPIXELSX));
  const int resY = std::max(1, GetDeviceCaps(dc, LOGPIXELSY));
  POINT size{}, offset{};
  Escape(dc, GETPHYSPAGESIZE, 0, nullptr, &size);
  const TRect area = TextArea(FRichedit, resX, resY);
  Escape(dc, GETPRINTINGOFFSET, 0, nullptr, &offset);
  const int left = TwipsToPixels(area.left, resX);
  const int right = TwipsToPixels(area.right, resX);

  TkfRTFHeaderFooter* header = FRichedit->GetPrintHeader();
  // The margin is in inches from the sheet's edge, but the canvas begins at the printable area, so
  // the offset is taken off: 0.5 inch at 600 dpi with an offset of 100 gives 300 - 100 = 200.
  TRect h{left, static_cast<int>(std::trunc(resY * header->GetVertMargin())) - offset.y, right,
          TwipsToPixels(area.top, resY)};
  String l = header->GetLeftText(), m = header->GetCenterText(), r = header->GetRightText();
  bool doDefault = true;
  FRichedit->DoPrintHeader(h, page, l, m, r, doDefault);
  TakeFont(Canvas, header->GetFont());
  DrawThree(Canvas, h.left, h.right, h.top, l, m, r);
  // The header's line lies 28 twips below its text, 11 pixels at 600 dpi; the footer's lies the
  // same distance above its text.
  if (header->GetLineSeparator())
    DrawLine(Canvas, h.left, h.right, h.top + Canvas->TextHeight(u"H") + TwipsToPixels(kSeparatorGapTwips, resY), resY);

  TkfRTFHeaderFooter* footer = FRichedit->GetPrintFooter();
  TakeFont(Canvas, footer->GetFont());
  const int textHeight = Canvas->TextHeight(u"H");
  // The footer margin counts up from the sheet's lower edge. With a sheet of 7016 pixels, 0.5 inch
  // at 600 dpi gives 6716, and an offset of 100 puts the bottom at 6616. The text ends on that
  // bottom, so its y is the bottom less the text height.
  const double base = size.y - resY * footer->GetVertMargin();
  TRect f{left, static_cast<int>(std::trunc(base - TwipsToPixels(kFooterHeightTwips, resY))), right,
          static_cast<int>(std::trunc(base - offset.y))};
  l = footer->GetLeftText();
  m = footer->GetCenterText();
  r = footer->GetRightText();
  doDefault = true;
  FRichedit->DoPrintFooter(f, page, l, m, r, doDefault);
  DrawThree(Canvas, f.left, f.right, f.bottom - textHeight, l, m, r);
  if (footer->GetLineSeparator())
    DrawLine(Canvas, f.left, f.right, f.bottom - textHeight - TwipsToPixels(kSeparatorGapTwips, resY), resY);
}

void TkfRtfPreviewForm::PaintBox1Paint(TObject*) {
  TCanvas* c = PaintBox1->GetCanvas();
  TRect r = PaintBox1->GetClientRect();
  c->GetBrush()->SetColor(PaintBox1->GetColor());
  c->FillRect(r);
  c->GetPen()->SetColor(clBlack);
  c->GetPen()->SetWidth(1);
  // One pixel of background stays outside the frame and the picture begins one pixel inside it: in
  // a box 100 wide the frame runs from 1 to 99 and the picture from 2 to 98. The clear brush keeps
  // Rectangle from filling its inside.
  r = TRect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  c->GetBrush()->SetStyle(bsClear);
  c->Rectangle(r.left, r.top, r.right, r.bottom);
  r = TRect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  DrawMetafileFit(c, r);
}

void TkfRtfPreviewForm::DrawMetafileFit(TCanvas* Canvas, const TRect& Area) {
  if (!FMetafile || FMetafile->GetEmpty()) return;
  const int mmWidth = FMetafile->GetMMWidth();
  const int mmHeight = FMetafile->GetMMHeight();
  const int width = Area.right - Area.left;
  const int height = Area.bottom - Area.top;
  // Besides skipping a picture without extent, this guards the divisions by mmHeight, height and a
  // that follow.
  if (mmWidth <= 0 || mmHeight <= 0 || width <= 0 || height <= 0) return;
  const double a = static_cast<double>(mmWidth) / mmHeight;
  const double b = static_cast<double>(width) / height;
  TRect target;
  // A picture relatively wider than the area takes the full width and sits at the top; otherwise
  // it takes the full height and is centred across. A 210 x 297 sheet in 400 x 400 pixels becomes
  // 283 wide and starts at (400 - 283) / 2 = 58.
  if (a > b) {
    target = TRect{Area.left, Area.top, Area.left + width, Area.top + static_cast<int>(std::lround(width / a))};
  } else {
    const int w = static_cast<int>(std::lround(height * a));
    const int left = Area.left + (width - w) / 2;
    target = TRect{left, Area.top, left + w, Area.top + height};
  }
  Canvas->StretchDraw(target, FMetafile.get());
}

void TkfRtfPreviewForm::ZoomComboChange(TObject*) {
  // Whole Page leaves the factor as it is, and the -1 of Fit Width is not used as a scale:
  // UpdateZoom reads the item itself and takes both sizes from the scroll box.
  const String value = ItemValue(zoomCombo);
  if (value == u"500") FZoomFactor = 5;
  else if (value == u"200") FZoomFactor = 2;
  else if (value == u"100") FZoomFactor = 1;
  else if (value == u"75") FZoomFactor = 0.75;
  else if (value == u"50") FZoomFactor = 0.5;
  else if (value == u"FitWidth") FZoomFactor = -1;
  UpdateZoom();
}

void TkfRtfPreviewForm::UpdateZoom() {
  TControlScrollBar* vert = ScrollBox1->GetVertScrollBar();
  TControlScrollBar* horz = ScrollBox1->GetHorzScrollBar();
  const int saved = vert->GetPosition();
  // Positions inside a scroll box are relative to what is scrolled into view, so the bar goes to 0
  // before SetBounds; otherwise the top margin would shift by the scrolled distance. The old
  // position returns at the end, once the new range is set.
  vert->SetPosition(0);
  const int ppi = ScreenPpi();
  const int margin = static_cast<int>(std::trunc(ppi * kPageMarginInches));
  TPrinter* printer = Printer();
  const int pageWidth = std::max(1, printer->GetPageWidth());
  const int pageHeight = std::max(1, printer->GetPageHeight());
  HDC dc = printer->GetHandle();
  const int resX = std::max(1, GetDeviceCaps(dc, LOGPIXELSX));
  const int resY = std::max(1, GetDeviceCaps(dc, LOGPIXELSY));
  const String value = ItemValue(zoomCombo);
  int width = 0, height = 0;
  if (value == u"WholePage") {
    const int w = ScrollBox1->GetWidth() - 2 * margin;
    const int hh = ScrollBox1->GetHeight() - 2 * margin;
    // The width that goes with the full height is tried first. With 682 x 542 pixels of room and a
    // page of 4800 x 6800, g is 382, which is less than 682, so the height decides. Otherwise the
    // width is filled and the height follows from it.
    const int g = static_cast<int>(std::trunc(static_cast<double>(hh) * pageWidth / pageHeight));
    if (g < w) {
      height = hh;
      width = g;
    } else {
      height = static_cast<int>(std::trunc(static_cast<double>(w) * pageHeight / pageWidth));
      width = w;
    }
    horz->SetRange(margin + width);
  } else if (value == u"FitWidth") {
    // A box 700 wide at 96 pixels per inch has a margin of 9; with a scroll thumb of 17 the page
    // gets 700 - trunc(22.5 + 17 + 1) = 660.
    width = ScrollBox1->GetWidth() -
            static_cast<int>(std::trunc(margin * kFitWidthMargins + GetSystemMetrics(SM_CXHTHUMB) + 1));
    height = static_cast<int>(std::trunc(static_cast<double>(pageHeight) * width / pageWidth));
    horz->SetRange(margin + width);
  } else {
    // From printer pixels to screen pixels by way of inches: 4800 pixels at 600 dpi, shown at 96
    // pixels per inch and factor 1, are 768, plus 4 for the frame. The arithmetic is in doubles,
    // since 96 / 600 in integers would be 0.
    width = static_cast<int>(std::trunc(static_cast<double>(pageWidth) * ppi / resX * FZoomFactor)) + kFrameRoom;
    height = static_cast<int>(std::trunc(static_cast<double>(pageHeight) * ppi / resY * FZoomFactor)) + kFrameRoom;
    horz->SetRange(margin + width + kFrameRoom);
  }
  PaintBox1->SetBounds(margin, margin, width, height);
  vert->SetRange(static_cast<int>(std::trunc(ppi * kBottomRoomInches)) + height + kFrameRoom);
  vert->SetPosition(saved);
}

void TkfRtfPreviewForm::ScrollBox1Resize(TObject*) {
  const String value = ItemValue(zoomCombo);
  // The fixed zooms do not depend on the size of the scroll box, so they need no new layout.
  if (value == u"FitWidth" || value == u"WholePage") UpdateZoom();
}

void TkfRtfPreviewForm::SpinEditChange(TObject*) {
  // The spin edit counts pages from 1, FPages from 0. A value below 1 gives a negative index,
  // which ShowPage ignores.
  ShowPage(static_cast<int>(std::trunc(kfDBSpinEdit1->GetValue() - 1)));
}

void TkfRtfPreviewForm::FormKeyDown(TObject*, WORD& Key, TShiftState) {
  TControlScrollBar* vert = ScrollBox1->GetVertScrollBar();
  switch (Key) {
    // The page keys change the spin edit and not the page itself, so that the number and the
    // picture move together through its OnChange.
    case VK_NEXT: kfDBSpinEdit1->SetValue(kfDBSpinEdit1->GetValue() + 1); break;
    case VK_PRIOR: kfDBSpinEdit1->SetValue(kfDBSpinEdit1->GetValue() - 1); break;
    case VK_UP:
      vert->SetPosition(kfMax(1, vert->GetPosition() - vert->GetIncrement()));
      // A key set to 0 is used up; otherwise the focused control would act on the arrow as well.
      Key = 0;
      break;
    case VK_DOWN:
      vert->SetPosition(kfMin(vert->GetRange(), vert->GetPosition() + vert->GetIncrement()));
      Key = 0;
      break;
    default: break;
  }
}

void TkfRtfPreviewForm::ToolButton2Click(TObject*) {
  PrintDialog->SetCollate(true);
  PrintDialog->SetMinPage(1);
  PrintDialog->SetMaxPage(NumPages);
  PrintDialog->SetFromPage(1);
  PrintDialog->SetToPage(NumPages);
  if (!PrintDialog->Execute()) return;
  // The page range reaches Print through these entries of the editor, held between 1 and the
  // number of pages. Both return to 0 after success and after an exception alike; left set, they
  // would still be there at the editor's next Print.
  FRichedit->Patch[kfrpFirstPage] = kfMax(1, PrintDialog->GetFromPage());
  FRichedit->Patch[kfrpLastPage] = kfMin(PrintDialog->GetToPage(), PrintDialog->GetMaxPage());
  try {
    FRichedit->Print(FRichedit->GetPrintJobName());
  } catch (...) {
    FRichedit->Patch[kfrpFirstPage] = 0;
    FRichedit->Patch[kfrpLastPage] = 0;
    throw;
  }
  FRichedit->Patch[kfrpFirstPage] = 0;
  FRichedit->Patch[kfrpLastPage] = 0;
}

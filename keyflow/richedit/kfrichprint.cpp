// Printing of a rich edit: its text page by page on the printer, inside the
// print margins, with a header and a footer on every page and, for one
// print, a range of pages. Also the printer's paper size and the printable
// text rectangle.
#include "keyflow/richedit/kfrichprint.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "keyflow/richedit/kfrichedit.h"
#include "keyflow/richedit/kfrtfpreview.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/Print.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/RichText.h"

// Prints the text of a rich edit through the control's own page formatter, one EM_FORMATRANGE call
// per page, and carries margins, paper and orientation between the editor, its document and the
// printer. Print first measures the whole text to count the pages, then walks it again, drawing
// header, footer and text. Margins are kept in the editor's measurement unit, the formatter's
// rectangles are in twips, and headers and footers are drawn in printer pixels, so the small
// helpers convert between these. UpdatePrinter has to run before the page is measured, since paper
// and orientation change it.
ORV_CLASS_IMPL_PUBLISHED(TkfPrintMargins, TPersistent) {
  p.Float("Top", &TkfPrintMargins::GetTop, &TkfPrintMargins::SetTop)
      .Float("Bottom", &TkfPrintMargins::GetBottom, &TkfPrintMargins::SetBottom)
      .Float("Left", &TkfPrintMargins::GetLeft, &TkfPrintMargins::SetLeft)
      .Float("Right", &TkfPrintMargins::GetRight, &TkfPrintMargins::SetRight)
      .StoredUnlessAsMade();
}

ORV_CLASS_IMPL_PUBLISHED(TkfRTFHeaderFooter, TPersistent) {
  p.Float("VertMargin", &TkfRTFHeaderFooter::GetVertMargin, &TkfRTFHeaderFooter::SetVertMargin)
      .Str("LeftText", &TkfRTFHeaderFooter::GetLeftText, &TkfRTFHeaderFooter::SetLeftText)
      .Str("CenterText", &TkfRTFHeaderFooter::GetCenterText, &TkfRTFHeaderFooter::SetCenterText)
      .Str("RightText", &TkfRTFHeaderFooter::GetRightText, &TkfRTFHeaderFooter::SetRightText)
      .Object("Font", &TkfRTFHeaderFooter::GetFont, &TkfRTFHeaderFooter::SetFont)
      .Bool("LineSeparator", &TkfRTFHeaderFooter::GetLineSeparator, &TkfRTFHeaderFooter::SetLineSeparator, false)
      .StoredUnlessAsMade();
}

// A source of another type, or a null one, is ignored without an error. The values are plain
// numbers in the editor's measurement unit and are copied without conversion.
void TkfPrintMargins::Assign(const TPersistent* Source) {
  const auto* other = dynamic_cast<const TkfPrintMargins*>(Source);
  if (!other) return;
  FTop = other->FTop;
  FBottom = other->FBottom;
  FLeft = other->FLeft;
  FRight = other->FRight;
}

TkfRTFHeaderFooter::TkfRTFHeaderFooter() : FFont(std::make_unique<TFont>()) {}
TkfRTFHeaderFooter::~TkfRTFHeaderFooter() = default;

void TkfRTFHeaderFooter::SetFont(TFont* Value) { FFont->Assign(Value); }

void TkfRTFHeaderFooter::Assign(const TPersistent* Source) {
  const auto* other = dynamic_cast<const TkfRTFHeaderFooter*>(Source);
  if (!other) return;
  FVertMargin = other->FVertMargin;
  FLeftText = other->FLeftText;
  FCenterText = other->FCenterText;
  FRightText = other->FRightText;
  FFont->Assign(other->FFont.get());
  FLineSeparator = other->FLineSeparator;
}

// ---- TkfCustomRichEdit: printing

namespace {

constexpr int kTwipsPerInch = 1440;
constexpr double kCentimetresPerInch = 2.54;
// The separator line's width, its gap below a header's text (and above a
// footer's), and the height a footer's rectangle reaches up, in twips.
constexpr int kSeparatorWidthTwips = 6;
constexpr int kSeparatorGapTwips = 28;
constexpr int kFooterHeightTwips = 720;
constexpr WPARAM kRender = 1;
constexpr WPARAM kMeasure = 0;

// A paper is taken for the one of the size within a millimetre.
constexpr int kPaperToleranceTwips = 57;
constexpr double kTenthsMmPerInch = 254.0;
// Paper codes run from 1 to this one.
constexpr short kLastPaperCode = DMPAPER_ENV_C5;

// Rounds to the nearest twip: 2100, the width of A4, gives 11906.
int TenthsMmToTwips(int tenths) { return static_cast<int>(std::lround(tenths * kTwipsPerInch / kTenthsMmPerInch)); }

// The paper code of paper `across` by `down` twips (portrait); 0 for none known.
short PaperOfTwips(int across, int down) {
  // Tries the codes upwards, so the lowest one wins when several papers share a size, as Letter
  // and Letter Small do.
  for (short code = 1; code <= kLastPaperCode; ++code) {
    SIZE size{};
    if (GetPaperSize(code, &size) && std::abs(TenthsMmToTwips(size.cx) - across) <= kPaperToleranceTwips &&
        std::abs(TenthsMmToTwips(size.cy) - down) <= kPaperToleranceTwips)
      return code;
  }
  return 0;
}

int TwipsToPixels(int twips, int resolution) { return twips * resolution / kTwipsPerInch; }
int PixelsToTwips(int pixels, int resolution) { return pixels * kTwipsPerInch / std::max(1, resolution); }

struct TPageMetrics {
  POINT size{};    // physical page, printer pixels
  POINT offset{};  // printable area's offset, printer pixels
};

TPageMetrics ReadPageMetrics(HDC dc) {
  TPageMetrics m;
  Escape(dc, GETPHYSPAGESIZE, 0, nullptr, &m.size);
  Escape(dc, GETPRINTINGOFFSET, 0, nullptr, &m.offset);
  return m;
}

// Left, centred and right text on one line at y, inside [left, right].
void DrawThreeTexts(TCanvas* canvas, int left, int right, int y, const String& leftText, const String& centerText,
                    const String& rightText) {
  // The widths come from the canvas's current font, so assign it before the call. Texts are
  // neither clipped nor wrapped; long ones run into each other.
  if (!leftText.empty()) canvas->TextOut(left, y, leftText);
  if (!rightText.empty()) canvas->TextOut(right - canvas->TextWidth(rightText), y, rightText);
  if (!centerText.empty()) canvas->TextOut(left + (right - left - canvas->TextWidth(centerText)) / 2, y, centerText);
}

void DrawSeparator(TCanvas* canvas, int left, int right, int y, int resolutionY) {
  canvas->GetPen()->SetWidth(TwipsToPixels(kSeparatorWidthTwips, resolutionY));
  canvas->MoveTo(left, y);
  canvas->LineTo(right, y);
}

}  // namespace

int TkfCustomRichEdit::MarginToTwips(double Value) const {
  const double inches = GetMeasurementUnits() == muCentimeters ? Value / kCentimetresPerInch : Value;
  return static_cast<int>(std::trunc(inches * kTwipsPerInch));
}

// The value is a paper code as used in the device mode. It is applied at once only when the editor
// has a parent form and takes its width from the printer; otherwise it is just stored.
void TkfCustomRichEdit::SetPrintPageSize(int Value) {
  FPrintPageSize = Value;
  if (GetParentForm(this) && EffectiveEditWidth() == rewPrinterSize) {
    UpdatePrinter();
    SetEditRect();
  }
}

void TkfCustomRichEdit::SetPrintOrientation(std::optional<TPrinterOrientation> Value) {
  FPrintOrientation = Value;
  if (Value && GetParentForm(this) && EffectiveEditWidth() == rewPrinterSize) {
    UpdatePrinter();
    SetEditRect();
  }
}

// Reads the page setup that the document carries. Whatever the document does not state keeps its
// current value, and nothing changes if the message returns 0.
void TkfCustomRichEdit::TakePrintSettingsOfDocument() {
  TRichPageSetup setup;
  if (!SendMessage(GetHandle(), EM_GETPAGESETUP, 0, reinterpret_cast<LPARAM>(&setup))) return;
  const double twipsPerUnit = GetMeasurementUnits() == muCentimeters ? kTwipsPerInch / kCentimetresPerInch : kTwipsPerInch;
  const std::pair<const std::optional<int>*, void (TkfPrintMargins::*)(double)> sides[] = {
      {&setup.Left, &TkfPrintMargins::SetLeft},
      {&setup.Top, &TkfPrintMargins::SetTop},
      {&setup.Right, &TkfPrintMargins::SetRight},
      {&setup.Bottom, &TkfPrintMargins::SetBottom},
  };
  for (const auto& [twips, set] : sides)
    if (*twips) (FPrintMargins.get()->*set)(**twips / twipsPerUnit);
  if (setup.PaperWidth && setup.PaperHeight) {
    // Papers are looked up upright, so the shorter side goes first: 16838 by 11906 is found as A4.
    // An unknown size gives 0 and leaves the page size alone.
    const int across = std::min(*setup.PaperWidth, *setup.PaperHeight);
    const int down = std::max(*setup.PaperWidth, *setup.PaperHeight);
    if (const short paper = PaperOfTwips(across, down)) SetPrintPageSize(paper);
  }
  if (setup.Landscape) SetPrintOrientation(*setup.Landscape ? poLandscape : poPortrait);
}

void TkfCustomRichEdit::PutPrintSettingsInDocument() {
  TRichPageSetup setup;
  // Rounds where MarginToTwips truncates, so that a margin taken from the document goes back with
  // the same twips even if the division left it a fraction below.
  const auto twips = [this](double units) {
    const double inches = GetMeasurementUnits() == muCentimeters ? units / kCentimetresPerInch : units;
    return static_cast<int>(std::lround(inches * kTwipsPerInch));
  };
  setup.Left = twips(FPrintMargins->GetLeft());
  setup.Top = twips(FPrintMargins->GetTop());
  setup.Right = twips(FPrintMargins->GetRight());
  setup.Bottom = twips(FPrintMargins->GetBottom());
  const TPrinterOrientation orientation = FPrintOrientation.value_or(Printer()->GetOrientation());
  setup.Landscape = orientation == poLandscape;
  SIZE paper{};
  // The paper sizes are upright, so landscape swaps the sides. An unknown paper code leaves both
  // sides unset.
  if (GetPaperSize(static_cast<short>(FPrintPageSize), &paper)) {
    const int across = TenthsMmToTwips(paper.cx), down = TenthsMmToTwips(paper.cy);
    setup.PaperWidth = *setup.Landscape ? down : across;
    setup.PaperHeight = *setup.Landscape ? across : down;
  }
  SendMessage(GetHandle(), EM_SETPAGESETUP, 0, reinterpret_cast<LPARAM>(&setup));
}

void TkfCustomRichEdit::UpdatePrinter() {
  TPrinter* printer = Printer();
  printer->SetPrinterIndex(printer->GetPrinterIndex());
  String device, driver, port;
  HGLOBAL mode = nullptr;
  printer->GetPrinter(device, driver, port, mode);
  if (!mode) return;
  auto* dm = static_cast<DEVMODEW*>(GlobalLock(mode));
  if (!dm) return;
  // A driver regards only the members whose bit is set in dmFields, so an orientation that is not
  // set leaves the printer's own in force.
  dm->dmFields |= DM_PAPERSIZE;
  dm->dmPaperSize = static_cast<short>(FPrintPageSize);
  if (FPrintOrientation) {
    dm->dmFields |= DM_ORIENTATION;
    dm->dmOrientation = *FPrintOrientation == poLandscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  }
  GlobalUnlock(mode);
  // The printer takes the changed device mode when it is selected again.
  printer->SetPrinterIndex(printer->GetPrinterIndex());
}

// The text rectangle in twips, counted from the corner of the printable area and not of the sheet,
// hence the subtracted offsets. At 600 dots per inch, a sheet 5100 pixels wide with an offset of
// 100 (240 twips) and margins of 1 inch gives left 1440 - 240 = 1200 and right 12240 - 1440 - 240
// = 10560. Side margins too wide for the sheet leave a width of zero.
TRect TkfCustomRichEdit::GetPrinterRect() {
  HDC dc = Printer()->GetHandle();
  const int resX = GetDeviceCaps(dc, LOGPIXELSX);
  const int resY = GetDeviceCaps(dc, LOGPIXELSY);
  const TPageMetrics m = ReadPageMetrics(dc);
  const int ox = PixelsToTwips(m.offset.x, resX);
  const int oy = PixelsToTwips(m.offset.y, resY);
  const int maxWidth = PixelsToTwips(m.size.x - 2 * m.offset.x, resX);
  TRect r;
  r.left = std::min(std::max(0, MarginToTwips(FPrintMargins->GetLeft()) - ox), maxWidth);
  r.right = std::max<int>(r.left, PixelsToTwips(m.size.x, resX) - MarginToTwips(FPrintMargins->GetRight()) - ox);
  r.right = std::min<int>(r.right, maxWidth);
  r.top = std::min(std::max(0, MarginToTwips(FPrintMargins->GetTop()) - oy), PixelsToTwips(m.size.y - m.offset.y, resY));
  r.bottom = std::max<int>(r.top, PixelsToTwips(m.size.y, resY) - MarginToTwips(FPrintMargins->GetBottom()) - oy);
  r.bottom = std::min<int>(r.bottom, PixelsToTwips(m.size.y - 2 * m.offset.y, resY));
  return r;
}

// The handler may change the three texts, or clear DoDefault to draw the header itself; DrawRect
// is in printer pixels. An EAbort from it makes Print leave this page out.
void TkfCustomRichEdit::DoPrintHeader(const TRect& DrawRect, int PageNumber, String& LeftText, String& CenterText,
                                      String& RightText, bool& DoDefault) {
  if (OnPrintHeader) OnPrintHeader(this, DrawRect, PageNumber, LeftText, CenterText, RightText, DoDefault);
}

// An exception from this handler, EAbort included, ends the whole print job; only the header
// handler can leave out a single page.
void TkfCustomRichEdit::DoPrintFooter(const TRect& DrawRect, int PageNumber, String& LeftText, String& CenterText,
                                      String& RightText, bool& DoDefault) {
  if (OnPrintFooter) OnPrintFooter(this, DrawRect, PageNumber, LeftText, CenterText, RightText, DoDefault);
}

// Counted in characters, since the result is compared with the character positions that
// EM_FORMATRANGE returns.
int TkfCustomRichEdit::PrintTextLength() {
  GETTEXTLENGTHEX gtl;
  gtl.flags = GTL_NUMCHARS;
  return static_cast<int>(SendMessage(GetHandle(), EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&gtl), 0));
}

// Pages outside the range are still measured, because the start of a page is known only from the
// end of the one before. The range in Patch holds for one print and is reset on success and on
// failure.
void TkfCustomRichEdit::Print(const String& Caption) {
  if (EffectiveEditWidth() == rewPrinterSize) UpdatePrinter();
  TPrinter* printer = Printer();
  HWND wnd = GetHandle();
  FORMATRANGE range;
  printer->SetTitle(Caption);
  try {
    printer->BeginDoc();
  } catch (...) {
    // The range was for this print only.
    Patch[kfrpFirstPage] = 0;
    Patch[kfrpLastPage] = 0;
    throw;
  }
  HDC dc = printer->GetHandle();
  range.hdc = dc;
  range.hdcTarget = dc;
  const int resX = std::max(1, GetDeviceCaps(dc, LOGPIXELSX));
  const int resY = std::max(1, GetDeviceCaps(dc, LOGPIXELSY));
  const TRect pageRect = GetPageRect();
  TRect rc = GetPrinterRect();
  if (pageRect.right > pageRect.left && pageRect.bottom > pageRect.top)
    rc = TRect{PixelsToTwips(pageRect.left, resX), PixelsToTwips(pageRect.top, resY),
               PixelsToTwips(pageRect.right, resX), PixelsToTwips(pageRect.bottom, resY)};
  // Kept unchanged because the control may alter range.rc while formatting; each call starts from
  // this copy.
  const RECT r0{rc.left, rc.top, rc.right, rc.bottom};
  range.rc = r0;
  range.rcPage = r0;
  const int oldMapMode = SetMapMode(dc, MM_TEXT);
  const int firstPage = Patch[kfrpFirstPage].AsInteger();
  const int lastPage = Patch[kfrpLastPage].AsInteger();

  auto restore = [&] {
    Patch[kfrpFirstPage] = 0;
    Patch[kfrpLastPage] = 0;
    // A null range makes the control drop the formatting data it has cached for the device.
    SendMessage(wnd, EM_FORMATRANGE, 0, 0);
    SetMapMode(dc, oldMapMode);
  };
  try {
    // The page count: one page per step that gets on in the text.
    const LONG end = PrintTextLength();
    SendMessage(wnd, EM_FORMATRANGE, 0, 0);
    TotalPages = 0;
    LONG p = 0;
    // Stops at the end of the text or when a step makes no progress. Pages ending at 2000, 4100
    // and 5000 in a text of 5000 count 3; an empty text counts 1. The total covers the whole text
    // whatever the range, and is complete before the first header handler runs.
    for (;;) {
      range.rc = r0;
      range.chrg = CHARRANGE{p, -1};
      const auto next = static_cast<LONG>(SendMessage(wnd, EM_FORMATRANGE, kMeasure, reinterpret_cast<LPARAM>(&range)));
      ++TotalPages;
      if (next <= p || next >= end || next == -1) break;
      p = next;
    }
    SendMessage(wnd, EM_FORMATRANGE, 0, 0);

    TCanvas* canvas = printer->GetCanvas();
    // Counts pages of the text, not sheets: with a first page of 3, the first sheet carries number
    // 3.
    int page = printer->GetPageNumber();
    // The sheet under way has nothing on it yet: a page that is skipped
    // leaves it to the next printed one, so no empty sheet is left behind.
    bool sheetBlank = true;
    p = 0;
    // Tested at the end, so an empty text still gives one page with header and footer.
    do {
      const TPageMetrics m = ReadPageMetrics(dc);
      // The vertical margin is taken in inches: 0.5 at 600 dots per inch with an offset of 100
      // puts the top at 300 - 100 = 200.
      TRect header{TwipsToPixels(rc.left, resX),
                   static_cast<int>(std::trunc(resY * FPrintHeader->GetVertMargin())) - m.offset.y,
                   TwipsToPixels(rc.right, resX), TwipsToPixels(rc.top, resY)};
      // A bound of 0 is open: first 3 and last 0 print from page 3 to the end.
      const bool inRange = !(firstPage > 0 && page < firstPage) && !(lastPage > 0 && page > lastPage);
      bool printed = inRange;
      bool doDefault = true;
      String left = FPrintHeader->GetLeftText();
      String center = FPrintHeader->GetCenterText();
      String right = FPrintHeader->GetRightText();
      if (inRange) {
        if (!sheetBlank) printer->NewPage();
        sheetBlank = true;
        canvas->GetFont()->Assign(FPrintHeader->GetFont());
        try {
          DoPrintHeader(header, page, left, center, right, doDefault);
        } catch (const EAbort&) {
          // A header handler leaves its page out with a silent abort.
          printed = false;
        }
      }
      // Measures without drawing, just to find where the next page begins. The continue jumps to
      // the loop's test at the bottom.
      if (!printed) {
        range.rc = r0;
        range.chrg = CHARRANGE{p, -1};
        const auto next = static_cast<LONG>(SendMessage(wnd, EM_FORMATRANGE, kMeasure, reinterpret_cast<LPARAM>(&range)));
        if (next <= p) break;
        p = next;
        if (p < end && p != -1) ++page;
        continue;
      }
      sheetBlank = false;
      if (doDefault) {
        DrawThreeTexts(canvas, header.left, header.right, header.top, left, center, right);
        if (FPrintHeader->GetLineSeparator())
          DrawSeparator(canvas, header.left, header.right,
                        header.top + canvas->TextHeight(u"H") + TwipsToPixels(kSeparatorGapTwips, resY), resY);
      }

      // Measured up from the bottom of the sheet: 6600 pixels, a margin of 0.5 inch at 600 dots
      // per inch and an offset of 100 give a base of 6300 and a bottom of 6200. The text line
      // stands on that bottom, with the separator above it.
      const double footerBase = m.size.y - resY * FPrintFooter->GetVertMargin();
      TRect footer{TwipsToPixels(rc.left, resX),
                   static_cast<int>(std::trunc(footerBase - TwipsToPixels(kFooterHeightTwips, resY))),
                   TwipsToPixels(rc.right, resX), static_cast<int>(std::trunc(footerBase - m.offset.y))};
      // Assigned on each page, since the header has put its own font on the same canvas.
      canvas->GetFont()->Assign(FPrintFooter->GetFont());
      doDefault = true;
      left = FPrintFooter->GetLeftText();
      center = FPrintFooter->GetCenterText();
      right = FPrintFooter->GetRightText();
      DoPrintFooter(footer, page, left, center, right, doDefault);
      if (doDefault) {
        const int h = canvas->TextHeight(u"H");
        DrawThreeTexts(canvas, footer.left, footer.right, footer.bottom - h, left, center, right);
        if (FPrintFooter->GetLineSeparator())
          DrawSeparator(canvas, footer.left, footer.right, footer.bottom - h - TwipsToPixels(kSeparatorGapTwips, resY),
                        resY);
      }

      range.rc = r0;
      range.chrg = CHARRANGE{p, -1};
      const auto next = static_cast<LONG>(SendMessage(wnd, EM_FORMATRANGE, kRender, reinterpret_cast<LPARAM>(&range)));
      if (next <= p) break;
      p = next;
      ++page;
    } while (p < end && p != -1);
  } catch (...) {
    // A page that failed ends the job: nothing half printed goes out.
    restore();
    printer->Abort();
    throw;
  }
  // Comes before EndDoc because restore still uses the printer's device context.
  restore();
  printer->EndDoc();
}

void TkfCustomRichEdit::PrintPreview() { TkfRtfPreviewForm::Preview(this); }

// The ruler of the rich-text editor window.
#include "keyflow/richedit/kfrulerpanel.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "keyflow/edits/kftrackicon.h"
#include "keyflow/richedit/kfdbrichedit.h"
#include "keyflow/richedit/kfrichform.h"
#include "keyflow/richedit/kfrichprint.h"
#include "platform/classes/Resources.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/Print.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/Printers.h"

// Draws a measuring scale across the panel and translates between paragraph indents in twips and
// the pixel positions of three marks. Data runs both ways: UpdateDragIcons reads the editor's
// indents and places the marks, while UpdateRulerProp reads a released mark, snaps it and writes
// the indents back. Both, and Paint, work from RulerRect and from the resolution and unit of the
// editor that Editor() finds. RulerRect is stored, so it has to be reset after a change of size
// before marks are limited or placed.
ORV_COMPONENT_IMPL(TkfRulerPanel, TPanel)

namespace {

constexpr int kTwipsPerInch = 1440;
constexpr double kCentimetersPerInch = 2.537;
// Pixels between the right and the left (or first-line) marks at least.
constexpr int kMinMarkGap = 48;
constexpr int kRulerInset = 6;
constexpr int kRulerInsetY = 4;
// The scale's ends and the width the editor's text is narrower than the ruler.
constexpr int kRulerSlack = 12;

// Quarters of a centimetre or eighths of an inch. Paint draws its ticks and UpdateRulerProp snaps
// by the same count. Both counts divide 1000 evenly, which the snapping in thousandths depends on.
int Subdivisions(TkfCustomRichEdit* edit) { return edit->GetMeasurementUnits() == muCentimeters ? 4 : 8; }

// The side margins of the printed page in inches (the control keeps them in
// its own unit).
double SideMarginsInches(TkfCustomRichEdit* edit) {
  const double sides = edit->GetPrintMargins()->GetLeft() + edit->GetPrintMargins()->GetRight();
  return edit->GetMeasurementUnits() == muCentimeters ? sides / 2.54 : sides;
}

}  // namespace

void kfRegisterRulerBitmaps() {
  static const bool done = [] {
    static std::vector<std::vector<std::uint8_t>> store;
    // The static store keeps the bitmap bytes alive after this function returns, and the reserve
    // keeps the first entry at its address when the second is added.
    store.reserve(2);
    constexpr TColor kBack = static_cast<TColor>(0xFF00FF);
    for (const bool up : {true, false}) {
      TBitmap bitmap;
      bitmap.SetSize(9, 8);
      TCanvas* c = bitmap.GetCanvas();
      c->GetBrush()->SetColor(kBack);
      c->FillRect(TRect{0, 0, 9, 8});
      c->GetPen()->SetColor(clBlack);
      c->GetBrush()->SetColor(clBtnFace);
      // The bottom-left pixel stays in the background: a mark takes it as
      // its transparent colour.
      if (up) c->Polygon({TPoint{4, 0}, TPoint{8, 4}, TPoint{8, 6}, TPoint{0, 6}, TPoint{0, 4}});
      else c->Polygon({TPoint{0, 0}, TPoint{8, 0}, TPoint{8, 3}, TPoint{4, 7}, TPoint{0, 3}});
      TMemoryStream stream;
      bitmap.SaveToStream(&stream);
      const auto* p = static_cast<const std::uint8_t*>(stream.GetMemory());
      store.emplace_back(p, p + stream.GetSize());
      RegisterResource(RT_BITMAP, up ? u"kfRulerUp" : u"kfRulerDown", store.back());
    }
    return true;
  }();
  (void)done;
}

// Takes the sheet's full width in device pixels, divides by the printer's resolution and subtracts
// both side margins. A sheet of 5100 pixels at 600 dpi is 8.5 inches; with margins of 1 inch each
// the answer is 6.5.
double kfPrintedPageWidthInches(TkfCustomRichEdit* RichEdit) {
  TPrinter* printer = Printer();
  HDC dc = printer->GetHandle();
  POINT size{0, 0};
  int query = GETPHYSPAGESIZE;
  // A driver need not support this escape, so it is queried first. If the query or the call itself
  // fails, the device capabilities supply the width.
  if (Escape(dc, QUERYESCSUPPORT, sizeof(int), reinterpret_cast<const char*>(&query), nullptr) <= 0 ||
      Escape(dc, GETPHYSPAGESIZE, 0, nullptr, &size) <= 0)
    size.x = GetDeviceCaps(dc, PHYSICALWIDTH);
  const int dpi = std::max(1, GetDeviceCaps(dc, LOGPIXELSX));
  return static_cast<double>(size.x) / dpi - SideMarginsInches(RichEdit);
}

TkfRulerPanel::TkfRulerPanel(TComponent* AOwner) : TPanel(AOwner) {
  SetCaption(String());
  ResetRulerRect();
}

void TkfRulerPanel::ResetRulerRect() {
  RulerRect = TRect{kRulerInset, kRulerInsetY, GetWidth() - kRulerInset, GetHeight() - kRulerInsetY};
}

// The parent is examined on each call, so a ruler moved to another parent follows it. The answer
// can be null; callers either return early or fall back to 96 pixels per inch.
TkfCustomRichEdit* TkfRulerPanel::Editor() const {
  if (auto* form = dynamic_cast<TkfRichEditForm*>(GetParent())) return form->RichEdit1;
  return RichEdit;
}

double TkfRulerPanel::PixelsPerUnit() const {
  TkfCustomRichEdit* edit = Editor();
  const double ppi = edit ? edit->GetScreenPixelsPerInch() : 96;
  return edit && edit->GetMeasurementUnits() == muCentimeters ? ppi / kCentimetersPerInch : ppi;
}

// Integer arithmetic truncates, so a round trip through TwipsToPixels can lose a little: at 96
// pixels per inch 100 twips become 6 pixels, and those give 90 twips.
int TkfRulerPanel::PixelsToTwips(int Pixels) const {
  TkfCustomRichEdit* edit = Editor();
  return Pixels * kTwipsPerInch / std::max(1, edit ? edit->GetScreenPixelsPerInch() : 96);
}

int TkfRulerPanel::TwipsToPixels(int Twips) const {
  TkfCustomRichEdit* edit = Editor();
  return Twips * (edit ? edit->GetScreenPixelsPerInch() : 96) / kTwipsPerInch;
}

void TkfRulerPanel::Paint() {
  TPanel::Paint();
  TkfCustomRichEdit* edit = Editor();
  TCanvas* c = GetCanvas();
  const TRect& r = RulerRect;
  c->GetBrush()->SetColor(clWhite);
  c->FillRect(r);
  const auto line = [c](TColor color, std::initializer_list<TPoint> points) {
    c->GetPen()->SetColor(color);
    c->Polyline(std::vector<TPoint>(points));
  };
  // The frame lies outside RulerRect, up to two pixels away, in the room left by the insets.
  line(clBtnShadow, {{r.left - 1, r.bottom}, {r.left - 1, r.top}, {r.right + 1, r.top}});
  line(clBlack, {{r.left, r.bottom}, {r.left, r.top + 1}, {r.right + 1, r.top + 1}});
  line(clBtnFace, {{r.left - 1, r.bottom}, {r.right + 1, r.bottom}, {r.right + 1, r.top}});
  line(clBtnHighlight, {{r.left - 1, r.bottom + 1}, {r.right + 2, r.bottom + 1}, {r.right + 2, r.top}});
  // Without an editor there is neither a unit nor a width, so the ruler stays an empty framed
  // strip.
  if (!edit) return;

  const double ppu = PixelsPerUnit();
  const bool cm = edit->GetMeasurementUnits() == muCentimeters;
  double width;
  // The width is counted in scale units. The printed page's width comes in inches and needs
  // converting for centimetres; the editor's own width is in pixels and is divided by the pixels
  // per unit.
  if (edit->EffectiveEditWidth() == rewPrinterSize) {
    width = kfPrintedPageWidthInches(edit);
    if (cm) width *= kCentimetersPerInch;
  } else {
    width = (edit->GetWidth() - kRulerSlack) / ppu;
  }
  const int s = Subdivisions(edit);
  c->GetBrush()->SetStyle(bsClear);
  c->GetPen()->SetColor(clBlack);
  const int last = static_cast<int>(std::trunc(width)) + 1;
  // Zero gets no number, and a unit falling exactly on the right end is left out: a width of 6.5
  // shows 1 to 6, a width of 6 shows 1 to 5.
  for (int i = 0; i <= last && i < width; ++i) {
    if (i > 0) {
      const String number = IntToStr(i);
      c->TextOut(static_cast<int>(std::trunc(i * ppu + r.left - c->TextWidth(number) / 2)), r.top + 3, number);
    }
    for (int j = 1; j <= s - 1 && i + static_cast<double>(j) / s < width; ++j) {
      const int x = static_cast<int>(std::trunc((i + static_cast<double>(j) / s) * ppu)) + r.left;
      // The half-unit tick, the fourth of eight or the second of four, is drawn longer than its
      // neighbours.
      const bool middle = j == s / 2;
      c->MoveTo(x, middle ? r.top + 7 : r.top + 8);
      c->LineTo(x, middle ? r.bottom - 5 : r.bottom - 7);
    }
  }
}

void TkfRulerPanel::UpdateSize(TkfCustomRichEdit* DialogRichEdit) {
  const double inches = kfPrintedPageWidthInches(DialogRichEdit);
  // The slack equals the two side insets, so the scale itself is exactly as wide as the text: 6.5
  // inches at 96 pixels per inch make a panel of 636 and a RulerRect from 6 to 630. The rectangle
  // must be reset before the marks take their limits from it.
  SetWidth(static_cast<int>(std::trunc(inches * DialogRichEdit->GetScreenPixelsPerInch())) + kRulerSlack);
  ResetRulerRect();
  for (TkfTrackIcon* mark : {LeftDragButton, RightDragButton, FirstLineDragButton})
    if (mark) mark->SetMaxValue(RulerRect.right - mark->GetWidth() / 2);
}

void TkfRulerPanel::UpdateDragIcons() {
  TkfCustomRichEdit* edit = Editor();
  if (!edit || !LeftDragButton || !RightDragButton || !FirstLineDragButton) return;
  int left = 0, right = 0, first = 0;
  edit->GetParaIndent(left, right, first);
  left = TwipsToPixels(left);
  right = TwipsToPixels(right);
  first = TwipsToPixels(first);
  // The left indent counts from the first line's indent, so both are added. With left at 48 and
  // first at 24 pixels the left mark centres on 78 and the first-line mark on 30.
  LeftDragButton->SetLeft(left + first + RulerRect.left - LeftDragButton->GetWidth() / 2);
  RightDragButton->SetLeft(GetWidth() - right - RightDragButton->GetWidth());
  FirstLineDragButton->SetLeft(first + RulerRect.left - FirstLineDragButton->GetWidth() / 2);
}

void TkfRulerPanel::UpdateRulerProp(TObject* Sender) {
  TkfCustomRichEdit* edit = Editor();
  if (!edit || !LeftDragButton || !RightDragButton || !FirstLineDragButton) return;
  const double ppu = PixelsPerUnit();
  const int step = 1000 / Subdivisions(edit);
  const auto snapped = [&](TkfTrackIcon* mark) {
    // The mark's centre is expressed in thousandths of a unit and rounded down to a step. At 96
    // pixels per inch a centre at 100 gives 1041, then 1000 with a step of 125, and the result is
    // 97.
    int n = static_cast<int>(std::trunc((mark->GetLeft() + mark->GetWidth() / 2) / ppu * 1000));
    n -= n % step;
    return std::min(static_cast<int>(std::trunc(ppu * n / 1000.0 + 1)), mark->GetMaxValue());
  };
  const int pL = snapped(LeftDragButton);
  const int pR = snapped(RightDragButton);
  const int pF = snapped(FirstLineDragButton);
  // Just the released mark moves; the snapped places of the others serve as limits. A right mark
  // too close is pushed outwards: with the inner mark at 200, a right mark at 220 goes to 248.
  if (Sender == LeftDragButton) {
    LeftDragButton->SetLeft(std::min(pL, pR - kMinMarkGap));
  } else if (Sender == RightDragButton) {
    const int inner = std::max(pL, pF);
    RightDragButton->SetLeft(inner > pR - kMinMarkGap ? inner + kMinMarkGap : pR);
  } else if (Sender == FirstLineDragButton) {
    FirstLineDragButton->SetLeft(std::min(pF, pR - kMinMarkGap));
  }

  // Read after the moves above, so the paragraph gets the snapped positions and not the ones where
  // the mouse let go.
  const int L = PixelsToTwips(LeftDragButton->GetLeft() - LeftDragButton->GetMinValue());
  const int F = PixelsToTwips(FirstLineDragButton->GetLeft() - FirstLineDragButton->GetMinValue());
  if (Sender == LeftDragButton || Sender == FirstLineDragButton) {
    // Both indents are written together because the left one is relative to the first line: with L
    // at 1440 and F at 720 it is 720, and with L at 0 it is -720, a first line indented further
    // than the rest. UpdateDragIcons adds F again.
    edit->SetParaFormat(TkfRichEditParaOptions{rpoLeftIndent, rpoFirstLineIndent}, String(), false,
                        L + std::min(-F, L), 0, F, 0, nullptr, 0, 0, 0, 0);
  } else if (Sender == RightDragButton) {
    TkfTrackIcon* m = RightDragButton;
    // The right indent is the distance from the mark back to the right end, which is derived from
    // the mark's limit for printer width and from the editor's width less its gutter otherwise.
    const int pixels = edit->EffectiveEditWidth() == rewPrinterSize
                           ? m->GetMaxValue() - 10 - m->GetLeft() + 2 * (m->GetWidth() / 2)
                           : edit->GetWidth() - edit->GetGutterWidth() - 4 - m->GetLeft() + m->GetWidth() / 2;
    edit->SetParaFormat(TkfRichEditParaOptions{rpoRightIndent}, String(), false, 0, PixelsToTwips(pixels), 0, 0,
                        nullptr, 0, 0, 0, 0);
  }
}

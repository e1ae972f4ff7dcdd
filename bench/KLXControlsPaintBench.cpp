// A full repaint of a main-form-sized window (1008 x 683) holding 50 KLX
// controls on the headless display, against a memset of the same pixel
// buffer: fill panels with gradients and captions, transparent labels on
// them, bevelled labels, pictures, technical lines and scroll boxes. Then
// the repaint of a scroll box showing a part of a tall HTML label.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "klx/controls/KLXBevel.h"
#include "klx/controls/KLXCustomNImage.h"
#include "klx/controls/KLXHTMLLabel.h"
#include "klx/controls/KLXLabel.h"
#include "klx/controls/KLXPanelFill.h"
#include "klx/controls/KLXScrollBox.h"
#include "klx/controls/KLXSimpleLabel.h"
#include "klx/controls/KLXTechnicalLine.h"
#include "klx/controls/KLXTransparent.h"
#include "klx/core/KLXFillObject.h"
#include "klx/core/KLXGradient.h"
#include "platform/vcl/Forms.h"
#include "platform/win/WinUser.h"

namespace {

constexpr int kFormWidth = 1008;
constexpr int kFormHeight = 683;

template <typename T>
T* Put(TWinControl* parent, int x, int y, int w, int h) {
  auto* c = new T(parent);
  c->SetParent(parent);
  c->SetBounds(x, y, w, h);
  return c;
}

// Ten rows of five controls: a fill panel per row holding a transparent
// label, a bevel label and a line; pictures and scroll boxes between them.
std::unique_ptr<TForm> BuildForm(int& controls) {
  auto form = std::make_unique<TForm>(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetBounds(0, 0, kFormWidth, kFormHeight);
  TBitmap picture(64, 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) picture.GetCanvas()->SetPixel(x, y, (x * 4) | ((y * 5) << 8));
  const int rowHeight = kFormHeight / 10;
  controls = 0;
  for (int row = 0; row < 10; ++row) {
    const int top = row * rowHeight;
    auto* panel = Put<TKLXPanelFill>(form.get(), 0, top, 600, rowHeight - 2);
    panel->SetThemeMode(ttmNone);
    TKLXFillObject* fill = panel->GetFillObject();
    fill->GetGradient()->SetColor(clWhite);
    fill->GetGradient()->SetEndColor(TColor(0xE0C0A0));
    fill->GetGradient()->SetStyle(gstVertical);
    fill->SetStyle(sfGradient);
    panel->SetCaption(u"Bereich " + Utf8ToString(std::to_string(row + 1)));
    panel->SetAlignment(agCenterRight);
    ++controls;

    auto* label = new TKLXCustomSimpleLabel(panel);
    label->SetParent(panel);
    label->SetLeft(10);
    label->SetTop(8);
    label->SetCaption(u"Datenbankserver und Anmeldung");
    ++controls;

    auto* framed = new TKLXLabel(panel);
    framed->SetParent(panel);
    framed->SetAutoSize(false);
    framed->SetBounds(250, 6, 160, 40);
    framed->SetMultiLine(true);
    framed->GetBevel()->SetBorderWidth(1);
    framed->SetCaption(u"Pfad der Berichte\r\nund Formulare");
    ++controls;

    auto* line = Put<TKLXTechnicalLine>(panel, 420, 10, 60, 30);
    line->SetSignPlaces(spStart);
    line->SetLineStartSign(leClosedArrowLeft);
    line->SetSignSize(10);
    ++controls;

    if (row % 2 == 0) {
      auto* image = Put<TKLXNImage>(form.get(), 610, top, 180, rowHeight - 2);
      image->SetBitmap(&picture);
      image->SetStyle(sbKeepAspRatio);
      image->GetTransparentStyle()->SetMode(tpRBTranspColor);
      image->GetTransparentStyle()->SetColor(clWhite);
    } else {
      auto* box = Put<TKLXScrollBox>(form.get(), 610, top, 180, rowHeight - 2);
      box->SetThemeMode(ttmNone);
      box->SetColor(TColor(0xE0FFFF));
    }
    ++controls;
  }
  form->Show();
  ProcessMessages();
  return form;
}

int gControls = 0;

void BM_KLXFormFullPaint(benchmark::State& state) {
  std::unique_ptr<TForm> form = BuildForm(gControls);
  HWND wnd = form->GetHandle();
  for (auto _ : state) {
    RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }
  state.counters["controls"] = gControls;
}
BENCHMARK(BM_KLXFormFullPaint)->Unit(benchmark::kMicrosecond);

// A repaint of a scroll box (400 x 300) showing part of an HTML label of
// 4,000 lines, scrolled to its middle.
void BM_KLXTallHTMLLabelPaint(benchmark::State& state) {
  auto form = std::make_unique<TForm>(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetBounds(0, 0, 420, 320);
  auto* box = Put<TKLXScrollBox>(form.get(), 0, 0, 400, 300);
  box->SetThemeMode(ttmNone);
  String caption;
  for (int i = 0; i < 4000; ++i)
    caption += u"<b>Zeile " + Utf8ToString(std::to_string(i + 1)) + u"</b>: ein Hinweis mit <u>Text</u><br>";
  auto* label = Put<TKLXHTMLLabel>(box, 0, 0, 360, 100);
  label->GetFont()->SetName(u"Liberation Sans");
  label->GetFont()->SetHeight(-13);
  label->SetCaption(caption);
  label->SetAutoSize(true);
  form->Show();
  ProcessMessages();
  box->GetVertScrollBar()->SetPosition(label->GetHeight() / 2);
  ProcessMessages();
  HWND wnd = box->GetHandle();
  for (auto _ : state) RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  state.counters["label_height"] = label->GetHeight();
}
BENCHMARK(BM_KLXTallHTMLLabelPaint)->Unit(benchmark::kMillisecond);

void BM_FormBufferMemset(benchmark::State& state) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kFormWidth) * kFormHeight);
  for (auto _ : state) {
    std::memset(pixels.data(), static_cast<int>(state.iterations() & 0xFF), pixels.size() * sizeof(std::uint32_t));
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FormBufferMemset)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }

// Mini-HTML as the Sky controls show it: the first byte chooses the engine's
// mode (bit 0 word wrap, bit 1 measuring only, bit 2 hit testing only, bit 3
// colours kept, bit 4 hover styling, bit 5 scaled images), the rest is the
// markup, laid out and drawn by DrawMiniHtml at a point inside the text and
// turned into plain text and highlighted the way the HTML label does it.
#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Graphics.h"
#include "sky/visual/SkyHTMLabel.h"
#include "sky/visual/SkyMiniHtml.h"
#include "sky/visual/SkyPictureContainer.h"

namespace {

// A label's few lines: large enough for wrapping, alignment and several
// lines, small enough that the runs spend their time in the engine rather
// than in blending the glyphs of huge fonts into pixels.
constexpr int kWidth = 160;
constexpr int kHeight = 80;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  const String html = orv::fuzz::InputText(data + 1, size - 1);

  // One canvas for all inputs: each is drawn over the last (making the
  // pixels anew for every input would take most of the time).
  static TBitmap& bitmap = *[] {
    auto* b = new TBitmap;
    b->SetSize(kWidth, kHeight);
    return b;
  }();
  THTMLPictureCache cache;
  TMiniHtmlArgs args;
  args.WordWrap = (mode & 0x01) != 0;
  args.MeasureOnly = (mode & 0x02) != 0;
  args.HitTestOnly = (mode & 0x04) != 0;
  args.KeepColors = (mode & 0x08) != 0;
  args.HoverStyle = (mode & 0x10) != 0;
  args.ScaledImages = (mode & 0x20) != 0;
  args.ScaleFactor = 2.0;
  args.HoverAnchorIndex = 1;
  args.FocusAnchorIndex = 0;
  args.HoverColor = clYellow;
  args.HitX = 20;
  args.HitY = 8;
  args.ImageCache = &cache;
  TMiniHtmlResult result;
  const bool hit = DrawMiniHtml(bitmap.GetCanvas(), html, TRect{0, 0, kWidth, kHeight}, args, result);
  // Measuring never reports a hit, and every layout is at least one line tall.
  if ((hit && args.MeasureOnly) || result.MeasuredHeight <= 0) std::abort();

  HtmlToPlainText(html);
  // One label for all inputs, as a form keeps its label while the text changes.
  static TSkyHTMLabel& label = *new TSkyHTMLabel(nullptr);
  label.GetHTMLText()->SetText(html);
  label.HilightText(u"a", false);
  label.UnHilightText();
  label.GetHTMLSize();
  return 0;
}

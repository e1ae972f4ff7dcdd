// The KLX HTML label's mark-up: the first byte chooses how it is shown (bit 0
// word wrap, bit 1 a form for embedded controls, bits 2-7 the width in steps
// of 8 pixels), the rest is the caption. It is read, laid out, drawn, hit
// tested along a line, walked with Tab and written back as mark-up and text.
#include <cstdlib>
#include <unordered_set>

#include "fuzz/FuzzSupport.h"
#include "klx/controls/KLXHTMLUnit.h"
#include "klx/core/KLXList.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"

namespace {

// The drawing area: small, so that each run spends its time in the code
// under test rather than in filling pixels.
constexpr int kWidth = 120;
constexpr int kHeight = 40;

// Every focusable item is one of the items, and the text starts a line.
void CheckItems(TKLXHTMLData* data) {
  std::unordered_set<const void*> items;
  for (PKLXBiDynNode n = data->GetArray()->FirstItem(); n != nullptr; n = n->next) items.insert(n->item);
  for (PKLXBiDynNode n = data->GetControlsArray()->FirstItem(); n != nullptr; n = n->next)
    if (items.count(n->item) == 0) std::abort();
  if (data->GetItemCount() > 0 && data->GetItem(0)->GetItemType() != hitPara) std::abort();
  if (data->GetTextSize().cx < 0 || data->GetTextSize().cy < 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  const String text = orv::fuzz::InputText(data + 1, size - 1);
  const bool wrap = (mode & 0x01) != 0;
  const int width = 8 * (mode >> 2) + 1;

  // Made once: a renderer is reused for every text, as a label reuses its own.
  static TForm* form = [] {
    auto* f = new TForm(nullptr);
    f->SetBounds(0, 0, 400, 300);
    return f;
  }();
  static TKLXHTMLRender& render = *[] {
    auto* r = new TKLXHTMLRender();
    r->SetOnVariableNeeded([](TObject*, const String& name, String& value) { value = name + name; });
    return r;
  }();
  static TBitmap& bitmap = *[] {
    auto* b = new TBitmap();
    b->SetSize(kWidth, kHeight);
    return b;
  }();
  render.SetControl((mode & 0x02) != 0 ? form : nullptr);
  render.PrepareText(text, width, wrap);
  TKLXHTMLData* d = render.GetData();
  CheckItems(d);

  // Through the buffer and straight onto the canvas, both of a fixed size;
  // each input is drawn over the last.
  render.SetDoubleBuffered(true);
  render.DrawText(bitmap.GetCanvas(), TPoint{0, 0}, TRect{0, 0, kWidth - 1, kHeight - 1}, clNone);
  render.SetDoubleBuffered(false);
  render.DrawTextEx(bitmap.GetCanvas(), TPoint{3, 5}, TRect{2, 2, kWidth - 20, kHeight / 2}, true, clGrayText, clNone,
                    clHighlightText, clHighlight, clBlack);
  for (int x = -2; x < width + 4; x += 13) {
    String href;
    render.IsCursorOverLink(TPoint{x, 6}, TPoint{0, 0}, TRect{0, 0, width, kHeight}, href);
  }
  render.ClickTransfer(10, 8, TRect{0, 0, width, kHeight});
  for (int i = 0; i < 3; ++i) {
    WORD key = VK_TAB;
    render.KeyDownTransfer(key, {});
    key = VK_SPACE;
    render.KeyDownTransfer(key, {});
  }
  render.AsText();
  // The written mark-up reads again.
  render.PrepareText(d->GenerateHTML(), width, wrap);
  CheckItems(d);
  // The controls the text made go before the next input.
  render.PrepareText(String(), width, wrap);
  render.SetControl(nullptr);
  // Hooks of freed controls leave the hook list through posted messages, as
  // they do in a program's message loop.
  Application->ProcessMessages();
  return 0;
}

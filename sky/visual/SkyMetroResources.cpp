// The pictures of the Metro dialogs, kept in the program's resource table and
// drawn when first looked up (few runs show a Metro dialog): 48 x 48 PNG icons
// with alpha (RCDATA "METRO_INFO" ...) and the 19 x 19 glyphs of the expand
// button as BMP files (RT_BITMAP "METRO_EXP" ..., magenta 0xFF00FF standing
// for transparent).
#include <cmath>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/classes/Resources.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/UnitRegistry.h"
#include "sky/visual/SkyGPObjects.h"
#include "sky/visual/SkyMetroResources.h"

namespace {

constexpr int kIcon = 48;
constexpr int kGlyph = 19;

// The bytes live for the process; the resource table refers to them.
std::vector<std::vector<std::uint8_t>>& Store() {
  static std::vector<std::vector<std::uint8_t>>* store = nullptr;
  if (!store) store = new std::vector<std::vector<std::uint8_t>>();
  return *store;
}

std::vector<std::uint8_t> Encode(TGPBitmap& bitmap, const TGUID& encoder) {
  TMemoryStream stream;
  bitmap.Save(&stream, encoder);
  const auto* p = static_cast<const std::uint8_t*>(stream.GetMemory());
  return std::vector<std::uint8_t>(p, p + stream.GetSize());
}

// Registers the picture Draw makes, made at its first look-up. The makers
// run one at a time.
void Register(int type, const char16_t* name, std::function<std::vector<std::uint8_t>()> draw) {
  RegisterResourceMaker(type, name, [draw = std::move(draw)]() -> std::span<const std::uint8_t> {
    std::vector<std::uint8_t> bytes = draw();
    if (bytes.empty()) return {};
    Store().push_back(std::move(bytes));
    return Store().back();
  });
}

void Disc(TGPGraphics& g, ARGB color) {
  TGPSolidBrush brush(color);
  g.FillEllipse(&brush, GPRectFOf(2, 2, 44, 44));
}

void Bar(TGPGraphics& g, float x, float y, float w, float h) {
  TGPSolidBrush white(0xFFFFFFFFu);
  g.FillRectangle(&white, GPRectFOf(x, y, w, h));
}

void Dot(TGPGraphics& g, float cx, float cy, float r, ARGB color = 0xFFFFFFFFu) {
  TGPSolidBrush brush(color);
  g.FillEllipse(&brush, GPRectFOf(cx - r, cy - r, 2 * r, 2 * r));
}

using TPainter = void (*)(TGPGraphics&);

void PaintInfo(TGPGraphics& g) {
  Disc(g, 0xFF1E78D2u);
  Dot(g, 24, 14, 3.5f);
  Bar(g, 21, 20, 6, 16);
}

void PaintQuestion(TGPGraphics& g) {
  Disc(g, 0xFF1E78D2u);
  TGPPen pen(0xFFFFFFFFu, 5);
  g.DrawArc(&pen, GPRectFOf(17, 11, 14, 13), 180, 270);
  Bar(g, 21.5f, 23, 5, 7);
  Dot(g, 24, 35, 3);
}

void PaintError(TGPGraphics& g) {
  Disc(g, 0xFFD23C28u);
  TGPPen pen(0xFFFFFFFFu, 5);
  g.DrawLine(&pen, 16, 16, 32, 32);
  g.DrawLine(&pen, 32, 16, 16, 32);
}

void PaintExclamation(TGPGraphics& g) {
  TGPSolidBrush amber(0xFFF0B400u);
  const TGPPointF triangle[] = {{24, 3}, {46, 44}, {2, 44}};
  g.FillPolygon(&amber, triangle, 3);
  Bar(g, 21.5f, 15, 5, 17);
  Dot(g, 24, 38, 3);
}

void PaintLock(TGPGraphics& g) {
  TGPPen shackle(0xFF707070u, 5);
  g.DrawArc(&shackle, GPRectFOf(14, 5, 20, 24), 180, 180);
  g.DrawLine(&shackle, 14, 17, 14, 22);
  g.DrawLine(&shackle, 34, 17, 34, 22);
  TGPSolidBrush body(0xFFE0A800u);
  g.FillRectangle(&body, GPRectFOf(8, 21, 32, 24));
  Dot(g, 24, 31, 3.5f, 0xFF604800u);
  TGPSolidBrush slot(0xFF604800u);
  g.FillRectangle(&slot, GPRectFOf(22.5f, 32, 3, 7));
}

void PaintArrow(TGPGraphics& g) {
  TGPSolidBrush brush(0xFF2E9E3Eu);
  const TGPPointF arrow[] = {{6, 18}, {26, 18}, {26, 8}, {44, 24}, {26, 40}, {26, 30}, {6, 30}};
  g.FillPolygon(&brush, arrow, 7);
}

std::vector<std::uint8_t> Icon(TPainter paint) {
  TGPBitmap bitmap(kIcon, kIcon, PixelFormat32bppARGB);
  {
    TGPGraphics g(&bitmap);
    g.Clear(0x00000000u);
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    paint(g);
  }
  return Encode(bitmap, EncoderPNG);
}

// A chevron in a circle, pointing up (collapse) or down (expand), in a shade
// for the normal, hot and pressed looks.
std::vector<std::uint8_t> Glyph(bool up, ARGB ring, ARGB fill) {
  TGPBitmap bitmap(kGlyph, kGlyph, PixelFormat32bppARGB);
  {
    TGPGraphics g(&bitmap);
    g.Clear(0xFFFF00FFu);
    TGPSolidBrush face(fill);
    g.FillEllipse(&face, GPRectFOf(1, 1, 16, 16));
    TGPPen border(ring, 1);
    g.DrawEllipse(&border, GPRectFOf(1, 1, 16, 16));
    TGPPen chevron(0xFF404040u, 2);
    if (up) {
      g.DrawLine(&chevron, 5, 11, 9, 7);
      g.DrawLine(&chevron, 9, 7, 13, 11);
    } else {
      g.DrawLine(&chevron, 5, 7, 9, 11);
      g.DrawLine(&chevron, 9, 11, 13, 7);
    }
  }
  return Encode(bitmap, EncoderBMP);
}

void StartMetroResources() {
  Register(RT_RCDATA, u"METRO_INFO", [] { return Icon(PaintInfo); });
  Register(RT_RCDATA, u"METRO_QUESTION", [] { return Icon(PaintQuestion); });
  Register(RT_RCDATA, u"METRO_ERROR", [] { return Icon(PaintError); });
  Register(RT_RCDATA, u"METRO_EXCLAMATION", [] { return Icon(PaintExclamation); });
  Register(RT_RCDATA, u"METRO_LOCK", [] { return Icon(PaintLock); });
  Register(RT_RCDATA, u"METRO_ARROW", [] { return Icon(PaintArrow); });
  struct {
    const char16_t* name;
    bool up;
    ARGB ring, fill;
  } const glyphs[] = {
      {u"METRO_COLP", true, 0xFFA0A0A0u, 0xFFFFFFFFu},   {u"METRO_COLPHOT", true, 0xFF3C8CE6u, 0xFFE6F0FAu},
      {u"METRO_COLPDOWN", true, 0xFF1E64B4u, 0xFFC8DCF0u}, {u"METRO_EXP", false, 0xFFA0A0A0u, 0xFFFFFFFFu},
      {u"METRO_EXPHOT", false, 0xFF3C8CE6u, 0xFFE6F0FAu},  {u"METRO_EXPDOWN", false, 0xFF1E64B4u, 0xFFC8DCF0u},
  };
  for (const auto& g : glyphs) Register(RT_BITMAP, g.name, [g] { return Glyph(g.up, g.ring, g.fill); });
}

void StopMetroResources() {}

}  // namespace

bool MetroResourcesRegistered() { return !FindResourceData(MainInstance(), RT_RCDATA, u"METRO_INFO").empty(); }

// After the drawing library has started (order 0 of the same level).
ORV_UNIT(SkyMetroResources, UnitLevel::SkyVisual, 12, StartMetroResources, StopMetroResources);

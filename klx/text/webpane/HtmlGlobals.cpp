// The program-wide state of the HTML support units and its start-up.
#include "klx/text/webpane/HtmlGlobals.h"

#include <array>

#include "platform/gdi/Gdi.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Graphics.h"
#include "platform/win/WinUser.h"

ORV_CLASS_IMPL(TMapItem, TObject)
ORV_CLASS_IMPL(TMap, TObject)

namespace {

constexpr int kPaletteSize = 256;
constexpr int kPaletteVersion = 0x300;
constexpr int kCubeFirst = 10;
constexpr int kGreyFirst = 225;
constexpr int kNearWhite = 245;
constexpr std::array<BYTE, 6> kCubeLevels = {55, 115, 165, 205, 235, 255};
constexpr int kBitmapSide = 16;

struct TGlobals {
  std::uint8_t ColorBits = 24;
  HPALETTE Palette = nullptr;
  std::array<std::unique_ptr<TBitmap>, 3> Bitmaps;
  std::array<std::unique_ptr<TMemoryStream>, 2> Streams;
  std::unique_ptr<TMap> Map;
};

TGlobals*& Globals() {
  static TGlobals* globals = nullptr;
  return globals;
}

void StartScreen() {
  TGlobals* g = Globals();
  HDC dc = GetDC(nullptr);
  g->ColorBits = RoundColorBits(GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES));
  if (g->ColorBits == 8) g->Palette = CreateRainbowPalette(dc);
  ReleaseDC(nullptr, dc);
}

void StartBitmaps() {
  TGlobals* g = Globals();
  // The glyphs are drawn by whoever uses them; the bitmaps come with their size and depth.
  const TPixelFormat formats[] = {pf4bit, pf4bit, pf1bit};
  for (size_t i = 0; i < g->Bitmaps.size(); ++i) {
    g->Bitmaps[i] = std::make_unique<TBitmap>();
    g->Bitmaps[i]->SetPixelFormat(formats[i]);
    g->Bitmaps[i]->SetSize(kBitmapSide, kBitmapSide);
  }
  for (auto& s : g->Streams) s = std::make_unique<TMemoryStream>();
  g->Map = std::make_unique<TMap>();
}

void Stop() {
  TGlobals* g = Globals();
  if (!g) return;
  if (g->Palette) DeleteObject(g->Palette);
  delete g;
  Globals() = nullptr;
}

}  // namespace

std::uint8_t RoundColorBits(int aBitsTimesPlanes) {
  if (aBitsTimesPlanes <= 4) return 4;
  if (aBitsTimesPlanes <= 8) return 8;
  return 24;
}

std::uint8_t ScreenColorBits() { return Globals() ? Globals()->ColorBits : 24; }
HPALETTE RainbowPalette() { return Globals() ? Globals()->Palette : nullptr; }
std::uint32_t PaletteRelativeFlag() { return ScreenColorBits() <= 8 ? kPaletteRelative : 0; }
bool IsWindows95() { return false; }
bool IsWindows9x() { return false; }

std::vector<PALETTEENTRY> RainbowPaletteEntries(const PALETTEENTRY* aSystem) {
  std::vector<PALETTEENTRY> e(aSystem, aSystem + kPaletteSize);
  int i = kCubeFirst;
  for (BYTE b : kCubeLevels)
    for (BYTE g : kCubeLevels)
      for (BYTE r : kCubeLevels) {
        if (r == 255 && g == 255 && b == 255) continue;
        e[i++] = PALETTEENTRY{r, g, b, 0};
      }
  i = kGreyFirst;
  for (int k = 1; k <= 24; ++k) {
    if (k == 7 || k == 15 || k == 21) continue;  // 165, 205, 235 are in the cube
    const BYTE v = static_cast<BYTE>(5 * k + 130);
    e[i++] = PALETTEENTRY{v, v, v, 0};
  }
  e[kNearWhite] = PALETTEENTRY{255, 255, 254, 0};
  for (auto& entry : e) entry.peFlags = 0;
  return e;
}

HPALETTE CreateRainbowPalette(HDC dc) {
  std::vector<PALETTEENTRY> system(kPaletteSize);
  GetSystemPaletteEntries(dc, 0, kPaletteSize, system.data());
  const std::vector<PALETTEENTRY> entries = RainbowPaletteEntries(system.data());
  std::vector<std::uint8_t> record(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * (kPaletteSize - 1));
  auto* lp = reinterpret_cast<LOGPALETTE*>(record.data());
  lp->palVersion = kPaletteVersion;
  lp->palNumEntries = kPaletteSize;
  for (int i = 0; i < kPaletteSize; ++i) lp->palPalEntry[i] = entries[i];
  return CreatePalette(lp);
}

String HtLowerCase(const String& aText) { return LowerCase(aText); }

TBitmap* HtmlBitmap(int aIndex) { return Globals() ? Globals()->Bitmaps.at(aIndex).get() : nullptr; }
TMemoryStream* HtmlScratchStream(int aIndex) { return Globals() ? Globals()->Streams.at(aIndex).get() : nullptr; }
TMap* HtmlMap() { return Globals() ? Globals()->Map.get() : nullptr; }

// ---- TMap ----

Integer TMap::IndexOf(Integer Key) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i]->FKey == Key) return static_cast<Integer>(i);
  return -1;
}

void* TMap::Get(Integer Key) const {
  const Integer i = IndexOf(Key);
  return i < 0 ? nullptr : FItems[i]->FValue;
}

void* TMap::Put(Integer Key, void* Value) {
  const Integer i = IndexOf(Key);
  if (i < 0) {
    FItems.push_back(std::make_unique<TMapItem>(Key, Value));
    return nullptr;
  }
  void* old = FItems[i]->FValue;
  FItems[i]->FValue = Value;
  return old;
}

void* TMap::Remove(Integer Key) {
  const Integer i = IndexOf(Key);
  if (i < 0) return nullptr;
  void* old = FItems[i]->FValue;
  FItems.erase(FItems.begin() + i);
  return old;
}

ORV_UNIT(HtmlGlobals, UnitLevel::KlxText, 100,
         [] {
           Globals() = new TGlobals;
           StartScreen();
           StartBitmaps();
         },
         Stop);

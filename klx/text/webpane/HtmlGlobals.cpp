// The program-wide state of the HTML support units and its start-up.
#include "klx/text/webpane/HtmlGlobals.h"

#include <array>
#include <cstdlib>

#include "platform/gdi/Gdi.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Forms.h"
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

// The scrolling cursors: a black glyph in a white seam, on a 32 x 32 grid.
// All three share the hot spot, the centre dot, so that the pointer stays
// put when one takes the place of another while scrolling.
constexpr int kCursorSide = 32;
constexpr int kCursorStride = kCursorSide / 8;  // bytes per row, already a multiple of 16 bits
constexpr int kCursorCentre = 15;
constexpr int kDotRadiusSquared = 4;
// The up arrow, from its tip towards the centre; the down arrow mirrors it.
constexpr int kHeadTip = 2;
constexpr int kHeadBase = 9;  // the head widens by a pixel each side per row
constexpr int kShaftEnd = 12;
constexpr int kShaftHalfWidth = 1;

enum TArrows { arUp = 1, arDown = 2 };

struct TCursorGlyph {
  short Index;
  int Arrows;
};
// UPDOWNCURSOR, UPONLYCURSOR and DOWNONLYCURSOR, in this order.
constexpr std::array<TCursorGlyph, 3> kCursorGlyphs = {
    {{crUpDownCursor, arUp | arDown}, {crUpOnlyCursor, arUp}, {crDownOnlyCursor, arDown}}};

bool InUpArrow(int dx, int row) {
  if (row >= kHeadTip && row <= kHeadBase) return dx <= row - kHeadTip;
  return row > kHeadBase && row <= kShaftEnd && dx <= kShaftHalfWidth;
}

bool InGlyph(int x, int y, int arrows) {
  if (x < 0 || y < 0 || x >= kCursorSide || y >= kCursorSide) return false;
  const int dx = std::abs(x - kCursorCentre);
  const int dy = y - kCursorCentre;
  if (dx * dx + dy * dy <= kDotRadiusSquared) return true;
  return ((arrows & arUp) && InUpArrow(dx, y)) || ((arrows & arDown) && InUpArrow(dx, 2 * kCursorCentre - y));
}

bool NextToGlyph(int x, int y, int arrows) {
  for (int ny = y - 1; ny <= y + 1; ++ny)
    for (int nx = x - 1; nx <= x + 1; ++nx)
      if (InGlyph(nx, ny, arrows)) return true;
  return false;
}

HCURSOR MakeScrollCursor(int arrows) {
  std::array<std::uint8_t, kCursorStride * kCursorSide> andPlane{};
  std::array<std::uint8_t, kCursorStride * kCursorSide> xorPlane{};
  for (int y = 0; y < kCursorSide; ++y)
    for (int x = 0; x < kCursorSide; ++x) {
      const std::size_t at = static_cast<std::size_t>(y * kCursorStride + x / 8);
      const auto bit = static_cast<std::uint8_t>(0x80u >> (x % 8));
      if (InGlyph(x, y, arrows)) continue;  // black: both bits clear
      if (NextToGlyph(x, y, arrows))
        xorPlane[at] |= bit;  // white
      else
        andPlane[at] |= bit;  // clear
    }
  return CreateCursor(nullptr, kCursorCentre, kCursorCentre, kCursorSide, kCursorSide, andPlane.data(),
                      xorPlane.data());
}

struct TGlobals {
  std::uint8_t ColorBits = 24;
  HPALETTE Palette = nullptr;
  std::array<HCURSOR, 3> Cursors{};  // the screen's table owns them once they are in it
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
  for (size_t i = 0; i < kCursorGlyphs.size(); ++i) {
    g->Cursors[i] = MakeScrollCursor(kCursorGlyphs[i].Arrows);
    if (Screen) Screen->SetCursors(kCursorGlyphs[i].Index, g->Cursors[i]);
  }
  for (auto& s : g->Streams) s = std::make_unique<TMemoryStream>();
  g->Map = std::make_unique<TMap>();
}

// The screen frees a cursor as it leaves its table; one that was replaced
// there meanwhile is gone already.
void StopCursors(TGlobals* g) {
  for (size_t i = 0; i < kCursorGlyphs.size(); ++i) {
    if (!g->Cursors[i]) continue;
    if (Screen && Screen->Cursors(kCursorGlyphs[i].Index) == g->Cursors[i])
      Screen->SetCursors(kCursorGlyphs[i].Index, nullptr);
    else if (!Screen)
      DestroyCursor(g->Cursors[i]);
  }
}

void Stop() {
  TGlobals* g = Globals();
  if (!g) return;
  StopCursors(g);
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

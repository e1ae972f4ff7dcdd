// Program-wide state of the HTML support units: the screen's colour depth,
// a 256-colour palette for 8-bit screens and the palette-relative colour
// flag, the two system-family flags, three small bitmaps, three cursors in
// the screen's cursor table, two scratch streams and an integer-keyed map.
// Built at start-up, freed at shutdown.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/GdiTypes.h"
#include "platform/rtl/Objects.h"

class TBitmap;
class TMemoryStream;

// The palette-relative colour flag.
inline constexpr std::uint32_t kPaletteRelative = 0x2000000;

// 4, 8 or 24: the screen's bits per pixel times its planes, rounded up.
std::uint8_t ScreenColorBits();
// The screen depth rounded as ScreenColorBits does it.
std::uint8_t RoundColorBits(int aBitsTimesPlanes);
// The palette of CreateRainbowPalette on an 8-bit screen, else none.
HPALETTE RainbowPalette();
std::uint32_t PaletteRelativeFlag();
// Both false: the system is not of the 9x family.
bool IsWindows95();
bool IsWindows9x();

// A 256-entry palette: the system colours at 0 to 9 and 246 to 255, a
// colour cube over six uneven levels at 10 to 224 (white left out), grey
// levels at 225 to 245, and a near-white at 245.
HPALETTE CreateRainbowPalette(HDC dc);
// The entries CreateRainbowPalette makes, over the given system palette.
std::vector<PALETTEENTRY> RainbowPaletteEntries(const PALETTEENTRY* aSystem);

String HtLowerCase(const String& aText);

// The screen's cursor table holds the three scrolling cursors (32 x 32
// monochrome, the hot spot at the centre) under these indexes.
inline constexpr short crUpDownCursor = 10103;
inline constexpr short crUpOnlyCursor = 10104;
inline constexpr short crDownOnlyCursor = 10105;

// The three bitmaps (16 x 16: two of 16 colours, one monochrome) and the two
// scratch streams, empty at start.
TBitmap* HtmlBitmap(int aIndex);
TMemoryStream* HtmlScratchStream(int aIndex);

class TMapItem : public TObject {
  ORV_CLASS(TMapItem, TObject)

 public:
  TMapItem(Integer aKey, void* aValue) : FKey(aKey), FValue(aValue) {}
  Integer FKey;
  void* FValue;
};

// Values under unique integer keys, in insertion order; found by a linear
// search.
class TMap : public TObject {
  ORV_CLASS(TMap, TObject)

 public:
  TMap() = default;
  // The value under the key, nil when absent.
  void* Get(Integer Key) const;
  // Replaces an existing key's value and answers the former; else appends
  // and answers nil.
  void* Put(Integer Key, void* Value);
  // Deletes the key's item and answers its value; nil when absent.
  void* Remove(Integer Key);
  Integer Count() const { return static_cast<Integer>(FItems.size()); }
  TMapItem* Item(Integer index) const { return FItems[index].get(); }

 private:
  Integer IndexOf(Integer Key) const;
  std::vector<std::unique_ptr<TMapItem>> FItems;
};

TMap* HtmlMap();

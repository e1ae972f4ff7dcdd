// Fonts of the HTML support: a plain description of a wanted font, a font
// object enriched with the text metrics layout needs, and the cache that
// matches descriptions to the font objects made so far. The unit also keeps
// the constant keyword tables of the style code.
#pragma once
#include <array>
#include <memory>
#include <variant>

#include "platform/vcl/Graphics.h"

class TCanvas;
class TStringList;

// Extra spacing between characters: unset, a number of pixels, or a keyword.
using THtCharExtra = std::variant<std::monostate, Integer, double, String>;

class ThtFontInfo : public TObject {
  ORV_CLASS(ThtFontInfo, TObject)

 public:
  void Assign(const ThtFontInfo* Source);

  String iName;
  double iSize = 0;  // points
  TFontStyles iStyle;
  TColor iColor = clBlack;
  TColor ibgColor = clNone;
  TFontCharset iCharSet = DEFAULT_CHARSET;
  THtCharExtra iCharExtra;
};

class TMyFont : public TFont {
  ORV_CLASS(TMyFont, TFont)

 public:
  TMyFont();
  // Copies the metrics of another TMyFont, then the font itself.
  void Assign(const TPersistent* Source) override;
  // Makes the canvas draw with this font and its character spacing.
  void AssignToCanvas(TCanvas* Canvas);

  TColor bgColor = clNone;
  Integer tmHeight = 0;
  Integer tmDescent = 0;
  Integer tmExternalLeading = 0;
  Integer tmAveCharWidth = 0;
  Integer tmMaxCharWidth = 0;
  Integer tmCharset = 0;
  Integer CharExtra = 0;
  Integer EmSize = 0;
  Integer ExSize = 0;
};

// The fonts made so far, grouped by name (case-insensitive), each group in
// the order the fonts were added. The cache owns them.
class TMyFontCache : public TObject {
  ORV_CLASS(TMyFontCache, TObject)

 public:
  TMyFontCache();
  ~TMyFontCache() override;

  void Add(TMyFont* Font);
  // The first font of the name whose height (at the screen's resolution),
  // style and character set match; nil when there is none.
  TMyFont* Find(const ThtFontInfo* FontInfo) const;
  TMyFont* Find(const ThtFontInfo* FontInfo, int PixelsPerInch) const;
  // The names as the first font of each spelled it, in sorted order.
  Integer NameCount() const;
  String NameAt(Integer index) const;

 private:
  TStringList* FFontsByName;
};

// The cache of the program; nil outside the units' lifetime.
TMyFontCache* FontCache();

// ---- keyword tables of the style code (index = the keyword's number) ----

extern const std::array<const char16_t*, 2> BoxSizingWords;
extern const std::array<const char16_t*, 9> BorderStyleWords;
extern const std::array<const char16_t*, 7> DisplayWords;
extern const std::array<const char16_t*, 10> ListStyleWords;
extern const std::array<const char16_t*, 64> PropWords;
extern const std::array<const char16_t*, 10> MediaWords;
extern const std::array<const char16_t*, 5> GenericFontFamilies;
extern const std::array<const char16_t*, 5> GenericFontSubstitutes;
extern const std::array<const char16_t*, 7> ListElementWords;
extern const std::array<const char16_t*, 176> ColorWords;
extern const char16_t* const StyleMarker;
// The index of a word in a table, -1 when it is not there (exact match).
template <size_t N>
int WordIndex(const std::array<const char16_t*, N>& aTable, const String& aWord) {
  for (size_t i = 0; i < N; ++i)
    if (aWord == aTable[i]) return static_cast<int>(i);
  return -1;
}

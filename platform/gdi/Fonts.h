// Realised fonts: a logical font resolved through the face-name substitution
// table and fontconfig onto an installed face at a pixel size, with its text
// metrics, the advances of the characters measured and a cache of rendered
// glyphs. Internal to platform/gdi.
#pragma once
#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gdi/GdiTypes.h"

namespace orv::detail {

struct Glyph {
  int advance = 0;            // pixels along the baseline (unrotated fonts)
  std::int32_t advX26 = 0;    // 26.6 advance vector (rotated fonts)
  std::int32_t advY26 = 0;
  int left = 0, top = 0;      // bitmap origin relative to the pen position (top is up)
  int width = 0, height = 0;
  std::vector<std::uint8_t> coverage;  // width * height, 0..255
};

// The advances of a face at a size, measured as they are asked for: shared
// by the realised fonts that differ only in what does not change them (the
// name asked for, underline, strike-out, slant made by shearing).
struct AdvanceTable {
  static constexpr char32_t kQuick = 128;
  static constexpr int kUnmeasured = INT_MIN;
  // The first characters at their code, found without the lock.
  std::array<std::atomic<int>, kQuick> quick;
  // The others in slots by code, a later one taking the slot of an earlier:
  // the code in the high half, the advance in the low half, found without
  // the lock as well (0: empty, as the first characters are never in a slot).
  static constexpr std::size_t kSlots = 1024;
  std::array<std::atomic<std::uint64_t>, kSlots> slots;
  static std::uint64_t Slot(char32_t ch, int advance) {
    return (std::uint64_t{ch} << 32) | static_cast<std::uint32_t>(advance);
  }
  AdvanceTable() {
    for (auto& a : quick) a.store(kUnmeasured, std::memory_order_relaxed);
    for (auto& s : slots) s.store(0, std::memory_order_relaxed);
  }
};

class RealFont {
 public:
  const TEXTMETRICW& Metrics() const { return tm_; }
  const Glyph& GlyphOf(char32_t ch);
  // The advance of a character in pixels, as GlyphOf's; measuring renders nothing.
  int Advance(char32_t ch);
  bool Rotated() const { return escapement_ != 0; }
  double EscapementRadians() const;
  bool Underline() const { return underline_; }
  bool StrikeOut() const { return strike_; }
  int UnderlinePos() const { return ulPos_; }  // pixels below the baseline
  int UnderlineThickness() const { return ulThick_; }
  int StrikePos() const { return strikePos_; }  // pixels above the baseline
  bool AntiAliased() const { return aa_; }
  const char16_t* Family() const { return family_.c_str(); }
  // Outline of a glyph in pixels (y down, origin at the pen position on the
  // baseline), flattened into closed polygons.
  std::vector<std::vector<std::pair<double, double>>> Outline(char32_t ch);

 private:
  friend std::shared_ptr<RealFont> RealizeFont(const LOGFONTW& lf);
  void* face_ = nullptr;  // FT_Face
  int emX_ = 0, emY_ = 0;
  bool synthBold_ = false, synthItalic_ = false, aa_ = true;
  bool underline_ = false, strike_ = false, symbolMap_ = false;
  int escapement_ = 0;
  int ulPos_ = 1, ulThick_ = 1, strikePos_ = 3;
  std::u16string family_;
  TEXTMETRICW tm_;
  std::unordered_map<char32_t, Glyph> glyphs_;
  // The glyphs of the first characters once made, found without the lock
  // (the map's elements stay where they are).
  static constexpr char32_t kQuickGlyphs = 128;
  std::array<std::atomic<const Glyph*>, kQuickGlyphs> quick_{};
  const Glyph& Remember(char32_t ch, const Glyph& g) {
    if (ch < kQuickGlyphs) quick_[ch].store(&g, std::memory_order_release);
    return g;
  }
  std::shared_ptr<AdvanceTable> advances_;
  int MeasureAdvance(char32_t ch);
  int PixelAdvance(const void* slot) const;  // slot: FT_GlyphSlot
  // Sizes and turns a face (FT_Face) for this font.
  void Prepare(void* face);
  // The face that draws `ch` (FT_Face): the font's own, or the installed
  // font most like it that has the character; its glyph index in `index`.
  void* FaceFor(char32_t ch, unsigned& index) const;
  char32_t Map(char32_t ch) const;
};

// The realised font for a logical font. The fonts realised last are kept
// for the next asking; a font object keeps its own for as long as it lives.
std::shared_ptr<RealFont> RealizeFont(const LOGFONTW& lf);

}  // namespace orv::detail

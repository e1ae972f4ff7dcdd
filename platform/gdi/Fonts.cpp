// Fonts: the substitution table from the face names programs ask for onto
// installed families, face lookup through fontconfig, FreeType rendering,
// text metrics in the platform's terms, and the glyph cache.
#include "platform/gdi/Fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <memory>
#include <atomic>
#include <mutex>
#include <numbers>
#include <string>
#include <tuple>

#include "platform/gdi/GdiInternal.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/UnitRegistry.h"

namespace orv::detail {
namespace {

// The last resort when a face name is neither in the substitution table nor installed. OpenFace
// passes it to fontconfig as a wish, so a system without it still gets the nearest font fontconfig
// can offer.
constexpr const char* kFallbackFamily = "DejaVu Sans";
// A logical font of height 0 gets a cell of this many pixels.
constexpr int kDefaultCellHeight = 16;
// The slant is x += 0.2 * y: a point 10 pixels above the baseline moves 2 pixels to the right, and
// the baseline itself stays in place.
constexpr double kItalicShear = 0.2;
constexpr WCHAR kBreakChar = u' ';
constexpr WCHAR kDefaultChar = u'?';

// Face names of the platform mapped onto installed families with close metrics.
struct Substitute {
  const char16_t* face;
  const char* family;
};
// FamilyFor scans the table in order and compares in lower case, so the first match wins.
// EnumFontFamiliesExW lists the same names in this order ahead of the installed families.
const std::vector<Substitute>& Substitutes() {
  static const std::vector<Substitute> table{
      {u"Arial", "Liberation Sans"},
      {u"Helvetica", "Liberation Sans"},
      {u"MS Sans Serif", "Liberation Sans"},
      {u"Microsoft Sans Serif", "Liberation Sans"},
      {u"Calibri", "Liberation Sans"},
      {u"Segoe UI", "DejaVu Sans"},
      {u"Tahoma", "DejaVu Sans"},
      {u"Verdana", "DejaVu Sans"},
      {u"MS Shell Dlg", "DejaVu Sans"},
      {u"MS Shell Dlg 2", "DejaVu Sans"},
      {u"System", "DejaVu Sans"},
      {u"Symbol", "DejaVu Sans"},
      {u"Wingdings", "DejaVu Sans"},
      {u"Marlett", "DejaVu Sans"},
      {u"Times New Roman", "Liberation Serif"},
      {u"Times", "Liberation Serif"},
      {u"MS Serif", "Liberation Serif"},
      {u"Courier New", "Liberation Mono"},
      {u"Courier", "Liberation Mono"},
      {u"Lucida Console", "DejaVu Sans Mono"},
      {u"Consolas", "DejaVu Sans Mono"},
      {u"Fixedsys", "DejaVu Sans Mono"},
      {u"Terminal", "DejaVu Sans Mono"},
  };
  return table;
}

// Folds the ASCII letters only and depends on no locale. Other letters keep their case, so names
// that differ in the case of an accented letter stay different keys.
std::u16string Lower(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return s;
}

// A cache of the values asked for last: once full, a new value takes the
// place of the one asked for longest ago. Logical fonts and face names come
// from documents and programs without end; what they resolve to does not.
template <class Key, class Value>
class RecentCache {
 public:
  explicit RecentCache(std::size_t capacity) : capacity_(capacity) {}
  // A hit counts as a use and renews the entry's tick, so even a lookup changes the cache and
  // needs the caller's lock. The pointer stays good until its entry is evicted or the cache is
  // cleared; copy the value out before the next Add.
  Value* Find(const Key& key) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return nullptr;
    it->second.used = ++tick_;
    return &it->second.value;
  }
  void Add(const Key& key, Value value) {
    // Looking for the oldest entry walks the whole map. That cost falls only on an Add to a full
    // cache, where a font is being realised or a family listed anyway, and the capacities are
    // small.
    if (entries_.size() >= capacity_) {
      auto oldest = entries_.begin();
      for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->second.used < oldest->second.used) oldest = it;
      entries_.erase(oldest);
    }
    entries_.insert_or_assign(key, Entry{std::move(value), ++tick_});
  }
  void Clear() { entries_.clear(); }

 private:
  struct Entry {
    Value value;
    std::uint64_t used = 0;
  };
  std::size_t capacity_;
  std::uint64_t tick_ = 0;
  std::map<Key, Entry> entries_;
};

// What of a logical font makes its realised font; the face in lower case.
struct LogicalKey {
  std::array<LONG, 4> sizes{};  // height, width, escapement, weight
  std::array<BYTE, 5> flags{};  // italic, underline, strike-out, quality, character set
  std::u16string face;
  auto operator<=>(const LogicalKey&) const = default;
};

// A face opened for a family and style, and the style it has.
struct OpenedFace {
  FT_Face face = nullptr;
  bool bold = false;
  bool italic = false;
};

using AdvanceKey = std::tuple<std::uintptr_t, int, int, int, bool, bool, bool>;

// This size serves both the realised fonts and the advance tables. An evicted font or table lives
// on while someone holds its shared_ptr; asking for it again builds a new one.
constexpr std::size_t kRecentFonts = 128;
constexpr std::size_t kRecentFamilies = 256;

// All that the text functions share. A FreeType face holds one current size, transform and glyph
// slot, and several RealFonts may use the same face, so mu has to be held from setting the size
// until the slot has been read. The helpers that take or fetch this state without locking rely on
// their caller to hold mu.
struct FontState {
  std::recursive_mutex mu;
  FT_Library lib = nullptr;
  // Open for the life of the font engine: there are as many as installed font files.
  std::map<std::pair<std::string, int>, FT_Face> faces;
  // Keyed by the wanted family, bold and italic; the value records what the matched file really
  // offers, so a repeated request can still decide on synthetic styles.
  std::map<std::tuple<std::string, bool, bool>, OpenedFace> matched;
  RecentCache<LogicalKey, std::shared_ptr<RealFont>> fonts{kRecentFonts};
  RecentCache<std::string, bool> familyExists{kRecentFamilies};
  RecentCache<AdvanceKey, std::shared_ptr<AdvanceTable>> advances{kRecentFonts};
  // For a face that lacks a character: the installed fonts in fontconfig's
  // order of likeness to it, sorted once per face, and the face found for
  // each character looked up (null: none has it).
  std::map<FT_Face, FcFontSet*> fallbackOrder;
  std::map<std::pair<FT_Face, char32_t>, FT_Face> fallbacks;
};
// Made by the first text of any thread.
std::atomic<FontState*> g_fonts{nullptr};
// Guards only the start of the engine. FontState's own mutex cannot do that, since it does not
// exist yet.
std::mutex g_fontsStart;

// Once the engine runs, the acquire load alone is enough and no lock is taken. Otherwise the state
// is checked again under the lock, because another thread may have built it in between, and it is
// published only when complete. If FreeType fails to start, nothing is stored and the next call
// tries again.
FontState& Fonts() {
  if (FontState* st = g_fonts.load(std::memory_order_acquire)) return *st;
  std::lock_guard<std::mutex> lock(g_fontsStart);
  FontState* st = g_fonts.load(std::memory_order_relaxed);
  if (!st) {
    auto fresh = std::make_unique<FontState>();
    if (FT_Init_FreeType(&fresh->lib) != 0) throw EOutOfResources(u"The font engine could not be started");
    FcInit();
    st = fresh.release();
    g_fonts.store(st, std::memory_order_release);
  }
  return *st;
}

// Takes the engine down in the order of dependence: cached fonts first, then the fontconfig sets,
// the faces, the library they belong to, and fontconfig itself. It does not take mu, so no other
// thread may be working with text. A RealFont still held elsewhere keeps a raw face pointer that
// is dead from here on.
void StopFonts() {
  FontState* st = g_fonts.exchange(nullptr);
  if (!st) return;
  st->fonts.Clear();
  st->advances.Clear();
  for (auto& [face, set] : st->fallbackOrder)
    if (set) FcFontSetDestroy(set);
  for (auto& [key, face] : st->faces) FT_Done_Face(face);
  FT_Done_FreeType(st->lib);
  FcFini();
  delete st;
}

// Lists the fonts with exactly this family instead of asking for a match, because FcFontMatch
// offers a nearest font for any name and could not answer no. Both answers are cached, so a family
// installed later may go unnoticed until its entry is evicted.
bool InstalledFamily(const std::string& family) {
  FontState& st = Fonts();
  if (const bool* known = st.familyExists.Find(family)) return *known;
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* set = FcFontList(nullptr, pat, os);
  const bool found = set && set->nfont > 0;
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(os);
  FcPatternDestroy(pat);
  st.familyExists.Add(family, found);
  return found;
}

// The installed family for a face name, or "" when there is none.
std::string FamilyFor(const std::u16string& face) {
  const std::u16string lower = Lower(face);
  for (const Substitute& sub : Substitutes())
    if (Lower(sub.face) == lower) return sub.family;
  const std::string utf8 = StringToUtf8(face);
  if (!utf8.empty() && InstalledFamily(utf8)) return utf8;
  return std::string();
}

// The face of a font file, opened once for the life of the font engine.
FT_Face FaceOfFile(FontState& st, const std::string& path, int index) {
  // The index belongs to the key because one collection file can hold several faces.
  const auto key = std::make_pair(path, index);
  if (const auto it = st.faces.find(key); it != st.faces.end()) return it->second;
  FT_Face face = nullptr;
  if (FT_New_Face(st.lib, path.c_str(), index, &face) != 0) return nullptr;
  // Selects Unicode so that FT_Get_Char_Index can be given code points. The result is not checked:
  // a font without such a map is kept with whatever map FreeType left selected.
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  st.faces[key] = face;
  return face;
}

// Asks fontconfig for the nearest scalable font and reports through gotBold and gotItalic what was
// found. RealizeFont compares these with the request and synthesises the difference. Throws when
// nothing matches or the file cannot be opened; such failures are not remembered.
FT_Face OpenFace(const std::string& family, bool bold, bool italic, bool& gotBold, bool& gotItalic) {
  FontState& st = Fonts();
  // The family is an installed one or the fallback: matched once for each style.
  const auto known = st.matched.find({family, bold, italic});
  if (known != st.matched.end()) {
    gotBold = known->second.bold;
    gotItalic = known->second.italic;
    return known->second.face;
  }
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pat, &result);
  FcPatternDestroy(pat);
  if (!match) throw EOutOfResources(u"No font is installed");
  FcChar8* file = nullptr;
  // These defaults stand when the matched pattern lacks a property, so a font of unknown style
  // counts as regular and upright.
  int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
  FcPatternGetString(match, FC_FILE, 0, &file);
  FcPatternGetInteger(match, FC_INDEX, 0, &index);
  FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
  FcPatternGetInteger(match, FC_SLANT, 0, &slant);
  // The string belongs to the pattern and has to be copied before the pattern is destroyed.
  const std::string path = file ? reinterpret_cast<const char*>(file) : "";
  FcPatternDestroy(match);
  // Semi-bold and heavier faces count as bold, so they are not emboldened a second time.
  gotBold = weight >= FC_WEIGHT_DEMIBOLD;
  gotItalic = slant != FC_SLANT_ROMAN;
  FT_Face face = FaceOfFile(st, path, index);
  if (!face) throw EOutOfResources(u"A font file could not be read");
  st.matched[{family, bold, italic}] = OpenedFace{face, gotBold, gotItalic};
  return face;
}

// The face that draws a character `face` lacks, as other programs on this
// system draw it: the first installed font in fontconfig's order of
// likeness to `face` (its family, weight and slant) that has it; null when
// none has it.
FT_Face FallbackFace(FT_Face face, char32_t ch) {
  FontState& st = Fonts();
  const auto known = st.fallbacks.find({face, ch});
  if (known != st.fallbacks.end()) return known->second;
  // The entry is made before the sort, so a sort that yields nothing is kept as null and not
  // repeated for each further character.
  auto [order, added] = st.fallbackOrder.try_emplace(face, nullptr);
  if (added) {
    FcPattern* pat = FcPatternCreate();
    if (face->family_name) FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(face->family_name));
    FcPatternAddInteger(pat, FC_WEIGHT, face->style_flags & FT_STYLE_FLAG_BOLD ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, face->style_flags & FT_STYLE_FLAG_ITALIC ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    // FcFalse keeps the full list. Trimming would drop fonts that add no new characters to those
    // before them, which this search has no need of.
    order->second = FcFontSort(nullptr, pat, FcFalse, nullptr, &result);
    FcPatternDestroy(pat);
  }
  FT_Face found = nullptr;
  if (FcFontSet* set = order->second) {
    for (int i = 0; i < set->nfont && !found; ++i) {
      FcCharSet* chars = nullptr;
      // The character set comes with the pattern, so fonts without the character are ruled out
      // before any file is opened. The set belongs to the pattern and is not freed here.
      if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &chars) != FcResultMatch || !FcCharSetHasChar(chars, ch))
        continue;
      FcChar8* file = nullptr;
      int index = 0;
      if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
      FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
      FT_Face other = FaceOfFile(st, reinterpret_cast<const char*>(file), index);
      // Asks the opened face as well, since the index drawn must come from its own character map.
      // A file that fails to open or lacks the glyph is passed over and the search goes on.
      if (other && other != face && FT_Get_Char_Index(other, ch) != 0) found = other;
    }
  }
  // A null result is stored too; otherwise text in a script no font covers would repeat the whole
  // search for each character.
  st.fallbacks[{face, ch}] = found;
  return found;
}

// The key must hold each field RealizeFont reads, or two different requests would share one font.
// Orientation, precision, pitch and family are left out because they do not affect the result.
LogicalKey KeyOf(const LOGFONTW& lf) {
  LogicalKey key;
  key.sizes = {lf.lfHeight, lf.lfWidth, lf.lfEscapement, lf.lfWeight};
  key.flags = {lf.lfItalic, lf.lfUnderline, lf.lfStrikeOut, lf.lfQuality, lf.lfCharSet};
  key.face = Lower(std::u16string(lf.lfFaceName, std::find(lf.lfFaceName, lf.lfFaceName + LF_FACESIZE, u'\0')));
  return key;
}

int Round(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

// Escapement counts tenths of a degree: 900 is 90 degrees, or about 1.571 radians.
double RealFont::EscapementRadians() const { return escapement_ / 10.0 * std::numbers::pi / 180.0; }

// Both steps can apply to one character: 0xF0B7 becomes 0xB7, then 0x2022. The bullet is needed
// because in Unicode 0xB7 is the small middle dot.
char32_t RealFont::Map(char32_t ch) const {
  if (!symbolMap_) return ch;
  // Symbol-font text uses the private-use range and the font's own codes.
  if (ch >= 0xF000 && ch <= 0xF0FF) ch -= 0xF000;
  if (ch == 0xB7) return 0x2022;  // bullet
  return ch;
}

// Gives the face to load from together with the glyph index in that face; the two belong together,
// as an index means nothing in another font. When no font has the character, the font's own face
// is returned with index 0, its missing-glyph shape.
void* RealFont::FaceFor(char32_t ch, unsigned& index) const {
  auto* face = static_cast<FT_Face>(face_);
  index = FT_Get_Char_Index(face, Map(ch));
  // A symbol font's codes are its own; controls and marks of the text's
  // direction draw nothing in any font.
  if (index != 0 || symbolMap_ || ch < 0x20) return face;
  if (FT_Face other = FallbackFace(face, ch)) {
    index = FT_Get_Char_Index(other, ch);
    return other;
  }
  return face;
}

// Has to run before each load, since another RealFont may have left its own size or turn on the
// shared face. For the same reason the transform is cleared when there is no escapement.
// FreeType's y axis points up, so a positive escapement turns the text counter-clockwise.
void RealFont::Prepare(void* of) {
  auto* face = static_cast<FT_Face>(of);
  FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(emX_), static_cast<FT_UInt>(emY_));
  if (escapement_ != 0) {
    const double a = EscapementRadians();
    FT_Matrix m{static_cast<FT_Fixed>(std::cos(a) * 0x10000), static_cast<FT_Fixed>(-std::sin(a) * 0x10000),
                static_cast<FT_Fixed>(std::sin(a) * 0x10000), static_cast<FT_Fixed>(std::cos(a) * 0x10000)};
    FT_Set_Transform(face, &m, nullptr);
  } else {
    FT_Set_Transform(face, nullptr, nullptr);
  }
}

// Low characters are first looked up in quick_ without a lock, the rest in glyphs_ under mu. A
// miss loads, styles and renders the glyph and copies it out of the face's slot, which the next
// load overwrites. A glyph that fails to load is kept as an empty one, so it is not tried again.
const Glyph& RealFont::GlyphOf(char32_t ch) {
  if (ch < kQuickGlyphs)
    if (const Glyph* quick = quick_[ch].load(std::memory_order_acquire)) return *quick;
  FontState& st = Fonts();
  std::lock_guard lock(st.mu);
  auto it = glyphs_.find(ch);
  if (it != glyphs_.end()) return Remember(ch, it->second);
  Glyph g;
  FT_UInt index = 0;
  auto* face = static_cast<FT_Face>(FaceFor(ch, index));
  Prepare(face);
  // MeasureAdvance has to use the same flags: hinting can change the advance, and measured text
  // would no longer fit drawn text.
  const FT_Int32 flags = aa_ ? FT_LOAD_TARGET_LIGHT : FT_LOAD_TARGET_MONO;
  if (FT_Load_Glyph(face, index, flags) == 0) {
    FT_GlyphSlot slot = face->glyph;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
      if (synthItalic_) {
        FT_Matrix shear{0x10000, static_cast<FT_Fixed>(kItalicShear * 0x10000), 0, 0x10000};
        FT_Outline_Transform(&slot->outline, &shear);
      }
      // The strength is in 1/64 pixel: one pixel up to an em of 24, then growing with the size, so
      // an em of 48 gives 128, or two pixels.
      if (synthBold_) FT_Outline_Embolden(&slot->outline, std::max<FT_Pos>(64, emY_ * 64 / 24));
    }
    // A glyph too large to render keeps its advance and draws nothing.
    const bool rendered = FT_Render_Glyph(slot, aa_ ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) == 0 &&
                          slot->bitmap.buffer != nullptr;
    const FT_Bitmap& bm = slot->bitmap;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = rendered ? static_cast<int>(bm.width) : 0;
    g.height = rendered ? static_cast<int>(bm.rows) : 0;
    g.coverage.resize(static_cast<std::size_t>(g.width) * g.height);
    for (int y = 0; y < g.height; ++y) {
      const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
      for (int x = 0; x < g.width; ++x) {
        // Monochrome rows pack eight pixels to a byte, leftmost in the highest bit: x = 10 is byte
        // 1, mask 0x20. Both modes end as one coverage byte per pixel, so drawing need not tell
        // them apart.
        const int v = bm.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0) : row[x];
        g.coverage[static_cast<std::size_t>(y) * g.width + x] = static_cast<std::uint8_t>(v);
      }
    }
    // These advances have passed through the transform set by Prepare and so follow the turned
    // baseline, in 1/64 pixel. The slot's metrics, which PixelAdvance reads, are not transformed.
    g.advX26 = static_cast<std::int32_t>(slot->advance.x);
    g.advY26 = static_cast<std::int32_t>(slot->advance.y);
    // Extents run along the baseline, turned or not.
    g.advance = PixelAdvance(slot);
    if (synthBold_) {
      // One pixel wider, along the baseline.
      g.advX26 += static_cast<std::int32_t>(std::lround(64 * std::cos(EscapementRadians())));
      g.advY26 += static_cast<std::int32_t>(std::lround(64 * std::sin(EscapementRadians())));
    }
  }
  return Remember(ch, glyphs_.emplace(ch, std::move(g)).first->second);
}

// The table is shared by fonts with equal advance keys, so a width measured for one serves all of
// them. Known widths are read without a lock. Two threads may measure the same character one after
// the other, which is harmless as both store the same number.
int RealFont::Advance(char32_t ch) {
  AdvanceTable& table = *advances_;
  if (ch < AdvanceTable::kQuick) {
    const int quick = table.quick[ch].load(std::memory_order_acquire);
    if (quick != AdvanceTable::kUnmeasured) return quick;
  } else {
    // Characters with the same remainder share a slot and displace each other. The upper 32 bits
    // hold the character, the lower 32 its advance; both sit in one atomic word, so a reader
    // cannot pair a character with another's width.
    const std::uint64_t slot = table.slots[ch % AdvanceTable::kSlots].load(std::memory_order_acquire);
    if (slot >> 32 == ch) return static_cast<int>(static_cast<std::uint32_t>(slot));
  }
  FontState& st = Fonts();
  std::lock_guard lock(st.mu);
  const int advance = MeasureAdvance(ch);
  if (ch < AdvanceTable::kQuick)
    table.quick[ch].store(advance, std::memory_order_release);
  else
    table.slots[ch % AdvanceTable::kSlots].store(AdvanceTable::Slot(ch, advance), std::memory_order_release);
  return advance;
}

// The advance as GlyphOf makes it, from the glyph's metrics alone.
int RealFont::MeasureAdvance(char32_t ch) {
  FT_UInt index = 0;
  auto* face = static_cast<FT_Face>(FaceFor(ch, index));
  Prepare(face);
  const FT_Int32 flags = aa_ ? FT_LOAD_TARGET_LIGHT : FT_LOAD_TARGET_MONO;
  if (FT_Load_Glyph(face, index, flags) != 0) return 0;
  return PixelAdvance(face->glyph);
}

// A loaded glyph's advance in whole pixels along the baseline; an emboldened
// face's is one pixel wider.
int RealFont::PixelAdvance(const void* slot) const {
  const auto* glyph = static_cast<const FT_GlyphSlotRec*>(slot);
  // Rounds 1/64 pixels to the nearest whole: 480, or 7.5 pixels, plus 32 is 512, which shifts down
  // to 8.
  return static_cast<int>((glyph->metrics.horiAdvance + 32) >> 6) + (synthBold_ ? 1 : 0);
}

// Gives one polyline per contour in pixels, with y turned to point down and the origin on the
// baseline. Curves are cut into a fixed number of chords. A glyph that cannot be loaded or has no
// outline gives an empty result.
std::vector<std::vector<std::pair<double, double>>> RealFont::Outline(char32_t ch) {
  FontState& st = Fonts();
  std::lock_guard lock(st.mu);
  std::vector<std::vector<std::pair<double, double>>> polys;
  FT_UInt index = 0;
  auto* face = static_cast<FT_Face>(FaceFor(ch, index));
  FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(emX_), static_cast<FT_UInt>(emY_));
  // Clears any turn left on the shared face, so the points come out unrotated whatever the
  // escapement.
  FT_Set_Transform(face, nullptr, nullptr);
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0) return polys;
  if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return polys;
  // The pen position stays in FreeType's 1/64 pixels with y up, because the curve callbacks
  // receive only their control and end points and must know where the last segment ended.
  struct Ctx {
    std::vector<std::vector<std::pair<double, double>>>* polys;
    double x = 0, y = 0;
  } ctx{&polys};
  auto add = [](Ctx* c, double x, double y) {
    c->polys->back().emplace_back(x / 64.0, -y / 64.0);
    c->x = x;
    c->y = y;
  };
  FT_Outline_Funcs funcs{};
  funcs.move_to = [](const FT_Vector* to, void* user) -> int {
    auto* c = static_cast<Ctx*>(user);
    c->polys->emplace_back();
    c->polys->back().emplace_back(to->x / 64.0, -to->y / 64.0);
    c->x = to->x;
    c->y = to->y;
    return 0;
  };
  funcs.line_to = [](const FT_Vector* to, void* user) -> int {
    auto* c = static_cast<Ctx*>(user);
    c->polys->back().emplace_back(to->x / 64.0, -to->y / 64.0);
    c->x = to->x;
    c->y = to->y;
    return 0;
  };
  funcs.conic_to = [](const FT_Vector* ctl, const FT_Vector* to, void* user) -> int {
    auto* c = static_cast<Ctx*>(user);
    constexpr int kSteps = 6;
    const double x0 = c->x, y0 = c->y;
    // Starts at 1 because the start point is already in the list. For x from 0 over control 64 to
    // 128, step 3 has t = 0.5 and gives 0.5 * 64 + 0.25 * 128 = 64, or 1 pixel.
    for (int i = 1; i <= kSteps; ++i) {
      const double t = double(i) / kSteps, u = 1 - t;
      const double x = u * u * x0 + 2 * u * t * ctl->x + t * t * to->x;
      const double y = u * u * y0 + 2 * u * t * ctl->y + t * t * to->y;
      c->polys->back().emplace_back(x / 64.0, -y / 64.0);
    }
    c->x = to->x;
    c->y = to->y;
    return 0;
  };
  funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) -> int {
    auto* c = static_cast<Ctx*>(user);
    constexpr int kSteps = 8;
    const double x0 = c->x, y0 = c->y;
    for (int i = 1; i <= kSteps; ++i) {
      const double t = double(i) / kSteps, u = 1 - t;
      const double x = u * u * u * x0 + 3 * u * u * t * c1->x + 3 * u * t * t * c2->x + t * t * t * to->x;
      const double y = u * u * u * y0 + 3 * u * u * t * c1->y + 3 * u * t * t * c2->y + t * t * t * to->y;
      c->polys->back().emplace_back(x / 64.0, -y / 64.0);
    }
    c->x = to->x;
    c->y = to->y;
    return 0;
  };
  (void)add;
  FT_Outline_Decompose(&face->glyph->outline, &funcs, &ctx);
  return polys;
}

// Turns a logical font into a face, a pixel size and metrics. The name goes through FamilyFor and
// OpenFace, then the em size is derived from the height, and the metrics from the font's tables at
// that size. The font enters the cache only when complete, so an exception from OpenFace leaves no
// half-made entry.
std::shared_ptr<RealFont> RealizeFont(const LOGFONTW& lf) {
  FontState& st = Fonts();
  std::lock_guard lock(st.mu);
  const LogicalKey key = KeyOf(lf);
  if (const std::shared_ptr<RealFont>* known = st.fonts.Find(key)) return *known;

  std::u16string faceName(lf.lfFaceName, std::find(lf.lfFaceName, lf.lfFaceName + LF_FACESIZE, u'\0'));
  std::string family = FamilyFor(faceName);
  if (family.empty()) family = kFallbackFamily;
  const bool bold = lf.lfWeight >= FW_SEMIBOLD;
  const bool italic = lf.lfItalic != 0;
  bool gotBold = false, gotItalic = false;
  FT_Face face = OpenFace(family, bold, italic, gotBold, gotItalic);

  auto font = std::make_shared<RealFont>();
  RealFont& f = *font;
  f.face_ = face;
  f.family_ = Utf8ToString(family);
  f.synthBold_ = bold && !gotBold;
  f.synthItalic_ = italic && !gotItalic;
  f.aa_ = lf.lfQuality != NONANTIALIASED_QUALITY && lf.lfQuality != DRAFT_QUALITY;
  f.underline_ = lf.lfUnderline != 0;
  f.strike_ = lf.lfStrikeOut != 0;
  // The remainder keeps its sign: 3700 becomes 100, -900 stays, and a full turn of 3600 becomes 0,
  // which takes the unrotated path.
  f.escapement_ = lf.lfEscapement % 3600;
  f.symbolMap_ = Lower(faceName) == u"symbol" || lf.lfCharSet == SYMBOL_CHARSET;

  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  const TT_HoriHeader* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  const double upem = face->units_per_EM ? face->units_per_EM : 2048;
  // Either table may be missing. The OS/2 descent is a positive distance, FreeType's descender is
  // negative below the baseline, hence the changed sign.
  const double winAscent = os2 ? os2->usWinAscent : face->ascender;
  const double winDescent = os2 ? os2->usWinDescent : -face->descender;
  // Negative heights ask for the character (em) height, positive ones for the cell height.
  int em;
  if (lf.lfHeight < 0)
    em = -lf.lfHeight;
  else
    em = std::max(1, Round((lf.lfHeight ? lf.lfHeight : kDefaultCellHeight) * upem / (winAscent + winDescent)));
  const double scale = em / upem;
  f.emY_ = em;
  f.emX_ = em;
  const double avgUnits = os2 && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : upem / 2;
  // A wanted average width stretches the horizontal em alone. With an em of 14 and an average of
  // 904 of 2048 units the natural width is 6.18 pixels; asking for 8 gives 14 * 8 / 6.18, or 18.
  // Zero or negative widths keep the natural proportions.
  if (lf.lfWidth > 0) f.emX_ = std::max(1, Round(em * lf.lfWidth / (avgUnits * scale)));

  TEXTMETRICW& tm = f.tm_;
  if (lf.lfHeight > 0) {
    // A requested cell height is met exactly.
    tm.tmHeight = lf.lfHeight;
    tm.tmAscent = Round(lf.lfHeight * winAscent / (winAscent + winDescent));
    // Taken as the remainder, not rounded on its own, so that ascent and descent add up to the
    // requested height.
    tm.tmDescent = tm.tmHeight - tm.tmAscent;
  } else {
    tm.tmAscent = Round(winAscent * scale);
    tm.tmDescent = Round(winDescent * scale);
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
  }
  tm.tmInternalLeading = std::max(0, tm.tmHeight - em);
  if (hhea) {
    // The line gap counts only as far as it exceeds what the Windows ascent and descent already
    // add over the hhea ones; a negative rest becomes 0.
    const double gap = hhea->Line_Gap - ((winAscent + winDescent) - (hhea->Ascender - hhea->Descender));
    tm.tmExternalLeading = std::max(0, Round(gap * scale));
  }
  const double xScale = double(f.emX_) / upem;
  tm.tmAveCharWidth = std::max(1, Round(avgUnits * xScale));
  tm.tmMaxCharWidth = std::max(1, Round((face->bbox.xMax - face->bbox.xMin) * xScale));
  // A bold request reports at least 700, so 600 becomes 700 while 900 stays. Lighter weights are
  // reported as asked, and 0 as 400.
  tm.tmWeight = bold ? std::max<LONG>(lf.lfWeight, FW_BOLD) : (lf.lfWeight ? lf.lfWeight : FW_NORMAL);
  tm.tmOverhang = 0;
  tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = 96;
  tm.tmFirstChar = 0x20;
  tm.tmLastChar = 0xFFFC;
  tm.tmDefaultChar = kDefaultChar;
  tm.tmBreakChar = kBreakChar;
  tm.tmItalic = italic ? 1 : 0;
  tm.tmUnderlined = f.underline_ ? 1 : 0;
  tm.tmStruckOut = f.strike_ ? 1 : 0;
  const bool fixed = FT_IS_FIXED_WIDTH(face);
  // The pitch bit is set for variable-pitch fonts.
  tm.tmPitchAndFamily = static_cast<BYTE>((fixed ? 0 : int(TMPF_FIXED_PITCH)) | TMPF_VECTOR | TMPF_TRUETYPE |
                                          (fixed ? int(FF_MODERN) : int(FF_SWISS)));
  tm.tmCharSet = lf.lfCharSet == DEFAULT_CHARSET ? BYTE(ANSI_CHARSET) : lf.lfCharSet;

  f.ulThick_ = std::max(1, Round(face->underline_thickness * scale));
  // FreeType gives the position as negative below the baseline; turned round it is a distance
  // downwards, at least 1 so that the line does not touch the baseline.
  f.ulPos_ = std::max(1, Round(-face->underline_position * scale));
  f.strikePos_ = os2 && os2->yStrikeoutPosition > 0 ? Round(os2->yStrikeoutPosition * scale) : tm.tmAscent / 3;
  // What the advances depend on: the face, the size, emboldening, hinting, the
  // symbol mapping and the turn.
  const AdvanceKey advanceKey{reinterpret_cast<std::uintptr_t>(face), f.emX_, f.emY_, f.escapement_,
                              f.synthBold_, f.aa_, f.symbolMap_};
  if (const std::shared_ptr<AdvanceTable>* known = st.advances.Find(advanceKey)) {
    f.advances_ = *known;
  } else {
    f.advances_ = std::make_shared<AdvanceTable>();
    st.advances.Add(advanceKey, f.advances_);
  }
  st.fonts.Add(key, font);
  return font;
}

}  // namespace orv::detail

using namespace orv::detail;

// The font engine and the font configuration start with the first text
// measured or drawn: a program that draws none (a download, a test of the
// database) reads no font configuration.
ORV_UNIT(GdiFonts, UnitLevel::Gdi, 2, [] {}, [] { StopFonts(); });

// Only stores the description; no face is looked up and the font engine is not started. The last
// character is set to zero so that the name always ends within its array.
HFONT CreateFontIndirectW(const LOGFONTW* lf) {
  if (!lf) return nullptr;
  auto* f = new FontObject;
  f->lf = *lf;
  f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
  return Handle<HFONT>(f);
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCWSTR faceName) {
  LOGFONTW lf;
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  // Tested before narrowing: a cast alone would turn a nonzero value such as 0x100 into 0.
  lf.lfItalic = static_cast<BYTE>(italic ? 1 : 0);
  lf.lfUnderline = static_cast<BYTE>(underline ? 1 : 0);
  lf.lfStrikeOut = static_cast<BYTE>(strikeOut ? 1 : 0);
  lf.lfCharSet = static_cast<BYTE>(charSet);
  lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  if (faceName) {
    std::u16string_view name(faceName);
    // Longer names are cut to leave room for the terminating zero.
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), LF_FACESIZE - 1), lf.lfFaceName);
  }
  return CreateFontIndirectW(&lf);
}

// A name in the substitution table counts as existing without fontconfig being asked, so this says
// that a name can be resolved, not that a font of that name is installed.
bool FontFamilyExists(LPCWSTR faceName) {
  if (!faceName || !*faceName) return false;
  FontState& st = Fonts();
  std::lock_guard lock(st.mu);
  return !FamilyFor(faceName).empty();
}

String ResolveFontFamily(const String& faceName) {
  FontState& st = Fonts();
  std::lock_guard lock(st.mu);
  const std::string family = FamilyFor(faceName);
  return Utf8ToString(family.empty() ? kFallbackFamily : family);
}

// Collects the names under the lock but calls proc without it, so a slow callback does not hold up
// text on other threads. Returns the last value proc gave, or 1 when no name matched and proc was
// not called.
int EnumFontFamiliesExW(HDC hdc, const LOGFONTW* lf, FONTENUMPROCW proc, LPARAM lParam, DWORD flags) {
  if (!CheckDC(hdc) || !lf || !proc) return 0;
  // The platform's face names of the substitution table, then the installed families.
  std::set<std::u16string> seen;
  std::vector<std::u16string> names;
  {
    FontState& st = Fonts();
    std::lock_guard lock(st.mu);
    for (const Substitute& sub : Substitutes())
      if (seen.insert(Lower(sub.face)).second) names.push_back(sub.face);
    FcPattern* pat = FcPatternCreate();
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* set = FcFontList(nullptr, pat, os);
    std::vector<std::u16string> installed;
    for (int i = 0; set && i < set->nfont; ++i) {
      FcChar8* family = nullptr;
      if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family)
        installed.push_back(Utf8ToString(reinterpret_cast<const char*>(family)));
    }
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    std::sort(installed.begin(), installed.end());
    // The table's names are already in seen, so an installed family that differs only in ASCII
    // case is not listed twice and the table's spelling stays. Sorting keeps the order independent
    // of how fontconfig lists its fonts.
    for (const std::u16string& name : installed)
      if (seen.insert(Lower(name)).second) names.push_back(name);
  }
  const std::u16string wanted(lf->lfFaceName, std::find(lf->lfFaceName, lf->lfFaceName + LF_FACESIZE, u'\0'));
  int result = 1;
  for (const std::u16string& name : names) {
    if (!wanted.empty() && Lower(name) != Lower(wanted)) continue;
    ENUMLOGFONTEXW elf;
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), LF_FACESIZE - 1), elf.elfLogFont.lfFaceName);
    elf.elfLogFont.lfHeight = -kDefaultCellHeight;
    elf.elfLogFont.lfWeight = FW_NORMAL;
    const bool symbol = Lower(name) == u"symbol" || Lower(name) == u"wingdings" || Lower(name) == u"marlett";
    elf.elfLogFont.lfCharSet = symbol ? BYTE(SYMBOL_CHARSET) : BYTE(ANSI_CHARSET);
    // DEFAULT_CHARSET lets each name through; any other value must equal the one character set
    // reported for the name.
    if (lf->lfCharSet != DEFAULT_CHARSET && lf->lfCharSet != elf.elfLogFont.lfCharSet) continue;
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 63), elf.elfFullName);
    std::u16string_view style(u"Regular");
    std::copy(style.begin(), style.end(), elf.elfStyle);
    // The metrics are those of a regular font with an em of 16 pixels, since the height set above
    // is negative.
    TEXTMETRICW tm = RealizeFont(elf.elfLogFont)->Metrics();
    tm.tmCharSet = elf.elfLogFont.lfCharSet;
    result = proc(&elf.elfLogFont, &tm, TRUETYPE_FONTTYPE, lParam);
    if (result == 0) break;
  }
  return result;
}

/*
 * Replays Windows and enhanced metafiles into a device context, record by record, as GDI calls. A
 * header reader checks the data and finds the picture's frame; Player then walks the records,
 * which change a PlayState and a table of object descriptions or draw something. Coordinates pass
 * through map_, which Remap rebuilds from the state, and come out in logical units of the target
 * context. Pens, brushes and fonts stay descriptions until Realize turns them into GDI objects at
 * the present scale, so code that changes the scale must call Remap and set dirty_ before the next
 * drawing. Player's constructor saves the context and its destructor restores it, whatever the
 * records did in between.
 */
#include "platform/gdi/MetafilePlayer.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/gdi/EmfPlus.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/RecordBytes.h"
#include "platform/rtl/AnsiCodePage.h"
#include "platform/rtl/RtfReader.h"

namespace orv {

namespace {

// ---- reading the bytes ---------------------------------------------------------------------

// A record's bytes; every read is checked, a field past the end reads 0.
struct Bytes : detail::TRecordBytes {
  // Gives an empty range when the part asked for does not lie wholly inside, never a shortened
  // one. Since reads past the end give 0, a caller may pass offsets straight from a record: a bad
  // bitmap offset becomes a header size of 0, which ReadDib refuses.
  Bytes Sub(std::size_t off, std::size_t len) const {
    if (!Has(off, len)) return {};
    return Bytes{{p + off, len}};
  }
};

constexpr std::uint32_t kEmfSignature = 0x464D4520;  // " EMF"
// The first four bytes of a placeable header, the 22 bytes that may stand before a Windows
// metafile's own header and give its window and units per inch.
constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
// An inch is 25.4 mm, and frames are measured in 0.01 mm.
constexpr double kHundredthsMmPerInch = 2540.0;
// Pictures larger than 10 m or coordinates beyond this are refused or held
// back: nothing a screen shows needs more, and the drawing calls stay cheap.
constexpr int kMaxFrame = 1000000;
// 262144 units either way. The difference of two clamped coordinates still fits easily in an int,
// so widths and heights can be taken from them without overflow.
constexpr double kMaxCoordinate = 1 << 18;
constexpr std::size_t kMaxSavedStates = 1024;
constexpr std::size_t kMaxObjects = 65536;
// Bitmaps drawn are at most 2^28 pixels, a brush's pattern 2^20; a palette
// holds at most 1024 entries, and all palettes together 2^20.
constexpr std::uint64_t kMaxBitmapPixels = std::uint64_t{1} << 28;
constexpr std::uint64_t kMaxPatternPixels = std::uint64_t{1} << 20;
constexpr std::size_t kMaxPaletteEntries = 1024;
constexpr std::size_t kMaxAllPaletteEntries = std::size_t{1} << 20;

// Limits the value before rounding, because lround followed by a cast to int has no defined result
// for huge input. NaN fails the comparison with itself and becomes 0. Halves round away from zero:
// 2.5 gives 3 and -2.5 gives -3.
int Clamp(double v) {
  if (!(v == v)) return 0;
  return static_cast<int>(std::lround(std::clamp(v, -kMaxCoordinate, kMaxCoordinate)));
}

// The sides are subtracted in 64 bits: a left edge near the lowest int and a right edge near the
// highest would overflow in 32. Empty and reversed frames are refused too, which is what lets
// PlayEmf divide by the frame's width and height.
bool FrameOk(const RECT& r) {
  return r.right > r.left && r.bottom > r.top && static_cast<std::int64_t>(r.right) - r.left <= kMaxFrame &&
         static_cast<std::int64_t>(r.bottom) - r.top <= kMaxFrame;
}

struct EmfHeader {
  RECT frame{};
  double pxToHundredthsMmX = 0, pxToHundredthsMmY = 0;  // reference device pixel in 0.01 mm
  // Length of the header record, and so the offset at which PlayEmf finds the first record after
  // it.
  std::size_t size = 0;
};

// Accepts a header record (type 1) with the signature at byte 40 that is at least 88 bytes long,
// which is where the device sizes in pixels and millimetres end. Their quotient gives the size of
// a reference pixel: 1920 pixels over 508 mm make 508 * 100 / 1920 = 26.46 hundredths of a
// millimetre. On false, h may be partly filled and is not to be used.
bool ReadEmfHeader(const Bytes& d, EmfHeader& h) {
  if (d.U32(0) != 1 || d.U32(40) != kEmfSignature) return false;
  h.size = d.U32(4);
  if (h.size < 88 || h.size > d.n) return false;
  h.frame = RECT{d.I32(24), d.I32(28), d.I32(32), d.I32(36)};
  if (!FrameOk(h.frame)) return false;
  const std::int32_t devX = d.I32(72), devY = d.I32(76), mmX = d.I32(80), mmY = d.I32(84);
  if (devX <= 0 || devY <= 0 || mmX <= 0 || mmY <= 0) return false;
  h.pxToHundredthsMmX = mmX * 100.0 / devX;
  h.pxToHundredthsMmY = mmY * 100.0 / devY;
  // The size in micrometres is more exact, when the header has room for it
  // before its description.
  const std::uint32_t descOff = d.U32(64), descLen = d.U32(60);
  // The two micrometre fields end at byte 108. A description that starts earlier would overlap
  // them, so they are read only when there is none or it starts at 108 or later.
  if (h.size >= 108 && (descLen == 0 || descOff >= 108)) {
    const std::int32_t umX = d.I32(100), umY = d.I32(104);
    // The finer size must agree with the millimetres once cut to whole ones: 508123 goes with 508,
    // while 509000 does not and leaves the coarser value in place.
    if (umX > 0 && umY > 0 && umX / 1000 == mmX && umY / 1000 == mmY) {
      h.pxToHundredthsMmX = umX / 10.0 / devX;
      h.pxToHundredthsMmY = umY / 10.0 / devY;
    }
  }
  return true;
}

// What PlayWmf needs from the header: the window that fills the destination, the offset of the
// first record, and the object count, which only serves to reserve room in the table.
struct WmfHeader {
  RECT window{};  // logical units of the picture
  RECT frame{};
  std::size_t recordsAt = 0;
  std::size_t objects = 0;
};

// Reads the optional placeable header and then the 18-byte header proper, at byte 22 or byte 0.
// The placeable header gives window and units directly; without it the records are searched for
// them. A file whose window cannot be found, or whose frame is empty or too large, is refused.
bool ReadWmfHeader(const Bytes& d, WmfHeader& h) {
  std::size_t at = 0;
  int unitsPerInch = 0;
  if (d.U32(0) == kPlaceableKey) {
    at = 22;
    h.window = RECT{d.I16(6), d.I16(8), d.I16(10), d.I16(12)};
    unitsPerInch = d.U16(14);
    // Must not stay 0: further down, 0 means that there was no placeable header and would start
    // the search through the records, and the frame is divided by this number.
    if (unitsPerInch == 0) unitsPerInch = 1440;
  }
  const std::uint16_t type = d.U16(at), words = d.U16(at + 2), version = d.U16(at + 4);
  // The header gives its own length as 9 words, the 18 bytes checked next. Testing the fields
  // before the length is harmless, as fields past the end read 0 and fail here.
  if ((type != 1 && type != 2) || words != 9 || (version != 0x100 && version != 0x300)) return false;
  if (!d.Has(at, 18)) return false;
  h.objects = d.U16(at + 10);
  h.recordsAt = at + 18;
  if (!unitsPerInch) {
    // Without the placeable header the first window the records set is the
    // picture, in pixels of the screen.
    unitsPerInch = 96;
    bool org = false, ext = false;
    // Takes the first window origin and the first window extent and stops once it has both. A
    // record's length counts 16-bit words with its own 6-byte head, so fewer than 3 words cannot
    // be right and would keep the loop from moving on.
    for (std::size_t off = h.recordsAt; d.Has(off, 6) && !(org && ext);) {
      const std::uint32_t words = d.U32(off);
      const std::uint16_t fn = d.U16(off + 4);
      if (words < 3 || words > (d.n - off) / 2 || fn == 0) break;
      if (fn == 0x020B && !org && words >= 5) {
        org = true;
        h.window.left = d.I16(off + 8);
        h.window.top = d.I16(off + 6);
      } else if (fn == 0x020C && !ext && words >= 5) {
        ext = true;
        h.window.right = d.I16(off + 8);
        h.window.bottom = d.I16(off + 6);
      }
      off += std::size_t{words} * 2;
    }
    // An extent is required, while a missing origin simply stays 0, 0. Up to here right and bottom
    // hold the extent and only now become edges: origin 10 with extent 300 gives left 10 and right
    // 310.
    if (!ext) return false;
    h.window.right += h.window.left;
    h.window.bottom += h.window.top;
  }
  // Units to 0.01 mm, without the sign, so that a window with a negative extent (a mirrored
  // picture) still has a proper frame. 960 units at 96 to the inch give 960 * 2540 / 96 = 25400,
  // or 254 mm.
  const auto toFrame = [&](int units) {
    return static_cast<LONG>(std::lround(std::abs(units) * kHundredthsMmPerInch / unitsPerInch));
  };
  h.frame = RECT{0, 0, toFrame(h.window.right - h.window.left), toFrame(h.window.bottom - h.window.top)};
  return FrameOk(h.frame);
}

// ---- the player -----------------------------------------------------------------------------

std::u16string FontText(const std::uint8_t* p, std::size_t n, int charset);

struct Affine {
  // Only the order of Then matters to callers: scaling by 2 and then moving by 10 gives x' = 2x +
  // 10, while moving first gives x' = 2x + 20.
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;  // x' = a x + c y + e, y' = b x + d y + f
  Affine Then(const Affine& o) const {  // this first, then o
    return Affine{o.a * a + o.c * b, o.b * a + o.d * b, o.a * c + o.c * d,
                  o.b * c + o.d * d, o.a * e + o.c * f + o.e, o.b * e + o.d * f + o.f};
  }
};

using Palette = std::vector<PALETTEENTRY>;

// A pattern brush's bitmap as its record holds it: header, colour table (RGB
// quads or palette indices, after `usage`) and bits.
struct PatternBits {
  std::vector<std::uint8_t> info, bits;
  UINT usage = DIB_RGB_COLORS;
  // Set by MakePattern only when the bitmap really has 1 bit a pixel; PatternBrush then copies its
  // rows as they are and leaves its colour table aside.
  bool mono = false;  // drawn in the text and background colours, as a monochrome bitmap is
  // The brush made of it, kept while the palette its colours were read from
  // stays as it was.
  HBRUSH brush = nullptr;
  std::uint64_t paletteVersion = 0;
  PatternBits() = default;
  // The destructor deletes the brush, so a copy would delete the same handle twice. Object
  // descriptions share one PatternBits through a shared_ptr instead.
  PatternBits(const PatternBits&) = delete;
  PatternBits& operator=(const PatternBits&) = delete;
  ~PatternBits() {
    if (brush) DeleteObject(brush);
  }
};

// An object as its record describes it, with sizes still in logical units. The same pen can be
// selected under different scales, so a GDI object is made only in Realize. Copies are cheap and
// independent except for the pattern and the palette, which copies share.
struct ObjectDesc {
  enum Kind { None, Stock, Pen, Brush, Font, Palette } kind = None;
  int stock = 0;
  UINT style = 0;
  // Zero or less asks for the thinnest pen, which Realize makes with width 0.
  double width = 0;  // logical units
  bool geometric = false;
  COLORREF color = 0;
  int hatch = 0;
  LOGFONTW font;
  std::shared_ptr<PatternBits> pattern;  // a pattern brush
  std::shared_ptr<orv::Palette> palette;       // shared by every state that selects it
};

// A device-independent bitmap whose header, colours and bits the record
// holds whole, copied so that the drawing calls read aligned memory; its
// colour table is in RGB.
struct Dib {
  std::vector<std::uint32_t> info;  // a 40-byte header, then the colours or the masks of bit fields
  std::vector<std::uint32_t> pixels;
  std::int32_t width = 0, height = 0;  // a negative height: rows from the top
  std::uint16_t bpp = 0;
  std::size_t stride = 0;
  const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
};

// The header with its colours, and the bits, of a bitmap packed into one
// block; false when the block cannot hold them.
bool SplitPackedDib(const Bytes& packed, UINT usage, Bytes& bmi, Bytes& bits) {
  // The colour table lies between header and bits, and its size decides where the bits begin. With
  // 8 bits a pixel and no count given, 256 RGB entries after a 40-byte header put the bits at 40 +
  // 1024 = 1064; with 2-byte palette indices they begin at 552. Bit-field masks take 12 bytes
  // after a plain header, but belong to the header itself when it is larger.
  const std::uint32_t headerSize = packed.U32(0), used = packed.U32(32), compression = packed.U32(16);
  const std::uint16_t bpp = packed.U16(14);
  if (headerSize < 40 || headerSize > packed.n || bpp > 32) return false;
  const std::uint64_t colours = bpp <= 8 ? (used ? std::min<std::uint64_t>(used, 1u << bpp) : (1u << bpp)) : 0;
  const std::uint64_t table =
      compression == BI_BITFIELDS && headerSize == 40 ? 12 : colours * (usage == DIB_PAL_COLORS ? 2 : 4);
  if (headerSize + table > packed.n) return false;
  const std::size_t bitsAt = static_cast<std::size_t>(headerSize + table);
  bmi = packed.Sub(0, bitsAt);
  bits = packed.Sub(bitsAt, packed.n - bitsAt);
  return true;
}

// A clip region in device coordinates of the target, shared between saved
// states and never changed once made.
struct Region {
  // Owned here and deleted when the last state that shares it lets go, which is why a Region
  // cannot be copied.
  HRGN h;
  explicit Region(HRGN r) : h(r) {}
  ~Region() { DeleteObject(h); }
  Region(const Region&) = delete;
  Region& operator=(const Region&) = delete;
};

// What a save record keeps and a restore record brings back. Saving copies the object
// descriptions, but clip and palette are shared pointers: a palette whose entries change after a
// save still has the new entries after the restore.
struct PlayState {
  int mapMode = MM_TEXT;
  // Window origin and extent, then viewport origin and extent. The extents are divisors or factors
  // in Remap, so the records that set them skip zeros.
  double wox = 0, woy = 0, wex = 1, wey = 1, vox = 0, voy = 0, vex = 1, vey = 1;
  Affine world;
  ObjectDesc pen{ObjectDesc::Stock, BLACK_PEN};
  ObjectDesc brush{ObjectDesc::Stock, WHITE_BRUSH};
  ObjectDesc font{ObjectDesc::Stock, DEFAULT_GUI_FONT};
  COLORREF textColor = 0, bkColor = 0xFFFFFF;
  int bkMode = OPAQUE, rop2 = R2_COPYPEN, polyFill = ALTERNATE, stretch = COLORONCOLOR;
  UINT textAlign = TA_LEFT | TA_TOP;
  std::shared_ptr<Region> clip;  // null: the whole picture
  std::shared_ptr<Palette> palette;  // null: the default palette
  bool ownBrushOrg = false;  // set by the records, else the target's own
  POINT brushOrg{};
};

class Player {
 public:
  // The context is saved before the clip is narrowed, so that the restore in the destructor also
  // undoes the narrowing. base_ then holds the narrowed clip, or null when the context reports
  // none; ApplyClip and CombineClip handle both. No coordinates may be mapped until PlayEmf or
  // PlayWmf has called Remap.
  Player(HDC hdc, const RECT& dest, bool enhanced) : dc_(hdc), dest_(dest), enhanced_(enhanced) {
    SaveDC(dc_);
    IntersectClipRect(dc_, dest.left, dest.top, dest.right, dest.bottom);
    GetBrushOrgEx(dc_, &baseBrushOrg_);
    base_ = CreateRectRgn(0, 0, 0, 0);
    if (GetClipRgn(dc_, base_) != 1) {
      DeleteObject(base_);
      base_ = nullptr;
    }
    ApplyModes();
  }
  ~Player() {
    // The order matters. Restoring the context puts the caller's pen, brush and font back, and
    // only then can the ones made here be deleted, since GDI does not delete an object in use.
    // Pattern brushes go later still, with the members that hold them. A single restore is enough
    // because the records' own saves live in saved_ and not in the context.
    AbortPath(dc_);  // a path the records left open
    RestoreDC(dc_, -1);
    for (HGDIOBJ o : {pen_, brush_, font_})
      if (o) DeleteObject(o);
    if (base_) DeleteObject(base_);
  }

  void PlayEmf(const Bytes& d, const EmfHeader& h);
  void PlayWmf(const Bytes& d, const WmfHeader& h);

 private:
  // ---- coordinates
  void Remap() {
    // Builds map_ from the state: world transform, then window to viewport, then for an enhanced
    // metafile deviceMap_, from reference pixels to the target. It must run after a change to the
    // map mode, an origin, an extent or the world transform. The metric modes count y upwards,
    // hence the minus sign in fixed.
    Affine page;
    double sx = 1, sy = 1;
    // Despite their names pxToMmX_ and pxToMmY_ hold hundredths of a millimetre per pixel, so 100
    // divided by them is pixels per millimetre. With 26.46 that is 3.78, and a unit of 0.1 mm
    // becomes 0.378 pixels.
    const double pxPerMmX = enhanced_ ? 100.0 / pxToMmX_ : 1, pxPerMmY = enhanced_ ? 100.0 / pxToMmY_ : 1;
    const auto fixed = [&](double mmPerUnit) {
      sx = pxPerMmX * mmPerUnit;
      sy = -pxPerMmY * mmPerUnit;
    };
    switch (s_.mapMode) {
      case MM_LOMETRIC: fixed(0.1); break;
      case MM_HIMETRIC: fixed(0.01); break;
      case MM_LOENGLISH: fixed(0.254); break;
      case MM_HIENGLISH: fixed(0.0254); break;
      case MM_TWIPS: fixed(25.4 / 1440); break;
      case MM_ISOTROPIC:
      case MM_ANISOTROPIC:
        sx = s_.vex / s_.wex;
        sy = s_.vey / s_.wey;
        // Both axes take the smaller of the two scales so that the picture keeps its proportions,
        // and each keeps its own sign: 2 and -0.5 become 0.5 and -0.5.
        if (s_.mapMode == MM_ISOTROPIC) {
          const double m = std::min(std::abs(sx), std::abs(sy));
          sx = std::copysign(m, sx);
          sy = std::copysign(m, sy);
        }
        break;
      default: break;
    }
    if (!enhanced_) {
      // The window of a Windows metafile is the picture: it fills the
      // destination, whatever viewport the records ask for.
      sx = (dest_.right - dest_.left) / s_.wex;
      sy = (dest_.bottom - dest_.top) / s_.wey;
      page = Affine{sx, 0, 0, sy, dest_.left - s_.wox * sx, dest_.top - s_.woy * sy};
      map_ = s_.world.Then(page);
      return;
    }
    page = Affine{sx, 0, 0, sy, s_.vox - s_.wox * sx, s_.voy - s_.woy * sy};
    map_ = s_.world.Then(page).Then(deviceMap_);
  }
  // From the records' logical units to the target's, rounded and limited by Clamp, so that no
  // record can hand GDI an extreme coordinate.
  POINT P(double x, double y) const {
    return POINT{Clamp(map_.a * x + map_.c * y + map_.e), Clamp(map_.b * x + map_.d * y + map_.f)};
  }
  // Length on the target of a horizontal distance. Taking both components keeps it right when the
  // world transform rotates: after a quarter turn with scale 2, a is 0 and b is 2, and 5 units
  // still give 10. The sign is lost, so callers that need it put it back.
  double LenX(double v) const { return std::hypot(map_.a * v, map_.b * v); }
  double LenY(double v) const { return std::hypot(map_.c * v, map_.d * v); }
  // Sorts the mapped corners, since a mirrored or upward-counting mapping swaps them.
  RECT R(double l, double t, double r, double b) const {
    const POINT p = P(l, t), q = P(r, b);
    return RECT{std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y)};
  }

  // ---- colours and palettes
  static const Palette& DefaultPalette() {
    // Read from GDI once, at the first use, and kept for the life of the program.
    static const Palette kDefault = [] {
      Palette p(20);
      GetPaletteEntries(static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), 0, 20, p.data());
      return p;
    }();
    return kDefault;
  }
  const Palette& SelectedPalette() const { return s_.palette ? *s_.palette : DefaultPalette(); }
  // An index past the end takes entry 0, and a palette without entries gives black, so records may
  // pass on an index unchecked.
  COLORREF Entry(std::size_t index) const {
    const Palette& p = SelectedPalette();
    if (p.empty()) return 0;
    const PALETTEENTRY& e = p[index < p.size() ? index : 0];
    return RGB(e.peRed, e.peGreen, e.peBlue);
  }
  // A colour of the records in RGB: an index picks an entry of the selected
  // palette, a palette-relative colour the nearest entry of a palette the
  // records selected (with the default palette it stands as it is).
  COLORREF Resolve(COLORREF c) const {
    // The top byte says what the rest means: 1 a palette index in the low 16 bits, 2 a colour to
    // be matched with the palette, and otherwise plain RGB. 0x01000003 is thus entry 3 of the
    // selected palette. The match takes the smallest sum of squared differences; the first of
    // equal entries wins, and an exact hit ends the search.
    const std::uint32_t kind = c >> 24;
    if (kind == 1) return Entry(c & 0xFFFF);
    c &= 0xFFFFFF;
    if (kind != 2 || !s_.palette || s_.palette->empty()) return c;
    const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
    std::size_t best = 0;
    int bestDistance = INT32_MAX;
    for (std::size_t i = 0; i < s_.palette->size() && bestDistance; ++i) {
      const PALETTEENTRY& e = (*s_.palette)[i];
      const int dr = e.peRed - r, dg = e.peGreen - g, db = e.peBlue - b;
      const int distance = dr * dr + dg * dg + db * db;
      if (distance < bestDistance) {
        bestDistance = distance;
        best = i;
      }
    }
    return Entry(best);
  }
  void ApplyColours() {
    SetTextColor(dc_, Resolve(s_.textColor));
    SetBkColor(dc_, Resolve(s_.bkColor));
  }
  // After the selected palette or its entries changed: colours drawn from
  // now on read the new entries.
  void PaletteChanged() {
    // Every change to the selected palette has to come through here. The text and background
    // colours are set again at once, dirty_ makes Realize rebuild the pen and brush, and the new
    // version number tells PatternBrush that brushes made from palette indices are out of date.
    ApplyColours();
    dirty_ = true;
    ++paletteVersion_;
  }
  // A palette of the records' entries, within the bounds of all palettes.
  std::shared_ptr<Palette> MakePalette(const Bytes& r, std::size_t at, std::size_t count) {
    // The count in the record is cut to the entries its bytes can hold; asking Has first keeps r.n
    // - at from wrapping when the record ends before the table. A null result means the budget for
    // all palettes is spent. That budget counts entries handed out: deleting or shrinking a
    // palette gives nothing back.
    count = std::min({count, kMaxPaletteEntries, r.Has(at, 0) ? (r.n - at) / 4 : 0});
    if (paletteEntries_ + count > kMaxAllPaletteEntries) return nullptr;
    paletteEntries_ += count;
    auto p = std::make_shared<Palette>(count);
    ReadEntries(r, at, *p, 0, count);
    return p;
  }
  static void ReadEntries(const Bytes& r, std::size_t at, Palette& p, std::size_t start, std::size_t count) {
    // Entries beyond the palette's end or the record's end are left out, so start and count may
    // come unchecked from a record.
    for (std::size_t i = 0; i < count && start + i < p.size() && r.Has(at + i * 4, 4); ++i)
      p[start + i] = PALETTEENTRY{r.p[at + i * 4], r.p[at + i * 4 + 1], r.p[at + i * 4 + 2], r.p[at + i * 4 + 3]};
  }
  void ResizePalette(Palette& p, std::size_t count) {
    // New entries are black. A growth that would pass the overall budget leaves the palette as it
    // was. Only the selected palette needs the colours read again, which is told by comparing
    // addresses.
    count = std::min(count, kMaxPaletteEntries);
    if (count > p.size()) {
      if (paletteEntries_ + (count - p.size()) > kMaxAllPaletteEntries) return;
      paletteEntries_ += count - p.size();
    }
    p.resize(count, PALETTEENTRY{0, 0, 0, 0});
    if (s_.palette.get() == &p) PaletteChanged();
  }
  // Entries of the selected palette made to change in place take the new colours.
  void AnimatePalette(const Bytes& r, std::size_t at, std::size_t start, std::size_t count) {
    // With the default palette there is nothing to change, as it is shared by all players. Entries
    // not marked PC_RESERVED keep their colours even when the record gives new ones.
    if (!s_.palette) return;
    Palette& p = *s_.palette;
    for (std::size_t i = 0; i < count && start + i < p.size() && r.Has(at + i * 4, 4); ++i)
      if (p[start + i].peFlags & PC_RESERVED)
        p[start + i] = PALETTEENTRY{r.p[at + i * 4], r.p[at + i * 4 + 1], r.p[at + i * 4 + 2], r.p[at + i * 4 + 3]};
    PaletteChanged();
  }
  void SelectPalette(const ObjectDesc* o) {
    // Null stands for the default palette; an object of another kind is ignored and the present
    // palette stays.
    if (o && o->kind != ObjectDesc::Palette) return;
    s_.palette = o ? o->palette : nullptr;
    PaletteChanged();
  }
  // A brush's pattern is laid in pixels of the target from its brush origin,
  // which the records may set in pixels of the device.
  void ApplyBrushOrg() {
    // Until a record sets an origin, patterns stay aligned to the one the context had when the
    // player was made.
    const POINT p = s_.ownBrushOrg ? s_.brushOrg : baseBrushOrg_;
    SetBrushOrgEx(dc_, p.x, p.y, nullptr);
  }

  // ---- state
  void ApplyModes() {
    // Puts the state's modes into the context. Because saves are kept in saved_ rather than in the
    // context, Restore has to push them all again.
    ApplyColours();
    ApplyBrushOrg();
    SetBkMode(dc_, s_.bkMode);
    SetROP2(dc_, s_.rop2);
    SetPolyFillMode(dc_, s_.polyFill);
    SetTextAlign(dc_, s_.textAlign);
    SetStretchBltMode(dc_, s_.stretch);
  }
  void ApplyClip() {
    // The records' clip is always cut with base_, so even a record that replaces the clip cannot
    // open up anything outside the destination. GDI copies the region it is given, which is why
    // the temporary one can be deleted straight away.
    if (!s_.clip) {
      SelectClipRgn(dc_, base_);
      return;
    }
    HRGN r = CreateRectRgn(0, 0, 0, 0);
    if (base_)
      CombineRgn(r, s_.clip->h, base_, RGN_AND);
    else
      CombineRgn(r, s_.clip->h, nullptr, RGN_COPY);
    SelectClipRgn(dc_, r);
    DeleteObject(r);
  }
  // The region of a rectangle in logical units of the target, in its device units.
  HRGN DeviceRect(RECT r) {
    // Regions are in device units while P and R give logical units of the target context; these
    // differ when the caller's context has a mapping of its own.
    POINT pts[2] = {{r.left, r.top}, {r.right, r.bottom}};
    LPtoDP(dc_, pts, 2);
    return CreateRectRgn(std::min(pts[0].x, pts[1].x), std::min(pts[0].y, pts[1].y),
                         std::max(pts[0].x, pts[1].x), std::max(pts[0].y, pts[1].y));
  }
  void CombineClip(HRGN with, int mode) {
    // Starts from the clip in force: the records' own, else the base, else the box GDI reports,
    // which is in logical units and needs DeviceRect. The result becomes a new Region, because
    // saved states may still share the old one. The region passed in remains the caller's to
    // delete.
    HRGN now = CreateRectRgn(0, 0, 0, 0);
    if (s_.clip)
      CombineRgn(now, s_.clip->h, nullptr, RGN_COPY);
    else if (base_)
      CombineRgn(now, base_, nullptr, RGN_COPY);
    else {
      RECT box{};
      GetClipBox(dc_, &box);
      DeleteObject(now);
      now = DeviceRect(box);
    }
    if (mode == RGN_COPY)
      CombineRgn(now, with, nullptr, RGN_COPY);
    else
      CombineRgn(now, now, with, mode);
    s_.clip = std::make_shared<Region>(now);
    ApplyClip();
  }
  void Save() {
    // Beyond 1024 levels a save is dropped, which bounds the memory a file can claim by repeating
    // the record.
    if (saved_.size() < kMaxSavedStates) saved_.push_back(s_);
  }
  void Restore(int which) {
    // A negative number counts back from the newest save, a positive one from the oldest, starting
    // at 1. With three saves, -1 gives level 2 and 1 gives level 0. The level restored and those
    // above it are removed. Zero and numbers out of range do nothing. The negation is done in 64
    // bits because the lowest int has no positive counterpart.
    std::size_t level;
    if (which < 0) {
      if (static_cast<std::size_t>(-static_cast<std::int64_t>(which)) > saved_.size()) return;
      level = saved_.size() - static_cast<std::size_t>(-static_cast<std::int64_t>(which));
    } else {
      if (which == 0 || static_cast<std::size_t>(which) > saved_.size()) return;
      level = static_cast<std::size_t>(which) - 1;
    }
    s_ = saved_[level];
    saved_.resize(level);
    // The restored state may differ in scale, objects, modes and clip, so everything derived from
    // it is rebuilt, the mapping as well as what the context holds.
    dirty_ = true;
    Remap();
    ApplyModes();
    ApplyClip();
  }
  void Select(const ObjectDesc& o) {
    // Finds the slot the object belongs in and copies the description there; the context is not
    // touched until Realize. Stock objects are told apart by the ranges of their numbers, with the
    // default palette taken out because its number lies among the fonts. Palettes and empty
    // descriptions have no slot and change nothing.
    ObjectDesc* slot = nullptr;
    if (o.kind == ObjectDesc::Stock) {
      if (o.stock >= WHITE_BRUSH && o.stock <= NULL_BRUSH) slot = &s_.brush;
      else if (o.stock >= WHITE_PEN && o.stock <= NULL_PEN) slot = &s_.pen;
      else if (o.stock >= OEM_FIXED_FONT && o.stock <= DEFAULT_GUI_FONT && o.stock != DEFAULT_PALETTE) slot = &s_.font;
      else if (o.stock == DC_BRUSH) slot = &s_.brush;
      else if (o.stock == DC_PEN) slot = &s_.pen;
    } else if (o.kind == ObjectDesc::Pen) slot = &s_.pen;
    else if (o.kind == ObjectDesc::Brush) slot = &s_.brush;
    else if (o.kind == ObjectDesc::Font) slot = &s_.font;
    if (!slot) return;
    *slot = o;
    dirty_ = true;
  }
  // Puts the selected pen, brush and font into the context at the present scale.
  void Realize() {
    // To be called before drawing with pen, brush or font. A run of selections and scale changes
    // between two drawings thus costs one rebuild.
    if (!dirty_) return;
    dirty_ = false;
    // Selects the new object before deleting the old one, since the old one is in use until then.
    // When GDI could not make the new object the previous one stays selected. Only objects made
    // here are remembered for deletion, not stock objects or pattern brushes.
    const auto put = [&](HGDIOBJ& owned, HGDIOBJ made, bool own) {
      if (!made) return;
      SelectObject(dc_, made);
      if (owned) DeleteObject(owned);
      owned = own ? made : nullptr;
    };
    const ObjectDesc& p = s_.pen;
    if (p.kind == ObjectDesc::Stock) {
      put(pen_, GetStockObject(p.stock), false);
    } else {
      // No pen is wider than twice the picture.
      const int widest = 2 * std::max(dest_.right - dest_.left, dest_.bottom - dest_.top) + 16;
      // A pen with a width never shrinks away: 10 units at a scale of 0.04 come to 0.4, round to 0
      // and are raised to 1. Width 0 stays 0 and gives the thinnest line. A pen keeps one width
      // for all directions, taken from the horizontal scale.
      const int width = p.width <= 0 ? 0 : std::clamp(Clamp(LenX(p.width)), 1, widest);
      const UINT style = p.style & PS_STYLE_MASK;
      const UINT plain = style <= PS_INSIDEFRAME ? style : PS_SOLID;
      HPEN made;
      // End caps and joins need the extended call, and show only on lines wider than a pixel;
      // everything else becomes a plain pen.
      if (p.geometric && width > 1 && plain != PS_NULL) {
        LOGBRUSH lb;
        lb.lbStyle = BS_SOLID;
        lb.lbColor = Resolve(p.color);
        made = ExtCreatePen(PS_GEOMETRIC | plain | (p.style & (PS_ENDCAP_MASK | PS_JOIN_MASK)),
                            static_cast<DWORD>(width), &lb, 0, nullptr);
      } else {
        made = CreatePen(static_cast<int>(plain), width, Resolve(p.color));
      }
      put(pen_, made, true);
    }
    const ObjectDesc& b = s_.brush;
    if (b.kind == ObjectDesc::Stock)
      put(brush_, GetStockObject(b.stock), false);
    else if (b.style == BS_NULL)
      put(brush_, GetStockObject(NULL_BRUSH), false);
    else if (b.pattern) {
      HBRUSH made = PatternBrush(*b.pattern);  // kept by the pattern
      put(brush_, made ? made : GetStockObject(NULL_BRUSH), false);
    } else if (b.style == BS_HATCHED)
      put(brush_, CreateHatchBrush(std::clamp(b.hatch, 0, 5), Resolve(b.color)), true);
    else
      put(brush_, CreateSolidBrush(Resolve(b.color)), true);
    const ObjectDesc& f = s_.font;
    if (f.kind == ObjectDesc::Stock) {
      put(font_, GetStockObject(f.stock), false);
    } else {
      LOGFONTW lf = f.font;
      // No letter is larger than four times the picture.
      const int largest = 4 * std::max(dest_.right - dest_.left, dest_.bottom - dest_.top) + 16;
      // A size that is not zero stays at least 1, because 0 tells the font mapper to choose a
      // default size. Zero itself is passed on with that meaning.
      const auto scaled = [largest](double v) {
        const int s = Clamp(v);
        return s == 0 && v != 0 ? 1 : std::min({s, largest, 10000});
      };
      // The sign is taken off for scaling and put back after, as it carries meaning: a negative
      // height measures the characters, a positive one the whole cell.
      lf.lfHeight = (f.font.lfHeight < 0 ? -1 : 1) * scaled(LenY(std::abs(static_cast<double>(f.font.lfHeight))));
      lf.lfWidth = scaled(LenX(std::abs(static_cast<double>(f.font.lfWidth))));
      lf.lfFaceName[LF_FACESIZE - 1] = 0;
      put(font_, CreateFontIndirectW(&lf), true);
    }
  }

  // ---- drawing helpers
  std::vector<POINT> Points32(const Bytes& r, std::size_t at, std::uint32_t count) const {
    std::vector<POINT> pts;
    // The whole array must be in the record before memory is reserved, so a false count costs
    // nothing. The empty result then looks like a count of 0, which callers that must tell them
    // apart check against the count.
    if (!r.Has(at, std::size_t{count} * 8)) return pts;
    pts.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) pts.push_back(P(r.I32(at + i * 8), r.I32(at + i * 8 + 4)));
    return pts;
  }
  std::vector<POINT> Points16(const Bytes& r, std::size_t at, std::uint32_t count) const {
    std::vector<POINT> pts;
    if (!r.Has(at, std::size_t{count} * 4)) return pts;
    pts.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) pts.push_back(P(r.I16(at + i * 4), r.I16(at + i * 4 + 2)));
    return pts;
  }
  // Bezier segments (start, then three points each) as lines.
  static std::vector<POINT> Flatten(POINT start, const std::vector<POINT>& pts) {
    // Each group of three points becomes 16 line ends at t = 1/16 up to 1, the last being the
    // curve's end point, from which the next group starts. The start itself is not in the result,
    // so callers put it in front or draw on from the current position. Points left over after the
    // last full group are ignored.
    std::vector<POINT> out;
    POINT p0 = start;
    for (std::size_t i = 0; i + 2 < pts.size(); i += 3) {
      const POINT p1 = pts[i], p2 = pts[i + 1], p3 = pts[i + 2];
      constexpr int kSteps = 16;
      for (int k = 1; k <= kSteps; ++k) {
        const double t = static_cast<double>(k) / kSteps, u = 1 - t;
        const double x = u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x;
        const double y = u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y;
        out.push_back(POINT{Clamp(x), Clamp(y)});
      }
      p0 = p3;
    }
    return out;
  }
  void Poly(int kind, const std::vector<POINT>& pts) {
    // Kinds: 0 polygon, 1 polyline, 2 polyline from the current position, 3 Bezier curves, 4
    // Bezier curves from the current position. Kinds 2 and 4 use PolylineTo, which moves the
    // current position to the end of the line as later records expect.
    if (pts.empty()) return;
    Realize();
    const int n = static_cast<int>(pts.size());
    switch (kind) {
      case 0: Polygon(dc_, pts.data(), n); break;
      case 1: Polyline(dc_, pts.data(), n); break;
      case 2: PolylineTo(dc_, pts.data(), static_cast<DWORD>(n)); break;
      case 3: {  // beziers from the first point
        std::vector<POINT> line{pts[0]};
        const std::vector<POINT> rest = Flatten(pts[0], std::vector<POINT>(pts.begin() + 1, pts.end()));
        line.insert(line.end(), rest.begin(), rest.end());
        Polyline(dc_, line.data(), static_cast<int>(line.size()));
        break;
      }
      case 4: {
        POINT cur{};
        GetCurrentPositionEx(dc_, &cur);
        const std::vector<POINT> line = Flatten(cur, pts);
        if (!line.empty()) PolylineTo(dc_, line.data(), static_cast<DWORD>(line.size()));
        break;
      }
      default: break;
    }
  }
  // Poly-polygons and poly-polylines: `counts` figures of `pts`.
  void PolyPoly(bool filled, const std::vector<std::uint32_t>& counts, const std::vector<POINT>& pts) {
    // Added in 64 bits so that large counts cannot wrap to a matching sum. The sum has to equal
    // the number of points, because GDI trusts the counts and would read past the array.
    std::uint64_t total = 0;
    for (std::uint32_t c : counts) total += c;
    if (counts.empty() || total != pts.size()) return;
    Realize();
    if (filled) {
      std::vector<int> ints(counts.begin(), counts.end());
      PolyPolygon(dc_, pts.data(), ints.data(), static_cast<int>(ints.size()));
    } else {
      std::vector<DWORD> dw(counts.begin(), counts.end());
      PolyPolyline(dc_, pts.data(), dw.data(), static_cast<DWORD>(dw.size()));
    }
  }
  void Text(double x, double y, UINT options, const RECT* rc, const std::u16string& text, const std::vector<double>& dx) {
    if (options & ETO_GLYPH_INDEX) return;  // glyph numbers of a font we may not have
    Realize();
    const POINT at = P(x, y);
    RECT box{};
    if (rc) box = R(rc->left, rc->top, rc->right, rc->bottom);
    std::vector<int> adv;
    if (dx.size() == text.size() && !text.empty()) {
      // Each character where the writer put it, rounded along the line.
      adv.reserve(dx.size());
      // Rounds the running position and not each step, so errors do not add up. Steps of 5, 5 and
      // 5 at a scale of 0.5 reach 2.5, 5 and 7.5, rounded 3, 5 and 8; the advances are 3, 2 and 3.
      // Rounding each step alone would give 9 in total. Spacing is used only when there is one
      // value for each character, otherwise the font decides.
      double pos = 0;
      int last = 0;
      for (double v : dx) {
        pos += v;
        const int now = Clamp(LenX(1) * pos);
        adv.push_back(now - last);
        last = now;
      }
    }
    ExtTextOutW(dc_, at.x, at.y, options & (ETO_OPAQUE | ETO_CLIPPED), rc ? &box : nullptr,
                reinterpret_cast<LPCWSTR>(text.data()), static_cast<UINT>(text.size()), adv.empty() ? nullptr : adv.data());
  }
  bool ReadDib(const Bytes& bmi, const Bytes& bits, UINT usage, std::uint64_t maxPixels, Dib& out) const;
  void Bitmap(const RECT& destLogical, int xSrc, int ySrc, int cxSrc, int cySrc, const Bytes& bmi, const Bytes& bits,
              UINT usage, DWORD rop);
  HBRUSH PatternBrush(PatternBits& pattern);
  std::shared_ptr<PatternBits> MakePattern(const Bytes& bmi, const Bytes& bits, UINT usage, bool mono) const;
  void PatternBlit(const RECT& d, DWORD rop) {
    // The corners may come in any order, as Blit passes them unsorted, so the rectangle is sorted
    // before its width and height are taken.
    Realize();
    const RECT n{std::min(d.left, d.right), std::min(d.top, d.bottom), std::max(d.left, d.right),
                 std::max(d.top, d.bottom)};
    PatBlt(dc_, n.left, n.top, n.right - n.left, n.bottom - n.top, rop);
  }
  void Blit(const Bytes& r, bool stretch);
  void SelectClipRects(const Bytes& r, std::uint32_t mode);
  void CreateEmfObject(std::uint32_t index, ObjectDesc o) {
    // Index 0 stands for the metafile itself and is not an object. Creating at an index already in
    // use replaces the object; states that selected the old one keep their copy.
    if (index == 0 || index >= kMaxObjects) return;
    emfObjects_[index] = o;
  }
  void WmfCreate(ObjectDesc o) {
    // Later records name an object by its place in this table, and a new object takes the first
    // free place: with 0, 1 and 2 filled and 1 deleted, the next one becomes 1. Creation records
    // that cannot be honoured therefore still have to fill a place, or the numbers after them
    // would shift.
    for (auto& slot : wmfObjects_)
      if (!slot) {
        slot = std::make_unique<ObjectDesc>(o);
        return;
      }
    if (wmfObjects_.size() < kMaxObjects) wmfObjects_.push_back(std::make_unique<ObjectDesc>(o));
  }
  bool EmfRecord(const Bytes& r, std::uint32_t type);
  bool WmfRecord(const Bytes& r, std::uint16_t fn);

  HDC dc_;
  RECT dest_;
  bool enhanced_;
  HRGN base_ = nullptr;  // the clip at the start, with the destination
  POINT baseBrushOrg_{};
  HGDIOBJ pen_ = nullptr, brush_ = nullptr, font_ = nullptr;  // made here and selected
  // Set when the context's pen, brush or font may no longer match s_ at the present scale; cleared
  // by Realize.
  bool dirty_ = true;
  PlayState s_;
  std::vector<PlayState> saved_;
  // deviceMap_ takes reference pixels to the target and is set once by PlayEmf; map_ is the full
  // mapping from logical units and changes with the state.
  Affine map_, deviceMap_;
  double pxToMmX_ = 1, pxToMmY_ = 1;
  std::size_t paletteEntries_ = 0;  // in all palettes made
  std::uint64_t paletteVersion_ = 0;  // counts the changes of the selected palette
  std::unordered_map<std::uint32_t, ObjectDesc> emfObjects_;
  // A null entry is a place freed by a delete record, open for the next object.
  std::vector<std::unique_ptr<ObjectDesc>> wmfObjects_;
};

// ---- bitmaps ----------------------------------------------------------------------------

// Reads a bitmap the record holds whole; palette indices of its colours read
// through the selected palette.
bool Player::ReadDib(const Bytes& bmi, const Bytes& bits, UINT usage, std::uint64_t maxPixels, Dib& out) const {
  // Checks sizes and format before anything is allocated, then copies the bitmap into out with a
  // plain 40-byte header. Headers larger than 40 bytes, palette indices and short colour tables
  // all come out in one form. Only uncompressed bitmaps and bit fields with 16 or 32 bits pass.
  const std::uint32_t headerSize = bmi.U32(0);
  if (headerSize < 40 || !bmi.Has(0, headerSize)) return false;
  if (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS) return false;
  const std::int32_t w = bmi.I32(4), h = bmi.I32(8);
  const std::uint16_t bpp = bmi.U16(14);
  const std::uint32_t compression = bmi.U32(16), used = bmi.U32(32);
  // A negative height is allowed and means rows from the top; the lowest int is refused because
  // its height could not be negated.
  if (w <= 0 || h == 0 || h == INT32_MIN) return false;
  const std::uint64_t height = static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(h)));
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  const bool masks = compression == BI_BITFIELDS;
  if (compression != BI_RGB && !(masks && (bpp == 16 || bpp == 32))) return false;
  const std::uint64_t colours = bpp <= 8 ? (used ? std::min<std::uint64_t>(used, 1u << bpp) : (1u << bpp)) : 0;
  // The masks follow a plain header and are fields of a larger one.
  if (masks && !bmi.Has(40, 12)) return false;
  const std::size_t tableAt = headerSize;
  const std::uint64_t entryBytes = usage == DIB_PAL_COLORS ? 2 : 4;
  if (!bmi.Has(tableAt, colours * entryBytes)) return false;
  // Rows are padded to 32 bits: 5 pixels of 24 bits are 120 bits and take 16 bytes. With width and
  // height below 2^31 and at most 4 bytes a pixel, stride times height stays below 2^64, so the
  // comparison with the bytes present cannot be fooled by wrapping.
  const std::uint64_t stride = ((static_cast<std::uint64_t>(w) * bpp + 31) / 32) * 4;
  if (stride * height > bits.n || static_cast<std::uint64_t>(w) * height > maxPixels) return false;
  out.info.assign((40 + 12 + colours * 4 + 3) / 4, 0);
  auto* info = reinterpret_cast<std::uint8_t*>(out.info.data());
  std::memcpy(info, bmi.p, 40);
  auto* header = reinterpret_cast<BITMAPINFOHEADER*>(out.info.data());
  // Only the first 40 bytes of the header were copied, so the size has to say so. The colour count
  // is written out because 0 would mean a full table, which may be more than is held here.
  header->biSize = 40;
  header->biClrUsed = static_cast<DWORD>(colours);
  if (masks) std::memcpy(info + 40, bmi.p + 40, 12);
  for (std::uint64_t i = 0; i < colours; ++i) {
    // Indices are turned into colours through the palette selected now. A later change of palette
    // does not reach this copy, which is why PatternBrush reads its bitmap again.
    if (usage == DIB_PAL_COLORS) {
      const COLORREF c = Entry(bmi.U16(tableAt + i * 2));
      const std::uint8_t quad[4] = {GetBValue(c), GetGValue(c), GetRValue(c), 0};
      std::memcpy(info + 40 + i * 4, quad, 4);
    } else {
      std::memcpy(info + 40 + i * 4, bmi.p + tableAt + i * 4, 4);
    }
  }
  out.pixels.assign((stride * height + 3) / 4, 0);
  std::memcpy(out.pixels.data(), bits.p, stride * height);
  out.width = w;
  out.height = h;
  out.bpp = bpp;
  out.stride = static_cast<std::size_t>(stride);
  return true;
}

void Player::Bitmap(const RECT& d, int xSrc, int ySrc, int cxSrc, int cySrc, const Bytes& bmi, const Bytes& bits,
                    UINT usage, DWORD rop) {
  // The source rectangle must lie wholly inside the bitmap, compared in 64 bits so that offset
  // plus size cannot overflow; otherwise nothing is drawn. The destination keeps its direction: a
  // right edge left of the left one gives a negative width, and so a mirrored picture.
  const std::int64_t w = bmi.I32(4), height = std::abs(static_cast<std::int64_t>(bmi.I32(8)));
  if (cxSrc <= 0 || cySrc <= 0 || xSrc < 0 || ySrc < 0 || xSrc > w - cxSrc || ySrc > height - cySrc) return;
  if (d.right == d.left || d.bottom == d.top) return;
  Dib dib;
  if (!ReadDib(bmi, bits, usage, kMaxBitmapPixels, dib)) return;
  Realize();
  StretchDIBits(dc_, d.left, d.top, d.right - d.left, d.bottom - d.top, xSrc, ySrc, cxSrc, cySrc, dib.pixels.data(),
                dib.Info(), DIB_RGB_COLORS, rop);
}

// A pattern brush's bitmap kept for the brush, or null when the record does
// not hold a bitmap that can be drawn.
std::shared_ptr<PatternBits> Player::MakePattern(const Bytes& bmi, const Bytes& bits, UINT usage,
                                                       bool mono) const {
  // ReadDib serves here only as a test and for the size of the bits. What is kept is the header
  // and colours as the record had them, so that palette indices can be read again through whatever
  // palette is selected later.
  Dib check;
  if (mono && usage != DIB_PAL_COLORS) usage = DIB_RGB_COLORS;  // its colours are not read
  if (!ReadDib(bmi, bits, usage, kMaxPatternPixels, check)) return nullptr;
  auto p = std::make_shared<PatternBits>();
  p->info.assign(bmi.p, bmi.p + bmi.n);
  const std::size_t used = check.stride * static_cast<std::size_t>(std::abs(check.height));
  p->bits.assign(bits.p, bits.p + used);
  p->usage = usage;
  p->mono = mono && check.bpp == 1;
  return p;
}

// The brush of a pattern; its colours, palette indices among them, as they
// are now. A monochrome pattern is a bitmap of one plane: its 0 bits show
// the text colour, its 1 bits the background colour.
HBRUSH Player::PatternBrush(PatternBits& pattern) {
  // A brush with RGB colours is good for ever once made; one with palette indices only as long as
  // the version of the palette has not moved on.
  if (pattern.brush && (pattern.usage != DIB_PAL_COLORS || pattern.paletteVersion == paletteVersion_))
    return pattern.brush;
  if (pattern.brush) {
    SelectObject(dc_, GetStockObject(NULL_BRUSH));  // it may be the one selected
    DeleteObject(pattern.brush);
    pattern.brush = nullptr;
  }
  Dib dib;
  const Bytes info{{pattern.info.data(), pattern.info.size()}}, bits{{pattern.bits.data(), pattern.bits.size()}};
  if (!ReadDib(info, bits, pattern.usage, kMaxPatternPixels, dib)) return nullptr;
  const int w = dib.width, h = std::abs(dib.height);
  HBITMAP bm;
  if (pattern.mono) {
    // CreateBitmap takes rows from the top, padded to 16 bits, while the copy from ReadDib has
    // rows padded to 32 bits and mostly from the bottom. A pattern 8 pixels wide thus goes from 4
    // bytes a row to 2, and with 8 rows in a bottom-up bitmap row 0 is taken from row 7.
    const std::size_t rowBytes = static_cast<std::size_t>((w + 15) / 16) * 2;
    std::vector<std::uint8_t> rows(rowBytes * static_cast<std::size_t>(h));
    const auto* src = reinterpret_cast<const std::uint8_t*>(dib.pixels.data());
    for (int y = 0; y < h; ++y) {
      const int from = dib.height > 0 ? h - 1 - y : y;
      std::memcpy(rows.data() + rowBytes * static_cast<std::size_t>(y), src + dib.stride * static_cast<std::size_t>(from),
                  rowBytes);
    }
    bm = CreateBitmap(w, h, 1, 1, rows.data());
  } else {
    bm = CreateBitmap(w, h, 1, 32, nullptr);
    if (bm) SetDIBits(dc_, bm, 0, static_cast<UINT>(h), dib.pixels.data(), dib.Info(), DIB_RGB_COLORS);
  }
  if (!bm) return nullptr;
  pattern.brush = CreatePatternBrush(bm);
  pattern.paletteVersion = paletteVersion_;
  // The brush holds its own copy of the pattern, so the bitmap is not needed any longer.
  DeleteObject(bm);
  return pattern.brush;
}

void Player::Blit(const Bytes& r, bool stretch) {
  const std::int32_t x = r.I32(24), y = r.I32(28), cx = r.I32(32), cy = r.I32(36);
  const DWORD rop = r.U32(40);
  const std::int32_t xSrc = r.I32(44), ySrc = r.I32(48);
  const std::uint32_t usage = r.U32(80), offBmi = r.U32(84), cbBmi = r.U32(88), offBits = r.U32(92),
                      cbBits = r.U32(96);
  // The far corner is added up in double, as x + cx could overflow an int; Clamp limits the result
  // afterwards.
  const POINT p = P(x, y), q = P(static_cast<double>(x) + cx, static_cast<double>(y) + cy);
  const RECT d{p.x, p.y, q.x, q.y};
  if (cbBmi == 0) {  // a pattern blit with the brush
    PatternBlit(d, rop);
    return;
  }
  // The plain form has no source size of its own: the width and height of the destination, in
  // logical units, also count as source pixels.
  const std::int32_t cxSrc = stretch ? r.I32(100) : cx, cySrc = stretch ? r.I32(104) : cy;
  Bitmap(d, xSrc, ySrc, cxSrc, cySrc, r.Sub(offBmi, cbBmi), r.Sub(offBits, cbBits), usage, rop);
}

void Player::SelectClipRects(const Bytes& r, std::uint32_t mode) {
  const std::uint32_t cb = r.U32(8);
  if (mode < RGN_AND || mode > RGN_COPY) return;
  // A replace record without region data takes the records' clip away, leaving the base clip. With
  // any other mode there is nothing to combine, and the record is ignored.
  if (cb == 0 || !r.Has(16, 32)) {
    if (mode == RGN_COPY) {
      s_.clip.reset();
      ApplyClip();
    }
    return;
  }
  // The rectangles are in pixels of the reference device.
  const Bytes data = r.Sub(16, std::min<std::size_t>(cb, r.n - 16));
  // The rectangles follow a 32-byte head. The count is not trusted: the loop also ends where the
  // data does.
  const std::uint32_t count = data.U32(8);
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  for (std::uint32_t i = 0; i < count && data.Has(32 + std::size_t{i} * 16, 16); ++i) {
    const std::size_t at = 32 + std::size_t{i} * 16;
    const double l = data.I32(at), t = data.I32(at + 4), rr = data.I32(at + 8), b = data.I32(at + 12);
    // Uses deviceMap_ and not map_, since window, viewport and world transform have no effect on a
    // region that is already in pixels.
    const auto dev = [&](double px, double py) {
      return POINT{Clamp(deviceMap_.a * px + deviceMap_.c * py + deviceMap_.e),
                   Clamp(deviceMap_.b * px + deviceMap_.d * py + deviceMap_.f)};
    };
    const POINT a = dev(l, t), c = dev(rr, b);
    HRGN one = DeviceRect(RECT{std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)});
    CombineRgn(region, region, one, RGN_OR);
    DeleteObject(one);
  }
  CombineClip(region, static_cast<int>(mode));
  DeleteObject(region);
}

// ---- enhanced metafiles ------------------------------------------------------------------

void Player::PlayEmf(const Bytes& d, const EmfHeader& h) {
  // Sets up the mapping before the first record, as Remap needs both the pixel size and
  // deviceMap_. With a frame 25400 wide shown 960 pixels wide, fx is 0.0378, and a reference pixel
  // of 26.46 hundredths becomes 1 pixel of the target.
  pxToMmX_ = h.pxToHundredthsMmX;
  pxToMmY_ = h.pxToHundredthsMmY;
  // Reference pixels to 0.01 mm, then the frame onto the destination.
  const double fx = static_cast<double>(dest_.right - dest_.left) / (h.frame.right - h.frame.left);
  const double fy = static_cast<double>(dest_.bottom - dest_.top) / (h.frame.bottom - h.frame.top);
  deviceMap_ = Affine{pxToMmX_ * fx, 0, 0, pxToMmY_ * fy, dest_.left - h.frame.left * fx, dest_.top - h.frame.top * fy};
  Remap();
  // The records of the extended language ride in comments; while they play,
  // the plain records beside them are passed over.
  const double toTarget[6] = {deviceMap_.a, deviceMap_.b, deviceMap_.c, deviceMap_.d, deviceMap_.e, deviceMap_.f};
  // Made after deviceMap_ is complete, since it receives the mapping here and is not told of later
  // changes.
  detail::EmfPlusPlayer plus(dc_, toTarget, d.n);
  constexpr std::uint32_t kComment = 70;
  for (std::size_t off = h.size; d.Has(off, 8);) {
    const std::uint32_t type = d.U32(off), size = d.U32(off + 4);
    // The size includes the 8 bytes of type and size. A smaller one would keep the loop from
    // moving on and one past the end cannot be read, so either ends the picture with what has been
    // drawn.
    if (size < 8 || size > d.n - off) break;
    const Bytes r = d.Sub(off, size);
    off += size;
    if (type == kComment && size >= 16 && r.U32(12) == detail::kEmfPlusSignature) {
      // The comment's length counts from the signature at byte 12, so it can be at most size - 12,
      // and the records begin 4 bytes later. In a record of 40 bytes with length 28, 24 bytes from
      // byte 16 go to the EMF+ player.
      const std::uint32_t length = std::min<std::uint32_t>(r.U32(8), size - 12);
      if (length >= 4) plus.Play(r.p + 16, length - 4);
      continue;
    }
    // The end record is let through in any case, so that EmfRecord can stop the loop.
    if (type != 14 && !plus.DrawsPlainRecords()) continue;
    if (!EmfRecord(r, type)) break;
  }
}

bool Player::EmfRecord(const Bytes& r, std::uint32_t type) {
  // Parameters start at byte 8, after type and size. Only the end record returns false; a record
  // that is unknown, cut short or out of range is passed over, and playing goes on with the next.
  switch (type) {
    case 14: return false;  // end of file
    case 2: case 3: case 4: case 5: case 6: {  // poly bezier, polygon, polyline, bezier to, polyline to
      const std::uint32_t n = r.U32(24);
      const std::vector<POINT> pts = Points32(r, 28, n);
      // Turns the record type into a kind for Poly: type 5, Bezier curves from the current
      // position, is the fourth entry and gives 4.
      static constexpr int kinds[] = {3, 0, 1, 4, 2};
      Poly(kinds[type - 2], pts);
      break;
    }
    case 85: case 86: case 87: case 88: case 89: {  // the same with 16-bit points
      const std::uint32_t n = r.U32(24);
      const std::vector<POINT> pts = Points16(r, 28, n);
      static constexpr int kinds[] = {3, 0, 1, 4, 2};
      Poly(kinds[type - 85], pts);
      break;
    }
    case 7: case 8: case 90: case 91: {  // poly-polylines and poly-polygons
      const std::uint32_t polys = r.U32(24), total = r.U32(28);
      // Checked before the vector is made, so a false number of figures cannot ask for memory the
      // record does not back up.
      if (!r.Has(32, std::size_t{polys} * 4)) break;
      std::vector<std::uint32_t> counts(polys);
      for (std::uint32_t i = 0; i < polys; ++i) counts[i] = r.U32(32 + std::size_t{i} * 4);
      const std::size_t at = 32 + std::size_t{polys} * 4;
      const bool wide = type == 7 || type == 8;
      const std::vector<POINT> pts = wide ? Points32(r, at, total) : Points16(r, at, total);
      if (pts.size() != total) break;
      PolyPoly(type == 8 || type == 91, counts, pts);
      break;
    }
    case 9: case 11: {  // window / viewport extent
      const double cx = r.I32(8), cy = r.I32(12);
      // Remap divides by the window extent, so zeros are ignored. Only the isotropic and
      // anisotropic modes have extents that can be set.
      if (cx == 0 || cy == 0) break;
      if (s_.mapMode != MM_ISOTROPIC && s_.mapMode != MM_ANISOTROPIC) break;
      (type == 9 ? s_.wex : s_.vex) = cx;
      (type == 9 ? s_.wey : s_.vey) = cy;
      Remap();
      // Pen widths and font sizes follow the scale and must be made anew. The two origin records
      // below leave the scale alone, so they only call Remap.
      dirty_ = true;
      break;
    }
    case 10: s_.wox = r.I32(8); s_.woy = r.I32(12); Remap(); break;
    case 12: s_.vox = r.I32(8); s_.voy = r.I32(12); Remap(); break;
    case 31: case 32: {  // scale viewport / window extent
      const double xn = r.I32(8), xd = r.I32(12), yn = r.I32(16), yd = r.I32(20);
      if (xn == 0 || xd == 0 || yn == 0 || yd == 0 || s_.mapMode < MM_ISOTROPIC) break;
      (type == 31 ? s_.vex : s_.wex) *= xn / xd;
      (type == 31 ? s_.vey : s_.wey) *= yn / yd;
      Remap();
      dirty_ = true;
      break;
    }
    case 17: {
      const int mode = r.I32(8);
      if (mode < MM_TEXT || mode > MM_ANISOTROPIC) break;
      s_.mapMode = mode;
      // The other modes have fixed scales. Resetting the extents means that a later switch to an
      // anisotropic mode starts from 1 to 1 and not from values set long before.
      if (mode != MM_ISOTROPIC && mode != MM_ANISOTROPIC) s_.wex = s_.wey = s_.vex = s_.vey = 1;
      Remap();
      dirty_ = true;
      break;
    }
    // The mode goes into the state only if the context accepted it, so Restore never brings back
    // an invalid one. The next three records do the same.
    case 18: if (SetBkMode(dc_, r.I32(8))) s_.bkMode = r.I32(8); break;
    case 19: if (SetPolyFillMode(dc_, r.I32(8))) s_.polyFill = r.I32(8); break;
    case 20: if (SetROP2(dc_, r.I32(8))) s_.rop2 = r.I32(8); break;
    case 21: if (SetStretchBltMode(dc_, r.I32(8))) s_.stretch = r.I32(8); break;
    // The constants work as masks: TA_RIGHT (2) lies within TA_CENTER (6), and TA_BOTTOM (8)
    // within TA_BASELINE (24). Other bits are dropped.
    case 22: s_.textAlign = r.U32(8) & (TA_UPDATECP | TA_CENTER | TA_BASELINE | TA_RTLREADING); SetTextAlign(dc_, s_.textAlign); break;
    case 24: s_.textColor = r.U32(8); ApplyColours(); dirty_ = true; break;
    case 25: s_.bkColor = r.U32(8); ApplyColours(); dirty_ = true; break;
    case 13: {
      s_.ownBrushOrg = true;
      s_.brushOrg = POINT{std::clamp(r.I32(8), -kMaxFrame, kMaxFrame), std::clamp(r.I32(12), -kMaxFrame, kMaxFrame)};
      ApplyBrushOrg();
      break;
    }
    case 15: { const POINT p = P(r.I32(8), r.I32(12)); SetPixel(dc_, p.x, p.y, Resolve(r.U32(16))); break; }
    case 27: { const POINT p = P(r.I32(8), r.I32(12)); MoveToEx(dc_, p.x, p.y, nullptr); break; }
    case 54: { Realize(); const POINT p = P(r.I32(8), r.I32(12)); LineTo(dc_, p.x, p.y); break; }
    case 29: case 30: {  // exclude / intersect clip rectangle
      HRGN rect = DeviceRect(R(r.I32(8), r.I32(12), r.I32(16), r.I32(20)));
      CombineClip(rect, type == 29 ? RGN_DIFF : RGN_AND);
      DeleteObject(rect);
      break;
    }
    case 75: SelectClipRects(r, r.U32(12)); break;
    case 33: Save(); break;
    case 34: Restore(r.I32(8)); break;
    case 35: case 36: {  // world transform, set or changed
      const Affine m{r.F32(8), r.F32(12), r.F32(16), r.F32(20), r.F32(24), r.F32(28)};
      // One value that is infinite, NaN or huge would spoil every coordinate after it, so the
      // whole record is ignored and the old transform stays.
      for (double v : {m.a, m.b, m.c, m.d, m.e, m.f})
        if (!std::isfinite(v) || std::abs(v) > 1e9) return true;
      // Mode 2 applies the new matrix before the present one, mode 3 after it. With a world that
      // moves by 10 and a matrix that doubles, mode 2 gives 2x + 10 and mode 3 gives 2x + 20. Mode
      // 1 resets to identity, and the set record counts as mode 4.
      const std::uint32_t mode = type == 35 ? 4 : r.U32(32);
      if (mode == 1) s_.world = Affine{};
      else if (mode == 2) s_.world = m.Then(s_.world);
      else if (mode == 3) s_.world = s_.world.Then(m);
      else if (mode == 4) s_.world = m;
      Remap();
      dirty_ = true;
      break;
    }
    case 37: {
      const std::uint32_t index = r.U32(8);
      // The high bit marks a stock object: 0x80000005 is stock number 5, the null brush. An index
      // that was never created is ignored.
      if (index & 0x80000000u) {
        Select(ObjectDesc{ObjectDesc::Stock, static_cast<int>(index & 0x7FFFFFFF)});
      } else if (auto it = emfObjects_.find(index); it != emfObjects_.end()) {
        Select(it->second);
      }
      break;
    }
    // States hold copies of the description, so an object deleted while selected goes on being
    // used until another is selected.
    case 40: emfObjects_.erase(r.U32(8)); break;
    case 38: {  // pen
      ObjectDesc o{ObjectDesc::Pen};
      o.style = r.U32(12);
      o.width = r.I32(16);
      o.color = r.U32(24);
      CreateEmfObject(r.U32(8), o);
      break;
    }
    case 95: {  // extended pen
      ObjectDesc o{ObjectDesc::Pen};
      o.style = r.U32(28);
      o.width = r.U32(32) > 0x7FFFFFFF ? 0 : r.U32(32);
      // Read from the record's style before the next line may replace it by PS_NULL.
      o.geometric = (o.style & PS_TYPE_MASK) == PS_GEOMETRIC;
      if (r.U32(36) == BS_NULL) o.style = PS_NULL;
      o.color = r.U32(40);
      CreateEmfObject(r.U32(8), o);
      break;
    }
    case 39: {  // brush
      ObjectDesc o{ObjectDesc::Brush};
      o.style = r.U32(12);
      o.color = r.U32(16);
      o.hatch = static_cast<int>(r.U32(20) & 0xFF);
      CreateEmfObject(r.U32(8), o);
      break;
    }
    case 93: case 94: {  // pattern brushes, monochrome or of a bitmap's colours
      ObjectDesc o{ObjectDesc::Brush};
      o.style = type == 93 ? BS_PATTERN : BS_DIBPATTERNPT;
      o.pattern = MakePattern(r.Sub(r.U32(16), r.U32(20)), r.Sub(r.U32(24), r.U32(28)), r.U32(12), type == 93);
      // A pattern that cannot be used becomes an empty brush instead of no object at all, so
      // selecting it does not bring up an older object with the same index.
      if (!o.pattern) o.style = BS_NULL;
      CreateEmfObject(r.U32(8), o);
      break;
    }
    case 49: {  // palette
      ObjectDesc o{ObjectDesc::Palette};
      o.palette = MakePalette(r, 16, r.U16(14));
      if (o.palette) CreateEmfObject(r.U32(8), o);
      break;
    }
    case 48: {
      const std::uint32_t index = r.U32(8);
      if (index == (0x80000000u | DEFAULT_PALETTE)) SelectPalette(nullptr);
      else if (auto it = emfObjects_.find(index); it != emfObjects_.end()) SelectPalette(&it->second);
      break;
    }
    case 50: case 51: {  // palette entries set, palette resized
      const auto it = emfObjects_.find(r.U32(8));
      if (it == emfObjects_.end() || !it->second.palette) break;
      if (type == 51) {
        ResizePalette(*it->second.palette, r.U32(12));
        break;
      }
      ReadEntries(r, 20, *it->second.palette, r.U32(12), r.U32(16));
      // Saved states and the object table share the palette, so they all see the new entries; only
      // the selected one needs its colours applied again.
      if (s_.palette == it->second.palette) PaletteChanged();
      break;
    }
    case 52: PaletteChanged(); break;  // realized: nothing to map on a device of true colours
    case 82: {  // font
      // The font fields fill bytes 12 to 103. They are checked together here because the single
      // bytes below are read directly, without a check of their own.
      if (!r.Has(12, 92)) break;
      ObjectDesc o{ObjectDesc::Font};
      o.font.lfHeight = r.I32(12);
      o.font.lfWidth = r.I32(16);
      o.font.lfEscapement = r.I32(20);
      o.font.lfOrientation = r.I32(24);
      o.font.lfWeight = r.I32(28);
      o.font.lfItalic = r.p[32];
      o.font.lfUnderline = r.p[33];
      o.font.lfStrikeOut = r.p[34];
      o.font.lfCharSet = r.p[35];
      o.font.lfPitchAndFamily = r.p[39];
      for (int i = 0; i < LF_FACESIZE; ++i) o.font.lfFaceName[i] = static_cast<WCHAR>(r.U16(40 + i * 2));
      o.font.lfFaceName[LF_FACESIZE - 1] = 0;
      CreateEmfObject(r.U32(8), o);
      break;
    }
    case 42: case 43: case 44: {  // ellipse, rectangle, rounded rectangle
      Realize();
      const RECT b = R(r.I32(8), r.I32(12), r.I32(16), r.I32(20));
      if (type == 42) Ellipse(dc_, b.left, b.top, b.right, b.bottom);
      else if (type == 43) Rectangle(dc_, b.left, b.top, b.right, b.bottom);
      else RoundRect(dc_, b.left, b.top, b.right, b.bottom, Clamp(LenX(r.I32(24))), Clamp(LenY(r.I32(28))));
      break;
    }
    case 45: case 46: case 47: case 55: {  // arc, chord, pie, arc to
      Realize();
      const RECT b = R(r.I32(8), r.I32(12), r.I32(16), r.I32(20));
      // The points give only the directions in which the curve starts and ends, as seen from the
      // centre of the box, and need not lie on it.
      const POINT s = P(r.I32(24), r.I32(28)), e = P(r.I32(32), r.I32(36));
      using Fn = BOOL (*)(HDC, int, int, int, int, int, int, int, int);
      const Fn fn = type == 45 ? Arc : type == 46 ? Chord : type == 47 ? Pie : ArcTo;
      fn(dc_, b.left, b.top, b.right, b.bottom, s.x, s.y, e.x, e.y);
      break;
    }
    case 59: BeginPath(dc_); break;
    case 60: EndPath(dc_); break;
    case 61: CloseFigure(dc_); break;
    case 62: Realize(); FillPath(dc_); break;
    case 63: Realize(); StrokeAndFillPath(dc_); break;
    case 64: Realize(); StrokePath(dc_); break;
    case 65: FlattenPath(dc_); break;
    case 66: Realize(); WidenPath(dc_); break;
    case 68: AbortPath(dc_); break;
    case 67: {  // the path as the clip
      HRGN path = PathToRegion(dc_);
      if (!path) break;
      HRGN dev = CreateRectRgn(0, 0, 0, 0);
      // The path is kept in device coordinates already.
      CombineRgn(dev, path, nullptr, RGN_COPY);
      DeleteObject(path);
      // A mode outside the known range leaves the clip alone, but the regions are still deleted.
      const std::uint32_t mode = r.U32(8);
      if (mode >= RGN_AND && mode <= RGN_COPY) CombineClip(dev, static_cast<int>(mode));
      DeleteObject(dev);
      break;
    }
    case 83: case 84: {  // text, 8-bit or UTF-16
      const std::uint32_t count = r.U32(44), offString = r.U32(48), options = r.U32(52), offDx = r.U32(72);
      const std::size_t unit = type == 84 ? 2 : 1;
      if (!r.Has(offString, std::size_t{count} * unit)) break;
      std::u16string text;
      if (unit == 1) {
        // 8-bit text is read in the character set of the selected font; a stock font counts as set
        // 0.
        text = FontText(r.p + offString, count, s_.font.kind == ObjectDesc::Font ? s_.font.font.lfCharSet : 0);
      } else {
        text.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) text.push_back(static_cast<char16_t>(r.U16(offString + i * 2)));
      }
      std::vector<double> dx;
      // With ETO_PDY each character has a pair of distances, 8 bytes, of which only the horizontal
      // one is used.
      const std::size_t step = options & ETO_PDY ? 8 : 4;
      if (offDx && r.Has(offDx, std::size_t{count} * step))
        for (std::uint32_t i = 0; i < count; ++i) dx.push_back(r.I32(offDx + i * step));
      const RECT box{r.I32(56), r.I32(60), r.I32(64), r.I32(68)};
      Text(r.I32(36), r.I32(40), options, (options & (ETO_OPAQUE | ETO_CLIPPED)) ? &box : nullptr, text, dx);
      break;
    }
    case 81: {  // stretched device-independent bits
      const std::int32_t x = r.I32(24), y = r.I32(28), xSrc = r.I32(32), ySrc = r.I32(36), cxSrc = r.I32(40),
                         cySrc = r.I32(44);
      const std::uint32_t offBmi = r.U32(48), cbBmi = r.U32(52), offBits = r.U32(56), cbBits = r.U32(60),
                          usage = r.U32(64);
      const DWORD rop = r.U32(68);
      const std::int32_t cx = r.I32(72), cy = r.I32(76);
      const POINT p = P(x, y), q = P(static_cast<double>(x) + cx, static_cast<double>(y) + cy);
      // Rows count from the bottom of the picture for a bottom-up bitmap.
      const std::int32_t h = r.Sub(offBmi, cbBmi).I32(8);
      // Counts the source rows from the top, as Blit's records do. For a bitmap 100 rows high, 20
      // rows starting 10 from the bottom begin at 100 - 10 - 20 = 70. The 64-bit result is checked
      // before it is cut to an int.
      const std::int64_t ys = h > 0 ? static_cast<std::int64_t>(h) - ySrc - cySrc : ySrc;
      if (ys < INT32_MIN || ys > INT32_MAX) break;
      Bitmap(RECT{p.x, p.y, q.x, q.y}, xSrc, static_cast<int>(ys), cxSrc, cySrc, r.Sub(offBmi, cbBmi),
             r.Sub(offBits, cbBits), usage, rop);
      break;
    }
    case 76: Blit(r, false); break;
    case 77: Blit(r, true); break;
    default: break;  // header, comments (the records of the later extension among them) and what is not drawn
  }
  return true;
}

// ---- Windows metafiles ------------------------------------------------------------------

std::u16string AnsiText(const std::uint8_t* p, std::size_t n) {
  // Windows-1252; its letters in 0x80-0x9F, the rest as Latin-1.
  static constexpr char16_t k80[32] = {
      0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  std::u16string s;
  s.reserve(n);
  // Gives exactly one UTF-16 unit for each byte, which the font record relies on when it copies a
  // name into a field of fixed length.
  for (std::size_t i = 0; i < n; ++i) s.push_back(p[i] >= 0x80 && p[i] < 0xA0 ? k80[p[i] - 0x80] : char16_t{p[i]});
  return s;
}

// 8-bit text in the code page of the font's character set; Windows-1252
// where the set has none or the code page cannot be read here.
std::u16string FontText(const std::uint8_t* p, std::size_t n, int charset) {
  const int codePage = RtfCharsetCodePage(charset);
  if (codePage == 0 || codePage == 1252 || n == 0) return AnsiText(p, n);
  if (codePage == kMacRomanCodePage) return CodePageToString(std::string_view(reinterpret_cast<const char*>(p), n), codePage);
  // The name iconv knows the code page by, such as CP1251 for 1251. Where iconv has no such
  // converter the text is read as Windows-1252.
  const std::string name = codePage == 1361 ? "JOHAB" : "CP" + std::to_string(codePage);
  iconv_t cd = iconv_open("UTF-16LE", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return AnsiText(p, n);
  std::string in(reinterpret_cast<const char*>(p), n);
  std::u16string out(n, u'\0');
  char* src = in.data();
  char* dst = reinterpret_cast<char*>(out.data());
  std::size_t srcLeft = n, dstLeft = n * 2;
  // iconv stops at a byte it cannot convert and leaves src on it; that byte is copied as it is and
  // conversion resumes behind it. A full output buffer ends the loop, since there is one unit of
  // room for each input byte.
  while (srcLeft > 0) {
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG || dstLeft < 2) break;
    // A byte the code page does not know stands for itself.
    *reinterpret_cast<char16_t*>(dst) = static_cast<unsigned char>(*src);
    dst += 2;
    dstLeft -= 2;
    ++src;
    --srcLeft;
  }
  iconv_close(cd);
  // Cuts the text to what was written: three bytes that make one double-byte and one single-byte
  // character leave 2 of 6 output bytes unused, so (6 - 2) / 2 = 2 units remain.
  out.resize((n * 2 - dstLeft) / 2);
  return out;
}

void Player::PlayWmf(const Bytes& d, const WmfHeader& h) {
  // The state starts with the header's window, which Remap fits to the destination; window records
  // may change it while playing. The object count from the header is only a hint, so the room
  // reserved for it is limited.
  s_.mapMode = MM_ANISOTROPIC;
  s_.wox = h.window.left;
  s_.woy = h.window.top;
  s_.wex = h.window.right - h.window.left;
  s_.wey = h.window.bottom - h.window.top;
  if (s_.wex == 0) s_.wex = 1;
  if (s_.wey == 0) s_.wey = 1;
  wmfObjects_.reserve(std::min<std::size_t>(h.objects, 1024));
  Remap();
  for (std::size_t off = h.recordsAt; d.Has(off, 6);) {
    const std::uint32_t words = d.U32(off);
    const std::uint16_t fn = d.U16(off + 4);
    // At least 3 words, so each round moves forward, and no more than there are bytes left.
    if (words < 3 || words > (d.n - off) / 2) break;
    if (!WmfRecord(d.Sub(off, std::size_t{words} * 2), fn)) break;
    off += std::size_t{words} * 2;
  }
}

bool Player::WmfRecord(const Bytes& r, std::uint16_t fn) {
  // Parameters start at byte 6; points are stored y before x.
  const auto wmfText = [&](double x, double y, std::size_t at, std::size_t count, UINT options, const RECT* box,
                           bool spacing) {
    if (!r.Has(at, count)) return;
    const std::u16string text =
        FontText(r.p + at, count, s_.font.kind == ObjectDesc::Font ? s_.font.font.lfCharSet : 0);
    std::vector<double> dx;
    // The distances start on an even offset: after 5 characters comes one byte of padding.
    const std::size_t dxAt = at + count + (count & 1);
    if (spacing && r.Has(dxAt, count * 2))
      for (std::size_t i = 0; i < count; ++i) dx.push_back(r.I16(dxAt + i * 2));
    Text(x, y, options, box, text, dx);
  };
  switch (fn) {
    case 0x0000: return false;
    case 0x001E: Save(); break;
    case 0x0127: Restore(r.I16(6)); break;
    case 0x0102: if (SetBkMode(dc_, r.I16(6))) s_.bkMode = r.I16(6); break;
    case 0x0104: if (SetROP2(dc_, r.I16(6))) s_.rop2 = r.I16(6); break;
    case 0x0106: if (SetPolyFillMode(dc_, r.I16(6))) s_.polyFill = r.I16(6); break;
    case 0x0107: if (SetStretchBltMode(dc_, r.I16(6))) s_.stretch = r.I16(6); break;
    case 0x012E: s_.textAlign = r.U16(6) & (TA_UPDATECP | TA_CENTER | TA_BASELINE | TA_RTLREADING); SetTextAlign(dc_, s_.textAlign); break;
    case 0x0201: s_.bkColor = r.U32(6); ApplyColours(); dirty_ = true; break;
    case 0x0209: s_.textColor = r.U32(6); ApplyColours(); dirty_ = true; break;
    case 0x020B: s_.woy = r.I16(6); s_.wox = r.I16(8); Remap(); break;
    case 0x020C:
      if (r.I16(6) && r.I16(8)) {
        s_.wey = r.I16(6);
        s_.wex = r.I16(8);
        Remap();
        dirty_ = true;
      }
      break;
    case 0x020F: s_.woy += r.I16(6); s_.wox += r.I16(8); Remap(); break;
    case 0x0410: {  // scale window extent
      // Each axis has its divisor before its factor. A factor of 2 over 1 doubles the window
      // extent and so halves the size of what is drawn.
      const double yd = r.I16(6), yn = r.I16(8), xd = r.I16(10), xn = r.I16(12);
      if (yd && yn && xd && xn) {
        s_.wex *= xn / xd;
        s_.wey *= yn / yd;
        Remap();
        dirty_ = true;
      }
      break;
    }
    case 0x0214: { const POINT p = P(r.I16(8), r.I16(6)); MoveToEx(dc_, p.x, p.y, nullptr); break; }
    case 0x0213: { Realize(); const POINT p = P(r.I16(8), r.I16(6)); LineTo(dc_, p.x, p.y); break; }
    case 0x0324: case 0x0325: {
      const std::uint16_t n = r.U16(6);
      std::vector<POINT> pts = Points16(r, 8, n);
      if (pts.size() == n) Poly(fn == 0x0324 ? 0 : 1, pts);
      break;
    }
    case 0x0538: {  // poly-polygon
      const std::uint16_t polys = r.U16(6);
      std::vector<std::uint32_t> counts;
      // 32 bits are enough: 65535 figures of 65535 points come to 4294836225, just below 2^32.
      std::uint32_t total = 0;
      for (std::uint16_t i = 0; i < polys && r.Has(8 + i * 2u, 2); ++i) {
        counts.push_back(r.U16(8 + i * 2u));
        total += counts.back();
      }
      if (counts.size() != polys) break;
      const std::vector<POINT> pts = Points16(r, 8 + polys * 2u, total);
      if (pts.size() == total) PolyPoly(true, counts, pts);
      break;
    }
    case 0x0415: case 0x0416: {  // exclude / intersect clip rectangle
      // Rectangles are stored backwards, as bottom, right, top, left from byte 6.
      HRGN rect = DeviceRect(R(r.I16(12), r.I16(10), r.I16(8), r.I16(6)));
      CombineClip(rect, fn == 0x0415 ? RGN_DIFF : RGN_AND);
      DeleteObject(rect);
      break;
    }
    case 0x0418: case 0x041B: case 0x061C: {  // ellipse, rectangle, rounded rectangle
      // A rounded rectangle has the height and width of its corners first, which moves the box on
      // by 4 bytes.
      const std::size_t at = fn == 0x061C ? 10 : 6;
      Realize();
      const RECT b = R(r.I16(at + 6), r.I16(at + 4), r.I16(at + 2), r.I16(at));
      if (fn == 0x0418) Ellipse(dc_, b.left, b.top, b.right, b.bottom);
      else if (fn == 0x041B) Rectangle(dc_, b.left, b.top, b.right, b.bottom);
      else RoundRect(dc_, b.left, b.top, b.right, b.bottom, Clamp(LenX(r.I16(8))), Clamp(LenY(r.I16(6))));
      break;
    }
    case 0x0817: case 0x081A: case 0x0830: {  // arc, pie, chord
      Realize();
      // Stored from the last argument to the first: the end point, the start point, then the box.
      const POINT e = P(r.I16(8), r.I16(6)), s = P(r.I16(12), r.I16(10));
      const RECT b = R(r.I16(20), r.I16(18), r.I16(16), r.I16(14));
      using Fn = BOOL (*)(HDC, int, int, int, int, int, int, int, int);
      const Fn f = fn == 0x0817 ? Arc : fn == 0x081A ? Pie : Chord;
      f(dc_, b.left, b.top, b.right, b.bottom, s.x, s.y, e.x, e.y);
      break;
    }
    case 0x041F: {
      const POINT p = P(r.I16(12), r.I16(10));
      SetPixel(dc_, p.x, p.y, Resolve(r.U32(6)));
      break;
    }
    case 0x0521: {  // text out
      const std::uint16_t count = r.U16(6);
      // The position follows the string, which is padded to an even length: with 5 characters the
      // string ends at 13, y is at 14 and x at 16.
      const std::size_t at = 8 + count + (count & 1);
      if (!r.Has(at, 4)) break;
      wmfText(r.I16(at + 2), r.I16(at), 8, count, 0, nullptr, false);
      break;
    }
    case 0x0A32: {  // extended text out
      const std::uint16_t count = r.U16(10), options = r.U16(12);
      std::size_t at = 14;
      RECT box{};
      const bool hasBox = options & (ETO_OPAQUE | ETO_CLIPPED);
      // The rectangle is in the record only when one of these options is set; without it the
      // string starts right at byte 14.
      if (hasBox) {
        box = RECT{r.I16(14), r.I16(16), r.I16(18), r.I16(20)};
        at += 8;
      }
      wmfText(r.I16(8), r.I16(6), at, count, options, hasBox ? &box : nullptr, true);
      break;
    }
    case 0x061D: {  // pattern blit
      PatternBlit(R(r.I16(16), r.I16(14), static_cast<double>(r.I16(16)) + r.I16(12),
                    static_cast<double>(r.I16(14)) + r.I16(10)), r.U32(6));
      break;
    }
    case 0x0B41: case 0x0F43: case 0x0940: {  // device-independent bitmaps
      const DWORD rop = r.U32(6);
      // The high byte of the function is its number of parameter words, to which the head adds 3.
      // For 0x0940 that makes 12 words or 24 bytes, and a record of exactly this size has no
      // bitmap.
      if (fn != 0x0F43 && r.n == (static_cast<std::size_t>(fn >> 8) + 3) * 2) {  // no bitmap: a pattern blit with the brush
        // This form has an unused word before the height, so its fields lie 2 bytes further on
        // than in the form with a bitmap.
        const std::size_t at = fn == 0x0940 ? 16 : 20;
        const double h = r.I16(at), w = r.I16(at + 2), y = r.I16(at + 4), x = r.I16(at + 6);
        PatternBlit(R(x, y, x + w, y + h), rop);
        break;
      }
      std::int32_t srcH, srcW, ySrc, xSrc, dH, dW, yD, xD;
      std::size_t dib;
      UINT usage = DIB_RGB_COLORS;
      if (fn == 0x0F43) {
        usage = r.U16(10);
        srcH = r.I16(12), srcW = r.I16(14), ySrc = r.I16(16), xSrc = r.I16(18);
        dH = r.I16(20), dW = r.I16(22), yD = r.I16(24), xD = r.I16(26), dib = 28;
      } else if (fn == 0x0B41) {
        srcH = r.I16(10), srcW = r.I16(12), ySrc = r.I16(14), xSrc = r.I16(16);
        dH = r.I16(18), dW = r.I16(20), yD = r.I16(22), xD = r.I16(24), dib = 26;
      } else {
        ySrc = r.I16(10), xSrc = r.I16(12), dH = srcH = r.I16(14), dW = srcW = r.I16(16);
        yD = r.I16(18), xD = r.I16(20), dib = 22;
      }
      Bytes bmi, bits;
      if (!SplitPackedDib(r.Sub(dib, r.n > dib ? r.n - dib : 0), usage, bmi, bits)) break;
      const std::int32_t h = bmi.I32(8);
      const POINT p = P(xD, yD), q = P(static_cast<double>(xD) + dW, static_cast<double>(yD) + dH);
      // The same turn from rows counted from the bottom to rows counted from the top as for the
      // stretched bits of an enhanced metafile.
      const std::int64_t ys = h > 0 ? static_cast<std::int64_t>(h) - ySrc - srcH : ySrc;
      if (ys < INT32_MIN || ys > INT32_MAX) break;
      Bitmap(RECT{p.x, p.y, q.x, q.y}, xSrc, static_cast<int>(ys), srcW, srcH, bmi, bits, usage, rop);
      break;
    }
    case 0x012D: {
      const std::uint16_t i = r.U16(6);
      if (i < wmfObjects_.size() && wmfObjects_[i]) Select(*wmfObjects_[i]);
      break;
    }
    case 0x01F0: {
      const std::uint16_t i = r.U16(6);
      // The place is emptied but not removed, so the numbers of the other objects stay valid.
      if (i < wmfObjects_.size()) wmfObjects_[i].reset();
      break;
    }
    case 0x02FA: {  // pen
      ObjectDesc o{ObjectDesc::Pen};
      o.style = r.U16(6);
      o.width = r.I16(8);
      o.color = r.U32(12);
      WmfCreate(o);
      break;
    }
    case 0x02FC: {  // brush
      ObjectDesc o{ObjectDesc::Brush};
      o.style = r.U16(6);
      o.color = r.U32(8);
      o.hatch = r.U16(12);
      WmfCreate(o);
      break;
    }
    case 0x02FB: {  // font
      ObjectDesc o{ObjectDesc::Font};
      o.font.lfHeight = r.I16(6);
      o.font.lfWidth = r.I16(8);
      o.font.lfEscapement = r.I16(10);
      o.font.lfOrientation = r.I16(12);
      o.font.lfWeight = r.I16(14);
      if (!r.Has(16, 8)) break;
      o.font.lfItalic = r.p[16];
      o.font.lfUnderline = r.p[17];
      o.font.lfStrikeOut = r.p[18];
      o.font.lfCharSet = r.p[19];
      o.font.lfPitchAndFamily = r.p[23];
      // At most 31 bytes, which leaves the last character of the name field for the terminator.
      // The name ends at the first zero byte or at the end of the record.
      const std::size_t nameLen = std::min<std::size_t>(r.n > 24 ? r.n - 24 : 0, LF_FACESIZE - 1);
      std::size_t len = 0;
      while (len < nameLen && r.p[24 + len]) ++len;
      const std::u16string name = AnsiText(r.p + 24, len);
      std::copy(name.begin(), name.end(), o.font.lfFaceName);
      WmfCreate(o);
      break;
    }
    case 0x0142: {  // pattern brush of a bitmap; one of the pattern style is monochrome
      ObjectDesc o{ObjectDesc::Brush};
      const bool mono = r.U16(6) == BS_PATTERN;
      // For the pattern style the colours are not used, and its table is taken to be RGB when
      // working out where the bits begin.
      const UINT usage = mono ? static_cast<UINT>(DIB_RGB_COLORS) : r.U16(8);
      Bytes bmi, bits;
      if (SplitPackedDib(r.Sub(10, r.n > 10 ? r.n - 10 : 0), usage, bmi, bits))
        o.pattern = MakePattern(bmi, bits, usage, mono);
      o.style = o.pattern ? (mono ? BS_PATTERN : BS_DIBPATTERNPT) : BS_NULL;
      WmfCreate(o);
      break;
    }
    case 0x01F9: {  // pattern brush of the older form: a monochrome bitmap of rows from the top
      ObjectDesc o{ObjectDesc::Brush};
      o.style = BS_NULL;
      const std::int16_t w = r.I16(8), h = r.I16(10), widthBytes = r.I16(12);
      constexpr std::size_t kBitsAt = 38;
      // Each row must hold at least the pixels at 16-bit padding, the bitmap must have one plane
      // and one bit a pixel, and all rows must be in the record. If not, the object is an empty
      // brush.
      if (w > 0 && h > 0 && widthBytes >= (w + 15) / 16 * 2 && r.Has(14, 2) && r.p[14] == 1 && r.p[15] == 1 &&
          r.Has(kBitsAt, static_cast<std::size_t>(widthBytes) * h)) {
        // As a bitmap of rows from the top, each row taken as far as a 32-bit boundary.
        const std::size_t stride = static_cast<std::size_t>((w + 31) / 32) * 4;
        std::vector<std::uint8_t> info(48, 0), rows(stride * h, 0);
        // A plain header with a negative height, followed by two colours, black and white: 12
        // values, the 48 bytes of info.
        const std::uint32_t header[] = {40, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(-h),
                                        1 | (1u << 16), BI_RGB, 0, 0, 0, 2, 0, 0, 0xFFFFFF};
        std::memcpy(info.data(), header, sizeof header);
        // Source rows may be shorter or longer than the new ones. At 8 pixels a source row can be
        // 2 bytes and the new one is 4; the rest stays zero.
        for (int y = 0; y < h; ++y)
          std::memcpy(rows.data() + stride * y, r.p + kBitsAt + static_cast<std::size_t>(widthBytes) * y,
                      std::min<std::size_t>(stride, widthBytes));
        o.pattern = MakePattern(Bytes{{info.data(), info.size()}}, Bytes{{rows.data(), rows.size()}}, DIB_RGB_COLORS, true);
        if (o.pattern) o.style = BS_PATTERN;
      }
      WmfCreate(o);
      break;
    }
    case 0x00F7: {  // palette
      ObjectDesc o{ObjectDesc::Palette};
      o.palette = MakePalette(r, 10, r.U16(8));
      // A palette that could not be made still takes its place in the table; selecting it does
      // nothing.
      if (!o.palette) o.kind = ObjectDesc::None;
      WmfCreate(o);
      break;
    }
    case 0x0234: {
      const std::uint16_t i = r.U16(6);
      if (i < wmfObjects_.size() && wmfObjects_[i]) SelectPalette(wmfObjects_[i].get());
      break;
    }
    case 0x0037: {  // entries of the selected palette
      // The default palette is never written to, so without a palette of the records there is
      // nothing to set.
      if (!s_.palette) break;
      ReadEntries(r, 10, *s_.palette, r.U16(6), r.U16(8));
      PaletteChanged();
      break;
    }
    case 0x0139: if (s_.palette) ResizePalette(*s_.palette, r.U16(6)); break;
    case 0x0436: AnimatePalette(r, 10, r.U16(6), r.U16(8)); break;
    case 0x0035: PaletteChanged(); break;
    // Objects this player does not draw still take their place in the table.
    case 0x06FF: WmfCreate(ObjectDesc{}); break;
    default: break;
  }
  return true;
}

}  // namespace

TMetafileFrame ReadMetafileFrame(const std::uint8_t* data, std::size_t size) {
  // Null data counts as empty, which both readers refuse, and the result then keeps its default
  // kind. The enhanced form is tried first.
  const Bytes d{{data, data ? size : 0}};
  TMetafileFrame out;
  EmfHeader emf;
  WmfHeader wmf;
  if (ReadEmfHeader(d, emf)) {
    out.kind = TMetafileKind::Enhanced;
    out.frame = emf.frame;
  } else if (ReadWmfHeader(d, wmf)) {
    out.kind = TMetafileKind::Windows;
    out.frame = wmf.frame;
  }
  return out;
}

bool PlayMetafile(HDC hdc, const std::uint8_t* data, std::size_t size, const RECT& dest) {
  const Bytes d{{data, data ? size : 0}};
  EmfHeader emf;
  WmfHeader wmf;
  const bool enhanced = ReadEmfHeader(d, emf);
  if (!enhanced && !ReadWmfHeader(d, wmf)) return false;
  // False means only that the data is no metafile this player knows. A missing context or an empty
  // destination counts as success with nothing drawn, and also keeps zero sizes away from the
  // mapping.
  if (!hdc || dest.right <= dest.left || dest.bottom <= dest.top) return true;
  // Lives until the function returns; its destructor then gives the context back as the caller had
  // it.
  Player player(hdc, dest, enhanced);
  if (enhanced)
    player.PlayEmf(d, emf);
  else
    player.PlayWmf(d, wmf);
  return true;
}

}  // namespace orv

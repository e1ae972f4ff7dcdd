// The drawing tools: TFont, TPen and TBrush, each a description that makes
// its drawing-object handle on first use. Font, brush and pen handles are
// shared through caches: every font (brush, pen) of the same logical data uses
// one handle.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Graphics.h"

namespace {

// Describes fonts, pens and brushes by plain properties and turns each description into a platform
// handle when GetHandle first asks for one. The handles come from caches that count their users,
// and ReleaseHandle gives a use back. A setter that alters the handle's data drops the old handle
// and then fires OnChange, through which an owner such as a canvas learns to select the tool
// again. The caches exist between the start and stop of their units; outside that time handles are
// made and deleted singly.
constexpr const char16_t* kDefaultFontName = u"MS Sans Serif";
// A negative height measures the characters without the internal leading. At 96 pixels per inch,
// 11 pixels are 8.25 points, which GetSize reports as 8.
constexpr Integer kDefaultFontHeight = -11;

// ---- the font handle cache ----

struct FontCache {
  std::mutex lock;
  struct Entry {
    HFONT handle;
    // The number of Acquire calls not yet matched by a release; the handle is deleted when it
    // falls to zero.
    int refs;
  };
  std::map<std::string, Entry> entries;
};

// The pointer is null until the unit starts and again after it stops, so callers must test it.
FontCache*& TheFontCache() {
  static FontCache* cache = nullptr;
  return cache;
}

// The raw bytes of the structure are the key, so two descriptions share a handle only if they
// agree in every byte.
std::string FontKey(const LOGFONTW& lf) { return std::string(reinterpret_cast<const char*>(&lf), sizeof lf); }

HFONT AcquireFont(const LOGFONTW& lf) {
  FontCache* cache = TheFontCache();
  if (!cache) return CreateFontIndirectW(&lf);
  std::lock_guard<std::mutex> guard(cache->lock);
  // A new entry starts with no references; the font is created just in that case, and each call
  // then adds one reference.
  auto [it, inserted] = cache->entries.try_emplace(FontKey(lf), FontCache::Entry{nullptr, 0});
  if (inserted) it->second.handle = CreateFontIndirectW(&lf);
  ++it->second.refs;
  return it->second.handle;
}

void ReleaseFont(HFONT handle) {
  if (!handle) return;
  FontCache* cache = TheFontCache();
  if (cache) {
    std::lock_guard<std::mutex> guard(cache->lock);
    // The map is ordered by description, so finding a handle means walking through it. Unlike
    // brushes and pens, a font goes as soon as its last user does.
    for (auto it = cache->entries.begin(); it != cache->entries.end(); ++it)
      if (it->second.handle == handle) {
        if (--it->second.refs == 0) {
          DeleteObject(handle);
          cache->entries.erase(it);
        }
        return;
      }
  }
  // Reached when there is no cache or the cache does not know the handle, which then belongs to
  // the caller alone.
  DeleteObject(handle);
}

void StopFontCache() {
  FontCache* cache = TheFontCache();
  // Clearing the pointer first makes a font requested from now on get a handle of its own.
  TheFontCache() = nullptr;
  if (!cache) return;
  for (auto& [key, entry] : cache->entries) DeleteObject(entry.handle);
  delete cache;
}

// ---- the brush and pen handle caches ----
// Brushes and pens of one description share one handle too. A control switches
// its canvas's brush between a few of them on every paint (filled, then clear
// for its text), and every control's canvas has a pen of its own: the handles
// no brush (pen) uses any more are kept, the last kKeptUnused of them, so that
// switching back finds its handle again instead of making a new one.
template <typename THandle>
struct HandleCache {
  static constexpr std::size_t kKeptUnused = 16;
  std::mutex lock;
  struct Entry {
    THandle handle;
    int refs;
  };
  std::unordered_map<std::uint64_t, Entry> entries;
  std::unordered_map<THandle, std::uint64_t> keys;
  std::vector<std::uint64_t> unused;  // the oldest first

  // The handle of the description `key`, made by `make` if there is none.
  template <typename TMake>
  THandle Acquire(std::uint64_t key, TMake make) {
    std::lock_guard<std::mutex> guard(lock);
    auto [it, inserted] = entries.try_emplace(key, Entry{nullptr, 0});
    if (inserted) {
      it->second.handle = make();
      // A failed creation leaves no entry behind, so the next request tries again instead of
      // receiving a stored null.
      if (!it->second.handle) {
        entries.erase(it);
        return nullptr;
      }
      keys.emplace(it->second.handle, key);
    } else if (it->second.refs == 0) {
      // The handle is in use again and must leave the unused list, or a later eviction would
      // delete it under its new user.
      unused.erase(std::find(unused.begin(), unused.end(), key));
    }
    ++it->second.refs;
    return it->second.handle;
  }

  // False for a handle that is not the cache's.
  bool Release(THandle handle) {
    std::lock_guard<std::mutex> guard(lock);
    auto k = keys.find(handle);
    // False tells the caller that the handle is not shared and that deleting it is the caller's
    // job.
    if (k == keys.end()) return false;
    if (--entries.at(k->second).refs == 0) {
      unused.push_back(k->second);
      // The seventeenth unused handle pushes out the one that has been unused longest. Handles
      // still in use are not in this list and do not count towards the limit.
      if (unused.size() > kKeptUnused) {
        auto e = entries.find(unused.front());
        unused.erase(unused.begin());
        DeleteObject(e->second.handle);
        // The reverse entry goes first, because e still supplies the handle; after
        // entries.erase(e) it could not be read.
        keys.erase(e->second.handle);
        entries.erase(e);
      }
    }
    return true;
  }

  ~HandleCache() {
    for (auto& [key, entry] : entries) DeleteObject(entry.handle);
  }
};

HandleCache<HBRUSH>*& TheBrushCache() {
  static HandleCache<HBRUSH>* cache = nullptr;
  return cache;
}

HandleCache<HPEN>*& ThePenCache() {
  static HandleCache<HPEN>* cache = nullptr;
  return cache;
}

HBRUSH AcquireBrush(const LOGBRUSH& lb) {
  auto* cache = TheBrushCache();
  if (!cache) return CreateBrushIndirect(&lb);
  // Style, hatch and colour occupy separate bits, so different descriptions cannot collide. Style
  // 2 with hatch 4 and colour 0x0000FF gives 0x204000000FF.
  const std::uint64_t key = (static_cast<std::uint64_t>(lb.lbStyle) << 40) |
                            (static_cast<std::uint64_t>(lb.lbHatch & 0xFF) << 32) | lb.lbColor;
  return cache->Acquire(key, [&lb] { return CreateBrushIndirect(&lb); });
}

void ReleaseBrush(HBRUSH handle) {
  if (!handle) return;
  // Release returning true means the cache has taken the handle back and it must not be deleted
  // here.
  if (auto* cache = TheBrushCache(); cache && cache->Release(handle)) return;
  DeleteObject(handle);  // a pattern brush, which is its brush's own
}

HPEN AcquirePen(const LOGPEN& lp) {
  auto* cache = ThePenCache();
  // Widths beyond the key's 24 bits are no pens anyone draws with: such a
  // pen keeps a handle of its own.
  if (!cache || lp.lopnWidth.x < 0 || lp.lopnWidth.x >= (1 << 24)) return CreatePenIndirect(&lp);
  // The style takes the top 8 bits, the width the next 24 and the colour the low 32. Style 1,
  // width 3 and colour 0x0000FF give 0x01000003000000FF. A wider width would run into the style,
  // hence the check above.
  const std::uint64_t key = (static_cast<std::uint64_t>(lp.lopnStyle & 0xFF) << 56) |
                            (static_cast<std::uint64_t>(lp.lopnWidth.x) << 32) | lp.lopnColor;
  return cache->Acquire(key, [&lp] { return CreatePenIndirect(&lp); });
}

void ReleasePen(HPEN handle) {
  if (!handle) return;
  if (auto* cache = ThePenCache(); cache && cache->Release(handle)) return;
  DeleteObject(handle);
}

template <typename THandle>
void StopHandleCache(HandleCache<THandle>*& cache) {
  // The global pointer is reset before the cache is deleted, so nothing can reach it through the
  // pointer while its destructor runs.
  HandleCache<THandle>* stopped = cache;
  cache = nullptr;
  delete stopped;
}

}  // namespace

ORV_UNIT(GraphicsFontCache, UnitLevel::Vcl, 1, [] { TheFontCache() = new FontCache; }, [] { StopFontCache(); });
ORV_UNIT(GraphicsHandleCaches, UnitLevel::Vcl, 1,
         [] {
           TheBrushCache() = new HandleCache<HBRUSH>;
           ThePenCache() = new HandleCache<HPEN>;
         },
         [] {
           StopHandleCache(TheBrushCache());
           StopHandleCache(ThePenCache());
         });

// ---- TGraphicsObject ----

ORV_CLASS_IMPL(TGraphicsObject, TPersistent)

void TGraphicsObject::Changed() {
  if (OnChange) OnChange(this);
}

// ---- TFont ----

ORV_ENUM_TYPEINFO(TFontStyle, u"fsBold", u"fsItalic", u"fsUnderline", u"fsStrikeOut")
ORV_SET_TYPEINFO(TFontStyles, TFontStyle)
ORV_ENUM_TYPEINFO(TFontPitch, u"fpDefault", u"fpVariable", u"fpFixed")
ORV_ENUM_TYPEINFO(TFontQuality, u"fqDefault", u"fqDraft", u"fqProof", u"fqNonAntialiased", u"fqAntialiased",
                  u"fqClearType", u"fqClearTypeNatural")

ORV_CLASS_IMPL_PUBLISHED(TFont, TGraphicsObject) {
  // Size is not stored because it is computed from Height and the resolution; Height alone carries
  // the information.
  p.Int("Charset", &TFont::GetCharset, &TFont::SetCharset, DEFAULT_CHARSET)
      .Int("Color", &TFont::GetColor, &TFont::SetColor, NoDefault, TypeInfoColor())
      .Int("Height", &TFont::GetHeight, &TFont::SetHeight)
      .Str("Name", &TFont::GetName, &TFont::SetName)
      .Int("Orientation", &TFont::GetOrientation, &TFont::SetOrientation, 0)
      .Enum("Pitch", &TFont::GetPitch, &TFont::SetPitch, fpDefault)
      .Int("Size", &TFont::GetSize, &TFont::SetSize)
      .Stored(false)
      // Stored whatever it holds: the owners start their fonts in styles of their own.
      .Set("Style", &TFont::GetStyle, &TFont::SetStyle, NoDefault)
      .Enum("Quality", &TFont::GetQuality, &TFont::SetQuality, fqDefault);
}

TFont::TFont()
    : FColor(clWindowText), FHeight(kDefaultFontHeight), FName(kDefaultFontName), FCharset(DEFAULT_CHARSET) {}

TFont::~TFont() { ReleaseHandle(); }

void TFont::ReleaseHandle() {
  // The member is cleared before the handle is given back, so the object no longer refers to a
  // handle that may be deleted.
  HFONT h = FHandle;
  FHandle = nullptr;
  ReleaseFont(h);
}

void TFont::Changed() {
  // Dropping the handle here spares the font's setters from doing so themselves. Pens and brushes
  // have no such override and call ReleaseHandle on their own.
  ReleaseHandle();
  inherited::Changed();
}

void TFont::Assign(const TPersistent* Source) {
  const auto* font = dynamic_cast<const TFont*>(Source);
  if (!font) {
    inherited::Assign(Source);
    return;
  }
  // Assigning a font to itself changes nothing and fires no event. Any other font does fire one,
  // even if its values are equal.
  if (font == this) return;
  const TColor color = font->FColor;
  FHeight = font->FHeight;
  FName = font->FName;
  FOrientation = font->FOrientation;
  FPitch = font->FPitch;
  FStyle = font->FStyle;
  FCharset = font->FCharset;
  FQuality = font->FQuality;
  // A font of another resolution keeps its point size here.
  if (font->FPixelsPerInch != FPixelsPerInch) FHeight = -MulDiv(font->GetSize(), FPixelsPerInch, PointsPerInch);
  // The resolution itself is not taken over. A height of -11 at 96 pixels per inch is size 8,
  // which at 120 becomes -MulDiv(8, 120, 72) = -13.
  FColor = color;
  Changed();
}

LOGFONTW TFont::GetLogFont() const {
  LOGFONTW lf;
  lf.lfHeight = FHeight;
  // Both angles are in tenths of a degree and kept equal, so the characters turn together with
  // their line: 900 writes upwards.
  lf.lfEscapement = FOrientation;
  lf.lfOrientation = FOrientation;
  lf.lfWeight = FStyle.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = FStyle.Contains(fsItalic) ? 1 : 0;
  lf.lfUnderline = FStyle.Contains(fsUnderline) ? 1 : 0;
  lf.lfStrikeOut = FStyle.Contains(fsStrikeOut) ? 1 : 0;
  lf.lfCharSet = FCharset;
  lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = static_cast<BYTE>(FQuality);  // the qualities keep the platform's order
  switch (FPitch) {
    case fpVariable: lf.lfPitchAndFamily = VARIABLE_PITCH; break;
    case fpFixed: lf.lfPitchAndFamily = FIXED_PITCH; break;
    default: lf.lfPitchAndFamily = DEFAULT_PITCH; break;
  }
  // LF_FACESIZE is 32, so at most 31 characters of the name are copied and the last place stays
  // free for the terminator.
  const std::size_t n = std::min<std::size_t>(FName.size(), LF_FACESIZE - 1);
  std::copy_n(FName.data(), n, lf.lfFaceName);
  return lf;
}

HFONT TFont::GetHandle() {
  // The handle is made once and kept until Changed drops it, so asking repeatedly takes no further
  // reference.
  if (!FHandle) FHandle = AcquireFont(GetLogFont());
  return FHandle;
}

// Only the description is read from Value. The caller keeps that handle, and this font makes its
// own from the description when next asked.
void TFont::SetHandle(HFONT Value) {
  LOGFONTW lf;
  // A null handle, or one the platform cannot describe, leaves the font untouched and fires
  // nothing.
  if (!Value || GetObjectW(Value, sizeof lf, &lf) == 0) return;
  FHeight = lf.lfHeight;
  FOrientation = lf.lfEscapement;
  FStyle = TFontStyles{};
  // The weight is reduced to bold or not: 700 and above is bold, while 600 comes back as normal
  // weight.
  if (lf.lfWeight >= FW_BOLD) FStyle.Include(fsBold);
  if (lf.lfItalic) FStyle.Include(fsItalic);
  if (lf.lfUnderline) FStyle.Include(fsUnderline);
  if (lf.lfStrikeOut) FStyle.Include(fsStrikeOut);
  FCharset = lf.lfCharSet;
  FQuality = lf.lfQuality <= CLEARTYPE_NATURAL_QUALITY ? static_cast<TFontQuality>(lf.lfQuality) : fqDefault;
  // The low two bits hold the pitch; the font family in the upper bits is ignored.
  switch (lf.lfPitchAndFamily & 0x03) {
    case VARIABLE_PITCH: FPitch = fpVariable; break;
    case FIXED_PITCH: FPitch = fpFixed; break;
    default: FPitch = fpDefault; break;
  }
  // The name ends at the first null, or at the end of the array if there is none.
  FName.assign(lf.lfFaceName, std::find(lf.lfFaceName, lf.lfFaceName + LF_FACESIZE, u'\0'));
  Changed();
}

void TFont::SetCharset(TFontCharset Value) {
  if (FCharset == Value) return;
  FCharset = Value;
  Changed();
}

void TFont::SetColor(TColor Value) {
  if (FColor == Value) return;
  // The handle is kept, yet listeners must still hear of the change, since a canvas sets the text
  // colour when it selects the font.
  FColor = Value;
  // The colour is not part of the handle.
  inherited::Changed();
}

void TFont::SetHeight(Integer Value) {
  if (FHeight == Value) return;
  FHeight = Value;
  Changed();
}

void TFont::SetName(const TFontName& Value) {
  // An empty name is ignored, so the font keeps the one it has.
  if (Value.empty() || FName == Value) return;
  FName = Value;
  Changed();
}

void TFont::SetOrientation(Integer Value) {
  if (FOrientation == Value) return;
  FOrientation = Value;
  Changed();
}

void TFont::SetPitch(TFontPitch Value) {
  if (FPitch == Value) return;
  FPitch = Value;
  Changed();
}

// The sign turns round: a negative height gives a positive size. MulDiv rounds to the nearest, so
// size 8 at 96 pixels per inch becomes height -11 and reads back as 8.
Integer TFont::GetSize() const { return -MulDiv(FHeight, PointsPerInch, FPixelsPerInch); }

void TFont::SetSize(Integer Value) { SetHeight(-MulDiv(Value, FPixelsPerInch, PointsPerInch)); }

void TFont::SetStyle(TFontStyles Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  Changed();
}

void TFont::SetQuality(TFontQuality Value) {
  if (FQuality == Value) return;
  FQuality = Value;
  Changed();
}

// ---- TPen ----

ORV_ENUM_TYPEINFO(TPenStyle, u"psSolid", u"psDash", u"psDot", u"psDashDot", u"psDashDotDot", u"psClear",
                  u"psInsideFrame", u"psUserStyle", u"psAlternate")
ORV_ENUM_TYPEINFO(TPenMode, u"pmBlack", u"pmWhite", u"pmNop", u"pmNot", u"pmCopy", u"pmNotCopy", u"pmMergePenNot",
                  u"pmMaskPenNot", u"pmMergeNotPen", u"pmMaskNotPen", u"pmMerge", u"pmNotMerge", u"pmMask",
                  u"pmNotMask", u"pmXor", u"pmNotXor")

ORV_CLASS_IMPL_PUBLISHED(TPen, TGraphicsObject) {
  p.Int("Color", &TPen::GetColor, &TPen::SetColor, clBlack, TypeInfoColor())
      .Enum("Mode", &TPen::GetMode, &TPen::SetMode, pmCopy)
      .Enum("Style", &TPen::GetStyle, &TPen::SetStyle, psSolid)
      .Int("Width", &TPen::GetWidth, &TPen::SetWidth, 1);
}

int PenModeToRop2(TPenMode Mode) {
  // The table is indexed by the mode's position, so its order must match TPenMode. A value outside
  // 0 to 15 draws as pmCopy would.
  static const int rop2[] = {R2_BLACK,       R2_WHITE,      R2_NOP,        R2_NOT,         R2_COPYPEN,  R2_NOTCOPYPEN,
                             R2_MERGEPENNOT, R2_MASKPENNOT, R2_MERGENOTPEN, R2_MASKNOTPEN, R2_MERGEPEN, R2_NOTMERGEPEN,
                             R2_MASKPEN,     R2_NOTMASKPEN, R2_XORPEN,      R2_NOTXORPEN};
  const int i = static_cast<int>(Mode);
  return i >= 0 && i < 16 ? rop2[i] : R2_COPYPEN;
}

TPen::~TPen() { ReleaseHandle(); }

void TPen::ReleaseHandle() {
  HPEN h = FHandle;
  FHandle = nullptr;
  ReleasePen(h);
}

void TPen::Assign(const TPersistent* Source) {
  const auto* pen = dynamic_cast<const TPen*>(Source);
  if (!pen) {
    inherited::Assign(Source);
    return;
  }
  if (pen == this) return;
  FColor = pen->FColor;
  FMode = pen->FMode;
  FStyle = pen->FStyle;
  FWidth = pen->FWidth;
  // The handle of the old description has to go before listeners are told, or the next GetHandle
  // would still return it.
  ReleaseHandle();
  Changed();
}

HPEN TPen::GetHandle() {
  if (!FHandle) {
    LOGPEN lp;
    lp.lopnStyle = static_cast<UINT>(FStyle);  // the styles keep the platform's order
    lp.lopnWidth.x = FWidth;
    lp.lopnColor = static_cast<COLORREF>(ColorToRGB(FColor));
    FHandle = AcquirePen(lp);
    // If the platform refuses the style, a solid pen of the same width and colour stands in.
    // FStyle keeps the style that was asked for.
    if (!FHandle) {
      lp.lopnStyle = PS_SOLID;
      FHandle = AcquirePen(lp);
    }
  }
  return FHandle;
}

void TPen::SetHandle(HPEN Value) {
  LOGPEN lp;
  // As with fonts, the handle is only read and remains the caller's; null or an unreadable one
  // changes nothing.
  if (!Value || GetObjectW(Value, sizeof lp, &lp) == 0) return;
  // The style field can carry other bits, such as end caps and joins, which are masked off. A
  // style beyond PS_ALTERNATE becomes solid.
  const UINT style = lp.lopnStyle & PS_STYLE_MASK;
  FStyle = style <= PS_ALTERNATE ? static_cast<TPenStyle>(style) : psSolid;
  FWidth = lp.lopnWidth.x;
  // Clearing the top byte keeps the value from being negative, which ColorToRGB would take for a
  // system colour.
  FColor = static_cast<TColor>(lp.lopnColor & 0x00FFFFFF);
  ReleaseHandle();
  Changed();
}

void TPen::SetColor(TColor Value) {
  if (FColor == Value) return;
  FColor = Value;
  ReleaseHandle();
  Changed();
}

void TPen::SetMode(TPenMode Value) {
  if (FMode == Value) return;
  // The mode is not part of the pen handle, so the handle stays. The notification is enough,
  // because CreatePen applies the mode to the context.
  FMode = Value;
  Changed();
}

void TPen::SetStyle(TPenStyle Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  ReleaseHandle();
  Changed();
}

void TPen::SetWidth(Integer Value) {
  // A negative width is ignored without an error; zero is accepted.
  if (Value < 0 || FWidth == Value) return;
  FWidth = Value;
  ReleaseHandle();
  Changed();
}

// ---- TBrush ----

ORV_ENUM_TYPEINFO(TBrushStyle, u"bsSolid", u"bsClear", u"bsHorizontal", u"bsVertical", u"bsFDiagonal", u"bsBDiagonal",
                  u"bsCross", u"bsDiagCross")

ORV_CLASS_IMPL_PUBLISHED(TBrush, TGraphicsObject) {
  p.Int("Color", &TBrush::GetColor, &TBrush::SetColor, clWhite, TypeInfoColor())
      .Enum("Style", &TBrush::GetStyle, &TBrush::SetStyle, bsSolid);
}

TBrush::~TBrush() { ReleaseHandle(); }

void TBrush::ReleaseHandle() {
  HBRUSH h = FHandle;
  FHandle = nullptr;
  ReleaseBrush(h);
}

void TBrush::Assign(const TPersistent* Source) {
  const auto* brush = dynamic_cast<const TBrush*>(Source);
  if (!brush) {
    inherited::Assign(Source);
    return;
  }
  if (brush == this) return;
  FColor = brush->FColor;
  FStyle = brush->FStyle;
  // Both brushes refer to the same bitmap afterwards, but each makes its own pattern handle from
  // it.
  FBitmap = brush->FBitmap;
  ReleaseHandle();
  Changed();
}

HBRUSH TBrush::GetHandle() {
  // A bitmap that is not empty takes precedence over colour and style. Its pattern brush bypasses
  // the cache, so ReleaseBrush deletes it outright.
  if (!FHandle && FBitmap && !FBitmap->GetEmpty()) FHandle = CreatePatternBrush(FBitmap->GetHandle());
  // This also catches a pattern brush that could not be made, which then falls back to colour and
  // style.
  if (!FHandle) {
    LOGBRUSH lb;
    lb.lbColor = static_cast<COLORREF>(ColorToRGB(FColor));
    if (FStyle == bsSolid) {
      lb.lbStyle = BS_SOLID;
    } else if (FStyle == bsClear) {
      lb.lbStyle = BS_HOLLOW;
    } else {
      lb.lbStyle = BS_HATCHED;
      // The hatch number is the distance from bsHorizontal: bsCross is at 6 and bsHorizontal at 2,
      // which gives 4, the platform's HS_CROSS.
      lb.lbHatch = static_cast<std::uintptr_t>(FStyle - bsHorizontal);  // the hatches keep the platform's order
    }
    FHandle = AcquireBrush(lb);
  }
  return FHandle;
}

void TBrush::SetHandle(HBRUSH Value) {
  LOGBRUSH lb;
  if (!Value || GetObjectW(Value, sizeof lb, &lb) == 0) return;
  FColor = static_cast<TColor>(lb.lbColor & 0x00FFFFFF);
  // Hollow and the known hatches map to their styles. Anything else, a pattern included, is taken
  // as solid.
  if (lb.lbStyle == BS_HOLLOW)
    FStyle = bsClear;
  else if (lb.lbStyle == BS_HATCHED && lb.lbHatch <= HS_DIAGCROSS)
    FStyle = static_cast<TBrushStyle>(bsHorizontal + static_cast<int>(lb.lbHatch));
  else
    FStyle = bsSolid;
  ReleaseHandle();
  Changed();
}

void TBrush::SetColor(TColor Value) {
  // Giving a clear brush a colour makes it solid, even if the colour is the one it already holds,
  // so equal colours may return early only when the brush is not clear.
  if (FColor == Value && FStyle != bsClear) return;
  FColor = Value;
  if (FStyle == bsClear) FStyle = bsSolid;
  ReleaseHandle();
  Changed();
}

void TBrush::SetStyle(TBrushStyle Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  ReleaseHandle();
  Changed();
}

void TBrush::SetBitmap(TBitmap* Value) {
  // Bitmaps are compared by address, so passing the same object again does nothing. Null takes the
  // pattern away and lets colour and style count again.
  if (FBitmap == Value) return;
  FBitmap = Value;
  ReleaseHandle();
  Changed();
}

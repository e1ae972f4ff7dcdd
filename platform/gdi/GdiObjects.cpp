// Drawing objects behind their handles: the registry that validates handles,
// the stock objects, pens and brushes, and the generic object calls
// (SelectObject, GetObject, DeleteObject, GetStockObject).
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <unordered_set>

#include "platform/gdi/GdiInternal.h"
#include "platform/rtl/UnitRegistry.h"

namespace orv::detail {
namespace {

constexpr int kStockCount = 20;
// The dialog font of the classic desktop: 8 points at 96 dpi.
constexpr LONG kGuiFontHeight = -11;
constexpr LONG kSystemFontHeight = 16;

struct GdiGlobals {
  std::mutex mu;
  std::unordered_set<GdiObject*> objects;
  std::unordered_set<HDC__*> dcs;
  GdiObject* stock[kStockCount] = {};
  BitmapObject* defaultBitmap = nullptr;
  int screenW = 1280;
  int screenH = 1024;
};
GdiGlobals* g_gdi = nullptr;

// Handles are checked on every drawing call, mostly the same few over and
// over: each thread remembers the last ones found live. Only what is found in
// the registry is remembered, and each handle counts the threads that may
// remember it. Ending a handle forgets it in the ending thread; if another
// thread may still remember it, the count below moves on, which makes every
// thread forget all it remembers, before the memory may be reused. (A thread
// that forgets everything leaves the counts of what it held as they were:
// they may be too high, never too low.) A context or object made and ended
// on one thread, as every paint does, ends without making the others forget.
std::atomic<std::uint64_t> g_handleEpoch{1};
constexpr int kRememberedObjects = 8;
struct TRememberedHandles {
  std::uint64_t epoch = 0;
  HDC__* dc = nullptr;
  GdiObject* objects[kRememberedObjects] = {};
  int next = 0;
  bool Current() {
    const std::uint64_t now = g_handleEpoch.load(std::memory_order_acquire);
    if (epoch == now) return true;
    *this = TRememberedHandles{};
    epoch = now;
    return false;
  }
};
thread_local TRememberedHandles t_remembered;
void HandleEnded() { g_handleEpoch.fetch_add(1, std::memory_order_acq_rel); }

// Under the registry's lock: the thread forgets a handle that ends, and
// whether another thread may still remember it.
template <typename T>
bool ForgetEnded(T* ended) {
  TRememberedHandles& seen = t_remembered;
  if (seen.Current()) {
    if constexpr (std::is_same_v<T, HDC__>) {
      if (seen.dc == ended) {
        seen.dc = nullptr;
        --ended->remembered;
      }
    } else {
      for (GdiObject*& known : seen.objects)
        if (known == ended) {
          known = nullptr;
          --ended->remembered;
        }
    }
  }
  return ended->remembered > 0;
}

GdiObject* MakeStockPen(UINT style, COLORREF c) {
  auto* p = new PenObject;
  p->style = style;
  p->color = c;
  return p;
}
GdiObject* MakeStockBrush(UINT style, COLORREF c) {
  auto* b = new BrushObject;
  b->style = style;
  b->color = c;
  return b;
}
GdiObject* MakeStockFont(const char16_t* face, LONG height, LONG weight) {
  auto* f = new FontObject;
  f->lf.lfHeight = height;
  f->lf.lfWeight = weight;
  f->lf.lfCharSet = DEFAULT_CHARSET;
  std::u16string_view name(face);
  std::copy(name.begin(), name.end(), f->lf.lfFaceName);
  return f;
}

void CreateStock(GdiGlobals& g) {
  g.stock[WHITE_BRUSH] = MakeStockBrush(BS_SOLID, RGB(255, 255, 255));
  g.stock[LTGRAY_BRUSH] = MakeStockBrush(BS_SOLID, RGB(192, 192, 192));
  g.stock[GRAY_BRUSH] = MakeStockBrush(BS_SOLID, RGB(128, 128, 128));
  g.stock[DKGRAY_BRUSH] = MakeStockBrush(BS_SOLID, RGB(64, 64, 64));
  g.stock[BLACK_BRUSH] = MakeStockBrush(BS_SOLID, RGB(0, 0, 0));
  g.stock[NULL_BRUSH] = MakeStockBrush(BS_NULL, 0);
  g.stock[WHITE_PEN] = MakeStockPen(PS_SOLID, RGB(255, 255, 255));
  g.stock[BLACK_PEN] = MakeStockPen(PS_SOLID, RGB(0, 0, 0));
  g.stock[NULL_PEN] = MakeStockPen(PS_NULL, 0);
  g.stock[OEM_FIXED_FONT] = MakeStockFont(u"Courier New", -12, FW_NORMAL);
  g.stock[ANSI_FIXED_FONT] = MakeStockFont(u"Courier New", -12, FW_NORMAL);
  g.stock[ANSI_VAR_FONT] = MakeStockFont(u"MS Sans Serif", kGuiFontHeight, FW_NORMAL);
  g.stock[SYSTEM_FONT] = MakeStockFont(u"System", kSystemFontHeight, FW_BOLD);
  g.stock[DEVICE_DEFAULT_FONT] = MakeStockFont(u"System", kSystemFontHeight, FW_BOLD);
  auto* pal = new PaletteObject;
  pal->entries.assign(SystemPalette(), SystemPalette() + 20);
  g.stock[DEFAULT_PALETTE] = pal;
  g.stock[SYSTEM_FIXED_FONT] = MakeStockFont(u"Courier New", kSystemFontHeight, FW_NORMAL);
  g.stock[DEFAULT_GUI_FONT] = MakeStockFont(u"MS Shell Dlg", kGuiFontHeight, FW_NORMAL);
  auto* dcBrush = static_cast<BrushObject*>(MakeStockBrush(BS_SOLID, RGB(255, 255, 255)));
  dcBrush->dcBrush = true;
  g.stock[DC_BRUSH] = dcBrush;
  auto* dcPen = static_cast<PenObject*>(MakeStockPen(PS_SOLID, 0));
  dcPen->dcPen = true;
  g.stock[DC_PEN] = dcPen;
  g.defaultBitmap = new BitmapObject;
  g.defaultBitmap->surf.Resize(1, 1, 0xFFFFFFFFu);
  g.defaultBitmap->mono = true;
  g.defaultBitmap->bpp = 1;
  g.defaultBitmap->stock = true;
  g.objects.insert(g.defaultBitmap);
  for (GdiObject* o : g.stock) {
    if (!o) continue;
    o->stock = true;
    g.objects.insert(o);
  }
}

GdiGlobals& G() {
  if (!g_gdi) {
    g_gdi = new GdiGlobals;
    CreateStock(*g_gdi);
  }
  return *g_gdi;
}

void StopGdi() {
  if (!g_gdi) return;
  GdiGlobals* g = g_gdi;
  // Contexts first: they release the objects they hold.
  for (HDC__* dc : g->dcs) delete dc;
  g->dcs.clear();
  for (GdiObject* o : g->objects) delete o;
  HandleEnded();
  g_gdi = nullptr;
  delete g;
}

}  // namespace

namespace {

// Under the registry's lock, of a live handle: the thread remembers it in
// place of the one it remembered longest. Asked again under the lock, where
// handles end: what the thread still remembers is live.
void Remember(HDC__* dc) {
  TRememberedHandles& seen = t_remembered;
  if (seen.Current() && seen.dc) --seen.dc->remembered;
  seen.dc = dc;
  ++dc->remembered;
}

void Remember(GdiObject* o) {
  TRememberedHandles& seen = t_remembered;
  const bool current = seen.Current();
  GdiObject*& slot = seen.objects[seen.next];
  if (current && slot) --slot->remembered;
  slot = o;
  ++o->remembered;
  seen.next = (seen.next + 1) % kRememberedObjects;
}

}  // namespace

HDC__* CheckDC(HDC hdc) {
  if (!hdc) return nullptr;
  TRememberedHandles& seen = t_remembered;
  if (seen.Current() && seen.dc == hdc) return hdc;
  GdiGlobals& g = G();
  std::lock_guard lock(g.mu);
  if (!g.dcs.count(hdc)) return nullptr;
  Remember(hdc);
  return hdc;
}

void RegisterDC(HDC__* dc) {
  GdiGlobals& g = G();
  std::lock_guard lock(g.mu);
  g.dcs.insert(dc);
  Remember(dc);  // a new context is drawn on next, mostly by the thread that made it
}

bool UnregisterDC(HDC__* dc) {
  GdiGlobals& g = G();
  std::lock_guard lock(g.mu);
  const bool known = g.dcs.erase(dc) > 0;
  if (known && ForgetEnded(dc)) HandleEnded();
  return known;
}

GdiObject* CheckObject(HGDIOBJ h) {
  if (!h) return nullptr;
  auto* o = reinterpret_cast<GdiObject*>(h);
  TRememberedHandles& seen = t_remembered;
  if (seen.Current())
    for (const GdiObject* known : seen.objects)
      if (known == o) return o;
  GdiGlobals& g = G();
  // Stock objects live as long as the registry, and are selected back into
  // every context a control has painted on.
  for (GdiObject* stock : g.stock)
    if (stock == o) return o;
  if (o == g.defaultBitmap) return o;
  std::lock_guard lock(g.mu);
  if (!g.objects.count(o)) return nullptr;
  Remember(o);
  return o;
}

HGDIOBJ Register(GdiObject* obj) {
  GdiGlobals& g = G();
  std::lock_guard lock(g.mu);
  g.objects.insert(obj);
  Remember(obj);  // a new object is selected next, mostly by the thread that made it
  return reinterpret_cast<HGDIOBJ>(obj);
}

HGDIOBJ HandleOf(const GdiObject* obj) { return reinterpret_cast<HGDIOBJ>(const_cast<GdiObject*>(obj)); }

GdiObject* StockObject(int index) {
  if (index < 0 || index >= kStockCount) return nullptr;
  return G().stock[index];
}

BitmapObject* DefaultBitmap() { return G().defaultBitmap; }
int ScreenWidth() { return G().screenW; }
int ScreenHeight() { return G().screenH; }

void ReleaseObjectRef(GdiObject* obj) {
  if (--obj->refs == 0 && obj->deletePending) delete obj;
}

}  // namespace orv::detail

using namespace orv::detail;

ORV_UNIT(GdiObjects, UnitLevel::Gdi, 0, [] { (void)orv::detail::StockObject(0); }, [] { orv::detail::StopGdi(); });

void SetScreenSize(int width, int height) {
  if (width <= 0 || height <= 0) return;
  G().screenW = width;
  G().screenH = height;
}

HGDIOBJ GetStockObject(int index) {
  GdiObject* o = StockObject(index);
  return o ? HandleOf(o) : nullptr;
}

DWORD GetObjectType(HGDIOBJ h) {
  if (HDC__* dc = CheckDC(reinterpret_cast<HDC>(h))) return dc->kind == HDC__::Kind::Memory ? OBJ_MEMDC : OBJ_DC;
  GdiObject* o = CheckObject(h);
  if (!o) return 0;
  if (o->kind == OBJ_PEN && static_cast<PenObject*>(o)->extended) return OBJ_EXTPEN;
  return o->kind;
}

BOOL DeleteObject(HGDIOBJ h) {
  GdiObject* o = CheckObject(h);
  if (!o) return 0;
  if (o->stock) return 1;
  {
    auto& g = *g_gdi;
    std::lock_guard lock(g.mu);
    g.objects.erase(o);
    if (ForgetEnded(o)) HandleEnded();
  }
  // An object still selected somewhere lives on until the last context lets
  // go of it; its handle is invalid from now on.
  if (o->refs > 0)
    o->deletePending = true;
  else
    delete o;
  return 1;
}

// ---- pens -----------------------------------------------------------------------------
HPEN CreatePen(int style, int width, COLORREF color) {
  UINT kind = static_cast<UINT>(style) & PS_STYLE_MASK;
  if (kind > PS_INSIDEFRAME) return nullptr;
  auto* p = new PenObject;
  p->style = kind;
  p->width = std::max(width, 0);
  // Styled lines exist only one pixel wide; wider ones are solid.
  if (p->width > 1 && kind >= PS_DASH && kind <= PS_DASHDOTDOT) p->style = PS_SOLID;
  p->color = color;
  return Handle<HPEN>(p);
}

HPEN CreatePenIndirect(const LOGPEN* lp) {
  if (!lp) return nullptr;
  return CreatePen(static_cast<int>(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor);
}

HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* lb, DWORD styleCount, const DWORD* styles) {
  if (!lb) return nullptr;
  const UINT kind = style & PS_STYLE_MASK;
  const bool cosmetic = (style & PS_TYPE_MASK) == PS_COSMETIC;
  if (cosmetic && width != 1) return nullptr;
  if (kind == PS_ALTERNATE && !cosmetic) return nullptr;
  if (kind == PS_USERSTYLE) return nullptr;  // user dash tables are not drawn here
  auto* p = new PenObject;
  p->style = style;
  p->width = static_cast<int>(width);
  p->color = lb->lbStyle == BS_NULL ? 0 : lb->lbColor;
  if (lb->lbStyle == BS_NULL) p->style = (style & ~PS_STYLE_MASK) | PS_NULL;
  p->extended = true;
  return Handle<HPEN>(p);
}

// ---- brushes --------------------------------------------------------------------------
HBRUSH CreateSolidBrush(COLORREF color) {
  auto* b = new BrushObject;
  b->color = color;
  return Handle<HBRUSH>(b);
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return nullptr;
  auto* b = new BrushObject;
  b->style = BS_HATCHED;
  b->hatch = hatch;
  b->color = color;
  return Handle<HBRUSH>(b);
}

HBRUSH CreatePatternBrush(HBITMAP hbm) {
  BitmapObject* bm = CheckBitmap(hbm);
  if (!bm || bm->surf.width <= 0 || bm->surf.height <= 0) return nullptr;
  bm->Import();
  auto* b = new BrushObject;
  b->style = BS_PATTERN;
  b->patW = bm->surf.width;
  b->patH = bm->surf.height;
  b->patMono = bm->mono;
  b->pattern = bm->surf.pixels;
  return Handle<HBRUSH>(b);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
  if (!lb) return nullptr;
  switch (lb->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(lb->lbColor);
    case BS_NULL: {
      auto* b = new BrushObject;
      b->style = BS_NULL;
      return Handle<HBRUSH>(b);
    }
    case BS_HATCHED: return CreateHatchBrush(static_cast<int>(lb->lbHatch), lb->lbColor);
    case BS_PATTERN: return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
    default: return nullptr;
  }
}

// ---- selection ------------------------------------------------------------------------
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
  HDC__* dc = CheckDC(hdc);
  if (!dc) return nullptr;
  GdiObject* o = CheckObject(h);
  if (!o) return nullptr;
  DCState& s = dc->s;
  switch (o->kind) {
    case OBJ_PEN: {
      HGDIOBJ old = HandleOf(s.pen.get());
      s.pen = static_cast<PenObject*>(o);
      return old;
    }
    case OBJ_BRUSH: {
      HGDIOBJ old = HandleOf(s.brush.get());
      s.brush = static_cast<BrushObject*>(o);
      return old;
    }
    case OBJ_FONT: {
      HGDIOBJ old = HandleOf(s.font.get());
      s.font = static_cast<FontObject*>(o);
      return old;
    }
    case OBJ_BITMAP: {
      if (dc->kind != HDC__::Kind::Memory) return nullptr;
      auto* bm = static_cast<BitmapObject*>(o);
      // A bitmap lives in one memory context at a time (the stock 1x1
      // bitmap excepted).
      if (bm != s.bitmap.get() && bm->refs > 0 && !bm->stock) return nullptr;
      HGDIOBJ old = HandleOf(s.bitmap.get());
      s.bitmap = bm;
      dc->ClipChanged();
      return old;
    }
    case OBJ_REGION: {
      const int kind = SelectClipRgn(hdc, static_cast<HRGN>(h));
      return reinterpret_cast<HGDIOBJ>(static_cast<std::intptr_t>(kind));
    }
    default: return nullptr;
  }
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  HDC__* dc = CheckDC(hdc);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN: return HandleOf(dc->s.pen.get());
    case OBJ_BRUSH: return HandleOf(dc->s.brush.get());
    case OBJ_FONT: return HandleOf(dc->s.font.get());
    case OBJ_PAL: return HandleOf(dc->s.palette.get());
    case OBJ_BITMAP: return dc->s.bitmap ? HandleOf(dc->s.bitmap.get()) : nullptr;
    default: return nullptr;
  }
}

// ---- GetObject ------------------------------------------------------------------------
namespace {
template <class T>
int CopyOut(const T& value, int size, void* buffer) {
  if (!buffer) return static_cast<int>(sizeof(T));
  const int n = std::min<int>(size, sizeof(T));
  if (n <= 0) return 0;
  std::memcpy(buffer, &value, static_cast<std::size_t>(n));
  return n;
}
}  // namespace

int GetObjectW(HGDIOBJ h, int size, void* buffer) {
  GdiObject* o = CheckObject(h);
  if (!o) return 0;
  switch (o->kind) {
    case OBJ_PEN: {
      auto* p = static_cast<PenObject*>(o);
      if (p->extended) {
        EXTLOGPEN e;
        e.elpPenStyle = p->style;
        e.elpWidth = static_cast<DWORD>(p->width);
        e.elpBrushStyle = p->Kind() == PS_NULL ? BS_NULL : BS_SOLID;
        e.elpColor = p->color;
        return CopyOut(e, size, buffer);
      }
      LOGPEN lp;
      lp.lopnStyle = p->style;
      lp.lopnWidth.x = p->width;
      lp.lopnColor = p->color;
      return CopyOut(lp, size, buffer);
    }
    case OBJ_BRUSH: {
      auto* b = static_cast<BrushObject*>(o);
      LOGBRUSH lb;
      lb.lbStyle = b->style;
      lb.lbColor = b->style == BS_PATTERN ? 0 : b->color;
      lb.lbHatch = b->style == BS_HATCHED ? static_cast<std::uintptr_t>(b->hatch) : 0;
      return CopyOut(lb, size, buffer);
    }
    case OBJ_FONT: return CopyOut(static_cast<FontObject*>(o)->lf, size, buffer);
    case OBJ_PAL: {
      const auto count = static_cast<WORD>(static_cast<PaletteObject*>(o)->entries.size());
      return CopyOut(count, size, buffer);
    }
    case OBJ_BITMAP: {
      auto* bm = static_cast<BitmapObject*>(o);
      BITMAP b;
      b.bmWidth = bm->surf.width;
      b.bmHeight = bm->surf.height;
      b.bmPlanes = 1;
      b.bmBitsPixel = static_cast<WORD>(bm->bpp);
      b.bmWidthBytes = bm->WidthBytes();
      b.bmBits = bm->dib ? bm->Bits() : nullptr;
      if (bm->dib && buffer && size >= static_cast<int>(sizeof(DIBSECTION))) {
        DIBSECTION ds;
        ds.dsBm = b;
        ds.dsBmih.biWidth = bm->fmt.width;
        ds.dsBmih.biHeight = bm->fmt.topDown ? -bm->fmt.height : bm->fmt.height;
        ds.dsBmih.biBitCount = static_cast<WORD>(bm->fmt.bpp);
        ds.dsBmih.biCompression = bm->fmt.compression;
        ds.dsBmih.biSizeImage = static_cast<DWORD>(bm->fmt.ImageSize());
        ds.dsBmih.biClrUsed = static_cast<DWORD>(bm->fmt.colors.size());
        std::copy(std::begin(bm->fmt.masks), std::end(bm->fmt.masks), ds.dsBitfields);
        return CopyOut(ds, size, buffer);
      }
      return CopyOut(b, size, buffer);
    }
    default: return 0;
  }
}

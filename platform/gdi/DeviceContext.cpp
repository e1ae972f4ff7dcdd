// Device contexts: creation over a memory bitmap, an existing surface or the
// display, the drawing state and its save stack, coordinate origins, device
// capabilities, single pixels, and the clip region.
#include <algorithm>
#include <cmath>

#include "platform/gdi/GdiInternal.h"
#include "platform/gdi/SurfaceClip.h"

using namespace orv::detail;

namespace {

// Makes, recycles and ends device contexts and carries out the calls that change or read their
// state. The drawing state sits in `s`, which SaveDC and RestoreDC copy as a whole. The clip that
// drawing uses is a cached list of device rectangles, built by ClipRects from the surface size,
// the base clip and the selected clip. Code that changes one of those must therefore call
// ClipChanged, BaseClipChanged or ClipNarrowed before the list is read again. Single pixels,
// visibility tests and clip boxes rely on that list to stay within the surface.
constexpr int kLogPixels = 96;
constexpr double kMillimetresPerInch = 25.4;
constexpr int SB_CONST_ALPHA = 1;
constexpr int SB_PIXEL_ALPHA = 2;

// Contexts ended on this thread, blank, for the next ones made: a paint makes
// and ends one for every window it draws. A blank context refers to no drawing
// object, so those left at the thread's end are freed without the registry.
constexpr std::size_t kSpareDCs = 8;
thread_local std::vector<std::unique_ptr<HDC__>> t_spareDCs;

}  // namespace

// Naming the list is enough to have it built on this thread. Thread-local objects are destroyed in
// reverse order of construction, so the moment of this call decides which of them outlive the
// list.
void orv::detail::MakeSpareDCList() { (void)&t_spareDCs; }

namespace {

HDC__* NewDC(HDC__::Kind kind) {
  HDC__* dc = nullptr;
  if (!t_spareDCs.empty()) {
    // Ownership leaves the list here; the context is then a bare pointer until DeleteDC takes it
    // back or frees it.
    dc = t_spareDCs.back().release();
    t_spareDCs.pop_back();
  } else {
    dc = new HDC__;
  }
  dc->kind = kind;
  // A recycled context comes back without objects, so the defaults are selected each time, for new
  // and reused ones alike.
  dc->s.pen = static_cast<PenObject*>(StockObject(BLACK_PEN));
  dc->s.brush = static_cast<BrushObject*>(StockObject(WHITE_BRUSH));
  dc->s.font = static_cast<FontObject*>(StockObject(SYSTEM_FONT));
  dc->s.palette = static_cast<PaletteObject*>(StockObject(DEFAULT_PALETTE));
  // Only a memory context draws on a selected bitmap; Surface() looks at `s.bitmap` for that kind
  // alone.
  if (kind == HDC__::Kind::Memory) dc->s.bitmap = DefaultBitmap();
  RegisterDC(dc);
  return dc;
}

// A Display context has no surface and so a size of 0 by 0, which makes this rectangle empty.
RECT WholeSurface(HDC__* dc) { return RECT{0, 0, dc->Width(), dc->Height()}; }

// The clip region a combining call starts from: the selected one, or the
// whole surface when there is none.
Region CurrentClipOrWhole(HDC__* dc) {
  if (dc->s.clip) return *dc->s.clip;
  return Region(WholeSurface(dc));
}

// Of the context's clip as drawing will use it (made once, kept until the
// clip changes again).
int EffectiveKind(HDC__* dc) {
  // Reading the list brings it up to date first, so the answer includes the base clip and the
  // surface's size, not just the selected region.
  const std::vector<RECT>& rects = dc->ClipRects();
  if (rects.empty()) return NULLREGION;
  return rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

}  // namespace

// ---- HDC__ -----------------------------------------------------------------------------
TSurface* HDC__::Surface() const {
  switch (kind) {
    case Kind::Surface:
      // The surface is made on the first request and kept in `external`, after which the maker is
      // not asked again. Calling this merely to look has that cost, which is why Width and Height
      // avoid it.
      if (!external && deferred) external = deferred(deferredContext);
      return external;
    case Kind::Memory: return s.bitmap ? &s.bitmap->surf : nullptr;
    default: return nullptr;
  }
}

int HDC__::Width() const {
  // Answered from the promised size while there is no surface; going through Surface() would
  // create the pixels just to measure them.
  if (kind == Kind::Surface && !external && deferred) return deferredW;
  const TSurface* surf = Surface();
  return surf ? surf->width : 0;
}

int HDC__::Height() const {
  if (kind == Kind::Surface && !external && deferred) return deferredH;
  const TSurface* surf = Surface();
  return surf ? surf->height : 0;
}

Region HDC__::EffectiveClip() {
  // Starting from the surface's rectangle means the result can't reach past the pixels. The other
  // two clips can only narrow it, and an absent one sets no limit.
  Region r(RECT{0, 0, Width(), Height()});
  if (baseClip) r.Intersect(*baseClip);
  if (s.clip) r.Intersect(*s.clip);
  return r;
}

void HDC__::Blank() {
  // The three vectors are moved out so that their memory survives the reset: they are emptied, the
  // context is overwritten with a fresh one, and they are put back for the next user.
  std::vector<DCState> keepSaved = std::move(saved);
  std::vector<std::shared_ptr<const TClip>> keepClips = std::move(savedClips_);
  std::vector<PathFigure> keepPath = std::move(path);
  keepSaved.clear();
  keepClips.clear();
  keepPath.clear();
  *this = HDC__{};
  // This has to follow the reset, which would otherwise replace the kept buffers with empty ones.
  saved = std::move(keepSaved);
  savedClips_ = std::move(keepClips);
  path = std::move(keepPath);
}

const std::vector<RECT>& HDC__::ClipRects() {
  // A surface may be resized under its context (a window that grows); the
  // clip is then made again so that it never reaches past the pixels.
  const int w = Width(), h = Height();
  // Remade when there is no list yet, when it was marked stale, or when the surface's size differs
  // from the one it was made for.
  if (!clip_ || clipStale_ || clip_->w != w || clip_->h != h) {
    // A new object is built instead of changing the old one, because a saved level may share it
    // and needs its contents unchanged.
    auto made = std::make_shared<TClip>();
    made->w = w;
    made->h = h;
    const Region r = EffectiveClip();
    made->rects = r.Rects();
    made->bounds = r.Box();
    clip_ = std::move(made);
    clipStale_ = false;
  }
  // The reference points into the current clip object, so callers must not hold it across a call
  // that changes the clip.
  return clip_->rects;
}

void HDC__::ClipNarrowed(const RECT& r) {
  // The shortcut needs a list that is up to date. Without one the clip is only marked stale, and
  // ClipRects later builds it from the full clips.
  if (!clip_ || clipStale_ || clip_->w != Width() || clip_->h != Height()) {
    clipStale_ = true;
    return;
  }
  // The rectangles are in bands (rows of equal top and bottom, left to right,
  // the bands top to bottom), and bands that meet with the same columns are
  // one. Cutting keeps the bands; where it leaves two that meet alike they
  // are joined, so the list is the one the regions would make.
  auto made = std::make_shared<TClip>();
  made->w = clip_->w;
  made->h = clip_->h;
  std::vector<RECT>& out = made->rects;
  const std::vector<RECT>& in = clip_->rects;
  std::size_t prevBand = 0;  // where the last band written begins
  // Only the bands across r are looked at: the first is found by halving
  // (bottoms never fall down the list), and the walk ends below r. A child
  // control narrows a clip of its parent's many rectangles to a few.
  const auto first = std::partition_point(in.begin(), in.end(), [&r](const RECT& c) { return c.bottom <= r.top; });
  for (std::size_t i = static_cast<std::size_t>(first - in.begin()); i < in.size() && in[i].top < r.bottom;) {
    // `end` stops one past the last rectangle with the same top, so i to end is one whole band.
    std::size_t end = i;
    while (end < in.size() && in[end].top == in[i].top) ++end;
    const int top = std::max(in[i].top, r.top), bottom = std::min(in[i].bottom, r.bottom);
    if (top < bottom) {
      const std::size_t band = out.size();
      for (std::size_t k = i; k < end; ++k) {
        // Example: {0,0,10,10} and {0,10,4,20} cut by {2,5,8,15} give {2,5,8,10} and {2,10,4,15}.
        // The columns differ, so the bands stay apart.
        const int left = std::max(in[k].left, r.left), right = std::min(in[k].right, r.right);
        if (left < right) out.push_back(RECT{left, top, right, bottom});
      }
      // The same two rectangles cut by {0,0,3,15} leave columns 0 to 3 in both bands, which become
      // the single {0,0,3,15}. `prevBand` moves on only when a band was written and not joined;
      // one that lost all its rectangles leaves it alone.
      if (!JoinBandAbove(out, prevBand, band) && out.size() > band) prevBand = band;
    }
    i = end;
  }
  if (!out.empty()) {
    // The bands run from top to bottom, so the first rectangle has the top and the last one the
    // bottom; only left and right need the walk.
    made->bounds = out.front();
    for (const RECT& c : out) {
      made->bounds.left = std::min(made->bounds.left, c.left);
      made->bounds.right = std::max(made->bounds.right, c.right);
    }
    made->bounds.bottom = out.back().bottom;
  }
  clip_ = std::move(made);
}

const RECT& HDC__::ClipBounds() {
  // Called for its effect: it makes sure `clip_` exists and is current before the bounds are read.
  ClipRects();
  return clip_->bounds;
}

// ---- creation ---------------------------------------------------------------------------
HDC CreateCompatibleDC(HDC hdc) {
  // A null handle is accepted, while any other must be a valid context. It is only checked;
  // nothing is taken over from it.
  if (hdc && !CheckDC(hdc)) return nullptr;
  return NewDC(HDC__::Kind::Memory);
}

HDC CreateSurfaceDC(TSurface* surface) {
  if (!surface) return nullptr;
  HDC__* dc = NewDC(HDC__::Kind::Surface);
  // Only the pointer is kept, and DeleteDC does not free the surface, so the surface has to
  // outlive its use here.
  dc->external = surface;
  return dc;
}

void RetargetSurfaceDC(HDC hdc, const TSurface* from, TSurface* to) {
  HDC__* dc = CheckDC(hdc);
  // A context on some other surface is left alone. So is a deferred one that has made nothing yet,
  // unless `from` is null as well.
  if (!dc || dc->kind != HDC__::Kind::Surface || dc->external != from) return;
  dc->external = to;
  dc->BaseClipChanged();  // the clip follows the new size
}

void DetachSurfaceDC(HDC hdc) {
  HDC__* dc = CheckDC(hdc);
  if (!dc || dc->kind != HDC__::Kind::Surface) return;
  dc->external = nullptr;
  // The maker must go too, or the next request for the surface would create a new one. With both
  // gone, Width and Height answer 0.
  dc->deferred = nullptr;
  dc->deferredContext = nullptr;
  dc->BaseClipChanged();
}

HDC CreateDeferredSurfaceDC(int width, int height, TSurfaceMaker make, void* context) {
  if (!make) return nullptr;
  HDC__* dc = NewDC(HDC__::Kind::Surface);
  dc->deferred = make;
  dc->deferredContext = context;
  // These count only until the surface exists; from then on its own width and height are used.
  dc->deferredW = width;
  dc->deferredH = height;
  return dc;
}

HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const void* devmode) {
  // The driver name is compared exactly, including case; a null or unknown one gives no context.
  if (driver && std::u16string_view(driver) == u"WINSPOOL") return CreatePrinterDC(device, devmode);
  if (!driver || std::u16string_view(driver) != u"DISPLAY") return nullptr;
  return NewDC(HDC__::Kind::Display);
}

BOOL SetDCBaseClip(HDC hdc, HRGN hrgn) {
  HDC__* dc = CheckDC(hdc);
  if (!dc) return 0;
  if (!hrgn) {
    // No region means no base limit. The base clip lives outside `s`, so SaveDC and RestoreDC do
    // not touch it.
    dc->baseClip.reset();
  } else {
    RegionObject* r = CheckRegion(hrgn);
    if (!r) return 0;
    dc->baseClip = r->rgn;
  }
  dc->BaseClipChanged();
  return 1;
}

BOOL SetDCBaseClipRects(HDC hdc, const RECT* rects, int count) {
  HDC__* dc = CheckDC(hdc);
  if (!dc || count < 0 || (count > 0 && !rects)) return 0;
  // A count of zero sets an empty base clip, which blocks all drawing, whereas a null region in
  // SetDCBaseClip lifts the limit.
  dc->baseClip = Region::FromRects(std::vector<RECT>(rects, rects + count));
  dc->BaseClipChanged();
  return 1;
}

BOOL DeleteDC(HDC hdc) {
  HDC__* dc = CheckDC(hdc);
  if (!dc || !UnregisterDC(dc)) return 0;
  // The print device is ended before the context is blanked, since blanking would lose the pointer
  // to it.
  if (dc->print) DestroyPrintDevice(dc->print);
  dc->print = nullptr;
  // The context joins the list of the thread that ends it, up to eight of them; beyond that it is
  // freed. Blanking comes first so that a spare holds on to nothing.
  if (t_spareDCs.size() < kSpareDCs) {
    dc->Blank();
    t_spareDCs.emplace_back(dc);
  } else {
    delete dc;
  }
  return 1;
}

TSurface* GetDCSurface(HDC hdc) {
  HDC__* dc = CheckDC(hdc);
  return dc ? dc->Surface() : nullptr;
}

// ---- save stack -----------------------------------------------------------------------
int SaveDC(HDC hdc) {
  HDC__* dc = CheckDC(hdc);
  if (!dc) return 0;
  dc->saved.push_back(dc->s);
  // The clip list is saved in step with the state, so that a restore can bring it back along with
  // the state.
  dc->SaveClip();
  return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int saved) {
  HDC__* dc = CheckDC(hdc);
  if (!dc) return 0;
  const int count = static_cast<int>(dc->saved.size());
  // Negative values count back from the newest level: with three saved, -1 is level 3 and -2 is
  // level 2. Zero and levels beyond the stack are refused.
  const int level = saved < 0 ? count + 1 + saved : saved;
  if (level < 1 || level > count) return 0;
  // The state is copied out before the stack is cut, as the cut destroys it. The restored level
  // goes as well as those above it: restoring 1 of 3 leaves nothing saved.
  dc->s = dc->saved[static_cast<std::size_t>(level - 1)];
  dc->saved.resize(static_cast<std::size_t>(level - 1));
  dc->RestoreClip(static_cast<std::size_t>(level - 1));
  return 1;
}

// ---- origins and modes ------------------------------------------------------------------
namespace {
// The pointer to member lets this one function serve the viewport, window and brush origins. With
// `relative` the values are added to the present origin, and `old` receives the one from before
// the change.
BOOL SetPointState(HDC hdc, POINT orv::detail::DCState::*field, int x, int y, bool relative, POINT* old) {
  HDC__* dc = CheckDC(hdc);
  if (!dc) return 0;
  POINT& p = dc->s.*field;
  if (old) *old = p;
  if (relative) {
    p.x += x;
    p.y += y;
  } else {
    p = POINT{x, y};
  }
  return 1;
}
BOOL GetPointState(HDC hdc, POINT orv::detail::DCState::*field, POINT* out) {
  HDC__* dc = CheckDC(hdc);
  if (!dc || !out) return 0;
  *out = dc->s.*field;
  return 1;
}
// Returns the previous value, so `failure` should be one the caller can tell from a real setting.
// Values are not checked here; setters with a limited range test it before calling.
template <class T>
T SwapState(HDC hdc, T orv::detail::DCState::*field, T value, T failure) {
  HDC__* dc = CheckDC(hdc);
  if (!dc) return failure;
  T old = dc->s.*field;
  dc->s.*field = value;
  return old;
}
template <class T>
T ReadState(HDC hdc, T orv::detail::DCState::*field, T failure) {
  HDC__* dc = CheckDC(hdc);
  return dc ? dc->s.*field : failure;
}
}  // namespace

BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old) {
  return SetPointState(hdc, &DCState::viewportOrg, x, y, false, old);
}
BOOL GetViewportOrgEx(HDC hdc, POINT* org) { return GetPointState(hdc, &DCState::viewportOrg, org); }
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, POINT* old) {
  return SetPointState(hdc, &DCState::viewportOrg, dx, dy, true, old);
}
BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* old) {
  return SetPointState(hdc, &DCState::windowOrg, x, y, false, old);
}
BOOL GetWindowOrgEx(HDC hdc, POINT* org) { return GetPointState(hdc, &DCState::windowOrg, org); }
BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, POINT* old) {
  return SetPointState(hdc, &DCState::windowOrg, dx, dy, true, old);
}
BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* old) {
  return SetPointState(hdc, &DCState::brushOrg, x, y, false, old);
}
BOOL GetBrushOrgEx(HDC hdc, POINT* org) { return GetPointState(hdc, &DCState::brushOrg, org); }

BOOL LPtoDP(HDC hdc, POINT* pts, int count) {
  HDC__* dc = CheckDC(hdc);
  // A null array is accepted when there is nothing to convert.
  if (!dc || (!pts && count > 0)) return 0;
  for (int i = 0; i < count; ++i) pts[i] = dc->DP(pts[i]);
  return 1;
}

BOOL DPtoLP(HDC hdc, POINT* pts, int count) {
  HDC__* dc = CheckDC(hdc);
  if (!dc || (!pts && count > 0)) return 0;
  for (int i = 0; i < count; ++i) pts[i] = POINT{dc->LX(pts[i].x), dc->LY(pts[i].y)};
  return 1;
}

// The text mapping mode and the anisotropic one are drawn; other modes are
// refused so that a caller relying on their fixed scales learns it at once.
// Returning to MM_TEXT makes the extents 1:1 again.
int SetMapMode(HDC hdc, int mode) {
  HDC__* dc = CheckDC(hdc);
  if (!dc || (mode != MM_TEXT && mode != MM_ANISOTROPIC)) return 0;
  const int old = dc->s.mapMode;
  dc->s.mapMode = mode;
  if (mode == MM_TEXT) dc->s.windowExt = dc->s.viewportExt = SIZE{1, 1};
  return old;
}
namespace {
// Extents other than 1:1 are taken in MM_ANISOTROPIC only and ignored
// otherwise (still a success); a zero extent is refused.
BOOL SetExtent(HDC hdc, SIZE orv::detail::DCState::*field, int cx, int cy, SIZE* old) {
  HDC__* dc = CheckDC(hdc);
  if (!dc) return 0;
  // The old extent is reported even when the new one is then ignored or refused.
  if (old) *old = dc->s.*field;
  // This test comes before the one for zero, so outside MM_ANISOTROPIC a zero extent succeeds too
  // and changes nothing.
  if (dc->s.mapMode != MM_ANISOTROPIC) return 1;
  if (cx == 0 || cy == 0) return 0;
  dc->s.*field = SIZE{cx, cy};
  return 1;
}
BOOL GetExtent(HDC hdc, SIZE orv::detail::DCState::*field, SIZE* out) {
  HDC__* dc = CheckDC(hdc);
  if (!dc || !out) return 0;
  *out = dc->s.*field;
  return 1;
}
}  // namespace
BOOL SetWindowExtEx(HDC hdc, int cx, int cy, SIZE* old) { return SetExtent(hdc, &DCState::windowExt, cx, cy, old); }
BOOL GetWindowExtEx(HDC hdc, SIZE* ext) { return GetExtent(hdc, &DCState::windowExt, ext); }
BOOL SetViewportExtEx(HDC hdc, int cx, int cy, SIZE* old) {
  return SetExtent(hdc, &DCState::viewportExt, cx, cy, old);
}
BOOL GetViewportExtEx(HDC hdc, SIZE* ext) { return GetExtent(hdc, &DCState::viewportExt, ext); }
int GetMapMode(HDC hdc) { return ReadState(hdc, &DCState::mapMode, 0); }

// Zero is black, a real colour, so the colour calls report failure as CLR_INVALID.
COLORREF SetBkColor(HDC hdc, COLORREF c) { return SwapState(hdc, &DCState::bkColor, c, CLR_INVALID); }
COLORREF GetBkColor(HDC hdc) { return ReadState(hdc, &DCState::bkColor, CLR_INVALID); }
COLORREF SetTextColor(HDC hdc, COLORREF c) { return SwapState(hdc, &DCState::textColor, c, CLR_INVALID); }
COLORREF GetTextColor(HDC hdc) { return ReadState(hdc, &DCState::textColor, CLR_INVALID); }
COLORREF SetDCBrushColor(HDC hdc, COLORREF c) { return SwapState(hdc, &DCState::dcBrushColor, c, CLR_INVALID); }
COLORREF SetDCPenColor(HDC hdc, COLORREF c) { return SwapState(hdc, &DCState::dcPenColor, c, CLR_INVALID); }

int SetBkMode(HDC hdc, int mode) {
  if (mode != OPAQUE && mode != TRANSPARENT) return 0;
  return SwapState(hdc, &DCState::bkMode, mode, 0);
}
int GetBkMode(HDC hdc) { return ReadState(hdc, &DCState::bkMode, 0); }
int SetROP2(HDC hdc, int rop2) {
  if (rop2 < R2_BLACK || rop2 > R2_WHITE) return 0;
  return SwapState(hdc, &DCState::rop2, rop2, 0);
}
int GetROP2(HDC hdc) { return ReadState(hdc, &DCState::rop2, 0); }
int SetStretchBltMode(HDC hdc, int mode) {
  if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
  return SwapState(hdc, &DCState::stretchMode, mode, 0);
}
int GetStretchBltMode(HDC hdc) { return ReadState(hdc, &DCState::stretchMode, 0); }
int SetPolyFillMode(HDC hdc, int mode) {
  if (mode != ALTERNATE && mode != WINDING) return 0;
  return SwapState(hdc, &DCState::polyFillMode, mode, 0);
}
int GetPolyFillMode(HDC hdc) { return ReadState(hdc, &DCState::polyFillMode, 0); }
int SetArcDirection(HDC hdc, int dir) {
  if (dir != AD_COUNTERCLOCKWISE && dir != AD_CLOCKWISE) return 0;
  return SwapState(hdc, &DCState::arcDirection, dir, 0);
}
int GetArcDirection(HDC hdc) { return ReadState(hdc, &DCState::arcDirection, 0); }
UINT SetTextAlign(HDC hdc, UINT align) {
  // Zero is a valid alignment (left and top), so failure needs a value with all bits set.
  return SwapState(hdc, &DCState::textAlign, align, static_cast<UINT>(0xFFFFFFFFu));
}
UINT GetTextAlign(HDC hdc) { return ReadState(hdc, &DCState::textAlign, static_cast<UINT>(0xFFFFFFFFu)); }
int SetTextCharacterExtra(HDC hdc, int extra) {
  return SwapState(hdc, &DCState::charExtra, extra, static_cast<int>(0x80000000u));
}
int GetTextCharacterExtra(HDC hdc) { return ReadState(hdc, &DCState::charExtra, static_cast<int>(0x80000000u)); }

int GetDeviceCaps(HDC hdc, int index) {
  HDC__* dc = CheckDC(hdc);
  if (!dc) return 0;
  // A printing context answers for its own device before any of the screen's values are
  // considered.
  if (dc->print) return PrintDeviceCaps(dc, index);
  const bool surface = dc->kind == HDC__::Kind::Surface;
  // Only a surface context reports its own size, and a deferred one does so without making its
  // surface. Memory and Display contexts give the screen's.
  const int w = surface ? dc->Width() : ScreenWidth();
  const int h = surface ? dc->Height() : ScreenHeight();
  switch (index) {
    case TECHNOLOGY: return DT_RASDISPLAY;
    case HORZRES:
    case DESKTOPHORZRES: return w;
    case VERTRES:
    case DESKTOPVERTRES: return h;
    // Pixels become millimetres at 96 to the inch: 1920 gives 508.
    case HORZSIZE: return static_cast<int>(std::lround(w * kMillimetresPerInch / kLogPixels));
    case VERTSIZE: return static_cast<int>(std::lround(h * kMillimetresPerInch / kLogPixels));
    case BITSPIXEL: return 32;  // the device's depth, whatever bitmap a memory context holds
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case LOGPIXELSX:
    case LOGPIXELSY: return kLogPixels;
    case RASTERCAPS: return RC_BITBLT | RC_STRETCHBLT | RC_DI_BITMAP;
    case SIZEPALETTE:
    case NUMRESERVED: return 0;
    case COLORRES: return 24;
    case SHADEBLENDCAPS: return SB_CONST_ALPHA | SB_PIXEL_ALPHA;
    default: return 0;
  }
}

// ---- pixels ------------------------------------------------------------------------------
COLORREF GetPixel(HDC hdc, int x, int y) {
  HDC__* dc = CheckDC(hdc);
  if (!dc) return CLR_INVALID;
  const int dx = dc->DX(x), dy = dc->DY(y);
  // PtVisible takes logical coordinates and converts them itself, so it gets x and y and not dx
  // and dy. It also keeps the row access below in bounds, because the clip never exceeds the
  // surface.
  if (!PtVisible(hdc, x, y)) return CLR_INVALID;
  SurfaceAccess access(dc, false);
  return RGBOfPixel(access.surf->Row(dy)[dx]);
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  HDC__* dc = CheckDC(hdc);
  if (!dc) return CLR_INVALID;
  if (!PtVisible(hdc, x, y)) return CLR_INVALID;
  SurfaceAccess access(dc);
  const std::uint32_t px = ColorPixel(dc, color);
  access.surf->Row(dc->DY(y))[dc->DX(x)] = px;
  // The result is read back from the pixel value written, so it is the colour as stored, which
  // need not equal the one asked for.
  return RGBOfPixel(px);
}

// A point outside the clip counts as a failure here too.
BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color) { return SetPixel(hdc, x, y, color) != CLR_INVALID; }

// ---- clipping ----------------------------------------------------------------------------
int SelectClipRgn(HDC hdc, HRGN hrgn) { return ExtSelectClipRgn(hdc, hrgn, RGN_COPY); }

int ExtSelectClipRgn(HDC hdc, HRGN hrgn, int mode) {
  HDC__* dc = CheckDC(hdc);
  if (!dc) return ERROR;
  if (!hrgn) {
    // Only a copy can do without a region: it removes the selected clip. The base clip stays in
    // force, though the answer does not take it into account.
    if (mode != RGN_COPY) return ERROR;
    dc->s.clip.reset();
    dc->ClipChanged();
    return SIMPLEREGION;
  }
  RegionObject* r = CheckRegion(hrgn);
  if (!r) return ERROR;
  Region result;
  switch (mode) {
    case RGN_COPY: result = r->rgn; break;
    // Combining without a selected clip starts from the whole surface: RGN_DIFF with {0,0,10,100}
    // on a 100 by 100 surface leaves {10,0,100,100}. The region is used in device coordinates,
    // with no conversion.
    case RGN_AND: result = CurrentClipOrWhole(dc); result.Intersect(r->rgn); break;
    case RGN_OR: result = CurrentClipOrWhole(dc); result.Unite(r->rgn); break;
    case RGN_XOR: result = CurrentClipOrWhole(dc); result.Xor(r->rgn); break;
    case RGN_DIFF: result = CurrentClipOrWhole(dc); result.Subtract(r->rgn); break;
    // Leaves before anything is stored, so an unknown mode keeps the old clip.
    default: return ERROR;
  }
  dc->s.clip = result;
  // The list must be marked as changed first, or the line below would answer from the old one.
  dc->ClipChanged();
  return EffectiveKind(dc);
}

int GetClipRgn(HDC hdc, HRGN hrgn) {
  HDC__* dc = CheckDC(hdc);
  RegionObject* r = CheckRegion(hrgn);
  if (!dc || !r) return -1;
  // Zero means that no clip is selected, even if a base clip limits the drawing.
  if (!dc->s.clip) return 0;
  r->rgn = *dc->s.clip;
  return 1;
}

int GetDrawingClipRgn(HDC hdc, HRGN hrgn) {
  HDC__* dc = CheckDC(hdc);
  RegionObject* r = CheckRegion(hrgn);
  if (!dc || !r || dc->kind == HDC__::Kind::Display) return -1;
  // Unlike GetClipRgn this gives the full limit on drawing: surface, base clip and selected clip
  // together.
  r->rgn = dc->EffectiveClip();
  return 1;
}

int GetClipBox(HDC hdc, RECT* rc) {
  HDC__* dc = CheckDC(hdc);
  if (!dc || !rc) return ERROR;
  // A Display context has no pixels and thus an empty clip list, so the screen's size stands in
  // for it.
  if (dc->kind == HDC__::Kind::Display) {
    *rc = dc->LR(RECT{0, 0, ScreenWidth(), ScreenHeight()});
    return SIMPLEREGION;
  }
  const int kind = EffectiveKind(dc);
  *rc = kind == NULLREGION ? RECT{} : dc->LR(dc->ClipBounds());
  return kind;
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  HDC__* dc = CheckDC(hdc);
  if (!dc) return ERROR;
  const RECT narrow = dc->DR(RECT{left, top, right, bottom});
  Region r = CurrentClipOrWhole(dc);
  r.Intersect(Region(narrow));
  dc->s.clip = std::move(r);
  // The cached list is the overlap of surface, base clip and selected clip, so cutting it by the
  // same rectangle gives the same result as building it anew. That holds for intersection only.
  dc->ClipNarrowed(narrow);
  return EffectiveKind(dc);
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
  HDC__* dc = CheckDC(hdc);
  if (!dc) return ERROR;
  Region r = CurrentClipOrWhole(dc);
  r.Subtract(Region(dc->DR(RECT{left, top, right, bottom})));
  dc->s.clip = r;
  // Taking a piece out is no narrowing to a rectangle, so the list has to be rebuilt.
  dc->ClipChanged();
  return EffectiveKind(dc);
}

BOOL ExcludeClipRectList(HDC hdc, const RECT* rects, int count) {
  HDC__* dc = CheckDC(hdc);
  if (!dc || count < 0 || (count > 0 && !rects)) return 0;
  // Returning early also avoids selecting a clip where there was none; a clip of the whole surface
  // would keep today's size when the surface grows.
  if (count == 0) return 1;
  std::vector<RECT> device(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) device[static_cast<std::size_t>(i)] = dc->DR(rects[i]);
  Region r = CurrentClipOrWhole(dc);
  // The list is merged into one region first, so there is a single subtraction and a single
  // rebuild however many rectangles come in.
  r.Subtract(Region::FromRects(device));
  dc->s.clip = std::move(r);
  dc->ClipChanged();
  return 1;
}

int OffsetClipRgn(HDC hdc, int dx, int dy) {
  HDC__* dc = CheckDC(hdc);
  if (!dc) return ERROR;
  // Only the selected clip moves. Without one there is nothing to shift, and the base clip stays
  // where it is.
  if (dc->s.clip) {
    dc->s.clip->Offset(dx, dy);
    dc->ClipChanged();
  }
  return EffectiveKind(dc);
}

BOOL PtVisible(HDC hdc, int x, int y) {
  HDC__* dc = CheckDC(hdc);
  if (!dc) return 0;
  const int dx = dc->DX(x), dy = dc->DY(y);
  // Right and bottom are exclusive: a clip of {0,0,10,10} contains (9,9) but not (10,9).
  for (const RECT& r : dc->ClipRects())
    if (dx >= r.left && dx < r.right && dy >= r.top && dy < r.bottom) return 1;
  return 0;
}

BOOL RectVisible(HDC hdc, const RECT* rc) {
  HDC__* dc = CheckDC(hdc);
  if (!dc || !rc) return 0;
  const RECT d = dc->DR(*rc);
  // At least one pixel must be shared: a rectangle ending at column 10 does not meet a clip that
  // begins there.
  for (const RECT& r : dc->ClipRects())
    if (d.left < r.right && r.left < d.right && d.top < r.bottom && r.top < d.bottom) return 1;
  return 0;
}

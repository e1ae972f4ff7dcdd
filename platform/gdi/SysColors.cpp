// System colours (the classic standard scheme), their brushes, system metrics,
// and palettes.
//
// Palettes do nothing on a true-colour surface: colours are drawn as given,
// logical palettes are stored and read back, selection and realisation only
// keep their return values, so callers' palette arithmetic still holds.
#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/gdi/GdiInternal.h"
#include "platform/rtl/UnitRegistry.h"

namespace orv::detail {
namespace {

// The classic standard scheme, indexed by COLOR_*.
constexpr COLORREF kClassicScheme[COLOR_COUNT] = {
    RGB(212, 208, 200),  // COLOR_SCROLLBAR
    RGB(58, 110, 165),   // COLOR_BACKGROUND
    RGB(10, 36, 106),    // COLOR_ACTIVECAPTION
    RGB(128, 128, 128),  // COLOR_INACTIVECAPTION
    RGB(212, 208, 200),  // COLOR_MENU
    RGB(255, 255, 255),  // COLOR_WINDOW
    RGB(0, 0, 0),        // COLOR_WINDOWFRAME
    RGB(0, 0, 0),        // COLOR_MENUTEXT
    RGB(0, 0, 0),        // COLOR_WINDOWTEXT
    RGB(255, 255, 255),  // COLOR_CAPTIONTEXT
    RGB(212, 208, 200),  // COLOR_ACTIVEBORDER
    RGB(212, 208, 200),  // COLOR_INACTIVEBORDER
    RGB(128, 128, 128),  // COLOR_APPWORKSPACE
    RGB(10, 36, 106),    // COLOR_HIGHLIGHT
    RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
    RGB(212, 208, 200),  // COLOR_BTNFACE
    RGB(128, 128, 128),  // COLOR_BTNSHADOW
    RGB(128, 128, 128),  // COLOR_GRAYTEXT
    RGB(0, 0, 0),        // COLOR_BTNTEXT
    RGB(212, 208, 200),  // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
    RGB(64, 64, 64),     // COLOR_3DDKSHADOW
    RGB(212, 208, 200),  // COLOR_3DLIGHT
    RGB(0, 0, 0),        // COLOR_INFOTEXT
    RGB(255, 255, 225),  // COLOR_INFOBK
    RGB(0, 0, 0),        // 25, unused
    RGB(0, 0, 128),      // COLOR_HOTLIGHT
    RGB(166, 202, 240),  // COLOR_GRADIENTACTIVECAPTION
    RGB(192, 192, 192),  // COLOR_GRADIENTINACTIVECAPTION
    RGB(10, 36, 106),    // COLOR_MENUHILIGHT
    RGB(212, 208, 200),  // COLOR_MENUBAR
};

// Order matters, because readers split the table into two runs of ten: entries 0 to 9 open both
// the halftone and the system palette, entries 10 to 19 close them.
constexpr PALETTEENTRY kStaticColors[20] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
    {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
    {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
    {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
};
// The screen's palette has 256 entries, the static colours in the first and last ten.
constexpr UINT kSystemPaletteSize = 256;
// Half of kStaticColors. The entry loop of GetSystemPaletteEntries and the split in
// CreateHalftonePalette both rest on it, so it has to change together with the table.
constexpr UINT kStaticHalf = 10;

// The current colours and the brush made for each. A brush slot stays null until GetSysColorBrush
// is first asked for that index.
struct SysColorState {
  COLORREF colors[COLOR_COUNT];
  BrushObject* brushes[COLOR_COUNT] = {};
};
// Made once under the lock; read without it (every system colour of every
// paint is looked up here).
std::atomic<SysColorState*> g_sys{nullptr};
std::mutex g_sysMutex;

// Double-checked creation: the acquire load pairs with the release store below, so a thread that
// sees the pointer also sees the colours already copied in. The reference returned is good until
// StopSysColors deletes the state.
SysColorState& Sys() {
  if (SysColorState* made = g_sys.load(std::memory_order_acquire)) return *made;
  std::lock_guard lock(g_sysMutex);
  // Looked at again under the lock, since another thread may have made the state while this one
  // waited. Relaxed is enough here, as the mutex gives the ordering.
  SysColorState* state = g_sys.load(std::memory_order_relaxed);
  if (!state) {
    state = new SysColorState;
    std::copy(std::begin(kClassicScheme), std::end(kClassicScheme), state->colors);
    // Published last. Stored any earlier, the pointer could lead a reader without the lock to
    // colours not yet filled in.
    g_sys.store(state, std::memory_order_release);
  }
  return *state;
}

void StopSysColors() {
  std::lock_guard lock(g_sysMutex);
  // The pointer is left null, so a later Sys() starts over with the classic colours and no
  // brushes, losing what SetSysColors changed.
  SysColorState* state = g_sys.exchange(nullptr, std::memory_order_acq_rel);
  // The brushes belong to the object registry, which frees them.
  delete state;
}

}  // namespace

const PALETTEENTRY* SystemPalette() { return kStaticColors; }

}  // namespace orv::detail

using namespace orv::detail;

// Makes the state ahead of the first lookup and drops it at the end. Sys() also makes it on
// demand, so a lookup does not depend on this having run.
ORV_UNIT(GdiSysColors, UnitLevel::Gdi, 1, [] { (void)Sys(); }, [] { StopSysColors(); });

// An index out of range gives 0, which is also black, so the result alone does not tell a bad
// index from COLOR_BTNTEXT.
DWORD GetSysColor(int index) {
  if (index < 0 || index >= COLOR_COUNT) return 0;
  return Sys().colors[index];
}

// The brush is made at the first request and kept in its slot, so later requests for the same
// index return the handle of the same object.
HBRUSH GetSysColorBrush(int index) {
  if (index < 0 || index >= COLOR_COUNT) return nullptr;
  SysColorState& s = Sys();
  if (!s.brushes[index]) {
    auto* b = new BrushObject;
    b->color = s.colors[index];
    b->stock = true;
    s.brushes[index] = b;
    Register(b);
  }
  return static_cast<HBRUSH>(HandleOf(s.brushes[index]));
}

// Indexes out of range are skipped while the rest still apply, and the call returns 1 all the
// same. A count of 0 succeeds even with null arrays; where an index occurs twice, the later value
// wins.
BOOL SetSysColors(int count, const int* indexes, const COLORREF* values) {
  if (count < 0 || (count > 0 && (!indexes || !values))) return 0;
  SysColorState& s = Sys();
  for (int i = 0; i < count; ++i) {
    const int index = indexes[i];
    if (index < 0 || index >= COLOR_COUNT) continue;
    // Keeps the three colour bytes and drops the top one: 0x02FF0000 is stored as 0x00FF0000.
    s.colors[index] = values[i] & 0x00FFFFFFu;
    // The brush is recoloured in place instead of replaced, so handles given out earlier paint
    // with the new colour.
    if (s.brushes[index]) s.brushes[index]->color = s.colors[index];
  }
  return 1;
}

namespace {
// Metrics of the classic look at 96 dpi.
constexpr int kScrollBarSize = 17;
constexpr int kBorder = 1;
constexpr int kEdge = 2;
constexpr int kDialogFrame = 3;
constexpr int kSizingFrame = 4;
constexpr int kCaption = 19;
constexpr int kSmallCaption = 16;
constexpr int kMenu = 19;
constexpr int kCaptionButton = 18;
constexpr int kSmallCaptionButton = 12;
constexpr int kIcon = 32;
constexpr int kSmallIcon = 16;
constexpr int kCursor = 32;
constexpr int kDragDistance = 4;
constexpr int kDoubleClickDistance = 4;
constexpr int kIconSpacing = 75;
constexpr int kMinTrackWidth = 112;
constexpr int kMinTrackHeight = 27;
constexpr int kMenuCheck = 13;
constexpr int kMouseButtons = 3;
}  // namespace

// Screen sizes are asked for on each call, so metrics built on them follow the screen; the others
// are constants. An index not listed gives 0, the same as a true metric of zero.
int GetSystemMetrics(int index) {
  const int sw = ScreenWidth(), sh = ScreenHeight();
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN: return sw;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN: return sh;
    // The virtual screen is the one screen, so its origin is 0, 0 and its size the screen's.
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN: return 0;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return kScrollBarSize;
    case SM_CYCAPTION: return kCaption;
    case SM_CYSMCAPTION: return kSmallCaption;
    case SM_CXBORDER:
    case SM_CYBORDER:
    case SM_CXFOCUSBORDER:
    case SM_CYFOCUSBORDER: return kBorder;
    case SM_CXEDGE:
    case SM_CYEDGE: return kEdge;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return kDialogFrame;
    case SM_CXFRAME:
    case SM_CYFRAME: return kSizingFrame;
    case SM_CXICON:
    case SM_CYICON: return kIcon;
    case SM_CXSMICON:
    case SM_CYSMICON: return kSmallIcon;
    case SM_CXCURSOR:
    case SM_CYCURSOR: return kCursor;
    case SM_CYMENU: return kMenu;
    case SM_CXSIZE:
    case SM_CYSIZE:
    case SM_CXMENUSIZE:
    case SM_CYMENUSIZE: return kCaptionButton;
    case SM_CXSMSIZE:
    case SM_CYSMSIZE: return kSmallCaptionButton;
    case SM_CXFULLSCREEN: return sw;
    // The screen less one caption: a height of 768 gives 749.
    case SM_CYFULLSCREEN: return sh - kCaption;
    case SM_CXDRAG:
    case SM_CYDRAG: return kDragDistance;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return kDoubleClickDistance;
    case SM_CXICONSPACING:
    case SM_CYICONSPACING: return kIconSpacing;
    case SM_CXMIN:
    case SM_CXMINTRACK: return kMinTrackWidth;
    case SM_CYMIN:
    case SM_CYMINTRACK: return kMinTrackHeight;
    // Six pixels more on each side (4 + 1 + 1): a screen 1024 wide gives 1036.
    case SM_CXMAXTRACK: return sw + 2 * (kSizingFrame + kBorder + 1);
    case SM_CYMAXTRACK: return sh + 2 * (kSizingFrame + kBorder + 1);
    // A maximized window's sizing frame lies beyond the screen's edges, four pixels a side: 1024
    // gives 1032.
    case SM_CXMAXIMIZED: return sw + 2 * kSizingFrame;
    case SM_CYMAXIMIZED: return sh + 2 * kSizingFrame;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK: return kMenuCheck;
    case SM_MOUSEPRESENT:
    case SM_MOUSEWHEELPRESENT:
    case SM_CMONITORS: return 1;
    case SM_CMOUSEBUTTONS: return kMouseButtons;
    default: return 0;
  }
}

// ---- palettes ----------------------------------------------------------------------
HPALETTE CreatePalette(const LOGPALETTE* lp) {
  // An empty palette is refused, so one made here has at least one entry.
  if (!lp || lp->palVersion != 0x300 || lp->palNumEntries == 0) return nullptr;
  auto* p = new PaletteObject;
  // The entries are copied, so the caller may free or reuse its LOGPALETTE afterwards. It must
  // really hold palNumEntries entries.
  p->entries.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
  return Handle<HPALETTE>(p);
}

HPALETTE CreateHalftonePalette(HDC hdc) {
  // The 6x6x6 colour cube plus the static colours.
  auto* p = new PaletteObject;
  // 10 static colours, 216 of the cube and 10 static colours again make 236 entries.
  p->entries.assign(kStaticColors, kStaticColors + kStaticHalf);
  // Red runs fastest and blue slowest, so levels r, g, b land at entry 10 + r + 6g + 36b. Six
  // levels 51 apart span 0 to 255: r 5, g 0, b 1 is entry 51, colour (255, 0, 51).
  for (int b = 0; b < 6; ++b)
    for (int g = 0; g < 6; ++g)
      for (int r = 0; r < 6; ++r)
        p->entries.push_back(PALETTEENTRY{BYTE(r * 51), BYTE(g * 51), BYTE(b * 51), 0});
  p->entries.insert(p->entries.end(), kStaticColors + kStaticHalf, kStaticColors + 20);
  return Handle<HPALETTE>(p);
}

// Returns the palette selected before, for the caller to put back. With a bad context or palette
// it returns null and the selection stays as it was.
HPALETTE SelectPalette(HDC hdc, HPALETTE pal, BOOL forceBackground) {
  HDC__* dc = CheckDC(hdc);
  PaletteObject* p = CheckPalette(pal);
  if (!dc || !p) return nullptr;
  // Taken before the assignment below overwrites it.
  HPALETTE old = static_cast<HPALETTE>(HandleOf(dc->s.palette.get()));
  dc->s.palette = p;
  return old;
}

UINT RealizePalette(HDC hdc) {
  // Nothing to map on a true-colour surface: no entries change.
  return CheckDC(hdc) ? 0 : static_cast<UINT>(-1);
}

// The colour goes to a pixel of this context and back, so the answer is what the surface would
// hold.
COLORREF GetNearestColor(HDC hdc, COLORREF color) {
  HDC__* dc = CheckDC(hdc);
  if (!dc) return CLR_INVALID;
  return RGBOfPixel(ColorPixel(dc, color));
}

// Linear search for the least squared distance in RGB. In the halftone palette (60, 0, 0) gives
// entry 11, (51, 0, 0), at distance 81, ahead of black at 3600.
UINT GetNearestPaletteIndex(HPALETTE pal, COLORREF color) {
  PaletteObject* p = CheckPalette(pal);
  if (!p || p->entries.empty()) return CLR_INVALID;
  const COLORREF c = ResolveColor(color);
  UINT best = 0;
  // Negative means no entry compared yet, so the first one is taken whatever its distance.
  long bestDist = -1;
  for (UINT i = 0; i < p->entries.size(); ++i) {
    const PALETTEENTRY& e = p->entries[i];
    const long dr = long(e.peRed) - GetRValue(c), dg = long(e.peGreen) - GetGValue(c), db = long(e.peBlue) - GetBValue(c);
    // At most 3 * 255 * 255 = 195075, which fits a 32-bit long.
    const long d = dr * dr + dg * dg + db * db;
    // Strictly less, so the lowest index wins a tie: black in the halftone palette gives 0, not
    // the cube's black at 10.
    if (bestDist < 0 || d < bestDist) {
      bestDist = d;
      best = i;
    }
  }
  return best;
}

UINT GetPaletteEntries(HPALETTE pal, UINT start, UINT count, PALETTEENTRY* entries) {
  PaletteObject* p = CheckPalette(pal);
  if (!p) return 0;
  const UINT size = static_cast<UINT>(p->entries.size());
  // Without a buffer the call reports the number of entries, whatever start and count say.
  if (!entries) return size;
  if (start >= size) return 0;
  // start is below size here, so the subtraction cannot wrap, as start + count might. With 236
  // entries, start 230 and count 20 copy 6.
  const UINT n = std::min(count, size - start);
  std::copy_n(p->entries.begin() + start, n, entries);
  return n;
}

// Overwrites entries in place and does not grow the palette: what would run past the end is left
// out, and the return value tells how many were written.
UINT SetPaletteEntries(HPALETTE pal, UINT start, UINT count, const PALETTEENTRY* entries) {
  PaletteObject* p = CheckPalette(pal);
  if (!p || !entries) return 0;
  const UINT size = static_cast<UINT>(p->entries.size());
  if (start >= size) return 0;
  const UINT n = std::min(count, size - start);
  std::copy_n(entries, n, p->entries.begin() + start);
  return n;
}

// The answer is made up from the static colours; the context is only checked, and its selected
// palette plays no part.
UINT GetSystemPaletteEntries(HDC hdc, UINT start, UINT count, PALETTEENTRY* entries) {
  if (!CheckDC(hdc)) return 0;
  if (!entries) return kSystemPaletteSize;
  if (start >= kSystemPaletteSize) return 0;
  const UINT n = std::min(count, kSystemPaletteSize - start);
  for (UINT i = 0; i < n; ++i) {
    // Indexes 0 to 9 map straight to the table and 246 to 255 to its second half (246 - 236 = 10,
    // 255 - 236 = 19). Those between, 10 to 245, read as zeros.
    const UINT index = start + i;
    if (index < kStaticHalf)
      entries[i] = kStaticColors[index];
    else if (index >= kSystemPaletteSize - kStaticHalf)
      entries[i] = kStaticColors[index - (kSystemPaletteSize - 20)];
    else
      entries[i] = PALETTEENTRY{};
  }
  return n;
}

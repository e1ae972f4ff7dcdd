// The window manager: the handle table, window classes, creating and
// destroying windows, styles and window longs, showing, enabling, position
// and z-order, coordinate mapping, the window tree, text and properties.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/gdi/Gdi.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/win/DisplayBackend.h"
#include "platform/win/DisplayPreload.h"
#include "platform/win/WindowInternal.h"

namespace orv::detail {
namespace {

// Set by StartWindowManager and cleared by StopWindowManager. State() throws while it is null,
// whereas Lookup, StateReady and HasBackend answer null or false, so they may be called before the
// start and after the stop.
WinState* gState = nullptr;

// Window position flags the manager adds to WINDOWPOS for WM_WINDOWPOSCHANGED:
// the client area kept its size or its position.
constexpr UINT SWP_NOCLIENTSIZE = 0x0800;
constexpr UINT SWP_NOCLIENTMOVE = 0x1000;

// Used by CreateWindowEx for a top-level window that leaves its place or size to the system; a
// child gets zeros instead.
constexpr int kDefaultX = 100;
constexpr int kDefaultY = 100;
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;
constexpr int kSdlPixelsPerInch = 96;
// A handle carries its table slot in the low 32 bits and the slot's generation in the high 32
// bits; this cuts out the slot.
constexpr std::uint32_t kSlotMask = 0xFFFFFFFFu;

// Makes the key for classes and properties, so that names match in any case. A pointer value below
// 0x10000 is a number, not text: 32769 becomes "#32769", the same key as that text spelled out.
// Just a to z are folded, and other letters must match exactly. Null would give "#0", so callers
// test for it first.
String UpperKey(const Char* name) {
  if (reinterpret_cast<std::uintptr_t>(name) < 0x10000) {
    std::string n = "#" + std::to_string(reinterpret_cast<std::uintptr_t>(name));
    return String(n.begin(), n.end());
  }
  String s(name);
  for (auto& c : s)
    if (c >= u'a' && c <= u'z') c = static_cast<Char>(c - 32);
  return s;
}

// What the window manager takes from its back end: the screen's size, which
// the desktop window covers, and how typed characters arrive.
void AdoptBackendScreen(WinState& s) {
  // Asks through s.backend, which may be the deferred back end that is calling here: its real back
  // end must already be in place, or it would answer with the provisional X screen size. The
  // desktop window must exist too.
  const SIZE screen = s.backend->ScreenSize();
  SetScreenSize(screen.cx, screen.cy);
  s.desktop->window = s.desktop->client = RECT{0, 0, screen.cx, screen.cy};
  s.input.textInputGivesChars = s.backend->SendsTextInput();
}

// The SDL back end while another thread still opens it: the window manager
// starts and windows are made meanwhile, sized against the X screen as the
// display's server gave it; the first call that needs the display itself
// takes the back end, on the GUI thread, waiting for it if need be, and its
// screen from then on. Where SDL could not start, the headless back end
// stands in.
class TDeferredBackend final : public TDisplayBackend {
 public:
  explicit TDeferredBackend(SIZE screen) : FScreen(screen) {}
  const char* Name() const override { return Real().Name(); }
  SIZE ScreenSize() const override { return Taken() ? Real().ScreenSize() : FScreen; }
  // Forms ask while they are read; SDL's back end and the stand-in both
  // answer 96 without a display.
  int PixelsPerInch() const override { return Taken() ? Real().PixelsPerInch() : kSdlPixelsPerInch; }
  void WindowShown(HWND wnd) override { Real().WindowShown(wnd); }
  // A window shown takes the back end first (TakeDeferredBackend): until
  // then no window is on the display, and what happens to one concerns it not.
  void WindowHidden(HWND wnd) override {
    if (Taken()) Real().WindowHidden(wnd);
  }
  void WindowBoundsChanged(HWND wnd) override {
    if (Taken()) Real().WindowBoundsChanged(wnd);
  }
  void WindowTextChanged(HWND wnd) override {
    if (Taken()) Real().WindowTextChanged(wnd);
  }
  void WindowActivated(HWND wnd) override {
    if (Taken()) Real().WindowActivated(wnd);
  }
  void WindowDestroyed(HWND wnd) override {
    if (Taken()) Real().WindowDestroyed(wnd);
  }
  void Present(HWND wnd, const TSurface& surface) override { Real().Present(wnd, surface); }
  void Sync() override { Real().Sync(); }
  void PumpEvents() override { Real().PumpEvents(); }
  bool WaitEvents(int timeoutMs) override { return Real().WaitEvents(timeoutMs); }
  // From any thread: until the back end is taken nobody waits in it, and a
  // wake asked for meanwhile is passed on once it is.
  void Wake() override {
    // The flag goes up before the pointer is read, while Real() stores the pointer before it reads
    // the flag. Whichever thread comes second therefore sees what the other wrote, and no wake is
    // lost; at worst the back end is woken twice, which costs one idle turn.
    FWakeAsked = true;
    if (TDisplayBackend* real = FReal.load()) real->Wake();
  }
  void SetCursorShape(int idc, bool shown) override { Real().SetCursorShape(idc, shown); }
  void CursorDestroyed(int id) override { Real().CursorDestroyed(id); }
  void SetCursorPos(POINT pt) override { Real().SetCursorPos(pt); }
  bool GetClipboardText(String& text) override { return Real().GetClipboardText(text); }
  bool SetClipboardText(const String& text) override { return Real().SetClipboardText(text); }
  bool GetPrimaryText(String& text) override { return Real().GetPrimaryText(text); }
  void SetPrimaryText(const String& text) override { Real().SetPrimaryText(text); }
  bool HasClipboardData() override { return Real().HasClipboardData(); }
  bool SetClipboardData(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& items) override {
    return Real().SetClipboardData(items);
  }
  bool GetClipboardData(const std::string& type, std::vector<std::uint8_t>& data) override {
    return Real().GetClipboardData(type, data);
  }
  bool HoldsClipboard() override { return Real().HoldsClipboard(); }
  bool SendsTextInput() const override { return Real().SendsTextInput(); }

  // Takes the back end now (GUI thread).
  TDisplayBackend& Real() const {
    // Once the back end is taken this is a plain atomic read. The first call may wait for SDL to
    // finish opening, and it changes members from const methods such as Name(), which is why they
    // are mutable.
    if (TDisplayBackend* real = FReal.load()) return *real;
    std::unique_ptr<TDisplayBackend> taken = TakePreparedSdlBackend();
    if (!taken) {
      // Remembered for good, so each later attempt to show a top-level window raises the error
      // again, not just the first.
      FFailed = true;
      taken = CreateHeadlessBackend();
    }
    FOwned = std::move(taken);
    // Published before AdoptBackendScreen runs, because that asks this same object for its screen
    // size: with FReal still null it would get FScreen, and SendsTextInput would enter Real() a
    // second time.
    FReal = FOwned.get();
    if (gState) AdoptBackendScreen(*gState);
    if (FWakeAsked.exchange(false)) FOwned->Wake();
    return *FOwned;
  }
  bool Taken() const { return FReal.load() != nullptr; }
  // SDL did not start although the X server answered: the headless back end
  // stands in for what asks the display, but no window is shown on it.
  bool Failed() const { return FFailed; }

 private:
  // The X server's answer, given out until the real back end is taken.
  SIZE FScreen;
  mutable bool FFailed = false;
  mutable std::unique_ptr<TDisplayBackend> FOwned;
  // Points into FOwned once that is filled. It is atomic because Wake reads it from other threads,
  // which must not touch the unique_ptr itself.
  mutable std::atomic<TDisplayBackend*> FReal{nullptr};
  mutable std::atomic<bool> FWakeAsked{false};
};

// Takes the SDL back end when it was still being opened as the window
// manager started (GUI thread).
// A window shown there while SDL did not start raises an error: unseen on
// the stand-in, a modal one would wait for ever.
void TakeDeferredBackend() {
  if (!gState) return;
  auto* deferred = dynamic_cast<TDeferredBackend*>(gState->backend.get());
  if (!deferred) return;
  if (!deferred->Taken()) (void)deferred->Real();
  if (deferred->Failed()) throw EOutOfResources(u"The display could not be opened: SDL did not start");
}

// Chooses the back end, then makes the desktop window that all top-level windows hang from.
// ORV_BACKEND=headless skips SDL and ORV_BACKEND=sdl insists on it. Otherwise SDL is used if it is
// already being prepared or a display variable is set, and a failure falls back to headless
// without an error.
void StartWindowManager() {
  gState = new WinState;
  WinState& s = *gState;
  s.mainThreadId = CurrentQueue().threadId;
  const char* forced = std::getenv("ORV_BACKEND");
  std::string choice = forced ? forced : "";
  if (choice != "headless") {
    const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    SIZE xScreen{};
    // The program may have begun opening SDL beside its start (DisplayPreload.h).
    if (SdlBackendBeingPrepared() && PreparedX11ScreenSize(xScreen))
      s.backend = std::make_unique<TDeferredBackend>(xScreen);
    else if (SdlBackendBeingPrepared())
      s.backend = TakePreparedSdlBackend();
    else if (choice == "sdl" || display)
      s.backend = CreateSdlBackend();
    // The half-built state is removed before the throw, so StopWindowManager returns at once and
    // Lookup finds nothing instead of working on a manager without a desktop.
    if (!s.backend && choice == "sdl") {
      delete gState;
      gState = nullptr;
      throw EOutOfResources(u"The SDL display could not be opened (ORV_BACKEND=sdl)");
    }
  }
  if (!s.backend) s.backend = CreateHeadlessBackend();
  // A back end still being opened answers with the X screen meanwhile, and
  // how typed characters arrive is taken from it when it is taken.
  const SIZE screen = s.backend->ScreenSize();
  SetScreenSize(screen.cx, screen.cy);
  // The deferred back end is left out because its SendsTextInput goes through Real(): that would
  // wait for SDL during the start and would write to the desktop window, which is made further
  // down.
  if (!dynamic_cast<const TDeferredBackend*>(s.backend.get()))
    s.input.textInputGivesChars = s.backend->SendsTextInput();

  // The desktop is built by hand because CreateWindowEx needs a desktop to use as the parent.
  // RegisterClass and AllocHandle reach the state through State(), so gState has to be set by now.
  WNDCLASS desk{};
  desk.lpfnWndProc = DefWindowProc;
  desk.lpszClassName = u"#32769";
  RegisterClass(&desk);
  auto* d = new Wnd;
  d->cls = s.classes[UpperKey(u"#32769")].get();
  // Keeps UnregisterClass from removing the class. The desktop does not add to the class's window
  // count, so the count alone would not protect it.
  d->cls->system = true;
  d->proc = DefWindowProc;
  d->style = WS_VISIBLE | WS_CLIPCHILDREN | WS_POPUP;
  d->window = d->client = RECT{0, 0, screen.cx, screen.cy};
  d->handle = AllocHandle(d);
  s.desktop = d;
}

void DestroyAllWindows() {
  WinState& s = *gState;
  // Top-level windows of every thread; the main thread runs the unit stop.
  std::vector<HWND> tops;
  // Handles are copied first because each DestroyWindow changes the desktop's child list, and one
  // call can take owned windows with it that come later in this list. Hence the lookup before each
  // call.
  for (Wnd* w : s.desktop->children) tops.push_back(w->handle);
  for (HWND h : tops)
    if (Lookup(h)) DestroyWindow(h);
}

// The order matters. Windows are destroyed while the back end still exists, since DestroyTree
// reports to it. The desktop's handle is freed while the handle table still stands, and the table
// goes before the state that holds it. Chunks that were not used are null, which delete[] accepts.
void StopWindowManager() {
  if (!gState) return;
  ShutDownThreads();
  DestroyAllWindows();
  WinState& s = *gState;
  for (auto& [fmt, h] : s.clipboard.handed) GlobalFree(h);
  s.clipboard.handed.clear();
  s.backend.reset();
  FreeHandle(s.desktop->handle);
  delete s.desktop;
  for (int c = 0; c < WinState::kChunks; ++c) {
    delete[] s.chunks[c];
    delete[] s.generations[c];
  }
  delete gState;
  gState = nullptr;
}

}  // namespace

ORV_UNIT(WindowManager, UnitLevel::Win, 10, StartWindowManager, StopWindowManager);

WinState& State() {
  if (!gState) throw EInvalidOperation(u"The window manager has not been started");
  return *gState;
}
bool StateReady() { return gState != nullptr; }
TDisplayBackend& Backend() { return *State().backend; }
bool HasBackend() { return gState && gState->backend; }

// Decided by the parent link and not by style bits: a window with WS_CHILD that SetParent moved to
// the desktop counts as top-level here.
bool Wnd::IsTopLevel() const { return parent == State().desktop; }

// ---------------------------------------------------------------- handles

HWND AllocHandle(Wnd* w) {
  // Builds a handle from a slot and the slot's generation. Slot 5 at generation 1 gives
  // 0x100000005; when that window is gone and the slot is used again, the new handle is
  // 0x200000005, so the old one no longer matches in Lookup. Freed slots are reused first, the
  // last freed one foremost.
  WinState& s = State();
  std::lock_guard<std::mutex> guard(s.tableLock);
  std::uint32_t slot;
  if (!s.freeSlots.empty()) {
    slot = s.freeSlots.back();
    s.freeSlots.pop_back();
  } else {
    slot = s.nextSlot++;
    if (slot >= static_cast<std::uint32_t>(WinState::kChunks) << WinState::kChunkBits)
      throw EOutOfResources(u"Too many windows");
  }
  const std::uint32_t chunk = slot >> WinState::kChunkBits;
  const std::uint32_t index = slot & ((1u << WinState::kChunkBits) - 1);
  // Chunks are made on first use and stay at their address until the manager stops. That is what
  // lets Lookup read the table without taking the lock.
  if (!s.chunks[chunk]) {
    // The generations are filled in before the chunk pointer is set, because Lookup takes a
    // non-null chunk as the sign that both arrays exist. They start at 1, since Lookup rejects
    // generation 0.
    s.generations[chunk] = new std::atomic<std::uint32_t>[1u << WinState::kChunkBits]();
    for (std::uint32_t i = 0; i < (1u << WinState::kChunkBits); ++i) s.generations[chunk][i] = 1;
    s.chunks[chunk] = new std::atomic<Wnd*>[1u << WinState::kChunkBits]();
  }
  const std::uint32_t gen = s.generations[chunk][index].load();
  s.chunks[chunk][index].store(w);
  ++s.windowCount;
  return reinterpret_cast<HWND>((static_cast<std::uintptr_t>(gen) << 32) | slot);
}

// Expects a handle that AllocHandle gave out and that has not been freed yet: nothing is checked,
// and a second call would put the same slot on the free list twice, so two windows would end up
// sharing it.
void FreeHandle(HWND h) {
  WinState& s = State();
  std::lock_guard<std::mutex> guard(s.tableLock);
  const auto v = reinterpret_cast<std::uintptr_t>(h);
  const std::uint32_t slot = static_cast<std::uint32_t>(v & kSlotMask);
  const std::uint32_t chunk = slot >> WinState::kChunkBits;
  const std::uint32_t index = slot & ((1u << WinState::kChunkBits) - 1);
  // The pointer is cleared before the generation moves on and the slot is offered again. A lookup
  // running at the same time gets null or a generation that does not match.
  s.chunks[chunk][index].store(nullptr);
  std::uint32_t gen = s.generations[chunk][index].load() + 1;
  if (gen == 0 || gen == 0xFFFFFFFFu) gen = 1;  // keep clear of the special handle values
  s.generations[chunk][index].store(gen);
  s.freeSlots.push_back(slot);
  --s.windowCount;
}

// Turns a handle into its window, or null for a null, stale or made-up one. Small special values
// such as HWND_BOTTOM have generation 0 and fail too. The pointer keeps nothing alive: a message
// handler may destroy the window, so code here saves the handle and looks it up again after
// sending a message, before using the pointer further.
Wnd* Lookup(HWND h) {
  if (!gState) return nullptr;
  const auto v = reinterpret_cast<std::uintptr_t>(h);
  const std::uint32_t slot = static_cast<std::uint32_t>(v & kSlotMask);
  const std::uint32_t gen = static_cast<std::uint32_t>(v >> 32);
  if (slot == 0 || gen == 0) return nullptr;
  const std::uint32_t chunk = slot >> WinState::kChunkBits;
  if (chunk >= static_cast<std::uint32_t>(WinState::kChunks)) return nullptr;
  std::atomic<Wnd*>* wnds = gState->chunks[chunk];
  if (!wnds) return nullptr;
  const std::uint32_t index = slot & ((1u << WinState::kChunkBits) - 1);
  // The generation must match the one in the handle, which is what tells a new window from an
  // earlier one in the same slot.
  if (gState->generations[chunk][index].load(std::memory_order_acquire) != gen) return nullptr;
  return wnds[index].load(std::memory_order_acquire);
}

// ---------------------------------------------------------------- geometry

POINT ClientOrigin(const Wnd* w) {
  // A child's rectangles are kept in its parent's client coordinates, so the screen position is
  // the sum up the chain. A form with its client area at (108, 130) and a button at (10, 20) in it
  // put the button at (118, 150). The desktop is left out of the sum.
  POINT p{w->client.left, w->client.top};
  for (const Wnd* a = w->parent; a && a != State().desktop; a = a->parent) {
    p.x += a->client.left;
    p.y += a->client.top;
  }
  return p;
}

// Both the window and the client rectangle of a window are measured from the parent's client area,
// so only the parent's origin is added, not the window's own.
RECT WindowRectScreen(const Wnd* w) {
  POINT o{0, 0};
  if (w->parent && w->parent != State().desktop) o = ClientOrigin(w->parent);
  return RectOffset(w->window, o.x, o.y);
}

RECT ClientRectScreen(const Wnd* w) {
  POINT o{0, 0};
  if (w->parent && w->parent != State().desktop) o = ClientOrigin(w->parent);
  return RectOffset(w->client, o.x, o.y);
}

// Returns the window itself when it is top-level, is the desktop or has no parent, and null for
// null.
Wnd* TopLevelOf(Wnd* w) {
  Wnd* desk = State().desktop;
  while (w && w->parent && w->parent != desk) w = w->parent;
  return w;
}

// A window counts as visible when it and each parent up to the desktop have WS_VISIBLE. A chain
// that ends without reaching the desktop is not visible, so a window cut from the tree is not
// drawn; the desktop itself gives true.
bool IsVisibleChain(const Wnd* w) {
  Wnd* desk = State().desktop;
  for (; w && w != desk; w = w->parent)
    if (!(w->style & WS_VISIBLE)) return false;
  return w != nullptr;
}

// Unlike IsVisibleChain, a chain that ends early, or a null window, counts as enabled.
bool IsEnabledChain(const Wnd* w) {
  Wnd* desk = State().desktop;
  for (; w && w != desk; w = w->parent)
    if (w->style & WS_DISABLED) return false;
  return true;
}

// A top-level window's pixels start at the corner of its frame, not of its client area. Screen
// coordinates minus this point are coordinates on the surface.
POINT SurfaceOrigin(const Wnd* top) { return POINT{top->window.left, top->window.top}; }

// Works out which part of a window may be drawn, in the pixel coordinates of its top-level window.
// The rectangle is first cut to the client area of each parent, then the siblings above it and, if
// asked, its children are taken away. The result is empty for a window that is hidden or lies
// wholly outside a parent.
RectRegion VisibleRegion(Wnd* w, bool clientOnly, bool clipChildren, bool clipSiblings) {
  RectRegion result;
  if (!IsVisibleChain(w)) return result;
  Wnd* top = TopLevelOf(w);
  const POINT so = SurfaceOrigin(top);
  RECT r = clientOnly ? ClientRectScreen(w) : WindowRectScreen(w);
  r = RectOffset(r, -so.x, -so.y);
  for (Wnd* a = w; a != top; a = a->parent) {
    r = RectIntersect(r, RectOffset(ClientRectScreen(a->parent), -so.x, -so.y));
  }
  result.Add(r);
  if (result.Empty()) return result;
  // Windows of one parent share the origin their rectangles are taken from.
  const auto surfaceOffset = [&so](const Wnd* parent) {
    const POINT o = parent == State().desktop ? POINT{0, 0} : ClientOrigin(parent);
    return POINT{o.x - so.x, o.y - so.y};
  };
  // What covers the window, taken away at once.
  thread_local std::vector<RECT> covering;
  // The list is kept per thread so that its storage is reused from call to call, and it must be
  // emptied here or the last window's covers would be cut from this one.
  covering.clear();
  for (Wnd* a = w; a != top; a = a->parent) {
    // The whole chain is walked because a sibling of a parent can lie over this window as well.
    // Each parent goes by its own WS_CLIPSIBLINGS, and the clipSiblings argument adds the clipping
    // for the window itself only. The walk stops at the top-level window, since each of those has
    // pixels of its own.
    if (!(a->style & WS_CLIPSIBLINGS) && !(a == w && clipSiblings)) continue;
    const POINT o = surfaceOffset(a->parent);
    for (Wnd* sib : a->parent->children) {
      if (sib == a) break;  // siblings above come first
      // A transparent window lets what lies beneath it paint through.
      // Only what reaches over the window's rectangle takes anything away:
      // siblings side by side (a form's controls) leave it whole.
      if ((sib->style & WS_VISIBLE) && !(sib->exStyle & WS_EX_TRANSPARENT)) {
        const RECT over = RectOffset(sib->window, o.x, o.y);
        if (!RectEmpty(RectIntersect(over, r))) covering.push_back(over);
      }
    }
  }
  if (clipChildren && !w->children.empty()) {
    // Children are placed from this window's client area. With a form at (100, 100) whose client
    // area starts at (104, 130), the offset is (4, 30), and a child at (10, 10) covers the surface
    // from (14, 40).
    const POINT o = surfaceOffset(w);
    for (Wnd* c : w->children)
      if ((c->style & WS_VISIBLE) && !(c->exStyle & WS_EX_TRANSPARENT)) {
        const RECT over = RectOffset(c->window, o.x, o.y);
        if (!RectEmpty(RectIntersect(over, r))) covering.push_back(over);
      }
  }
  if (!covering.empty()) result.SubtractAll(covering);
  return result;
}

}  // namespace orv::detail

using namespace orv::detail;

namespace {

Wnd* Valid(HWND h) { return Lookup(h); }

// The lock covers just the search. The class is held by a unique_ptr, so the returned pointer
// stays good while other classes are added.
WndClass* ClassByName(const Char* name) {
  if (!name) return nullptr;
  WinState& s = State();
  std::lock_guard<std::mutex> guard(s.classLock);
  auto it = s.classes.find(UpperKey(name));
  return it == s.classes.end() ? nullptr : it->second.get();
}

// Leaves w->parent as it is, so that LinkZOrder can put the window back into the same list.
void Unlink(Wnd* w) {
  if (!w->parent) return;
  auto& sibs = w->parent->children;
  sibs.erase(std::remove(sibs.begin(), sibs.end(), w), sibs.end());
}

// Inserts `w` among its parent's children according to `after`.
void LinkZOrder(Wnd* w, HWND after) {
  // The child list runs from the top of the z-order to the bottom. The window must have its parent
  // set and must not be in the list yet, or it would appear twice. Topmost marking applies to
  // top-level windows; for a child, HWND_TOPMOST just means the front.
  auto& sibs = w->parent->children;
  const bool topLevel = w->IsTopLevel();
  if (after == HWND_TOPMOST) {
    if (topLevel) w->exStyle |= WS_EX_TOPMOST;
    sibs.insert(sibs.begin(), w);
    return;
  }
  if (after == HWND_NOTOPMOST) {
    if (topLevel) w->exStyle &= ~WS_EX_TOPMOST;
    // From here on it is an ordinary move to the top, which now stops below the windows that are
    // still topmost.
    after = HWND_TOP;
  }
  if (after == HWND_BOTTOM) {
    if (topLevel) w->exStyle &= ~WS_EX_TOPMOST;
    sibs.push_back(w);
    return;
  }
  if (after == HWND_TOP) {
    auto it = sibs.begin();
    // An ordinary window goes in below the topmost ones: with A and B topmost and C ordinary, the
    // list A, B, C becomes A, B, w, C.
    if (topLevel && !(w->exStyle & WS_EX_TOPMOST))
      while (it != sibs.end() && ((*it)->exStyle & WS_EX_TOPMOST)) ++it;
    sibs.insert(it, w);
    return;
  }
  // A handle that is dead, null or belongs to another parent is not found in the list, and the
  // window goes to the front. Past that test `a` is known to be a live sibling.
  Wnd* a = Lookup(after);
  auto it = std::find(sibs.begin(), sibs.end(), a);
  if (it == sibs.end()) {
    sibs.insert(sibs.begin(), w);
    return;
  }
  ++it;
  // A topmost window placed behind an ordinary one gives up being topmost, because otherwise the
  // topmost windows would no longer stand together at the front.
  if (topLevel && (w->exStyle & WS_EX_TOPMOST) && !(a->exStyle & WS_EX_TOPMOST)) w->exStyle &= ~WS_EX_TOPMOST;
  sibs.insert(it, w);
}

// The area a window can fill, in the coordinates its own rectangle uses: the screen for a
// top-level window, the parent's client area starting from zero for a child.
RECT ParentClientBounds(const Wnd* w) {
  if (w->IsTopLevel()) return State().desktop->client;
  return RECT{0, 0, w->parent->client.Width(), w->parent->client.Height()};
}

// Tells the back end about changes only, using wasVisible to remember what it was last told. A
// minimized window keeps WS_VISIBLE but is reported as hidden, so minimizing hides it on the
// display and restoring shows it again. Children are passed over, for they are drawn as part of
// their top-level window.
void NotifyBackend(Wnd* w) {
  if (!w->IsTopLevel() || !HasBackend()) return;
  const bool visible = (w->style & WS_VISIBLE) && !w->minimized;
  if (visible && !w->wasVisible) {
    w->wasVisible = true;
    if (w->surface) EnsureSurface(w);
    Backend().WindowShown(w->handle);
  } else if (!visible && w->wasVisible) {
    w->wasVisible = false;
    Backend().WindowHidden(w->handle);
  } else if (visible) {
    Backend().WindowBoundsChanged(w->handle);
  }
}

// The size limits of a top-level window: the defaults, then what the window says.
MINMAXINFO MinMaxInfo(Wnd* w) {
  // The limits are filled in before the message is sent, so a window that does not handle it keeps
  // the defaults. The handler can destroy the window, which is why the callers look the handle up
  // again before they use the window.
  RECT work{};
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  MINMAXINFO mmi{};
  mmi.ptMaxSize = POINT{work.Width(), work.Height()};
  mmi.ptMaxPosition = POINT{work.left, work.top};
  mmi.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
  mmi.ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
  SendMessage(w->handle, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  return mmi;
}

// Owned windows stay above their owner.
void RaiseOwned(Wnd* w) {
  // Windows owned by `w` are placed directly above it and keep their order among themselves. With
  // D1 and D2 owned by W, the list X, W, D1, D2 becomes X, D1, D2, W. What they own in turn is not
  // moved here.
  auto& tops = State().desktop->children;
  std::vector<Wnd*> owned;
  for (Wnd* t : tops)
    if (t->owner == w) owned.push_back(t);
  if (owned.empty()) return;
  for (Wnd* o : owned) tops.erase(std::find(tops.begin(), tops.end(), o));
  // Searched for after the erasing, which shifts the elements and makes earlier iterators useless.
  auto pos = std::find(tops.begin(), tops.end(), w);
  tops.insert(pos, owned.begin(), owned.end());
}

// Window places stay where their sums cannot overflow, and a top-level
// window is never larger than the largest a user could size one (the screen
// and a frame): each has pixels of its own, and a size read from damaged form
// data must not claim gigabytes.
constexpr int kCoordinateLimit = 1 << 28;
// Negative sizes become 0. With the limit at 2 to the 28th, x + cx is at most 2 to the 29th, which
// leaves room in an int for adding the offsets of parents.
void LimitWindowRect(bool topLevel, int& x, int& y, int& cx, int& cy) {
  x = std::clamp(x, -kCoordinateLimit, kCoordinateLimit);
  y = std::clamp(y, -kCoordinateLimit, kCoordinateLimit);
  cx = std::clamp(cx, 0, topLevel ? GetSystemMetrics(SM_CXMAXTRACK) : kCoordinateLimit);
  cy = std::clamp(cy, 0, topLevel ? GetSystemMetrics(SM_CYMAXTRACK) : kCoordinateLimit);
}

// The one place where a window's position, size, z-order and visibility change together. The
// window is asked first, then the tree and its rectangles are updated, then areas are marked for
// repainting and the back end is told, and last the window is informed and perhaps activated. It
// returns false if nothing was changed because the window is the desktop or died while being
// asked.
bool SetWindowPosImpl(Wnd* w, HWND after, int x, int y, int cx, int cy, UINT flags) {
  if (w == State().desktop) return false;
  WINDOWPOS wp{w->handle, after, x, y, cx, cy, flags};
  // Arguments that the flags tell it to ignore are replaced by the present values, so that
  // handlers and the comparisons below see the window's real place.
  if (flags & SWP_NOMOVE) {
    wp.x = w->window.left;
    wp.y = w->window.top;
  }
  if (flags & SWP_NOSIZE) {
    wp.cx = w->window.Width();
    wp.cy = w->window.Height();
  }
  // Size limits hold for resizable and ordinary framed top-level windows; plain popups and
  // children may be smaller. A window may report a maximum below its minimum, and std::clamp needs
  // its bounds in order, so the minimum wins: with 200 as minimum and 100 as maximum the width
  // becomes 200.
  if (!(flags & SWP_NOSIZE) && w->IsTopLevel() &&
      ((w->style & WS_THICKFRAME) || !(w->style & (WS_POPUP | WS_CHILD)))) {
    const MINMAXINFO mmi = MinMaxInfo(w);
    if (!Lookup(wp.hwnd)) return false;
    wp.cx = std::clamp<int>(wp.cx, mmi.ptMinTrackSize.x, std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
    wp.cy = std::clamp<int>(wp.cy, mmi.ptMinTrackSize.y, std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
  }
  if (!(flags & SWP_NOSENDCHANGING)) {
    SendMessage(w->handle, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    if (!Lookup(wp.hwnd)) return false;
  }
  // The handler may have changed the flags as well as the rectangle, so both are taken from the
  // structure again. Limits are applied after it, so that its values cannot go beyond them either.
  flags = wp.flags;
  LimitWindowRect(w->IsTopLevel(), wp.x, wp.y, wp.cx, wp.cy);
  const RECT oldWindow = w->window;
  const RECT oldClient = w->client;
  const bool wasVisible = IsVisibleChain(w);
  const RECT newWindow{wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
  const bool moved = newWindow.left != oldWindow.left || newWindow.top != oldWindow.top;
  const bool sized = newWindow.Width() != oldWindow.Width() || newWindow.Height() != oldWindow.Height();
  RECT newClient = oldClient;
  if (moved || sized || (flags & SWP_FRAMECHANGED)) {
    // On the way in, the first rectangle is the new window rectangle; the handler turns it into
    // the new client rectangle. All three are in the parent's client coordinates.
    NCCALCSIZE_PARAMS params{};
    params.rgrc[0] = newWindow;
    params.rgrc[1] = oldWindow;
    params.rgrc[2] = oldClient;
    params.lppos = &wp;
    SendMessage(w->handle, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
    if (!Lookup(wp.hwnd)) return false;
    newClient = params.rgrc[0];
  }
  // Before anything changes: showing may find that the display did not open.
  if ((flags & SWP_SHOWWINDOW) && w->IsTopLevel()) TakeDeferredBackend();
  bool zChanged = false;
  if (!(flags & SWP_NOZORDER)) {
    auto& sibs = w->parent->children;
    // A copy of the order is compared afterwards, because moving a window to the place it already
    // had should not cause a repaint or a message.
    const auto before = sibs;
    Unlink(w);
    LinkZOrder(w, wp.hwndInsertAfter);
    if (w->IsTopLevel()) RaiseOwned(w);
    zChanged = before != sibs;
  }
  w->window = newWindow;
  w->client = newClient;
  if (flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
  if (flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
  const bool nowVisible = IsVisibleChain(w);
  // A window shown is drawn and clipped against the desktop: a back end
  // still being opened is taken first, with the screen's real size.
  if (nowVisible && w->IsTopLevel()) TakeDeferredBackend();
  // Compared apart from the window rectangle, since a changed frame can alter the client area
  // while the window stays as it was.
  const bool clientSized = newClient.Width() != oldClient.Width() || newClient.Height() != oldClient.Height();
  const bool clientMoved = newClient.left != oldClient.left || newClient.top != oldClient.top;
  // A window gets its pixels when it is first drawn (its first paint follows
  // its showing: the display shows it meanwhile without waiting for them); one
  // that has them keeps them at its size.
  if (w->IsTopLevel() && w->surface && sized) EnsureSurface(w);

  if (!(flags & SWP_NOREDRAW)) {
    const bool geometry = moved || sized || zChanged || (flags & SWP_FRAMECHANGED);
    // Uncover what the window hid before.
    if (wasVisible && (geometry || !nowVisible) && !w->IsTopLevel()) {
      // What the parent must repaint: the part of the old rectangle that the new one leaves free.
      // Moving a child from 0..100 to 20..120 uncovers the strip 0..20. After a change of z-order,
      // or when the window is hidden, it is the whole old rectangle. Top-level windows are left
      // out, as nothing in this tree is drawn beneath them.
      RectRegion uncovered(oldWindow);
      if (nowVisible) uncovered.Subtract(newWindow);
      if (zChanged || !nowVisible) uncovered = RectRegion(oldWindow);
      InvalidateRegion(w->parent, uncovered, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }
    const bool clientShifted = newClient.left - newWindow.left != oldClient.left - oldWindow.left ||
                               newClient.top - newWindow.top != oldClient.top - oldWindow.top;
    // A moved child is painted again because it draws on its top-level window's pixels, and these
    // stay behind. A moved top-level window takes its pixels along and needs no painting, unless
    // its client area shifted inside the frame.
    const bool repaintAll = !wasVisible || (moved && !w->IsTopLevel()) || zChanged || clientShifted ||
                            (flags & SWP_FRAMECHANGED);
    if (nowVisible && repaintAll) {
      InvalidateAll(w, true, true);
    } else if (nowVisible && sized) {
      // The class can ask for a full repaint when the width or the height changes, as centred or
      // stretched contents need.
      const UINT cs = w->cls->style;
      if (((cs & CS_HREDRAW) && newClient.Width() != oldClient.Width()) ||
          ((cs & CS_VREDRAW) && newClient.Height() != oldClient.Height())) {
        InvalidateAll(w, true, true);
      } else {
        // The pixels stay where they are: only what the new size uncovers is painted.
        RectRegion fresh(RECT{0, 0, newClient.Width(), newClient.Height()});
        // Growing the client area from 200 by 100 to 250 by 100 paints just the strip from 200 to
        // 250. When it shrinks nothing is left to paint.
        fresh.Subtract(RECT{0, 0, oldClient.Width(), oldClient.Height()});
        InvalidateRegion(w, fresh, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        // The border lies at other places after a change of size, so it is drawn again; equal
        // rectangles mean there is no border.
        if (!(w->window == w->client)) w->ncPaint = true;
      }
    }
  }
  if (!nowVisible && wasVisible) WindowGoingAway(w);
  NotifyBackend(w);

  // From here the structure tells what really happened, limits included, instead of what was asked
  // for.
  if (!clientSized) wp.flags |= SWP_NOCLIENTSIZE;
  if (!clientMoved) wp.flags |= SWP_NOCLIENTMOVE;
  wp.x = newWindow.left;
  wp.y = newWindow.top;
  wp.cx = newWindow.Width();
  wp.cy = newWindow.Height();
  // A call that changed nothing sends no message, so a handler that sets the position it already
  // has does not go round in circles.
  if (moved || sized || zChanged || (flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW | SWP_FRAMECHANGED)))
    SendMessage(w->handle, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  if (!Lookup(wp.hwnd)) return true;
  // Activation comes last, when the window is in place and has been told. Showing or changing the
  // z-order can activate; a mere move with SWP_NOZORDER does not, and neither does a window with
  // WS_CHILD or WS_EX_NOACTIVATE.
  if (w->IsTopLevel() && nowVisible && !(flags & SWP_NOACTIVATE) &&
      ((flags & SWP_SHOWWINDOW) || !(flags & SWP_NOZORDER)) && !(w->exStyle & WS_EX_NOACTIVATE) &&
      !(w->style & WS_CHILD))
    SetActiveImpl(w, WA_ACTIVE);
  return true;
}

void SendSizeAndMove(Wnd* w) {
  // Minimized is tested first, so it wins should both marks be set.
  const WPARAM kind = w->minimized ? SIZE_MINIMIZED : w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
  SendMessage(w->handle, WM_SIZE, kind, MAKELPARAM(w->client.Width(), w->client.Height()));
  if (Lookup(w->handle))
    SendMessage(w->handle, WM_MOVE, 0, MAKELPARAM(w->client.left, w->client.top));
}

void DetachTreeDCs(Wnd* w) {
  DetachWindowDCs(w->handle);
  for (Wnd* c : w->children) DetachTreeDCs(c);
}

// Tears down a window from the top: it gets WM_DESTROY before its children do, and WM_NCDESTROY
// after they are gone, so its handler can still reach them in the first and not in the second. The
// handle stays valid through both messages. Called for windows already hidden or not yet shown.
void DestroyTree(Wnd* w) {
  const HWND h = w->handle;
  // Set before the first message, so that a handler calling DestroyWindow on this window gets TRUE
  // at once instead of starting the teardown again.
  w->destroying = true;
  if (w == Lookup(State().input.caretWnd)) DestroyCaret();
  SendMessage(h, WM_DESTROY, 0, 0);
  if (!Lookup(h)) return;
  // The children are listed by handle, since a handler may destroy one of them or its sibling
  // before its turn comes.
  std::vector<HWND> kids;
  for (Wnd* c : w->children) kids.push_back(c->handle);
  for (HWND k : kids)
    if (Wnd* c = Lookup(k)) DestroyTree(c);
  // Timers of the window go with it.
  if (w->queue) {
    // Otherwise a timer could still fire for a handle that no longer leads to a window.
    auto& t = w->queue->timers;
    t.erase(std::remove_if(t.begin(), t.end(), [h](const Timer& x) { return x.wnd == h; }), t.end());
  }
  SendMessage(h, WM_NCDESTROY, 0, 0);
  // The input state is shared by all windows and keeps handles. It is cleared after the last
  // message, so that whatever the handler set to this window is undone too.
  InputState& in = State().input;
  if (in.focus == h) in.focus = nullptr;
  if (in.capture == h) in.capture = nullptr;
  if (in.active == h) in.active = nullptr;
  if (in.mouseWnd == h) in.mouseWnd = nullptr;
  if (in.trackLeave == h) in.trackLeave = nullptr;
  if (in.trackHover == h) in.trackHover = nullptr;
  if (in.moveSizeWnd == h) in.moveSizeWnd = nullptr;
  if (in.scrollWnd == h) in.scrollWnd = nullptr;
  if (w->IsTopLevel() && HasBackend()) Backend().WindowDestroyed(h);
  DetachWindowDCs(h);
  Unlink(w);
  // Children that are still there after the loop above, such as one made by a handler meanwhile,
  // must not point to a parent that is about to be deleted.
  for (Wnd* c : w->children) c->parent = nullptr;
  if (w->cls) --w->cls->windows;
  // The handle goes first, so that from the moment the memory is freed no lookup can lead to it.
  FreeHandle(h);
  delete w;
}

}  // namespace

// ---------------------------------------------------------------- classes

ATOM RegisterClass(const WNDCLASS* wc) {
  // Fails with 0 when the name is missing or already taken, in any case; an existing class is not
  // replaced.
  if (!wc || !wc->lpszClassName) return 0;
  WinState& s = State();
  std::lock_guard<std::mutex> guard(s.classLock);
  String key = UpperKey(wc->lpszClassName);
  if (s.classes.count(key)) return 0;
  auto c = std::make_unique<WndClass>();
  c->name = reinterpret_cast<std::uintptr_t>(wc->lpszClassName) < 0x10000 ? key : String(wc->lpszClassName);
  c->key = key;
  c->style = wc->style;
  // Without a procedure of its own the class gets the default one, so messages can be sent without
  // testing for null.
  c->proc = wc->lpfnWndProc ? wc->lpfnWndProc : DefWindowProc;
  c->clsExtra = wc->cbClsExtra;
  c->wndExtra = wc->cbWndExtra;
  c->instance = wc->hInstance;
  c->icon = wc->hIcon;
  c->cursor = wc->hCursor;
  c->background = wc->hbrBackground;
  s.classes[key] = std::move(c);
  // The result is not zero, which is what tells success from failure: the first class gives
  // 0xC001.
  return static_cast<ATOM>(0xC000 + s.classes.size());
}

BOOL UnregisterClass(const Char* className, HINSTANCE) {
  if (!className) return FALSE;
  WinState& s = State();
  std::lock_guard<std::mutex> guard(s.classLock);
  auto it = s.classes.find(UpperKey(className));
  // Windows hold a plain pointer to their class, so it has to stay while one of them lives.
  if (it == s.classes.end() || it->second->windows > 0 || it->second->system) return FALSE;
  s.classes.erase(it);
  return TRUE;
}

BOOL GetClassInfo(HINSTANCE, const Char* className, WNDCLASS* wc) {
  WndClass* c = ClassByName(className);
  if (!c || !wc) return FALSE;
  wc->style = c->style;
  wc->lpfnWndProc = c->proc;
  wc->cbClsExtra = c->clsExtra;
  wc->cbWndExtra = c->wndExtra;
  wc->hInstance = c->instance;
  wc->hIcon = c->icon;
  wc->hCursor = c->cursor;
  wc->hbrBackground = c->background;
  // The caller's own pointer is handed back, not a copy, so it is good only as long as the string
  // that was passed in.
  wc->lpszClassName = className;
  return TRUE;
}

String GetClassName(HWND wnd) {
  Wnd* w = Valid(wnd);
  return w ? w->cls->name : String();
}

int GetClassName(HWND wnd, Char* buffer, int maxCount) {
  Wnd* w = Valid(wnd);
  if (!w || !buffer || maxCount <= 0) return 0;
  // The terminating zero counts towards maxCount: "Button" with room for 4 gives "But" and the
  // result 3.
  const int n = std::min<int>(static_cast<int>(w->cls->name.size()), maxCount - 1);
  std::copy_n(w->cls->name.data(), n, buffer);
  buffer[n] = 0;
  return n;
}

DWORD_PTR GetClassLongPtr(HWND wnd, int index) {
  Wnd* w = Valid(wnd);
  if (!w) return 0;
  switch (index) {
    case GCL_STYLE: return w->cls->style;
    case GCLP_HBRBACKGROUND: return reinterpret_cast<DWORD_PTR>(w->cls->background);
    case GCLP_HCURSOR: return reinterpret_cast<DWORD_PTR>(w->cls->cursor);
    case GCLP_WNDPROC: return reinterpret_cast<DWORD_PTR>(w->cls->proc);
  }
  return 0;
}

DWORD_PTR SetClassLongPtr(HWND wnd, int index, LONG_PTR value) {
  Wnd* w = Valid(wnd);
  if (!w) return 0;
  // Works on the class, so it reaches windows beyond this one. A new style is seen at once by
  // existing windows, while a new procedure applies to windows made later, because CreateWindowEx
  // copies it into each. An unknown index changes nothing and gives 0.
  const DWORD_PTR old = GetClassLongPtr(wnd, index);
  switch (index) {
    case GCL_STYLE: w->cls->style = static_cast<UINT>(value); break;
    case GCLP_HBRBACKGROUND: w->cls->background = reinterpret_cast<HBRUSH>(value); break;
    case GCLP_HCURSOR: w->cls->cursor = reinterpret_cast<HCURSOR>(value); break;
    case GCLP_WNDPROC: w->cls->proc = reinterpret_cast<WNDPROC>(value); break;
    default: return 0;
  }
  return old;
}

// ---------------------------------------------------------------- create and destroy

HWND CreateWindowEx(DWORD exStyle, const Char* className, const Char* windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menuOrId, HINSTANCE instance, void* param) {
  // The window enters the table and the tree before its first message, so handlers can use its
  // handle right away. Then come the hook, WM_NCCREATE, the client area, WM_CREATE, the first size
  // and place, the notice to the parent and the showing. Each of these can destroy the window, so
  // the handle is looked up after each one.
  WinState& s = State();
  WndClass* cls = ClassByName(className);
  if (!cls) return nullptr;
  Wnd* parentWnd = nullptr;
  Wnd* owner = nullptr;
  // The parent argument has two meanings. A child needs a living parent to sit in; other windows
  // hang from the desktop and take it as their owner, raised to its top-level window, because
  // ownership is kept between those. HWND_MESSAGE gives a top-level window without an owner.
  if (style & WS_CHILD) {
    parentWnd = (parent && parent != HWND_MESSAGE) ? Lookup(parent) : nullptr;
    if (!parentWnd) return nullptr;
  } else {
    parentWnd = s.desktop;
    if (parent && parent != HWND_MESSAGE) {
      owner = Lookup(parent);
      if (!owner) return nullptr;
      owner = TopLevelOf(owner);
    }
    if (!(style & WS_POPUP)) style |= WS_CLIPSIBLINGS | WS_CAPTION;
  }
  // The x value decides for both: when it asks for the default, y is replaced as well, whatever
  // was passed. The width does the same for the height.
  if (x == CW_USEDEFAULT) {
    x = (style & WS_CHILD) ? 0 : kDefaultX;
    y = (style & WS_CHILD) ? 0 : kDefaultY;
  }
  if (width == CW_USEDEFAULT) {
    width = (style & WS_CHILD) ? 0 : kDefaultWidth;
    height = (style & WS_CHILD) ? 0 : kDefaultHeight;
  }
  auto* w = new Wnd;
  w->cls = cls;
  ++cls->windows;
  w->queue = &CurrentQueue();
  // WS_VISIBLE is held back until the end, where ShowWindow sets it. If it were set now,
  // ShowWindow would take the window for shown already and would neither tell the back end nor
  // send WM_SHOWWINDOW.
  w->style = style & ~WS_VISIBLE;
  w->exStyle = exStyle;
  w->proc = cls->proc;
  w->instance = instance;
  // The same argument is a control's id for a child and a menu for other windows, whose id stays
  // 0.
  w->id = (style & WS_CHILD) ? reinterpret_cast<LONG_PTR>(menuOrId) : 0;
  w->parent = parentWnd;
  w->owner = owner;
  // Extra bytes start as zeros, so a procedure can tell that it has not stored anything yet; a
  // negative count is taken as none.
  w->extra.assign(static_cast<std::size_t>(std::max(0, cls->wndExtra)), 0);
  LimitWindowRect(!(style & WS_CHILD), x, y, width, height);
  w->window = RECT{x, y, x + width, y + height};
  // Holds until WM_NCCALCSIZE is answered below, so that messages before it find a usable client
  // area.
  w->client = w->window;
  w->handle = AllocHandle(w);
  const HWND h = w->handle;
  // Children go to the bottom, so the first one made stays on top; a top-level window starts in
  // front.
  LinkZOrder(w, (style & WS_CHILD) ? HWND_BOTTOM : HWND_TOP);

  CREATESTRUCT cs{};
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menuOrId;
  cs.hwndParent = parent;
  cs.x = x;
  cs.y = y;
  cs.cx = width;
  cs.cy = height;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;

  ThreadQueue& q = CurrentQueue();
  if (HasHooks(q, WH_CBT)) {
    CBT_CREATEWND cbt{&cs, HWND_TOP};
    // A hook that answers anything but 0 forbids the window, before its procedure has seen
    // WM_NCCREATE.
    if (RunHooks(q, WH_CBT, HCBT_CREATEWND, reinterpret_cast<WPARAM>(h), reinterpret_cast<LPARAM>(&cbt))) {
      DestroyTree(w);
      return nullptr;
    }
  }
  // Looks the window up by handle because the handler that reported the failure may have destroyed
  // it already.
  auto fail = [&]() -> HWND {
    if (Wnd* again = Lookup(h)) DestroyTree(again);
    return nullptr;
  };
  // The two creation messages fail in different ways: this one with 0, WM_CREATE with -1.
  if (!SendMessage(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) return fail();
  if (!Lookup(h)) return nullptr;
  RECT rc = w->window;
  // With FALSE the message carries a single rectangle instead of the structure that
  // SetWindowPosImpl sends: the window rectangle goes in and the client rectangle comes out.
  SendMessage(h, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&rc));
  if (!Lookup(h)) return nullptr;
  w->client = rc;
  if (SendMessage(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) return fail();
  if (!Lookup(h)) return nullptr;
  // The rectangles were set directly and not through SetWindowPosImpl, so this is how the window
  // learns its first size.
  SendSizeAndMove(w);
  if (!Lookup(h)) return nullptr;
  if ((style & WS_CHILD) && !(exStyle & WS_EX_NOPARENTNOTIFY))
    SendMessage(parentWnd->handle, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, static_cast<int>(w->id)),
                reinterpret_cast<LPARAM>(h));
  if (!Lookup(h)) return nullptr;
  // WS_MAXIMIZE shows the window even when WS_VISIBLE was not given.
  if (style & WS_MAXIMIZE) ShowWindow(h, SW_SHOWMAXIMIZED);
  else if (style & WS_VISIBLE) ShowWindow(h, (style & WS_CHILD) ? SW_SHOW : SW_SHOWNORMAL);
  return Lookup(h) ? h : nullptr;
}

BOOL DestroyWindow(HWND wnd) {
  Wnd* w = Valid(wnd);
  if (!w || w == State().desktop) return FALSE;
  if (w->queue != &CurrentQueue()) return FALSE;  // only the window's own thread destroys it
  if (w->destroying) return TRUE;
  ThreadQueue& q = CurrentQueue();
  if (HasHooks(q, WH_CBT) && RunHooks(q, WH_CBT, HCBT_DESTROYWND, reinterpret_cast<WPARAM>(wnd), 0))
    return FALSE;
  // Noted before the window is hidden, because hiding can already pass the activation on.
  const bool wasActive = State().input.active == wnd;
  // Owned windows go first.
  if (w->IsTopLevel()) {
    // Handles are collected first, as each call changes the desktop's list. The calls recurse, so
    // windows owned by the owned ones go as well.
    std::vector<HWND> owned;
    for (Wnd* o : State().desktop->children)
      if (o->owner == w) owned.push_back(o->handle);
    for (HWND o : owned) DestroyWindow(o);
    if (!Lookup(wnd)) return TRUE;
  }
  if (w->style & WS_VISIBLE) {
    // Hidden while still whole, so that the parent repaints what it covered and the back end takes
    // it off the display before the teardown starts.
    SetWindowPosImpl(w, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (!Lookup(wnd)) return TRUE;
  }
  WindowGoingAway(w);
  if (!Lookup(wnd)) return TRUE;
  if (w->IsChild() && !(w->exStyle & WS_EX_NOPARENTNOTIFY) && w->parent)
    SendMessage(w->parent->handle, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, static_cast<int>(w->id)),
                reinterpret_cast<LPARAM>(wnd));
  if (Wnd* again = Lookup(wnd)) {
    Wnd* top = again->IsTopLevel() ? again : nullptr;
    DestroyTree(again);
    // Another window is activated only if this one was active and nothing has become active
    // meanwhile, so a choice made by a handler stands.
    if (top && wasActive && State().input.active == nullptr) ActivateNextTopLevel(nullptr);
  }
  return TRUE;
}

BOOL IsWindow(HWND wnd) { return Lookup(wnd) != nullptr; }

BOOL IsChild(HWND parent, HWND wnd) {
  Wnd* p = Valid(parent);
  Wnd* w = Valid(wnd);
  if (!p || !w) return FALSE;
  // Climbs through child windows only: a window is not its own child, and an owned popup is not a
  // child of its owner.
  for (Wnd* a = w; a && a->IsChild(); a = a->parent)
    if (a->parent == p) return TRUE;
  return FALSE;
}

// ---------------------------------------------------------------- window longs

LONG_PTR GetWindowLongPtr(HWND wnd, int index) {
  Wnd* w = Valid(wnd);
  if (!w) return 0;
  switch (index) {
    case GWL_STYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->exStyle);
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_USERDATA: return w->userData;
    case GWLP_ID: return w->id;
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
      return reinterpret_cast<LONG_PTR>(w->IsChild() ? w->parent->handle : w->owner ? w->owner->handle : nullptr);
  }
  // The whole value must fit into the extra bytes: with 16 bytes, index 8 is the last good one and
  // 9 gives 0. It is copied with memcpy because an index need not be aligned.
  if (index >= 0 && static_cast<std::size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
    LONG_PTR v;
    std::memcpy(&v, w->extra.data() + index, sizeof v);
    return v;
  }
  return 0;
}

namespace {
// What lParam points to in both style messages.
struct STYLESTRUCT {
  DWORD styleOld;
  DWORD styleNew;
};
}  // namespace

// Returns the former value, where 0 can also mean a bad handle or index. Changing a style alters
// just the bits: nothing is shown, moved or repainted here, so a new frame needs a SetWindowPos
// call with SWP_FRAMECHANGED to take effect.
LONG_PTR SetWindowLongPtr(HWND wnd, int index, LONG_PTR value) {
  Wnd* w = Valid(wnd);
  if (!w) return 0;
  const LONG_PTR old = GetWindowLongPtr(wnd, index);
  switch (index) {
    case GWL_STYLE:
    case GWL_EXSTYLE: {
      STYLESTRUCT ss{index == GWL_STYLE ? w->style : w->exStyle, static_cast<DWORD>(value)};
      SendMessage(wnd, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
      if (!Lookup(wnd)) return old;
      // Stored from the structure and not from the argument, since the handler of WM_STYLECHANGING
      // may have changed it.
      if (index == GWL_STYLE) w->style = ss.styleNew;
      else w->exStyle = ss.styleNew;
      SendMessage(wnd, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
      return old;
    }
    case GWLP_WNDPROC: w->proc = value ? reinterpret_cast<WNDPROC>(value) : DefWindowProc; return old;
    case GWLP_USERDATA: w->userData = value; return old;
    case GWLP_ID: w->id = value; return old;
    case GWLP_HINSTANCE: w->instance = reinterpret_cast<HINSTANCE>(value); return old;
    case GWLP_HWNDPARENT:
      // Changes the owner, not the parent, and for a child nothing happens; SetParent moves a
      // window in the tree.
      if (w->IsTopLevel()) {
        Wnd* o = Lookup(reinterpret_cast<HWND>(value));
        w->owner = o ? TopLevelOf(o) : nullptr;
      }
      return old;
  }
  if (index >= 0 && static_cast<std::size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
    std::memcpy(w->extra.data() + index, &value, sizeof value);
    return old;
  }
  return 0;
}

// ---------------------------------------------------------------- showing and enabling

BOOL ShowWindow(HWND wnd, int cmd) {
  // The result tells whether the window was visible before, not whether the call worked.
  // WM_SHOWWINDOW goes out before the change, and only when visibility really changes.
  Wnd* w = Valid(wnd);
  if (!w || w == State().desktop) return FALSE;
  const BOOL wasVisible = (w->style & WS_VISIBLE) ? TRUE : FALSE;
  const bool top = !w->IsChild();
  UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER;
  bool activate = false;
  switch (cmd) {
    case SW_HIDE:
      if (!wasVisible) return FALSE;
      SendMessage(wnd, WM_SHOWWINDOW, FALSE, 0);
      if (!Lookup(wnd)) return wasVisible;
      SetWindowPosImpl(w, nullptr, 0, 0, 0, 0, flags | SWP_HIDEWINDOW | SWP_NOACTIVATE);
      return wasVisible;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
      if (!w->minimized) {
        // Saved only when coming from the normal state, so that a window maximized and then
        // minimized keeps its normal rectangle and not the maximized one. Restoring goes back to
        // that.
        if (!w->maximized) w->restoreRect = w->window;
        w->minimized = true;
        w->maximized = false;
        w->style = (w->style | WS_MINIMIZE) & ~WS_MAXIMIZE;
      }
      if (!wasVisible) SendMessage(wnd, WM_SHOWWINDOW, TRUE, 0);
      if (!Lookup(wnd)) return wasVisible;
      // The window keeps its rectangle and gets WS_VISIBLE; NotifyBackend sees the minimized mark
      // and takes it off the display.
      SetWindowPosImpl(w, nullptr, 0, 0, 0, 0, flags | SWP_SHOWWINDOW | SWP_NOACTIVATE);
      if (Lookup(wnd)) {
        WindowGoingAway(w);
        SendSizeAndMove(w);
      }
      return wasVisible;
    case SW_MAXIMIZE: {
      if (!w->maximized) {
        if (!w->minimized) w->restoreRect = w->window;
        w->maximized = true;
        w->minimized = false;
        w->style = (w->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
      }
      if (!wasVisible) SendMessage(wnd, WM_SHOWWINDOW, TRUE, 0);
      if (!Lookup(wnd)) return wasVisible;
      // A maximized child fills its parent's client area, while a top-level window may choose its
      // own place and size through WM_GETMINMAXINFO.
      RECT area = ParentClientBounds(w);
      if (top) {
        const MINMAXINFO mmi = MinMaxInfo(w);
        if (!Lookup(wnd)) return wasVisible;
        area = Bounds(mmi.ptMaxPosition.x, mmi.ptMaxPosition.y, mmi.ptMaxSize.x, mmi.ptMaxSize.y);
      }
      SetWindowPosImpl(w, HWND_TOP, area.left, area.top, area.Width(), area.Height(),
                       SWP_SHOWWINDOW | SWP_FRAMECHANGED | (top ? 0 : SWP_NOACTIVATE));
      return wasVisible;
    }
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
    case SW_SHOWNOACTIVATE:
      if (w->minimized || w->maximized) {
        w->minimized = w->maximized = false;
        w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
        // Copied before the message goes out, because a handler could minimize or maximize the
        // window again and overwrite it.
        const RECT r = w->restoreRect;
        if (!wasVisible) SendMessage(wnd, WM_SHOWWINDOW, TRUE, 0);
        if (!Lookup(wnd)) return wasVisible;
        SetWindowPosImpl(w, HWND_TOP, r.left, r.top, r.Width(), r.Height(),
                         SWP_SHOWWINDOW | SWP_FRAMECHANGED | SWP_NOACTIVATE);
        if (Lookup(wnd)) SendSizeAndMove(w);
        activate = top && cmd != SW_SHOWNOACTIVATE;
        if (activate && Lookup(wnd)) ActivateOnShow(w, true);
        return wasVisible;
      }
      activate = top && cmd != SW_SHOWNOACTIVATE;
      break;
    case SW_SHOW:
      activate = top;
      break;
    case SW_SHOWNA:
      break;
    default:
      return wasVisible;
  }
  // For a window already visible in its normal state nothing is left to do but the activation
  // below.
  if (!wasVisible) {
    SendMessage(wnd, WM_SHOWWINDOW, TRUE, 0);
    if (!Lookup(wnd)) return wasVisible;
    // The window comes to the front only when it is to be activated; SW_SHOWNA and
    // SW_SHOWNOACTIVATE leave it at its place in the z-order.
    if (top && activate) flags &= ~SWP_NOZORDER;
    SetWindowPosImpl(w, HWND_TOP, 0, 0, 0, 0, flags | SWP_SHOWWINDOW | SWP_NOACTIVATE);
  }
  if (activate && Lookup(wnd)) ActivateOnShow(w, true);
  return wasVisible;
}

BOOL IsWindowVisible(HWND wnd) {
  Wnd* w = Valid(wnd);
  return w && IsVisibleChain(w) ? TRUE : FALSE;
}

BOOL IsIconic(HWND wnd) {
  Wnd* w = Valid(wnd);
  return w && w->minimized ? TRUE : FALSE;
}

BOOL IsZoomed(HWND wnd) {
  Wnd* w = Valid(wnd);
  return w && w->maximized ? TRUE : FALSE;
}

// Returns whether the window was disabled before. WM_ENABLE is sent only when the state changes.
BOOL EnableWindow(HWND wnd, BOOL enable) {
  Wnd* w = Valid(wnd);
  if (!w) return FALSE;
  const BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
  if (enable && wasDisabled) {
    w->style &= ~WS_DISABLED;
    SendMessage(wnd, WM_ENABLE, TRUE, 0);
  } else if (!enable && !wasDisabled) {
    w->style |= WS_DISABLED;
    InputState& in = State().input;
    if (in.focus) {
      // The focus may be on a child deep inside the disabled window, so the walk goes up from it.
      // The loop ends right after SetFocus, since handlers may have changed the chain by then.
      for (Wnd* f = Lookup(in.focus); f; f = f->IsChild() ? f->parent : nullptr)
        if (f == w) {
          SetFocus(nullptr);
          break;
        }
    }
    if (in.capture == wnd) ReleaseCapture();
    if (Lookup(wnd)) SendMessage(wnd, WM_ENABLE, FALSE, 0);
  }
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND wnd) {
  Wnd* w = Valid(wnd);
  // Looks at the window's own bit alone, so a control in a disabled form still counts as enabled
  // here, while IsWindowVisible takes all parents into account.
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

// ---------------------------------------------------------------- position

BOOL SetWindowPos(HWND wnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  Wnd* w = Valid(wnd);
  if (!w) return FALSE;
  return SetWindowPosImpl(w, insertAfter, x, y, cx, cy, flags) ? TRUE : FALSE;
}

BOOL MoveWindow(HWND wnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(wnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Without SWP_NOACTIVATE, so a visible top-level window is activated as well as raised.
BOOL BringWindowToTop(HWND wnd) { return SetWindowPos(wnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

BOOL GetWindowRect(HWND wnd, RECT* rect) {
  Wnd* w = Valid(wnd);
  if (!w || !rect) return FALSE;
  *rect = WindowRectScreen(w);
  return TRUE;
}

BOOL GetClientRect(HWND wnd, RECT* rect) {
  Wnd* w = Valid(wnd);
  if (!w || !rect) return FALSE;
  *rect = RECT{0, 0, w->client.Width(), w->client.Height()};
  return TRUE;
}

BOOL ClientToScreen(HWND wnd, POINT* pt) {
  Wnd* w = Valid(wnd);
  if (!w || !pt) return FALSE;
  const POINT o = ClientOrigin(w);
  pt->x += o.x;
  pt->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND wnd, POINT* pt) {
  Wnd* w = Valid(wnd);
  if (!w || !pt) return FALSE;
  const POINT o = ClientOrigin(w);
  pt->x -= o.x;
  pt->y -= o.y;
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  // A null handle or the desktop stands for the screen. From a client area at (118, 150) to one at
  // (100, 100), each point moves by 18 and 50, and the result packs 18 into the low and 50 into
  // the high half. The result 0 can mean no shift or a bad handle; in the latter case the points
  // stay as they were.
  POINT a{0, 0}, b{0, 0};
  if (from && from != GetDesktopWindow()) {
    Wnd* w = Valid(from);
    if (!w) return 0;
    a = ClientOrigin(w);
  }
  if (to && to != GetDesktopWindow()) {
    Wnd* w = Valid(to);
    if (!w) return 0;
    b = ClientOrigin(w);
  }
  const int dx = a.x - b.x;
  const int dy = a.y - b.y;
  for (UINT i = 0; i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  return static_cast<int>(MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy)));
}

HWND WindowFromPoint(POINT pt) {
  LRESULT hit = 0;
  Wnd* w = HitTestWindow(pt, &hit);
  return w ? w->handle : nullptr;
}

HWND ChildWindowFromPointEx(HWND parent, POINT pt, UINT flags) {
  Wnd* p = Valid(parent);
  if (!p) return nullptr;
  // The point is in the parent's client coordinates. Outside the client area the answer is null,
  // and inside it but on no child it is the parent itself. Direct children alone are tried, the
  // topmost first.
  if (!RectContains(RECT{0, 0, p->client.Width(), p->client.Height()}, pt) && p != State().desktop)
    return nullptr;
  for (Wnd* c : p->children) {
    if ((flags & CWP_SKIPINVISIBLE) && !(c->style & WS_VISIBLE)) continue;
    if ((flags & CWP_SKIPDISABLED) && (c->style & WS_DISABLED)) continue;
    if ((flags & CWP_SKIPTRANSPARENT) && (c->exStyle & WS_EX_TRANSPARENT)) continue;
    if (RectContains(c->window, pt)) return c->handle;
  }
  return parent;
}

HWND ChildWindowFromPoint(HWND parent, POINT pt) { return ChildWindowFromPointEx(parent, pt, CWP_ALL); }

// ---------------------------------------------------------------- the tree

HWND GetDesktopWindow() { return State().desktop->handle; }

HWND GetParent(HWND wnd) {
  Wnd* w = Valid(wnd);
  if (!w) return nullptr;
  // A top-level window gets null here and not the desktop. The owner is reported just for popups,
  // so an ordinary framed window with an owner gives null too; GW_OWNER tells it in either case.
  if (w->IsChild()) return w->parent && w->parent != State().desktop ? w->parent->handle : nullptr;
  if ((w->style & WS_POPUP) && w->owner) return w->owner->handle;
  return nullptr;
}

HWND SetParent(HWND wnd, HWND newParent) {
  Wnd* w = Valid(wnd);
  if (!w || w == State().desktop) return nullptr;
  Wnd* p = newParent ? Valid(newParent) : State().desktop;
  if (!p) return nullptr;
  // The walk starts at the new parent itself, so making a window its own parent is refused as
  // well.
  for (Wnd* a = p; a; a = a->parent)
    if (a == w) return nullptr;  // would make a cycle
  Wnd* old = w->parent;
  const HWND oldHandle = old == State().desktop ? GetDesktopWindow() : old->handle;
  if (old == p) return oldHandle;
  const bool visible = IsVisibleChain(w);
  // Done while the window still belongs to the old parent, because its rectangle is in that
  // parent's coordinates.
  if (visible && old != State().desktop)
    InvalidateRegion(old, RectRegion(w->window), RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  if (visible) WindowGoingAway(w);
  const bool wasTop = w->IsTopLevel();
  // NotifyBackend ignores windows that are not top-level, so the display has to be told now; after
  // the move it would keep showing the window.
  if (wasTop && w->wasVisible && HasBackend()) {
    w->wasVisible = false;
    Backend().WindowHidden(wnd);
  }
  Unlink(w);
  // The rectangle keeps its numbers and is now measured from the new parent, so the window moves
  // on the screen. WS_CHILD is not touched either; that is left to the caller.
  w->parent = p;
  LinkZOrder(w, HWND_TOP);
  if (w->IsTopLevel()) {
    if (w->surface) EnsureSurface(w);
    NotifyBackend(w);
  } else if (wasTop) {
    // Its pixels go (or the right to make them): contexts taken on it or its
    // children draw nowhere.
    DetachTreeDCs(w);
    w->surface.reset();
  }
  if (IsVisibleChain(w)) InvalidateAll(w, true, true);
  return oldHandle;
}

HWND GetWindow(HWND wnd, UINT cmd) {
  Wnd* w = Valid(wnd);
  if (!w) return nullptr;
  if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front()->handle;
  if (cmd == GW_OWNER) return w->owner ? w->owner->handle : nullptr;
  if (cmd == GW_ENABLEDPOPUP) {
    // The list runs from the top down, so of several owned popups the topmost one is given.
    for (Wnd* o : State().desktop->children)
      if (o->owner == w && (o->style & WS_VISIBLE) && !(o->style & WS_DISABLED)) return o->handle;
    return nullptr;
  }
  if (!w->parent) return nullptr;
  // The front of the list is the top of the z-order: GW_HWNDNEXT goes down and GW_HWNDPREV goes
  // up, each giving null at its end.
  auto& sibs = w->parent->children;
  auto it = std::find(sibs.begin(), sibs.end(), w);
  switch (cmd) {
    case GW_HWNDFIRST: return sibs.front()->handle;
    case GW_HWNDLAST: return sibs.back()->handle;
    case GW_HWNDNEXT: return (it != sibs.end() && it + 1 != sibs.end()) ? (*(it + 1))->handle : nullptr;
    case GW_HWNDPREV: return (it != sibs.end() && it != sibs.begin()) ? (*(it - 1))->handle : nullptr;
  }
  return nullptr;
}

HWND GetNextWindow(HWND wnd, UINT cmd) { return GetWindow(wnd, cmd); }

HWND GetTopWindow(HWND wnd) {
  Wnd* w = wnd ? Valid(wnd) : State().desktop;
  if (!w || w->children.empty()) return nullptr;
  return w->children.front()->handle;
}

HWND GetAncestor(HWND wnd, UINT flags) {
  Wnd* w = Valid(wnd);
  if (!w || w == State().desktop) return nullptr;
  switch (flags) {
    // Gives the desktop for a top-level window, where GetParent gives null.
    case GA_PARENT: return w->parent ? w->parent->handle : nullptr;
    case GA_ROOT: return TopLevelOf(w)->handle;
    case GA_ROOTOWNER: {
      // An owner is itself top-level, so following the owners is enough to reach the last one.
      Wnd* r = TopLevelOf(w);
      while (r->owner) r = r->owner;
      return r->handle;
    }
  }
  return nullptr;
}

namespace {
// Lists each child directly before its own children, from the top of the z-order down.
void CollectDescendants(Wnd* w, std::vector<HWND>& out) {
  for (Wnd* c : w->children) {
    out.push_back(c->handle);
    CollectDescendants(c, out);
  }
}
}  // namespace

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param) {
  Wnd* p = parent ? Valid(parent) : State().desktop;
  if (!p || !proc) return FALSE;
  // The callback may make, move or destroy windows, so the handles are gathered before the first
  // call. Those that have died meanwhile are skipped, and new ones are not visited. FALSE comes
  // back when the callback stops the listing.
  std::vector<HWND> all;
  CollectDescendants(p, all);
  for (HWND h : all)
    if (Lookup(h) && !proc(h, param)) return FALSE;
  return TRUE;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM param) {
  if (!proc) return FALSE;
  std::vector<HWND> tops;
  for (Wnd* w : State().desktop->children) tops.push_back(w->handle);
  for (HWND h : tops)
    if (Lookup(h) && !proc(h, param)) return FALSE;
  return TRUE;
}

BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM param) {
  if (!proc) return FALSE;
  std::vector<HWND> tops;
  for (Wnd* w : State().desktop->children)
    if (w->queue && w->queue->threadId == threadId) tops.push_back(w->handle);
  for (HWND h : tops)
    if (Lookup(h) && !proc(h, param)) return FALSE;
  return TRUE;
}

DWORD GetWindowThreadProcessId(HWND wnd, DWORD* processId) {
  Wnd* w = Valid(wnd);
  // All windows belong to this process; a bad handle gives 0 instead.
  if (processId) *processId = w ? static_cast<DWORD>(getpid()) : 0;
  return w && w->queue ? w->queue->threadId : 0;
}

HWND FindWindow(const Char* className, const Char* windowName) {
  // Searches top-level windows from the front and gives the first match. The class matches in any
  // case, the title exactly, and a null argument matches everything.
  const String key = className ? UpperKey(className) : String();
  for (Wnd* w : State().desktop->children) {
    if (className && w->cls->key != key) continue;
    if (windowName && w->text != windowName) continue;
    return w->handle;
  }
  return nullptr;
}

// ---------------------------------------------------------------- text and properties

BOOL SetWindowText(HWND wnd, const Char* text) {
  if (!Valid(wnd)) return FALSE;
  // The text goes through the window procedure, so a control can react to it or keep it in its own
  // way; null is sent as an empty text.
  return SendMessage(wnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u"")) ? TRUE : FALSE;
}

int GetWindowText(HWND wnd, Char* buffer, int maxCount) {
  Wnd* w = Valid(wnd);
  if (!w || !buffer || maxCount <= 0) return 0;
  if (w->queue != &CurrentQueue()) {
    // Another thread's window: read the stored text rather than wait for its loop.
    const int n = std::min<int>(static_cast<int>(w->text.size()), maxCount - 1);
    std::copy_n(w->text.data(), n, buffer);
    buffer[n] = 0;
    return n;
  }
  return static_cast<int>(SendMessage(wnd, WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND wnd) {
  Wnd* w = Valid(wnd);
  if (!w) return 0;
  if (w->queue != &CurrentQueue()) return static_cast<int>(w->text.size());
  return static_cast<int>(SendMessage(wnd, WM_GETTEXTLENGTH, 0, 0));
}

String GetWindowText(HWND wnd) {
  const int n = GetWindowTextLength(wnd);
  if (n <= 0) return String();
  // One place more than the length, for the terminating zero that GetWindowText writes. The string
  // is then cut to what really came, since the window may answer the two messages differently.
  String s(static_cast<std::size_t>(n) + 1, u'\0');
  const int got = GetWindowText(wnd, s.data(), n + 1);
  s.resize(static_cast<std::size_t>(std::max(0, got)));
  return s;
}

BOOL SetProp(HWND wnd, const Char* name, HANDLE data) {
  Wnd* w = Valid(wnd);
  if (!w || !name) return FALSE;
  const String key = UpperKey(name);
  // A second call with the same name replaces the value. The old one is not freed, as properties
  // do not own what they hold.
  for (auto& p : w->props)
    if (p.first == key) {
      p.second = data;
      return TRUE;
    }
  w->props.emplace_back(key, data);
  return TRUE;
}

namespace {

// Whether a stored (upper-case) property key is `name`, in any case. Window
// procedures look up their state this way on every message: no key is built.
bool IsPropKey(const String& key, const Char* name) {
  // Must fold letters just as UpperKey does, or a property that SetProp stored would not be found
  // again.
  if (reinterpret_cast<std::uintptr_t>(name) < 0x10000) return key == UpperKey(name);
  std::size_t i = 0;
  for (; name[i]; ++i) {
    Char c = name[i];
    if (c >= u'a' && c <= u'z') c = static_cast<Char>(c - 32);
    if (i >= key.size() || key[i] != c) return false;
  }
  // The key may be longer than the name: for "ABC" and "ab" the loop ends at 2, which is not 3, so
  // they differ.
  return i == key.size();
}

}  // namespace

HANDLE GetProp(HWND wnd, const Char* name) {
  Wnd* w = Valid(wnd);
  if (!w || !name) return nullptr;
  for (auto& p : w->props)
    if (IsPropKey(p.first, name)) return p.second;
  return nullptr;
}

HANDLE RemoveProp(HWND wnd, const Char* name) {
  Wnd* w = Valid(wnd);
  if (!w || !name) return nullptr;
  const String key = UpperKey(name);
  for (auto it = w->props.begin(); it != w->props.end(); ++it)
    if (it->first == key) {
      // The value is handed back so that the caller can free what it stood for.
      HANDLE h = it->second;
      w->props.erase(it);
      return h;
    }
  return nullptr;
}

// ---------------------------------------------------------------- back end

TDisplayBackend& DisplayBackend() { return Backend(); }

void SetDisplayBackend(std::unique_ptr<TDisplayBackend> backend) {
  // The new back end must not be null, for it is asked for its screen at once. The old one is
  // released here, and windows not yet shown carry over with the places they had.
  WinState& s = State();
  // A shown window exists on the old display, and the new back end would know nothing of it.
  for (Wnd* w : s.desktop->children)
    if (w->wasVisible) throw EInvalidOperation(u"The display back end cannot change while windows are shown");
  s.backend = std::move(backend);
  const SIZE screen = s.backend->ScreenSize();
  SetScreenSize(screen.cx, screen.cy);
  s.desktop->window = s.desktop->client = RECT{0, 0, screen.cx, screen.cy};
  s.input.textInputGivesChars = s.backend->SendsTextInput();
}

// The X11 side of SdlX11Keyboard.h. Kept apart from the back end itself: the
// X headers define names (None, Status, Window ...) that clash with ours.
#include "platform/win/SdlX11Keyboard.h"

#include <X11/Xatom.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
// Before SdlApi.h, whose macros rename the SDL functions it declares.
#include <SDL_syswm.h>
#include "platform/win/SdlApi.h"
#include "platform/win/SdlX11Api.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orv::detail {

namespace {

// The X calls of this unit, bound from the X library SDL has loaded.
struct TKeyboardXApi {
  decltype(&::XOpenDisplay) OpenDisplay = nullptr;
  decltype(&::XCloseDisplay) CloseDisplay = nullptr;
  decltype(&::XDisplayString) DisplayName = nullptr;
  decltype(&::XConnectionNumber) ConnectionFd = nullptr;
  decltype(&::XPending) Pending = nullptr;
  decltype(&::XNextEvent) NextEvent = nullptr;
  decltype(&::XFree) Free = nullptr;
  decltype(&::XGetKeyboardMapping) GetKeyboardMapping = nullptr;
  decltype(&::XLookupKeysym) LookupKeysym = nullptr;
  decltype(&::XLookupString) LookupString = nullptr;
  decltype(&::XInternAtom) InternAtom = nullptr;
  decltype(&::XSelectInput) SelectInput = nullptr;
  decltype(&::XGetWindowAttributes) GetWindowAttributes = nullptr;
  decltype(&::XChangeProperty) ChangeProperty = nullptr;
  decltype(&::XDeleteProperty) DeleteProperty = nullptr;
  decltype(&::XDefaultRootWindow) DefaultRoot = nullptr;
  decltype(&::XSync) Sync = nullptr;
  decltype(&::XFlush) Flush = nullptr;
  decltype(&::XkbSelectEvents) XkbSelect = nullptr;
  decltype(&::XkbQueryExtension) XkbQuery = nullptr;
  decltype(&::XNextRequest) RequestSerial = nullptr;
  decltype(&::XCheckIfEvent) CheckIfEvent = nullptr;
};

template <typename F>
bool Bind(void* library, const char* name, F& entry) {
  entry = reinterpret_cast<F>(dlsym(library, name));
  return entry != nullptr;
}

const TKeyboardXApi* KeyboardXApi() {
  static const TKeyboardXApi* api = []() -> const TKeyboardXApi* {
    static TKeyboardXApi a;
    void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    const bool ok =
        Bind(library, "XOpenDisplay", a.OpenDisplay) && Bind(library, "XCloseDisplay", a.CloseDisplay) &&
        Bind(library, "XDisplayString", a.DisplayName) && Bind(library, "XConnectionNumber", a.ConnectionFd) &&
        Bind(library, "XPending", a.Pending) && Bind(library, "XNextEvent", a.NextEvent) &&
        Bind(library, "XFree", a.Free) && Bind(library, "XGetKeyboardMapping", a.GetKeyboardMapping) &&
        Bind(library, "XLookupKeysym", a.LookupKeysym) &&
        Bind(library, "XLookupString", a.LookupString) && Bind(library, "XInternAtom", a.InternAtom) &&
        Bind(library, "XSelectInput", a.SelectInput) && Bind(library, "XGetWindowAttributes", a.GetWindowAttributes) &&
        Bind(library, "XChangeProperty", a.ChangeProperty) && Bind(library, "XDeleteProperty", a.DeleteProperty) &&
        Bind(library, "XDefaultRootWindow", a.DefaultRoot) && Bind(library, "XSync", a.Sync) &&
        Bind(library, "XFlush", a.Flush) && Bind(library, "XkbSelectEvents", a.XkbSelect) &&
        Bind(library, "XkbQueryExtension", a.XkbQuery) && Bind(library, "XNextRequest", a.RequestSerial) &&
        Bind(library, "XCheckIfEvent", a.CheckIfEvent);
    return ok ? &a : nullptr;
  }();
  return api;
}

// The keyboard library's reading of a key symbol as a character (0: none),
// or nullptr where that library is missing.
using TSymbolToCharacter = std::uint32_t (*)(std::uint32_t);
TSymbolToCharacter SymbolToCharacter() {
  static const TSymbolToCharacter convert = []() -> TSymbolToCharacter {
    void* library = dlopen("libxkbcommon.so.0", RTLD_NOW | RTLD_LOCAL);
    return library ? reinterpret_cast<TSymbolToCharacter>(dlsym(library, "xkb_keysym_to_utf32")) : nullptr;
  }();
  return convert;
}

// The character of a key symbol, 0 for a symbol that is none: Latin-1's
// symbols are their codes, those of other characters their code plus
// 0x1000000, and the older symbols of other scripts (lstroke, Cyrillic_EM,
// Greek_alpha ...) the characters the keyboard library gives them. A typing
// tool may give its keys any of these.
char32_t CharacterOfSymbol(KeySym symbol) {
  if ((symbol >= 0x20 && symbol <= 0x7E) || (symbol >= 0xA0 && symbol <= 0xFF)) return static_cast<char32_t>(symbol);
  if (symbol >= 0x1000100 && symbol <= 0x110FFFF) return static_cast<char32_t>(symbol - 0x1000000);
  const TSymbolToCharacter convert = SymbolToCharacter();
  if (!convert || symbol > 0xFFFFFFFF) return 0;
  // Control characters (Return, Tab, BackSpace ...) are keys, not text.
  const std::uint32_t c = convert(static_cast<std::uint32_t>(symbol));
  if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return 0;
  return static_cast<char32_t>(c);
}

TKeypadMove KeypadMoveOf(KeySym symbol) {
  switch (symbol) {
    case XK_KP_Home: return TKeypadMove::Home;
    case XK_KP_Left: return TKeypadMove::Left;
    case XK_KP_Up: return TKeypadMove::Up;
    case XK_KP_Right: return TKeypadMove::Right;
    case XK_KP_Down: return TKeypadMove::Down;
    case XK_KP_Page_Up: return TKeypadMove::PageUp;
    case XK_KP_Page_Down: return TKeypadMove::PageDown;
    case XK_KP_End: return TKeypadMove::End;
    case XK_KP_Begin: return TKeypadMove::Begin;
    case XK_KP_Insert: return TKeypadMove::Insert;
    case XK_KP_Delete: return TKeypadMove::Delete;
    default: return TKeypadMove::NoMove;
  }
}

// A change of the map larger than this is a new layout (setxkbmap), not a
// typing tool's key: the keys' text is then SDL's again.
constexpr int kMostKeysOfATool = 8;
// Changes kept per key: a tool changes its key twice a character, and a
// busy program may take its presses hundreds of characters late. A press
// whose change is no longer kept writes nothing.
constexpr std::size_t kChangesKept = 4096;
// How long a press of a remapped key waits for the watcher to read a change
// the program has seen already: it reads as the server sends, so this only
// bounds a wait where the two streams heard of a change differently (a new
// keyboard); the press's text is then SDL's.
constexpr auto kWatcherLag = std::chrono::milliseconds(500);

const TX11Keyboard* GDisplayKeyboard = nullptr;

// The keys of a change of the map (at most kMostKeysOfATool of them) that a
// later change, reported before the watcher's request to read them, changed
// again: looked for in the queue of the watcher's connection.
struct TLaterChanges {
  unsigned long request = 0;  // the serial of the request that read the keys
  int first = 0;
  int count = 0;
  unsigned keys = 0;  // bit i: key first + i

  static Bool Look(Display*, XEvent* queued, XPointer arg) {
    auto* l = reinterpret_cast<TLaterChanges*>(arg);
    const XMappingEvent& m = queued->xmapping;
    if (queued->type == MappingNotify && m.serial < l->request && m.request == MappingKeyboard) {
      const int from = std::max(m.first_keycode, l->first);
      const int to = std::min(m.first_keycode + m.count, l->first + l->count);
      for (int code = from; code < to; ++code) l->keys |= 1u << (code - l->first);
    }
    return False;  // looks at the queue, takes nothing from it
  }
};

}  // namespace

struct TX11Keyboard::TState {
  const TKeyboardXApi* x = nullptr;
  Display* own = nullptr;  // the watcher's connection
  Window root = 0;
  Atom marker = 0;         // a property of the root window both streams see change
  int xkbEvent = -1;       // the keyboard extension's event code
  int stop[2] = {-1, -1};
  std::thread thread;

  // The program's side, in the order of SDL's stream.
  bool started = false;       // the marker came: changes are counted from here
  unsigned long seen = 0;     // changes seen since

  // The watcher's side.
  struct TChange {
    unsigned long number = 0;                  // counted from the mark or the last new layout
    KeySym symbols[2] = {NoSymbol, NoSymbol};  // without and with Shift
    bool unknown = false;  // the key changed again before the watcher read it
  };
  struct TKeyChanges {
    std::deque<TChange> list;
    bool dropped = false;  // older changes were let go
  };
  mutable std::mutex lock;
  mutable std::condition_variable readMore;
  bool watching = false;      // the mark came: counted as SDL's stream counts
  unsigned long read = 0;     // events of changes read, as SDL's stream has them
  unsigned long fetched = 0;  // changes whose symbols were asked for
  bool ended = false;
  std::map<unsigned, TKeyChanges> changes;  // by key code

  void Run() {
    pollfd fds[2] = {{x->ConnectionFd(own), POLLIN, 0}, {stop[0], POLLIN, 0}};
    for (;;) {
      while (x->Pending(own) > 0) {
        XEvent e;
        x->NextEvent(own, &e);
        Note(e);
      }
      if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
      if (fds[1].revents || (fds[0].revents & (POLLERR | POLLHUP))) break;
    }
    const std::lock_guard guard(lock);
    ended = true;
    readMore.notify_all();
  }

  // Sets the mark from which both streams count the changes of the map.
  void Mark() {
    const long mark = 1;
    x->ChangeProperty(own, root, marker, XA_INTEGER, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&mark),
                      1);
    x->Flush(own);
  }

  // A new layout or keyboard (a change of many keys): each stream hears of
  // it in its own way, so each counts again from there. The keys a tool
  // remapped keep their symbols as of that point: those read last where
  // only the keyboard changed (typing from another device), those they have
  // now where the layout did.
  void NewLayout(bool symbolsChanged) {
    std::vector<unsigned> remapped;
    std::map<unsigned, TKeyChanges> now;
    {
      const std::lock_guard guard(lock);
      for (const auto& [code, kept] : changes) {
        remapped.push_back(code);
        if (!kept.list.empty()) {
          TChange last = kept.list.back();
          last.number = 0;
          now[code].list.push_back(last);
        }
      }
    }
    for (unsigned code : symbolsChanged ? remapped : std::vector<unsigned>{}) {
      int perKey = 0;
      KeySym* map = x->GetKeyboardMapping(own, static_cast<KeyCode>(code), 1, &perKey);
      TChange change;  // number 0: before every change counted from here
      for (int level = 0; map && level < 2 && level < perKey; ++level) change.symbols[level] = map[level];
      if (map) x->Free(map);
      now[code].list = {change};
    }
    const std::lock_guard guard(lock);
    read = 0;
    changes = std::move(now);
    readMore.notify_all();
  }

  void Note(XEvent& e) {
    if (e.type == PropertyNotify && e.xproperty.atom == marker && e.xproperty.state == PropertyNewValue) {
      x->DeleteProperty(own, root, marker);
      x->Flush(own);
      const std::lock_guard guard(lock);
      watching = true;
      read = 0;
      return;
    }
    // SDL's connection, which asks for no keyboard events of the extension,
    // hears of each of them as one more MappingNotify: both are counted.
    if (e.type == xkbEvent) {
      const auto& xkb = reinterpret_cast<const XkbEvent&>(e);
      if (xkb.any.xkb_type == XkbNewKeyboardNotify) return NewLayout(false);
      if (xkb.any.xkb_type != XkbMapNotify) return;
      if (xkb.map.num_key_syms > kMostKeysOfATool) return NewLayout(true);
      const std::lock_guard guard(lock);
      if (watching) ++read;
      readMore.notify_all();
      return;
    }
    if (e.type != MappingNotify) return;
    {
      const std::lock_guard guard(lock);
      if (!watching) return;
    }
    // Asked at once: the tool may give the key another symbol any moment.
    KeySym* map = nullptr;
    int perKey = 0;
    const int first = e.xmapping.first_keycode;
    const int count = e.xmapping.count;
    const bool keys = e.xmapping.request == MappingKeyboard && count > 0;
    if (keys && count > kMostKeysOfATool) return NewLayout(true);
    // The symbols read are this change's only where no later change of the
    // same key came first. The server tells this connection of every change
    // it made before it took the request ahead of the reply, with a serial
    // below the request's; it tells each change once as a MappingNotify
    // (the extension's own reports of it come as other events).
    const unsigned long request = x->RequestSerial(own);
    if (keys) map = x->GetKeyboardMapping(own, static_cast<KeyCode>(first), count, &perKey);
    TLaterChanges later{request, first, count, 0};
    if (map) {
      XEvent ignored;
      x->CheckIfEvent(own, &ignored, &TLaterChanges::Look, reinterpret_cast<XPointer>(&later));
    }
    const std::lock_guard guard(lock);
    const unsigned long number = ++read;
    ++fetched;
    for (int i = 0; map && i < count; ++i) {
      TChange change;
      change.number = number;
      change.unknown = later.keys & (1u << i);
      for (int level = 0; level < 2 && level < perKey && !change.unknown; ++level)
        change.symbols[level] = map[i * perKey + level];
      auto& kept = changes[static_cast<unsigned>(first + i)];
      kept.list.push_back(change);
      if (kept.list.size() > kChangesKept) {
        kept.list.pop_front();
        kept.dropped = true;
      }
    }
    if (map) x->Free(map);
    readMore.notify_all();
  }
};

TX11Keyboard::TX11Keyboard(SDL_Window* AWindow) {
  Display* sdl = nullptr;
  Window window = 0;
  const TKeyboardXApi* x = KeyboardXApi();
  if (!x || !X11WindowOf(AWindow, sdl, window)) return;
  auto state = std::make_unique<TState>();
  state->x = x;
  state->own = x->OpenDisplay(x->DisplayName(sdl));
  if (!state->own || pipe2(state->stop, O_CLOEXEC) != 0) {
    if (state->own) x->CloseDisplay(state->own);
    return;
  }
  state->root = x->DefaultRoot(state->own);
  const std::string name = "_ORV_KEYMAP_MARK_" + std::to_string(getpid());
  state->marker = x->InternAtom(state->own, name.c_str(), False);
  // Both connections hear of the root window's properties, SDL's in
  // addition to what it asked for there.
  x->SelectInput(state->own, state->root, PropertyChangeMask);
  // The keyboard extension's map events: without them the server sends
  // this connection no MappingNotify either.
  int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
  if (x->XkbQuery(state->own, &opcode, &state->xkbEvent, &error, &major, &minor))
    x->XkbSelect(state->own, XkbUseCoreKbd, XkbMapNotifyMask | XkbNewKeyboardNotifyMask,
                 XkbMapNotifyMask | XkbNewKeyboardNotifyMask);
  XWindowAttributes attributes{};
  const Window sdlRoot = x->DefaultRoot(sdl);
  if (x->GetWindowAttributes(sdl, sdlRoot, &attributes))
    x->SelectInput(sdl, sdlRoot, attributes.your_event_mask | PropertyChangeMask);
  x->Sync(sdl, False);
  // The mark: from its change on, both streams count the same changes of the map.
  state->Mark();
  x->Sync(state->own, False);
  TState* s = state.get();
  state->thread = std::thread([s] { s->Run(); });
  FState = std::move(state);
  GDisplayKeyboard = this;
}

TX11Keyboard::~TX11Keyboard() {
  if (GDisplayKeyboard == this) GDisplayKeyboard = nullptr;
  if (!FState) return;
  const char stop = 1;
  (void)!write(FState->stop[1], &stop, 1);
  FState->thread.join();
  close(FState->stop[0]);
  close(FState->stop[1]);
  FState->x->CloseDisplay(FState->own);
}

bool TX11Keyboard::Take(const SDL_Event& AEvent, TX11Key& AKey) {
  if (AEvent.type != SDL_SYSWMEVENT || !AEvent.syswm.msg || AEvent.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
  XEvent& e = AEvent.syswm.msg->msg.x11.event;
  if (FState) {
    if (e.type == PropertyNotify && e.xproperty.atom == FState->marker && e.xproperty.state == PropertyNewValue) {
      FState->started = true;
      FState->seen = 0;
    } else if (e.type == MappingNotify && FState->started) {
      // A change of many keys is a new layout or keyboard: counted again from there.
      const bool layout = e.xmapping.request == MappingKeyboard && e.xmapping.count > kMostKeysOfATool;
      FState->seen = layout ? 0 : FState->seen + 1;
    }
  }
  if (e.type != KeyPress && e.type != KeyRelease) return false;
  AKey.press = e.type == KeyPress;
  AKey.keycode = e.xkey.keycode;
  AKey.state = e.xkey.state;
  AKey.altHeld = e.xkey.state & Mod1Mask;
  AKey.ctrlHeld = e.xkey.state & ControlMask;
  AKey.levelThree = false;
  AKey.keypadMove = TKeypadMove::NoMove;
  AKey.counted = FState && FState->started;
  AKey.changes = AKey.counted ? FState->seen : 0;
  if (const TKeyboardXApi* x = KeyboardXApi()) {
    const KeySym symbol = x->LookupKeysym(&e.xkey, 0);
    AKey.levelThree = symbol == XK_ISO_Level3_Shift || symbol == XK_Mode_switch;
    // The symbol the modifiers choose: a keypad key's digit with NumLock on,
    // its navigation key with it off.
    KeySym chosen = NoSymbol;
    char text[8];
    x->LookupString(&e.xkey, text, sizeof text, &chosen, nullptr);
    AKey.keypadMove = KeypadMoveOf(chosen);
  }
  return true;
}

char32_t TX11Keyboard::CharacterOf(const TX11Key& AKey) const {
  if (!FState || !AKey.counted) return 0;
  // Shift alone chooses among the symbols; other modifiers are the layout's business.
  if (AKey.state & ~static_cast<unsigned>(ShiftMask | LockMask | Mod2Mask)) return 0;
  std::unique_lock guard(FState->lock);
  // Only a key a tool remapped waits for the watcher to read as far as the press.
  if (!FState->changes.count(AKey.keycode)) return 0;
  FState->readMore.wait_for(guard, kWatcherLag, [&] {
    return FState->ended || !FState->watching || FState->read >= AKey.changes;
  });
  if (!FState->watching || FState->read < AKey.changes) return 0;
  const auto found = FState->changes.find(AKey.keycode);
  if (found == FState->changes.end()) return 0;
  // The symbols the key had at the press: those of its last change until then.
  const TState::TChange* at = nullptr;
  for (const TState::TChange& c : found->second.list) {
    if (c.number > AKey.changes) break;
    at = &c;
  }
  // Before its first change the key had the layout's symbols, SDL's to read.
  if (!at) return found->second.dropped ? kX11NoText : 0;
  // What SDL reads for such a key is the map of another moment, maybe
  // another character's: a press whose symbol is unknown, or is none,
  // writes nothing.
  if (at->unknown) return kX11NoText;
  const bool shifted = AKey.state & ShiftMask;
  const KeySym symbol = shifted && at->symbols[1] != NoSymbol ? at->symbols[1] : at->symbols[0];
  const char32_t c = CharacterOfSymbol(symbol);
  return c ? c : kX11NoText;
}

unsigned long TX11Keyboard::ChangesRead() const {
  if (!FState) return 0;
  const std::lock_guard guard(FState->lock);
  return FState->fetched;
}

const TX11Keyboard* DisplayX11Keyboard() { return GDisplayKeyboard; }

}  // namespace orv::detail

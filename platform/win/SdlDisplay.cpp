// The SDL display back end: a real window for every visible top-level window,
// showing the window's surface, and SDL's mouse, keyboard, text,
// window and clipboard events fed into the window manager as device input.
//
// Windows with a caption get the desktop's own frame and show only their
// client area; popup windows are borderless and show the whole window.
//
// A borderless window moves and sizes where its WM_NCHITTEST answers a
// caption or an edge. When the desktop has a window manager that moves and
// sizes on request, SDL's window hit test hands such a press to it; on a bare
// X server the press reaches the window manager of our own (Input.cpp), whose
// move-size loop does the same.
#include "platform/win/SdlApi.h"

#include <sys/stat.h>

#include <locale.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/GraphicsApi.h"
#include "platform/gdi/Surface.h"
#include "platform/rtl/Clock.h"
#include "platform/win/DisplayBackend.h"
#include "platform/win/DisplayPreload.h"
#include "platform/win/HeadlessDisplay.h"
#include "platform/win/SdlWindowManager.h"
#include "platform/win/SdlX11Clipboard.h"
#include "platform/win/SdlX11Keyboard.h"
#include "platform/win/SdlX11Picture.h"
#include "platform/win/WindowInternal.h"

using namespace orv::detail;

namespace {

int KeyToVk(SDL_Keycode key, SDL_Scancode scan) {
  if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
  if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + (key - SDLK_F1);
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return VK_NUMPAD0 + 1 + (key - SDLK_KP_1);
  switch (key) {
    case SDLK_RETURN: case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_UP: return VK_UP;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_HOME: return VK_HOME;
    case SDLK_END: return VK_END;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_LSHIFT: return VK_LSHIFT;
    case SDLK_RSHIFT: return VK_RSHIFT;
    case SDLK_LCTRL: return VK_LCONTROL;
    case SDLK_RCTRL: return VK_RCONTROL;
    case SDLK_LALT: return VK_LMENU;
    case SDLK_RALT: return VK_RMENU;
    case SDLK_LGUI: return VK_LWIN;
    case SDLK_RGUI: return VK_RWIN;
    case SDLK_APPLICATION: return VK_APPS;
    case SDLK_CAPSLOCK: return VK_CAPITAL;
    case SDLK_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDLK_SCROLLLOCK: return VK_SCROLL;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_PRINTSCREEN: return VK_SNAPSHOT;
    case SDLK_KP_0: return VK_NUMPAD0;
    case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
    case SDLK_KP_PLUS: return VK_ADD;
    case SDLK_KP_MINUS: return VK_SUBTRACT;
    case SDLK_KP_PERIOD: return VK_DECIMAL;
    case SDLK_KP_DIVIDE: return VK_DIVIDE;
    case SDLK_MINUS: return VK_OEM_MINUS;
    case SDLK_EQUALS: case SDLK_PLUS: return VK_OEM_PLUS;
    case SDLK_COMMA: return VK_OEM_COMMA;
    case SDLK_PERIOD: return VK_OEM_PERIOD;
    case SDLK_SLASH: return VK_OEM_2;
    case SDLK_SEMICOLON: return VK_OEM_1;
    case SDLK_QUOTE: return VK_OEM_7;
    case SDLK_BACKQUOTE: return VK_OEM_3;
    case SDLK_LEFTBRACKET: return VK_OEM_4;
    case SDLK_BACKSLASH: return VK_OEM_5;
    case SDLK_RIGHTBRACKET: return VK_OEM_6;
    case SDLK_LESS: return VK_OEM_102;
  }
  // Keys of other layouts (umlauts): by their place on the keyboard.
  if (scan >= SDL_SCANCODE_A && scan <= SDL_SCANCODE_Z) return 'A' + (scan - SDL_SCANCODE_A);
  switch (scan) {
    case SDL_SCANCODE_SEMICOLON: return VK_OEM_1;
    case SDL_SCANCODE_APOSTROPHE: return VK_OEM_7;
    case SDL_SCANCODE_LEFTBRACKET: return VK_OEM_4;
    case SDL_SCANCODE_RIGHTBRACKET: return VK_OEM_6;
    case SDL_SCANCODE_GRAVE: return VK_OEM_3;
    case SDL_SCANCODE_NONUSBACKSLASH: return VK_OEM_102;
    default: return 0;
  }
}

// The keypad's navigation keys, which its digits are with NumLock off.
TKeypadMove KeypadMoveOfKey(SDL_Keycode key) {
  switch (key) {
    case SDLK_KP_7: return TKeypadMove::Home;
    case SDLK_KP_4: return TKeypadMove::Left;
    case SDLK_KP_8: return TKeypadMove::Up;
    case SDLK_KP_6: return TKeypadMove::Right;
    case SDLK_KP_2: return TKeypadMove::Down;
    case SDLK_KP_9: return TKeypadMove::PageUp;
    case SDLK_KP_3: return TKeypadMove::PageDown;
    case SDLK_KP_1: return TKeypadMove::End;
    case SDLK_KP_5: return TKeypadMove::Begin;
    case SDLK_KP_0: return TKeypadMove::Insert;
    case SDLK_KP_PERIOD: return TKeypadMove::Delete;
    default: return TKeypadMove::NoMove;
  }
}

int VkOfKeypadMove(TKeypadMove move) {
  switch (move) {
    case TKeypadMove::Home: return VK_HOME;
    case TKeypadMove::Left: return VK_LEFT;
    case TKeypadMove::Up: return VK_UP;
    case TKeypadMove::Right: return VK_RIGHT;
    case TKeypadMove::Down: return VK_DOWN;
    case TKeypadMove::PageUp: return VK_PRIOR;
    case TKeypadMove::PageDown: return VK_NEXT;
    case TKeypadMove::End: return VK_END;
    case TKeypadMove::Begin: return VK_CLEAR;
    case TKeypadMove::Insert: return VK_INSERT;
    case TKeypadMove::Delete: return VK_DELETE;
    case TKeypadMove::NoMove: break;
  }
  return 0;
}

bool IsExtended(SDL_Keycode key) { return key == SDLK_KP_ENTER || key == SDLK_RCTRL || key == SDLK_RALT; }

int ButtonIndex(Uint8 b) {
  switch (b) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    default: return 4;
  }
}

SDL_SystemCursor SystemCursor(int idc) {
  switch (idc) {
    case 32513: return SDL_SYSTEM_CURSOR_IBEAM;
    case 32514: return SDL_SYSTEM_CURSOR_WAIT;
    case 32515: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case 32642: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case 32643: return SDL_SYSTEM_CURSOR_SIZENESW;
    case 32644: return SDL_SYSTEM_CURSOR_SIZEWE;
    case 32645: return SDL_SYSTEM_CURSOR_SIZENS;
    case 32646: return SDL_SYSTEM_CURSOR_SIZEALL;
    case 32648: return SDL_SYSTEM_CURSOR_NO;
    case 32649: return SDL_SYSTEM_CURSOR_HAND;
    case 32650: return SDL_SYSTEM_CURSOR_WAITARROW;
    default: return SDL_SYSTEM_CURSOR_ARROW;
  }
}

// A created cursor as SDL takes it: rows of whole bytes, a pixel drawn where
// the mask bit is set (black with the data bit, white without) and inverted
// where only the data bit is.
SDL_Cursor* CreateOwnCursor(int id) {
  CursorImage image;
  if (!FindCursorImage(id, image)) return nullptr;
  const int width = (image.width + 7) / 8 * 8;  // the extra columns stay clear
  const int stride = width / 8;
  std::vector<Uint8> data(static_cast<std::size_t>(stride) * image.height);
  std::vector<Uint8> mask(data.size());
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const std::size_t from = static_cast<std::size_t>(y) * image.Stride() + x / 8;
      const Uint8 bit = static_cast<Uint8>(0x80u >> (x % 8));
      const bool andBit = image.andPlane[from] & bit;
      const bool xorBit = image.xorPlane[from] & bit;
      const std::size_t to = static_cast<std::size_t>(y) * stride + x / 8;
      if (andBit == xorBit) data[to] |= bit;
      if (!andBit) mask[to] |= bit;
    }
  return SDL_CreateCursor(data.data(), mask.data(), width, image.height, image.hotX, image.hotY);
}

class TSdlBackend final : public TDisplayBackend {
 public:
  TSdlBackend() {
    FWakeEvent = SDL_RegisterEvents(1);
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) FScreen = SIZE{mode.w, mode.h};
    SDL_StartTextInput();
    // X's own events beside SDL's: the modifiers X held at a key and the
    // key's symbols as they were at the press.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  }

  ~TSdlBackend() override {
    FKeyboard.reset();
    for (auto& [h, v] : FViews) Close(v);
    for (auto& [id, c] : FCursors) SDL_FreeCursor(c);
    SDL_StopTextInput();
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  }

  const char* Name() const override { return "sdl"; }
  SIZE ScreenSize() const override { return FScreen; }
  int PixelsPerInch() const override { return 96; }
  bool SendsTextInput() const override { return true; }

  void WindowShown(HWND wnd) override {
    Wnd* w = Lookup(wnd);
    if (!w) return;
    View& v = FViews[wnd];
    if (!v.window) {
      // A window with a caption gets the desktop's frame, a dialog too: the
      // user moves it by that frame as any other program's.
      v.framed = (w->style & WS_CAPTION) == WS_CAPTION;
      // The window manager never activates these windows; neither may the desktop.
      v.noFocus = w->exStyle & WS_EX_NOACTIVATE;
      // A dialog that draws its own caption (a borderless window above
      // another, taking the keyboard) gets the desktop's frame around it all
      // the same: every dialog moves as any other program's does.
      v.decorated = v.framed || (!v.noFocus && !(w->exStyle & WS_EX_TOOLWINDOW) && TransientOwner(wnd, w, false));
      const RECT r = Area(w, v.framed);
      SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, v.noFocus ? "1" : "0");
      v.window = SDL_CreateWindow(StringToUtf8(w->text).c_str(), r.left, r.top, std::max<LONG>(1, r.Width()),
                                  std::max<LONG>(1, r.Height()), WindowFlags(w, v.decorated, v.noFocus));
      if (!v.window) {
        FViews.erase(wnd);
        return;
      }
      v.id = SDL_GetWindowID(v.window);
      // Keys are typed into shown windows only: the keyboard is watched from the first on.
      if (!FKeyboard) FKeyboard = std::make_unique<TX11Keyboard>(v.window);
      FById[v.id] = wnd;
      v.putOnX11 = CanPutPictureOnX11(v.window);
      if (!v.framed && !v.noFocus && DesktopMovesAndSizesWindows(v.window)) {
        // Where it may be sized is the window's own answer, so the desktop
        // must not refuse; a framed dialog is sized by its frame only as its
        // style allows.
        if (!v.decorated) SDL_SetWindowResizable(v.window, SDL_TRUE);
        SDL_SetWindowHitTest(v.window, &TSdlBackend::HitTest, this);
      }
    }
    // Asked at each showing: a dialog shown again may belong to another window now.
    const HWND owner = TransientOwner(wnd, w, v.noFocus);
    if (owner && owner != v.owner) SDL_SetWindowModalFor(v.window, FViews[owner].window);
    v.owner = owner;
    SDL_ShowWindow(v.window);
    if (w->surface) Present(wnd, *w->surface);
  }

  // The window Wnd belongs to on the desktop, which keeps it above that one:
  // its owner; for a window of the program's hidden window, the window it is
  // modal over (the active one, disabled for it), or the active one for a
  // drop-down, menu or hint. Nothing for a window that stands on its own.
  HWND TransientOwner(HWND wnd, const Wnd* w, bool noFocus) const {
    auto shown = [&](HWND h) {
      const auto it = FViews.find(h);
      return h && h != wnd && it != FViews.end() && it->second.window && IsWindowVisible(h);
    };
    for (const Wnd* o = w->owner; o; o = o->owner)
      if (shown(o->handle)) return o->handle;
    const HWND active = GetActiveWindow();
    if (shown(active) && (noFocus || !IsWindowEnabled(active))) return active;
    return nullptr;
  }

  // Drop-downs, menus and hints are no business of the desktop's manager:
  // when it raises their owner, they are put back above it.
  void RaiseOwnedPopups(HWND owner) {
    for (auto& [h, v] : FViews)
      if (v.noFocus && v.owner == owner && v.window && (SDL_GetWindowFlags(v.window) & SDL_WINDOW_SHOWN))
        RaiseUnmanagedWindow(v.window);
  }

  // The dialog a modal state keeps above Owner, directly or above another
  // dialog of it, or nullptr.
  SDL_Window* ModalOver(HWND owner) {
    for (auto& [h, v] : FViews) {
      if (v.noFocus || !v.window || !IsWindowVisible(h) || !IsWindowEnabled(h)) continue;
      HWND o = v.owner;
      for (int depth = 0; o && o != owner && depth < 16; ++depth) {
        const auto it = FViews.find(o);
        o = it == FViews.end() ? nullptr : it->second.owner;
      }
      if (o == owner) return v.window;
    }
    return nullptr;
  }

  void WindowHidden(HWND wnd) override {
    auto it = FViews.find(wnd);
    if (it == FViews.end() || !it->second.window) return;
    SDL_HideWindow(it->second.window);
    if (it->second.noFocus) ReturnKeyboard();
  }

  void WindowDestroyed(HWND wnd) override {
    auto it = FViews.find(wnd);
    if (it == FViews.end()) return;
    const bool noFocus = it->second.noFocus && it->second.window;
    Close(it->second);
    FViews.erase(it);
    if (noFocus) ReturnKeyboard();
  }

  // Without a desktop window manager SDL hands the keyboard to every window
  // it shows, a drop-down list too, and the X server gives it to nobody when
  // that window goes: the active window takes it back.
  void ReturnKeyboard() {
    auto active = FViews.find(GetActiveWindow());
    if (active != FViews.end() && active->second.window && !active->second.noFocus &&
        (SDL_GetWindowFlags(active->second.window) & SDL_WINDOW_SHOWN))
      SDL_SetWindowInputFocus(active->second.window);
  }

  void WindowBoundsChanged(HWND wnd) override {
    auto it = FViews.find(wnd);
    Wnd* w = Lookup(wnd);
    if (it == FViews.end() || !w || !it->second.window) return;
    const RECT r = Area(w, it->second.framed);
    int x, y, cw, ch;
    SDL_GetWindowPosition(it->second.window, &x, &y);
    SDL_GetWindowSize(it->second.window, &cw, &ch);
    if (x != r.left || y != r.top) SDL_SetWindowPosition(it->second.window, r.left, r.top);
    if (cw != r.Width() || ch != r.Height())
      SDL_SetWindowSize(it->second.window, std::max<LONG>(1, r.Width()), std::max<LONG>(1, r.Height()));
  }

  void WindowTextChanged(HWND wnd) override {
    auto it = FViews.find(wnd);
    Wnd* w = Lookup(wnd);
    if (it != FViews.end() && w && it->second.window) SDL_SetWindowTitle(it->second.window, StringToUtf8(w->text).c_str());
  }

  void WindowActivated(HWND wnd) override {
    auto it = FViews.find(wnd);
    if (it == FViews.end() || !it->second.window || it->second.noFocus) return;
    // The desktop gave it the keyboard: asking again would only echo. (On a
    // bare X server a late focus event of one window, answered by a request,
    // brought a later one of another, and so on for ever.)
    if (wnd == FFocusFromDesktop) return;
    SDL_RaiseWindow(it->second.window);
    RaiseOwnedPopups(wnd);
    // Raising asks the desktop's window manager for the focus; without one
    // (a bare X server) nobody would hand the keyboard over, and the window a
    // modal dialog leaves behind would stay deaf. So the keyboard is moved too.
    SDL_SetWindowInputFocus(it->second.window);
  }

  void Present(HWND wnd, const TSurface& surface) override {
    auto it = FViews.find(wnd);
    Wnd* w = Lookup(wnd);
    if (it == FViews.end() || !w || !it->second.window) return;
    View& v = it->second;
    RECT part{0, 0, surface.width, surface.height};
    if (v.framed) {
      const RECT c = ClientRectScreen(w);
      const RECT wr = WindowRectScreen(w);
      part = RectIntersect(RectOffset(c, -wr.left, -wr.top), part);
    }
    if (RectEmpty(part)) return;
    // On X11 the picture goes to the server from the surface itself: no
    // frame buffer of SDL's keeps a second copy of the window's pixels. A
    // window of another size than the picture shows it as far as it reaches
    // until the picture's next paint in the new size follows.
    if (v.putOnX11 &&
        PutPictureOnX11(v.window, surface.Row(part.top) + part.left, surface.width, part.Width(), part.Height()))
      return;
    // Elsewhere the pixels go into the window's own frame buffer: no texture
    // keeps a third copy of them.
    // The window's surface is made again after a size change, so it is asked
    // for each time; a window of another size than the picture gets it
    // stretched, as the picture's next paint in the new size follows.
    SDL_Surface* target = SDL_GetWindowSurface(v.window);
    if (!target) return;
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint32_t*>(surface.Row(part.top) + part.left), part.Width(), part.Height(), 32,
        surface.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!source) return;
    // A copy: the alpha bytes of the picture are not a blend.
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    SDL_UpperBlitScaled(source, nullptr, target, nullptr);
    SDL_FreeSurface(source);
    SDL_UpdateWindowSurface(v.window);
  }

  void Sync() override {
    // The windows share one connection to the X server: one round trip
    // covers them all. (Pictures in SDL's frame buffers are SDL's to send.)
    for (auto& [h, v] : FViews)
      if (v.window && v.putOnX11) {
        SyncX11(v.window);
        return;
      }
  }

  void PumpEvents() override {
    SDL_Event e;
    while (SDL_PollEvent(&e)) Handle(e);
    GiveOwnCharacter();
  }

  bool WaitEvents(int timeoutMs) override {
    return timeoutMs < 0 ? SDL_WaitEvent(nullptr) == 1 : SDL_WaitEventTimeout(nullptr, timeoutMs) == 1;
  }

  void Wake() override {
    SDL_Event e{};
    e.type = FWakeEvent;
    SDL_PushEvent(&e);
  }

  void SetCursorShape(int idc, bool shown) override {
    SDL_Cursor*& c = FCursors[idc];
    if (!c && idc >= kFirstOwnCursorId) c = CreateOwnCursor(idc);
    if (!c) c = SDL_CreateSystemCursor(SystemCursor(idc));
    if (c) SDL_SetCursor(c);
    SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
  }

  void CursorDestroyed(int id) override {
    const auto found = FCursors.find(id);
    if (found == FCursors.end()) return;
    // SDL falls back to its default cursor when the current one is freed.
    if (found->second) SDL_FreeCursor(found->second);
    FCursors.erase(found);
  }

  void SetCursorPos(POINT pt) override { SDL_WarpMouseGlobal(pt.x, pt.y); }

  // On X the back end holds the clipboard itself, text and data of other
  // types together; elsewhere SDL carries the text. X's programs end lines
  // with LF alone, the window messages' clipboard and the controls' text
  // with CR LF.
  bool GetClipboardText(String& text) override {
    if (OnX11() && X11ClipboardAvailable()) return ReadX11Text(TX11Selection::Clipboard, text, true);
    if (!SDL_HasClipboardText()) return false;
    char* utf8 = SDL_GetClipboardText();
    text = WithCrLf(Utf8ToString(utf8 ? utf8 : ""));
    SDL_free(utf8);
    return true;
  }

  bool SetClipboardText(const String& text) override {
    if (OnX11() && X11ClipboardAvailable()) {
      // New text replaces all the program offered (data of other types
      // follows it, when it has some).
      FClipboardText = text;
      FClipboardData.clear();
      return OfferX11Clipboard();
    }
    return SDL_SetClipboardText(StringToUtf8(WithoutCr(text)).c_str()) == 0;
  }

  bool GetPrimaryText(String& text) override {
    return OnX11() && X11ClipboardAvailable() && ReadX11Text(TX11Selection::Primary, text, false);
  }

  void SetPrimaryText(const String& text) override {
    if (OnX11() && X11ClipboardAvailable() && !text.empty())
      X11ClipboardOffer(TextItems(text), TX11Selection::Primary);
  }

  // The types text is offered as, UTF-8 and Latin-1 (for old programs).
  static TClipboardItems TextItems(const String& text) {
    const std::string utf8 = StringToUtf8(WithoutCr(text));
    std::vector<std::uint8_t> latin1;
    for (const Char c : WithoutCr(text)) latin1.push_back(c < 0x100 ? static_cast<std::uint8_t>(c) : '?');
    const std::vector<std::uint8_t> bytes(utf8.begin(), utf8.end());
    return {{"UTF8_STRING", bytes}, {"text/plain;charset=utf-8", bytes}, {"STRING", latin1}};
  }

  bool OfferX11Clipboard() {
    TClipboardItems items;
    if (!FClipboardText.empty()) items = TextItems(FClipboardText);
    items.insert(items.end(), FClipboardData.begin(), FClipboardData.end());
    return X11ClipboardOffer(items);
  }

  // While another program is slow to send its selection, the windows go on
  // painting (uncovered, or changed by a timer); their input waits. A close
  // of a window (its close box) or the program's end ends the wait: false.
  static bool ServePaints() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) {
      // The end of the program comes whatever the filter; it stays queued.
      if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        return false;
      }
      DispatchMessage(&msg);
    }
    return !CloseWaiting();
  }

  static bool CloseWaiting() {
    MSG msg;
    if (PeekMessage(&msg, nullptr, WM_CLOSE, WM_CLOSE, PM_NOREMOVE)) return true;
    return PeekMessage(&msg, nullptr, WM_SYSCOMMAND, WM_SYSCOMMAND, PM_NOREMOVE) && (msg.wParam & 0xFFF0) == SC_CLOSE;
  }

  // The text of a selection in UTF-8, else in Latin-1. A holder that fails
  // to send it (it stops answering, or takes too long) gives empty text and a
  // beep, a wait ended by a close empty text, where `sayFailure`: never text
  // the program itself copied earlier instead.
  static bool ReadX11Text(TX11Selection which, String& text, bool sayFailure) {
    std::vector<std::uint8_t> bytes;
    TX11ReadResult result = X11SelectionRead("UTF8_STRING", bytes, which, ServePaints);
    if (result == TX11ReadResult::Read) {
      std::string_view utf8(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      while (!utf8.empty() && utf8.back() == '\0') utf8.remove_suffix(1);
      text = WithCrLf(Utf8ToString(utf8));
      return true;
    }
    if (result == TX11ReadResult::NoSuchType) {
      result = X11SelectionRead("STRING", bytes, which, ServePaints);
      if (result == TX11ReadResult::Read) {
        String latin1;
        for (const std::uint8_t b : bytes) {
          if (b == 0) break;
          latin1 += static_cast<Char>(b);
        }
        text = WithCrLf(latin1);
        return true;
      }
    }
    if (!sayFailure || (result != TX11ReadResult::Failed && result != TX11ReadResult::Cancelled)) return false;
    text.clear();
    if (result == TX11ReadResult::Failed) MessageBeep(0);
    return true;
  }

  static String WithoutCr(const String& text) {
    String out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
      if (text[i] != u'\r' || i + 1 >= text.size() || text[i + 1] != u'\n') out += text[i];
    return out;
  }

  static String WithCrLf(const String& text) {
    String out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) out += u'\r';
      out += text[i];
    }
    return out;
  }

  // Other data on X only.
  static bool OnX11() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::string_view(driver) == "x11";
  }
  bool HasClipboardData() override { return OnX11() && X11ClipboardAvailable(); }

  bool SetClipboardData(const TClipboardItems& items) override {
    if (!OnX11() || !X11ClipboardAvailable()) return false;
    FClipboardData = items;
    return OfferX11Clipboard();
  }

  bool GetClipboardData(const std::string& type, std::vector<std::uint8_t>& data) override {
    return OnX11() && X11ClipboardRead(type, data, TX11Selection::Clipboard, ServePaints);
  }

  bool HoldsClipboard() override {
    if (!OnX11() || !X11ClipboardAvailable() || X11SelectionHeld()) return true;
    FClipboardText.clear();
    FClipboardData.clear();
    return false;
  }

 private:
  struct View {
    SDL_Window* window = nullptr;
    Uint32 id = 0;
    bool framed = false;     // shows the client area in the desktop's frame
    bool decorated = false;  // has the desktop's frame (framed, or a dialog drawing its own caption)
    bool noFocus = false;
    bool putOnX11 = false;  // pictures go to the X server from the surface itself
    HWND owner = nullptr;   // the window the desktop keeps it above
  };

  static RECT Area(Wnd* w, bool framed) { return framed ? ClientRectScreen(w) : WindowRectScreen(w); }

  // SDL's hit test of a borderless window: the window's own WM_NCHITTEST
  // answer, for a press the desktop's window manager is to take over. Only
  // windows of this thread are asked (SDL calls this while it reads events),
  // and a disabled window stays where it is.
  static SDL_HitTestResult HitTest(SDL_Window* window, const SDL_Point* area, void* data) {
    auto* self = static_cast<TSdlBackend*>(data);
    const HWND h = self->WindowOf(SDL_GetWindowID(window));
    Wnd* w = Lookup(h);
    if (!w || !IsWindowEnabled(h) || GetWindowThreadProcessId(h, nullptr) != GetCurrentThreadId())
      return SDL_HITTEST_NORMAL;
    const RECT r = Area(w, false);
    switch (SendMessage(h, WM_NCHITTEST, 0, MAKELPARAM(r.left + area->x, r.top + area->y))) {
      case HTCAPTION: return SDL_HITTEST_DRAGGABLE;
      case HTTOPLEFT: return SDL_HITTEST_RESIZE_TOPLEFT;
      case HTTOP: return SDL_HITTEST_RESIZE_TOP;
      case HTTOPRIGHT: return SDL_HITTEST_RESIZE_TOPRIGHT;
      case HTRIGHT: return SDL_HITTEST_RESIZE_RIGHT;
      case HTBOTTOMRIGHT: return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
      case HTBOTTOM: return SDL_HITTEST_RESIZE_BOTTOM;
      case HTBOTTOMLEFT: return SDL_HITTEST_RESIZE_BOTTOMLEFT;
      case HTLEFT: return SDL_HITTEST_RESIZE_LEFT;
      default: return SDL_HITTEST_NORMAL;
    }
  }

  // SDL takes one window type at most (utility, tooltip or popup menu) and
  // creates no window when asked for two.
  static Uint32 WindowFlags(const Wnd* w, bool decorated, bool noFocus) {
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (!decorated) flags |= SDL_WINDOW_BORDERLESS;
    // Drop-down lists, menus and hints: shown above everything, never given
    // the keyboard, left alone by the desktop.
    if (noFocus) flags |= SDL_WINDOW_POPUP_MENU | SDL_WINDOW_SKIP_TASKBAR;
    else if (w->exStyle & WS_EX_TOOLWINDOW) flags |= SDL_WINDOW_UTILITY | SDL_WINDOW_SKIP_TASKBAR;
    if (w->exStyle & WS_EX_TOPMOST) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    if (w->style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
    return flags;
  }

  void Close(View& v) {
    if (v.window) SDL_DestroyWindow(v.window);
    FById.erase(v.id);
    v = View{};
  }

  HWND WindowOf(Uint32 id) const {
    auto it = FById.find(id);
    return it == FById.end() ? nullptr : it->second;
  }

  POINT ToScreen(Uint32 id, int x, int y) {
    HWND h = WindowOf(id);
    Wnd* w = Lookup(h);
    if (!w) {
      // No window has the mouse in SDL's view yet: ask for the screen position.
      int gx = x, gy = y;
      SDL_GetGlobalMouseState(&gx, &gy);
      return POINT{gx, gy};
    }
    const RECT r = Area(w, FViews[h].framed);
    return POINT{r.left + x, r.top + y};
  }

  void Handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_MOUSEMOTION: {
        const POINT p = ToScreen(e.motion.windowID, e.motion.x, e.motion.y);
        FPointer = p;
        InjectMouseMove(p.x, p.y);
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        const POINT p = ToScreen(e.button.windowID, e.button.x, e.button.y);
        FPointer = p;
        InjectMouseButton(static_cast<TMouseButtonId>(ButtonIndex(e.button.button)), e.type == SDL_MOUSEBUTTONDOWN,
                          p.x, p.y);
        break;
      }
      case SDL_MOUSEWHEEL: {
        // Where the pointer is in the event stream: the moves before this
        // one may still wait in the input queue.
        const POINT p = FPointer;
        const int flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
        if (e.wheel.y) InjectMouseWheel(e.wheel.y * WHEEL_DELTA * flip, p.x, p.y, false);
        if (e.wheel.x) InjectMouseWheel(e.wheel.x * WHEEL_DELTA * flip, p.x, p.y, true);
        break;
      }
      case SDL_SYSWMEVENT: {
        // Each X event comes first this way, then SDL's own events of it.
        GiveOwnCharacter();
        FHaveX11Key = FKeyboard && FKeyboard->Take(e, FX11Key);
        if (FHaveX11Key && !FX11Key.press && FX11Key.keycode == FRightAltCode) ReleaseRightAlt();
        if (FHaveX11Key && FX11Key.press) {
          FOwnCharacter = FKeyboard->CharacterOf(FX11Key);
          // SDL tells no key of its own for some (a typing tool's spare key).
          FAltChord = FX11Key.altHeld && !FX11Key.ctrlHeld;
          FCtrlChord = FX11Key.ctrlHeld && !FX11Key.altHeld && !FRightAltDown;
        }
        break;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        HandleKey(e.key);
        break;
      case SDL_TEXTEDITING: {
        // An input method composes; what it commits arrives as text input.
        const String text = Utf8ToString(e.edit.text);
        if (text.empty() && !FComposing) break;
        FComposing = true;
        InjectComposition(text);
        break;
      }
      case SDL_TEXTINPUT: {
        if (FComposing) {
          FComposing = false;
          InjectCompositionResult(Utf8ToString(e.text.text));
          break;
        }
        // A key whose symbol a typing tool changed meanwhile: its character
        // as the key had it at the press, not as SDL reads the key map now.
        if (FOwnCharacter || FOwnCharacterGiven) {
          GiveOwnCharacter();
          break;
        }
        // The text of a key pressed with Alt belongs to an accelerator, not to
        // the focused control.
        if (FAltChord || FCtrlChord) break;
        for (Char c : Utf8ToString(e.text.text)) InjectChar(c);
        break;
      }
      case SDL_WINDOWEVENT:
        HandleWindowEvent(e.window);
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERUP:
      case SDL_FINGERMOTION:
        HandleFinger(e.tfinger);
        break;
      default:
        break;
    }
  }

  // ---- touch: two-finger gestures from the fingers' own events
  //
  // Two fingers that move apart or together zoom, turn about each other
  // rotate, and move together pan; put down and lifted without any of that,
  // they tap. A finger that was held a while before a second one came and
  // stays while the second one taps is a press-and-tap. Each gesture begins
  // once its movement passes a few pixels (or degrees) and ends when a finger
  // lifts. SDL's own gesture events are not
  // used: they come only for devices SDL registered and say nothing of the
  // window, and its dollar gestures need recorded templates.

  // Where a finger is on the screen: SDL gives it relative to its window
  // (0..1), or to the whole screen for a touch not on one of ours.
  POINT TouchToScreen(const SDL_TouchFingerEvent& f) {
    const HWND h = WindowOf(f.windowID);
    RECT area{0, 0, FScreen.cx, FScreen.cy};
    if (Wnd* w = Lookup(h)) area = Area(w, FViews[h].framed);
    return POINT{area.left + static_cast<int>(std::lround(f.x * std::max(0, area.Width() - 1))),
                 area.top + static_cast<int>(std::lround(f.y * std::max(0, area.Height() - 1)))};
  }

  struct TwoFingerState {
    bool active = false;
    bool pressed = false;  // the first finger was held before the second came
    SDL_FingerID first = 0, second = 0;
    POINT startCentre{};
    double startDistance = 0;
    double startAngle = 0;
    POINT centre{};
    double distance = 0;
    double angle = 0;  // turned since the start
    bool zooming = false, panning = false, rotating = false;
  };

  void MeasureFingers(POINT& centre, double& distance, double& angle) const {
    const POINT a = FFingers.begin()->second, b = std::next(FFingers.begin())->second;
    centre = POINT{(a.x + b.x) / 2, (a.y + b.y) / 2};
    distance = std::hypot(b.x - a.x, b.y - a.y);
    angle = std::atan2(-(b.y - a.y), b.x - a.x);  // screen y grows downwards
  }

  void SendGesture(DWORD id, DWORD flags) {
    InjectGesture(id, flags, FTouch.centre.x, FTouch.centre.y, static_cast<int>(std::lround(FTouch.distance)),
                  id == GID_ROTATE ? FTouch.angle : 0.0);
  }

  void TrackFingers() {
    constexpr double kSlopPixels = 8;
    constexpr double kSlopRadians = 0.1;
    TwoFingerState& t = FTouch;
    const POINT before = t.centre;
    const double distanceBefore = t.distance, angleBefore = t.angle;
    double angle = 0;
    MeasureFingers(t.centre, t.distance, angle);
    t.angle = std::remainder(angle - t.startAngle, 2 * M_PI);
    if (!t.zooming && std::abs(t.distance - t.startDistance) >= kSlopPixels) {
      t.zooming = true;
      SendGesture(GID_ZOOM, GF_BEGIN);
    } else if (t.zooming && std::lround(t.distance) != std::lround(distanceBefore)) {
      SendGesture(GID_ZOOM, 0);
    }
    if (!t.rotating && std::abs(t.angle) >= kSlopRadians) {
      t.rotating = true;
      SendGesture(GID_ROTATE, GF_BEGIN);
    } else if (t.rotating && t.angle != angleBefore) {
      SendGesture(GID_ROTATE, 0);
    }
    if (!t.panning && std::hypot(t.centre.x - t.startCentre.x, t.centre.y - t.startCentre.y) >= kSlopPixels) {
      t.panning = true;
      SendGesture(GID_PAN, GF_BEGIN);
    } else if (t.panning && (t.centre.x != before.x || t.centre.y != before.y)) {
      SendGesture(GID_PAN, 0);
    }
  }

  void HandleFinger(const SDL_TouchFingerEvent& f) {
    const POINT p = TouchToScreen(f);
    TwoFingerState& t = FTouch;
    if (f.type == SDL_FINGERUP) {
      if (t.active) {
        // The first finger lifted ends the gesture; without movement it was a
        // tap: of the second finger beside the held one, or of both.
        if (!t.zooming && !t.panning && !t.rotating) {
          const auto held = FFingers.find(t.first);
          if (t.pressed && f.fingerId == t.second && held != FFingers.end())
            InjectGesture(GID_PRESSANDTAP, 0, held->second.x, held->second.y, static_cast<int>(std::lround(t.distance)),
                          0.0);
          else
            SendGesture(GID_TWOFINGERTAP, 0);
        }
        if (t.zooming) SendGesture(GID_ZOOM, GF_END);
        if (t.rotating) SendGesture(GID_ROTATE, GF_END);
        if (t.panning) SendGesture(GID_PAN, GF_END);
        t = TwoFingerState{};
      }
      FFingers.erase(f.fingerId);
      if (FFingers.empty()) FTouchSpoiled = false;
      return;
    }
    FFingers[f.fingerId] = p;
    if (f.type == SDL_FINGERDOWN) {
      if (FFingers.size() == 1) FFirstFingerDown = f.timestamp;
      if (FFingers.size() == 2 && !FTouchSpoiled) {
        t = TwoFingerState{};
        t.active = true;
        t.second = f.fingerId;
        t.first = FFingers.begin()->first == f.fingerId ? std::next(FFingers.begin())->first : FFingers.begin()->first;
        t.pressed = f.timestamp - FFirstFingerDown >= kPressMilliseconds;
        MeasureFingers(t.startCentre, t.startDistance, t.startAngle);
        t.centre = t.startCentre;
        t.distance = t.startDistance;
      } else if (FFingers.size() > 2) {
        // A third finger: no two-finger gesture until every finger is up.
        if (t.active) {
          if (t.zooming) SendGesture(GID_ZOOM, GF_END);
          if (t.rotating) SendGesture(GID_ROTATE, GF_END);
          if (t.panning) SendGesture(GID_PAN, GF_END);
        }
        t = TwoFingerState{};
        FTouchSpoiled = true;
      }
      return;
    }
    if (t.active) TrackFingers();
  }

  static bool IsModifier(SDL_Keycode key) {
    switch (key) {
      case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LCTRL: case SDLK_RCTRL: case SDLK_LALT: case SDLK_RALT:
      case SDLK_LGUI: case SDLK_RGUI: case SDLK_MODE: case SDLK_CAPSLOCK: case SDLK_NUMLOCKCLEAR:
        return true;
      default:
        return false;
    }
  }

  void QueueKey(int vk, bool down, bool extended, bool altGrText = false) {
    RawInput r;
    r.kind = down ? RawInput::KeyDown : RawInput::KeyUp;
    r.vk = vk;
    r.extended = extended;
    r.altGrText = altGrText;
    r.time = GetTickCount();
    QueueRawInput(r);
  }

  // The fake left Ctrl an AltGr key holds down with it, as the desktop of
  // the window messages does: Ctrl+Alt keys write characters, and neither a
  // Ctrl nor an Alt shortcut takes them.
  void HoldAltGrCtrl(bool down) {
    if (FAltGrCtrl == down) return;
    FAltGrCtrl = down;
    QueueKey(VK_LCONTROL, down, false);
  }

  // Right Alt comes up, and AltGr's Ctrl with it. Taken from X's own event:
  // SDL drops the release of that key at times (after a change of layout).
  void ReleaseRightAlt() {
    if (!FRightAltDown) return;
    FRightAltDown = false;
    QueueKey(VK_RMENU, false, true);
    HoldAltGrCtrl(false);
  }

  // Whether the key just taken from SDL's queue writes text: SDL queues its
  // text right behind the key.
  bool TextFollows() {
    if (FOwnCharacter) return FOwnCharacter != kX11NoText;
    SDL_Event next;
    return SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 && next.type == SDL_TEXTINPUT;
  }

  void HandleKey(const SDL_KeyboardEvent& k) {
    const bool down = k.type == SDL_KEYDOWN;
    const SDL_Keycode key = k.keysym.sym;
    const Uint16 mod = k.keysym.mod;
    // Right Alt by its place: its symbol is the layout's (Alt_R, AltGr, mode switch).
    const bool rightAlt = k.keysym.scancode == SDL_SCANCODE_RALT;
    int vk = rightAlt ? VK_RMENU : KeyToVk(key, k.keysym.scancode);
    const bool fromX = FHaveX11Key && FX11Key.press == down;
    // A keypad key with NumLock off moves: X tells what its modifiers make
    // of it; SDL names it by its digit whatever NumLock is.
    if (KeypadMoveOfKey(key) != TKeypadMove::NoMove) {
      const TKeypadMove move = fromX ? FX11Key.keypadMove : (mod & KMOD_NUM) ? TKeypadMove::NoMove : KeypadMoveOfKey(key);
      if (move != TKeypadMove::NoMove) vk = VkOfKeypadMove(move);
    }
    if (rightAlt) {
      // Where the layout makes right Alt its third-level shift (AltGr), X
      // holds no Alt for the keys pressed with it.
      if (!down) {
        ReleaseRightAlt();
        return;
      }
      if (fromX) {
        FRightAltWrites = FX11Key.levelThree;
        FRightAltCode = FX11Key.keycode;
      }
      FRightAltDown = true;
      if (FRightAltWrites && !(mod & KMOD_CTRL)) HoldAltGrCtrl(true);
    }
    if (!vk) return;
    bool altGrText = false;
    if (down && !rightAlt && !IsModifier(key)) {
      // Text that the layout makes of a chord is text; a chord that makes
      // none, or one with (left) Alt, is an accelerator.
      const bool altGr = FRightAltWrites && FRightAltDown && !(mod & KMOD_LALT);
      if (altGr) {
        const bool writes = TextFollows();
        if (!(mod & KMOD_CTRL)) HoldAltGrCtrl(writes);
        FAltChord = !writes;
        altGrText = writes;
      } else {
        FAltChord = fromX ? FX11Key.altHeld && !FX11Key.ctrlHeld : IsAltChord(mod);
      }
      // Ctrl without Alt makes a shortcut of the key on every layout: the
      // character X still gives a key that writes no Latin letter (a
      // Cyrillic one) is no text then.
      const bool ctrlHeld = fromX ? FX11Key.ctrlHeld : (mod & KMOD_CTRL) != 0;
      const bool altHeld = fromX ? FX11Key.altHeld : (mod & KMOD_ALT) != 0;
      FCtrlChord = ctrlHeld && !altHeld && !altGr;
    }
    QueueKey(vk, down, rightAlt || IsExtended(key), altGrText);
    if (down) GiveOwnCharacter();
  }

  // The character read from the watched key map for the last X key press,
  // given once (after the press's key message, instead of SDL's text).
  void GiveOwnCharacter() {
    if (!FOwnCharacter) {
      FOwnCharacterGiven = false;
      return;
    }
    const char32_t c = FOwnCharacter;
    FOwnCharacter = 0;
    FOwnCharacterGiven = true;
    if (c == kX11NoText) return;
    if (c >= 0x10000) {
      InjectChar(static_cast<Char>(0xD800 + ((c - 0x10000) >> 10)));
      InjectChar(static_cast<Char>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      InjectChar(static_cast<Char>(c));
    }
  }

  // Alt held without Ctrl and without the third-level shift, where X does
  // not tell its modifiers (where it does, Alt is what X held: left Alt, or
  // right Alt where the layout makes it Alt too).
  static bool IsAltChord(Uint16 mod) {
    return (mod & KMOD_ALT) && !(mod & KMOD_CTRL) && !(mod & KMOD_MODE);
  }

  void HandleWindowEvent(const SDL_WindowEvent& we) {
    const HWND h = WindowOf(we.windowID);
    Wnd* w = Lookup(h);
    if (!w) return;
    const bool framed = FViews[h].framed;
    switch (we.event) {
      case SDL_WINDOWEVENT_CLOSE:
        PostMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
      case SDL_WINDOWEVENT_FOCUS_GAINED:
        // The desktop raised the window: its drop-downs and hints stay above it.
        RaiseOwnedPopups(h);
        // A click on a window a modal dialog disabled: the desktop keeps the
        // dialog above it, and the dialog keeps the keyboard.
        if (!FViews[h].noFocus && !IsWindowEnabled(h) && IsWindowVisible(h)) {
          if (SDL_Window* modal = ModalOver(h)) SDL_SetWindowInputFocus(modal);
          break;
        }
        // The desktop handed the keyboard over. A window disabled by a modal
        // one, or hidden by now (a late event), does not become active.
        if (!FViews[h].noFocus && GetActiveWindow() != h && IsWindowVisible(h) && IsWindowEnabled(h)) {
          const HWND outer = FFocusFromDesktop;
          FFocusFromDesktop = h;
          SetActiveWindow(h);
          FFocusFromDesktop = outer;
        }
        break;
      case SDL_WINDOWEVENT_FOCUS_LOST:
        if (GetActiveWindow() == h) {
          // Another program took the focus: no window of ours stays active.
          bool ours = false;
          for (auto& [other, v] : FViews)
            if (other != h && v.window && (SDL_GetWindowFlags(v.window) & SDL_WINDOW_INPUT_FOCUS)) ours = true;
          if (!ours) SetActiveImpl(nullptr, WA_INACTIVE);
        }
        break;
      case SDL_WINDOWEVENT_MOVED: {
        const RECT area = Area(w, framed);
        const int dx = we.data1 - area.left;
        const int dy = we.data2 - area.top;
        if (dx || dy)
          SetWindowPos(h, nullptr, w->window.left + dx, w->window.top + dy, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        break;
      }
      case SDL_WINDOWEVENT_SIZE_CHANGED: {
        const RECT area = Area(w, framed);
        const int dw = we.data1 - area.Width();
        const int dh = we.data2 - area.Height();
        if (dw || dh)
          SetWindowPos(h, nullptr, 0, 0, w->window.Width() + dw, w->window.Height() + dh,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        break;
      }
      case SDL_WINDOWEVENT_EXPOSED:
        if (w->surface) Present(h, *w->surface);
        break;
      case SDL_WINDOWEVENT_LEAVE:
        InjectMouseMove(-32000, -32000);  // off every window of ours
        break;
      default:
        break;
    }
  }

  SIZE FScreen{1280, 1024};
  Uint32 FWakeEvent = 0;
  HWND FFocusFromDesktop = nullptr;  // being activated because the desktop focused it
  POINT FPointer{-32000, -32000};     // the pointer as the last mouse event put it
  std::map<HWND, View> FViews;
  bool FComposing = false;  // an input method is composing
  bool FAltChord = false;   // the last key went down with Alt held
  bool FCtrlChord = false;  // ... with Ctrl held, without Alt or AltGr
  String FClipboardText;            // what the program offers on X's clipboard: text ...
  TClipboardItems FClipboardData;   // ... and data of other types
  bool FAltGrCtrl = false;  // the fake Ctrl of AltGr is down
  bool FRightAltWrites = false;  // right Alt is the layout's AltGr, as X said at its last press
  bool FRightAltDown = false;     // ... and is down
  unsigned FRightAltCode = 0;     // its X key code
  TX11Key FX11Key;              // X's last key event ...
  bool FHaveX11Key = false;     // ... while SDL's events of it are read
  char32_t FOwnCharacter = 0;   // the watched key map's character of that press, not given yet
  bool FOwnCharacterGiven = false;  // ... given: SDL's text of the press is dropped
  std::unique_ptr<TX11Keyboard> FKeyboard;  // from the first window shown on
  std::map<Uint32, HWND> FById;
  std::map<int, SDL_Cursor*> FCursors;
  std::map<SDL_FingerID, POINT> FFingers;  // the fingers down, where they are
  TwoFingerState FTouch;
  bool FTouchSpoiled = false;  // more than two fingers were down
  Uint32 FFirstFingerDown = 0;  // when the first finger of the fingers down came
  // How long a finger is held before a second one comes for a press-and-tap.
  static constexpr Uint32 kPressMilliseconds = 300;
};

// SDL looks for an input method on the session bus as it starts. Where the
// desktop has no session bus, the bus library would start one of its own
// (dbus-launch, a fork of this program and a bus daemon that outlives it) only
// to find no input method there. For the start only, such a desktop's bus is
// named as one that cannot be reached: SDL then goes without the bus, and
// the environment is as before for the programs this one starts.
class TNoSessionBusLaunch {
 public:
  TNoSessionBusLaunch() {
    const char* named = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if ((named && *named) || DesktopBusSocketExists()) return;
    FSet = ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1) == 0;
  }
  ~TNoSessionBusLaunch() {
    if (FSet) ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  TNoSessionBusLaunch(const TNoSessionBusLaunch&) = delete;
  TNoSessionBusLaunch& operator=(const TNoSessionBusLaunch&) = delete;

 private:
  // The bus library's own choice when no address is named: the socket "bus"
  // in the user's runtime folder.
  static bool DesktopBusSocketExists() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return false;
    struct stat st {};
    return ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
  }
  bool FSet = false;
};

// SDL opened on the display, its hints set. The caller keeps the session bus
// from being launched meanwhile (TNoSessionBusLaunch).
std::unique_ptr<TDisplayBackend> StartSdl() {
  if (!orv::sdl::Load()) return nullptr;
  // A click on an inactive window activates it and is delivered, as the
  // window manager decides (WM_MOUSEACTIVATE); SDL must not drop it.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // An ordinary desktop program leaves the screen saver alone.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // The pixels are drawn by the processor: each window shows them through the
  // display's own framebuffer, not through a graphics context per window, whose
  // set-up made every menu, list and hint slow to open.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // The close box of the last window closes that window, as any other's
  // does; SIGTERM and SIGINT are the platform's (CatchQuitSignals), the same
  // on every back end, so SDL neither catches them nor makes a quit event.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return nullptr;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && std::string_view(driver) == "x11") orv::detail::KeepRunningOnXErrors();
  return std::make_unique<TSdlBackend>();
}

// The back end made ahead by PrepareSdlBackend, handed to the window manager
// once. While it is being made, the thread that began it reads numbers and
// dates in the C locale of its own: SDL switches the process's locale to the
// user's for a moment as it opens the input method.
struct TPreparation {
  std::mutex mutex;
  std::condition_variable done;
  bool pending = false;  // begun and not taken
  bool ready = false;    // made (or failed)
  bool screenAsked = false;  // the X screen's size was asked for
  bool screenKnown = false;
  SIZE screen{};
  std::unique_ptr<TDisplayBackend> backend;
  std::unique_ptr<TNoSessionBusLaunch> noLaunch;
  locale_t locale = nullptr;
};

TPreparation& Preparation() {
  static TPreparation p;
  return p;
}

}  // namespace

std::unique_ptr<TDisplayBackend> CreateSdlBackend() {
  const TNoSessionBusLaunch noLaunch;
  return StartSdl();
}

void BeginSdlBackendPreparation() {
  TPreparation& p = Preparation();
  const std::lock_guard lock(p.mutex);
  if (p.pending) return;
  p.pending = true;
  p.ready = false;
  p.screenAsked = false;
  // Set here, before the preparing thread runs: the environment is changed
  // while no other thread reads it.
  p.noLaunch = std::make_unique<TNoSessionBusLaunch>();
  p.locale = newlocale(LC_ALL_MASK, "C", nullptr);
  if (p.locale) uselocale(p.locale);
}

void PrepareSdlBackend() {
  TPreparation& p = Preparation();
  {
    // First the screen, which the window manager needs at once; SDL's own
    // start takes long.
    int width = 0, height = 0;
    const bool known = std::getenv("DISPLAY") && X11ScreenSize(width, height);
    const std::lock_guard lock(p.mutex);
    p.screenAsked = true;
    p.screenKnown = known;
    p.screen = SIZE{width, height};
    p.done.notify_all();
  }
  // The region library, which the first bitmap a form makes needs, is loaded
  // here before SDL's: while SDL's many libraries are being loaded the
  // dynamic loader is held, and the GUI thread loading it then would wait
  // for all of them.
  (void)orv::graphics::Pixman();
  std::unique_ptr<TDisplayBackend> made;
  try {
    made = StartSdl();
  } catch (...) {
    made = nullptr;
  }
  // What SDL keeps for this thread (its error text) goes with it.
  if (orv::sdl::Load()) SDL_TLSCleanup();
  const std::lock_guard lock(p.mutex);
  p.backend = std::move(made);
  p.ready = true;
  p.done.notify_all();
}

bool PreparedX11ScreenSize(SIZE& screen) {
  TPreparation& p = Preparation();
  std::unique_lock lock(p.mutex);
  if (!p.pending) return false;
  p.done.wait(lock, [&] { return p.screenAsked; });
  screen = p.screen;
  return p.screenKnown;
}

bool SdlBackendBeingPrepared() {
  TPreparation& p = Preparation();
  const std::lock_guard lock(p.mutex);
  return p.pending;
}

std::unique_ptr<TDisplayBackend> TakePreparedSdlBackend() {
  TPreparation& p = Preparation();
  std::unique_lock lock(p.mutex);
  if (!p.pending) return nullptr;
  p.done.wait(lock, [&] { return p.ready; });
  p.pending = false;
  p.noLaunch.reset();
  if (p.locale) {
    uselocale(LC_GLOBAL_LOCALE);
    freelocale(p.locale);
    p.locale = nullptr;
  }
  return std::move(p.backend);
}

// The display back ends behind the window manager: where top-level windows
// are shown and where mouse and keyboard input comes from. The headless back
// end keeps a fixed screen in memory (tests, screenshots); the SDL back end
// shows a real window per visible top-level window.
//
// Chosen at start-up: ORV_BACKEND=headless|sdl forces one; otherwise SDL when a
// display is there ($DISPLAY or $WAYLAND_DISPLAY) and SDL starts, headless else.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/RtlString.h"
#include "platform/rtl/WinDef.h"

struct TSurface;

class TDisplayBackend {
 public:
  virtual ~TDisplayBackend() = default;
  virtual const char* Name() const = 0;
  virtual SIZE ScreenSize() const = 0;
  virtual int PixelsPerInch() const = 0;

  // A top-level window became visible, was hidden, moved or resized, was
  // retitled, activated or destroyed.
  virtual void WindowShown(HWND wnd) {}
  virtual void WindowHidden(HWND wnd) {}
  virtual void WindowBoundsChanged(HWND wnd) {}
  virtual void WindowTextChanged(HWND wnd) {}
  virtual void WindowActivated(HWND wnd) {}
  virtual void WindowDestroyed(HWND wnd) {}
  // The top-level window's pixels changed; show them.
  virtual void Present(HWND wnd, const TSurface& surface) {}
  // Returns once the display shows every picture handed to Present so far.
  // Present only sends a picture on its way: a display server in another
  // process may still be reading it, and another client looking at the screen
  // meanwhile sees the picture before.
  virtual void Sync() {}
  // Called by the GUI thread's message loop: feeds waiting device events to
  // the window manager without blocking.
  virtual void PumpEvents() {}
  // Blocks the GUI thread until a device event, a Wake call or the time-out
  // (milliseconds; -1 waits without limit). Returns true when woken early.
  virtual bool WaitEvents(int timeoutMs) = 0;
  // Ends a WaitEvents from any thread.
  virtual void Wake() = 0;
  // The cursor shape (CursorId number: a system cursor's IDC_ number or a
  // created cursor's, whose image FindCursorImage gives) and whether it is shown.
  virtual void SetCursorShape(int idc, bool shown) {}
  // A created cursor was freed: whatever the back end made of it goes too.
  virtual void CursorDestroyed(int id) {}
  virtual void SetCursorPos(POINT pt) {}
  // The system clipboard's text; false when the back end has none of its own.
  virtual bool GetClipboardText(String& text) { return false; }
  virtual bool SetClipboardText(const String& text) { return false; }
  // The desktop's primary selection (the text selected last, which a middle
  // click pastes), where it has one.
  virtual bool GetPrimaryText(String& text) { return false; }
  virtual void SetPrimaryText(const String& text) {}
  // Data of other kinds on the system clipboard, by MIME type ("image/png").
  // HasClipboardData: whether the back end has such a clipboard at all.
  // SetClipboardData offers all of this program's items at once (an empty
  // list: none); GetClipboardData is false when the clipboard holds no data
  // of the type.
  virtual bool HasClipboardData() { return false; }
  virtual bool SetClipboardData(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& items) {
    return false;
  }
  virtual bool GetClipboardData(const std::string& type, std::vector<std::uint8_t>& data) { return false; }
  // Whether this program still holds the system clipboard it last wrote or
  // emptied: false once another program took it (what this program keeps
  // of its own copy is then no longer the clipboard's). Always where the
  // back end has no system clipboard.
  virtual bool HoldsClipboard() { return true; }
  // Whether key presses come with their characters as separate text events
  // (then TranslateMessage makes characters only for control keys).
  virtual bool SendsTextInput() const { return false; }
};

// The back end in use.
TDisplayBackend& DisplayBackend();
// Replaces the back end (tests); only while no top-level window is shown.
void SetDisplayBackend(std::unique_ptr<TDisplayBackend> backend);
std::unique_ptr<TDisplayBackend> CreateHeadlessBackend(int width = 1280, int height = 1024, int dpi = 96);
// nullptr when SDL cannot start (no display).
std::unique_ptr<TDisplayBackend> CreateSdlBackend();

// What the SDL back end asks of the desktop's own window manager: whether
// one runs that moves and sizes windows when a program asks it to (the X11
// desktop convention: a manager announced on the root window that supports
// the move-resize request).
#pragma once

struct SDL_Window;

namespace orv::detail {

// True when the desktop of Window has such a manager. A bare X server (tests,
// CI) has none; a manager that ended leaves a stale announcement, which does
// not count.
bool DesktopMovesAndSizesWindows(SDL_Window* AWindow);

// On X11: an error the server reports for a request (a window another party
// destroyed an instant before, say) no longer ends the program, as the X
// library's own handler does; the request just has no effect.
void KeepRunningOnXErrors();

// Puts Window above its siblings without asking the desktop for anything:
// for drop-downs, menus and hints, which the desktop's manager does not
// look after, when their owner was raised over them. False off X11.
bool RaiseUnmanagedWindow(SDL_Window* AWindow);

// The size of the default screen of the X display $DISPLAY names, asked of
// the display's server on a connection of its own (no SDL needed); false
// without one.
bool X11ScreenSize(int& AWidth, int& AHeight);

}  // namespace orv::detail

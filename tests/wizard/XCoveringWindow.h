// Other X clients' view of the test's display: a window of another client laid
// over a part of the screen for a moment, and the top-level windows as the
// desktop's window manager keeps them.
#pragma once
#include <string>
#include <vector>

// Maps a window without decorations over the rectangle on the X display
// named, waits (bounded) until it shows, and takes it away again. False when
// it never showed.
bool CoverForAMoment(const std::string& display, int x, int y, int width, int height);

// A program's top-level window as the desktop's window manager has it.
struct TXManagedWindow {
  unsigned long id = 0;
  std::string title;                 // UTF-8
  unsigned long transientFor = 0;    // the window it is kept above, or 0
  int frameLeft = 0, frameTop = 0;   // the manager's frame around it
  int x = 0, y = 0, width = 0, height = 0;  // its own area on the screen
  bool focused = false;              // the manager's active window
};

// The managed windows, bottom to top; empty without a manager.
std::vector<TXManagedWindow> XManagedWindows(const std::string& display);

// Waits (bounded) until the desktop's window manager has handled everything
// the X server had for it before this call: it is asked for the frame of a
// window of our own and answers by setting a property. False without an
// answer.
bool XWindowManagerCaughtUp(const std::string& display);

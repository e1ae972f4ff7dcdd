// The show state a program is started with, carried out for its first
// window through the X display's window manager. Any client may ask the
// manager to minimize or maximize another client's top-level window; hiding
// one is the owning program's own act, so a start hidden shows its windows.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace orv::detail {

// How long a start watches for its program's first window at most.
constexpr int kStartedWindowWaitMs = 30000;

// After the process `pid` was started with `showCommand` (SW_...): when that
// asks the window manager for something (minimized, maximized) and the
// program has an X display (DISPLAY of `environment` in UTF-8, or of this
// program's when null; none when this program runs on the headless back
// end), watches on a thread and a display connection of its own for the
// first top-level window of the process, or of a program it started, and
// asks the manager to show it so. Returns at once. The watch ends when the
// window is found, the process ends, kStartedWindowWaitMs have passed or
// the units stop.
void ShowStartedWindow(pid_t pid, const std::vector<std::string>* environment, int showCommand);

}  // namespace orv::detail

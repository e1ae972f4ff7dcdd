// What a window on a real display needs first, loaded beside the program's
// start instead of in its way.
#pragma once
#include <thread>

// Loads, on a thread of its own, the SDL libraries and the font engine with
// the faces of the dialog fonts, while the program starts its units and
// reads its forms; the window manager and the first text wait for whatever
// is not loaded yet when they need it. Does nothing where the headless back
// end is asked for or no display is named. Waits for its thread as it goes.
class TDisplayPreload {
 public:
  TDisplayPreload();
  ~TDisplayPreload();
  TDisplayPreload(const TDisplayPreload&) = delete;
  TDisplayPreload& operator=(const TDisplayPreload&) = delete;

 private:
  std::thread FThread;
};

// What a window on a real display needs first, loaded beside the program's
// start instead of in its way.
#pragma once
#include <memory>
#include <thread>

#include "platform/win/DisplayBackend.h"

// Opens SDL on the display, on a thread of its own, and loads the font engine
// with the faces of the dialog fonts on another, while the program starts its
// units and reads its forms; the window manager takes the display when it
// first needs it (a window shown, say) and the first text waits for the
// fonts, either waiting for what is not ready yet. Does nothing where
// the headless back end is asked for or no display is named. Waits for its
// threads as it goes.
class TDisplayPreload {
 public:
  TDisplayPreload();
  ~TDisplayPreload();
  TDisplayPreload(const TDisplayPreload&) = delete;
  TDisplayPreload& operator=(const TDisplayPreload&) = delete;

 private:
  std::thread FThread;  // SDL
  std::thread FFonts;
};

// The SDL back end made ahead on another thread while the program starts
// (TDisplayPreload). BeginSdlBackendPreparation is called on the GUI thread
// before that thread runs, PrepareSdlBackend on that thread. The window
// manager then starts without waiting: it takes the back end
// (TakePreparedSdlBackend, waiting for it if need be) when it first needs
// the display itself, a window shown, say; until then the X screen's size
// stands for the display's. TakePreparedSdlBackend gives nullptr when SDL
// could not start.
void BeginSdlBackendPreparation();
void PrepareSdlBackend();
bool SdlBackendBeingPrepared();
// The size of the X screen, known soon after the preparation began; false
// where there is no X display (the window manager then takes the back end at
// once).
bool PreparedX11ScreenSize(SIZE& screen);
std::unique_ptr<TDisplayBackend> TakePreparedSdlBackend();

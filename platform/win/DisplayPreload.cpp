#include "platform/win/DisplayPreload.h"

#include <cstdlib>
#include <cstring>
#include <exception>

#include "platform/gdi/Fonts.h"
#include "platform/gdi/GdiInternal.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/WindowInternal.h"

namespace {

bool DisplayLikely() {
  const char* forced = std::getenv("ORV_BACKEND");
  if (forced && std::strcmp(forced, "headless") == 0) return false;
  if (forced && std::strcmp(forced, "sdl") == 0) return true;
  return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

// The faces behind the dialog fonts (regular and bold), opened once here so
// that the first text drawn finds them.
void PrepareDialogFonts() {
  for (const char16_t* face : {u"MS Sans Serif", u"Tahoma"}) {
    for (const LONG weight : {FW_NORMAL, FW_BOLD}) {
      LOGFONTW lf{};
      lf.lfHeight = -11;
      lf.lfWeight = weight;
      std::char_traits<char16_t>::copy(lf.lfFaceName, face, std::char_traits<char16_t>::length(face));
      (void)orv::detail::RealizeFont(lf);
    }
  }
}

// The C++ runtime registers the clean-up of a thread's own objects under the
// dynamic loader's lock, which SDL's loading holds on its thread for as long
// as it takes (tens of milliseconds): the GUI thread would wait there at the
// first use of each. Those the start uses are made here, before that loading.
void MakeGuiThreadObjects() {
  orv::detail::MakeThreadQueueSlot();
  orv::detail::MakeSpareDCList();
  (void)AnsiCompareText(String(), String());  // its key buffers
}

}  // namespace

TDisplayPreload::TDisplayPreload() {
  if (!DisplayLikely()) return;
  MakeGuiThreadObjects();
  BeginSdlBackendPreparation();
  try {
    // What fails here fails again, and is reported, where it is needed.
    FFonts = std::thread([] {
      try {
        PrepareDialogFonts();
      } catch (const std::exception&) {
      }
    });
    FThread = std::thread([] { PrepareSdlBackend(); });
  } catch (const std::exception&) {
    // Without a thread the display opens here, and the fonts load where
    // they are first needed.
    if (!FThread.joinable()) PrepareSdlBackend();
  }
}

TDisplayPreload::~TDisplayPreload() {
  if (FThread.joinable()) FThread.join();
  if (FFonts.joinable()) FFonts.join();
  // A back end the program never came to take closes here, on this thread.
  if (SdlBackendBeingPrepared()) (void)TakePreparedSdlBackend();
}

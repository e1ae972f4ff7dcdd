// Program block of the configuration wizard: starts the units, creates the
// main form and the icon form, and runs the application's message loop; on a
// machine without a display it says so and ends.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "klx/controls/KLXSysNetSmb.h"
#include "platform/os/SystemPower.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/ExtCtrlsTimer.h"
#include "platform/vcl/DialogsShell.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Printers.h"
#include "platform/win/DisplayBackend.h"
#include "platform/win/DisplayPreload.h"
#include "platform/win/QuitSignals.h"
#include "wizard/OVKonfMain.h"
#include "wizard/xBusyWait.h"
#include "wizard/xFIcons2010.h"

namespace {

// Test runs without a display have nobody to close the window: they name a
// time after which the program ends by itself.
void EndAfterTimeFromEnvironment() {
  const char* value = std::getenv("ORV_EXIT_AFTER_MS");
  if (!value || !*value) return;
  const long ms = std::strtol(value, nullptr, 10);
  if (ms <= 0) return;
  auto* timer = new TTimer(Application);
  timer->SetInterval(static_cast<Cardinal>(ms));
  timer->SetOnTimer([](TObject*) { Application->Terminate(); });
}

// Without a display the window manager falls back to the headless back end,
// where the wizard would run unseen until killed. Only a caller who asks for
// that back end (tests, screenshots) gets it.
bool HasNoDisplay() {
  const char* forced = std::getenv("ORV_BACKEND");
  const bool headlessAsked = forced && std::strcmp(forced, "headless") == 0;
  return !headlessAsked && std::strcmp(DisplayBackend().Name(), "headless") == 0;
}

constexpr const char* kNoDisplayMessage =
    "ovkonfig: the wizard needs a graphical display (X11 or Wayland) and none could be opened; "
    "tests choose the headless back end with ORV_BACKEND=headless";

// Shows the wizard and runs it; false, with nothing shown, where the display
// turned out missing once the forms were read (it was still being opened).
bool RunWizard() {
  Application->Initialize();
  Application->SetTitle(u"ORVANE-Konfiguration");
  // The main form comes first and becomes the application's main form; the
  // icon form, never shown, follows it.
  TOvKonfFrmMain* OvKonfFrmMain = nullptr;
  Application->CreateForm(OvKonfFrmMain);
  TxFrmIcons2010* icons = nullptr;
  Application->CreateForm(icons);
  if (HasNoDisplay()) return false;
  EndAfterTimeFromEnvironment();
  // From here SIGTERM and SIGINT (the desktop's log-out, Ctrl+C in a
  // terminal) close the main form as its close box does, and with it the
  // program; before, they end it as any program, with nothing to lose yet.
  CatchQuitSignals();
  Application->Run();
  return true;
}

// A connection test the program was asked to end during goes on in its
// worker, inside the main form's connection: destroying the forms would pull
// it away under the worker, or wait for the server's time-out. Everything
// worth keeping was written as the main form closed.
[[noreturn]] void EndLeavingWorkBehind(int ExitCode) {
  std::fflush(nullptr);
  std::_Exit(ExitCode);
}

}  // namespace

int main(int argc, char** argv) {
  int exitCode = 0;
  TKLXSysNetShellSource network;
  {
    // SDL opens the display and the fonts load beside the units' start.
    const TDisplayPreload preload;
    try {
      StartUnits();
      SetSystemCommandRunner(RunSystemCommand);
      // The folder dialogs list the printer object's printers and the SMB
      // neighbourhood.
      SetShellPrinterSource(PrinterShellSource());
      SetShellNetworkSource(&network);
      // A display still being opened is not waited for here: the forms are
      // read meanwhile, and RunWizard asks again before showing them.
      if ((!SdlBackendBeingPrepared() && HasNoDisplay()) || !RunWizard()) {
        std::fprintf(stderr, "%s\n", kNoDisplayMessage);
        exitCode = 1;
      } else if (WorkAbandoned()) {
        EndLeavingWorkBehind(exitCode);
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      exitCode = 1;
    }
  }
  SetShellNetworkSource(nullptr);
  SetShellPrinterSource(nullptr);
  StopUnits();
  return exitCode;
}

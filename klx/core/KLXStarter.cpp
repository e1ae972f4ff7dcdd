// The program starter on the platform's shell and process services.
#include "klx/core/KLXStarter.h"

#include <cstdint>

#include "klx/core/KLXClass.h"
#include "klx/core/KLXDateTime.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/os/Processes.h"
#include "platform/os/Shell.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtilsFiles.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Forms.h"

// Starts a file, folder or property sheet through ShellExecuteEx and reports the outcome by
// events. Execute can be called directly, or by a timer that AutoStart enables and that compares
// the clock with StartTime. The process handle stays in FProcess, where TerminateProcess and a
// second timer, created when OnFinished is set, use it. That second timer polls until the process
// has ended, then closes the handle and raises OnFinished.
ORV_ENUM_TYPEINFO(TKLXStarterOperation, u"smOpen", u"smPrint", u"smExplore", u"smEdit", u"smProperties")
ORV_ENUM_TYPEINFO(TKLXStarterOptions, u"soSW_HIDE", u"soSW_MAXIMIZE", u"soSW_MINIMIZE", u"soSW_RESTORE",
                  u"soSW_SHOW", u"soSW_SHOWMAXIMIZED", u"soSW_SHOWMINIMIZED", u"soSW_SHOWMINNOACTIVE",
                  u"soSW_SHOWNA", u"soSW_SHOWNORMAL")

ORV_COMPONENT_IMPL(TKLXCustomStarter, TKLXShellComponent)
ORV_COMPONENT_IMPL_PUBLISHED(TKLXStarter, TKLXCustomStarter) {
  p.Enum("StartOperation", &TKLXStarter::GetStartOperation, &TKLXStarter::SetStartOperation, smOpen)
      .Enum("StartOption", &TKLXStarter::GetStartOption, &TKLXStarter::SetStartOption, soSW_SHOW)
      .Str("Parameters", &TKLXStarter::GetParameters, &TKLXStarter::SetParameters)
      .Str("Command", &TKLXStarter::GetCommand, &TKLXStarter::SetCommand)
      .Str("DefaultDir", &TKLXStarter::GetDefaultDir, &TKLXStarter::SetDefaultDir)
      .Bool("AutoStart", &TKLXStarter::GetAutoStart, &TKLXStarter::SetAutoStart, false)
      .Bool("Wait", &TKLXStarter::GetWait, &TKLXStarter::SetWait, false)
      .Bool("UseGlobalTimer", &TKLXStarter::GetUseGlobalTimer, &TKLXStarter::SetUseGlobalTimer, false)
      .Object("StartTime", &TKLXStarter::GetStartTime, &TKLXStarter::SetStartTime)
      .Event("OnError", &TKLXStarter::OnError)
      .Event("OnFinished", &TKLXStarter::OnFinished)
      .Event("OnBeforeStart", &TKLXStarter::OnBeforeStart)
      .Event("OnAfterStart", &TKLXStarter::OnAfterStart);
}
// Form data creates it by its class name.
ORV_UNIT(TKLXStarterClass, UnitLevel::KlxCore, 5, [] { RegisterClass(TKLXStarter::StaticClass()); },
         [] { UnRegisterClass(TKLXStarter::StaticClass()); });

ORV_UNIT(KLXStarter, UnitLevel::KlxControls, 930, [] {}, [] {});

namespace {

constexpr WORD kStartCheckInterval = 1000;
constexpr WORD kFinishCheckInterval = 500;
// Indexed by the start operation, so the order must follow the operation names above. smProperties
// has no entry here; BuildShellInfo must handle it before indexing.
constexpr const char16_t* kVerbs[] = {u"open", u"print", u"explore", u"edit"};
constexpr char16_t kPropertiesVerb[] = u"properties";
constexpr UINT kTerminateExitCode = 1;

// The pointer borrows the string's buffer, so the string must stay alive and unchanged while the
// pointer is in use.
const Char* OrNull(const String& s) { return s.empty() ? nullptr : s.c_str(); }

// Result codes of the shell that mean the start failed: 2, 3, 5, 8 and 26 to 32.
bool IsShellError(std::intptr_t code) {
  return code == SE_ERR_FNF || code == SE_ERR_PNF || code == SE_ERR_ACCESSDENIED || code == SE_ERR_OOM ||
         (code >= SE_ERR_SHARE && code <= SE_ERR_DLLNOTFOUND);
}

// A failed query also gives false, so such a process counts as finished.
bool IsRunning(HANDLE process) {
  DWORD exitCode = 0;
  return GetExitCodeProcess(process, &exitCode) && exitCode == STILL_ACTIVE;
}

}  // namespace

int KLXStarterShowCommand(TKLXStarterOptions option) {
  switch (option) {
    case soSW_HIDE: return SW_HIDE;
    case soSW_MAXIMIZE: return SW_MAXIMIZE;
    case soSW_MINIMIZE: return SW_MINIMIZE;
    case soSW_RESTORE: return SW_RESTORE;
    case soSW_SHOW: return SW_SHOW;
    case soSW_SHOWMAXIMIZED: return SW_SHOWMAXIMIZED;
    case soSW_SHOWMINIMIZED: return SW_SHOWMINIMIZED;
    case soSW_SHOWMINNOACTIVE: return SW_SHOWMINNOACTIVE;
    case soSW_SHOWNA: return SW_SHOWNA;
    case soSW_SHOWNORMAL: return SW_SHOWNORMAL;
  }
  // Reached only by a value outside the ten cases above.
  return SW_SHOW;
}

TKLXCustomStarter::TKLXCustomStarter(TComponent* AOwner)
    : TKLXShellComponent(AOwner), FStart(std::make_unique<TKLXDateTime>(nullptr)) {
  // Created switched off; SetAutoStart enables it. The callback captures this, so the timer must
  // not outlive the starter.
  FTimerID = std::make_unique<TKLXTimer>(kStartCheckInterval, [this](TObject*) { CheckStartTime(); }, false, false);
}

TKLXCustomStarter::~TKLXCustomStarter() {
  // Timers go first, because their callbacks use this object and FProcess.
  FTimerID.reset();
  FFinishedId.reset();
  FRetiredWatch.reset();
  // The handle is ours to close; the process is not ours to end.
  if (FProcess) CloseHandle(FProcess);
}

void TKLXCustomStarter::SetAutoStart(bool value) {
  if (value == FAutoStart) return;
  FAutoStart = value;
  FTimerID->SetInterval(kStartCheckInterval);
  FTimerID->SetEnabled(value);
}

void TKLXCustomStarter::SetUseGlobalTimer(bool value) {
  if (value == FUseGlobalTimer) return;
  FUseGlobalTimer = value;
  // Switches the start timer at once; a finish watch already running keeps its mode, and the next
  // one takes the new value.
  FTimerID->SetGlobalMode(value);
}

void TKLXCustomStarter::SetStartTime(const TKLXDateTime* value) { FStart->Assign(value); }

// The caller owns file because info.lpFile points into it: it must outlive the ShellExecuteEx
// call. Parameters and directory point into the members instead.
void TKLXCustomStarter::BuildShellInfo(SHELLEXECUTEINFO& info, String& file) const {
  info = SHELLEXECUTEINFO{};
  if (FStartOperation == smProperties) {
    file = FFilename;
    // No process handle is requested here, so a finish watch for a property sheet ends at its
    // first check.
    info.fMask = SEE_MASK_INVOKEIDLIST | SEE_MASK_DOENVSUBST;
    info.lpVerb = kPropertiesVerb;
    info.lpFile = OrNull(file);
    info.nShow = SW_SHOWNORMAL;
    return;
  }
  // Asks the shell to return a process handle in hProcess, which this class must then close.
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  if (TCustomForm* mainForm = Application ? Application->GetMainCustomForm() : nullptr)
    info.hwnd = mainForm->GetHandle();
  info.lpVerb = kVerbs[FStartOperation];
  info.nShow = KLXStarterShowCommand(FStartOption);
  if (FStartOperation == smExplore) {
    // Exploring opens the folder part of the command; parameters and default directory are not
    // passed.
    file = ExtractFilePath(FFilename);
    info.lpFile = OrNull(file);
    return;
  }
  file = FFilename;
  info.lpFile = OrNull(file);
  info.lpParameters = OrNull(FParameters);
  info.lpDirectory = OrNull(FDirectory);
}

void TKLXCustomStarter::Execute() {
  FRetiredWatch.reset();
  // Closing the handle only lets go of the earlier process; it does not end it.
  if (FProcess) {
    CloseHandle(FProcess);
    FProcess = nullptr;
  }
  // Raised before the request is built, so a handler can still change the command or its options.
  if (OnBeforeStart) OnBeforeStart(this);

  SHELLEXECUTEINFO info;
  String file;
  BuildShellInfo(info, file);
  ShellExecuteEx(&info);
  FProcess = info.hProcess;

  // The outcome is judged by hInstApp: a 2 is stored in FResult and raises OnError, while a 42
  // counts as started.
  const auto code = reinterpret_cast<std::intptr_t>(info.hInstApp);
  if (IsShellError(code)) {
    FResult = static_cast<Integer>(code);
    if (OnError) OnError(this);
  } else {
    // Watched also without a process handle: the first check then reports
    // the start finished, so a caller waiting for OnFinished always gets it.
    if (OnFinished) {
      FFinishedId = std::make_unique<TKLXTimer>(kFinishCheckInterval, [this](TObject*) { CheckFinished(); }, true,
                                               FUseGlobalTimer);
    }
    // Blocks the calling thread until the process ends, so OnAfterStart then comes after the end.
    // The handle stays open for the finish watch, the next Execute or the destructor to close.
    if (FWait && FProcess) WaitForSingleObject(FProcess, INFINITE);
  }
  // Raised after a failed start too, following OnError.
  if (OnAfterStart) OnAfterStart(this);
}

void TKLXCustomStarter::TerminateProcess() {
  // The leading :: selects the system function over this method. The handle stays open, so a
  // running watch notices the end and raises OnFinished.
  if (FProcess) ::TerminateProcess(FProcess, kTerminateExitCode);
}

void TKLXCustomStarter::CheckFinished() {
  if (FProcess && IsRunning(FProcess)) return;
  if (FProcess) CloseHandle(FProcess);
  // Cleared at once so that neither Execute nor the destructor closes the same handle again.
  FProcess = nullptr;
  if (FFinishedId) {
    // This runs inside the watch timer's own tick: stop it now, free it later.
    FFinishedId->SetEnabled(false);
    FRetiredWatch = std::move(FFinishedId);
  }
  if (OnFinished) OnFinished(this);
}

void TKLXCustomStarter::CheckStartTime() {
  // A form open in the designer must not launch programs.
  if (ComponentState().Contains(csDesigning)) return;
  WORD y, m, d, h, n, s, ms;
  DecodeDateTime(Now(), y, m, d, h, n, s, ms);
  WORD sy, sm, sd, sh, sn, ss, sms;
  DecodeDateTime(FStart->GetDateTimeValue(), sy, sm, sd, sh, sn, ss, sms);
  // Milliseconds are ignored: a start time of 10:00:00.250 matches a tick at 10:00:00.900 but not
  // one at 10:00:01.000. A start time already past does not match.
  if (y == sy && m == sm && d == sd && h == sh && n == sn && s == ss) Execute();
}

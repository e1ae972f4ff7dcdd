// The program starter on the platform's shell and process services.
#include "klx/core/KLXStarter.h"

#include "klx/core/KLXClass.h"
#include "klx/core/KLXDateTime.h"
#include "platform/classes/TypInfo.h"
#include "klx/core/KLXStarterShell.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtilsFiles.h"
#include "platform/rtl/UnitRegistry.h"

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
      .Event("OnError", &TKLXStarter::OnError)
      .Event("OnFinished", &TKLXStarter::OnFinished)
      .Event("OnBeforeStart", &TKLXStarter::OnBeforeStart)
      .Event("OnAfterStart", &TKLXStarter::OnAfterStart);
}

ORV_UNIT(KLXStarter, UnitLevel::KlxControls, 930, [] {}, [] {});

namespace {

constexpr WORD kStartCheckInterval = 1000;
constexpr WORD kFinishCheckInterval = 500;

}  // namespace

TKLXCustomStarter::TKLXCustomStarter(TComponent* AOwner)
    : TKLXShellComponent(AOwner), FStart(std::make_unique<TKLXDateTime>(nullptr)) {
  FTimerID = std::make_unique<TKLXTimer>(kStartCheckInterval, [this](TObject*) { CheckStartTime(); }, false, false);
}

TKLXCustomStarter::~TKLXCustomStarter() {
  FTimerID.reset();
  FFinishedId.reset();
  FRetiredWatch.reset();
  // The handle is ours to close; the process is not ours to end.
  if (FProcess) orv::detail::KLXCloseProcess(FProcess);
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
  FTimerID->SetGlobalMode(value);
}

void TKLXCustomStarter::SetStartTime(const TKLXDateTime* value) { FStart->Assign(value); }

void TKLXCustomStarter::Execute() {
  FRetiredWatch.reset();
  if (FProcess) {
    orv::detail::KLXCloseProcess(FProcess);
    FProcess = nullptr;
  }
  if (OnBeforeStart) OnBeforeStart(this);

  String file = FFilename, parameters = FParameters, directory = FDirectory;
  if (FStartOperation == smExplore) {
    file = ExtractFilePath(FFilename);
    parameters.clear();
    directory.clear();
  } else if (FStartOperation == smProperties) {
    parameters.clear();
    directory.clear();
  }
  void* process = nullptr;
  const std::intptr_t code = orv::detail::KLXShellStart(FStartOperation, FStartOption, file, parameters, directory,
                                                        &process);
  FProcess = process;

  if (orv::detail::KLXIsShellError(code)) {
    FResult = static_cast<Integer>(code);
    if (OnError) OnError(this);
  } else {
    if (OnFinished && FProcess) {
      FFinishedId = std::make_unique<TKLXTimer>(kFinishCheckInterval, [this](TObject*) { CheckFinished(); }, true,
                                               FUseGlobalTimer);
    }
    if (FWait && FProcess) orv::detail::KLXWaitForProcess(FProcess);
  }
  if (OnAfterStart) OnAfterStart(this);
}

void TKLXCustomStarter::TerminateProcess() {
  if (FProcess) orv::detail::KLXTerminateProcess(FProcess);
}

void TKLXCustomStarter::CheckFinished() {
  if (FProcess && orv::detail::KLXProcessRunning(FProcess)) return;
  if (FProcess) orv::detail::KLXCloseProcess(FProcess);
  FProcess = nullptr;
  if (FFinishedId) {
    // This runs inside the watch timer's own tick: stop it now, free it later.
    FFinishedId->SetEnabled(false);
    FRetiredWatch = std::move(FFinishedId);
  }
  if (OnFinished) OnFinished(this);
}

void TKLXCustomStarter::CheckStartTime() {
  if (ComponentState().Contains(csDesigning)) return;
  WORD y, m, d, h, n, s, ms;
  DecodeDateTime(Now(), y, m, d, h, n, s, ms);
  WORD sy, sm, sd, sh, sn, ss, sms;
  DecodeDateTime(FStart->GetDateTimeValue(), sy, sm, sd, sh, sn, ss, sms);
  if (y == sy && m == sm && d == sd && h == sh && n == sn && s == ss) Execute();
}

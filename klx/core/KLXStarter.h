// The program starter: starts a program, opens or prints a document or opens
// a folder through the desktop shell, optionally waits for the started process,
// reports failures through an error code and an event, watches the process and
// reports its end, and can start itself at a given date and time.
#pragma once
#include <memory>

#include "klx/core/KLXShell.h"

class TKLXDateTime;
class TKLXTimer;
struct SHELLEXECUTEINFO;

enum TKLXStarterOperation : int { smOpen, smPrint, smExplore, smEdit, smProperties };
enum TKLXStarterOptions : int {
  soSW_HIDE,
  soSW_MAXIMIZE,
  soSW_MINIMIZE,
  soSW_RESTORE,
  soSW_SHOW,
  soSW_SHOWMAXIMIZED,
  soSW_SHOWMINIMIZED,
  soSW_SHOWMINNOACTIVE,
  soSW_SHOWNA,
  soSW_SHOWNORMAL
};

// The show command a start passes for an option.
int KLXStarterShowCommand(TKLXStarterOptions option);

class TKLXCustomStarter : public TKLXShellComponent {
  ORV_CLASS(TKLXCustomStarter, TKLXShellComponent)

 public:
  explicit TKLXCustomStarter(TComponent* AOwner);
  // Frees the timers and closes a process handle still held; the process itself
  // keeps running.
  ~TKLXCustomStarter() override;

  TKLXStarterOperation GetStartOperation() const { return FStartOperation; }
  void SetStartOperation(TKLXStarterOperation value) { FStartOperation = value; }
  TKLXStarterOptions GetStartOption() const { return FStartOption; }
  void SetStartOption(TKLXStarterOptions value) { FStartOption = value; }
  const String& GetCommand() const { return FFilename; }
  void SetCommand(const String& value) { FFilename = value; }
  const String& GetParameters() const { return FParameters; }
  void SetParameters(const String& value) { FParameters = value; }
  const String& GetDefaultDir() const { return FDirectory; }
  void SetDefaultDir(const String& value) { FDirectory = value; }
  bool GetWait() const { return FWait; }
  void SetWait(bool value) { FWait = value; }
  bool GetAutoStart() const { return FAutoStart; }
  // Checks every second whether StartTime has come.
  void SetAutoStart(bool value);
  bool GetUseGlobalTimer() const { return FUseGlobalTimer; }
  void SetUseGlobalTimer(bool value);
  TKLXDateTime* GetStartTime() const { return FStart.get(); }
  void SetStartTime(const TKLXDateTime* value);
  Integer LastError() const { return FResult; }
  void* Process() const { return FProcess; }

  TNotifyEvent OnError;
  TNotifyEvent OnFinished;
  TNotifyEvent OnBeforeStart;
  TNotifyEvent OnAfterStart;

  // Starts as set; a failure shows in LastError and OnError, never as an exception.
  virtual void Execute();
  // Ends the last started process with exit code 1; the handle stays.
  void TerminateProcess();
  // The request Execute hands the shell: mask, owner window (the main form's),
  // verb, show command and texts, an empty text as a null pointer. The texts
  // stay the starter's; `file` keeps the one lpFile points to.
  void BuildShellInfo(SHELLEXECUTEINFO& info, String& file) const;

 private:
  void CheckFinished();
  void CheckStartTime();

  TKLXStarterOperation FStartOperation = smOpen;
  TKLXStarterOptions FStartOption = soSW_SHOW;
  String FParameters;
  String FFilename;
  String FDirectory;
  Integer FResult = 0;
  bool FAutoStart = false;
  bool FWait = false;
  std::unique_ptr<TKLXDateTime> FStart;
  std::unique_ptr<TKLXTimer> FFinishedId;
  // A watch timer that ended inside its own tick; freed on the next occasion.
  std::unique_ptr<TKLXTimer> FRetiredWatch;
  std::unique_ptr<TKLXTimer> FTimerID;
  void* FProcess = nullptr;
  bool FUseGlobalTimer = false;
};

class TKLXStarter : public TKLXCustomStarter {
  ORV_CLASS(TKLXStarter, TKLXCustomStarter)

 public:
  explicit TKLXStarter(TComponent* AOwner) : TKLXCustomStarter(AOwner) {}
};

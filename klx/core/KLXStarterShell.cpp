// The program starter's shell and process calls.
#include "klx/core/KLXStarterShell.h"

#include "platform/os/Processes.h"
#include "platform/os/Shell.h"

namespace {

// Turns the starter's operations and options into shell verbs and show commands, starts a file
// through ShellExecuteEx and wraps the calls on the resulting process. The handle that
// KLXShellStart gives out through `process` feeds the wait, running and terminate calls; the
// caller owns it and passes it to KLXCloseProcess last. No state is kept between calls.
constexpr const char16_t* kVerbs[] = {u"open", u"print", u"explore", u"edit"};
constexpr char16_t kPropertiesVerb[] = u"properties";
constexpr UINT kTerminateExitCode = 1;

// The pointer borrows the string's buffer, so the string must outlive the shell call.
const Char* OrNull(const String& s) { return s.empty() ? nullptr : s.c_str(); }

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
  return SW_SHOW;
}

namespace orv::detail {

std::intptr_t KLXShellStart(TKLXStarterOperation operation, TKLXStarterOptions option, const String& file,
                            const String& parameters, const String& directory, void** process) {
  SHELLEXECUTEINFO info;
  if (operation == smProperties) {
    // The properties sheet belongs to an item's context menu, which SEE_MASK_INVOKEIDLIST lets the
    // shell reach. No process handle is requested here.
    info.fMask = SEE_MASK_INVOKEIDLIST | SEE_MASK_DOENVSUBST;
    info.lpVerb = kPropertiesVerb;
    info.nShow = SW_SHOWNORMAL;
  } else {
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    // The operation's value is the index: smPrint is 1 and picks "print". smProperties has no
    // entry, so it must be handled first.
    info.lpVerb = kVerbs[operation];
    info.nShow = KLXStarterShowCommand(option);
  }
  info.lpFile = OrNull(file);
  info.lpParameters = OrNull(parameters);
  info.lpDirectory = OrNull(directory);
  ShellExecuteEx(&info);
  *process = info.hProcess;
  return reinterpret_cast<std::intptr_t>(info.hInstApp);
}

bool KLXIsShellError(std::intptr_t code) {
  return code == SE_ERR_FNF || code == SE_ERR_PNF || code == SE_ERR_ACCESSDENIED || code == SE_ERR_OOM ||
         (code >= SE_ERR_SHARE && code <= SE_ERR_DLLNOTFOUND);
}

void KLXWaitForProcess(void* process) { WaitForSingleObject(process, INFINITE); }

bool KLXProcessRunning(void* process) {
  DWORD exitCode = 0;
  // A failed query counts as not running.
  return GetExitCodeProcess(process, &exitCode) && exitCode == STILL_ACTIVE;
}

void KLXTerminateProcess(void* process) { TerminateProcess(process, kTerminateExitCode); }

void KLXCloseProcess(void* process) { CloseHandle(process); }

}  // namespace orv::detail

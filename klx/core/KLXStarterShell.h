// The program starter's verbs and show options, and its calls into the
// platform's shell and process services. The calls are kept in their own
// source file: the shell header and the component headers of the platform
// both declare S_OK.
#pragma once
#include <cstdint>

#include "platform/rtl/RtlString.h"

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


namespace orv::detail {
// Starts `file` through the shell with the verb of `operation`; returns the
// shell's result code and, for a started process, its handle in `process`.
std::intptr_t KLXShellStart(TKLXStarterOperation operation, TKLXStarterOptions option, const String& file,
                            const String& parameters, const String& directory, void** process);
// Result codes of the shell that mean the start failed: 2, 3, 5, 8 and 26 to 32.
bool KLXIsShellError(std::intptr_t code);
void KLXWaitForProcess(void* process);
bool KLXProcessRunning(void* process);
void KLXTerminateProcess(void* process);
void KLXCloseProcess(void* process);
}  // namespace orv::detail

// Starting programs and watching them: CreateProcess with a command line in
// the platform's quoting rules or an argument vector, the process handle with
// its exit code, and the command line of this program (ParamStr).
//
// Programs run through posix_spawn. A program name without "/" is looked up
// on PATH. The show state of a start is carried out for the program's first
// window on an X display (StartedWindow.h): minimized (SW_SHOWMINIMIZED,
// SW_MINIMIZE, SW_SHOWMINNOACTIVE) and maximized (SW_SHOWMAXIMIZED) are asked
// of the window manager; a start without activation (SW_SHOWNOACTIVATE,
// SW_SHOWNA) does not raise or focus the window; SW_HIDE cannot be carried
// out, as under X only a window's own program may withdraw it: such a
// program shows its windows as a normal start does.
#pragma once
#include <cstddef>
#include <functional>
#include <vector>

#include "platform/rtl/RtlString.h"
#include "platform/rtl/WinDef.h"
#include "platform/os/Handles.h"
#include "platform/os/ShowCommands.h"
#include "platform/os/WinError.h"

constexpr DWORD STILL_ACTIVE = 259;
constexpr LONG ERROR_DIRECTORY = 267;
constexpr LONG ERROR_BAD_EXE_FORMAT = 193;

constexpr DWORD STARTF_USESHOWWINDOW = 0x00000001;
constexpr DWORD CREATE_UNICODE_ENVIRONMENT = 0x00000400;
constexpr DWORD CREATE_NO_WINDOW = 0x08000000;

struct STARTUPINFO {
  DWORD cb = sizeof(STARTUPINFO);
  DWORD dwFlags = 0;
  WORD wShowWindow = SW_SHOWNORMAL;
};

struct PROCESS_INFORMATION {
  HANDLE hProcess = nullptr;
  HANDLE hThread = nullptr;  // no thread handles here: always null
  DWORD dwProcessId = 0;
  DWORD dwThreadId = 0;
};

// Starts the program named by `applicationName`, or by the first argument of
// `commandLine` when that is null; the command line is split by
// CommandLineToArgv. `environment` is null (this program's environment) or a
// block of "NAME=value" strings, each ending in a zero, ended by one more zero.
// Returns false and sets the last error when the program cannot be started.
BOOL CreateProcess(const Char* applicationName, const Char* commandLine, void* processAttributes,
                   void* threadAttributes, BOOL inheritHandles, DWORD creationFlags, const Char* environment,
                   const Char* currentDirectory, const STARTUPINFO* startupInfo, PROCESS_INFORMATION* processInfo);

// The same with an argument vector: argv[0] is the program. An empty
// `directory` keeps the current folder; `environment` replaces the inherited
// one when given. Returns the process handle, or null with the last error set.
HANDLE StartProcess(const std::vector<String>& argv, const String& directory = String(),
                    const std::vector<String>* environment = nullptr, int showCommand = SW_SHOWNORMAL);

// STILL_ACTIVE while the process runs. A process ended by a signal reports 128
// plus the signal number, unless TerminateProcess gave its own exit code.
BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode);
// Ends the process at once (SIGKILL); its exit code becomes `exitCode`.
BOOL TerminateProcess(HANDLE process, UINT exitCode);
DWORD GetProcessId(HANDLE process);
DWORD GetCurrentProcessId();

// Splits a command line as the platform's programs do: the first argument
// ends at the first blank unless quoted (no escapes in it); in the others
// blanks separate, quotes group, 2n backslashes before a quote give n
// backslashes and a quote that groups, 2n+1 give n backslashes and a literal
// quote, and "" inside quotes gives a literal quote. Other backslashes are
// literal. An empty line gives no arguments.
std::vector<String> CommandLineToArgv(const String& commandLine);
// The same rules for a list of arguments only (no program name first).
std::vector<String> SplitParameters(const String& parameters);
// The inverse: quotes what needs it so that CommandLineToArgv gives `argv` back.
String ArgvToCommandLine(const std::vector<String>& argv);
String QuoteArgument(const String& argument);

// This program's command line: ParamStr(0) is the executable's full path,
// ParamStr(1..ParamCount) the arguments. Read from the system unless main
// handed them over with SetCommandLineArgs.
void SetCommandLineArgs(int argc, char** argv);
int ParamCount();
String ParamStr(int index);

namespace orv::detail {

// The longest message RunAside carries in one piece.
constexpr std::size_t kAsideMessage = 1024;

// Runs `Work` in a process of its own, a copy of this one: a look at a path
// on a mount that never answers holds that process (not even SIGKILL ends a
// process waiting in such a mount) instead of a thread of this one, which
// could then not end. A copy given up is killed and reaped whenever it has
// ended (at a later call); one whose caller ends is killed with it. `Work` hands its results
// over with `Send` (messages of at most kAsideMessage bytes), which
// `Received` gets here in order. Between them `Waiting` is asked about every
// 50 ms (it may handle window messages); false leaves the process behind
// (killed, it ends whenever it can) and answers false at once. True when
// `Work` ran to its end and all it sent arrived. `Work` runs in a copy of a
// process that may have other threads: it takes no lock another thread may
// hold (plain files, memory, no windows or logging). Of this program's
// descriptors it keeps only those in `Keep`; its standard streams lead
// nowhere.
using TAsideSend = std::function<void(const void* Data, std::size_t Size)>;
bool RunAside(const std::function<void(const TAsideSend& Send)>& Work,
              const std::function<void(const char* Data, std::size_t Size)>& Received,
              const std::function<bool()>& Waiting, const std::vector<int>& Keep = {});
// Has every RunAside of the process run its work in this process instead, as
// a call: `Send` hands each message (cut to kAsideMessage bytes as a worker's
// is) to `Received` at once, and the answer is true. For fuzzing, which runs a
// thousand updates a second: there a process per look cost more than the
// rest of an update, and the work's faults and paths stay in sight of the
// sanitizers and the coverage. The setting it replaces is returned.
bool SetRunAsideInProcess(bool InProcess);

}  // namespace orv::detail

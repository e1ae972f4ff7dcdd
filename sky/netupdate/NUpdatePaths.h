// Folders of the updater: the normal form of folder values and the
// platform's folders and program start as texts.
#pragma once
#include <functional>
#include <vector>

#include "platform/rtl/RtlString.h"

// An absolute folder keeps its form ("/opt/app", as a drive folder "C:\x"
// does); the root, relative and network folders gain a final "." ("/.",
// "app/.", "//srv/share/."); an empty path becomes ".".
String NormalizeFolder(const String& Path);

namespace orv::detail {
// The platform's folders and names as texts (empty when there is none).
String DocumentsFolder();
String LocalAppDataFolder();
String TempPath();
// The system's temp folders (/tmp, /var/tmp, /dev/shm) where a run also looks
// for the folders killed runs of its user left, beside its own temp folder
// and the environment's. Fuzzing, which runs a thousand updates a second,
// names none: listing a busy /tmp cost more than the rest of a run there.
// Installing a list returns the one it replaces.
const std::vector<String>& SystemTempFolders();
std::vector<String> SetSystemTempFolders(std::vector<String> Folders);
// Creates a new empty temporary file "<prefix...>.TMP" in Folder; empty on failure.
String NewTempFileName(const String& Folder, const String& Prefix);
String ModuleFileName();
String WindowsDirectory();
String SystemDirectory();
// Opens a program (with parameters), document or address through the shell,
// with a shown window; false when nothing could be started.
bool ShellOpen(const String& File, const String& Parameters);
// Every program the updater starts (ShellOpen, RunAndWaitProgram) goes to the
// starter of the process when one is installed, instead of being started:
// tests and fuzzing record the starts there. `Wait`: the caller waits for the
// program's end, and the answer is whether it ended well; else the answer is
// whether it started. Installing an empty starter starts programs again; the
// starter it replaces is returned.
using TProgramStarter = std::function<bool(const String& File, const String& Parameters, bool Wait)>;
TProgramStarter SetProgramStarter(TProgramStarter Starter);
// The starter installed, or null.
const TProgramStarter* ProgramStarter();
}  // namespace orv::detail

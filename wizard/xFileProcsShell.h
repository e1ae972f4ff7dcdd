// The shell and process calls behind the wizard's routines, kept apart from
// the window layer's headers.
#pragma once
#include <vector>

#include "platform/rtl/RtlString.h"

namespace orv::detail {

// Copies one file through the shell's file operation (titled "Kopieren");
// true when it was done. Raises nothing the shell does not raise.
bool ShellCopyFile(const String& Source, const String& Target, bool NoConfirmation);

// The program's file and its arguments (without the program name).
String ProgramFile();
std::vector<String> ProgramArguments();

// Opens an address or document with the desktop's opener ("open", shown);
// the result is the shell's.
void ShellOpen(const String& Address);

}  // namespace orv::detail

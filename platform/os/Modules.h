// Loading shared libraries by the names the components give them
// ("KFREGEX.DLL") and finding their entry points.
//
// A name with the platform's library extension stands for the Linux library
// "lib<base name in lower case>.so"; a name with a "/" is taken as a path.
// The library is looked for in the program's folder first, then in each
// folder of the environment variable ORV_LIBRARY_PATH (read at each call,
// separated by ":"), then by the system's own search.
#pragma once
#include "platform/rtl/RtlString.h"
#include "platform/rtl/WinDef.h"

using FARPROC = void*;

constexpr UINT SEM_FAILCRITICALERRORS = 0x0001;
constexpr UINT SEM_NOOPENFILEERRORBOX = 0x8000;

// nullptr when the library cannot be found or loaded.
HMODULE LoadLibrary(const Char* fileName);
// nullptr when the library has no such entry point.
FARPROC GetProcAddress(HMODULE module, const char* procName);
BOOL FreeLibrary(HMODULE module);
// The error mode of the process; no dialog is ever shown for a library that
// fails to load here, so the mode is only kept and answered.
UINT SetErrorMode(UINT mode);

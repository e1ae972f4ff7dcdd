// Information about the system and the running program: the program's file,
// the temporary folder, computer and user names, the Windows and system
// folders, environment variables, the version of the operating system,
// memory and processors.
//
// Buffer calls follow the platform's conventions: sizes in characters, the
// result is the length copied without the terminating zero, or, when the
// buffer is too small, the size needed including it.
#pragma once
#include <cstddef>

#include "platform/rtl/RtlString.h"
#include "platform/rtl/WinDef.h"
#include "platform/os/WinError.h"

constexpr DWORD MAX_PATH = 260;
constexpr DWORD MAX_COMPUTERNAME_LENGTH = 15;
constexpr DWORD UNLEN = 256;

// A null module is the program itself: its full path from /proc/self/exe.
DWORD GetModuleFileName(HMODULE module, Char* fileName, DWORD size);
// $TMPDIR or /tmp, with a trailing "/".
DWORD GetTempPath(DWORD size, Char* buffer);
// "<path>/<first three characters of prefix><hex number>.TMP". With `unique`
// 0 a free number is chosen and the empty file is created; otherwise the name
// is only built from `unique`. Returns the number used, 0 on failure.
UINT GetTempFileName(const Char* pathName, const Char* prefix, UINT unique, Char* tempFileName);
// The host name up to its first dot. `size` in: the buffer, out: the length.
BOOL GetComputerName(Char* buffer, DWORD* size);
// The login name of the effective user. `size` out: the length with the zero.
BOOL GetUserName(Char* buffer, DWORD* size);
// The Windows folder is where programs keep their own settings files: the
// user's configuration folder ($XDG_CONFIG_HOME, else ~/.config). The system
// folder is the folder of the system's shared libraries, /usr/lib.
UINT GetWindowsDirectory(Char* buffer, UINT size);
UINT GetSystemDirectory(Char* buffer, UINT size);

// 0 with ERROR_ENVVAR_NOT_FOUND when the variable is not set.
DWORD GetEnvironmentVariable(const Char* name, Char* buffer, DWORD size);
// A null value removes the variable.
BOOL SetEnvironmentVariable(const Char* name, const Char* value);
// Replaces each %NAME% of a set variable by its value; others stay as they are.
// Returns the size of the result including the zero.
DWORD ExpandEnvironmentStrings(const Char* source, Char* destination, DWORD size);
String ExpandEnvironmentStrings(const String& source);

// Version of the operating system: the platform id is always
// VER_PLATFORM_WIN32_NT, the version numbers are the Linux kernel's
// (major.minor.patch as dwMajorVersion.dwMinorVersion.dwBuildNumber), the
// service-pack text is "Linux " and the kernel's release text.
constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
constexpr BYTE VER_NT_WORKSTATION = 1;

struct OSVERSIONINFO {
  DWORD dwOSVersionInfoSize = sizeof(OSVERSIONINFO);
  DWORD dwMajorVersion = 0;
  DWORD dwMinorVersion = 0;
  DWORD dwBuildNumber = 0;
  DWORD dwPlatformId = 0;
  Char szCSDVersion[128] = {};
};

struct OSVERSIONINFOEX {
  DWORD dwOSVersionInfoSize = sizeof(OSVERSIONINFOEX);
  DWORD dwMajorVersion = 0;
  DWORD dwMinorVersion = 0;
  DWORD dwBuildNumber = 0;
  DWORD dwPlatformId = 0;
  Char szCSDVersion[128] = {};
  WORD wServicePackMajor = 0;
  WORD wServicePackMinor = 0;
  WORD wSuiteMask = 0;
  BYTE wProductType = 0;
  BYTE wReserved = 0;
};

// The size member tells which of the two records is passed.
BOOL GetVersionEx(OSVERSIONINFO* info);
BOOL GetVersionEx(OSVERSIONINFOEX* info);

struct MEMORYSTATUS {
  DWORD dwLength = sizeof(MEMORYSTATUS);
  DWORD dwMemoryLoad = 0;  // percent in use
  std::size_t dwTotalPhys = 0;
  std::size_t dwAvailPhys = 0;
  std::size_t dwTotalPageFile = 0;  // memory plus swap
  std::size_t dwAvailPageFile = 0;
  std::size_t dwTotalVirtual = 0;  // the process's address space
  std::size_t dwAvailVirtual = 0;
};
void GlobalMemoryStatus(MEMORYSTATUS* status);

constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
constexpr WORD PROCESSOR_ARCHITECTURE_ARM = 5;
constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;
constexpr WORD PROCESSOR_ARCHITECTURE_ARM64 = 12;
constexpr WORD PROCESSOR_ARCHITECTURE_UNKNOWN = 0xFFFF;

struct SYSTEM_INFO {
  WORD wProcessorArchitecture = 0;
  WORD wReserved = 0;
  DWORD dwPageSize = 0;
  void* lpMinimumApplicationAddress = nullptr;
  void* lpMaximumApplicationAddress = nullptr;
  std::uintptr_t dwActiveProcessorMask = 0;
  DWORD dwNumberOfProcessors = 0;
  DWORD dwProcessorType = 0;
  DWORD dwAllocationGranularity = 0;
  WORD wProcessorLevel = 0;
  WORD wProcessorRevision = 0;
};
void GetSystemInfo(SYSTEM_INFO* info);

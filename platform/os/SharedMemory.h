// Named shared memory and named mutexes between processes of the same user,
// on POSIX shared memory objects.
//
// A named object exists while some handle to it is open in some process: the
// last CloseHandle removes it, and one left behind by a process that died is
// taken as gone. Creating an object that exists opens it and sets the last
// error to ERROR_ALREADY_EXISTS (the call still succeeds), which is how a
// program finds an instance of itself that is already running. Names are
// case-sensitive; "Local\" and "Global\" prefixes are kept as part of the name.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/rtl/RtlString.h"
#include "platform/rtl/WinDef.h"
#include "platform/os/Handles.h"
#include "platform/os/WinError.h"

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)))

constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;
constexpr DWORD FILE_MAP_COPY = 0x0001;
constexpr DWORD FILE_MAP_WRITE = 0x0002;
constexpr DWORD FILE_MAP_READ = 0x0004;
constexpr DWORD FILE_MAP_ALL_ACCESS = 0x000F001F;
constexpr DWORD SYNCHRONIZE = 0x00100000;
constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001;

// Only memory mappings (file = INVALID_HANDLE_VALUE) exist here. The memory of
// a new mapping is zero. An unnamed mapping lives in this process only.
HANDLE CreateFileMapping(HANDLE file, void* attributes, DWORD protect, DWORD maximumSizeHigh,
                         DWORD maximumSizeLow, const Char* name);
// Null with ERROR_FILE_NOT_FOUND when no mapping of that name exists.
HANDLE OpenFileMapping(DWORD desiredAccess, BOOL inheritHandle, const Char* name);
// `bytes` 0 maps to the end; the offset must be a multiple of the page size.
// A view stays valid after its mapping handle is closed, until it is unmapped.
void* MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow, std::size_t bytes);
BOOL UnmapViewOfFile(const void* baseAddress);

// WaitForSingleObject takes a mutex (again, for the thread that holds it);
// ReleaseMutex gives it back once per take.
HANDLE CreateMutex(void* attributes, BOOL initialOwner, const Char* name);
HANDLE OpenMutex(DWORD desiredAccess, BOOL inheritHandle, const Char* name);
BOOL ReleaseMutex(HANDLE mutex);

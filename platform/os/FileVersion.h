// Version information of files: the version record our build places in each
// program (platform/os/FileVersionRecord.h, cmake/OrvVersion.cmake), read from
// any file by looking for its marker. A file without a record has no version:
// GetFileVersionInfoSize returns 0 with ERROR_RESOURCE_TYPE_NOT_FOUND.
#pragma once
#include <atomic>
#include <vector>

#include "platform/rtl/RtlString.h"
#include "platform/rtl/WinDef.h"
#include "platform/os/WinError.h"

struct VS_FIXEDFILEINFO {
  DWORD dwSignature;  // 0xFEEF04BD
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;  // major << 16 | minor
  DWORD dwFileVersionLS;  // release << 16 | build
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};

// The size of the block GetFileVersionInfo fills; `handle` is set to 0.
DWORD GetFileVersionInfoSize(const Char* fileName, DWORD* handle);
BOOL GetFileVersionInfo(const Char* fileName, DWORD handle, DWORD length, void* data);
// The block of both calls above in one reading of the file; empty when it has
// no record. A search through a large file ends at its next block once
// `cancel` is set (then empty as well).
std::vector<unsigned char> ReadFileVersionBlock(const Char* fileName, const std::atomic<bool>* cancel);
// Looks a value up in the block: "\" gives the VS_FIXEDFILEINFO,
// "\VarFileInfo\Translation" the language and code page (two WORDs),
// "\StringFileInfo\040704B0\FileVersion" and the like a zero-terminated text
// (`length` in characters with the zero). Names compare without case.
BOOL VerQueryValue(const void* block, const Char* subBlock, void** buffer, UINT* length);

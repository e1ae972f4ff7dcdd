// Cabinet (CAB) extraction and SZDD expansion, the two compressed formats of
// update files, on libmspack; plus an SZDD compressor for building such files.
//
// CabinetCopy walks a cabinet as the platform's cabinet library does: the
// caller decides per file where it goes (or skips it) and is told when each
// file is complete, so placement rules stay with the caller.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/rtl/RtlString.h"
#include "platform/rtl/WinDef.h"

// One file of a cabinet. `Name` is stored as in the cabinet, folders separated by "\".
struct TCabinetEntry {
  String Name;
  std::uint32_t Size = 0;
  WORD DosDate = 0;
  WORD DosTime = 0;
  WORD Attributes = 0;
};

// Answers the path to write an entry to, or an empty text to skip it.
using TCabinetCopyFile = std::function<String(const TCabinetEntry& entry)>;
// Called after an entry was written to `path`; false fails the whole copy.
using TCabinetCloseFile = std::function<bool(const TCabinetEntry& entry, const String& path)>;

// True when the file is a readable cabinet.
bool IsCabinet(const String& path);
// Extracts the cabinet's files through the two callbacks. False when the file
// is no cabinet, an entry cannot be decompressed or written, or a callback refused.
// `writeError` (when given) receives the errno of an output file that could
// not be made or written (ENOSPC, EROFS, ...), else 0.
bool CabinetCopy(const String& path, const TCabinetCopyFile& copyFile, const TCabinetCloseFile& closeFile,
                 int* writeError = nullptr);

// SZDD: the header "SZDD", then LZSS over a 4,096-byte window. The header keeps
// the last character of the original name, which a compressed name replaces by "_".
bool IsSzddFile(const String& path);
// The expanded name of an SZDD file ("setup.ex_" with the kept "e" gives
// "setup.exe"); empty when the file is not SZDD.
String SzddExpandedName(const String& path);
// How an expansion of an SZDD file ended.
enum class TSzddResult {
  Expanded,           // the target holds the file, exactly as long as its header states
  NotSzdd,            // the source cannot be read or is no SZDD file
  BeyondLimit,        // the header states more bytes than the limit allows; nothing was expanded
  LongerThanStated,   // the data expands beyond the length the header states
  ShorterThanStated,  // the data ends, or breaks off, before the length the header states
  Unwritable,         // the expanded file cannot be written or put in place
};
// Expands `source` into `target`, writing no more than the length the header
// states and never more than `limit` bytes: the expansion stops at the first
// byte beyond. Anything but Expanded leaves no part of a target behind and an
// existing target as it was.
TSzddResult SzddExpand(const String& source, const String& target, std::uint64_t limit);
// What went wrong, as a clause for a message ("expands beyond the length its
// header states"); empty for Expanded.
String SzddResultText(TSzddResult result);
// Compresses bytes into an SZDD image; `missingChar` is the character the
// compressed name lost (0 when none).
std::string SzddCompress(std::string_view data, char missingChar);

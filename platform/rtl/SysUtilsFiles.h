// Path and file routines. Paths use the Linux rules: "/" separates folders and
// there are no drive letters. Names cross the operating-system boundary as UTF-8.
#pragma once
#include "platform/rtl/Clock.h"
#include "platform/rtl/RtlString.h"

inline constexpr Char PathDelim = u'/';
inline constexpr Char PathSep = u':';

// "/a/b/c.txt": ExtractFilePath "/a/b/", ExtractFileDir "/a/b",
// ExtractFileName "c.txt", ExtractFileExt ".txt" (with the dot; empty when the
// name has no dot).
String ExtractFilePath(const String& fileName);
String ExtractFileDir(const String& fileName);
String ExtractFileName(const String& fileName);
String ExtractFileExt(const String& fileName);
// Replaces the extension (or appends `extension` when there is none).
String ChangeFileExt(const String& fileName, const String& extension);
String IncludeTrailingPathDelimiter(const String& path);
String ExcludeTrailingPathDelimiter(const String& path);
// An absolute path: relative names are taken from the current folder; "." and
// ".." parts are resolved by name (links are not followed).
String ExpandFileName(const String& fileName);

bool FileExists(const String& fileName);
bool DirectoryExists(const String& directory);
// Creates the folder and every missing parent; false when that fails.
// An empty name raises EInOutError.
bool ForceDirectories(const String& directory);
bool DeleteFile(const String& fileName);
// Renames or moves a file; like the platform, fails when the new name exists.
bool RenameFile(const String& oldName, const String& newName);

// The modification time as a DOS date-time (date in the high word, time in the
// low word, two-second steps), -1 when the file does not exist.
int FileAge(const String& fileName);
bool FileAge(const String& fileName, TDateTime& fileDateTime);
TDateTime FileDateToDateTime(int fileDate);
int DateTimeToFileDate(TDateTime dateTime);

String GetCurrentDir();
bool SetCurrentDir(const String& directory);
// The value of an environment variable, empty when it is not set.
String GetEnvironmentVariable(const String& name);

namespace orv::detail {
// Replaces the file at `path` (UTF-8; a link is followed to its file) by
// `bytes`: a temporary file beside it is written in full, flushed and renamed
// over it, so a failure leaves the old file as it was. An existing file keeps
// its mode (and its owner, as far as the user may set it) and is refused when
// it may not be written; a new file gets `newMode`, or what the umask leaves
// of 0666 when `newMode` is negative. Returns 0, or the errno of the failure.
int ReplaceFileContents(const std::string& path, const std::string& bytes, int newMode = -1);
}  // namespace orv::detail

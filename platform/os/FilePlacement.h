// Putting a finished file in the place of another. Files are written under a
// temporary name beside their target and renamed over it when complete, so a
// reader sees the old file or the new one, never a part. The new file keeps
// what the old one had of its permissions, as the platform's ReplaceFile
// keeps the replaced file's attributes: an updated program stays executable.
#pragma once
#include <sys/types.h>

#include "platform/rtl/RtlString.h"

// The permissions of a file that replaces none.
constexpr mode_t kNewFileMode = 0644;

// Renames `source` over `target`. The result has the permission bits
// `target` had, or `newMode` when there was no such file (or a link was in
// its place). False when the rename fails or `source` is no plain file;
// `source` is then removed.
bool MoveFileOver(const String& source, const String& target, mode_t newMode = kNewFileMode);

// Copies `source` into a new file beside `target`, made under a name no one
// can foresee and never through a link, gives it the permissions as
// MoveFileOver does and renames it over `target`. `source` stays; false when
// any step fails, and nothing is left behind.
bool CopyFileOver(const String& source, const String& target, mode_t newMode = kNewFileMode);

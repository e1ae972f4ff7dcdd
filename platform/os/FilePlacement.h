// Putting a finished file in the place of another. Files are written under a
// temporary name beside their target and renamed over it when complete, so a
// reader sees the old file or the new one, never a part. The new file keeps
// what the old one had of its permissions, as the platform's ReplaceFile
// keeps the replaced file's attributes: an updated program stays executable.
//
// Files are placed through folders held open: the base folder (the
// application's, or the one a folder macro names) is opened once, the
// folders below it are walked to part by part without following a link, and
// the staged copy and the final rename are made relative to the folder
// reached. A folder on the way that someone swaps for a link while an update
// runs then stops the placing instead of leading it elsewhere.
#pragma once
#include <sys/types.h>

#include <string>

#include "platform/rtl/RtlString.h"

// Writes all of `size` bytes (again after a short write or a signal); false
// when a write fails, errno telling why.
bool WriteAll(int fd, const char* data, std::size_t size);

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

// Opens `path` for reading only when it is a regular file: a FIFO, device or
// folder there is refused without waiting for a writer or reading from it,
// and so, unless `followLinks`, is a symbolic link. The descriptor blocks as
// usual once open. -1 with errno set (EINVAL for a file that is not regular).
int OpenRegularFile(const char* path, bool followLinks = true);

// Opens the folder `folder`, which lies below `base` by its parts (after
// "." and empty parts are dropped; no ".." below the base). `base` is opened
// as its path names it (an empty base is the current folder); the parts below
// it are walked one by one without following links, made where missing when
// `create` (mode 0777 less the umask). Answers the folder's descriptor, or -1
// with errno: ELOOP or ENOTDIR for a link or a file on the way, EXDEV when
// `folder` does not lie below `base`.
int OpenFolderBelow(const std::string& base, const std::string& folder, bool create);
// The same from a folder already open: `parts` is a relative path ("a/b").
int OpenFolderBelowAt(int baseFd, const std::string& parts, bool create);

// Opens the folder `path` names (the current folder when empty) as a folder
// of this user to place files in: a link in its last part is not followed,
// and the folder must belong to this user (a folder in a shared place whose
// name another user may rename or replace). -1 with errno: ELOOP for a
// link, ENOTDIR for no folder, EPERM for another user's folder.
int OpenOwnFolder(const std::string& path);

// Puts the file `source` (a path) as `name` into the open folder `folderFd`,
// by a rename over what is there, with the permissions MoveFileOver gives.
// Moved by a rename when it is on the same file system and `keepSource` is
// false; else copied into a new file of an unforeseeable name in the folder
// (a hidden ".nupdate-part-" name, made without following links), which is
// then renamed over `name`. Staged copies and cabinet staging folders that
// killed runs left in the folder are removed first (RemoveLeftoversAt).
// 0, or the errno of the step that failed (ENOSPC,
// EROFS, EISDIR for a folder in the place, ...); nothing is left behind,
// `source` stays unless it was moved.
int PlaceFileAt(const std::string& source, int folderFd, const std::string& name, bool keepSource,
                mode_t newMode = kNewFileMode);

// Whether `name` is the name of a staged copy PlaceFileAt makes.
bool IsStagedCopyName(const std::string& name);

// Removes `name` in the open folder `folderFd` and, for a folder, all it
// holds, never following a link. False when something stayed.
bool RemoveTreeAt(int folderFd, const std::string& name);

// Empties the folder held open as `folderFd` through it and removes its name
// from the folder that holds it now, reached through it ("..") and only while
// that name still holds this folder: a name swapped for a link or another
// folder is left alone. False when something stayed.
bool RemoveHeldFolder(int folderFd);

// The reason an errno gives for a file that could not be placed, in words
// for a message ("no space left on the device", "read-only file system",
// "a folder is in the way", ...).
String PlacementErrorText(int error);

// Whether `name` is the name of a cabinet's staging folder (".nupdate-cab-"
// and six letters or digits).
bool IsCabinetStagingName(const std::string& name);

// Takes away, in the open folder `folderFd`, the staged copies and cabinet
// staging folders that earlier runs of this user left there when they were
// killed: only names of those patterns, owned by this user, and none that a
// running update holds (it keeps a lock on each while it writes it).
void RemoveLeftoversAt(int folderFd);

// Holds a lock on the open file or folder `fd` that shows it is in use:
// shared (any number of holders) or exclusive. False when it cannot be had.
bool LockInUse(int fd, bool shared);

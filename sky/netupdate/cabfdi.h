// Services on downloaded update files: extracting a cabinet into a folder,
// expanding an SZDD-compressed file, starting a program and waiting for it,
// the check that keeps names from update files inside their folder, and the
// bound of their numbered lists.
#pragma once
#include <cstdint>
#include <functional>

#include "platform/rtl/RtlString.h"

class TCustomIniFile;

namespace orv::detail {
// The most an update reads from a server or expands, in bytes.
struct TUpdateLimits {
  std::int64_t ControlFile = std::int64_t{4} << 20;  // the control file
  // Each text page ([whatsnew], [eula]) and the server's answer to the
  // update information.
  std::int64_t TextPage = std::int64_t{4} << 20;
  // A file of the update that comes with neither a length from the server
  // nor a size (newsize) in the control file.
  std::int64_t UnsizedFile = std::int64_t{512} << 20;
  // What one compressed file of an update expands to: the files of one
  // cabinet together, or one SZDD file.
  std::int64_t CabinetContents = std::int64_t{256} << 20;
  // The most a transfer of a control file or text page may take; a file of
  // the update gets this plus the time its size takes at the lowest speed.
  std::int64_t TransferDeadlineMs = 120000;
  // Every transfer brings at least LowestSpeed bytes a second over each
  // stretch of LowestSpeedTimeMs, or it ends.
  std::int64_t LowestSpeed = 1024;
  std::int64_t LowestSpeedTimeMs = 30000;
  // The update log (and, beside it, its older part "<log>.1") is moved
  // aside before it passes this size.
  std::int64_t LogFile = std::int64_t{1} << 20;
};
const TUpdateLimits& UpdateLimits();
// Replaces the limits of the process (tests and fuzzing make them small)
// and returns the ones it replaces.
TUpdateLimits SetUpdateLimits(const TUpdateLimits& Limits);
}  // namespace orv::detail

// Appends a line (CR LF added) to the log file `Path`. The log is bounded:
// a line that would take it past UpdateLimits().LogFile bytes first moves
// it to `Path` + ".1" (replacing the older part there), so the log and its
// older part together hold at most about twice that bound. Throws
// EInOutError when the line cannot be written.
void AppendLogLineTo(const String& Path, const String& Line);

// Extracts every file of CabFile into TargetFolder (the current folder when
// empty), creating the folders the entries name. The files come out into a
// private folder beside the targets first and replace them only when every
// one did, so a failure changes nothing. With a Base, TargetFolder lies below
// it and is reached from it through folders held open, without following a
// link below the base (see OpenFolderBelow); the staging folder and every
// rename go through those folders. 0 on success, -1 when the file is no
// cabinet, an entry could not be written or placed, an entry's name is
// absolute, climbs out of the target folder or holds a control character, or
// the files together expand beyond UpdateLimits().CabinetContents; then
// *Error (when given) holds the errno of a step that failed on the disk
// (ENOSPC, EROFS, EISDIR, ELOOP, ...), EIO for a cabinet that could not be
// expanded, EINVAL for one refused.
int ExtractCabinet(const String& CabFile, const String& TargetFolder, const String& Base = String(),
                   int* Error = nullptr);

// True when the cabinet can be read and its files together expand to no
// more than UpdateLimits().CabinetContents.
bool CabinetWithinLimit(const String& CabFile);

// Expands an SZDD file beside itself under its expanded name ("x.ex_" gives
// "x.exe"), deletes the compressed file and answers the new name. A file that
// is not SZDD or does not expand to the length its header states (which may
// be no more than UpdateLimits().CabinetContents) stays as it is, and the
// answer is FileName.
String LzExpandFile(const String& FileName);

// Runs a command line (program and arguments by the platform's quoting rules)
// and waits for its end without a time limit. True for exit code 0; other
// codes set the thread's last error to the code plus 8,192. A program that
// does not start: false.
bool RunAndWaitProgram(const String& CommandLine, bool ShowWindow);

// Puts Source in the place of Target by a rename over it, so Target is
// replaced in one step or stays as it was: moved on one file system, else (and
// with KeepSource, which copies) written beside Target first. The result keeps
// Target's permissions; a new file gets the usual ones. With a Base, Target's
// folder lies below it and is reached from it without following links (made
// where missing); without one, Target's folder is opened as its path names
// it. *Error (when given) holds the errno of the failed step, 0 on success.
bool PutInPlace(const String& Source, const String& Target, bool KeepSource, const String& Base = String(),
                int* Error = nullptr);

// How many entries a numbered list of an update file really holds: Count as
// the file states it, but no more than the names Prefix + n (n from 1 to
// Count) the file has: its sections when Section is empty, else the keys of
// Section. A stated count far beyond what the file holds thus costs nothing.
int NumberedCount(const TCustomIniFile& Ini, const String& Section, const String& Prefix, int Count);

// True for a relative name that stays inside the folder it is joined to: not
// empty, no drive or root, no "." or ".." part, no control character (below
// 0x20). "\" and "/" both separate.
bool IsContainedName(const String& Name);
// Expands the folder macros of a target folder value from an update file
// with Expand and checks the folder that results: what follows a leading
// macro ("{APP}\sub") must stay inside the folder the macro names, and a
// value without one inside the current folder; no ".." may lead out. True
// with the expanded folder in Folder ("/" separated); false, with Folder
// empty, for a value that leads anywhere else.
// Base (when given) receives the folder the value's leading macro names, or
// an empty text for a value without one (then the current folder is the base).
bool ExpandTargetFolder(const String& RawValue, const std::function<String(const String& Text)>& Expand,
                        String& Folder, String* Base = nullptr);
// True when Path, with its symbolic links followed (as far as it exists),
// is Folder or lies below it, Folder's own links followed too. An empty
// Folder is the current folder; a relative Path is taken from the current
// folder.
bool LeadsInside(const String& Path, const String& Folder);
// The parts of the folder Folder below Base, as written ("a/b"; "." and
// empty parts dropped): ExpandTargetFolder's Folder below its Base. An empty
// Base: all of Folder's parts.
String PartsBelow(const String& Folder, const String& Base);
// When Path, with its links followed as LeadsInside follows them, is Folder
// or lies below it: true, with the parts of the resolved Path below the
// resolved Folder in Relative ("a/b", empty for Folder itself).
bool ResolvedBelow(const String& Path, const String& Folder, String& Relative);
// LeadsInside Folder or OtherFolder, Path resolved once; an empty OtherFolder
// is no folder (not the current one).
bool LeadsInsideEither(const String& Path, const String& Folder, const String& OtherFolder);
// True for a file that holds a program: a name of a program or library
// (".exe", ".sh", ".so"), contents that begin
// as a program does (ELF, "#!", "MZ"), or a Target that already exists as a
// file anybody may execute. Path is the file as it is on disk now.
bool IsProgramFile(const String& Path, const String& Target);
// True when a file of the cabinet, extracted into TargetFolder, would be a
// program file (IsProgramFile), or when the cabinet cannot be read or expands
// beyond UpdateLimits().CabinetContents. Each file is looked at in a private
// folder made in ScratchFolder: the run's own folder, which a later run
// removes should this one be killed meanwhile.
bool CabinetHoldsProgram(const String& CabFile, const String& TargetFolder, const String& ScratchFolder);
// "\" to "/": control files and cabinets write Windows folder separators.
String ToLocalPath(const String& Path);
// Replaces each "{NAME}" by Folder(NAME) (the name upper-cased); an empty
// answer leaves the macro as it is. Inserted text is scanned again.
String ExpandFolderMacros(const String& Text, const std::function<String(const String& Name)>& Folder);

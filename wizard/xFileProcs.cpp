// The wizard's folder and file routines.
#include "wizard/xFileProcs.h"

#include <vector>

#include "platform/os/FileVersion.h"
#include "platform/os/SysInfo.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtilsFiles.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win/WinUser.h"
#include "wizard/xFileProcsShell.h"
#include "wizard/xMessages.h"

namespace {

constexpr int kFirstNtClass = 3;
constexpr DWORD kLastNtMajorForClass3 = 3;
constexpr DWORD kFirstClass7Major = 7;
constexpr DWORD kLastKnownMajor = 1000;
constexpr int kClassOfNewerVersions = 7;
// From this class on the program folder is called "Program Files".
constexpr int kEnglishProgramFolderClass = 5;

// Both names start at the colon, so the drive letter in front is kept.
const String kOldProgramFolder = u":\\Programme";
const String kNewProgramFolder = u":\\Program Files";

// ":\Programme" as a whole folder name (followed by a delimiter or the end)
// becomes ":\Program Files"; ":\ProgrammeX" stays as it is.
String RewriteProgramFolder(const String& Path) {
  std::size_t at = Path.find(kOldProgramFolder);
  while (at != String::npos) {
    // In "C:\Programme\X" the match starts at 1 and ends at 12, where the delimiter stands, giving
    // "C:\Program Files\X". Only the first whole match is replaced.
    const std::size_t end = at + kOldProgramFolder.size();
    if (end == Path.size() || Path[end] == u'\\' || Path[end] == u'/') {
      String result = Path;
      result.replace(at, kOldProgramFolder.size(), kNewProgramFolder);
      return result;
    }
    at = Path.find(kOldProgramFolder, at + 1);
  }
  return Path;
}

const String kRootFolder = u"/";

bool IsDriveLetter(Char c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// Stands in for the root of Orvane's drive.
String MachineFolder() {
  // An empty result makes LocalFolder answer empty too, rather than a path from the real root.
  const String documents = GetSpecialFolder(kCommonDocumentsFolder);
  return documents.empty() ? String() : ExtractFileDir(documents);
}

}  // namespace

String LocalFolder(const String& Folder, const String& ExeDir) {
  String rest = Trim(Folder);
  // Network paths are sorted out before '\' is turned into '/'; afterwards they would look like
  // folders from the root.
  if (rest.empty() || rest.starts_with(u"\\\\")) return String();
  if (rest[0] == PathDelim) return rest == kRootFolder ? rest : ExcludeTrailingPathDelimiter(rest);
  bool fromRoot = false;
  // A drive letter alone is enough: "R:Updates" also counts as from the root.
  if (rest.size() >= 2 && IsDriveLetter(rest[0]) && rest[1] == u':') {
    rest.erase(0, 2);
    fromRoot = true;
  }
  for (Char& c : rest)
    if (c == u'\\') c = PathDelim;
  fromRoot = fromRoot || (!rest.empty() && rest[0] == PathDelim);
  const String base = fromRoot ? MachineFolder() : ExeDir;
  if (base.empty()) return String();
  const std::size_t first = rest.find_first_not_of(PathDelim);
  // Nothing but delimiters is left, as with "R:\": the answer is the base folder itself.
  if (first == String::npos) return base == kRootFolder ? base : ExcludeTrailingPathDelimiter(base);
  const std::size_t last = rest.find_last_not_of(PathDelim);
  // "R:\ORVANE\Updates" has become "/ORVANE/Updates" by now; without its outer delimiters it is
  // joined to the base as "ORVANE/Updates".
  return IncludeTrailingPathDelimiter(base) + rest.substr(first, last - first + 1);
}

// Major 3 or lower gives 3, 4 to 6 give themselves, 7 to 1000 give 7. Anything higher, a failed
// query or another platform gives 0.
int GetWinVersionClass() {
  OSVERSIONINFO info;
  if (!GetVersionEx(&info) || info.dwPlatformId != VER_PLATFORM_WIN32_NT) return 0;
  const DWORD major = info.dwMajorVersion;
  if (major <= kLastNtMajorForClass3) return kFirstNtClass;
  if (major < kFirstClass7Major) return static_cast<int>(major);
  if (major <= kLastKnownMajor) return kClassOfNewerVersions;
  return 0;
}

bool CheckOrCreateDir(String Path, bool Announce) {
  // Applies to classes 6 and 7 only. Path is a copy, so the caller's string keeps the old name
  // while the messages show the rewritten one.
  if (GetWinVersionClass() > kEnglishProgramFolderClass) Path = RewriteProgramFolder(Path);
  if (DirectoryExists(Path)) return true;
  MessageBeep(MB_ICONQUESTION);
  // Announce governs this message alone; the beep and the report of a failure come regardless.
  if (Announce)
    ShowMeldung(S("Das Verzeichnis [LF][LF]\"[S]\"[LF][LF]existiert nicht. Es wird daher jetzt neu angelegt!"),
                {Path}, mtInformation, TMsgDlgButtons{mbOK});
  bool created = false;
  try {
    created = ForceDirPath(Path);
  } catch (const Exception&) {
    // A raised error ends like a plain False, in the one message below.
    created = false;
  }
  if (!created) {
    MessageBeep(MB_ICONQUESTION);
    ShowMeldung(u"Das Verzeichnis [LF][LF]\"[S]\"[LF][LF] konnte nicht angelegt werden!", {Path}, mtWarning,
                TMsgDlgButtons{mbOK});
    return false;
  }
  return true;
}

bool ForceDirPath(const String& Path) {
  // ForceDirectories walks the path's folders itself; a path made only of
  // blanks names no folder.
  const String path = Trim(Path);
  if (path.empty()) return false;
  // The second test accepts a folder that exists in spite of a reported failure, for instance when
  // another program has just created it. Exceptions pass through to the caller.
  return ForceDirectories(path) || DirectoryExists(path);
}

bool CopyFileShell(const String& Source, const String& Target, bool NoConfirmation) {
  bool copied = false;
  try {
    copied = orv::detail::ShellCopyFile(Source, Target, NoConfirmation);
  } catch (const Exception&) {
    copied = false;
  }
  // The shell here shows no error display of its own, so a failed copy is
  // reported like one that raised.
  if (!copied)
    ShowMessage(u"Das Kopieren \n\rvon " + Source + u" \n\rnach " + Target + S(" konnte nicht durchgeführt werden!"));
  return copied;
}

String FileVersionText(const String& FileName) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSize(FileName.c_str(), &handle);
  if (size == 0) return String();
  std::vector<unsigned char> block(size);
  // Will point into block, so block has to live until the text is built.
  void* fixed = nullptr;
  UINT length = 0;
  if (!GetFileVersionInfo(FileName.c_str(), handle, size, block.data()) ||
      !VerQueryValue(block.data(), u"\\", &fixed, &length) || length < sizeof(VS_FIXEDFILEINFO))
    return String();
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
  const auto part = [](DWORD value) { return IntToStr(static_cast<int>(value & 0xFFFF)); };
  return part(info->dwFileVersionMS >> 16) + u"." + part(info->dwFileVersionMS) + u"." +
         part(info->dwFileVersionLS >> 16) + u"." + part(info->dwFileVersionLS);
}

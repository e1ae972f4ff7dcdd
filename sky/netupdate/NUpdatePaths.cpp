// Folder and name rules of update files: the normal form of folders, folder
// macros, and the checks that keep names from control files, cabinets and
// component lists inside the folders they are meant for.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/os/Shell.h"
#include "platform/os/SysInfo.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/RtlString.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsFiles.h"
#include "sky/netupdate/NUpdatePaths.h"
#include "sky/netupdate/cabfdi.h"

namespace {

constexpr Char kPathDelim = u'/';
// Bounds a macro whose value names itself again.
constexpr int kMaxMacroExpansions = 256;

String UpperAscii(String s) {
  for (auto& c : s)
    if (c >= u'a' && c <= u'z') c = static_cast<Char>(c - 32);
  return s;
}

}  // namespace

String NormalizeFolder(const String& Path) {
  if (Path.empty()) return u".";
  String s = Path;
  if (s.back() != kPathDelim && s.back() != u'\\') s.push_back(kPathDelim);
  // An absolute folder keeps its plain form (as a drive folder does); the
  // root and relative or network folders name themselves with a final ".".
  const bool driveFolder = s.size() > 3 && s[1] == u':';
  const bool absoluteFolder = s.size() > 1 && s[0] == kPathDelim && s[1] != kPathDelim;
  if (driveFolder || absoluteFolder)
    s.pop_back();
  else
    s.push_back(u'.');
  return s;
}

String ExpandFolderMacros(const String& Text, const std::function<String(const String& Name)>& Folder) {
  String s = Text;
  std::size_t start = String::npos;
  int expansions = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == u'{') {
      if (start == String::npos) start = i;
    } else if (s[i] == u'}' && start != String::npos) {
      const String value = Folder(UpperAscii(s.substr(start + 1, i - start - 1)));
      if (!value.empty() && ++expansions <= kMaxMacroExpansions) {
        s.replace(start, i - start + 1, value);
        // The scan goes on at the inserted text, so it may hold macros itself.
        i = start;
        start = String::npos;
        continue;
      }
      start = String::npos;
    }
    ++i;
  }
  return s;
}

String ToLocalPath(const String& Path) {
  String s = Path;
  for (auto& c : s)
    if (c == u'\\') c = u'/';
  return s;
}

bool IsContainedName(const String& Name) {
  const String s = ToLocalPath(Name);
  if (s.empty() || s[0] == u'/' || (s.size() >= 2 && s[1] == u':')) return false;
  // A line break or other control character makes a name that log lines,
  // lists and other programs read as something else.
  if (std::any_of(s.begin(), s.end(), [](Char c) { return c < 0x20; })) return false;
  std::size_t start = 0;
  while (start <= s.size()) {
    std::size_t end = s.find(u'/', start);
    if (end == String::npos) end = s.size();
    const String part = s.substr(start, end - start);
    if (part == u"." || part == u"..") return false;
    if (part.empty() && end != s.size()) return false;
    start = end + 1;
  }
  return true;
}

namespace {

// The parts of a path, without empty and "." parts; ".." parts stay, since
// a symbolic link before them decides where they lead.
std::vector<String> PathParts(const String& Path) {
  std::vector<String> parts;
  std::size_t start = 0;
  while (start <= Path.size()) {
    std::size_t end = Path.find(kPathDelim, start);
    if (end == String::npos) end = Path.size();
    String part = Path.substr(start, end - start);
    if (!part.empty() && part != u".") parts.push_back(std::move(part));
    start = end + 1;
  }
  return parts;
}

bool IsRooted(const String& Path) { return !Path.empty() && Path[0] == kPathDelim; }

}  // namespace

bool ExpandTargetFolder(const String& RawValue, const std::function<String(const String& Text)>& Expand,
                        String& Folder, String* Base) {
  Folder.clear();
  if (Base) Base->clear();
  if (RawValue.empty()) return true;
  // The base: the folder a leading macro names, else the current folder.
  String base;
  if (RawValue[0] == u'{') {
    const auto close = RawValue.find(u'}');
    if (close == String::npos) return false;
    // A macro's name is a plain name: a "}" that closes a later macro does
    // not make the text before it ("{x\..\..\{APP}") part of the base.
    if (RawValue.find_first_of(u"{/\\.", 1) < close) return false;
    base = ToLocalPath(Expand(RawValue.substr(0, close + 1)));
  }
  const String folder = ToLocalPath(Expand(RawValue));
  if (IsRooted(folder) != IsRooted(base) || (base.empty() && folder.size() >= 2 && folder[1] == u':')) return false;
  const std::vector<String> baseParts = PathParts(base);
  const std::vector<String> parts = PathParts(folder);
  if (parts.size() < baseParts.size() || !std::equal(baseParts.begin(), baseParts.end(), parts.begin())) return false;
  if (std::find(parts.begin() + static_cast<std::ptrdiff_t>(baseParts.size()), parts.end(), u"..") != parts.end())
    return false;
  // A folder below the base may still be a link that leads elsewhere.
  if (!LeadsInside(folder, base)) return false;
  Folder = folder;
  if (Base) *Base = base;
  return true;
}

namespace {

// An existing path with every link resolved, into `resolved`. The kernel
// walks the path once for a descriptor that only names what it reached, and
// tells that descriptor's path; realpath instead reads every part of the
// path as a link in turn, each walk from the root. realpath remains where the
// descriptor's path cannot be read (no /proc). False with errno set when the
// path cannot be reached.
bool RealPath(const char* path, char (&resolved)[PATH_MAX]) {
  const int fd = ::open(path, O_PATH | O_CLOEXEC);
  if (fd < 0) return false;
  char link[32];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, resolved, sizeof resolved);
  ::close(fd);
  if (n > 0 && n < static_cast<ssize_t>(sizeof resolved) && resolved[0] == '/') {
    resolved[n] = '\0';
    return true;
  }
  return ::realpath(path, resolved) != nullptr;
}

// The path with every link resolved as far as it exists; what follows the
// longest existing part is appended as written and normalised. The parts that
// may be that longest one are cut from the end of the one path in place; when
// a path exists every shorter one does, so the longest that exists is found
// by halving (a path of many missing folders costs a few look-ups, not one
// per part, nor a copy of the path). Resolved into buffers on the stack: this
// runs for every file an update places.
std::filesystem::path ResolvedPath(const String& Path) {
  namespace fs = std::filesystem;
  std::string p = Path.empty() ? std::string(".") : StringToUtf8(Path);
  if (p[0] != '/') {
    std::error_code ec;
    const fs::path current = fs::current_path(ec);
    if (!ec) p = (current / p).native();
  }
  // Where each shorter path ends: without the last part (none after a final
  // delimiter) and the delimiters before it; the root and the empty path end
  // the list.
  std::vector<std::size_t> ends = {p.size()};
  for (std::size_t end = p.size();;) {
    std::size_t parent = end;
    while (parent > 0 && p[parent - 1] != '/') --parent;
    const bool named = parent < end;
    while (parent > 0 && p[parent - 1] == '/') --parent;
    if (parent == 0) {
      if (!named) break;
      if (p[0] == '/') parent = 1;
    }
    ends.push_back(end = parent);
  }
  std::string head = p;
  char tried[PATH_MAX];
  char resolved[PATH_MAX];
  // Whether the path up to ends[i] exists, resolved into `resolved`; a path
  // that cannot be reached for another reason than a missing part (a loop of
  // links, no permission) ends the search.
  bool unreachable = false;
  auto exists = [&](std::size_t i) {
    const char kept = head[ends[i]];
    head[ends[i]] = '\0';
    const bool found = RealPath(head.c_str(), tried);
    head[ends[i]] = kept;
    if (found) std::memcpy(resolved, tried, std::strlen(tried) + 1);
    else if (errno != ENOENT && errno != ENOTDIR) unreachable = true;
    return found;
  };
  std::size_t first = ends.size();  // the longest that exists
  if (exists(0)) {
    first = 0;
  } else {
    std::size_t low = 1;
    std::size_t high = ends.size();
    while (low < high && !unreachable) {
      const std::size_t middle = low + (high - low) / 2;
      if (exists(middle))
        high = middle;
      else
        low = middle + 1;
    }
    if (!unreachable) first = high;
  }
  if (first == ends.size()) return fs::path(p).lexically_normal();
  // The rest without the delimiters around it.
  std::size_t from = ends[first];
  std::size_t to = p.size();
  while (from < to && p[from] == '/') ++from;
  while (to > from && p[to - 1] == '/') --to;
  if (from == to) return fs::path(resolved);
  return (fs::path(resolved) / p.substr(from, to - from)).lexically_normal();
}

bool HasPrefix(const String& Text, const char* Prefix, std::size_t Size) {
  if (Text.size() < Size) return false;
  for (std::size_t i = 0; i < Size; ++i)
    if (Text[i] != static_cast<unsigned char>(Prefix[i])) return false;
  return true;
}

// Whether the resolved `path` is `folder` or lies below it, by their parts.
bool IsBelow(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // the empty part after a final "/"
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

}  // namespace

bool LeadsInside(const String& Path, const String& Folder) {
  return IsBelow(ResolvedPath(Path), ResolvedPath(Folder));
}

String PartsBelow(const String& Folder, const String& Base) {
  const std::vector<String> parts = PathParts(Folder);
  String below;
  for (std::size_t p = Base.empty() ? 0 : PathParts(Base).size(); p < parts.size(); ++p)
    below += (below.empty() ? u"" : u"/") + parts[p];
  return below;
}

bool ResolvedBelow(const String& Path, const String& Folder, String& Relative) {
  Relative.clear();
  const std::filesystem::path path = ResolvedPath(Path);
  const std::filesystem::path folder = ResolvedPath(Folder);
  if (!IsBelow(path, folder)) return false;
  std::string rest;
  for (const auto& part : path.lexically_relative(folder))
    if (!part.empty() && part != ".") rest += (rest.empty() ? "" : "/") + part.string();
  Relative = Utf8ToString(rest);
  return true;
}

bool LeadsInsideEither(const String& Path, const String& Folder, const String& OtherFolder) {
  const std::filesystem::path path = ResolvedPath(Path);
  return IsBelow(path, ResolvedPath(Folder)) || (!OtherFolder.empty() && IsBelow(path, ResolvedPath(OtherFolder)));
}

bool IsProgramFile(const String& Path, const String& Target) {
  static const char16_t* const kProgramExtensions[] = {u".EXE", u".SH", u".SO"};
  const String ext = UpperAscii(ExtractFileExt(Target.empty() ? Path : Target));
  for (const char16_t* e : kProgramExtensions)
    if (ext == e) return true;
  if (UpperAscii(ExtractFileName(Target)).find(u".SO.") != String::npos) return true;
  char head[4] = {};
  if (std::FILE* f = std::fopen(StringToUtf8(Path).c_str(), "rb")) {
    const std::size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    const String bytes(head, head + n);
    if (HasPrefix(bytes, "\x7f" "ELF", 4) || HasPrefix(bytes, "#!", 2) || HasPrefix(bytes, "MZ", 2)) return true;
  }
  struct stat st {};
  return !Target.empty() && ::stat(StringToUtf8(Target).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

int NumberedCount(const TCustomIniFile& Ini, const String& Section, const String& Prefix, int Count) {
  if (Count <= 0) return Count;
  TStringList names;
  if (Section.empty())
    Ini.ReadSections(&names);
  else
    Ini.ReadSection(Section, &names);
  const String prefix = UpperAscii(Prefix);
  int present = 0;
  for (Integer i = 0; i < names.GetCount(); ++i) {
    const String name = UpperAscii(names.Get(i));
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    Integer n = 0;
    if (TryStrToInt(name.substr(prefix.size()), n) && n >= 1 && n <= Count) ++present;
  }
  return present < Count ? present : Count;
}

namespace orv::detail {

namespace {
// Folder calls of the platform fill a buffer of MAX_PATH characters; it lives
// on the stack (a temp file is named for every download).
template <std::size_t N>
String FromBuffer(const Char (&buffer)[N]) {
  return String(buffer, std::find(buffer, buffer + N, u'\0'));
}
}  // namespace

namespace {
String ShellFolder(int Csidl) {
  Char buffer[MAX_PATH + 1] = {};
  if (FAILED(SHGetFolderPath(nullptr, Csidl, nullptr, SHGFP_TYPE_CURRENT, buffer))) return String();
  return FromBuffer(buffer);
}
}  // namespace

String DocumentsFolder() { return ShellFolder(CSIDL_PERSONAL); }
String LocalAppDataFolder() { return ShellFolder(CSIDL_LOCAL_APPDATA); }

namespace {
std::vector<String> gSystemTempFolders = {u"/tmp", u"/var/tmp", u"/dev/shm"};
}  // namespace

const std::vector<String>& SystemTempFolders() { return gSystemTempFolders; }

std::vector<String> SetSystemTempFolders(std::vector<String> Folders) {
  std::swap(gSystemTempFolders, Folders);
  return Folders;
}

namespace {
TProgramStarter gStarter;
}  // namespace

TProgramStarter SetProgramStarter(TProgramStarter Starter) {
  std::swap(gStarter, Starter);
  return Starter;
}

const TProgramStarter* ProgramStarter() { return gStarter ? &gStarter : nullptr; }

bool ShellOpen(const String& File, const String& Parameters) {
  if (gStarter) return gStarter(File, Parameters, false);
  const HINSTANCE result =
      ShellExecute(nullptr, u"open", File.c_str(), Parameters.empty() ? nullptr : Parameters.c_str(), nullptr,
                   SW_SHOWNORMAL);
  return reinterpret_cast<std::intptr_t>(result) > SE_ERR_DLLNOTFOUND;
}

String TempPath() {
  Char buffer[MAX_PATH + 1] = {};
  return GetTempPath(MAX_PATH, buffer) ? FromBuffer(buffer) : String();
}

String NewTempFileName(const String& Folder, const String& Prefix) {
  Char buffer[4 * MAX_PATH] = {};
  return GetTempFileName(Folder.c_str(), Prefix.c_str(), 0, buffer) ? FromBuffer(buffer) : String();
}

String ModuleFileName() {
  Char buffer[4 * MAX_PATH] = {};
  return GetModuleFileName(nullptr, buffer, static_cast<DWORD>(std::size(buffer) - 1)) ? FromBuffer(buffer)
                                                                                         : String();
}

String WindowsDirectory() {
  Char buffer[MAX_PATH + 1] = {};
  return GetWindowsDirectory(buffer, MAX_PATH) ? FromBuffer(buffer) : String();
}

String SystemDirectory() {
  Char buffer[MAX_PATH + 1] = {};
  return GetSystemDirectory(buffer, MAX_PATH) ? FromBuffer(buffer) : String();
}

}  // namespace orv::detail

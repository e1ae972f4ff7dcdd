// ShellExecute, SHFileOperation and the special folders on Linux.
#include "platform/os/Shell.h"

#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

#include "platform/os/SysInfo.h"
#include "platform/rtl/Clock.h"

namespace fs = std::filesystem;

namespace {

// Read again at each opening, so a changed value counts from the next call. Unset or empty means
// the default opener.
constexpr char kOpenerVariable[] = "ORV_OPENER";
constexpr char kDefaultOpener[] = "xdg-open";
constexpr char kMachineDirVariable[] = "ORV_MACHINE_DIR";
constexpr char kMachineDir[] = "/var/lib/orvane";
constexpr LONG kErrorDiskFull = 112;

// The result travels as a number inside a handle type, not as a real pointer; ShellExecuteEx takes
// values above 32 as success.
HINSTANCE ResultHandle(int code) { return reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(code)); }

fs::path ToPath(const String& s) { return fs::path(StringToUtf8(s)); }
String FromPath(const fs::path& p) { return Utf8ToString(p.string()); }

// An unset variable and an empty one look the same to callers, which use their defaults for both.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// ---- ShellExecute -----------------------------------------------------------

String LowerAscii(String s) {
  for (Char& c : s) {
    // Adding 32 turns u'A' (65) into u'a' (97). Letters outside ASCII stay as they are, so the
    // result does not depend on the locale.
    if (c >= u'A' && c <= u'Z') c = static_cast<Char>(c + 32);
  }
  return s;
}

// "https://…", "mailto:…": a scheme of two or more characters (one is a drive letter).
bool IsAddress(const String& file) {
  const std::size_t colon = file.find(u':');
  // "C:\x" has its colon at index 1 and is a path; "mailto:x" has it at 6 and goes on to the
  // character test.
  if (colon == String::npos || colon < 2) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const Char c = file[i];
    const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    const bool other = (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
    // A digit or sign may follow the first letter but not stand in its place: "a+b:" passes,
    // "1ab:" does not. Only the text counts; the disk is not consulted.
    if (!(letter || (i > 0 && other))) return false;
  }
  return true;
}

// Turns the last error left by a failed StartProcess into a shell result. Codes without a case of
// their own come out as access denied.
int StartErrorToShellError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return SE_ERR_FNF;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY: return SE_ERR_PNF;
    case ERROR_NOT_ENOUGH_MEMORY: return SE_ERR_OOM;
    case ERROR_BAD_EXE_FORMAT: return SE_ERR_BAD_FORMAT;
    default: return SE_ERR_ACCESSDENIED;
  }
}

bool FindOnPath(const std::string& name, fs::path& found) {
  // An unset or empty PATH still gets a search, through the usual system folders.
  const std::string path = Env("PATH").empty() ? "/usr/local/bin:/usr/bin:/bin" : Env("PATH");
  std::size_t start = 0;
  // The <= lets a trailing colon count as one more, empty part. An empty part stands for the
  // current directory: "/a::/b" tries "/a", "." and "/b".
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const fs::path candidate = fs::path(end > start ? path.substr(start, end - start) : ".") / name;
    struct stat st {};
    // Folders can carry the execute bit too, so the regular-file test is needed beside access.
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
      found = candidate;
      return true;
    }
    start = end + 1;
  }
  return false;
}

// Gives back the folder only if it exists, else an empty string, so that a bad folder is not
// handed to the opener. Execute passes the caller's folder to a program unfiltered.
String ValidDirectory(const String& directory) {
  struct stat st {};
  return !directory.empty() && ::stat(StringToUtf8(directory).c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? directory
                                                                                                      : String();
}

// Hands `target` to the desktop's opener as a single argument.
int OpenWithOpener(const String& target, const String& directory, int showCommand, HANDLE* process) {
  const std::string configured = Env(kOpenerVariable);
  const std::string opener = configured.empty() ? kDefaultOpener : configured;
  fs::path program;
  // An opener with a slash is taken as a path and skips the PATH search; if it cannot be started,
  // the StartProcess call below reports that.
  if (opener.find('/') != std::string::npos) {
    program = opener;
  } else if (!FindOnPath(opener, program)) {
    SetLastError(static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    return SE_ERR_NOASSOC;
  }
  const HANDLE started = StartProcess({FromPath(program), target}, ValidDirectory(directory), nullptr, showCommand);
  if (!started) return SE_ERR_NOASSOC;
  // With `process` set the caller receives the handle and has to close it; otherwise it is closed
  // here, or it would leak.
  if (process) *process = started;
  else CloseHandle(started);
  return SE_SUCCESS;
}

// Decides in a fixed order: verb, address, then what the disk holds. Folders, addresses and
// documents go to the opener, programs to StartProcess. `process` is written only on success.
int Execute(const String& verbText, const String& file, const String& parameters, const String& directory,
            int showCommand, HANDLE* process) {
  const String verb = verbText.empty() ? String(u"open") : LowerAscii(verbText);
  if (file.empty()) {
    SetLastError(static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    return SE_ERR_FNF;
  }
  const bool opens = verb == u"open" || verb == u"edit" || verb == u"explore" || verb == u"runas";
  if (!opens) {
    SetLastError(static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    return SE_ERR_NOASSOC;
  }
  // Must come before the stat below: an address is no file name and would be reported as not
  // found.
  if (IsAddress(file)) {
    if (verb == u"explore") return SE_ERR_NOASSOC;
    return OpenWithOpener(file, directory, showCommand, process);
  }

  fs::path path = ToPath(file);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    fs::path onPath;
    const std::string name = path.string();
    // Only a bare name is looked up on PATH, and only when no such entry exists in the current
    // directory. "bin/tool" contains a slash and is not searched for.
    if (name.find('/') == std::string::npos && FindOnPath(name, onPath)) {
      // The stat is repeated for the program found, because the folder and program tests further
      // down read `st`.
      path = onPath;
      ::stat(path.c_str(), &st);
    } else {
      std::error_code ec;
      // Tells a missing file from a missing folder: "/a/b/x" without "/a/b" is a path error, a
      // bare "x" is a file error.
      const bool parentExists = !path.has_parent_path() || fs::is_directory(path.parent_path(), ec);
      SetLastError(static_cast<DWORD>(parentExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND));
      return parentExists ? SE_ERR_FNF : SE_ERR_PNF;
    }
  }

  // stat follows links, so a link to a folder is opened as a folder.
  if (S_ISDIR(st.st_mode)) {
    if (verb != u"open" && verb != u"explore") return SE_ERR_NOASSOC;
    return OpenWithOpener(FromPath(path), directory, showCommand, process);
  }
  if (verb == u"explore") return SE_ERR_NOASSOC;
  const bool program = S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
  // "runas" starts the program just as "open" does; nothing here asks for other rights.
  if (program && (verb == u"open" || verb == u"runas")) {
    // The first element is the program's own path; the split parameters follow as separate
    // arguments, with no command shell in between.
    std::vector<String> argv{FromPath(path)};
    for (String& arg : SplitParameters(parameters)) argv.push_back(std::move(arg));
    const HANDLE started = StartProcess(argv, directory, nullptr, showCommand);
    // The last error has to be read before another call can replace it.
    if (!started) return StartErrorToShellError(GetLastError());
    if (process) *process = started;
    else CloseHandle(started);
    return SE_SUCCESS;
  }
  // Of the accepted verbs only "edit" can still arrive here with a program, and a program has no
  // editor to go to.
  if (program) return SE_ERR_NOASSOC;
  // A document goes to the opener alone; the caller's parameters are not passed on.
  return OpenWithOpener(FromPath(path), directory, showCommand, process);
}

String Text(const Char* p) { return p ? String(p) : String(); }

// ---- SHFileOperation ----------------------------------------------------------

std::vector<String> NameList(const Char* p) {
  std::vector<String> names;
  if (!p) return names;
  // The names lie one after another, each ended by a zero, and an empty name ends the list:
  // "a\0b\0\0" gives a and b. The caller must supply that second zero, as nothing else stops the
  // loop.
  while (*p) {
    String name(p);
    p += name.size() + 1;
    names.push_back(std::move(name));
  }
  return names;
}

// Brackets alone do not make a pattern: "a[1].txt" is looked up as a plain name.
bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// For a set error only: a clear `ec` would come out as access denied, so callers test it first.
LONG ErrorOf(const std::error_code& ec) {
  if (ec == std::errc::no_such_file_or_directory) return ERROR_FILE_NOT_FOUND;
  if (ec == std::errc::not_a_directory) return ERROR_PATH_NOT_FOUND;
  if (ec == std::errc::no_space_on_device) return kErrorDiskFull;
  if (ec == std::errc::cross_device_link) return ERROR_NOT_SAME_DEVICE;
  if (ec == std::errc::file_exists) return ERROR_ALREADY_EXISTS;
  return ERROR_ACCESS_DENIED;
}

// Carries out one request. Run expands all source names before it changes anything, then sends
// each item through Delete, Trash or Transfer. Failures of single items do not stop the others;
// Note keeps the first. Items left alone because the target exists are reported in the caller's
// struct, not in the result.
class FileOperation {
 public:
  explicit FileOperation(SHFILEOPSTRUCT& op) : FOp(op) {}

  int Run() {
    FOp.fAnyOperationsAborted = 0;
    bool wildcard = false;
    std::vector<fs::path> sources;
    for (const String& name : NameList(FOp.pFrom)) {
      // A single name that cannot be found ends the whole operation while nothing has been touched
      // yet.
      if (const int rc = Expand(ToPath(name), sources, wildcard); rc != 0) return rc;
    }
    // A pattern without matches is a success with nothing to do; an empty list is an error.
    if (sources.empty()) return wildcard ? 0 : DE_INVALIDFILES;
    const std::vector<String> targets = NameList(FOp.pTo);

    switch (FOp.wFunc) {
      case FO_DELETE:
        for (const fs::path& src : sources) Note(FOp.fFlags & FOF_ALLOWUNDO ? Trash(src) : Delete(src));
        return FResult;
      case FO_RENAME: {
        // A rename takes exactly one plain name on each side; a pattern is refused even if it
        // matches a single file.
        if (sources.size() != 1 || targets.size() != 1 || wildcard) return ERROR_INVALID_PARAMETER;
        const fs::path target = ToPath(targets[0]);
        std::error_code ec;
        // On POSIX a rename silently replaces an existing file, so the target is checked first.
        // symlink_status also sees a link whose target is gone.
        if (fs::exists(fs::symlink_status(target, ec))) return ERROR_ALREADY_EXISTS;
        fs::rename(sources[0], target, ec);
        return ec ? ErrorOf(ec) : 0;
      }
      case FO_COPY:
      case FO_MOVE: {
        if (targets.empty()) return ERROR_INVALID_PARAMETER;
        const bool move = FOp.wFunc == FO_MOVE;
        if (FOp.fFlags & FOF_MULTIDESTFILES && targets.size() > 1) {
          // Sources and targets are paired by position after patterns are expanded: "*.txt"
          // matching three files needs three targets.
          if (targets.size() != sources.size()) return ERROR_INVALID_PARAMETER;
          for (std::size_t i = 0; i < sources.size(); ++i) Note(Transfer(sources[i], ToPath(targets[i]), move));
          return FResult;
        }
        const fs::path dest = ToPath(targets[0]);
        std::error_code ec;
        // Copying "a.txt" to an existing folder "/d" gives "/d/a.txt"; if "/d" does not exist, it
        // becomes the new file's name. Several sources or a pattern make the target a folder in
        // any case.
        const bool intoFolder = sources.size() > 1 || wildcard || fs::is_directory(dest, ec);
        if (intoFolder) {
          fs::create_directories(dest, ec);
          if (ec) return ErrorOf(ec);
        }
        for (const fs::path& src : sources) Note(Transfer(src, intoFolder ? dest / src.filename() : dest, move));
        return FResult;
      }
      default:
        return ERROR_INVALID_PARAMETER;
    }
  }

 private:
  // The first error is the one returned; later ones do not replace it.
  void Note(int rc) {
    if (rc != 0 && FResult == 0) FResult = rc;
  }

  int Expand(const fs::path& name, std::vector<fs::path>& out, bool& wildcard) {
    std::error_code ec;
    const std::string leaf = name.filename().string();
    // Only the last part of a name may hold a pattern; wildcards in its folders are taken
    // literally.
    if (!HasWildcard(leaf)) {
      // Looks at the link itself, so a link with a missing target is still a valid source.
      if (!fs::exists(fs::symlink_status(name, ec))) {
        return name.has_parent_path() && !fs::is_directory(name.parent_path(), ec) ? ERROR_PATH_NOT_FOUND
                                                                                 : ERROR_FILE_NOT_FOUND;
      }
      out.push_back(fs::absolute(name, ec));
      return 0;
    }
    wildcard = true;
    const fs::path dir = name.has_parent_path() ? name.parent_path() : fs::path(".");
    std::vector<fs::path> matches;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
      // The files-only flag filters pattern matches; a folder given by its full name is still
      // taken.
      if (FOp.fFlags & FOF_FILESONLY && entry.is_directory(ec)) continue;
      // FNM_PERIOD keeps hidden entries out of "*"; they match only when the pattern itself starts
      // with a dot.
      if (::fnmatch(leaf.c_str(), entry.path().filename().c_str(), FNM_PERIOD) == 0) {
        matches.push_back(fs::absolute(entry.path(), ec));
      }
    }
    if (ec) return ErrorOf(ec);
    // Directory order is unspecified; sorting makes the order of work, and so the first error
    // reported, repeatable.
    std::sort(matches.begin(), matches.end());
    out.insert(out.end(), matches.begin(), matches.end());
    return 0;
  }

  fs::path FreeName(const fs::path& target) {
    std::error_code ec;
    // Counts up from 2 until a name is free: "report.txt" becomes "report (2).txt". Only the last
    // extension is split off, so "a.tar.gz" becomes "a.tar (2).gz".
    for (int n = 2;; ++n) {
      fs::path candidate = target.parent_path() /
                           (target.stem().string() + " (" + std::to_string(n) + ")" + target.extension().string());
      if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
    }
  }

  // Compares part by part, so "/a/bc" is not inside "/a/b" as a text prefix test would say. Equal
  // paths count as inside. Links are not resolved.
  static bool Inside(const fs::path& inner, const fs::path& outer) {
    const fs::path a = inner.lexically_normal(), b = outer.lexically_normal();
    auto ai = a.begin(), bi = b.begin();
    // A trailing slash leaves an empty last part in `outer`; stopping there makes "/a/b/" behave
    // like "/a/b".
    for (; bi != b.end() && !bi->empty(); ++ai, ++bi) {
      if (ai == a.end() || *ai != *bi) return false;
    }
    return true;
  }

  int Transfer(const fs::path& src, fs::path target, bool move) {
    std::error_code ec;
    target = fs::absolute(target, ec);
    // A link to a folder is not a folder here: the link itself is copied or moved.
    const bool srcIsDir = fs::is_directory(fs::symlink_status(src, ec));
    if (fs::exists(fs::symlink_status(target, ec))) {
      // Compares the files, not the spelling, so another path to the same file is noticed. Copying
      // onto itself works only under a new name; moving onto itself is refused.
      if (fs::equivalent(src, target, ec)) {
        if (!(FOp.fFlags & FOF_RENAMEONCOLLISION) || move) return DE_SAMEFILE;
        target = FreeName(target);
      } else if (!(srcIsDir && fs::is_directory(target, ec))) {
        // A folder meeting a folder is merged and does not get here. Other collisions take a free
        // name, replace the target when no confirmation is wanted, or are skipped with result 0
        // and the aborted flag set.
        if (FOp.fFlags & FOF_RENAMEONCOLLISION) {
          target = FreeName(target);
        } else if (!(FOp.fFlags & FOF_NOCONFIRMATION)) {
          FOp.fAnyOperationsAborted = 1;  // no one to ask: the existing file stays
          return 0;
        }
      }
    }
    // Tested on the final target, after any new name was chosen. Copying "/a" into "/a/b" would
    // keep meeting its own output.
    if (srcIsDir && Inside(target, src)) return DE_DESTSUBTREE;
    if (target.has_parent_path()) {
      fs::create_directories(target.parent_path(), ec);
      if (ec) return ErrorOf(ec);
    }
    if (move) return Move(src, target);
    return Copy(src, target);
  }

  int Copy(const fs::path& src, const fs::path& target) {
    std::error_code ec;
    // Folders are copied entry by entry through recursion. One failed entry does not stop its
    // siblings, and the first error is returned.
    if (fs::is_directory(fs::symlink_status(src, ec))) {
      fs::create_directories(target, ec);
      if (ec) return ErrorOf(ec);
      int rc = 0;
      for (const auto& entry : fs::directory_iterator(src, ec)) {
        fs::path inner = target / entry.path().filename();
        std::error_code probe;
        const bool exists = fs::exists(fs::symlink_status(inner, probe));
        // Inside a merged folder, existing files are skipped and flagged unless overwriting needs
        // no confirmation. The rename-on-collision flag works only on the top item, in Transfer.
        if (exists && !entry.is_directory(probe) && !(FOp.fFlags & FOF_NOCONFIRMATION)) {
          FOp.fAnyOperationsAborted = 1;
          continue;
        }
        if (const int r = Copy(entry.path(), inner); r != 0 && rc == 0) rc = r;
      }
      return ec ? ErrorOf(ec) : rc;
    }
    fs::copy(src, target, fs::copy_options::overwrite_existing | fs::copy_options::copy_symlinks, ec);
    return ec ? ErrorOf(ec) : 0;
  }

  int Move(const fs::path& src, const fs::path& target) {
    std::error_code ec;
    const bool merge = fs::is_directory(fs::symlink_status(src, ec)) && fs::is_directory(target, ec);
    if (!merge) {
      // A rename cannot put a folder in the place of a file, so the file has to go first.
      if (fs::exists(fs::symlink_status(target, ec)) && !fs::is_directory(target, ec)) fs::remove(target, ec);
      fs::rename(src, target, ec);
      if (!ec) return 0;
      // Only a target on another file system leads on to copying; other errors end the move.
      if (ec != std::errc::cross_device_link) return ErrorOf(ec);
    }
    // Across file systems, or into an existing folder: copy, then remove what was copied.
    const bool aborted = FOp.fAnyOperationsAborted;
    // Cleared so that skips in this copy can be told from those of earlier items; the old state is
    // merged back below.
    FOp.fAnyOperationsAborted = 0;
    // A failed copy returns before the removal, which leaves the source in place.
    if (const int rc = Copy(src, target); rc != 0) return rc;
    const bool skipped = FOp.fAnyOperationsAborted;
    FOp.fAnyOperationsAborted = aborted || skipped;
    if (skipped) return 0;  // keep the source: part of it was not moved
    fs::remove_all(src, ec);
    return ec ? ErrorOf(ec) : 0;
  }

  static int Delete(const fs::path& src) {
    std::error_code ec;
    // A link is removed without touching what it points to, and an item already gone counts as
    // deleted.
    fs::remove_all(src, ec);
    return ec ? ErrorOf(ec) : 0;
  }

  // The desktop's trash: the item under Trash/files, its origin under Trash/info.
  static int Trash(const fs::path& src) {
    std::string dataHome = Env("XDG_DATA_HOME");
    if (dataHome.empty()) dataHome = Env("HOME") + "/.local/share";
    const fs::path trash = fs::path(dataHome) / "Trash";
    std::error_code ec;
    fs::create_directories(trash / "files", ec);
    fs::create_directories(trash / "info", ec);
    if (ec) return ErrorOf(ec);
    std::string name = src.filename().string();
    // The name must be free in both folders, because item and info file share it. A second "a.txt"
    // becomes "a.txt.2".
    for (int n = 2; fs::exists(trash / "info" / (name + ".trashinfo"), ec) || fs::exists(trash / "files" / name, ec);
         ++n) {
      name = src.filename().string() + "." + std::to_string(n);
    }
    {
      // The inner block closes the info file before the item itself is moved.
      std::ofstream info(trash / "info" / (name + ".trashinfo"));
      info << "[Trash Info]\nPath=" << Escape(src.string()) << "\nDeletionDate=" << DeletionDate() << "\n";
      if (!info) return ERROR_CANTWRITE;
    }
    fs::rename(src, trash / "files" / name, ec);
    // A rename cannot cross file systems; there the item is copied with its links kept as links,
    // and the source goes only after a full copy.
    if (ec == std::errc::cross_device_link) {
      fs::copy(src, trash / "files" / name, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
      if (!ec) fs::remove_all(src, ec);
    }
    if (ec) {
      // The info file was written first, so it is taken back when the move fails.
      fs::remove(trash / "info" / (name + ".trashinfo"));
      return ErrorOf(ec);
    }
    return 0;
  }

  static std::string Escape(const std::string& path) {
    std::string out;
    for (unsigned char c : path) {
      // Works on the bytes of the path: "/my file" becomes "/my%20file", with the slashes kept.
      if (std::isalnum(c) || std::strchr("/-._~", c)) {
        out += static_cast<char>(c);
      } else {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", c);
        out += hex;
      }
    }
    return out;
  }

  static std::string DeletionDate() {
    const double now = GetClock().Now();
    long days = static_cast<long>(std::floor(now));
    // Rounding can reach 86400 in the last half second of a day; the step below then moves on to
    // the next day instead of writing 24:00:00.
    long seconds = std::lround((now - static_cast<double>(days)) * 86400.0);
    if (seconds >= 86400) {
      ++days;
      seconds -= 86400;
    }
    // Days since 1899-12-30 to a civil date (days from 1970-01-01 first).
    long z = days - 25569 + 719468;
    // Calendar days repeat every 146097 days (400 years). The shift for negative values rounds
    // down, since C++ division would round towards zero.
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months are counted from March, which puts the leap day at the end of the year. Day 25569
    // gives z 719468, era 4, yoe 369, doy 306 and mp 10: month 1, day 1.
    const long mp = (5 * doy + 2) / 153;
    const long d = doy - (153 * mp + 2) / 5 + 1;
    const long m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the year that began the March before, so the comparison adds
    // one: 369 + 4 * 400 + 1 = 1970.
    const long y = yoe + era * 400 + (m <= 2);
    // Room for any long in every field: a time far off the calendar is
    // written whole, not cut.
    char text[128];
    std::snprintf(text, sizeof text, "%04ld-%02ld-%02ldT%02ld:%02ld:%02ld", y, m, d, seconds / 3600,
                  seconds / 60 % 60, seconds % 60);
    return text;
  }

  // The caller's own struct, which must outlive this object; the aborted flag is written straight
  // into it.
  SHFILEOPSTRUCT& FOp;
  int FResult = 0;
};

// ---- special folders ---------------------------------------------------------------

std::string Home() {
  const std::string home = Env("HOME");
  // Never empty, so the folders built on it stay absolute as long as HOME itself is.
  return home.empty() ? std::string("/tmp") : home;
}

std::string XdgHome(const char* variable, const char* fallback) {
  const std::string value = Env(variable);
  // A relative value is ignored like an unset one, as it would depend on the current directory.
  return value.empty() || value[0] != '/' ? Home() + "/" + fallback : value;
}

// A folder of the user's user-dirs.dirs ("XDG_DOCUMENTS_DIR" ...), else the default.
std::string UserDir(const std::string& key, const char* fallback) {
  std::ifstream in(fs::path(XdgHome("XDG_CONFIG_HOME", ".config")) / "user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    // The key must start the line and be followed directly by "="; comments and other keys are
    // passed over. If the file cannot be opened, the loop does not run and the default applies.
    if (line.rfind(key + "=", 0) != 0) continue;
    std::string value = line.substr(key.size() + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // "$HOME" is five characters long, so "$HOME/Papers" becomes the home folder plus "/Papers".
    // No other variable is expanded.
    if (value.rfind("$HOME", 0) == 0) value = Home() + value.substr(5);
    // The first absolute value wins; a relative one is passed over and the search goes on.
    if (!value.empty() && value[0] == '/') return value;
  }
  return Home() + "/" + fallback;
}

std::string MachineDir() {
  const std::string dir = Env(kMachineDirVariable);
  return dir.empty() ? std::string(kMachineDir) : dir;
}

// The Linux folder of a special folder; empty for those that have none here.
std::string FolderOf(int csidl) {
  // Expects the bare folder number: SHGetFolderPath strips the flag bits first, or no case would
  // match.
  switch (csidl) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY: return UserDir("XDG_DESKTOP_DIR", "Desktop");
    case CSIDL_PERSONAL: return UserDir("XDG_DOCUMENTS_DIR", "Documents");
    case CSIDL_MYMUSIC: return UserDir("XDG_MUSIC_DIR", "Music");
    case CSIDL_MYVIDEO: return UserDir("XDG_VIDEOS_DIR", "Videos");
    case CSIDL_MYPICTURES: return UserDir("XDG_PICTURES_DIR", "Pictures");
    case CSIDL_TEMPLATES: return UserDir("XDG_TEMPLATES_DIR", "Templates");
    case CSIDL_APPDATA: return XdgHome("XDG_CONFIG_HOME", ".config");
    case CSIDL_LOCAL_APPDATA: return XdgHome("XDG_DATA_HOME", ".local/share");
    case CSIDL_INTERNET_CACHE: return XdgHome("XDG_CACHE_HOME", ".cache");
    case CSIDL_PROGRAMS:
    case CSIDL_STARTMENU: return XdgHome("XDG_DATA_HOME", ".local/share") + "/applications";
    case CSIDL_STARTUP: return XdgHome("XDG_CONFIG_HOME", ".config") + "/autostart";
    case CSIDL_FONTS: return XdgHome("XDG_DATA_HOME", ".local/share") + "/fonts";
    case CSIDL_PROFILE: return Home();
    case CSIDL_COMMON_PROGRAMS:
    case CSIDL_COMMON_STARTMENU: return "/usr/share/applications";
    case CSIDL_COMMON_TEMPLATES: return "/usr/share/templates";
    case CSIDL_COMMON_APPDATA: return MachineDir() + "/appdata";
    case CSIDL_COMMON_DOCUMENTS: return MachineDir() + "/documents";
    case CSIDL_WINDOWS: return XdgHome("XDG_CONFIG_HOME", ".config");
    case CSIDL_SYSTEM: return "/usr/lib";
    case CSIDL_PROGRAM_FILES: return "/opt";
    default: return std::string();
  }
}

}  // namespace

HINSTANCE ShellExecute(HWND hwnd, const Char* operation, const Char* file, const Char* parameters,
                       const Char* directory, int showCommand) {
  // No process handle is asked for, so Execute closes the one it gets.
  return ResultHandle(Execute(Text(operation), Text(file), Text(parameters), Text(directory), showCommand, nullptr));
}

BOOL ShellExecuteEx(SHELLEXECUTEINFO* info) {
  if (!info) {
    SetLastError(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    return 0;
  }
  String file = Text(info->lpFile);
  String directory = Text(info->lpDirectory);
  if (info->fMask & SEE_MASK_DOENVSUBST) {
    // Only the file and the directory are expanded; the parameters go on as the caller wrote them.
    file = ExpandEnvironmentStrings(file);
    directory = ExpandEnvironmentStrings(directory);
  }
  info->hProcess = nullptr;
  HANDLE process = nullptr;
  // The handle is requested only with the no-close flag; the caller then owns it and must close
  // it.
  const int rc = Execute(Text(info->lpVerb), file, Text(info->lpParameters), directory, info->nShow,
                         info->fMask & SEE_MASK_NOCLOSEPROCESS ? &process : nullptr);
  info->hInstApp = ResultHandle(rc);
  info->hProcess = process;
  if (rc <= 32) {
    // Replaces whatever last error the failed attempt left, so that this result has one matching
    // code.
    if (rc == SE_ERR_NOASSOC) SetLastError(static_cast<DWORD>(ERROR_NO_ASSOCIATION));
    return 0;
  }
  return 1;
}

// A result of 0 does not mean that everything was done: items skipped for an existing target show
// only in fAnyOperationsAborted.
int SHFileOperation(SHFILEOPSTRUCT* operation) {
  if (!operation) return ERROR_INVALID_PARAMETER;
  return FileOperation(*operation).Run();
}

HRESULT SHGetFolderPath(HWND hwnd, int csidl, HANDLE token, DWORD flags, Char* path) {
  if (!path) return E_INVALIDARG;
  // Set first, so the caller finds an empty string on the failures below. The buffer must hold
  // MAX_PATH characters.
  path[0] = 0;
  const std::string folder = FolderOf(csidl & ~CSIDL_FLAG_MASK);
  if (folder.empty()) return E_INVALIDARG;
  std::error_code ec;
  if (csidl & CSIDL_FLAG_CREATE) fs::create_directories(folder, ec);
  if (csidl & CSIDL_FLAG_CREATE && ec) return E_FAIL;
  const String text = Utf8ToString(folder);
  // The terminating zero counts too: the longest text that fits is MAX_PATH - 1 characters.
  if (text.size() + 1 > MAX_PATH) return E_FAIL;
  std::memcpy(path, text.data(), text.size() * sizeof(Char));
  path[text.size()] = 0;
  // S_FALSE means the path was filled in but no such folder exists.
  return fs::is_directory(folder, ec) ? S_OK : S_FALSE;
}

BOOL SHGetSpecialFolderPath(HWND hwnd, Char* path, int csidl, BOOL create) {
  // S_FALSE counts as failure here: without `create`, a missing folder gives 0 although the path
  // has been written.
  return SHGetFolderPath(hwnd, csidl | (create ? CSIDL_FLAG_CREATE : 0), nullptr, SHGFP_TYPE_CURRENT, path) == S_OK;
}

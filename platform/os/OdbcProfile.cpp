// The driver manager's profile calls, always in the system-wide configuration
// mode, so that ODBCSYSINI decides which files they read and write.
#include "platform/os/OdbcProfile.h"

#include <fcntl.h>
#include <odbcinst.h>
#include <unistd.h>

#include <mutex>

#include "platform/rtl/SharedLibrary.h"

// Declared by the driver manager's extension header, which needs its build settings.
extern "C" char* odbcinst_system_file_path(char* buffer);

namespace orv::detail::odbc {
namespace {

// The driver manager's installer library, opened at the first profile call:
// a program that never reads the ODBC configuration (a download alone) does
// not map it. Where it cannot be opened, every call fails as the library's
// own calls do when they find nothing.
struct TInstaller {
  // The pointer types come from the headers' own declarations, so they follow the real signatures;
  // decltype does not evaluate its operand, so this creates no link to the library.
  decltype(&::SQLGetConfigMode) GetConfigMode = nullptr;
  decltype(&::SQLSetConfigMode) SetConfigMode = nullptr;
  decltype(&::SQLGetPrivateProfileString) GetPrivateProfileString = nullptr;
  decltype(&::SQLWritePrivateProfileString) WritePrivateProfileString = nullptr;
  decltype(&::SQLGetInstalledDrivers) GetInstalledDrivers = nullptr;
  decltype(&::odbcinst_system_file_path) SystemFilePath = nullptr;
};

const TInstaller* Installer() {
  // A function-local static is initialised once, even with several threads calling, and a failed
  // opening is kept like a successful one: later calls do not try again.
  static const TBoundLibrary<TInstaller> loaded =
      OpenBoundLibrary<TInstaller>("libodbcinst.so.2", [](TInstaller& api, auto bind) {
        bind(api.GetConfigMode, "SQLGetConfigMode");
        bind(api.SetConfigMode, "SQLSetConfigMode");
        bind(api.GetPrivateProfileString, "SQLGetPrivateProfileString");
        bind(api.WritePrivateProfileString, "SQLWritePrivateProfileString");
        bind(api.GetInstalledDrivers, "SQLGetInstalledDrivers");
        bind(api.SystemFilePath, "odbcinst_system_file_path");
      });
  return loaded.ok ? &loaded.api : nullptr;
}

BOOL OdbcGetConfigMode(UWORD* mode) { return Installer() ? Installer()->GetConfigMode(mode) : 0; }

void OdbcSetConfigMode(UWORD mode) {
  if (Installer()) Installer()->SetConfigMode(mode);
}

int OdbcGetPrivateProfileString(const char* section, const char* key, const char* fallback, char* buffer, int size,
                            const char* file) {
  if (!Installer()) {
    // Terminates the buffer so that a caller reads an empty string, unless there is no room for
    // even the zero.
    if (size > 0) buffer[0] = 0;
    return 0;
  }
  return Installer()->GetPrivateProfileString(section, key, fallback, buffer, size, file);
}

BOOL OdbcWritePrivateProfileString(const char* section, const char* key, const char* value, const char* file) {
  return Installer() ? Installer()->WritePrivateProfileString(section, key, value, file) : 0;
}

BOOL OdbcGetInstalledDrivers(char* buffer, WORD size, WORD* used) {
  return Installer() ? Installer()->GetInstalledDrivers(buffer, size, used) : 0;
}

char* OdbcSystemFilePath(char* buffer) { return Installer() ? Installer()->SystemFilePath(buffer) : nullptr; }

// The configuration mode is process-wide state of the library.
std::mutex& ProfileLock() {
  static std::mutex lock;
  return lock;
}

const char* FileName(ProfileFile file) { return file == ProfileFile::Drivers ? "odbcinst.ini" : "odbc.ini"; }

// Switches the library to the system mode for one scope. FLock is declared before FOld and so is
// taken before the mode is read; the destructor body restores the mode before the members, and
// with them the lock, go. The mutex is not recursive: code holding a SystemMode must not create
// another or call a function that takes ProfileLock.
class SystemMode {
 public:
  SystemMode() : FLock(ProfileLock()) {
    if (!OdbcGetConfigMode(&FOld)) FOld = ODBC_BOTH_DSN;
    OdbcSetConfigMode(ODBC_SYSTEM_DSN);
  }
  ~SystemMode() { OdbcSetConfigMode(FOld); }

 private:
  std::lock_guard<std::mutex> FLock;
  UWORD FOld = ODBC_BOTH_DSN;
};

// The library answers a list request with zero-separated names and gives no
// sign when the buffer was too small; a large buffer, grown while full, does.
bool ReadList(ProfileFile file, const char* section, std::vector<std::string>& names) {
  // Tries 64 KB, 256 KB, 1 MB, 4 MB and 16 MB. When even the last is full the result is false and
  // names keeps its old content.
  for (std::size_t size = 64 * 1024; size <= 16 * 1024 * 1024; size *= 4) {
    std::string buffer(size, '\0');
    const int n = OdbcGetPrivateProfileString(section, nullptr, "", buffer.data(), static_cast<int>(size),
                                             FileName(file));
    if (n < 0) return false;
    // Within two bytes of the size counts as full: 65534 of 65536 is retried, 65533 is accepted.
    if (static_cast<std::size_t>(n) + 2 >= size) continue;
    names.clear();
    std::size_t start = 0;
    while (start < static_cast<std::size_t>(n)) {
      const std::size_t end = buffer.find('\0', start);
      // An empty name ends the list. For "ab", zero, "cd", zero, start moves from 0 to 3 to 6.
      if (end == start || end == std::string::npos) break;
      names.push_back(buffer.substr(start, end - start));
      start = end + 1;
    }
    return true;
  }
  return false;
}

}  // namespace

bool Sections(ProfileFile file, std::vector<std::string>& names) {
  SystemMode mode;
  // A null section asks for the section names; ReadList passes a null key in either case, which
  // with a section asks for its keys.
  return ReadList(file, nullptr, names);
}

bool Keys(ProfileFile file, const std::string& section, std::vector<std::string>& names) {
  SystemMode mode;
  return ReadList(file, section.c_str(), names);
}

// A missing key and an empty value both give an empty string.
std::string Value(ProfileFile file, const std::string& section, const std::string& key) {
  SystemMode mode;
  std::string buffer(64 * 1024, '\0');
  const int n = OdbcGetPrivateProfileString(section.c_str(), key.c_str(), "", buffer.data(),
                                           static_cast<int>(buffer.size()), FileName(file));
  buffer.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return buffer;
}

bool InstalledDrivers(std::vector<std::string>& names) {
  SystemMode mode;
  // WORD has 16 bits, so doubling 32768 would wrap; the sizes run 4096, 8192, 16384, 32768, and 0
  // ends the loop.
  for (WORD size = 4096; size != 0; size = static_cast<WORD>(size < 32768 ? size * 2 : 0)) {
    std::string buffer(size, '\0');
    WORD used = 0;
    if (!OdbcGetInstalledDrivers(buffer.data(), size, &used)) return false;
    // At 32768 there is no larger size to try, so the answer is taken even when it looks full.
    if (static_cast<std::size_t>(used) + 2 >= size && size < 32768) continue;
    names.clear();
    for (std::size_t start = 0; start < used;) {
      const std::size_t end = buffer.find('\0', start);
      if (end == start || end == std::string::npos) break;
      names.push_back(buffer.substr(start, end - start));
      start = end + 1;
    }
    return true;
  }
  return false;
}

// Takes ProfileLock itself, so it must not be called while a SystemMode is alive. Without the
// library it answers /etc.
std::string SystemFolder() {
  std::lock_guard guard(ProfileLock());
  char buffer[8192] = {};
  const char* path = OdbcSystemFilePath(buffer);
  return path ? std::string(path) : std::string("/etc");
}

// Turns a data source's entries into a connection string that needs no DSN, keeping their order.
// It takes the lock directly rather than through SystemMode because user data sources must be
// found as well as system ones. Driver "X" and Server "db;1" give "Driver={X};Server={db;1}".
// Without a Driver entry the result is empty.
std::string DataSourceConnectionString(const std::string& name) {
  std::lock_guard guard(ProfileLock());
  UWORD old = ODBC_BOTH_DSN;
  if (!OdbcGetConfigMode(&old)) old = ODBC_BOTH_DSN;
  OdbcSetConfigMode(ODBC_BOTH_DSN);
  std::string result;
  bool hasDriver = false;
  std::string keys(64 * 1024, '\0');
  const int n = OdbcGetPrivateProfileString(name.c_str(), nullptr, "", keys.data(), static_cast<int>(keys.size()),
                                           "odbc.ini");
  for (std::size_t start = 0; n > 0 && start < static_cast<std::size_t>(n);) {
    const std::size_t end = keys.find('\0', start);
    if (end == start || end == std::string::npos) break;
    const std::string key = keys.substr(start, end - start);
    start = end + 1;
    std::string value(64 * 1024, '\0');
    const int length = OdbcGetPrivateProfileString(name.c_str(), key.c_str(), "", value.data(),
                                                  static_cast<int>(value.size()), "odbc.ini");
    value.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    std::string upper = key;
    // Only ASCII letters are raised, independent of the locale; the copy serves comparison, and
    // the output keeps the key's own spelling.
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    // A DSN keyword ahead of DRIVER would take precedence in an ODBC connection string, so it is
    // left out.
    if (upper == "DSN") continue;
    hasDriver = hasDriver || upper == "DRIVER";
    // A value in braces holds any character; a closing brace in it is doubled.
    const bool braces = upper == "DRIVER" || value.find_first_of(";{}= ") != std::string::npos;
    std::string text = value;
    if (braces) {
      text.clear();
      // The value "p}w" becomes "{p}}w}".
      for (char c : value) text += c == '}' ? std::string("}}") : std::string(1, c);
      text = "{" + text + "}";
    }
    result += (result.empty() ? "" : ";") + key + "=" + text;
  }
  OdbcSetConfigMode(old);
  return hasDriver ? result : std::string();
}

// As the library defines it, a null value removes the key and a null key removes the whole
// section.
bool Write(ProfileFile file, const std::string& section, const char* key, const char* value) {
  // The path must be fetched before SystemMode is created: SystemFolder locks the same mutex and
  // would deadlock after it.
  const std::string path = SystemFolder() + "/" + FileName(file);
  SystemMode mode;
  // The library writes only into a file that exists already.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
  return OdbcWritePrivateProfileString(section.c_str(), key, value, FileName(file)) != 0;
}

}  // namespace orv::detail::odbc

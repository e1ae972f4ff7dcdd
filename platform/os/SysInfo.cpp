// System and program information on Linux.
#include "platform/os/SysInfo.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The folder GetSystemDirectory reports; it is plain bytes here and converted on each call.
constexpr char kSystemDirectory[] = "/usr/lib";
constexpr UINT kTempNumberLimit = 0xFFFF;  // four hex digits, as on the platform

// Copies `text` with its zero when it fits. Returns the length copied, or the
// size needed with the zero when it does not fit.
DWORD CopyOut(const String& text, Char* buffer, DWORD size) {
  // The zero counts towards the room: "/tmp/" has 5 units, so a size of 6 copies it and returns 5,
  // while a size of 5 writes nothing and returns 6. A result below `size` therefore means success.
  // A null buffer asks for the size only.
  if (!buffer || text.size() + 1 > size) return static_cast<DWORD>(text.size() + 1);
  std::memcpy(buffer, text.data(), text.size() * sizeof(Char));
  buffer[text.size()] = 0;
  return static_cast<DWORD>(text.size());
}

// A variable that is unset and one that is set to nothing both come back as an empty string, so
// callers cannot tell them apart here.
String EnvValue(const char* name) {
  const char* v = std::getenv(name);
  return v ? Utf8ToString(v) : String();
}

// An empty variable counts as unset, so the search moves on from XDG_CONFIG_HOME to HOME and ends
// at /tmp when neither has a value.
String ConfigHome() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return Utf8ToString(xdg);
  if (const char* home = std::getenv("HOME"); home && *home) return Utf8ToString(std::string(home) + "/.config");
  return u"/tmp";
}

}  // namespace

DWORD GetModuleFileName(HMODULE module, Char* fileName, DWORD size) {
  if (module) {
    SetLastError(static_cast<DWORD>(ERROR_INVALID_HANDLE));  // no loaded modules of their own here
    return 0;
  }
  // With an error code passed in, a failing read_symlink gives an empty path instead of throwing;
  // `ec` must be looked at before the path is used.
  std::error_code ec;
  const String path = Utf8ToString(std::filesystem::read_symlink("/proc/self/exe", ec).string());
  // The size 0 is turned away here because the cut below computes size - 1, which would wrap
  // round.
  if (ec || !fileName || size == 0) {
    SetLastError(static_cast<DWORD>(ec ? ERROR_FILE_NOT_FOUND : ERROR_INSUFFICIENT_BUFFER));
    return 0;
  }
  if (path.size() + 1 > size) {
    // Cut to the buffer as the platform does, and say so.
    std::memcpy(fileName, path.data(), (size - 1) * sizeof(Char));
    // With a size of 10 and a path of 20 units, nine are copied and the zero goes to index 9. The
    // return value then equals `size`, which a complete copy never reaches, so the caller can tell
    // a cut path from a whole one.
    fileName[size - 1] = 0;
    SetLastError(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    return size;
  }
  return CopyOut(path, fileName, size);
}

DWORD GetTempPath(DWORD size, Char* buffer) {
  String dir = EnvValue("TMPDIR");
  // The default also keeps `dir` from being empty, which back() on the next line requires.
  if (dir.empty()) dir = u"/tmp";
  if (dir.back() != u'/') dir += u'/';
  return CopyOut(dir, buffer, size);
}

// There is no size parameter: `tempFileName` must have room for MAX_PATH units, and longer names
// are refused rather than cut.
UINT GetTempFileName(const Char* pathName, const Char* prefix, UINT unique, Char* tempFileName) {
  if (!pathName || !tempFileName) {
    SetLastError(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    return 0;
  }
  String base(pathName);
  if (!base.empty() && base.back() != u'/') base += u'/';
  if (prefix) base += String(prefix).substr(0, 3);
  auto nameFor = [&](UINT number) {
    char hex[16];
    // The number is written in upper-case hex without leading zeros, and only its low 16 bits
    // count: 0x1A gives "1A.TMP" and 0x12345 gives "2345.TMP".
    std::snprintf(hex, sizeof hex, "%X.TMP", number & kTempNumberLimit);
    return base + Utf8ToString(hex);
  };
  // A number given by the caller is only formatted; the disk is not touched, so a file of that
  // name may already exist.
  if (unique != 0) {
    const String name = nameFor(unique);
    if (name.size() + 1 > MAX_PATH) {
      SetLastError(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
      return 0;
    }
    CopyOut(name, tempFileName, MAX_PATH);
    return unique & kTempNumberLimit;
  }
  // Start from a number that differs between processes, then take the first free one.
  const UINT start = (static_cast<UINT>(::getpid()) * 7919u + static_cast<UINT>(std::rand())) % kTempNumberLimit;
  for (UINT i = 0; i < kTempNumberLimit; ++i) {
    // The remainder lies in 0 to 65534, so the number lies in 1 to 65535 and never takes the value
    // 0, which means failure. A start of 65534 tries 65535 first, then 1, 2 and so on, and the
    // loop meets each number once.
    const UINT number = (start + i) % kTempNumberLimit + 1;
    const String name = nameFor(number);
    if (name.size() + 1 > MAX_PATH) {
      SetLastError(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
      return 0;
    }
    // O_EXCL makes the test for a free name and its creation one step, so two programs picking the
    // same number cannot both get the file. Mode 0600 keeps it to its owner.
    const int fd = ::open(StringToUtf8(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      CopyOut(name, tempFileName, MAX_PATH);
      return number;
    }
    // Only a name already taken is worth another number; a missing folder or a refused write would
    // fail the same way for the others.
    if (errno != EEXIST) {
      SetLastError(static_cast<DWORD>(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                                          : ERROR_ACCESS_DENIED));
      return 0;
    }
  }
  SetLastError(static_cast<DWORD>(ERROR_FILE_EXISTS));
  return 0;
}

BOOL GetComputerName(Char* buffer, DWORD* size) {
  // The array starts zeroed and its last byte is withheld from gethostname, so the text ends in a
  // zero even if a long name was cut.
  char host[256] = {};
  if (!size || ::gethostname(host, sizeof host - 1) != 0) {
    SetLastError(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    return 0;
  }
  std::string name(host);
  // Without a dot, find gives npos and substr keeps the whole name; "build7.lan" becomes "build7".
  name = name.substr(0, name.find('.'));
  const String text = Utf8ToString(name);
  // On failure `*size` receives the room needed with the zero, on success the length without it:
  // for "build7" that is 7 and 6.
  if (!buffer || text.size() + 1 > *size) {
    *size = static_cast<DWORD>(text.size() + 1);
    SetLastError(static_cast<DWORD>(ERROR_MORE_DATA));
    return 0;
  }
  *size = CopyOut(text, buffer, *size);
  return 1;
}

BOOL GetUserName(Char* buffer, DWORD* size) {
  if (!size) {
    SetLastError(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    return 0;
  }
  String name;
  passwd entry {};
  passwd* found = nullptr;
  char work[4096];
  // getpwuid_r also returns 0 when the user has no entry and then leaves `found` null, so both are
  // tested. The entry's strings lie in `work`, which is why the name is converted here while that
  // array is alive.
  if (::getpwuid_r(::geteuid(), &entry, work, sizeof work, &found) == 0 && found) {
    name = Utf8ToString(found->pw_name);
  } else {
    name = EnvValue("USER");
  }
  if (name.empty()) {
    SetLastError(static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    return 0;
  }
  if (!buffer || name.size() + 1 > *size) {
    *size = static_cast<DWORD>(name.size() + 1);
    SetLastError(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    return 0;
  }
  // The length CopyOut returns is not used, because `*size` counts the zero in this call: "root"
  // reports 5, where GetComputerName would report 4.
  CopyOut(name, buffer, *size);
  *size = static_cast<DWORD>(name.size() + 1);
  return 1;
}

// A buffer that is too small shows only in the result, which is then the size needed; the last
// error is left alone.
UINT GetWindowsDirectory(Char* buffer, UINT size) { return CopyOut(ConfigHome(), buffer, size); }

UINT GetSystemDirectory(Char* buffer, UINT size) { return CopyOut(Utf8ToString(kSystemDirectory), buffer, size); }

DWORD GetEnvironmentVariable(const Char* name, Char* buffer, DWORD size) {
  const char* value = name ? std::getenv(StringToUtf8(name).c_str()) : nullptr;
  if (!value) {
    SetLastError(static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
    return 0;
  }
  // A variable set to nothing also gives 0 when the buffer has room, but without setting
  // ERROR_ENVVAR_NOT_FOUND.
  return CopyOut(Utf8ToString(value), buffer, size);
}

BOOL SetEnvironmentVariable(const Char* name, const Char* value) {
  // A "=" separates name from value in the environment block, so a name cannot contain one.
  if (!name || !*name || String(name).find(u'=') != String::npos) {
    SetLastError(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    return 0;
  }
  const std::string n = StringToUtf8(name);
  // The 1 lets setenv replace an existing value. Removing a variable that is not set counts as
  // success.
  const int rc = value ? ::setenv(n.c_str(), StringToUtf8(value).c_str(), 1) : ::unsetenv(n.c_str());
  if (rc != 0) {
    SetLastError(static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    return 0;
  }
  return 1;
}

// Works from left to right on pairs of percent signs, with `pos` marking the first unit not yet
// copied. With HOME set to /home/u and NO unset, "%NO%HOME%" first copies "%NO", then takes the
// second % as an opening one and ends as "%NO/home/u".
String ExpandEnvironmentStrings(const String& source) {
  String out;
  std::size_t pos = 0;
  while (pos < source.size()) {
    const std::size_t open = source.find(u'%', pos);
    if (open == String::npos) break;
    const std::size_t close = source.find(u'%', open + 1);
    if (close == String::npos) break;
    out.append(source, pos, open - pos);
    const String name = source.substr(open + 1, close - open - 1);
    // The empty name in "%%" is treated as unknown, so both signs stay in the result.
    const char* value = name.empty() ? nullptr : std::getenv(StringToUtf8(name).c_str());
    if (value) {
      // The value goes straight to the output and is not scanned again, so percent signs inside it
      // are not expanded.
      out += Utf8ToString(value);
      pos = close + 1;
    } else {
      // Unknown names stay; their closing % may open the next name.
      out.append(source, open, close - open);
      pos = close;
    }
  }
  // Copies what follows the last pair, including a single % that has no partner.
  out.append(source, pos, String::npos);
  return out;
}

DWORD ExpandEnvironmentStrings(const Char* source, Char* destination, DWORD size) {
  if (!source) {
    SetLastError(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    return 0;
  }
  const String expanded = ExpandEnvironmentStrings(String(source));
  // Text that does not fit is not written at all, not even in part. The result is the same either
  // way, so the caller compares it with `size`.
  if (destination && expanded.size() + 1 <= size) CopyOut(expanded, destination, size);
  return static_cast<DWORD>(expanded.size() + 1);
}

namespace {

// A template because the two version records share these field names but are separate types; the
// size check is made against the record actually passed.
template <typename Info>
BOOL FillVersion(Info* info) {
  if (!info || info->dwOSVersionInfoSize != sizeof(Info)) {
    SetLastError(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    return 0;
  }
  utsname u {};
  ::uname(&u);
  unsigned major = 0, minor = 0, patch = 0;
  // sscanf stops at the first part that does not match and leaves the rest at 0:
  // "6.8.0-45-generic" gives 6, 8 and 0, and "6.8-rc1" also leaves the patch at 0.
  std::sscanf(u.release, "%u.%u.%u", &major, &minor, &patch);
  info->dwMajorVersion = major;
  info->dwMinorVersion = minor;
  info->dwBuildNumber = patch;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  const String text = Utf8ToString(std::string("Linux ") + u.release);
  // At most 127 of the 128 units are used; the fill below has already put the closing zero behind
  // them.
  const std::size_t n = std::min<std::size_t>(text.size(), 127);
  std::fill(std::begin(info->szCSDVersion), std::end(info->szCSDVersion), Char(0));
  std::memcpy(info->szCSDVersion, text.data(), n * sizeof(Char));
  return 1;
}

}  // namespace

BOOL GetVersionEx(OSVERSIONINFO* info) { return FillVersion(info); }

BOOL GetVersionEx(OSVERSIONINFOEX* info) {
  // The shared part comes first and checks the size, so a record of the wrong size is left
  // unchanged.
  if (!FillVersion(info)) return 0;
  info->wServicePackMajor = 0;
  info->wServicePackMinor = 0;
  info->wSuiteMask = 0;
  info->wProductType = VER_NT_WORKSTATION;
  return 1;
}

void GlobalMemoryStatus(MEMORYSTATUS* status) {
  if (!status) return;
  struct sysinfo si {};
  ::sysinfo(&si);
  // The kernel counts memory in blocks of mem_unit bytes, so each figure from `si` has to be
  // multiplied by it.
  const std::size_t unit = si.mem_unit ? si.mem_unit : 1;
  // This figure stands when /proc/meminfo cannot be read or has no MemAvailable line.
  std::size_t available = static_cast<std::size_t>(si.freeram) * unit;
  // MemAvailable counts the reclaimable caches too, as the platform's figure does.
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  std::size_t kb = 0;
  std::string rest;
  // Each round reads a name and a number, then drops the rest of the line, such as " kB", so that
  // the next read starts on a new name.
  while (meminfo >> key >> kb) {
    std::getline(meminfo, rest);
    if (key == "MemAvailable:") {
      available = kb * 1024;
      break;
    }
  }
  status->dwLength = sizeof(MEMORYSTATUS);
  status->dwTotalPhys = static_cast<std::size_t>(si.totalram) * unit;
  // The two figures come from different sources and moments. Capping the available one at the
  // total keeps the percentage below from going under zero in unsigned arithmetic.
  status->dwAvailPhys = std::min(available, status->dwTotalPhys);
  status->dwTotalPageFile = status->dwTotalPhys + static_cast<std::size_t>(si.totalswap) * unit;
  status->dwAvailPageFile = status->dwAvailPhys + static_cast<std::size_t>(si.freeswap) * unit;
  // With 16 GiB in all and 4 GiB available this is 100 - 25 = 75. The division rounds down, so the
  // load is rounded up; a total of 0 gives 0 instead of a division by zero.
  status->dwMemoryLoad =
      status->dwTotalPhys ? static_cast<DWORD>(100 - status->dwAvailPhys * 100 / status->dwTotalPhys) : 0;
  // 2^47 bytes (128 TiB) in a 64-bit program, 2^31 (2 GiB) in a 32-bit one.
  status->dwTotalVirtual = static_cast<std::size_t>(1) << (sizeof(void*) == 8 ? 47 : 31);
  status->dwAvailVirtual = status->dwTotalVirtual;
}

void GetSystemInfo(SYSTEM_INFO* info) {
  if (!info) return;
  *info = SYSTEM_INFO{};
#if defined(__x86_64__)
  info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
  info->dwProcessorType = 8664;
#elif defined(__i386__)
  info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
  info->dwProcessorType = 586;
#elif defined(__aarch64__)
  info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM64;
#elif defined(__arm__)
  info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM;
#else
  info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_UNKNOWN;
#endif
  const long page = ::sysconf(_SC_PAGESIZE);
  // sysconf answers -1 when it has no value, hence the fallback.
  info->dwPageSize = page > 0 ? static_cast<DWORD>(page) : 4096;
  info->dwAllocationGranularity = info->dwPageSize;
  // The lowest address is one page up, which leaves the page of the null pointer out of the range.
  info->lpMinimumApplicationAddress = reinterpret_cast<void*>(static_cast<std::uintptr_t>(info->dwPageSize));
  info->lpMaximumApplicationAddress =
      reinterpret_cast<void*>((static_cast<std::uintptr_t>(1) << (sizeof(void*) == 8 ? 47 : 31)) - 1);
  const long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
  info->dwNumberOfProcessors = cpus > 0 ? static_cast<DWORD>(cpus) : 1;
  const unsigned bits = std::min<unsigned>(info->dwNumberOfProcessors, sizeof(std::uintptr_t) * 8);
  // Sets one low bit for each processor: 8 give 0xFF. A shift by the full width of the type is
  // undefined, so 64 or more (32 in a 32-bit program) take the branch with all bits set.
  info->dwActiveProcessorMask =
      bits >= sizeof(std::uintptr_t) * 8 ? ~std::uintptr_t(0) : ((std::uintptr_t(1) << bits) - 1);
}

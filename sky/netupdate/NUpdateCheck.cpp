// TNetUpdate: whether an update exists (dates, checksums, sizes, file
// versions, unconditional flag, application hook), the update's file list and
// text pages, file checksums and versions, and the last-update state in the
// registry.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <functional>
#include <optional>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/os/FilePlacement.h"
#include "platform/os/FileVersion.h"
#include "platform/os/Processes.h"
#include "platform/os/Registry.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsFiles.h"
#include "sky/netupdate/NUpdate.h"
#include "sky/netupdate/cabfdi.h"

namespace {

// Decides whether an update should be offered by reading a downloaded control file and comparing
// its values with the registry state or with a local file. NewVersionAvailable drives the whole
// check: connect, GetControlFile, DoVersionCheck, then disconnect. GetControlFile has to run
// first, since it loads the in-memory ini that the version check, the file list and the text pages
// read from. Looks at local files go through LookAside, with KeepWaiting pumping messages and
// picking up a cancel. Outcomes shared between the steps live in members such as Cancelled,
// FLookFailed, FRunFailed and FAppClose.
constexpr std::size_t kChecksumBlock = 4096;
constexpr DWORD kFixedFileInfoSignature = 0xFEEF04BD;
constexpr int kDefaultYear = 1980;
constexpr char16_t kLastURL[] = u"LastURL";
constexpr char16_t kLastDate[] = u"LastDate";
constexpr char16_t kLastTime[] = u"LastTime";
// Day, month and year have a fixed order here, and both UpdateDateGet and UpdateDatePut use this
// constant. If only one of them changed, a stored 03/04 would be read back as another day.
constexpr char16_t kRegistryDateFormat[] = u"dd/mm/yyyy";

// Starting point for dates that are absent or unreadable: old enough that a normally dated update
// counts as newer than it.
TDateTime DefaultDate() { return EncodeDate(kDefaultYear, 1, 1); }

// Built on the first call and then shared; the language guarantees that a local static is
// initialised once even with several threads calling.
const std::array<std::uint32_t, 256>& CrcTable() {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      // Eight shift steps per table index, with the constant XORed in whenever a 1 bit drops out.
      // Index 128 reaches 1 after seven shifts, so its entry is 0xEDB88320 itself.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  return table;
}

// Reads a regular file in blocks, no further than the length it had when it
// was opened; false when it cannot be opened, is no regular file (a FIFO or
// device could be read for ever) or `Cancel` is set between two blocks.
template <typename F>
bool ForEachBlock(const String& path, const std::atomic<bool>* Cancel, F f) {
  const int fd = OpenRegularFile(StringToUtf8(path).c_str());
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  // The length is taken once, so a file that grows while it is read does not prolong the loop. An
  // empty file gives no call of f and still answers true.
  off_t left = ok ? st.st_size : 0;
  unsigned char buffer[kChecksumBlock];
  while (ok && left > 0) {
    if (Cancel && *Cancel) {
      ok = false;
      break;
    }
    const ssize_t n = ::read(fd, buffer, static_cast<std::size_t>(std::min<off_t>(left, sizeof buffer)));
    // A signal interrupted the read before any byte arrived; nothing was consumed, so the same
    // block is asked for again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    // Zero means the file became shorter than its opening length. That ends the loop with ok still
    // true, so the caller works with the bytes read so far; only a negative n makes the answer
    // false.
    if (n <= 0) break;
    f(buffer, static_cast<std::size_t>(n));
    left -= n;
  }
  ::close(fd);
  return ok;
}

// Runs `Look` (a look at a local file: whether it exists, its age, size,
// checksum or version) in a process of its own (RunAside) and waits for its
// answer, asking `Waiting` (window messages, Cancel) meanwhile. A path on a
// mount that never answers keeps a look waiting for ever; waiting in a
// process of its own, it holds neither a thread nor the end of this one: a
// cancelled wait leaves it behind. No answer when cancelled.
template <typename T>
std::optional<T> LookAside(const std::function<T()>& Look, const std::function<bool()>& Waiting) {
  // The answer crosses a process boundary as raw bytes in a single message, so T must not hold
  // strings or pointers and has to fit into that message.
  static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= orv::detail::kAsideMessage);
  std::optional<T> answer;
  const bool done = orv::detail::RunAside(
      [&Look](const orv::detail::TAsideSend& send) {
        const T found = Look();
        send(&found, sizeof found);
      },
      [&answer](const char* data, std::size_t size) {
        // A message of another length is no T; it is dropped and the answer stays empty, which
        // callers see as a look without a result.
        if (size != sizeof(T)) return;
        T found;
        // Copied rather than cast, because the received bytes need not be aligned for T.
        std::memcpy(&found, data, sizeof found);
        answer = found;
      },
      Waiting);
  if (!done) return std::nullopt;
  return answer;
}

// The age of a local file when it exists, looked at as LookAside does;
// false for a missing file and when cancelled.
bool LocalFileAge(const String& Path, const std::function<bool()>& Waiting, double& Age) {
  struct TAge {
    bool Found = false;
    double Value = 0;
  };
  // Existence and age travel in one struct, so a single look answers both, and a missing file can
  // be told apart from a look that gave no answer at all.
  const std::optional<TAge> age = LookAside<TAge>(
      [&Path] {
        TAge a;
        a.Found = FileExists(Path) && FileAge(Path, a.Value);
        return a;
      },
      Waiting);
  if (!age || !age->Found) return false;
  Age = age->Value;
  return true;
}

// Any value other than lurLOCALMACHINE selects the current user's root.
HKEY RootOf(TLastURLReg root) { return root == lurLOCALMACHINE ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

// Joins Key and Section with exactly one added backslash where Key lacks it: Software\App and
// Update give Software\App\Update. An empty Key leaves Section alone.
String RegistryPath(const TLastURLEntry* e) {
  String key = e->Key;
  if (!key.empty() && key.back() != u'\\') key.push_back(u'\\');
  return key + e->Section;
}

// Parses a decimal number; false for anything else.
bool ParseDecimal(const String& s, std::int64_t& value) {
  // Ten digits at most keep the running value below 10^10, far inside 64 bits, so the loop needs
  // no overflow test. Signs and blanks are refused as well.
  if (s.empty() || s.size() > 10) return false;
  value = 0;
  for (Char c : s) {
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + (c - u'0');
  }
  return true;
}

}  // namespace

// ---- Checksums, sizes and versions ----

std::int32_t FileCrc32(const String& Path, const std::atomic<bool>* Cancel) {
  const auto& table = CrcTable();
  std::uint32_t c = 0xFFFFFFFFu;
  const bool ok = ForEachBlock(Path, Cancel, [&](const unsigned char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) c = c + (table[(c ^ p[i]) & 0xFF] ^ (c >> 8));
  });
  if (!ok) return 0;
  return static_cast<std::int32_t>(c ^ 0xFFFFFFFFu);
}

// Adds up all bytes modulo 2^32, starting from 0xFFFFFFFF. A file holding the bytes 1 and 2 wraps
// round to 2. Failure to read gives -1, whereas FileCrc32 answers 0 then.
std::int32_t FileByteSum(const String& Path, const std::atomic<bool>* Cancel) {
  std::uint32_t sum = 0xFFFFFFFFu;
  const bool ok = ForEachBlock(Path, Cancel, [&](const unsigned char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) sum += p[i];
  });
  return ok ? static_cast<std::int32_t>(sum) : -1;
}

// Uses the error_code form, so a missing or unreadable file comes back as -1 instead of an
// exception. CompareWithLocal relies on that negative value to tell it from a real size.
Int64 GetLocalFileSize(const String& Path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(std::filesystem::path(StringToUtf8(Path)), ec);
  if (ec) return -1;
  return static_cast<Int64>(size);
}

namespace {

// A number of the control file, decimal or "$" hexadecimal, with an
// optional sign; false for anything else. `Beyond` tells a number too large
// for 64 bits (false is answered for it too).
bool ParseControlNumber(const String& Text, Int64& Value, bool& Beyond) {
  Value = 0;
  Beyond = false;
  String s = Text;
  while (!s.empty() && (s.front() == u' ' || s.front() == u'\t')) s.erase(0, 1);
  while (!s.empty() && (s.back() == u' ' || s.back() == u'\t')) s.pop_back();
  // The sign comes before the base prefix, so -$10 is -16. Blanks are stripped only at the two
  // ends, hence "- 5" is refused.
  bool negative = false;
  if (!s.empty() && (s[0] == u'-' || s[0] == u'+')) {
    negative = s[0] == u'-';
    s.erase(0, 1);
  }
  unsigned base = 10;
  if (!s.empty() && s[0] == u'$') {
    base = 16;
    s.erase(0, 1);
  } else if (s.size() > 2 && s[0] == u'0' && (s[1] == u'x' || s[1] == u'X')) {
    base = 16;
    s.erase(0, 2);
  }
  if (s.empty()) return false;
  std::uint64_t magnitude = 0;
  for (Char c : s) {
    unsigned digit = 0;
    if (c >= u'0' && c <= u'9')
      digit = c - u'0';
    else if (base == 16 && c >= u'a' && c <= u'f')
      digit = c - u'a' + 10;
    else if (base == 16 && c >= u'A' && c <= u'F')
      digit = c - u'A' + 10;
    else
      return false;
    // Tests before multiplying, since the product itself could wrap. The answer is given at the
    // first digit that does not fit, so whatever follows that digit is not examined.
    if (magnitude > (UINT64_MAX - digit) / base) {
      Beyond = true;
      return false;
    }
    magnitude = magnitude * base + digit;
  }
  constexpr std::uint64_t kMost = static_cast<std::uint64_t>(INT64_MAX);
  // The negative side reaches one further: 9223372036854775808 is accepted with a minus sign and
  // reported as Beyond without one.
  if (magnitude > kMost + (negative ? 1 : 0)) {
    Beyond = true;
    return false;
  }
  // Negated while still unsigned, because the smallest 64-bit value has no positive counterpart
  // and negating it as signed would overflow.
  Value = negative ? static_cast<Int64>(0 - magnitude) : static_cast<Int64>(magnitude);
  return true;
}

}  // namespace

// Zero stands for "no size given" and also covers blank, malformed and negative text. A positive
// number beyond 64 bits becomes INT64_MAX, so it still counts as a given size and differs from
// that of a real file.
Int64 ControlFileSize(const String& Text) {
  Int64 value = 0;
  bool beyond = false;
  if (ParseControlNumber(Text, value, beyond)) return value > 0 ? value : 0;
  return beyond && Text.find(u'-') == String::npos ? INT64_MAX : 0;
}

// Returns -1 for "no checksum given", which includes blank and malformed text as well as a literal
// -1. Too large a number becomes INT64_MAX; that is not -1, so the comparison takes place and
// cannot match a 32-bit sum.
Int64 ControlFileChecksum(const String& Text) {
  Int64 value = 0;
  bool beyond = false;
  if (!ParseControlNumber(Text, value, beyond)) return beyond ? INT64_MAX : -1;
  // Written signed, as a 32-bit integer holds it: the same bits unsigned.
  if (value < -1 && value >= INT32_MIN) return value + (Int64{1} << 32);
  return value;
}

namespace {

bool BlankControlValue(const String& Text) {
  return Text.find_first_not_of(u" \t") == String::npos;
}

}  // namespace

// Tells a malformed or negative size from one merely left out, which ControlFileSize maps to the
// same 0. Callers use it to report the bad text.
bool ControlFileSizeValid(const String& Text) {
  if (BlankControlValue(Text)) return true;
  Int64 value = 0;
  bool beyond = false;
  if (ParseControlNumber(Text, value, beyond)) return value >= 0;
  return beyond && Text.find(u'-') == String::npos;
}

// Negative numbers are valid here, unlike for sizes, because a checksum may be written as a signed
// 32-bit integer. A number too large also passes: it is a number, just one that cannot match.
bool ControlFileChecksumValid(const String& Text) {
  if (BlankControlValue(Text)) return true;
  Int64 value = 0;
  bool beyond = false;
  return ParseControlNumber(Text, value, beyond) || beyond;
}

// Sum is widened through its unsigned form: a Sum of -5 is compared as 4294967291. Without that
// step, sums with the top bit set would turn negative and fail against the positive control value.
bool ChecksumMatches(std::int32_t Sum, Int64 Expected) {
  return Expected >= 0 && Expected == static_cast<Int64>(static_cast<std::uint32_t>(Sum));
}

TFileVersionValue GetFileVersion(const String& FileName, const std::atomic<bool>* Cancel) {
  // The version record our build stamps into programs (platform/os/FileVersion.h),
  // looked for in one reading of the file.
  TFileVersionValue v;
  // An empty block covers a file that could not be read or has no version record; both return the
  // default value.
  const std::vector<unsigned char> block = ReadFileVersionBlock(FileName.c_str(), Cancel);
  if (block.empty()) return v;
  void* value = nullptr;
  UINT length = 0;
  // The root query yields the fixed, language-independent part. Its length is checked before the
  // cast, so that a truncated record is not read past its end.
  if (!VerQueryValue(block.data(), u"\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO)) return v;
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(value);
  if (info->dwSignature != kFixedFileInfoSignature) return v;
  v.MS = static_cast<std::int32_t>(info->dwFileVersionMS);
  v.LS = static_cast<std::int32_t>(info->dwFileVersionLS);
  return v;
}

TFileVersionValue ParseVersionText(const String& Text) {
  TFileVersionValue v;
  Char sep = 0;
  if (Text.find(u',') != String::npos)
    sep = u',';
  else if (Text.find(u'.') != String::npos)
    sep = u'.';
  std::int64_t n = 0;
  if (!sep) {
    if (ParseDecimal(Text, n)) {
      // A lone number is the major version: 5 means 5.0.0.0.
      v.MS = static_cast<std::int32_t>(static_cast<std::uint32_t>(n) << 16);
      v.LS = 0;
    }
    return v;
  }
  std::vector<String> parts;
  std::size_t start = 0;
  // Stops after four parts, so a fifth number and anything behind it is ignored.
  while (parts.size() < 4) {
    const auto p = Text.find(sep, start);
    parts.push_back(Text.substr(start, p == String::npos ? String::npos : p - start));
    if (p == String::npos) break;
    start = p + 1;
  }
  std::int64_t num[4] = {0, 0, 0, 0};
  // Parts that are not present keep true and 0, so 1.2 reads as 1.2.0.0. A part that is present
  // but no number clears its flag.
  bool ok[4] = {true, true, true, true};
  for (std::size_t i = 0; i < parts.size(); ++i) ok[i] = ParseDecimal(parts[i], num[i]);
  if (!ok[0] || !ok[1]) return v;
  v.MS = static_cast<std::int32_t>((static_cast<std::uint32_t>(num[0]) << 16) | (num[1] & 0xFFFF));
  // With a bad third or fourth part, MS is set but LS keeps its default, which CompareWithLocal
  // checks separately.
  if (ok[2] && ok[3])
    v.LS = static_cast<std::int32_t>((static_cast<std::uint32_t>(num[2]) << 16) | (num[3] & 0xFFFF));
  return v;
}

// Goes through unsigned values so that a half above 32767 is not printed as negative. A version of
// -1 and -1 appears as 65535.65535.65535.65535 in the log.
String VersionToText(const TFileVersionValue& Version) {
  const auto ms = static_cast<std::uint32_t>(Version.MS);
  const auto ls = static_cast<std::uint32_t>(Version.LS);
  return IntToStr(ms >> 16) + u"." + IntToStr(ms & 0xFFFF) + u"." + IntToStr(ls >> 16) + u"." +
         IntToStr(ls & 0xFFFF);
}

// ---- Dates and the last-update state ----

TDateTime TNetUpdate::ParseUpdateDate(const String& date, const String& time) const {
  TDateTime result = DefaultDate();
  TFormatSettings settings = FormatSettings;
  settings.ShortDateFormat = DateFormat;
  settings.DateSeparator = DateSeparator;
  TDateTime d = 0;
  if (TryStrToDate(date, d, settings)) result = d;
  if (!time.empty()) {
    settings.ShortTimeFormat = TimeFormat;
    settings.LongTimeFormat = TimeFormat;
    settings.TimeSeparator = TimeSeparator;
    TDateTime t = 0;
    // A TDateTime counts days, with the time of day as the fraction: 18:00 adds 0.75.
    if (TryStrToTime(time, t, settings)) result += t;
  }
  return result;
}

// Finds the moment of the installed version: from the registry when an entry is configured,
// otherwise from the age of FLocalFileDateCheck, which DoVersionCheck must set beforehand. With
// neither available the answer is 1 January 1980, so a dated update looks newer.
TDateTime TNetUpdate::UpdateDateGet() {
  TDateTime result = DefaultDate();
  const TLastURLEntry* e = FLastURLEntry.get();
  if (e->Configured()) {
    TRegistry reg;
    reg.SetRootKey(RootOf(e->RegRoot));
    if (reg.OpenKey(RegistryPath(e), true)) {
      const String date = reg.ValueExists(kLastDate) ? reg.ReadString(kLastDate) : String();
      const String time = reg.ValueExists(kLastTime) ? reg.ReadString(kLastTime) : String();
      TFormatSettings settings = FormatSettings;
      settings.ShortDateFormat = kRegistryDateFormat;
      TDateTime d = 0;
      // Date and time are parsed separately, so an unreadable time still leaves the stored day
      // usable.
      if (!date.empty() && TryStrToDate(date, d, settings)) result = d;
      TDateTime t = 0;
      if (!time.empty() && TryStrToTime(time, t, FormatSettings)) result += t;
      reg.CloseKey();
    }
    FSaveUpdate = true;
  } else if (!FLocalFileDateCheck.empty()) {
    double age = 0;
    // A missing file and a cancelled look both keep the 1980 default; NewVersionAvailable checks
    // Cancelled before it reports an update.
    if (LocalFileAge(FLocalFileDateCheck, [this] { return KeepWaiting(); }, age)) result = age;
  }
  return result;
}

// Does nothing unless the entry is configured and marked for saving. The time is written with the
// global LongTimeFormat, and UpdateDateGet parses it with the global settings too.
void TNetUpdate::UpdateDatePut(TDateTime dt) {
  const TLastURLEntry* e = FLastURLEntry.get();
  if (!e->Configured() || !e->Save) return;
  TRegistry reg;
  reg.SetRootKey(RootOf(e->RegRoot));
  if (!reg.OpenKey(RegistryPath(e), true)) return;
  reg.WriteString(kLastDate, FormatDateTime(kRegistryDateFormat, dt));
  // The time is always written: a stale time from an earlier update would
  // move the stored moment and could hide an update of the same day.
  reg.WriteString(kLastTime, FormatDateTime(FormatSettings.LongTimeFormat, dt));
  reg.CloseKey();
}

String TNetUpdate::URLGet() {
  const TLastURLEntry* e = FLastURLEntry.get();
  if (!e->Configured() || !e->Save) return String();
  TRegistry reg;
  reg.SetRootKey(RootOf(e->RegRoot));
  String url;
  if (reg.OpenKey(RegistryPath(e), true)) {
    if (reg.ValueExists(kLastURL)) url = reg.ReadString(kLastURL);
    reg.CloseKey();
  }
  return url;
}

void TNetUpdate::URLPut(const String& url) {
  const TLastURLEntry* e = FLastURLEntry.get();
  if (!e->Configured() || !e->Save) return;
  TRegistry reg;
  reg.SetRootKey(RootOf(e->RegRoot));
  if (!reg.OpenKey(RegistryPath(e), true)) return;
  reg.WriteString(kLastURL, url);
  reg.CloseKey();
}

// ---- The check ----

bool TNetUpdate::NewVersionAvailable(bool InitPath) {
  if (InitPath) SetCurrentDirToExe();
  Cancelled = false;
  if (StartConnection() != 0) return false;
  if (UpdateType == ftpUpdate && FTPConnect() == -1) Error();
  bool answer = false;
  // A fileUpdate needs no connection handle. A control file with the wrong signature also stops
  // here, as only cfrRead goes on to the version check.
  if ((FHintConnect || UpdateType == fileUpdate) && GetControlFile() == cfrRead) {
    const int code = DoVersionCheck();
    // An unconditional update has compared nothing yet, so the file list is built and each file
    // checked here. The other codes leave the list to later steps.
    if (code == vcrUnconditional && GetFileDetails() > 0) ProcessFileDetails();
    // Cancelling turns a found update into "none", since the comparison behind it may be
    // incomplete.
    answer = code != vcrNoUpdate && !Cancelled;
    if (answer && OnDownloadedWhatsNew) {
      std::unique_ptr<TStringList> list(GetWhatsNew());
      if (list) {
        int res = 1;
        OnDownloadedWhatsNew(this, list.get(), res);
      }
    }
  }
  StopConnection();
  return answer;
}

// A URL stored in the registry takes precedence over the configured one. Macros are expanded after
// that choice, so they work in either.
String TNetUpdate::GetControlFileURL() {
  String url = URLGet();
  if (url.empty()) url = URL;
  return ExpandMacros(url);
}

int TNetUpdate::GetControlFile() {
  // Every run starts here, whole or step by step as the wizard goes: nothing
  // of an earlier run's outcome may decide about this one.
  Cancelled = false;
  FRunFailed = false;
  FRunDeclined = false;
  FControlFileTrusted = false;
  const String url = GetControlFileURL();
  if (url.empty() || !BoundedGetFile(url, orv::detail::UpdateLimits().ControlFile)) {
    LogStatus(925, String(), 2, 0);
    return cfrNotObtained;
  }
  LogStatus(926, String(), 3, 0);
  FControlFileTrusted = UpdateType == fileUpdate || FLastTransferVerified;
  FControlFileName = WinTempDir() + URLtoFile(url);
  // Read once, through the run's folder held open: every later step of the
  // run takes its values from memory.
  FControlFile = std::make_unique<TMemIniFile>(RunDir() + URLtoFile(url));
  // A wrong signature changes the result but does not cut the reading short; the application
  // values below are filled in either way.
  int result = cfrRead;
  auto read = [this](const char16_t* section, const char16_t* key) { return ControlString(section, key); };
  if (SignatureCheck && read(u"update", u"signature") != Signature) {
    LogStatus(927, String(), 11, 4);
    result = cfrBadSignature;
  }
  FAppClose = ControlFlag(u"application", u"appupdate");
  FAppName = ToLocalPath(ExpandMacros(read(u"application", u"appname")));
  FAppParam = read(u"application", u"appparam");
  // Without a program name there is nothing to close and restart. This comes before the folder
  // test, so an empty name is not reported as one outside the folder.
  if (FAppName.empty()) FAppClose = false;
  if (FAppClose && !AppNameInsideFolder()) {
    // The restart would start a program the application does not own.
    LogStatus(984, FAppName, 2, 14);
    if (FHost) FHost->ShowError(NetUpdateMessage(984).substr(0, NetUpdateMessage(984).find(u" : ")) + u": " + FAppName);
    FAppClose = false;
    FRunFailed = true;
  }
  if (OnSetAppParams) OnSetAppParams(this, FAppParam);
  if (FAppParam.empty()) FAppParam = u" ";
  FAppComps = ExpandMacros(read(u"application", u"appcomps"));
  FAppSilentRestart = ControlFlag(u"application", u"silentrestart");
  return result;
}

// Tries the date first, then the unconditional flag, then checksum, size or version; a later test
// runs only while the result is still vcrNoUpdate. The application hook comes last and can
// overturn the result.
int TNetUpdate::DoVersionCheck() {
  int result = vcrNoUpdate;
  auto read = [this](const char16_t* section, const char16_t* key) { return ControlString(section, key); };
  UpdateDescription = read(u"update", u"descr");
  const String date = read(u"update", u"date");
  if (!date.empty()) {
    LogStatus(928, String(), 3, 0);
    NewVersionDate = ParseUpdateDate(date, read(u"update", u"time"));
    // Must precede UpdateDateGet, which reads this member when no registry entry is configured.
    FLocalFileDateCheck = ToLocalPath(ExpandMacros(read(u"update", u"localversion")));
    CurVersionDate = UpdateDateGet();
    // Equal moments mean the update is already installed.
    if (CurVersionDate >= NewVersionDate) {
      LogStatus(930, String(), 4, 0);
    } else {
      LogStatus(929, DateToStr(NewVersionDate), 5, 0);
      result = vcrDateUpdate;
    }
  }
  // The presence of text is what counts, not its content. An update already found by date keeps
  // its vcrDateUpdate code.
  if (!read(u"update", u"unconditional").empty() && result == vcrNoUpdate) result = vcrUnconditional;
  if (result == vcrNoUpdate) {
    String v = read(u"update", u"newversion");
    const Int64 s = ControlFileSize(read(u"update", u"newsize"));
    String l = ToLocalPath(ExpandMacros(read(u"update", u"localversion")));
    const Int64 c = ControlFileChecksum(read(u"update", u"newchecksum"));
    // A value that is no number of its kind decides nothing; it is reported.
    if (!ControlFileSizeValid(read(u"update", u"newsize")))
      LogStatus(1001, u"[update] newsize=" + read(u"update", u"newsize"), 2, 13);
    if (!ControlFileChecksumValid(read(u"update", u"newchecksum")))
      LogStatus(1001, u"[update] newchecksum=" + read(u"update", u"newchecksum"), 2, 13);
    // Needs a local path as well as one value to compare. Only the strongest value given is used:
    // a checksum hides size and version, a size hides the version.
    if ((!v.empty() || s > 0 || c != -1) && !l.empty()) {
      if (c != -1) {
        result = vcrChecksumUpdate;
        LogStatus(931, String(), 3, 0);
      } else if (s > 0) {
        result = vcrSizeUpdate;
        LogStatus(932, String(), 3, 0);
      } else {
        result = vcrVersionUpdate;
        LogStatus(933, String(), 3, 0);
      }
      // CompareWithLocal only sets this flag, so it is cleared before each call.
      FLookFailed = false;
      if (CompareWithLocal(v, l, s, c)) {
        LogStatus(929, v, 5, 0);
      } else {
        // A look that failed said so already: it found nothing, new or not.
        if (!FLookFailed) LogStatus(930, String(), 4, 0);
        result = vcrNoUpdate;
      }
    }
    // After a version comparison v and l hold normalised version texts, no longer the control
    // file's text and the local path.
    NewVersionInfo = v;
    CurVersionInfo = l;
  }
  if (OnCustomValidate) {
    bool allow = result != vcrNoUpdate;
    OnCustomValidate(this, read(u"custom", u"validatemsg"), read(u"custom", u"validateparam"), allow);
    // With a handler set the result is vcrCustomUpdate or vcrNoUpdate, whichever test found the
    // update; vcrUnconditional does not survive this line.
    result = allow ? vcrCustomUpdate : vcrNoUpdate;
  }
  return result;
}

// Serves as the waiting callback of the looks at local files; false ends the wait. Pumping
// messages may itself set Cancelled, so the flag is read afterwards. A cancel from the progress
// handler is stored in it for the later steps to see.
bool TNetUpdate::KeepWaiting() {
  if (FHost) FHost->ProcessMessages();
  bool cancel = Cancelled;
  if (!cancel) DoProgressCancel(cancel);
  if (cancel) Cancelled = true;
  return !cancel;
}

// True means the local file should be replaced. After a version comparison both string arguments
// are overwritten with version texts, so a caller that still needs the path passes a copy. A false
// answer may also mean a cancel or a failed look, told by Cancelled and FLookFailed.
bool TNetUpdate::CompareWithLocal(String& NewVersion, String& LocalFile, Int64 NewSize, Int64 NewCheckSum) {
  if (NewVersion.empty() && NewSize == 0 && NewCheckSum == -1) return true;
  if (LocalFile.empty() && VersionCheck == vcUpdateOnly) return true;
  // The local file is looked at where a mount that never answers cannot
  // hold the check: a cancelled look finds no update.
  struct TLocal {
    bool Exists = true;
    std::int32_t Sum = 0;
    Int64 Size = -1;
    TFileVersionValue Version;
  };
  const bool always = VersionCheck == vcAlways;
  const bool crc = UseCRC32;
  // 0 asks for the checksum, 1 for the size, 2 for the version. The order has to agree with the
  // branches below, which read only the field that was filled.
  const int need = NewCheckSum != -1 ? 0 : NewSize > 0 ? 1 : 2;
  const String path = LocalFile;
  const std::optional<TLocal> local = LookAside<TLocal>(
      [&path, always, crc, need] {
        TLocal l;
        // Existence is only asked for under vcAlways. In the other mode Exists stays true, and a
        // missing file shows as size -1 or an absent version.
        if (always) l.Exists = FileExists(path);
        if (!l.Exists) return l;
        if (need == 0)
          l.Sum = crc ? FileCrc32(path) : FileByteSum(path);
        else if (need == 1)
          l.Size = GetLocalFileSize(path);
        else
          l.Version = GetFileVersion(path);
        return l;
      },
      [this] { return KeepWaiting(); });
  // Tested before the empty answer below, so that a cancel is not logged as a failed look.
  if (Cancelled) return false;
  // A look that gave no answer (its process killed, out of memory) tells
  // nothing about the file: it is no "nothing new".
  if (!local) {
    LogStatus(1002, LocalFile, 2, 1);
    FLookFailed = true;
    return false;
  }
  // Reached with false only under vcAlways: a file that is not there has to be installed.
  if (!local->Exists) return true;
  if (NewCheckSum != -1) {
    const std::int32_t k = local->Sum;
    LogStatus(944,
              u"Checksum compare of " + LocalFile + u":" + IntToStr(static_cast<std::uint32_t>(k)) + u":" +
                  IntToStr(NewCheckSum),
              3, 0);
    return !ChecksumMatches(k, NewCheckSum);
  }
  if (NewSize > 0) {
    const Int64 z = local->Size;
    // Any difference counts, larger or smaller: with NewSize 1000, a local 900 or 1200 is replaced
    // and 1000 is not. Files that are empty or cannot be measured are replaced only under
    // vcAlways.
    return z != NewSize && (z > 0 || VersionCheck == vcAlways);
  }
  const TFileVersionValue f = local->Version;
  const TFileVersionValue n = ParseVersionText(NewVersion);
  LogStatus(944,
            u"Version compare of " + LocalFile + u":" + VersionToText(f) + u" with " + NewVersion + u":" +
                VersionToText(n),
            3, 0);
  // A control file version that cannot be parsed proves nothing newer.
  if (n.MS == -1 || n.LS == -1) return false;
  if ((f.MS == -1 || f.LS == -1) && VersionCheck == vcUpdateOnly) return false;
  LocalFile = VersionToText(f);
  NewVersion = VersionToText(n);
  if (!f.Valid()) return true;  // vcAlways: a file without a version is older than any
  // Unsigned: a major version of 32768 or more is newer, not older.
  const auto nms = static_cast<std::uint32_t>(n.MS), fms = static_cast<std::uint32_t>(f.MS);
  return nms > fms || (nms == fms && static_cast<std::uint32_t>(n.LS) > static_cast<std::uint32_t>(f.LS));
}

// ---- Text pages ----

bool TNetUpdate::BoundedGetFile(const String& url, Int64 limit) {
  FReadLimit = limit;
  try {
    const bool ok = URLGetFile(FHintConnect, url, RunDir(), false);
    FReadLimit = 0;
    return ok;
  } catch (...) {
    FReadLimit = 0;
    throw;
  }
}

// Returns a list the caller owns, or nullptr when the download fails. The temporary file is
// deleted once loaded.
TStringList* TNetUpdate::DownloadToStringList(const String& url) {
  if (!BoundedGetFile(url, orv::detail::UpdateLimits().TextPage)) return nullptr;
  const String file = RunDir() + URLtoFile(url);
  auto list = std::make_unique<TStringList>();
  list->LoadFromFile(file);
  DeleteFile(file);
  return list.release();
}

TMemoryStream* TNetUpdate::DownloadToStream(const String& url) {
  if (!BoundedGetFile(url, orv::detail::UpdateLimits().TextPage)) return nullptr;
  const String file = RunDir() + URLtoFile(url);
  auto stream = std::make_unique<TMemoryStream>();
  stream->LoadFromFile(file);
  DeleteFile(file);
  return stream.release();
}

// Looks in a section named after the language, whatsnew followed by LanguageID. Returns nullptr
// when it names no file; otherwise the caller owns the list.
TStringList* TNetUpdate::GetWhatsNew() {
  String url = ControlString(u"whatsnew" + LanguageID, u"file");
  if (url.empty()) return nullptr;
  if (OnBeforeFileDownload) OnBeforeFileDownload(this, 0, url, url);
  LogStatus(937, String(), 12, 0);
  return DownloadToStringList(url);
}

TMemoryStream* TNetUpdate::GetWhatsNewStream() {
  String url = ControlString(u"whatsnew" + LanguageID, u"file");
  if (url.empty()) return nullptr;
  if (OnBeforeFileDownload) OnBeforeFileDownload(this, 0, url, url);
  LogStatus(937, String(), 12, 0);
  return DownloadToStream(url);
}

TStringList* TNetUpdate::GetEULA() {
  const String url = ControlString(u"eula" + LanguageID, u"file");
  if (url.empty()) return nullptr;
  LogStatus(939, String(), 13, 0);
  return DownloadToStringList(url);
}

TMemoryStream* TNetUpdate::GetEULAStream() {
  const String url = ControlString(u"eula" + LanguageID, u"file");
  if (url.empty()) return nullptr;
  LogStatus(939, String(), 13, 0);
  return DownloadToStream(url);
}

// Compares the first five bytes without regard to case; shorter streams are no RTF. The position
// is back at the start on return, so the caller can load the whole text.
bool IsRtfStream(TStream* Stream) {
  char head[5] = {};
  Stream->SetPosition(0);
  const Integer n = Stream->Read(head, sizeof head);
  Stream->SetPosition(0);
  if (n < 5) return false;
  std::string s(head, 5);
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s == "{\\RTF";
}

// ---- File list ----

int TNetUpdate::GetFileDetails() {
  FFileList->Clear();
  if (!ControlFile()) return 0;
  const int count = NumberedCount(*ControlFile(), String(), u"file", ControlInteger(u"files", u"count", 0));
  if (count <= 0) return count;
  LogStatus(943, String(), 3, 0);
  for (int i = 0; i < count; ++i) {
    const String section = u"file" + IntToStr(i + 1);
    auto str = [&](const char16_t* key) { return ControlString(section, key); };
    auto num = [&](const char16_t* key, int def) { return ControlInteger(section, key, def); };
    TFileDescription* f = FFileList->Add();
    f->URL = ExpandMacros(str(u"url"));
    f->LocalVersion = ToLocalPath(ExpandMacros(str(u"localversion")));
    f->NewVersion = str(u"newversion");
    f->NewSize = ControlFileSize(str(u"newsize"));
    f->NewCheckSum = ControlFileChecksum(str(u"newchecksum"));
    // Only the first bad number is kept, size before checksum. The entry stays in the list so that
    // the run can name it when refusing.
    if (!ControlFileSizeValid(str(u"newsize")))
      f->BadNumber = u"newsize=" + str(u"newsize");
    else if (!ControlFileChecksumValid(str(u"newchecksum")))
      f->BadNumber = u"newchecksum=" + str(u"newchecksum");
    f->NewCustomVer = str(u"customversion");
    f->NewDate = str(u"date");
    f->NewTime = str(u"time");
    f->Description = str(u"descr");
    const String rawTarget = str(u"targetdir");
    if (ExpandTargetFolder(rawTarget, [this](const String& text) { return ExpandMacros(text); }, f->TargetDir,
                           &f->TargetBase)) {
      // The trailing slash lets a file name be appended directly; an empty folder stays empty.
      if (!f->TargetDir.empty() && f->TargetDir.back() != u'/') f->TargetDir.push_back(u'/');
    } else {
      f->RefusedTarget = rawTarget;  // kept out of reach: the file is not placed
    }
    f->Compressed = ControlFlag(section, u"compressed");
    f->FileSize = num(u"filesize", 0);
    f->Mandatory = ControlFlag(section, u"mandatory");
    // The one flag here given a default of true: a file is selected unless the control file says
    // otherwise.
    f->Preselect = ControlFlag(section, u"preselect", true);
    f->Hidden = ControlFlag(section, u"hidden");
  }
  return count;
}

// Drops the files that need no update, then lets the application deselect others. Returns -1 when
// nothing is left, otherwise 0.
int TNetUpdate::ProcessFileDetails() {
  TFileList* list = FFileList.get();
  int i = 0;
  while (i < list->Count()) {
    TFileDescription* f = list->Items(i);
    LogStatus(971,
              f->URL + u"[" + f->LocalVersion + u",nv=" + f->NewVersion + u",nd=" + f->NewDate + u",ns=" +
                  IntToStr(f->NewSize) + u",nc=" + IntToStr(f->NewCheckSum) + u"]",
              0, 0);
    bool remove = false;
    if (!f->BadNumber.empty()) {
      // Kept for the run to refuse it by name.
    } else if (!f->LocalVersion.empty() && !f->NewDate.empty()) {
      const TDateTime newDate = ParseUpdateDate(f->NewDate, f->NewTime);
      double age = 0;
      if (LocalFileAge(f->LocalVersion, [this] { return KeepWaiting(); }, age) && age >= newDate) remove = true;
    } else {
      // Copies, because CompareWithLocal may overwrite them and the entry must keep its path.
      String newVersion = f->NewVersion;
      String localVersion = f->LocalVersion;
      FLookFailed = false;
      if (!CompareWithLocal(newVersion, localVersion, f->NewSize, f->NewCheckSum)) {
        // A file whose look failed is not taken, and the update is not
        // complete without it.
        if (FLookFailed) {
          FRunFailed = true;
          // No restart of the application after a run that lacks one of its files.
          FAppClose = false;
        } else {
          LogStatus(930, String(), 0, 0);
        }
        remove = true;
      } else if (OnFileVersionCheck && !f->NewCustomVer.empty()) {
        bool keep = true;
        OnFileVersionCheck(this, f->NewCustomVer, localVersion, keep);
        remove = !keep;
      }
    }
    // The loop relies on delete taking the item out of the list: the next file moves to index i,
    // so i advances only for a file that stays.
    if (remove)
      delete f;
    else
      ++i;
  }
  if (OnGetFileList) {
    TStringList names;
    for (int k = 0; k < list->Count(); ++k) names.Add(list->Items(k)->Description);
    OnGetFileList(this, &names);
    int file = 0;
    // Names and files are walked in step, one name used up per file. With A, an empty text and C
    // returned for three files, the second is dropped unless it is mandatory. Files beyond the end
    // of the names are kept.
    while (names.GetCount() > 0 && file < list->Count()) {
      TFileDescription* f = list->Items(file);
      const bool cleared = names.Get(0).empty();
      names.Delete(0);
      if (cleared && !f->Mandatory)
        delete f;
      else
        ++file;
    }
  }
  return list->Count() == 0 ? -1 : 0;
}

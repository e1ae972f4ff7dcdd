// The system-information unit.
//
// This system runs on Linux, which is neither of the two platform families the
// version rules know. It answers as the newest family they describe: the
// wide-character platform, version 6.2, a workstation. So every unit takes its
// Unicode and newer-platform paths, and the flags follow from the same rules
// that would read a real version record.
#include "klx/core/KLXSysInfo.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/UnitRegistry.h"

bool KLXIsWinNT = false;
bool KLXIsUnicodeOS = false;
bool KLXIsWinVistaUp = false;
int KLXOSNameIndex = 0;

const char16_t* const KLXOSNames[KLXOSNameCount] = {
    u"Windows 95",          u"Windows 98",           u"Windows ME", u"Windows NT",
    u"Windows 2000",        u"Windows XP",           u"Windows 2003 Server",
    u"Windows Vista",       u"Windows 2008 Server",  u"Windows 7",
    u"Windows 2008R2 Server", u"Windows 8",          u"Windows 2012 Server"};

namespace {

constexpr DWORD kAnsweredMajor = 6;
constexpr DWORD kAnsweredMinor = 2;
// The longest user name the query takes, without the terminator.
constexpr std::size_t kMaxUserName = 63;
constexpr char16_t kUnknownUser[] = u"(Unbekannt)";
constexpr BYTE kScreenBitsPerPixel = 32;

}  // namespace

ORV_UNIT(KLXSysInfo, UnitLevel::KlxCore, 30, [] { DetectWindowsVersion(); }, [] {
  KLXIsWinNT = KLXIsUnicodeOS = KLXIsWinVistaUp = false;
  KLXOSNameIndex = 0;
});

bool KLXGetOSVersionInfo(TKLXOSVersionInfo& info) {
  info = TKLXOSVersionInfo{};
  info.majorVersion = kAnsweredMajor;
  info.minorVersion = kAnsweredMinor;
  info.platformId = KLXPlatformWin32NT;
  info.productType = KLXNTWorkstation;
  return true;
}

void DetectWindowsVersion(const TKLXOSVersionInfo& info) {
  KLXIsWinNT = KLXIsUnicodeOS = KLXIsWinVistaUp = false;
  if (info.platformId == KLXPlatformWin32Windows) {
    if (info.majorVersion >= 4 && info.minorVersion >= 90) KLXOSNameIndex = 2;
    else KLXOSNameIndex = info.minorVersion >= 10 ? 1 : 0;
    return;
  }
  KLXIsWinNT = info.platformId == KLXPlatformWin32NT;
  const int workstation = info.productType == KLXNTWorkstation ? 1 : 0;
  if (info.majorVersion == 5) {
    KLXOSNameIndex = info.minorVersion == 0 ? 4 : info.minorVersion == 1 ? 5 : 6;
  } else if (info.majorVersion == 6) {
    KLXOSNameIndex = (info.minorVersion == 0 ? 8 : info.minorVersion == 1 ? 10 : 12) - workstation;
  } else {
    KLXOSNameIndex = 3;
  }
  KLXIsUnicodeOS = KLXIsWinNT;
  KLXIsWinVistaUp = info.majorVersion >= 6;
}

void DetectWindowsVersion() {
  TKLXOSVersionInfo info;
  if (KLXGetOSVersionInfo(info)) DetectWindowsVersion(info);
}

WORD KLXOSVersionField(int field) {
  TKLXOSVersionInfo info;
  if (!KLXGetOSVersionInfo(info)) return 0;
  switch (field) {
    case 0: return static_cast<WORD>(info.majorVersion);
    case 1: return static_cast<WORD>(info.minorVersion);
    case 2: return static_cast<WORD>(info.platformId);
    case 3: return static_cast<WORD>(info.buildNumber);
    case 4: return info.servicePackMajor;
    case 5: return info.servicePackMinor;
    case 6: return info.suiteMask;
    case 7: return info.productType;
    default: return 0;
  }
}

WORD KLXOSSuiteMask() { return KLXOSVersionField(6); }
WORD KLXOSProductType() { return KLXOSVersionField(7); }

void KLXGetUserName(String& name) {
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr) {
    const String n = Utf8ToString(found->pw_name);
    if (!n.empty() && n.size() <= kMaxUserName) {
      name = n;
      return;
    }
  }
  name = kUnknownUser;
}

void KLXGetLocaleInfoStr(int index, String& s) {
  const TFormatSettings& fs = FormatSettings;
  const auto num = [](int v) { return AnsiToString(std::to_string(v)); };
  switch (index) {
    case 0: s = u"1"; break;                          // Gregorian calendar
    case 1: s = num(fs.CurrencyDecimals); break;
    case 2: s = num(fs.CurrencyFormat); break;
    case 3: s = num(fs.CurrencyDecimals); break;      // digits after the decimal separator
    case 4: s = u"0"; break;                          // Monday first
    case 5: s = u"2"; break;                          // first week with four days
    case 6: s = u"1"; break;                          // leading zero
    case 7: s = u"0"; break;                          // metric
    case 8: s = num(fs.NegCurrFormat); break;
    case 9: s = u"1"; break;                          // "-1.1"
    case 10: s = u"1"; break;                         // 24-hour clock
    case 11: s = fs.TimeAMString; break;
    case 12: s = fs.TimePMString; break;
    case 13: s = fs.CurrencyString; break;
    case 14: s = String(1, fs.DateSeparator); break;
    case 15: s = String(1, fs.DecimalSeparator); break;
    case 16: s = fs.Grouping; break;
    case 17: s = String(1, fs.ListSeparator); break;
    case 18: s = fs.LongDateFormat; break;
    case 19: s = String(1, fs.DecimalSeparator); break;
    case 20: s = fs.CurrencyGrouping; break;
    case 21: s = String(1, fs.ThousandSeparator); break;
    case 22: s = u"-"; break;
    case 23: s.clear(); break;
    case 24: s = fs.ShortDateFormat; break;
    case 25: s = String(1, fs.ThousandSeparator); break;
    case 26: s = String(1, fs.TimeSeparator); break;
    case 27: s = fs.LongTimeFormat; break;
    default: s.clear(); break;
  }
}

// Text is drawn anti-aliased by the font engine.
bool KLXFontSmoothingEnabled() { return true; }

// Every surface of the platform is 32 bits per pixel.
BYTE KLXScreenColorDepth() { return kScreenBitsPerPixel; }

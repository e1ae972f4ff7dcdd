// The system-information unit: the version flags other units test, version
// fields, the user name, locale texts, font smoothing and colour depth.
#pragma once
#include "platform/rtl/RtlString.h"
#include "platform/rtl/WinDef.h"

// Set once by the unit's start-up; all false before.
extern bool KLXIsWinNT;
extern bool KLXIsUnicodeOS;
extern bool KLXIsWinVistaUp;
extern int KLXOSNameIndex;

inline constexpr int KLXOSNameCount = 13;
extern const char16_t* const KLXOSNames[KLXOSNameCount];

// The extended version record.
struct TKLXOSVersionInfo {
  DWORD majorVersion = 0;
  DWORD minorVersion = 0;
  DWORD buildNumber = 0;
  DWORD platformId = 0;
  WORD servicePackMajor = 0;
  WORD servicePackMinor = 0;
  WORD suiteMask = 0;
  BYTE productType = 0;
};
inline constexpr DWORD KLXPlatformWin32Windows = 1;
inline constexpr DWORD KLXPlatformWin32NT = 2;
inline constexpr BYTE KLXNTWorkstation = 1;

// Sets the flags from `info` by the version rules (the unit's start-up passes
// the answer of KLXGetOSVersionInfo).
void DetectWindowsVersion(const TKLXOSVersionInfo& info);
void DetectWindowsVersion();
bool KLXGetOSVersionInfo(TKLXOSVersionInfo& info);
// Field 0 major, 1 minor, 2 platform id, 3 build, 4 and 5 service pack,
// 6 suite mask, 7 product type; 0 for other numbers.
WORD KLXOSVersionField(int field);
WORD KLXOSSuiteMask();
WORD KLXOSProductType();

// The user's login name, or "(Unbekannt)".
void KLXGetUserName(String& name);
// Locale texts by index 0..27; other indexes give the empty string.
void KLXGetLocaleInfoStr(int index, String& s);
bool KLXFontSmoothingEnabled();
BYTE KLXScreenColorDepth();

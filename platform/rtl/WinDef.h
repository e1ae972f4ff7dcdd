// Basic value types of the platform interface: integers of fixed width, points,
// rectangles, handles and message parameters. Included widely, so it includes
// nothing but <cstdint>.
#pragma once
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using LONG = std::int32_t;
using BOOL = int;
using Integer = std::int32_t;
using Cardinal = std::uint32_t;
using Int64 = std::int64_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using COLORREF = std::uint32_t;

struct POINT {
  LONG x = 0;
  LONG y = 0;
  friend bool operator==(const POINT&, const POINT&) = default;
};
using TPoint = POINT;

struct SIZE {
  LONG cx = 0;
  LONG cy = 0;
  friend bool operator==(const SIZE&, const SIZE&) = default;
};
using TSize = SIZE;

// Right and bottom are exclusive, as everywhere on the platform.
struct RECT {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
  LONG Width() const { return right - left; }
  LONG Height() const { return bottom - top; }
  friend bool operator==(const RECT&, const RECT&) = default;
};
using TRect = RECT;

inline TRect Rect(LONG l, LONG t, LONG r, LONG b) { return TRect{l, t, r, b}; }
inline TRect Bounds(LONG l, LONG t, LONG w, LONG h) { return TRect{l, t, l + w, t + h}; }
inline TPoint Point(LONG x, LONG y) { return TPoint{x, y}; }

// Opaque handles. Each kind is a distinct pointer type so that a window handle
// cannot be passed where a device context is expected.
#define ORV_DECLARE_HANDLE(name) \
  struct name##__;               \
  using name = name##__*
ORV_DECLARE_HANDLE(HWND);
ORV_DECLARE_HANDLE(HDC);
ORV_DECLARE_HANDLE(HGDIOBJ);
ORV_DECLARE_HANDLE(HINSTANCE);
ORV_DECLARE_HANDLE(HKEY);
#undef ORV_DECLARE_HANDLE
// Kernel objects (processes, file mappings, mutexes) and loaded modules.
using HANDLE = void*;
using HMODULE = HINSTANCE;

inline WORD LOWORD(std::uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
inline WORD HIWORD(std::uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
inline DWORD MAKELONG(WORD lo, WORD hi) { return static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16); }

// General routines: rectangles and numbers, raw memory, and the folder, path
// and address helpers. The compression routines are in KLXProcsCompress.cpp.
//
// Folders follow the Linux rules: "/" separates them and there are no drive
// letters. The Windows and system folders are the platform's stand-ins for them.
#include "klx/core/KLXProcs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "klx/core/KLXStrings.h"
#include "platform/os/Processes.h"
#include "platform/os/Shell.h"
#include "platform/os/SysInfo.h"
#include "platform/rtl/SysUtilsFiles.h"

// Collects independent helpers that keep no state between calls, plus TKLXRawMemory, which reads
// and writes elements in a block it does not own. The rectangle routines work on integer
// coordinates and mostly write into a caller's TRect. The folder queries share FolderFrom, and
// KLXGetPrefixPath evens out their trailing delimiters. KLXShortenPath calls DropFirstFolder
// repeatedly until the text fits.
ORV_CLASS_IMPL(TKLXRawMemory, TObject)

void KLXInflateRectCopy(const TRect& src, int delta, TRect& dest) {
  dest = TRect{src.left - delta, src.top - delta, src.right + delta, src.bottom + delta};
}

void KLXAdjustRect(TRect& r, int dLeft, int dTop, int dRight, int dBottom) {
  r.left += dLeft;
  r.top += dTop;
  r.right += dRight;
  r.bottom += dBottom;
}

void KLXScaleRectInto(const TRect& src, const TRect& target, TRect& dest) {
  const double sw = src.Width(), sh = src.Height();
  // The smaller ratio keeps the proportions and fits both sides: 200x100 into 100x100 gives
  // min(0.5, 1) and a 100x50 result at the target's top left corner. A zero width or height makes
  // the scale 0 and the result empty.
  const double scale = std::min(sw != 0 ? target.Width() / sw : 0.0, sh != 0 ? target.Height() / sh : 0.0);
  dest = Bounds(target.left, target.top, static_cast<LONG>(std::trunc(sw * scale)),
                static_cast<LONG>(std::trunc(sh * scale)));
}

namespace {
bool PtInRect(const TRect& r, LONG x, LONG y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }
}  // namespace

bool KLXRectInRect(const TRect& inner, const TRect& outer) {
  // The right and bottom edges of outer are exclusive, so an inner rectangle that reaches them is
  // not counted as inside.
  return PtInRect(outer, inner.left, inner.top) && PtInRect(outer, inner.right, inner.bottom);
}

void KLXCenterRect(int w, int areaW, int h, int areaH, TRect& r) {
  // The area starts at 0,0. A width of 50 in 200 gives 75..125; a width of 300 would start at -50,
  // so it is clamped to 0 and cut to 0..200.
  r.left = std::max(areaW / 2 - w / 2, 0);
  r.right = std::min(r.left + w, r.left + areaW);
  r.top = std::max(areaH / 2 - h / 2, 0);
  r.bottom = std::min(r.top + h, r.top + areaH);
}

int KLXRectWidth(const TRect& r) { return r.right - r.left; }
int KLXRectHeight(const TRect& r) { return r.bottom - r.top; }

void KLXRectSize(const TRect& r, int& width, int& height) {
  width = KLXRectWidth(r);
  height = KLXRectHeight(r);
}

void KLXRotatedRectBounds(TRect& r, double angle) {
  if (angle == 0) return;
  const int hw = KLXRectWidth(r) / 2, hh = KLXRectHeight(r) / 2;
  const int cx = r.left + hw, cy = r.top + hh;
  const double rad = angle * M_PI / 180.0;
  const double s = std::sin(rad), c = std::cos(rad);
  // Nearest integer, halves to the even neighbour (the default rounding mode).
  const auto round = [](double v) { return static_cast<int>(std::nearbyint(v)); };
  // Opposite corners mirror each other around the centre, so two x and two y offsets describe all
  // four. A 100x50 rectangle at 90 degrees has p = -25, q = 25 and u = v = 50, which gives bounds
  // of 50x100. The result is moved to 0,0, while an angle of 0 leaves r where it was.
  const int p = round(hw * c - hh * s), q = round(hw * c + hh * s);
  const int u = round(hw * s - hh * c), v = round(hw * s + hh * c);
  const int xs[] = {cx - p, cx - q, cx + q, cx + p};
  const int ys[] = {cy + u, cy + v, cy - v, cy - u};
  const auto [minX, maxX] = std::minmax_element(std::begin(xs), std::end(xs));
  const auto [minY, maxY] = std::minmax_element(std::begin(ys), std::end(ys));
  r = TRect{0, 0, *maxX - *minX, *maxY - *minY};
}

// An empty array answers 0, which a caller cannot tell from a real 0.
Integer KLXMaxOfArray(const std::vector<Integer>& a) { return a.empty() ? 0 : *std::max_element(a.begin(), a.end()); }
Integer KLXMinOfArray(const std::vector<Integer>& a) { return a.empty() ? 0 : *std::min_element(a.begin(), a.end()); }
long double KLXMinOfFloatArray(const std::vector<long double>& a) {
  return a.empty() ? 0 : *std::min_element(a.begin(), a.end());
}

Cardinal KLXByteSwap32(Cardinal v) {
  // Each term moves one byte to its mirrored place: 0x11223344 becomes 0x44332211.
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

int KLXSign(Integer v) { return (v > 0) - (v < 0); }

Int64 KLXIntPower(Integer base, Integer exponent) {
  // Unsigned arithmetic makes an overflow wrap modulo 2^64 instead of being undefined, and
  // negative bases still come out right: -2 to the power 3 is -8. An exponent of 0 or less gives
  // 1.
  std::uint64_t result = 1;
  for (Integer i = 0; i < exponent; ++i) result *= static_cast<std::uint64_t>(static_cast<Int64>(base));
  return static_cast<Int64>(result);
}

Integer KLXIncrement(Integer& i) { return ++i; }
// The pointer belongs to s and is valid only while that string lives unchanged.
const Char* KLXPCharOrNil(const String& s) { return s.empty() ? nullptr : s.c_str(); }
const Char* KLXWidePCharOrNil(const String& s) { return s.empty() ? nullptr : s.c_str(); }
TRect* KLXRectPointer(TRect& r) { return &r; }

void TKLXRawMemory::SetOffsetSize(Integer size) {
  // A size of 0 is ignored, since it would put every index on the same address.
  if (size != 0) FOffsetSize = size;
}

std::uint8_t* TKLXRawMemory::Address(Integer index) const {
  // The base offset counts elements, not bytes: with size 4 and base 2, index 3 lies at byte (3 +
  // 2) * 4 = 20. Nothing checks the index against the size of the memory.
  return static_cast<std::uint8_t*>(FMemory) +
         (static_cast<std::ptrdiff_t>(index) + FBaseOffset) * static_cast<std::ptrdiff_t>(FOffsetSize);
}

BYTE TKLXRawMemory::GetByte(Integer index) const { return FMemory ? *Address(index) : 0; }

WORD TKLXRawMemory::GetWord(Integer index) const {
  WORD v = 0;
  // memcpy allows addresses that are not aligned for a WORD, which an element size of 1 easily
  // produces. Without memory the answer is 0, and the setters do nothing.
  if (FMemory) std::memcpy(&v, Address(index), sizeof v);
  return v;
}

Integer TKLXRawMemory::GetInteger(Integer index) const {
  Integer v = 0;
  if (FMemory) std::memcpy(&v, Address(index), sizeof v);
  return v;
}

void TKLXRawMemory::SetByte(Integer index, BYTE value) {
  if (FMemory) *Address(index) = value;
}

void TKLXRawMemory::SetWord(Integer index, WORD value) {
  if (FMemory) std::memcpy(Address(index), &value, sizeof value);
}

void TKLXRawMemory::SetInteger(Integer index, Integer value) {
  if (FMemory) std::memcpy(Address(index), &value, sizeof value);
}

namespace {

// The buffer the folder queries fill.
constexpr UINT kMaxPath = 260;
const String kEllipsisFolder = String(u"...") + PathDelim;

String FolderFrom(UINT (*query)(Char*, UINT)) {
  Char buf[kMaxPath] = {};
  const UINT n = query(buf, kMaxPath);
  // A length of kMaxPath or more means the folder did not fit the buffer, so it counts as a
  // failure and gives an empty string.
  return n > 0 && n < kMaxPath ? ExcludeTrailingPathDelimiter(String(buf, n)) : String();
}

// Drops the first folder of `dir` ("/a/b/" becomes "/.../b/").
String DropFirstFolder(String dir) {
  if (dir == String(1, PathDelim)) return String();
  const bool rooted = !dir.empty() && dir[0] == PathDelim;
  if (rooted) dir.erase(0, 1);
  // Removes the ellipsis left by an earlier pass, so that "/.../b/c/" loses b and becomes
  // "/.../c/" instead of gaining a second ellipsis.
  if (!dir.empty() && dir[0] == u'.') dir.erase(0, std::min<std::size_t>(kEllipsisFolder.size(), dir.size()));
  const std::size_t delim = dir.find(PathDelim);
  if (delim == String::npos) {
    dir.clear();
  } else {
    dir.erase(0, delim + 1);
    dir = kEllipsisFolder + dir;
  }
  return rooted ? PathDelim + dir : dir;
}

}  // namespace

String KLXWindowsDir() { return FolderFrom(&GetWindowsDirectory); }
String KLXSystemDir() { return FolderFrom(&GetSystemDirectory); }
String KLXProgramDir() { return ExtractFilePath(ParamStr(0)); }
String KLXProgramPath() { return ParamStr(0); }

void KLXGetPrefixPath(TKLXPathPrefix prefix, bool withDelimiter, String& path) {
  switch (prefix) {
    case ppWindows: path = KLXWindowsDir(); break;
    case ppSystem: path = KLXSystemDir(); break;
    case ppProgram: path = KLXProgramDir(); break;
    // Returns before the delimiter step, so the path stays empty whatever withDelimiter says.
    case ppFixed: path.clear(); return;
  }
  path = withDelimiter ? IncludeTrailingPathDelimiter(path) : ExcludeTrailingPathDelimiter(path);
}

void KLXShortenPath(const String& path, int maxLen, String& result) {
  result = path;
  String dir = ExtractFilePath(path);
  const String name = ExtractFileName(path);
  const String rootEllipsis = PathDelim + kEllipsisFolder;
  while (!dir.empty() && static_cast<int>(result.size()) > maxLen) {
    // With "/home/me/docs/a.txt" and a limit of 15, the passes give "/.../me/docs/a.txt" (18) and
    // then "/.../docs/a.txt" (15), which fits. Once only "/.../" remains, the leading delimiter
    // goes first and the ellipsis next, leaving the bare name even if that is still too long.
    dir = dir == rootEllipsis ? kEllipsisFolder : DropFirstFolder(dir);
    result = dir + name;
  }
}

bool KLXShellOpenURL(const String& url, bool keepWww) {
  String target = url;
  // Text with a colon is taken to have its scheme already. The prefixes are tested in order and
  // case matters; text that matches none is passed on unchanged.
  if (target.find(u':') == String::npos) {
    if (target.rfind(u"www", 0) == 0) {
      if (!keepWww) target = u"http://" + target;
    } else if (target.rfind(u"ftp", 0) == 0) {
      target = u"ftp://" + target;
    } else if (target.find(u'@', 1) != String::npos) {
      target = u"mailto:" + target;
    }
  }
  SHELLEXECUTEINFO info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_DDEWAIT;
  info.lpVerb = u"Open";
  info.lpFile = target.c_str();
  info.nShow = 0;
  const bool ok = ShellExecuteEx(&info);
  // SEE_MASK_NOCLOSEPROCESS hands the process handle to the caller, so it must be closed here. It
  // can be null even after a successful call.
  if (ok && info.hProcess != nullptr) CloseHandle(info.hProcess);
  return ok;
}

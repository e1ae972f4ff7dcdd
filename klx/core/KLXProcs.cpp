// General routines: rectangles and numbers, raw memory, and the folder, path
// and address helpers. The compression routines are in KLXProcsCompress.cpp.
#include "klx/core/KLXProcs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
  const double scale = std::min(sw != 0 ? target.Width() / sw : 0.0, sh != 0 ? target.Height() / sh : 0.0);
  dest = Bounds(target.left, target.top, static_cast<LONG>(std::trunc(sw * scale)),
                static_cast<LONG>(std::trunc(sh * scale)));
}

namespace {
bool PtInRect(const TRect& r, LONG x, LONG y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }
}  // namespace

bool KLXRectInRect(const TRect& inner, const TRect& outer) {
  return PtInRect(outer, inner.left, inner.top) && PtInRect(outer, inner.right, inner.bottom);
}

void KLXCenterRect(int w, int areaW, int h, int areaH, TRect& r) {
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
  const int p = round(hw * c - hh * s), q = round(hw * c + hh * s);
  const int u = round(hw * s - hh * c), v = round(hw * s + hh * c);
  const int xs[] = {cx - p, cx - q, cx + q, cx + p};
  const int ys[] = {cy + u, cy + v, cy - v, cy - u};
  const auto [minX, maxX] = std::minmax_element(std::begin(xs), std::end(xs));
  const auto [minY, maxY] = std::minmax_element(std::begin(ys), std::end(ys));
  r = TRect{0, 0, *maxX - *minX, *maxY - *minY};
}

Integer KLXMaxOfArray(const std::vector<Integer>& a) { return a.empty() ? 0 : *std::max_element(a.begin(), a.end()); }
Integer KLXMinOfArray(const std::vector<Integer>& a) { return a.empty() ? 0 : *std::min_element(a.begin(), a.end()); }
long double KLXMinOfFloatArray(const std::vector<long double>& a) {
  return a.empty() ? 0 : *std::min_element(a.begin(), a.end());
}

Cardinal KLXByteSwap32(Cardinal v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

int KLXSign(Integer v) { return (v > 0) - (v < 0); }

Int64 KLXIntPower(Integer base, Integer exponent) {
  std::uint64_t result = 1;
  for (Integer i = 0; i < exponent; ++i) result *= static_cast<std::uint64_t>(static_cast<Int64>(base));
  return static_cast<Int64>(result);
}

Integer KLXIncrement(Integer& i) { return ++i; }
const Char* KLXPCharOrNil(const String& s) { return s.empty() ? nullptr : s.c_str(); }
const Char* KLXWidePCharOrNil(const String& s) { return s.empty() ? nullptr : s.c_str(); }
TRect* KLXRectPointer(TRect& r) { return &r; }

void TKLXRawMemory::SetOffsetSize(Integer size) {
  if (size != 0) FOffsetSize = size;
}

std::uint8_t* TKLXRawMemory::Address(Integer index) const {
  return static_cast<std::uint8_t*>(FMemory) +
         (static_cast<std::ptrdiff_t>(index) + FBaseOffset) * static_cast<std::ptrdiff_t>(FOffsetSize);
}

BYTE TKLXRawMemory::GetByte(Integer index) const { return FMemory ? *Address(index) : 0; }

WORD TKLXRawMemory::GetWord(Integer index) const {
  WORD v = 0;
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

// The bytes of a metafile record, read little-endian: every read is checked,
// and a field past the end reads 0.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace orv::detail {

struct TRecordBytes {
  const std::uint8_t* p = nullptr;
  std::size_t n = 0;
  bool Has(std::size_t off, std::size_t len) const { return off <= n && len <= n - off; }
  std::uint32_t U32(std::size_t off) const {
    if (!Has(off, 4)) return 0;
    return p[off] | (p[off + 1] << 8) | (p[off + 2] << 16) | (std::uint32_t{p[off + 3]} << 24);
  }
  std::int32_t I32(std::size_t off) const { return static_cast<std::int32_t>(U32(off)); }
  std::uint16_t U16(std::size_t off) const {
    if (!Has(off, 2)) return 0;
    return static_cast<std::uint16_t>(p[off] | (p[off + 1] << 8));
  }
  std::int16_t I16(std::size_t off) const { return static_cast<std::int16_t>(U16(off)); }
  float F32(std::size_t off) const {
    const std::uint32_t u = U32(off);
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
  }
};

}  // namespace orv::detail

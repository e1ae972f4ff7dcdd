// Signed 32-bit little-endian integers in the KLX stored formats.
#pragma once
#include <cstdint>

#include "platform/rtl/Streams.h"

inline void KLXWriteInt32(TStream* stream, std::int32_t value) {
  std::uint8_t bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
  stream->WriteBuffer(bytes, 4);
}

// Raises EReadError when the stream ends first.
inline std::int32_t KLXReadInt32(TStream* stream) {
  std::uint8_t bytes[4];
  stream->ReadBuffer(bytes, 4);
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
  return static_cast<std::int32_t>(value);
}

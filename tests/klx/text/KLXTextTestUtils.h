// Streams of UTF-16LE text for the parser tests.
#pragma once
#include <memory>
#include <string>

#include "platform/rtl/Streams.h"

inline std::unique_ptr<TMemoryStream> Utf16Stream(const std::u16string& text) {
  auto stream = std::make_unique<TMemoryStream>();
  for (char16_t c : text) {
    const unsigned char b[2] = {static_cast<unsigned char>(c & 0xFF), static_cast<unsigned char>(c >> 8)};
    stream->WriteBuffer(b, 2);
  }
  stream->SetPosition(0);
  return stream;
}

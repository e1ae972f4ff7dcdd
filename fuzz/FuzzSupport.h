// Shared by the fuzz targets: the process set-up every target needs (units
// started as a program starts them, the headless display, a private temp
// folder that also holds the registry hives), a read-only stream over the
// input as libFuzzer hands it over, and the ways to turn input bytes into text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/RtlString.h"
#include "platform/rtl/Streams.h"

namespace orv::fuzz {

// A stream over the input bytes themselves, so that a read past their end is
// caught by the address sanitizer instead of landing in spare capacity.
class TInputStream : public TCustomMemoryStream {
 public:
  TInputStream(const std::uint8_t* data, std::size_t size);
  Integer Write(const void* buffer, Integer count) override;
};

// The folder this process may write to; removed when the process ends.
const std::string& TempFolder();
// A path inside TempFolder().
std::string TempPath(std::string_view name);
// A folder inside TempFolder(), made when missing.
std::string TempSubfolder(std::string_view name);
// Replaces `path` by the bytes (through a new file, so that readers that
// compare file identities see a changed file).
void WriteInputFile(const std::string& path, const std::uint8_t* data, std::size_t size);

// The bytes as text the way files are read: UTF-8 when they are valid UTF-8,
// else the ANSI code page.
String InputText(const std::uint8_t* data, std::size_t size);

// True when a "/"-separated folder has a ".." part: a folder an update file
// names must never climb out of its base.
bool HasClimbingPart(const String& folder);

// The largest picture whose saving and loading again a picture target checks.
inline constexpr std::int64_t kLargestFuzzedPicture = std::int64_t{1} << 18;

}  // namespace orv::fuzz

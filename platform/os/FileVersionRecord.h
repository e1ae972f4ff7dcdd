// The version record of our programs: a marker, the fixed version numbers
// and a table of texts, placed by the build in the ELF section ".orv_version"
// (see cmake/OrvVersion.cmake). platform/os/FileVersion.h reads it back from
// any file. Layout, little-endian, no padding:
//   char     marker[16]        the bytes of VersionMarker()
//   uint32   fixed[13]         the fixed file information, signature first
//   uint16   language          e.g. 0x0407
//   uint16   codePage          e.g. 0x04B0
//   uint32   stringsSize       bytes in strings
//   char     strings[]         UTF-8 "Name\0Value\0" pairs, then one more "\0"
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace orv::detail {

constexpr std::size_t kVersionMarkerSize = 16;
constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
constexpr std::uint32_t kFixedFileInfoStrucVersion = 0x00010000;
constexpr std::uint32_t kFileTypeApp = 1;
constexpr std::uint32_t kFileFlagsMask = 0x3F;

// Assembled at run time so that the reader's own file holds the marker only
// inside its own version record, if it has one.
inline std::string VersionMarker() {
  std::string marker = "ORV-";
  marker += "VERSION";
  marker += "INFO1";
  return marker;
}

template <std::size_t N>
struct TVersionRecordImage {
  char marker[kVersionMarkerSize];
  std::uint32_t fixed[13];
  std::uint16_t language;
  std::uint16_t codePage;
  std::uint32_t stringsSize;
  char strings[N];
};

constexpr std::uint32_t VersionHalf(unsigned high, unsigned low) {
  return (static_cast<std::uint32_t>(high & 0xFFFF) << 16) | (low & 0xFFFF);
}

}  // namespace orv::detail

// Defines the program's version record. `strings` is a literal of "Name\0Value\0"
// pairs; the literal's own terminating zero ends the table.
#define ORV_VERSION_RECORD(major, minor, release, build, language, codePage, strings)                      \
  extern "C" [[gnu::used, gnu::section(".orv_version")]] const ::orv::detail::TVersionRecordImage<         \
      sizeof(strings)>                                                                                     \
      orv_version_record = {                                                                               \
          {'O', 'R', 'V', '-', 'V', 'E', 'R', 'S', 'I', 'O', 'N', 'I', 'N', 'F', 'O', '1'},               \
          {::orv::detail::kFixedFileInfoSignature, ::orv::detail::kFixedFileInfoStrucVersion,             \
           ::orv::detail::VersionHalf(major, minor), ::orv::detail::VersionHalf(release, build),           \
           ::orv::detail::VersionHalf(major, minor), ::orv::detail::VersionHalf(release, build),           \
           ::orv::detail::kFileFlagsMask, 0, 0, ::orv::detail::kFileTypeApp, 0, 0, 0},                     \
          language,                                                                                        \
          codePage,                                                                                        \
          sizeof(strings),                                                                                 \
          strings}

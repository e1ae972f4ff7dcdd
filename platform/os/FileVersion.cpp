// Reading the version record out of a file.
//
// Our programs keep the record in an ELF section, found through the section
// headers without reading the code. Any other file, or one whose section
// does not hold up, is read in blocks and searched for the record's marker;
// each find is checked field by field (signature, sizes, a well-formed text
// table) and the first one that holds up is taken, so a file that happens to
// contain the marker, or a cut-off record, only means "no version". The
// search stops after kMaxScanBytes, or at the next block once the caller's
// cancel flag is set.
//
// The block handed to callers ("version block"), all little-endian:
//   uint32  kBlockMagic, uint32 total size
//   VS_FIXEDFILEINFO
//   uint16  language, uint16 code page
//   uint32  number of texts
//   per text: uint32 name length, uint32 value length (characters without the
//   zero), then name and value in UTF-16, each with its zero
#include "platform/os/FileVersion.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/os/FilePlacement.h"
#include "platform/os/FileVersionRecord.h"

namespace {

using orv::detail::kVersionMarkerSize;

constexpr std::uint64_t kMaxScanBytes = 512ull * 1024 * 1024;
constexpr std::size_t kChunkBytes = 1 << 20;
constexpr std::uint32_t kMaxStringsBytes = 64 * 1024;
constexpr std::uint32_t kBlockMagic = 0x3142564F;  // "OVB1"
constexpr std::size_t kFixedBytes = 13 * 4;
constexpr std::size_t kRecordHeaderBytes = kVersionMarkerSize + kFixedBytes + 2 + 2 + 4;

struct Record {
  VS_FIXEDFILEINFO fixed{};
  std::uint16_t language = 0;
  std::uint16_t codePage = 0;
  std::vector<std::pair<String, String>> texts;
};

std::uint32_t Le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t Le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// Checks and reads a record whose marker starts at `offset`.
bool ParseRecord(std::ifstream& in, std::uint64_t offset, Record& record) {
  unsigned char header[kRecordHeaderBytes];
  in.clear();
  in.seekg(static_cast<std::streamoff>(offset));
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return false;
  const unsigned char* fixed = header + kVersionMarkerSize;
  if (Le32(fixed) != orv::detail::kFixedFileInfoSignature) return false;
  if (Le32(fixed + 4) != orv::detail::kFixedFileInfoStrucVersion) return false;
  DWORD* out = &record.fixed.dwSignature;
  for (std::size_t i = 0; i < 13; ++i) out[i] = Le32(fixed + 4 * i);
  record.language = Le16(header + kVersionMarkerSize + kFixedBytes);
  record.codePage = Le16(header + kVersionMarkerSize + kFixedBytes + 2);
  const std::uint32_t size = Le32(header + kVersionMarkerSize + kFixedBytes + 4);
  if (size == 0 || size > kMaxStringsBytes) return false;
  std::string strings(size, '\0');
  if (!in.read(strings.data(), size)) return false;
  // Pairs of zero-terminated texts, ended by an empty name.
  std::size_t pos = 0;
  for (;;) {
    const std::size_t nameEnd = strings.find('\0', pos);
    if (nameEnd == std::string::npos) return false;
    if (nameEnd == pos) break;
    const std::size_t valueEnd = strings.find('\0', nameEnd + 1);
    if (valueEnd == std::string::npos) return false;
    record.texts.emplace_back(Utf8ToString(strings.substr(pos, nameEnd - pos)),
                              Utf8ToString(strings.substr(nameEnd + 1, valueEnd - nameEnd - 1)));
    pos = valueEnd + 1;
  }
  return true;
}

// Reads `size` bytes at `offset`; false where the file ends before them.
bool ReadAt(std::ifstream& in, std::uint64_t offset, void* out, std::size_t size) {
  in.clear();
  in.seekg(static_cast<std::streamoff>(offset));
  return static_cast<bool>(in.read(static_cast<char*>(out), static_cast<std::streamsize>(size)));
}

std::uint64_t Le64(const unsigned char* p) { return Le32(p) | (static_cast<std::uint64_t>(Le32(p + 4)) << 32); }

// Where our own programs keep the record: the section ".orv_version" of a
// 64-bit little-endian ELF file, found through the section headers without
// reading the program's code. 0 where the file is no such program (then
// the whole file is searched).
std::uint64_t ElfVersionSectionOffset(std::ifstream& in, std::uint64_t fileSize) {
  constexpr std::size_t kElfHeaderBytes = 64, kSectionHeaderBytes = 64;
  unsigned char eh[kElfHeaderBytes];
  if (fileSize < kElfHeaderBytes || !ReadAt(in, 0, eh, sizeof eh)) return 0;
  if (std::memcmp(eh, "\x7F" "ELF", 4) != 0 || eh[4] != 2 /* 64-bit */ || eh[5] != 1 /* little-endian */) return 0;
  const std::uint64_t shoff = Le64(eh + 0x28);
  const std::uint16_t shentsize = Le16(eh + 0x3A), shnum = Le16(eh + 0x3C), shstrndx = Le16(eh + 0x3E);
  if (shentsize != kSectionHeaderBytes || shnum == 0 || shstrndx >= shnum) return 0;
  if (shoff > fileSize || std::uint64_t{shnum} * kSectionHeaderBytes > fileSize - shoff) return 0;
  std::vector<unsigned char> headers(std::size_t{shnum} * kSectionHeaderBytes);
  if (!ReadAt(in, shoff, headers.data(), headers.size())) return 0;
  const unsigned char* names = headers.data() + std::size_t{shstrndx} * kSectionHeaderBytes;
  const std::uint64_t namesOffset = Le64(names + 0x18), namesSize = Le64(names + 0x20);
  static constexpr char kName[] = ".orv_version";
  for (std::size_t i = 0; i < shnum; ++i) {
    const unsigned char* h = headers.data() + i * kSectionHeaderBytes;
    const std::uint32_t name = Le32(h);
    const std::uint64_t offset = Le64(h + 0x18), size = Le64(h + 0x20);
    if (name >= namesSize || sizeof kName > namesSize - name || namesOffset > fileSize ||
        namesSize > fileSize - namesOffset)
      continue;
    char found[sizeof kName];
    if (!ReadAt(in, namesOffset + name, found, sizeof found) || std::memcmp(found, kName, sizeof kName) != 0) continue;
    if (size < kRecordHeaderBytes || offset == 0 || offset > fileSize || size > fileSize - offset) return 0;
    return offset;
  }
  return 0;
}

bool FindRecord(const Char* fileName, Record& record, const std::atomic<bool>* cancel = nullptr) {
  if (!fileName) {
    SetLastError(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    return false;
  }
  // Only a regular file has a version: a FIFO or device is not read (it
  // could make the reader wait or read for ever). The file found is read
  // through the descriptor's own name, so it stays the one that was checked.
  const std::string path = StringToUtf8(fileName);
  const int fd = OpenRegularFile(path.c_str());
  if (fd < 0) {
    SetLastError(static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    return false;
  }
  char held[32];
  std::snprintf(held, sizeof held, "/proc/self/fd/%d", fd);
  std::ifstream in(::access(held, R_OK) == 0 ? std::string(held) : path, std::ios::binary);
  ::close(fd);
  if (!in) {
    SetLastError(static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    return false;
  }
  const std::string marker = orv::detail::VersionMarker();
  // A small file takes a buffer of its own size, not a whole chunk.
  in.seekg(0, std::ios::end);
  const std::streamoff fileSize = in.tellg();
  if (fileSize > 0) {
    if (const std::uint64_t at = ElfVersionSectionOffset(in, static_cast<std::uint64_t>(fileSize))) {
      char found[kVersionMarkerSize];
      record = Record{};
      if (ReadAt(in, at, found, sizeof found) && std::memcmp(found, marker.data(), marker.size()) == 0 &&
          ParseRecord(in, at, record))
        return true;
    }
  }
  const std::size_t chunkBytes =
      fileSize > 0 && static_cast<std::uint64_t>(fileSize) < kChunkBytes ? static_cast<std::size_t>(fileSize) : kChunkBytes;
  std::vector<char> buffer(chunkBytes + marker.size());
  std::size_t kept = 0;  // bytes carried over from the previous chunk
  std::uint64_t chunkStart = 0;  // file offset of buffer[0]
  while (chunkStart < kMaxScanBytes) {
    if (cancel && *cancel) break;
    in.clear();
    in.seekg(static_cast<std::streamoff>(chunkStart + kept));
    in.read(buffer.data() + kept, static_cast<std::streamsize>(chunkBytes));
    const std::size_t got = static_cast<std::size_t>(in.gcount());
    const std::size_t filled = kept + got;
    // Executables run to hundreds of megabytes: the marker's first byte is
    // looked for with memchr, which is fast even in unoptimised builds.
    const char* data = buffer.data();
    for (std::size_t i = 0; i + marker.size() <= filled; ++i) {
      const void* hit = std::memchr(data + i, marker[0], filled - marker.size() + 1 - i);
      if (!hit) break;
      i = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
      if (std::memcmp(data + i, marker.data(), marker.size()) == 0) {
        record = Record{};
        if (ParseRecord(in, chunkStart + i, record)) return true;
      }
    }
    if (got < chunkBytes) break;
    // Keep the tail that could hold the start of a marker.
    kept = std::min(filled, marker.size() - 1);
    std::memmove(buffer.data(), buffer.data() + filled - kept, kept);
    chunkStart += filled - kept;
  }
  SetLastError(static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
  return false;
}

void Put32(std::vector<unsigned char>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void Put16(std::vector<unsigned char>& out, std::uint16_t v) {
  out.push_back(static_cast<unsigned char>(v));
  out.push_back(static_cast<unsigned char>(v >> 8));
}
void PutText(std::vector<unsigned char>& out, const String& text) {
  for (Char c : text) Put16(out, c);
  Put16(out, 0);
}

std::vector<unsigned char> BuildBlock(const Record& record) {
  std::vector<unsigned char> out;
  Put32(out, kBlockMagic);
  Put32(out, 0);  // size, filled in below
  const DWORD* fixed = &record.fixed.dwSignature;
  for (std::size_t i = 0; i < 13; ++i) Put32(out, fixed[i]);
  Put16(out, record.language);
  Put16(out, record.codePage);
  Put32(out, static_cast<std::uint32_t>(record.texts.size()));
  for (const auto& [name, value] : record.texts) {
    Put32(out, static_cast<std::uint32_t>(name.size()));
    Put32(out, static_cast<std::uint32_t>(value.size()));
    PutText(out, name);
    PutText(out, value);
  }
  const auto size = static_cast<std::uint32_t>(out.size());
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<unsigned char>(size >> (8 * i));
  return out;
}

bool SameText(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    Char x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = static_cast<Char>(x - 32);
    if (y >= u'a' && y <= u'z') y = static_cast<Char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

std::vector<String> PathParts(const String& path) {
  std::vector<String> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(u'\\', start);
    if (end == String::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

DWORD GetFileVersionInfoSize(const Char* fileName, DWORD* handle) {
  if (handle) *handle = 0;
  Record record;
  if (!FindRecord(fileName, record)) return 0;
  return static_cast<DWORD>(BuildBlock(record).size());
}

BOOL GetFileVersionInfo(const Char* fileName, DWORD handle, DWORD length, void* data) {
  Record record;
  if (!data) {
    SetLastError(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    return 0;
  }
  if (!FindRecord(fileName, record)) return 0;
  const std::vector<unsigned char> block = BuildBlock(record);
  if (block.size() > length) {
    SetLastError(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    return 0;
  }
  std::memcpy(data, block.data(), block.size());
  return 1;
}

std::vector<unsigned char> ReadFileVersionBlock(const Char* fileName, const std::atomic<bool>* cancel) {
  Record record;
  if (!FindRecord(fileName, record, cancel)) return {};
  return BuildBlock(record);
}

BOOL VerQueryValue(const void* block, const Char* subBlock, void** buffer, UINT* length) {
  if (!block || !subBlock || !buffer) return 0;
  auto* base = static_cast<const unsigned char*>(block);
  if (Le32(base) != kBlockMagic) return 0;
  const std::uint32_t size = Le32(base + 4);
  const unsigned char* fixed = base + 8;
  const unsigned char* translation = fixed + kFixedBytes;
  const std::vector<String> parts = PathParts(subBlock);
  auto result = [&](const void* p, UINT n) {
    *buffer = const_cast<void*>(p);
    if (length) *length = n;
    return 1;
  };
  if (parts.empty()) return result(fixed, sizeof(VS_FIXEDFILEINFO));
  if (parts.size() == 2 && SameText(parts[0], u"VarFileInfo") && SameText(parts[1], u"Translation")) {
    return result(translation, 4);
  }
  if (parts.size() != 3 || !SameText(parts[0], u"StringFileInfo")) return 0;
  char code[16];
  std::snprintf(code, sizeof code, "%04X%04X", Le16(translation), Le16(translation + 2));
  if (!SameText(parts[1], Utf8ToString(code))) return 0;
  const std::uint32_t count = Le32(translation + 4);
  std::size_t pos = static_cast<std::size_t>(translation + 8 - base);
  for (std::uint32_t i = 0; i < count && pos + 8 <= size; ++i) {
    const std::uint32_t nameLen = Le32(base + pos);
    const std::uint32_t valueLen = Le32(base + pos + 4);
    const std::size_t nameAt = pos + 8;
    const std::size_t valueAt = nameAt + (static_cast<std::size_t>(nameLen) + 1) * 2;
    const std::size_t next = valueAt + (static_cast<std::size_t>(valueLen) + 1) * 2;
    if (next > size) return 0;
    String name(nameLen, u'\0');
    std::memcpy(name.data(), base + nameAt, nameLen * 2);
    if (SameText(name, parts[2])) return result(base + valueAt, valueLen + 1);
    pos = next;
  }
  return 0;
}

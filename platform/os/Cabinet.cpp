// CAB and SZDD expansion on libmspack. Every output is written beside its
// final name and renamed when complete, so a failure never leaves a partial file.
#include "platform/os/Cabinet.h"

#include <mspack.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/os/FilePlacement.h"

namespace {

namespace fs = std::filesystem;

// Suffix of a file being written before it takes its final name.
constexpr const char* kPartSuffix = ".part";

std::string PathBytes(const String& path) { return StringToUtf8(path); }

WORD DosDateOf(const mscabd_file* f) {
  if (f->date_y < 1980) return 0;
  return static_cast<WORD>(((f->date_y - 1980) << 9) | ((f->date_m & 0x0F) << 5) | (f->date_d & 0x1F));
}

WORD DosTimeOf(const mscabd_file* f) {
  return static_cast<WORD>(((f->time_h & 0x1F) << 11) | ((f->time_m & 0x3F) << 5) | ((f->time_s / 2) & 0x1F));
}

bool RenameOver(const std::string& from, const std::string& to) {
  return MoveFileOver(Utf8ToString(from), Utf8ToString(to));
}

struct CabDecompressor {
  mscab_decompressor* d = mspack_create_cab_decompressor(nullptr);
  ~CabDecompressor() {
    if (d) mspack_destroy_cab_decompressor(d);
  }
};

struct SzddDecompressor {
  msszdd_decompressor* d = mspack_create_szdd_decompressor(nullptr);
  ~SzddDecompressor() {
    if (d) mspack_destroy_szdd_decompressor(d);
  }
};

}  // namespace

bool IsCabinet(const String& path) {
  CabDecompressor cab;
  if (!cab.d) return false;
  const std::string name = PathBytes(path);
  mscabd_cabinet* c = cab.d->open(cab.d, name.c_str());
  if (!c) return false;
  cab.d->close(cab.d, c);
  return true;
}

bool CabinetCopy(const String& path, const TCabinetCopyFile& copyFile, const TCabinetCloseFile& closeFile) {
  CabDecompressor cab;
  if (!cab.d) return false;
  const std::string name = PathBytes(path);
  mscabd_cabinet* c = cab.d->open(cab.d, name.c_str());
  if (!c) return false;
  bool ok = true;
  for (mscabd_file* f = c->files; f && ok; f = f->next) {
    TCabinetEntry entry;
    entry.Name = (f->attribs & MSCAB_ATTRIB_UTF_NAME) ? Utf8ToString(f->filename) : AnsiToString(f->filename);
    entry.Size = f->length;
    entry.DosDate = DosDateOf(f);
    entry.DosTime = DosTimeOf(f);
    entry.Attributes = static_cast<WORD>(f->attribs);
    const String target = copyFile ? copyFile(entry) : String();
    if (target.empty()) continue;
    const std::string finalName = PathBytes(target);
    const std::string partName = finalName + kPartSuffix;
    if (cab.d->extract(cab.d, f, partName.c_str()) != MSPACK_ERR_OK || !RenameOver(partName, finalName)) {
      std::error_code ec;
      fs::remove(partName, ec);
      ok = false;
      break;
    }
    if (closeFile && !closeFile(entry, target)) ok = false;
  }
  cab.d->close(cab.d, c);
  return ok;
}

bool IsSzddFile(const String& path) { return !SzddExpandedName(path).empty(); }

String SzddExpandedName(const String& path) {
  SzddDecompressor szdd;
  if (!szdd.d) return String();
  const std::string name = PathBytes(path);
  msszddd_header* h = szdd.d->open(szdd.d, name.c_str());
  if (!h) return String();
  const char missing = h->missing_char;
  szdd.d->close(szdd.d, h);
  String expanded = path;
  if (!expanded.empty() && expanded.back() == u'_') {
    expanded.pop_back();
    if (missing != 0) expanded.push_back(AnsiToChar(static_cast<unsigned char>(missing)));
    else if (!expanded.empty() && expanded.back() == u'.') expanded.pop_back();
  }
  return expanded;
}

bool SzddExpand(const String& source, const String& target) {
  SzddDecompressor szdd;
  if (!szdd.d) return false;
  const std::string from = PathBytes(source);
  const std::string to = PathBytes(target);
  const std::string part = to + kPartSuffix;
  msszddd_header* h = szdd.d->open(szdd.d, from.c_str());
  if (!h) return false;
  const auto expected = static_cast<std::uintmax_t>(h->length);
  const bool extracted = szdd.d->extract(szdd.d, h, part.c_str()) == MSPACK_ERR_OK;
  szdd.d->close(szdd.d, h);
  // The library pads a cut stream instead of failing; the header's length tells.
  std::error_code ec;
  if (!extracted || fs::file_size(part, ec) != expected || ec) {
    fs::remove(part, ec);
    return false;
  }
  return RenameOver(part, to);
}

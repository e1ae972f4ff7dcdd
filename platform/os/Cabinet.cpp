// CAB and SZDD expansion on libmspack. Every output is written beside its
// final name and renamed when complete, so a failure never leaves a partial file.
#include "platform/os/Cabinet.h"

#include <fcntl.h>
#include <mspack.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/os/FilePlacement.h"
#include "platform/rtl/SharedLibrary.h"

namespace {

namespace fs = std::filesystem;

// libmspack, opened at the first expansion: a program that never expands a
// cabinet (a download alone) does not map it. Where it cannot be opened, no
// decompressor is made and the expansion fails as for a file it cannot read.
struct TMspack {
  decltype(&::mspack_create_cab_decompressor) CreateCab = nullptr;
  decltype(&::mspack_destroy_cab_decompressor) DestroyCab = nullptr;
  decltype(&::mspack_create_szdd_decompressor) CreateSzdd = nullptr;
  decltype(&::mspack_destroy_szdd_decompressor) DestroySzdd = nullptr;
  decltype(&::mspack_sys_selftest_internal) SelfTest = nullptr;
};

const TMspack* Mspack() {
  static const orv::TBoundLibrary<TMspack> loaded =
      orv::OpenBoundLibrary<TMspack>("libmspack.so.0", [](TMspack& api, auto bind) {
        bind(api.CreateCab, "mspack_create_cab_decompressor");
        bind(api.DestroyCab, "mspack_destroy_cab_decompressor");
        bind(api.CreateSzdd, "mspack_create_szdd_decompressor");
        bind(api.DestroySzdd, "mspack_destroy_szdd_decompressor");
        bind(api.SelfTest, "mspack_sys_selftest_internal");
      });
  return loaded.ok ? &loaded.api : nullptr;
}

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
  mscab_decompressor* d = Mspack() ? Mspack()->CreateCab(nullptr) : nullptr;
  ~CabDecompressor() {
    if (d) Mspack()->DestroyCab(d);
  }
};

// The file calls the SZDD expansion runs on. Sources are read as they are;
// the one output is a file made beforehand, and its writes stop at `Cap`
// bytes: the library writes until its input ends, whatever the header says,
// so a small file could otherwise fill the disk. The library hands over its
// output a byte at a time: it is gathered here and written in blocks.
struct SzddSystem : mspack_system {
  int OutputFd = -1;
  std::uint64_t Cap = 0;
  std::uint64_t Written = 0;  // taken from the library, not all of it on disk yet
  bool Overrun = false;       // a write would have passed the cap
  bool WriteFailed = false;   // the file system refused a write
  std::vector<char> Block;    // gathers the output
  std::size_t Pending = 0;    // bytes of Block taken, not yet on disk
};

constexpr std::size_t kSzddOutputBlock = 64 * 1024;


// Writes what is pending; false (and WriteFailed) when the file system refuses.
bool FlushSzddOutput(SzddSystem* system) {
  if (!system->WriteFailed && system->Pending > 0 && !WriteAll(system->OutputFd, system->Block.data(), system->Pending))
    system->WriteFailed = true;
  system->Pending = 0;
  return !system->WriteFailed;
}

struct SzddFile {
  SzddSystem* System = nullptr;
  int Fd = -1;
  bool Output = false;
};

SzddFile* AsFile(mspack_file* file) { return reinterpret_cast<SzddFile*>(file); }

mspack_file* SzddOpen(mspack_system* self, const char* filename, int mode) {
  auto* system = static_cast<SzddSystem*>(self);
  auto* file = new SzddFile;
  file->System = system;
  if (mode == MSPACK_SYS_OPEN_READ) {
    file->Fd = ::open(filename, O_RDONLY | O_CLOEXEC);
  } else if (mode == MSPACK_SYS_OPEN_WRITE && system->OutputFd >= 0) {
    file->Fd = system->OutputFd;
    file->Output = true;
  }
  if (file->Fd < 0) {
    delete file;
    return nullptr;
  }
  return reinterpret_cast<mspack_file*>(file);
}

void SzddClose(mspack_file* file) {
  SzddFile* f = AsFile(file);
  if (!f) return;
  if (!f->Output) ::close(f->Fd);  // the output belongs to the caller
  delete f;
}

int SzddRead(mspack_file* file, void* buffer, int bytes) {
  SzddFile* f = AsFile(file);
  auto* at = static_cast<char*>(buffer);
  int done = 0;
  while (done < bytes) {
    const ssize_t n = ::read(f->Fd, at + done, static_cast<std::size_t>(bytes - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<int>(n);
  }
  return done;
}

int SzddWrite(mspack_file* file, void* buffer, int bytes) {
  SzddFile* f = AsFile(file);
  SzddSystem* system = f->System;
  if (!f->Output || bytes < 0) return -1;
  if (static_cast<std::uint64_t>(bytes) > system->Cap - system->Written) {
    system->Overrun = true;
    return -1;
  }
  const auto* at = static_cast<const char*>(buffer);
  const auto count = static_cast<std::size_t>(bytes);
  if (system->Pending + count > system->Block.size() && !FlushSzddOutput(system)) return -1;
  if (count > system->Block.size()) {
    if (!WriteAll(f->Fd, at, count)) {
      system->WriteFailed = true;
      return -1;
    }
  } else {
    std::memcpy(system->Block.data() + system->Pending, at, count);
    system->Pending += count;
  }
  system->Written += static_cast<std::uint64_t>(bytes);
  return bytes;
}

int SzddSeek(mspack_file* file, off_t offset, int mode) {
  const int whence = mode == MSPACK_SYS_SEEK_START ? SEEK_SET : mode == MSPACK_SYS_SEEK_CUR ? SEEK_CUR : SEEK_END;
  return ::lseek(AsFile(file)->Fd, offset, whence) < 0 ? -1 : 0;
}

off_t SzddTell(mspack_file* file) { return ::lseek(AsFile(file)->Fd, 0, SEEK_CUR); }

void SzddMessage(mspack_file*, const char*, ...) {}

void* SzddAlloc(mspack_system*, std::size_t bytes) { return std::malloc(bytes); }

void SzddFree(void* p) { std::free(p); }

void SzddCopy(void* from, void* to, std::size_t bytes) { std::memmove(to, from, bytes); }

SzddSystem NewSzddSystem() {
  SzddSystem system{};
  system.open = SzddOpen;
  system.close = SzddClose;
  system.read = SzddRead;
  system.write = SzddWrite;
  system.seek = SzddSeek;
  system.tell = SzddTell;
  system.message = SzddMessage;
  system.alloc = SzddAlloc;
  system.free = SzddFree;
  system.copy = SzddCopy;
  system.null_ptr = nullptr;
  return system;
}

struct SzddDecompressor {
  explicit SzddDecompressor(mspack_system* system = nullptr)
      : d(Mspack() ? Mspack()->CreateSzdd(system) : nullptr) {}
  ~SzddDecompressor() {
    if (d) Mspack()->DestroySzdd(d);
  }
  SzddDecompressor(const SzddDecompressor&) = delete;
  SzddDecompressor& operator=(const SzddDecompressor&) = delete;
  msszdd_decompressor* d;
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

bool CabinetCopy(const String& path, const TCabinetCopyFile& copyFile, const TCabinetCloseFile& closeFile,
                 int* writeError) {
  if (writeError) *writeError = 0;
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
    errno = 0;
    const int result = cab.d->extract(cab.d, f, partName.c_str());
    if ((result == MSPACK_ERR_OPEN || result == MSPACK_ERR_WRITE) && writeError) *writeError = errno ? errno : EIO;
    if (result != MSPACK_ERR_OK || !RenameOver(partName, finalName)) {
      if (result == MSPACK_ERR_OK && writeError) *writeError = errno ? errno : EIO;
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

TSzddResult SzddExpand(const String& source, const String& target, std::uint64_t limit) {
  // The library and this file must agree on the size of a file offset.
  static const bool offsetsAgree = [] {
    return Mspack() && Mspack()->SelfTest(sizeof(off_t)) == MSPACK_ERR_OK;
  }();
  SzddSystem system = NewSzddSystem();
  SzddDecompressor szdd(&system);
  if (!offsetsAgree || !szdd.d) return TSzddResult::NotSzdd;
  const std::string from = PathBytes(source);
  msszddd_header* h = szdd.d->open(szdd.d, from.c_str());
  if (!h) return TSzddResult::NotSzdd;
  const auto stated = static_cast<std::uint64_t>(h->length);
  if (h->length < 0 || stated > limit) {
    szdd.d->close(szdd.d, h);
    return TSzddResult::BeyondLimit;
  }
  // A name of its own beside the target, made here (never an existing file
  // or a link someone placed), renamed over the target when complete.
  std::string part = PathBytes(target) + kPartSuffix + "-XXXXXX";
  system.OutputFd = ::mkostemp(part.data(), O_CLOEXEC);
  if (system.OutputFd < 0) {
    szdd.d->close(szdd.d, h);
    return TSzddResult::Unwritable;
  }
  system.Cap = stated;
  system.Block.resize(static_cast<std::size_t>(std::clamp<std::uint64_t>(stated, 1, kSzddOutputBlock)));
  const int error = szdd.d->extract(szdd.d, h, part.c_str());
  szdd.d->close(szdd.d, h);
  // What is pending is written only for a file that expanded as it should.
  if (!system.Overrun && error == MSPACK_ERR_OK && system.Written == stated) FlushSzddOutput(&system);
  const bool closed = ::close(system.OutputFd) == 0;
  TSzddResult result = TSzddResult::Expanded;
  if (system.Overrun)
    result = TSzddResult::LongerThanStated;
  else if (system.WriteFailed || !closed)
    result = TSzddResult::Unwritable;
  else if (error != MSPACK_ERR_OK || system.Written != stated)
    result = TSzddResult::ShorterThanStated;
  if (result != TSzddResult::Expanded) {
    ::unlink(part.c_str());
    return result;
  }
  return RenameOver(part, PathBytes(target)) ? TSzddResult::Expanded : TSzddResult::Unwritable;
}

String SzddResultText(TSzddResult result) {
  switch (result) {
    case TSzddResult::Expanded:
      return String();
    case TSzddResult::NotSzdd:
      return u"it cannot be read or is no SZDD file";
    case TSzddResult::BeyondLimit:
      return u"its header states more than the limit allows";
    case TSzddResult::LongerThanStated:
      return u"it expands beyond the length its header states";
    case TSzddResult::ShorterThanStated:
      return u"it ends before the length its header states";
    case TSzddResult::Unwritable:
      return u"the expanded file cannot be written";
  }
  return String();
}

// Byte streams over file descriptors and memory.
#include "platform/rtl/Streams.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysConst.h"
#include "platform/rtl/SysUtilsErrors.h"

// Implements byte streams whose common helpers rest on a few virtual calls: ReadBuffer,
// WriteBuffer, CopyFrom and the default GetSize work through Read, Write and Seek, so file and
// memory streams plug in alike. Handle streams leave the position to the descriptor, while memory
// streams keep block, size and position in FMemory, FSize and FPosition. Memory grows when Write
// or SetSize goes through SetCapacity, which asks the virtual Realloc for the block and then
// records pointer and capacity. A short transfer is a plain return value until ReadBuffer or
// WriteBuffer turns it into an exception.
ORV_CLASS_IMPL(TStream, TObject)
ORV_CLASS_IMPL(THandleStream, TStream)
ORV_CLASS_IMPL(TFileStream, THandleStream)
ORV_CLASS_IMPL(TCustomMemoryStream, TStream)
ORV_CLASS_IMPL(TMemoryStream, TCustomMemoryStream)
ORV_CLASS_IMPL(TBytesStream, TMemoryStream)
ORV_CLASS_IMPL(TStringStream, TBytesStream)

namespace {

// Both texts are narrow UTF-8, unlike the constants in SysConst.h, so each throw passes them
// through Utf8ToString.
constexpr const char* kSetSizeError = "Die Streamgröße kann nicht geändert werden";
constexpr const char* kOutOfMemory = "Zu wenig Arbeitsspeicher";

// Memory streams grow in steps of this many bytes.
constexpr Int64 kMemoryDelta = 0x2000;
// CopyFrom moves at most this many bytes at a time.
constexpr Integer kMaxCopyBuffer = 0xF000;

String FileMessage(const char16_t* pattern, const String& fileName, int error) {
  String text = pattern;
  text.replace(text.find(u"%s"), 2, fileName);
  if (error != 0) text += u". " + SysErrorMessage(error);
  return text;
}

// fmCreate has no access bits set, so `mode & 3` alone would take it for fmOpenRead.
bool WriteAccess(WORD mode) { return (mode & 0xFF00) == fmCreate || (mode & 3) != fmOpenRead; }

// Takes the lock that stands for `mode`'s share mode (see TFileStream in the
// header); answers false when another stream's lock forbids the open.
bool TakeShareLock(int fd, WORD mode) {
  const WORD share = mode & 0x00F0;
  // LOCK_NB makes a conflict fail at once instead of blocking the open. A flock lock belongs to
  // the open file description, so two streams conflict even within one process.
  if (share == fmShareExclusive || share == fmShareDenyRead) return flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (share == fmShareDenyWrite) {
    if (WriteAccess(mode)) {
      // Writing is only allowed while no other stream denies it.
      if (flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
    }
    // For a writer this turns the exclusive lock just taken into a shared one; a reader comes here
    // directly.
    return flock(fd, LOCK_SH | LOCK_NB) == 0;
  }
  // No lock held: only check that nobody denies this kind of access.
  if (flock(fd, (WriteAccess(mode) ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) return false;
  flock(fd, LOCK_UN);
  return true;
}

}  // namespace

// --- TStream ---

void TStream::ReadBuffer(void* buffer, Integer count) {
  // Read is called once, so a short answer raises at once, and the bytes it did move stay
  // consumed.
  if (count != 0 && Read(buffer, count) != count) throw EReadError(SReadError);
}

void TStream::WriteBuffer(const void* buffer, Integer count) {
  if (count != 0 && Write(buffer, count) != count) throw EWriteError(SWriteError);
}

Int64 TStream::CopyFrom(TStream* source, Int64 count) {
  if (count == 0) {
    // The default GetSize puts the position back where it found it, so after this rewind the copy
    // still starts at byte 0.
    source->SetPosition(0);
    count = source->GetSize();
  }
  const Int64 result = count;
  // The lower bound of 1 only matters for an empty source, where the loop is skipped and the
  // result is 0. A count of 100000 gets a buffer of 61440 bytes and moves 61440, then 38560.
  std::vector<std::uint8_t> buffer(static_cast<size_t>(std::min<Int64>(std::max<Int64>(count, 1), kMaxCopyBuffer)));
  while (count > 0) {
    const Integer n = static_cast<Integer>(std::min<Int64>(count, static_cast<Int64>(buffer.size())));
    source->ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    count -= n;
  }
  return result;
}

Int64 TStream::GetSize() {
  const Int64 pos = Seek(0, soFromCurrent);
  const Int64 size = Seek(0, soFromEnd);
  Seek(pos, soFromBeginning);
  return size;
}

void TStream::SetSize(Int64) { throw EStreamError(Utf8ToString(kSetSizeError)); }

// --- THandleStream ---

Integer THandleStream::Read(void* buffer, Integer count) {
  if (count <= 0) return 0;
  // One read, as the platform's file read: a pipe answers what it has.
  for (;;) {
    const ssize_t n = ::read(FHandle, buffer, static_cast<size_t>(count));
    // A signal that arrives before any data has moved ends the call with EINTR, which is no
    // failure, so the read is repeated.
    if (n < 0 && errno == EINTR) continue;
    // An error answers 0, the same as the end of the file.
    return n < 0 ? 0 : static_cast<Integer>(n);
  }
}

Integer THandleStream::Write(const void* buffer, Integer count) {
  if (count <= 0) return 0;
  const auto* p = static_cast<const char*>(buffer);
  Integer done = 0;
  // The system may accept only part of the data, so the loop goes on from `done`. After an error
  // it answers what was written so far, and WriteBuffer raises on the difference.
  while (done < count) {
    const ssize_t n = ::write(FHandle, p + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<Integer>(n);
  }
  return done;
}

Int64 THandleStream::Seek(Int64 offset, WORD origin) {
  const int whence = origin == soFromCurrent ? SEEK_CUR : origin == soFromEnd ? SEEK_END : SEEK_SET;
  return ::lseek(FHandle, offset, whence);
}

void THandleStream::SetSize(Int64 newSize) {
  // ftruncate does not move the file offset; this seek is what leaves the position at the new end.
  Seek(newSize, soFromBeginning);
  if (::ftruncate(FHandle, newSize) != 0) RaiseLastOSError();
}

// --- TFileStream ---

TFileStream::TFileStream(const String& fileName, WORD mode, Cardinal rights) : FFileName(fileName) {
  const std::string path = StringToUtf8(fileName);
  const bool create = (mode & 0xFF00) == fmCreate;
  // Without O_CLOEXEC a program started by exec would inherit the descriptor and with it keep the
  // flock lock alive.
  int flags = O_CLOEXEC;
  if (create) {
    flags |= O_RDWR | O_CREAT;
  } else {
    switch (mode & 3) {
      case fmOpenWrite: flags |= O_WRONLY; break;
      case fmOpenReadWrite: flags |= O_RDWR; break;
      default: flags |= O_RDONLY; break;
    }
  }
  const char16_t* pattern = create ? SFCreateError : SFOpenError;
  const int fd = ::open(path.c_str(), flags, static_cast<mode_t>(rights));
  if (fd < 0) {
    // Saved first because building the message may change errno.
    const int error = errno;
    if (create) throw EFCreateError(FileMessage(pattern, fileName, error));
    throw EFOpenError(FileMessage(pattern, fileName, error));
  }
  // The lock is checked before truncating, so a refused create leaves the file alone.
  int error = 0;
  if (!TakeShareLock(fd, create ? static_cast<WORD>(mode | fmOpenReadWrite) : mode)) {
    error = EWOULDBLOCK;
  } else if (create && ::ftruncate(fd, 0) != 0) {
    error = errno;
  } else {
    struct stat st{};
    // The system lets a directory be opened for reading, so it has to be refused here.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) error = EISDIR;
  }
  // The destructor does not run when the constructor throws, so the descriptor is closed here;
  // FHandle receives it only after the checks pass.
  if (error != 0) {
    ::close(fd);
    if (create) throw EFCreateError(FileMessage(pattern, fileName, error));
    throw EFOpenError(FileMessage(pattern, fileName, error));
  }
  FHandle = fd;
}

TFileStream::~TFileStream() {
  if (FHandle >= 0) ::close(FHandle);
}

// --- TCustomMemoryStream ---

Integer TCustomMemoryStream::Read(void* buffer, Integer count) {
  // Seek does not clamp, so the position may lie below 0 or past the end, where a read answers 0.
  // With size 10, position 7 and count 5, 3 bytes move.
  if (count <= 0 || FPosition < 0 || FPosition >= FSize) return 0;
  const Int64 n = std::min<Int64>(count, FSize - FPosition);
  std::memcpy(buffer, static_cast<const char*>(FMemory) + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return static_cast<Integer>(n);
}

Int64 TCustomMemoryStream::Seek(Int64 offset, WORD origin) {
  switch (origin) {
    case soFromCurrent: FPosition += offset; break;
    case soFromEnd: FPosition = FSize + offset; break;
    default: FPosition = offset; break;
  }
  return FPosition;
}

void TCustomMemoryStream::SaveToStream(TStream* stream) {
  Int64 done = 0;
  while (done < FSize) {
    // A single transfer has a 32-bit count, so larger content goes out in pieces of at most
    // 0x40000000 bytes.
    const Integer n = static_cast<Integer>(std::min<Int64>(FSize - done, 0x40000000));
    stream->WriteBuffer(static_cast<const char*>(FMemory) + done, n);
    done += n;
  }
}

void TCustomMemoryStream::SaveToFile(const String& fileName) {
  TFileStream file(fileName, fmCreate);
  SaveToStream(&file);
}

void TCustomMemoryStream::SetPointer(void* ptr, Int64 size) {
  FMemory = ptr;
  FSize = size;
}

// --- TMemoryStream ---

TMemoryStream::~TMemoryStream() { Clear(); }

// Leaves FCapacity at 0 and FMemory null, so the second Clear, run by the base destructor after
// ~TBytesStream, frees nothing.
void TMemoryStream::Clear() {
  SetCapacity(0);
  FSize = 0;
  FPosition = 0;
}

void TMemoryStream::SetCapacity(Int64 newCapacity) {
  // Realloc may round the capacity; the size stays what the caller set.
  const Int64 size = FSize;
  // Realloc takes newCapacity by reference, so the next line stores the rounded value. If it
  // throws, pointer, size and capacity keep their old values.
  SetPointer(Realloc(newCapacity), size);
  FCapacity = newCapacity;
}

void* TMemoryStream::Realloc(Int64& newCapacity) {
  // Rounds up to a multiple of kMemoryDelta, which must be a power of two for the mask to work:
  // 10000 becomes 16384. A request equal to the current FSize is taken exactly.
  if (newCapacity > 0 && newCapacity != FSize) newCapacity = (newCapacity + (kMemoryDelta - 1)) & ~(kMemoryDelta - 1);
  if (newCapacity == FCapacity) return FMemory;
  if (newCapacity == 0) {
    std::free(FMemory);
    return nullptr;
  }
  void* block = std::realloc(FMemory, static_cast<size_t>(newCapacity));
  if (block == nullptr) throw EOutOfMemory(Utf8ToString(kOutOfMemory));
  return block;
}

void TMemoryStream::SetSize(Int64 newSize) {
  if (newSize < 0) newSize = 0;
  const Int64 oldPosition = FPosition;
  // Runs before FSize changes, because Realloc compares the request with the old size.
  SetCapacity(newSize);
  FSize = newSize;
  if (oldPosition > newSize) Seek(0, soFromEnd);
}

Integer TMemoryStream::Write(const void* buffer, Integer count) {
  if (FPosition < 0 || count <= 0) return 0;
  // With size 10, position 15 and count 5, `end` is 20: bytes 10 to 14 become zero, the data fills
  // 15 to 19 and the size becomes 20.
  const Int64 end = FPosition + count;
  if (end > FSize) {
    if (end > FCapacity) SetCapacity(end);
    // A write past the end leaves a zero-filled gap rather than stale memory.
    if (FPosition > FSize) std::memset(static_cast<char*>(FMemory) + FSize, 0, static_cast<size_t>(FPosition - FSize));
    FSize = end;
  }
  std::memcpy(static_cast<char*>(FMemory) + FPosition, buffer, static_cast<size_t>(count));
  FPosition = end;
  return count;
}

void TMemoryStream::LoadFromStream(TStream* stream) {
  stream->SetPosition(0);
  const Int64 count = stream->GetSize();
  // The size changes before any byte is read, so an EReadError from the loop leaves the new size
  // in place.
  SetSize(count);
  Int64 done = 0;
  while (done < count) {
    const Integer n = static_cast<Integer>(std::min<Int64>(count - done, 0x40000000));
    stream->ReadBuffer(static_cast<char*>(FMemory) + done, n);
    done += n;
  }
  FPosition = 0;
}

void TMemoryStream::LoadFromFile(const String& fileName) {
  // The shared lock lets other streams read the file but refuses new writers until `file` is
  // destroyed.
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&file);
}

// --- TBytesStream ---

TBytesStream::TBytesStream(TBytes bytes) : FBytes(std::move(bytes)) {
  FCapacity = static_cast<Int64>(FBytes.size());
  // FBytes owns the block and FMemory only points into it, so each resize must be followed by a
  // new SetPointer, as SetCapacity does.
  SetPointer(FBytes.empty() ? nullptr : FBytes.data(), FCapacity);
}

TBytesStream::~TBytesStream() { Clear(); }

void* TBytesStream::Realloc(Int64& newCapacity) {
  if (newCapacity > 0 && newCapacity != FSize) newCapacity = (newCapacity + (kMemoryDelta - 1)) & ~(kMemoryDelta - 1);
  try {
    FBytes.resize(static_cast<size_t>(newCapacity));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(Utf8ToString(kOutOfMemory));
  }
  // resize(0) keeps the vector's allocation; swapping with an empty temporary releases it.
  if (newCapacity == 0) TBytes().swap(FBytes);
  return FBytes.empty() ? nullptr : FBytes.data();
}

// --- TStringStream ---

TStringStream::TStringStream(std::string_view data) : TBytesStream(TBytes(data.begin(), data.end())) {}

// The temporary from StringToAnsi lives until the delegated constructor has copied its bytes.
TStringStream::TStringStream(const String& text) : TStringStream(std::string_view(StringToAnsi(text))) {}

std::string TStringStream::GetDataString() const {
  const auto* p = static_cast<const char*>(FMemory);
  // Cuts at FSize because the block may include spare capacity.
  return p ? std::string(p, static_cast<size_t>(FSize)) : std::string();
}

std::string TStringStream::ReadString(Integer count) {
  const Int64 available = std::max<Int64>(0, std::min<Int64>(count, FSize - FPosition));
  std::string result(static_cast<size_t>(available), '\0');
  // At a negative position `available` can be positive while Read answers 0, so the result is
  // trimmed to what was read.
  result.resize(static_cast<size_t>(Read(result.data(), static_cast<Integer>(result.size()))));
  return result;
}

void TStringStream::WriteString(std::string_view data) {
  WriteBuffer(data.data(), static_cast<Integer>(data.size()));
}

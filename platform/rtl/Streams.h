// Byte streams: the abstract TStream with its buffer and copy helpers, streams
// over file descriptors (THandleStream, TFileStream with the platform's open
// and share modes) and streams over memory (TCustomMemoryStream,
// TMemoryStream, TBytesStream, TStringStream).
//
// Positions and sizes are 64-bit; the count of a single transfer is 32-bit as
// on the platform.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Objects.h"
#include "platform/rtl/WinDef.h"

// A file descriptor; -1 is the invalid handle.
using THandle = int;
using TBytes = std::vector<std::uint8_t>;

// Origins of Seek.
enum : WORD { soFromBeginning = 0, soFromCurrent = 1, soFromEnd = 2 };
enum TSeekOrigin : WORD { soBeginning = soFromBeginning, soCurrent = soFromCurrent, soEnd = soFromEnd };

// Open modes of TFileStream: one access mode or fmCreate, or'ed with one share mode.
inline constexpr WORD fmCreate = 0xFF00;
inline constexpr WORD fmOpenRead = 0x0000;
inline constexpr WORD fmOpenWrite = 0x0001;
inline constexpr WORD fmOpenReadWrite = 0x0002;
inline constexpr WORD fmShareCompat = 0x0000;
inline constexpr WORD fmShareExclusive = 0x0010;
inline constexpr WORD fmShareDenyWrite = 0x0020;
inline constexpr WORD fmShareDenyRead = 0x0030;
inline constexpr WORD fmShareDenyNone = 0x0040;

class TStream : public TObject {
  ORV_CLASS(TStream, TObject)

 public:
  // Transfer up to `count` bytes and answer how many moved; a short count is no error.
  virtual Integer Read(void* buffer, Integer count) = 0;
  virtual Integer Write(const void* buffer, Integer count) = 0;
  // Answers the new position. `origin` is one of soFromBeginning, soFromCurrent, soFromEnd.
  virtual Int64 Seek(Int64 offset, WORD origin) = 0;

  // Transfer exactly `count` bytes or raise EReadError / EWriteError.
  void ReadBuffer(void* buffer, Integer count);
  void WriteBuffer(const void* buffer, Integer count);
  // Copies `count` bytes from `source`'s current position; a count of 0 copies
  // the whole source from its start. Raises EReadError when the source runs short.
  Int64 CopyFrom(TStream* source, Int64 count);

  Int64 GetPosition() { return Seek(0, soFromCurrent); }
  void SetPosition(Int64 pos) { Seek(pos, soFromBeginning); }
  virtual Int64 GetSize();
  // The default cannot resize; streams that can override it.
  virtual void SetSize(Int64 newSize);
};

// A stream over an open file descriptor that it does not close.
class THandleStream : public TStream {
  ORV_CLASS(THandleStream, TStream)

 public:
  explicit THandleStream(THandle handle) : FHandle(handle) {}

  Integer Read(void* buffer, Integer count) override;
  Integer Write(const void* buffer, Integer count) override;
  Int64 Seek(Int64 offset, WORD origin) override;
  void SetSize(Int64 newSize) override;
  THandle GetHandle() const { return FHandle; }

 protected:
  // For descendants that open the handle in their own constructor.
  THandleStream() = default;
  THandle FHandle = -1;
};

// A file opened (or created) by name; closes it when destroyed.
//
// Share modes hold advisory locks (flock) on the file, so they are enforced
// between streams of this system, in one process or several, but not against
// programs that ignore the locks:
//   fmShareExclusive and fmShareDenyRead hold an exclusive lock;
//   fmShareDenyWrite holds a shared lock;
//   fmShareDenyNone and fmShareCompat hold none, but an open for writing fails
//   while another stream holds any lock, and an open for reading fails while
//   one holds an exclusive lock.
// fmShareDenyRead therefore also denies writers, and two fmShareDenyWrite
// streams that both write are not refused.
class TFileStream : public THandleStream {
  ORV_CLASS(TFileStream, THandleStream)

 public:
  // Raises EFCreateError (fmCreate) or EFOpenError with the file name.
  // `rights` are the permission bits of a created file (before the umask).
  TFileStream(const String& fileName, WORD mode, Cardinal rights = 0666);
  ~TFileStream() override;

  const String& GetFileName() const { return FFileName; }

 private:
  String FFileName;
};

// A stream over a block of memory that it does not grow.
class TCustomMemoryStream : public TStream {
  ORV_CLASS(TCustomMemoryStream, TStream)

 public:
  Integer Read(void* buffer, Integer count) override;
  Int64 Seek(Int64 offset, WORD origin) override;
  Int64 GetSize() override { return FSize; }
  // Writes the whole content, whatever the position.
  void SaveToStream(TStream* stream);
  void SaveToFile(const String& fileName);
  void* GetMemory() const { return FMemory; }

 protected:
  // Sets the block the stream reads; the stream does not take ownership.
  void SetPointer(void* ptr, Int64 size);

  void* FMemory = nullptr;
  Int64 FSize = 0;
  Int64 FPosition = 0;
};

// A growing stream in memory.
//
// Descendants that manage the block themselves override Realloc; since the
// destructor here frees through its own Realloc, such a descendant calls
// Clear() in its destructor.
class TMemoryStream : public TCustomMemoryStream {
  ORV_CLASS(TMemoryStream, TCustomMemoryStream)

 public:
  TMemoryStream() = default;
  ~TMemoryStream() override;

  Integer Write(const void* buffer, Integer count) override;
  void SetSize(Int64 newSize) override;
  void Clear();
  // Replaces the content by the whole of `stream`, read from its start.
  void LoadFromStream(TStream* stream);
  void LoadFromFile(const String& fileName);
  Int64 GetCapacity() const { return FCapacity; }

 protected:
  void SetCapacity(Int64 newCapacity);
  // Answers a block of `newCapacity` bytes holding the old content (or
  // nullptr for 0); may round `newCapacity` up. Raises EOutOfMemory.
  virtual void* Realloc(Int64& newCapacity);

  Int64 FCapacity = 0;
};

// A memory stream whose block is a TBytes.
class TBytesStream : public TMemoryStream {
  ORV_CLASS(TBytesStream, TMemoryStream)

 public:
  explicit TBytesStream(TBytes bytes = {});
  ~TBytesStream() override;

  // The block; it may be longer than GetSize() (it includes the spare capacity).
  const TBytes& GetBytes() const { return FBytes; }

 protected:
  void* Realloc(Int64& newCapacity) override;

 private:
  TBytes FBytes;
};

// A memory stream of bytes that reads and writes std::string.
class TStringStream : public TBytesStream {
  ORV_CLASS(TStringStream, TBytesStream)

 public:
  explicit TStringStream(std::string_view data = {});
  // The text in the ANSI code page.
  explicit TStringStream(const String& text);

  // The whole content as bytes.
  std::string GetDataString() const;
  // Reads up to `count` bytes from the position.
  std::string ReadString(Integer count);
  void WriteString(std::string_view data);
};

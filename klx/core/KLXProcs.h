// General routines of the KLX runtime: rectangle and number helpers, program
// and system folders, path shortening for display, opening of addresses, the
// block and stream compression KLX stores compressed data with, and raw memory
// access.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/rtl/Objects.h"
#include "platform/rtl/RtlString.h"
#include "platform/rtl/WinDef.h"

class TStream;

// The folder a file name lives in.
enum TKLXPathPrefix { ppWindows, ppSystem, ppProgram, ppFixed };

// Rectangles and numbers.
void KLXInflateRectCopy(const TRect& src, int delta, TRect& dest);
void KLXAdjustRect(TRect& r, int dLeft, int dTop, int dRight, int dBottom);
void KLXScaleRectInto(const TRect& src, const TRect& target, TRect& dest);
bool KLXRectInRect(const TRect& inner, const TRect& outer);
void KLXCenterRect(int w, int areaW, int h, int areaH, TRect& r);
int KLXRectWidth(const TRect& r);
int KLXRectHeight(const TRect& r);
void KLXRectSize(const TRect& r, int& width, int& height);
void KLXRotatedRectBounds(TRect& r, double angle);
Integer KLXMaxOfArray(const std::vector<Integer>& a);
Integer KLXMinOfArray(const std::vector<Integer>& a);
long double KLXMinOfFloatArray(const std::vector<long double>& a);
Cardinal KLXByteSwap32(Cardinal v);
int KLXSign(Integer v);
Int64 KLXIntPower(Integer base, Integer exponent);
Integer KLXIncrement(Integer& i);
const Char* KLXPCharOrNil(const String& s);
const Char* KLXWidePCharOrNil(const String& s);
TRect* KLXRectPointer(TRect& r);

// Folders and paths. Folders end without a delimiter, except KLXProgramDir.
String KLXWindowsDir();
String KLXSystemDir();
String KLXProgramDir();
// The program's full path.
String KLXProgramPath();
void KLXGetPrefixPath(TKLXPathPrefix prefix, bool withDelimiter, String& path);
// Drops leading folders ("/.../c/name") until the path fits `maxLen`; the
// shortest result is the bare file name.
void KLXShortenPath(const String& path, int maxLen, String& result);

// Opens a web or mail address with the desktop's handler.
bool KLXShellOpenURL(const String& url, bool keepWww);

// LZRW blocks. A block of `count` source bytes needs KLXLZBlockBound(count)
// bytes of output room. A stored block is one byte longer than its source, so
// a source may hold at most KLXLZMaxSource bytes (ERangeError otherwise).
constexpr int KLXLZBlockBound(int count) { return count + 6; }
inline constexpr int KLXLZMaxSource = 65534;
WORD KLXLZCompress(const void* source, void* dest, WORD count);
// Expands a block into at most `destCapacity` bytes; raises EReadError for a
// damaged block or one that would expand beyond the room.
int KLXLZDecompress(const void* source, void* dest, WORD blockLen, int destCapacity);

// zlib streams at level 9; `dest` is replaced by the output. `maxOutput` (when
// not negative) refuses output beyond that size. Raise Exception
// "Compression error <status>" for a zlib failure.
Integer KLXZCompressBuf(const void* source, Integer count, std::vector<std::uint8_t>& dest);
Integer KLXZDecompressBuf(const void* source, Integer count, std::vector<std::uint8_t>& dest, Integer maxOutput = -1);

// The chunked compressed-stream format: a 32-bit total, then chunks each with
// its 32-bit length. Mode 0 chunks are LZRW blocks, mode 1 zlib streams.
inline constexpr int KLXLZChunkSize = 32781;
inline constexpr int KLXZChunkSize = 32767;
// Compresses `count` bytes from the source's position.
void KLXCompressStream(TStream* source, TStream* dest, Integer count, BYTE mode);
// Raises EReadError for a damaged or truncated stream.
void KLXDecompressStream(TStream* source, TStream* dest, BYTE mode);

// Access to memory of any element width; the memory is not owned.
class TKLXRawMemory : public TObject {
  ORV_CLASS(TKLXRawMemory, TObject)

 public:
  TKLXRawMemory() = default;
  explicit TKLXRawMemory(void* memory) : FMemory(memory) {}

  void* GetMemory() const { return FMemory; }
  void SetMemory(void* memory) { FMemory = memory; }
  Integer GetOffsetSize() const { return FOffsetSize; }
  void SetOffsetSize(Integer size);
  Integer GetBaseOffset() const { return FBaseOffset; }
  void SetBaseOffset(Integer offset) { FBaseOffset = offset; }

  BYTE GetByte(Integer index) const;
  WORD GetWord(Integer index) const;
  Integer GetInteger(Integer index) const;
  void SetByte(Integer index, BYTE value);
  void SetWord(Integer index, WORD value);
  void SetInteger(Integer index, Integer value);

 private:
  std::uint8_t* Address(Integer index) const;

  void* FMemory = nullptr;
  Integer FOffsetSize = 1;
  Integer FBaseOffset = 0;
};

// The stream and file forms of the containers and image lists: integer
// primitives, plain and compressed blocks, the BMP builder, list files with
// their marker and offset table, and the form-data references to the global
// lists. Everything read is checked against what the stream holds, so damaged
// or cut data raises EReadError instead of reading beyond it.
#include <cstring>

#include "klx/core/KLXCont.h"
#include "klx/core/KLXWave.h"
#include "platform/classes/Filer.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtilsFormat.h"
#include "platform/vcl/Graphics.h"

namespace {

// Moves list entries between memory and streams in two layers. The lower one frames a bitmap,
// string list or wave as a block, and the block does not record whether it is compressed, so the
// reader must pass the same flag as the writer. The upper one lays out a list file as marker,
// count, offset table and records. LoadItems walks the records in order, whereas
// KLXReadContainerHeader and KLXReadItemAt use the table to fetch one record without reading those
// before it.
constexpr int kMarkerLength = 9;
// The markers by kind; kinds 4 and 5 belong to no list of this system.
constexpr const char* kMarkers[] = {"\x08KLXIML30", "\x08KLXBML30", "\x08KLXWVL30",
                                    "\x08KLXSLL30", "\x08KLXGLL50", "\x08KLXIML30"};
// Compression and decompression must be given the same mode, or existing blocks become unreadable.
constexpr BYTE kLzrwMode = 0;
constexpr char16_t kCannotOpen[] = u"Datei %s kann nicht geöffnet werden";
constexpr char16_t kBadBitmap[] = u"Bitmap ist ungültig";
constexpr char16_t kReadError[] = u"Stream read error";

[[noreturn]] void ReadFailure() { throw EReadError(kReadError); }

Int64 Remaining(TStream* stream) { return stream->GetSize() - stream->GetPosition(); }

// Reads a block (plain or compressed) into `content`, rewound.
void ReadBlock(TStream* stream, bool compressed, TMemoryStream& content) {
  content.Clear();
  if (compressed) {
    KLXDecompressStream(stream, &content, kLzrwMode);
  } else {
    const Integer length = KLXReadInteger(stream);
    // The length is checked before memory is reserved, so a damaged value cannot trigger a huge
    // allocation.
    if (length < 0 || length > Remaining(stream)) ReadFailure();
    content.SetSize(length);
    if (length > 0) stream->ReadBuffer(content.GetMemory(), length);
  }
  // The loaders read from the current position, so the content has to be rewound.
  content.SetPosition(0);
}

// Writes `content` from its start as a block.
void WriteBlock(TStream* stream, TMemoryStream& content, bool compressed) {
  // The content was just written and its position stands at the end; compression would otherwise
  // start there.
  content.SetPosition(0);
  const auto size = static_cast<Integer>(content.GetSize());
  if (compressed) {
    KLXCompressStream(&content, stream, size, kLzrwMode);
  } else {
    // A plain block is its length followed by the bytes; empty content is stored as a length of 0
    // alone.
    KLXWriteInteger(stream, size);
    if (size > 0) stream->WriteBuffer(content.GetMemory(), size);
  }
}

// Formats without a fixed entry here, device-dependent ones included, count as 32 bits.
int OwnBitCount(TBitmap* bitmap) {
  switch (bitmap->GetPixelFormat()) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit:
    case pf16bit: return 16;
    case pf24bit: return 24;
    default: return 32;
  }
}

// The number of colors is translated to its power of two, so 256 gives 8 bits. Any other number
// falls back to the bitmap's own depth.
int BitCountOfColors(TBitmap* bitmap, int colors) {
  switch (colors) {
    case 2: return 1;
    case 16: return 4;
    case 256: return 8;
    case 65536: return 16;
    default: return OwnBitCount(bitmap);
  }
}

// Copying bytes avoids an unaligned store. The machine's byte order is kept, which on Windows is
// the little-endian order BMP requires.
void Put16(std::uint8_t* p, std::uint16_t v) { std::memcpy(p, &v, 2); }
void Put32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

String CannotOpen(const String& fileName, const String& what) {
  return Format(kCannotOpen, {fileName}) + u": " + what;
}

}  // namespace

void KLXWriteInteger(TStream* stream, Integer value) { stream->WriteBuffer(&value, sizeof value); }

// ReadBuffer raises when the stream ends early, so a partly read value is never returned.
Integer KLXReadInteger(TStream* stream) {
  Integer value = 0;
  stream->ReadBuffer(&value, sizeof value);
  return value;
}

void KLXWriteByte(TStream* stream, BYTE value) { stream->WriteBuffer(&value, 1); }

BYTE KLXReadByte(TStream* stream) {
  BYTE value = 0;
  stream->ReadBuffer(&value, 1);
  return value;
}

// ---- the BMP builder ---------------------------------------------------------------------

void KLXBitmapToDIBStream(TStream* stream, TBitmap* bitmap, int colors) {
  if (!bitmap || bitmap->GetEmpty() || !bitmap->GetHandle()) throw Exception(kBadBitmap);
  if (bitmap->GetMonochrome()) colors = 2;
  int bits = BitCountOfColors(bitmap, colors);
  // Depths of 16 and 32 are written as 24, which needs neither color table nor bit masks.
  if (bits == 16 || bits == 32) bits = 24;
  const int w = bitmap->GetWidth(), h = bitmap->GetHeight();
  // The table has four bytes for each of the 2^bits colors: 8 bytes at 1 bit, 1024 at 8 bits, none
  // at 24.
  const std::size_t tableSize = bits == 24 ? 0 : 4u << bits;
  const std::size_t infoSize = 40 + tableSize;
  // Rows are padded to a multiple of four bytes. At 24 bits a width of 10 is 240 bits, rounded up
  // to 8 words, so 32 bytes.
  const std::size_t imageSize = static_cast<std::size_t>(h) * (((static_cast<std::size_t>(w) * bits + 31) / 32) * 4);
  constexpr std::size_t kFileHeader = 14;
  std::vector<std::uint8_t> image(kFileHeader + infoSize + imageSize);
  image[0] = 'B';
  image[1] = 'M';
  Put32(&image[2], static_cast<std::uint32_t>(image.size()));
  // Offset of the pixels from the start of the file, for example 14 + 40 + 1024 = 1078 at 8 bits.
  Put32(&image[10], static_cast<std::uint32_t>(kFileHeader + infoSize));

  auto* info = reinterpret_cast<BITMAPINFO*>(&image[kFileHeader]);
  // The header is written field by field: the buffer need not be aligned.
  std::vector<std::uint8_t> infoCopy(std::max(infoSize, sizeof(BITMAPINFO)));
  // The scratch buffer is at least sizeof(BITMAPINFO), because at 24 bits infoSize is 40 and the
  // full structure is larger.
  auto* bmi = reinterpret_cast<BITMAPINFO*>(infoCopy.data());
  bmi->bmiHeader = BITMAPINFOHEADER{};
  bmi->bmiHeader.biWidth = w;
  // A positive height means the rows are stored bottom-up.
  bmi->bmiHeader.biHeight = h;
  bmi->bmiHeader.biPlanes = 1;
  bmi->bmiHeader.biBitCount = static_cast<WORD>(bits);
  bmi->bmiHeader.biCompression = BI_RGB;
  HDC dc = CreateCompatibleDC(nullptr);
  const int rows = GetDIBits(dc, bitmap->GetHandle(), 0, static_cast<UINT>(h), &image[kFileHeader + infoSize], bmi,
                             DIB_RGB_COLORS);
  // Released before the row check, so the exception cannot leak the device context.
  DeleteDC(dc);
  if (rows != h) throw Exception(kBadBitmap);
  // This brings over the color table behind the header; the header fields are then set again one
  // by one.
  std::memcpy(info, infoCopy.data(), infoSize);
  std::uint8_t* hdr = &image[kFileHeader];
  Put32(hdr + 0, 40);
  Put32(hdr + 4, static_cast<std::uint32_t>(w));
  Put32(hdr + 8, static_cast<std::uint32_t>(h));
  Put16(hdr + 12, 1);
  Put16(hdr + 14, static_cast<std::uint16_t>(bits));
  Put32(hdr + 16, BI_RGB);
  Put32(hdr + 20, static_cast<std::uint32_t>(imageSize));
  // Clears the last 16 header bytes, up to the table. A zero count of used colors means the full
  // 2^bits entries, which matches tableSize.
  std::memset(hdr + 24, 0, 16);
  const Int64 start = stream->GetPosition();
  stream->WriteBuffer(image.data(), static_cast<Integer>(image.size()));
  // The stream is left at the start of the image, ready for reading; a caller that wants to append
  // must move to the end first.
  stream->SetPosition(start);
}

// ---- blocks ---------------------------------------------------------------------------

void KLXWriteBitmapBlock(TStream* stream, TBitmap* bitmap, bool compressed, int colors) {
  TMemoryStream content;
  // The value -1 keeps the bitmap's own stream form; other values go through the BMP builder. Both
  // are read back by the same LoadFromStream call.
  if (colors == -1)
    bitmap->SaveToStream(&content);
  else
    KLXBitmapToDIBStream(&content, bitmap, colors);
  WriteBlock(stream, content, compressed);
}

void KLXReadBitmapBlock(TStream* stream, TBitmap* bitmap, bool compressed) {
  TMemoryStream content;
  ReadBlock(stream, compressed, content);
  bitmap->LoadFromStream(&content);
}

void KLXWriteStringsBlock(TStream* stream, TStrings* strings, bool compressed) {
  TMemoryStream content;
  // Reading uses the same encoding, and the two must stay in step for stored text to survive.
  strings->SaveToStream(&content, TEncoding::Default);
  WriteBlock(stream, content, compressed);
}

void KLXReadStringsBlock(TStream* stream, TStrings* strings, bool compressed) {
  TMemoryStream content;
  ReadBlock(stream, compressed, content);
  strings->LoadFromStream(&content, TEncoding::Default);
}

// A wave writes its own stream form, so the shared block helpers are not used in either direction.
void KLXWriteWaveBlock(TStream* stream, TKLXWave* wave, bool compressed) {
  if (compressed)
    wave->SaveCompressedToStream(stream);
  else
    wave->SaveToStreamEx(stream);
}

void KLXReadWaveBlock(TStream* stream, TKLXWave* wave, bool compressed) {
  if (compressed)
    wave->LoadCompressedFromStream(stream);
  else
    wave->LoadFromStreamEx(stream);
}

// ---- list files ---------------------------------------------------------------------------

const char* KLXListMarker(BYTE kind) { return kind < std::size(kMarkers) ? kMarkers[kind] : kMarkers[0]; }

// The nine bytes are the length byte 8 and eight characters; the terminating zero is not written.
// An unknown kind gets the first marker.
void KLXWriteListMarker(TStream* stream, BYTE kind) { stream->WriteBuffer(KLXListMarker(kind), kMarkerLength); }

void KLXReadListMarker(TStream* stream, BYTE kind, const String& fileName, const String& className) {
  char marker[kMarkerLength] = {};
  // Read is used instead of ReadBuffer so that a file too short for a marker gives the same
  // message as one with a wrong marker.
  if (stream->Read(marker, kMarkerLength) != kMarkerLength ||
      std::memcmp(marker, KLXListMarker(kind), kMarkerLength) != 0)
    throw Exception(CannotOpen(fileName, className));
}

void TKLXItemList::SaveItems(TStream* stream, bool withOffsets) const {
  const Integer n = Count();
  KLXWriteInteger(stream, n);
  const Int64 table = stream->GetPosition();
  std::vector<Integer> offsets(static_cast<std::size_t>(n), 0);
  // Zeros reserve the place of the table, since the offsets are known only after the records are
  // written.
  if (withOffsets && n > 0) stream->WriteBuffer(offsets.data(), 4 * n);
  for (Integer i = 0; i < n; ++i) {
    // Offsets count from the start of the stream. In a file with 3 items the first is 9 + 4 + 12 =
    // 25.
    offsets[i] = static_cast<Integer>(stream->GetPosition());
    FItems[i]->WriteItemData(stream);
  }
  if (withOffsets && n > 0) {
    const Int64 end = stream->GetPosition();
    stream->SetPosition(table);
    stream->WriteBuffer(offsets.data(), 4 * n);
    // Returning to the end lets the caller go on writing behind the records.
    stream->SetPosition(end);
  }
}

void TKLXItemList::LoadItems(TStream* stream, bool withOffsets) {
  InUpdate([&] {
    Clear();
    const Integer n = KLXReadInteger(stream);
    // Every record takes at least its flag byte.
    if (n < 0 || n > Remaining(stream)) ReadFailure();
    if (withOffsets && n > 0) {
      // The product is formed in 64 bits because 4 * n can exceed an Integer, as with n =
      // 600000000.
      if (Int64(4) * n > Remaining(stream)) ReadFailure();
      // The table is skipped, as the records follow one another in order.
      stream->Seek(Int64(4) * n, soFromCurrent);
    }
    for (Integer i = 0; i < n; ++i) {
      TKLXListItem* item = NewItem();
      // Added before it is read, so the list already holds the item if reading raises. The
      // previous items are gone by then.
      Add(item);
      item->ReadItemData(stream);
    }
  });
}

void TKLXItemList::SaveToFile(const String& fileName) const {
  TFileStream file(fileName, fmCreate);
  KLXWriteListMarker(&file, FKind);
  SaveItems(&file, true);
}

void TKLXItemList::LoadFromFile(const String& fileName, const String& className) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  KLXReadListMarker(&file, FKind, fileName, className);
  // The file form always has the table, so this flag must match the one in SaveToFile.
  LoadItems(&file, true);
}

BYTE KLXReadContainerHeader(const String& fileName, Integer& count, std::vector<Integer>* offsets) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  char marker[kMarkerLength] = {};
  file.ReadBuffer(marker, kMarkerLength);
  BYTE kind = KLXUnknownListKind;
  // The first match wins, so kind 5, which shares its marker with kind 0, is reported as 0.
  for (BYTE k = 0; k < std::size(kMarkers); ++k)
    if (std::memcmp(marker, kMarkers[k], kMarkerLength) == 0) {
      kind = k;
      break;
    }
  count = KLXReadInteger(&file);
  // For an unknown marker the vector stays untouched, and count is merely whatever four bytes
  // followed.
  if (kind != KLXUnknownListKind && offsets) {
    if (count < 0 || Int64(4) * count > Remaining(&file)) ReadFailure();
    offsets->assign(static_cast<std::size_t>(count), 0);
    if (count > 0) file.ReadBuffer(offsets->data(), 4 * count);
  }
  return kind;
}

// False means that no table was given; a bad index or offset raises instead.
bool KLXReadItemAt(TStream* stream, const std::vector<Integer>* offsets, int index, TKLXListItem* item) {
  if (!offsets) return false;
  if (index < 0 || index >= static_cast<int>(offsets->size())) throw EListError(u"List index out of bounds");
  const Integer at = (*offsets)[index];
  if (at < 0 || at > stream->GetSize()) ReadFailure();
  stream->SetPosition(at);
  item->ReadItemData(stream);
  return true;
}

bool KLXReadItemFromFile(const String& fileName, BYTE kind, const std::vector<Integer>* offsets, TKLXListItem* item,
                         int index) {
  std::vector<Integer> own;
  if (!offsets) {
    Integer count = 0;
    if (KLXReadContainerHeader(fileName, count, &own) != kind) throw Exception(CannotOpen(fileName, fileName));
    // Points at the local vector, which lives until the read below has finished.
    offsets = &own;
  }
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  return KLXReadItemAt(&file, offsets, index, item);
}

// ---- form data ------------------------------------------------------------------------------

void KLXWriteGlobalListRef(TWriter* writer, TCustomImageList* imageList) {
  TKLXContainer* global = KLXGlobalContainer();
  if (!global || !imageList) return;
  if (imageList == global->GetBitmapList())
    writer->WriteString(u"KLXBML30");
  else if (imageList == global->GetImageList())
    writer->WriteString(u"KLXIML30");
}

TCustomImageList* KLXReadGlobalListRef(TReader* reader) {
  // The string is read before the container is tested, so the reader moves past it even when there
  // is no global container.
  const String marker = reader->ReadString();
  TKLXContainer* global = KLXGlobalContainer();
  if (!global) return nullptr;
  if (marker == u"KLXBML30") return global->GetBitmapList();
  if (marker == u"KLXIML30") return global->GetImageList();
  return nullptr;
}

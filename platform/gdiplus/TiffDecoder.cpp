// TIFF pictures through libtiff's RGBA interface over the bytes in memory.
#include "platform/gdiplus/TiffDecoder.h"

#include "platform/gdiplus/TiffApi.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/RtlString.h"

namespace {

// Reads a TIFF picture from memory into a 32-bit surface. DecodeTiff checks the signature, opens
// libtiff over a Source through the callbacks here, and checks the size tags before it allocates
// the raster. libtiff then converts the file's pixel layout into packed RGBA words, which the last
// loop reorders in place for the surface. Errors libtiff reports land in `message` by way of
// OnError, and Fail throws them, or a fixed text where none was reported.
struct Source {
  const std::uint8_t* data;
  std::uint64_t size;
  std::uint64_t pos = 0;
};

// Seek can place pos beyond the end, so that is tested before the subtraction, which would
// otherwise wrap. A short or zero count tells libtiff that the data has ended.
tmsize_t Read(thandle_t h, void* buffer, tmsize_t count) {
  auto* s = static_cast<Source*>(h);
  if (count <= 0 || s->pos >= s->size) return 0;
  const std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(count), s->size - s->pos);
  std::memcpy(buffer, s->data + s->pos, static_cast<std::size_t>(n));
  s->pos += n;
  return static_cast<tmsize_t>(n);
}
// The file is opened for reading, so nothing is accepted here.
tmsize_t Write(thandle_t, void*, tmsize_t) { return 0; }
toff_t Seek(thandle_t h, toff_t offset, int whence) {
  auto* s = static_cast<Source*>(h);
  // Offsets from the current place or the end come as unsigned values that wrap.
  const std::uint64_t base = whence == SEEK_CUR ? s->pos : whence == SEEK_END ? s->size : 0;
  // With size 1000, SEEK_END and an offset of -10 give 990. The result is not limited to the size;
  // Read deals with positions past the end.
  s->pos = base + offset;
  return s->pos;
}
// The bytes belong to DecodeTiff's caller, so there is nothing to release.
int Close(thandle_t) { return 0; }
toff_t Size(thandle_t h) { return static_cast<Source*>(h)->size; }
int Map(thandle_t, void**, toff_t*) { return 0; }
void Unmap(thandle_t, void*, toff_t) {}

// The first error libtiff reports is the one that says what is wrong.
int OnError(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
  auto* message = static_cast<std::string*>(user);
  // Later errors often only follow from the first; returning 1 keeps them from libtiff's global
  // handler as well.
  if (!message->empty()) return 1;
  char text[256];
  std::vsnprintf(text, sizeof text, fmt, ap);
  *message = std::string(module ? module : "TIFF") + ": " + text;
  return 1;
}
int OnWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

[[noreturn]] void Fail(const std::string& what) { throw EInvalidGraphic(u"TIFF: " + Utf8ToString(what)); }

// Closes the handle on every way out once it is open. Source and message are declared earlier in
// DecodeTiff, so they still exist while TIFFClose runs.
struct Closer {
  TIFF* tif;
  ~Closer() { TIFFClose(tif); }
};

}  // namespace

bool IsTiffData(const void* data, std::size_t size) {
  if (!data || size < 4) return false;
  const auto* p = static_cast<const std::uint8_t*>(data);
  // Classic TIFF (42) and BigTIFF (43), in either byte order.
  return (p[0] == 'I' && p[1] == 'I' && (p[2] == 42 || p[2] == 43) && p[3] == 0) ||
         (p[0] == 'M' && p[1] == 'M' && p[2] == 0 && (p[3] == 42 || p[3] == 43));
}

TTiffPicture DecodeTiff(const void* data, std::size_t size) {
  if (!IsTiffData(data, size)) Fail("no TIFF signature");
  Source source{static_cast<const std::uint8_t*>(data), size};
  std::string message;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) throw EOutOfMemory(u"Out of memory reading a TIFF image");
  TIFFOpenOptionsSetErrorHandlerExtR(options, OnError, &message);
  TIFFOpenOptionsSetWarningHandlerExtR(options, OnWarning, nullptr);
  // No strip or table the file names may take more than the largest picture does.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kMaxTiffPixels * 4));
  // Not memory-mapped ("m"): libtiff reads through Read, which stays inside the bytes.
  TIFF* tif = TIFFClientOpenExt("picture", "rm", &source, Read, Write, Seek, Close, Size, Map, Unmap, options);
  // libtiff has taken over the settings by now, so the options are freed whether or not the open
  // succeeded.
  TIFFOpenOptionsFree(options);
  if (!tif) Fail(message.empty() ? "unreadable header" : message);
  Closer closer{tif};

  std::uint32_t w = 0, h = 0;
  std::uint16_t bits = 1, samples = 1, extra = 0;
  // Points into memory libtiff owns, so it is valid only while tif stays open.
  std::uint16_t* extraTypes = nullptr;
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h))
    Fail("the image has no size");
  // The defaulted calls supply the standard's values for missing tags, such as 1 bit and 1 sample.
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra, &extraTypes);
  if (w == 0 || h == 0) Fail("the picture is empty");
  const std::int64_t pixels = std::int64_t{w} * h;
  const std::int64_t packed = (pixels * bits * samples + 7) / 8;
  if (pixels > kMaxTiffPixels) Fail("the picture is larger than " + std::to_string(kMaxTiffPixels) + " pixels");
  // packed is the uncompressed size rounded up to whole bytes: 100 pixels of 1 bit and 1 sample
  // give (100 + 7) / 8 = 13. Comparing it with the file's size here refuses implausible dimensions
  // before the raster is allocated.
  if (packed / kTiffMaxRatio > static_cast<std::int64_t>(size))
    Fail("the data is too short for a picture of " + std::to_string(w) + " by " + std::to_string(h));

  // TIFFRGBAImageOK writes its explanation into a buffer that must hold 1024 characters.
  char reason[1024] = {};
  if (!TIFFRGBAImageOK(tif, reason)) Fail(reason);
  std::vector<std::uint32_t> raster(static_cast<std::size_t>(pixels));
  // Asking for the top-left orientation makes row 0 the top row, whatever the file uses; the final
  // 1 stops at the first read error.
  if (!TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 1))
    Fail(message.empty() ? "the pixel data cannot be read" : message);

  TTiffPicture picture;
  // An unspecified extra sample counts as alpha only beside at least three others: RGB plus one
  // does, grey plus one does not.
  picture.hasAlpha = extra > 0 && extraTypes != nullptr &&
                     (extraTypes[0] == EXTRASAMPLE_ASSOCALPHA || extraTypes[0] == EXTRASAMPLE_UNASSALPHA ||
                      (extraTypes[0] == EXTRASAMPLE_UNSPECIFIED && samples > 3));
  picture.bitsPerPixel = bits * samples;
  picture.surface.width = static_cast<int>(w);
  picture.surface.height = static_cast<int>(h);
  picture.surface.pixels = std::move(raster);
  // libtiff gives A, B, G, R from the high byte down, colours multiplied by alpha.
  for (std::uint32_t& p : picture.surface.pixels) {
    // Without an alpha channel the pixel is forced opaque.
    const std::uint32_t a = picture.hasAlpha ? TIFFGetA(p) : 0xFF;
    // Swaps red and blue: 0x80102030 from libtiff becomes 0x80302010. The colours stay multiplied
    // by alpha.
    p = (a << 24) | (TIFFGetR(p) << 16) | (TIFFGetG(p) << 8) | TIFFGetB(p);
  }
  return picture;
}

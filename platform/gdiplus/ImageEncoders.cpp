// GIF through giflib's encoder, TIFF through libtiff writing into memory.
#include "platform/gdiplus/ImageEncoders.h"

#include <gif_lib.h>
#include "platform/gdiplus/TiffApi.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

#include "platform/rtl/Exceptions.h"

namespace {

// Turns a surface into the bytes of a GIF or TIFF file, built in a memory buffer that the library
// fills through callbacks. EncodeGif has Palettise reduce the pixels to a colour table and
// indices, then writes screen descriptor, optional transparency extension, image descriptor and
// rows, in that order; closing the file completes the output. EncodeTiff sets the tags, writes
// converted rows, then the directory, and closes before it takes the buffer out of TiffMemory.
// Library failures end in Fail, whose text comes from giflib's error code or from the message
// TiffError stored.
[[noreturn]] void Fail(const std::string& what) { throw EInvalidGraphic(Utf8ToString(what)); }

// ---------------------------------------------------------------- GIF

constexpr int kGifMaxSide = 0xFFFF;
constexpr int kGifColours = 256;
constexpr std::uint32_t kHalfOpaque = 0x80;

// Alpha 127 counts as transparent and 128 as opaque.
bool Transparent(std::uint32_t p) { return (p >> 24) < kHalfOpaque; }

// Appends to the vector given to EGifOpen; returning n tells giflib that the whole block was
// written.
int GifWrite(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}

// Closes the file when an exception leaves EncodeGif. Closing can still write through GifWrite, so
// the output vector has to be declared before this object. A null gif means EncodeGif has already
// taken over the closing.
struct GifCloser {
  GifFileType* gif;
  ~GifCloser() {
    int error = 0;
    if (gif) EGifCloseFile(gif, &error);
  }
};

struct MapCloser {
  ColorMapObject* map;
  ~MapCloser() { GifFreeMapObject(map); }
};

// The colour table and every pixel's entry; `transparent` is the entry of
// transparent pixels, or -1 when there are none.
struct GifRaster {
  std::vector<GifColorType> colours;
  std::vector<GifPixelType> indices;
  int transparent = -1;
};

// Tries an exact table first and quantises only when there are too many colours. The transparent
// entry is added last, so indices already assigned stay valid. A fully transparent picture gets a
// table of just that entry, at index 0.
GifRaster Palettise(const TSurface& s) {
  GifRaster r;
  const std::size_t count = s.pixels.size();
  r.indices.resize(count);
  const bool anyTransparent = std::any_of(s.pixels.begin(), s.pixels.end(), Transparent);
  // Keeps one of the 256 entries free for transparency, so that its index still fits in a byte.
  const int room = kGifColours - (anyTransparent ? 1 : 0);
  // The picture's own colours, when they fit.
  std::unordered_map<std::uint32_t, int> entry;
  bool fits = true;
  for (std::size_t i = 0; i < count && fits; ++i) {
    if (Transparent(s.pixels[i])) continue;
    // Alpha is dropped here, so pixels of the same colour with alpha 0x80 and 0xFF share an entry.
    const std::uint32_t rgb = s.pixels[i] & 0xFFFFFF;
    auto [it, added] = entry.try_emplace(rgb, static_cast<int>(entry.size()));
    // With room for 256, the 257th distinct colour ends the scan. The indices written so far no
    // longer matter, because the quantiser fills them all again.
    if (added && static_cast<int>(entry.size()) > room) fits = false;
    r.indices[i] = static_cast<GifPixelType>(it->second);
  }
  if (fits) {
    r.colours.resize(entry.size());
    for (const auto& [rgb, index] : entry)
      r.colours[index] = {static_cast<GifByteType>(rgb >> 16), static_cast<GifByteType>(rgb >> 8),
                          static_cast<GifByteType>(rgb)};
  } else {
    std::vector<GifByteType> red(count), green(count), blue(count);
    for (std::size_t i = 0; i < count; ++i) {
      red[i] = static_cast<GifByteType>(s.pixels[i] >> 16);
      green[i] = static_cast<GifByteType>(s.pixels[i] >> 8);
      blue[i] = static_cast<GifByteType>(s.pixels[i]);
    }
    // Goes in as the number of colours allowed and comes back as the number used; the table is
    // then cut to it, so the transparent entry follows directly.
    int size = room;
    r.colours.resize(kGifColours);
    if (GifQuantizeBuffer(static_cast<unsigned>(s.width), static_cast<unsigned>(s.height), &size, red.data(),
                          green.data(), blue.data(), r.indices.data(), r.colours.data()) != GIF_OK)
      Fail("GIF: the colours cannot be reduced");
    r.colours.resize(static_cast<std::size_t>(size));
  }
  if (anyTransparent) {
    r.transparent = static_cast<int>(r.colours.size());
    r.colours.push_back({0, 0, 0});
    // Runs after either branch, because transparent pixels were skipped by the exact scan, or
    // quantised by their stored RGB.
    for (std::size_t i = 0; i < count; ++i)
      if (Transparent(s.pixels[i])) r.indices[i] = static_cast<GifPixelType>(r.transparent);
  }
  return r;
}

// ---------------------------------------------------------------- TIFF

struct TiffMemory {
  std::vector<std::uint8_t> data;
  std::size_t pos = 0;
};

// A seek may have left pos beyond the end; left is then 0 and the read returns nothing.
tmsize_t TiffRead(thandle_t h, void* buf, tmsize_t n) {
  auto* m = static_cast<TiffMemory*>(h);
  const std::size_t left = m->pos < m->data.size() ? m->data.size() - m->pos : 0;
  const std::size_t k = std::min(left, static_cast<std::size_t>(n));
  if (k) std::memcpy(buf, m->data.data() + m->pos, k);
  m->pos += k;
  return static_cast<tmsize_t>(k);
}
// Overwrites in place or grows the buffer, as libtiff goes back to fill in offsets. With 8 bytes
// stored and pos at 12, writing 4 grows it to 16 and leaves bytes 8 to 11 zero.
tmsize_t TiffWrite(thandle_t h, void* buf, tmsize_t n) {
  auto* m = static_cast<TiffMemory*>(h);
  const std::size_t k = static_cast<std::size_t>(n);
  if (m->pos + k > m->data.size()) m->data.resize(m->pos + k);
  std::memcpy(m->data.data() + m->pos, buf, k);
  m->pos += k;
  return n;
}
// Moves pos without growing the data. Negative offsets arrive as large unsigned values and wrap:
// from 100, an offset of -4 gives 96.
toff_t TiffSeek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<TiffMemory*>(h);
  const std::uint64_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->data.size() : 0;
  m->pos = static_cast<std::size_t>(base + off);
  return m->pos;
}
// Nothing to release: the TiffMemory belongs to EncodeTiff.
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t h) { return static_cast<TiffMemory*>(h)->data.size(); }
int TiffMap(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmap(thandle_t, void*, toff_t) {}

// libtiff reports through handlers; the writer keeps the last message.
int TiffError(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
  auto* message = static_cast<std::string*>(user);
  char text[512];
  std::vsnprintf(text, sizeof text, fmt, ap);
  *message = std::string(module ? module : "TIFF") + ": " + text;
  // A nonzero result marks the message as handled, so libtiff does not pass it on to its global
  // handler.
  return 1;
}
int TiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

std::vector<std::uint8_t> EncodeGif(const TSurface& surface) {
  const int w = surface.width, h = surface.height;
  if (w <= 0 || h <= 0) Fail("GIF: the picture is empty");
  if (w > kGifMaxSide || h > kGifMaxSide) Fail("GIF: a side is longer than 65535 pixels");
  const GifRaster raster = Palettise(surface);
  // The table's size is a power of two, at least 2.
  int tableSize = 2;
  while (tableSize < static_cast<int>(raster.colours.size())) tableSize *= 2;
  // Pads the table with black, so 5 colours become 8 entries; no index refers to the padding.
  std::vector<GifColorType> table(raster.colours);
  table.resize(static_cast<std::size_t>(tableSize), GifColorType{0, 0, 0});
  MapCloser map{GifMakeMapObject(tableSize, table.data())};
  if (!map.map) throw EOutOfMemory(u"Out of memory writing a GIF image");

  std::vector<std::uint8_t> out;
  int error = 0;
  GifCloser gif{EGifOpen(&out, GifWrite, &error)};
  if (!gif.gif) Fail(std::string("GIF: ") + GifErrorString(error));
  auto check = [&](int rc) {
    if (rc != GIF_OK) Fail(std::string("GIF: ") + (GifErrorString(gif.gif->Error) ? GifErrorString(gif.gif->Error) : "write error"));
  };
  // The transparency extension belongs to GIF89a, and the version must be set before the screen
  // descriptor, which writes the file header.
  EGifSetGifVersion(gif.gif, raster.transparent >= 0);
  check(EGifPutScreenDesc(gif.gif, w, h, 8, 0, map.map));
  if (raster.transparent >= 0) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
    gcb.UserInputFlag = false;
    gcb.DelayTime = 0;
    gcb.TransparentColor = raster.transparent;
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&gcb, extension);
    // The extension applies to the image that follows it, so it must come before the image
    // descriptor.
    check(EGifPutExtension(gif.gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension));
  }
  check(EGifPutImageDesc(gif.gif, 0, 0, w, h, false, nullptr));
  // EGifPutLine takes a non-const pointer, while raster is const, so each row goes through this
  // copy.
  std::vector<GifPixelType> row(static_cast<std::size_t>(w));
  for (int y = 0; y < h; ++y) {
    std::copy_n(raster.indices.begin() + static_cast<std::ptrdiff_t>(y) * w, w, row.begin());
    check(EGifPutLine(gif.gif, row.data(), w));
  }
  GifFileType* done = gif.gif;
  // Cleared before closing, so that GifCloser does not close the file again if Fail throws.
  gif.gif = nullptr;
  if (EGifCloseFile(done, &error) != GIF_OK) Fail(std::string("GIF: ") + GifErrorString(error));
  return out;
}

std::vector<std::uint8_t> EncodeTiff(const TSurface& surface, bool alpha) {
  const int w = surface.width, h = surface.height;
  if (w <= 0 || h <= 0) Fail("TIFF: the picture is empty");
  TiffMemory memory;
  std::string message;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, TiffError, &message);
  TIFFOpenOptionsSetWarningHandlerExtR(options, TiffWarning, nullptr);
  TIFF* tif = TIFFClientOpenExt("memory", "w", &memory, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize, TiffMap,
                                TiffUnmap, options);
  TIFFOpenOptionsFree(options);
  if (!tif) Fail("TIFF: " + message);
  const int samples = alpha ? 4 : 3;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(w));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(h));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  // The predictor tag belongs to the LZW codec, so it can be set only after the compression.
  TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  if (alpha) {
    const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  // The default strip size is worked out from the row size, so width, bits and samples must be set
  // first.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
  std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * samples);
  bool ok = true;
  for (int y = 0; y < h && ok; ++y) {
    const std::uint32_t* src = surface.Row(y);
    for (int x = 0; x < w; ++x) {
      std::uint8_t* d = &row[static_cast<std::size_t>(x) * samples];
      // The bytes go out in R, G, B, A order: 0x80FF4020 becomes FF 40 20 80.
      d[0] = static_cast<std::uint8_t>(src[x] >> 16);
      d[1] = static_cast<std::uint8_t>(src[x] >> 8);
      d[2] = static_cast<std::uint8_t>(src[x]);
      if (alpha) d[3] = static_cast<std::uint8_t>(src[x] >> 24);
    }
    ok = TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0) == 1;
  }
  // The directory is written even after a failed row; `&& ok` keeps that earlier failure.
  ok = TIFFWriteDirectory(tif) == 1 && ok;
  TIFFClose(tif);
  if (!ok) Fail("TIFF: " + (message.empty() ? std::string("write error") : message));
  // data is a member, so without the move the return would copy it.
  return std::move(memory.data);
}

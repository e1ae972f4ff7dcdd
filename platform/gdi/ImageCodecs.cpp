// BMP, PNG and JPEG reading and writing. BMP is parsed here; PNG and JPEG go
// through libpng and libjpeg, whose errors come back by longjmp: the code
// between setjmp and the library calls keeps no object that needs a destructor.
#include "platform/gdi/ImageCodecs.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include "platform/rtl/Exceptions.h"

namespace {

// The most a picture may take once decoded: four bytes a pixel, whatever its
// depth in the file (a palette PNG one more for its entries). A picture of
// one bit a pixel takes 32 times its data as pixels, and compressed data far
// more: a file of a few kilobytes claiming 16,384 x 16,384 pixels is refused
// before any memory is taken for it, not given a gigabyte.
constexpr std::uint64_t kMaxDecodedBytes = std::uint64_t{1} << 28;
constexpr std::uint64_t kPixelBytes = 4;
// Run-length data of a few hundred bytes can claim any size (its escapes skip
// rows and whole pictures); such bitmaps are kept to icon and screen sizes.
constexpr std::uint64_t kMaxRunLengthPixels = 1ull << 24;
constexpr std::uint32_t kOpaque = 0xFF000000u;

[[noreturn]] void Corrupt(const std::string& what) { throw EInvalidGraphic(Utf8ToString(what)); }

void CheckDimensions(std::int64_t w, std::int64_t h, const char* kind) {
  if (w <= 0 || h <= 0) Corrupt(std::string(kind) + " image has an invalid size");
  if (static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) * kPixelBytes > kMaxDecodedBytes)
    Corrupt(std::string(kind) + " image is too large (" + std::to_string(w) + " x " + std::to_string(h) + ")");
}

// ---------------------------------------------------------------- BMP

constexpr std::uint32_t BI_RGB = 0;
constexpr std::uint32_t BI_RLE8 = 1;
constexpr std::uint32_t BI_RLE4 = 2;
constexpr std::uint32_t BI_BITFIELDS = 3;
constexpr std::uint32_t BI_JPEG = 4;
constexpr std::uint32_t BI_PNG = 5;
constexpr std::uint32_t BI_ALPHABITFIELDS = 6;
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kCoreHeaderSize = 12;
constexpr std::size_t kInfoHeaderSize = 40;

class Reader {
 public:
  Reader(const std::uint8_t* p, std::size_t n) : FData(p), FSize(n) {}
  bool Has(std::size_t off, std::size_t n) const { return off <= FSize && n <= FSize - off; }
  std::uint16_t U16(std::size_t off) const {
    Need(off, 2);
    return static_cast<std::uint16_t>(FData[off] | (FData[off + 1] << 8));
  }
  std::uint32_t U32(std::size_t off) const {
    Need(off, 4);
    return static_cast<std::uint32_t>(FData[off]) | (static_cast<std::uint32_t>(FData[off + 1]) << 8) |
           (static_cast<std::uint32_t>(FData[off + 2]) << 16) | (static_cast<std::uint32_t>(FData[off + 3]) << 24);
  }
  std::int32_t I32(std::size_t off) const { return static_cast<std::int32_t>(U32(off)); }
  const std::uint8_t* At(std::size_t off) const { return FData + off; }
  std::size_t Size() const { return FSize; }
  void Need(std::size_t off, std::size_t n) const {
    if (!Has(off, n)) Corrupt("Bitmap data is truncated");
  }

 private:
  const std::uint8_t* FData;
  std::size_t FSize;
};

// A channel extracted with a bit mask, scaled to 8 bits.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  explicit Channel(std::uint32_t m = 0) : mask(m) {
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    while (shift + bits < 32 && ((m >> (shift + bits)) & 1)) ++bits;
  }
  std::uint32_t Get(std::uint32_t v) const {
    if (!mask) return 0;
    const std::uint32_t c = (v & mask) >> shift;
    if (bits >= 8) return c >> (bits - 8);
    const std::uint32_t max = (1u << bits) - 1;
    return (c * 255 + max / 2) / max;
  }
};

void SetIndexed(TDecodedImage& img, int x, int y, std::uint8_t index) {
  if (x < 0 || y < 0 || x >= img.surface.width || y >= img.surface.height) return;
  img.indices[static_cast<std::size_t>(y) * img.surface.width + x] = index;
  img.surface.Row(y)[x] = index < img.palette.size() ? img.palette[index] : kOpaque;
}

// Run-length data: pairs of count and value, escapes for end of line, end of
// picture, a jump and literal runs. Hands each pixel to `put(x, line, index)`,
// lines counted from the first one stored; pixels the data skips are left
// alone. Raises when the data ends before the picture does.
template <typename Put>
void WalkRle(const Reader& r, std::size_t off, std::size_t end, int w, int h, bool four, Put&& put) {
  int x = 0, line = 0;
  while (line < h) {
    if (off + 2 > end) Corrupt("Run-length bitmap data is truncated");
    const std::uint8_t count = *r.At(off);
    const std::uint8_t value = *r.At(off + 1);
    off += 2;
    if (count > 0) {
      for (int i = 0; i < count; ++i, ++x) put(x, line, four ? ((i & 1) ? (value & 0x0F) : (value >> 4)) : value);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++line;
    } else if (value == 1) {  // end of picture
      return;
    } else if (value == 2) {  // jump
      if (off + 2 > end) Corrupt("Run-length bitmap data is truncated");
      x += *r.At(off);
      line += *r.At(off + 1);
      off += 2;
    } else {  // literal run of `value` pixels, padded to 16 bits
      const std::size_t bytes = four ? (value + 1) / 2 : value;
      if (off + bytes > end) Corrupt("Run-length bitmap data is truncated");
      for (int i = 0; i < value; ++i, ++x) {
        const std::uint8_t b = *r.At(off + (four ? i / 2 : i));
        put(x, line, four ? ((i & 1) ? (b & 0x0F) : (b >> 4)) : b);
      }
      off += (bytes + 1) & ~std::size_t{1};
    }
    if (x > w + 255) Corrupt("Run-length bitmap data runs past the line");
  }
}

void DecodeRle(const Reader& r, std::size_t off, std::size_t end, TDecodedImage& img, bool four) {
  const int h = img.surface.height;
  WalkRle(r, off, end, img.surface.width, h, four,
          [&](int x, int line, std::uint8_t index) { SetIndexed(img, x, h - 1 - line, index); });
}

// `infoOff` is where the info header starts, `bitsOff` where the pixel data
// starts (0: right after the colour table).
// Pixels may name entries beyond a short colour table; they show black. The
// table grows to cover them, so that the picture saves as it shows.
void CoverIndicesWithPalette(TDecodedImage& img) {
  // A full table covers every index the depth can name: nothing to look at.
  if (img.indices.empty() || img.palette.size() >= (std::size_t{1} << img.bitsPerPixel)) return;
  const std::uint8_t highest = *std::max_element(img.indices.begin(), img.indices.end());
  if (highest >= img.palette.size()) img.palette.resize(static_cast<std::size_t>(highest) + 1, kOpaque);
}

bool EmbeddedPictureSize(const std::uint8_t* data, std::size_t size, bool png, int& width, int& height);

// A bitmap whose pixel data is a whole JPEG or PNG file. The header's size
// must be the picture's: a bitmap that says one size and holds another is
// refused, not shown cut or padded. The picture keeps what its file says
// about itself (palette, alpha) so that it saves as a plain bitmap of the
// nearest depth.
TDecodedImage DecodeEmbeddedPicture(const Reader& r, std::size_t bitsOff, std::uint32_t compression,
                                    std::uint32_t sizeImage, std::int64_t width, std::int64_t height) {
  const char* kind = compression == BI_PNG ? "PNG" : "JPEG";
  if (bitsOff >= r.Size()) Corrupt(std::string("Bitmap has no ") + kind + " data");
  std::size_t size = r.Size() - bitsOff;
  // The header's image size bounds the picture when it names one that is there.
  if (sizeImage != 0 && sizeImage <= size) size = sizeImage;
  const TImageFormat found = DetectImageFormat(r.At(bitsOff), size);
  if (found != (compression == BI_PNG ? TImageFormat::Png : TImageFormat::Jpeg))
    Corrupt(std::string("Bitmap data is not the ") + kind + " picture its header names");
  const auto differs = [&](int w, int h) {
    Corrupt(std::string("Bitmap header size differs from its ") + kind + " picture (" + std::to_string(width) + " x " +
            std::to_string(height) + " against " + std::to_string(w) + " x " + std::to_string(h) + ")");
  };
  // The sizes are compared before the picture is decoded: a picture of
  // another size is never made only to be thrown away.
  int framedWidth = 0, framedHeight = 0;
  if (EmbeddedPictureSize(r.At(bitsOff), size, compression == BI_PNG, framedWidth, framedHeight) &&
      (framedWidth != width || framedHeight != height))
    differs(framedWidth, framedHeight);
  TDecodedImage img = compression == BI_PNG ? DecodePng(r.At(bitsOff), size) : DecodeJpeg(r.At(bitsOff), size);
  if (img.surface.width != width || img.surface.height != height) differs(img.surface.width, img.surface.height);
  img.format = TImageFormat::Bmp;
  img.texts.clear();
  // Depths a bitmap has no form for: 2-bit palettes widen to 4 bits, 16 bits
  // a channel narrow to 8 (the decoder already gave 8).
  if (img.bitsPerPixel == 2) img.bitsPerPixel = 4;
  if (img.bitsPerPixel > 8 && img.palette.empty()) img.bitsPerPixel = img.hasAlpha ? 32 : 24;
  return img;
}

TDecodedImage DecodeDibAt(const Reader& r, std::size_t infoOff, std::size_t bitsOff) {
  const std::uint32_t headerSize = r.U32(infoOff);
  if (headerSize != kCoreHeaderSize && headerSize < kInfoHeaderSize) Corrupt("Bitmap header has an unknown size");
  r.Need(infoOff, headerSize);
  const bool core = headerSize == kCoreHeaderSize;
  std::int64_t width, height;
  int bpp;
  std::uint32_t compression = BI_RGB, colorsUsed = 0;
  if (core) {
    width = r.U16(infoOff + 4);
    height = r.U16(infoOff + 6);
    bpp = r.U16(infoOff + 10);
  } else {
    width = r.I32(infoOff + 4);
    height = r.I32(infoOff + 8);
    bpp = r.U16(infoOff + 14);
    compression = r.U32(infoOff + 16);
    colorsUsed = r.U32(infoOff + 32);
  }
  const bool bottomUp = height > 0;
  if (height < 0) height = -height;
  CheckDimensions(width, height, "Bitmap");
  if (compression == BI_JPEG || compression == BI_PNG) {
    // The picture file follows the header (and a colour table, when a
    // writer left one; the bit count of such bitmaps means nothing).
    std::size_t pos = infoOff + headerSize;
    if (bitsOff == 0 && bpp >= 1 && bpp <= 8) pos += (colorsUsed ? std::min<std::uint32_t>(colorsUsed, 256) : (1u << bpp)) * 4;
    return DecodeEmbeddedPicture(r, bitsOff ? bitsOff : pos, compression, r.U32(infoOff + 20), width, height);
  }
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    Corrupt("Bitmap has an unsupported bit depth (" + std::to_string(bpp) + ")");
  if (compression == BI_RLE8 && bpp != 8) Corrupt("RLE8 bitmap must have 8 bits per pixel");
  if (compression == BI_RLE4 && bpp != 4) Corrupt("RLE4 bitmap must have 4 bits per pixel");
  if ((compression == BI_RLE8 || compression == BI_RLE4) && !bottomUp) Corrupt("Run-length bitmap cannot be top-down");
  if ((compression == BI_BITFIELDS || compression == BI_ALPHABITFIELDS) && bpp != 16 && bpp != 32)
    Corrupt("Bit-field bitmap must have 16 or 32 bits per pixel");
  if (compression > BI_BITFIELDS && compression != BI_ALPHABITFIELDS)
    Corrupt("Bitmap compression " + std::to_string(compression) + " is not supported");

  std::size_t pos = infoOff + headerSize;
  // Masks: in the V4/V5 header, or after a plain info header.
  std::uint32_t masks[4] = {0, 0, 0, 0};
  if (compression == BI_BITFIELDS || compression == BI_ALPHABITFIELDS) {
    const int count = compression == BI_ALPHABITFIELDS ? 4 : 3;
    if (headerSize >= 52) {
      for (int i = 0; i < count; ++i) masks[i] = r.U32(infoOff + 40 + 4 * i);
      if (headerSize >= 56) masks[3] = r.U32(infoOff + 52);
    } else {
      for (int i = 0; i < count; ++i) masks[i] = r.U32(pos + 4 * i);
      pos += 4 * count;
    }
  } else if (bpp == 16) {
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  } else if (bpp == 32) {
    masks[0] = 0x00FF0000;
    masks[1] = 0x0000FF00;
    masks[2] = 0x000000FF;
  }

  TDecodedImage img;
  img.format = TImageFormat::Bmp;
  img.bitsPerPixel = bpp;
  if (bpp <= 8) {
    std::uint32_t entries = colorsUsed ? colorsUsed : (1u << bpp);
    if (entries > 256) Corrupt("Bitmap colour table is too large");
    const std::size_t entrySize = core ? 3 : 4;
    if (!r.Has(pos, entries * entrySize)) {
      // Some writers leave the table short; take what is there.
      if (bitsOff == 0) Corrupt("Bitmap colour table is truncated");
      entries = static_cast<std::uint32_t>(std::min<std::size_t>(entries, (r.Size() - std::min(pos, r.Size())) / entrySize));
    }
    // A table may claim more entries than the depth can name; only those the
    // pixels can use are kept, so that the picture saves at its depth.
    const std::uint32_t usable = std::min(entries, 1u << bpp);
    for (std::uint32_t i = 0; i < usable; ++i) {
      const std::uint8_t* e = r.At(pos + i * entrySize);
      img.palette.push_back(kOpaque | (static_cast<std::uint32_t>(e[2]) << 16) | (e[1] << 8) | e[0]);
    }
    pos += entries * entrySize;
  }
  if (bitsOff == 0) bitsOff = pos;
  if (bitsOff >= r.Size()) Corrupt("Bitmap has no pixel data");

  // The data must hold the whole picture before memory is taken for it: a
  // short header can claim a size far beyond the bytes that follow.
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  const bool rle = compression == BI_RLE8 || compression == BI_RLE4;
  const std::size_t stride = ((static_cast<std::size_t>(w) * bpp + 31) / 32) * 4;
  if (rle && static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) > kMaxRunLengthPixels)
    Corrupt("Run-length bitmap is too large");
  if (rle) WalkRle(r, bitsOff, r.Size(), w, h, compression == BI_RLE4, [](int, int, std::uint8_t) {});
  else if (!r.Has(bitsOff, stride * h)) Corrupt("Bitmap pixel data is truncated");

  img.surface = TSurface(w, h, kOpaque);
  if (bpp <= 8) img.indices.assign(static_cast<std::size_t>(w) * h, 0);
  if (bpp <= 8 && !img.palette.empty()) {
    for (int y = 0; y < h; ++y) std::fill_n(img.surface.Row(y), w, img.palette[0]);
  }

  if (rle) {
    DecodeRle(r, bitsOff, r.Size(), img, compression == BI_RLE4);
    CoverIndicesWithPalette(img);
    return img;
  }

  const Channel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);
  bool anyAlpha = false;
  for (int row = 0; row < h; ++row) {
    const std::uint8_t* src = r.At(bitsOff + stride * row);
    const int y = bottomUp ? h - 1 - row : row;
    std::uint32_t* dst = img.surface.Row(y);
    switch (bpp) {
      case 1:
      case 4:
      case 8: {
        const int perByte = 8 / bpp;
        const std::uint8_t mask = static_cast<std::uint8_t>((1 << bpp) - 1);
        for (int x = 0; x < w; ++x) {
          const std::uint8_t b = src[x / perByte];
          const int shift = 8 - bpp * (x % perByte + 1);
          SetIndexed(img, x, y, static_cast<std::uint8_t>((b >> shift) & mask));
        }
        break;
      }
      case 16:
        for (int x = 0; x < w; ++x) {
          const std::uint32_t v = src[2 * x] | (src[2 * x + 1] << 8);
          const std::uint32_t a = masks[3] ? alpha.Get(v) : 0xFF;
          dst[x] = (a << 24) | (red.Get(v) << 16) | (green.Get(v) << 8) | blue.Get(v);
        }
        break;
      case 24:
        for (int x = 0; x < w; ++x)
          dst[x] = kOpaque | (static_cast<std::uint32_t>(src[3 * x + 2]) << 16) | (src[3 * x + 1] << 8) | src[3 * x];
        break;
      case 32:
        for (int x = 0; x < w; ++x) {
          const std::uint32_t v = static_cast<std::uint32_t>(src[4 * x]) | (src[4 * x + 1] << 8) |
                                  (src[4 * x + 2] << 16) | (static_cast<std::uint32_t>(src[4 * x + 3]) << 24);
          const std::uint32_t a = masks[3] ? alpha.Get(v) : (v >> 24);
          if (a) anyAlpha = true;
          dst[x] = (a << 24) | (red.Get(v) << 16) | (green.Get(v) << 8) | blue.Get(v);
        }
        break;
    }
  }
  if (bpp == 32) {
    // A 32-bit bitmap whose fourth byte is zero everywhere has no alpha channel.
    img.hasAlpha = anyAlpha;
    if (!anyAlpha)
      for (auto& p : img.surface.pixels) p |= kOpaque;
  } else if (bpp == 16 && masks[3]) {
    img.hasAlpha = true;
  }
  CoverIndicesWithPalette(img);
  return img;
}

// ---------------------------------------------------------------- PNG

struct PngSource {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
  char error[256];
};

// The most bytes deflate can make of one byte (a 258-byte match in two bits).
constexpr std::uint64_t kDeflateMaxRatio = 1032;

void PngRead(png_structp png, png_bytep out, png_size_t n) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  if (n > src->size - src->pos) png_error(png, "PNG datastream is truncated");
  std::memcpy(out, src->data + src->pos, n);
  src->pos += n;
}

void PngError(png_structp png, png_const_charp msg) {
  auto* err = static_cast<char*>(png_get_error_ptr(png));
  std::snprintf(err, 256, "%s", msg);
  png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// Runs inside the setjmp guard: works only on objects of the caller's frame.
// The rows are decoded straight into the picture (four bytes a pixel) or,
// for a palette picture, into its entries (one byte a pixel): no other
// buffer of the picture's size is taken.
void PngDecodeSteps(png_structp png, png_infop info, TDecodedImage& img, std::vector<png_bytep>& rows,
                    png_uint_32& outW, png_uint_32& outH) {
  png_set_user_limits(png, 1u << 16, 1u << 16);
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info);
  const png_uint_32 h = png_get_image_height(png, info);
  const int depth = png_get_bit_depth(png, info);
  const int type = png_get_color_type(png, info);
  const std::uint64_t pixels = static_cast<std::uint64_t>(w) * h;
  if (pixels * (type == PNG_COLOR_TYPE_PALETTE ? kPixelBytes + 1 : kPixelBytes) > kMaxDecodedBytes)
    png_error(png, "PNG image is too large");
  // Deflate makes at most kDeflateMaxRatio bytes of one: fewer bytes than that
  // cannot hold the picture, and its buffer is not taken for them.
  const auto* src = static_cast<const PngSource*>(png_get_io_ptr(png));
  const std::uint64_t rawBytes = static_cast<std::uint64_t>(w) * h * depth * png_get_channels(png, info) / 8;
  if ((src->size - src->pos) * kDeflateMaxRatio < rawBytes) png_error(png, "PNG datastream is truncated");
  outW = w;
  outH = h;
  img.format = TImageFormat::Png;
  img.bitsPerPixel = depth * png_get_channels(png, info);
  img.hasAlpha = (type & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
  if (type == PNG_COLOR_TYPE_PALETTE) {
    png_colorp plte = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &plte, &count);
    png_bytep trans = nullptr;
    int transCount = 0;
    png_color_16p transColor = nullptr;
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_get_tRNS(png, info, &trans, &transCount, &transColor);
    img.palette.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      const std::uint32_t a = (trans && i < transCount) ? trans[i] : 0xFF;
      img.palette[static_cast<std::size_t>(i)] =
          (a << 24) | (static_cast<std::uint32_t>(plte[i].red) << 16) | (plte[i].green << 8) | plte[i].blue;
    }
    if (depth < 8) png_set_packing(png);  // one byte per index
  } else {
    if (depth == 16) png_set_strip_16(png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const png_size_t rowBytes = png_get_rowbytes(png, info);
  const bool palette = type == PNG_COLOR_TYPE_PALETTE;
  if (rowBytes != static_cast<png_size_t>(w) * (palette ? 1 : 4)) png_error(png, "PNG row layout is not supported");
  const int width = static_cast<int>(w);
  const int height = static_cast<int>(h);
  rows.resize(h);
  if (palette) {
    img.indices.resize(static_cast<std::size_t>(pixels));
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = img.indices.data() + rowBytes * y;
  } else {
    // Blue, green, red and alpha bytes: a pixel 0xAARRGGBB as the picture
    // holds it.
    img.surface = TSurface(width, height, kOpaque);
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = reinterpret_cast<png_bytep>(img.surface.Row(static_cast<int>(y)));
  }
  png_read_image(png, rows.data());
  png_read_end(png, info);
}

// The setjmp guards live in functions of their own that keep no objects, so
// that a longjmp out of the library leaves the caller's objects intact.
bool PngReadGuarded(png_structp png, png_infop info, PngSource* src, TDecodedImage* img,
                    std::vector<png_bytep>* rows, png_uint_32* w, png_uint_32* h) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, src, PngRead);
  PngDecodeSteps(png, info, *img, *rows, *w, *h);
  return true;
}

struct PngSink {
  std::vector<std::uint8_t>* out;
};

void PngWrite(png_structp png, png_bytep data, png_size_t n) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  sink->out->insert(sink->out->end(), data, data + n);
}

void PngFlush(png_structp) {}

struct PngWriteJob {
  const TSurface* surface;
  int colorType;
  std::vector<png_color>* plte;
  std::vector<png_byte>* trns;
  std::vector<png_text>* texts;
  std::vector<png_bytep>* rows;
  PngSink* sink;
};

bool PngWriteGuarded(png_structp png, png_infop info, PngWriteJob* job) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, job->sink, PngWrite, PngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(job->surface->width), static_cast<png_uint_32>(job->surface->height),
               8, job->colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (job->colorType == PNG_COLOR_TYPE_PALETTE) {
    png_set_PLTE(png, info, job->plte->data(), static_cast<int>(job->plte->size()));
    if (job->trns) png_set_tRNS(png, info, job->trns->data(), static_cast<int>(job->trns->size()), nullptr);
  }
  if (!job->texts->empty()) png_set_text(png, info, job->texts->data(), static_cast<int>(job->texts->size()));
  png_write_info(png, info);
  png_write_image(png, job->rows->data());
  png_write_end(png, nullptr);
  return true;
}

// ---------------------------------------------------------------- JPEG

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool truncated;
};

void JpegErrorExit(j_common_ptr info) {
  auto* err = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, err->message);
  std::longjmp(err->jump, 1);
}

// The data ending early and a marker where scan data should be are truncation;
// other warnings are kept quiet.
void JpegEmit(j_common_ptr info, int level) {
  auto* err = reinterpret_cast<JpegError*>(info->err);
  if (level < 0 && (info->err->msg_code == JWRN_JPEG_EOF || info->err->msg_code == JWRN_HIT_MARKER))
    err->truncated = true;
}

// A decompressor with the error handling above, destroyed with its scope.
struct JpegDecoder {
  jpeg_decompress_struct cinfo;
  JpegError err;
  JpegDecoder() {
    std::memset(&cinfo, 0, sizeof cinfo);
    err.truncated = false;
    err.message[0] = 0;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegErrorExit;
    err.mgr.emit_message = JpegEmit;
  }
  ~JpegDecoder() { jpeg_destroy_decompress(&cinfo); }
  JpegDecoder(const JpegDecoder&) = delete;
  JpegDecoder& operator=(const JpegDecoder&) = delete;
};

// Arithmetic coding has no floor of bits per block: a few hundred bytes can
// fill any size with one colour. Such pictures are kept to icon and screen
// sizes unless their data is large enough for a picture of their size (a
// flat picture of 4096 x 4096 takes about 200 bytes, a photograph of that
// size several hundred kilobytes).
constexpr std::uint64_t kMaxArithmeticPixelsPerByte = 4096;

// Huffman coding spends at least one bit on each block of a component, so
// data shorter than the blocks of the smallest component cannot hold the
// picture.
bool JpegDataTooShort(const jpeg_decompress_struct* cinfo, std::size_t size) {
  if (cinfo->arith_code) {
    const std::uint64_t pixels = std::uint64_t{cinfo->image_width} * cinfo->image_height;
    return pixels > std::max<std::uint64_t>(kMaxRunLengthPixels, std::uint64_t{size} * kMaxArithmeticPixelsPerByte);
  }
  std::uint64_t fewestBlocks = UINT64_MAX;
  for (int i = 0; i < cinfo->num_components; ++i) {
    const jpeg_component_info& c = cinfo->comp_info[i];
    fewestBlocks = std::min<std::uint64_t>(fewestBlocks, std::uint64_t{c.width_in_blocks} * c.height_in_blocks);
  }
  return std::uint64_t{size} * 8 < fewestBlocks;
}

// The size a JPEG's frame header gives, read before anything is decoded.
bool JpegSizeGuarded(jpeg_decompress_struct* cinfo, JpegError* err, const void* data, std::size_t size, int* width,
                     int* height) {
  if (setjmp(err->jump)) return false;
  jpeg_create_decompress(cinfo);
  jpeg_mem_src(cinfo, static_cast<const unsigned char*>(data), static_cast<unsigned long>(size));
  jpeg_read_header(cinfo, TRUE);
  *width = static_cast<int>(cinfo->image_width);
  *height = static_cast<int>(cinfo->image_height);
  return true;
}

// The size a PNG's header chunk or a JPEG's frame header gives; false when
// it cannot be read (the decoder then says why).
bool EmbeddedPictureSize(const std::uint8_t* data, std::size_t size, bool png, int& width, int& height) {
  if (png) {
    // The signature, then the header chunk: its length, "IHDR", width and height.
    if (size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0) return false;
    const auto be32 = [&](std::size_t at) {
      return (std::uint32_t{data[at]} << 24) | (std::uint32_t{data[at + 1]} << 16) | (std::uint32_t{data[at + 2]} << 8) |
             data[at + 3];
    };
    if (be32(16) > 0x7FFFFFFFu || be32(20) > 0x7FFFFFFFu) return false;
    width = static_cast<int>(be32(16));
    height = static_cast<int>(be32(20));
    return true;
  }
  JpegDecoder jpeg;
  return JpegSizeGuarded(&jpeg.cinfo, &jpeg.err, data, size, &width, &height);
}

bool JpegReadGuarded(jpeg_decompress_struct* cinfo, JpegError* err, const void* data, std::size_t size,
                     std::vector<std::uint8_t>* buffer, int* width, int* height, int* components, bool* adobeInverted) {
  if (setjmp(err->jump)) return false;
  jpeg_create_decompress(cinfo);
  jpeg_mem_src(cinfo, static_cast<const unsigned char*>(data), static_cast<unsigned long>(size));
  jpeg_read_header(cinfo, TRUE);
  if (std::uint64_t{cinfo->image_width} * cinfo->image_height * kPixelBytes > kMaxDecodedBytes) {
    std::snprintf(err->message, sizeof err->message, "the image is too large");
    return false;
  }
  if (JpegDataTooShort(cinfo, size)) {
    std::snprintf(err->message, sizeof err->message, "the data is truncated");
    return false;
  }
  const J_COLOR_SPACE space = cinfo->jpeg_color_space;
  if (space == JCS_CMYK || space == JCS_YCCK) {
    cinfo->out_color_space = JCS_CMYK;
    *adobeInverted = cinfo->saw_Adobe_marker;
  } else if (space == JCS_GRAYSCALE) {
    cinfo->out_color_space = JCS_GRAYSCALE;
  } else {
    cinfo->out_color_space = JCS_RGB;
  }
  jpeg_start_decompress(cinfo);
  *width = static_cast<int>(cinfo->output_width);
  *height = static_cast<int>(cinfo->output_height);
  *components = cinfo->output_components;
  buffer->resize(static_cast<std::size_t>(*width) * *height * *components);
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = buffer->data() + static_cast<std::size_t>(cinfo->output_scanline) * *width * *components;
    jpeg_read_scanlines(cinfo, &row, 1);
    // Data that ran out is refused at once, not decoded to its end as blanks.
    if (err->truncated) return true;
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

bool JpegWriteGuarded(jpeg_compress_struct* cinfo, JpegError* err, const TSurface* s, const std::vector<std::uint8_t>* rgb,
                      int quality, unsigned char** mem, unsigned long* memSize) {
  if (setjmp(err->jump)) return false;
  jpeg_create_compress(cinfo);
  jpeg_mem_dest(cinfo, mem, memSize);
  cinfo->image_width = static_cast<JDIMENSION>(s->width);
  cinfo->image_height = static_cast<JDIMENSION>(s->height);
  cinfo->input_components = 3;
  cinfo->in_color_space = JCS_RGB;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, quality, TRUE);
  jpeg_start_compress(cinfo, TRUE);
  while (cinfo->next_scanline < cinfo->image_height) {
    JSAMPROW row = const_cast<std::uint8_t*>(rgb->data()) + static_cast<std::size_t>(cinfo->next_scanline) * s->width * 3;
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_compress(cinfo);
  return true;
}

std::uint32_t Gray(std::uint8_t v) { return kOpaque | (static_cast<std::uint32_t>(v) << 16) | (v << 8) | v; }

}  // namespace

// ---------------------------------------------------------------- decoding

TImageFormat DetectImageFormat(const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  if (size >= 8 && png_sig_cmp(const_cast<png_bytep>(p), 0, 8) == 0) return TImageFormat::Png;
  if (size >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) return TImageFormat::Jpeg;
  if (size >= 2 && p[0] == 'B' && p[1] == 'M') return TImageFormat::Bmp;
  return TImageFormat::Unknown;
}

TDecodedImage DecodeImage(const void* data, std::size_t size) {
  switch (DetectImageFormat(data, size)) {
    case TImageFormat::Png: return DecodePng(data, size);
    case TImageFormat::Jpeg: return DecodeJpeg(data, size);
    case TImageFormat::Bmp: return DecodeBmp(data, size);
    default: Corrupt("Unknown picture format");
  }
}

TDecodedImage DecodeImageFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw EFOpenError(Utf8ToString("Cannot open file \"" + path + "\""));
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  return DecodeImage(bytes.data(), bytes.size());
}

std::size_t BmpFileSize(const std::uint8_t* fileHeader, std::size_t available) {
  if (available < kFileHeaderSize) return available;
  const std::size_t named = static_cast<std::size_t>(fileHeader[2]) | (static_cast<std::size_t>(fileHeader[3]) << 8) |
                            (static_cast<std::size_t>(fileHeader[4]) << 16) |
                            (static_cast<std::size_t>(fileHeader[5]) << 24);
  // A size the header gets wrong (0, or more than there is): the rest is the file.
  return named > kFileHeaderSize && named <= available ? named : available;
}

TDecodedImage DecodeBmp(const void* data, std::size_t size) {
  if (size >= kFileHeaderSize) size = BmpFileSize(static_cast<const std::uint8_t*>(data), size);
  const Reader r(static_cast<const std::uint8_t*>(data), size);
  if (size < kFileHeaderSize + 4 || r.U16(0) != 0x4D42) Corrupt("Not a bitmap file");
  const std::uint32_t bitsOff = r.U32(10);
  if (bitsOff < kFileHeaderSize + kCoreHeaderSize || bitsOff >= size) Corrupt("Bitmap file has an invalid pixel offset");
  return DecodeDibAt(r, kFileHeaderSize, bitsOff);
}

TDecodedImage DecodeDib(const void* data, std::size_t size) {
  const Reader r(static_cast<const std::uint8_t*>(data), size);
  return DecodeDibAt(r, 0, 0);
}

// libpng takes a chunk's buffer before it reads the chunk, so a few bytes
// claiming a chunk of a gigabyte would cost a gigabyte. A chunk longer than
// the rest of the datastream cannot be read anyway: such a stream is refused
// before libpng sees it.
bool PngChunksFit(const std::uint8_t* data, std::size_t size) {
  std::size_t pos = 8;  // past the signature
  while (size - pos >= 8) {
    const std::uint32_t length = (static_cast<std::uint32_t>(data[pos]) << 24) | (data[pos + 1] << 16) |
                                 (data[pos + 2] << 8) | data[pos + 3];
    if (length > size - pos - 8 || size - pos - 8 - length < 4) return false;  // data and CRC
    if (std::memcmp(data + pos + 4, "IEND", 4) == 0) return true;
    pos += 12 + static_cast<std::size_t>(length);
  }
  return true;  // a partial chunk header: libpng reports it itself
}

TDecodedImage DecodePng(const void* data, std::size_t size) {
  if (DetectImageFormat(data, size) != TImageFormat::Png) Corrupt("Not a PNG datastream");
  if (!PngChunksFit(static_cast<const std::uint8_t*>(data), size))
    Corrupt("Invalid PNG image: PNG datastream is truncated");
  PngSource src{static_cast<const std::uint8_t*>(data), size, 0, {0}};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, src.error, PngError, PngWarning);
  if (!png) throw EOutOfMemory(u"Out of memory reading a PNG image");
  png_infop info = png_create_info_struct(png);
  TDecodedImage img;
  std::vector<png_bytep> rows;
  png_uint_32 width = 0, height = 0;
  bool ok = false;
  if (!info) std::snprintf(src.error, sizeof src.error, "out of memory");
  else ok = PngReadGuarded(png, info, &src, &img, &rows, &width, &height);
  if (ok) {
    png_textp text = nullptr;
    int count = 0;
    png_get_text(png, info, &text, &count);
    for (int i = 0; i < count; ++i) {
      const std::size_t n = text[i].compression > 0 ? text[i].itxt_length : text[i].text_length;
      img.texts.emplace_back(text[i].key ? text[i].key : "", text[i].text ? std::string(text[i].text, n) : std::string());
    }
  }
  png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  if (!ok) Corrupt(std::string("Invalid PNG image: ") + src.error);

  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  CheckDimensions(w, h, "PNG");
  if (!img.indices.empty()) {  // one palette entry per pixel
    img.surface = TSurface(w, h, kOpaque);
    std::uint32_t* out = img.surface.pixels.data();
    for (const std::uint8_t i : img.indices) *out++ = i < img.palette.size() ? img.palette[i] : kOpaque;
  }
  return img;
}

TDecodedImage DecodeJpeg(const void* data, std::size_t size) {
  if (DetectImageFormat(data, size) != TImageFormat::Jpeg) Corrupt("Not a JPEG image");
  std::vector<std::uint8_t> buffer;
  int width = 0, height = 0, components = 0;
  bool adobeInverted = false;
  {
    JpegDecoder jpeg;
    if (!JpegReadGuarded(&jpeg.cinfo, &jpeg.err, data, size, &buffer, &width, &height, &components, &adobeInverted))
      Corrupt(std::string("Invalid JPEG image: ") + jpeg.err.message);
    if (jpeg.err.truncated) Corrupt("Invalid JPEG image: the data is truncated");
  }

  TDecodedImage img;
  CheckDimensions(width, height, "JPEG");
  img.format = TImageFormat::Jpeg;
  img.bitsPerPixel = components == 1 ? 8 : 24;
  img.surface = TSurface(width, height, kOpaque);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* src = buffer.data() + static_cast<std::size_t>(y) * width * components;
    std::uint32_t* dst = img.surface.Row(y);
    for (int x = 0; x < width; ++x) {
      if (components == 1) {
        dst[x] = Gray(src[x]);
      } else if (components == 3) {
        dst[x] = kOpaque | (static_cast<std::uint32_t>(src[3 * x]) << 16) | (src[3 * x + 1] << 8) | src[3 * x + 2];
      } else {
        int c = src[4 * x], m = src[4 * x + 1], yv = src[4 * x + 2], k = src[4 * x + 3];
        if (!adobeInverted) {
          c = 255 - c;
          m = 255 - m;
          yv = 255 - yv;
          k = 255 - k;
        }
        // Inverted CMYK: each channel times K.
        const std::uint32_t rr = static_cast<std::uint32_t>(c * k / 255);
        const std::uint32_t gg = static_cast<std::uint32_t>(m * k / 255);
        const std::uint32_t bb = static_cast<std::uint32_t>(yv * k / 255);
        dst[x] = kOpaque | (rr << 16) | (gg << 8) | bb;
      }
    }
  }
  return img;
}

// ---------------------------------------------------------------- encoding

namespace {

void PutU16(std::vector<std::uint8_t>& o, std::uint32_t v) {
  o.push_back(static_cast<std::uint8_t>(v));
  o.push_back(static_cast<std::uint8_t>(v >> 8));
}
void PutU32(std::vector<std::uint8_t>& o, std::uint32_t v) {
  PutU16(o, v & 0xFFFF);
  PutU16(o, v >> 16);
}

int Distance(std::uint32_t a, std::uint32_t b) {
  const int dr = static_cast<int>((a >> 16) & 0xFF) - static_cast<int>((b >> 16) & 0xFF);
  const int dg = static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF);
  const int db = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
  return dr * dr + dg * dg + db * db;
}

// The palette entry of every pixel: the given indices, or the nearest entry.
std::vector<std::uint8_t> IndicesFor(const TSurface& s, const std::vector<std::uint32_t>& palette,
                                     const std::vector<std::uint8_t>& indices) {
  const std::size_t n = static_cast<std::size_t>(s.width) * s.height;
  if (!indices.empty()) {
    if (indices.size() != n) throw EInvalidGraphicOperation(u"The palette indices do not match the image size");
    for (std::uint8_t i : indices)
      if (i >= palette.size()) throw EInvalidGraphicOperation(u"A palette index lies outside the palette");
    return indices;
  }
  std::vector<std::uint8_t> out(n);
  std::map<std::uint32_t, std::uint8_t> cache;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t c = s.pixels[i];
    auto it = cache.find(c);
    if (it == cache.end()) {
      std::size_t best = 0;
      for (std::size_t p = 1; p < palette.size(); ++p)
        if (Distance(palette[p], c) < Distance(palette[best], c)) best = p;
      it = cache.emplace(c, static_cast<std::uint8_t>(best)).first;
    }
    out[i] = it->second;
  }
  return out;
}

void CheckSurface(const TSurface& s) {
  if (s.width <= 0 || s.height <= 0 || s.pixels.size() != static_cast<std::size_t>(s.width) * s.height)
    throw EInvalidGraphicOperation(u"Cannot save an empty image");
}

}  // namespace

std::vector<std::uint8_t> EncodeBmp(const TSurface& s, int bpp, const std::vector<std::uint32_t>& palette,
                                    const std::vector<std::uint8_t>& indices) {
  CheckSurface(s);
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    throw EInvalidGraphicOperation(u"Unsupported bit depth for a bitmap file");
  std::vector<std::uint8_t> idx;
  std::size_t entries = 0;
  if (bpp <= 8) {
    if (palette.empty() || palette.size() > (1u << bpp))
      throw EInvalidGraphicOperation(u"A bitmap of 8 bits or fewer needs a palette that fits its depth");
    idx = IndicesFor(s, palette, indices);
    entries = palette.size();
  }
  const std::size_t stride = ((static_cast<std::size_t>(s.width) * bpp + 31) / 32) * 4;
  const std::size_t bitsOff = kFileHeaderSize + kInfoHeaderSize + entries * 4;
  const std::size_t total = bitsOff + stride * s.height;
  std::vector<std::uint8_t> o;
  o.reserve(total);
  o.push_back('B');
  o.push_back('M');
  PutU32(o, static_cast<std::uint32_t>(total));
  PutU32(o, 0);
  PutU32(o, static_cast<std::uint32_t>(bitsOff));
  PutU32(o, kInfoHeaderSize);
  PutU32(o, static_cast<std::uint32_t>(s.width));
  PutU32(o, static_cast<std::uint32_t>(s.height));
  PutU16(o, 1);
  PutU16(o, static_cast<std::uint32_t>(bpp));
  PutU32(o, BI_RGB);
  PutU32(o, static_cast<std::uint32_t>(stride * s.height));
  PutU32(o, 3780);  // 96 dpi in pixels per metre
  PutU32(o, 3780);
  PutU32(o, static_cast<std::uint32_t>(entries));
  PutU32(o, 0);
  for (std::size_t i = 0; i < entries; ++i) PutU32(o, palette[i] & 0x00FFFFFFu);
  for (int row = s.height - 1; row >= 0; --row) {
    const std::uint32_t* src = s.Row(row);
    const std::size_t start = o.size();
    o.resize(start + stride, 0);
    std::uint8_t* dst = o.data() + start;
    for (int x = 0; x < s.width; ++x) {
      const std::uint32_t p = src[x];
      switch (bpp) {
        case 1:
        case 4:
        case 8: {
          const int perByte = 8 / bpp;
          const int shift = 8 - bpp * (x % perByte + 1);
          dst[x / perByte] |= static_cast<std::uint8_t>(idx[static_cast<std::size_t>(row) * s.width + x] << shift);
          break;
        }
        case 16: {
          const std::uint32_t v = (((p >> 19) & 0x1F) << 10) | (((p >> 11) & 0x1F) << 5) | ((p >> 3) & 0x1F);
          dst[2 * x] = static_cast<std::uint8_t>(v);
          dst[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
          break;
        }
        case 24:
          dst[3 * x] = static_cast<std::uint8_t>(p);
          dst[3 * x + 1] = static_cast<std::uint8_t>(p >> 8);
          dst[3 * x + 2] = static_cast<std::uint8_t>(p >> 16);
          break;
        case 32:
          std::memcpy(dst + 4 * x, &p, 4);
          break;
      }
    }
  }
  return o;
}

std::vector<std::uint8_t> EncodePng(const TSurface& s, TPngColorType type, const std::vector<std::uint32_t>& palette,
                                    const std::vector<std::uint8_t>& indices,
                                    const std::vector<std::pair<std::string, std::string>>& texts) {
  CheckSurface(s);
  std::vector<std::uint32_t> pal = palette;
  std::vector<std::uint8_t> idx;
  if (type == TPngColorType::Palette) {
    if (pal.empty()) {
      std::map<std::uint32_t, std::uint8_t> seen;
      for (std::uint32_t p : s.pixels) {
        if (seen.count(p)) continue;
        if (seen.size() == 256) throw EInvalidGraphicOperation(u"The image has more than 256 colours for a palette");
        seen.emplace(p, static_cast<std::uint8_t>(seen.size()));
        pal.push_back(p);
      }
    }
    if (pal.size() > 256) throw EInvalidGraphicOperation(u"A PNG palette has at most 256 entries");
    idx = IndicesFor(s, pal, indices);
  }
  // Rows in the file's layout, prepared before the library takes over.
  const int channels = type == TPngColorType::Rgba ? 4 : type == TPngColorType::Rgb ? 3 : 1;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(s.width) * s.height * channels);
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * s.width + x;
      const std::uint32_t p = s.Row(y)[x];
      std::uint8_t* d = pixels.data() + i * channels;
      if (channels == 1) {
        d[0] = idx[i];
      } else {
        d[0] = static_cast<std::uint8_t>(p >> 16);
        d[1] = static_cast<std::uint8_t>(p >> 8);
        d[2] = static_cast<std::uint8_t>(p);
        if (channels == 4) d[3] = static_cast<std::uint8_t>(p >> 24);
      }
    }
  std::vector<png_bytep> rows(static_cast<std::size_t>(s.height));
  for (int y = 0; y < s.height; ++y) rows[y] = pixels.data() + static_cast<std::size_t>(y) * s.width * channels;
  std::vector<png_color> plte(pal.size());
  std::vector<png_byte> trns(pal.size());
  bool anyTrans = false;
  for (std::size_t i = 0; i < pal.size(); ++i) {
    plte[i] = png_color{static_cast<png_byte>(pal[i] >> 16), static_cast<png_byte>(pal[i] >> 8), static_cast<png_byte>(pal[i])};
    trns[i] = static_cast<png_byte>(pal[i] >> 24);
    if (trns[i] != 0xFF) anyTrans = true;
  }
  std::vector<png_text> textChunks(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    textChunks[i] = png_text{};
    textChunks[i].compression = PNG_TEXT_COMPRESSION_NONE;
    textChunks[i].key = const_cast<char*>(texts[i].first.c_str());
    textChunks[i].text = const_cast<char*>(texts[i].second.c_str());
    textChunks[i].text_length = texts[i].second.size();
  }

  std::vector<std::uint8_t> out;
  PngSink sink{&out};
  char error[256] = {0};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, PngError, PngWarning);
  if (!png) throw EOutOfMemory(u"Out of memory writing a PNG image");
  png_infop info = png_create_info_struct(png);
  const int colorType = type == TPngColorType::Rgba  ? PNG_COLOR_TYPE_RGB_ALPHA
                        : type == TPngColorType::Rgb ? PNG_COLOR_TYPE_RGB
                                                     : PNG_COLOR_TYPE_PALETTE;
  PngWriteJob job{&s, colorType, &plte, anyTrans ? &trns : nullptr, &textChunks, &rows, &sink};
  const bool failed = !info || !PngWriteGuarded(png, info, &job);
  png_destroy_write_struct(&png, info ? &info : nullptr);
  if (failed) throw EInvalidGraphicOperation(Utf8ToString(std::string("Cannot write the PNG image: ") + error));
  return out;
}

std::vector<std::uint8_t> EncodeJpeg(const TSurface& s, int quality) {
  CheckSurface(s);
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(s.width) * s.height * 3);
  for (std::size_t i = 0; i < s.pixels.size(); ++i) {
    rgb[3 * i] = static_cast<std::uint8_t>(s.pixels[i] >> 16);
    rgb[3 * i + 1] = static_cast<std::uint8_t>(s.pixels[i] >> 8);
    rgb[3 * i + 2] = static_cast<std::uint8_t>(s.pixels[i]);
  }
  jpeg_compress_struct cinfo;
  std::memset(&cinfo, 0, sizeof cinfo);
  JpegError err;
  err.message[0] = 0;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegErrorExit;
  unsigned char* mem = nullptr;
  unsigned long memSize = 0;
  const bool ok = JpegWriteGuarded(&cinfo, &err, &s, &rgb, std::clamp(quality, 1, 100), &mem, &memSize);
  jpeg_destroy_compress(&cinfo);
  if (!ok) {
    std::free(mem);
    throw EInvalidGraphicOperation(Utf8ToString(std::string("Cannot write the JPEG image: ") + err.message));
  }
  std::vector<std::uint8_t> out(mem, mem + memSize);
  std::free(mem);
  return out;
}

void WriteImageFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) throw EFCreateError(Utf8ToString("Cannot create file \"" + path + "\""));
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw EFCreateError(Utf8ToString("Cannot write file \"" + path + "\""));
}

void SaveSurfaceToPng(const TSurface& surface, const std::string& path) {
  WriteImageFile(path, EncodePng(surface, TPngColorType::Rgba));
}

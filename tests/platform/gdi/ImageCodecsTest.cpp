/*
 * Checks the BMP, PNG and JPEG encoders and decoders on byte vectors held in memory; the last test
 * also goes through a file on disk. Helpers make the input: some call the encoders under test,
 * some drive libpng directly, and some lay out or patch header bytes by hand so that a file can
 * contradict itself. The tests decode those bytes and compare pixels, palette, indices and depth,
 * or require EInvalidGraphic. Tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <atomic>
#include <cstring>
#include <functional>

#include "platform/gdi/ImageCodecs.h"
#include "platform/rtl/Exceptions.h"
#include "tests/support/LargestAllocation.h"

namespace {

// Each row starts three colours further on than the one above: with four colours row 1 starts at
// entry 3 and row 2 at entry 2. Swapped or flipped rows therefore show up, unless the list has one
// or three colours. The list must not be empty, because its size is the divisor.
TSurface Pattern(int w, int h, const std::vector<std::uint32_t>& colours) {
  TSurface s(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) s.Row(y)[x] = colours[static_cast<std::size_t>(x + y * 3) % colours.size()];
  return s;
}

// The entries are not true greys: blue is the low byte of seven times the level. With n = 16,
// entry 1 has level 17 and becomes 0xFF111177, so mixed-up channels are noticed. Levels run from 0
// to 255 and stay distinct up to n = 256.
std::vector<std::uint32_t> Greys(int n) {
  std::vector<std::uint32_t> p;
  for (int i = 0; i < n; ++i) {
    // The lower bound of 1 avoids a division by zero when n is 1.
    const std::uint32_t v = static_cast<std::uint32_t>(i * 255 / std::max(1, n - 1));
    p.push_back(0xFF000000u | (v << 16) | (v << 8) | ((v * 7) & 0xFF));
  }
  return p;
}

// A PNG written straight through libpng, for the colour types this module does not write.
std::vector<std::uint8_t> RawPng(int w, int h, int colorType, int depth, bool interlace,
                                 const std::vector<std::vector<std::uint8_t>>& rows,
                                 const std::vector<png_color>& plte = {}, const std::vector<png_byte>& trnsIndex = {},
                                 const png_color_16* trnsColour = nullptr) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here, which turns a refused image into a test failure
  // and an empty result.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << "libpng refused the test image";
    return {};
  }
  // libpng hands over the file in pieces; each is appended to the vector passed as its I/O
  // pointer. There is nothing to flush, hence the null last argument.
  png_set_write_fn(png, &out, [](png_structp p, png_bytep d, png_size_t n) {
    auto* o = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
    o->insert(o->end(), d, d + n);
  }, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), depth, colorType,
               interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // The palette has to be set before the transparency, and both before png_write_info, which
  // writes them out ahead of the image data.
  if (!plte.empty()) png_set_PLTE(png, info, plte.data(), static_cast<int>(plte.size()));
  // Transparency comes in two forms: one alpha per palette entry, or a single colour that counts
  // as transparent.
  if (!trnsIndex.empty() || trnsColour)
    png_set_tRNS(png, info, trnsIndex.empty() ? nullptr : const_cast<png_bytep>(trnsIndex.data()),
                 static_cast<int>(trnsIndex.size()), const_cast<png_color_16*>(trnsColour));
  png_write_info(png, info);
  std::vector<png_bytep> ptrs;
  // Rows are passed as already packed bytes. libpng does not know their length, so there must be h
  // rows, each long enough for w pixels at the given depth.
  for (auto& r : rows) ptrs.push_back(const_cast<png_bytep>(r.data()));
  // This call also makes the seven passes when the image is interlaced, so callers give plain rows
  // in both cases.
  png_write_image(png, ptrs.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Writes the 14-byte file header, a 40-byte info header, the palette and the pixel data exactly as
// given. Nothing is checked, so a caller can state a size, depth or compression that the data does
// not match. `bits` must already be in stored form: padded rows, or run-length codes.
std::vector<std::uint8_t> Bmp(std::uint32_t headerExtra, std::int32_t w, std::int32_t h, std::uint16_t bpp,
                              std::uint32_t compression, const std::vector<std::uint32_t>& palette,
                              const std::vector<std::uint8_t>& bits) {
  std::vector<std::uint8_t> o;
  // BMP fields are little-endian, so the low byte goes first.
  auto u16 = [&](std::uint32_t v) {
    o.push_back(static_cast<std::uint8_t>(v));
    o.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto u32 = [&](std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  // With three palette entries and no extra, the pixel data starts at 14 + 40 + 12 = 66.
  const std::uint32_t off = 14 + 40 + static_cast<std::uint32_t>(palette.size()) * 4 + headerExtra;
  o.push_back('B');
  o.push_back('M');
  u32(off + static_cast<std::uint32_t>(bits.size()));
  u32(0);
  u32(off);
  u32(40);
  u32(static_cast<std::uint32_t>(w));
  // A negative height keeps its two's complement bits: -2 is stored as 0xFFFFFFFE, which marks a
  // top-down bitmap.
  u32(static_cast<std::uint32_t>(h));
  u16(1);
  u16(bpp);
  u32(compression);
  u32(static_cast<std::uint32_t>(bits.size()));
  u32(0);
  u32(0);
  // The number of colours used, at byte 46 of the file. Zero stands for the full table of the
  // depth, so an empty palette at 8 bits claims 256 entries that are not there.
  u32(static_cast<std::uint32_t>(palette.size()));
  u32(0);
  // 0xFF102030 is stored as 30 20 10 FF: blue, green, red and a fourth byte.
  for (std::uint32_t c : palette) u32(c);
  o.insert(o.end(), bits.begin(), bits.end());
  return o;
}

// PNG numbers have their high byte first: 16384 becomes 00 00 40 00. The bytes are overwritten in
// place, so `at` + 3 must lie inside the vector.
void PutBE32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// An 8 x 8 JPEG whose frame header claims `side` x `side` pixels.
// A PNG of one bit a pixel, written by libpng itself: grey, or with a
// palette of black and white; the first pixel of every third row is 1, the
// others 0. At full compression a side of 16384 makes a file of about 32 KB.
std::vector<std::uint8_t> OneBitPng(std::uint32_t side, bool palette) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* bytes = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
        bytes->insert(bytes->end(), data, data + n);
      },
      nullptr);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, side, side, 1, palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Entry 0 is black and entry 1 white, so the palette form decodes to the same colours as the
  // grey one.
  png_color colours[2] = {{0, 0, 0}, {255, 255, 255}};
  if (palette) png_set_PLTE(png, info, colours, 2);
  png_write_info(png, info);
  // Rounded up to whole bytes: 16384 pixels take 2048. The one buffer serves for every row.
  std::vector<png_byte> row((side + 7) / 8, 0);
  for (std::uint32_t y = 0; y < side; ++y) {
    // The highest bit of a byte is its leftmost pixel, so 0x80 sets pixel 0 only.
    row[0] = y % 3 == 0 ? 0x80 : 0;
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Only the header changes; the coded data remains that of 8 x 8 pixels. `side` must fit in 16
// bits.
std::vector<std::uint8_t> JpegClaiming(int side) {
  auto jpeg = EncodeJpeg(TSurface(8, 8), 50);
  // The search starts after the two-byte start marker, and its bound keeps the furthest write, at
  // i + 8, inside the data.
  for (std::size_t i = 2; i + 8 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {  // start of frame: height and width follow the precision
      // Marker, length and precision take five bytes, so height is at i + 5 and width at i + 7,
      // high byte first: 9000 is 0x2328 and gives 23 28.
      jpeg[i + 5] = jpeg[i + 7] = static_cast<std::uint8_t>(side >> 8);
      jpeg[i + 6] = jpeg[i + 8] = static_cast<std::uint8_t>(side);
      break;
    }
  return jpeg;
}

// A flat grey 16 x 16 picture coded arithmetically, as libjpeg writes it
// when asked (209 bytes); `width` and `height` replace the frame header's.
std::vector<std::uint8_t> ArithmeticJpeg(int width = 16, int height = 16) {
  std::vector<std::uint8_t> jpeg = {
      0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
      0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x08, 0x06, 0x06, 0x07, 0x06, 0x05, 0x08, 0x07, 0x07, 0x07, 0x09, 0x09, 0x08,
      0x0a, 0x0c, 0x14, 0x0d, 0x0c, 0x0b, 0x0b, 0x0c, 0x19, 0x12, 0x13, 0x0f, 0x14, 0x1d, 0x1a, 0x1f, 0x1e, 0x1d, 0x1a,
      0x1c, 0x1c, 0x20, 0x24, 0x2e, 0x27, 0x20, 0x22, 0x2c, 0x23, 0x1c, 0x1c, 0x28, 0x37, 0x29, 0x2c, 0x30, 0x31, 0x34,
      0x34, 0x34, 0x1f, 0x27, 0x39, 0x3d, 0x38, 0x32, 0x3c, 0x2e, 0x33, 0x34, 0x32, 0xff, 0xdb, 0x00, 0x43, 0x01, 0x09,
      0x09, 0x09, 0x0c, 0x0b, 0x0c, 0x18, 0x0d, 0x0d, 0x18, 0x32, 0x21, 0x1c, 0x21, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32,
      0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32,
      0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32,
      0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0xff, 0xc9, 0x00, 0x11, 0x08, 0x00, 0x10, 0x00, 0x10, 0x03, 0x01, 0x22, 0x00,
      0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xff, 0xcc, 0x00, 0x0a, 0x00, 0x10, 0x10, 0x05, 0x01, 0x10, 0x11, 0x05, 0xff,
      0xda, 0x00, 0x0c, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3f, 0x00, 0xd2, 0xa4, 0x81, 0x90, 0xff, 0xd9};
  // The same search as in JpegClaiming, but for marker C9, which starts an arithmetically coded
  // frame. With the default arguments it writes back the size already there.
  for (std::size_t i = 2; i + 8 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC9) {  // start of frame, arithmetic: height and width follow the precision
      jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
      jpeg[i + 6] = static_cast<std::uint8_t>(height);
      jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
      jpeg[i + 8] = static_cast<std::uint8_t>(width);
      break;
    }
  return jpeg;
}

}  // namespace

TEST(ImageCodecs, BitmapsRoundTripAtEveryDepth) {
  struct Case {
    int bpp;
    int colours;  // palette size, 0 for direct colour
  };
  const Case cases[] = {{1, 2}, {4, 16}, {8, 256}, {16, 0}, {24, 0}, {32, 0}};
  for (const Case& c : cases) {
    // 16 bits keep 5 bits per channel, widened back to the full range: use colours that survive that.
    const std::vector<std::uint32_t> colours =
        c.colours ? Greys(c.colours) : std::vector<std::uint32_t>{0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF848484u};
    // A width of 13 makes rows need padding at every depth but 32: at 24 bits, 39 bytes are padded
    // to 40. The grey 0x84 survives 16 bits because it shortens to 16, which widens to 128 + 4 =
    // 0x84.
    const TSurface s = Pattern(13, 7, colours);
    const auto bytes = EncodeBmp(s, c.bpp, c.colours ? colours : std::vector<std::uint32_t>{});
    const TDecodedImage img = DecodeImage(bytes.data(), bytes.size());
    EXPECT_EQ(img.format, TImageFormat::Bmp);
    EXPECT_EQ(img.bitsPerPixel, c.bpp);
    EXPECT_EQ(img.surface.pixels, s.pixels) << c.bpp;
    EXPECT_EQ(img.palette, c.colours ? colours : std::vector<std::uint32_t>{});
    if (c.colours) {
      // Pattern puts entry 1 at pixel 1 of the top row.
      EXPECT_EQ(img.indices[1], 1) << "the pixel's palette entry is kept";
    }
  }
}

TEST(ImageCodecs, BitmapLayoutsTopDownRunLengthAndAlpha) {
  // Top-down 24 bits, 2 x 2: rows padded to four bytes.
  {
    // Pixels are stored blue, green, red. The first row is red and green, six bytes and two of
    // padding; the second is blue and white.
    const auto b = Bmp(0, 2, -2, 24, 0, {}, {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0});
    const auto img = DecodeBmp(b.data(), b.size());
    EXPECT_EQ(img.surface.Row(0)[0], 0xFFFF0000u) << "the first row stored is the top row";
    EXPECT_EQ(img.surface.Row(1)[1], 0xFFFFFFFFu);
  }
  // RLE8, 4 x 3 bottom-up: a run, a literal, a jump and the end.
  {
    // A pair is a count and a value. A count of zero is an escape: 0 ends the line, 1 ends the
    // picture, 2 jumps by the next two bytes, and 3 or more introduces that many literal pixels,
    // padded to an even length.
    const std::vector<std::uint8_t> rle{3, 1, 0, 0,            // bottom row: 1 1 1, end of line
                                        0, 3, 2, 1, 2, 0,      // literal 2 1 2 (padded)
                                        0, 0,                  // end of line
                                        0, 2, 1, 0, 1, 2,      // jump right 1: row 3 starts at x=1
                                        0, 1};
    const auto b = Bmp(0, 4, 3, 8, 1, {0xFF000000u, 0xFF0000FFu, 0xFF00FF00u}, rle);
    const auto img = DecodeBmp(b.data(), b.size());
    // Indices are kept top row first although the file is bottom-up. Pixels that no code reaches,
    // such as the last of each row and the one jumped over, stay 0.
    const std::vector<std::uint8_t> expected{0, 2, 0, 0,   // top row
                                             2, 1, 2, 0,   // middle
                                             1, 1, 1, 0};  // bottom
    EXPECT_EQ(img.indices, expected);
    EXPECT_EQ(img.surface.Row(2)[0], 0xFF0000FFu);
  }
  // RLE4: nibbles alternate within a run.
  {
    // A run of five from 0x12 takes the high nibble first: 1 2 1 2 1.
    const std::vector<std::uint8_t> rle{5, 0x12, 0, 1};
    const auto b = Bmp(0, 5, 1, 4, 2, {0xFF000000u, 0xFF111111u, 0xFF222222u}, rle);
    const auto img = DecodeBmp(b.data(), b.size());
    EXPECT_EQ(img.indices, (std::vector<std::uint8_t>{1, 2, 1, 2, 1}));
  }
  // 32 bits with the fourth byte zero everywhere: opaque.
  {
    // Blue 10, green 20 and red 30 make 0x1E140A. Were the zero fourth byte read as alpha, the
    // picture would be invisible.
    const auto b = Bmp(0, 1, 1, 32, 0, {}, {10, 20, 30, 0});
    const auto img = DecodeBmp(b.data(), b.size());
    EXPECT_EQ(img.surface.Row(0)[0], 0xFF1E140Au);
    EXPECT_FALSE(img.hasAlpha);
  }
}

TEST(ImageCodecs, IndicesBeyondAShortColourTableShowBlackAndSaveAgain) {
  // 8 bits, 4 x 1, a table of two entries; pixels name entries 1, 5, 0 and 200.
  const auto b = Bmp(0, 4, 1, 8, 0, {0xFF102030u, 0xFF405060u}, {1, 5, 0, 200});
  const auto img = DecodeBmp(b.data(), b.size());
  EXPECT_EQ(img.surface.Row(0)[0], 0xFF405060u);
  EXPECT_EQ(img.surface.Row(0)[1], 0xFF000000u);
  EXPECT_EQ(img.surface.Row(0)[3], 0xFF000000u);
  // Black is not in the two-entry table, so indices 5 and 200 cannot be recovered from the pixels.
  // They are passed along with the palette.
  const auto saved = EncodeBmp(img.surface, 8, img.palette, img.indices);
  const auto again = DecodeBmp(saved.data(), saved.size());
  EXPECT_EQ(again.indices, img.indices);
  EXPECT_EQ(again.surface.pixels, img.surface.pixels);
}

TEST(ImageCodecs, AColourTableLongerThanItsDepthKeepsTheEntriesPixelsCanNameAndSavesAgain) {
  // 1 bit, 8 x 1, a table that claims five entries; the pixels alternate.
  const auto b = Bmp(0, 8, 1, 1, 0, {0xFF102030u, 0xFF405060u, 0xFF708090u, 0xFFA0B0C0u, 0xFFD0E0F0u},
                     {0x55, 0, 0, 0});
  const auto img = DecodeBmp(b.data(), b.size());
  // One bit can name only entries 0 and 1, so the other three are dropped. 0x55 is 01010101 in
  // binary, so the pixels start with entry 0.
  ASSERT_EQ(img.palette.size(), 2u);
  EXPECT_EQ(img.surface.Row(0)[0], 0xFF102030u);
  EXPECT_EQ(img.surface.Row(0)[1], 0xFF405060u);
  const auto saved = EncodeBmp(img.surface, 1, img.palette, img.indices);
  const auto again = DecodeBmp(saved.data(), saved.size());
  EXPECT_EQ(again.surface.pixels, img.surface.pixels);
}

TEST(ImageCodecs, PngRoundTripsInTheWrittenColourTypes) {
  // The colours include half and full transparency. 0x000000FF must keep its blue although its
  // alpha is 0, so a round trip that multiplied colour by alpha would fail.
  const TSurface s = Pattern(9, 5, {0x80FF0000u, 0xFF00FF00u, 0x000000FFu, 0xFFFFFFFFu});
  {
    const auto bytes = EncodePng(s, TPngColorType::Rgba, {}, {}, {{"Comment", "hallo"}});
    const auto img = DecodePng(bytes.data(), bytes.size());
    EXPECT_EQ(img.surface.pixels, s.pixels);
    EXPECT_TRUE(img.hasAlpha);
    EXPECT_EQ(img.bitsPerPixel, 32);
    ASSERT_EQ(img.texts.size(), 1u);
    EXPECT_EQ(img.texts[0], (std::pair<std::string, std::string>{"Comment", "hallo"}));
  }
  {
    const auto bytes = EncodePng(s, TPngColorType::Rgb);
    const auto img = DecodePng(bytes.data(), bytes.size());
    EXPECT_EQ(img.surface.Row(0)[0], 0xFFFF0000u) << "alpha is dropped";
    EXPECT_EQ(img.bitsPerPixel, 24);
  }
  {
    const auto bytes = EncodePng(s, TPngColorType::Palette);
    const auto img = DecodePng(bytes.data(), bytes.size());
    EXPECT_EQ(img.surface.pixels, s.pixels) << "palette alpha travels in tRNS";
    EXPECT_EQ(img.palette.size(), 4u);
    EXPECT_EQ(img.bitsPerPixel, 8);
  }
  TSurface many(300, 1);
  // 300 distinct colours, from 0 to 0x12B in the low bits, are more than the 256 entries a PNG
  // palette can hold.
  for (int x = 0; x < 300; ++x) many.Row(0)[x] = 0xFF000000u | static_cast<std::uint32_t>(x);
  EXPECT_THROW(EncodePng(many, TPngColorType::Palette), EInvalidGraphicOperation);
}

TEST(ImageCodecs, PngReadsEveryColourTypeAndDepth) {
  struct Case {
    const char* name;
    int colorType;
    int depth;
    bool interlace;
    std::vector<std::vector<std::uint8_t>> rows;  // 2 x 2
    std::uint32_t topLeft;
    std::uint32_t bottomRight;
    int bitsPerPixel;
  };
  // Rows are in PNG's packed form. In "gray 1", 0x80 sets the left pixel and 0x40 the right one.
  // 16-bit samples come back as 8 bits, 0x8000 as 0x80. The expected depth counts all channels:
  // three of 16 bits make 48.
  const Case cases[] = {
      {"gray 1", PNG_COLOR_TYPE_GRAY, 1, false, {{0x80}, {0x40}}, 0xFFFFFFFFu, 0xFFFFFFFFu, 1},
      {"gray 16", PNG_COLOR_TYPE_GRAY, 16, false, {{0xFF, 0xFF, 0, 0}, {0, 0, 0x80, 0}}, 0xFFFFFFFFu, 0xFF808080u, 16},
      {"gray alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {{10, 255, 20, 0}, {30, 128, 40, 64}}, 0xFF0A0A0Au,
       0x40282828u, 16},
      {"rgb 16", PNG_COLOR_TYPE_RGB, 16, false,
       {{0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0}}, 0xFFFF0000u, 0xFF0000FFu,
       48},
      {"rgb interlaced", PNG_COLOR_TYPE_RGB, 8, true, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}, 0xFF010203u,
       0xFF0A0B0Cu, 24},
  };
  for (const Case& c : cases) {
    const auto bytes = RawPng(2, 2, c.colorType, c.depth, c.interlace, c.rows);
    const auto img = DecodePng(bytes.data(), bytes.size());
    EXPECT_EQ(img.surface.Row(0)[0], c.topLeft) << c.name;
    EXPECT_EQ(img.surface.Row(1)[1], c.bottomRight) << c.name;
    EXPECT_EQ(img.bitsPerPixel, c.bitsPerPixel) << c.name;
  }
  // A 4-bit palette with a transparent entry, and a grey with a transparent value.
  const std::vector<png_color> plte{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  // Two pixels share a byte, high nibble first: 0x01 is entries 0 and 1, 0x20 is entries 2 and 0.
  // The transparency list has one value, so entries 1 and 2 stay opaque.
  auto pal = RawPng(2, 2, PNG_COLOR_TYPE_PALETTE, 4, false, {{0x01}, {0x20}}, plte, {0x00});
  auto img = DecodePng(pal.data(), pal.size());
  EXPECT_EQ(img.indices, (std::vector<std::uint8_t>{0, 1, 2, 0}));
  EXPECT_EQ(img.surface.Row(0)[0], 0x00FF0000u) << "entry 0 is transparent";
  EXPECT_EQ(img.surface.Row(0)[1], 0xFF00FF00u);
  EXPECT_EQ(img.bitsPerPixel, 4);
  png_color_16 key{};
  // Only an exact match with the key is transparent: of the greys 7 and 8, the second stays
  // opaque.
  key.gray = 7;
  auto grey = RawPng(2, 1, PNG_COLOR_TYPE_GRAY, 8, false, {{7, 8}}, {}, {}, &key);
  img = DecodePng(grey.data(), grey.size());
  EXPECT_EQ(img.surface.Row(0)[0] >> 24, 0u);
  EXPECT_EQ(img.surface.Row(0)[1] >> 24, 0xFFu);
}

TEST(ImageCodecs, JpegKeepsSizeAndColoursCloseToTheOriginal) {
  TSurface s(16, 16, 0xFF3060C0u);
  const auto hi = EncodeJpeg(s, 95);
  const auto lo = EncodeJpeg(s, 10);
  const auto img = DecodeImage(hi.data(), hi.size());
  EXPECT_EQ(img.format, TImageFormat::Jpeg);
  ASSERT_EQ(img.surface.width, 16);
  ASSERT_EQ(img.surface.height, 16);
  const std::uint32_t p = img.surface.Row(8)[8];
  // JPEG is lossy even for a flat colour, so each channel may be off by up to 4.
  EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 0x30, 4);
  EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 0x60, 4);
  EXPECT_NEAR(static_cast<int>(p & 0xFF), 0xC0, 4);
  EXPECT_LE(lo.size(), hi.size());
}

TEST(ImageCodecs, TruncatedFilesFailWithAMessageAtEveryLength) {
  const TSurface s = Pattern(6, 4, Greys(16));
  const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> files{
      {"bmp 4", EncodeBmp(s, 4, Greys(16))},
      {"bmp 24", EncodeBmp(s, 24)},
      {"rle 8", Bmp(0, 4, 2, 8, 1, {0xFF000000u, 0xFFFFFFFFu}, {4, 1, 0, 0, 2, 0, 2, 1, 0, 1})},
      {"png", EncodePng(s, TPngColorType::Rgb)},
      {"jpeg", EncodeJpeg(s, 80)},
  };
  for (const auto& [name, bytes] : files) {
    // The whole file must decode first; otherwise a refused cut would prove nothing.
    EXPECT_NO_THROW(DecodeImage(bytes.data(), bytes.size())) << name;
    // Runs from the empty file up to one byte short of the whole, so even a missing last byte must
    // be refused.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
      // A copy of exactly n bytes, so that the sanitizer sees any read beyond it.
      std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
      // Only EInvalidGraphic is caught; any other exception type fails the test.
      try {
        DecodeImage(cut.data(), cut.size());
        ADD_FAILURE() << name << " cut to " << n << " bytes was accepted";
      } catch (const EInvalidGraphic& e) {
        EXPECT_FALSE(e.Message().empty());
      }
    }
  }
}

TEST(ImageCodecs, CorruptHeadersAreRefused) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  // Three bytes a pixel at this width no longer fit in 32 bits, so the size arithmetic is tested
  // as well as the limit.
  auto huge = Bmp(0, 0x7FFFFFFF, 0x7FFFFFFF, 24, 0, {}, {0, 0, 0, 0});
  auto wrongDepth = Bmp(0, 1, 1, 7, 0, {}, {0, 0, 0, 0});
  auto bigPalette = Bmp(0, 1, 1, 8, 0, {}, {0, 0, 0, 0});
  bigPalette[46] = 0xFF;  // 65535 colours used
  bigPalette[47] = 0xFF;
  // Bytes 10 and 11 are the low half of the pixel data offset; 0xFFFF points far past the end of
  // this small file.
  auto badOffset = EncodeBmp(TSurface(2, 2), 24);
  badOffset[10] = 0xFF;
  badOffset[11] = 0xFF;
  // The format allows run-length data only in bottom-up bitmaps, so a negative height with
  // compression 1 is invalid.
  auto topDownRle = Bmp(0, 2, -2, 8, 1, {0xFF000000u}, {0, 1});
  auto png = EncodePng(TSurface(4, 4), TPngColorType::Rgb);
  // The end chunk takes the last 12 bytes and the data's checksum the 4 before it, so 20 from the
  // end is still data.
  png[png.size() - 20] ^= 0x55;  // inside the image data: the checksum fails
  const Case cases[] = {{"huge", huge},          {"depth", wrongDepth},      {"palette", bigPalette},
                        {"offset", badOffset},   {"rle top-down", topDownRle}, {"png crc", png},
                        {"jpeg larger than its scan", JpegClaiming(64)}, {"unknown", {'G', 'I', 'F', '8'}}};
  for (const Case& c : cases) EXPECT_THROW(DecodeImage(c.bytes.data(), c.bytes.size()), EInvalidGraphic) << c.name;
}

TEST(ImageCodecs, HeadersClaimingMoreThanTheDataHoldAreRefusedBeforeAllocating) {
  constexpr std::int32_t kSide = 16384;  // 2^28 pixels
  auto png = EncodePng(TSurface(4, 4), TPngColorType::Rgba);
  // An 8-byte signature, a 4-byte length and a 4-byte type come before the width at 16. The
  // checksum at 29 covers the type and 13 bytes of data, 17 bytes from offset 12. Without a
  // matching one the file would be refused as corrupt, not for its size.
  PutBE32(png, 16, kSide);  // IHDR width and height, then a checksum that matches them
  PutBE32(png, 20, kSide);
  PutBE32(png, 29, static_cast<std::uint32_t>(crc32(0, png.data() + 12, 17)));
  // A text chunk after the image data whose length claims a gigabyte.
  auto pngText = EncodePng(TSurface(4, 4), TPngColorType::Rgba);
  const std::uint8_t text[] = {0x3D, 0x00, 0x00, 0x25, 't', 'E', 'X', 't', 'k', 'e', 'y', 0, 'v', 'a', 'l'};
  // The end chunk is 12 bytes long, so the text lands just before it. Its length field says
  // 0x3D000025, about 1.02 billion, but only seven bytes of text follow.
  pngText.insert(pngText.end() - 12, std::begin(text), std::end(text));
  const auto jpeg = JpegClaiming(kSide);
  // Data long enough to code one bit for each block of 9000 x 9000 pixels, a
  // picture of 324 MB once decoded.
  auto longJpeg = JpegClaiming(9000);
  // 9000 pixels are 1125 blocks a side, 1,265,625 in all, which at one bit each need 158,204
  // bytes; 160,000 are enough. They go in before the two-byte end marker, and zeros cannot be
  // mistaken for a marker.
  longJpeg.insert(longJpeg.end() - 2, 160000, 0);
  const auto bmp24 = Bmp(0, kSide, kSide, 24, 0, {}, {0});
  const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> files{
      {"bmp 8 bits, 55 bytes", Bmp(0, kSide, kSide, 8, 0, {}, {0})},
      {"bmp 24 bits", bmp24},
      {"rle 8 without its end", Bmp(0, kSide, kSide, 8, 1, {}, {255, 1, 0, 0, 255, 2})},
      {"rle 4 without its end", Bmp(0, kSide, kSide, 4, 2, {}, {255, 0x12})},
      {"rle 8 ending at once, 8192 x 4096", Bmp(0, 8192, 4096, 8, 1, {}, {0, 1})},
      {"png", png},
      {"png text chunk", pngText},
      {"jpeg", jpeg},
      {"jpeg whose data holds its blocks, 9000 x 9000", longJpeg},
      // Arithmetic coding needs no bit a block: the size is bounded by the data.
      {"arithmetic jpeg of 209 bytes, 4097 x 63491", ArithmeticJpeg(4097, 63491)},
      // The header's size is compared before its picture is decoded.
      {"bmp of 16 x 16 holding a jpeg of 4096 x 4096", Bmp(0, 16, 16, 0, 4, {}, ArithmeticJpeg(4096, 4096))},
      {"bmp of 16 x 16 holding a png of 16384 x 16384", Bmp(0, 16, 16, 0, 5, {}, png)},
      // Data enough for its pixels in their own depth, 32 times that as
      // decoded pixels.
      {"grey png of 1 bit, 16384 x 16384", OneBitPng(kSide, false)},
      {"palette png of 1 bit, 16384 x 16384", OneBitPng(kSide, true)},
  };
  // A packed DIB is the same bitmap without its 14-byte file header.
  const std::vector<std::uint8_t> dib(bmp24.begin() + 14, bmp24.end());
  std::vector<std::pair<const char*, std::function<void()>>> decodes;
  // The lambdas hold references into `files`, which therefore must stay alive and unchanged until
  // the last decode has run.
  for (const auto& file : files)
    decodes.emplace_back(file.first, [&bytes = file.second] { DecodeImage(bytes.data(), bytes.size()); });
  decodes.emplace_back("packed dib", [&dib] { DecodeDib(dib.data(), dib.size()); });
  for (const auto& [name, decode] : decodes) {
    bool refused = false;
    std::size_t largest = 0;
    // `decode` is a structured binding, so it is captured through an initialiser. The input files
    // were built earlier and do not count towards the largest allocation.
    const bool watched = orv::test::LargestAllocation(
        [&, &decode = decode] {
          try {
            decode();
          } catch (const EInvalidGraphic&) {
            refused = true;
          }
        },
        largest);
    EXPECT_TRUE(refused) << name;
    // The size is checked only when allocations could be watched; the refusal is checked either
    // way.
    if (watched) {
      // 16 MiB is far below what the claimed pictures need: at four bytes a pixel, 8192 x 4096
      // takes 128 MiB and 16384 x 16384 takes 1 GiB.
      EXPECT_LT(largest, std::size_t{16} << 20) << name;
    }
  }
}

// Pictures of one bit a pixel within the bound read as they are.
TEST(ImageCodecs, OneBitPngsWithinTheirBoundRead) {
  for (const bool palette : {false, true}) {
    SCOPED_TRACE(palette ? "palette" : "grey");
    const auto bytes = OneBitPng(4096, palette);
    const TDecodedImage img = DecodeImage(bytes.data(), bytes.size());
    ASSERT_EQ(img.surface.width, 4096);
    ASSERT_EQ(img.surface.height, 4096);
    EXPECT_EQ(img.bitsPerPixel, 1);
    // Row 4095 is a multiple of three, so its first pixel is white, but this is its last one. Row
    // 3 starts white and row 4 black for the same reason.
    EXPECT_EQ(img.surface.Row(4095)[4095], 0xFF000000u);
    EXPECT_EQ(img.surface.Row(3)[0], 0xFFFFFFFFu);
    EXPECT_EQ(img.surface.Row(4)[0], 0xFF000000u);
    // Indices take one byte a pixel whatever the file's depth, and exist only for the palette
    // form.
    EXPECT_EQ(img.indices.size(), palette ? std::size_t{4096} * 4096 : 0u);
  }
}

// A real picture coded arithmetically still reads, alone and inside a bitmap.
TEST(ImageCodecs, ArithmeticCodedJpegsWithinTheirBoundRead) {
  const auto jpeg = ArithmeticJpeg();
  // Compression 4 means that the bitmap's data is a whole JPEG file. The depth is then 0, and the
  // outer size of 16 x 16 agrees with the one inside.
  const auto bmp = Bmp(0, 16, 16, 0, 4, {}, jpeg);
  for (const auto* bytes : {&jpeg, &bmp}) {
    const TDecodedImage img = DecodeImage(bytes->data(), bytes->size());
    ASSERT_EQ(img.surface.width, 16);
    ASSERT_EQ(img.surface.height, 16);
    // The picture is grey, so checking the blue channel alone is enough; the tolerance of 2 allows
    // for JPEG rounding.
    EXPECT_NEAR(static_cast<int>(img.surface.Row(8)[8] & 0xFF), 200, 2);
  }
}

TEST(ImageCodecs, SavingWritesAReadableFileAndReportsFailure) {
  const TSurface s = Pattern(3, 3, {0xFF102030u, 0xFF405060u});
  const std::string path = ::testing::TempDir() + "/codec_save.png";
  SaveSurfaceToPng(s, path);
  // A failed comparison here does not stop the test, so the file is still removed.
  EXPECT_EQ(DecodeImageFile(path).surface.pixels, s.pixels);
  std::remove(path.c_str());
  // Writing and reading report a missing directory with different exception types, one for
  // creating a file and one for opening it.
  EXPECT_THROW(SaveSurfaceToPng(s, "/nonexistent-dir/x.png"), EFCreateError);
  EXPECT_THROW(DecodeImageFile("/nonexistent-dir/x.png"), EFOpenError);
  EXPECT_THROW(EncodeBmp(TSurface(), 24), EInvalidGraphicOperation);
}

// Decoded pictures against ImageMagick's reading of the same files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/gdiplus/GdiPlus.h"
#include "tests/support/ImageTools.h"

namespace {

using namespace orv::test;

struct Library : ::testing::Test {
  std::uintptr_t token = 0;
  Library() {
    GdiplusStartupInput input;
    GdiplusStartup(&token, &input, nullptr);
  }
  ~Library() override { GdiplusShutdown(token); }
};

struct Case {
  const char* file;
  const char* make;
  int tolerance;
  const TGUID* format;
};
const Case kCases[] = {
    {"alpha.png", "-size 17x9 gradient:red-blue -alpha set -channel A -fx 'i/w' +channel -write png32:", 0,
     &ImageFormatPNG},
    {"grey.png", "-size 8x8 gradient:white-black -colorspace Gray -write png8:", 0, &ImageFormatPNG},
    {"photo.jpg", "-seed 1 -size 24x16 plasma:fractal -quality 90 -write jpg:", 6, &ImageFormatJPEG},
    {"true.bmp", "-size 13x7 gradient:yellow-navy -write bmp3:", 0, &ImageFormatBMP},
    {"palette.bmp", "-size 9x5 pattern:checkerboard -type Palette -write bmp3:", 0, &ImageFormatBMP},
    {"icon.ico", "-size 32x32 radial-gradient:white-green -alpha set -channel A -fx 'i/w' +channel -write ico:", 0,
     &ImageFormatIcon},
    // ImageMagick writes its gradients with 16-bit samples; its 8-bit reading
    // and libtiff's may round a sample apart by one.
    {"rgb-lzw.tif", "-size 13x7 gradient:yellow-navy -compress LZW -write tiff:", 1, &ImageFormatTIFF},
    {"rgba-zip.tif", "-size 17x9 gradient:red-blue -alpha set -channel A -fx 'i/w' +channel -compress Zip -write tiff:",
     1, &ImageFormatTIFF},
    {"palette-none.tif", "-size 9x5 pattern:checkerboard -fill red -draw 'point 1,1' -type Palette -compress None "
     "-write tiff:", 0, &ImageFormatTIFF},
    {"grey-lzw.tif", "-size 8x8 gradient:white-black -colorspace Gray -compress LZW -write tiff:", 1,
     &ImageFormatTIFF},
    {"grey-alpha-zip.tif", "-size 11x6 gradient:white-black -colorspace Gray -alpha set -channel A -fx 'j/h' "
     "+channel -compress Zip -write tiff:", 0, &ImageFormatTIFF},
    {"rgb16-rows.tif", "-seed 2 -size 20x13 plasma:fractal -depth 16 -define tiff:rows-per-strip=3 -compress None "
     "-write tiff:", 1, &ImageFormatTIFF},
    {"bilevel-fax.tif", "-size 23x9 pattern:gray50 -monochrome -compress Group4 -write tiff:", 0, &ImageFormatTIFF},
};

// The pictures and ImageMagick's RGBA bytes of each ("<file>.rgba"), made once.
struct Pictures : Library {
  static std::string dir;
  static void SetUpTestSuite() {
    std::string make = std::string(kConvert), read = std::string(kConvert);
    for (const Case& c : kCases) {
      make += std::string(" \\( ") + c.make + "{}/" + c.file + " \\)";
      read += std::string(" \\( {}/") + c.file + " -depth 8 -write rgba:{}/" + c.file + ".rgba \\)";
    }
    make += " null:";
    read += " null:";
    dir = PictureCorpus(make + read, [&](const std::string& d) {
      auto in = [&](std::string line) {
        for (std::size_t at; (at = line.find("{}")) != std::string::npos;) line.replace(at, 2, d);
        return line;
      };
      bool ok = false;
      RunTool(in(make), &ok);
      EXPECT_TRUE(ok);
      RunTool(in(read), &ok);
      EXPECT_TRUE(ok);
    });
  }
};
std::string Pictures::dir;

// Compares every pixel of the decoded image with ImageMagick's RGBA bytes;
// fully transparent pixels compare by their alpha only.
void ExpectSamePixels(const std::string& file, int tolerance) {
  GpImage* image = nullptr;
  const std::u16string name(file.begin(), file.end());
  ASSERT_EQ(GdipLoadImageFromFile(name.c_str(), &image), Ok) << file;
  UINT w = 0, h = 0;
  GdipGetImageWidth(image, &w);
  GdipGetImageHeight(image, &h);
  const std::vector<std::uint8_t> ref = ReadFile(file + ".rgba");
  ASSERT_EQ(ref.size(), std::size_t{w} * h * 4) << file;
  int worst = 0;
  for (UINT y = 0; y < h; ++y) {
    for (UINT x = 0; x < w; ++x) {
      ARGB c = 0;
      GdipBitmapGetPixel(image, static_cast<int>(x), static_cast<int>(y), &c);
      const std::uint8_t* r = &ref[(std::size_t{y} * w + x) * 4];
      const int a = c >> 24;
      worst = std::max(worst, std::abs(a - r[3]));
      if (r[3] == 0 && a == 0) continue;
      // Colours of partly transparent pixels are kept premultiplied, so they
      // may be off by the rounding of the alpha step.
      const int slack = a == 255 ? 0 : 255 / std::max(a, 1);
      worst = std::max({worst, std::abs(static_cast<int>((c >> 16) & 0xFF) - r[0]) - slack,
                        std::abs(static_cast<int>((c >> 8) & 0xFF) - r[1]) - slack,
                        std::abs(static_cast<int>(c & 0xFF) - r[2]) - slack});
    }
  }
  EXPECT_LE(worst, tolerance) << file;
  GdipDisposeImage(image);
}

TEST_F(Pictures, DecodedPicturesMatchTheReference) {
  for (const Case& c : kCases) {
    const std::string file = dir + "/" + c.file;
    ExpectSamePixels(file, c.tolerance);
    GpImage* image = nullptr;
    const std::u16string name(file.begin(), file.end());
    ASSERT_EQ(GdipLoadImageFromFile(name.c_str(), &image), Ok);
    TGUID raw;
    GdipGetImageRawFormat(image, &raw);
    EXPECT_EQ(raw, *c.format) << c.file;
    GdipDisposeImage(image);
  }
}

// Pictures saved as GIF and TIFF, read back by ImageMagick. TIFF keeps every
// pixel (and alpha where the image has it); GIF keeps a picture of up to 256
// colours exactly, with pixels under half opacity transparent, and reduces
// one of more colours to 256 with a small error.
TEST_F(Pictures, SavedAsGifAndTiffReadBackByImageMagick) {
  struct Save {
    const char* file;
    bool exactGif;   // few enough colours to keep them all
    bool hasAlpha;
  };
  const Save saves[] = {{"alpha.png", true, true}, {"grey.png", true, false}, {"palette.bmp", true, false},
                        {"photo.jpg", false, false}};
  ScratchDir out;
  for (const Save& c : saves) {
    SCOPED_TRACE(c.file);
    const std::string source = dir + "/" + c.file;
    GpImage* image = nullptr;
    const std::u16string sourceName(source.begin(), source.end());
    ASSERT_EQ(GdipLoadImageFromFile(sourceName.c_str(), &image), Ok);
    UINT w = 0, h = 0;
    GdipGetImageWidth(image, &w);
    GdipGetImageHeight(image, &h);
    const std::string gif = out / (std::string(c.file) + ".gif"), tiff = out / (std::string(c.file) + ".tif");
    const std::u16string gifName(gif.begin(), gif.end()), tiffName(tiff.begin(), tiff.end());
    ASSERT_EQ(GdipSaveImageToFile(image, gifName.c_str(), &EncoderGIF, nullptr), Ok);
    ASSERT_EQ(GdipSaveImageToFile(image, tiffName.c_str(), &EncoderTIFF, nullptr), Ok);
    const std::vector<std::uint8_t> gifRgba = ConvertToRgba(gif), tiffRgba = ConvertToRgba(tiff);
    ASSERT_EQ(gifRgba.size(), std::size_t{w} * h * 4);
    ASSERT_EQ(tiffRgba.size(), std::size_t{w} * h * 4);
    int tiffWorst = 0, gifWorst = 0;
    long gifTotal = 0;
    for (UINT y = 0; y < h; ++y)
      for (UINT x = 0; x < w; ++x) {
        ARGB p = 0;
        GdipBitmapGetPixel(image, static_cast<int>(x), static_cast<int>(y), &p);
        const int own[4] = {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
                            static_cast<int>(p & 0xFF), static_cast<int>(p >> 24)};
        const std::uint8_t* t = &tiffRgba[(std::size_t{y} * w + x) * 4];
        const std::uint8_t* g = &gifRgba[(std::size_t{y} * w + x) * 4];
        for (int i = 0; i < 4; ++i) tiffWorst = std::max(tiffWorst, std::abs(own[i] - t[i]));
        const bool clear = own[3] < 128;
        EXPECT_EQ(g[3], clear ? 0 : 255) << x << "," << y;
        if (clear) continue;
        for (int i = 0; i < 3; ++i) {
          gifWorst = std::max(gifWorst, std::abs(own[i] - g[i]));
          gifTotal += std::abs(own[i] - g[i]);
        }
      }
    EXPECT_EQ(tiffWorst, 0);
    if (c.exactGif) {
      EXPECT_EQ(gifWorst, 0);
    } else {
      EXPECT_LE(gifWorst, 48);
      EXPECT_LE(gifTotal / (std::size_t{w} * h * 3), 4);
    }
    // The TIFF has an alpha channel exactly when the image has one.
    EXPECT_EQ(RunTool(std::string(kConvert) + " " + tiff + " -format '%[channels]' info:").find('a') !=
                  std::string::npos,
              c.hasAlpha)
        << RunTool(std::string(kConvert) + " " + tiff + " -format '%[channels]' info:");
    GdipDisposeImage(image);
  }
}

TEST_F(Library, AGifWiderThanTheFormatHoldsIsRefusedAndNothingWritten) {
  GpBitmap* wide = nullptr;
  ASSERT_EQ(GdipCreateBitmapFromScan0(70000, 1, 0, PixelFormat32bppARGB, nullptr, &wide), Ok);
  ScratchDir out;
  const std::string gif = out / "wide.gif", tiff = out / "wide.tif";
  const std::u16string gifName(gif.begin(), gif.end()), tiffName(tiff.begin(), tiff.end());
  EXPECT_EQ(GdipSaveImageToFile(wide, gifName.c_str(), &EncoderGIF, nullptr), GenericError);
  EXPECT_FALSE(std::filesystem::exists(gif));
  // TIFF has no such bound.
  EXPECT_EQ(GdipSaveImageToFile(wide, tiffName.c_str(), &EncoderTIFF, nullptr), Ok);
  const std::vector<std::uint8_t> written = ReadFile(tiff);
  ASSERT_GE(written.size(), 4u);
  EXPECT_EQ(std::string(written.begin(), written.begin() + 4), std::string("II*\0", 4));
  GdipDisposeImage(wide);
}

// A little-endian TIFF of 8-bit grey pixels in one strip of `stripBytes`
// bytes at `stripAt`: its header says whatever size is asked.
std::vector<std::uint8_t> GreyTiff(std::uint32_t w, std::uint32_t h, std::uint32_t stripAt = 0) {
  std::vector<std::uint8_t> b{'I', 'I', 42, 0, 8, 0, 0, 0};
  auto put = [&](std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  const std::uint32_t entries[][3] = {{256, 4, w}, {257, 4, h}, {258, 3, 8},   {259, 3, 1},  {262, 3, 1},
                                      {273, 4, 0}, {277, 3, 1}, {278, 4, h}, {279, 4, 16}};
  const std::uint32_t data = 8 + 2 + 9 * 12 + 4;
  put(9, 2);
  for (const auto& e : entries) {
    put(e[0], 2);
    put(e[1], 2);
    put(1, 4);
    put(e[0] == 273 ? (stripAt ? stripAt : data) : e[2], 4);
  }
  put(0, 4);
  for (int i = 0; i < 16; ++i) b.push_back(static_cast<std::uint8_t>(i * 16));
  return b;
}

TEST_F(Library, UnreadableDataIsAFailureNotAnImage) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    Status expected;
  };
  const Case cases[] = {{{'x', 'y', 'z', 'w', 1, 2, 3}, UnknownImageFormat},
                        {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0}, GenericError},
                        {{'G', 'I', 'F', '8', '9', 'a', 1}, GenericError},
                        {{'I', 'I', 42, 0, 8, 0, 0, 0}, GenericError},
                        {{'M', 'M', 0, 42, 0, 0, 0, 8, 0}, GenericError},
                        // Sizes the bytes cannot hold: refused before any pixel is taken.
                        {GreyTiff(60000, 60000), GenericError},
                        {GreyTiff(5000, 5000), GenericError},
                        // A strip past the end of the file.
                        {GreyTiff(4, 4, 4000), GenericError}};
  ScratchDir dir;
  for (const Case& c : cases) {
    const std::string file = dir / "bad";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size());
    GpImage* image = reinterpret_cast<GpImage*>(1);
    const std::u16string name(file.begin(), file.end());
    EXPECT_EQ(GdipLoadImageFromFile(name.c_str(), &image), c.expected);
    EXPECT_EQ(image, nullptr);
  }
  GpImage* image = nullptr;
  EXPECT_EQ(GdipLoadImageFromFile(u"/tmp/no-such-picture-here.png", &image), FileNotFound);
  // The same little file, its strip in place, is a picture.
  const std::string good = dir / "good.tif";
  const std::vector<std::uint8_t> bytes = GreyTiff(4, 4);
  std::ofstream(good, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::u16string goodName(good.begin(), good.end());
  ASSERT_EQ(GdipLoadImageFromFile(goodName.c_str(), &image), Ok);
  ARGB last = 0;
  GdipBitmapGetPixel(image, 3, 3, &last);
  EXPECT_EQ(last, 0xFFF0F0F0u);
  GdipDisposeImage(image);
}

// An enhanced metafile is its picture at the screen's resolution, clear
// where it draws nothing.
TEST_F(Library, AMetafileIsItsPictureAtScreenResolution) {
  std::vector<std::uint8_t> emf;
  const auto put = [&](std::initializer_list<std::uint32_t> values) {
    for (std::uint32_t v : values)
      for (int i = 0; i < 4; ++i) emf.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  // One inch by half an inch, a reference device of 96 pixels an inch.
  put({1, 88, 0, 0, 96, 48, 0, 0, 2540, 1270, 0x464D4520, 0x10000, 0, 0, 1, 0, 0, 0, 960, 480, 254, 127});
  put({39, 24, 1, 0, 0x0000FF, 0});      // a red brush
  put({37, 12, 1});                      // selected
  put({37, 12, 0x80000000u | 8});        // with the null pen
  put({43, 24, 0, 0, 49, 49});           // the left half
  put({14, 20, 0, 16, 20});
  ScratchDir dir;
  const std::string file = dir / "half.emf";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(emf.data()), emf.size());
  const std::u16string name(file.begin(), file.end());
  GpImage* image = nullptr;
  ASSERT_EQ(GdipLoadImageFromFile(name.c_str(), &image), Ok);
  UINT w = 0, h = 0;
  GdipGetImageWidth(image, &w);
  GdipGetImageHeight(image, &h);
  EXPECT_EQ(w, 96u);
  EXPECT_EQ(h, 48u);
  ARGB left = 0, right = 1;
  GdipBitmapGetPixel(image, 20, 20, &left);
  GdipBitmapGetPixel(image, 70, 20, &right);
  EXPECT_EQ(left, 0xFFFF0000u);
  EXPECT_EQ(right >> 24, 0u);
  GdipDisposeImage(image);
  // A few bytes claiming a picture ten metres wide make a smaller one of its shape.
  const std::uint32_t wide = 1000000, high = 500000;
  std::memcpy(emf.data() + 32, &wide, 4);
  std::memcpy(emf.data() + 36, &high, 4);
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(emf.data()), emf.size());
  ASSERT_EQ(GdipLoadImageFromFile(name.c_str(), &image), Ok);
  GdipGetImageWidth(image, &w);
  GdipGetImageHeight(image, &h);
  EXPECT_LE(std::uint64_t{w} * h, 1u << 22);
  EXPECT_NEAR(static_cast<double>(w) / h, 2.0, 0.01);
  GdipDisposeImage(image);
}

TEST(GdiPlusStartup, NothingIsMadeBeforeTheStart) {
  if (GdiplusStarted()) GTEST_SKIP() << "started by another test program unit";
  GpSolidFill* brush = nullptr;
  EXPECT_EQ(GdipCreateSolidFill(0xFF000000u, &brush), GdiplusNotInitialized);
  EXPECT_EQ(brush, nullptr);
}

}  // namespace

// Decoded pictures against ImageMagick's reading of the same files.
#include <gtest/gtest.h>

#include <cstdlib>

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
};

// The pictures and ImageMagick's RGBA bytes of each ("<file>.rgba"), made once.
struct Pictures : Library {
  static ScratchDir* dir;
  static void SetUpTestSuite() {
    dir = new ScratchDir;
    std::string make = std::string(kConvert), read = std::string(kConvert);
    for (const Case& c : kCases) {
      make += std::string(" \\( ") + c.make + (*dir / c.file) + " \\)";
      read += std::string(" \\( ") + (*dir / c.file) + " -depth 8 -write rgba:" + (*dir / c.file) + ".rgba \\)";
    }
    bool ok = false;
    RunTool(make + " null:", &ok);
    EXPECT_TRUE(ok);
    RunTool(read + " null:", &ok);
    EXPECT_TRUE(ok);
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
};
ScratchDir* Pictures::dir = nullptr;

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
    const std::string file = *dir / c.file;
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

TEST_F(Library, UnreadableDataIsAFailureNotAnImage) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    Status expected;
  };
  const Case cases[] = {{{'x', 'y', 'z', 'w', 1, 2, 3}, UnknownImageFormat},
                        {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0}, GenericError},
                        {{'G', 'I', 'F', '8', '9', 'a', 1}, GenericError}};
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
}

TEST(GdiPlusStartup, NothingIsMadeBeforeTheStart) {
  if (GdiplusStarted()) GTEST_SKIP() << "started by another test program unit";
  GpSolidFill* brush = nullptr;
  EXPECT_EQ(GdipCreateSolidFill(0xFF000000u, &brush), GdiplusNotInitialized);
  EXPECT_EQ(brush, nullptr);
}

}  // namespace

// GIF frames against gifsicle's list and ImageMagick's coalesced frames, on
// pictures made here (an optimised one among them).
#include "platform/gdiplus/GifDecoder.h"

#include <gtest/gtest.h>

#include "platform/rtl/Exceptions.h"
#include "tests/support/ImageTools.h"
#include "tests/support/LargestAllocation.h"

namespace {

using namespace orv::test;

// Frames of different sizes, places, delays and disposals.
constexpr const char* kAnimation =
    "-dispose none -delay 10 -size 24x16 xc:red "
    "-dispose background -delay 20 \\( -size 8x6 xc:blue -repage 24x16+4+3 \\) "
    "-dispose previous -delay 30 \\( -size 5x5 xc:lime -repage 24x16+15+9 \\) "
    "-dispose none -delay 40 \\( -size 6x4 xc:yellow -repage 24x16+1+11 \\)";

// The pictures, each with ImageMagick's coalesced frames ("<file>.rgba"),
// made once.
struct Gifs : ::testing::Test {
  // Folder holding the GIFs and their reference frames. SetUpTestSuite fills it in before the
  // first test, and File() builds its paths from it.
  static std::string dir;
  static constexpr const char* kFiles[] = {"plain.gif", "optimised.gif", "interlaced.gif", "still.gif"};
  static void SetUpTestSuite() {
    // The first argument contains the drawing commands themselves, so an edit to kAnimation also
    // changes the string handed to PictureCorpus.
    dir = PictureCorpus(std::string("gifs ") + kAnimation, [](const std::string& path) {
      const std::string d = path + "/";
      bool ok = false;
      // One run writes three files. The plain and the interlaced GIF come from the same four
      // frames, so they differ in row order and not in picture; still.gif is a single 7x5
      // gradient. Each +delete drops the images already written, and null: gives the command an
      // output that stores nothing.
      RunTool(std::string(kConvert) + " \\( " + kAnimation + " -write " + d + "plain.gif -interlace GIF -write " + d +
                  "interlaced.gif \\) +delete \\( -size 7x5 gradient:white-black -write " + d + "still.gif \\) null:",
              &ok);
      EXPECT_TRUE(ok);
      // gifsicle's -O3 may shrink frames to the parts that change, so the frame rectangles can
      // differ from plain.gif. That is why the frame list is later read from each file and not
      // taken from kAnimation.
      RunTool(std::string(kGifsicle) + " -O3 " + d + "plain.gif -o " + d + "optimised.gif", &ok);
      EXPECT_TRUE(ok);
      std::string read = kConvert;
      // -coalesce turns each frame into the full screen as it is shown, and rgba: writes bare
      // pixels, four bytes each, frame after frame with no header. ExpectLikeTheTools relies on
      // this layout for its offsets.
      for (const char* f : kFiles)
        read += std::string(" \\( ") + d + f + " -coalesce -depth 8 -write rgba:" + d + f + ".rgba \\) +delete";
      RunTool(read + " null:", &ok);
      EXPECT_TRUE(ok);
    });
  }
  static std::string File(const char* name) { return dir + "/" + name; }
};
std::string Gifs::dir;

// Decodes the file once and checks it twice: the stored rectangle and delay of each frame against
// gifsicle's list, then the composed screens against the raw reference pixels.
void ExpectLikeTheTools(const std::string& file) {
  const std::vector<std::uint8_t> bytes = ReadFile(file);
  const TGifPicture gif = DecodeGif(bytes.data(), bytes.size());
  const std::vector<GifInfoFrame> info = GifsicleInfo(file);
  // The loop below indexes both lists by the same number, so unequal counts must end the check
  // here.
  ASSERT_EQ(gif.frames.size(), info.size()) << file;
  for (std::size_t i = 0; i < info.size(); ++i) {
    EXPECT_EQ(gif.frames[i].left, info[i].left) << file << " #" << i;
    EXPECT_EQ(gif.frames[i].top, info[i].top) << file << " #" << i;
    EXPECT_EQ(gif.frames[i].width, info[i].width) << file << " #" << i;
    EXPECT_EQ(gif.frames[i].height, info[i].height) << file << " #" << i;
    EXPECT_EQ(gif.frames[i].delay, info[i].delay) << file << " #" << i;
  }
  // Every frame as the whole picture, as ImageMagick composes them.
  const std::vector<std::uint8_t> ref = ReadFile(file + ".rgba");
  // Bytes of one full screen: 24 x 16 x 4 = 1,536 for the animation, so its four frames need a
  // reference of 6,144 bytes. The cast comes first so that the product is formed in std::size_t.
  const std::size_t frameBytes = std::size_t{static_cast<std::size_t>(gif.screenWidth)} * gif.screenHeight * 4;
  // Keeps the pointer into `ref` below within the data for each frame and pixel.
  ASSERT_EQ(ref.size(), frameBytes * gif.frames.size()) << file;
  for (std::size_t i = 0; i < gif.frames.size(); ++i) {
    int differing = 0;
    for (int y = 0; y < gif.screenHeight; ++y)
      for (int x = 0; x < gif.screenWidth; ++x) {
        // Decoded pixels are packed with alpha in the top byte, then red, green and blue, while
        // the reference has them as separate bytes in the order red, green, blue, alpha.
        const std::uint32_t p = gif.frames[i].screen.Row(y)[x];
        // For frame 1 of the animation, pixel x = 2, y = 1 starts at 1,536 + (1 x 24 + 2) x 4 =
        // 1,640.
        const std::uint8_t* r = &ref[i * frameBytes + (std::size_t{static_cast<std::size_t>(y)} * gif.screenWidth + x) * 4];
        const bool clear = (p >> 24) == 0;
        // Both sides must agree on whether a pixel is clear. The colour of a clear pixel is not
        // compared, as it can't be seen and the tools may store different values there.
        if (clear != (r[3] == 0)) ++differing;
        else if (!clear && (((p >> 16) & 0xFF) != r[0] || ((p >> 8) & 0xFF) != r[1] || (p & 0xFF) != r[2]))
          ++differing;
      }
    // Differences are counted and reported once per frame, so a wrong frame gives one message and
    // not hundreds.
    EXPECT_EQ(differing, 0) << file << " frame " << i;
  }
}

TEST_F(Gifs, FramesAndCompositionMatchTheTools) {
  for (const char* f : {"plain.gif", "optimised.gif", "interlaced.gif", "still.gif"}) ExpectLikeTheTools(File(f));
}

TEST_F(Gifs, BytesThatLookLikeAFrameInsideABlockAreNoFrame) {
  // A comment block whose text holds a control block and an image separator.
  std::vector<std::uint8_t> bytes = ReadFile(File("still.gif"));
  ASSERT_GT(bytes.size(), 13u);
  // Bit 0x80 tells that a global colour table follows the 13 header bytes, and the low three bits
  // give its size: 0 means 3 << 1 = 6 bytes, 7 means 3 << 8 = 768.
  const std::size_t table = (bytes[10] & 0x80) ? 3u << ((bytes[10] & 7) + 1) : 0;
  // The length 16 covers the seven bytes of the control block and the nine that follow from the
  // separator on; the last zero ends the comment. A decoder that searched for 0x2C instead of
  // stepping over blocks would find a second frame here.
  const std::vector<std::uint8_t> comment = {0x21, 0xFE, 16,   0x21, 0xF9, 0x04, 0x00, 0x05, 0x00, 0x00,
                                             0x2C, 0,    0,    0,    0,    1,    0,    1,    0,    0};
  // Blocks start right after the colour table. Inserted any earlier, the comment would be taken
  // for header fields or colours.
  bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(13 + table), comment.begin(), comment.end());
  const TGifPicture gif = DecodeGif(bytes.data(), bytes.size());
  ASSERT_EQ(gif.frames.size(), 1u);
  EXPECT_EQ(gif.frames[0].width, 7);
}

TEST(GifDecoder, BrokenDataRaises) {
  // In turn: a signature cut short, a 1x1 screen that ends without a frame, and a screen of 65,535
  // x 65,535.
  const std::vector<std::vector<std::uint8_t>> cases = {
      {'G', 'I', 'F', '8'},
      {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B},
      {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x3B},
  };
  for (const auto& c : cases) EXPECT_THROW(DecodeGif(c.data(), c.size()), EInvalidGraphic);
}

TEST(GifDecoder, AHeaderClaimingALargeScreenTakesNoCanvasBeforeAFrame) {
  // 4096 x 4096 is within the limit; no frame follows.
  const std::vector<std::uint8_t> bytes = {'G', 'I', 'F', '8', '9', 'a', 0x00, 0x10, 0x00, 0x10, 0, 0, 0, 0x3B};
  // The exception is caught inside the watched call and leaves it as a flag, so the measurement
  // can finish normally.
  bool refused = false;
  std::size_t largest = 0;
  const bool watched = orv::test::LargestAllocation(
      [&] {
        try {
          DecodeGif(bytes.data(), bytes.size());
        } catch (const EInvalidGraphic&) {
          refused = true;
        }
      },
      largest);
  EXPECT_TRUE(refused);
  // The bound of 1 MiB is checked only when allocations could be watched. A 4096 x 4096 canvas at
  // four bytes a pixel would take 64 MiB, far above it.
  if (watched) {
    EXPECT_LT(largest, std::size_t{1} << 20);
  }
}

TEST(GifDecoder, AFrameWithoutPixelsDrawsNothing) {
  // A 1x1 screen with a two-colour table, then a frame 0 pixels wide.
  const std::vector<std::uint8_t> bytes = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0,
                                           0, 0, 0, 255, 255, 255,
                                           0x2C, 0, 0, 0, 0, 0, 0, 1, 0, 0, 2, 1, 0x2C, 0, 0x3B};
  const TGifPicture gif = DecodeGif(bytes.data(), bytes.size());
  ASSERT_EQ(gif.frames.size(), 1u);
  EXPECT_EQ(gif.frames[0].width, 0);
  // The frame still counts and has its screen, but the one pixel of that screen stays clear.
  EXPECT_EQ(gif.frames[0].screen.Row(0)[0] >> 24, 0u);
}

}  // namespace

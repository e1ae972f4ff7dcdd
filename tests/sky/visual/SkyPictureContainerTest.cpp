// HTML pictures: frames of animated GIFs, stepping, loading by locator, the
// picture cache and the picture container.
#include "sky/visual/SkyPictureContainer.h"

#include <gtest/gtest.h>

#include "SkyVisualTestSupport.h"
#include "platform/gdi/ImageCodecs.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "tests/support/ImageTools.h"

namespace {

using namespace orv::test;

// Red screen 30x20; a blue 8x6 frame at (4,3); a green 5x5 frame at (15,9).
constexpr const char* kThreeFrames =
    "-dispose none -delay 10 -size 30x20 xc:red "
    "-delay 20 \\( -size 8x6 xc:blue -repage 30x20+4+3 \\) "
    "-delay 30 \\( -size 5x5 xc:lime -repage 30x20+15+9 \\)";

// Fixture that makes the animated GIF once for the whole suite with the external convert tool and
// keeps only its path in static members. Each test loads the file into picture objects of its own,
// so a frame or key set in one test does not reach another.
struct Pictures : ::testing::Test {
  static ScratchDir* dir;
  static String gif;
  static void SetUpTestSuite() {
    dir = new ScratchDir;
    const std::string file = *dir / "three.gif";
    bool ok = false;
    RunTool(std::string(kConvert) + " " + kThreeFrames + " " + file, &ok);
    EXPECT_TRUE(ok);
    // Widens the path byte by byte, which gives the right text only for ASCII paths.
    gif = String(file.begin(), file.end());
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  // The stream lives only for this call. An exception from LoadFromStream passes through to the
  // caller, which the decoding test relies on.
  static void Load(THTMLPicture& p, const std::vector<std::uint8_t>& bytes) {
    TBytesStream s(TBytes(bytes.begin(), bytes.end()));
    p.LoadFromStream(&s);
  }
};
ScratchDir* Pictures::dir = nullptr;
String Pictures::gif;

TEST_F(Pictures, FramesOfAnAnimatedGif) {
  THTMLPicture p;
  p.LoadFromFile(gif);
  ASSERT_FALSE(p.GetEmpty()) << StringToUtf8(p.GetLoadError());
  EXPECT_TRUE(p.IsGIF());
  EXPECT_EQ(p.FrameCount(), 3);
  int changes = 0;
  // Attached after loading, so the count covers SetFrame alone.
  p.OnFrameChange = [&](TObject*) { ++changes; };
  p.SetFrame(2);
  EXPECT_EQ(changes, 1);
  // Frames are numbered from 1, so frame 2 is the blue 8x6 one placed at (4,3).
  EXPECT_EQ(p.FrameXPos(), 4);
  EXPECT_EQ(p.FrameYPos(), 3);
  EXPECT_EQ(p.FrameXSize(), 8);
  EXPECT_EQ(p.FrameYSize(), 6);
  // The frame shows as the whole picture.
  EXPECT_EQ(p.MaxWidth(), 30);
  EXPECT_EQ(p.MaxHeight(), 20);
  EXPECT_EQ(p.GetWidth(), 30);
  // Stepping wraps at both ends: next from 3 gives 1, previous from 1 gives 3.
  p.SetFrame(3);
  p.FrameNext();
  EXPECT_EQ(p.GetFrame(), 1);
  p.FramePrev();
  EXPECT_EQ(p.GetFrame(), 3);
}

TEST_F(Pictures, AFrameIsDrawnOverWhatCameBefore) {
  THTMLPicture p;
  p.LoadFromFile(gif);
  p.SetFrame(3);
  // Larger than the 30x20 picture, so that (35,25) lies outside it and must keep the white fill.
  SkySurface s(40, 30);
  TCanvas canvas;
  canvas.SetHandle(s.dc);
  canvas.Draw(0, 0, &p);
  // Lets go of the device context, which belongs to the surface and is deleted by its destructor.
  canvas.SetHandle(nullptr);
  EXPECT_EQ(s.At(1, 1), 0xFF0000u);   // first frame
  EXPECT_EQ(s.At(5, 4), 0x0000FFu);   // second frame, kept
  EXPECT_EQ(s.At(16, 10), 0x00FF00u); // third frame
  EXPECT_EQ(s.At(35, 25), 0xFFFFFFu);
}

TEST_F(Pictures, StepsFollowTheFrameDelays) {
  THTMLPicture p;
  p.LoadFromFile(gif);
  // Delays of 10, 20 and 30 hundredths; a step is ten hundredths.
  const bool expected[] = {false, false, true, false, true, false, false, true};
  // Changes come on steps 3, 5 and 8. Frame 2 then holds for two steps (20/10) and frame 3 for
  // three (30/10), while the first frame after loading leaves on the third step.
  const int frames[] = {1, 1, 2, 2, 3, 3, 3, 1};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(p.Step(), expected[i]) << "step " << i + 1;
    EXPECT_EQ(p.GetFrame(), frames[i]) << "step " << i + 1;
  }
}

TEST_F(Pictures, OtherPicturesHaveNoFrames) {
  THTMLPicture p;
  Load(p, EncodePng(TSurface(6, 4, 0xFF00FF00u)));
  // Without animation the count is -1, not 0 or 1, and Step reports no change.
  EXPECT_EQ(p.FrameCount(), -1);
  EXPECT_FALSE(p.Step());
  EXPECT_EQ(p.GetWidth(), 6);
  EXPECT_EQ(p.MaxHeight(), 4);
  // A new picture after an animated one has no frames left over.
  THTMLPicture q;
  q.LoadFromFile(gif);
  ASSERT_EQ(q.FrameCount(), 3);
  Load(q, EncodePng(TSurface(6, 4, 0xFF00FF00u)));
  EXPECT_EQ(q.FrameCount(), -1);
  EXPECT_FALSE(q.Step());
}

TEST_F(Pictures, DataThatDoesNotDecodeRaisesOnStreamsOnly) {
  THTMLPicture p;
  // Only the start of a GIF signature: the load must fail, and IsGIF must stay false although the
  // bytes begin like one.
  const std::vector<std::uint8_t> gif8 = {'G', 'I', 'F', '8'};
  try {
    Load(p, gif8);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Could not load image. Invalid format");
  }
  EXPECT_FALSE(p.IsGIF());
  const std::string file = *dir / "bad.png";
  std::ofstream(file) << "not a picture";
  THTMLPicture q;
  // Loading from a file does not raise: the same message is kept in GetLoadError and the picture
  // stays empty with width 0.
  q.LoadFromFile(String(file.begin(), file.end()));
  EXPECT_TRUE(q.GetEmpty());
  EXPECT_EQ(q.GetLoadError(), u"Could not load image. Invalid format");
  EXPECT_EQ(q.GetWidth(), 0);
}

TEST_F(Pictures, LocatorsSetTheKeyAndNeverFetchTheWeb) {
  THTMLPicture p;
  p.LoadFromURL(u"FILE://");
  EXPECT_EQ(p.GetID(), u"FILE://");
  EXPECT_TRUE(p.GetEmpty());
  p.LoadFromURL(u"file://" + gif);
  EXPECT_FALSE(p.GetEmpty());
  THTMLPicture web;
  // With asynchronous loading off, the address becomes both URL and key at once. With the default,
  // below, the picture stays busy and its key empty.
  web.SetAsynch(false);
  web.LoadFromURL(u"http://example.org/bild.png");
  EXPECT_EQ(web.GetURL(), u"http://example.org/bild.png");
  EXPECT_EQ(web.GetID(), u"http://example.org/bild.png");
  EXPECT_TRUE(web.GetEmpty());
  THTMLPicture asynch;
  asynch.LoadFromURL(u"http://example.org/bild.png");
  EXPECT_TRUE(asynch.GetBusy());
  EXPECT_TRUE(asynch.GetEmpty());
  EXPECT_TRUE(asynch.GetID().empty());
}

TEST_F(Pictures, AssignTakesFrameAndKey) {
  THTMLPicture a;
  a.LoadFromFile(gif);
  a.SetFrame(2);
  a.SetID(u"anim");
  a.SetStretch(true);
  THTMLPicture b;
  b.Assign(&a);
  EXPECT_EQ(b.GetFrame(), 2);
  EXPECT_EQ(b.GetID(), u"anim");
  EXPECT_TRUE(b.GetStretch());
  EXPECT_EQ(b.FrameXPos(), 4);
  // Assigning null empties the picture and puts the frame back from 2 to 1.
  b.Assign(nullptr);
  EXPECT_TRUE(b.GetEmpty());
  EXPECT_EQ(b.GetFrame(), 1);
}

TEST_F(Pictures, CacheKeysMatchExactlyContainerNamesInAnyCase) {
  THTMLPictureCache cache;
  THTMLPicture* p = cache.AddPicture();
  p->SetID(u"RES://Logo");
  EXPECT_EQ(cache.FindPicture(u"RES://Logo"), p);
  EXPECT_EQ(cache.FindPicture(u"res://logo"), nullptr);
  p->LoadFromFile(gif);
  int changes = 0;
  // Three calls give one change, because the first frame after loading leaves on the third step.
  for (int i = 0; i < 3; ++i) changes += cache.Animate();
  EXPECT_EQ(changes, 1);
  cache.ClearPictures();
  EXPECT_EQ(cache.GetCount(), 0);

  TPictureContainer container(nullptr);
  TPictureItem* item = container.GetItems()->Add();
  item->SetName(u"Logo");
  EXPECT_EQ(container.FindPicture(u"LOGO"), item->GetPicture());
  EXPECT_EQ(container.FindPicture(u"Other"), nullptr);
  EXPECT_EQ(container.GetVersion(), u"1.0.0.0");
  TPictureContainer copy(nullptr);
  copy.SetItems(container.GetItems());
  EXPECT_EQ(copy.GetItems()->GetItem(0)->GetName(), u"Logo");
  // A container is not a source an item can copy from, so the assignment raises.
  EXPECT_THROW(item->Assign(&copy), EInvalidCast);
}

}  // namespace

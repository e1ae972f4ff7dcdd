// The GDI+ picture: loading from streams, files, resources and locators,
// events, assignment, stored data, and drawing with alpha.
#include "sky/visual/SkyGDIPPicture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "SkyVisualTestSupport.h"
#include "platform/classes/Resources.h"
#include "platform/gdi/ImageCodecs.h"
#include "platform/rtl/Streams.h"

namespace {

// A 4 by 3 picture: the left half opaque red, the right half half-transparent blue.
std::vector<std::uint8_t> TestPng() {
  // The fill is opaque red in ARGB order. Columns 2 and 3 of each row are then overwritten with
  // alpha 0x80, which is 128 of 255, so drawing over white shows both an opaque and a blended
  // half.
  TSurface s(4, 3, 0xFFFF0000u);
  for (int y = 0; y < 3; ++y) s.Row(y)[2] = s.Row(y)[3] = 0x800000FFu;
  return EncodePng(s);
}

// The resource name is registered on the first call only, because both locals are static. The
// bytes live until the process ends, so they are still there whenever a later test asks for the
// resource.
const std::vector<std::uint8_t>& RegisteredPng() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> b = TestPng();
    return b;
  }();
  // The comma expression runs the registration and yields true, which makes it the initialiser of
  // a static and so lets it happen a single time.
  static const bool registered = (RegisterResource(RT_RCDATA, u"SKY_TEST_PNG", bytes), true);
  (void)registered;
  return bytes;
}

// Reads the stored data back through SaveToStream, so comparisons are made on what the picture
// would write. An empty picture writes nothing and gives an empty vector.
std::vector<std::uint8_t> Bytes(TGDIPPicture& p) {
  TMemoryStream out;
  p.SaveToStream(&out);
  const auto* d = static_cast<const std::uint8_t*>(out.GetMemory());
  return std::vector<std::uint8_t>(d, d + out.GetSize());
}

// Owns one file on disk from constructor to destructor. Keep the object in scope while a picture
// still has to load from the path, and do not copy it, since each copy would remove the file.
struct TempFile {
  std::string path;
  explicit TempFile(const std::vector<std::uint8_t>& bytes) {
    char name[] = "/tmp/skypicXXXXXX";
    // mkstemp writes the final name into the array in place of the X characters, so the array has
    // to be writable and the path is taken from it only afterwards.
    const int fd = mkstemp(name);
    path = name;
    (void)!write(fd, bytes.data(), bytes.size());
    close(fd);
  }
  ~TempFile() { unlink(path.c_str()); }
  // Widens the path character by character, which is right because the path is plain ASCII.
  String Name() const { return String(path.begin(), path.end()); }
};

TEST(SkyGDIPPicture, LoadsAWholeStreamWhateverItsPosition) {
  const std::vector<std::uint8_t> png = TestPng();
  TBytesStream stream(TBytes(png.begin(), png.end()));
  // Position 10 is already past the eight signature bytes of a PNG. A loader that read on from the
  // current position would not recognise the picture.
  stream.SetPosition(10);
  TGDIPPicture p;
  int changes = 0;
  p.OnChange = [&](TObject*) { ++changes; };
  p.LoadFromStream(&stream);
  EXPECT_FALSE(p.GetEmpty());
  EXPECT_EQ(p.GetWidth(), 4);
  EXPECT_EQ(p.GetHeight(), 3);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(Bytes(p), png);
  // A null stream is ignored: the count of change events stays at 1.
  p.LoadFromStream(nullptr);
  EXPECT_EQ(changes, 1);
}

// The two orders are opposite. Loading a file reports the clearing first and the change after it,
// while assigning null reports the change first. Handlers that rely on either order break if the
// calls are swapped.
TEST(SkyGDIPPicture, EventOrderOfClearingAndLoading) {
  TempFile file(TestPng());
  TGDIPPicture p;
  std::string order;
  p.OnChange = [&](TObject*) { order += "change "; };
  p.OnClear = [&](TObject*) { order += "clear "; };
  p.LoadFromFile(file.Name());
  EXPECT_EQ(order, "clear change ");
  EXPECT_EQ(p.GetFileName(), file.Name());
  order.clear();
  p.Assign(nullptr);
  EXPECT_EQ(order, "change clear ");
  EXPECT_TRUE(p.GetEmpty());
  // The last known size stays.
  EXPECT_EQ(p.GetWidth(), 4);
}

TEST(SkyGDIPPicture, FailedFileLoadLeavesItEmptyAndSaysWhy) {
  TempFile good(TestPng());
  // Only seven bytes, which start like a PNG but end before the signature is complete, so the file
  // opens and decoding fails. The missing file covers the other case, where opening already fails.
  TempFile broken(std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', 1, 2, 3});
  const String missing = u"/tmp/sky-no-such-picture.png";
  for (const String& name : {missing, broken.Name()}) {
    TGDIPPicture p;
    // A good picture goes in first, so that being empty afterwards is the work of the failed load
    // and not the state of a new object.
    p.LoadFromFile(good.Name());
    ASSERT_FALSE(p.GetEmpty());
    ASSERT_TRUE(p.GetLoadError().empty());
    p.LoadFromFile(name);
    EXPECT_TRUE(p.GetEmpty());
    EXPECT_FALSE(p.GetLoadError().empty());
    EXPECT_TRUE(Bytes(p).empty());
    // The file name is the exception to the emptying: it still names the last file that loaded.
    EXPECT_EQ(p.GetFileName(), good.Name());
  }
}

TEST(SkyGDIPPicture, LocatorsByScheme) {
  RegisteredPng();
  TempFile file(TestPng());
  struct Case {
    String url;
    bool loads;
  };
  // Scheme and resource name are both matched without regard to case. A scheme with nothing after
  // it, an unknown resource and an http address leave the picture empty without raising. The
  // temporary path begins with a slash, so the file locator has three in a row.
  const Case cases[] = {{u"RES://SKY_TEST_PNG", true}, {u"res://sky_test_png", true}, {u"RES://", false},
                        {u"http://example.org/a.png", false}, {u"FILE://" + file.Name(), true},
                        {u"file://", false}, {u"RES://NO_SUCH_RESOURCE", false}};
  for (const Case& c : cases) {
    TGDIPPicture p;
    p.LoadFromURL(c.url);
    EXPECT_EQ(!p.GetEmpty(), c.loads) << StringToUtf8(c.url);
  }
}

// A missing numbered resource raises, unlike a failed file or locator load, which leaves the
// picture empty. Number 4711 is never registered here, and 4712 is registered just before its use.
TEST(SkyGDIPPicture, ResourceByNumberMustExist) {
  TGDIPPicture p;
  EXPECT_THROW(p.LoadFromResourceID(MainInstance(), 4711), EResNotFound);
  static const std::vector<std::uint8_t> png = TestPng();
  RegisterResource(RT_RCDATA, 4712, png);
  p.LoadFromResourceID(MainInstance(), 4712);
  EXPECT_EQ(p.GetWidth(), 4);
}

// The bytes must survive both ways of passing a picture on, Assign and a save followed by a load.
// Nothing may be decoded and encoded again on the way, as the result is compared with the original
// PNG.
TEST(SkyGDIPPicture, StoredDataComesBackByteForByte) {
  const std::vector<std::uint8_t> png = TestPng();
  TBytesStream in(TBytes(png.begin(), png.end()));
  TGDIPPicture a;
  a.LoadFromStream(&in);
  TMemoryStream data;
  a.SaveToStream(&data);
  data.SetPosition(0);
  TGDIPPicture b;
  b.Assign(&a);
  EXPECT_EQ(Bytes(b), png);
  TGDIPPicture c;
  c.LoadFromStream(&data);
  EXPECT_EQ(Bytes(c), png);
}

// A bitmap has no stored file data of its own, so assigning one encodes it. The first byte is the
// B of the BMP signature, and the size check before it keeps the index valid.
TEST(SkyGDIPPicture, AssignFromABitmapKeepsItAsBmp) {
  TBitmap bmp(5, 7);
  TGDIPPicture p;
  p.Assign(&bmp);
  EXPECT_FALSE(p.GetEmpty());
  EXPECT_EQ(p.GetWidth(), 5);
  EXPECT_EQ(p.GetHeight(), 7);
  const std::vector<std::uint8_t> bytes = Bytes(p);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes[0], 'B');
  // An empty platform picture empties it.
  TPicture none;
  p.Assign(&none);
  EXPECT_TRUE(p.GetEmpty());
}

TEST(SkyGDIPPicture, DrawsPngWithAlphaAndBmpWithoutItsCornerColour) {
  const std::vector<std::uint8_t> png = TestPng();
  TBytesStream in(TBytes(png.begin(), png.end()));
  TGDIPPicture p;
  p.LoadFromStream(&in);
  SkySurface s(20, 20);
  TCanvas canvas;
  canvas.SetHandle(s.dc);
  // The 4 by 3 picture covers columns 2 to 5 and rows 3 to 5. Red is therefore checked at two
  // opposite corners of its left half, and column 6 is the first one outside.
  canvas.Draw(2, 3, &p);
  EXPECT_EQ(s.At(2, 3), 0xFF0000u);
  EXPECT_EQ(s.At(3, 5), 0xFF0000u);
  // Half blue over white.
  EXPECT_NEAR(s.Red(4, 3), 127, 2);
  // Blue is 255 in the picture and in the white below it, so blending leaves it full, while red
  // drops to about 255 * (1 - 128/255) = 127.
  EXPECT_EQ(s.Blue(4, 3), 255);
  EXPECT_EQ(s.At(6, 3), 0xFFFFFFu);

  // A bitmap whose bottom-left colour is green: green is left out.
  TSurface img(3, 3, 0xFF00FF00u);
  // Row 0 is the top, so the black pixel is top left and the bottom-left pixel stays green.
  img.Row(0)[0] = 0xFF000000u;
  const std::vector<std::uint8_t> bmp = EncodeBmp(img);
  TBytesStream bin(TBytes(bmp.begin(), bmp.end()));
  TGDIPPicture b;
  b.LoadFromStream(&bin);
  // The target is 3 by 3 like the bitmap, so nothing is scaled: (10, 10) shows the black pixel and
  // (11, 11) a green one, which leaves the white background.
  canvas.StretchDraw(TRect{10, 10, 13, 13}, &b);
  EXPECT_EQ(s.At(10, 10), 0x000000u);
  EXPECT_EQ(s.At(11, 11), 0xFFFFFFu);
  canvas.SetHandle(nullptr);
}

// Drawn on a bitmap's canvas, the picture lands in the bitmap whatever its
// pixel format: in the format's nearest colours, and read back so by the
// canvas and by a copy onto a surface.
TEST(SkyGDIPPicture, DrawsOnABitmapOfEveryPixelFormat) {
  const std::vector<std::uint8_t> png = TestPng();
  TBytesStream in(TBytes(png.begin(), png.end()));
  TGDIPPicture p;
  p.LoadFromStream(&in);
  const struct {
    TPixelFormat format;
    TColor red;  // what the opaque red half becomes
  } cases[] = {
      {pfDevice, clRed}, {pf1bit, clBlack}, {pf4bit, clRed},  {pf8bit, clRed},
      {pf15bit, clRed},  {pf16bit, clRed},  {pf24bit, clRed}, {pf32bit, clRed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    TBitmap bmp;
    bmp.SetPixelFormat(c.format);
    bmp.SetSize(12, 10);
    TCanvas* canvas = bmp.GetCanvas();
    canvas->GetBrush()->SetColor(clWhite);
    // A white ground gives the blended half and the pixels around the picture a known colour.
    canvas->FillRect(TRect{0, 0, 12, 10});
    canvas->Draw(2, 3, &p);
    EXPECT_EQ(canvas->GetPixel(2, 3), c.red);
    EXPECT_EQ(canvas->GetPixel(3, 5), c.red);
    // The picture covers columns 2 to 5 and rows 3 to 5, so these two points lie just left of it
    // and just below it.
    EXPECT_EQ(canvas->GetPixel(1, 3), clWhite);
    EXPECT_EQ(canvas->GetPixel(2, 6), clWhite);
    SkySurface s(12, 10);
    TCanvas target;
    target.SetHandle(s.dc);
    target.Draw(0, 0, &bmp);
    target.SetHandle(nullptr);
    // A TColor has red in its low byte and the surface has it in the high one, so the bytes are
    // swapped. clRed, 0x0000FF, becomes 0xFF0000.
    EXPECT_EQ(s.At(3, 4), static_cast<std::uint32_t>(ColorToRGB(c.red) & 0xFF) << 16 |
                              (ColorToRGB(c.red) & 0xFF00) | (ColorToRGB(c.red) >> 16 & 0xFF));
  }
}

TEST(SkyGDIPPicture, ABitmapTheCanvasRefusesDrawsNothing) {
  // A two-colour bitmap whose bits the platform's bitmap does not take.
  const std::vector<std::uint8_t> bmp = {
      0x42, 0x4D, 0x42, 0, 0, 0, 0, 0, 0, 0, 0x3E, 0, 0, 0, 0x28, 0, 0, 0, 9, 0, 0, 0, 5, 0, 0, 0, 1, 0, 1, 0,
      0, 0, 0, 0, 0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0x99, 0x99, 0x99, 0, 0, 0,
      0, 0, 0, 0, 0, 0};
  TBytesStream in(TBytes(bmp.begin(), bmp.end()));
  TGDIPPicture p;
  p.LoadFromStream(&in);
  SkySurface s(20, 20);
  TCanvas canvas;
  canvas.SetHandle(s.dc);
  // The refusal has to end inside the picture's own drawing, since an exception would otherwise
  // reach whoever is painting the canvas.
  EXPECT_NO_THROW(canvas.StretchDraw(TRect{0, 0, 20, 20}, &p));
  canvas.SetHandle(nullptr);
}

}  // namespace

// The PNG image list: images with alpha, the bitmap copies of the inherited
// list, the "Bitmap" form data and drawing.
#include "klx/controls/KLXPNGImageList.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "klx/core/KLXShapeFill.h"
#include "platform/classes/Filer.h"
#include "platform/rtl/Streams.h"

namespace {

// A PNG of the given size, filled with one colour and alpha.
TKLXPNGObject* MakePng(int w, int h, std::uint32_t argb, const char* name = nullptr) {
  // No test frees the returned object: each passes it straight to AddPng, which has to take it
  // over.
  auto* png = new TKLXPNGObject;
  png->SetPixels(TSurface(w, h, argb));
  // The "Title" text is what GetPngFileNameByIndex gives back as the image's name; without it the
  // name is empty.
  if (name) png->AddText("Title", name);
  return png;
}

std::string StreamBytes(TMemoryStream& stream) {
  // The size is passed along because the data holds zero bytes, at which a plain C string would
  // end.
  return std::string(static_cast<const char*>(stream.GetMemory()), static_cast<size_t>(stream.GetSize()));
}

// Whether pngcheck accepts the bytes as one PNG file.
bool PngCheckAccepts(const std::string& png) {
  const std::string path = ::testing::TempDir() + "klx-pngcheck.png";
  // The temporary stream closes at the end of this statement, so the file is complete before
  // pngcheck opens it.
  std::ofstream(path, std::ios::binary) << png;
  const std::string command = "pngcheck -q '" + path + "' >/dev/null 2>&1";
  // Only exit status 0 counts as accepted; if pngcheck cannot be started, the shell reports
  // another status and the result is false.
  const bool ok = std::system(command.c_str()) == 0;
  std::remove(path.c_str());
  return ok;
}

TEST(KLXPNGImageList, LargerPngKeepsItsSizeWhileTheListCopyIsCut) {
  TKLXPNGImageList list(nullptr);
  EXPECT_EQ(list.AddPng(nullptr), -1);
  EXPECT_EQ(list.AddPng(MakePng(24, 24, 0x80FF0000u)), 0);
  EXPECT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.GetPngObject(0)->GetWidth(), 24);
  // The list's bitmap copy has the list's own image width of 16, while the PNG beside it keeps all
  // 24 pixels.
  EXPECT_EQ(list.GetImagePixels(0).width, 16);
  EXPECT_EQ(list.GetPngObject(1), nullptr);
  EXPECT_EQ(list.GetPngFileNameByIndex(0), u"");
}

TEST(KLXPNGImageList, MaskGivesTheAlphaChannel) {
  TBitmap image(2, 1);
  image.FromSurface(TSurface(2, 1, 0xFF112233u));
  TBitmap mask(2, 1);
  TSurface maskPixels(2, 1);
  // The colour's low byte is its red part, the surface's third byte.
  maskPixels.pixels = {0xFF400000u, 0xFFC00000u};
  mask.FromSurface(maskPixels);
  TKLXPNGImageList list(nullptr);
  list.Add(&image, &mask);
  // Alpha comes from the mask's red part: 0xFF400000 gives alpha 0x40 and 0xFFC00000 gives 0xC0,
  // whatever alpha the image itself had.
  const TSurface& png = list.GetPngObject(0)->GetPixels();
  EXPECT_EQ(png.pixels[0] >> 24, 0x40u);
  EXPECT_EQ(png.pixels[1] >> 24, 0xC0u);

  TSurface keyed(2, 1);
  // The first pixel is fuchsia, the key colour passed to AddMasked, and must end with alpha 0; the
  // green one does not match and stays opaque.
  keyed.pixels = {0xFFFF00FFu, 0xFF00FF00u};
  image.FromSurface(keyed);
  list.AddMasked(&image, clFuchsia);
  const TSurface& masked = list.GetPngObject(1)->GetPixels();
  EXPECT_EQ(masked.pixels[0] >> 24, 0u);
  EXPECT_EQ(masked.pixels[1] >> 24, 0xFFu);
}

TEST(KLXPNGImageList, BothListsKeepOneOrder) {
  TKLXPNGImageList list(nullptr);
  list.AddPng(MakePng(16, 16, 0xFFFF0000u, "red"));
  list.AddPng(MakePng(16, 16, 0xFF00FF00u, "green"));
  list.AddPng(MakePng(16, 16, 0xFF0000FFu, "blue"));
  // Red, green, blue becomes green, blue, red after the move, and deleting index 0 leaves blue,
  // red. The names check the PNGs and the pixels check the bitmap copies, so a step applied to
  // just one list shows up.
  list.Move(0, 2);
  list.Delete(0);
  ASSERT_EQ(list.GetCount(), 2);
  ASSERT_EQ(list.GetPngCount(), 2);
  EXPECT_EQ(list.GetPngFileNameByIndex(0), u"blue");
  EXPECT_EQ(list.GetPngFileNameByIndex(1), u"red");
  EXPECT_EQ(list.GetImagePixels(0).pixels[0] & 0xFFFFFFu, 0x0000FFu);
  EXPECT_EQ(list.GetImagePixels(1).pixels[0] & 0xFFFFFFu, 0xFF0000u);
}

TEST(KLXPNGImageList, FormDataRoundTripsWithValidPngs) {
  TKLXPNGImageList list(nullptr);
  list.AddPng(MakePng(16, 16, 0x80FF0000u, "first.png"));
  list.AddPng(MakePng(32, 20, 0xFF00FF00u));
  TMemoryStream stream;
  list.WriteImg(&stream);
  const std::string bytes = StreamBytes(stream);
  // The header is a four-byte marker and then the image count, low byte first. The explicit length
  // of 8 keeps the zero bytes in the expected string.
  ASSERT_EQ(bytes.substr(0, 8), std::string("\xFB\xFF\xFF\xFF\x02\0\0\0", 8));

  // Each embedded datastream runs from the signature to the end of IEND.
  size_t at = 8;
  int pngs = 0;
  while (at < bytes.size()) {
    const size_t iend = bytes.find("IEND", at);
    ASSERT_NE(iend, std::string::npos);
    // The 8 bytes added to the position of "IEND" cover its four letters and the four-byte
    // checksum that ends a PNG; the next image starts right after them.
    EXPECT_TRUE(PngCheckAccepts(bytes.substr(at, iend + 8 - at))) << "image " << pngs;
    at = iend + 8;
    ++pngs;
  }
  EXPECT_EQ(pngs, 2);

  TKLXPNGImageList loaded(nullptr);
  // One image is already in the list, so a final count of 2 rather than 3 shows that reading
  // replaces the contents.
  loaded.AddPng(MakePng(16, 16, 0));
  // Writing leaves the position at the end of the stream, so it has to go back before reading.
  stream.SetPosition(0);
  loaded.ReadImg(&stream);
  ASSERT_EQ(loaded.GetPngCount(), 2);
  EXPECT_EQ(loaded.GetCount(), 2);
  EXPECT_EQ(loaded.GetPngFileNameByIndex(0), u"first.png");
  // The second image is 32 x 20, larger than the list's size, so equal pixels show that the PNG is
  // stored uncut.
  EXPECT_EQ(loaded.GetPngObject(1)->GetPixels().pixels, list.GetPngObject(1)->GetPixels().pixels);
}

TEST(KLXPNGImageList, ComponentStreamCarriesImagesAndDesignPosition) {
  TKLXPNGImageList list(nullptr);
  list.AddPng(MakePng(16, 16, 0xFF123456u));
  // MAKELONG packs 40 into the low word and 120 into the high one: 120 * 65536 + 40 = 7864360.
  list.SetDesignInfo(static_cast<Integer>(MAKELONG(40, 120)));
  TMemoryStream stream;
  WriteComponentToStream(&stream, &list);
  TKLXPNGImageList loaded(nullptr);
  stream.SetPosition(0);
  ReadComponentFromStream(&stream, &loaded);
  EXPECT_EQ(loaded.GetPngCount(), 1);
  EXPECT_EQ(loaded.GetDesignInfo(), list.GetDesignInfo());
}

TEST(KLXPNGImageList, UnreadableFormData) {
  struct Case {
    const char* name;
    std::string bytes;
    int imagesBefore;
    bool fails;
  } cases[] = {
      {"count 0 into an empty list", std::string("\xFB\xFF\xFF\xFF\0\0\0\0", 8), 0, false},
      {"count 0 into a filled list", std::string("\xFB\xFF\xFF\xFF\0\0\0\0", 8), 1, true},
      {"other marker", std::string("\xFA\xFF\xFF\xFF\0\0\0\0", 8), 0, true},
  };
  for (const Case& c : cases) {
    TKLXPNGImageList list(nullptr);
    // The first two cases have the same bytes; only the image added here makes a count of 0 an
    // error.
    for (int i = 0; i < c.imagesBefore; ++i) list.AddPng(MakePng(16, 16, 0));
    TMemoryStream stream;
    stream.WriteBuffer(c.bytes.data(), static_cast<int>(c.bytes.size()));
    stream.SetPosition(0);
    if (c.fails) {
      try {
        list.ReadImg(&stream);
        // Reached only when ReadImg returns without throwing; an exception of another type passes
        // the handler and fails the test too.
        ADD_FAILURE() << c.name;
      } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), u"Failed to load ElImageList") << c.name;
      }
    } else {
      EXPECT_NO_THROW(list.ReadImg(&stream)) << c.name;
    }
  }
  // A truncated PNG fails in the picture's reader.
  TKLXPNGImageList list(nullptr);
  TMemoryStream stream;
  // The header announces one image, but only 4 of the 8 signature bytes follow.
  stream.WriteBuffer("\xFB\xFF\xFF\xFF\x01\0\0\0\x89PNG", 12);
  stream.SetPosition(0);
  EXPECT_ANY_THROW(list.ReadImg(&stream));
}

TEST(KLXPNGImageList, DrawExtPlacesTheImage) {
  TKLXPNGImageList list(nullptr);
  list.AddPng(MakePng(16, 16, 0xFFFF0000u));
  TBitmap target(100, 100);
  struct Case {
    int flags;
    TRect area, drawn;
  } cases[] = {
      {0, Rect(10, 10, 60, 40), Rect(10, 10, 26, 26)},
      {TKLXPNGImageList::DrawCentered, Rect(10, 10, 60, 40), Rect(27, 17, 43, 33)},
      {TKLXPNGImageList::DrawStretched, Rect(10, 10, 60, 40), Rect(10, 10, 60, 40)},
      {TKLXPNGImageList::DrawStretched | TKLXPNGImageList::DrawProportional, Rect(10, 10, 60, 40),
       Rect(10, 10, 40, 40)},
      {TKLXPNGImageList::DrawStretched | TKLXPNGImageList::DrawKeepWidth, Rect(10, 10, 60, 40),
       Rect(10, 10, 60, 60)},
      {TKLXPNGImageList::DrawStretched | TKLXPNGImageList::DrawKeepHeight, Rect(10, 10, 60, 40),
       Rect(10, 10, 40, 40)},
      {TKLXPNGImageList::DrawTiled, Rect(0, 0, 40, 40), Rect(0, 0, 40, 40)},
  };
  // Centring a 16-pixel image in the 50 x 30 area gives left 10 + (50 - 16) / 2 = 27 and top 10 +
  // (30 - 16) / 2 = 17. Proportional stretching is held by the height of 30 and gives 30 x 30.
  // Keeping the width gives 50 x 50, which runs past the area's bottom at 40.
  for (const Case& c : cases) EXPECT_EQ(list.DrawExt(target.GetCanvas(), c.area, c.flags, 0), c.drawn) << c.flags;
  // An area without width, or an index past the last image, gives an empty rectangle instead of an
  // error.
  EXPECT_EQ(list.DrawExt(target.GetCanvas(), Rect(0, 0, 0, 10), 0, 0), TRect{});
  EXPECT_EQ(list.DrawExt(target.GetCanvas(), Rect(0, 0, 10, 10), 0, 1), TRect{});
  // Tiling covers the whole area.
  EXPECT_EQ(target.ToSurface().Row(39)[39] & 0xFFFFFFu, 0xFF0000u);
}

}  // namespace

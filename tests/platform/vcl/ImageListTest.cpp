// Image lists: adding strips with masks or a mask colour, the drawing
// styles and the disabled look, list edits and their index errors, change
// links, icons and bitmaps out, and the list's form data.
#include <gtest/gtest.h>

#include <memory>

#include "platform/classes/ClassRegistry.h"
#include "platform/classes/Filer.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Icon.h"
#include "platform/vcl/ImgList.h"
#include "tests/platform/vcl/GraphicsTestSupport.h"

namespace {

// Surface pixels are 0xAARRGGBB and fully opaque here, while a TColor keeps red in its lowest
// byte. That is why clRed has to be compared with 0xFFFF0000 and not with its own value.
constexpr std::uint32_t kRedPx = 0xFFFF0000u;
constexpr std::uint32_t kBluePx = 0xFF0000FFu;
constexpr std::uint32_t kGreenPx = 0xFF00FF00u;

// A strip of 2x2 images, each filled with one colour; the top-left pixel of
// every image is fuchsia (the mask colour of the tests).
std::unique_ptr<TBitmap> Strip(std::initializer_list<TColor> colors) {
  // Two pixels of width go to each colour, so three colours make a 6x2 bitmap.
  auto bmp = std::make_unique<TBitmap>(2 * static_cast<int>(colors.size()), 2);
  int x = 0;
  for (TColor c : colors) {
    bmp->GetCanvas()->GetBrush()->SetColor(c);
    bmp->GetCanvas()->FillRect(Rect(x, 0, x + 2, 2));
    // The fuchsia pixel has to follow FillRect, which would otherwise paint over it.
    bmp->GetCanvas()->SetPixel(x, 0, clFuchsia);
    x += 2;
  }
  return bmp;
}

// Colours of the images in list order, read from their bottom-right pixels.
std::vector<std::uint32_t> Colours(TCustomImageList& list) {
  std::vector<std::uint32_t> out;
  // Row(1)[1] needs images of at least 2x2. It also stays clear of the top-left pixel, which the
  // strips give the mask colour.
  for (int i = 0; i < list.GetCount(); ++i) out.push_back(list.GetImagePixels(i).Row(1)[1]);
  return out;
}

// The using-declarations make both stream methods public, so a test can hand ReadData raw bytes
// without the component streaming around it.
class TDataImageList : public TImageList {
 public:
  using TImageList::TImageList;
  using TImageList::ReadData;
  using TImageList::WriteData;
};

}  // namespace

TEST(ImageList, StripsSplitAndMaskColourDrawsTransparent) {
  TImageList list(nullptr, 2, 2);
  // AddMasked returns the index of the first image it added. The 4-pixel strip becomes images 0
  // and 1, so the next call returns 2.
  EXPECT_EQ(list.AddMasked(Strip({clRed, clBlue}).get(), clFuchsia), 0);
  EXPECT_EQ(list.AddMasked(Strip({clLime}).get(), clFuchsia), 2);
  ASSERT_EQ(list.GetCount(), 3);
  EXPECT_EQ(Colours(list), (std::vector<std::uint32_t>{kRedPx, kBluePx, kGreenPx}));

  TSurfaceCanvas canvas(2, 2);
  list.Draw(&canvas, 0, 0, 1);
  EXPECT_EQ(canvas.At(0, 0), kWhitePx);  // the mask colour leaves the background
  EXPECT_EQ(canvas.At(1, 0), kBluePx);

  // A background colour fills the masked pixels, unless drawing is transparent.
  list.SetBkColor(clBlack);
  list.Draw(&canvas, 0, 0, 0);
  EXPECT_EQ(canvas.At(0, 0), kBlackPx);
  TSurfaceCanvas clean(2, 2);
  list.Draw(&clean, 0, 0, 0, dsTransparent, itImage);
  EXPECT_EQ(clean.At(0, 0), kWhitePx);
  EXPECT_EQ(clean.At(1, 1), kRedPx);
  // itMask draws the mask in place of the image: the transparent pixel comes out as "." and the
  // three opaque ones as "#".
  list.Draw(&clean, 0, 0, 0, dsNormal, itMask);
  EXPECT_EQ(clean.Picture(), ".#\n##\n");
}

TEST(ImageList, MaskBitmapsAndUnmaskedLists) {
  TImageList list(nullptr, 2, 1);
  TBitmap image(2, 1), mask(2, 1);
  image.GetCanvas()->GetBrush()->SetColor(clRed);
  image.GetCanvas()->FillRect(Rect(0, 0, 2, 1));
  // The left mask pixel keeps the white of a new bitmap, so the image's left pixel becomes
  // transparent and its right one is drawn.
  mask.GetCanvas()->SetPixel(1, 0, clBlack);  // white = transparent
  mask.SetMonochrome(true);
  list.Add(&image, &mask);
  TSurfaceCanvas canvas(2, 1);
  list.Draw(&canvas, 0, 0, 0);
  EXPECT_EQ(canvas.At(0, 0), kWhitePx);
  EXPECT_EQ(canvas.At(1, 0), kRedPx);

  // The red under the transparent pixel was kept in the list, so it shows as soon as the mask is
  // no longer applied.
  list.SetMasked(false);
  list.Draw(&canvas, 0, 0, 0);
  EXPECT_EQ(canvas.At(0, 0), kRedPx);
}

TEST(ImageList, EditsKeepOrderAndCheckIndexes) {
  TImageList list(nullptr, 2, 2);
  list.AddMasked(Strip({clRed, clBlue, clLime}).get(), clFuchsia);
  // Red leaves index 0 and ends at index 2 while the others move down: red, blue, green becomes
  // blue, green, red.
  list.Move(0, 2);
  EXPECT_EQ(Colours(list), (std::vector<std::uint32_t>{kBluePx, kGreenPx, kRedPx}));
  list.Delete(1);
  EXPECT_EQ(Colours(list), (std::vector<std::uint32_t>{kBluePx, kRedPx}));
  // Inserting gives green, blue, red; the replacement then turns the red at index 2 into blue
  // without changing the count.
  list.InsertMasked(0, Strip({clLime}).get(), clFuchsia);
  list.ReplaceMasked(2, Strip({clBlue}).get(), clFuchsia);
  EXPECT_EQ(Colours(list), (std::vector<std::uint32_t>{kGreenPx, kBluePx, kBluePx}));

  // The list holds three images when these calls run. The number in each index message is the
  // rejected index itself, and the last case fails because a bitmap 1 pixel wide cannot hold a
  // 2-pixel image.
  struct Case {
    std::function<void()> call;
    const char16_t* message;
  } cases[] = {
      {[&] { list.Delete(5); }, u"Listenindex überschreitet das Maximum (5)"},
      {[&] { list.Move(0, 3); }, u"Listenindex überschreitet das Maximum (3)"},
      {[&] { list.Replace(-1, Strip({clRed}).get(), nullptr); }, u"Listenindex überschreitet das Maximum (-1)"},
      {[&] { list.Insert(4, Strip({clRed}).get(), nullptr); }, u"Listenindex überschreitet das Maximum (4)"},
      {[&] { list.Add(std::make_unique<TBitmap>(1, 2).get(), nullptr); }, u"Ungültige Bildgröße"},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << StringToUtf8(c.message);
    } catch (const EInvalidOperation& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  // The refused calls must not have added or removed an image.
  EXPECT_EQ(list.GetCount(), 3);
  // A bad index makes GetBitmap return false, unlike the edits above, which throw.
  EXPECT_FALSE(list.GetBitmap(3, std::make_unique<TBitmap>().get()));

  // Each strip holds two images of 16384 pixels. The first brings the list to 32768 pixels of
  // image width; the second would bring it to 65536 and is refused.
  TImageList wide(nullptr, 16384, 1);
  TBitmap strip(16384 * 2, 1);
  wide.Add(&strip, nullptr);
  try {
    wide.Add(&strip, nullptr);
    ADD_FAILURE();
  } catch (const EInvalidOperation& e) {
    EXPECT_EQ(e.Message(), u"Zu viele Bilder");
  }

  list.SetWidth(3);  // a new size empties the list
  EXPECT_EQ(list.GetCount(), 0);
}

TEST(ImageList, ChangeLinksHearChangesOnceperUpdate) {
  auto list = std::make_unique<TImageList>(nullptr, 2, 2);
  TChangeLink link;
  int heard = 0, events = 0;
  link.OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, list.get());
    ++heard;
  };
  list->OnChange = [&](TObject*) { ++events; };
  list->RegisterChanges(&link);
  EXPECT_EQ(link.GetSender(), list.get());
  list->AddMasked(Strip({clRed}).get(), clFuchsia);
  EXPECT_EQ(heard, 1);
  // Three changes fall between BeginUpdate and EndUpdate. They are held back and then reported
  // once, so both counters go from 1 to 2.
  list->BeginUpdate();
  list->AddMasked(Strip({clRed}).get(), clFuchsia);
  list->Delete(0);
  list->SetBkColor(clBlack);
  EXPECT_EQ(heard, 1);
  list->EndUpdate();
  EXPECT_EQ(heard, 2);
  EXPECT_EQ(events, 2);

  {
    // This link dies before the list does. If it stayed registered, the Clear below would notify a
    // destroyed object.
    TChangeLink shortLived;
    list->RegisterChanges(&shortLived);
  }  // unregisters itself
  list->Clear();
  EXPECT_EQ(heard, 3);
  // Here the list goes first, and it must reset the sender of the link that outlives it.
  list.reset();
  EXPECT_EQ(link.GetSender(), nullptr);
}

TEST(ImageList, DisabledImagesAreEmbossed) {
  TImageList list(nullptr, 2, 2);
  TBitmap image(2, 2);
  image.GetCanvas()->SetPixel(0, 0, clBlack);  // the shape: one black pixel
  list.Add(&image, nullptr);
  // One pixel larger than the image each way, because the highlight is drawn shifted by (1, 1).
  // The green ground tells untouched pixels from the image's white ones.
  TSurfaceCanvas canvas(3, 3, kGreenPx);
  list.Draw(&canvas, 0, 0, 0, false);
  const std::uint32_t shadow = 0xFF000000u | GetSysColor(COLOR_BTNSHADOW);
  const std::uint32_t light = GetSysColor(COLOR_BTNHIGHLIGHT);
  // Swaps red and blue and sets full alpha: the COLORREF 0x0000FF becomes the pixel 0xFFFF0000.
  auto px = [](COLORREF c) { return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); };
  EXPECT_EQ(canvas.At(0, 0), px(shadow & 0xFFFFFF));
  EXPECT_EQ(canvas.At(1, 1), px(light));
  EXPECT_EQ(canvas.At(1, 0), kGreenPx);  // white parts of the image are left out
  EXPECT_EQ(canvas.At(2, 2), kGreenPx);
}

TEST(ImageList, BlendedStylesMixWithTheBlendColour) {
  TImageList list(nullptr, 1, 1);
  TBitmap red(1, 1);
  red.GetCanvas()->SetPixel(0, 0, clRed);
  list.Add(&red, nullptr);
  list.SetBlendColor(clBlue);
  TSurfaceCanvas canvas(1, 1);
  // Half red and half blue: 255 / 2 gives 0x80 in both channels.
  list.Draw(&canvas, 0, 0, 0, dsSelected, itImage);
  EXPECT_EQ(canvas.At(0, 0), 0xFF800080u);
  // The focused style takes about a quarter of the blend colour: 0xBF red and 0x40 blue.
  list.Draw(&canvas, 0, 0, 0, dsFocus, itImage);
  EXPECT_EQ(canvas.At(0, 0), 0xFFBF0040u);
}

TEST(ImageList, OverlaysDrawOnTop) {
  TImageList list(nullptr, 2, 2);
  list.AddMasked(Strip({clRed, clBlue}).get(), clFuchsia);
  EXPECT_TRUE(list.Overlay(1, 0));
  // There is no image 2, so the call is refused and overlay 0 stays with image 1, as the drawing
  // below shows.
  EXPECT_FALSE(list.Overlay(2, 0));
  TSurfaceCanvas canvas(2, 2);
  list.DrawOverlay(&canvas, 0, 0, 0, 0);
  EXPECT_EQ(canvas.At(1, 1), kBluePx);
  EXPECT_EQ(canvas.At(0, 0), kWhitePx);
  list.Delete(1);  // the overlay goes with its image
  // The canvas still shows blue from the last call, so reading red proves that image 0 was drawn
  // again with nothing on top.
  list.DrawOverlay(&canvas, 0, 0, 0, 0);
  EXPECT_EQ(canvas.At(1, 1), kRedPx);
}

TEST(ImageList, BitmapsAndIconsOut) {
  TImageList list(nullptr, 2, 2);
  list.AddMasked(Strip({clRed}).get(), clFuchsia);
  TBitmap bmp;
  ASSERT_TRUE(list.GetBitmap(0, &bmp));
  EXPECT_EQ(bmp.GetWidth(), 2);
  EXPECT_EQ(bmp.GetCanvas()->GetPixel(1, 1), clRed);
  // The masked pixel comes out white and not in the fuchsia it was added with.
  EXPECT_EQ(bmp.GetCanvas()->GetPixel(0, 0), clWhite);

  TIcon icon;
  list.GetIcon(0, &icon);
  EXPECT_EQ(icon.GetWidth(), 2);
  // The top byte is alpha: the masked pixel turns fully transparent in the icon.
  EXPECT_EQ(icon.GetCurrentImage().Row(0)[0] >> 24, 0u);

  // Icons come in with their alpha on 32-bit lists, as a mask otherwise.
  TSurface half(2, 2, 0x80FF0000u);
  TIcon translucent;
  translucent.SetImage(half);
  TImageList alpha(nullptr, 2, 2);
  // The depth is set before the icon is added, because it decides whether the alpha 0x80 is stored
  // or the pixel becomes opaque red.
  alpha.SetColorDepth(cd32Bit);
  alpha.AddIcon(&translucent);
  EXPECT_EQ(alpha.GetImagePixels(0).Row(0)[0], 0x80FF0000u);
  TImageList plain(nullptr, 2, 2);
  plain.AddIcon(&translucent);
  EXPECT_EQ(plain.GetImagePixels(0).Row(0)[0], kRedPx);
}

TEST(ImageList, FormDataRoundTrip) {
  TImageList list(nullptr, 2, 2);
  list.SetName(u"Images");
  list.SetBkColor(clBlack);
  list.SetDrawingStyle(dsTransparent);
  list.AddMasked(Strip({clRed, clBlue}).get(), clFuchsia);
  TMemoryStream stream;
  WriteComponentToStream(&stream, &list);
  stream.SetPosition(0);
  // Created without a size, so the 2x2 checked below must have come from the stream.
  TImageList copy(nullptr);
  ReadComponentFromStream(&stream, &copy);
  EXPECT_EQ(copy.GetWidth(), 2);
  EXPECT_EQ(copy.GetBkColor(), clBlack);
  EXPECT_EQ(copy.GetDrawingStyle(), dsTransparent);
  ASSERT_EQ(copy.GetCount(), 2);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(copy.GetImagePixels(i).pixels, list.GetImagePixels(i).pixels);
  EXPECT_NE(ComponentToText(&list).find(u"BkColor = clBlack"), String::npos);
  EXPECT_EQ(GetClass(u"TImageList"), TImageList::StaticClass());

  TDataImageList target(nullptr);
  // The length is passed explicitly because the literal contains zero bytes, at which a plain C
  // string would end.
  TStringStream bad(std::string("OIL1\x05\0\0\0\x10\0\0\0\x10\0\0\0\1\0\0\0", 20));
  EXPECT_THROW(target.ReadData(&bad), EInvalidGraphic);
  TStringStream wrong(std::string("XXXX", 4));
  EXPECT_THROW(target.ReadData(&wrong), EInvalidGraphic);
}

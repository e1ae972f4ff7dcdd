// Pictures: the file-format table and TPicture, and the PNG, JPEG and icon
// picture classes with their streams, drawing and conversions.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "platform/classes/Components.h"
#include "platform/classes/Filer.h"
#include "platform/gdi/ImageCodecs.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Icon.h"
#include "platform/vcl/JpegImage.h"
#include "platform/vcl/PngImage.h"
#include "tests/platform/vcl/GraphicsTestSupport.h"

namespace {

// Drives the graphic classes with small surfaces whose pixels are known, so each expected value
// can be worked out by hand. Data is encoded by the codec functions or assembled byte by byte,
// then written to a memory stream or a temporary file, loaded by the class under test and compared
// with the source. Streams are rewound between writing and reading, since both move the same
// position. Pixels are 0xAARRGGBB throughout, so a shift right by 24 leaves the alpha.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    // The process id keeps test processes running at the same time apart. Two objects alive in one
    // process would share the directory, and the first one destroyed would empty it for the other.
    path = std::filesystem::temp_directory_path() / ("orv-graphics-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  String File(const char* name) const { return Utf8ToString((path / name).string()); }
};

// One opaque red, two opaque white and one fully transparent pixel, with red and transparent in
// opposite corners. A flipped image or lost alpha therefore changes the result.
TSurface TwoByTwo() {
  TSurface s(2, 2, 0xFFFFFFFFu);
  s.Row(0)[0] = 0xFFFF0000u;  // red
  s.Row(1)[1] = 0x00000000u;  // transparent
  return s;
}

}  // namespace

// A component with a published picture, as a picture control has.
class TPictureHolder : public TComponent {
  ORV_CLASS(TPictureHolder, TComponent)

 public:
  explicit TPictureHolder(TComponent* AOwner) : TComponent(AOwner) {}
  TPicture* GetPicture() const { return FPicture.get(); }
  // Copies the content, so the caller keeps its own picture and the holder's object stays the same
  // one for its whole life.
  void SetPicture(TPicture* Value) { FPicture->Assign(Value); }

 private:
  std::unique_ptr<TPicture> FPicture = std::make_unique<TPicture>();
};

ORV_COMPONENT_IMPL_PUBLISHED(TPictureHolder, TComponent) {
  p.Object("Picture", &TPictureHolder::GetPicture, &TPictureHolder::SetPicture);
}

TEST(GraphicsPicture, FormDataNamesTheGraphicClass) {
  for (TClass cls : {TBitmap::StaticClass(), TPngImage::StaticClass(), TIcon::StaticClass()}) {
    TPictureHolder holder(nullptr);
    holder.SetName(u"Holder");
    std::unique_ptr<TGraphic> graphic(CreateGraphic(cls));
    TPngImage png;
    png.SetPixels(TwoByTwo());
    // An icon takes its pixels directly, while the bitmap and the PNG image are filled by
    // assignment from another graphic.
    if (cls == TIcon::StaticClass())
      static_cast<TIcon*>(graphic.get())->SetImage(TwoByTwo());
    else
      graphic->Assign(&png);
    holder.GetPicture()->SetGraphic(graphic.get());
    TMemoryStream stream;
    WriteComponentToStream(&stream, &holder);
    stream.SetPosition(0);
    // Starts without a graphic, so the class found after reading can only have come from the
    // stream.
    TPictureHolder copy(nullptr);
    ReadComponentFromStream(&stream, &copy);
    ASSERT_NE(copy.GetPicture()->GetGraphic(), nullptr) << cls->name;
    EXPECT_EQ(copy.GetPicture()->GetGraphic()->ClassType(), cls);
    EXPECT_EQ(copy.GetPicture()->GetWidth(), 2);
  }
  TPictureHolder empty(nullptr);
  empty.SetName(u"Empty");
  EXPECT_EQ(ComponentToText(&empty).find(u"Picture.Data"), String::npos);
}

TEST(GraphicsPicture, LoadFromFileChoosesTheClassByExtension) {
  TempDir dir;
  TSurface s = TwoByTwo();
  // Makes the transparent pixel opaque black (0x00000000 becomes 0xFF000000), because neither a
  // 24-bit bitmap nor a JPEG stores alpha.
  for (auto& p : s.pixels) p |= 0xFF000000u;
  // The upper-case extension checks that the class lookup ignores case.
  WriteImageFile(StringToUtf8(dir.File("a.BMP")), EncodeBmp(s, 24));
  WriteImageFile(StringToUtf8(dir.File("b.png")), EncodePng(TwoByTwo()));
  WriteImageFile(StringToUtf8(dir.File("c.jpeg")), EncodeJpeg(s));
  struct Case {
    const char* name;
    TClass cls;
  } cases[] = {{"a.BMP", TBitmap::StaticClass()}, {"b.png", TPngImage::StaticClass()},
               {"c.jpeg", TJPEGImage::StaticClass()}};
  for (const Case& c : cases) {
    TPicture picture;
    int changes = 0;
    picture.OnChange = [&](TObject*) { ++changes; };
    picture.LoadFromFile(dir.File(c.name));
    ASSERT_NE(picture.GetGraphic(), nullptr);
    EXPECT_EQ(picture.GetGraphic()->ClassType(), c.cls) << c.name;
    EXPECT_EQ(picture.GetWidth(), 2);
    // Loading creates a graphic and fills it, yet the listener must hear of it exactly once.
    EXPECT_EQ(changes, 1);
  }
  TPicture picture;
  try {
    // This file was never written, so the expected message shows that the extension is judged
    // before a missing file could be reported.
    picture.LoadFromFile(dir.File("d.xyz"));
    FAIL();
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message(), u"Unbekannte Bilddatei-Erweiterung (.xyz)");
  }
  const String filter = TPicture::GraphicFilter(TGraphic::StaticClass());
  EXPECT_NE(filter.find(u"*.bmp"), String::npos);
  EXPECT_NE(filter.find(u"*.ico"), String::npos);
}

TEST(GraphicsPicture, GraphicsAreCopiedAndTheirChangesReported) {
  TPicture picture;
  int changes = 0;
  picture.OnChange = [&](TObject*) { ++changes; };
  TBitmap bmp(3, 2);
  picture.SetGraphic(&bmp);
  EXPECT_NE(picture.GetGraphic(), &bmp);
  EXPECT_EQ(picture.GetHeight(), 2);
  // Taken after SetGraphic, which may already have reported changes, so that only the painting
  // below counts.
  const int before = changes;
  picture.GetBitmap()->GetCanvas()->SetPixel(0, 0, clRed);
  EXPECT_GT(changes, before);
  EXPECT_EQ(bmp.GetCanvas()->GetPixel(0, 0), clWhite);

  TIcon* icon = picture.GetIcon();  // replaces the bitmap
  EXPECT_TRUE(icon->GetEmpty());
  TPicture other;
  other.Assign(&picture);
  EXPECT_EQ(other.GetGraphic()->ClassType(), TIcon::StaticClass());
  other.Assign(nullptr);
  EXPECT_EQ(other.GetGraphic(), nullptr);
}

TEST(GraphicsPng, StreamRoundTripKeepsAlphaTextsAndTrailingData) {
  TMemoryStream stream;
  const std::vector<std::uint8_t> png = EncodePng(TwoByTwo(), TPngColorType::Rgba, {}, {}, {{"Comment", "Hallo"}});
  stream.WriteBuffer(png.data(), static_cast<Integer>(png.size()));
  // Four foreign bytes after the image: loading must stop at the end of the PNG data and leave the
  // position there, so whatever follows in the stream can still be read.
  stream.WriteBuffer("tail", 4);
  stream.SetPosition(0);
  TPngImage image;
  image.LoadFromStream(&stream);
  EXPECT_EQ(stream.GetSize() - stream.GetPosition(), 4);
  EXPECT_TRUE(image.HasAlpha());
  EXPECT_EQ(image.GetPixels().Row(1)[1] >> 24, 0u);
  ASSERT_EQ(image.GetTexts().size(), 1u);
  EXPECT_EQ(image.GetTexts()[0].second, "Hallo");

  TMemoryStream saved;
  image.SaveToStream(&saved);
  saved.SetPosition(0);
  TPngImage copy;
  copy.LoadFromStream(&saved);
  EXPECT_EQ(copy.GetPixels().pixels, image.GetPixels().pixels);
  EXPECT_EQ(copy.GetTexts(), image.GetTexts());

  // The length is given because the literal contains zero bytes. The 16 bytes are the signature
  // (8), a chunk length of 13 (4) and the chunk name (4); the 13 bytes announced are absent.
  TStringStream broken(std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16));
  EXPECT_THROW(copy.LoadFromStream(&broken), EInvalidGraphic);
}

TEST(GraphicsPng, PaletteImagesStayPaletteImages) {
  const std::vector<std::uint32_t> palette = {0xFF000000u, 0x00FFFFFFu};
  const std::vector<std::uint8_t> indices = {0, 1, 1, 0};
  TSurface s(2, 2);
  const std::vector<std::uint8_t> png = EncodePng(s, TPngColorType::Palette, palette, indices);
  TMemoryStream stream;
  stream.WriteBuffer(png.data(), static_cast<Integer>(png.size()));
  stream.SetPosition(0);
  TPngImage image;
  image.LoadFromStream(&stream);
  TMemoryStream saved;
  image.SaveToStream(&saved);
  // Decoded directly instead of through TPngImage, to see the depth and indices that were really
  // stored.
  const TDecodedImage again = DecodePng(saved.GetMemory(), static_cast<std::size_t>(saved.GetSize()));
  // Any depth up to 8 passes, since two palette entries may also be packed into fewer bits.
  EXPECT_EQ(again.bitsPerPixel <= 8, true);
  EXPECT_EQ(again.indices, indices);
}

TEST(GraphicsPng, DrawsBlendedAndConvertsToAndFromBitmaps) {
  TPngImage image;
  image.SetPixels(TwoByTwo());
  TSurfaceCanvas canvas(4, 4, 0xFF00FF00u);
  // Doubles the size, so each source pixel covers a 2x2 block: (0, 0) falls in the red one and (3,
  // 3) in the transparent one.
  canvas.StretchDraw(Rect(0, 0, 4, 4), &image);
  EXPECT_EQ(canvas.At(0, 0), 0xFFFF0000u);
  EXPECT_EQ(canvas.At(3, 3), 0xFF00FF00u);  // transparent: the background shows

  TBitmap bmp;
  bmp.Assign(&image);
  EXPECT_EQ(bmp.GetPixelFormat(), pf32bit);
  EXPECT_EQ(bmp.GetAlphaFormat(), afDefined);

  TBitmap keyed(2, 1);
  keyed.GetCanvas()->SetPixel(0, 0, clFuchsia);
  keyed.SetTransparentColor(clFuchsia);
  keyed.SetTransparent(true);
  TPngImage fromBitmap;
  fromBitmap.Assign(&keyed);
  EXPECT_TRUE(fromBitmap.HasAlpha());
  // The key colour turns into alpha 0, while the untouched white pixel beside it stays opaque.
  EXPECT_EQ(fromBitmap.GetPixels().Row(0)[0] >> 24, 0u);
  EXPECT_EQ(fromBitmap.GetPixels().Row(0)[1], 0xFFFFFFFFu);
}

TEST(GraphicsJpeg, RoundTripAndFixedSize) {
  TSurface s(8, 8, 0xFF2040C0u);
  const std::vector<std::uint8_t> jpg = EncodeJpeg(s, 95);
  TMemoryStream stream;
  stream.WriteBuffer(jpg.data(), static_cast<Integer>(jpg.size()));
  stream.SetPosition(0);
  TJPEGImage image;
  image.LoadFromStream(&stream);
  ASSERT_EQ(image.GetWidth(), 8);
  const std::uint32_t px = image.GetPixels().Row(4)[4];
  // JPEG is lossy, so the channels may be off by 6: red 26 to 38, blue 186 to 198.
  EXPECT_NEAR(static_cast<int>((px >> 16) & 0xFF), 0x20, 6);
  EXPECT_NEAR(static_cast<int>(px & 0xFF), 0xC0, 6);
  EXPECT_THROW(image.SetWidth(4), EInvalidGraphicOperation);
  // Out of range, and expected to be limited to 100 instead of refused.
  image.SetCompressionQuality(500);
  EXPECT_EQ(image.GetCompressionQuality(), 100);

  TBitmap bmp;
  bmp.Assign(&image);
  EXPECT_EQ(bmp.GetPixelFormat(), pf24bit);
  TSurfaceCanvas canvas(8, 8);
  canvas.Draw(0, 0, &image);
  EXPECT_NEAR(static_cast<int>(canvas.At(4, 4) & 0xFF), 0xC0, 6);
}

TEST(GraphicsIcon, SavesAndLoadsEverySizeAndShowsThe32PixelImage) {
  TIcon icon;
  for (int size : {16, 24, 32, 48}) {
    TSurface s(size, size, 0xFF0000FFu);
    s.Row(0)[0] = 0x00000000u;
    // Half-transparent red, which a one-bit mask could not hold; the comparison after loading
    // shows that full alpha is saved.
    s.Row(1)[1] = 0x80FF0000u;
    icon.AddImage(s);
  }
  // The 32-pixel image is chosen although it was neither the first nor the last added, nor the
  // largest.
  EXPECT_EQ(icon.GetWidth(), 32);
  TMemoryStream stream;
  icon.SaveToStream(&stream);
  stream.SetPosition(0);
  TIcon copy;
  copy.LoadFromStream(&stream);
  ASSERT_EQ(copy.GetImageCount(), 4);
  EXPECT_EQ(copy.GetWidth(), 32);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(copy.GetImage(i).pixels, icon.GetImage(i).pixels);

  TSurfaceCanvas canvas(32, 32);
  canvas.Draw(0, 0, &copy);
  EXPECT_EQ(canvas.At(0, 0), kWhitePx);
  EXPECT_EQ(canvas.At(5, 5), 0xFF0000FFu);
}

TEST(GraphicsIcon, ImagesWithoutAlphaTakeTheirAndMask) {
  // A 2x2 24-bit icon image: all blue, the mask marks the top-left pixel transparent.
  std::vector<std::uint8_t> ico = {0, 0, 1, 0, 1, 0, 2, 2, 0, 0, 1, 0, 24, 0};
  std::vector<std::uint8_t> image;
  // Appends a value with its lowest byte first, the byte order of icon files.
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) image.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  put32(40);
  put32(2);
  // The height counts colour and mask rows together: 2 + 2.
  put32(4);
  image.insert(image.end(), {1, 0, 24, 0});
  // Six zero fields complete the 40-byte header: 16 bytes are written so far, and 24 follow.
  for (int i = 0; i < 6; ++i) put32(0);
  // Each row holds two blue pixels of 3 bytes, blue first, and 2 bytes of padding to reach a
  // multiple of 4. Rows are stored bottom up.
  for (int row = 0; row < 2; ++row) image.insert(image.end(), {0xFF, 0, 0, 0xFF, 0, 0, 0, 0});
  put32(0);           // bottom mask row: opaque
  // The low byte 0x80 is written first, and its top bit stands for the leftmost pixel.
  put32(0x00000080);  // top mask row: first pixel transparent
  // The size is read before the value is appended, giving 40 + 16 + 8 = 64. It is then cut off
  // again and moved into the directory entry.
  put32(static_cast<std::uint32_t>(image.size()));
  // size and offset belong to the directory entry
  std::vector<std::uint8_t> entryTail(image.end() - 4, image.end());
  image.resize(image.size() - 4);
  ico.insert(ico.end(), entryTail.begin(), entryTail.end());
  // The image starts at 22, after the 6-byte file header and one 16-byte entry.
  for (int i = 0; i < 4; ++i) ico.push_back(static_cast<std::uint8_t>(22 >> (8 * i)));
  ico.insert(ico.end(), image.begin(), image.end());
  TMemoryStream stream;
  stream.WriteBuffer(ico.data(), static_cast<Integer>(ico.size()));
  stream.SetPosition(0);
  TIcon icon;
  icon.LoadFromStream(&stream);
  ASSERT_EQ(icon.GetWidth(), 2);
  EXPECT_EQ(icon.GetCurrentImage().Row(0)[0] >> 24, 0u);
  EXPECT_EQ(icon.GetCurrentImage().Row(0)[1], 0xFF0000FFu);
  EXPECT_EQ(icon.GetCurrentImage().Row(1)[0], 0xFF0000FFu);

  // Type 2 in the header marks a cursor file, where an icon has 1.
  TStringStream junk(std::string("\0\0\2\0\1\0", 6));
  EXPECT_THROW(icon.LoadFromStream(&junk), EInvalidGraphic);
  // A colour-and-mask height that no icon has is refused, not computed with.
  for (std::uint32_t height : {0x80000000u, 0xFFFFFFFEu, 0u}) {
    std::vector<std::uint8_t> bad = ico;
    // Overwrites the height, 8 bytes into the image header that starts at 22. Read as signed
    // numbers, the first two values are the smallest 32-bit integer and -2.
    for (int i = 0; i < 4; ++i) bad[22 + 8 + i] = static_cast<std::uint8_t>(height >> (8 * i));
    TMemoryStream s;
    s.WriteBuffer(bad.data(), static_cast<Integer>(bad.size()));
    s.SetPosition(0);
    EXPECT_THROW(icon.LoadFromStream(&s), EInvalidGraphic);
  }
}

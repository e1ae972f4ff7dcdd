// Bitmaps: sizes, pixel formats and their conversions, scan lines in the
// platform's bottom-up layout, BMP streams, transparency, masks, alpha and
// the bitmap's canvas.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/ImageCodecs.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Graphics.h"
#include "tests/platform/vcl/GraphicsTestSupport.h"
#include "tests/support/ImageTools.h"
#include "tests/support/Services.h"

namespace {

// Exposes the form-data hooks.
class TDataBitmap : public TBitmap {
 public:
  using TBitmap::ReadData;
  using TBitmap::WriteData;
};

// Reads through the canvas, so the answer is a colour whatever the pixel format. A TColor has red
// in its lowest byte and blue in its third, the reverse of the 0xAARRGGBB pixels that the surfaces
// use.
TColor At(TBitmap& b, int x, int y) { return b.GetCanvas()->GetPixel(x, y); }

}  // namespace

// A handle exists only once there is a size, while the pixel format and handle type answer for a
// device bitmap even before that.
TEST(GraphicsBitmap, NewBitmapsAreDeviceBitmapsFilledWhite) {
  TBitmap bmp;
  EXPECT_TRUE(bmp.GetEmpty());
  EXPECT_EQ(bmp.GetHandle(), nullptr);
  EXPECT_EQ(bmp.GetPixelFormat(), pfDevice);
  EXPECT_EQ(bmp.GetHandleType(), bmDDB);
  bmp.SetSize(4, 3);
  EXPECT_FALSE(bmp.GetEmpty());
  EXPECT_NE(bmp.GetHandle(), nullptr);
  EXPECT_EQ(At(bmp, 3, 2), clWhite);
}

TEST(GraphicsBitmap, ResizingKeepsTheTopLeftAndFillsWithTheBrush) {
  TBitmap bmp(4, 4);
  bmp.GetCanvas()->SetPixel(0, 0, clRed);
  bmp.GetCanvas()->SetPixel(3, 3, clBlue);
  // Narrowing to 2 columns drops columns 2 and 3 for good, so growing again has to fill them anew.
  bmp.SetWidth(2);
  EXPECT_EQ(bmp.GetWidth(), 2);
  EXPECT_EQ(At(bmp, 0, 0), clRed);
  bmp.GetCanvas()->GetBrush()->SetColor(clLime);
  // Going from 2x4 to 3x5 adds column 2 and row 4. Both take the brush colour in force at this
  // moment, lime, and not the white that column 2 had before.
  bmp.SetSize(3, 5);
  EXPECT_EQ(At(bmp, 0, 0), clRed);
  EXPECT_EQ(At(bmp, 2, 0), clLime);
  EXPECT_EQ(At(bmp, 0, 4), clLime);
}

TEST(GraphicsBitmap, EachSideIsKeptWhileTheOtherIsZeroAndTheSizedPictureDraws) {
  struct Case {
    const char* what;
    std::function<void(TBitmap&)> size;
    int width, height;
  };
  // The steps pass through sizes with one side zero, such as 6x0 after SetWidth(6). The side
  // already given must survive that state, or the second step would not reach 6x4.
  const Case cases[] = {
      {"width, then height", [](TBitmap& b) { b.SetWidth(6); b.SetHeight(4); }, 6, 4},
      {"height, then width", [](TBitmap& b) { b.SetHeight(4); b.SetWidth(6); }, 6, 4},
      {"no width yet", [](TBitmap& b) { b.SetSize(0, 4); }, 0, 4},
      {"no width yet, then one", [](TBitmap& b) { b.SetSize(0, 4); b.SetWidth(6); }, 6, 4},
      {"a side taken away and given back", [](TBitmap& b) { b.SetSize(6, 4); b.SetHeight(0); b.SetHeight(4); }, 6, 4},
  };
  for (const Case& c : cases) {
    TBitmap bmp;
    c.size(bmp);
    EXPECT_EQ(bmp.GetWidth(), c.width) << c.what;
    EXPECT_EQ(bmp.GetHeight(), c.height) << c.what;
    EXPECT_EQ(bmp.GetEmpty(), c.width == 0 || c.height == 0) << c.what;
    // An empty bitmap has no pixels to fill or draw, so such a case ends with its size checks.
    if (bmp.GetEmpty()) continue;
    bmp.GetCanvas()->GetBrush()->SetColor(clRed);
    bmp.GetCanvas()->FillRect(TRect{0, 0, c.width, c.height});
    TSurfaceCanvas target(10, 6);
    // Drawn at (1, 1), a 6x4 picture covers columns 1 to 6 and rows 1 to 4. So (6, 4) is its last
    // red pixel and (7, 4) must still be white.
    target.Draw(1, 1, &bmp);
    EXPECT_EQ(target.At(1, 1), 0xFFFF0000u) << c.what << ": drawn";
    EXPECT_EQ(target.At(c.width, c.height), 0xFFFF0000u) << c.what << ": drawn to the far corner";
    EXPECT_EQ(target.At(c.width + 1, c.height), kWhitePx) << c.what;
  }
}

TEST(GraphicsBitmap, ScanLinesRunBottomUpAndShareTheCanvasPixels) {
  TBitmap bmp;
  bmp.SetPixelFormat(pf24bit);
  bmp.SetSize(3, 2);
  // Both row pointers are taken once and used across the canvas calls below, which shows that the
  // canvas and the scan lines work on the same memory. Bytes are used so that the difference of
  // the pointers counts bytes.
  auto* row0 = static_cast<std::uint8_t*>(bmp.GetScanLine(0));
  auto* row1 = static_cast<std::uint8_t*>(bmp.GetScanLine(1));
  EXPECT_EQ(row0 - row1, 12);  // 3 pixels of 3 bytes, rounded up to whole 32-bit words
  row0[0] = 0x30;  // blue, green, red
  row0[1] = 0x20;
  row0[2] = 0x10;
  // The bytes 0x30, 0x20, 0x10 are blue, green and red, which as a TColor with blue on top reads
  // 0x302010.
  EXPECT_EQ(At(bmp, 0, 0), 0x302010);
  bmp.GetCanvas()->SetPixel(2, 1, clRed);
  // Pixel 2 starts at byte 2 * 3 = 6, so byte 6 is its blue and byte 8 its red.
  EXPECT_EQ(row1[6], 0x00);
  EXPECT_EQ(row1[8], 0xFF);
  // Valid rows run from 0 to height - 1. With a height of 2, both 2 and -1 throw instead of giving
  // a pointer outside the pixels.
  EXPECT_THROW(bmp.GetScanLine(2), EInvalidGraphicOperation);
  EXPECT_THROW(bmp.GetScanLine(-1), EInvalidGraphicOperation);

  // A device bitmap becomes device-independent (32 bits) for its scan lines.
  TBitmap ddb(2, 2);
  ddb.GetCanvas()->SetPixel(1, 0, clBlue);
  auto* px = static_cast<std::uint8_t*>(ddb.GetScanLine(0));
  EXPECT_EQ(ddb.GetPixelFormat(), pf32bit);
  // At 4 bytes a pixel, pixel 1 starts at byte 4 with its blue, and its red is byte 6. The blue
  // set before the conversion has to be there.
  EXPECT_EQ(px[4], 0xFF);
  EXPECT_EQ(px[6], 0x00);
}

TEST(GraphicsBitmap, PixelFormatConversionsKeepColoursTheFormatCanHold) {
  struct Case {
    TPixelFormat format;
    int rowBytes;  // of a 5-pixel row
  } cases[] = {{pf1bit, 4}, {pf4bit, 4}, {pf8bit, 8}, {pf15bit, 12}, {pf16bit, 12}, {pf24bit, 16}, {pf32bit, 20}};
  for (const Case& c : cases) {
    TBitmap bmp(5, 2);
    bmp.GetCanvas()->SetPixel(0, 0, clBlack);
    bmp.GetCanvas()->SetPixel(1, 0, clRed);
    bmp.SetPixelFormat(c.format);
    EXPECT_EQ(bmp.GetPixelFormat(), c.format);
    // Row 0 lies above row 1 in memory, so this difference is positive and equals the padded row
    // length.
    EXPECT_EQ(static_cast<std::uint8_t*>(bmp.GetScanLine(0)) - static_cast<std::uint8_t*>(bmp.GetScanLine(1)),
              c.rowBytes)
        << c.format;
    EXPECT_EQ(At(bmp, 0, 0), clBlack) << c.format;
    EXPECT_EQ(At(bmp, 4, 1), clWhite) << c.format;
    // One bit a pixel has no red. Only the brush colour, here still white, becomes white, so red
    // falls to black.
    EXPECT_EQ(At(bmp, 1, 0), c.format == pf1bit ? clBlack : clRed) << c.format;
    bmp.SetPixelFormat(pf24bit);
    EXPECT_EQ(At(bmp, 4, 1), clWhite) << c.format;
  }
  TBitmap bmp(1, 1);
  EXPECT_THROW(bmp.SetPixelFormat(pfCustom), EInvalidGraphic);
  // This asks for 2^40 pixels. The refused call must leave the old size in place, as the next
  // check shows.
  EXPECT_THROW(bmp.SetSize(1 << 20, 1 << 20), EOutOfResources);
  EXPECT_EQ(bmp.GetWidth(), 1);
}

TEST(GraphicsBitmap, MonochromeBitmapsDrawBlackAndWhite) {
  TBitmap bmp(2, 1);
  bmp.GetCanvas()->SetPixel(0, 0, clBlack);
  bmp.SetMonochrome(true);
  EXPECT_TRUE(bmp.GetMonochrome());
  EXPECT_EQ(bmp.GetPixelFormat(), pf1bit);
  EXPECT_EQ(bmp.GetHandleType(), bmDDB);
  // The green ground and the red and blue colours of font and brush are there to be ignored:
  // drawing a monochrome bitmap this way must give plain black and white.
  TSurfaceCanvas canvas(2, 1, 0xFF00FF00u);
  canvas.GetFont()->SetColor(clRed);
  canvas.GetBrush()->SetColor(clBlue);
  canvas.Draw(0, 0, &bmp);
  EXPECT_EQ(canvas.Picture(), "#.\n");

  // Only the brush colour turns white: with a black brush the black pixels
  // become the white ones, as disabled glyphs are made.
  struct Case {
    TColor brush;
    const char* picture;
  } cases[] = {{clWhite, "#..#\n"}, {clBlack, ".###\n"}, {clRed, "###.\n"}};
  for (const Case& c : cases) {
    // The glyph's pixels are black, white, white, red. A white brush gives \"#..#\", a black one
    // \".###\" and a red one \"###.\", where '#' is black and '.' is white.
    TBitmap glyph(4, 1);
    glyph.GetCanvas()->SetPixel(0, 0, clBlack);
    glyph.GetCanvas()->SetPixel(3, 0, clRed);
    // The brush must be set before SetMonochrome, since the conversion looks at its colour to
    // decide which pixels turn white.
    glyph.GetCanvas()->GetBrush()->SetColor(c.brush);
    glyph.SetMonochrome(true);
    TSurfaceCanvas out(4, 1, 0xFF00FF00u);
    out.Draw(0, 0, &glyph);
    EXPECT_EQ(out.Picture(), c.picture) << c.brush;
  }
}

TEST(GraphicsBitmap, StreamsRoundTripEveryFormat) {
  for (TPixelFormat f : {pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf24bit, pf32bit}) {
    TBitmap bmp(7, 3);
    bmp.GetCanvas()->SetPixel(0, 0, clBlack);
    bmp.GetCanvas()->SetPixel(6, 2, clBlue);
    bmp.SetPixelFormat(f);
    TMemoryStream stream;
    bmp.SaveToStream(&stream);
    // Five bytes follow the bitmap in the stream. Loading must leave them unread, so that several
    // things can be stored one after another.
    const std::string trailer = "after";
    stream.WriteBuffer(trailer.data(), static_cast<Integer>(trailer.size()));
    stream.SetPosition(0);
    TBitmap copy;
    copy.LoadFromStream(&stream);
    EXPECT_EQ(copy.GetWidth(), 7);
    EXPECT_EQ(copy.GetHeight(), 3);
    EXPECT_EQ(At(copy, 0, 0), clBlack) << f;
    // Blue cannot be held in one bit and came out black when the format was set, before the bitmap
    // was saved.
    EXPECT_EQ(At(copy, 6, 2), f == pf1bit ? clBlack : clBlue) << f;
    EXPECT_EQ(At(copy, 3, 1), clWhite) << f;
    // For a device bitmap only the picture is compared, not the format that the copy gets.
    if (f != pfDevice) {
      EXPECT_EQ(copy.GetPixelFormat(), f == pf15bit ? pf15bit : f);
    }
    // The bitmap's data ends where its file header says.
    EXPECT_EQ(stream.GetSize() - stream.GetPosition(), 5);
  }
}

TEST(GraphicsBitmap, EightBitStreamsKeepTheirPaletteIndices) {
  TBitmap bmp(2, 1);
  bmp.SetPixelFormat(pf8bit);
  // Indices are written straight into the row, so the test compares stored indices rather than
  // colours. A round trip that looked up the nearest colour could change an index and still show
  // the same picture.
  auto* row = static_cast<std::uint8_t*>(bmp.GetScanLine(0));
  row[0] = 200;
  row[1] = 7;
  TMemoryStream stream;
  bmp.SaveToStream(&stream);
  stream.SetPosition(0);
  TBitmap copy;
  copy.LoadFromStream(&stream);
  // The format has to be settled first, because the reads below take one byte as one pixel.
  ASSERT_EQ(copy.GetPixelFormat(), pf8bit);
  const auto* copied = static_cast<const std::uint8_t*>(copy.GetScanLine(0));
  EXPECT_EQ(copied[0], 200);
  EXPECT_EQ(copied[1], 7);
}

TEST(GraphicsBitmap, ColourTablesAnswerAsPalettesOfTheirOwnEntries) {
  struct Case {
    TPixelFormat format;
    UINT entries;  // 0: no palette
  } cases[] = {{pf1bit, 2}, {pf4bit, 16}, {pf8bit, 256}, {pf24bit, 0}, {pf32bit, 0}, {pfDevice, 0}};
  for (const Case& c : cases) {
    TBitmap bmp(4, 4);
    bmp.SetPixelFormat(c.format);
    const HPALETTE palette = bmp.GetPalette();
    if (c.entries == 0) {
      EXPECT_EQ(palette, nullptr) << c.format;
      continue;
    }
    ASSERT_NE(palette, nullptr) << c.format;
    EXPECT_EQ(bmp.GetPalette(), palette) << "the bitmap keeps one palette";
    // With no buffer, GetPaletteEntries returns the number of entries in the palette.
    EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), c.entries) << c.format;
    // Each entry is the colour the bitmap shows for that index.
    for (BYTE index : {BYTE(0), BYTE(c.entries - 1)}) {
      // Pixel 0 sits in the highest bits of the first byte. The last index is 1 at 1 bit, stored
      // as 0x80; 15 at 4 bits, stored as 0xF0; and 255 at 8 bits, which fills the byte.
      static_cast<std::uint8_t*>(bmp.GetScanLine(0))[0] = c.format == pf1bit ? BYTE(index << 7)
                                                          : c.format == pf4bit ? BYTE(index << 4)
                                                                               : index;
      PALETTEENTRY e;
      ASSERT_EQ(GetPaletteEntries(palette, index, 1, &e), 1u);
      EXPECT_EQ(RGB(e.peRed, e.peGreen, e.peBlue), ColorToRGB(At(bmp, 0, 0))) << c.format << " index " << int(index);
    }
  }
  // A new image brings its own table.
  TBitmap bmp(4, 4);
  bmp.SetPixelFormat(pf8bit);
  ASSERT_NE(bmp.GetPalette(), nullptr);
  // Moving to a format without a colour table must also drop the palette already handed out. The
  // 1-bit image after it then answers with 2 entries, not the earlier 256.
  bmp.SetPixelFormat(pf24bit);
  EXPECT_EQ(bmp.GetPalette(), nullptr);
  bmp.SetPixelFormat(pf1bit);
  EXPECT_EQ(GetPaletteEntries(bmp.GetPalette(), 0, 0, nullptr), 2u);
}

TEST(GraphicsBitmap, BadAndEmptyStreams) {
  TBitmap bmp(2, 2);
  TMemoryStream empty;
  // A stream without any bytes is no error: it empties the bitmap, even one that had a picture.
  bmp.LoadFromStream(&empty);
  EXPECT_TRUE(bmp.GetEmpty());
  TMemoryStream saved;
  // The reverse holds as well, since an empty bitmap writes nothing, not even a header.
  bmp.SaveToStream(&saved);
  EXPECT_EQ(saved.GetSize(), 0);

  TStringStream notBmp(std::string("XX this is not a bitmap at all"));
  EXPECT_THROW(bmp.LoadFromStream(&notBmp), EInvalidGraphic);
  // The length is passed explicitly because the literal contains zero bytes, at which a plain C
  // string would end. The signature is right, but the data stops before the headers are complete.
  TStringStream truncated(std::string("BM\x40\0\0\0\0\0\0\0\x36\0\0\0\x28\0", 16));
  EXPECT_THROW(bmp.LoadFromStream(&truncated), EInvalidGraphic);
}

TEST(GraphicsBitmap, StreamsAndTheDecoderTakeAndRefuseTheSameFiles) {
  const std::vector<std::uint8_t> good = EncodeBmp(TSurface(3, 2, 0xFF336699u), 24);
  // Writes `size` into bytes 2 to 5, the file size field, lowest byte first, and appends `extra`
  // bytes of filler. The field can thus disagree with the real length in either direction.
  auto withSize = [&](std::uint32_t size, std::size_t extra = 0) {
    std::vector<std::uint8_t> b = good;
    for (int i = 0; i < 4; ++i) b[2 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    b.resize(b.size() + extra, 0xEE);
    return b;
  };
  const auto fileSize = static_cast<std::uint32_t>(good.size());
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool loads;
    Int64 consumed;  // where the stream stands after a load
  };
  // A size of zero means everything up to the end, so the 7 extra bytes are consumed too. A size
  // past the data is limited to what is there. A size that is too small counts even when the bytes
  // themselves are present, as the 4 appended ones show.
  const Case cases[] = {
      {"a whole file", good, true, fileSize},
      {"followed by other data", withSize(fileSize, 7), true, fileSize},
      {"no size in the header: the rest is the file", withSize(0, 7), true, fileSize + 7},
      {"a size past the data", withSize(fileSize + 100), true, fileSize},
      {"a size that cuts the pixels", withSize(fileSize - 4, 4), false, 0},
      {"a size that cuts the header", withSize(20, 60), false, 0},
      {"not a bitmap", std::vector<std::uint8_t>(good.size(), 'X'), false, 0},
  };
  for (const Case& c : cases) {
    // The same bytes go through the decoder and through the stream, and both must agree with the
    // table. Only EInvalidGraphic counts as a refusal; another exception would fail the test.
    bool decoded = true;
    try {
      DecodeBmp(c.bytes.data(), c.bytes.size());
    } catch (const EInvalidGraphic&) {
      decoded = false;
    }
    TMemoryStream stream;
    stream.WriteBuffer(c.bytes.data(), static_cast<Integer>(c.bytes.size()));
    stream.SetPosition(0);
    TBitmap bmp;
    bool loaded = true;
    try {
      bmp.LoadFromStream(&stream);
    } catch (const EInvalidGraphic&) {
      loaded = false;
    }
    EXPECT_EQ(decoded, c.loads) << c.what;
    EXPECT_EQ(loaded, c.loads) << c.what;
    // After a refusal neither the bitmap's size nor the stream's position is checked.
    if (!loaded) continue;
    EXPECT_EQ(bmp.GetWidth(), 3) << c.what;
    EXPECT_EQ(bmp.GetHeight(), 2) << c.what;
    EXPECT_EQ(stream.GetPosition(), c.consumed) << c.what;
  }
}

TEST(GraphicsBitmap, FormDataHoldsSizeThenBmp) {
  TDataBitmap bmp;
  bmp.SetSize(3, 3);
  bmp.GetCanvas()->SetPixel(1, 1, clRed);
  TMemoryStream data;
  bmp.WriteData(&data);
  std::int32_t size = 0;
  // The first 4 bytes count the BMP data after them and not themselves, hence the total less 4.
  // The BMP's own signature then starts at byte 4.
  std::memcpy(&size, data.GetMemory(), 4);
  EXPECT_EQ(size, data.GetSize() - 4);
  EXPECT_EQ(static_cast<const char*>(data.GetMemory())[4], 'B');
  data.SetPosition(0);
  TDataBitmap copy;
  copy.ReadData(&data);
  EXPECT_EQ(At(copy, 1, 1), clRed);

  // The prefix announces 255 bytes, but only 2 follow.
  TStringStream lying(std::string("\xFF\0\0\0BM", 6));
  EXPECT_THROW(copy.ReadData(&lying), EInvalidGraphic);
}

TEST(GraphicsBitmap, TransparentColourIsTheBottomLeftPixelUnlessFixed) {
  TBitmap bmp(3, 2);
  // In a bitmap of 2 rows, (0, 1) is the bottom-left pixel, from which the automatic mode takes
  // its colour.
  bmp.GetCanvas()->SetPixel(0, 1, clFuchsia);
  EXPECT_EQ(bmp.GetTransparentMode(), tmAuto);
  EXPECT_EQ(bmp.GetTransparentColor(), clFuchsia);
  // Setting a colour also switches the mode to fixed, without a call to SetTransparentMode.
  bmp.SetTransparentColor(clRed);
  EXPECT_EQ(bmp.GetTransparentMode(), tmFixed);
  EXPECT_EQ(bmp.GetTransparentColor(), clRed);
  bmp.SetTransparentMode(tmAuto);
  EXPECT_EQ(bmp.GetTransparentColor(), clFuchsia);
  // Switching to fixed keeps the colour that is valid at that moment. Painting the corner lime
  // afterwards therefore no longer changes the answer.
  bmp.SetTransparentMode(tmFixed);
  bmp.GetCanvas()->SetPixel(0, 1, clLime);
  EXPECT_EQ(bmp.GetTransparentColor(), clFuchsia);
}

TEST(GraphicsBitmap, TransparentDrawLeavesTheKeyColourOut) {
  TBitmap bmp(2, 2);
  bmp.GetCanvas()->GetBrush()->SetColor(clFuchsia);
  bmp.GetCanvas()->FillRect(Rect(0, 0, 2, 2));
  // The bottom-left pixel stays fuchsia, so fuchsia is the key colour, and this black pixel is the
  // only one that gets drawn.
  bmp.GetCanvas()->SetPixel(1, 0, clBlack);
  bmp.SetTransparent(true);
  TSurfaceCanvas canvas(4, 2);
  canvas.Draw(1, 0, &bmp);
  EXPECT_EQ(canvas.Picture(), "..#.\n....\n");
  // Stretched to twice its width, the black pixel of column 1 covers columns 2 and 3. It lands on
  // the pixel left by the first draw, so the canvas needs no clearing in between.
  canvas.StretchDraw(Rect(0, 0, 4, 2), &bmp);
  EXPECT_EQ(canvas.Picture(), "..##\n....\n");
}

TEST(GraphicsBitmap, MaskIsWhiteWhereTheColourIs) {
  TBitmap bmp(3, 1);
  bmp.GetCanvas()->SetPixel(1, 0, clRed);
  bmp.Mask(clRed);
  HBITMAP mask = bmp.GetMaskHandle();
  ASSERT_NE(mask, nullptr);
  BITMAP info;
  ASSERT_NE(GetObjectW(mask, sizeof info, &info), 0);
  EXPECT_EQ(info.bmBitsPixel, 1);
  TBitmap view;
  // Releasing the mask hands its ownership over, and SetHandle passes it to `view`, so only one
  // bitmap frees it.
  view.SetHandle(bmp.ReleaseMaskHandle());
  // The source pixel here is white, which is not the masked colour, so the mask is black. Only the
  // red pixel in the middle gives white.
  EXPECT_EQ(At(view, 0, 0), clBlack);
  EXPECT_EQ(At(view, 1, 0), clWhite);
}

TEST(GraphicsBitmap, AlphaFormatBlendsWhenDrawn) {
  TSurface pixels(1, 1, 0x80FF0000u);  // half-transparent red, straight alpha
  TBitmap bmp;
  bmp.FromSurface(pixels, pf32bit);
  bmp.SetAlphaFormat(afDefined);
  TSurfaceCanvas canvas(1, 1);
  canvas.Draw(0, 0, &bmp);
  const std::uint32_t px = canvas.At(0, 0);
  EXPECT_EQ((px >> 16) & 0xFF, 0xFFu);
  // Red at alpha 0x80 over white leaves 255 * (255 - 128) / 255 = 127, or 0x7F, of the white's
  // blue. The tolerance of 2 allows for rounding, while red is full in both colours and must stay
  // 0xFF.
  EXPECT_NEAR(static_cast<int>(px & 0xFF), 0x7F, 2);

  bmp.SetAlphaFormat(afIgnored);
  canvas.Draw(0, 0, &bmp);
  // With alpha ignored the pixel is drawn opaque, and its red must be the full 0xFF again, not a
  // value scaled by alpha.
  EXPECT_EQ(canvas.At(0, 0), 0xFFFF0000u);
}

TEST(GraphicsBitmap, CanvasSurvivesNewImagesAndReportsChanges) {
  TBitmap bmp(2, 2);
  int changes = 0;
  bmp.OnChange = [&](TObject*) { ++changes; };
  // This pointer is used again after the format and size have changed, so the bitmap must keep the
  // same canvas object when it replaces its image.
  TCanvas* canvas = bmp.GetCanvas();
  canvas->SetPixel(0, 0, clRed);
  // Only a lower bound is checked, because one edit may report more than one change.
  EXPECT_GE(changes, 1);
  bmp.SetPixelFormat(pf24bit);
  bmp.SetSize(4, 4);
  EXPECT_EQ(bmp.GetCanvas(), canvas);
  canvas->SetPixel(3, 3, clBlue);
  EXPECT_EQ(At(bmp, 3, 3), clBlue);
  EXPECT_EQ(At(bmp, 0, 0), clRed);
  EXPECT_TRUE(bmp.GetModified());
}

TEST(GraphicsBitmap, AssignCopiesPictureAndSettings) {
  TBitmap src(2, 1);
  src.SetPixelFormat(pf8bit);
  src.GetCanvas()->SetPixel(1, 0, clBlue);
  // Blue is not the bottom-left pixel, which is white in this 2x1 bitmap. The copy can answer blue
  // only if it also took over the fixed colour.
  src.SetTransparentColor(clBlue);
  src.SetTransparent(true);
  TBitmap dst;
  dst.Assign(&src);
  EXPECT_EQ(dst.GetPixelFormat(), pf8bit);
  EXPECT_EQ(At(dst, 1, 0), clBlue);
  EXPECT_TRUE(dst.GetTransparent());
  EXPECT_EQ(dst.GetTransparentColor(), clBlue);
  // Painting the source after the assignment must not show in the copy, whether or not the two
  // shared an image until then.
  src.GetCanvas()->SetPixel(0, 0, clRed);
  EXPECT_EQ(At(dst, 0, 0), clWhite);
  dst.Assign(nullptr);
  EXPECT_TRUE(dst.GetEmpty());
}

TEST(GraphicsBitmap, HandlesTakenAndReleased) {
  TBitmap bmp(2, 2);
  bmp.GetCanvas()->SetPixel(0, 0, clRed);
  // The released handle now belongs to the caller. The bitmap answers with a different handle from
  // here on, so the two never free the same one.
  HBITMAP h = bmp.ReleaseHandle();
  EXPECT_NE(bmp.GetHandle(), h);
  EXPECT_EQ(At(bmp, 0, 0), clRed);  // the bitmap keeps its picture
  TBitmap other;
  other.SetHandle(h);  // and the other one takes the handle over
  EXPECT_EQ(other.GetWidth(), 2);
  EXPECT_EQ(At(other, 0, 0), clRed);
}

TEST(GraphicsBitmap, BrushBitmapsTileAndBrushCopyRecolours) {
  TBitmap pattern(2, 2);
  pattern.GetCanvas()->SetPixel(0, 0, clBlack);
  pattern.GetCanvas()->SetPixel(1, 1, clBlack);
  TSurfaceCanvas canvas(4, 2);
  canvas.GetBrush()->SetBitmap(&pattern);
  canvas.FillRect(Rect(0, 0, 4, 2));
  // The 2x2 pattern repeats across the 4 columns, so column 2 looks like column 0 and column 3
  // like column 1.
  EXPECT_EQ(canvas.Picture(), "#.#.\n.#.#\n");
  canvas.GetBrush()->SetBitmap(nullptr);

  TBitmap glyph(2, 1);
  glyph.GetCanvas()->SetPixel(0, 0, clBlack);
  TSurfaceCanvas target(2, 1);
  target.GetBrush()->SetColor(clRed);
  // Black source pixels are replaced by the brush colour and the others are copied as they are, so
  // the result is red, then white.
  target.BrushCopy(Rect(0, 0, 2, 1), &glyph, Rect(0, 0, 2, 1), clBlack);
  EXPECT_EQ(target.At(0, 0), 0xFFFF0000u);
  EXPECT_EQ(target.At(1, 0), kWhitePx);
  // A clear brush leaves the target showing where the colour was.
  TSurfaceCanvas behind(2, 1, 0xFF00FF00u);
  behind.GetBrush()->SetStyle(bsClear);
  behind.BrushCopy(Rect(0, 0, 2, 1), &glyph, Rect(0, 0, 2, 1), clBlack);
  EXPECT_EQ(behind.At(0, 0), 0xFF00FF00u);
  EXPECT_EQ(behind.At(1, 0), kWhitePx);
}

TEST(GraphicsBitmap, CopyModeRawRopDisabledGlyph) {
  // DSPDxax: where the source is white the brush, elsewhere the destination.
  TBitmap mono(2, 1);
  mono.GetCanvas()->SetPixel(0, 0, clBlack);
  mono.SetMonochrome(true);
  TSurfaceCanvas canvas(2, 1, 0xFF00FF00u);
  canvas.GetBrush()->SetColor(clRed);
  canvas.SetCopyMode(0x00E20746);
  // Monochrome sources map through the text and background colours.
  SetTextColor(canvas.GetHandle(), 0x000000);
  SetBkColor(canvas.GetHandle(), 0xFFFFFF);
  // The black source pixel selects the destination, which stays green, and the white one selects
  // the brush, which is red. The text and background colours set above have to be black and white
  // for the source to work as such a selector.
  canvas.CopyRect(Rect(0, 0, 2, 1), mono.GetCanvas(), Rect(0, 0, 2, 1));
  EXPECT_EQ(canvas.At(0, 0), 0xFF00FF00u);
  EXPECT_EQ(canvas.At(1, 0), 0xFFFF0000u);
}

TEST(GraphicsBitmap, DeviceIndependentBitsOfAHandle) {
  struct Case {
    TPixelFormat format;
    DWORD info, image;  // of a 3x2 bitmap
  } cases[] = {{pf8bit, 40 + 256 * 4, 8}, {pf24bit, 40, 24}, {pf32bit, 40, 24}, {pf1bit, 40 + 8, 8}};
  for (const Case& c : cases) {
    TBitmap bmp(3, 2);
    bmp.GetCanvas()->SetPixel(0, 0, clBlack);
    bmp.SetPixelFormat(c.format);
    DWORD info = 0, image = 0;
    GetDIBSizes(bmp.GetHandle(), info, image);
    EXPECT_EQ(info, c.info) << c.format;
    EXPECT_EQ(image, c.image) << c.format;
    // GetDIB gets no buffer lengths, so both buffers must have the sizes that GetDIBSizes gave for
    // the same handle.
    std::vector<std::uint8_t> header(info), bits(image);
    ASSERT_TRUE(GetDIB(bmp.GetHandle(), nullptr, header.data(), bits.data()));
    const auto* bi = reinterpret_cast<const BITMAPINFO*>(header.data());
    EXPECT_EQ(bi->bmiHeader.biHeight, 2);  // bottom-up
    // The StretchDIBits route of picture drawing reproduces the bitmap.
    TSurfaceCanvas canvas(3, 2, 0xFF00FF00u);
    // The canvas starts green, so a call that draws nothing fails both checks. The black pixel at
    // the top left also shows that the rows were not turned upside down.
    StretchDIBits(canvas.GetHandle(), 0, 0, 3, 2, 0, 0, 3, 2, bits.data(), bi, DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(canvas.At(0, 0), kBlackPx) << c.format;
    EXPECT_EQ(canvas.At(2, 1), kWhitePx) << c.format;
  }
  DWORD info = 0, image = 0;
  EXPECT_THROW(GetDIBSizes(nullptr, info, image), EInvalidGraphic);
}

namespace {

// A bitmap file whose pixel data is a whole picture file of the kind the
// header's compression names (4 JPEG, 5 PNG), the header giving the size.
std::vector<std::uint8_t> BitmapHoldingPicture(const std::vector<std::uint8_t>& picture, std::uint32_t compression,
                                               std::int32_t width, std::int32_t height, std::uint32_t sizeImage) {
  std::vector<std::uint8_t> o;
  // Numbers in a BMP header are stored lowest byte first. u32 builds on this by writing its low
  // half before its high half.
  auto u16 = [&](std::uint32_t v) {
    o.push_back(static_cast<std::uint8_t>(v));
    o.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto u32 = [&](std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  o.push_back('B');
  o.push_back('M');
  // The file size covers the 14-byte file header, the 40-byte info header and the picture. Further
  // down, 14 + 40 is the offset at which the picture begins.
  u32(14 + 40 + static_cast<std::uint32_t>(picture.size()));
  u32(0);
  u32(14 + 40);
  u32(40);
  u32(static_cast<std::uint32_t>(width));
  u32(static_cast<std::uint32_t>(height));
  u16(1);
  u16(0);  // no bit count: the picture has its own
  u32(compression);
  // Size, compression and image size are written as given, without a check against the picture, so
  // that callers can build headers that contradict it.
  u32(sizeImage);
  u32(2835);
  u32(2835);
  u32(0);
  u32(0);
  o.insert(o.end(), picture.begin(), picture.end());
  return o;
}

TSurface LoadedThroughBitmap(const std::vector<std::uint8_t>& bytes) {
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  stream.SetPosition(0);
  TBitmap bmp;
  bmp.LoadFromStream(&stream);
  // Saved again, the picture is a plain bitmap that reads back the same.
  TMemoryStream saved;
  // The surface returned has passed through both loading and saving, so an error in either shows
  // up in the caller's comparison.
  bmp.SaveToStream(&saved);
  std::vector<std::uint8_t> again(static_cast<std::size_t>(saved.GetSize()));
  saved.SetPosition(0);
  saved.ReadBuffer(again.data(), static_cast<Integer>(again.size()));
  return DecodeBmp(again.data(), again.size()).surface;
}

constexpr std::uint32_t kEmbeddedJpeg = 4, kEmbeddedPng = 5;

}  // namespace

TEST(GraphicsBitmap, BitmapsHoldingPngOrJpegDataMadeByImageMagickReadAsThePicture) {
  namespace t = orv::test;
  if (!std::filesystem::exists(t::kConvert)) ORV_SKIP_WITHOUT_TOOL() << "ImageMagick is not installed";
  struct Case {
    const char* file;
    const char* make;  // ImageMagick's arguments that write the file
    std::uint32_t compression;
    int tolerance;  // per channel against ImageMagick's own reading
  };
  // PNG is lossless and has to match exactly, except that 16-bit channels may round differently
  // when cut to 8 bits. JPEG decoders may differ slightly in their arithmetic, hence the tolerance
  // of 2.
  const Case cases[] = {
      {"rgba.png", "-size 7x5 gradient:'rgba(255,0,0,1)'-'rgba(0,80,255,0.25)' PNG32:", kEmbeddedPng, 0},
      {"palette.png", "-size 9x4 pattern:checkerboard -fill '#c81e50' -opaque black PNG8:", kEmbeddedPng, 0},
      {"deep.png", "-size 6x6 gradient:white-'#123456' -depth 16 PNG48:", kEmbeddedPng, 1},
      {"grey.png", "-size 5x7 gradient: -colorspace Gray -depth 2 PNG:", kEmbeddedPng, 0},
      {"photo.jpg", "-seed 7 -size 19x11 plasma:red-blue -quality 85 JPG:", kEmbeddedJpeg, 2},
      {"grey.jpg", "-size 16x9 gradient: -colorspace Gray -quality 90 JPG:", kEmbeddedJpeg, 2},
  };
  std::string recipe;
  // The string holds the arguments and name of each file, so a change to the table also changes
  // what PictureCorpus is given.
  for (const Case& c : cases) recipe += std::string(c.make) + c.file + ";";
  const std::string dir = t::PictureCorpus(recipe, [&](const std::string& into) {
    // Each `make` ends with a format prefix such as \"PNG32:\", to which the output path must be
    // joined without a space.
    for (const Case& c : cases) t::RunTool(std::string(t::kConvert) + " " + c.make + into + "/" + c.file);
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = dir + "/" + c.file;
    const std::vector<std::uint8_t> picture = t::ReadFile(path);
    ASSERT_FALSE(picture.empty()) << path;
    const std::vector<std::uint8_t> rgba = t::ConvertToRgba(path);
    // The picture is decoded on its own first to learn its size, which the bitmap header has to
    // state correctly to be accepted.
    const TDecodedImage own = DecodeImage(picture.data(), picture.size());
    const int w = own.surface.width, h = own.surface.height;
    ASSERT_EQ(rgba.size(), static_cast<std::size_t>(w) * h * 4);
    const TSurface got = LoadedThroughBitmap(BitmapHoldingPicture(picture, c.compression, w, h, 0));
    ASSERT_EQ(got.width, w);
    ASSERT_EQ(got.height, h);
    int worst = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::uint32_t p = got.Row(y)[x];
        const std::uint8_t* q = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
        // A surface pixel is 0xAARRGGBB, while the reference has its bytes in the order red,
        // green, blue, alpha, so each channel is shifted out to match. Alpha is compared like the
        // colours.
        const int channels[4] = {static_cast<int>((p >> 16) & 0xFF) - q[0], static_cast<int>((p >> 8) & 0xFF) - q[1],
                                 static_cast<int>(p & 0xFF) - q[2], static_cast<int>(p >> 24) - q[3]};
        for (int d : channels) worst = std::max(worst, std::abs(d));
      }
    EXPECT_LE(worst, c.tolerance);
  }
}

TEST(GraphicsBitmap, BitmapsHoldingAPictureThatDisagreesWithTheirHeaderAreRefused) {
  const std::vector<std::uint8_t> png = EncodePng(TSurface(4, 3, 0xFF3366CCu));
  const std::vector<std::uint8_t> jpeg = EncodeJpeg(TSurface(4, 3, 0xFF3366CCu));
  const auto pngSize = static_cast<std::uint32_t>(png.size());
  std::vector<std::uint8_t> pngWithTrailer = png;
  pngWithTrailer.resize(png.size() + 9, 0xAB);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool loads;
  };
  // The picture's kind and both dimensions must match the header. An image size of zero or past
  // the data falls back to the bytes that are there, but one that is too small cuts the picture
  // and so has it refused.
  const Case cases[] = {
      {"PNG data", BitmapHoldingPicture(png, kEmbeddedPng, 4, 3, pngSize), true},
      {"JPEG data", BitmapHoldingPicture(jpeg, kEmbeddedJpeg, 4, 3, 0), true},
      {"no image size: the rest of the file", BitmapHoldingPicture(png, kEmbeddedPng, 4, 3, 0), true},
      {"an image size past the data", BitmapHoldingPicture(png, kEmbeddedPng, 4, 3, pngSize + 50), true},
      {"bytes after the picture", BitmapHoldingPicture(pngWithTrailer, kEmbeddedPng, 4, 3, pngSize), true},
      {"PNG data named JPEG", BitmapHoldingPicture(png, kEmbeddedJpeg, 4, 3, 0), false},
      {"JPEG data named PNG", BitmapHoldingPicture(jpeg, kEmbeddedPng, 4, 3, 0), false},
      {"a header wider than the picture", BitmapHoldingPicture(png, kEmbeddedPng, 5, 3, 0), false},
      {"a header taller than the picture", BitmapHoldingPicture(jpeg, kEmbeddedJpeg, 4, 300, 0), false},
      {"an image size that cuts the picture", BitmapHoldingPicture(png, kEmbeddedPng, 4, 3, pngSize - 13), false},
      {"a truncated picture", BitmapHoldingPicture({png.begin(), png.end() - 20}, kEmbeddedPng, 4, 3, 0), false},
      {"no picture at all", BitmapHoldingPicture({}, kEmbeddedJpeg, 4, 3, 0), false},
  };
  for (const Case& c : cases) {
    TMemoryStream stream;
    stream.WriteBuffer(c.bytes.data(), static_cast<Integer>(c.bytes.size()));
    stream.SetPosition(0);
    TBitmap bmp;
    bool loaded = true;
    try {
      bmp.LoadFromStream(&stream);
    } catch (const EInvalidGraphic&) {
      loaded = false;
    }
    EXPECT_EQ(loaded, c.loads) << c.what;
    if (loaded) {
      EXPECT_EQ(bmp.GetWidth(), 4) << c.what;
      EXPECT_EQ(bmp.GetHeight(), 3) << c.what;
      // The colour 0x3366CC becomes 0xCC6633 as a TColor. Masking off the low half of each channel
      // gives 0xC06030 and leaves room for small JPEG losses.
      EXPECT_EQ(bmp.GetCanvas()->GetPixel(2, 1) & 0xF0F0F0, TColor(0xC06030)) << c.what;
    }
  }
}

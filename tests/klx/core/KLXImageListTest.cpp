// Image strips: adding, inserting, deleting and moving images, the size
// limit, drawing with masks and blends, and the stored forms.
#include "klx/core/KLXImageList.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/classes/ClassRegistry.h"
#include "platform/classes/Filer.h"
#include "platform/rtl/Streams.h"
#include "tests/klx/core/KLXDrawTestSupport.h"
#include "tests/klx/core/KLXTestSupport.h"

namespace {

using klxtest::PixelAt;
using klxtest::SolidBitmap;

// A cell of the strip's size in one colour.
std::unique_ptr<TBitmap> Cell(TColor color, int w = 16, int h = 16) { return SolidBitmap(w, h, color); }

// The colour of the centre of image `index`.
TColor ImageColor(TKLXImageListItem& strip, int index) {
  TBitmap out;
  strip.GetBitmap(index, &out);
  // (8, 8) is the centre only for cells of 16 x 16, the size Cell makes by default.
  return ColorToRGB(out.GetCanvas()->GetPixel(8, 8));
}

TEST(KLXImageList, AddChecksSizes) {
  TKLXImageListItem strip(16, 16);
  int changes = 0;
  strip.SetOnChange([&](TObject*) { ++changes; });
  // Without image and mask a cell is still added and gets index 0, but OnChange is not called. A
  // mask without an image is refused with -1 and adds nothing.
  EXPECT_EQ(strip.Add(nullptr, nullptr), 0);
  EXPECT_EQ(changes, 0);
  auto mask = Cell(clBlack);
  EXPECT_EQ(strip.Add(nullptr, mask.get()), -1);
  // A bitmap of two cells passes; only its left cell is stored.
  auto wide = SolidBitmap(32, 16, clRed);
  wide->GetCanvas()->GetBrush()->SetColor(clBlue);
  wide->GetCanvas()->FillRect(TRect{16, 0, 32, 16});
  EXPECT_EQ(strip.Add(wide.get(), nullptr), 1);
  EXPECT_EQ(ImageColor(strip, 1), clRed);
  EXPECT_EQ(changes, 1);
  // 15 is narrower than a cell and 17 differs from its height. Both raise an error, and the count
  // below stays at 2: the empty cell and the red one.
  for (auto [w, h] : {std::pair{15, 16}, {16, 17}}) {
    auto bad = Cell(clRed, w, h);
    try {
      strip.Add(bad.get(), nullptr);
      ADD_FAILURE() << "no error";
    } catch (const EInvalidGraphicOperation& e) {
      EXPECT_EQ(e.Message(), u"Ungültige Bildgröße");
    }
  }
  EXPECT_THROW(TKLXImageListItem(0, 16), EInvalidGraphicOperation);
  EXPECT_EQ(strip.GetCount(), 2);
}

TEST(KLXImageList, StripStopsAtItsLimit) {
  TKLXImageListItem strip(16, 16);
  // Larger steps than the default keep the test fast; the limit is the same.
  strip.SetAllocBy(64);
  // 2048 cells of 16 pixels make 32768, which is the greatest strip width. Steps of 64 cells reach
  // it exactly, since 32 * 64 = 2048.
  for (int i = 0; i < 2048; ++i) ASSERT_EQ(strip.Add(nullptr, nullptr), i);
  EXPECT_EQ(strip.GetImageBitmap()->GetWidth(), TKLXImageListItem::MaxStripWidth);
  try {
    strip.Add(nullptr, nullptr);
    FAIL() << "no error";
  } catch (const EInvalidGraphicOperation& e) {
    EXPECT_EQ(e.Message(), u"Zu viele Bilder");
  }
  EXPECT_EQ(strip.GetCount(), 2048);
  EXPECT_EQ(strip.GetUsedWidth(), TKLXImageListItem::MaxStripWidth);
  // Deleting from a full strip does not grow it past the limit.
  strip.Delete(0);
  EXPECT_EQ(strip.GetCount(), 2047);
  EXPECT_LE(strip.GetImageBitmap()->GetWidth(), TKLXImageListItem::MaxStripWidth);
  TKLXImageListItem other(16, 16);
  other.Add(nullptr, nullptr);
  other.Add(nullptr, nullptr);
  // 2047 + 2 would be one image too many. The call is refused as a whole, so not even the one
  // image that would fit is added.
  EXPECT_THROW(strip.AddImages(&other), EInvalidGraphicOperation);
  EXPECT_EQ(strip.GetCount(), 2047);
}

TEST(KLXImageList, InsertDeleteAndMoveKeepTheOrder) {
  TKLXImageListItem strip(16, 16);
  const TColor colors[] = {clRed, clLime, clBlue};
  // The temporary bitmap is freed at the end of the statement, so the strip has to keep its own
  // copy of the pixels.
  for (TColor c : colors) strip.Add(Cell(c).get(), nullptr);
  strip.Insert(3, Cell(clYellow).get(), nullptr);  // at Count: appends
  EXPECT_EQ(ImageColor(strip, 3), clYellow);
  strip.Insert(1, Cell(clFuchsia).get(), nullptr);
  EXPECT_EQ(ImageColor(strip, 1), clFuchsia);
  EXPECT_EQ(ImageColor(strip, 2), clLime);
  // The strip holds red, fuchsia, lime, blue, yellow. Deleting 1 takes fuchsia, then 3 takes
  // yellow and 0 takes red, which leaves lime and blue. Each index refers to the order after the
  // deletion before it.
  strip.Delete(1);
  strip.Delete(3);
  strip.Delete(0);
  ASSERT_EQ(strip.GetCount(), 2);
  // The entries are the left edges of the images, which close up again after a deletion: 0 and 16.
  EXPECT_EQ(strip.GetInfo(), (std::vector<std::int16_t>{0, 16}));
  EXPECT_EQ(ImageColor(strip, 0), clLime);
  EXPECT_EQ(ImageColor(strip, 1), clBlue);
  strip.Delete(7);  // beyond the last: nothing
  // Delete passes over an index beyond the end, but Replace and TransparentColor raise a list
  // error for a wrong one.
  EXPECT_THROW(strip.Replace(7, Cell(clRed).get(), nullptr), EListError);
  EXPECT_THROW(strip.TransparentColor(-1), EListError);
  int changes = 0;
  strip.SetOnChange([&](TObject*) { ++changes; });
  strip.Move(1, 0);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(ImageColor(strip, 0), clBlue);
  EXPECT_EQ(ImageColor(strip, 1), clLime);
  EXPECT_EQ(strip.TransparentColor(1), clLime);
  // Another strip's images go in at an index in their own order.
  TKLXImageListItem other(16, 16);
  other.Add(Cell(clRed).get(), nullptr);
  other.Add(Cell(clYellow).get(), nullptr);
  strip.InsertImages(1, &other);
  ASSERT_EQ(strip.GetCount(), 4);
  EXPECT_EQ(ImageColor(strip, 1), clRed);
  EXPECT_EQ(ImageColor(strip, 2), clYellow);
  EXPECT_EQ(ImageColor(strip, 3), clLime);
  TKLXImageListItem small(8, 8);
  small.Add(nullptr, nullptr);
  // The other strip has cells of 8 x 8, and images are not scaled to fit.
  EXPECT_THROW(strip.InsertImages(0, &small), EInvalidGraphicOperation);
  // Changing the cell width empties the strip.
  strip.SetWidth(8);
  EXPECT_TRUE(strip.GetEmpty());
}

TEST(KLXImageList, LoadFromBitmapFile) {
  klxtest::TScratchDir dir("klxstrip");
  // Four 16 x 16 cells on white, the third one blue.
  auto bmp = SolidBitmap(64, 16, clWhite);
  bmp->GetCanvas()->GetBrush()->SetColor(clBlue);
  // The square lies in the third cell, which spans 32 to 48, and covers its centre at x = 40. The
  // white rim around it gives the masked load something to make transparent.
  bmp->GetCanvas()->FillRect(TRect{36, 4, 44, 12});
  const std::string file = dir / "cells.bmp";
  bmp->SaveToFile(Utf8ToString(file));
  for (bool masked : {false, true}) {
    TKLXImageListItem strip(nullptr);
    EXPECT_TRUE(strip.LoadFromBitmap(Utf8ToString(file), 4, masked));
    EXPECT_EQ(strip.GetCount(), 4);
    // The strip was made without a size; the width comes from the file, 64 / 4 = 16.
    EXPECT_EQ(strip.GetWidth(), 16);
    EXPECT_EQ(strip.GetMasked(), masked);
    EXPECT_EQ(strip.GetDescription(), u"cells.bmp");
    EXPECT_EQ(ImageColor(strip, 2), clBlue);
    if (masked) {
      // The file's own transparent colour (white) becomes the mask.
      TBitmap mask;
      strip.GetMaskBitmap(2, &mask);
      EXPECT_EQ(ColorToRGB(mask.GetCanvas()->GetPixel(0, 0)), clWhite);
      EXPECT_EQ(ColorToRGB(mask.GetCanvas()->GetPixel(8, 8)), clBlack);
    }
  }
  TKLXImageListItem strip(nullptr);
  try {
    // 64 pixels do not divide evenly into 5 images, so the load fails and the message names the
    // file.
    strip.LoadFromBitmap(Utf8ToString(file), 5, false);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Datei " + Utf8ToString(file) + u" kann nicht geöffnet werden: " + Utf8ToString(file));
  }
}

TEST(KLXImageList, MasksAndDrawing) {
  TKLXImageListItem strip(16, 16);
  strip.SetMasked(true);
  // A red cell with a white (transparent) left half.
  auto image = Cell(clRed);
  image->GetCanvas()->GetBrush()->SetColor(clWhite);
  image->GetCanvas()->FillRect(TRect{0, 0, 8, 16});
  ASSERT_EQ(strip.AddMasked(image.get(), clWhite), 0);
  TBitmap mask;
  strip.GetMaskBitmap(0, &mask);
  EXPECT_EQ(ColorToRGB(mask.GetCanvas()->GetPixel(2, 2)), clWhite);
  EXPECT_EQ(ColorToRGB(mask.GetCanvas()->GetPixel(12, 2)), clBlack);
  // A null target is accepted and nothing is written.
  strip.GetMaskBitmap(0, nullptr);

  struct Case {
    TKLXDrawingStyle style;
    TColor bk, blend;
    // The cell is drawn at (10, 20), so these points appear at (12, 22) and (22, 22) on the
    // canvas. The first lies in the transparent half, the second in the red one.
    TColor left, right;  // at (2, 2) and (12, 2) of the drawn cell
  };
  // Without a background colour the lime canvas shows through the transparent half, also in the
  // normal style; with blue set, that half is filled with blue. Both probes have an even column
  // and row, so the selected blend does not touch them.
  const Case cases[] = {
      {dsTransparent, clNone, clNone, clLime, clRed},
      {dsNormal, clNone, clNone, clLime, clRed},
      {dsNormal, clBlue, clNone, clBlue, clRed},
      // The selected blend sets the pixels whose column and row differ in parity.
      {dsSelected, clBlue, clYellow, clBlue, clRed},
  };
  for (const Case& c : cases) {
    strip.SetDrawingStyle(c.style);
    strip.SetBKColor(c.bk);
    strip.SetBlendColor(c.blend);
    auto canvas = SolidBitmap(40, 40, clLime);
    strip.Draw(canvas->GetCanvas(), 10, 20, 0);
    EXPECT_EQ(PixelAt(canvas.get(), 12, 22), c.left) << c.style;
    EXPECT_EQ(PixelAt(canvas.get(), 22, 22), c.right) << c.style;
    EXPECT_EQ(PixelAt(canvas.get(), 9, 20), clLime);
    if (c.style == dsSelected) {
      // Column 3 and row 2 differ in parity and take the blend colour; column 3 and row 3 do not
      // and keep the background. The blend therefore covers the transparent half as well.
      EXPECT_EQ(PixelAt(canvas.get(), 10 + 3, 20 + 2), clYellow);
      EXPECT_EQ(PixelAt(canvas.get(), 10 + 3, 20 + 3), c.left);
    }
  }
  // itMask draws the mask itself (its set bits in the canvas's background colour).
  strip.SetImageType(itMask);
  auto canvas = SolidBitmap(20, 20, clWhite);
  strip.Draw(canvas->GetCanvas(), 0, 0, 0);
  EXPECT_EQ(PixelAt(canvas.get(), 2, 2), clWhite);
  EXPECT_EQ(PixelAt(canvas.get(), 12, 2), clBlack);
}

TEST(KLXImageList, StoredFormsRoundTrip) {
  klxtest::TScratchDir dir("klxstrip");
  for (bool masked : {false, true})
    for (bool compressed : {false, true})
      for (TKLXSavePixelFormat format : {spfDefault, spf8bit}) {
        SCOPED_TRACE(testing::Message() << masked << compressed << format);
        TKLXImageListItem strip(16, 16);
        strip.SetMasked(masked);
        strip.SetCompressed(compressed);
        strip.SetPixelFormat(format);
        strip.SetAllocBy(3);
        strip.Add(Cell(clRed).get(), nullptr);
        strip.Add(Cell(clBlue).get(), nullptr);
        // The eight combinations write to the same file, so each save has to replace what the one
        // before it left.
        const String file = Utf8ToString(dir / "strip.klx");
        strip.SaveToFile(file);
        TKLXImageListItem back(nullptr);
        back.LoadFromFile(file);
        EXPECT_EQ(back.GetMasked(), masked);
        EXPECT_EQ(back.GetAllocBy(), 3);
        EXPECT_EQ(back.GetPixelFormat(), format);
        ASSERT_EQ(back.GetCount(), 2);
        EXPECT_EQ(ImageColor(back, 1), clBlue);
        // The used width counts the two stored cells, 2 * 16 = 32, and does not follow the
        // allocation step of 3.
        EXPECT_EQ(back.GetUsedWidth(), 32);
      }
}

TEST(KLXImageList, ImageListFormDataKeepsItsStrips) {
  // Reading creates the strips from the class names in the stream, so the classes have to be
  // registered before that.
  RegisterClasses({TKLXImageList::StaticClass(), TKLXImageListItem::StaticClass()});
  TKLXImageList list(nullptr);
  list.SetName(u"Images");
  auto* strip = static_cast<TKLXImageListItem*>(list.GetListItem(list.Add(nullptr)));
  strip->SetName(u"Strip1");
  strip->Add(Cell(clRed).get(), nullptr);
  TMemoryStream s;
  WriteComponentToStream(&s, &list);
  // Writing leaves the position at the end, and reading starts from wherever the position is.
  s.SetPosition(0);
  TKLXImageList copy(nullptr);
  ReadComponentFromStream(&s, &copy);
  ASSERT_EQ(copy.GetCount(), 1);
  EXPECT_EQ(copy.Strip(0)->Owner(), &copy);
  EXPECT_EQ(ImageColor(*copy.Strip(0), 0), clRed);
}

TEST(KLXImageList, DamagedRecordsRaiseAndLeaveAnEmptyStrip) {
  TKLXImageListItem strip(16, 16);
  strip.Add(Cell(clRed).get(), nullptr);
  TMemoryStream good;
  strip.SaveToStream(&good);
  const auto* p = static_cast<const std::uint8_t*>(good.GetMemory());
  // The buffer belongs to the stream, so the bytes are copied, and each case damages a fresh copy
  // of the good record.
  const std::vector<std::uint8_t> bytes(p, p + good.GetSize());
  // Offsets: flags 0, height 1, width 5, alloc 9, masked 13, count 14, block 18.
  struct Case {
    const char* name;
    std::size_t at;
    std::uint8_t value;
    std::size_t cut;  // keep this many bytes (0: all)
  };
  // The numbers are stored with the lowest byte first, so 0x7F at offset 8 or 17 sets the top byte
  // of the width or the count and makes it more than two billion. Cutting at 40 keeps the 18
  // header bytes and breaks off inside the block. A count of 3 is a plausible number, but the
  // block holds only one image.
  const Case cases[] = {
      {"zero height", 1, 0, 0},  {"huge width", 8, 0x7F, 0},  {"zero alloc", 9, 0, 0},
      {"masked 7", 13, 7, 0},    {"huge count", 17, 0x7F, 0}, {"cut block", 0, 0, 40},
      {"count of 3", 14, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> b = bytes;
    if (c.cut) b.resize(c.cut);
    else b[c.at] = c.value;
    TMemoryStream s;
    s.WriteBuffer(b.data(), static_cast<Integer>(b.size()));
    s.SetPosition(0);
    TKLXImageListItem back(16, 16);
    EXPECT_THROW(back.LoadFromStream(&s), EReadError);
    // The header is read before the fault in the block shows, so values already taken over must
    // not remain as images or used width.
    EXPECT_EQ(back.GetCount(), 0);
    EXPECT_EQ(back.GetUsedWidth(), 0);
  }
}

}  // namespace

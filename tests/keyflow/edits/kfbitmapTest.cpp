// The Keyflow bitmap: row layout, sizes, change notification, sleeping,
// BMP streams read by ImageMagick, platform bitmaps with colour tables, and
// plain, stretched, smooth, tiled and transparent drawing.
#include "keyflow/edits/kfbitmap.h"

#include <gtest/gtest.h>

#include "keyflow/edits/kfchangelink.h"
#include "platform/rtl/Streams.h"
#include "tests/keyflow/edits/KfBitmapTestSupport.h"
#include "tests/support/ImageTools.h"

using namespace kfbitmap_test;

namespace {

const TkfColor kRed = Px(255, 0, 0), kBlue = Px(0, 0, 255), kGreen = Px(0, 128, 0), kWhite = Px(255, 255, 255);

TEST(kfBitmap, RowsArePaddedToFourBytesAndTheRowTablePointsIntoThePixels) {
  struct Case {
    int width, rowInc;
  } cases[] = {{1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}, {7, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    TkfBitmap b;
    b.LoadBlank(c.width, 3);
    EXPECT_EQ(b.GetRowInc(), c.rowInc);
    EXPECT_EQ(b.GetSize(), 3 * c.rowInc);
    const auto* bits = static_cast<std::uint8_t*>(b.GetBits());
    const TkfPLines copy = b.CopyPixels();
    ASSERT_EQ(copy.size(), 3u);
    for (int y = 0; y < 3; ++y) {
      EXPECT_EQ(reinterpret_cast<std::uint8_t*>(b.GetPixels()[y]), bits + y * c.rowInc);
      EXPECT_EQ(copy[y], b.GetPixels()[y]);
    }
  }
}

TEST(kfBitmap, SizesMakeWhiteImagesAndAZeroSideLeavesItEmpty) {
  TkfBitmap b;
  EXPECT_TRUE(b.GetEmpty());
  b.LoadBlank(10, 0);
  EXPECT_TRUE(b.GetEmpty());
  EXPECT_EQ(b.GetWidth(), 0);
  b.LoadBlank(2, 2);
  EXPECT_EQ(Read(b), (Picture{{kWhite, kWhite}, {kWhite, kWhite}}));

  Load(b, {{kRed, kBlue}});
  b.SetHeight(2);
  EXPECT_EQ(Read(b), (Picture{{kWhite, kWhite}, {kWhite, kWhite}}));
  b.GetPixels()[0][0] = kRed;
  b.SetWidth(3);
  EXPECT_EQ(Read(b), (Picture(2, std::vector<TkfColor>(3, kWhite))));
  b.SetWidth(3);  // unchanged: the pixels stay
  b.GetPixels()[1][2] = kBlue;
  b.SetSize(3, 2);
  EXPECT_EQ(b.GetPixels()[1][2], kBlue);
}

TEST(kfBitmap, ChangesReachOnChangeAndTheLinksUnlessIgnored) {
  TkfBitmap b;
  int changes = 0, linked = 0;
  TObject* linkSender = nullptr;
  b.OnChange = [&](TObject*) { ++changes; };
  TkfChangeLink link;
  link.OnChange = [&](TObject* sender) {
    ++linked;
    linkSender = sender;
  };
  b.RegisterChanges(&link);

  b.LoadBlank(2, 2);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(linked, 1);
  EXPECT_EQ(linkSender, &b);

  b.SetIgnoreChange(true);
  b.LoadBlank(3, 3);
  TBitmap source(4, 4);
  b.Assign(&source);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(linked, 1);
  b.SetIgnoreChange(false);

  // An empty platform bitmap empties this one and says so.
  TBitmap empty;
  b.Assign(&empty);
  EXPECT_TRUE(b.GetEmpty());
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(linked, 2);

  b.UnRegisterChanges(&link);
  b.LoadBlank(1, 1);
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(linked, 2);
}

TEST(kfBitmap, SleepKeepsThePixelsAndWakeBringsThemBack) {
  TkfBitmap b;
  Load(b, Ramp(5, 3));
  b.Sleep();
  EXPECT_TRUE(b.GetSleeping());
  EXPECT_TRUE(b.GetEmpty());
  EXPECT_EQ(b.GetHandle(), nullptr);
  b.Wake();
  EXPECT_FALSE(b.GetSleeping());
  EXPECT_EQ(Read(b), Ramp(5, 3));
  // Drawing works again after waking.
  TBitmap canvas(5, 3);
  canvas.GetCanvas()->Draw(0, 0, &b);
  EXPECT_EQ(CanvasPx(canvas.GetCanvas(), 4, 2), Ramp(5, 3)[2][4]);

  TkfBitmap empty;
  empty.Sleep();
  EXPECT_FALSE(empty.GetSleeping());
}

// ImageMagick's view of the saved file: its format line and its pixels.
TEST(kfBitmap, SavedAsBmpImageMagickReadsTheSamePixels) {
  orv::test::ScratchDir dir;
  const Picture ramp = Ramp(5, 3);
  TkfBitmap b;
  Load(b, ramp);
  b.SaveToFile(Utf8ToString(dir / "ramp.bmp"));

  bool ok = false;
  const std::string info = orv::test::RunTool("/usr/bin/identify -format '%m %wx%h' '" + dir / "ramp.bmp" + "'", &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(info.substr(0, 3), "BMP") << info;
  EXPECT_NE(info.find(" 5x3"), std::string::npos) << info;
  const std::vector<std::uint8_t> file = orv::test::ReadFile(dir / "ramp.bmp");
  ASSERT_GT(file.size(), 30u);
  EXPECT_EQ(file[28], 24) << "bits per pixel";
  const std::vector<std::uint8_t> rgba = orv::test::ConvertToRgba("'" + dir / "ramp.bmp" + "'");
  ASSERT_EQ(rgba.size(), 5u * 3u * 4u);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      const std::uint8_t* p = &rgba[(y * 5 + x) * 4];
      EXPECT_EQ(Px(p[0], p[1], p[2]), ramp[y][x]) << x << "," << y;
    }

  // And back through a stream.
  TkfBitmap again;
  again.LoadFromFile(Utf8ToString(dir / "ramp.bmp"));
  EXPECT_EQ(Read(again), ramp);
  EXPECT_EQ(again.GetPixelFormat(), pf24bit);
}

// Palette bitmaps as ImageMagick writes them, each with its own colour
// table: saved again, they keep their depth and ImageMagick finds no pixel
// changed.
TEST(kfBitmap, APaletteBmpFromImageMagickSavesWithItsOwnColours) {
  struct Case {
    const char* name;
    const char* make;
    int bits;
  };
  const Case cases[] = {
      {"plasma4", "-size 37x23 plasma:fractal -colors 15", 4},
      {"plasma8", "-size 41x29 plasma:fractal -colors 220", 8},
      {"gradient8", "-size 5x120 'gradient:#1d6b3a-#e0a0f0' -rotate 90 -colors 90", 8},
      {"two-colour",
       "-size 9x5 xc:white -fill '#804020' -draw 'point 0,0' -draw 'rectangle 3,1 6,3' -type Palette -colors 2", 1},
  };
  orv::test::ScratchDir made;
  const std::string dir = made.path.string();
  std::string line = orv::test::kConvert;
  for (const Case& c : cases)
    line += std::string(" \\( ") + c.make + " -write 'BMP3:" + dir + "/" + c.name + ".bmp' +delete \\)";
  orv::test::RunTool(line + " -size 1x1 xc:white null:");
  orv::test::ScratchDir out;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = dir + "/" + c.name + ".bmp", saved = out / (std::string(c.name) + ".bmp");
    const std::vector<std::uint8_t> original = orv::test::ReadFile(source);
    ASSERT_GT(original.size(), 30u) << "ImageMagick wrote no " << source;
    ASSERT_EQ(original[28], c.bits) << "ImageMagick's depth";
    TkfBitmap b;
    b.LoadFromFile(Utf8ToString(source));
    b.SaveToFile(Utf8ToString(saved));
    const std::vector<std::uint8_t> file = orv::test::ReadFile(saved);
    ASSERT_GT(file.size(), 30u);
    EXPECT_EQ(file[28], c.bits) << "bits per pixel";
    const std::string ae =
        orv::test::RunTool("/usr/bin/compare -metric AE '" + source + "' '" + saved + "' null: 2>&1");
    EXPECT_EQ(ae, "0") << "pixels that changed";
  }

  // A colour drawn since loading goes back as the nearest colour of the table.
  TkfBitmap b;
  b.LoadFromFile(Utf8ToString(dir + "/two-colour.bmp"));
  const TkfColor dark = Px(0x80, 0x40, 0x20);
  ASSERT_EQ(b.GetPixels()[0][0], dark);
  b.GetPixels()[0][0] = Px(dark.r + 3, dark.g, dark.b + 2);
  b.GetPixels()[0][1] = Px(250, 251, 252);
  b.SaveToFile(Utf8ToString(out / "drawn.bmp"));
  TkfBitmap again;
  again.LoadFromFile(Utf8ToString(out / "drawn.bmp"));
  EXPECT_EQ(again.GetPixels()[0][0], dark);
  EXPECT_EQ(again.GetPixels()[0][1], kWhite);
}

TEST(kfBitmap, APaletteBitmapGivesItsColourTableAndPixelFormat) {
  TBitmap source;
  source.SetPixelFormat(pf8bit);
  source.SetSize(2, 1);
  source.GetCanvas()->SetPixel(0, 0, clRed);
  source.GetCanvas()->SetPixel(1, 0, clBlue);
  TkfBitmap b;
  b.Assign(&source);
  EXPECT_EQ(Read(b), (Picture{{kRed, kBlue}}));
  EXPECT_EQ(b.GetPixelFormat(), pf8bit);
  EXPECT_TRUE(b.Patch[0]);
  EXPECT_FALSE(b.Patch[1]);  // the display has 32 bits

  TBitmap trueColour(2, 2);
  trueColour.SetPixelFormat(pf24bit);
  b.Assign(&trueColour);
  EXPECT_FALSE(b.Patch[0]);
  EXPECT_EQ(b.GetPixelFormat(), pf24bit);

  // A platform bitmap gets the pixels, the format and the transparency back.
  Load(b, {{kRed, kGreen}});
  b.SetTransparent(true);
  TBitmap out;
  out.Assign(&b);
  EXPECT_EQ(out.GetPixelFormat(), pf24bit);
  EXPECT_TRUE(out.GetTransparent());
  EXPECT_EQ(CanvasPx(out.GetCanvas(), 1, 0), kGreen);
}

TEST(kfBitmap, AssignCopiesBetweenKeyflowBitmapsAndRefusesOtherTargets) {
  TkfBitmap a, b;
  Load(a, Ramp(3, 2));
  a.SetSmoothStretching(true);
  a.SetTransparentColor(clRed);
  a.Colors[7] = RGBQUAD{1, 2, 3, 0};
  a.Patch = {true, false};
  b.Assign(&a);
  EXPECT_EQ(Read(b), Ramp(3, 2));
  EXPECT_NE(b.GetBits(), a.GetBits());
  EXPECT_TRUE(b.GetSmoothStretching());
  EXPECT_EQ(b.GetTransparentColor(), clRed);
  EXPECT_EQ(b.Colors[7].rgbRed, 3);
  EXPECT_TRUE(b.Patch[0]);

  TkfBitmap empty;
  b.Assign(&empty);
  EXPECT_TRUE(b.GetEmpty());

  TFont font;
  EXPECT_ANY_THROW(font.Assign(&a));
}

// Draws `b` into rect of a white canvas of the given size.
std::unique_ptr<TBitmap> DrawnOnWhite(TkfBitmap& b, int w, int h, const TRect& rect) {
  auto canvas = std::make_unique<TBitmap>(w, h);
  canvas->GetCanvas()->GetBrush()->SetColor(clWhite);
  canvas->GetCanvas()->FillRect(Rect(0, 0, w, h));
  canvas->GetCanvas()->StretchDraw(rect, &b);
  return canvas;
}

Picture CanvasPicture(TBitmap* canvas) {
  Picture p(static_cast<std::size_t>(canvas->GetHeight()));
  for (int y = 0; y < canvas->GetHeight(); ++y)
    for (int x = 0; x < canvas->GetWidth(); ++x) p[y].push_back(CanvasPx(canvas->GetCanvas(), x, y));
  return p;
}

TEST(kfBitmap, DrawsPlainStretchedAndTiled) {
  TkfBitmap b;
  Load(b, {{kRed, kBlue}, {kGreen, kRed}});
  EXPECT_EQ(CanvasPicture(DrawnOnWhite(b, 3, 3, Rect(1, 1, 3, 3)).get()),
            (Picture{{kWhite, kWhite, kWhite}, {kWhite, kRed, kBlue}, {kWhite, kGreen, kRed}}));
  // Stretched by whole pixels without smoothing.
  EXPECT_EQ(CanvasPicture(DrawnOnWhite(b, 4, 2, Rect(0, 0, 4, 2)).get()),
            (Picture{{kRed, kRed, kBlue, kBlue}, {kGreen, kGreen, kRed, kRed}}));

  // Tiles start at the rectangle's origin and cover it.
  TBitmap canvas(5, 3);
  b.TileDraw(canvas.GetCanvas(), Rect(0, 0, 5, 3));
  EXPECT_EQ(CanvasPicture(&canvas), (Picture{{kRed, kBlue, kRed, kBlue, kRed},
                                            {kGreen, kRed, kGreen, kRed, kGreen},
                                            {kRed, kBlue, kRed, kBlue, kRed}}));

  // Resize stretches the old image into the new size.
  b.Resize(4, 2);
  EXPECT_EQ(Read(b), (Picture{{kRed, kRed, kBlue, kBlue}, {kGreen, kGreen, kRed, kRed}}));
}

TEST(kfBitmap, TransparentDrawingShowsTheCanvasWhereTheKeyColourIs) {
  struct Case {
    const char* what;
    TColor transparentColor;
    TRect rect;
    Picture expected;
  } cases[] = {
      {"top-left pixel's colour", clNone, Rect(0, 0, 2, 2), {{kWhite, kBlue}, {kGreen, kWhite}}},
      {"set colour", clBlue, Rect(0, 0, 2, 2), {{kRed, kWhite}, {kGreen, kRed}}},
      // Stretched: the set colour stays the key, not the stretched copy's corner.
      {"set colour, stretched", clBlue, Rect(0, 0, 4, 2),
       {{kRed, kRed, kWhite, kWhite}, {kGreen, kGreen, kRed, kRed}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TkfBitmap b;
    Load(b, {{kRed, kBlue}, {kGreen, kRed}});
    b.SetTransparent(true);
    b.SetTransparentColor(c.transparentColor);
    EXPECT_EQ(CanvasPicture(DrawnOnWhite(b, c.rect.right, c.rect.bottom, c.rect).get()), c.expected);
  }
  {
    // Smoothly stretched (3 to 6 columns, so columns 4 and 5 are pure blue):
    // the set colour stays the key.
    TkfBitmap b;
    Load(b, {{kRed, kBlue, kBlue}});
    b.SetTransparent(true);
    b.SetTransparentColor(clBlue);
    b.SetSmoothStretching(true);
    auto canvas = DrawnOnWhite(b, 6, 1, Rect(0, 0, 6, 1));
    EXPECT_EQ(CanvasPx(canvas->GetCanvas(), 0, 0), kRed);
    EXPECT_EQ(CanvasPx(canvas->GetCanvas(), 4, 0), kWhite);
    EXPECT_EQ(CanvasPx(canvas->GetCanvas(), 5, 0), kWhite);
  }
  // The mask is white where the image shows.
  TkfBitmap b;
  Load(b, {{kRed, kBlue}});
  TBitmap* mask = b.GetMaskBitmap();
  EXPECT_TRUE(mask->GetMonochrome());
  EXPECT_EQ(mask->GetCanvas()->GetPixel(0, 0), clBlack);
  EXPECT_EQ(mask->GetCanvas()->GetPixel(1, 0), clWhite);
}

TEST(kfBitmap, SmoothStretchBlendsNeighboursAndStaysInsideNarrowImages) {
  // The same size draws the image unchanged.
  TkfBitmap b;
  Load(b, Ramp(4, 3));
  EXPECT_EQ(CanvasPicture(DrawnOnWhite(b, 4, 3, Rect(0, 0, 4, 3)).get()), Ramp(4, 3));
  b.SetSmoothStretching(true);
  TBitmap canvas(4, 3);
  b.SmoothStretchDraw(canvas.GetCanvas(), Rect(0, 0, 4, 3));
  EXPECT_EQ(CanvasPicture(&canvas), Ramp(4, 3));

  // Two pixels, 0 and 200, stretched to four: xStep = 8192, so columns sit
  // at 0, 1/4, 1/2 and 3/4 of the way.
  Load(b, {{Px(0, 0, 0), Px(200, 100, 40)}});
  auto wide = DrawnOnWhite(b, 4, 1, Rect(0, 0, 4, 1));
  EXPECT_EQ(CanvasPicture(wide.get()),
            (Picture{{Px(0, 0, 0), Px(50, 25, 10), Px(100, 50, 20), Px(150, 75, 30)}}));

  // One pixel wide or one row high: every column and row reads the image's
  // own pixels only (the sanitizer reports a read past the row).
  for (const auto& [w, h] : {std::pair{1, 1}, std::pair{1, 3}, std::pair{3, 1}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    Load(b, Picture(static_cast<std::size_t>(h), std::vector<TkfColor>(static_cast<std::size_t>(w), kGreen)));
    auto out = DrawnOnWhite(b, 5, 4, Rect(0, 0, 5, 4));
    EXPECT_EQ(CanvasPicture(out.get()), (Picture(4, std::vector<TkfColor>(5, kGreen))));
  }
}

// The scaler's fixed-point bilinear pixel, written out plainly: 15 fraction
// bits, the right and lower neighbours clamped to the image.
TkfColor ReferenceBilinear(const Picture& p, int tw, int th, int x, int y) {
  const int w = static_cast<int>(p[0].size()), h = static_cast<int>(p.size());
  const int sx = x * static_cast<int>((std::int64_t(w - 1) << 15) / tw);
  const int sy = y * static_cast<int>((std::int64_t(h - 1) << 15) / th);
  const int l = sx >> 15, r = std::min(l + 1, w - 1), u = sy >> 15, d = std::min(u + 1, h - 1);
  const std::uint32_t fx = sx & 0x7FFF, fy = sy & 0x7FFF, iy = 0x8000 - fy;
  const std::uint32_t f = (fx * iy) >> 15, g = (fx * fy) >> 15;
  auto mix = [&](std::uint8_t TkfColor::*c) {
    return static_cast<std::uint8_t>((p[u][l].*c * (iy - f) + p[u][r].*c * f + p[d][l].*c * (fy - g) +
                                      p[d][r].*c * g) >> 15);
  };
  TkfColor out;
  out.r = mix(&TkfColor::r);
  out.g = mix(&TkfColor::g);
  out.b = mix(&TkfColor::b);
  return out;
}

TEST(kfBitmap, SmoothStretchMatchesThePlainBilinearSumAtEverySize) {
  // Noise with the extremes in it, so that every channel difference occurs.
  Picture p(23, std::vector<TkfColor>(37));
  unsigned seed = 12345;
  for (auto& row : p)
    for (TkfColor& c : row) {
      seed = seed * 1103515245u + 12345u;
      c = Px((seed >> 8) & 0xFF, (seed >> 16) & 0xFF, (seed >> 3) & 1 ? 255 : 0);
    }
  TkfBitmap b;
  Load(b, p);
  b.SetSmoothStretching(true);
  // Down and up, odd widths, and heights across several bands of rows.
  const std::pair<int, int> sizes[] = {{10, 7}, {36, 22}, {74, 69}, {111, 100}, {5, 130}};
  for (bool transparent : {false, true}) {
    // A key that no pixel has: the transparent path blends the same way.
    b.SetTransparent(transparent);
    b.SetTransparentColor(RGB(1, 2, 3));
    for (const auto& [tw, th] : sizes) {
      SCOPED_TRACE(testing::Message() << tw << "x" << th << (transparent ? " transparent" : ""));
      TBitmap canvas(tw, th);
      b.SmoothStretchDraw(canvas.GetCanvas(), Rect(0, 0, tw, th));
      int wrong = 0;
      for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x)
          if (CanvasPx(canvas.GetCanvas(), x, y) != ReferenceBilinear(p, tw, th, x, y) && ++wrong < 4)
            ADD_FAILURE() << "at " << x << ", " << y << ": " << CanvasPx(canvas.GetCanvas(), x, y) << " instead of "
                          << ReferenceBilinear(p, tw, th, x, y);
      EXPECT_EQ(wrong, 0);
    }
  }
}

}  // namespace

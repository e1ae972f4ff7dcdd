// The canvas: its lazily created context, tool selection, the shapes and
// text it draws (pixel-exact where the platform's rules fix the result),
// copying between canvases and change events.
#include <gtest/gtest.h>

#include <thread>

#include "platform/gdi/Gdi.h"
#include "platform/rtl/Exceptions.h"
#include "tests/platform/vcl/GraphicsTestSupport.h"

// Draws on small canvases and reads the result back as pixels, pen position, context state or an
// event log. Most tests use TSurfaceCanvas, which starts white unless given a colour. Tools are
// set first and reach the context by the next drawing call. At gives 0xAARRGGBB, whereas TColor
// and COLORREF hold red in the low byte; Picture writes a character per pixel, '.' for white and
// '#' for black.
TEST(GraphicsCanvas, ContextIsCreatedOnFirstNeedThroughTheHook) {
  TSurfaceCanvas canvas;
  EXPECT_FALSE(canvas.HandleAllocated());
  canvas.GetFont()->SetColor(clRed);
  EXPECT_EQ(canvas.handlesCreated, 0);
  canvas.MoveTo(1, 1);
  EXPECT_EQ(canvas.handlesCreated, 1);
  canvas.LineTo(5, 1);
  EXPECT_EQ(canvas.handlesCreated, 1);

  TCanvas bare;
  // A plain TCanvas has nothing to create a context with, so drawing throws.
  EXPECT_THROW(bare.LineTo(1, 1), EInvalidOperation);
}

TEST(GraphicsCanvas, LinesLeaveOutTheirEndPointAndRectanglesTheirRightBottom) {
  TSurfaceCanvas canvas(8, 6);
  canvas.MoveTo(1, 0);
  // Paints x = 1 to 4; the end point 5 stays white but becomes the pen position.
  canvas.LineTo(5, 0);
  canvas.GetBrush()->SetColor(clBlack);
  canvas.GetPen()->SetStyle(psClear);
  // Columns 1 to 3 and rows 2 to 4 lie inside the bounds; with no pen the fill also gives up the
  // last of each, leaving 2 x 2 pixels.
  canvas.Rectangle(1, 2, 4, 5);
  EXPECT_EQ(canvas.Picture(),
            ".####...\n"
            "........\n"
            ".##.....\n"
            ".##.....\n"
            "........\n"
            "........\n");
  EXPECT_EQ(canvas.GetPenPos(), Point(5, 0));
}

TEST(GraphicsCanvas, FillFrameAndPixelsUseResolvedColours) {
  TSurfaceCanvas canvas(6, 4);
  canvas.GetBrush()->SetColor(clRed);
  canvas.FillRect(Rect(0, 0, 2, 2));
  EXPECT_EQ(canvas.At(1, 1), 0xFFFF0000u);
  EXPECT_EQ(canvas.At(2, 2), kWhitePx);
  canvas.GetBrush()->SetColor(clBtnFace);
  canvas.FrameRect(Rect(2, 0, 6, 4));
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  // FrameRect paints with the brush, and the pixel reads back as the resolved RGB value, not as
  // clBtnFace.
  EXPECT_EQ(canvas.GetPixel(2, 0), static_cast<TColor>(face));
  EXPECT_EQ(canvas.GetPixel(3, 1), clWhite);
  canvas.SetPixel(4, 2, clLime);
  EXPECT_EQ(canvas.GetPixel(4, 2), clLime);
}

TEST(GraphicsCanvas, XorPenTwiceRestoresTheBackground) {
  TSurfaceCanvas canvas(6, 3);
  canvas.GetPen()->SetMode(pmXor);
  canvas.GetPen()->SetColor(clWhite);
  canvas.MoveTo(0, 1);
  canvas.LineTo(6, 1);
  // White XOR white is 0, black; the second pass gives 0 XOR white, which is white again.
  EXPECT_EQ(canvas.At(3, 1), kBlackPx);
  // LineTo left the pen at (6, 1), so without this the second line would have no length.
  canvas.MoveTo(0, 1);
  canvas.LineTo(6, 1);
  EXPECT_EQ(canvas.At(3, 1), kWhitePx);
}

TEST(GraphicsCanvas, ToolChangesReachAContextAlreadyInUse) {
  TSurfaceCanvas canvas(4, 2);
  canvas.GetBrush()->SetColor(clBlack);
  canvas.FillRect(Rect(0, 0, 1, 1));
  // The context already holds the black brush, so the new colour has to replace it before the next
  // fill.
  canvas.GetBrush()->SetColor(clBlue);
  canvas.FillRect(Rect(1, 0, 2, 1));
  EXPECT_EQ(canvas.At(0, 0), kBlackPx);
  EXPECT_EQ(canvas.At(1, 0), 0xFF0000FFu);
  // A clear brush leaves the background of text alone.
  canvas.GetBrush()->SetStyle(bsClear);
  EXPECT_EQ(GetBkMode(canvas.GetHandle()), TRANSPARENT);
  canvas.GetFont()->SetColor(clRed);
  EXPECT_EQ(GetTextColor(canvas.GetHandle()), 0x0000FFu);
}

TEST(GraphicsCanvas, TextOutMovesThePenAndMeasuresLikeTextExtent) {
  TSurfaceCanvas canvas(120, 30);
  canvas.GetFont()->SetName(u"DejaVu Sans");
  canvas.GetBrush()->SetStyle(bsClear);
  const TSize extent = canvas.TextExtent(u"Hallo");
  EXPECT_GT(extent.cx, 0);
  EXPECT_EQ(canvas.TextWidth(u"Hallo"), extent.cx);
  EXPECT_EQ(canvas.TextHeight(u"Hallo"), extent.cy);
  canvas.TextOut(3, 2, u"Hallo");
  EXPECT_EQ(canvas.GetPenPos(), Point(3 + extent.cx, 2));
  int dark = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 120; ++x) dark += canvas.At(x, y) != kWhitePx;
  // Glyph shapes depend on font rendering, so only a minimum of painted pixels is asked for; the
  // clear brush adds none.
  EXPECT_GT(dark, 10);
}

TEST(GraphicsCanvas, TextRectClipsAndFillsWithTheBrush) {
  TSurfaceCanvas canvas(60, 20);
  canvas.GetBrush()->SetColor(clYellow);
  canvas.TextRect(Rect(0, 0, 10, 20), 2, 2, u"WWWWWWWWWW");
  EXPECT_EQ(canvas.At(9, 19), 0xFFFFFF00u);  // filled up to the clip edge
  for (int y = 0; y < 20; ++y) EXPECT_EQ(canvas.At(10, y), kWhitePx);

  TRect calc = Rect(0, 0, 1000, 0);
  String text = u"Hallo";
  // tfCalcRect draws nothing and shrinks the rectangle from 1000 wide to the text's width.
  canvas.TextRect(calc, text, {tfCalcRect, tfSingleLine});
  EXPECT_EQ(calc.Width(), canvas.TextWidth(u"Hallo"));
  EXPECT_EQ(TextFormatFlags({tfCenter, tfVerticalCenter, tfSingleLine, tfEndEllipsis}),
            static_cast<UINT>(DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS));

  TRect narrow = Rect(0, 0, 30, 20);
  String longText = u"Ein ziemlich langer Text";
  canvas.TextRect(narrow, longText, {tfSingleLine, tfEndEllipsis, tfModifyString});
  EXPECT_NE(longText, u"Ein ziemlich langer Text");
  EXPECT_NE(longText.find(u"..."), String::npos);
}

TEST(GraphicsCanvas, CopyRectStretchesAndUsesTheCopyMode) {
  TSurfaceCanvas src(2, 1), dst(4, 2);
  src.SetPixel(0, 0, clBlack);
  dst.CopyRect(Rect(0, 0, 4, 2), &src, Rect(0, 0, 2, 1));
  EXPECT_EQ(dst.Picture(), "##..\n##..\n");

  TSurfaceCanvas target(2, 1, 0xFF0000FFu);  // blue
  target.SetCopyMode(cmSrcAnd);
  target.CopyRect(Rect(0, 0, 2, 1), &src, Rect(0, 0, 2, 1));
  // Black AND blue is 0, while white AND blue keeps the blue.
  EXPECT_EQ(target.At(0, 0), kBlackPx);
  EXPECT_EQ(target.At(1, 0), 0xFF0000FFu);
}

TEST(GraphicsCanvas, FloodFillSurfaceAndBorder) {
  TSurfaceCanvas canvas(7, 5);
  canvas.GetBrush()->SetColor(clBlack);
  canvas.FrameRect(Rect(1, 1, 6, 5));
  canvas.GetBrush()->SetColor(clRed);
  canvas.FloodFill(3, 2, clWhite, fsSurface);
  EXPECT_EQ(canvas.Picture(),
            ".......\n"
            ".#####.\n"
            ".#ooo#.\n"
            ".#ooo#.\n"
            ".#####.\n");
  canvas.GetBrush()->SetColor(clBlack);
  // fsBorder spreads over every colour until it meets black, so the frame keeps the red inside
  // from being painted.
  canvas.FloodFill(0, 0, clBlack, fsBorder);
  EXPECT_EQ(canvas.At(0, 4), kBlackPx);
  EXPECT_EQ(canvas.At(3, 3), 0xFFFF0000u);
}

TEST(GraphicsCanvas, ChangeEventsBracketEachDrawing) {
  std::string log;  // outlives the canvas, whose destructor still reports
  TSurfaceCanvas canvas;
  canvas.OnChanging = [&](TObject*) { log += '<'; };
  canvas.OnChange = [&](TObject*) { log += '>'; };
  canvas.MoveTo(0, 0);
  canvas.LineTo(3, 3);
  canvas.FillRect(Rect(0, 0, 2, 2));
  // Two pairs for three calls: MoveTo paints nothing and reports nothing.
  EXPECT_EQ(log, "<><>");
}

TEST(GraphicsCanvas, LockKeepsOtherThreadsOut) {
  TCanvas canvas;
  canvas.Lock();
  // The owning thread may lock again; each Lock needs its own Unlock before another thread gets
  // in.
  canvas.Lock();
  EXPECT_EQ(canvas.LockCount(), 2);
  bool other = true;
  std::thread([&] { other = canvas.TryLock(); }).join();
  EXPECT_FALSE(other);
  canvas.Unlock();
  canvas.Unlock();
  std::thread([&] {
    other = canvas.TryLock();
    if (other) canvas.Unlock();
  }).join();
  EXPECT_TRUE(other);
}

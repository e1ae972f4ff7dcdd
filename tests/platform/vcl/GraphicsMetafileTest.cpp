// Metafiles recorded through a metafile canvas at a printer's resolution and
// played back at another size, as a print preview shows a page.
#include <gtest/gtest.h>

#include <memory>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/Print.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Printers.h"

namespace {

// A printer context for an A4 page at 300 dots per inch.
struct PrinterDC {
  PrinterDC() {
    DEVMODEW dm;
    dc = CreateDCW(u"WINSPOOL", kPdfPrinterName, nullptr, &dm);
  }
  ~PrinterDC() { DeleteDC(dc); }
  HDC dc = nullptr;
};

bool Dark(TColor c) { return (c & 0xFF) < 128 && ((c >> 8) & 0xFF) < 128 && ((c >> 16) & 0xFF) < 128; }

TEST(Metafile, RecordedAtThePrinterPlaysBackScaled) {
  PrinterDC printer;
  ASSERT_NE(printer.dc, nullptr);
  TMetafile mf;
  EXPECT_TRUE(mf.GetEmpty());
  {
    TMetafileCanvas canvas(&mf, printer.dc);
    EXPECT_EQ(GetDeviceCaps(canvas.GetHandle(), LOGPIXELSX), 300);
    canvas.GetBrush()->SetColor(clRed);
    canvas.GetPen()->SetColor(clRed);
    canvas.Rectangle(0, 0, 1240, 1754);  // the top left quarter
    canvas.GetFont()->SetName(u"Arial");
    canvas.GetFont()->SetSize(72);
    canvas.GetBrush()->SetStyle(bsClear);
    canvas.TextOut(1400, 2000, u"MMMM");
  }
  ASSERT_FALSE(mf.GetEmpty());
  // The whole A4 page, in 0.01 mm and in screen pixels.
  EXPECT_NEAR(mf.GetMMWidth(), 21000, 5);  // whole device pixels
  EXPECT_NEAR(mf.GetMMHeight(), 29700, 5);
  EXPECT_EQ(mf.GetWidth(), 794);
  ENHMETAHEADER header;
  ASSERT_EQ(GetEnhMetaFileHeader(mf.GetHandle(), sizeof header, &header), sizeof header);
  EXPECT_EQ(header.szlDevice.cx, 2480);
  EXPECT_EQ(header.szlDevice.cy, 3508);

  // A tenth of the size: the quarter is red, the rest white, the text dark.
  TBitmap bmp;
  bmp.SetSize(248, 351);
  bmp.GetCanvas()->GetBrush()->SetColor(clBlue);
  bmp.GetCanvas()->FillRect(TRect{0, 0, 248, 351});
  bmp.GetCanvas()->StretchDraw(TRect{0, 0, 248, 351}, &mf);
  TCanvas* c = bmp.GetCanvas();
  EXPECT_EQ(c->GetPixel(60, 80), clRed);
  EXPECT_EQ(c->GetPixel(200, 80), clWhite);
  EXPECT_EQ(c->GetPixel(60, 300), clWhite);
  int dark = 0;
  for (int y = 190; y < 215; ++y)
    for (int x = 140; x < 240; ++x) dark += Dark(c->GetPixel(x, y));
  EXPECT_GT(dark, 100) << "the text shows where it was written";
}

TEST(Metafile, APageLeftWhitePlaysBackWhite) {
  // A sheet filled white (or not drawn on at all) covers what lies under it,
  // as the white parts of a page with drawing on it do.
  PrinterDC printer;
  for (const bool filled : {true, false}) {
    TMetafile mf;
    {
      TMetafileCanvas canvas(&mf, printer.dc);
      canvas.GetBrush()->SetColor(clWhite);
      if (filled) canvas.FillRect(TRect{0, 0, 2480, 3508});
    }
    TBitmap bmp;
    bmp.SetSize(124, 175);
    bmp.GetCanvas()->GetBrush()->SetColor(clBlue);
    bmp.GetCanvas()->FillRect(TRect{0, 0, 124, 175});
    bmp.GetCanvas()->StretchDraw(TRect{0, 0, 124, 175}, &mf);
    EXPECT_EQ(bmp.GetCanvas()->GetPixel(60, 80), clWhite) << filled;
  }
}

TEST(Metafile, AFrameSetBeforeRecordingSizesThePicture) {
  TMetafile mf;
  mf.SetMMWidth(2540);  // one inch by half an inch
  mf.SetMMHeight(1270);
  { TMetafileCanvas canvas(&mf, nullptr); }
  ENHMETAHEADER header;
  ASSERT_EQ(GetEnhMetaFileHeader(mf.GetHandle(), sizeof header, &header), sizeof header);
  EXPECT_EQ(header.szlDevice.cx, 96) << "the screen's resolution without a reference device";
  EXPECT_EQ(header.szlDevice.cy, 48);
  EXPECT_EQ(mf.GetMMWidth(), 2540);
  mf.Clear();
  EXPECT_TRUE(mf.GetEmpty());
  // A file name is refused: metafiles live in memory only.
  EXPECT_EQ(CreateEnhMetaFileW(nullptr, u"/tmp/x.emf", nullptr, nullptr), nullptr);
  EXPECT_EQ(PlayEnhMetaFile(nullptr, nullptr, nullptr), 0);
}

}  // namespace

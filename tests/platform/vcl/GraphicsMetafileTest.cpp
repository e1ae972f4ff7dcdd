// Metafiles recorded through a metafile canvas at a printer's resolution and
// played back at another size, as a print preview shows a page; metafile
// files as LibreOffice writes them, drawn as LibreOffice draws them, saved
// and read again; and damaged files, refused or drawn without harm.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <memory>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/MetafilePlayer.h"
#include "platform/gdi/Print.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/PngImage.h"
#include "platform/vcl/Printers.h"
#include "tests/support/ImageTools.h"
#include "tests/support/LargestAllocation.h"
#include "tests/support/Office.h"
#include "tests/support/Services.h"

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

// ---- metafile files ----------------------------------------------------------------------

// A drawing with a shape of each kind and colour, and text.
constexpr const char* kDrawing = R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300" viewBox="0 0 400 300">
  <rect x="20" y="20" width="120" height="80" fill="#ff0000"/>
  <rect x="180" y="30" width="100" height="100" fill="#0000ff" stroke="#000000" stroke-width="6"/>
  <ellipse cx="90" cy="200" rx="60" ry="40" fill="#00c000"/>
  <polygon points="250,180 380,180 315,280" fill="#ffc000"/>
  <line x1="20" y1="280" x2="200" y2="280" stroke="#800080" stroke-width="8"/>
  <text x="300" y="80" font-family="DejaVu Sans" font-size="40" fill="#000000">Ab</text>
</svg>
)";

// The drawing as LibreOffice Draw writes it, pic.emf and pic.wmf, and
// LibreOffice's own pictures of those two files, emf/pic.png and
// wmf/pic.png (each on a page of its own); "" without LibreOffice.
std::string LibreOfficeDrawing() {
  if (orv::test::RunTool("command -v soffice").empty()) return {};
  return orv::test::PictureCorpus(std::string("soffice metafiles and their png\n") + kDrawing, [](const std::string& dir) {
    std::ofstream(dir + "/pic.svg") << kDrawing;
    const std::string office = "cd '" + dir + "' && " + orv::test::OfficeCommand();
    orv::test::RunTool(office + "--infilter=svg_Scalable_Vector_Graphics_Draw --convert-to emf pic.svg >/dev/null 2>&1");
    orv::test::RunTool(office + "--infilter=svg_Scalable_Vector_Graphics_Draw --convert-to wmf pic.svg >/dev/null 2>&1");
    orv::test::RunTool(office + "--convert-to png --outdir emf pic.emf >/dev/null 2>&1");
    orv::test::RunTool(office + "--convert-to png --outdir wmf pic.wmf >/dev/null 2>&1");
  });
}

// A white bitmap with the picture drawn over it.
std::unique_ptr<TBitmap> Drawn(TGraphic* picture, int w, int h) {
  auto bmp = std::make_unique<TBitmap>();
  bmp->SetSize(w, h);
  bmp->GetCanvas()->GetBrush()->SetColor(clWhite);
  bmp->GetCanvas()->FillRect(TRect{0, 0, w, h});
  bmp->GetCanvas()->StretchDraw(TRect{0, 0, w, h}, picture);
  return bmp;
}

// The colour of the drawing a pixel shows (0 white ... 6 purple), or -1
// for a mixed one.
int ColourOf(TColor c) {
  static constexpr std::array<std::array<int, 3>, 7> kColours = {{
      {255, 255, 255}, {255, 0, 0}, {0, 0, 255}, {0, 0, 0}, {0, 192, 0}, {255, 192, 0}, {128, 0, 128}}};
  const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  for (std::size_t i = 0; i < kColours.size(); ++i)
    if (std::abs(r - kColours[i][0]) + std::abs(g - kColours[i][1]) + std::abs(b - kColours[i][2]) < 60)
      return static_cast<int>(i);
  return -1;
}

struct Colours {
  int w = 0, h = 0;
  std::vector<int> at;
  TRect drawn{INT32_MAX, INT32_MAX, -1, -1};  // the pixels not white
  explicit Colours(TBitmap& bmp) : w(bmp.GetWidth()), h(bmp.GetHeight()), at(static_cast<std::size_t>(w) * h) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int c = at[y * w + x] = ColourOf(bmp.GetCanvas()->GetPixel(x, y));
        if (c != 0) drawn = TRect{std::min(drawn.left, x), std::min(drawn.top, y), std::max(drawn.right, x + 1),
                                  std::max(drawn.bottom, y + 1)};
      }
  }
  int Get(int x, int y) const { return x < 0 || y < 0 || x >= w || y >= h ? 0 : at[y * w + x]; }
};

// The share of LibreOffice's pixels inside the shapes and between them (not
// on their edges, where smoothing differs) that show another colour in
// ours, `ours` lying at (dx, dy) in `theirs`; `dark` counts the black pixels
// of the text in each.
double Mismatch(const Colours& ours, const Colours& theirs, int dx, int dy, std::string& where) {
  int compared = 0, differing = 0;
  for (int y = 0; y < ours.h; ++y)
    for (int x = 0; x < ours.w; ++x) {
      const int c = theirs.Get(x + dx, y + dy);
      bool inside = c >= 0;
      for (int ny = -2; ny <= 2 && inside; ++ny)
        for (int nx = -2; nx <= 2 && inside; ++nx) inside = theirs.Get(x + dx + nx, y + dy + ny) == c;
      if (!inside) continue;
      ++compared;
      if (ours.Get(x, y) != c && differing++ < 5) where += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
    }
  return compared ? static_cast<double>(differing) / compared : 1;
}

int Count(const Colours& c, int colour, const TRect& r, int dx = 0, int dy = 0) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += c.Get(x + dx, y + dy) == colour;
  return n;
}

TEST(Metafile, LibreOfficePicturesDrawAsLibreOfficeDrawsThem) {
  const std::string dir = LibreOfficeDrawing();
  if (dir.empty()) ORV_SKIP_WITHOUT_TOOL() << "soffice is not installed";
  for (const char* kind : {"emf", "wmf"}) {
    SCOPED_TRACE(kind);
    TMetafile mf;
    mf.LoadFromFile(S(dir + "/pic." + kind));
    ASSERT_FALSE(mf.GetEmpty());
    if (std::string(kind) == "emf") {
      // The file carries the records of the later extension in comments
      // beside the records drawn here, which draw it whole.
      const std::vector<std::uint8_t> file = orv::test::ReadFile(dir + "/pic.emf");
      const std::string plus = "EMF+";
      EXPECT_NE(std::search(file.begin(), file.end(), plus.begin(), plus.end()), file.end());
    }
    // LibreOffice shows the picture at its size, centred on a page.
    TPngImage png;
    png.LoadFromFile(S(dir + "/" + kind + "/pic.png"));
    const Colours theirs(*Drawn(&png, png.GetWidth(), png.GetHeight()));
    const int w = mf.GetWidth(), h = mf.GetHeight();
    ASSERT_GT(w, 300);
    ASSERT_LT(w, 400);
    const Colours ours(*Drawn(&mf, w, h));
    ASSERT_LT(ours.drawn.left, ours.drawn.right);
    const int dx = (theirs.w - w) / 2, dy = (theirs.h - h) / 2;
    EXPECT_NEAR(ours.drawn.left + dx, theirs.drawn.left, 3);
    EXPECT_NEAR(ours.drawn.top + dy, theirs.drawn.top, 3);
    EXPECT_NEAR(ours.drawn.right + dx, theirs.drawn.right, 3);
    EXPECT_NEAR(ours.drawn.bottom + dy, theirs.drawn.bottom, 3);
    std::string where;
    EXPECT_LT(Mismatch(ours, theirs, dx, dy, where), 0.01) << "first differing pixels:" << where;
    // The text is there, about as dark as LibreOffice's (its glyphs are
    // smoothed otherwise), and spaced as there.
    const TRect text{ours.drawn.right - 90, ours.drawn.top, ours.drawn.right, ours.drawn.top + 80};
    const int dark = Count(ours, 3, text), theirDark = Count(theirs, 3, text, dx, dy);
    EXPECT_NEAR(dark, theirDark, theirDark / 3) << "text pixels";
    const TRect right{text.left + 50, text.top, text.right, text.bottom};
    EXPECT_NEAR(Count(ours, 3, right), Count(theirs, 3, right, dx, dy), theirDark / 8) << "text pixels on the right";
  }
}


// LibreOffice writes a half-transparent shape in the records of the extended
// language, with an opaque stand-in among the plain records for readers
// without them: the picture shows it half-transparent.
TEST(Metafile, LibreOfficeTransparencyShowsThroughTheExtendedRecords) {
  if (orv::test::RunTool("command -v soffice").empty()) ORV_SKIP_WITHOUT_TOOL() << "soffice is not installed";
  constexpr const char* kSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100" viewBox="0 0 200 100">
  <rect x="0" y="0" width="100" height="100" fill="#0000ff"/>
  <rect x="50" y="25" width="100" height="50" fill="#ff0000" fill-opacity="0.5"/>
</svg>
)";
  const std::string dir = orv::test::PictureCorpus(std::string("soffice half-transparent emf\n") + kSvg, [&](const std::string& d) {
    std::ofstream(d + "/half.svg") << kSvg;
    orv::test::RunTool("cd '" + d + "' && " + orv::test::OfficeCommand() +
                       "--infilter=svg_Scalable_Vector_Graphics_Draw --convert-to emf half.svg >/dev/null 2>&1");
  });
  const std::vector<std::uint8_t> file = orv::test::ReadFile(dir + "/half.emf");
  const std::string plus = "EMF+";
  ASSERT_NE(std::search(file.begin(), file.end(), plus.begin(), plus.end()), file.end());
  TMetafile mf;
  mf.LoadFromFile(S(dir + "/half.emf"));
  const int w = 200, h = 100;
  const auto bmp = Drawn(&mf, w, h);
  const auto near = [](TColor c, int r, int g, int b) {
    return std::abs(int(c & 0xFF) - r) < 40 && std::abs(int((c >> 8) & 0xFF) - g) < 40 && std::abs(int((c >> 16) & 0xFF) - b) < 40;
  };
  const TColor blue = bmp->GetCanvas()->GetPixel(25, 50), both = bmp->GetCanvas()->GetPixel(75, 50),
               red = bmp->GetCanvas()->GetPixel(125, 50), white = bmp->GetCanvas()->GetPixel(175, 50);
  EXPECT_TRUE(near(blue, 0, 0, 255)) << std::hex << blue;
  EXPECT_TRUE(near(both, 128, 0, 128)) << std::hex << both;
  EXPECT_TRUE(near(red, 255, 128, 128)) << std::hex << red;
  EXPECT_TRUE(near(white, 255, 255, 255)) << std::hex << white;
}

// Text in Polish and Russian: the enhanced metafile holds it as UTF-16, the
// Windows metafile as bytes in the code page of its font's character set.
// Both show the same letters.
TEST(Metafile, TextInOtherScriptsShowsTheSameFromBothKinds) {
  if (orv::test::RunTool("command -v soffice").empty()) ORV_SKIP_WITHOUT_TOOL() << "soffice is not installed";
  constexpr const char* kText = R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200" viewBox="0 0 400 200">
  <text x="20" y="60" font-family="DejaVu Sans" font-size="40" fill="#000000">Zażółć</text>
  <text x="20" y="140" font-family="DejaVu Sans" font-size="40" fill="#000000">Съешь</text>
</svg>
)";
  const std::string dir = orv::test::PictureCorpus(std::string("soffice metafiles\n") + kText, [&](const std::string& d) {
    std::ofstream(d + "/text.svg") << kText;
    const std::string office = "cd '" + d + "' && " + orv::test::OfficeCommand() +
                               "--infilter=svg_Scalable_Vector_Graphics_Draw --convert-to ";
    orv::test::RunTool(office + "emf text.svg >/dev/null 2>&1");
    orv::test::RunTool(office + "wmf text.svg >/dev/null 2>&1");
  });
  TMetafile emf, wmf;
  emf.LoadFromFile(S(dir + "/text.emf"));
  wmf.LoadFromFile(S(dir + "/text.wmf"));
  const int w = emf.GetWidth(), h = emf.GetHeight();
  const Colours fromEmf(*Drawn(&emf, w, h)), fromWmf(*Drawn(&wmf, w, h));
  const TRect all{0, 0, w, h};
  const int dark = Count(fromEmf, 3, all);
  ASSERT_GT(dark, 1000);
  // Letters other than the ones written would differ in many pixels.
  int differing = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) differing += (fromEmf.Get(x, y) == 3) != (fromWmf.Get(x, y) == 3);
  EXPECT_LT(differing, dark / 10);
}

TEST(Metafile, AFileReadSavesUnchangedAndARecordedPictureSavesAsAFile) {
  const std::string dir = LibreOfficeDrawing();
  if (dir.empty()) ORV_SKIP_WITHOUT_TOOL() << "soffice is not installed";
  for (const char* kind : {"emf", "wmf"}) {
    SCOPED_TRACE(kind);
    const std::vector<std::uint8_t> file = orv::test::ReadFile(dir + "/pic." + kind);
    // In a stream with more after it, as a form's picture data is: the
    // picture ends where its header says.
    TMemoryStream in;
    in.WriteBuffer(file.data(), static_cast<Int64>(file.size()));
    in.WriteBuffer("rest", 4);
    in.SetPosition(0);
    TPicture picture;
    picture.LoadFromFile(S(dir + "/pic." + kind));
    ASSERT_TRUE(picture.GetGraphic()->InheritsFrom(TMetafile::StaticClass())) << "chosen by the extension";
    TPicture copy;
    copy.Assign(&picture);
    ASSERT_FALSE(copy.GetGraphic()->GetEmpty()) << "a copy of the picture";
    EXPECT_EQ(copy.GetGraphic()->GetWidth(), picture.GetGraphic()->GetWidth());
    TMetafile mf;
    mf.LoadFromStream(&in);
    EXPECT_EQ(in.GetPosition(), static_cast<Int64>(file.size()));
    TMemoryStream out;
    mf.SaveToStream(&out);
    ASSERT_EQ(out.GetSize(), static_cast<Int64>(file.size()));
    EXPECT_EQ(std::memcmp(out.GetMemory(), file.data(), file.size()), 0);
    // Recorded on first use for callers that play its handle.
    ASSERT_NE(mf.GetHandle(), nullptr);
    TBitmap bmp;
    bmp.SetSize(mf.GetWidth(), mf.GetHeight());
    bmp.GetCanvas()->StretchDraw(TRect{0, 0, mf.GetWidth(), mf.GetHeight()}, &mf);
    EXPECT_EQ(ColourOf(bmp.GetCanvas()->GetPixel(30, 30)), 1) << "the red rectangle";
  }

  // A picture recorded here saves as an enhanced metafile that reads back
  // to the same picture, also in LibreOffice.
  TMetafile recorded;
  recorded.SetMMWidth(5080);  // two inches by one
  recorded.SetMMHeight(2540);
  {
    TMetafileCanvas canvas(&recorded, nullptr);
    canvas.GetBrush()->SetColor(clRed);
    canvas.GetPen()->SetColor(clRed);
    canvas.Rectangle(0, 0, 96, 96);
    canvas.GetBrush()->SetColor(clBlue);
    canvas.GetPen()->SetColor(clBlue);
    canvas.Rectangle(96, 0, 192, 96);
  }
  TMemoryStream saved;
  recorded.SaveToStream(&saved);
  saved.SetPosition(0);
  TMetafile reread;
  reread.LoadFromStream(&saved);
  EXPECT_EQ(reread.GetMMWidth(), 5080);
  EXPECT_EQ(reread.GetMMHeight(), 2540);
  const std::unique_ptr<TBitmap> shown = Drawn(&reread, 96, 48);
  EXPECT_EQ(shown->GetCanvas()->GetPixel(20, 24), clRed);
  EXPECT_EQ(shown->GetCanvas()->GetPixel(70, 24), clBlue);
  TMetafile copied;
  copied.Assign(&recorded);
  EXPECT_EQ(Drawn(&copied, 96, 48)->GetCanvas()->GetPixel(70, 24), clBlue) << "a copy of a recorded picture";
  const orv::test::ScratchDir scratch;
  saved.SaveToFile(S(scratch / "ours.emf"));
  orv::test::RunTool("cd '" + scratch.path.string() + "' && " + orv::test::OfficeCommand() +
                     "--convert-to png ours.emf >/dev/null 2>&1");
  TPngImage png;
  png.LoadFromFile(S(scratch / "ours.png"));
  const Colours theirs(*Drawn(&png, png.GetWidth(), png.GetHeight()));
  EXPECT_NEAR(theirs.drawn.right - theirs.drawn.left, 192, 3);
  EXPECT_NEAR(theirs.drawn.bottom - theirs.drawn.top, 96, 3);
  EXPECT_EQ(theirs.Get(theirs.drawn.left + 40, theirs.drawn.top + 40), 1);
  EXPECT_EQ(theirs.Get(theirs.drawn.left + 140, theirs.drawn.top + 40), 2);
}

// Enhanced metafiles made record by record.
struct Emf {
  std::vector<std::uint8_t> bytes;
  void Put(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  // A frame of 0..w x 0..h in 0.01 mm, a reference device of 100 pixels per 10 mm.
  explicit Emf(int w = 1000, int h = 1000) {
    for (std::uint32_t v : {1u, 88u, 0u, 0u, 100u, 100u, 0u, 0u, static_cast<std::uint32_t>(w),
                            static_cast<std::uint32_t>(h), 0x464D4520u, 0x10000u, 0u, 0u, 1u, 0u, 0u, 0u, 100u, 100u,
                            10u, 10u})
      Put(v);
  }
  Emf& Record(std::uint32_t type, std::initializer_list<std::uint32_t> fields, std::uint32_t size = 0) {
    Put(type);
    Put(size ? size : static_cast<std::uint32_t>(8 + fields.size() * 4));
    for (std::uint32_t v : fields) Put(v);
    return *this;
  }
  std::vector<std::uint8_t> Done() {
    Record(14, {0, 16, 20});
    std::vector<std::uint8_t> out = bytes;
    const std::uint32_t n = static_cast<std::uint32_t>(out.size());
    std::memcpy(out.data() + 48, &n, 4);
    return out;
  }
};

constexpr std::uint32_t kRed = 0x0000FF, kStockNullPen = 0x80000000u | 8;

// ---- brushes of a pattern, palettes --------------------------------------------------------

using ByteVec = std::vector<std::uint8_t>;

ByteVec Le32(std::initializer_list<std::uint32_t> values) {
  ByteVec out;
  for (std::uint32_t v : values)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return out;
}
ByteVec Le16(std::initializer_list<std::uint16_t> values) {
  ByteVec out;
  for (std::uint16_t v : values) out.insert(out.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
  return out;
}
ByteVec Cat(std::initializer_list<ByteVec> parts) {
  ByteVec out;
  for (const ByteVec& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

constexpr std::uint32_t kGreen = 0x00FF00, kBlue = 0xFF0000, kYellow = 0x00FFFF, kWhite = 0xFFFFFF;

// The header of a w x h bitmap of `bpp` bits, rows from the bottom, with `colours` entries.
ByteVec DibHeader(int w, int h, int bpp, std::uint32_t colours = 0) {
  return Cat({Le32({40, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)}),
              Le16({1, static_cast<std::uint16_t>(bpp)}), Le32({BI_RGB, 0, 0, 0, colours, 0})});
}
// An 8 x 8 monochrome bitmap, rows from the bottom: the lowest row all 1 bits,
// the others 0 bits left and 1 bits right of the middle; its table is black, white.
ByteVec MonoBits() {
  ByteVec bits{0xFF, 0, 0, 0};
  for (int y = 1; y < 8; ++y) bits.insert(bits.end(), {0x0F, 0, 0, 0});
  return bits;
}
const ByteVec kMonoInfo = Cat({DibHeader(8, 8, 1, 2), Le32({0, kWhite})});
// A 4 x 4 bitmap of 24 bits: the upper half red left and green right, the
// lower half blue left and yellow right.
ByteVec ColourBits() {
  const auto px = [](std::uint32_t c) {
    return ByteVec{static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c)};
  };
  const ByteVec lower = Cat({px(kBlue), px(kBlue), px(kYellow), px(kYellow)});
  const ByteVec upper = Cat({px(kRed), px(kRed), px(kGreen), px(kGreen)});
  return Cat({lower, lower, upper, upper});
}

// Records with a payload of bytes in an enhanced metafile.
Emf& Put(Emf& e, std::uint32_t type, const ByteVec& payload) {
  e.Put(type);
  e.Put(static_cast<std::uint32_t>(8 + payload.size()));
  e.bytes.insert(e.bytes.end(), payload.begin(), payload.end());
  return e;
}
// A brush record whose bitmap follows its fixed fields.
ByteVec BrushBits(std::uint32_t index, std::uint32_t usage, const ByteVec& info, const ByteVec& bits) {
  const std::uint32_t at = 32;
  return Cat({Le32({index, usage, at, static_cast<std::uint32_t>(info.size()),
                    at + static_cast<std::uint32_t>(info.size()), static_cast<std::uint32_t>(bits.size())}),
              info, bits});
}
ByteVec LogPalette(std::initializer_list<std::uint32_t> entries) {
  return Cat({Le16({0x300, static_cast<std::uint16_t>(entries.size())}), Le32(entries)});
}

// Windows metafiles of 100 x 100 units at 96 to the inch, record by record.
struct Wmf {
  ByteVec bytes;
  Wmf() {
    bytes = Cat({Le32({0x9AC6CDD7}), Le16({0, 0, 0, 100, 100, 96}), Le32({0}), Le16({0}),
                 Le16({1, 9, 0x300}), Le32({0}), Le16({16}), Le32({0}), Le16({0})});
  }
  Wmf& Record(std::uint16_t fn, const ByteVec& params) {
    const ByteVec rec = Cat({Le32({static_cast<std::uint32_t>(3 + (params.size() + 1) / 2)}), Le16({fn}), params});
    bytes.insert(bytes.end(), rec.begin(), rec.end());
    if (params.size() & 1) bytes.push_back(0);
    return *this;
  }
  // The rectangle left, top, right, bottom with the brush selected in slot `brush`.
  Wmf& Fill(std::uint16_t brush, std::int16_t l, std::int16_t t, std::int16_t r, std::int16_t b) {
    return Record(0x012D, Le16({brush})).Record(0x041B, Le16({static_cast<std::uint16_t>(b), static_cast<std::uint16_t>(r),
                                                             static_cast<std::uint16_t>(t), static_cast<std::uint16_t>(l)}));
  }
  ByteVec Done() { return Record(0, {}).bytes; }
};

std::unique_ptr<TBitmap> DrawnFrom(const ByteVec& bytes, int w, int h) {
  TMemoryStream in;
  in.WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
  in.SetPosition(0);
  TMetafile mf;
  mf.LoadFromStream(&in);
  return Drawn(&mf, w, h);
}

// Pictures of 100 x 100 pixels drawn at their size: a pattern's pixels are
// the target's, laid from the device's origin (moved by a brush origin the
// records set); a monochrome pattern shows its 0 bits in the text colour and
// its 1 bits in the background colour; colours given as palette indices, and
// bitmaps' colour tables of palette indices, read the selected palette (the
// default one of twenty colours without one), palette-relative colours take
// its nearest entry; palettes change by their records.
TEST(Metafile, PatternBrushesAndPalettesColourTheFills) {
  struct Pixel {
    int x, y;
    std::uint32_t colour;
  };
  struct Case {
    const char* name;
    ByteVec bytes;
    std::vector<Pixel> expected;
  };
  const auto filled = [](Emf& e, std::uint32_t l, std::uint32_t r) -> Emf& {
    return e.Record(37, {kStockNullPen}).Record(43, {l, 0, r, 101});
  };
  const std::uint32_t kDefaultPalette = 0x80000000u | DEFAULT_PALETTE;

  Emf mono;
  mono.Record(24, {kRed}).Record(25, {kBlue});
  Put(mono, 93, BrushBits(1, DIB_RGB_COLORS, kMonoInfo, MonoBits())).Record(37, {1});
  filled(mono, 0, 101);
  const ByteVec monoBytes = mono.Done();

  Emf colour;
  Put(colour, 94, BrushBits(1, DIB_RGB_COLORS, DibHeader(4, 4, 24), ColourBits())).Record(37, {1}).Record(13, {1, 0});
  filled(colour, 0, 101);

  Emf palColours;
  Put(palColours, 49, Cat({Le32({2}), LogPalette({kRed, kGreen, kBlue})})).Record(48, {2});
  Put(palColours, 94, BrushBits(1, DIB_PAL_COLORS, Cat({DibHeader(8, 8, 1, 2), Le16({2, 0})}), MonoBits()))
      .Record(37, {1});
  filled(palColours, 0, 50).Record(50, {2, 2, 1, kGreen});  // then drawn with the palette's new entry
  filled(palColours, 50, 101);

  Emf indexed;  // index 1 of the palette, before and after its entry changes
  Put(indexed, 49, Cat({Le32({2}), LogPalette({kRed, kGreen, kBlue})})).Record(48, {2});
  indexed.Record(39, {1, BS_SOLID, 0x01000001u, 0}).Record(37, {1});
  filled(indexed, 0, 50).Record(50, {2, 1, 1, kYellow});
  filled(indexed, 50, 101);

  Emf resized;  // a palette of one entry grown to three, then the default palette
  Put(resized, 49, Cat({Le32({2}), LogPalette({kGreen})})).Record(48, {2}).Record(51, {2, 3}).Record(50, {2, 2, 1, kBlue});
  resized.Record(39, {1, BS_SOLID, 0x01000002u, 0}).Record(37, {1});
  filled(resized, 0, 50).Record(48, {kDefaultPalette});
  filled(resized, 50, 101);

  // A palette-relative colour as it is with the default palette, an index of
  // the default palette, and the colour's nearest entry of a palette selected.
  Emf relative;
  relative.Record(39, {1, BS_SOLID, 0x02000000u | 0x2020C8u, 0}).Record(37, {1}).Record(39, {3, BS_SOLID, 0x0100000Du, 0});
  filled(relative, 0, 30).Record(37, {3});
  filled(relative, 30, 60);
  Put(relative, 49, Cat({Le32({2}), LogPalette({kBlue, 0x000080})})).Record(48, {2}).Record(37, {1});
  filled(relative, 60, 101);

  Emf inverted;  // red, then inverted where the pattern is white
  inverted.Record(39, {1, BS_SOLID, kRed, 0}).Record(37, {1});
  filled(inverted, 0, 101).Record(24, {0}).Record(25, {kWhite});
  Put(inverted, 93, BrushBits(2, DIB_RGB_COLORS, kMonoInfo, MonoBits())).Record(37, {2});
  const float identity[6] = {1, 0, 0, 1, 0, 0};
  std::uint32_t xf[6];
  std::memcpy(xf, identity, sizeof xf);
  inverted.Record(76, {0, 0, 100, 100, 0, 0, 100, 100, PATINVERT, 0, 0, xf[0], xf[1], xf[2], xf[3], xf[4], xf[5], 0, 0, 0, 0, 0, 0});

  const auto wmfBrush = [](std::uint16_t style, std::uint16_t usage, const ByteVec& info, const ByteVec& bits) {
    return Cat({Le16({style, usage}), info, bits});
  };
  const ByteVec nullPen = Le16({PS_NULL, 0, 0, 0, 0});
  Wmf wmfColour;  // slot 0 the pen, 1 the brush
  wmfColour.Record(0x02FA, nullPen).Record(0x012D, Le16({0}))
      .Record(0x0142, wmfBrush(BS_DIBPATTERN, DIB_RGB_COLORS, DibHeader(4, 4, 24), ColourBits())).Fill(1, 0, 0, 101, 101);

  Wmf wmfMono;
  wmfMono.Record(0x02FA, nullPen).Record(0x012D, Le16({0})).Record(0x0209, Le32({kRed})).Record(0x0201, Le32({kBlue}))
      .Record(0x0142, wmfBrush(BS_PATTERN, DIB_RGB_COLORS, kMonoInfo, MonoBits())).Fill(1, 0, 0, 101, 101);

  Wmf wmfOld;  // rows from the top, two bytes each
  ByteVec oldRows;
  for (int y = 0; y < 7; ++y) oldRows.insert(oldRows.end(), {0x0F, 0});
  oldRows.insert(oldRows.end(), {0xFF, 0});
  wmfOld.Record(0x02FA, nullPen).Record(0x012D, Le16({0})).Record(0x0209, Le32({kRed})).Record(0x0201, Le32({kBlue}))
      .Record(0x01F9, Cat({Le16({0, 8, 8, 2}), ByteVec{1, 1}, Le32({0}), ByteVec(18, 0), oldRows})).Fill(1, 0, 0, 101, 101);

  Wmf wmfPalette;  // slot 0 the pen, 1 the palette, 2 and 3 brushes of its entries 0 and 1
  wmfPalette.Record(0x02FA, nullPen).Record(0x012D, Le16({0}))
      .Record(0x00F7, Cat({Le16({0x300, 2}), Le32({kRed | (PC_RESERVED << 24), kGreen})}))
      .Record(0x0234, Le16({1})).Record(0x0035, {})
      .Record(0x02FC, Cat({Le16({BS_SOLID}), Le32({0x01000000u}), Le16({0})}))
      .Record(0x02FC, Cat({Le16({BS_SOLID}), Le32({0x01000001u}), Le16({0})}))
      .Fill(2, 0, 0, 33, 101)
      .Record(0x0436, Cat({Le16({0, 2}), Le32({kBlue | (PC_RESERVED << 24), kYellow})}))
      .Fill(2, 33, 0, 66, 101).Fill(3, 66, 0, 101, 101);

  Wmf wmfPalBits;  // a bitmap of palette indices stretched over the picture, then a pattern blit on the right
  const ByteVec palDib = Cat({DibHeader(8, 8, 1, 2), Le16({1, 0}), MonoBits()});
  wmfPalBits.Record(0x00F7, Cat({Le16({0x300, 2}), Le32({kRed, kGreen})})).Record(0x0234, Le16({0}))
      .Record(0x0F43, Cat({Le32({SRCCOPY}), Le16({DIB_PAL_COLORS, 8, 8, 0, 0, 100, 100, 0, 0}), palDib}))
      .Record(0x0142, wmfBrush(BS_DIBPATTERN, DIB_RGB_COLORS, DibHeader(4, 4, 24), ColourBits()))
      .Record(0x012D, Le16({1}))
      .Record(0x061D, Cat({Le32({PATCOPY}), Le16({100, 50, 0, 50})}));

  const Case cases[] = {
      {"monochrome brush", monoBytes, {{1, 0, kRed}, {5, 0, kBlue}, {9, 3, kRed}, {13, 50, kBlue}, {1, 7, kBlue}, {1, 15, kBlue}}},
      {"brush of a bitmap's colours, moved by the brush origin",
       colour.Done(), {{0, 0, kGreen}, {1, 0, kRed}, {2, 1, kRed}, {3, 1, kGreen}, {0, 3, kYellow}, {1, 2, kBlue}, {5, 4, kRed}}},
      {"brush of palette indices, before and after the palette changes",
       palColours.Done(), {{1, 1, kBlue}, {5, 1, kRed}, {1, 7, kRed}, {41, 41, kBlue}, {57, 1, kGreen}, {61, 1, kRed}}},
      {"palette index colour, before and after its entry changes", indexed.Done(), {{10, 10, kGreen}, {90, 10, kYellow}}},
      {"palette resized, then the default palette", resized.Done(), {{10, 10, kBlue}, {90, 10, 0x008000}}},
      {"palette-relative colour", relative.Done(), {{10, 10, 0x2020C8}, {40, 10, kRed}, {90, 10, 0x000080}}},
      {"pattern inverting the fill", inverted.Done(), {{1, 1, kRed}, {5, 1, 0xFFFF00}, {1, 7, 0xFFFF00}}},
      {"Windows metafile: brush of a bitmap's colours", wmfColour.Done(), {{0, 0, kRed}, {2, 1, kGreen}, {1, 2, kBlue}, {7, 7, kYellow}}},
      {"Windows metafile: monochrome brush", wmfMono.Done(), {{1, 0, kRed}, {5, 0, kBlue}, {1, 7, kBlue}}},
      {"Windows metafile: monochrome brush of the older form", wmfOld.Done(), {{1, 0, kRed}, {5, 0, kBlue}, {1, 7, kBlue}}},
      {"Windows metafile: palette made, selected and animated",
       wmfPalette.Done(), {{10, 10, kRed}, {50, 10, kBlue}, {90, 10, kGreen}}},
      {"Windows metafile: bitmap of palette indices and a pattern blit",
       wmfPalBits.Done(), {{10, 10, kGreen}, {40, 95, kRed}, {50, 0, kGreen}, {52, 0, kRed}, {53, 2, kBlue}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<TBitmap> shown = DrawnFrom(c.bytes, 100, 100);
    for (const Pixel& p : c.expected)
      EXPECT_EQ(static_cast<std::uint32_t>(shown->GetCanvas()->GetPixel(p.x, p.y)), p.colour) << "at " << p.x << "," << p.y;
  }
  // Drawn three pixels to the right, the pattern stays where the device lays it.
  TMemoryStream in;
  in.WriteBuffer(monoBytes.data(), static_cast<Int64>(monoBytes.size()));
  in.SetPosition(0);
  TMetafile mf;
  mf.LoadFromStream(&in);
  TBitmap moved;
  moved.SetSize(110, 100);
  moved.GetCanvas()->StretchDraw(TRect{3, 0, 103, 100}, &mf);
  EXPECT_EQ(static_cast<std::uint32_t>(moved.GetCanvas()->GetPixel(3, 1)), kRed);
  EXPECT_EQ(static_cast<std::uint32_t>(moved.GetCanvas()->GetPixel(5, 1)), kBlue);
  EXPECT_EQ(static_cast<std::uint32_t>(moved.GetCanvas()->GetPixel(9, 1)), kRed);
}

TEST(Metafile, MappingModesPlaceTheShapes) {
  // A red rectangle over the right half, in a mapping with y growing
  // upwards (as in the metric modes) and one moved by a world transform.
  const auto redBrush = [](Emf& e) -> Emf& {
    return e.Record(39, {1, 0, kRed, 0}).Record(37, {1}).Record(37, {kStockNullPen});
  };
  Emf upwards;
  redBrush(upwards).Record(17, {MM_ANISOTROPIC}).Record(9, {100, static_cast<std::uint32_t>(-100)})
      .Record(11, {100, 100}).Record(10, {0, 100}).Record(43, {50, 100, 101, 0});
  Emf moved;
  float m[6] = {1, 0, 0, 1, 50, 0};
  std::uint32_t mi[6];
  std::memcpy(mi, m, sizeof m);
  redBrush(moved).Record(35, {mi[0], mi[1], mi[2], mi[3], mi[4], mi[5]}).Record(43, {0, 0, 51, 101});
  for (auto* e : {&upwards, &moved}) {
    const std::vector<std::uint8_t> bytes = e->Done();
    TMemoryStream in;
    in.WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
    in.SetPosition(0);
    TMetafile mf;
    mf.LoadFromStream(&in);
    const std::unique_ptr<TBitmap> shown = Drawn(&mf, 200, 200);
    EXPECT_EQ(shown->GetCanvas()->GetPixel(40, 100), clWhite);
    EXPECT_EQ(shown->GetCanvas()->GetPixel(160, 20), clRed);
    EXPECT_EQ(shown->GetCanvas()->GetPixel(160, 180), clRed);
  }
}

// Files that lie about their sizes and counts are refused, or drawn as far
// as they hold, without reading past their end or taking memory for what
// they only claim.
TEST(Metafile, DamagedFilesAreRefusedOrDrawnWithoutHarm) {
  const std::uint32_t huge = 0x7FFFFFFF, negative = 0xFFFFFF00;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool loads;
  };
  std::vector<std::uint8_t> cutHeader = Emf().Done();
  cutHeader.resize(60);
  std::vector<std::uint8_t> wmfLoop = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 100, 0, 100, 0, 0xA0, 0x05,
                                       0, 0, 0, 0, 0, 0, 1, 0, 9, 0, 0, 3, 0, 0, 0, 0, 0xFF, 0xFF,
                                       0, 0, 0, 0, 0, 0};
  std::vector<std::uint8_t> wmfObjects = wmfLoop;
  for (int i = 0; i < 100000; ++i)  // pens without end, and selecting slots past the table
    for (std::uint8_t b : {8, 0, 0, 0, 0xFA, 0x02, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}) wmfObjects.push_back(b);
  wmfLoop.insert(wmfLoop.end(), {0, 0, 0, 0, 0x24, 0x03});  // a record of no words
  Emf saves;
  for (int i = 0; i < 20000; ++i) saves.Record(33, {});
  saves.Record(34, {static_cast<std::uint32_t>(-19999)}).Record(34, {huge});
  Emf bigPattern;
  Put(bigPattern, 94, BrushBits(1, DIB_RGB_COLORS, DibHeader(100000, 100000, 24), {1, 2, 3})).Record(37, {1})
      .Record(43, {0, 0, 50, 50});
  Emf palettes;  // each grown to the most a palette entry's index reaches, and selected
  for (std::uint32_t i = 1; i < 3000; ++i)
    Put(palettes, 49, Cat({Le32({i}), LogPalette({kRed})})).Record(51, {i, 0xFFFF}).Record(48, {i});
  palettes.Record(39, {1, BS_SOLID, 0x0100FFFFu, 0}).Record(37, {1}).Record(43, {0, 0, 50, 50});
  const Case cases[] = {
      {"not a metafile", {'G', 'I', 'F', '8', '9', 'a', 0, 0}, false},
      {"header cut short", cutHeader, false},
      {"empty frame", Emf(0, 1000).Done(), false},
      {"frame of kilometres", Emf(huge, 1000).Done(), false},
      {"polygon of two thousand million points", Emf().Record(3, {0, 0, 10, 10, huge, 1, 1}).Done(), true},
      {"polyline of a negative count", Emf().Record(4, {0, 0, 10, 10, negative, 1, 1}).Done(), true},
      {"poly-polygon whose counts do not add up", Emf().Record(8, {0, 0, 1, 1, 2, 3, huge, 4, 0, 0, 5, 5, 9, 9}).Done(), true},
      {"record longer than the file", Emf().Record(43, {0, 0, 10, 10}, 0x1000).Done(), true},
      {"record of no bytes", Emf().Record(43, {0, 0, 10, 10}, 0).Record(43, {}, 0).Done(), true},
      {"text of a huge count", Emf().Record(84, {0, 0, 9, 9, 1, 0, 0, 5, 5, huge, 76, 0, 0, 0, 0, 0, 80, 0x41}).Done(), true},
      {"bitmap wider than its bits",
       Emf().Record(81, {0, 0, 9, 9, 0, 0, 0, 0, 100000, 100000, 80, 40, 120, 4, 0, SRCCOPY, 10, 10, 40, 100000, 100000,
                         1 | (32u << 16), 0, 0, 0, 0, 0, 0, 0})
           .Done(),
       true},
      {"bitmap of negative height",
       Emf().Record(81, {0, 0, 9, 9, 0, 0, 0, 0, 1, 1, 80, 40, 120, 4, 0, SRCCOPY, 10, 10, 40, 1, 0x80000000u,
                         1 | (32u << 16), 0, 0, 0, 0, 0, 0, 0})
           .Done(),
       true},
      {"clip region of a huge count", Emf().Record(75, {huge, RGN_COPY, 32, 1, huge, 0, 0, 0, 0, 0}).Done(), true},
      {"huge extents and a collapsing world", Emf().Record(17, {MM_ANISOTROPIC}).Record(9, {1, 1})
                                                  .Record(11, {huge, huge}).Record(42, {0, 0, huge, huge})
                                                  .Record(36, {0, 0, 0, 0, 0, 0, 4}).Record(42, {0, 0, 9, 9}).Done(),
       true},
      {"pie far larger than the picture", Emf().Record(47, {static_cast<std::uint32_t>(-100000), static_cast<std::uint32_t>(-100000),
                                                            100000, 100000, 0, 0, 100000, 5}).Done(), true},
      {"chord of a pen wider than the picture", Emf().Record(38, {1, 0, 100000, 0, kRed}).Record(37, {1})
                                                     .Record(46, {0, 0, 100, 100, 0, 0, 100, 5}).Done(), true},
      {"saved states without end", saves.Done(), true},
      {"pattern brush far larger than its bits", bigPattern.Done(), true},
      {"palettes grown without end", palettes.Done(), true},
      {"Windows metafile with a record of no words", wmfLoop, true},
      {"Windows metafile making objects without end", wmfObjects, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryStream in;
    in.WriteBuffer(c.bytes.data(), static_cast<Int64>(c.bytes.size()));
    in.SetPosition(0);
    TMetafile mf;
    if (!c.loads) {
      EXPECT_THROW(mf.LoadFromStream(&in), EInvalidGraphic);
      EXPECT_EQ(in.GetPosition(), 0);
      continue;
    }
    ASSERT_NO_THROW(mf.LoadFromStream(&in));
    TBitmap bmp;
    bmp.SetSize(100, 100);
    std::size_t largest = 0;
    if (orv::test::LargestAllocation([&] { bmp.GetCanvas()->StretchDraw(TRect{0, 0, 100, 100}, &mf); }, largest)) {
      EXPECT_LT(largest, 4u << 20) << "memory for what a record only claims";
    }
  }
}

}  // namespace

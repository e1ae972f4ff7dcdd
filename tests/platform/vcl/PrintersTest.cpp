// The printer: jobs on the PDF printer read back with poppler's pdfinfo and
// pdftotext, the device modes behind paper and orientation, the device caps
// and escapes of the printer's context, and an aborted job.
#include "platform/vcl/Printers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/Print.h"
#include "platform/rtl/Lists.h"
#include "tests/support/Services.h"

namespace fs = std::filesystem;

namespace {

// Runs a command through the shell and returns what it prints. Error output is merged in, so a
// tool's complaint shows up in the failure message of the test that reads it. The exit status is
// dropped, and a pipe that cannot be opened gives an empty string.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return out;
  std::array<char, 4096> buf{};
  while (std::size_t n = fread(buf.data(), 1, buf.size(), pipe)) out.append(buf.data(), n);
  pclose(pipe);
  return out;
}

// What ReadInfo finds in pdfinfo's report. A value it does not find stays 0, so an unreadable PDF
// fails the comparisons instead of throwing.
struct PdfInfo {
  int pages = 0;
  double width = 0, height = 0;  // points
};

PdfInfo ReadInfo(const fs::path& file) {
  PdfInfo info;
  // Held in a named string because the matches in m point into it. The quotes keep a file name
  // with blanks, such as "A4 portrait.pdf", one argument.
  const std::string out = Shell("pdfinfo '" + file.string() + "'");
  std::smatch m;
  if (std::regex_search(out, m, std::regex(R"(Pages:\s+(\d+))"))) info.pages = std::stoi(m[1]);
  if (std::regex_search(out, m, std::regex(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)"))) {
    info.width = std::stod(m[1]);
    info.height = std::stod(m[2]);
  }
  return info;
}

// Gives the text of a single page: first and last page are the same number, and the closing dash
// sends the text to standard output, where Shell collects it.
std::string PageText(const fs::path& file, int page) {
  const std::string p = std::to_string(page);
  return Shell("pdftotext -layout -f " + p + " -l " + p + " '" + file.string() + "' -");
}

// Gives each test a new TPrinter set to the PDF printer and a folder for its output. The process
// id in the folder's name keeps test processes running at the same time apart.
class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("orv-printers-" + std::to_string(getpid()));
    fs::create_directories(dir);
    printer = std::make_unique<TPrinter>();
    const int pdf = printer->GetPrinters()->IndexOf(kPdfPrinterName);
    // IndexOf answers -1 for a name not in the list. A fatal failure here keeps the test body from
    // running without the PDF printer selected.
    ASSERT_GE(pdf, 0) << "the PDF printer is always listed";
    printer->SetPrinterIndex(pdf);
  }
  void TearDown() override {
    // The printer goes first, while the folder its jobs wrote to still exists.
    printer.reset();
    fs::remove_all(dir);
  }
  String Target(const char* name) { return Utf8ToString((dir / name).string()); }
  // Changes the paper in the printer's own device mode, in place. A failed assertion leaves only
  // this helper: the calling test records the failure and runs on.
  void SetPaper(short paper) {
    String device, driver, port;
    HGLOBAL mode = nullptr;
    printer->GetPrinter(device, driver, port, mode);
    ASSERT_NE(mode, nullptr);
    auto* dm = static_cast<DEVMODEW*>(GlobalLock(mode));
    // The paper bit is added to the mask, so the other fields already marked as set keep their
    // marks.
    dm->dmFields |= DM_PAPERSIZE;
    dm->dmPaperSize = paper;
    GlobalUnlock(mode);
    // The printer takes a changed device mode when its index is set again.
    printer->SetPrinterIndex(printer->GetPrinterIndex());
  }

  fs::path dir;
  std::unique_ptr<TPrinter> printer;
};

TEST_F(PrinterTest, TwoPagesOfTextAndShapesReadBack) {
  printer->SetFileName(Target("two.pdf"));
  printer->SetTitle(u"Zwei Seiten");
  printer->BeginDoc();
  EXPECT_TRUE(printer->GetPrinting());
  // The same canvas pointer draws on both pages; it is not fetched again after NewPage.
  TCanvas* c = printer->GetCanvas();
  c->GetFont()->SetName(u"Arial");
  c->GetFont()->SetSize(12);
  c->TextOut(300, 300, u"Erste Seite mit Umlauten äöü");
  c->GetBrush()->SetColor(clBlue);
  c->Rectangle(300, 600, 1200, 900);
  c->Ellipse(1300, 600, 1800, 900);
  printer->NewPage();
  EXPECT_EQ(printer->GetPageNumber(), 2);
  c->TextOut(300, 300, u"Zweite Seite");
  c->MoveTo(300, 500);
  c->LineTo(2000, 500);
  printer->EndDoc();
  EXPECT_FALSE(printer->GetPrinting());

  const fs::path file = dir / "two.pdf";
  ASSERT_TRUE(fs::exists(file));
  // No partly written file may be left beside the finished one.
  EXPECT_FALSE(fs::exists(dir / "two.pdf.part"));
  EXPECT_EQ(ReadInfo(file).pages, 2);
  EXPECT_NE(PageText(file, 1).find("Erste Seite mit Umlauten äöü"), std::string::npos) << PageText(file, 1);
  // Each page must hold only its own text, so the second page's words may not turn up on the
  // first.
  EXPECT_EQ(PageText(file, 1).find("Zweite"), std::string::npos);
  EXPECT_NE(PageText(file, 2).find("Zweite Seite"), std::string::npos) << PageText(file, 2);
  // The shapes were drawn: the first page carries them as an image.
  EXPECT_TRUE(std::regex_search(Shell("pdfimages -list '" + file.string() + "'"), std::regex(R"((^|\n)\s*1\s+\d+\s+image)")));
}

// One paper and orientation with the page size expected in the PDF. A4 is 210 x 297 mm, and 210 /
// 25.4 * 72 gives 595.3 points.
struct PaperCase {
  const char* name;
  short paper;
  TPrinterOrientation orientation;
  double width, height;  // points
};

TEST_F(PrinterTest, PaperSizeAndOrientationSetThePage) {
  const PaperCase cases[] = {
      {"A4 portrait", DMPAPER_A4, poPortrait, 595.3, 841.9},
      {"A4 landscape", DMPAPER_A4, poLandscape, 841.9, 595.3},
      {"Letter portrait", DMPAPER_LETTER, poPortrait, 612, 792},
      {"Letter landscape", DMPAPER_LETTER, poLandscape, 792, 612},
  };
  for (const PaperCase& pc : cases) {
    SCOPED_TRACE(pc.name);
    // One printer serves all the cases, so paper and orientation are both set in every round;
    // otherwise a case would inherit those of the one before.
    SetPaper(pc.paper);
    printer->SetOrientation(pc.orientation);
    EXPECT_EQ(printer->GetOrientation(), pc.orientation);
    const std::string name = std::string(pc.name) + ".pdf";
    printer->SetFileName(Target(name.c_str()));
    printer->BeginDoc();
    printer->GetCanvas()->TextOut(100, 100, u"Seite");
    printer->EndDoc();
    const PdfInfo info = ReadInfo(dir / name);
    EXPECT_EQ(info.pages, 1);
    // The page is made of whole pixels, hence the tolerance: 2480 pixels at 300 dots per inch are
    // 595.2 points, not 595.3.
    EXPECT_NEAR(info.width, pc.width, 1.0);
    EXPECT_NEAR(info.height, pc.height, 1.0);
  }
}

TEST_F(PrinterTest, DeviceCapsAndEscapesOfThePage) {
  // A device cap and its expected value in each orientation. Turning the page swaps width and
  // height, while resolution, offsets and technology stay.
  struct Cap {
    const char* name;
    int index;
    int portrait, landscape;
  };
  // A4 at 300 dots per inch: 210 x 297 mm.
  const Cap caps[] = {
      {"LOGPIXELSX", LOGPIXELSX, 300, 300},         {"LOGPIXELSY", LOGPIXELSY, 300, 300},
      {"PHYSICALWIDTH", PHYSICALWIDTH, 2480, 3508}, {"PHYSICALHEIGHT", PHYSICALHEIGHT, 3508, 2480},
      {"PHYSICALOFFSETX", PHYSICALOFFSETX, 0, 0},   {"PHYSICALOFFSETY", PHYSICALOFFSETY, 0, 0},
      {"HORZRES", HORZRES, 2480, 3508},             {"VERTRES", VERTRES, 3508, 2480},
      {"TECHNOLOGY", TECHNOLOGY, DT_RASPRINTER, DT_RASPRINTER},
  };
  SetPaper(DMPAPER_A4);
  for (TPrinterOrientation o : {poPortrait, poLandscape}) {
    printer->SetOrientation(o);
    // Fetched after the orientation is set, as the caps below must describe the turned page. No
    // job has to be running for this.
    HDC dc = printer->GetHandle();
    for (const Cap& cap : caps) {
      SCOPED_TRACE(cap.name);
      EXPECT_EQ(GetDeviceCaps(dc, cap.index), o == poPortrait ? cap.portrait : cap.landscape);
    }
    // The offset starts at -1 so that the zeros expected below prove the escape wrote them.
    POINT size{}, offset{-1, -1};
    EXPECT_GT(Escape(dc, GETPHYSPAGESIZE, 0, nullptr, &size), 0);
    EXPECT_GT(Escape(dc, GETPRINTINGOFFSET, 0, nullptr, &offset), 0);
    EXPECT_EQ(size.x, GetDeviceCaps(dc, PHYSICALWIDTH));
    EXPECT_EQ(size.y, GetDeviceCaps(dc, PHYSICALHEIGHT));
    EXPECT_EQ(offset.x, 0);
    EXPECT_EQ(offset.y, 0);
    EXPECT_EQ(printer->GetPageWidth(), GetDeviceCaps(dc, HORZRES));
  }
  // The screen's context knows no printer escapes.
  HDC screen = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  POINT size{};
  EXPECT_EQ(Escape(screen, GETPHYSPAGESIZE, 0, nullptr, &size), 0);
  DeleteDC(screen);
}

// Aborts a job already on its second page, then runs another with the same printer and the same
// file name.
TEST_F(PrinterTest, AbortLeavesNoFile) {
  const fs::path file = dir / "aborted.pdf";
  printer->SetFileName(Target("aborted.pdf"));
  printer->BeginDoc();
  printer->GetCanvas()->TextOut(100, 100, u"verworfen");
  printer->NewPage();
  printer->Abort();
  EXPECT_TRUE(printer->GetAborted());
  EXPECT_FALSE(printer->GetPrinting());
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(fs::exists(dir / "aborted.pdf.part"));
  // The printer is ready for the next job.
  printer->BeginDoc();
  // The aborted mark outlasts the job it belongs to and is cleared by the next BeginDoc.
  EXPECT_FALSE(printer->GetAborted());
  printer->EndDoc();
  EXPECT_TRUE(fs::exists(file));
}

// NewPage and EndDoc need a running job; BeginDoc and SetOrientation refuse one. The refused calls
// leave the running job intact, since EndDoc must still end it without throwing.
TEST_F(PrinterTest, MisuseIsRefused) {
  EXPECT_THROW(printer->NewPage(), EPrinter);
  EXPECT_THROW(printer->EndDoc(), EPrinter);
  EXPECT_THROW(printer->SetPrinter(u"kein Drucker", u"", u"", nullptr), EPrinter);
  printer->SetFileName(Target("busy.pdf"));
  printer->BeginDoc();
  EXPECT_THROW(printer->BeginDoc(), EPrinter);
  EXPECT_THROW(printer->SetOrientation(poLandscape), EPrinter);
  printer->EndDoc();
  // A folder that does not exist: the job cannot start, and says so.
  printer->SetFileName(Target("missing/x.pdf"));
  // Setting the file name does not check the folder; the error comes from BeginDoc, which must
  // also leave the printer not printing.
  EXPECT_THROW(printer->BeginDoc(), EPrinter);
  EXPECT_FALSE(printer->GetPrinting());
}

TEST_F(PrinterTest, SetPrinterTakesTheDeviceMode) {
  HGLOBAL mode = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DEVMODEW));
  // Constructs the structure inside the locked block, so the memory still belongs to the handle
  // and is not deleted through this pointer.
  auto* dm = new (GlobalLock(mode)) DEVMODEW;
  dm->dmPaperSize = DMPAPER_LETTER;
  dm->dmOrientation = DMORIENT_LANDSCAPE;
  GlobalUnlock(mode);
  printer->SetPrinter(kPdfPrinterName, u"", u"", mode);
  EXPECT_EQ(printer->GetOrientation(), poLandscape);
  EXPECT_EQ(printer->GetPageWidth(), 3300);  // 11 inches at 300 dots per inch
  String device, driver, port;
  HGLOBAL now = nullptr;
  printer->GetPrinter(device, driver, port, now);
  // The printer hands back the very handle it was given, not a copy of the block.
  EXPECT_EQ(now, mode);
  EXPECT_EQ(device, kPdfPrinterName);
}

// A printer whose server describes it with the PPD file Debian's ghostscript
// ships for an inkjet (cbjc800: A4 printable from 18.4 pt left, 8.5 pt top,
// 18.4 pt right and 27.1 pt bottom).
std::string InkjetPpd() {
  // The folder between ghostscript and lib may have any name; the first one holding the file is
  // used.
  for (const auto& entry : fs::directory_iterator("/usr/share/ghostscript")) {
    const fs::path path = entry.path() / "lib" / "cbjc800.ppd";
    if (fs::exists(path)) return Shell("cat '" + path.string() + "'");
  }
  return std::string();
}

// Removes the PPD source however the test ends, also when an assertion returns early. The source
// set below refers to the test's local variables and must not outlive them.
struct PpdSourceGuard {
  ~PpdSourceGuard() { SetPrinterPpdSource(nullptr); }
};

TEST_F(PrinterTest, APrintersPpdFileGivesItsPageMargins) {
  const std::string ppd = InkjetPpd();
  if (ppd.empty()) ORV_SKIP_WITHOUT_TOOL() << "ghostscript's PPD files are not installed";
  PpdSourceGuard guard;
  std::vector<String> asked;
  // Stands in for the print server: the PPD text for one device name, an empty string for others,
  // whose page then has no margins.
  SetPrinterPpdSource([&](const String& name) {
    asked.push_back(name);
    return name == u"Tintenstrahl" ? ppd : std::string();
  });
  // Expected caps in pixels. Upright, the width is 2480 - 77 - 77 = 2326 and the height 3508 - 35
  // - 113 = 3360. In landscape the paper's bottom margin of 113 comes to lie on the left and its
  // top margin of 35 on the right.
  struct Case {
    const char16_t* device;
    short orientation;
    int offsetX, offsetY, horzRes, vertRes, physWidth, physHeight;
  };
  // A4 at 300 dpi is 2480 x 3508; the margins 77, 35, 77 and 113 pixels.
  const Case cases[] = {
      {u"Tintenstrahl", DMORIENT_PORTRAIT, 77, 35, 2480 - 77 - 77, 3508 - 35 - 113, 2480, 3508},
      {u"Tintenstrahl", DMORIENT_LANDSCAPE, 113, 77, 3508 - 113 - 35, 2480 - 77 - 77, 3508, 2480},
      {u"Ohne PPD", DMORIENT_PORTRAIT, 0, 0, 2480, 3508, 2480, 3508},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.device) + (c.orientation == DMORIENT_LANDSCAPE ? " landscape" : ""));
    DEVMODEW dm;
    dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE;
    dm.dmOrientation = c.orientation;
    dm.dmPaperSize = DMPAPER_A4;
    HDC dc = CreateDCW(u"WINSPOOL", c.device, nullptr, &dm);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETX), c.offsetX);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETY), c.offsetY);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), c.horzRes);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), c.vertRes);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), c.physWidth);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALHEIGHT), c.physHeight);
    POINT size{}, offset{};
    EXPECT_GT(Escape(dc, GETPHYSPAGESIZE, 0, nullptr, &size), 0);
    EXPECT_GT(Escape(dc, GETPRINTINGOFFSET, 0, nullptr, &offset), 0);
    EXPECT_EQ(size.x, c.physWidth);
    EXPECT_EQ(offset.y, c.offsetY);
    DeleteDC(dc);
  }
  // Holds when each CreateDCW asks once, even for a name asked before, and reading caps and
  // escapes asks no more.
  EXPECT_EQ(asked.size(), 3u);

  // A page printed there: the PDF page is the whole paper, and what is drawn
  // at the context's (0, 0) lies at the printable area's corner.
  DEVMODEW dm;
  dm.dmPaperSize = DMPAPER_A4;
  HDC dc = CreateDCW(u"WINSPOOL", u"Tintenstrahl", nullptr, &dm);
  ASSERT_NE(dc, nullptr);
  const String file = Target("rand.pdf");
  DOCINFOW info;
  // Points into the string's own buffer, so file has to stay alive and unchanged while the job is
  // started.
  info.lpszOutput = file.c_str();
  ASSERT_GT(StartDocW(dc, &info), 0);
  ASSERT_GT(StartPage(dc), 0);
  // A negative height asks for the size of the characters without their internal leading: 60
  // pixels, or 14.4 points at 300 dots per inch.
  HFONT font = CreateFontW(-60, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, u"DejaVu Sans");
  HGDIOBJ old = SelectObject(dc, font);
  SetTextAlign(dc, TA_LEFT | TA_TOP);
  TextOutW(dc, 0, 0, u"Ecke", 4);
  // The old font is selected back first, because a font must not be deleted while a context still
  // uses it.
  SelectObject(dc, old);
  DeleteObject(font);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
  const PdfInfo pdf = ReadInfo(dir / "rand.pdf");
  // The printable width alone would be 2326 pixels, or 558.2 points, well outside the tolerance.
  EXPECT_NEAR(pdf.width, 595.3, 0.5);
  EXPECT_NEAR(pdf.height, 841.9, 0.5);
  std::smatch m;
  const std::string words = Shell("pdftotext -bbox '" + (dir / "rand.pdf").string() + "' -");
  // The raw string needs its own delimiter because the pattern itself contains a bracket followed
  // by a quote.
  ASSERT_TRUE(std::regex_search(words, m, std::regex(R"re(xMin="([\d.]+)" yMin="([\d.]+)"[^>]*>Ecke<)re"))) << words;
  // The context's origin lies 77 pixels right and 35 down, which is 18.5 and 8.4 points. Text
  // placed from the paper's corner would start near 0 and fail.
  EXPECT_NEAR(std::stod(m[1]), 18.4, 2.0);
  EXPECT_NEAR(std::stod(m[2]), 8.5, 3.0);
}

}  // namespace

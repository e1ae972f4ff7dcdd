// Printing a rich edit on the PDF printer, read back with poppler's pdfinfo
// and pdftotext: one sheet per page with its header and footer, a page range,
// a header handler that leaves a page out, a failing page that ends the job,
// and the printable rectangle inside the margins.
#include "keyflow/richedit/kfrichprint.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "keyflow/richedit/kfrichedit.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/Print.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/Printers.h"
#include "tests/keyflow/richedit/KfRichEditTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Error output is folded into the result and the exit status is not looked at, so a tool that is
// absent or fails yields its message as text. If the pipe cannot be opened, the result is empty.
std::string ShellRichprint(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return out;
  std::array<char, 4096> buf{};
  while (std::size_t n = fread(buf.data(), 1, buf.size(), pipe)) out.append(buf.data(), n);
  pclose(pipe);
  return out;
}

int PdfPages(const fs::path& file) {
  std::smatch m;
  // The matches point into this string, so it needs a name that outlives them. Output without a
  // page count, as for a file that does not exist, gives 0.
  const std::string out = ShellRichprint("pdfinfo '" + file.string() + "'");
  return std::regex_search(out, m, std::regex(R"(Pages:\s+(\d+))")) ? std::stoi(m[1]) : 0;
}

// The page is the sheet's position in the PDF, which differs from the document's page number once
// a range is printed. The -layout switch keeps the text in its place on the sheet, which the
// checks for above and below rely on.
std::string PageText(const fs::path& file, int page) {
  const std::string p = std::to_string(page);
  return ShellRichprint("pdftotext -layout -f " + p + " -l " + p + " '" + file.string() + "' -");
}

// Lines of 100-point text: six of them fill an A4 page inside margins of an inch.
std::string BigLines(int count) {
  // \fs counts half points, so 200 is 100 points. No \par follows the last line, as it would add
  // an empty paragraph.
  std::string rtf = "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs200 ";
  for (int i = 1; i <= count; ++i) rtf += "Z" + std::to_string(i) + (i < count ? "\\par " : "");
  return rtf + "}";
}

// Prints through a printer object of its own, put in place of the global one for the length of a
// test, and records which pages the header and footer handlers saw.
class KfRichPrintTest : public KfRichEditTestBase {
 protected:
  void SetUp() override {
    KfRichEditTestBase::SetUp();
    // The process id keeps test processes that run at the same time out of each other's files.
    dir = fs::temp_directory_path() / ("orv-richprint-" + std::to_string(getpid()));
    fs::create_directories(dir);
    printer = new TPrinter;
    previous = SetPrinter(printer);
    printer->SetPrinterIndex(printer->GetPrinters()->IndexOf(kPdfPrinterName));
    edit = Make<TkfCustomRichEdit>();
    edit->SetBounds(0, 0, 300, 200);
    edit->HandleNeeded();
    edit->GetPrintHeader()->SetLeftText(u"Kopf");
    edit->GetPrintFooter()->SetRightText(u"Fuss");
    // Each handler names the page in its centre text and notes the number.
    edit->OnPrintHeader = [this](TkfCustomRichEdit*, TRect, int page, String&, String& center, String&, bool&) {
      headerPages.push_back(page);
      center = u"Kopfseite" + IntToStr(page);
    };
    edit->OnPrintFooter = [this](TkfCustomRichEdit*, TRect, int page, String&, String& center, String&, bool&) {
      footerPages.push_back(page);
      center = u"Fussseite" + IntToStr(page);
    };
  }
  void TearDown() override {
    KfRichEditTestBase::TearDown();
    // Putting the old printer back returns the test's own one, which is deleted here. The base
    // class is torn down first, while that printer is still installed.
    delete SetPrinter(previous);
    fs::remove_all(dir);
  }
  fs::path PrintTo(const char* name) {
    const fs::path file = dir / name;
    // The name has to be set before Print, because the job is opened with it.
    printer->SetFileName(Utf8ToString(file.string()));
    edit->Print(u"Auftrag");
    return file;
  }

  fs::path dir;
  TPrinter* printer = nullptr;
  TPrinter* previous = nullptr;
  TkfCustomRichEdit* edit = nullptr;
  std::vector<int> headerPages, footerPages;
};

TEST_F(KfRichPrintTest, EveryPageGetsItsSheetHeaderAndFooter) {
  // Fifteen lines at six a page give three pages: Z1 to Z6, Z7 to Z12 and Z13 to Z15.
  LoadRtf(edit, BigLines(15));
  const fs::path file = PrintTo("three.pdf");
  EXPECT_EQ(edit->TotalPages, 3);
  ASSERT_EQ(PdfPages(file), 3);
  EXPECT_EQ(headerPages, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(footerPages, (std::vector<int>{1, 2, 3}));
  for (int page = 1; page <= 3; ++page) {
    const std::string text = PageText(file, page);
    const std::string n = std::to_string(page);
    EXPECT_NE(text.find("Kopf"), std::string::npos) << text;
    EXPECT_NE(text.find("Kopfseite" + n), std::string::npos) << text;
    EXPECT_NE(text.find("Fussseite" + n), std::string::npos) << text;
    EXPECT_NE(text.find("Fuss"), std::string::npos) << text;
  }
  // The header stands above the text, the footer below it.
  const std::string first = PageText(file, 1);
  EXPECT_LT(first.find("Kopfseite1"), first.find("Z1"));
  EXPECT_GT(first.find("Fussseite1"), first.find("Z6"));
  EXPECT_EQ(PageText(file, 3).find("Z12"), std::string::npos);
  EXPECT_NE(PageText(file, 3).find("Z13"), std::string::npos);
}

TEST_F(KfRichPrintTest, ARangePrintsOnlyItsPagesAndEndsOnTheLastOfThem) {
  struct Case {
    int first, last;
    std::vector<int> pages;   // the pages printed, in order
  };
  // Zero leaves that end of the range open: 2 and 0 print pages 2 and 3, 0 and 1 print page 1.
  const Case cases[] = {
      {2, 2, {2}},
      {1, 2, {1, 2}},     // no empty sheet after the range
      {2, 0, {2, 3}},
      {0, 1, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << ".." << c.last);
    LoadRtf(edit, BigLines(15));
    headerPages.clear();
    footerPages.clear();
    edit->Patch[kfrpFirstPage] = c.first;
    edit->Patch[kfrpLastPage] = c.last;
    const fs::path file = PrintTo("range.pdf");
    EXPECT_EQ(headerPages, c.pages);
    EXPECT_EQ(footerPages, c.pages);
    ASSERT_EQ(PdfPages(file), static_cast<int>(c.pages.size()));
    // The footer carries the document's page number, not the sheet's: for the range 2 and 0, sheet
    // 1 shows Fussseite2.
    for (std::size_t i = 0; i < c.pages.size(); ++i)
      EXPECT_NE(PageText(file, static_cast<int>(i) + 1).find("Fussseite" + std::to_string(c.pages[i])),
                std::string::npos);
    // Print clears both ends, so a range applies to one job and has to be set again before the
    // next.
    EXPECT_EQ(edit->Patch[kfrpFirstPage], Variant(0));
    EXPECT_EQ(edit->Patch[kfrpLastPage], Variant(0));
  }
}

TEST_F(KfRichPrintTest, AHeaderHandlerThatAbortsLeavesItsPageOut) {
  LoadRtf(edit, BigLines(15));
  edit->OnPrintHeader = [this](TkfCustomRichEdit*, TRect, int page, String&, String&, String&, bool&) {
    headerPages.push_back(page);
    // Abort raises the silent exception, which Print takes as a request to skip: page 1 gets no
    // sheet and its footer handler is not called, while pages 2 and 3 go on.
    if (page == 1) Abort();
  };
  const fs::path file = PrintTo("abort.pdf");
  EXPECT_EQ(footerPages, (std::vector<int>{2, 3}));
  ASSERT_EQ(PdfPages(file), 2);
  // Sheet 1 now holds page 2 with Z10 to Z12 on it; the line break in the search keeps those from
  // matching as Z1.
  EXPECT_EQ(PageText(file, 1).find("Z1\n"), std::string::npos);
  EXPECT_NE(PageText(file, 1).find("Z7"), std::string::npos);
}

TEST_F(KfRichPrintTest, AFailingPageEndsTheJobWithoutOutput) {
  LoadRtf(edit, BigLines(15));
  // A value other than 0, so that the check after the failure can tell whether the range was
  // cleared.
  edit->Patch[kfrpLastPage] = 3;
  // A header or a footer that fails on page 2.
  const std::function<void()> failures[] = {
      [this] {
        edit->OnPrintHeader = [](TkfCustomRichEdit*, TRect, int n, String&, String&, String&, bool&) {
          if (n == 2) throw Exception(u"Kopf kaputt");
        };
      },
      [this] {
        edit->OnPrintFooter = [](TkfCustomRichEdit*, TRect, int n, String&, String&, String&, bool&) {
          if (n == 2) throw Exception(u"Fuss kaputt");
        };
      },
  };
  for (const auto& fail : failures) {
    fail();
    const fs::path file = dir / "failed.pdf";
    printer->SetFileName(Utf8ToString(file.string()));
    // Page 1 has already gone through when page 2 fails. The exception must reach the caller and
    // the job must be aborted, leaving no file with the finished page behind.
    EXPECT_THROW(edit->Print(u"Auftrag"), Exception);
    EXPECT_FALSE(printer->GetPrinting());
    EXPECT_TRUE(printer->GetAborted());
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(edit->Patch[kfrpLastPage], Variant(0));
    edit->Patch[kfrpLastPage] = 3;
  }
  // A job that cannot start: the error comes through and the range is gone.
  printer->SetFileName(Utf8ToString((dir / "missing" / "x.pdf").string()));
  // The directory was not created, so the file cannot be opened. EPrinter, and not the plain
  // Exception of the handlers, shows that the job ended before page 2.
  EXPECT_THROW(edit->Print(u"Auftrag"), EPrinter);
  EXPECT_EQ(edit->Patch[kfrpLastPage], Variant(0));
}

TEST_F(KfRichPrintTest, ShortAndEmptyTextsPrintOnePage) {
  // A text without content still gives one sheet with its header, not an empty job.
  for (const char* rtf : {"{\\rtf1 Eine Zeile}", "{\\rtf1 }"}) {
    LoadRtf(edit, rtf);
    headerPages.clear();
    const fs::path file = PrintTo("one.pdf");
    EXPECT_EQ(edit->TotalPages, 1) << rtf;
    EXPECT_EQ(PdfPages(file), 1) << rtf;
    EXPECT_NE(PageText(file, 1).find("Kopfseite1"), std::string::npos) << rtf;
  }
}

TEST_F(KfRichPrintTest, PrinterRectLiesInsideTheMarginsAndThePage) {
  HDC dc = printer->GetHandle();
  // Device pixels become twips; multiplying before dividing keeps whole-number arithmetic from
  // dropping the fraction of an inch.
  const int pageWidth = GetDeviceCaps(dc, PHYSICALWIDTH) * 1440 / GetDeviceCaps(dc, LOGPIXELSX);
  const int pageHeight = GetDeviceCaps(dc, PHYSICALHEIGHT) * 1440 / GetDeviceCaps(dc, LOGPIXELSY);
  struct Case {
    TkfMeasurementUnits units;
    double left, top, right, bottom;
    TRect expected;
  };
  // Margins count in the editor's unit: 1 inch and 2.54 cm both give 1440 twips, 2 inches and 5.08
  // cm give 2880. Right and bottom are taken off the far edge of the page. In the last row the
  // left edge stops at the page width and the right edge moves out to it despite its margin of 1,
  // so the width is 0 and not negative.
  const Case cases[] = {
      {muInches, 1, 1, 1, 1, TRect{1440, 1440, pageWidth - 1440, pageHeight - 1440}},
      {muInches, 0.5, 2, 0, 0, TRect{720, 2880, pageWidth, pageHeight}},
      {muCentimeters, 2.54, 5.08, 2.54, 2.54, TRect{1440, 2880, pageWidth - 1440, pageHeight - 1440}},
      // Margins wider than the page: the text area shrinks to nothing at the page's edge.
      {muInches, 100, 100, 1, 1, TRect{pageWidth, pageHeight, pageWidth, pageHeight}},
  };
  for (const Case& c : cases) {
    edit->SetMeasurementUnits(c.units);
    TkfPrintMargins* m = edit->GetPrintMargins();
    m->SetLeft(c.left);
    m->SetTop(c.top);
    m->SetRight(c.right);
    m->SetBottom(c.bottom);
    EXPECT_EQ(edit->GetPrinterRect(), c.expected) << c.left << " " << c.top;
  }
}

TEST_F(KfRichPrintTest, SettingsCopyOnlyFromTheirOwnKind) {
  TkfRTFHeaderFooter header;
  header.SetLeftText(u"L");
  header.SetLineSeparator(true);
  header.GetFont()->SetName(u"Courier New");
  header.SetVertMargin(0.25);
  edit->SetPrintHeader(&header);
  EXPECT_EQ(edit->GetPrintHeader()->GetLeftText(), u"L");
  EXPECT_TRUE(edit->GetPrintHeader()->GetLineSeparator());
  EXPECT_EQ(edit->GetPrintHeader()->GetFont()->GetName(), u"Courier New");
  EXPECT_EQ(edit->GetPrintHeader()->GetVertMargin(), 0.25);
  TkfPrintMargins margins;
  margins.SetLeft(3);
  // A header is not a margins object, so Assign leaves the left margin at its preset 1.0 and
  // raises nothing; the real margins object passed next changes it to 3.
  edit->GetPrintMargins()->Assign(&header);
  EXPECT_EQ(edit->GetPrintMargins()->GetLeft(), 1.0);
  edit->SetPrintMargins(&margins);
  EXPECT_EQ(edit->GetPrintMargins()->GetLeft(), 3.0);
}

}  // namespace

namespace {

TEST_F(KfRichPrintTest, PrinterWidthTextIsAsWideAsThePrintedText) {
  const int ppi = Screen->GetPixelsPerInch();
  edit->SetEditWidth(rewPrinterSize);
  for (const double side : {1.0, 0.5, 0.0}) {
    edit->GetPrintMargins()->SetLeft(side);
    edit->GetPrintMargins()->SetRight(side);
    edit->SetPrintPageSize(DMPAPER_A4);  // lays the text out again on an A4 page
    // Fetched after the page size is set, so that the capabilities describe the A4 page.
    HDC dc = printer->GetHandle();
    const double pageInches = static_cast<double>(GetDeviceCaps(dc, PHYSICALWIDTH)) / GetDeviceCaps(dc, LOGPIXELSX);
    RECT r{};
    SendMessage(edit->GetHandle(), EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
    // The width is the page less both margins in screen pixels, cut to a whole number, plus a
    // fixed 4. A4 is about 8.27 inches wide: with 1-inch margins at 96 pixels per inch, 6.27 x 96
    // = 601.9 gives 601, and 605 in all.
    EXPECT_EQ(r.right - r.left, static_cast<int>((pageInches - 2 * side) * ppi) + 4) << side;
  }
}

}  // namespace

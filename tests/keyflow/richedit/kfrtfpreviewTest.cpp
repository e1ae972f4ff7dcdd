// The print preview: the text split into printer pages once, a page drawn
// with its header and footer, the zoom layouts, the page keys, and printing
// a range chosen in the print dialog.
#include "keyflow/richedit/kfrtfpreview.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "keyflow/edits/kfdbcombobox.h"
#include "keyflow/edits/kfdbspin.h"
#include "keyflow/richedit/kfrichedit.h"
#include "keyflow/richedit/kfrichprint.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/ScrollBox.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/keyflow/richedit/KfRichEditTestSupport.h"

namespace fs = std::filesystem;

namespace {

// The command goes through the shell with its error output folded into the result, so a test that
// streams the text on failure also shows what the tool complained about. If the pipe can't be
// opened the result is empty. The exit status is not passed on, so callers judge by the text
// alone.
std::string ShellRtfpreview(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return out;
  std::array<char, 4096> buf{};
  while (std::size_t n = fread(buf.data(), 1, buf.size(), pipe)) out.append(buf.data(), n);
  pclose(pipe);
  return out;
}

// Lines of 100-point text: six of them fill an A4 page inside margins of an inch.
std::string BigLinesRtfpreview(int count) {
  // RTF gives font sizes in half-points, so \fs200 is 100 points.
  std::string rtf = "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs200 ";
  // The paragraph mark stands between lines but not after the last one, so no empty paragraph is
  // added that could take up room on a page.
  for (int i = 1; i <= count; ++i) rtf += "Z" + std::to_string(i) + (i < count ? "\\par " : "");
  return rtf + "}";
}

// Looks a control up by its component name on the form that owns a window handle. The result is
// null when the handle belongs to no known control, when the name is missing, or when the
// component is of another type than T.
template <typename T>
T* DialogControlRtfpreview(HWND window, const String& name) {
  TWinControl* form = FindControl(window);
  return form ? dynamic_cast<T*>(form->FindComponent(name)) : nullptr;
}

// The fixture puts its own PDF printer in place of the global one for the length of a test, and
// logs the page numbers drawn through the footer event.
class KfRtfPreviewTest : public KfRichEditTestBase {
 protected:
  void SetUp() override {
    KfRichEditTestBase::SetUp();
    printer = new TPrinter;
    // SetPrinter hands back the printer it replaces. It is kept so that TearDown can put it back.
    previous = SetPrinter(printer);
    printer->SetPrinterIndex(printer->GetPrinters()->IndexOf(kPdfPrinterName));
    edit = Make<TkfCustomRichEdit>();
    edit->SetBounds(0, 0, 300, 200);
    edit->HandleNeeded();
    // The footer event doubles as a probe: the page number it receives is logged, which tells the
    // tests which pages were drawn and in what order.
    edit->OnPrintFooter = [this](TkfCustomRichEdit*, TRect, int page, String&, String& center, String&, bool&) {
      footerPages.push_back(page);
      center = u"Fussseite" + IntToStr(page);
    };
  }
  // The preview goes first, while the edit it was set up with still exists. The last line
  // reinstates the former printer and deletes the one it gets back, which is the test's own. A
  // test that skips Open leaves preview null, and deleting that does nothing.
  void TearDown() override {
    delete preview;
    KfRichEditTestBase::TearDown();
    delete SetPrinter(previous);
  }
  // The text has to be loaded before SetupPreview, which is given the edit to work on. Pumping
  // after Show lets pending messages run before a test looks at the form.
  void Open(const std::string& rtf) {
    LoadRtf(edit, rtf);
    preview = CreateComponent<TkfRtfPreviewForm>(Application);
    preview->SetupPreview(edit);
    preview->Show();
    Pump();
  }

  TPrinter* printer = nullptr;
  TPrinter* previous = nullptr;
  TkfCustomRichEdit* edit = nullptr;
  TkfRtfPreviewForm* preview = nullptr;
  std::vector<int> footerPages;
};

// At six lines a page, 15 lines make pages of 6, 6 and 3.
TEST_F(KfRtfPreviewTest, TextIsSplitIntoPagesOnce) {
  Open(BigLinesRtfpreview(15));
  EXPECT_EQ(preview->GetNumPages(), 3);
  EXPECT_EQ(edit->TotalPages, 3);
  EXPECT_EQ(preview->kfDBSpinEdit1->GetMaxValue(), 3);
  EXPECT_EQ(preview->PageRange(0).cpMin, 0);
  // PageRange counts from 0 and its cpMax is inclusive, so the next page starts one character
  // later, with no gap or overlap.
  for (int i = 1; i < 3; ++i) EXPECT_EQ(preview->PageRange(i).cpMin, preview->PageRange(i - 1).cpMax + 1) << i;
  GETTEXTLENGTHEX gtl;
  gtl.flags = GTL_NUMCHARS;
  // The last page ends on the last character, whose index is the character count less one.
  EXPECT_EQ(preview->PageRange(2).cpMax, edit->Perform(EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&gtl), 0) - 1);
  // The picture is a white sheet of the page's proportions.
  TMetafile* picture = preview->GetMetafile();
  ASSERT_FALSE(picture->GetEmpty());
  // The picture is measured in metric units and the printer page in device dots, so the ratios of
  // height to width are compared and not the sizes.
  EXPECT_NEAR(static_cast<double>(picture->GetMMHeight()) / picture->GetMMWidth(),
              static_cast<double>(printer->GetPageHeight()) / printer->GetPageWidth(), 0.01);
  TBitmap sheet;
  sheet.SetWidth(100);
  sheet.SetHeight(141);
  // With a red ground underneath, a white pixel near the top edge can only have come from the
  // picture.
  sheet.GetCanvas()->GetBrush()->SetColor(clRed);
  sheet.GetCanvas()->FillRect(TRect{0, 0, 100, 141});
  sheet.GetCanvas()->StretchDraw(TRect{0, 0, 100, 141}, picture);
  EXPECT_EQ(ColorToRGB(sheet.GetCanvas()->GetPixel(50, 2)), ColorToRGB(clWhite));
  EXPECT_EQ(footerPages.back(), 1) << "the page shown is the spin edit's";

  // Turning the pages shows them without splitting the text again.
  const CHARRANGE second = preview->PageRange(1);
  // The spin edit and the footer count pages from 1, so value 2 is the page at PageRange(1).
  preview->kfDBSpinEdit1->SetValue(2);
  EXPECT_EQ(footerPages.back(), 2);
  EXPECT_EQ(preview->PageRange(1).cpMin, second.cpMin);
}

// The page count is 0, yet page 1 is drawn exactly once while the form opens.
TEST_F(KfRtfPreviewTest, AnEmptyTextHasNoPagesButShowsAnEmptyOne) {
  Open("{\\rtf1 }");
  EXPECT_EQ(preview->GetNumPages(), 0);
  EXPECT_EQ(preview->kfDBSpinEdit1->GetMaxValue(), 0);
  EXPECT_FALSE(preview->GetMetafile()->GetEmpty());
  EXPECT_EQ(footerPages, std::vector<int>{1}) << "with its footer";
}

TEST_F(KfRtfPreviewTest, PageTableGrowsInSteps) {
  Open("{\\rtf1 kurz}");
  EXPECT_EQ(preview->PageCapacity(), 256);
  // Asking for an index past the table enlarges it to that index plus 32, here 331, and does not
  // double it.
  preview->ShowPage(299);
  EXPECT_EQ(preview->PageCapacity(), 299 + 32);
}

TEST_F(KfRtfPreviewTest, ZoomLaysOutThePageBox) {
  Open("{\\rtf1 kurz}");
  preview->SetBounds(0, 0, 711, 600);
  Pump();
  const int ppi = Screen->GetPixelsPerInch();
  const int m = ppi / 10;
  HDC dc = printer->GetHandle();
  const int pw = printer->GetPageWidth(), ph = printer->GetPageHeight();
  TScrollBox* box = preview->ScrollBox1;
  TPaintBox* page = preview->PaintBox1;
  // The item is the zoom combo's index, and -1 marks a side that is checked against the page's
  // proportions instead. At 96 pixels per inch, a 600 dpi page 4960 dots wide gives 793 + 4 = 797
  // at 100%. At 50% the 793 is halved to 396 before the 4 is added, which gives 400.
  const struct {
    int item;
    int width, height;
  } cases[] = {
      {2, pw * ppi / GetDeviceCaps(dc, LOGPIXELSX) + 4, ph * ppi / GetDeviceCaps(dc, LOGPIXELSY) + 4},  // 100%
      {4, static_cast<int>(pw * ppi / GetDeviceCaps(dc, LOGPIXELSX) * 0.5) + 4,
       static_cast<int>(ph * ppi / GetDeviceCaps(dc, LOGPIXELSY) * 0.5) + 4},  // 50%
      // Fit Width leaves room for the vertical scroll bar.
      {5, box->GetWidth() - static_cast<int>(m * 2.5 + GetSystemMetrics(SM_CXHTHUMB) + 1), -1},
      // A portrait page is as high as the box.
      {6, -1, box->GetHeight() - 2 * m},
  };
  for (const auto& c : cases) {
    preview->zoomCombo->SetItemIndex(c.item);
    // The handler is called directly, so the test doesn't rely on the index assignment raising an
    // event.
    preview->ZoomComboChange(nullptr);
    EXPECT_EQ(page->GetLeft(), m);
    if (c.width >= 0) {
      EXPECT_NEAR(page->GetWidth(), c.width, 1) << c.item;
    }
    if (c.height >= 0) {
      EXPECT_EQ(page->GetHeight(), c.height) << c.item;
    }
    if (c.item == 5) {
      // The free side follows from the fitted one, give or take a pixel of rounding.
      EXPECT_NEAR(page->GetHeight(), page->GetWidth() * ph / pw, 1);
    }
    if (c.item == 6) {
      EXPECT_NEAR(page->GetWidth(), page->GetHeight() * pw / ph, 1);
    }
  }
}

TEST_F(KfRtfPreviewTest, PageKeysTurnPagesAndArrowsScroll) {
  Open(BigLinesRtfpreview(15));
  preview->zoomCombo->SetItemIndex(0);  // 500%: far taller than the box
  preview->ZoomComboChange(nullptr);
  // The handler takes the key by reference, hence a variable that is set again before each call.
  WORD key = VK_NEXT;
  preview->FormKeyDown(preview, key, TShiftState{});
  EXPECT_EQ(preview->kfDBSpinEdit1->GetValue(), 2);
  EXPECT_EQ(footerPages.back(), 2);
  key = VK_PRIOR;
  preview->FormKeyDown(preview, key, TShiftState{});
  EXPECT_EQ(preview->kfDBSpinEdit1->GetValue(), 1);

  TControlScrollBar* vert = preview->ScrollBox1->GetVertScrollBar();
  key = VK_DOWN;
  preview->FormKeyDown(preview, key, TShiftState{});
  // A zeroed key tells the caller that the handler has used it up.
  EXPECT_EQ(key, 0);
  EXPECT_EQ(vert->GetPosition(), vert->GetIncrement());
  // One Down was pressed, so three Ups go past the top and show that the position stops there.
  for (int i = 0; i < 3; ++i) {
    key = VK_UP;
    preview->FormKeyDown(preview, key, TShiftState{});
  }
  EXPECT_EQ(vert->GetPosition(), 1) << "the top is position 1";
}

TEST_F(KfRtfPreviewTest, PrintsTheRangeChosenAndClearsIt) {
  // The process id keeps test runs going on side by side from sharing a file.
  const fs::path file = fs::temp_directory_path() / ("orv-preview-" + std::to_string(getpid()) + ".pdf");
  printer->SetFileName(Utf8ToString(file.string()));
  Open(BigLinesRtfpreview(30));
  ASSERT_EQ(preview->GetNumPages(), 5);
  // This answers the print dialog in the user's place: it finds the page count preset as the upper
  // limit, picks pages 2 to 3 and confirms.
  SetModalAnswerer([&](const TModalRequest& r) {
    EXPECT_EQ(DialogControlRtfpreview<TEdit>(r.Window, u"ToEdit")->GetText(), u"5");
    DialogControlRtfpreview<TRadioButton>(r.Window, u"PagesRadio")->SetChecked(true);
    DialogControlRtfpreview<TEdit>(r.Window, u"FromEdit")->SetText(u"2");
    DialogControlRtfpreview<TEdit>(r.Window, u"ToEdit")->SetText(u"3");
    return static_cast<int>(mrOk);
  });
  // Opening the preview has already logged a page, so the log is emptied to hold just what
  // printing draws.
  footerPages.clear();
  preview->ToolButton2Click(nullptr);
  SetModalAnswerer(nullptr);
  EXPECT_EQ(footerPages, (std::vector<int>{2, 3}));
  EXPECT_EQ(edit->Patch[kfrpFirstPage], Variant(0));
  EXPECT_EQ(edit->Patch[kfrpLastPage], Variant(0));
  std::smatch m;
  // The match keeps iterators into the searched string, so the output needs a named variable that
  // lives as long as the match is read.
  const std::string info = ShellRtfpreview("pdfinfo '" + file.string() + "'");
  ASSERT_TRUE(std::regex_search(info, m, std::regex(R"(Pages:\s+(\d+))"))) << info;
  EXPECT_EQ(m[1], "2");
  fs::remove(file);
}

}  // namespace

// The page setup of a rich edit: margins in and out in the editor's unit,
// paper and orientation passing to the printer on OK only, the paper locked
// while the text wraps at the window, the device blocks it hands on, and the
// paper, margins and orientation of the document: offered when loaded, set
// on OK, read back by LibreOffice Writer.
#include "keyflow/richedit/kfrtfpagesetup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>

#include "keyflow/richedit/kfrichedit.h"
#include "keyflow/richedit/kfrichprint.h"
#include "platform/gdi/Print.h"
#include "platform/rtl/Lists.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/keyflow/richedit/KfRichEditTestSupport.h"
#include "tests/support/Office.h"
#include "tests/support/RunCommand.h"
#include "tests/support/Services.h"

namespace {

// Finds a control of the open dialog by its component name. The result is null when the window
// belongs to no known control, when no component has that name, or when the component is not a T.
// Callers that know the page setup is open use the pointer unchecked; the test with an invalid
// margin uses the null to tell another window from the dialog.
template <typename T>
T* DialogControl(HWND window, const String& name) {
  TWinControl* form = FindControl(window);
  return form ? dynamic_cast<T*>(form->FindComponent(name)) : nullptr;
}

// Gives each test a printer of its own, installed as the global one, so that orientation and paper
// chosen in one test do not reach the next. The dialog is run through Run, which presses the
// buttons in place of a person.
class KfPageSetupTest : public KfRichEditTestBase {
 protected:
  void SetUp() override {
    KfRichEditTestBase::SetUp();
    printer = new TPrinter;
    // SetPrinter returns the printer it replaces; it is kept so that TearDown can put it back.
    previous = SetPrinter(printer);
    printer->SetPrinterIndex(printer->GetPrinters()->IndexOf(kPdfPrinterName));
    edit = Make<TkfCustomRichEdit>();
  }
  // The base is torn down while the test's printer is still installed. Then SetPrinter reinstates
  // the earlier printer and returns the test's own, which is deleted.
  void TearDown() override {
    KfRichEditTestBase::TearDown();
    delete SetPrinter(previous);
  }
  // Runs the dialog; `answer` sees its form and gives the button pressed.
  bool Run(const std::function<int(HWND)>& answer) {
    // A new dialog for each run, so what its controls show is taken from the edit and the printer
    // and is not left over from the run before.
    TkfPageSetupDialog dialog(nullptr);
    dialog.RichEdit1 = edit;
    // The answerer is called for each modal window, so also for a message the dialog itself
    // raises. It holds `answer` by reference and therefore must be removed before Run returns.
    SetModalAnswerer([&](const TModalRequest& r) { return answer(r.Window); });
    const bool ok = dialog.Execute();
    SetModalAnswerer(nullptr);
    return ok;
  }
  // Reads the paper from the printer's own device mode, so that tests can check it apart from the
  // size the edit remembers. The value is copied out before the unlock, since the pointer counts
  // only while the block is locked.
  short PrinterPaper() {
    String device, driver, port;
    HGLOBAL mode = nullptr;
    printer->GetPrinter(device, driver, port, mode);
    auto* dm = static_cast<DEVMODEW*>(GlobalLock(mode));
    const short paper = dm->dmPaperSize;
    GlobalUnlock(mode);
    return paper;
  }

  TPrinter* printer = nullptr;
  TPrinter* previous = nullptr;
  TkfCustomRichEdit* edit = nullptr;
};

TEST_F(KfPageSetupTest, MarginsGoInAndComeBackInTheEditorsUnit) {
  struct Case {
    TkfMeasurementUnits units;
    double value;
    const char16_t* shown;  // the shortest number for the same twips
    double back;  // unchanged on OK
  };
  // Twips are 1440 to the inch and about 566.93 to the centimetre. 1000 twips are 0.69444 in:
  // 0,694 would give 999.36 and round to 999, while 0,6944 gives 999.94 and rounds to 1000, so
  // four decimals are shown. 0.0005 in is 0.72 twips, rounded to one, and 0,001 in (1.44) names
  // the same twip; the value must still come back as 0.0005, not as the number shown.
  const Case cases[] = {
      {muInches, 1.0, u"1", 1.0},
      {muInches, 0.0005, u"0,001", 0.0005},  // one twip
      {muInches, 0.75, u"0,75", 0.75},
      {muCentimeters, 2.5, u"2,5", 2.5},
      // What documents hold: 1417 twips (2.5 cm), 1000 twips.
      {muCentimeters, 1417 / (1440 / 2.54), u"2,5", 1417 / (1440 / 2.54)},
      {muInches, 1417 / 1440.0, u"0,984", 1417 / 1440.0},
      {muInches, 1000 / 1440.0, u"0,6944", 1000 / 1440.0},
      {muCentimeters, 1000 / (1440 / 2.54), u"1,764", 1000 / (1440 / 2.54)},
  };
  for (const Case& c : cases) {
    // The unit is set first because the margins that follow are given in it.
    edit->SetMeasurementUnits(c.units);
    edit->GetPrintMargins()->SetLeft(c.value);
    edit->GetPrintMargins()->SetBottom(c.value);
    String shown;
    EXPECT_TRUE(Run([&](HWND w) {
      shown = DialogControl<TEdit>(w, u"LeftEdit")->GetText();
      return static_cast<int>(mrOk);
    }));
    EXPECT_EQ(shown, c.shown) << c.value;
    // Compared exactly, not within a tolerance: a margin nobody touched must not be recalculated
    // from its rounded text.
    EXPECT_EQ(edit->GetPrintMargins()->GetLeft(), c.back) << c.value;
    EXPECT_EQ(edit->GetPrintMargins()->GetBottom(), c.back) << c.value;
  }
  // A changed margin comes back exactly.
  edit->SetMeasurementUnits(muInches);
  EXPECT_TRUE(Run([&](HWND w) {
    DialogControl<TEdit>(w, u"TopEdit")->SetText(u"1,25");
    return static_cast<int>(mrOk);
  }));
  EXPECT_EQ(edit->GetPrintMargins()->GetTop(), 1.25);
}

// A document's margins, in twips, stay as they are through OK without a
// change, however often, in either unit; the document stays unchanged.
TEST_F(KfPageSetupTest, OkWithoutAChangeChangesNothing) {
  for (const TkfMeasurementUnits units : {muInches, muCentimeters}) {
    edit->SetMeasurementUnits(units);
    LoadRtf(edit, "{\\rtf1\\paperw11906\\paperh16838\\margl1000\\margr1417\\margt851\\margb567 Text\\par}");
    // The comparison text is taken from the edit after loading, since the edit may write the same
    // document differently from the source string.
    const std::string loaded = edit->GetRTFText();
    // Three rounds, so that an error too small to see after one OK could add up. In centimetres
    // 1000 twips show as 1,764, which is 1000.06 twips when read back.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Run([](HWND) { return static_cast<int>(mrOk); }));
    EXPECT_EQ(edit->GetRTFText(), loaded);
    EXPECT_FALSE(edit->GetModified());
  }
}

// A margin typed with a unit counts in that unit, as in the paragraph dialog.
TEST_F(KfPageSetupTest, MarginsTypedWithAUnitCountInIt) {
  // The typed unit overrides the editor's: 36 pt at 72 to the inch are 0.5 in, and 1 in is 2.54 in
  // an editor set to centimetres. Two apostrophes stand for inches.
  const struct {
    TkfMeasurementUnits units;
    const char16_t* typed;
    double back;  // in the editor's unit
  } cases[] = {
      {muCentimeters, u"2 cm", 2.0},   {muCentimeters, u"15 mm", 1.5}, {muCentimeters, u"1 in", 2.54},
      {muInches, u"2,54 cm", 1.0},     {muInches, u"36 pt", 0.5},      {muInches, u"0,5''", 0.5},
  };
  for (const auto& c : cases) {
    edit->SetMeasurementUnits(c.units);
    EXPECT_TRUE(Run([&](HWND w) {
      DialogControl<TEdit>(w, u"TopEdit")->SetText(c.typed);
      return static_cast<int>(mrOk);
    }));
    EXPECT_EQ(edit->GetPrintMargins()->GetTop(), c.back) << StringToUtf8(c.typed);
  }
}

TEST_F(KfPageSetupTest, OrientationAndPaperGoToThePrinterOnOk) {
  edit->SetEditWidth(rewPrinterSize);
  // The paper list can be used only with this width in effect, so the test stops here if it is
  // not.
  ASSERT_EQ(edit->EffectiveEditWidth(), rewPrinterSize);
  bool paperEnabled = false;
  EXPECT_TRUE(Run([&](HWND w) {
    auto* paper = DialogControl<TComboBox>(w, u"PaperCombo");
    paperEnabled = paper->GetEnabled();
    EXPECT_EQ(paper->GetText(), u"Letter") << "the editor's paper size is offered";
    // The entry is looked up by its name, so the test does not depend on the order of the list.
    paper->SetItemIndex(paper->GetItems()->IndexOf(u"A5"));
    DialogControl<TRadioButton>(w, u"LandscapeRadio")->SetChecked(true);
    return static_cast<int>(mrOk);
  }));
  EXPECT_TRUE(paperEnabled);
  EXPECT_EQ(printer->GetOrientation(), poLandscape);
  // The chosen paper must arrive in two places: the size the edit remembers and the printer's
  // device mode.
  EXPECT_EQ(edit->GetPrintPageSize(), DMPAPER_A5);
  EXPECT_EQ(PrinterPaper(), DMPAPER_A5);

  // Starting from landscape, this shows that portrait is also passed on.
  EXPECT_TRUE(Run([&](HWND w) {
    DialogControl<TRadioButton>(w, u"PortraitRadio")->SetChecked(true);
    return static_cast<int>(mrOk);
  }));
  EXPECT_EQ(printer->GetOrientation(), poPortrait);
}

TEST_F(KfPageSetupTest, CancelChangesNothing) {
  edit->SetEditWidth(rewPrinterSize);
  edit->GetPrintMargins()->SetLeft(2);
  // Taken before the dialog runs, because the test does not set the printer's paper and can only
  // compare it with what it was.
  const short paper = PrinterPaper();
  // Margin, paper and orientation are all changed before Cancel, so each of them would show up
  // below if it were passed on too early.
  EXPECT_FALSE(Run([&](HWND w) {
    DialogControl<TEdit>(w, u"LeftEdit")->SetText(u"3");
    auto* combo = DialogControl<TComboBox>(w, u"PaperCombo");
    combo->SetItemIndex(combo->GetItems()->IndexOf(u"A3"));
    DialogControl<TRadioButton>(w, u"LandscapeRadio")->SetChecked(true);
    return static_cast<int>(mrCancel);
  }));
  EXPECT_EQ(edit->GetPrintMargins()->GetLeft(), 2.0);
  EXPECT_EQ(PrinterPaper(), paper);
  EXPECT_EQ(printer->GetOrientation(), poPortrait);
  EXPECT_EQ(edit->GetPrintPageSize(), 1);
}

TEST_F(KfPageSetupTest, WindowWidthLocksThePaperButNotTheMargins) {
  // No width is set here: wrapping at the window is what a new edit starts with, and the test
  // relies on it.
  ASSERT_EQ(edit->EffectiveEditWidth(), rewWindowSize);
  // Starts as true, so that the false expected below can come only from the dialog's combo box.
  bool paperEnabled = true;
  EXPECT_TRUE(Run([&](HWND w) {
    paperEnabled = DialogControl<TComboBox>(w, u"PaperCombo")->GetEnabled();
    DialogControl<TEdit>(w, u"RightEdit")->SetText(u"0,5");
    return static_cast<int>(mrOk);
  }));
  EXPECT_FALSE(paperEnabled);
  EXPECT_EQ(edit->GetPrintMargins()->GetRight(), 0.5);
}

TEST_F(KfPageSetupTest, AMarginThatIsNoNumberIsRefused) {
  int warnings = 0;
  EXPECT_FALSE(Run([&](HWND w) {
    // The first call is for the page setup, where OK is pressed on a margin holding a unit but no
    // number. The warning that follows is a window without LeftEdit; it is counted and confirmed.
    // Execute then returns false and the margin keeps its 1.0.
    if (!DialogControl<TEdit>(w, u"LeftEdit")) {
      ++warnings;
      return static_cast<int>(mrOk);
    }
    DialogControl<TEdit>(w, u"LeftEdit")->SetText(u"cm");
    return static_cast<int>(mrOk);
  }));
  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(edit->GetPrintMargins()->GetLeft(), 1.0);
}

// A document of Writer's flat text form with one page layout and a paragraph.
std::string WriterPageDocument(std::string_view pageProperties) {
  // The properties are pasted as they are into the page layout's tag, so they must be well-formed
  // XML attributes. The master page names the layout pm1, which is how the paragraph's page gets
  // them.
  return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:automatic-styles><style:page-layout style:name="pm1"><style:page-layout-properties )") +
         std::string(pageProperties) + R"(/></style:page-layout></office:automatic-styles>
<office:master-styles><style:master-page style:name="Standard" style:page-layout-name="pm1"/></office:master-styles>
<office:body><office:text><text:p>Sehr geehrte Frau Nowak, zażółć gęślą jaźń</text:p></office:text></office:body></office:document>)";
}

// The text of a file, or nothing.
std::string PageSetupFileText(const std::filesystem::path& file) {
  // A file that cannot be opened reads as an empty string, so a failed conversion shows up at the
  // caller's check for the RTF header.
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Documents Writer made, loaded into the editor, are offered with their
// paper, margins and orientation; what is chosen on OK becomes the
// document's too, and Writer reads it back from the rich text written.
// Cancel leaves the document as it was.
TEST_F(KfPageSetupTest, TheDocumentsPaperMarginsAndOrientation) {
  std::string output;
  if (!RunCommand("command -v soffice && command -v python3", output))
    ORV_SKIP_WITHOUT_TOOL() << "soffice or python3 is not installed";
  namespace fs = std::filesystem;
  // The process id keeps test processes running at the same time out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("orv-kfpagesetup-" + std::to_string(getpid()));
  fs::create_directories(dir / "fodt");
  // Changes into the test's folder first, so the conversions below can use relative paths.
  const std::string office = "cd '" + dir.string() + "' && " + orv::test::OfficeCommand();
  // The A5 page is 21 cm wide and 14.8 cm high, A5 lying on its side, and must be offered as A5
  // with landscape. Its 1.5 cm margins are 850 twips or 0.5903 in, shown as 0,59 because that is
  // 849.6 twips and rounds to 850. The A4 case wraps at the window: its paper must be shown even
  // though it cannot be changed.
  const struct {
    const char* name;
    const char* properties;
    TkfMeasurementUnits units;
    TkfRichEditWidth width;
    const char16_t* paper;
    bool landscape;
    const char16_t* margins[4];  // left, top, right, bottom as shown
  } documents[] = {
      {"a4", R"(fo:page-width="21cm" fo:page-height="29.7cm" style:print-orientation="portrait" fo:margin-top="2cm" fo:margin-bottom="2cm" fo:margin-left="2cm" fo:margin-right="2cm")",
       muCentimeters, rewWindowSize, u"A4", false, {u"2", u"2", u"2", u"2"}},
      {"a5", R"(fo:page-width="21cm" fo:page-height="14.8cm" style:print-orientation="landscape" fo:margin-top="1.5cm" fo:margin-bottom="1.5cm" fo:margin-left="2.5cm" fo:margin-right="2.5cm")",
       muInches, rewPrinterSize, u"A5", true, {u"0,984", u"0,59", u"0,984", u"0,59"}},
  };
  // Each stream is a temporary, closed at the end of its statement, so the files are complete
  // before Writer starts.
  for (const auto& d : documents)
    std::ofstream(dir / "fodt" / (std::string(d.name) + ".fodt"), std::ios::binary) << WriterPageDocument(d.properties);
  RunCommand(office + "--convert-to rtf --outdir theirs fodt/*.fodt", output);
  // In the same order as the margins of the cases above.
  const char16_t* const edits[4] = {u"LeftEdit", u"TopEdit", u"RightEdit", u"BottomEdit"};
  for (const auto& d : documents) {
    SCOPED_TRACE(d.name);
    const std::string rtf = PageSetupFileText(dir / "theirs" / (std::string(d.name) + ".rtf"));
    // Stops when Writer produced no rich text and prints what the command said.
    ASSERT_EQ(rtf.rfind("{\\rtf", 0), 0u) << output;
    edit->SetMeasurementUnits(d.units);
    edit->SetEditWidth(d.width);
    LoadRtf(edit, rtf);
    // Loading alone has to set the orientation, before a dialog is opened.
    EXPECT_EQ(edit->GetPrintOrientation(), d.landscape ? poLandscape : poPortrait);
    String paper;
    bool landscape = false;
    String shown[4];
    EXPECT_FALSE(Run([&](HWND w) {
      paper = DialogControl<TComboBox>(w, u"PaperCombo")->GetText();
      landscape = DialogControl<TRadioButton>(w, u"LandscapeRadio")->GetChecked();
      for (int i = 0; i < 4; ++i) shown[i] = DialogControl<TEdit>(w, edits[i])->GetText();
      return static_cast<int>(mrCancel);
    }));
    EXPECT_EQ(paper, d.paper);
    EXPECT_EQ(landscape, d.landscape);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(shown[i], d.margins[i]) << StringToUtf8(edits[i]);
    // Neither loading nor a cancelled dialog counts as a change.
    EXPECT_FALSE(edit->GetModified());
  }

  // The A4 document turned to A5 across with a wider left margin.
  edit->SetMeasurementUnits(muCentimeters);
  // With the printer's width the paper can be chosen, which the A5 choice below needs.
  edit->SetEditWidth(rewPrinterSize);
  LoadRtf(edit, PageSetupFileText(dir / "theirs" / "a4.rtf"));
  const std::string loaded = edit->GetRTFText();
  EXPECT_FALSE(Run([&](HWND w) {
    DialogControl<TEdit>(w, u"LeftEdit")->SetText(u"4");
    DialogControl<TRadioButton>(w, u"LandscapeRadio")->SetChecked(true);
    return static_cast<int>(mrCancel);
  }));
  EXPECT_EQ(edit->GetRTFText(), loaded);
  EXPECT_TRUE(Run([&](HWND w) {
    auto* combo = DialogControl<TComboBox>(w, u"PaperCombo");
    combo->SetItemIndex(combo->GetItems()->IndexOf(u"A5"));
    DialogControl<TRadioButton>(w, u"LandscapeRadio")->SetChecked(true);
    DialogControl<TEdit>(w, u"LeftEdit")->SetText(u"3");
    return static_cast<int>(mrOk);
  }));
  EXPECT_TRUE(edit->GetModified());
  EXPECT_EQ(edit->GetPrintPageSize(), DMPAPER_A5);
  EXPECT_EQ(edit->GetPrintOrientation(), poLandscape);
  fs::create_directories(dir / "ours");
  std::ofstream(dir / "ours" / "a5.rtf", std::ios::binary) << edit->GetRTFText();
  // Writer turns the edit's rich text back into its flat form, so the result is judged by another
  // program's reading and not by the edit's own.
  RunCommand(office + "--convert-to fodt --outdir read ours/a5.rtf", output);
  const std::string script = std::string(ORV_SOURCE_DIR) + "/tests/platform/vcl/rich_writer_pages.py";
  std::string pages;
  RunCommand("python3 '" + script + "' '" + (dir / "read" / "a5.fodt").string() + "'", pages);
  // The folder can go before the check, since the script's output is already in memory.
  fs::remove_all(dir);
  std::istringstream lines(pages);
  std::string title, page;
  std::getline(lines, title);
  std::getline(lines, page);
  // 8.2681 in is 21 cm, the long side of A5, now the width. The third margin, 1.1811 in, is the 3
  // cm typed on the left; the others keep the document's 2 cm, 0.7874 in. Only the start of the
  // line is compared.
  EXPECT_EQ(page.rfind("page 8.2681inx5.8272in landscape margins 0.7874in 0.7874in 1.1811in 0.7874in", 0), 0u) << pages;
}

TEST(KfPageSetupBlocks, DeviceNamesNameTheCurrentPrinter) {
  TPrinter* previous = SetPrinter(new TPrinter);
  Printer()->SetPrinterIndex(Printer()->GetPrinters()->IndexOf(kPdfPrinterName));
  String device, driver, port;
  HGLOBAL mode = nullptr;
  Printer()->GetPrinter(device, driver, port, mode);
  HGLOBAL names = GetPrinterDevNames();
  ASSERT_NE(names, nullptr);
  // 16 bytes come before the text, then the three names in two-byte characters, each with its
  // terminating null.
  EXPECT_EQ(GlobalSize(names), 16 + 2 * (driver.size() + device.size() + port.size() + 3));
  const auto* words = static_cast<const WORD*>(GlobalLock(names));
  // The offsets count characters, not bytes, so they index this pointer directly: offset 8 is byte
  // 16, where the driver name begins.
  const auto* text = reinterpret_cast<const Char*>(words);
  EXPECT_EQ(words[0], 8);
  EXPECT_EQ(String(text + words[0]), driver);
  EXPECT_EQ(String(text + words[1]), device);
  EXPECT_EQ(String(text + words[2]), port);
  EXPECT_EQ(words[3], 0);
  GlobalUnlock(names);
  // Handing the blocks back selects the same printer with the copied mode.
  HGLOBAL copy = CopyGlobalBlock(mode);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(GlobalSize(copy), GlobalSize(mode));
  // Both blocks are locked inside the comparison and unlocked by the two lines after it.
  EXPECT_EQ(std::memcmp(GlobalLock(copy), GlobalLock(mode), GlobalSize(mode)), 0);
  GlobalUnlock(copy);
  GlobalUnlock(mode);
  SetPrinterFromDevNames(copy, names);
  EXPECT_EQ(Printer()->GetPrinters()->Get(Printer()->GetPrinterIndex()), device);
  // A printer without a device mode block has nothing to copy, so null must give null.
  EXPECT_EQ(CopyGlobalBlock(nullptr), nullptr);
  delete SetPrinter(previous);
}

}  // namespace

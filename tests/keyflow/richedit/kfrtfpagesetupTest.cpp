// The page setup of a rich edit: margins in and out in the editor's unit,
// paper and orientation passing to the printer on OK only, the paper locked
// while the text wraps at the window, and the device blocks it hands on.
#include "keyflow/richedit/kfrtfpagesetup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "keyflow/richedit/kfrichedit.h"
#include "keyflow/richedit/kfrichprint.h"
#include "platform/gdi/Print.h"
#include "platform/rtl/Lists.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/keyflow/richedit/KfRichEditTestSupport.h"

namespace {

template <typename T>
T* DialogControl(HWND window, const String& name) {
  TWinControl* form = FindControl(window);
  return form ? dynamic_cast<T*>(form->FindComponent(name)) : nullptr;
}

class KfPageSetupTest : public KfRichEditTestBase {
 protected:
  void SetUp() override {
    KfRichEditTestBase::SetUp();
    printer = new TPrinter;
    previous = SetPrinter(printer);
    printer->SetPrinterIndex(printer->GetPrinters()->IndexOf(kPdfPrinterName));
    edit = Make<TkfCustomRichEdit>();
  }
  void TearDown() override {
    KfRichEditTestBase::TearDown();
    delete SetPrinter(previous);
  }
  // Runs the dialog; `answer` sees its form and gives the button pressed.
  bool Run(const std::function<int(HWND)>& answer) {
    TkfPageSetupDialog dialog(nullptr);
    dialog.RichEdit1 = edit;
    SetModalAnswerer([&](const TModalRequest& r) { return answer(r.Window); });
    const bool ok = dialog.Execute();
    SetModalAnswerer(nullptr);
    return ok;
  }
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
    const char16_t* shown;  // thousandths of the unit, as the unit
    double back;
  };
  const Case cases[] = {
      {muInches, 1.0, u"1", 1.0},
      {muInches, 0.0005, u"0", 0.0},  // below a thousandth: truncated
      {muInches, 0.75, u"0,75", 0.75},
      {muCentimeters, 2.5, u"2,5", 2.5},
  };
  for (const Case& c : cases) {
    edit->SetMeasurementUnits(c.units);
    edit->GetPrintMargins()->SetLeft(c.value);
    edit->GetPrintMargins()->SetBottom(c.value);
    String shown;
    EXPECT_TRUE(Run([&](HWND w) {
      shown = DialogControl<TEdit>(w, u"LeftEdit")->GetText();
      return static_cast<int>(mrOk);
    }));
    EXPECT_EQ(shown, c.shown) << c.value;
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

// A margin typed with a unit counts in that unit, as in the paragraph dialog.
TEST_F(KfPageSetupTest, MarginsTypedWithAUnitCountInIt) {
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
  ASSERT_EQ(edit->EffectiveEditWidth(), rewPrinterSize);
  bool paperEnabled = false;
  EXPECT_TRUE(Run([&](HWND w) {
    auto* paper = DialogControl<TComboBox>(w, u"PaperCombo");
    paperEnabled = paper->GetEnabled();
    EXPECT_EQ(paper->GetText(), u"Letter") << "the editor's paper size is offered";
    paper->SetItemIndex(paper->GetItems()->IndexOf(u"A5"));
    DialogControl<TRadioButton>(w, u"LandscapeRadio")->SetChecked(true);
    return static_cast<int>(mrOk);
  }));
  EXPECT_TRUE(paperEnabled);
  EXPECT_EQ(printer->GetOrientation(), poLandscape);
  EXPECT_EQ(edit->GetPrintPageSize(), DMPAPER_A5);
  EXPECT_EQ(PrinterPaper(), DMPAPER_A5);

  EXPECT_TRUE(Run([&](HWND w) {
    DialogControl<TRadioButton>(w, u"PortraitRadio")->SetChecked(true);
    return static_cast<int>(mrOk);
  }));
  EXPECT_EQ(printer->GetOrientation(), poPortrait);
}

TEST_F(KfPageSetupTest, CancelChangesNothing) {
  edit->SetEditWidth(rewPrinterSize);
  edit->GetPrintMargins()->SetLeft(2);
  const short paper = PrinterPaper();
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
  ASSERT_EQ(edit->EffectiveEditWidth(), rewWindowSize);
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

TEST(KfPageSetupBlocks, DeviceNamesNameTheCurrentPrinter) {
  TPrinter* previous = SetPrinter(new TPrinter);
  Printer()->SetPrinterIndex(Printer()->GetPrinters()->IndexOf(kPdfPrinterName));
  String device, driver, port;
  HGLOBAL mode = nullptr;
  Printer()->GetPrinter(device, driver, port, mode);
  HGLOBAL names = GetPrinterDevNames();
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(GlobalSize(names), 16 + 2 * (driver.size() + device.size() + port.size() + 3));
  const auto* words = static_cast<const WORD*>(GlobalLock(names));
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
  EXPECT_EQ(std::memcmp(GlobalLock(copy), GlobalLock(mode), GlobalSize(mode)), 0);
  GlobalUnlock(copy);
  GlobalUnlock(mode);
  SetPrinterFromDevNames(copy, names);
  EXPECT_EQ(Printer()->GetPrinters()->Get(Printer()->GetPrinterIndex()), device);
  EXPECT_EQ(CopyGlobalBlock(nullptr), nullptr);
  delete SetPrinter(previous);
}

}  // namespace

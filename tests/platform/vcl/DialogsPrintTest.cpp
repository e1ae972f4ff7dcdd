// The print dialog: its entries checked before it closes and taken over on
// OK, answered through the modal answerer and, on a virtual X display, by
// real clicks and keys.
#include <gtest/gtest.h>

#include <thread>

#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/platform/vcl/StdCtrlsTestSupport.h"

#include <X11/keysym.h>

#include "tests/support/VirtualDisplay.h"

namespace {

using PrintDialogTest = ControlTest;

// Checks the print dialog in two ways. On ControlTest, a modal answerer fills in the controls
// found by name and returns the result itself. On the SDL display, the answerer only measures
// where the controls are and starts a second thread, which clicks and types while the modal loop
// runs. Both ways end in the same place: Execute returns, and the page range, pages and copies are
// read from the dialog object.
template <typename T>
T* DialogControlDialogsPrint(HWND window, const String& name) {
  TWinControl* form = FindControl(window);
  return form ? dynamic_cast<T*>(form->FindComponent(name)) : nullptr;
}

// One row of entries as a user would type them. With pages false the range button is left alone,
// though the page texts are still written; accepted is what Execute must return.
struct EntryCase {
  const char* name;
  bool pages;
  const Char* from;
  const Char* to;
  const Char* copies;
  bool accepted;
};

TEST_F(PrintDialogTest, EntriesAreCheckedBeforeTheDialogCloses) {
  const EntryCase cases[] = {
      {"all pages", false, u"", u"", u"1", true},
      {"a range", true, u"2", u"3", u"2", true},
      {"one page", true, u"4", u"", u"1", true},
      {"below the first page", true, u"0", u"3", u"1", false},
      {"beyond the last page", true, u"2", u"6", u"1", false},
      {"turned round", true, u"3", u"2", u"1", false},
      {"no number", true, u"x", u"", u"1", false},
      {"no copies", false, u"", u"", u"0", false},
      {"too many copies", false, u"", u"", u"1000", false},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.name);
    TPrintDialog dlg(nullptr);
    dlg.SetOptions(TPrintDialogOptions{poPageNums});
    // Pages 1 to 5 may be chosen, so the row starting at 0 and the row ending at 6 each miss by
    // one.
    dlg.SetMinPage(1);
    dlg.SetMaxPage(5);
    int warnings = 0;
    SetModalAnswerer([&](const TModalRequest& r) {
      // Any other caption is the warning about a refused entry. It is confirmed and counted, so
      // the loop over the rows is not held up by it.
      if (r.Caption != u"Drucken") {
        ++warnings;
        return static_cast<int>(mrOk);
      }
      if (c.pages) DialogControlDialogsPrint<TRadioButton>(r.Window, u"PagesRadio")->SetChecked(true);
      DialogControlDialogsPrint<TEdit>(r.Window, u"FromEdit")->SetText(c.from);
      DialogControlDialogsPrint<TEdit>(r.Window, u"ToEdit")->SetText(c.to);
      DialogControlDialogsPrint<TEdit>(r.Window, u"CopiesEdit")->SetText(c.copies);
      return static_cast<int>(mrOk);
    });
    const bool ok = dlg.Execute();
    SetModalAnswerer(nullptr);
    EXPECT_EQ(ok, c.accepted);
    EXPECT_EQ(warnings, c.accepted ? 0 : 1) << "a refused entry is explained";
    if (!ok) {
      // The dialog is new in each row, so prAllPages is its starting value, even where the
      // answerer had chosen the page range.
      EXPECT_EQ(dlg.GetPrintRange(), prAllPages) << "a refused dialog changes nothing";
      continue;
    }
    EXPECT_EQ(dlg.GetPrintRange(), c.pages ? prPageNums : prAllPages);
    if (c.pages) {
      EXPECT_EQ(dlg.GetFromPage(), StrToInt(c.from));
      // An empty last page stands for the first one: "4" and "" give the range 4 to 4.
      EXPECT_EQ(dlg.GetToPage(), c.to[0] ? StrToInt(c.to) : StrToInt(c.from));
    }
    EXPECT_EQ(dlg.GetCopies(), StrToInt(c.copies));
    EXPECT_EQ(Printer()->GetCopies(), dlg.GetCopies()) << "the printer takes the copies";
  }
  // Printer() outlives each dialog, and accepted rows write their copies into it, so it is set
  // back for the tests that follow.
  Printer()->SetCopies(1);
}

TEST_F(PrintDialogTest, ShowsTheSettingsAndCancelKeepsThem) {
  TPrintDialog dlg(nullptr);
  dlg.SetOptions(TPrintDialogOptions{poPageNums, poPrintToFile});
  dlg.SetPrintRange(prPageNums);
  dlg.SetFromPage(2);
  dlg.SetToPage(4);
  dlg.SetCopies(3);
  dlg.SetCollate(true);
  SetModalAnswerer([&](const TModalRequest& r) {
    EXPECT_TRUE(DialogControlDialogsPrint<TRadioButton>(r.Window, u"PagesRadio")->GetChecked());
    EXPECT_FALSE(DialogControlDialogsPrint<TRadioButton>(r.Window, u"SelectionRadio")->GetEnabled()) << "no poSelection";
    EXPECT_EQ(DialogControlDialogsPrint<TEdit>(r.Window, u"FromEdit")->GetText(), u"2");
    EXPECT_EQ(DialogControlDialogsPrint<TEdit>(r.Window, u"ToEdit")->GetText(), u"4");
    EXPECT_EQ(DialogControlDialogsPrint<TEdit>(r.Window, u"CopiesEdit")->GetText(), u"3");
    EXPECT_TRUE(DialogControlDialogsPrint<TCheckBox>(r.Window, u"CollateCheck")->GetChecked());
    EXPECT_TRUE(DialogControlDialogsPrint<TCheckBox>(r.Window, u"PrintToFileCheck")->GetVisible());
    auto* combo = DialogControlDialogsPrint<TComboBox>(r.Window, u"PrinterCombo");
    // The PDF printer is expected as the last entry, whatever other printers the machine has.
    EXPECT_EQ(combo->GetItems()->IndexOf(kPdfPrinterName), combo->GetItems()->GetCount() - 1);
    EXPECT_EQ(combo->GetItemIndex(), Printer()->GetPrinterIndex());
    // This change is made just before Cancel, so the first page must still read 2 afterwards.
    DialogControlDialogsPrint<TEdit>(r.Window, u"FromEdit")->SetText(u"1");
    return static_cast<int>(mrCancel);
  });
  EXPECT_FALSE(dlg.Execute());
  SetModalAnswerer(nullptr);
  EXPECT_EQ(dlg.GetFromPage(), 2);
  EXPECT_EQ(dlg.GetCopies(), 3);
}

class SdlPrintDialog : public SdlDisplayTest {};

// The screen's 0xRRGGBB of a colour.
std::uint32_t Rgb(TColor color) {
  // ColorToRGB turns a system colour such as clBtnFace into a plain one. A TColor holds red in the
  // lowest byte, so the outer bytes change places: 0x332211 becomes 0x112233.
  const auto c = static_cast<std::uint32_t>(ColorToRGB(color));
  return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

TEST_F(SdlPrintDialog, AnsweredWithRealClicksAndKeys) {
  RunOnSdlDisplay([](TXUser& user) {
    TPrintDialog dlg(nullptr);
    dlg.SetOptions(TPrintDialogOptions{poPageNums});
    dlg.SetMinPage(1);
    dlg.SetMaxPage(9);
    std::thread person;
    SetModalAnswerer([&](const TModalRequest& r) {
      auto centre = [&](const Char* name) {
        auto* c = DialogControlDialogsPrint<TControl>(r.Window, name);
        return c->ClientToScreen(TPoint{c->GetWidth() / 2, c->GetHeight() / 2});
      };
      auto* pages = DialogControlDialogsPrint<TControl>(r.Window, u"PagesRadio");
      // Six pixels from the left edge lies on the round button itself, at half the control's
      // height.
      const TPoint radio = pages->ClientToScreen(TPoint{6, pages->GetHeight() / 2});
      const TPoint from = centre(u"FromEdit"), to = centre(u"ToEdit"), ok = centre(u"OKButton");
      auto* copies = DialogControlDialogsPrint<TControl>(r.Window, u"CopiesEdit");
      // A click near the right edge puts the caret behind the number already there. BackSpace then
      // removes it before the 2 is typed; without that the digits would run together.
      const TPoint copiesAt = copies->ClientToScreen(TPoint{copies->GetWidth() - 3, copies->GetHeight() / 2});
      auto* form = FindControl(r.Window);
      // A spot in the top right corner where the bare form shows. The thread waits for its colour
      // to know that the dialog has been painted.
      const TPoint face = form->ClientToScreen(TPoint{form->GetClientWidth() - 3, 3});
      // The thread outlives this callback, so it takes the points and this handle by value. A
      // reference to a local here would dangle.
      const HWND wnd = r.Window;
      // The modal loop holds this thread: the user works from another one.
      person = std::thread([=, display = user.DisplayName()] {
        TXUser hand(display);
        if (!hand.WaitForPixel(face.x, face.y, Rgb(clBtnFace))) {
          ADD_FAILURE() << "the dialog did not show";
          // Without this the modal loop would go on waiting for clicks that no longer come. The
          // close ends Execute, and the test fails instead of hanging.
          PostMessage(wnd, WM_CLOSE, 0, 0);
          return;
        }
        hand.FocusWindowAt(face.x, face.y);
        hand.Click(radio.x, radio.y);
        hand.Click(from.x, from.y);
        hand.Type("3");
        hand.Click(to.x, to.y);
        hand.Type("7");
        hand.Click(copiesAt.x, copiesAt.y);
        hand.PressKey(XK_BackSpace);
        hand.Type("2");
        hand.Click(ok.x, ok.y);
      });
      // mrNone leaves the dialog open, so that the click on OK is what ends it.
      return static_cast<int>(mrNone);
    });
    const bool chosen = dlg.Execute();
    // A std::thread destroyed while still joinable ends the program. It is not joinable if the
    // answerer was never called.
    if (person.joinable()) person.join();
    SetModalAnswerer(nullptr);
    EXPECT_TRUE(chosen);
    EXPECT_EQ(dlg.GetPrintRange(), prPageNums);
    EXPECT_EQ(dlg.GetFromPage(), 3);
    EXPECT_EQ(dlg.GetToPage(), 7);
    EXPECT_EQ(dlg.GetCopies(), 2);
  });
}

}  // namespace

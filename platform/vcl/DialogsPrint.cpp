// The print dialog: printer, page range, copies and collation, and output to
// a file, as a modal form of our own over the printer object (Printers.h).
#include <algorithm>
#include <memory>

#include "platform/classes/TypInfo.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsFormat.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/DialogsInternal.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/StdCtrls.h"

// Publishes the print dialog's properties and runs the dialog itself. Execute lays the form out
// row by row, loads the component's fields into the controls and hands a check of the entries to
// ShowCheckedDialog. The check parses the page and copy numbers into locals, which are copied to
// the fields only once the dialog is accepted; a cancelled dialog thus changes neither the
// component nor the printer. On acceptance the chosen printer and the number of copies also go to
// the shared printer object.
ORV_ENUM_TYPEINFO(TPrintRange, u"prAllPages", u"prSelection", u"prPageNums")
ORV_ENUM_TYPEINFO(TPrintDialogOption, u"poPrintToFile", u"poPageNums", u"poSelection", u"poWarning", u"poHelp",
                  u"poDisablePrintToFile")
ORV_SET_TYPEINFO(TPrintDialogOptions, TPrintDialogOption)

ORV_COMPONENT_IMPL_PUBLISHED(TPrintDialog, TCommonDialog) {
  p.Bool("Collate", &TPrintDialog::GetCollate, &TPrintDialog::SetCollate, false)
      .Int("Copies", &TPrintDialog::GetCopies, &TPrintDialog::SetCopies, 1)
      .Int("FromPage", &TPrintDialog::GetFromPage, &TPrintDialog::SetFromPage, 0)
      .Int("MinPage", &TPrintDialog::GetMinPage, &TPrintDialog::SetMinPage, 0)
      .Int("MaxPage", &TPrintDialog::GetMaxPage, &TPrintDialog::SetMaxPage, 0)
      .Set("Options", &TPrintDialog::GetOptions, &TPrintDialog::SetOptions, TPrintDialogOptions{})
      .Enum("PrintRange", &TPrintDialog::GetPrintRange, &TPrintDialog::SetPrintRange, prAllPages)
      .Bool("PrintToFile", &TPrintDialog::GetPrintToFile, &TPrintDialog::SetPrintToFile, false)
      .Int("ToPage", &TPrintDialog::GetToPage, &TPrintDialog::SetToPage, 0);
}

namespace {

constexpr int kMargin = 8;
constexpr int kFormWidth = 360;
constexpr int kRowHeight = 26;
constexpr int kLabelWidth = 82;
constexpr int kFieldLeft = kMargin + kLabelWidth;
constexpr int kEditWidth = 50;
constexpr int kMaxCopies = 999;

constexpr const Char* kPageRangeError = u"Geben Sie eine Seitenzahl zwischen %d und %d ein.";
constexpr const Char* kCopiesError = u"Geben Sie eine Anzahl zwischen 1 und %d ein.";

using orv::detail::Put;

// The field must exist before its label, since the label hands the focus to it when its
// accelerator is pressed. The caption sits 3 pixels below `top` to line up with the text inside
// the field.
TLabel* PutLabel(TForm* form, const Char* caption, int left, int top, int width, TWinControl* focus) {
  auto* l = CreateComponent<TLabel>(form);
  l->SetParent(form);
  l->SetCaption(caption);
  l->SetBounds(left, top + 3, width, 17);
  l->SetFocusControl(focus);
  return l;
}

}  // namespace

bool TPrintDialog::Execute() {
  TPrinter* printer = Printer();
  // Owns the form and, through it, every control created below. The raw control pointers, also
  // those held by the handlers, are valid only until Execute returns, so all results are read
  // before that.
  std::unique_ptr<TForm> owner(CreateComponent<TForm>(Application));
  TForm* form = owner.get();
  form->SetBorderStyle(bsDialog);
  form->SetPosition(poDesigned);
  form->SetText(u"Drucken");

  int top = kMargin;
  auto* printerCombo = Put<TComboBox>(form, u"PrinterCombo", kFieldLeft, top, kFormWidth - kFieldLeft - kMargin, 21);
  printerCombo->SetStyle(csDropDownList);
  PutLabel(form, u"&Drucker:", kMargin, top, kLabelWidth, printerCombo);
  // The list has to be filled before the index is set, as the index refers to its entries.
  printerCombo->GetItems()->Assign(printer->GetPrinters());
  printerCombo->SetItemIndex(printer->GetPrinterIndex());

  top += kRowHeight + 6;
  auto* allRadio = Put<TRadioButton>(form, u"AllRadio", kMargin, top, 120, 20);
  allRadio->SetCaption(u"&Alles");
  top += kRowHeight;
  auto* pagesRadio = Put<TRadioButton>(form, u"PagesRadio", kMargin, top, 80, 20);
  pagesRadio->SetCaption(u"&Seiten");
  auto* fromEdit = Put<TEdit>(form, u"FromEdit", kFieldLeft + 30, top, kEditWidth, 21);
  PutLabel(form, u"&von:", kFieldLeft, top, 30, fromEdit);
  // The page fields share one row: the first edit spans 120 to 170, the second label starts at 180
  // and its edit at 210.
  auto* toEdit = Put<TEdit>(form, u"ToEdit", kFieldLeft + 30 + kEditWidth + 40, top, kEditWidth, 21);
  PutLabel(form, u"&bis:", kFieldLeft + 30 + kEditWidth + 10, top, 30, toEdit);
  top += kRowHeight;
  auto* selectionRadio = Put<TRadioButton>(form, u"SelectionRadio", kMargin, top, 120, 20);
  selectionRadio->SetCaption(u"&Markierung");

  top += kRowHeight + 6;
  auto* copiesEdit = Put<TEdit>(form, u"CopiesEdit", kFieldLeft, top, kEditWidth, 21);
  PutLabel(form, u"&Exemplare:", kMargin, top, kLabelWidth, copiesEdit);
  auto* collateCheck = Put<TCheckBox>(form, u"CollateCheck", kFieldLeft + kEditWidth + 16, top, 120, 20);
  collateCheck->SetCaption(u"S&ortieren");
  top += kRowHeight;
  auto* fileCheck = Put<TCheckBox>(form, u"PrintToFileCheck", kMargin, top, 200, 20);
  fileCheck->SetCaption(u"Ausgabe in Da&tei");

  top += kRowHeight + 8;
  auto* okButton = orv::detail::PutOkCancel(form, kFormWidth, top);

  // The current settings.
  pagesRadio->SetEnabled(FOptions.Contains(poPageNums));
  fromEdit->SetEnabled(FOptions.Contains(poPageNums));
  toEdit->SetEnabled(FOptions.Contains(poPageNums));
  selectionRadio->SetEnabled(FOptions.Contains(poSelection));
  // Zero or less counts as no page given and leaves the field empty.
  if (FFromPage > 0) fromEdit->SetText(IntToStr(FFromPage));
  if (FToPage > 0) toEdit->SetText(IntToStr(FToPage));
  // A stored range whose option is off falls back to all pages, so that no disabled radio button
  // starts out checked. With prSelection stored and poSelection missing, the dialog opens on
  // "Alles".
  const TPrintRange range = (FPrintRange == prPageNums && !FOptions.Contains(poPageNums)) ||
                                    (FPrintRange == prSelection && !FOptions.Contains(poSelection))
                                ? prAllPages
                                : FPrintRange;
  allRadio->SetChecked(range == prAllPages);
  pagesRadio->SetChecked(range == prPageNums);
  selectionRadio->SetChecked(range == prSelection);
  // Brings a stored count into the range the check accepts: 0 shows as 1, 5000 as 999.
  copiesEdit->SetText(IntToStr(std::clamp(FCopies, 1, kMaxCopies)));
  collateCheck->SetChecked(FCollate);
  fileCheck->SetVisible(FOptions.Contains(poPrintToFile));
  fileCheck->SetEnabled(!FOptions.Contains(poDisablePrintToFile));
  fileCheck->SetChecked(FPrintToFile);
  form->SetActiveControl(printerCombo);
  // Typing a page number chooses the page range.
  auto choosePages = [pagesRadio](TObject*) {
    if (pagesRadio->GetEnabled()) pagesRadio->SetChecked(true);
  };
  // Hooked up after the fields got their stored pages, so that filling them cannot switch the
  // range away from the one just set.
  fromEdit->OnChange = choosePages;
  toEdit->OnChange = choosePages;

  // Filled by the check through its reference capture and read again after the dialog closes, so
  // they must outlive it.
  int fromPage = 0, toPage = 0, copies = 1;
  // Checks the entries; false (after telling the user) keeps the dialog open.
  auto accept = [&]() -> bool {
    // Page entries count only when the page range is chosen; leftover text in them does not block
    // OK otherwise.
    if (pagesRadio->GetChecked()) {
      // The upper limit never drops below the lower one: a minimum of 5 with a maximum of 0 allows
      // just page 5.
      const int low = FMinPage, high = std::max(FMaxPage, FMinPage);
      const bool fromOk = TryStrToInt(fromEdit->GetText(), fromPage);
      // An empty or unreadable end page means a single page: 4 and nothing gives 4 to 4.
      if (!TryStrToInt(toEdit->GetText(), toPage)) toPage = fromPage;
      if (!fromOk || fromPage < low || toPage > high || fromPage > toPage) {
        MessageDlg(Format(kPageRangeError, {low, high}), mtWarning, TMsgDlgButtons{mbOK});
        (fromOk ? toEdit : fromEdit)->SetFocus();
        return false;
      }
    }
    if (!TryStrToInt(copiesEdit->GetText(), copies) || copies < 1 || copies > kMaxCopies) {
      MessageDlg(Format(kCopiesError, {kMaxCopies}), mtWarning, TMsgDlgButtons{mbOK});
      copiesEdit->SetFocus();
      return false;
    }
    return true;
  };
  if (!orv::detail::ShowCheckedDialog(this, form, okButton, accept)) return false;

  FPrintRange = pagesRadio->GetChecked() ? prPageNums : selectionRadio->GetChecked() ? prSelection : prAllPages;
  // With another range the check has not parsed the pages and the locals are still 0, so the
  // stored pages are kept.
  if (FPrintRange == prPageNums) {
    FFromPage = fromPage;
    FToPage = toPage;
  }
  FCopies = copies;
  FCollate = collateCheck->GetChecked();
  // A hidden check box counts as off: without poPrintToFile an accepted dialog sets FPrintToFile
  // to false, even if it was true before.
  FPrintToFile = fileCheck->GetVisible() && fileCheck->GetChecked();
  // The index is negative when no printer is selected, for instance with an empty list; the
  // printer object then keeps its current one.
  if (printerCombo->GetItemIndex() >= 0) printer->SetPrinterIndex(printerCombo->GetItemIndex());
  printer->SetCopies(FCopies);
  return true;
}

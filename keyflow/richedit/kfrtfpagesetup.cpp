// The page setup: the editor's margins in its unit, each shown as the
// shortest number that stands for the same twips, the paper and the
// orientation of a copy of the printer's device mode, shown in a modal form
// of our own.
#include "keyflow/richedit/kfrtfpagesetup.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

#include "keyflow/common/KFDateScan.h"
#include "keyflow/richedit/kfrichedit.h"
#include "keyflow/richedit/kfrichprint.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/Print.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/RichText.h"
#include "platform/vcl/StdCtrls.h"

ORV_COMPONENT_IMPL(TkfPageSetupDialog, TCommonDialog)
// Form data creates it by its class name.
ORV_UNIT(TkfPageSetupDialogClass, UnitLevel::KeyflowRichEdit, 5,
         [] { RegisterClass(TkfPageSetupDialog::StaticClass()); },
         [] { UnRegisterClass(TkfPageSetupDialog::StaticClass()); });

namespace {

// The record's flags, as the platform's page-setup dialog knows them.
constexpr DWORD PSD_MARGINS = 0x2;
// This flag alone decides the unit of the margins: set, one unit is 1440 twips, an inch; clear, it
// is 1440 / 2.54, about 566.93 twips, a centimetre. The margins stay doubles in whole units, not
// counts of thousandths or hundredths.
constexpr DWORD PSD_INTHOUSANDTHSOFINCHES = 0x4;
constexpr DWORD PSD_INHUNDREDTHSOFMILLIMETERS = 0x8;
constexpr DWORD PSD_DISABLEPAPER = 0x200;
constexpr DWORD PSD_ENABLEPAGESETUPHOOK = 0x2000;
// Counted in characters of two bytes, so the names start 16 bytes into the block, well past the
// four offset words in its first 8 bytes.
constexpr int kDevNamesHeader = 8;  // characters before the first name
constexpr UINT kCentreFlags = SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;

constexpr const Char* kCaption = u"Seite einrichten";
constexpr const Char* kMarginError = u"Geben Sie für jeden Rand eine Zahl ab 0 ein.";

// Carries the settings from Execute into the form and back. Both handles belong to Execute, which
// frees them or passes them on; the form merely locks DevMode for short spells. Either handle may
// be null.
struct TPageSetupRecord {
  DWORD Flags = 0;
  HGLOBAL DevMode = nullptr;
  HGLOBAL DevNames = nullptr;
  double Margin[4]{};  // left, top, right, bottom in the editor's unit
};

struct TPaperName {
  short Code;
  const Char* Name;
};
// The combo box is filled in this order, so an item index is also an index into this table.
// Sorting the items or skipping one while filling would write the wrong paper code on OK.
constexpr TPaperName kPapers[] = {
    {DMPAPER_A4, u"A4"},         {DMPAPER_A3, u"A3"},           {DMPAPER_A5, u"A5"},
    {DMPAPER_B5, u"B5"},         {DMPAPER_LETTER, u"Letter"},   {DMPAPER_LEGAL, u"Legal"},
    {DMPAPER_EXECUTIVE, u"Executive"}, {DMPAPER_ENV_DL, u"Umschlag DL"}, {DMPAPER_ENV_C5, u"Umschlag C5"},
};

// The form is both owner and parent, so the caller must not delete the returned control; it goes
// with the form.
template <class T>
T* Put(TForm* form, const Char* name, int left, int top, int width, int height) {
  auto* c = CreateComponent<T>(form);
  c->SetName(name);
  c->SetParent(form);
  c->SetBounds(left, top, width, height);
  return c;
}

// A label cannot take the focus itself: the letter after & in the caption moves it to the given
// control.
void PutLabel(TForm* form, const Char* caption, int left, int top, TWinControl* focus) {
  auto* l = CreateComponent<TLabel>(form);
  l->SetParent(form);
  l->SetCaption(caption);
  l->SetBounds(left, top + 3, 50, 17);
  l->SetFocusControl(focus);
}

// The margin texts in the editor's unit of `unitTwips` twips, each a number
// with or without a unit as the paragraph dialog reads them ("2 cm",
// "15 mm", "1 in", "0.5''"); false when one is no length of 0 or more.
bool ReadMargins(TEdit* const edits[4], double values[4], double unitTwips) {
  // Values are stored while the texts are read, so after false the array is a mix of new and
  // untouched entries and must not be used.
  for (int i = 0; i < 4; ++i) {
    double twipsPerUnit = 0;
    const String number = kfRichSplitLength(edits[i]->GetText(), twipsPerUnit);
    if (number.empty() || !kfIsValidFloatText(number) || !TryStrToFloat(number, values[i]) || values[i] < 0)
      return false;
    // A number that comes with 0 twips per unit is already in the editor's unit. Otherwise it is
    // converted by way of twips: "1 in" in a centimetre editor becomes 1 * 1440 / 566.93 = 2.54.
    if (twipsPerUnit > 0) values[i] = values[i] * twipsPerUnit / unitTwips;
  }
  return true;
}

// A margin as shown: the number with the fewest decimals that stands for the
// same twips as the margin (2.5 cm, not the 2.49944 cm that 1417 twips are).
String MarginText(double value, double unitTwips) {
  // For 1417 twips in centimetres, no decimals gives 2, which is 1134 twips; one decimal gives
  // 2.5, which is 1417.3 and rounds to 1417, so the search ends there. If six decimals still miss,
  // the value is shown unrounded.
  const long twips = std::lround(value * unitTwips);
  double shown = value;
  for (int decimals = 0, scale = 1; decimals <= 6; ++decimals, scale *= 10) {
    const double rounded = std::round(value * scale) / scale;
    if (std::lround(rounded * unitTwips) == twips) {
      shown = rounded;
      break;
    }
  }
  return FloatToStr(shown);
}

// Shows the form for the record; true on OK with the record changed.
bool RunPageSetupForm(TPageSetupRecord& r) {
  std::unique_ptr<TForm> form(CreateComponent<TForm>(Application));
  form->SetBorderStyle(bsDialog);
  form->SetPosition(poDesigned);
  form->SetText(kCaption);
  form->SetClientWidth(300);
  form->SetClientHeight(200);
  // Without a device mode dm is null; the form then opens with the paper choice disabled and
  // portrait checked.
  auto* dm = static_cast<DEVMODEW*>(GlobalLock(r.DevMode));

  auto* paper = Put<TComboBox>(form.get(), u"PaperCombo", 80, 8, 210, 21);
  paper->SetStyle(csDropDownList);
  PutLabel(form.get(), u"&Papier:", 8, 8, paper);
  for (const TPaperName& p : kPapers) {
    paper->GetItems()->Add(p.Name);
    // A paper missing from kPapers selects no item. The index stays -1, and on OK the device mode
    // keeps its code unless the user picked another paper.
    if (dm && dm->dmPaperSize == p.Code) paper->SetItemIndex(paper->GetItems()->GetCount() - 1);
  }
  paper->SetEnabled(dm && !(r.Flags & PSD_DISABLEPAPER));
  auto* portrait = Put<TRadioButton>(form.get(), u"PortraitRadio", 80, 38, 100, 20);
  portrait->SetCaption(u"&Hochformat");
  auto* landscape = Put<TRadioButton>(form.get(), u"LandscapeRadio", 190, 38, 100, 20);
  landscape->SetCaption(u"&Querformat");
  (dm && dm->dmOrientation == DMORIENT_LANDSCAPE ? landscape : portrait)->SetChecked(true);

  const Char* names[4] = {u"LeftEdit", u"TopEdit", u"RightEdit", u"BottomEdit"};
  const Char* captions[4] = {u"&Links:", u"&Oben:", u"&Rechts:", u"&Unten:"};
  const double unitTwips = r.Flags & PSD_INTHOUSANDTHSOFINCHES ? 1440.0 : 1440.0 / 2.54;
  TEdit* edits[4];
  String shown[4];
  for (int i = 0; i < 4; ++i) {
    // Two columns of two rows: i from 0 to 3 lands at (8, 70), (190, 70), (8, 100) and (190, 100),
    // with the edit 50 pixels to the right of its label.
    const int left = i % 2 ? 190 : 8, top = 70 + (i / 2) * 30;
    edits[i] = Put<TEdit>(form.get(), names[i], left + 50, top, 50, 21);
    // Kept for the comparison after OK. The shown number is rounded, so reading an untouched text
    // back would turn 2.49944 into 2.5.
    shown[i] = MarginText(r.Margin[i], unitTwips);
    edits[i]->SetText(shown[i]);
    PutLabel(form.get(), captions[i], left, top, edits[i]);
  }
  auto* ok = Put<TButton>(form.get(), u"OKButton", 130, 160, 75, 25);
  ok->SetCaption(u"OK");
  ok->SetDefault(true);
  ok->SetModalResult(mrOk);
  auto* cancel = Put<TButton>(form.get(), u"CancelButton", 215, 160, 75, 25);
  cancel->SetCaption(u"Abbrechen");
  cancel->SetCancel(true);
  cancel->SetModalResult(mrCancel);
  // The lock ends before the form runs, so dm must not be used from here on; the block is locked
  // again to write the answer.
  if (dm) GlobalUnlock(r.DevMode);

  double margins[4];
  // An answer other than OK closes the form unchecked. On OK, ReadMargins both tests the texts and
  // fills margins, and a bad text keeps the form open.
  form->OnCloseQuery = [&](TObject*, bool& canClose) {
    if (form->GetModalResult() != mrOk || ReadMargins(edits, margins, unitTwips)) return;
    MessageDlg(kMarginError, mtWarning, TMsgDlgButtons{mbOK});
    canClose = false;
  };
  form->OnShow = [&](TObject*) { CenterDialogWindow(form->GetHandle()); };
  if (ShowDialogModal(form.get(), String(), 0) != mrOk) return false;
  // An answer given without the form goes through the same check.
  if (!ReadMargins(edits, margins, unitTwips)) {
    MessageDlg(kMarginError, mtWarning, TMsgDlgButtons{mbOK});
    return false;
  }
  // A margin left as it was shown stays as it was.
  for (int i = 0; i < 4; ++i)
    if (edits[i]->GetText() != shown[i]) r.Margin[i] = margins[i];
  if (auto* mode = static_cast<DEVMODEW*>(GlobalLock(r.DevMode))) {
    // A disabled combo box may still show a selected paper, so the index alone is not enough;
    // without the first test the paper size would be marked as set although it was not offered.
    if (paper->GetEnabled() && paper->GetItemIndex() >= 0) {
      mode->dmPaperSize = kPapers[paper->GetItemIndex()].Code;
      // A driver heeds the members whose bits are set in dmFields, so a new paper size without its
      // bit could be ignored. The same holds for the orientation below.
      mode->dmFields |= DM_PAPERSIZE;
    }
    mode->dmOrientation = landscape->GetChecked() ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    mode->dmFields |= DM_ORIENTATION;
    GlobalUnlock(r.DevMode);
  }
  return true;
}

}  // namespace

// The caller owns the copy. The size is taken from the block and not from the structure, because a
// printer driver may keep private data behind its DEVMODE, and that has to come along.
HGLOBAL CopyGlobalBlock(HGLOBAL Block) {
  if (!Block) return nullptr;
  const std::size_t size = GlobalSize(Block);
  HGLOBAL copy = GlobalAlloc(GHND, size);
  if (!copy) return nullptr;
  void* to = GlobalLock(copy);
  const void* from = GlobalLock(Block);
  if (to && from) std::memcpy(to, from, size);
  GlobalUnlock(Block);
  GlobalUnlock(copy);
  return copy;
}

HGLOBAL GetPrinterDevNames() {
  String device, driver, port;
  HGLOBAL mode = nullptr;
  Printer()->GetPrinter(device, driver, port, mode);
  // The handle stays with the printer and is not freed here; it just shows whether a device mode
  // exists.
  if (!mode) return nullptr;
  const std::size_t chars = driver.size() + device.size() + port.size() + 3;
  HGLOBAL block = GlobalAlloc(GHND, 2 * kDevNamesHeader + 2 * chars);
  if (!block) return nullptr;
  auto* words = static_cast<WORD*>(GlobalLock(block));
  // With a driver name of 8 characters and a device name of 5, the driver starts at 8, the device
  // at 8 + 8 + 1 = 17 and the port at 17 + 5 + 1 = 23.
  words[0] = kDevNamesHeader;
  words[1] = static_cast<WORD>(words[0] + driver.size() + 1);
  words[2] = static_cast<WORD>(words[1] + device.size() + 1);
  words[3] = 0;
  auto* text = reinterpret_cast<Char*>(words);
  // The + 1 copies the terminator too; the 3 added to chars above makes room for the three of
  // them.
  std::memcpy(text + words[0], driver.c_str(), 2 * (driver.size() + 1));
  std::memcpy(text + words[1], device.c_str(), 2 * (device.size() + 1));
  std::memcpy(text + words[2], port.c_str(), 2 * (port.size() + 1));
  GlobalUnlock(block);
  return block;
}

void SetPrinterFromDevNames(HGLOBAL DeviceMode, HGLOBAL DeviceNames) {
  // Without names nothing is taken over, and DeviceMode is still the caller's to free.
  if (!DeviceNames) return;
  const auto* words = static_cast<const WORD*>(GlobalLock(DeviceNames));
  const auto* text = reinterpret_cast<const Char*>(words);
  // The names are copied into strings because their block is freed before the printer is called.
  const String driver(text + words[0]), device(text + words[1]), port(text + words[2]);
  GlobalUnlock(DeviceNames);
  GlobalFree(DeviceNames);
  Printer()->SetPrinter(device, driver, port, DeviceMode);
}

void CenterDialogWindow(HWND Wnd) {
  RECT r{};
  GetWindowRect(Wnd, &r);
  const int x = (GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2;
  // A third of the free height stays above the window: a window 300 high on a screen of 1080 gets
  // y = (1080 - 300) / 3 = 260.
  const int y = (GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 3;
  SetWindowPos(Wnd, nullptr, x, y, 0, 0, kCentreFlags);
}

// RichEdit1 must be set before the call. The two blocks made here are owned here until the form
// answers: on Cancel both are freed, on OK they are passed on or freed below. Editor and printer
// keep their settings until the form has returned true.
bool TkfPageSetupDialog::Execute() {
  TkfCustomRichEdit* edit = RichEdit1;
  TPageSetupRecord r;
  String device, driver, port;
  HGLOBAL mode = nullptr;
  Printer()->GetPrinter(device, driver, port, mode);
  r.DevNames = GetPrinterDevNames();
  r.DevMode = CopyGlobalBlock(mode);
  r.Flags = PSD_MARGINS | PSD_ENABLEPAGESETUPHOOK;
  const bool printerWidth = edit->EffectiveEditWidth() == rewPrinterSize;
  if (!printerWidth) r.Flags |= PSD_DISABLEPAPER;
  r.Flags |= edit->GetMeasurementUnits() == muInches ? PSD_INTHOUSANDTHSOFINCHES : PSD_INHUNDREDTHSOFMILLIMETERS;
  TkfPrintMargins* margins = edit->GetPrintMargins();
  r.Margin[0] = margins->GetLeft();
  r.Margin[1] = margins->GetTop();
  r.Margin[2] = margins->GetRight();
  r.Margin[3] = margins->GetBottom();
  // The editor's paper is offered when the text wraps at it or when its
  // document names one; its orientation when it has one.
  TRichPageSetup document;
  // The window is tested first because asking for the handle would create it. A document with a
  // paper width or height of 0 counts as naming no paper.
  const bool documentPaper = edit->HandleAllocated() &&
                             SendMessage(edit->GetHandle(), EM_GETPAGESETUP, 0, reinterpret_cast<LPARAM>(&document)) &&
                             document.PaperWidth && document.PaperHeight;
  if (r.DevMode) {
    auto* dm = static_cast<DEVMODEW*>(GlobalLock(r.DevMode));
    if (printerWidth || documentPaper) dm->dmPaperSize = static_cast<short>(edit->GetPrintPageSize());
    if (const std::optional<TPrinterOrientation> own = edit->GetPrintOrientation())
      dm->dmOrientation = *own == poLandscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    GlobalUnlock(r.DevMode);
  }
  if (!RunPageSetupForm(r)) {
    if (r.DevMode) GlobalFree(r.DevMode);
    if (r.DevNames) GlobalFree(r.DevNames);
    return false;
  }
  margins->SetLeft(r.Margin[0]);
  margins->SetTop(r.Margin[1]);
  margins->SetRight(r.Margin[2]);
  margins->SetBottom(r.Margin[3]);
  short paper = static_cast<short>(edit->GetPrintPageSize());
  short orientation = DMORIENT_PORTRAIT;
  // Paper and orientation have to be read before the handover below, since DevMode is out of our
  // hands after it.
  if (auto* dm = static_cast<DEVMODEW*>(r.DevMode ? GlobalLock(r.DevMode) : nullptr)) {
    paper = dm->dmPaperSize;
    orientation = dm->dmOrientation;
    GlobalUnlock(r.DevMode);
  }
  // DevMode has one taker on each path: the printer when there are names, GlobalFree when there
  // are none.
  if (r.DevNames) SetPrinterFromDevNames(r.DevMode, r.DevNames);
  else if (r.DevMode) GlobalFree(r.DevMode);
  Printer()->SetOrientation(orientation == DMORIENT_LANDSCAPE ? poLandscape : poPortrait);
  edit->SetPrintPageSize(paper);
  edit->SetPrintOrientation(orientation == DMORIENT_LANDSCAPE ? poLandscape : poPortrait);
  edit->UpdatePrinter();
  if (edit->HandleAllocated()) edit->PutPrintSettingsInDocument();
  return true;
}

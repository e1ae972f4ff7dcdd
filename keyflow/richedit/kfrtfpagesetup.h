// TkfPageSetupDialog: the page setup of a rich edit. It offers the editor's
// print margins in the editor's unit, its paper where the text wraps at the
// paper or its document names one (else the current printer's), and its
// orientation where it has one (else the printer's); on OK the margins, the
// paper size and the orientation go back to the editor, its document and the
// printer. The dialog works on a copy of the printer's device mode, which
// passes to the printer only on OK.
#pragma once
#include "platform/vcl/Dialogs.h"
#include "platform/win/WinUser.h"

class TkfCustomRichEdit;

class TkfPageSetupDialog : public TCommonDialog {
  ORV_CLASS(TkfPageSetupDialog, TCommonDialog)

 public:
  explicit TkfPageSetupDialog(TComponent* AOwner) : TCommonDialog(AOwner) {}
  // True when the user confirmed.
  bool Execute() override;

  // The editor to set up.
  TkfCustomRichEdit* RichEdit1 = nullptr;
};

// A new moveable global block with the bytes of Block; nullptr for nullptr
// or when there is no memory.
HGLOBAL CopyGlobalBlock(HGLOBAL Block);
// The current printer's driver, device and port names as a device-names
// block (offsets in characters, then the three terminated names); nullptr
// when the printer has no device mode.
HGLOBAL GetPrinterDevNames();
// Selects the printer the device-names block names, with DeviceMode (which
// the printer takes over), and frees the block.
void SetPrinterFromDevNames(HGLOBAL DeviceMode, HGLOBAL DeviceNames);
// Moves a window to the middle of the screen across and a third down.
void CenterDialogWindow(HWND Wnd);

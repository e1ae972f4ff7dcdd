// MetroMessageDlg: the message box in the Metro look. A fresh Metro form per
// call shows the mini-HTML text, the icon of the message kind and a row of
// glow buttons, runs modally and returns the pressed button's modal result
// (0 when the dialog was closed without one).
#pragma once
#include "platform/rtl/RtlString.h"
#include "platform/vcl/Dialogs.h"

class TObject;
class TSkyMetroForm;

// Button bits, one per button of the platform's button set (bit n for
// TMsgDlgBtn n), plus the Close button.
inline constexpr UINT kMetroButtonClose = 1u << 11;
inline constexpr TModalResult mrMetroClose = 11;

// The result of the "&Hilfe" button and of F1 in a Metro dialog: the help of
// the context is asked for here, and the dialog stays open. Empty: nothing
// is shown (the program has no help of its own).
using TMetroHelpEvent = std::function<void(int HelpCtx)>;
TMetroHelpEvent& MetroDialogHelp();

// The modal answerer (SetModalAnswerer) is asked first, with the message and
// the button bits; its answer other than mrNone is returned at once.
int MetroMessageDlg(const String& Msg, TMsgDlgType DlgType, UINT ButtonBits, int HelpCtx, BYTE Reserved = 0);
int MetroMessageDlg(const String& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx, BYTE Reserved = 0);

// The dialog's form, built and laid out but not shown (the caller frees it).
TSkyMetroForm* CreateMetroMessageDialog(const String& Msg, TMsgDlgType DlgType, UINT ButtonBits, int HelpCtx);

// Serves the buttons of one dialog: a click puts the button's modal result
// into its form's Tag and closes the form; the help button only asks for help.
class TBtnHandler : public TObject {
  ORV_CLASS(TBtnHandler, TObject)

 public:
  explicit TBtnHandler(int HelpCtx = 0) : FHelpCtx(HelpCtx) {}
  void BtnClick(TObject* Sender);

 private:
  int FHelpCtx;
};

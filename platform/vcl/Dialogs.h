// The standard dialogs as our own modal forms: message dialogs with the
// platform's German texts, the message box behind Application->MessageBox,
// the open and save dialogs, and the folder dialog.
//
// Every dialog asks the window layer's modal answerer first (SetModalAnswerer):
// an answer other than mrNone is taken as the user's choice without showing
// anything; mrNone runs the dialog, so an answerer may instead press the real
// dialog's buttons with injected input (the request's Window is the dialog).
#pragma once
#include <vector>

#include "platform/classes/SetOf.h"
#include "platform/rtl/SysUtilsFormat.h"
#include "platform/vcl/Forms.h"

class TStrings;
class TStringList;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp };
using TMsgDlgButtons = SetOf<TMsgDlgBtn>;
inline const TMsgDlgButtons mbYesNo{mbYes, mbNo};
inline const TMsgDlgButtons mbYesNoCancel{mbYes, mbNo, mbCancel};
inline const TMsgDlgButtons mbOKCancel{mbOK, mbCancel};
inline const TMsgDlgButtons mbAbortRetryIgnore{mbAbort, mbRetry, mbIgnore};

template <> PTypeInfo TypeInfoOf<TMsgDlgType>();

// The caption of a dialog type ("Warnung", ...) and the text of a button ("&Ja", ...).
String MsgDlgCaption(TMsgDlgType DlgType);
String MsgDlgButtonText(TMsgDlgBtn Button);
TModalResult MsgDlgButtonResult(TMsgDlgBtn Button);
// The request's button set of a message dialog: bit n stands for TMsgDlgBtn n.
UINT MsgDlgButtonBits(TMsgDlgButtons Buttons);

// A message form, not yet shown: icon, text and one button per member of Buttons,
// the first of them the default one. The caller owns it.
TForm* CreateMessageDialog(const String& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons);
int MessageDlg(const String& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx = 0);
// X or Y below 0 centre the dialog on the screen in that direction.
int MessageDlgPos(const String& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx, int X, int Y);
int MessageDlgPosHelp(const String& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx, int X, int Y,
                      const String& HelpFileName);
void ShowMessage(const String& Msg);
void ShowMessageFmt(const String& Msg, std::initializer_list<TVarRec> Params);
void ShowMessagePos(const String& Msg, int X, int Y);
// The message box of the window layer's flags (MB_OK ... MB_ICONxxx, MB_DEFBUTTONn); answers IDOK ...
int MessageBox(HWND Owner, const String& Text, const String& Caption, UINT Flags);

// Asks for one line of text: a modal form captioned ACaption with the prompt,
// an edit holding Value (all selected), "OK" and "Abbrechen". True with the
// edited text in Value on OK; false, Value unchanged, on Abbrechen or Escape.
bool InputQuery(const String& ACaption, const String& APrompt, String& Value);

// Shows Form modally unless the answerer answers for it. The request carries the
// form's caption, Text and Buttons: the MsgDlgButtonBits of a message dialog, the
// MB_ flags of a message box, the BIF_ flags of the folder browser, 0 for the
// file and folder dialogs (whose answer goes through the same checks as OK).
TModalResult ShowDialogModal(TCustomForm* Form, const String& Text, UINT Buttons);

// ---- file dialogs ------------------------------------------------------------------------

enum TOpenOption {
  ofReadOnly,
  ofOverwritePrompt,
  ofHideReadOnly,
  ofNoChangeDir,
  ofShowHelp,
  ofNoValidate,
  ofAllowMultiSelect,
  ofExtensionDifferent,
  ofPathMustExist,
  ofFileMustExist,
  ofCreatePrompt,
  ofShareAware,
  ofNoReadOnlyReturn,
  ofNoTestFileCreate,
  ofNoNetworkButton,
  ofNoLongNames,
  ofOldStyleDialog,
  ofNoDereferenceLinks,
  ofEnableIncludeNotify,
  ofEnableSizing,
  ofDontAddToRecent,
  ofForceShowHidden,
};
using TOpenOptions = SetOf<TOpenOption>;
template <> PTypeInfo TypeInfoOf<TOpenOption>();
template <> PTypeInfo TypeInfoOf<TOpenOptions>();

class TCommonDialog : public TComponent {
  ORV_CLASS(TCommonDialog, TComponent)

 public:
  explicit TCommonDialog(TComponent* AOwner) : TComponent(AOwner) {}
  virtual bool Execute() = 0;
  TNotifyEvent OnShow;
  TNotifyEvent OnClose;
};

class TOpenDialog : public TCommonDialog {
  ORV_CLASS(TOpenDialog, TCommonDialog)

 public:
  explicit TOpenDialog(TComponent* AOwner);
  ~TOpenDialog() override;

  const String& GetTitle() const { return FTitle; }
  void SetTitle(const String& Value) { FTitle = Value; }
  TOpenOptions GetOptions() const { return FOptions; }
  void SetOptions(TOpenOptions Value) { FOptions = Value; }
  const String& GetInitialDir() const { return FInitialDir; }
  void SetInitialDir(const String& Value) { FInitialDir = Value; }
  const String& GetFileName() const { return FFileName; }
  void SetFileName(const String& Value) { FFileName = Value; }
  // "Text|*.ext;*.ex2|Other|*.*"
  const String& GetFilter() const { return FFilter; }
  void SetFilter(const String& Value) { FFilter = Value; }
  // 1-based, as the platform counts filters.
  int GetFilterIndex() const { return FFilterIndex; }
  void SetFilterIndex(int Value) { FFilterIndex = Value; }
  const String& GetDefaultExt() const { return FDefaultExt; }
  void SetDefaultExt(const String& Value) { FDefaultExt = Value; }
  // The chosen files (more than one with ofAllowMultiSelect).
  TStrings* GetFiles() const;

  bool Execute() override;

 protected:
  virtual bool IsSaveDialog() const { return false; }

 private:
  String FTitle;
  TOpenOptions FOptions{ofHideReadOnly, ofEnableSizing};
  String FInitialDir;
  String FFileName;
  String FFilter;
  int FFilterIndex = 1;
  String FDefaultExt;
  std::unique_ptr<TStringList> FFiles;
};

class TSaveDialog : public TOpenDialog {
  ORV_CLASS(TSaveDialog, TOpenDialog)

 public:
  explicit TSaveDialog(TComponent* AOwner) : TOpenDialog(AOwner) {}

 protected:
  bool IsSaveDialog() const override { return true; }
};

// ---- folder dialog -----------------------------------------------------------------------

enum TSelectDirOpt { sdAllowCreate, sdPerformCreate, sdPrompt };
using TSelectDirOpts = SetOf<TSelectDirOpt>;

// Lets the user choose a folder below Root (the whole file system when empty),
// starting at Directory; true and Directory set when the user confirmed.
bool SelectDirectory(const String& Caption, const String& Root, String& Directory);
bool SelectDirectory(String& Directory, TSelectDirOpts Options, int HelpCtx);

// ---- print dialog ------------------------------------------------------------------------

enum TPrintRange { prAllPages, prSelection, prPageNums };
enum TPrintDialogOption { poPrintToFile, poPageNums, poSelection, poWarning, poHelp, poDisablePrintToFile };
using TPrintDialogOptions = SetOf<TPrintDialogOption>;

// Chooses the printer (of Printer()), the pages and the number of copies. On
// OK the chosen printer becomes the current one and takes the copies.
class TPrintDialog : public TCommonDialog {
  ORV_CLASS(TPrintDialog, TCommonDialog)

 public:
  explicit TPrintDialog(TComponent* AOwner) : TCommonDialog(AOwner) {}

  bool GetCollate() const { return FCollate; }
  void SetCollate(bool Value) { FCollate = Value; }
  int GetCopies() const { return FCopies; }
  void SetCopies(int Value) { FCopies = Value; }
  int GetFromPage() const { return FFromPage; }
  void SetFromPage(int Value) { FFromPage = Value; }
  int GetToPage() const { return FToPage; }
  void SetToPage(int Value) { FToPage = Value; }
  int GetMinPage() const { return FMinPage; }
  void SetMinPage(int Value) { FMinPage = Value; }
  int GetMaxPage() const { return FMaxPage; }
  void SetMaxPage(int Value) { FMaxPage = Value; }
  TPrintDialogOptions GetOptions() const { return FOptions; }
  void SetOptions(TPrintDialogOptions Value) { FOptions = Value; }
  TPrintRange GetPrintRange() const { return FPrintRange; }
  void SetPrintRange(TPrintRange Value) { FPrintRange = Value; }
  bool GetPrintToFile() const { return FPrintToFile; }
  void SetPrintToFile(bool Value) { FPrintToFile = Value; }

  bool Execute() override;

 private:
  bool FCollate = false;
  int FCopies = 1;
  int FFromPage = 0;
  int FToPage = 0;
  int FMinPage = 0;
  int FMaxPage = 0;
  TPrintDialogOptions FOptions;
  TPrintRange FPrintRange = prAllPages;
  bool FPrintToFile = false;
};

// ---- find and replace dialogs ----------------------------------------------------------

enum TFindOption {
  frDown, frFindNext, frHideMatchCase, frHideWholeWord, frHideUpDown, frMatchCase, frDisableMatchCase,
  frDisableUpDown, frDisableWholeWord, frReplace, frReplaceAll, frWholeWord, frShowHelp,
};
using TFindOptions = SetOf<TFindOption>;

// A search dialog that stays open beside its window (Execute shows it and
// returns at once). Each button rebuilds Options from what the user chose:
// "Weitersuchen" sets frFindNext and fires OnFind; in the replace dialog
// "Ersetzen" sets frReplace and "Alle ersetzen" frReplaceAll and fire
// OnReplace. frDown, frMatchCase and frWholeWord follow the dialog's choices.
class TFindDialog : public TCommonDialog {
  ORV_CLASS(TFindDialog, TCommonDialog)

 public:
  explicit TFindDialog(TComponent* AOwner);
  ~TFindDialog() override;

  const String& GetFindText() const { return FFindText; }
  void SetFindText(const String& Value);
  TFindOptions GetOptions() const { return FOptions; }
  void SetOptions(TFindOptions Value) { FOptions = Value; }
  // The dialog's window while it is shown, else nullptr.
  HWND GetHandle() const;
  // Shows the dialog (again) with the current text and options; true.
  bool Execute() override;
  void CloseDialog();

  TNotifyEvent OnFind;

 protected:
  virtual bool IsReplaceDialog() const { return false; }
  // The user's choices in the shown dialog become the options.
  void ReadChoices(TFindOption Action);

  String FFindText;
  String FReplaceText;
  TFindOptions FOptions{frDown};
  std::unique_ptr<TForm> FForm;

 private:
  void BuildForm();
};

class TReplaceDialog : public TFindDialog {
  ORV_CLASS(TReplaceDialog, TFindDialog)

 public:
  explicit TReplaceDialog(TComponent* AOwner) : TFindDialog(AOwner) {}
  const String& GetReplaceText() const { return FReplaceText; }
  void SetReplaceText(const String& Value);

  TNotifyEvent OnReplace;

 protected:
  bool IsReplaceDialog() const override { return true; }
};

// ---- font dialog -------------------------------------------------------------------------

enum TFontDialogOption {
  fdAnsiOnly, fdTrueTypeOnly, fdEffects, fdFixedPitchOnly, fdForceFontExist, fdNoFaceSel, fdNoOEMFonts,
  fdNoSimulations, fdNoSizeSel, fdNoStyleSel, fdNoVectorFonts, fdShowHelp, fdWysiwyg, fdLimitSize,
  fdScalableOnly, fdApplyButton,
};
using TFontDialogOptions = SetOf<TFontDialogOption>;
enum TFontDialogDevice { fdScreen, fdPrinter, fdBoth };

// Chooses a font: family, size, bold and italic and, with fdEffects,
// underline, strike-out and colour. The families are the screen's, those
// the printer has too with fdWysiwyg or the printer device. On OK Font takes
// the choice.
class TFontDialog : public TCommonDialog {
  ORV_CLASS(TFontDialog, TCommonDialog)

 public:
  explicit TFontDialog(TComponent* AOwner);
  ~TFontDialog() override;

  TFont* GetFont() const { return FFont.get(); }
  void SetFont(TFont* Value);
  TFontDialogOptions GetOptions() const { return FOptions; }
  void SetOptions(TFontDialogOptions Value) { FOptions = Value; }
  TFontDialogDevice GetDevice() const { return FDevice; }
  void SetDevice(TFontDialogDevice Value) { FDevice = Value; }
  // Used with fdLimitSize; 0 means no limit.
  int GetMinFontSize() const { return FMinFontSize; }
  void SetMinFontSize(int Value) { FMinFontSize = Value; }
  int GetMaxFontSize() const { return FMaxFontSize; }
  void SetMaxFontSize(int Value) { FMaxFontSize = Value; }

  bool Execute() override;

 private:
  std::unique_ptr<TFont> FFont;
  TFontDialogOptions FOptions{fdEffects};
  TFontDialogDevice FDevice = fdScreen;
  int FMinFontSize = 0;
  int FMaxFontSize = 0;
};

// TWUWIZ: the update wizard's form. Seven pages without tabs lead from the
// start page through the version found, what's new, the licence and the file
// choice to the download and the restart; each page's button runs the next
// step of the update on the form's TNetUpdate.
#pragma once
#include "platform/vcl/Forms.h"

class TBitmap;
class TButton;
class TCheckListBox;
class TImage;
class TLabel;
class TMemo;
class TMenuItem;
class TNetUpdate;
class TPageControl;
class TPopupMenu;
class TProgressBar;
class TRadioButton;
class TRichEdit;
class TShape;
class TStream;
class TTabSheet;

class TWUWIZ : public TForm {
  ORV_CLASS(TWUWIZ, TForm)

 public:
  explicit TWUWIZ(TComponent* AOwner);
  ~TWUWIZ() override;

  // The component the wizard drives; setting it takes over its progress and
  // cancel events and clears Cancelled.
  TNetUpdate* GetNetUpdate() const { return FNetUpdate; }
  void SetNetUpdate(TNetUpdate* Value);

  bool Cancelled = false;
  bool AutoRun = false;
  bool AutoStart = false;
  String StrNewFound;
  String StrNoUpdate;
  String StrNoNewFiles;
  String StrGetUpdate;
  String StrNewVersion;
  String StrNext;
  String StrNoNewVersion;
  String StrUCNewVersion;
  String StrCannotConnect;
  String StrCurVersion;
  String StrExit;
  String StrFailedDownload;
  String StrLicensePopup;
  String StrWhatsNewPopup;

  // Components.
  TShape* Shape1;
  TImage* Billboard;
  TPageControl* PageControl1;
  TTabSheet* TabSheet1;
  TLabel* WelcomeLabel;
  TButton* StartButton;
  TTabSheet* TabSheet2;
  TLabel* VersionInfoLabel;
  TButton* ControlButton;
  TTabSheet* TabSheet3;
  TLabel* Label1;
  TMemo* WhatsNewMemo;
  TRichEdit* WhatsNewRichEdit;
  TButton* NewButton;
  TTabSheet* TabSheet4;
  TLabel* Label2;
  TMemo* EULAMemo;
  TRichEdit* EULARichEdit;
  TRadioButton* RAccept;
  TRadioButton* RNoAccept;
  TButton* EULAButton;
  TTabSheet* TabSheet5;
  TLabel* Label3;
  TCheckListBox* CheckListBox1;
  TButton* FilesButton;
  TTabSheet* TabSheet6;
  TLabel* Label4;
  TLabel* Label5;
  TLabel* FileLabel;
  TProgressBar* FileProgress;
  TLabel* Label6;
  TProgressBar* TotalProgress;
  TButton* CancelButton;
  TTabSheet* TabSheet7;
  TLabel* Label7;
  TLabel* Label8;
  TButton* RestartButton;
  TPopupMenu* PopupMenu1;
  TMenuItem* ViewinNotepad1;
  TPopupMenu* PopupMenu2;
  TMenuItem* ViewinNotepad2;

  // Handlers.
  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void StartButtonClick(TObject* Sender);
  void ControlButtonClick(TObject* Sender);
  void NewButtonClick(TObject* Sender);
  void EULAButtonClick(TObject* Sender);
  void RAcceptClick(TObject* Sender);
  void FilesButtonClick(TObject* Sender);
  void CancelButtonClick(TObject* Sender);
  void RestartButtonClick(TObject* Sender);
  void ViewinNotepad1Click(TObject* Sender);
  void ViewinNotepad2Click(TObject* Sender);
  void NetUpdateFileProgress(TObject* Sender, const String& FileName, int Pos, int Size);
  void NetUpdateCancel(TObject* Sender, bool& Cancel);

  void UpdateDone();
  bool CheckFileCount();
  void DownloadSelectedFiles();
  // Widens Button to its caption in its font plus a margin, keeping its right edge.
  void FitButtonToCaption(TButton* Button);
  // Handles window messages for a short while, so that each automatic step is seen.
  void WizardPause();

 private:
  void BuildComponents();
  void ShowPage(TTabSheet* Page);
  // Fills the file list from the component's files that are not hidden.
  void FillFileList(bool CheckByPreselect);
  // The file list after a text page: page 5, or the download when every file is hidden.
  void OfferFiles(bool CheckByPreselect);
  // A text page's stream goes to the rich edit (rich text) or the memo.
  void LoadTextPage(TStream* Stream, TMemo* Memo, TRichEdit* RichEdit, bool CallHandler, bool Licence);
  void ShowLicencePage(TStream* Stream, bool CallHandler);
  void SaveAndOpen(TMemo* Memo, const String& FileName);
  // The form is closing: automatic steps stop.
  bool Closing() const;
  // A step of the update has come back: true (and the wizard ends) when the
  // form was closed or the update cancelled meanwhile.
  bool StepEnded();
  friend class TWizardStep;

  TNetUpdate* FNetUpdate = nullptr;
  // Steps of the update run (the check, a text page, the file list's looks,
  // the downloads), each of which may wait on a server or a local path:
  // closing or Cancel then cancels the update, which ends the wait.
  int FStepsRunning = 0;
};

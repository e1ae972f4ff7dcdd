// The main form's behaviour: start-up, the settings file, page navigation,
// the connection test, the save with the start of Orvane, and the help links.
#include <atomic>
#include <iterator>
#include <memory>
#include <optional>

#include "klx/controls/KLXCheckBox.h"
#include "klx/controls/KLXHTMLLabel.h"
#include "klx/controls/KLXPageControl.h"
#include "klx/controls/KLXPanelFill.h"
#include "klx/controls/KLXRadioGroup.h"
#include "klx/controls/KLXSpeedButton.h"
#include "klx/core/KLXStarter.h"
#include "klx/edits/KLXBrowseDlg.h"
#include "klx/edits/KLXBrowseEdit.h"
#include "klx/edits/KLXDBAliasNamesComboBox.h"
#include "klx/edits/KLXDBDriverComboBox.h"
#include "klx/edits/KLXEdit.h"
#include "klx/edits/KLXFileEdit.h"
#include "platform/data/ADODB.h"
#include "platform/os/Registry.h"
#include "platform/os/Shell.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsFiles.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/Threads.h"
#include "platform/win/WinUser.h"
#include "sky/netupdate/NUpdate.h"
#include "sky/netupdate/NUpdateWiz.h"
#include "sky/netupdate/NUpdateLanguagesU.h"
#include "wizard/OVKonfMain.h"
#include "wizard/xAdo.h"
#include "wizard/xDSucheServer.h"
#include "wizard/xFileProcs.h"
#include "wizard/xFileProcsShell.h"
#include "wizard/xMessages.h"
#include "wizard/xRegistry.h"
#include "wizard/xStyle.h"

namespace {

// The maker's web server, where the help pages, the wiki and the update
// control file live. ORV_WEB_SERVER names another one (tests, mirrors).
const String kDefaultWebServer = u"https://www.tolmera.de";
const String kUpdateControlFile = u"/files/updates/ovconfig/controlfile.inf";
const String kWikiPath = u"/wiki";
const String kWikiPage = u"ORVANE_Konfiguration";

String WebServer() {
  const String configured = GetEnvironmentVariable(u"ORV_WEB_SERVER");
  return configured.empty() ? kDefaultWebServer : ExcludeTrailingPathDelimiter(configured);
}

const String kDataFolder = u"Tolmera";
const String kDefaultIniName = u"ORVANE";
const String kUpdateProgram = u"Kavrel.exe";
const String kOrvaneProgram = u"ORVANE.exe";

// Why the shell could not start a program, in the user's words.
String StartFailureReason(int ShellError, const String& Program) {
  switch (ShellError) {
    case SE_ERR_FNF: return u"Die Datei \"" + Program + u"\" wurde nicht gefunden.";
    case SE_ERR_PNF: return u"Der Ordner von \"" + Program + u"\" wurde nicht gefunden.";
    case SE_ERR_ACCESSDENIED: return u"Der Zugriff auf \"" + Program + u"\" wurde verweigert.";
    case SE_ERR_NOASSOC: return u"\"" + Program + u"\" ist kein startbares Programm.";
    case SE_ERR_OOM: return u"Nicht genug Speicher.";
    default: return u"Fehlercode " + IntToStr(ShellError) + u".";
  }
}

}  // namespace

// ---- start-up ------------------------------------------------------------------------

void TOvKonfFrmMain::UseConfiguredWebServer() {
  if (!GetEnvironmentVariable(u"ORV_WEB_SERVER").empty()) NetUpdate1->URL = WebServer() + kUpdateControlFile;
}

void TOvKonfFrmMain::FormCreate(TObject* Sender) {
  bStarteOrvaneBeimClose = false;
  FExeDir = ExtractFilePath(orv::detail::ProgramFile());
  labVersion->SetCaption(GetProgVersion());
  // The pages are reached through the menu and the action bar only.
  KLXPageControl1->SetShowTabs(false);
  for (int i = 0; i < KLXPageControl1->GetPageCount(); ++i) KLXPageControl1->Pages(i)->SetTabVisible(false);
  SetActivePage(tsMenu);
  panAliasAuswahl->SetVisible(false);
  iAppStyle = kDefaultAppStyle;

  const String dataFolder = GetSpecialFolder(kCommonDocumentsFolder) + u"/" + kDataFolder + u"/";
  CheckOrCreateDir(dataFolder, false);
  const TOvKonfCommandLine commandLine =
      ParseOvKonfCommandLine(orv::detail::ProgramArguments(), dataFolder + kDefaultIniName, FExeDir);
  bStarteOrvaneBeimClose = commandLine.StartOrvane;
  iAppStyle = commandLine.AppStyle;
  editIniFile->SetInitialDir(FExeDir);
  editIniFile->SetText(commandLine.IniFile);
  try {
    GetIniFile();
  } catch (const Exception& e) {
    // A settings file that cannot be read (a folder, no right to read) is
    // named to the user; the pages keep what was read so far and the wizard
    // stays usable, for instance to pick another file.
    Application->ShowException(e);
  }
  NoteSavedState(editIniFile->GetText());
}

// Posted by FormShow to the form itself.
constexpr UINT kCheckForUpdateMessage = WM_APP + 0x0C1;
// Posted by the update check when it has its answer.
constexpr UINT kUpdateCheckedMessage = WM_APP + 0x0C2;

// The update check: it waits for the server on a thread of its own.
class TUpdateCheck : public TThread {
  ORV_CLASS(TUpdateCheck, TThread)

 public:
  explicit TUpdateCheck(TNetUpdate* NetUpdate) : FNetUpdate(NetUpdate) {}
  // A failed or unreachable check counts as "no new version".
  std::atomic<bool> NewVersion{false};

 protected:
  void Execute() override {
    try {
      NewVersion = FNetUpdate->NewVersionAvailable(false);
    } catch (...) {
      NewVersion = false;
    }
  }

 private:
  TNetUpdate* FNetUpdate;
};

ORV_CLASS_IMPL(TUpdateCheck, TThread)

TOvKonfFrmMain::~TOvKonfFrmMain() { StopUpdateCheck(); }

void TOvKonfFrmMain::FormShow(TObject* Sender) {
  ApplyAppStyle(this, iAppStyle, GetFont(), GetFont());
  btnZurueck->SetEnabled(false);
  // The update check starts a transfer and waits for the server: the window
  // comes up first, and the check follows.
  PostMessage(GetHandle(), kCheckForUpdateMessage, 0, 0);
}

void TOvKonfFrmMain::WndProc(TMessage& Message) {
  if (Message.Msg == kUpdateCheckedMessage) {
    UpdateChecked();
    return;
  }
  if (Message.Msg != kCheckForUpdateMessage) {
    TForm::WndProc(Message);
    return;
  }
  // What is waiting to be drawn is drawn and shown before the check; a form
  // that goes meanwhile asks nothing.
  const HWND self = GetHandle();
  Application->ProcessMessages();
  if (IsWindow(self) && GetVisible()) CheckForUpdate();
}

void TOvKonfFrmMain::CheckForUpdate() {
  if (FUpdateCheck) return;
  FUpdateCheck = std::make_unique<TUpdateCheck>(NetUpdate1);
  // Runs on this thread once the check is over.
  FUpdateCheck->OnTerminate = [this](TObject*) {
    if (!FStoppingCheck && HandleAllocated()) PostMessage(GetHandle(), kUpdateCheckedMessage, 0, 0);
  };
}

void TOvKonfFrmMain::UpdateChecked() {
  if (!FUpdateCheck) return;
  const bool newVersion = static_cast<TUpdateCheck*>(FUpdateCheck.get())->NewVersion;
  FUpdateCheck.reset();
  // The update wizard may install the update and end this program.
  if (newVersion && GetVisible()) NetUpdateWizard1->Execute(true);
}

void TOvKonfFrmMain::StopUpdateCheck() {
  if (!FUpdateCheck) return;
  FStoppingCheck = true;
  // The check clears the cancel mark as it starts a step: it is set again
  // until the check has ended.
  while (!FUpdateCheck->GetFinished()) {
    NetUpdate1->Cancel();
    CheckSynchronize(20);
  }
  FUpdateCheck.reset();
}

// ---- settings file ---------------------------------------------------------------------

String TOvKonfFrmMain::PassVerschl(const AnsiString& Password) const { return ::PassVerschl(Password); }

String TOvKonfFrmMain::PassEntschl(const AnsiString& Scrambled) const { return ::PassEntschl(Scrambled); }

void TOvKonfFrmMain::GetIniFile() {
  const String path = editIniFile->GetText();
  labFertigIniDatei->SetCaption(path);
  const TOvKonfSettings s = ReadOvKonfSettings(path, FExeDir);
  EditAlias->SetText(s.Database);
  cboDBDriver->SetText(s.DatabaseDriverName);
  cboDBDriverExactName->SetText(s.DatabaseDriverExactName);
  chkUseODBCDriver->SetChecked(s.UseODBCDriver);
  editDBServer->SetText(s.DatabaseServerName);
  chkUseSQLServerName->SetChecked(s.UseSQLServerName);
  editDatabaseName->SetText(s.DatabaseName);
  chkUseDatabaseName->SetChecked(s.UseDatabaseName);
  editPreFix->SetText(s.DatabaseTblPrefix);
  editDBUser->SetText(s.DatabaseUser);
  editDBPasswort->SetText(s.Password);
  chkUseWindowsSecure->SetChecked(s.UseWindowsSecure);
  chkConnectBeforePrint->SetChecked(s.ConnectBeforePrint);
  labHinweisPfadeFehlen->SetVisible(s.FormPathMissing);
  EditFormular->SetText(s.FormPath);
  EditReport->SetText(s.ReportsPath);
  EditUpdate->SetText(s.UpdatePath);
  editBenutzerprofile->SetText(s.UserPath);
  editDBPasswort2->SetText(editDBPasswort->GetText());
  editScannerPort->SetText(s.ScannerTyp);
  editScannerTempPath->SetText(s.ScannerPath);
  // Out-of-range numbers select the last item, or none below the first.
  const int last = rgrpCRVersion->GetItems()->GetCount() - 1;
  const int index = s.CRVersion + 1;
  rgrpCRVersion->SetItemIndex(index > last ? last : (index < 0 ? -1 : index));
  NoteSavedState(path);
}

void TOvKonfFrmMain::NoteSavedState(const String& IniPath) {
  FSavedSettings = SettingsFromControls();
  FSavedPassword2 = editDBPasswort2->GetText();
  FSavedIniPath = IniPath;
}

TOvKonfSettings TOvKonfFrmMain::SettingsFromControls() const {
  TOvKonfSettings s;
  s.Database = EditAlias->GetText();
  s.DatabaseDriverName = cboDBDriver->GetText();
  s.DatabaseDriverExactName = cboDBDriverExactName->GetText();
  s.UseODBCDriver = chkUseODBCDriver->GetChecked();
  s.DatabaseServerName = editDBServer->GetText();
  s.UseSQLServerName = chkUseSQLServerName->GetChecked();
  s.DatabaseName = editDatabaseName->GetText();
  s.UseDatabaseName = chkUseDatabaseName->GetChecked();
  s.DatabaseTblPrefix = editPreFix->GetText();
  s.DatabaseUser = editDBUser->GetText();
  s.Password = editDBPasswort->GetText();
  s.UseWindowsSecure = chkUseWindowsSecure->GetChecked();
  s.ConnectBeforePrint = chkConnectBeforePrint->GetChecked();
  s.UpdatePath = EditUpdate->GetText();
  s.FormPath = EditFormular->GetText();
  s.ReportsPath = EditReport->GetText();
  s.UserPath = editBenutzerprofile->GetText();
  s.ScannerTyp = editScannerPort->GetText();
  s.ScannerPath = editScannerTempPath->GetText();
  s.CRVersion = rgrpCRVersion->GetItemIndex() - 1;
  return s;
}

void TOvKonfFrmMain::editIniFileModified(TObject* Sender) {
  labFertigIniDatei->SetCaption(editIniFile->GetFilename());
}

void TOvKonfFrmMain::editIniFileBrowse(TObject* Sender) {
  // Called whether a file was chosen or not: a cancelled dialog changes nothing.
  editIniFile->SetInitialDir(ExtractFilePath(editIniFile->GetFilename()));
}

void TOvKonfFrmMain::editIniFileDlgChange(TObject* Sender) {
  const String chosen = editIniFile->GetText();
  const bool changed = SettingsFromControls() != FSavedSettings || editDBPasswort2->GetText() != FSavedPassword2;
  if (changed &&
      MessageDlg(u"Die Änderungen an der Konfiguration sind noch nicht gespeichert.\r\n\r\nSollen sie verworfen und "
                 u"die Einstellungen aus \"" +
                     chosen + u"\" gelesen werden?",
                 mtConfirmation, mbYesNo) != mrYes) {
    // The edits stay, with the file they were made for.
    editIniFile->SetText(FSavedIniPath);
    return;
  }
  GetIniFile();
}

void TOvKonfFrmMain::FolderEditExecute(TObject* Sender, TKLXBrowseDlg* Dlg) {
  // The setting may be in Orvane's Windows form; the dialog shows the folder
  // it stands for here.
  if (auto* edit = dynamic_cast<TKLXBrowseEdit*>(Sender)) {
    // A folder not made yet: the dialog starts at the nearest one above it
    // that exists.
    String folder = LocalFolder(edit->GetText(), FExeDir);
    while (!folder.empty() && !DirectoryExists(folder)) {
      const String parent = ExcludeTrailingPathDelimiter(ExtractFilePath(folder));
      folder = parent == folder ? String() : (parent.empty() && folder[0] == PathDelim ? String(1, PathDelim) : parent);
    }
    if (!folder.empty()) Dlg->SetSelectedFolder(folder);
  }
  // The dialog starts with OK disabled; the folder it starts at is a valid
  // choice all the same, and choosing another one enables OK again.
  Dlg->OnInit = [Dlg](TObject*) { Dlg->EnableOKButton(true); };
}

// ---- pages ------------------------------------------------------------------------------

void TOvKonfFrmMain::SetActivePage(TKLXTabSheet* Page) {
  if (Page == KLXPageControl1->GetActivePage()) return;
  // A password the settings file cannot hold is named on its own page, where
  // the user can type another, not only when the save refuses it.
  if (KLXPageControl1->GetActivePage() == tsDatenbank) {
    const String problem = PasswordStoreProblem(editDBPasswort->GetText());
    if (!problem.empty()) {
      MessageDlg(problem, mtWarning, TMsgDlgButtons{mbOK});
      // The menu button of this page is the pressed one again.
      KLXPageControl1Change(KLXPageControl1);
      if (editDBPasswort->CanFocus()) editDBPasswort->SetFocus();
      return;
    }
  }
  KLXPageControl1->SetActivePage(Page);
  KLXPageControl1Change(KLXPageControl1);
}

TKLXSpeedButton* TOvKonfFrmMain::PageButton(int Index) const {
  static constexpr TKLXSpeedButton* TOvKonfFrmMain::*kButtons[] = {
      &TOvKonfFrmMain::btnMenuMenu,     &TOvKonfFrmMain::btnMenIni,     &TOvKonfFrmMain::btnMenVerzeichnisse,
      &TOvKonfFrmMain::btnMenDatenbank, &TOvKonfFrmMain::btnMenCrystal, &TOvKonfFrmMain::btnMenScanner,
      &TOvKonfFrmMain::btnMenFertig};
  return Index >= 0 && Index < static_cast<int>(std::size(kButtons)) ? this->*kButtons[Index] : nullptr;
}

void TOvKonfFrmMain::btnMenuMenuClick(TObject* Sender) { SetActivePage(tsMenu); }
void TOvKonfFrmMain::btnMenIniClick(TObject* Sender) { SetActivePage(tsIniDatei); }
void TOvKonfFrmMain::btnMenVerzeichnisseClick(TObject* Sender) { SetActivePage(tsPfade); }
void TOvKonfFrmMain::btnMenDatenbankClick(TObject* Sender) { SetActivePage(tsDatenbank); }
void TOvKonfFrmMain::btnMenCrystalClick(TObject* Sender) { SetActivePage(tsCrystal); }
void TOvKonfFrmMain::btnMenScannerClick(TObject* Sender) { SetActivePage(tsScanner); }
void TOvKonfFrmMain::btnMenFertigClick(TObject* Sender) { SetActivePage(tsFertig); }
void TOvKonfFrmMain::btnMenAssiClick(TObject* Sender) { SetActivePage(tsIniDatei); }

void TOvKonfFrmMain::btnWeiterClick(TObject* Sender) {
  const int index = KLXPageControl1->GetActivePageIndex();
  if (index < KLXPageControl1->GetPageCount() - 1) SetActivePage(KLXPageControl1->Pages(index + 1));
}

void TOvKonfFrmMain::btnZurueckClick(TObject* Sender) {
  const int index = KLXPageControl1->GetActivePageIndex();
  if (index > 0) SetActivePage(KLXPageControl1->Pages(index - 1));
}

void TOvKonfFrmMain::btnOkClick(TObject* Sender) {
  if (KLXPageControl1->GetActivePage() == tsFertig)
    brnFertigSpeichernClick(Sender);
  else
    SetActivePage(tsFertig);
}

void TOvKonfFrmMain::btnAbbruchClick(TObject* Sender) {
  if (MessageDlg(u"Wollen Sie die Konfiguration wirklich abbrechen?", mtConfirmation, mbYesNo) == mrYes) Close();
}

void TOvKonfFrmMain::KLXPageControl1Change(TObject* Sender) {
  const int index = KLXPageControl1->GetActivePageIndex();
  for (int i = 0; i < KLXPageControl1->GetPageCount(); ++i)
    if (i == index && PageButton(i)) PageButton(i)->SetPressed(true);
  btnOk->SetCaption(KLXPageControl1->GetActivePage() == tsFertig ? u"Speichern" : u"Fertig");
  btnZurueck->SetEnabled(index != 0);
  btnWeiter->SetEnabled(KLXPageControl1->GetPageCount() != index + 1);
}

void TOvKonfFrmMain::btnMenuAliasAuswahlClick(TObject* Sender) {
  panAliasAuswahl->SetTop(4);
  panAliasAuswahl->SetLeft(420);
  panAliasAuswahl->SetVisible(true);
  // It opens over the database fields, with the keyboard in its list.
  panAliasAuswahl->BringToFront();
  if (KLXDBAliasNamesComboBox1->CanFocus()) KLXDBAliasNamesComboBox1->SetFocus();
}

void TOvKonfFrmMain::KLXSpeedButton1Click(TObject* Sender) {
  const String alias = KLXDBAliasNamesComboBox1->GetText();
  if (!alias.empty()) {
    EditAlias->SetText(alias);
    editDatabaseName->SetText(alias);
  }
  CloseAliasPanel();
}

void TOvKonfFrmMain::KLXSpeedButton2Click(TObject* Sender) { CloseAliasPanel(); }

void TOvKonfFrmMain::CloseAliasPanel() {
  const bool hadFocus = panAliasAuswahl->ContainsControl(GetActiveControl());
  panAliasAuswahl->SetVisible(false);
  // The keyboard would otherwise stay with a hidden control.
  if (hadFocus && EditAlias->CanFocus()) EditAlias->SetFocus();
}

bool TOvKonfFrmMain::AliasPanelKey(WORD Key, TShiftState Shift) {
  if (Key != VK_RETURN && Key != VK_ESCAPE) return false;
  if (!Shift.Empty() || !panAliasAuswahl->GetVisible()) return false;
  if (!panAliasAuswahl->ContainsControl(GetActiveControl())) return false;
  if (KLXDBAliasNamesComboBox1->GetDroppedDown()) return false;
  if (Key == VK_RETURN)
    KLXSpeedButton1Click(KLXSpeedButton1);
  else
    KLXSpeedButton2Click(KLXSpeedButton2);
  return true;
}

void TOvKonfFrmMain::KeyDown(WORD& Key, TShiftState Shift) {
  if (AliasPanelKey(Key, Shift)) {
    Key = 0;
    return;
  }
  TForm::KeyDown(Key, Shift);
}

void TOvKonfFrmMain::EditAliasExit(TObject* Sender) {
  if (editDatabaseName->GetText().empty()) editDatabaseName->SetText(EditAlias->GetText());
}

// ---- database -------------------------------------------------------------------------

void TOvKonfFrmMain::btnSQLTextConnectionClick(TObject* Sender) {
  const bool useSqlLogin = !chkUseWindowsSecure->GetChecked();
  const TCommonButtons ok{cbOK};
  try {
    AdoConnect(ADOConnection1, editIniFile->GetText(), cboDBDriver->GetText(), useSqlLogin, editDBUser->GetText(),
               editDBPasswort->GetText(), editDatabaseName->GetText(), editDBServer->GetText(), 0);
    MessageBeep(MB_ICONQUESTION);
    if (ADOConnection1->GetConnected())
      ShowTaskMeldung(u"Verbindung zur Datenbank erfolgreich!", {},
                      u"Die Verbindung zum SQL-Server und der Datenbank konnte hergestellt werden.", u"", u"",
                      tiInformation, ok, 1);
    else
      ShowTaskMeldung(S("Verbindung zur Datenbank war nicht erfolgreich!"), {},
                      S("Prüfen Sie auf der Seite die Einstellungen:<br><br>- Server-Name<br>- Datenbank-Name<br>"
                        "- Benutzer-Angaben<br><br>Wenn der Verbindungsversuch sehr lange dauert, stimmt<br>"
                        "vermutlich der Server-Name nicht oder der Server ist<br>tatsächlich nicht erreichbar!"),
                      u"", u"", tiInformation, ok, 1);
  } catch (const EAbort&) {
    throw;  // the program ends: nothing to say
  } catch (const Exception&) {
    MessageBeep(MB_ICONQUESTION);
    ShowTaskMeldung(S("Verbindung zur Datenbank war nicht erfolgreich!"), {}, S("Die Einstellungen überprüfen."), u"",
                    u"", tiInformation, ok, 1);
  }
}

void TOvKonfFrmMain::btnSQLServerSuchen2Click(TObject* Sender) {
  std::unique_ptr<TDlgSucheServer> dialog(CreateComponent<TDlgSucheServer>(this));
  dialog->iAppStyle = iAppStyle;
  dialog->fFormFont = GetFont();
  dialog->fFontGrids = GetFont();
  if (dialog->ShowModal() == mrOk && !dialog->sSelectedServer.empty()) editDBServer->SetText(dialog->sSelectedServer);
}

void TOvKonfFrmMain::InsertOdbcDsn() {
  String server = editDBServer->GetText();
  // The drivers (MariaDB's and FreeTDS) take the port apart from the host,
  // as the connection test passes it. A MySQL data source always gets the
  // key, so that the port of an earlier source of that name does not stay.
  std::optional<String> port;
  String host, typedPort;
  SplitServerPort(server, host, typedPort);
  if (cboDBDriver->GetText() == u"MYSQL" || !typedPort.empty()) {
    port = typedPort;
    server = host;
  }
  ::InsertOdbcDsn(EditAlias->GetText(), cboDBDriverExactName->GetText(), editDatabaseName->GetText(), server,
                  chkUseWindowsSecure->GetChecked(), port);
}

// ---- save and start ----------------------------------------------------------------------

void TOvKonfFrmMain::brnFertigSpeichernClick(TObject* Sender) {
  if (editDBPasswort->GetText() != editDBPasswort2->GetText()) {
    MessageDlg(u"Die eingegebenen Passwörter stimmen nicht überein.", mtError, TMsgDlgButtons{mbOK});
    return;
  }
  const String iniPath = editIniFile->GetText();
  String beyondCodePage;
  try {
    beyondCodePage = WriteOvKonfSettings(iniPath, SettingsFromControls());
    NoteSavedState(iniPath);
  } catch (const Exception& e) {
    // The old file is untouched; the wizard stays open with every value.
    Application->ShowException(e);
    return;
  }
  // Values the file's code page cannot hold went into it in UTF-8: the
  // program that reads the file in its code page may not read them.
  if (!beyondCodePage.empty()) ShowMeldung(beyondCodePage, {}, mtWarning, TMsgDlgButtons{mbOK});

  // The update folder as stored may be in Orvane's Windows form.
  const String updateDir = LocalFolder(EditUpdate->GetText(), FExeDir);
  const String source = FExeDir + kUpdateProgram;
  const String target = IncludeTrailingPathDelimiter(updateDir) + kUpdateProgram;
  // Without an update folder there is nowhere sensible to copy to.
  if (!updateDir.empty() && FileExists(source) && !FileExists(target) &&
      ShowMeldung(S("Das Auto-Update-Programm befindet sich auf Ihrem Rechner, aber nicht im Update-Verzeichnis!"
                    "[LF][LF]Wollen Sie das Update-Programm nun nach[LF][LF]\"[S]\"[LF][LF]kopieren?[LF]"
                    "(Empfohlen wird das Kopieren!) "),
                  {updateDir}, mtConfirmation, mbYesNo) == mrYes)
    CopyFileShell(source, target, true);

  if (chkFertigCreateAlias->GetChecked() && cboDBDriver->GetText() != u"ORACLE") InsertOdbcDsn();

  if (bStarteOrvaneBeimClose) {
    KLXStarter1->SetWait(false);
    try {
      // The program lies in the wizard's folder, which is also its working folder.
      KLXStarter1->SetCommand(FExeDir + kOrvaneProgram);
      KLXStarter1->SetParameters(OrvaneStartParameters(iniPath));
      KLXStarter1->SetDefaultDir(FExeDir);
      // The starter reports a start the shell refused by its error event,
      // not by an exception: say so before the wizard closes.
      bool failed = false;
      KLXStarter1->OnError = [&failed](TObject*) { failed = true; };
      KLXStarter1->Execute();
      KLXStarter1->OnError = nullptr;
      if (failed)
        ShowMessage(u"ORVANE konnte nicht gestartet werden: " +
                    StartFailureReason(KLXStarter1->LastError(), FExeDir + kOrvaneProgram));
    } catch (...) {
      ShowMessage(u"Fehler beim Aufruf von \"ORVANE.exe\"!");
    }
  }
  Close();
}

// ---- help -------------------------------------------------------------------------------

String TOvKonfFrmMain::GetProgVersion() const { return FileVersionText(orv::detail::ProgramFile()); }

void TOvKonfFrmMain::OpenWiki(const String& Title) {
  String address = WebServer() + kWikiPath;
  if (!Title.empty()) address += u"/index.php?title=" + Title;
  orv::detail::ShellOpen(address);
}

void TOvKonfFrmMain::labHinweisIni1Click(TObject* Sender) { orv::detail::ShellOpen(WebServer() + u"/software-tipps.html"); }

void TOvKonfFrmMain::labHinweisIni2Click(TObject* Sender) {
  orv::detail::ShellOpen(WebServer() + u"/files/downloads/Tipps/SoftwareTipps/StartenDesProgramms.pdf");
}

void TOvKonfFrmMain::labHinweisBHTClick(TObject* Sender) {
  orv::detail::ShellOpen(WebServer() + u"/files/downloads/bed_anleitungen/bed_anleitung_mobile_datenerfassung_bht.pdf");
}

void TOvKonfFrmMain::labHinweiseCRRUN12Click(TObject* Sender) {
  orv::detail::ShellOpen(WebServer() + u"/files/downloads/bed_anleitungen/bed_anleitung_crystalreportsruntime12.pdf");
}

void TOvKonfFrmMain::lanHinweisADOClick(TObject* Sender) {
  orv::detail::ShellOpen(WebServer() + u"/files/news/Wichtige Hinweise zu ORVANE 9.pdf");
}

void TOvKonfFrmMain::Label75Click(TObject* Sender) {
  orv::detail::ShellOpen(WebServer() + u"/files/downloads/Tipps/SoftwareTipps/Installation_mySQL_ODBC.pdf");
}

void TOvKonfFrmMain::btnWikiClick(TObject* Sender) { OpenWiki(kWikiPage); }

// The wizard's main form: title strip, menu column, action bar and seven
// pages on which the user edits Orvane's settings file, tests the database
// connection, and saves.
#pragma once
#include <memory>

#include "platform/vcl/Forms.h"
#include "platform/win/Threads.h"
#include "wizard/OvKonfSettings.h"

class TLabel;
class TEdit;
class TComboBox;
class TADOConnection;
class TNetUpdate;
class TNetUpdateWizard;
class TNetUpdateWizardGerman;
class TKLXStarter;
class TKLXPanelFill;
class TKLXSpeedButton;
class TKLXPageControl;
class TKLXTabSheet;
class TKLXHTMLLabel;
class TKLXTechnicalLine;
class TKLXScrollBox;
class TKLXFileOpenEdit;
class TKLXBrowseEdit;
class TKLXEdit;
class TKLXDBDriverComboBox;
class TKLXDBAliasNamesComboBox;
class TKLXCheckBox;
class TKLXRadioGroup;
class TKLXNImage;
class TKLXBrowseDlg;

class TOvKonfFrmMain : public TForm {
  ORV_CLASS(TOvKonfFrmMain, TForm)

 public:
  explicit TOvKonfFrmMain(TComponent* AOwner);
  ~TOvKonfFrmMain() override;

  // Regions.
  TKLXPanelFill* panNavBar = nullptr;
  TLabel* Label1 = nullptr;
  TLabel* labVersion = nullptr;
  TKLXPanelFill* panMenuBar = nullptr;
  TKLXPanelFill* KLXPanelFill21 = nullptr;
  TKLXPanelFill* panAppBar = nullptr;
  TKLXSpeedButton* btnOk = nullptr;
  TKLXSpeedButton* btnAbbruch = nullptr;
  TKLXSpeedButton* btnWeiter = nullptr;
  TKLXSpeedButton* btnZurueck = nullptr;

  // Menu column.
  TKLXSpeedButton* btnMenuMenu = nullptr;
  TKLXSpeedButton* btnMenIni = nullptr;
  TKLXSpeedButton* btnMenVerzeichnisse = nullptr;
  TKLXSpeedButton* btnMenDatenbank = nullptr;
  TKLXSpeedButton* btnMenCrystal = nullptr;
  TKLXSpeedButton* btnMenScanner = nullptr;
  TKLXSpeedButton* btnMenFertig = nullptr;
  TKLXSpeedButton* btnMenAssi = nullptr;

  // The pages, in their order, inside the page area.
  TKLXPageControl* KLXPageControl1 = nullptr;
  TKLXTabSheet* tsMenu = nullptr;
  TKLXTabSheet* tsIniDatei = nullptr;
  TKLXTabSheet* tsPfade = nullptr;
  TKLXTabSheet* tsDatenbank = nullptr;
  TKLXTabSheet* tsCrystal = nullptr;
  TKLXTabSheet* tsScanner = nullptr;
  TKLXTabSheet* tsFertig = nullptr;

  // Menu page.
  TKLXHTMLLabel* KLXHTMLLabel9 = nullptr;
  TKLXSpeedButton* btnWiki = nullptr;
  TKLXHTMLLabel* KLXHTMLLabel2 = nullptr;
  TKLXHTMLLabel* KLXHTMLLabel3 = nullptr;
  TKLXHTMLLabel* KLXHTMLLabel4 = nullptr;
  TKLXHTMLLabel* KLXHTMLLabel5 = nullptr;
  TKLXHTMLLabel* KLXHTMLLabel6 = nullptr;
  TKLXHTMLLabel* KLXHTMLLabel7 = nullptr;
  TKLXHTMLLabel* KLXHTMLLabel8 = nullptr;
  // The lines from each explanation to the menu button it explains.
  TKLXTechnicalLine* KLXTechnicalLine2 = nullptr;
  TKLXTechnicalLine* KLXTechnicalLine3 = nullptr;
  TKLXTechnicalLine* KLXTechnicalLine4 = nullptr;
  TKLXTechnicalLine* KLXTechnicalLine5 = nullptr;
  TKLXTechnicalLine* KLXTechnicalLine6 = nullptr;
  TKLXTechnicalLine* KLXTechnicalLine7 = nullptr;
  TKLXTechnicalLine* KLXTechnicalLine8 = nullptr;
  TKLXHTMLLabel* labHinweisPfadeFehlen = nullptr;
  TLabel* Label53 = nullptr;

  // INI page.
  TKLXFileOpenEdit* editIniFile = nullptr;
  TLabel* labHinweisIni1 = nullptr;
  TLabel* labHinweisIni2 = nullptr;
  TKLXScrollBox* KLXScrollBox1 = nullptr;
  TKLXHTMLLabel* KLXHTMLLabel1 = nullptr;

  // Directories page.
  TKLXBrowseEdit* EditReport = nullptr;
  TKLXBrowseEdit* EditFormular = nullptr;
  TKLXBrowseEdit* EditUpdate = nullptr;
  TKLXBrowseEdit* editBenutzerprofile = nullptr;
  TLabel* Label50 = nullptr;

  // Database page.
  TKLXPanelFill* panNavBarDatenbank = nullptr;
  TKLXSpeedButton* btnSQLServerSuchen = nullptr;
  TKLXSpeedButton* btnSQLTextConnection = nullptr;
  TEdit* EditAlias = nullptr;
  TKLXSpeedButton* btnMenuAliasAuswahl = nullptr;
  TComboBox* cboDBDriver = nullptr;
  TKLXDBDriverComboBox* cboDBDriverExactName = nullptr;
  TKLXEdit* editDBServer = nullptr;
  TKLXSpeedButton* btnSQLServerSuchen2 = nullptr;
  TEdit* editDatabaseName = nullptr;
  TEdit* editPreFix = nullptr;
  TEdit* editDBUser = nullptr;
  TEdit* editDBPasswort = nullptr;
  TEdit* editDBPasswort2 = nullptr;
  TKLXCheckBox* chkUseWindowsSecure = nullptr;
  TLabel* Label21 = nullptr;
  TLabel* lanHinweisADO = nullptr;
  TKLXPanelFill* panAliasAuswahl = nullptr;
  TKLXDBAliasNamesComboBox* KLXDBAliasNamesComboBox1 = nullptr;
  TKLXSpeedButton* KLXSpeedButton1 = nullptr;
  TKLXSpeedButton* KLXSpeedButton2 = nullptr;

  // Crystal Reports page.
  TKLXRadioGroup* rgrpCRVersion = nullptr;
  TKLXCheckBox* chkConnectBeforePrint = nullptr;
  TKLXCheckBox* chkUseSQLServerName = nullptr;
  TKLXCheckBox* chkUseDatabaseName = nullptr;
  TKLXCheckBox* chkUseODBCDriver = nullptr;
  TLabel* labHinweiseCRRUN12 = nullptr;
  TLabel* Label70 = nullptr;

  // Scanner page.
  TEdit* editScannerPort = nullptr;
  TKLXBrowseEdit* editScannerTempPath = nullptr;
  TLabel* labHinweisBHT = nullptr;
  TKLXNImage* KLXNImage5 = nullptr;
  TKLXTechnicalLine* KLXTechnicalLine1 = nullptr;
  TLabel* Label61 = nullptr;
  TLabel* Label77 = nullptr;

  // Save page.
  TLabel* labFertigIniDatei = nullptr;
  TKLXCheckBox* chkFertigCreateAlias = nullptr;
  TLabel* Label76 = nullptr;
  TLabel* Label71 = nullptr;
  TLabel* Label72 = nullptr;
  TLabel* Label73 = nullptr;
  TLabel* Label74 = nullptr;
  TLabel* Label75 = nullptr;

  // Non-visual components.
  TNetUpdate* NetUpdate1 = nullptr;
  TNetUpdateWizardGerman* NetUpdateWizardGerman1 = nullptr;
  TNetUpdateWizard* NetUpdateWizard1 = nullptr;
  TKLXStarter* KLXStarter1 = nullptr;
  TADOConnection* ADOConnection1 = nullptr;

  bool bStarteOrvaneBeimClose = false;
  int iAppStyle = kDefaultAppStyle;

  // Start-up and showing.
  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);

  // Settings file.
  void GetIniFile();
  String PassVerschl(const AnsiString& Password) const;
  String PassEntschl(const AnsiString& Scrambled) const;
  void editIniFileModified(TObject* Sender);
  void editIniFileBrowse(TObject* Sender);
  // A file chosen in the edit's dialog is read, once the user agrees to drop
  // what the pages hold unsaved.
  void editIniFileDlgChange(TObject* Sender);
  // A folder edit's dialog starts at the real folder its setting names.
  void FolderEditExecute(TObject* Sender, TKLXBrowseDlg* Dlg);

  // Pages.
  // Shows Page; a change of page runs KLXPageControl1Change.
  void SetActivePage(TKLXTabSheet* Page);
  void btnMenuMenuClick(TObject* Sender);
  void btnMenIniClick(TObject* Sender);
  void btnMenVerzeichnisseClick(TObject* Sender);
  void btnMenDatenbankClick(TObject* Sender);
  void btnMenCrystalClick(TObject* Sender);
  void btnMenScannerClick(TObject* Sender);
  void btnMenFertigClick(TObject* Sender);
  void btnMenAssiClick(TObject* Sender);
  void btnWeiterClick(TObject* Sender);
  void btnZurueckClick(TObject* Sender);
  void btnOkClick(TObject* Sender);
  void btnAbbruchClick(TObject* Sender);
  void KLXPageControl1Change(TObject* Sender);
  void btnMenuAliasAuswahlClick(TObject* Sender);
  void KLXSpeedButton1Click(TObject* Sender);
  void KLXSpeedButton2Click(TObject* Sender);
  void EditAliasExit(TObject* Sender);

  // Database.
  void btnSQLTextConnectionClick(TObject* Sender);
  void btnSQLServerSuchen2Click(TObject* Sender);
  void InsertOdbcDsn();

  // Save and start.
  void brnFertigSpeichernClick(TObject* Sender);

  // Help.
  String GetProgVersion() const;
  void OpenWiki(const String& Title);
  void labHinweisIni1Click(TObject* Sender);
  void labHinweisIni2Click(TObject* Sender);
  void labHinweisBHTClick(TObject* Sender);
  void labHinweiseCRRUN12Click(TObject* Sender);
  void lanHinweisADOClick(TObject* Sender);
  void Label75Click(TObject* Sender);
  void btnWikiClick(TObject* Sender);

  // The program's folder (with trailing delimiter), where Kavrel.exe is
  // looked for and Orvane is started; tests move it.
  const String& GetExeDir() const { return FExeDir; }
  void SetExeDir(const String& Value) { FExeDir = Value; }

 protected:
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void WndProc(TMessage& Message) override;

 private:
  // The alias panel, while it has the focus, is a small dialog: Enter takes
  // the chosen data source, Escape closes it; its combo box keeps both while
  // its list is open. True when the key was the panel's.
  bool AliasPanelKey(WORD Key, TShiftState Shift);
  // Closes the alias panel and gives the focus back to the alias field.
  void CloseAliasPanel();
  // The update check asks the server ORV_WEB_SERVER names, when it names one.
  void UseConfiguredWebServer();
  // Asks the update server for a new version beside the window, which
  // answers and can be closed meanwhile; runs once the shown form is painted.
  // A new version is offered when the answer comes.
  void CheckForUpdate();
  void UpdateChecked();
  // Ends a check still under way and waits for it.
  void StopUpdateCheck();
  std::unique_ptr<TThread> FUpdateCheck;
  bool FStoppingCheck = false;
  TOvKonfSettings SettingsFromControls() const;
  // The pages as they were when the settings file was last read or written,
  // and that file's name: what differs from them is unsaved.
  void NoteSavedState(const String& IniPath);
  TOvKonfSettings FSavedSettings;
  // The confirmation field is no setting of the file, but a change to it is a change.
  String FSavedPassword2;
  String FSavedIniPath;

  // The menu button of each page, in page order (the form's fields, filled
  // as the design is read).
  TKLXSpeedButton* PageButton(int Index) const;
  String FExeDir;
};

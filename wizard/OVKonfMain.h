// The wizard's main form: title strip, menu column, action bar and seven
// pages on which the user edits Orvane's settings file, tests the database
// connection, and saves.
#pragma once
#include <vector>

#include "platform/vcl/Forms.h"
#include "wizard/OvKonfSettings.h"

class TLabel;
class TEdit;
class TComboBox;
class TCheckBox;
class TPanel;
class TPageControl;
class TTabSheet;
class TRadioGroup;
class TSpeedButton;
class TScrollBox;
class TBevel;
class TImage;
class TOpenDialog;
class TADOConnection;
class TNetUpdate;
class TNetUpdateWizard;
class TNetUpdateWizardGerman;
class TKLXStarter;

class TOvKonfFrmMain : public TForm {
  ORV_CLASS(TOvKonfFrmMain, TForm)

 public:
  explicit TOvKonfFrmMain(TComponent* AOwner);
  ~TOvKonfFrmMain() override;

  // Regions.
  TPanel* panNavBar;
  TLabel* Label1;
  TLabel* labVersion;
  TPanel* panMenuBar;
  TPanel* KLXPanelFill21;
  TPanel* panAppBar;
  TSpeedButton* btnOk;
  TSpeedButton* btnAbbruch;
  TSpeedButton* btnWeiter;
  TSpeedButton* btnZurueck;

  // Menu column.
  TSpeedButton* btnMenuMenu;
  TSpeedButton* btnMenIni;
  TSpeedButton* btnMenVerzeichnisse;
  TSpeedButton* btnMenDatenbank;
  TSpeedButton* btnMenCrystal;
  TSpeedButton* btnMenScanner;
  TSpeedButton* btnMenFertig;
  TSpeedButton* btnMenAssi;

  // The pages, in their order, inside the page area.
  TPageControl* KLXPageControl1;
  TTabSheet* tsMenu;
  TTabSheet* tsIniDatei;
  TTabSheet* tsPfade;
  TTabSheet* tsDatenbank;
  TTabSheet* tsCrystal;
  TTabSheet* tsScanner;
  TTabSheet* tsFertig;

  // Menu page.
  TLabel* KLXHTMLLabel9;
  TSpeedButton* btnWiki;
  TLabel* KLXHTMLLabel2;
  TLabel* KLXHTMLLabel3;
  TLabel* KLXHTMLLabel4;
  TLabel* KLXHTMLLabel5;
  TLabel* KLXHTMLLabel6;
  TLabel* KLXHTMLLabel7;
  TLabel* KLXHTMLLabel8;
  // The lines from each explanation to the menu button it explains.
  TBevel* KLXTechnicalLine2;
  TBevel* KLXTechnicalLine3;
  TBevel* KLXTechnicalLine4;
  TBevel* KLXTechnicalLine5;
  TBevel* KLXTechnicalLine6;
  TBevel* KLXTechnicalLine7;
  TBevel* KLXTechnicalLine8;
  TLabel* labHinweisPfadeFehlen;
  TLabel* Label53;

  // INI page.
  TEdit* editIniFile;
  TSpeedButton* btnIniFileBrowse;  // the browse button of the file edit
  TLabel* labHinweisIni1;
  TLabel* labHinweisIni2;
  TScrollBox* KLXScrollBox1;
  TLabel* KLXHTMLLabel1;

  // Directories page.
  TEdit* EditReport;
  TEdit* EditFormular;
  TEdit* EditUpdate;
  TEdit* editBenutzerprofile;
  TLabel* Label50;

  // Database page.
  TPanel* panNavBarDatenbank;
  TSpeedButton* btnSQLServerSuchen;
  TSpeedButton* btnSQLTextConnection;
  TEdit* EditAlias;
  TSpeedButton* btnMenuAliasAuswahl;
  TComboBox* cboDBDriver;
  TComboBox* cboDBDriverExactName;
  TEdit* editDBServer;
  TSpeedButton* btnSQLServerSuchen2;
  TEdit* editDatabaseName;
  TEdit* editPreFix;
  TEdit* editDBUser;
  TEdit* editDBPasswort;
  TEdit* editDBPasswort2;
  TCheckBox* chkUseWindowsSecure;
  TLabel* Label21;
  TLabel* lanHinweisADO;
  TPanel* panAliasAuswahl;
  TComboBox* KLXDBAliasNamesComboBox1;
  TSpeedButton* KLXSpeedButton1;
  TSpeedButton* KLXSpeedButton2;

  // Crystal Reports page.
  TRadioGroup* rgrpCRVersion;
  TCheckBox* chkConnectBeforePrint;
  TCheckBox* chkUseSQLServerName;
  TCheckBox* chkUseDatabaseName;
  TCheckBox* chkUseODBCDriver;
  TLabel* labHinweiseCRRUN12;
  TLabel* Label70;

  // Scanner page.
  TEdit* editScannerPort;
  TEdit* editScannerTempPath;
  TLabel* labHinweisBHT;
  TImage* KLXNImage5;
  TBevel* KLXTechnicalLine1;
  TLabel* Label61;
  TLabel* Label77;

  // Save page.
  TLabel* labFertigIniDatei;
  TCheckBox* chkFertigCreateAlias;
  TSpeedButton* btnFertigSpeichern;
  TLabel* Label76;
  TLabel* Label71;
  TLabel* Label72;
  TLabel* Label73;
  TLabel* Label74;
  TLabel* Label75;

  // Non-visual components.
  TNetUpdate* NetUpdate1;
  TNetUpdateWizardGerman* NetUpdateWizardGerman1;
  TNetUpdateWizard* NetUpdateWizard1;
  TKLXStarter* KLXStarter1;
  TADOConnection* ADOConnection1;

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
  // The folder in which the settings file's dialog opens.
  const String& GetIniInitialDir() const { return FIniInitialDir; }

  // Pages.
  // Shows Page; a change of page runs KLXPageControl1Change.
  void SetActivePage(TTabSheet* Page);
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
  void btnSQLServerSuchenClick(TObject* Sender);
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

 private:
  void CreateControls();
  void SetUpUpdater();
  // Button pictures from the icon form's image lists, once that form exists.
  void AssignGlyphs();
  void CreatePages();
  void CreateMenuPage();
  void CreateIniPage();
  void CreateDirectoriesPage();
  void CreateDatabasePage();
  void CreateCrystalPage();
  void CreateScannerPage();
  void CreateSavePage();
  TOvKonfSettings SettingsFromControls() const;
  void FillDriverList();
  void FillAliasList();
  void BrowseFolder(TEdit* Edit);

  std::vector<TSpeedButton*> FPageButtons;
  String FIniInitialDir;
  String FExeDir;
};

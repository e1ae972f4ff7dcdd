// The main form: its design is read from OVKonfMain.dfm; what cannot be
// design data (the picture of the scanner's transfer unit, the update
// server named by the environment) is added here.
#include "wizard/OVKonfMain.h"

#include "klx/controls/KLXCheckBox.h"
#include "klx/controls/KLXCustomNImage.h"
#include "klx/controls/KLXHTMLLabel.h"
#include "klx/controls/KLXPageControl.h"
#include "klx/controls/KLXPanelFill.h"
#include "klx/controls/KLXRadioGroup.h"
#include "klx/controls/KLXScrollBox.h"
#include "klx/controls/KLXSpeedButton.h"
#include "klx/controls/KLXTechnicalLine.h"
#include "klx/core/KLXStarter.h"
#include "klx/edits/KLXBrowseEdit.h"
#include "klx/edits/KLXDBAliasNamesComboBox.h"
#include "klx/edits/KLXDBDriverComboBox.h"
#include "klx/edits/KLXEdit.h"
#include "klx/edits/KLXFileEdit.h"
#include "platform/classes/TypInfo.h"
#include "platform/data/ADODB.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "sky/netupdate/NUpdate.h"
#include "sky/netupdate/NUpdateLanguagesU.h"
#include "sky/netupdate/NUpdateWiz.h"
#include "wizard/xFormData.h"

// Connects the wizard's main form with its text design and completes it in code. The class table
// gives the form's fields and event handlers the names under which the design refers to them, and
// the constructor hands the design text to ReadWizardForm, which needs those names. Only then can
// the constructor use the controls: it paints the scanner picture into a bitmap, passes it to the
// image control, sets the update server and turns on key preview. The painting uses canvas calls
// with fixed coordinates, so the picture needs no image file.
std::string_view OVKonfMainFormText();

// The table works like the published section of a VCL form. When the design is read, a component
// finds its field, and an event its handler, through the string given here. The compiler checks
// the member pointer but not the string, so a control or handler renamed in the design has to be
// renamed here as well. A new control that the code wants to reach needs a line too. The type in
// Method is the event's signature: the handlers are plain notify events except FolderEditExecute,
// which serves the browse event of the folder fields.
ORV_CLASS_IMPL_PUBLISHED(TOvKonfFrmMain, TForm) {
  using F = TOvKonfFrmMain;
  p.Field("panNavBar", &F::panNavBar)
      .Field("Label1", &F::Label1)
      .Field("labVersion", &F::labVersion)
      .Field("panMenuBar", &F::panMenuBar)
      .Field("KLXPanelFill21", &F::KLXPanelFill21)
      .Field("panAppBar", &F::panAppBar)
      .Field("btnOk", &F::btnOk)
      .Field("btnAbbruch", &F::btnAbbruch)
      .Field("btnWeiter", &F::btnWeiter)
      .Field("btnZurueck", &F::btnZurueck)
      .Field("btnMenuMenu", &F::btnMenuMenu)
      .Field("btnMenIni", &F::btnMenIni)
      .Field("btnMenVerzeichnisse", &F::btnMenVerzeichnisse)
      .Field("btnMenDatenbank", &F::btnMenDatenbank)
      .Field("btnMenCrystal", &F::btnMenCrystal)
      .Field("btnMenScanner", &F::btnMenScanner)
      .Field("btnMenFertig", &F::btnMenFertig)
      .Field("btnMenAssi", &F::btnMenAssi)
      .Field("KLXPageControl1", &F::KLXPageControl1)
      .Field("tsMenu", &F::tsMenu)
      .Field("tsIniDatei", &F::tsIniDatei)
      .Field("tsPfade", &F::tsPfade)
      .Field("tsDatenbank", &F::tsDatenbank)
      .Field("tsCrystal", &F::tsCrystal)
      .Field("tsScanner", &F::tsScanner)
      .Field("tsFertig", &F::tsFertig)
      .Field("KLXHTMLLabel9", &F::KLXHTMLLabel9)
      .Field("btnWiki", &F::btnWiki)
      .Field("KLXHTMLLabel2", &F::KLXHTMLLabel2)
      .Field("KLXHTMLLabel3", &F::KLXHTMLLabel3)
      .Field("KLXHTMLLabel4", &F::KLXHTMLLabel4)
      .Field("KLXHTMLLabel5", &F::KLXHTMLLabel5)
      .Field("KLXHTMLLabel6", &F::KLXHTMLLabel6)
      .Field("KLXHTMLLabel7", &F::KLXHTMLLabel7)
      .Field("KLXHTMLLabel8", &F::KLXHTMLLabel8)
      .Field("KLXTechnicalLine2", &F::KLXTechnicalLine2)
      .Field("KLXTechnicalLine3", &F::KLXTechnicalLine3)
      .Field("KLXTechnicalLine4", &F::KLXTechnicalLine4)
      .Field("KLXTechnicalLine5", &F::KLXTechnicalLine5)
      .Field("KLXTechnicalLine6", &F::KLXTechnicalLine6)
      .Field("KLXTechnicalLine7", &F::KLXTechnicalLine7)
      .Field("KLXTechnicalLine8", &F::KLXTechnicalLine8)
      .Field("labHinweisPfadeFehlen", &F::labHinweisPfadeFehlen)
      .Field("Label53", &F::Label53)
      .Field("editIniFile", &F::editIniFile)
      .Field("labHinweisIni1", &F::labHinweisIni1)
      .Field("labHinweisIni2", &F::labHinweisIni2)
      .Field("KLXScrollBox1", &F::KLXScrollBox1)
      .Field("KLXHTMLLabel1", &F::KLXHTMLLabel1)
      .Field("EditReport", &F::EditReport)
      .Field("EditFormular", &F::EditFormular)
      .Field("EditUpdate", &F::EditUpdate)
      .Field("editBenutzerprofile", &F::editBenutzerprofile)
      .Field("Label50", &F::Label50)
      .Field("panNavBarDatenbank", &F::panNavBarDatenbank)
      .Field("btnSQLServerSuchen", &F::btnSQLServerSuchen)
      .Field("btnSQLTextConnection", &F::btnSQLTextConnection)
      .Field("EditAlias", &F::EditAlias)
      .Field("btnMenuAliasAuswahl", &F::btnMenuAliasAuswahl)
      .Field("cboDBDriver", &F::cboDBDriver)
      .Field("cboDBDriverExactName", &F::cboDBDriverExactName)
      .Field("editDBServer", &F::editDBServer)
      .Field("btnSQLServerSuchen2", &F::btnSQLServerSuchen2)
      .Field("editDatabaseName", &F::editDatabaseName)
      .Field("editPreFix", &F::editPreFix)
      .Field("editDBUser", &F::editDBUser)
      .Field("editDBPasswort", &F::editDBPasswort)
      .Field("editDBPasswort2", &F::editDBPasswort2)
      .Field("chkUseWindowsSecure", &F::chkUseWindowsSecure)
      .Field("Label21", &F::Label21)
      .Field("lanHinweisADO", &F::lanHinweisADO)
      .Field("panAliasAuswahl", &F::panAliasAuswahl)
      .Field("KLXDBAliasNamesComboBox1", &F::KLXDBAliasNamesComboBox1)
      .Field("KLXSpeedButton1", &F::KLXSpeedButton1)
      .Field("KLXSpeedButton2", &F::KLXSpeedButton2)
      .Field("rgrpCRVersion", &F::rgrpCRVersion)
      .Field("chkConnectBeforePrint", &F::chkConnectBeforePrint)
      .Field("chkUseSQLServerName", &F::chkUseSQLServerName)
      .Field("chkUseDatabaseName", &F::chkUseDatabaseName)
      .Field("chkUseODBCDriver", &F::chkUseODBCDriver)
      .Field("labHinweiseCRRUN12", &F::labHinweiseCRRUN12)
      .Field("Label70", &F::Label70)
      .Field("editScannerPort", &F::editScannerPort)
      .Field("editScannerTempPath", &F::editScannerTempPath)
      .Field("labHinweisBHT", &F::labHinweisBHT)
      .Field("KLXNImage5", &F::KLXNImage5)
      .Field("KLXTechnicalLine1", &F::KLXTechnicalLine1)
      .Field("Label61", &F::Label61)
      .Field("Label77", &F::Label77)
      .Field("labFertigIniDatei", &F::labFertigIniDatei)
      .Field("chkFertigCreateAlias", &F::chkFertigCreateAlias)
      .Field("Label76", &F::Label76)
      .Field("Label71", &F::Label71)
      .Field("Label72", &F::Label72)
      .Field("Label73", &F::Label73)
      .Field("Label74", &F::Label74)
      .Field("Label75", &F::Label75)
      .Field("NetUpdate1", &F::NetUpdate1)
      .Field("NetUpdateWizardGerman1", &F::NetUpdateWizardGerman1)
      .Field("NetUpdateWizard1", &F::NetUpdateWizard1)
      .Field("KLXStarter1", &F::KLXStarter1)
      .Field("ADOConnection1", &F::ADOConnection1)
      .Method<TNotifyEvent>("FormCreate", &F::FormCreate)
      .Method<TNotifyEvent>("FormShow", &F::FormShow)
      .Method<TNotifyEvent>("editIniFileModified", &F::editIniFileModified)
      .Method<TNotifyEvent>("editIniFileBrowse", &F::editIniFileBrowse)
      .Method<TNotifyEvent>("editIniFileDlgChange", &F::editIniFileDlgChange)
      .Method<TNotifyEvent>("btnMenuMenuClick", &F::btnMenuMenuClick)
      .Method<TNotifyEvent>("btnMenIniClick", &F::btnMenIniClick)
      .Method<TNotifyEvent>("btnMenVerzeichnisseClick", &F::btnMenVerzeichnisseClick)
      .Method<TNotifyEvent>("btnMenDatenbankClick", &F::btnMenDatenbankClick)
      .Method<TNotifyEvent>("btnMenCrystalClick", &F::btnMenCrystalClick)
      .Method<TNotifyEvent>("btnMenScannerClick", &F::btnMenScannerClick)
      .Method<TNotifyEvent>("btnMenFertigClick", &F::btnMenFertigClick)
      .Method<TNotifyEvent>("btnMenAssiClick", &F::btnMenAssiClick)
      .Method<TNotifyEvent>("btnWeiterClick", &F::btnWeiterClick)
      .Method<TNotifyEvent>("btnZurueckClick", &F::btnZurueckClick)
      .Method<TNotifyEvent>("btnOkClick", &F::btnOkClick)
      .Method<TNotifyEvent>("btnAbbruchClick", &F::btnAbbruchClick)
      .Method<TNotifyEvent>("KLXPageControl1Change", &F::KLXPageControl1Change)
      .Method<TNotifyEvent>("btnMenuAliasAuswahlClick", &F::btnMenuAliasAuswahlClick)
      .Method<TNotifyEvent>("KLXSpeedButton1Click", &F::KLXSpeedButton1Click)
      .Method<TNotifyEvent>("KLXSpeedButton2Click", &F::KLXSpeedButton2Click)
      .Method<TNotifyEvent>("EditAliasExit", &F::EditAliasExit)
      .Method<TNotifyEvent>("btnSQLTextConnectionClick", &F::btnSQLTextConnectionClick)
      .Method<TNotifyEvent>("btnSQLServerSuchen2Click", &F::btnSQLServerSuchen2Click)
      .Method<TNotifyEvent>("brnFertigSpeichernClick", &F::brnFertigSpeichernClick)
      .Method<TNotifyEvent>("labHinweisIni1Click", &F::labHinweisIni1Click)
      .Method<TNotifyEvent>("labHinweisIni2Click", &F::labHinweisIni2Click)
      .Method<TNotifyEvent>("labHinweisBHTClick", &F::labHinweisBHTClick)
      .Method<TNotifyEvent>("labHinweiseCRRUN12Click", &F::labHinweiseCRRUN12Click)
      .Method<TNotifyEvent>("lanHinweisADOClick", &F::lanHinweisADOClick)
      .Method<TNotifyEvent>("Label75Click", &F::Label75Click)
      .Method<TNotifyEvent>("btnWikiClick", &F::btnWikiClick)
      .Method<TKLXBrowseExecuteEvent>("FolderEditExecute", &F::FolderEditExecute);
}

namespace {

// The picture of the scanner's transfer unit: a handheld scanner standing in
// its cradle, the cable leaving on the right at kCableY.
constexpr int kTransferUnitWidth = 120;
// The shapes below are placed from the bottom edge: the cradle takes y 62 to 90, which leaves 6
// pixels under it.
constexpr int kTransferUnitHeight = 96;
// Lies between 62 and 90, so the cable meets the side of the cradle.
constexpr int kCableY = 74;

// Paints from back to front, since later shapes cover earlier ones: cable, cradle, then the
// scanner with its details. The pen is set once and outlines all shapes, while the brush is
// changed before each part because it fills whatever is drawn next. Bitmap must not be null; its
// former size and content are replaced.
void DrawTransferUnit(TBitmap* Bitmap) {
  constexpr TColor kBody = 0xD8D8D8, kOutline = 0x404040, kCradle = 0x505050, kCradleTop = 0x7A7A7A;
  // The byte order is blue, green, red, so 0x2020C0 is a strong red with C0 in the red part.
  constexpr TColor kDisplay = 0x90B890, kKey = 0x606060, kScanWindow = 0x2020C0, kLed = 0x00C000;
  const int w = kTransferUnitWidth, h = kTransferUnitHeight;
  // The size comes first, as an empty bitmap offers the canvas no area to paint on.
  Bitmap->SetSize(w, h);
  TCanvas* c = Bitmap->GetCanvas();
  c->GetBrush()->SetColor(clWhite);
  // Fills the whole area, so the parts around the drawing are white and not left undefined.
  c->FillRect(TRect{0, 0, w, h});
  c->GetPen()->SetColor(kOutline);
  // The cable to the computer.
  c->MoveTo(w - 12, kCableY);
  // Runs from x 108 to the right edge at 120. The cradle, drawn next, reaches to 110 and covers
  // the start, so no gap shows between the two.
  c->LineTo(w, kCableY);
  // The cradle.
  c->GetBrush()->SetColor(kCradle);
  // Spans x 6 to 110 and y 62 to 90; the last two arguments are the width and height of the corner
  // ellipses.
  c->RoundRect(6, h - 34, w - 10, h - 6, 10, 10);
  c->GetBrush()->SetColor(kCradleTop);
  // A trapezoid on top of the cradle: 14 to 102 wide at y 62, narrowing by 8 on either side to 22
  // to 94 at y 52, which gives the impression of depth.
  c->Polygon({TPoint{14, h - 34}, TPoint{w - 18, h - 34}, TPoint{w - 26, h - 44}, TPoint{22, h - 44}});
  c->GetBrush()->SetColor(kLed);
  // An 8 by 8 circle at x 92 to 100 and y 72 to 80, to the right of the scanner, which ends at x
  // 84 and so does not hide it.
  c->Ellipse(w - 28, h - 24, w - 20, h - 16);
  // The scanner in it: scan window, display and keys.
  c->GetBrush()->SetColor(kBody);
  // Ends at y 66, 4 pixels below the upper edge of the cradle, and covers it there, so the scanner
  // seems to stand inside. With x 36 to 84 it is centred on 60, half the width.
  c->RoundRect(36, 4, 84, h - 30, 8, 8);
  c->GetBrush()->SetColor(kScanWindow);
  // Shares the top edge y 4 with the body and is 5 pixels high.
  c->Rectangle(46, 4, 74, 9);
  c->GetBrush()->SetColor(kDisplay);
  c->Rectangle(42, 14, 78, 36);
  c->GetBrush()->SetColor(kKey);
  // Nine keys of 8 by 5 pixels, 12 apart across and 8 down. The last one starts at x 68, y 58 and
  // ends at x 76, y 63, still within the body that ends at 84 and 66. Other counts or steps have
  // to keep to these limits.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) c->Rectangle(44 + col * 12, 42 + row * 8, 52 + col * 12, 47 + row * 8);
}

}  // namespace

// The order matters: the design creates the controls, so nothing may touch a field such as
// KLXNImage5 before ReadWizardForm has returned.
TOvKonfFrmMain::TOvKonfFrmMain(TComponent* AOwner) : TForm(AOwner) {
  ReadWizardForm(this, OVKonfMainFormText());
  // A local bitmap that is gone when the constructor ends, so the image control must not rely on
  // this pointer later.
  TBitmap picture;
  DrawTransferUnit(&picture);
  KLXNImage5->SetBitmap(&picture);
  // Runs after the design is read, so that values from the design cannot overwrite the server
  // named by the environment.
  UseConfiguredWebServer();
  // The alias panel answers Enter and Escape before its combo box, which
  // keeps both for its list.
  SetKeyPreview(true);
}


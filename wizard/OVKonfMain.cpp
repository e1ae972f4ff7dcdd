// The main form's regions, pages and controls.
#include "wizard/OVKonfMain.h"

#include "klx/core/KLXStarter.h"
#include "platform/data/ADODB.h"
#include "platform/rtl/Lists.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/ScrollBox.h"
#include "platform/vcl/StdCtrls.h"
#include "sky/netupdate/NUpdate.h"
#include "sky/netupdate/NUpdateLanguagesU.h"
#include "sky/netupdate/NUpdateWiz.h"
#include "wizard/xFIcons2010.h"
#include "wizard/xStyle.h"

ORV_CLASS_IMPL(TOvKonfFrmMain, TForm)

namespace {

// Size and regions of the form.
constexpr int kClientWidth = 1008;
constexpr int kClientHeight = 683;
constexpr int kNavBarHeight = 47;
constexpr int kMenuBarWidth = 162;
constexpr int kMenuHeaderHeight = 49;
constexpr int kMenuButtonHeight = 60;
constexpr int kMenuCaptionOffset = 5;
constexpr int kAppBarHeight = 45;
constexpr int kOkWidth = 168, kAbbruchWidth = 155, kWeiterWidth = 153, kZurueckWidth = 153;
constexpr int kPageHeaderHeight = 64;
constexpr int kHeaderTextTop = 26;
// Layout inside the pages.
constexpr int kMargin = 16;
constexpr int kLabelWidth = 210;
constexpr int kFieldLeft = kMargin + kLabelWidth;
constexpr int kFieldWidth = 330;
constexpr int kRowHeight = 32;
constexpr int kFieldHeight = 24;
constexpr int kBrowseButtonWidth = 26;
// The settings file's path needs a longer field than the others.
constexpr int kIniFieldExtra = 230;
constexpr int kLabelBoxWidth = 800;
constexpr int kLinkCharWidth = 10;
constexpr int kVersionWidth = 120;
// Text across a page, inside its margins.
constexpr int kPageTextWidth = kClientWidth - kMenuBarWidth - 3 * kMargin;
// The introduction at the top of the menu page.
constexpr int kIntroHeight = 40;
// Where a technical line meets its explanation's first text line.
constexpr int kLineOffset = 10;
// The alias panel and its buttons.
constexpr int kAliasPanelWidth = 400;
constexpr int kAliasPanelHeight = 180;
constexpr int kAliasPanelMargin = 10;
constexpr int kAliasButtonWidth = 150;
constexpr int kAliasButtonHeight = 36;
// The picture of the scanner's transfer unit, and the height of its cable.
constexpr int kTransferUnitWidth = 120;
constexpr int kTransferUnitHeight = 96;
constexpr int kTransferUnitCableY = 74;

constexpr TColor kTitleColor = 0x070707;
const String kFontName = u"Segoe UI";
constexpr int kFontHeight = -15;

template <typename T>
T* Make(TComponent* Owner, TWinControl* Parent, const char16_t* Name) {
  T* control = CreateComponent<T>(Owner);
  if (Name) control->SetName(Name);
  control->SetParent(Parent);
  return control;
}

TPanel* MakePanel(TComponent* Owner, TWinControl* Parent, const char16_t* Name, TAlign Align, int Size) {
  auto* panel = Make<TPanel>(Owner, Parent, Name);
  panel->SetCaption(String());
  panel->SetBevelOuter(bvNone);
  panel->SetAlign(Align);
  if (Align == alTop || Align == alBottom) panel->SetHeight(Size);
  if (Align == alLeft || Align == alRight) panel->SetWidth(Size);
  return panel;
}

TLabel* MakeLabel(TComponent* Owner, TWinControl* Parent, const char16_t* Name, const String& Caption, int Left,
                  int Top, int Width = 0) {
  auto* label = Make<TLabel>(Owner, Parent, Name);
  // Fixed bounds: the labels are laid out before the form has a window to
  // measure their text in.
  label->SetAutoSize(false);
  if (Width > 0) {
    label->SetWordWrap(true);
    label->SetBounds(Left, Top, Width, kRowHeight * 2);
  } else {
    label->SetBounds(Left, Top, kLabelBoxWidth, kFieldHeight);
  }
  label->SetCaption(Caption);
  return label;
}

// The explanations of the pages carry the mark-up of rich labels; plain
// labels show their text.
String PlainText(const String& Markup) {
  String text;
  bool inTag = false;
  for (Char c : Markup) {
    if (c == u'<') inTag = true;
    else if (c == u'>') inTag = false;
    else if (!inTag) text += c;
  }
  return text;
}

void MakeBold(TControl* Control) {
  Control->GetFont()->SetStyle(TFontStyles{fsBold});
}

TEdit* MakeEdit(TComponent* Owner, TWinControl* Parent, const char16_t* Name, const String& LabelCaption, int Row,
                const String& Hint = String()) {
  const int top = kMargin + Row * kRowHeight;
  auto* label = Make<TLabel>(Owner, Parent, nullptr);
  label->SetAutoSize(false);
  label->SetBounds(kMargin, top + 3, kLabelWidth, kFieldHeight);
  label->SetCaption(LabelCaption);
  auto* edit = Make<TEdit>(Owner, Parent, Name);
  edit->SetBounds(kFieldLeft, top, kFieldWidth, kFieldHeight);
  edit->SetText(String());
  edit->SetHint(Hint);
  label->SetFocusControl(edit);
  return edit;
}

TSpeedButton* MakeButton(TComponent* Owner, TWinControl* Parent, const char16_t* Name, const String& Caption,
                         TNotifyEvent OnClick) {
  auto* button = Make<TSpeedButton>(Owner, Parent, Name);
  button->SetCaption(Caption);
  button->OnClick = std::move(OnClick);
  return button;
}

TCheckBox* MakeCheck(TComponent* Owner, TWinControl* Parent, const char16_t* Name, const String& Caption, int Row,
                     int Left = kMargin) {
  auto* check = Make<TCheckBox>(Owner, Parent, Name);
  check->SetCaption(Caption);
  check->SetBounds(Left, kMargin + Row * kRowHeight, 2 * kFieldWidth, kFieldHeight);
  return check;
}

TLabel* MakeLink(TComponent* Owner, TWinControl* Parent, const char16_t* Name, const String& Caption, int Left,
                 int Top, TNotifyEvent OnClick) {
  auto* link = MakeLabel(Owner, Parent, Name, Caption, Left, Top);
  // Only the text itself is the link.
  link->SetWidth(static_cast<int>(Caption.size()) * kLinkCharWidth);
  link->GetFont()->SetStyle(TFontStyles{fsUnderline});
  link->GetFont()->SetColor(clBlue);
  link->SetCursor(crHandPoint);
  link->OnClick = std::move(OnClick);
  return link;
}

// The picture of the scanner's transfer unit: a handheld scanner standing in
// its cradle, the cable leaving on the right at kTransferUnitCableY.
void DrawTransferUnit(TBitmap* Bitmap) {
  constexpr TColor kBody = 0xD8D8D8, kOutline = 0x404040, kCradle = 0x505050, kCradleTop = 0x7A7A7A;
  constexpr TColor kDisplay = 0x90B890, kKey = 0x606060, kScanWindow = 0x2020C0, kLed = 0x00C000;
  const int w = kTransferUnitWidth, h = kTransferUnitHeight, cable = kTransferUnitCableY;
  Bitmap->SetSize(w, h);
  TCanvas* c = Bitmap->GetCanvas();
  c->GetBrush()->SetColor(clWhite);
  c->FillRect(TRect{0, 0, w, h});
  c->GetPen()->SetColor(kOutline);
  // The cable to the computer.
  c->MoveTo(w - 12, cable);
  c->LineTo(w, cable);
  // The cradle.
  c->GetBrush()->SetColor(kCradle);
  c->RoundRect(6, h - 34, w - 10, h - 6, 10, 10);
  c->GetBrush()->SetColor(kCradleTop);
  c->Polygon({TPoint{14, h - 34}, TPoint{w - 18, h - 34}, TPoint{w - 26, h - 44}, TPoint{22, h - 44}});
  c->GetBrush()->SetColor(kLed);
  c->Ellipse(w - 28, h - 24, w - 20, h - 16);
  // The scanner in it: scan window, display and keys.
  c->GetBrush()->SetColor(kBody);
  c->RoundRect(36, 4, 84, h - 30, 8, 8);
  c->GetBrush()->SetColor(kScanWindow);
  c->Rectangle(46, 4, 74, 9);
  c->GetBrush()->SetColor(kDisplay);
  c->Rectangle(42, 14, 78, 36);
  c->GetBrush()->SetColor(kKey);
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) c->Rectangle(44 + col * 12, 42 + row * 8, 52 + col * 12, 47 + row * 8);
}

}  // namespace

TOvKonfFrmMain::TOvKonfFrmMain(TComponent* AOwner) : TForm(AOwner) {
  SetName(u"OvKonfFrmMain");
  SetCaption(u"ORVANE Konfiguration");
  SetClientWidth(kClientWidth);
  SetClientHeight(kClientHeight);
  SetColor(clWhite);
  GetFont()->SetName(kFontName);
  GetFont()->SetHeight(kFontHeight);
  GetFont()->SetColor(clBlack);
  SetPosition(poScreenCenter);
  SetShowHint(true);
  CreateControls();
  OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
  OnShow = [this](TObject* Sender) { FormShow(Sender); };
}

TOvKonfFrmMain::~TOvKonfFrmMain() = default;

void TOvKonfFrmMain::CreateControls() {
  panNavBar = MakePanel(this, this, u"panNavBar", alTop, kNavBarHeight);
  Label1 = MakeLabel(this, panNavBar, u"Label1", u" ORVANE Konfiguration", kMargin, 4);
  Label1->SetHeight(kNavBarHeight - 8);
  Label1->GetFont()->SetColor(clNavy);
  Label1->GetFont()->SetHeight(-29);
  MakeBold(Label1);
  labVersion = MakeLabel(this, panNavBar, u"labVersion", String(), 0, 16);
  labVersion->SetWidth(kVersionWidth);
  labVersion->SetAlign(alRight);
  labVersion->SetAlignment(taRightJustify);
  labVersion->GetFont()->SetColor(clNavy);
  labVersion->GetFont()->SetHeight(-11);

  panAppBar = MakePanel(this, this, u"panAppBar", alBottom, kAppBarHeight);
  // From the right edge leftwards.
  int right = kClientWidth;
  const auto place = [&](TSpeedButton* button, int width) {
    right -= width;
    button->SetBounds(right, 0, width, kAppBarHeight);
  };
  btnOk = MakeButton(this, panAppBar, u"btnOk", u"Fertig!", [this](TObject* s) { btnOkClick(s); });
  place(btnOk, kOkWidth);
  btnAbbruch = MakeButton(this, panAppBar, u"btnAbbruch", u"Abbruch", [this](TObject* s) { btnAbbruchClick(s); });
  place(btnAbbruch, kAbbruchWidth);
  btnWeiter = MakeButton(this, panAppBar, u"btnWeiter", u"Weiter", [this](TObject* s) { btnWeiterClick(s); });
  place(btnWeiter, kWeiterWidth);
  btnZurueck = MakeButton(this, panAppBar, u"btnZurueck", S("Zurück"), [this](TObject* s) { btnZurueckClick(s); });
  place(btnZurueck, kZurueckWidth);

  panMenuBar = MakePanel(this, this, u"panMenuBar", alLeft, kMenuBarWidth);
  KLXPanelFill21 = MakePanel(this, panMenuBar, u"KLXPanelFill21", alTop, kMenuHeaderHeight);
  struct MenuEntry {
    TSpeedButton** field;
    const char16_t* name;
    const char* caption;
    void (TOvKonfFrmMain::*handler)(TObject*);
  };
  const MenuEntry menu[] = {
      {&btnMenuMenu, u"btnMenuMenu", "Menü", &TOvKonfFrmMain::btnMenuMenuClick},
      {&btnMenIni, u"btnMenIni", "INI-Datei", &TOvKonfFrmMain::btnMenIniClick},
      {&btnMenVerzeichnisse, u"btnMenVerzeichnisse", "Verzeichnisse", &TOvKonfFrmMain::btnMenVerzeichnisseClick},
      {&btnMenDatenbank, u"btnMenDatenbank", "Datenbank", &TOvKonfFrmMain::btnMenDatenbankClick},
      {&btnMenCrystal, u"btnMenCrystal", "Crystal-Reports", &TOvKonfFrmMain::btnMenCrystalClick},
      {&btnMenScanner, u"btnMenScanner", "BHT-Scanner", &TOvKonfFrmMain::btnMenScannerClick},
      {&btnMenFertig, u"btnMenFertig", "Fertig", &TOvKonfFrmMain::btnMenFertigClick},
      {&btnMenAssi, u"btnMenAssi", "Assistent", &TOvKonfFrmMain::btnMenAssiClick},
  };
  int top = kMenuHeaderHeight;
  for (const MenuEntry& entry : menu) {
    auto handler = entry.handler;
    TSpeedButton* button =
        MakeButton(this, panMenuBar, entry.name, S(entry.caption), [this, handler](TObject* s) { (this->*handler)(s); });
    button->SetBounds(0, top, kMenuBarWidth, kMenuButtonHeight);
    button->SetTag(1);
    button->SetGroupIndex(1);
    button->SetMargin(kMenuCaptionOffset);
    *entry.field = button;
    top += kMenuButtonHeight;
  }
  FPageButtons = {btnMenuMenu, btnMenIni, btnMenVerzeichnisse, btnMenDatenbank, btnMenCrystal, btnMenScanner,
                  btnMenFertig};

  KLXPageControl1 = Make<TPageControl>(this, this, u"KLXPageControl1");
  KLXPageControl1->SetAlign(alClient);
  KLXPageControl1->SetColor(clWhite);
  CreatePages();

  NetUpdate1 = CreateComponent<TNetUpdate>(this);
  NetUpdate1->SetName(u"NetUpdate1");
  NetUpdateWizardGerman1 = CreateComponent<TNetUpdateWizardGerman>(this);
  NetUpdateWizardGerman1->SetName(u"NetUpdateWizardGerman1");
  NetUpdateWizard1 = CreateComponent<TNetUpdateWizard>(this);
  NetUpdateWizard1->SetName(u"NetUpdateWizard1");
  NetUpdateWizard1->SetNetUpdate(NetUpdate1);
  NetUpdateWizard1->SetLanguage(NetUpdateWizardGerman1);
  NetUpdateWizard1->GetFont()->SetName(u"Segoe UI");
  NetUpdateWizard1->GetFont()->SetHeight(-13);
  SetUpUpdater();
  KLXStarter1 = CreateComponent<TKLXStarter>(this);
  KLXStarter1->SetName(u"KLXStarter1");
  ADOConnection1 = CreateComponent<TADOConnection>(this);
  ADOConnection1->SetName(u"ADOConnection1");
  ADOConnection1->SetConnectionTimeout(60);
  ADOConnection1->SetLoginPrompt(false);
  ADOConnection1->SetMode(cmReadWrite);
  ADOConnection1->SetProvider(u"SQLOLEDB.1");
}

void TOvKonfFrmMain::CreatePages() {
  struct PageEntry {
    TTabSheet** field;
    const char16_t* name;
    const char* title;
    const char* explanation;
  };
  const PageEntry pages[] = {
      {&tsMenu, u"tsMenu", nullptr, nullptr},
      {&tsIniDatei, u"tsIniDatei", "INI-Datei:",
       "In dieser Datei werden die Einstellungen gespeichert. Sie können hier auch eine andere Datei auswählen, "
       "wenn Sie diese bearbeiten wollen."},
      {&tsPfade, u"tsPfade", "Verzeichnisse:",
       "Hier werden die Verzeichnisse angegeben, in denen Dateien liegen, die von ORVANE benötigt werden."},
      {&tsDatenbank, u"tsDatenbank", "Datenbank:",
       "Hier werden die Datenbank-Parameter angegeben. Mit diesen Einstellungen greift ORVANE auf die Datenbank zu."},
      {&tsCrystal, u"tsCrystal", "Crystal-Reports:",
       "Legen Sie hier die Version von Crystal-Reports fest, mit der ORVANE arbeiten soll und mit welchen Optionen."},
      {&tsScanner, u"tsScanner", "BHT-Scanner:",
       "Diese Einstellungen sind für die Verbindung der Übertragungsstation zum Rechner wichtig:"},
      {&tsFertig, u"tsFertig", "Fertig!", "Speichern Sie die Einstellungen in der INI-Datei."},
  };
  for (const PageEntry& entry : pages) {
    auto* page = CreateComponent<TTabSheet>(this);
    page->SetName(entry.name);
    page->SetPageControl(KLXPageControl1);
    page->SetTabVisible(false);
    page->SetColor(clWhite);
    if (entry.title) {
      TPanel* header = MakePanel(this, page, nullptr, alTop, kPageHeaderHeight);
      TLabel* title = MakeLabel(this, header, nullptr, S(entry.title), kMargin, 6);
      title->GetFont()->SetColor(kTitleColor);
      MakeBold(title);
      TLabel* text = MakeLabel(this, header, nullptr, S(entry.explanation), kMargin, kHeaderTextTop, kPageTextWidth);
      text->SetHeight(kPageHeaderHeight - kHeaderTextTop);
    }
    *entry.field = page;
  }
  // The design leaves the save page active; start-up switches to the menu.
  KLXPageControl1->SetActivePage(tsFertig);

  CreateMenuPage();
  CreateIniPage();
  CreateDirectoriesPage();
  CreateDatabasePage();
  CreateCrystalPage();
  CreateScannerPage();
  CreateSavePage();
}

void TOvKonfFrmMain::CreateMenuPage() {
  KLXHTMLLabel9 = MakeLabel(this, tsMenu, u"KLXHTMLLabel9",
                            PlainText(S("Die Grundeinstellungen von <b>ORVANE</b> werden in einer INI-Datei "
                                        "<b>auf diesem Rechner</b> gespeichert.")),
                            kMargin, 4, 700);
  KLXHTMLLabel9->SetHeight(kIntroHeight);
  btnWiki = MakeButton(this, tsMenu, u"btnWiki", u"?", [this](TObject* s) { btnWikiClick(s); });
  btnWiki->SetBounds(760, kMargin, 24, 24);
  btnWiki->SetTag(1);
  labHinweisPfadeFehlen = MakeLabel(this, tsMenu, u"labHinweisPfadeFehlen",
                                    PlainText(S("<b>Hinweis:</b>Die Verzeichnisse wurden noch nicht festgelegt! "
                                                "Bitte auf der Seite \"Verzeichnisse\" die Ordner auswählen!")),
                                    kMargin, kIntroHeight + 4, kPageTextWidth);
  labHinweisPfadeFehlen->SetHeight(kIntroHeight);
  labHinweisPfadeFehlen->GetFont()->SetColor(clRed);
  struct Explanation {
    TLabel** field;
    TBevel** line;
    TSpeedButton* button;
    const char16_t* name;
    const char16_t* lineName;
    const char* text;
  };
  const Explanation explanations[] = {
      {&KLXHTMLLabel2, &KLXTechnicalLine2, btnMenIni, u"KLXHTMLLabel2", u"KLXTechnicalLine2",
       "Hier wird angezeigt, in welcher Datei die Einstellungen <b>gespeichert</b> werden. Sie können hier auch "
       "eine andere INI-Datei auswählen."},
      {&KLXHTMLLabel3, &KLXTechnicalLine3, btnMenVerzeichnisse, u"KLXHTMLLabel3", u"KLXTechnicalLine3",
       "Wählen Sie hier die <b>Verzeichnisse</b> für Reports, Formulare, Updates, Benutzer-Profile usw. aus."},
      {&KLXHTMLLabel4, &KLXTechnicalLine4, btnMenDatenbank, u"KLXHTMLLabel4", u"KLXTechnicalLine4",
       "Mit diesen Einstellungen greift das Programm auf die <b>Datenbank</b> zu. Nur wenn diese korrekt sind, kann "
       "das Programm funktionieren!"},
      {&KLXHTMLLabel5, &KLXTechnicalLine5, btnMenCrystal, u"KLXHTMLLabel5", u"KLXTechnicalLine5",
       "Hier kann man angeben, mit welcher Version von <b>Crystal-Reports (Runtime)</b> gearbeitet werden soll."},
      {&KLXHTMLLabel6, &KLXTechnicalLine6, btnMenScanner, u"KLXHTMLLabel6", u"KLXTechnicalLine6",
       "Diese Einstellungen werden für <b>BHT-Scanner</b> benötigt. Man legt hier u.a. den Port fest, an dem die "
       "Scanner-Übertragungseinheit angeschlossen ist."},
      {&KLXHTMLLabel7, &KLXTechnicalLine7, btnMenFertig, u"KLXHTMLLabel7", u"KLXTechnicalLine7",
       "Klicken Sie hier, wenn alle Einstellungen gemacht wurden und gespeichert werden können."},
      {&KLXHTMLLabel8, &KLXTechnicalLine8, btnMenAssi, u"KLXHTMLLabel8", u"KLXTechnicalLine8",
       "Der Assistent führt Sie durch <b>alle</b> benötigten Einstellungen."},
  };
  // Each explanation stands beside the menu button it explains: its line at
  // the button's middle, its first text line on the line. The menu column and
  // the page area lie side by side, each with its own top.
  const int pageTop = tsMenu->ClientToParent(TPoint{0, 0}, this).y;
  int bottom = 0;
  for (const Explanation& e : explanations) {
    const int middle = e.button->ClientToParent(TPoint{0, 0}, this).y - pageTop + e.button->GetHeight() / 2;
    *e.field = MakeLabel(this, tsMenu, e.name, PlainText(S(e.text)), kMargin * 3, middle - kLineOffset, 700);
    TBevel* line = Make<TBevel>(this, tsMenu, e.lineName);
    line->SetShape(bsTopLine);
    line->SetBounds(0, middle, kMargin * 3 - 4, 2);
    *e.line = line;
    bottom = middle + e.button->GetHeight() / 2;
  }
  MakeBold(MakeLabel(this, tsMenu, nullptr, u"Einstellungen:", kMargin, KLXHTMLLabel2->GetTop() - kRowHeight + 4));
  Label53 = MakeLabel(this, tsMenu, u"Label53", S("Achtung! Führen Sie dieses Programm als Administrator aus!"),
                      kMargin * 3, bottom + kMargin);
  MakeBold(Label53);
}

void TOvKonfFrmMain::CreateIniPage() {
  TPanel* body = MakePanel(this, tsIniDatei, nullptr, alClient, 0);
  body->SetColor(clWhite);
  editIniFile = MakeEdit(this, body, u"editIniFile", u"INI-Datei:", 0);
  editIniFile->SetWidth(kFieldWidth + kIniFieldExtra);
  editIniFile->OnChange = [this](TObject* s) { editIniFileModified(s); };
  btnIniFileBrowse = MakeButton(this, body, u"btnIniFileBrowse", u"...", [this](TObject*) {
    // The file edit's browse button: the dialog, then the edit's browse event
    // whether or not a file was chosen.
    auto dialog = std::make_unique<TOpenDialog>(nullptr);
    dialog->SetFilter(u"Ini-Dateien|*.ini");
    dialog->SetDefaultExt(u".ini");
    dialog->SetInitialDir(FIniInitialDir);
    dialog->SetFileName(editIniFile->GetText());
    editIniFile->SetFocus();
    if (dialog->Execute()) editIniFile->SetText(dialog->GetFileName());
    editIniFileBrowse(dialog.get());
  });
  btnIniFileBrowse->SetBounds(kFieldLeft + kFieldWidth + kIniFieldExtra, kMargin, kBrowseButtonWidth, kFieldHeight);
  labHinweisIni1 = MakeLink(this, body, u"labHinweisIni1", u"Weitere Hinweise im Internet", kFieldLeft,
                            kMargin + kRowHeight, [this](TObject* s) { labHinweisIni1Click(s); });
  labHinweisIni2 = MakeLink(this, body, u"labHinweisIni2", u"Hinweise im Internet zum Starten von ORVANE",
                            kFieldLeft + kFieldWidth - 80, kMargin + kRowHeight,
                            [this](TObject* s) { labHinweisIni2Click(s); });
  KLXScrollBox1 = Make<TScrollBox>(this, body, u"KLXScrollBox1");
  KLXScrollBox1->SetBounds(kMargin, kMargin + 3 * kRowHeight, kPageTextWidth, 8 * kRowHeight);
  KLXScrollBox1->SetColor(clInfoBk);
  KLXHTMLLabel1 = MakeLabel(
      this, KLXScrollBox1, u"KLXHTMLLabel1",
      PlainText(S("Die INI-Datei heißt normalerweise ORVANE.INI und liegt im Ordner \"Tolmera\" der öffentlichen "
                  "Dokumente dieses Rechners. Sie liegt nicht mehr im Programmordner, weil dort nur der Administrator "
                  "schreiben darf.\r\n\r\nMit dem Schalter /K= gefolgt von Pfad und Dateiname ohne \".ini\" verwendet "
                  "ORVANE eine andere INI-Datei; enthält der Pfad Leerzeichen, wird er in Anführungszeichen gesetzt, "
                  "z.B. /K=\"/srv/orvane daten/ORVANE\".")),
      kMargin / 2, kMargin / 2, kPageTextWidth - kMargin * 2);
  KLXHTMLLabel1->SetHeight(6 * kRowHeight);
}

void TOvKonfFrmMain::CreateDirectoriesPage() {
  TPanel* body = MakePanel(this, tsPfade, nullptr, alClient, 0);
  body->SetColor(clWhite);
  struct Folder {
    TEdit** field;
    const char16_t* name;
    const char* label;
    const char* hint;
  };
  const Folder folders[] = {
      {&EditReport, u"EditReport", "Reports*:", "Pfad zu den Report-Dateien"},
      {&EditFormular, u"EditFormular", "Formulare*: ", "Pfad zu den Formulardateien"},
      {&EditUpdate, u"EditUpdate", "Updates*:", "Update-Pfad"},
      {&editBenutzerprofile, u"editBenutzerprofile", "Benutzerprofile: *", "Pfad zu den Report-Dateien"},
  };
  int row = 0;
  for (const Folder& f : folders) {
    TEdit* edit = MakeEdit(this, body, f.name, S(f.label), row, S(f.hint));
    TSpeedButton* browse = MakeButton(this, body, nullptr, u"...", [this, edit](TObject*) { BrowseFolder(edit); });
    browse->SetBounds(kFieldLeft + kFieldWidth, edit->GetTop(), kBrowseButtonWidth, kFieldHeight);
    *f.field = edit;
    ++row;
  }
  Label50 = MakeLabel(this, body, u"Label50", u"* Pfade ohne letztes \"\\\" angeben. Beispiel : \"R:\\ORVANE\\Updates\"",
                      kMargin, kMargin + (row + 1) * kRowHeight);
  Label50->GetFont()->SetColor(clNavy);
}

void TOvKonfFrmMain::CreateDatabasePage() {
  panNavBarDatenbank = MakePanel(this, tsDatenbank, u"panNavBarDatenbank", alBottom, kAppBarHeight);
  btnSQLServerSuchen = MakeButton(this, panNavBarDatenbank, u"btnSQLServerSuchen", u"Server suchen",
                                  [this](TObject* s) { btnSQLServerSuchenClick(s); });
  btnSQLServerSuchen->SetBounds(kMargin, 4, 160, kAppBarHeight - 8);
  btnSQLTextConnection = MakeButton(this, panNavBarDatenbank, u"btnSQLTextConnection", u"Verbindung testen",
                                    [this](TObject* s) { btnSQLTextConnectionClick(s); });
  btnSQLTextConnection->SetBounds(kMargin + 170, 4, 180, kAppBarHeight - 8);

  TPanel* body = MakePanel(this, tsDatenbank, nullptr, alClient, 0);
  body->SetColor(clWhite);
  EditAlias = MakeEdit(this, body, u"EditAlias", u"Name der Datenquelle:", 0,
                       u"Diese Datenbank (=Alias) wird vom Programm verwendet.");
  EditAlias->OnExit = [this](TObject* s) { EditAliasExit(s); };
  btnMenuAliasAuswahl = MakeButton(this, body, u"btnMenuAliasAuswahl", S("Auswählen..."),
                                   [this](TObject* s) { btnMenuAliasAuswahlClick(s); });
  btnMenuAliasAuswahl->SetBounds(kFieldLeft + kFieldWidth + 4, kMargin, 110, kFieldHeight);

  const auto combo = [&](const char16_t* name, const String& caption, int row) {
    auto* label = Make<TLabel>(this, body, nullptr);
    label->SetAutoSize(false);
    label->SetBounds(kMargin, kMargin + row * kRowHeight + 3, kLabelWidth, kFieldHeight);
    label->SetCaption(caption);
    auto* box = Make<TComboBox>(this, body, name);
    box->SetBounds(kFieldLeft, kMargin + row * kRowHeight, kFieldWidth, kFieldHeight);
    return box;
  };
  cboDBDriver = combo(u"cboDBDriver", u"Datenbank-Typ:", 1);
  for (const char16_t* type : {u"", u"MSSQL", u"MYSQL", u"ORACLE"}) cboDBDriver->GetItems()->Add(type);
  cboDBDriverExactName = combo(u"cboDBDriverExactName", u"Datenbank-Treiber:", 2);
  editDBServer = MakeEdit(this, body, u"editDBServer", u"Datenbank Server-Name:", 3,
                          u"Name des Datenbank-Servers (local) = lokale Datenbank");
  btnSQLServerSuchen2 = MakeButton(this, body, u"btnSQLServerSuchen2", u"Server suchen...",
                                   [this](TObject* s) { btnSQLServerSuchenClick(s); });
  btnSQLServerSuchen2->SetBounds(kFieldLeft + kFieldWidth + 4, kMargin + 3 * kRowHeight, 130, kFieldHeight);
  editDatabaseName = MakeEdit(this, body, u"editDatabaseName", u"Datenbank-Name:", 4, u"MSSQL: Datenbankname.");
  editPreFix = MakeEdit(this, body, u"editPreFix", u"Tabellen-Prefix:", 5);
  editDBUser = MakeEdit(this, body, u"editDBUser", u"Datenbank-User:", 6);
  editDBPasswort = MakeEdit(this, body, u"editDBPasswort", u"Datenbank-Passwort:", 7);
  editDBPasswort->SetPasswordChar(u'*');
  editDBPasswort2 = MakeEdit(this, body, u"editDBPasswort2", S("Passwort bestätigen:"), 8);
  editDBPasswort2->SetPasswordChar(u'*');
  chkUseWindowsSecure = MakeCheck(this, body, u"chkUseWindowsSecure", u"Windows-Anmeldung benutzen (Trusted Security)",
                                  9, kFieldLeft);
  chkUseWindowsSecure->GetFont()->SetColor(clNavy);
  MakeBold(chkUseWindowsSecure);
  Label21 = MakeLink(this, body, u"Label21", u"Weitere Hinweise im Internet", kFieldLeft, kMargin + 10 * kRowHeight,
                     [this](TObject* s) { labHinweisIni1Click(s); });
  lanHinweisADO = MakeLink(this, body, u"lanHinweisADO", u"Hinweise zu ADO im Internet", kFieldLeft + kFieldWidth,
                           kMargin + 10 * kRowHeight, [this](TObject* s) { lanHinweisADOClick(s); });

  panAliasAuswahl = MakePanel(this, body, u"panAliasAuswahl", alNone, 0);
  panAliasAuswahl->SetBevelOuter(bvRaised);
  panAliasAuswahl->SetBevelInner(bvLowered);
  panAliasAuswahl->SetBevelWidth(2);
  panAliasAuswahl->SetBounds(420, 4, kAliasPanelWidth, kAliasPanelHeight);
  panAliasAuswahl->SetVisible(false);
  const int inner = kAliasPanelWidth - 2 * kAliasPanelMargin;
  TLabel* heading = MakeLabel(this, panAliasAuswahl, nullptr, u"Vorhandene Daten-Quellen:", kAliasPanelMargin, 8);
  heading->SetWidth(inner);
  MakeBold(heading);
  // Two lines for the explanation, then the list and the buttons.
  MakeLabel(this, panAliasAuswahl, nullptr, S("Wählen Sie eine Datenquelle dieses Rechners aus."), kAliasPanelMargin,
            32, inner);
  KLXDBAliasNamesComboBox1 = Make<TComboBox>(this, panAliasAuswahl, u"KLXDBAliasNamesComboBox1");
  KLXDBAliasNamesComboBox1->SetBounds(kAliasPanelMargin, 32 + 2 * kFieldHeight, inner, kFieldHeight);
  KLXDBAliasNamesComboBox1->SetStyle(csDropDownList);
  KLXDBAliasNamesComboBox1->SetHint(S("Alias auswählen"));
  const int buttonTop = kAliasPanelHeight - kAliasPanelMargin - kAliasButtonHeight;
  KLXSpeedButton2 = MakeButton(this, panAliasAuswahl, u"KLXSpeedButton2", u"Abbrechen",
                               [this](TObject* s) { KLXSpeedButton2Click(s); });
  KLXSpeedButton2->SetBounds(kAliasPanelMargin, buttonTop, kAliasButtonWidth, kAliasButtonHeight);
  KLXSpeedButton1 = MakeButton(this, panAliasAuswahl, u"KLXSpeedButton1", S("Übernehmen"),
                               [this](TObject* s) { KLXSpeedButton1Click(s); });
  KLXSpeedButton1->SetBounds(kAliasPanelWidth - kAliasPanelMargin - kAliasButtonWidth, buttonTop, kAliasButtonWidth,
                             kAliasButtonHeight);
  KLXSpeedButton1->SetHint(S("Ausgewählten Alias übernehmen"));
}

void TOvKonfFrmMain::CreateCrystalPage() {
  TPanel* body = MakePanel(this, tsCrystal, nullptr, alClient, 0);
  body->SetColor(clWhite);
  rgrpCRVersion = Make<TRadioGroup>(this, body, u"rgrpCRVersion");
  rgrpCRVersion->SetCaption(u"Crystal-Runtime Version:");
  rgrpCRVersion->SetBounds(kMargin, kMargin, 2 * kFieldWidth, 7 * kRowHeight);
  for (const char* item : {"Durch Programmparameter (global) festgelegt", "In ORVANE eingebaute Schnittstelle 8.5",
                           "CRRUN10 (nicht mehr unterstützt)", "CRRUN11 Crystal Runtime (bis 2009)",
                           "CRRUN12 Crystal Runtime (2010)", "CRRUN12 mit StayReady (ab 2011, empfolhen)"})
    rgrpCRVersion->GetItems()->Add(S(item));
  chkConnectBeforePrint =
      MakeCheck(this, body, u"chkConnectBeforePrint", S("Verbindungstest vor dem Drucken durchführen?"), 8);
  chkUseSQLServerName =
      MakeCheck(this, body, u"chkUseSQLServerName", S("Server-Name an Crystal-Reports übergeben!"), 9);
  chkUseSQLServerName->SetHint(S("SQL-Servername an CrystalReports übergeben?"));
  chkUseDatabaseName =
      MakeCheck(this, body, u"chkUseDatabaseName", S("Datenbank-Name an Crystal-Reports übergeben!"), 10);
  chkUseODBCDriver = MakeCheck(this, body, u"chkUseODBCDriver", u"ODBC-Datenquelle vorhanden", 11);
  labHinweiseCRRUN12 = MakeLink(this, body, u"labHinweiseCRRUN12", u"Informationen zu CRRUN12 im Internet", kMargin,
                                kMargin + 12 * kRowHeight, [this](TObject* s) { labHinweiseCRRUN12Click(s); });
  Label70 = MakeLabel(this, body, u"Label70", u"Empfehlung: Alle Optionen markieren!", kMargin,
                      kMargin + 13 * kRowHeight);
  Label70->GetFont()->SetColor(clNavy);
}

void TOvKonfFrmMain::CreateScannerPage() {
  TPanel* body = MakePanel(this, tsScanner, nullptr, alClient, 0);
  body->SetColor(clWhite);
  editScannerPort = MakeEdit(this, body, u"editScannerPort", u"Scanner-Port:", 0);
  editScannerPort->SetText(u"1");
  editScannerTempPath = MakeEdit(this, body, u"editScannerTempPath", S("Pfad für temp. Dateien:"), 1,
                                 S("Programmpfad, normalerweise NICHT ändern!"));
  editScannerTempPath->SetTabStop(false);
  TSpeedButton* browse =
      MakeButton(this, body, nullptr, u"...", [this](TObject*) { BrowseFolder(editScannerTempPath); });
  browse->SetBounds(kFieldLeft + kFieldWidth, editScannerTempPath->GetTop(), 35, kFieldHeight);
  labHinweisBHT = MakeLink(this, body, u"labHinweisBHT",
                           S("Bedienungsanleitung für BHT-Scanner-Software aus dem Internet herunterladen"), kMargin,
                           kMargin + 3 * kRowHeight, [this](TObject* s) { labHinweisBHTClick(s); });
  // The transfer unit with its cable, the line to the computer.
  const int unitTop = kMargin + 4 * kRowHeight;
  KLXNImage5 = Make<TImage>(this, body, u"KLXNImage5");
  KLXNImage5->SetBounds(kMargin, unitTop, kTransferUnitWidth, kTransferUnitHeight);
  DrawTransferUnit(KLXNImage5->GetPicture()->GetBitmap());
  const int lineLeft = kMargin + kTransferUnitWidth;
  const int computerLeft = kFieldLeft + kFieldWidth + 80;
  KLXTechnicalLine1 = Make<TBevel>(this, body, u"KLXTechnicalLine1");
  KLXTechnicalLine1->SetShape(bsTopLine);
  KLXTechnicalLine1->SetBounds(lineLeft, unitTop + kTransferUnitCableY, computerLeft - 8 - lineLeft, 2);
  Label61 = MakeLabel(this, body, u"Label61", u"Computer", computerLeft, unitTop + kTransferUnitCableY - kLineOffset);
  Label77 = MakeLabel(this, body, u"Label77",
                      u"Sie hat nichts mit Quendal zu tun! Quendal benutzt ein W-LAN zur Kommunikation mit dem "
                      u"SQL-Server.",
                      kMargin, unitTop + kTransferUnitHeight + kRowHeight, 700);
  Label77->GetFont()->SetColor(clNavy);
  MakeBold(Label77);
}

void TOvKonfFrmMain::CreateSavePage() {
  TPanel* body = MakePanel(this, tsFertig, nullptr, alClient, 0);
  body->SetColor(clWhite);
  MakeLabel(this, body, nullptr,
            u"Klicken Sie auf [Speichern], um die Einstellungen in der ausgewählten INI-Datei", kMargin, kMargin);
  labFertigIniDatei = MakeLabel(this, body, u"labFertigIniDatei", String(), kMargin, kMargin + kRowHeight);
  MakeBold(labFertigIniDatei);
  MakeLabel(this, body, nullptr,
            u"zu speichern. Die Konfigurationsdatei wird gespeichert und das Konfigurationspogramm wird beendet.",
            kMargin, kMargin + 2 * kRowHeight);
  chkFertigCreateAlias = MakeCheck(this, body, u"chkFertigCreateAlias", u"Alias erzeugen!", 4);
  btnFertigSpeichern = MakeButton(this, body, u"btnFertigSpeichern", u"Speichern",
                                  [this](TObject* s) { brnFertigSpeichernClick(s); });
  btnFertigSpeichern->SetBounds(kMargin, kMargin + 6 * kRowHeight, 168, kAppBarHeight);
  Label76 = MakeLabel(this, body, u"Label76", u"Hinweise im Internet:", kMargin, kMargin + 9 * kRowHeight);
  MakeBold(Label76);
  struct Link {
    TLabel** field;
    const char16_t* name;
    const char* caption;
    void (TOvKonfFrmMain::*handler)(TObject*);
  };
  const Link links[] = {
      {&Label71, u"Label71", "Starten von ORVANE", &TOvKonfFrmMain::labHinweisIni2Click},
      {&Label72, u"Label72", "Weitere Hinweise", &TOvKonfFrmMain::labHinweisIni1Click},
      {&Label73, u"Label73", "ADO und ORVANE", &TOvKonfFrmMain::lanHinweisADOClick},
      {&Label74, u"Label74", "Informationen zu CRRUN12", &TOvKonfFrmMain::labHinweiseCRRUN12Click},
      {&Label75, u"Label75", "Installation mySQL-ODB-Treiber", &TOvKonfFrmMain::Label75Click},
  };
  int top = kMargin + 10 * kRowHeight;
  for (const Link& l : links) {
    auto handler = l.handler;
    *l.field = MakeLink(this, body, l.name, S(l.caption), kMargin * 2, top,
                        [this, handler](TObject* s) { (this->*handler)(s); });
    top += kRowHeight - 8;
  }
}

void TOvKonfFrmMain::AssignGlyphs() {
  TxFrmIcons2010* icons = xFrmIcons2010();
  if (!icons) return;
  const auto glyph = [](TSpeedButton* button, TCustomImageList* list, int index) {
    auto bitmap = std::make_unique<TBitmap>();
    if (list->GetBitmap(index, bitmap.get())) button->SetGlyph(bitmap.get());
  };
  // The command buttons take the icons of the colour style: white ones on
  // dark bars, black ones on light pages.
  const auto styled = [&](TSpeedButton* button, int index) {
    const TWinControl* parent = button->GetParent();
    TCustomImageList* list = StyleButtonImageList(iAppStyle, parent ? parent->GetName() : String());
    glyph(button, list ? list : icons->pngImageListClassic, index);
  };
  using namespace IconIndex;
  styled(btnOk, kConfirm);
  styled(btnAbbruch, kCancel);
  styled(btnWeiter, kForward);
  btnWeiter->SetLayout(blGlyphRight);
  styled(btnZurueck, kBack);
  styled(btnSQLTextConnection, kConnectionTest);
  styled(btnSQLServerSuchen, kSearch);
  styled(KLXSpeedButton1, kConfirm);
  styled(KLXSpeedButton2, kCancel);
  styled(btnFertigSpeichern, kConfirm);
  glyph(btnWiki, icons->IListButtons, kHelp);
  btnWiki->SetCaption(String());
  const int menuImages[] = {kMenu, kMenuIni, kMenuDirectories, kMenuDatabase, kMenuCrystal, kMenuScanner, kMenuFinish};
  for (std::size_t i = 0; i < FPageButtons.size(); ++i) glyph(FPageButtons[i], icons->ImageListMenu32, menuImages[i]);
  glyph(btnMenAssi, icons->ImageListMenu32, kMenuAssistant);
}

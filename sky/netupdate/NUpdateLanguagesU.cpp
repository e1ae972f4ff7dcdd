// English and German texts of the update wizard.
#include "sky/netupdate/NUpdateLanguagesU.h"

#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/UnitRegistry.h"

namespace {

// Every text of a text set, in declaration order, for copying and publishing.
using TextField = String TNetUpdateWizardLanguage::*;
// One table row ties a property name to the member that holds the text. Publishing and Assign both
// walk kTexts, so a new text needs a row here as well as a field in the class; without the row it
// would be neither published nor copied.
struct TextProperty {
  // The name the text is published under. Form data refers to properties by name, so renaming one
  // breaks forms that already store it.
  const char* name;
  // A pointer to a member of the base class. It works on a TNetUpdateWizardGerman too, since that
  // class inherits these fields and adds none.
  TextField field;
};
constexpr TextProperty kTexts[] = {
    {"StartButton", &TNetUpdateWizardLanguage::StartButton},
    {"Welcome", &TNetUpdateWizardLanguage::Welcome},
    {"GetUpdateButton", &TNetUpdateWizardLanguage::GetUpdateButton},
    {"RestartButton", &TNetUpdateWizardLanguage::RestartButton},
    {"NewVersion", &TNetUpdateWizardLanguage::NewVersion},
    {"NextButton", &TNetUpdateWizardLanguage::NextButton},
    {"NewVersionFound", &TNetUpdateWizardLanguage::NewVersionFound},
    {"ExitButton", &TNetUpdateWizardLanguage::ExitButton},
    {"CurrentVersion", &TNetUpdateWizardLanguage::CurrentVersion},
    {"NoNewVersionAvail", &TNetUpdateWizardLanguage::NoNewVersionAvail},
    {"NoFilesFound", &TNetUpdateWizardLanguage::NoFilesFound},
    {"CannotConnect", &TNetUpdateWizardLanguage::CannotConnect},
    {"NoUpdateOnServer", &TNetUpdateWizardLanguage::NoUpdateOnServer},
    {"NewVersionAvail", &TNetUpdateWizardLanguage::NewVersionAvail},
    {"WhatsNew", &TNetUpdateWizardLanguage::WhatsNew},
    {"ComponentsAvail", &TNetUpdateWizardLanguage::ComponentsAvail},
    {"RestartInfo", &TNetUpdateWizardLanguage::RestartInfo},
    {"DownloadingFiles", &TNetUpdateWizardLanguage::DownloadingFiles},
    {"CurrentProgress", &TNetUpdateWizardLanguage::CurrentProgress},
    {"NotAcceptLicense", &TNetUpdateWizardLanguage::NotAcceptLicense},
    {"TotalProgress", &TNetUpdateWizardLanguage::TotalProgress},
    {"UpdateComplete", &TNetUpdateWizardLanguage::UpdateComplete},
    {"License", &TNetUpdateWizardLanguage::License},
    {"AcceptLicense", &TNetUpdateWizardLanguage::AcceptLicense},
    {"CancelButton", &TNetUpdateWizardLanguage::CancelButton},
    {"FailedDownload", &TNetUpdateWizardLanguage::FailedDownload},
    {"WhatsNewPopup", &TNetUpdateWizardLanguage::WhatsNewPopup},
    {"LicensePopup", &TNetUpdateWizardLanguage::LicensePopup},
};

}  // namespace

// The predicate answers true even for an empty text because the constructor runs before form data
// is read. If a host clears NextButton on a German set and the empty value were left out, loading
// the form would bring back "Weiter".
ORV_CLASS_IMPL_PUBLISHED(TNetUpdateWizardLanguage, TComponent) {
  // Each class starts with texts of its own language: every text is written,
  // an empty one too.
  for (const auto& t : kTexts) p.Str(t.name, t.field, t.field).Stored([](const TObject*) { return true; });
}
// The body stays empty because the German texts live in the inherited fields, which the base class
// already publishes.
ORV_COMPONENT_IMPL_PUBLISHED(TNetUpdateWizardGerman, TNetUpdateWizardLanguage) {}

// Gives each field in kTexts a value. Derived languages rely on this: a text they do not set stays
// English instead of being empty.
TNetUpdateWizardLanguage::TNetUpdateWizardLanguage(TComponent* AOwner) : TComponent(AOwner) {
  Welcome = u"Press start to start checking for available application updates ...";
  StartButton = u"Start";
  NextButton = u"Next";
  ExitButton = u"Exit";
  RestartButton = u"Restart";
  CancelButton = u"Cancel";
  GetUpdateButton = u"Get update";
  NewVersionFound = u"New version found";
  NewVersion = u"New version";
  NoNewVersionAvail = u"No new version available.";
  NewVersionAvail = u"New version available.";
  CurrentVersion = u"Current version";
  NoFilesFound = u"No files found for update";
  NoUpdateOnServer = u"no update found on server ...";
  CannotConnect = u"Could not connect to update server or";
  WhatsNew = u"What's new";
  License = u"License agreement";
  AcceptLicense = u"I accept";
  NotAcceptLicense = u"I do not accept";
  ComponentsAvail = u"Available application components";
  DownloadingFiles = u"Downloading files";
  CurrentProgress = u"Current file progress";
  TotalProgress = u"Total file progress";
  UpdateComplete = u"Update completed ...";
  RestartInfo = u"Press restart to start the updated application.";
  FailedDownload = u"Failed to download updates";
  // This text and LicensePopup read the same but are separate fields, so a host can override one
  // without the other.
  WhatsNewPopup = u"View in Notepad";
  LicensePopup = u"View in Notepad";
}
// Form data creates it by its class name.
ORV_UNIT(TNetUpdateWizardGermanClass, UnitLevel::SkyNetUpdate, 5,
         [] { RegisterClass(TNetUpdateWizardGerman::StaticClass()); },
         [] { UnRegisterClass(TNetUpdateWizardGerman::StaticClass()); });

// Copies texts between sets of either language. The target keeps its class, so an English set
// assigned from a German one shows German texts but is still a TNetUpdateWizardLanguage.
void TNetUpdateWizardLanguage::Assign(const TPersistent* Source) {
  // The cast also accepts derived classes, and it yields null for a null Source as well as for a
  // foreign type; both leave this set unchanged.
  const auto* other = dynamic_cast<const TNetUpdateWizardLanguage*>(Source);
  if (!other) return;
  // Empty texts are copied too, so nothing of the old set remains. Other component state, such as
  // the owner, is not touched here.
  for (const auto& t : kTexts) this->*t.field = other->*t.field;
}

// The base constructor has already filled in the English texts when this body runs; the
// assignments below replace them one by one.
TNetUpdateWizardGerman::TNetUpdateWizardGerman(TComponent* AOwner) : TNetUpdateWizardLanguage(AOwner) {
  // Texts with umlauts or ß go through S(), while the plain u literals in this constructor hold
  // ASCII characters only. Keep to this when changing a text.
  Welcome = S("Klicken Sie auf Starten, um mit der Updateprüfung zu beginnen...");
  StartButton = u"Start";
  NextButton = u"Weiter";
  ExitButton = S("Schließen");
  RestartButton = u"Neu starten";
  CancelButton = u"Abbrechen";
  // The same word as NextButton, so a button's caption does not tell which of the two actions it
  // stands for.
  GetUpdateButton = u"Weiter";
  NewVersionFound = u"Es wurde eine neue Version gefunden";
  NewVersion = u"Neue Version";
  NoNewVersionAvail = S("Keine neue Version verfügbar.");
  NewVersionAvail = S("Es ist eine neue Version verfügbar");
  CurrentVersion = u"Ihre Version";
  NoFilesFound = u"Auf dem Server wurden keine Dateien gefunden.";
  NoUpdateOnServer = u"Kein Update vorhanden auf Server ...";
  CannotConnect = u"Die Verbindung zum Server konnte nicht hergestellt werden";
  WhatsNew = u"Was ist neu?";
  License = u"Lizenzvereinbarung";
  AcceptLicense = u"Ich akzeptiere die Vereinbarung";
  NotAcceptLicense = u"Ich lehne die Vereinbarung ab";
  ComponentsAvail = S("Verfügbare Anwendungskomponenten");
  DownloadingFiles = u"Lade Dateien";
  CurrentProgress = u"Dateidownload:";
  TotalProgress = u"Gesamter Updateverlauf:";
  UpdateComplete = u"Der Download des Updates ist komplett ...";
  // The CR LF makes this a two-line text where the English one has a single line, so whatever
  // shows it needs room for both. S() comes first because two bare literals cannot be joined with
  // +.
  RestartInfo = S("Bestätigen Sie den Neustart,") + u"\r\n" + u"um das Update zu starten.";
  // FailedDownload, WhatsNewPopup and LicensePopup keep the English texts.
}

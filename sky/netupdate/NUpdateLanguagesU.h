// The texts of the update wizard: TNetUpdateWizardLanguage with the English
// texts and TNetUpdateWizardGerman with the German ones. A host places one on
// its form and may override single texts there.
#pragma once
#include "platform/classes/Components.h"
#include "platform/rtl/RtlString.h"

class TNetUpdateWizardLanguage : public TComponent {
  ORV_CLASS(TNetUpdateWizardLanguage, TComponent)

 public:
  explicit TNetUpdateWizardLanguage(TComponent* AOwner);
  // Copies every text from another text set; other sources are ignored.
  void Assign(const TPersistent* Source) override;

  String StartButton;
  String Welcome;
  String GetUpdateButton;
  String RestartButton;
  String NewVersion;
  String NextButton;
  String NewVersionFound;
  String ExitButton;
  String CurrentVersion;
  String NoNewVersionAvail;
  String NoFilesFound;
  String CannotConnect;
  String NoUpdateOnServer;
  String NewVersionAvail;
  String WhatsNew;
  String ComponentsAvail;
  String RestartInfo;
  String DownloadingFiles;
  String CurrentProgress;
  String NotAcceptLicense;
  String TotalProgress;
  String UpdateComplete;
  String License;
  String AcceptLicense;
  String CancelButton;
  String FailedDownload;
  String WhatsNewPopup;
  String LicensePopup;
};

class TNetUpdateWizardGerman : public TNetUpdateWizardLanguage {
  ORV_CLASS(TNetUpdateWizardGerman, TNetUpdateWizardLanguage)

 public:
  explicit TNetUpdateWizardGerman(TComponent* AOwner);
};

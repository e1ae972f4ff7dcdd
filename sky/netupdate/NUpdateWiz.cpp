// TNetUpdateWizard: builds the wizard form for one Execute, hands it the
// settings, texts and the component, and gives the component's progress and
// cancel events back afterwards.
#include "sky/netupdate/NUpdateWiz.h"

#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "sky/netupdate/NUpdate.h"
#include "sky/netupdate/NUpdateDialogs.h"
#include "sky/netupdate/NUpdateLanguagesU.h"
#include "sky/netupdate/WuWizForm.h"

namespace {
// Point size of the default font set up in the constructor. A font assigned later replaces it.
constexpr int kFontPoints = 9;
// Without a border the form is the frame shape plus this much on each side.
constexpr int kFrameSpacing = 2;
}  // namespace

// The last argument of the enum, bool and int entries repeats the initial value of the matching
// field in the class, for instance 27 for BillBoardTop and bsDialog for BorderStyle. Change both
// places together, or the declared default no longer matches what a new component holds.
ORV_COMPONENT_IMPL_PUBLISHED(TNetUpdateWizard, TComponent) {
  p.Object("NetUpdate", &TNetUpdateWizard::GetNetUpdate, &TNetUpdateWizard::SetNetUpdate);
  p.Str("Caption", &TNetUpdateWizard::GetCaption, &TNetUpdateWizard::SetCaption);
  p.Enum("Position", &TNetUpdateWizard::GetPosition, &TNetUpdateWizard::SetPosition, poScreenCenter);
  p.Enum("BorderStyle", &TNetUpdateWizard::GetBorderStyle, &TNetUpdateWizard::SetBorderStyle, bsDialog);
  p.Bool("AutoRun", &TNetUpdateWizard::GetAutoRun, &TNetUpdateWizard::SetAutoRun, false);
  p.Bool("AutoStart", &TNetUpdateWizard::GetAutoStart, &TNetUpdateWizard::SetAutoStart, false);
  p.Object("BillBoard", &TNetUpdateWizard::GetBillBoard, &TNetUpdateWizard::SetBillBoard);
  p.Object("Font", &TNetUpdateWizard::GetFont, &TNetUpdateWizard::SetFont);
  p.Object("Language", &TNetUpdateWizard::GetLanguage, &TNetUpdateWizard::SetLanguage);
  p.Bool("BillBoardStretch", &TNetUpdateWizard::GetBillBoardStretch, &TNetUpdateWizard::SetBillBoardStretch, false);
  p.Bool("BillBoardCenter", &TNetUpdateWizard::GetBillBoardCenter, &TNetUpdateWizard::SetBillBoardCenter, false);
  p.Int("BillBoardTop", &TNetUpdateWizard::GetBillBoardTop, &TNetUpdateWizard::SetBillBoardTop, 27);
  p.Int("BillBoardLeft", &TNetUpdateWizard::GetBillBoardLeft, &TNetUpdateWizard::SetBillBoardLeft, 9);
  p.Int("BillBoardHeight", &TNetUpdateWizard::GetBillBoardHeight, &TNetUpdateWizard::SetBillBoardHeight, 201);
  p.Int("BillBoardWidth", &TNetUpdateWizard::GetBillBoardWidth, &TNetUpdateWizard::SetBillBoardWidth, 116);
}
// Form data creates it by its class name.
ORV_UNIT(TNetUpdateWizardClass, UnitLevel::SkyNetUpdate, 5, [] { RegisterClass(TNetUpdateWizard::StaticClass()); },
         [] { UnRegisterClass(TNetUpdateWizard::StaticClass()); });

// The bitmap and font exist from the start, so the setters can assign into them and Execute can
// read them without a null check. The bitmap begins empty, which Execute takes as "no billboard
// set".
TNetUpdateWizard::TNetUpdateWizard(TComponent* AOwner)
    : TComponent(AOwner), FBillBoard(std::make_unique<TBitmap>()), FFont(std::make_unique<TFont>()) {
  FFont->SetName(u"Verdana");
  FFont->SetStyle(TFontStyles{fsBold});
  FFont->SetSize(kFontPoints);
}

// Both references go through their setters with null so that the other components drop this wizard
// from their free notification lists. Otherwise they would later notify a destroyed object.
TNetUpdateWizard::~TNetUpdateWizard() {
  SetNetUpdate(nullptr);
  SetLanguage(nullptr);
}

// Keeps the registration in step with the pointer: the old component is unregistered before the
// new one is registered, and null just detaches. The registration makes a dying component call
// Notification here, so the pointer is cleared and does not dangle.
void TNetUpdateWizard::SetNetUpdate(TNetUpdate* Value) {
  if (FNetUpdate == Value) return;
  if (FNetUpdate) FNetUpdate->RemoveFreeNotification(this);
  FNetUpdate = Value;
  if (FNetUpdate) FNetUpdate->FreeNotification(this);
}

// Follows the same pattern as SetNetUpdate. Null is a valid state here, since InitLanguage then
// falls back to a temporary language component.
void TNetUpdateWizard::SetLanguage(TNetUpdateWizardLanguage* Value) {
  if (FLanguage == Value) return;
  if (FLanguage) FLanguage->RemoveFreeNotification(this);
  FLanguage = Value;
  if (FLanguage) FLanguage->FreeNotification(this);
}

// Copies the content into the wizard's own bitmap. The caller keeps ownership of Value, and the
// pointer returned by GetBillBoard stays the same.
void TNetUpdateWizard::SetBillBoard(TBitmap* Value) { FBillBoard->Assign(Value); }
void TNetUpdateWizard::SetFont(TFont* Value) { FFont->Assign(Value); }

// Clears the pointers directly, not through the setters, because the component is already being
// destroyed and needs no unregistering. Other operations, such as insertion, change nothing here.
void TNetUpdateWizard::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FNetUpdate) FNetUpdate = nullptr;
  if (AComponent == FLanguage) FLanguage = nullptr;
}

void TNetUpdateWizard::InitLanguage(TWUWIZ* AWizard, TNetUpdateWizardLanguage* ALanguage) {
  // Holds the fallback component only until this method returns, while a language passed in stays
  // with its caller. It must be declared outside the if block, because the reference below is used
  // to the end of the method.
  std::unique_ptr<TNetUpdateWizardLanguage> english;
  if (!ALanguage) {
    english = std::make_unique<TNetUpdateWizardLanguage>(nullptr);
    ALanguage = english.get();
  }
  const TNetUpdateWizardLanguage& l = *ALanguage;
  AWizard->WelcomeLabel->SetCaption(l.Welcome);
  AWizard->StartButton->SetCaption(l.StartButton);
  AWizard->ControlButton->SetCaption(l.GetUpdateButton);
  AWizard->Label1->SetCaption(l.WhatsNew);
  // One text serves three buttons, and StrNext below receives it too, so a change to NextButton in
  // the language shows in all of these places.
  AWizard->NewButton->SetCaption(l.NextButton);
  AWizard->EULAButton->SetCaption(l.NextButton);
  AWizard->FilesButton->SetCaption(l.NextButton);
  AWizard->Label2->SetCaption(l.License);
  AWizard->RAccept->SetCaption(l.AcceptLicense);
  AWizard->RNoAccept->SetCaption(l.NotAcceptLicense);
  AWizard->Label3->SetCaption(l.ComponentsAvail);
  AWizard->Label4->SetCaption(l.DownloadingFiles);
  AWizard->Label5->SetCaption(l.CurrentProgress);
  AWizard->Label6->SetCaption(l.TotalProgress);
  AWizard->CancelButton->SetCaption(l.CancelButton);
  AWizard->Label7->SetCaption(l.UpdateComplete);
  AWizard->Label8->SetCaption(l.RestartInfo);
  AWizard->RestartButton->SetCaption(l.RestartButton);
  // The Str fields hand the form texts to keep, beside the captions set directly above.
  // GetUpdateButton goes both ways: to ControlButton at once and to StrGetUpdate.
  AWizard->StrNewFound = l.NewVersionFound;
  AWizard->StrNewVersion = l.NewVersion;
  AWizard->StrCurVersion = l.CurrentVersion;
  AWizard->StrNoNewVersion = l.NoNewVersionAvail;
  AWizard->StrUCNewVersion = l.NewVersionAvail;
  AWizard->StrGetUpdate = l.GetUpdateButton;
  AWizard->StrExit = l.ExitButton;
  AWizard->StrNoNewFiles = l.NoFilesFound;
  AWizard->StrCannotConnect = l.CannotConnect;
  AWizard->StrNoUpdate = l.NoUpdateOnServer;
  AWizard->StrNext = l.NextButton;
  AWizard->StrFailedDownload = l.FailedDownload;
  AWizard->StrWhatsNewPopup = l.WhatsNewPopup;
  AWizard->StrLicensePopup = l.LicensePopup;
}

void TNetUpdateWizard::Execute(bool InitPath) {
  // Checked first, so a failed call changes neither the current directory nor the component.
  if (!FNetUpdate) throw Exception(u"No NetUpdate component assigned");
  if (InitPath) SetCurrentDirToExe();
  // The form is built anew for each call and freed when the call ends, so property changes made
  // between two runs take effect in the next one.
  std::unique_ptr<TWUWIZ> form(CreateComponent<TWUWIZ>(this));
  form->SetBorderStyle(FBorderStyle);
  // With an empty bitmap the form keeps the picture it was created with; the bounds and flags
  // below are applied either way.
  if (!FBillBoard->GetEmpty()) form->Billboard->GetPicture()->Assign(FBillBoard.get());
  form->Billboard->SetBounds(FBillBoardLeft, FBillBoardTop, FBillBoardWidth, FBillBoardHeight);
  form->Billboard->SetStretch(FBillBoardStretch);
  form->Billboard->SetCenter(FBillBoardCenter);
  form->SetFont(FFont.get());
  InitLanguage(form.get(), FLanguage);
  // With a border the frame shape is blended into the button face colour. Without one it stays
  // visible, and the client area is cut to fit it: a shape at left 2 and 500 wide gives 2 + 500 +
  // 2 = 504.
  if (FBorderStyle != bsNone) {
    form->Shape1->GetPen()->SetColor(clBtnFace);
    form->Shape1->GetPen()->SetWidth(0);
  } else {
    form->SetClientWidth(form->Shape1->GetLeft() + form->Shape1->GetWidth() + kFrameSpacing);
    form->SetClientHeight(form->Shape1->GetTop() + form->Shape1->GetHeight() + kFrameSpacing);
  }
  form->AutoRun = FAutoRun;
  form->AutoStart = FAutoStart;
  // Both handlers are copied before the form receives the component, so that restore can put back
  // the values from before the run.
  const TNetUpdate::TFileProgressEvent progress = FNetUpdate->OnFileProgress;
  const TNetUpdate::TCancelEvent cancel = FNetUpdate->OnProgressCancel;
  // Without a host of the application's the wizard's own dialogs answer the
  // component's questions.
  TNetUpdate* netUpdate = FNetUpdate;
  orv::detail::TNetUpdateHost* previousHost = netUpdate->GetHost();
  TNetUpdateDialogHost dialogs;
  // A host already present is left in place. The substitute lives on this stack frame, so restore
  // must detach it before Execute ends.
  if (!previousHost) netUpdate->SetHost(&dialogs);
  auto restore = [&] {
    netUpdate->OnFileProgress = progress;
    netUpdate->OnProgressCancel = cancel;
    if (!previousHost) netUpdate->SetHost(nullptr);
    FWizardForm = nullptr;
  };
  form->SetNetUpdate(netUpdate);
  form->SetCaption(FCaption);
  form->SetPosition(FPosition);
  // Set just before the modal loop, so CloseWizard and GetWizardForm find the form while it is
  // showing.
  FWizardForm = form.get();
  // The restore step runs on both ways out, and an exception from the modal run still reaches the
  // caller.
  try {
    form->ShowModal();
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

// Does nothing when no run is active. During a run it has to be called from code that runs inside
// the modal loop, such as an event handler, because Execute returns only after ShowModal does.
void TNetUpdateWizard::CloseWizard() {
  if (FWizardForm) FWizardForm->Close();
}

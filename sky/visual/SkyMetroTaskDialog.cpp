// The task dialog component: its settings, Execute and the controls it lets
// the form build.
#include "sky/visual/SkyMetroTaskDialog.h"

#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Icon.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/WinUser.h"
#include "sky/visual/SkyGlowButton.h"

// Implements the dialog component around one piece of shared state, FDialogForm, which points at
// the live form while Execute runs and is null otherwise. The setters store settings on the
// component; the four that change a displayed text also re-lay the form out when one is open.
// Execute builds a form from those settings, positions it, offers the question to the modal
// answerer and shows the form only if no answer comes back. The virtual methods at the end create
// and adjust the form's radio buttons and push buttons through the plain TControl type, using
// casts to find out which class they were given.
ORV_ENUM_TYPEINFO(TTaskDialogOption, u"doHyperlinks", u"doCommandLinks", u"doCommandLinksNoIcon",
                  u"doExpandedDefault", u"doExpandedFooter", u"doAllowMinimize", u"doVerifyChecked",
                  u"doProgressBar", u"doTimer", u"doNoDefaultRadioButton", u"doAllowDialogCancel")
ORV_SET_TYPEINFO(TTaskDialogOptions, TTaskDialogOption)
ORV_ENUM_TYPEINFO(TTaskDialogIcon, u"tiBlank", u"tiWarning", u"tiQuestion", u"tiError", u"tiInformation",
                  u"tiNotUsed", u"tiShield")
ORV_ENUM_TYPEINFO(TTaskDialogFooterIcon, u"tfiBlank", u"tfiWarning", u"tfiQuestion", u"tfiError",
                  u"tfiInformation", u"tfiShield")
ORV_ENUM_TYPEINFO(TTaskDialogPosition, u"dpScreenCenter", u"dpOwnerFormCenter")
ORV_ENUM_TYPEINFO(TCommonButton, u"cbOK", u"cbYes", u"cbNo", u"cbCancel", u"cbRetry", u"cbClose")
ORV_SET_TYPEINFO(TCommonButtons, TCommonButton)

ORV_CLASS_IMPL(TCustomSkyMetroTaskDialog, TComponent)

ORV_COMPONENT_IMPL_PUBLISHED(TSkyMetroTaskDialog, TCustomSkyMetroTaskDialog) {
  using D = TCustomSkyMetroTaskDialog;
  // The last argument of each numeric, boolean, enum and set entry repeats the field's initial
  // value from the class, such as 200 for DefaultRadioButton and 350 for MinFormWidth, so change
  // both together. The input control settings, the footer colours and the results are not listed
  // here and are reached from code only.
  p.Bool("ApplicationIsParent", &D::GetApplicationIsParent, &D::SetApplicationIsParent, false)
      .Bool("AutoClose", &D::GetAutoClose, &D::SetAutoClose, false)
      .Int("AutoCloseTimeOut", &D::GetAutoCloseTimeOut, &D::SetAutoCloseTimeOut, 0)
      .Str("CollapsControlText", &D::GetCollapsControlText, &D::SetCollapsControlText)
      .Set("CommonButtons", &D::GetCommonButtons, &D::SetCommonButtons, TCommonButtons{})
      .Str("Content", &D::GetContent, &D::SetContent)
      .Object("CustomButtons", &D::GetCustomButtons, &D::SetCustomButtons)
      .Object("CustomIcon", &D::GetCustomIcon, &D::SetCustomIcon)
      .Int("DefaultButton", &D::GetDefaultButton, &D::SetDefaultButton, 0)
      .Int("DefaultRadioButton", &D::GetDefaultRadioButton, &D::SetDefaultRadioButton, 200)
      .Enum("DialogPosition", &D::GetDialogPosition, &D::SetDialogPosition, dpScreenCenter)
      .Str("ExpandControlText", &D::GetExpandControlText, &D::SetExpandControlText)
      .Str("ExpandedText", &D::GetExpandedText, &D::SetExpandedText)
      .Str("Footer", &D::GetFooter, &D::SetFooter)
      .Enum("FooterIcon", &D::GetFooterIcon, &D::SetFooterIcon, tfiBlank)
      .Int("HelpContext", &D::GetHelpContext, &D::SetHelpContext, 0)
      .Enum("Icon", &D::GetIcon, &D::SetIcon, tiBlank)
      .Str("Instruction", &D::GetInstruction, &D::SetInstruction)
      .Int("MinFormWidth", &D::GetMinFormWidth, &D::SetMinFormWidth, 350)
      .Set("Options", &D::GetOptions, &D::SetOptions, TTaskDialogOptions{})
      .Int("ProgressBarMax", &D::GetProgressBarMax, &D::SetProgressBarMax, 100)
      .Int("ProgressBarMin", &D::GetProgressBarMin, &D::SetProgressBarMin, 0)
      .Object("RadioButtons", &D::GetRadioButtons, &D::SetRadioButtons)
      .Str("Title", &D::GetTitle, &D::SetTitle)
      .Str("VerificationText", &D::GetVerificationText, &D::SetVerificationText)
      .Str("Version", &D::GetVersion, &D::SetVersion)
      .Event("OnDialogCreated", &D::OnDialogCreated)
      .Event("OnDialogClose", &D::OnDialogClose)
      .Event("OnDialogButtonClick", &D::OnDialogButtonClick)
      .Event("OnDialogRadioClick", &D::OnDialogRadioClick)
      .Event("OnDialogHyperlinkClick", &D::OnDialogHyperlinkClick)
      .Event("OnDialogTimer", &D::OnDialogTimer)
      .Event("OnDialogVerifyClick", &D::OnDialogVerifyClick)
      .Event("OnDialogProgress", &D::OnDialogProgress);
}
// Form data creates it by its class name.
ORV_UNIT(TSkyMetroTaskDialogClass, UnitLevel::SkyVisual, 5, [] { RegisterClass(TSkyMetroTaskDialog::StaticClass()); },
         [] { UnRegisterClass(TSkyMetroTaskDialog::StaticClass()); });

ORV_CLASS_IMPL(TSkyMessageForm, TSkyMetroForm)

TCustomSkyMetroTaskDialog::TCustomSkyMetroTaskDialog(TComponent* AOwner)
    : TComponent(AOwner),
      FCustomButtons(std::make_unique<TStringList>()),
      FRadioButtons(std::make_unique<TStringList>()),
      FCustomIcon(std::make_unique<TIcon>()),
      FInputItems(std::make_unique<TStringList>()) {
  // FColorTones has no initializer in the class, so it is filled here before anything can read it.
  InitEmptyColorTones(FColorTones);
}

// Defaulted here and not in the header, because the unique_ptr members need the complete
// TStringList and TIcon types to delete them, and the header only declares those classes.
TCustomSkyMetroTaskDialog::~TCustomSkyMetroTaskDialog() = default;

long TCustomSkyMetroTaskDialog::QueryInterface(const TGUID& iid, void** obj) {
  if (ORV_QUERY_INTERFACES(iid, obj, ISKYColorTones)) return S_OK;
  return TComponent::QueryInterface(iid, obj);
}

TStrings* TCustomSkyMetroTaskDialog::GetCustomButtons() const { return FCustomButtons.get(); }
// Assigns into the list the component owns instead of replacing it, so a pointer obtained from
// GetCustomButtons stays valid. The radio button and icon setters work the same way.
void TCustomSkyMetroTaskDialog::SetCustomButtons(TStrings* Value) { FCustomButtons->Assign(Value); }
TStrings* TCustomSkyMetroTaskDialog::GetRadioButtons() const { return FRadioButtons.get(); }
void TCustomSkyMetroTaskDialog::SetRadioButtons(TStrings* Value) { FRadioButtons->Assign(Value); }
void TCustomSkyMetroTaskDialog::SetCustomIcon(TIcon* Value) { FCustomIcon->Assign(Value); }
TStrings* TCustomSkyMetroTaskDialog::GetInputItems() const { return FInputItems.get(); }

// The control is not owned. FreeNotification asks it to report its destruction, which Notification
// below uses to drop the pointer. A control set earlier may still report, but that does no harm
// because Notification compares against the current one. Null simply clears the setting.
void TCustomSkyMetroTaskDialog::SetInputControl(TWinControl* Value) {
  FInputControl = Value;
  if (Value) Value->FreeNotification(this);
}

void TCustomSkyMetroTaskDialog::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // Without this reset FInputControl would dangle once the control is freed elsewhere. During the
  // component's own destruction the field is left as it is.
  if (Operation == opRemove && AComponent == FInputControl && !ComponentState().Contains(csDestroying))
    FInputControl = nullptr;
}

namespace {
// A text that changed re-lays the open dialog out.
void StoreText(String& Field, const String& Value, TSkyMessageForm* Form) {
  // An equal text returns early, so setting the same value again costs no layout. The field is
  // stored before UpdateDialog because that call receives no text and can only work from the
  // component's state.
  if (Field == Value) return;
  Field = Value;
  if (Form) Form->UpdateDialog();
}
}  // namespace

void TCustomSkyMetroTaskDialog::SetInstruction(const String& Value) { StoreText(FInstruction, Value, FDialogForm); }
void TCustomSkyMetroTaskDialog::SetContent(const String& Value) { StoreText(FContent, Value, FDialogForm); }
void TCustomSkyMetroTaskDialog::SetExpandedText(const String& Value) { StoreText(FExpandedText, Value, FDialogForm); }
void TCustomSkyMetroTaskDialog::SetFooter(const String& Value) { StoreText(FFooter, Value, FDialogForm); }

// Only stores the tones; a form that is already open is not told here.
void TCustomSkyMetroTaskDialog::SetColorTones(TColorTones ATones) { FColorTones = ATones; }

// Resets the texts, buttons, icons, options, default buttons and the verification result. The
// dialog position, minimum width, progress range, auto-close settings, custom icon, colours, input
// type and items, and event handlers keep their values.
void TCustomSkyMetroTaskDialog::Clear() {
  FCommonButtons = TCommonButtons{};
  FRadioButtons->Clear();
  FCustomButtons->Clear();
  FIcon = tiBlank;
  FFooterIcon = tfiBlank;
  // Goes through the setter, as do the content, footer and expanded text, so an open dialog is
  // laid out again for each of these that was not already empty. The other texts are cleared
  // directly and trigger no layout.
  SetInstruction(String());
  FTitle.clear();
  SetContent(String());
  SetFooter(String());
  FVerificationText.clear();
  FExpandControlText.clear();
  FCollapsControlText.clear();
  SetExpandedText(String());
  FInputText.clear();
  FDefaultRadioButton = 200;
  FDefaultButton = 0;
  FOptions = TTaskDialogOptions{};
  FVerifyResult = false;
}

// Like ClickButton and EnableButton below, this does nothing unless Execute is running.
void TCustomSkyMetroTaskDialog::Close() {
  if (FDialogForm) FDialogForm->Close();
}

void TCustomSkyMetroTaskDialog::ClickButton(int ButtonID) {
  if (FDialogForm) FDialogForm->ClickButton(ButtonID);
}

void TCustomSkyMetroTaskDialog::EnableButton(int ButtonID, bool Enabled) {
  if (FDialogForm) FDialogForm->EnableButton(ButtonID, Enabled);
}

// Runs as the form's OnShow handler. The window handle is stored before the event is raised, so a
// handler can read it through GethWnd, and the handler receives the component as Sender, not the
// form.
void TCustomSkyMetroTaskDialog::DialogCreated(TObject* Sender) {
  if (FDialogForm && FDialogForm->HandleAllocated()) FhWnd = FDialogForm->GetHandle();
  if (OnDialogCreated) OnDialogCreated(this);
}

int TCustomSkyMetroTaskDialog::Execute() {
  FAutoCloseCounter = 0;
  std::unique_ptr<TSkyMessageForm> form(CreateMetroMessageForm(this));
  // Clears FDialogForm on every way out of Execute, early return and exception included. It is
  // declared after the unique_ptr and so is destroyed first, which means the pointer is already
  // null while the form is being freed.
  struct TFormScope {
    TSkyMessageForm*& slot;
    ~TFormScope() { slot = nullptr; }
  } scope{FDialogForm};
  FDialogForm = form.get();
  form->OnShow = [this](TObject* s) { DialogCreated(s); };
  form->SetColor(clWindow);
  // Centred on the screen (or the owner form) before the answerer sees it,
  // so that it can aim at the controls.
  const int sw = Screen ? Screen->GetWidth() : form->GetWidth();
  // Without a Screen object the form's own size stands in for the area, which puts the form at 0,
  // 0.
  const int sh = Screen ? Screen->GetHeight() : form->GetHeight();
  TRect area = Rect(0, 0, sw, sh);
  // An owner that is not a form leaves the screen area in place.
  if (FDialogPosition == dpOwnerFormCenter)
    if (auto* owner = dynamic_cast<TCustomForm*>(GetOwner())) area = owner->GetBoundsRect();
  form->SetPosition(poDesigned);
  // Half the spare space goes on each side: a 350 x 200 form in a 1920 x 1080 area lands at left
  // 785, top 440. The area's own left and top are added so that centring on an owner form follows
  // that form's place on the screen.
  form->SetBounds(area.left + (area.Width() - form->GetWidth()) / 2, area.top + (area.Height() - form->GetHeight()) / 2,
                  form->GetWidth(), form->GetHeight());

  TModalRequest request;
  request.Caption = form->GetText();
  // The instruction, then the content.
  request.Text = FInstruction;
  // The blank line goes in only between two texts, so a dialog with content alone starts directly
  // with it.
  if (!FContent.empty()) request.Text += (request.Text.empty() ? u"" : u"\r\n\r\n") + FContent;
  // Relies on the enum running without gaps from cbOK to cbClose. Yes and No together give 1 << 1
  // | 1 << 2 = 6. Custom buttons are not part of the mask.
  for (int b = cbOK; b <= cbClose; ++b)
    if (FCommonButtons.Contains(static_cast<TCommonButton>(b))) request.Buttons |= 1u << b;
  request.Window = form->GetHandle();
  int answer = mrNone;
  // An answer counts only if the answerer accepts and gives something other than mrNone. The
  // method then returns without ShowModal, and the form is freed unshown.
  if (AskModalAnswerer(request, answer) && answer != mrNone) return answer;
  const TModalResult result = form->ShowModal();
  // Callers never receive mrNone: a form that ends without a result reports mrCancel.
  return result == mrNone ? mrCancel : static_cast<int>(result);
}

// ---- the controls of the form ------------------------------------------------------------

TControl* TCustomSkyMetroTaskDialog::CreateButton(TComponent* AOwner) {
  return CreateComponent<TSkyGlowButton>(AOwner);
}

TControl* TCustomSkyMetroTaskDialog::CreateRadioButton(TComponent* AOwner) {
  return CreateComponent<TRadioButton>(AOwner);
}

// Handles TRadioButton only. A descendant whose CreateRadioButton returns another class has to
// override this and SetRadioButtonChecked as well, since both skip such a control. AParent must
// not be null.
void TCustomSkyMetroTaskDialog::InitRadioButton(TWinControl* AParent, TControl* Button, int Index,
                                                TNotifyEvent OnClick) {
  auto* radio = dynamic_cast<TRadioButton*>(Button);
  if (!radio) return;
  radio->SetName(u"Radio" + IntToStr(Index));
  radio->SetParent(AParent);
  // Takes just the font name from the form; the size is fixed at 8 on the next line. With a parent
  // that is not a form the name stays unchanged.
  if (auto* form = dynamic_cast<TCustomForm*>(AParent)) radio->GetFont()->SetName(form->GetCanvas()->GetFont()->GetName());
  radio->GetFont()->SetSize(8);
  radio->SetBiDiMode(AParent->GetBiDiMode());
  radio->SetParentColor(true);
  radio->OnClick = std::move(OnClick);
}

void TCustomSkyMetroTaskDialog::SetRadioButtonChecked(TControl* Button, bool Value) {
  if (auto* radio = dynamic_cast<TRadioButton*>(Button)) radio->SetChecked(Value);
}

void TCustomSkyMetroTaskDialog::SetRadioButtonCaption(TControl* Button, const String& Value) {
  Button->SetCaption(Value);
}

// Controls other than glow buttons are left without a caption, so a descendant that creates
// another button class overrides this together with SetButtonModalResult.
void TCustomSkyMetroTaskDialog::SetButtonCaption(TControl* Button, const String& Value) {
  if (dynamic_cast<TSkyCustomGlowButton*>(Button)) Button->SetCaption(Value);
}

// The glow buttons take the default and cancel flags too, so that Enter and
// Escape answer the dialog.
void TCustomSkyMetroTaskDialog::SetButtonCancel(TControl* Button, bool Value) {
  if (auto* b = dynamic_cast<TButton*>(Button)) b->SetCancel(Value);
  else if (auto* g = dynamic_cast<TSkyCustomGlowButton*>(Button)) g->SetCancel(Value);
}

void TCustomSkyMetroTaskDialog::SetButtonDefault(TControl* Button, bool Value) {
  if (auto* b = dynamic_cast<TButton*>(Button)) b->SetDefault(Value);
  else if (auto* g = dynamic_cast<TSkyCustomGlowButton*>(Button)) g->SetDefault(Value);
}

void TCustomSkyMetroTaskDialog::SetButtonModalResult(TControl* Button, TModalResult Value) {
  if (auto* g = dynamic_cast<TSkyCustomGlowButton*>(Button)) g->SetModalResult(Value);
}

// Reads both button classes, because TTaskDialogButton does not derive from the glow button and
// the first cast misses it. Any other control, or null, gives mrNone.
TModalResult TCustomSkyMetroTaskDialog::GetButtonModalResult(TControl* Button) {
  if (auto* g = dynamic_cast<TSkyCustomGlowButton*>(Button)) return g->GetModalResult();
  if (auto* t = dynamic_cast<TTaskDialogButton*>(Button)) return t->GetModalResult();
  return mrNone;
}

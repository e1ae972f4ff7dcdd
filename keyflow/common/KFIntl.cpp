// International settings and the dialog buttons built from them.
#include "keyflow/common/KFIntl.h"

#include "keyflow/common/KFEditFrame.h"
#include "keyflow/common/KFPropAccess.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysConst.h"
#include "platform/rtl/SysUtilsFormat.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "platform/win/WinUser.h"

// Keeps one application-wide set of texts and behaviour defaults, builds the Keyflow dialog
// buttons from it, and lets a second component spread one look over many edit controls. A form's
// TkfIntl is filled from form data, then Loaded or SetConnected copies it into the instance behind
// gIntl. The button builder and kfGetFilterMemoSize read that instance and fall back on fixed
// defaults while gIntl is null. TkfController works apart from these settings: controls join its
// list through kfSetController, and ApplyFrame later pushes the frame and button effects to them.
ORV_ENUM_TYPEINFO(TkfCheckBoxInGridStyle, u"cbStyleAuto", u"cbStyleCheckmark", u"cbStyleXmark",
                  u"cbStyleCheckmarkFlat")
ORV_ENUM_TYPEINFO(TkfGridPaintStyle, u"gpsBitmapCanvas", u"gpsDynamicDeviceContext")

namespace {

const char16_t kVersionKeyflow[] = u"7.0.1.5";
const char16_t kIniExtension[] = u".ini";
constexpr int kDesignPPI = 96;
constexpr int kButtonWidth = 77;
constexpr int kButtonHeight = 24;
constexpr int kGlyphButtonHeight = 27;
constexpr int kGlyphMargin = 2;
// A negative height asks for the character height without the leading; 8 points at 96 pixels per
// inch is 8 * 96 / 72, about 11.
constexpr int kDialogFontHeight = -11;

TkfIntl* gIntl = nullptr;

int Scaled(int value) {
  // Without a Screen the value comes back unchanged. The product is taken before the division, so
  // the rounding down happens once: 77 at 120 pixels per inch is 9240 / 96 = 96.
  const int ppi = Screen ? Screen->GetPixelsPerInch() : kDesignPPI;
  return ppi * value / kDesignPPI;
}

}  // namespace

ORV_UNIT(KFIntl, UnitLevel::KeyflowCommon, 10, [] { gIntl = new TkfIntl(Application); },
         [] {
           // Application owns the instance too. If it has freed it first, the destructor has
           // already cleared gIntl and this delete does nothing.
           delete gIntl;
           gIntl = nullptr;
         });

ORV_COMPONENT_IMPL_PUBLISHED(TkfIntl, TComponent) {
  // Form data leaves out a value equal to the default named here, so each default has to agree
  // with the member's initial value in the class, or loading would bring back something else.
  // FastSQLCancelRange has no entry and is set from code.
  p.Object("ADO", &TkfIntl::GetADO, &TkfIntl::SetADO)
      .Object("Navigator", &TkfIntl::GetNavigator, &TkfIntl::SetNavigator)
      .Object("SearchDialog", &TkfIntl::GetSearchDialog, &TkfIntl::SetSearchDialog)
      .Object("LocateDialog", &TkfIntl::GetLocateDialog, &TkfIntl::SetLocateDialog)
      .Object("MonthCalendar", &TkfIntl::GetMonthCalendar, &TkfIntl::SetMonthCalendar)
      .Object("GridTitleMenu", &TkfIntl::GetGridTitleMenu, &TkfIntl::SetGridTitleMenu)
      .Ord("OKCancelBitmapped", &TkfIntl::OKCancelBitmapped, &TkfIntl::OKCancelBitmapped, 1)
      .Set("DialogFontStyle", &TkfIntl::DialogFontStyle, &TkfIntl::DialogFontStyle, TFontStyles{})
      .Str("BtnOKCaption", &TkfIntl::BtnOKCaption, &TkfIntl::BtnOKCaption)
      .StoredUnless(u"&OK")
      .Str("BtnCancelCaption", &TkfIntl::BtnCancelCaption, &TkfIntl::BtnCancelCaption)
      .StoredUnless(u"Cancel")
      .Bool("Connected", &TkfIntl::GetConnected, &TkfIntl::SetConnected, false)
      .Object("UserMessages", &TkfIntl::GetUserMessages, &TkfIntl::SetUserMessages)
      .Object("FilterDialog", &TkfIntl::GetFilterDialog, &TkfIntl::SetFilterDialog)
      .Object("ValidationFeedback", &TkfIntl::GetValidationFeedback, &TkfIntl::SetValidationFeedback)
      .Object("RichEdit", &TkfIntl::GetRichEdit, &TkfIntl::SetRichEdit)
      .Str("VersionKeyflow", &TkfIntl::GetVersionKeyflow, &TkfIntl::SetVersionKeyflow)
      .Str("IniFileName", &TkfIntl::IniFileName, &TkfIntl::IniFileName)
      .Enum("CheckBoxInGridStyle", &TkfIntl::GetCheckBoxInGridStyle, &TkfIntl::SetCheckBoxInGridStyle, cbStyleAuto)
      .Enum("GridPaintStyle", &TkfIntl::GetGridPaintStyle, &TkfIntl::SetGridPaintStyle, gpsDynamicDeviceContext)
      .Ord("UseLocateMethodForSearch", &TkfIntl::UseLocateMethodForSearch, &TkfIntl::UseLocateMethodForSearch, 1)
      .Ord("DefaultEpochYear", &TkfIntl::DefaultEpochYear, &TkfIntl::DefaultEpochYear, 1950)
      .Ord("FilterMemoSize", &TkfIntl::FilterMemoSize, &TkfIntl::FilterMemoSize, 65536)
      .Event("OnValidationErrorUsingMask", &TkfIntl::OnValidationErrorUsingMask);
}
// Form data creates it by its class name.
ORV_UNIT(TkfIntlClass, UnitLevel::KeyflowCommon, 5, [] { RegisterClass(TkfIntl::StaticClass()); },
         [] { UnRegisterClass(TkfIntl::StaticClass()); });

TkfIntl::TkfIntl(TComponent* owner)
    : TComponent(owner),
      FADO(std::make_unique<TkfADOIntl>()),
      FNavigator(std::make_unique<TkfDBNavigatorIntl>()),
      FSearchDialog(std::make_unique<TkfSearchDialogIntl>()),
      FLocateDialog(std::make_unique<TkfLocateDialogIntl>()),
      FMonthCalendar(std::make_unique<TkfMonthCalendarIntl>()),
      FGridTitleMenu(std::make_unique<TkfGridTitleMenuIntl>()),
      FUserMessages(std::make_unique<TkfUserMessagesIntl>()),
      FFilterDialog(std::make_unique<TkfFilterDialogIntl>()),
      FValidationFeedback(std::make_unique<TkfValidationFeedback>()),
      FRichEdit(std::make_unique<TkfDBRichEditIntl>()) {}

TkfIntl::~TkfIntl() {
  if (gIntl == this) gIntl = nullptr;
}

bool TkfIntl::IsGlobal() const { return gIntl == this; }

String TkfIntl::GetVersionKeyflow() const { return kVersionKeyflow; }

void TkfIntl::SetConnected(bool value) {
  // Clearing Connected stops later changes from being passed on, but leaves what the global
  // instance has already received.
  FConnected = value;
  if (value) CopyToGlobal();
}

// This setter and the grid paint one pass a later change on at once; the plain members reach the
// global instance with the next CopyToGlobal. The IsGlobal test ends the chain, since the global
// instance would otherwise call itself without end.
void TkfIntl::SetCheckBoxInGridStyle(TkfCheckBoxInGridStyle value) {
  FCheckBoxInGridStyle = value;
  if (FConnected && gIntl && !IsGlobal()) gIntl->SetCheckBoxInGridStyle(value);
}

void TkfIntl::SetGridPaintStyle(TkfGridPaintStyle value) {
  FGridPaintStyle = value;
  if (FConnected && gIntl && !IsGlobal()) gIntl->SetGridPaintStyle(value);
}

void TkfIntl::Loaded() {
  TComponent::Loaded();
  // Connected may be read from the form before other properties, so the copy is made again once
  // everything is loaded.
  if (FConnected) CopyToGlobal();
}

void TkfIntl::CopyToGlobal() {
  if (!gIntl) return;
  gIntl->FConnected = true;
  // Copying onto itself would add the extension to IniFileName again, turning app.ini into
  // app.ini.ini.
  if (IsGlobal()) return;
  gIntl->FValidationFeedback->Assign(FValidationFeedback.get());
  gIntl->FFilterDialog->Assign(FFilterDialog.get());
  gIntl->FRichEdit->Assign(FRichEdit.get());
  gIntl->FSearchDialog->Assign(FSearchDialog.get());
  gIntl->FMonthCalendar->Assign(FMonthCalendar.get());
  gIntl->FGridTitleMenu->Assign(FGridTitleMenu.get());
  gIntl->FLocateDialog->Assign(FLocateDialog.get());
  gIntl->FADO->Assign(FADO.get());
  gIntl->FNavigator->Assign(FNavigator.get());
  gIntl->OKCancelBitmapped = OKCancelBitmapped;
  gIntl->FUserMessages->Assign(FUserMessages.get());
  gIntl->BtnOKCaption = BtnOKCaption;
  gIntl->BtnCancelCaption = BtnCancelCaption;
  // A form names the file without its extension: "app" becomes "app.ini", while an empty name or a
  // bare ".ini" leaves the global name empty.
  gIntl->IniFileName = IniFileName.empty() || IniFileName == kIniExtension ? String() : IniFileName + kIniExtension;
  gIntl->SetCheckBoxInGridStyle(FCheckBoxInGridStyle);
  gIntl->SetGridPaintStyle(FGridPaintStyle);
  gIntl->OnValidationErrorUsingMask = OnValidationErrorUsingMask;
  gIntl->DialogFontStyle = DialogFontStyle;
  gIntl->UseLocateMethodForSearch = UseLocateMethodForSearch;
  gIntl->FastSQLCancelRange = FastSQLCancelRange;
  gIntl->DefaultEpochYear = DefaultEpochYear;
  gIntl->FilterMemoSize = FilterMemoSize;
}

void TkfIntl::ValidationErrorUsingMask(TObject* component, TField* field, String msg) {
  // msg is this method's own copy, so the handler can rewrite it without touching the caller's
  // text, and the rewritten text is what the exception carries.
  if (msg.empty()) msg = Format(SMaskEditErr, {});
  bool doDefault = true;
  if (OnValidationErrorUsingMask) OnValidationErrorUsingMask(component, field, msg, doDefault);
  if (!doDefault) return;
  MessageBeep(0);
  throw EInvalidOperation(msg);
}

TkfIntl* kfGlobalIntl() { return gIntl; }

Integer kfGetFilterMemoSize() { return gIntl ? gIntl->FilterMemoSize : 65536; }

// The form owns the button and frees it; the caller has to place it and make it visible. A kind
// other than OK or Cancel gives a Help button.
TButton* CreateIntlDialogButton(TForm* owner, int kind) {
  const bool bitmapped = gIntl && gIntl->OKCancelBitmapped;
  TButton* button = bitmapped ? new TBitBtn(owner) : new TButton(owner);
  button->SetParent(owner);
  button->SetVisible(false);
  button->SetWidth(Scaled(kButtonWidth));
  button->SetHeight(Scaled(kButtonHeight));
  if (auto* glyphButton = dynamic_cast<TBitBtn*>(button)) {
    glyphButton->SetMargin(kGlyphMargin);
    // SetKind brings a stock caption and modal result, so the switch below has to run after it for
    // the texts of the settings to win.
    glyphButton->SetKind(kind == kfbkOK ? bkOK : kind == kfbkCancel ? bkCancel : bkHelp);
    glyphButton->SetLayout(blGlyphLeft);
    glyphButton->SetNumGlyphs(2);
    glyphButton->SetSpacing(-1);
    glyphButton->SetHeight(Scaled(kGlyphButtonHeight));
    TFont* font = glyphButton->GetFont();
    font->SetColor(clWindowText);
    font->SetHeight(kDialogFontHeight);
    font->SetName(u"MS Sans Serif");
    font->SetStyle(gIntl ? gIntl->DialogFontStyle : TFontStyles{});
  }
  switch (kind) {
    case kfbkOK:
      kfSetStrPropByName(button, u"Caption", gIntl ? gIntl->BtnOKCaption : String(u"&OK"));
      button->SetModalResult(mrOk);
      break;
    case kfbkCancel:
      kfSetStrPropByName(button, u"Caption", gIntl ? gIntl->BtnCancelCaption : String(u"Cancel"));
      button->SetModalResult(mrCancel);
      button->SetCancel(true);
      break;
    default:
      kfSetStrPropByName(button, u"Caption", u"Help");
      break;
  }
  return button;
}

// ---- TkfController

ORV_COMPONENT_IMPL_PUBLISHED(TkfController, TComponent) {
  p.Object("Frame", &TkfController::GetFrame, &TkfController::SetFrame)
      .Object("ButtonEffects", &TkfController::GetButtonEffects, &TkfController::SetButtonEffects)
      .Object("ControlList", &TkfController::GetControlList, nullptr)
      .Stored(false);
}
// Form data creates it by its class name.
ORV_UNIT(TkfControllerClass, UnitLevel::KeyflowCommon, 5, [] { RegisterClass(TkfController::StaticClass()); },
         [] { UnRegisterClass(TkfController::StaticClass()); });

TkfController::TkfController(TComponent* owner)
    : TComponent(owner),
      FFrame(std::make_unique<TkfEditFrame>(this)),
      FButtonEffects(std::make_unique<TkfButtonEffects>(this, nullptr)),
      FControlList(std::make_unique<TList>()) {}

TkfController::~TkfController() = default;

void TkfController::SetFrame(TkfEditFrame* value) { FFrame->Assign(value); }

void TkfController::SetButtonEffects(TkfButtonEffects* value) { FButtonEffects->Assign(value); }

// The list holds plain pointers and does not look for duplicates; kfSetController keeps a control
// to one entry by returning early when the controller is unchanged.
void TkfController::AddControl(TControl* control) { FControlList->Add(control); }

void TkfController::RemoveControl(TControl* control) { FControlList->Remove(control); }

void TkfController::ApplyFrame() {
  for (Integer i = 0; i < FControlList->GetCount(); ++i) {
    auto* control = static_cast<TControl*>(FControlList->Get(i));
    if (!control) continue;
    TkfEditFrame* frame = TkfEditFrame::Get(control);
    // A control without a frame is skipped whole: it gets neither the button effects nor a rebuilt
    // window.
    if (!frame) continue;
    frame->Assign(FFrame.get());
    if (TkfButtonEffects* effects = TkfButtonEffects::Get(control)) effects->Assign(FButtonEffects.get());
    auto* windowed = dynamic_cast<TWinControl*>(control);
    // Without a handle there is no window to rebuild; the one made later starts out with the new
    // settings.
    if (windowed && windowed->HandleAllocated()) windowed->Perform(CM_RECREATEWND);
  }
}

void TkfController::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // A freed control must leave the list, or ApplyFrame would follow a dead pointer. During the
  // controller's own destruction the list is left alone.
  if (operation != opRemove || ComponentState().Contains(csDestroying)) return;
  for (Integer i = FControlList->GetCount() - 1; i >= 0; --i) {
    if (FControlList->Get(i) == component) {
      FControlList->Delete(i);
      break;
    }
  }
}

void kfSetController(TkfController*& fController, TkfController* controller, TControl* control) {
  // Lets the control hear of the controller's destruction, so that it can drop its pointer. Below,
  // the old list is left before the new one is joined, which keeps the control in one list at a
  // time; a null controller just detaches it.
  if (controller) controller->FreeNotification(control);
  if (controller == fController) return;
  if (fController) fController->RemoveControl(control);
  fController = controller;
  if (fController) fController->AddControl(control);
}

// TKLXFaceController.
#include "klx/controls/KLXFaceController.h"

#include <algorithm>

#include "klx/controls/KLXBevel.h"
#include "klx/controls/KLXStyleMan.h"
#include "klx/core/KLX3DCaption.h"
#include "klx/core/KLXFillObject.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/Filer.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Graphics.h"
#include "platform/win/Messages.h"
#include "platform/win/WinUser.h"

// Supplies linked controls with the fonts, fills, bevels and colours that fit their current state,
// and applies styles from a style manager to them. A Get call asks the control's interfaces for
// its conditions, has KLXMatchState turn them into a state, and takes the first setting object of
// the wanted type from that state. The states refer to objects in FSettingObjects, so settings are
// copied or loaded before states, and Synchronize follows. The style path is separate: a new
// manager, style name or control state leads to ApplyStyle.
ORV_COMPONENT_IMPL_PUBLISHED(TKLXFaceController, TKLXCustomComponent) {
  p.Str("About", &TKLXFaceController::GetAbout, &TKLXFaceController::SetAbout)
      .Object("StyleManager", &TKLXFaceController::GetStyleManager, &TKLXFaceController::SetStyleManager)
      .Str("StyleName", &TKLXFaceController::GetStyleName, &TKLXFaceController::SetStyleName)
      .Object("States", &TKLXFaceController::GetStates, &TKLXFaceController::SetStates)
      .Event("OnSetFaceController", &TKLXFaceController::GetOnSetFaceController,
             &TKLXFaceController::SetOnSetFaceController);
}
// Form data creates it by its class name.
ORV_UNIT(TKLXFaceControllerClass, UnitLevel::KlxControls, 5, [] { RegisterClass(TKLXFaceController::StaticClass()); },
         [] { UnRegisterClass(TKLXFaceController::StaticClass()); });

namespace {
constexpr TColor kNoColor = clBackground;

// Null when the control does not offer the interface, so callers can treat a missing interface as
// a missing answer.
template <typename I>
I* InterfaceOf(TControl* control) {
  void* p = nullptr;
  return SupportsComponentInterface(control, I::IID(), &p) ? static_cast<I*>(p) : nullptr;
}

std::uint8_t Condition(bool holds) { return holds ? kStateHolds : kStateNot; }
}  // namespace

TKLXFaceController::TKLXFaceController(TComponent* aComponent)
    : TKLXCustomComponent(aComponent),
      FStyleMgrLink(std::make_unique<TKLXChangeLink>()),
      FSettingObjects(std::make_unique<TKLXCFCSettingObjects>(nullptr)),
      FDefinedStates(std::make_unique<TKLXCFCStateObjects>(this)) {
  // The states need the list their settings come from before they are read or assigned.
  FDefinedStates->SetSettingsObjects(FSettingObjects.get());
  FStyleMgrLink->SetOnChange([this](TObject*) { StyleManagerChanged(); });
}

// Destroying comes first, so that UnregisterControl returns at once if controls unlink during
// teardown. The states go before the settings because they refer to them.
TKLXFaceController::~TKLXFaceController() {
  Destroying();
  SetStyleManager(nullptr);
  FDefinedStates.reset();
  FSettingObjects.reset();
}

// Settings are copied first, then the states that use them, and Synchronize brings the two
// together. Linked controls, style manager and style name stay as they are in this object.
void TKLXFaceController::Assign(const TPersistent* Source) {
  if (const auto* source = dynamic_cast<const TKLXFaceController*>(Source)) {
    FSettingObjects->Assign(source->FSettingObjects.get());
    FDefinedStates->SetSettingsObjects(FSettingObjects.get());
    FDefinedStates->Assign(source->FDefinedStates.get());
    FDefinedStates->Synchronize();
    return;
  }
  TKLXCustomComponent::Assign(Source);
}

void TKLXFaceController::Loaded() {
  TKLXCustomComponent::Loaded();
  // By now both the States property and the binary Settings data have been read, whichever came
  // first in the stream.
  FDefinedStates->Synchronize();
}

void TKLXFaceController::Notification(TComponent* AComponent, TOperation Operation) {
  TKLXCustomComponent::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  // The manager is going away, so the pointer and the change link must be dropped before its
  // memory is.
  if (AComponent == FStyleManager) SetStyleManager(nullptr);
  // A control that goes without unlinking is no longer followed.
  if (auto* control = dynamic_cast<TControl*>(AComponent))
    FControls.erase(std::remove(FControls.begin(), FControls.end(), control), FControls.end());
}

int TKLXFaceController::AddSettingObject(TPersistent* aSettingObject) {
  return FSettingObjects->Add(aSettingObject, String());
}

int TKLXFaceController::AddSettingObject(TKLXCFCSettingObjectKind aKind) { return FSettingObjects->Add(aKind); }

void TKLXFaceController::RemoveSettingObject(TPersistent* aSettingObject) {
  FSettingObjects->Remove(aSettingObject);
  // The states refer to the settings, so they are brought in line after one is removed.
  FDefinedStates->Synchronize();
}

// FreeNotification has Notification take the control off the list when it is destroyed. Each call
// adds an entry and UnregisterControl removes one, so calls must be paired.
void TKLXFaceController::RegisterControl(TControl* aControl) {
  if (aControl == nullptr) return;
  FControls.push_back(aControl);
  aControl->FreeNotification(this);
}

void TKLXFaceController::UnregisterControl(TControl* aControl) {
  if (ComponentState().Contains(csDestroying)) return;
  auto it = std::find(FControls.begin(), FControls.end(), aControl);
  if (it != FControls.end()) FControls.erase(it);
}

// Looks at the controls that share this component's owner and offer IKLXFaceControlled. The event
// can refuse a control by setting canSet to false; without a handler they are all linked. The link
// is made by the control's own AssignFaceController, not by adding to FControls here.
void TKLXFaceController::FillControlList() {
  TComponent* owner = GetOwner();
  if (owner == nullptr) return;
  for (int i = 0; i < owner->ComponentCount(); ++i) {
    auto* control = dynamic_cast<TControl*>(owner->Components(i));
    if (control == nullptr) continue;
    IKLXFaceControlled* face = InterfaceOf<IKLXFaceControlled>(control);
    if (face == nullptr) continue;
    bool canSet = true;
    if (FOnSetFaceController) FOnSetFaceController(this, control, canSet);
    if (canSet) face->AssignFaceController(this);
  }
}

void TKLXFaceController::UpdateControls() {
  for (TControl* control : FControls) control->Invalidate();
}

// The conditions have fixed places: 0 focused, 1 mouse above, 2 pressed, 3 modified, 4 read-only,
// 5 error, 6 disabled. They start as not holding, so a control without IKLXEditState simply has 3
// to 5 unset. A control that is only focused and enabled holds place 0 alone. The result can be
// null.
const TKLXStateEntry* TKLXFaceController::ResolveState(TControl* aControl) {
  TKLXStateList conditions;
  conditions.fill(kStateNot);
  if (IKLXFaceControlled* face = InterfaceOf<IKLXFaceControlled>(aControl)) {
    conditions[0] = Condition(face->IsFocused());
    conditions[1] = Condition(face->IsMouseAbove());
    // Inverted, because the place stands for disabled while the control reports enabled.
    conditions[6] = Condition(!face->IsEnabled());
  }
  if (IKLXPressedState* pressed = InterfaceOf<IKLXPressedState>(aControl)) conditions[2] = Condition(pressed->IsPressed());
  if (IKLXEditState* edit = InterfaceOf<IKLXEditState>(aControl)) {
    conditions[3] = Condition(edit->IsModified());
    conditions[4] = Condition(edit->IsReadOnly());
    conditions[5] = Condition(edit->IsError());
  }
  return KLXMatchState(conditions);
}

// Null both when no state matches and when this controller has no object for the matching state.
TKLXCFCStateObject* TKLXFaceController::findState(TControl* aControl) const {
  const TKLXStateEntry* entry = ResolveState(aControl);
  if (entry == nullptr) return nullptr;
  const int index = FDefinedStates->ItemByKind(entry->sl);
  return index >= 0 ? FDefinedStates->Items(index) : nullptr;
}

// The order of the settings counts: with two fonts in a state the earlier one is used. The
// dynamic_cast passes over null entries and other types, and accepts derived ones.
template <typename T>
T* TKLXFaceController::StateSetting(TControl* aControl) const {
  TKLXCFCStateObject* state = findState(aControl);
  if (state == nullptr) return nullptr;
  TStringList* settings = state->GetSettings();
  for (int i = 0; i < settings->GetCount(); ++i)
    if (auto* object = dynamic_cast<T*>(settings->GetObjects(i))) return object;
  return nullptr;
}

TFont* TKLXFaceController::GetFont(TControl* aControl) const { return StateSetting<TFont>(aControl); }

TKLX3DCaption* TKLXFaceController::GetFont3D(TControl* aControl) const {
  return StateSetting<TKLX3DCaption>(aControl);
}

TKLXFillObject* TKLXFaceController::GetFillObject(TControl* aControl) const {
  return StateSetting<TKLXFillObject>(aControl);
}

TKLXBevel* TKLXFaceController::GetBevel(TControl* aControl) const { return StateSetting<TKLXBevel>(aControl); }

TKLXBitmapEffectObject* TKLXFaceController::GetBackFX(TControl* aControl) const {
  return StateSetting<TKLXBitmapEffectObject>(aControl);
}

// The state's settings win over the control's own value; a control without the interface counts as
// not transparent.
bool TKLXFaceController::GetTransparent(TControl* aControl) const {
  if (auto* settings = StateSetting<TKLXCtlSettings>(aControl)) return settings->GetTransparent();
  IKLXFaceControlled* face = InterfaceOf<IKLXFaceControlled>(aControl);
  return face != nullptr && face->IsTransparent();
}

bool TKLXFaceController::GetBackCtlXP(TControl* aControl) const {
  IKLXFaceControlled* face = InterfaceOf<IKLXFaceControlled>(aControl);
  return face != nullptr && face->IsCtlXP();
}

// The state's colour comes first, then the control's own, and kNoColor when neither is there.
TColor TKLXFaceController::GetBackColor(TControl* aControl) const {
  if (auto* color = StateSetting<TKLXColorObject>(aControl)) return color->GetColor();
  IKLXFaceControlled* face = InterfaceOf<IKLXFaceControlled>(aControl);
  return face != nullptr ? face->GetColor() : kNoColor;
}

bool TKLXFaceController::GetBorderCtlXP(TControl* aControl) const {
  if (auto* settings = StateSetting<TKLXCtlSettings>(aControl)) return settings->GetCtlXP();
  // Without control settings in the state, the border follows the background.
  return GetBackCtlXP(aControl);
}

bool TKLXFaceController::GetBorderCtl3D(TControl* aControl) const {
  IKLXFaceControlled* face = InterfaceOf<IKLXFaceControlled>(aControl);
  return face != nullptr && face->IsCtl3D();
}

// False when the control's current state has no object here; otherwise the state object decides.
bool TKLXFaceController::Paint(TControl* aControl) const {
  TKLXCFCStateObject* state = findState(aControl);
  return state != nullptr && state->Paint(aControl);
}

void TKLXFaceController::StateChanged(TControl* aControl) {
  if (FStyleManager == nullptr || aControl == nullptr) return;
  const TKLXStateEntry* entry = ResolveState(aControl);
  // UpdateStyle is applying styles to the whole list, and a state change set off by that must not
  // start another ApplyStyle.
  if (FUpdatingStyle) return;
  // No match, the Normal state and a state not defined here all give -1 and lead to the base style
  // with an empty state style name.
  const int index = entry != nullptr && entry->name != u"Normal" ? FDefinedStates->ItemByKind(entry->sl) : -1;
  if (index >= 0) {
    TKLXCFCStateObject* state = FDefinedStates->Items(index);
    const int setting = state->IndexOfSetting(cfcStyle);
    // A defined state without a style setting applies nothing, so the control keeps the look it
    // has.
    if (setting >= 0) {
      auto* style = static_cast<TKLXStyleObject*>(state->GetSettings()->GetObjects(setting));
      FStyleManager->ApplyStyle(aControl, FStyleName, true, style->GetStyleName());
    }
    return;
  }
  FStyleManager->ApplyStyle(aControl, FStyleName, true, String());
}

// Controls that are being read or destroyed are left out, as is null, so a style is not set on a
// half-built or half-freed control.
bool TKLXFaceController::Applicable(TControl* aControl) const {
  return aControl != nullptr && !aControl->ComponentState().Contains(csLoading) &&
         !aControl->ComponentState().Contains(csReading) && !aControl->ComponentState().Contains(csDestroying);
}

void TKLXFaceController::UpdateStyle() {
  if (FControls.empty() || FStyleManager == nullptr) return;
  FUpdatingStyle = true;
  try {
    for (TControl* control : FControls)
      if (Applicable(control)) FStyleManager->ApplyStyle(control, FStyleName, true, String());
  } catch (...) {
    FUpdatingStyle = false;
    throw;
  }
  FUpdatingStyle = false;
}

void TKLXFaceController::StyleManagerChanged() {
  if (FStyleManager == nullptr || FControls.empty()) return;
  for (TControl* control : FControls) {
    if (!Applicable(control)) continue;
    auto* windowed = dynamic_cast<TWinControl*>(control);
    // Checked first because asking for the handle would create the window. Controls without a
    // window get the style without the redraw lock.
    const bool redraw = windowed != nullptr && windowed->HandleAllocated();
    // One repaint of the control for all the values of the style.
    if (redraw) SendMessage(windowed->GetHandle(), WM_SETREDRAW, 0, 0);
    FStyleManager->ApplyStyle(control, FStyleName, true, String());
    if (redraw) {
      // Turning redraw on again does not paint what was held back, so Invalidate has to follow.
      SendMessage(windowed->GetHandle(), WM_SETREDRAW, 1, 0);
      windowed->Invalidate();
    }
  }
}

// The old manager is unhooked before the new one is stored, so the change link is registered with
// one manager at a time. A manager that is being destroyed is not asked to remove the free
// notification. A new one is applied at once; with null the controls keep the values applied last.
void TKLXFaceController::SetStyleManager(TKLXStyleManager* Value) {
  if (Value == FStyleManager) return;
  if (FStyleManager != nullptr) {
    if (!FStyleManager->ComponentState().Contains(csDestroying)) FStyleManager->RemoveFreeNotification(this);
    FStyleManager->UnRegisterChanges(FStyleMgrLink.get());
  }
  FStyleManager = Value;
  if (FStyleManager != nullptr) {
    FStyleManager->FreeNotification(this);
    FStyleManager->RegisterChanges(FStyleMgrLink.get());
    UpdateStyle();
  }
}

void TKLXFaceController::SetStyleName(const String& Value) {
  if (Value == FStyleName) return;
  FStyleName = Value;
  UpdateStyle();
}

void TKLXFaceController::DefineProperties(TFiler* Filer) {
  TKLXCustomComponent::DefineProperties(Filer);
  // Stored as a binary block, and left out of the form when there are no setting objects.
  Filer->DefineBinaryProperty(
      u"Settings", [this](TStream* s) { FSettingObjects->LoadFromStream(s); },
      [this](TStream* s) { FSettingObjects->SaveToStream(s); }, FSettingObjects->Count() > 0);
}

// The file holds the setting objects first and then the states, the order LoadFromFile reads. The
// settings go directly to the stream before the writer exists, so its buffer cannot mix with them.
// The writer is declared after the stream and thus destroyed before it, while the file is still
// open.
void TKLXFaceController::SaveToFile(const String& aFilename) {
  TFileStream stream(aFilename, fmCreate | fmShareDenyWrite);
  FSettingObjects->SaveToStream(&stream);
  TWriter writer(&stream);
  writer.WriteCollection(FDefinedStates.get());
}

void TKLXFaceController::LoadFromFile(const String& aFilename) {
  TFileStream stream(aFilename, fmOpenRead | fmShareDenyWrite);
  FSettingObjects->LoadFromStream(&stream);
  TReader reader(&stream);
  // Anything but a collection after the settings raises EReadError. The settings have been loaded
  // by then, while the states are still the earlier ones.
  if (reader.NextValue() != vaCollection) throw EReadError(u"Ungültiger Eigenschaftswert");
  reader.ReadCollection(FDefinedStates.get());
  FDefinedStates->Synchronize();
}

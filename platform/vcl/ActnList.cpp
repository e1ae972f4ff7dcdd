// Actions, action lists and the links between actions and their clients.
#include "platform/vcl/ActnList.h"

#include <algorithm>

#include "platform/classes/ClassRegistry.h"
#include "platform/rtl/UnitRegistry.h"

// ---- TBasicAction --------------------------------------------------------------------------

ORV_CLASS_IMPL(TBasicAction, TComponent)

TBasicAction::~TBasicAction() {
  // The links outlive the action. Clearing their pointer directly leaves them with no action, so
  // that their Execute and Update then answer false and their own destructors do not reach back
  // into FClients.
  for (TBasicActionLink* link : std::vector<TBasicActionLink*>(FClients)) link->FAction = nullptr;
}

bool TBasicAction::Execute() {
  if (!OnExecute) return false;
  OnExecute(this);
  return true;
}

bool TBasicAction::Update() {
  if (!OnUpdate) return false;
  OnUpdate(this);
  return true;
}

template <typename F>
void TBasicAction::ForEachLink(F Fn) {
  // Walks a copy because Fn may cause links to be removed from FClients, which would invalidate
  // the iteration. Each pointer is looked up in the live list before it is used; a link added
  // during the walk is not called.
  for (TBasicActionLink* link : std::vector<TBasicActionLink*>(FClients))
    if (std::find(FClients.begin(), FClients.end(), link) != FClients.end()) Fn(link);
}

void TBasicAction::Change() {
  ForEachLink([](TBasicActionLink* link) { link->Change(); });
}

// ---- TContainedAction -------------------------------------------------------------------------

ORV_CLASS_IMPL(TContainedAction, TBasicAction)

TContainedAction::~TContainedAction() { SetActionList(nullptr); }

// RemoveAction and AddAction set FActionList themselves. When an action moves, the old list's
// OnChange therefore runs while the action is in no list, and the new list's OnChange runs after
// it has been entered.
void TContainedAction::SetActionList(TCustomActionList* Value) {
  if (FActionList == Value) return;
  if (FActionList) FActionList->RemoveAction(this);
  if (Value) Value->AddAction(this);
}

TComponent* TContainedAction::GetParentComponent() const { return FActionList; }

void TContainedAction::SetParentComponent(TComponent* Value) {
  // A parent of another class is ignored, and so is null, since the cast then gives null; an
  // action leaves its list through SetActionList(nullptr).
  if (auto* list = dynamic_cast<TCustomActionList*>(Value)) SetActionList(list);
}

bool TContainedAction::Execute() {
  // The list's handler comes first; the action's own OnExecute runs only when the list did not
  // report the action as handled.
  if (FActionList && FActionList->ExecuteAction(this)) return true;
  return TBasicAction::Execute();
}

bool TContainedAction::Update() {
  if (FActionList && FActionList->UpdateAction(this)) return true;
  return TBasicAction::Update();
}

// ---- TCustomAction -----------------------------------------------------------------------------

ORV_CLASS_IMPL_PUBLISHED(TCustomAction, TContainedAction) {
  // The defaults given here repeat the field initialisers in the header, such as -1 for ImageIndex
  // and true for Enabled. Change both together.
  p.Str("Caption", &TCustomAction::GetCaption, &TCustomAction::SetCaption);
  p.Bool("Checked", &TCustomAction::GetChecked, &TCustomAction::SetChecked, false);
  p.Bool("Enabled", &TCustomAction::GetEnabled, &TCustomAction::SetEnabled, true);
  p.Bool("Visible", &TCustomAction::GetVisible, &TCustomAction::SetVisible, true);
  p.Str("Hint", &TCustomAction::GetHint, &TCustomAction::SetHint);
  p.Int("ImageIndex", &TCustomAction::GetImageIndex, &TCustomAction::SetImageIndex, -1);
  p.Int("GroupIndex", &TCustomAction::GetGroupIndex, &TCustomAction::SetGroupIndex, 0);
  p.Bool("AutoCheck", &TCustomAction::GetAutoCheck, &TCustomAction::SetAutoCheck, false);
  p.Event("OnExecute", &TCustomAction::OnExecute);
  p.Event("OnUpdate", &TCustomAction::OnUpdate);
}

bool TCustomAction::Execute() {
  // A disabled action stops here, before its check state changes and before the list's handler is
  // asked.
  if (!FEnabled) return false;
  // An ungrouped action toggles, while a grouped one always ends up checked: executing a checked
  // action of group 2 computes false || true and leaves it checked. This happens before the
  // handlers run, so they see the new state.
  if (FAutoCheck) SetChecked(!FChecked || FGroupIndex > 0);
  return TContainedAction::Execute();
}

template <typename F>
void TCustomAction::PassToLinks(F Fn) {
  // Links that are not TActionLinks have no property setters; they hear of the change only through
  // Change.
  ForEachLink([&](TBasicActionLink* basic) {
    if (auto* link = dynamic_cast<TActionLink*>(basic)) Fn(link);
  });
}

// The property setters share this order: leave if nothing changes, pass the value to the links,
// store it, then call Change, so that Change handlers already read the new value from the action.
void TCustomAction::SetCaption(const String& Value) {
  if (FCaption == Value) return;
  PassToLinks([&](TActionLink* link) { link->SetCaption(Value); });
  FCaption = Value;
  Change();
}

void TCustomAction::SetChecked(bool Value) {
  if (FChecked == Value) return;
  PassToLinks([&](TActionLink* link) { link->SetChecked(Value); });
  FChecked = Value;
  // With A checked in group 2, checking B stores B's state, then unchecks A, whose links and
  // Change handlers are told in turn, and last calls B's own Change. The nested calls pass false
  // and so never enter this branch, which ends the recursion after one level. Without a list there
  // are no others to uncheck.
  if (Value && FGroupIndex > 0 && GetActionList()) {
    TCustomActionList* list = GetActionList();
    for (int i = 0; i < list->ActionCount(); ++i) {
      auto* other = dynamic_cast<TCustomAction*>(list->Actions(i));
      if (other && other != this && other->FGroupIndex == FGroupIndex) other->SetChecked(false);
    }
  }
  Change();
}

void TCustomAction::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  PassToLinks([&](TActionLink* link) { link->SetEnabled(Value); });
  FEnabled = Value;
  Change();
}

void TCustomAction::SetVisible(bool Value) {
  if (FVisible == Value) return;
  PassToLinks([&](TActionLink* link) { link->SetVisible(Value); });
  FVisible = Value;
  Change();
}

void TCustomAction::SetHint(const String& Value) {
  if (FHint == Value) return;
  PassToLinks([&](TActionLink* link) { link->SetHint(Value); });
  FHint = Value;
  Change();
}

void TCustomAction::SetImageIndex(int Value) {
  if (FImageIndex == Value) return;
  PassToLinks([&](TActionLink* link) { link->SetImageIndex(Value); });
  FImageIndex = Value;
  Change();
}

void TCustomAction::SetGroupIndex(int Value) {
  if (FGroupIndex == Value) return;
  PassToLinks([&](TActionLink* link) { link->SetGroupIndex(Value); });
  FGroupIndex = Value;
  if (FChecked && Value > 0) {
    // Cleared first because SetChecked(true) would otherwise return at its equality test. The
    // repeated check then unchecks the other actions of the group just joined.
    FChecked = false;
    SetChecked(true);
  }
}

void TCustomAction::SetShortCut(TShortCut Value) {
  if (FShortCut == Value) return;
  PassToLinks([&](TActionLink* link) { link->SetShortCut(Value); });
  FShortCut = Value;
  Change();
}

void TCustomAction::SetHelpContext(int Value) {
  if (FHelpContext == Value) return;
  PassToLinks([&](TActionLink* link) { link->SetHelpContext(Value); });
  FHelpContext = Value;
  Change();
}

void TCustomAction::SetHelpKeyword(const String& Value) {
  if (FHelpKeyword == Value) return;
  PassToLinks([&](TActionLink* link) { link->SetHelpKeyword(Value); });
  FHelpKeyword = Value;
  Change();
}

void TCustomAction::SetHelpType(THelpType Value) {
  if (FHelpType == Value) return;
  PassToLinks([&](TActionLink* link) { link->SetHelpType(Value); });
  FHelpType = Value;
  Change();
}

ORV_COMPONENT_IMPL(TAction, TCustomAction)

// ---- action lists --------------------------------------------------------------------------------

ORV_CLASS_IMPL(TCustomActionList, TComponent)
ORV_COMPONENT_IMPL(TActionList, TCustomActionList)

TCustomActionList::~TCustomActionList() {
  // Walks a copy because each SetActionList(nullptr) erases the action from FActions. The actions
  // are only detached here, not deleted.
  for (TContainedAction* action : std::vector<TContainedAction*>(FActions)) action->SetActionList(nullptr);
}

// SetActionList's equality test keeps an action from being entered twice. The free notification
// lets Notification drop the action if it is destroyed while the list still holds it.
void TCustomActionList::AddAction(TContainedAction* Action) {
  FActions.push_back(Action);
  Action->FActionList = this;
  Action->FreeNotification(this);
  if (OnChange) OnChange(this);
}

void TCustomActionList::RemoveAction(TContainedAction* Action) {
  FActions.erase(std::remove(FActions.begin(), FActions.end(), Action), FActions.end());
  Action->FActionList = nullptr;
  if (OnChange) OnChange(this);
}

void TCustomActionList::GetChildren(const TGetChildProc& Proc, TComponent* Root) {
  // An action owned by a component other than Root is skipped, even though it belongs to this
  // list.
  for (TContainedAction* action : FActions)
    if (action->Owner() == Root) Proc(action);
}

void TCustomActionList::SetImages(TComponent* Value) {
  if (FImages == Value) return;
  // The request on the old image component is withdrawn before FImages changes, since afterwards
  // nothing here refers to that component any more.
  if (FImages) FImages->RemoveFreeNotification(this);
  FImages = Value;
  if (Value) Value->FreeNotification(this);
  if (OnChange) OnChange(this);
}

void TCustomActionList::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FImages) FImages = nullptr;
  if (auto* action = dynamic_cast<TContainedAction*>(AComponent)) {
    // The removed component may be an action of another list. Without this lookup, RemoveAction
    // would clear that action's FActionList although the other list still holds it.
    if (std::find(FActions.begin(), FActions.end(), action) != FActions.end()) RemoveAction(action);
  }
}

bool TCustomActionList::ExecuteAction(TBasicAction* Action) {
  // Starts as false, so a handler has to set it to claim the action; a list without a handler lets
  // the action's own handler run.
  bool handled = false;
  if (OnExecute) OnExecute(Action, handled);
  return handled;
}

bool TCustomActionList::UpdateAction(TBasicAction* Action) {
  bool handled = false;
  if (OnUpdate) OnUpdate(Action, handled);
  return handled;
}

// ---- links ------------------------------------------------------------------------------------------

ORV_CLASS_IMPL(TBasicActionLink, TObject)
ORV_CLASS_IMPL(TActionLink, TBasicActionLink)
ORV_CLASS_IMPL(TControlActionLink, TActionLink)
ORV_CLASS_IMPL(TWinControlActionLink, TControlActionLink)

TBasicActionLink::~TBasicActionLink() { SetAction(nullptr); }

// Keeps both sides in step: a link stands in an action's FClients exactly while its FAction points
// to that action. The destructor relies on this by calling it with null.
void TBasicActionLink::SetAction(TBasicAction* Value) {
  if (FAction == Value) return;
  if (FAction) {
    auto& clients = FAction->FClients;
    clients.erase(std::remove(clients.begin(), clients.end(), this), clients.end());
  }
  FAction = Value;
  if (Value) Value->FClients.push_back(this);
}

bool TBasicActionLink::Execute(TComponent* Target) {
  if (!FAction) return false;
  FAction->SetActionComponent(Target);
  // The destructor of this local object clears the component on return and also when a handler
  // throws. It keeps its own action pointer because a handler may give the link another action in
  // the meantime.
  struct TReset {
    TBasicAction* action;
    ~TReset() { action->SetActionComponent(nullptr); }
  } reset{FAction};
  return FAction->Execute();
}

bool TBasicActionLink::Update() { return FAction && FAction->Update(); }

void TBasicActionLink::Change() {
  if (FOnChange) FOnChange(FAction);
}

// These properties exist from TCustomAction on, so a link to a plainer action counts them as not
// linked. Subclasses narrow the answer by overriding.
bool TActionLink::IsCaptionLinked() const { return dynamic_cast<TCustomAction*>(FAction) != nullptr; }
bool TActionLink::IsCheckedLinked() const { return dynamic_cast<TCustomAction*>(FAction) != nullptr; }
bool TActionLink::IsEnabledLinked() const { return dynamic_cast<TCustomAction*>(FAction) != nullptr; }
bool TActionLink::IsHintLinked() const { return dynamic_cast<TCustomAction*>(FAction) != nullptr; }
bool TActionLink::IsVisibleLinked() const { return dynamic_cast<TCustomAction*>(FAction) != nullptr; }
bool TActionLink::IsGroupIndexLinked() const { return dynamic_cast<TCustomAction*>(FAction) != nullptr; }
bool TActionLink::IsHelpLinked() const { return dynamic_cast<TCustomAction*>(FAction) != nullptr; }
bool TActionLink::IsImageIndexLinked() const { return dynamic_cast<TCustomAction*>(FAction) != nullptr; }
bool TActionLink::IsShortCutLinked() const { return dynamic_cast<TCustomAction*>(FAction) != nullptr; }
// OnExecute is already a member of TBasicAction, so any action will do.
bool TActionLink::IsOnExecuteLinked() const { return FAction != nullptr; }

// HintStr keeps its old content when the result is false.
bool TActionLink::DoShowHint(String& HintStr) {
  auto* action = dynamic_cast<TCustomAction*>(FAction);
  if (!action || action->GetHint().empty()) return false;
  HintStr = action->GetHint();
  return true;
}

bool TControlActionLink::IsCheckedLinked() const {
  // The client has a say as well, so a control without a checked state is never sent one.
  return TActionLink::IsCheckedLinked() && FClient && FClient->IsCheckedLinked();
}

void TControlActionLink::SetCaption(const String& Value) {
  // The test is a virtual call, so a subclass can stop a property from reaching the control by
  // overriding only the matching Is...Linked method.
  if (IsCaptionLinked()) FClient->SetCaption(Value);
}

void TControlActionLink::SetChecked(bool Value) {
  if (IsCheckedLinked()) FClient->SetChecked(Value);
}

void TControlActionLink::SetEnabled(bool Value) {
  if (IsEnabledLinked()) FClient->SetEnabled(Value);
}

void TControlActionLink::SetHint(const String& Value) {
  if (IsHintLinked()) FClient->SetHint(Value);
}

void TControlActionLink::SetVisible(bool Value) {
  if (IsVisibleLinked()) FClient->SetVisible(Value);
}

// Form data creates them by their class names: the lists controls name in
// Action and the actions they hold.
ORV_UNIT(VclActnList, UnitLevel::Vcl, 26, [] { RegisterClasses({TActionList::StaticClass(), TAction::StaticClass()}); },
         [] {
           // Unregisters in the reverse order of registration.
           UnRegisterClass(TAction::StaticClass());
           UnRegisterClass(TActionList::StaticClass());
         });

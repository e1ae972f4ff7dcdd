// TKLXBaseController and TKLXChangeLink.
#include "klx/core/KLXBaseController.h"

#include <algorithm>

#include "platform/classes/TypInfo.h"

ORV_CLASS_IMPL(TKLXChangeLink, TObject)

ORV_COMPONENT_IMPL_PUBLISHED(TKLXBaseController, TKLXCustomComponent) {
  p.Str("About", &TKLXBaseController::GetAbout, &TKLXBaseController::SetAbout)
      .Event("OnChange", &TKLXBaseController::GetOnChange, &TKLXBaseController::SetOnChange);
}

TKLXChangeLink::~TKLXChangeLink() {
  if (FSender) FSender->UnRegisterChanges(this);
}

void TKLXChangeLink::Change() {
  if (FOnChange) FOnChange(FSender);
}

TKLXBaseController::TKLXBaseController(TComponent* AOwner) : TKLXCustomComponent(AOwner) {
  // A controller on an inherited form is not inherited.
  FComponentStyle.Exclude(csInheritable);
}

TKLXBaseController::~TKLXBaseController() {
  while (!FClients.empty()) UnRegisterChanges(FClients.back());
}

void TKLXBaseController::RegisterChanges(TKLXChangeLink* aValue) {
  if (aValue == nullptr) return;
  aValue->SetSender(this);
  FClients.push_back(aValue);
}

void TKLXBaseController::UnRegisterChanges(TKLXChangeLink* aValue) {
  const auto it = std::find(FClients.begin(), FClients.end(), aValue);
  if (it == FClients.end()) return;
  FClients.erase(it);
  // A link registered twice stays bound while an entry of it is left, so that
  // its destruction still takes that entry out of the list.
  if (std::find(FClients.begin(), FClients.end(), aValue) == FClients.end()) aValue->SetSender(nullptr);
}

void TKLXBaseController::Change() {
  if (IsUpdating() || ComponentState().Contains(csLoading)) return;
  inherited::Change();
  // A handler may unregister or free links while the walk runs: walk a copy
  // and skip every link that is no longer registered when its turn comes.
  const std::vector<TKLXChangeLink*> links = FClients;
  for (std::size_t i = 0; i < links.size(); ++i) {
    TKLXChangeLink* link = links[i];
    const auto registered = std::count(FClients.begin(), FClients.end(), link);
    // A link registered twice is called once per entry still present.
    const auto calledBefore = std::count(links.begin(), links.begin() + static_cast<std::ptrdiff_t>(i), link);
    if (registered > calledBefore) link->Change();
  }
}

bool SupportsComponentInterface(TComponent* component, const TGUID& iid, void** intf) {
  if (component == nullptr) return false;
  void* unknown = nullptr;
  if (Supports(static_cast<TObject*>(component), IInterface::IID(), &unknown) && unknown != nullptr) {
    void* answer = nullptr;
    if (Supports(static_cast<IInterface*>(unknown), iid, &answer)) {
      *intf = answer;
      return true;
    }
  }
  return Supports(static_cast<TObject*>(component), iid, intf);
}

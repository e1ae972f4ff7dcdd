// TKLXCustomComponent.
#include "klx/core/KLXCustomComponent.h"

#include "platform/classes/TypInfo.h"

// Holds change events back behind a nesting counter: while an update is open, Change returns
// without firing, and the EndUpdate(true) that closes the outermost level reports the whole batch
// once.
ORV_COMPONENT_IMPL(TKLXCustomComponent, TComponent)

TKLXCustomComponent::TKLXCustomComponent(TComponent* AOwner) : TComponent(AOwner) {}

TKLXPackageID TKLXCustomComponent::getKLXPackage() { return KLXCorePackage; }

void TKLXCustomComponent::BeginUpdate() { ++FUpdateCount; }

void TKLXCustomComponent::EndUpdate(bool aValue) {
  if (FUpdateCount > 0) --FUpdateCount;
  if (FUpdateCount == 0 && aValue) Change();
}

void TKLXCustomComponent::SubObjectChange(TObject* /*sender*/) { Change(); }

void TKLXCustomComponent::Change() {
  // Changes made during an update are not queued, so EndUpdate(false) leaves them unreported.
  if (IsUpdating()) return;
  if (FOnChange) FOnChange(this);
}

long TKLXCustomComponent::QueryInterface(const TGUID& iid, void** obj) {
  if (ORV_QUERY_INTERFACES(iid, obj, IKLXComponent)) return S_OK;
  return TComponent::QueryInterface(iid, obj);
}

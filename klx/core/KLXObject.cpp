// TKLXObject.
#include "klx/core/KLXObject.h"

// Reports changes through a single OnChange handler and drops them while the update flag is 1,
// which is why EndUpdate clears it before calling Change.
ORV_CLASS_IMPL_FACTORY(TKLXObject, TPersistent, &orv::detail::ConstructKLXObject<TKLXObject>)

TKLXObject::TKLXObject(TPersistent* owner) : FOwner(owner) {}

void TKLXObject::EndUpdate(bool aValue) {
  FUpdate = 0;
  if (aValue) Change();
}

void TKLXObject::SubObjectChange(TObject* /*sender*/) { Change(); }

void TKLXObject::Change() {
  if (FUpdate == 1) return;
  if (FOnChange) FOnChange(this);
}

String TKLXObject::GetSetStr() const { return String(); }

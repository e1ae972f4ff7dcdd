// TKLXObject: the persistent settings object a KLX control or component owns
// (bevel, gradient, fill, caption and similar). It reports each change through
// OnChange, can hold its notifications back while several properties change,
// and offers its owner a handler for hooking the owner's own sub-objects.
#pragma once
#include "platform/rtl/Lists.h"
#include "platform/rtl/Objects.h"

class TKLXObject : public TPersistent {
  ORV_CLASS(TKLXObject, TPersistent)

 public:
  explicit TKLXObject(TPersistent* owner);

  // The owner given to the constructor; not reported through GetOwner.
  TPersistent* Owner() const { return FOwner; }
  const TNotifyEvent& GetOnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent handler) { FOnChange = std::move(handler); }

  // The update flag does not nest: the first EndUpdate ends the update, and
  // with `aValue` true reports one change for all of it.
  void BeginUpdate() { FUpdate = 1; }
  void EndUpdate(bool aValue);
  bool IsUpdating() const { return FUpdate == 1; }

  // Calls Change; hook it as the OnChange of sub-objects (SubObjectHandler).
  virtual void SubObjectChange(TObject* sender);
  // Fires OnChange with this object as sender unless updating.
  virtual void Change();
  // A short text that summarises the settings; empty here.
  virtual String GetSetStr() const;

  // SubObjectChange of this object as an event handler.
  TNotifyEvent SubObjectHandler() {
    return [this](TObject* sender) { SubObjectChange(sender); };
  }

 private:
  TPersistent* FOwner;
  TNotifyEvent FOnChange;
  BYTE FUpdate = 0;
};

namespace orv::detail {
// Construction through a class reference: the owner is the object's owner.
template <typename T>
TObject* ConstructKLXObject(TObject* owner) {
  return new T(dynamic_cast<TPersistent*>(owner));
}
}  // namespace orv::detail

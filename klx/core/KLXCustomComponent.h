// TKLXCustomComponent: the base of the non-visual KLX components (settings
// control, timer pool, controllers, containers, system components). It adds a
// nesting update counter, a change event and the KLX component interface.
#pragma once
#include "klx/core/KLXTypes.h"
#include "platform/classes/Components.h"
#include "platform/rtl/Lists.h"

// The interface through which KLX code asks any component for its package.
struct IKLXComponent : public IInterface {
  ORV_INTERFACE("{42DEE038-9F98-4CA3-9734-F770483E97FF}")
  virtual TKLXPackageID getKLXPackage() = 0;

 protected:
  ~IKLXComponent() = default;
};

class TKLXCustomComponent : public TComponent, public IKLXComponent {
  ORV_CLASS(TKLXCustomComponent, TComponent)

 public:
  explicit TKLXCustomComponent(TComponent* AOwner);

  TKLXPackageID getKLXPackage() override;

  void BeginUpdate();
  // Ends one level; when none is left and `aValue` is true, calls Change. An
  // unmatched call leaves the counter at 0 and still calls Change.
  void EndUpdate(bool aValue);
  bool IsUpdating() const { return FUpdateCount > 0; }

  virtual void SubObjectChange(TObject* sender);
  // Fires OnChange with the component as sender unless updating.
  virtual void Change();
  TNotifyEvent SubObjectHandler() {
    return [this](TObject* sender) { SubObjectChange(sender); };
  }

  const TKLXAboutVar& GetAbout() const { return FAbout; }
  void SetAbout(const TKLXAboutVar& value) { FAbout = value; }
  const TNotifyEvent& GetOnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent handler) { FOnChange = std::move(handler); }

  long QueryInterface(const TGUID& iid, void** obj) override;
  int _AddRef() override { return TComponent::_AddRef(); }
  int _Release() override { return TComponent::_Release(); }

 private:
  TKLXAboutVar FAbout;
  TNotifyEvent FOnChange;
  WORD FUpdateCount = 0;
};

// A controller component that many clients follow: each client owns a
// TKLXChangeLink, registers it with the controller, and is called back through
// it whenever the controller changes. Also SupportsComponentInterface, through
// which KLX controls ask a component for an interface.
#pragma once
#include <vector>

#include "klx/core/KLXCustomComponent.h"

class TKLXBaseController;

class TKLXChangeLink : public TObject {
  ORV_CLASS(TKLXChangeLink, TObject)

 public:
  TKLXChangeLink() = default;
  // Unregisters from its controller first.
  ~TKLXChangeLink() override;

  TKLXBaseController* GetSender() const { return FSender; }
  void SetSender(TKLXBaseController* sender) { FSender = sender; }
  const TNotifyEvent& GetOnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent handler) { FOnChange = std::move(handler); }

  // Fires OnChange with the controller (not the link) as sender.
  virtual void Change();

 private:
  TKLXBaseController* FSender = nullptr;
  TNotifyEvent FOnChange;
};

class TKLXBaseController : public TKLXCustomComponent {
  ORV_CLASS(TKLXBaseController, TKLXCustomComponent)

 public:
  explicit TKLXBaseController(TComponent* AOwner);
  // Unregisters every link (the last first); the links are not freed.
  ~TKLXBaseController() override;

  // Registering a link twice puts it in the list twice.
  void RegisterChanges(TKLXChangeLink* aValue);
  // Removes the first entry of the link; the link is released (Sender nil)
  // with its last entry.
  void UnRegisterChanges(TKLXChangeLink* aValue);
  // Notifies the controller's OnChange, then every link in registration order;
  // nothing while updating or loading.
  void Change() override;

  int LinkCount() const { return static_cast<int>(FClients.size()); }

 private:
  std::vector<TKLXChangeLink*> FClients;
};

// Asks `component` for the interface `iid`: first through its basic
// interface, then the object itself. A null component gives false and leaves
// `intf` alone.
bool SupportsComponentInterface(TComponent* component, const TGUID& iid, void** intf);

// TKLXBaseTreeView: the platform's tree view as a KLX component, the base of
// the system tree views.
#pragma once
#include "klx/core/KLXCustomComponent.h"
#include "platform/vcl/TreeView.h"

class TKLXBaseTreeView : public TCustomTreeView, public IKLXComponent {
  ORV_CLASS(TKLXBaseTreeView, TCustomTreeView)

 public:
  explicit TKLXBaseTreeView(TComponent* AOwner) : TCustomTreeView(AOwner) {}

  TKLXPackageID getKLXPackage() override;
  long QueryInterface(const TGUID& iid, void** obj) override;
  int _AddRef() override { return TCustomTreeView::_AddRef(); }
  int _Release() override { return TCustomTreeView::_Release(); }
};

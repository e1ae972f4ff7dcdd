// The KLX tree view base.
#include "klx/controls/KLXBaseTreeView.h"

// Registers the tree view class and answers for IKLXComponent, passing requests for other
// interfaces to the platform's tree view.
ORV_COMPONENT_IMPL(TKLXBaseTreeView, TCustomTreeView)

TKLXPackageID TKLXBaseTreeView::getKLXPackage() { return KLXCorePackage; }

long TKLXBaseTreeView::QueryInterface(const TGUID& iid, void** obj) {
  if (ORV_QUERY_INTERFACES(iid, obj, IKLXComponent)) return S_OK;
  return TCustomTreeView::QueryInterface(iid, obj);
}

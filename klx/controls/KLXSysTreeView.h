// TKLXSysTreeView: the read-only tree view of the KLX system components, and
// TKLXSysNetTreeView, the tree that shows the network enumerator's items with
// its own images (0 root, 1 network, 2 domain, 3 server, 4 disk share,
// 5 printer share).
#pragma once
#include <memory>

#include "klx/controls/KLXBaseTreeView.h"

class TImageList;

class TKLXSysTreeView : public TKLXBaseTreeView {
  ORV_CLASS(TKLXSysTreeView, TKLXBaseTreeView)

 public:
  explicit TKLXSysTreeView(TComponent* AOwner);
  TKLXPackageID getKLXPackage() override;
};

class TKLXSysNetTreeView : public TKLXSysTreeView {
  ORV_CLASS(TKLXSysNetTreeView, TKLXSysTreeView)

 public:
  explicit TKLXSysNetTreeView(TComponent* AOwner);
  ~TKLXSysNetTreeView() override;
  TImageList* GetNetImages() const { return FImageList.get(); }

 private:
  std::unique_ptr<TImageList> FImageList;
};

// The KLX tree view base answers as a KLX component of the core package.
#include "klx/controls/KLXBaseTreeView.h"

#include "tests/platform/vcl/VclTestSupport.h"

namespace {

using KLXBaseTreeView = VclTest;

TEST_F(KLXBaseTreeView, IsAKLXComponent) {
  TKLXBaseTreeView tree(nullptr);
  IKLXComponent* component = nullptr;
  ASSERT_EQ(tree.QueryInterface(IKLXComponent::IID(), reinterpret_cast<void**>(&component)), S_OK);
  EXPECT_EQ(component->getKLXPackage(), KLXCorePackage);
  tree.GetItems()->AddChild(nullptr, u"Server");
  EXPECT_EQ(tree.GetItems()->GetCount(), 1);
}

}  // namespace

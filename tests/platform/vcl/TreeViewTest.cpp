// The tree view: nodes and their order, selection and expansion by mouse
// and keys with the change events in order, and a freed selected node.
#include "platform/vcl/TreeView.h"

#include <string>
#include <vector>

#include "tests/platform/vcl/VclTestSupport.h"

namespace {

// Drives a tree view of five nodes through mouse, keys and direct calls, and checks the resulting
// structure, selection and event order. NewTree has to run first in a test, because it fills the
// node pointers that the click helpers and checks use. The three event handlers append to one
// shared log, so a comparison covers order across event kinds.
class TreeView : public VclTest {
 protected:
  // Server
  //   Daten
  //     Archiv
  //   Berichte
  // Drucker
  TCustomTreeView* NewTree() {
    TForm* form = ShownForm();
    tree = PutOn<TCustomTreeView>(form, 10, 10, 200, 150);
    TTreeNodes* nodes = tree->GetItems();
    server = nodes->AddChild(nullptr, u"Server");
    data = nodes->AddChild(server, u"Daten");
    archive = nodes->AddChild(data, u"Archiv");
    // Add takes a sibling, not a parent: passing data puts Berichte beside Daten under Server.
    reports = nodes->Add(data, u"Berichte");
    printer = nodes->Add(server, u"Drucker");
    // Hooked up after the nodes exist, so building the tree leaves nothing in the log.
    tree->OnChange = [this](TObject*, TTreeNode* n) { log.push_back("change " + Name(n)); };
    tree->OnExpanded = [this](TObject*, TTreeNode* n) { log.push_back("expand " + Name(n)); };
    tree->OnCollapsed = [this](TObject*, TTreeNode* n) { log.push_back("collapse " + Name(n)); };
    Pump();
    return tree;
  }
  // A null node becomes "-", which is how a cleared selection shows up in the log.
  static std::string Name(TTreeNode* n) { return n ? StringToUtf8(n->GetText()) : std::string("-"); }
  // Clicks the text of a shown node.
  void ClickNode(TTreeNode* n) {
    const TRect r = tree->NodeRect(n);
    // The text starts one indent after the button column. With an indent of 20, a level 1 node is
    // clicked at x = 44, its button at x = 30.
    Click(tree, (n->GetLevel() + 1) * tree->GetIndent() + 4, (r.top + r.bottom) / 2);
    // Keeps the next click from pairing with this one as a double click.
    FClock.Advance(1000);
    Pump();
  }
  void ClickButton(TTreeNode* n) {
    const TRect r = tree->NodeRect(n);
    Click(tree, n->GetLevel() * tree->GetIndent() + tree->GetIndent() / 2, (r.top + r.bottom) / 2);
    FClock.Advance(1000);
    Pump();
  }
  TCustomTreeView* tree = nullptr;
  TTreeNode *server = nullptr, *data = nullptr, *archive = nullptr, *reports = nullptr, *printer = nullptr;
  std::vector<std::string> log;
};

TEST_F(TreeView, NodesKeepTheirOrderAndLevels) {
  NewTree();
  TTreeNodes* nodes = tree->GetItems();
  ASSERT_EQ(nodes->GetCount(), 5);
  std::vector<std::string> order;
  for (int i = 0; i < nodes->GetCount(); ++i) order.push_back(Name(nodes->Item(i)));
  EXPECT_EQ(order, (std::vector<std::string>{"Server", "Daten", "Archiv", "Berichte", "Drucker"}));
  EXPECT_EQ(archive->GetLevel(), 2);
  EXPECT_EQ(reports->GetIndex(), 1);
  EXPECT_EQ(reports->GetParent(), server);
  EXPECT_EQ(printer->GetParent(), nullptr);
  // Archiv goes with its parent, so 5 nodes become 3 and Berichte moves up to index 0.
  data->Delete();
  EXPECT_EQ(nodes->GetCount(), 3);
  EXPECT_EQ(server->Item(0), reports);
}

TEST_F(TreeView, MouseAndKeysSelectAndExpand) {
  NewTree();
  EXPECT_TRUE(tree->NodeRect(data).top == tree->NodeRect(data).bottom);  // hidden while collapsed
  ClickNode(server);
  ClickButton(server);
  ClickNode(reports);
  PressKey(VK_UP);    // Daten
  PressKey(VK_RIGHT); // opens Daten
  PressKey(VK_RIGHT); // to Archiv
  PressKey(VK_LEFT);  // back to Daten
  PressKey(VK_LEFT);  // closes Daten
  PressKey(VK_END);   // Drucker
  Pump();
  // The button click on Server adds only an expand entry, as Server is already selected.
  EXPECT_EQ(log, (std::vector<std::string>{"change Server", "expand Server", "change Berichte", "change Daten",
                                          "expand Daten", "change Archiv", "change Daten", "collapse Daten",
                                          "change Drucker"}));
  EXPECT_EQ(tree->GetSelected(), printer);
  EXPECT_TRUE(tree->Focused());
}

TEST_F(TreeView, CollapsingOrFreeingMovesTheSelection) {
  NewTree();
  tree->SetSelected(archive);  // opens its parents
  EXPECT_TRUE(server->GetExpanded());
  EXPECT_TRUE(data->GetExpanded());
  log.clear();
  server->Collapse(false);
  EXPECT_EQ(tree->GetSelected(), server);
  // Drops the entries from collapsing, leaving only what Delete reports.
  log.clear();
  server->Delete();
  EXPECT_EQ(tree->GetSelected(), nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"change -"}));
  EXPECT_EQ(tree->GetItems()->GetCount(), 1);
}

}  // namespace

// TCustomTreeView: a windowed tree of text nodes with images, expand and
// collapse buttons, one selected node, keyboard and mouse navigation and a
// change event. TTreeNodes holds the nodes; TTreeNode is one of them.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/vcl/Controls.h"

class TCustomImageList;
class TChangeLink;
class TCustomTreeView;
class TTreeNodes;

class TTreeNode : public TPersistent {
  ORV_CLASS(TTreeNode, TPersistent)

 public:
  explicit TTreeNode(TTreeNodes* AOwner);
  ~TTreeNode() override;

  const String& GetText() const { return FText; }
  void SetText(const String& Value);
  int GetImageIndex() const { return FImageIndex; }
  void SetImageIndex(int Value);
  int GetSelectedIndex() const { return FSelectedIndex; }
  void SetSelectedIndex(int Value);
  void* GetData() const { return FData; }
  void SetData(void* Value) { FData = Value; }
  TTreeNode* GetParent() const { return FParent; }
  int Count() const { return static_cast<int>(FChildren.size()); }
  TTreeNode* Item(int Index) const;
  bool HasChildren() const { return !FChildren.empty(); }
  // 0 for a top node.
  int GetLevel() const;
  // The position among its siblings.
  int GetIndex() const;
  bool GetExpanded() const { return FExpanded; }
  void SetExpanded(bool Value);
  void Expand(bool Recurse);
  void Collapse(bool Recurse);
  bool GetSelected() const;
  void SetSelected(bool Value);
  TTreeNodes* GetOwnerNodes() const { return FOwner; }
  // Removes and frees the node with its children.
  void Delete();

 private:
  friend class TTreeNodes;
  friend class TCustomTreeView;
  TTreeNodes* FOwner;
  TTreeNode* FParent = nullptr;
  std::vector<TTreeNode*> FChildren;
  String FText;
  int FImageIndex = -1;
  int FSelectedIndex = -1;
  void* FData = nullptr;
  bool FExpanded = false;
};

class TTreeNodes : public TPersistent {
  ORV_CLASS(TTreeNodes, TPersistent)

 public:
  explicit TTreeNodes(TCustomTreeView* AOwner);
  ~TTreeNodes() override;

  // A node after the last sibling of Sibling (a top node when Sibling is nil).
  TTreeNode* Add(TTreeNode* Sibling, const String& S);
  TTreeNode* AddObject(TTreeNode* Sibling, const String& S, void* Ptr);
  // A last child of Parent (a top node when Parent is nil).
  TTreeNode* AddChild(TTreeNode* Parent, const String& S);
  TTreeNode* AddChildObject(TTreeNode* Parent, const String& S, void* Ptr);
  void Delete(TTreeNode* Node);
  void Clear();
  // Every node, parents before their children.
  int GetCount() const;
  TTreeNode* Item(int Index) const;
  TTreeNode* GetFirstNode() const { return FRoots.empty() ? nullptr : FRoots.front(); }
  int TopCount() const { return static_cast<int>(FRoots.size()); }
  TTreeNode* Top(int Index) const { return FRoots.at(static_cast<std::size_t>(Index)); }
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  TCustomTreeView* GetTreeView() const { return FOwner; }

 private:
  friend class TTreeNode;
  friend class TCustomTreeView;
  void Changed();
  // Takes the node out of its parent's or the top list without freeing it.
  void Detach(TTreeNode* Node);
  std::vector<TTreeNode*>& SiblingsOf(TTreeNode* Parent) { return Parent ? Parent->FChildren : FRoots; }

  TCustomTreeView* FOwner;
  std::vector<TTreeNode*> FRoots;
  int FUpdateCount = 0;
};

using TTVChangedEvent = std::function<void(TObject* Sender, TTreeNode* Node)>;
using TTVExpandedEvent = std::function<void(TObject* Sender, TTreeNode* Node)>;

class TCustomTreeView : public TCustomControl {
  ORV_CLASS(TCustomTreeView, TCustomControl)

 public:
  explicit TCustomTreeView(TComponent* AOwner);
  ~TCustomTreeView() override;

  TTreeNodes* GetItems() const { return FNodes.get(); }
  TTreeNode* GetSelected() const { return FSelected; }
  void SetSelected(TTreeNode* Value);
  bool GetReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  int GetIndent() const { return FIndent; }
  void SetIndent(int Value);
  TCustomImageList* GetImages() const { return FImages; }
  void SetImages(TCustomImageList* Value);
  // The node whose row holds the client point, nil below the last row.
  TTreeNode* GetNodeAt(int X, int Y);
  // The row rectangle of a shown node (empty when it is hidden in a collapsed parent).
  TRect NodeRect(TTreeNode* Node);
  int RowHeight();
  void FullExpand();
  void FullCollapse();

  TTVChangedEvent OnChange;
  TTVExpandedEvent OnExpanded;
  TTVExpandedEvent OnCollapsed;

 protected:
  friend class TTreeNodes;
  friend class TTreeNode;
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void DblClick() override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  bool DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) override;
  void Dispatch(TMessage& Message) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  virtual void Change(TTreeNode* Node);
  virtual void Expanded(TTreeNode* Node);
  virtual void Collapsed(TTreeNode* Node);
  // A node is being freed.
  void NodeGone(TTreeNode* Node);

 private:
  // The shown nodes in row order.
  std::vector<TTreeNode*> Rows();
  void MakeVisible(TTreeNode* Node);
  TRect ButtonRect(TTreeNode* Node, const TRect& Row);

  std::unique_ptr<TTreeNodes> FNodes;
  std::unique_ptr<TChangeLink> FImageLink;
  TTreeNode* FSelected = nullptr;
  TCustomImageList* FImages = nullptr;
  bool FReadOnly = false;
  int FIndent = 19;
  int FTopRow = 0;
};

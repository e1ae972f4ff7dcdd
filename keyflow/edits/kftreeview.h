// TkfCustomTreeView and TkfTreeView: a tree view over the platform window
// class "SysTreeView32". The window keeps the hierarchy, the item order and
// the expanded, selected, focused, cut and drop-highlight states; every item
// points back to a TkfTreeNode through its item parameter, and the node holds
// the text, two free strings, a data pointer, the image indexes, the state
// index and the check-box kind and state. TkfTreeNodes creates, moves,
// deletes, finds, sorts and streams the nodes.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/classes/SetOf.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Variants.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/DragDrop.h"
#include "platform/vcl/Forms.h"
#include "platform/win/CommCtrl.h"

// Ties three kinds of object together: the control owns one node list, the list points back to the
// control, and each node points to the list, so a node reaches its window through both. Questions
// about relations, order and expanded or selected state go to the window by the node's item
// handle, while text, images and check state are read from the node. Painting and user actions
// pass through virtual methods of the control, which lead on to its events. Multiple selection is
// held in a list in the control and a flag in each node.
class TkfCustomTreeView;
class TkfTreeNodes;
class TkfTreeNode;
class TCustomImageList;
class TChangeLink;
class TTimer;
class TStream;
class TMemoryStream;
class TList;
class TControlCanvas;

ORV_DECLARE_EXCEPTION(ETreeViewError, Exception);

// Zero means no box of the node's own. Either other value makes HasCheckbox true; the radio value
// picks a radio picture instead of a check picture when the box is drawn.
enum TkfTreeViewCheckboxType : std::uint8_t { kftvctNone, kftvctCheckbox, kftvctRadioGroup };
enum TkfNodeAttachMode { kfnaAdd, kfnaAddFirst, kfnaAddChild, kfnaAddChildFirst, kfnaInsert, kfnaInsertAfter };
enum TkfStoreData { sdStoreText, sdStoreData1, sdStoreData2 };
enum TkfSortType { kftstNone, kftstData, kftstText, kftstBoth };
enum TkfItemChangeAction { icaAdd, icaDelete, icaText, icaImageIndex };

enum TkfTreeViewOption {
  kftvoExpandOnDblClk,
  // Wins over themes: DrawExpandButton tests it first and draws a push-button frame, so the theme
  // glyph is used only without this option.
  kftvoExpandButtons3D,
  // Has an effect on classic drawing only, because DrawCheckbox returns from its themed branch
  // before it reads this option.
  kftvoFlatCheckBoxes,
  // Matters while the tree lacks the focus: with it the selected row keeps the control's own
  // colours, without it the row gets FInactiveFocusColor as background. Multi-selected rows do not
  // look at it.
  kftvoHideSelection,
  // Read through the virtual IsRowSelect. It widens the highlight to nearly the whole row, turns
  // off the selected blend of the image, and suppresses the focus rectangle unless multiple
  // selection is enabled.
  kftvoRowSelect,
  kftvoShowButtons,
  kftvoShowLines,
  // Without it DrawLines leaves out the horizontal stub of a level 0 node; the vertical lines are
  // drawn either way.
  kftvoShowRoot,
  kftvoHotTrack,
  // A node with a non-empty GetStringData is drawn underlined, and in blue unless it is the
  // selected node of a focused tree, where the colour chosen by SetNodeColors stays.
  kftvoAutoURL,
  kftvoToolTips,
  kftvoEditText,
  kftvo3StateCheckbox
};
using TkfTreeViewOptions = SetOf<TkfTreeViewOption>;
template <> PTypeInfo TypeInfoOf<TkfTreeViewOption>();
template <> PTypeInfo TypeInfoOf<TkfTreeViewOptions>();
template <> PTypeInfo TypeInfoOf<TkfSortType>();

enum TkfHitTest {
  kfhtAbove,
  kfhtBelow,
  kfhtNowhere,
  kfhtOnItem,
  kfhtOnButton,
  kfhtOnIcon,
  kfhtOnIndent,
  kfhtOnLabel,
  kfhtOnRight,
  kfhtOnStateIcon,
  kfhtToLeft,
  kfhtToRight
};
using TkfHitTests = SetOf<TkfHitTest>;

// The item state of a custom-draw pass, bit for bit the window's CDIS_ flags.
enum TkfItemState {
  // ItemStates uses each ordinal as a bit number, so the order here must not change: kfisSelected
  // is 0 and tests 0x001, kfisFocused is 4 and tests 0x010, kfisHot is 6 and tests 0x040.
  kfisSelected,
  kfisGrayed,
  kfisDisabled,
  kfisChecked,
  kfisFocused,
  kfisDefault,
  kfisHot,
  kfisMarked,
  // Upper bound of the loop in ItemStates; a state added after it is not picked up until that loop
  // is extended.
  kfisIndeterminate
};
using TkfItemStates = SetOf<TkfItemState>;

// One tree-stream record: the fixed part and the text with its length byte.
constexpr int kfNodeInfoSize = 294;
// The difference to kfNodeInfoSize is 294 - 39 = 255, the longest text one length byte can count.
// Counted from zero, the length byte is byte 38 and the text starts at byte 39.
constexpr int kfNodeInfoFixedSize = 39;  // up to and including the text length byte

using TkfNodeInfo = std::uint8_t[kfNodeInfoSize];

using TkfTVCompareProc = std::function<int(TkfTreeNode* Node1, TkfTreeNode* Node2, std::intptr_t Data)>;

// The window's item parameter, the list's cache and the control's node fields, such as MouseNode
// and EditNode, refer to a node by plain pointer. Whatever deletes a node has to leave none of
// them pointing at it.
class TkfTreeNode : public TPersistent {
  ORV_CLASS(TkfTreeNode, TPersistent)

 public:
  explicit TkfTreeNode(TkfTreeNodes* AOwner);
  ~TkfTreeNode() override;

  void Assign(const TPersistent* Source) override;

  // Repaints the node's row without erasing.
  virtual void Invalidate();
  // The capacity of the stream record.
  virtual int GetExtraDataSize() const { return kfNodeInfoSize; }
  // One node and its subtree in the tree-stream format. Info is the record
  // buffer shared along one read or write.
  virtual void ReadData(TStream* Stream, TkfNodeInfo& Info);
  virtual void WriteData(TStream* Stream, TkfNodeInfo& Info);
  virtual String GetSortText() const;
  virtual void MoveTo(TkfTreeNode* Destination, TkfNodeAttachMode Mode);

  // Window relations (nil when there is none).
  TkfTreeNode* GetParent() const;
  // The window holds the order, so a loop that moves or deletes nodes must fetch the next sibling
  // before it changes the current node.
  TkfTreeNode* GetNextSibling() const;
  TkfTreeNode* GetPrevSibling() const;
  TkfTreeNode* GetFirstChild() const;
  TkfTreeNode* GetLastChild() const;
  TkfTreeNode* GetNextVisible() const;
  TkfTreeNode* GetPrevVisible() const;
  // Ignores the node it is called on: the answer is Value's next sibling, or nullptr for a null
  // Value. Starting from GetFirstChild and feeding each result back in visits the children in
  // window order and ends at nullptr.
  TkfTreeNode* GetNextChild(TkfTreeNode* Value) const { return Value ? Value->GetNextSibling() : nullptr; }
  TkfTreeNode* GetPrevChild(TkfTreeNode* Value) const { return Value ? Value->GetPrevSibling() : nullptr; }
  // Pre-order successor and predecessor.
  TkfTreeNode* GetNext() const;
  TkfTreeNode* GetPrev() const;
  TkfTreeNode* Item(int Index) const;

  int GetIndex() const;
  int GetAbsoluteIndex() const;
  // Root nodes are at level 0; DrawLines relies on that base when it tests for a root node.
  int GetLevel() const;
  int GetCount() const;
  int IndexOf(TkfTreeNode* Value) const;
  bool HasAsParent(TkfTreeNode* Value) const;

  // Asks for the window's state bit on each call, so there is no field to keep in step when the
  // user expands or collapses a node. The getters for selected, focused, cut and drop target work
  // the same way.
  bool GetExpanded() const { return GetState(TVIS_EXPANDED); }
  void SetExpanded(bool Value);
  bool GetSelected() const { return GetState(TVIS_SELECTED); }
  void SetSelected(bool Value);
  bool GetFocused() const { return GetState(TVIS_FOCUSED); }
  void SetFocused(bool Value);
  bool GetCut() const { return GetState(TVIS_CUT); }
  void SetCut(bool Value);
  bool GetDropTarget() const { return GetState(TVIS_DROPHILITED); }
  void SetDropTarget(bool Value);
  bool GetHasChildren() const;
  void SetHasChildren(bool Value);

  void Expand(bool Recurse);
  void Collapse(bool Recurse);
  void MakeVisible();
  bool EditText();
  void EndEdit(bool Cancel);
  // With TextOnly true this is the label's rectangle, from which ButtonColumn counts back to the
  // left; with false it supplies the top and bottom that DrawLines uses for the row.
  TRect DisplayRect(bool TextOnly) const;
  bool IsVisible() const;
  bool AlphaSort();
  bool CustomSort(const TkfTVCompareProc& SortProc, std::intptr_t Data);
  void Delete();
  void DeleteChildren();
  bool IsRadioGroup() const { return FCheckboxType == kftvctRadioGroup; }
  // The state-image bits as the window holds them.
  int GetStateIndexBits() const;

  const String& GetText() const { return FText; }
  void SetText(const String& Value);
  const String& GetStringData() const { return FStringData1; }
  // Stores the string and asks for no repaint. With kftvoAutoURL a change between empty and
  // non-empty therefore shows at the row's next paint.
  void SetStringData(const String& Value) { FStringData1 = Value; }
  const String& GetStringData2() const { return FStringData2; }
  void SetStringData2(const String& Value) { FStringData2 = Value; }
  void* GetData() const { return FData; }
  void SetData(void* Value);
  // -2 means the node has no image column, so ButtonColumn makes no room for one. Another value
  // outside the image list, such as -1, keeps the column but paints no picture.
  int GetImageIndex() const { return FImageIndex; }
  void SetImageIndex(int Value);
  // Used for a selected node only when it lies inside the image list; otherwise DrawImages falls
  // back to the plain image index, so -1 means no separate picture.
  int GetSelectedIndex() const { return FSelectedIndex; }
  void SetSelectedIndex(int Value);
  // Zero-based, with a negative value for none. DrawImages adds 1 because overlay masks count from
  // 1: index 0 becomes INDEXTOOVERLAYMASK(1), which is 0x100.
  int GetOverlayIndex() const { return FOverlayIndex; }
  void SetOverlayIndex(int Value);
  // The node's own copy, which DrawNode compares with GetStateIndexBits. -1 here and 0 in the
  // window both mean no state image, so the comparison first raises negative values to 0.
  int GetStateIndex() const { return FStateIndex; }
  void SetStateIndex(int Value);
  TkfTreeViewCheckboxType GetCheckboxType() const { return FCheckboxType; }
  void SetCheckboxType(TkfTreeViewCheckboxType Value);
  bool GetChecked() const { return FChecked; }
  void SetChecked(bool Value);
  // A themed check box shows its disabled picture when this is set, whatever the pointer does; the
  // checked flag still chooses between the two disabled pictures.
  bool GetGrayed() const { return FGrayed; }
  void SetGrayed(bool Value);
  bool GetMultiSelected() const { return FMultiSelected; }
  void SetMultiSelected(bool Value);
  bool GetDeleting() const { return FDeleting; }
  HTREEITEM GetItemId() const { return FItemId; }
  TkfTreeNodes* GetOwnerList() const { return FOwner; }
  TkfCustomTreeView* GetTreeView() const;
  HWND GetHandle() const;

  Variant Patch;

 protected:
  int ReadDataSize = 0;

 private:
  // Sends a TVM_GETITEM or TVM_SETITEM for this node's item (mask, handle filled in).
  bool SendItem(UINT Msg, TVITEMW& Item) const;
  friend class TkfTreeNodes;
  friend class TkfCustomTreeView;
  bool GetState(UINT Mask) const;
  void SetStateBits(UINT Mask, bool Value);
  void ExpandItem(bool Expand, bool Recurse);
  void CollapseQuietly();
  void ReadNode(TStream* Stream, TkfNodeInfo& Info, int Depth);
  void MoveItem(HTREEITEM Parent, HTREEITEM After);
  bool DoCheckChanged();
  void ResortSiblings();

  // Lets painting decide on the highlight without searching the control's FMultiSelectList, so
  // flag and list have to change together.
  bool FMultiSelected = false;
  TkfTreeViewCheckboxType FCheckboxType = kftvctNone;
  bool FChecked = false;
  // Has no initial value here, so the constructor must set it before a method uses it.
  TkfTreeNodes* FOwner;
  String FText;
  String FStringData1;
  String FStringData2;
  void* FData = nullptr;
  // Is nullptr while the node has no item. The handle belongs to one window and means nothing once
  // that window is destroyed.
  HTREEITEM FItemId = nullptr;
  int FImageIndex = 0;
  int FSelectedIndex = 0;
  int FOverlayIndex = -1;
  int FStateIndex = -1;
  bool FDeleting = false;
  bool FInTree = false;
  bool FGrayed = false;
};

using TkfTreeNodeClass = std::function<TkfTreeNode*(TkfTreeNodes*)>;

// Has no container of nodes among its members: order and nesting are the window's, and FCache
// remembers just one position.
class TkfTreeNodes : public TPersistent {
  ORV_CLASS(TkfTreeNodes, TPersistent)

 public:
  explicit TkfTreeNodes(TkfCustomTreeView* AOwner);
  ~TkfTreeNodes() override;

  void Assign(const TPersistent* Source) override;
  void DefineProperties(TFiler* Filer) override;

  // The text-only forms of Add, AddFirst, AddChild, AddChildFirst and Insert forward to the object
  // forms with a null data pointer, so a change to the insertion rules belongs in the object
  // forms.
  TkfTreeNode* Add(TkfTreeNode* Node, const String& S) { return AddObject(Node, S, nullptr); }
  TkfTreeNode* AddObject(TkfTreeNode* Node, const String& S, void* Ptr);
  TkfTreeNode* AddFirst(TkfTreeNode* Node, const String& S) { return AddObjectFirst(Node, S, nullptr); }
  TkfTreeNode* AddObjectFirst(TkfTreeNode* Node, const String& S, void* Ptr);
  TkfTreeNode* AddChild(TkfTreeNode* Node, const String& S) { return AddChildObject(Node, S, nullptr); }
  TkfTreeNode* AddChildObject(TkfTreeNode* Node, const String& S, void* Ptr);
  TkfTreeNode* AddChildFirst(TkfTreeNode* Node, const String& S) { return AddChildObjectFirst(Node, S, nullptr); }
  TkfTreeNode* AddChildObjectFirst(TkfTreeNode* Node, const String& S, void* Ptr);
  TkfTreeNode* Insert(TkfTreeNode* Node, const String& S) { return InsertObject(Node, S, nullptr); }
  TkfTreeNode* InsertObject(TkfTreeNode* Node, const String& S, void* Ptr);
  void Delete(TkfTreeNode* Node);
  void Clear();
  void BeginUpdate();
  void EndUpdate();

  TkfTreeNode* GetFirstNode() const;
  TkfTreeNode* GetNode(HTREEITEM ItemId) const;
  TkfTreeNode* FindNode(const String& SearchText, bool VisibleOnly) const;
  TkfTreeNode* FindNodeInfo(const String& SearchText, bool VisibleOnly, TkfStoreData StoreDataUsing) const;
  TkfTreeNode* NodeFromAbsoluteIndex(int Index);
  // Index is an absolute index, as NodeFromAbsoluteIndex takes it, and not a position among the
  // root nodes.
  TkfTreeNode* Item(int Index) { return NodeFromAbsoluteIndex(Index); }

  // The tree stream: a count of root nodes, then each root node.
  void ReadNodes(TStream* Stream);
  void WriteNodes(TStream* Stream);

  int GetCount() const;
  HWND GetHandle() const;
  TkfCustomTreeView* GetTreeView() const { return FOwner; }
  // Deepest nesting a tree stream may hold.
  static constexpr int MaxStreamDepth = 256;

 private:
  friend class TkfTreeNode;
  friend class TkfCustomTreeView;
  TkfTreeNode* InternalAdd(TkfTreeNode* Parent, HTREEITEM After, const String& S, void* Ptr);
  void ClearCache() { FCache = {}; }
  void RepaintParent(TkfTreeNode* Parent);

  TkfCustomTreeView* FOwner;
  // While it is above zero, WMPaintTree skips its off-screen picture and passes the paint message
  // to the base class, so each BeginUpdate needs its EndUpdate.
  int FUpdateCount = 0;
  // One node remembered with its index; a null node marks the cache as empty. The pair holds only
  // while the order is unchanged, so adding, moving or deleting nodes has to be followed by
  // ClearCache.
  struct {
    TkfTreeNode* CacheNode = nullptr;
    int CacheIndex = 0;
  } FCache;
  bool InDestroy = false;
};

using TkfTVChangingEvent = std::function<void(TObject* TreeView, TkfTreeNode* Node, bool& AllowChange)>;
using TkfTVChangedEvent = std::function<void(TObject* TreeView, TkfTreeNode* Node)>;
using TkfTVEditingEvent = std::function<void(TObject* TreeView, TkfTreeNode* Node, bool& AllowEdit)>;
using TkfTVEditedEvent = std::function<void(TObject* TreeView, TkfTreeNode* Node, String& S)>;
using TkfTVExpandingEvent = std::function<void(TObject* TreeView, TkfTreeNode* Node, bool& AllowExpansion)>;
using TkfTVCollapsingEvent = std::function<void(TObject* TreeView, TkfTreeNode* Node, bool& AllowCollapse)>;
using TkfTVExpandedEvent = std::function<void(TObject* TreeView, TkfTreeNode* Node)>;
using TkfTVCompareEvent =
    std::function<void(TObject* TreeView, TkfTreeNode* Node1, TkfTreeNode* Node2, int Data, int& Compare)>;
using TkfItemChangeEvent =
    std::function<void(TObject* TreeView, TkfTreeNode* Node, TkfItemChangeAction Action, const Variant& NewValue)>;
using TkfToggleCheckboxEvent = std::function<void(TObject* TreeView, TkfTreeNode* Node)>;
using TkfCalcNodeAttributesEvent = std::function<void(TObject* TreeView, TkfTreeNode* Node, TkfItemStates State)>;
using TkfTVDrawTextEvent = std::function<void(TObject* TreeView, TkfTreeNode* Node, const TRect& ARect,
                                              TkfItemStates AItemState, bool& DefaultDrawing)>;
using TkfTreeMouseEvent =
    std::function<void(TObject* TreeView, TkfTreeNode* Node, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TkfTreeMouseMoveEvent =
    std::function<void(TObject* TreeView, TkfTreeNode* Node, TShiftState Shift, int X, int Y)>;

// Multiple selection by click, Ctrl-click and Shift-click on chosen levels.
class TkfTVMultiSelectAttributes : public TPersistent {
  ORV_CLASS(TkfTVMultiSelectAttributes, TPersistent)

 public:
  explicit TkfTVMultiSelectAttributes(TkfCustomTreeView* ATreeView) : TreeView(ATreeView) {}
  void Assign(const TPersistent* Source) override;

  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  bool GetAutoUnselect() const { return FAutoUnselect; }
  void SetAutoUnselect(bool Value) { FAutoUnselect = Value; }
  // -1: every level.
  int GetMultiSelectLevel() const { return FMultiSelectLevel; }
  void SetMultiSelectLevel(int Value);
  bool GetMultiSelectCheckbox() const { return FMultiSelectCheckbox; }
  void SetMultiSelectCheckbox(bool Value);

  TkfCustomTreeView* TreeView;

 private:
  // When true, painting highlights rows by each node's multi-selected flag and ignores the
  // window's selected state and the drop target for the row colours.
  bool FEnabled = false;
  bool FAutoUnselect = true;
  // The default 0 stands for the root nodes, since levels count from 0.
  int FMultiSelectLevel = 0;
  bool FMultiSelectCheckbox = true;
};

// The tree's hint for a node text that its row cuts off.
class TkfTreeHintWindow : public THintWindow {
  ORV_CLASS(TkfTreeHintWindow, THintWindow)

 public:
  explicit TkfTreeHintWindow(TComponent* AOwner) : THintWindow(AOwner) {}
  // Not owned, so the hint must let go of the node before the node is deleted.
  TkfTreeNode* Node = nullptr;

 protected:
  void Paint() override;
};

// Methods such as DoDrawText and DoCalcNodeAttributes raise the matching event themselves. An
// override that does not call the inherited method therefore silences the event.
class TkfCustomTreeView : public TWinControl {
  ORV_CLASS(TkfCustomTreeView, TWinControl)

 public:
  explicit TkfCustomTreeView(TComponent* AOwner);
  // Has to be defined where TList, TChangeLink and TControlCanvas are complete types: they are
  // only forward-declared here, and the unique_ptr members delete them in this destructor.
  ~TkfCustomTreeView() override;

  TkfTreeNodes* GetItems() const { return FTreeNodes.get(); }
  void SetItems(TkfTreeNodes* Value) { FTreeNodes->Assign(Value); }
  TkfTreeViewOptions GetOptions() const { return FOptions; }
  void SetOptions(TkfTreeViewOptions Value);
  bool GetAutoExpand() const { return FAutoExpand; }
  void SetAutoExpand(bool Value);
  TBorderStyle GetBorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  bool GetReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  bool GetRightClickSelects() const { return FRightClickSelects; }
  void SetRightClickSelects(bool Value) { FRightClickSelects = Value; }
  TkfSortType GetSortType() const { return FSortType; }
  void SetSortType(TkfSortType Value);
  int GetIndent() const;
  void SetIndent(int Value);
  int GetChangeDelay() const;
  void SetChangeDelay(int Value);
  TColor GetLineColor() const { return FLineColor; }
  void SetLineColor(TColor Value);
  TColor GetInactiveFocusColor() const { return FInactiveFocusColor; }
  void SetInactiveFocusColor(TColor Value);
  bool GetStreamExpandedNode() const { return FStreamExpandedNode; }
  void SetStreamExpandedNode(bool Value) { FStreamExpandedNode = Value; }
  bool GetDisableThemes() const { return FDisableThemes; }
  void SetDisableThemes(bool Value) { FDisableThemes = Value; }
  bool GetUsePaintBuffering() const { return FUsePaintBuffering; }
  void SetUsePaintBuffering(bool Value) { FUsePaintBuffering = Value; }
  int GetStreamVersion() const { return FStreamVersion; }
  TCustomImageList* GetImages() const { return FImages; }
  void SetImages(TCustomImageList* Value);

  TkfTreeNode* GetSelected() const;
  void SetSelected(TkfTreeNode* Value);
  TkfTreeNode* GetTopItem() const;
  void SetTopItem(TkfTreeNode* Value);
  // Without multiple selection, a drop target takes the highlight for as long as it exists, and
  // the selected node is painted plain.
  TkfTreeNode* GetDropTarget() const;
  void SetDropTarget(TkfTreeNode* Value);
  TkfTreeNode* GetRightClickNode() const { return FRClickNode; }
  TkfTVMultiSelectAttributes* GetMultiSelectAttributes() const { return FMultiSelectAttributes.get(); }
  void SetMultiSelectAttributes(TkfTVMultiSelectAttributes* Value) { FMultiSelectAttributes->Assign(Value); }
  int GetMultiSelectListCount() const;
  // The multi-selected nodes in the order they were selected.
  TkfTreeNode* GetMultiSelectNode(int Index) const;
  // Takes every node out of the multi-selection but Keep (none with nullptr).
  void UnselectAll(TkfTreeNode* Keep = nullptr);
  TCustomImageList* GetStateImages() const { return FStateImages; }
  void SetStateImages(TCustomImageList* Value);
  TCanvas* GetCanvas() const;
  // The picture of the dragged node while a drag runs, nullptr otherwise.
  TDragImageList* GetDragImages() override;
  // Whether the node shows a multi-selection check box.
  virtual bool MultiSelectCheckboxNeeded(TkfTreeNode* Node) const;

  // X and Y are client coordinates; DrawCheckbox converts the cursor's screen position before it
  // asks.
  TkfTreeNode* GetNodeAt(int X, int Y) const;
  TkfHitTests GetHitTestInfoAt(int X, int Y) const;
  bool AlphaSort();
  bool CustomSort(const TkfTVCompareProc& SortProc, std::intptr_t Data);
  void FullExpand();
  void FullCollapse();
  void ResetStateImages();
  // While true, DrawNode leaves out the highlight and the label of the selected node.
  bool IsEditing() const;
  void LoadFromFile(const String& FileName);
  void LoadFromStream(TStream* Stream);
  void SaveToFile(const String& FileName);
  void SaveToStream(TStream* Stream);
  void InvalidateNode(TkfTreeNode* Node);
  TkfTreeNode* GetFirstSibling(TkfTreeNode* Node) const;
  // OnCompare when assigned, else the two texts compared as the locale sorts them.
  virtual void DoCompare(TkfTreeNode* Node1, TkfTreeNode* Node2, int Data, int& Compare);
  void Loaded() override;

  // The class of new nodes.
  TkfTreeNodeClass FNodeClass;

  TkfItemChangeEvent OnItemChange;
  TkfTVEditingEvent OnEditing;
  TkfTVEditedEvent OnEdited;
  TkfTVExpandedEvent OnExpanded;
  TkfTVExpandingEvent OnExpanding;
  TkfTVExpandedEvent OnCollapsed;
  TkfTVCollapsingEvent OnCollapsing;
  TkfTVChangingEvent OnChanging;
  TkfTVChangedEvent OnChange;
  TkfTVCompareEvent OnCompare;
  // Shares the type of the expanded event because it needs the same two arguments, as do the two
  // image index events that follow.
  TkfTVExpandedEvent OnDeletion;
  TkfTVExpandedEvent OnGetImageIndex;
  TkfTVExpandedEvent OnGetSelectedIndex;
  TkfToggleCheckboxEvent OnToggleCheckbox;
  // Raised after the control has chosen font and brush and before it measures a bold or italic
  // label, so a handler may change both on GetCanvas. A brush colour of clNone leaves the row's
  // background unfilled.
  TkfCalcNodeAttributesEvent OnCalcNodeAttributes;
  // ARect is the label's rectangle already inset by the text margins. Setting DefaultDrawing to
  // false drops both the label and the focus rectangle. The event does not fire for the selected
  // node during a label edit.
  TkfTVDrawTextEvent OnDrawText;
  // These hide the control's plain mouse events: they name the node under the pointer.
  TkfTreeMouseEvent OnMouseDown;
  TkfTreeMouseEvent OnMouseUp;
  TkfTreeMouseEvent OnDblClick;
  TkfTreeMouseMoveEvent OnMouseMove;
  // Element 0: a label edit has just begun.
  std::vector<Variant> Patch{Variant(false)};

 protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void Dispatch(TMessage& Message) override;
  void WndProc(TMessage& Message) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

  virtual TkfTreeNode* CreateNode();
  virtual void DoGetImageIndex(TkfTreeNode* Node);
  virtual void DoGetSelectedIndex(TkfTreeNode* Node);
  virtual void SetNodeMultiSelected(TkfTreeNode* Node, bool Value, bool Invalidate);
  virtual bool IsNodeVisible(TkfTreeNode* Node, bool UseTop) const;
  virtual String GetNodeText(TkfTreeNode* Node) const { return Node->GetText(); }
  // Painting asks this method and not the option, so an override can turn the full-row highlight
  // on or off.
  virtual bool IsRowSelect() const { return FOptions.Contains(kftvoRowSelect); }
  virtual void DoToggleCheckbox(TkfTreeNode* Node);
  virtual void DoDrawText(TkfTreeNode* Node, const TRect& ARect, TkfItemStates AItemState, bool& DefaultDrawing);
  virtual void DoCalcNodeAttributes(TkfTreeNode* Node, TkfItemStates State);
  // Holds the pressed look of MouseNode's 3-D expand button until the button comes up.
  virtual void TrackButtonPress(int X, int Y);
  virtual void InitStateImages();
  // Called at the end of a paint pass while FCanvas still holds the device context, so an override
  // can draw there; right afterwards the handle is taken away.
  virtual void PaintEmptyArea() {}
  // Runs before DrawNode, which then sets font and brush colours afresh: an override can draw
  // beneath the node but cannot preset its colours.
  virtual void CustomDrawNode(TkfTreeNode* Node, const TRect& Rect, TkfItemStates State) {}
  virtual void DrawNode(TkfTreeNode* Node, const TRect& Rect, TkfItemStates State);
  // Runs after DrawNode, so what an override draws lies on top of the finished row.
  virtual void AfterCustomDraw(TkfTreeNode* Node) {}
  virtual void HideHintWindow();
  virtual THintWindow* CreateHintWindow(TkfTreeNode* Node);

  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void KeyDown(WORD& Key, TShiftState Shift) override;

  virtual bool DoEditing(TkfTreeNode* Node);
  virtual bool DoChanging(TkfTreeNode* Node);
  virtual bool DoCollapsing(TkfTreeNode* Node);
  virtual bool DoExpanding(TkfTreeNode* Node);
  virtual void DoChange(TkfTreeNode* Node);
  virtual void DoCollapsed(TkfTreeNode* Node);
  virtual void DoDeletion(TkfTreeNode* Node);
  virtual void DoEdited(const TVITEMW& Item);
  virtual void DoExpanded(TkfTreeNode* Node);

  std::unique_ptr<TList> FMultiSelectList;
  // WMPaintTree sets it for the length of one paint, to true when the tree has nodes, and then
  // puts the former value back.
  bool SkipErase = false;
  bool SkipChangeMessages = false;
  bool InLoading = false;
  TTimer* FChangeTimer = nullptr;
  TkfTreeNode* LastSelectedNode = nullptr;
  TkfTreeNode* LastMouseMoveNode = nullptr;
  TkfTreeNode* EditNode = nullptr;
  TkfTreeNode* MouseNode = nullptr;
  // DrawCheckbox sets it to the node under the pointer whenever it paints a box, so a value stored
  // at a click does not outlast such a repaint.
  TkfTreeNode* ClickedNode = nullptr;
  TkfTreeNode* BeforeMouseDownNode = nullptr;
  TkfHitTests LastMouseHitTest;
  // Counts together with MouseNode: the 3-D expand button looks pressed only while this is true
  // and MouseNode is the node being painted.
  bool Down = false;
  // Raised by the font and brush handlers that CNCustomDraw installs for one item, and cleared
  // when that item is done.
  bool FCanvasChanged = false;
  // Read from the window at the start of each paint pass. It is 0 before the first one, and
  // ButtonColumn then asks GetIndent instead.
  int FIndent = 0;
  int DisplayedItems = 0;
  bool FMouseInControl = false;
  THintWindow* HintWindow = nullptr;
  TTimer* HintTimer = nullptr;
  int HintTimerCount = 0;
  TkfTreeNode* LastHintNode = nullptr;

 private:
  friend class TkfTreeNode;
  friend class TkfTreeNodes;
  friend class TkfTVMultiSelectAttributes;
  // A node's values and subtree, kept while the window is re-created.
  struct SavedNode {
    String Text, StringData, StringData2;
    void* Data = nullptr;
    int ImageIndex = 0, SelectedIndex = 0, StateIndex = -1, OverlayIndex = -1;
    TkfTreeViewCheckboxType CheckboxType = kftvctNone;
    bool Checked = false, Grayed = false, Expanded = false;
    // Held by value, so one record carries its whole subtree. No item handle is saved, because a
    // handle of the old window means nothing in the new one.
    std::vector<SavedNode> Children;
  };
  static void SaveNode(TkfTreeNode* Node, SavedNode& Saved);
  void RestoreNode(TkfTreeNode* Node, const SavedNode& Saved);
  void CNNotify(TMessage& M);
  void SetStyle(DWORD Bit, bool On);
  void ChangeTimerFired(TObject* Sender);
  void StopChangeTimer();
  void HandImages();
  static LRESULT EditProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
  // Input (kftreeviewinput.cpp).
  void WMLButtonDownTree(TMessage& M);
  void WMLButtonDblClkTree(TMessage& M);
  void ToggleCheck(TkfTreeNode* Node);
  // A node dragged with the platform's drag: the node under the pointer
  // becomes the drop target while the tree is asked (DragOver).
  void DoStartDrag(TDragObject*& DragObject) override;
  void DragOver(TObject* Source, int X, int Y, TDragState State, bool& Accept) override;
  void DragDrop(TObject* Source, int X, int Y) override;
  void DoEndDrag(TObject* Target, int X, int Y) override;
  bool OnMultiSelectLevel(TkfTreeNode* Node) const;
  void ResetMultiSelectCheckboxes();
  void ShowNodeHint(TkfTreeNode* Node);
  void HintTimerTick(TObject* Sender);
  bool OverExpandButton(TkfTreeNode* Node, int X, int Y) const;
  TRect ButtonColumn(TkfTreeNode* Node) const;
  // Painting (kftreeviewdraw.cpp).
  void CNCustomDraw(TMessage& M);
  void WMPaintTree(TMessage& M);
  bool HasImage(TkfTreeNode* Node) const;
  bool HasStateImage(TkfTreeNode* Node) const;
  bool HasCheckbox(TkfTreeNode* Node) const;
  int StateWidth() const;
  void SetNodeColors(TkfTreeNode* Node, TkfItemStates State);
  void DrawLines(TkfTreeNode* Node, const TRect& Column);
  void DrawExpandButton(TkfTreeNode* Node, const TRect& Column);
  void DrawImages(TkfTreeNode* Node, const TRect& Column, TkfItemStates State);
  void DrawCheckbox(TkfTreeNode* Node, const TRect& Column);
  void CanvasChanged(TObject* Sender) { FCanvasChanged = true; }
  static HIMAGELIST BuiltInStateImages();

  bool FAutoExpand = false;
  TBorderStyle FBorderStyle = bsSingle;
  WNDPROC FDefEditProc = nullptr;
  bool FDragged = false;
  TkfTreeNode* FDragNode = nullptr;
  HWND FEditHandle = nullptr;
  std::unique_ptr<TChangeLink> FImageChangeLink;
  TCustomImageList* FImages = nullptr;
  HIMAGELIST FImageLayout = nullptr;
  TkfTreeNode* FLastDropTarget = nullptr;
  bool FManualNotify = false;
  std::unique_ptr<std::vector<SavedNode>> FSavedNodes;
  TkfTreeNode* FRClickNode = nullptr;
  bool FRightClickSelects = false;
  bool FReadOnly = false;
  int FSaveIndex = 0;
  int FSaveIndent = -1;
  int FSaveTopIndex = 0;
  TkfSortType FSortType = kftstNone;
  bool FStateChanging = false;
  bool FStreamExpandedNode = false;
  std::unique_ptr<TkfTreeNodes> FTreeNodes;
  TColor FLineColor = clBtnShadow;
  // If it equals the control's own colour the selected row would not stand out, so SetNodeColors
  // then uses clGray.
  TColor FInactiveFocusColor = clBtnFace;
  TkfTreeViewOptions FOptions;
  bool FDisableThemes = false;
  int FStreamVersion = 0;
  bool FUsePaintBuffering = false;
  TkfTreeNode* FChangeNode = nullptr;
  std::unique_ptr<TkfTVMultiSelectAttributes> FMultiSelectAttributes;
  // Borrows the device context of the running paint pass: CNCustomDraw attaches it at the start
  // and detaches it at the end, so drawing code must not count on it between passes.
  std::unique_ptr<TControlCanvas> FCanvas;
  TCustomImageList* FStateImages = nullptr;
  std::unique_ptr<TChangeLink> FStateChangeLink;
  // The state slot the window lays out: the built-in list, or one of StateImages' size.
  HIMAGELIST FStateLayout = nullptr;
  std::unique_ptr<TDragImageList> FDragImage;
};

// Adds no behaviour of its own and passes the owner on to the base class.
class TkfTreeView : public TkfCustomTreeView {
  ORV_CLASS(TkfTreeView, TkfCustomTreeView)

 public:
  explicit TkfTreeView(TComponent* AOwner) : TkfCustomTreeView(AOwner) {}
};

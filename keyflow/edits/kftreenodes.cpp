// The tree nodes and the node list of the Keyflow tree view, with the tree
// stream that carries them in form files, files and across a window
// re-creation.
#include <algorithm>
#include <cstring>

#include "keyflow/common/KFDrawUtils.h"
#include "keyflow/edits/kftreeview.h"
#include "platform/classes/Filer.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysConst.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ImgList.h"

namespace {

// Record offsets.
constexpr int kOffImage = 0, kOffSelected = 4, kOffState = 8, kOffOverlay = 12, kOffKind = 16, kOffCheck = 17,
              kOffExpanded = 18, kOffData = 22, kOffLen1 = 26, kOffLen2 = 30, kOffChildren = 34, kOffText = 38;
// The smallest node a stream can hold: its size and a record without text.
constexpr Int64 kMinNodeBytes = 4 + kfNodeInfoFixedSize;

// Low byte first, whatever the byte order of the machine: 0x01020304 is stored as 04 03 02 01. The
// shifts work on the unsigned value, so -1 comes out as four FF bytes without shifting a negative
// number.
void Put32(std::uint8_t* at, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(u >> (8 * i));
}
std::int32_t Get32(const std::uint8_t* at) {
  std::uint32_t u = 0;
  // The cast comes before the shift: a byte of 0x80 or more moved up by 24 as a plain int would
  // run into the sign bit.
  for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(at[i]) << (8 * i);
  return static_cast<std::int32_t>(u);
}
std::int32_t Read32(TStream* s) {
  std::uint8_t b[4];
  s->ReadBuffer(b, 4);
  return Get32(b);
}
void Write32(TStream* s, std::int32_t v) {
  std::uint8_t b[4];
  Put32(b, v);
  s->WriteBuffer(b, 4);
}
[[noreturn]] void Damaged() { throw EReadError(SReadError); }
// Bytes between the position and the end of the stream. ReadNode and ReadNodes hold sizes and
// counts against it before they allocate or loop.
Int64 Left(TStream* s) { return s->GetSize() - s->GetPosition(); }

// The neighbour of an item as the window knows it, or null without a window. TVGN_ROOT needs no
// item, so callers pass null for it.
HTREEITEM Related(HWND wnd, HTREEITEM item, WPARAM code) {
  if (!wnd) return nullptr;
  return reinterpret_cast<HTREEITEM>(SendMessage(wnd, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
}

// ASCII letters only.
String UpperAscii(const String& s) {
  String r = s;
  // Accented and non-Latin letters stay as they are, so a search that compares two results treats
  // them as case-sensitive.
  for (Char& c : r)
    if (c >= u'a' && c <= u'z') c = static_cast<Char>(c - 32);
  return r;
}

// The window's sort callback: the control's comparison or the caller's.
struct SortContext {
  // Lives on the stack of CustomSort and is reached through the lParam of the sort message. That
  // is enough because SendMessage returns after the last comparison.
  TkfCustomTreeView* View;
  const TkfTVCompareProc* Proc;
  std::intptr_t Data;
};

}  // namespace

// ---- TkfTreeNode -------------------------------------------------------------------------

ORV_CLASS_IMPL(TkfTreeNode, TPersistent)

TkfTreeNode::TkfTreeNode(TkfTreeNodes* AOwner) : FOwner(AOwner) {}

// The cached index goes first, since it may name this node or count it. FDeleting is then set
// before the window hears of the deletion, so that a nested Delete() returns at once instead of
// freeing the node twice.
TkfTreeNode::~TkfTreeNode() {
  FOwner->ClearCache();
  FDeleting = true;
  TkfCustomTreeView* view = GetTreeView();
  // The view holds plain pointers to nodes. Each one that names this node is cleared here, or a
  // later message would follow it into freed memory. A new node pointer in the view needs a line
  // here too.
  if (view) {
    if (view->LastMouseMoveNode == this) view->LastMouseMoveNode = nullptr;
    if (FMultiSelected && view->FMultiSelectList) view->FMultiSelectList->Remove(this);
    if (view->LastSelectedNode == this) view->LastSelectedNode = nullptr;
    if (view->FLastDropTarget == this) view->FLastDropTarget = nullptr;
    // References the control keeps for later messages.
    if (view->FRClickNode == this) view->FRClickNode = nullptr;
    if (view->FDragNode == this) view->FDragNode = nullptr;
    if (view->EditNode == this) view->EditNode = nullptr;
    if (view->FChangeNode == this) view->FChangeNode = nullptr;
  }
  if (FItemId) {
    TkfTreeNode* parent = GetParent();
    // A node without siblings is its parent's last child, so the parent closes and loses its
    // button. This must run while the item still exists, because parent and siblings are found
    // through it. A parent that is itself being deleted is left alone.
    if (parent && !parent->FDeleting && !GetPrevSibling() && !GetNextSibling()) parent->CollapseQuietly();
    SendMessage(GetHandle(), TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(FItemId));
  }
  FItemId = nullptr;
  FData = nullptr;
}

// Null for a node without a node list; otherwise the view that owns the list.
TkfCustomTreeView* TkfTreeNode::GetTreeView() const { return FOwner ? FOwner->FOwner : nullptr; }
HWND TkfTreeNode::GetHandle() const { return FOwner->GetHandle(); }

// Adds the item handle to the request, so callers fill in just the fields they want and their mask
// bits. A false result means the window did not carry out the message.
bool TkfTreeNode::SendItem(UINT Msg, TVITEMW& Item) const {
  Item.mask |= TVIF_HANDLE;
  Item.hItem = FItemId;
  return SendMessage(GetHandle(), Msg, 0, reinterpret_cast<LPARAM>(&Item)) != 0;
}

// The window, not the node, stores these states, so a node without an item has none of them. With
// several bits in Mask, one set bit is enough for true.
bool TkfTreeNode::GetState(UINT Mask) const {
  if (!FItemId) return false;
  TVITEMW item;
  item.mask = TVIF_STATE;
  item.stateMask = Mask;
  if (!SendItem(TVM_GETITEM, item)) return false;
  return (item.state & Mask) != 0;
}

void TkfTreeNode::SetStateBits(UINT Mask, bool Value) {
  if (!FItemId) return;
  TVITEMW item;
  item.mask = TVIF_STATE;
  // The state mask limits the change to the given bits; the item's other states keep their values.
  item.stateMask = Mask;
  item.state = Value ? Mask : 0;
  SendItem(TVM_SETITEM, item);
}

TkfTreeNode* TkfTreeNode::GetParent() const { return FOwner->GetNode(Related(GetHandle(), FItemId, TVGN_PARENT)); }
TkfTreeNode* TkfTreeNode::GetNextSibling() const {
  return FItemId ? FOwner->GetNode(Related(GetHandle(), FItemId, TVGN_NEXT)) : nullptr;
}
TkfTreeNode* TkfTreeNode::GetPrevSibling() const {
  return FItemId ? FOwner->GetNode(Related(GetHandle(), FItemId, TVGN_PREVIOUS)) : nullptr;
}
TkfTreeNode* TkfTreeNode::GetFirstChild() const {
  return FItemId ? FOwner->GetNode(Related(GetHandle(), FItemId, TVGN_CHILD)) : nullptr;
}
// Walks the whole sibling chain from the first child, so the cost grows with the number of
// children. Null if there are none.
TkfTreeNode* TkfTreeNode::GetLastChild() const {
  TkfTreeNode* node = GetFirstChild();
  for (TkfTreeNode* next = node; next; next = next->GetNextSibling()) node = next;
  return node;
}
TkfTreeNode* TkfTreeNode::GetNextVisible() const {
  // TVGN_NEXTVISIBLE expects a starting item that is itself visible, hence the test first.
  if (!IsVisible()) return nullptr;
  return FOwner->GetNode(Related(GetHandle(), FItemId, TVGN_NEXTVISIBLE));
}
TkfTreeNode* TkfTreeNode::GetPrevVisible() const {
  return FItemId ? FOwner->GetNode(Related(GetHandle(), FItemId, TVGN_PREVIOUSVISIBLE)) : nullptr;
}

// Tree order, parent before children: the first child, else the next sibling of the node or of its
// nearest ancestor that has one. With A holding B and D, B holding C, and E after A, the order is
// A, B, C, D, E, then null.
TkfTreeNode* TkfTreeNode::GetNext() const {
  if (TkfTreeNode* child = GetFirstChild()) return child;
  for (const TkfTreeNode* node = this; node; node = node->GetParent())
    if (TkfTreeNode* next = node->GetNextSibling()) return next;
  return nullptr;
}

// The exact reverse of GetNext: the deepest last descendant of the previous sibling, or the parent
// if there is no such sibling. In the tree A(B(C), D), D leads back to C, and B leads back to A.
TkfTreeNode* TkfTreeNode::GetPrev() const {
  TkfTreeNode* node = GetPrevSibling();
  if (!node) return GetParent();
  while (TkfTreeNode* last = node->GetLastChild()) node = last;
  return node;
}

TkfTreeNode* TkfTreeNode::Item(int Index) const {
  TkfTreeNode* node = GetFirstChild();
  for (int i = 0; node && i < Index; ++i) node = node->GetNextSibling();
  // A negative index skips the loop and would yield the first child, so it is refused here
  // together with an index past the end.
  if (!node || Index < 0) throw ETreeViewError(Format(SListIndexError, {Index}));
  return node;
}

// Position among the siblings, from 0, found by counting backwards. It costs one window query for
// each earlier sibling.
int TkfTreeNode::GetIndex() const {
  int i = 0;
  for (TkfTreeNode* node = GetPrevSibling(); node; node = node->GetPrevSibling()) ++i;
  return i;
}

// The walk back stops at the node last looked up by index (or whose index was
// last asked) and leaves this node there, so that asking every node in turn
// costs one step each.
int TkfTreeNode::GetAbsoluteIndex() const {
  auto& cache = FOwner->FCache;
  if (cache.CacheNode == this) return cache.CacheIndex;
  int steps = 0;
  // Starts at -1 because the node itself is counted too: the third node of the tree makes three
  // rounds and gets 2. If the walk meets the cached node instead, the steps taken are added to its
  // index: cached index 5, met after 3 steps, gives 8.
  int i = -1;
  for (const TkfTreeNode* node = this; node; node = node->GetPrev(), ++steps) {
    if (node == cache.CacheNode) {
      i = cache.CacheIndex + steps;
      break;
    }
    ++i;
  }
  // A node without an item has no place in the window's tree and must not become the starting
  // point for later lookups.
  if (FItemId) {
    cache.CacheNode = const_cast<TkfTreeNode*>(this);
    cache.CacheIndex = i;
  }
  return i;
}

// Number of ancestors, so a root node has level 0.
int TkfTreeNode::GetLevel() const {
  int level = 0;
  for (TkfTreeNode* node = GetParent(); node; node = node->GetParent()) ++level;
  return level;
}

int TkfTreeNode::GetCount() const {
  int n = 0;
  for (TkfTreeNode* node = GetFirstChild(); node; node = node->GetNextSibling()) ++n;
  return n;
}

// Looks through the direct children only and compares pointers; -1 if Value is not among them.
int TkfTreeNode::IndexOf(TkfTreeNode* Value) const {
  int i = 0;
  for (TkfTreeNode* node = GetFirstChild(); node; node = node->GetNextSibling(), ++i)
    if (node == Value) return i;
  return -1;
}

// True for an ancestor at any distance, but not for the node itself. A null Value stands for the
// root, which is above every node, so it gives true.
bool TkfTreeNode::HasAsParent(TkfTreeNode* Value) const {
  if (!Value) return true;
  for (TkfTreeNode* node = GetParent(); node; node = node->GetParent())
    if (node == Value) return true;
  return false;
}

void TkfTreeNode::SetSelected(bool Value) {
  // Taking the selection off acts only if this node holds it. Without that test, deselecting one
  // node would clear the selection of another. SetDropTarget follows the same rule.
  if (Value) SendMessage(GetHandle(), TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(FItemId));
  else if (GetSelected()) SendMessage(GetHandle(), TVM_SELECTITEM, TVGN_CARET, 0);
}

void TkfTreeNode::SetDropTarget(bool Value) {
  if (Value) SendMessage(GetHandle(), TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(FItemId));
  else if (GetDropTarget()) SendMessage(GetHandle(), TVM_SELECTITEM, TVGN_DROPHILITE, 0);
}

void TkfTreeNode::SetFocused(bool Value) { SetStateBits(TVIS_FOCUSED, Value); }
void TkfTreeNode::SetCut(bool Value) { SetStateBits(TVIS_CUT, Value); }

bool TkfTreeNode::GetHasChildren() const {
  if (!FItemId) return false;
  TVITEMW item;
  item.mask = TVIF_CHILDREN;
  if (!SendItem(TVM_GETITEM, item)) return false;
  return item.cChildren > 0;
}

// Sets the flag that the window uses to draw the expand button. It is independent of the real
// number of children and is also what ExpandItem tests.
void TkfTreeNode::SetHasChildren(bool Value) {
  if (!FItemId) return;
  TVITEMW item;
  item.mask = TVIF_CHILDREN;
  item.cChildren = Value ? 1 : 0;
  SendItem(TVM_SETITEM, item);
}

void TkfTreeNode::ExpandItem(bool Expand, bool Recurse) {
  if (Recurse) {
    ExpandItem(Expand, false);
    // Runs through the subtree in tree order and stops at the first node that no longer lies below
    // this one. GetNext follows parent and sibling links, not visibility, so nodes inside closed
    // branches are reached too.
    for (TkfTreeNode* node = GetNext(); node && node->HasAsParent(this); node = node->GetNext())
      node->ExpandItem(Expand, false);
    return;
  }
  TkfCustomTreeView* view = GetTreeView();
  // The events are raised by hand below, with FManualNotify up meanwhile. The earlier value is put
  // back rather than false, because an event handler may expand another node and the outer call
  // still needs the flag.
  const bool saved = view->FManualNotify;
  view->FManualNotify = true;
  try {
    // A node without the children flag raises no event and sends no message. DoExpanding and
    // DoCollapsing can refuse the change; DoExpanded and DoCollapsed run before the window is
    // told.
    if (GetHasChildren()) {
      if (Expand && view->DoExpanding(this)) {
        view->DoExpanded(this);
        SendMessage(GetHandle(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(FItemId));
      } else if (!Expand && view->DoCollapsing(this)) {
        view->DoCollapsed(this);
        SendMessage(GetHandle(), TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(FItemId));
      }
    }
  } catch (...) {
    view->FManualNotify = saved;
    throw;
  }
  view->FManualNotify = saved;
}

// A parent losing its last child closes without telling the application.
void TkfTreeNode::CollapseQuietly() {
  TkfCustomTreeView* view = GetTreeView();
  const bool saved = view->FManualNotify;
  view->FManualNotify = true;
  SendMessage(GetHandle(), TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(FItemId));
  view->FManualNotify = saved;
  // Called while the last child is still in place, so the flag has to be cleared by hand for the
  // button to go.
  SetHasChildren(false);
}

void TkfTreeNode::SetExpanded(bool Value) { ExpandItem(Value, false); }
void TkfTreeNode::Expand(bool Recurse) { ExpandItem(true, Recurse); }
void TkfTreeNode::Collapse(bool Recurse) { ExpandItem(false, Recurse); }

void TkfTreeNode::MakeVisible() { SendMessage(GetHandle(), TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(FItemId)); }

bool TkfTreeNode::EditText() {
  return SendMessage(GetHandle(), TVM_EDITLABEL, 0, reinterpret_cast<LPARAM>(FItemId)) != 0;
}

void TkfTreeNode::EndEdit(bool Cancel) { SendMessage(GetHandle(), TVM_ENDEDITLABELNOW, Cancel ? 1 : 0, 0); }

// An empty rectangle for a node that has no item or is not visible.
TRect TkfTreeNode::DisplayRect(bool TextOnly) const {
  RECT r{};
  if (!FItemId || !TreeView_GetItemRect(GetHandle(), FItemId, &r, TextOnly)) return TRect{0, 0, 0, 0};
  TkfCustomTreeView* view = GetTreeView();
  // With image index -2 the text rectangle is widened to the left by the image width and one
  // pixel: with images 16 wide, a left edge of 40 becomes 23.
  if (TextOnly && view->FImages && FImageIndex == -2) r.left -= view->FImages->GetWidth() + 1;
  return TRect{r.left, r.top, r.right, r.bottom};
}

// The window gives no rectangle for an item below a closed parent, so the result of the call
// answers the question; the rectangle itself is dropped.
bool TkfTreeNode::IsVisible() const {
  RECT r{};
  return FItemId && TreeView_GetItemRect(GetHandle(), FItemId, &r, FALSE);
}

int TkfTreeNode::GetStateIndexBits() const {
  if (!FItemId) return 0;
  TVITEMW item;
  item.mask = TVIF_STATE;
  item.stateMask = TVIS_STATEIMAGEMASK;
  SendItem(TVM_GETITEM, item);
  // The state image index sits in bits 12 to 15 of the item state: 0x2000 gives 2.
  return static_cast<int>((item.state & TVIS_STATEIMAGEMASK) >> 12);
}

// The two values are the items' lParams, which InternalAdd and MoveItem set to the node pointers.
// An empty Proc, as AlphaSort passes it, hands the comparison to the view's DoCompare.
static int CALLBACK_Compare(LPARAM a, LPARAM b, LPARAM sort) {
  auto* ctx = reinterpret_cast<SortContext*>(sort);
  auto* n1 = reinterpret_cast<TkfTreeNode*>(a);
  auto* n2 = reinterpret_cast<TkfTreeNode*>(b);
  if (*ctx->Proc) return (*ctx->Proc)(n1, n2, ctx->Data);
  int compare = 0;
  ctx->View->DoCompare(n1, n2, static_cast<int>(ctx->Data), compare);
  return compare;
}

// Sorts the direct children, not the levels below them. The new order changes absolute indexes, so
// the cache is dropped first.
bool TkfTreeNode::CustomSort(const TkfTVCompareProc& SortProc, std::intptr_t Data) {
  FOwner->ClearCache();
  if (!FItemId) return false;
  SortContext ctx{GetTreeView(), &SortProc, Data};
  TVSORTCB sort;
  sort.hParent = FItemId;
  sort.lpfnCompare = CALLBACK_Compare;
  sort.lParam = reinterpret_cast<LPARAM>(&ctx);
  return SendMessage(GetHandle(), TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(&sort)) != 0;
}

bool TkfTreeNode::AlphaSort() { return CustomSort(nullptr, 0); }

void TkfTreeNode::Delete() {
  // Frees the node itself, so the caller must not touch it afterwards. A node whose destructor is
  // already running is left alone.
  if (!FDeleting) delete this;
}

void TkfTreeNode::DeleteChildren() {
  FOwner->ClearCache();
  // Collapsing with TVE_COLLAPSERESET makes the window drop the child items itself. The children
  // flag is cleared separately, since the window would otherwise go on showing the button.
  if (FItemId) SendMessage(GetHandle(), TVM_EXPAND, TVE_COLLAPSE | TVE_COLLAPSERESET, reinterpret_cast<LPARAM>(FItemId));
  SetHasChildren(false);
}

// A node that is not visible yields an empty rectangle, so nothing is repainted.
void TkfTreeNode::Invalidate() {
  const TRect r = DisplayRect(false);
  RECT rect{r.left, r.top, r.right, r.bottom};
  if (FItemId) InvalidateRect(GetHandle(), &rect, FALSE);
}

String TkfTreeNode::GetSortText() const {
  TkfCustomTreeView* view = GetTreeView();
  return view ? view->GetText() : String();
}

// A root node has no parent node to sort through, so the view sorts the root level.
void TkfTreeNode::ResortSiblings() {
  if (TkfTreeNode* parent = GetParent()) parent->AlphaSort();
  else GetTreeView()->AlphaSort();
}

void TkfTreeNode::SetText(const String& Value) {
  TkfCustomTreeView* view = GetTreeView();
  // The event runs before FText changes, so a handler still reads the old text from the node and
  // gets the new one as an argument. An empty text is passed as Null.
  if (view->OnItemChange)
    view->OnItemChange(view, this, icaText, Value.empty() ? Variant::Null() : Variant(Value));
  FText = Value;
  if (FItemId) {
    TVITEMW item;
    item.mask = TVIF_TEXT;
    // The window keeps no copy of the text but asks for it when it draws. Setting the callback
    // value again tells it that the text has changed.
    item.pszText = LPSTR_TEXTCALLBACK;
    SendItem(TVM_SETITEM, item);
  }
  // InternalAdd sets the text before the item exists; these tests keep that call from sorting a
  // node that is not in the tree yet.
  if ((view->FSortType == kftstText || view->FSortType == kftstBoth) && FInTree && FItemId) ResortSiblings();
}

void TkfTreeNode::SetData(void* Value) {
  FData = Value;
  TkfCustomTreeView* view = GetTreeView();
  // Order by data exists only through OnCompare, so without a handler there is nothing to sort
  // again. A node being deleted is not sorted either.
  if ((view->FSortType == kftstData || view->FSortType == kftstBoth) && view->OnCompare && !FDeleting && FInTree &&
      FItemId)
    ResortSiblings();
}

void TkfTreeNode::SetImageIndex(int Value) {
  TkfCustomTreeView* view = GetTreeView();
  // As in SetText, the event comes before the change, and the window then asks for the image
  // through its callback.
  if (view->OnItemChange) view->OnItemChange(view, this, icaImageIndex, Variant(Value));
  FImageIndex = Value;
  if (!FItemId) return;
  TVITEMW item;
  item.mask = TVIF_IMAGE;
  item.iImage = I_IMAGECALLBACK;
  SendItem(TVM_SETITEM, item);
}

void TkfTreeNode::SetSelectedIndex(int Value) {
  FSelectedIndex = Value;
  if (!FItemId) return;
  TVITEMW item;
  item.mask = TVIF_SELECTEDIMAGE;
  item.iSelectedImage = I_IMAGECALLBACK;
  SendItem(TVM_SETITEM, item);
}

// Overlay images count from 1 in the item state, so the stored index is raised by one: 2 becomes
// 0x300, and -1 becomes 0, which is no overlay.
void TkfTreeNode::SetOverlayIndex(int Value) {
  FOverlayIndex = Value;
  if (!FItemId) return;
  TVITEMW item;
  item.mask = TVIF_STATE;
  item.stateMask = TVIS_OVERLAYMASK;
  // Any stored index, however large, only sets the overlay bits.
  item.state = ((static_cast<UINT>(Value) + 1u) << 8) & TVIS_OVERLAYMASK;
  SendItem(TVM_SETITEM, item);
}

void TkfTreeNode::SetStateIndex(int Value) {
  // Zero and -1 both mean no state image and are stored as -1. A node of type kftvctCheckbox
  // accepts nothing but -1 and 1; other values are ignored and the old index stays.
  if (Value == 0) Value = -1;
  if (FCheckboxType == kftvctCheckbox && Value != -1 && Value != 1) return;
  FStateIndex = Value;
  if (!FItemId) return;
  TVITEMW item;
  item.mask = TVIF_STATE;
  item.stateMask = TVIS_STATEIMAGEMASK;
  // The index moves into bits 12 to 15, so 3 becomes 0x3000. A negative index clears the bits.
  item.state = INDEXTOSTATEIMAGEMASK(Value < 0 ? 0 : Value) & TVIS_STATEIMAGEMASK;
  SendItem(TVM_SETITEM, item);
}

void TkfTreeNode::SetCheckboxType(TkfTreeViewCheckboxType Value) {
  if (FCheckboxType == Value) return;
  // The type has to change before the state index, because SetStateIndex checks the value against
  // the type.
  FCheckboxType = Value;
  SetStateIndex(Value == kftvctNone ? -1 : 1);
}

void TkfTreeNode::SetChecked(bool Value) {
  if (FChecked == Value) return;
  FChecked = Value;
  TkfCustomTreeView* view = GetTreeView();
  if (IsRadioGroup()) {
    // Clearing a radio node ends here, without event or repaint. This also keeps the loop below
    // from recursing: a radio sibling that is switched off returns at this line, and the caller
    // repaints it.
    if (!Value) return;
    TkfTreeNode* sibling = view->GetFirstSibling(this);
    // Checking one radio node unchecks its siblings, so at most one in the group stays checked.
    for (; sibling; sibling = sibling->GetNextSibling()) {
      if (sibling == this) continue;
      sibling->SetChecked(false);
      sibling->Invalidate();
    }
  } else if (view->MultiSelectCheckboxNeeded(this)) {
    SetMultiSelected(Value);
  }
  Invalidate();
  view->DoToggleCheckbox(this);
}

void TkfTreeNode::SetGrayed(bool Value) {
  if (FGrayed == Value) return;
  // Set before the loop because each radio sibling walks the group in turn. Nodes that already
  // have the value return at once, which ends the recursion.
  FGrayed = Value;
  if (IsRadioGroup()) {
    for (TkfTreeNode* sibling = GetTreeView()->GetFirstSibling(this); sibling; sibling = sibling->GetNextSibling()) {
      if (sibling == this) continue;
      sibling->SetGrayed(Value);
      sibling->Invalidate();
    }
  }
  Invalidate();
}

void TkfTreeNode::SetMultiSelected(bool Value) {
  // The view changes the flag, since it also keeps the list of selected nodes.
  if (Value != FMultiSelected) GetTreeView()->SetNodeMultiSelected(this, Value, true);
}

void TkfTreeNode::Assign(const TPersistent* Source) {
  const auto* node = dynamic_cast<const TkfTreeNode*>(Source);
  if (!node) {
    TPersistent::Assign(Source);
    return;
  }
  SetText(node->GetText());
  SetData(node->GetData());
  // The type comes before the state index: changing it resets that index to 1 or -1, which would
  // overwrite a value copied earlier.
  SetCheckboxType(node->GetCheckboxType());
  SetStringData(node->GetStringData());
  SetStringData2(node->GetStringData2());
  SetImageIndex(node->GetImageIndex());
  SetSelectedIndex(node->GetSelectedIndex());
  SetStateIndex(node->GetStateIndex());
  SetOverlayIndex(node->GetOverlayIndex());
  SetFocused(node->GetFocused());
  SetDropTarget(node->GetDropTarget());
  SetCut(node->GetCut());
  SetHasChildren(node->GetHasChildren());
  SetChecked(node->GetChecked());
}

// Moves this node's item (and, through the recursion, its subtree) under Parent after After.
void TkfTreeNode::MoveItem(HTREEITEM Parent, HTREEITEM After) {
  HWND wnd = GetHandle();
  // Read now, from the old item. The new item starts without these states, and they are put back
  // at the end.
  const bool hadChildren = GetHasChildren();
  const bool selected = GetSelected();
  TkfTreeNode* oldParent = GetParent();
  if (oldParent && !GetPrevSibling() && !GetNextSibling()) oldParent->CollapseQuietly();
  const HTREEITEM oldItem = FItemId;
  TVITEMW param;
  param.mask = TVIF_PARAM | TVIF_HANDLE;
  param.hItem = oldItem;
  // The old item stops naming this node, so GetNode returns null for it and its later deletion
  // cannot lead back to the node. It also means that children moved in the recursion find no old
  // parent to collapse.
  param.lParam = 0;
  SendMessage(wnd, TVM_SETITEM, 0, reinterpret_cast<LPARAM>(&param));

  TVINSERTSTRUCTW ins;
  ins.hParent = Parent;
  ins.hInsertAfter = After;
  ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
  ins.item.pszText = LPSTR_TEXTCALLBACK;
  ins.item.iImage = I_IMAGECALLBACK;
  ins.item.iSelectedImage = I_IMAGECALLBACK;
  ins.item.lParam = reinterpret_cast<LPARAM>(this);
  const auto item = reinterpret_cast<HTREEITEM>(SendMessage(wnd, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&ins)));
  if (!item) {
    // The old item is still there, so it gets its node back and the node stays reachable before
    // the error goes out.
    param.lParam = reinterpret_cast<LPARAM>(this);
    SendMessage(wnd, TVM_SETITEM, 0, reinterpret_cast<LPARAM>(&param));
    throw EOutOfResources(SInsertError);
  }
  // The children, last first, each as first child under the new item.
  std::vector<TkfTreeNode*> children;
  // Gathered before the first move, because each move deletes an old item and would break the
  // chain being followed. FItemId must still be the old item here, since the children hang below
  // it.
  for (TkfTreeNode* c = GetFirstChild(); c; c = c->GetNextSibling()) children.push_back(c);
  // Inserting backwards at the front keeps the order: for 1, 2, 3 the new item receives 3, then 2
  // before it, then 1 before both.
  for (auto it = children.rbegin(); it != children.rend(); ++it) (*it)->MoveItem(item, TVI_FIRST);
  // The node switches to its new item before the old one is deleted, so it never holds a dead
  // handle.
  FItemId = item;
  SendMessage(wnd, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(oldItem));
  // Copying the node onto itself sends its stored values to the new item through the setters.
  Assign(this);
  // The state-image bits and the overlay follow the node's values.
  SetStateIndex(FStateIndex);
  SetHasChildren(hadChildren);
  if (selected) SetSelected(true);
}

void TkfTreeNode::MoveTo(TkfTreeNode* Destination, TkfNodeAttachMode Mode) {
  TkfCustomTreeView* view = GetTreeView();
  TkfTVChangingEvent changing = view->OnChanging;
  TkfTVChangedEvent changed = view->OnChange;
  // The move deletes and re-creates items and may shift the selection. The application's change
  // events are taken off meanwhile and put back on each way out, exceptions included.
  view->OnChanging = nullptr;
  view->OnChange = nullptr;
  auto restore = [&] {
    view->OnChanging = changing;
    view->OnChange = changed;
    Invalidate();
  };
  try {
    // A node cannot go below itself or one of its own descendants; such a request changes nothing.
    if (Destination && (Destination == this || Destination->HasAsParent(this))) {
      restore();
      return;
    }
    const bool asChild = Mode == kfnaAddChild || Mode == kfnaAddChildFirst;
    // The child modes attach to Destination itself, the others to its parent. Without a
    // Destination the node goes to the root level.
    TkfTreeNode* parent = asChild ? Destination : (Destination ? Destination->GetParent() : nullptr);
    HTREEITEM after = TVI_LAST;
    bool move = true;
    switch (Mode) {
      case kfnaInsert: {
        // Inserting before Destination means inserting after its previous sibling. Among A, B, C,
        // moving A before C puts it after B, while moving B before C finds B itself as the
        // previous sibling and leaves everything in place.
        TkfTreeNode* prev = Destination ? Destination->GetPrevSibling() : nullptr;
        if (prev == this) move = false;
        else after = prev ? prev->FItemId : TVI_FIRST;
        break;
      }
      case kfnaAddFirst:
      case kfnaAddChildFirst: after = TVI_FIRST; break;
      case kfnaInsertAfter:
        after = Destination && Destination->GetNextSibling() ? Destination->FItemId : TVI_LAST;
        break;
      default: after = TVI_LAST; break;
    }
    if (move && Destination == this) move = false;
    if (move) {
      FOwner->ClearCache();
      MoveItem(parent ? parent->FItemId : TVI_ROOT, after);
      // The new parent gets its button and is opened, so the moved node can be seen. ExpandItem
      // does nothing without the flag, hence the order.
      if (parent) {
        parent->SetHasChildren(true);
        parent->Expand(false);
      }
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

// ---- stream -------------------------------------------------------------------------------

void TkfTreeNode::WriteData(TStream* Stream, TkfNodeInfo& Info) {
  // The length is stored in one byte, so the text is cut to 255 characters.
  const String text = FText.substr(0, 255);
  const AnsiString ansi = StringToAnsi(text);
  const int n = static_cast<int>(ansi.size());
  // The record ends where its text ends instead of carrying the full text area: a text of 5 bytes
  // makes it 250 bytes shorter than GetExtraDataSize().
  const int size = n + GetExtraDataSize() - 255;
  // The buffer is shared by the whole tree walk, so what the previous node left in it must be
  // wiped.
  std::memset(Info, 0, sizeof(TkfNodeInfo));
  Put32(Info + kOffImage, FImageIndex);
  Put32(Info + kOffSelected, FSelectedIndex);
  Put32(Info + kOffState, FStateIndex);
  Put32(Info + kOffOverlay, FOverlayIndex);
  Info[kOffKind] = static_cast<std::uint8_t>(FCheckboxType);
  // Bit 0 is checked and bit 1 is grayed; a node with both stores 3.
  Info[kOffCheck] = static_cast<std::uint8_t>((FChecked ? 1 : 0) | (FGrayed ? 2 : 0));
  Info[kOffExpanded] = GetExpanded() ? 1 : 0;
  // A pointer means nothing in another process or session: never stored.
  Put32(Info + kOffData, 0);
  const AnsiString s1 = StringToAnsi(FStringData1), s2 = StringToAnsi(FStringData2);
  Put32(Info + kOffLen1, static_cast<std::int32_t>(s1.size()));
  Put32(Info + kOffLen2, static_cast<std::int32_t>(s2.size()));
  Put32(Info + kOffChildren, GetCount());
  Info[kOffText] = static_cast<std::uint8_t>(n);
  std::memcpy(Info + kOffText + 1, ansi.data(), ansi.size());
  // The order in the stream is size, record, the two strings without terminators, then the
  // children with their own subtrees. ReadNode relies on exactly this order.
  Write32(Stream, size);
  Stream->WriteBuffer(Info, std::min(size, kfNodeInfoSize));
  // A larger record than the buffer holds is padded with zeros.
  for (int i = kfNodeInfoSize; i < size; ++i) Stream->WriteBuffer("", 1);
  if (!s1.empty()) Stream->WriteBuffer(s1.data(), static_cast<Integer>(s1.size()));
  if (!s2.empty()) Stream->WriteBuffer(s2.data(), static_cast<Integer>(s2.size()));
  for (TkfTreeNode* child = GetFirstChild(); child; child = child->GetNextSibling()) child->WriteData(Stream, Info);
}

void TkfTreeNode::ReadData(TStream* Stream, TkfNodeInfo& Info) { ReadNode(Stream, Info, 1); }

void TkfTreeNode::ReadNode(TStream* Stream, TkfNodeInfo& Info, int Depth) {
  // Nesting costs one call level per depth, so the limit keeps a damaged stream from using up the
  // stack.
  if (Depth > TkfTreeNodes::MaxStreamDepth) Damaged();
  FOwner->ClearCache();
  const std::int32_t size = Read32(Stream);
  ReadDataSize = size;
  // The size is tested before it is used as a length: it must cover the fixed fields and fit into
  // what is left of the stream.
  if (size < kfNodeInfoFixedSize || size > Left(Stream)) Damaged();
  // Nothing of an earlier record may show through a shorter one.
  std::memset(Info, 0, sizeof(TkfNodeInfo));
  const int inRecord = std::min<int>(size, kfNodeInfoSize);
  Stream->ReadBuffer(Info, inRecord);
  const int n = Info[kOffText];
  if (kfNodeInfoFixedSize + n > size) Damaged();  // the text would run past the record
  // The record is S bytes long; what lies beyond the fields is skipped.
  if (size > inRecord) Stream->Seek(size - inRecord, soCurrent);
  const std::int32_t len1 = Get32(Info + kOffLen1), len2 = Get32(Info + kOffLen2);
  // Summed in 64 bits, since two lengths near the 32-bit limit would overflow. A negative length
  // counts as an empty string.
  const Int64 strings = static_cast<Int64>(std::max(len1, 0)) + std::max(len2, 0);
  if (strings > Left(Stream)) Damaged();
  auto readString = [Stream](std::int32_t len) {
    if (len <= 0) return String();
    AnsiString bytes(static_cast<std::size_t>(len), '\0');
    Stream->ReadBuffer(bytes.data(), len);
    return AnsiToString(bytes);
  };
  FStringData1 = readString(len1);
  FStringData2 = readString(len2);
  const std::uint8_t kind = Info[kOffKind];
  // Checked while it is still a number, before the cast to the enumeration.
  if (kind > kftvctRadioGroup) Damaged();
  const std::int32_t children = Get32(Info + kOffChildren);
  // Each child takes at least kMinNodeBytes, so a count above what the remaining bytes can hold is
  // false. This stops the read before it adds a long row of empty nodes.
  if (children < 0 || children > Left(Stream) / kMinNodeBytes) Damaged();
  const std::uint8_t check = Info[kOffCheck];
  // Copied out of the record because the children read below reuse the same buffer, and this value
  // is needed after them.
  const bool expanded = Info[kOffExpanded] != 0;

  SetText(AnsiToString(std::string_view(reinterpret_cast<const char*>(Info + kOffText + 1), n)));
  SetImageIndex(Get32(Info + kOffImage));
  SetSelectedIndex(Get32(Info + kOffSelected));
  SetStateIndex(Get32(Info + kOffState));
  SetOverlayIndex(Get32(Info + kOffOverlay));
  // The stored pointer is no pointer of this process; the node keeps none.
  SetCheckboxType(static_cast<TkfTreeViewCheckboxType>(kind));
  SetChecked((check & 1) != 0);
  SetGrayed((check & 2) != 0);
  // Each child is added empty and then fills itself from the stream, which stands at the start of
  // its record at that point.
  for (std::int32_t i = 0; i < children; ++i) FOwner->AddChild(this, String())->ReadNode(Stream, Info, Depth + 1);
  // Expanding comes last because ExpandItem ignores a node that has no children yet.
  if (GetTreeView()->FStreamExpandedNode) SetExpanded(expanded);
}

// ---- TkfTreeNodes -------------------------------------------------------------------------

ORV_CLASS_IMPL(TkfTreeNodes, TPersistent)

TkfTreeNodes::TkfTreeNodes(TkfCustomTreeView* AOwner) : FOwner(AOwner) {}

TkfTreeNodes::~TkfTreeNodes() {
  // Tells Clear to leave out EndUpdate, so that a view on its way out is not redrawn.
  InDestroy = true;
  Clear();
}

HWND TkfTreeNodes::GetHandle() const { return FOwner->GetHandle(); }

int TkfTreeNodes::GetCount() const {
  // A view without a window counts as empty, since the items live in the window.
  if (!FOwner->HandleAllocated()) return 0;
  return static_cast<int>(SendMessage(FOwner->GetHandle(), TVM_GETCOUNT, 0, 0));
}

// The way back from a window item to its node, through the lParam. Null for a null item, for a
// view without a window, and for an old item that MoveItem has detached.
TkfTreeNode* TkfTreeNodes::GetNode(HTREEITEM ItemId) const {
  if (!ItemId || !FOwner->HandleAllocated()) return nullptr;
  TVITEMW item;
  item.mask = TVIF_PARAM | TVIF_HANDLE;
  item.hItem = ItemId;
  if (!SendMessage(FOwner->GetHandle(), TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&item))) return nullptr;
  return reinterpret_cast<TkfTreeNode*>(item.lParam);
}

TkfTreeNode* TkfTreeNodes::GetFirstNode() const {
  if (!FOwner->HandleAllocated()) return nullptr;
  return GetNode(Related(FOwner->GetHandle(), nullptr, TVGN_ROOT));
}

void TkfTreeNodes::RepaintParent(TkfTreeNode* Parent) {
  // Nothing to do inside an update, because EndUpdate repaints the whole view.
  if (FUpdateCount > 0) return;
  // Repaints the nearest visible node on the way up, starting with Parent itself. If Parent lies
  // in a closed branch, that is the ancestor shown in its place.
  for (TkfTreeNode* node = Parent; node; node = node->GetParent())
    if (node->IsVisible()) {
      node->Invalidate();
      return;
    }
}

TkfTreeNode* TkfTreeNodes::InternalAdd(TkfTreeNode* Parent, HTREEITEM After, const String& S, void* Ptr) {
  ClearCache();
  TkfTreeNode* node = FOwner->CreateNode();
  try {
    // Data and text are set while the node has no item, so neither call sorts and the node lands
    // where After says.
    node->SetData(Ptr);
    node->SetText(S);
    node->FInTree = true;
    TVINSERTSTRUCTW ins;
    ins.hParent = Parent ? Parent->FItemId : TVI_ROOT;
    ins.hInsertAfter = After;
    ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    ins.item.pszText = LPSTR_TEXTCALLBACK;
    ins.item.iImage = I_IMAGECALLBACK;
    ins.item.iSelectedImage = I_IMAGECALLBACK;
    ins.item.lParam = reinterpret_cast<LPARAM>(node);
    FOwner->StopChangeTimer();
    const auto item =
        reinterpret_cast<HTREEITEM>(SendMessage(GetHandle(), TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&ins)));
    // The catch block frees the node. It has no item yet, so its destructor sends the window no
    // deletion.
    if (!item) throw EOutOfResources(SInsertError);
    node->FItemId = item;
  } catch (...) {
    delete node;
    throw;
  }
  if (Parent) {
    // Set after the insertion has succeeded, so a failed one leaves the parent without a false
    // button.
    Parent->SetHasChildren(true);
    RepaintParent(Parent);
  }
  if (!FOwner->MultiSelectCheckboxNeeded(node)) node->SetStateIndex(-1);
  return node;
}

// Node names a sibling here, while in AddChildObject it names the parent. With null both add a
// root node.
TkfTreeNode* TkfTreeNodes::AddObject(TkfTreeNode* Node, const String& S, void* Ptr) {
  return InternalAdd(Node ? Node->GetParent() : nullptr, TVI_LAST, S, Ptr);
}
TkfTreeNode* TkfTreeNodes::AddObjectFirst(TkfTreeNode* Node, const String& S, void* Ptr) {
  return InternalAdd(Node ? Node->GetParent() : nullptr, TVI_FIRST, S, Ptr);
}
TkfTreeNode* TkfTreeNodes::AddChildObject(TkfTreeNode* Node, const String& S, void* Ptr) {
  return InternalAdd(Node, TVI_LAST, S, Ptr);
}
TkfTreeNode* TkfTreeNodes::AddChildObjectFirst(TkfTreeNode* Node, const String& S, void* Ptr) {
  return InternalAdd(Node, TVI_FIRST, S, Ptr);
}
TkfTreeNode* TkfTreeNodes::InsertObject(TkfTreeNode* Node, const String& S, void* Ptr) {
  // Without a reference node the new node goes last among the root nodes.
  if (!Node) return InternalAdd(nullptr, TVI_LAST, S, Ptr);
  // The window can insert only after an item, so the place before Node is found through its
  // previous sibling, or as the first place if it has none.
  TkfTreeNode* prev = Node->GetPrevSibling();
  return InternalAdd(Node->GetParent(), prev ? prev->FItemId : TVI_FIRST, S, Ptr);
}

void TkfTreeNodes::Delete(TkfTreeNode* Node) {
  if (!Node) return;
  // DoDeletion is called by hand for a node without an item, for which the window has nothing to
  // delete.
  if (!Node->FItemId) FOwner->DoDeletion(Node);
  Node->Delete();
}

void TkfTreeNodes::Clear() {
  ClearCache();
  // Nodes kept while the window is away are cleared as well.
  if (!FOwner->FStateChanging) FOwner->FSavedNodes.reset();
  if (!FOwner->HandleAllocated() || GetCount() == 0) return;
  HWND wnd = GetHandle();
  FOwner->SkipChangeMessages = true;
  BeginUpdate();
  try {
    // The selection goes first; otherwise the window would pass it on to another node as the
    // selected one is deleted.
    SendMessage(wnd, TVM_SELECTITEM, TVGN_CARET, 0);
    SendMessage(wnd, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, reinterpret_cast<LPARAM>(Related(wnd, nullptr, TVGN_ROOT)));
    // Deepest last first, so no parent goes before its children.
    std::vector<HTREEITEM> items;
    // Lists the items in tree order before the first deletion, since deleting breaks the links
    // being followed. A(B, C), D gives A, B, C, D, which the next loop deletes as D, C, B, A.
    for (HTREEITEM it = Related(wnd, nullptr, TVGN_ROOT); it;) {
      items.push_back(it);
      if (HTREEITEM child = Related(wnd, it, TVGN_CHILD)) {
        it = child;
        continue;
      }
      HTREEITEM up = it;
      it = nullptr;
      while (up && !(it = Related(wnd, up, TVGN_NEXT))) up = Related(wnd, up, TVGN_PARENT);
    }
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
      // An item without a node has no destructor to remove it, so it is deleted directly.
      if (TkfTreeNode* node = GetNode(*it)) node->Delete();
      else SendMessage(wnd, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(*it));
    }
  } catch (...) {
    FOwner->SkipChangeMessages = false;
    if (!InDestroy) EndUpdate();
    throw;
  }
  FOwner->SkipChangeMessages = false;
  if (!InDestroy) EndUpdate();
}

// Calls can be nested: redrawing stops with the first BeginUpdate and starts again with the
// matching last EndUpdate.
void TkfTreeNodes::BeginUpdate() {
  if (FUpdateCount++ == 0 && FOwner->HandleAllocated()) SendMessage(GetHandle(), WM_SETREDRAW, 0, 0);
}

void TkfTreeNodes::EndUpdate() {
  // A call without a BeginUpdate is ignored, so the counter cannot fall below zero.
  if (FUpdateCount == 0 || --FUpdateCount > 0) return;
  if (FOwner->HandleAllocated()) {
    SendMessage(GetHandle(), WM_SETREDRAW, 1, 0);
    FOwner->Invalidate();
  }
}

TkfTreeNode* TkfTreeNodes::FindNode(const String& SearchText, bool VisibleOnly) const {
  return FindNodeInfo(SearchText, VisibleOnly, sdStoreText);
}

// Returns the first match in tree order, or null. The whole value must match, apart from the case
// of ASCII letters. VisibleOnly leaves out nodes in closed branches.
TkfTreeNode* TkfTreeNodes::FindNodeInfo(const String& SearchText, bool VisibleOnly,
                                        TkfStoreData StoreDataUsing) const {
  const String wanted = UpperAscii(SearchText);
  for (TkfTreeNode* node = GetFirstNode(); node; node = VisibleOnly ? node->GetNextVisible() : node->GetNext()) {
    const String& value = StoreDataUsing == sdStoreData1   ? node->GetStringData()
                          : StoreDataUsing == sdStoreData2 ? node->GetStringData2()
                                                           : node->GetText();
    if (UpperAscii(value) == wanted) return node;
  }
  return nullptr;
}

TkfTreeNode* TkfTreeNodes::NodeFromAbsoluteIndex(int Index) {
  if (Index < 0) throw ETreeViewError(SInvalidIndex);
  TkfTreeNode* node = nullptr;
  // With node 10 cached, index 15 walks five steps forward from it, 9 and 11 take one step back or
  // forward, 10 is the cached node, and 3 is counted from the first node.
  if (FCache.CacheNode && Index > FCache.CacheIndex + 1) {
    // Forward from the last place rather than from the start.
    node = FCache.CacheNode;
    for (int i = FCache.CacheIndex; node && i < Index; ++i) node = node->GetNext();
  } else if (!FCache.CacheNode || std::abs(FCache.CacheIndex - Index) > 1) {
    node = GetFirstNode();
    for (int i = 0; node && i < Index; ++i) node = node->GetNext();
  } else if (Index < FCache.CacheIndex) {
    node = FCache.CacheNode->GetPrev();
  } else if (Index > FCache.CacheIndex) {
    node = FCache.CacheNode->GetNext();
  } else {
    node = FCache.CacheNode;
  }
  // An index past the end runs out of nodes and throws before the cache is touched, so the old
  // entry stays valid.
  if (!node) throw ETreeViewError(SInvalidIndex);
  FCache.CacheNode = node;
  FCache.CacheIndex = Index;
  return node;
}

void TkfTreeNodes::WriteNodes(TStream* Stream) {
  FOwner->FStreamVersion = 1;
  TkfNodeInfo info{};
  int count = 0;
  // Counts the root nodes only; each record carries the number of its own children.
  for (TkfTreeNode* node = GetFirstNode(); node; node = node->GetNextSibling()) ++count;
  Write32(Stream, count);
  for (TkfTreeNode* node = GetFirstNode(); node; node = node->GetNextSibling()) node->WriteData(Stream, info);
}

void TkfTreeNodes::ReadNodes(TStream* Stream) {
  TkfNodeInfo info{};
  // The old nodes go before anything is read. If the stream then proves damaged, the nodes read up
  // to that point remain in the tree.
  Clear();
  const std::int32_t count = Read32(Stream);
  // The same bound as for child counts in ReadNode: no more nodes than the remaining bytes can
  // hold.
  if (count < 0 || count > Left(Stream) / kMinNodeBytes) Damaged();
  BeginUpdate();
  try {
    for (std::int32_t i = 0; i < count; ++i) Add(nullptr, String())->ReadNode(Stream, info, 1);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  FOwner->FStreamVersion = 1;
}

void TkfTreeNodes::DefineProperties(TFiler* Filer) {
  TPersistent::DefineProperties(Filer);
  // Both properties are written on each save. The version that was read goes to the view, and
  // ReadNodes sets it to 1 once the nodes are in.
  Filer->DefineProperty(
      u"StreamVersion", [this](TReader* r) { FOwner->FStreamVersion = r->ReadInteger(); },
      [](TWriter* w) { w->WriteInteger(1); }, true);
  Filer->DefineBinaryProperty(
      u"Data", [this](TStream* s) { ReadNodes(s); }, [this](TStream* s) { WriteNodes(s); }, true);
}

void TkfTreeNodes::Assign(const TPersistent* Source) {
  const auto* other = dynamic_cast<const TkfTreeNodes*>(Source);
  if (!other) {
    TPersistent::Assign(Source);
    return;
  }
  // Clearing first would destroy the source if a list were assigned to itself.
  if (other == this) return;
  FOwner->FStreamVersion = 1;
  Clear();
  // Node by node, with what the node stream carries (never the data
  // pointer), but the texts whole: the stream holds them in the 8-bit code
  // page and cut to 255 characters.
  const bool expand = FOwner->FStreamExpandedNode;
  // Copies a row of siblings and calls itself for the children of each, which is why it is a
  // std::function: a plain lambda cannot name itself.
  std::function<void(TkfTreeNode*, const TkfTreeNode*)> copy = [&](TkfTreeNode* parent, const TkfTreeNode* from) {
    for (; from; from = from->GetNextSibling()) {
      TkfTreeNode* node = parent ? AddChild(parent, from->GetText()) : Add(nullptr, from->GetText());
      node->SetStringData(from->GetStringData());
      node->SetStringData2(from->GetStringData2());
      node->SetImageIndex(from->GetImageIndex());
      node->SetSelectedIndex(from->GetSelectedIndex());
      node->SetStateIndex(from->GetStateIndex());
      node->SetOverlayIndex(from->GetOverlayIndex());
      node->SetCheckboxType(from->GetCheckboxType());
      node->SetChecked(from->GetChecked());
      node->SetGrayed(from->GetGrayed());
      copy(node, from->GetFirstChild());
      // After the children, since a node without them does not expand.
      if (expand) node->SetExpanded(from->GetExpanded());
    }
  };
  BeginUpdate();
  try {
    copy(nullptr, other->GetFirstNode());
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  // The copy does not carry the selection over; the first node is selected instead, unless the
  // tree is empty.
  if (GetCount() > 0) NodeFromAbsoluteIndex(0)->SetSelected(true);
  FOwner->Invalidate();
}

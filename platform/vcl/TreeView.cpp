// The tree view.
#include "platform/vcl/TreeView.h"

#include <algorithm>

#include "platform/classes/TypInfo.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/WinUser.h"

// Keeps a tree of text nodes and shows its open part as rows of equal height. TTreeNodes owns the
// top nodes and each node owns its children; a freed node reports to the view through NodeGone, so
// the selection doesn't outlive it. Rows flattens the open part into a list, and painting, hit
// testing, keys and scrolling work with indexes into that list, FTopRow being the first one shown.
// Node edits end in TTreeNodes::Changed, which repaints unless an update is open.
ORV_CLASS_IMPL(TTreeNode, TPersistent)
ORV_CLASS_IMPL(TTreeNodes, TPersistent)
ORV_COMPONENT_IMPL_PUBLISHED(TCustomTreeView, TCustomControl) {
  using C = TCustomTreeView;
  // The defaults 19 and false repeat the initial values of FIndent and FReadOnly in the class, so
  // change them together.
  p.Int("Indent", &C::GetIndent, &C::SetIndent, 19)
      .Bool("ReadOnly", &C::GetReadOnly, &C::SetReadOnly, false)
      .Object("Images", &C::GetImages, &C::SetImages);
}

namespace {
constexpr int kButtonSize = 9;
constexpr int kImageGap = 2;
}  // namespace

// ---- TTreeNode ----

TTreeNode::TTreeNode(TTreeNodes* AOwner) : FOwner(AOwner) {}

// Frees the whole subtree, children before the node itself. It doesn't take the node out of the
// list that holds it, so TTreeNodes::Delete detaches first.
TTreeNode::~TTreeNode() {
  for (TTreeNode* child : FChildren) {
    child->FParent = nullptr;
    delete child;
  }
  FChildren.clear();
  // The view pointer is null while TTreeNodes itself is being destroyed, and then nobody is told.
  if (FOwner != nullptr && FOwner->FOwner != nullptr) FOwner->FOwner->NodeGone(this);
}

void TTreeNode::SetText(const String& Value) {
  if (Value == FText) return;
  FText = Value;
  FOwner->Changed();
}

void TTreeNode::SetImageIndex(int Value) {
  FImageIndex = Value;
  FOwner->Changed();
}

void TTreeNode::SetSelectedIndex(int Value) {
  FSelectedIndex = Value;
  FOwner->Changed();
}

// An index out of range throws from at(); a negative one turns into a huge unsigned value and
// throws too.
TTreeNode* TTreeNode::Item(int Index) const { return FChildren.at(static_cast<std::size_t>(Index)); }

int TTreeNode::GetLevel() const {
  int level = 0;
  for (TTreeNode* p = FParent; p != nullptr; p = p->FParent) ++level;
  return level;
}

// Searches the sibling list, so the cost grows with the number of siblings.
int TTreeNode::GetIndex() const {
  const std::vector<TTreeNode*>& siblings = FOwner->SiblingsOf(FParent);
  return static_cast<int>(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
}

// The flag changes before anything else, because the selection move below scrolls by Rows, which
// must already leave out the hidden children. The events fire even inside BeginUpdate; only the
// repaint waits.
void TTreeNode::SetExpanded(bool Value) {
  if (Value == FExpanded) return;
  FExpanded = Value;
  TCustomTreeView* view = FOwner->FOwner;
  if (view != nullptr) {
    // A selection inside a collapsed node moves up to it.
    if (!Value && view->FSelected != nullptr) {
      // The walk starts at the parent of the selected node, so collapsing the selected node itself
      // leaves the selection alone.
      for (TTreeNode* p = view->FSelected->FParent; p != nullptr; p = p->FParent)
        if (p == this) {
          // SetSelected opens only the ancestors of this node, not the node, so the collapse
          // stands. OnChange fires here, ahead of OnCollapsed.
          view->SetSelected(this);
          break;
        }
    }
    if (Value) view->Expanded(this);
    else view->Collapsed(this);
  }
  FOwner->Changed();
}

// Leaves get the expanded flag as well, so a child added to one later shows at once.
void TTreeNode::Expand(bool Recurse) {
  SetExpanded(true);
  if (Recurse)
    for (TTreeNode* child : FChildren) child->Expand(true);
}

// Works from the deepest nodes up. With B selected inside A inside an open top node, A closes
// first and takes the selection, then the top node takes it, so OnChange fires twice.
void TTreeNode::Collapse(bool Recurse) {
  if (Recurse)
    for (TTreeNode* child : FChildren) child->Collapse(true);
  SetExpanded(false);
}

bool TTreeNode::GetSelected() const { return FOwner->FOwner != nullptr && FOwner->FOwner->GetSelected() == this; }

void TTreeNode::SetSelected(bool Value) {
  TCustomTreeView* view = FOwner->FOwner;
  if (view == nullptr) return;
  // Clearing counts only for the node that is selected; on another node it leaves the selection as
  // it is.
  if (Value) view->SetSelected(this);
  else if (view->GetSelected() == this) view->SetSelected(nullptr);
}

// The node no longer exists when this returns, so the caller must drop its pointer.
void TTreeNode::Delete() { FOwner->Delete(this); }

// ---- TTreeNodes ----

TTreeNodes::TTreeNodes(TCustomTreeView* AOwner) : FOwner(AOwner) {}

TTreeNodes::~TTreeNodes() {
  // Cleared first so that the node destructors below don't call into a view that may itself be
  // going away.
  FOwner = nullptr;
  for (TTreeNode* node : FRoots) delete node;
}

TTreeNode* TTreeNodes::Add(TTreeNode* Sibling, const String& S) {
  return AddChild(Sibling != nullptr ? Sibling->FParent : nullptr, S);
}

TTreeNode* TTreeNodes::AddObject(TTreeNode* Sibling, const String& S, void* Ptr) {
  TTreeNode* node = Add(Sibling, S);
  node->FData = Ptr;
  return node;
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* Parent, const String& S) {
  auto* node = new TTreeNode(this);
  node->FText = S;
  node->FParent = Parent;
  // Text and parent are already set, so the node is complete when it enters the list and one
  // Changed covers it all.
  SiblingsOf(Parent).push_back(node);
  Changed();
  return node;
}

TTreeNode* TTreeNodes::AddChildObject(TTreeNode* Parent, const String& S, void* Ptr) {
  TTreeNode* node = AddChild(Parent, S);
  node->FData = Ptr;
  return node;
}

// Finds the list through FParent, which must therefore still name the node's present parent.
void TTreeNodes::Detach(TTreeNode* Node) {
  std::vector<TTreeNode*>& siblings = SiblingsOf(Node->FParent);
  siblings.erase(std::remove(siblings.begin(), siblings.end(), Node), siblings.end());
}

void TTreeNodes::Delete(TTreeNode* Node) {
  if (Node == nullptr) return;
  // Must come before the delete: the destructor leaves the list alone, and a freed pointer would
  // stay in it.
  Detach(Node);
  delete Node;
  Changed();
}

void TTreeNodes::Clear() {
  // Turns the repaints of the single deletions into one at EndUpdate. Taking nodes from the back
  // spares the list from shifting.
  BeginUpdate();
  while (!FRoots.empty()) Delete(FRoots.back());
  EndUpdate();
}

int TTreeNodes::GetCount() const {
  int n = 0;
  // A std::function, because a lambda can't call itself by name. Collapsed nodes are counted along
  // with their children.
  std::function<void(const std::vector<TTreeNode*>&)> count = [&](const std::vector<TTreeNode*>& nodes) {
    for (const TTreeNode* node : nodes) {
      ++n;
      count(node->FChildren);
    }
  };
  count(FRoots);
  return n;
}

// Counts down while visiting parents before children. With top nodes A (holding B and C) and D,
// index 2 passes A and B and stops at C. A negative index or one past the end gives null. Each
// call starts from the top, so looping over all indexes costs quadratic time.
TTreeNode* TTreeNodes::Item(int Index) const {
  int left = Index;
  TTreeNode* found = nullptr;
  std::function<bool(const std::vector<TTreeNode*>&)> walk = [&](const std::vector<TTreeNode*>& nodes) {
    for (TTreeNode* node : nodes) {
      if (left-- == 0) {
        found = node;
        return true;
      }
      if (walk(node->FChildren)) return true;
    }
    return false;
  };
  walk(FRoots);
  return found;
}

void TTreeNodes::EndUpdate() {
  // Only the outermost EndUpdate repaints, and a surplus one is ignored, so the count never falls
  // below zero.
  if (FUpdateCount > 0 && --FUpdateCount == 0) Changed();
}

void TTreeNodes::Changed() {
  if (FUpdateCount == 0 && FOwner != nullptr) FOwner->Invalidate();
}

// ---- TCustomTreeView ----

TCustomTreeView::TCustomTreeView(TComponent* AOwner)
    : TCustomControl(AOwner), FNodes(std::make_unique<TTreeNodes>(this)), FImageLink(std::make_unique<TChangeLink>()) {
  FImageLink->OnChange = [this](TObject*) { Invalidate(); };
  SetTabStop(true);
  // The window colour of its own: not the parent's (the colour already is
  // clWindow, so setting it would leave the parent's in force).
  FParentColor = false;
  FColor = clWindow;
  // FColor was written directly, so the brush has to be given the colour by hand.
  FBrush->SetColor(FColor);
  SetBounds(GetLeft(), GetTop(), 121, 97);
}

TCustomTreeView::~TCustomTreeView() {
  // Unhooks the change link while it still exists; otherwise the image list would keep a pointer
  // to a freed link.
  SetImages(nullptr);
  FSelected = nullptr;
  FNodes.reset();
}

// Runs inside the node's destructor, so the event gets null and not the dying node. There is no
// repaint here because TTreeNodes::Delete asks for one afterwards.
void TCustomTreeView::NodeGone(TTreeNode* Node) {
  if (FSelected != Node) return;
  FSelected = nullptr;
  if (!ComponentState().Contains(csDestroying)) Change(nullptr);
}

void TCustomTreeView::SetIndent(int Value) {
  if (Value == FIndent || Value < 0) return;
  FIndent = Value;
  Invalidate();
}

void TCustomTreeView::SetImages(TCustomImageList* Value) {
  if (Value == FImages) return;
  // Registration and free notification are taken back from the old list before the new one gets
  // them. The view doesn't own either list.
  if (FImages != nullptr) {
    FImages->UnRegisterChanges(FImageLink.get());
    FImages->RemoveFreeNotification(this);
  }
  FImages = Value;
  if (FImages != nullptr) {
    FImages->RegisterChanges(FImageLink.get());
    FImages->FreeNotification(this);
  }
  Invalidate();
}

void TCustomTreeView::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
  // The list is being freed, so the pointer is dropped directly; SetImages would still call
  // methods on it.
  if (Operation == opRemove && AComponent == FImages) {
    FImages = nullptr;
    Invalidate();
  }
}

void TCustomTreeView::SetSelected(TTreeNode* Value) {
  if (Value == FSelected) return;
  // A node hidden in collapsed parents is shown first.
  for (TTreeNode* p = Value ? Value->GetParent() : nullptr; p != nullptr; p = p->GetParent()) p->FExpanded = true;
  // The ancestors have to be open by now, because MakeVisible finds only nodes that are in Rows.
  // They were opened by writing the flag, so OnExpanded doesn't fire for them. FSelected is set
  // before Change so that a handler reads the new selection.
  FSelected = Value;
  if (Value != nullptr) MakeVisible(Value);
  Invalidate();
  Change(Value);
}

void TCustomTreeView::Change(TTreeNode* Node) {
  if (OnChange) OnChange(this, Node);
}

void TCustomTreeView::Expanded(TTreeNode* Node) {
  if (OnExpanded) OnExpanded(this, Node);
}

void TCustomTreeView::Collapsed(TTreeNode* Node) {
  if (OnCollapsed) OnCollapsed(this, Node);
}

void TCustomTreeView::FullExpand() {
  // One repaint for the whole tree; OnExpanded still fires for each node that opens.
  FNodes->BeginUpdate();
  for (TTreeNode* node : FNodes->FRoots) node->Expand(true);
  FNodes->EndUpdate();
}

void TCustomTreeView::FullCollapse() {
  FNodes->BeginUpdate();
  for (TTreeNode* node : FNodes->FRoots) node->Collapse(true);
  FNodes->EndUpdate();
}

// Built anew on each call, at a cost that grows with the shown nodes. The pointers are borrowed
// and hold only until a node is deleted; an index is the row number that FTopRow counts in.
std::vector<TTreeNode*> TCustomTreeView::Rows() {
  std::vector<TTreeNode*> rows;
  std::function<void(const std::vector<TTreeNode*>&)> walk = [&](const std::vector<TTreeNode*>& nodes) {
    for (TTreeNode* node : nodes) {
      rows.push_back(node);
      if (node->FExpanded) walk(node->FChildren);
    }
  };
  walk(FNodes->FRoots);
  return rows;
}

// Leaves the view's font set on the canvas. With text 13 high and images 16 high the row is
// max(15, 17) = 17.
int TCustomTreeView::RowHeight() {
  GetCanvas()->SetFont(GetFont());
  int h = GetCanvas()->TextHeight(u"Wg") + 2;
  if (FImages != nullptr) h = std::max(h, FImages->GetHeight() + 1);
  return h;
}

TRect TCustomTreeView::NodeRect(TTreeNode* Node) {
  const std::vector<TTreeNode*> rows = Rows();
  const auto at = std::find(rows.begin(), rows.end(), Node);
  if (at == rows.end()) return TRect{};
  const int h = RowHeight();
  // Relative to the first shown row, so rows scrolled off the top get a negative value: row 5 with
  // FTopRow 2 and height 17 starts at 51, row 1 at -17.
  const int top = (static_cast<int>(at - rows.begin()) - FTopRow) * h;
  return TRect{0, top, GetClientWidth(), top + h};
}

TTreeNode* TCustomTreeView::GetNodeAt(int, int Y) {
  // Division rounds towards zero, so without this test a point just above the client area would
  // hit the first shown row.
  if (Y < 0) return nullptr;
  const std::vector<TTreeNode*> rows = Rows();
  const int row = Y / RowHeight() + FTopRow;
  return row < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(row)] : nullptr;
}

// Centres the button in the indent column of the node's level. With the default indent a node at
// level 1 has its centre at 19 + 9 = 28, so the button covers 24 up to 33.
TRect TCustomTreeView::ButtonRect(TTreeNode* Node, const TRect& Row) {
  const int centre = Node->GetLevel() * FIndent + FIndent / 2;
  const int middle = (Row.top + Row.bottom) / 2;
  return TRect{centre - kButtonSize / 2, middle - kButtonSize / 2, centre - kButtonSize / 2 + kButtonSize,
               middle - kButtonSize / 2 + kButtonSize};
}

// Scrolls no further than needed. With 5 whole rows fitting and FTopRow 0, row 7 sets FTopRow to
// 3, which puts it last. It doesn't repaint; SetSelected does that next.
void TCustomTreeView::MakeVisible(TTreeNode* Node) {
  const std::vector<TTreeNode*> rows = Rows();
  const auto at = std::find(rows.begin(), rows.end(), Node);
  if (at == rows.end()) return;
  const int row = static_cast<int>(at - rows.begin());
  const int shown = std::max(1, GetClientHeight() / std::max(1, RowHeight()));
  if (row < FTopRow) FTopRow = row;
  else if (row >= FTopRow + shown) FTopRow = row - shown + 1;
}

void TCustomTreeView::Paint() {
  TCanvas* canvas = GetCanvas();
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(GetColor());
  canvas->FillRect(GetClientRect());
  canvas->SetFont(GetFont());
  const int h = RowHeight();
  const std::vector<TTreeNode*> rows = Rows();
  for (std::size_t i = static_cast<std::size_t>(std::max(0, FTopRow)); i < rows.size(); ++i) {
    const int top = (static_cast<int>(i) - FTopRow) * h;
    if (top >= GetClientHeight()) break;
    TTreeNode* node = rows[i];
    const TRect row{0, top, GetClientWidth(), top + h};
    if (node->HasChildren()) {
      const TRect b = ButtonRect(node, row);
      canvas->GetPen()->SetColor(clGrayText);
      // The row painted before may have left the highlight colour in the brush.
      canvas->GetBrush()->SetColor(GetColor());
      canvas->Rectangle(b);
      const int my = (b.top + b.bottom) / 2, mx = (b.left + b.right) / 2;
      canvas->GetPen()->SetColor(clWindowText);
      canvas->MoveTo(b.left + 2, my);
      canvas->LineTo(b.right - 2, my);
      // The upright stroke turns the minus of an open node into a plus.
      if (!node->FExpanded) {
        canvas->MoveTo(mx, b.top + 2);
        canvas->LineTo(mx, b.bottom - 2);
      }
    }
    // One column more than the level, which leaves the node's own column free for its button.
    int x = (node->GetLevel() + 1) * FIndent;
    const bool selected = node == FSelected;
    // A selected node without a selected image keeps its normal one.
    const int image = selected && node->FSelectedIndex >= 0 ? node->FSelectedIndex : node->FImageIndex;
    if (FImages != nullptr) {
      if (image >= 0 && image < FImages->GetCount())
        FImages->Draw(canvas, x, top + (h - FImages->GetHeight()) / 2, image, GetEnabled());
      // The space is reserved even when the node has no valid image, so texts of one level line
      // up.
      x += FImages->GetWidth() + kImageGap;
    }
    const TSize extent = canvas->TextExtent(node->FText);
    const TRect text{x, top, x + extent.cx + 4, top + h};
    canvas->GetBrush()->SetStyle(bsSolid);
    canvas->GetBrush()->SetColor(selected ? clHighlight : GetColor());
    canvas->GetFont()->SetColor(selected ? clHighlightText : orv::detail::ControlTextColor(this));
    canvas->FillRect(text);
    canvas->TextOut(x + 2, top + (h - extent.cy) / 2, node->FText);
    if (selected && Focused()) canvas->DrawFocusRect(text);
  }
}

void TCustomTreeView::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (CanFocus() && !Focused()) SetFocus();
  TTreeNode* node = GetNodeAt(X, Y);
  if (node != nullptr && Button == mbLeft) {
    // A press on the button only opens or closes the node; elsewhere in the row it selects, as X
    // plays no part in GetNodeAt. The inherited call comes last and so sees the new state.
    const TRect b = ButtonRect(node, NodeRect(node));
    if (node->HasChildren() && X >= b.left && X < b.right && Y >= b.top && Y < b.bottom)
      node->SetExpanded(!node->FExpanded);
    else
      SetSelected(node);
  } else if (node != nullptr && Button == mbRight) {
    SetSelected(node);
  }
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TCustomTreeView::DblClick() {
  // Acts on the selection, not on the point; a left press in a row outside its button has already
  // selected that node.
  if (FSelected != nullptr && FSelected->HasChildren()) FSelected->SetExpanded(!FSelected->FExpanded);
  TCustomControl::DblClick();
}

void TCustomTreeView::KeyDown(WORD& Key, TShiftState Shift) {
  // Comes first because Key is passed by reference: if the inherited handling sets it to 0, the
  // switch below falls to default and does nothing. Rows is read afterwards, so it reflects
  // changes made there.
  TCustomControl::KeyDown(Key, Shift);
  const std::vector<TTreeNode*> rows = Rows();
  if (rows.empty()) return;
  const auto at = std::find(rows.begin(), rows.end(), FSelected);
  // No selection gives -1, so the down key goes to row 0; the up key handles that case itself.
  const int index = at == rows.end() ? -1 : static_cast<int>(at - rows.begin());
  const int last = static_cast<int>(rows.size()) - 1;
  // Clamping makes a step past either end select the end row again, which SetSelected ignores.
  const auto go = [&](int i) { SetSelected(rows[static_cast<std::size_t>(std::clamp(i, 0, last))]); };
  switch (Key) {
    case VK_UP: go(index < 0 ? 0 : index - 1); break;
    case VK_DOWN: go(index + 1); break;
    case VK_HOME: go(0); break;
    case VK_END: go(last); break;
    // The first press opens a closed node and the next one enters its first child; the left key
    // mirrors this, closing first and then moving to the parent.
    case VK_RIGHT:
      if (FSelected == nullptr) go(0);
      else if (FSelected->HasChildren() && !FSelected->FExpanded) FSelected->SetExpanded(true);
      else if (FSelected->HasChildren()) SetSelected(FSelected->Item(0));
      break;
    case VK_LEFT:
      if (FSelected == nullptr) go(0);
      else if (FSelected->FExpanded) FSelected->SetExpanded(false);
      else if (FSelected->GetParent() != nullptr) SetSelected(FSelected->GetParent());
      break;
    case VK_ADD:
      if (FSelected != nullptr) FSelected->SetExpanded(true);
      break;
    case VK_SUBTRACT:
      if (FSelected != nullptr) FSelected->SetExpanded(false);
      break;
    default: return;
  }
  // Marks the key as used; other keys return above with Key untouched.
  Key = 0;
}

bool TCustomTreeView::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
  if (TCustomControl::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
  const int rows = static_cast<int>(Rows().size());
  const int shown = std::max(1, GetClientHeight() / std::max(1, RowHeight()));
  // One notch forward is 120, which moves three rows up. The upper limit keeps the last page full:
  // with 10 rows and 5 shown, FTopRow stays within 0 to 5.
  FTopRow = std::clamp(FTopRow - WheelDelta / WHEEL_DELTA * 3, 0, std::max(0, rows - shown));
  Invalidate();
  return true;
}

void TCustomTreeView::Dispatch(TMessage& Message) {
  if (Message.Msg == WM_GETDLGCODE) {
    // Asks for the arrow keys, which dialog handling would otherwise use to move the focus.
    Message.Result = DLGC_WANTARROWS;
    return;
  }
  // The focus rectangle in Paint depends on the focus, so it has to be redrawn on both changes.
  if (Message.Msg == WM_SETFOCUS || Message.Msg == WM_KILLFOCUS) Invalidate();
  TCustomControl::Dispatch(Message);
}

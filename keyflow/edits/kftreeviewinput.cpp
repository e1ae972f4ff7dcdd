// The Keyflow tree view's mouse and keys: check boxes and radio buttons
// toggled by click or space, multiple selection by click, Ctrl-click and
// Shift-click on chosen levels, the pressed 3-D expand button, link nodes
// that open their target, and the hint for node texts a row cuts off.
#include <algorithm>

#include "keyflow/common/KFDrawUtils.h"
#include "keyflow/edits/kftreeview.h"
#include "platform/gdi/Gdi.h"
#include "platform/os/Shell.h"
#include "platform/rtl/Lists.h"
#include "platform/vcl/ExtCtrlsTimer.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/win/Messages.h"

namespace {

// Sixteen looks at 250 ms each make about four seconds; HintTimerTick does the counting.
constexpr Cardinal kHintPeriod = 250;  // ms between the hint's looks at the pointer
constexpr int kHintTicks = 16;         // the hint goes after this many looks
constexpr int kHintTextMargin = 4;     // a text ending this close to the right edge is cut off
constexpr int kHintExtraWidth = 6;
constexpr int kHintExtraHeight = 2;
constexpr int kHintInset = 2;          // the hint text's inset from the window's top left

}  // namespace

// ---- multi-selection settings -------------------------------------------------------------------

ORV_CLASS_IMPL_PUBLISHED(TkfTVMultiSelectAttributes, TPersistent) {
  using A = TkfTVMultiSelectAttributes;
  p.Bool("Enabled", &A::GetEnabled, &A::SetEnabled, false)
      .Bool("AutoUnselect", &A::GetAutoUnselect, &A::SetAutoUnselect, true)
      .Int("MultiSelectLevel", &A::GetMultiSelectLevel, &A::SetMultiSelectLevel, 0)
      .Bool("MultiSelectCheckbox", &A::GetMultiSelectCheckbox, &A::SetMultiSelectCheckbox, true);
}

// A source of another class goes to TPersistent::Assign. The copy runs through the setters, so a
// tree attached to this object drops its selection and repaints as if the properties had been set
// by hand.
void TkfTVMultiSelectAttributes::Assign(const TPersistent* Source) {
  const auto* other = dynamic_cast<const TkfTVMultiSelectAttributes*>(Source);
  if (!other) {
    TPersistent::Assign(Source);
    return;
  }
  SetEnabled(other->FEnabled);
  SetMultiSelectCheckbox(other->FMultiSelectCheckbox);
  SetMultiSelectLevel(other->FMultiSelectLevel);
}

void TkfTVMultiSelectAttributes::SetEnabled(bool Value) {
  // The walk needs the old value of FEnabled, so it runs before the assignment below, and just on
  // a change from true to false. Without a window handle the nodes are left alone.
  if (FEnabled && !Value && TreeView && TreeView->HandleAllocated()) {
    // The multi-selection check boxes go with it; check-box kinds keep theirs.
    for (TkfTreeNode* node = TreeView->GetItems()->GetFirstNode(); node; node = node->GetNext())
      if (node->GetStateIndex() == 1 && node->GetCheckboxType() == kftvctNone && TreeView->OnMultiSelectLevel(node))
        node->SetStateIndex(-1);
  }
  FEnabled = Value;
  if (TreeView) TreeView->Invalidate();
}

void TkfTVMultiSelectAttributes::SetMultiSelectCheckbox(bool Value) {
  if (FMultiSelectCheckbox && !Value) {
    // The field must change before the call: ResetMultiSelectCheckboxes reads it back to choose
    // its nodes. With the old value it would strip the nodes off the chosen level instead of those
    // on it.
    FMultiSelectCheckbox = Value;
    if (TreeView) TreeView->ResetMultiSelectCheckboxes();
  }
  FMultiSelectCheckbox = Value;
  if (TreeView) TreeView->Invalidate();
}

void TkfTVMultiSelectAttributes::SetMultiSelectLevel(int Value) {
  FMultiSelectLevel = Value;
  if (!TreeView) return;
  // The level is already the new one here. UnselectAll works from the list and does not ask
  // OnMultiSelectLevel, so nodes picked on the old level are still cleared.
  TreeView->UnselectAll();
  // At -1 each node is on the chosen level, so with check boxes on there is no off-level box to
  // take away.
  if (Value >= 0) TreeView->ResetMultiSelectCheckboxes();
  TreeView->Invalidate();
}

// ---- multi-selection ----------------------------------------------------------------------------

bool TkfCustomTreeView::OnMultiSelectLevel(TkfTreeNode* Node) const {
  // -1 stands for all levels. With level 1, for instance, the children of root nodes qualify and
  // the roots do not. A null node gives false, which callers rely on as their null test.
  const int level = FMultiSelectAttributes->GetMultiSelectLevel();
  return Node && (level == -1 || Node->GetLevel() == level);
}

bool TkfCustomTreeView::MultiSelectCheckboxNeeded(TkfTreeNode* Node) const {
  return Node && FMultiSelectAttributes && FMultiSelectAttributes->GetEnabled() &&
         FMultiSelectAttributes->GetMultiSelectCheckbox() && OnMultiSelectLevel(Node);
}

// The one place that adds a single node to the multi-selection or takes it out, keeping the node's
// flag, its place in the list and its check box in step. Nodes off the chosen level are refused
// silently.
void TkfCustomTreeView::SetNodeMultiSelected(TkfTreeNode* Node, bool Value, bool Invalidate) {
  if (!OnMultiSelectLevel(Node)) return;
  // The box is set before the early return, so it is brought into line even when the flag already
  // has the wanted value.
  if (FMultiSelectAttributes->GetMultiSelectCheckbox()) Node->SetChecked(Value);
  // Tested after SetChecked: should that call already have brought the flag to Value, the node is
  // not added or removed a second time.
  if (Node->FMultiSelected == Value) return;
  if (Value) FMultiSelectList->Add(Node);
  else FMultiSelectList->Remove(Node);
  Node->FMultiSelected = Value;
  if (Invalidate && IsNodeVisible(Node, true)) InvalidateNode(Node);
}

int TkfCustomTreeView::GetMultiSelectListCount() const { return FMultiSelectList->GetCount(); }

TkfTreeNode* TkfCustomTreeView::GetMultiSelectNode(int Index) const {
  return static_cast<TkfTreeNode*>(FMultiSelectList->Get(Index));
}

// Empties the multi-selection except for Keep, which may be null. With A, B and C listed and Keep
// at B, the list ends as B alone; a Keep that was not selected is not added.
void TkfCustomTreeView::UnselectAll(TkfTreeNode* Keep) {
  const bool checkboxes = FMultiSelectAttributes->GetMultiSelectCheckbox();
  // A copy: unchecking a node may take it out of the list.
  std::vector<TkfTreeNode*> listed;
  for (int i = 0; i < FMultiSelectList->GetCount(); ++i)
    listed.push_back(static_cast<TkfTreeNode*>(FMultiSelectList->Get(i)));
  for (TkfTreeNode* node : listed) {
    if (node == Keep) continue;
    // The flag drops before the box is unchecked, so code reached from SetChecked already sees the
    // node as unselected.
    node->FMultiSelected = false;
    if (checkboxes) node->SetChecked(false);
    if (IsNodeVisible(node, true)) InvalidateNode(node);
  }
  FMultiSelectList->Clear();
  // Clear has thrown Keep out with the rest, so it is put back if its flag is still set. Otherwise
  // flag and list would disagree.
  if (Keep && Keep->FMultiSelected) FMultiSelectList->Add(Keep);
}

// Takes the multi-selection check boxes off the nodes that no longer show
// one. A node with a check-box kind of its own keeps its box and its state.
void TkfCustomTreeView::ResetMultiSelectCheckboxes() {
  if (!HandleAllocated()) return;
  const bool checkboxes = FMultiSelectAttributes->GetMultiSelectCheckbox();
  for (TkfTreeNode* node = FTreeNodes->GetFirstNode(); node; node = node->GetNext()) {
    // With check boxes on, nodes on the chosen level are skipped and the others lose their box.
    // With them off it is the reverse: the nodes on the level lose theirs.
    if (checkboxes ? OnMultiSelectLevel(node) : !OnMultiSelectLevel(node)) continue;
    if (node->GetCheckboxType() != kftvctNone) continue;
    node->SetChecked(false);
    // The state index goes last, so a state image that unchecking may have left is taken off too.
    node->SetStateIndex(-1);
  }
}

// ---- mouse --------------------------------------------------------------------------------------

void TkfCustomTreeView::ToggleCheck(TkfTreeNode* Node) {
  const bool designing = ComponentState().Contains(csDesigning);
  // A radio button is set to checked whatever its state, so a second click on it does not clear
  // it.
  if (Node->IsRadioGroup()) {
    if (!designing) Node->SetGrayed(false);
    Node->SetChecked(true);
  } else if (FOptions.Contains(kftvo3StateCheckbox)) {
    // Unchecked, checked, checked and grayed, unchecked.
    if (Node->GetChecked() && !Node->GetGrayed()) {
      // The second of the three steps: the node stays checked and just turns gray. The next toggle
      // finds it grayed and goes to the branch below, which unchecks it and takes the gray off.
      Node->SetGrayed(true);
    } else {
      Node->SetChecked(!Node->GetChecked());
      Node->SetGrayed(false);
    }
  } else {
    Node->SetChecked(!Node->GetChecked());
    if (!designing) Node->SetGrayed(false);
  }
}

bool TkfCustomTreeView::OverExpandButton(TkfTreeNode* Node, int X, int Y) const {
  if (!Node) return false;
  // X and Y are client coordinates. The row test comes first and spares the window a message when
  // the pointer is above or below the node.
  const TRect row = Node->DisplayRect(false);
  if (Y < row.top || Y >= row.bottom) return false;
  TVHITTESTINFO hit;
  hit.pt = POINT{X, Y};
  SendMessage(FHandle, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
  // Both tests are needed: the pointer must be on a button, and that button must belong to this
  // node and not to a neighbour.
  return hit.hItem == Node->GetItemId() && (hit.flags & TVHT_ONITEMBUTTON);
}

// The button press is held here, with the mouse captured, so that the
// window neither expands nor collapses before the button comes up over it.
void TkfCustomTreeView::TrackButtonPress(int X, int Y) {
  if (!MouseNode) return;
  // Down means that the button is held and the pointer is over it. It follows the pointer during
  // the loop and is false again on return.
  Down = true;
  InvalidateNode(MouseNode);
  SetCapture(FHandle);
  // Losing the capture ends the loop, whether through the release below or because another window
  // took it.
  while (GetCapture() == FHandle) {
    MSG m;
    if (!GetMessage(&m, nullptr, 0, 0)) {
      // GetMessage returns 0 for WM_QUIT and has then removed it from the queue. Posting it again
      // lets the outer message loop end as well.
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    if (m.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    switch (m.message) {
      case WM_MOUSEMOVE:
        Down = OverExpandButton(MouseNode, GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam));
        InvalidateNode(MouseNode);
        // Moves are used up here and not dispatched, so neither MouseMove nor the window sees them
        // while the button is held.
        continue;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
      case WM_RBUTTONDOWN:
      case WM_RBUTTONDBLCLK:
      case WM_MBUTTONDOWN:
      // Further presses are swallowed, so a second mouse button cannot start another action inside
      // this loop.
      case WM_MBUTTONDBLCLK: continue;
      case WM_LBUTTONUP: {
        Down = false;
        TkfTreeNode* node = MouseNode;
        InvalidateNode(node);
        // The node toggles just when the release is over the same button; sliding off before
        // letting go cancels the press.
        if (OverExpandButton(node, GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam))) {
          if (node->GetExpanded()) {
            if (FAutoExpand) node->SetSelected(true);
            node->Collapse(false);
          } else {
            node->Expand(false);
          }
        }
        DispatchMessage(&m);
        // Giving up the capture makes the loop condition false, so the continue leaves the loop.
        ReleaseCapture();
        continue;
      }
      default:
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
  }
  // The quit paths break out with the capture still held; after a normal release there is nothing
  // left to do here.
  if (GetCapture() == FHandle) ReleaseCapture();
  Down = false;
}

void TkfCustomTreeView::WMLButtonDownTree(TMessage& M) {
  const int x = GET_X_LPARAM(M.LParam), y = GET_Y_LPARAM(M.LParam);
  // Taken before the window moves the selection. MouseDown compares against it to tell a click on
  // the already selected label from a click that selects.
  BeforeMouseDownNode = GetSelected();
  // MouseDown toggles a check box just when the node under the pointer is still this one.
  ClickedNode = GetNodeAt(x, y);
  const TkfHitTests hit = GetHitTestInfoAt(x, y);
  if (hit.Contains(kfhtOnButton) && FOptions.Contains(kftvoExpandButtons3D)) {
    MouseNode = ClickedNode;
    TrackButtonPress(x, y);
    MouseNode = nullptr;
    return;
  }
  if (!hit.Contains(kfhtOnButton)) Invalidate();
  // Cleared before the dispatch, because a drag is reported while the window handles the press and
  // must not be mistaken for an older one.
  FDragged = false;
  FDragNode = nullptr;
  // The window handles the press itself and reports a drag: the platform's
  // automatic drag stays out of it.
  const TControlState before = GetControlState();
  TControlState marked = before;
  marked.Include(csLButtonDown);
  SetControlState(marked);
  TWinControl::Dispatch(M);
  // The flag is taken off just if this method put it on. The state is read afresh, so other
  // changes made during the dispatch survive.
  if (!before.Contains(csLButtonDown)) {
    TControlState after = GetControlState();
    after.Exclude(csLButtonDown);
    SetControlState(after);
  }
  if (GetDragMode() == dmAutomatic && GetDragKind() == dkDrag && HandleAllocated()) {
    SetFocus();
    // The dragged node takes focus and selection before BeginDrag. The return skips the release
    // sent further down, since the button is still in use by the drag.
    if (FDragged && FDragNode) {
      TkfTreeNode* node = FDragNode;
      node->SetFocused(true);
      node->SetSelected(true);
      BeginDrag(false);
      FDragNode = nullptr;
      return;
    }
  }
  // The window waits inside the press for a drag or the release and takes
  // the release from the queue: without a drag the control gets it here, so
  // that OnMouseUp and the link nodes see every click.
  if (HandleAllocated() && !FDragged && !hit.Contains(kfhtOnButton) && GetKeyState(VK_LBUTTON) >= 0) {
    POINT pt;
    GetCursorPos(&pt);
    ::ScreenToClient(FHandle, &pt);
    // The release is sent for where the pointer is now, not where the press was, so MouseUp looks
    // up the node at the present position.
    Perform(WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
  }
  FDragNode = nullptr;
}

TDragImageList* TkfCustomTreeView::GetDragImages() {
  // An empty list counts as no picture: DoEndDrag clears the list but keeps the object for the
  // next drag.
  return FDragImage && FDragImage->GetCount() > 0 ? FDragImage.get() : nullptr;
}

// The picture of the dragged node (or the node under the pointer) goes into
// a 32 by 32 list, held 2 pixels in from its top left.
void TkfCustomTreeView::DoStartDrag(TDragObject*& DragObject) {
  if (!FDragImage) FDragImage = std::make_unique<TDragImageList>(nullptr, 32, 32);
  FDragImage->Clear();
  TkfTreeNode* node = FDragNode;
  if (node == nullptr && HandleAllocated()) {
    POINT pt;
    GetCursorPos(&pt);
    ::ScreenToClient(FHandle, &pt);
    node = GetNodeAt(pt.x, pt.y);
  }
  if (node != nullptr && HandleAllocated()) {
    // The window makes a new image list for this message and leaves it to the caller, hence the
    // ImageList_Destroy once it is drawn.
    if (auto* image = reinterpret_cast<HIMAGELIST>(
            SendMessage(FHandle, TVM_CREATEDRAGIMAGE, 0, reinterpret_cast<LPARAM>(node->GetItemId())))) {
      TBitmap picture;
      picture.SetSize(FDragImage->GetWidth(), FDragImage->GetHeight());
      picture.GetCanvas()->GetBrush()->SetColor(clWhite);
      picture.GetCanvas()->FillRect(TRect{0, 0, picture.GetWidth(), picture.GetHeight()});
      ImageList_Draw(image, 0, picture.GetCanvas()->GetHandle(), 0, 0, ILD_NORMAL);
      ImageList_Destroy(image);
      FDragImage->Add(&picture, nullptr);
      FDragImage->SetDragImage(0, 2, 2);
    }
  }
  TControl::DoStartDrag(DragObject);
}

// The node under the pointer becomes the drop target before OnDragOver
// decides; leaving the tree clears it.
void TkfCustomTreeView::DragOver(TObject* Source, int X, int Y, TDragState State, bool& Accept) {
  if (HandleAllocated()) {
    TkfTreeNode* target = State == dsDragLeave ? nullptr : GetNodeAt(X, Y);
    // Moves within one node do not set the drop target again, unless the node is the one
    // remembered in FLastDropTarget. That memory is cleared in the same step.
    if (target != GetDropTarget() || target == FLastDropTarget) {
      FLastDropTarget = nullptr;
      SetDropTarget(target);
    }
  }
  TControl::DragOver(Source, X, Y, State, Accept);
}

void TkfCustomTreeView::DragDrop(TObject* Source, int X, int Y) {
  FLastDropTarget = nullptr;
  TControl::DragDrop(Source, X, Y);
}

void TkfCustomTreeView::DoEndDrag(TObject* Target, int X, int Y) {
  FLastDropTarget = nullptr;
  TControl::DoEndDrag(Target, X, Y);
  // Cleared after the inherited call, so the drop target still stands while that call runs.
  if (HandleAllocated()) SetDropTarget(nullptr);
  if (FDragImage) FDragImage->Clear();
  FDragged = false;
}

void TkfCustomTreeView::WMLButtonDblClkTree(TMessage& M) {
  if (FOptions.Contains(kftvoExpandOnDblClk)) {
    TWinControl::Dispatch(M);
    return;
  }
  // Without the window's handling the node neither expands nor collapses.
  TShiftState shift = KeysToShiftState(static_cast<WORD>(M.WParam));
  shift.Include(ssDouble);
  // MouseDown fires its two events for a left double click and then returns, so no check box or
  // multi-selection changes here.
  MouseDown(mbLeft, shift, GET_X_LPARAM(M.LParam), GET_Y_LPARAM(M.LParam));
}

void TkfCustomTreeView::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TkfTreeNode* node = GetNodeAt(X, Y);
  if (OnMouseDown) OnMouseDown(this, node, Button, Shift, X, Y);
  if (Shift.Contains(ssDouble) && OnDblClick) OnDblClick(this, node, Button, Shift, X, Y);
  // The events above have fired by now. A left double click, a right click without
  // FRightClickSelects and a click on no node stop here.
  if (!node || (Button == mbLeft && Shift.Contains(ssDouble)) || (Button == mbRight && !FRightClickSelects)) return;
  const TkfHitTests hit = GetHitTestInfoAt(X, Y);

  if (hit.Contains(kfhtOnLabel) && node == BeforeMouseDownNode && FOptions.Contains(kftvoEditText)) {
    HideHintWindow();
    LastHintNode = nullptr;
    // The window does not see a label where the image would be.
    if (FImages && node->GetImageIndex() == -2) node->EditText();
  }

  if (hit.Contains(kfhtOnStateIcon) && node == ClickedNode && HasCheckbox(node) && !FReadOnly) {
    ToggleCheck(node);
    // Returning here keeps a click on the box from changing the multi-selection or the anchor in
    // LastSelectedNode.
    return;
  }

  TkfTVMultiSelectAttributes* multi = FMultiSelectAttributes.get();
  const bool ctrl = Shift.Contains(ssCtrl), shift = Shift.Contains(ssShift);
  if (!FDragNode && multi->GetEnabled()) {
    // With row selection the whole row right of the expand button counts; otherwise the click must
    // be on the item or its label.
    const bool counts = IsRowSelect() ? X >= ButtonColumn(node).right
                                      : hit.Contains(kfhtOnItem) || hit.Contains(kfhtOnLabel);
    if (counts) {
      TkfTreeNode* anchor = LastSelectedNode;
      // A Shift range runs among siblings, so an anchor under another parent, or no anchor, gives
      // no range.
      const bool sameParent = anchor && anchor->GetParent() == node->GetParent();
      if (!ctrl && multi->GetAutoUnselect()) {
        // The anchor is spared because the new range starts or ends at it; the rest of the old
        // range goes.
        if (shift && sameParent) UnselectAll(anchor);
        else if (OnMultiSelectLevel(node)) UnselectAll();
      }
      if (!shift) {
        // With AutoUnselect a plain click has just cleared the flags, so the negation always
        // selects a node on the chosen level. With Ctrl nothing was cleared, so the click toggles.
        // Without either, the multi-selection stays as it is.
        if (multi->GetAutoUnselect() || ctrl) SetNodeMultiSelected(node, !node->FMultiSelected, true);
        if (!node->GetSelected()) node->SetSelected(true);
      } else if (sameParent) {
        // The walk goes forward through the siblings, so the lower index must come first. With the
        // anchor at 5 and a click on 2 it runs from 2 to 5, both ends included.
        TkfTreeNode* from = anchor->GetIndex() <= node->GetIndex() ? anchor : node;
        TkfTreeNode* to = from == anchor ? node : anchor;
        for (TkfTreeNode* n = from; n; n = n->GetNextSibling()) {
          SetNodeMultiSelected(n, true, true);
          if (n == to) break;
        }
        if (!multi->GetAutoUnselect()) SetNodeMultiSelected(anchor, true, true);
        if (!node->GetSelected()) node->SetSelected(true);
      }
    }
  }
  // A Shift-click leaves the anchor in place. With AutoUnselect, a click on 2, then Shift-click on
  // 5 and on 3, selects 2 to 5 and then 2 to 3.
  if (multi->GetEnabled() && !shift) LastSelectedNode = node;
}

void TkfCustomTreeView::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TkfTreeNode* node = GetNodeAt(X, Y);
  if (OnMouseUp) OnMouseUp(this, node, Button, Shift, X, Y);
  if (Button != mbLeft || !FOptions.Contains(kftvoAutoURL) || !node || node->GetStringData().empty()) return;
  if (!GetHitTestInfoAt(X, Y).Contains(kfhtOnItem)) return;
  Screen->SetCursor(crHourGlass);
  try {
    ShellExecute(FHandle, u"OPEN", node->GetStringData().c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  } catch (...) {
    // The cursor is put back on the failure path too; otherwise the hourglass would stay for the
    // whole application.
    Screen->SetCursor(crDefault);
    throw;
  }
  Screen->SetCursor(crDefault);
}

void TkfCustomTreeView::MouseMove(TShiftState Shift, int X, int Y) {
  TkfTreeNode* node = GetNodeAt(X, Y);
  if (OnMouseMove) OnMouseMove(this, node, Shift, X, Y);
  if (kfUseThemes(this)) {
    // Hot check boxes follow the pointer.
    const TkfHitTests hit = GetHitTestInfoAt(X, Y);
    // Repaints are limited to moves that change the node or the part of it under the pointer. The
    // node left behind is redrawn as well, to lose its hot look.
    if (node != LastMouseMoveNode || hit != LastMouseHitTest) {
      if (node && node->GetCheckboxType() != kftvctNone) InvalidateNode(node);
      InvalidateNode(LastMouseMoveNode);
    }
    LastMouseMoveNode = node;
    LastMouseHitTest = hit;
  }
  if (FOptions.Contains(kftvoAutoURL)) {
    // The same conditions as in MouseUp, so the hand shows where a left click would open the
    // target.
    const bool link = node && !node->GetStringData().empty() && GetHitTestInfoAt(X, Y).Contains(kfhtOnItem);
    SetCursor(link ? crHandPoint : crDefault);
  }
  if (FOptions.Contains(kftvoToolTips)) ShowNodeHint(node);
}

// ---- keys ---------------------------------------------------------------------------------------

void TkfCustomTreeView::KeyDown(WORD& Key, TShiftState Shift) {
  TWinControl::KeyDown(Key, Shift);
  // Key is passed by reference and tested after the inherited call, which may have changed it.
  // During label editing the space belongs to the text.
  if (Key != VK_SPACE || EditNode) return;
  TkfTreeNode* selected = GetSelected();
  if (!selected) return;
  TkfTVMultiSelectAttributes* multi = FMultiSelectAttributes.get();
  // Space works the check box unless multi-selection is on without boxes and the node is on a
  // chosen level. In that case Ctrl+Space flips the node's selection, and a plain space passes on
  // untouched.
  if (!multi->GetEnabled() || multi->GetMultiSelectCheckbox() || !OnMultiSelectLevel(selected)) {
    if (!FReadOnly) ToggleCheck(selected);
    Key = 0;
  } else if (Shift.Contains(ssCtrl)) {
    selected->SetMultiSelected(!selected->GetMultiSelected());
  }
}

// ---- hint ---------------------------------------------------------------------------------------

void TkfCustomTreeView::ShowNodeHint(TkfTreeNode* Node) {
  // This runs on each mouse move. The test against LastHintNode keeps a hint from being rebuilt
  // under a resting pointer, and from coming back once it has timed out.
  if (!Node || Node == EditNode || Node == LastHintNode) return;
  HideHintWindow();
  const TRect text = Node->DisplayRect(true);
  // Measured on a context of its own: the control canvas belongs to painting.
  SIZE size{0, 0};
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ oldFont = SelectObject(dc, GetFont()->GetHandle());
  const String& caption = Node->GetText();
  GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &size);
  // The old font goes back before the context is deleted, because the selected one still belongs
  // to the control.
  SelectObject(dc, oldFont);
  DeleteDC(dc);
  // With a client width of 200, a text starting at 150 fits up to a width of 46; at 47 it gets a
  // hint.
  if (GetClientWidth() - kHintTextMargin >= size.cx + text.left) {
    LastHintNode = nullptr;
    return;
  }
  const TPoint at = ClientToScreen(TPoint{text.left - 1, text.top - 2});
  const TRect rect{at.x, at.y, at.x + size.cx + kHintExtraWidth, at.y + size.cy + kHintExtraHeight};
  // The timer is made on first need, owned by the tree, and then switched on and off.
  // HideHintWindow above has just switched it off.
  if (!HintTimer) {
    HintTimer = new TTimer(this);
    HintTimer->SetInterval(kHintPeriod);
    HintTimer->SetOnTimer([this](TObject* sender) { HintTimerTick(sender); });
  }
  HintTimer->SetEnabled(true);
  LastHintNode = Node;
  HintWindow = CreateHintWindow(Node);
  HintWindow->ActivateHint(rect, Node->GetText());
}

void TkfCustomTreeView::HintTimerTick(TObject*) {
  POINT pt;
  GetCursorPos(&pt);
  RECT bounds{0, 0, 0, 0};
  if (HandleAllocated()) GetWindowRect(FHandle, &bounds);
  if (!HandleAllocated() || pt.x < bounds.left || pt.x >= bounds.right || pt.y < bounds.top || pt.y >= bounds.bottom) {
    HideHintWindow();
    // Forgetting the node lets its hint show again when the pointer comes back to the tree.
    LastHintNode = nullptr;
    return;
  }
  // The count rises before the test, so the hint goes on the 17th tick. LastHintNode is kept, so
  // the same node does not raise its hint again at once.
  if (++HintTimerCount > kHintTicks) HideHintWindow();
}

void TkfCustomTreeView::HideHintWindow() {
  // Starting from zero gives the next hint its full time.
  HintTimerCount = 0;
  delete HintWindow;
  HintWindow = nullptr;
  // The timer stays for the next hint (it may be the caller).
  if (HintTimer) HintTimer->SetEnabled(false);
}

THintWindow* TkfCustomTreeView::CreateHintWindow(TkfTreeNode* Node) {
  // The tree is the owner, and Paint reaches the tree's options through it. HideHintWindow deletes
  // the window long before the tree goes.
  auto* hint = new TkfTreeHintWindow(this);
  hint->Node = Node;
  hint->SetColor(clInfoBk);
  hint->GetFont()->Assign(GetFont());
  // Set after Assign, which would otherwise bring back the tree's own font colour.
  hint->GetFont()->SetColor(clInfoText);
  hint->GetCanvas()->GetPen()->SetColor(clBlack);
  return hint;
}

ORV_COMPONENT_IMPL(TkfTreeHintWindow, THintWindow)

void TkfTreeHintWindow::Paint() {
  TCanvas* canvas = GetCanvas();
  TRect r = GetClientRect();
  canvas->GetBrush()->SetColor(GetColor());
  canvas->FillRect(r);
  canvas->GetFont()->Assign(GetFont());
  auto* view = dynamic_cast<TkfCustomTreeView*>(GetOwner());
  const bool link = Node && view && view->GetOptions().Contains(kftvoAutoURL) && !Node->GetStringData().empty();
  if (link) {
    canvas->GetFont()->SetColor(clBlue);
    canvas->GetFont()->SetStyle(TFontStyles{fsUnderline});
  } else {
    canvas->GetFont()->SetColor(clInfoText);
  }
  // A clear brush lets the text go over the filled background without painting boxes behind the
  // letters.
  canvas->GetBrush()->SetStyle(bsClear);
  r.left += kHintInset;
  r.top += kHintInset;
  String text = GetText();
  canvas->TextRect(r, text, TTextFormat{tfLeft, tfWordBreak, tfNoPrefix});
}

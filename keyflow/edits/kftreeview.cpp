// The Keyflow tree view control: window styles and options, the window's
// notifications, the delayed change, label editing, dragging and the nodes
// kept across a window re-creation.
#include "keyflow/edits/kftreeview.h"

#include <algorithm>

#include "platform/classes/ClassRegistry.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/LanguageCollation.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/ExtCtrlsTimer.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "platform/win/Messages.h"

namespace {

// Window property under which a label editor keeps a pointer to its tree view. EditProc is a
// static function and has no other way to find the view. CNNotify sets the property when an edit
// begins and removes it when the edit ends.
constexpr Char kEditOwnerProp[] = u"kfTreeViewEditOwner";

// The empty 16 by 16 state image list all tree views share: it makes the
// window keep a state slot for every node with a state index.
HIMAGELIST gStateImages = nullptr;
// Counts the live tree views. The constructor that raises it from 0 creates the shared list and
// the destructor that brings it back to 0 destroys it. It is a plain int without a lock, so it
// relies on views being made and freed on one thread.
int gStateImageUsers = 0;

}  // namespace

ORV_ENUM_TYPEINFO(TkfTreeViewOption, u"kftvoExpandOnDblClk", u"kftvoExpandButtons3D", u"kftvoFlatCheckBoxes",
                  u"kftvoHideSelection", u"kftvoRowSelect", u"kftvoShowButtons", u"kftvoShowLines",
                  u"kftvoShowRoot", u"kftvoHotTrack", u"kftvoAutoURL", u"kftvoToolTips", u"kftvoEditText",
                  u"kftvo3StateCheckbox")
ORV_SET_TYPEINFO(TkfTreeViewOptions, TkfTreeViewOption)
ORV_ENUM_TYPEINFO(TkfSortType, u"kftstNone", u"kftstData", u"kftstText", u"kftstBoth")

namespace {
// Serves both as the declared default of the Options property and as the constructor's starting
// value, so the two cannot drift apart.
const TkfTreeViewOptions kDefaultOptions{kftvoExpandOnDblClk, kftvoHideSelection, kftvoShowButtons,
                                         kftvoShowLines,      kftvoShowRoot,      kftvoToolTips};
}

ORV_COMPONENT_IMPL_PUBLISHED(TkfCustomTreeView, TWinControl) {
  using V = TkfCustomTreeView;
  // The last argument of the value entries is the declared default, which has to match what the
  // constructor sets, as with TabStop true and ParentColor false. Indent declares none, because
  // its value is read from the window.
  p.Bool("AutoExpand", &V::GetAutoExpand, &V::SetAutoExpand, false)
      .Enum("BorderStyle", &V::GetBorderStyle, &V::SetBorderStyle, bsSingle)
      .Int("ChangeDelay", &V::GetChangeDelay, &V::SetChangeDelay, 0)
      .Int("LineColor", &V::GetLineColor, &V::SetLineColor, clBtnShadow, TypeInfoOf<TColor>())
      .Int("InactiveFocusColor", &V::GetInactiveFocusColor, &V::SetInactiveFocusColor, clBtnFace,
           TypeInfoOf<TColor>())
      .Bool("DisableThemes", &V::GetDisableThemes, &V::SetDisableThemes, false)
      .Set("Options", &V::GetOptions, &V::SetOptions, kDefaultOptions)
      .Object("Items", &V::GetItems, &V::SetItems)
      .Bool("ReadOnly", &V::GetReadOnly, &V::SetReadOnly, false)
      .Bool("RightClickSelects", &V::GetRightClickSelects, &V::SetRightClickSelects, false)
      .Enum("SortType", &V::GetSortType, &V::SetSortType, kftstNone)
      .Bool("StreamExpandedNode", &V::GetStreamExpandedNode, &V::SetStreamExpandedNode, false)
      .Bool("UsePaintBuffering", &V::GetUsePaintBuffering, &V::SetUsePaintBuffering, false)
      .Event("OnChange", &V::OnChange)
      .Event("OnChanging", &V::OnChanging)
      .Event("OnCollapsing", &V::OnCollapsing)
      .Event("OnCollapsed", &V::OnCollapsed)
      .Event("OnCompare", &V::OnCompare)
      .Event("OnDeletion", &V::OnDeletion)
      .Event("OnEdited", &V::OnEdited)
      .Event("OnEditing", &V::OnEditing)
      .Event("OnExpanding", &V::OnExpanding)
      .Event("OnExpanded", &V::OnExpanded)
      .Event("OnGetImageIndex", &V::OnGetImageIndex)
      .Event("OnGetSelectedIndex", &V::OnGetSelectedIndex)
      .Object("MultiSelectAttributes", &V::GetMultiSelectAttributes, &V::SetMultiSelectAttributes)
      .Event("OnToggleCheckbox", &V::OnToggleCheckbox)
      .Event("OnCalcNodeAttributes", &V::OnCalcNodeAttributes)
      .Event("OnDrawText", &V::OnDrawText)
      .Object("Images", &V::GetImages, &V::SetImages)
      .Object("StateImages", &V::GetStateImages, &V::SetStateImages)
      .Int("Indent", &V::GetIndent, &V::SetIndent, NoDefault)
      .Bool("ParentColor", &V::GetParentColor, &V::SetParentColor, false)
      .Bool("TabStop", &V::GetTabStop, &V::SetTabStop, true);
}
ORV_COMPONENT_IMPL(TkfTreeView, TkfCustomTreeView)
// Form data creates it by its class name.
ORV_UNIT(TkfTreeViewClass, UnitLevel::KeyflowEdits, 5, [] { RegisterClass(TkfTreeView::StaticClass()); },
         [] { UnRegisterClass(TkfTreeView::StaticClass()); });

// Builds the helper objects and starting values; the window itself comes later, through
// CreateParams and CreateWnd. Setters used before then mostly just store their value for those two
// to apply.
TkfCustomTreeView::TkfCustomTreeView(TComponent* AOwner) : TWinControl(AOwner) {
  INITCOMMONCONTROLSEX icc;
  icc.dwICC = ICC_TREEVIEW_CLASSES;
  InitCommonControlsEx(&icc);
  FWidth = 121;
  FHeight = 97;
  SetTabStop(true);
  FParentColor = false;
  FColor = clWindow;
  FControlStyle = TControlStyle{csDisplayDragImage, csClickEvents, csDoubleClicks};
  FOptions = kDefaultOptions;
  FTreeNodes = std::make_unique<TkfTreeNodes>(this);
  FMultiSelectList = std::make_unique<TList>();
  // The timer is owned by this component, which is why the destructor does not delete it.
  FChangeTimer = new TTimer(this);
  FChangeTimer->SetEnabled(false);
  // The interval is also the storage of ChangeDelay. Zero means no delay: CNNotify then calls
  // DoChange directly and leaves the timer off.
  FChangeTimer->SetInterval(0);
  FChangeTimer->SetOnTimer([this](TObject* sender) { ChangeTimerFired(sender); });
  FImageChangeLink = std::make_unique<TChangeLink>();
  // Both links lead to HandImages, since a change in either list can alter the slot sizes the
  // window lays its items out with.
  FImageChangeLink->OnChange = [this](TObject*) { HandImages(); };
  FStateChangeLink = std::make_unique<TChangeLink>();
  FStateChangeLink->OnChange = [this](TObject*) { HandImages(); };
  FMultiSelectAttributes = std::make_unique<TkfTVMultiSelectAttributes>(this);
  FCanvas = std::make_unique<TControlCanvas>();
  FCanvas->SetControl(this);
  if (gStateImageUsers++ == 0) gStateImages = ImageList_Create(16, 16, 0, 0, 1);
}

HIMAGELIST TkfCustomTreeView::BuiltInStateImages() { return gStateImages; }

TCanvas* TkfCustomTreeView::GetCanvas() const { return FCanvas.get(); }

// The order matters here: nodes go while the window still exists, then the window, then the image
// lists it was using, and the node collection last.
TkfCustomTreeView::~TkfCustomTreeView() {
  HideHintWindow();
  FTreeNodes->InDestroy = true;
  // Makes the TVN_DELETEITEM branch of CNNotify delete nodes directly instead of going through
  // FTreeNodes->Delete while the collection is being cleared.
  FStateChanging = true;
  // Clearing before DestroyHandle also leaves DestroyWnd with no nodes to save for a window that
  // will not come back.
  FTreeNodes->Clear();
  DestroyHandle();
  // The image lists may outlive this view, so they must drop their pointers to the links before
  // the links are freed with it.
  if (FImages) FImages->UnRegisterChanges(FImageChangeLink.get());
  if (FStateImages) FStateImages->UnRegisterChanges(FStateChangeLink.get());
  if (FImageLayout) ImageList_Destroy(FImageLayout);
  if (FStateLayout) ImageList_Destroy(FStateLayout);
  FCanvas.reset();
  if (--gStateImageUsers == 0) {
    ImageList_Destroy(gStateImages);
    gStateImages = nullptr;
  }
  // Notifications sent while the window is destroyed still reach CNNotify, which uses FTreeNodes
  // without a null test, so the collection has to outlive the window.
  FTreeNodes.reset();
}

// ---- window ---------------------------------------------------------------------------------

void TkfCustomTreeView::CreateParams(TCreateParams& Params) {
  // Turns the stored options into window styles for a new window. SetOptions, SetReadOnly and
  // SetAutoExpand switch the same bits on a live window, so a new option with a style has to be
  // handled in both places.
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, WC_TREEVIEW);
  // Without these two class styles a resize does not repaint the whole client area.
  Params.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
  if (FBorderStyle == bsSingle) Params.Style |= WS_BORDER;
  if (FOptions.Contains(kftvoShowLines)) Params.Style |= TVS_HASLINES;
  if (FOptions.Contains(kftvoShowRoot)) Params.Style |= TVS_LINESATROOT;
  if (FOptions.Contains(kftvoShowButtons)) Params.Style |= TVS_HASBUTTONS;
  // Label editing needs both the option and a view that is not read-only.
  if (FOptions.Contains(kftvoEditText) && !FReadOnly) Params.Style |= TVS_EDITLABELS;
  // The option and the style have opposite senses: hiding the selection means leaving the style
  // out.
  if (!FOptions.Contains(kftvoHideSelection)) Params.Style |= TVS_SHOWSELALWAYS;
  if (GetDragMode() == dmManual) Params.Style |= TVS_DISABLEDRAGDROP;
  if (FOptions.Contains(kftvoHotTrack)) Params.Style |= TVS_TRACKSELECT;
  if (FOptions.Contains(kftvoRowSelect)) Params.Style |= TVS_FULLROWSELECT;
  if (FAutoExpand) Params.Style |= TVS_SINGLEEXPAND;
  // These two are set whatever the options say; kftvoToolTips does not change the window's style.
  Params.Style |= TVS_NOTOOLTIPS | TVS_CHECKBOXES;
}

void TkfCustomTreeView::CreateWnd() {
  // From here on the view is in normal running, so a deleted item takes its node out through
  // FTreeNodes again.
  FStateChanging = false;
  TWinControl::CreateWnd();
  SendMessage(FHandle, TVM_SETBKCOLOR, 0, static_cast<LPARAM>(ColorToRGB(GetColor())));
  SendMessage(FHandle, TVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(ColorToRGB(GetFont()->GetColor())));
  // The image slots are handed over before the nodes return, so the items are laid out with the
  // right sizes from the start.
  HandImages();
  if (FSavedNodes) {
    // Moved into a local first, so FSavedNodes is already empty if restoring throws, and a later
    // CreateWnd does not add the same nodes again.
    std::unique_ptr<std::vector<SavedNode>> saved = std::move(FSavedNodes);
    FTreeNodes->BeginUpdate();
    try {
      for (const SavedNode& root : *saved) RestoreNode(FTreeNodes->Add(nullptr, String()), root);
    } catch (...) {
      // Ends the update on the failing path too, so that BeginUpdate and EndUpdate stay paired.
      FTreeNodes->EndUpdate();
      throw;
    }
    FTreeNodes->EndUpdate();
    const int count = FTreeNodes->GetCount();
    // The saved numbers are absolute indexes, because the old node objects are gone. Index 0 needs
    // no scrolling: a freshly filled tree already starts there. The count check guards against an
    // index past the end.
    if (FSaveTopIndex > 0 && FSaveTopIndex < count) SetTopItem(FTreeNodes->NodeFromAbsoluteIndex(FSaveTopIndex));
    // -1 means nothing was selected when the old window went away. With 5 nodes, saved indexes 0
    // to 4 are accepted.
    if (FSaveIndex >= 0 && FSaveIndex < count) SetSelected(FTreeNodes->NodeFromAbsoluteIndex(FSaveIndex));
    FSaveTopIndex = 0;
    FSaveIndex = 0;
  }
  // -1 marks that no indent is kept. This stands outside the block above, so a tree without nodes
  // gets its indent back as well.
  if (FSaveIndent != -1) {
    SetIndent(FSaveIndent);
    FSaveIndent = -1;
  }
}

// The window holds the hierarchy, so destroying it would lose the nodes: their
// values are kept here, in full, and come back as new nodes in CreateWnd.
void TkfCustomTreeView::DestroyWnd() {
  // Item deletions during the teardown must free the nodes directly; see the TVN_DELETEITEM branch
  // of CNNotify.
  FStateChanging = true;
  if (FTreeNodes->GetCount() > 0) {
    auto saved = std::make_unique<std::vector<SavedNode>>();
    for (TkfTreeNode* node = FTreeNodes->GetFirstNode(); node; node = node->GetNextSibling()) {
      saved->emplace_back();
      // The reference to back() stays good during the call, since SaveNode grows the children of
      // that entry and not this vector.
      SaveNode(node, saved->back());
    }
    // The top and selected items have to be read before Clear, while the window still knows them.
    TkfTreeNode* top = GetTopItem();
    TkfTreeNode* selected = GetSelected();
    FSaveTopIndex = top ? top->GetAbsoluteIndex() : 0;
    FSaveIndex = selected ? selected->GetAbsoluteIndex() : -1;
    FSavedNodes = std::move(saved);
  }
  // Must be read while the window lives: without a handle GetIndent returns FSaveIndent itself.
  FSaveIndent = GetIndent();
  FTreeNodes->Clear();
  TWinControl::DestroyWnd();
  FStateChanging = false;
}

// Copies one node and then, by recursion, its subtree in sibling order. The fields are read
// directly, but the expanded state comes from GetExpanded. FData is copied as it stands.
void TkfCustomTreeView::SaveNode(TkfTreeNode* Node, SavedNode& Saved) {
  Saved.Text = Node->FText;
  Saved.StringData = Node->FStringData1;
  Saved.StringData2 = Node->FStringData2;
  Saved.Data = Node->FData;
  Saved.ImageIndex = Node->FImageIndex;
  Saved.SelectedIndex = Node->FSelectedIndex;
  Saved.StateIndex = Node->FStateIndex;
  Saved.OverlayIndex = Node->FOverlayIndex;
  Saved.CheckboxType = Node->FCheckboxType;
  Saved.Checked = Node->FChecked;
  Saved.Grayed = Node->FGrayed;
  Saved.Expanded = Node->GetExpanded();
  for (TkfTreeNode* child = Node->GetFirstChild(); child; child = child->GetNextSibling()) {
    Saved.Children.emplace_back();
    SaveNode(child, Saved.Children.back());
  }
}

// Mirror of SaveNode: fills a node already added to the tree, then adds and fills its children. A
// value added to SavedNode has to be handled in both. The saved top and selected indexes in
// CreateWnd count on the nodes coming back in the saved order.
void TkfCustomTreeView::RestoreNode(TkfTreeNode* Node, const SavedNode& Saved) {
  // The values go straight into the node: a re-creation fires no change events.
  Node->FText = Saved.Text;
  Node->FStringData1 = Saved.StringData;
  Node->FStringData2 = Saved.StringData2;
  Node->FData = Saved.Data;
  Node->FImageIndex = Saved.ImageIndex;
  Node->FSelectedIndex = Saved.SelectedIndex;
  Node->FCheckboxType = Saved.CheckboxType;
  Node->FChecked = Saved.Checked;
  Node->FGrayed = Saved.Grayed;
  Node->SetStateIndex(Saved.StateIndex);
  Node->SetOverlayIndex(Saved.OverlayIndex);
  for (const SavedNode& child : Saved.Children) RestoreNode(FTreeNodes->AddChild(Node, String()), child);
  // Expanding comes after the children are added, because the window does not expand an item that
  // has none. Inner nodes are therefore expanded before their parents.
  if (Saved.Expanded && !Saved.Children.empty()) {
    const bool manual = FManualNotify;
    // With this flag CNNotify ignores the expanding and expanded notifications, so no event fires
    // and DoExpanding cannot refuse. The previous value is put back rather than false, so an outer
    // user of the flag keeps it.
    FManualNotify = true;
    SendMessage(FHandle, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(Node->FItemId));
    FManualNotify = manual;
  }
}

// Switches one style bit on the live window. Without a window it does nothing, since CreateParams
// builds the style from the fields later. For example, turning off TVS_HASLINES (2) in a style
// ending in 7 leaves 5; if the bit already stands as wanted, the window is not touched.
void TkfCustomTreeView::SetStyle(DWORD Bit, bool On) {
  if (!FHandle) return;
  const LONG style = GetWindowLong(FHandle, GWL_STYLE);
  const LONG next = On ? (style | static_cast<LONG>(Bit)) : (style & ~static_cast<LONG>(Bit));
  if (next != style) SetWindowLong(FHandle, GWL_STYLE, next);
}

void TkfCustomTreeView::SetOptions(TkfTreeViewOptions Value) {
  if (!FHandle) {
    FOptions = Value;
    return;
  }
  // Compares with the old FOptions, which is why the field is assigned after the style changes.
  auto changed = [&](TkfTreeViewOption o) { return Value.Contains(o) != FOptions.Contains(o); };
  if (changed(kftvoRowSelect)) SetStyle(TVS_FULLROWSELECT, Value.Contains(kftvoRowSelect));
  if (changed(kftvoShowRoot)) SetStyle(TVS_LINESATROOT, Value.Contains(kftvoShowRoot));
  if (changed(kftvoShowLines)) SetStyle(TVS_HASLINES, Value.Contains(kftvoShowLines));
  if (changed(kftvoShowButtons)) SetStyle(TVS_HASBUTTONS, Value.Contains(kftvoShowButtons));
  // Inverted as in CreateParams: hiding the selection clears TVS_SHOWSELALWAYS.
  if (changed(kftvoHideSelection)) SetStyle(TVS_SHOWSELALWAYS, !Value.Contains(kftvoHideSelection));
  if (changed(kftvoHotTrack)) SetStyle(TVS_TRACKSELECT, Value.Contains(kftvoHotTrack));
  if (changed(kftvoEditText)) SetStyle(TVS_EDITLABELS, Value.Contains(kftvoEditText));
  FOptions = Value;
  // Options without a style bit in this method, such as kftvoFlatCheckBoxes, take effect through
  // this repaint.
  Invalidate();
}

void TkfCustomTreeView::SetAutoExpand(bool Value) {
  FAutoExpand = Value;
  SetStyle(TVS_SINGLEEXPAND, Value);
}

void TkfCustomTreeView::SetBorderStyle(TBorderStyle Value) {
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  // The border goes in through CreateParams, so the window is made anew; DestroyWnd and CreateWnd
  // carry the nodes, selection and indent across.
  RecreateWnd();
}

void TkfCustomTreeView::SetReadOnly(bool Value) {
  FReadOnly = Value;
  // Without kftvoEditText the style is already off and must stay off, even when ReadOnly becomes
  // false.
  if (FOptions.Contains(kftvoEditText)) SetStyle(TVS_EDITLABELS, !Value);
}

void TkfCustomTreeView::SetSortType(TkfSortType Value) {
  if (FSortType == Value) return;
  FSortType = Value;
  // Sorting by data needs an OnCompare handler, because DoCompare would fall back to the text.
  // kftstNone leaves the nodes in their present order.
  if (Value == kftstText || Value == kftstBoth || (Value == kftstData && OnCompare)) AlphaSort();
}

int TkfCustomTreeView::GetIndent() const {
  // Without a window this is the value DestroyWnd kept, with -1 standing for none.
  if (!FHandle) return FSaveIndent;
  return static_cast<int>(SendMessage(FHandle, TVM_GETINDENT, 0, 0));
}

void TkfCustomTreeView::SetIndent(int Value) {
  // GetHandle, unlike the bare FHandle, creates the window if there is none yet, so the indent has
  // somewhere to go.
  if (Value != GetIndent()) SendMessage(GetHandle(), TVM_SETINDENT, static_cast<WPARAM>(Value), 0);
}

int TkfCustomTreeView::GetChangeDelay() const { return static_cast<int>(FChangeTimer->GetInterval()); }
void TkfCustomTreeView::SetChangeDelay(int Value) { FChangeTimer->SetInterval(static_cast<Cardinal>(Value)); }

void TkfCustomTreeView::SetLineColor(TColor Value) {
  FLineColor = Value;
  Invalidate();
}

void TkfCustomTreeView::SetInactiveFocusColor(TColor Value) {
  FInactiveFocusColor = Value;
  Invalidate();
}

// Moves the change link from the old list to the new one. FreeNotification makes sure Notification
// hears of the list being freed, so FImages does not dangle. Null is allowed and takes the images
// away.
void TkfCustomTreeView::SetImages(TCustomImageList* Value) {
  if (FImages == Value) return;
  if (FImages) FImages->UnRegisterChanges(FImageChangeLink.get());
  FImages = Value;
  if (FImages) {
    FImages->RegisterChanges(FImageChangeLink.get());
    FImages->FreeNotification(this);
  }
  HandImages();
  ResetStateImages();
}

// The window lays out its items with an image slot of the list's size and the
// shared state slot.
void TkfCustomTreeView::HandImages() {
  // CreateWnd calls this again once there is a window, so nothing is lost by leaving early.
  if (!FHandle) return;
  if (FImageLayout) {
    // The window lets go of the list before it is destroyed. The view owns FImageLayout and
    // FStateLayout, and a tree view window does not free lists it was given.
    SendMessage(FHandle, TVM_SETIMAGELIST, TVSIL_NORMAL, 0);
    ImageList_Destroy(FImageLayout);
    FImageLayout = nullptr;
  }
  if (FImages) {
    // The list has the size of the images but holds no pictures; the window needs it for spacing
    // alone.
    FImageLayout = ImageList_Create(FImages->GetWidth(), FImages->GetHeight(), 0, 0, 1);
    SendMessage(FHandle, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(FImageLayout));
  }
  // The state slot: as wide as StateImages' images, else the built-in 16 pixels.
  HIMAGELIST state = gStateImages;
  // A state list without images counts as none. The new layout is handed over before the old one
  // is destroyed, so the window does not hold a dead handle in between.
  if (FStateImages && FStateImages->GetCount() > 0) {
    HIMAGELIST layout = ImageList_Create(FStateImages->GetWidth(), FStateImages->GetHeight(), 0, 0, 1);
    SendMessage(FHandle, TVM_SETIMAGELIST, TVSIL_STATE, reinterpret_cast<LPARAM>(layout));
    if (FStateLayout) ImageList_Destroy(FStateLayout);
    FStateLayout = layout;
    return;
  }
  // The shared list belongs to the whole group of views and must not be destroyed here, just the
  // private layout it replaces.
  SendMessage(FHandle, TVM_SETIMAGELIST, TVSIL_STATE, reinterpret_cast<LPARAM>(state));
  if (FStateLayout) {
    ImageList_Destroy(FStateLayout);
    FStateLayout = nullptr;
  }
}

void TkfCustomTreeView::SetStateImages(TCustomImageList* Value) {
  if (FStateImages == Value) return;
  // Worked out before FStateImages is overwritten. Going from a list to none re-creates the window
  // below, while swapping one list for another does not.
  const bool removed = FStateImages && !Value;
  if (FStateImages) FStateImages->UnRegisterChanges(FStateChangeLink.get());
  FStateImages = Value;
  if (FStateImages) {
    FStateImages->RegisterChanges(FStateChangeLink.get());
    FStateImages->FreeNotification(this);
  }
  HandImages();
  if (removed && HandleAllocated()) RecreateWnd();
}

void TkfCustomTreeView::Notification(TComponent* AComponent, TOperation Operation) {
  TWinControl::Notification(AComponent, Operation);
  // The pointer is cleared first because HandImages reads it. The second test is not an else: one
  // list may serve as both Images and StateImages, and then both pointers must go.
  if (Operation == opRemove && AComponent == FImages) {
    FImages = nullptr;
    HandImages();
  }
  if (Operation == opRemove && AComponent == FStateImages) {
    FStateImages = nullptr;
    HandImages();
  }
}

void TkfCustomTreeView::Loaded() {
  TWinControl::Loaded();
  // In the form designer the whole tree is shown open; a running program keeps the state it
  // loaded.
  if (ComponentState().Contains(csDesigning)) FullExpand();
}

// ---- nodes ----------------------------------------------------------------------------------

TkfTreeNode* TkfCustomTreeView::CreateNode() {
  // FNodeClass is an optional factory for a derived node type; without it a plain TkfTreeNode is
  // made. OnItemChange runs before the node is returned, so its handler sees a node the caller has
  // not filled in yet.
  TkfTreeNode* node = FNodeClass ? FNodeClass(FTreeNodes.get()) : new TkfTreeNode(FTreeNodes.get());
  if (OnItemChange) OnItemChange(this, node, icaAdd, Variant::Null());
  return node;
}

// The selection lives in the window, not in a field, so without a window there is none.
TkfTreeNode* TkfCustomTreeView::GetSelected() const {
  if (!FHandle) return nullptr;
  return FTreeNodes->GetNode(
      reinterpret_cast<HTREEITEM>(SendMessage(FHandle, TVM_GETNEXTITEM, TVGN_CARET, 0)));
}

void TkfCustomTreeView::SetSelected(TkfTreeNode* Value) {
  if (Value) Value->SetSelected(true);
  else if (FHandle) SendMessage(FHandle, TVM_SELECTITEM, TVGN_CARET, 0);
}

TkfTreeNode* TkfCustomTreeView::GetTopItem() const {
  if (!FHandle) return nullptr;
  return FTreeNodes->GetNode(
      reinterpret_cast<HTREEITEM>(SendMessage(FHandle, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0)));
}

void TkfCustomTreeView::SetTopItem(TkfTreeNode* Value) {
  // Asks the window to scroll this node to the top; near the end of the tree it may come to rest
  // lower. Null is ignored.
  if (Value && FHandle)
    SendMessage(FHandle, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, reinterpret_cast<LPARAM>(Value->FItemId));
}

TkfTreeNode* TkfCustomTreeView::GetDropTarget() const {
  TkfTreeNode* node = nullptr;
  if (FHandle)
    node = FTreeNodes->GetNode(
        reinterpret_cast<HTREEITEM>(SendMessage(FHandle, TVM_GETNEXTITEM, TVGN_DROPHILITE, 0)));
  // When the window has no highlighted drop item, the last remembered one is returned. Dispatch
  // forgets it on WM_LBUTTONUP.
  return node ? node : FLastDropTarget;
}

void TkfCustomTreeView::SetDropTarget(TkfTreeNode* Value) {
  if (Value) Value->SetDropTarget(true);
  else if (FHandle) SendMessage(FHandle, TVM_SELECTITEM, TVGN_DROPHILITE, 0);
}

// X and Y are client coordinates. The result is null where there is no item or no window.
TkfTreeNode* TkfCustomTreeView::GetNodeAt(int X, int Y) const {
  if (!FHandle) return nullptr;
  TVHITTESTINFO hit;
  hit.pt = POINT{X, Y};
  SendMessage(FHandle, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
  return hit.hItem ? FTreeNodes->GetNode(hit.hItem) : nullptr;
}

TkfHitTests TkfCustomTreeView::GetHitTestInfoAt(int X, int Y) const {
  TkfHitTests result;
  if (!FHandle) return result;
  TVHITTESTINFO hit;
  hit.pt = POINT{X, Y};
  SendMessage(FHandle, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
  // Several flags can come from one hit. TVHT_ONITEM is a mask of icon, label and state icon, so a
  // hit on the label yields both kfhtOnItem and kfhtOnLabel.
  const UINT f = hit.flags;
  if (f & TVHT_ABOVE) result.Include(kfhtAbove);
  if (f & TVHT_BELOW) result.Include(kfhtBelow);
  if (f & TVHT_NOWHERE) result.Include(kfhtNowhere);
  if (f & TVHT_ONITEM) result.Include(kfhtOnItem);  // any of its parts
  if (f & TVHT_ONITEMBUTTON) result.Include(kfhtOnButton);
  if (f & TVHT_ONITEMICON) result.Include(kfhtOnIcon);
  if (f & TVHT_ONITEMINDENT) result.Include(kfhtOnIndent);
  if (f & TVHT_ONITEMLABEL) result.Include(kfhtOnLabel);
  if (f & TVHT_ONITEMRIGHT) result.Include(kfhtOnRight);
  if (f & TVHT_ONITEMSTATEICON) result.Include(kfhtOnStateIcon);
  if (f & TVHT_TOLEFT) result.Include(kfhtToLeft);
  if (f & TVHT_TORIGHT) result.Include(kfhtToRight);
  if (FImages && (f & TVHT_ONITEMICON) && hit.hItem) {
    TkfTreeNode* node = FTreeNodes->GetNode(hit.hItem);
    // For an image index of -2 the text can cover the place where the window expects the icon, so
    // such a hit is reported as a label hit. With text from 20 to 80, X = 25 becomes a label hit,
    // while X = 80 stays an icon hit because the right edge is excluded. kfhtOnItem is kept.
    if (node && node->GetImageIndex() == -2) {
      const TRect text = node->DisplayRect(true);
      if (X >= text.left && X < text.right) {
        result.Exclude(kfhtOnIcon);
        result.Include(kfhtOnLabel);
      }
    }
  }
  return result;
}

// Sorts the top-level nodes, not their children. With an empty SortProc the order comes from
// DoCompare, and so from OnCompare or the text.
bool TkfCustomTreeView::CustomSort(const TkfTVCompareProc& SortProc, std::intptr_t Data) {
  if (!FHandle) return false;
  // Sorting changes the positions, so what the collection has cached about them no longer holds.
  FTreeNodes->ClearCache();
  struct Ctx {
    TkfCustomTreeView* View;
    const TkfTVCompareProc* Proc;
    std::intptr_t Data;
  } ctx{this, &SortProc, Data};
  TVSORTCB sort;
  sort.hParent = TVI_ROOT;
  // The window wants a plain function pointer, so the lambda captures nothing and gets its context
  // through lParam. The context can live on the stack because SendMessage returns after the sort
  // is done. The first two arguments are the items' lParam values, which hold the node pointers.
  sort.lpfnCompare = [](LPARAM a, LPARAM b, LPARAM c) -> int {
    auto* x = reinterpret_cast<Ctx*>(c);
    auto* n1 = reinterpret_cast<TkfTreeNode*>(a);
    auto* n2 = reinterpret_cast<TkfTreeNode*>(b);
    if (*x->Proc) return (*x->Proc)(n1, n2, x->Data);
    int compare = 0;
    x->View->DoCompare(n1, n2, static_cast<int>(x->Data), compare);
    return compare;
  };
  sort.lParam = reinterpret_cast<LPARAM>(&ctx);
  return SendMessage(FHandle, TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(&sort)) != 0;
}

bool TkfCustomTreeView::AlphaSort() {
  if (!FHandle) return false;
  const bool result = CustomSort(nullptr, 0);
  // The children of a node are sorted before GetNext steps down into them, so the walk follows the
  // new order. The returned result speaks for the top level alone.
  for (TkfTreeNode* node = FTreeNodes->GetFirstNode(); node; node = node->GetNext())
    if (node->GetHasChildren()) node->AlphaSort();
  return result;
}

void TkfCustomTreeView::DoCompare(TkfTreeNode* Node1, TkfTreeNode* Node2, int Data, int& Compare) {
  // A handler replaces the text comparison completely; Compare arrives as 0 from CustomSort, so a
  // handler that leaves it alone makes the nodes equal.
  if (OnCompare) {
    OnCompare(this, Node1, Node2, Data, Compare);
    return;
  }
  Compare = LanguageCompareStr(Node1->GetText(), Node2->GetText());
}

void TkfCustomTreeView::FullExpand() {
  for (TkfTreeNode* node = FTreeNodes->GetFirstNode(); node; node = node->GetNextSibling()) node->Expand(true);
  ResetStateImages();
}

void TkfCustomTreeView::FullCollapse() {
  for (TkfTreeNode* node = FTreeNodes->GetFirstNode(); node; node = node->GetNextSibling()) node->Collapse(true);
}

// Passes the state index of each node through its setter again without changing the value. Without
// Images it does nothing, so SetImages can call it after taking the list away.
void TkfCustomTreeView::ResetStateImages() {
  if (!FImages) return;
  for (TkfTreeNode* node = FTreeNodes->GetFirstNode(); node; node = node->GetNext())
    node->SetStateIndex(node->GetStateIndex());
}

bool TkfCustomTreeView::IsEditing() const {
  if (!FHandle) return false;
  HWND edit = reinterpret_cast<HWND>(SendMessage(FHandle, TVM_GETEDITCONTROL, 0, 0));
  // An edit control that exists but is hidden does not count as editing.
  return edit && IsWindowVisible(edit);
}

void TkfCustomTreeView::LoadFromFile(const String& FileName) {
  // Other programs may read the file meanwhile but not write to it.
  TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&stream);
}

void TkfCustomTreeView::LoadFromStream(TStream* Stream) {
  // Reading starts at the beginning whatever the stream's position, so the tree data has to come
  // first in the stream. SaveToStream does not move the position before writing.
  Stream->SetPosition(0);
  FTreeNodes->ReadNodes(Stream);
}

void TkfCustomTreeView::SaveToFile(const String& FileName) {
  TFileStream stream(FileName, fmCreate);
  SaveToStream(&stream);
}

void TkfCustomTreeView::SaveToStream(TStream* Stream) { FTreeNodes->WriteNodes(Stream); }

void TkfCustomTreeView::InvalidateNode(TkfTreeNode* Node) {
  if (!Node || !FHandle) return;
  const TRect r = Node->DisplayRect(false);
  // A node without a place on screen gives an empty rectangle, and there is nothing to repaint.
  if (r.right <= r.left || r.bottom <= r.top) return;
  RECT rect{r.left, r.top, r.right, r.bottom};
  InvalidateRect(FHandle, &rect, FALSE);
}

TkfTreeNode* TkfCustomTreeView::GetFirstSibling(TkfTreeNode* Node) const {
  // The result is Node itself when it is the first of its siblings. Node must not be null.
  if (TkfTreeNode* parent = Node->GetParent()) return parent->GetFirstChild();
  return FTreeNodes->GetFirstNode();
}

bool TkfCustomTreeView::IsNodeVisible(TkfTreeNode* Node, bool UseTop) const {
  const TRect r = Node->DisplayRect(true);
  // The usable height is the control's height less both borders: 97 with 1-pixel borders gives 95.
  // A node from 90 to 106 then counts as visible with UseTop, since 90 < 95, but not without it,
  // since 106 is past the limit. Nodes scrolled off above fail the bottom > 0 test.
  const int limit = FHeight - 2 * GetSystemMetrics(SM_CXBORDER);
  return (UseTop ? r.top : r.bottom) < limit && r.bottom > 0;
}


// ---- events ---------------------------------------------------------------------------------

void TkfCustomTreeView::DoGetImageIndex(TkfTreeNode* Node) {
  if (OnGetImageIndex) OnGetImageIndex(this, Node);
}
void TkfCustomTreeView::DoGetSelectedIndex(TkfTreeNode* Node) {
  if (OnGetSelectedIndex) OnGetSelectedIndex(this, Node);
}
void TkfCustomTreeView::DoToggleCheckbox(TkfTreeNode* Node) {
  if (OnToggleCheckbox) OnToggleCheckbox(this, Node);
}

// Without a handler the edit is allowed; CNNotify turns false into a refusal sent to the window.
// DoChanging works the same way for selection changes.
bool TkfCustomTreeView::DoEditing(TkfTreeNode* Node) {
  bool allow = true;
  if (OnEditing) OnEditing(this, Node, allow);
  return allow;
}

bool TkfCustomTreeView::DoChanging(TkfTreeNode* Node) {
  bool allow = true;
  if (OnChanging) OnChanging(this, Node, allow);
  return allow;
}

// While a label is edited inside the subtree, the edit ends (keeping the text)
// and the subtree keeps its state.
static bool EndEditInside(TkfCustomTreeView* view, TkfTreeNode* node) {
  // Takes the selected node as the one being edited. True means an edit was ended, and the callers
  // then refuse the expand or collapse that caused it.
  if (!view->IsEditing()) return false;
  TkfTreeNode* selected = view->GetSelected();
  if (!selected || (selected != node && !selected->HasAsParent(node))) return false;
  selected->EndEdit(false);
  return true;
}

bool TkfCustomTreeView::DoCollapsing(TkfTreeNode* Node) {
  bool allow = true;
  if (OnCollapsing) OnCollapsing(this, Node, allow);
  if (EndEditInside(this, Node)) allow = false;
  return allow;
}

bool TkfCustomTreeView::DoExpanding(TkfTreeNode* Node) {
  bool allow = true;
  if (OnExpanding) OnExpanding(this, Node, allow);
  if (EndEditInside(this, Node)) allow = false;
  // While nodes are being loaded the window may not expand them; the handler above has still been
  // called.
  if (InLoading) allow = false;
  return allow;
}

void TkfCustomTreeView::DoChange(TkfTreeNode* Node) {
  if (OnChange) OnChange(this, Node);
}
void TkfCustomTreeView::DoCollapsed(TkfTreeNode* Node) {
  if (OnCollapsed) OnCollapsed(this, Node);
}
void TkfCustomTreeView::DoExpanded(TkfTreeNode* Node) {
  if (OnExpanded) OnExpanded(this, Node);
}

void TkfCustomTreeView::DoDeletion(TkfTreeNode* Node) {
  if (OnDeletion) OnDeletion(this, Node);
  // Counterpart of the icaAdd call in CreateNode.
  if (OnItemChange) OnItemChange(this, Node, icaDelete, Variant::Null());
}

void TkfCustomTreeView::DoEdited(const TVITEMW& Item) {
  // The window passes a null text when the edit was cancelled, and then neither the event nor the
  // node's text is touched.
  if (!Item.pszText) return;
  TkfTreeNode* node = FTreeNodes->GetNode(Item.hItem);
  if (!node) return;
  String s(Item.pszText);
  // The handler gets the new text in a variable it may change, and what it leaves there is what
  // the node takes.
  if (OnEdited) OnEdited(this, node, s);
  node->SetText(s);
  EditNode = nullptr;
}

// Called when an item is deleted, so the timer cannot fire later with a freed node. FChangeNode
// may keep its old value, but it is not used before the next selection change sets it again.
void TkfCustomTreeView::StopChangeTimer() { FChangeTimer->SetEnabled(false); }

void TkfCustomTreeView::ChangeTimerFired(TObject*) {
  // The timer works as a one-shot. It is stopped and FChangeNode is cleared before the event, so a
  // handler that changes the selection can start a new delay without having it wiped out
  // afterwards.
  FChangeTimer->SetEnabled(false);
  TkfTreeNode* node = FChangeNode;
  FChangeNode = nullptr;
  DoChange(node);
}

// ---- messages -------------------------------------------------------------------------------

void TkfCustomTreeView::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case CN_NOTIFY: CNNotify(M); return;
    // The base class takes the new color first; CreateWnd then sends it to the new window.
    case CM_COLORCHANGED:
      TWinControl::Dispatch(M);
      RecreateWnd();
      return;
    case CM_FONTCHANGED:
      TWinControl::Dispatch(M);
      if (FHandle) SendMessage(FHandle, TVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(ColorToRGB(GetFont()->GetColor())));
      return;
    case WM_ERASEBKGND:
      if (SkipErase) {
        // A result of 1 tells Windows the background is done, which avoids flicker when the
        // painting covers it anyway.
        M.Result = 1;
        return;
      }
      break;
    case WM_PAINT: WMPaintTree(M); return;
    case WM_LBUTTONDOWN: WMLButtonDownTree(M); return;
    case WM_LBUTTONDBLCLK: WMLButtonDblClkTree(M); return;
    case WM_LBUTTONUP:
      // The mouse-up handling runs first, so it can still read FDragged and the last drop target
      // before they are reset.
      TWinControl::Dispatch(M);
      FDragged = false;
      FLastDropTarget = nullptr;
      return;
    default: break;
  }
  TWinControl::Dispatch(M);
}

void TkfCustomTreeView::WndProc(TMessage& M) { TWinControl::WndProc(M); }

// Handles the notifications the window sends to its parent, which come back here as CN_NOTIFY. A
// result of 0 lets the window carry on; the branches that refuse or replace its handling set 1.
void TkfCustomTreeView::CNNotify(TMessage& M) {
  auto* hdr = reinterpret_cast<NMHDR*>(M.LParam);
  M.Result = 0;
  switch (hdr->code) {
    case TVN_BEGINLABELEDITW:
    case TVN_BEGINLABELEDITA: {
      const auto* di = reinterpret_cast<const NMTVDISPINFOW*>(M.LParam);
      TkfTreeNode* node = FTreeNodes->GetNode(di->item.hItem);
      // A result of 1 cancels the edit. The press that started a drag must not open the label
      // editor as well, and FDragged stays set until the button goes up.
      if (FDragged || !DoEditing(node)) {
        M.Result = 1;
        return;
      }
      FEditHandle = reinterpret_cast<HWND>(SendMessage(FHandle, TVM_GETEDITCONTROL, 0, 0));
      if (FEditHandle) {
        // The property is set before the window procedure is swapped, because EditProc needs it
        // from its first message on.
        SetProp(FEditHandle, kEditOwnerProp, static_cast<HANDLE>(this));
        FDefEditProc =
            reinterpret_cast<WNDPROC>(SetWindowLongPtr(FEditHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditProc)));
      }
      EditNode = node;
      // Tells EditProc that the first WM_SIZE of this edit is still to come.
      Patch[0] = Variant(true);
      return;
    }
    case TVN_ENDLABELEDITW:
    case TVN_ENDLABELEDITA: {
      const auto* di = reinterpret_cast<const NMTVDISPINFOW*>(M.LParam);
      if (FEditHandle && FDefEditProc) {
        // The original procedure returns before the property goes, so no message can reach
        // EditProc without its view.
        SetWindowLongPtr(FEditHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FDefEditProc));
        RemoveProp(FEditHandle, kEditOwnerProp);
      }
      FEditHandle = nullptr;
      FDefEditProc = nullptr;
      // The result stays 0, so the window does not take the text itself; DoEdited sets it on the
      // node, after OnEdited has had its say.
      DoEdited(di->item);
      EditNode = nullptr;
      return;
    }
    case TVN_DELETEITEMW:
    case TVN_DELETEITEMA: {
      const auto* nm = reinterpret_cast<const NMTREEVIEWW*>(M.LParam);
      auto* node = reinterpret_cast<TkfTreeNode*>(nm->itemOld.lParam);
      if (!node) return;
      // The window is already removing the item, so the node must not refer to it any more.
      node->FItemId = nullptr;
      StopChangeTimer();
      if (FStateChanging) {
        // During a teardown or re-creation the node is freed right here, unless it is already
        // being deleted, which would free it twice.
        if (!node->FDeleting) delete node;
      } else {
        FTreeNodes->Delete(node);
      }
      return;
    }
    case TVN_BEGINDRAGW:
    case TVN_BEGINDRAGA: {
      const auto* nm = reinterpret_cast<const NMTREEVIEWW*>(M.LParam);
      // Stays set until WM_LBUTTONUP and keeps the label editor closed in the meantime.
      FDragged = true;
      FDragNode = FTreeNodes->GetNode(nm->itemNew.hItem);
      return;
    }
    case TVN_ITEMEXPANDINGW:
    case TVN_ITEMEXPANDINGA: {
      // Set while the code expands nodes itself, as RestoreNode does, so that no events fire and
      // no handler can refuse.
      if (FManualNotify) return;
      const auto* nm = reinterpret_cast<const NMTREEVIEWW*>(M.LParam);
      TkfTreeNode* node = FTreeNodes->GetNode(nm->itemNew.hItem);
      if (!node) return;
      if (nm->action & TVE_EXPAND) {
        if (!DoExpanding(node)) M.Result = 1;
      } else if (nm->action & TVE_COLLAPSE) {
        if (!DoCollapsing(node)) M.Result = 1;
      }
      return;
    }
    case TVN_ITEMEXPANDEDW:
    case TVN_ITEMEXPANDEDA: {
      if (FManualNotify) return;
      const auto* nm = reinterpret_cast<const NMTREEVIEWW*>(M.LParam);
      TkfTreeNode* node = FTreeNodes->GetNode(nm->itemNew.hItem);
      if (!node) return;
      if (nm->action & TVE_EXPAND) DoExpanded(node);
      else if (nm->action & TVE_COLLAPSE) DoCollapsed(node);
      return;
    }
    case TVN_GETDISPINFOW:
    case TVN_GETDISPINFOA: {
      auto* di = reinterpret_cast<NMTVDISPINFOW*>(M.LParam);
      TkfTreeNode* node = FTreeNodes->GetNode(di->item.hItem);
      if (!node) return;
      if ((di->item.mask & TVIF_TEXT) && di->item.pszText && di->item.cchTextMax > 0) {
        const String& text = node->GetText();
        // Leaves room for the closing zero. With a cchTextMax of 260, a text of 300 characters is
        // cut to 259 and the zero goes to index 259.
        const std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(di->item.cchTextMax - 1));
        std::copy_n(text.data(), n, di->item.pszText);
        di->item.pszText[n] = 0;
      }
      if (di->item.mask & TVIF_IMAGE) {
        // The event runs before the index is read, so a handler can set the node's image at the
        // moment it is needed. The selected image works the same way.
        DoGetImageIndex(node);
        di->item.iImage = node->GetImageIndex();
      }
      if (di->item.mask & TVIF_SELECTEDIMAGE) {
        DoGetSelectedIndex(node);
        di->item.iSelectedImage = node->GetSelectedIndex();
      }
      return;
    }
    case TVN_SETDISPINFOW:
    case TVN_SETDISPINFOA: {
      const auto* di = reinterpret_cast<const NMTVDISPINFOW*>(M.LParam);
      TkfTreeNode* node = FTreeNodes->GetNode(di->item.hItem);
      if (node && (di->item.mask & TVIF_TEXT) && di->item.pszText) node->SetText(String(di->item.pszText));
      return;
    }
    case TVN_SELCHANGINGW:
    case TVN_SELCHANGINGA: {
      if (SkipChangeMessages) return;
      const auto* nm = reinterpret_cast<const NMTREEVIEWW*>(M.LParam);
      if (!DoChanging(FTreeNodes->GetNode(nm->itemNew.hItem))) M.Result = 1;
      return;
    }
    case TVN_SELCHANGEDW:
    case TVN_SELCHANGEDA: {
      if (SkipChangeMessages) return;
      const auto* nm = reinterpret_cast<const NMTREEVIEWW*>(M.LParam);
      TkfTreeNode* node = FTreeNodes->GetNode(nm->itemNew.hItem);
      if (GetChangeDelay() == 0) {
        DoChange(node);
      } else {
        // Switching the timer off and on restarts the delay, so quick moves through the tree end
        // in one event. With a delay of 300 ms and selections at 0 and 200 ms, OnChange comes at
        // about 500 ms, for the second node.
        FChangeTimer->SetEnabled(false);
        FChangeNode = node;
        FChangeTimer->SetEnabled(true);
      }
      return;
    }
    case NM_CUSTOMDRAW: CNCustomDraw(M); return;
    case NM_RCLICK: {
      POINT pt;
      // The notification carries no position, so it is taken from the cursor and turned into
      // client coordinates.
      GetCursorPos(&pt);
      ::ScreenToClient(FHandle, &pt);
      FRClickNode = GetNodeAt(pt.x, pt.y);
      if (FRClickNode) {
        if (FRightClickSelects) FRClickNode->SetSelected(true);
        else FRClickNode->Invalidate();
      }
      Invalidate();
      // The window's own right-click tracking takes the button release, so the message is sent
      // again for the control's usual mouse-up handling. The result of 1 then keeps the window
      // from handling the click further.
      Perform(WM_RBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
      M.Result = 1;
      return;
    }
    default: return;
  }
}

// The label editor: keys go to the control's own key handling first.
LRESULT TkfCustomTreeView::EditProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  auto* view = static_cast<TkfCustomTreeView*>(GetProp(Wnd, kEditOwnerProp));
  if (!view || !view->FDefEditProc) return DefWindowProc(Wnd, Msg, WParam, LParam);
  // Kept in a local because a key handler may end the edit, and CNNotify then clears FDefEditProc
  // before the last line here needs it.
  const WNDPROC def = view->FDefEditProc;
  // An exception must not pass through the system code that called this procedure, so it is handed
  // to the application and the message counts as done.
  try {
    switch (Msg) {
      case WM_SIZE:
      case WM_WINDOWPOSCHANGED:
        // For nodes with image index -2 the editor is moved to where the text really starts. The
        // original procedure runs first, so the position measured below is the settled one.
        if (view->EditNode && view->FImages && view->EditNode->GetImageIndex() == -2) {
          const LRESULT r = CallWindowProc(def, Wnd, Msg, WParam, LParam);
          const TRect text = view->EditNode->DisplayRect(true);
          RECT now;
          GetWindowRect(Wnd, &now);
          // Keeps the editor's left edge in view: a text starting at -12 puts the editor at 0.
          POINT at{std::max<LONG>(0, text.left), text.top};
          POINT cur{now.left, now.top};
          ::ScreenToClient(view->FHandle, &cur);
          // Moving the editor sends WM_WINDOWPOSCHANGED back here. Once it is in place this test
          // fails, which ends the repetition.
          if (cur.x != at.x || cur.y != at.y)
            SetWindowPos(Wnd, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
          ValidateRect(view->FHandle, nullptr);
          return r;
        }
        if (Msg == WM_SIZE && view->IsEditing()) {
          // The first WM_SIZE of an edit just uses up the flag set in CNNotify. Later ones drop
          // the pending repaint of the tree, so it does not redraw while the editor grows with the
          // text.
          if (view->Patch[0].AsBoolean()) view->Patch[0] = Variant(false);
          else ValidateRect(view->FHandle, nullptr);
        }
        break;
      case WM_KEYDOWN: {
        WORD key = static_cast<WORD>(WParam);
        view->KeyDown(key, KeyDataToShiftState(static_cast<int>(LParam)));
        // A handler that sets the key to 0 has used it up, and the editor does not see it.
        if (key == 0) return 0;
        break;
      }
      case WM_KEYUP: {
        WORD key = static_cast<WORD>(WParam);
        view->KeyUp(key, KeyDataToShiftState(static_cast<int>(LParam)));
        if (key == 0) return 0;
        break;
      }
      case WM_CHAR: {
        Char key = static_cast<Char>(WParam);
        view->KeyPress(key);
        if (key == 0) return 0;
        // The handler may have replaced the character, so the editor gets the changed one.
        WParam = key;
        break;
      }
      default: break;
    }
  } catch (...) {
    Application->HandleException(view);
    return 0;
  }
  return CallWindowProc(def, Wnd, Msg, WParam, LParam);
}

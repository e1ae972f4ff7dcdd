// The column chooser form and its field tree, the radio-group value
// lookups, and the grid unit's start-up: the expand-button drop-down message
// and the title drop-down menu.
#include "keyflow/grid/kfgridselectcolumns.h"

#include "keyflow/common/KFIntl.h"
#include "keyflow/common/KFStrings.h"
#include "keyflow/grid/kfdbgrid.h"
#include "keyflow/grid/kfgridfiltermenu.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/CheckLst.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/WinUser.h"

namespace {

// The message expand buttons drop their child grid down with; 0 until the unit starts.
UINT gExpandButtonDropDownMessage = 0;

}  // namespace

ORV_UNIT(kfdbgrid, UnitLevel::KeyflowGrid, 10,
         [] {
           // Windows hands out the same number for the same string to each program that asks in a
           // session, so this text is the contract between sender and receiver. A failed call
           // returns 0, the same value as before start-up.
           gExpandButtonDropDownMessage = RegisterWindowMessage(u"IPEXPANDBUTTONDROPDOWN");
           kfRegisterGridTitleFilterMenu();
         },
         [] {
           gExpandButtonDropDownMessage = 0;
           kfRegisterGridFilterMenu(nullptr);
         });

UINT kfExpandButtonDropDownMessage() { return gExpandButtonDropDownMessage; }

ORV_CLASS_IMPL(TkfSelectColumnsTreeNode, TkfTreeNode)
ORV_COMPONENT_IMPL(TkfSelectColumnsTreeView, TkfTreeView)
ORV_COMPONENT_IMPL(TkfGridSelectColumnsForm, TForm)

// ---- the field tree

TkfTreeNode* TkfSelectColumnsTreeView::CreateNode() {
  TkfTreeNode* node = new TkfSelectColumnsTreeNode(GetItems());
  // The node is announced before it is filled: a handler sees an empty field name and IsCategory
  // false, because AddNode sets both only afterwards.
  if (OnItemChange) OnItemChange(this, node, icaAdd, Variant::Null());
  return node;
}

TkfSelectColumnsTreeNode* TkfSelectColumnsTreeView::AddNode(TkfTreeNode* Parent, const String& Text,
                                                            const String& FieldName, bool IsCategory) {
  TkfTreeNode* added = Parent ? GetItems()->AddChild(Parent, Text) : GetItems()->Add(nullptr, Text);
  // The cast is unchecked and relies on CreateNode giving this tree its own node class.
  auto* node = static_cast<TkfSelectColumnsTreeNode*>(added);
  node->SetFieldName(FieldName);
  node->SetIsCategory(IsCategory);
  if (IsCategory) node->SetStateIndex(-1);
  node->SetCheckboxType(kftvctCheckbox);
  return node;
}

TkfSelectColumnsTreeNode* TkfSelectColumnsTreeView::FindGroup(const String& Text) const {
  // Only the top level is walked, and a field node with the same text is passed over, so a field
  // labelled Address is not taken for the heading Address.
  for (TkfTreeNode* n = GetItems()->GetFirstNode(); n; n = n->GetNextSibling()) {
    auto* node = static_cast<TkfSelectColumnsTreeNode*>(n);
    if (node->GetIsCategory() && kfEqualIgnoreCase(node->GetText(), Text)) return node;
  }
  return nullptr;
}

TkfSelectColumnsTreeNode* TkfSelectColumnsTreeView::AddField(const String& NodeGroups, const String& FieldName) {
  // The tree needs its grid first: with no TkfCustomDBGrid set, or no data set behind it, the call
  // returns nullptr before anything changes.
  auto* grid = dynamic_cast<TkfCustomDBGrid*>(FGrid);
  TDataSource* source = grid ? grid->GetDataSource() : nullptr;
  TDataSet* dataSet = source ? source->GetDataSet() : nullptr;
  if (!dataSet) return nullptr;
  TkfColumn* column = grid->ColumnByName(FieldName);
  String label = column->GetDisplayLabel();
  if (label.empty())
    if (TField* field = dataSet->FindField(FieldName)) label = field->GetDisplayLabel();
  // A field is refused when its column already shows, or when a top-level field node has the same
  // name in any case. Headings are left out of the comparison, as they stand for no field.
  auto refused = [&] {
    if (column->GetVisible()) return true;
    for (TkfTreeNode* n = GetItems()->GetFirstNode(); n; n = n->GetNextSibling()) {
      auto* node = static_cast<TkfSelectColumnsTreeNode*>(n);
      if (!node->GetIsCategory() && kfEqualIgnoreCase(node->GetFieldName(), FieldName)) return true;
    }
    return false;
  };
  if (NodeGroups.empty()) return refused() ? nullptr : AddNode(nullptr, label, FieldName, false);
  SetOptions(GetOptions() + TkfTreeViewOptions{kftvoShowRoot});
  TkfSelectColumnsTreeNode* group = FindGroup(NodeGroups);
  // Remembered so that a refusal removes only a heading made by this call; one that was there
  // before may hold other fields.
  const bool madeGroup = !group;
  if (madeGroup) group = AddNode(nullptr, NodeGroups, String(), true);
  if (refused()) {
    // A heading made for nothing goes again.
    if (madeGroup) group->Delete();
    return nullptr;
  }
  return AddNode(group, label, FieldName, false);
}

// ---- the form

namespace {

constexpr int kButtonGap = 8;  // below the list, between the buttons and to the right edge
constexpr int kTreeIndent = 19;

}  // namespace

TkfGridSelectColumnsForm::TkfGridSelectColumnsForm(TComponent* AOwner)
    : TForm(AOwner), FGrid(dynamic_cast<TCustomGrid*>(AOwner)) {
  if (!FGrid) throw EInvalidCast(u"Ungültige Typumwandlung");
  SetCaption(u"Add Selected Columns");
  // The size is set before the list and tree are placed, because they are anchored to all four
  // sides and keep their distance to these edges.
  SetClientWidth(246);
  SetClientHeight(281);
  GetFont()->SetName(u"Tahoma");
  GetFont()->SetHeight(-11);
  SetColor(clBtnFace);
  const TAnchors allSides{akLeft, akTop, akRight, akBottom};

  CheckListBox1 = CreateComponent<TCheckListBox>(this);
  CheckListBox1->SetName(u"CheckListBox1");
  CheckListBox1->SetParent(this);
  // The tree's rectangle covers this list. The list's bottom edge, 4 + 237 = 241, equals the
  // tree's, and FormResize places the buttons from it, so the two must be kept in step.
  CheckListBox1->SetBounds(3, 4, 22, 237);
  CheckListBox1->SetAnchors(allSides);

  TreeView1 = CreateComponent<TkfSelectColumnsTreeView>(this);
  TreeView1->SetName(u"TreeView1");
  TreeView1->SetParent(this);
  TreeView1->SetBounds(0, 0, 245, 241);
  TreeView1->SetAnchors(allSides);
  TreeView1->SetIndent(kTreeIndent);
  TreeView1->SetOptions(TkfTreeViewOptions{kftvoExpandOnDblClk, kftvoHideSelection, kftvoShowButtons,
                                           kftvoShowLines, kftvoToolTips});
  TreeView1->SetSortType(kftstText);

  OKBtn = CreateIntlDialogButton(this, kfbkOK);
  OKBtn->SetTabOrder(1);
  OKBtn->OnClick = [this](TObject*) { OKBtnpressed = true; };
  CancelBtn = CreateIntlDialogButton(this, kfbkCancel);
  CancelBtn->SetTabOrder(2);

  OnResize = [this](TObject* Sender) { FormResize(Sender); };
  OnShow = [this](TObject* Sender) { FormShow(Sender); };
  // The form got its size before OnResize was set, so the buttons are placed once by a direct
  // call.
  FormResize(this);
}

void TkfGridSelectColumnsForm::FormShow(TObject*) {
  const TkfIntl* intl = kfGlobalIntl();
  if (!intl) return;
  const String& caption = intl->GetGridTitleMenu()->SelectColumnsDialogCaption;
  // This runs on each show, so a caption from the international settings replaces one given to the
  // form earlier.
  if (!caption.empty()) SetCaption(caption);
}

void TkfGridSelectColumnsForm::FormResize(TObject*) {
  if (!OKBtn || !CancelBtn) return;
  const int top = CheckListBox1->GetTop() + CheckListBox1->GetHeight() + kButtonGap;
  OKBtn->SetTop(top);
  CancelBtn->SetTop(top);
  // Cancel goes first since OK is measured from its left edge: with a client width of 246 and both
  // buttons 75 wide, Cancel starts at 246 - 75 - 8 = 163 and OK at 163 - 75 - 8 = 80.
  CancelBtn->SetLeft(GetClientWidth() - CancelBtn->GetWidth() - kButtonGap);
  OKBtn->SetLeft(CancelBtn->GetLeft() - OKBtn->GetWidth() - kButtonGap);
  OKBtn->SetVisible(true);
  CancelBtn->SetVisible(true);
}

// ---- radio-group lookups

String kfRadioValueAt(TCustomRadioGroup* RadioGroup, int Index) {
  if (!RadioGroup || Index < 0) return String();
  // Stored values are the group's own published list, when its class has one.
  TStrings* values = nullptr;
  if (GetPropInfo(RadioGroup, u"Values", TTypeKinds{tkClass}))
    values = dynamic_cast<TStrings*>(GetObjectProp(RadioGroup, u"Values"));
  // A short list or an empty entry falls back to the item text. With values "A" and "" for the
  // items Alpha, Beta and Gamma, index 0 gives "A", 1 gives "Beta", 2 gives "Gamma" and 3 an empty
  // string.
  if (values && Index < values->GetCount() && !values->Get(Index).empty()) return values->Get(Index);
  TStrings* items = RadioGroup->GetItems();
  if (Index < items->GetCount()) return items->Get(Index);
  return String();
}

String kfRadioCaptionOfValue(TCustomRadioGroup* RadioGroup, const String& Value) {
  if (!RadioGroup) return String();
  // An item without a stored value is found by its own text, since kfRadioValueAt falls back to
  // it.
  for (int i = 0; i < RadioGroup->GetItems()->GetCount(); ++i)
    if (kfRadioValueAt(RadioGroup, i) == Value) return RadioGroup->Buttons(i)->GetCaption();
  return String();
}

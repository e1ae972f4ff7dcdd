// Behind the grid's title menu: which functions it offers, the sort of the
// data set by one field with its events, and the column chooser that
// inserts hidden fields as columns next to a given one.
#include "keyflow/common/KFFieldSearch.h"
#include "keyflow/common/KFStrings.h"
#include "keyflow/grid/kfdbgrid.h"
#include "keyflow/grid/kfgridselectcolumns.h"

// Lets a grid's title sort the data set and bring hidden fields in as columns.
// TkfTitleMenuAttributes holds the options and has its grid repaint when they change; Sort reads
// them when it orders the data set. ExecuteSelectGridColumnsDialog creates the chooser form, has
// DoInitSelectColumnsDialog fill its tree, shows it modally and inserts the checked fields beside
// a given column. Event handlers can step in on the way to replace the sort, fill the tree or turn
// a field away.
ORV_ENUM_TYPEINFO(TkfSortFilterOption, u"sfoSortAscending", u"sfoSortDescending", u"sfoFilter", u"sfoGrouping",
                  u"sfoSelectColumns", u"sfoCreateIndexes", u"sfoAutoTitleButtonSort", u"sfoClientCursor")
ORV_SET_TYPEINFO(TkfSortFilterOptions, TkfSortFilterOption)

ORV_CLASS_IMPL_PUBLISHED(TkfTitleMenuAttributes, TPersistent) {
  p.Set("Options", &TkfTitleMenuAttributes::GetOptions, &TkfTitleMenuAttributes::SetOptions,
        TkfSortFilterOptions::FromBits(TkfTitleMenuAttributes::kDefaultOptions))
      .Bool("MenuEnabled", &TkfTitleMenuAttributes::GetMenuEnabled, &TkfTitleMenuAttributes::SetMenuEnabled, false);
}

namespace {

// Sorting either way, filtering, grouping or choosing columns: what makes a menu worth showing.
const TkfSortFilterOptions kMenuFunctions{sfoSortAscending, sfoSortDescending, sfoFilter, sfoGrouping,
                                          sfoSelectColumns};

}  // namespace

TkfTitleMenuAttributes::TkfTitleMenuAttributes(TCustomGrid* AGrid)
    : FOptions(TkfSortFilterOptions::FromBits(kDefaultOptions)), FGrid(AGrid) {}

void TkfTitleMenuAttributes::SetOptions(TkfSortFilterOptions Value) {
  if (Value == FOptions) return;
  FOptions = Value;
  if (FGrid) FGrid->Invalidate();
}

void TkfTitleMenuAttributes::SetMenuEnabled(bool Value) {
  FMenuEnabled = Value;
  if (FGrid) FGrid->Invalidate();
}

bool TkfTitleMenuAttributes::TitleMenuEnabled() const {
  // The options outside kMenuFunctions do not count: an enabled menu with only sfoCreateIndexes
  // gives false, and adding sfoFilter makes it true.
  return FMenuEnabled && (FOptions.Bits() & kMenuFunctions.Bits()) != 0;
}

void TkfCustomDBGrid::SetTitleMenuAttributes(TkfTitleMenuAttributes* Value) {
  if (!Value) return;
  FTitleMenuAttributes->SetOptions(Value->GetOptions());
  FTitleMenuAttributes->SetMenuEnabled(Value->GetMenuEnabled());
}

void TkfCustomDBGrid::Sort(const String& FieldName, bool descending) {
  if (OnBeforeMenuSort) {
    // Unlike the other title-menu events, the standard sort must be asked for.
    bool doDefault = false;
    OnBeforeMenuSort(this, FieldName, descending, doDefault);
    if (!doDefault) return;
  }
  TDataSource* source = GetDataSource();
  if (!source || !source->GetDataSet()) return;
  kfSortByField(source->GetDataSet(), FieldName, descending,
                FTitleMenuAttributes->GetOptions().Contains(sfoCreateIndexes));
  // Reached only when the sort above ran: a handler that sorts by itself and leaves doDefault
  // false gets no OnAfterMenuSort.
  if (OnAfterMenuSort) OnAfterMenuSort(this, FieldName, descending);
}

void TkfCustomDBGrid::DoOnAddSelectColumn(TField* Field, String& NodeGroups, bool& canAdd) {
  // Both results are reset before the event, so without a handler each field is accepted at the
  // top level.
  canAdd = true;
  NodeGroups.clear();
  if (OnAddSelectColumn) OnAddSelectColumn(this, Field, NodeGroups, canAdd);
}

void TkfCustomDBGrid::DoInitSelectColumnsDialog(TCustomForm* form) {
  auto* chooser = dynamic_cast<TkfGridSelectColumnsForm*>(form);
  if (!chooser) return;
  TkfSelectColumnsTreeView* tree = chooser->TreeView1;
  // The grid is set before the event, because a handler that calls AddField on the tree gets
  // nullptr while the tree has none.
  tree->SetGrid(this);
  bool doDefault = true;
  if (OnInitSelectColumnsDialog) OnInitSelectColumnsDialog(form, tree, doDefault);
  TDataSource* source = GetDataSource();
  TDataSet* dataSet = source ? source->GetDataSet() : nullptr;
  // A handler that fills the tree itself clears doDefault. The loop below uses AddNode, which
  // makes no duplicate test, so a hidden field the handler had added would appear again.
  if (!doDefault || !dataSet) return;
  for (int i = 0; i < dataSet->FieldCount(); ++i) {
    TField* field = dataSet->Fields()[i];
    if (ColumnByName(field->GetFieldName())->GetVisible()) continue;
    String groups;
    bool canAdd = true;
    DoOnAddSelectColumn(field, groups, canAdd);
    if (!canAdd) continue;
    if (groups.empty()) {
      tree->AddNode(nullptr, field->GetDisplayLabel(), field->GetFieldName(), false);
      continue;
    }
    // Group names match without regard to case: "Address" and then "address" share one heading,
    // spelled as the first came.
    TkfSelectColumnsTreeNode* group = tree->FindGroup(groups);
    if (!group) group = tree->AddNode(nullptr, groups, String(), true);
    tree->AddNode(group, field->GetDisplayLabel(), field->GetFieldName(), false);
    tree->SetOptions(tree->GetOptions() + TkfTreeViewOptions{kftvoShowRoot});
  }
  const TkfSortType sortType = tree->GetSortType();
  if (sortType == kftstText || sortType == kftstBoth ||
      ((sortType == kftstData || sortType == kftstBoth) && tree->OnCompare))
    tree->AlphaSort();
}

bool TkfCustomDBGrid::ExecuteSelectGridColumnsDialog(const String& curField, bool insertBefore) {
  auto* form = CreateComponent<TkfGridSelectColumnsForm>(this);
  // Frees the form on each way out, including a cancelled dialog and an exception during an
  // insert.
  struct FreeForm {
    TkfGridSelectColumnsForm* form;
    ~FreeForm() { form->Free(); }
  } freeForm{form};
  DoInitSelectColumnsDialog(form);
  if (form->ShowModal() != mrOk) return false;
  // The anchor is looked up again for each field and is always the column of curField. If each
  // insert lands directly beside it, A then B placed after X read X, B, A, while placed before it
  // they read A, B, X.
  auto insert = [&](const String& fieldName) {
    TkfColumn* anchor = ColumnByName(curField);
    if (insertBefore) anchor->InsertBeforeColumn(fieldName);
    else anchor->InsertAfterColumn(fieldName);
  };
  for (TkfTreeNode* n = form->TreeView1->GetItems()->GetFirstNode(); n; n = n->GetNextSibling()) {
    auto* node = static_cast<TkfSelectColumnsTreeNode*>(n);
    if (!node->GetChecked()) continue;
    if (!node->GetIsCategory()) {
      insert(node->GetFieldName());
      continue;
    }
    // A checked heading brings all of its fields, checked or not.
    for (TkfTreeNode* c = node->GetFirstChild(); c; c = c->GetNextSibling())
      insert(static_cast<TkfSelectColumnsTreeNode*>(c)->GetFieldName());
  }
  // OK with nothing checked also returns true.
  return true;
}

// TkfKeyCombo and its data link; the incremental search edit of the unit is
// in KfkeycbSearch.cpp.
#include "keyflow/lookup/Kfkeycb.h"

#include "keyflow/common/KFFieldSearch.h"
#include "keyflow/common/KFListFormats.h"
#include "keyflow/common/KFPropAccess.h"
#include "keyflow/common/KFStrings.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/data/DBTables.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Dialogs.h"

namespace {

// This suffix is part of the item text. InitComboWithGrid appends it and ChangeOrder compares
// against it, so both must use the same constant or a descending item would match no definition.
const char16_t kDescendingSuffix[] = u" - Desc";
const char16_t kDefaultPrimaryKeyName[] = u"PrimaryKey";
// A client-side cursor of an ADO dataset sorts by any field.
constexpr Int64 kClientCursor = 1;

void Warn(const String& text) { MessageDlg(text, mtWarning, TMsgDlgButtons{mbOK}); }

void WarnQueryTable() { Warn(u"TkfKeyCombo: DataSet cannot be a TkfTable using a Query."); }

// Without a semicolon, find gives npos and substr returns the whole text, so "Name;City" becomes
// "Name" and "Name" stays as it is.
String FirstItem(const String& s) { return s.substr(0, s.find(u';')); }

// Null when the dataset hands out no definitions or an object of another class; callers must test
// the result before using it.
TIndexDefs* IndexDefsOf(const TObject* dataSet) {
  TObject* defs = nullptr;
  kfGetIndexDefs(dataSet, defs);
  return dynamic_cast<TIndexDefs*>(defs);
}

// Asks whether the property exists, not whether it holds an object, so a dataset can pass here and
// still give null from IndexDefsOf.
bool HasIndexDefsProperty(const TObject* dataSet) { return GetPropInfo(dataSet, u"IndexDefs") != nullptr; }

// A tilde in a display label becomes a space, so "Last~Name" is listed as "Last Name". ChangeOrder
// compares the picked text with labels made the same way.
String LabelOf(const TField* field) { return kfReplaceChar(field->GetDisplayLabel(), u'~', u' '); }

// The grid's column list (its Selected lines), or nullptr for no grid.
const TStrings* GridColumns(TComponent* grid) {
  return grid ? dynamic_cast<const TStrings*>(GetObjectProp(grid, u"Selected")) : nullptr;
}

}  // namespace

// ---- TkfKeyDataLink

ORV_CLASS_IMPL(TkfKeyDataLink, TDataLink)

void TkfKeyDataLink::ActiveChanged() { FkfKeyCombo->LinkActive(GetActive()); }

void TkfKeyDataLink::DataSetChanged() { FkfKeyCombo->DataChanged(); }

// ---- TkfKeyCombo

ORV_COMPONENT_IMPL_PUBLISHED(TkfKeyCombo, TkfDBCustomComboBox) {
  using E = TkfKeyCombo;
  p.Bool("ShowAllIndexes", &E::GetShowAllIndexes, &E::SetShowAllIndexes, false)
      .Object("DataSource", &E::GetDataSource, &E::SetDataSource)
      .Str("PrimaryKeyName", &E::GetPrimaryKeyName, &E::SetPrimaryKeyName)
      .StoredUnless(kDefaultPrimaryKeyName)
      .Event("OnCloseUp", &E::OnCloseUp)
      .Enum("Style", &E::GetStyle, &E::SetStyle, csDropDownList)
      .Enum("ButtonStyle", &E::GetButtonStyle, &E::SetButtonStyle, cbsDownArrow)
      .Int("ButtonWidth", &E::GetButtonWidth, &E::SetButtonWidth, 0)
      .Object("ButtonGlyph", &E::GetButtonGlyph, &E::SetButtonGlyph)
      .Stored(&E::IsButtonGlyphStored)
      .Int("DropDownCount", &E::GetDropDownCount, &E::SetDropDownCount, 8)
      .Int("ItemHeight", &E::GetItemHeight, &E::SetItemHeight, 0)
      .Bool("Sorted", &E::GetSorted, &E::SetSorted, false);
}
// Form data creates it by its class name.
ORV_UNIT(TkfKeyComboClass, UnitLevel::KeyflowEdits, 5, [] { RegisterClass(TkfKeyCombo::StaticClass()); },
         [] { UnRegisterClass(TkfKeyCombo::StaticClass()); });

TkfKeyCombo::TkfKeyCombo(TComponent* AOwner)
    : TkfDBCustomComboBox(AOwner), FDataLink(std::make_unique<TkfKeyDataLink>(this)) {
  // Agrees with the default published for Style above; keep the two equal, since a value equal to
  // the published default is normally left out of form data.
  SetStyle(csDropDownList);
}

TkfKeyCombo::~TkfKeyCombo() {
  FDataLink->SetDataSource(nullptr);
  FDataLink.reset();
}

void TkfKeyCombo::SetDataSource(TDataSource* value) {
  TDataSet* ds = value ? value->GetDataSet() : nullptr;
  // A source without a dataset is accepted, so that the dataset can be attached later. A refused
  // source leaves the previous one linked.
  const bool accepted =
      !ds || kfObjectInheritsFrom(ds, u"TTable") || UseAllFields(ds) || HasIndexDefsProperty(ds);
  if (!accepted) {
    Warn(u"DataSource must point to a dataset containing index information.");
    return;
  }
  if (TDataSource* old = FDataLink->GetDataSource(); old && old != value) old->RemoveFreeNotification(this);
  // Must be cleared before the link gets its source, because the link may call LinkActive from
  // inside that call, and the test below relies on seeing it.
  FLinkActivated = false;
  FDataLink->SetDataSource(value);
  if (value) value->FreeNotification(this);
  // The link tells of a change of its state itself; the combo is filled once.
  if (!FLinkActivated) LinkActive(FDataLink->GetActive());
}

void TkfKeyCombo::SetShowAllIndexes(bool value) {
  FShowAllIndexes = value;
  if (GetDataSource()) InitCombo();
}

void TkfKeyCombo::SetShowAllFields(bool value) {
  FShowAllFields = value;
  if (GetDataSource()) InitCombo();
}

void TkfKeyCombo::Notification(TComponent* AComponent, TOperation Operation) {
  TkfDBCustomComboBox::Notification(AComponent, Operation);
  if (Operation == opRemove && FDataLink && AComponent == FDataLink->GetDataSource()) FDataLink->SetDataSource(nullptr);
}

// Deactivation only records that the link reported; the items of the closed dataset stay in the
// list.
void TkfKeyCombo::LinkActive(bool active) {
  FLinkActivated = true;
  if (active) InitCombo();
}

void TkfKeyCombo::DataChanged() {
  // Patch[0] shuts out notifications raised by ChangeOrder's own assignment of the field order.
  // The handle test keeps a combo without a window from being refreshed, and edit or insert states
  // are left alone.
  if (Patch[0] || !HandleAllocated() || !GetDataSource() || GetDataSource()->GetState() != dsBrowse) return;
  RefreshDisplay();
}

void TkfKeyCombo::RefreshDisplay() {
  skipReload = true;
  try {
    InitComboWithGrid(nullptr);
  } catch (...) {
    // The flag has to be reset on the error path too, otherwise later InitCombo calls would go on
    // reusing the old items.
    skipReload = false;
    throw;
  }
  skipReload = false;
}

bool TkfKeyCombo::UseAllFields(TDataSet* value) {
  if (!value) return false;
  if (kfObjectInheritsFrom(value, u"TClientDataSet") || FShowAllFields) return true;
  return kfGetCursorLocation(value) == kClientCursor &&
         (kfObjectInheritsFrom(value, u"TADOTable") || kfObjectInheritsFrom(value, u"TADODataSet"));
}

void TkfKeyCombo::DropDown() {
  SetShowMatchText(true);
  TkfDBCustomComboBox::DropDown();
}

void TkfKeyCombo::CloseUp(bool Accept) {
  TkfDBCustomComboBox::CloseUp(Accept);
  SetShowMatchText(false);
  if (GetStyle() == csDropDownList && HandleAllocated()) HideCaret(GetHandle());
  if (OnCloseUp) OnCloseUp(this, Accept);
}

void TkfKeyCombo::SelectItem(int index) {
  // Setting an item that is already shown is skipped. For -1 the index alone decides; for a real
  // item the text must agree as well, since it may differ from the item at that index.
  if (index == GetItemIndex() && (index < 0 || GetText() == GetItems()->Get(index))) return;
  // While this is set, Change goes to the inherited handler instead of ChangeOrder, so showing the
  // current order cannot switch the dataset.
  FSelecting = true;
  try {
    SetItemIndex(index);
  } catch (...) {
    FSelecting = false;
    throw;
  }
  FSelecting = false;
}

void TkfKeyCombo::InitComboWithGrid(TComponent* grid) {
  TDataSet* ds = GetDataSource() ? GetDataSource()->GetDataSet() : nullptr;
  if (!ds) return;
  const TStrings* columns = GridColumns(grid);
  // With a grid, a field counts when the grid's column list names it, and a grid without such a
  // list shows none. Without a grid the field's own visibility decides.
  auto shown = [&](const TField* field) {
    int index;
    return grid ? columns && kfFindFieldEntry(columns, field->GetFieldName(), index) : field->GetVisible();
  };
  TStrings* items = GetItems();

  TIndexDefs* defs = nullptr;
  if (kfObjectInheritsFrom(ds, u"TTable")) {
    defs = IndexDefsOf(ds);
    if (kfIsQueryTable(ds)) {
      WarnQueryTable();
      return;
    }
  } else if (UseAllFields(ds)) {
    if (!skipReload) {
      items->BeginUpdate();
      items->Clear();
      for (int i = 0; i < ds->FieldCount(); ++i) {
        const TField* field = ds->Fields()[i];
        // FShowAllIndexes lifts the visibility condition here but not the type condition:
        // calculated and lookup fields stay out either way.
        if (kfIsFilterableFieldType(field->GetDataType()) && !kfIsCalcOrLookupField(field) &&
            (shown(field) || FShowAllIndexes))
          items->Add(LabelOf(field));
      }
      items->EndUpdate();
    }
    // The list holds single fields, so an order over "Name;City" is shown as the label of Name. A
    // name that finds no field is looked up unchanged.
    String current = FirstItem(kfGetIndexFieldNames(ds));
    if (const TField* field = ds->FindField(current)) current = LabelOf(field);
    SelectItem(items->IndexOf(current));
    return;
  } else {
    defs = IndexDefsOf(ds);
    if (!defs) return;
  }
  // A detail dataset keeps the order its master link needs.
  if (kfGetMasterSource(ds)) return;
  if (!defs) return;

  // Field labels can be reused only while they still lead to fields of this dataset. One item that
  // yields no field name forces a rebuild, as after a change to another dataset. Index names are
  // not checked this way.
  bool keep = skipReload;
  if (keep && !FShowAllIndexes)
    for (int i = 0; i < items->GetCount() && keep; ++i)
      keep = !kfFieldNameOfDisplayLabel(ds, items->Get(i)).empty();
  if (!keep) {
    // The loop further down adds items only when this is false, so a forced rebuild has to clear
    // it here or the emptied list would stay empty.
    skipReload = false;
    items->BeginUpdate();
    items->Clear();
    defs->Update();
    if (FShowAllIndexes)
      for (int i = 0; i < defs->Count(); ++i) {
        // An index without a name is listed under FPrimaryKeyName, or "PrimaryKey" when that is
        // empty. ChangeOrder turns the same text back into an empty index name.
        const String& name = (*defs)[i].Name;
        items->Add(!name.empty() ? name : !FPrimaryKeyName.empty() ? FPrimaryKeyName : String(kDefaultPrimaryKeyName));
      }
    items->EndUpdate();
  }

  if (FShowAllIndexes) {
    String name = kfGetIndexName(ds);
    if (name.empty()) name = !FPrimaryKeyName.empty() ? FPrimaryKeyName : String(kDefaultPrimaryKeyName);
    SelectItem(items->IndexOf(name));
    return;
  }

  const String indexFieldNames = kfGetIndexFieldNames(ds);
  const String indexName = kfGetIndexName(ds);
  String currentText;
  bool currentDescending = false;
  items->BeginUpdate();
  for (int i = 0; i < defs->Count(); ++i) {
    const TIndexDef& def = (*defs)[i];
    const TField* first = ds->FindField(FirstItem(def.Fields));
    if (!first || !shown(first)) continue;
    const String label = LabelOf(first);
    const bool descending = def.Options.Contains(ixDescending);
    // The field list, when set, is compared as a whole: "Name;City" does not match a definition
    // over "Name". Otherwise the names are compared, and two empty names match, which finds the
    // unnamed index.
    const bool current =
        !indexFieldNames.empty() ? SameText(indexFieldNames, def.Fields) : SameText(def.Name, indexName);
    if (current) {
      currentText = label;
      currentDescending = descending;
    }
    const String item = descending ? label + kDescendingSuffix : label;
    // Indexes that start with the same field share one item: "City" and "City;Name" both give
    // "City". ChangeOrder later decides which of them a pick means.
    if (!skipReload && items->IndexOf(item) < 0) items->Add(item);
  }
  items->EndUpdate();
  const String wanted = currentDescending ? currentText + kDescendingSuffix : currentText;
  // Stays -1, which clears the selection, when no listed definition is the current order, for
  // instance because its first field is hidden.
  int selected = -1;
  if (!currentText.empty())
    for (int i = 0; i < items->GetCount() && selected < 0; ++i)
      if (SameText(items->Get(i), wanted)) selected = i;
  if (selected != GetItemIndex()) SelectItem(selected);
}

void TkfKeyCombo::Change() {
  // The combo's own selection of the current order switches nothing.
  if (!FSelecting) ChangeOrder();
  else TkfDBCustomComboBox::Change();
}

void TkfKeyCombo::ChangeOrder() {
  TDataSet* ds = GetDataSource() ? GetDataSource()->GetDataSet() : nullptr;
  if (!ds || !ds->GetActive()) return;
  const String text = GetText();
  TIndexDefs* defs = nullptr;
  if (kfObjectInheritsFrom(ds, u"TTable")) {
    defs = IndexDefsOf(ds);
    if (kfIsQueryTable(ds)) {
      WarnQueryTable();
      return;
    }
  } else if (UseAllFields(ds)) {
    if (text.empty()) {
      TkfDBCustomComboBox::Change();
      return;
    }
    // The assignment can notify the data link at once; the flag makes DataChanged ignore that, and
    // it is cleared on the error path so that later notifications get through.
    Patch[0] = true;
    try {
      kfSetIndexFieldNames(ds, kfFieldNameOfDisplayLabel(ds, text));
    } catch (...) {
      Patch[0] = false;
      throw;
    }
    Patch[0] = false;
    return;
  } else if (!HasIndexDefsProperty(ds)) {
    Warn(u"TkfKeyCombo: Virtual DataSet does not have index information available.");
    return;
  } else {
    defs = IndexDefsOf(ds);
  }
  if (FShowAllIndexes) {
    const String primary = !FPrimaryKeyName.empty() ? FPrimaryKeyName : String(kDefaultPrimaryKeyName);
    // Reverses the naming done when the list was filled: the primary key text selects the empty
    // index name, other texts are index names already.
    kfSetIndexName(ds, text == primary ? String() : text);
    TkfDBCustomComboBox::Change();
    return;
  }
  if (!defs) return;
  // Case-insensitive definitions first, then those over the field alone, then any.
  auto matches = [&](const TIndexDef& def, int pass) {
    const std::vector<String> fields = SplitFieldNames(def.Fields);
    if (fields.empty()) return false;
    const TField* first = ds->FindField(fields[0]);
    if (!first) return false;
    if (pass == 0 && !def.Options.Contains(ixCaseInsensitive)) return false;
    if (pass == 1 && fields.size() != 1) return false;
    const String label = LabelOf(first);
    return text == (def.Options.Contains(ixDescending) ? label + kDescendingSuffix : label);
  };
  const TIndexDef* chosen = nullptr;
  for (int pass = 0; pass < 3 && !chosen; ++pass)
    for (int i = 0; i < defs->Count() && !chosen; ++i)
      if (matches((*defs)[i], pass)) chosen = &(*defs)[i];
  if (chosen) {
    // The switch may read the definitions again.
    const TIndexDef def = *chosen;
    // A BDE dataset is switched through the helper with the whole definition; others need just the
    // index name.
    if (kfObjectInheritsFrom(ds, u"TBDEDataSet"))
      kfChangeIndexSynced(ds, def);
    else
      kfSetIndexName(ds, def.Name);
  }
  // Patch[0] is not set on this path, so a notification during the switch may have moved the
  // selection. The picked text is selected again through SelectItem, which does not switch the
  // order a second time.
  SelectItem(GetItems()->IndexOf(text));
  TkfDBCustomComboBox::Change();
}

// The published grid: construction, the layout and selection entry points,
// the run-time helpers and the answers to the core's questions.
#include "keyflow/grid/kfpubgrid.h"

#include <cstdlib>

#include "keyflow/common/KFFieldSearch.h"
#include "keyflow/common/KFListFormats.h"
#include "keyflow/common/KFPropAccess.h"
#include "keyflow/edits/kfdatetimepicker.h"
#include "keyflow/grid/kfexport.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Forms.h"

// Publishes the grid's properties and events under the names that form data uses, and builds,
// configures and tears the grid down. The column list runs through RedrawGrid and ApplySelected,
// which write it to the data set's fields when UseTFields is on and otherwise refresh the display
// from it. SetColumnAttributes goes the other way at design time, and the flags redrawingGrid,
// inLinkActive and initialized keep the two directions from overwriting each other. A stored
// layout is loaded when the window is created and saved when the grid is destroyed, through one
// registered store. The remaining methods move the current record or column, keep the embedded
// cell control in step with painting and scrolling, and answer the core from Patch.
ORV_ENUM_TYPEINFO(TkfMemoAttribute, u"mSizeable", u"mWordWrap", u"mGridShow", u"mViewOnly", u"mDisableDialog")
ORV_SET_TYPEINFO(TkfMemoAttributes, TkfMemoAttribute)

ORV_ENUM_TYPEINFO(TkfDBGridOption, u"dgEditing", u"dgAlwaysShowEditor", u"dgTitles", u"dgIndicator",
                  u"dgColumnResize", u"dgColLines", u"dgRowLines", u"dgTabs", u"dgRowSelect", u"dgAlwaysShowSelection",
                  u"dgConfirmDelete", u"dgCancelOnExit", u"dgWordWrap", u"dgPerfectRowFit", u"dgMultiSelect",
                  u"dgShowFooter", u"dgFooter3DCells", u"dgNoLimitColSize", u"dgTrailingEllipsis", u"dgShowCellHint",
                  u"dgTabExitsOnLastCol", u"dgFixedResizable", u"dgFixedEditable", u"dgProportionalColResize",
                  u"dgRowResize", u"dgRowLinesDisableFixed", u"dgColLinesDisableFixed", u"dgFixedProportionalResize",
                  u"dgHideBottomDataLine", u"dgDblClickColSizing")
ORV_SET_TYPEINFO(TkfDBGridOptions, TkfDBGridOption)
ORV_ENUM_TYPEINFO(TkfDBGridKeyOption, u"dgEnterToTab", u"dgAllowDelete", u"dgAllowInsert")
ORV_SET_TYPEINFO(TkfDBGridKeyOptions, TkfDBGridKeyOption)
ORV_ENUM_TYPEINFO(TkfMultiSelectOption, u"msoAutoUnselect", u"msoShiftSelect")
ORV_SET_TYPEINFO(TkfMultiSelectOptions, TkfMultiSelectOption)
ORV_ENUM_TYPEINFO(TkfEditControlOption, u"ecoCheckboxSingleClick", u"ecoSearchOwnerForm",
                  u"ecoDisableCustomControls", u"ecoDisableDateTimePicker", u"ecoDisableEditorIfReadOnly")
ORV_SET_TYPEINFO(TkfEditControlOptions, TkfEditControlOption)
ORV_ENUM_TYPEINFO(TkfGridLineStyle, u"glsSingle", u"gls3D", u"glsDynamic")
ORV_ENUM_TYPEINFO(TkfPadColumnStyle, u"pcsPlain", u"pcsPadHeader", u"pcsPadHeaderAndData")

ORV_COMPONENT_IMPL_PUBLISHED(TkfDBGrid, TkfCustomDBGrid) {
  // The cell editors of the edit units read the options by name.
  p.Set("Options", &TkfDBGrid::GetOptions, &TkfDBGrid::SetOptions, TkfDBGridOptions::FromBits(7421))
      .Set("MemoAttributes", &TkfDBGrid::GetMemoAttributes, &TkfDBGrid::SetMemoAttributes,
        TkfMemoAttributes::FromBits(TkfDBGrid::kDefaultMemoAttributes))
      .Object("IniAttributes", &TkfDBGrid::GetIniAttributes, &TkfDBGrid::SetIniAttributes)
      .Int("TitleColor", &TkfDBGrid::GetTitleColor, &TkfDBGrid::SetTitleColor, clBtnFace, TypeInfoColor())
      .Int("FixedCols", &TkfDBGrid::GetFixedCols, &TkfDBGrid::SetFixedCols, 0)
      .Bool("LoadAllRTF", &TkfDBGrid::GetLoadAllRTF, &TkfDBGrid::SetLoadAllRTF, false)
      .Bool("DisableThemes", &TkfDBGrid::GetDisableThemes, &TkfDBGrid::SetDisableThemes, false)
      .Object("ExportOptions", &TkfDBGrid::GetExportOptions, &TkfDBGrid::SetExportOptions)
      .Set("KeyOptions", &TkfDBGrid::GetKeyOptions, &TkfDBGrid::SetKeyOptions,
           TkfDBGridKeyOptions{dgAllowDelete, dgAllowInsert})
      .Set("MultiSelectOptions", &TkfDBGrid::GetMultiSelectOptions, &TkfDBGrid::SetMultiSelectOptions,
           TkfMultiSelectOptions{})
      .Set("EditControlOptions", &TkfDBGrid::GetEditControlOptions, &TkfDBGrid::SetEditControlOptions,
           TkfEditControlOptions{ecoSearchOwnerForm})
      .Enum("LineStyle", &TkfDBGrid::GetLineStyle, &TkfDBGrid::SetLineStyle, glsDynamic)
      .Enum("PadColumnStyle", &TkfDBGrid::GetPadColumnStyle, &TkfDBGrid::SetPadColumnStyle, pcsPadHeaderAndData)
      .Int("RowHeightPercent", &TkfDBGrid::GetRowHeightPercent, &TkfDBGrid::SetRowHeightPercent, 100)
      .Int("DragVertOffset", &TkfDBGrid::GetDragVertOffset, &TkfDBGrid::SetDragVertOffset, 15)
      .Bool("ShowVertScrollBar", &TkfDBGrid::GetShowVertScrollBar, &TkfDBGrid::SetShowVertScrollBar, true)
      .Int("FooterColor", &TkfDBGrid::GetFooterColor, &TkfDBGrid::SetFooterColor, clBtnFace, TypeInfoColor())
      .Int("FooterCellColor", &TkfDBGrid::GetFooterCellColor, &TkfDBGrid::SetFooterCellColor, clBtnFace,
           TypeInfoColor())
      .Int("FooterHeight", &TkfDBGrid::GetFooterHeight, &TkfDBGrid::SetFooterHeight, 0)
      .Int("IndicatorIconColor", &TkfDBGrid::GetIndicatorIconColor, &TkfDBGrid::SetIndicatorIconColor, 0,
           TypeInfoColor())
      .Event("OnMemoOpen", &TkfDBGrid::OnMemoOpen)
      .Event("OnMemoClose", &TkfDBGrid::OnMemoClose)
      .Event("OnMultiSelectRecord", &TkfDBGrid::OnMultiSelectRecord)
      .Event("OnMultiSelectAllRecords", &TkfDBGrid::OnMultiSelectAllRecords)
      .Event("OnExportField", &TkfDBGrid::OnExportField)
      .Event("OnExportSYLKFormat", &TkfDBGrid::OnExportSYLKFormat)
      .Event("OnCreateDateTimePicker", &TkfDBGrid::OnCreateDateTimePicker);
}
// Form data creates it by its class name.
ORV_UNIT(TkfDBGridClass, UnitLevel::KeyflowGrid, 5, [] { RegisterClass(TkfDBGrid::StaticClass()); },
         [] { UnRegisterClass(TkfDBGrid::StaticClass()); });

namespace {

bool Designing(const TComponent* c) { return c->ComponentState().Contains(csDesigning); }

// One store serves all grids of the program. Being a local static, it is built on first use, so a
// unit may register its store during static initialization, whatever the order of the units.
TkfGridLayoutStore& LayoutStore() {
  static TkfGridLayoutStore store;
  return store;
}

// Runs the data set's controls disabled for the scope.
struct TControlsDisabled {
  // The data set must not be null; callers test it first. Disabling is counted by the data set, so
  // scopes may nest as long as each one is paired with its enable.
  explicit TControlsDisabled(TDataSet* ds) : DataSet(ds) { DataSet->DisableControls(); }
  ~TControlsDisabled() { DataSet->EnableControls(); }
  // A copy would enable the controls a second time and upset that count.
  TControlsDisabled(const TControlsDisabled&) = delete;
  TControlsDisabled& operator=(const TControlsDisabled&) = delete;
  TDataSet* DataSet;
};

}  // namespace

// Replaces the store registered before; either function may be left empty, and that step is then
// skipped.
void kfRegisterGridLayoutStore(TkfGridLayoutStore Store) { LayoutStore() = std::move(Store); }

// ---- construction and destruction

TkfDBGrid::TkfDBGrid(TComponent* AOwner) : TkfCustomDBGrid(AOwner) {
  OrigSelected = std::make_unique<TStringList>();
  FIniAttributes = std::make_unique<TkfIniAttributes>(this);
  FDirtyIni = true;
  FMemoAttributes = TkfMemoAttributes::FromBits(kDefaultMemoAttributes);
  Bookmarks = std::make_unique<TkfBookmarkList>(this);
  FDependentComponents = std::make_unique<TList>();
  SelectedRecordList = std::make_unique<TStringList>();
  AlwaysShowControls = false;
  CurrentCustomEdit = nullptr;
  // Held by a plain pointer because the grid also owns it as a component; the destructor deletes
  // it explicitly.
  FExportOptions = new TkfExportOptions(this);
}

TkfDBGrid::~TkfDBGrid() {
  // Deleting an owned component takes it off its owner's list, so the base destructor does not
  // free it again.
  delete FExportOptions;
  FExportOptions = nullptr;
  if (FIniAttributes->GetEnabled()) {
    // A layout that cannot be written is reported; it never ends the program.
    try {
      // The layout is written first, while the column list and the data link are still there.
      // Inside a destructor a virtual call goes to this class's version, so an override in a
      // descendant is not reached from here.
      SaveToIniFile();
    } catch (...) {
      if (Application) Application->HandleException(this);
    }
    // Turned off after the save, so that a LinkActive arriving during the rest of this destructor
    // does not write the layout again.
    FIniAttributes->SetEnabled(false);
  }
  OrigSelected.reset();
  // Bookmarks are freed by the data set that made them, so this must happen before the list is
  // dropped and needs a data set still attached.
  TDataSet* dataSet = AttachedDataSet();
  if (dataSet) {
    for (int i = 0; i < Bookmarks->GetCount(); ++i) {
      TBookmark b = Bookmarks->GetItem(i);
      dataSet->FreeBookmark(b);
    }
  }
  Bookmarks.reset();
  if (ShiftSelectMode && !ShiftSelectBookmark.empty()) {
    // Leaving the mode before freeing the bookmark means nothing takes it for a live range anchor
    // afterwards.
    ShiftSelectMode = false;
    if (dataSet) dataSet->FreeBookmark(ShiftSelectBookmark);
  }
  // Dependents learn of the grid's end while it is still whole.
  for (Integer i = 0; i < FDependentComponents->GetCount(); ++i)
    if (auto* c = static_cast<TComponent*>(FDependentComponents->Get(i))) c->Notification(this, opRemove);
  FDependentComponents.reset();
  SelectedRecordList.reset();
  FIniAttributes.reset();
}

TDataSet* TkfDBGrid::AttachedDataSet() const {
  TDataSource* source = GetDataSource();
  return source ? source->GetDataSet() : nullptr;
}

void TkfDBGrid::Notification(TComponent* AComponent, TOperation Operation) {
  TkfCustomDBGrid::Notification(AComponent, Operation);
  // The list is null before the constructor makes it and after the destructor drops it, and
  // notifications can arrive at either time.
  if (Operation == opRemove && FDependentComponents) FDependentComponents->Remove(AComponent);
}

// A dependent that goes first leaves the list (so the grid's end never
// reaches a freed component).
void TkfDBGrid::AddDependent(TComponent* value) {
  // A component is listed once, so the grid's end is reported to it once and a single Remove takes
  // it out completely.
  if (!value || FDependentComponents->IndexOf(value) >= 0) return;
  FDependentComponents->Add(value);
  value->FreeNotification(this);
}

void TkfDBGrid::RemoveDependent(TComponent* value) { FDependentComponents->Remove(value); }

void TkfDBGrid::Loaded() {
  // The form's name goes in before the inherited step, so that it is there as the default section
  // name when the layout is loaded.
  if (TCustomForm* form = GetParentForm(this)) FIniAttributes->SetFormName(form->GetName());
  TkfCustomDBGrid::Loaded();
  GridIsLoaded = true;
  if (!doneInitControls) RefreshDisplay();
}

void TkfDBGrid::CreateWnd() {
  TkfCustomDBGrid::CreateWnd();
  // The layout is loaded with the first window only. When the window is re-created later the flag
  // is already off, so the user's column changes are not replaced by the stored ones.
  if (FDirtyIni) {
    if (FIniAttributes->GetEnabled()) LoadFromIniFile();
    FDirtyIni = false;
  }
}

void TkfDBGrid::LinkActive(bool Value) {
  // Tells SetColumnAttributes not to read the column list back from the fields while the link
  // changes. The guard below clears the flag on every way out, exceptions included.
  inLinkActive = true;
  struct TReset {
    bool& flag;
    ~TReset() { flag = false; }
  } reset{inLinkActive};
  Bookmarks->LinkActive(Value);
  // A data set can be detached while the grid is being destroyed but before its own destructor
  // runs. The save comes ahead of the inherited call, so the layout is written before the base
  // class reacts to the change.
  if (ComponentState().Contains(csDestroying) && FIniAttributes && FIniAttributes->GetEnabled()) {
    try {
      SaveToIniFile();
    } catch (...) {
      if (Application) Application->HandleException(this);
    }
  }
  if (FDateTimePicker) kfSetControlDataField(FDateTimePicker, String());
  TkfCustomDBGrid::LinkActive(Value);
  if (Value) RedrawGrid();
}

// ---- settings

void TkfDBGrid::SetMemoAttributes(TkfMemoAttributes Value) {
  FMemoAttributes = Value;
  RedrawGrid();
}

void TkfDBGrid::SetTitleColor(TColor Value) {
  if (Value == GetTitleColor()) return;
  TkfCustomDBGrid::SetTitleColor(Value);
  LayoutChanged();
}

void TkfDBGrid::LoadFromIniFile() {
  if (LayoutStore().Load) LayoutStore().Load(this);
}

void TkfDBGrid::SaveToIniFile() {
  if (LayoutStore().Save) LayoutStore().Save(this);
}

// Without a handler Accept keeps the value the caller passed in, so the caller's default decides.
void TkfDBGrid::DoExportField(TkfDBGrid* Grid, TField* AField, bool& Accept) {
  if (OnExportField) OnExportField(Grid, AField, Accept);
}

void TkfDBGrid::DoExportSYLKFormat(TkfDBGrid* Grid, TField* AField, String& SYLKFormat) {
  if (OnExportSYLKFormat) OnExportSYLKFormat(Grid, AField, SYLKFormat);
}

// ---- applying the column list

void TkfDBGrid::RedrawGrid() {
  // Applying the list changes fields and layout, which can lead back here; the flag ends such a
  // nested call at once.
  if (redrawingGrid || !GetSelected()) return;
  TDataSet* dataSet = AttachedDataSet();
  if (!dataSet) return;
  ResetProportionalWidths();
  if (GetOptions().Contains(dgProportionalColResize)) LayoutChanged();
  InitControls();
  dataSet->DisableControls();
  struct TDone {
    TkfDBGrid* grid;
    TDataSet* dataSet;
    // Runs on every exit, so an exception while applying the list leaves neither the controls
    // disabled nor the grid locked against later redraws.
    ~TDone() {
      dataSet->EnableControls();
      grid->redrawingGrid = false;
      // Set after the first complete pass. Until then SetColumnAttributes does not read the list
      // from the fields, which would overwrite it with settings it has not yet been applied to.
      grid->initialized = true;
    }
  } done{this, dataSet};
  CurrentCustomEdit = nullptr;
  if (GetControlInfoInDataset())
    kfRemoveObsoleteEntries(dataSet, kfGetLookupFields(dataSet), kfGetLookupLinks(dataSet),
                            kfGetControlType(dataSet));
  redrawingGrid = true;
  if (GetSelected()->GetCount() > 0) {
    bool calculated = false;
    // Stops at the first calculated field. One such field among twenty is enough to skip
    // ApplySelected at run time, while at design time the list is applied regardless.
    for (int i = 0; i < dataSet->FieldCount() && !calculated; ++i) calculated = dataSet->Fields()[i]->GetCalculated();
    if (Designing(this) || !calculated) ApplySelected();
  }
  if (Designing(this)) {
    if (GetUseTFields() && !redrawingGrid && initialized) kfGetSelectedFromFields(dataSet, GetSelected());
    UpdateRowCount();
  }
}

void TkfDBGrid::ApplySelected() {
  if (!GetSelected()) return;
  ResetProportionalWidths();
  // With UseTFields the list is written into the fields and the layout rebuilt from them; an empty
  // list causes no rebuild. Without it the fields stay untouched and the display is refreshed from
  // the list itself.
  if (GetUseTFields()) {
    TDataSet* dataSet = AttachedDataSet();
    if (!dataSet) return;
    kfApplySelectedToFields(dataSet, GetSelected());
    if (GetSelected()->GetCount() > 0) LayoutChanged();
  } else {
    RefreshDisplay();
  }
  UpdateDateTimePicker();
}

void TkfDBGrid::RestoreDesignSelected() {
  // The contents are copied, so OrigSelected stays as it was and the columns can be restored
  // repeatedly.
  GetSelected()->Assign(OrigSelected.get());
  ApplySelected();
}

void TkfDBGrid::SetColumnAttributes() {
  TDataSet* dataSet = AttachedDataSet();
  // Reads the fields back into the list, so that field changes made in the designer are kept.
  // While the link changes or a redraw runs, the list is the source, and reading back would undo
  // what is being applied.
  if (GetUseTFields() && !inLinkActive && !redrawingGrid && dataSet && initialized && Designing(this))
    kfGetSelectedFromFields(dataSet, GetSelected());
  ApplyFixedCols();
  TkfCustomDBGrid::SetColumnAttributes();
  // Fixed columns are out of the tab order, whatever the fields say.
  for (int c = 0; c < TCustomGrid::GetFixedCols(); ++c) SetTabStops(c, false);
  if (GetDataLink()->GetActive()) {
    // Starts behind the indicator column. Calculated fields are looked at here because a column
    // with an edit control, check box or image can be worth reaching by keyboard even though its
    // value is computed.
    for (int c = XIndicatorOffset(); c < TCustomGrid::GetColCount(); ++c) {
      TField* field = DataColField(RawToDataColumn(c));
      if (!field || !field->GetCalculated()) continue;
      TWinControl* control = nullptr;
      String on, off, type, params;
      GetControlInfo(field->GetFieldName(), type, params);
      // The row passed is the first one below the titles; it stands for the whole column, since
      // the control is bound to the field and not to one record.
      if (IsCustomEditCell(c, GetTitleOffset(), control) || IsCheckBox(c, GetTitleOffset(), on, off) ||
          SameText(type, u"Bitmap") || SameText(type, u"ImageIndex"))
        SetTabStops(c, true);
    }
  }
  UpdateDateTimePicker();
}

// ---- run-time helpers

void TkfDBGrid::SetActiveRow(int val) {
  // Data rows count from 0 below the title. With titles shown, data row 2 is grid row 3; without
  // them it is grid row 2.
  const int row = val + (GetOptions().Contains(dgTitles) ? 1 : 0);
  if (row != GetRow()) MoveColRow(GetCol(), row, true, false);
  GetDataLink()->SetActiveRecord(val + GetRowOffset());
  Invalidate();
}

TField* TkfDBGrid::GetActiveField() const { return DataColField(RawToDataColumn(GetCol())); }

void TkfDBGrid::SetActiveField(const String& AFieldName) {
  if (!GetDataLink()->GetActive()) return;
  // The first column whose field name matches wins, and the current column stays as it was when
  // none does. The loop counts grid columns, so the index is converted to a data column before it
  // is selected.
  for (int c = 0; c < TCustomGrid::GetColCount(); ++c) {
    if (SameText(FieldName(c), AFieldName)) {
      SetSelectedIndex(RawToDataColumn(c));
      return;
    }
  }
}

void TkfDBGrid::ScrollCurrentToTop(int currentRow) {
  TDataSet* dataSet = AttachedDataSet();
  if (!dataSet) return;
  TControlsDisabled disabled(dataSet);
  // Moves just far enough past the window's edge that the starting record lands in row currentRow.
  // With 10 visible rows, a record in row 5 wanted in row 2 moves by 10 - 1 - 2 = 7 to row 12,
  // which scrolls the window by 3 and leaves the record in row 2. From row 1 to row 3 it moves by
  // -3, two above the top, which scrolls by 2.
  const int distance = GetActiveRow() < currentRow ? -currentRow : GetVisibleRowCount() - 1 - currentRow;
  if (distance == 0) return;
  const int moved = dataSet->MoveBy(distance);
  // MoveBy returns the signed number of records really moved, which is smaller near either end of
  // the data. The record then cannot be placed as asked, so the move is taken back and the
  // starting record is current again.
  if (std::abs(moved) < std::abs(distance)) {
    dataSet->MoveBy(-moved);
    return;
  }
  // The cursor is still on the record it moved to; this returns it to the starting record, now in
  // row currentRow.
  SetActiveRow(currentRow);
}

void TkfDBGrid::SetOrder(const String& AFieldName, bool AClientCursor) {
  TDataSet* dataSet = AttachedDataSet();
  if (!dataSet) return;
  // A client-side cursor sorts by its index field names.
  constexpr Int64 kClientSideCursor = 1;
  // The classes are compared by name, so this unit needs no headers of the data access libraries.
  const bool ado = kfObjectInheritsFrom(dataSet, u"TADOTable") || kfObjectInheritsFrom(dataSet, u"TADODataSet");
  // The cursor location is read only from the two ADO classes, thanks to the short-circuit.
  const bool adoClient = ado && kfGetCursorLocation(dataSet) == kClientSideCursor;
  if (kfObjectInheritsFrom(dataSet, u"TClientDataSet") || AClientCursor || adoClient)
    kfSetStrPropByName(dataSet, u"IndexFieldNames", AFieldName);
  else
    kfSelectIndexForFields(dataSet, AFieldName);
}

TGridCoord TkfDBGrid::MouseCoord(int X, int Y) {
  TGridCoord result = TkfCustomDBGrid::MouseCoord(X, Y);
  // In right-to-left layout the columns run from the right edge leftwards, so the first one whose
  // left edge lies left of X contains the point. With column 0 at 300 to 400 and column 1 at 200
  // to 300, X = 250 gives column 1. If no column qualifies, the inherited result stands.
  if (UseRightToLeftAlignment() && FFixedCols > 0) {
    for (int c = 0; c < TCustomGrid::GetColCount(); ++c) {
      if (TCustomGrid::CellRect(c, result.Y).left < X) {
        result.X = c;
        break;
      }
    }
  }
  return result;
}

// ---- painting and scrolling

void TkfDBGrid::Paint() {
  UpdateSelectedRecordList();
  // Windows hides a scroll bar whose minimum and maximum are equal. The handle test comes first
  // because asking for the handle would otherwise create the window.
  if (!GetShowVertScrollBar() && HandleAllocated()) SetScrollRange(GetHandle(), SB_VERT, 0, 0, FALSE);
  TWinControl* control = CurrentCustomEdit;
  TDataSet* dataSet = AttachedDataSet();
  // A visible cell control whose field is no longer a shown column would float over unrelated
  // cells, so it is hidden before the cells are drawn. What counts as shown depends on UseTFields:
  // the field's Visible flag, or an entry in the column list.
  if (control && control->GetVisible() && dataSet && dataSet->GetActive()) {
    const String field = kfGetControlDataField(control);
    if (!field.empty()) {
      if (GetUseTFields()) {
        TField* f = dataSet->FindField(field);
        if (!f || !f->GetVisible()) HideControls();
      } else {
        int index = -1;
        if (!kfFindFieldEntry(GetSelected(), field, index)) HideControls();
      }
    }
  }
  MakeCustomControlVisible = false;
  TkfCustomDBGrid::Paint();
}

void TkfDBGrid::TopLeftChanged() {
  // Setting the top row below triggers this method again; the flag ends that inner call, and the
  // outer one goes on to the inherited step once the row is right.
  if (inTopLeftChanged) return;
  if (GetOptions().Contains(dgRowSelect)) {
    const int first = GetOptions().Contains(dgTitles) ? 1 : 0;
    // With row selection the top row is pinned to the first row below the titles, so records
    // scroll through the data link's buffer and not by shifting grid rows.
    if (GetTopRow() != first) {
      inTopLeftChanged = true;
      struct TReset {
        bool& flag;
        ~TReset() { flag = false; }
      } reset{inTopLeftChanged};
      SetTopRow(first);
    }
  }
  TkfCustomDBGrid::TopLeftChanged();
  TWinControl* control = CurrentCustomEdit;
  if (control && control->GetVisible() && control->GetParent() == this) {
    const TRect r = TCustomGrid::CellRect(GetCol(), GetRow());
    // An empty rectangle means the current cell has scrolled out of view, so hiding the control is
    // enough. If the cell is merely elsewhere, the controls are put away and the grid repainted,
    // so none stays at the old place.
    if (r.right <= r.left || r.bottom <= r.top) {
      control->SetVisible(false);
    } else if (control->GetBoundsRect() != r) {
      HideControls();
      Invalidate();
    }
  }
}

// ---- the core's questions

bool TkfDBGrid::GetPriorCurrentCell(int& ACol, int& ARow) const {
  // Both numbers start as 0, and the result is true even before any cell has changed.
  ACol = Patch[6].AsInteger();
  ARow = Patch[7].AsInteger();
  return true;
}

bool TkfDBGrid::GetLastChangedCell(int& ACol, int& ARow) { return GetPriorCurrentCell(ACol, ARow); }

void TkfDBGrid::SetLastChangedCell(int ACol, int ARow) {
  Patch[6] = ACol;
  Patch[7] = ARow;
}

bool TkfDBGrid::ReportsRowChanges() {
  // Besides the inherited reasons, row changes are reported while a group field is set or when the
  // last changed cell lies in the current row.
  return TkfCustomDBGrid::ReportsRowChanges() || !GetGroupFieldName().empty() || Patch[7].AsInteger() == GetRow();
}

void TkfDBGrid::DoColWidthChanged() {
  if (OnColWidthChanged) OnColWidthChanged(this, Patch[2].AsInteger());
}

void TkfDBGrid::DoFieldChanged(TField* Field) {
  // Set before the inherited call, so code that runs from it already sees the field as changed.
  Patch[0] = true;
  TkfCustomDBGrid::DoFieldChanged(Field);
}

void TkfDBGrid::SetExportOptions(TkfExportOptions* Value) {
  // Copies the settings into the grid's own object; the caller keeps Value. Null and the object
  // itself are ignored.
  if (Value && Value != FExportOptions) FExportOptions->Assign(Value);
}

// The grid's data link, its field map, and the bridge between the in-place
// editor and the fields.
#include <algorithm>
#include <any>

#include "keyflow/common/KFDateScan.h"
#include "keyflow/common/KFFieldSearch.h"
#include "keyflow/common/KFIntl.h"
#include "keyflow/common/KFIntlTexts.h"
#include "keyflow/common/KFStrings.h"
#include "keyflow/common/KFListFormats.h"
#include "keyflow/common/KFPropAccess.h"
#include "keyflow/common/KFRegex.h"
#include "keyflow/edits/KFDBEdit.h"
#include "keyflow/grid/kfdbgrid.h"
#include "keyflow/grid/kfinplaceedit.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/Dialogs.h"

// Data set events reach the grid through the link's overrides, and typed text travels back the
// other way. GetEditText loads a field's text into FEditText, SetEditText replaces it, and
// UpdateData lets WriteEditText check and store it while FModified is set. FInUpdateData marks
// that write, so that the field change it causes does not reload the editor. Columns find their
// fields through the link's map of field indexes, which DefineFieldMap fills before it rebuilds
// ColItems.
ORV_CLASS_IMPL(TkfGridDataLink, TDataLink)

namespace {

// The platform's own text for a grid asked to show too many columns.
constexpr const char16_t* kTooManyColumns = u"Gitter soll mehr als 256 Spalten darstellen";

// The data type is asked as well as the class, because a time stamp field need not descend from
// TDateTimeField.
bool IsDateField(const TField* field) {
  if (dynamic_cast<const TDateTimeField*>(field)) return true;
  switch (field->GetDataType()) {
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp: return true;
    default: return false;
  }
}

bool InEditState(TDataSet* dataSet) {
  return dataSet && (dataSet->GetState() == dsEdit || dataSet->GetState() == dsInsert);
}

}  // namespace

TkfGridDataLink::TkfGridDataLink(TkfCustomDBGrid* AGrid) : FGrid(AGrid) { SetVisualControl(true); }

TkfGridDataLink::~TkfGridDataLink() { ClearMapping(); }

// Returns false without using a slot when the data set is missing or lacks the field, so callers
// can keep lists in step with the map. A full map throws even before the name is looked up.
bool TkfGridDataLink::AddMapping(const String& FieldName) {
  if (FFieldCount >= kMaxMappedFields) throw EInvalidGridOperation(kTooManyColumns);
  TDataSet* dataSet = GetDataSet();
  TField* field = dataSet ? dataSet->FindField(FieldName) : nullptr;
  if (!field) return false;
  if (FFieldCount == FFieldMapSize) {
    // The map doubles from 8 to 16, 32 and so on, capped at kMaxMappedFields. FFieldMapSize is the
    // room and FFieldCount the part in use.
    FFieldMapSize = FFieldMapSize == 0 ? 8 : std::min(FFieldMapSize * 2, kMaxMappedFields);
    FFieldMap.resize(static_cast<std::size_t>(FFieldMapSize));
  }
  // The map holds the field's position in the data set, not a pointer, so it must be rebuilt when
  // fields are added, removed or reordered.
  FFieldMap[static_cast<std::size_t>(FFieldCount)] = field->GetIndex();
  ++FFieldCount;
  return true;
}

void TkfGridDataLink::ClearMapping() {
  FFieldMap.clear();
  FFieldMap.shrink_to_fit();
  FFieldCount = 0;
  FFieldMapSize = 0;
}

TField* TkfGridDataLink::GetFields(int N) const {
  if (N < 0 || N >= FFieldCount) return nullptr;
  TDataSet* dataSet = GetDataSet();
  const int index = FFieldMap[static_cast<std::size_t>(N)];
  // The data set may have fewer fields now than when the map was made, so a stored index is
  // checked again on each use.
  if (!dataSet || index < 0 || index >= dataSet->FieldCount()) return nullptr;
  return dataSet->Fields()[index];
}

bool TkfGridDataLink::GetDefaultFields() const {
  TDataSet* dataSet = GetDataSet();
  return !dataSet || dataSet->GetDefaultFields();
}

void TkfGridDataLink::ActiveChanged() { FGrid->LinkActive(GetActive()); }

void TkfGridDataLink::DataSetChanged() {
  FGrid->DataChanged();
  FModified = false;
}

void TkfGridDataLink::DataSetScrolled(int Distance) { FGrid->Scroll(Distance); }

void TkfGridDataLink::LayoutChanged() { FGrid->LayoutChanged(); }

// Setting the caller's pointer to null reports that the request was served. It stays set when the
// field has no column here or the grid cannot take the focus.
void TkfGridDataLink::FocusControl(TField** Field) {
  if (!Field || !*Field) return;
  FGrid->SetSelectedField(*Field);
  if (FGrid->GetSelectedField() == *Field && FGrid->AcquireFocus()) *Field = nullptr;
}

void TkfGridDataLink::EditingChanged() {
  FGrid->InvalidateIndicator();
  TDataSource* source = GetDataSource();
  if (source && (source->GetState() == dsEdit || source->GetState() == dsInsert)) FGrid->ShouldUpdateFooter = true;
}

void TkfGridDataLink::RecordChanged(TField* Field) {
  // During UpdateData a change to a single field comes from the write itself, so the pending state
  // and the editor are left alone. A null field means the whole record and always reloads.
  if (!Field || !FInUpdateData) {
    // The editor's text is the field's again before the editor is reloaded:
    // anything that writes pending text meanwhile (the grid losing the focus
    // to the hidden editor) must not write the text taken back.
    FModified = false;
    FGrid->InvalidateRecordCells(Field);
  }
  if (Field && InEditState(GetDataSet())) FGrid->FieldChanged(Field);
}

// If the write throws, FModified stays true and the text remains pending, while FInUpdateData is
// cleared on both paths. Left set, it would stop later field changes from refreshing the cells.
void TkfGridDataLink::UpdateData() {
  FInUpdateData = true;
  try {
    if (FModified) {
      FGrid->WriteEditText();
      FGrid->AfterUpdateData();
    }
    FModified = false;
  } catch (...) {
    FInUpdateData = false;
    throw;
  }
  FInUpdateData = false;
}

// Works in two stages: the first call drops just the pending editor text, and the next one cancels
// the record's edit. The user is asked only if the record itself was modified.
void TkfGridDataLink::Reset() {
  if (FModified) {
    RecordChanged(nullptr);
    return;
  }
  TDataSet* dataSet = GetDataSet();
  if (!dataSet) return;
  if (InEditState(dataSet) && dataSet->GetModified() &&
      MessageDlg(kfGlobalIntl()->GetUserMessages()->kfDBGridDiscardChanges, mtConfirmation,
                 TMsgDlgButtons{mbYes, mbNo}) != mrYes)
    return;
  dataSet->Cancel();
}

// ---- the grid's side

TDataSource* TkfCustomDBGrid::GetDataSource() const { return FDataLink->GetDataSource(); }

void TkfCustomDBGrid::SetDataSource(TDataSource* Value) {
  if (Value == FDataLink->GetDataSource()) return;
  FDataLink->SetDataSource(Value);
  // The grid asks to be told when the source is destroyed, since the source may belong to another
  // form or data module.
  if (Value) Value->FreeNotification(this);
  LinkActive(FDataLink->GetActive());
}

TField* TkfCustomDBGrid::DataColField(int DataCol) const {
  if (DataCol < 0 || !FDataLink->GetActive()) return nullptr;
  return GetFields(DataCol);
}

TField* TkfCustomDBGrid::GetSelectedField() const {
  const int index = GetSelectedIndex();
  return index >= 0 && index < GetFieldCount() ? GetFields(index) : nullptr;
}

// A field without a column leaves the selection as it was, which is why FocusControl compares the
// selected field afterwards.
void TkfCustomDBGrid::SetSelectedField(TField* Value) {
  for (int i = 0; i < GetFieldCount(); ++i)
    if (GetFields(i) == Value) SetSelectedIndex(i);
}

void TkfCustomDBGrid::DefineFieldMap() {
  TDataSet* dataSet = FDataLink->GetDataSet();
  if (!dataSet) return;
  if (FUseTFields) {
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
      TField* field = dataSet->Fields()[i];
      if (field->GetVisible()) FDataLink->AddMapping(field->GetFieldName());
    }
  } else {
    // An entry whose field the data set lacks stays in the list but shows no
    // column, so that a layout outlives a field that is missing for a while.
    for (Integer i = 0; i < FSelected->GetCount(); ++i) {
      int pos = 1;
      const String name = kfNextToken(FSelected->Get(i), u"\t", pos);
      // Records which list entry each mapped column came from. With entries A, Missing and B,
      // starting from an empty FEntryOfDataCol, it becomes {0, 2}, so data column 1 leads to entry
      // 2.
      if (FDataLink->AddMapping(name)) FEntryOfDataCol.push_back(i);
    }
  }
  // The new columns are built in full while the old ones still exist, because their settings are
  // copied from the objects ColumnByName finds. Deleting ColItems first would leave nothing to
  // copy.
  std::vector<TkfColumn*> fresh;
  for (int i = 0; i < FDataLink->GetFieldCount(); ++i) {
    const String name = GetFields(i)->GetFieldName();
    auto* column = new TkfColumn(this, name);
    const TkfColumn* old = ColumnByName(name);
    column->FFooterValue = old->FFooterValue;
    column->FDisableSizing = old->FDisableSizing;
    column->FSearchValue = old->FSearchValue;
    column->FDisplayWidth = old->FDisplayWidth;
    column->FDisplayLabel = old->FDisplayLabel;
    if (old->FColumnFlags) {
      std::copy_n(old->FColumnFlags.get(), 256, column->GetColumnFlags());
    }
    column->FVisible = true;
    fresh.push_back(column);
  }
  for (TkfColumn* c : ColItems) delete c;
  ColItems.clear();
  for (TkfColumn* c : fresh) {
    if (c->GetVisible()) ColItems.push_back(c);
    else SavedColItems.push_back(c);
  }
}

// Returns -1 when the columns come from the data set's fields, as there is then no list entry to
// point to.
int TkfCustomDBGrid::EntryOfDataCol(int DataCol) const {
  if (FUseTFields) return -1;
  if (DataCol >= 0 && DataCol < static_cast<int>(FEntryOfDataCol.size()))
    return FEntryOfDataCol[static_cast<std::size_t>(DataCol)];
  // Without a map the entries are the columns.
  return GetFieldCount() == 0 && DataCol >= 0 && DataCol < FSelected->GetCount() ? DataCol : -1;
}

bool TkfCustomDBGrid::CanEditAcceptKey(Char Key) {
  TField* field = GetSelectedField();
  return FDataLink->GetActive() && GetFieldCount() > 0 && field && field->IsValidChar(Key);
}

// For fields other than strings the result is 0, which a VCL edit control takes as no limit.
int TkfCustomDBGrid::GetEditLimit() {
  auto* field = dynamic_cast<TStringField*>(GetSelectedField());
  return field ? field->GetSize() : 0;
}

// Has a side effect: when all checks pass, it puts the data set into edit state. It must therefore
// not be used as a mere query.
bool TkfCustomDBGrid::CanEditModify() {
  TDataSet* dataSet = FDataLink->GetDataSet();
  TDataSource* source = GetDataSource();
  // BOF and EOF together mean an empty data set, where Edit would start an insert. Without
  // dgAllowInsert that is refused.
  if (dataSet && !FKeyOptions.Contains(dgAllowInsert) && dataSet->GetBOF() && dataSet->GetEOF() && source &&
      source->GetState() == dsBrowse)
    return false;
  if (FReadOnly || !FDataLink->GetActive() || FDataLink->GetReadOnly() || GetFieldCount() == 0) return false;
  TField* field = GetSelectedField();
  if (!field) return false;
  // Calculated and lookup fields normally refuse changes; FEditCalculated admits them unless the
  // field is marked read-only.
  if (!field->GetCanModify() &&
      !(FEditCalculated && kfIsCalcOrLookupField(field) && !field->GetReadOnly()))
    return false;
  if (ColumnByName(field->GetFieldName())->GetReadOnly()) return false;
  FDataLink->Edit();
  const bool editing = FDataLink->GetEditing();
  if (editing) FDataLink->Modified();
  return editing;
}

String TkfCustomDBGrid::GetEditMask(int ACol, int) {
  TField* field = FDataLink->GetActive() ? GetFields(ACol - FIndicatorOffset) : nullptr;
  return field ? field->GetEditMask() : String();
}

// FEditText keeps the loaded text, and InvalidateRecordCells later compares it with the field to
// see whether the editor is out of date.
String TkfCustomDBGrid::GetEditText(int ACol, int) {
  TField* field = FDataLink->GetActive() ? GetFields(ACol - FIndicatorOffset) : nullptr;
  FEditText = field ? field->GetText() : String();
  return FEditText;
}

void TkfCustomDBGrid::SetEditText(int, int, const String& Value) { FEditText = Value; }

void TkfCustomDBGrid::FlushChanges() { FDataLink->UpdateData(); }

void TkfCustomDBGrid::WriteEditText() {
  // A text that fails the editor's regular expression or picture is not
  // written unless the mask allows leaving with an invalid text.
  if (TkfInplaceEdit* editor = GetKfInplaceEditor(); editor && FDataLink->GetIsFieldModified()) {
    TkfRegexMask* regex = editor->GetRegexMask();
    const String text = editor->GetEditText();
    // The regular expression takes precedence: with one set, the picture mask is not consulted at
    // all.
    if (!regex->Mask.empty()) {
      if (!kfRegexMatch(regex->Mask, !regex->CaseSensitive, text) && !regex->AllowInvalidExit) {
        editor->ApplyValidationColors(false);
        DoValidationError(GetSelectedField(), regex->ErrorMessage);
        return;
      }
    } else if (editor->HavePictureMask()) {
      if (!editor->IsValidPictureValue(text)) {
        if (!editor->GetPicture()->GetAllowInvalidExit()) {
          editor->DoRefreshValidationDisplay(false);
          TDataSet* dataSet = FDataLink->GetDataSet();
          const TMethod handler = kfGetOnInvalidValue(dataSet);
          // The data set's own invalid-value handler replaces the grid's DoValidationError when
          // one is assigned.
          const auto* event = std::any_cast<TkfInvalidValueEvent>(&handler.Code);
          if (event && *event)
            (*event)(dataSet, GetSelectedField());
          else
            DoValidationError(GetSelectedField(), String());
          return;
        }
      } else {
        editor->DoRefreshValidationDisplay(true);
      }
    }
  }
  if (GetFieldCount() == 0) return;
  TField* field = GetSelectedField();
  if (!field) return;
  if (IsDateField(field)) {
    TDateTime date = 0;
    if (IsValidDateText(FEditText)) {
      if (kfScanDateText(FEditText, date)) {
        TDateTime full = 0;
        // The scan supplies the day, and the time of day is taken from a second parse, or midnight
        // if that fails. A date of 45000 with a parsed fraction of 0.5 is stored as 45000.5.
        const double time = TryStrToDateTime(FEditText, full) ? Frac(full) : 0.0;
        field->SetAsDateTime(date + time);
      }
    } else {
      field->SetText(FEditText);
    }
    return;
  }
  auto* numeric = dynamic_cast<TNumericField*>(field);
  const bool intOrFloat = dynamic_cast<TIntegerField*>(field) || dynamic_cast<TFloatField*>(field);
  // Text typed in the display format may hold more than a plain number, so it is parsed with that
  // format. Empty text skips this branch and goes to SetText, which clears a numeric field.
  if (numeric && intOrFloat && !FEditText.empty() && !numeric->GetDisplayFormat().empty()) {
    double value = 0;
    if (kfDisplayTextToFloat(FEditText, value, numeric->GetDisplayFormat())) {
      if (dynamic_cast<TFloatField*>(field)) field->SetAsFloat(value);
      else field->SetAsLargeInt(Round(value));
    } else {
      field->SetText(FEditText);
    }
    return;
  }
  field->SetText(FEditText);
}

void TkfCustomDBGrid::InvalidateRecordCells(TField* Field) {
  if (!HandleAllocated()) return;
  int first = 0, last = GetFieldCount() - 1;
  if (Field) {
    // A field without a column keeps col one past the last data column. With 5 fields and an
    // offset of 1 that gives grid column 6, which the check against GetColCount drops in a grid of
    // 6 columns.
    int col = GetFieldCount();
    for (int i = 0; i < GetFieldCount(); ++i)
      if (GetFields(i) == Field) col = i;
    first = last = col;
  }
  for (int c = first; c <= last; ++c) {
    const int gridCol = c + FIndicatorOffset;
    if (gridCol < GetColCount()) InvalidateCell(gridCol, GetRow());
  }
  if ((!Field || Field == GetSelectedField()) && GetSelectedIndex() < GetFieldCount()) {
    TField* selected = GetSelectedField();
    // The editor is reloaded only if the field's text really differs, so an unrelated change does
    // not disturb the caret or selection.
    if (selected && selected->GetText() != FEditText && GetInplaceEditor()) {
      InvalidateEditor();
      GetInplaceEditor()->SetSelLength(0);
    }
  }
}

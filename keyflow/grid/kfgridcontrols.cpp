// Embedded cell controls: which control serves a column (named by component
// name in the control-type list, or the grid's date-time picker), the
// per-column cache of control information, and the placing of the current
// cell's control over its cell. Expand buttons with child grids are reached
// through the published grid's hooks; the core knows none.
#include <algorithm>

#include "keyflow/common/KFListFormats.h"
#include "keyflow/common/KFPropAccess.h"
#include "keyflow/common/KFStrings.h"
#include "keyflow/grid/kfdbgrid.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/Forms.h"

namespace {

constexpr Char kControlTypeSeparator = u';';
constexpr Char kFramePathSeparator = u'.';
const Char* const kExpandButtonClass = u"TkfExpandButton";
const Char* const kRecordViewFormClass = u"TkfRecordViewForm";
const Char* const kFrameClass = u"TCustomFrame";
const Char* const kAlwaysPaints = u"T";

bool IsExpandButton(const TObject* control) { return control && kfObjectInheritsFrom(control, kExpandButtonClass); }

bool IsDateTimeField(TField* field) {
  if (dynamic_cast<TDateTimeField*>(field)) return true;
  switch (field->GetDataType()) {
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp: return true;
    default: return false;
  }
}

// The record-view dialog shows its own controls; a control on it never serves a grid cell.
bool OnRecordViewForm(TWinControl* control) {
  if (TCustomForm* form = GetParentForm(control); form && kfObjectInheritsFrom(form, kRecordViewFormClass))
    return true;
  TCustomForm* owner = kfGetOwnerForm(control);
  return owner && kfObjectInheritsFrom(owner, kRecordViewFormClass);
}

}  // namespace

bool TkfCustomDBGrid::IsCustomEditCell(int col, int row, TWinControl*& customEdit) {
  customEdit = nullptr;
  if (FEditControlOptions.Contains(ecoDisableCustomControls) || !IsDataCell(col, row)) return false;
  TField* field = DataColField(RawToDataColumn(col));
  if (!field) return false;
  const String name = field->GetFieldName();
  TStrings* list = GetEffectiveControlTypeList();
  for (Integer i = 0; list && i < list->GetCount(); ++i) {
    const String line = list->Get(i);
    // Field names match exactly here: a column is bound to one spelling. Lines
    // of other fields are passed over before they are split (cells ask often).
    if (line.size() <= name.size() || line.compare(0, name.size(), name) != 0 ||
        line[name.size()] != kControlTypeSeparator)
      continue;
    const std::vector<String> items = kfLineItems(line, kControlTypeSeparator);
    if (!kfIsEditControlType(items[1])) continue;
    customEdit = GetComponent(items.size() > 2 ? items[2] : String());
    if (!customEdit) return false;
    if (OnRecordViewForm(customEdit)) {
      customEdit = nullptr;
      return false;
    }
    return true;
  }
  if (FDateTimePicker && !FEditControlOptions.Contains(ecoDisableDateTimePicker) && IsDateTimeField(field)) {
    customEdit = FDateTimePicker;
    return true;
  }
  return false;
}

TWinControl* TkfCustomDBGrid::GetComponent(const String& thisName) {
  TComponent* container =
      FEditControlOptions.Contains(ecoSearchOwnerForm) ? kfGetOwnerContainer(this) : GetParentForm(this);
  if (!container || thisName.empty()) return nullptr;
  const auto dot = thisName.find(kFramePathSeparator);
  if (dot == String::npos) return dynamic_cast<TWinControl*>(container->FindComponent(thisName));
  const String inner = thisName.substr(dot + 1);
  if (inner.empty()) return nullptr;
  TComponent* outer = container->FindComponent(thisName.substr(0, dot));
  if (outer && kfObjectInheritsFrom(outer, kFrameClass)) return dynamic_cast<TWinControl*>(outer->FindComponent(inner));
  // Any other prefix stands for the data module that owns the data set.
  TDataSource* source = GetDataSource();
  TDataSet* dataSet = source ? source->GetDataSet() : nullptr;
  TComponent* module = dataSet ? dataSet->Owner() : nullptr;
  return module ? dynamic_cast<TWinControl*>(module->FindComponent(inner)) : nullptr;
}

void TkfCustomDBGrid::UpdateCacheColInfo() {
  FCacheColInfo.clear();
  for (int c = 0; c < GetColCount(); ++c) {
    auto item = std::make_unique<TkfCacheColInfoItem>();
    if (TField* field = DataColField(c - FIndicatorOffset)) {
      GetControlInfo(field->GetFieldName(), item->ControlType, item->ControlData);
      if (kfIsEditControlType(item->ControlType)) {
        const std::vector<String> params = kfLineItems(item->ControlData, kControlTypeSeparator);
        item->AlwaysPaints = params.size() > 1 && params[1] == kAlwaysPaints;
        TWinControl* control = nullptr;
        if (IsCustomEditCell(c, 1, control) && control != FDateTimePicker) {
          item->CustomControl = control;
        } else {
          item->AlwaysPaints = false;
          // Rich-text columns without a control are drawn by the grid itself.
          if (!SameText(item->ControlType, u"RichEdit")) item->ControlType.clear();
        }
      }
    }
    FCacheColInfo.push_back(std::move(item));
  }
}

const TkfCacheColInfoItem* TkfCustomDBGrid::CacheColInfo(int ACol) const {
  if (ACol < 0 || ACol >= static_cast<int>(FCacheColInfo.size())) return nullptr;
  return FCacheColInfo[static_cast<std::size_t>(ACol)].get();
}

bool TkfCustomDBGrid::ShouldShowCustomControls() {
  if (FEditControlOptions.Contains(ecoDisableCustomControls)) return false;
  if (!CanEditGrid() && !AlwaysShowControls) {
    const TkfCacheColInfoItem* item = CacheColInfo(GetCol());
    if (!item || !item->AlwaysPaints) return false;
  }
  return !ComponentState().Contains(csDesigning) && !FOptions.Contains(dgRowSelect);
}

void TkfCustomDBGrid::UpdateCustomEdit() {
  TWinControl* control = nullptr;
  if (!IsCustomEditCell(GetCol(), GetRow(), control)) return;
  if (!ShouldShowCustomControls() && !IsExpandButton(control)) return;
  CurrentCustomEdit = control;
  if (ComponentState().Contains(csDesigning) || control->GetParent() != this) return;
  TRect r = CellRect(GetCol(), GetRow());
  if (control->GetTop() == r.top && control->GetLeft() == r.left && control->GetLeft() + control->GetWidth() == r.right)
    return;
  TkfColumn* column = ColumnForDataCol(RawToDataColumn(GetCol()));
  if (column && column->GetDisableSizing()) {
    const int cellBottom = r.bottom;
    r.right = std::max(r.right, r.left + control->GetWidth());
    r.bottom = std::max(r.bottom, r.top + control->GetHeight());
    // A control taller than its row must not hang out of the window below.
    if (TWinControl* parent = GetParent(); parent && GetTop() + r.bottom > parent->GetClientHeight()) {
      r.top = cellBottom - control->GetHeight();
      r.bottom = cellBottom;
    }
  }
  if (UseRightToLeftAlignment()) {
    r.right = GetClientWidth() - r.left;
    r.left += 1;
  }
  control->SetBounds(r.left, r.top, r.Width(), r.Height());
}

TWinControl* TkfCustomDBGrid::ActiveExpandButton() const {
  return IsExpandButton(CurrentCustomEdit) ? CurrentCustomEdit : nullptr;
}

bool TkfCustomDBGrid::IsChildGridExpanded() const {
  TWinControl* button = ActiveExpandButton();
  if (!button) return false;
  TWinControl* child = ExpandedChildGrid(button);
  return child && child->GetVisible();
}

bool TkfCustomDBGrid::ChildGridHasFocus() const {
  if (!IsChildGridExpanded()) return false;
  TWinControl* child = ExpandedChildGrid(ActiveExpandButton());
  if (!child->HandleAllocated()) return false;
  const HWND focus = GetFocus();
  return focus && (focus == child->GetHandle() || IsChild(child->GetHandle(), focus));
}

void TkfCustomDBGrid::CollapseChildGrid() {
  for (int i = 0; i < ControlCount(); ++i) {
    auto* button = dynamic_cast<TWinControl*>(Controls(i));
    if (!IsExpandButton(button)) continue;
    if (ExpandButtonCollapsing(button)) return;
    TWinControl* child = ExpandedChildGrid(button);
    if (!child || !child->GetVisible()) continue;
    try {
      CollapseExpandButton(button);
    } catch (...) {
      // A child grid that fails to close stays open; the cell change goes on.
    }
    return;
  }
}

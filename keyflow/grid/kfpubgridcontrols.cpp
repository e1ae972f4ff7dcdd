// The published grid's embedded cell controls: the control-type list binds a
// field to a check box, a picture, a link or a control on the form; date and
// time cells share one date-time picker; memo cells open the memo dialog.
// Here the controls are attached, placed over the current cell, shown,
// hidden and fed with keys.
#include <algorithm>
#include <array>

#include "keyflow/common/KFDrawUtils.h"
#include "keyflow/common/KFListFormats.h"
#include "keyflow/common/KFPropAccess.h"
#include "keyflow/edits/kfdatetimepicker.h"
#include "keyflow/grid/kfinplaceedit.h"
#include "keyflow/grid/kfpubgrid.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace {

// Splits a control-type entry into field name, keyword and parameters. With
// "Amount;CustomEdit;Edit1", the searches below match items[0] to the field, items[1] to the kind
// and look up items[2] as the control.
constexpr Char kSeparator = u';';
// Where a control waits out of sight, right of the grid's client area.
constexpr int kOutOfSight = 10;

// These classes are recognised by name through kfObjectInheritsFrom, so the unit needs none of
// their headers.
const Char* const kDataInspectorClass = u"TkfDataInspector";
const Char* const kExpandButtonClass = u"TkfExpandButton";
const Char* const kRichEditClass = u"TCustomRichEdit";
const Char* const kTreeComboClass = u"TfcTreeCombo";
const Char* const kLookupComboClass = u"TkfDBCustomLookupCombo";

bool Designing(const TComponent* c) { return c->ComponentState().Contains(csDesigning); }
// Null is answered with false here, so the result of a failed lookup can be passed straight in.
bool IsExpandButton(const TObject* c) { return c && kfObjectInheritsFrom(c, kExpandButtonClass); }
bool IsDataInspector(const TObject* c) { return c && kfObjectInheritsFrom(c, kDataInspectorClass); }

// The class is tested first, then the data type, so a field that does not descend from
// TDateTimeField still counts when its type is a date or time. Null gives false, which
// UpdateDateTimePicker relies on before it uses the field.
bool IsDateTimeField(TField* field) {
  if (!field) return false;
  if (dynamic_cast<TDateTimeField*>(field)) return true;
  switch (field->GetDataType()) {
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp: return true;
    default: return false;
  }
}

// The keyword SetControlType writes for a control kind; empty removes the entry.
String ControlKeyword(TkfFieldControlType type) {
  switch (type) {
    case fctCheckBox: return u"CheckBox";
    // Three kinds share one keyword, so a stored entry no longer tells a combo box from another
    // custom control.
    case fctCustom:
    case fctLookupCombo:
    case fctComboBox: return u"CustomEdit";
    case fctRichEdit: return u"RichEdit";
    case fctBitmap: return u"Bitmap";
    case fctImageIndex: return u"ImageIndex";
    case fctURLLink: return u"URL-Link";
    default: return String();
  }
}

// The border and scroll bars of a control placed over a cell.
void SetCellLook(TWinControl* control) {
  control->SetCtl3D(false);
  if (IsDataInspector(control))
    kfSetOrdPropByName(control, u"ScrollBars", ssNone);
  else
    kfSetBorderStyle(control, false);
}

// The window is tested for first because asking a VCL control for its handle creates one. IsChild
// covers composite controls, where an inner window holds the focus.
bool FocusInside(TWinControl* control) {
  if (!control->HandleAllocated()) return false;
  const HWND focus = GetFocus();
  return focus && (focus == control->GetHandle() || IsChild(control->GetHandle(), focus));
}

}  // namespace

// ---- the control-type list

void TkfDBGrid::SetControlType(const String& AFieldName, TkfFieldControlType AComponentType,
                               const String& AParameters) {
  // Kinds backed by a control on the form are attached at once, without waiting for InitControls.
  // The entry is written in either case, even when no control of that name is found.
  const String keyword = ControlKeyword(AComponentType);
  if (AComponentType == fctCustom || AComponentType == fctLookupCombo || AComponentType == fctComboBox ||
      AComponentType == fctRichEdit) {
    TWinControl* control = GetComponent(AParameters);
    // An expand button is attached even when custom controls are not to be shown. A rich edit
    // keeps its own font, the others take the grid's.
    if (control && (ShouldShowCustomControls() || IsExpandButton(control)))
      AttachControl(control, AFieldName, AComponentType != fctRichEdit);
  }
  TDataSet* dataSet = AttachedDataSet();
  TObject* target = this;
  // The entry goes to the dataset only when the grid is set to keep control info there and the
  // dataset has a control-type list; otherwise it stays with the grid.
  if (GetControlInfoInDataset() && dataSet && kfGetControlType(dataSet)) target = dataSet;
  kfSetControlTypeEntry(target, AFieldName, keyword, AParameters);
}

// Binds a control to the grid and one field. It is hidden before it changes parent, so it does not
// appear in the grid until ShowCurrentCellControl shows it.
void TkfDBGrid::AttachControl(TWinControl* Control, const String& FieldName, bool SetFont) {
  Control->SetVisible(false);
  Control->SetParent(this);
  kfSetControlDataSource(Control, GetDataSource());
  kfSetControlDataField(Control, FieldName);
  if (SetFont) Control->SetFont(GetFont());
  SetCellLook(Control);
}

void TkfDBGrid::GetControlInfo(const String& AFieldName, String& AControlType, String& AParameters) {
  TkfCustomDBGrid::GetControlInfo(AFieldName, AControlType, AParameters);
  // Only the type is cleared, the parameters stay. Callers such as IsDrawnControlCell then treat
  // the cell as having no edit control.
  if (GetEditControlOptions().Contains(ecoDisableCustomControls) && kfIsEditControlType(AControlType))
    AControlType.clear();
}

// True means the field's entry says RichEdit, even if no control is named or found; customEdit is
// then null, so callers must test it before use.
bool TkfDBGrid::IsRichEditCell(int col, int row, TWinControl*& customEdit) {
  customEdit = nullptr;
  if (!IsDataCell(col, row)) return false;
  TField* field = DataColField(RawToDataColumn(col));
  if (!field) return false;
  TStrings* list = GetEffectiveControlTypeList();
  for (Integer i = 0; list && i < list->GetCount(); ++i) {
    const std::vector<String> items = kfLineItems(list->Get(i), kSeparator);
    if (items.size() < 2 || items[0] != field->GetFieldName() || items[1] != u"RichEdit") continue;
    customEdit = items.size() > 2 ? GetComponent(items[2]) : nullptr;
    return true;
  }
  return false;
}

// Unlike IsRichEditCell, this succeeds only with an actual control. The first edit entry for the
// field ends the search, so a later entry is not tried when that one's control is missing.
bool TkfDBGrid::FindEditControlCell(int ACol, int ARow, TWinControl*& Control) {
  Control = nullptr;
  if (GetEditControlOptions().Contains(ecoDisableCustomControls) || !IsDataCell(ACol, ARow)) return false;
  TField* field = DataColField(RawToDataColumn(ACol));
  if (!field) return false;
  TStrings* list = GetEffectiveControlTypeList();
  for (Integer i = 0; list && i < list->GetCount(); ++i) {
    const std::vector<String> items = kfLineItems(list->Get(i), kSeparator);
    if (items.size() < 2 || items[0] != field->GetFieldName() || !kfIsEditControlType(items[1])) continue;
    Control = items.size() > 2 ? GetComponent(items[2]) : nullptr;
    return Control != nullptr;
  }
  return false;
}

void TkfDBGrid::InitControls() {
  // At run time the work is done once, until RefreshDisplay clears the flag; in the designer it is
  // repeated on each call. The early return below leaves the flag unset, so a call made before the
  // dataset is there or loading has ended is simply tried again later.
  if (doneInitControls && !Designing(this)) return;
  TDataSet* dataSet = AttachedDataSet();
  if (!dataSet || ComponentState().Contains(csLoading) || !GridIsLoaded ||
      GetEditControlOptions().Contains(ecoDisableCustomControls))
    return;
  TStrings* list = GetEffectiveControlTypeList();
  for (Integer i = 0; list && i < list->GetCount(); ++i) {
    const std::vector<String> items = kfLineItems(list->Get(i), kSeparator);
    if (items.size() < 3 || !kfIsEditControlType(items[1])) continue;
    TWinControl* control = GetComponent(items[2]);
    if (!control || Designing(GetDataSource())) continue;
    AttachControl(control, items[0], true);
  }
  doneInitControls = true;
}

void TkfDBGrid::RefreshDisplay() {
  // Clearing the flag first is what makes InitControls attach the controls again.
  doneInitControls = false;
  InitControls();
  LayoutChanged();
  TWinControl* control = nullptr;
  // The current cell may have lost its control through the new list or options. Forgetting it
  // keeps ShowCurrentCellControl and HideControls from working on a stale one.
  if (!IsCustomEditCell(GetCol(), GetRow(), control) || !(ShouldShowCustomControls() || IsExpandButton(control)))
    CurrentCustomEdit = nullptr;
}

void TkfDBGrid::ClearControls() {
  kfUnbindControlTypeControls(this);
  RefreshDisplay();
}

void TkfDBGrid::FlushChanges() {
  TkfCustomDBGrid::FlushChanges();
  // VCL data-aware controls write their text to the field on CM_EXIT, so sending it stores pending
  // typing without moving the focus.
  if (CurrentCustomEdit && CurrentCustomEdit->GetVisible()) CurrentCustomEdit->Perform(CM_EXIT, 0, 0);
}

// Tells whether the cell belongs to a control or picture and not to the plain in-place editor.
// CanEditShow, KeyDown and WMChar all depend on this answer.
bool TkfDBGrid::IsDrawnControlCell(int ACol, int ARow) {
  if (!IsDataCell(ACol, ARow)) return false;
  TField* field = DataColField(RawToDataColumn(ACol));
  if (!field) return false;
  String type, params;
  GetControlInfo(field->GetFieldName(), type, params);
  const bool editType = kfIsEditControlType(type);
  bool result = SameText(type, u"Bitmap") || SameText(type, u"ImageIndex") || SameText(type, u"CheckBox") || editType;
  if (!result)
    result = IsDateTimeField(field) && !GetEditControlOptions().Contains(ecoDisableDateTimePicker);
  // For edit types this overrides the result above: the first parameter must name a control that
  // can be found. A date field with a CustomEdit entry whose control is missing therefore gives
  // false, though without the entry it would give true for the picker.
  if (editType) {
    const std::vector<String> items = kfLineItems(params, kSeparator);
    result = !items.empty() && GetComponent(items[0]) != nullptr;
  }
  return result;
}

// The core's answer is only ever narrowed. An always-shown editor that is hidden stays hidden
// while the grid lacks focus, and cells with a control or a memo never get the in-place editor.
bool TkfDBGrid::CanEditShow() {
  bool result = TkfCustomDBGrid::CanEditShow();
  TInplaceEdit* editor = GetInplaceEditor();
  if (GetOptions().Contains(dgAlwaysShowEditor) && !Focused() && editor && !editor->GetVisible()) result = false;
  if (IsDrawnControlCell(GetCol(), GetRow()) || IsMemoField(GetCol(), GetRow())) result = false;
  return result;
}

// ---- the date-time picker

TkfDBCustomDateTimePicker* TkfDBGrid::GetDateTimePicker() {
  // The picker is created on first use. It is stored before the creation event fires, so a handler
  // that asks for it gets the same one and does not start a second creation. FreeNotification has
  // the grid told when the picker is destroyed.
  if (!FDateTimePicker) {
    TkfDBCustomDateTimePicker* picker = CreateDateTimePicker();
    FDateTimePicker = picker;
    picker->FreeNotification(this);
    DoCreateDateTimePicker(picker);
  }
  return static_cast<TkfDBCustomDateTimePicker*>(FDateTimePicker);
}

// The grid is passed as owner, so it frees the picker along with itself.
TkfDBCustomDateTimePicker* TkfDBGrid::CreateDateTimePicker() { return new TkfDBDateTimePicker(this); }

void TkfDBGrid::DoCreateDateTimePicker(TkfDBCustomDateTimePicker* ADateTimePicker) {
  if (OnCreateDateTimePicker) OnCreateDateTimePicker(this, ADateTimePicker);
}

// Prepares the control for the column just entered. A control from the control-type list takes
// precedence over the shared picker, and nothing is done in the designer or under row selection.
void TkfDBGrid::UpdateDateTimePicker() {
  if (Designing(this) || GetOptions().Contains(dgRowSelect)) return;
  TField* field = GetActiveField();
  // Parent, data source and field are set only where they differ, so re-entering a column does not
  // rebind its control needlessly.
  auto attach = [&](TWinControl* control) {
    if (control->GetParent() != this) control->SetParent(this);
    if (kfGetDataSource(control) != GetDataSource()) kfSetControlDataSource(control, GetDataSource());
    if (field && !SameText(kfGetControlDataField(control), field->GetFieldName()))
      kfSetControlDataField(control, field->GetFieldName());
    SetCellLook(control);
  };
  TWinControl* control = nullptr;
  // When the cell's control is the shared picker itself, the code goes on to the picker branch
  // below, which also sets its read-only state.
  if (IsCustomEditCell(GetCol(), GetRow(), control) && control != FDateTimePicker &&
      (ShouldShowCustomControls() || IsExpandButton(control))) {
    attach(control);
    UpdateCustomEdit();
    return;
  }
  if (!IsDateTimeField(field) || GetEditControlOptions().Contains(ecoDisableDateTimePicker)) return;
  TkfDBCustomDateTimePicker* picker = GetDateTimePicker();
  TkfColumn* column = ColumnForDataCol(RawToDataColumn(GetCol()));
  // One picker serves every date column, so its read-only state has to be worked out again for
  // each; either the field or the column can impose it.
  picker->SetReadOnly(field->GetReadOnly() || (column && column->GetReadOnly()));
  // Hidden before it is rebound, so it does not show the new column's value over the old cell.
  picker->SetVisible(false);
  attach(picker);
  picker->HandleNeeded();
  // Makes the picker run its size handling even though its bounds have not changed.
  SendMessage(picker->GetHandle(), WM_SIZE, 0, 0);
}

// ---- showing and hiding the current cell's control

void TkfDBGrid::DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) {
  // Moving or filling a control can cause painting that leads back here; such a nested call draws
  // nothing. The flag is cleared in a destructor, so an exception cannot leave the grid unable to
  // draw.
  if (drawingCell) return;
  drawingCell = true;
  struct TReset {
    bool& flag;
    ~TReset() { flag = false; }
  } reset{drawingCell};
  TWinControl* control = nullptr;
  if (ACol == GetCol() && ARow == GetRow() && IsCustomEditCell(ACol, ARow, control) &&
      (ShouldShowCustomControls() || IsExpandButton(control))) {
    // Painting the current cell is what selects its control: ShowCurrentCellControl later reads
    // both of these to decide what to show and whether it has been placed.
    CurrentCustomEdit = control;
    MakeCustomControlVisible = true;
    // Data rows leave out the row offset. With active record 5 and offset 2 the current data row
    // is 3, and the read below turns it back with 3 + 2 = 5.
    const bool inCurrentRecord = RawToDataRow(ARow) == GetDataLink()->GetActiveRecord() - GetRowOffset();
    const bool highlighted =
        (AState.Contains(gdSelected) || (inCurrentRecord && GetPaintOptions().GetActiveRecordColor() != clNone)) &&
        (GetOptions().Contains(dgAlwaysShowSelection) || (HasFocus() && !ChildGridHasFocus()));
    TCustomForm* form = GetParentForm(this);
    if (AState.Contains(gdSelected) && !Designing(this)) {
      auto cellBounds = [&](TRect r) {
        TkfColumn* column = ColumnForDataCol(RawToDataColumn(ACol));
        // With sizing disabled the control keeps its own size if that exceeds the cell. For a cell
        // from 100 to 120 and a control 60 high, the bottom becomes 160. If that passes the
        // parent's client height, the control opens upwards instead, from 60 to 120, keeping the
        // cell's bottom edge.
        if (column && column->GetDisableSizing()) {
          const int bottom = r.bottom;
          r.right = std::max<LONG>(r.right, r.left + control->GetWidth());
          r.bottom = std::max<LONG>(r.bottom, r.top + control->GetHeight());
          if (TWinControl* parent = GetParent(); parent && GetTop() + r.bottom > parent->GetClientHeight()) {
            r.top = bottom - control->GetHeight();
            r.bottom = bottom;
          }
        }
        // Mirrored painting does not move child windows, so the rectangle is flipped here. In a
        // client width of 400, a cell from 10 to 60 becomes 341 to 390.
        if (MirrorsDrawing()) {
          const LONG left = GetClientWidth() - r.right + 1;
          r.right = GetClientWidth() - r.left;
          r.left = left;
        }
        return r;
      };
      // A control that is already active may hold the user's typing, so it is only moved, its text
      // is not reloaded, and the core still paints the cell.
      if (control->GetParent() == this && form && form->GetActiveControl() == control) {
        if (control->GetLeft() != ARect.left || control->GetLeft() + control->GetWidth() != ARect.right)
          control->SetBoundsRect(cellBounds(ARect));
      } else if (highlighted && form && form->GetActiveControl() == this) {
        String text;
        {
          TkfGridDataLink* link = GetDataLink();
          const int active = link->GetActiveRecord();
          // Fields read from the active record, so it is moved to the painted row while the text
          // is fetched. The destructor puts it back even if reading raises an exception.
          struct TRestore {
            TkfGridDataLink* link;
            int record;
            ~TRestore() { link->SetActiveRecord(record); }
          } restore{link, active};
          link->SetActiveRecord(RawToDataRow(ARow) + GetRowOffset());
          TField* field = DataColField(RawToDataColumn(ACol));
          if (kfObjectInheritsFrom(control, kLookupComboClass))
            text = field ? field->GetAsString() : String();
          else
            GetCellText(RawToDataColumn(ACol), text);
        }
        // A rich edit descends from TCustomEdit too, so it has to be ruled out by class name or it
        // would be given plain text.
        if (auto* edit = dynamic_cast<TCustomEdit*>(control);
            edit && !kfObjectInheritsFrom(control, kRichEditClass) && !kfObjectInheritsFrom(control, kTreeComboClass))
          edit->SetText(text);
        if (control->GetParent() != this) {
          control->SetParent(this);
          SetCellLook(control);
        }
        // The core's painting is skipped on this path because the control covers the cell.
        control->SetBoundsRect(cellBounds(TCustomGrid::CellRect(GetCol(), GetRow())));
        return;
      }
    }
  }
  TkfCustomDBGrid::DrawCell(ACol, ARow, ARect, AState);
}

// A focused editor is only repainted here: its text may hold the user's
// typing, and reloading it (or invalidating it over the grid) would start
// the paint over.
void TkfDBGrid::ShowCurrentCellControl() {
  TInplaceEdit* editor = GetInplaceEditor();
  const bool editorFocused = editor && editor->Focused();
  const int col = GetCol(), row = GetRow();
  // A plain cell in an always-editing grid uses the in-place editor, so any control left from
  // another cell is forgotten first.
  if (HasFocus() && !SuppressShowEditor && !IsMemoField(col, row) && !IsDrawnControlCell(col, row) &&
      GetOptions().Contains(dgAlwaysShowEditor)) {
    CurrentCustomEdit = nullptr;
    if (editorFocused)
      editor->Update();
    else
      ShowEditorIfEditable();
    return;
  }
  TWinControl* control = CurrentCustomEdit;
  if (!control) {
    if (editorFocused) editor->Update();
    return;
  }
  if (!HasFocus()) return;
  if (!control->GetVisible()) {
    // DrawCell has not placed the control yet, so it is shown beyond the right edge: for a grid
    // 500 wide, at 510. Otherwise it would flash up at its old position.
    if (!MakeCustomControlVisible) control->SetLeft(GetWidth() + kOutOfSight);
    control->SetVisible(true);
    // The text came from DrawCell, not from the user, and must not count as a change.
    if (auto* edit = dynamic_cast<TCustomEdit*>(control)) edit->SetModified(false);
  }
  if (MakeCustomControlVisible && GetOptions().Contains(dgAlwaysShowEditor) && !IsChildGridExpanded()) {
    TCustomForm* form = GetParentForm(this);
    if (IsDataInspector(control)) {
      // A data inspector's focus sits in one of its children. Focusing the inspector again would
      // take it away from that child.
      TWinControl* active = form ? form->GetActiveControl() : nullptr;
      if (!active || active->GetParent() != control) control->SetFocus();
    } else {
      // Focus moves on to the control only from the grid itself, so a repaint cannot pull it from
      // another control or form. Without a parent form, the window focus decides.
      const bool gridIsActive = form ? (Screen && Screen->GetActiveForm() == form && form->GetActiveControl() == this)
                                     : FocusInside(this);
      if (gridIsActive && control->CanFocus()) control->SetFocus();
    }
  }
  control->Refresh();
  if (editor) editor->Hide();
}

// Focus has to leave the control before it is hidden, so it is moved out of sight and the grid
// takes the focus. If the grid does not get it, Abort raises a silent exception: the control stays
// visible, and the caller's remaining steps do not run.
void TkfDBGrid::HideControls() {
  TWinControl* control = CurrentCustomEdit;
  if (!control || !control->GetVisible() || control->GetParent() != this) return;
  TWinControl* screenActive = Screen ? Screen->GetActiveControl() : nullptr;
  bool movedFocus = false;
  // The last test catches a composite control whose inner part is the active control.
  if (control->Focused() || FocusInside(control) || (screenActive && screenActive->GetParent() == control)) {
    control->SetLeft(GetClientWidth() + kOutOfSight);
    if (CanFocus()) SetFocus();
    movedFocus = true;
  }
  if (movedFocus && !Focused()) Abort();
  SkipErase = true;
  control->SetVisible(false);
  SkipErase = false;
}

void TkfDBGrid::DoExit() {
  // This comes first so that, if HideControls aborts, the core's exit handling does not run.
  HideControls();
  if (TInplaceEdit* editor = GetInplaceEditor()) editor->Hide();
  TkfCustomDBGrid::DoExit();
}

void TkfDBGrid::ColumnMoved(int FromIndex, int ToIndex) {
  // The control sits at the old column's place, so it is hidden before the order changes.
  HideControls();
  TkfCustomDBGrid::ColumnMoved(FromIndex, ToIndex);
}

void TkfDBGrid::ColEnter() {
  // The control is bound to the new column before the core's own handling runs.
  UpdateDateTimePicker();
  TkfCustomDBGrid::ColEnter();
}

void TkfDBGrid::ColExit() {
  // The patch setting decides whether the core handles the exit before or after the control is
  // hidden; it runs once either way.
  const bool coreFirst = Patch[4].AsBoolean();
  if (coreFirst) TkfCustomDBGrid::ColExit();
  TCustomForm* form = GetParentForm(this);
  TWinControl* active = form ? form->GetActiveControl() : nullptr;
  // The control is dropped only while the grid or that control is active. With the focus elsewhere
  // on the form, it stays as it is.
  if (!Designing(this) && CurrentCustomEdit && active && (active == this || active == CurrentCustomEdit)) {
    HideControls();
    CurrentCustomEdit = nullptr;
  }
  if (!coreFirst) TkfCustomDBGrid::ColExit();
}

// The grid takes the focus back before the core scrolls, so the control does not keep it while the
// records move. Unlike HideControls, this neither hides the control nor aborts if the focus stays
// put.
void TkfDBGrid::Scroll(int Distance) {
  TWinControl* control = CurrentCustomEdit;
  if (GetVisible() && control && control->GetVisible()) {
    TCustomForm* form = GetParentForm(this);
    TWinControl* active = form ? form->GetActiveControl() : nullptr;
    const bool holdsFocus = FocusInside(control) ||
                            (!Designing(this) && active && (active == control || active->GetParent() == control));
    if (holdsFocus && CanFocus()) SetFocus();
  }
  TkfCustomDBGrid::Scroll(Distance);
}

// ---- check boxes, keys and characters

void TkfDBGrid::ToggleCheckBoxCell(int col, int row) {
  String on, off;
  if (!IsCheckBox(col, row, on, off)) return;
  TField* field = DataColField(RawToDataColumn(col));
  TkfColumn* column = ColumnForDataCol(RawToDataColumn(col));
  if (!field || field->GetReadOnly() || (column && column->GetReadOnly())) return;
  // A calculated field called "selected" stores nothing; its check box stands for the record's
  // place in the selection.
  if (field->GetCalculated() && LowerCase(field->GetFieldName()) == u"selected") {
    if (IsSelected())
      UnselectRecord();
    else
      SelectRecord();
    return;
  }
  TDataSource* source = GetDataSource();
  TDataSet* dataSet = source->GetDataSet();
  const TDataSetState state = source->GetState();
  if (!(source->GetAutoEdit() || state == dsEdit || state == dsInsert) || !dataSet->GetCanModify()) return;
  // Editing an empty dataset makes the VCL insert a record, so the toggle goes ahead only if
  // inserting is allowed.
  if (dataSet->IsEmpty() && state == dsBrowse && !GetKeyOptions().Contains(dgAllowInsert)) return;
  // The field accepts a new value only in an edit state, so this must precede SetText.
  GetDataLink()->Edit();
  String text;
  GetCellText(RawToDataColumn(col), text);
  // Any text other than the checked value turns the box on. With "Y" and "N", "y" becomes "N" and
  // an empty field becomes "Y".
  field->SetText(SameText(text, on) ? off : on);
  if (!UseRightToLeftAlignment()) InvalidateCell(col, row);
}

// Sends a key while the thread's keyboard state shows it, and an optional second key, as held
// down. SendMessage returns only after the key is handled, so the old state can be restored right
// after; a posted message would arrive too late to see it.
void TkfDBGrid::SendKeyWithState(HWND Window, WORD Key, WORD Extra) {
  std::array<BYTE, 256> saved{};
  GetKeyboardState(saved.data());
  std::array<BYTE, 256> state = saved;
  // 128 marks the key as down and 1 as toggled, as GetKeyboardState reports them.
  constexpr BYTE kDown = 129;
  state[Key & 0xFF] = kDown;
  if (Extra) state[Extra & 0xFF] = kDown;
  SetKeyboardState(state.data());
  SendMessage(Window, WM_KEYDOWN, Key, 1);
  SetKeyboardState(saved.data());
}

void TkfDBGrid::KeyDown(WORD& Key, TShiftState Shift) {
  TWinControl* control = nullptr;
  // Alt+Down is taken before the core sees it and passed to the visible control, which gets the
  // focus first. Zeroing Key ends its handling in the grid.
  if (Key == VK_DOWN && Shift.Contains(ssAlt) && IsCustomEditCell(GetCol(), GetRow(), control) &&
      control->GetVisible()) {
    control->SetFocus();
    kfPostKeyWithShiftState(control->GetHandle(), VK_DOWN, VK_MENU);
    Key = 0;
    return;
  }
  TkfCustomDBGrid::KeyDown(Key, Shift);
  if (!GetDataLink()->GetActive() || !CanGridAcceptKey(Key, Shift)) return;
  const TkfDBGridOptions options = GetOptions();
  // With whole rows selected there is no cell to edit, so the space bar only toggles the record's
  // selection.
  if (options.Contains(dgRowSelect) && options.Contains(dgMultiSelect)) {
    if (Key == VK_SPACE) {
      if (IsSelected())
        UnselectRecord();
      else
        SelectRecord();
    }
    return;
  }
  // The core's handling may have moved to another cell.
  const int col = GetCol(), row = GetRow();
  const bool customCell = IsCustomEditCell(col, row, control);
  const bool memo = IsMemoField(col, row);
  // Even in a grid that cannot be edited, a memo can still be opened and a multi-select check box
  // still toggled.
  if (!memo && !CanEditGrid() && !IsMultiSelectCheckBoxColumn(col)) return;
  String on, off;
  TWinControl* richEdit = nullptr;
  // The order matters: a rich edit cell is tested before custom controls, so its F2 goes to the
  // rich edit as a key and does not merely focus it.
  if (IsCheckBox(col, row, on, off)) {
    if (Key == VK_SPACE) ToggleCheckBoxCell(col, row);
  } else if (IsRichEditCell(col, row, richEdit)) {
    if (Key == VK_F2 && richEdit) {
      SendMessage(richEdit->GetHandle(), WM_KEYDOWN, VK_F2, 0);
      InvalidateCell(col, row);
    }
  } else if (customCell) {
    if (control->GetVisible() && Key == VK_F2) {
      control->SetFocus();
    } else if (kfIsEditKey(Key)) {
      if (control->CanFocus()) control->SetFocus();
      // The grid received the key that started the editing, so it is sent again to the control, or
      // the first keystroke would be lost.
      SendKeyWithState(control->GetHandle(), Key, 0);
    }
  } else if (memo) {
    if (Key == VK_F2) {
      OpenMemoDialog();
      InvalidateCell(col, row);
    }
  } else if (CanEditGrid() && Key == VK_DELETE && !IsDrawnControlCell(col, row)) {
    // Delete opens the in-place editor and is then passed on, provided the editor really came up.
    ShowEditorIfEditable();
    if (TInplaceEdit* editor = GetInplaceEditor(); editor && editor->GetVisible())
      SendMessage(editor->GetHandle(), WM_KEYDOWN, VK_DELETE, 0);
  }
}

void TkfDBGrid::WMChar(TMessage& M) {
  const Char c = static_cast<Char>(M.WParam);
  const int col = GetCol(), row = GetRow();
  // Backspace and characters from the space upwards count as typing; Tab (9) and Enter (13) go to
  // the core. Typing in these cells ends here even when no control is visible, so it does not
  // reach the core's character handling.
  if ((IsMemoField(col, row) || IsDrawnControlCell(col, row)) && CanEditGrid() && (c == VK_BACK || c >= u' ')) {
    TWinControl* control = nullptr;
    if (IsCustomEditCell(col, row, control) && control->GetVisible()) {
      control->SetFocus();
      PostMessage(control->GetHandle(), WM_CHAR, M.WParam, M.LParam);
    }
    return;
  }
  TkfCustomDBGrid::WMChar(M);
}

void TkfDBGrid::WMLButtonDblClk(TMessage& M) {
  // The core runs first, so the current cell is read only after it has handled the click.
  TkfCustomDBGrid::WMLButtonDblClk(M);
  const int col = GetCol(), row = GetRow();
  TWinControl* richEdit = nullptr;
  const bool rich = IsRichEditCell(col, row, richEdit);
  // A cell can be both rich edit and memo; the rich edit entry wins, and the memo dialog stays
  // closed even if no control was found.
  const bool memo = !rich && IsMemoField(col, row);
  if (rich && richEdit && richEdit->HandleAllocated()) SendMessage(richEdit->GetHandle(), WM_KEYDOWN, VK_F2, 0);
  if (memo) OpenMemoDialog();
}

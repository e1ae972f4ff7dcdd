// The grid's keyboard: record and column movement, insert and delete,
// ditto, focus entry and exit, and the thread keyboard hook that hands
// navigation keys typed in embedded controls to their grid.
#include <algorithm>
#include <any>

#include "keyflow/common/KFDrawUtils.h"
#include "keyflow/common/KFPropAccess.h"
#include "keyflow/edits/KFDBEdit.h"
#include "keyflow/edits/kfdropdownhook.h"
#include "keyflow/grid/kfdbgrid.h"
#include "keyflow/grid/kfinplaceedit.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/ScrollBox.h"
#include "platform/win/Imm.h"

ORV_CLASS_IMPL(TkfDittoAttributes, TPersistent)

namespace {

// The platform's own question before a record is deleted.
constexpr const char16_t* kDeleteRecordQuestion = u"Datensatz löschen?";
// Where an embedded control goes while the grid scrolls: out of sight.
constexpr int kOutOfSight = 10;
constexpr Char kReturnChar = 13;
constexpr Char kTabChar = 9;

// The one keyboard hook of the thread, shared by all grids.
HHOOK gKeyboardHook = nullptr;

bool Designing(const TComponent* c) { return c->ComponentState().Contains(csDesigning); }

// GetKeyState sets the high bit of its result while the key is held, which makes the value
// negative.
bool KeyDown(int vk) { return GetKeyState(vk) < 0; }

void Unhook() {
  if (!gKeyboardHook) return;
  UnhookWindowsHookEx(gKeyboardHook);
  // Cleared so that the next CMEnter installs the hook again and a second call here does nothing.
  gKeyboardHook = nullptr;
}

}  // namespace

void TkfDittoAttributes::Assign(const TPersistent* Source) {
  if (const auto* other = dynamic_cast<const TkfDittoAttributes*>(Source)) {
    DittoDirection = other->DittoDirection;
    ShortCutDittoField = other->ShortCutDittoField;
    ShortCutDittoRecord = other->ShortCutDittoRecord;
    Options = other->Options;
    return;
  }
  // Other source types go to the base class, which raises a conversion error in VCL.
  TPersistent::Assign(Source);
}

bool kfGridKeyboardHookInstalled() { return gKeyboardHook != nullptr; }

void kfReleaseGridKeyboardHook() { Unhook(); }

// ---- KeyDown and KeyPress

void TkfCustomDBGrid::KeyDown(WORD& Key, TShiftState Shift) {
  if (ChildGridHasFocus()) return;
  if (OnKeyDown) OnKeyDown(this, Key, Shift);
  // The event comes first, and a handler that sets Key to 0 ends the processing here.
  if (Key == 0 || !FDataLink->GetActive() || !CanGridAcceptKey(Key, Shift)) return;
  TDataSet* dataSet = FDataLink->GetDataSet();
  if (!dataSet) return;
  const bool ctrl = Shift.Contains(ssCtrl);
  if (Key == VK_PRIOR || Key == VK_NEXT || Key == VK_UP || Key == VK_DOWN) {
    Update();
    // The control embedded in the current cell is moved beyond the right edge, so that it is not
    // seen at its old place while the records scroll.
    if (TWinControl* embedded = GetCurrentCustomEdit()) embedded->SetLeft(GetClientWidth() + kOutOfSight);
    if (!AcquireFocus()) return;
  }
  // In a right-to-left layout the arrows follow the screen direction. Ctrl combinations are not
  // swapped.
  if (!ctrl && UseRightToLeftAlignment()) {
    if (Key == VK_LEFT)
      Key = VK_RIGHT;
    else if (Key == VK_RIGHT)
      Key = VK_LEFT;
  }
  if (ctrl) {
    switch (Key) {
      case VK_PRIOR:
      // Goes to the top record in view: with record 3 of the buffer active, it moves by -3.
      case VK_UP: FDataLink->MoveBy(-FDataLink->GetActiveRecord()); break;
      case VK_NEXT:
      // Goes to the last record in view: with 10 buffered and record 3 active, it moves by 6 to
      // record 9.
      case VK_DOWN: FDataLink->MoveBy(FDataLink->GetBufferCount() - FDataLink->GetActiveRecord() - 1); break;
      case VK_END: dataSet->Last(); break;
      case VK_HOME: dataSet->First(); break;
      case VK_LEFT:
        // In a child grid Ctrl+Left closes the child instead of going to the first column.
        if (auto* parentGrid = dynamic_cast<TkfCustomDBGrid*>(GetParent());
            parentGrid && kfObjectInheritsFrom(parentGrid, u"TkfDBGrid"))
          parentGrid->CollapseChildGrid();
        else
          MoveToColumn(0);
        break;
      case VK_RIGHT: MoveToColumn(GetFieldCount() - 1); break;
      case VK_DELETE:
        // The question stands last in the condition, so the user is asked only when the record
        // could really be deleted.
        if (FKeyOptions.Contains(dgAllowDelete) && !FReadOnly && dataSet->GetCanModify() &&
            FOptions.Contains(dgEditing) &&
            (!FOptions.Contains(dgConfirmDelete) ||
             MessageDlg(kDeleteRecordQuestion, mtConfirmation, TMsgDlgButtons{mbOK, mbCancel}) != mrCancel)) {
          dataSet->Delete();
          HideEditor();
        }
        // Cleared whether or not a record was deleted, so the key has no further effect on the
        // caller's side.
        Key = 0;
        break;
      default: break;
    }
    return;
  }
  switch (Key) {
    case VK_TAB:
    case VK_RETURN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
    case VK_INSERT:
    case VK_DELETE: {
      TWinControl* embedded = GetCurrentCustomEdit();
      TWinControl* active = Screen ? Screen->GetActiveControl() : nullptr;
      // Takes the focus out of the embedded control before the key acts, so that the move does not
      // start while that control is still being edited.
      if (embedded && active && embedded->ContainsControl(active)) SetFocus();
      if (FAcquireFocus && CanFocus() && !Designing(dataSet)) {
        TInplaceEdit* editor = GetInplaceEditor();
        // If neither the grid nor its editor has the focus by now, the key is dropped and the
        // record stays where it is.
        if (!Focused() && !(editor && editor->Focused())) return;
      }
      break;
    }
    default: break;
  }
  const int selected = GetSelectedIndex();
  switch (Key) {
    case VK_TAB:
      if (!Shift.Contains(ssAlt)) MoveToNextColumn(!Shift.Contains(ssShift));
      break;
    case VK_RETURN:
      if (FKeyOptions.Contains(dgEnterToTab)) MoveToNextColumn(!Shift.Contains(ssShift));
      break;
    case VK_ESCAPE:
      FDataLink->Reset();
      // The editor takes the field's text back before it hides: hiding hands
      // its text to the grid, which would write it with the record.
      if (GetInplaceEditor()) InvalidateEditor();
      if (!FOptions.Contains(dgAlwaysShowEditor)) {
        HideEditor();
      } else if (OnCheckValue) {
        // The editor stays open in this mode, so the text it took back is put through the picture
        // check again.
        if (TkfInplaceEdit* editor = GetKfInplaceEditor()) editor->IsValidPictureValue(editor->GetEditText());
      }
      break;
    case VK_PRIOR: FDataLink->MoveBy(-GetVisibleRowCount()); break;
    case VK_NEXT: FDataLink->MoveBy(GetVisibleRowCount()); break;
    case VK_END:
      // With one field or whole-row selection there is no column to move to, so End and Home go to
      // the last and first record.
      if (dataSet->FieldCount() == 1 || FOptions.Contains(dgRowSelect))
        dataSet->Last();
      else
        MoveToColumn(GetFieldCount() - 1);
      break;
    case VK_HOME:
      if (dataSet->FieldCount() == 1 || FOptions.Contains(dgRowSelect))
        dataSet->First();
      else
        MoveToColumn(0);
      break;
    case VK_LEFT:
      if (FOptions.Contains(dgRowSelect))
        PriorRecord();
      else
        MoveToColumn(selected - 1);
      break;
    case VK_RIGHT:
      if (FOptions.Contains(dgRowSelect)) {
        NextRecord();
      } else if (FOptions.Contains(dgFixedEditable) && GetCol() < GetFixedCols()) {
        // Leaving the last fixed column leads to the first scrolling column in view, not to the
        // next index, which may be scrolled away. With one indicator column, 3 fixed columns and
        // column 6 leftmost, column 2 leads to data column 5.
        if (GetCol() == GetFixedCols() - 1)
          MoveToColumn(GetLeftCol() - FIndicatorOffset);
        else
          MoveToColumn(selected + 1);
      } else {
        MoveToColumn(selected + 1);
      }
      break;
    case VK_UP: PriorRecord(); break;
    case VK_DOWN: NextRecord(); break;
    case VK_INSERT:
      if (!FReadOnly && FOptions.Contains(dgEditing) && FKeyOptions.Contains(dgAllowInsert)) dataSet->Insert();
      break;
    case VK_F2:
      // Blob fields and cells whose control is merely drawn do not open the text editor.
      if (TField* field = GetSelectedField();
          field && !dynamic_cast<TBlobField*>(field) && !IsDrawnControlCell(GetCol(), GetRow()))
        SetEditorMode(true);
      break;
    default: break;
  }
}

void TkfCustomDBGrid::NextRecord() {
  TDataSet* dataSet = FDataLink->GetDataSet();
  const bool inserting = dataSet->GetState() == dsInsert;
  if (inserting && !dataSet->GetModified() && !FDataLink->GetIsFieldModified()) {
    // An inserted record nobody has typed in is given up when moving down. At the end of the data
    // it stays, so repeated Down does not add and drop records in turn.
    if (!dataSet->GetEOF()) dataSet->Cancel();
  } else {
    const int active = FDataLink->GetActiveRecord();
    // The data set reports its end while the buffer still holds rows below the active one, so the
    // step is made within the buffer.
    if (dataSet->GetEOF() && active >= 0 && active < FDataLink->GetRecordCount() - 1 && !inserting)
      FDataLink->SetActiveRecord(active + 1);
    else
      dataSet->Next();
  }
  // Stepping past the last record adds a new one if the grid and the data set allow it. The state
  // test keeps a record already being inserted from being followed by another.
  if (dataSet->GetEOF() && dataSet->GetCanModify() && FOptions.Contains(dgEditing) &&
      FKeyOptions.Contains(dgAllowInsert) && dataSet->GetState() != dsInsert) {
    HideControls();
    dataSet->Append();
  }
}

void TkfCustomDBGrid::PriorRecord() {
  TDataSet* dataSet = FDataLink->GetDataSet();
  if (dataSet->GetState() == dsInsert && !dataSet->GetModified() && !FDataLink->GetIsFieldModified() &&
      dataSet->GetEOF()) {
    // Cancelling an untouched record at the end already leads back to the last real one. A call of
    // Prior as well would skip that record.
    dataSet->Cancel();
    return;
  }
  const int active = FDataLink->GetActiveRecord();
  if (dataSet->GetBOF() && active > 0)
    FDataLink->SetActiveRecord(active - 1);
  else
    dataSet->Prior();
}

void TkfCustomDBGrid::MoveToNextColumn(bool Forward) {
  if (FSearchMode && FSearchEditor) {
    // In search mode the search editor moves instead of the cell. It stops at the first and last
    // column and does not change the record.
    const int last = std::max(0, GetFieldCount() - 1);
    const int next = std::clamp(FSearchEditor->Column + (Forward ? 1 : -1), 0, last);
    ShowSearchEditor(next);
    return;
  }
  const int c0 = GetSelectedIndex();
  const int lastCol = GetFieldCount() - 1;
  if (lastCol < 0) return;
  // The lowest data column Tab may reach: with one indicator column and 3 fixed columns it is 2,
  // or 0 when fixed columns are editable.
  const int firstEditable = FOptions.Contains(dgFixedEditable) ? 0 : GetFixedCols() - FIndicatorOffset;
  int c = c0;
  // Each column is visited at most once per record; two records' worth ends a search without a tab stop.
  for (int guard = 0; guard < 2 * (lastCol + 2); ++guard) {
    c += Forward ? 1 : -1;
    if (c < firstEditable) {
      HideControls();
      if (FOptions.Contains(dgTabExitsOnLastCol)) {
        // WM_NEXTDLGCTL with 1 asks the form for the previous control and with 0 for the next one.
        if (TCustomForm* form = GetParentForm(this)) SendMessage(form->GetHandle(), WM_NEXTDLGCTL, 1, 0);
        return;
      }
      // Changing the record could open the editor in the old column. It is held back when the
      // selection is about to go to another column, and the flag is cleared again on the ways out
      // below.
      if (c0 != lastCol && GetTabStops(lastCol + FIndicatorOffset)) SuppressShowEditor = true;
      PriorRecord();
      c = lastCol;
    } else if (c > lastCol) {
      HideControls();
      if (FOptions.Contains(dgTabExitsOnLastCol)) {
        if (TCustomForm* form = GetParentForm(this)) SendMessage(form->GetHandle(), WM_NEXTDLGCTL, 0, 0);
        return;
      }
      if (c0 == 0 && GetTabStops(FIndicatorOffset)) SuppressShowEditor = true;
      NextRecord();
      c = 0;
    }
    // Back at the starting column, so there is no other tab stop to go to. In a grid with a single
    // column this is the normal end: Tab has then just changed the record.
    if (c == c0) {
      SuppressShowEditor = false;
      return;
    }
    if (GetTabStops(c + FIndicatorOffset)) {
      SuppressShowEditor = false;
      const int target = c + FIndicatorOffset;
      if (FOptions.Contains(dgFixedEditable) && target < GetFixedCols()) {
        // What was typed is written before the cell changes, since this branch moves the cell
        // itself and does not go through MoveToColumn.
        FDataLink->UpdateData();
        HideControls();
        MoveColRow(target, GetRow(), true, true);
        ColEnter();
        if (GetInplaceEditor()) InvalidateEditor();
        // Scrolls the other columns back to their start, so that tabbing on from the fixed columns
        // begins with the first of them.
        SetLeftCol(GetFixedCols());
      } else if (FOptions.Contains(dgFixedEditable) && Forward && target == GetFixedCols()) {
        // From the fixed columns forward, the first scrolling column in view is taken, even if the
        // grid is scrolled to the right.
        MoveToColumn(GetLeftCol() - FIndicatorOffset);
      } else {
        MoveToColumn(c);
      }
      return;
    }
    SuppressShowEditor = false;
  }
}

void TkfCustomDBGrid::KeyPress(Char& Key) {
  // Kept because Key may be changed below, while the later steps depend on the key really pressed.
  const Char pressed = Key;
  if (FKeyOptions.Contains(dgEnterToTab) && Key == kReturnChar) Key = kTabChar;
  const bool alwaysEditor = FOptions.Contains(dgAlwaysShowEditor);
  // Enter writes the edited text to the field before the base class handles the key.
  if (!alwaysEditor && Key == kReturnChar) FDataLink->UpdateData();
  TCustomGrid::KeyPress(Key);
  if (pressed != kReturnChar || alwaysEditor) return;
  const bool canShow = CanEditShow();
  if (!canShow && GetEditorMode()) SetEditorMode(false);
  TWinControl* embedded = GetCurrentCustomEdit();
  // When no editor can be shown, or the embedded control wants Return itself, the caller gets
  // Return back, even if the base class was given a Tab.
  if (!canShow || (embedded && kfGetWantReturns(embedded))) Key = kReturnChar;
}

void TkfCustomDBGrid::ShowEditorIfEditable() {
  if (FEditControlOptions.Contains(ecoDisableEditorIfReadOnly) &&
      ColumnForDataCol(GetCol() - FIndicatorOffset)->GetReadOnly())
    return;
  ShowEditor();
}

// ---- ditto

bool TkfCustomDBGrid::DittoField(TField* SelectedField, TkfDittoDirection Direction) {
  if (!SelectedField) return false;
  const TkfDittoOptions options = FDittoAttributes->Options;
  if (options.Contains(kfdoSkipReadOnlyFields) &&
      (SelectedField->GetReadOnly() || ColumnByName(SelectedField->GetFieldName())->GetReadOnly()))
    return false;
  if (options.Contains(kfdoSkipBlobFields) && dynamic_cast<TBlobField*>(SelectedField)) return false;
  String value;
  const String name = SelectedField->GetFieldName();
  bool found = false;
  switch (Direction) {
    case kfDittoPrior: found = GetPriorRecordText(name, value); break;
    case kfDittoNext: found = GetNextRecordText(name, value); break;
    // The next record is asked only when the prior one supplies no text, as the second call is
    // skipped after a success.
    case kfDittoPriorOrNext: found = GetPriorRecordText(name, value) || GetNextRecordText(name, value); break;
  }
  if (!found) return false;
  bool allow = true;
  // A handler may change the text or refuse the copy. It runs before CanEditModify, so a refusal
  // leaves the editing state alone.
  if (OnDitto) OnDitto(this, FDataLink->GetDataSet(), SelectedField, value, allow);
  if (!allow) return false;
  // Nothing copied into a field that cannot take it is no ditto.
  if (!CanEditModify()) return false;
  SelectedField->SetAsString(value);
  return true;
}

bool TkfCustomDBGrid::HandleDittoShortcut(TMessage& Message) {
  const TShortCut shortCut = ShortCut(static_cast<WORD>(Message.WParam), KeyDataToShiftState(Message.LParam));
  // Zero means no key combination, and the shortcuts below use it for switched off.
  if (shortCut == 0) return false;
  const TkfDittoAttributes& ditto = *FDittoAttributes;
  // The record shortcut is tested first and so wins if both are the same. It uses up the key even
  // when no field took a value, whereas the field shortcut does so only after a copy.
  if (ditto.ShortCutDittoRecord != 0 && shortCut == ditto.ShortCutDittoRecord) {
    // The grid's own field list holds what it shows. The other branch goes through all fields of
    // the data set, including those without a column.
    if (ditto.Options.Contains(kfdoSkipHiddenFields)) {
      for (int i = 0; i < GetFieldCount(); ++i) DittoField(GetFields(i), ditto.DittoDirection);
    } else if (TDataSet* dataSet = FDataLink->GetDataSet()) {
      for (int i = 0; i < dataSet->FieldCount(); ++i) DittoField(dataSet->Fields()[i], ditto.DittoDirection);
    }
    return true;
  }
  if (ditto.ShortCutDittoField != 0 && shortCut == ditto.ShortCutDittoField)
    return DittoField(GetSelectedField(), ditto.DittoDirection);
  return false;
}

// ---- focus

void TkfCustomDBGrid::CMEnter(TMessage& M) {
  TCustomGrid::CMEnter(M);
  FFocused = true;
  if (FPaintOptions->GetActiveRecordColor() != clNone && !FOptions.Contains(dgAlwaysShowSelection))
    InvalidateRow(GetRow());
  // A hook set by another grid of the thread is kept. If installing fails, the handle stays null
  // and the next entry tries again.
  if (!gKeyboardHook)
    gKeyboardHook = SetWindowsHookEx(WH_KEYBOARD, &kfGridKeyboardHookProc, nullptr, GetCurrentThreadId());
}

void TkfCustomDBGrid::CMExit(TMessage& M) {
  // A grid inside another grid leaves the hook in place, because the outer grid still needs it.
  if (gKeyboardHook && !dynamic_cast<TCustomGrid*>(GetParent())) Unhook();
  if (FDataLink->GetActive()) {
    try {
      TDataSet* dataSet = FDataLink->GetDataSet();
      if (FOptions.Contains(dgCancelOnExit) && dataSet && dataSet->GetState() == dsInsert && !dataSet->GetModified() &&
          !FDataLink->GetIsFieldModified()) {
        // An inserted record nobody has typed in is dropped on leaving if CanCancelOnExit agrees.
        // In the other cases pending input is written to the record.
        if (CanCancelOnExit())
          dataSet->Cancel();
        else
          FDataLink->UpdateData();
      } else {
        FDataLink->UpdateData();
      }
      if (!FOptions.Contains(dgAlwaysShowSelection)) InvalidateRow(GetRow());
    } catch (const Exception& e) {
      // The focus stays in the grid, and the user learns why.
      SetFocus();
      // The focus is taken back before the error is passed on or shown. An EAbort is silent by
      // convention, so it produces no message.
      if (RaiseExitErrors()) throw;
      if (!dynamic_cast<const EAbort*>(&e) && Application) Application->ShowException(e);
      // Returns before the base class is told of the exit, and FFocused stays true to match the
      // focus kept.
      return;
    }
  }
  TCustomGrid::CMExit(M);
  FFocused = false;
  if (!FGroupFieldName.empty() && HandleAllocated()) {
    auto invalidateUp = [this](int col, int row) {
      TRect r = TCustomGrid::CellRect(col, row);
      // One pixel more at the top, so the line shared with the row above is repainted too.
      --r.top;
      ::InvalidateRect(GetHandle(), &r, FALSE);
    };
    int col = 0, row = 0;
    if (GetPriorCurrentCell(col, row)) invalidateUp(col, row);
    invalidateUp(GetCol(), GetRow());
  }
}

// ---- the thread keyboard hook

TWinControl* kfFindNextTabControl(TWinControl* Control, bool GoForward, bool CheckTabStop) {
  if (!Control || !Control->GetParent()) return nullptr;
  std::vector<TWinControl*> list;
  Control->GetParent()->GetTabOrderList(list);
  if (list.empty()) return nullptr;
  const auto count = static_cast<int>(list.size());
  int i = static_cast<int>(std::find(list.begin(), list.end(), Control) - list.begin());
  // A control missing from the list starts at the end towards which the search runs, so the first
  // step leaves the list and the result is nullptr: with 4 controls, forward goes from 3 to 4.
  if (i == count) i = GoForward ? count - 1 : 0;
  for (;;) {
    i += GoForward ? 1 : -1;
    // The search does not wrap round, which lets the keyboard hook recognise the last control of a
    // panel.
    if (i < 0 || i >= count) return nullptr;
    TWinControl* c = list[static_cast<std::size_t>(i)];
    if (c->CanFocus() && (!CheckTabStop || c->GetTabStop())) return c;
  }
}

namespace {

// A control showing something outside its client area keeps the keys: a
// child there, or an open drop-down list or calendar (a pop-up window of
// its own, registered with the drop-down hook while it is open).
bool HasOpenDropDown(TWinControl* control) { return kfHasChildOutsideClient(control) || kfDropDownHook::Installed(); }

TkfCustomDBGrid* NearestKfGrid(TWinControl* control) {
  for (TWinControl* c = control; c; c = c->GetParent())
    if (auto* grid = dynamic_cast<TkfCustomDBGrid*>(c)) return grid;
  return nullptr;
}

// The grid a forwarded key goes to.
TkfCustomDBGrid* RoutingGrid(TkfCustomDBGrid* G, TWinControl* active) {
  if (!G || G->ChildGridHasFocus()) return nullptr;
  // The nearest grid of any kind decides. If it is not a TkfCustomDBGrid the result is nullptr, so
  // a key typed in it never reaches a grid further out.
  for (TWinControl* c = active; c; c = c->GetParent())
    if (auto* grid = dynamic_cast<TCustomGrid*>(c)) return dynamic_cast<TkfCustomDBGrid*>(grid);
  return nullptr;
}

// Whether the caret of an edit lets the key leave it.
bool CaretAllowsLeaving(TCustomEdit* edit, WORD key, TkfCustomDBGrid* T) {
  // Start and end of the selection and the text length decide. In a text of 3 characters, Up and
  // Down leave only with all of it selected (0 to 3). Right also leaves with the caret at 3, but
  // just when the editor is always shown. In an empty edit all three are 0, and every key may
  // leave.
  const int s = edit->GetSelStart();
  const int e = s + edit->GetSelLength();
  const int l = edit->GetTextLen();
  const bool always = T->GetOptions().Contains(dgAlwaysShowEditor);
  switch (key) {
    case VK_UP:
    case VK_DOWN: return s == 0 && e == l;
    case VK_RIGHT: return e == l && (s == 0 || (s == e && always));
    case VK_HOME:
    case VK_LEFT: {
      if (s != 0) return false;
      if (e == l || (e == 0 && always)) return true;
      auto* masked = dynamic_cast<TkfDBCustomEdit*>(edit);
      // A masked edit may select its first character instead of showing a bare caret, so a
      // selection from 0 to 1 also counts as the start.
      return masked && masked->IsMasked() && e == 1;
    }
    default: return true;
  }
}

LRESULT Post(TkfCustomDBGrid* T, WPARAM key) {
  // The key data of 0 marks the message as posted here, and the hook lets it through on its second
  // pass. The result 1 keeps the original key from its control.
  PostMessage(T->GetHandle(), WM_KEYDOWN, key, 0);
  return 1;
}

}  // namespace

LRESULT kfGridKeyboardHookProc(int Code, WPARAM WParam, LPARAM LParam) {
  // Read once, so that the calls below use the same handle even if a change of focus clears the
  // global one meanwhile.
  const HHOOK hook = gKeyboardHook;
  // A key without key data is one this hook posted: it goes its way.
  if (Code < 0 || LParam == 0) return CallNextHookEx(hook, Code, WParam, LParam);
  const auto key = static_cast<WORD>(WParam);
  // Bit 31 of the key data is set when the key is being released.
  const bool released = (static_cast<std::uint32_t>(LParam) & 0x80000000u) != 0;
  const bool ctrl = KeyDown(VK_CONTROL);
  const bool alt = KeyDown(VK_MENU);
  try {
    TWinControl* active = Screen ? Screen->GetActiveControl() : nullptr;
    // C is the control that really has the focus. While the grid's in-place editor has it, the
    // form may still name the grid as active, so the editor is taken instead.
    TWinControl* C = active;
    if (auto* grid = dynamic_cast<TCustomGrid*>(active); grid && grid->GetInplaceEditor() &&
                                                         grid->GetInplaceEditor()->Focused())
      C = grid->GetInplaceEditor();
    TkfCustomDBGrid* G = NearestKfGrid(active);
    // Tab out of the last control of an expanded child grid's panel goes nowhere.
    if (G && C && key == VK_TAB && G->ChildGridHasFocus() && C->GetParent() &&
        (dynamic_cast<TScrollBox*>(C->GetParent()) || dynamic_cast<TCustomPanel*>(C->GetParent())) &&
        C->GetParent()->GetParent() == G && !kfFindNextTabControl(C, !KeyDown(VK_SHIFT), true))
      return 1;
    // Later hooks see the key before it is decided here. Their result is returned where this hook
    // leaves the key alone.
    const LRESULT R = CallNextHookEx(hook, Code, WParam, LParam);
    if (!C) return R;
    if (C->HandleAllocated()) {
      const HIMC imc = ImmGetContext(C->GetHandle());
      // Keys belong to the input method while it composes.
      const bool imeOpen = imc && ImmGetCompositionStringW(imc, GCS_COMPSTR, nullptr, 0) > 0;
      if (imc) ImmReleaseContext(C->GetHandle(), imc);
      if (imeOpen) return R;
    }
    if ((key == VK_RETURN || key == VK_TAB) && !ctrl && !alt && C->Focused()) {
      TkfCustomDBGrid* T = RoutingGrid(G, active);
      if (released) return 0;
      // Tab goes to the grid in either case, Enter only when the grid treats it as Tab.
      if (T && (T->GetKeyOptions().Contains(dgEnterToTab) || key == VK_TAB)) return Post(T, key);
      return R;
    }
    if (G && key != VK_RETURN && key != VK_TAB) {
      TMessage message{WM_KEYDOWN, WParam, LParam, 0};
      if (released) {
        const TShortCut shortCut = ShortCut(key, KeyDataToShiftState(LParam));
        const TkfDittoAttributes* ditto = G->GetDittoAttributes();
        // The ditto itself happens on the press. The release of the same combination is just
        // passed along and routes no key.
        if (shortCut != 0 && (shortCut == ditto->ShortCutDittoField || shortCut == ditto->ShortCutDittoRecord))
          return R;
      } else if (G->HandleDittoShortcut(message)) {
        return 1;
      }
    }
    if (key == VK_LEFT && ctrl && !released && G && G->ChildGridHasFocus()) {
      G->CollapseChildGrid();
      return 1;
    }
    switch (key) {
      case VK_PRIOR:
      case VK_NEXT:
      case VK_END:
      case VK_HOME:
      case VK_LEFT:
      case VK_UP:
      case VK_RIGHT:
      case VK_DOWN:
      case VK_DELETE:
        if (ctrl && !released) {
          if (HasOpenDropDown(C)) return R;
          // Ctrl with these keys moves by words or to the ends of the text, so an edit keeps them.
          if (G && dynamic_cast<TCustomEdit*>(C) &&
              (key == VK_END || key == VK_HOME || key == VK_LEFT || key == VK_RIGHT))
            return R;
          TkfCustomDBGrid* T = RoutingGrid(G, active);
          // A grid that has the focus itself receives the key directly. Posting it as well would
          // move twice.
          if (!T || C == T) return R;
          return Post(T, key);
        }
        break;
      default: break;
    }
    // Insert is included but Delete is not, so a plain Delete always stays with the control being
    // edited.
    const bool plainNavigation = key == VK_PRIOR || key == VK_NEXT || key == VK_HOME || key == VK_LEFT ||
                                 key == VK_UP || key == VK_RIGHT || key == VK_DOWN || key == VK_INSERT;
    if (plainNavigation && !ctrl && !alt) {
      if (HasOpenDropDown(C)) return R;
      TkfCustomDBGrid* T = RoutingGrid(G, active);
      if (released) return 0;
      if (!T) return R;
      const bool focusInT = T->Focused() || (active && T->ContainsControl(active));
      if (!focusInT) return R;
      const bool arrow = key == VK_LEFT || key == VK_UP || key == VK_RIGHT || key == VK_DOWN;
      // Arrow keys are forwarded only from the grid itself or from a control placed directly in a
      // grid. Deeper ones, such as those on a panel, keep them. The active control cannot be null
      // here, because T was found by walking up from it.
      if (arrow && !dynamic_cast<TCustomGrid*>(active->GetParent()) && active != T) return R;
      if (auto* edit = dynamic_cast<TCustomEdit*>(C); edit && !CaretAllowsLeaving(edit, key, T)) return R;
      if (T->Focused()) return R;
      return Post(T, key);
    }
    return R;
  } catch (...) {
    // The hook never raises.
    return 0;
  }
}

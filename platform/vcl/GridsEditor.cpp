// Grids: the in-place editor and how the grid shows, fills, writes back
// and hides it.
#include "platform/vcl/Grids.h"

// Keeps one edit control over a grid's current cell and passes keys between the two. FInplaceCol
// and FInplaceRow name the cell whose text the editor holds, with -1 for none; they can lag behind
// FCurrent until UpdateEdit runs. UpdateEdit then has HideEdit write the text to the old cell,
// loads the new one through UpdateContents and places the control with Move. CancelEditor drops
// the edit by restoring the loaded text.
ORV_COMPONENT_IMPL(TInplaceEdit, TCustomMaskEdit)


// ---- TInplaceEdit -------------------------------------------------------------------

TInplaceEdit::TInplaceEdit(TComponent* AOwner) : TCustomMaskEdit(AOwner) {
  // Null when the owner is not a grid, which is why the methods below test FGrid; UpdateEdit sets
  // it again after creation.
  FGrid = dynamic_cast<TCustomGrid*>(AOwner);
  SetParentCtl3D(false);
  SetCtl3D(false);
  SetTabStop(false);
  SetBorderStyle(bsNone);
  FVisible = false;
}

void TInplaceEdit::CreateParams(TCreateParams& Params) {
  TCustomMaskEdit::CreateParams(Params);
  Params.Style |= WS_CLIPSIBLINGS;
}

void TInplaceEdit::Move(const TRect& Loc) {
  // A rectangle without area hides only the window. FInplaceCol and FInplaceRow stay set, so a
  // later HideEdit still writes the text back.
  if (Loc.right <= Loc.left || Loc.bottom <= Loc.top) {
    Hide();
    return;
  }
  SetBoundsRect(Loc);
  BoundsChanged();
  SetVisible(true);
  // Must follow SetVisible, since SetFocus does nothing while the editor is invisible.
  if (FGrid && FGrid->Focused()) SetFocus();
}

void TInplaceEdit::BoundsChanged() {}

void TInplaceEdit::SetFocus() {
  if (FGrid && FGrid->Showing() && GetVisible() && CanFocus()) TCustomMaskEdit::SetFocus();
}

void TInplaceEdit::Hide() {
  if (!GetVisible()) return;
  // The focus goes to the grid first: a hidden focused editor would hand it
  // to another control, and the grid would be left (and its exit handled).
  if (Focused() && FGrid && FGrid->CanFocus()) FGrid->SetFocus();
  SetVisible(false);
}

void TInplaceEdit::Invalidate() {
  TCustomMaskEdit::Invalidate();
  if (FGrid && FGrid->HandleAllocated() && GetVisible()) {
    const TRect r = GetBoundsRect();
    ::InvalidateRect(FGrid->GetHandle(), &r, FALSE);
  }
}

void TInplaceEdit::UpdateContents() {
  if (!FGrid) return;
  // The mask goes first so that the new text is fitted to the new mask only.
  SetEditMask(String());
  SetText(String());
  SetEditMask(FGrid->GetEditMask(FGrid->GetCol(), FGrid->GetRow()));
  SetText(FGrid->GetEditText(FGrid->GetCol(), FGrid->GetRow()));
  SetMaxLength(FGrid->GetEditLimit());
  // Read back from the control, so that it is the text as held under the mask and limit rather
  // than as the grid supplied it.
  FOriginalText = GetText();
  SetModified(false);
}

void TInplaceEdit::SendToGrid(WORD& Key, TShiftState Shift) {
  if (FGrid) FGrid->KeyDown(Key, Shift);
  // Cleared whatever the grid did with the key, so that KeyDown skips its last block and the edit
  // does not act on it too.
  Key = 0;
}

void TInplaceEdit::KeyDown(WORD& Key, TShiftState Shift) {
  if (!FGrid) {
    TCustomMaskEdit::KeyDown(Key, Shift);
    return;
  }
  const bool forwardMovement = FGrid->GetOptions().Contains(goAlwaysShowEditor);
  const bool ctrl = Shift.Contains(ssCtrl);
  const int len = GetTextLen();
  const int selStart = GetSelStart();
  const int selEnd = selStart + GetSelLength();
  // With 5 characters, a caret at 5 counts as the right side and a caret at 0 as the left. A full
  // selection counts as both, while a selection from 2 to 5 counts as neither, so the arrow first
  // collapses it.
  const bool rightSide = (selStart == 0 || selEnd == selStart) && selEnd == len;
  const bool leftSide = selStart == 0 && (selEnd == 0 || selEnd == len);
  switch (Key) {
    case VK_ESCAPE:
      // Back to the cell's text; the cell keeps what it had.
      FGrid->CancelEditor();
      Key = 0;
      return;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
      SendToGrid(Key, Shift);
      break;
    case VK_LEFT:
    case VK_HOME:
      if (forwardMovement && (ctrl || leftSide)) SendToGrid(Key, Shift);
      break;
    case VK_RIGHT:
    case VK_END:
      if (forwardMovement && (ctrl || rightSide)) SendToGrid(Key, Shift);
      break;
    case VK_TAB:
      if (!Shift.Contains(ssAlt)) SendToGrid(Key, Shift);
      break;
    case VK_DELETE:
      if (ctrl)
        SendToGrid(Key, Shift);
      else if (!FGrid->CanEditModify())
        Key = 0;
      break;
    default: break;
  }
  if (Key != 0) {
    // Keys that stay in the editor are still offered to the grid's handler, which can swallow one
    // by setting it to 0.
    if (FGrid->OnKeyDown) FGrid->OnKeyDown(FGrid, Key, Shift);
    if (Key != 0) TCustomMaskEdit::KeyDown(Key, Shift);
  }
}

void TInplaceEdit::KeyPress(Char& Key) {
  if (!FGrid) {
    TCustomMaskEdit::KeyPress(Key);
    return;
  }
  // The grid comes first: its KeyPress takes Enter to close the editor unless goAlwaysShowEditor
  // is set, and then Key arrives below as 0.
  FGrid->KeyPress(Key);
  if (Key >= 32 && !FGrid->CanEditAcceptKey(Key)) {
    Key = 0;
    MessageBeep(0);
  }
  switch (Key) {
    case 9:
    case 27: Key = 0; break;
    case 13:
      // Enter toggles between everything selected and nothing selected.
      if (GetSelStart() == 0 && GetSelLength() == GetTextLen())
        SetSelLength(0);
      else
        SelectAll();
      Key = 0;
      break;
    case 8:
    case 22:  // Ctrl+V
    case 24:  // Ctrl+X
      if (!FGrid->CanEditModify()) Key = 0;
      break;
    default:
      if (Key >= 32 && !FGrid->CanEditModify()) Key = 0;
      break;
  }
  if (Key != 0) TCustomMaskEdit::KeyPress(Key);
}

void TInplaceEdit::PasteText(const String& Text) {
  if (FGrid && !FGrid->CanEditModify()) return;
  TCustomMaskEdit::PasteText(Text);
}

void TInplaceEdit::DblClick() {
  if (FGrid) FGrid->DblClick();
}

void TInplaceEdit::Dispatch(TMessage& M) {
  if (M.Msg == WM_GETDLGCODE) {
    M.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
    if (FGrid && FGrid->GetOptions().Contains(goTabs)) M.Result |= DLGC_WANTTAB;
    return;
  }
  TCustomMaskEdit::Dispatch(M);
}

// ---- the editor -------------------------------------------------------------------

TInplaceEdit* TCustomGrid::CreateEditor() { return new TInplaceEdit(this); }

bool TCustomGrid::CanEditShow() {
  // Only these two options are compared, so goRowSelect rules the editor out even when goEditing
  // is set.
  const TGridOptions editing = FOptions * TGridOptions{goRowSelect, goEditing};
  if (!(editing == TGridOptions{goEditing}) || !FEditorMode || !HandleAllocated()) return false;
  return FOptions.Contains(goAlwaysShowEditor) || Focused() || (FInplaceEdit && FInplaceEdit->Focused());
}

void TCustomGrid::UpdateText() {
  if (FInplaceEdit && FInplaceCol != -1 && FInplaceRow != -1)
    SetEditText(FInplaceCol, FInplaceRow, FInplaceEdit->GetText());
}

void TCustomGrid::UpdateEdit() {
  if (!CanEditShow()) return;
  auto load = [&] {
    FInplaceCol = FCurrent.X;
    FInplaceRow = FCurrent.Y;
    FInplaceEdit->UpdateContents();
    FInplaceEdit->SelectAll();
  };
  if (!FInplaceEdit) {
    FInplaceEdit = CreateEditor();
    FInplaceEdit->FGrid = this;
    FInplaceEdit->SetParent(this);
    load();
  } else if (FCurrent.X != FInplaceCol || FCurrent.Y != FInplaceRow) {
    // Must come before load, which overwrites the text still owed to the old cell.
    HideEdit();
    load();
  }
  // Asked again because writing back and loading call grid methods that may have changed the mode
  // or the focus.
  if (CanEditShow()) FInplaceEdit->Move(CellRect(FCurrent.X, FCurrent.Y));
}

void TCustomGrid::HideEdit() {
  if (!FInplaceEdit) return;
  try {
    UpdateText();
  } catch (...) {
    // Forget the cell even on failure, so that the refused text is not written again by the next
    // call.
    FInplaceCol = FInplaceRow = -1;
    FInplaceEdit->Hide();
    throw;
  }
  // Cleared before Hide, which can move the focus: code run by that finds no cell to write to.
  FInplaceCol = FInplaceRow = -1;
  FInplaceEdit->Hide();
}

void TCustomGrid::ShowEditor() {
  FEditorMode = true;
  UpdateEdit();
}

void TCustomGrid::HideEditor() {
  // Switched off first, so that an UpdateEdit caused by the focus change cannot reopen the editor.
  FEditorMode = false;
  HideEdit();
}

void TCustomGrid::CancelEditor() {
  if (!FInplaceEdit) return;
  FInplaceEdit->SetText(FInplaceEdit->GetOriginalText());
  FInplaceEdit->SelectAll();
  if (FOptions.Contains(goAlwaysShowEditor)) return;
  // The cell keeps its text: nothing is written back.
  FInplaceCol = FInplaceRow = -1;
  FEditorMode = false;
  FInplaceEdit->Hide();
}

void TCustomGrid::SetEditorMode(bool Value) {
  if (!Value) {
    HideEditor();
    return;
  }
  ShowEditor();
}

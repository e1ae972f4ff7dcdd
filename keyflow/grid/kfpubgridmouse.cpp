// The published grid's mouse and messages: sizing fixed columns, check-box
// clicks, Shift-click ranges, double clicks on rich-text and memo cells, the
// memo dialog, and the control shown after each paint.
#include <algorithm>

#include "keyflow/grid/kfpubgrid.h"
#include "platform/rtl/SysUtilsStrings.h"

namespace {

// The memo dialog's own hooks from the start: named here, so that every
// program with the grid has the dialog linked in.
TkfGridMemoDialogHooks& MemoDialogHooks() {
  // The static is built on the first call, whichever unit makes it. A registration at program
  // start therefore finds the hooks already filled and replaces them, and no later call puts the
  // first ones back.
  static TkfGridMemoDialogHooks hooks = kfMemoDialogHooks();
  return hooks;
}

}  // namespace

// Replaces the whole set of hooks. OpenMemoDialog does nothing without Create and Execute, while
// Free may be left out.
void kfRegisterGridMemoDialog(TkfGridMemoDialogHooks Hooks) { MemoDialogHooks() = std::move(Hooks); }

void TkfDBGrid::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  const TkfDBGridOptions options = GetOptions();
  // Shift mode and anchor are read before the inherited press, because a selection made during it
  // can go through SelectRecord, which overwrites ShiftSelectBookmark with the clicked record.
  const bool hadShiftMode = ShiftSelectMode;
  const TBookmark anchor = ShiftSelectBookmark;
  if (options.Contains(dgFixedResizable) || options.Contains(dgFixedEditable)) {
    // The base grid's own press sets its state; a double click, which starts
    // no sizing, must not leave one behind.
    TGridDrawInfo info;
    CalcDrawInfo(info);
    TGridState state = gsNormal;
    // Records in the FFixedSizing fields which line the press grabbed. MouseMove, MouseUp and
    // ColWidthsChanged read them later, so this has to come before the inherited press.
    CalcSizingState(X, Y, state, FFixedSizingIndex, FFixedSizingPos, FFixedSizingOfs, info);
    // The index counts grid columns, the indicator included. With an offset of 1 and two fixed
    // data columns, indexes 1 and 2 stay, while 3 gives 3 - 1 >= 2 and becomes -1, which leaves
    // that column to the base grid's own sizing.
    if (FFixedSizingIndex - XIndicatorOffset() >= FFixedCols) FFixedSizingIndex = -1;
  }
  // The flag holds for the inherited press alone and is taken back on both ways out, so an
  // exception cannot leave it set.
  Patch[10] = true;
  try {
    TkfCustomDBGrid::MouseDown(Button, Shift, X, Y);
  } catch (...) {
    Patch[10] = false;
    throw;
  }
  Patch[10] = false;
  // The inherited press may have changed the layout, so line position and grab offset are worked
  // out again from fresh drawing info before the drag begins.
  if (options.Contains(dgFixedResizable) && GetGridState() == gsColSizing && FFixedSizingIndex != -1) {
    TGridDrawInfo info;
    CalcDrawInfo(info);
    TGridState state = gsNormal;
    CalcSizingState(X, Y, state, FFixedSizingIndex, FFixedSizingPos, FFixedSizingOfs, info);
  }
  if (Button != mbLeft || !GetDataLink()->GetActive()) return;
  // Taken after the inherited press, so the comparisons with GetCol and GetRow below ask whether
  // the pressed cell has become the current one.
  const TGridCoord coord = MouseCoord(X, Y);
  // A press into the fixed data columns edits there when they are editable.
  if (options.Contains(dgFixedEditable) && GetGridState() == gsNormal && coord.X >= XIndicatorOffset() &&
      coord.X < TCustomGrid::GetFixedCols() && coord.Y >= GetFixedRows() && options.Contains(dgEditing)) {
    if (coord.X == GetCol() && coord.Y == GetRow() && options.Contains(dgAlwaysShowEditor) &&
        !IsDrawnControlCell(coord.X, coord.Y) && !IsMemoField(coord.X, coord.Y))
      ShowEditorIfEditable();
    Click();
  }
  Update();
  const bool onData = coord.X >= XIndicatorOffset() && coord.Y >= GetTitleOffset();
  if (onData && (CanEditGrid() || IsMultiSelectCheckBoxColumn(coord.X) || options.Contains(dgMultiSelect))) {
    if (CanEditGrid() || IsMultiSelectCheckBoxColumn(coord.X)) {
      const bool singleClick = GetEditControlOptions().Contains(ecoCheckboxSingleClick);
      String on, off;
      const bool onCurrent = coord.X == GetCol() && coord.Y == GetRow();
      // The two flags must differ. With single-click check boxes a plain press toggles and the
      // second press of a double click does not; without that option only the double click
      // toggles.
      if (onCurrent && Shift.Contains(ssDouble) != singleClick && IsCheckBox(coord.X, coord.Y, on, off))
        ToggleCheckBoxCell(coord.X, coord.Y);
    }
    TWinControl* control = nullptr;
    if (coord.X == GetCol() && coord.Y == GetRow() && IsCustomEditCell(coord.X, coord.Y, control) &&
        !control->GetVisible())
      InvalidateCell(coord.X, coord.Y);
  }
  // Shift extends the selection from the anchor to the clicked record.
  if ((onData || coord.X == 0) && coord.Y >= GetTitleOffset() && options.Contains(dgMultiSelect) &&
      Shift.Contains(ssShift) && hadShiftMode) {
    // The clicked record is current by now and forms one end of the range. The anchor is checked
    // first because its record may have gone since it was remembered.
    TDataSet* dataSet = AttachedDataSet();
    if (dataSet && !anchor.empty() && dataSet->BookmarkValid(anchor))
      SelectRecordRange(dataSet->GetBookmark(), anchor);
  }
}

void TkfDBGrid::MouseMove(TShiftState Shift, int X, int Y) {
  // The offset is the line's position minus the mouse position at the press, so the line keeps its
  // distance from the mouse. A line at 120 grabbed at 118 has offset 2, and moving the mouse to
  // 150 puts the line at 152.
  if (GetGridState() == gsColSizing && FFixedSizingIndex != -1) FFixedSizingPos = X + FFixedSizingOfs;
  TkfCustomDBGrid::MouseMove(Shift, X, Y);
}

void TkfDBGrid::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (GetGridState() == gsColSizing && FFixedSizingIndex != -1) {
    if (UseRightToLeftAlignment()) FFixedSizingPos = GetClientWidth() - FFixedSizingPos;
    TGridDrawInfo info;
    CalcDrawInfo(info);
    int start = 0;
    // Adds up the columns and grid lines left of the sized column, the same way CalcSizingState
    // places the line. With columns 12 and 80 wide and lines of 1, start is 94, so a line dropped
    // at 154 gives a width of 60.
    for (int i = 0; i < FFixedSizingIndex; ++i) start += GetColWidths(i) + info.Horz.EffectiveLineWidth;
    const int width = FFixedSizingPos - start;
    // A line dropped at or left of the column's start gives no usable width, and the column keeps
    // the one it had.
    if (width > 1) {
      // The pen works in xor mode, so drawing again at the same place takes the line off the
      // screen. This comes before the new width repaints the columns.
      DrawSizingLine();
      SetColWidths(FFixedSizingIndex, width);
      UpdateDesigner();
    }
  }
  // Cleared only after SetColWidths, since ColWidthsChanged needs the index to end the sizing
  // state of a fixed column. Left set, it would make the next drag look like one of a fixed
  // column.
  FFixedSizingIndex = -1;
  TkfCustomDBGrid::MouseUp(Button, Shift, X, Y);
}

void TkfDBGrid::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case CM_DESIGNHITTEST: CMDesignHitTest(M); return;
    case CM_CTL3DCHANGED:
      TkfCustomDBGrid::Dispatch(M);
      if (GetControlStyle().Contains(csFramed)) RedrawGrid();
      return;
    default: TkfCustomDBGrid::Dispatch(M);
  }
}

void TkfDBGrid::WMPaint(TMessage& M) {
  TkfCustomDBGrid::WMPaint(M);
  ShowCurrentCellControl();
}

// A result of 1 lets the grid handle the mouse itself in the form designer, 0 leaves the click to
// the designer. Sizing lines are tested first and so work without active data; titles need it.
void TkfDBGrid::CMDesignHitTest(TMessage& M) {
  const int x = GET_X_LPARAM(M.LParam), y = GET_Y_LPARAM(M.LParam);
  if (Sizing(x, y)) {
    M.Result = 1;
    return;
  }
  const TGridCoord coord = MouseCoord(x, y);
  M.Result = coord.X >= XIndicatorOffset() && coord.Y >= 0 && coord.Y < GetTitleOffset() ? 1 : 0;
  if (M.Result == 1 && !GetDataLink()->GetActive()) M.Result = 0;
}

void TkfDBGrid::OpenMemoDialog() {
  if (FMemoAttributes.Contains(mDisableDialog)) return;
  TkfGridMemoDialogHooks& hooks = MemoDialogHooks();
  TField* field = GetActiveField();
  if (!hooks.Create || !hooks.Execute || !field) return;
  TkfGridMemoDialogRequest request;
  request.Grid = this;
  request.DataSource = GetDataSource();
  request.DataField = field->GetFieldName();
  request.MemoAttributes = FMemoAttributes;
  String caption = field->GetDisplayLabel();
  // A label such as Order~Notes gives the caption Order Notes.
  std::replace(caption.begin(), caption.end(), u'~', u' ');
  request.Caption = caption;
  request.Font = GetFont();
  request.DlgLeft = -1;
  // The dialog only shows the text when either the grid or the field itself forbids editing.
  if (!CanEditGrid() || field->GetReadOnly()) request.MemoAttributes.Include(mViewOnly);
  TkfMemoDialog* dialog = hooks.Create(request);
  if (!dialog) return;
  // Runs on return and also when a handler or Execute throws. The dialog is freed first, then the
  // cell is repainted with the text it now has and the editor is closed. It is set up after the
  // null test, so Free gets a real dialog.
  struct TCleanUp {
    TkfDBGrid* grid;
    TkfMemoDialog* dialog;
    ~TCleanUp() {
      if (MemoDialogHooks().Free) MemoDialogHooks().Free(dialog);
      grid->InvalidateCell(grid->GetCol(), grid->GetRow());
      grid->SetEditorMode(false);
    }
  } cleanUp{this, dialog};
  if (OnMemoOpen) OnMemoOpen(this, dialog);
  const bool accepted = hooks.Execute(dialog);
  // The handler is told whether the dialog was cancelled, hence the negation. The dialog still
  // exists here, as cleanUp frees it only at the end of the method.
  if (OnMemoClose) OnMemoClose(this, !accepted);
}

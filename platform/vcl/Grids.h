// Grids: TCustomGrid (a windowed table of cells with fixed rows and columns
// at the top and left, per-row heights and per-column widths, a current cell,
// scrolling by keys, scroll bars and mouse, sizing and moving of columns with
// the mouse, and an in-place editor over the current cell), TInplaceEdit (the
// editor: a masked edit the grid places, fills and hides), TDrawGrid (cells
// drawn by an event) and TStringGrid (a grid that keeps a text per cell).
//
// Geometry: column c spans ColWidths(c) pixels followed by a grid line of
// GridLineWidth pixels (when the options draw lines there); the fixed
// columns stand at the left, the scrolling ones follow from LeftCol on. Rows
// likewise with RowHeights and TopRow. The grid's area is GetClientRect,
// which descendants may make smaller than the window's client area (for a
// footer of their own); layout, painting, hit tests and scrolling keep to it.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/classes/SetOf.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/MaskEdit.h"
#include "platform/vcl/StdCtrls.h"

// Raised for a grid setting that cannot hold (a fixed count not below the count).
ORV_DECLARE_EXCEPTION(EInvalidGridOperation, Exception);

enum TGridOption {
  goFixedVertLine,
  goFixedHorzLine,
  goVertLine,
  goHorzLine,
  goRangeSelect,
  goDrawFocusSelected,
  goRowSizing,
  goColSizing,
  goRowMoving,
  goColMoving,
  goEditing,
  goTabs,
  goRowSelect,
  goAlwaysShowEditor,
  goThumbTracking,
};
using TGridOptions = SetOf<TGridOption>;
template <> PTypeInfo TypeInfoOf<TGridOption>();
template <> PTypeInfo TypeInfoOf<TGridOptions>();

enum TGridDrawStateFlag { gdSelected, gdFocused, gdFixed };
using TGridDrawState = SetOf<TGridDrawStateFlag>;

enum TGridState { gsNormal, gsSelecting, gsRowSizing, gsColSizing, gsRowMoving, gsColMoving };

struct TGridCoord {
  int X = 0;
  int Y = 0;
  friend bool operator==(const TGridCoord&, const TGridCoord&) = default;
};

// A block of cells, corners included.
struct TGridRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  friend bool operator==(const TGridRect&, const TGridRect&) = default;
};

class TCustomGrid;

// The layout of one axis as it is drawn now. Boundaries are pixel offsets
// from the left (top) of the grid's area.
struct TGridAxisDrawInfo {
  int EffectiveLineWidth = 0;  // the grid line, 0 when the options draw none
  int FixedBoundary = 0;       // where the fixed cells end, their lines included
  int GridBoundary = 0;        // where the last (partly) shown cell ends, at most GridExtent
  int GridExtent = 0;          // the size of the grid's area
  int LastFullVisibleCell = 0;
  int FullVisBoundary = 0;     // where the last fully shown cell ends
  int FixedCellCount = 0;
  int FirstGridCell = 0;       // the first scrolling cell shown (LeftCol or TopRow)
  int GridCellCount = 0;       // the number of cells on the axis
  std::function<int(int)> GetExtent;  // the width (height) of a cell
};

struct TGridDrawInfo {
  TGridAxisDrawInfo Horz;
  TGridAxisDrawInfo Vert;
};

// ---- the in-place editor ------------------------------------------------------------

class TInplaceEdit : public TCustomMaskEdit {
  ORV_CLASS(TInplaceEdit, TCustomMaskEdit)

 public:
  explicit TInplaceEdit(TComponent* AOwner);

  TCustomGrid* GetGrid() const { return FGrid; }
  // Places the editor over Loc (grid client coordinates) and shows it.
  void Move(const TRect& Loc);
  // Takes the focus when the grid may give it.
  void SetFocus() override;
  void Hide();
  void Invalidate() override;
  // Loads text, mask and length limit of the current cell from the grid.
  virtual void UpdateContents();
  // The text as the grid handed it (Escape returns to it).
  const String& GetOriginalText() const { return FOriginalText; }

 protected:
  friend class TCustomGrid;
  void Dispatch(TMessage& M) override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void KeyPress(Char& Key) override;
  void DblClick() override;
  // Text pasted by a middle click goes in where the grid lets the cell be changed.
  void PasteText(const String& Text) override;
  // The editor was moved to a new cell rectangle.
  virtual void BoundsChanged();
  void CreateParams(TCreateParams& Params) override;

 private:
  void SendToGrid(WORD& Key, TShiftState Shift);
  TCustomGrid* FGrid = nullptr;
  String FOriginalText;
};

// ---- the grid ---------------------------------------------------------------------

using TSelectCellEvent = std::function<void(TObject* Sender, int ACol, int ARow, bool& CanSelect)>;
using TDrawCellEvent =
    std::function<void(TObject* Sender, int ACol, int ARow, const TRect& Rect, TGridDrawState State)>;
using TMovedEvent = std::function<void(TObject* Sender, int FromIndex, int ToIndex)>;
using TGetEditEvent = std::function<void(TObject* Sender, int ACol, int ARow, String& Value)>;
using TSetEditEvent = std::function<void(TObject* Sender, int ACol, int ARow, const String& Value)>;

class TCustomGrid : public TCustomControl {
  ORV_CLASS(TCustomGrid, TCustomControl)

 public:
  explicit TCustomGrid(TComponent* AOwner);
  ~TCustomGrid() override;

  // Counts and fixed parts. A fixed count must stay below its count.
  int GetColCount() const { return FColCount; }
  void SetColCount(int Value);
  int GetRowCount() const { return FRowCount; }
  void SetRowCount(int Value);
  int GetFixedCols() const { return FFixedCols; }
  void SetFixedCols(int Value);
  int GetFixedRows() const { return FFixedRows; }
  void SetFixedRows(int Value);
  TColor GetFixedColor() const { return FFixedColor; }
  void SetFixedColor(TColor Value);

  // Sizes.
  int GetDefaultColWidth() const { return FDefaultColWidth; }
  void SetDefaultColWidth(int Value);
  int GetDefaultRowHeight() const { return FDefaultRowHeight; }
  void SetDefaultRowHeight(int Value);
  int GetColWidths(int Index) const;
  void SetColWidths(int Index, int Value);
  int GetRowHeights(int Index) const;
  void SetRowHeights(int Index, int Value);
  // Whether Tab stops at a column (all do by default).
  bool GetTabStops(int Index) const;
  void SetTabStops(int Index, bool Value);
  int GetGridLineWidth() const { return FGridLineWidth; }
  void SetGridLineWidth(int Value);
  // The size of all cells with their lines.
  int GetGridWidth();
  int GetGridHeight();

  TGridOptions GetOptions() const { return FOptions; }
  void SetOptions(TGridOptions Value);
  TScrollStyle GetScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle Value);
  TBorderStyle GetBorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  bool GetDefaultDrawing() const { return FDefaultDrawing; }
  void SetDefaultDrawing(bool Value) { FDefaultDrawing = Value; }
  // Whether the sizes are kept per cell (off: every cell has the default size).
  bool GetSaveCellExtents() const { return FSaveCellExtents; }
  void SetSaveCellExtents(bool Value) { FSaveCellExtents = Value; }

  // The current cell, the selection and the scrolled position.
  int GetCol() const { return FCurrent.X; }
  void SetCol(int Value);
  int GetRow() const { return FCurrent.Y; }
  void SetRow(int Value);
  int GetLeftCol() const { return FTopLeft.X; }
  void SetLeftCol(int Value);
  int GetTopRow() const { return FTopLeft.Y; }
  void SetTopRow(int Value);
  TGridRect GetSelection() const;
  void SetSelection(const TGridRect& Value);
  // Scrolling cells that show whole.
  int GetVisibleColCount();
  int GetVisibleRowCount();

  // The editor.
  bool GetEditorMode() const { return FEditorMode; }
  void SetEditorMode(bool Value);
  TInplaceEdit* GetInplaceEditor() const { return FInplaceEdit; }
  void ShowEditor();
  // Writes the editor's text to the cell and hides the editor.
  void HideEditor();
  void InvalidateEditor();

  // Geometry in client coordinates.
  TRect CellRect(int ACol, int ARow);
  // The rectangle of the shown part of a block of cells; empty when none shows.
  TRect BoxRect(int ALeft, int ATop, int ARight, int ABottom);
  // The cell under a client point; -1, -1 outside the cells.
  TGridCoord MouseCoord(int X, int Y);
  virtual void CalcDrawInfo(TGridDrawInfo& DrawInfo);
  // Draw information for an area of the given size.
  void CalcDrawInfoXY(TGridDrawInfo& DrawInfo, int UseWidth, int UseHeight);
  // Whether a press at X, Y starts sizing a row or column.
  bool Sizing(int X, int Y);
  TGridState GetGridState() const { return FGridState; }

  void InvalidateCell(int ACol, int ARow);
  void InvalidateCol(int ACol);
  void InvalidateRow(int ARow);
  void InvalidateGrid() { Invalidate(); }
  void InvalidateRect(const TGridRect& ARect);

  // Groups changes: no redrawing until the last EndUpdate.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

  // Moves a column with its width and tab stop; ColumnMoved follows.
  void MoveColumn(int FromIndex, int ToIndex);

  // The grid's area: the client area unless a descendant keeps part of it.
  TRect GetClientRect() override { return TCustomControl::GetClientRect(); }

  TSelectCellEvent OnSelectCell;
  TNotifyEvent OnTopLeftChanged;

 protected:
  // Painting.
  void Paint() override;
  virtual void DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) {}
  // Draws the cells of the block starting at cell (ACol, ARow) at pixel
  // (StartX, StartY) until StopX, StopY, on Color, in the state IncludeDrawState.
  void DrawCells(int ACol, int ARow, int StartX, int StartY, int StopX, int StopY, TColor Color,
                 TGridDrawState IncludeDrawState, const TGridDrawInfo& DrawInfo);
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void Dispatch(TMessage& M) override;

  // Keys and mouse.
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void KeyPress(Char& Key) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  bool DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) override;
  virtual bool DoMouseWheelDown(TShiftState Shift, TPoint MousePos);
  virtual bool DoMouseWheelUp(TShiftState Shift, TPoint MousePos);
  // Whether the grid handles the key itself (the editor passes it on then).
  virtual bool CanGridAcceptKey(WORD Key, TShiftState Shift) { return true; }
  void DoEnter() override;
  void DoExit() override;

  // What a press at X, Y would size: the state, the row or column, the line's
  // position and the press's distance from it.
  virtual void CalcSizingState(int X, int Y, TGridState& State, int& Index, int& SizingPos, int& SizingOfs,
                               TGridDrawInfo& FixedInfo);
  // Scrolls the view while a selecting drag is beyond the edges.
  virtual void TimedScroll(int DirectionX, int DirectionY);

  // The current cell moves (not by the grid's own keys or mouse: no
  // SelectCell question, no editor changes).
  void MoveColRow(int ACol, int ARow, bool MoveAnchor, bool Show);
  virtual bool SelectCell(int ACol, int ARow);
  virtual void TopLeftChanged();
  virtual void ColWidthsChanged();
  virtual void RowHeightsChanged();
  virtual void ColumnMoved(int FromIndex, int ToIndex);
  virtual void SizeChanged(int OldColCount, int OldRowCount) {}
  // Tells a form designer that the grid's sizes changed; nothing at run time.
  virtual void UpdateDesigner() {}
  void Notification(TComponent* AComponent, TOperation Operation) override;

  // The editor.
  virtual TInplaceEdit* CreateEditor();
  virtual bool CanEditShow();
  virtual bool CanEditAcceptKey(Char Key) { return true; }
  virtual bool CanEditModify() { return true; }
  virtual String GetEditText(int ACol, int ARow) { return String(); }
  virtual void SetEditText(int ACol, int ARow, const String& Value) {}
  virtual String GetEditMask(int ACol, int ARow) { return String(); }
  virtual int GetEditLimit() { return 0; }
  // Writes the editor's text to the cell it was loaded from.
  void UpdateText();

  // Redraws after a change of the layout when nothing holds the updates.
  void InvalidateLayout();
  void UpdateScrollRange();
  void UpdateScrollPos();
  // The cell from a pixel of one axis; -1 outside.
  static int CalcCoord(const TGridAxisDrawInfo& AxisInfo, int N);

  TGridState FGridState = gsNormal;
  int FSizingIndex = 0;
  int FSizingPos = 0;
  int FSizingOfs = 0;
  int FMoveIndex = 0;
  int FMovePos = 0;
  TGridCoord FHitTest;
  TInplaceEdit* FInplaceEdit = nullptr;
  int FInplaceCol = -1;
  int FInplaceRow = -1;
  bool FEditorMode = false;

 private:
  friend class TInplaceEdit;
  void CalcFixedInfo(TGridDrawInfo& DrawInfo);
  void CalcAxis(TGridAxisDrawInfo& AxisInfo, int UseExtent);
  TRect GridRectToScreenRect(const TGridRect& R, bool IncludeLine);
  void ChangeSize(int NewColCount, int NewRowCount);
  void MoveCurrent(int ACol, int ARow, bool MoveAnchor, bool Show);
  void MoveAnchor(const TGridCoord& NewAnchor);
  void MoveTopLeft(int ALeft, int ATop);
  void ClampInView(const TGridCoord& Coord);
  void SelectionMoved(const TGridRect& OldSel);
  void UpdateEdit();
  void HideEdit();
  // Escape in the editor: its text goes back to the cell's, nothing is written.
  void CancelEditor();
  void ModifyScrollBar(int ScrollBar, int ScrollCode, int Pos);
  void DrawSizingLine(const TGridDrawInfo& DrawInfo);
  void DrawMove();
  int MaxTopLeftX();
  int MaxTopLeftY();
  void ExtentsChanged(std::vector<int>& Extents, int Count);

  int FColCount = 5;
  int FRowCount = 5;
  int FFixedCols = 1;
  int FFixedRows = 1;
  int FDefaultColWidth = 64;
  int FDefaultRowHeight = 24;
  int FGridLineWidth = 1;
  std::vector<int> FColWidths;  // empty: every column has the default width
  std::vector<int> FRowHeights;
  std::vector<bool> FTabStops;
  TGridOptions FOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect};
  TScrollStyle FScrollBars = ssBoth;
  TBorderStyle FBorderStyle = bsSingle;
  TColor FFixedColor = clBtnFace;
  bool FDefaultDrawing = true;
  bool FSaveCellExtents = true;
  TGridCoord FCurrent{1, 1};
  TGridCoord FAnchor{1, 1};
  TGridCoord FTopLeft{1, 1};
  int FUpdateCount = 0;
  bool FMoveStarted = false;
  TPoint FMoveStart;
  TPoint FSelectStart;
};

class TDrawGrid : public TCustomGrid {
  ORV_CLASS(TDrawGrid, TCustomGrid)

 public:
  explicit TDrawGrid(TComponent* AOwner) : TCustomGrid(AOwner) {}
  TDrawCellEvent OnDrawCell;
  TMovedEvent OnColumnMoved;
  TGetEditEvent OnGetEditMask;
  TGetEditEvent OnGetEditText;
  TSetEditEvent OnSetEditText;

 protected:
  void DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) override;
  bool SelectCell(int ACol, int ARow) override;
  void ColumnMoved(int FromIndex, int ToIndex) override;
  String GetEditMask(int ACol, int ARow) override;
  String GetEditText(int ACol, int ARow) override;
  void SetEditText(int ACol, int ARow, const String& Value) override;
};

// A grid that keeps a text per cell and draws it (after OnDrawCell, when
// DefaultDrawing is on) two pixels inside the cell.
class TStringGrid : public TDrawGrid {
  ORV_CLASS(TStringGrid, TDrawGrid)

 public:
  explicit TStringGrid(TComponent* AOwner);
  String GetCells(int ACol, int ARow) const;
  void SetCells(int ACol, int ARow, const String& Value);

 protected:
  void DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) override;
  void ColumnMoved(int FromIndex, int ToIndex) override;
  String GetEditText(int ACol, int ARow) override;
  void SetEditText(int ACol, int ARow, const String& Value) override;
  void SizeChanged(int OldColCount, int OldRowCount) override;

 private:
  // Row by row; every row has ColCount entries.
  std::vector<std::vector<String>> FCells;
};

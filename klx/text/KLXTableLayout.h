// Column widths and row heights of a prepared table: the minimum widths of the
// columns, the distribution of a target width over them by the cells' pixel,
// percent and weight requests, and the row heights from the cells' content.
// The walk works on a grid of cell metrics, so it needs no canvas: the table
// node hands it the grid and answers the content measures through callbacks.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

// The layout parameters of one grid column.
class TKLXColumnParam {
 public:
  TKLXColumnParam() = default;
  TKLXColumnParam(int aWidth, int aMinWidth, int aAdvWidth) : Width(aWidth), MinWidth(aMinWidth), AdvWidth(aAdvWidth) {}
  int GetMaxWidth() const { return MinWidth; }

  int Width = 0;
  int MinWidth = 0;
  int AdvWidth = 0;
};

// The layout parameters of one grid row.
class TKLXRowParam {
 public:
  TKLXRowParam() = default;
  explicit TKLXRowParam(int aHeight) : Height(aHeight) {}

  int Height = 0;
};

// What the layout works out for a cell.
struct TKLXCellMetrics {
  int MinCellWidth = 0;
  int MaxCellWidth = 0;
  int AdvCellWidth = 0;
  int MinCellHeight = 0;
  int CellWidth = 0;
  int CellHeight = 0;
  bool Changed = true;
};

enum class TKLXCellRole : std::uint8_t {
  Plain,        // in no span group
  Head,         // spans the placeholders of its group
  Placeholder,  // covered by a head
};

// A grid position: the cell's requests and where its results go.
struct TKLXGridSlot {
  TKLXCellMetrics* Cell = nullptr;
  TKLXCellRole Role = TKLXCellRole::Plain;
  int Width = 0;  // requested: > 0 pixels, -1..-100 percent, 0 none, < -100 a weight
  int Height = 0; // requested height in pixels
  int Rowspan = 1;
  int Colspan = 1;
};

// A rectangular grid of slots, row by row.
struct TKLXTableGrid {
  int Rows = 0;
  int Columns = 0;
  std::vector<TKLXGridSlot> Slots;

  TKLXGridSlot& At(int r, int c) { return Slots[static_cast<std::size_t>(r) * Columns + c]; }
};

// The table's own layout inputs.
struct TKLXTableSettings {
  int Width = -100;  // > 0 pixels, -1..-100 percent of the area, otherwise none
  int Cellspacing = 0;
  int Cellpadding = 0;
  int Border = 0;
  int DefaultCellPadding = 1;

  // What every column adds to its content: padding and border on both sides.
  int ColumnPadding() const;
  // What every row adds to its content: the column padding and, with a cell
  // padding, nine pixels more.
  int RowPadding() const;
  // The inner margin of a cell's content on each side.
  int CellInset() const;
};

// The layout results of a table.
struct TKLXTableMetrics {
  bool Prepared = false;  // the minimum widths are known
  int MinTableWidth = 0;
  int AdvTableWidth = 0;
  int TableWidth = 0;
  int TableHeight = 0;
};

// Rounds Num / Den to the nearest integer, halves to the even one.
long long KLXRoundDiv(long long Num, long long Den);
// Half of Value, rounded the same way: where centred things start.
inline int KLXNearestHalf(int Value) { return static_cast<int>(KLXRoundDiv(Value, 2)); }

class TKLXTableLayout {
 public:
  // The content's minimum width of the cell at a grid position (at least 1).
  using TMinWidthFunc = std::function<int(int Row, int Col)>;
  // The content's height of the cell at a grid position when laid out AreaWidth wide.
  using TMinHeightFunc = std::function<int(int Row, int Col, int AreaWidth)>;

  TKLXTableLayout(const TKLXTableSettings& aSettings, TKLXTableMetrics& aMetrics, std::vector<TKLXColumnParam>& aColumns,
                  std::vector<TKLXRowParam>& aRows, TKLXTableGrid& aGrid);

  // Lays the table out for an area AreaWidth wide; nothing is recomputed when
  // the target width is the one of the last layout.
  void Update(int AreaWidth, const TMinWidthFunc& MinWidth, const TMinHeightFunc& MinHeight);

  void CalcMinWidths(const TMinWidthFunc& MinWidth);
  void CalcColumnWidths();
  void CalcRowHeights(const TMinHeightFunc& MinHeight);
  // The final size of the cell in a grid slot at (Row, Col) into its CellWidth
  // and CellHeight: a head covers its span with the spacings inside it.
  void CalcCellSize(const TKLXGridSlot& Slot, int Row, int Col) const;

  // The sum of the final widths over the columns [Col, Col + Span), within the grid.
  int SpanWidth(int Col, int Span) const;
  int SpanHeight(int Row, int Span) const;

 private:
  int TargetWidth(int AreaWidth) const;
  void DistributeRowWidths(int Row);
  void CalcAdvColumnWidths();
  bool FreeColumn(int Col);
  int SpanEnd(int Start, int Span, int Count) const;

  const TKLXTableSettings& FSettings;
  TKLXTableMetrics& FMetrics;
  std::vector<TKLXColumnParam>& FColumns;
  std::vector<TKLXRowParam>& FRows;
  TKLXTableGrid& FGrid;
};

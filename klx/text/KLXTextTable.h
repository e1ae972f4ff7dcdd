// Tables of the parsed-text tree: a table holds rows, a row holds cells, a
// cell holds the cell's content. Prepare turns ragged rows with spans into a
// rectangular grid of cells; spanning cells head groups of the placeholder
// cells they cover. Measuring and drawing are in KLXTextTableDraw.cpp, the
// width and height rules in KLXTableLayout.
#pragma once
#include <memory>
#include <vector>

#include "klx/text/KLXCellStore.h"
#include "klx/text/KLXParsedText.h"
#include "klx/text/KLXTableLayout.h"

class TKLXCell;
class TKLXTableRow;

// Spans are kept within these bounds, so no document makes a grid that
// exhausts memory.
inline constexpr Integer KLXMaxColspan = 1000;
inline constexpr Integer KLXMaxRowspan = 65534;
// The most grid positions spans may make a table grow to; beyond it row spans
// end at the table's last row instead of adding rows, and if that is not
// enough the spans are dropped.
inline constexpr long long KLXMaxSpannedGrid = 1 << 22;

class TKLXTable : public TKLXParsedTextList {
  ORV_CLASS(TKLXTable, TKLXParsedTextList)

 public:
  explicit TKLXTable(TKLXParsedTextList* aParent) : TKLXParsedTextList(aParent) {}

  // Replaces the rows by the rows of aCells, a row with a cell of one
  // paragraph per text, the paragraph split into words as
  // SplitWordsIntoParagraph does. They stay in the compact form until a node
  // of the table is asked for; counting rows and columns, copying the table
  // and storing it need none.
  void SetCells(TKLXCellStore&& aCells);

  Integer GetColumnCount() const;
  Integer GetRowCount() const;
  // The ACol-th cell of the ARow-th row; nil outside the prepared grid.
  // Constant time while the rows and cells stay as they are.
  TKLXCell* Cell(Integer ARow, Integer ACol) const;
  // Pads the rows into a grid, makes the column and row parameters and groups spans.
  void Prepare();
  // Groups the cells of the rectangle under its top left cell; the work
  // grows with the rectangle, not with the table.
  void GroupRange(Integer top, Integer left, Integer right, Integer bottom);

  const TKLXColumnParam& GetColumnParam(Integer aCol) const { return FColumnParam[aCol]; }
  const TKLXRowParam& GetRowParam(Integer aRow) const {
    Unfold();
    return FRowParam[aRow];
  }
  const TKLXTableMetrics& GetMetrics() const { return FMetrics; }
  // The layout inputs the table's fields give.
  TKLXTableSettings GetSettings() const;

  bool LayoutChanged(TCanvas* aCanvas, const TRect& aDisplayRect, TFont* aDefFont, bool aAutoSize,
                     bool aWordWrap) override;
  void CalcClientSize(TCanvas* aCanvas, const TRect& aDisplayRect, TFont* aDefFont, bool aAutoSize,
                      bool aWordWrap) override;
  void Render(TCanvas* aCanvas, const TRect& aRect, const TPoint& aOffset, TFont* aDefFont, TColor aBkColor,
              bool aAutoSize, bool aWordWrap, bool aMask) override;
  void Store(TKLXWriter* AWriter) override;
  void ApplyVariables(const TKLXGetVariableEvent& aGetVariableEvent) override;

  // Lays the table out for the area: minimum widths once, then column widths
  // and row heights whenever the target width changes.
  void UpdateLayout(TCanvas* aCanvas, const TRect& aDisplayRect, TFont* aDefFont);
  // The final size of a cell of this table's grid.
  void CalcCellSize(TKLXCell* aCell);

  Integer Width = -100;
  TKLXParaAlign Align = TKLXParaAlign::paCenter;
  TKLXVAlign VAlign = vaNone;
  Integer Cellspacing = 0;
  Integer Cellpadding = 0;
  Integer Border = 0;
  TColor BgColor = clDefault;
  Integer DefaultCellPadding = 1;

 protected:
  TKLXBaseText* NewInstance(TKLXParsedTextList* aParent) const override { return new TKLXTable(aParent); }
  void CopyTo(TKLXBaseText* aCopy) const override;
  void UnfoldChildren() override;
  void DropFoldedChildren() override;
  // Writes the rows kept in compact form as their nodes would write themselves.
  void StoreFolded(TKLXWriter* AWriter) const;

  // Prepare for a table whose cells all span one row and one column; aCells
  // are the cells of aRows.
  void PrepareUnspanned(const std::vector<TKLXTableRow*>& aRows, std::vector<std::vector<TKLXCell*>>& aCells);
  // The prepared grid as the layout sees it, with the cells of its slots.
  TKLXTableGrid Grid(std::vector<TKLXCell*>& aCells) const;

  // The rows and the cells of each row, made when first needed and dropped
  // when the children of the table or of one of its rows change.
  void ChildrenChanged() override;
  void UseIndex(std::vector<TKLXTableRow*> aRows, std::vector<std::vector<TKLXCell*>> aCells) const;
  void BuildIndex() const;
  // The cells of the aRow-th row of the index, and the aCol-th of them (aCol
  // below the count).
  Integer IndexedCellCount(Integer aRow) const;
  TKLXCell* IndexedCell(Integer aRow, Integer aCol) const;
  mutable std::vector<TKLXTableRow*> FIndexRows;
  // Set while the index above is up to date; its rows are then marked too.
  bool Indexed() const { return FIndexed; }
  void SetIndexed(bool aOn) const { FIndexed = aOn; }
  mutable bool FIndexed = false;
  // The cells of each row of FIndexRows; empty while FRowsAreCells is set,
  // when each row's children are its cells.
  mutable std::vector<std::vector<TKLXCell*>> FIndexCells;
  mutable bool FRowsAreCells = false;

  friend class TKLXTableRow;

  std::vector<TKLXColumnParam> FColumnParam;
  std::vector<TKLXRowParam> FRowParam;
  TKLXTableMetrics FMetrics;
  // The rows while the table is folded; copies of the table share them and none
  // changes them, but the last holder gives back their memory as it makes
  // their nodes. The row parameters are made with the rows' nodes.
  std::shared_ptr<TKLXCellStore> FCells;
  bool FCellsPrepared = false;  // Prepare ran on the rows of FCells: their nodes are made padded
};

class TKLXTableRow : public TKLXParsedTextList {
  ORV_CLASS(TKLXTableRow, TKLXParsedTextList)

 public:
  explicit TKLXTableRow(TKLXParsedTextList* aParent) : TKLXParsedTextList(aParent) {}
  TKLXTableRow(TKLXParsedTextList* aParent, Integer aHeight) : TKLXParsedTextList(aParent), Height(aHeight) {}

  Integer GetCellCount() const;
  // The aIndex-th child that is a cell, or nil.
  TKLXCell* GetCell(Integer aIndex) const;
  // Inserts a new empty cell before the aPos-th cell, or appends cells until one has index aPos.
  void InsertCell(Integer aPos);
  // As many InsertCell calls for aPos, aPos + 1, ... in one step; aCells are
  // the row's cells in order and are kept in step.
  void InsertCells(Integer aPos, Integer aCount, std::vector<TKLXCell*>& aCells);

  void Store(TKLXWriter* AWriter) override;

  Integer Height = 13;
  TKLXVAlign VAlign = vaNone;

 protected:
  // Set while the table's index refers to this row's cells: a change of
  // them tells the table.
  bool Indexed() const { return FIndexed; }
  void SetIndexed(bool aOn) { FIndexed = aOn; }
  bool FIndexed = false;

  TKLXBaseText* NewInstance(TKLXParsedTextList* aParent) const override { return new TKLXTableRow(aParent); }
  void CopyTo(TKLXBaseText* aCopy) const override;
  // Tells the table its index is out of date.
  void ChildrenChanged() override;

  friend class TKLXTable;
};

class TKLXCell : public TKLXParsedTextList {
  ORV_CLASS(TKLXCell, TKLXParsedTextList)

 public:
  explicit TKLXCell(TKLXParsedTextList* AParent) : TKLXParsedTextList(AParent) {}
  TKLXCell(TKLXParsedTextList* AParent, Integer aWidth, Integer aHeight, Integer aRowspan, Integer aColspan,
           TKLXParaAlign aAlign, TKLXVAlign aVAlign, TColor aBgColor);
  ~TKLXCell() override;

  void GroupCell(TKLXCell* ACell);
  void UnGroup();
  bool InGroup() const { return Extra() && (Extra()->Precedent || Extra()->Dependents); }
  // The head of the group this cell is covered by; nil for a cell covered by none.
  TKLXCell* GetPrecedent() const { return Extra() ? Extra()->Precedent : nullptr; }
  const std::vector<TKLXCell*>& GetDependents() const;

  Integer GetMinWidth() const { return Extra() ? Extra()->Metrics.MinCellWidth : 0; }
  Integer GetMaxWidth() const { return Extra() ? Extra()->Metrics.MaxCellWidth : 0; }
  Integer GetMinHeight() const { return Extra() ? Extra()->Metrics.MinCellHeight : 0; }
  Integer GetAdvWidth() const { return Extra() ? Extra()->Metrics.AdvCellWidth : 0; }
  void SetAdvWidth(Integer aValue) { Metrics().AdvCellWidth = aValue; }
  // The cell's part in its table's layout, made when the cell is first laid out.
  TKLXCellMetrics& Metrics() { return MakeExtra().Metrics; }
  // The cell's place in its table's grid, with its metrics.
  TKLXGridSlot GridSlot();

  // The content's minimum width: its widest child with every word on a line
  // of its own; at least 1.
  Integer CalcMinWidth(TCanvas* aCanvas, TFont* aDefFont);
  // The content's height laid out aWidth wide; at least 1.
  Integer CalcMinHeight(TCanvas* aCanvas, TFont* aDefFont, Integer aWidth);

  bool LayoutChanged(TCanvas* aCanvas, const TRect& aDisplayRect, TFont* aDefFont, bool aAutoSize,
                     bool aWordWrap) override;
  void CalcClientSize(TCanvas* aCanvas, const TRect& aDisplayRect, TFont* aDefFont, bool aAutoSize,
                      bool aWordWrap) override;
  void Render(TCanvas* aCanvas, const TRect& aRect, const TPoint& aOffset, TFont* aDefFont, TColor aBkColor,
              bool aAutoSize, bool aWordWrap, bool aMask) override;
  void Store(TKLXWriter* AWriter) override;

  // The cell's own settings. A cell holds none of them while all read as
  // its class's defaults (the cells of a table read from a data file never
  // set one); the first one set to another value makes the cell's side block.
  Integer GetWidth() const { return Look().Width; }
  Integer GetHeight() const { return Look().Height; }
  Integer GetRowspan() const { return Look().Rowspan; }
  Integer GetColspan() const { return Look().Colspan; }
  TColor GetBgColor() const { return Look().BgColor; }
  TKLXParaAlign GetAlign() const { return Look().Align; }
  TKLXVAlign GetVAlign() const { return Look().VAlign; }
  void SetWidth(Integer aValue) { SetLook(&TLook::Width, aValue); }
  void SetHeight(Integer aValue) { SetLook(&TLook::Height, aValue); }
  void SetRowspan(Integer aValue) { SetLook(&TLook::Rowspan, aValue); }
  void SetColspan(Integer aValue) { SetLook(&TLook::Colspan, aValue); }
  void SetBgColor(TColor aValue) { SetLook(&TLook::BgColor, aValue); }
  void SetAlign(TKLXParaAlign aValue) { SetLook(&TLook::Align, aValue); }
  void SetVAlign(TKLXVAlign aValue) { SetLook(&TLook::VAlign, aValue); }

  Integer RowIndex = 0;
  Integer ColumnIndex = 0;

 protected:
  TKLXBaseText* NewInstance(TKLXParsedTextList* aParent) const override { return new TKLXCell(aParent); }
  void CopyTo(TKLXBaseText* aCopy) const override;
  // The table whose grid holds this cell, or nil.
  TKLXTable* Table() const;

  // The settings, their initial values the defaults of a plain cell.
  struct TLook {
    Integer Width = 0;
    Integer Height = 10;
    Integer Rowspan = 1;
    Integer Colspan = 1;
    TColor BgColor = clDefault;
    TKLXParaAlign Align = TKLXParaAlign::paLeft;
    TKLXVAlign VAlign = vaMiddle;
  };
  // What only laid-out, grouped or set cells need, kept in the cell's layout
  // block, so that the many cells of a table read and never shown carry
  // nothing for it.
  struct TExtra : TKLXNodeLayout {
    // Fresh metrics read as a cell that was never laid out.
    TKLXCellMetrics Metrics;
    TLook Look;
    TKLXCell* Precedent = nullptr;
    // The cells a head spans; nil for the cells that head no group.
    std::unique_ptr<std::vector<TKLXCell*>> Dependents;
  };
  TKLXNodeLayout* NewLayoutBlock() const override;
  // The settings a cell of this class reads while it holds none of its own.
  virtual const TLook& DefaultLook() const;
  const TLook& Look() const { return Extra() ? Extra()->Look : DefaultLook(); }
  // Nil until the cell is first laid out or grouped.
  const TExtra* Extra() const { return static_cast<const TExtra*>(LayoutBlock()); }
  TExtra* Extra() { return static_cast<TExtra*>(LayoutBlock()); }
  TExtra& MakeExtra() { return static_cast<TExtra&>(Layout()); }
  // A value equal to the one the cell reads makes no block.
  template <class T>
  void SetLook(T TLook::*aField, T aValue) {
    if (Look().*aField != aValue) MakeExtra().Look.*aField = aValue;
  }
};

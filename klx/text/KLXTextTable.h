// Tables of the parsed-text tree: a table holds rows, a row holds cells, a
// cell holds the cell's content. Prepare turns ragged rows with spans into a
// rectangular grid of cells; spanning cells head groups of the placeholder
// cells they cover.
#pragma once
#include <vector>

#include "klx/text/KLXParsedText.h"

class TKLXCell;

class TKLXColumnParam {
 public:
  TKLXColumnParam() = default;
  TKLXColumnParam(Integer aWidth, Integer aMinWidth, Integer aAdvWidth)
      : Width(aWidth), MinWidth(aMinWidth), AdvWidth(aAdvWidth) {}
  Integer GetMaxWidth() const { return MinWidth; }

  Integer Width = 0;
  Integer MinWidth = 0;
  Integer AdvWidth = 0;
};

class TKLXRowParam {
 public:
  TKLXRowParam() = default;
  explicit TKLXRowParam(Integer aHeight) : Height(aHeight) {}

  Integer Height = 0;
};

class TKLXTable : public TKLXParsedTextList {
  ORV_CLASS(TKLXTable, TKLXParsedTextList)

 public:
  explicit TKLXTable(TKLXParsedTextList* aParent) : TKLXParsedTextList(aParent) {}
  ~TKLXTable() override;

  Integer GetColumnCount() const;
  Integer GetRowCount() const;
  // The ACol-th cell of the ARow-th row; nil outside the prepared grid.
  TKLXCell* Cell(Integer ARow, Integer ACol) const;
  // Pads the rows into a grid, makes the column and row parameters and groups spans.
  void Prepare();
  void GroupRange(Integer top, Integer left, Integer right, Integer bottom);

  bool LayoutChanged(TCanvas* aCanvas, const TRect& aDisplayRect, TFont* aDefFont, bool aAutoSize,
                     bool aWordWrap) override;
  void CalcClientSize(TCanvas* aCanvas, const TRect& aDisplayRect, TFont* aDefFont, bool aAutoSize,
                      bool aWordWrap) override;
  void Render(TCanvas* aCanvas, const TRect& aRect, const TPoint& aOffset, TFont* aDefFont, TColor aBkColor,
              bool aAutoSize, bool aWordWrap, bool aMask) override;
  void Store(TKLXWriter* AWriter) override;

  Integer Width = -100;
  TKLXParaAlign Align = paCenter;
  TKLXVAlign VAlign = vaNone;
  Integer Cellspacing = 0;
  Integer Cellpadding = 0;
  Integer Border = 0;
  TColor BgColor = clDefault;
  Integer DefaultCellPadding = 1;

 protected:
  TKLXBaseText* NewInstance(TKLXParsedTextList* aParent) const override { return new TKLXTable(aParent); }
  void CopyTo(TKLXBaseText* aCopy) const override;

  std::vector<TKLXColumnParam*> FColumnParam;
  std::vector<TKLXRowParam*> FRowParam;
  bool FPrepared = false;
  Integer FMinTableWidth = 0;
  Integer FAdvTableWidth = 0;
  Integer FTableWidth = 0;
  Integer FTableHeight = 0;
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

  void Store(TKLXWriter* AWriter) override;

  Integer Height = 13;
  TKLXVAlign VAlign = vaNone;

 protected:
  TKLXBaseText* NewInstance(TKLXParsedTextList* aParent) const override { return new TKLXTableRow(aParent); }
  void CopyTo(TKLXBaseText* aCopy) const override;
};

class TKLXCell : public TKLXParsedTextList {
  ORV_CLASS(TKLXCell, TKLXParsedTextList)

 public:
  explicit TKLXCell(TKLXParsedTextList* AParent) : TKLXParsedTextList(AParent) {}
  TKLXCell(TKLXParsedTextList* AParent, Integer aWidth, Integer aHeight, Integer aRowspan, Integer aColspan,
           TKLXParaAlign aAlign, TKLXVAlign aVAlign, TColor aBgColor);

  void GroupCell(TKLXCell* ACell);
  void UnGroup();
  bool InGroup() const { return Precedent || !FDependents.empty(); }

  Integer GetMinWidth() const { return FMinCellWidth; }
  Integer GetMaxWidth() const { return FMaxCellWidth; }
  Integer GetMinHeight() const { return FMinCellHeight; }

  bool LayoutChanged(TCanvas* aCanvas, const TRect& aDisplayRect, TFont* aDefFont, bool aAutoSize,
                     bool aWordWrap) override;
  void CalcClientSize(TCanvas* aCanvas, const TRect& aDisplayRect, TFont* aDefFont, bool aAutoSize,
                      bool aWordWrap) override;
  void Render(TCanvas* aCanvas, const TRect& aRect, const TPoint& aOffset, TFont* aDefFont, TColor aBkColor,
              bool aAutoSize, bool aWordWrap, bool aMask) override;
  void Store(TKLXWriter* AWriter) override;

  Integer Width = 0;
  Integer Height = 10;
  Integer Rowspan = 1;
  Integer Colspan = 1;
  TKLXParaAlign Align = paLeft;
  TKLXVAlign VAlign = vaMiddle;
  TColor BgColor = clDefault;
  TKLXCell* Precedent = nullptr;
  Integer RowIndex = 0;
  Integer ColumnIndex = 0;
  Integer AdvWidth = 0;

 protected:
  TKLXBaseText* NewInstance(TKLXParsedTextList* aParent) const override { return new TKLXCell(aParent); }
  void CopyTo(TKLXBaseText* aCopy) const override;

  std::vector<TKLXCell*> FDependents;
  Integer FMinCellWidth = 0;
  Integer FMaxCellWidth = 0;
  Integer FMinCellHeight = 0;
  Integer FCellWidth = 0;
  Integer FCellHeight = 0;
  bool FChanged = true;
};

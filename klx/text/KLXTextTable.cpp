// The table model: rows, cells, the grid that Prepare makes of them, span
// groups and copies.
#include "klx/text/KLXTextTable.h"

#include <algorithm>
#include <memory>
#include <typeinfo>

#include "klx/text/KLXCSVParser.h"
#include "klx/text/KLXTextWriter.h"

ORV_CLASS_IMPL(TKLXTable, TKLXParsedTextList)
ORV_CLASS_IMPL(TKLXTableRow, TKLXParsedTextList)
ORV_CLASS_IMPL(TKLXCell, TKLXParsedTextList)

namespace {

Integer ClampSpan(Integer aSpan, Integer aMax) { return std::clamp<Integer>(aSpan, 1, aMax); }

// A node as a T, or nil: the node of exactly that class, which tables are
// made of, is recognised without a search through the class tree.
template <class T>
T* NodeAs(TKLXBaseText* aNode) {
  if (aNode && typeid(*aNode) == typeid(T)) return static_cast<T*>(aNode);
  return dynamic_cast<T*>(aNode);
}

std::vector<TKLXTableRow*> RowsOf(const TKLXNodeList& aChildren) {
  std::vector<TKLXTableRow*> rows;
  rows.reserve(aChildren.size());
  for (TKLXBaseText* n : aChildren)
    if (auto* row = NodeAs<TKLXTableRow>(n)) rows.push_back(row);
  return rows;
}

std::vector<TKLXCell*> CellsOf(const TKLXTableRow* aRow) {
  std::vector<TKLXCell*> cells;
  cells.reserve(static_cast<size_t>(aRow->GetCount()));
  for (Integer i = 0; i < aRow->GetCount(); ++i)
    if (auto* cell = NodeAs<TKLXCell>(aRow->GetSubItem(i))) cells.push_back(cell);
  return cells;
}

}  // namespace

// ---- rows ----

Integer TKLXTableRow::GetCellCount() const {
  return static_cast<Integer>(
      std::count_if(FTextList.begin(), FTextList.end(), [](TKLXBaseText* n) { return NodeAs<TKLXCell>(n); }));
}

TKLXCell* TKLXTableRow::GetCell(Integer aIndex) const {
  if (aIndex < 0) return nullptr;
  for (TKLXBaseText* n : FTextList)
    if (auto* cell = NodeAs<TKLXCell>(n))
      if (aIndex-- == 0) return cell;
  return nullptr;
}

void TKLXTableRow::InsertCell(Integer aPos) {
  std::vector<TKLXCell*> cells = CellsOf(this);
  InsertCells(aPos, 1, cells);
}

void TKLXTableRow::InsertCells(Integer aPos, Integer aCount, std::vector<TKLXCell*>& aCells) {
  if (aPos < 0 || aCount <= 0) return;
  const auto have = static_cast<Integer>(aCells.size());
  // Short of aPos cells, the row is first filled up to it.
  const Integer before = std::min(aPos, have);
  const Integer total = aCount + std::max<Integer>(aPos - have, 0);
  std::vector<TKLXCell*> added;
  added.reserve(total);
  for (Integer i = 0; i < total; ++i) added.push_back(new TKLXCell(this));
  // Where the aPos-th cell stands among the children (cells usually are all of them).
  std::size_t at = FTextList.size();
  if (before < have) {
    if (FTextList.size() == aCells.size())
      at = static_cast<std::size_t>(before);
    else
      at = static_cast<std::size_t>(std::find(FTextList.begin(), FTextList.end(), aCells[before]) - FTextList.begin());
  }
  FTextList.insert(FTextList.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
  aCells.insert(aCells.begin() + before, added.begin(), added.end());
  ListChanged();
}

void TKLXTableRow::ChildrenChanged() {
  if (!Indexed()) return;
  SetIndexed(false);
  if (auto* table = NodeAs<TKLXTable>(Parent)) table->ListChanged();
}

void TKLXTableRow::CopyTo(TKLXBaseText* aCopy) const {
  TKLXParsedTextList::CopyTo(aCopy);
  auto* copy = static_cast<TKLXTableRow*>(aCopy);
  copy->Height = Height;
  copy->VAlign = VAlign;
}

// ---- cells ----

// A cell is as wide as four pointers: its settings live in its side block.
static_assert(sizeof(void*) != 8 || sizeof(TKLXCell) == 32);

TKLXCell::TKLXCell(TKLXParsedTextList* AParent, Integer aWidth, Integer aHeight, Integer aRowspan, Integer aColspan,
                   TKLXParaAlign aAlign, TKLXVAlign aVAlign, TColor aBgColor)
    : TKLXParsedTextList(AParent) {
  SetWidth(aWidth);
  SetHeight(aHeight);
  SetRowspan(aRowspan);
  SetColspan(aColspan);
  SetBgColor(aBgColor);
  SetAlign(aAlign);
  SetVAlign(aVAlign);
}

TKLXCell::~TKLXCell() { FreeLayoutBlockAs<TExtra>(); }

TKLXNodeLayout* TKLXCell::NewLayoutBlock() const {
  auto* extra = new TExtra;
  extra->Look = DefaultLook();
  return extra;
}

const TKLXCell::TLook& TKLXCell::DefaultLook() const {
  static constexpr TLook defaults;
  return defaults;
}

const std::vector<TKLXCell*>& TKLXCell::GetDependents() const {
  static const std::vector<TKLXCell*> none;
  return Extra() && Extra()->Dependents ? *Extra()->Dependents : none;
}

void TKLXCell::GroupCell(TKLXCell* ACell) {
  auto& dependents = MakeExtra().Dependents;
  if (!dependents) dependents = std::make_unique<std::vector<TKLXCell*>>();
  dependents->push_back(ACell);
  ACell->MakeExtra().Precedent = this;
}

void TKLXCell::UnGroup() {
  // Taken first: a dependent that heads cells of its own clears them too.
  TExtra* extra = Extra();
  if (!extra) return;
  const std::unique_ptr<std::vector<TKLXCell*>> dependents = std::move(extra->Dependents);
  if (dependents)
    for (TKLXCell* d : *dependents)
      if (d != this) d->UnGroup();
  extra->Precedent = nullptr;
}

TKLXTable* TKLXCell::Table() const { return Parent ? dynamic_cast<TKLXTable*>(Parent->Parent) : nullptr; }

void TKLXCell::CopyTo(TKLXBaseText* aCopy) const {
  TKLXParsedTextList::CopyTo(aCopy);
  auto* copy = static_cast<TKLXCell*>(aCopy);
  if (Extra()) {
    TExtra& extra = copy->MakeExtra();
    extra.Metrics = Extra()->Metrics;
    extra.Look = Extra()->Look;
  }
  copy->RowIndex = RowIndex;
  copy->ColumnIndex = ColumnIndex;
}

// ---- tables ----

Integer TKLXTable::GetColumnCount() const {
  const bool noRows = Folded() ? FCells->RowCount() == 0 : FTextList.empty();
  return noRows ? 0 : static_cast<Integer>(FColumnParam.size());
}

Integer TKLXTable::GetRowCount() const {
  if (Folded()) return static_cast<Integer>(FCells->RowCount());
  if (Indexed()) return static_cast<Integer>(FIndexRows.size());
  return static_cast<Integer>(std::count_if(FTextList.begin(), FTextList.end(),
                                            [](TKLXBaseText* n) { return NodeAs<TKLXTableRow>(n); }));
}

void TKLXTable::ChildrenChanged() {
  if (!Indexed()) return;
  // The rows are told no more: the index that made them tell is gone.
  for (TKLXTableRow* row : FIndexRows) row->SetIndexed(false);
  FIndexRows.clear();
  FIndexCells.clear();
  FRowsAreCells = false;
  SetIndexed(false);
}

void TKLXTable::UseIndex(std::vector<TKLXTableRow*> aRows, std::vector<std::vector<TKLXCell*>> aCells) const {
  auto* self = const_cast<TKLXTable*>(this);
  self->ChildrenChanged();
  // Rows whose children are all cells, as nearly every table's are, are
  // their own index: no list of cells is kept beside them.
  bool rowsAreCells = aCells.size() != aRows.size();
  if (!rowsAreCells) {
    rowsAreCells = true;
    for (size_t r = 0; r < aRows.size() && rowsAreCells; ++r)
      rowsAreCells = aCells[r].size() == aRows[r]->FTextList.size();
  }
  FIndexRows = std::move(aRows);
  if (rowsAreCells)
    std::vector<std::vector<TKLXCell*>>().swap(aCells);
  else
    FIndexCells = std::move(aCells);
  FRowsAreCells = rowsAreCells;
  for (TKLXTableRow* row : FIndexRows) row->SetIndexed(true);
  self->SetIndexed(true);
}

void TKLXTable::BuildIndex() const {
  std::vector<TKLXTableRow*> rows = RowsOf(FTextList);
  std::vector<std::vector<TKLXCell*>> cells;
  const auto onlyCells = [](const TKLXTableRow* aRow) {
    return std::all_of(aRow->FTextList.begin(), aRow->FTextList.end(),
                       [](TKLXBaseText* n) { return NodeAs<TKLXCell>(n) != nullptr; });
  };
  // Lists of cells are made only for rows that hold more than cells (none
  // for a table of rows of cells, which UseIndex tells by their absence).
  if (!std::all_of(rows.begin(), rows.end(), onlyCells)) {
    cells.reserve(rows.size());
    for (TKLXTableRow* row : rows) cells.push_back(CellsOf(row));
  }
  UseIndex(std::move(rows), std::move(cells));
}

Integer TKLXTable::IndexedCellCount(Integer aRow) const {
  return static_cast<Integer>(FRowsAreCells ? FIndexRows[aRow]->FTextList.size() : FIndexCells[aRow].size());
}

TKLXCell* TKLXTable::IndexedCell(Integer aRow, Integer aCol) const {
  return FRowsAreCells ? static_cast<TKLXCell*>(FIndexRows[aRow]->FTextList[aCol]) : FIndexCells[aRow][aCol];
}

TKLXCell* TKLXTable::Cell(Integer ARow, Integer ACol) const {
  Unfold();
  if (!Indexed()) BuildIndex();
  if (ARow < 0 || ACol < 0 || ARow >= GetRowCount() || ACol >= GetColumnCount()) return nullptr;
  return ACol < IndexedCellCount(ARow) ? IndexedCell(ARow, ACol) : nullptr;
}

void TKLXTable::GroupRange(Integer top, Integer left, Integer right, Integer bottom) {
  if (top == bottom && left == right) return;
  Unfold();
  if (!Indexed()) BuildIndex();
  const Integer rowCount = GetRowCount();
  const Integer cols = GetColumnCount();
  if (top < 0 || left < 0 || top >= rowCount || bottom >= rowCount || left >= cols || right >= cols) return;
  TKLXCell* head = Cell(top, left);
  if (!head) return;
  head->SetColspan(right - left + 1);
  head->SetRowspan(bottom - top + 1);
  std::vector<TKLXCell*> rect;
  for (Integer r = top; r <= bottom; ++r)
    for (Integer c = left; c <= right && c < IndexedCellCount(r); ++c) rect.push_back(IndexedCell(r, c));
  // Any group touching the rectangle is dissolved entirely first.
  for (TKLXCell* x : rect) {
    while (x->GetPrecedent()) x = x->GetPrecedent();
    x->UnGroup();
  }
  for (TKLXCell* x : rect)
    if (x != head) head->GroupCell(x);
}

void TKLXTable::Prepare() {
  if (Folded()) {
    // Compact rows have no spans: the grid is as wide as the longest row.
    FColumnParam.assign(FCells->ColumnCount(), TKLXColumnParam());
    FRowParam.clear();
    FMetrics = TKLXTableMetrics();
    FCellsPrepared = true;
    return;
  }
  std::vector<TKLXTableRow*> rows = RowsOf(FTextList);
  std::vector<std::vector<TKLXCell*>> cells;
  cells.reserve(rows.size());
  bool spans = false;
  for (TKLXTableRow* row : rows) {
    cells.push_back(CellsOf(row));
    // Each cell is visited once here; its place is final unless spans move it.
    Integer p = 0;
    for (TKLXCell* cell : cells.back()) {
      cell->SetColspan(ClampSpan(cell->GetColspan(), KLXMaxColspan));
      cell->SetRowspan(ClampSpan(cell->GetRowspan(), KLXMaxRowspan));
      spans = spans || cell->GetColspan() > 1 || cell->GetRowspan() > 1;
      cell->RowIndex = static_cast<Integer>(cells.size()) - 1;
      cell->ColumnIndex = p++;
    }
  }
  if (!spans) {
    PrepareUnspanned(rows, cells);
    return;
  }

  // Grid width of each row: its own spans plus the spans reaching down into it.
  const auto rowCount = static_cast<Integer>(rows.size());
  std::vector<long long> gridWidth(rows.size(), 0);
  long long needRows = rowCount;
  for (Integer q = 0; q < rowCount; ++q)
    for (TKLXCell* cell : cells[q]) needRows = std::max<long long>(needRows, q + cell->GetRowspan());
  auto columnsFor = [&](long long aRows) {
    std::vector<long long> width(static_cast<std::size_t>(aRows), 0);
    for (Integer q = 0; q < rowCount; ++q)
      for (TKLXCell* cell : cells[q])
        for (long long r = q; r < std::min<long long>(q + cell->GetRowspan(), aRows); ++r)
          width[r] += cell->GetColspan();
    long long c = 0;
    for (long long w : width) c = std::max(c, w);
    return c;
  };
  long long columns = columnsFor(needRows);
  if (needRows > rowCount && needRows * columns > KLXMaxSpannedGrid) {
    // Row spans of a grid this large end at the last row.
    for (Integer q = 0; q < rowCount; ++q)
      for (TKLXCell* cell : cells[q]) cell->SetRowspan(std::min(cell->GetRowspan(), rowCount - q));
    needRows = rowCount;
    columns = columnsFor(needRows);
  }
  if (needRows * columns > KLXMaxSpannedGrid) {
    // Column spans still make it too large: the document's cells stand alone.
    for (Integer q = 0; q < rowCount; ++q)
      for (TKLXCell* cell : cells[q]) {
        cell->SetRowspan(1);
        cell->SetColspan(1);
      }
    columns = columnsFor(needRows);
  }
  const auto C = static_cast<Integer>(columns);
  const auto R = static_cast<Integer>(needRows);
  for (Integer r = rowCount; r < R; ++r) {
    auto* row = new TKLXTableRow(this);
    AddSubitem(row);
    rows.push_back(row);
    cells.emplace_back();
  }

  // Placeholders in every grid position a span covers; cells that were there
  // move right, and later positions see the shifted cells.
  for (Integer r = 0; r < R; ++r)
    for (Integer p = 0; p < C; ++p) {
      if (p >= static_cast<Integer>(cells[r].size())) {
        rows[r]->InsertCells(p, 1, cells[r]);
        continue;
      }
      const TKLXCell* c = cells[r][p];
      const Integer colspan = c->GetColspan();
      const Integer last = std::min(r + c->GetRowspan(), R);
      if (colspan > 1) rows[r]->InsertCells(p + 1, colspan - 1, cells[r]);
      for (Integer s = r + 1; s < last; ++s) rows[s]->InsertCells(p, colspan, cells[s]);
    }

  FColumnParam.assign(C, TKLXColumnParam());
  FRowParam.assign(R, TKLXRowParam());
  // A new grid is measured afresh, minimum widths included.
  FMetrics = TKLXTableMetrics();
  // The rows and cells as they now stand are the index grouping uses.
  UseIndex(rows, cells);

  for (Integer r = 0; r < R; ++r)
    for (Integer p = 0; p < C; ++p) {
      TKLXCell* c = cells[r][p];
      if (!c->GetPrecedent()) GroupRange(r, p, p + c->GetColspan() - 1, r + c->GetRowspan() - 1);
      c->RowIndex = r;
      c->ColumnIndex = p;
    }
}

void TKLXTable::PrepareUnspanned(const std::vector<TKLXTableRow*>& aRows, std::vector<std::vector<TKLXCell*>>& aCells) {
  // Without spans the grid is as wide as the longest row, shorter rows are
  // padded at their end, and no cell is grouped; the cells of the rows have
  // their places already.
  Integer columns = 0;
  for (const auto& rowCells : aCells) columns = std::max(columns, static_cast<Integer>(rowCells.size()));
  const auto rowCount = static_cast<Integer>(aRows.size());
  for (Integer r = 0; r < rowCount; ++r) {
    const auto have = static_cast<Integer>(aCells[r].size());
    if (have >= columns) continue;
    aRows[r]->InsertCells(have, columns - have, aCells[r]);
    for (Integer p = have; p < columns; ++p) {
      aCells[r][p]->RowIndex = r;
      aCells[r][p]->ColumnIndex = p;
    }
  }
  FColumnParam.assign(columns, TKLXColumnParam());
  FRowParam.assign(rowCount, TKLXRowParam());
  FMetrics = TKLXTableMetrics();
}

TKLXTableSettings TKLXTable::GetSettings() const {
  TKLXTableSettings s;
  s.Width = Width;
  s.Cellspacing = Cellspacing;
  s.Cellpadding = Cellpadding;
  s.Border = Border;
  s.DefaultCellPadding = DefaultCellPadding;
  return s;
}

void TKLXTable::CopyTo(TKLXBaseText* aCopy) const {
  TKLXParsedTextList::CopyTo(aCopy);
  auto* copy = static_cast<TKLXTable*>(aCopy);
  if (Folded()) {
    // The copy shares the compact rows; neither changes them.
    copy->FCells = FCells;
    copy->FCellsPrepared = FCellsPrepared;
    copy->SetFolded(true);
  }
  copy->FMetrics = FMetrics;
  copy->Width = Width;
  copy->Align = Align;
  copy->VAlign = VAlign;
  copy->Cellspacing = Cellspacing;
  copy->Cellpadding = Cellpadding;
  copy->Border = Border;
  copy->BgColor = BgColor;
  copy->DefaultCellPadding = DefaultCellPadding;
  copy->FColumnParam = FColumnParam;
  copy->FRowParam = FRowParam;
  const std::vector<TKLXTableRow*> rows = RowsOf(FTextList);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::vector<TKLXCell*> cells = CellsOf(rows[r]);
    for (std::size_t c = 0; c < cells.size() && c < FColumnParam.size(); ++c) {
      const TKLXCell* x = cells[c];
      if (!x->GetPrecedent() && !x->GetDependents().empty())
        copy->GroupRange(static_cast<Integer>(r), static_cast<Integer>(c),
                         static_cast<Integer>(c) + x->GetColspan() - 1, static_cast<Integer>(r) + x->GetRowspan() - 1);
    }
  }
}

// ---- compact rows ----

void TKLXTable::SetCells(TKLXCellStore&& aCells) {
  Clear();
  FCells = std::make_shared<TKLXCellStore>(std::move(aCells));
  FCellsPrepared = false;
  SetFolded(true);
}

void TKLXTable::DropFoldedChildren() {
  FCells.reset();
  FCellsPrepared = false;
  SetFolded(false);
}

void TKLXTable::UnfoldChildren() {
  // Taken first: adding the nodes must not unfold again.
  const std::shared_ptr<TKLXCellStore> cells = std::move(FCells);
  const bool prepared = FCellsPrepared;
  DropFoldedChildren();
  // Held by no copy, the rows made are given back as the nodes grow.
  const bool last = cells.use_count() == 1;
  constexpr size_t kReleaseEvery = 4096;
  const size_t rowCount = cells->RowCount();
  const size_t columns = cells->ColumnCount();
  FTextList.reserve(rowCount);
  String text;
  for (size_t r = 0; r < rowCount; ++r) {
    if (last && r > 0 && r % kReleaseEvery == 0) cells->ReleaseRowsBefore(r);
    auto* row = new TKLXTableRow(this);
    FTextList.push_back(row);
    const size_t have = cells->CellCount(r);
    row->FTextList.reserve(prepared ? std::max(have, columns) : have);
    for (size_t c = 0; c < have; ++c) {
      auto* cell = new TKLXCell(row);
      row->FTextList.push_back(cell);
      auto* para = static_cast<TKLXParagraph*>(cell->AddSubitem(new TKLXParagraph(cell, String())));
      cells->CellText(r, c, text);
      SplitWordsIntoParagraph(para, text);
    }
    if (!prepared) continue;
    // The padding and the places Prepare gives.
    for (size_t c = have; c < columns; ++c) row->FTextList.push_back(new TKLXCell(row));
    for (size_t c = 0; c < columns; ++c) {
      auto* cell = static_cast<TKLXCell*>(row->FTextList[c]);
      cell->RowIndex = static_cast<Integer>(r);
      cell->ColumnIndex = static_cast<Integer>(c);
    }
  }
  if (prepared) FRowParam.assign(rowCount, TKLXRowParam());
  ListChanged();
}

void TKLXTable::ApplyVariables(const TKLXGetVariableEvent& aGetVariableEvent) {
  // Compact rows whose words name no variable are left as they are.
  if (Folded() && !FCells->MayNameVariables()) return;
  TKLXParsedTextList::ApplyVariables(aGetVariableEvent);
}

void TKLXTable::StoreFolded(TKLXWriter* AWriter) const {
  // A cell and its paragraph stand in for each cell in turn; a cell that
  // pads a row has no paragraph. Both are made in the node pool, where a
  // node's settings are found by its address alone.
  const std::unique_ptr<TKLXCell> cell(new TKLXCell(nullptr));
  auto* para = new TKLXParagraph(cell.get(), String());
  cell->AddSubitem(para);
  const std::unique_ptr<TKLXCell> padding(new TKLXCell(nullptr));
  const size_t columns = FCellsPrepared ? FCells->ColumnCount() : 0;
  String text;
  for (size_t r = 0; r < FCells->RowCount(); ++r) {
    AWriter->WriteOpenTableRow();
    const size_t have = FCells->CellCount(r);
    for (size_t c = 0; c < have; ++c) {
      FCells->CellText(r, c, text);
      para->Clear();
      SplitWordsIntoParagraph(para, text);
      cell->Store(AWriter);
    }
    for (size_t c = have; c < columns; ++c) padding->Store(AWriter);
    AWriter->WriteCloseTableRow();
  }
}

// ---- storing ----

void TKLXTable::Store(TKLXWriter* AWriter) {
  AWriter->WriteOpenTable(Width, static_cast<int>(Align), VAlign, Cellspacing, Cellpadding, Border, BgColor);
  if (Folded()) StoreFolded(AWriter);
  for (TKLXBaseText* n : FTextList)
    if (NodeAs<TKLXTableRow>(n)) n->Store(AWriter);
  AWriter->WriteCloseTable();
}

void TKLXTableRow::Store(TKLXWriter* AWriter) {
  AWriter->WriteOpenTableRow();
  for (TKLXBaseText* n : FTextList)
    if (NodeAs<TKLXCell>(n)) n->Store(AWriter);
  AWriter->WriteCloseTableRow();
}

void TKLXCell::Store(TKLXWriter* AWriter) {
  AWriter->WriteOpenTableData(GetWidth(), GetHeight(), GetRowspan(), GetColspan(), static_cast<int>(GetAlign()), GetVAlign(),
                              GetBgColor());
  StoreChildren(AWriter);
  AWriter->WriteCloseTableData();
}

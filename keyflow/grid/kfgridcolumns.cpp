// The column list Selected, column widths (fixed and proportional), the
// column objects and the grid's column operations.
#include <algorithm>

#include "keyflow/common/KFListFormats.h"
#include "keyflow/common/KFStrings.h"
#include "keyflow/grid/kfdbgrid.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/SysUtilsConvert.h"

// Keeps the text list Selected, the pixel widths of the grid and the TkfColumn objects in step. An
// entry of Selected holds field name, width in characters, title, read-only flag and group,
// separated by tabs. Column properties and grid operations edit that list, and SetColumnAttributes
// turns it into pixel widths and tab stops; ColWidthsChanged goes the other way when widths change
// on screen. FUpdatingColWidths is raised while the code sets widths itself, so that
// ColWidthsChanged does not write them back, and FUpdateLock is raised around edits of the list.
ORV_CLASS_IMPL(TkfColumn, TObject)

namespace {

constexpr Char kTab = u'\t';
constexpr Integer kWidestColumnChars = kfWidestColumnChars;

// The five items of an entry; a missing read-only flag reads "F".
std::vector<String> EntryItems(const String& entry) {
  std::vector<String> items = kfLineItems(entry, kTab);
  // Padding to five items lets callers index 0 to 4 without checks: an entry of just a name and 20
  // reads as name, 20, empty title, F and empty group.
  items.resize(std::max<std::size_t>(items.size(), 5));
  if (items[3].empty()) items[3] = u"F";
  return items;
}

// Expects at least five items, as EntryItems returns them. An empty group is left off, so entries
// of columns without a group end after the read-only flag.
String BuildEntry(const std::vector<String>& items) {
  String entry = items[0] + kTab + items[1] + kTab + items[2] + kTab + items[3];
  if (!items[4].empty()) entry += kTab + items[4];
  return entry;
}

// The entry with only its width item replaced; everything else stays as it was.
String WithWidth(const String& entry, int width) {
  const String text = IntToStr(width);
  const std::size_t first = entry.find(kTab);
  // A bare field name gets the width appended; with one tab, all text after it is the old width;
  // with two, the text from the second tab on is kept. No title or flag is added to a short entry.
  if (first == String::npos) return entry + kTab + text;
  const std::size_t second = entry.find(kTab, first + 1);
  if (second == String::npos) return entry.substr(0, first + 1) + text;
  return entry.substr(0, first + 1) + text + entry.substr(second);
}

String Item(const String& entry, std::size_t index) {
  const std::vector<String> items = kfLineItems(entry, kTab);
  return index < items.size() ? items[index] : String();
}

// The width of the widest "~"-separated line of a title, up to the first empty line.
int TitleWidth(TCanvas* canvas, const String& title) {
  int widest = 0;
  for (const String& line : kfLineItems(title, u'~')) {
    if (line.empty()) break;
    widest = std::max(widest, canvas->TextWidth(line));
  }
  // The same 4 pixels of padding that the width formulas add to the characters.
  return widest + 4;
}

void SetAttribute(TkfCustomDBGrid* grid, TStrings* list, const String& fieldName, int index,
                  TkfSelectedAttribute kind, const String& value) {
  if (!list) return;
  // An index of -1 means the entry is to be found by field name. Any other index is used directly
  // and the name is ignored.
  if (index == -1) {
    int found = -1;
    const bool exists = kfFindFieldEntry(list, fieldName, found);
    // Visibility is no item of an entry but its presence in the list. Only a call with a grid can
    // add or delete entries, since a new one is built from the column's width and title.
    if (grid && kind == kfsaVisible) {
      if (exists && value == u"F") {
        list->Delete(found);
        return;
      }
      if (!exists) {
        if (value == u"T") {
          // The column has no entry at this point, so its getters fall back on the width and title
          // that MakeVisible saved when the column was hidden, or on the field's own.
          TkfColumn* column = grid->ColumnByName(fieldName);
          list->Add(fieldName + kTab + IntToStr(column->GetDisplayWidth()) + kTab + column->GetDisplayLabel() +
                    kTab + (column->GetReadOnly() ? u"T" : u"F"));
        }
        return;
      }
    }
    if (!exists) return;
    index = found;
  }
  if (index < 0 || index >= list->GetCount()) return;
  if (kind == kfsaIndex) {
    Integer target = 0;
    if (!TryStrToInt(value, target)) return;
    // In a list of five entries a target of 9 becomes 4 and one of -2 becomes 0, so a move cannot
    // leave the list. Text that is no number changes nothing.
    target = std::clamp<Integer>(target, 0, list->GetCount() - 1);
    if (target != index) list->Move(index, target);
    return;
  }
  std::vector<String> items = EntryItems(list->Get(index));
  // The kind's number serves as the item's position in the entry, so the enumerators from width to
  // group must keep the order of the items.
  if (kind >= kfsaDisplayWidth && kind <= kfsaGroupName) items[static_cast<std::size_t>(kind)] = value;
  list->Put(index, BuildEntry(items));
}

}  // namespace

void kfSetSelectedAttribute(TStrings* List, const String& FieldName, const String& Value, int Index,
                            TkfSelectedAttribute Kind) {
  SetAttribute(nullptr, List, FieldName, Index, Kind, Value);
}

void SetSelectedAttribute(TkfCustomDBGrid* Grid, TStrings* List, const String& FieldName, int Index,
                          TkfSelectedAttribute Kind, const String& Value) {
  SetAttribute(Grid, List, FieldName, Index, Kind, Value);
}

void kfGetSelectedAttribute(const TStrings* List, const String& FieldName, TkfSelectedAttribute Kind,
                            String& Value) {
  int index = -1;
  // When the field has no entry, Value stays as the caller set it; the column getters start from
  // an empty text and take that as "not given".
  if (!kfFindFieldEntry(List, FieldName, index) || Kind > kfsaGroupName) return;
  Value = EntryItems(List->Get(index))[static_cast<std::size_t>(Kind)];
}

// ---- widths

bool TkfCustomDBGrid::UseProportionalColResize() const {
  return !FUseTFields && FOptions.Contains(dgProportionalColResize);
}

void TkfCustomDBGrid::ResetProportionalWidths() {
  // With the list empty, the next SetColumnAttributes counts as a first layout and takes its base
  // widths from the stored entries again, not from the columns on screen.
  OrigColWidths.clear();
  OrigColWidthsCount = 0;
}

void TkfCustomDBGrid::SetColumnAttributes() {
  TDataSet* dataSet = FDataLink->GetDataSet();
  if (!GetDataSource() || !dataSet) return;
  // The shown columns: the mapped fields (entries of Selected whose field is missing show none).
  const int n = std::min(GetFieldCount(), GetColCount() - FIndicatorOffset);
  UpdateCacheColInfo();
  const bool proportional = UseProportionalColResize();
  bool firstLayout = false;
  if (proportional) {
    // Later layouts take the widths now on screen as the proportions. The first one has none to go
    // by, so the loop below collects them from the entries.
    const bool had = !OrigColWidths.empty();
    OrigColWidths.assign(static_cast<std::size_t>(n + 1 + FIndicatorOffset), 0);
    OrigColWidthsCount = static_cast<int>(OrigColWidths.size());
    if (had) {
      // The list holds unsigned 16-bit values; a negative width would wrap round to a very large
      // one, so it is raised to 0 first.
      for (int i = 0; i < n; ++i)
        OrigColWidths[static_cast<std::size_t>(FIndicatorOffset + i)] =
            static_cast<std::uint16_t>(std::max(0, GetColWidths(FIndicatorOffset + i)));
    } else {
      firstLayout = true;
    }
  }
  const int digit = DigitWidth();
  TCanvas* canvas = MeasureCanvas();
  // Keeps ColWidthsChanged from storing each width set in the loop back into the entries it was
  // read from.
  ++FUpdatingColWidths;
  for (int i = 0; i < n; ++i) {
    const int col = FIndicatorOffset + i;
    TField* field = GetFields(i);
    // Looked up through the mapping and not taken as i, because entries whose field is missing
    // have no column and shift the positions.
    const int entryIndex = EntryOfDataCol(i);
    const String entry = entryIndex >= 0 ? FSelected->Get(entryIndex) : String();
    const std::vector<String> items = kfLineItems(entry, kTab);
    // With digits 7 pixels wide, a field of 10 characters gets 10 * 7 + 4 = 74 pixels. A column
    // without a field starts at 64.
    int width = field ? digit * std::clamp(field->GetDisplayWidth(), 0, kWidestColumnChars) + 4 : 64;
    if (!FUseTFields) {
      // A width that is no whole number is passed over: the field's own width stands.
      Integer chars = 0;
      // A stored width is taken as at most kWidestColumnChars either way: the
      // list comes from an editable file, and pixels must stay in range.
      if (items.size() > 1 && TryStrToInt(items[1], chars))
        width = digit * std::clamp(chars, -kWidestColumnChars, kWidestColumnChars) + 4;
    }
    // The title may widen a column but never narrows it. Proportional columns are left out, as
    // their sum has to fit the window.
    if (!proportional && FOptions.Contains(dgTitles) && !FOptions.Contains(dgNoLimitColSize)) {
      String title;
      if (FUseTFields || items.size() <= 2) title = field ? field->GetDisplayLabel() : String();
      else title = items[2];
      canvas->SetFont(FTitleFont.get());
      width = std::max(width, TitleWidth(canvas, title));
    }
    // On a first proportional layout the width is only noted as a proportion;
    // ResizeProportionalColumns sets the real one after the loop.
    if (firstLayout) OrigColWidths[static_cast<std::size_t>(col)] = static_cast<std::uint16_t>(width);
    else SetColWidths(col, width);
    if (field) {
      // The Tab key stops only where editing is possible: neither field nor column is read-only,
      // and calculated fields count only when the grid lets them be edited.
      bool tab = !field->GetReadOnly();
      if (ColumnByName(field->GetFieldName())->GetReadOnly()) tab = false;
      if (tab && field->GetCalculated() && !FEditCalculated) tab = false;
      SetTabStops(col, tab);
    }
  }
  --FUpdatingColWidths;
  // Runs once all base widths are known, since each column's share depends on their total.
  if (proportional && n > 0) ResizeProportionalColumns();
  FSavePrevGridWidth = GetClientWidth();
}

void TkfCustomDBGrid::ResizeProportionalColumns() {
  if (OrigColWidths.empty() || static_cast<int>(OrigColWidths.size()) < GetColCount() - 1 || FUseTFields ||
      FSelected->GetCount() == 0)
    return;
  const int lineWidth = FOptions.Contains(dgColLines) ? 1 : 0;
  const int unit = DigitWidth();
  // Room for two characters plus padding, the least width given to shared columns except the last.
  const int minWidth = 2 * unit + 4;
  // Columns beyond the noted widths count as 0, so the loops can run to the column count without a
  // check.
  auto orig = [this](int col) {
    return col < static_cast<int>(OrigColWidths.size()) ? OrigColWidths[static_cast<std::size_t>(col)] : 0;
  };
  // While a column is being sized, those left of it stay put and only those right of it share the
  // remaining room. Otherwise all data columns are shared out.
  const bool sizing = FSizingIndex >= 0;
  const int start = sizing ? FSizingIndex : 0;
  int groupFirst = 0, groupLast = 0;
  if (sizing && GroupColumns(start, groupFirst, groupLast) && groupLast == start) {
    // The last column of a group was sized: the group's columns share the change.
    int change = GetColWidths(start) - FPriorSizingWidth;
    int groupTotal = 0;
    for (int c = groupFirst; c <= groupLast; ++c) groupTotal += (c == start ? FPriorSizingWidth : orig(c)) + lineWidth;
    ++FUpdatingColWidths;
    for (int c = groupFirst; c <= groupLast && groupTotal > 0; ++c) {
      const int width = c == groupLast ? std::max(minWidth, FPriorSizingWidth + change)
                                       : std::max(minWidth, orig(c) * (groupTotal + change) / groupTotal);
      SetColWidths(c, width);
      change += orig(c) - width;
      groupTotal -= orig(c);
    }
    --FUpdatingColWidths;
  }
  // Starts at -1 because no line follows the last column. With no columns to share the total stays
  // negative and the method returns.
  int total = -1;
  for (int c = sizing ? start + 1 : FIndicatorOffset; c < GetColCount(); ++c) total += orig(c) + lineWidth;
  // The total is the divisor of every share below.
  if (total <= 0) return;
  int available;
  if (FOptions.Contains(dgIndicator) || sizing) {
    int edge = 0;
    // Adds up what lies left of the shared columns: the indicator alone, or everything up to and
    // including the column being sized.
    for (int c = 0; c <= start && c < GetColCount(); ++c) edge += GetColWidths(c) + (c < start ? lineWidth : 0);
    available = GetClientWidth() - edge - 2;
  } else {
    available = GetClientWidth() - 2;
  }
  // A window hardly wider than its client area has no scroll bar inside it yet, so room for the
  // bar is set aside beforehand.
  if (FShowVertScrollBar && GetWidth() - GetClientWidth() <= 9) available -= GetSystemMetrics(SM_CXHTHUMB) + 1;
  ++FUpdatingColWidths;
  for (int c = sizing ? start + 1 : start + FIndicatorOffset; c < GetColCount() && total != 0; ++c) {
    int width;
    // The last column takes what is left, so rounding losses of the others collect here and the
    // columns end at the window's edge.
    if (c == GetColCount() - 1) {
      width = std::max(available, 0);
    } else {
      // Shares are cut to whole characters, the unit an entry stores. Two columns of 74 have a
      // total of 149; with 310 pixels and digits of 7 the share is 75 * 310 / 149 = 156, cut to 21
      // characters or 151 pixels. The last column then gets 310 - 152 = 158.
      const int share = (orig(c) + 1) * available / total;
      width = std::max(minWidth, (share - 4) / unit * unit + 4);
    }
    SetColWidths(c, width);
    const int entryIndex = EntryOfDataCol(c - FIndicatorOffset);
    if (entryIndex >= 0) FSelected->Put(entryIndex, WithWidth(FSelected->Get(entryIndex), (width - 4) / unit));
    // Room and total shrink together, so a column held at the minimum width takes its extra pixels
    // from those after it.
    available -= width + lineWidth;
    total -= orig(c) + lineWidth;
  }
  --FUpdatingColWidths;
}

bool TkfCustomDBGrid::GroupColumns(int ACol, int& First, int& Last) const {
  const String group = ColumnForDataCol(ACol - FIndicatorOffset)->GetGroupName();
  // A column without a group belongs to none, even beside others without one; First and Last are
  // then left untouched.
  if (group.empty()) return false;
  auto inGroup = [&](int col) {
    return col >= FIndicatorOffset && col < GetColCount() &&
           ColumnForDataCol(col - FIndicatorOffset)->GetGroupName() == group;
  };
  // Spreads out from the given column while the neighbours carry the same group name. A column of
  // that name further off, with another group in between, is not included.
  First = Last = ACol;
  while (inGroup(First - 1)) --First;
  while (inGroup(Last + 1)) ++Last;
  return true;
}

void TkfCustomDBGrid::ColWidthsChanged() {
  TCustomGrid::ColWidthsChanged();
  // Only changes from outside this code are stored, and only with an open link and a window;
  // widths set while the counter is raised come from the entries already.
  if (FUpdatingColWidths != 0 || !FUpdateFields || !FDataLink->GetActive() || !HandleAllocated()) return;
  ++FUpdateLock;
  try {
    const int digit = DigitWidth();
    for (int i = 0; i < GetFieldCount() && FIndicatorOffset + i < GetColCount(); ++i) {
      const int w = GetColWidths(FIndicatorOffset + i);
      // Turns pixels back to characters. The middle term is 0 for digits of 7 pixels; for 12 it is
      // 3, so a column of 133 pixels, three short of 11 characters, still counts as 11.
      const int chars = (w + std::max(0, digit / 2 - 3) - 4) / digit;
      if (FUseTFields) {
        if (TField* field = GetFields(i)) field->SetDisplayWidth(chars);
      } else if (const int entryIndex = EntryOfDataCol(i); entryIndex >= 0) {
        FSelected->Put(entryIndex, WithWidth(FSelected->Get(entryIndex), chars));
      }
    }
  } catch (...) {
    --FUpdateLock;
    throw;
  }
  --FUpdateLock;
  // Called after the lock is released, so one layout follows however many entries were rewritten.
  LayoutChanged();
}

void TkfCustomDBGrid::SizeLastColumn() {
  if (ComponentState().Contains(csLoading) || !HandleAllocated()) return;
  // Stays raised to the end, so the extra width of the last column is not stored as its width by
  // ColWidthsChanged.
  ++FUpdatingColWidths;
  SetColumnAttributes();
  int a = 0;
  if (FShowVertScrollBar) a = GetSystemMetrics(SM_CXHTHUMB) + 5;
  if (FOptions.Contains(dgIndicator)) a += GetColWidths(0) + GetGridLineWidth();
  for (int c = GetLeftCol(); c <= GetColCount() - 2; ++c) a += GetColWidths(c) + GetGridLineWidth();
  const int last = GetColCount() - 1;
  if (GetWidth() >= a) {
    a += GetColWidths(last) + GetGridLineWidth();
    // Only ever widens. In a grid 500 wide with 300 used before the last column, a last column of
    // 100 and its line give 401, so it grows to 100 + 500 - 401 = 199.
    if (GetWidth() - a > 0) SetColWidths(last, GetColWidths(last) + GetWidth() - a);
  }
  --FUpdatingColWidths;
}

void TkfCustomDBGrid::AutoSizeColumn(int ACol) {
  TDataSet* dataSet = FDataLink->GetDataSet();
  TkfColumn* column = ColumnForDataCol(ACol - FIndicatorOffset);
  if (!dataSet || column == DummyColumn.get()) return;
  TField* field = dataSet->FieldByName(column->GetFieldName());
  TCanvas* canvas = MeasureCanvas();
  canvas->SetFont(GetFont());
  int widest = 0;
  const int saved = FDataLink->GetActiveRecord();
  // Measures just the rows on screen that have a buffered record; longer texts elsewhere in the
  // data do not count.
  const int rows = std::min(GetVisibleRowCount(), FDataLink->GetRecordCount());
  try {
    for (int i = 0; i < rows; ++i) {
      FDataLink->SetActiveRecord(i);
      widest = std::max(widest, canvas->TextWidth(field->GetDisplayText()));
    }
  } catch (...) {
    // The link has to return to its own record even when reading a text fails, or the grid would
    // go on with another row as the active one.
    FDataLink->SetActiveRecord(saved);
    throw;
  }
  FDataLink->SetActiveRecord(saved);
  widest += 4;
  const int digit = DigitWidth();
  const int current = GetColWidths(ACol);
  // A column grows only if its old and new widths both stay within half the grid, but may always
  // shrink. In a grid 400 wide a text of 246 pixels leaves a column of 100 as it is.
  if (current < widest) {
    if (current <= GetWidth() / 2 && widest <= GetWidth() / 2) column->SetDisplayWidth(widest / digit);
  } else {
    column->SetDisplayWidth(widest / digit);
  }
}

// ---- the grid's column operations

TkfColumn* TkfCustomDBGrid::ColumnByName(const String& Index) const {
  // Shown columns are searched before hidden ones. The result is never null: an unknown name gives
  // the dummy column, whose getters return neutral values.
  for (TkfColumn* c : ColItems)
    if (kfEqualIgnoreCase(c->GetFieldName(), Index)) return c;
  for (TkfColumn* c : SavedColItems)
    if (kfEqualIgnoreCase(c->GetFieldName(), Index)) return c;
  return DummyColumn.get();
}

TkfColumn* TkfCustomDBGrid::ColumnForDataCol(int DataCol) const {
  // With mapped fields the position counts fields; without them it counts entries of Selected. The
  // two differ when an entry names a missing field.
  if (GetFieldCount() > 0) {
    TField* field = DataCol >= 0 ? GetFields(DataCol) : nullptr;
    return field ? ColumnByName(field->GetFieldName()) : DummyColumn.get();
  }
  if (DataCol >= 0 && DataCol < FSelected->GetCount()) return ColumnByName(Item(FSelected->Get(DataCol), 0));
  return DummyColumn.get();
}

// Goes by position in the object list, without comparing field names as ColumnForDataCol does.
TkfColumn* TkfCustomDBGrid::ColItemAt(int DataCol) const {
  const int limit = GetFieldCount() > 0 ? GetFieldCount() : FSelected->GetCount();
  if (DataCol >= 0 && DataCol < limit && DataCol < static_cast<int>(ColItems.size()))
    return ColItems[static_cast<std::size_t>(DataCol)];
  return DummyColumn.get();
}

void TkfCustomDBGrid::AddField(const String& FieldName, int Position, bool Redraw) {
  TDataSet* dataSet = FDataLink->GetDataSet();
  // With the data set's own fields in charge, showing a column is just the field's visible flag;
  // Selected, Position and Redraw play no part.
  if (FUseTFields) {
    if (TField* field = dataSet ? dataSet->FindField(FieldName) : nullptr) field->SetVisible(true);
    return;
  }
  int existing = -1;
  if (kfFindFieldEntry(FSelected.get(), FieldName, existing)) return;
  String entry;
  TkfColumn* column = ColumnByName(FieldName);
  TField* field = dataSet ? dataSet->FindField(FieldName) : nullptr;
  // The title and width come from the column object if there is one, hidden columns included, then
  // from the field. With neither, the entry gets 10 characters and the field name as its title.
  if (column != DummyColumn.get())
    entry = FieldName + kTab + IntToStr(column->GetDisplayWidth()) + kTab + column->GetDisplayLabel();
  else if (field)
    entry = FieldName + kTab + IntToStr(field->GetDisplayWidth()) + kTab + field->GetDisplayLabel();
  else
    entry = FieldName + kTab + u"10" + kTab + FieldName;
  // A position outside the list, -1 included, appends the entry.
  if (Position >= 0 && Position < FSelected->GetCount()) FSelected->Insert(Position, entry);
  else FSelected->Add(entry);
  if (Redraw) ApplySelected();
}

void TkfCustomDBGrid::RemoveField(const String& FieldName, bool Redraw) {
  if (FUseTFields) {
    TDataSet* dataSet = FDataLink->GetDataSet();
    if (TField* field = dataSet ? dataSet->FindField(FieldName) : nullptr) field->SetVisible(false);
    return;
  }
  int index = -1;
  if (!kfFindFieldEntry(FSelected.get(), FieldName, index)) return;
  // Only the entry goes; the column object is not touched here.
  FSelected->Delete(index);
  if (Redraw) ApplySelected();
}

void TkfCustomDBGrid::ColumnMoved(int FromIndex, int ToIndex) {
  TCustomGrid::ColumnMoved(FromIndex, ToIndex);
  const int from = FromIndex - FIndicatorOffset;
  const int to = ToIndex - FIndicatorOffset;
  if (!FUseTFields) {
    const int fromEntry = EntryOfDataCol(from);
    const int toEntry = EntryOfDataCol(to);
    // Both positions are looked up before the delete, which would shift them. Moving B to the
    // place of D in A, B, C, D deletes it first, leaving A, C, D, and the insert at 3 gives A, C,
    // D, B.
    if (fromEntry >= 0 && toEntry >= 0) {
      const String entry = FSelected->Get(fromEntry);
      FSelected->Delete(fromEntry);
      FSelected->Insert(toEntry, entry);
    }
    LayoutChanged();
  } else if (FDataLink->GetActive() && GetFieldCount() > 0) {
    TField* moved = GetFields(from);
    TField* target = GetFields(to);
    // Without Selected the order is that of the fields in the data set, so the moved field takes
    // over the target's index.
    if (moved && target) moved->SetIndex(target->GetIndex());
  }
  // Handlers get data column numbers, without the indicator column.
  if (OnColumnMoved) OnColumnMoved(this, from, to);
}

// ---- TkfColumn

TkfColumn::TkfColumn(TComponent* AOwner, const String& AFieldName)
    : Grid(dynamic_cast<TkfCustomDBGrid*>(AOwner)), FFieldName(AFieldName) {}

TkfColumn::~TkfColumn() = default;

// A column whose owner is no grid has a null Grid and counts as a dummy too. The other methods
// test this before they reach into the grid.
bool TkfColumn::IsDummy() const { return !Grid || this == Grid->DummyColumn.get(); }

std::uint8_t* TkfColumn::GetColumnFlags() {
  // Created on first use with all 256 bytes zero. The column owns the array, so the pointer must
  // not be kept beyond the column's life.
  if (!FColumnFlags) FColumnFlags = std::make_unique<std::uint8_t[]>(256);
  return FColumnFlags.get();
}

namespace {

TDataSet* GridDataSet(const TkfCustomDBGrid* grid) { return grid->GetDataLink()->GetDataSet(); }

// Raises the grid's update lock for the length of a scope.
class TUpdateLock {
 public:
  // Works on the grid's own counter through a reference, so locks can nest and an exception in a
  // setter cannot leave the grid locked.
  explicit TUpdateLock(std::uint8_t& lock) : FLock(lock) { ++FLock; }
  ~TUpdateLock() { --FLock; }

 private:
  std::uint8_t& FLock;
};

}  // namespace

String TkfColumn::GetDisplayLabel() const {
  if (IsDummy()) return String();
  TDataSet* dataSet = GridDataSet(Grid);
  // The field is the authority when the grid works from fields. Otherwise the order is the entry's
  // title, the label kept in the column and last the field's label.
  if (Grid->GetUseTFields() && dataSet) return dataSet->FieldByName(FFieldName)->GetDisplayLabel();
  int index = -1;
  if (kfFindFieldEntry(Grid->GetSelected(), FFieldName, index)) {
    // An entry without a title item shows the field's label, as the layout does.
    const std::vector<String> items = kfLineItems(Grid->GetSelected()->Get(index), kTab);
    if (items.size() > 2) return items[2];
  }
  if (!FDisplayLabel.empty()) return FDisplayLabel;
  TField* field = dataSet ? dataSet->FindField(FFieldName) : nullptr;
  return field ? field->GetDisplayLabel() : String();
}

void TkfColumn::SetDisplayLabel(const String& Value) {
  if (IsDummy()) return;
  {
    TUpdateLock lock(Grid->FUpdateLock);
    kfSetSelectedAttribute(Grid->GetSelected(), FFieldName, Value, -1, kfsaDisplayLabel);
    TDataSet* dataSet = GridDataSet(Grid);
    if (Grid->GetUseTFields() && dataSet) dataSet->FieldByName(FFieldName)->SetDisplayLabel(Value);
    Grid->SetColumnAttributes();
    Grid->Invalidate();
  }
  // Kept in the column as well: while the column has no entry, the list call above changes nothing
  // and this copy is what GetDisplayLabel finds.
  FDisplayLabel = Value;
}

int TkfColumn::GetDisplayWidth() const {
  if (IsDummy()) return 0;
  TDataSet* dataSet = GridDataSet(Grid);
  TField* field = dataSet ? dataSet->FindField(FFieldName) : nullptr;
  // Same order as for the label: the field if the grid uses fields, then the entry, then the kept
  // width, then the field again. A kept width of 0 means none.
  if (Grid->GetUseTFields() && field) return field->GetDisplayWidth();
  String width;
  kfGetSelectedAttribute(Grid->GetSelected(), FFieldName, kfsaDisplayWidth, width);
  // A width that is no whole number counts as none.
  Integer chars = 0;
  if (!width.empty() && TryStrToInt(width, chars)) return chars;
  if (FDisplayWidth != 0) return FDisplayWidth;
  return field ? field->GetDisplayWidth() : 0;
}

void TkfColumn::SetDisplayWidth(int Value) {
  if (IsDummy()) return;
  {
    TUpdateLock lock(Grid->FUpdateLock);
    kfSetSelectedAttribute(Grid->GetSelected(), FFieldName, IntToStr(Value), -1, kfsaDisplayWidth);
    TDataSet* dataSet = GridDataSet(Grid);
    if (Grid->GetUseTFields() && dataSet) dataSet->FieldByName(FFieldName)->SetDisplayWidth(Value);
    // Turns the new character count into pixels at once, still under the lock.
    Grid->SetColumnAttributes();
  }
  FDisplayWidth = Value;
}

bool TkfColumn::GetReadOnly() const {
  if (IsDummy()) return false;
  String flag;
  // The flag lives only in the entry; a column without one reads as not read-only.
  kfGetSelectedAttribute(Grid->GetSelected(), FFieldName, kfsaReadOnly, flag);
  return flag == u"T";
}

void TkfColumn::SetReadOnly(bool Value) {
  if (IsDummy()) return;
  kfSetSelectedAttribute(Grid->GetSelected(), FFieldName, Value ? u"T" : u"F", -1, kfsaReadOnly);
}

String TkfColumn::GetGroupName() const {
  if (IsDummy()) return String();
  String group;
  kfGetSelectedAttribute(Grid->GetSelected(), FFieldName, kfsaGroupName, group);
  return group;
}

void TkfColumn::SetGroupName(const String& Value) {
  if (IsDummy()) return;
  TUpdateLock lock(Grid->FUpdateLock);
  kfSetSelectedAttribute(Grid->GetSelected(), FFieldName, Value, -1, kfsaGroupName);
  Grid->Invalidate();
}

void TkfColumn::SetFooterValue(const String& Value) {
  // An unchanged value costs no repaint, and a changed one redraws only the footer.
  if (IsDummy() || Value == FFooterValue) return;
  FFooterValue = Value;
  Grid->InvalidateFooter();
}

void TkfColumn::SetSearchValue(const String& Value) {
  if (IsDummy() || Value == FSearchValue) return;
  FSearchValue = Value;
}

// The position in Selected, not the data column on screen; -1 when the column has no entry or is
// the dummy.
int TkfColumn::GetIndex() const {
  int index = -1;
  if (!IsDummy() && kfFindFieldEntry(Grid->GetSelected(), FFieldName, index)) return index;
  return -1;
}

void TkfColumn::SetIndex(int Value) {
  if (IsDummy()) return;
  TUpdateLock lock(Grid->FUpdateLock);
  // The target is clamped to the list by SetAttribute, so a value past the end makes this the last
  // column.
  kfSetSelectedAttribute(Grid->GetSelected(), FFieldName, IntToStr(Value), -1, kfsaIndex);
  TDataSet* dataSet = GridDataSet(Grid);
  if (Grid->GetUseTFields() && dataSet) dataSet->FieldByName(FFieldName)->SetIndex(Value);
  ++Grid->FUpdatingColWidths;
  Grid->SetColumnAttributes();
  --Grid->FUpdatingColWidths;
}

void TkfColumn::SetVisible(bool Value) {
  // MakeVisible changes the lists without laying out the grid, so several columns can be switched
  // with it before one ApplySelected.
  MakeVisible(Value);
  Grid->ApplySelected();
}

void TkfColumn::MakeVisible(bool val) {
  if (IsDummy()) return;
  TUpdateLock lock(Grid->FUpdateLock);
  FVisible = val;
  auto& shown = Grid->ColItems;
  auto& hidden = Grid->SavedColItems;
  if (val) {
    // The object is added to one list before it leaves the other, so ColumnByName can find it at
    // each moment. The searches keep a repeated call from adding it twice.
    if (std::find(shown.begin(), shown.end(), this) == shown.end()) shown.push_back(this);
    hidden.erase(std::remove(hidden.begin(), hidden.end(), this), hidden.end());
  } else {
    if (std::find(hidden.begin(), hidden.end(), this) == hidden.end()) hidden.push_back(this);
    // Width and title have to be saved before the entry is deleted at the end; they are what the
    // column comes back with when it is shown again.
    FDisplayWidth = GetDisplayWidth();
    FDisplayLabel = GetDisplayLabel();
    shown.erase(std::remove(shown.begin(), shown.end(), this), shown.end());
  }
  SetSelectedAttribute(Grid, Grid->GetSelected(), FFieldName, -1, kfsaVisible, val ? u"T" : u"F");
}

// Without an entry of its own the column has index -1, and AddField then appends the new field.
void TkfColumn::InsertBeforeColumn(const String& fieldName) { Grid->AddField(fieldName, GetIndex(), true); }

// After the last of four entries the position is 4, outside the list, which AddField turns into an
// append.
void TkfColumn::InsertAfterColumn(const String& fieldName) { Grid->AddField(fieldName, GetIndex() + 1, true); }

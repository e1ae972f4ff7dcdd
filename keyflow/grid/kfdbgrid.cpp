// The grid core: construction, options, settings, cells and the least of
// the layout the grid needs to show its columns.
#include "keyflow/grid/kfdbgrid.h"

#include "keyflow/grid/kfgridbitmaps.h"
#include "keyflow/grid/kfinplaceedit.h"
#include "keyflow/grid/kfibutton.h"

#include <algorithm>

#include "keyflow/common/KFIntl.h"
#include "keyflow/common/KFListFormats.h"
#include "keyflow/common/KFPropAccess.h"
#include "keyflow/common/KFStrings.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/ImgList.h"

ORV_COMPONENT_IMPL_PUBLISHED(TkfCustomDBGrid, TCustomGrid) {
  // Declared as the constructor starts it, so that form data keeps the other value.
  p.Bool("ParentColor", &TkfCustomDBGrid::GetParentColor, &TkfCustomDBGrid::SetParentColor, false)
      .Bool("TabStop", &TkfCustomDBGrid::GetTabStop, &TkfCustomDBGrid::SetTabStop, true);
  // The Bool defaults here match the member initialisers in the class, such as FUseTFields true
  // and FTitleButtons false. Change both together, or form data that leaves out a default value
  // would load as something else.
  p.Object("ControlType", &TkfCustomDBGrid::GetControlType, &TkfCustomDBGrid::SetControlType)
      .Object("PictureMasks", &TkfCustomDBGrid::GetPictureMasks, &TkfCustomDBGrid::SetPictureMasks)
      .Object("RegexMasks", &TkfCustomDBGrid::GetRegexMasks, &TkfCustomDBGrid::SetRegexMasks)
      .Object("Selected", &TkfCustomDBGrid::GetSelected, &TkfCustomDBGrid::SetSelected)
      .Object("DataSource", &TkfCustomDBGrid::GetDataSource, &TkfCustomDBGrid::SetDataSource)
      .Bool("ControlInfoInDataSet", &TkfCustomDBGrid::GetControlInfoInDataset,
            &TkfCustomDBGrid::SetControlInfoInDataset, true)
      .Bool("PictureMaskFromDataSet", &TkfCustomDBGrid::GetPictureMaskFromDataSet,
            &TkfCustomDBGrid::SetPictureMaskFromDataSet, true)
      .Bool("UseTFields", &TkfCustomDBGrid::GetUseTFields, &TkfCustomDBGrid::SetUseTFields, true)
      .Object("TitleMenuAttributes", &TkfCustomDBGrid::GetTitleMenuAttributes,
              &TkfCustomDBGrid::SetTitleMenuAttributes)
      .Bool("TitleButtons", &TkfCustomDBGrid::GetTitleButtons, &TkfCustomDBGrid::SetTitleButtons, false)
      .Object("IndicatorButton", &TkfCustomDBGrid::GetIndicatorButton, &TkfCustomDBGrid::SetIndicatorButton);
}

namespace {

// Whether a data set's class publishes a control-type list. The published
// properties of a class never change, so the answer for the last class
// asked is kept: the question comes for every cell painted or exported.
bool PublishesControlType(const TDataSet* dataSet) {
  // Each thread keeps its own answer, so no lock is needed. One class is remembered; data sets of
  // two classes asked in turn cause a lookup at every switch.
  thread_local TClass lastClass = nullptr;
  thread_local bool publishes = false;
  const TClass cls = dataSet->ClassType();
  if (cls != lastClass) {
    publishes = GetPropInfo(cls, u"ControlType") != nullptr;
    lastClass = cls;
  }
  return publishes;
}

// The option bits whose change needs a new layout: editing, always show
// editor, titles, indicator, column and row lines, row select, always show
// selection, perfect row fit, footer and proportional resizing.
constexpr std::uint64_t kLayoutOptions = 0x80A36F;

}  // namespace

// The shared bitmaps are taken before anything of the grid is built.
TkfCustomDBGrid::TkfCustomDBGrid(TComponent* AOwner) : TCustomGrid((kfAcquireGridBitmaps(), AOwner)) {
  SetDefaultDrawing(false);
  SetScrollBars(ssHorizontal);
  // This is the set SetOptions would derive from the initial FOptions. It is given to the base
  // class directly because SetOptions returns at once for a value equal to FOptions.
  TCustomGrid::SetOptions(TGridOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goColSizing,
                                       goColMoving, goEditing, goTabs});
  SetRowCount(2);
  SetColCount(2);
  FDataLink = std::make_unique<TkfGridDataLink>(this);
  SetColor(clWindow);
  SetParentColor(false);
  FTitleFont = std::make_unique<TFont>();
  FTitleFont->Assign(GetFont());
  // Attached after the first Assign, so that copying the grid's font does not run
  // TitleFontChanged, which would switch ParentFont off and ask for a layout before the lists
  // below exist.
  FTitleFont->OnChange = [this](TObject* Sender) { TitleFontChanged(Sender); };
  SetSaveCellExtents(false);
  HideEditor();
  SetShowVertScrollBar(true);
  FSelected = std::make_unique<TStringList>();
  FControlType = std::make_unique<TStringList>();
  FPictureMasks = std::make_unique<TStringList>();
  FRegexMasks = std::make_unique<TStringList>();
  DummyColumn = std::make_unique<TkfColumn>(this, String());
  DummyColumn->FVisible = false;
  FPaintBitmap = std::make_unique<TBitmap>();
  // Borrowed from FPaintBitmap, which owns the canvas; replacing the bitmap means fetching this
  // pointer again.
  FPaintCanvas = FPaintBitmap->GetCanvas();
  FPaintOptions = std::make_unique<TkfGridPaintOptions>(this, FPaintBitmap.get());
  FLineColors.Grid = this;
  FDittoAttributes = std::make_unique<TkfDittoAttributes>();
  FTitleMenuAttributes = std::make_unique<TkfTitleMenuAttributes>(this);
}

TkfCustomDBGrid::~TkfCustomDBGrid() {
  // The keyboard hook goes first so that it routes no more keys to a grid being torn down, and the
  // data link goes before the columns so that its events cannot reach deleted ones.
  kfReleaseGridKeyboardHook();
  HideHintWindow();
  FCacheColInfo.clear();
  FDataLink.reset();
  // The grid owns the columns through raw pointers. A column must stand in one of the two lists,
  // not both, or it would be deleted twice.
  for (TkfColumn* c : ColItems) delete c;
  for (TkfColumn* c : SavedColItems) delete c;
  ColItems.clear();
  SavedColItems.clear();
  ClearLastBookmarks();
  ResetProportionalWidths();
  // Pairs with kfAcquireGridBitmaps in the constructor's initialiser.
  kfReleaseGridBitmaps();
}

void TkfCustomDBGrid::Loaded() {
  TCustomGrid::Loaded();
  // TitleFontChanged does nothing while the form is loading, so this layout picks up a title font
  // read from form data.
  LayoutChanged();
}

void TkfCustomDBGrid::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomGrid::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (FDataLink && AComponent == FDataLink->GetDataSource()) {
    SetDataSource(nullptr);
  } else if (AComponent == FImageList) {
    FImageList = nullptr;
  } else if (AComponent == FTitleImageList) {
    FTitleImageList = nullptr;
  } else if (FIndicatorButton && AComponent == FIndicatorButton) {
    FIndicatorButton = nullptr;
  } else if (AComponent == FDateTimePicker) {
    FDateTimePicker = nullptr;
  }
  // Tested apart from the chain above because the current control can also be the date-time
  // picker, and then both pointers must be cleared.
  if (AComponent == CurrentCustomEdit) CurrentCustomEdit = nullptr;
}

void TkfCustomDBGrid::SetImageList(TImageList* Value) {
  FImageList = Value;
  // Asks the list to report its own destruction, which may come from another owner; Notification
  // then clears the pointer.
  if (Value) Value->FreeNotification(this);
}

void TkfCustomDBGrid::SetTitleImageList(TImageList* Value) {
  FTitleImageList = Value;
  if (Value) Value->FreeNotification(this);
}

// ---- options and settings

void TkfCustomDBGrid::SetOptions(TkfDBGridOptions Value) {
  if (Value == FOptions) return;
  TGridOptions base;
  // The base grid knows its own smaller option set, so the options are translated one by one.
  // Fixed horizontal lines work the other way round: they are on unless dgRowLinesDisableFixed is
  // set.
  if (Value.Contains(dgColLines)) base.Include(goFixedVertLine).Include(goVertLine);
  if (Value.Contains(dgRowLines)) base.Include(goHorzLine);
  if (!Value.Contains(dgRowLinesDisableFixed)) base.Include(goFixedHorzLine);
  if (Value.Contains(dgColumnResize)) base.Include(goColSizing).Include(goColMoving);
  if (Value.Contains(dgRowResize)) base.Include(goRowSizing);
  if (Value.Contains(dgTabs)) base.Include(goTabs);
  if (Value.Contains(dgRowSelect)) base.Include(goRowSelect);
  // Row selection wins over editing: with both options set the base grid gets goRowSelect without
  // goEditing.
  if (Value.Contains(dgEditing) && !Value.Contains(dgRowSelect)) base.Include(goEditing);
  if (Value.Contains(dgAlwaysShowEditor)) base.Include(goAlwaysShowEditor);
  TCustomGrid::SetOptions(base);
  const TkfDBGridOptions old = FOptions;
  if (old.Contains(dgWordWrap) != Value.Contains(dgWordWrap)) Invalidate();
  // Stored before the calls below, since layout code reads FOptions, for instance in
  // RawToDataColumn; the old value is kept for the comparisons.
  FOptions = Value;
  // The saved widths are held by grid column, and showing or hiding the indicator shifts those by
  // one.
  if (old.Contains(dgIndicator) != Value.Contains(dgIndicator)) ResetProportionalWidths();
  // The exclusive or leaves the bits that changed. Switching dgTabs gives 0x80, which is not in
  // the mask, so no layout follows; switching dgRowLines gives 0x40, which is.
  if (((old.Bits() ^ Value.Bits()) & kLayoutOptions) != 0) LayoutChanged();
}

void TkfCustomDBGrid::SetTitleFont(TFont* Value) {
  // Assign fires the font's OnChange, so TitleFontChanged also detaches the grid from its parent's
  // font.
  FTitleFont->Assign(Value);
  LayoutChanged();
}

void TkfCustomDBGrid::TitleFontChanged(TObject*) {
  if (FSelfChangingTitleFont || ComponentState().Contains(csLoading)) return;
  SetParentFont(false);
  if (FOptions.Contains(dgTitles)) LayoutChanged();
}

void TkfCustomDBGrid::CMFontChanged(TMessage& M) {
  TCustomGrid::CMFontChanged(M);
  LayoutChanged();
}

void TkfCustomDBGrid::CMParentFontChanged(TMessage& M) {
  TCustomGrid::CMParentFontChanged(M);
  if (!GetParentFont()) return;
  // Without the flag, Assign would reach TitleFontChanged, which sets ParentFont to false, and the
  // grid would stop following its parent after the first change.
  FSelfChangingTitleFont = true;
  FTitleFont->Assign(GetFont());
  FSelfChangingTitleFont = false;
  LayoutChanged();
}

void TkfCustomDBGrid::SetTitleAlignment(TAlignment Value) {
  if (Value == FTitleAlignment) return;
  FTitleAlignment = Value;
  LayoutChanged();
}

void TkfCustomDBGrid::SetTitleLines(int Value) {
  if (Value <= 0 || Value == FTitleLines) return;
  FTitleLines = Value;
  LayoutChanged();
}

void TkfCustomDBGrid::SetRowHeightPercent(int Value) {
  if (Value <= 0) {
    FRowHeightPercent = 100;
    return;
  }
  if (Value != FRowHeightPercent) {
    FRowHeightPercent = Value;
    LayoutChanged();
  }
  // Remembered as the height RestoreRowHeights goes back to.
  MinRowHeightPercent = FRowHeightPercent;
}

void TkfCustomDBGrid::RestoreRowHeights() {
  FRowHeightPercent = MinRowHeightPercent;
  LayoutChanged();
}

void TkfCustomDBGrid::SetIndicatorIconColor(TColor Value) {
  FIndicatorIconColor = Value;
  InvalidateRow(GetRow());
}

void TkfCustomDBGrid::SetShowHorzScrollBar(bool Value) {
  // Proportional columns are fitted to the grid, so the bar stays off with them;
  // FShowHorzScrollBar still records what was asked for.
  SetScrollBars(Value && !UseProportionalColResize() ? ssHorizontal : ssNone);
  FShowHorzScrollBar = Value;
}

void TkfCustomDBGrid::SetUseTFields(bool Value) {
  if (Value == FUseTFields) return;
  FUseTFields = Value;
  // The recorded widths belong to the columns of the previous source, fields or Selected, and must
  // not be applied to the new ones.
  ResetProportionalWidths();
  LayoutChanged();
}

void TkfCustomDBGrid::SetGroupFieldName(const String& Value) {
  if (Value == FGroupFieldName) return;
  FGroupFieldName = Value;
  if (Value.empty()) {
    TkfColumn* first = ColumnForDataCol(0);
    // Each byte holds one row's line flags, and a set bit suppresses a line. Zeroing the 256
    // entries brings back the lines grouping had left out; a column without the array has nothing
    // to reset.
    if (first->HasColumnFlags()) std::fill_n(first->GetColumnFlags(), 256, std::uint8_t{0});
  }
  Invalidate();
}

void TkfCustomDBGrid::ClearLastBookmarks() {
  LastBookmark.clear();
  LastMasterBookmark.clear();
}

// ---- string lists

void TkfCustomDBGrid::SetSelected(TStrings* Value) { FSelected->Assign(Value); }
// Assign copies the strings, so the caller keeps its own list and the pointer from GetControlType
// stays the same.
void TkfCustomDBGrid::SetControlType(TStrings* Value) { FControlType->Assign(Value); }
void TkfCustomDBGrid::SetPictureMasks(TStrings* Value) { FPictureMasks->Assign(Value); }
void TkfCustomDBGrid::SetRegexMasks(TStrings* Value) { FRegexMasks->Assign(Value); }

void TkfCustomDBGrid::SetPictureMask(const String& FieldName, const String& Mask) {
  if (!GetDataSource()) return;
  kfSetFieldPictureMask(kfGetPictureMaskComponent(this, nullptr), FieldName, Mask, true, true, true, false,
                        false);
}

void TkfCustomDBGrid::SetPictureAutoFill(const String& FieldName, bool AutoFill) {
  if (!GetDataSource()) return;
  TObject* component = kfGetPictureMaskComponent(this, nullptr);
  TStrings* masks = kfGetPictureMasks(component);
  int index = -1;
  // Auto fill is changed on an existing mask entry; a field without one is left alone.
  if (!kfFindFieldEntry(masks, FieldName, index)) return;
  kfSetFieldPictureMask(component, FieldName, String(), AutoFill, true, false, true, false);
}

void TkfCustomDBGrid::SetRegex(const String& FieldName, const String& Mask, bool CaseSensitive,
                               const String& ErrorMsg) {
  kfSetFieldRegexMask(this, FieldName, Mask, CaseSensitive, ErrorMsg);
}

// The choice is between whole lists, without merging: once the data set supplies a list, even an
// empty one, the grid's own entries are not consulted. The returned list still belongs to its
// holder.
TStrings* TkfCustomDBGrid::GetEffectiveControlTypeList() const {
  if (FControlInfoInDataset) {
    if (TDataSet* dataSet = FDataLink->GetDataSet(); dataSet && PublishesControlType(dataSet))
      if (TStrings* list = kfGetControlType(dataSet)) return list;
  }
  return FControlType.get();
}

void TkfCustomDBGrid::GetControlInfo(const String& AFieldName, String& AControlType, String& AParameters) {
  TDataSet* dataSet = FDataLink->GetDataSet();
  TObject* holder = this;
  if (FControlInfoInDataset && dataSet && kfGetControlType(dataSet)) holder = dataSet;
  kfGetControlTypeInfo(holder, AFieldName, AControlType, AParameters);
}

// ---- cells

bool TkfCustomDBGrid::IsDataCell(int ACol, int ARow) const {
  TDataSource* source = GetDataSource();
  if (!source || !source->GetDataSet()) return false;
  // With indicator and titles shown, cell (1, 1) is data column 0, row 0, while cell (0, 1) gives
  // column -1 and is refused. The row has no upper limit here, so a row below the last record can
  // pass.
  const int dataCol = RawToDataColumn(ACol);
  return dataCol >= 0 && dataCol < GetFieldCount() && RawToDataRow(ARow) >= 0;
}

bool TkfCustomDBGrid::IsCheckBox(int col, int row, String& checkboxon, String& checkboxoff) const {
  if (!IsDataCell(col, row)) return false;
  TField* field = GetFields(RawToDataColumn(col));
  if (!field) return false;
  TStrings* list = GetEffectiveControlTypeList();
  for (Integer i = 0; i < list->GetCount(); ++i) {
    const std::vector<String> items = kfLineItems(list->Get(i), u';');
    // An entry such as "Paid;CheckBox;Y;N" splits into four items and yields Y for checked and N
    // for unchecked. The size test comes first because items[3] is read below. Names are compared
    // with case, and the first matching entry wins.
    if (items.size() <= 3 || items[0] != field->GetFieldName() || items[1] != u"CheckBox") continue;
    checkboxon = items[2];
    checkboxoff = items[3];
    return true;
  }
  return false;
}

bool TkfCustomDBGrid::IsMemoField(int ACol, int ARow) const {
  if (ARow - FTitleOffset < 0) return false;
  TField* field = DataColField(ACol - FIndicatorOffset);
  auto* blob = dynamic_cast<TBlobField*>(field);
  if (!blob) return false;
  switch (blob->GetDataType()) {
    case ftMemo:
    case ftOraBlob:
    case ftOraClob:
    case ftWideMemo: return true;
    // Other blob types count as memos when the rich-edit test accepts the field.
    default: return kfIsRichEditField(blob, false);
  }
}

String TkfCustomDBGrid::GetFieldValue(int DataCol) {
  // The text comes from the link's active record; a caller wanting another row must move the
  // active record first.
  TField* field = DataColField(DataCol);
  return field ? field->GetDisplayText() : String();
}

bool TkfCustomDBGrid::IsMultiSelectCheckBoxColumn(int ACol) const {
  String on, off;
  // Row 1 stands for the whole column, as it is a data row either way: data row 0 with titles,
  // data row 1 without.
  if (!IsCheckBox(ACol, 1, on, off)) return false;
  TField* field = DataColField(RawToDataColumn(ACol));
  return field && field->GetCalculated() && LowerCase(field->GetFieldName()) == u"selected";
}

bool TkfCustomDBGrid::GetPriorRecordText(const String& AFieldName, String& AText) {
  AText.clear();
  TDataSet* dataSet = FDataLink->GetDataSet();
  const int active = FDataLink->GetActiveRecord();
  // Record 0 is the first in the link's window, so nothing before it can be read, even if the data
  // set has earlier records.
  if (active <= 0 || !dataSet || !dataSet->GetActive()) return false;
  FDataLink->SetActiveRecord(active - 1);
  // Puts the active record back on every way out, including a missing field or an exception. With
  // record 3 active, record 2 is read and 3 is restored; otherwise the grid would go on working
  // with the neighbour's values.
  struct Restore {
    TkfGridDataLink* link;
    int record;
    ~Restore() { link->SetActiveRecord(record); }
  } restore{FDataLink.get(), active};
  TField* field = dataSet->FindField(AFieldName);
  if (!field) return false;
  AText = field->GetAsString();
  return true;
}

bool TkfCustomDBGrid::GetNextRecordText(const String& AFieldName, String& AText) {
  AText.clear();
  TDataSet* dataSet = FDataLink->GetDataSet();
  const int active = FDataLink->GetActiveRecord();
  // With five records in the window the last index is 4, so active 4 has no next one to read.
  if (active < 0 || active >= FDataLink->GetRecordCount() - 1 || !dataSet || !dataSet->GetActive()) return false;
  FDataLink->SetActiveRecord(active + 1);
  struct Restore {
    TkfGridDataLink* link;
    int record;
    ~Restore() { link->SetActiveRecord(record); }
  } restore{FDataLink.get(), active};
  TField* field = dataSet->FindField(AFieldName);
  if (!field) return false;
  AText = field->GetAsString();
  return true;
}

void TkfCustomDBGrid::DoDrawDataCell(const TRect& Rect, TField* Field, TGridDrawState State) {
  if (OnDrawDataCell) OnDrawDataCell(this, Rect, Field, State);
}

void TkfCustomDBGrid::DoFieldChanged(TField* Field) {
  if (OnFieldChanged) OnFieldChanged(this, Field);
}

void TkfCustomDBGrid::DoValidationError(TField* Field, const String& Msg) {
  kfGlobalIntl()->ValidationErrorUsingMask(this, Field, Msg);
}

TInplaceEdit* TkfCustomDBGrid::CreateEditor() { return new TkfInplaceEdit(this); }

TkfInplaceEdit* TkfCustomDBGrid::GetKfInplaceEditor() const {
  // Gives nullptr when no editor exists yet or it is of another class, so callers must test the
  // result.
  return dynamic_cast<TkfInplaceEdit*>(GetInplaceEditor());
}

TCanvas* TkfCustomDBGrid::GetCanvas() const {
  // The title drag comes first, so cell drawing lands in the captured image whichever paint style
  // is set; both the flag and the bitmap are needed.
  if (UseDragCanvas && CaptureTitleBitmap) return CaptureTitleBitmap->GetCanvas();
  return UseControlCanvas() ? TCustomGrid::GetCanvas() : FPaintCanvas;
}

bool TkfCustomDBGrid::UseControlCanvas() const {
  const bool direct = AlternatePaintBuffering || MirrorsDrawing() ||
                      kfGlobalIntl()->GetGridPaintStyle() == gpsDynamicDeviceContext;
  // While the control is being copied to another device context, drawing goes to the off-screen
  // canvas, even in the direct styles.
  return direct && !GetControlState().Contains(csPaintCopy);
}

// ---- measuring and repainting

TCanvas* TkfCustomDBGrid::MeasureCanvas() { return FPaintCanvas; }

int TkfCustomDBGrid::DigitWidth() {
  TCanvas* canvas = MeasureCanvas();
  // The measuring canvas is the one used for off-screen painting, so the grid's font stays
  // selected in it afterwards; code measuring in another font must set that font itself.
  canvas->SetFont(GetFont());
  // The lower limit of 1 keeps widths in characters from collapsing to zero pixels and lets
  // callers divide by the result.
  return std::max(1, canvas->TextWidth(u"0"));
}

void TkfCustomDBGrid::InvalidateIndicator() {
  // FSelRow can lie beyond the rows after the row count has shrunk, and without dgIndicator column
  // 0 is a data column.
  if (FOptions.Contains(dgIndicator) && FSelRow < GetRowCount()) InvalidateCell(0, FSelRow);
}

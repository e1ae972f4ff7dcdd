// TkfCustomDBGrid: the data-aware grid every Keyflow grid is built on. It
// shows the records of a data set (through a data source) as rows and a
// chosen list of fields as columns: the data set's visible fields, or the
// column list Selected (one tab-separated entry per column: field name,
// width in characters, title, read-only flag "T"/"F", group name).
//
// Coordinates: grid columns and rows count the indicator column and the
// title row; data column = grid column - FIndicatorOffset shows mapped field
// N of the data link, data row = grid row - FTitleOffset shows record buffer N.
//
// TkfGridDataLink is the grid's link to the data source and holds the field
// map; TkfColumn is the handle through which programs read and change one
// column's attributes in Selected (or in the data set's fields).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "keyflow/edits/KFDBEdit.h"
#include "keyflow/edits/kfgridpaintoptions.h"
#include "platform/classes/SetOf.h"
#include "platform/data/DB.h"
#include "platform/rtl/Lists.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Grids.h"

class TImageList;
class TkfCustomDBGrid;
class TkfColumn;
class TCustomForm;
class TkfIButton;
class TkfSelectColumnsTreeView;
class TPopupMenu;

enum TkfDBGridOption {
  dgEditing,
  dgAlwaysShowEditor,
  dgTitles,
  dgIndicator,
  dgColumnResize,
  dgColLines,
  dgRowLines,
  dgTabs,
  dgRowSelect,
  dgAlwaysShowSelection,
  dgConfirmDelete,
  dgCancelOnExit,
  dgWordWrap,
  dgPerfectRowFit,
  dgMultiSelect,
  dgShowFooter,
  dgFooter3DCells,
  dgNoLimitColSize,
  dgTrailingEllipsis,
  dgShowCellHint,
  dgTabExitsOnLastCol,
  dgFixedResizable,
  dgFixedEditable,
  dgProportionalColResize,
  dgRowResize,
  dgRowLinesDisableFixed,
  dgColLinesDisableFixed,
  dgFixedProportionalResize,
  dgHideBottomDataLine,
  dgDblClickColSizing,
};
using TkfDBGridOptions = SetOf<TkfDBGridOption>;

// The widest column a width in characters may ask for: wider ones (a file
// edited by hand) are taken as this many, so pixels and padding stay in range.
inline constexpr int kfWidestColumnChars = 1000;

enum TkfDBGridKeyOption { dgEnterToTab, dgAllowDelete, dgAllowInsert };
using TkfDBGridKeyOptions = SetOf<TkfDBGridKeyOption>;
enum TkfMultiSelectOption { msoAutoUnselect, msoShiftSelect };
using TkfMultiSelectOptions = SetOf<TkfMultiSelectOption>;
enum TkfEditControlOption {
  ecoCheckboxSingleClick,
  ecoSearchOwnerForm,
  ecoDisableCustomControls,
  ecoDisableDateTimePicker,
  ecoDisableEditorIfReadOnly,
};
using TkfEditControlOptions = SetOf<TkfEditControlOption>;
enum TIndicatorColorType { icBlack, icYellow };
enum TkfGridLineStyle { glsSingle, gls3D, glsDynamic };
enum TkfPadColumnStyle { pcsPlain, pcsPadHeader, pcsPadHeaderAndData };

// The attribute of a Selected entry a routine reads or changes.
enum TkfSelectedAttribute {
  kfsaFieldName = 0,
  kfsaDisplayWidth = 1,
  kfsaDisplayLabel = 2,
  kfsaReadOnly = 3,
  kfsaGroupName = 4,
  kfsaIndex = 5,
  kfsaVisible = 6,
};

// Sets one attribute of an entry of a Selected list; Index -1 finds the
// entry by FieldName (ignoring case). Visibility (kfsaVisible) needs a grid.
void kfSetSelectedAttribute(TStrings* List, const String& FieldName, const String& Value, int Index,
                            TkfSelectedAttribute Kind);
void SetSelectedAttribute(TkfCustomDBGrid* Grid, TStrings* List, const String& FieldName, int Index,
                          TkfSelectedAttribute Kind, const String& Value);
// Reads one attribute (field name to group name) of FieldName's entry; Value
// stays as it is when the list has no such entry.
void kfGetSelectedAttribute(const TStrings* List, const String& FieldName, TkfSelectedAttribute Kind,
                            String& Value);

// The colours of the grid lines.
struct TkfGridLineColors {
  TkfCustomDBGrid* Grid = nullptr;
  TColor DataColor = static_cast<TColor>(0xC0C0C0);
  TColor HighlightColor = clBtnHighlight;
  TColor ShadowColor = clBtnShadow;
  TColor FixedColor = 0;
  TColor GroupingColor = 0;
};

// What the grid knows of the embedded control of one grid column.
struct TkfCacheColInfoItem {
  TWinControl* CustomControl = nullptr;
  String ControlType;
  String ControlData;
  bool AlwaysPaints = false;
  bool IsWhiteBackground = true;
};

// What the title menu offers (bit values 1, 2, 4, ... in this order).
enum TkfSortFilterOption {
  sfoSortAscending,
  sfoSortDescending,
  sfoFilter,
  sfoGrouping,
  sfoSelectColumns,
  sfoCreateIndexes,
  sfoAutoTitleButtonSort,
  sfoClientCursor,
};
using TkfSortFilterOptions = SetOf<TkfSortFilterOption>;
template <> PTypeInfo TypeInfoOf<TkfSortFilterOption>();
template <> PTypeInfo TypeInfoOf<TkfSortFilterOptions>();

// Which functions the grid's title menu offers and whether it is on.
class TkfTitleMenuAttributes : public TPersistent {
  ORV_CLASS(TkfTitleMenuAttributes, TPersistent)

 public:
  // Sort ascending, filter, create indexes and title-button sort.
  static constexpr std::uint64_t kDefaultOptions = 101;

  explicit TkfTitleMenuAttributes(TCustomGrid* AGrid);
  TkfSortFilterOptions GetOptions() const { return FOptions; }
  void SetOptions(TkfSortFilterOptions Value);
  bool GetMenuEnabled() const { return FMenuEnabled; }
  void SetMenuEnabled(bool Value);
  // The menu is on and offers sorting, filtering, grouping or the column chooser.
  virtual bool TitleMenuEnabled() const;

 private:
  TkfSortFilterOptions FOptions;
  bool FMenuEnabled = false;
  TCustomGrid* FGrid;
};

using TkfBeforeSortEvent =
    std::function<void(TObject* Sender, const String& AFieldName, bool SortDescending, bool& DoDefault)>;
using TkfSortEvent = std::function<void(TObject* Sender, const String& AFieldName, bool SortDescending)>;
using TkfOnInitSelectColumnsDialogEvent =
    std::function<void(TCustomForm* Form, TkfSelectColumnsTreeView* TreeView, bool& doDefault)>;
using TkfAddSelectColumnEvent =
    std::function<void(TObject* Sender, TField* AField, String& NodeGroups, bool& canAdd)>;
// The title menu asks whether a column may be sorted, filtered or grouped,
// shows itself, and lets a handler replace grouping and the column items.
using TkfCanSortEvent =
    std::function<void(TObject* Sender, const String& AFieldName, bool SortDescending, bool& CanSort)>;
using TkfCanFilterEvent = std::function<void(TObject* Sender, const String& AFieldName, bool& CanFilter)>;
using TkfCanGroupEvent = std::function<void(TObject* Sender, const String& AFieldName, bool& CanGroup)>;
using TkfPopupTitleDropDownEvent = std::function<void(TObject* Sender, TPopupMenu* PopupMenu)>;
using TkfBeforeMenuEvent = std::function<void(TObject* Sender, const String& AFieldName, bool& doDefault)>;
using TkfBeforeMenuColumnAddEvent =
    std::function<void(TObject* Sender, const String& AFieldName, bool insertBefore, bool& doDefault)>;
using TkfCanShowTitleDropDownEvent = std::function<void(TObject* Sender, const String& AFieldName, bool& CanShow)>;
using TkfQuerySortFieldEvent = std::function<void(TObject* Sender, String& SortFieldName, bool& IsDescending)>;

class TkfGridDataLink : public TDataLink {
  ORV_CLASS(TkfGridDataLink, TDataLink)

 public:
  // The map holds at most this many fields.
  static constexpr int kMaxMappedFields = 16380;

  explicit TkfGridDataLink(TkfCustomDBGrid* AGrid);
  ~TkfGridDataLink() override;

  // Maps the data set's field of that name as the next data column; false
  // (and nothing changes) when the data set has no such field.
  bool AddMapping(const String& FieldName);
  void ClearMapping();
  // The editor's text differs from the field now.
  void Modified() { FModified = true; }
  // Escape: a changed editor text goes back to the field's; else the record
  // is cancelled (after asking when it holds changes).
  void Reset();
  int GetFieldCount() const { return FFieldCount; }
  // The field of data column N; nullptr beyond the map.
  TField* GetFields(int N) const;
  bool GetIsFieldModified() const { return FModified; }
  bool GetDefaultFields() const;
  bool GetInUpdateData() const { return FInUpdateData; }

  // Writes pending editor text to the field.
  void UpdateData() override;

 protected:
  void ActiveChanged() override;
  void DataSetChanged() override;
  void DataSetScrolled(int Distance) override;
  void LayoutChanged() override;
  void FocusControl(TField** Field) override;
  void EditingChanged() override;
  void RecordChanged(TField* Field) override;

 private:
  TkfCustomDBGrid* FGrid;
  int FFieldCount = 0;
  int FFieldMapSize = 0;
  bool FModified = false;
  bool FInUpdateData = false;
  std::vector<int> FFieldMap;  // field indexes in the data set's Fields
};

// One column's attributes, read from and written to the grid's Selected list
// (or, with UseTFields, the data set's fields).
class TkfColumn : public TObject {
  ORV_CLASS(TkfColumn, TObject)

 public:
  TkfColumn(TComponent* AOwner, const String& AFieldName);
  ~TkfColumn() override;

  const String& GetFieldName() const { return FFieldName; }
  String GetDisplayLabel() const;
  void SetDisplayLabel(const String& Value);
  int GetDisplayWidth() const;
  void SetDisplayWidth(int Value);
  bool GetReadOnly() const;
  void SetReadOnly(bool Value);
  String GetGroupName() const;
  void SetGroupName(const String& Value);
  const String& GetFooterValue() const { return FFooterValue; }
  void SetFooterValue(const String& Value);
  const String& GetSearchValue() const { return FSearchValue; }
  void SetSearchValue(const String& Value);
  bool GetDisableSizing() const { return FDisableSizing; }
  void SetDisableSizing(bool Value) { FDisableSizing = Value; }
  // The place of the column's entry in Selected; -1 without one.
  int GetIndex() const;
  void SetIndex(int Value);
  bool GetVisible() const { return FVisible; }
  // Shows or hides the column and lays the grid out.
  void SetVisible(bool Value);
  // Shows or hides the column in Selected without a new layout.
  void MakeVisible(bool val);
  void InsertBeforeColumn(const String& fieldName);
  void InsertAfterColumn(const String& fieldName);

  // Per-row line flags of cell drawing: bit 0 no bottom line, bit 1 no top line.
  std::uint8_t* GetColumnFlags();
  bool HasColumnFlags() const { return FColumnFlags != nullptr; }

  TkfCustomDBGrid* Grid = nullptr;

 private:
  friend class TkfCustomDBGrid;
  bool IsDummy() const;

  String FFieldName;
  String FFooterValue;
  String FGroupName;
  bool FDisableSizing = false;
  String FSearchValue;
  bool FVisible = true;
  int FDisplayWidth = 0;
  String FDisplayLabel;
  std::unique_ptr<std::uint8_t[]> FColumnFlags;
};

using TkfFieldChangedEvent = std::function<void(TObject* Sender, TField* Field)>;
using TkfColumnMovedEvent = std::function<void(TObject* Sender, int FromIndex, int ToIndex)>;
using TDrawDataCellEvent =
    std::function<void(TObject* Sender, const TRect& Rect, TField* Field, TGridDrawState State)>;

// The cell being drawn, as the drawing events see it; the Default... flags
// start True for every cell.
struct TkfCustomDrawGridCellInfo {
  TRect Rect{};
  TField* Field = nullptr;
  TGridDrawState State;
  int DataCol = 0;
  int DataRow = 0;
  bool DefaultDrawBackground = true;
  bool DefaultDrawHorzTopLine = true;
  bool DefaultDrawHorzBottomLine = true;
  bool DefaultDrawContents = true;
};

// Where a title shows its image; ImageIndex -1 shows none.
struct TkfTitleImageAttributes {
  int ImageIndex = -1;
  TAlignment Alignment = taRightJustify;
  int Margin = 3;
  bool IsGroupHeader = false;
};

using TkfDrawCellInfoEvent = std::function<void(TObject* Sender, TkfCustomDrawGridCellInfo& Info)>;
using TkfCalcTitleAttributesEvent = std::function<void(TObject* Sender, const String& AFieldName, TFont* AFont,
                                                       TBrush* ABrush, TAlignment& ATitleAlignment)>;
using TkfCalcCellColorsEvent = std::function<void(TObject* Sender, TField* Field, TGridDrawState State,
                                                  bool Highlight, TFont* AFont, TBrush* ABrush)>;
using TkfDrawTitleCellEvent =
    std::function<void(TObject* Sender, TCanvas* Canvas, TField* Field, bool& DefaultDrawing, const TRect& Rect)>;
using TkfDrawGroupHeaderCellEvent = std::function<void(TObject* Sender, TCanvas* Canvas,
                                                       const String& GroupHeaderName, bool& DefaultDrawing,
                                                       const TRect& Rect)>;
using TkfCalcTitleImageEvent =
    std::function<void(TObject* Sender, TField* Field, TkfTitleImageAttributes& Attributes)>;
using TDrawFooterCellEvent = std::function<void(TObject* Sender, TCanvas* Canvas, TRect FooterCellRect,
                                                TField* Field, const String& FooterText, bool& DefaultDrawing)>;
using TkfLeftColChangedEvent = std::function<void(TObject* Sender, int NewLeftCol)>;

// Writes a cell's text: Flags 1 lets "&" mark a mnemonic, 2 ends a cut text
// with an ellipsis, 4 wraps words, 16 leaves the background; the text stands
// DX, DY inside Rect (right-aligned text keeps 2 pixels from the right).
void kfWriteCellText(TCanvas* Canvas, const TRect& Rect, int DX, int Flags, TAlignment Alignment,
                     const String& Text, int DY);
// Loads the picture of a blob field (after the graphic header when the blob
// has one). A blob that holds no valid bitmap leaves Picture empty and
// answers false, so its cell shows without a picture.
bool kfLoadGridPicture(TField* Field, TBitmap* Picture);

// The editor over a column's search strip. Leaving it keeps its text as
// the column's search value.
class TkfGridSearchEditor : public TkfDBEdit {
  ORV_CLASS(TkfGridSearchEditor, TkfDBEdit)

 public:
  explicit TkfGridSearchEditor(TComponent* AOwner) : TkfDBEdit(AOwner) {}
  String FieldName;  // the field of the column being searched
  int Column = -1;   // its data column

 protected:
  void DoExit() override;
};

// ---- copying values from a neighbouring record ("ditto")
enum TkfDittoDirection { kfDittoPrior, kfDittoNext, kfDittoPriorOrNext };
enum TkfDittoOption { kfdoSkipBlobFields, kfdoSkipReadOnlyFields, kfdoSkipHiddenFields };
using TkfDittoOptions = SetOf<TkfDittoOption>;

// The ditto settings of a grid: the direction values are taken from and the
// shortcuts (0: none) that copy the current field or the whole record.
class TkfDittoAttributes : public TPersistent {
  ORV_CLASS(TkfDittoAttributes, TPersistent)

 public:
  void Assign(const TPersistent* Source) override;
  TkfDittoDirection DittoDirection = kfDittoPrior;
  WORD ShortCutDittoField = 0;
  WORD ShortCutDittoRecord = 0;
  TkfDittoOptions Options;
};

class TkfGridHintWindow;
class TkfInplaceEdit;
class TTimer;

using TkfDittoEvent = std::function<void(TObject* Sender, TDataSet* DataSet, TField* Field, String& DittoValue,
                                         bool& AllowDitto)>;
using TkfDBGridURLOpenEvent = std::function<void(TObject* Sender, String& URLLink, TField* Field, bool& UseDefault)>;
using TkfTitleButtonClickEvent = std::function<void(TObject* Sender, const String& AFieldName)>;
using TkfCreateHintWindowEvent =
    std::function<void(TObject* Sender, TkfGridHintWindow* HintWindow, TField* AField, const TRect& R,
                       bool& WordWrap, int& MaxWidth, int& MaxHeight, bool& DoDefault)>;

// The title drop-down menu lives in the filter unit, which registers how to
// pop it up for a column at a screen point; until then grids offer no menu.
using TkfGridFilterMenuPopup = std::function<void(TkfCustomDBGrid* Grid, TkfColumn* Column, TPoint ScreenPos)>;
void kfRegisterGridFilterMenu(TkfGridFilterMenuPopup Popup);
bool kfGridFilterMenuRegistered();

// The thread's keyboard hook that routes keys of embedded controls to their
// grid; installed while a grid has the focus.
LRESULT kfGridKeyboardHookProc(int Code, WPARAM WParam, LPARAM LParam);
bool kfGridKeyboardHookInstalled();
// Removes the hook (a grid going away).
void kfReleaseGridKeyboardHook();
// The next (GoForward) or previous control after Control in its parent's
// tab order that can take the focus (and, with CheckTabStop, is a tab stop).
TWinControl* kfFindNextTabControl(TWinControl* Control, bool GoForward, bool CheckTabStop);

class TkfCustomDBGrid : public TCustomGrid {
  ORV_CLASS(TkfCustomDBGrid, TCustomGrid)

 public:
  explicit TkfCustomDBGrid(TComponent* AOwner);
  ~TkfCustomDBGrid() override;

  void Loaded() override;

  // ---- options and simple settings
  TkfDBGridOptions GetOptions() const { return FOptions; }
  void SetOptions(TkfDBGridOptions Value);
  TkfDBGridKeyOptions GetKeyOptions() const { return FKeyOptions; }
  void SetKeyOptions(TkfDBGridKeyOptions Value) { FKeyOptions = Value; }
  TkfMultiSelectOptions GetMultiSelectOptions() const { return FMultiSelectOptions; }
  void SetMultiSelectOptions(TkfMultiSelectOptions Value) { FMultiSelectOptions = Value; }
  TkfEditControlOptions GetEditControlOptions() const { return FEditControlOptions; }
  void SetEditControlOptions(TkfEditControlOptions Value) { FEditControlOptions = Value; }
  TFont* GetTitleFont() const { return FTitleFont.get(); }
  void SetTitleFont(TFont* Value);
  TAlignment GetTitleAlignment() const { return FTitleAlignment; }
  void SetTitleAlignment(TAlignment Value);
  int GetTitleLines() const { return FTitleLines; }
  void SetTitleLines(int Value);
  int GetRowHeightPercent() const { return FRowHeightPercent; }
  void SetRowHeightPercent(int Value);
  int GetMinRowHeightPercent() const { return MinRowHeightPercent; }
  void RestoreRowHeights();
  TColor GetIndicatorIconColor() const { return FIndicatorIconColor; }
  void SetIndicatorIconColor(TColor Value);
  bool GetShowHorzScrollBar() const { return FShowHorzScrollBar; }
  void SetShowHorzScrollBar(bool Value);
  bool GetShowVertScrollBar() const { return FShowVertScrollBar; }
  void SetShowVertScrollBar(bool Value);
  bool GetUseTFields() const { return FUseTFields; }
  void SetUseTFields(bool Value);
  bool GetReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  bool GetEditCalculated() const { return FEditCalculated; }
  void SetEditCalculated(bool Value) { FEditCalculated = Value; }
  bool GetControlInfoInDataset() const { return FControlInfoInDataset; }
  void SetControlInfoInDataset(bool Value) { FControlInfoInDataset = Value; }
  bool GetPictureMaskFromDataSet() const { return FPictureMaskFromDataSet; }
  void SetPictureMaskFromDataSet(bool Value) { FPictureMaskFromDataSet = Value; }
  int GetTitleOffset() const { return FTitleOffset; }
  int GetIndicatorOffset() const { return FIndicatorOffset; }
  TColor GetTitleColor() const { return FTitleColor; }
  void SetTitleColor(TColor Value) { FTitleColor = Value; }
  const String& GetGroupFieldName() const { return FGroupFieldName; }
  void SetGroupFieldName(const String& Value);
  TkfGridLineColors& GetLineColors() { return FLineColors; }
  TkfGridPaintOptions& GetPaintOptions() { return *FPaintOptions; }
  TImageList* GetImageList() const { return FImageList; }
  void SetImageList(TImageList* Value);
  TImageList* GetTitleImageList() const { return FTitleImageList; }
  void SetTitleImageList(TImageList* Value);

  // The canvas cell drawing uses: the dragged title's image while a title is
  // dragged, else the control's own canvas or the off-screen one.
  TCanvas* GetCanvas() const;
  virtual bool UseControlCanvas() const;

  // ---- the data source and the field map
  TDataSource* GetDataSource() const;
  void SetDataSource(TDataSource* Value);
  TkfGridDataLink* GetDataLink() const { return FDataLink.get(); }
  int GetFieldCount() const { return FDataLink->GetFieldCount(); }
  TField* GetFields(int Index) const { return FDataLink->GetFields(Index); }
  // As GetFields, and nullptr for a negative column or an inactive link.
  TField* DataColField(int DataCol) const;
  int GetSelectedIndex() const { return GetCol() - FIndicatorOffset; }
  void SetSelectedIndex(int Value);
  TField* GetSelectedField() const;
  void SetSelectedField(TField* Value);

  // ---- the column list
  TStrings* GetSelected() const { return FSelected.get(); }
  void SetSelected(TStrings* Value);
  TStrings* GetControlType() const { return FControlType.get(); }
  void SetControlType(TStrings* Value);
  TStrings* GetPictureMasks() const { return FPictureMasks.get(); }
  void SetPictureMasks(TStrings* Value);
  TStrings* GetRegexMasks() const { return FRegexMasks.get(); }
  void SetRegexMasks(TStrings* Value);
  void SetPictureMask(const String& FieldName, const String& Mask);
  void SetPictureAutoFill(const String& FieldName, bool AutoFill);
  void SetRegex(const String& FieldName, const String& Mask, bool CaseSensitive, const String& ErrorMsg);
  TStrings* GetEffectiveControlTypeList() const;

  // ---- columns
  TkfColumn* ColumnByName(const String& Index) const;
  TkfColumn* ColumnForDataCol(int DataCol) const;
  TkfColumn* ColItemAt(int DataCol) const;
  TkfColumn* GetDummyColumn() const { return DummyColumn.get(); }
  int ColItemCount() const { return static_cast<int>(ColItems.size()); }
  int SavedColItemCount() const { return static_cast<int>(SavedColItems.size()); }
  void AddField(const String& FieldName, int Position, bool Redraw);
  void RemoveField(const String& FieldName, bool Redraw);
  void SizeLastColumn();
  void AutoSizeColumn(int ACol);
  int GetColWidth(int ACol) const { return GetColWidths(ACol); }
  void FlushChanges();
  bool UseProportionalColResize() const;
  void ResetProportionalWidths();
  // The widths the columns would have without proportional resizing; empty when none.
  const std::vector<std::uint16_t>& GetOrigColWidths() const { return OrigColWidths; }
  // The width of "0" in the grid's font, at least 1.
  int DigitWidth();

  // ---- cells
  int RawToDataColumn(int ACol) const { return ACol - (FOptions.Contains(dgIndicator) ? 1 : 0); }
  int RawToDataRow(int ARow) const { return ARow - (FOptions.Contains(dgTitles) ? 1 : 0); }
  bool IsDataCell(int ACol, int ARow) const;
  bool IsCheckBox(int col, int row, String& checkboxon, String& checkboxoff) const;
  virtual bool IsMemoField(int ACol, int ARow) const;
  virtual bool IsSelected() { return false; }
  virtual bool IsRowSelected(int DataRow) { return false; }
  virtual bool CanCancelOnExit() { return true; }
  virtual bool CanEditGrid() const { return FOptions.Contains(dgEditing) && !FReadOnly; }
  virtual bool IsDrawnControlCell(int ACol, int ARow) { return false; }
  // The text a data cell shows (painting, hints and export ask it).
  virtual String GetFieldValue(int DataCol);
  void GetCellText(int DataCol, String& Text) { Text = GetFieldValue(DataCol); }
  // True when GetFieldValue of the data column is its field's display text
  // in every record, so that a caller walking many records (an export) may
  // ask the field directly. A grid that changes GetFieldValue answers here too.
  virtual bool FieldValueIsDisplayText(int DataCol) { return DataColField(DataCol) != nullptr; }
  virtual void GetControlInfo(const String& AFieldName, String& AControlType, String& AParameters);
  bool IsMultiSelectCheckBoxColumn(int ACol) const;
  bool GetPriorRecordText(const String& AFieldName, String& AText);
  bool GetNextRecordText(const String& AFieldName, String& AText);

  // ---- layout
  // Lays the grid out again: row heights, field map, columns, the record
  // window sized to the visible rows, the current row.
  virtual void LayoutChanged();
  // Sizes the data link's record window to the rows that fit and the row
  // count to the records in it.
  void UpdateRowCount();
  // True when the columns are wider than the control and the horizontal bar may show.
  bool NeedsHorzScrollBar();
  // Height snapping for a form designer: only while designing with dgPerfectRowFit.
  bool AllowPerfectFit();
  bool DoPerfectFit();
  bool DoShrinkToFit();
  int GetRowOffset() const { return FRowOffset; }
  bool GetShowSearchRow() const { return FShowSearchRow; }
  bool GetCompareBookmarksAltMethod() const { return FCompareBookmarksAltMethod; }
  void SetCompareBookmarksAltMethod(bool Value) { FCompareBookmarksAltMethod = Value; }
  int GetTitleTextOffset() const { return TitleTextOffset; }
  // Scrolls horizontally until grid column ACol is fully visible.
  void MakeColumnVisible(int ACol);
  // The height of "W" in the title font plus 2: the search strip.
  virtual int GetTitleTextHeight();

  // ---- title geometry and hit testing (client coordinates; a zero
  // rectangle is a cell not shown)
  // The base grid's cell rectangle at the cell's full width, and for a data
  // row its full height, even where the cell is partly out of view.
  virtual TRect CellRect(int ACol, int ARow);
  // The title of a column without the search strip; a grouped column's own
  // title is the lower half unless EntireTitle.
  virtual TRect TitleCellRect(int ACol, int ARow, bool EntireTitle);
  // The search strip under a column's title.
  virtual TRect SearchCellRect(int ACol, int ARow);
  // The group header over the run of columns sharing ACol's group name, and
  // the run's first and last grid column.
  virtual TRect GroupNameCellRect(int ACol, int ARow, int& StartCol, int& EndCol, bool VisibleOnly);
  // What a press at X, Y on a title grabs for dragging.
  virtual TRect DragTitleCellRect(int ACol, int X, int Y);
  // The cell under a client point; (-1, -1) outside the cells.
  TGridCoord MouseCoord(int X, int Y);
  // The field name a grid column shows; empty when none.
  String FieldName(int ACol) const;
  void SetShowSearchRow(bool Value);
  TkfGridSearchEditor* GetSearchEditor() const { return FSearchEditor; }
  bool GetSearchMode() const { return FSearchMode; }
  // Opens the search editor over a data column's search strip.
  virtual void ShowSearchEditor(int DataCol);
  virtual void DefineFieldMap();
  virtual void SetColumnAttributes();
  virtual void ResizeProportionalColumns();
  virtual void ApplySelected() {}
  virtual void UpdateCacheColInfo();
  void InvalidateRecordCells(TField* Field);
  void InvalidateIndicator();
  void ClearLastBookmarks();

  // ---- drawing and painting
  TkfGridLineStyle GetLineStyle() const { return FLineStyle; }
  void SetLineStyle(TkfGridLineStyle Value);
  TkfPadColumnStyle GetPadColumnStyle() const { return FPadColumnStyle; }
  void SetPadColumnStyle(TkfPadColumnStyle Value);
  bool GetHideAllLines() const { return FHideAllLines; }
  void SetHideAllLines(bool Value);
  bool GetDisableThemesInTitle() const { return FDisableThemesInTitle; }
  void SetDisableThemesInTitle(bool Value);
  bool GetTitleButtons() const { return FTitleButtons; }
  void SetTitleButtons(bool Value);
  TColor GetFooterColor() const { return FFooterColor; }
  void SetFooterColor(TColor Value);
  TColor GetFooterCellColor() const { return FFooterCellColor; }
  void SetFooterCellColor(TColor Value);
  int GetFooterHeight() const { return FFooterHeight; }
  void SetFooterHeight(int Value);
  void SetRowOffset(int Value);
  // The grid's area: the client area less the footer strip.
  TRect GetClientRect() override;
  virtual TRect GetFooterRect();
  int GetEffectiveFooterHeight();
  void InvalidateFooter();
  void InvalidateCurrentRow();
  // Grid lines need a row line somewhere: row lines, or fixed rows that keep theirs.
  bool HaveAnyRowLines() const;
  virtual bool HighlightCell(int DataCol, int DataRow, TGridDrawState State, const String& Value);
  TColor GetHighlightColor() const;
  bool IsAlternatingRow(int DbRow) const { return AlternatingEven ? DbRow % 2 == 0 : DbRow % 2 != 0; }
  bool IsActiveRowAlternatingColor() const { return IsAlternatingRow(RawToDataRow(GetRow())); }
  // Paints the current cell's background into ARect of another canvas.
  void PaintActiveRowBackground(TCanvas* ACanvas, const TRect& ARect);
  void DefaultDrawDataCell(TRect& Rect, TField* Field, TGridDrawState State);
  // Drawing is mirrored for right-to-left reading.
  bool MirrorsDrawing() const { return UseRightToLeftAlignment() || GetBiDiMode() == bdRightToLeft; }
  bool HasFocus() const { return FFocused; }
  int GetCalcCellRow() const { return FCalcCellRow; }
  int GetCalcCellCol() const { return FCalcCellCol; }
  const TkfCustomDrawGridCellInfo& GetDrawCellInfo() const { return DrawCellInfo; }

  TkfDrawCellInfoEvent OnBeforeDrawCell;
  TkfDrawCellInfoEvent OnAfterDrawCell;
  TkfCalcTitleAttributesEvent OnCalcTitleAttributes;
  TkfCalcCellColorsEvent OnCalcCellColors;
  TkfDrawTitleCellEvent OnDrawTitleCell;
  TkfDrawGroupHeaderCellEvent OnDrawGroupHeaderCell;
  TkfCalcTitleImageEvent OnCalcTitleImage;
  TDrawFooterCellEvent OnDrawFooterCell;
  TNotifyEvent OnBeforePaint;
  TkfLeftColChangedEvent OnLeftColChanged;

  TkfFieldChangedEvent OnFieldChanged;
  TkfColumnMovedEvent OnColumnMoved;
  TNotifyEvent OnTopRowChanged;
  TNotifyEvent OnRowChanged;
  TNotifyEvent OnCellChanged;
  TNotifyEvent OnColEnter;
  TNotifyEvent OnColExit;
  TNotifyEvent OnUpdateFooter;
  TDrawDataCellEvent OnDrawDataCell;

  // Set while the grid should draw the control's own canvas.
  bool AlternatePaintBuffering = false;
  bool SkipHideControls = false;
  bool SkipDataChange = false;
  bool AlwaysShowControls = false;
  bool ShouldUpdateFooter = false;
  bool UseDragCanvas = false;
  std::unique_ptr<TBitmap> CaptureTitleBitmap;  // image of a dragged title
  int FSizingIndex = -1;  // the column the user sizes with proportional widths; -1 none
  int FPriorSizingWidth = 0;

  // ---- embedded cell controls
  // Whether a control (named in the control-type list, or the grid's
  // date-time picker) serves a cell, and which.
  bool IsCustomEditCell(int col, int row, TWinControl*& customEdit);
  // The windowed control of that name on the grid's form or frame, on a
  // frame of it ("Frame.Control"), or on the data set's owner ("Any.Control").
  TWinControl* GetComponent(const String& thisName);
  bool ShouldShowCustomControls();
  // Places the current cell's control over the cell.
  void UpdateCustomEdit();
  TWinControl* ActiveExpandButton() const;
  void CollapseChildGrid();
  bool IsChildGridExpanded() const;
  bool ChildGridHasFocus() const;
  // The cached control information of a grid column; nullptr beyond the columns.
  const TkfCacheColInfoItem* CacheColInfo(int ACol) const;
  TWinControl* GetDateTimePicker() const { return FDateTimePicker; }
  TWinControl* CurrentCustomEdit = nullptr;

  // ---- drawing of embedded control cells
  // Draws a bitmap, image-index, check-box or control cell; false when the
  // cell is none of these and is to be drawn as text.
  virtual bool DrawControlCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState);
  // A check box in a 10 x 10 rectangle, in the style the global settings choose.
  virtual void DrawCheckBox(const TRect& Rect, int ACol, bool On, int ARow);
  void DrawThemedCheckBox(const TRect& Rect, int ACol, bool On, int ARow);
  // The raster operation a "Bitmap" cell names ("Source And", ...); SRCCOPY for any other text.
  static TCopyMode RasterOperationByName(const String& Name);
  // The picture a "Bitmap" cell of this row shows, drawn into Rect.
  void DrawPictureCell(int ACol, int ARow, const TRect& Rect, TGridDrawState State, const String& Parameters);
  // The image of the list whose index the field holds, drawn into Rect.
  void DrawImageIndexCell(int ACol, int ARow, const TRect& Rect, TGridDrawState State, const String& Parameters);
  // A check-box cell: the box centred in Rect, checked by the field's value.
  void DrawCheckBoxCell(int ACol, int ARow, const TRect& Rect, TGridDrawState State, const String& Parameters);
  // The picture of a live control painted into a cell.
  void PaintControlInCell(TWinControl* Control, int ACol, int ARow, const TRect& Rect, TGridDrawState State);

  // ---- indicator button and small services
  TkfIButton* GetIndicatorButton() const { return FIndicatorButton; }
  // A button placed on the grid also sets the indicator column's width.
  void SetIndicatorButton(TkfIButton* Value);
  int GetIndicatorWidth() const { return FIndicatorWidth; }
  TIndicatorColorType GetIndicatorColor() const { return FIndicatorColor; }
  void SetIndicatorColor(TIndicatorColorType Value);
  int XIndicatorOffset() const { return FOptions.Contains(dgIndicator) ? 1 : 0; }
  void GetChildren(const TGetChildProc& Proc, TComponent* Root) override;
  virtual void SelectRecord() {}
  virtual void UnselectRecord() {}
  virtual void UnselectAll() {}

  // ---- title menu, sorting and the column chooser
  TkfTitleMenuAttributes* GetTitleMenuAttributes() const { return FTitleMenuAttributes.get(); }
  void SetTitleMenuAttributes(TkfTitleMenuAttributes* Value);
  // Sorts the data set by one field, between OnBeforeMenuSort and OnAfterMenuSort.
  virtual void Sort(const String& FieldName, bool descending);
  // Offers the hidden fields and inserts the chosen ones next to curField's
  // column; true when the user confirmed.
  virtual bool ExecuteSelectGridColumnsDialog(const String& curField, bool insertBefore);
  virtual void DoInitSelectColumnsDialog(TCustomForm* form);
  virtual void DoOnAddSelectColumn(TField* Field, String& NodeGroups, bool& canAdd);
  TkfBeforeSortEvent OnBeforeMenuSort;  // its DoDefault starts False
  TkfSortEvent OnAfterMenuSort;
  TkfOnInitSelectColumnsDialogEvent OnInitSelectColumnsDialog;
  TkfAddSelectColumnEvent OnAddSelectColumn;
  TkfCanSortEvent OnCanSort;
  TkfCanFilterEvent OnCanFilter;
  TkfCanGroupEvent OnCanGroup;
  TkfPopupTitleDropDownEvent OnPopupTitleDropDown;
  TkfBeforeMenuEvent OnBeforeMenuGroup;
  TkfBeforeMenuEvent OnBeforeMenuClearGroup;
  TkfBeforeMenuEvent OnBeforeMenuColumnRemove;
  TkfBeforeMenuColumnAddEvent OnBeforeMenuColumnAdd;
  TkfCanShowTitleDropDownEvent OnCanShowTitleDropDown;
  TkfQuerySortFieldEvent OnQuerySortField;

 protected:
  friend class TkfGridDataLink;
  friend class TkfColumn;
  friend class TkfGridSearchEditor;
  friend struct TkfExportRun;
  friend void SetSelectedAttribute(TkfCustomDBGrid*, TStrings*, const String&, int, TkfSelectedAttribute,
                                   const String&);

  void Notification(TComponent* AComponent, TOperation Operation) override;
  TInplaceEdit* CreateEditor() override;
  bool CanEditAcceptKey(Char Key) override;
  bool CanEditModify() override;
  int GetEditLimit() override;
  String GetEditMask(int ACol, int ARow) override;
  String GetEditText(int ACol, int ARow) override;
  void SetEditText(int ACol, int ARow, const String& Value) override;
  void ColumnMoved(int FromIndex, int ToIndex) override;
  void ColWidthsChanged() override;
  void CMFontChanged(TMessage& M) override;
  void CMParentFontChanged(TMessage& M) override;

  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void Dispatch(TMessage& M) override;

  virtual void LinkActive(bool Value);
  virtual void DataChanged();
  // The data set moved by Distance records.
  virtual void Scroll(int Distance);
  virtual void UpdateRowHeights();
  // Moves the grid's current row to the link's active record.
  void SyncCurrentRow();
  // The vertical bar follows the record number, not the grid's rows.
  void UpdateScrollBar();
  virtual void DoTopRowChanged();
  virtual void DoRowChanged();
  virtual void DoCellChanged();
  virtual void DoUpdateFooter();
  // Fires the row change when the current record is another than the last reported.
  virtual void CheckRowChanged();
  // Whether anyone listens for row changes, so that they are worth tracking.
  virtual bool ReportsRowChanges();
  virtual void CheckMasterRecordChanged();
  virtual void ColEnter();
  virtual void ColExit();
  void MoveToColumn(int DataCol);
  // Hides the embedded cell controls; the core has none.
  virtual void HideControls() {}
  virtual void HideHintWindow();
  virtual TkfGridSearchEditor* CreateSearchEditor();
  // Handlers of the vertical bar.
  void WMVScroll(TMessage& M);
  void HandleSize(TMessage& M);
  void LineUp();
  void LineDown();
  virtual void WriteEditText();
  virtual void AfterUpdateData() {}
  virtual void DoFieldChanged(TField* Field);
  virtual void DoValidationError(TField* Field, const String& Msg);
  virtual void DoDrawDataCell(const TRect& Rect, TField* Field, TGridDrawState State);
  void FieldChanged(TField* Field) { DoFieldChanged(Field); }
  bool AcquireFocus();

  // The canvas the grid measures text on.
  TCanvas* MeasureCanvas();

  std::unique_ptr<TkfGridDataLink> FDataLink;
  std::unique_ptr<TStringList> FSelected;
  std::vector<TkfColumn*> ColItems;       // shown columns, in column order
  std::vector<TkfColumn*> SavedColItems;  // hidden columns
  std::unique_ptr<TkfColumn> DummyColumn;
  std::unique_ptr<TStringList> FControlType, FPictureMasks, FRegexMasks;
  std::unique_ptr<TFont> FTitleFont;
  std::unique_ptr<TBitmap> FPaintBitmap;
  TCanvas* FPaintCanvas = nullptr;
  std::vector<std::unique_ptr<TkfCacheColInfoItem>> FCacheColInfo;
  TkfGridLineColors FLineColors;
  std::unique_ptr<TkfGridPaintOptions> FPaintOptions;
  std::vector<std::uint16_t> OrigColWidths;  // one per grid column and one more
  int OrigColWidthsCount = 0;

  TkfDBGridOptions FOptions{dgEditing,   dgTitles,   dgIndicator, dgColumnResize,  dgColLines,
                            dgRowLines,  dgTabs,     dgConfirmDelete, dgCancelOnExit, dgWordWrap};
  TkfDBGridKeyOptions FKeyOptions{dgAllowDelete, dgAllowInsert};
  TkfMultiSelectOptions FMultiSelectOptions;
  TkfEditControlOptions FEditControlOptions{ecoSearchOwnerForm};
  std::uint8_t FTitleOffset = 1;
  std::uint8_t FIndicatorOffset = 1;
  int FIndicatorWidth = 11;
  TColor FTitleColor = clBtnFace;
  TColor FFooterColor = clBtnFace;
  TColor FFooterCellColor = clBtnFace;
  int FFooterHeight = 0;
  TAlignment FTitleAlignment = taLeftJustify;
  int FTitleLines = 1;
  int FRowHeightPercent = 100;
  int MinRowHeightPercent = 100;
  bool FShowHorzScrollBar = true;
  bool FShowVertScrollBar = true;
  bool FUseTFields = true;
  bool FDefaultDrawing = true;
  bool FUserChange = true;
  TIndicatorColorType FIndicatorColor = icBlack;
  TColor FIndicatorIconColor = 0;
  TkfGridLineStyle FLineStyle = glsDynamic;
  TkfPadColumnStyle FPadColumnStyle = pcsPadHeaderAndData;
  int FDragVertOffset = 15;
  bool FControlInfoInDataset = true;
  bool FPictureMaskFromDataSet = true;
  bool FAcquireFocus = true;
  bool FUpdateFields = true;
  int TempLastCol = -1;
  int TitleClickColumn = -1;
  bool TitleClickGroupTitle = false;
  int titleLastMouseX = -1;
  int titleLastMouseY = -1;
  bool InUpdateRowCount = false;
  std::uint8_t FUpdateLock = 0;
  int FUpdatingColWidths = 0;
  int FSelRow = 0;
  String FEditText;
  String FGroupFieldName;
  bool FReadOnly = false;
  bool FEditCalculated = false;
  bool FSelfChangingTitleFont = false;
  TBookmark LastBookmark, LastMasterBookmark, ShiftSelectBookmark;
  TImageList* FImageList = nullptr;
  TImageList* FTitleImageList = nullptr;
  int FSavePrevGridWidth = 0;
  int FRowOffset = 0;
  bool FShowSearchRow = false;
  bool FCompareBookmarksAltMethod = false;
  int TitleTextOffset = 2;
  TCursor FSavedCursor = crDefault;
  bool CallColEnter = false;
  bool DisableCellChangedEvent = false;
  bool SuppressShowEditor = false;
  bool ShiftSelectMode = false;
  bool AlternatingEven = false;
  bool FInColExit = false;
  TkfGridSearchEditor* FSearchEditor = nullptr;
  bool FSearchMode = false;

  // ---- drawing and painting
  void DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) override;
  void Paint() override;
  void WMPaint(TMessage& M) override;
  void WMEraseBkgnd(TMessage& M) override;
  void TopLeftChanged() override;
  void WMHScroll(TMessage& M);
  virtual void WriteCellText(TCanvas* Canvas, const TRect& Rect, int Flags, TAlignment Alignment,
                             const String& Text, int DY, int DX);
  // Chooses the title image of the title drop-down menu: the drop-down mark,
  // or the mark of the sort field and of a column filtered through the menu.
  virtual void CalcTitleMenuImage(TField* Field, TkfTitleImageAttributes& Attributes);
  virtual void DoCalcTitleAttributes(const String& AFieldName, TFont* AFont, TBrush* ABrush,
                                     TAlignment& ATitleAlignment);
  virtual void DoCalcCellColors(TField* Field, TGridDrawState State, bool Highlight, TFont* AFont, TBrush* ABrush);
  void DoCalcCellColorsDetect(TField* Field, TGridDrawState State, bool Highlight, TFont* AFont, TBrush* ABrush);
  virtual void DoDrawTitleCell(TCanvas* Canvas, TField* Field, bool& DefaultDrawing, const TRect& Rect);
  virtual void DoDrawGroupHeaderCell(TCanvas* Canvas, const String& GroupHeaderName, bool& DefaultDrawing,
                                     const TRect& Rect);
  virtual void DoCalcTitleImage(TField* Field, TkfTitleImageAttributes& Attributes);
  virtual void DoAfterDrawCell(TkfCustomDrawGridCellInfo& Info);
  void CalcGroupRowLines(const String& Text, TkfCustomDrawGridCellInfo& Info);
  void PaintAlternatingRow(const TRect& Rect);
  void FillWithBlendBitmap(const TRect& TempRect, int CurRelRow, TColor FillColor);
  void FillWithFixedBitmap(const TRect& TempRect, int CurRelRow, TColor FillColor);
  virtual void DrawGridLines();
  void DrawCellLines(const TRect& ARect, int ACol, int ARow, TGridDrawState AState);
  virtual void PaintTitleButtonDown();
  void DrawIndicatorCell(const TRect& Rect, int DataRow);
  void DrawDataCell(int ACol, int ARow, const TRect& Rect, TGridDrawState AState);
  void DrawTitleCell(int ACol, const TRect& Rect, bool SearchCell);
  void DrawTitleText(int ACol, const TRect& Rect, const String& Text, TAlignment Alignment, int P);
  // The title of ACol (its group header part when GroupHeader) shows as the pressed title button.
  bool IsPressedTitle(int ACol, bool GroupHeader);
  virtual int RowBottom(const TGridDrawInfo& DrawInfo);
  void SetCanvasMirroring(bool On);
  void PaintCells();
  void DrawCellBlock(int ACol, int ARow, int StartX, int StartY, int StopX, int StopY, TColor Color,
                     TGridDrawState IncludeDrawState, const TGridDrawInfo& DrawInfo, const TGridRect& Sel);
  void PaintPadColumn(const TGridDrawInfo& DrawInfo);
  void PaintFooter();
  void PaintFooterCell(int ACol, const TRect& Footer);
  void FlushPaintBuffer();
  // The current cell while an embedded control shows there; empty else.
  TRect ShownControlRect();
  // Themed titles: themes in use, not switched off for the titles, no fixed-row picture.
  bool ThemedTitles();
  int LastFullVisibleRow();
  int FixedBoundaryX();
  const TGridDrawInfo* FPaintDrawInfo = nullptr;  // the layout of the cells being painted
  std::unique_ptr<TBitmap> FDirectBuffer;  // the memory picture of the direct scheme
  bool WhiteGrid();

  TkfCustomDrawGridCellInfo DrawCellInfo;
  TRect UpdateRect{};
  bool FTitleButtons = false;
  bool FHideAllLines = false;
  bool FDisableThemesInTitle = false;
  bool FFocused = false;
  bool ChangedBrushColor = false;
  bool IsWhiteBackground = false;
  bool isDrawFocusRect = false;
  bool SkipLineDrawing = false;
  bool FieldMappedText = false;
  bool PaintingSearchCell = false;
  bool SkipTitleButtonClick = false;
  int FCalcCellRow = 0;
  int FCalcCellCol = 0;
  int URLLinkActiveRow = -1;
  int URLLinkActiveCol = -1;
 public:
  // ---- keys, ditto and focus
  TkfDittoAttributes* GetDittoAttributes() const { return FDittoAttributes.get(); }
  void SetDittoAttributes(TkfDittoAttributes* Value) { FDittoAttributes->Assign(Value); }
  // Copies the neighbouring record's value into Field; false when nothing was copied.
  virtual bool DittoField(TField* SelectedField, TkfDittoDirection Direction);
  // The ditto shortcuts for a key message (WParam key, LParam key data).
  bool HandleDittoShortcut(TMessage& Message);
  // Steps to the next (previous) tab-stop column, over record ends.
  void MoveToNextColumn(bool Forward);
  // Shows the editor unless the current column is read-only and the options say so.
  void ShowEditorIfEditable();
  bool IsFocusedGrid() const { return FFocused; }
  // The embedded control shown over the current cell; the core shows none.
  virtual TWinControl* GetCurrentCustomEdit() const { return nullptr; }
  TkfInplaceEdit* GetKfInplaceEditor() const;

  // ---- mouse, title buttons, URL cells and hints
  // Whether the title drop-down menu can open.
  virtual bool TitleMenuEnabled() const;
  virtual void InvalidateTitles();
  void ResetTitleClick();
  virtual void GetURLLink(const String& Value, String& URLDisplayString, String& URLLinkAddress);
  virtual void DoURLOpen(String& URLLink, TField* Field, bool& UseDefault);
  virtual void DoTitleButtonClick(const String& AFieldName);
  virtual TkfGridHintWindow* CreateHintWindow(TField* Field);
  virtual void DoCreateHintWindow(TkfGridHintWindow* HintWindow, TField* AField, const TRect& R, bool& WordWrap,
                                  int& MaxWidth, int& MaxHeight, bool& DoDefault);
  void ClearURLPaint();
  // The rectangle of a column's title image (sort or filter mark, menu button).
  virtual TRect DrawTitleImage(int ACol);
  // Whether grid column ACol shows "URL-Link" cells.
  bool IsURLColumn(int ACol) const;
  TkfGridHintWindow* GetHintWindow() const { return HintWindow; }
  TTimer* GetHintTimer() const { return HintTimer; }
  int GetHintTimerCount() const { return HintTimerCount; }
  bool GetURLLinkActive() const { return URLLinkActive; }
  // Runs the drag of the title pressed at X, Y until the button is released.
  void ColumnDragLoop(int X, int Y);
  int GetDragVertOffset() const { return FDragVertOffset; }
  void SetDragVertOffset(int Value) { FDragVertOffset = Value; }

  TkfDittoEvent OnDitto;
  TkfDBGridURLOpenEvent OnURLOpen;
  TkfTitleButtonClickEvent OnTitleButtonClick;
  TkfCreateHintWindowEvent OnCreateHintWindow;
  TkfValidateEvent OnCheckValue;

 protected:
  friend class TkfInplaceEdit;
  friend LRESULT kfGridKeyboardHookProc(int, WPARAM, LPARAM);
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void KeyPress(Char& Key) override;
  void CMEnter(TMessage& M) override;
  void CMExit(TMessage& M) override;
  void CMMouseLeave(TMessage& M) override;
  void WMLButtonDown(TMessage& M) override;
  void WMRButtonDown(TMessage& M) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  bool DoMouseWheelDown(TShiftState Shift, TPoint MousePos) override;
  bool DoMouseWheelUp(TShiftState Shift, TPoint MousePos) override;
  void CalcSizingState(int X, int Y, TGridState& State, int& Index, int& SizingPos, int& SizingOfs,
                       TGridDrawInfo& FixedInfo) override;
  void TimedScroll(int DirectionX, int DirectionY) override;
  // The record steps of the Up and Down keys (Down may append).
  void PriorRecord();
  void NextRecord();
  // Where the published grid keeps settings the core reads: whether an error
  // of the write on leaving the grid is raised on; whether a key the picture
  // refuses is tried again after a blank; the cell current before the last
  // cell change; whether a fitting text gets a hint too; the column whose
  // border the user sizes and the end of that sizing.
  virtual bool RaiseExitErrors() const { return false; }
  virtual bool PictureBlankRetry() const { return false; }
  virtual bool GetPriorCurrentCell(int& ACol, int& ARow) const { return false; }
  virtual bool HintFittingTexts() const { return false; }
  virtual void SetSizingColumn(int ACol) {}
  virtual void DoColWidthChanged() {}
  virtual void HintTimerTick(TObject* Sender);
  // A title press: pushes the title button or opens the menu (true).
  bool HandleTitlePress(TShiftState Shift, const TGridCoord& coord, int X, int Y);
  // A double-click on a title border fits the column; true when it did.
  bool DblClickSizing();
  void OpenURLAddress(String Address);
  bool TakesFocusBeforePress();
  // Shows the hint of the cell under the mouse when its text does not fit.
  void ShowCellHint(const TGridCoord& coord);
  // The steps of the column drag.
  struct TDragState;
  void StartColumnDrag(TDragState& S, int x, int y);
  void DrawDragFrame(const TRect& r, bool shiftLeftLight);
  TRect DragImageRect(const TDragState& S, int x) const;
  void PaintDragImage(TDragState& S, int x);
  // The grid column a drop at x would land on; for the mark, snapped to groups.
  int DragTarget(const TDragState& S, int x, int y0, bool forMark);
  void DrawDropMark(TDragState& S, int x, bool force);
  void DragAutoScroll(TDragState& S, int x);
  void DropColumn(TDragState& S, int x);

  int TitleClickRow = -1;
  bool ClickedOnGroupName = false;
  bool ClickedOnGroupChild = false;
  bool MouseOverGroupTitle = false;
  bool MouseOverGroupChild = false;
  bool URLLinkActive = false;
  int lastMouseX = -1;
  int lastMouseY = -1;
  TkfGridHintWindow* HintWindow = nullptr;
  TTimer* HintTimer = nullptr;
  int HintTimerCount = 0;
  bool SkipErase = false;
  std::unique_ptr<TkfDittoAttributes> FDittoAttributes;

  // Whether a control is placed one pixel inside its cell.
  virtual bool InsetCustomControl(TWinControl* Control) { return false; }
  // Expand buttons (controls of the class "TkfExpandButton" that open a
  // child grid): the child grid while it is open, whether the button is
  // busy closing it, and closing it. The core knows no child grids.
  virtual TWinControl* ExpandedChildGrid(TWinControl* Button) const { return nullptr; }
  virtual bool ExpandButtonCollapsing(TWinControl* Button) const { return false; }
  virtual void CollapseExpandButton(TWinControl* Button) {}
  // The cell of the last cell change, kept by grids that repaint grouping
  // lines around it; false when the grid keeps none.
  virtual bool GetLastChangedCell(int& ACol, int& ARow) { return false; }
  virtual void SetLastChangedCell(int ACol, int ARow) {}
  // A control cell's background: the text cells' fills.
  void FillControlCellBackground(int ACol, int ARow, const TRect& Rect);
  // Sets the canvas colours of a control cell; true when it is highlighted.
  bool SetControlCellColors(int ACol, int ARow, TGridDrawState State, const String& Text);

  TWinControl* FDateTimePicker = nullptr;
  TkfIButton* FIndicatorButton = nullptr;
  std::unique_ptr<TkfTitleMenuAttributes> FTitleMenuAttributes;
  friend class TkfIButton;

 private:
  void TitleFontChanged(TObject* Sender);
  // The first and last grid columns of the group ACol belongs to (adjacent
  // columns of the same group name); false when it has no group.
  bool GroupColumns(int ACol, int& First, int& Last) const;
  // The Selected entry of data column DataCol when the columns come from Selected; -1 else.
  int EntryOfDataCol(int DataCol) const;
  std::vector<int> FEntryOfDataCol;  // Selected index of each mapped column (without UseTFields)
};

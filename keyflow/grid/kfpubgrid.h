// TkfDBGrid: the grid forms place on their surface. On top of the core it
// keeps the stored-layout settings, the export settings, the embedded cell
// controls (the control-type list, the shared date-time picker, the memo
// dialog of memo cells), the multi-record selection with its bookmarks, the
// user's fixed data columns that the mouse can size, and a few run-time
// helpers (ActiveRow, ActiveField, ScrollCurrentToTop, SetOrder).
//
// Patch holds behaviour switches the core asks through its virtuals:
//   0 a field changed while editing     2 the column whose border is sized
//   3 no blank retry of picture keys    4 ColExit's own steps come after the core's
//   5 errors of leaving the grid raise  6, 7 column and row of the last cell change
//   8 the fixed columns are being sized 10 the mouse-down handling runs
//   11 texts that fit get a hint too    1, 9 kept for the stored forms
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "keyflow/grid/kfbookmarklist.h"
#include "keyflow/grid/kfdbgrid.h"
#include "platform/classes/SetOf.h"
#include "platform/rtl/Variants.h"

class TkfDBGrid;
class TkfDBCustomDateTimePicker;
class TkfExportOptions;
class TkfMemoDialog;
class TkfIniAttributes;

// What the memo dialog may do and how grid cells show memos.
enum TkfMemoAttribute { mSizeable, mWordWrap, mGridShow, mViewOnly, mDisableDialog };
using TkfMemoAttributes = SetOf<TkfMemoAttribute>;
template <> PTypeInfo TypeInfoOf<TkfMemoAttribute>();
template <> PTypeInfo TypeInfoOf<TkfMemoAttributes>();
template <> PTypeInfo TypeInfoOf<TkfDBGridOption>();
template <> PTypeInfo TypeInfoOf<TkfDBGridOptions>();

// The kind of control SetControlType binds to a field.
enum TkfFieldControlType {
  fctNone,
  fctField,
  fctCheckBox,
  fctCustom,
  fctLookupCombo,
  fctComboBox,
  fctRichEdit,
  fctBitmap,
  fctImageIndex,
  fctURLLink,
};

using TkfMemoOpenEvent = std::function<void(TkfDBGrid* Grid, TkfMemoDialog* MemoDialog)>;
using TkfMemoCloseEvent = std::function<void(TkfDBGrid* Grid, bool Cancel)>;
using TkfSelectRecordEvent = std::function<void(TkfDBGrid* Grid, bool Selecting, bool& Accept)>;
using TkfSelectAllRecordEvent = std::function<void(TkfDBGrid* Grid, bool Selecting, bool& Accept)>;
using TkfExportFieldEvent = std::function<void(TkfDBGrid* Grid, TField* Field, bool& Accept)>;
using TkfExportSYLKFormatEvent = std::function<void(TkfDBGrid* Grid, TField* Field, String& SYLKFormat)>;
using TkfCreateDTPEvent = std::function<void(TObject* Sender, TkfDBCustomDateTimePicker* ADateTimePicker)>;
// The user sized grid column Column with the mouse.
using TkfColWidthChangedEvent = std::function<void(TObject* Sender, int Column)>;

// How a grid's memo cell makes a memo dialog, runs it (true: accepted) and
// frees it: the memo dialog unit's hooks (kfMemoDialogHooks) unless others
// are registered. With empty hooks memo cells open nothing.
struct TkfGridMemoDialogRequest {
  TkfDBGrid* Grid = nullptr;
  TDataSource* DataSource = nullptr;
  String DataField;
  TkfMemoAttributes MemoAttributes;
  String Caption;
  TFont* Font = nullptr;
  int DlgLeft = -1;
};
struct TkfGridMemoDialogHooks {
  std::function<TkfMemoDialog*(const TkfGridMemoDialogRequest& Request)> Create;
  std::function<bool(TkfMemoDialog* Dialog)> Execute;
  std::function<void(TkfMemoDialog* Dialog)> Free;
};
void kfRegisterGridMemoDialog(TkfGridMemoDialogHooks Hooks);
// The memo dialog's hooks (kfmemodialog.cpp).
TkfGridMemoDialogHooks kfMemoDialogHooks();

// The rich edit registers how a rich-text blob becomes plain text: the whole
// text, or (LoadAll false) only what the start of the blob holds. Without it
// the grid reads the rich text itself.
using TkfGridRichTextReader = std::function<String(TField* Field, bool LoadAll)>;
void kfRegisterGridRichTextReader(TkfGridRichTextReader Reader);

// The layout store registers how a grid's column layout is read and written;
// without it nothing is stored.
struct TkfGridLayoutStore {
  std::function<void(TkfDBGrid* Grid)> Load;
  std::function<void(TkfDBGrid* Grid)> Save;
};
void kfRegisterGridLayoutStore(TkfGridLayoutStore Store);

// Where a grid's layout is stored and whether it is.
class TkfIniAttributes : public TPersistent {
  ORV_CLASS(TkfIniAttributes, TPersistent)

 public:
  explicit TkfIniAttributes(TComponent* AOwner) : Owner(AOwner) {}
  const String& GetFormName() const { return FFormName; }
  void SetFormName(const String& Value) { FFormName = Value; }
  const String& GetFileName() const { return FFileName; }
  void SetFileName(const String& Value) { FFileName = Value; }
  const String& GetSectionName() const { return FSectionName; }
  void SetSectionName(const String& Value) { FSectionName = Value; }
  const String& GetDelimiter() const { return FDelimiter; }
  void SetDelimiter(const String& Value) { FDelimiter = Value; }
  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool Value) { FEnabled = Value; }
  bool GetSaveToRegistry() const { return FSaveToRegistry; }
  void SetSaveToRegistry(bool Value) { FSaveToRegistry = Value; }
  bool GetCheckNewFields() const { return FCheckNewFields; }
  void SetCheckNewFields(bool Value) { FCheckNewFields = Value; }
  void Assign(const TPersistent* Source) override;
  // The file (or registry key) and section the layout goes to: the set
  // names, else the defaults (the program's file in the user's
  // configuration folder; form name and grid name).
  String GetEffectiveFileName() const;
  String GetEffectiveSectionName() const;

  TComponent* Owner;

 private:
  String FFormName;
  String FFileName;
  String FSectionName;
  String FDelimiter = u";;";
  bool FEnabled = false;
  bool FSaveToRegistry = false;
  bool FCheckNewFields = false;
};

class TkfDBGrid : public TkfCustomDBGrid {
  ORV_CLASS(TkfDBGrid, TkfCustomDBGrid)

 public:
  explicit TkfDBGrid(TComponent* AOwner);
  ~TkfDBGrid() override;

  void Loaded() override;

  // ---- settings
  // Sizeable and word-wrapping.
  static constexpr std::uint64_t kDefaultMemoAttributes = 3;
  TkfMemoAttributes GetMemoAttributes() const { return FMemoAttributes; }
  void SetMemoAttributes(TkfMemoAttributes Value);
  TkfIniAttributes* GetIniAttributes() const { return FIniAttributes.get(); }
  void SetIniAttributes(TkfIniAttributes* Value) { FIniAttributes->Assign(Value); }
  TkfExportOptions* GetExportOptions() const { return FExportOptions; }
  void SetExportOptions(TkfExportOptions* Value);
  void SetTitleColor(TColor Value);
  bool GetLoadAllRTF() const { return FLoadAllRTF; }
  void SetLoadAllRTF(bool Value) { FLoadAllRTF = Value; }
  bool GetDisableThemes() const { return FDisableThemes; }
  void SetDisableThemes(bool Value) { FDisableThemes = Value; }
  int GetFixedCols() const { return FFixedCols; }
  void SetFixedCols(int Value);
  TkfBookmarkList* GetSelectedList() const { return Bookmarks.get(); }

  // ---- run-time helpers
  void RedrawGrid();
  void ApplySelected() override;
  void SetColumnAttributes() override;
  int GetRowCount() const { return TCustomGrid::GetRowCount(); }
  int GetColCount() const { return TCustomGrid::GetColCount(); }
  // The data row of the current row.
  int GetActiveRow() const { return RawToDataRow(GetRow()); }
  // Makes the record in data row val current.
  void SetActiveRow(int val);
  int GetActiveCol() const { return GetCol(); }
  TField* GetActiveField() const;
  // Makes the column of that field (ignoring case) current.
  void SetActiveField(const String& AFieldName);
  // Scrolls so that the current record shows in data row currentRow.
  void ScrollCurrentToTop(int currentRow);
  // Orders the data set by a field: by its index field names on a client
  // cursor, else by an index over the field.
  void SetOrder(const String& AFieldName, bool AClientCursor);
  TGridCoord MouseCoord(int X, int Y);
  void SetScrollBars(TScrollStyle scrollVal) { TCustomGrid::SetScrollBars(scrollVal); }
  void AddDependent(TComponent* value);
  void RemoveDependent(TComponent* value);
  void RestoreDesignSelected();
  TStrings* GetOrigSelected() const { return OrigSelected.get(); }

  // ---- cell controls
  using TkfCustomDBGrid::SetControlType;
  void SetControlType(const String& AFieldName, TkfFieldControlType AComponentType, const String& AParameters);
  void GetControlInfo(const String& AFieldName, String& AControlType, String& AParameters) override;
  bool IsRichEditCell(int col, int row, TWinControl*& customEdit);
  void RefreshDisplay();
  void ClearControls();
  void HideControls() override;
  void FlushChanges();
  TkfDBCustomDateTimePicker* GetDateTimePicker();
  virtual void ShowCurrentCellControl();
  virtual TkfDBCustomDateTimePicker* CreateDateTimePicker();
  virtual void DoCreateDateTimePicker(TkfDBCustomDateTimePicker* ADateTimePicker);
  virtual void UpdateDateTimePicker();
  bool IsDrawnControlCell(int ACol, int ARow) override;
  TWinControl* GetCurrentCustomEdit() const override { return CurrentCustomEdit; }
  // Toggles a check-box cell (or, in the "selected" column, the record's mark).
  void ToggleCheckBoxCell(int col, int row);
  // Opens the memo dialog for the current cell.
  void OpenMemoDialog();

  // ---- cell texts
  String GetFieldValue(int DataCol) override;
  bool FieldValueIsDisplayText(int DataCol) override;
  // How a data column's cells make their text: from a rich edit, as a memo,
  // as a link's shown part, through an edit control's map, or as the
  // field's display text; decided by the column, not the record.
  enum class TCellTextKind { NoField, RichEdit, Memo, UrlLink, EditControl, DisplayText };
  TCellTextKind CellTextKind(int DataCol, TField*& Field, TWinControl*& Control);
  // True when the blob holds rich text ("{\rtf" at its start).
  static bool IsRTFContent(TField* Field);
  // The edit-type control the list binds to a cell's field.
  bool FindEditControlCell(int ACol, int ARow, TWinControl*& Control);

  // ---- fixed columns
  virtual void ApplyFixedCols();
  TColor GetColumnColor(int ACol) const;

  // ---- selection
  bool IsSelected() override;
  bool IsRowSelected(int DataRow) override;
  bool IsSelectedRecord();
  void SelectRecord() override;
  void UnselectRecord() override;
  void SelectAll();
  void UnselectAll() override;
  void SortSelectedList() {}
  virtual void UpdateSelectedRecordList();
  virtual void SelectRecordRange(const TBookmark& FromBookmark, const TBookmark& ToBookmark);
  virtual void UnselectRecordRange(const TBookmark& FromBookmark, const TBookmark& ToBookmark);
  const TStrings* GetSelectedRecordList() const { return SelectedRecordList.get(); }

  // ---- layout store and export
  virtual void LoadFromIniFile();
  virtual void SaveToIniFile();
  virtual void DoExportField(TkfDBGrid* Grid, TField* AField, bool& Accept);
  virtual void DoExportSYLKFormat(TkfDBGrid* Grid, TField* AField, String& SYLKFormat);

  bool CanCancelOnExit() override { return true; }

  TkfMemoOpenEvent OnMemoOpen;
  TkfMemoCloseEvent OnMemoClose;
  TkfSelectRecordEvent OnMultiSelectRecord;
  TkfSelectAllRecordEvent OnMultiSelectAllRecords;
  TkfExportFieldEvent OnExportField;
  TkfExportSYLKFormatEvent OnExportSYLKFormat;
  TkfCreateDTPEvent OnCreateDateTimePicker;
  TkfColWidthChangedEvent OnColWidthChanged;

  // The bookmarks of the selected records.
  std::unique_ptr<TkfBookmarkList> Bookmarks;
  // Behaviour switches (see the head of this file).
  Variant Patch[12] = {false, false, 0, false, false, false, 0, 0, false, true, false, false};
  bool MakeCustomControlVisible = false;

 protected:
  void CreateWnd() override;
  void Paint() override;
  void Dispatch(TMessage& M) override;
  void WMChar(TMessage& M) override;
  void WMLButtonDblClk(TMessage& M) override;
  void WMPaint(TMessage& M) override;
  void LinkActive(bool Value) override;
  void Scroll(int Distance) override;
  void DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) override;
  bool CanEditShow() override;
  void CalcSizingState(int X, int Y, TGridState& State, int& Index, int& SizingPos, int& SizingOfs,
                       TGridDrawInfo& FixedInfo) override;
  void ColEnter() override;
  void ColExit() override;
  void DoExit() override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void TopLeftChanged() override;
  void ColumnMoved(int FromIndex, int ToIndex) override;
  void ColWidthsChanged() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

  // The core's questions, answered from Patch.
  bool RaiseExitErrors() const override { return Patch[5].AsBoolean(); }
  bool PictureBlankRetry() const override { return !Patch[3].AsBoolean(); }
  bool GetPriorCurrentCell(int& ACol, int& ARow) const override;
  bool HintFittingTexts() const override { return Patch[11].AsBoolean(); }
  void SetSizingColumn(int ACol) override { Patch[2] = ACol; }
  void DoColWidthChanged() override;
  bool GetLastChangedCell(int& ACol, int& ARow) override;
  void SetLastChangedCell(int ACol, int ARow) override;
  bool ReportsRowChanges() override;
  void DoFieldChanged(TField* Field) override;

  // Sends Key to Window as if it (and Extra, when not 0) were held down.
  static void SendKeyWithState(HWND Window, WORD Key, WORD Extra);

  // The fixed-column sizing (FSizingIndex of the published grid): the grid
  // column being sized, the line's position and the press's offset from it.
  int FFixedSizingIndex = 0;
  int FFixedSizingPos = 0;
  int FFixedSizingOfs = 0;
  TkfMemoAttributes FMemoAttributes{mSizeable, mWordWrap};
  std::unique_ptr<TkfIniAttributes> FIniAttributes;
  TkfExportOptions* FExportOptions = nullptr;  // owned by the grid as a component
  bool redrawingGrid = false;
  bool initialized = false;
  bool doneInitControls = false;
  bool drawingCell = false;
  int FFixedCols = 0;
  int FAppliedFixedCols = 0;  // the fixed data columns the base grid was last given
  bool FDirtyIni = true;
  bool inLinkActive = false;
  bool inTopLeftChanged = false;
  bool GridIsLoaded = false;
  bool FLoadAllRTF = false;
  std::unique_ptr<TStringList> OrigSelected;
  std::unique_ptr<TList> FDependentComponents;
  bool FDisableThemes = false;
  std::unique_ptr<TStringList> SelectedRecordList;
  std::unique_ptr<TkfDBCustomDateTimePicker> FOwnedPicker;

 private:
  void InitControls();
  // Attaches an edit-type control to the grid for a field.
  void AttachControl(TWinControl* Control, const String& FieldName, bool SetFont);
  void CMDesignHitTest(TMessage& M);
  // A data set is attached through a data source.
  TDataSet* AttachedDataSet() const;
  // Draws the fixed-column sizing line (XOR: twice erases it).
  void DrawSizingLine();
  // Selects the current record as part of a range (no anchor change).
  void SelectRangeRecord(TBookmark& Last);
  // The rows of the record buffer the selection marks are read from.
  int SelectionRowCount();
};

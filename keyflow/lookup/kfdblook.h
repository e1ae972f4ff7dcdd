// The Keyflow lookup combo: a data-aware edit that stores a key value of a
// lookup table into a field of the data side and shows a describing text of
// the same lookup record instead. The user picks the record in a drop-down
// grid over the lookup table or finds it by typing; the typed-text search
// takes the best route the table offers (a Keyflow table's index, else the
// records one by one).
//
// TkfDBLookupList is the grid over the lookup table that knows the value
// fields (one to three, from LookupField) and the display field, keeps the
// current values and answers which row holds them. TkfPopupGrid is that grid
// as the combo's drop-down: a top-level window that never takes the focus.
//
// The unit is split: kfdblook.cpp (the combo's values and data side),
// kfdblooklist.cpp (the list grid), kfdblooksearch.cpp (the typed-text
// search), kfdblookdrop.cpp (dropping down, closing up, keys),
// kfdblookpaint.cpp (button, text area, frame and the combo's own painting).
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "keyflow/edits/kfdotdot.h"
#include "keyflow/grid/kfdbgrid.h"
#include "platform/classes/SetOf.h"
#include "platform/data/DB.h"
#include "platform/vcl/StdCtrls.h"

class TkfController;
class TkfDBCustomLookupCombo;
class TTimer;

enum TkfDBLookupListOption { loColLines, loRowLines, loTitles, loFixedDropDownHeight, loSearchOnBackspace };
using TkfDBLookupListOptions = SetOf<TkfDBLookupListOption>;
template <> PTypeInfo TypeInfoOf<TkfDBLookupListOption>();
template <> PTypeInfo TypeInfoOf<TkfDBLookupListOptions>();
enum TkfSeqSearchOption { ssoEnabled, ssoCaseSensitive };
using TkfSeqSearchOptions = SetOf<TkfSeqSearchOption>;

using TNotifyCloseUpEvent =
    std::function<void(TObject* Sender, TDataSet* LookupTable, TDataSet* FillTable, bool modified)>;
using TNotInListEvent =
    std::function<void(TObject* Sender, TDataSet* LookupTable, const String& NewValue, bool& Accept)>;
using TkfPerformSearchEvent = std::function<void(TObject* Sender, TDataSet* LookupTable, const String& SearchField,
                                                 const String& SearchValue, bool PerformLookup, bool& Found)>;

// Settings the combo hands to its drop-down grid each time it opens.
class TkfDropDownGridOptions : public TPersistent {
  ORV_CLASS(TkfDropDownGridOptions, TPersistent)

 public:
  explicit TkfDropDownGridOptions(TComponent* AOwner) : FOwner(AOwner) {}
  int GetTitleLines() const { return FTitleLines; }
  void SetTitleLines(int value) { FTitleLines = value; }
  TColor GetColor() const { return FColor; }
  void SetColor(TColor value) { FColor = value; }
  TAlignment GetTitleAlignment() const { return FTitleAlignment; }
  void SetTitleAlignment(TAlignment value) { FTitleAlignment = value; }

 private:
  TComponent* FOwner;
  int FTitleLines = 1;
  TColor FColor = clWindow;
  TAlignment FTitleAlignment = taLeftJustify;
};

class TkfDBLookupList : public TkfCustomDBGrid {
  ORV_CLASS(TkfDBLookupList, TkfCustomDBGrid)

 public:
  explicit TkfDBLookupList(TComponent* AOwner);
  ~TkfDBLookupList() override;

  TkfDBCustomLookupCombo* GetCombo() const { return FCombo; }
  TDataSet* GetLookupTable() const;
  void SetLookupTable(TDataSet* Value);
  TDataSource* GetLookupSource() const { return GetDataSource(); }
  void SetLookupSource(TDataSource* Source);
  const String& GetLookupField() const { return FLookupField; }
  void SetLookupField(const String& Value);
  TDataSource* GetListDataSource() const { return FFieldLink->GetDataSource(); }
  void SetListDataSource(TDataSource* Value);
  const String& GetDataField() const { return FFieldLink->GetFieldName(); }
  void SetDataField(const String& Value) { FFieldLink->SetFieldName(Value); }
  TkfDBLookupListOptions GetListOptions() const { return FOptions; }
  bool GetListReadOnly() const { return FFieldLink->GetReadOnly(); }
  void SetListReadOnly(bool Value) { FFieldLink->SetReadOnly(Value); }
  void SetListOptions(TkfDBLookupListOptions Value);

  const String& GetValue() const { return FValue; }
  virtual void SetValue(const String& Value);
  const String& GetValue2() const { return FValue2; }
  const String& GetValue3() const { return FValue3; }
  const String& GetDisplayValue() const { return FDisplayValue; }
  void SetDisplayValue(const String& Value);
  TField* GetDisplayFld() const { return FDisplayFld; }
  TField* GetValueFld() const { return FValueFld; }
  TField* GetValueFld2() const { return FValueFld2; }
  TField* GetValueFld3() const { return FValueFld3; }
  int GetHiliteRow() const { return FHiliteRow; }
  bool GetFoundValue() const { return FFoundValue; }
  int GetListTitleOffset() const { return FTitleOffset; }
  int GetLookupFieldCount() const { return lookupFieldCount; }
  TFieldDataLink* GetNavigatorLink() const { return FNavigatorLink.get(); }

  // Finds the record of the combo's current data value; sets FoundValue.
  void DoLookup(bool SetToDisplayIndex);
  void ResolveLookupFields(bool RaiseIfMissing);
  void LookupChanged();
  // The part of DoLookup for a data field that is not a linked lookup field.
  void SeekDataValue();
  virtual bool CanModifyValue();
  virtual void ListClick();
  // The combo's Navigator was switched: hooks the navigator link up or off.
  void NavigatorChanged(bool on);

  TNotifyEvent OnListClick;
  bool BeAccurate = false;
  int inDataChanged = 0;
  String DummyString;

 protected:
  friend class TkfDBCustomLookupCombo;
  friend class TkfPopupGrid;
  // The combo is set before the base constructor runs (the drop-down).
  TkfDBLookupList(TComponent* AOwner, TkfDBCustomLookupCombo* combo);

  bool HighlightCell(int DataCol, int DataRow, TGridDrawState State, const String& Value) override;
  void DefineFieldMap() override;
  void SetColumnAttributes() override;
  void Scroll(int Distance) override;
  void LinkActive(bool Value) override;
  void DataChanged() override;
  bool CanGridAcceptKey(WORD Key, TShiftState Shift) override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void KeyPress(Char& Key) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void Paint() override;
  void Dispatch(TMessage& M) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

  void FieldLinkDataChange(TObject* Sender);
  void FieldLinkUpdateData(TObject* Sender);
  void FieldLinkActiveChange(TObject* Sender);
  // The duplicate test of the data side against the lookup side.
  void CheckNotDuplicate(TDataSource* source, TDataSet* dataSet) const;
  // Moves the data link's active record to a data row for a test and back.
  bool RowHoldsValues(int DataRow);
  void InvalidateDataRow(int DataRow);
  String ValueFieldName() const;
  void WMVScroll(TMessage& M);

  TkfDBCustomLookupCombo* FCombo = nullptr;
  std::unique_ptr<TFieldDataLink> FFieldLink;
  std::unique_ptr<TFieldDataLink> FNavigatorLink;
  String FLookupField;
  TField* FDisplayFld = nullptr;
  TField* FValueFld = nullptr;
  TField* FValueFld2 = nullptr;
  TField* FValueFld3 = nullptr;
  String FValue, FValue2, FValue3;
  String FDisplayValue;
  int FHiliteRow = -1;
  TkfDBLookupListOptions FOptions;
  int FTitleOffset = 0;
  bool FFoundValue = false;
  bool FInCellSelect = false;
  int lookupFieldCount = 0;
  bool FSelectingStarted = false;

 private:
  void Init();
  TDataSource* FOwnLookupSource = nullptr;
};

// The drop-down of the lookup combo.
class TkfPopupGrid : public TkfDBLookupList {
  ORV_CLASS(TkfPopupGrid, TkfDBLookupList)

 public:
  // AOwner must be the combo.
  explicit TkfPopupGrid(TComponent* AOwner);

  bool CanModifyValue() override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void LinkActive(bool Value) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  // The wheel over the open grid is the combo's wheel.
  bool DoMouseWheelDown(TShiftState Shift, TPoint MousePos) override;
  bool DoMouseWheelUp(TShiftState Shift, TPoint MousePos) override;
  void Dispatch(TMessage& M) override;
};

// The window the combo's button sits on.
class TkfLookupBtnHost : public TWinControl {
  ORV_CLASS(TkfLookupBtnHost, TWinControl)

 public:
  explicit TkfLookupBtnHost(TComponent* AOwner);
  TkfDBCustomLookupCombo* EditControl = nullptr;

 protected:
  void Dispatch(TMessage& M) override;
};

// The drop-down button: toggles its combo's grid and asks the combo how to look.
class TkfLookupComboButton : public TkfComboButton {
  ORV_CLASS(TkfLookupComboButton, TkfComboButton)

 public:
  explicit TkfLookupComboButton(TComponent* AOwner);
  bool ParentThemedLook() override;
  bool UseVistaDropDownPart() override;
  bool ParentMouseInControl() override;
  bool ParentDroppedDown() override;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;

 private:
  TkfDBCustomLookupCombo* Combo() const;
};

class TkfDBCustomLookupCombo : public TCustomEdit {
  ORV_CLASS(TkfDBCustomLookupCombo, TCustomEdit)

 public:
  explicit TkfDBCustomLookupCombo(TComponent* AOwner);
  ~TkfDBCustomLookupCombo() override;

  void Loaded() override;

  // ---- data side and lookup side
  TDataSource* GetDataSource() const { return FFieldLink->GetDataSource(); }
  void SetDataSource(TDataSource* Value);
  const String& GetDataField() const { return FFieldLink->GetFieldName(); }
  void SetDataField(const String& Value);
  TField* GetField() const { return FFieldLink->GetField(); }
  TFieldDataLink* GetFieldLink() const { return FFieldLink.get(); }
  TDataSet* GetLookupTable() const { return FGrid->GetLookupTable(); }
  void SetLookupTable(TDataSet* Value);
  const String& GetLookupField() const { return FGrid->GetLookupField(); }
  void SetLookupField(const String& Value);
  TStrings* GetSelected() const { return FGrid->GetSelected(); }
  void SetSelected(TStrings* Value) { FGrid->SetSelected(Value); }
  TStrings* GetControlType() const { return FGrid->GetControlType(); }
  void SetControlType(TStrings* Value) { FGrid->SetControlType(Value); }
  TkfDBLookupListOptions GetOptions() const { return FGrid->GetListOptions(); }
  void SetOptions(TkfDBLookupListOptions Value) { FGrid->SetListOptions(Value); }

  // ---- values
  String GetValue();
  void SetValue(const String& Value);
  String GetLookupValue() const { return FGrid->GetValue(); }
  void SetLookupValue(const String& Value) { SetValue(Value); }
  String GetValue2() const { return FGrid->GetValue2(); }
  String GetValue3() const { return FGrid->GetValue3(); }
  String GetDisplayValue() { return GetText(); }
  void SetDisplayValue(const String& Value);
  const String& GetSearchField() const { return FSearchField; }
  void SetSearchField(const String& Value) { FSearchField = Value; }

  // ---- settings
  TkfDBLookupComboStyle GetStyle() const { return FStyle; }
  void SetStyle(TkfDBLookupComboStyle Value) { FStyle = Value; }
  int GetDropDownCount() const { return FDropDownCount; }
  void SetDropDownCount(int Value) { FDropDownCount = Value; }
  int GetDropDownWidth() const { return FDropDownWidth; }
  void SetDropDownWidth(int Value) { FDropDownWidth = Value; }
  TAlignment GetDropDownAlignment() const { return FDropDownAlignment; }
  void SetDropDownAlignment(TAlignment Value) { FDropDownAlignment = Value; }
  bool GetReadOnly() const { return FFieldLink->GetReadOnly(); }
  void SetReadOnly(bool Value);
  bool GetAutoDropDown() const { return FAutoDropDown; }
  void SetAutoDropDown(bool Value) { FAutoDropDown = Value; }
  bool GetAllowClearKey() const { return FAllowClearKey; }
  void SetAllowClearKey(bool Value) { FAllowClearKey = Value; }
  bool GetShowMatchText() const { return FShowMatchText; }
  void SetShowMatchText(bool Value) { FShowMatchText = Value; }
  TkfSeqSearchOptions GetSeqSearchOptions() const { return FSeqSearchOptions; }
  void SetSeqSearchOptions(TkfSeqSearchOptions Value) { FSeqSearchOptions = Value; }
  bool GetOrderByDisplay() const { return FOrderByDisplay; }
  void SetOrderByDisplay(bool Value) { FOrderByDisplay = Value; }
  bool GetUseTFields() const { return FUseTFields; }
  void SetUseTFields(bool Value);
  bool GetControlInfoInDataset() const { return FControlInfoInDataset; }
  void SetControlInfoInDataset(bool Value) { FControlInfoInDataset = Value; }
  int GetSearchDelay() const { return FSearchDelay; }
  void SetSearchDelay(int Value) { FSearchDelay = Value; }
  bool GetNavigator() const { return FNavigator; }
  void SetNavigator(bool Value);
  TkfPopupGrid* GetGrid() const { return FGrid; }
  TkfDropDownGridOptions* GetDropDownGridOptions() const { return FDropDownGridOptions.get(); }
  TTimer* GetSearchTimer() const { return FTimer; }
  TkfComboButton* GetButton() const { return FButton; }
  TWinControl* GetButtonControl() const { return FBtnControl; }
  bool GetInList() const { return InList; }

  // ---- look
  TkfComboButtonStyle GetButtonStyle() const { return FButtonStyle; }
  void SetButtonStyle(TkfComboButtonStyle Value);
  TBitmap* GetButtonGlyph() const { return FButton->GetGlyph(); }
  void SetButtonGlyph(TBitmap* Value);
  bool IsButtonGlyphStored() const { return FButtonStyle == cbsCustom; }
  // 0 stands for the width of a vertical scroll bar, at least 15.
  int GetButtonWidth() const { return FButtonWidth; }
  void SetButtonWidth(int Value);
  TkfButtonEffects* GetButtonEffects() const { return FButtonEffects.get(); }
  void SetButtonEffects(TkfButtonEffects* Value) { FButtonEffects->Assign(Value); }
  bool GetShowButton() const { return FBtnControl->GetVisible(); }
  void SetShowButton(bool Value);
  TkfEditFrame* GetFrame() const { return FFrame.get(); }
  void SetFrame(TkfEditFrame* Value) { FFrame->Assign(Value); }
  TkfController* GetController() const { return FController; }
  // The controller's frame settings become the combo's.
  void SetController(TkfController* Value);
  bool GetDisableThemes() const { return FDisableThemes; }
  void SetDisableThemes(bool Value) { FDisableThemes = Value; }
  // The formatting rectangle needs a multi-line window; set, every combo gets one.
  bool GetPreciseEditRegion() const { return FPreciseEditRegion; }
  void SetPreciseEditRegion(bool Value);
  bool GetMouseInControl() const { return FMouseInControl; }
  // The picture mask typed text follows.
  TkfDBPicture* GetPicture() const { return FPicture.get(); }
  void SetPicture(TkfDBPicture* Value) { FPicture->Assign(Value); }

  // A list-style combo without auto drop-down looks like a themed push button.
  virtual bool UseThemedDropDown();
  bool isTransparentEffective();
  void UpdateButtonGlyph();
  // The text area: beside the button, inside the frame or the grid cell.
  void SetEditRect();
  virtual void DrawButtonFace(TCanvas* Canvas, const TRect& Rect, TButtonState State, TControlState ControlState,
                              bool& DefaultDraw);
  virtual void PaintFrame(TCanvas* Canvas);
  virtual void DoMouseEnter();
  virtual void DoMouseLeave();
  TNotifyEvent OnMouseEnter, OnMouseLeave;
  bool GetDroppedDown() const;

  // ---- operations other parts of the unit call
  bool IsLinkedLookupField();
  bool IsLookupDataField();
  bool AllowsTyping();
  bool ClickEditsText();
  bool CanEditValue();
  void EditField();
  void SelectAllIfTyping();
  void WriteLinkedFields(TDataSet* LookupTable, bool& Modified);
  String GetLinkedValue2();
  String GetLinkedValue3();
  bool HasMasterSource();
  TDataSet* GetLookupTkfTable();
  void DataChange(TObject* Sender);
  void RefreshDisplay();
  void PerformSearch();
  virtual void RefreshButton() {}
  bool IsRecordOffValue();

  // ---- the search
  virtual void RunSearch(TObject* Sender);
  // The search itself; RunSearch lets the window answer while it runs long.
  void SearchNow();
  // RunSearch for typed text: a search that runs long gives way to a key or
  // a click (leaving and Enter wait for theirs).
  void RunSearchGivingWay(TObject* Sender);
  virtual bool IsDialogLookup() { return false; }
  virtual bool SeekLookupValue(const String& Value, const String& FieldName, bool Partial);
  virtual bool LocateLookupValue(const String& Value, const String& FieldName, bool Partial, bool CaseSensitive,
                                 bool PerformLookup);
  virtual void DoPerformCustomSearch(const String& SearchField, const String& SearchValue, bool PerformLookup,
                                     bool& Found);
  TField* GetIndexField(int i);
  int SearchFieldIndexPos();
  bool IsExpressionIndex();
  bool UseSequentialSearch();
  bool FindNearestInIndex(const String& Key, int FieldNo);
  bool FindRecordInTable(const String& Value, const String& FieldName, bool Partial, bool CaseSensitive);
  bool FindKeyValues(const std::vector<String>& values);
  // Finds the record of key values (one per value field) whatever order the
  // lookup table is in: through its index when that leads with the value
  // fields, else record by record.
  bool FindKeyRecord(const std::vector<String>& values);
  void SetIndexForField(const String& names);
  void SetIndexForFields(TStrings* selected);
  void SetSearchOrder(bool ByDisplay);
  void TakeHighlightedRecord();

  // ---- drop-down
  virtual void DropDown();
  virtual void CloseUp(bool modified);
  void ApplyListChoice(TObject* Sender);
  void PositionDropDown();
  int GetColumnsWidth(int Skip);
  // A press on a list-style edit: opens or closes the grid (M is the press).
  void ToggleDropDown(TMessage& M);
  // While the button is held on `Control` and the pointer comes over the
  // open grid: the press moves to the grid, so that the drag selects there
  // and the release picks the row. X, Y in Control's client coordinates.
  void PassMouseToGrid(TControl* Control, int X, int Y);
  // The wheel while the grid is open moves its row as Down and Up do.
  virtual bool DoMouseWheelDown(TShiftState Shift, TPoint MousePos);
  virtual bool DoMouseWheelUp(TShiftState Shift, TPoint MousePos);

  TNotifyEvent OnDropDown;
  TNotifyEvent OnBeforeDropDown;
  TNotifyCloseUpEvent OnCloseUp;
  TNotInListEvent OnNotInList;
  TkfPerformSearchEvent OnPerformCustomSearch;

  int ExtraHeight = 0;
  bool SetModifiedInChangeEvent = false;

 protected:
  friend class TkfDBLookupList;
  friend class TkfPopupGrid;
  friend class TkfLookupComboButton;
  friend class TkfLookupBtnHost;

  void Change() override;
  void CreateWnd() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Dispatch(TMessage& M) override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void KeyPress(Char& Key) override;
  void KeyUp(WORD& Key, TShiftState Shift) override;
  void PasteText(const String& Text) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  bool DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) override;
  void DoEnter() override;
  void WMSize(TMessage& M) override;
  void Paint() override;
  bool DrawsBorder() const override;
  void CreateParams(TCreateParams& Params) override;
  // The text drawn by the combo itself, when the edit cannot show it as wanted.
  void PaintText();
  bool PaintsItself();
  // The look changes of entering and leaving the combo.
  void LookEnter();
  void LookExit();
  void RefreshButtonArea();
  int AutoButtonWidth() const;

  void EditingChange(TObject* Sender);
  void UpdateData(TObject* Sender);
  void ActiveChange(TObject* Sender);
  void ResolveLookupField();
  void NavigatorDataChange(TObject* Sender);
  // The edit's own read-only state from CanEditValue.
  void UpdateEditReadOnly();
  void UpdateButtonBounds();
  // The drop-down hook's call for every mouse message while the grid is open.
  void DropDownMouse(UINT message, POINT pt);
  void CMCancelMode(TMessage& M);
  // Restores the text and values saved when the control was entered.
  void RestoreOld();
  // The typed-text check of CloseUp with the grid hidden.
  void CheckTypedText();
  void StartSearchTimer();
  void RunPendingSearch();
  // The search timer's end: a character that came without a key release (a
  // letter the keyboard has no key for, text from an input method) is
  // searched as a released key is.
  void SearchTimerFired(TObject* Sender);
  // The search a typed key starts in a closed combo that shows the match or
  // drops down as the user types; false when neither applies.
  bool SearchTypedText(bool deletion);
  // The grid the combo is the cell editor of (a TCustomGrid parent), or none.
  TWinControl* ParentGrid() const;
  // Hands a key to that grid: the grid takes the focus and the key, Key becomes 0.
  void GiveKeyToGrid(WORD& Key, TShiftState Shift);
  // The grid's OnKeyDown for a key the combo keeps.
  void FireGridKeyDown(TWinControl* grid, WORD& Key, TShiftState Shift);
  // The window-level keys, before KeyDown: Escape, Tab and Enter with the
  // grid open or inside a grid, Enter and Escape of a multi-line window.
  // True when the key went no further.
  bool WindowKeyDown(TMessage& M);

  // Fields in the order the control declares them.
  TAlignment FDropDownAlignment = taLeftJustify;
  int FDropDownCount = 8;
  int FDropDownWidth = 0;
  TkfLookupBtnHost* FBtnControl = nullptr;
  TkfDBLookupComboStyle FStyle = csDropDown;
  bool FShowMatchText = false;
  std::unique_ptr<TkfDropDownGridOptions> FDropDownGridOptions;
  bool FNavigator = false;
  bool ChangingFromLink = false;
  bool ProcessingNotInList = false;
  bool InCloseUpEvent = false;
  int FSearchDelay = 0;
  bool FAutoDropDown = false;
  String FSearchField;
  TkfSeqSearchOptions FSeqSearchOptions;
  bool FOrderByDisplay = true;
  int FItemCount = 0;
  bool FAllowClearKey = false;
  bool FUseTFields = true;
  bool FControlInfoInDataset = true;
  bool InDropDownEvent = false;
  bool InCustomSearch = false;
  bool OldShowHint = false;
  std::unique_ptr<TFieldDataLink> FFieldLink;
  TTimer* FTimer = nullptr;
  // The last search gave way to a key or a click: the next waits until they are handled.
  bool FSearchCancelled = false;
  // The running search is one of typed text, which may give way.
  bool FSearchMayGiveWay = false;
  TkfPopupGrid* FGrid = nullptr;
  TkfComboButton* FButton = nullptr;
  String FLastSearchKey;
  bool InList = true;
  String TypedInText, OldLookupValue, OldDisplayValue;
  bool InAutoDropDown = false;
  // A typed character waits for the search timer.
  bool FTypedSearchPending = false;
  bool FSearchOnLeaving = false;  // a pending search run as the focus leaves: it opens no drop-down
  bool SkipDataChange = false;
  bool FDropDownHookOpen = false;
  TkfComboButtonStyle FButtonStyle = cbsDownArrow;
  int FButtonWidth = 0;
  std::unique_ptr<TkfButtonEffects> FButtonEffects;
  std::unique_ptr<TkfEditFrame> FFrame;
  bool FDisableThemes = false;
  TkfController* FController = nullptr;
  bool FPreciseEditRegion = false;
  bool FFocused = false;
  bool FMouseInControl = false;
  bool FMouseInButtonControl = false;
  // Set while the host repaints the parent beneath a transparent button.
  bool SkipUpdate = false;
  std::unique_ptr<TkfDBPicture> FPicture;
  // The key whose dialog-key handling the combo took over for this message.
  WORD FKeyKeptFromForm = 0;
};

// TkfDBLookupComboDlg: the lookup combo whose ellipsis button (and F4,
// Alt+arrow, auto drop-down) opens the modal lookup form over the lookup
// table instead of the drop-down grid. The record the user confirms there
// becomes the combo's value just as a row chosen in the grid would; typing,
// search, values and data side are the lookup combo's own.
#pragma once
#include <memory>

#include "keyflow/dialogs/kfidlg.h"
#include "keyflow/lookup/kfdblook.h"

class TStringList;

class TkfDBLookupComboDlg : public TkfDBCustomLookupCombo {
  ORV_CLASS(TkfDBLookupComboDlg, TkfDBCustomLookupCombo)

 public:
  explicit TkfDBLookupComboDlg(TComponent* AOwner);
  ~TkfDBLookupComboDlg() override;

  bool IsDialogLookup() override { return true; }
  // Runs the lookup form; the grid of the base class never shows.
  void DropDown() override;

  TkfDBGridOptions GetGridOptions() const { return FGridOptions; }
  void SetGridOptions(TkfDBGridOptions Value) { FGridOptions = Value; }
  TColor GetGridColor() const { return FGridColor; }
  void SetGridColor(TColor Value) { FGridColor = Value; }
  TAlignment GetGridTitleAlignment() const { return FGridTitleAlignment; }
  void SetGridTitleAlignment(TAlignment Value) { FGridTitleAlignment = Value; }
  // The form's options; the list options of the base class stay reachable
  // through TkfDBCustomLookupCombo::GetOptions.
  TkfDBLookupDlgOptions GetOptions() const { return FOptions; }
  void SetOptions(TkfDBLookupDlgOptions Value) { FOptions = Value; }
  const String& GetCaption() const { return FCaption; }
  void SetCaption(const String& Value) { FCaption = Value; }
  int GetMaxWidth() const { return FMaxWidth; }
  void SetMaxWidth(int Value) { FMaxWidth = Value; }
  int GetMaxHeight() const { return FMaxHeight; }
  void SetMaxHeight(int Value) { FMaxHeight = Value; }
  const String& GetUserButton1Caption() const { return FUserButton1Caption; }
  void SetUserButton1Caption(const String& Value) { FUserButton1Caption = Value; }
  const String& GetUserButton2Caption() const { return FUserButton2Caption; }
  void SetUserButton2Caption(const String& Value) { FUserButton2Caption = Value; }
  bool GetPictureMaskFromField() const { return FPictureMaskFromField; }
  void SetPictureMaskFromField(bool Value) { FPictureMaskFromField = Value; }
  bool GetPictureMaskFromDataSet() const { return FPictureMaskFromDataSet; }
  void SetPictureMaskFromDataSet(bool Value) { FPictureMaskFromDataSet = Value; }
  TStrings* GetPictureMasks() const;
  void SetPictureMasks(TStrings* Value);
  // The control types the form's grid takes (the data set's own list when
  // ControlInfoInDataSet is set and it has one).
  TStrings* GetControlType() const;
  void SetControlType(TStrings* Value);

  TkfUserButtonEvent OnUserButton1Click, OnUserButton2Click;
  TkfOnInitDialogEvent OnInitDialog, OnCloseDialog;
  TNotifyEvent OnSortChange;

 private:
  // Runs the form over the lookup table from the initial search text; true on OK.
  bool ExecuteDialog(const String& searchText);
  // The data field is calculated or a lookup field: the key fields are written.
  void TakeLinkedChoice(bool& keysChanged);
  void TakeChoice(bool& accepted);

  TkfDBGridOptions FGridOptions;
  TColor FGridColor;
  TAlignment FGridTitleAlignment = taLeftJustify;
  TkfDBLookupDlgOptions FOptions;
  String FCaption;
  int FMaxWidth = 0;
  int FMaxHeight = 209;
  String FUserButton1Caption, FUserButton2Caption;
  bool FPictureMaskFromField = false;
  std::unique_ptr<TStringList> FControlType;
  std::unique_ptr<TStringList> FPictureMasks;
  bool FPictureMaskFromDataSet = true;
};

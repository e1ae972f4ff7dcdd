// TKLXHeaderListComboBox: the drop-down combo frame with a multi-column list
// and its column header as the drop-down. The edit shows the chosen line or
// one column of it (DisplayColumn). The open list follows the mouse, a click
// on a line accepts it, the header keeps its own clicks and drags (columns
// can be resized in the open drop-down), and the arrow keys and the wheel
// step through the lines. TKLXListBoxHack is that list.
#pragma once
#include "klx/edits/KLXCustomExtCombo.h"
#include "klx/edits/KLXListBox.h"

class TKLXListBoxHack : public TKLXListBox {
  ORV_CLASS(TKLXListBoxHack, TKLXListBox)

 public:
  explicit TKLXListBoxHack(TComponent* AOwner);
  void ListMouseMove(TShiftState Shift, int X, int Y) override;

 private:
  // Runs in front of the inner list's window procedure: a press on a line
  // chooses it and never takes the focus from the combo.
  void InnerListProc(TMessage& Message);
  TWndMethod FInnerProc;
};

class TKLXHeaderListComboBox : public TKLXCustomExtCombo {
  ORV_CLASS(TKLXHeaderListComboBox, TKLXCustomExtCombo)

 public:
  explicit TKLXHeaderListComboBox(TComponent* AOwner);
  ~TKLXHeaderListComboBox() override;

  TKLXListBox* ListBox() const;
  TStrings* GetItems() const;
  void SetItems(TStrings* Value);
  THeaderSections* GetHeaderSections() const;
  void SetHeaderSections(THeaderSections* Value);
  Char GetDelimiter() const;
  void SetDelimiter(Char Value);
  int GetDisplayColumn() const { return FDisplayColumn; }
  void SetDisplayColumn(int Value);
  int GetDropDownCount() const { return FDropDownCount; }
  void SetDropDownCount(int Value) { FDropDownCount = Value; }
  int GetItemIndex() const { return FItemIndex; }
  void SetItemIndex(int Value);
  String GetValue() { return GetAsString(); }
  void SetValue(const String& Value) { SetText(Value); }
  void Init() override;
  void Clear() override;

 protected:
  void CreateControl() override;
  void UpdateControl() override;
  void DoAfterDropDown() override;
  void DoBeforeDropDown() override;
  void DoDropDownCancel() override;
  void DoDropDownAccept() override;
  void SelectNext() override;
  void SelectPrior() override;
  bool RepaintOnExit() override { return TKLXCustomExtCombo::RepaintOnExit() || FStyle == csDropDownList; }
  bool RepaintOnEnter() override { return TKLXCustomExtCombo::RepaintOnEnter() || FStyle == csDropDownList; }
  void AdjustTextRect() override;
  void DoThemeChanged() override;
  void Loaded() override;
  bool DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) override;
  void EditMouseDown(TMessage& Message) override;
  void Dispatch(TMessage& Message) override;

 private:
  // The text of the chosen line: the whole line or its DisplayColumn part.
  String LineText(int Index);

  String FOld;
  int FDisplayColumn = -1;
  int FDropDownCount = 8;
  int FItemIndex = 0;
};

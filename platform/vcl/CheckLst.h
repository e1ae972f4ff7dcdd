// TCheckListBox: a list box with a check box at the left of every item.
#pragma once
#include <vector>

#include "platform/vcl/StdCtrls.h"

class TCheckListBox : public TCustomListBox {
  ORV_CLASS(TCheckListBox, TCustomListBox)

 public:
  explicit TCheckListBox(TComponent* AOwner);
  ~TCheckListBox() override;

  // The control's own check state stays reachable beside the items'.
  using TCustomListBox::GetChecked;
  using TCustomListBox::SetChecked;
  bool GetChecked(int Index);
  void SetChecked(int Index, bool Value);
  TCheckBoxState GetState(int Index);
  void SetState(int Index, TCheckBoxState Value);
  // A disabled item keeps its check mark: neither mouse nor keyboard change it.
  bool GetItemEnabled(int Index);
  void SetItemEnabled(int Index, bool Value);
  bool GetAllowGrayed() const { return FAllowGrayed; }
  void SetAllowGrayed(bool Value) { FAllowGrayed = Value; }
  bool GetFlat() const { return FFlat; }
  void SetFlat(bool Value);
  // The check box of an item, in client coordinates.
  TRect CheckRect(int Index);

  // The user changed an item's check mark.
  TNotifyEvent OnClickCheck;

 protected:
  void DrawItem(int Index, TRect Rect, TOwnerDrawState State) override;
  void KeyPress(Char& Key) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  virtual void ClickCheck();

 private:
  // What an item carries besides its text and object.
  struct TItemState {
    String text;
    TObject* object = nullptr;
    TCheckBoxState state = cbUnchecked;
    bool enabled = true;
  };
  // Brings the item states in line with the items after inserts and deletes.
  void SyncStates();
  TItemState& StateOf(int Index);
  // The next state of a user's toggle.
  void ToggleByUser(int Index);

  std::vector<TItemState> FStates;
  bool FAllowGrayed = false;
  bool FFlat = true;
};

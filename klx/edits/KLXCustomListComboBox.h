// TKLXCustomListComboBox: the drop-down combo frame with a list of strings as
// its drop-down. The item chosen becomes the text; Escape puts back the text
// of the moment of opening; the closed combo steps through the items with
// the Up and Down keys and the mouse wheel. TListBoxHack is that list: it
// follows the mouse and a click accepts the item under it.
#pragma once
#include "klx/edits/KLXCustomExtCombo.h"

class TListBox;
class TStrings;

class TListBoxHack : public TListBox {
  ORV_CLASS(TListBoxHack, TListBox)

 public:
  explicit TListBoxHack(TComponent* AOwner);
  // The combo keeps the keyboard while the list shows.
  bool CanFocus() override { return false; }

 protected:
  void CreateParams(TCreateParams& Params) override { TListBox::CreateParams(Params); }
  void Dispatch(TMessage& Message) override;
};

class TKLXCustomListComboBox : public TKLXCustomExtCombo {
  ORV_CLASS(TKLXCustomListComboBox, TKLXCustomExtCombo)

 public:
  explicit TKLXCustomListComboBox(TComponent* AOwner);
  ~TKLXCustomListComboBox() override;

  int GetItemIndex() const { return FItemIndex; }
  // Takes item Value into the text as a choice of the user would.
  void SetItemIndex(int Value);
  TListBox* ListBox() const;
  TStrings* GetItems() const;
  // Takes anItem (when it is an item) as the choice.
  void SelectItem(const String& anItem);
  // Empties the items, the index and the text.
  void Clear() override;

  TNotifyEvent OnSelected;

 protected:
  void CreateControl() override;
  void InitControl() override;
  void UpdateControl() override;
  void DoAfterDropDown() override;
  void DoBeforeDropDown() override;
  void DoDropDownCancel() override;
  void DoDropDownAccept() override;
  void SelectNext() override;
  void SelectPrior() override;
  void Init() override;
  bool RepaintOnExit() override { return TKLXCustomExtCombo::RepaintOnExit() || FStyle == csDropDownList; }
  bool RepaintOnEnter() override { return TKLXCustomExtCombo::RepaintOnEnter() || FStyle == csDropDownList; }
  void AdjustTextRect() override;
  void Loaded() override;
  bool DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) override;
  void EditMouseDown(TMessage& Message) override;
  void Dispatch(TMessage& Message) override;

  int FItemIndex = -1;
  // The text when the list opened.
  String FSavedText;
  int FDropDownCount = 8;
  bool FSorted = false;
};

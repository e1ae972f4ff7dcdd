// TKLXCustomRadioGroup: a button group of radio buttons with at most one
// current item, ItemIndex.
#pragma once
#include "klx/controls/KLXCustomButtonGroup.h"

class TKLXCustomRadioGroup : public TKLXCustomButtonGroup {
  ORV_CLASS(TKLXCustomRadioGroup, TKLXCustomButtonGroup)

 public:
  explicit TKLXCustomRadioGroup(TComponent* AOwner);
  ~TKLXCustomRadioGroup() override;

  void SetButtonCount(int Count) override;
  void UpdateButtons() override;

  // A key one of the buttons got: it reaches the group's key events (the
  // button has done the dialog navigation already).
  void ButtonKey(UINT Msg, WPARAM Key, LPARAM KeyData);

  int GetItemIndex() const { return FResult; }
  void SetItemIndex(int Value);

 protected:
  void ButtonClicked(TKLXButtonControl* Sender) override;
  void ItemsChanged() override;
  void Dispatch(TMessage& Message) override;

 private:
  // Gives the focus on to the control after (or before) the group.
  void FocusNextOfParent();
};

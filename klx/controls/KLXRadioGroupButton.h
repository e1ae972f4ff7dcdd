// TKLXRadioGroupButton: the radio button a radio group makes for each of its
// items. It hands its keys and mouse messages on to the group, so that the
// group's events see them, and lets the group decide what may change.
#pragma once
#include "klx/controls/KLXRadioButton.h"

class TKLXCustomRadioGroup;

class TKLXRadioGroupButton : public TKLXRadioButton {
  ORV_CLASS(TKLXRadioGroupButton, TKLXRadioButton)

 public:
  explicit TKLXRadioGroupButton(TKLXCustomRadioGroup* Group);
  ~TKLXRadioGroupButton() override;

  bool CanModify() override;

 protected:
  void Dispatch(TMessage& Message) override;
  void ChangeScale(int, int) override {}

 private:
  TKLXCustomRadioGroup* FGroup;
};

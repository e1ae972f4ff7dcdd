// The radio button of a radio group.
#include "klx/controls/KLXRadioGroupButton.h"

#include "klx/controls/KLXCustomRadioGroup.h"

ORV_CLASS_IMPL(TKLXRadioGroupButton, TKLXRadioButton)

TKLXRadioGroupButton::TKLXRadioGroupButton(TKLXCustomRadioGroup* Group) : TKLXRadioButton(Group), FGroup(Group) {
  TControlStyle style = GetControlStyle();
  style.Include(csReplicatable);
  SetControlStyle(style);
  SetVisible(false);
  SetParentShowHint(false);
  SetTransparent(true);
  FGroup->RegisterButton(this);
  SetEnabled(FGroup->GetEnabled());
  SetParent(FGroup);
}

TKLXRadioGroupButton::~TKLXRadioGroupButton() { FGroup->UnRegisterButton(this); }

bool TKLXRadioGroupButton::CanModify() { return FGroup->CanModify(); }

void TKLXRadioGroupButton::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
      TKLXRadioButton::Dispatch(Message);
      // The group's key events see what its buttons get; the dialog keys
      // (Tab, Enter, Escape) did their work here and are not done twice.
      FGroup->ButtonKey(Message.Msg, Message.WParam, Message.LParam);
      return;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MOUSEMOVE:
      if (FGroup->HandleAllocated()) SendMessage(FGroup->GetHandle(), Message.Msg, Message.WParam, Message.LParam);
      TKLXRadioButton::Dispatch(Message);
      return;
    case WM_LBUTTONUP: {
      if (FGroup->OnMouseUp)
        FGroup->OnMouseUp(this, mbLeft, TShiftState{}, static_cast<short>(LOWORD(Message.LParam)),
                          static_cast<short>(HIWORD(Message.LParam)));
      TKLXRadioButton::Dispatch(Message);
      // A button that became checked without a click makes itself current.
      if (!ComponentState().Contains(csDesigning) && GetChecked()) {
        const auto& buttons = FGroup->Buttons();
        const int current = FGroup->GetItemIndex();
        if (current < 0 || current >= static_cast<int>(buttons.size()) ||
            buttons[static_cast<std::size_t>(current)] != this)
          Click();
      }
      return;
    }
    case WM_LBUTTONDBLCLK:
      TKLXRadioButton::Dispatch(Message);
      if (FGroup->OnDblClick) FGroup->OnDblClick(FGroup);
      return;
    default: TKLXRadioButton::Dispatch(Message);
  }
}

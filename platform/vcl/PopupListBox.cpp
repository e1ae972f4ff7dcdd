// TPopupListBox.
#include "platform/vcl/PopupListBox.h"

#include "platform/win/WinUser.h"

// Makes a list box a topmost popup that starts hidden and outside the tab order. CreateParams
// overrides the inherited window styles, and Dispatch answers WM_MOUSEACTIVATE itself, so a click
// still arrives but activates nothing.
TPopupListBox::TPopupListBox(TComponent* AOwner, const String& WinClassName)
    : TCustomListBox(AOwner), FWinClassName(WinClassName) {
  FTabStop = false;
  FVisible = false;
}

void TPopupListBox::CreateParams(TCreateParams& Params) {
  TCustomListBox::CreateParams(Params);
  Params.Style = WS_POPUP | WS_BORDER;
  Params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
  Params.WndParent = nullptr;
  Params.WinClassName = FWinClassName;
}

void TPopupListBox::Dispatch(TMessage& M) {
  if (M.Msg == WM_MOUSEACTIVATE) {
    M.Result = MA_NOACTIVATE;
    return;
  }
  TCustomListBox::Dispatch(M);
}

// TPopupListBox: a list box in a window of its own above everything else. It
// never takes the focus and is never activated, not even by a click, so that
// the control that opened it keeps the keyboard and moves its selection.
#pragma once
#include "platform/vcl/StdCtrls.h"

class TPopupListBox : public TCustomListBox {
 public:
  // `WinClassName` names the window class of the popup.
  TPopupListBox(TComponent* AOwner, const String& WinClassName);
  bool CanFocus() override { return false; }

 protected:
  bool CanBeTopLevel() const override { return true; }
  void CreateParams(TCreateParams& Params) override;
  void Dispatch(TMessage& M) override;

 private:
  String FWinClassName;
};

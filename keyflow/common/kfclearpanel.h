// TkfCustomTransparentPanel: a panel that can let its parent show through.
// Transparent, it paints only its bevels and border, erases nothing and
// passes invalidation on to its parent; in the form designer it looks and
// behaves opaque. The data navigator is built on it.
#pragma once
#include "platform/vcl/ExtCtrls.h"

class TkfCustomTransparentPanel : public TCustomPanel {
  ORV_CLASS(TkfCustomTransparentPanel, TCustomPanel)

 public:
  explicit TkfCustomTransparentPanel(TComponent* AOwner);

  bool GetTransparent() const { return FTransparent; }
  virtual void SetTransparent(bool Value);
  // Transparent and not in design mode: every transparent behaviour asks this.
  virtual bool IsTransparent();

  void Invalidate() override;
  void AlignControls(TControl* AControl, TRect& Rect) override;

 protected:
  // The window style is fixed when the window is made: a later change of
  // Transparent does not make the window again.
  void CreateParams(TCreateParams& Params) override;
  void Dispatch(TMessage& M) override;
  void Paint() override;

 private:
  bool FTransparent = false;
};

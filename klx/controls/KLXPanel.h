// Panels of the KLX controls. TKLXCustomPanel is a container that, when
// transparent, paints the part of its parent's background behind it through
// its bitmap effect and hands that background on to its own children.
// TKLXCustomBevelPanel frames the client area with a bevel, keeps aligned
// children inside it, can use the window's own border and shows a size grip.
#pragma once
#include <memory>

#include "klx/controls/KLXCustomControl.h"

class TKLXBevel;

class TKLXCustomPanel : public TKLXCustomControl {
  ORV_CLASS(TKLXCustomPanel, TKLXCustomControl)

 public:
  explicit TKLXCustomPanel(TComponent* AOwner);

  TBitmap* BackBitmap() override;
  bool BackBitmapCheck() override;
  // Copies the background behind dest (through the effect unless passed
  // by); false when there is none.
  bool BackDrawArea(TCanvas* Canvas, const TRect& dest, const TPoint& src, WORD flags) override;
  TPoint BackMapPoint(const TPoint& aValue) override;

  bool GetPanelLocked() const { return FLocked; }
  void SetPanelLocked(bool Value) { FLocked = Value; }

 protected:
  void Dispatch(TMessage& Message) override;

 private:
  bool FLocked = false;
};

class TKLXCustomBevelPanel : public TKLXCustomPanel {
  ORV_CLASS(TKLXCustomBevelPanel, TKLXCustomPanel)

 public:
  explicit TKLXCustomBevelPanel(TComponent* AOwner);
  ~TKLXCustomBevelPanel() override;

  virtual void CreateBevel();
  TKLXBevel* GetBevel() const { return FBevel.get(); }
  void SetBevel(TKLXBevel* Value);
  bool GetNoHandleUpdate() const { return FNoHandleUpdate; }
  void SetNoHandleUpdate(bool Value) { FNoHandleUpdate = Value; }

  int GetBevelExtent();
  int GetDoubleBevelExtent() { return 2 * GetBevelExtent(); }
  void GetBevelClientRect(TRect& R);

  void ObjectChange(TObject* Sender) override;
  void DoMouseEnter() override;
  void DoThemeChanged() override;
  void GetGripRect(TRect& R) override;
  TKLXBevel* GetFaceBevel() override;
  bool GetEmpty() override;
  void PaintFlatBorder() override;
  void PaintActiveBorder() override;

 protected:
  void Paint() override;
  void CreateParams(TCreateParams& Params) override;
  void AlignControls(TControl* AControl, TRect& Rect) override;
  void DoEnter() override;
  void Dispatch(TMessage& Message) override;

 private:
  void PaintGrip();

  std::unique_ptr<TKLXBevel> FBevel;
  bool FNoHandleUpdate = false;
};

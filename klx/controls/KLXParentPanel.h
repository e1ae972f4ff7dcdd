// TKLXCustomParentPanel: a bevel panel that keeps a picture of its own face
// in a buffer and offers it to its transparent children, which copy the part
// behind them instead of asking the panel to paint again.
#pragma once
#include <memory>

#include "klx/controls/KLXPanel.h"

class TKLXCustomParentPanel : public TKLXCustomBevelPanel {
  ORV_CLASS(TKLXCustomParentPanel, TKLXCustomBevelPanel)

 public:
  explicit TKLXCustomParentPanel(TComponent* AOwner);
  ~TKLXCustomParentPanel() override;

  // Rebuilds the buffer; without Force only when the panel outgrew it.
  virtual void UpdateBack(bool Force);

  void ObjectChange(TObject* Sender) override;
  void BackFXPassChanged() override;
  bool IsBackTransparent() override;
  void PaintBackground() override;
  bool GetEmpty() override;
  void ImageListChange(TObject* Sender) override;
  virtual HPALETTE GetPalette();

  TBitmap* BackBitmap() override;
  bool BackBitmapCheck() override;
  TPoint BackMapPoint(const TPoint& aValue) override;
  bool BackDrawArea(TCanvas* Canvas, const TRect& dest, const TPoint& src, WORD flags) override;
  void BackUpdate() override;

  bool Empty() { return GetEmpty(); }
  // The buffer, nil when the panel offers none.
  TBitmap* GetBackBuffer() const { return FBack.get(); }
  bool GetQuickDraw() const { return FQuickDraw; }
  void SetQuickDraw(bool Value) { FQuickDraw = Value; }
  bool GetFDSupport() const { return FFDSupport; }
  void SetFDSupport(bool Value);

 protected:
  void Paint() override;
  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Dispatch(TMessage& Message) override;
  // Frees the buffer and lets changes repaint again.
  void DropBack();
  // Replaces the buffer with the parent's background behind the panel; false
  // when there is none.
  bool TakeParentBack();
  // The client rectangle lies inside the buffer.
  bool BackCoversClient();

  std::unique_ptr<TBitmap> FBack;

 private:
  bool FQuickDraw = false;
  bool FFDSupport = false;
};

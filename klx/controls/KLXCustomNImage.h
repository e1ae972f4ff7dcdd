// TKLXCustomNImage: shows a bitmap, its own or another image control's, by
// the placement style and a transparency mode, through the background effect.
// TKLXNImage publishes it.
#pragma once
#include <memory>

#include "klx/controls/KLXBaseImage.h"

class TKLXTransparent;

class TKLXCustomNImage : public TKLXBaseImage {
  ORV_CLASS(TKLXCustomNImage, TKLXBaseImage)

 public:
  explicit TKLXCustomNImage(TComponent* AOwner);
  ~TKLXCustomNImage() override;

  // The linked control's bitmap when Control is set, else the own one.
  virtual TBitmap* GetBitmap();
  bool AdjustImageSize() override;
  bool IsBlank() override;

  TBitmap* GetOwnBitmap() const { return FBitmap.get(); }
  void SetBitmap(TBitmap* Value);
  TKLXCustomNImage* GetControl() const { return FControl; }
  void SetControl(TKLXCustomNImage* Value);
  TKLXTransparent* GetTransparentStyle() const { return FTransparentStyle.get(); }
  void SetTransparentStyle(TKLXTransparent* Value);

 protected:
  void Paint() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  std::unique_ptr<TBitmap> FBitmap;
  TKLXCustomNImage* FControl = nullptr;
  std::unique_ptr<TKLXTransparent> FTransparentStyle;
};

class TKLXNImage : public TKLXCustomNImage {
  ORV_CLASS(TKLXNImage, TKLXCustomNImage)

 public:
  using TKLXCustomNImage::TKLXCustomNImage;
};

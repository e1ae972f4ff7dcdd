// TJPEGImage: JPEG pictures, decoded into 24-bit pixels and encoded with the
// compression quality when saved.
#pragma once
#include "platform/gdi/Surface.h"
#include "platform/vcl/Graphics.h"

using TJPEGQualityRange = int;  // 1..100

class TJPEGImage : public TGraphic {
  ORV_CLASS(TJPEGImage, TGraphic)

 public:
  static constexpr TJPEGQualityRange DefaultQuality = 90;

  TJPEGImage() = default;

  void Assign(const TPersistent* Source) override;

  bool GetEmpty() const override { return FPixels.width == 0 || FPixels.height == 0; }
  int GetWidth() const override { return FPixels.width; }
  int GetHeight() const override { return FPixels.height; }
  // JPEG pictures take their size from their data.
  void SetWidth(int Value) override;
  void SetHeight(int Value) override;

  void LoadFromStream(TStream* Stream) override;
  void SaveToStream(TStream* Stream) override;

  TJPEGQualityRange GetCompressionQuality() const { return FQuality; }
  void SetCompressionQuality(TJPEGQualityRange Value);
  const TSurface& GetPixels() const { return FPixels; }

 protected:
  void Draw(TCanvas* ACanvas, const TRect& Rect) override;
  void AssignTo(TPersistent* Dest) const override;

 private:
  TSurface FPixels;
  TJPEGQualityRange FQuality = DefaultQuality;
};

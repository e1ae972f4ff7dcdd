// TIcon: icon pictures in the ICO format. An icon file holds one or more
// images (16, 24, 32, 48 pixels ...); each is kept as 32-bit pixels with
// straight alpha, where the alpha comes from the image's own alpha channel
// or, for images without one, from its AND mask. The icon shows the 32-pixel
// image when the file has one, else the first.
#pragma once
#include <vector>

#include "platform/gdi/Surface.h"
#include "platform/vcl/Graphics.h"

class TIcon : public TGraphic {
  ORV_CLASS(TIcon, TGraphic)

 public:
  TIcon() = default;

  void Assign(const TPersistent* Source) override;

  bool GetEmpty() const override { return FImages.empty(); }
  int GetWidth() const override;
  int GetHeight() const override;
  // A new size starts a new, fully transparent single image.
  void SetWidth(int Value) override { SetSize(Value, GetHeight()); }
  void SetHeight(int Value) override { SetSize(GetWidth(), Value); }
  void SetSize(int AWidth, int AHeight) override;
  bool GetTransparent() const override { return true; }

  // Reads an ICO file (images stored as device-independent bitmaps with AND
  // masks, or as PNG data); writes every image as a 32-bit bitmap with alpha
  // and an AND mask.
  void LoadFromStream(TStream* Stream) override;
  void SaveToStream(TStream* Stream) override;

  // The images of the icon and the one it shows.
  int GetImageCount() const { return static_cast<int>(FImages.size()); }
  const TSurface& GetImage(int Index) const;
  const TSurface& GetCurrentImage() const;
  // Replaces the images by one image.
  void SetImage(const TSurface& Pixels);
  void AddImage(const TSurface& Pixels);

 protected:
  void Draw(TCanvas* ACanvas, const TRect& Rect) override;
  void AssignTo(TPersistent* Dest) const override;

 private:
  std::vector<TSurface> FImages;
  int FCurrent = 0;
  void ChooseCurrent();
};

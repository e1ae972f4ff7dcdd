// TPngImage: PNG pictures with alpha. The image is kept as 32-bit pixels with
// straight alpha; a palette image also keeps its palette and indices so that
// saving writes it back as a palette image. Text chunks are kept and written.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "platform/gdi/Surface.h"
#include "platform/vcl/Graphics.h"

class TPngImage : public TGraphic {
  ORV_CLASS(TPngImage, TGraphic)

 public:
  TPngImage() = default;

  void Assign(const TPersistent* Source) override;

  bool GetEmpty() const override { return FPixels.width == 0 || FPixels.height == 0; }
  int GetWidth() const override { return FPixels.width; }
  int GetHeight() const override { return FPixels.height; }
  // A new size starts a new, fully transparent image.
  void SetWidth(int Value) override { SetSize(Value, GetHeight()); }
  void SetHeight(int Value) override { SetSize(GetWidth(), Value); }
  void SetSize(int AWidth, int AHeight) override;
  bool GetTransparent() const override { return FHasAlpha; }

  // Reads one complete PNG datastream and leaves the stream after its IEND chunk.
  void LoadFromStream(TStream* Stream) override;
  void SaveToStream(TStream* Stream) override;

  // The pixels (0xAARRGGBB, straight alpha, top row first).
  const TSurface& GetPixels() const { return FPixels; }
  // Replaces the image; the alpha of the pixels is kept.
  void SetPixels(const TSurface& Pixels);
  bool HasAlpha() const { return FHasAlpha; }

  // Text chunks (keyword and UTF-8 text) in file order.
  const std::vector<std::pair<std::string, std::string>>& GetTexts() const { return FTexts; }
  void AddText(const std::string& Keyword, const std::string& Text);

 protected:
  void Draw(TCanvas* ACanvas, const TRect& Rect) override;
  // To a bitmap: 32 bits with its alpha defined when the picture has alpha, else 24 bits.
  void AssignTo(TPersistent* Dest) const override;

 private:
  TSurface FPixels;
  bool FHasAlpha = false;
  std::vector<std::uint32_t> FPalette;
  std::vector<std::uint8_t> FIndices;
  std::vector<std::pair<std::string, std::string>> FTexts;
};

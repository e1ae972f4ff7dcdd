// A picture of the SKY controls as stored data gives it
// (TGDIPPicture::LoadFromStream): decoded by the drawing library (PNG, JPEG,
// GIF, BMP, ICO), measured and drawn onto a small canvas.
#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/Surface.h"
#include "platform/rtl/Exceptions.h"
#include "sky/visual/SkyGDIPPicture.h"

namespace {
constexpr int kCanvas = 32;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orv::fuzz::TInputStream input(data, size);
  TGDIPPicture picture;
  try {
    picture.LoadFromStream(&input);
  } catch (const Exception&) {
    return 0;
  }
  if (picture.GetWidth() < 0 || picture.GetHeight() < 0) std::abort();
  TSurface surface(kCanvas, kCanvas);
  HDC dc = CreateSurfaceDC(&surface);
  TCanvas canvas;
  canvas.SetHandle(dc);
  canvas.StretchDraw(TRect{0, 0, kCanvas, kCanvas}, &picture);
  canvas.Draw(1, 1, &picture);
  canvas.SetHandle(nullptr);
  DeleteDC(dc);
  return 0;
}

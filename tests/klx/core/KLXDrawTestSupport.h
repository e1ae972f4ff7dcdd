// Helpers of the KLX drawing tests: a component that publishes the drawing
// setting objects (for form-data round trips) and pixel access to bitmaps.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/classes/Components.h"
#include "platform/vcl/Graphics.h"

class TKLXGradient;
class TKLXWave;

namespace klxtest {

class TDrawHolder : public TComponent {
  ORV_CLASS(TDrawHolder, TComponent)

 public:
  explicit TDrawHolder(TComponent* owner);
  ~TDrawHolder() override;
  TKLXGradient* GetGradient() const { return FGradient.get(); }
  void SetGradient(TKLXGradient* value);
  TKLXWave* GetWave() const { return FWave.get(); }
  void SetWave(TKLXWave* value);

 private:
  std::unique_ptr<TKLXGradient> FGradient;
  std::unique_ptr<TKLXWave> FWave;
};

// Writes `source` as form data and reads it into a fresh holder.
std::unique_ptr<TDrawHolder> RoundTrip(TDrawHolder* source);

// A 32-bit bitmap of the given size filled with `fill`.
std::unique_ptr<TBitmap> SolidBitmap(int w, int h, TColor fill);
// The colour of a pixel as 0x00BBGGRR.
TColor PixelAt(TBitmap* bmp, int x, int y);

}  // namespace klxtest

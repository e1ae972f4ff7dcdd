/*
 * Gives the drawing tests a component to stream and bitmaps to paint on and inspect. The holder
 * owns one gradient and one wave for its whole life and publishes both, which lets the form-data
 * writer and reader reach them. A round trip registers the class, writes the source to memory and
 * reads it into a second holder that the caller owns. The bitmap helpers work as a pair: one makes
 * a filled 32-bit canvas, the other reads back what was painted.
 */
#include "tests/klx/core/KLXDrawTestSupport.h"

#include "klx/core/KLXGradient.h"
#include "klx/core/KLXWave.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/Filer.h"
#include "platform/rtl/Streams.h"

namespace klxtest {

ORV_COMPONENT_IMPL_PUBLISHED(TDrawHolder, TComponent) {
  p.Object("Gradient", &TDrawHolder::GetGradient, &TDrawHolder::SetGradient)
      .Object("Wave", &TDrawHolder::GetWave, &TDrawHolder::SetWave);
}

TDrawHolder::TDrawHolder(TComponent* owner)
    : TComponent(owner), FGradient(new TKLXGradient(this)), FWave(new TKLXWave(this)) {}

TDrawHolder::~TDrawHolder() = default;

// Copies the settings into the owned object, so the caller keeps its own and the pointer returned
// by the getter stays the same.
void TDrawHolder::SetGradient(TKLXGradient* value) { FGradient->Assign(value); }
void TDrawHolder::SetWave(TKLXWave* value) { FWave->Assign(value); }

std::unique_ptr<TDrawHolder> RoundTrip(TDrawHolder* source) {
  RegisterClass(TDrawHolder::StaticClass());
  TMemoryStream stream;
  WriteComponentToStream(&stream, source);
  // Writing leaves the position at the end of the data, so reading must start from a rewound
  // stream.
  stream.SetPosition(0);
  auto copy = std::make_unique<TDrawHolder>(nullptr);
  ReadComponentFromStream(&stream, copy.get());
  return copy;
}

std::unique_ptr<TBitmap> SolidBitmap(int w, int h, TColor fill) {
  auto bmp = std::make_unique<TBitmap>();
  bmp->SetPixelFormat(pf32bit);
  bmp->SetSize(w, h);
  bmp->GetCanvas()->GetBrush()->SetColor(fill);
  bmp->GetCanvas()->FillRect(TRect{0, 0, w, h});
  return bmp;
}

TColor PixelAt(TBitmap* bmp, int x, int y) {
  // The byte layout used below holds for 32-bit bitmaps alone, so other formats go through the
  // canvas.
  if (bmp->GetPixelFormat() != pf32bit) return ColorToRGB(bmp->GetCanvas()->GetPixel(x, y));
  const auto* row = static_cast<const std::uint8_t*>(bmp->GetScanLine(y)) + 4 * x;
  // A pixel is stored as blue, green, red. The bytes 0, 0, 255 therefore give 0x0000FF, which is
  // clRed.
  return static_cast<TColor>(row[2] | (row[1] << 8) | (row[0] << 16));
}

}  // namespace klxtest

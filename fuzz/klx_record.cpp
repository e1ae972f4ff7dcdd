// The parts of the KLX list forms: item records, the images of a strip (the
// old "Bitmap" form property) and the bitmap, strings and sound blocks. The
// first byte picks what reads the rest (bits 0-2: a record of image strips,
// bitmaps, sounds or strings, the strip images, a bitmap, strings or sound
// block), whether the images and blocks are compressed (bit 3) and whether
// the strip is masked (bit 4); for the strip images a second byte gives its
// cell size (width and height, 1 to 16 each). What loads must save, and what
// it saves must load again and save to the same bytes.
#include "fuzz/FuzzSupport.h"
#include "fuzz/KLXFuzzSupport.h"
#include "klx/core/KLXWave.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Lists.h"
#include "platform/vcl/Graphics.h"

using orv::fuzz::Check;
using orv::fuzz::Contents;

namespace {

void Record(BYTE kind, const std::uint8_t* data, std::size_t size) {
  orv::fuzz::TInputStream input(data, size);
  auto item = orv::fuzz::NewListItem(kind);
  try {
    item->ReadItemData(&input);
  } catch (const Exception&) {
    return;
  }
  TMemoryStream first;
  item->WriteItemData(&first);
  first.SetPosition(0);
  auto again = orv::fuzz::NewListItem(kind);
  again->ReadItemData(&first);
  Check(first.GetPosition() == first.GetSize(), "a saved record reloads to its end");
  TMemoryStream second;
  again->WriteItemData(&second);
  Check(Contents(first) == Contents(second), "a saved record saves again to the same bytes");
}

std::unique_ptr<TKLXImageListItem> NewStrip(BYTE cell, bool compressed, bool masked) {
  auto strip = std::make_unique<TKLXImageListItem>((cell & 15) + 1, (cell >> 4) + 1);
  strip->SetCompressed(compressed);
  strip->SetMasked(masked);
  return strip;
}

void StripImages(bool compressed, bool masked, const std::uint8_t* data, std::size_t size) {
  if (size < 1) return;
  const BYTE cell = data[0];
  orv::fuzz::TInputStream input(data + 1, size - 1);
  auto strip = NewStrip(cell, compressed, masked);
  try {
    strip->ReadImages(&input);
  } catch (const Exception&) {
    Check(strip->GetCount() == 0, "a strip whose images fail to load is empty");
    return;
  }
  Check(strip->GetUsedWidth() == strip->GetCount() * strip->GetWidth(), "the images fill the strip");
  TMemoryStream first;
  strip->WriteImages(&first);
  first.SetPosition(0);
  auto again = NewStrip(cell, compressed, masked);
  again->ReadImages(&first);
  Check(again->GetCount() == strip->GetCount(), "saved images reload with their count");
  TMemoryStream second;
  again->WriteImages(&second);
  Check(Contents(first) == Contents(second), "saved images save again to the same bytes");
}

void BitmapBlock(bool compressed, const std::uint8_t* data, std::size_t size) {
  orv::fuzz::TInputStream input(data, size);
  TBitmap bitmap;
  try {
    KLXReadBitmapBlock(&input, &bitmap, compressed);
  } catch (const Exception&) {
    return;
  }
  TMemoryStream saved;
  KLXWriteBitmapBlock(&saved, &bitmap, compressed, -1);
  saved.SetPosition(0);
  TBitmap again;
  KLXReadBitmapBlock(&saved, &again, compressed);
  Check(again.GetWidth() == bitmap.GetWidth() && again.GetHeight() == bitmap.GetHeight(),
        "a saved bitmap block reloads at its size");
}

void StringsBlock(bool compressed, const std::uint8_t* data, std::size_t size) {
  orv::fuzz::TInputStream input(data, size);
  TStringList strings;
  try {
    KLXReadStringsBlock(&input, &strings, compressed);
  } catch (const Exception&) {
    return;
  }
  TMemoryStream saved;
  KLXWriteStringsBlock(&saved, &strings, compressed);
  saved.SetPosition(0);
  TStringList again;
  KLXReadStringsBlock(&saved, &again, compressed);
  Check(again.GetCount() == strings.GetCount(), "a saved strings block reloads with its line count");
}

void WaveBlock(bool compressed, const std::uint8_t* data, std::size_t size) {
  orv::fuzz::TInputStream input(data, size);
  TKLXWave wave(nullptr);
  try {
    KLXReadWaveBlock(&input, &wave, compressed);
  } catch (const Exception&) {
    return;
  }
  wave.GetInfo();
  TMemoryStream saved;
  KLXWriteWaveBlock(&saved, &wave, compressed);
  saved.SetPosition(0);
  TKLXWave again(nullptr);
  KLXReadWaveBlock(&saved, &again, compressed);
  Check(again.GetSize() == wave.GetSize(), "a saved sound block reloads at its size");
  if (!wave.GetEmpty()) {
    TMemoryStream* a = wave.GetMemoryWave();
    TMemoryStream* b = again.GetMemoryWave();
    Check(Contents(*a) == Contents(*b), "a saved sound block reloads the same bytes");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int what = data[0] & 7;
  const bool compressed = (data[0] & 8) != 0, masked = (data[0] & 16) != 0;
  ++data, --size;
  switch (what) {
    case 0: Record(KLXImageListKind, data, size); break;
    case 1: Record(KLXBitmapListKind, data, size); break;
    case 2: Record(KLXWaveListKind, data, size); break;
    case 3: Record(KLXStringListKind, data, size); break;
    case 4: StripImages(compressed, masked, data, size); break;
    case 5: BitmapBlock(compressed, data, size); break;
    case 6: StringsBlock(compressed, data, size); break;
    default: WaveBlock(compressed, data, size); break;
  }
  return 0;
}

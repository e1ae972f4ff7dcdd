// WAV sounds: the first byte picks the reader of the rest (0: TKLXWave's
// LoadFromStream, 1: LoadFromStreamEx, 2: LoadCompressedFromStream, 3: the
// WAV image parser alone). A sound that loads holds exactly the bytes read,
// and saves in the same form to bytes that load again the same; the parser's
// data chunk lies inside the image.
#include "fuzz/FuzzSupport.h"
#include "fuzz/KLXFuzzSupport.h"
#include "klx/core/KLXWave.h"
#include "platform/rtl/Exceptions.h"
#include "platform/win/MMSystem.h"

using orv::fuzz::Bytes;
using orv::fuzz::Check;
using orv::fuzz::Contents;

namespace {

void Parse(const std::uint8_t* data, std::size_t size) {
  TWaveLayout layout;
  if (ParseWaveImage(data, size, layout) != TWaveParse::Ok) return;
  Check(layout.dataOffset <= size && layout.dataSize <= size - layout.dataOffset, "the data chunk lies in the image");
  Check(layout.dataOffset != 0 || layout.dataSize == 0, "no data chunk, no data");
}

void Load(int form, const std::uint8_t* data, std::size_t size) {
  orv::fuzz::TInputStream input(data, size);
  TKLXWave wave(nullptr);
  try {
    switch (form) {
      case 0: wave.LoadFromStream(&input); break;
      case 1: wave.LoadFromStreamEx(&input); break;
      default: wave.LoadCompressedFromStream(&input); break;
    }
  } catch (const Exception&) {
    Check(wave.GetEmpty(), "a sound that fails to load keeps what it had");
    return;
  }
  wave.GetInfo();
  if (form == 0 && !wave.GetEmpty())
    Check(Contents(*wave.GetMemoryWave()) == Bytes(data, data + size), "a sound holds the bytes it was loaded from");
  TMemoryStream saved;
  switch (form) {
    case 0: wave.SaveToStream(&saved); break;
    case 1: wave.SaveToStreamEx(&saved); break;
    default: wave.SaveCompressedToStream(&saved); break;
  }
  saved.SetPosition(0);
  TKLXWave again(nullptr);
  switch (form) {
    case 0: again.LoadFromStream(&saved); break;
    case 1: again.LoadFromStreamEx(&saved); break;
    default: again.LoadCompressedFromStream(&saved); break;
  }
  Check(again.GetEmpty() == wave.GetEmpty(), "a saved sound reloads");
  if (!wave.GetEmpty())
    Check(Contents(*again.GetMemoryWave()) == Contents(*wave.GetMemoryWave()), "a saved sound reloads the same bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int form = data[0] & 3;
  ++data, --size;
  if (form == 3)
    Parse(data, size);
  else
    Load(form, data, size);
  return 0;
}

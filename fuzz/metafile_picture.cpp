// Metafile files as a picture property loads them: TMetafile reads the bytes
// with LoadFromStream and draws them into a small bitmap (every record played
// through the drawing calls), a small picture is also recorded for its
// handle; what loads saves unchanged and loads again with the same size.
// Records that claim more points, characters, bitmap bits, objects or saved
// states than they hold must not take memory for the claim (the fuzzer's
// memory limit catches one that does).
#include <cstdlib>
#include <cstring>

#include "fuzz/FuzzSupport.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Graphics.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orv::fuzz::TInputStream input(data, size);
  TMetafile picture;
  try {
    picture.LoadFromStream(&input);
  } catch (const Exception&) {
    return 0;  // not a metafile, or its header is damaged
  }
  TBitmap target;
  target.SetSize(48, 32);
  target.GetCanvas()->StretchDraw(TRect{0, 0, 48, 32}, &picture);
  if (static_cast<std::int64_t>(picture.GetWidth()) * picture.GetHeight() <= 4096) picture.GetHandle();
  TMemoryStream saved;
  picture.SaveToStream(&saved);
  if (saved.GetSize() > static_cast<Int64>(size) || std::memcmp(saved.GetMemory(), data, saved.GetSize()) != 0)
    std::abort();
  saved.SetPosition(0);
  TMetafile reloaded;
  reloaded.LoadFromStream(&saved);
  if (reloaded.GetMMWidth() != picture.GetMMWidth() || reloaded.GetMMHeight() != picture.GetMMHeight()) std::abort();
  return 0;
}

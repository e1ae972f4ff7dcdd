// The form data of the PNG image list ("Bitmap": marker, count, PNG
// datastreams), read as form loading reads it. A list that loads must write
// its images and read them back to the same count.
#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "klx/controls/KLXPNGImageList.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orv::fuzz::TInputStream input(data, size);
  TKLXPNGImageList list(nullptr);
  try {
    list.ReadImg(&input);
  } catch (const Exception&) {
    return 0;
  }
  TMemoryStream saved;
  list.WriteImg(&saved);
  saved.SetPosition(0);
  TKLXPNGImageList reloaded(nullptr);
  reloaded.ReadImg(&saved);
  if (reloaded.GetPngCount() != list.GetPngCount() || reloaded.GetCount() != list.GetCount()) std::abort();
  return 0;
}

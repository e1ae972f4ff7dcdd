// The buffer stream format of the KLX item buffers: the first byte picks the
// buffer (the LIFO buffer or the cursor list), the rest is the stream as
// LoadFromStream reads it. A stream that loads must save with the records it
// loaded, and the saved stream must load to the same count.
#include <cstdlib>
#include <memory>

#include "fuzz/FuzzSupport.h"
#include "klx/core/KLXBuffer.h"
#include "klx/core/KLXList.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

namespace {
std::unique_ptr<TKLXBuffer> MakeBuffer(bool list) {
  std::unique_ptr<TKLXBuffer> buffer;
  if (list)
    buffer = std::make_unique<TKLXList>(nullptr);
  else
    buffer = std::make_unique<TKLXDynLIFOBuffer>(nullptr);
  // Every loaded item is a block from malloc; the list never frees its
  // items itself, so both free them when they go.
  buffer->SetOnDestroyItem([](TObject*, void* item) { std::free(item); });
  return buffer;
}

void FreeAll(TKLXBuffer& buffer) {
  if (auto* list = dynamic_cast<TKLXList*>(&buffer)) list->First();
  while (!buffer.IsEmpty()) std::free(buffer.Get());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool list = (data[0] & 1) != 0;
  orv::fuzz::TInputStream input(data + 1, size - 1);
  auto buffer = MakeBuffer(list);
  try {
    buffer->LoadFromStream(&input);
  } catch (const Exception&) {
    FreeAll(*buffer);
    return 0;  // a record that runs past the end is refused with a message
  }
  // Sizes of the saved records are unknown here; save them empty.
  TMemoryStream saved;
  buffer->SaveToStream(&saved);
  saved.SetPosition(0);
  auto reloaded = MakeBuffer(list);
  reloaded->LoadFromStream(&saved);
  if (reloaded->GetCount() != buffer->GetCount()) std::abort();
  FreeAll(*reloaded);
  FreeAll(*buffer);
  return 0;
}

// TKLXStack.
#include "klx/core/KLXStack.h"

// Peeks at the top by taking it off and putting it back.
ORV_CLASS_IMPL(TKLXStack, TKLXDynLIFOBuffer)

TObject* TKLXStack::Top() {
  if (IsEmpty()) return nullptr;
  void* item = Get();
  Put(item);
  return static_cast<TObject*>(item);
}

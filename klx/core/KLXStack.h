// TKLXStack: a stack on the growing LIFO buffer; a full stack in circle
// mode drops its oldest item.
#pragma once
#include "klx/core/KLXBuffer.h"

class TKLXStack : public TKLXDynLIFOBuffer {
  ORV_CLASS(TKLXStack, TKLXDynLIFOBuffer)

 public:
  explicit TKLXStack(TPersistent* AOwner) : TKLXDynLIFOBuffer(AOwner) {}

  bool Push(void* item) { return Put(item); }
  // Takes the top item and disposes of it.
  void Pop() {
    if (!IsEmpty()) DestroyItem(Get());
  }
  // The top item, left on the stack.
  TObject* Top();
  // Takes the top item and hands it to the caller.
  TObject* ExtractTop() { return static_cast<TObject*>(Get()); }
};

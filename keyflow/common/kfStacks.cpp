/*
 * Builds a last-in, first-out stack on a list: push appends at the end, and pop reads the last
 * entry before deleting it. An empty stack pops as an empty text or nullptr, so only count tells
 * that from a pushed empty item.
 */
#include "keyflow/common/kfStacks.h"

#include "platform/rtl/Lists.h"

ORV_CLASS_IMPL(TStackStr, TObject)
ORV_CLASS_IMPL(TStackPtr, TObject)

TStackStr::TStackStr() : list(std::make_unique<TStringList>()) {}

TStackStr::~TStackStr() = default;

int TStackStr::count() const { return list->GetCount(); }

void TStackStr::push(const String& s) { list->Add(s); }

String TStackStr::pop() {
  const int n = list->GetCount();
  if (n == 0) return String();
  String s = list->Get(n - 1);
  list->Delete(n - 1);
  return s;
}

TStackPtr::TStackPtr() : list(std::make_unique<TList>()) {}

TStackPtr::~TStackPtr() = default;

int TStackPtr::count() const { return list->GetCount(); }

void TStackPtr::push(void* s) { list->Add(s); }

void* TStackPtr::pop() {
  const int n = list->GetCount();
  if (n == 0) return nullptr;
  void* p = list->Get(n - 1);
  list->Delete(n - 1);
  return p;
}

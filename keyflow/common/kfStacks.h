// Two small stacks of the filter parser: one of texts (the grammar's
// symbols) and one of pointers (the nodes built so far).
#pragma once
#include <memory>

#include "platform/rtl/Objects.h"
#include "platform/rtl/RtlString.h"

class TStringList;
class TList;

class TStackStr : public TObject {
  ORV_CLASS(TStackStr, TObject)

 public:
  TStackStr();
  ~TStackStr() override;
  int count() const;
  void push(const String& s);
  // The last text pushed, removed; empty when the stack is empty.
  String pop();

 private:
  std::unique_ptr<TStringList> list;
};

// Holds its items without owning them.
class TStackPtr : public TObject {
  ORV_CLASS(TStackPtr, TObject)

 public:
  TStackPtr();
  ~TStackPtr() override;
  int count() const;
  void push(void* s);
  // The last item pushed, removed; nullptr when the stack is empty.
  void* pop();

 private:
  std::unique_ptr<TList> list;
};

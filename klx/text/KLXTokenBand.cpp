// The token band and the owning object list.
#include "klx/text/KLXTokenBand.h"

#include <algorithm>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtilsConvert.h"

ORV_CLASS_IMPL(TKLXTokenBand, TObject)
ORV_CLASS_IMPL(TKLXListObjects, TObject)

namespace {

[[noreturn]] void ListIndexError(Integer index) {
  throw EListError(u"List index out of bounds (" + IntToStr(index) + u")");
}

}  // namespace

// ---- TKLXTokenBand ----

TKLXTokenBand::~TKLXTokenBand() { Clear(); }

void TKLXTokenBand::Clear() {
  for (TKLXToken* t : FList) delete t;
  FList.clear();
  FPos = kBeforeFirst;
}

void TKLXTokenBand::Add(TKLXToken* aToken) {
  if (aToken) FList.push_back(aToken);
}

void TKLXTokenBand::Append(std::vector<TKLXToken*>&& aTokens) {
  std::erase(aTokens, nullptr);
  if (FList.empty()) {
    FList = std::move(aTokens);
  } else {
    FList.insert(FList.end(), aTokens.begin(), aTokens.end());
  }
  aTokens.clear();
}

void TKLXTokenBand::Insert(TKLXToken* aToken) {
  if (!aToken) return;
  if (FPos == kBeforeFirst) {
    FList.insert(FList.begin(), aToken);
  } else if (FPos == kAfterLast || FPos >= GetCount()) {
    FList.push_back(aToken);
    FPos = GetCount() - 1;
  } else {
    FList.insert(FList.begin() + FPos, aToken);
  }
}

void TKLXTokenBand::Remove() {
  if (FPos < 0 || FPos >= GetCount()) {
    FPos = kAfterLast;
    return;
  }
  FList.erase(FList.begin() + FPos);
  if (FPos >= GetCount()) FPos = kAfterLast;
}

void TKLXTokenBand::Next() {
  if (FList.empty() || FPos == kAfterLast) return;
  FPos = FPos >= GetCount() - 1 ? kAfterLast : FPos + 1;
}

void TKLXTokenBand::Prev() {
  if (FList.empty() || FPos == kBeforeFirst) return;
  FPos = FPos == kAfterLast ? GetCount() - 1 : FPos - 1;
}

void TKLXTokenBand::First() {
  if (!FList.empty()) FPos = 0;
}

void TKLXTokenBand::Last() {
  if (!FList.empty()) FPos = GetCount() - 1;
}

TKLXToken* TKLXTokenBand::GetCurrent() const {
  if (FPos < 0) return nullptr;
  if (FPos >= GetCount()) ListIndexError(FPos);
  return FList[FPos];
}

// ---- TKLXListObjects ----

TKLXListObjects::~TKLXListObjects() { Clear(); }

void TKLXListObjects::Clear() {
  if (!FItems) return;
  for (Integer i = GetCount() - 1; i >= 0; --i) {
    TObject* item = (*FItems)[i];
    if (!item) continue;
    (*FItems)[i] = nullptr;
    DisposeItem(item);
  }
  FItems.reset();
}

Integer TKLXListObjects::Add(TObject* Obj) {
  if (!FItems) FItems = std::make_unique<std::vector<TObject*>>();
  FItems->push_back(Obj);
  return GetCount() - 1;
}

TObject*& TKLXListObjects::At(Integer index) const {
  if (!FItems || index < 0 || index >= GetCount()) ListIndexError(index);
  return (*FItems)[index];
}

void TKLXListObjects::PutItem(Integer index, TObject* aObject) {
  TObject*& slot = At(index);
  if (slot) DisposeItem(slot);
  slot = aObject;
}

TObject* TKLXListObjects::GetItem(Integer index) const { return At(index); }

void TKLXListObjects::DisposeItem(TObject* aObject) { delete aObject; }

void TKLXListObjects::Remove(TObject* Obj) {
  if (!FItems) return;
  auto it = std::find(FItems->begin(), FItems->end(), Obj);
  if (it != FItems->end()) FItems->erase(it);
}

TObject* TKLXListObjects::RemoveLast() {
  if (!FItems || FItems->empty()) return nullptr;
  TObject* last = FItems->back();
  FItems->pop_back();
  return last;
}

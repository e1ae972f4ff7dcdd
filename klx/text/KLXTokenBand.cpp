// The token band and the owning object list.
#include "klx/text/KLXTokenBand.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtilsConvert.h"

// Stores tokens in one array with a movable gap, so that edits near the cursor shift few pointers,
// and implements a list that owns its objects. Callers' indices leave the gap out; slots behind it
// are reached by adding its length. Insert and Remove first bring the gap to the cursor, then fill
// or widen it. Released tokens keep their places as null slots, with FReleased marking where the
// live ones begin.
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
  // Gap slots may still hold pointers to tokens that were moved or handed to a caller by Remove.
  // Dropping them first keeps the loop from freeing those tokens.
  CloseGap();
  for (TKLXToken* t : FList) delete t;
  FList.clear();
  FReleased = 0;
  FPos = kBeforeFirst;
}

void TKLXTokenBand::Release(Integer aBelow) {
  const size_t end = static_cast<size_t>(std::clamp<Integer>(aBelow, 0, GetCount()));
  // Starting at FReleased frees each token once; a repeated or lower bound does nothing.
  for (size_t i = FReleased; i < end; ++i) {
    // With a gap of 64 slots at index 3, token 5 lies in slot 69.
    TKLXToken*& slot = FList[i < FGapBegin ? i : i + GapLength()];
    delete slot;
    slot = nullptr;
  }
  FReleased = std::max(FReleased, end);
}

void TKLXTokenBand::ReleasedTokenRead(Integer aIndex) {
  std::fprintf(stderr, "token band: token %d read after it was released\n", static_cast<int>(aIndex));
  std::abort();
}

// The vector counts slots, not tokens, so the gap's length is added.
void TKLXTokenBand::Reserve(Integer aCount) { FList.reserve(static_cast<size_t>(aCount) + GapLength()); }

// Shifts only the tokens between the old and the new place. Moving the gap [2, 4) to index 5
// copies slots 4 to 6 into 2 to 4 and leaves the gap at [5, 7). Vacated slots keep stale pointers
// that no longer count.
void TKLXTokenBand::MoveGap(size_t aIndex) {
  if (aIndex < FGapBegin) {
    // The tokens from aIndex up to the gap move behind it.
    std::move_backward(FList.begin() + aIndex, FList.begin() + FGapBegin, FList.begin() + FGapEnd);
  } else if (aIndex > FGapBegin) {
    // The tokens after the gap up to aIndex move in front of it.
    const size_t n = aIndex - FGapBegin;
    std::move(FList.begin() + FGapEnd, FList.begin() + FGapEnd + n, FList.begin() + FGapBegin);
  }
  const size_t length = GapLength();
  FGapBegin = aIndex;
  FGapEnd = aIndex + length;
}

void TKLXTokenBand::CloseGap() {
  if (GapLength() == 0) return;
  FList.erase(FList.begin() + FGapBegin, FList.begin() + FGapEnd);
  FGapBegin = FGapEnd = FList.size();
}

void TKLXTokenBand::OpenGap() {
  if (GapLength() > 0) return;
  // As long as an eighth of the band (at least 64 slots): insertions near
  // each other then move nothing.
  const size_t grow = std::max<size_t>(64, FList.size() / 8);
  // The slots open at FGapBegin, so Insert calls MoveGap first even when the gap is empty. A band
  // of 100 slots gains 64, one of 8000 gains 1000.
  FList.insert(FList.begin() + static_cast<std::ptrdiff_t>(FGapBegin), grow, nullptr);
  FGapEnd = FGapBegin + grow;
}

void TKLXTokenBand::Add(TKLXToken* aToken) {
  if (!aToken) return;
  if (GapLength() == 0) {
    FList.push_back(aToken);
    FGapBegin = FGapEnd = FList.size();
  } else {
    // An open gap is moved to the end and its first slot used, which keeps the remaining slots for
    // later inserts.
    MoveGap(static_cast<size_t>(GetCount()));
    FList[FGapBegin++] = aToken;
  }
}

void TKLXTokenBand::Append(std::vector<TKLXToken*>&& aTokens) {
  // Null entries would be counted as tokens, so they go before the lists are joined.
  std::erase(aTokens, nullptr);
  CloseGap();
  if (FList.empty()) {
    FList = std::move(aTokens);
  } else {
    FList.insert(FList.end(), aTokens.begin(), aTokens.end());
  }
  FGapBegin = FGapEnd = FList.size();
  aTokens.clear();
}

void TKLXTokenBand::Insert(TKLXToken* aToken) {
  if (!aToken) return;
  const size_t count = static_cast<size_t>(GetCount());
  size_t at;
  if (FPos == kBeforeFirst) {
    // The cursor stays before the first token, so A and then B inserted here end up as B, A.
    at = 0;
  } else if (FPos == kAfterLast || FPos >= GetCount()) {
    at = count;
    FPos = GetCount();  // the new last token becomes current
  } else {
    at = static_cast<size_t>(FPos);
  }
  MoveGap(at);
  OpenGap();
  FList[FGapBegin++] = aToken;
}

void TKLXTokenBand::Remove() {
  if (FPos < 0 || FPos >= GetCount()) {
    // With no current token nothing is removed, but the cursor goes to the end, even from before
    // the first.
    FPos = kAfterLast;
    return;
  }
  MoveGap(static_cast<size_t>(FPos));
  ++FGapEnd;  // the current token, now just behind the gap, joins it
  // The index now names the following token. Removing the last of three leaves two, so index 2
  // becomes kAfterLast.
  if (FPos >= GetCount()) FPos = kAfterLast;
}

void TKLXTokenBand::Next() {
  if (GetCount() == 0 || FPos == kAfterLast) return;
  // Since kBeforeFirst is -1, adding 1 lands on the first token; Prev relies on the same value in
  // reverse.
  FPos = FPos >= GetCount() - 1 ? kAfterLast : FPos + 1;
}

void TKLXTokenBand::Prev() {
  if (GetCount() == 0 || FPos == kBeforeFirst) return;
  FPos = FPos == kAfterLast ? GetCount() - 1 : FPos - 1;
}

void TKLXTokenBand::First() {
  if (GetCount() > 0) FPos = 0;
}

void TKLXTokenBand::Last() {
  if (GetCount() > 0) FPos = GetCount() - 1;
}

TKLXToken* TKLXTokenBand::GetCurrent() const {
  if (FPos < 0) return nullptr;
  if (FPos >= GetCount()) ListIndexError(FPos);
  return TokenAt(FPos);
}

// ---- TKLXListObjects ----

TKLXListObjects::~TKLXListObjects() { Clear(); }

// During destruction the virtual DisposeItem resolves to this class's version, so a derived class
// with its own must call Clear in its own destructor.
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

// Raises EListError for a bad index, also before the first Add, when there is no list yet.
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
  // Later items move down by one index.
  if (it != FItems->end()) FItems->erase(it);
}

// Ownership of the item passes to the caller.
TObject* TKLXListObjects::RemoveLast() {
  if (!FItems || FItems->empty()) return nullptr;
  TObject* last = FItems->back();
  FItems->pop_back();
  return last;
}

// Entry points, the deduction tree and the rules of the recogniser.
#include "klx/text/KLXGrammar.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include "klx/text/KLXTokenBand.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsStrings.h"

namespace {

constexpr Integer kBandEnd = TKLXTokenBand::kAfterLast;

// Tag names are ASCII in every grammar; folding them so is enough for the
// case-insensitive comparisons of the recogniser.
Char FoldAscii(Char c) { return c >= u'a' && c <= u'z' ? static_cast<Char>(c - 32) : c; }

bool IsRequired(TKLXIteratorType aIterator) {
  return aIterator == iONCE || aIterator == iONE || aIterator == iOne_or_More;
}

// Keeps the element depth counted for the lifetime of one IsTrue.
class TDepthGuard {
 public:
  explicit TDepthGuard(int& aDepth) : FDepth(aDepth) { ++FDepth; }
  ~TDepthGuard() { --FDepth; }
  TDepthGuard(const TDepthGuard&) = delete;
  TDepthGuard& operator=(const TDepthGuard&) = delete;

 private:
  int& FDepth;
};

// Holds the start of a content pass in the tree's record while the pass
// runs, when its rule may move the band back there.
class THeldPass {
 public:
  THeldPass(TKLXNodePool& aPool, Integer aStart, bool aHold) : FPool(aHold ? &aPool : nullptr) {
    if (FPool) FPool->Hold(aStart);
  }
  ~THeldPass() {
    if (FPool) FPool->Drop();
  }
  THeldPass(const THeldPass&) = delete;
  THeldPass& operator=(const THeldPass&) = delete;

 private:
  TKLXNodePool* FPool;
};

}  // namespace

size_t TKLXTagNameHash::operator()(std::u16string_view s) const {
  size_t h = 14695981039346656037ull;
  for (Char c : s) h = (h ^ FoldAscii(c)) * 1099511628211ull;
  return h;
}

bool TKLXTagNameEqual::operator()(std::u16string_view a, std::u16string_view b) const {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

// ---- TKLXNodePool ----

TKLXNodePool::~TKLXNodePool() = default;

TKLXDeductionTree* TKLXNodePool::Take(TKLXDeductionTree* aParent) {
  TKLXDeductionTree* n = nullptr;
  if (!FNodes.empty()) {
    n = FNodes.back();
    FNodes.pop_back();
  } else {
    if (FChunkUsed == kChunk) {
      FChunks.emplace_back(new TKLXDeductionTree[kChunk]);
      FChunkUsed = 0;
    }
    n = &FChunks.back()[FChunkUsed++];
  }
  n->FParent = aParent;
  n->FPool = aParent->FPool;
  return n;
}

void TKLXNodePool::Recycle(TKLXDeductionTree* aNode) {
  for (TKLXDeductionTree* child = aNode->FNewest; child;) {
    TKLXDeductionTree* older = child->FOlder;
    Recycle(child);
    child = older;
  }
  aNode->FNewest = aNode->FOlder = nullptr;
  aNode->FParent = nullptr;
  aNode->ParsedText = nullptr;
  aNode->EntryPoint = nullptr;
  aNode->StartPos = -1;
  FNodes.push_back(aNode);
}

void TKLXNodePool::Release() {
  FHeld.clear();
  std::vector<TKLXDeductionTree*>().swap(FNodes);
  decltype(FChunks)().swap(FChunks);
  FChunkUsed = kChunk;
}

// ---- TKLXEntryTable ----

TKLXEntryTable::~TKLXEntryTable() { Clear(); }

void TKLXEntryTable::Clear() {
  FByName.clear();
  FRuleBits = 0;
  // Rules refer to other entries: free the entries last to first only after
  // all of them are out of the index.
  while (!FEntries.empty()) FEntries.pop_back();
}

void TKLXEntryTable::Add(TKLXEntryPoint* aEntry) {
  FEntries.emplace_back(aEntry);
  FByName[aEntry->GetName()].Entries.push_back(aEntry);
}

TKLXEntryPoint* TKLXEntryTable::FindEntry(const String& aName) const {
  auto it = FByName.find(aName);
  return it == FByName.end() || it->second.Entries.empty() ? nullptr : it->second.Entries.front();
}

unsigned TKLXEntryTable::NewCheckNumber() {
  static std::atomic<unsigned> checks{0};
  unsigned number = ++checks;
  while (number == 0) number = ++checks;
  return number;
}

TKLXEntryTable::TNamed& TKLXEntryTable::NamedElement(const String& aName) {
  TNamed& named = Named(aName);
  Named(u"/" + aName).EndOf = &named;
  return named;
}

void TKLXEntryTable::LookUpTag(const TKLXTagToken* aTag) const {
  auto it = FByName.find(aTag->TokenText);
  aTag->GrammarName = it == FByName.end() ? nullptr : &it->second;
  aTag->GrammarCheck = FCheck;
}

void TKLXEntryTable::ResetBounds(Integer aTokenCount, long long aAttemptBase) {
  for (auto& e : FEntries) e->ResetLock();
  Depth = 0;
  for (auto& named : FByName) named.second.Open = named.second.DeepOpen = 0;
  FCheck = NewCheckNumber();  // names looked up in an earlier check are looked up again
  FAttempts = 0;
  FBudget = std::max(aAttemptBase, 0LL) + kKLXAttemptsPerToken * static_cast<long long>(std::max<Integer>(aTokenCount, 0));
  FExhausted = false;
}

bool TKLXEntryTable::SpendAttempt() {
  if (FExhausted) return false;
  if (++FAttempts > FBudget) FExhausted = true;
  return !FExhausted;
}

bool TKLXEntryTable::SpendAttempts(long long aCount) {
  if (FExhausted || FAttempts + aCount > FBudget) return false;
  FAttempts += aCount;
  return true;
}

// ---- TKLXDeductionTree ----

TKLXDeductionTree::TKLXDeductionTree(TKLXDeductionTree* aParent)
    : FParent(aParent), FPool(aParent ? aParent->FPool : nullptr) {
  if (!FPool) {
    FPool = new TKLXNodePool;
    FOwnsPool = true;
  }
}

// The children belong to the pool, which frees them with itself.
TKLXDeductionTree::~TKLXDeductionTree() {
  if (!FOwnsPool) return;
  Clear();
  delete FPool;
}

Integer TKLXDeductionTree::Count() const {
  Integer n = 0;
  for (const TKLXDeductionTree* c = FNewest; c; c = c->FOlder) ++n;
  return n;
}

TKLXDeductionTree* TKLXDeductionTree::GetChild(Integer index) const {
  Integer fromNewest = Count() - 1 - index;
  if (index < 0 || fromNewest < 0) return nullptr;
  TKLXDeductionTree* c = FNewest;
  while (fromNewest-- > 0) c = c->FOlder;
  return c;
}

TKLXDeductionTree* TKLXDeductionTree::AddSubItem() {
  TKLXDeductionTree* n = FPool->Take(this);
  n->ParsedText = ParsedText;
  n->StartPos = StartPos;
  n->FOlder = FNewest;
  FNewest = n;
  return n;
}

void TKLXDeductionTree::Unlink(TKLXDeductionTree* aChild) {
  // The child is nearly always the last one.
  TKLXDeductionTree* newer = nullptr;
  for (TKLXDeductionTree* c = FNewest; c != aChild; c = c->FOlder) {
    if (!c) return;
    newer = c;
  }
  if (newer)
    newer->FOlder = aChild->FOlder;
  else
    FNewest = aChild->FOlder;
  aChild->FOlder = nullptr;
}

void TKLXDeductionTree::Chop() {
  if (FParent) FParent->Unlink(this);
  FPool->Recycle(this);
}

void TKLXDeductionTree::Clear() {
  for (TKLXDeductionTree* child = FNewest; child;) {
    TKLXDeductionTree* older = child->FOlder;
    FPool->Recycle(child);
    child = older;
  }
  FNewest = nullptr;
}

void TKLXDeductionTree::Reset() {
  if (!FOwnsPool) {
    Clear();
    return;
  }
  // Every node of the pool is a spare one or lies below this root.
  FNewest = nullptr;
  FPool->Release();
}

void TKLXDeductionTree::RollBack() {
  for (TKLXDeductionTree* child = FNewest; child; child = child->FOlder) child->RollBack();
  Clear();
  if (EntryPoint) EntryPoint->RollBack(this);
}

void TKLXDeductionTree::ChopAfter(TKLXDeductionTree* aMark) {
  while (FNewest && FNewest != aMark) {
    TKLXDeductionTree* const child = FNewest;
    FNewest = child->FOlder;
    FPool->Recycle(child);
  }
}

void TKLXDeductionTree::RollBackAfter(TKLXDeductionTree* aMark) {
  for (TKLXDeductionTree* child = FNewest; child && child != aMark; child = child->FOlder) child->RollBack();
  ChopAfter(aMark);
}

void TKLXDeductionTree::ClearParsedText() {
  ParsedText = nullptr;
  for (TKLXDeductionTree* child = FNewest; child; child = child->FOlder) child->ClearParsedText();
}

void TKLXDeductionTree::Absorb(TKLXDeductionTree* aChild) {
  if (aChild->EntryPoint && aChild->EntryPoint->UndoesOnRollBack()) return;
  if (FNewest != aChild) return;
  TKLXDeductionTree* const newest = aChild->FNewest;
  aChild->FNewest = nullptr;
  FNewest = aChild->FOlder;
  aChild->FOlder = nullptr;
  FPool->Recycle(aChild);
  if (!newest) return;
  // The walk that hands the children over finds the oldest, which the
  // older siblings follow.
  TKLXDeductionTree* oldest = newest;
  for (TKLXDeductionTree* g = newest; g; g = g->FOlder) {
    g->FParent = this;
    oldest = g;
  }
  oldest->FOlder = FNewest;
  FNewest = newest;
}

// ---- TKLXEntryPoint ----

TKLXEntryPoint::TKLXEntryPoint(const String& aName, TKLXExtParser* aParser, TKLXEntryTable* aTable,
                               TKLXParseAction aAction, TKLXParseAction aExceptionHandler)
    : FName(aName),
      FParser(aParser),
      FTable(aTable),
      FAction(std::move(aAction)),
      FExceptionHandler(std::move(aExceptionHandler)) {}

void TKLXEntryPoint::DoAction(TKLXDeductionTree* aTree, TKLXEntryStage aStage) {
  if (!FAction) return;
  TKLXParsedTextList* text = aTree->ParsedText;
  FAction(text, aStage);
  aTree->ParsedText = text;
}

void TKLXEntryPoint::DoException(TKLXDeductionTree* aTree, TKLXEntryStage aStage) {
  if (!FExceptionHandler) return;
  TKLXParsedTextList* text = aTree->ParsedText;
  FExceptionHandler(text, aStage);
  aTree->ParsedText = text;
}

bool TKLXEntryPoint::IsKnownTag() const {
  if (!FTable) return true;
  // Through the tag's record, looked up once per token and check: a name
  // without one names no entry, and the end tag of an element has its own,
  // which knows the element's.
  const TKLXEntryTable::TNamed* named = FTable->TagNamed(FParser->Token());
  if (!named) return false;
  if (std::any_of(named->Entries.begin(), named->Entries.end(), [](TKLXEntryPoint* e) { return !e->IsLocked(); }))
    return true;
  // Exclusions lock start tags only: an element that excludes itself must
  // still see its own end tag.
  return named->EndOf && named->EndOf->Open > 0;
}

void TKLXEntryPoint::SkipUnknownTags(TKLXDeductionTree* aNode) {
  FParser->NextToken();
  while (FParser->ValidToken() && FParser->TokenIsTag() && !IsKnownTag()) {
    DoException(aNode, esData);
    FParser->NextToken();
  }
}

// ---- TKLXTypeEntry ----

TKLXTypeEntry::TKLXTypeEntry(const String& aName, TKLXParseFunc aTypeFunc, TKLXParseAction aAction,
                             TKLXExtParser* aParser, TKLXEntryTable* aTable)
    : TKLXEntryPoint(aName, aParser, aTable, std::move(aAction), nullptr), FTypeFunc(std::move(aTypeFunc)) {}

bool TKLXTypeEntry::IsTrue(TKLXDeductionTree* aTree) {
  if (!FParser->ValidToken() || !FTypeFunc) return false;
  bool taken = false;
  while (FParser->ValidToken() && FTypeFunc()) {
    DoAction(aTree, esData);
    SkipUnknownTags(aTree);
    taken = true;
  }
  return taken;
}

bool TKLXTypeEntry::MayStart() const { return FTypeFunc && FParser->ValidToken() && FTypeFunc(); }

void TKLXTypeEntry::RollBack(TKLXDeductionTree* aTree) {
  DoAction(aTree, esRollBack);
  if (!FTable || !FTable->IsExhausted()) FParser->SetPosition(aTree->StartPos);
}

// ---- TKLXEntityEntry ----

TKLXEntityEntry::TKLXEntityEntry(const String& aName, TKLXExtParser* aParser, TKLXEntryTable* aTable)
    : TKLXEntryPoint(aName, aParser, aTable, nullptr, nullptr) {}

TKLXEntityEntry::~TKLXEntityEntry() { SetRule(nullptr, false); }

void TKLXEntityEntry::SetRule(TKLXRule* Rule, bool Owned) {
  if (FOwnedRule) delete FRule;
  FRule = Rule;
  FOwnedRule = Owned;
}

bool TKLXEntityEntry::IsTrue(TKLXDeductionTree* aTree) {
  if (!FRule) return true;
  return FRule->Check(aTree);
}

// ---- TKLXElementEntry ----

TKLXElementEntry::TKLXElementEntry(const String& aName, bool aTagOpen, bool aTagClose,
                                   const TStringList* aCloseTags, TKLXParseAction aAction, TKLXExtParser* aParser,
                                   TKLXParseAction aExceptionHandler, TKLXEntryTable* aTable)
    : TKLXEntryPoint(aName, aParser, aTable, std::move(aAction), std::move(aExceptionHandler)),
      FTagOpen(aTagOpen),
      FTagClose(aTagClose),
      FEndTag(u"/" + aName) {
  if (aCloseTags) {
    FHasCloseTags = true;
    for (Integer i = 0; i < aCloseTags->GetCount(); ++i) {
      const String t = aCloseTags->Get(i);
      if (t.empty())
        FClosedByText = true;
      else
        FCloseTags.insert(t);
    }
  }
  if (FTable) {
    FNamed = &FTable->NamedElement(FName);
    if (!FNamed->Element) FNamed->Element = this;
    FEndNamed = &FTable->Named(FEndTag);
    for (const String& t : FCloseTags) FCloseNamed.push_back(&FTable->Named(t));
  }
}

TKLXElementEntry::~TKLXElementEntry() {
  SetRule(nullptr, false);
  delete FExclusion;
}

void TKLXElementEntry::SetRule(TKLXRule* Rule, bool Owned) {
  if (FOwnedRule) delete FRule;
  FRule = Rule;
  FOwnedRule = Owned;
}

void TKLXElementEntry::SetExclusion(std::vector<TKLXEntryPoint*>* aExclusion) {
  delete FExclusion;
  FExclusion = aExclusion;
}

void TKLXElementEntry::LockExclusion() {
  if (FExclusion)
    for (TKLXEntryPoint* e : *FExclusion) e->Lock();
}

void TKLXElementEntry::UnlockExclusion() {
  if (FExclusion)
    for (TKLXEntryPoint* e : *FExclusion) e->Unlock();
}

bool TKLXElementEntry::MayStart() const {
  if (IsLocked() || !FParser->ValidToken()) return false;
  if (TooDeep()) return false;
  return !FTagOpen || IsAtTag(FNamed, FName);
}

bool TKLXElementEntry::IsTrue(TKLXDeductionTree* aTree) {
  if (!FParser->ValidToken() || IsLocked()) return false;
  if (!FTable) return MatchElement(aTree);
  if (TooDeep()) return false;
  TDepthGuard guard(FTable->Depth);
  return MatchElement(aTree);
}

namespace {

// Keeps an element listed as open while its content is read.
class TOpenGuard {
 public:
  TOpenGuard(TKLXEntryTable* aTable, TKLXEntryTable::TNamed* aNamed) : FTable(aTable), FNamed(aNamed) {
    if (FTable && FNamed) FTable->OpenElement(*FNamed);
  }
  ~TOpenGuard() {
    if (FTable && FNamed) FTable->CloseElement(*FNamed);
  }
  TOpenGuard(const TOpenGuard&) = delete;
  TOpenGuard& operator=(const TOpenGuard&) = delete;

 private:
  TKLXEntryTable* FTable;
  TKLXEntryTable::TNamed* FNamed;
};

}  // namespace

bool TKLXElementEntry::IsAtTag(const TKLXEntryTable::TNamed* aNamed, const String& aName) const {
  if (!aNamed) return FParser->Tag(aName);
  return FTable->TagNamed(FParser->Token()) == aNamed;
}

bool TKLXElementEntry::EndsUnclosed() const {
  if (!FParser->ValidToken()) return true;
  if (!FTable) return false;
  // The names of all elements have records, so does the end tag of any.
  return IsOpenElementsEnd(FTable->TagNamed(FParser->Token()));
}

bool TKLXElementEntry::IsOpenElementsEnd(const TKLXEntryTable::TNamed* aNamed) const {
  return aNamed && aNamed->EndOf && aNamed->EndOf->Open > 0 && FParser->TokenAsTag()->TokenText.size() >= 2;
}

bool TKLXElementEntry::MatchElement(TKLXDeductionTree* aTree) {
  if (IsAtTag(FNamed, FName)) {
    DoAction(aTree, esOpenTag);
    FParser->NextToken();
  } else if (FTagOpen) {
    return false;
  }
  TOpenGuard open(FTable, FNamed);
  LockExclusion();
  if (!ParseContent(aTree)) {
    UnlockExclusion();
    DoAction(aTree, esElementFail);
    return false;
  }
  if (IsAtTag(FEndNamed, FEndTag)) {
    DoAction(aTree, esCloseTag);
    UnlockExclusion();
    DoAction(aTree, esElementSuccess);
    FParser->NextToken();
    return true;
  }
  // An element left open ends where an element it lies in ends, or where
  // the document ends, and keeps what it holds.
  if (FTagClose && !EndsUnclosed()) {
    DoAction(aTree, esElementFail);
    UnlockExclusion();
    return false;
  }
  UnlockExclusion();
  DoAction(aTree, esElementSuccess);
  return true;
}

bool TKLXElementEntry::IsAtEnd() const {
  if (!FParser->ValidToken()) return true;
  if (!FTable) {
    if (IsAtTag(FEndNamed, FEndTag)) return true;
    if (!FHasCloseTags) return false;
    if (FClosedByText && FParser->TokenIsText()) return true;
    return FParser->TokenIsTag() && FCloseTags.count(FParser->TokenAsTag()->TokenText) > 0;
  }
  // The tag's record, looked up once for the end tag, the end tags of the
  // elements being read and the tags that end this one.
  const TKLXEntryTable::TNamed* named = FTable->TagNamed(FParser->Token());
  if (!named) return FHasCloseTags && FClosedByText && FParser->TokenIsText();
  if (named == FEndNamed) return true;
  if (IsOpenElementsEnd(named)) return true;
  return FHasCloseTags && std::find(FCloseNamed.begin(), FCloseNamed.end(), named) != FCloseNamed.end();
}

bool TKLXElementEntry::ParseContent(TKLXDeductionTree* aTree) {
  Integer last = -1;  // where the previous failed attempt stopped
  bool result = false;
  while (true) {
    TKLXDeductionTree* n = aTree->AddSubItem();
    n->StartPos = FParser->GetPosition();
    DoAction(n, esData);
    if (!FRule) return true;
    bool ok;
    {
      const THeldPass held(aTree->Pool(), n->StartPos, FRule->MayRollBack());
      ok = FRule->Check(n);
    }
    result = result || ok;
    const bool moved = FParser->GetPosition() != n->StartPos;
    // Asked once at this token: nothing between here and the next move
    // changes the answer.
    const bool atEnd = IsAtEnd();
    if (ok && (moved || atEnd)) {
      last = -1;
      aTree->Absorb(n);
      ReleaseReadTokens(aTree->Pool());
      if (atEnd) break;
      continue;
    }
    // A failed attempt is discarded, also the last one before the end, so
    // that nothing an action made for it stays behind.
    const Integer failedAt = FParser->GetPosition();
    if (atEnd) {
      DoAction(n, esDataCancel);
      n->Chop();
      break;
    }
    // Content nested too deep is read as text here: the attempts go on at
    // its first text or after it.
    const bool flat = FlattenTooDeep();
    if (!flat) DoException(n, esData);
    DoAction(n, esDataCancel);
    n->Chop();
    if (flat) {
      last = -1;
      continue;
    }
    if (IsAtEnd() || failedAt == last) break;
    last = failedAt;
  }
  return result;
}

void TKLXElementEntry::ReleaseReadTokens(const TKLXNodePool& aPool) const {
  // The check reads the current token and the one before it (FlattenTooDeep),
  // and moves back no further than the lowest start held.
  const Integer pos = FParser->GetPosition();
  if (pos > 0) FParser->GetBand()->Release(std::min(pos, aPool.LowestHeld()) - 1);
}

bool TKLXElementEntry::FlattenTooDeep() {
  if (!FTable) return false;
  const TKLXToken* const start = FParser->Token();
  const TKLXEntryTable::TNamed* const startNamed = FTable->TagNamed(start);
  if (!startNamed || !startNamed->Element || !startNamed->Element->RefusedForDepth()) return false;
  TKLXTokenBand* const band = FParser->GetBand();
  // The elements of the deep content still open, the innermost last, each
  // counted in its record.
  std::vector<TKLXElementEntry*> open;
  auto pop = [&open] {
    --open.back()->FNamed->DeepOpen;
    open.pop_back();
  };
  // A text kept (or the token before the content) ends in a word, and a tag
  // that parts words was left out since.
  auto endsInWord = [](const TKLXToken* t) {
    if (!t || t->TokenType != ttTEXT) return false;
    const String& text = static_cast<const TKLXTextToken*>(t)->TokenText;
    return !text.empty() && text.back() != u' ';
  };
  bool afterWord = endsInWord(band->TokenAt(band->GetPos() - 1));
  bool parted = false;
  bool over = false;
  band->Sift([&](TKLXToken* aToken, TKLXToken*& aInsert) {
    if (over || aToken->TokenType == ttEOF) return TKLXSift::Stop;
    if (aToken->TokenType != ttTAG) {
      if (aToken->TokenType == ttTEXT) {
        while (!open.empty() && open.back()->FClosedByText) pop();
        if (open.empty() && aToken != start) return TKLXSift::Stop;
        const String& text = static_cast<const TKLXTextToken*>(aToken)->TokenText;
        if (parted && afterWord && !text.empty() && text.front() != u' ') aInsert = new TKLXTextToken(u" ");
        afterWord = endsInWord(aToken);
      }
      parted = false;
      return TKLXSift::Keep;
    }
    const TKLXEntryTable::TNamed* named = FTable->TagNamed(aToken);
    if (named && named->EndOf) {
      const TKLXEntryTable::TNamed* of = named->EndOf;
      if (of->DeepOpen > 0) {
        while (open.back()->FNamed != of) pop();
        pop();
        over = open.empty();
      } else if (of->Open > 0) {
        return TKLXSift::Stop;  // an element being read ends, and the deep content in it
      }
    } else if (named && named->Element) {
      while (!open.empty() && open.back()->IsClosedBy(named)) pop();
      if (open.empty() && aToken != start) return TKLXSift::Stop;
      if (named->Element->FRule) {
        open.push_back(named->Element);
        ++named->Element->FNamed->DeepOpen;
      }
      over = open.empty();
    }
    // Any other tag (of no element, an end tag of none open) is left out too.
    if (FParser->TagSeparatesWords(*static_cast<const TKLXTagToken*>(aToken))) parted = true;
    return TKLXSift::Drop;
  });
  while (!open.empty()) pop();
  return true;
}

void TKLXElementEntry::RollBack(TKLXDeductionTree* aTree) {
  DoAction(aTree, esRollBack);
  if (!FTable || !FTable->IsExhausted()) FParser->SetPosition(aTree->StartPos);
}

// ---- rules ----

bool TKLXBaseRule::Check(TKLXDeductionTree* aNode) {
  // An attempt that cannot start leaves no trace: answer without making nodes.
  if (CannotStart()) return Iterator == iZero_or_One || Iterator == iZero_or_More;
  // Each attempt adds its children to aNode after the ones before it; a
  // failed attempt leaves nothing behind.
  TKLXDeductionTree* const start = aNode->LastChild();
  auto attempt = [&] {
    TKLXDeductionTree* const mark = aNode->LastChild();
    if (Match(aNode)) return true;
    aNode->ChopAfter(mark);
    return false;
  };
  switch (Iterator) {
    case iONCE:
      return attempt();
    case iONE:
    case iZero_or_One: {
      if (!attempt()) return Iterator == iZero_or_One;
      if (!attempt()) return true;
      aNode->RollBackAfter(start);
      return false;
    }
    case iZero_or_More:
    case iOne_or_More: {
      bool first = true;
      while (true) {
        if (!attempt()) return !(first && Iterator == iOne_or_More);
        first = false;
      }
    }
  }
  return false;
}

bool TKLXAtomRule::Match(TKLXDeductionTree* aNode) {
  TKLXEntryTable* table = FEntryPoint->GetTable();
  if (table && !table->SpendAttempt()) {
    // Out of attempts: the rest of the band is left unread, so that every
    // open element ends at once with what it has.
    FEntryPoint->GetParser()->SetPosition(kBandEnd);
    return false;
  }
  if (!FEntryPoint->MayStart()) return false;
  TKLXDeductionTree* n = aNode->AddSubItem();
  n->EntryPoint = FEntryPoint;
  const bool r = FEntryPoint->IsTrue(n);
  if (r)
    aNode->Absorb(n);
  else
    n->Chop();
  return r;
}

TKLXRuleList& TKLXRule::Last() {
  // A part added may change whether the rule can undo what it matched.
  FRollBack = rbUnknown;
  if (FList.empty()) FList.push_back(std::make_unique<TKLXRuleList>());
  return *FList.back();
}

void TKLXRule::Add(TKLXEntryPoint* aEntry, TKLXIteratorType aIterator) {
  Last().Add(new TKLXAtomRule(aEntry, aIterator));
}

void TKLXRule::Add(TKLXRule* aRule) { Last().Add(aRule); }

void TKLXRule::Add_OR() {
  FRollBack = rbUnknown;
  FList.push_back(std::make_unique<TKLXRuleList>());
}

bool TKLXRule::MayRollBack() {
  if (FRollBack == rbMay || FRollBack == rbNever) return FRollBack == rbMay;
  if (FRollBack == rbWorking) return true;  // a rule that holds itself: assumed to
  FRollBack = rbWorking;
  // A part that must match at most once undoes both matches when it
  // matches twice; a sequence undoes its earlier parts when a later one
  // fails, which a part of any number of matches never does.
  auto atMostOnce = [](const TKLXBaseRule* aRule) { return aRule->Iterator == iONE || aRule->Iterator == iZero_or_One; };
  bool may = atMostOnce(this);
  for (size_t i = 0; !may && i < FList.size(); ++i) {
    const TKLXRuleList& sequence = *FList[i];
    for (Integer j = 0; !may && j < sequence.Count(); ++j) {
      TKLXBaseRule* part = sequence.GetItem(j);
      if ((j > 0 && part->Iterator != iZero_or_More) || atMostOnce(part)) {
        may = true;
      } else if (part->GetRuleType() == rtRULE) {
        may = static_cast<TKLXRule*>(part)->MayRollBack();
      } else if (auto* entity = dynamic_cast<TKLXEntityEntry*>(static_cast<TKLXAtomRule*>(part)->GetEntryPoint())) {
        may = entity->GetRule() && entity->GetRule()->MayRollBack();
      }
    }
  }
  FRollBack = may ? rbMay : rbNever;
  return may;
}

void TKLXRule::IndexStarts() {
  FStarts.assign(FList.size(), nullptr);
  FFirstEntities.assign(FList.size(), nullptr);
  FStartNamed.assign(FList.size(), nullptr);
  FStartTable = nullptr;
  FFixed = fxUnknown;
  bool oneTable = true;
  for (size_t i = 0; i < FList.size(); ++i) {
    const TKLXRuleList& sequence = *FList[i];
    if (sequence.Count() == 0 || sequence.GetItem(0)->GetRuleType() != rtATOM) continue;
    TKLXEntryPoint* entry = static_cast<const TKLXAtomRule*>(sequence.GetItem(0))->GetEntryPoint();
    FStarts[i] = entry->RequiredStartTag();
    if (FStarts[i]) {
      FParser = entry->GetParser();
      const auto* element = dynamic_cast<const TKLXElementEntry*>(entry);
      if (element && element->GetNamed()) {
        if (FStartTable && FStartTable != entry->GetTable()) oneTable = false;
        FStartTable = entry->GetTable();
        FStartNamed[i] = element->GetNamed();
      }
    }
    if (IsRequired(sequence.GetItem(0)->Iterator)) FFirstEntities[i] = dynamic_cast<TKLXEntityEntry*>(entry);
  }
  if (!oneTable) {
    FStartNamed.assign(FList.size(), nullptr);
    FStartTable = nullptr;
  }
}

bool TKLXRule::AtStartTag(size_t aAlternative, const String* aTag, const TKLXEntryTable::TNamed* aTagNamed) const {
  if (const TKLXEntryTable::TNamed* start = FStartNamed[aAlternative]) return aTagNamed == start;
  return aTag && TKLXTagNameEqual()(*aTag, *FStarts[aAlternative]);
}

bool TKLXRule::IsFixed() {
  if (FStarts.size() != FList.size()) IndexStarts();
  if (FFixed == fxFixed || FFixed == fxNot) return FFixed == fxFixed;
  if (FFixed == fxWorking) return false;  // a rule that begins with itself
  FFixed = fxWorking;
  FFixedStarts.clear();
  FFixedAttempts = 0;
  FFixedTable = nullptr;
  FFixedParser = nullptr;
  bool fixed = IsRequired(Iterator);
  auto sameTable = [this](TKLXEntryTable* aTable) {
    if (!aTable || (FFixedTable && FFixedTable != aTable)) return false;
    FFixedTable = aTable;
    return true;
  };
  for (size_t i = 0; fixed && i < FList.size(); ++i) {
    const TKLXRuleList& sequence = *FList[i];
    if (sequence.Count() == 0) continue;  // fails at once
    if (!IsRequired(sequence.GetItem(0)->Iterator)) {
      fixed = false;
    } else if (FStarts[i]) {
      fixed = FStartNamed[i] && sameTable(const_cast<TKLXEntryTable*>(FStartTable)) &&
              (!FFixedParser || FFixedParser == FParser);
      if (fixed) {
        FFixedStarts.push_back(FStartNamed[i]);
        FFixedParser = FParser;
      }
    } else if (TKLXRule* inner = FirstEntityRule(i)) {
      fixed = inner->IsFixed() && sameTable(FFirstEntities[i]->GetTable()) && sameTable(inner->FFixedTable) &&
              (!FFixedParser || !inner->FFixedParser || FFixedParser == inner->FFixedParser);
      if (fixed) {
        if (inner->FFixedParser) FFixedParser = inner->FFixedParser;
        FFixedStarts.insert(FFixedStarts.end(), inner->FFixedStarts.begin(), inner->FFixedStarts.end());
        FFixedAttempts += 1 + inner->FFixedAttempts;
      }
    } else {
      fixed = false;
    }
  }
  if (fixed && !FFixedTable) fixed = false;  // nothing to count the attempts in
  FFixed = fixed ? fxFixed : fxNot;
  FFixedBit = 0;
  if (fixed && !FFixedStarts.empty()) {
    FFixedBit = FFixedTable->NewRuleBit();
    for (const TKLXEntryTable::TNamed* named : FFixedStarts)
      const_cast<TKLXEntryTable::TNamed*>(named)->StartsRules |= FFixedBit;
  }
  return fixed;
}

long long TKLXRule::AttemptsToFail(TKLXEntryTable*& aTable, long long aLimit) {
  // The walk takes the steps of Match and Check without making nodes.
  if (!IsRequired(Iterator)) return -1;  // an empty match is a match
  if (FStarts.size() != FList.size()) IndexStarts();
  const TKLXToken* t = FParser ? FParser->Token() : nullptr;
  if (IsFixed()) {
    if (aTable && aTable != FFixedTable) return -1;
    aTable = FFixedTable;
    if (FFixedAttempts > aLimit) return -1;
    if (!FFixedStarts.empty()) {
      const TKLXEntryTable::TNamed* named = FFixedTable->TagNamed(FFixedParser->Token());
      if (named && (FFixedBit ? (named->StartsRules & FFixedBit) != 0
                              : std::find(FFixedStarts.begin(), FFixedStarts.end(), named) != FFixedStarts.end()))
        return -1;
    }
    return FFixedAttempts;
  }
  const String* tag = t && t->TokenType == ttTAG ? &static_cast<const TKLXTagToken*>(t)->TokenText : nullptr;
  const TKLXEntryTable::TNamed* tagNamed = FStartTable ? FStartTable->TagNamed(t) : nullptr;
  long long spent = 0;
  for (size_t i = 0; i < FList.size(); ++i) {
    const TKLXRuleList& sequence = *FList[i];
    if (sequence.Count() == 0) continue;  // fails at once
    const TKLXBaseRule* first = sequence.GetItem(0);
    if (!IsRequired(first->Iterator)) return -1;
    if (FStarts[i] && !AtStartTag(i, tag, tagNamed)) continue;
    if (first->CannotStart()) continue;
    TKLXRule* inner = FirstEntityRule(i);
    if (!inner) return -1;
    // The part's own attempt, then its rule's.
    TKLXEntryTable* table = static_cast<const TKLXAtomRule*>(first)->GetEntryPoint()->GetTable();
    if (aTable && table != aTable) return -1;
    aTable = table;
    const long long rest = aLimit - spent - 1;
    if (rest < 0) return -1;
    const long long innerSpent = inner->AttemptsToFail(aTable, rest);
    if (innerSpent < 0) return -1;
    spent += 1 + innerSpent;
  }
  return spent;
}

bool TKLXRule::Match(TKLXDeductionTree* aNode) {
  if (FStarts.size() != FList.size()) IndexStarts();
  // The current tag's name; read again after an alternative was tried,
  // which may have moved the band or changed it.
  const String* tag = nullptr;
  const TKLXEntryTable::TNamed* tagNamed = nullptr;
  bool tagRead = false;
  for (size_t i = 0; i < FList.size(); ++i) {
    const TKLXRuleList& sequence = *FList[i];
    if (sequence.Count() > 0) {
      const TKLXBaseRule* first = sequence.GetItem(0);
      const bool required = IsRequired(first->Iterator);
      if (required && FStarts[i]) {
        if (!tagRead) {
          const TKLXToken* t = FParser->Token();
          tag = t && t->TokenType == ttTAG ? &static_cast<const TKLXTagToken*>(t)->TokenText : nullptr;
          tagNamed = FStartTable ? FStartTable->TagNamed(t) : nullptr;
          tagRead = true;
        }
        if (!AtStartTag(i, tag, tagNamed)) continue;
      }
      if (required && first->CannotStart()) continue;  // the alternative would fail at its first part
      // A content rule that can only fail here (a rule of many elements at
      // a token none of them starts with) is not tried: only its attempts
      // are counted.
      if (TKLXRule* inner = FirstEntityRule(i)) {
        TKLXEntryTable* table = static_cast<const TKLXAtomRule*>(first)->GetEntryPoint()->GetTable();
        const long long limit = table ? table->GetAttemptsLeft() - 1 : std::numeric_limits<long long>::max();
        if (limit >= 0) {
          TKLXEntryTable* innerTable = table;
          const long long spent = inner->AttemptsToFail(innerTable, limit);
          if (spent >= 0 && innerTable == table && (!table || table->SpendAttempts(1 + spent))) continue;
        }
      }
    }
    tagRead = false;
    TKLXDeductionTree* const mark = aNode->LastChild();
    if (MatchSequence(sequence, aNode)) return true;
    aNode->ChopAfter(mark);
  }
  return false;
}

bool TKLXRule::MatchSequence(const TKLXRuleList& aSequence, TKLXDeductionTree* aNode) {
  if (aSequence.Count() == 0) return false;
  TKLXDeductionTree* const start = aNode->LastChild();
  for (Integer j = 0; j < aSequence.Count(); ++j) {
    TKLXDeductionTree* const mark = aNode->LastChild();
    if (!aSequence.GetItem(j)->Check(aNode)) {
      aNode->ChopAfter(mark);
      if (j > 0) aNode->RollBackAfter(start);
      return false;
    }
  }
  return true;
}

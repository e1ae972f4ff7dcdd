// The recogniser: a backtracking top-down matcher that checks the token band
// of an extended parser against a grammar and calls the grammar's actions as
// it goes. A grammar is a table of entry points (token types, named content
// rules, elements); content rules are trees of atoms and sub-rules with
// DTD-like iterators and alternatives. Every attempt of an entry leaves a
// node in a deduction tree (the rules around it add their nodes to the one
// they were given): a failed attempt is cut off, and a matched one that must
// be undone later is rolled back, which resets the band and tells the actions
// to undo what they built.
//
// The recogniser keeps its own bounds: elements nest at most
// kKLXMaxElementDepth deep, and one check makes at most a budget of
// attempts, after which the band is moved to its end so that every open
// element finishes at once. An element whose content holds no text of its
// own starts only where the levels it needs below it before text can come
// fit too, so that the deepest element read holds text. Content nested
// deeper is read as the text of that element: from a start tag refused for
// the depth alone, its tags leave the band (freed, nothing is built for
// them) and its texts stay in order, parted by a blank where a tag the
// parser names parted them. The tags are followed as an element stack of
// their own (an end tag closes the innermost element of its name, a start
// tag the elements it ends implicitly), so the deep content ends where its
// outermost element ends, or at the end tag of an element being read.
#pragma once
#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "klx/text/KLXExtParser.h"

class TKLXEntryPoint;
class TKLXElementEntry;
class TKLXRule;

enum TKLXIteratorType : std::uint8_t { iONCE, iONE, iZero_or_One, iZero_or_More, iOne_or_More };
enum TKLXRuleType : std::uint8_t { rtATOM, rtRULE };

// The fuzz build sets a smaller depth (klx/text/CMakeLists.txt).
#ifdef ORV_KLX_MAX_ELEMENT_DEPTH
inline constexpr int kKLXMaxElementDepth = ORV_KLX_MAX_ELEMENT_DEPTH;
#else
inline constexpr int kKLXMaxElementDepth = 160;
#endif

// Tag names compared without regard to case (ASCII), without copies; a
// part of a text is looked up as it is.
struct TKLXTagNameHash {
  using is_transparent = void;
  size_t operator()(std::u16string_view s) const;
};
struct TKLXTagNameEqual {
  using is_transparent = void;
  bool operator()(std::u16string_view a, std::u16string_view b) const;
};
using TKLXTagNameSet = std::unordered_set<String, TKLXTagNameHash, TKLXTagNameEqual>;

// The entry points of one compiled grammar, in definition order, with an
// index by name and the bounds of the check in progress.
class TKLXEntryTable {
 public:
  TKLXEntryTable() = default;
  ~TKLXEntryTable();
  TKLXEntryTable(const TKLXEntryTable&) = delete;
  TKLXEntryTable& operator=(const TKLXEntryTable&) = delete;

  void Clear();
  // Takes ownership.
  void Add(TKLXEntryPoint* aEntry);
  Integer GetCount() const { return static_cast<Integer>(FEntries.size()); }
  TKLXEntryPoint* GetItem(Integer index) const { return FEntries[index].get(); }
  // The first entry named aName (case-insensitive), nil when there is none.
  TKLXEntryPoint* FindEntry(const String& aName) const;

  // Starts the bounds of a check over a band of aTokenCount tokens and
  // unlocks every entry.
  void ResetBounds(Integer aTokenCount, long long aAttemptBase);
  // Counts one attempt; false once the budget is spent.
  bool SpendAttempt();
  // Counts aCount attempts at once when they leave some of the budget (as
  // many single ones would, without ending it); false, counting none, when
  // they would spend it.
  bool SpendAttempts(long long aCount);
  // The attempts left before the budget is spent.
  long long GetAttemptsLeft() const { return FExhausted ? -1 : FBudget - FAttempts; }
  bool IsExhausted() const { return FExhausted; }
  long long GetAttempts() const { return FAttempts; }

  // The entries of one name, and how many elements of that name have their
  // content being read. An element's end tag ("/NAME") has a record of its
  // own, which knows the element's.
  struct TNamed {
    std::vector<TKLXEntryPoint*> Entries;
    int Open = 0;
    TNamed* EndOf = nullptr;
    // A bit of every rule of fixed start tags (see TKLXRule) this tag starts.
    std::uint64_t StartsRules = 0;
    // The first element of the name, and how many of its elements are open
    // in the content past the depth limit being read as text.
    TKLXElementEntry* Element = nullptr;
    int DeepOpen = 0;
  };
  // A bit of its own for a rule of fixed start tags, while there are bits
  // left (0 after that).
  std::uint64_t NewRuleBit() { return FRuleBits < 64 ? std::uint64_t{1} << FRuleBits++ : 0; }
  // The record of a tag's name, nil when the token is no tag or no entry
  // knows its name; looked up once per token and check.
  TNamed* TagNamed(const TKLXToken* aToken) const {
    if (!aToken || aToken->TokenType != ttTAG) return nullptr;
    auto* tag = static_cast<const TKLXTagToken*>(aToken);
    if (tag->GrammarCheck != FCheck) LookUpTag(tag);
    return static_cast<TNamed*>(const_cast<void*>(tag->GrammarName));
  }
  // Makes the records an element needs: of its name and of its end tag.
  TNamed& NamedElement(const String& aName);
  // The record of the name aName (case-insensitive), made when there is none.
  TNamed& Named(const String& aName) { return FByName[aName]; }

  // The elements whose content is being read, by name: an end tag of one of
  // them ends the content of the elements inside it.
  void OpenElement(TNamed& aNamed) { ++aNamed.Open; }
  void CloseElement(TNamed& aNamed) { --aNamed.Open; }

  int Depth = 0;

 private:
  std::vector<std::unique_ptr<TKLXEntryPoint>> FEntries;
  std::unordered_map<String, TNamed, TKLXTagNameHash, TKLXTagNameEqual> FByName;
  // The number of the check in progress, unique in the process (never 0,
  // which a token starts with).
  static unsigned NewCheckNumber();
  unsigned FCheck = NewCheckNumber();
  int FRuleBits = 0;
  void LookUpTag(const TKLXTagToken* aTag) const;
  long long FAttempts = 0;
  long long FBudget = 0;
  bool FExhausted = false;
};

class TKLXDeductionTree;

// Spare nodes of one tree: an attempt takes a node and gives it back when it
// is cut off, so a check allocates only as many nodes as it holds at once.
class TKLXNodePool {
 public:
  TKLXNodePool() = default;
  ~TKLXNodePool();
  TKLXNodePool(const TKLXNodePool&) = delete;
  TKLXNodePool& operator=(const TKLXNodePool&) = delete;
  TKLXDeductionTree* Take(TKLXDeductionTree* aParent);
  // Takes the node and its children back.
  void Recycle(TKLXDeductionTree* aNode);
  // Frees every node, spare or not, at once.
  void Release();
  Integer Count() const { return static_cast<Integer>(FNodes.size()); }

  // The band positions the check may still move back to: a pass of an
  // element's content whose rule can undo what it matched (see
  // TKLXRule::MayRollBack) holds its start while it runs. The lowest is
  // kept at the top, so asking costs nothing.
  void Hold(Integer aPos) { FHeld.push_back(FHeld.empty() ? aPos : std::min(aPos, FHeld.back())); }
  void Drop() { FHeld.pop_back(); }
  // The lowest position held; the largest Integer when none is.
  Integer LowestHeld() const { return FHeld.empty() ? std::numeric_limits<Integer>::max() : FHeld.back(); }

 private:
  static constexpr size_t kChunk = 1024;
  // The nodes are made a chunk at a time and freed with the pool.
  std::vector<std::unique_ptr<TKLXDeductionTree[]>> FChunks;
  size_t FChunkUsed = kChunk;
  std::vector<TKLXDeductionTree*> FNodes;  // spare
  std::vector<Integer> FHeld;  // the lowest of each position held and those below it
};

// One attempt of the check. Content of the attempt goes into ParsedText,
// which a new node copies from its parent. A root node (made without a
// parent) keeps the pool of its tree. The children are a list linked from
// the newest to the oldest, so that adding, cutting off and handing children
// up cost no allocation, and undoing them goes newest first; a long document
// keeps tens of thousands of nodes at once, so a node is kept small.
class TKLXDeductionTree {
 public:
  explicit TKLXDeductionTree(TKLXDeductionTree* aParent);
  ~TKLXDeductionTree();
  TKLXDeductionTree(const TKLXDeductionTree&) = delete;
  TKLXDeductionTree& operator=(const TKLXDeductionTree&) = delete;

  Integer Count() const;
  // The child at index, the oldest first; nil when there is none.
  TKLXDeductionTree* GetChild(Integer index) const;
  TKLXDeductionTree* GetParent() const { return FParent; }
  // A new last child with this node's ParsedText and StartPos.
  TKLXDeductionTree* AddSubItem();
  // Discards the attempt: out of the parent's list and back to the pool,
  // without any action being called.
  void Chop();
  // Gives the children back to the pool.
  void Clear();
  // The same at the end or start of a whole check: a root that keeps the
  // pool frees all its nodes at once instead of taking each back, the
  // pool's memory given up until the next check.
  void Reset();
  // Undoes the children last to first, drops them, then undoes this node's
  // own entry.
  void RollBack();
  void ClearParsedText();
  // Keeps a matched child's attempts but not the child itself, when the
  // child stands for no entry that could be undone: its children take its
  // place. What a roll-back does is unchanged, and a long document keeps
  // one node per element and text run instead of one per attempt.
  void Absorb(TKLXDeductionTree* aChild);
  // The last child: an attempt made on this node adds its children after
  // it, so a rule tries its parts on the node itself instead of on a child
  // of its own that it would absorb or cut off afterwards.
  TKLXDeductionTree* LastChild() const { return FNewest; }
  // Discards the children after aMark (all of them when nil), as Chop does.
  void ChopAfter(TKLXDeductionTree* aMark);
  // Undoes the children after aMark last to first and drops them.
  void RollBackAfter(TKLXDeductionTree* aMark);
  // The tree's record of the band positions a roll-back may still move to
  // (TKLXNodePool::Hold).
  TKLXNodePool& Pool() const { return *FPool; }

  Integer StartPos = -1;

 private:
  friend class TKLXNodePool;
  TKLXDeductionTree() = default;  // a node of a pool's chunk
  void Unlink(TKLXDeductionTree* aChild);

  bool FOwnsPool = false;  // the root's

 public:
  TKLXParsedTextList* ParsedText = nullptr;
  TKLXEntryPoint* EntryPoint = nullptr;

 private:
  TKLXDeductionTree* FParent = nullptr;
  TKLXDeductionTree* FNewest = nullptr;  // the last child
  TKLXDeductionTree* FOlder = nullptr;   // the sibling before this one
  TKLXNodePool* FPool = nullptr;
};

class TKLXEntryPoint {
 public:
  TKLXEntryPoint(const String& aName, TKLXExtParser* aParser, TKLXEntryTable* aTable, TKLXParseAction aAction,
                 TKLXParseAction aExceptionHandler);
  virtual ~TKLXEntryPoint() = default;

  virtual bool IsTrue(TKLXDeductionTree* aTree) = 0;
  virtual void RollBack(TKLXDeductionTree* aTree) = 0;
  // Whether a roll-back of a node of this entry does anything of its own.
  virtual bool UndoesOnRollBack() const { return true; }
  // False when IsTrue would answer false at once, without an action or a
  // move: an atom then makes no node for the attempt.
  virtual bool MayStart() const { return true; }
  // The start tag the entry cannot do without (nil when it may begin at any
  // token): at any other token MayStart is false.
  virtual const String* RequiredStartTag() const { return nullptr; }

  void Lock() { ++FLockRef; }
  void ResetLock() { FLockRef = 0; }
  void Unlock() {
    if (FLockRef > 0) --FLockRef;
  }
  bool IsLocked() const { return FLockRef != 0; }
  void DoAction(TKLXDeductionTree* aTree, TKLXEntryStage aStage);
  void DoException(TKLXDeductionTree* aTree, TKLXEntryStage aStage);
  // The current tag names an unlocked entry (as start or end tag).
  bool IsKnownTag() const;
  // Moves to the next token and passes tags no entry knows to the exception handler.
  void SkipUnknownTags(TKLXDeductionTree* aNode);
  void GetFirstToken(TKLXDeductionTree* aNode) { SkipUnknownTags(aNode); }

  const String& GetName() const { return FName; }
  TKLXExtParser* GetParser() const { return FParser; }
  TKLXEntryTable* GetTable() const { return FTable; }

 protected:
  String FName;
  TKLXExtParser* FParser;
  Integer FLockRef = 0;
  TKLXEntryTable* FTable;
  TKLXParseAction FAction;
  TKLXParseAction FExceptionHandler;
};

// A token class such as text.
class TKLXTypeEntry : public TKLXEntryPoint {
 public:
  TKLXTypeEntry(const String& aName, TKLXParseFunc aTypeFunc, TKLXParseAction aAction, TKLXExtParser* aParser,
                TKLXEntryTable* aTable);
  // Takes a whole run of tokens of the type; true when it took one.
  bool IsTrue(TKLXDeductionTree* aTree) override;
  void RollBack(TKLXDeductionTree* aTree) override;
  bool MayStart() const override;

 private:
  TKLXParseFunc FTypeFunc;
};

// A content rule of its own.
class TKLXEntityEntry : public TKLXEntryPoint {
 public:
  TKLXEntityEntry(const String& aName, TKLXExtParser* aParser, TKLXEntryTable* aTable);
  ~TKLXEntityEntry() override;
  bool IsTrue(TKLXDeductionTree* aTree) override;
  void RollBack(TKLXDeductionTree*) override {}
  bool UndoesOnRollBack() const override { return false; }
  void SetRule(TKLXRule* Rule, bool Owned);
  TKLXRule* GetRule() const { return FRule; }

 private:
  TKLXRule* FRule = nullptr;
  bool FOwnedRule = false;
};

// A tag pair with content, with the tolerances of HTML: optional start and
// end tags, tags that end it implicitly, exclusions, and an exception handler
// for content that does not fit.
class TKLXElementEntry : public TKLXEntryPoint {
 public:
  // aCloseTags is not owned and must outlive the entry; it may be nil.
  TKLXElementEntry(const String& aName, bool aTagOpen, bool aTagClose, const TStringList* aCloseTags,
                   TKLXParseAction aAction, TKLXExtParser* aParser, TKLXParseAction aExceptionHandler,
                   TKLXEntryTable* aTable);
  ~TKLXElementEntry() override;
  bool IsTrue(TKLXDeductionTree* aTree) override;
  void RollBack(TKLXDeductionTree* aTree) override;
  bool MayStart() const override;
  const String* RequiredStartTag() const override { return FTagOpen ? &FName : nullptr; }
  void SetRule(TKLXRule* Rule, bool Owned);
  TKLXRule* GetRule() const { return FRule; }
  // The levels of elements the content needs below the element before it
  // can hold text (a table: its body, a row and a cell); the element starts
  // only where they fit within the depth limit. 0 by default.
  void SetDepthReserve(int aLevels) { FDepthReserve = aLevels; }
  int GetDepthReserve() const { return FDepthReserve; }
  // The table's record of the name, nil without a table.
  const TKLXEntryTable::TNamed* GetNamed() const { return FNamed; }
  // Entries locked while the content is read; owned list, entries not owned.
  void SetExclusion(std::vector<TKLXEntryPoint*>* aExclusion);
  const std::vector<TKLXEntryPoint*>* GetExclusion() const { return FExclusion; }

  // The element would start at the current token but for the depth.
  bool RefusedForDepth() const { return FTable && !IsLocked() && TooDeep(); }

  // Is the element's content over at the current token? It is at the
  // element's end tag, at a tag that ends it implicitly, at the end tag of
  // an element it lies in, and at the end of the band.
  bool IsAtEnd() const;
  // The content loop; true when any pass matched.
  bool ParseContent(TKLXDeductionTree* aTree);

 private:
  bool MatchElement(TKLXDeductionTree* aTree);
  // Frees the tokens of the band the check can no longer move back to.
  void ReleaseReadTokens(const TKLXNodePool& aPool) const;
  // At a start tag refused for the depth alone: reads the content nested
  // there as text (see above), leaving the cursor on its first text or on
  // the token after it; false, changing nothing, at any other token.
  bool FlattenTooDeep();
  // The element ends at a start tag of the record given.
  bool IsClosedBy(const TKLXEntryTable::TNamed* aNamed) const {
    return std::find(FCloseNamed.begin(), FCloseNamed.end(), aNamed) != FCloseNamed.end();
  }
  // At the end of the band or at the end tag of an element being read.
  bool EndsUnclosed() const;
  // The current token, of the record given, is the end tag of an element being read.
  bool IsOpenElementsEnd(const TKLXEntryTable::TNamed* aNamed) const;
  // The current token is a tag of the name (through its record when there is one).
  bool IsAtTag(const TKLXEntryTable::TNamed* aNamed, const String& aName) const;
  void LockExclusion();
  void UnlockExclusion();

  TKLXRule* FRule = nullptr;
  bool FOwnedRule = false;
  bool FTagOpen;
  bool FTagClose;
  String FEndTag;  // "/" and the name
  // The table's records of the name, of the end tag and of the tags that
  // end the element implicitly.
  TKLXEntryTable::TNamed* FNamed = nullptr;
  TKLXEntryTable::TNamed* FEndNamed = nullptr;
  std::vector<const TKLXEntryTable::TNamed*> FCloseNamed;
  bool FHasCloseTags = false;
  bool FClosedByText = false;
  int FDepthReserve = 0;
  // The element may not start at the current depth.
  bool TooDeep() const { return FTable && FTable->Depth + FDepthReserve >= kKLXMaxElementDepth; }
  TKLXTagNameSet FCloseTags;
  std::vector<TKLXEntryPoint*>* FExclusion = nullptr;
};

class TKLXBaseRule {
 public:
  TKLXBaseRule(TKLXRuleType aType, TKLXIteratorType aIterator) : FRuleType(aType), Iterator(aIterator) {}
  virtual ~TKLXBaseRule() = default;

  // Applies Match as the iterator says.
  bool Check(TKLXDeductionTree* aNode);
  virtual bool Match(TKLXDeductionTree* aNode) = 0;
  // True when a match would fail at once without any effect.
  virtual bool CannotStart() const { return false; }

  TKLXRuleType GetRuleType() const { return FRuleType; }

  String Name;

 private:
  TKLXRuleType FRuleType;

 public:
  TKLXIteratorType Iterator;
};

class TKLXAtomRule : public TKLXBaseRule {
 public:
  TKLXAtomRule(TKLXEntryPoint* aEntry, TKLXIteratorType aIterator)
      : TKLXBaseRule(rtATOM, aIterator), FEntryPoint(aEntry) {}
  bool Match(TKLXDeductionTree* aNode) override;
  bool CannotStart() const override { return !FEntryPoint->MayStart(); }
  TKLXEntryPoint* GetEntryPoint() const { return FEntryPoint; }

 private:
  TKLXEntryPoint* FEntryPoint;
};

// One alternative: a sequence of rules.
class TKLXRuleList {
 public:
  Integer Count() const { return static_cast<Integer>(FList.size()); }
  void Add(TKLXBaseRule* aItem) { FList.emplace_back(aItem); }
  TKLXBaseRule* GetItem(Integer index) const { return FList[index].get(); }

 private:
  std::vector<std::unique_ptr<TKLXBaseRule>> FList;
};

// Alternatives; the first that matches wins.
class TKLXRule : public TKLXBaseRule {
 public:
  TKLXRule() : TKLXBaseRule(rtRULE, iONCE) {}
  Integer Count() const { return static_cast<Integer>(FList.size()); }
  // Appends to the last alternative, making a first one when there is none.
  void Add(TKLXEntryPoint* aEntry, TKLXIteratorType aIterator);
  void Add(TKLXRule* aRule);
  // Starts a new, empty alternative.
  void Add_OR();
  bool Match(TKLXDeductionTree* aNode) override;
  // Whether a check of the rule may undo parts it matched, moving the band
  // back to the start of the content pass it runs in: an alternative whose
  // later part may fail after earlier ones matched, a part that must match
  // at most once, or a content rule of its own that may. The content of an
  // element is read in passes of its own and does not count.
  bool MayRollBack();

 private:
  // A check of the rule at the current token that can only fail without
  // any other effect (every alternative cannot start there, or starts with
  // a content rule of its own that fails so) spends a known number of
  // attempts: their count, at most aLimit, counted in aTable (the one table
  // of the entries involved); -1 when the check might do anything else or
  // would spend more.
  long long AttemptsToFail(TKLXEntryTable*& aTable, long long aLimit);
  // The content rule the alternative's required first part stands for, nil
  // when it starts otherwise.
  TKLXRule* FirstEntityRule(size_t aAlternative) const {
    return FFirstEntities[aAlternative] ? FFirstEntities[aAlternative]->GetRule() : nullptr;
  }
  TKLXRuleList& Last();
  bool MatchSequence(const TKLXRuleList& aSequence, TKLXDeductionTree* aNode);
  // Finds the start tag each alternative cannot do without.
  void IndexStarts();
  // The current token (aTag, nil when it is no tag; aTagNamed, its record in
  // FStartTable) is the start tag alternative aAlternative begins with.
  bool AtStartTag(size_t aAlternative, const String* aTag, const TKLXEntryTable::TNamed* aTagNamed) const;

  std::vector<std::unique_ptr<TKLXRuleList>> FList;
  // Per alternative, the start tag its required first part cannot do
  // without, nil when there is none: a rule of many elements (a block, an
  // inline) is tried at a token by comparing names, without asking each
  // element. Made at the first match, again when alternatives were added.
  std::vector<const String*> FStarts;
  // Per alternative, the content rule entry its required first part names.
  std::vector<TKLXEntityEntry*> FFirstEntities;
  // Per alternative, the record of its start tag in FStartTable, when there
  // is one: the names are then told apart by their records.
  std::vector<const TKLXEntryTable::TNamed*> FStartNamed;
  const TKLXEntryTable* FStartTable = nullptr;

  // A rule whose every alternative begins with an element's start tag, or
  // with a content rule of that kind, fails at any other token with the
  // same count of attempts: the start tags and that count, worked out once.
  bool IsFixed();
  enum TFixed : std::uint8_t { fxUnknown, fxWorking, fxFixed, fxNot };
  TFixed FFixed = fxUnknown;
  std::vector<const TKLXEntryTable::TNamed*> FFixedStarts;
  std::uint64_t FFixedBit = 0;  // set in the records of FFixedStarts; 0 when none was left
  long long FFixedAttempts = 0;
  TKLXEntryTable* FFixedTable = nullptr;  // of the entries and the records
  const TKLXExtParser* FFixedParser = nullptr;  // of the elements
  const TKLXExtParser* FParser = nullptr;  // the parser of the entries with a start tag

  enum TRollBack : std::uint8_t { rbUnknown, rbWorking, rbMay, rbNever };
  TRollBack FRollBack = rbUnknown;  // worked out at the first check after the rule's last part was added
};

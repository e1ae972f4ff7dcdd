// Two small containers of the grammar-driven parsing: a band of tokens with a
// cursor that can stand before the first token, on a token or after the last,
// and a list that disposes of the objects it still holds when cleared.
//
// The band keeps its tokens in a gap buffer: the parser inserts the tags a
// document leaves out (a paragraph, a row) where it reads, in front of all
// the tokens still to come, and a plain array moved every one of those for
// each tag (a document of 100,000 nested, closed tables took seconds). The
// gap follows the insertions, which move forward with the reading.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "klx/text/KLXTextParser.h"

// What TKLXTokenBand::Sift does with a token.
enum class TKLXSift : std::uint8_t { Keep, Drop, Stop };

class TKLXTokenBand : public TObject {
  ORV_CLASS(TKLXTokenBand, TObject)

 public:
  static constexpr Integer kBeforeFirst = -1;
  static constexpr Integer kAfterLast = -2;

  TKLXTokenBand() = default;
  ~TKLXTokenBand() override;

  void Clear();
  // Appends a token the band then owns; the cursor stays.
  void Add(TKLXToken* aToken);
  // Inserts at the cursor: before the first token, after the last (then the
  // cursor moves onto it), or in front of the current token, becoming current.
  void Insert(TKLXToken* aToken);
  // Takes the current token out without freeing it; the caller owns it.
  void Remove();
  void Next();
  void Prev();
  void First();
  void Last();
  bool Bof() const { return FPos == kBeforeFirst; }
  bool Eof() const { return FPos == kAfterLast; }
  // The recogniser asks for the current token at every step: always inline,
  // also where the compiler would keep a call (a fuzz build's -O1, whose
  // out-of-line copy may come from a unit that traces its comparisons).
  [[gnu::always_inline]] TKLXToken* TokenAt(Integer index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    const size_t i = static_cast<size_t>(index);
    if (i < FReleased) [[unlikely]]
      ReleasedTokenRead(index);
    return FList[i < FGapBegin ? i : i + GapLength()];
  }
  // Frees the tokens in front of index aBelow that are still held: a reader
  // that can no longer move back to them gives their memory back while it
  // reads on. Their places stay, so the indices of the tokens after them
  // are unchanged; reading one of them again is a fault of the reader and
  // ends the process.
  void Release(Integer aBelow);
  // The tokens in front of this index are freed.
  Integer GetReleased() const { return static_cast<Integer>(FReleased); }
  // Makes room for aCount tokens in all.
  void Reserve(Integer aCount);
  // Takes the tokens after those it holds, without a copy of the list when
  // it holds none; the cursor stays.
  void Append(std::vector<TKLXToken*>&& aTokens);
  // Walks the tokens from the current one on, each once, until aStep
  // answers Stop (that token stays) or the band ends: a token answered Drop
  // leaves the band and is freed, one answered Keep stays in order, after
  // the token aStep put into its second argument, when it put one there
  // (the band then owns it). The cursor stays at its index, now on the
  // first token left there. The gap is moved there first and takes the
  // dropped tokens' slots, so the walk costs the tokens walked, however long
  // the band (aStep: TKLXSift(TKLXToken* aToken, TKLXToken*& aInsert)).
  template <class TStep>
  void Sift(TStep&& aStep);
  // The token at Pos, nil before the first or after the last; raises
  // EListError when Pos was set beyond the band.
  TKLXToken* GetCurrent() const;
  [[gnu::always_inline]] Integer GetCount() const { return static_cast<Integer>(FList.size() - GapLength()); }
  [[gnu::always_inline]] Integer GetPos() const { return FPos; }
  void SetPos(Integer aPos) { FPos = aPos; }

 private:
  [[gnu::always_inline]] size_t GapLength() const { return FGapEnd - FGapBegin; }
  // Moves the gap in front of the token at aIndex (GetCount(): to the end).
  void MoveGap(size_t aIndex);
  // Closes the gap: the tokens lie in order in FList.
  void CloseGap();
  // Opens a gap at FGapBegin when there is none.
  void OpenGap();
  [[noreturn, gnu::cold]] static void ReleasedTokenRead(Integer aIndex);

  // The tokens, with unused slots [FGapBegin, FGapEnd) among them.
  std::vector<TKLXToken*> FList;
  size_t FGapBegin = 0;
  size_t FGapEnd = 0;
  size_t FReleased = 0;  // the tokens in front of this index are freed
  Integer FPos = kBeforeFirst;
};

template <class TStep>
void TKLXTokenBand::Sift(TStep&& aStep) {
  if (FPos < 0 || FPos >= GetCount()) return;
  MoveGap(static_cast<size_t>(FPos));
  while (FGapEnd < FList.size()) {
    TKLXToken* const token = FList[FGapEnd];
    TKLXToken* insert = nullptr;
    const TKLXSift step = aStep(token, insert);
    if (step == TKLXSift::Stop) {
      delete insert;
      break;
    }
    if (step == TKLXSift::Drop) {
      delete insert;
      FList[FGapEnd++] = nullptr;
      delete token;
      continue;
    }
    if (insert) {
      OpenGap();
      FList[FGapBegin++] = insert;
    }
    // With no gap the token stays in its own slot.
    FList[FGapBegin++] = token;
    ++FGapEnd;
  }
}

class TKLXListObjects : public TObject {
  ORV_CLASS(TKLXListObjects, TObject)

 public:
  TKLXListObjects() = default;
  ~TKLXListObjects() override;

  // Disposes of the items last to first and drops the list.
  void Clear();
  Integer GetCount() const { return FItems ? static_cast<Integer>(FItems->size()) : 0; }
  Integer Add(TObject* Obj);
  // Disposes of the item at index (when set) and stores the object there.
  virtual void PutItem(Integer index, TObject* aObject);
  virtual TObject* GetItem(Integer index) const;
  virtual void DisposeItem(TObject* aObject);
  // Takes the first occurrence out without disposing of it.
  void Remove(TObject* Obj);
  // Takes the last item out and answers it; nil when empty.
  TObject* RemoveLast();

 private:
  TObject*& At(Integer index) const;

  std::unique_ptr<std::vector<TObject*>> FItems;
};

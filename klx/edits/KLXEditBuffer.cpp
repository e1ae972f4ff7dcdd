// Gap buffers of the edit's text and prefix widths.
#include "klx/edits/KLXEditBuffer.h"

#include <algorithm>
#include <stdexcept>

namespace {
// Room kept free behind a new or regrown text.
constexpr std::size_t kMinGap = 64;

// Room left free behind an assigned text: a share of its length, so that
// the first keys typed into a long text loaded whole do not copy all of it
// into a larger buffer.
std::size_t AssignedGap(std::size_t Length) { return kMinGap + Length / 16; }
}  // namespace

// ---------------------------------------------------------------- text

const String& TKLXEditText::Whole() const {
  // A read rebuilds the copy only after it was dropped, and sets the count of unread changes back
  // to 0, which gives KeepWhole four more changes to carry it along. The returned reference is to
  // the member itself, so its content follows later changes.
  if (!FWholeValid) {
    FWhole = substr(0);
    FWholeValid = true;
  }
  FChangesUnread = 0;
  return FWhole;
}

// True means that FWhole still holds the text before the change and the caller must make the same
// change in it, or the two drift apart. After a read, changes one to four return true and the
// fifth drops the copy.
bool TKLXEditText::KeepWhole() {
  constexpr int kUnreadChanges = 4;
  const bool keep = FWholeValid && ++FChangesUnread <= kUnreadChanges;
  if (!keep && FWholeValid) {
    FWholeValid = false;
    // The swap gives the memory back, where clear() would keep the capacity of a long text.
    String().swap(FWhole);
  }
  return keep;
}

void TKLXEditText::Assign(const String& S) {
  FWholeValid = false;
  FChangesUnread = 0;
  String().swap(FWhole);
  // The text lies at the front and all free room behind it: 1600 characters get a gap of 64 + 100
  // = 164.
  FBuf.assign(S.size() + AssignedGap(S.size()), Char(0));
  std::copy(S.begin(), S.end(), FBuf.begin());
  FGapStart = S.size();
  FGapEnd = FBuf.size();
}

// Only the characters between the old and the new place move; Pos must not exceed size(). With
// "ab____cd", moving the gap from 2 to 1 carries b to index 5 and gives "a____bcd". The copy runs
// backward because source and target may overlap.
void TKLXEditText::MoveGap(std::size_t Pos) {
  const std::size_t gap = GapLength();
  if (Pos < FGapStart) {
    std::copy_backward(FBuf.begin() + Pos, FBuf.begin() + FGapStart, FBuf.begin() + FGapEnd);
  } else if (Pos > FGapStart) {
    std::copy(FBuf.begin() + FGapEnd, FBuf.begin() + Pos + gap, FBuf.begin() + FGapStart);
  }
  FGapStart = Pos;
  FGapEnd = Pos + gap;
}

// Doubling keeps the number of regrowths low while a text grows key by key. The first character in
// an empty buffer gives max(0, 0 + 1 + 64) = 65 places. The part behind the gap goes to the far
// end, so FGapStart stays valid.
void TKLXEditText::Reserve(std::size_t N) {
  if (GapLength() >= N) return;
  const std::size_t len = size();
  const std::size_t tail = FBuf.size() - FGapEnd;
  const std::size_t capacity = std::max(FBuf.size() * 2, len + N + kMinGap);
  std::vector<Char> grown(capacity, Char(0));
  std::copy(FBuf.begin(), FBuf.begin() + FGapStart, grown.begin());
  std::copy(FBuf.begin() + FGapEnd, FBuf.end(), grown.end() - tail);
  FBuf.swap(grown);
  FGapEnd = FBuf.size() - tail;
}

String TKLXEditText::substr(std::size_t Pos, std::size_t N) const {
  const std::size_t len = size();
  if (Pos > len) throw std::out_of_range("TKLXEditText::substr");
  // Clamped by subtraction, because Pos + N would overflow with the default npos.
  N = std::min(N, len - Pos);
  // Appended from the two sides of the gap: no pass that clears the copy first.
  String out;
  out.reserve(N);
  // The share of the range in front of the gap. In "ab____cd", substr(1, 2) takes b here, then c
  // from index 1 + 1 + 4 = 6.
  const std::size_t before = Pos < FGapStart ? std::min(N, FGapStart - Pos) : 0;
  out.append(FBuf.data() + Pos, before);
  out.append(FBuf.data() + Pos + before + GapLength(), N - before);
  return out;
}

// Unlike substr this checks no range: Pos + N must stay within size(), and Out needs room for N
// characters. No terminator is written.
void TKLXEditText::CopyTo(std::size_t Pos, std::size_t N, Char* Out) const {
  const std::size_t before = Pos < FGapStart ? std::min(N, FGapStart - Pos) : 0;
  std::copy_n(FBuf.begin() + Pos, before, Out);
  const std::size_t from = Pos + before + GapLength();
  std::copy_n(FBuf.begin() + from, N - before, Out + before);
}

void TKLXEditText::insert(std::size_t Pos, const String& S) {
  if (Pos > size()) throw std::out_of_range("TKLXEditText::insert");
  if (S.empty()) return;
  Reserve(S.size());
  MoveGap(Pos);
  std::copy(S.begin(), S.end(), FBuf.begin() + FGapStart);
  FGapStart += S.size();
  if (KeepWhole()) FWhole.insert(Pos, S);
}

void TKLXEditText::erase(std::size_t Pos, std::size_t N) {
  const std::size_t len = size();
  if (Pos > len) throw std::out_of_range("TKLXEditText::erase");
  N = std::min(N, len - Pos);
  if (N == 0) return;
  MoveGap(Pos);
  // Deleting only widens the gap over the characters, which stay in the buffer until overwritten.
  FGapEnd += N;
  if (KeepWhole()) FWhole.erase(Pos, N);
}

bool TKLXEditText::operator==(const String& S) const {
  if (S.size() != size()) return false;
  const std::size_t before = std::min(FGapStart, S.size());
  return std::equal(FBuf.begin(), FBuf.begin() + before, S.begin()) &&
         std::equal(FBuf.begin() + FGapEnd, FBuf.end(), S.begin() + before);
}

// ---------------------------------------------------------------- prefix widths

void TKLXPrefixWidths::Assign(const std::vector<int>& Widths) {
  FBuf.assign(Widths.size() + AssignedGap(Widths.size()), 0);
  std::copy(Widths.begin(), Widths.end(), FBuf.begin());
  FGapStart = Widths.size();
  FGapEnd = FBuf.size();
  FOffset = 0;
}

// Entries in front of the gap hold true widths, those behind it the width less FOffset. With an
// offset of 5, a width of 12 is stored as 7 once it moves behind.
void TKLXPrefixWidths::MoveGap(std::size_t Pos) {
  const std::size_t gap = GapLength();
  // Entries crossing the gap change between stored with and without the offset.
  if (Pos < FGapStart) {
    for (std::size_t i = FGapStart; i-- > Pos;) FBuf[i + gap] = FBuf[i] - FOffset;
  } else {
    for (std::size_t i = FGapStart; i < Pos; ++i) FBuf[i] = FBuf[i + gap] + FOffset;
  }
  FGapStart = Pos;
  FGapEnd = Pos + gap;
}

void TKLXPrefixWidths::Reserve(std::size_t N) {
  if (GapLength() >= N) return;
  const std::size_t tail = FBuf.size() - FGapEnd;
  const std::size_t capacity = std::max(FBuf.size() * 2, size() + N + kMinGap);
  std::vector<int> grown(capacity, 0);
  std::copy(FBuf.begin(), FBuf.begin() + FGapStart, grown.begin());
  std::copy(FBuf.begin() + FGapEnd, FBuf.end(), grown.end() - tail);
  FBuf.swap(grown);
  FGapEnd = FBuf.size() - tail;
}

// Widths 0, 10, 20 with running widths 7, 15 inserted at 1 become 0, 10, 17, 25, 35: the new
// entries add to base 10, and the last one grows by 15 through FOffset alone. The offset may
// change only after MoveGap, which converts entries with the old one.
void TKLXPrefixWidths::Insert(std::size_t Pos, const std::vector<int>& Running) {
  if (Running.empty() || Pos + 1 > size()) return;
  Reserve(Running.size());
  // The new entries follow entry Pos, the width in front of them.
  MoveGap(Pos + 1);
  const int base = (*this)[Pos];
  for (int w : Running) FBuf[FGapStart++] = base + w;
  FOffset += Running.back();
}

void TKLXPrefixWidths::Erase(std::size_t Pos, std::size_t N) {
  if (N == 0 || Pos + N + 1 > size()) return;
  // Read before the gap moves over these entries. Erasing 2 characters at 1 from 0, 10, 17, 25, 35
  // removes 25 - 10 = 15, so the last width reads 20.
  const int removed = (*this)[Pos + N] - (*this)[Pos];
  MoveGap(Pos + 1);
  FGapEnd += N;
  FOffset -= removed;
}

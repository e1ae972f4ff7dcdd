// The storage of an edit's text and of the widths of its prefixes, each a
// gap buffer: the free room sits where the last change was made, so typing
// at one place moves no more than the characters typed, however long the
// text. Positions here are 0-based.
#pragma once
#include <cstddef>
#include <vector>

#include "platform/rtl/RtlString.h"

class TKLXEditText {
 public:
  TKLXEditText() = default;
  explicit TKLXEditText(const String& S) { Assign(S); }
  TKLXEditText& operator=(const String& S) {
    Assign(S);
    return *this;
  }

  std::size_t size() const { return FBuf.size() - GapLength(); }
  bool empty() const { return size() == 0; }
  Char operator[](std::size_t I) const { return I < FGapStart ? FBuf[I] : FBuf[I + GapLength()]; }
  // As std::u16string::substr: out_of_range when Pos is past the end.
  String substr(std::size_t Pos, std::size_t N = String::npos) const;
  // The whole text (a copy).
  String str() const { return substr(0); }
  // The whole text as one string, kept until the next change. A reader after
  // each key (an OnChange handler) keeps it up to date edit by edit, so
  // that reading costs no copy of the whole text; without readers it is
  // dropped at the next change.
  const String& Whole() const;
  operator String() const { return str(); }
  std::size_t length() const { return size(); }
  // Copies N characters from Pos on into Out.
  void CopyTo(std::size_t Pos, std::size_t N, Char* Out) const;
  void insert(std::size_t Pos, const String& S);
  void erase(std::size_t Pos, std::size_t N);
  bool operator==(const String& S) const;
  bool operator!=(const String& S) const { return !(*this == S); }

 private:
  std::size_t GapLength() const { return FGapEnd - FGapStart; }
  void Assign(const String& S);
  void MoveGap(std::size_t Pos);
  void Reserve(std::size_t N);

  // Whether the whole string is kept through a change: while it is read
  // now and then (a key's edit may take two changes).
  bool KeepWhole();

  std::vector<Char> FBuf;
  std::size_t FGapStart = 0;
  std::size_t FGapEnd = 0;
  mutable String FWhole;
  mutable bool FWholeValid = false;
  mutable int FChangesUnread = 0;
};

inline bool operator==(const String& A, const TKLXEditText& B) { return B == A; }
inline bool operator!=(const String& A, const TKLXEditText& B) { return !(B == A); }

// The widths of the first 0 to n characters of a text, kept in step with
// insertions and deletions: the entries behind the gap are stored without
// the width added or removed since they got there, which one offset holds.
class TKLXPrefixWidths {
 public:
  // Entry 0 is 0, entry i the width of the first i characters.
  void Assign(const std::vector<int>& Widths);
  std::size_t size() const { return FBuf.size() - GapLength(); }
  int operator[](std::size_t I) const { return I < FGapStart ? FBuf[I] : FBuf[I + GapLength()] + FOffset; }
  // Characters of the given running widths (each from the first inserted
  // character on) go in at character position Pos.
  void Insert(std::size_t Pos, const std::vector<int>& Running);
  // N characters go from character position Pos on.
  void Erase(std::size_t Pos, std::size_t N);

 private:
  std::size_t GapLength() const { return FGapEnd - FGapStart; }
  void MoveGap(std::size_t Pos);
  void Reserve(std::size_t N);

  std::vector<int> FBuf;
  std::size_t FGapStart = 0;
  std::size_t FGapEnd = 0;
  int FOffset = 0;
};

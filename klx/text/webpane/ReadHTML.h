// The name tables of the HTML reader: character entities, tag names
// (reserved words with their start and end symbols) and attribute names
// (symbols), with sorted lookup lists built at start-up, the index from a
// symbol to its tag and the lower-case spelling of every symbol.
#pragma once
#include <array>
#include <cstdint>

#include "platform/rtl/Objects.h"

class TStringList;

struct TEntity {
  const char16_t* Name;
  std::int32_t Code;
};

struct TResWord {
  const char16_t* Name;  // upper case
  std::int32_t Symbol;
  std::int32_t EndSym;  // kNoEndTag when the tag has no end tag
};

struct TSymbolRec {
  const char16_t* Name;  // upper case
  std::int32_t Value;
};

inline constexpr std::int32_t kNoEndTag = 72;
inline constexpr int kSymbolCount = 243;

// The named references of HTML 4.01 in the order of its three entity sets
// (Latin-1, symbols and Greek, special), and "apos".
extern const std::array<TEntity, 253> EntityTable;
extern const std::array<TResWord, 90> ResWordTable;
extern const std::array<TSymbolRec, 85> SymbolTable;

// Each builds its list once; they run at start-up in this order.
void BuildEntityTable();
void BuildSymbolTable();
void BuildReservedWordTable();

// Case-sensitive sorted lists; each line's object is its table entry.
TStringList* EntityList();
TStringList* SymbolList();
TStringList* ReservedWordList();
// Lookups by exact name; nil when absent.
const TEntity* FindEntity(const String& aName);
const TResWord* FindReservedWord(const String& aName);
const TSymbolRec* FindSymbol(const String& aName);

// The position of the tag with the symbol in the sorted reserved-word list,
// -1 for none; and the lower-case name of the tag or attribute with it.
std::int32_t SymbolToWordIndex(int aSymbol);
String SymbolName(int aSymbol);

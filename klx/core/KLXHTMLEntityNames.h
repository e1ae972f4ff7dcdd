// The named character references of HTML 4 (253 names) and the capital
// spellings HTML also defines for seven of them, shared by the HTML readers.
#pragma once
#include <string_view>
#include <vector>

struct TKLXNamedEntity {
  const char16_t* Name;
  char16_t Code;
};

// Every name, matched with its case: "Uuml" and "uuml" are two letters.
const std::vector<TKLXNamedEntity>& KLXNamedEntities();
// The character a name stands for; false for a name HTML does not define.
bool KLXFindNamedEntity(std::u16string_view aName, char16_t& aCode);

// The wide-character unit: case mapping, null-terminated wide strings,
// character classes and sets.
#include "klx/core/KLXWideStrings.h"

#include <dlfcn.h>
#include <unicode/uchar.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/rtl/UnitRegistry.h"

namespace orv::detail {
bool KLXIsNotCapitalForm(Char code);
}

namespace {

constexpr int kMaskCount = 16;
constexpr int kCharCount = 65536;

// The case index of one direction: kMaskCount arrays of kCharCount record numbers.
using TCaseIndex = std::vector<std::uint32_t>;

struct TCaseIndexState {
  std::mutex lock;  // guards building and freeing; lookups read the atomics
  std::unique_ptr<TCaseIndex> byCode;
  std::unique_ptr<TCaseIndex> byFold;
  std::unique_ptr<std::vector<Char>> upper;
  std::atomic<const TCaseIndex*> byCodeReady{nullptr};
  std::atomic<const TCaseIndex*> byFoldReady{nullptr};
  std::atomic<const Char*> upperReady{nullptr};
};

TCaseIndexState& CaseIndexState() {
  static TCaseIndexState state;  // emptied by the unit's exit
  return state;
}

std::unique_ptr<TCaseIndex> BuildCaseIndex(TKLXCaseIndexKey direction) {
  auto index = std::make_unique<TCaseIndex>(static_cast<std::size_t>(kMaskCount) * kCharCount, 0u);
  const TKLXCaseFoldRecord* table = KLXCaseFoldTable();
  // Walking backwards leaves the first record of each key in place.
  for (int n = KLXCaseFoldCount(); n >= 1; --n) {
    const TKLXCaseFoldRecord& rec = table[n - 1];
    const Char key = direction == TKLXCaseIndexKey::Code ? rec.code : rec.fold[0];
    for (int mask = 1; mask < kMaskCount; ++mask)
      if (rec.status & mask) (*index)[static_cast<std::size_t>(mask) * kCharCount + key] = n;
  }
  return index;
}

const TCaseIndex& CaseIndex(TKLXCaseIndexKey direction) {
  TCaseIndexState& state = CaseIndexState();
  auto& ready = direction == TKLXCaseIndexKey::Code ? state.byCodeReady : state.byFoldReady;
  if (const TCaseIndex* index = ready.load(std::memory_order_acquire)) return *index;
  std::lock_guard guard(state.lock);
  auto& slot = direction == TKLXCaseIndexKey::Code ? state.byCode : state.byFold;
  if (!slot) slot = BuildCaseIndex(direction);
  ready.store(slot.get(), std::memory_order_release);
  return *slot;
}

// Several sources can fold to one letter (K and the Kelvin sign to k, the
// capital mu and the micro sign to mu). The first record in table order is
// not always the capital, so upper-casing passes over the other forms.
std::uint32_t CapitalRecordFor(std::uint32_t first, Char ch, std::uint8_t mask) {
  const TKLXCaseFoldRecord* table = KLXCaseFoldTable();
  if (!orv::detail::KLXIsNotCapitalForm(table[first - 1].code)) return first;
  for (int n = 1; n <= KLXCaseFoldCount(); ++n) {
    const TKLXCaseFoldRecord& rec = table[n - 1];
    if (rec.fold[0] == ch && (rec.status & mask) && !orv::detail::KLXIsNotCapitalForm(rec.code))
      return static_cast<std::uint32_t>(n);
  }
  return first;
}

// The upper-case form of every character, from the fold index, built once
// so that upper-casing costs one array read.
const Char* UpperTable() {
  TCaseIndexState& state = CaseIndexState();
  if (const Char* upper = state.upperReady.load(std::memory_order_acquire)) return upper;
  const TCaseIndex& index = CaseIndex(TKLXCaseIndexKey::Fold);
  std::lock_guard guard(state.lock);
  if (!state.upper) {
    auto upper = std::make_unique<std::vector<Char>>(kCharCount);
    const TKLXCaseFoldRecord* table = KLXCaseFoldTable();
    for (int c = 0; c < kCharCount; ++c) {
      std::uint32_t n = index[static_cast<std::size_t>(KLXCaseMapMask) * kCharCount + c];
      if (n != 0) n = CapitalRecordFor(n, static_cast<Char>(c), KLXCaseMapMask);
      (*upper)[c] = n == 0 ? static_cast<Char>(c) : table[n - 1].code;
    }
    state.upper = std::move(upper);
  }
  state.upperReady.store(state.upper->data(), std::memory_order_release);
  return state.upper->data();
}

void FreeCaseIndex() {
  TCaseIndexState& state = CaseIndexState();
  std::lock_guard guard(state.lock);
  state.byCodeReady = nullptr;
  state.byFoldReady = nullptr;
  state.upperReady = nullptr;
  state.byCode.reset();
  state.byFold.reset();
  state.upper.reset();
}

}  // namespace

ORV_UNIT(KLXWideStrings, UnitLevel::KlxCore, 10, [] {}, FreeCaseIndex);

std::uint32_t KLXCaseTableLookup(TKLXCaseIndexKey direction, std::uint8_t mask, Char ch) {
  return CaseIndex(direction)[static_cast<std::size_t>(mask & 15) * kCharCount + ch];
}

Char KLXWideMapCase(Char ch, bool toUpper) {
  const TKLXCaseFoldRecord* table = KLXCaseFoldTable();
  if (toUpper) return UpperTable()[ch];
  const std::uint32_t n = KLXCaseTableLookup(TKLXCaseIndexKey::Code, KLXCaseMapMask, ch);
  return n == 0 ? ch : table[n - 1].fold[0];
}

Char KLXWideUpCase(Char ch) { return KLXWideMapCase(ch, true); }

int KLXWideStrLen(const Char* str) {
  int n = 0;
  while (str[n] != 0) ++n;
  return n;
}

const Char* KLXWideStrEnd(const Char* str) { return str + KLXWideStrLen(str); }

const Char* KLXWideStrScan(const Char* str, Char ch) {
  for (;; ++str) {
    if (*str == ch) return str;
    if (*str == 0) return nullptr;
  }
}

const Char* KLXWideStrRScan(const Char* str, Char ch) {
  const Char* p = KLXWideStrEnd(str);
  for (;; --p) {
    if (*p == ch) return p;
    if (p == str) return nullptr;
  }
}

Char* KLXWideStrCopy(Char* dest, const Char* source) {
  Char* d = dest;
  while ((*d++ = *source++) != 0) {
  }
  return dest;
}

Char* KLXWideStrLCopy(Char* dest, const Char* source, int maxLen) {
  int i = 0;
  for (; i < maxLen && source[i] != 0; ++i) dest[i] = source[i];
  dest[i] = 0;
  return dest;
}

Char* KLXWideStrCat(Char* dest, const Char* source) {
  KLXWideStrCopy(dest + KLXWideStrLen(dest), source);
  return dest;
}

void KLXWideFillChar(Char* buffer, int count, Char ch) {
  for (int i = 0; i < count; ++i) buffer[i] = ch;
}

bool KLXIsNTPlatform() { return true; }

void KLXKeyboardCPToWide(const String& s, String& w) { w = AnsiToString(StringToAnsi(s)); }

namespace {

// ICU's character classes, loaded by the first question: the program does
// not link ICU, whose loading at every start (its relocations, its symbol
// tables searched for every other library's symbols) cost half a megabyte
// of resident memory that most runs never use.
// (ICU's header renames each function to its versioned name, which the
// text of the name takes.)
#define ORV_ICU_TEXT(x) ORV_ICU_TEXT_(x)
#define ORV_ICU_TEXT_(x) #x
struct TIcuCharClasses {
  using TClass = UBool (*)(UChar32);
  TClass IsAlpha = nullptr;
  TClass IsAlnum = nullptr;
  TClass IsUpper = nullptr;
  TClass IsLower = nullptr;
};

const TIcuCharClasses& IcuCharClasses() {
  static const TIcuCharClasses classes = [] {
    TIcuCharClasses c;
    void* library = dlopen("libicuuc.so." ORV_ICU_TEXT(U_ICU_VERSION_MAJOR_NUM), RTLD_NOW | RTLD_LOCAL);
    if (!library) return c;
    const auto bind = [library](const char* name) {
      return reinterpret_cast<TIcuCharClasses::TClass>(dlsym(library, name));
    };
    c.IsAlpha = bind(ORV_ICU_TEXT(u_isalpha));
    c.IsAlnum = bind(ORV_ICU_TEXT(u_isalnum));
    c.IsUpper = bind(ORV_ICU_TEXT(u_isupper));
    c.IsLower = bind(ORV_ICU_TEXT(u_islower));
    return c;
  }();
  return classes;
}

// Without ICU (not installed) the letters of ASCII are still told apart.
bool AsciiUpper(Char ch) { return ch >= u'A' && ch <= u'Z'; }
bool AsciiLower(Char ch) { return ch >= u'a' && ch <= u'z'; }

}  // namespace

bool KLXIsCharAlpha(Char ch) {
  const auto f = IcuCharClasses().IsAlpha;
  return f ? f(ch) : AsciiUpper(ch) || AsciiLower(ch);
}
bool KLXIsCharAlphaNumeric(Char ch) {
  const auto f = IcuCharClasses().IsAlnum;
  return f ? f(ch) : AsciiUpper(ch) || AsciiLower(ch) || (ch >= u'0' && ch <= u'9');
}
bool KLXIsCharUpper(Char ch) {
  const auto f = IcuCharClasses().IsUpper;
  return f ? f(ch) : AsciiUpper(ch);
}
bool KLXIsCharLower(Char ch) {
  const auto f = IcuCharClasses().IsLower;
  return f ? f(ch) : AsciiLower(ch);
}

bool KLXCharInSet(Char ch, const TKLXCharSet& charSet) { return ch < 256 && charSet.test(ch); }
bool KLXWideCharInSet(Char ch, const TKLXCharSet& charSet) { return ch < 256 && charSet.test(ch); }

// Keyflow string and token routines.
#include "keyflow/common/KFStrings.h"

#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/rtl/UnicodeCase.h"

namespace {

// Cuts strings into items, words and SQL tokens and offers small trim, replace and search helpers.
// The scanners take a 1-based position by reference and move it past what they return, so a caller
// loops by passing the same variable again. kfNextToken signals the end with position -1, while
// the word and SQL scanners run on to one past the length. Both of these share the blank skipping
// and the ScanWordChars loop.
constexpr Char kBlank = u' ';
constexpr Char kTab = u'\t';
constexpr Char kQuote = u'"';
constexpr Char kApostrophe = u'\'';

bool IsBlankOrTab(Char c) { return c == kBlank || c == kTab; }

// Answers size + 1 when only blanks remain, so callers must test the result before they read a
// character there.
int SkipBlanksAndTabs(const String& text, int pos) {
  while (pos <= static_cast<int>(text.size()) && IsBlankOrTab(text[pos - 1])) ++pos;
  return pos;
}

String AsciiUpper(const String& s) {
  String r = s;
  for (Char& c : r) c = kfAsciiUpper(c);
  return r;
}

// Lower-case letters are not word characters here, which is why kfScanSQLToken needs upper-cased
// text.
bool IsSqlWordChar(Char c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'$' || c == u'.' || c == u'_';
}

// Step 5 of the word scanners: the scanned word, or the single character at
// start when nothing was scanned.
template <class IsWordChar>
String ScanWordChars(const String& text, int& pos, IsWordChar isWordChar) {
  const int len = static_cast<int>(text.size());
  int end = pos;
  while (end <= len && isWordChar(text[end - 1])) ++end;
  // Taking one character even when it is no word character makes sure that pos advances and a
  // scanning loop ends. It also hands delimiters and operators to the caller as tokens of their
  // own.
  if (end == pos) {
    String token(1, text[pos - 1]);
    ++pos;
    return token;
  }
  String token = text.substr(pos - 1, end - pos);
  pos = end;
  return token;
}

}  // namespace

Char kfAsciiUpper(Char c) { return (c >= u'a' && c <= u'z') ? static_cast<Char>(c - 32) : c; }

bool kfSameTextAscii(const String& a, const String& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (kfAsciiUpper(a[i]) != kfAsciiUpper(b[i])) return false;
  return true;
}

String kfNextToken(const String& text, const String& separator, int& pos) {
  if (pos <= 0) return String();
  // Text that ends in a separator gets here: "a;" first yields "a" with pos 3, then an empty item
  // with pos -1.
  if (pos > static_cast<int>(text.size())) {
    pos = -1;
    return String();
  }
  const String rest = text.substr(pos - 1);
  size_t found;
  size_t sepLen;
  if (separator.size() == 1) {
    found = rest.find(separator[0]);
    sepLen = 1;
  } else {
    const String padded = u" " + separator + u" ";
    // The ASCII fold keeps the length, so an index found in the folded copy is valid in rest. With
    // separator "AND", "A=1 and B=2" from 1 finds index 3, returns "A=1" and moves pos to 1 + 3 +
    // 5 = 9, the "B".
    found = AsciiUpper(rest).find(AsciiUpper(padded));
    sepLen = padded.size();
  }
  if (found == String::npos) {
    pos = -1;
    return rest;
  }
  pos += static_cast<int>(found + sepLen);
  return rest.substr(0, found);
}

// Empty parts are kept: "a;;b" gives "a", "" and "b", and an empty text gives one empty entry.
// Only the first character of separator counts; with an empty separator the whole text becomes one
// entry.
void kfSplitToStrings(const String& text, const String& separator, TStrings* list) {
  list->Clear();
  String rest = text;
  const Char sep = separator.empty() ? Char(0) : separator[0];
  size_t p;
  while (!separator.empty() && (p = rest.find(sep)) != String::npos) {
    list->Add(rest.substr(0, p));
    rest.erase(0, p + 1);
  }
  list->Add(rest);
}

String kfScanWord(const String& text, int& pos, TkfScanWordOptions options, const String& delimiters) {
  const int len = static_cast<int>(text.size());
  if (pos <= 0 || pos > len) return String();
  if (options & kfsoSkipBlanks) {
    pos = SkipBlanksAndTabs(text, pos);
    if (pos > len) return String();
  }
  if ((options & kfsoQuotedToken) && text[pos - 1] == kQuote) {
    // The 1-based pos of the opening quote is also the 0-based index of the character after it, so
    // the search starts behind that quote. With a closing quote at index 3, pos becomes 5, just
    // past it.
    const size_t close = text.find(kQuote, pos);
    String token;
    if (close != String::npos) {
      token = text.substr(pos - 1, close - (pos - 1) + 1);
      pos = static_cast<int>(close) + 2;
    } else {
      // Without a closing quote the rest of the text is the token.
      token = text.substr(pos - 1);
      pos = len + 1;
    }
    if (options & kfsoStripQuotes) {
      token.erase(0, 1);
      if (!token.empty() && (token.back() == kQuote || token.back() == kApostrophe)) token.pop_back();
    }
    return token;
  }
  // Control characters, tab included, end a word under either option; the option only lets the
  // space itself in.
  const Char lowest = (options & kfsoBlanksInWord) ? Char(32) : Char(33);
  return ScanWordChars(text, pos,
                       [&](Char c) { return c >= lowest && delimiters.find(c) == String::npos; });
}

String kfScanSQLToken(const String& text, int& pos) {
  const int len = static_cast<int>(text.size());
  if (pos <= 0 || pos > len) return String();
  pos = SkipBlanksAndTabs(text, pos);
  if (pos > len) return String();
  const Char first = text[pos - 1];
  if (first == kQuote || first == kApostrophe) {
    const size_t close = text.find(first, pos);
    // An unclosed literal gives an empty token and leaves pos on its opening quote, so a caller
    // must stop at an empty result or it will loop.
    if (close == String::npos) return String();
    String token = text.substr(pos - 1, close - (pos - 1) + 1);
    pos = static_cast<int>(close) + 2;
    return token;
  }
  return ScanWordChars(text, pos, IsSqlWordChar);
}

void kfTrimBlanks(String& s) {
  static const String kBlanks = u" \t";
  kfTrimLeftSet(s, kBlanks);
  kfTrimRightSet(s, kBlanks);
}

void kfTrimLeftSet(String& s, const String& charSet) {
  // When s holds nothing but characters of the set, both trims leave it empty.
  const size_t first = s.find_first_not_of(charSet);
  s.erase(0, first == String::npos ? s.size() : first);
}

void kfTrimRightSet(String& s, const String& charSet) {
  const size_t last = s.find_last_not_of(charSet);
  s.erase(last == String::npos ? 0 : last + 1);
}

String kfRemoveChar(const String& s, Char ch) {
  String r;
  r.reserve(s.size());
  for (Char c : s)
    if (c != ch) r += c;
  return r;
}

String kfReplaceChar(const String& s, Char oldCh, Char newCh) {
  String r = s;
  for (Char& c : r)
    if (c == oldCh) c = newCh;
  return r;
}

String kfReplaceCharWithStr(const String& s, Char ch, const String& str) {
  String r;
  r.reserve(s.size());
  for (Char c : s) {
    // The inserted text is not scanned again, so str may itself contain ch.
    if (c == ch) r += str;
    else r += c;
  }
  return r;
}

int kfCountChar(const String& s, Char ch) {
  int n = 0;
  for (Char c : s)
    if (c == ch) ++n;
  return n;
}

bool kfHasChar(Char ch, const String& s) { return s.find(ch) != String::npos; }

String kfTextAfterChar(const String& s, Char ch) {
  const size_t p = s.find(ch);
  // A missing ch gives an empty result here and in kfTextBeforeChar, not the whole text; both
  // split at the first occurrence.
  return p == String::npos ? String() : s.substr(p + 1);
}

String kfTextBeforeChar(const String& s, Char ch) {
  const size_t p = s.find(ch);
  return p == String::npos ? String() : s.substr(0, p);
}

bool kfEqualIgnoreCase(const String& a, const String& b) { return SameFolded(a, b); }

int kfIndexOfText(const TStrings* strings, const String& text) {
  for (Integer i = 0; i < strings->GetCount(); ++i)
    if (kfEqualIgnoreCase(strings->Get(i), text)) return i;
  return -1;
}

String kfGetFileBaseName(const String& path) {
  const size_t slash = path.find_last_of(u"/\\");
  const String name = slash == String::npos ? path : path.substr(slash + 1);
  // The search runs on the name alone, so dots in folder names do not count.
  const size_t dot = name.find(u'.');
  return dot == String::npos ? String() : name.substr(0, dot);
}

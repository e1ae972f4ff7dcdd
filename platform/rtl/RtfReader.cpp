// The rich-text reader and the plain-text conversion on it.
#include "platform/rtl/RtfReader.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <vector>

namespace {

// Destinations whose text is no part of the document, in byte order: every
// control word is looked up here, so the search halves the table.
constexpr std::string_view kSkippedDestinations[] = {
    "colortbl", "datastore", "filetbl",   "fldinst",   "fonttbl",  "footer",       "footerf",
    "footerl",  "footerr",   "generator", "header",    "headerf",  "headerl",      "headerr",
    "info",     "latentstyles", "listoverridetable", "listtable", "nonshppict", "object",
    "pict",     "revtbl",    "rsidtbl",   "stylesheet", "themedata", "xmlnstbl",
};

// Control words that stand for one character, in byte order.
struct Symbol {
  std::string_view word;
  char ansi;
};
constexpr Symbol kSymbols[] = {{"bullet", '\x95'}, {"emdash", '\x97'},    {"endash", '\x96'}, {"ldblquote", '\x93'},
                               {"lquote", '\x91'}, {"rdblquote", '\x94'}, {"rquote", '\x92'}, {"tab", '\t'}};

constexpr bool Sorted(const auto& table, auto key) {
  for (std::size_t i = 1; i < std::size(table); ++i)
    if (!(key(table[i - 1]) < key(table[i]))) return false;
  return true;
}
static_assert(Sorted(kSkippedDestinations, [](std::string_view w) { return w; }));
static_assert(Sorted(kSymbols, [](const Symbol& s) { return s.word; }));

bool IsSkippedDestination(std::string_view word) {
  return std::binary_search(std::begin(kSkippedDestinations), std::end(kSkippedDestinations), word);
}

const Symbol* SymbolOf(std::string_view word) {
  const auto it = std::lower_bound(std::begin(kSymbols), std::end(kSymbols), word,
                                   [](const Symbol& s, std::string_view w) { return s.word < w; });
  return it != std::end(kSymbols) && it->word == word ? it : nullptr;
}

constexpr long kMaxParam = 1000000000L;
constexpr long kUnicodeSpan = 65536;

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class TReader {
 public:
  TReader(std::string_view rtf, TRtfHandler& handler) : FRtf(rtf), FHandler(handler) {}

  void Run() {
    const size_t n = FRtf.size();
    size_t i = 0;
    while (i < n) {
      const char c = FRtf[i];
      if (c == '{') {
        Flush();
        Group child = FGroups.back();
        child.announced = false;
        child.start = i;
        FGroups.push_back(child);
        ++i;
      } else if (c == '}') {
        if (FGroups.size() == 1) break;  // a brace that closes nothing ends the document
        Flush();
        if (!Skipping()) Announce();
        if (FGroups.back().announced) FHandler.GroupEnd();
        const Group closed = FGroups.back();
        FGroups.pop_back();
        FAnnounced = std::min(FAnnounced, FGroups.size());
        if (closed.skip && !FGroups.back().skip) FHandler.SkippedGroup(FRtf.substr(closed.start, i - closed.start + 1));
        ++i;
        if (FGroups.size() == 1) return;  // the document's outermost group is closed
      } else if (c == '\r' || c == '\n') {
        ++i;
      } else if (c == '\\') {
        i = ControlAt(i);
      } else {
        AddAnsi(c);
        ++i;
      }
    }
    Flush();
  }

 private:
  struct Group {
    bool skip = false;
    int uc = 1;  // fallback characters that follow a \u character
    // The handler has seen the group's start. A group is announced only with
    // its first word or text, so that a group that turns out to be a skipped
    // destination is never seen at all.
    bool announced = true;
    size_t start = 0;  // offset of the opening brace
  };

  // The groups announced are always the outermost ones (FAnnounced of them),
  // so a word deep in a nest of groups does not walk all of them again.
  void Announce() {
    for (; FAnnounced < FGroups.size(); ++FAnnounced) {
      Group& g = FGroups[FAnnounced];
      if (g.skip) return;
      g.announced = true;
      FHandler.GroupStart();
    }
  }

  bool Skipping() const { return FGroups.back().skip; }

  // One character of the document in the ANSI code page; a fallback
  // character of a \u character is dropped instead.
  void AddAnsi(char c) {
    if (FPendingFallback > 0) {
      --FPendingFallback;
      return;
    }
    if (!Skipping()) FAnsi += c;
  }

  void AddUnicode(Char c) {
    if (Skipping()) return;
    Flush();
    Announce();
    FHandler.Text(String(1, c));
  }

  void Flush() {
    if (FAnsi.empty()) return;
    Announce();
    FHandler.Text(AnsiToString(FAnsi));
    FAnsi.clear();
  }

  // Handles the control symbol or word at `i` (a backslash); answers the position after it.
  size_t ControlAt(size_t i) {
    const size_t n = FRtf.size();
    if (i + 1 >= n) return n;
    const char d = FRtf[i + 1];
    if (d == '\\' || d == '{' || d == '}') {
      AddAnsi(d);
      return i + 2;
    }
    if (d == '\'') {
      const int hi = i + 2 < n ? HexValue(FRtf[i + 2]) : -1;
      const int lo = i + 3 < n ? HexValue(FRtf[i + 3]) : -1;
      // A broken escape adds nothing and ends at its last hex digit: what
      // follows, a brace above all, is read as it stands (the writer keeps
      // skipped groups as they came, so a swallowed brace would not come
      // back the same).
      if (hi < 0) return i + 2;
      if (lo < 0) return i + 3;
      AddAnsi(static_cast<char>(hi * 16 + lo));
      return i + 4;
    }
    if (d == '*') {
      FGroups.back().skip = true;
      return i + 2;
    }
    if (!IsAlpha(d)) {
      if (d == '~') AddAnsi('\xA0');
      else if (d == '_') AddAnsi('-');
      // "\-" (optional hyphen) and other symbols add nothing.
      return i + 2;
    }
    size_t j = i + 1;
    while (j < n && IsAlpha(FRtf[j])) ++j;
    const std::string_view word = FRtf.substr(i + 1, j - i - 1);
    bool hasParam = false;
    long param = 0;
    if (j < n && (FRtf[j] == '-' || IsDigit(FRtf[j]))) {
      const bool negative = FRtf[j] == '-';
      if (negative) ++j;
      while (j < n && IsDigit(FRtf[j])) {
        if (param < kMaxParam) param = param * 10 + (FRtf[j] - '0');
        ++j;
      }
      if (negative) param = -param;
      hasParam = true;
    }
    if (j < n && FRtf[j] == ' ') ++j;
    return Word(word, hasParam, param, j);
  }

  size_t Word(std::string_view word, bool hasParam, long param, size_t next) {
    if (word == "bin") {  // binary data of the given length follows
      const size_t skip = hasParam && param > 0 ? static_cast<size_t>(param) : 0;
      return std::min(FRtf.size(), next + skip);
    }
    if (IsSkippedDestination(word)) {
      FGroups.back().skip = true;
      return next;
    }
    if (Skipping()) return next;
    if (word == "uc" && hasParam) {
      FGroups.back().uc = static_cast<int>(std::clamp(param, 0L, 16L));
      return next;
    }
    if (word == "u" && hasParam) {
      const long code = std::clamp(param, -32768L, 65535L);
      AddUnicode(static_cast<Char>(code < 0 ? code + kUnicodeSpan : code));
      FPendingFallback = FGroups.back().uc;
      return next;
    }
    if (const Symbol* s = SymbolOf(word)) {
      AddAnsi(s->ansi);
      return next;
    }
    Flush();
    Announce();
    FHandler.ControlWord(word, hasParam, param);
    return next;
  }

  std::string_view FRtf;
  TRtfHandler& FHandler;
  std::vector<Group> FGroups{Group{}};
  size_t FAnnounced = 1;  // the outermost groups the handler has seen start
  std::string FAnsi;
  int FPendingFallback = 0;
};

class TPlainTextHandler : public TRtfHandler {
 public:
  void ControlWord(std::string_view word, bool, long) override {
    if (word == "par" || word == "line" || word == "sect" || word == "page" || word == "row") Out += u"\r\n";
    else if (word == "cell") Out += u'\t';
  }
  void Text(const String& text) override { Out += text; }
  String Out;
};

}  // namespace

void ReadRtf(std::string_view rtf, TRtfHandler& handler) { TReader(rtf, handler).Run(); }

bool IsRtf(std::string_view bytes) {
  return bytes.size() >= 5 && bytes[0] == '{' && bytes[1] == '\\' &&
         (bytes.substr(2, 3) == "rtf" || bytes.substr(2, 3) == "RTF");
}

String RtfToPlainText(const std::string& rtf) {
  TPlainTextHandler handler;
  ReadRtf(rtf, handler);
  return handler.Out;
}

// The rich-text reader and the plain-text conversion on it.
#include "platform/rtl/RtfReader.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>
#include <vector>

namespace {

// What the reader itself does with a control word.
enum class TReaderWord : unsigned char {
  Other,   // handed to the handler
  Bin,     // binary data of the given length follows
  Skip,    // a destination whose text is no part of the document
  Uc,      // fallback characters after a \u character
  U,       // a character by its code
  Symbol,  // one character of the code page
};

struct TReaderEntry {
  std::string_view Name;
  TReaderWord Kind;
  char Ansi = 0;  // of a symbol
};

constexpr TReaderEntry kReaderWords[] = {
    {"bin", TReaderWord::Bin},
    {"colortbl", TReaderWord::Skip},       {"datastore", TReaderWord::Skip},  {"filetbl", TReaderWord::Skip},
    {"fldinst", TReaderWord::Skip},        {"fonttbl", TReaderWord::Skip},    {"footer", TReaderWord::Skip},
    {"footerf", TReaderWord::Skip},        {"footerl", TReaderWord::Skip},    {"footerr", TReaderWord::Skip},
    {"generator", TReaderWord::Skip},      {"header", TReaderWord::Skip},     {"headerf", TReaderWord::Skip},
    {"headerl", TReaderWord::Skip},        {"headerr", TReaderWord::Skip},    {"info", TReaderWord::Skip},
    {"latentstyles", TReaderWord::Skip},   {"listoverridetable", TReaderWord::Skip},
    {"listtable", TReaderWord::Skip},      {"nonshppict", TReaderWord::Skip}, {"object", TReaderWord::Skip},
    {"pict", TReaderWord::Skip},           {"revtbl", TReaderWord::Skip},     {"rsidtbl", TReaderWord::Skip},
    {"stylesheet", TReaderWord::Skip},     {"themedata", TReaderWord::Skip},  {"xmlnstbl", TReaderWord::Skip},
    {"uc", TReaderWord::Uc},               {"u", TReaderWord::U},
    {"bullet", TReaderWord::Symbol, '\x95'}, {"emdash", TReaderWord::Symbol, '\x97'},
    {"endash", TReaderWord::Symbol, '\x96'}, {"ldblquote", TReaderWord::Symbol, '\x93'},
    {"lquote", TReaderWord::Symbol, '\x91'}, {"rdblquote", TReaderWord::Symbol, '\x94'},
    {"rquote", TReaderWord::Symbol, '\x92'}, {"tab", TReaderWord::Symbol, '\t'},
};

constexpr TRtfWordTable kReaderTable(kReaderWords);

const TReaderEntry* ReaderWord(std::string_view word) { return kReaderTable.Find(word); }

// The bytes that end a stretch of plain text.
constexpr auto kMarkup = [] {
  std::array<bool, 256> m{};
  for (unsigned char c : {'{', '}', '\\', '\r', '\n'}) m[c] = true;
  return m;
}();

constexpr long kMaxParam = 1000000000L;
constexpr long kUnicodeSpan = 65536;

// The ANSI code page as a table, for the text of a document converted byte by byte.
const std::array<Char, 256>& AnsiChars() {
  static const std::array<Char, 256> table = [] {
    std::array<Char, 256> t{};
    for (int b = 0; b < 256; ++b) t[static_cast<size_t>(b)] = AnsiToChar(static_cast<unsigned char>(b));
    return t;
  }();
  return table;
}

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
      // One switch, not a chain of tests: this runs for every byte of mark-up.
      switch (FRtf[i]) {
        case '{': {
          Flush();
          Group child = FGroups.back();
          child.announced = false;
          child.start = i;
          FGroups.push_back(child);
          ++i;
          break;
        }
        case '}': {
          if (FGroups.size() == 1) return Flush();  // a brace that closes nothing ends the document
          Flush();
          if (!Skipping()) Announce();
          if (FGroups.back().announced) FHandler.GroupEnd();
          const Group closed = FGroups.back();
          FGroups.pop_back();
          FAnnounced = std::min(FAnnounced, FGroups.size());
          if (closed.skip && !FGroups.back().skip)
            FHandler.SkippedGroup(FRtf.substr(closed.start, i - closed.start + 1));
          ++i;
          if (FGroups.size() == 1) return;  // the document's outermost group is closed
          break;
        }
        case '\r':
        case '\n':
          ++i;
          break;
        case '\\':
          i = ControlAt(i);
          break;
        default:
          i = PlainText(i);
          break;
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

  // Plain text from `i` to the next brace, backslash or line end, taken (or
  // passed over in a skipped group) at once; a fallback character still
  // pending is dropped first, alone.
  size_t PlainText(size_t i) {
    if (FPendingFallback > 0) {
      AddAnsi(FRtf[i]);
      return i + 1;
    }
    size_t j = i + 1;
    while (j < FRtf.size() && !kMarkup[static_cast<unsigned char>(FRtf[j])]) ++j;
    if (!Skipping()) FAnsi.append(FRtf.substr(i, j - i));
    return j;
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
    // Into a buffer kept from one stretch of text to the next.
    const std::array<Char, 256>& chars = AnsiChars();
    FText.resize(FAnsi.size());
    for (size_t k = 0; k < FAnsi.size(); ++k) FText[k] = chars[static_cast<unsigned char>(FAnsi[k])];
    FHandler.Text(FText);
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
    const TReaderEntry* known = ReaderWord(word);
    const TReaderWord kind = known ? known->Kind : TReaderWord::Other;
    if (kind == TReaderWord::Bin) {
      const size_t skip = hasParam && param > 0 ? static_cast<size_t>(param) : 0;
      return std::min(FRtf.size(), next + skip);
    }
    if (kind == TReaderWord::Skip) {
      FGroups.back().skip = true;
      return next;
    }
    if (Skipping()) return next;
    if (kind == TReaderWord::Uc && hasParam) {
      FGroups.back().uc = static_cast<int>(std::clamp(param, 0L, 16L));
      return next;
    }
    if (kind == TReaderWord::U && hasParam) {
      const long code = std::clamp(param, -32768L, 65535L);
      AddUnicode(static_cast<Char>(code < 0 ? code + kUnicodeSpan : code));
      FPendingFallback = FGroups.back().uc;
      return next;
    }
    if (kind == TReaderWord::Symbol) {
      AddAnsi(known->Ansi);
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
  String FText;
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

// The rich-text reader and the plain-text conversion on it.
#include "platform/rtl/RtfReader.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/rtl/AnsiCodePage.h"

namespace {

// What the reader itself does with a control word.
enum class TReaderWord : unsigned char {
  Other,   // handed to the handler
  Bin,     // binary data of the given length follows
  Skip,    // a destination whose text is no part of the document
  Uc,      // fallback characters after a \u character
  U,       // a character by its code
  Symbol,  // one character
  Font,    // a font of the font table: its code page for the text in it
  Plain,   // back to the default font
  DefaultFont,
  AnsiCodePage,
  Charset,    // the character set of a font being defined
  FontCodePage,  // the code page of a font being defined
  MacCharset,
  PcCharset,
  PcaCharset,
};

struct TReaderEntry {
  std::string_view Name;
  TReaderWord Kind;
  Char Symbol = 0;
};

constexpr TReaderEntry kReaderWords[] = {
    {"bin", TReaderWord::Bin},
    {"colortbl", TReaderWord::Skip},       {"datastore", TReaderWord::Skip},  {"filetbl", TReaderWord::Skip},
    {"fldinst", TReaderWord::Skip},        {"fonttbl", TReaderWord::Skip},    {"footer", TReaderWord::Skip},
    {"footnote", TReaderWord::Skip},  // its mark stands in the text
    {"footerf", TReaderWord::Skip},        {"footerl", TReaderWord::Skip},    {"footerr", TReaderWord::Skip},
    {"generator", TReaderWord::Skip},      {"header", TReaderWord::Skip},     {"headerf", TReaderWord::Skip},
    {"headerl", TReaderWord::Skip},        {"headerr", TReaderWord::Skip},    {"info", TReaderWord::Skip},
    {"latentstyles", TReaderWord::Skip},   {"listoverridetable", TReaderWord::Skip},
    {"listtable", TReaderWord::Skip},      {"nonshppict", TReaderWord::Skip}, {"object", TReaderWord::Skip},
    // What a reader without nested tables shows in their place: the nested
    // cells and rows are read as such instead.
    {"nonesttables", TReaderWord::Skip},
    {"pict", TReaderWord::Skip},           {"revtbl", TReaderWord::Skip},     {"rsidtbl", TReaderWord::Skip},
    {"stylesheet", TReaderWord::Skip},     {"themedata", TReaderWord::Skip},  {"xmlnstbl", TReaderWord::Skip},
    {"uc", TReaderWord::Uc},               {"u", TReaderWord::U},
    {"bullet", TReaderWord::Symbol, u'\x2022'}, {"emdash", TReaderWord::Symbol, u'\x2014'},
    {"endash", TReaderWord::Symbol, u'\x2013'}, {"ldblquote", TReaderWord::Symbol, u'\x201C'},
    {"lquote", TReaderWord::Symbol, u'\x2018'}, {"rdblquote", TReaderWord::Symbol, u'\x201D'},
    {"rquote", TReaderWord::Symbol, u'\x2019'}, {"tab", TReaderWord::Symbol, u'\t'},
    {"f", TReaderWord::Font},              {"plain", TReaderWord::Plain},     {"deff", TReaderWord::DefaultFont},
    {"ansicpg", TReaderWord::AnsiCodePage}, {"fcharset", TReaderWord::Charset},
    {"cpg", TReaderWord::FontCodePage},    {"mac", TReaderWord::MacCharset},  {"pc", TReaderWord::PcCharset},
    {"pca", TReaderWord::PcaCharset},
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

constexpr Char kReplacementChar = u'\xFFFD';

// A code page of this system's own tables (AnsiCodePage.h) as a table of
// characters by byte: the document code page where none is named, and Mac
// Roman, which iconv reads otherwise than the Macintosh in two places.
template <int CodePage>
const std::array<Char, 256>& OwnCodePageChars() {
  static const std::array<Char, 256> table = [] {
    std::array<Char, 256> t{};
    for (int b = 0; b < 256; ++b) t[static_cast<size_t>(b)] = CodePageToChar(static_cast<unsigned char>(b), CodePage);
    return t;
  }();
  return table;
}

// Code pages whose characters take more than one byte: decoded a stretch
// at a time. The others go byte by byte, so that a letter and the marks
// after it stay apart (Hebrew points, Vietnamese tones) as other word
// processors read them, where iconv would compose them.
bool IsStreamCodePage(int codePage) {
  switch (codePage) {
    case 932: case 936: case 949: case 950: case 1361: case 65001:
      return true;
    default:
      return false;
  }
}

// The name iconv knows a Windows code page by.
std::string IconvName(int codePage) {
  switch (codePage) {
    case 1361: return "JOHAB";
    case 65001: return "UTF-8";
    default: return "CP" + std::to_string(codePage);
  }
}

iconv_t OpenDecoder(int codePage) { return iconv_open("UTF-16LE", IconvName(codePage).c_str()); }
bool IsOpen(iconv_t cd) { return cd != reinterpret_cast<iconv_t>(-1); }

// Converts what iconv takes of `in` onto `out`; a byte it cannot read
// becomes U+FFFD, and so does a character cut off at the end.
void DecodeWith(iconv_t cd, std::string_view in, String& out) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  std::array<char, 1024> buffer;
  // One call: with input, or without to flush what the decoder holds back
  // (a letter waiting for the marks that compose with it), which it must
  // hand over before anything put in its place and at the end.
  const auto step = [&](bool flush) {
    for (;;) {
      char* dst = buffer.data();
      size_t dstLeft = buffer.size();
      const size_t r = flush ? iconv(cd, nullptr, nullptr, &dst, &dstLeft) : iconv(cd, &src, &srcLeft, &dst, &dstLeft);
      const int error = r == static_cast<size_t>(-1) ? errno : 0;
      const size_t made = (buffer.size() - dstLeft) / 2;
      const size_t at = out.size();
      out.resize(at + made);
      std::memcpy(out.data() + at, buffer.data(), made * 2);
      if (error != E2BIG) return error;
    }
  };
  while (srcLeft > 0) {
    const int error = step(false);
    if (error != EILSEQ && error != EINVAL) break;
    step(true);
    out += kReplacementChar;
    if (error == EINVAL) return;
    ++src;
    --srcLeft;
  }
  step(true);
}

// A single-byte code page as a table, made once per code page and process;
// nullptr for a code page iconv does not know.
const std::array<Char, 256>* CodePageChars(int codePage) {
  if (codePage == kRtfAnsiCodePage) return &OwnCodePageChars<kRtfAnsiCodePage>();
  if (codePage == kMacRomanCodePage) return &OwnCodePageChars<kMacRomanCodePage>();
  static std::mutex lock;
  static std::map<int, std::unique_ptr<std::array<Char, 256>>> tables;
  const std::lock_guard<std::mutex> guard(lock);
  auto& table = tables[codePage];
  if (!table) {
    const iconv_t cd = OpenDecoder(codePage);
    if (!IsOpen(cd)) return nullptr;
    table = std::make_unique<std::array<Char, 256>>();
    for (int b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      String one;
      DecodeWith(cd, std::string_view(&byte, 1), one);
      (*table)[static_cast<size_t>(b)] = one.size() == 1 ? one[0] : kReplacementChar;
    }
    iconv_close(cd);
  }
  return table.get();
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
  TReader(std::string_view rtf, TRtfHandler& handler, int codePage)
      : FRtf(rtf), FHandler(handler), FDocumentCodePage(codePage) {}
  ~TReader() {
    if (IsOpen(FDecoder)) iconv_close(FDecoder);
  }
  TReader(const TReader&) = delete;
  TReader& operator=(const TReader&) = delete;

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
          // Fallback characters of a \u character end with its group.
          FPendingFallback = 0;
          if (closed.skip && !FGroups.back().skip) {
            const std::string_view raw = FRtf.substr(closed.start, i - closed.start + 1);
            if (closed.fontTable && FReadFonts) ReadFontTable(raw);
            FHandler.SkippedGroup(raw);
          }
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
    bool fontTable = false;  // the font table, read for the code pages of its fonts
    size_t start = 0;  // offset of the opening brace
    // The text's font (-1: the default font) and a code page set in the
    // group itself by a font's definition (0: none).
    long font = -1;
    int codePage = 0;
  };

  // The code page of the text: the group's own, else its font's, else the document's.
  int CodePage() const {
    const Group& g = FGroups.back();
    if (g.codePage) return g.codePage;
    const auto it = FFontCodePages.find(g.font >= 0 ? g.font : FDefaultFont);
    return it != FFontCodePages.end() && it->second ? it->second : FDocumentCodePage;
  }

  // The code page of each font of a font table, by its character set or its
  // own code page word (which wins).
  void ReadFontTable(std::string_view raw) {
    class TFonts : public TRtfHandler {
     public:
      void ControlWord(std::string_view word, bool hasParam, long param) override {
        if (!hasParam) return;
        if (word == "f") {
          FFont = param;
        } else if (word == "fcharset" && FFont) {
          int& cp = Pages[*FFont];
          if (!FOwnPage.contains(*FFont)) cp = RtfCharsetCodePage(static_cast<int>(std::clamp(param, 0L, 255L)));
        } else if (word == "cpg" && FFont && param > 0 && param <= 65535) {
          Pages[*FFont] = static_cast<int>(param);
          FOwnPage.insert({*FFont, true});
        }
      }
      std::map<long, int> Pages;

     private:
      std::optional<long> FFont;
      std::map<long, bool> FOwnPage;
    } fonts;
    // The inside of the group, as a document of its own.
    const size_t word = raw.find("fonttbl");
    std::string inner = "{";
    inner.append(raw.substr(word + 7));
    TReader reader(inner, fonts, FDocumentCodePage);
    reader.FReadFonts = false;
    reader.Run();
    for (const auto& [font, page] : fonts.Pages) FFontCodePages[font] = page;
  }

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

  // One byte of the document's text in the code page in effect; a fallback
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
    Decode();
    FText += c;
  }

  // A character named by a control word or symbol: it stands for one
  // fallback character as any other.
  void AddSymbol(Char c) {
    if (FPendingFallback > 0) {
      --FPendingFallback;
      return;
    }
    AddUnicode(c);
  }

  // The bytes gathered so far, decoded in the code page in effect, onto the text.
  void Decode() {
    if (FAnsi.empty()) return;
    const int codePage = CodePage();
    const std::array<Char, 256>* chars = IsStreamCodePage(codePage) ? nullptr : CodePageChars(codePage);
    if (chars || !Decoder(codePage)) {
      if (!chars) chars = &OwnCodePageChars<kRtfAnsiCodePage>();
      const size_t at = FText.size();
      FText.resize(at + FAnsi.size());
      for (size_t k = 0; k < FAnsi.size(); ++k) FText[at + k] = (*chars)[static_cast<unsigned char>(FAnsi[k])];
    } else {
      DecodeWith(FDecoder, FAnsi, FText);
    }
    FAnsi.clear();
  }

  // The reader's decoder for a code page read a stretch at a time; false
  // when iconv does not know the code page.
  bool Decoder(int codePage) {
    if (FDecoderPage == codePage) return IsOpen(FDecoder);
    if (IsOpen(FDecoder)) iconv_close(FDecoder);
    FDecoder = OpenDecoder(codePage);
    FDecoderPage = codePage;
    return IsOpen(FDecoder);
  }

  void Flush() {
    Decode();
    if (FText.empty()) return;
    Announce();
    FHandler.Text(FText);
    FText.clear();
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
      if (Skipping()) return i + 2;
      if (d == '~') AddSymbol(u'\xA0');
      else if (d == '_') AddSymbol(u'\x2011');  // a hyphen that never breaks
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
      if (word == "fonttbl") FGroups.back().fontTable = true;
      return next;
    }
    if (Skipping()) return next;
    if (kind == TReaderWord::Uc && hasParam) {
      FGroups.back().uc = static_cast<int>(std::clamp(param, 0L, 16L));
      return next;
    }
    if (kind == TReaderWord::U && hasParam) {
      // A code beyond 16 bits, negative or not, is no character: the
      // fallback characters after it are the text.
      if (param < -kUnicodeSpan / 2 || param >= kUnicodeSpan) return next;
      AddUnicode(static_cast<Char>(param < 0 ? param + kUnicodeSpan : param));
      FPendingFallback = FGroups.back().uc;
      return next;
    }
    if (kind == TReaderWord::Symbol) {
      AddSymbol(known->Symbol);
      return next;
    }
    Flush();
    Announce();
    CodePageWord(kind, hasParam, param);
    FHandler.ControlWord(word, hasParam, param);
    return next;
  }

  // The words that decide the code page of the text after them.
  void CodePageWord(TReaderWord kind, bool hasParam, long param) {
    Group& g = FGroups.back();
    const auto page = [&] { return hasParam && param > 0 && param <= 65535 ? static_cast<int>(param) : 0; };
    switch (kind) {
      case TReaderWord::Font:
        if (hasParam) {
          g.font = param;
          g.codePage = 0;
        }
        break;
      case TReaderWord::Plain:
        g.font = -1;
        g.codePage = 0;
        break;
      case TReaderWord::DefaultFont:
        if (hasParam) FDefaultFont = param;
        break;
      case TReaderWord::AnsiCodePage:
        if (page()) FDocumentCodePage = page();
        break;
      case TReaderWord::MacCharset: FDocumentCodePage = kMacRomanCodePage; break;
      case TReaderWord::PcCharset: FDocumentCodePage = 437; break;
      case TReaderWord::PcaCharset: FDocumentCodePage = 850; break;
      case TReaderWord::Charset:
        // Only where a font is defined: the font's name is in its own set.
        if (hasParam) g.codePage = RtfCharsetCodePage(static_cast<int>(std::clamp(param, 0L, 255L)));
        break;
      case TReaderWord::FontCodePage:
        if (page()) g.codePage = page();
        break;
      default:
        break;
    }
  }

  std::string_view FRtf;
  TRtfHandler& FHandler;
  std::vector<Group> FGroups{Group{}};
  size_t FAnnounced = 1;  // the outermost groups the handler has seen start
  int FDocumentCodePage;
  long FDefaultFont = 0;
  std::map<long, int> FFontCodePages;  // fonts with a code page of their own
  bool FReadFonts = true;  // false in a font table read for its code pages
  iconv_t FDecoder = reinterpret_cast<iconv_t>(-1);
  int FDecoderPage = 0;
  std::string FAnsi;  // bytes of text not decoded yet, all in one code page
  String FText;  // text not handed over yet
  int FPendingFallback = 0;
};

class TPlainTextHandler : public TRtfHandler {
 public:
  void ControlWord(std::string_view word, bool, long) override {
    if (word == "par" || word == "line" || word == "row" || word == "nestrow")
      Out += u"\r\n";
    // A section or page break ends the line it is in, and only that: after
    // a line's end it makes no line of its own.
    else if ((word == "sect" && (Out.empty() || !Out.ends_with(u"\r\n"))) ||
             (word == "page" && !Out.empty() && !Out.ends_with(u"\r\n")))
      Out += u"\r\n";
    else if (word == "cell" || word == "nestcell") Out += u'\t';
  }
  // A nested table's row ends in the group of its properties.
  void SkippedGroup(std::string_view raw) override {
    if (raw.starts_with("{\\*\\nesttableprops")) Out += u"\r\n";
  }
  void Text(const String& text) override { Out += text; }
  String Out;
};

}  // namespace

void ReadRtf(std::string_view rtf, TRtfHandler& handler, int codePage) { TReader(rtf, handler, codePage).Run(); }

int RtfCharsetCodePage(int charset) {
  switch (charset) {
    case 0: return 1252;    // ANSI
    case 77: return kMacRomanCodePage;
    case 128: return 932;   // Shift JIS
    case 129: return 949;   // Hangul
    case 130: return 1361;  // Johab
    case 134: return 936;   // GB 2312
    case 136: return 950;   // Big5
    case 161: return 1253;  // Greek
    case 162: return 1254;  // Turkish
    case 163: return 1258;  // Vietnamese
    case 177: return 1255;  // Hebrew
    case 178: return 1256;  // Arabic
    case 186: return 1257;  // Baltic
    case 204: return 1251;  // Cyrillic
    case 222: return 874;   // Thai
    case 238: return 1250;  // Eastern European
    case 254: return 437;   // PC 437
    case 255: return 850;   // OEM
    default: return 0;      // default, symbol and others: the document's code page
  }
}

std::string RtfTextToBytes(std::u16string_view rtf) {
  std::string bytes;
  bytes.reserve(rtf.size());
  for (Char c : rtf) {
    if (c < 0x80) bytes += static_cast<char>(c);
    else bytes += "{\\uc0\\u" + std::to_string(static_cast<std::int16_t>(c)) + " }";
  }
  return bytes;
}

bool IsRtf(std::string_view bytes) {
  return bytes.size() >= 5 && bytes[0] == '{' && bytes[1] == '\\' &&
         (bytes.substr(2, 3) == "rtf" || bytes.substr(2, 3) == "RTF");
}

String RtfToPlainText(const std::string& rtf) {
  TPlainTextHandler handler;
  ReadRtf(rtf, handler);
  return handler.Out;
}

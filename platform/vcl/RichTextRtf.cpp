// Rich text into the document and out of it.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <vector>

#include "platform/rtl/AnsiCodePage.h"
#include "platform/rtl/RtfReader.h"
#include "platform/vcl/RichText.h"

namespace {

// The destination word of a skipped group ("fonttbl", "pict", "*pn" for an
// ignorable one) and the offset after it in `raw`.
std::string Destination(std::string_view raw, std::size_t& rest) {
  std::size_t i = 1;
  auto skipBlanks = [&] {
    while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\r' || raw[i] == '\n')) ++i;
  };
  std::string word;
  skipBlanks();
  if (raw.substr(i, 2) == "\\*") {
    word = "*";
    i += 2;
    skipBlanks();
  }
  if (i < raw.size() && raw[i] == '\\') {
    ++i;
    while (i < raw.size() && ((raw[i] >= 'a' && raw[i] <= 'z') || (raw[i] >= 'A' && raw[i] <= 'Z'))) word += raw[i++];
    while (i < raw.size() && (raw[i] == '-' || (raw[i] >= '0' && raw[i] <= '9'))) ++i;
    if (i < raw.size() && raw[i] == ' ') ++i;
  }
  rest = i;
  return word;
}

// A skipped group as it is kept to be written again: without the blanks
// before its first word, which were read as text already (written with the
// text, they would be read twice).
std::string KeptGroup(std::string_view raw) {
  std::string kept(raw);
  const std::size_t word = kept.find_first_not_of(" \r\n", 1);
  if (word != std::string::npos && word > 1 && kept[word] == '\\') kept.erase(1, word - 1);
  return kept;
}

// Whether a skipped group is a footnote ("{\\footnote ...}", "{\\* \\footnote ...}").
bool IsFootnote(std::string_view raw) {
  std::size_t rest = 0;
  const std::string dest = Destination(raw, rest);
  return dest == "*footnote" || dest == "footnote";
}

// Whether a destination is a header or footer. Only these groups are skipped
// from their first word: another word's group that "\\*" makes skipped later
// gave its text already.
bool IsHeaderOrFooter(std::string_view dest) {
  static constexpr std::string_view kParts[] = {"header",  "headerl", "headerr", "headerf",
                                                "footer",  "footerl", "footerr", "footerf"};
  return std::find(std::begin(kParts), std::end(kParts), dest) != std::end(kParts);
}

// Reads the inside of a skipped group as a document of its own, in the
// code page of the document it came from.
void ReadInside(std::string_view raw, std::size_t rest, TRtfHandler& handler, int codePage) {
  std::string inner = "{";
  inner.append(raw.substr(rest));
  ReadRtf(inner, handler, codePage);
}

// Rich text gives its text 12 points unless it says otherwise.
constexpr int kRtfDefaultHeight = 240;  // twips

// A control word as it came.
struct TStyleWord {
  std::string Word;
  bool HasParam = false;
  long Param = 0;
};

// A style of the style sheet: the words that give its formatting, and the
// style it is based on.
struct TStyle {
  std::vector<TStyleWord> Words;
  long Base = -1;
};

// The paragraph (\sN) and character (\csN) styles of a style sheet. Each
// style is a group of its own; ignorable ones ("{\*\cs10 ...}") are read
// as well. Words of groups inside a style (its alternative names, keys) are
// not the style's.
class TStyleSheetReader : public TRtfHandler {
 public:
  TStyleSheetReader(std::map<long, TStyle>& paragraph, std::map<long, TStyle>& character, int codePage)
      : FParagraph(paragraph), FCharacter(character), FCodePage(codePage) {}

  void GroupStart() override { FOpen.emplace_back(); }
  void GroupEnd() override {
    if (FOpen.empty()) return;
    TOpen& o = FOpen.back();
    // A style of the sheet that names no number is the normal style, 0.
    if (!o.Named && FOpen.size() == 2) o.Sheet = &FParagraph;
    if (o.Sheet) (*o.Sheet)[o.Number] = std::move(o.Style);
    FOpen.pop_back();
  }
  void ControlWord(std::string_view word, bool hasParam, long param) override {
    if (FOpen.empty()) return;
    TOpen& o = FOpen.back();
    if ((word == "s" || word == "cs") && hasParam && !o.Named) {
      o.Named = true;
      o.Sheet = word == "s" ? &FParagraph : &FCharacter;
      o.Number = param;
    } else if (word == "ds" || word == "ts" || word == "tsrowd") {
      // Section and table styles give nothing the document takes.
      o.Named = true;
      o.Sheet = nullptr;
    } else if (word == "sbasedon") {
      if (hasParam) o.Style.Base = param;
    } else if (!IsStyleProperty(word) && o.Style.Words.size() < kMaxWords) {
      o.Style.Words.push_back({std::string(word), hasParam, param});
    }
  }
  void SkippedGroup(std::string_view raw) override {
    const std::size_t star = raw.find("\\*");
    if (star == std::string_view::npos || raw.substr(star + 2, 3) != "\\cs") return;
    ReadInside(raw, star + 2, *this, FCodePage);
  }

 private:
  static constexpr std::size_t kMaxWords = 256;

  // Words that say how a style is kept or shown, not how its text looks.
  static bool IsStyleProperty(std::string_view word) {
    static constexpr std::string_view kWords[] = {"snext", "slink", "additive", "sautoupd", "shidden",
                                                  "slocked", "spersonal", "scompose", "sreply", "sqformat",
                                                  "spriority", "ssemihidden", "sunhideused", "styrsid"};
    return std::find(std::begin(kWords), std::end(kWords), word) != std::end(kWords);
  }

  struct TOpen {
    TStyle Style;
    std::map<long, TStyle>* Sheet = nullptr;
    long Number = 0;
    bool Named = false;
  };
  std::map<long, TStyle>& FParagraph;
  std::map<long, TStyle>& FCharacter;
  int FCodePage;
  std::vector<TOpen> FOpen;
};

struct TFont {
  String Face;
  int Charset = 0;
};

class TFontTable : public TRtfHandler {
 public:
  explicit TFontTable(std::map<long, TFont>& fonts) : FFonts(fonts) {}
  void ControlWord(std::string_view word, bool hasParam, long param) override {
    if (word == "f" && hasParam) {
      FIndex = param;
      FName.clear();
      FCharset = kRichDefaultCharset;
    } else if (word == "fcharset" && hasParam) {
      FCharset = static_cast<int>(std::clamp(param, 0L, 255L));
    }
  }
  void Text(const String& text) override {
    for (Char c : text) {
      if (c == u';') {
        if (FIndex) {
          const std::size_t b = FName.find_first_not_of(u' ');
          const std::size_t e = FName.find_last_not_of(u' ');
          FFonts[*FIndex] = {b == String::npos ? String() : FName.substr(b, e - b + 1), FCharset};
        }
        FIndex.reset();
        FName.clear();
      } else {
        FName += c;
      }
    }
  }

 private:
  std::map<long, TFont>& FFonts;
  std::optional<long> FIndex;
  String FName;
  int FCharset = kRichDefaultCharset;
};

// Whether a font table is a list of font groups, each naming its number
// ("{\\f0\\froman Times;}{\\f1 ...}"): only such a table is kept to be
// written again with the text's own fonts beside its own.
class TFontTableCheck : public TRtfHandler {
 public:
  // The table's own group is at depth 1, its fonts' at depth 2; a font's
  // own groups are ignorable ones ("{\\*\\panose ...}").
  void GroupStart() override {
    if (++FDepth == 2) FNumbered = FNamed = false;
    if (FDepth > 2) Plain = false;
  }
  void GroupEnd() override {
    if (FDepth == 2 && !(FNumbered && FNamed)) Plain = false;
    if (FDepth > 0) --FDepth;
  }
  void ControlWord(std::string_view word, bool hasParam, long) override {
    if (FDepth <= 1) Plain = false;
    else if (FDepth == 2 && word == "f" && hasParam) FNumbered = true;
  }
  void Text(const String& text) override {
    if (FDepth <= 1 && text.find_first_not_of(u" \r\n") != String::npos) Plain = false;
    if (FDepth == 2 && text.find(u';') != String::npos) FNamed = true;
  }
  void SkippedGroup(std::string_view) override {
    if (FDepth <= 1) Plain = false;
  }
  bool Plain = true;

 private:
  int FDepth = 0;
  bool FNumbered = false;  // the font group being read names its number
  bool FNamed = false;  // and ends its name
};

// Whether rich text holds a control symbol of a byte above 127, which a
// kept group cannot be written again with as it came.
bool HasHighControlSymbol(std::string_view raw) {
  for (std::size_t i = 0; i + 1 < raw.size(); ++i) {
    if (raw[i] != '\\') continue;
    if (static_cast<unsigned char>(raw[i + 1]) >= 0x80) return true;
    ++i;
  }
  return false;
}

class TColorTable : public TRtfHandler {
 public:
  explicit TColorTable(std::vector<std::int32_t>& colors) : FColors(colors) {}
  void ControlWord(std::string_view word, bool hasParam, long param) override {
    const int v = hasParam ? static_cast<int>(std::clamp(param, 0L, 255L)) : 0;
    if (word == "red") FRgb = (FRgb.value_or(0) & 0xFFFF00) | v;
    else if (word == "green") FRgb = (FRgb.value_or(0) & 0xFF00FF) | (v << 8);
    else if (word == "blue") FRgb = (FRgb.value_or(0) & 0x00FFFF) | (v << 16);
  }
  void Text(const String& text) override {
    for (Char c : text) {
      if (c != u';') continue;
      FColors.push_back(FRgb.value_or(kRichColorAuto));
      FRgb.reset();
    }
  }

 private:
  std::vector<std::int32_t>& FColors;
  std::optional<std::int32_t> FRgb;
};

// The style of a number's label from the text around it.
TRichNumberingStyle LabelStyle(std::u16string_view before, std::u16string_view after) {
  if (before == u"(") return TRichNumberingStyle::Parens;
  if (after == u")") return TRichNumberingStyle::Paren;
  if (after == u".") return TRichNumberingStyle::Period;
  return TRichNumberingStyle::Plain;
}

// A level's label text (the number of level n as the character n): its
// style, from the text before its first number and after its last.
TRichNumberingStyle LevelTextStyle(std::u16string_view t) {
  const auto placeholder = [](Char c) { return c < 9; };
  const auto first = std::find_if(t.begin(), t.end(), placeholder);
  const auto last = std::find_if(t.rbegin(), t.rend(), placeholder);
  const std::u16string_view before(t.begin(), first);
  const std::u16string_view after = last == t.rend() ? std::u16string_view() : std::u16string_view(last.base(), t.end());
  return LabelStyle(before, after);
}

// The label text of a level in a style: its own number with the style's text around it.
String StyleLevelText(TRichNumberingStyle style, int level) {
  static const char16_t* const kAround[][2] = {{u"", u")"}, {u"(", u")"}, {u"", u"."}, {u"", u""}};
  const auto s = static_cast<std::size_t>(style);
  return String(kAround[s][0]) + static_cast<Char>(level) + kAround[s][1];
}

// Whether a label text is one of a level: it holds the level's number and none of a level below.
bool IsLevelText(std::u16string_view t, int level) {
  const auto own = static_cast<Char>(level);
  return t.find(own) != std::u16string_view::npos &&
         std::none_of(t.begin(), t.end(), [&](Char c) { return c < 9 && c > own; });
}

// The numbering of a paragraph, as a "\*\pn" group gives it.
struct TNumbering {
  TRichNumbering Kind = TRichNumbering::None;
  TRichNumberingStyle Style = TRichNumberingStyle::Paren;
  int Start = 1;
  int Tab = 0;
  // A bullet's label, up to four characters; none for the round one (kept
  // inline: a paragraph's state is copied at every group).
  std::array<Char, 4> Bullet{};
  int Text = 0;  // a list level's label text, in the builder's level texts (0: none)
  String BulletText() const {
    return String(Bullet.data(), static_cast<std::size_t>(std::find(Bullet.begin(), Bullet.end(), u'\0') - Bullet.begin()));
  }
};

// The numbering of a "\*\pn" group.
class TNumberingReader : public TRtfHandler {
 public:
  explicit TNumberingReader(TNumbering& numbering) : FNumbering(numbering) {}
  void GroupStart() override { FTexts.push_back(nullptr); }
  void GroupEnd() override {
    if (!FTexts.empty()) FTexts.pop_back();
  }
  void ControlWord(std::string_view word, bool hasParam, long param) override {
    if (word == "pnlvlblt") FNumbering.Kind = TRichNumbering::Bullet;
    else if (word == "pndec") Number(TRichNumbering::Arabic);
    else if (word == "pnlcltr") Number(TRichNumbering::LowerLetter);
    else if (word == "pnucltr") Number(TRichNumbering::UpperLetter);
    else if (word == "pnlcrm") Number(TRichNumbering::LowerRoman);
    else if (word == "pnucrm") Number(TRichNumbering::UpperRoman);
    else if (word == "pnstart" && hasParam) FNumbering.Start = static_cast<int>(std::clamp(param, 0L, 32767L));
    else if (word == "pnindent" && hasParam) FNumbering.Tab = static_cast<int>(std::clamp(param, -31680L, 31680L));
    else if (word == "pntxta" && !FTexts.empty()) FTexts.back() = &FAfter;
    else if (word == "pntxtb" && !FTexts.empty()) FTexts.back() = &FBefore;
  }
  void Text(const String& text) override {
    if (!FTexts.empty() && FTexts.back()) *FTexts.back() += text;
  }
  void Finish() {
    if (FNumbering.Kind == TRichNumbering::None || FNumbering.Kind == TRichNumbering::Bullet) return;
    FNumbering.Style = LabelStyle(FBefore, FAfter);
  }

 private:
  void Number(TRichNumbering n) {
    if (FNumbering.Kind != TRichNumbering::Bullet) FNumbering.Kind = n;
  }
  TNumbering& FNumbering;
  std::vector<String*> FTexts;
  String FBefore;
  String FAfter;
};

// The lists of a list table: the numbering of each level of each list, by
// the list's id.
class TListTableReader : public TRtfHandler {
 public:
  // A numbered level's label text goes to `texts`.
  TListTableReader(std::map<long, std::vector<TNumbering>>& lists, std::vector<String>& texts)
      : FLists(lists), FTexts(texts) {}
  void GroupStart() override { FTargets.push_back(kNoTarget); }
  void GroupEnd() override {
    if (!FTargets.empty()) FTargets.pop_back();
  }
  void ControlWord(std::string_view word, bool hasParam, long param) override {
    if (word == "list") {
      Finish();
      FLevels.clear();
      FLevelTexts.clear();
      FId.reset();
    } else if (word == "listlevel") {
      FLevels.emplace_back();
      FLevelTexts.emplace_back();
      FLevels.back().Kind = TRichNumbering::Arabic;
    } else if (word == "listid" && hasParam) {  // after the list's levels
      FId = param;
    } else if (FLevels.empty()) {
      return;
    } else if ((word == "levelnfc" || word == "levelnfcn") && hasParam) {
      static constexpr std::pair<long, TRichNumbering> kKinds[] = {
          {0, TRichNumbering::Arabic},      {1, TRichNumbering::UpperRoman}, {2, TRichNumbering::LowerRoman},
          {3, TRichNumbering::UpperLetter}, {4, TRichNumbering::LowerLetter}, {23, TRichNumbering::Bullet},
          {255, TRichNumbering::Unlabelled}};
      for (const auto& [nfc, kind] : kKinds)
        if (nfc == param) FLevels.back().Kind = kind;
    } else if (word == "levelstartat" && hasParam) {
      FLevels.back().Start = static_cast<int>(std::clamp(param, 0L, 32767L));
    } else if (word == "fi" && hasParam) {
      FLevels.back().Tab = static_cast<int>(std::clamp(std::abs(param), 0L, 31680L));
    } else if (word == "leveltext" && !FTargets.empty()) {
      FTargets.back() = FLevelTexts.size() - 1;
    } else if (word == "levelnumbers" && !FTargets.empty()) {
      FTargets.back() = kNoTarget;
    }
  }
  void Text(const String& text) override {
    if (!FTargets.empty() && FTargets.back() < FLevelTexts.size()) FLevelTexts[FTargets.back()] += text;
  }
  // The text around a level's number ("(", ")" or "."): its style.
  void Finish() {
    if (!FId || FLevels.empty()) return;
    for (std::size_t i = 0; i < FLevels.size(); ++i) {
      String t = FLevelTexts[i];
      if (!t.empty()) t.erase(0, 1);  // its length
      if (!t.empty() && t.back() == u';') t.pop_back();
      const bool numbers = std::any_of(t.begin(), t.end(), [](Char c) { return c < 9; });
      TNumbering& n = FLevels[i];
      // A bullet's label is its text (the round one is no label of its own).
      if (n.Kind == TRichNumbering::Bullet && !numbers && t != u"\u2022")
        std::copy_n(t.begin(), std::min<std::size_t>(t.size(), n.Bullet.size()), n.Bullet.begin());
      if (n.Kind == TRichNumbering::Bullet || n.Kind == TRichNumbering::None || n.Kind == TRichNumbering::Unlabelled)
        continue;
      n.Style = LevelTextStyle(t);
      // A label other than its style's own, as it came ("1.1." holds the number of the level above).
      const int level = static_cast<int>(std::min<std::size_t>(i, 8));
      if (numbers && t.size() <= kMaxLevelText && FTexts.size() < kMaxLevelTexts && IsLevelText(t, level) &&
          t != StyleLevelText(n.Style, level)) {
        n.Text = static_cast<int>(FTexts.size());
        FTexts.push_back(t);
      }
    }
    FLists[*FId] = FLevels;
  }

 private:
  static constexpr std::size_t kMaxLevelText = 64;
  static constexpr std::size_t kMaxLevelTexts = 4096;
  std::map<long, std::vector<TNumbering>>& FLists;
  std::vector<String>& FTexts;
  std::vector<TNumbering> FLevels;
  std::vector<String> FLevelTexts;
  std::optional<long> FId;
  // The level whose label text each open group's text is, by its index in
  // FLevelTexts (which grows as levels come, a level's group may hold another's).
  static constexpr std::size_t kNoTarget = static_cast<std::size_t>(-1);
  std::vector<std::size_t> FTargets;
};

// The list each list override (\lsN of a paragraph) stands for.
class TListOverrideReader : public TRtfHandler {
 public:
  explicit TListOverrideReader(std::map<long, long>& overrides) : FOverrides(overrides) {}
  void ControlWord(std::string_view word, bool hasParam, long param) override {
    if (word == "listid" && hasParam) FId = param;
    else if (word == "ls" && hasParam && FId) FOverrides[param] = *FId;
  }

 private:
  std::map<long, long>& FOverrides;
  std::optional<long> FId;
};

class TTextCollector : public TRtfHandler {
 public:
  void Text(const String& text) override { Out += text; }
  String Out;
};

// The address of a "HYPERLINK" field instruction; empty for any other field.
String LinkAddress(String inst) {
  std::size_t i = inst.find_first_not_of(u' ');
  if (i == String::npos || inst.size() - i < 9) return {};
  String head = inst.substr(i, 9);
  for (Char& c : head) c = (c >= u'a' && c <= u'z') ? static_cast<Char>(c - 32) : c;
  if (head != u"HYPERLINK") return {};
  i += 9;
  while (i < inst.size()) {
    i = inst.find_first_not_of(u' ', i);
    if (i == String::npos) break;
    String token;
    if (inst[i] == u'"') {
      // Quoted, with \" and \\ for a quote and a backslash.
      for (++i; i < inst.size() && inst[i] != u'"'; ++i) {
        if (inst[i] == u'\\' && i + 1 < inst.size()) ++i;
        token += inst[i];
      }
      ++i;
      if (token.empty()) continue;
      return token;
    } else {
      const std::size_t e = inst.find(u' ', i);
      token = inst.substr(i, e == String::npos ? String::npos : e - i);
      i = e == String::npos ? inst.size() : e;
    }
    if (!token.empty() && token[0] == u'\\') {
      // A switch; "\l" names a place in the document.
      continue;
    }
    if (!token.empty()) return token;
  }
  return {};
}

// The text a "MACROBUTTON" field instruction shows (after the macro's
// name); empty for any other field.
String MacroButtonText(const String& inst) {
  std::size_t i = inst.find_first_not_of(u' ');
  if (i == String::npos || inst.size() - i < 11) return {};
  String head = inst.substr(i, 11);
  for (Char& c : head) c = (c >= u'a' && c <= u'z') ? static_cast<Char>(c - 32) : c;
  if (head != u"MACROBUTTON" || (i + 11 < inst.size() && inst[i + 11] != u' ')) return {};
  i = inst.find_first_not_of(u' ', i + 11);  // the macro's name
  if (i == String::npos) return {};
  i = inst.find(u' ', i);
  if (i == String::npos) return {};
  i = inst.find_first_not_of(u' ', i);
  if (i == String::npos) return {};
  const std::size_t e = inst.find_last_not_of(u' ');
  return inst.substr(i, e - i + 1);
}

constexpr int kListLevels = 9;

// The label text a numbered paragraph came with, while its style and
// level are the ones it came with: it holds the number of its own level
// and of none below. Empty for the label of its style.
std::u16string_view LevelTextOf(const TRichParaFormat& f) {
  const std::u16string_view t = f.NumberingText;
  if (t.empty() || f.Numbering == TRichNumbering::Bullet || LevelTextStyle(t) != f.NumberingStyle ||
      !IsLevelText(t, std::clamp(f.NumberingLevel, 0, kListLevels - 1)))
    return {};
  return t;
}

// A bullet's label as written.
std::u16string_view BulletOf(const TRichParaFormat& f) {
  return f.Bullet.empty() ? std::u16string_view(u"\u2022") : std::u16string_view(f.Bullet).substr(0, 4);
}

// Whether two paragraphs are numbered alike as far as it is written: a
// bullet has no style of numbers.
bool SameNumbering(const TRichParaFormat& a, const TRichParaFormat& b) {
  if (a.Numbering != b.Numbering || a.NumberingStart != b.NumberingStart ||
      std::max(0, a.NumberingTab) != std::max(0, b.NumberingTab))
    return false;
  return a.Numbering == TRichNumbering::Bullet
             ? BulletOf(a) == BulletOf(b)
             : a.NumberingStyle == b.NumberingStyle && LevelTextOf(a) == LevelTextOf(b);
}

// The list each paragraph is written in (1, 2, ...; 0 for a paragraph not
// numbered), and the format of each level of each list. Numbered paragraphs
// in a row are one list while the paragraphs of each level are numbered
// alike, and so are the paragraphs that came in one list, with text or
// tables between them.
std::vector<int> RichListsOf(const std::vector<TRichParagraph>& paras,
                             std::vector<std::array<const TRichParaFormat*, kListLevels>>* levelsOf = nullptr) {
  std::vector<int> listOf(paras.size(), 0);
  std::vector<std::array<const TRichParaFormat*, kListLevels>> lists;
  std::map<int, int> written;  // the list written for a list paragraphs came in
  for (std::size_t i = 0; i < paras.size(); ++i) {
    const TRichParaFormat& f = paras[i].Format;
    if (f.Numbering == TRichNumbering::None) continue;
    const auto level = static_cast<std::size_t>(std::clamp(f.NumberingLevel, 0, kListLevels - 1));
    const auto fits = [&](int list) {
      const TRichParaFormat* at = lists[static_cast<std::size_t>(list - 1)][level];
      return !at || SameNumbering(*at, f);
    };
    int list = 0;
    if (const auto it = written.find(f.NumberingList); f.NumberingList > 0 && it != written.end() && fits(it->second))
      list = it->second;
    // A paragraph goes on with the list before it unless they came in different lists.
    const int before = i > 0 ? paras[i - 1].Format.NumberingList : 0;
    if (!list && i > 0 && listOf[i - 1] && (!before || !f.NumberingList || before == f.NumberingList) &&
        fits(listOf[i - 1]))
      list = listOf[i - 1];
    if (!list) {
      lists.emplace_back();
      list = static_cast<int>(lists.size());
    }
    if (f.NumberingList > 0) written[f.NumberingList] = list;
    auto& levels = lists[static_cast<std::size_t>(list - 1)];
    if (!levels[level]) levels[level] = &f;
    listOf[i] = list;
  }
  if (levelsOf) *levelsOf = std::move(lists);
  return listOf;
}

// The control words the document builder acts on.
enum class TWord {
  Other, AnsiCpg, B, Cell, Cf, Cs, Deff, F, Fi, Field, FldRslt, Fs, Highlight, I, Li, Line, Pard, Par, Plain,
  PnText, Protect, Qc, Qj, Ql, Qr, Ri, S, Sa, Sb, Sl, SlMult, Strike, Tx, Ul, UlNone, Ls, Ilvl,
  V, Super, Sub, NoSuperSub, Up, Dn, Sect, Row, Intbl, Itap, Trowd, Page, PageBb,
};

struct TWordEntry {
  std::string_view Name;
  TWord Word;
};

constexpr TWordEntry kWords[] = {
    {"b", TWord::B},           {"cb", TWord::Highlight},  {"cell", TWord::Cell},       {"cf", TWord::Cf},
    {"deff", TWord::Deff},     {"f", TWord::F},           {"fi", TWord::Fi},           {"field", TWord::Field},
    {"fldrslt", TWord::FldRslt}, {"fs", TWord::Fs},       {"highlight", TWord::Highlight}, {"i", TWord::I},
    {"li", TWord::Li},         {"line", TWord::Line},     {"page", TWord::Page},        {"par", TWord::Par},
    {"pard", TWord::Pard},     {"plain", TWord::Plain},   {"pntext", TWord::PnText},   {"protect", TWord::Protect},
    {"qc", TWord::Qc},         {"qj", TWord::Qj},         {"ql", TWord::Ql},           {"qr", TWord::Qr},
    {"ri", TWord::Ri},         {"row", TWord::Row},       {"sa", TWord::Sa},           {"sb", TWord::Sb},
    {"sect", TWord::Sect},      {"sl", TWord::Sl},         {"slmult", TWord::SlMult},   {"strike", TWord::Strike},
    {"tx", TWord::Tx},         {"ul", TWord::Ul},         {"ulnone", TWord::UlNone},
    {"nestcell", TWord::Cell}, {"nestrow", TWord::Row}, {"intbl", TWord::Intbl}, {"itap", TWord::Itap},
    {"trowd", TWord::Trowd},     {"pagebb", TWord::PageBb},
    // A list item's number as text, for readers without lists: the list's own is shown.
    {"listtext", TWord::PnText}, {"ls", TWord::Ls},  {"ilvl", TWord::Ilvl},
    {"ansicpg", TWord::AnsiCpg}, {"chcbpat", TWord::Highlight}, {"cs", TWord::Cs},     {"s", TWord::S},
    {"v", TWord::V},           {"super", TWord::Super},   {"sub", TWord::Sub},         {"nosupersub", TWord::NoSuperSub},
    {"up", TWord::Up},         {"dn", TWord::Dn},
};

constexpr TRtfWordTable kWordTable(kWords);

TWord WordOf(std::string_view w) {
  const TWordEntry* e = kWordTable.Find(w);
  return e ? e->Word : TWord::Other;
}

// Words of the layout of the pages: of the whole document, and of a
// section (after "\sectd").
enum class TLayoutWord { None, Document, Section };

struct TLayoutEntry {
  std::string_view Name;
};

constexpr TLayoutEntry kDocumentWords[] = {
    {"paperw"},     {"paperh"},    {"psz"},       {"margl"},      {"margr"},      {"margt"},     {"margb"},
    {"gutter"},     {"ogutter"},   {"rtlgutter"}, {"gutterprl"},  {"margmirror"}, {"facingp"},   {"landscape"},
    {"pgnstart"},   {"deftab"},    {"widowctrl"}, {"twoonone"},   {"hyphauto"},   {"hyphhotz"},  {"hyphconsec"},
    {"hyphcaps"},   {"formshade"}, {"enddoc"},    {"aenddoc"},    {"endnotes"},   {"aendnotes"}, {"ftnbj"},
    {"ftntj"},      {"ftnstart"},  {"ftnrstpg"},  {"ftnrestart"}, {"ftnrstcont"}, {"ftnnar"},    {"ftnnalc"},
    {"ftnnauc"},    {"ftnnrlc"},   {"ftnnruc"},   {"aftnbj"},     {"aftntj"},     {"aftnstart"}, {"aftnrstcont"},
    {"aftnrestart"}, {"aftnnar"},  {"aftnnalc"},  {"aftnnauc"},   {"aftnnrlc"},   {"aftnnruc"},
};
constexpr TLayoutEntry kSectionWords[] = {
    {"sectd"},      {"titlepg"},    {"headery"},    {"footery"},       {"cols"},          {"colsx"},
    {"colno"},      {"colsr"},      {"colw"},       {"linebetcol"},    {"ltrsect"},       {"rtlsect"},
    {"endnhere"},   {"stextflow"},  {"linemod"},    {"linex"},         {"linestarts"},    {"linerestart"},
    {"lineppage"},  {"linecont"},   {"pgncont"},    {"pgnrestart"},    {"pgnstarts"},     {"pgndec"},
    {"pgnucrm"},    {"pgnlcrm"},    {"pgnucltr"},   {"pgnlcltr"},      {"pgnx"},          {"pgny"},
    {"vertalt"},    {"vertalb"},    {"vertalc"},    {"vertalj"},       {"sectunlocked"},  {"sectlinegrid"},
    {"sectdefaultcl"}, {"sectexpand"}, {"sectspecifycl"}, {"sectspecifyl"}, {"sectspecifygen"}, {"sbknone"},
    {"sbkcol"},     {"sbkpage"},    {"sbkeven"},    {"sbkodd"},
};
constexpr TRtfWordTable kDocumentWordTable(kDocumentWords);
constexpr TRtfWordTable kSectionWordTable(kSectionWords);

// Words of a paragraph's formatting that the paragraph keeps as they came.
// Most hold one value, which a later one of the same word replaces; a
// border is a side's word and the words after it that say how it is drawn.
enum class TParaWord { None, Value, Color, BorderSide, Border };

struct TParaWordEntry {
  std::string_view Name;
  TParaWord Kind = TParaWord::Value;
};

constexpr TParaWordEntry kParaWords[] = {
    {"keep"},      {"keepn"},    {"outlinelevel"}, {"widctlpar"},  {"nowidctlpar"}, {"hyphpar"},
    {"noline"},    {"sbauto"},   {"saauto"},       {"contextualspace"}, {"nosnaplinegrid"}, {"sbys"},
    {"aspalpha"},  {"aspnum"},   {"faauto"},       {"fahang"},     {"facenter"},    {"faroman"},
    {"favar"},     {"fafixed"},  {"adjustright"},  {"rtlpar"},     {"ltrpar"},      {"nooverflow"},
    {"nocwrap"},   {"nowwrap"},  {"mirrorindents"}, {"shading"},   {"bghoriz"},     {"bgvert"},
    {"bgfdiag"},   {"bgbdiag"},  {"bgcross"},      {"bgdcross"},   {"bgdkhoriz"},   {"bgdkvert"},
    {"bgdkfdiag"}, {"bgdkbdiag"}, {"bgdkcross"},   {"bgdkdcross"},
    {"cfpat", TParaWord::Color},    {"cbpat", TParaWord::Color},
    {"brdrt", TParaWord::BorderSide}, {"brdrb", TParaWord::BorderSide}, {"brdrl", TParaWord::BorderSide},
    {"brdrr", TParaWord::BorderSide}, {"brdrbtw", TParaWord::BorderSide}, {"brdrbar", TParaWord::BorderSide},
    {"box", TParaWord::BorderSide},
};
// The frame a paragraph stands in: its size, place and the text around it.
constexpr TParaWordEntry kFrameWords[] = {
    {"absw"},      {"absh"},      {"abslock"},   {"nowrap"},     {"dxfrtext"},   {"dfrmtxtx"},  {"dfrmtxty"},
    {"overlay"},   {"dropcapli"}, {"dropcapt"},  {"absnoovrlp"}, {"phmrg"},      {"phpg"},      {"phcol"},
    {"posx"},      {"posxc"},     {"posxi"},     {"posxo"},      {"posxl"},      {"posxr"},     {"posnegx"},
    {"posy"},      {"posnegy"},   {"posyil"},    {"posyin"},     {"posyc"},      {"posyt"},     {"posyb"},
    {"posyout"},   {"pvmrg"},     {"pvpg"},      {"pvpara"},     {"frmtxlrtb"},  {"frmtxtbrl"}, {"frmtxbtlr"},
    {"frmtxlrtbv"}, {"frmtxtbrlv"}, {"wrapdefault"}, {"wraparound"}, {"wraptight"}, {"wrapthrough"},
};
constexpr TRtfWordTable kParaWordTable(kParaWords);
constexpr TRtfWordTable kFrameWordTable(kFrameWords);

TParaWord ParaWordOf(std::string_view w) {
  if (const TParaWordEntry* e = kParaWordTable.Find(w)) return e->Kind;
  if (kFrameWordTable.Find(w)) return TParaWord::Value;
  // How a border is drawn: its style, width, colour and room.
  if (w.starts_with("brdr") || w == "brsp") return TParaWord::Border;
  return TParaWord::None;
}

TLayoutWord LayoutWordOf(std::string_view w) {
  if (kDocumentWordTable.Find(w)) return TLayoutWord::Document;
  // The paper and margins of a section end in "sxn", its notes' numbering begins "sftn" or "saftn".
  if (kSectionWordTable.Find(w) || w.ends_with("sxn") || w.starts_with("sftn") || w.starts_with("saftn"))
    return TLayoutWord::Section;
  return TLayoutWord::None;
}

class TDocumentBuilder : public TRtfHandler {
 public:
  explicit TDocumentBuilder(TRichDocument& doc) : FDoc(doc) {
    FDoc.Paragraphs().assign(1, TRichParagraph{});
    const TRichCharFormat& d = doc.DefaultFormat;
    FaceIndex({d.Face, d.Charset});
    LinkIndex(d.Link);
    State s;
    s.Chr = PlainState(0);
    FStates.reserve(16);
    FStates.push_back(s);
  }

  void GroupStart() override {
    FStates.push_back(FStates.back());
    FInBorder = false;
  }
  void GroupEnd() override {
    FInBorder = false;
    if (!FFields.empty() && FFields.back().Depth == FStates.size()) EndField();
    if (FStates.size() > 1) FStates.pop_back();
  }

  void ControlWord(std::string_view w, bool hasParam, long param) override {
    if (FInRowDef) {
      if (w != "trowd" && IsRowWord(w)) return AddRowWord(FRowDef, w, hasParam, param);
      FInRowDef = false;
    }
    const bool border = FInBorder;
    FInBorder = false;
    State& s = FStates.back();
    TCharState& c = s.Chr;
    TParaState& p = s.Para;
    const bool on = !hasParam || param != 0;
    const int value = static_cast<int>(std::clamp(param, -31680L * 4, 31680L * 4));
    switch (WordOf(w)) {
      case TWord::Plain: {
        const int link = c.Link, field = c.Field, part = c.FieldPart;
        c = PlainState(DefaultFace());
        c.Link = link;
        c.Field = field;
        c.FieldPart = part;
        break;
      }
      case TWord::B: c.Bold = on; break;
      case TWord::I: c.Italic = on; break;
      case TWord::Strike: c.StrikeOut = on; break;
      case TWord::Protect: c.Protected = on; break;
      case TWord::Ul: c.Underline = on; break;
      case TWord::UlNone: c.Underline = false; break;
      case TWord::V: c.Hidden = on; break;
      case TWord::Super: c.Script = on ? TRichScript::Super : TRichScript::None; break;
      case TWord::Sub: c.Script = on ? TRichScript::Sub : TRichScript::None; break;
      case TWord::NoSuperSub: c.Script = TRichScript::None; break;
      // Half points, six without a number.
      case TWord::Up: c.Offset = hasParam ? static_cast<int>(std::clamp(param, -3276L, 3276L)) * 10 : 60; break;
      case TWord::Dn: c.Offset = hasParam ? -static_cast<int>(std::clamp(param, -3276L, 3276L)) * 10 : -60; break;
      case TWord::F:
        if (hasParam) {
          const auto it = FFonts.find(param);
          if (it != FFonts.end()) c.Face = it->second;
        }
        break;
      case TWord::Fs:
        if (hasParam && param > 0) c.Height = static_cast<int>(std::min(param, 3276L)) * 10;
        break;
      case TWord::Cf:
        if (hasParam) c.Color = ColorAt(param);
        break;
      case TWord::Highlight:
        if (hasParam) c.Highlight = ColorAt(param);
        break;
      case TWord::Deff:
        if (hasParam) FDefaultFont = FDoc.Tables.DefaultFont = param;
        break;
      case TWord::AnsiCpg:
        if (hasParam && param > 0 && param <= 65535) FCodePage = static_cast<int>(param);
        break;
      case TWord::S:
        // A paragraph is in a style of the style sheet read before it, which
        // gave it its formatting, or in none.
        if (hasParam) {
          ApplyStyle(FParagraphStyles, param, 0);
          FStates.back().Para.Style =
              param > 0 && param <= kMaxStyle && FParagraphStyles.contains(param) ? static_cast<int>(param) : 0;
          FInBorder = false;
          ApplyPara();
        }
        break;
      case TWord::Cs:
        if (hasParam) ApplyStyle(FCharacterStyles, param, 0);
        break;
      case TWord::Pard:
        p = TParaState{};
        ApplyPara();
        break;
      case TWord::Ql: SetAlign(TRichAlignment::Left); break;
      case TWord::Qr: SetAlign(TRichAlignment::Right); break;
      case TWord::Qc: SetAlign(TRichAlignment::Center); break;
      case TWord::Qj: SetAlign(TRichAlignment::Justify); break;
      case TWord::Li: ParaValue(p.Li, value); break;
      case TWord::Fi: ParaValue(p.Fi, value); break;
      case TWord::Ri: ParaValue(p.RightIndent, value); break;
      case TWord::Sb: ParaValue(p.SpaceBefore, value); break;
      case TWord::Sa: ParaValue(p.SpaceAfter, value); break;
      case TWord::Sl: ParaValue(p.Sl, value); break;
      case TWord::SlMult:
        p.SlMult = on;
        ApplyPara();
        break;
      case TWord::Tx:
        // A stop where the paragraph has one already (its style's) is that
        // one; the stops stand in their order on the line, however given.
        if (hasParam) {
          const std::vector<int>& had = FTabs[static_cast<std::size_t>(p.Tabs)];
          if (had.size() < kRichMaxTabs && std::find(had.begin(), had.end(), value) == had.end()) {
            std::vector<int> tabs = FTabs[static_cast<std::size_t>(p.Tabs)];
            tabs.insert(std::upper_bound(tabs.begin(), tabs.end(), value), value);
            p.Tabs = static_cast<int>(FTabs.size());
            FTabs.push_back(std::move(tabs));
          }
          ApplyPara();
        }
        break;
      case TWord::Par: NewParagraph(); break;
      case TWord::Sect:
        // A section ends the paragraph it is in, and only that: after a
        // paragraph's end it makes no paragraph of its own. The next
        // paragraph begins the next section.
        if (FDoc.Paragraphs().size() == 1 || !FDoc.Paragraphs().back().Runs.empty()) NewParagraph();
        FDoc.Paragraphs().back().NewSection = true;
        FDoc.Paragraphs().back().Section = TRichSection{};
        FSectionAt = FDoc.Paragraphs().size() - 1;
        break;
      case TWord::Page:
        // A page break ends the paragraph it is in; the next begins a page.
        if (!FDoc.Paragraphs().back().Runs.empty()) NewParagraph();
        FPageBreak = true;
        ApplyPara();
        break;
      case TWord::PageBb:
        p.PageBreakBefore = on;
        ApplyPara();
        break;
      case TWord::Line: AddText(u"\v"); break;
      case TWord::Cell: EndCell(); break;
      case TWord::Row: EndRow(FRowDef); break;
      case TWord::Intbl:
        p.TableLevel = std::max(p.TableLevel, 1);
        ApplyPara();
        break;
      case TWord::Itap:
        if (hasParam) p.TableLevel = static_cast<int>(std::clamp(param, 0L, kMaxTableLevel));
        ApplyPara();
        break;
      case TWord::Trowd:
        FRowDef = TRichTableRow{};
        FInRowDef = true;
        break;
      case TWord::PnText: s.DropText = true; break;
      case TWord::Ls:
        // List 0 is none: a paragraph its style put in a list is in none.
        if (hasParam && param <= 0 && p.List > 0) {
          p.Numbering = TNumbering{};
          p.ListLevel = 0;
          ApplyPara();
        }
        if (hasParam) p.List = std::max(param, 0L);
        ListNumbering();
        break;
      case TWord::Ilvl:
        if (hasParam) p.ListLevel = static_cast<int>(std::clamp(param, 0L, 8L));
        ListNumbering();
        break;
      case TWord::FldRslt:
        if (!FFields.empty()) {
          TOpenField& field = FFields.back();
          if (field.Link >= 0) c.Link = field.Link;
          else if (!field.Inst.empty()) c.Field = FieldIndex(field.Head + field.Inst);
          if (field.Link >= 0 || !field.Inst.empty()) {
            if (field.Part < 0) field.Part = FieldPartAfter(c);
            c.FieldPart = field.Part;
          }
          field.ResultAt = FShown;
        }
        break;
      case TWord::Field:
        // A field in a field's instruction is that instruction's.
        if (FFields.size() < kMaxFields) FFields.push_back(TOpenField{FStates.size(), {}, {}, -1, FShown});
        break;
      case TWord::Other:
        if (const TLayoutWord layout = LayoutWordOf(w); layout != TLayoutWord::None) {
          LayoutWord(layout, w, hasParam, param);
          break;
        }
        if (const TParaWord kind = ParaWordOf(w); kind != TParaWord::None) {
          ParagraphWord(kind, border, w, hasParam, param);
          break;
        }
        if (!FFields.empty() && FFields.back().Depth == FStates.size() && FFields.back().Inst.empty() &&
            (w == "flddirty" || w == "fldedit" || w == "fldlock" || w == "fldpriv")) {
          FFields.back().Head += '\\';
          FFields.back().Head += w;
        }
        // Every other underline style ("uld", "ulw", ...) underlines; "ulc" is only its colour.
        if (w.size() > 2 && w.substr(0, 2) == "ul" && w != "ulc") c.Underline = true;
        break;
    }
  }

  void Text(const String& text) override {
    FInRowDef = false;
    FInBorder = false;
    AddText(text);
  }

  // A word of the paragraph's formatting kept as it came: it replaces the
  // paragraph's word of the same name, a border's side the words of that
  // side's border. How a border is drawn goes with the side before it
  // (`inBorder`: the word before was of its border), else nowhere.
  void ParagraphWord(TParaWord kind, bool inBorder, std::string_view w, bool hasParam, long param) {
    TParaState& p = FStates.back().Para;
    if (kind == TParaWord::Border) {
      // Only right after its side's word, or another of the same border.
      const std::vector<TRichWord>& had = *FParaWords[static_cast<std::size_t>(p.Words)];
      if (!inBorder || had.empty() || ParaWordOf(had.back().Word) < TParaWord::BorderSide) return;
    }
    // Paragraphs mostly repeat the words of the ones before: a step made
    // once is taken again.
    std::string step(w);
    if (hasParam) step += std::to_string(param);
    const auto [known, added] = FParaWordSteps.try_emplace({p.Words, std::move(step)}, 0);
    if (!added) {
      p.Words = known->second;
      FInBorder = kind == TParaWord::Border || kind == TParaWord::BorderSide;
      ApplyPara();
      return;
    }
    std::vector<TRichWord> words = *FParaWords[static_cast<std::size_t>(p.Words)];
    if (kind == TParaWord::BorderSide) {
      const auto side = std::find_if(words.begin(), words.end(), [&](const TRichWord& k) { return k.Word == w; });
      if (side != words.end()) {
        const auto end = std::find_if(side + 1, words.end(),
                                      [](const TRichWord& k) { return ParaWordOf(k.Word) != TParaWord::Border; });
        words.erase(side, end);
      }
    } else if (kind != TParaWord::Border) {
      std::erase_if(words, [&](const TRichWord& k) { return k.Word == w; });
    }
    if (words.size() < kMaxParaWords) words.push_back(KeptWord(w, hasParam, param));
    FInBorder = kind == TParaWord::Border || kind == TParaWord::BorderSide;
    p.Words = known->second = static_cast<int>(FParaWords.size());
    FParaWords.emplace_back(std::move(words));
    ApplyPara();
  }

  // A word of a row's definition: of the row ("tr..."), of its cells
  // ("cl...", "cellx") and their borders ("brdr..."), of the table ("tbl..."),
  // its place on the page ("tp...", "tdfrmtxt...").
  static bool IsRowWord(std::string_view w) {
    static constexpr std::string_view kPrefixes[] = {"tr", "cl", "brdr", "tbl", "tp", "tdfrmtxt", "irow"};
    for (std::string_view prefix : kPrefixes)
      if (w.starts_with(prefix)) return true;
    return w == "cellx" || w == "brsp" || w == "lastrow" || w == "ltrrow" || w == "rtlrow" || w == "tabsnoovrlp";
  }

  // A word to keep as it came, a colour's number as the colour.
  TRichWord KeptWord(std::string_view w, bool hasParam, long param) const {
    static constexpr std::string_view kColors[] = {"brdrcf", "clcbpat", "clcfpat", "clcbpatraw", "clcfpatraw",
                                                   "trcbpat", "trcfpat", "cbpat", "cfpat"};
    const bool color = hasParam && std::find(std::begin(kColors), std::end(kColors), w) != std::end(kColors);
    return {std::string(w), hasParam, color, color ? ColorAt(param) : param};
  }

  // A word of the layout of the document's pages. The document keeps the
  // last value of each of its words; a section keeps its words in their
  // order (a column's width follows its number), "\sectd" giving them up.
  void LayoutWord(TLayoutWord layout, std::string_view w, bool hasParam, long param) {
    if (layout == TLayoutWord::Document) {
      std::vector<TRichWord>& words = FDoc.Pages.Words;
      const auto same = std::find_if(words.begin(), words.end(), [&](const TRichWord& k) { return k.Word == w; });
      if (same != words.end()) *same = KeptWord(w, hasParam, param);
      else words.push_back(KeptWord(w, hasParam, param));
      return;
    }
    TRichSection& section = CurrentSection();
    if (w == "sectd") {
      section.Reset = true;
      section.Words.clear();
    } else if (section.Words.size() < kMaxSectionWords) {
      section.Words.push_back(KeptWord(w, hasParam, param));
    }
  }

  // The section being read: the document's first, or the one the paragraph
  // at FSectionAt begins.
  TRichSection& CurrentSection() {
    if (FSectionAt == kFirstSection) return FDoc.Pages.Section;
    return FDoc.Paragraphs()[FSectionAt].Section.Edit();
  }

  // Adds a word to a row's definition, and what it says of the cells.
  void AddRowWord(TRichTableRow& row, std::string_view w, bool hasParam, long param) {
    if (row.Words.size() >= kMaxRowWords) return;
    row.Words.push_back(KeptWord(w, hasParam, param));
    const int value = static_cast<int>(std::clamp(param, -31680L * 4, 31680L * 4));
    if (w == "trleft" && hasParam) {
      row.Left = value;
    } else if (w == "trgaph" && hasParam) {
      row.Gap = value;
    } else if (w == "clbrdrl" || w == "clbrdrt" || w == "clbrdrr" || w == "clbrdrb") {
      const unsigned side = w == "clbrdrl" ? 1 : w == "clbrdrt" ? 2 : w == "clbrdrr" ? 4 : 8;
      FBorders |= side;
      FBorderSide = side;
    } else if (w == "brdrnone" || w == "brdrtbl" || (w == "brdrw" && hasParam && param <= 0)) {
      FBorders &= ~FBorderSide;
    } else if (w == "cellx" && hasParam) {
      if (row.Cells.size() < kMaxCells) row.Cells.push_back({value, FBorders});
      FBorders = 0;
      FBorderSide = 0;
    }
  }

  // The end of a cell: its last paragraph's.
  void EndCell() {
    ApplyPara();
    TRichParaFormat& f = FDoc.Paragraphs().back().Format;
    f.TableLevel = std::max(f.TableLevel, 1);
    f.End = TRichParaEnd::Cell;
    KeepMark();
    AddParagraph();
  }

  // The end of a row: its last cell's, which takes the row's definition.
  void EndRow(const TRichTableRow& row) {
    auto& paras = FDoc.Paragraphs();
    TRichParagraph* last = &paras.back();
    if (paras.back().Runs.empty() && paras.size() > 1 && paras[paras.size() - 2].Format.End == TRichParaEnd::Cell) {
      last = &paras[paras.size() - 2];
    } else if (!paras.back().Runs.empty()) {
      EndCell();
      last = &paras[paras.size() - 2];
    } else {
      return;  // no cell to end
    }
    last->Format.End = TRichParaEnd::Row;
    last->Format.Row = row;
  }

  // The numbering of a paragraph in a list of the list table.
  void ListNumbering() {
    auto& p = FStates.back().Para;
    if (p.List <= 0) return;
    const auto over = FListOverrides.find(p.List);
    const auto list = FLists.find(over != FListOverrides.end() ? over->second : -1);
    if (list == FLists.end() || list->second.empty()) return;
    p.Numbering = list->second[std::min<std::size_t>(static_cast<std::size_t>(p.ListLevel), list->second.size() - 1)];
    ApplyPara();
  }

  void NewParagraph() {
    ApplyPara();
    KeepMark();
    AddParagraph();
  }

  // An empty paragraph keeps the format of its mark, which gives its line's height.
  void KeepMark() {
    TRichParagraph& p = FDoc.Paragraphs().back();
    if (p.Text.empty()) p.Mark = CurrentFormat();
  }

  // A new paragraph after the last, in the paragraph format in effect.
  void AddParagraph() {
    FDoc.Paragraphs().emplace_back();
    FPageBreak = false;
    ApplyPara();
  }

  void SkippedGroup(std::string_view raw) override {
    std::size_t rest = 0;
    const std::string dest = Destination(raw, rest);
    if (dest == "*nesttableprops") {
      // The definition of a nested table's row, which ends in it.
      TNestedRowReader t(*this);
      ReadInside(raw, rest, t, FCodePage);
      if (t.Ended) EndRow(t.Row);
    } else if (dest == "*listtable" || dest == "listtable") {
      TListTableReader t(FLists, FLevelTexts);
      ReadInside(raw, rest, t, FCodePage);
      t.Finish();
    } else if (dest == "*listoverridetable" || dest == "listoverridetable") {
      TListOverrideReader t(FListOverrides);
      ReadInside(raw, rest, t, FCodePage);
    } else if (IsFootnote(raw)) {
      // The footnote's mark is shown as its number; the note itself is kept
      // and knows its mark (the writer leaves the mark to the note).
      // (A note in text that is not shown, such as another reader's list
      // number, goes with that text.)
      if (!FStates.back().DropText) {
        AddText(AnsiToString(std::to_string(++FFootnotes)));
        AddObject(TRichRunKind::Hidden, raw);
        FDoc.Paragraphs().back().Runs.back().Note = FFootnotes;
      }
    } else if (dest == "fonttbl") {
      std::map<long, TFont> fonts;
      TFontTable t(fonts);
      ReadInside(raw, rest, t, FCodePage);
      TFontTableCheck check;
      ReadInside(raw, rest, check, FCodePage);
      FDoc.Tables.Fonts = check.Plain && !HasHighControlSymbol(raw) ? KeptGroup(raw) : std::string();
      FFontsCodePage = FCodePage;
      FDoc.Tables.FontNames.clear();
      for (auto& [index, font] : fonts) {
        FDoc.Tables.FontNames.push_back({index, font.Face, font.Charset});
        FFonts[index] = FaceIndex(std::move(font));
      }
      const auto it = FFonts.find(FDefaultFont);
      if (it != FFonts.end()) {
        for (State& s : FStates) s.Chr.Face = it->second;
      }
    } else if (dest == "colortbl") {
      FColors.clear();
      TColorTable t(FColors);
      ReadInside(raw, rest, t, FCodePage);
      FDoc.Tables.Colors = FColors;
    } else if (dest == "pict" || (!dest.empty() && dest[0] == '*' && raw.find("\\pict") != std::string_view::npos)) {
      AddObject(TRichRunKind::Picture, raw);
    } else if (dest == "object") {
      AddObject(TRichRunKind::Object, raw);
    } else if (dest == "fldinst" || dest == "*fldinst") {
      if (FFields.empty() || FFields.back().Depth != FStates.size() || !FFields.back().Inst.empty()) return;
      TOpenField& field = FFields.back();
      TTextCollector t;
      ReadInside(raw, rest, t, FCodePage);
      String link = LinkAddress(t.Out);
      if (!link.empty()) field.Link = LinkIndex(std::move(link));
      field.Inst = KeptGroup(raw);
      field.Text = std::move(t.Out);
    } else if (dest == "*pn") {
      TNumberingReader t(FStates.back().Para.Numbering);
      ReadInside(raw, rest, t, FCodePage);
      t.Finish();
      ApplyPara();
    } else if (dest == "stylesheet") {
      // The document's first style sheet is its own, kept and written with
      // the paragraphs in its styles; another after it is dropped.
      if (FStyleSheetRead) return;
      FStyleSheetRead = true;
      TStyleSheetReader t(FParagraphStyles, FCharacterStyles, FCodePage);
      ReadInside(raw, rest, t, FCodePage);
      FDoc.Tables.Styles = KeptGroup(raw);
    } else if (dest.size() > 1 && dest[0] == '*') {
      AddObject(TRichRunKind::Hidden, raw);
    } else if (dest == "info") {
      FDoc.Pages.Info = KeptGroup(raw);
    } else if (IsHeaderOrFooter(dest)) {
      // The headers and footers of the section they stand in.
      TRichSection& section = CurrentSection();
      if (section.Parts.size() < kMaxSectionParts) section.Parts.push_back(KeptGroup(raw));
    }
    // Other destinations are dropped; the style sheet gives its formatting
    // where a style is named, and the text keeps that formatting when written.
  }

  void Finish() {
    auto& paras = FDoc.Paragraphs();
    // The mark of the last paragraph is the document's own; a document of
    // one empty paragraph keeps its format there. A last paragraph that
    // begins a section is the section's. A last paragraph no paragraph end
    // closes keeps the format in effect at the end, as a paragraph end
    // written after it would read (an empty one's line takes its height
    // from it).
    if (paras.size() > 1 && paras.back().Runs.empty() && !paras.back().NewSection) paras.pop_back();
    else KeepMark();
    NumberLists();
    // A font table read before the document named its code page would read
    // otherwise after that code page in the header: its fonts are written
    // as the text's are.
    if (FFontsCodePage != FCodePage) FDoc.Tables.Fonts.clear();
    FDoc.Tables.CodePage = FCodePage;
  }

  // Each numbered paragraph keeps the list it came in as the list it is
  // written in: the lists it came in, numbered as they begin, and the
  // paragraphs numbered without one in the list they are written in.
  void NumberLists() {
    auto& paras = FDoc.Paragraphs();
    const std::vector<int> lists = RichListsOf(paras);
    for (std::size_t i = 0; i < paras.size(); ++i) paras[i].Format.NumberingList = lists[i];
  }

 private:
  // The formatting in effect in a group, copied at every "{": it holds no
  // strings or vectors, so that a deep nest of groups copies little. A face
  // with its character set, a link address and a list of tab stops are kept
  // once, in FFaces, FLinks and FTabs, and named by their index there; equal
  // faces and links share one index, so equal states are equal formats.
  struct TCharState {
    int Face = 0;
    int Link = 0;
    int Field = 0;  // in FFieldCodes
    int FieldPart = 0;  // as TRichCharFormat's
    int Height = 0;
    std::int32_t Color = kRichColorAuto;
    std::int32_t Highlight = kRichColorAuto;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    bool Protected = false;
    bool Hidden = false;
    TRichScript Script = TRichScript::None;
    int Offset = 0;

    bool operator==(const TCharState&) const = default;
  };

  struct TParaState {
    TRichAlignment Alignment = TRichAlignment::Left;
    int Li = 0;
    int Fi = 0;
    int RightIndent = 0;
    int SpaceBefore = 0;
    int SpaceAfter = 0;
    int Sl = 0;
    bool SlMult = false;
    int Tabs = 0;  // in FTabs
    TNumbering Numbering;
    long List = 0;  // the list override (\ls) of a paragraph in a list
    int ListLevel = 0;
    int TableLevel = 0;
    bool PageBreakBefore = false;
    int Style = 0;
    int Words = 0;  // in FParaWords
  };

  struct State {
    TCharState Chr;
    TParaState Para;
    bool DropText = false;
  };

  int FaceIndex(TFont font) {
    const auto [it, added] = FFaceIndex.try_emplace({font.Face, font.Charset}, static_cast<int>(FFaces.size()));
    if (added) FFaces.push_back(std::move(font));
    return it->second;
  }
  int LinkIndex(String link) {
    const auto [it, added] = FLinkIndex.try_emplace(link, static_cast<int>(FLinks.size()));
    if (added) FLinks.push_back(std::move(link));
    return it->second;
  }
  int FieldIndex(const std::string& code) {
    const auto [it, added] = FFieldCodeIndex.try_emplace(code, static_cast<int>(FFieldCodes.size()));
    if (added) FFieldCodes.push_back(code);
    return it->second;
  }

  // The end of a field's group. A field whose result holds nothing is kept
  // as it came, taking no position; a macro button without a result shows
  // its text.
  void EndField() {
    TOpenField field = std::move(FFields.back());
    FFields.pop_back();
    if (field.Inst.empty() || FShown != field.ResultAt || FStates.back().DropText) return;
    const String shown = MacroButtonText(field.Text);
    if (!shown.empty()) {
      TCharState& c = FStates.back().Chr;
      c.Link = 0;
      c.Field = FieldIndex(field.Head + field.Inst);
      c.FieldPart = FieldPartAfter(c);
      AddText(shown);
    } else {
      AddObject(TRichRunKind::Hidden, "{\\field" + field.Head + field.Inst + "{\\fldrslt }}");
    }
  }

  // The part of a field's result that begins in state `c`: the other one
  // when the run before it (in its paragraph, or ending the paragraph
  // before) is the result of a field with the same code or link, so that
  // the two stay two fields. A link in a field's result is written in the
  // part of the field the runs before it are in.
  int FieldPartAfter(const TCharState& c) const {
    const auto& paras = FDoc.Paragraphs();
    const auto& runs = !paras.back().Runs.empty() || paras.size() < 2 ? paras.back().Runs : paras[paras.size() - 2].Runs;
    if (runs.empty()) return 0;
    const TRichCharFormat& last = *runs.back().Format;
    if (c.Link > 0) return last.Link == FLinks[static_cast<std::size_t>(c.Link)] ? 1 - last.FieldPart : 0;
    const std::string& code = FFieldCodes[static_cast<std::size_t>(c.Field)];
    if (last.Field != code) return 0;
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
      const TRichCharFormat& f = *it->Format;
      if (f.Field != code) break;
      if (f.Link.empty()) return 1 - f.FieldPart;
    }
    return 1;
  }

  // A style's formatting, after the formatting of the style it is based on
  // (a chain of bases ends after a few, so that a loop ends too).
  void ApplyStyle(const std::map<long, TStyle>& sheet, long number, int depth) {
    const auto it = sheet.find(number);
    if (it == sheet.end() || depth > kMaxStyleBases) return;
    const TStyle& style = it->second;
    if (style.Base >= 0 && style.Base != number) ApplyStyle(sheet, style.Base, depth + 1);
    for (const TStyleWord& w : style.Words) {
      if (LayoutWordOf(w.Word) != TLayoutWord::None) continue;  // a style formats no pages
      switch (WordOf(w.Word)) {
        case TWord::Par: case TWord::Sect: case TWord::Page: case TWord::Line: case TWord::Cell: case TWord::Row:
        case TWord::Trowd:
        case TWord::PnText: case TWord::Field:
        case TWord::FldRslt: case TWord::Deff: case TWord::AnsiCpg: case TWord::S: case TWord::Cs:
          break;
        default:
          ControlWord(w.Word, w.HasParam, w.Param);
      }
    }
  }
  static constexpr int kMaxStyleBases = 8;

  // The default format with the face at `face`, in rich text's default size.
  TCharState PlainState(int face) const {
    const TRichCharFormat& d = FDoc.DefaultFormat;
    TCharState c;
    c.Face = face;
    c.Height = kRtfDefaultHeight;
    c.Color = d.Color;
    c.Highlight = d.Highlight;
    c.Bold = d.Bold;
    c.Italic = d.Italic;
    c.Underline = d.Underline;
    c.StrikeOut = d.StrikeOut;
    c.Protected = d.Protected;
    c.Hidden = d.Hidden;
    c.Script = d.Script;
    c.Offset = d.Offset;
    return c;
  }

  // The face of the default font, or the document's default face without one.
  int DefaultFace() const {
    const auto it = FFonts.find(FDefaultFont);
    return it != FFonts.end() ? it->second : 0;
  }

  std::int32_t ColorAt(long index) const {
    return index > 0 && index < static_cast<long>(FColors.size()) ? FColors[static_cast<std::size_t>(index)]
                                                                 : kRichColorAuto;
  }

  void SetAlign(TRichAlignment a) {
    FStates.back().Para.Alignment = a;
    ApplyPara();
  }
  void ParaValue(int& field, int value) {
    field = value;
    ApplyPara();
  }

  // The current paragraph takes the paragraph format in effect.
  void ApplyPara() {
    const TParaState& s = FStates.back().Para;
    TRichParaFormat& p = FDoc.Paragraphs().back().Format;
    p.Alignment = s.Alignment;
    p.StartIndent = s.Li + s.Fi;
    p.RightIndent = s.RightIndent;
    p.Offset = -s.Fi;
    p.Tabs = FTabs[static_cast<std::size_t>(s.Tabs)];
    p.SpaceBefore = s.SpaceBefore;
    p.SpaceAfter = s.SpaceAfter;
    if (s.Sl == 0) {
      p.LineSpacingRule = TRichLineSpacing::Single;
      p.LineSpacing = 0;
    } else if (s.SlMult) {
      // In twentieths of a line, which decide the rule.
      const int lines = std::abs(s.Sl) / 12;
      p.LineSpacing = 0;
      if (lines == 0 || lines == 20) p.LineSpacingRule = TRichLineSpacing::Single;
      else if (lines == 30) p.LineSpacingRule = TRichLineSpacing::OneAndHalf;
      else if (lines == 40) p.LineSpacingRule = TRichLineSpacing::Double;
      else {
        p.LineSpacingRule = TRichLineSpacing::Multiple;
        p.LineSpacing = lines;
      }
    } else {
      p.LineSpacingRule = s.Sl > 0 ? TRichLineSpacing::AtLeast : TRichLineSpacing::Exactly;
      p.LineSpacing = std::abs(s.Sl);
    }
    p.Numbering = s.Numbering.Kind;
    p.NumberingStyle = s.Numbering.Style;
    p.NumberingStart = s.Numbering.Start;
    p.NumberingTab = s.Numbering.Tab;
    p.NumberingLevel = s.Numbering.Kind == TRichNumbering::None ? 0 : s.ListLevel;
    p.TableLevel = s.TableLevel;
    p.Bullet = s.Numbering.Kind == TRichNumbering::Bullet ? s.Numbering.BulletText() : String();
    const bool numbered = s.Numbering.Kind != TRichNumbering::None && s.Numbering.Kind != TRichNumbering::Bullet;
    p.NumberingList = s.Numbering.Kind == TRichNumbering::None ? 0 : static_cast<int>(std::clamp(s.List, 0L, 32767L));
    if (numbered && s.Numbering.Text > 0) p.NumberingText = FLevelTexts[static_cast<std::size_t>(s.Numbering.Text)];
    else p.NumberingText.clear();
    p.Style = s.Style;
    p.Words = FParaWords[static_cast<std::size_t>(s.Words)];
    FDoc.Paragraphs().back().PageBreak = s.PageBreakBefore || FPageBreak;
  }

  // The character format in effect, made from the group's state only when
  // no format was made for that state lately: runs in one state share one.
  const TRichRunFormat& CurrentFormat() {
    const TCharState& c = FStates.back().Chr;
    if (FFormatMade && FFormatState == c) return FFormat;
    FFormatState = c;
    FFormatMade = true;
    for (const auto& [state, format] : FMade)
      if (state == c) return FFormat = format;
    const TFont& face = FFaces[static_cast<std::size_t>(c.Face)];
    TRichCharFormat f;
    f.Face = face.Face;
    f.Charset = face.Charset;
    f.Link = FLinks[static_cast<std::size_t>(c.Link)];
    f.Field = FFieldCodes[static_cast<std::size_t>(c.Field)];
    f.FieldPart = c.FieldPart;
    f.Height = c.Height;
    f.Color = c.Color;
    f.Highlight = c.Highlight;
    f.Bold = c.Bold;
    f.Italic = c.Italic;
    f.Underline = c.Underline;
    f.StrikeOut = c.StrikeOut;
    f.Protected = c.Protected;
    f.Hidden = c.Hidden;
    f.Script = c.Script;
    f.Offset = c.Offset;
    FFormat = TRichRunFormat(std::move(f));
    constexpr std::size_t kKept = 32;
    if (FMade.size() < kKept) FMade.emplace_back(c, FFormat);
    else FMade[FMadeNext++ % kKept] = {c, FFormat};
    return FFormat;
  }

  void AddText(const String& given) {
    const State& s = FStates.back();
    if (s.DropText || given.empty()) return;
    // A carriage return or line feed given as a character ("\u13", "\'0a")
    // ends a line inside the paragraph, as "\line" does: in the text it would
    // end the paragraph for whoever reads the text, not for the document.
    String lines;
    if (given.find_first_of(u"\r\n") != String::npos) {
      lines = given;
      std::replace_if(lines.begin(), lines.end(), [](Char c) { return c == u'\r' || c == u'\n'; }, u'\v');
    }
    const String& text = lines.empty() ? given : lines;
    FShown += text.size();
    auto& paras = FDoc.Paragraphs();
    auto& runs = paras.back().Runs;
    paras.back().Text += text;
    // The run this builder added last has the format of the state it was
    // added in; any other run is compared by its format.
    const bool lastAdded = FLastRun == std::pair(paras.size(), runs.size());
    if (!runs.empty() && runs.back().Kind == TRichRunKind::Text &&
        (lastAdded ? FLastRunState == s.Chr : runs.back().Format == CurrentFormat())) {
      runs.back().Size += static_cast<int>(text.size());
    } else {
      TRichRun& run = runs.emplace_back();
      run.Format = CurrentFormat();
      run.Size = static_cast<int>(text.size());
    }
    FLastRun = {paras.size(), runs.size()};
    FLastRunState = s.Chr;
  }

  void AddObject(TRichRunKind kind, std::string_view raw) {
    ++FShown;
    FDoc.Paragraphs().back().AddRun(TRichRun{kind, 0, CurrentFormat(), KeptGroup(raw)});
  }

  TRichDocument& FDoc;
  // A vector: states are small and copied as they are, and one kept from a
  // group that ended takes the next without allocating again.
  std::vector<State> FStates;
  std::vector<TFont> FFaces;
  std::vector<String> FLinks;
  std::map<std::pair<String, int>, int> FFaceIndex;
  std::map<String, int> FLinkIndex;
  std::vector<std::vector<int>> FTabs{1};
  // The kept words of paragraphs, as they were after each change.
  std::vector<TRichShared<std::vector<TRichWord>>> FParaWords{1};
  // The words after a word given to the words in FParaWords at an index, by both.
  std::map<std::pair<int, std::string>, int> FParaWordSteps;
  bool FInBorder = false;  // the last word was of a paragraph's border
  static constexpr std::size_t kMaxParaWords = 256;
  static constexpr long kMaxStyle = 32767;
  std::map<long, int> FFonts;  // font numbers and their faces in FFaces
  std::vector<std::int32_t> FColors;
  long FDefaultFont = 0;
  // The document's: the user's ANSI code page until it names one.
  int FCodePage = AnsiCodePage();
  int FFontsCodePage = FCodePage;  // the code page the font table was read in
  std::map<long, TStyle> FParagraphStyles;
  std::map<long, TStyle> FCharacterStyles;
  bool FStyleSheetRead = false;
  // The fields being read, the innermost last.
  struct TOpenField {
    std::size_t Depth = 0;  // of the field's group in FStates
    std::string Head;  // the field's flags
    std::string Inst;  // its instruction's group as it came
    int Link = -1;  // a link's address in FLinks
    std::size_t ResultAt = 0;  // FShown where its result began
    String Text;  // the instruction's text
    int Part = -1;  // its result's part (TRichCharFormat::FieldPart), once its result began
  };
  static constexpr std::size_t kMaxFields = 64;
  std::vector<TOpenField> FFields;
  std::vector<std::string> FFieldCodes{1};
  std::map<std::string, int> FFieldCodeIndex;
  std::size_t FShown = 0;  // characters, objects and kept groups added so far
  // The definition of the rows of the table being read, and whether its
  // words are being read.
  TRichTableRow FRowDef;
  bool FInRowDef = false;
  unsigned FBorders = 0;  // the borders of the cell being defined
  unsigned FBorderSide = 0;  // the side whose border is being defined
  static constexpr long kMaxTableLevel = 64;
  static constexpr std::size_t kMaxRowWords = 4096;
  static constexpr std::size_t kMaxCells = 256;

  // The definition of a nested table's row, and whether the row ends in it.
  class TNestedRowReader : public TRtfHandler {
   public:
    explicit TNestedRowReader(TDocumentBuilder& builder) : FBuilder(builder) {}
    void ControlWord(std::string_view w, bool hasParam, long param) override {
      if (w == "trowd") Row = TRichTableRow{};
      else if (w == "nestrow") Ended = true;
      else if (!Ended && TDocumentBuilder::IsRowWord(w)) FBuilder.AddRowWord(Row, w, hasParam, param);
    }
    TRichTableRow Row;
    bool Ended = false;

   private:
    TDocumentBuilder& FBuilder;
  };
  std::map<long, std::vector<TNumbering>> FLists;  // the list table's lists by id
  std::vector<String> FLevelTexts{1};  // the label texts of the lists' levels
  // The section being read: the paragraph that begins it, or the document's first.
  static constexpr std::size_t kFirstSection = static_cast<std::size_t>(-1);
  std::size_t FSectionAt = kFirstSection;
  static constexpr std::size_t kMaxSectionWords = 1024;
  static constexpr std::size_t kMaxSectionParts = 16;
  bool FPageBreak = false;  // a page break stands before the paragraph being read
  std::map<long, long> FListOverrides;  // list override to list id
  int FFootnotes = 0;
  TRichRunFormat FFormat;
  TCharState FFormatState;
  bool FFormatMade = false;
  // Formats made lately, by the states they were made for.
  std::vector<std::pair<TCharState, TRichRunFormat>> FMade;
  std::size_t FMadeNext = 0;
  std::pair<std::size_t, std::size_t> FLastRun{0, 0};  // paragraphs and runs after the last run added
  TCharState FLastRunState;
};

// ---- writing ----------------------------------------------------------------------------

// Whether the document's code page reads the bytes below 128 as those
// characters: the text is written as such bytes, whatever the code page (a
// backslash is written otherwise where a font's code page reads it as
// another sign).
bool AsciiCompatible(int codePage) {
  static const char hex[] = "0123456789abcdef";
  std::string rtf = "{";
  String want;
  for (int b = 1; b < 0x80; ++b) {
    if (b == '\\') continue;
    rtf += "\\'";
    rtf += hex[b >> 4];
    rtf += hex[b & 15];
    want += static_cast<Char>(b);
  }
  rtf += "}";
  TTextCollector read;
  ReadRtf(rtf, read, codePage);
  return read.Out == want;
}

constexpr int kJohabCharset = 130;

class TRtfWriter {
 public:
  explicit TRtfWriter(const TRichDocument& doc) : FDoc(doc) {}

  std::string Run() {
    FontsAndColors();
    // Room for the text and the kept groups, as most of it is written as it is.
    std::size_t size = 512;
    for (const TRichParagraph& p : FDoc.Paragraphs()) {
      size += p.Text.size();
      for (const TRichRun& r : p.Runs) size += r.Raw->size() + 16;
    }
    Out.reserve(size);
    // The code page, default font, fonts, colours and styles the document
    // came with stay what they were, for the groups kept as they came; the
    // fonts and colours of its text join them.
    const TRichTables& kept = FDoc.Tables;
    Out = "{\\rtf1\\ansi\\ansicpg" + std::to_string(FCodePage) + "\\deff" + std::to_string(FDefaultFont) + "\\uc1";
    // The document's fonts first, as they came where the table can be
    // written so, then the text's own.
    Put("{\\fonttbl");
    if (FKeptFonts) {
      std::size_t rest = 0;
      Destination(kept.Fonts, rest);
      Raw(kept.Fonts.substr(rest, kept.Fonts.size() - 1 - rest));
    }
    for (const TWrittenFont& font : FFonts) {
      if (font.Kept) continue;
      Put("{\\f" + std::to_string(font.Number) + "\\fnil");
      if (font.Charset != kRichDefaultCharset) Word("fcharset", font.Charset);
      FSpace = true;
      String face = font.Face;  // cannot hold the ";" that ends it
      std::erase(face, u';');
      // The name is read in its font's code page.
      FNameCharset = font.Charset;
      Text(face, true);
      FNameCharset = -1;
      Put(";}");
    }
    Put("}");
    Put("{\\colortbl ;");
    for (std::size_t i = 1; i < FColors.size(); ++i) {
      const std::int32_t c = FColors[i];
      if (c == kRichColorAuto) {
        Put(";");
        continue;
      }
      Put("\\red" + std::to_string(c & 0xFF) + "\\green" + std::to_string((c >> 8) & 0xFF) + "\\blue" +
             std::to_string((c >> 16) & 0xFF) + ";");
    }
    Put("}");
    if (!kept.Styles.empty()) Raw(kept.Styles);
    Lists();
    const TRichPages& layout = FDoc.Pages;
    if (!layout.Info.empty()) Raw(layout.Info);
    Words(layout.Words);
    Section(layout.Section);
    Put("\r\n");
    FParagraph = 0;
    for (const TRichParagraph& p : FDoc.Paragraphs()) {
      Paragraph(p);
      ++FParagraph;
    }
    Put("}\r\n");
    return Out;
  }

 private:
  void FontsAndColors() {
    const TRichTables& kept = FDoc.Tables;
    if (kept.CodePage > 0 && AsciiCompatible(kept.CodePage)) FCodePage = kept.CodePage;
    // The font table is written again unless it came cut short, or in a
    // code page the text is not written in (one that reads the bytes below
    // 128 as other characters): its names are read in that code page.
    // Every font of the document's table keeps its number, name and
    // character set (written font by font where the table is not written
    // as it came), and so does the default font: the groups kept as they
    // came name them. The text's own fonts take numbers after every number
    // those groups name, so that a group naming a font the document had
    // not (in a document without a font table) names none still.
    const auto inRange = [](long n) { return n >= 0 && n < kMaxFontNumber; };
    const bool keepNumbers = kept.CodePage > 0 && inRange(kept.DefaultFont) &&
                             std::all_of(kept.FontNames.begin(), kept.FontNames.end(),
                                         [&](const TRichTables::Font& f) { return inRange(f.Number); });
    FKeptFonts = keepNumbers && kept.Fonts.size() > 1 && kept.Fonts.back() == '}' && FCodePage == kept.CodePage;
    if (keepNumbers) {
      FDefaultFont = kept.DefaultFont;
      FNextFont = FDefaultFont + 1;
      for (const TRichTables::Font& f : kept.FontNames) {
        if (std::any_of(FFonts.begin(), FFonts.end(), [&](const TWrittenFont& w) { return w.Number == f.Number; }))
          continue;
        FFonts.push_back({f.Number, f.Face, f.Charset, FKeptFonts});
        FNextFont = std::max(FNextFont, f.Number + 1);
      }
      const auto named = [&](std::string_view raw) { FNextFont = std::max(FNextFont, FontNumbersIn(raw) + 1); };
      named(kept.Styles);
      named(FDoc.Pages.Info);
      for (const std::string& part : FDoc.Pages.Section.Parts) named(part);
      for (const TRichParagraph& p : FDoc.Paragraphs()) {
        for (const std::string& part : p.Section->Parts) named(part);
        for (const TRichRun& r : p.Runs) {
          named(*r.Raw);
          named(r.Format->Field);
        }
      }
    }
    FColors.push_back(kRichColorAuto);
    for (std::size_t i = 1; i < kept.Colors.size(); ++i) FColors.push_back(kept.Colors[i]);
    FontIndex(FDoc.DefaultFormat);
    for (const TRichParagraph& p : FDoc.Paragraphs()) {
      for (const TRichRun& r : p.Runs) {
        FontIndex(r.Format);
        ColorIndex(r.Format->Color);
        ColorIndex(r.Format->Highlight);
      }
      if (p.Mark) {
        FontIndex(**p.Mark);
        ColorIndex((*p.Mark)->Color);
        ColorIndex((*p.Mark)->Highlight);
      }
      for (const TRichWord& w : p.Format.Row->Words)
        if (w.IsColor) ColorIndex(static_cast<std::int32_t>(w.Param));
      for (const TRichWord& w : *p.Format.Words)
        if (w.IsColor) ColorIndex(static_cast<std::int32_t>(w.Param));
    }
  }

  // The highest font number rich text names ("\\f3"), in the range of the
  // numbers kept; -1 for none.
  static long FontNumbersIn(std::string_view raw) {
    long highest = -1;
    for (std::size_t i = 0; i + 2 < raw.size(); ++i) {
      if (raw[i] != '\\') continue;
      if (raw[i + 1] != 'f' || raw[i + 2] < '0' || raw[i + 2] > '9') {
        ++i;  // an escaped backslash, or any other word
        continue;
      }
      long number = 0;
      std::size_t j = i + 2;
      for (; j < raw.size() && raw[j] >= '0' && raw[j] <= '9' && number < kMaxFontNumber; ++j)
        number = number * 10 + (raw[j] - '0');
      if (number < kMaxFontNumber) highest = std::max(highest, number);
      i = j - 1;
    }
    return highest;
  }

  // The number of the font of a format in the table written: the kept
  // table's own number where it has the font.
  long FontIndex(const TRichCharFormat& f) {
    for (const TWrittenFont& font : FFonts) {
      if (font.Face == f.Face && font.Charset == f.Charset) return font.Number;
    }
    FFonts.push_back({FNextFont, f.Face, f.Charset, false});
    return FNextFont++;
  }

  int ColorIndex(std::int32_t c) {
    if (c == kRichColorAuto) return 0;
    c &= 0xFFFFFF;
    const auto it = std::find(FColors.begin() + 1, FColors.end(), c);
    if (it != FColors.end()) return static_cast<int>(it - FColors.begin());
    FColors.push_back(c);
    return static_cast<int>(FColors.size()) - 1;
  }

  void Word(const char* word, long param) {
    Out += '\\';
    Out += word;
    Out += std::to_string(param);
    FSpace = true;
  }
  void Word(const char* word) {
    Out += '\\';
    Out += word;
    FSpace = true;
  }

  // Markup: text after it needs no delimiter.
  void Put(std::string_view s) {
    Out += s;
    FSpace = false;
  }

  // Written as it is, wherever it stands.
  static bool PlainChar(Char ch) { return ch >= 0x20 && ch < 0x80 && ch != u'\\' && ch != u'{' && ch != u'}'; }

  // A byte of the code page as \'hh.
  void Escaped(unsigned char b) {
    static const char hex[] = "0123456789abcdef";
    Put("\\'");
    Out += hex[b >> 4];
    Out += hex[b & 15];
  }

  // Text of the document; `literal` text (a font name, a link address)
  // keeps tabs and line breaks as characters.
  void Text(std::u16string_view text, bool literal = false) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const Char ch = text[i];
      if (PlainChar(ch)) {
        // A stretch of plain characters at once.
        std::size_t end = i + 1;
        while (end < text.size() && PlainChar(text[end])) ++end;
        if (FSpace) Out += ' ';
        const std::size_t at = Out.size();
        Out.resize(at + (end - i));
        char* out = Out.data() + at;
        for (const Char* in = text.data() + i; in != text.data() + end; ++in) *out++ = static_cast<char>(*in);
        FSpace = false;
        i = end - 1;
        continue;
      }
      if (ch == u'\t' && !literal) Word("tab");
      else if (ch == u'\v' && !literal) Word("line");
      else if (ch == u'\\' && (FNameCharset >= 0 ? FNameCharset : FCurrent ? FCurrent->Charset : -1) == kJohabCharset) {
        // Johab reads the byte of a backslash as the won sign.
        Word("u", ch);
        Out += '?';
        FSpace = false;
      } else if (ch == u'\\' || ch == u'{' || ch == u'}') {
        Out += '\\';
        Out += static_cast<char>(ch);
        FSpace = false;
      } else if (ch >= 0x80) {
        Word("u", static_cast<std::int16_t>(ch));
        // The fallback byte in the code page the header names.
        const std::string ansi = StringToCodePage(std::u16string_view(&ch, 1), FCodePage);
        unsigned char fallback = ansi.size() == 1 && (ch < 0xD800 || ch > 0xDFFF) ? ansi[0] : '?';
        // A fallback that would read as part of the \u word or as markup.
        if (fallback < 0x21 || (fallback >= '0' && fallback <= '9') || fallback == '-' || fallback == '\\' ||
            fallback == '{' || fallback == '}')
          fallback = '?';
        if (fallback < 0x80) {
          Out += static_cast<char>(fallback);
        } else {
          Escaped(fallback);
        }
        FSpace = false;
      }
      else {
        // Other control characters as they came, in the code page.
        Escaped(static_cast<unsigned char>(ch));
        FSpace = false;
      }
    }
  }

  // A kept group as it came; bytes above 127 become \'hh unless the group
  // carries binary data, whose bytes must stay as they are.
  void Raw(const std::string& raw) {
    if (raw.find("\\bin") != std::string::npos) {
      Out += raw;
    } else {
      for (std::size_t i = 0; i < raw.size(); ++i) {
        const auto b = static_cast<unsigned char>(raw[i]);
        if (b == '\\' && i + 1 < raw.size()) {
          // A backslash and what it escapes; a control symbol of a byte
          // above 127, which readers pass over, becomes an empty group
          // (written as \\'hh after the backslash it would read as other
          // text, and left out a word before it would run on into the text
          // after it).
          const auto next = static_cast<unsigned char>(raw[i + 1]);
          if (next < 0x80) {
            Out += raw[i];
            Out += raw[i + 1];
          } else {
            Out += "{}";
          }
          ++i;
        } else if (b < 0x80) {
          Out += raw[i];
        } else {
          Escaped(b);
        }
      }
    }
    FSpace = false;
  }

  // A kept group as Raw writes it.
  std::string Written(const std::string& raw) {
    std::string out;
    std::swap(out, Out);
    const bool space = FSpace;
    Raw(raw);
    std::swap(out, Out);
    FSpace = space;
    return out;
  }

  // Words kept as they came.
  void Words(const std::vector<TRichWord>& words) {
    for (const TRichWord& w : words) {
      if (w.IsColor) Word(w.Word.c_str(), ColorIndex(static_cast<std::int32_t>(w.Param)));
      else if (w.HasParam) Word(w.Word.c_str(), w.Param);
      else Word(w.Word.c_str());
    }
  }

  // A row's definition, after "\\trowd".
  void RowDefinition(const TRichTableRow& row) {
    Word("trowd");
    Words(row.Words);
  }

  // The layout of a section: its words, and its headers and footers.
  void Section(const TRichSection& section) {
    if (section.Reset) Word("sectd");
    Words(section.Words);
    for (const std::string& part : section.Parts) Raw(part);
  }

  // The definition of the row of a table (not nested) that paragraph `i`
  // begins, before it; none for a paragraph that begins no row or a row
  // without an end.
  void RowStart(std::size_t i) {
    const auto& paras = FDoc.Paragraphs();
    if (paras[i].Format.TableLevel != 1) return;
    if (i > 0) {
      const TRichParaFormat& before = paras[i - 1].Format;
      if (before.TableLevel > 0 && !(before.TableLevel == 1 && before.End == TRichParaEnd::Row)) return;
    }
    for (std::size_t j = i; j < paras.size() && paras[j].Format.TableLevel > 0; ++j) {
      const TRichParaFormat& f = paras[j].Format;
      if (f.TableLevel == 1 && f.End == TRichParaEnd::Row) return RowDefinition(f.Row);
    }
  }

  // The end of a paragraph, a cell or a row.
  void ParagraphEnd(const TRichParaFormat& f) {
    const bool nested = f.TableLevel > 1;
    switch (f.End) {
      case TRichParaEnd::Paragraph:
        Word("par");
        break;
      case TRichParaEnd::Cell:
        Word(nested ? "nestcell" : "cell");
        break;
      case TRichParaEnd::Row:
        if (nested) {
          // With the row's definition, and a paragraph's end for readers without nested tables.
          Word("nestcell");
          Put("{\\*\\nesttableprops");
          RowDefinition(f.Row);
          Word("nestrow");
          Put("}{\\nonesttables\\par}");
        } else {
          // Its definition again, for readers that take the one given last.
          Word("cell");
          RowDefinition(f.Row);
          Word("row");
        }
        break;
    }
  }

  // The values of a paragraph format that a paragraph style of the style
  // sheet the document came with gives (and its bases): a paragraph in the
  // style is written with each of them, its default too. A style that gives
  // character formatting gives it to the text after it: the text's format
  // is written whole after it.
  enum TStyleValue : unsigned {
    kStyleAlign = 1, kStyleLeft = 2, kStyleFirst = 4, kStyleRight = 8, kStyleBefore = 16, kStyleAfter = 32,
    kStyleSpacing = 64, kStyleChars = 128, kStyleList = 256,
  };
  unsigned StyleValues(int style) {
    if (style == 0 || FDoc.Tables.Styles.empty()) return 0;
    if (!FStylesRead) {
      FStylesRead = true;
      std::map<long, TStyle> character;
      TStyleSheetReader sheet(FParagraphStyles, character, FDoc.Tables.CodePage);
      // The sheet as it is written, which is what its reader reads.
      const std::string written = Written(FDoc.Tables.Styles);
      std::size_t rest = 0;
      Destination(written, rest);
      ReadInside(written, rest, sheet, FDoc.Tables.CodePage > 0 ? FDoc.Tables.CodePage : kRtfAnsiCodePage);
    }
    const auto [it, added] = FStyleValues.try_emplace(style, 0);
    if (!added) return it->second;
    static constexpr std::pair<std::string_view, unsigned> kWordValues[] = {
        {"ql", kStyleAlign}, {"qr", kStyleAlign}, {"qc", kStyleAlign}, {"qj", kStyleAlign},
        {"li", kStyleLeft},  {"lin", kStyleLeft}, {"fi", kStyleFirst}, {"ri", kStyleRight},
        {"rin", kStyleRight}, {"sb", kStyleBefore}, {"sa", kStyleAfter}, {"sl", kStyleSpacing},
        {"slmult", kStyleSpacing}, {"ls", kStyleList}};
    long number = style;
    for (int depth = 0; depth <= kMaxStyleBases; ++depth) {
      const auto found = FParagraphStyles.find(number);
      if (found == FParagraphStyles.end()) break;
      for (const TStyleWord& w : found->second.Words) {
        for (const auto& [word, value] : kWordValues)
          if (w.Word == word) it->second |= value;
        if (IsCharacterWord(w.Word)) it->second |= kStyleChars;
      }
      if (found->second.Base < 0 || found->second.Base == number) break;
      number = found->second.Base;
    }
    return it->second;
  }

  static bool IsCharacterWord(std::string_view w) {
    switch (WordOf(w)) {
      case TWord::B: case TWord::I: case TWord::Ul: case TWord::UlNone: case TWord::Strike: case TWord::Protect:
      case TWord::F: case TWord::Fs: case TWord::Cf: case TWord::Highlight: case TWord::Plain: case TWord::V:
      case TWord::Super: case TWord::Sub: case TWord::NoSuperSub: case TWord::Up: case TWord::Dn:
        return true;
      default:
        return w.starts_with("ul");
    }
  }

  // A paragraph's formatting, from its defaults, or from its style's.
  void ParagraphFormat(const TRichParaFormat& f) {
    Word("pard");
    if (f.Style != 0) Word("s", f.Style);
    const unsigned style = StyleValues(f.Style);
    if (style & kStyleChars) {
      FCurrent.reset();
      FWholeFormat = true;
    }
    if (FDoc.Paragraphs()[FParagraph].PageBreak) Word("pagebb");
    if (f.TableLevel > 0) Word("intbl");
    if (f.TableLevel > 1) Word("itap", f.TableLevel);
    static const char* const kAlign[] = {"ql", "qr", "qc", "qj"};
    if (f.Alignment != TRichAlignment::Left || (style & kStyleAlign)) Word(kAlign[static_cast<int>(f.Alignment)]);
    const int fi = -f.Offset;
    const int li = f.StartIndent + f.Offset;
    if (li != 0 || (style & kStyleLeft)) Word("li", li);
    if (fi != 0 || (style & kStyleFirst)) Word("fi", fi);
    if (f.RightIndent != 0 || (style & kStyleRight)) Word("ri", f.RightIndent);
    for (std::size_t i = 0; i < f.Tabs.size() && i < kRichMaxTabs; ++i) Word("tx", f.Tabs[i]);
    if (f.SpaceBefore != 0 || (style & kStyleBefore)) Word("sb", f.SpaceBefore);
    if (f.SpaceAfter != 0 || (style & kStyleAfter)) Word("sa", f.SpaceAfter);
    // A spacing by value with no value is single spacing.
    TRichLineSpacing rule = f.LineSpacingRule;
    if (f.LineSpacing <= 0 && rule >= TRichLineSpacing::AtLeast) rule = TRichLineSpacing::Single;
    switch (rule) {
      case TRichLineSpacing::Single:
        if (style & kStyleSpacing) {
          Word("sl", 240);
          Word("slmult", 1);
        }
        break;
      case TRichLineSpacing::OneAndHalf:
        Word("sl", 360);
        Word("slmult", 1);
        break;
      case TRichLineSpacing::Double:
        Word("sl", 480);
        Word("slmult", 1);
        break;
      case TRichLineSpacing::AtLeast:
        Word("sl", std::abs(f.LineSpacing));
        Word("slmult", 0);
        break;
      case TRichLineSpacing::Exactly:
        Word("sl", -std::abs(f.LineSpacing));
        Word("slmult", 0);
        break;
      case TRichLineSpacing::Multiple:
        Word("sl", f.LineSpacing * 12);
        Word("slmult", 1);
        break;
    }
    Words(*f.Words);
    Numbering(f, style);
  }

  void Paragraph(const TRichParagraph& p) {
    const TRichParaFormat& f = p.Format;
    if (p.NewSection) {
      // After a table: outside it, where a section may end.
      if (FParagraph > 0 && FDoc.Paragraphs()[FParagraph - 1].Format.TableLevel > 0) Word("pard");
      Word("sect");
      Section(p.Section);
    }
    RowStart(FParagraph);
    ParagraphFormat(f);
    FRunText = p.Text;
    for (std::size_t i = 0; i < p.Runs.size();) {
      // A field that began in an earlier paragraph holds this one's
      // formatting in its group: once the group is closed within the
      // paragraph, the formatting is given again, to hold at its end.
      if (!InField(p.Runs[i].Format) && !FField.empty() && FFieldParagraph != FParagraph) {
        Field({});
        ParagraphFormat(f);
      }
      Field(p.Runs[i].Format->Field, FieldPartOf(p.Runs[i].Format));
      const String& link = p.Runs[i].Format->Link;
      if (link.empty()) {
        RunOut(p.Runs[i++]);
        continue;
      }
      Put("{\\field{\\*\\fldinst{HYPERLINK \"");
      FSpace = false;
      String quoted;
      for (Char c : link) {
        if (c == u'"' || c == u'\\') quoted += u'\\';
        quoted += c;
      }
      Text(quoted, true);
      Put("\"}}{\\fldrslt{");
      const std::optional<TRichCharFormat> outside = FCurrent;
      const int part = p.Runs[i].Format->FieldPart;
      for (; i < p.Runs.size() && p.Runs[i].Format->Link == link && p.Runs[i].Format->FieldPart == part &&
             InField(p.Runs[i].Format);
           ++i)
        RunOut(p.Runs[i]);
      Put("}}}");
      FCurrent = outside;
      FSpace = false;
    }
    // An empty paragraph's mark keeps its format (in a field's result, the field's).
    if (p.Text.empty() && p.Mark && FField.empty()) Format(**p.Mark);
    // A field's result goes on into the next paragraph when that begins
    // with it. A paragraph whose formatting was written in the field's
    // group ends in it too: its formatting holds where it ends.
    const auto& paras = FDoc.Paragraphs();
    const bool goesOn = FParagraph + 1 < paras.size() && !paras[FParagraph + 1].Runs.empty() &&
                        InField(paras[FParagraph + 1].Runs.front().Format);
    if (!goesOn && FFieldParagraph == FParagraph) Field({});
    ParagraphEnd(f);
    if (!goesOn) Field({});
    Put("\r\n");
    FSpace = false;
  }

  // The part of the field a format's run is in: a link's own part is not its field's.
  int FieldPartOf(const TRichCharFormat& f) const {
    return f.Link.empty() ? f.FieldPart : f.Field == FField ? FFieldPart : 0;
  }
  // Whether a run of the format goes on with the field being written.
  bool InField(const TRichCharFormat& f) const { return f.Field == FField && FieldPartOf(f) == FFieldPart; }

  // Ends the field being written unless it is `field`, and begins `field`
  // (a field's flags and instruction as they came) unless it is empty.
  void Field(const std::string& field, int part = 0) {
    if (field == FField && part == FFieldPart) return;
    if (!FField.empty()) {
      Put("}}}");
      FCurrent = FFieldOutside;
      FField.clear();
      FFieldPart = 0;
    }
    if (field.empty()) return;
    Put("{\\field");
    Raw(field);
    Put("{\\fldrslt{");
    FFieldOutside = FCurrent;
    FField = field;
    FFieldPart = part;
    FFieldParagraph = FParagraph;
  }

  // Numbered paragraphs are lists of the list table (readers that know
  // lists show them as lists); the older paragraph numbering is written
  // with each for the others.
  void Lists() {
    // The format of each level of each list.
    std::vector<std::array<const TRichParaFormat*, kListLevels>> lists;
    FListOf = RichListsOf(FDoc.Paragraphs(), &lists);
    if (lists.empty()) return;
    Put("{\\*\\listtable");
    for (std::size_t i = 0; i < lists.size(); ++i) {
      const std::string id = std::to_string(i + 1);
      std::size_t used = kListLevels;
      while (used > 1 && !lists[i][used - 1]) --used;
      Put("{\\list\\listtemplateid" + id + (used == 1 ? "\\listsimple" : ""));
      for (std::size_t level = 0; level < used; ++level) {
        // A level no paragraph is at takes the round bullet.
        static const TRichParaFormat kUnused = [] {
          TRichParaFormat f;
          f.Numbering = TRichNumbering::Bullet;
          return f;
        }();
        ListLevel(lists[i][level] ? *lists[i][level] : kUnused);
      }
      Put("{\\listname ;}\\listid" + id + "}");
    }
    Put("}{\\*\\listoverridetable");
    for (std::size_t i = 0; i < lists.size(); ++i) {
      const std::string id = std::to_string(i + 1);
      Put("{\\listoverride\\listid" + id + "\\listoverridecount0\\ls" + id + "}");
    }
    Put("}");
  }

  void ListLevel(const TRichParaFormat& f) {
    static const int kNfc[] = {255, 23, 0, 4, 3, 2, 1, 255};
    const int nfc = kNfc[static_cast<int>(f.Numbering)];
    Put("{\\listlevel\\levelnfc" + std::to_string(nfc) + "\\levelnfcn" + std::to_string(nfc) +
        "\\leveljc0\\leveljcn0\\levelfollow0\\levelstartat" + std::to_string(f.NumberingStart) + "{\\leveltext");
    if (f.Numbering == TRichNumbering::Unlabelled) {
      Put("\\'00;}{\\levelnumbers;}");
    } else if (f.Numbering == TRichNumbering::Bullet) {
      const std::u16string_view bullet = BulletOf(f);
      Escaped(static_cast<unsigned char>(bullet.size()));
      for (const Char c : bullet) {
        Word("u", static_cast<std::int16_t>(c));
        Out += '?';
      }
      Put(";}{\\levelnumbers;}");
    } else {
      // The label as it came, else its style's around the level's own
      // number: its length, its text, and where the numbers stand in it.
      String text(LevelTextOf(f));
      if (text.empty()) text = StyleLevelText(f.NumberingStyle, std::clamp(f.NumberingLevel, 0, kListLevels - 1));
      Escaped(static_cast<unsigned char>(text.size()));
      std::vector<unsigned char> numbers;
      for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] >= 9) {
          Text(std::u16string_view(text).substr(i, 1), true);
          continue;
        }
        Escaped(static_cast<unsigned char>(text[i]));
        numbers.push_back(static_cast<unsigned char>(i + 1));
      }
      Put(";}{\\levelnumbers");
      for (const unsigned char at : numbers) Escaped(at);
      Put(";}");
    }
    Put("\\fi-" + std::to_string(std::max(0, f.NumberingTab)) + "}");
  }

  void Numbering(const TRichParaFormat& f, unsigned style) {
    const bool listed = FParagraph < FListOf.size() && FListOf[FParagraph];
    // Out of the list its style puts it in (a list its reader had not read yet).
    if (!listed && (style & kStyleList)) Word("ls", 0);
    if (f.Numbering == TRichNumbering::None) return;
    if (f.Numbering != TRichNumbering::Unlabelled) OlderNumbering(f);
    // After the older numbering, which would start a list of its own.
    if (FParagraph < FListOf.size() && FListOf[FParagraph]) {
      Word("ls", FListOf[FParagraph]);
      Word("ilvl", std::clamp(f.NumberingLevel, 0, kListLevels - 1));
    }
  }

  // The numbering of a paragraph for readers without lists.
  void OlderNumbering(const TRichParaFormat& f) {
    Put("{\\*\\pn");
    if (f.Numbering == TRichNumbering::Bullet) {
      Word("pnlvlblt");
    } else {
      static const char* const kKinds[] = {"", "", "pndec", "pnlcltr", "pnucltr", "pnlcrm", "pnucrm"};
      Word("pnlvlbody");
      Word(kKinds[static_cast<int>(f.Numbering)]);
    }
    Word("pnstart", f.NumberingStart);
    Word("pnindent", f.NumberingTab);
    if (f.Numbering != TRichNumbering::Bullet) {
      switch (f.NumberingStyle) {
        case TRichNumberingStyle::Paren:
          Put("{\\pntxta )}");
          break;
        case TRichNumberingStyle::Parens:
          Put("{\\pntxtb (}{\\pntxta )}");
          break;
        case TRichNumberingStyle::Period:
          Put("{\\pntxta .}");
          break;
        case TRichNumberingStyle::Plain:
          break;
      }
    }
    Put("}");
    FSpace = false;
  }

  void Format(const TRichCharFormat& f) {
    const TRichCharFormat* was = FCurrent ? &*FCurrent : nullptr;
    const auto differs = [&](auto member) { return !was || was->*member != f.*member; };
    if (differs(&TRichCharFormat::Face) || differs(&TRichCharFormat::Charset)) Word("f", FontIndex(f));
    if (differs(&TRichCharFormat::Height)) Word("fs", std::max(1, f.Height / 10));
    if (differs(&TRichCharFormat::Bold)) f.Bold ? Word("b") : Word("b", 0);
    if (differs(&TRichCharFormat::Italic)) f.Italic ? Word("i") : Word("i", 0);
    if (differs(&TRichCharFormat::Underline)) f.Underline ? Word("ul") : Word("ulnone");
    if (differs(&TRichCharFormat::StrikeOut)) f.StrikeOut ? Word("strike") : Word("strike", 0);
    if (differs(&TRichCharFormat::Protected)) f.Protected ? Word("protect") : Word("protect", 0);
    // Rarer ones: the first format names them only when they are set.
    static const TRichCharFormat kNone;
    const auto set = [&](auto member) {
      return was ? was->*member != f.*member : FWholeFormat || kNone.*member != f.*member;
    };
    if (set(&TRichCharFormat::Hidden)) f.Hidden ? Word("v") : Word("v", 0);
    if (set(&TRichCharFormat::Script))
      Word(f.Script == TRichScript::Super ? "super" : f.Script == TRichScript::Sub ? "sub" : "nosupersub");
    if (set(&TRichCharFormat::Offset)) f.Offset < 0 ? Word("dn", -f.Offset / 10) : Word("up", f.Offset / 10);
    if (differs(&TRichCharFormat::Color)) Word("cf", ColorIndex(f.Color));
    if (differs(&TRichCharFormat::Highlight)) Word("highlight", ColorIndex(f.Highlight));
    FCurrent = f;
    FWholeFormat = false;
  }

  void RunOut(const TRichRun& r) {
    // A footnote numbers itself: the number shown for it before it is its
    // mark, written as the mark ("\\chftn"), where readers anchor the note.
    const std::u16string_view text = FRunText.substr(0, static_cast<std::size_t>(r.Length()));
    FRunText.remove_prefix(text.size());
    const bool note = r.Kind == TRichRunKind::Hidden && r.Note > 0 && IsFootnote(*r.Raw);
    if (note) {
      const std::string mark = std::to_string(r.Note);
      if (FTextEnd == Out.size() && Out.ends_with(mark)) Out.resize(Out.size() - mark.size());
    }
    Format(r.Format);
    if (r.Kind == TRichRunKind::Text) {
      Text(text);
      FTextEnd = Out.size();
    } else {
      if (note) Word("chftn");
      Raw(r.Raw);
    }
  }

  const TRichDocument& FDoc;
  // A font of the table written, and whether it is one of the kept table's.
  struct TWrittenFont {
    long Number = 0;
    String Face;
    int Charset = 0;
    bool Kept = false;
  };
  std::vector<TWrittenFont> FFonts;
  long FNextFont = 0;  // the number of the next font added
  // A kept table with a font numbered beyond is not written again.
  static constexpr long kMaxFontNumber = 32767;
  bool FKeptFonts = false;  // the document's font table is written as it came
  long FDefaultFont = 0;
  // The paragraph styles of the document's style sheet, read when a
  // paragraph in one is written, and the values each gives.
  bool FStylesRead = false;
  std::map<long, TStyle> FParagraphStyles;
  std::map<int, unsigned> FStyleValues;
  static constexpr int kMaxStyleBases = 8;
  int FCodePage = kRtfAnsiCodePage;  // of the header and of the fallback bytes
  std::vector<std::int32_t> FColors;
  std::optional<TRichCharFormat> FCurrent;
  bool FWholeFormat = false;  // the next format is written whole, rarer words too
  bool FSpace = false;
  std::size_t FTextEnd = 0;  // where the text of the last text run written ends
  std::u16string_view FRunText;  // the text of the paragraph's runs not written yet
  int FNameCharset = -1;  // the charset of the font whose name is written, else -1
  std::vector<int> FListOf;  // the list (\\ls) of each paragraph, 0 for none
  std::size_t FParagraph = 0;  // the paragraph being written
  std::string FField;  // the field whose result is being written
  int FFieldPart = 0;  // its part (TRichCharFormat::FieldPart)
  std::size_t FFieldParagraph = 0;  // the paragraph it began in
  std::optional<TRichCharFormat> FFieldOutside;  // the format before it
  std::string Out;
};

}  // namespace

void TRichDocument::LoadRtf(std::string_view rtf) {
  Pages = {};
  Tables = {};
  TDocumentBuilder builder(*this);
  ReadRtf(rtf, builder, AnsiCodePage());
  builder.Finish();
  FLoadedBreaks = 0;
  for (const TRichParagraph& p : FParagraphs) FLoadedBreaks += (p.PageBreak ? 1 : 0) + (p.NewSection ? 1 : 0);
}

std::string TRichDocument::SaveRtf() const { return TRtfWriter(*this).Run(); }

// The mini-HTML language: colour names and values, entities, "<#...>" tags,
// line breaks, and reading tags and their attributes.
#include "sky/visual/SkyMiniHtml.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/rtl/SysUtilsStrings.h"
#include "sky/visual/SkyMiniHtmlInternal.h"

namespace {

struct TNamedColor {
  std::u16string_view Name;
  TColor Value;
};

constexpr std::array<TNamedColor, 16> kBasicColors{{
    {u"clred", 0x0000FF},     {u"clblack", 0x000000},  {u"clblue", 0xFF0000},   {u"clgreen", 0x008000},
    {u"claqua", 0xFFFF00},    {u"clyellow", 0x00FFFF}, {u"clfuchsia", 0xFF00FF}, {u"clwhite", 0xFFFFFF},
    {u"cllime", 0x00FF00},    {u"clsilver", 0xC0C0C0}, {u"clgray", 0x808080},   {u"clolive", 0x008080},
    {u"clnavy", 0x800000},    {u"clpurple", 0x800080}, {u"clteal", 0x808000},   {u"clmaroon", 0x000080},
}};

// System colours, in the order of their indexes 1..24.
constexpr std::array<std::u16string_view, 24> kSystemColors{
    u"clbackground", u"clactivecaption", u"clinactivecaption", u"clmenu",          u"clwindow",
    u"clwindowframe", u"clmenutext",     u"clwindowtext",      u"clcaptiontext",   u"clactiveborder",
    u"clinactiveborder", u"clappworkspace", u"clhighlight",    u"clhighlighttext", u"clbtnface",
    u"clbtnshadow", u"clgraytext",       u"clbtntext",         u"clinactivecaptiontext", u"clbtnhighlight",
    u"cl3ddkshadow", u"cl3dlight",       u"clinfotext",        u"clinfobk",
};

struct TEntity {
  std::u16string_view Name;  // between "&" and ";", lower case
  std::u16string_view Text;
};

// "&amp;" becomes "&&": segments are drawn with prefix processing, which
// shows "&&" as one ampersand.
constexpr std::array<TEntity, 9> kEntities{{
    {u"amp", u"&&"},
    {u"quot", u"\""},
    {u"sect", u"\u00A7"},
    {u"permil", u"\u2030"},
    {u"reg", u"\u00AE"},
    {u"copy", u"\u00A9"},
    {u"para", u"\u00B6"},
    {u"trade", u"\u2122"},
    {u"euro", u"\u20AC"},
}};

int HexDigit(Char c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  const Char u = skyhtml::UpperAscii(c);
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  return 0;
}

bool EqualNoCase(std::u16string_view a, std::u16string_view lower) {
  if (a.size() != lower.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    Char c = a[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<Char>(c + 32);
    if (c != lower[i]) return false;
  }
  return true;
}

std::size_t FindNoCase(std::u16string_view text, std::u16string_view lowerFind, std::size_t from = 0) {
  if (lowerFind.empty() || text.size() < lowerFind.size()) return std::u16string_view::npos;
  for (std::size_t i = from; i + lowerFind.size() <= text.size(); ++i) {
    if (EqualNoCase(text.substr(i, lowerFind.size()), lowerFind)) return i;
  }
  return std::u16string_view::npos;
}

// Replaces entity Lower (all lower case) by Replacement as long as a
// lower-case spelling is left: every spelling up to the last lower-case one.
void ReplaceWhileLowerCase(String& s, std::u16string_view lower, std::u16string_view replacement) {
  const std::size_t last = s.rfind(lower);
  if (last == String::npos) return;
  String out;
  out.reserve(s.size());
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = FindNoCase(s, lower, from);
    if (at == String::npos || at > last) break;
    out.append(s, from, at - from);
    out.append(replacement);
    from = at + lower.size();
  }
  out.append(s, from, String::npos);
  s = std::move(out);
}

}  // namespace

TColor MiniHtmlColorByName(const String& Name) {
  for (const TNamedColor& c : kBasicColors) {
    if (Name == c.Name) return c.Value;
  }
  // Only names that gave 0 go on to the system colours, so "clblack" ends here too.
  for (std::size_t i = 0; i < kSystemColors.size(); ++i) {
    if (Name == kSystemColors[i]) return static_cast<TColor>(clSystemColor | static_cast<TColor>(i + 1));
  }
  return 0;
}

TColor MiniHtmlHexColor(const String& Text) {
  std::uint32_t rgb[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    const std::size_t at = 1 + static_cast<std::size_t>(i) * 2;
    if (at + 1 < Text.size()) {
      rgb[i] = static_cast<std::uint32_t>(HexDigit(Text[at]) * 16 + HexDigit(Text[at + 1]));
    }
  }
  return static_cast<TColor>(rgb[0] | (rgb[1] << 8) | (rgb[2] << 16));
}

// Each "<#" loses its "<" and the first ">" after it, in one pass: a ">"
// that arrives while such removals are owed is dropped, and a "<" that a
// removal joins with the "#" after it counts as a further "<#".
String ExpandHashTags(const String& Text) {
  String out;
  out.reserve(Text.size());
  std::size_t owed = 0;
  for (Char c : Text) {
    if (c == u'>' && owed > 0) {
      --owed;
      continue;
    }
    out += c;
    while (out.size() >= 2 && out.back() == u'#' && out[out.size() - 2] == u'<') {
      out.erase(out.size() - 2, 1);
      ++owed;
    }
  }
  return out;
}

String LineBreaksToTags(const String& Text, bool Breaks) {
  String out;
  out.reserve(Text.size());
  for (Char c : Text) {
    if (c == u'\r') {
      if (Breaks) out += u"<BR>";
    } else if (c != u'\n') {
      out += c;
    }
  }
  return out;
}

bool ReplaceFirstNoCase(const String& Find, const String& Replace, String& Text) {
  if (Find.empty()) return false;
  const std::size_t at = FindNoCase(Text, LowerCase(Find));
  if (at == String::npos) return false;
  Text.replace(at, Find.size(), Replace);
  return true;
}

String MiniHtmlEscape(const String& Text) {
  String out;
  out.reserve(Text.size());
  for (Char c : Text) {
    switch (c) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

namespace skyhtml {

String PrepareText(const String& Text) {
  String s;
  if (Text.find(u'&') == String::npos) {
    s = Text;
  } else {
    // Replacing the entities until none is left is the same as replacing each
    // one as soon as its ";" arrives: the names hold no "&" or ";", so two
    // entities never overlap, and a replacement can only start a new entity
    // with the "&" it ends in ("&amp;amp;" keeps producing ampersands).
    s.reserve(Text.size());
    for (Char c : Text) {
      s += c;
      if (c != u';') continue;
      // Only an "&" among the last characters can open an entity.
      const std::size_t from = s.size() > 8 ? s.size() - 8 : 0;
      std::size_t amp = std::u16string_view(s).substr(from).rfind(u'&');
      if (amp == String::npos) continue;
      amp += from;
      const std::u16string_view name(s.data() + amp + 1, s.size() - amp - 2);
      for (const TEntity& e : kEntities) {
        if (EqualNoCase(name, e.Name)) {
          s.resize(amp);
          s.append(e.Text);
          break;
        }
      }
    }
  }
  return LineBreaksToTags(ExpandHashTags(s), true);
}

String ReplaceSegmentEntities(String Segment) {
  if (Segment.find(u'&') == String::npos) return Segment;
  ReplaceWhileLowerCase(Segment, u"&nbsp;", u" ");
  ReplaceWhileLowerCase(Segment, u"&lt;", u"<");
  ReplaceWhileLowerCase(Segment, u"&gt;", u">");
  return Segment;
}

int ParseInt(std::u16string_view Text) {
  std::size_t i = 0;
  while (i < Text.size() && Text[i] == u' ') ++i;
  bool negative = false;
  if (i < Text.size() && (Text[i] == u'-' || Text[i] == u'+')) negative = Text[i++] == u'-';
  long long value = 0;
  while (i < Text.size() && Text[i] >= u'0' && Text[i] <= u'9') {
    if (value < 100000000) value = value * 10 + (Text[i] - u'0');
    ++i;
  }
  return static_cast<int>(negative ? -value : value);
}

bool HasAttr(std::u16string_view Upper, std::u16string_view Name) { return Upper.find(Name) != std::u16string_view::npos; }

String AttrValue(std::u16string_view Tag, std::u16string_view Upper, std::u16string_view Name) {
  std::size_t at = Upper.find(Name);
  if (at == std::u16string_view::npos) return String();
  at += Name.size();
  while (at < Upper.size() && Upper[at] == u' ') ++at;
  if (at >= Upper.size() || Upper[at] != u'=') return String();
  ++at;
  while (at < Upper.size() && Upper[at] == u' ') ++at;
  if (at >= Upper.size() || Upper[at] != u'"') return String();
  const std::size_t end = Upper.find(u'"', at + 1);
  if (end == std::u16string_view::npos) return String();
  return String(Tag.substr(at + 1, end - at - 1));
}

int SizeAttr(std::u16string_view Upper) {
  std::size_t at = Upper.find(u"SIZE");
  if (at == std::u16string_view::npos) return 0;
  at = Upper.find(u'=', at);
  if (at == std::u16string_view::npos) return 0;
  ++at;
  if (at < Upper.size() && Upper[at] == u'"') ++at;
  return ParseInt(Upper.substr(at));
}

int LetterAttr(std::u16string_view Upper, Char Letter, bool* Valid) {
  if (Valid) *Valid = false;
  if (Upper.size() < 3) return 0;
  const std::size_t letter = Upper.find(UpperAscii(Letter), 2);
  if (letter == std::u16string_view::npos) return 0;
  const std::size_t eq = Upper.find(u'=', letter);
  if (eq == std::u16string_view::npos) return 0;
  std::size_t at = eq + 1;
  while (at < Upper.size() && Upper[at] == u' ') ++at;
  if (at >= Upper.size() || Upper[at] != u'"') return 0;
  const std::size_t end = Upper.find(u'"', at + 1);
  if (end == std::u16string_view::npos) return 0;
  const std::u16string_view digits = Upper.substr(at + 1, end - at - 1);
  std::size_t i = digits.size() > 0 && digits[0] == u'-' ? 1 : 0;
  bool plain = i < digits.size();
  for (; i < digits.size(); ++i) plain = plain && digits[i] >= u'0' && digits[i] <= u'9';
  if (Valid) *Valid = plain;
  // Offsets, widths and angles: none is larger, and what is made of them
  // (pixel places, tenths of a degree) stays within an int.
  constexpr int kLargest = 1 << 24;
  return std::clamp(ParseInt(digits), -kLargest, kLargest);
}

std::size_t FindIdxPrefix(const String& Source) { return FindNoCase(Source, u"idx:"); }

TColor ColorValue(const String& Value, TColor Empty) {
  if (Value.empty()) return Empty;
  if (Value[0] == u'#') return MiniHtmlHexColor(Value);
  return MiniHtmlColorByName(LowerCase(Value));
}

int FontSizeOf(int Size) {
  // Markup may come from anywhere; glyphs beyond this size only exhaust memory.
  constexpr int kLargestPoints = 1000;
  if (Size > kLargestPoints) return kLargestPoints;
  if (Size < -kLargestPoints) return -kLargestPoints;
  switch (Size) {
    case 1: return 8;
    case 2: return 10;
    case 3: return 12;
    case 4: return 14;
    case 5: return 16;
    default: return Size;
  }
}

}  // namespace skyhtml

// Line layout and painting of a rich-text document.
#include "platform/vcl/RichEditLayout.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/gdi/Gdi.h"
#include "platform/gdi/ImageCodecs.h"
#include "platform/gdi/Surface.h"
#include "platform/rtl/Exceptions.h"

namespace {

constexpr int kDefaultTabTwips = 720;
constexpr int kNumberingMinTwips = 360;  // from a number or bullet to the text
constexpr int kObjectTwips = 1440;       // a picture without a size
constexpr int kMaxFontTwips = 1638 * 20;
constexpr std::size_t kMaxCached = 256;  // pictures kept between layouts

long ScaleTwips(long twips, int dpi) { return (twips * dpi + (twips >= 0 ? 720 : -720)) / 1440; }

struct Metrics {
  int Ascent = 0;
  int Descent = 0;
};

Metrics FontMetrics(HDC dc, HFONT font) {
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  return Metrics{tm.tmAscent, tm.tmDescent};
}

// A line's height and its baseline below its top, from the largest ascent
// and descent on it and the paragraph's line spacing.
struct LineBox {
  int Height = 0;
  int Ascent = 0;
};

LineBox BoxOf(const TRichLayout& layout, const TRichParaFormat& pf, Metrics m) {
  int height = m.Ascent + m.Descent;
  switch (pf.LineSpacingRule) {
    case TRichLineSpacing::Single: break;
    case TRichLineSpacing::OneAndHalf: height = height * 3 / 2; break;
    case TRichLineSpacing::Double: height *= 2; break;
    case TRichLineSpacing::AtLeast: height = std::max(height, layout.PxY(pf.LineSpacing)); break;
    case TRichLineSpacing::Exactly: height = std::max(1, layout.PxY(std::abs(pf.LineSpacing))); break;
    case TRichLineSpacing::Multiple: height = std::max(1, height * pf.LineSpacing / 20); break;
  }
  LineBox box;
  box.Height = height;
  box.Ascent = std::min(m.Ascent + (height - m.Ascent - m.Descent) / 2, height);
  if (pf.LineSpacingRule != TRichLineSpacing::Exactly) box.Ascent = m.Ascent + std::max(0, height - m.Ascent - m.Descent);
  return box;
}

// The left of a line `width` wide between `left` and `right`.
// Text drawn on the line in its font: not hidden, raised or lowered (the
// measures from the fonts' tables of advances take no other).
bool OnTheLine(const TRichCharFormat& f) { return !f.Hidden && f.Script == TRichScript::None && f.Offset == 0; }

int LineLeft(TRichAlignment alignment, int left, int right, int width) {
  switch (alignment) {
    case TRichAlignment::Right: return std::max(left, right - width);
    case TRichAlignment::Center: return left + std::max(0, (std::max(1, right - left) - width) / 2);
    default: return left;
  }
}

const TRichCharFormat& FirstFormat(const TRichParagraph& p, const TRichCharFormat& fallback) {
  for (const TRichRun& r : p.Runs)
    if (r.Kind != TRichRunKind::Hidden) return r.Format;
  return fallback;
}

bool IsSpace(Char c) { return c == u' ' || c == u'\t' || c == 0x3000; }

String ToRoman(int n, bool upper) {
  static const struct {
    int value;
    const char16_t* text;
  } table[] = {{1000, u"m"}, {900, u"cm"}, {500, u"d"}, {400, u"cd"}, {100, u"c"}, {90, u"xc"}, {50, u"l"},
               {40, u"xl"},  {10, u"x"},   {9, u"ix"},  {5, u"v"},    {4, u"iv"},  {1, u"i"}};
  String out;
  for (const auto& t : table)
    while (n >= t.value) {
      out += t.text;
      n -= t.value;
    }
  if (upper)
    for (Char& c : out) c = static_cast<Char>(c - u'a' + u'A');
  return out;
}

// The number or bullet shown before a paragraph's first line.
String NumberText(const TRichParaFormat& f, int number) {
  String n;
  switch (f.Numbering) {
    case TRichNumbering::None:
    case TRichNumbering::Unlabelled: return String();
    case TRichNumbering::Bullet: return f.Bullet.empty() ? String(u"\u2022") : f.Bullet;
    case TRichNumbering::Arabic: {
      const std::string s = std::to_string(number);
      n.assign(s.begin(), s.end());
      break;
    }
    case TRichNumbering::LowerLetter:
    case TRichNumbering::UpperLetter: {
      const Char base = f.Numbering == TRichNumbering::LowerLetter ? u'a' : u'A';
      for (int v = std::max(number, 1); v > 0; v = (v - 1) / 26) n.insert(n.begin(), static_cast<Char>(base + (v - 1) % 26));
      break;
    }
    case TRichNumbering::LowerRoman:
    case TRichNumbering::UpperRoman: n = ToRoman(std::max(number, 1), f.Numbering == TRichNumbering::UpperRoman); break;
  }
  switch (f.NumberingStyle) {
    case TRichNumberingStyle::Paren: return n + u")";
    case TRichNumberingStyle::Parens: return u"(" + n + u")";
    case TRichNumberingStyle::Period: return n + u".";
    case TRichNumberingStyle::Plain: break;
  }
  return n;
}

long Param(const std::string& raw, const char* word, long fallback) {
  const std::string key = std::string("\\") + word;
  std::size_t at = 0;
  while ((at = raw.find(key, at)) != std::string::npos) {
    const std::size_t digits = at + key.size();
    if (digits < raw.size() && (std::isdigit(static_cast<unsigned char>(raw[digits])) || raw[digits] == '-'))
      // Far beyond any page, yet small enough to scale without overflow.
      return std::clamp(std::strtol(raw.c_str() + digits, nullptr, 10), -(1L << 30), 1L << 30);
    at = digits;
  }
  return fallback;
}

}  // namespace

String RichNumberLabel(const TRichDocument& doc, int paragraph) {
  const auto& paras = doc.Paragraphs();
  if (paragraph < 0 || paragraph >= static_cast<int>(paras.size())) return String();
  const TRichParaFormat& f = paras[static_cast<std::size_t>(paragraph)].Format;
  int number = f.NumberingStart;
  // Items of deeper levels between count nothing; one of a level above ends the count.
  for (int k = paragraph - 1; k >= 0; --k) {
    const TRichParaFormat& g = paras[static_cast<std::size_t>(k)].Format;
    if (g.Numbering == TRichNumbering::None || g.NumberingLevel < f.NumberingLevel) break;
    if (g.NumberingLevel > f.NumberingLevel) continue;
    if (g.Numbering != f.Numbering) break;
    ++number;
  }
  return NumberText(f, number);
}

SIZE RichObjectSize(const TRichRun& run) {
  long w = Param(run.Raw, "picwgoal", 0), h = Param(run.Raw, "pichgoal", 0);
  if (w <= 0 || h <= 0) {
    w = Param(run.Raw, "objw", 0);
    h = Param(run.Raw, "objh", 0);
  }
  if (w <= 0 || h <= 0) {
    // Sizes of a bitmap in pixels, taken at 96 dots an inch.
    w = Param(run.Raw, "picw", 0) * 15;
    h = Param(run.Raw, "pich", 0) * 15;
  }
  if (w <= 0 || h <= 0) w = h = kObjectTwips;
  w = w * std::clamp<long>(Param(run.Raw, "picscalex", 100), 1, 1000) / 100;
  h = h * std::clamp<long>(Param(run.Raw, "picscaley", 100), 1, 1000) / 100;
  return SIZE{static_cast<LONG>(std::min<long>(w, 1440 * 50)), static_cast<LONG>(std::min<long>(h, 1440 * 50))};
}

bool RichPictureData(const std::string& raw, std::string& kind, std::string& bytes) {
  if (raw.rfind("{\\pict", 0) != 0) return false;
  kind.clear();
  bytes.clear();
  int depth = 0;
  int nibble = -1;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '{') {
      ++depth;
      continue;
    }
    if (c == '}') {
      --depth;
      continue;
    }
    if (c == '\\') {
      std::size_t k = i + 1;
      while (k < raw.size() && std::isalpha(static_cast<unsigned char>(raw[k]))) ++k;
      const std::string word = raw.substr(i + 1, k - i - 1);
      while (k < raw.size() && (std::isdigit(static_cast<unsigned char>(raw[k])) || raw[k] == '-')) ++k;
      if (word.empty()) ++k;  // an escaped symbol
      if (depth == 1 && (word == "pngblip" || word == "jpegblip" || word == "dibitmap" || word == "wbitmap" ||
                         word == "emfblip" || word == "wmetafile"))
        kind = word;
      if (word == "bin") return false;  // raw binary data: not read here
      i = k - 1;
      if (k < raw.size() && raw[k] == ' ') i = k;
      continue;
    }
    if (depth != 1 || !std::isxdigit(static_cast<unsigned char>(c))) continue;
    const int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10);
    if (nibble < 0) {
      nibble = v;
    } else {
      bytes += static_cast<char>(nibble * 16 + v);
      nibble = -1;
    }
  }
  return !kind.empty() && !bytes.empty();
}

std::vector<TRichLinkRange> FindUrls(std::u16string_view text) {
  static const std::u16string_view starts[] = {u"http://", u"https://", u"ftp://", u"mailto:", u"file:", u"www."};
  std::vector<TRichLinkRange> out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (i > 0 && !IsSpace(text[i - 1]) && text[i - 1] != u'(' && text[i - 1] != u'<' && text[i - 1] != u'"') {
      ++i;
      continue;
    }
    std::size_t len = 0;
    for (std::u16string_view s : starts) {
      if (text.size() - i < s.size()) continue;
      bool same = true;
      for (std::size_t k = 0; k < s.size() && same; ++k) {
        Char c = text[i + k];
        if (c >= u'A' && c <= u'Z') c = static_cast<Char>(c - u'A' + u'a');
        same = c == s[k];
      }
      if (same) len = s.size();
    }
    if (len == 0) {
      ++i;
      continue;
    }
    std::size_t end = i + len;
    while (end < text.size() && !IsSpace(text[end]) && text[end] != u'\v' && text[end] != u'>' && text[end] != u'"' &&
           text[end] != kRichObjectChar)
      ++end;
    while (end > i + len && std::u16string_view(u".,;:!?)'").find(text[end - 1]) != std::u16string_view::npos) --end;
    if (end > i + len) out.push_back(TRichLinkRange{static_cast<int>(i), static_cast<int>(end)});
    i = end;
  }
  return out;
}

TRichLayout::~TRichLayout() {
  DeleteFonts(FFonts);
  DeleteFonts(FOldFonts);
}

void TRichLayout::DeleteFonts(std::map<FontKey, Font>& fonts) {
  for (auto& f : fonts) DeleteObject(f.second.Handle);
  fonts.clear();
  ForgetRecent();
}

void TRichLayout::ForgetRecent() {
  FRecent = {};
  FRecentNext = 0;
  FShared = {};
  FSharedNext = 0;
}

std::shared_ptr<const TSurface> TRichLayout::Picture(const TRichRun& run) {
  auto it = FPictures.find(run.Raw);
  if (it != FPictures.end()) return it->second;
  std::shared_ptr<const TSurface> picture;
  std::string kind, bytes;
  if (run.Kind == TRichRunKind::Picture && RichPictureData(run.Raw, kind, bytes)) {
    try {
      TDecodedImage image;
      if (kind == "pngblip") image = DecodePng(bytes.data(), bytes.size());
      else if (kind == "jpegblip") image = DecodeJpeg(bytes.data(), bytes.size());
      else if (kind == "dibitmap") image = DecodeDib(bytes.data(), bytes.size());
      if (image.surface.width > 0 && image.surface.height > 0)
        picture = std::make_shared<const TSurface>(std::move(image.surface));
    } catch (const Exception&) {
      // Shown as a frame.
    }
  }
  FPictures.emplace(run.Raw, picture);
  return picture;
}

void TRichLayout::Reset(const TRichDocument* doc, HDC dc, int width) {
  if (dc != FDc) {
    DeleteFonts(FFonts);
    DeleteFonts(FOldFonts);
  } else {
    // Kept until the document is laid out: those of its formats are taken over.
    FOldFonts.merge(FFonts);
    ForgetRecent();
  }
  if (dc != FDc || FPictures.size() > kMaxCached) FPictures.clear();
  FDoc = doc;
  FDc = dc;
  FWidth = std::max(width, 1);
  FDpiX = dc ? std::max(GetDeviceCaps(dc, LOGPIXELSX), 1) : 96;
  FDpiY = dc ? std::max(GetDeviceCaps(dc, LOGPIXELSY), 1) : 96;
  Invalidate();
}

void TRichLayout::Invalidate() {
  FParas.assign(FDoc ? FDoc->Paragraphs().size() : 0, Para{});
  FSumsValid = false;
}

void TRichLayout::ParagraphsChanged(int first, int removed, int added) {
  first = std::clamp(first, 0, static_cast<int>(FParas.size()));
  removed = std::clamp(removed, 0, static_cast<int>(FParas.size()) - first);
  added = std::max(added, 0);
  // The entries both counts share are laid out again in the storage they have.
  const int kept = std::min(removed, added);
  for (int i = first; i < first + kept; ++i) FParas[static_cast<std::size_t>(i)].Measured = FParas[static_cast<std::size_t>(i)].Valid = false;
  FParas.erase(FParas.begin() + first + kept, FParas.begin() + first + removed);
  FParas.insert(FParas.begin() + first + kept, static_cast<std::size_t>(added - kept), Para{});
  FSumsValid = false;
}

void TRichLayout::ParagraphEdited(int index, int lengthDelta) {
  if (index < 0 || index >= static_cast<int>(FParas.size())) return;
  Para& p = FParas[static_cast<std::size_t>(index)];
  if (!FSumsValid || !p.Measured || FParas.size() != FDoc->Paragraphs().size()) {
    p.Measured = p.Valid = false;
    FSumsValid = false;
    return;
  }
  const int oldHeight = p.Height, oldLines = p.LineCount, oldRight = p.Right;
  LayOut(index, p);
  const int dh = p.Height - oldHeight, dl = p.LineCount - oldLines;
  if (p.Right >= FWidest)
    FWidest = p.Right;
  else if (oldRight >= FWidest)
    FWidestKnown = false;
  // The paragraphs after it move: each sum that changed, one after another
  // (a key on a line mostly moves only the positions).
  const auto shift = [&](std::vector<int>& sums, int by) {
    if (by == 0) return;
    int* at = sums.data() + index + 1;
    int* const end = sums.data() + sums.size();
#if defined(__SSE2__)
    const __m128i add = _mm_set1_epi32(by);
    for (; end - at >= 4; at += 4) {
      __m128i* four = reinterpret_cast<__m128i*>(at);
      _mm_storeu_si128(four, _mm_add_epi32(_mm_loadu_si128(four), add));
    }
#endif
    for (; at < end; ++at) *at += by;
  };
  shift(FParaTop, dh);
  shift(FParaLine, dl);
  shift(FParaPos, lengthDelta);
  FTotalHeight += dh;
  FTotalLines += dl;
}

void TRichLayout::Remeasure(int index, Para& p) {
  // Measured while its runs are at hand; laid out when shown.
  if (!MeasureLines(index, p)) return ParagraphsChanged(index, 1, 1);
  FSumsValid = false;
}

void TRichLayout::RunTextsReplaced(int index, std::span<const TTextChange> changes) {
  if (index < 0 || index >= static_cast<int>(FParas.size()) || FParas.size() != FDoc->Paragraphs().size()) {
    Invalidate();
    return;
  }
  Para& p = FParas[static_cast<std::size_t>(index)];
  const TRichParagraph& para = FDoc->Paragraphs()[static_cast<std::size_t>(index)];
  if (!p.Measured || p.Sum < 0) return Remeasure(index, p);
  // One line in the same fonts: only the sum of the advances changes.
  std::int64_t sum = p.Sum;
  int length = p.Length;
  bool quick = true;
  // A piece's advances in a font: summed from its table where that has them
  // all, else character by character.
  const auto advances = [&](Font& font, std::u16string_view piece) -> std::int64_t {
    const int* table = font.Quick.data();
    std::int64_t total = 0;
    int marks = 0;
    for (const Char c : piece) {
      const int a = table[std::min<unsigned>(c, kQuickChars)];
      marks |= a;
      total += a;
    }
    if (marks >= 0) return total;
    total = 0;
    for (const Char c : piece) {
      int a = table[std::min<unsigned>(c, kQuickChars)];
      if (a == kUnmeasured) a = MeasureQuick(font, c);
      if (a == kNotQuick) {
        quick = false;
        return 0;
      }
      total += a;
    }
    return total;
  };
  int fontRun = -1;
  Font* font = nullptr;
  for (const TTextChange& change : changes) {
    if (change.Run != fontRun) {
      fontRun = change.Run;
      font = &RunFont(para.Runs[static_cast<std::size_t>(change.Run)].Format);
    }
    sum += advances(*font, change.Put);
    sum -= advances(*font, change.Taken);
    length += static_cast<int>(change.Put.size()) - static_cast<int>(change.Taken.size());
  }
  const TRichParaFormat& pf = para.Format;
  const Bounds bounds = BoundsOf(index, pf);
  if (!quick) return Remeasure(index, p);
  if (sum > std::max(1, bounds.Right - bounds.FirstLeft)) {
    if (!MeasureTwoLines(index, p, sum, bounds)) return Remeasure(index, p);
    FSumsValid = false;
    return;
  }
  // The line's width leaves out the blanks at its end, as MeasureOneLine's.
  const std::int64_t width = sum - EndBlanks(para);
  p.Sum = static_cast<int>(sum);
  p.Length = length;
  p.Right = std::max(0, LineLeft(pf.Alignment, bounds.FirstLeft, bounds.Right, static_cast<int>(width)) + static_cast<int>(width));
  p.Valid = false;
  FSumsValid = false;
}

void TRichLayout::Locate(int pos, int& paragraph, int& offset) {
  Ensure();
  if (FParas.empty()) {
    paragraph = offset = 0;
    return;
  }
  pos = std::clamp(pos, 0, FParaPos.back() - 1);
  const auto it = std::upper_bound(FParaPos.begin(), FParaPos.end() - 1, pos);
  paragraph = static_cast<int>(it - FParaPos.begin()) - 1;
  offset = pos - FParaPos[static_cast<std::size_t>(paragraph)];
}

int TRichLayout::CharCount() {
  Ensure();
  return FParaPos.empty() ? 0 : FParaPos.back() - 1;
}

int TRichLayout::Px(int twips) const { return static_cast<int>(ScaleTwips(twips, FDpiX)); }
int TRichLayout::PxY(int twips) const { return static_cast<int>(ScaleTwips(twips, FDpiY)); }

TRichLayout::Font& TRichLayout::FontEntry(const TRichCharFormat& f) {
  const int style = (f.Bold ? 1 : 0) | (f.Italic ? 2 : 0) | (f.Underline ? 4 : 0) | (f.StrikeOut ? 8 : 0);
  const int height = RichFontHeight(f);
  // A document uses few fonts: the ones met last are compared first.
  for (const Recent& r : FRecent) {
    if (!r.Key) break;
    if (r.Key->Height == height && r.Key->Charset == f.Charset && r.Key->Style == style && r.Key->Face == f.Face)
      return *r.Entry;
  }
  FKey.Height = height;
  FKey.Charset = f.Charset;
  FKey.Style = style;
  FKey.Face = f.Face;
  const auto remember = [this](std::map<FontKey, Font>::iterator it) -> Font& {
    FRecent[FRecentNext++ % FRecent.size()] = Recent{&it->first, &it->second};
    return it->second;
  };
  auto it = FFonts.find(FKey);
  if (it != FFonts.end()) return remember(it);
  if (!FOldFonts.empty()) {
    if (auto kept = FOldFonts.extract(FKey)) return remember(FFonts.insert(std::move(kept)).position);
  }
  LOGFONTW lf{};
  // The largest size there is: 1638 points.
  lf.lfHeight = -std::clamp(PxY(height), 1, PxY(kMaxFontTwips));
  lf.lfWeight = f.Bold ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = f.Italic;
  lf.lfUnderline = f.Underline;
  lf.lfStrikeOut = f.StrikeOut;
  lf.lfCharSet = static_cast<BYTE>(f.Charset);
  const std::size_t n = std::min<std::size_t>(f.Face.size(), LF_FACESIZE - 1);
  std::copy_n(f.Face.begin(), n, lf.lfFaceName);
  Font font;
  font.Handle = CreateFontIndirectW(&lf);
  return remember(FFonts.emplace(FKey, font).first);
}

TRichLayout::Font& TRichLayout::NewRunFont(const TRichRunFormat& f) {
  Font& font = MeasuredFont(*f);
  QuickTable(font);
  FShared[FSharedNext++ % FShared.size()] = SharedRecent{f, &font};
  return font;
}

TRichLayout::Font& TRichLayout::Measured(HDC dc, Font& font) {
  if (!font.Measured) {
    const Metrics fm = FontMetrics(dc, font.Handle);
    font.Ascent = fm.Ascent;
    font.Descent = fm.Descent;
    font.Measured = true;
  }
  return font;
}

TRichLayout::Font& TRichLayout::MeasuredFont(const TRichCharFormat& f) { return Measured(FDc, FontEntry(f)); }
TRichLayout::Font& TRichLayout::MeasuredFont(const TRichRunFormat& f) { return RunFont(f); }

HFONT TRichLayout::FontFor(const TRichCharFormat& f) { return FontEntry(f).Handle; }

std::vector<TRichLinkRange> TRichLayout::Links(int paragraph) {
  std::vector<TRichLinkRange> out;
  if (!FDoc || paragraph < 0 || paragraph >= static_cast<int>(FDoc->Paragraphs().size())) return out;
  const TRichParagraph& p = FDoc->Paragraphs()[static_cast<std::size_t>(paragraph)];
  int at = 0;
  for (const TRichRun& r : p.Runs) {
    const int len = r.Length();
    if (len > 0 && !r.Format->Link.empty()) {
      if (!out.empty() && out.back().End == at) out.back().End = at + len;
      else out.push_back(TRichLinkRange{at, at + len});
    }
    at += len;
  }
  if (FDetectUrls)
    for (const TRichLinkRange& u : FindUrls(p.Text)) out.push_back(u);
  return out;
}

void TRichLayout::LayOut(int index, Para& p) {
  const TRichParagraph& para = FDoc->Paragraphs()[static_cast<std::size_t>(index)];
  assert(para.RunsMatchText());
  const int n = para.Length();
  // Every position is written below, so the advances kept from the last
  // layout and the buffers kept from the last paragraph are only resized.
  // Room for some growth: an edit that lengthens every paragraph (a
  // replacement throughout) lays them out again without moving each.
  if (static_cast<std::size_t>(n) > p.Advance.capacity()) p.Advance.reserve(static_cast<std::size_t>(n) + n / 8 + 8);
  p.Advance.resize(static_cast<std::size_t>(n));
  p.Lines.clear();
  std::vector<Char>& chars = FChars;
  std::vector<std::pair<int, int>>& metrics = FHeights;
  chars.resize(static_cast<std::size_t>(n));
  metrics.resize(static_cast<std::size_t>(n));
  // Widths of the characters in their runs' fonts.
  int at = 0;
  for (const TRichRun& r : para.Runs) {
    const int len = r.Length();
    if (len == 0) continue;
    if (r.Kind == TRichRunKind::Text) {
      const Font& font = RunFont(r.Format);
      // Raised text reaches higher, lowered text lower; hidden text takes no room.
      const int raise = PxY(RichRaise(*r.Format));
      const Metrics m = r.Format->Hidden ? Metrics{0, 0}
                                         : Metrics{std::max(0, font.Ascent + raise), std::max(0, font.Descent - raise)};
      HGDIOBJ old = SelectObject(FDc, font.Handle);
      std::vector<int>& dx = FExtents;
      dx.assign(static_cast<std::size_t>(len), 0);
      SIZE size{};
      GetTextExtentExPointW(FDc, para.Text.data() + at, len, 0x7FFFFFFF, nullptr, dx.data(), &size);
      SelectObject(FDc, old);
      for (int k = 0; k < len; ++k) {
        const auto i = static_cast<std::size_t>(at + k);
        chars[i] = para.Text[i];
        p.Advance[i] = dx[static_cast<std::size_t>(k)] - (k > 0 ? dx[static_cast<std::size_t>(k - 1)] : 0);
        metrics[i] = {m.Ascent, m.Descent};
        if (chars[i] == u'\v' || r.Format->Hidden) p.Advance[i] = 0;
      }
    } else {
      const SIZE s = RichObjectSize(r);
      const auto i = static_cast<std::size_t>(at);
      chars[i] = kRichObjectChar;
      p.Advance[i] = Px(s.cx);
      metrics[i] = {PxY(s.cy), 0};
    }
    at += len;
  }

  BreakLines(index, p.Advance, p.Lines, p);
  p.Sum = -1;
  p.Even = false;
  p.Measured = p.Valid = true;
}

// The lines of paragraph `index` from the advances of its positions (tabs
// and justified blanks set here) and FChars and FHeights; p's height, line
// count, length and right end from them.
void TRichLayout::BreakLines(int index, std::vector<int>& advance, std::vector<TRichLine>& lines, Para& p) {
  const TRichParagraph& para = FDoc->Paragraphs()[static_cast<std::size_t>(index)];
  const TRichParaFormat& pf = para.Format;
  const int n = static_cast<int>(advance.size());
  const std::vector<Char>& chars = FChars;
  const std::vector<std::pair<int, int>>& metrics = FHeights;
  // An empty paragraph's line is as high as its mark's font.
  const Font& lastFont = MeasuredFont(!para.Runs.empty() ? *para.Runs.back().Format
                                      : para.Mark        ? **para.Mark
                                                         : FDoc->DefaultFormat);
  const Metrics empty{lastFont.Ascent, lastFont.Descent};
  lines.clear();
  const Bounds bounds = BoundsOf(index, pf);
  const int right = bounds.Right;
  auto tabAfter = [&](int x) {
    for (int t : pf.Tabs)
      if (Px(t) > x) return Px(t);
    const int step = std::max(1, Px(kDefaultTabTwips));
    return (x / step + 1) * step;
  };

  int top = PxY(pf.SpaceBefore);
  int start = 0;
  do {
    const int left = lines.empty() ? bounds.FirstLeft : bounds.OtherLeft;
    const int room = std::max(1, right - left);
    int x = 0, end = start, lastBreak = -1;
    bool forced = false;
    for (int i = start; i < n; ++i) {
      const Char c = chars[static_cast<std::size_t>(i)];
      if (c == u'\v') {
        end = i + 1;
        forced = true;
        break;
      }
      int adv = advance[static_cast<std::size_t>(i)];
      if (c == u'\t') {
        adv = tabAfter(left + x) - (left + x);
        advance[static_cast<std::size_t>(i)] = adv;
      }
      if (x + adv > room && i > start && c != u' ') {
        end = lastBreak > start ? lastBreak : i;
        break;
      }
      x += adv;
      end = i + 1;
      if (c == u' ' || c == u'\t' || c == u'-' || c == kRichObjectChar) lastBreak = i + 1;
    }
    if (!forced && end < n && end == start) end = start + 1;
    TRichLine line;
    line.Paragraph = index;
    line.Start = start;
    line.Length = end - start;
    int width = 0, shown = end;
    while (shown > start && (chars[static_cast<std::size_t>(shown - 1)] == u' ' || chars[static_cast<std::size_t>(shown - 1)] == u'\v')) --shown;
    for (int i = start; i < shown; ++i) width += advance[static_cast<std::size_t>(i)];
    Metrics m{0, 0};
    for (int i = start; i < end; ++i) {
      m.Ascent = std::max(m.Ascent, metrics[static_cast<std::size_t>(i)].first);
      m.Descent = std::max(m.Descent, metrics[static_cast<std::size_t>(i)].second);
    }
    if (m.Ascent + m.Descent == 0) m = empty;
    const LineBox box = BoxOf(*this, pf, m);
    const int height = box.Height;
    line.Height = height;
    line.Ascent = box.Ascent;
    // A justified line but a paragraph's last (or one a line break ends)
    // spreads the room it has left over its blanks.
    if (pf.Alignment == TRichAlignment::Justify && !forced && end < n && width < room) {
      int blanks = 0;
      for (int i = start; i < shown; ++i) blanks += chars[static_cast<std::size_t>(i)] == u' ';
      if (blanks > 0) {
        const int extra = room - width;
        int k = 0;
        for (int i = start; i < shown; ++i) {
          if (chars[static_cast<std::size_t>(i)] != u' ') continue;
          advance[static_cast<std::size_t>(i)] += extra / blanks + (k++ < extra % blanks ? 1 : 0);
        }
        width = room;
      }
    }
    line.Top = top;
    line.Width = width;
    line.Left = LineLeft(pf.Alignment, left, right, width);
    lines.push_back(line);
    top += height;
    start = end;
    // A forced break at the very end still opens an empty last line.
    if (forced && start == n) {
      TRichLine last = line;
      last.Start = n;
      last.Length = 0;
      last.Top = top;
      last.Width = 0;
      last.Left = left;
      lines.push_back(last);
      top += height;
    }
  } while (start < n);
  p.Height = top + PxY(pf.SpaceAfter);
  p.LineCount = static_cast<int>(lines.size());
  p.Length = n;
  p.Right = 0;
  for (const TRichLine& l : lines) p.Right = std::max(p.Right, l.Left + l.Width);
}

// The lines LayOut makes of a paragraph of text without tabs and line
// breaks, from the fonts' tables of advances, keeping only the measure:
// BreakLines' rules, a line's end found from the sums of the advances before
// each character (the first that does not fit, then the blank or hyphen
// before it) and its height from the runs on it.
bool TRichLayout::MeasureLines(int index, Para& p) {
  const TRichParagraph& para = FDoc->Paragraphs()[static_cast<std::size_t>(index)];
  const int n = para.Length();
  if (n == 0) return false;
  // before[i]: the advances of the characters before character i.
  std::vector<std::int64_t>& before = FBefore;
  // Text runs only (else false): the paragraph's text is its characters.
  const String& chars = para.Text;
  before.resize(static_cast<std::size_t>(n) + 1);
  before[0] = 0;
  FRunEnds.resize(para.Runs.size());
  std::size_t i = 0, runs = 0;
  std::int64_t sum = 0;
  std::int64_t* const beforeAt = before.data();
  for (const TRichRun& r : para.Runs) {
    if (r.Length() == 0) continue;
    if (r.Kind != TRichRunKind::Text || !OnTheLine(*r.Format)) return false;
    Font& font = RunFont(r.Format);
    const int* table = font.Quick.data();
    RunEnd& e = FRunEnds[runs++];
    e.Ascent = font.Ascent;
    e.Descent = font.Descent;
    // Characters not measured yet and those that are no quick ones have
    // negative entries: one of them met, the run's advances are gone
    // through again (its characters stand).
    const std::size_t first = i;
    const std::u16string_view text(para.Text.data() + first, static_cast<std::size_t>(r.Size));
    std::int64_t at = sum;
    int marks = 0;
    for (const Char c : text) {
      const int a = table[std::min<unsigned>(c, kQuickChars)];
      marks |= a;
      at += a;
      beforeAt[++i] = at;
    }
    if (marks < 0) {
      i = first;
      at = sum;
      for (const Char c : text) {
        int a = table[std::min<unsigned>(c, kQuickChars)];
        if (a == kUnmeasured) a = MeasureQuick(font, c);
        if (a == kNotQuick) return false;
        at += a;
        beforeAt[++i] = at;
      }
    }
    sum = at;
    e.End = static_cast<int>(i);
  }
  FRunEnds.resize(runs);
  const TRichParaFormat& pf = para.Format;
  const Bounds bounds = BoundsOf(index, pf);
  int top = PxY(pf.SpaceBefore), start = 0, lines = 0, right = 0;
  std::size_t run = 0;
  do {
    const int left = lines == 0 ? bounds.FirstLeft : bounds.OtherLeft;
    const int room = std::max(1, bounds.Right - left);
    // The first character that does not fit (but the line's first).
    const std::int64_t base = before[static_cast<std::size_t>(start)];
    const auto sums = before.begin();
    const int end = LineEnd(chars, start, static_cast<int>(std::upper_bound(sums + start + 2, sums + n + 1, base + room) - sums) - 1);
    // The blanks at its end take no width.
    int shown = end;
    while (shown > start && chars[static_cast<std::size_t>(shown - 1)] == u' ') --shown;
    MeasuredLine(para, bounds, left, start, end, shown, static_cast<int>(before[static_cast<std::size_t>(shown)] - base), run, top, right);
    ++lines;
    start = end;
  } while (start < n);
  SetMeasure(p, pf, top, lines, n, right, sum);
  return true;
}

void TRichLayout::SetMeasure(Para& p, const TRichParaFormat& pf, int top, int lines, int n, int right, std::int64_t sum) {
  p.Height = top + PxY(pf.SpaceAfter);
  p.LineCount = lines;
  p.Length = n;
  p.Right = right;
  p.Sum = lines == 1 ? static_cast<int>(sum) : -1;
  p.Even = false;
  p.Measured = true;
  p.Valid = false;
}

int TRichLayout::LineEnd(std::u16string_view chars, int start, int k) {
  const int n = static_cast<int>(chars.size());
  // Blanks after the last character that fits hang past the edge; the line
  // ends at the last blank or hyphen before the one that does not fit, or
  // there if it has none.
  while (k < n && chars[static_cast<std::size_t>(k)] == u' ') ++k;
  if (k >= n) return n;
  for (int q = k - 1; q >= start; --q)
    if (chars[static_cast<std::size_t>(q)] == u' ' || chars[static_cast<std::size_t>(q)] == u'-') return q + 1;
  return k;
}

void TRichLayout::MeasuredLine(const TRichParagraph& para, const Bounds& bounds, int left, int start, int end, int shown,
                               int width, std::size_t& run, int& top, int& right) {
  Metrics m{0, 0};
  while (FRunEnds[run].End <= start) ++run;
  for (std::size_t r = run; r < FRunEnds.size(); ++r) {
    m.Ascent = std::max(m.Ascent, FRunEnds[r].Ascent);
    m.Descent = std::max(m.Descent, FRunEnds[r].Descent);
    if (FRunEnds[r].End >= end) break;
  }
  if (m.Ascent + m.Descent == 0) {
    const Font& last = MeasuredFont(para.Runs.back().Format);
    m = Metrics{last.Ascent, last.Descent};
  }
  PlaceLine(para, bounds, left, start, end, shown, width, m.Ascent, m.Descent, top, right);
}

void TRichLayout::PlaceLine(const TRichParagraph& para, const Bounds& bounds, int left, int start, int end, int shown,
                            int width, int ascent, int descent, int& top, int& right) {
  const TRichParaFormat& pf = para.Format;
  const std::u16string_view chars = para.Text;
  const int room = std::max(1, bounds.Right - left);
  const Metrics m{ascent, descent};
  // A justified line but the last spreads its blanks over the room.
  if (pf.Alignment == TRichAlignment::Justify && end < static_cast<int>(chars.size()) && width < room &&
      chars.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(shown - start)).find(u' ') != std::u16string_view::npos)
    width = room;
  right = std::max(right, LineLeft(pf.Alignment, left, bounds.Right, width) + width);
  top += BoxOf(*this, pf, m).Height;
}

// A paragraph of one line that a change made `sum` wide, more than its
// room: as MeasureLines measures it, but with the advances summed back from
// the end of its text (a line's sum is then `sum` less what follows it), so
// that only the characters past the first line's end are gone through.
// False, with nothing changed, when it takes more than two lines.
bool TRichLayout::MeasureTwoLines(int index, Para& p, std::int64_t sum, const Bounds& bounds) {
  const TRichParagraph& para = FDoc->Paragraphs()[static_cast<std::size_t>(index)];
  const std::u16string_view chars = para.Text;
  const int n = static_cast<int>(chars.size());
  if (n == 0) return false;
  // A line of runs of one ascent and descent had only text runs on the line
  // when it was measured (its runs' formats stand as they were): the fonts
  // of the runs are asked for only as far back as the sums go, and the
  // lines take the ascent and descent it had.
  const bool even = p.Even && p.Sum >= 0;
  FRunEnds.clear();
  FRunFonts.clear();
  if (!even) {
    int at = 0;
    for (const TRichRun& r : para.Runs) {
      if (r.Length() == 0) continue;
      if (r.Kind != TRichRunKind::Text || !OnTheLine(*r.Format)) return false;
      Font& font = RunFont(r.Format);
      at += r.Size;
      // Filled field by field: an entry made whole and copied would be read
      // back before its parts are written.
      RunEnd& e = FRunEnds.emplace_back();
      e.End = at;
      e.Ascent = font.Ascent;
      e.Descent = font.Descent;
      FRunFonts.push_back(&font);
    }
  }
  // after[i]: the advances of the characters from i on, known from `low` up.
  std::vector<std::int64_t>& after = FBefore;
  after.resize(static_cast<std::size_t>(n) + 1);
  after[static_cast<std::size_t>(n)] = 0;
  int low = n;
  std::size_t r = even ? para.Runs.size() : FRunEnds.size() - 1;
  int runStart = n;  // even: where run r starts
  Font* runFont = nullptr;
  bool quick = true;
  const auto before = [&](int i) -> std::int64_t {
    if (i == 0) return 0;
    for (; low > i && quick; --low) {
      if (even) {
        while (low <= runStart) {
          const TRichRun& run = para.Runs[--r];
          runStart -= run.Length();
          if (run.Length() > 0) runFont = &RunFont(run.Format);
        }
      } else {
        while (r > 0 && FRunEnds[r - 1].End >= low) --r;
        runFont = FRunFonts[r];
      }
      Font& font = *runFont;
      const Char c = chars[static_cast<std::size_t>(low - 1)];
      int a = font.Quick[std::min<unsigned>(c, kQuickChars)];
      if (a == kUnmeasured) a = MeasureQuick(font, c);
      if (a == kNotQuick) quick = false;
      after[static_cast<std::size_t>(low - 1)] = after[static_cast<std::size_t>(low)] + a;
    }
    return sum - after[static_cast<std::size_t>(i)];
  };
  const TRichParaFormat& pf = para.Format;
  int top = PxY(pf.SpaceBefore), start = 0, lines = 0, right = 0;
  std::size_t run = 0;
  while (start < n) {
    const int left = lines == 0 ? bounds.FirstLeft : bounds.OtherLeft;
    const int room = std::max(1, bounds.Right - left);
    const std::int64_t base = before(start);
    // A second line that does not hold the rest makes a third.
    if (lines == 1 && sum - base > room) return false;
    int k = n;
    while (k > start + 1 && before(k) - base > room) --k;
    const int end = LineEnd(chars, start, k);
    int shown = end;
    while (shown > start && chars[static_cast<std::size_t>(shown - 1)] == u' ') --shown;
    const std::int64_t width = before(shown) - base;
    if (!quick) return false;
    if (even)
      PlaceLine(para, bounds, left, start, end, shown, static_cast<int>(width), p.Ascent, p.Descent, top, right);
    else
      MeasuredLine(para, bounds, left, start, end, shown, static_cast<int>(width), run, top, right);
    ++lines;
    start = end;
  }
  SetMeasure(p, pf, top, lines, n, right, sum);
#ifndef NDEBUG
  Para whole;
  assert(MeasureLines(index, whole) && whole.Height == p.Height && whole.LineCount == p.LineCount &&
         whole.Right == p.Right && whole.Sum == p.Sum);
#endif
  return true;
}

bool TRichLayout::CellOf(int index, int& left, int& right) const {
  for (int level = FDoc->Paragraphs()[static_cast<std::size_t>(index)].Format.TableLevel; level > 0; --level)
    if (CellAt(index, level, left, right)) return true;
  return false;
}

std::size_t TRichLayout::RowEndAt(std::size_t from, int level) const {
  const auto& paras = FDoc->Paragraphs();
  for (std::size_t k = from, n = 0; k < paras.size(); ++k, ++n) {
    const TRichParaFormat& f = paras[k].Format;
    if (f.TableLevel < level || n > static_cast<std::size_t>(kMaxRowParagraphs)) return 0;
    if (f.TableLevel == level && f.End == TRichParaEnd::Row) return k + 1;
  }
  return 0;
}

bool TRichLayout::CellAt(int index, int level, int& left, int& right) const {
  const auto& paras = FDoc->Paragraphs();
  if (level <= 0 || paras[static_cast<std::size_t>(index)].Format.TableLevel < level) return false;
  // The cells of the row before it (the ends of tables nested in them are
  // their cells') and the row's end after it, within a bound.
  int cell = 0;
  for (int k = index - 1, n = 0; k >= 0; --k, ++n) {
    const TRichParaFormat& f = paras[static_cast<std::size_t>(k)].Format;
    if (f.TableLevel < level || (f.TableLevel == level && f.End == TRichParaEnd::Row)) break;
    if (n > kMaxRowParagraphs) return false;
    if (f.TableLevel == level && f.End == TRichParaEnd::Cell) ++cell;
  }
  const std::size_t end = RowEndAt(static_cast<std::size_t>(index), level);
  if (end == 0) return false;
  const TRichTableRow& row = paras[end - 1].Format.Row;
  if (static_cast<std::size_t>(cell) >= row.Cells.size()) return false;
  // A nested row's places count from the left edge of its cell's text, and
  // it stays within that cell.
  int origin = 0, limit = INT_MAX;
  if (level > 1 && !CellAt(index, level - 1, origin, limit)) return false;
  const int start = cell == 0 ? row.Left : row.Cells[static_cast<std::size_t>(cell) - 1].Right;
  left = std::clamp(origin + Px(start + row.Gap), 0, limit);
  right = std::clamp(origin + Px(row.Cells[static_cast<std::size_t>(cell)].Right - row.Gap), left + 1,
                     std::max(left + 1, limit));
  return true;
}

TRichLayout::Bounds TRichLayout::BoundsOf(int index, const TRichParaFormat& pf) const {
  Bounds b;
  // A paragraph in a cell of a table within the cell.
  int cellLeft = 0, cellRight = FWidth;
  if (pf.TableLevel > 0) CellOf(index, cellLeft, cellRight);
  b.Right = cellRight - Px(pf.RightIndent);
  b.FirstLeft = cellLeft + Px(pf.StartIndent);
  if (pf.Numbering != TRichNumbering::None)
    b.FirstLeft += std::max({Px(pf.Offset), Px(pf.NumberingTab), Px(kNumberingMinTwips)});
  b.OtherLeft = pf.Numbering != TRichNumbering::None ? b.FirstLeft : cellLeft + Px(pf.StartIndent + pf.Offset);
  return b;
}

const int* TRichLayout::QuickTable(Font& font) {
  if (font.Quick.empty()) {
    font.Quick.assign(kQuickChars + 1, kUnmeasured);
    font.Quick[u'\t'] = font.Quick[u'\v'] = font.Quick[kQuickChars] = kNotQuick;
  }
  return font.Quick.data();
}

int TRichLayout::MeasureQuick(Font& font, Char c) {
  // As a run measures it: the character's advance and the context's extra spacing.
  HGDIOBJ old = SelectObject(FDc, font.Handle);
  SIZE size{};
  GetTextExtentExPointW(FDc, &c, 1, 0x7FFFFFFF, nullptr, nullptr, &size);
  SelectObject(FDc, old);
  // With no negative advance the widest point of a line is its end.
  font.Quick[c] = size.cx >= 0 ? static_cast<int>(size.cx) : kNotQuick;
  return font.Quick[c];
}

// The same line as LayOut makes of a paragraph that has no tab, line break,
// picture or object and whose every character is within the room (so no
// line breaks), without keeping its advances: their sum and the largest
// ascent and descent of its fonts give its height and its line's ends.
bool TRichLayout::MeasureOneLine(int index, Para& p) {
  const TRichParagraph& para = FDoc->Paragraphs()[static_cast<std::size_t>(index)];
  const TRichParaFormat& pf = para.Format;
  const Bounds bounds = BoundsOf(index, pf);
  const int room = std::max(1, bounds.Right - bounds.FirstLeft);
  int x = 0, n = 0;
  Metrics m{0, 0};
  bool even = true;
  for (const TRichRun& r : para.Runs) {
    const int len = r.Length();
    if (len == 0) continue;
    if (r.Kind != TRichRunKind::Text || !OnTheLine(*r.Format)) return false;
    Font& font = RunFont(r.Format);
    const int* table = font.Quick.data();
    // Characters beyond the table (surrogates too: a pair is measured as one
    // character) find kNotQuick at its end. The sum is wide enough for the
    // marks, which are negative: one of them met, the run is gone through again.
    const std::u16string_view text(para.Text.data() + n, static_cast<std::size_t>(len));
    std::int64_t sum = x;
    int marks = 0;
    for (const Char c : text) {
      const int advance = table[std::min<unsigned>(c, kQuickChars)];
      marks |= advance;
      sum += advance;
    }
    if (marks >= 0) {
      x = static_cast<int>(sum);
    } else {
      for (const Char c : text) {
        int advance = table[std::min<unsigned>(c, kQuickChars)];
        if (advance == kUnmeasured) advance = MeasureQuick(font, c);
        if (advance == kNotQuick) return false;
        x += advance;
      }
    }
    // No advance is negative: the line stays within the room when its end does.
    if (x > room) return false;
    if (n > 0) even = even && font.Ascent == m.Ascent && font.Descent == m.Descent;
    m.Ascent = std::max(m.Ascent, font.Ascent);
    m.Descent = std::max(m.Descent, font.Descent);
    n += len;
  }
  if (n == 0 || m.Ascent + m.Descent == 0) return false;
  // The line's width leaves out the blanks at its end.
  const int width = x - static_cast<int>(EndBlanks(para));
  p.Height = PxY(pf.SpaceBefore) + BoxOf(*this, pf, m).Height + PxY(pf.SpaceAfter);
  p.LineCount = 1;
  p.Length = n;
  p.Sum = x;
  p.Even = even;
  p.Ascent = m.Ascent;
  p.Descent = m.Descent;
  // As LayOut takes it: a line that ends left of the edge counts as ending there.
  p.Right = std::max(0, LineLeft(pf.Alignment, bounds.FirstLeft, bounds.Right, width) + width);
  p.Measured = true;
  p.Valid = false;
  return true;
}

std::int64_t TRichLayout::EndBlanks(const TRichParagraph& para) {
  if (para.Text.empty() || para.Text.back() != u' ') return 0;
  std::int64_t width = 0;
  std::size_t end = para.Text.size();
  for (auto r = para.Runs.rbegin(); r != para.Runs.rend(); ++r) {
    const auto len = static_cast<std::size_t>(r->Length());
    if (len == 0) continue;
    const int blank = RunFont(r->Format).Quick[u' '];
    std::size_t k = end;
    while (k > end - len && para.Text[k - 1] == u' ') {
      width += blank;
      --k;
    }
    if (k > end - len) break;
    end -= len;
  }
  return width;
}

TRichLayout::Para& TRichLayout::Full(int index) {
  Para& p = FParas[static_cast<std::size_t>(index)];
  if (p.Valid) return p;
  const bool measured = p.Measured;
  const int height = p.Height, lines = p.LineCount, length = p.Length, right = p.Right;
  LayOut(index, p);
  // The measure is the layout's, so the totals stand.
  const bool same = !measured || (p.Height == height && p.LineCount == lines && p.Length == length && p.Right == right);
  assert(same);
  if (!same) FSumsValid = false;
  return p;
}

int TRichLayout::LaidOutParagraphs() const {
  return static_cast<int>(std::count_if(FParas.begin(), FParas.end(), [](const Para& p) { return p.Valid; }));
}


void TRichLayout::Ensure() {
  if (!FDoc) return;
  if (FParas.size() != FDoc->Paragraphs().size()) Invalidate();
  if (FSumsValid) return;
  const std::size_t count = FParas.size();
  FParaTop.resize(count + 1);
  FParaLine.resize(count + 1);
  FParaPos.resize(count + 1);
  FRows.clear();
  FRowOf.assign(count, -1);
  const auto& paras = FDoc->Paragraphs();
  int top = 0, lines = 0, pos = 0, widest = 0;
  // The rows being laid out, the innermost last: the cells of each side by
  // side from its top, and where the text of the cell being laid out has come.
  struct Open {
    std::size_t Row;
    int CellTop;
  };
  std::vector<Open> open;
  for (std::size_t i = 0; i < count; ++i) {
    Para& p = FParas[i];
    if (!p.Measured && !MeasureOneLine(static_cast<int>(i), p) && !MeasureLines(static_cast<int>(i), p))
      LayOut(static_cast<int>(i), p);
    const TRichParaFormat& f = paras[i].Format;
    // The rows that begin here, where their ends and the cells' places are known.
    while (static_cast<int>(open.size()) < f.TableLevel) {
      const int level = static_cast<int>(open.size()) + 1;
      const std::size_t end = RowEndAt(i, level);
      int left = 0, right = 0;
      if (end == 0 || !CellAt(static_cast<int>(i), level, left, right)) break;
      int origin = 0, limit = 0;
      if (level > 1) CellAt(static_cast<int>(i), level - 1, origin, limit);
      const int rowTop = open.empty() ? top : open.back().CellTop;
      FRows.push_back(Row{i, end, rowTop, 0, origin});
      open.push_back(Open{FRows.size() - 1, rowTop});
    }
    if (open.empty()) {
      FParaTop[i] = top;
      top += p.Height;
    } else {
      FRowOf[i] = static_cast<int>(open.front().Row);
      Open& in = open.back();
      Row& row = FRows[in.Row];
      FParaTop[i] = in.CellTop;
      in.CellTop += p.Height;
      row.Height = std::max(row.Height, in.CellTop - row.Top);
      if (f.TableLevel == static_cast<int>(open.size()) && f.End != TRichParaEnd::Paragraph) in.CellTop = row.Top;
      // A row that ends here: what follows goes on below it, in the cell it
      // is in or after the table.
      while (!open.empty() && FRows[open.back().Row].End == i + 1) {
        const Row& ended = FRows[open.back().Row];
        const int below = ended.Top + ended.Height;
        open.pop_back();
        if (open.empty()) {
          top = below;
        } else {
          Open& outer = open.back();
          Row& outerRow = FRows[outer.Row];
          outer.CellTop = below;
          outerRow.Height = std::max(outerRow.Height, below - outerRow.Top);
          if (f.TableLevel == static_cast<int>(open.size()) && f.End != TRichParaEnd::Paragraph)
            outer.CellTop = outerRow.Top;
        }
      }
    }
    FParaLine[i] = lines;
    FParaPos[i] = pos;
    lines += p.LineCount;
    pos += p.Length + 1;
    widest = std::max(widest, p.Right);
  }
  FParaTop[count] = top;
  FParaLine[count] = lines;
  FParaPos[count] = pos;
  FTotalHeight = top;
  FTotalLines = lines;
  FSumsValid = true;
  FWidest = widest;
  FWidestKnown = true;
  // Every paragraph was measured since the last Reset: the fonts it did not take over are not needed.
  DeleteFonts(FOldFonts);
}

int TRichLayout::Height() {
  Ensure();
  return FTotalHeight;
}

int TRichLayout::LineCount() {
  Ensure();
  return FTotalLines;
}

int TRichLayout::ParagraphOfLine(int line, int& inPara) {
  Ensure();
  line = std::clamp(line, 0, std::max(FTotalLines - 1, 0));
  const auto it = std::upper_bound(FParaLine.begin(), FParaLine.end() - 1, line);
  const int para = static_cast<int>(it - FParaLine.begin()) - 1;
  inPara = line - FParaLine[static_cast<std::size_t>(para)];
  Full(para);
  return para;
}

const TRichLine& TRichLayout::Line(int index) {
  int in = 0;
  const int para = ParagraphOfLine(index, in);
  return FParas[static_cast<std::size_t>(para)].Lines[static_cast<std::size_t>(in)];
}

int TRichLayout::LineTop(int index) {
  Ensure();
  if (index >= FTotalLines) return FTotalHeight;
  int in = 0;
  const int para = ParagraphOfLine(index, in);
  return FParaTop[static_cast<std::size_t>(para)] + FParas[static_cast<std::size_t>(para)].Lines[static_cast<std::size_t>(in)].Top;
}

int TRichLayout::LinePosition(int index) {
  Ensure();
  if (index >= FTotalLines) return FParaPos.back() - 1;
  int in = 0;
  const int para = ParagraphOfLine(index, in);
  return FParaPos[static_cast<std::size_t>(para)] + FParas[static_cast<std::size_t>(para)].Lines[static_cast<std::size_t>(in)].Start;
}

int TRichLayout::LineOf(int pos) {
  Ensure();
  if (FParas.empty()) return 0;
  pos = std::clamp(pos, 0, FParaPos.back() - 1);
  const auto it = std::upper_bound(FParaPos.begin(), FParaPos.end() - 1, pos);
  const int para = static_cast<int>(it - FParaPos.begin()) - 1;
  const int offset = pos - FParaPos[static_cast<std::size_t>(para)];
  const auto& lines = Full(para).Lines;
  // The lines start in ascending order: the last one starting at or before
  // the offset (a paragraph of thousands of lines is not walked per call).
  const auto line = std::upper_bound(lines.begin() + (lines.empty() ? 0 : 1), lines.end(), offset,
                                     [](int o, const TRichLine& l) { return o < l.Start; });
  const int in = std::max(0, static_cast<int>(line - lines.begin()) - 1);
  return FParaLine[static_cast<std::size_t>(para)] + in;
}

int TRichLayout::LineAt(int y) {
  Ensure();
  if (FTotalLines == 0 || y <= 0) return 0;
  if (y >= FTotalHeight) return FTotalLines - 1;
  const int para = ParagraphAt(-1, y);
  const auto& lines = Full(para).Lines;
  const int inY = y - FParaTop[static_cast<std::size_t>(para)];
  const auto line = std::upper_bound(lines.begin(), lines.end(), inY,
                                     [](int yy, const TRichLine& l) { return yy < l.Top; });
  const int in = std::max(0, static_cast<int>(line - lines.begin()) - 1);
  return FParaLine[static_cast<std::size_t>(para)] + in;
}

POINT TRichLayout::PointOf(int pos, int* height) {
  const int index = LineOf(pos);
  int in = 0;
  const int para = ParagraphOfLine(index, in);
  const Para& p = FParas[static_cast<std::size_t>(para)];
  const TRichLine& line = p.Lines[static_cast<std::size_t>(in)];
  const int offset = std::clamp(pos - FParaPos[static_cast<std::size_t>(para)], line.Start, line.Start + line.Length);
  int x = line.Left;
  for (int i = line.Start; i < offset; ++i) x += p.Advance[static_cast<std::size_t>(i)];
  if (height) *height = line.Height;
  return POINT{x, FParaTop[static_cast<std::size_t>(para)] + line.Top};
}

int TRichLayout::Widest() {
  Ensure();
  // Asked at every key (the caret kept in sight): gone through again only
  // after the sums were made anew or the widest paragraph got narrower.
  if (!FWidestKnown) {
    FWidest = 0;
    for (const Para& p : FParas) FWidest = std::max(FWidest, p.Right);
    FWidestKnown = true;
  }
  return FWidest;
}

int TRichLayout::ParagraphAt(int x, int y) {
  Ensure();
  // The paragraphs' tops grow but in rows, whose cells begin at the row's top.
  const auto it = std::upper_bound(FParaTop.begin(), FParaTop.end() - 1, y, [&](int yy, const int& top) {
    const std::size_t i = static_cast<std::size_t>(&top - FParaTop.data());
    return yy < (i < FRowOf.size() && FRowOf[i] >= 0 ? FRows[static_cast<std::size_t>(FRowOf[i])].Top : top);
  });
  int para = std::max(0, static_cast<int>(it - FParaTop.begin()) - 1);
  if (FRowOf.empty() || FRowOf[static_cast<std::size_t>(para)] < 0) return para;
  // In a row: of the cell at x (the nearest at either end, the first
  // without x), the paragraph that holds y, else the last that begins above it.
  const Row& row = FRows[static_cast<std::size_t>(FRowOf[static_cast<std::size_t>(para)])];
  const auto endsCell = [&](std::size_t i) {
    const TRichParaFormat& f = FDoc->Paragraphs()[i].Format;
    return f.TableLevel == 1 && f.End != TRichParaEnd::Paragraph;
  };
  int wanted = 0;
  for (std::size_t i = row.First, cell = 0; i < row.End && x >= 0; ++i) {
    int left = 0, right = 0;
    if ((i == row.First || endsCell(i - 1)) && CellAt(static_cast<int>(i), 1, left, right) && x >= left)
      wanted = static_cast<int>(cell);
    if (endsCell(i)) ++cell;
  }
  // Of the cell's paragraphs that hold y, the one whose own cell (of a table
  // nested in it) holds x.
  int best = -1, holds = -1;
  for (std::size_t i = row.First, cell = 0; i < row.End; ++i) {
    if (static_cast<int>(cell) == wanted) {
      const int top = FParaTop[i];
      if (top <= y && y < top + FParas[i].Height) {
        int left = 0, right = 0;
        if (x < 0 || FDoc->Paragraphs()[i].Format.TableLevel <= 1 || !CellOf(static_cast<int>(i), left, right) ||
            (x >= left && x < right))
          return static_cast<int>(i);
        if (holds < 0) holds = static_cast<int>(i);
      }
      if (top <= y || best < 0) best = static_cast<int>(i);
    }
    if (endsCell(i)) ++cell;
  }
  if (holds >= 0) return holds;
  return best >= 0 ? best : static_cast<int>(row.First);
}

int TRichLayout::PositionAt(POINT pt) {
  const int para = ParagraphAt(pt.x, pt.y);
  const auto& lines = Full(para).Lines;
  const int inY = pt.y - FParaTop[static_cast<std::size_t>(para)];
  const auto at = std::upper_bound(lines.begin(), lines.end(), inY, [](int yy, const TRichLine& l) { return yy < l.Top; });
  const int in = std::max(0, static_cast<int>(at - lines.begin()) - 1);
  const Para& p = FParas[static_cast<std::size_t>(para)];
  const TRichLine& line = p.Lines[static_cast<std::size_t>(in)];
  int end = line.Start + line.Length;
  // Past the end of a wrapped line the caret stays on it, before its break.
  if (static_cast<std::size_t>(in) + 1 < p.Lines.size() && end > line.Start) {
    --end;
  }
  int x = line.Left, offset = line.Start;
  while (offset < end) {
    const int adv = p.Advance[static_cast<std::size_t>(offset)];
    if (pt.x < x + adv / 2) break;
    x += adv;
    ++offset;
  }
  return FParaPos[static_cast<std::size_t>(para)] + offset;
}

void TRichLayout::Paint(HDC dc, int left, int top, int firstLine, int lastLine, int selStart, int selEnd,
                        const TRichPaintColors& colors) {
  Ensure();
  if (FTotalLines == 0) return;
  firstLine = std::clamp(firstLine, 0, FTotalLines);
  lastLine = std::clamp(lastLine, firstLine, FTotalLines);
  if (selEnd < selStart) std::swap(selStart, selEnd);
  const int base = LineTop(firstLine);
  // The cells of a row side by side: rows are painted whole.
  const auto rowOfLine = [&](int line) {
    int in = 0;
    const int para = ParagraphOfLine(line, in);
    return FRowOf[static_cast<std::size_t>(para)];
  };
  const int firstRow = rowOfLine(firstLine);
  if (firstRow >= 0) firstLine = FParaLine[FRows[static_cast<std::size_t>(firstRow)].First];
  const int lastRow = lastLine > firstLine ? rowOfLine(lastLine - 1) : -1;
  if (lastRow >= 0) lastLine = FParaLine[FRows[static_cast<std::size_t>(lastRow)].End];
  SetBkMode(dc, TRANSPARENT);
  int linksPara = -1;
  std::vector<TRichLinkRange> links;
  for (int li = firstLine; li < lastLine; ++li) {
    int in = 0;
    const int pi = ParagraphOfLine(li, in);
    const Para& p = FParas[static_cast<std::size_t>(pi)];
    const TRichLine& line = p.Lines[static_cast<std::size_t>(in)];
    const TRichParagraph& para = FDoc->Paragraphs()[static_cast<std::size_t>(pi)];
    if (pi != linksPara) {
      links = Links(pi);
      linksPara = pi;
    }
    const int paraPos = FParaPos[static_cast<std::size_t>(pi)];
    const int y = top + FParaTop[static_cast<std::size_t>(pi)] + line.Top - base;
    if (in == 0 && para.Format.Numbering != TRichNumbering::None) {
      const String label = RichNumberLabel(*FDoc, pi);
      HGDIOBJ old = SelectObject(dc, FontFor(FirstFormat(para, FDoc->DefaultFormat)));
      TEXTMETRICW tm{};
      GetTextMetricsW(dc, &tm);
      SetTextColor(dc, colors.Text);
      TextOutW(dc, left + Px(para.Format.StartIndent), y + line.Ascent - tm.tmAscent, label.c_str(), static_cast<int>(label.size()));
      SelectObject(dc, old);
    }
    int x = left + line.Left;
    int runStart = 0;
    const int lineEnd = line.Start + line.Length;
    for (const TRichRun& r : para.Runs) {
      const int len = r.Length();
      const int from = std::max(runStart, line.Start), to = std::min(runStart + len, lineEnd);
      if (len == 0 || to <= from) {
        runStart += len;
        if (runStart >= lineEnd) break;
        continue;
      }
      if (r.Kind != TRichRunKind::Text) {
        const int w = p.Advance[static_cast<std::size_t>(from)];
        const bool selected = paraPos + from >= selStart && paraPos + from < selEnd;
        const SIZE s = RichObjectSize(r);
        RECT box{x, y + line.Ascent - PxY(s.cy), x + w, y + line.Ascent};
        if (std::shared_ptr<const TSurface> picture = Picture(r)) {
          BITMAPINFO bi{};
          bi.bmiHeader.biWidth = picture->width;
          bi.bmiHeader.biHeight = -picture->height;
          bi.bmiHeader.biPlanes = 1;
          bi.bmiHeader.biBitCount = 32;
          StretchDIBits(dc, box.left, box.top, box.right - box.left, box.bottom - box.top, 0, 0, picture->width,
                        picture->height, picture->pixels.data(), &bi, DIB_RGB_COLORS, selected ? NOTSRCCOPY : SRCCOPY);
        } else {
          HBRUSH fill = CreateSolidBrush(selected ? colors.SelBack : 0xE0E0E0);
          FillRect(dc, &box, fill);
          DeleteObject(fill);
          HBRUSH frame = CreateSolidBrush(0x808080);
          FrameRect(dc, &box, frame);
          DeleteObject(frame);
        }
        x += w;
        runStart += len;
        continue;
      }
      // Pieces of the run of one state: selected or not, link or not.
      int i = from;
      while (i < to) {
        const bool selected = paraPos + i >= selStart && paraPos + i < selEnd;
        bool link = false;
        int pieceEnd = to;
        for (const TRichLinkRange& l : links) {
          if (i >= l.Start && i < l.End) {
            link = true;
            pieceEnd = std::min(pieceEnd, l.End);
          } else if (l.Start > i) {
            pieceEnd = std::min(pieceEnd, l.Start);
          }
        }
        const int selEdge = selected ? selEnd - paraPos : selStart - paraPos;
        if (selEdge > i) pieceEnd = std::min(pieceEnd, selEdge);
        int width = 0;
        for (int k = i; k < pieceEnd; ++k) width += p.Advance[static_cast<std::size_t>(k)];
        const COLORREF back = selected ? colors.SelBack
                                       : (r.Format->Highlight != kRichColorAuto ? static_cast<COLORREF>(r.Format->Highlight) : CLR_INVALID);
        if (back != CLR_INVALID) {
          RECT bg{x, y, x + width, y + line.Height};
          HBRUSH b = CreateSolidBrush(back);
          FillRect(dc, &bg, b);
          DeleteObject(b);
        }
        if (r.Format->Hidden) {
          i = pieceEnd;
          continue;
        }
        TRichCharFormat f = r.Format;
        if (link) f.Underline = true;
        const int baseline = y + line.Ascent - PxY(RichRaise(f));
        HGDIOBJ old = SelectObject(dc, FontFor(f));
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        COLORREF fore = r.Format->Color != kRichColorAuto ? static_cast<COLORREF>(r.Format->Color) : colors.Text;
        if (link) fore = colors.Link;
        if (selected) fore = colors.SelText;
        SetTextColor(dc, fore);
        // Tabs and line breaks take room but show nothing.
        int k = i, px = x;
        while (k < pieceEnd) {
          int e = k;
          while (e < pieceEnd && para.Text[static_cast<std::size_t>(e)] != u'\t' && para.Text[static_cast<std::size_t>(e)] != u'\v') ++e;
          if (e > k) {
            ExtTextOutW(dc, px, baseline - tm.tmAscent, 0, nullptr, para.Text.data() + k,
                        static_cast<UINT>(e - k), p.Advance.data() + k);
            for (int q = k; q < e; ++q) px += p.Advance[static_cast<std::size_t>(q)];
          }
          if (e < pieceEnd) {
            px += p.Advance[static_cast<std::size_t>(e)];
            ++e;
          }
          k = e;
        }
        SelectObject(dc, old);
        x += width;
        i = pieceEnd;
      }
      runStart += len;
      if (runStart >= lineEnd) break;
    }
    // A selected paragraph mark shows as a blank the width of a space.
    const bool lastOfPara = static_cast<std::size_t>(in) + 1 == p.Lines.size();
    if (lastOfPara && paraPos + lineEnd >= selStart && paraPos + lineEnd < selEnd) {
      RECT mark{x, y, x + std::max(2, Px(60)), y + line.Height};
      HBRUSH b = CreateSolidBrush(colors.SelBack);
      FillRect(dc, &mark, b);
      DeleteObject(b);
    }
  }
  // The borders of the cells of the rows painted (those of tables nested in
  // them too), the row's height high.
  if (firstLine >= lastLine) return;
  int in = 0;
  const std::size_t firstPara = static_cast<std::size_t>(ParagraphOfLine(firstLine, in));
  const std::size_t lastPara = static_cast<std::size_t>(ParagraphOfLine(lastLine - 1, in));
  HBRUSH pen = CreateSolidBrush(colors.Text);
  const auto first = std::partition_point(FRows.begin(), FRows.end(), [&](const Row& r) { return r.First < firstPara; });
  for (auto row = first; row != FRows.end() && row->First <= lastPara; ++row) {
    const TRichTableRow& def = FDoc->Paragraphs()[row->End - 1].Format.Row;
    const int y0 = top + row->Top - base, y1 = y0 + row->Height;
    int start = def.Left;
    for (const TRichTableCell& cell : def.Cells) {
      const int x0 = left + row->Origin + Px(start), x1 = left + row->Origin + Px(cell.Right);
      start = cell.Right;
      const RECT sides[] = {{x0, y0, x0 + 1, y1}, {x0, y0, x1, y0 + 1}, {x1 - 1, y0, x1, y1}, {x0, y1 - 1, x1, y1}};
      for (unsigned side = 0; side < 4; ++side)
        if (cell.Borders & (1u << side)) FillRect(dc, &sides[side], pen);
    }
  }
  DeleteObject(pen);
}

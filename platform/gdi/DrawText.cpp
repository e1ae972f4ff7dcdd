// Formatted text in a rectangle: line breaking at line ends and between
// words, tab expansion, "&" prefixes, the three kinds of ellipsis,
// horizontal and vertical alignment, margins, measuring with DT_CALCRECT.
#include <algorithm>
#include <cstring>

#include "platform/gdi/Fonts.h"
#include "platform/gdi/GdiInternal.h"

using namespace orv::detail;

namespace {

constexpr int kDefaultTabChars = 8;
constexpr UINT kTabStopMask = 0xFF00;
constexpr int kUnlimitedWidth = 0x7FFF;
const std::u16string kEllipsis = u"...";

struct Line {
  std::u16string text;
  std::vector<int> prefixed;  // indexes of characters underlined by "&"
};

class Layout {
 public:
  Layout(HDC__* dc, int tabWidth, bool expandTabs) : dc_(dc), tabWidth_(std::max(tabWidth, 1)), expand_(expandTabs) {}

  // Width of a line with its tabs expanded.
  int Width(std::u16string_view s) const {
    int pos = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= s.size(); ++i) {
      if (i == s.size() || s[i] == u'\t') {
        pos += TextWidth(dc_, s.data() + start, static_cast<int>(i - start));
        if (i < s.size() && expand_) pos = (pos / tabWidth_ + 1) * tabWidth_;
        start = i + 1;
      }
    }
    return pos;
  }

  // Advances of the characters of a line; a tab's is worked out by Next.
  std::vector<int> CharAdvances(std::u16string_view s) const {
    return Advances(dc_, DcFont(dc_), s.data(), static_cast<int>(s.size()));
  }
  // The position after a character at `pos`.
  int Next(int pos, char16_t ch, int advance) const {
    if (ch != u'\t') return pos + advance;
    return expand_ ? (pos / tabWidth_ + 1) * tabWidth_ : pos;
  }

  // Draws a line's pieces between tabs at x, y.
  void Draw(HDC hdc, int x, int y, std::u16string_view s, const RECT* clip) const {
    int pos = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= s.size(); ++i) {
      if (i == s.size() || s[i] == u'\t') {
        const int len = static_cast<int>(i - start);
        if (len > 0)
          ExtTextOutW(hdc, x + pos, y, clip ? UINT(ETO_CLIPPED) : 0u, clip, s.data() + start, static_cast<UINT>(len), nullptr);
        pos += TextWidth(dc_, s.data() + start, len);
        if (i < s.size() && expand_) pos = (pos / tabWidth_ + 1) * tabWidth_;
        start = i + 1;
      }
    }
  }

 private:
  HDC__* dc_;
  int tabWidth_;
  bool expand_;
};

// Removes "&" prefixes: "&&" shows one "&", "&x" underlines x.
Line StripPrefixes(std::u16string_view raw, bool process) {
  Line line;
  if (!process) {
    line.text = raw;
    return line;
  }
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == u'&') {
      if (i + 1 >= raw.size()) break;  // a trailing "&" shows nothing
      ++i;
      if (raw[i] != u'&') line.prefixed.push_back(static_cast<int>(line.text.size()));
    }
    line.text += raw[i];
  }
  return line;
}

// Splits a line into lines that fit `avail` between words. A word wider than
// the space keeps a line of its own and sticks out (so measuring widens the
// rectangle to the longest word); only an edit control's text (`breakWords`)
// breaks it between characters, keeping at least one per line. Spaces at a
// break belong to neither line.
std::vector<Line> WrapLine(const Line& in, const Layout& layout, int avail, bool breakWords) {
  const std::u16string& s = in.text;
  const std::vector<int> adv = layout.CharAdvances(s);
  std::vector<std::pair<std::size_t, std::size_t>> pieces;
  std::size_t start = 0;
  while (start < s.size()) {
    int pos = 0;
    std::size_t lastSpace = std::u16string::npos, end = s.size();
    bool broke = false;
    for (std::size_t i = start; i < s.size(); ++i) {
      const int next = layout.Next(pos, s[i], adv[i]);
      if (next > avail && s[i] != u' ') {
        if (lastSpace != std::u16string::npos && lastSpace > start)
          end = lastSpace;
        else if (breakWords)
          end = std::max(i, start + 1);
        else
          end = std::min(s.find(u' ', i), s.size());
        broke = end < s.size();
        break;
      }
      if (s[i] == u' ') lastSpace = i;
      pos = next;
    }
    if (!broke) {
      pieces.emplace_back(start, end);
      break;
    }
    std::size_t next = end;
    while (end > start && s[end - 1] == u' ') --end;
    pieces.emplace_back(start, end);
    while (next < s.size() && s[next] == u' ') ++next;
    start = next;
  }
  if (pieces.empty()) pieces.emplace_back(0, 0);
  std::vector<Line> out;
  for (const auto& [a, b] : pieces) {
    Line l{s.substr(a, b - a), {}};
    for (int p : in.prefixed)
      if (p >= static_cast<int>(a) && p < static_cast<int>(b)) l.prefixed.push_back(p - static_cast<int>(a));
    out.push_back(std::move(l));
  }
  return out;
}

// Widths of the first k characters of a line, k = 0..size, with its tabs
// expanded; measured once so that shortening a line costs linear time.
std::vector<int> PrefixWidths(std::u16string_view s, const Layout& layout) {
  const std::vector<int> adv = layout.CharAdvances(s);
  std::vector<int> widths(s.size() + 1, 0);
  for (std::size_t i = 0; i < s.size(); ++i) widths[i + 1] = layout.Next(widths[i], s[i], adv[i]);
  return widths;
}

// The width of the first `keep` characters followed by `tail`.
int WidthWithTail(std::u16string_view s, const std::vector<int>& prefix, std::size_t keep, std::u16string_view tail,
                  const Layout& layout, int tailWidth) {
  // A tail with tabs depends on where it starts.
  if (tail.find(u'\t') != std::u16string_view::npos)
    return layout.Width(std::u16string(s.substr(0, keep)) + std::u16string(tail));
  return prefix[keep] + tailWidth;
}

// Shortens a line to fit `avail`; returns true when it changed.
bool Ellipsize(Line& line, const Layout& layout, int avail, UINT fmt) {
  std::u16string& s = line.text;
  std::vector<int> prefix = PrefixWidths(s, layout);
  if (prefix.back() <= avail) return false;
  if (fmt & DT_PATH_ELLIPSIS) {
    const std::size_t sep = s.find_last_of(u"\\/");
    if (sep != std::u16string::npos && sep > 0) {
      const std::u16string tail = kEllipsis + s.substr(sep);
      const int tailWidth = layout.Width(tail);
      for (std::size_t keep = sep; keep-- > 0;) {
        if (WidthWithTail(s, prefix, keep, tail, layout, tailWidth) <= avail || keep == 0) {
          s = s.substr(0, keep) + tail;
          line.prefixed.clear();
          prefix = PrefixWidths(s, layout);
          if (prefix.back() <= avail) return true;
          break;
        }
      }
    }
  }
  if (!(fmt & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS))) return false;
  std::size_t keep = s.size();
  const int dotsWidth = layout.Width(kEllipsis);
  // At least one character stays before the dots.
  while (keep > 1 && WidthWithTail(s, prefix, keep, kEllipsis, layout, dotsWidth) > avail) --keep;
  if ((fmt & DT_WORD_ELLIPSIS) && keep < s.size()) {
    const std::size_t space = s.rfind(u' ', keep);
    if (space != std::u16string::npos && space > 0) keep = space;
    while (keep > 1 && s[keep - 1] == u' ') --keep;
  }
  s = s.substr(0, keep) + kEllipsis;
  std::erase_if(line.prefixed, [&](int p) { return p >= static_cast<int>(keep); });
  return true;
}

int DrawTextImpl(HDC hdc, const char16_t* text, int count, RECT* rc, UINT fmt, DRAWTEXTPARAMS* params,
                 char16_t* writable) {
  HDC__* dc = CheckDC(hdc);
  if (!dc || !rc || (!text && count != 0)) return 0;
  if (count < 0) count = text ? static_cast<int>(std::char_traits<char16_t>::length(text)) : 0;
  if (count == 0) {
    // No text: an empty rectangle at the top-left corner.
    if (fmt & DT_CALCRECT) {
      rc->right = rc->left;
      rc->bottom = rc->top;
    }
    if (params) params->uiLengthDrawn = 0;
    return 0;
  }
  int tabChars = kDefaultTabChars;
  if (fmt & DT_TABSTOP) {
    tabChars = static_cast<int>((fmt & kTabStopMask) >> 8);
    fmt &= ~kTabStopMask;
  }
  if (params && params->iTabLength > 0) tabChars = params->iTabLength;
  const int leftMargin = params ? params->iLeftMargin : 0;
  const int rightMargin = params ? params->iRightMargin : 0;

  HGDIOBJ oldFont = nullptr;
  if (fmt & DT_INTERNAL) oldFont = SelectObject(hdc, GetStockObject(SYSTEM_FONT));
  const TEXTMETRICW tm = DcFont(dc)->Metrics();
  const int lineHeight = tm.tmHeight + ((fmt & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
  const Layout layout(dc, std::max(tabChars, 1) * tm.tmAveCharWidth, fmt & DT_EXPANDTABS);
  const int left = rc->left + leftMargin, right = rc->right - rightMargin;
  // Measuring into a rectangle without a right edge puts no limit on the width.
  const int avail = (fmt & DT_CALCRECT) && rc->right == 0 ? kUnlimitedWidth : right - left;
  const bool singleLine = fmt & DT_SINGLELINE;
  const bool prefixes = !(fmt & DT_NOPREFIX);

  // Lines: split at line ends, strip prefixes, wrap, shorten.
  std::vector<Line> lines;
  std::u16string_view all(text ? text : u"", static_cast<std::size_t>(count));
  std::vector<std::u16string_view> raw;
  if (singleLine) {
    std::u16string joined(all);
    std::erase_if(joined, [](char16_t c) { return c == u'\r' || c == u'\n'; });
    lines.push_back(StripPrefixes(joined, prefixes));
  } else {
    std::size_t start = 0;
    for (std::size_t i = 0; i <= all.size(); ++i) {
      if (i == all.size() || all[i] == u'\r' || all[i] == u'\n') {
        raw.push_back(all.substr(start, i - start));
        if (i < all.size() && all[i] == u'\r' && i + 1 < all.size() && all[i + 1] == u'\n') ++i;
        start = i + 1;
      }
    }
    for (auto r : raw) {
      Line l = StripPrefixes(r, prefixes);
      if (fmt & DT_WORDBREAK) {
        for (Line& w : WrapLine(l, layout, avail, fmt & DT_EDITCONTROL)) lines.push_back(std::move(w));
      } else {
        lines.push_back(std::move(l));
      }
    }
  }
  bool modified = false;
  if (fmt & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS))
    for (Line& l : lines) modified |= Ellipsize(l, layout, avail, fmt);
  if (modified && (fmt & DT_MODIFYSTRING) && writable && !lines.empty()) {
    // The caller's buffer holds count + 4 characters.
    const std::u16string& shown = lines.front().text;
    const std::size_t n = std::min<std::size_t>(shown.size(), static_cast<std::size_t>(count) + 3);
    std::copy_n(shown.begin(), n, writable);
    writable[n] = 0;
  }

  int maxWidth = 0;
  for (const Line& l : lines) maxWidth = std::max(maxWidth, layout.Width(l.text));
  int total = lineHeight * static_cast<int>(lines.size());

  int top = rc->top;
  if (singleLine) {
    if (fmt & DT_VCENTER)
      top = rc->top + (rc->bottom - rc->top - lineHeight) / 2;
    else if (fmt & DT_BOTTOM)
      top = rc->bottom - lineHeight;
  }
  if ((fmt & DT_EDITCONTROL) && !(fmt & DT_CALCRECT) && lines.size() > 1) {
    // No partly visible last line.
    const int visible = std::max(1, (rc->bottom - rc->top) / std::max(lineHeight, 1));
    if (static_cast<int>(lines.size()) > visible) lines.resize(static_cast<std::size_t>(visible));
  }

  if (params) params->uiLengthDrawn = static_cast<UINT>(count);
  if (fmt & DT_CALCRECT) {
    rc->right = rc->left + leftMargin + maxWidth + rightMargin;
    rc->bottom = rc->top + total;
    if (oldFont) SelectObject(hdc, oldFont);
    return total;
  }

  const UINT savedAlign = SetTextAlign(hdc, TA_LEFT | TA_TOP);
  const RECT clip = *rc;
  const RECT* clipPtr = (fmt & DT_NOCLIP) ? nullptr : &clip;
  HBRUSH textBrush = CreateSolidBrush(GetTextColor(hdc));
  int y = top;
  for (const Line& l : lines) {
    const int w = layout.Width(l.text);
    int x = left;
    if (fmt & DT_CENTER)
      x = left + (avail - w) / 2;
    else if (fmt & DT_RIGHT)
      x = right - w;
    if (!(fmt & DT_PREFIXONLY)) layout.Draw(hdc, x, y, l.text, clipPtr);
    if (!(fmt & DT_HIDEPREFIX)) {
      for (int p : l.prefixed) {
        const int x0 = x + layout.Width(std::u16string_view(l.text).substr(0, static_cast<std::size_t>(p)));
        const int x1 = x0 + TextWidth(dc, l.text.data() + p, 1);
        RECT u{x0, y + tm.tmAscent + 1, x1, y + tm.tmAscent + 2};
        if (clipPtr) {
          u.left = std::max(u.left, clip.left);
          u.right = std::min(u.right, clip.right);
          u.top = std::max(u.top, clip.top);
          u.bottom = std::min(u.bottom, clip.bottom);
        }
        FillRect(hdc, &u, textBrush);
      }
    }
    y += lineHeight;
  }
  DeleteObject(textBrush);
  SetTextAlign(hdc, savedAlign);
  if (oldFont) SelectObject(hdc, oldFont);
  if (singleLine && (fmt & (DT_VCENTER | DT_BOTTOM))) return top + lineHeight - rc->top;
  return total;
}

}  // namespace

int DrawTextW(HDC hdc, LPCWSTR text, int count, RECT* rc, UINT format) {
  return DrawTextImpl(hdc, text, count, rc, format & ~DT_MODIFYSTRING, nullptr, nullptr);
}

int DrawTextExW(HDC hdc, LPWSTR text, int count, RECT* rc, UINT format, DRAWTEXTPARAMS* params) {
  return DrawTextImpl(hdc, text, count, rc, format, params, text);
}

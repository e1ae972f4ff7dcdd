// Font families, fonts, string formats, and the text layout behind measuring,
// drawing and text paths. Families are looked up through the platform's face
// names and fontconfig; glyphs are drawn by cairo from the FreeType faces.
#include "platform/gdi/GraphicsApi.h"

#include <algorithm>
#include <cmath>

#include "platform/gdi/Gdi.h"
#include "platform/gdiplus/GdiPlusInternal.h"

using namespace orv::gdip;

namespace {

// Padding the library leaves at both ends of every line, in ems.
constexpr double kLinePadEm = 1.0 / 6.0;
constexpr char16_t kEllipsis = u'\u2026';

// A negative length means the text ends at its NUL. Otherwise exactly that many units are copied,
// including NULs among them. Null text gives an empty string whatever the length.
std::u16string Text(const char16_t* text, int length) {
  if (!text) return {};
  if (length < 0) return std::u16string(text);
  return std::u16string(text, static_cast<std::size_t>(length));
}

// Gives the advance and not the inked width, so spaces at the end of the text count. The result
// depends on the font set in the context, so SelectFont has to run first.
double Width(cairo_t* cr, const std::u16string& text) {
  if (text.empty()) return 0;
  cairo_text_extents_t e;
  const std::string u = Utf8(text);
  cairo_text_extents(cr, u.c_str(), &e);
  return e.x_advance;
}

// Removes the hot-key marks: "&&" stays as "&"; with `show` the letter after
// a single "&" is remembered for underlining.
std::u16string StripPrefix(const std::u16string& s, int& underline) {
  std::u16string out;
  // Stays -1 when no letter is marked. The index refers to the stripped text: "&File && E&xit"
  // becomes "File & Exit" with underline 0, as only the first mark counts.
  underline = -1;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'&' && i + 1 < s.size()) {
      ++i;
      if (s[i] != u'&' && underline < 0) underline = static_cast<int>(out.size());
    } else if (s[i] == u'&') {
      // A lone "&" at the very end has no letter to mark and is dropped.
      continue;
    }
    out += s[i];
  }
  return out;
}

// Shortens a line to `avail` by the trimming rule.
std::u16string Trim(cairo_t* cr, std::u16string s, double avail, StringTrimming trimming, bool forceEllipsis) {
  const bool ellipsis = trimming == StringTrimmingEllipsisCharacter || trimming == StringTrimmingEllipsisWord ||
                        trimming == StringTrimmingEllipsisPath;
  const bool word = trimming == StringTrimmingWord || trimming == StringTrimmingEllipsisWord;
  if (trimming == StringTrimmingNone) return s;
  // With forceEllipsis a line that fits still goes on to get its mark, because text below it was
  // cut away.
  if (!forceEllipsis && Width(cr, s) <= avail) return s;
  if (trimming == StringTrimmingEllipsisPath) {
    // Keep the last part of the path and cut from its middle.
    const std::size_t slash = s.find_last_of(u"\\/");
    const std::u16string tail = slash == std::u16string::npos ? std::u16string() : s.substr(slash);
    // The tail keeps its slash and is never shortened. If the head runs empty, the result can
    // still be wider than avail. Without a slash the tail is empty and the text is cut from its
    // end.
    std::u16string head = s.substr(0, s.size() - tail.size());
    while (!head.empty() && Width(cr, head + kEllipsis + tail) > avail) head.pop_back();
    return head + kEllipsis + tail;
  }
  const std::u16string mark = ellipsis ? std::u16string(1, kEllipsis) : std::u16string();
  while (!s.empty() && Width(cr, s + mark) > avail) {
    if (word) {
      // Drops one word per round together with the spaces before it. A line without a space is
      // emptied at once, which leaves only the mark, if there is one.
      const std::size_t space = s.find_last_of(u' ');
      s.resize(space == std::u16string::npos ? 0 : space);
      while (!s.empty() && s.back() == u' ') s.pop_back();
    } else {
      s.pop_back();
    }
  }
  return s + mark;
}

// Breaks a paragraph into lines no wider than `avail`, at spaces where it can.
std::vector<std::u16string> Wrap(cairo_t* cr, const std::u16string& para, double avail) {
  std::vector<std::u16string> lines;
  std::size_t start = 0;
  while (start < para.size()) {
    std::size_t end = para.size();
    // Measures the whole rest first, so the last line of a paragraph skips the search below.
    if (Width(cr, para.substr(start)) > avail) {
      std::size_t fit = start, lastSpace = std::u16string::npos;
      // Grows the candidate by one unit until it is too wide. A space is noted when the text
      // before it fits, so the space itself may lie beyond avail.
      for (std::size_t i = start + 1; i <= para.size(); ++i) {
        if (Width(cr, para.substr(start, i - start)) > avail) break;
        fit = i;
        if (i < para.size() && para[i] == u' ') lastSpace = i;
      }
      // Without a usable space the word is split at the widest part that fits. At least one unit
      // is taken even if it is too wide, otherwise start would not advance and the loop would
      // never end.
      if (lastSpace != std::u16string::npos && lastSpace > start)
        end = lastSpace;
      else
        end = std::max(fit, start + 1);
    }
    // Spaces at the break belong to neither line: they are cut from this end and skipped before
    // the next start. LayOutText therefore has to search for each part to learn its position.
    std::u16string line = para.substr(start, end - start);
    while (!line.empty() && line.back() == u' ') line.pop_back();
    lines.push_back(line);
    start = end;
    while (start < para.size() && para[start] == u' ') ++start;
  }
  // An empty paragraph still yields one empty line, so blank lines in the text take up height.
  if (lines.empty()) lines.emplace_back();
  return lines;
}

}  // namespace

namespace orv::gdip {

std::string Utf8(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      // Joins a surrogate pair into one code point. D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
      // 0x1F600, which is written below as F0 9F 98 80.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      // A surrogate without its partner has no valid UTF-8 form and becomes the replacement
      // character.
      c = 0xFFFD;
    }
    if (c == 0) c = 0xFFFD;  // cairo ends its text at a NUL
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

void SelectFont(cairo_t* cr, const GpFont& font) {
  cairo_set_font_face(cr, font.Face());
  cairo_set_font_size(cr, font.PixelSize());
}

// Splits the text into paragraphs and lines, drops lines that do not fit the height, trims the
// rest to the width and then places them. Measuring, drawing and text paths share it, so they
// agree on line breaks and positions. The order matters: trimming needs to know which line is last
// after the cut, and alignment needs the trimmed widths. The context is left with the font
// selected.
TextLayout LayOutText(cairo_t* cr, const char16_t* text, int length, const GpFont& font, const GpRectF& layout,
                      const GpStringFormat* format) {
  static const GpStringFormat kDefault;
  const GpStringFormat& f = format ? *format : kDefault;
  SelectFont(cr, font);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  const double pad = font.PixelSize() * kLinePadEm;
  const double lineH = fe.height;
  const bool bounded = layout.Width > 0;
  // A width of zero or less means no limit, and then neither wrapping nor trimming takes place. A
  // box narrower than its two pads leaves zero room, not a negative one.
  const double avail = bounded ? std::max(0.0, layout.Width - 2 * pad) : 1e30;
  const bool wrap = bounded && !(f.flags & StringFormatFlagsNoWrap);

  // Paragraphs, then lines.
  const std::u16string all = Text(text, length);
  std::vector<TextLine> lines;
  // Counts units of the source text, so line breaks, carriage returns and hot-key marks are
  // included although they do not reach the lines.
  int consumed = 0;
  std::size_t start = 0;
  // The equal case gives empty text one line, and gives text that ends in a newline an empty last
  // line: "a\n" makes two lines.
  while (start <= all.size()) {
    std::size_t end = all.find(u'\n', start);
    if (end == std::u16string::npos) end = all.size();
    std::u16string para = all.substr(start, end - start);
    if (!para.empty() && para.back() == u'\r') para.pop_back();
    int underline = -1;
    if (f.hotkey != HotkeyPrefixNone) para = StripPrefix(para, underline);
    // Any mode but none strips the marks, but only the show mode keeps the position for
    // underlining.
    if (f.hotkey != HotkeyPrefixShow) underline = -1;
    const std::vector<std::u16string> parts = wrap ? Wrap(cr, para, avail) : std::vector<std::u16string>{para};
    int offset = 0;
    for (const std::u16string& part : parts) {
      TextLine line;
      line.text = part;
      // Turns the paragraph index into a line index. With "Open File" wrapped at the space and
      // underline 5, the search for "File" starts at 4 and finds it at 5, so its underline is 0.
      // Starting after the previous part keeps repeated words from matching an earlier line.
      const std::size_t at = para.find(part, offset);
      if (underline >= 0 && at != std::u16string::npos && underline >= static_cast<int>(at) &&
          underline < static_cast<int>(at + part.size()))
        line.underline = underline - static_cast<int>(at);
      if (at != std::u16string::npos) offset = static_cast<int>(at + part.size());
      lines.push_back(line);
    }
    consumed += static_cast<int>(end - start) + (end < all.size() ? 1 : 0);
    if (end >= all.size()) break;
    start = end + 1;
  }

  // Lines beyond the layout's height.
  TextLayout out;
  out.fitted = consumed;
  std::size_t visible = lines.size();
  if (layout.Height > 0 && lineH > 0) {
    const double n = layout.Height / lineH;
    // With the line limit only whole lines count, otherwise a partly visible last line is kept:
    // height 50 and line height 20 give 2 or 3. The small tolerance keeps rounding errors from
    // losing or adding a line when the height is an exact multiple.
    visible = static_cast<std::size_t>((f.flags & StringFormatFlagsLineLimit) ? std::floor(n + 1e-6) : std::ceil(n - 1e-6));
    visible = std::min(visible, lines.size());
  }
  const bool cut = visible < lines.size();
  if (cut) {
    // After a cut the count is rebuilt from the kept lines, before Trim shortens them.
    out.fitted = 0;
    for (std::size_t i = 0; i < visible; ++i) out.fitted += static_cast<int>(lines[i].text.size());
    lines.resize(visible);
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    TextLine& line = lines[i];
    if (bounded) {
      const bool last = i + 1 == lines.size();
      // Only the last kept line is forced to show an ellipsis after a cut. The comparison relies
      // on the ellipsis modes coming last in the enumeration.
      line.text = Trim(cr, line.text, avail, f.trimming, cut && last && f.trimming >= StringTrimmingEllipsisCharacter);
      // The marked letter may have been trimmed away, and ShowLines uses the index to take
      // substrings.
      if (line.underline >= static_cast<int>(line.text.size())) line.underline = -1;
    }
    line.width = Width(cr, line.text);
  }

  double maxW = 0;
  for (const TextLine& l : lines) maxW = std::max(maxW, l.width);
  const double boxW = lines.empty() ? 0 : maxW + 2 * pad;
  const double boxH = lines.size() * lineH;
  // On a bounded axis the size is aligned inside the room, on an unbounded one the origin itself
  // is the anchor. With origin 10, room 100 and size 40, centre gives 40 and far gives 70; without
  // bounds they give -10 and -30.
  auto place = [](StringAlignment a, double origin, double room, double size, bool boundedAxis) {
    if (boundedAxis) {
      if (a == StringAlignmentCenter) return origin + (room - size) / 2;
      if (a == StringAlignmentFar) return origin + room - size;
      return static_cast<double>(origin);
    }
    if (a == StringAlignmentCenter) return origin - size / 2;
    if (a == StringAlignmentFar) return origin - size;
    return static_cast<double>(origin);
  };
  const double top = place(f.lineAlign, layout.Y, layout.Height, boxH, layout.Height > 0);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    TextLine& l = lines[i];
    // The line is aligned together with both pads, then moved in by one, so the text starts inside
    // its padding.
    l.x = place(f.align, layout.X, layout.Width, l.width + 2 * pad, bounded) + pad;
    // cairo draws text from its baseline, which lies one ascent below the top of the line.
    l.baseline = top + i * lineH + fe.ascent;
  }
  out.lines = std::move(lines);
  out.box = GpRectF{static_cast<float>(place(f.align, layout.X, layout.Width, boxW, bounded)),
                    static_cast<float>(top), static_cast<float>(boxW), static_cast<float>(boxH)};
  // Clipping needs a limit on both axes, as a rectangle with no width or height would hide all the
  // text.
  out.clip = bounded && layout.Height > 0 && !(f.flags & StringFormatFlagsNoClip);
  out.clipRect = layout;
  return out;
}

}  // namespace orv::gdip

// Physical units are converted at a fixed 96 pixels per inch, so 12 points give 16 pixels and 300
// document units give 96. Units not listed pass through unchanged.
double GpFont::PixelSize() const {
  switch (unit) {
    case UnitPoint: return emSize * 96.0 / 72.0;
    case UnitInch: return emSize * 96.0;
    case UnitDocument: return emSize * 96.0 / 300.0;
    case UnitMillimeter: return emSize * 96.0 / 25.4;
    default: return emSize;
  }
}

// Style bits 1 and 2 take part in choosing the face. Bits 4 and 8 do not: ShowLines draws those as
// bars.
cairo_font_face_t* GpFont::Face() const { return orv::graphics::CairoFaceFor(installed, style & 1, style & 2); }

// ---- families and fonts ----------------------------------------------------------------
namespace {
// All lookups come before Make, so an unknown name allocates nothing. The family keeps the name
// that was asked for beside the resolved one, so GdipGetFamilyName returns the requested name even
// when another face stands in for it.
Status Family(const char16_t* name, bool generic, GpFontFamily** family) {
  if (!name) return InvalidParameter;
  if (!Started()) return GdiplusNotInitialized;
  if (!FontFamilyExists(name)) return FontFamilyNotFound;
  const Status s = Make(family);
  if (s != Ok) return s;
  (*family)->name = name;
  (*family)->installed = Utf8(ResolveFontFamily(String(name)));
  (*family)->generic = generic;
  return Ok;
}
}  // namespace

Status GdipCreateFontFamilyFromName(const char16_t* name, GpFontCollection*, GpFontFamily** family) {
  // Cleared before any check, so the caller holds null and not a stale pointer after a failure.
  if (family) *family = nullptr;
  if (!family) return InvalidParameter;
  return Family(name, false, family);
}
Status GdipDeleteFontFamily(GpFontFamily* family) {
  delete family;
  return Ok;
}
Status GdipGetGenericFontFamilySansSerif(GpFontFamily** family) { return Family(u"Microsoft Sans Serif", true, family); }
Status GdipGetGenericFontFamilySerif(GpFontFamily** family) { return Family(u"Times New Roman", true, family); }
Status GdipGetGenericFontFamilyMonospace(GpFontFamily** family) { return Family(u"Courier New", true, family); }
Status GdipGetFamilyName(const GpFontFamily* family, char16_t name[32], LANGID) {
  if (!family || !name) return InvalidParameter;
  // The buffer holds 32 units, so a longer name is cut to 31 to leave room for the terminator.
  const std::size_t n = std::min<std::size_t>(family->name.size(), 31);
  std::copy_n(family->name.begin(), n, name);
  name[n] = 0;
  return Ok;
}
Status GdipCreateFont(const GpFontFamily* family, float emSize, int style, Unit_ unit, GpFont** font) {
  if (font) *font = nullptr;
  // A size of zero or less has no usable glyphs, and the display unit is refused for fonts.
  if (!family || !font || emSize <= 0 || unit == UnitDisplay) return InvalidParameter;
  const Status s = Make(font);
  if (s != Ok) return s;
  (*font)->familyName = family->name;
  (*font)->installed = family->installed;
  (*font)->emSize = emSize;
  (*font)->style = style;
  (*font)->unit = unit;
  return Ok;
}
Status GdipDeleteFont(GpFont* font) {
  delete font;
  return Ok;
}
Status GdipGetFontSize(GpFont* font, float* size) {
  if (!font || !size) return InvalidParameter;
  *size = font->emSize;
  return Ok;
}

// ---- string formats ----------------------------------------------------------------
Status GdipCreateStringFormat(int flags, LANGID language, GpStringFormat** format) {
  const Status s = Make(format);
  // The new object is touched only if Make succeeded, and a failure is passed on unchanged.
  if (s == Ok) (*format)->flags = flags, (*format)->language = language;
  return s;
}
Status GdipCloneStringFormat(const GpStringFormat* format, GpStringFormat** clone) {
  if (!format) return InvalidParameter;
  return Make(clone, *format);
}
Status GdipDeleteStringFormat(GpStringFormat* format) {
  delete format;
  return Ok;
}
// Defines a setter and getter pair for one field. The valid expression is pasted into the setter
// and can therefore refer to its value parameter. A rejected value leaves the field as it was.
#define ORV_FORMAT_FIELD(Set, Get, Type, field, valid)              \
  Status Set(GpStringFormat* format, Type value) {                  \
    if (!format || !(valid)) return InvalidParameter;               \
    format->field = value;                                          \
    return Ok;                                                      \
  }                                                                 \
  Status Get(GpStringFormat* format, Type* value) {                 \
    if (!format || !value) return InvalidParameter;                 \
    *value = format->field;                                         \
    return Ok;                                                      \
  }
// The range checks rely on the enumerators being contiguous between the two named ends. Flags use
// a plain true, so any combination of bits is stored.
ORV_FORMAT_FIELD(GdipSetStringFormatAlign, GdipGetStringFormatAlign, StringAlignment, align,
                 value >= StringAlignmentNear && value <= StringAlignmentFar)
ORV_FORMAT_FIELD(GdipSetStringFormatLineAlign, GdipGetStringFormatLineAlign, StringAlignment, lineAlign,
                 value >= StringAlignmentNear && value <= StringAlignmentFar)
ORV_FORMAT_FIELD(GdipSetStringFormatTrimming, GdipGetStringFormatTrimming, StringTrimming, trimming,
                 value >= StringTrimmingNone && value <= StringTrimmingEllipsisPath)
ORV_FORMAT_FIELD(GdipSetStringFormatFlags, GdipGetStringFormatFlags, int, flags, true)
ORV_FORMAT_FIELD(GdipSetStringFormatHotkeyPrefix, GdipGetStringFormatHotkeyPrefix, int, hotkey,
                 value >= HotkeyPrefixNone && value <= HotkeyPrefixHide)
#undef ORV_FORMAT_FIELD

// ---- measuring and drawing --------------------------------------------------------------
namespace {
// A context for measuring when the graphics has none to lend.
struct Measurer {
  // The surface must stay declared before the context, because members are initialised in
  // declaration order and cairo_create needs it. One pixel is enough, since only extents and paths
  // are taken from this context and nothing is painted.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(s);
  ~Measurer() {
    // The context is released before the surface it was created on.
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }
};
}  // namespace

Status GdipMeasureString(GpGraphics* graphics, const char16_t* text, int length, const GpFont* font,
                         const GpRectF* layout, const GpStringFormat* format, GpRectF* box, int* codepointsFitted,
                         int* linesFilled) {
  if (!graphics || !text || !font || !layout || !box) return InvalidParameter;
  // Measuring runs on a fresh context with an identity matrix, so the box is in the units of the
  // layout rectangle whatever transform the graphics has. The graphics is only checked for null.
  Measurer m;
  const TextLayout t = LayOutText(m.cr, text, length, *font, *layout, format);
  *box = t.box;
  // Both counts are optional, and a null pointer simply skips them.
  if (codepointsFitted) *codepointsFitted = t.fitted;
  if (linesFilled) *linesFilled = static_cast<int>(t.lines.size());
  return Ok;
}

namespace {
cairo_antialias_t TextAntialias(TextRenderingHint hint) {
  // The two single-bit hints turn smoothing off, and every other hint gets grey smoothing.
  return hint == TextRenderingHintSingleBitPerPixel || hint == TextRenderingHintSingleBitPerPixelGridFit
             ? CAIRO_ANTIALIAS_NONE
             : CAIRO_ANTIALIAS_GRAY;
}
}  // namespace

Status GdipDrawString(GpGraphics* graphics, const char16_t* text, int length, const GpFont* font,
                      const GpRectF* layout, const GpStringFormat* format, const GpBrush* brush) {
  if (!graphics || !text || !font || !layout || !brush) return InvalidParameter;
  Measurer m;
  // Uses the same layout call as GdipMeasureString, so equal arguments give the same lines and
  // box.
  const TextLayout t = LayOutText(m.cr, text, length, *font, *layout, format);
  return DrawTextLayout(graphics, t, *font, *brush);
}

namespace orv::gdip {
// Draws with the source and matrix already set in the context. The clip, font and options set here
// stay in force afterwards, so a caller that needs the old state has to save and restore it around
// the call.
void ShowLines(cairo_t* cr, const TextLayout& t, const GpFont& font, TextRenderingHint hint) {
  if (t.clip) {
    cairo_rectangle(cr, t.clipRect.X, t.clipRect.Y, t.clipRect.Width, t.clipRect.Height);
    cairo_clip(cr);
  }
  SelectFont(cr, font);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, TextAntialias(hint));
  // Keeps glyph advances from being rounded to whole pixels.
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, options);
  // cairo_set_font_options copies the values, so the options can be released at once.
  cairo_font_options_destroy(options);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  // Bars are about a fourteenth of the font size and at least one unit thick: size 28 gives 2,
  // size 12 gives 1.
  const double thickness = std::max(1.0, std::round(font.PixelSize() / 14));
  for (const TextLine& l : t.lines) {
    const std::string u = Utf8(l.text);
    cairo_move_to(cr, l.x, l.baseline);
    cairo_show_text(cr, u.c_str());
    // The top edge is rounded so that a bar does not blur over two pixel rows when the matrix has
    // no scaling or fractional offset.
    auto bar = [&](double x, double w, double y) {
      cairo_rectangle(cr, x, std::round(y), w, thickness);
      cairo_fill(cr);
    };
    // Halfway into the descent, but at least one unit below the baseline. The style underline and
    // the hot-key mark share this height.
    const double under = l.baseline + std::max(1.0, fe.descent / 2);
    if (font.style & 4) bar(l.x, l.width, under);
    if (font.style & 8) bar(l.x, l.width, l.baseline - fe.ascent / 3);
    if (l.underline >= 0) {
      // The letter's extent is the difference between the widths of the text before it and of the
      // text up to and including it. For index 0 the first width is zero.
      const double x0 = Width(cr, l.text.substr(0, l.underline));
      const double x1 = Width(cr, l.text.substr(0, l.underline + 1));
      bar(l.x + x0, x1 - x0, under);
    }
  }
}
}  // namespace orv::gdip

// ---- text as a path ------------------------------------------------------------------
Status GdipAddPathString(GpPath* path, const char16_t* text, int length, const GpFontFamily* family, int style,
                         float emSize, const GpRectF* layout, const GpStringFormat* format) {
  if (!path || !text || !layout) return InvalidParameter;
  GpFont font;
  GpFontFamily* generic = nullptr;
  if (!family) {
    // A null family falls back to the generic sans serif, which this function owns and has to
    // delete. A family passed in stays with the caller.
    const Status s = GdipGetGenericFontFamilySansSerif(&generic);
    if (s != Ok) return s;
    family = generic;
  }
  font.familyName = family->name;
  font.installed = family->installed;
  font.emSize = emSize;
  font.style = style;
  // PixelSize returns world units unchanged, so emSize is taken directly in the units of the path.
  font.unit = UnitWorld;
  // Done once the names are in the font. It is a null delete, and so harmless, when the caller
  // gave the family.
  delete generic;
  Measurer m;
  const TextLayout t = LayOutText(m.cr, text, length, font, *layout, format);
  // Starts from an empty path, then gathers the outlines of all lines in one path so that a single
  // copy fetches them.
  cairo_new_path(m.cr);
  for (const TextLine& l : t.lines) {
    const std::string u = Utf8(l.text);
    cairo_move_to(m.cr, l.x, l.baseline);
    cairo_text_path(m.cr, u.c_str());
  }
  cairo_path_t* p = cairo_copy_path(m.cr);
  // The path now holds more than an ellipse, and the added text leaves no figure open for later
  // segments to join.
  path->ellipseOnly = false;
  path->figureOpen = false;
  // cairo stores each segment as a header followed by its points, and the header's length counts
  // both, so adding it leads to the next header.
  for (int i = 0; i < p->num_data; i += p->data[i].header.length) {
    const cairo_path_data_t& d = p->data[i];
    // k counts from the header, so the first point is 1. Points and types are pushed together to
    // keep the two arrays the same length.
    auto pt = [&](int k, BYTE type) {
      path->points.push_back(GpPointF{static_cast<float>(p->data[i + k].point.x), static_cast<float>(p->data[i + k].point.y)});
      path->types.push_back(type);
    };
    switch (d.header.type) {
      case CAIRO_PATH_MOVE_TO: pt(1, 0); break;
      case CAIRO_PATH_LINE_TO: pt(1, 1); break;
      // A curve adds its two control points and its end point, all with type 3. Its start is the
      // point already in the path.
      case CAIRO_PATH_CURVE_TO: pt(1, 3), pt(2, 3), pt(3, 3); break;
      case CAIRO_PATH_CLOSE_PATH:
        // Closing adds no point but sets a flag on the last one, turning a line's 1 into 0x81 or a
        // curve's 3 into 0x83. The check guards against a close with no point before it.
        if (!path->types.empty()) path->types.back() |= 0x80;
        break;
    }
  }
  cairo_path_destroy(p);
  return Ok;
}

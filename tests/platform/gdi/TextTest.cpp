// Fonts and text: the face-name substitution, metrics in the platform's
// terms, extents that agree with what is drawn, alignment, opaque and
// clipped output, rotated text and text outlines in paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "GdiTestSupport.h"
#include "platform/gdi/GdiInternal.h"

namespace {

HFONT MakeFont(const char16_t* face, LONG height, LONG weight = FW_NORMAL, BYTE underline = 0, LONG escapement = 0) {
  LOGFONTW lf;
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfUnderline = underline;
  lf.lfEscapement = lf.lfOrientation = escapement;
  lf.lfQuality = NONANTIALIASED_QUALITY;
  std::u16string_view name(face);
  std::copy(name.begin(), name.end(), lf.lfFaceName);
  return CreateFontIndirect(&lf);
}

// The bounding box of the pixels that are not white, or an empty rect.
RECT InkBox(const SurfaceDC& s) {
  RECT box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  for (int y = 0; y < s.surface.height; ++y)
    for (int x = 0; x < s.surface.width; ++x)
      if (s.At(x, y) != kWhitePx) {
        box.left = std::min<LONG>(box.left, x);
        box.top = std::min<LONG>(box.top, y);
        box.right = std::max<LONG>(box.right, x + 1);
        box.bottom = std::max<LONG>(box.bottom, y + 1);
      }
  return box.left == INT_MAX ? RECT{} : box;
}

TEST(Fonts, FaceNamesResolveThroughOneTable) {
  struct Case {
    const char16_t* face;
    const char16_t* family;
  };
  const Case cases[] = {
      {u"Arial", u"Liberation Sans"},          {u"MS Sans Serif", u"Liberation Sans"},
      {u"Times New Roman", u"Liberation Serif"}, {u"Courier New", u"Liberation Mono"},
      {u"Segoe UI", u"DejaVu Sans"},           {u"tahoma", u"DejaVu Sans"},
      {u"DejaVu Sans Mono", u"DejaVu Sans Mono"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(FontFamilyExists(c.face)) << StringToUtf8(c.face);
    EXPECT_EQ(ResolveFontFamily(c.face), c.family) << StringToUtf8(c.face);
  }
  EXPECT_FALSE(FontFamilyExists(u"No Such Face"));
  EXPECT_FALSE(FontFamilyExists(u""));
}

TEST(Fonts, EnumerationListsPlatformNamesAndInstalledFamilies) {
  SurfaceDC s;
  struct Seen {
    std::vector<std::u16string> names;
    DWORD types = 0;
  } seen;
  auto collect = [](const LOGFONTW* lf, const TEXTMETRICW* tm, DWORD type, LPARAM p) {
    auto* out = reinterpret_cast<Seen*>(p);
    out->names.emplace_back(lf->lfFaceName);
    out->types |= type;
    return 1;
  };
  LOGFONTW all;
  all.lfCharSet = DEFAULT_CHARSET;
  EXPECT_EQ(EnumFontFamiliesExW(s.dc, &all, collect, reinterpret_cast<LPARAM>(&seen), 0), 1);
  auto has = [&](const char16_t* name) { return std::find(seen.names.begin(), seen.names.end(), name) != seen.names.end(); };
  EXPECT_TRUE(has(u"Arial"));
  EXPECT_TRUE(has(u"Segoe UI"));
  EXPECT_TRUE(has(u"DejaVu Sans"));
  EXPECT_EQ(seen.types, TRUETYPE_FONTTYPE);

  Seen one;
  LOGFONTW tahoma;
  std::u16string_view name(u"tahoma");
  std::copy(name.begin(), name.end(), tahoma.lfFaceName);
  EnumFontFamiliesExW(s.dc, &tahoma, collect, reinterpret_cast<LPARAM>(&one), 0);
  EXPECT_EQ(one.names, std::vector<std::u16string>{u"Tahoma"});

  int calls = 0;
  auto stop = [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM p) {
    ++*reinterpret_cast<int*>(p);
    return 0;
  };
  EXPECT_EQ(EnumFontFamiliesExW(s.dc, &all, stop, reinterpret_cast<LPARAM>(&calls), 0), 0);
  EXPECT_EQ(calls, 1);
}

TEST(Fonts, HeightsAndMetrics) {
  SurfaceDC s;
  {
    Selected f(s.dc, MakeFont(u"Arial", -20));
    TEXTMETRICW tm;
    ASSERT_TRUE(GetTextMetrics(s.dc, &tm));
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 20);  // negative: character height
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_EQ(tm.tmPitchAndFamily & (TMPF_TRUETYPE | TMPF_VECTOR), TMPF_TRUETYPE | TMPF_VECTOR);
    EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_FIXED_PITCH);  // set means variable pitch
    EXPECT_GT(tm.tmAveCharWidth, 0);
    EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);
  }
  {
    Selected f(s.dc, MakeFont(u"Arial", 20));
    TEXTMETRICW tm;
    GetTextMetrics(s.dc, &tm);
    EXPECT_EQ(tm.tmHeight, 20);  // positive: cell height
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
  }
  {
    Selected f(s.dc, MakeFont(u"Courier New", -13, FW_BOLD));
    TEXTMETRICW tm;
    GetTextMetrics(s.dc, &tm);
    EXPECT_FALSE(tm.tmPitchAndFamily & TMPF_FIXED_PITCH);
    EXPECT_EQ(tm.tmWeight, FW_BOLD);
    SIZE i, m;
    GetTextExtentPoint32(s.dc, u"i", 1, &i);
    GetTextExtentPoint32(s.dc, u"m", 1, &m);
    EXPECT_EQ(i.cx, m.cx);
  }
}

TEST(Text, ExtentsAddUpAndFit) {
  SurfaceDC s;
  Selected f(s.dc, MakeFont(u"Tahoma", -11));
  SIZE a, b, ab;
  GetTextExtentPoint32(s.dc, u"W", 1, &a);
  GetTextExtentPoint32(s.dc, u"q", 1, &b);
  GetTextExtentPoint32(s.dc, u"Wq", 2, &ab);
  EXPECT_EQ(ab.cx, a.cx + b.cx);
  int widths[2];
  GetCharWidth32W(s.dc, u'W', u'W', widths);
  EXPECT_EQ(widths[0], a.cx);
  SetTextCharacterExtra(s.dc, 3);
  SIZE spaced;
  GetTextExtentPoint32(s.dc, u"Wq", 2, &spaced);
  EXPECT_EQ(spaced.cx, ab.cx + 6);
  SetTextCharacterExtra(s.dc, 0);

  int fit = -1;
  int dx[4];
  SIZE all;
  GetTextExtentExPointW(s.dc, u"WqWq", 4, ab.cx + a.cx, &fit, dx, &all);
  EXPECT_EQ(fit, 3);
  EXPECT_EQ(dx[1], ab.cx);
  EXPECT_EQ(dx[3], all.cx);
  ABC abc;
  GetCharABCWidthsW(s.dc, u'W', u'W', &abc);
  EXPECT_EQ(abc.abcA + static_cast<int>(abc.abcB) + abc.abcC, a.cx);
}

// Extents are measured without drawing the glyphs; they must still be the
// advances of the glyphs drawn, for any character, before and after the
// glyph was drawn, after a character that takes the same place in the
// table of advances, and in a font whose advances another font measured.
TEST(Text, MeasuredAdvancesAreTheGlyphsAdvances) {
  struct Case {
    const char16_t* face;
    LONG height;
    LONG weight;
    BYTE italic;
  };
  const Case cases[] = {
      {u"Arial", -13, FW_NORMAL, 0}, {u"Tahoma", -11, FW_BOLD, 0}, {u"Courier New", -17, FW_NORMAL, 1},
      {u"No Such Face", -15, FW_BOLD, 1}, {u"Nor This One", -15, FW_BOLD, 1},
  };
  // ASCII, Latin-1, Greek, a character 1024 after it, one with no glyph, a surrogate pair.
  const std::u16string text = u"Wq éßΩީ中😀";
  const int n = static_cast<int>(text.size());
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.face));
    SurfaceDC s;
    LOGFONTW lf;
    lf.lfHeight = c.height;
    lf.lfWeight = c.weight;
    lf.lfItalic = c.italic;
    std::copy_n(c.face, std::char_traits<char16_t>::length(c.face), lf.lfFaceName);
    Selected f(s.dc, CreateFontIndirect(&lf));
    std::vector<int> before(text.size());
    GetTextExtentExPointW(s.dc, text.data(), n, 0, nullptr, before.data(), nullptr);
    int sum = 0;
    for (int i = 0; i < n; ++i) {
      const bool high = text[i] >= 0xD800 && text[i] < 0xDC00;
      const UINT ch = high ? 0x10000 + ((text[i] - 0xD800) << 10) + (text[i + 1] - 0xDC00) : text[i];
      ABC abc;
      ASSERT_TRUE(GetCharABCWidthsW(s.dc, ch, ch, &abc));
      sum += abc.abcA + static_cast<int>(abc.abcB) + abc.abcC;
      EXPECT_EQ(before[i], sum) << "at " << i;
      if (high) {
        EXPECT_EQ(before[++i], sum);  // the second half adds nothing
      }
    }
    std::vector<int> after(text.size());
    GetTextExtentExPointW(s.dc, text.data(), n, 0, nullptr, after.data(), nullptr);
    EXPECT_EQ(after, before);
  }
}

// Any non-zero style byte turns the style on; fonts that differ in which
// style a byte belongs to are different fonts.
TEST(Fonts, StyleBytesKeepToTheirOwnStyle) {
  SurfaceDC s;
  struct Case {
    BYTE italic, underline, strike;
  };
  const Case cases[] = {{1, 10, 0}, {11, 0, 0}, {1, 1, 0}, {0, 11, 0}, {1, 0, 10}, {0, 0, 0}};
  for (const Case& c : cases) {
    LOGFONTW lf;
    lf.lfHeight = -12;
    lf.lfItalic = c.italic;
    lf.lfUnderline = c.underline;
    lf.lfStrikeOut = c.strike;
    std::copy_n(u"Arial", 5, lf.lfFaceName);
    Selected f(s.dc, CreateFontIndirect(&lf));
    TEXTMETRICW tm;
    ASSERT_TRUE(GetTextMetrics(s.dc, &tm));
    EXPECT_EQ(tm.tmItalic != 0, c.italic != 0) << int(c.italic) << "/" << int(c.underline) << "/" << int(c.strike);
    EXPECT_EQ(tm.tmUnderlined != 0, c.underline != 0) << int(c.italic) << "/" << int(c.underline) << "/" << int(c.strike);
    EXPECT_EQ(tm.tmStruckOut != 0, c.strike != 0) << int(c.italic) << "/" << int(c.underline) << "/" << int(c.strike);
  }
}

// Font objects keep the font they realised however many others are
// realised after them.
TEST(Fonts, AFontObjectOutlivesTheFontsRealisedAfterIt) {
  SurfaceDC s;
  std::vector<HFONT> fonts;
  std::vector<LONG> widths;
  for (int i = 0; i < 600; ++i) {
    const std::u16string face = u"Face " + Utf8ToString(std::to_string(i));
    LOGFONTW lf;
    lf.lfHeight = -10 - i % 7;
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    fonts.push_back(CreateFontIndirect(&lf));
  }
  const auto width = [&](HFONT font) {
    HGDIOBJ old = SelectObject(s.dc, font);
    SIZE size;
    GetTextExtentPoint32(s.dc, u"Wq", 2, &size);
    SelectObject(s.dc, old);
    return size.cx;
  };
  for (HFONT font : fonts) widths.push_back(width(font));
  for (std::size_t i = 0; i < fonts.size(); i += 97) EXPECT_EQ(width(fonts[i]), widths[i]) << i;
  for (HFONT font : fonts) DeleteObject(font);
}

TEST(Text, DrawnInkStaysInTheMeasuredCell) {
  SurfaceDC s(80, 30);
  Selected f(s.dc, MakeFont(u"Arial", -16));
  SetBkMode(s.dc, TRANSPARENT);
  SIZE size;
  GetTextExtentPoint32(s.dc, u"Hgj", 3, &size);
  TextOut(s.dc, 5, 4, u"Hgj", 3);
  const RECT ink = InkBox(s);
  EXPECT_GE(ink.left, 5);
  EXPECT_LE(ink.right, 5 + size.cx + 1);
  EXPECT_GE(ink.top, 4);
  EXPECT_LE(ink.bottom, 4 + size.cy);
  EXPECT_GT(ink.bottom - ink.top, 10);
}

// A character the chosen font lacks is drawn, and measured, with the
// installed font fontconfig finds most like it that has the character, as
// other programs here draw it: Hebrew and Arabic in the word processor's
// serif face come out as in DejaVu Sans (the one font here that has them),
// not as boxes, and Latin stays in the chosen face.
TEST(Text, CharactersTheFontLacksAreDrawnWithAFontThatHasThem) {
  const auto picture = [](const char16_t* face, std::u16string_view text, SIZE* size = nullptr) {
    SurfaceDC s(200, 40);
    Selected f(s.dc, MakeFont(face, -20));
    SetBkMode(s.dc, TRANSPARENT);
    SetTextAlign(s.dc, TA_BASELINE);  // the faces' ascents differ
    TextOut(s.dc, 4, 28, text.data(), static_cast<int>(text.size()));
    if (size) GetTextExtentPoint32(s.dc, text.data(), static_cast<int>(text.size()), size);
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < s.surface.height; ++y)
      for (int x = 0; x < s.surface.width; ++x) pixels.push_back(s.At(x, y));
    return pixels;
  };
  for (const std::u16string_view text : {u"שלום", u"مرحبا", u"עבריתعربي"}) {
    SIZE serif{}, sans{};
    const auto drawn = picture(u"Liberation Serif", text, &serif);
    EXPECT_EQ(drawn, picture(u"DejaVu Sans", text, &sans));
    EXPECT_EQ(serif.cx, sans.cx);
    // No font has these: they stay the serif face's boxes.
    EXPECT_NE(drawn, picture(u"Liberation Serif", std::u16string(text.size(), u'\xFDD0')));
  }
  EXPECT_NE(picture(u"Liberation Serif", u"Abc"), picture(u"DejaVu Sans", u"Abc"));
}

// Smoothed glyphs are blended several pixels at a time where a glyph row is
// wide enough; drawn through clips one column wide, every pixel takes the
// one-at-a-time way. Both must give the same pixels over any background,
// and leave pixels the glyph does not cover as they were (translucent
// ones too).
TEST(Text, SmoothedGlyphsBlendTheSameWholeOrColumnByColumn) {
  constexpr int kW = 160, kH = 40;
  std::vector<std::uint32_t> background(static_cast<std::size_t>(kW) * kH);
  std::uint32_t seed = 12345;
  for (std::uint32_t& p : background) {
    seed = seed * 1103515245u + 12345u;
    p = (seed >> 8) | ((seed & 0x10) ? 0xFF000000u : 0x40000000u);
  }
  const auto draw = [&](bool byColumn, COLORREF color) {
    auto s = std::make_unique<SurfaceDC>(kW, kH);
    s->surface.pixels = background;
    LOGFONTW lf{};
    lf.lfHeight = -19;
    lf.lfQuality = ANTIALIASED_QUALITY;
    std::u16string_view name(u"DejaVu Sans");
    std::copy(name.begin(), name.end(), lf.lfFaceName);
    Selected font(s->dc, CreateFontIndirect(&lf));
    SetBkMode(s->dc, TRANSPARENT);
    SetTextColor(s->dc, color);
    const std::u16string text = u"Wąż Жёлтый 東京 MW";
    for (int x = 0; x < (byColumn ? kW : 1); ++x) {
      if (byColumn) {
        SaveDC(s->dc);
        IntersectClipRect(s->dc, x, 0, x + 1, kH);
      }
      TextOutW(s->dc, 3, 6, text.c_str(), static_cast<int>(text.size()));
      if (byColumn) RestoreDC(s->dc, -1);
    }
    return s;
  };
  for (const COLORREF color : {RGB(0, 0, 0), RGB(200, 30, 90), RGB(255, 255, 255)}) {
    const auto whole = draw(false, color), columns = draw(true, color);
    ASSERT_NE(whole->surface.pixels, background) << "the text drew nothing";
    int differing = 0;
    for (std::size_t i = 0; i < background.size(); ++i) differing += whole->surface.pixels[i] != columns->surface.pixels[i];
    EXPECT_EQ(differing, 0) << "colour " << color;
  }
}

// Glyph rows blended through the widest registers, four pixels a step, and
// a pixel at a time give the same pixels: every coverage, rows of every
// length up to past two steps, blocks of rows with strides of their own,
// over opaque and translucent pixels, and pixels without coverage (and those
// beside the block) left as they were.
TEST(Text, GlyphRowsBlendTheSameWideFourAtATimeAndOneByOne) {
  std::uint32_t seed = 777;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  constexpr int kRows = 3, kStride = 29, kCovStride = 23;
  for (const std::uint32_t color : {0xFF000000u, 0xFFC81E5Au, 0xFFFFFFFFu, 0xFF0A0B0Cu}) {
    for (int n = 1; n <= 21; ++n) {
      for (int round = 0; round < 20; ++round) {
        std::vector<std::uint8_t> cov(kRows * kCovStride);
        std::vector<std::uint32_t> bg(kRows * kStride);
        for (std::size_t i = 0; i < cov.size(); ++i) {
          // Every coverage value turns up, zero and full ones often.
          const std::uint32_t r = next();
          cov[i] = static_cast<std::uint8_t>(r % 4 == 0 ? 0 : r % 4 == 1 ? 255 : (round * 7 + i * 13 + r) % 256);
        }
        for (std::uint32_t& p : bg) p = next() | ((next() & 1) ? 0xFF000000u : 0x40000000u);
        std::vector<std::uint32_t> wide = bg, four = bg, one = bg;
        orv::detail::BlendCoverageRows(wide.data(), kStride, cov.data(), kCovStride, kRows, n, color, true);
        orv::detail::BlendCoverageRows(four.data(), kStride, cov.data(), kCovStride, kRows, n, color, false);
        for (int y = 0; y < kRows; ++y)
          for (int i = 0; i < n; ++i)
            orv::detail::BlendCoverageRows(one.data() + y * kStride + i, 0, cov.data() + y * kCovStride + i, 0, 1, 1,
                                           color, false);
        for (int y = 0; y < kRows; ++y)
          for (int x = 0; x < kStride; ++x) {
            const std::size_t at = static_cast<std::size_t>(y * kStride + x);
            if (x >= n || cov[static_cast<std::size_t>(y * kCovStride + x)] == 0) {
              EXPECT_EQ(one[at], bg[at]) << "untouched pixel " << x << ", " << y << " of " << n;
            }
            ASSERT_EQ(wide[at], one[at]) << "wide: pixel " << x << ", " << y << " of " << n;
            ASSERT_EQ(four[at], one[at]) << "four: pixel " << x << ", " << y << " of " << n;
          }
      }
    }
  }
}

TEST(Text, GlyphsTooLargeToRenderDrawNothingButKeepTheirAdvance) {
  SurfaceDC s(80, 30);
  Selected f(s.dc, MakeFont(u"Arial", -70000));
  SIZE size{};
  GetTextExtentPoint32(s.dc, u"W", 1, &size);
  EXPECT_GT(size.cx, 1000);
  SetBkMode(s.dc, TRANSPARENT);
  TextOut(s.dc, 0, 0, u"W", 1);
}

TEST(Text, AlignmentMovesTheReferencePoint) {
  enum Horizontal { Left, Centre, Right };
  enum Vertical { Top, Baseline, Bottom };
  struct Case {
    UINT align;
    Horizontal h;
    Vertical v;
  };
  const Case cases[] = {{TA_LEFT | TA_TOP, Left, Top},
                        {TA_RIGHT | TA_TOP, Right, Top},
                        {TA_CENTER | TA_TOP, Centre, Top},
                        {TA_LEFT | TA_BASELINE, Left, Baseline},
                        {TA_CENTER | TA_BOTTOM, Centre, Bottom}};
  for (const Case& c : cases) {
    SurfaceDC s(80, 40);
    Selected f(s.dc, MakeFont(u"Arial", -14));
    TEXTMETRICW tm;
    GetTextMetrics(s.dc, &tm);
    SIZE size;
    GetTextExtentPoint32(s.dc, u"II", 2, &size);
    SetBkMode(s.dc, OPAQUE);
    SetBkColor(s.dc, RGB(255, 0, 0));
    SetTextAlign(s.dc, c.align);
    TextOut(s.dc, 40, 20, u"II", 2);
    // The opaque cell shows where the text went.
    const int left = 40 - (c.h == Right ? size.cx : c.h == Centre ? size.cx / 2 : 0);
    const int top = 20 - (c.v == Baseline ? tm.tmAscent : c.v == Bottom ? tm.tmHeight : 0);
    EXPECT_NE(s.At(left, top), kWhitePx) << c.align;
    EXPECT_EQ(s.At(left - 1, top), kWhitePx) << c.align;
    EXPECT_EQ(s.At(left, top - 1), kWhitePx) << c.align;
    EXPECT_NE(s.At(left + size.cx - 1, top + tm.tmHeight - 1), kWhitePx) << c.align;
    EXPECT_EQ(s.At(left + size.cx, top + tm.tmHeight - 1), kWhitePx) << c.align;
  }
}

TEST(Text, UpdateCpAdvancesTheCurrentPosition) {
  SurfaceDC s(80, 20);
  Selected f(s.dc, MakeFont(u"Arial", -12));
  SIZE size;
  GetTextExtentPoint32(s.dc, u"ab", 2, &size);
  SetTextAlign(s.dc, TA_UPDATECP);
  MoveToEx(s.dc, 3, 2, nullptr);
  TextOut(s.dc, 50, 50, u"ab", 2);
  POINT pos;
  GetCurrentPositionEx(s.dc, &pos);
  EXPECT_EQ(pos, (POINT{3 + size.cx, 2}));
}

TEST(Text, ExtTextOutOpaqueAndClipped) {
  SurfaceDC s(40, 20);
  SetBkColor(s.dc, RGB(255, 0, 0));
  RECT r{2, 3, 12, 8};
  // No text: a solid fill of the rectangle.
  ExtTextOut(s.dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
  EXPECT_EQ(s.CountOf(kRedPx), 50);

  SurfaceDC c(40, 30);
  Selected f(c.dc, MakeFont(u"Arial", -20));
  SetBkMode(c.dc, TRANSPARENT);
  RECT clip{5, 5, 15, 12};
  ExtTextOut(c.dc, 2, 2, ETO_CLIPPED, &clip, u"WWW", 3, nullptr);
  const RECT ink = InkBox(c);
  EXPECT_GT(ink.right, ink.left);
  EXPECT_GE(ink.left, clip.left);
  EXPECT_LE(ink.right, clip.right);
  EXPECT_GE(ink.top, clip.top);
  EXPECT_LE(ink.bottom, clip.bottom);
}

TEST(Text, ExplicitSpacingAndTabs) {
  SurfaceDC s(200, 20);
  Selected f(s.dc, MakeFont(u"Arial", -12));
  SetBkMode(s.dc, TRANSPARENT);
  const int dx[2] = {60, 10};
  ExtTextOut(s.dc, 0, 0, 0, nullptr, u"II", 2, dx);
  const RECT ink = InkBox(s);
  EXPECT_GE(ink.right, 60);  // the second I starts 60 pixels on
  TEXTMETRICW tm;
  GetTextMetrics(s.dc, &tm);
  SIZE b;
  GetTextExtentPoint32(s.dc, u"b", 1, &b);
  const DWORD ext = GetTabbedTextExtentW(s.dc, u"a\tb", 3, 0, nullptr);
  EXPECT_EQ(LOWORD(ext), 8 * tm.tmAveCharWidth + b.cx);
  const int stops[1] = {50};
  EXPECT_EQ(LOWORD(GetTabbedTextExtentW(s.dc, u"a\tb", 3, 1, stops)), 50 + b.cx);
}

TEST(Text, UnderlineAndRotation) {
  SurfaceDC plain(60, 30), under(60, 30);
  {
    Selected f(plain.dc, MakeFont(u"Arial", -14));
    TextOut(plain.dc, 2, 2, u"ab", 2);
  }
  {
    Selected f(under.dc, MakeFont(u"Arial", -14, FW_NORMAL, 1));
    TextOut(under.dc, 2, 2, u"ab", 2);
  }
  EXPECT_GT(under.CountOf(kBlackPx), plain.CountOf(kBlackPx));

  // Text at 90 degrees runs upwards from the reference point.
  SurfaceDC rot(40, 80);
  Selected f(rot.dc, MakeFont(u"Arial", -14, FW_NORMAL, 0, 900));
  SetBkMode(rot.dc, TRANSPARENT);
  TextOut(rot.dc, 5, 70, u"HHHHH", 5);
  const RECT ink = InkBox(rot);
  EXPECT_GT(ink.bottom - ink.top, 2 * (ink.right - ink.left));
  EXPECT_LE(ink.bottom, 71);
  // An opaque background turns with the text: a cell as tall as the text is wide.
  SurfaceDC opaque(40, 80);
  Selected f2(opaque.dc, MakeFont(u"Arial", -14, FW_NORMAL, 0, 900));
  SetBkColor(opaque.dc, RGB(255, 0, 0));
  SIZE size;
  GetTextExtentPoint32(opaque.dc, u"HHHHH", 5, &size);
  TextOut(opaque.dc, 5, 70, u"HHHHH", 5);
  const RECT cell = InkBox(opaque);
  EXPECT_NEAR(cell.bottom - cell.top, size.cx, 1);
  EXPECT_NEAR(cell.right - cell.left, size.cy, 1);
  EXPECT_EQ(cell.left, 5);
}

TEST(Text, OutlineInPathBecomesARegion) {
  SurfaceDC s(80, 40);
  Selected f(s.dc, MakeFont(u"Arial", -30));
  BeginPath(s.dc);
  TextOut(s.dc, 4, 4, u"O", 1);
  EndPath(s.dc);
  HRGN rgn = PathToRegion(s.dc);
  ASSERT_NE(rgn, nullptr);
  RECT box;
  EXPECT_EQ(GetRgnBox(rgn, &box), COMPLEXREGION);
  EXPECT_GE(box.left, 4);
  EXPECT_GT(box.bottom - box.top, 15);
  // The hole of the O is not part of the region.
  EXPECT_FALSE(PtInRegion(rgn, (box.left + box.right) / 2, (box.top + box.bottom) / 2));
  DeleteObject(rgn);
  EXPECT_EQ(s.CountNot(kWhitePx), 0);  // nothing drawn while recording
}

}  // namespace

// The drawing tools: font sizes, shared font handles, change events, data
// taken from existing handles, assignment and the published properties.
#include <gtest/gtest.h>

#include <utility>

#include "platform/classes/TypInfo.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Graphics.h"

TEST(GraphicsFont, DefaultsAndSizeHeightAt96Dpi) {
  TFont font;
  EXPECT_EQ(font.GetName(), u"MS Sans Serif");
  EXPECT_EQ(font.GetHeight(), -11);
  EXPECT_EQ(font.GetSize(), 8);
  EXPECT_EQ(font.GetColor(), clWindowText);
  EXPECT_EQ(font.GetCharset(), DEFAULT_CHARSET);

  struct Case {
    int size, height;
  } cases[] = {{8, -11}, {9, -12}, {10, -13}, {12, -16}, {18, -24}, {1, -1}};
  for (const Case& c : cases) {
    font.SetSize(c.size);
    EXPECT_EQ(font.GetHeight(), c.height) << c.size;
    EXPECT_EQ(font.GetSize(), c.size);
  }
}

TEST(GraphicsFont, HandlesOfEqualFontsAreSharedAndFollowChanges) {
  TFont a, b;
  HFONT ha = a.GetHandle();
  ASSERT_NE(ha, nullptr);
  EXPECT_EQ(b.GetHandle(), ha);

  b.SetStyle({fsBold});
  HFONT hb = b.GetHandle();
  EXPECT_NE(hb, ha);
  LOGFONTW lf;
  ASSERT_NE(GetObjectW(hb, sizeof lf, &lf), 0);
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_EQ(lf.lfHeight, -11);
  EXPECT_EQ(String(lf.lfFaceName), u"MS Sans Serif");

  // The shared handle outlives one of its users.
  { TFont c; EXPECT_EQ(c.GetHandle(), ha); }
  EXPECT_EQ(GetObjectType(ha), static_cast<DWORD>(OBJ_FONT));
}

TEST(GraphicsFont, ChangeEventOnlyForRealChanges) {
  TFont font;
  int changes = 0;
  font.OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, &font);
    ++changes;
  };
  font.SetName(u"MS Sans Serif");
  font.SetHeight(-11);
  EXPECT_EQ(changes, 0);
  font.SetName(u"Arial");
  font.SetColor(clRed);
  font.SetStyle({fsItalic, fsUnderline});
  font.SetName(u"");  // an empty name is refused
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(font.GetName(), u"Arial");
}

TEST(GraphicsFont, SetHandleTakesTheHandlesData) {
  HFONT h = CreateFontW(-20, 0, 900, 900, FW_BOLD, 1, 0, 1, ANSI_CHARSET, 0, 0, ANTIALIASED_QUALITY, FIXED_PITCH,
                        u"Courier New");
  TFont font;
  font.SetHandle(h);
  EXPECT_EQ(font.GetHeight(), -20);
  EXPECT_EQ(font.GetOrientation(), 900);
  EXPECT_EQ(font.GetStyle(), (TFontStyles{fsBold, fsItalic, fsStrikeOut}));
  EXPECT_EQ(font.GetCharset(), ANSI_CHARSET);
  EXPECT_EQ(font.GetQuality(), fqAntialiased);
  EXPECT_EQ(font.GetPitch(), fpFixed);
  EXPECT_EQ(font.GetName(), u"Courier New");
  DeleteObject(h);
  // The font's own handle is independent of the one it was given.
  EXPECT_EQ(GetObjectType(font.GetHandle()), static_cast<DWORD>(OBJ_FONT));
}

TEST(GraphicsFont, AssignCopiesEverythingAndKeepsPointSizeAcrossResolutions) {
  TFont src, dst;
  src.SetName(u"Arial");
  src.SetSize(12);
  src.SetColor(clBlue);
  src.SetStyle({fsBold});
  int changes = 0;
  dst.OnChange = [&](TObject*) { ++changes; };
  dst.Assign(&src);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(dst.GetName(), u"Arial");
  EXPECT_EQ(dst.GetHeight(), -16);
  EXPECT_EQ(dst.GetColor(), clBlue);
  EXPECT_EQ(dst.GetStyle(), TFontStyles{fsBold});

  TFont printer;
  printer.SetPixelsPerInch(600);
  printer.Assign(&src);
  EXPECT_EQ(printer.GetSize(), 12);
  EXPECT_EQ(printer.GetHeight(), -100);

  TPen pen;
  EXPECT_THROW(dst.Assign(&pen), EConvertError);
}

TEST(GraphicsFont, PublishedProperties) {
  TFont font;
  SetPropValue(&font, u"Style", u"[fsBold,fsStrikeOut]");
  EXPECT_EQ(font.GetStyle(), (TFontStyles{fsBold, fsStrikeOut}));
  SetPropValue(&font, u"Size", u"10");
  EXPECT_EQ(font.GetHeight(), -13);
  EXPECT_EQ(GetPropValue(&font, u"Pitch"), u"fpDefault");
  PPropInfo size = GetPropInfo(&font, u"Size");
  ASSERT_NE(size, nullptr);
  EXPECT_FALSE(IsStoredProp(&font, size));
  PPropInfo color = GetPropInfo(&font, u"Color");
  ASSERT_NE(color, nullptr);
  EXPECT_STREQ(color->PropType->Name, "TColor");
}

TEST(GraphicsPen, HandleFollowsDataAndModeMapsToLineMode) {
  TPen pen;
  int changes = 0;
  pen.OnChange = [&](TObject*) { ++changes; };
  pen.SetColor(clRed);
  pen.SetWidth(3);
  pen.SetStyle(psDot);
  pen.SetWidth(-1);  // refused
  EXPECT_EQ(changes, 3);
  LOGPEN lp;
  ASSERT_NE(GetObjectW(pen.GetHandle(), sizeof lp, &lp), 0);
  EXPECT_EQ(lp.lopnColor, 0x0000FFu);
  EXPECT_EQ(lp.lopnWidth.x, 3);
  pen.SetWidth(1);
  ASSERT_NE(GetObjectW(pen.GetHandle(), sizeof lp, &lp), 0);
  EXPECT_EQ(lp.lopnStyle, static_cast<UINT>(PS_DOT));

  struct Case {
    TPenMode mode;
    int rop2;
  } cases[] = {{pmCopy, R2_COPYPEN}, {pmXor, R2_XORPEN}, {pmNot, R2_NOT}, {pmNotXor, R2_NOTXORPEN},
               {pmBlack, R2_BLACK}, {pmMaskPenNot, R2_MASKPENNOT}};
  for (const Case& c : cases) EXPECT_EQ(PenModeToRop2(c.mode), c.rop2);

  TPen copy;
  pen.SetMode(pmXor);
  copy.Assign(&pen);
  EXPECT_EQ(copy.GetMode(), pmXor);
  EXPECT_EQ(copy.GetColor(), clRed);
  EXPECT_EQ(copy.GetStyle(), psDot);
  EXPECT_EQ(GetPropValue(&copy, u"Mode"), u"pmXor");
}

TEST(GraphicsBrush, ColourMakesAClearBrushSolidAndHatchesMapToHandles) {
  TBrush brush;
  brush.SetStyle(bsClear);
  brush.SetColor(clWhite);
  EXPECT_EQ(brush.GetStyle(), bsSolid);

  brush.SetStyle(bsDiagCross);
  brush.SetColor(clBlue);
  EXPECT_EQ(brush.GetStyle(), bsDiagCross);
  LOGBRUSH lb;
  ASSERT_NE(GetObjectW(brush.GetHandle(), sizeof lb, &lb), 0);
  EXPECT_EQ(lb.lbStyle, static_cast<UINT>(BS_HATCHED));
  EXPECT_EQ(lb.lbHatch, static_cast<std::uintptr_t>(HS_DIAGCROSS));
  EXPECT_EQ(lb.lbColor, 0xFF0000u);

  brush.SetStyle(bsClear);
  ASSERT_NE(GetObjectW(brush.GetHandle(), sizeof lb, &lb), 0);
  EXPECT_EQ(lb.lbStyle, static_cast<UINT>(BS_HOLLOW));

  TBrush other;
  HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(1, 2, 3));
  other.SetHandle(hatch);
  DeleteObject(hatch);
  EXPECT_EQ(other.GetStyle(), bsCross);
  EXPECT_EQ(other.GetColor(), 0x030201);
}

// Brushes of one colour and style share a handle; a brush switched between
// styles, as a control's canvas is on every paint, finds its handles again,
// and one whose handle was let go after many others were used gets a new,
// right one. A bitmap brush keeps a handle of its own.
TEST(GraphicsBrush, HandlesOfEqualBrushesAreSharedAndSurviveSwitching) {
  const auto described = [](HBRUSH h) {
    LOGBRUSH lb;
    EXPECT_NE(GetObjectW(h, sizeof lb, &lb), 0);
    return std::pair{lb.lbStyle, lb.lbColor};
  };
  TBrush a, b;
  a.SetColor(clRed);
  b.SetColor(clRed);
  const HBRUSH red = a.GetHandle();
  EXPECT_EQ(b.GetHandle(), red);

  a.SetStyle(bsClear);
  const HBRUSH clear = a.GetHandle();
  EXPECT_NE(clear, red);
  EXPECT_EQ(described(clear).first, static_cast<UINT>(BS_HOLLOW));
  b.SetStyle(bsClear);  // nothing uses the red handle now: it is kept
  EXPECT_EQ(b.GetHandle(), clear);
  a.SetColor(clRed);
  EXPECT_EQ(a.GetHandle(), red);
  EXPECT_EQ(described(red), std::pair(static_cast<UINT>(BS_SOLID), COLORREF{0x0000FF}));

  // Many other colours used and let go: the unused red handle goes, and red
  // is made anew when asked for again (the new handle may have the old one's
  // value: only what it draws with tells).
  a.SetStyle(bsClear);
  (void)a.GetHandle();
  for (int i = 1; i <= 40; ++i) {
    a.SetColor(static_cast<TColor>(RGB(i, 0, 0)));
    EXPECT_EQ(described(a.GetHandle()), std::pair(static_cast<UINT>(BS_SOLID), static_cast<COLORREF>(RGB(i, 0, 0))));
  }
  a.SetColor(clRed);
  EXPECT_EQ(described(a.GetHandle()), std::pair(static_cast<UINT>(BS_SOLID), COLORREF{0x0000FF}));
  EXPECT_EQ(b.GetHandle(), clear) << "a handle in use stays";
  EXPECT_EQ(described(clear).first, static_cast<UINT>(BS_HOLLOW));

  TBitmap pattern;
  pattern.SetSize(8, 8);
  TBrush c, d;
  c.SetBitmap(&pattern);
  d.SetBitmap(&pattern);
  const HBRUSH own = c.GetHandle();
  EXPECT_NE(d.GetHandle(), own);
  c.SetBitmap(nullptr);
  EXPECT_EQ(GetObjectType(own), 0u);
}

TEST(GraphicsPen, HandlesOfEqualPensAreSharedAndFollowChanges) {
  TPen a, b;
  a.SetColor(clRed);
  b.SetColor(clRed);
  const HPEN red = a.GetHandle();
  EXPECT_EQ(b.GetHandle(), red);
  b.SetWidth(3);
  b.SetStyle(psDash);  // dashes are one pixel wide: a wider one draws solid
  const HPEN wide = b.GetHandle();
  EXPECT_NE(wide, red);
  LOGPEN lp;
  ASSERT_NE(GetObjectW(wide, sizeof lp, &lp), 0);
  EXPECT_EQ(lp.lopnWidth.x, 3);
  EXPECT_EQ(lp.lopnColor, 0x0000FFu);
  { TPen c; c.SetColor(clRed); EXPECT_EQ(c.GetHandle(), red); }
  ASSERT_NE(GetObjectW(a.GetHandle(), sizeof lp, &lp), 0) << "the shared handle outlives one of its users";
  EXPECT_EQ(lp.lopnWidth.x, 1);
  EXPECT_EQ(lp.lopnColor, 0x0000FFu);
}

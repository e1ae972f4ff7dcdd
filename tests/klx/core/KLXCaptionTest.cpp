// Caption settings objects, caption measuring and drawing, the glyph-and-text
// layout and the stock glyphs.
#include <gtest/gtest.h>

#include <memory>

#include "klx/core/KLX3DCaption.h"
#include "klx/core/KLXButtonLayout.h"
#include "klx/core/KLXFXCaption.h"
#include "klx/core/KLXGlyphTextLayout.h"
#include "klx/core/KLXGraphUtils.h"
#include "platform/classes/Filer.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Graphics.h"

namespace {

constexpr WORD Bit(TKLXDrawTextStyle s) { return KLXDrawTextBit(s); }

// A rectangle grown on every side.
TRect Inflate(const TRect& r, int d) { return TRect{r.left - d, r.top - d, r.right + d, r.bottom + d}; }

// Counts the change notifications of a settings object.
template <typename T>
struct TWatched {
  // The handler captures this, so a TWatched must not be copied or moved. Changes made while
  // Object is being constructed are not counted, as the handler is set afterwards.
  TWatched() : Object(nullptr) { Object.SetOnChange([this](TObject*) { ++Changes; }); }
  T Object;
  int Changes = 0;
};

// Same face and height as Surface gives its canvas, so sizes measured through either agree. A
// negative height asks for the character height without internal leading.
std::unique_ptr<TFont> PinnedFont() {
  auto font = std::make_unique<TFont>();
  font->SetName(u"DejaVu Sans");
  font->SetHeight(-14);
  return font;
}

// Returns a bitmap filled with one colour and with a known font selected, so that a pixel of
// another colour must come from the code under test.
std::unique_ptr<TBitmap> Surface(int w, int h, TColor color = clWhite) {
  auto bmp = std::make_unique<TBitmap>(w, h);
  TCanvas* c = bmp->GetCanvas();
  c->GetBrush()->SetColor(color);
  c->FillRect(TRect{0, 0, w, h});
  c->GetFont()->SetName(u"DejaVu Sans");
  c->GetFont()->SetHeight(-14);
  c->GetFont()->SetColor(clBlack);
  // Whole pixels, so that each pass shows in its own colour.
  c->GetFont()->SetQuality(fqNonAntialiased);
  return bmp;
}

// Counts exact matches, with the right and bottom edges excluded. This relies on the font not
// being antialiased; blended edge pixels would match no pass.
int CountColor(TBitmap& bmp, TColor color, const TRect& r) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += bmp.GetCanvas()->GetPixel(x, y) == color;
  return n;
}

TEST(KLXCaptionObjects, SettersAnnounceRealChanges) {
  TWatched<TKLX3DCaption> caption;
  EXPECT_EQ(caption.Object.GetLightColor(), clBtnHighlight);
  EXPECT_EQ(caption.Object.GetOrientation(), toTopLeft);
  caption.Object.SetStyle(tdSunken);
  // Setting the value already held is not announced, so these five calls make four changes.
  caption.Object.SetStyle(tdSunken);
  // Index 1 addresses the shadow depth, as the getter below confirms.
  caption.Object.SetDepth(1, 4);
  caption.Object.SetColor(0, clRed);
  caption.Object.SetTracing(2);
  EXPECT_EQ(caption.Changes, 4);
  EXPECT_EQ(caption.Object.GetShadowDepth(), 4);
  EXPECT_EQ(caption.Object.GetSetStr(), u"{Sunken}");

  // Assign copies all but the orientation, with one change.
  TWatched<TKLX3DCaption> copy;
  copy.Object.SetOrientation(toBottomRight);
  // Setting the orientation was itself a change; resetting the count leaves just the one from
  // Assign to be seen.
  copy.Changes = 0;
  // Gives source and copy different orientations, so that a copied orientation would show.
  caption.Object.SetOrientation(toTopRight);
  copy.Object.Assign(&caption.Object);
  EXPECT_EQ(copy.Changes, 1);
  EXPECT_EQ(copy.Object.GetStyle(), tdSunken);
  EXPECT_EQ(copy.Object.GetTracing(), 2);
  EXPECT_EQ(copy.Object.GetOrientation(), toBottomRight);

  TWatched<TKLXFxCaption> fx;
  EXPECT_EQ(fx.Object.GetSetStr(), u"{None}");
  // A full turn is stored as 0, which also keeps "rot" out of the description.
  fx.Object.SetAngle(360);
  EXPECT_EQ(fx.Object.GetAngle(), 0);
  fx.Object.SetAngle(45);
  fx.Object.SetStyle(tdSunken);
  EXPECT_EQ(fx.Object.GetSetStr(), u"{Sunken, rot: 45°}");
  fx.Changes = 0;
  // SetPosXY stores both coordinates silently; measuring uses this to record the text origin.
  // SetPos does announce, but just for a new value: X is already 3, whereas Y goes from 4 to 5.
  fx.Object.SetPosXY(3, 4);
  EXPECT_EQ(fx.Changes, 0);
  fx.Object.SetPos(0, 3);
  EXPECT_EQ(fx.Changes, 0);
  fx.Object.SetPos(1, 5);
  EXPECT_EQ(fx.Changes, 1);
  TKLX3DCaption plain(nullptr);
  plain.SetStyle(tdExtrudeEnh);
  EXPECT_EQ(plain.GetSetStr(), u"{ExtrudeEnh}");
  // Built on a plain caption it reports no owner, and KLXCaptionMode gives 1. The one built on
  // null gives 2, while a null pointer or a plain TKLX3DCaption gives 0.
  TKLXFxCaption owned(&plain);
  EXPECT_EQ(owned.Owner(), nullptr);
  EXPECT_EQ(KLXCaptionMode(nullptr), 0);
  EXPECT_EQ(KLXCaptionMode(&plain), 0);
  EXPECT_EQ(KLXCaptionMode(&owned), 1);
  EXPECT_EQ(KLXCaptionMode(&fx.Object), 2);
}

TEST(KLXCaptionObjects, Layouts) {
  TWatched<TKLXButtonLayout> layout;
  EXPECT_EQ(layout.Object.GetAlignment(), agCenter);
  EXPECT_EQ(layout.Object.GetArrowIndent(), 3);
  EXPECT_EQ(layout.Object.GetArrowSize(), 3);
  // Index 0 already holds 3, so nothing is announced; index 1 holds another value and does
  // announce.
  layout.Object.SetIndexedIndent(0, 3);
  EXPECT_EQ(layout.Changes, 0);
  layout.Object.SetIndexedIndent(1, 3);
  EXPECT_EQ(layout.Changes, 1);

  TKLXButtonLayout source(nullptr);
  source.SetArrow(true);
  source.SetArrowSize(5);
  source.SetSpacing(7);
  source.SetOffsetY(-2);
  layout.Changes = 0;
  layout.Object.Assign(&source);
  // Several properties differ, yet Assign reports them together as a single change.
  EXPECT_EQ(layout.Changes, 1);
  EXPECT_TRUE(layout.Object.GetArrow());
  EXPECT_EQ(layout.Object.GetArrowSize(), 5);
  EXPECT_EQ(layout.Object.GetSpacing(), 7);
  EXPECT_EQ(layout.Object.GetOffsetY(), -2);

  TWatched<TKLXGlyphTextLayout> plain;
  EXPECT_EQ(plain.Object.GetAlignText2Glyph(), taRight);
  EXPECT_EQ(plain.Object.GetSpacing(), 2);
  // The source is a TKLXButtonLayout: Assign also works between the two layout classes, for the
  // properties they share.
  plain.Object.Assign(&source);
  EXPECT_EQ(plain.Changes, 1);
  EXPECT_EQ(plain.Object.GetAlignment(), agCenter);
  // Assigning an object to itself must leave the change count alone.
  plain.Object.Assign(&plain.Object);
  EXPECT_EQ(plain.Changes, 1);
}

TEST(KLXButtonBase, ReadsOldStyleNames) {
  struct Case {
    const char16_t* ident;
    TKLXUserButtonStyle style;
    // The old XP names have no style of their own: they are read as an ordinary style plus this
    // flag.
    bool xp;
  };
  const Case cases[] = {{u"ubsWinXP", ubsWin40, true},     {u"ubsWinXPCombo", ubsCombo, true},
                        {u"ubsWinXPTool", ubsExplorer, true}, {u"ubsFlat", ubsFlat, false},
                        {u"ubsNoSuchStyle", ubsOffice, false}};
  for (const Case& c : cases) {
    TMemoryStream stream;
    {
      // The inner scope matters: TWriter buffers its output and flushes it when destroyed, so it
      // must be gone before the stream is rewound and read.
      TWriter writer(&stream);
      writer.WriteIdent(c.ident);
    }
    stream.SetPosition(0);
    TReader reader(&stream);
    // The starting values show what an unknown name does: the last case expects them back
    // unchanged.
    TKLXUserButtonStyle style = ubsOffice;
    bool xp = false;
    KLXReadButtonStyle(&reader, style, xp);
    // The row is identified by the length of its name, which differs from row to row.
    EXPECT_EQ(style, c.style) << String(c.ident).size();
    EXPECT_EQ(xp, c.xp);
  }
}

TEST(KLXCaptionLayout, AlignRect) {
  struct Case {
    TKLXAlignment alignment;
    // The result takes the size of inner and the place from area; the position of inner does not
    // count, as the agTopLeft case shows by moving (5, 5) to (20, 30).
    TRect inner, area, result;
  };
  // Centring halves the spare room and drops the fraction: 25 - 10 = 15 gives an offset of 7. An
  // inner rectangle wider than the area sticks out on both sides: (20 - 40) / 2 = -10, so it runs
  // from -10 to 30.
  const Case cases[] = {
      {agCenter, {0, 0, 10, 10}, {0, 0, 25, 25}, {7, 7, 17, 17}},
      {agBottomRight, {0, 0, 10, 10}, {0, 0, 25, 25}, {15, 15, 25, 25}},
      {agTopLeft, {5, 5, 15, 15}, {20, 30, 40, 50}, {20, 30, 30, 40}},
      {agCenterLeft, {0, 0, 10, 10}, {0, 0, 25, 26}, {0, 8, 10, 18}},
      {agTopCenter, {0, 0, 40, 10}, {0, 0, 20, 20}, {-10, 0, 30, 10}},
  };
  for (const Case& c : cases) {
    TRect r;
    KLXAlignRect(c.alignment, c.inner, c.area, r);
    EXPECT_EQ(r, c.result) << c.alignment;
  }
}

TEST(KLXCaptionLayout, MeasuringCaptions) {
  auto font = PinnedFont();
  auto bmp = Surface(10, 10);
  bmp->GetCanvas()->GetFont()->Assign(font.get());
  // Expected sizes are built from extents measured with the same font, so the test does not depend
  // on fixed glyph widths.
  const TSize space = bmp->GetCanvas()->TextExtent(u" ");
  const TSize word = bmp->GetCanvas()->TextExtent(u"Word");
  const int line = word.cy;

  TRect r{};
  // Empty text is measured as one space, so the rectangle does not collapse; 2 pixels are added in
  // each direction.
  KLXCalcCaptionRect(u"", nullptr, r, font.get(), false, false, 0, 0);
  EXPECT_EQ(r, (TRect{0, 0, space.cx + 2, line + 2}));
  r = TRect{};
  // With prefix handling on, the lone ampersand is a marker and not text, so nothing remains and
  // the space is measured again.
  KLXCalcCaptionRect(u"&", nullptr, r, font.get(), false, true, 0, 0);
  EXPECT_EQ(r, (TRect{0, 0, space.cx + 2, line + 2}));
  r = TRect{};
  // The 3 is a margin counted on both sides: 2 x 3 plus the usual 2 makes 8.
  KLXCalcCaptionRect(u"Word", nullptr, r, font.get(), false, false, 3, 0);
  EXPECT_EQ(r, (TRect{0, 0, word.cx + 8, line + 8}));
  TKLX3DCaption sunken(nullptr);
  sunken.SetStyle(tdSunken);
  r = TRect{};
  // The sunken look needs one more pixel each way for its offset pass, hence 3 instead of 2.
  KLXCalcCaptionRect(u"Word", &sunken, r, font.get(), false, false, 0, 0);
  EXPECT_EQ(r, (TRect{0, 0, word.cx + 3, line + 3}));
  EXPECT_EQ(KLXGetCaptionHeight(&sunken, font.get()), bmp->GetCanvas()->TextExtent(u"W").cy + 1);

  // Rotated by half a turn: two lines with one extra line of height.
  TKLXFxCaption turned(nullptr);
  turned.SetAngle(180);
  r = TRect{};
  KLXCalcCaptionRect(u"ab\ncd", &turned, r, font.get(), true, false, 0, 0);
  EXPECT_EQ(r.Height(), 3 * line + 2);
  // A bare line feed keeps the last character of its line: "abc" is measured whole.
  TKLXFxCaption spaced(nullptr);
  spaced.SetTracing(1);
  TRect bare{}, crlf{};
  // Both line endings must give the same rectangle. Cutting one character off before every line
  // feed would suit "\r\n" but lose the c of "abc" here.
  KLXCalcCaptionRect(u"abc\nd", &spaced, bare, font.get(), true, false, 0, 0);
  KLXCalcCaptionRect(u"abc\r\nd", &spaced, crlf, font.get(), true, false, 0, 0);
  EXPECT_EQ(bare, crlf);
  HDC dc = bmp->GetCanvas()->GetHandle();
  // Applies the caption's spacing of 1 to the canvas, so that TextExtent measures the way the
  // spaced caption was measured. The expected width includes a trailing space.
  SetTextCharacterExtra(dc, 1);
  EXPECT_EQ(bare.Width(), bmp->GetCanvas()->TextExtent(u"abc ").cx + 2);
  // The spacing is a setting of the device context and would stay in force for later measuring on
  // it.
  SetTextCharacterExtra(dc, 0);
  // Measuring a spaced caption sets its text origin; an unspaced one has it at 0.
  spaced.SetTracing(0);
  // Starts from a position other than 0, so that the zeros below prove that measuring wrote them.
  spaced.SetPosXY(5, 5);
  r = TRect{};
  KLXCalcCaptionRect(u"x", &spaced, r, font.get(), false, false, 0, 0);
  EXPECT_EQ(spaced.GetPosX(), 0);
  EXPECT_EQ(spaced.GetPosY(), 0);

  TRect placed;
  KLXGetAlignedCaptionRect(agBottomRight, u"Word", nullptr, TRect{0, 0, 100, 50}, font.get(), false, false, 0, placed);
  // The plain caption's size, text plus 2 each way, is laid against the bottom-right corner: the
  // left edge is 100 - (word.cx + 2).
  EXPECT_EQ(placed, (TRect{100 - word.cx - 2, 50 - line - 2, 100, 50}));
}

TEST(KLXCaptionDrawing, NothingForEmptyTextOrRectangle) {
  TKLX3DCaption caption(nullptr);
  for (const auto& [text, rect] : {std::pair<String, TRect>{u"", TRect{0, 0, 50, 20}},
                                   std::pair<String, TRect>{u"Text", TRect{0, 0, 0, 20}}}) {
    auto bmp = Surface(50, 20);
    KLXDrawCaptionText(bmp->GetCanvas(), text, &caption, rect, 0, Bit(dtEnabled), nullptr);
    EXPECT_EQ(CountColor(*bmp, clBlack, TRect{0, 0, 50, 20}), 0);
  }
  auto plain = Surface(50, 20);
  // The counterpart to the empty cases: with no caption object the text comes out black even
  // though dtEnabled is not set, so the disabled looks depend on having a caption.
  KLXDrawCaptionText(plain->GetCanvas(), u"\u2588", nullptr, TRect{0, 0, 50, 20}, 0, 0, nullptr);
  EXPECT_GT(CountColor(*plain, clBlack, TRect{0, 0, 50, 20}), 0);
}

TEST(KLXCaptionDrawing, DisabledLooks) {
  // A full block shows where each pass put the text.
  struct Case {
    TKLXDisabledStyle disabled;
    WORD flags;
    TKLXThreeDStyle style;
    // inside is the colour of the main pass; belowRight is the colour one pixel diagonally beyond
    // it, where a light pass shifted by 1 would show.
    TColor inside, belowRight;
  };
  // GetPixel returns plain RGB, so the system colour has to be resolved before the two can be
  // compared.
  const TColor gray = ColorToRGB(clGrayText);
  // dsAuto lets the dt3DDisabled flag decide on the light pass. ds3d draws it without the flag and
  // dsStandard leaves it out despite the flag. dsNone keeps the text black although dtEnabled is
  // missing. In the last row the light pass comes from the sunken style of an enabled caption.
  const Case cases[] = {
      {dsAuto, Bit(dt3DDisabled), tdNone, gray, clRed},
      {dsAuto, 0, tdNone, gray, clWhite},
      {ds3d, 0, tdNone, gray, clRed},
      {dsStandard, Bit(dt3DDisabled), tdNone, gray, clWhite},
      {dsNone, 0, tdNone, clBlack, clWhite},
      {dsAuto, Bit(dtEnabled), tdSunken, clBlack, clRed},
  };
  for (const Case& c : cases) {
    auto bmp = Surface(40, 30);
    TKLX3DCaption caption(nullptr);
    caption.SetStyle(c.style);
    caption.SetDisabledStyle(c.disabled);
    // Red stands out from the white background, the grey and the black, so the light pass can be
    // recognised.
    caption.SetLightColor(clRed);
    KLXDrawCaptionText(bmp->GetCanvas(), u"\u2588", &caption, TRect{0, 0, 40, 30}, DT_SINGLELINE, c.flags, nullptr);
    // The block's cell: find its bottom-right pixel in the grey or black pass.
    int right = -1, bottom = -1;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x)
        if (bmp->GetCanvas()->GetPixel(x, y) == c.inside) right = std::max(right, x), bottom = std::max(bottom, y);
    // Still -1 when no pixel had the expected colour; going on would test pixels outside the
    // bitmap.
    ASSERT_GE(right, 0) << c.disabled;
    // The point two pixels in lies within the block, where the main pass must have covered the
    // light one.
    EXPECT_EQ(bmp->GetCanvas()->GetPixel(right - 2, bottom - 2), c.inside) << c.disabled;
    EXPECT_EQ(bmp->GetCanvas()->GetPixel(right + 1, bottom + 1), c.belowRight) << c.disabled << " " << c.flags;
  }
}

TEST(KLXCaptionDrawing, ClipStaysInsideTheCallersClipAndIsRestored) {
  auto bmp = Surface(60, 30);
  TCanvas* canvas = bmp->GetCanvas();
  HDC dc = canvas->GetHandle();
  // The caller's region covers x from 0 to 20 and the clip rectangle x from 10 to 60, so text may
  // appear just from 10 to 20.
  HRGN callers = CreateRectRgn(0, 0, 20, 30);
  // GDI selects a copy of the region, so the handle stays with the test, which can select it again
  // and must delete it.
  SelectClipRgn(dc, callers);
  TKLX3DCaption caption(nullptr);
  const TRect clip{10, 0, 60, 30};
  KLXDrawCaptionText(canvas, u"\u2588\u2588\u2588\u2588\u2588\u2588", &caption, TRect{0, 0, 60, 30}, DT_SINGLELINE,
                     Bit(dtEnabled) | Bit(dtClip), &clip);
  // GetPixel fails outside the clipping region. With the region still selected, the check beyond x
  // = 20 would find no black whatever had been drawn there.
  SelectClipRgn(dc, nullptr);
  EXPECT_EQ(CountColor(*bmp, clBlack, TRect{0, 0, 10, 30}), 0);   // outside the clip rectangle
  EXPECT_GT(CountColor(*bmp, clBlack, TRect{10, 0, 20, 30}), 0);  // inside both
  EXPECT_EQ(CountColor(*bmp, clBlack, TRect{20, 0, 60, 30}), 0);  // outside the caller's clip
  // The caller's clip region came back.
  SelectClipRgn(dc, callers);
  KLXDrawCaptionText(canvas, u"x", &caption, TRect{0, 0, 60, 30}, 0, Bit(dtEnabled) | Bit(dtClip), &clip);
  // GetClipRgn fills an existing region, so an empty one is created first. It returns 1 if a
  // clipping region is set and 0 if there is none, which is why 1 is asserted before comparing.
  HRGN now = CreateRectRgn(0, 0, 0, 0);
  ASSERT_EQ(GetClipRgn(dc, now), 1);
  EXPECT_TRUE(EqualRgn(now, callers));
  DeleteObject(now);
  DeleteObject(callers);
}

TEST(KLXCaptionDrawing, RotatedAndSpacedCaptionsLeaveTheCanvasAsItWas) {
  auto bmp = Surface(80, 80);
  TCanvas* canvas = bmp->GetCanvas();
  TKLXFxCaption caption(nullptr);
  caption.SetAngle(90);
  caption.SetTracing(2);
  TRect r{};
  KLXCalcCaptionRectCanvas(canvas, u"Text", &caption, r, canvas->GetFont(), false, false, 0, 0);
  // Upright text becomes a tall rectangle.
  EXPECT_GT(r.Height(), r.Width());
  KLXDrawCaptionText(canvas, u"Text", &caption, TRect{0, 0, 80, 80}, 0, Bit(dtEnabled), nullptr);
  // Drawing needs a turned font and extra character spacing; both must be back at 0 afterwards, or
  // later text on this canvas would come out turned or spread.
  EXPECT_EQ(canvas->GetFont()->GetOrientation(), 0);
  EXPECT_EQ(GetTextCharacterExtra(canvas->GetHandle()), 0);
  // Shows that text was really drawn, so the restored settings above are not just untouched ones.
  EXPECT_GT(CountColor(*bmp, clBlack, TRect{0, 0, 80, 80}), 0);
}

TEST(KLXCaptionDrawing, ShadowAndExtrusionPasses) {
  struct Case {
    TKLXThreeDStyle style;
    TColor farColor;  // the colour just beyond the block's bottom-right corner
  };
  for (const Case& c : {Case{tdShadow, clBlue}, Case{tdExtrude, clBlue}, Case{tdRaisedShadow, clBlue}}) {
    auto bmp = Surface(40, 30);
    TKLX3DCaption caption(nullptr);
    caption.SetStyle(c.style);
    caption.SetShadowColor(clBlue);
    caption.SetLightColor(clRed);
    caption.SetShadowDepth(2);
    caption.SetOrientation(toTopLeft);
    // The rectangle starts at (2, 2), which leaves as many pixels above and to the left as the
    // shadow is deep.
    KLXDrawCaptionText(bmp->GetCanvas(), u"\u2588", &caption, TRect{2, 2, 40, 30}, DT_SINGLELINE, Bit(dtEnabled),
                       nullptr);
    EXPECT_GT(CountColor(*bmp, clBlack, TRect{0, 0, 40, 30}), 0) << c.style;
    // Looks for the shadow colour over the whole surface: it proves that the pass was drawn, not
    // where it landed.
    EXPECT_GT(CountColor(*bmp, c.farColor, TRect{0, 0, 40, 30}), 0) << c.style;
  }
}

TEST(KLXGlyphAndText, LayoutRules) {
  auto glyph = Surface(16, 12, clRed);
  auto font = PinnedFont();
  struct Case {
    const char16_t* text;
    TKLXTextArrange arrange;
  };
  TKLXGlyphTextLayout layout(nullptr);
  layout.SetSpacing(5);
  // A glyph without text: no spacing, and the union is the glyph.
  {
    auto bmp = Surface(100, 40);
    // Goes in as the glyph's area on its own canvas and comes back as the focus rectangle, so it
    // must be set anew before a further call.
    TRect glyphRect{0, 0, 16, 12};
    TKLXWhereRect rects;
    KLXDrawGlyphAndText(bmp->GetCanvas(), u"", nullptr, TRect{0, 0, 100, 40}, glyph->GetCanvas(), glyphRect, nullptr,
                        clNone, &layout, false, false, false, Bit(dtEnabled), 0, rects);
    EXPECT_EQ(rects[KLXWhereComplete], rects[KLXWhereGlyph]);
    EXPECT_EQ(rects[KLXWhereGlyph], (TRect{0, 0, 16, 12}));
    EXPECT_EQ(bmp->GetCanvas()->GetPixel(5, 5), clRed);
    EXPECT_EQ(glyphRect, (TRect{1, 1, 99, 39}));  // no focus style: the area less 1
  }
  // Measuring draws nothing; the focus rectangle is the union grown by 2.
  {
    auto bmp = Surface(100, 40);
    bmp->GetCanvas()->GetFont()->Assign(font.get());
    TRect glyphRect{0, 0, 16, 12};
    TKLXWhereRect rects;
    // dtCalculate replaces dtEnabled: rects and glyphRect are filled in as for drawing, but the
    // surface stays untouched.
    KLXDrawGlyphAndText(bmp->GetCanvas(), u"Go", nullptr, TRect{0, 0, 100, 40}, glyph->GetCanvas(), glyphRect,
                        nullptr, clNone, &layout, false, false, false, Bit(dtCalculate), 0, rects);
    EXPECT_EQ(CountColor(*bmp, clRed, TRect{0, 0, 100, 40}), 0);
    EXPECT_EQ(glyphRect, Inflate(rects[KLXWhereComplete], 2));
    // Text right of the glyph, the spacing between them.
    EXPECT_EQ(rects[KLXWhereText].left, rects[KLXWhereGlyph].right + 5 + 1);
  }
  // taRightTop puts the glyph one pixel lower than taLeftTop does.
  TRect glyphs[2];
  int i = 0;
  // The order fixes the indexes used below: glyphs[0] is for taLeftTop and glyphs[1] for
  // taRightTop.
  for (TKLXTextArrange arrange : {taLeftTop, taRightTop}) {
    layout.SetAlignText2Glyph(arrange);
    auto bmp = Surface(100, 40);
    // Declared inside the loop because the call overwrites it; a rectangle kept from the first
    // pass would give the second a wrong glyph size.
    TRect glyphRect{0, 0, 16, 12};
    TKLXWhereRect rects;
    KLXDrawGlyphAndText(bmp->GetCanvas(), u"Two\nlines", nullptr, TRect{0, 0, 100, 40}, glyph->GetCanvas(),
                        glyphRect, nullptr, clNone, &layout, false, false, false, Bit(dtCalculate), 0, rects);
    glyphs[i++] = rects[KLXWhereGlyph];
  }
  EXPECT_EQ(glyphs[1].top, glyphs[0].top + 1);
}

TEST(KLXGlyphAndText, TransparentGlyphAndArrow) {
  // Glyph: red with a lime key colour in its top-left quarter.
  auto glyph = Surface(8, 8, clRed);
  glyph->GetCanvas()->GetBrush()->SetColor(clLime);
  glyph->GetCanvas()->FillRect(TRect{0, 0, 4, 4});
  TKLXButtonLayout layout(nullptr);
  // At the top left, positions on the surface equal those within the glyph, so (1, 1) and (6, 6)
  // can be checked directly.
  layout.SetAlignment(agTopLeft);
  layout.SetArrow(true);
  // The arrow counts as part of the glyph. With size 3 and indent 3 it adds 5 + 3 = 8 pixels, so
  // the 8-pixel glyph becomes 16 wide.
  layout.SetArrowPosition(apRightGlyph);
  layout.SetArrowColor(clBlue);
  auto bmp = Surface(40, 20);
  TRect glyphRect{0, 0, 8, 8};
  TKLXWhereRect rects;
  KLXDrawGlyphAndText(bmp->GetCanvas(), u"", nullptr, TRect{0, 0, 40, 20}, glyph->GetCanvas(), glyphRect, nullptr,
                      clLime, &layout, false, false, true, Bit(dtEnabled), 0, rects);
  // The glyph's area grew by the arrow: 2 x 3 - 1 + 3.
  EXPECT_EQ(rects[KLXWhereGlyph], (TRect{0, 0, 16, 8}));
  EXPECT_EQ(bmp->GetCanvas()->GetPixel(1, 1), clWhite);  // key colour left out
  EXPECT_EQ(bmp->GetCanvas()->GetPixel(6, 6), clRed);
  // Searches just the strip that the arrow added, from x = 8 to 16.
  EXPECT_GT(CountColor(*bmp, clBlue, TRect{8, 0, 16, 8}), 0);  // the arrow beside the glyph
}

TEST(KLXGlyphAndText, GlyphBitmapTakesItsOwnTransparentColour) {
  // The bottom-left pixel names the glyph's transparent colour.
  auto glyph = Surface(6, 6, clRed);
  // In a 6 x 6 bitmap (0, 5) is the bottom-left pixel. No transparent colour is passed in the call
  // below, so lime can come from nowhere but this pixel.
  glyph->GetCanvas()->SetPixel(0, 5, clLime);
  TKLXGlyphTextLayout layout(nullptr);
  auto bmp = Surface(20, 20);
  KLXDrawGlyphBitmapAndText(bmp->GetCanvas(), u"", nullptr, TRect{0, 0, 20, 20}, glyph.get(), nullptr, &layout, false,
                            false, true, Bit(dtEnabled), 0);
  EXPECT_EQ(bmp->GetCanvas()->GetPixel(0, 5), clWhite);
  // The neighbouring red pixel is drawn, so the white one beside it was left out by colour and not
  // because the glyph is missing.
  EXPECT_EQ(bmp->GetCanvas()->GetPixel(1, 5), clRed);
  // Without a glyph only the text is drawn.
  auto text = Surface(40, 20);
  KLXDrawGlyphBitmapAndText(text->GetCanvas(), u"\u2588", nullptr, TRect{0, 0, 40, 20}, nullptr, nullptr, &layout,
                            false, false, true, Bit(dtEnabled), 0);
  EXPECT_EQ(CountColor(*text, clRed, TRect{0, 0, 40, 20}), 0);
  EXPECT_GT(CountColor(*text, clBlack, TRect{0, 0, 40, 20}), 0);
}

TEST(KLXStockGlyphs, CellsAndCloseGlyph) {
  TBitmap first, third;
  KLXLoadStdGlyph(&first, 1);
  KLXLoadStdGlyph(&third, 3);
  for (TBitmap* b : {&first, &third}) {
    EXPECT_EQ(b->GetWidth(), 13);
    EXPECT_EQ(b->GetHeight(), 14);
  }
  // Cell 3 (the folder) has its tab at the top left; cell 1 (the ellipsis) has its dots low.
  EXPECT_EQ(third.GetCanvas()->GetPixel(1, 2), clBlack);
  // The cell's background equals the bitmap's transparent colour, so it vanishes when the glyph is
  // drawn transparently.
  EXPECT_EQ(first.GetCanvas()->GetPixel(1, 2), first.GetTransparentColor());
  EXPECT_EQ(first.GetCanvas()->GetPixel(2, 9), clBlack);
  // A null bitmap must be accepted quietly; the test would crash here otherwise.
  KLXLoadStdGlyph(nullptr, 1);

  TBitmap close;
  KLXCreateCloseGlyph(&close);
  EXPECT_EQ(close.GetWidth(), 14);
  EXPECT_EQ(close.GetHeight(), 13);
  EXPECT_TRUE(close.GetTransparent());
}

TEST(KLXFontHelpers, TrueTypeAndMetrics) {
  auto bmp = Surface(10, 10);
  EXPECT_TRUE(KLXIsTrueTypeFont(bmp->GetCanvas()));
  // Cleared first, so a height above 0 must have been filled in by the call.
  TEXTMETRICW tm{};
  EXPECT_TRUE(KLXGetTextMetrics(bmp->GetCanvas()->GetHandle(), tm));
  EXPECT_GT(tm.tmHeight, 0);
}

}  // namespace

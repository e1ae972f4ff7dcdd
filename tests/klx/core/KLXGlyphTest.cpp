// Button glyphs: cells per state, derived images, the shared glyph lists and
// the glyph cache, and drawing a glyph with its caption.
#include "klx/core/KLXGlyph.h"

#include <gtest/gtest.h>

#include <memory>

#include "klx/core/KLX3DCaption.h"
#include "klx/core/KLXGlyphTextLayout.h"
#include "tests/klx/core/KLXDrawTestSupport.h"

namespace {

using S = TKLXButtonState;
using klxtest::PixelAt;

// A glyph of `cells` 16 x 16 cells on white, cell n with a square of colours[n].
std::unique_ptr<TBitmap> GlyphBitmap(std::initializer_list<TColor> colors) {
  // The cells lie side by side, and each square covers pixels 4 to 11 of its cell. That leaves a
  // white border for the transparent colour, and the centre (8, 8) is certain to lie in the
  // square.
  auto bmp = klxtest::SolidBitmap(16 * static_cast<int>(colors.size()), 16, clWhite);
  int n = 0;
  for (TColor c : colors) {
    bmp->GetCanvas()->GetBrush()->SetColor(c);
    bmp->GetCanvas()->FillRect(TRect{16 * n + 4, 4, 16 * n + 12, 12});
    ++n;
  }
  return bmp;
}

// Reads the centre pixel of the image used for a state, which tells the cell it came from or shows
// that the colour was changed.
TColor StateColor(TKLXGlyph& g, S state) {
  TBitmap out;
  g.GetStateBitmap(state, &out);
  return ColorToRGB(out.GetCanvas()->GetPixel(8, 8));
}

TEST(KLXGlyph, NumGlyphsFollowsTheBitmap) {
  TKLXGlyph g;
  struct Case {
    int width;
    int expected;
  };
  // The count is width divided by height where that gives a usable number: 64 / 16 = 4, but 96 /
  // 16 = 6 is too many and falls back to 1. 50 is no multiple of 16 and is expected to read 2, the
  // count of the case before it, so the order of the cases matters.
  const Case cases[] = {{64, 4}, {96, 1}, {32, 2}, {50, 2}};
  for (const Case& c : cases) {
    auto bmp = klxtest::SolidBitmap(c.width, 16, clRed);
    g.SetGlyph(bmp.get());
    EXPECT_EQ(g.GetNumGlyphs(), c.expected) << c.width;
  }
  // Zero is ignored and the count stays as it was.
  g.SetNumGlyphs(0);
  EXPECT_EQ(g.GetNumGlyphs(), 2);
  // Without a bitmap there is no image, and -1 stands for that.
  EXPECT_EQ(TKLXGlyph().GetButtonGlyph(S::bsUp), -1);
}

TEST(KLXGlyph, StatesOfOneCell) {
  TKLXGlyph g;
  auto bmp = GlyphBitmap({clRed});
  g.SetGlyph(bmp.get());
  // Standard: every state but the disabled ones shows cell 0.
  const int up = g.GetButtonGlyph(S::bsUp);
  // Equal indexes show that the states share one stored image and not just a similar one.
  EXPECT_EQ(g.GetButtonGlyph(S::bsDown), up);
  EXPECT_EQ(g.GetButtonGlyph(S::bsMouseOver), up);
  EXPECT_EQ(StateColor(g, S::bsDown), clRed);
  // With a single cell the disabled image is derived from it, so its centre is no longer plain
  // red.
  EXPECT_NE(StateColor(g, S::bsDisabledUp), clRed);
  EXPECT_EQ(g.GetButtonGlyph(S::bsDisabledDown), g.GetButtonGlyph(S::bsDisabledUp));

  // Explorer: bsUp is the shaded picture, the hot state the coloured cell.
  g.SetStyle(gsExplorer);
  // The images were already built under the standard style, so the change of style must discard
  // them; otherwise bsUp would still be red.
  EXPECT_NE(StateColor(g, S::bsUp), clRed);
  EXPECT_EQ(StateColor(g, S::bsMouseOver), clRed);
  EXPECT_EQ(StateColor(g, S::bsDropDownOpen), clRed);
  EXPECT_EQ(g.GetButtonGlyph(S::bsDown), g.GetButtonGlyph(S::bsMouseOver));
}

TEST(KLXGlyph, StatesOfSeveralCells) {
  TKLXGlyph g;
  // The cells stand for up, disabled, mouse over and option set, in this order.
  auto bmp = GlyphBitmap({clRed, clGray, clLime, clBlue});
  g.SetGlyph(bmp.get());
  ASSERT_EQ(g.GetNumGlyphs(), 4);
  EXPECT_EQ(StateColor(g, S::bsUp), clRed);
  EXPECT_EQ(StateColor(g, S::bsDisabledUp), clGray);
  EXPECT_EQ(StateColor(g, S::bsMouseOver), clLime);
  EXPECT_EQ(StateColor(g, S::bsOptionSet), clBlue);
  // Beyond the cells: the up image under the standard style.
  EXPECT_EQ(StateColor(g, S::bsDown), clRed);
  // The glyph's background is transparent in the list's mask.
  TBitmap mask;
  g.GetGlyphList()->GetMaskBitmap(g.GetButtonGlyph(S::bsUp), &mask);
  // White in the mask means transparent and black means drawn. The corner belongs to the white
  // border, the centre to the square.
  EXPECT_EQ(ColorToRGB(mask.GetCanvas()->GetPixel(0, 0)), clWhite);
  EXPECT_EQ(ColorToRGB(mask.GetCanvas()->GetPixel(8, 8)), clBlack);
}

TEST(KLXGlyph, ListsAreSharedAndFreed) {
  auto bmp = GlyphBitmap({clRed});
  auto a = std::make_unique<TKLXGlyph>();
  auto b = std::make_unique<TKLXGlyph>();
  a->SetGlyph(bmp.get());
  b->SetGlyph(bmp.get());
  // Asking for an image is what puts it in a list, so both glyphs do this before their lists are
  // compared.
  a->GetButtonGlyph(S::bsUp);
  b->GetButtonGlyph(S::bsUp);
  ASSERT_NE(a->GetGlyphList(), nullptr);
  EXPECT_EQ(a->GetGlyphList(), b->GetGlyphList());
  // The list is shared but the images are not: both glyphs add their own, even from the same
  // bitmap.
  EXPECT_EQ(a->GetGlyphList()->GetCount(), 2);
  a.reset();
  ASSERT_NE(KLXGlyphCache(), nullptr);
  // The destroyed glyph gives its image back, while the list and the cache live on for the other
  // one.
  EXPECT_EQ(b->GetGlyphList()->GetCount(), 1);
  b.reset();
  // The cache goes with its last user, so this holds only if no other glyph is alive at this
  // point.
  EXPECT_EQ(KLXGlyphCache(), nullptr);
}

TEST(KLXGlyph, GivenBackCellsAreReused) {
  TKLXXGlyphList list(16, 16);
  list.SetMasked(true);
  auto cell = klxtest::SolidBitmap(16, 16, clRed);
  EXPECT_EQ(list.AddMasked(cell.get(), clWhite), 0);
  EXPECT_EQ(list.AddMasked(cell.get(), clWhite), 1);
  EXPECT_EQ(list.AddMasked(cell.get(), clWhite), 2);
  list.Delete(1);
  // Deleting a free cell again changes nothing, so the count is 2 and not 1.
  list.Delete(1);
  EXPECT_EQ(list.GetCount(), 2);
  // The free cell 1 is filled before the list grows. Cells 0 and 2 keep their indexes, which
  // matters because glyphs hold on to them.
  EXPECT_EQ(list.AddMasked(cell.get(), clWhite), 1);
  EXPECT_EQ(list.GetCount(), 3);
  EXPECT_THROW(TKLXXGlyphList(0, 16), EInvalidGraphicOperation);
}

TEST(KLXGlyph, DrawsGlyphAndCaption) {
  TKLXGlyph g;
  auto bmp = GlyphBitmap({clRed});
  g.SetGlyph(bmp.get());
  TKLX3DCaption caption(nullptr);
  TKLXGlyphTextLayout layout(nullptr);
  auto canvas = klxtest::SolidBitmap(120, 40, clLime);
  canvas->GetCanvas()->GetFont()->SetName(u"DejaVu Sans");
  g.DrawButtonGlyphAndText(canvas->GetCanvas(), u"OK", &caption, TRect{0, 0, 120, 40}, S::bsUp, &layout,
                           KLXDrawTextBit(dtEnabled), false, 0);
  EXPECT_EQ(g.GetDrawnRect().right - g.GetDrawnRect().left, 16);
  const TRect& glyph = g.GetGlyphRect();
  ASSERT_EQ(glyph.right - glyph.left, 16);
  // The square in the middle of the glyph, the transparent corner shows the canvas.
  EXPECT_EQ(PixelAt(canvas.get(), glyph.left + 8, glyph.top + 8), clRed);
  EXPECT_EQ(PixelAt(canvas.get(), glyph.left, glyph.top), clLime);
  EXPECT_GT(g.GetTextRect().right, g.GetTextRect().left);

  TKLXGlyph empty;
  empty.DrawButtonGlyphAndText(canvas->GetCanvas(), u"OK", &caption, TRect{0, 0, 120, 40}, S::bsUp, &layout,
                               KLXDrawTextBit(dtEnabled), false, 0);
  // With no bitmap the drawn rectangle stays empty, even though a caption was passed.
  EXPECT_EQ(empty.GetDrawnRect().right, 0);
}

}  // namespace

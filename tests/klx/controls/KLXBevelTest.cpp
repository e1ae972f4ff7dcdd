// Frame extents and painting, the alpha object and the effect chain with its buffer.
#include "klx/controls/KLXBevel.h"

#include <gtest/gtest.h>

#include <memory>

#include "klx/core/KLXFillObject.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/ImgList.h"

namespace {

using BS = TKLXBevelStyle;

// One row of the table: the bevel's settings, then the extents expected of it. ext is the room
// taken at the left and top, extRight that at the right and bottom; they differ for shadows.
struct ExtentCase {
  const char* name;
  TKLXBevelMode mode;
  BS outer, inner;
  int widthOuter, widthInner, border, space;
  TKLXFrameSides sides;
  bool support;
  int ext, extRight;
};

TEST(KLXBevel, ExtentsPerMode) {
  const TKLXFrameSides all{fsBottom, fsLeft, fsRight, fsTop};
  // In the first row the raised edge takes 2, the border 3 and the space 1, which leaves 2 for the
  // frame style although its width is 1. The shadow row takes 1 at the left but 4 + 1 = 5 at the
  // right. The edge is 2 plus a space of 1, and without sides just the space remains. When the
  // window supplies the frame, even the space drops out.
  const ExtentCase cases[] = {
      {"custom raised + frame", bmCustom, BS::bvRaised, BS::bvFrameLowered, 2, 1, 3, 1, all, false, 8, 8},
      {"custom shadow", bmCustom, BS::bvShadow, BS::bvShadow, 4, 1, 0, 0, all, false, 1, 5},
      {"standard", bmStandard, BS::bvNone, BS::bvNone, 1, 1, 0, 1, all, false, 2, 2},
      {"edge", bmEdge, BS::bvNone, BS::bvNone, 1, 1, 0, 1, all, false, 3, 3},
      {"edge without sides", bmEdge, BS::bvNone, BS::bvNone, 1, 1, 0, 1, {}, false, 1, 1},
      {"windows", bmWindows, BS::bvNone, BS::bvNone, 1, 1, 0, 1, all, false, 3, 3},
      {"windows by the window", bmWindows, BS::bvNone, BS::bvNone, 1, 1, 0, 1, all, true, 0, 0},
  };
  for (const ExtentCase& c : cases) {
    SCOPED_TRACE(c.name);
    TKLXBevel b(nullptr);
    // The outer style is set before the inner, because setting the outer one can rewrite the
    // inner: a shadow brings it along, and leaving the shadow resets it to none.
    b.SetStyleOuter(c.outer);
    b.SetStyleInner(c.inner);
    b.SetWidthOuter(c.widthOuter);
    b.SetWidthInner(c.widthInner);
    b.SetBorderWidth(c.border);
    b.SetBorderInnerWidth(c.space);
    b.SetBorderSides(c.sides);
    b.SetSupportWindowsMode(c.support);
    b.SetMode(c.mode);
    EXPECT_EQ(b.GetBevelExtend(), c.ext);
    EXPECT_EQ(b.GetBevelExtendRight(), c.extRight);
  }
}

TEST(KLXBevel, ShadowStylesAreCoupledAndShiftTheClientRect) {
  TKLXBevel b(nullptr);
  b.SetStyleOuter(BS::bvShadow);
  EXPECT_EQ(b.GetStyleInner(), BS::bvShadow);
  b.SetWidthOuter(4);
  // The shadow takes 1 at the left and top and 5 at the right and bottom: 100 - 5 = 95 and 50 - 5
  // = 45.
  EXPECT_EQ(b.ClientRect(TRect{0, 0, 100, 50}), (TRect{1, 1, 95, 45}));
  b.SetStyleOuter(BS::bvRaised);
  EXPECT_EQ(b.GetStyleInner(), BS::bvNone);
}

TEST(KLXBevel, ReportsModeChangesButNotStandardStyleInCustomMode) {
  TKLXBevel b(nullptr);
  int changes = 0;
  bool modeChanging = false;
  // The flag is sampled inside the handler because it is true during the notification and false
  // again once SetMode has returned.
  b.SetOnChange([&](TObject*) {
    ++changes;
    modeChanging = b.GetModeChanging();
  });
  // In custom mode the standard style is stored but not reported. The change of mode that follows
  // is the first one counted.
  b.SetStandardStyle(lsRaised);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(b.GetStandardStyle(), lsRaised);
  b.SetMode(bmStandard);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(modeChanging);
  EXPECT_FALSE(b.GetModeChanging());
  EXPECT_EQ(b.GetSetStr(), u"{Standard}");
}

TEST(KLXBevel, PaintBevelEdgeModeShrinksOnlyTheDrawnSides) {
  TKLXBevel b(nullptr);
  b.SetMode(bmEdge);
  b.SetBorderSides(TKLXFrameSides{fsLeft, fsTop});
  // ClientRect takes the extent of 2 off all four sides, whichever are drawn. PaintBevel below
  // gives back the room of the sides left out, so its right and bottom stay at 40 and 30.
  EXPECT_EQ(b.ClientRect(TRect{0, 0, 40, 30}), (TRect{2, 2, 38, 28}));
  TBitmap bmp(40, 30);
  EXPECT_EQ(b.PaintBevel(bmp.GetCanvas(), TRect{0, 0, 40, 30}, false), (TRect{2, 2, 40, 30}));
}

TEST(KLXBevel, BorderBandIsPaintedUnlessTransparent) {
  TKLXBevel b(nullptr);
  b.SetBorderWidth(2);
  b.SetBorderColor(clRed);
  for (bool transparent : {false, true}) {
    TBitmap bmp(20, 20);
    // The white ground shows whether the band was painted: pixel (1, 10) lies in the band of 2,
    // (10, 10) inside it. The returned rectangle leaves the band out in both cases, so
    // transparency affects the painting and not the layout.
    bmp.GetCanvas()->GetBrush()->SetColor(clWhite);
    bmp.GetCanvas()->FillRect(TRect{0, 0, 20, 20});
    EXPECT_EQ(b.PaintBevel(bmp.GetCanvas(), TRect{0, 0, 20, 20}, transparent), (TRect{2, 2, 18, 18}));
    EXPECT_EQ(bmp.GetCanvas()->GetPixel(1, 10), transparent ? clWhite : clRed);
    EXPECT_EQ(bmp.GetCanvas()->GetPixel(10, 10), clWhite);
  }
}

TEST(KLXBevel, AssignCopiesAndReportsOnce) {
  TKLXBevel a(nullptr), b(nullptr);
  a.SetMode(bmStandard);
  a.SetBorderInnerWidth(3);
  int changes = 0;
  // The handler is attached before Assign, so it would count a report per property; mode and space
  // both differ, yet one arrives.
  b.SetOnChange([&](TObject*) { ++changes; });
  b.Assign(&a);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(b.GetMode(), bmStandard);
  EXPECT_EQ(b.GetBevelExtend(), 4);  // single lowered 1 + space 3
}

TEST(KLXAlphaObject, EnabledSummaryAndStoredStrength) {
  TKLXAlphaObject a(nullptr);
  a.GetFillObject()->SetStyle(sfBrush);
  EXPECT_TRUE(a.Enabled());
  // The number follows the locale's decimal separator.
  EXPECT_EQ(a.GetSetStr(), u"{Enabled (brush), strength: " + FloatToStrF(0.6, ffFixed, 5, 3) + u"}");
  // At full strength the blend counts as disabled even though a fill style is still set.
  a.SetStrength(1.0);
  EXPECT_FALSE(a.Enabled());
  a.GetFillObject()->SetStyle(sfNone);
  EXPECT_EQ(a.GetSetStr(), u"{Disabled}");

  PPropInfo strength = GetPropInfo(&a, u"Strength");
  ASSERT_NE(strength, nullptr);
  // 0.6 is the default strength, so it is not stored even when set explicitly, while 0.61 is.
  a.SetStrength(0.6);
  EXPECT_FALSE(IsStoredProp(&a, strength));
  a.SetStrength(0.61);
  EXPECT_TRUE(IsStoredProp(&a, strength));
}

TEST(KLXAlphaObject, AssignedCopyForgetsAFreedImageList) {
  auto list = std::make_unique<TCustomImageList>(nullptr, 4, 4);
  TBitmap image(4, 4);
  list->Add(&image, nullptr);
  TKLXAlphaObject source(nullptr), copy(nullptr);
  // Assign passes on a reference to the same list and links the copy to it, so the copy hears of
  // the list's changes and of its end. The images are not duplicated.
  source.SetImageList(list.get());
  copy.Assign(&source);
  ASSERT_EQ(copy.GetImageList(), list.get());

  int changes = 0;
  copy.SetOnChange([&](TObject*) { ++changes; });
  list->Add(&image, nullptr);  // the copy is linked to the list
  EXPECT_GT(changes, 0);

  // Freeing the list must clear the reference in both objects, the one given the list directly and
  // the one that got it through Assign.
  list.reset();
  EXPECT_EQ(copy.GetImageList(), nullptr);
  EXPECT_EQ(source.GetImageList(), nullptr);
  copy.SetImageIndex(1);  // no use of the freed list
}

TEST(KLXAlphaObject, BlendMixesTargetAndFillByStrength) {
  TKLXAlphaObject a(nullptr);
  a.GetFillObject()->SetStyle(sfBrush);
  a.GetFillObject()->GetBrush()->SetColor(clBlack);
  a.SetStrength(0.5);
  TBitmap target(4, 4);
  target.GetCanvas()->GetBrush()->SetColor(clWhite);
  target.GetCanvas()->FillRect(TRect{0, 0, 4, 4});
  a.AlphaBlend(&target);
  // Half of white and half of black is 127.5 per channel, which comes out as 128, or 0x80.
  EXPECT_EQ(target.GetCanvas()->GetPixel(1, 1), ColorOf(0x808080));
}

TEST(KLXBitmapEffectObject, EnabledAndSummary) {
  TKLXBitmapEffectObject e(nullptr);
  // The blend's fill is switched off so that the effects set here alone decide whether the object
  // is enabled.
  e.GetAlphaBlend()->GetFillObject()->SetStyle(sfNone);
  // Monochrome by itself doesn't enable the object, and the summary below leaves it out even once
  // other effects are on.
  e.SetMonochrome(true);
  EXPECT_FALSE(e.Enabled());
  EXPECT_EQ(e.GetSetStr(), u"{Disabled}");
  e.SetInvert(true);
  e.SetBrightness(10);
  EXPECT_TRUE(e.Enabled());
  EXPECT_EQ(e.GetSetStr(), u"{INV,B}");
}

TEST(KLXBitmapEffectObject, BufferedDrawReusesTheResultUntilDestroyed) {
  TKLXBitmapEffectObject e(nullptr);
  e.GetAlphaBlend()->GetFillObject()->SetStyle(sfNone);
  e.SetInvert(true);
  e.SetBuffered(true);
  // Makes a small 24-bit bitmap filled with one colour, so each draw starts from known pixels.
  const auto fresh = [](TColor c) {
    auto bmp = std::make_unique<TBitmap>(3, 3);
    bmp->SetPixelFormat(pf24bit);
    bmp->GetCanvas()->GetBrush()->SetColor(c);
    bmp->GetCanvas()->FillRect(TRect{0, 0, 3, 3});
    return bmp;
  };
  auto first = fresh(clWhite);
  e.Draw(first.get());
  EXPECT_EQ(first->GetCanvas()->GetPixel(1, 1), clBlack);
  EXPECT_TRUE(e.GetBufferValid());

  // Inverted red would be cyan. Black shows that the result for the white bitmap was reused and
  // that the new input was not looked at, so a caller whose source changes has to call
  // DestroyBuffer.
  auto second = fresh(clRed);
  e.Draw(second.get());
  EXPECT_EQ(second->GetCanvas()->GetPixel(1, 1), clBlack);  // from the buffer

  e.DestroyBuffer();
  auto third = fresh(clRed);
  e.Draw(third.get());
  // Colours are held as blue, green, red, so red is 0x0000FF and its inverse 0xFFFF00.
  EXPECT_EQ(third->GetCanvas()->GetPixel(1, 1), ColorOf(0xFFFF00));

  e.SetGrayScale(true);  // a change drops the buffer
  EXPECT_FALSE(e.GetBufferValid());
  // Turning buffering off also gives up the bitmap itself, not just its validity.
  e.SetBuffered(false);
  EXPECT_EQ(e.GetBufferBitmap(), nullptr);
}

}  // namespace

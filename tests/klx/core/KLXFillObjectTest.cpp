// Fill objects: the source settings, what each style and tile mode paints,
// translucent fills, clipped fills, and the background routines.
#include "klx/core/KLXFillObject.h"

#include <gtest/gtest.h>

#include <memory>

#include "klx/core/KLXBackground.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "tests/klx/core/KLXDrawTestSupport.h"

namespace {

using klxtest::PixelAt;
using klxtest::SolidBitmap;

TEST(KLXFill, Defaults) {
  // The two classes start differently: a shape fill paints with its brush, while a plain fill
  // object has no style at all.
  TKLXShapeFill shape(nullptr);
  EXPECT_EQ(shape.GetStyle(), sfBrush);
  EXPECT_EQ(shape.GetTileMode(), tmTile);
  // The text is the style name without its prefix, in braces.
  EXPECT_EQ(shape.GetSetStr(), u"{Brush}");
  TKLXFillObject fill(nullptr);
  EXPECT_EQ(fill.GetStyle(), sfNone);
  EXPECT_EQ(fill.GetOptions(), (TKLXFillOptions{foFillInner, foGrUseBitmap}));
  EXPECT_EQ(fill.GetAlphaLevel(), 255);
  auto canvas = SolidBitmap(10, 10, clLime);
  // With sfNone the inner fill is not painted either, although foFillInner is set and a colour is
  // passed: the result is false and the canvas stays lime.
  EXPECT_FALSE(fill.FillCanvas(canvas->GetCanvas(), TRect{0, 0, 10, 10}, clRed));
  EXPECT_EQ(PixelAt(canvas.get(), 5, 5), clLime);
  fill.SetStyle(sfBitmapList);
  EXPECT_EQ(fill.GetSetStr(), u"{BitmapList}");
}

TEST(KLXFill, Queries) {
  struct Case {
    TKLXFillStyle style;
    TKLXTileMode tile;
    bool empty, sizeDependent;
    bool current;  // CurrentBitmap is set
  };
  // No bitmap or picture is assigned in these cases. That makes the bitmap and list styles empty,
  // yet they still return a current bitmap object, so a non-null result does not mean there are
  // pixels. A brush pattern, a gradient and a picture do not count as empty here. For sfBitmap the
  // tile mode decides about size: a tiled bitmap looks the same in a rectangle of any size, a
  // stretched one does not.
  const Case cases[] = {
      {sfNone, tmTile, true, true, false},        {sfBrushBitmap, tmTile, false, false, false},
      {sfBrush, tmNone, false, false, false},     {sfBitmap, tmTile, true, false, true},
      {sfBitmap, tmStretch, true, true, true},    {sfBitmapList, tmNone, true, true, true},
      {sfGradient, tmTile, false, true, false},   {sfPng, tmTile, false, true, false},
  };
  for (const Case& c : cases) {
    TKLXShapeFill f(nullptr);
    f.SetStyle(c.style);
    f.SetTileMode(c.tile);
    EXPECT_EQ(f.GetEmpty(), c.empty) << c.style;
    EXPECT_EQ(f.GetSizeDependent(), c.sizeDependent) << c.style;
    EXPECT_EQ(f.GetCurrentBitmap() != nullptr, c.current) << c.style;
  }
}

TEST(KLXFill, TransparencyAndNotifications) {
  TKLXFillObject fill(nullptr);
  fill.SetStyle(sfBrush);
  fill.GetBrush()->SetStyle(bsClear);
  // A clear brush is not enough to make the fill transparent, because the default options still
  // paint the inner colour behind it. Once the options are emptied, nothing covers the background.
  EXPECT_FALSE(fill.GetTransparent());
  fill.SetOptions(TKLXFillOptions{});
  EXPECT_TRUE(fill.GetTransparent());

  int changes = 0;
  fill.SetOnChange([&](TObject*) { ++changes; });
  fill.SetOffsetX(3);
  // An offset has no effect on a brush fill, so changing it is silent. The same call notifies
  // further down, where an untiled bitmap is placed by it.
  EXPECT_EQ(changes, 0);
  fill.SetStyle(sfBitmap);
  fill.SetTileMode(tmNone);
  // The style and tile mode setters may have notified, so counting starts again to isolate the two
  // placement changes.
  changes = 0;
  fill.SetOffsetX(4);
  fill.SetAlignment(agCenter);
  EXPECT_EQ(changes, 2);
  fill.SetAlphaLevel(10);
  // Changing the alpha level does not notify, so an owner that has to repaint for it must do so
  // itself.
  EXPECT_EQ(changes, 2);
  auto bmp = SolidBitmap(2, 2, clRed);
  fill.SetBitmap(bmp.get());
  EXPECT_EQ(changes, 3);

  // Assign copies the source, brush and options, not placement or alpha.
  TKLXFillObject copy(nullptr);
  int copied = 0;
  copy.SetOnChange([&](TObject*) { ++copied; });
  copy.Assign(&fill);
  // Several settings are copied, but the listener hears of them in a single notification.
  EXPECT_EQ(copied, 1);
  EXPECT_EQ(copy.GetStyle(), sfBitmap);
  EXPECT_EQ(copy.GetTileMode(), tmNone);
  EXPECT_EQ(copy.GetBrush()->GetStyle(), bsClear);
  EXPECT_EQ(copy.GetOffsetX(), 0);
  EXPECT_EQ(copy.GetAlphaLevel(), 255);
  EXPECT_EQ(copy.GetBitmap()->GetWidth(), 2);
}

TEST(KLXFill, BitmapPlacement) {
  // A 4 x 4 red bitmap in the rectangle (10, 10, 30, 30), behind it blue.
  struct Case {
    TKLXTileMode tile;
    TKLXAlignment align;
    // Used for both directions.
    int offset;
    // The first point must show the bitmap, the second must not.
    TPoint red, notRed;
  };
  // The rectangle is 20 pixels wide and high. Centred, the bitmap starts at 10 + (20 - 4) / 2 =
  // 18, so 17 is just outside it. At the bottom right with offset -1 it starts at 30 - 4 - 1 = 25
  // and ends at 28, which leaves 29 free. tmCenter centres the bitmap even though the alignment
  // says top left. The right and bottom edges are exclusive, so the tiled case must leave (30, 30)
  // alone.
  const Case cases[] = {
      {tmNone, agTopLeft, 0, {10, 10}, {14, 14}},
      {tmNone, agCenter, 0, {18, 18}, {17, 17}},
      {tmNone, agBottomRight, -1, {25, 25}, {29, 29}},
      {tmCenter, agTopLeft, 0, {18, 18}, {10, 10}},
      {tmStretch, agTopLeft, 0, {29, 29}, {9, 9}},
      {tmTile, agTopLeft, 0, {26, 27}, {30, 30}},
  };
  auto bmp = SolidBitmap(4, 4, clRed);
  for (const Case& c : cases) {
    // Puts tile mode and alignment into one number, so a failure message tells which case it
    // belongs to.
    SCOPED_TRACE(c.tile * 10 + c.align);
    TKLXFillObject fill(nullptr);
    fill.SetStyle(sfBitmap);
    fill.SetBitmap(bmp.get());
    fill.SetTileMode(c.tile);
    fill.SetAlignment(c.align);
    fill.SetOffsetX(c.offset);
    fill.SetOffsetY(c.offset);
    auto canvas = SolidBitmap(40, 40, clLime);
    EXPECT_TRUE(fill.FillCanvas(canvas->GetCanvas(), TRect{10, 10, 30, 30}, clBlue));
    EXPECT_EQ(PixelAt(canvas.get(), c.red.x, c.red.y), clRed);
    EXPECT_NE(PixelAt(canvas.get(), c.notRed.x, c.notRed.y), clRed);
    // The inner fill paints the rest of the rectangle for the untiled modes.
    if (c.tile == tmNone || c.tile == tmCenter) {
      EXPECT_EQ(PixelAt(canvas.get(), 29, 10), clBlue);
    }
    // This point lies outside the rectangle and must keep the canvas colour in all the cases.
    EXPECT_EQ(PixelAt(canvas.get(), 5, 5), clLime);
  }
  // An empty bitmap gives the inner fill and no result.
  TKLXFillObject fill(nullptr);
  fill.SetStyle(sfBitmap);
  auto canvas = SolidBitmap(10, 10, clLime);
  // The result tells whether the style itself painted something. It is false here although the
  // inner colour did reach the canvas.
  EXPECT_FALSE(fill.FillCanvas(canvas->GetCanvas(), TRect{0, 0, 10, 10}, clBlue));
  EXPECT_EQ(PixelAt(canvas.get(), 5, 5), clBlue);
}

TEST(KLXFill, StretchedStripsFillTheWholeRectangle) {
  // A 2 x 2 bitmap: red top-left, blue elsewhere.
  auto bmp = SolidBitmap(2, 2, clBlue);
  bmp->GetCanvas()->SetPixel(0, 0, clRed);
  for (TKLXTileMode tile : {tmVerticalTile, tmHorizontalTile}) {
    TKLXFillObject fill(nullptr);
    fill.SetStyle(sfBitmap);
    fill.SetTileMode(tile);
    fill.SetBitmap(bmp.get());
    auto canvas = SolidBitmap(40, 40, clLime);
    const TRect r{5, 7, 25, 27};
    EXPECT_TRUE(fill.FillCanvas(canvas->GetCanvas(), r, clBlack));
    // Looks at all 400 pixels, because a gap left by rounding could be a single row or column. The
    // assertion stops at the first gap and does not report hundreds.
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) ASSERT_NE(PixelAt(canvas.get(), x, y), clLime) << x << "," << y;
    EXPECT_EQ(PixelAt(canvas.get(), 4, 7), clLime);
    EXPECT_EQ(PixelAt(canvas.get(), 5, 7), clRed);
    // Stretched across the rectangle in one direction, repeated in the other.
    if (tile == tmVerticalTile) {
      // Two bitmap columns stretched over 20 pixels take 10 each, so red covers x from 5 to 14.
      // The strip is 2 pixels high and repeats, so row 9 looks like row 7.
      EXPECT_EQ(PixelAt(canvas.get(), 14, 7), clRed);
      EXPECT_EQ(PixelAt(canvas.get(), 5, 9), clRed);
    } else {
      // The same turned round: red covers y from 7 to 16, and column 7 repeats column 5.
      EXPECT_EQ(PixelAt(canvas.get(), 5, 16), clRed);
      EXPECT_EQ(PixelAt(canvas.get(), 7, 7), clRed);
    }
  }
}

TEST(KLXFill, BrushGradientAndAlpha) {
  TKLXFillObject fill(nullptr);
  fill.SetStyle(sfBrush);
  fill.GetBrush()->SetColor(clBlack);
  auto canvas = SolidBitmap(20, 20, clWhite);
  fill.SetAlphaLevel(128);
  // The red passed as inner colour must not show through. Black at 128 over white leaves 255 *
  // (255 - 128) / 255 = 127 in the low byte, which is the red part, while a red fill would leave
  // it at 255.
  EXPECT_TRUE(fill.FillCanvas(canvas->GetCanvas(), TRect{0, 0, 10, 10}, clRed));
  const int half = PixelAt(canvas.get(), 5, 5) & 0xFF;
  // Allows for rounding in the blend.
  EXPECT_NEAR(half, 127, 1);
  EXPECT_EQ(PixelAt(canvas.get(), 15, 15), clWhite);

  fill.SetAlphaLevel(255);
  fill.SetStyle(sfGradient);
  fill.GetGradient()->SetColor(clRed);
  fill.GetGradient()->SetEndColor(clBlue);
  EXPECT_TRUE(fill.FillCanvas(canvas->GetCanvas(), TRect{0, 0, 20, 20}, clLime));
  // The gradient runs from top to bottom, and the first and last rows must have the exact end
  // colours.
  EXPECT_EQ(PixelAt(canvas.get(), 10, 0), clRed);
  EXPECT_EQ(PixelAt(canvas.get(), 10, 19), clBlue);

  // A translucent fill of a rectangle far larger than the canvas blends the
  // canvas and raises nothing.
  fill.SetAlphaLevel(128);
  // The rectangle is 20000 x 20000 pixels, so a buffer of its full size would take 1.6 GB at 32
  // bits, against 100 x 100 for the visible part. Opposite corners are checked to show that the
  // blend covers the whole canvas.
  for (TKLXFillStyle style : {sfBrush, sfGradient}) {
    SCOPED_TRACE(style);
    fill.SetStyle(style);
    auto small = SolidBitmap(100, 100, clWhite);
    EXPECT_NO_THROW(fill.FillCanvas(small->GetCanvas(), TRect{-10000, -10000, 10000, 10000}, clLime));
    EXPECT_NE(PixelAt(small.get(), 0, 0), clWhite);
    EXPECT_NE(PixelAt(small.get(), 99, 99), clWhite);
  }
}

TEST(KLXFill, PatternBrushAndPicture) {
  // A 2 x 2 checker as the brush pattern repeats over the rectangle.
  TKLXFillObject fill(nullptr);
  fill.SetStyle(sfBrushBitmap);
  // Red lies where x + y is even: (4, 6) adds up to 10 and is red, (5, 6) to 11 and is blue.
  auto checker = SolidBitmap(2, 2, clRed);
  checker->GetCanvas()->SetPixel(1, 0, clBlue);
  checker->GetCanvas()->SetPixel(0, 1, clBlue);
  fill.SetBitmap(checker.get());
  auto canvas = SolidBitmap(12, 12, clLime);
  EXPECT_TRUE(fill.FillCanvas(canvas->GetCanvas(), TRect{0, 0, 10, 10}, clBlack));
  EXPECT_EQ(PixelAt(canvas.get(), 4, 6), clRed);
  EXPECT_EQ(PixelAt(canvas.get(), 5, 6), clBlue);
  EXPECT_EQ(PixelAt(canvas.get(), 11, 11), clLime);

  // A picture is stretched over the rectangle; with a tile mode it is left out.
  fill.SetStyle(sfPng);
  TKLXPNGObject png;
  // One pixel is enough, since stretching it gives the same colour all over the rectangle.
  png.SetPixels(TSurface(1, 1, 0xFFFF0000u));
  fill.SetPng(&png);
  // In the tiled case the canvas stays lime inside the rectangle as well, so neither the picture
  // nor the inner colour is painted, yet the call still returns true.
  for (auto [tile, expected] : {std::pair{tmStretch, clRed}, {tmTile, clLime}}) {
    fill.SetTileMode(tile);
    auto target = SolidBitmap(12, 12, clLime);
    EXPECT_TRUE(fill.FillCanvas(target->GetCanvas(), TRect{1, 1, 9, 9}, clBlack));
    EXPECT_EQ(PixelAt(target.get(), 5, 5), expected);
    EXPECT_EQ(PixelAt(target.get(), 10, 10), clLime);
  }
}

TEST(KLXFill, ClipFillStaysInsideBothClips) {
  TKLXFillObject fill(nullptr);
  fill.SetStyle(sfBrush);
  fill.GetBrush()->SetColor(clRed);
  auto canvas = SolidBitmap(40, 40, clLime);
  HDC dc = canvas->GetCanvas()->GetHandle();
  IntersectClipRect(dc, 0, 0, 20, 40);
  // The last argument packs the left bound into the low word and the top bound into the high word,
  // here 5 and 10. The painted area is what is common to this, the rectangle and the clip already
  // set on the canvas: x runs from 5 to min(30, 20) = 20, y from 10 to min(30, 40) = 30.
  EXPECT_TRUE(fill.ClipFill(canvas->GetCanvas(), TRect{0, 0, 30, 30}, clBlue, 5 | (10 << 16)));
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      const bool inside = x >= 5 && x < 20 && y >= 10 && y < 30;
      ASSERT_EQ(PixelAt(canvas.get(), x, y) == clRed, inside) << x << "," << y;
    }
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  // GetClipRgn fills a region that must already exist and returns 1 if the device context has a
  // clip region. The fill must therefore not drop the clip that the caller had set.
  EXPECT_EQ(GetClipRgn(dc, rgn), 1);
  DeleteObject(rgn);
}

// ---- background routines ----------------------------------------------------------------

// A control or component that offers the background interface.
template <class Base>
class TBackground : public Base, public IKLXBackground {
 public:
  explicit TBackground(TComponent* owner) : Base(owner) {}
  // The cast matters: the interface is a second base, so its address differs from that of the
  // object. Other ids are left to the base class.
  long QueryInterface(const TGUID& iid, void** obj) override {
    if (iid == IKLXBackground::IID()) {
      *obj = static_cast<IKLXBackground*>(this);
      return S_OK;
    }
    return Base::QueryInterface(iid, obj);
  }
  // References are not counted. The owner component decides how long the object lives, so
  // releasing an interface pointer must not destroy it.
  int _AddRef() override { return -1; }
  int _Release() override { return -1; }
  TBitmap* BackBitmap() override { return &Bitmap; }
  bool BackBitmapCheck() override { return Check; }
  bool BackDrawArea(TCanvas*, const TRect&, const TPoint&, WORD) override { return false; }
  bool isTransparentSet() override { return Transparent; }
  // The shift is large and differs by direction, so a mapped point shows whether this method took
  // part and whether x and y were mixed up.
  TPoint BackMapPoint(const TPoint& p) override { return TPoint{p.x + 100, p.y + 200}; }
  HPALETTE BackBitmapPalette() override { return nullptr; }
  void BackUpdate() override { ++Updates; }
  // The index is not checked, so callers must stay below BackControlCount.
  TControl* BackControl(int index) override { return Clients[index]; }
  int BackControlCount() override { return static_cast<int>(Clients.size()); }

  TBitmap Bitmap;
  bool Check = true;
  bool Transparent = true;
  int Updates = 0;
  // Not owned; in these tests the form owns the controls.
  std::vector<TControl*> Clients;
};
using TBackPanel = TBackground<TCustomControl>;
using TBackLabel = TBackground<TGraphicControl>;
using TBackProvider = TBackground<TComponent>;

TEST(KLXBackground, ProviderOnTheFormOrTheParent) {
  std::unique_ptr<TForm> form(new TForm(nullptr));
  auto* panel = new TBackPanel(form.get());
  panel->SetParent(form.get());
  panel->SetBounds(10, 20, 100, 100);
  auto* label = new TBackLabel(form.get());
  label->SetParent(panel);
  label->SetBounds(3, 4, 10, 10);

  // Under a panel: the panel's picture and coordinates.
  EXPECT_EQ(KLXGetParentBackBitmap(label), &panel->Bitmap);
  EXPECT_TRUE(ParentBackgroundAvailable(label));
  // The label's position is added first, then the panel maps the result: (1 + 3 + 100, 1 + 4 +
  // 200) = (104, 205).
  EXPECT_EQ(KLXParentBackMapPoint(label, TPoint{1, 1}), (TPoint{104, 205}));
  label->Transparent = false;
  // The panel still offers a background, but a control that is not transparent does not use it.
  EXPECT_FALSE(ParentBackgroundAvailable(label));

  // On a form without a provider component: none, even for a transparent control.
  IKLXBackground* provider = nullptr;
  // The panel on this form has the interface too, but it is a control and does not count as the
  // form's provider.
  EXPECT_FALSE(KLXFindBackgroundProvider(form.get(), provider));
  EXPECT_FALSE(ParentBackgroundAvailable(panel));
  EXPECT_EQ(KLXParentBackMapPoint(panel, TPoint{1, 1}), (TPoint{1, 1}));
  // A provider component: found (controls are skipped), used for controls on the form.
  auto* component = new TBackProvider(form.get());
  EXPECT_TRUE(KLXFindBackgroundProvider(form.get(), provider));
  EXPECT_EQ(provider, static_cast<IKLXBackground*>(component));
  EXPECT_TRUE(ParentBackgroundAvailable(panel));
  EXPECT_EQ(KLXGetParentBackBitmap(panel), &component->Bitmap);
  // On a form the control's position is added, giving (1 + 10, 1 + 20), and the component's own
  // mapping is not applied; with it the result would be (111, 221).
  EXPECT_EQ(KLXParentBackMapPoint(panel, TPoint{1, 1}), (TPoint{11, 21}));
  EXPECT_EQ(KLXParentBackBitmapPalette(panel), nullptr);
}

TEST(KLXBackground, UpdateReachesEveryOtherClient) {
  std::unique_ptr<TForm> form(new TForm(nullptr));
  auto* panel = new TBackPanel(form.get());
  auto* a = new TBackLabel(form.get());
  auto* b = new TBackLabel(form.get());
  auto* plain = new TGraphicControl(form.get());
  // The plain control lacks the interface, so the update has to step over it and still reach the
  // client after it.
  panel->Clients = {a, plain, b};
  KLXBackUpdateChildren(panel);
  EXPECT_EQ(a->Updates, 1);
  EXPECT_EQ(b->Updates, 1);
  // A client that asks leaves itself out.
  KLXBackUpdateClients(a, panel);
  EXPECT_EQ(a->Updates, 1);
  // The second update raises this counter to 2, while the client that asked stays at 1.
  EXPECT_EQ(b->Updates, 2);
  // A missing provider is accepted and nothing is updated.
  KLXBackUpdateClients(plain, nullptr);
}

}  // namespace

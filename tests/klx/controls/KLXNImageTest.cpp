// Image controls: auto-size, the link to another image, placement with a
// transparent colour, and the background filled when not transparent.
#include "klx/controls/KLXCustomNImage.h"

#include "klx/controls/KLXBevel.h"
#include "klx/controls/KLXTransparent.h"
#include "tests/platform/vcl/VclTestSupport.h"

namespace {

// Puts image controls on a shown yellow form and checks the size they take or the colours that
// reach the window. NewImage creates the form that Pixel later reads, so it has to run first, and
// Pump comes between a change and its checks so that painting is done. RgbNImage swaps a TColor's
// red low byte with its blue third byte and sets full alpha, so clRed compares as 0xFFFF0000.
std::uint32_t RgbNImage(TColor c) { return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// A w x h picture: red, with its right half white.
std::unique_ptr<TBitmap> Picture(int w, int h) {
  auto b = std::make_unique<TBitmap>(w, h);
  b->SetPixelFormat(pf24bit);
  b->GetCanvas()->GetBrush()->SetColor(clRed);
  b->GetCanvas()->FillRect(TRect{0, 0, w, h});
  b->GetCanvas()->GetBrush()->SetColor(clWhite);
  b->GetCanvas()->FillRect(TRect{w / 2, 0, w, h});
  return b;
}

class KLXNImage : public VclTest {
 protected:
  TKLXNImage* NewImage(int x, int y, int w, int h) {
    form = ShownForm();
    form->SetColor(clYellow);
    return PutOn<TKLXNImage>(form, x, y, w, h);
  }
  // The coordinates count from the form, not the image: (12, 12) lies 2 pixels inside an image
  // placed at (10, 10).
  std::uint32_t Pixel(int x, int y) { return WindowPixel(form->GetHandle(), x, y); }
  TForm* form = nullptr;
};

TEST_F(KLXNImage, AutoSizeTakesThePictureAndTheBevel) {
  struct Case {
    int pw, ph, border;
    int w, h;
  } cases[] = {{0, 0, 0, 20, 20}, {30, 10, 0, 30, 10}, {30, 10, 3, 36, 16}, {0, 0, 2, 24, 24}};
  // The border counts on both sides: 30 + 2 * 3 = 36 and 10 + 2 * 3 = 16. Without a picture the
  // base is 20 x 20, so a border of 2 gives 24.
  for (const Case& c : cases) {
    TKLXNImage* image = NewImage(10, 10, 100, 100);
    image->GetBevel()->SetBorderWidth(c.border);
    if (c.pw > 0) image->SetBitmap(Picture(c.pw, c.ph).get());
    image->SetStyle(sbAutosize);
    Pump();
    EXPECT_EQ(image->GetWidth(), c.w) << c.pw << "x" << c.ph << " border " << c.border;
    EXPECT_EQ(image->GetHeight(), c.h) << c.pw << "x" << c.ph << " border " << c.border;
  }
}

TEST_F(KLXNImage, LinkedImageShowsTheOthersPictureUntilItGoes) {
  TKLXNImage* image = NewImage(10, 10, 40, 40);
  image->SetBitmap(Picture(40, 40).get());
  auto* other = PutOn<TKLXNImage>(form, 100, 10, 40, 40);
  auto blue = std::make_unique<TBitmap>(40, 40);
  blue->GetCanvas()->GetBrush()->SetColor(clBlue);
  blue->GetCanvas()->FillRect(TRect{0, 0, 40, 40});
  other->SetBitmap(blue.get());
  // An image linked to itself would have no picture to end at, so the link must stay null.
  image->SetControl(image);
  EXPECT_EQ(image->GetControl(), nullptr);
  image->SetControl(other);
  Pump();
  EXPECT_EQ(image->GetBitmap(), other->GetOwnBitmap());
  EXPECT_EQ(Pixel(15, 15), RgbNImage(clBlue));
  // Deleting the linked image must clear the link, or the next paint would use a dead control; the
  // image's own red picture then shows again.
  delete other;
  Pump();
  EXPECT_EQ(image->GetControl(), nullptr);
  EXPECT_EQ(Pixel(15, 15), RgbNImage(clRed));
}

// The main form's picture: kept in proportion at the top-left, white left out.
TEST_F(KLXNImage, KeepAspectRatioWithTransparentWhite) {
  TKLXNImage* image = NewImage(10, 10, 80, 80);
  image->SetBitmap(Picture(40, 20).get());
  image->SetStyle(sbKeepAspRatio);
  image->GetTransparentStyle()->SetMode(tpRBTranspColor);
  image->GetTransparentStyle()->SetColor(clWhite);
  Pump();
  const struct {
    int x, y;
    TColor color;
  } cases[] = {
      {12, 12, clRed}, {48, 48, clRed},         // the red half, scaled by two: 80 x 40
      {52, 12, clYellow}, {85, 45, clYellow},   // the white half left out
      {12, 55, clYellow}, {85, 85, clYellow},   // below the picture
  };
  for (const auto& c : cases) EXPECT_EQ(Pixel(c.x, c.y), RgbNImage(c.color)) << c.x << "," << c.y;

  // With transparency off, the white half is painted and the area below the picture takes the
  // control's lime instead of the form's yellow.
  image->SetTransparent(false);
  image->SetColor(clLime);
  image->GetTransparentStyle()->SetMode(tpNone);
  Pump();
  EXPECT_EQ(Pixel(12, 12), RgbNImage(clRed));
  EXPECT_EQ(Pixel(52, 12), RgbNImage(clWhite));
  EXPECT_EQ(Pixel(12, 55), RgbNImage(clLime));
}

}  // namespace

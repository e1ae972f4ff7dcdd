// The technical line: the arrow polygon and line in pixels (also with a
// shadow and a fill), arrows that follow the direction, repaints only for
// signs in use, and clicks counted only on the shape.
#include "klx/controls/KLXTechnicalLine.h"

#include "tests/platform/vcl/VclTestSupport.h"

namespace {

std::uint32_t RgbTechnicalLine(TColor c) { return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

class TLine : public TKLXTechnicalLine {
 public:
  using TKLXTechnicalLine::TKLXTechnicalLine;
  int paints = 0;

 protected:
  void Paint() override {
    ++paints;
    TKLXTechnicalLine::Paint();
  }
};

class KLXTechnicalLine : public VclTest {
 protected:
  // A white form with the line at (0, 0).
  TLine* NewLine(int w, int h) {
    form = ShownForm();
    form->SetColor(clWhite);
    auto* line = PutOn<TLine>(form, 0, 0, w, h);
    line->GetLineSettings()->SetColor(clBlack);
    return line;
  }
  std::uint32_t Pixel(int x, int y) { return WindowPixel(form->GetHandle(), x, y); }
  TForm* form = nullptr;
};

struct PixelCase {
  int x, y;
  TColor color;
};

// The main-form pointer: 30 x 20, pen 1, arrow at the start, sign size 10.
// In the drawing area (1, 1)-(29, 19) the arrow is (10, 4), (0, 9), (10, 14)
// and the line runs from (10, 9) to (28, 9); on the form everything is one
// pixel further right and down.
TEST_F(KLXTechnicalLine, PointerArrowAndLinePixels) {
  for (TColor fill : {clNone, clRed}) {
    SCOPED_TRACE(fill == clNone ? "outline" : "filled");
    TLine* line = NewLine(30, 20);
    line->SetSignPlaces(spStart);
    line->SetLineStartSign(leClosedArrowLeft);
    line->SetSignSize(10);
    line->SetFillColor(fill);
    Pump();
    const PixelCase cases[] = {
        {1, 10, clBlack},   {11, 5, clBlack},  {11, 15, clBlack}, {11, 8, clBlack},   // the arrow's corners and back
        {3, 9, clBlack},    {3, 11, clBlack},                                         // its slanted sides
        {15, 10, clBlack},  {28, 10, clBlack}, {29, 10, clWhite},                     // the line, its end left open
        {11, 3, clWhite},   {11, 17, clWhite}, {20, 8, clWhite},  {20, 12, clWhite},  // around them
        {8, 10, fill == clNone ? clWhite : clRed},                                    // inside the arrow
    };
    for (const PixelCase& c : cases) EXPECT_EQ(Pixel(c.x, c.y), RgbTechnicalLine(c.color)) << c.x << "," << c.y;
  }
}

// With a shadow of depth 6 the sign box is 16 wide; the shadow arrow sits
// in its lower right part, the arrow of size 10 in its upper left.
TEST_F(KLXTechnicalLine, ShadowCopiesSitRightAndDown) {
  TLine* line = NewLine(60, 40);
  line->SetSignPlaces(spStart);
  line->SetLineStartSign(leClosedArrowLeft);
  line->SetSignSize(10);
  line->SetShadowVisible(true);
  line->SetShadowColor(clRed);
  Pump();
  // Area (1, 1)-(59, 39): H2 19, box ML (0, 11, 16, 27).
  const PixelCase cases[] = {
      {1, 17, clBlack}, {11, 12, clBlack}, {11, 22, clBlack},  // arrow (10, 11), (0, 16), (10, 21)
      {7, 23, clRed},   {17, 18, clRed},   {17, 28, clRed},    // shadow (16, 17), (6, 22), (16, 27)
      {30, 17, clBlack}, {36, 23, clRed},                      // line at H2 - e and its shadow 6 further
  };
  for (const PixelCase& c : cases) EXPECT_EQ(Pixel(c.x, c.y), RgbTechnicalLine(c.color)) << c.x << "," << c.y;
}

TEST_F(KLXTechnicalLine, DiagonalWithEndSignStartsAtTheAreasCorner) {
  TLine* line = NewLine(30, 20);
  line->SetLineType(lsBottomLeftToTopRight);
  line->SetSignSize(10);
  line->SetLineEndingsign(leNothing);
  Pump();
  EXPECT_EQ(Pixel(1, 19), RgbTechnicalLine(clBlack));  // (0, H) of the area
}

TEST_F(KLXTechnicalLine, ArrowsFollowTheDirection) {
  struct Case {
    TKLXTechnicalLineTypes type;
    TKLXLineEndings start, end;          // before
    TKLXLineEndings wantStart, wantEnd;  // after
    bool arrowed;
  } cases[] = {
      {lsStraightTopToBottom, leClosedArrowLeft, leOpenArrowRight, leClosedArrowUp, leOpenArrowDown, true},
      {lsTopLeftEdge, leOpenArrowLeft, leClosedArrowRight, leOpenArrowDown, leClosedArrowRight, true},
      {lsBottomLeftCurve, leClosedArrowUp, leOpenArrowDown, leClosedArrowRight, leOpenArrowUp, true},
      {lsBottomRightEdge, leOpenArrowDown, leClosedArrowUp, leOpenArrowUp, leClosedArrowLeft, true},
      {lsTopRightCurve, leClosedArrowDown, leOpenArrowLeft, leClosedArrowLeft, leOpenArrowDown, true},
      {lsTopLeftToBottomRight, leDiamond, leCircle, leDiamond, leCircle, true},
      {lsStraightTopToBottom, leClosedArrowLeft, leOpenArrowRight, leClosedArrowLeft, leOpenArrowRight, false},
  };
  TLine* line = NewLine(60, 40);
  for (const Case& c : cases) {
    line->SetLineType(lsStraightLeftToRight);
    line->SetArrowed(c.arrowed);
    line->SetLineStartSign(c.start);
    line->SetLineEndingsign(c.end);
    line->SetLineType(c.type);
    EXPECT_EQ(line->GetLineStartSign(), c.wantStart) << c.type;
    EXPECT_EQ(line->GetLineEndingsign(), c.wantEnd) << c.type;
  }
}

TEST_F(KLXTechnicalLine, SignsNotInUseDoNotRepaint) {
  TLine* line = NewLine(60, 40);
  line->SetSignPlaces(spEnd);
  Pump();
  const int before = line->paints;
  line->SetLineStartSign(leDiamond);
  Pump();
  EXPECT_EQ(line->paints, before);
  line->SetLineEndingsign(leDiamond);
  Pump();
  EXPECT_GT(line->paints, before);
}

TEST_F(KLXTechnicalLine, ShapeOnlyCountsClicksOnTheShape) {
  TLine* line = NewLine(100, 60);
  line->SetLineType(lsTopLeftEdge);
  line->SetSignPlaces(spNoWhere);
  line->GetLineSettings()->SetWidth(3);
  line->SetShapeOnly(true);
  int clicks = 0;
  line->OnClick = [&](TObject*) { ++clicks; };
  Pump();
  ASSERT_NE(line->GetShapeRegion(), nullptr);
  // Area (2, 2)-(98, 58): up the left side at x 2, along the top at y 2.
  struct Case {
    int x, y;
    bool counts;
  } cases[] = {{2, 30, true}, {3, 30, true}, {50, 2, true}, {50, 3, true}, {60, 40, false}, {95, 55, false}};
  for (const Case& c : cases) {
    clicks = 0;
    FClock.Advance(1000);
    Click(line, c.x, c.y);
    Pump();
    EXPECT_EQ(clicks, c.counts ? 1 : 0) << c.x << "," << c.y;
  }
  line->SetShapeOnly(false);
  clicks = 0;
  FClock.Advance(1000);
  Click(line, 60, 40);
  Pump();
  EXPECT_EQ(clicks, 1);
}

}  // namespace

#include "tests/platform/vcl/VclTestSupport.h"

using Controls = VclTest;

TEST_F(Controls, WindowlessChildPaintsOverParentColour) {
  TForm* form = ShownForm();
  auto* swatch = new TSwatch(form);
  swatch->SetParent(form);
  swatch->SetBounds(10, 10, 40, 20);
  Pump();
  EXPECT_EQ(WindowPixel(form->GetHandle(), 5, 5), kBlue);
  EXPECT_EQ(WindowPixel(form->GetHandle(), 15, 15), kRed);
  EXPECT_EQ(WindowPixel(form->GetHandle(), 49, 29), kRed);
  EXPECT_EQ(WindowPixel(form->GetHandle(), 50, 30), kBlue);
}

// Classic edges and frame controls in the system colours.
#include <gtest/gtest.h>

#include <memory>

#include "GdiTestSupport.h"

namespace {

// These tests draw classic edges, frame controls and palette colours onto small surfaces and check
// single pixels. Px reads a pixel back through GetPixel as a COLORREF, so it compares directly
// with GetSysColor and RGB values, while At and CountOf take surface values with 0xFF in the top
// byte; the two forms must not be mixed. Surfaces filled with 0xFF123456 make untouched pixels
// stand out from the system colours. The later tests pin down the colours, brushes, metrics and
// palette entries themselves, and the screen size one of them changes is shared state that it puts
// back.
COLORREF Px(const SurfaceDC& s, int x, int y) { return GetPixel(s.dc, x, y); }

TEST(DrawEdge, RingsInTheClassicColours) {
  const COLORREF light = GetSysColor(COLOR_3DLIGHT), dark = GetSysColor(COLOR_3DDKSHADOW),
                 hi = GetSysColor(COLOR_BTNHIGHLIGHT), shadow = GetSysColor(COLOR_BTNSHADOW);
  struct Case {
    UINT edge, flags;
    // LT is the left and top sides of a ring, RB the right and bottom sides.
    COLORREF outerLT, outerRB, innerLT, innerRB;
  };
  // An etched edge is a sunken outer ring around a raised inner one, and a bump is the reverse.
  // BF_SOFT swaps the two light colours of a raised edge: highlight goes outside and 3D light
  // inside.
  const Case cases[] = {
      {EDGE_RAISED, BF_RECT, light, dark, hi, shadow},
      {EDGE_SUNKEN, BF_RECT, shadow, hi, dark, light},
      {EDGE_ETCHED, BF_RECT, shadow, hi, hi, shadow},
      {EDGE_BUMP, BF_RECT, light, dark, dark, light},
      {EDGE_RAISED, BF_RECT | BF_SOFT, hi, dark, light, shadow},
      {EDGE_SUNKEN, BF_RECT | BF_FLAT, shadow, shadow, GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNFACE)},
      {EDGE_SUNKEN, BF_RECT | BF_MONO, GetSysColor(COLOR_WINDOWFRAME), GetSysColor(COLOR_WINDOWFRAME),
       GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOW)},
  };
  for (const Case& c : cases) {
    // Two one-pixel rings take rows and columns 0, 1, 4 and 5 of the six, which leaves a
    // two-by-two middle starting at (2, 2).
    SurfaceDC s(6, 6, 0xFF123456u);
    RECT r{0, 0, 6, 6};
    DrawEdge(s.dc, &r, c.edge, c.flags);
    EXPECT_EQ(Px(s, 0, 0), c.outerLT) << c.edge << "/" << c.flags;
    EXPECT_EQ(Px(s, 4, 0), c.outerLT);
    EXPECT_EQ(Px(s, 5, 0), c.outerRB);  // the top-right corner belongs to the right side
    EXPECT_EQ(Px(s, 0, 5), c.outerRB);  // the bottom-left corner to the bottom side
    EXPECT_EQ(Px(s, 1, 1), c.innerLT);
    EXPECT_EQ(Px(s, 4, 4), c.innerRB);
    EXPECT_EQ(s.At(2, 2), 0xFF123456u);  // the middle is left alone
  }
}

TEST(DrawEdge, SidesAdjustAndMiddle) {
  SurfaceDC s(6, 6, 0xFF123456u);
  RECT r{0, 0, 6, 6};
  DrawEdge(s.dc, &r, BDR_RAISEDOUTER, BF_LEFT | BF_TOP | BF_ADJUST | BF_MIDDLE);
  // BF_ADJUST moves only the sides that were drawn, here one pixel each for left and top.
  EXPECT_EQ(r, (RECT{1, 1, 6, 6}));
  EXPECT_EQ(Px(s, 5, 0), GetSysColor(COLOR_3DLIGHT));  // no right side: the top runs to the end
  // No side covers this corner, so the colour can only come from the BF_MIDDLE fill.
  EXPECT_EQ(Px(s, 5, 5), GetSysColor(COLOR_BTNFACE));
  RECT e{0, 0, 6, 6};
  DrawEdge(s.dc, &e, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  // EDGE_SUNKEN has two rings, so each side moves in by two: 0 becomes 2 and 6 becomes 4.
  EXPECT_EQ(e, (RECT{2, 2, 4, 4}));
}

TEST(DrawFrameControl, CheckBoxStates) {
  // Each state is drawn on a fresh surface, so no pixel of one state can satisfy a check on
  // another.
  auto draw = [](UINT state) {
    auto s = std::make_unique<SurfaceDC>(13, 13, 0xFF123456u);
    RECT r{0, 0, 13, 13};
    DrawFrameControl(s->dc, &r, DFC_BUTTON, DFCS_BUTTONCHECK | state);
    return s;
  };
  const auto unchecked = draw(0), checked = draw(DFCS_CHECKED), inactive = draw(DFCS_CHECKED | DFCS_INACTIVE),
             flat = draw(DFCS_FLAT);
  const COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
  EXPECT_EQ(Px(*unchecked, 6, 6), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(Px(*unchecked, 0, 0), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(Px(*unchecked, 1, 1), GetSysColor(COLOR_3DDKSHADOW));
  int marks = 0;
  // The range 2..10 is the inside of the 13-pixel box, past the two edge rings at 0, 1 and 11, 12.
  // Each match adds one.
  for (int y = 2; y < 11; ++y)
    for (int x = 2; x < 11; ++x) marks += Px(*checked, x, y) == text;
  EXPECT_EQ(marks, 21);  // the seven-by-seven check mark
  // The same centre pixel is window-coloured when unchecked, so here it shows the mark itself,
  // greyed, on a face-coloured ground.
  EXPECT_EQ(Px(*inactive, 6, 6), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(Px(*inactive, 2, 2), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(Px(*flat, 0, 0), GetSysColor(COLOR_BTNSHADOW));
  // A flat box has a single ring, so the window colour already starts at (1, 1).
  EXPECT_EQ(Px(*flat, 1, 1), GetSysColor(COLOR_WINDOW));
}

TEST(DrawFrameControl, PushButtonRadioCaptionScroll) {
  SurfaceDC s(16, 16);
  RECT r{0, 0, 16, 16};
  DrawFrameControl(s.dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_ADJUSTRECT);
  EXPECT_EQ(r, (RECT{2, 2, 14, 14}));
  EXPECT_EQ(Px(s, 0, 0), GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(Px(s, 15, 15), GetSysColor(COLOR_3DDKSHADOW));
  EXPECT_EQ(Px(s, 8, 8), GetSysColor(COLOR_BTNFACE));
  RECT p{0, 0, 16, 16};
  // This draws over the raised button above, whose corner was just seen in the highlight colour.
  // The inequality therefore proves that the pushed state repainted it.
  DrawFrameControl(s.dc, &p, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_PUSHED);
  EXPECT_NE(Px(s, 0, 0), GetSysColor(COLOR_BTNHIGHLIGHT));

  SurfaceDC radio(12, 12, 0xFF123456u);
  RECT rr{0, 0, 12, 12};
  DrawFrameControl(radio.dc, &rr, DFC_BUTTON, DFCS_BUTTONRADIO | DFCS_CHECKED);
  EXPECT_EQ(radio.At(0, 0), 0xFF123456u);  // round: the corners stay
  EXPECT_EQ(Px(radio, 6, 6), GetSysColor(COLOR_WINDOWTEXT));
  // Row 2 lies between the ring and the dot, so a dot that grew too large would fail here.
  EXPECT_EQ(Px(radio, 6, 2), GetSysColor(COLOR_WINDOW));

  for (UINT kind : {DFCS_CAPTIONCLOSE, DFCS_CAPTIONMIN, DFCS_CAPTIONMAX, DFCS_CAPTIONRESTORE, DFCS_CAPTIONHELP}) {
    SurfaceDC c(16, 14);
    RECT cr{0, 0, 16, 14};
    DrawFrameControl(c.dc, &cr, DFC_CAPTION, kind);
    int glyph = 0;
    // The scan leaves out the two outermost pixels on each side of the 16 by 14 button. The bound
    // is loose because the five glyphs differ in size.
    for (int y = 2; y < 12; ++y)
      for (int x = 2; x < 14; ++x) glyph += Px(c, x, y) == GetSysColor(COLOR_BTNTEXT);
    EXPECT_GT(glyph, 3) << kind;
  }
  for (UINT kind : {DFCS_SCROLLUP, DFCS_SCROLLDOWN, DFCS_SCROLLLEFT, DFCS_SCROLLRIGHT}) {
    // An odd size gives the button a true centre pixel, (8, 8), with eight pixels on either side,
    // and all four arrows must cover it.
    SurfaceDC c(17, 17);
    RECT cr{0, 0, 17, 17};
    DrawFrameControl(c.dc, &cr, DFC_SCROLL, kind);
    EXPECT_EQ(Px(c, 8, 8), GetSysColor(COLOR_BTNTEXT)) << kind;
  }
  SurfaceDC g(16, 16);
  RECT gr{0, 0, 16, 16};
  DrawFrameControl(g.dc, &gr, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
  EXPECT_EQ(Px(g, 0, 0), GetSysColor(COLOR_BTNFACE));
  // This is the button shadow, RGB(128, 128, 128), as a surface value; a grey has the same digits
  // in either byte order.
  EXPECT_GT(g.CountOf(0xFF808080u), 10);
}

// A radio button under a clip draws just the clipped part of the whole
// button; one far larger than its surface draws the part the surface holds.
TEST(DrawFrameControl, RadioButtonUnderAClip) {
  for (UINT state : {0u, UINT{DFCS_CHECKED}, UINT{DFCS_FLAT}}) {
    SurfaceDC whole(17, 17, 0xFF123456u), clipped(17, 17, 0xFF123456u);
    RECT r{0, 0, 17, 17};
    DrawFrameControl(whole.dc, &r, DFC_BUTTON, DFCS_BUTTONRADIO | state);
    // Right and bottom are exclusive, so columns 3..11 and rows 5..8 can be drawn, nine by four
    // pixels.
    IntersectClipRect(clipped.dc, 3, 5, 12, 9);
    DrawFrameControl(clipped.dc, &r, DFC_BUTTON, DFCS_BUTTONRADIO | state);
    for (int y = 0; y < 17; ++y)
      for (int x = 0; x < 17; ++x) {
        const bool inside = x >= 3 && x < 12 && y >= 5 && y < 9;
        ASSERT_EQ(clipped.At(x, y), inside ? whole.At(x, y) : 0xFF123456u) << state << " at " << x << "," << y;
      }
  }
  SurfaceDC small(20, 20, 0xFF123456u);
  // The button is 120000 wide and centred on the origin, so the whole surface lies near its
  // middle, far inside the ring, and shows only the window colour.
  RECT huge{-60000, -60000, 60000, 60000};
  DrawFrameControl(small.dc, &huge, DFC_BUTTON, DFCS_BUTTONRADIO);
  EXPECT_EQ(Px(small, 10, 10), GetSysColor(COLOR_WINDOW));
}

TEST(SystemColours, ClassicSchemeBrushesAndMetrics) {
  struct Colour {
    int index;
    COLORREF value;
  };
  const Colour colours[] = {
      {COLOR_BTNFACE, RGB(212, 208, 200)}, {COLOR_BTNSHADOW, RGB(128, 128, 128)}, {COLOR_BTNHIGHLIGHT, RGB(255, 255, 255)},
      {COLOR_3DDKSHADOW, RGB(64, 64, 64)},  {COLOR_WINDOW, RGB(255, 255, 255)},    {COLOR_WINDOWTEXT, RGB(0, 0, 0)},
      {COLOR_HIGHLIGHT, RGB(10, 36, 106)},  {COLOR_HIGHLIGHTTEXT, RGB(255, 255, 255)}, {COLOR_INFOBK, RGB(255, 255, 225)},
      {COLOR_GRAYTEXT, RGB(128, 128, 128)}, {COLOR_BACKGROUND, RGB(58, 110, 165)},
  };
  for (const Colour& c : colours) {
    EXPECT_EQ(GetSysColor(c.index), c.value) << c.index;
    LOGBRUSH lb;
    // The brush is read back through GetObject to make sure it carries the same colour as
    // GetSysColor.
    GetObject(GetSysColorBrush(c.index), sizeof lb, &lb);
    EXPECT_EQ(lb.lbColor, c.value) << c.index;
  }
  HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
  // Deleting reports success although the shared brush survives; the next line checks that the
  // handle still names a brush.
  EXPECT_TRUE(DeleteObject(face));
  EXPECT_EQ(GetObjectType(face), static_cast<DWORD>(OBJ_BRUSH));  // system brushes stay

  struct Metric {
    int index, value;
  };
  const Metric metrics[] = {{SM_CXVSCROLL, 17}, {SM_CYHSCROLL, 17}, {SM_CXEDGE, 2}, {SM_CXBORDER, 1},
                            {SM_CXICON, 32},    {SM_CXSMICON, 16},  {SM_CXDRAG, 4}, {SM_CXSCREEN, 1280},
                            {SM_CYSCREEN, 1024}};
  for (const Metric& m : metrics) EXPECT_EQ(GetSystemMetrics(m.index), m.value) << m.index;
  SetScreenSize(1024, 768);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  // The size is global, so the 1280 by 1024 that the table above expects is put back. The check
  // before it is an EXPECT, so a failure there still reaches this call.
  SetScreenSize(1280, 1024);
}

TEST(Palettes, FlagArithmeticOnATrueColourSurface) {
  SurfaceDC s(2, 1);
  // Index 1 is looked up in the default palette, while PALETTERGB below just loses its flag byte
  // on a true-colour surface.
  SetPixel(s.dc, 0, 0, PALETTEINDEX(1));
  EXPECT_EQ(GetPixel(s.dc, 0, 0), RGB(128, 0, 0));
  SetPixel(s.dc, 1, 0, PALETTERGB(1, 2, 3));
  EXPECT_EQ(GetPixel(s.dc, 1, 0), RGB(1, 2, 3));
  EXPECT_EQ(GetNearestColor(s.dc, PALETTERGB(9, 8, 7)), RGB(9, 8, 7));

  // LOGPALETTE declares room for one entry only; the array right behind it holds the second, so
  // palNumEntries must not exceed 2.
  struct {
    LOGPALETTE lp;
    PALETTEENTRY more[1];
  } pal;
  pal.lp.palNumEntries = 2;
  pal.lp.palPalEntry[0] = PALETTEENTRY{255, 0, 0, PC_NOCOLLAPSE};
  pal.more[0] = PALETTEENTRY{0, 0, 255, 0};
  HPALETTE hpal = CreatePalette(&pal.lp);
  ASSERT_NE(hpal, nullptr);
  EXPECT_EQ(SelectPalette(s.dc, hpal, 0), GetStockObject(DEFAULT_PALETTE));
  // No entries are remapped, because a true-colour surface has no palette to realize into.
  EXPECT_EQ(RealizePalette(s.dc), 0u);
  // Blue 200 is 55 away from entry 1 in one channel, while entry 0 is off by 255 in red and 200 in
  // blue.
  EXPECT_EQ(GetNearestPaletteIndex(hpal, RGB(0, 0, 200)), 1u);
  PALETTEENTRY back[2];
  EXPECT_EQ(GetPaletteEntries(hpal, 0, 2, back), 2u);
  EXPECT_EQ(back[0].peFlags, PC_NOCOLLAPSE);
  // The default palette goes back in before the delete, so the context does not hold a deleted
  // palette.
  SelectPalette(s.dc, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), 0);
  DeleteObject(hpal);
  // Only the version differs from the call that succeeded, so the null result is down to it alone.
  pal.lp.palVersion = 0x200;
  EXPECT_EQ(CreatePalette(&pal.lp), nullptr);

  PALETTEENTRY sys[256];
  EXPECT_EQ(GetSystemPaletteEntries(s.dc, 0, 256, sys), 256u);
  // This is the same dark red that PALETTEINDEX(1) drew above.
  EXPECT_EQ(sys[1].peRed, 128);
  EXPECT_EQ(sys[255].peRed, 255);
  EXPECT_EQ(sys[255].peBlue, 255);
  EXPECT_EQ(sys[246].peRed, 255);  // the second ten static colours start at 246
  EXPECT_EQ(sys[246].peGreen, 251);
}

}  // namespace

/*
 * Checks what the HTML support sets up at start and the small helpers around it: colour depth,
 * palette, shared bitmaps, streams, cursors and a map with integer keys. The test screen reports
 * 24 bits and so has no palette of its own; the palette code is therefore called directly with
 * made-up system entries. Only the cursor test needs the VclTest fixture, because it shows a form
 * and moves the mouse over it.
 */
#include "klx/text/webpane/HtmlGlobals.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/gdi/Gdi.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Graphics.h"
#include "platform/win/WinUser.h"
#include "tests/platform/vcl/VclTestSupport.h"

namespace {

// The steps are 4, 8 and 24. The pairs sit at the edges: 4 stays 4 while 5 goes up to 8, and 32
// comes down to 24.
TEST(HtmlGlobalsTest, ColourDepthIsRoundedToThreeSteps) {
  for (const auto& [bits, rounded] : {std::pair{1, 4}, {4, 4}, {5, 8}, {8, 8}, {15, 24}, {16, 24}, {32, 24}})
    EXPECT_EQ(RoundColorBits(bits), rounded) << bits;
}

TEST(HtmlGlobalsTest, TrueColourScreenHasNoPalette) {
  EXPECT_EQ(ScreenColorBits(), 24);
  EXPECT_EQ(RainbowPalette(), nullptr);
  EXPECT_EQ(PaletteRelativeFlag(), 0u);
  EXPECT_FALSE(IsWindows9x());
}

TEST(HtmlGlobalsTest, RainbowPaletteEntries) {
  std::vector<PALETTEENTRY> system(256);
  // Entry i is the grey i, so a kept system colour can be told by its index. The flag 7 is there
  // to be cleared.
  for (int i = 0; i < 256; ++i) system[i] = PALETTEENTRY{BYTE(i), BYTE(i), BYTE(i), 7};
  const std::vector<PALETTEENTRY> e = RainbowPaletteEntries(system.data());
  // The bytes become int, so a failure prints numbers and not characters.
  auto rgb = [&](int i) { return std::tuple(int(e[i].peRed), int(e[i].peGreen), int(e[i].peBlue)); };
  EXPECT_EQ(rgb(0), std::tuple(0, 0, 0));  // system colours stay
  EXPECT_EQ(rgb(9), std::tuple(9, 9, 9));
  // The probes sit at the ends of each run: 10 and 224 for the colours, 225 and 244 for the greys,
  // 246 where system colours return.
  EXPECT_EQ(rgb(10), std::tuple(55, 55, 55));
  EXPECT_EQ(rgb(11), std::tuple(115, 55, 55));  // red runs innermost
  EXPECT_EQ(rgb(224), std::tuple(235, 255, 255));
  EXPECT_EQ(rgb(225), std::tuple(135, 135, 135));
  EXPECT_EQ(rgb(244), std::tuple(245, 245, 245));
  EXPECT_EQ(rgb(245), std::tuple(255, 255, 254));
  EXPECT_EQ(rgb(246), std::tuple(246, 246, 246));
  for (const auto& entry : e) EXPECT_EQ(entry.peFlags, 0);
  HPALETTE pal = CreateRainbowPalette(GetDC(nullptr));
  ASSERT_NE(pal, nullptr);
  PALETTEENTRY got{};
  // Entry 245 is one of the computed ones, so its value does not depend on the system colours of
  // the screen.
  EXPECT_EQ(GetPaletteEntries(pal, 245, 1, &got), 1u);
  EXPECT_EQ(got.peBlue, 254);
  DeleteObject(pal);
}

TEST(HtmlGlobalsTest, BitmapsStreamsAndMapExistFromStartUp) {
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(HtmlBitmap(i), nullptr);
    EXPECT_EQ(HtmlBitmap(i)->GetWidth(), 16);
    EXPECT_EQ(HtmlBitmap(i)->GetHeight(), 16);
  }
  EXPECT_EQ(HtmlBitmap(2)->GetPixelFormat(), pf1bit);
  ASSERT_NE(HtmlScratchStream(1), nullptr);
  // The stream and the map are shared by the whole program; a test that filled them would have to
  // empty them again for this to hold.
  EXPECT_EQ(HtmlScratchStream(1)->GetSize(), 0);
  ASSERT_NE(HtmlMap(), nullptr);
  EXPECT_EQ(HtmlMap()->Count(), 0);
}

using HtmlCursors = VclTest;

TEST_F(HtmlCursors, StartUpRegistersTheScrollCursorsAndAControlShowsOneUnderTheMouse) {
  std::set<HCURSOR> cursors;
  for (TCursor index : {crUpDownCursor, crUpOnlyCursor, crDownOnlyCursor}) {
    EXPECT_GE(CursorId(Screen->Cursors(index)), kFirstOwnCursorId) << index;
    // A set keeps equal handles once, so its size shows whether the three differ.
    cursors.insert(Screen->Cursors(index));
  }
  EXPECT_EQ(cursors.size(), 3u) << "three cursors of their own";

  TForm* form = ShownForm();
  auto* box = PutOn<TBox>(form, 10, 10, 50, 50);
  box->SetCursor(crUpDownCursor);
  const TPoint over = At(box, 5, 5);
  // The move takes effect only when the messages are pumped, so the cursor is read after that.
  InjectMouseMove(over.x, over.y);
  Pump();
  EXPECT_EQ(GetCursor(), Screen->Cursors(crUpDownCursor));
  // The box covers 10 to 60 both ways, so this point is on the form alone.
  const TPoint beside = At(form, 200, 100);
  InjectMouseMove(beside.x, beside.y);
  Pump();
  EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_ARROW));
}

TEST(HtmlGlobalsTest, MapKeepsOneValuePerKey) {
  TMap map;
  int a = 1, b = 2, c = 3;
  // Put answers the value it displaces, or null for a new key. The map does not free its values:
  // these are locals.
  EXPECT_EQ(map.Put(5, &a), nullptr);
  EXPECT_EQ(map.Put(7, &b), nullptr);
  EXPECT_EQ(map.Put(5, &c), &a);
  EXPECT_EQ(map.Count(), 2);
  EXPECT_EQ(map.Get(5), &c);
  // A replaced value keeps its key's place, so 5 is still the first item.
  EXPECT_EQ(map.Item(0)->FKey, 5);
  EXPECT_EQ(map.Remove(9), nullptr);
  EXPECT_EQ(map.Count(), 2);
  EXPECT_EQ(map.Remove(5), &c);
  EXPECT_EQ(map.Get(5), nullptr);
  EXPECT_EQ(map.Count(), 1);
}

}  // namespace

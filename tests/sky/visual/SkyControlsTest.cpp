// The picture control's layouts, the Metro progress bar, hint info and the
// start-up units.
#include <gtest/gtest.h>

#include <cstring>

#include "SkyVisualTestSupport.h"
#include "platform/classes/Filer.h"
#include "platform/classes/Interfaces.h"
#include "platform/gdi/ImageCodecs.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/win/WinUser.h"
#include "sky/visual/SkyGDIPPictureControl.h"
#include "sky/visual/SkyHintInfo.h"
#include "sky/visual/SkyMetroProgressBar.h"
#include "sky/visual/SkyUnitStartup.h"

namespace {

// Paints a windowless control onto a surface of its size.
template <typename Control>
struct OnSurface : Control {
  OnSurface() : Control(nullptr) {}
  // Lends the surface's device context to the control's canvas for a single Paint call, so no
  // window or message loop is needed. The `this->` is required because the base class is a
  // template parameter, and its members are not found by plain name.
  void PaintOn(SkySurface& s) {
    this->GetCanvas()->SetHandle(s.dc);
    this->Paint();
    // The tests declare the control before the surface, so the surface is destroyed first.
    // Clearing the handle keeps the canvas from holding a device context that is already gone.
    this->GetCanvas()->SetHandle(nullptr);
  }
};

// Builds a one-colour PNG in memory and loads it through the picture's own stream reader, so the
// tests need no image files.
void LoadPng(TGDIPPicture* p, int w, int h) {
  const std::vector<std::uint8_t> png = EncodePng(TSurface(w, h, 0xFF000000u));
  TBytesStream s(TBytes(png.begin(), png.end()));
  p->LoadFromStream(&s);
}

// ---- picture control ---------------------------------------------------------------
TEST(SkyGDIPPictureControl, LayoutModes) {
  // One row per layout: the four switches, the stretch mode, the picture's size and the rectangle
  // expected inside a control of the default size, 100 by 100.
  struct Case {
    const char* name;
    bool center, stretch, proportional, cropping;
    TStretchMode mode;
    int pw, ph;
    TRect expected;
  };
  // Centring 32 in 100 gives (100 - 32) / 2 = 34, but an axis larger than the control starts at 0,
  // not at a negative offset. Stretch modes act on each axis alone: with smStretchOnly, 200 by 16
  // keeps its width and grows to 100 high. Proportional fits the picture inside, cropping covers
  // the control: 50 by 100 is doubled to 100 by 200 and starts at (100 - 200) / 2 = -50.
  const Case cases[] = {
      {"natural", false, false, false, false, smAlways, 32, 32, {0, 0, 32, 32}},
      {"centred", true, false, false, false, smAlways, 32, 32, {34, 34, 66, 66}},
      {"centred, larger", true, false, false, false, smAlways, 200, 50, {0, 25, 200, 75}},
      {"proportional alone", false, false, true, false, smAlways, 200, 100, {0, 0, 200, 100}},
      {"stretched", false, true, false, false, smAlways, 32, 16, {0, 0, 100, 100}},
      {"stretched, shrink only", false, true, false, false, smShrinkOnly, 32, 16, {0, 0, 32, 16}},
      {"stretched, enlarge only", false, true, false, false, smStretchOnly, 200, 16, {0, 0, 200, 100}},
      {"proportional", false, true, true, false, smAlways, 200, 100, {0, 0, 100, 50}},
      {"proportional, centred", true, true, true, false, smAlways, 200, 100, {0, 25, 100, 75}},
      {"proportional, tall", false, true, true, false, smAlways, 50, 100, {0, 0, 50, 100}},
      {"cropping", false, false, false, true, smAlways, 200, 100, {-50, 0, 150, 100}},
      {"cropping, tall", false, false, false, true, smAlways, 50, 100, {0, -50, 100, 150}},
  };
  for (const Case& c : cases) {
    // A new control for each row, so no switch carries over from the row before.
    TSkyGDIPPicture control(nullptr);
    control.SetCenter(c.center);
    control.SetStretch(c.stretch);
    control.SetProportional(c.proportional);
    control.SetCropping(c.cropping);
    control.SetStretchMode(c.mode);
    EXPECT_EQ(control.PictureRect(c.pw, c.ph), c.expected) << c.name;
  }
}

TEST(SkyGDIPPictureControl, PaintsThePictureWhereItsLayoutSays) {
  OnSurface<TSkyGDIPPicture> control;
  LoadPng(control.GetPicture(), 32, 32);
  control.SetCenter(true);
  SkySurface s(100, 100);
  control.PaintOn(s);
  // Same rectangle as the "centred" row above, this time read from the pixels. The outer
  // parentheses stop the macro from splitting its arguments at the commas inside the braces.
  EXPECT_EQ(s.Ink(), (RECT{34, 34, 66, 66}));
}

TEST(SkyGDIPPictureControl, AutoSizeTakesThePicturesSize) {
  TSkyGDIPPicture control(nullptr);
  EXPECT_EQ(control.GetWidth(), 100);
  // Set while no picture is loaded, so the control has to resize when the picture changes, not
  // just when the switch does.
  control.SetAutoSize(true);
  LoadPng(control.GetPicture(), 48, 20);
  EXPECT_EQ(control.GetWidth(), 48);
  EXPECT_EQ(control.GetHeight(), 20);
  EXPECT_EQ(control.GetVersion(), u"1.2.0.0");
}

TEST(SkyGDIPPictureControl, PictureBytesTravelInFormData) {
  TSkyGDIPPicture a(nullptr);
  LoadPng(a.GetPicture(), 5, 3);
  a.SetCenter(true);
  TMemoryStream data;
  WriteComponentToStream(&data, &a);
  // Writing leaves the position at the end of the stream; without the rewind the reader would find
  // nothing.
  data.SetPosition(0);
  TSkyGDIPPicture b(nullptr);
  ReadComponentFromStream(&data, &b);
  EXPECT_TRUE(b.GetCenter());
  TMemoryStream before, after;
  a.GetPicture()->SaveToStream(&before);
  b.GetPicture()->SaveToStream(&after);
  // Must stop the test on a mismatch: memcmp below reads the first stream's size from both
  // buffers.
  ASSERT_EQ(before.GetSize(), after.GetSize());
  EXPECT_EQ(0, std::memcmp(before.GetMemory(), after.GetMemory(), static_cast<std::size_t>(before.GetSize())));
}

// ---- progress bar -----------------------------------------------------------------------
TEST(SkyMetroProgressBar, FillsItsShareOfTheRange) {
  struct Case {
    int w, h, min, max, pos;
    TRect bar;
  };
  // The filled length is length * (pos - min) / (max - min), for example 40 * 25 / 100 = 10. With
  // min equal to max that would divide by zero, so the bar is either full or empty.
  const Case cases[] = {
      {128, 8, 0, 100, 50, {0, 0, 64, 8}},       // the default bar
      {128, 8, 50, 150, 100, {0, 0, 64, 8}},     // the position counts from Min
      {128, 8, 0, 100, 150, {0, 0, 128, 8}},     // past the end: full
      {128, 8, 0, 100, -20, {0, 0, 0, 8}},       // before the start: empty
      {128, 8, 30, 30, 30, {0, 0, 128, 8}},      // an empty range at its end
      {128, 8, 30, 30, 10, {0, 0, 0, 8}},
      {10, 40, 0, 100, 25, {0, 0, 10, 10}},      // taller than wide: from the top
      {20, 20, 0, 4, 1, {0, 0, 20, 5}},          // square counts as vertical
  };
  for (const Case& c : cases) {
    TSkyMetroProgressBar bar(nullptr);
    bar.SetBounds(0, 0, c.w, c.h);
    bar.SetMin(c.min);
    bar.SetMax(c.max);
    // Set last, once the range it is measured against is in place.
    bar.SetPosition(c.pos);
    EXPECT_EQ(bar.BarRect(), c.bar) << c.min << ".." << c.max << " at " << c.pos;
  }
}

TEST(SkyMetroProgressBar, PaintsBarAndTrackInItsColour) {
  OnSurface<TSkyMetroProgressBar> bar;
  EXPECT_EQ(bar.GetWidth(), 128);
  EXPECT_EQ(bar.GetHeight(), 8);
  SkySurface s(128, 8);
  bar.PaintOn(s);
  // Colour 0xF2BC00 is red 0, green 188, blue 242.
  EXPECT_EQ(s.At(10, 2), 0x00BCF2u);
  // The right edge is exclusive: a bar 64 wide colours columns 0 to 63, and column 64 is the first
  // beyond it.
  EXPECT_EQ(s.At(63, 2), 0x00BCF2u);
  EXPECT_EQ(s.At(64, 2), 0xFFFFFFu);
  // Right of the bar, the bottom row still has the bar's colour while row 6 above it is white.
  EXPECT_EQ(s.At(127, 7), 0x00BCF2u);
  EXPECT_EQ(s.At(100, 6), 0xFFFFFFu);
}

TEST(SkyMetroProgressBar, TakesItsColourFromToneSets) {
  TSkyMetroProgressBar bar(nullptr);
  ISKYColorTones* tones = nullptr;
  // Asserted, since the pointer is used below and stays null if the interface is not found.
  ASSERT_TRUE(Supports(&bar, tones));
  TColorTones set;
  InitDefaultColorTones(set);
  set.Selected.BrushColor = clRed;
  tones->SetColorTones(set);
  EXPECT_EQ(bar.GetColor(), clRed);
}

// ---- hint info ---------------------------------------------------------------------------
TEST(SkyHintInfo, EmptinessAndAssignment) {
  TSkyHintInfo a;
  EXPECT_TRUE(a.IsEmpty());
  a.SetWideTitle(u"Nur breit");
  LoadPng(a.GetPicture(), 4, 4);
  // Neither the wide title nor the picture counts as content; one line of notes does.
  EXPECT_TRUE(a.IsEmpty());
  a.GetNotes()->Add(u"Zeile");
  EXPECT_FALSE(a.IsEmpty());
  // Set only after the emptiness checks, so the notes alone account for the result above.
  a.SetTitle(u"Titel");
  a.SetShowHelp(true);
  TSkyHintInfo b;
  b.Assign(&a);
  EXPECT_EQ(b.GetTitle(), u"Titel");
  EXPECT_EQ(b.GetNotes()->GetText(), a.GetNotes()->GetText());
  EXPECT_TRUE(b.GetShowHelp());
  EXPECT_EQ(b.GetWideTitle(), u"Nur breit");
  EXPECT_FALSE(b.GetPicture()->GetEmpty());
  // Anything else changes nothing.
  TStringList other;
  other.Add(u"x");
  b.Assign(&other);
  EXPECT_EQ(b.GetTitle(), u"Titel");
}

// ---- start-up units ----------------------------------------------------------------------
TEST(SkyUnitStartup, RunInOrderAndChangeNoDesktopSetting) {
  const std::vector<std::string> names = StartedUnitNames();
  // Gives a unit's place in the start order, or names.size() if it never started.
  auto at = [&](const char* n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
  EXPECT_LT(at("HTMLXPVS"), at("SkyOleStartup"));
  EXPECT_LT(at("SkyOleStartup"), at("AOBXPVS"));
  EXPECT_LT(at("AOBXPVS"), at("SkyMenuAnimation"));
  EXPECT_LT(at("SkyMenuAnimation"), at("BtnXPVS"));
  // Completes the chain: a missing unit would sit at names.size() and fail here or in the
  // comparison with its successor, so all five are proved present.
  EXPECT_LT(at("BtnXPVS"), static_cast<std::ptrdiff_t>(names.size()));
  BOOL on = FALSE;
  SystemParametersInfo(SPI_GETMENUANIMATION, 0, &on, 0);
  // A BOOL may be any nonzero value, hence the comparison with FALSE before it is matched against
  // a bool.
  EXPECT_EQ(on != FALSE, SavedMenuAnimation());
  // No visual-styles library here: no themes.
  EXPECT_FALSE(HTMLXPVSLoaded());
  EXPECT_FALSE(BtnXPVSLoaded());
}

TEST(SkyUnitStartup, ThemeProbesTakeAWholeLibraryOnly) {
  // Only the address matters, as a non-null result for a lookup. Being static, the array is usable
  // in lambdas that capture nothing.
  static int functions[45];
  // The units probe for the library as they start, so each change of lookup goes between StopUnits
  // and StartUnits.
  StopUnits();
  // A library that lacks one function is none.
  SetThemeLibrary([](const char* name) -> void* {
    return std::string(name) == "EnableTheming" ? nullptr : &functions[0];
  });
  StartUnits();
  EXPECT_FALSE(AOBXPVSLoaded());
  // A failed probe must also give back the reference it took.
  EXPECT_EQ(ThemeLibraryReferences(), 0);
  StopUnits();
  SetThemeLibrary([](const char*) -> void* { return &functions[0]; });
  StartUnits();
  EXPECT_TRUE(HTMLXPVSLoaded());
  EXPECT_TRUE(AOBXPVSLoaded());
  EXPECT_TRUE(BtnXPVSLoaded());
  // One reference for each of the three units that probe; stopping them has to bring the count
  // back to 0.
  EXPECT_EQ(ThemeLibraryReferences(), 3);
  StopUnits();
  EXPECT_EQ(ThemeLibraryReferences(), 0);
  // Puts back the state the other tests rely on: units running and no theme library found.
  SetThemeLibrary(nullptr);
  StartUnits();
}

}  // namespace

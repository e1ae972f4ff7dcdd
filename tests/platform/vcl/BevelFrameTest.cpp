// The bevel frame of a windowed control: drawn in the window's non-client
// area on the chosen sides, in the kind's colours, and the client area
// shrunk by it.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/Gdi.h"
#include "tests/platform/vcl/VclTestSupport.h"

namespace {

// Places a yellow box with a white child on a form, gives the box bevel settings, and compares its
// client area and single window pixels with the expected frame. The main test runs a table of
// cases, each naming the client rectangle and the ring colours; the other two cover a frame set
// before the window exists and scroll bars inside the frame. Messages are pumped after the
// settings change, before pixels are read. Expected colours pass through ArgbBevel to match the
// captured pixel format.
std::uint32_t ArgbBevel(TColor color) {
  const auto c = static_cast<std::uint32_t>(ColorToRGB(color));
  // TColor keeps red in the low byte and ARGB keeps blue there, so the two swap: 0x00FFFF becomes
  // 0xFFFFFF00.
  return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

// The bvSpace case expects this colour in its ring; it must differ from the white child.
constexpr TColor kBevelControlColor = clYellow;

// One line of the frame: top-left colour and bottom-right colour.
struct TBevelRing {
  TColor lt;
  TColor rb;
};

// Where a frame is drawn, rings has one entry per pixel of thickness: width times the number of
// cuts other than bvNone. Two cuts at width 1 and one cut at width 2 both give two entries.
struct TBevelCase {
  const char* what;
  TBevelKind kind;
  TBevelCut outer;
  TBevelCut inner;
  TBevelEdges edges;
  int width;
  bool ctl3d;
  // Right and bottom are exclusive, so a frame of 2 on the right gives 58.
  TRect client;  // in the 60 x 40 window
  std::vector<TBevelRing> rings;  // outermost first
};

const TBevelEdges kAllBevelEdges{beLeft, beTop, beRight, beBottom};

class BevelFrame : public VclTest {};

TEST_F(BevelFrame, EachKindDrawsItsRingsOnItsEdgesAndShrinksTheClientArea) {
  const TBevelCase cases[] = {
      {"no bevel", bkNone, bvLowered, bvRaised, kAllBevelEdges, 1, true, TRect{0, 0, 60, 40}, {}},
      {"tile: lowered outside, raised inside", bkTile, bvLowered, bvRaised, kAllBevelEdges, 1, true, TRect{2, 2, 58, 38},
       {{clBtnShadow, clBtnHighlight}, {clBtnHighlight, clBtnShadow}}},
      {"soft", bkSoft, bvLowered, bvRaised, kAllBevelEdges, 1, true, TRect{2, 2, 58, 38},
       {{cl3DDkShadow, clBtnHighlight}, {cl3DLight, clBtnShadow}}},
      {"flat", bkFlat, bvRaised, bvLowered, kAllBevelEdges, 1, true, TRect{2, 2, 58, 38},
       {{clBtnShadow, clBtnShadow}, {clBtnFace, clBtnFace}}},
      {"without Ctl3D: the plain frame", bkTile, bvLowered, bvRaised, kAllBevelEdges, 1, false, TRect{2, 2, 58, 38},
       {{clWindowFrame, clWindowFrame}, {clWindow, clWindow}}},
      {"left and bottom only", bkTile, bvLowered, bvRaised, TBevelEdges{beLeft, beBottom}, 1, true,
       TRect{2, 0, 60, 38}, {{clBtnShadow, clBtnHighlight}, {clBtnHighlight, clBtnShadow}}},
      {"top only, one cut", bkTile, bvNone, bvRaised, TBevelEdges{beTop}, 1, true, TRect{0, 1, 60, 40},
       {{clBtnHighlight, clBtnShadow}}},
      {"two lines wide, one cut", bkTile, bvRaised, bvNone, kAllBevelEdges, 2, true, TRect{2, 2, 58, 38},
       {{cl3DLight, cl3DDkShadow}, {cl3DLight, cl3DDkShadow}}},
      {"a space cut in the control's colour", bkTile, bvSpace, bvLowered, kAllBevelEdges, 1, true, TRect{2, 2, 58, 38},
       {{kBevelControlColor, kBevelControlColor}, {cl3DDkShadow, cl3DLight}}},
      {"no edges", bkTile, bvLowered, bvRaised, TBevelEdges{}, 1, true, TRect{0, 0, 60, 40}, {}},
  };
  TForm* form = ShownForm();
  for (const TBevelCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto* box = PutOn<TBox>(form, 10, 10, 60, 40);
    box->SetColor(kBevelControlColor);
    // White right beside the frame proves both that the frame stops there and that the child was
    // realigned.
    auto* filler = PutOn<TBox>(box, 0, 0, 5, 5);
    filler->SetAlign(alClient);
    filler->fill = clWhite;
    Pump();
    // Set on the shown control: its frame is measured and painted anew.
    box->SetCtl3D(c.ctl3d);
    box->SetBevelEdges(c.edges);
    box->SetBevelOuter(c.outer);
    box->SetBevelInner(c.inner);
    box->SetBevelWidth(c.width);
    box->SetBevelKind(c.kind);
    Pump();

    // The box's window corner, expressed in its own client coordinates. A frame of 2 at left and
    // top gives (-2, -2), and negating that places the client area at (2, 2) in the window.
    const TPoint origin = box->ScreenToClient(form->ClientToScreen(TPoint{10, 10}));
    EXPECT_EQ((TRect{-origin.x, -origin.y, -origin.x + box->GetClientWidth(), -origin.y + box->GetClientHeight()}),
              c.client);
    EXPECT_EQ(filler->GetBoundsRect(), (TRect{0, 0, c.client.Width(), c.client.Height()}))
        << "children align in the smaller client area";

    HWND wnd = form->GetHandle();
    // Counts x and y from the corner of the box's window, frame included.
    auto pixel = [&](int x, int y) { return WindowPixel(wnd, 10 + x, 10 + y); };
    // Sampling mid-edge avoids the corners, where sides of different colours meet.
    const int midX = 30, midY = 20;
    for (std::size_t i = 0; i < c.rings.size(); ++i) {
      SCOPED_TRACE("ring " + std::to_string(i));
      const int d = static_cast<int>(i);
      const TBevelRing& r = c.rings[i];
      if (c.edges.Contains(beLeft)) {
        EXPECT_EQ(pixel(d, midY), ArgbBevel(r.lt)) << "left";
      }
      if (c.edges.Contains(beTop)) {
        EXPECT_EQ(pixel(midX, d), ArgbBevel(r.lt)) << "top";
      }
      if (c.edges.Contains(beRight)) {
        // The last column is 59, so ring 1 is read at 58.
        EXPECT_EQ(pixel(59 - d, midY), ArgbBevel(r.rb)) << "right";
      }
      if (c.edges.Contains(beBottom)) {
        EXPECT_EQ(pixel(midX, 39 - d), ArgbBevel(r.rb)) << "bottom";
      }
    }
    // The client area shows the child right up to the frame, on every side.
    EXPECT_EQ(pixel(c.client.left, midY), kWhite);
    EXPECT_EQ(pixel(midX, c.client.top), kWhite);
    EXPECT_EQ(pixel(c.client.right - 1, midY), kWhite);
    EXPECT_EQ(pixel(midX, c.client.bottom - 1), kWhite);
    // The next case puts its box in the same place, so this one must be gone by then.
    delete box;
    Pump();
  }
}

TEST_F(BevelFrame, AFrameSetBeforeTheWindowExistsIsThereWhenItIsMadeAndGoesWhenTheKindIsNone) {
  TForm* form = NewForm();
  form->SetBorderStyle(bsNone);
  form->SetBounds(100, 100, 300, 200);
  auto* box = PutOn<TBox>(form, 10, 10, 60, 40);
  box->SetBevelKind(bkFlat);
  box->SetBevelWidth(3);
  form->Show();
  Pump();
  // Two cuts of 3 make 6 pixels a side: 60 - 12 = 48 and 40 - 12 = 28.
  EXPECT_EQ(box->GetClientWidth(), 48);
  EXPECT_EQ(box->GetClientHeight(), 28);
  EXPECT_EQ(WindowPixel(form->GetHandle(), 10, 30), ArgbBevel(clBtnShadow));
  box->SetBevelKind(bkNone);
  Pump();
  EXPECT_EQ(box->GetClientWidth(), 60);
  // The same column that held the outer cut now belongs to the client area.
  EXPECT_EQ(WindowPixel(form->GetHandle(), 10, 30), kWhite);
}

TEST_F(BevelFrame, TheScrollBarsLieInsideTheFrame) {
  TForm* form = ShownForm();
  auto* box = PutOn<TBox>(form, 10, 10, 120, 120);
  box->SetBevelKind(bkFlat);
  Pump();
  ShowScrollBar(box->GetHandle(), SB_BOTH, TRUE);
  Pump();
  const int bar = GetSystemMetrics(SM_CXVSCROLL);
  // The 4 is a frame of 2 on both sides; the bar takes its width from what remains.
  EXPECT_EQ(box->GetClientWidth(), 120 - 4 - bar);
  EXPECT_EQ(box->GetClientHeight(), 120 - 4 - GetSystemMetrics(SM_CYHSCROLL));
  HWND wnd = form->GetHandle();
  // Along the bars' tracks: the outer cut on the window's edges, the inner one next to the bars.
  EXPECT_EQ(WindowPixel(wnd, 10 + 119, 10 + 60), ArgbBevel(clBtnShadow)) << "right";
  EXPECT_EQ(WindowPixel(wnd, 10 + 118, 10 + 60), ArgbBevel(clBtnFace)) << "right, inner";
  EXPECT_EQ(WindowPixel(wnd, 10 + 50, 10 + 119), ArgbBevel(clBtnShadow)) << "bottom";
  EXPECT_EQ(WindowPixel(wnd, 10 + 50, 10 + 118), ArgbBevel(clBtnFace)) << "bottom, inner";
  // First column of the vertical bar, counted from the box's window edge: frame, then client area,
  // then bar.
  const int barLeft = 2 + box->GetClientWidth();
  for (int x : {barLeft, barLeft + 1})
    EXPECT_EQ(WindowPixel(wnd, 10 + x, 10 + 60), ArgbBevel(clBtnFace)) << "the bar's track, not the frame, at " << x;
  // Middle of the vertical bar in the form's client coordinates; WM_NCHITTEST takes screen
  // coordinates, hence the conversion.
  POINT p{10 + 2 + box->GetClientWidth() + bar / 2, 10 + 60};
  ClientToScreen(wnd, &p);
  EXPECT_EQ(SendMessage(box->GetHandle(), WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)), HTVSCROLL);
}

}  // namespace

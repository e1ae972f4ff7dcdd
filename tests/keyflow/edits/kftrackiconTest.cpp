// The ruler's track icon: its bitmap from the program's resources with one
// colour transparent, and drags through the window manager between limits.
#include "keyflow/edits/kftrackicon.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/classes/Resources.h"
#include "tests/platform/vcl/VclTestSupport.h"

namespace {

// A 9 x 12 red mark whose bottom-left colour, magenta, also shows inside it.
const std::vector<std::uint8_t>& MarkBytes() {
  static const std::vector<std::uint8_t> bytes = [] {
    TBitmap b;
    b.SetSize(9, 12);
    b.GetCanvas()->GetBrush()->SetColor(clRed);
    b.GetCanvas()->FillRect(TRect{0, 0, 9, 12});
    b.GetCanvas()->SetPixel(0, 11, clFuchsia);
    b.GetCanvas()->SetPixel(4, 3, clFuchsia);
    TMemoryStream s;
    b.SaveToStream(&s);
    const auto* p = static_cast<const std::uint8_t*>(s.GetMemory());
    return std::vector<std::uint8_t>(p, p + s.GetSize());
  }();
  return bytes;
}

class kfTrackIcon : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    RegisterResource(RT_BITMAP, u"KFTESTMARK", MarkBytes());
  }
  void TearDown() override {
    UnregisterResource(RT_BITMAP, u"KFTESTMARK");
    VclTest::TearDown();
  }
  TkfTrackIcon* Icon(TForm* form) {
    auto* icon = new TkfTrackIcon(form);
    icon->SetParent(form);
    icon->SetBounds(100, 50, 5, 5);
    icon->SetBitmapName(u"KFTESTMARK");
    return icon;
  }
};

TEST_F(kfTrackIcon, BitmapNameLoadsOnceAndSizesTheControl) {
  TForm* form = ShownForm();
  TkfTrackIcon* icon = Icon(form);
  EXPECT_EQ(icon->GetWidth(), 9);
  EXPECT_EQ(icon->GetHeight(), 12);
  EXPECT_EQ(icon->GetTrackBmp()->GetCanvas()->GetPixel(1, 1), clRed);
  // The same name again does not reload: a mark painted on the bitmap stays.
  icon->GetTrackBmp()->GetCanvas()->SetPixel(1, 1, clLime);
  icon->SetBitmapName(u"KFTESTMARK");
  EXPECT_EQ(icon->GetTrackBmp()->GetCanvas()->GetPixel(1, 1), clLime);
  // An empty name keeps bitmap and size.
  icon->SetBitmapName(u"");
  EXPECT_EQ(icon->GetBitmapName(), u"");
  EXPECT_EQ(icon->GetWidth(), 9);
  EXPECT_EQ(icon->GetTrackBmp()->GetCanvas()->GetPixel(1, 1), clLime);
  EXPECT_THROW(icon->SetBitmapName(u"KFNOSUCHMARK"), EResNotFound);
}

TEST_F(kfTrackIcon, BottomLeftColourIsTransparentWhereverItOccurs) {
  // The picture's own bottom-left pixel counts, also in a control taller than the picture.
  for (int height : {12, 20}) {
    SCOPED_TRACE(height);
    TForm* form = ShownForm();
    Icon(form)->SetHeight(height);
    Pump();
    HWND wnd = form->GetHandle();
    EXPECT_EQ(WindowPixel(wnd, 101, 51), kRed);
    EXPECT_EQ(WindowPixel(wnd, 100, 61), kBlue) << "the bottom-left pixel shows the form";
    EXPECT_EQ(WindowPixel(wnd, 104, 53), kBlue) << "and so does the same colour inside";
    EXPECT_EQ(WindowPixel(wnd, 108, 61), kRed);
    FForms.clear();
  }
}

TEST_F(kfTrackIcon, DragMovesLeftBetweenTheLimits) {
  struct Case {
    int minValue, maxValue, dx;
    int left;
    int endDrags;
  };
  const Case cases[] = {
      {20, 200, -200, 20, 1},   // far to the left stops at MinValue
      {20, 200, 300, 200, 1},   // far to the right stops at MaxValue
      {20, 200, 30, 130, 1},
      {0, 0, -90, 10, 1},       // no limits: the icon follows the mouse
      {0, 0, 150, 250, 1},
      {20, 200, 0, 100, 0},     // a click without movement
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.minValue << ".." << c.maxValue << " by " << c.dx);
    TForm* form = ShownForm();
    TkfTrackIcon* icon = Icon(form);
    icon->SetMinValue(c.minValue);
    icon->SetMaxValue(c.maxValue);
    int endDrags = 0;
    icon->OnEndDrag = [&](TObject* sender) {
      EXPECT_EQ(sender, icon);
      ++endDrags;
    };
    const TPoint press = At(icon, 4, 5);
    InjectMouseMove(press.x, press.y);
    Pump();
    // The whole gesture waits in the queue: the drag loop takes it from there.
    InjectMouseButton(TMouseButtonId::Left, true, press.x, press.y);
    if (c.dx != 0) {
      InjectMouseMove(press.x + c.dx / 2, press.y);
      InjectMouseMove(press.x + c.dx, press.y + 3);
      InjectMouseMove(press.x + c.dx, press.y + 3);
    }
    InjectMouseButton(TMouseButtonId::Left, false, press.x + c.dx, press.y + 3);
    Pump();
    EXPECT_EQ(icon->GetLeft(), c.left);
    EXPECT_EQ(icon->GetTop(), 50) << "sideways only";
    EXPECT_EQ(endDrags, c.endDrags);
    EXPECT_EQ(GetCapture(), nullptr);
    FForms.clear();
  }
}

}  // namespace

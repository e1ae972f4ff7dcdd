// The lookup combo's look on the headless display: where the text area ends
// beside the button (with and without border, button or frame), the width
// of the button, the arrow and ellipsis faces, the frame's borders focused
// and unfocused, and a list-style combo's text highlighted with the focus.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "keyflow/common/KFIntl.h"
#include "keyflow/grid/kfpubgrid.h"
#include "keyflow/lookup/kfdblook.h"
#include "platform/data/DBFields.h"
#include "platform/data/MemoryDataSet.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/HeadlessDisplay.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/WinUser.h"
#include "tests/platform/vcl/StdCtrlsTestSupport.h"

namespace {

class KfLookupLookTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    FForm->SetColor(clBlue);
    People = std::make_unique<TMemoryDataSet>(nullptr);
    People->FieldDefs().Add(u"ID", ftInteger);
    People->FieldDefs().Add(u"NAME", ftString, 20);
    People->Open();
    int id = 0;
    for (const char16_t* name : {u"Adler", u"Becker", u"Meier"}) {
      People->Append();
      People->FieldByName(u"ID")->SetAsInteger(++id);
      People->FieldByName(u"NAME")->SetAsString(name);
      People->Post();
    }
    Combo = Make<TkfDBCustomLookupCombo>();
    Combo->SetBounds(10, 10, 150, 24);
    Combo->GetSelected()->Add(u"NAME\t20\tName");
    Combo->SetLookupTable(People.get());
    Combo->SetLookupField(u"ID");
    Combo->SetDisableThemes(true);
    Pump();
  }
  void TearDown() override {
    delete Combo;
    Combo = nullptr;
    ControlTest::TearDown();
    People.reset();
  }
  TRect EditRect() {
    Combo->HandleNeeded();
    RECT r{};
    Combo->Perform(EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
    return TRect{r.left, r.top, r.right, r.bottom};
  }
  TEdit* Other() {
    if (!FOther) {
      FOther = Make<TEdit>();
      FOther->SetBounds(10, 200, 100, 22);
    }
    return FOther;
  }
  int HostLeft() { return Combo->GetButtonControl()->GetLeft(); }
  // The rows of the button that hold black pixels, each with its count.
  std::vector<int> BlackRuns() {
    TControl* button = Combo->GetButton();
    std::vector<int> rows;
    for (int y = 0; y < button->GetHeight(); ++y) {
      int black = 0;
      for (int x = 0; x < button->GetWidth(); ++x) {
        const TPoint p = Combo->ScreenToClient(button->ClientToScreen(TPoint{x, y}));
        if (Pixel(Combo, p.x, p.y) == Argb(clBlack)) ++black;
      }
      if (black > 0) rows.push_back(black);
    }
    return rows;
  }

  std::unique_ptr<TMemoryDataSet> People;
  TkfDBCustomLookupCombo* Combo = nullptr;
  TEdit* FOther = nullptr;
};

// The text ends two pixels before the button, or before the border when the
// button is hidden; inside a border it starts at the border, without one a
// pixel in, and inside a frame where the frame leaves room.
TEST_F(KfLookupLookTest, TheEditRectangleEndsBeforeTheButton) {
  struct Case {
    const char* name;
    TBorderStyle border;
    bool button;
    bool frame;
    int left, top;
    int rightFromHost;  // when the button shows: right = host's left - this
    int rightFromEdge;  // else: right = client width - this
    int bottomFromEdge;
  } cases[] = {
      {"border", bsSingle, true, false, 2, 2, 2, 0, 1},
      {"border, no button", bsSingle, false, false, 2, 2, 0, 4, 1},
      {"no border", bsNone, true, false, 1, 1, 2, 0, -1},
      {"no border, no button", bsNone, false, false, 1, 1, 0, 2, -1},
      // The frame draws its edges where the border was.
      {"frame", bsSingle, true, true, 2, 2, 2, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Combo->GetFrame()->SetEnabled(c.frame);
    Combo->SetBorderStyle(c.border);
    Combo->SetShowButton(c.button);
    Combo->SetBounds(10, 10, 150, 24);
    Combo->SetWidth(160);
    Pump();
    const TRect r = EditRect();
    EXPECT_EQ(r.left, c.left);
    EXPECT_EQ(r.top, c.top);
    if (c.button) EXPECT_EQ(r.right, HostLeft() - c.rightFromHost);
    else EXPECT_EQ(r.right, Combo->GetClientWidth() - c.rightFromEdge);
    EXPECT_EQ(r.bottom, Combo->GetClientHeight() - c.bottomFromEdge);
    if (c.button) {
      const TWinControl* host = Combo->GetButtonControl();
      const int inner = c.border == bsSingle || c.frame ? 2 : 0;
      EXPECT_EQ(host->GetLeft() + host->GetWidth(), Combo->GetClientWidth() - inner)
          << "the button sits at the right edge";
    }
  }
}

TEST_F(KfLookupLookTest, ButtonWidthZeroIsAScrollBarWideAtLeast15) {
  const int automatic = std::max(GetSystemMetrics(SM_CXVSCROLL), 15);
  EXPECT_EQ(Combo->GetButton()->GetWidth(), automatic);
  Combo->SetButtonWidth(24);
  EXPECT_EQ(Combo->GetButton()->GetWidth(), 24);
  EXPECT_EQ(Combo->GetButtonControl()->GetWidth(), 24);
  EXPECT_EQ(EditRect().right, HostLeft() - 2) << "the text area shrinks with it";
  Combo->SetButtonWidth(0);
  EXPECT_EQ(Combo->GetButton()->GetWidth(), automatic);
}

// The arrow is a triangle narrowing row by row; the ellipsis three dots on one line.
TEST_F(KfLookupLookTest, TheButtonShowsAnArrowOrAnEllipsis) {
  Combo->SetFocus();
  Pump();
  const std::vector<int> arrow = BlackRuns();
  ASSERT_GE(arrow.size(), 3u) << "an arrow is drawn";
  for (std::size_t i = 1; i < arrow.size(); ++i) EXPECT_LT(arrow[i], arrow[i - 1]);

  Combo->SetButtonStyle(cbsEllipsis);
  Combo->GetButton()->Invalidate();
  Pump();
  const std::vector<int> dots = BlackRuns();
  ASSERT_FALSE(dots.empty()) << "the dots are drawn";
  EXPECT_LE(dots.size(), 3u);
  for (int run : dots) EXPECT_EQ(run % 3, 0) << "three dots of one size on each row";
}

// A frame draws its non-focus borders (the bottom one) while the combo has
// no focus, and all four with the focus.
TEST_F(KfLookupLookTest, TheFrameDrawsItsBordersForTheFocusState) {
  Combo->SetBorderStyle(bsNone);
  Combo->SetColor(clYellow);
  TkfEditFrame* frame = Combo->GetFrame();
  frame->SetEnabled(true);
  frame->SetNonFocusBorders(TkfEditFrameEnabledSet{efBottomBorder});
  Other()->SetFocus();
  Pump();
  const int midX = 30;
  const int bottom = Combo->GetClientHeight() - 1;
  EXPECT_EQ(Pixel(Combo, midX, 0), Argb(clYellow)) << "no top border without the focus";
  EXPECT_NE(Pixel(Combo, midX, bottom), Argb(clYellow)) << "the bottom border without the focus";

  Combo->SetFocus();
  Pump();
  EXPECT_NE(Pixel(Combo, midX, 0), Argb(clYellow)) << "the top border with the focus";
  EXPECT_NE(Pixel(Combo, midX, bottom), Argb(clYellow));
  EXPECT_NE(Pixel(Combo, 0, 12), Argb(clYellow)) << "the left border with the focus";
}

// A list-style combo with the focus shows its text highlighted; without it,
// on the combo's colour.
TEST_F(KfLookupLookTest, AListStyleComboHighlightsItsTextWithTheFocus) {
  Combo->SetStyle(csDropDownList);
  Combo->SetColor(clYellow);
  Combo->SetValue(u"2");
  Pump();
  ASSERT_EQ(Combo->GetText(), u"Becker");
  Other()->SetFocus();
  Pump();
  const int x = 5, y = Combo->GetClientHeight() / 2;
  EXPECT_EQ(Pixel(Combo, x, y), Argb(clYellow));
  Combo->SetFocus();
  Pump();
  EXPECT_EQ(Pixel(Combo, x, y), Argb(clHighlight));
  // Smoothed glyphs: their cores come near the text colour.
  const auto near = [](std::uint32_t a, std::uint32_t b) {
    for (int shift : {0, 8, 16})
      if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 0x30) return false;
    return true;
  };
  bool textDrawn = false;
  for (int px = 4; px < 60 && !textDrawn; ++px)
    for (int py = 4; py < Combo->GetClientHeight() - 4 && !textDrawn; ++py)
      textDrawn = near(Pixel(Combo, px, py), Argb(clHighlightText));
  EXPECT_TRUE(textDrawn) << "the text in the highlight's text colour";
}

// Inside a grid the combo is a cell: its text in the grid's font colour,
// starting two pixels in, one from the top without row lines.
TEST_F(KfLookupLookTest, InsideAGridTheComboLooksLikeACell) {
  auto* grid = Make<TkfDBGrid>();
  grid->SetBounds(10, 60, 300, 120);
  grid->GetFont()->SetColor(clRed);
  Combo->SetParent(grid);
  Combo->SetBorderStyle(bsNone);
  Combo->SetStyle(csDropDownList);
  Combo->SetColor(clWhite);
  Combo->SetBounds(20, 20, 150, 22);
  Combo->SetValue(u"3");
  struct Case {
    bool rowLines;
    int top;
  } cases[] = {{true, 2}, {false, 1}};
  for (const Case& c : cases) {
    TkfDBGridOptions options = grid->GetOptions();
    if (c.rowLines) options.Include(dgRowLines);
    else options.Exclude(dgRowLines);
    grid->SetOptions(options);
    Combo->SetWidth(Combo->GetWidth() + 1);
    Pump();
    EXPECT_EQ(EditRect().left, 2);
    EXPECT_EQ(EditRect().top, c.top);
  }
  ASSERT_EQ(Combo->GetText(), u"Meier");
  bool red = false;
  for (int x = 2; x < 60 && !red; ++x)
    for (int y = 2; y < Combo->GetClientHeight() - 2 && !red; ++y) {
      const std::uint32_t p = Pixel(Combo, x, y);
      red = ((p >> 16) & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60;
    }
  EXPECT_TRUE(red) << "the text in the grid's font colour";
  Combo->SetParent(FForm);
  delete grid;
}

TEST_F(KfLookupLookTest, AControllerHandsItsFrameToTheCombo) {
  auto* controller = CreateComponent<TkfController>(FForm);
  controller->GetFrame()->SetEnabled(true);
  controller->GetFrame()->FocusStyle = efsFrameSunken;
  Combo->SetController(controller);
  Pump();
  EXPECT_TRUE(Combo->GetFrame()->GetEnabled());
  EXPECT_EQ(Combo->GetFrame()->FocusStyle, efsFrameSunken);
  EXPECT_EQ(EditRect().left, 3) << "the text moves inside the sunken frame";
  delete controller;
  EXPECT_EQ(Combo->GetController(), nullptr) << "a freed controller is forgotten";
}

// A combo whose text cannot be typed puts a right-aligned name against the button.
TEST_F(KfLookupLookTest, ARightAlignedNameEndsAtTheButton) {
  auto data = std::make_unique<TMemoryDataSet>(nullptr);
  data->FieldDefs().Add(u"PERSONID", ftInteger);
  data->Open();
  data->Append();
  data->FieldByName(u"PERSONID")->SetAsInteger(1);
  data->Post();
  TDataSource source(nullptr);
  source.SetDataSet(data.get());
  People->FieldByName(u"NAME")->SetAlignment(taRightJustify);
  Combo->SetStyle(csDropDownList);
  Combo->SetColor(clYellow);
  Combo->SetDataSource(&source);
  Combo->SetDataField(u"PERSONID");
  Other()->SetFocus();
  Pump();
  ASSERT_EQ(Combo->GetText(), u"Adler");
  // The columns holding ink, from the left edge to the button.
  int first = -1, last = -1;
  const int y0 = 4, y1 = Combo->GetClientHeight() - 4;
  for (int x = 3; x < HostLeft(); ++x)
    for (int y = y0; y < y1; ++y)
      if (Pixel(Combo, x, y) != Argb(clYellow)) {
        if (first < 0) first = x;
        last = x;
        break;
      }
  ASSERT_GE(first, 0) << "the name is drawn";
  EXPECT_GE(last, HostLeft() - 6) << "it ends against the button";
  EXPECT_GT(first, HostLeft() / 2) << "and starts well right of the middle";
  Combo->SetDataSource(nullptr);
}

}  // namespace

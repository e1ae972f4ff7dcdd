// The standard settings every control has: the answer to a press on an
// inactive form, the reading order taken from the parent, and the list box
// that shows whole lines only.
#include <string>
#include <vector>

#include "platform/vcl/StdCtrls.h"
#include "tests/platform/vcl/VclTestSupport.h"

namespace {

class ControlsStandard : public VclTest {};

// A press on a control of an inactive form asks the control under the
// pointer (windowless or not) whether the form is activated.
TEST_F(ControlsStandard, MouseActivateDecidesTheActivation) {
  TForm* inactive = ShownForm();
  auto* swatch = PutOn<TSwatch>(inactive, 10, 10, 60, 30);
  auto* box = PutOn<TBox>(inactive, 100, 10, 60, 30);
  TForm* active = NewForm();
  active->SetBorderStyle(bsNone);
  active->SetBounds(600, 100, 200, 100);
  active->Show();
  Pump();
  ASSERT_EQ(GetActiveWindow(), active->GetHandle());

  struct TCase {
    TControl* control;
    TMouseActivate answer;
    bool activates;
  } cases[] = {{swatch, maNoActivate, false}, {box, maNoActivateAndEat, false}, {swatch, maActivate, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.control == swatch ? "windowless" : "windowed");
    active->Show();
    SetActiveWindow(active->GetHandle());
    Pump();
    std::vector<std::string> log;
    c.control->OnMouseActivate = [&](TObject* sender, TMouseButton button, TShiftState, int x, int y, int,
                                     TMouseActivate& answer) {
      EXPECT_EQ(sender, c.control);
      log.push_back(std::string(button == mbLeft ? "left " : "other ") + std::to_string(x) + "," + std::to_string(y));
      answer = c.answer;
    };
    Click(c.control, 5, 6);
    Pump();
    EXPECT_EQ(log, std::vector<std::string>{"left 5,6"});
    EXPECT_EQ(GetActiveWindow() == inactive->GetHandle(), c.activates);
    c.control->OnMouseActivate = nullptr;
  }
}

// A control that follows its parent's reading order takes every change of
// it, down the tree; one with an order of its own keeps it until it follows again.
TEST_F(ControlsStandard, ParentBiDiModeFollowsTheParent) {
  TForm* form = ShownForm();
  auto* outer = PutOn<TBox>(form, 10, 10, 100, 80);
  auto* inner = PutOn<TBox>(outer, 5, 5, 40, 20);
  auto* own = PutOn<TBox>(form, 150, 10, 60, 30);
  own->SetBiDiMode(bdRightToLeftNoAlign);
  EXPECT_FALSE(own->GetParentBiDiMode());
  form->SetBiDiMode(bdRightToLeft);
  EXPECT_EQ(outer->GetBiDiMode(), bdRightToLeft);
  EXPECT_EQ(inner->GetBiDiMode(), bdRightToLeft);
  EXPECT_EQ(own->GetBiDiMode(), bdRightToLeftNoAlign);
  own->SetParentBiDiMode(true);
  EXPECT_EQ(own->GetBiDiMode(), bdRightToLeft);
}

// An integral height drops to the last whole line; lines of varying height
// keep the height asked for.
TEST_F(ControlsStandard, ListBoxIntegralHeightShowsWholeLines) {
  TForm* form = ShownForm();
  auto* list = PutOn<TListBox>(form, 10, 10, 100, 100);
  const int frame = list->GetHeight() - list->GetClientHeight();
  const int line = list->GetItemHeight();
  ASSERT_GT(line, 0);
  const int asked = frame + 3 * line + line / 2;
  list->SetHeight(asked);
  EXPECT_EQ(list->GetHeight(), asked);
  list->SetIntegralHeight(true);
  EXPECT_EQ(list->GetHeight(), frame + 3 * line);
  list->SetHeight(frame + 5 * line + 1);
  EXPECT_EQ(list->GetHeight(), frame + 5 * line);
  list->SetStyle(lbOwnerDrawVariable);
  list->SetHeight(asked);
  EXPECT_EQ(list->GetHeight(), asked);
}

}  // namespace

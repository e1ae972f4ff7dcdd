// Radio buttons on a panel: a click checks one and unchecks its siblings,
// with one OnClick; taking the focus checks a button that may change.
#include "klx/controls/KLXRadioButton.h"

#include "tests/klx/controls/KLXInputTestSupport.h"
#include "tests/platform/vcl/VclTestSupport.h"

namespace {

using KLXRadioButton = VclTest;

// The buttons and their shared click log. The position of a button in r is the number in its log
// entry, so r[1] logs "click1".
struct Radios {
  std::vector<TKLXRadioButton*> r;
  std::vector<std::string> log;
};

// Allocated on the heap because the click handlers keep its address: returning the unique_ptr
// moves ownership but leaves the address as it is. The caller has to hold the result for as long
// as a button may click.
std::unique_ptr<Radios> ThreeRadios(TWinControl* parent) {
  auto set = std::make_unique<Radios>();
  Radios* raw = set.get();
  for (int i = 0; i < 3; ++i) {
    auto* r = PutOn<TKLXRadioButton>(parent, 10, 10 + 25 * i, 120, 20);
    r->SetCaption(u"Option " + String(1, static_cast<Char>(u'A' + i)));
    r->SetTabStop(true);
    r->OnClick = [raw, i](TObject*) { raw->log.push_back("click" + std::to_string(i)); };
    set->r.push_back(r);
  }
  return set;
}

std::vector<bool> CheckedOf(const Radios& s) {
  std::vector<bool> v;
  for (auto* r : s.r) v.push_back(r->GetChecked());
  return v;
}

TEST_F(KLXRadioButton, ClickChecksOneAndUnchecksTheOthers) {
  TForm* form = ShownForm();
  auto* panel = PutOn<TBox>(form, 0, 0, 200, 100);
  auto set = ThreeRadios(panel);
  struct Step {
    int click;
    std::vector<bool> checked;
    std::vector<std::string> log;
  } steps[] = {
      {1, {false, true, false}, {"click1"}},
      {2, {false, false, true}, {"click2"}},
      // Clicking the checked one again changes nothing.
      {2, {false, false, true}, {}},
      {0, {true, false, false}, {"click0"}},
  };
  for (const Step& s : steps) {
    // Emptied per step, so that the expected log covers one click; otherwise step two would still
    // see "click1".
    set->log.clear();
    Click(set->r[static_cast<std::size_t>(s.click)], 5, 8);
    Pump();
    EXPECT_EQ(CheckedOf(*set), s.checked) << "click " << s.click;
    EXPECT_EQ(set->log, s.log) << "click " << s.click;
  }
  // By code: the siblings follow, and the checked one reports a click.
  set->log.clear();
  // The last step left button 0 checked, so this is a real change of the checked button.
  set->r[2]->SetChecked(true);
  EXPECT_EQ(CheckedOf(*set), (std::vector<bool>{false, false, true}));
  EXPECT_EQ(set->log, (std::vector<std::string>{"click2"}));
}

TEST_F(KLXRadioButton, TabbingOntoAButtonChecksItUnlessReadOnly) {
  struct Case {
    bool readOnly;
    bool checked;
  } cases[] = {{false, true}, {true, false}};
  for (const Case& c : cases) {
    TForm* form = ShownForm();
    auto* before = PutOn<TBox>(form, 150, 10, 40, 20);
    before->SetTabOrder(0);
    auto* radio = PutOn<TKLXRadioButton>(form, 10, 10, 120, 20);
    radio->SetTabStop(true);
    radio->SetTabOrder(1);
    radio->SetReadOnly(c.readOnly);
    // The focus has to start on the box with tab order 0, so that a single Tab reaches the radio
    // button with order 1.
    before->SetFocus();
    Pump();
    PressKey(VK_TAB);
    Pump();
    // Read-only does not keep the focus away; it only stops the check that would come with it.
    EXPECT_TRUE(radio->Focused());
    EXPECT_EQ(radio->GetChecked(), c.checked) << "read-only " << c.readOnly;
  }
}

TEST_F(KLXRadioButton, AcceleratorFocusesAndChecks) {
  TForm* form = ShownForm();
  auto set = ThreeRadios(form);
  // The ampersand makes Z the accelerator; the siblings' captions "Option A" and "Option C" have
  // none.
  set->r[1]->SetCaption(u"&Zweite");
  AltKey('Z');
  Pump();
  EXPECT_TRUE(set->r[1]->Focused());
  EXPECT_EQ(CheckedOf(*set), (std::vector<bool>{false, true, false}));
}

}  // namespace

// The header-list combo driven by keys and the mouse: the drop-down's size,
// the line found on opening, hot tracking and clicks on lines and on the
// header, the displayed column, stepping, and the item index.
#include "klx/edits/KLXHeaderListComboBox.h"

#include <algorithm>
#include <string>
#include <vector>

#include "klx/controls/KLXBevel.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/win/HeadlessDisplay.h"
#include "platform/win/WinUser.h"
#include "tests/klx/edits/KLXEditTestSupport.h"

namespace {

// Runs a combo with three header sections on a shown form, feeds it keys and mouse input, and
// compares the open list, the text and a log of accept and cancel events. Combo builds and focuses
// the control, Open drops the list with F4, and Line turns a line number into a screen point. Line
// reads the item height and top index of the list, so the tests call it after Open. Tests that
// loop over cases clear FForms at the end of a pass, so that the next pass builds on a new form.
class KLXHeaderListCombo : public KLXEditTest {
 public:
  TKLXHeaderListComboBox* Combo(int count, const String& text = String()) {
    TForm* form = ShownForm();
    auto* c = PutOn<TKLXHeaderListComboBox>(form, 10, 10, 150, 21);
    c->GetHeaderSections()->Clear();
    for (int i = 0; i < 3; ++i) c->GetHeaderSections()->Add()->SetWidth(50);
    // One part per section, split by semicolons: i = 2 gives "2;Fruit2;10".
    for (int i = 0; i < count; ++i) c->GetItems()->Add(IntToStr(i) + u";Fruit" + IntToStr(i) + u";" + IntToStr(i * 5));
    c->SetText(text);
    c->SetFocus();
    Pump();
    // Hooked after the first SetText, so setting up the text cannot add to the log.
    c->OnDropDownAccept = [this](TObject*) { log.push_back("accept"); };
    c->OnDropDownCancel = [this](TObject*) { log.push_back("cancel"); };
    return c;
  }
  // Screen point of the middle of line `index` of the open drop-down.
  static TPoint Line(TKLXHeaderListComboBox* c, int index) {
    TKLXExtListBox* lb = c->ListBox()->GetLB();
    const int h = lb->GetItemHeight();
    POINT p{20, (index - lb->GetTopIndex()) * h + h / 2};
    ::ClientToScreen(lb->GetHandle(), &p);
    return p;
  }
  void Open(TKLXHeaderListComboBox* c) {
    PressKey(VK_F4);
    Pump();
    // A failure here returns from Open alone; the calling test still runs on.
    ASSERT_TRUE(c->GetDroppedDown());
  }
};

TEST_F(KLXHeaderListCombo, DropDownSize) {
  struct Case {
    int items;
    int dropDownWidth;
    int lines;
    bool wide;
  };
  // The height is one line more than the items (3 give 4, 0 give 1) and stops at 8 lines for 20
  // items. A drop-down width of 300 counts with 3 items, but an empty list keeps the combo's own
  // width.
  for (const Case& k : {Case{3, 0, 4, false}, Case{20, 0, 8, false}, Case{0, 300, 1, false}, Case{3, 300, 4, true}}) {
    SCOPED_TRACE(testing::Message() << k.items << " items, width " << k.dropDownWidth);
    TKLXHeaderListComboBox* c = Combo(k.items);
    c->SetDropDownWidth(k.dropDownWidth);
    Open(c);
    RECT r{};
    GetWindowRect(c->ListBox()->GetHandle(), &r);
    const int extend = c->ListBox()->GetBevel()->GetBevelExtend();
    EXPECT_EQ(r.bottom - r.top, k.lines * c->ListBox()->GetItemHeight() + 2 * extend + 3);
    EXPECT_EQ(r.right - r.left, k.wide ? 300 : c->GetWidth());
    c->Close(false);
    FForms.clear();
  }
}

TEST_F(KLXHeaderListCombo, OpeningFindsTheLineOfTheText) {
  struct Case {
    int displayColumn;
    const char16_t* text;
    int line;
  };
  for (const Case& k : {Case{-1, u"2;Fruit2;10", 2}, Case{-1, u"2;FRUIT2;10", 2}, Case{1, u"Fruit2", -1},
                        Case{-1, u"none", -1}}) {
    SCOPED_TRACE(StringToUtf8(k.text));
    TKLXHeaderListComboBox* c = Combo(4);
    c->SetDisplayColumn(k.displayColumn);
    c->SetText(k.text);
    Open(c);
    EXPECT_EQ(c->ListBox()->GetItemIndex(), k.line);
    c->Close(false);
    FForms.clear();
  }
}

TEST_F(KLXHeaderListCombo, TheMouseTracksAndAClickOnALineAccepts) {
  for (int column : {-1, 1}) {
    SCOPED_TRACE(column);
    TKLXHeaderListComboBox* c = Combo(5, u"start");
    c->SetDisplayColumn(column);
    c->SetText(u"start");
    // The log belongs to the fixture and is shared by both passes, so it is emptied before the
    // input that counts.
    log.clear();
    Open(c);
    const TPoint third = Line(c, 3);
    InjectMouseMove(third.x, third.y);
    Pump();
    EXPECT_EQ(c->ListBox()->GetItemIndex(), 3) << "the line under the mouse";
    // Hot tracking moves the list's index; the text waits for the click.
    EXPECT_EQ(c->GetText(), u"start");
    const TPoint second = Line(c, 2);
    MouseClick(second.x, second.y);
    Pump();
    EXPECT_FALSE(c->GetDroppedDown());
    EXPECT_EQ(c->GetText(), column < 0 ? u"2;Fruit2;10" : u"Fruit2");
    EXPECT_EQ(c->GetItemIndex(), 2);
    EXPECT_TRUE(c->Focused());
    EXPECT_EQ(log, std::vector<std::string>{"accept"});
    FForms.clear();
  }
}

TEST_F(KLXHeaderListCombo, AClickOnTheHeaderStaysInTheOpenDropDown) {
  TKLXHeaderListComboBox* c = Combo(5, u"start");
  int clicks = 0;
  c->ListBox()->GetHeader()->OnSectionClick = [&](THeaderControl*, THeaderSection*) { ++clicks; };
  Open(c);
  // x = 25 is the middle of the first section, which is 50 wide.
  POINT p{25, c->ListBox()->GetHeaderHeight() / 2};
  ::ClientToScreen(c->ListBox()->GetHeader()->GetHandle(), &p);
  MouseClick(p.x, p.y);
  Pump();
  EXPECT_TRUE(c->GetDroppedDown());
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(c->Focused());
  EXPECT_EQ(c->GetText(), u"start");
}

TEST_F(KLXHeaderListCombo, KeysAndWheelStepThroughTheLines) {
  TKLXHeaderListComboBox* c = Combo(3, u"1;Fruit1;5");
  Open(c);
  PressKey(VK_DOWN);
  Pump();
  EXPECT_EQ(c->ListBox()->GetItemIndex(), 2);
  PressKey(VK_DOWN);
  Pump();
  EXPECT_EQ(c->ListBox()->GetItemIndex(), 2) << "the last line stays";
  EXPECT_EQ(c->GetText(), u"1;Fruit1;5") << "moving in the open list leaves the text";
  PressKey(VK_ESCAPE);
  Pump();
  EXPECT_FALSE(c->GetDroppedDown());
  EXPECT_EQ(c->GetText(), u"1;Fruit1;5");
  EXPECT_EQ(log, std::vector<std::string>{"cancel"});

  // Closed, the wheel steps and takes each line at once.
  c->SetDisplayColumn(1);
  const TPoint at = At(c, 20, 10);
  std::vector<String> texts;
  for (int delta : {120, 120, 120, -120}) {
    InjectMouseMove(at.x, at.y);
    InjectMouseWheel(delta, at.x, at.y);
    Pump();
    texts.push_back(c->GetText());
  }
  EXPECT_EQ(texts, (std::vector<String>{u"Fruit1", u"Fruit0", u"Fruit0", u"Fruit1"}));
}

TEST_F(KLXHeaderListCombo, ItemIndexAndEnterWithNoLine) {
  TKLXHeaderListComboBox* c = Combo(3, u"typed");
  c->SetItemIndex(3);
  EXPECT_EQ(c->GetText(), u"typed") << "past the end is ignored";
  c->SetItemIndex(1);
  EXPECT_EQ(c->GetText(), u"1;Fruit1;5");
  log.clear();
  c->SetItemIndex(-1);
  EXPECT_EQ(c->GetText(), u"");
  EXPECT_TRUE(log.empty()) << "no acceptance for no line";

  // Enter with no line chosen keeps what was typed.
  TypeText(u"abc");
  Pump();
  Open(c);
  // Fatal, because with a line chosen Enter would test another case.
  ASSERT_EQ(c->ListBox()->GetItemIndex(), -1);
  PressKey(VK_RETURN);
  Pump();
  EXPECT_FALSE(c->GetDroppedDown());
  EXPECT_EQ(c->GetText(), u"abc");
}

}  // namespace

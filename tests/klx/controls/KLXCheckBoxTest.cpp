// The KLX check box driven by clicks, Space and accelerators: the state
// cycle, the events in order, read-only boxes, the focus a click needs, the
// glyph strip and automatic sizing.
#include "klx/controls/KLXCheckBox.h"

#include "klx/core/KLXGlyphTextLayout.h"
#include "klx/core/KLXThemes.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/ActnList.h"
#include "tests/klx/controls/KLXInputTestSupport.h"
#include "tests/platform/vcl/VclTestSupport.h"

namespace {

using KLXCheckBox = VclTest;

struct Logged {
  TKLXCheckBox* box;
  std::vector<std::string> log;
};

// A check box on a shown form that logs OnChange (with the new state) and OnClick.
std::unique_ptr<Logged> LoggedBox(TForm* form) {
  auto l = std::make_unique<Logged>();
  l->box = PutOn<TKLXCheckBox>(form, 10, 10, 150, 20);
  l->box->SetCaption(u"&Vertraute Verbindung");
  Logged* raw = l.get();
  l->box->SetOnChange([raw](TObject*) { raw->log.push_back("change" + std::to_string(raw->box->GetState())); });
  l->box->OnClick = [raw](TObject*) { raw->log.push_back("click"); };
  return l;
}

TEST_F(KLXCheckBox, ClicksStepThroughTheStates) {
  struct Case {
    const char* what;
    bool allowGrayed;
    TCheckBoxState start;
    std::vector<TCheckBoxState> after;
  } cases[] = {
      {"with grayed", true, cbUnchecked, {cbGrayed, cbChecked, cbUnchecked}},
      {"without grayed", false, cbUnchecked, {cbChecked, cbUnchecked}},
      {"grayed by code", false, cbGrayed, {cbChecked, cbUnchecked}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TForm* form = ShownForm();
    auto l = LoggedBox(form);
    l->box->SetAllowGrayed(c.allowGrayed);
    l->box->SetState(c.start);
    Pump();
    for (TCheckBoxState expected : c.after) {
      l->log.clear();
      Click(l->box, 5, 8);
      Pump();
      EXPECT_EQ(l->box->GetState(), expected);
      // The change comes first, the click after it.
      EXPECT_EQ(l->log, (std::vector<std::string>{"change" + std::to_string(expected), "click"}));
    }
  }
}

TEST_F(KLXCheckBox, KeysAndReadOnly) {
  struct Step {
    const char* what;
    bool readOnly;
    std::function<void(TForm*, TKLXCheckBox*)> act;
    TCheckBoxState state;
    std::vector<std::string> log;
  } steps[] = {
      {"space", false, [](TForm*, TKLXCheckBox*) { PressKey(VK_SPACE); }, cbChecked, {"change1"}},
      {"accelerator", false, [](TForm*, TKLXCheckBox*) { AltKey('V'); }, cbUnchecked, {"change0"}},
      {"click, read-only", true, [](TForm*, TKLXCheckBox* b) { Click(b, 5, 8); }, cbUnchecked, {"click"}},
      {"space, read-only", true, [](TForm*, TKLXCheckBox*) { PressKey(VK_SPACE); }, cbUnchecked, {}},
      // The accelerator of a read-only box moves the focus but changes nothing.
      {"accelerator, read-only", true, [](TForm*, TKLXCheckBox*) { AltKey('V'); }, cbUnchecked, {}},
  };
  TForm* form = ShownForm();
  auto l = LoggedBox(form);
  l->box->SetFocus();
  Pump();
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    l->box->SetReadOnly(s.readOnly);
    l->log.clear();
    s.act(form, l->box);
    Pump();
    EXPECT_EQ(l->box->GetState(), s.state);
    EXPECT_EQ(l->log, s.log);
    EXPECT_TRUE(l->box->Focused());
  }
}

TEST_F(KLXCheckBox, CheckedByCodeAndGrayed) {
  TForm* form = ShownForm();
  auto l = LoggedBox(form);
  l->box->SetChecked(true);
  EXPECT_EQ(l->log, (std::vector<std::string>{"change1"}));
  l->box->SetState(cbGrayed);
  l->log.clear();
  l->box->SetChecked(false);  // not checked already: nothing to do
  EXPECT_EQ(l->box->GetState(), cbGrayed);
  EXPECT_TRUE(l->log.empty());
}

TEST_F(KLXCheckBox, FollowsItsActionsCheckedWithoutAClick) {
  TForm* form = ShownForm();
  auto l = LoggedBox(form);
  auto* action = new TAction(form);
  action->SetCaption(u"Vertraut");
  action->SetChecked(true);
  l->box->SetAction(action);
  EXPECT_TRUE(l->box->GetChecked());
  action->SetChecked(false);
  EXPECT_FALSE(l->box->GetChecked());
  EXPECT_EQ(l->log, (std::vector<std::string>{"change1", "change0"}));
}

TEST_F(KLXCheckBox, FirstClickTakesTheFocusOrIsLost) {
  TForm* form = ShownForm();
  auto l = LoggedBox(form);
  auto* other = PutOn<TBox>(form, 10, 100, 50, 20);
  other->SetFocus();
  Pump();
  Click(l->box, 5, 8);
  Pump();
  EXPECT_TRUE(l->box->Focused());
  EXPECT_EQ(l->box->GetState(), cbChecked);

  // The other control keeps the focus when it is left: the click is lost.
  other->SetFocus();
  Pump();
  other->OnExit = [other](TObject*) { other->SetFocus(); };
  l->log.clear();
  Click(l->box, 5, 8);
  Pump();
  other->OnExit = nullptr;
  EXPECT_FALSE(l->box->Focused());
  EXPECT_EQ(l->box->GetState(), cbChecked);
  EXPECT_TRUE(l->log.empty());
}

// The frame-control picture of a check box in a bitmap of its own, as a colour.
TColor ReferenceColor(UINT look, int size, int x, int y) {
  TBitmap ref;
  ref.SetSize(size, size);
  RECT r{0, 0, size, size};
  DrawFrameControl(ref.GetCanvas()->GetHandle(), &r, DFC_BUTTON, DFCS_BUTTONCHECK | look);
  return ref.GetCanvas()->GetPixel(x, y);
}

// A colour as the window's pixels hold it (0xRRGGBB).
std::uint32_t AsPixel(TColor c) {
  const auto v = static_cast<std::uint32_t>(c);
  return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

TEST_F(KLXCheckBox, GlyphStripHoldsSixFrameControlCells) {
  TForm* form = ShownForm();
  auto* box = PutOn<TKLXCheckBox>(form, 10, 10, 150, 20);
  box->SetGlyphSize(16);
  box->RecreateGlyph();
  TBitmap* strip = box->GetGlyphStrip();
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(strip->GetWidth(), 96);
  EXPECT_EQ(strip->GetHeight(), 16);
  EXPECT_EQ(box->GetGlyphCellWidth(), 16);
  const struct {
    int cell;
    UINT look;
  } cells[] = {{0, 0}, {3, DFCS_CHECKED | DFCS_INACTIVE}, {4, DFCS_BUTTON3STATE | DFCS_CHECKED}};
  for (const auto& c : cells)
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        ASSERT_EQ(strip->GetCanvas()->GetPixel(c.cell * 16 + x, y), ReferenceColor(c.look, 16, x, y))
            << "cell " << c.cell << " at " << x << "," << y;

  // A disabled, checked box shows cell 3 at the left of its area.
  box->SetChecked(true);
  box->SetEnabled(false);
  box->Repaint();
  Pump();
  const TRect glyph = box->GetItemPositions()[KLXWhereGlyph];
  EXPECT_EQ(glyph.Width(), 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      ASSERT_EQ(WindowPixel(box->GetHandle(), glyph.left + x, glyph.top + y) & 0xFFFFFFu,
                AsPixel(ReferenceColor(DFCS_CHECKED | DFCS_INACTIVE, 16, x, y)))
          << x << "," << y;
}

TEST_F(KLXCheckBox, FocusMarkInItsColourAroundTheChosenArea) {
  TForm* form = ShownForm();
  auto* box = PutOn<TKLXCheckBox>(form, 10, 10, 150, 20);
  box->SetCaption(u"Option");
  box->SetColor(clWhite);
  box->SetUseFocusColor(true);
  box->SetFocusColor(clRed);
  box->SetFocus();
  Pump();
  // The red pixels of the box, as a bounding rectangle.
  const auto redArea = [&] {
    TRect r{1000, 1000, -1, -1};
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 150; ++x)
        if (WindowPixel(box->GetHandle(), x, y) == kRed)
          r = TRect{std::min<int>(r.left, x), std::min<int>(r.top, y), std::max<int>(r.right, x + 1),
                    std::max<int>(r.bottom, y + 1)};
    return r;
  };
  struct Case {
    TKLXGlyphTextFocusStyle style;
    int where;  // KLXWhere... or -1 for none
  } cases[] = {{fcText, KLXWhereText}, {fcGlyph, KLXWhereGlyph}, {fcControl, -2}, {fcNone, -1}};
  for (const Case& c : cases) {
    box->SetFocusStyle(c.style);
    box->Repaint();
    Pump();
    const TRect red = redArea();
    if (c.where == -1) {
      EXPECT_EQ(red.right, -1) << c.style;
    } else if (c.where == -2) {
      EXPECT_EQ(red, (TRect{0, 0, 150, 20})) << c.style;
    } else {
      const TRect area = box->GetItemPositions()[static_cast<std::size_t>(c.where)];
      // The mark surrounds the area (the text's by a pixel).
      EXPECT_LE(red.left, area.left) << c.style;
      EXPECT_GE(red.right, area.right) << c.style;
      EXPECT_LE(red.right - red.left, area.Width() + 2) << c.style;
    }
  }
}

TEST_F(KLXCheckBox, AutoSizeFollowsTheCaption) {
  TForm* form = ShownForm();
  auto* box = PutOn<TKLXCheckBox>(form, 10, 10, 150, 40);
  box->SetMultiLine(false);
  box->SetAutoSize(true);
  box->SetCaption(u"A");
  const int narrow = box->GetWidth();
  box->SetCaption(u"Ein viel längerer Text");
  TBitmap measure(1, 1);
  measure.GetCanvas()->SetFont(box->GetFont());
  const int grown = measure.GetCanvas()->TextExtent(u"Ein viel längerer Text").cx - measure.GetCanvas()->TextExtent(u"A").cx;
  EXPECT_EQ(box->GetWidth() - narrow, grown);
  EXPECT_GE(box->GetHeight(), 13);
  EXPECT_LT(box->GetHeight(), 40);

  // Sized before it has a caption, a multi-line box keeps the caption's words
  // whole: at most a line per word, each as wide as the word.
  auto* wrapped = PutOn<TKLXCheckBox>(form, 10, 60, 150, 40);
  wrapped->SetMultiLine(true);
  wrapped->SetAutoSize(true);
  wrapped->SetCaption(u"Verbindung testen");
  const TSize word = measure.GetCanvas()->TextExtent(u"Verbindung");
  EXPECT_GT(wrapped->GetWidth(), word.cx);
  EXPECT_LE(wrapped->GetHeight(), 2 * word.cy + 8);
}

// A theme that records the check-box parts it is asked to draw.
class TCheckRenderer : public TKLXThemeRenderer {
 public:
  bool GetEnabled() override { return Enabled; }
  void SetEnabled(bool Value) override { Enabled = Value; }
  String GetThemeRendererName() const override { return u"Checks"; }
  bool ActivateDefaultTheme(const String&, bool) override { return true; }
  void DrawThemeParentBackground(HWND, HDC, const TRect*) override {}
  bool GetThemePartSize(HDC, TThemedElement, int, int, SIZE&) override { return false; }
  void DrawElement(HDC, const TThemedElementDetails& d, const TRect&, const TRect*) override {
    if (d.Element == teButton && d.Part == 3) States.push_back(d.State);
  }
  bool Enabled = true;
  std::vector<int> States;
};

TEST_F(KLXCheckBox, ThemedPartFollowsStateHoverAndPress) {
  static TCheckRenderer renderer;  // outlives the theme service's use of it
  renderer.Enabled = true;
  GetThemeServices()->RegisterThemeRenderer(&renderer);
  GetThemeServices()->SelectThemeRenderer(u"Checks");
  TForm* form = ShownForm();
  auto* box = PutOn<TKLXCheckBox>(form, 10, 10, 150, 20);
  box->SetCaption(u"Option");
  box->SetThemeMode(ttmNative);
  Pump();
  // Theme states: 1 unchecked normal, 2 hot, 5 checked normal, 6 checked
  // hot, 7 checked pressed, 8 checked disabled.
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<int> states;
  } steps[] = {
      {"checked", [&] { box->SetChecked(true); }, {5}},
      {"disabled", [&] { box->SetEnabled(false); box->Repaint(); }, {8}},
      {"flat, mouse away", [&] { box->SetEnabled(true); box->SetFlat(true); box->Repaint(); }, {5}},
      {"flat, mouse over", [&] { InjectMouseMove(115, 118); }, {6}},
      // Pressed, then the mouse leaves while the button is held: no part.
      {"pressed", [&] { InjectMouseButton(TMouseButtonId::Left, true, 115, 118); }, {7}},
      {"left while pressed", [&] { box->Perform(CM_MOUSELEAVE, 0, 0); }, {}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    Pump();
    renderer.States.clear();
    s.act();
    Pump();
    ASSERT_FALSE(renderer.States.empty() && !s.states.empty());
    if (s.states.empty())
      EXPECT_TRUE(renderer.States.empty());
    else
      EXPECT_EQ(renderer.States.back(), s.states.back());
  }
  InjectMouseButton(TMouseButtonId::Left, false, 300, 300);
  Pump();
  renderer.Enabled = false;
}

}  // namespace

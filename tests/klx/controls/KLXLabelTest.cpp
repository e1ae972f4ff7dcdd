// Labels: blinking on the clock, sizing to the text, accelerators, error
// display and hints, jump labels that open only web, mail and file
// addresses, the address menu made once, the bound label telling its owner,
// and the bevel label's text inside its frame.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "klx/controls/KLXBevel.h"
#include "klx/controls/KLXControl.h"
#include "klx/controls/KLXCustomStatusBar.h"
#include "klx/controls/KLXLabel.h"
#include "klx/controls/KLXSimpleLabel.h"
#include "platform/vcl/Menus.h"
#include "tests/platform/vcl/VclTestSupport.h"
#include "tests/support/Eventually.h"

namespace fs = std::filesystem;

namespace {

// TColor keeps red in its lowest byte, while the window pixels compared here have red above green
// and blue and a full top byte. Red and blue therefore change places: clRed, 0x0000FF, becomes
// 0xFFFF0000. The top byte of c is dropped, so only plain colours can be compared, not system
// colours.
std::uint32_t Rgb(TColor c) { return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// Pixels of colour c inside a control's bounds on the form.
int CountPixels(TForm* form, TControl* c, TColor color) {
  int n = 0;
  // The bounds are relative to the control's parent but are read from the form's window, so the
  // control has to sit directly on the form.
  for (int y = c->GetTop(); y < c->GetTop() + c->GetHeight(); ++y)
    for (int x = c->GetLeft(); x < c->GetLeft() + c->GetWidth(); ++x)
      if (WindowPixel(form->GetHandle(), x, y) == Rgb(color)) ++n;
  return n;
}

// Dark pixels (text) inside a control's bounds.
int CountDark(TForm* form, TControl* c) {
  int n = 0;
  for (int y = c->GetTop(); y < c->GetTop() + c->GetHeight(); ++y)
    for (int x = c->GetLeft(); x < c->GetLeft() + c->GetWidth(); ++x) {
      const std::uint32_t p = WindowPixel(form->GetHandle(), x, y);
      // All three channels must be below 0x60. Half-covered glyph edges on a light ground are left
      // out, and so are pure blue or lime pixels, which have one channel at 0xFF.
      if ((p & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && ((p >> 16) & 0xFF) < 0x60) ++n;
    }
  return n;
}

// A windowed owner that counts the bound label's notices.
class TLabelOwner : public TBox {
 public:
  using TBox::TBox;
  // Runs on until a test sets it back to 0, so set it to 0 just before the change to be watched.
  int labelNotices = 0;

 protected:
  void Dispatch(TMessage& M) override {
    // The notice is counted and still passed on, so the box handles its messages as usual.
    if (M.Msg == CM_KLXBOUNDLABELCHANGED) ++labelNotices;
    TBox::Dispatch(M);
  }
};

// Installs a program as the desktop's opener that records its arguments.
class OpenerGuard {
 public:
  // The process id in the name keeps test processes that run at the same time out of each other's
  // records.
  OpenerGuard() : dir(fs::temp_directory_path() / ("klxlabel" + std::to_string(::getpid()))) {
    fs::create_directories(dir);
    const fs::path script = dir / "opener.sh";
    std::ofstream s(script);
    // The script writes the number of its arguments, then each argument on a line of its own. It
    // writes to a temporary name and renames it at the end, so that Wait, which looks only for the
    // file's existence, can't read a half-written record.
    s << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" << record().string() << ".tmp\"\nmv \"" << record().string()
      << ".tmp\" \"" << record().string() << "\"\n";
    // Closing writes out the buffered text; the script must be complete before a click can run it.
    s.close();
    fs::permissions(script, fs::perms::owner_all);
    // The old value is copied because setenv may invalidate the pointer from getenv. hadOld tells
    // an unset variable from an empty one, so the destructor can restore either state.
    if (const char* old = std::getenv("ORV_OPENER")) saved = old, hadOld = true;
    ::setenv("ORV_OPENER", script.c_str(), 1);
  }
  ~OpenerGuard() {
    if (hadOld) ::setenv("ORV_OPENER", saved.c_str(), 1);
    else ::unsetenv("ORV_OPENER");
    fs::remove_all(dir);
  }
  fs::path record() const { return dir / "record.txt"; }
  // The arguments the opener got, or empty when it did not run.
  std::vector<std::string> Wait(bool expected) {
    // What does not come is given a moment only.
    Eventually([&] { return fs::exists(record()); }, expected ? kEventuallyLimitMs : 50);
    // Stays empty when the opener did not run: the stream then fails to open and the loop reads
    // nothing.
    std::vector<std::string> lines;
    std::ifstream in(record());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // The record is removed so that the next Wait can't take it for a new one.
    fs::remove(record());
    return lines;
  }
  fs::path dir;
  std::string saved;
  bool hadOld = false;
};

class KLXLabels : public VclTest {
 protected:
  template <typename T>
  T* NewLabel(TWinControl* parent, const String& caption, int x = 10, int y = 10) {
    // The parent is also the owner and frees the label with itself, so a test deletes a label only
    // when it wants it gone earlier.
    auto* label = new T(parent);
    label->SetParent(parent);
    label->SetLeft(x);
    label->SetTop(y);
    // The pixel counts depend on this colour: they look for clBlack or for dark pixels to find the
    // text.
    label->GetFont()->SetColor(clBlack);
    label->GetFont()->SetName(u"Arial");
    label->GetFont()->SetHeight(-14);
    label->SetCaption(caption);
    return label;
  }
};

// The label is shown for 300 ms and hidden for 1000 ms in turn. The steps stop one millisecond
// before and exactly on each change: 299 shown, 300 hidden, 1299 hidden, 1300 shown, 1600 hidden
// again.
TEST_F(KLXLabels, TwinkleShowsAndHidesByItsPhases) {
  for (TColor hidden : {clNone, clRed}) {
    SCOPED_TRACE(hidden == clNone ? "vanishes" : "turns red");
    TForm* form = ShownForm();
    auto* label = NewLabel<TKLXLabel>(form, u"WWW");
    label->SetTwinkleVisible(300);
    label->SetTwinkleInVisible(1000);
    label->SetTwinkleColor(hidden);
    label->SetTwinkle(true);
    Pump();
    struct Step {
      int advance;
      bool shown;
    } steps[] = {{299, true}, {1, false}, {999, false}, {1, true}, {300, false}};
    for (const Step& s : steps) {
      FClock.Advance(s.advance);
      Pump();
      EXPECT_EQ(label->GetTwinkleShown(), s.shown);
      EXPECT_EQ(CountPixels(form, label, clBlack) > 0, s.shown);
      // With clNone the text is not drawn at all in the hidden phase, so there is a second colour
      // to look for only in the other round.
      if (hidden != clNone) {
        EXPECT_EQ(CountPixels(form, label, clRed) > 0, !s.shown);
      }
    }
    // The last step ended in the hidden phase, so this checks that switching off brings the text
    // back at once rather than freezing it out of sight.
    label->SetTwinkle(false);
    Pump();
    EXPECT_TRUE(label->GetTwinkleShown());
    EXPECT_GT(CountPixels(form, label, clBlack), 0);
  }
}

TEST_F(KLXLabels, SizeFollowsTheTextOnlyWithAutoSize) {
  TForm* form = ShownForm();
  for (bool effectLabel : {false, true}) {
    SCOPED_TRACE(effectLabel ? "TKLXLabel" : "TKLXCustomSimpleLabel");
    TKLXBaseLabel* label = effectLabel ? static_cast<TKLXBaseLabel*>(NewLabel<TKLXLabel>(form, u"W"))
                                       : NewLabel<TKLXCustomSimpleLabel>(form, u"W");
    const int narrow = label->GetWidth();
    label->SetCaption(u"WWWW");
    const int wide = label->GetWidth();
    EXPECT_GT(wide, narrow + 20);
    // The label grows to the right; its left edge stays where it was put.
    EXPECT_EQ(label->GetLeft(), 10);
    label->SetMultiLine(true);
    label->SetCaption(u"WWWW\r\nWWWW");
    EXPECT_GT(label->GetHeight(), 25);
    // From here the bounds are fixed: fifteen letters need far more than 50 pixels, yet neither
    // width nor height may move.
    label->SetAutoSize(false);
    label->SetBounds(10, 10, 50, 16);
    label->SetCaption(u"WWWWWWWWWWWWWWW");
    EXPECT_EQ(label->GetWidth(), 50);
    EXPECT_EQ(label->GetHeight(), 16);
  }
}

TEST_F(KLXLabels, AcceleratorFocusesTheFocusControl) {
  TForm* form = ShownForm();
  auto* first = PutOn<TBox>(form, 150, 10, 50, 20);
  auto* target = PutOn<TBox>(form, 150, 50, 50, 20);
  auto* label = NewLabel<TKLXLabel>(form, u"&Name");
  label->SetFocusControl(target);
  first->SetFocus();
  Pump();
  struct Case {
    bool showAccel, enabled, focuses;
  } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
  for (const Case& c : cases) {
    // Focus goes back to the first box before each case, so a focused target can only come from
    // this case's key press and not from the one before.
    first->SetFocus();
    label->SetShowAccelChar(c.showAccel);
    label->SetEnabled(c.enabled);
    Pump();
    InjectKey(VK_MENU, true);
    PressKey('N');
    InjectKey(VK_MENU, false);
    Pump();
    EXPECT_EQ(target->Focused(), c.focuses) << c.showAccel << c.enabled;
  }
  // The label must drop its reference when the target is destroyed, or it would keep a dangling
  // pointer.
  delete target;
  EXPECT_EQ(label->GetFocusControl(), nullptr);
}

TEST_F(KLXLabels, ErrorMessagesAndHints) {
  TForm* form = ShownForm();
  auto* label = NewLabel<TKLXLabel>(form, u"Ok");
  IKLXErrorMessageDisplay* display = nullptr;
  ASSERT_EQ(label->QueryInterface(IKLXErrorMessageDisplay::IID(), reinterpret_cast<void**>(&display)), S_OK);
  // The message takes the place of the caption "Ok", and the hint check below relies on it as the
  // label's text.
  display->SetErrorMessage(u"Wert fehlt", 3);
  EXPECT_EQ(label->GetCaption(), u"Wert fehlt");
  String last;
  display->GetLastErrorMessage(last);
  EXPECT_EQ(last, u"Wert fehlt");

  // A cut label shows its whole text as hint.
  label->SetAutoSize(false);
  label->SetOptions(TKLXLabelOptions{loEndEllipsis, loShowLabelHint});
  label->SetBounds(10, 10, 30, 18);
  // The hint request is sent by hand, so no mouse has to rest on the label; the label answers by
  // filling in HintStr.
  THintInfo info;
  info.HintControl = label;
  label->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.HintStr, u"Wert fehlt");

  auto* link = NewLabel<TKLXCustomSimpleLabel>(form, u"Seite", 10, 50);
  link->SetJump(u"https://example.org");
  link->SetJumpMode(jmInternet);
  link->SetShowURLInHint(true);
  THintInfo linkInfo;
  linkInfo.HintControl = link;
  link->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&linkInfo));
  EXPECT_EQ(linkInfo.HintStr, u"https://example.org");
}

TEST_F(KLXLabels, JumpsOpenOnlyWebMailAndFileAddresses) {
  OpenerGuard opener;
  struct Case {
    const char16_t* jump;
    TKLXJumpModes mode;
    const char* opened;  // the opener's one argument, or nullptr
    bool disabledAfter;
  } cases[] = {
      {u"https://example.org/a b?c", jmInternet, "https://example.org/a b?c", false},
      {u"HTTP://example.org", jmInternet, "HTTP://example.org", false},
      {u"  mailto:info@example.org ", jmInternet, "mailto:info@example.org", false},
      {u"www.example.org", jmInternet, "http://www.example.org", false},
      {u"info@example.org", jmInternet, "mailto:info@example.org", false},
      {u"file:///tmp/readme.txt", jmInternet, "file:///tmp/readme.txt", false},
      {u"/bin/true", jmInternet, nullptr, true},
      {u"javascript:alert(1)", jmInternet, nullptr, true},
      {u"ftp://example.org", jmInternet, nullptr, true},
      {u"/bin/true", jmApplication, nullptr, false},
      {u"https://example.org", jmApplication, "https://example.org", false},
      {u"https://example.org", jmNone, nullptr, false},
  };
  TForm* form = ShownForm();
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.jump));
    auto* label = NewLabel<TKLXCustomSimpleLabel>(form, u"Link");
    label->SetJump(c.jump);
    label->SetJumpMode(c.mode);
    int clicks = 0;
    // A label with a jump mode keeps the click for the jump, so this handler runs only with
    // jmNone.
    label->OnClick = [&](TObject*) { ++clicks; };
    FClock.Advance(1000);  // no double click with the one before
    Pump();
    Click(label, 5, 5);
    Pump();
    const std::vector<std::string> args = opener.Wait(c.opened != nullptr);
    if (c.opened) {
      // Two lines mean a count and one argument. The count of 1 shows that an address with a
      // blank, such as the first case's, reached the opener unsplit.
      ASSERT_EQ(args.size(), 2u);
      EXPECT_EQ(args[0], "1");
      EXPECT_EQ(args[1], c.opened);
    } else {
      EXPECT_TRUE(args.empty());
    }
    EXPECT_EQ(clicks, c.mode == jmNone ? 1 : 0);
    EXPECT_EQ(label->GetEnabled(), !c.disabledAfter);
    if (c.disabledAfter) {
      EXPECT_EQ(label->GetJumpMode(), jmNone);
    }
    // The counter counts attempts: a refused address raises it to 1 as well, and the label takes
    // its active colour too. The test goes by the case's mode because a refusal may have reset the
    // label's own to jmNone.
    EXPECT_EQ(label->Counter(), c.mode == jmNone ? 0 : 1);
    if (c.mode != jmNone) {
      EXPECT_EQ(label->GetFont()->GetColor(), label->GetActiveColor());
    }
    // The next label is put at the same place, so this one must be gone before the next click.
    delete label;
  }
}

TEST_F(KLXLabels, AddressMenuIsMadeOnceAndCopiesTheAddress) {
  TForm* form = ShownForm();
  auto* label = NewLabel<TKLXCustomSimpleLabel>(form, u"Seite");
  label->SetJump(u"https://example.org/x");
  label->SetJumpMode(jmInternet);
  EXPECT_EQ(label->GetPopupMenu(), nullptr);  // not offered yet
  label->SetShowURLMenu(true);
  Pump();
  // Each right click shows the menu; a click elsewhere closes it.
  for (int i = 0; i < 3; ++i) {
    Click(label, 5, 5, TMouseButtonId::Right);
    MouseClick(900, 900);
    Pump();
  }
  // After three right clicks the label still owns one component, so the menu was reused and not
  // built anew each time.
  EXPECT_EQ(label->ComponentCount(), 1);
  TPopupMenu* menu = label->GetPopupMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(label->GetPopupMenu(), menu);
  ASSERT_EQ(menu->GetItems()->Count(), 2);
  EXPECT_EQ(menu->GetItems()->Items(0)->GetCaption(), u"&Open URL");
  EXPECT_EQ(menu->GetItems()->Items(1)->GetCaption(), u"&Copy URL");
  menu->GetItems()->Items(1)->Click();
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(data, nullptr);
  // The text is copied into a String while the memory is locked; the pointer must not be used
  // after GlobalUnlock.
  EXPECT_EQ(String(static_cast<const Char*>(GlobalLock(data))), u"https://example.org/x");
  GlobalUnlock(data);
  CloseClipboard();

  // A menu of its own wins; the address menu is not written to form data.
  TPopupMenu own(nullptr);
  label->SetPopupMenu(&own);
  EXPECT_EQ(label->GetPopupMenu(), &own);
  // The menu lives on the stack, so it is detached before it goes out of scope. GetOwnPopupMenu
  // then gives null even though the address menu was made earlier.
  label->SetPopupMenu(nullptr);
  EXPECT_EQ(label->GetOwnPopupMenu(), nullptr);
}

TEST_F(KLXLabels, BoundLabelTellsItsOwner) {
  TForm* form = ShownForm();
  auto* owner = PutOn<TLabelOwner>(form, 100, 100, 80, 20);
  // The name must be set before the label is made, because the label takes its first caption from
  // it.
  owner->SetName(u"editName");
  auto* label = new TKLXBoundLabel(owner);
  label->SetParent(form);
  EXPECT_EQ(label->GetName(), u"SubLabel");
  EXPECT_EQ(label->GetCaption(), u"editName");
  EXPECT_EQ(label->GetAlignment(), agCenterLeft);
  struct Case {
    const char* what;
    bool autoSize;
    std::function<void()> change;
    bool told;
  } cases[] = {
      {"width without auto-size", false, [&] { label->SetWidth(77); }, true},
      {"height without auto-size", false, [&] { label->SetHeight(21); }, true},
      {"width with auto-size", true, [&] { label->SetWidth(60); }, false},
      {"text with auto-size", true, [&] { label->SetCaption(u"Name:"); }, true},
  };
  for (const Case& c : cases) {
    label->SetAutoSize(c.autoSize);
    // Reset after SetAutoSize, so that a notice caused by the switch itself is not counted for the
    // change under test.
    owner->labelNotices = 0;
    c.change();
    EXPECT_EQ(owner->labelNotices > 0, c.told) << c.what;
  }
}

TEST_F(KLXLabels, BlankLabelPaintsNothingAndBevelLabelKeepsItsTextInside) {
  TForm* form = ShownForm();
  auto* blank = NewLabel<TKLXLabel>(form, u"", 10, 10);
  blank->SetAutoSize(false);
  blank->SetBounds(10, 10, 40, 20);
  EXPECT_TRUE(blank->IsBlank());

  auto* framed = NewLabel<TKLXLabel>(form, u"WW", 120, 60);
  framed->GetBevel()->SetBorderWidth(2);
  framed->GetBevel()->SetBorderColor(clLime);
  framed->SetTransparent(false);
  framed->SetColor(clWhite);
  Pump();
  // All 800 pixels still have the form's blue, so the empty label has painted neither text nor
  // background.
  EXPECT_EQ(CountPixels(form, blank, clBlue), 40 * 20);
  // The text lies inside the frame, also at a position away from the form's corner.
  EXPECT_GT(CountDark(form, framed), 10);
  EXPECT_GT(CountPixels(form, framed, clLime), 0);
}

TEST_F(KLXLabels, ALabelOnAStatusBarLeavesTheBarsControlGapFree) {
  TForm* form = ShownForm();
  auto* bar = new TKLXCustomStatusBar(form);
  bar->SetParent(form);
  bar->SetBounds(0, 100, 300, 40);
  auto* onForm = NewLabel<TKLXLabel>(form, u"WW", 10, 10);
  auto* onBar = NewLabel<TKLXLabel>(bar, u"WW", 10, 10);
  // Sizing again must not add the gap a second time; the width check below expects it exactly
  // once.
  onBar->SetAutoSize(false);
  onBar->SetAutoSize(true);
  Pump();
  const int gap = bar->GetControlGap();
  // With a gap of 0 the comparisons below would hold even if the label ignored the bar.
  ASSERT_GT(gap, 0);
  EXPECT_EQ(onBar->GetWidth(), onForm->GetWidth() + gap);
  // The first column with ink, from the label's left.
  const auto firstInk = [](HWND window, TControl* c) {
    // Columns are the outer loop, so the first hit is the leftmost ink. Only the blue byte is
    // tested, which keeps the form's blue ground from counting as ink.
    for (int x = c->GetLeft(); x < c->GetLeft() + c->GetWidth(); ++x)
      for (int y = c->GetTop(); y < c->GetTop() + c->GetHeight(); ++y)
        if ((WindowPixel(window, x, y) & 0xFF) < 0x60) return x - c->GetLeft();
    return -1;
  };
  const int inkOnForm = firstInk(form->GetHandle(), onForm);
  ASSERT_GE(inkOnForm, 0);
  // The bar has its own window, and the label's position is relative to it, so the pixels are read
  // there and not from the form.
  EXPECT_EQ(firstInk(bar->GetHandle(), onBar), inkOnForm + gap);
}

}  // namespace

// The updater's own dialogs as the user meets them: the login form typed
// into, the licence dialog answered by its radio buttons, the what's-new
// dialog, and the progress window.
#include <gtest/gtest.h>

#include <functional>

#include "platform/rtl/Clock.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/HeadlessDisplay.h"
#include "sky/netupdate/NUpdateDialogs.h"
#include "sky/netupdate/WuLogin.h"

namespace {

// Acts once on the first modal form that shows, from a thread timer.
class ModalUser {
 public:
  // SetTimer is given no window and its callback no pointer to this object, so the object
  // registers itself in Current() for Tick to find. One ModalUser may exist at a time; a second
  // would take over the slot. The timer fires from the message loop that the modal dialog itself
  // runs, so it must be set before the blocking call.
  explicit ModalUser(std::function<void(TCustomForm*)> Act) : FAct(std::move(Act)) {
    Current() = this;
    FTimer = SetTimer(nullptr, 0, kTickMs, &Tick);
  }
  ~ModalUser() {
    KillTimer(nullptr, FTimer);
    Current() = nullptr;
  }
  // Aims at the middle of the control in screen coordinates: a 75 by 25 button is hit at its own
  // point (37, 12). The control must exist, since the pointer is used unchecked.
  static void Click(TControl* c) {
    Sleep(kClickGapMs);
    const TPoint p = c->ClientToScreen(TPoint{c->GetWidth() / 2, c->GetHeight() / 2});
    MouseClick(p.x, p.y);
  }
  bool acted = false;

 private:
  static constexpr UINT kTickMs = 20;
  static constexpr std::uint32_t kClickGapMs = 1000;
  // Returned by reference, so that the constructor and destructor can assign the slot.
  static ModalUser*& Current() {
    static ModalUser* user = nullptr;
    return user;
  }
  static void Tick(HWND, UINT, UINT_PTR, DWORD) {
    ModalUser* user = Current();
    if (!user || user->acted) return;
    TCustomForm* form = Screen->GetActiveCustomForm();
    if (!form || !form->GetFormState().Contains(fsModal)) return;
    // Set before FAct runs: the action may handle messages, and a further tick must not start it
    // again.
    user->acted = true;
    user->FAct(form);
  }
  std::function<void(TCustomForm*)> FAct;
  UINT_PTR FTimer = 0;
};

// Searches direct children only, in order, and gives the first of type T or of a class derived
// from it. An empty Caption matches whatever the control's caption is.
template <typename T>
T* FindChild(TWinControl* Parent, const String& Caption) {
  for (int i = 0; i < Parent->ControlCount(); ++i)
    if (auto* c = dynamic_cast<T*>(Parent->Controls(i)); c && (Caption.empty() || c->GetCaption() == Caption)) return c;
  return nullptr;
}

class NUpdateDialogs : public ::testing::Test {
 protected:
  TManualClock clock{45000.0, 100000};
  // Declared after the clock, so it is destroyed first and never outlives the clock it refers to.
  TClockGuard guard{clock};
  TNetUpdateDialogHost host;
};

TEST_F(NUpdateDialogs, LoginGivesWhatWasTypedOnlyOnOK) {
  for (const bool ok : {true, false}) {
    ModalUser user([&](TCustomForm* f) {
      auto* login = dynamic_cast<TSKYLoginForm*>(f);
      ASSERT_NE(login, nullptr);
      EXPECT_EQ(login->GetCaption(), u"Connect to 127.0.0.1");
      // No click comes before this, so the name box must have the focus when the form opens. The
      // name must end as exactly "anna", with nothing left of "old".
      TypeText(u"anna");
      ModalUser::Click(login->Edit2);
      TypeText(u"geheim");
      ModalUser::Click(ok ? login->OKButton : login->CancelButton);
    });
    // Passed in and out: after Cancel both must still be "old", although both boxes were typed
    // into.
    String name = u"old", password = u"old";
    EXPECT_EQ(host.PromptLogin(u"Connect to 127.0.0.1", name, password), ok);
    EXPECT_TRUE(user.acted);
    EXPECT_EQ(name, ok ? u"anna" : u"old");
    EXPECT_EQ(password, ok ? u"geheim" : u"old");
  }
}

TEST_F(NUpdateDialogs, TextPagesAnswerAsTheUserChose) {
  struct Case {
    bool licence;
    const char16_t* click;  // caption of the control the user clicks before OK
    const char16_t* close;  // caption of the button that ends the dialog
    bool expected;
  };
  // The cases below find buttons and radio buttons by these captions, so the strings must match
  // exactly.
  const std::vector<String> whatsNewTexts{u"Neuigkeiten", u"Ok", u"Abbrechen"};
  const std::vector<String> licenceTexts{u"Lizenz", u"Ok", u"Ich akzeptiere", u"Ich lehne ab"};
  const Case cases[] = {
      {false, nullptr, u"Ok", true},
      {false, nullptr, u"Abbrechen", false},
      {true, nullptr, u"Ok", false},  // "not accept" is checked at first
      {true, u"Ich akzeptiere", u"Ok", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.licence << " " << c.expected);
    String shown;
    ModalUser user([&](TCustomForm* f) {
      // Read before the clicks, as the form may be gone once the dialog has ended.
      if (auto* rich = FindChild<TCustomRichEdit>(f, String())) shown = rich->GetText();
      if (c.click) ModalUser::Click(FindChild<TRadioButton>(f, c.click));
      ModalUser::Click(FindChild<TButton>(f, c.close));
    });
    // The font table must not show up in the text, and \par must come out as a CR LF pair.
    const std::string rtf = R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\f0 Zeile eins\par Zeile zwei})";
    EXPECT_EQ(host.ShowTextPage(c.licence, c.licence ? licenceTexts : whatsNewTexts, rtf, true), c.expected);
    EXPECT_EQ(shown, u"Zeile eins\r\nZeile zwei");
  }
}

// A plain-text page is read as a text file is: UTF-8 with or without its
// mark, UTF-16 with its mark, anything else as Windows-1252.
TEST_F(NUpdateDialogs, PlainTextPagesShowTheirCharactersInEveryEncoding) {
  const String expected = u"Zażółć gęślą jaźń Съешь 日本語 😀";
  const std::string utf8 = StringToUtf8(expected);
  std::string utf16le = "\xFF\xFE";
  // Low byte first: ż, U+017C, becomes 7C 01. The emoji is a surrogate pair and passes through as
  // two units.
  for (Char c : expected) utf16le += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  struct Case {
    const char* name;
    std::string bytes;
    String shown;
  };
  // In the last case F6 DF is not valid UTF-8 and there is no mark, so Windows-1252 applies. Its
  // literal is split before the "e", which would otherwise be read as another hex digit of \xDF.
  const Case cases[] = {
      {"UTF-8", utf8, expected},
      {"UTF-8 with its mark", "\xEF\xBB\xBF" + utf8, expected},
      {"UTF-16 LE", utf16le, expected},
      {"Windows-1252", "Gr\xF6\xDF" "e \x80 5", u"Größe € 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    String shown;
    ModalUser user([&](TCustomForm* f) {
      if (auto* memo = FindChild<TMemo>(f, String())) shown = memo->GetText();
      // Ends the dialog without a click; only the text shown matters here, not the answer.
      f->SetModalResult(mrCancel);
    });
    host.ShowTextPage(false, {u"Neuigkeiten", u"Ok", u"Abbrechen"}, c.bytes, false);
    EXPECT_TRUE(user.acted);
    EXPECT_EQ(StringToUtf8(shown), StringToUtf8(c.shown));
  }
}

TEST_F(NUpdateDialogs, ProgressWindowFollowsTheDownload) {
  host.ShowProgress(true);
  ASSERT_NE(host.GetProgressForm(), nullptr);
  EXPECT_TRUE(host.GetProgressForm()->GetVisible());
  // Position and total reach the bar unscaled: 300 of 1200, not 25 percent.
  host.UpdateProgress(u"Lade...", u"Datei readme.txt", 300, 1200);
  EXPECT_EQ(host.GetProgressForm()->GetCaption(), u"Lade...");
  EXPECT_EQ(host.GetProgressForm()->ProgressBar->GetMax(), 1200);
  EXPECT_EQ(host.GetProgressForm()->ProgressBar->GetPosition(), 300);
  // Hiding gives up the form, so a pointer from GetProgressForm must not be kept across this call.
  host.ShowProgress(false);
  EXPECT_EQ(host.GetProgressForm(), nullptr);
  // Updates without a window are ignored.
  host.UpdateProgress(u"Lade...", u"x", 1, 2);
}

}  // namespace

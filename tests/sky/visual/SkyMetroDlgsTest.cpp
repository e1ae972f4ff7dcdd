// The Metro message dialog: every variant the wizard shows, answered by
// keyboard and by mouse, its layout, its button set and the help button.
#include <gtest/gtest.h>

#include "sky/visual/SkyMetroDlgs.h"
#include "sky/visual/SkyHTMLabel.h"
#include "sky/visual/SkyMetroForm.h"
#include "tests/platform/vcl/VclTestSupport.h"
#include "tests/sky/visual/SkyDialogTestSupport.h"

namespace {

using MetroDlgTest = VclTest;

// Every case runs the same dialog three times, ended by Enter, by Escape and by a click on a named
// button. An answerer that returns mrNone leaves the result to the input it injected, so the value
// checked is the one the dialog itself worked out.
TEST_F(MetroDlgTest, WizardVariantsAnsweredByKeysAndMouse) {
  struct Case {
    TMsgDlgType type;
    TMsgDlgButtons buttons;
    const char16_t* caption;
    int enter, escape;                 // results of Enter and Escape
    const char16_t* click;             // a button to click
    int clicked;
  };
  // With Yes and No alone, Escape gives mrNo; once Cancel is shown as well, Escape gives mrCancel,
  // so Cancel goes before No. An OK that stands alone answers both keys.
  const Case cases[] = {
      {mtError, TMsgDlgButtons{mbOK}, u"Fehler", mrOk, mrOk, u"OK", mrOk},
      {mtInformation, TMsgDlgButtons{mbOK}, u"Informationen", mrOk, mrOk, u"OK", mrOk},
      {mtConfirmation, mbYesNo, u"Bestätigen", mrYes, mrNo, u"No", mrNo},
      {mtWarning, mbOKCancel, u"Warnung", mrOk, mrCancel, u"Cancel", mrCancel},
      {mtConfirmation, mbYesNoCancel, u"Bestätigen", mrYes, mrCancel, u"Yes", mrYes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.caption));
    const String msg = u"Die Verbindung zur <b>Datenbank</b> ist hergestellt.<br>Weiter?";
    // Kept outside the answerer, because the caption, text and buttons are compared only after the
    // dialog has returned.
    TModalRequest seen;
    SetModalAnswerer([&](const TModalRequest& r) {
      seen = r;
      // The layout is checked before the key, while the dialog is still open.
      ExpectLaidOut(FindControl(r.Window));
      PressKey(VK_RETURN);
      return mrNone;
    });
    EXPECT_EQ(MetroMessageDlg(msg, c.type, c.buttons, 0), c.enter);
    EXPECT_EQ(seen.Caption, c.caption);
    // The request carries the text with its markup still in it, not the text as drawn.
    EXPECT_EQ(seen.Text, msg);
    EXPECT_EQ(seen.Buttons, MsgDlgButtonBits(c.buttons));

    SetModalAnswerer([](const TModalRequest&) {
      PressKey(VK_ESCAPE);
      return mrNone;
    });
    EXPECT_EQ(MetroMessageDlg(msg, c.type, c.buttons, 0), c.escape);

    // The click finds its button by component name, which stays English while the captions shown
    // are German.
    const String name = c.click;
    SetModalAnswerer([&](const TModalRequest& r) {
      ClickControl(DialogControl<TSkyGlowButton>(r, name));
      return mrNone;
    });
    EXPECT_EQ(MetroMessageDlg(msg, c.type, c.buttons, 0), c.clicked);
  }
  // The answerer may also answer alone.
  SetModalAnswerer([](const TModalRequest&) { return mrNo; });
  EXPECT_EQ(MetroMessageDlg(u"?", mtConfirmation, mbYesNo, 0), mrNo);
  // Read when no dialog is open any more, so the setting outlasts the dialogs that made it.
  EXPECT_EQ(GlowFadeInterval(), 0) << "the dialog switches fading off";
}

// The buttons are passed here as a bit mask instead of a set, one button to a dialog.
// kMetroButtonClose is passed as it stands, because it is already a mask, while the mb values are
// bit numbers and need the shift.
TEST_F(MetroDlgTest, ButtonSetFollowsThePlatformsLayout) {
  struct Case {
    UINT bits;
    const char16_t* name;
    const char16_t* caption;
    int result;
  };
  const Case cases[] = {
      {1u << mbAbort, u"Abort", u"&Abbrechen", mrAbort},
      {kMetroButtonClose, u"Close", u"&Schließen", mrMetroClose},
      {1u << mbNoToAll, u"NoToAll", u"&Alle Nein", mrNoToAll},
      {1u << mbYesToAll, u"YesToAll", u"A&lle Ja", mrYesToAll},
  };
  for (const Case& c : cases) {
    String caption;
    SetModalAnswerer([&](const TModalRequest& r) {
      auto* b = DialogControl<TSkyGlowButton>(r, c.name);
      // The caption is copied before the click, while the dialog that shows the button is still
      // open.
      if (b) caption = b->GetCaption();
      ClickControl(b);
      return mrNone;
    });
    EXPECT_EQ(MetroMessageDlg(u"Text", mtWarning, c.bits, 0), c.result) << StringToUtf8(c.name);
    EXPECT_EQ(caption, c.caption);
  }
}

// Escape answers with the button that backs out, else with the cancel
// result; a plain letter answers with the button it marks.
TEST_F(MetroDlgTest, EscapeAndLettersAnswerEveryButtonSet) {
  // Abort answers Escape before Retry and Ignore do. Retry with Ignore has no button that backs
  // out, so the result is mrCancel although no Cancel is shown. In the last case the "x" must
  // leave the dialog open, as the "n" typed after it is what gives mrNo.
  struct Case {
    const char* what;
    UINT bits;
    // A function rather than a key code, so that a case can press a key or type text.
    std::function<void()> keys;
    int result;
  } cases[] = {
      {"abort, retry, ignore", (1u << mbAbort) | (1u << mbRetry) | (1u << mbIgnore), [] { PressKey(VK_ESCAPE); },
       mrAbort},
      {"retry, ignore", (1u << mbRetry) | (1u << mbIgnore), [] { PressKey(VK_ESCAPE); }, mrCancel},
      {"no to all, yes to all", (1u << mbNoToAll) | (1u << mbYesToAll), [] { PressKey(VK_ESCAPE); }, mrNoToAll},
      {"yes alone", 1u << mbYes, [] { PressKey(VK_ESCAPE); }, mrCancel},
      {"retry alone", 1u << mbRetry, [] { PressKey(VK_ESCAPE); }, mrCancel},
      {"no buttons", 0, [] { PressKey(VK_ESCAPE); }, mrCancel},
      {"N in yes, no", (1u << mbYes) | (1u << mbNo), [] { TypeText(u"n"); }, mrNo},
      {"J in yes, no", (1u << mbYes) | (1u << mbNo), [] { TypeText(u"j"); }, mrYes},
      {"I in retry, ignore", (1u << mbRetry) | (1u << mbIgnore), [] { TypeText(u"i"); }, mrIgnore},
      {"a letter no button marks", (1u << mbYes) | (1u << mbNo), [] { TypeText(u"xn"); }, mrNo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetModalAnswerer([&](const TModalRequest&) {
      c.keys();
      return mrNone;
    });
    EXPECT_EQ(MetroMessageDlg(u"Text", mtConfirmation, c.bits, 0), c.result);
  }
}

// Long texts: the form stays in the work area with its buttons inside, the
// text scrolls, and the icon keeps its distance from text and buttons.
TEST_F(MetroDlgTest, LongTextsKeepTheButtonsInsideTheWorkArea) {
  String words, sentence = u"Die Verbindung zur Datenbank konnte nicht hergestellt werden, weil der Server auf "
                           u"die Anfrage nicht geantwortet hat und die Zeit abgelaufen ist, bitte erneut.";
  // 4000 times five characters make 20000, with a blank after each word where a line can break, so
  // this case strains the height and not the width.
  for (int i = 0; i < 4000; ++i) words += u"Wort ";
  struct Case {
    const char* what;
    String text;
  } cases[] = {
      {"4000 words", words},
      {"one long word", u"Pfad: \\\\server\\Freigabe\\Arbeitsstation_Buchhaltung_Erdgeschoss_links_neben_dem_"
                        u"Drucker_und_dem_Fenster_zum_Hof_mit_der_Nummer_12345678901234567890"},
      {"one sentence", sentence},
      {"short", u"Kurz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The form is built but not run, so no answerer is needed, and the unique_ptr frees it at the
    // end of each case.
    std::unique_ptr<TSkyMetroForm> form(CreateMetroMessageDialog(c.text, mtWarning, (1u << mbYes) | (1u << mbNo), 0));
    ExpectUsable(form.get());
    auto* icon = dynamic_cast<TControl*>(form->FindComponent(u"Image"));
    auto* text = dynamic_cast<TControl*>(form->FindComponent(u"Message"));
    ASSERT_TRUE(icon && text);
    // Both edges are turned into screen coordinates, so the comparison holds whatever parents the
    // two controls have. The text must start at least 8 pixels right of the icon.
    EXPECT_GE(text->ClientToScreen(TPoint{0, 0}).x, icon->ClientToScreen(TPoint{icon->GetWidth(), 0}).x + 8)
        << "a gap between icon and text";
    EXPECT_LT(form->GetWidth(), 1000) << "a sentence wraps rather than making one wide line";
    auto* label = dynamic_cast<TSkyHTMLabel*>(text);
    ASSERT_NE(label, nullptr);
    // The label is measured at its own width. A word that could not be broken would come back
    // wider than that limit.
    EXPECT_LE(label->GetSizeWithMaxWidth(label->GetWidth()).cx, label->GetWidth()) << "long words wrap";
  }
}

TEST_F(MetroDlgTest, ManyButtonsStayInsideTheForm) {
  // Bits 0 to 11 with the help bit cleared, as Help does not end the dialog.
  const UINT all = 0x0FFF & ~(1u << mbHelp);
  SetModalAnswerer([](const TModalRequest& r) {
    TWinControl* form = FindControl(r.Window);
    ExpectLaidOut(form);
    ClickControl(DialogControl<TSkyGlowButton>(r, u"Yes"));
    return mrNone;
  });
  EXPECT_EQ(MetroMessageDlg(u"Kurz", mtCustom, all, 0), mrYes);

  // Yes stands left of No; No ends 20 pixels from the right edge.
  std::unique_ptr<TSkyMetroForm> form(CreateMetroMessageDialog(u"Kurz", mtConfirmation, 3, 0));
  // The mask 3 sets bits 0 and 1, which are the Yes and No buttons looked up here.
  auto* yes = dynamic_cast<TControl*>(form->FindComponent(u"Yes"));
  auto* no = dynamic_cast<TControl*>(form->FindComponent(u"No"));
  ASSERT_TRUE(yes && no);
  EXPECT_LT(yes->GetLeft() + yes->GetWidth(), no->GetLeft());
  // At the least width of 200, No ends at 180.
  EXPECT_EQ(no->GetLeft() + no->GetWidth(), form->GetWidth() - 20);
  EXPECT_EQ(form->GetWidth(), 200) << "a short text gives the least width";
  EXPECT_EQ(form->FindComponent(u"Image") != nullptr, true);

  std::unique_ptr<TSkyMetroForm> custom(CreateMetroMessageDialog(u"Kurz", mtCustom, 4, 0));
  // A custom dialog gets no caption from its type, so the form's own default text remains, and it
  // has no icon.
  EXPECT_EQ(custom->GetText(), u"SkyMetroForm");
  EXPECT_EQ(custom->FindComponent(u"Image"), nullptr);
}

TEST_F(MetroDlgTest, HelpKeepsTheDialogOpenAndCloseGlyphAnswersNothing) {
  std::vector<int> helped;
  // The handler is shared by all dialogs, not set on one of them, and it writes to a local vector.
  MetroDialogHelp() = [&](int ctx) { helped.push_back(ctx); };
  SetModalAnswerer([](const TModalRequest& r) {
    ClickControl(DialogControl<TSkyGlowButton>(r, u"Help"));
    ClickControl(DialogControl<TSkyGlowButton>(r, u"OK"));
    return mrNone;
  });
  // Had the Help click ended the dialog, the result would not be the mrOk of the click after it.
  EXPECT_EQ(MetroMessageDlg(u"Text", mtInformation, (1u << mbOK) | (1u << mbHelp), 42), mrOk);
  EXPECT_EQ(helped, std::vector<int>{42});
  // Must be reset before the test returns, since the handler refers to the local vector and would
  // outlive it.
  MetroDialogHelp() = nullptr;

  // No buttons: only the close glyph ends it, with 0.
  SetModalAnswerer([](const TModalRequest& r) {
    // The cast to the Metro form is needed to ask for the glyph's box.
    auto* form = dynamic_cast<TSkyMetroForm*>(FindControl(r.Window));
    const TRect close = form->SysIconRect(siClose);
    const TPoint p = form->ClientToScreen(TPoint{close.left + 10, close.top + 10});
    MouseClick(p.x, p.y);
    return mrNone;
  });
  // Bit 12 lies above the button bits, so no button is shown. The close glyph gives 0 here, where
  // Escape in a dialog without buttons gives mrCancel.
  EXPECT_EQ(MetroMessageDlg(u"Text", mtWarning, 1u << 12, 0), 0);
}

}  // namespace

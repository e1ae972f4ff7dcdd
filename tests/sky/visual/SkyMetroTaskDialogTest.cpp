// The Metro task dialog: the text helpers, every variant the wizard shows
// built, laid out and answered by keys and mouse, command links, buttons
// found by identifier, links, the clipboard, expanding, input read back, the
// dialog timer and auto-closing.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/classes/ClassRegistry.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Lists.h"
#include "platform/vcl/DateTimePicker.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/ScrollBox.h"
#include "sky/visual/SkyMetroTaskDialog.h"
#include "sky/visual/SkyTextContrast.h"
#include "tests/platform/vcl/VclTestSupport.h"
#include "tests/sky/visual/SkyDialogTestSupport.h"

namespace {

// Gives null when the window belongs to no control or to a form of another type; Run reports that
// as a failure.
TSkyMessageForm* DialogForm(const TModalRequest& r) { return dynamic_cast<TSkyMessageForm*>(FindControl(r.Window)); }

// Gives each test a fresh dialog and a way to act inside it while it is modal. Execute returns
// only when the dialog has closed, so whatever a test wants to know about the form has to be read
// inside the function passed to Run, or in one of the dialog's events.
class TaskDialogTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    dialog = std::make_unique<TSkyMetroTaskDialog>(nullptr);
  }
  void TearDown() override {
    // The dialog goes before the base fixture that it was built on.
    dialog.reset();
    VclTest::TearDown();
  }
  // Runs the dialog with `act` done inside it; answers what the dialog returns.
  int Run(std::function<void(TSkyMessageForm*)> act) {
    // The function is captured by value, so the answerer holds its own copy. Returning mrNone
    // leaves the result to what the function did to the form.
    SetModalAnswerer([act](const TModalRequest& r) {
      TSkyMessageForm* form = DialogForm(r);
      // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda has to
      // return one.
      EXPECT_NE(form, nullptr);
      if (form) act(form);
      return mrNone;
    });
    return dialog->Execute();
  }
  std::unique_ptr<TSkyMetroTaskDialog> dialog;
};

TEST(TaskDialogText, TrimSplitAndBreaks) {
  EXPECT_EQ(TrimSpaces(u"  a  "), u"a");
  EXPECT_EQ(TrimSpaces(u"    "), u"");
  EXPECT_EQ(TrimSpaces(u"\ta\r"), u"\ta\r") << "only blanks are trimmed";
  // In the source this is a backslash followed by the letter n, two characters that count as a
  // line break in the dialog's texts. The path in the next check holds the same two characters and
  // must stay whole.
  EXPECT_TRUE(HasLineBreak(u"Kopf\\nText"));
  EXPECT_FALSE(HasLineBreak(u"C:\\new"));
  EXPECT_FALSE(HasLineBreak(u"kein Umbruch"));
  struct Case {
    const char16_t* text;
    std::vector<String> lines;
  };
  // The written form and real line ends may be mixed in one text, and CR LF counts as one break.
  // Blanks around a line are dropped: " Erste Zeile " becomes "Erste Zeile".
  const Case cases[] = {
      {u"Kopf\\n Erste Zeile \\nZweite", {u"Kopf", u"Erste Zeile", u"Zweite"}},
      {u"Eins\r\nZwei", {u"Eins", u"Zwei"}},
      // A lone CR or LF breaks too, and takes no character of the next line.
      {u"Eins\rZwei", {u"Eins", u"Zwei"}},
      {u"Eins\nZwei\r\nDrei", {u"Eins", u"Zwei", u"Drei"}},
      {u"Kopf\\nText\rX", {u"Kopf", u"Text", u"X"}},
      {u"C:\\neu", {u"C:\\neu"}},
  };
  for (const Case& c : cases) {
    // A new list for every case, so no lines are carried over.
    TStringList list;
    SplitLines(c.text, &list);
    // Copied into a vector so that the whole result is compared at once, the number of lines
    // included.
    std::vector<String> got;
    for (int i = 0; i < list.GetCount(); ++i) got.push_back(list[i]);
    EXPECT_EQ(got, c.lines) << StringToUtf8(c.text);
  }
}

TEST_F(TaskDialogTest, NothingSetShowsOneOKThatAnswersKeysAndMouse) {
  int buttonClicks = 0;
  dialog->OnDialogButtonClick = [&](TObject*, int) { ++buttonClicks; };
  // Copied out of the run, because the caption can only be asked for while the form is open.
  String caption;
  EXPECT_EQ(Run([&](TSkyMessageForm* f) {
              caption = f->GetText();
              ASSERT_EQ(f->CommonButtonList().size(), 1u);
              ClickControl(f->CommonButtonList()[0]);
            }),
            mrOk);
  EXPECT_EQ(caption, u"test_sky_visual") << "the program's name without extension";
  // The OK shown because no button was set ends the dialog without raising the click event.
  EXPECT_EQ(buttonClicks, 0);
  EXPECT_EQ(Run([](TSkyMessageForm*) { PressKey(VK_RETURN); }), mrOk);
  EXPECT_EQ(Run([](TSkyMessageForm*) { PressKey(VK_ESCAPE); }), mrOk) << "an OK-only dialog answers Escape too";
  EXPECT_EQ(dialog->GetVersion(), u"1.0.0.1");
}

TEST_F(TaskDialogTest, WizardVariantsLaidOutAndAnswered) {
  struct Case {
    const char* what;
    TTaskDialogIcon icon;
    TCommonButtons buttons;
    // The button's identifier, where 7 is No and 4 is Retry; 0 asks for no particular button.
    int defaultButton;
    int enter, escape;
  };
  // The question makes No the default, so Enter gives mrNo although Yes is shown too. With Retry
  // and Close, Escape backs out through Close and gives mrTaskClose.
  const Case cases[] = {
      {"connection failed", tiError, TCommonButtons{cbOK}, 0, mrOk, mrOk},
      {"connection works", tiInformation, TCommonButtons{cbOK}, 0, mrOk, mrOk},
      {"question, No default", tiQuestion, TCommonButtons{cbYes, cbNo}, 7, mrNo, mrNo},
      {"warning with Cancel", tiWarning, TCommonButtons{cbOK, cbCancel}, 0, mrOk, mrCancel},
      {"retry or close", tiWarning, TCommonButtons{cbRetry, cbClose}, 4, mrRetry, mrTaskClose},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One dialog serves all cases, so it is cleared and every text and button is set again.
    dialog->Clear();
    dialog->SetOptions(TTaskDialogOptions{doHyperlinks});
    dialog->SetIcon(c.icon);
    dialog->SetTitle(u"ORVANE-Konfiguration");
    dialog->SetInstruction(u"Verbindung zur Datenbank war nicht erfolgreich!");
    dialog->SetContent(u"Die Einstellungen überprüfen.<br>Siehe <a href=\"https://example.org/hilfe\">Hilfe</a>.");
    dialog->SetFooter(u"Fußzeile mit <b>Hinweis</b>");
    dialog->SetCommonButtons(c.buttons);
    dialog->SetDefaultButton(c.defaultButton);
    // Filled inside the run and checked after it.
    int width = 0;
    EXPECT_EQ(Run([&](TSkyMessageForm* f) {
                ExpectLaidOut(f);
                width = f->GetClientWidth();
                EXPECT_NE(f->FindComponent(u"Image"), nullptr);
                // The heading may touch the content but not overlap it: its bottom edge must be no
                // greater than the content's top.
                EXPECT_LT(f->GetMessageLabel()->GetTop() + f->GetMessageLabel()->GetHeight(),
                          f->GetContentRect().top + 1);
                // GetWhiteWindowHeight is where the white part ends and the band below it begins.
                // The content has to end by that line and the footer may not start above it.
                EXPECT_LE(f->GetContentRect().bottom, f->GetWhiteWindowHeight()) << "content above the band";
                EXPECT_GE(f->GetFooterRect().top, f->GetWhiteWindowHeight()) << "footer in the band";
                // The heading reads on the white of the dialog.
                EXPECT_GE(ColorContrast(f->GetMessageLabel()->GetFont()->GetColor(),
                                        dialog->GetColorTones().Background.BrushColor),
                          kReadableTextContrast);
                PressKey(VK_RETURN);
              }),
              c.enter);
    EXPECT_GE(width, 350);
    // A second run with the same settings; the dialog can be executed again without setting it up
    // anew.
    EXPECT_EQ(Run([](TSkyMessageForm*) { PressKey(VK_ESCAPE); }), c.escape);
  }
}

TEST_F(TaskDialogTest, ButtonsByMouseAndDefaults) {
  dialog->SetCommonButtons(TCommonButtons{cbYes, cbNo});
  dialog->SetDefaultButton(7);
  EXPECT_EQ(Run([](TSkyMessageForm*) { PressKey(VK_RETURN); }), mrNo) << "No has the focus";
  // The mouse answers with the button clicked, whichever one is the default.
  EXPECT_EQ(Run([](TSkyMessageForm* f) { ClickControl(dynamic_cast<TControl*>(f->FindComponent(u"Yes"))); }), mrYes);

  // Close is a button of its own.
  dialog->SetCommonButtons(TCommonButtons{cbClose});
  String caption;
  EXPECT_EQ(Run([&](TSkyMessageForm* f) {
              // Found by component name; its caption is German and is checked after the run.
              auto* b = dynamic_cast<TControl*>(f->FindComponent(u"Close"));
              ASSERT_NE(b, nullptr);
              caption = b->GetCaption();
              ClickControl(b);
            }),
            mrTaskClose);
  EXPECT_EQ(caption, u"&Schließen");

  dialog->SetCommonButtons(TCommonButtons{cbOK, cbCancel});
  EXPECT_EQ(Run([](TSkyMessageForm* f) {
              // The close glyph answers like Cancel here. The click goes 10 pixels into the
              // glyph's box, converted to screen coordinates for the mouse.
              const TRect close = f->SysIconRect(siClose);
              const TPoint p = f->ClientToScreen(TPoint{close.left + 10, close.top + 10});
              MouseClick(p.x, p.y);
            }),
            mrCancel);
  // This test sets no options at all, so the dialog holds this one without being asked.
  EXPECT_TRUE(dialog->GetOptions().Contains(doAllowDialogCancel));
}

// Escape answers with the button that backs out, else closes the dialog
// with the cancel result; a plain letter answers with the button it marks;
// the default is always a shown button.
TEST_F(TaskDialogTest, EscapeLettersAndDefaultOfEveryButtonSet) {
  struct Case {
    const char* what;
    TCommonButtons buttons;
    // One button to a line. Custom buttons are numbered from 100 in the order of their lines, so
    // the letter V of the second line gives 101.
    const char16_t* custom;
    int defaultButton;
    std::function<void()> keys;
    int result;
  } cases[] = {
      {"retry alone", TCommonButtons{cbRetry}, u"", 0, [] { PressKey(VK_ESCAPE); }, mrCancel},
      {"yes alone", TCommonButtons{cbYes}, u"", 0, [] { PressKey(VK_ESCAPE); }, mrCancel},
      {"custom buttons only", TCommonButtons{}, u"Speichern\nVerwerfen", 0, [] { PressKey(VK_ESCAPE); }, mrCancel},
      {"yes, no", TCommonButtons{cbYes, cbNo}, u"", 0, [] { PressKey(VK_ESCAPE); }, mrNo},
      {"N in yes, no", TCommonButtons{cbYes, cbNo}, u"", 0, [] { TypeText(u"n"); }, mrNo},
      {"J in yes, no", TCommonButtons{cbYes, cbNo}, u"", 7, [] { TypeText(u"j"); }, mrYes},
      {"W in retry, close", TCommonButtons{cbRetry, cbClose}, u"", 0, [] { TypeText(u"w"); }, mrRetry},
      {"a custom button's letter", TCommonButtons{cbCancel}, u"&Speichern\n&Verwerfen", 0,
       [] { TypeText(u"v"); }, 101},
      // No is asked for but not shown: the first shown button is the default.
      {"default not shown", TCommonButtons{cbYes, cbRetry}, u"", 2, [] { PressKey(VK_RETURN); }, mrYes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new dialog for each case, so that no default button or custom text of the last case
    // remains.
    dialog = std::make_unique<TSkyMetroTaskDialog>(nullptr);
    dialog->SetCommonButtons(c.buttons);
    dialog->GetCustomButtons()->SetText(c.custom);
    dialog->SetDefaultButton(c.defaultButton);
    EXPECT_EQ(Run([&](TSkyMessageForm* f) {
                int marked = 0;
                // A tag of 1 marks the default button. Each comparison adds 0 or 1, so the sum
                // counts the marked buttons; with custom buttons only, the list is empty and the
                // sum is 0.
                for (TControl* b : f->CommonButtonList()) marked += b->GetTag() == 1;
                EXPECT_EQ(marked, c.buttons.Empty() ? 0 : 1) << "one shown button is the default";
                // The keys come last, since they end the dialog whose buttons were just counted.
                c.keys();
              }),
              c.result);
  }
}

// Long texts: the form stays in the work area with its buttons inside, and
// neither text nor icon runs into the buttons.
TEST_F(TaskDialogTest, LongTextsKeepTheButtonsInsideTheWorkArea) {
  String longText;
  // 700 times six characters make the 4200 of the first case.
  for (int i = 0; i < 700; ++i) longText += u"Daten ";
  const String sentence = u"Die Verbindung zur Datenbank konnte nicht hergestellt werden, weil der Server auf die "
                          u"Anfrage nicht geantwortet hat und die Zeit abgelaufen ist, bitte erneut versuchen.";
  // No blanks in it, so there is no ordinary place to break the line.
  const String word = u"\\\\server\\Freigabe\\Arbeitsstation_Buchhaltung_Erdgeschoss_links_neben_dem_Drucker_"
                      u"und_dem_Fenster_zum_Hof_mit_der_Nummer_12345678901234567890";
  struct Case {
    const char* what;
    String instruction, content;
    // Only the first case sets this; the others leave it out and get false.
    bool scrolls = false;
  } cases[] = {
      {"4200 characters of content", u"Fehler", longText, true},
      {"one long word", u"Fehler", word},
      {"a sentence as content", u"Fehler", sentence},
      {"a sentence as instruction", sentence, u"Kurz"},
      {"short", u"Fehler", u"Kurz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a new dialog, so nothing set in an earlier one can affect the layout.
    dialog = std::make_unique<TSkyMetroTaskDialog>(nullptr);
    dialog->SetInstruction(c.instruction);
    dialog->SetContent(c.content);
    dialog->SetIcon(tiError);
    dialog->SetCommonButtons(TCommonButtons{cbOK, cbCancel});
    EXPECT_EQ(Run([&](TSkyMessageForm* f) {
                ExpectUsable(f);
                EXPECT_LT(f->GetWidth(), 1000) << "a sentence wraps rather than making one wide line";
                // The box exists only when the content is too tall to be shown whole. Otherwise
                // the lookup gives null, which is what the other cases expect.
                auto* box = dynamic_cast<TWinControl*>(f->FindComponent(u"ContentBox"));
                EXPECT_EQ(box != nullptr, c.scrolls);
                if (box) {
                  // The box holds one control, the content at its full height. More than twice the
                  // height of the box shows that the text was not cut to fit.
                  ASSERT_EQ(box->ControlCount(), 1);
                  EXPECT_GT(box->Controls(0)->GetHeight(), 2 * box->GetHeight()) << "the content scrolls in its box";
                }
                const TRect content = f->GetContentRect();
                // The content rectangle must end above every common button, also where the text
                // scrolls.
                for (TControl* b : f->CommonButtonList()) EXPECT_LE(content.bottom, b->GetTop()) << "text above the buttons";
                PressKey(VK_RETURN);
              }),
              mrOk);
  }
}

TEST_F(TaskDialogTest, CommandLinksAndCustomButtons) {
  // Two kinds of break meet here: a real line feed starts the next button, while the written
  // backslash and n split one button into a heading and a second line. The text therefore gives
  // three buttons, numbered 100 to 102.
  dialog->GetCustomButtons()->SetText(u"Speichern\\nDie Einstellungen werden gesichert\nVerwerfen\nZurück");
  dialog->SetOptions(TTaskDialogOptions{doCommandLinks});
  std::vector<int> ids;
  dialog->OnDialogButtonClick = [&](TObject*, int id) { ids.push_back(id); };
  EXPECT_EQ(Run([](TSkyMessageForm* f) {
              ExpectLaidOut(f);
              ASSERT_EQ(f->CustomButtonList().size(), 3u);
              auto* first = dynamic_cast<TTaskDialogButton*>(f->CustomButtonList()[0]);
              // The first button has a second line of text, so it has to be taller than its
              // neighbour.
              EXPECT_GT(first->GetHeight(), f->CustomButtonList()[1]->GetHeight()) << "two lines";
              // Index 1 is the button with the number 101, which comes back both as the result and
              // through the click event.
              ClickControl(f->CustomButtonList()[1]);
            }),
            101);
  EXPECT_EQ(ids, std::vector<int>{101});

  // Plain custom buttons beside the common ones; many of them stay inside.
  dialog->SetOptions(TTaskDialogOptions{});
  // Without the command link option the same list gives plain buttons, again numbered from 100, so
  // index 4 answers 104.
  dialog->GetCustomButtons()->SetText(u"Erster Knopf\nZweiter Knopf\nDritter Knopf\nVierter Knopf\nFünfter Knopf");
  dialog->SetCommonButtons(TCommonButtons{cbOK, cbCancel, cbRetry});
  // Forgets the click of the first run, so the comparison below sees the second run alone.
  ids.clear();
  EXPECT_EQ(Run([](TSkyMessageForm* f) {
              ExpectLaidOut(f);
              ClickControl(f->CustomButtonList()[4]);
            }),
            104);
  EXPECT_EQ(ids, std::vector<int>{104});
}

TEST_F(TaskDialogTest, AButtonRowWiderThanTheScreenWraps) {
  String lines;
  // Adding i to the character 1 numbers the captions 1 to 8; this works for single digits only.
  for (int i = 0; i < 8; ++i) lines += u"Ein sehr langer Knopftext Nummer " + String(1, static_cast<Char>(u'1' + i)) + u"\n";
  dialog->GetCustomButtons()->SetText(lines);
  dialog->SetCommonButtons(TCommonButtons{cbOK, cbCancel});
  int rows = 0;
  EXPECT_EQ(Run([&](TSkyMessageForm* f) {
              ExpectLaidOut(f);
              std::vector<int> tops;
              for (TControl* b : f->CustomButtonList()) tops.push_back(b->GetTop());
              // std::unique drops only equal neighbours, so the top edges have to be sorted first.
              // What remains is one entry for each row: tops of 40, 40 and 80 give two rows.
              std::sort(tops.begin(), tops.end());
              rows = static_cast<int>(std::unique(tops.begin(), tops.end()) - tops.begin());
              // Wrapping has to keep the form within the screen instead of letting it grow with
              // the row.
              EXPECT_LE(f->GetWidth(), Screen->GetWidth());
              ClickControl(f->CustomButtonList()[7]);
            }),
            107);
  EXPECT_GT(rows, 1);
}

TEST_F(TaskDialogTest, ClickAndEnableButtonByIdentifier) {
  dialog->SetCommonButtons(TCommonButtons{cbYes, cbNo});
  dialog->GetCustomButtons()->SetText(u"Extra");
  std::vector<int> ids;
  dialog->OnDialogButtonClick = [&](TObject*, int id) { ids.push_back(id); };
  // Runs inside Execute once the buttons exist, so code can disable and click them by identifier
  // without any input.
  dialog->OnDialogCreated = [&](TObject*) {
    dialog->EnableButton(mrYes, false);
    dialog->ClickButton(mrYes);  // disabled: nothing
    dialog->ClickButton(mrNo);
  };
  // No answerer is set, so the dialog has to be ended by the click made in the event handler.
  SetModalAnswerer(nullptr);
  EXPECT_EQ(dialog->Execute(), mrNo);
  // One entry only: the click on the disabled Yes raised no event and did not end the dialog.
  EXPECT_EQ(ids, std::vector<int>{mrNo});

  bool stillDisabled = false;
  dialog->OnDialogCreated = [&](TObject*) {
    dialog->EnableButton(mrYes, false);
    dialog->ClickButton(mrYes);
    // Has to be read here, while the dialog form and its buttons exist.
    stillDisabled = !dialog->GetDialogForm()->FindButton(mrYes)->GetEnabled();
    // 100 is the first custom button, "Extra". The same call reaches common and custom buttons
    // alike.
    dialog->ClickButton(100);
  };
  ids.clear();
  EXPECT_EQ(dialog->Execute(), 100);
  EXPECT_TRUE(stillDisabled);
  EXPECT_EQ(ids, std::vector<int>{100});
}

TEST_F(TaskDialogTest, LinksClipboardAndExpanding) {
  // This option makes the dialog treat the anchor in the content as a link that can be clicked.
  dialog->SetOptions(TTaskDialogOptions{doHyperlinks});
  dialog->SetTitle(u"Titel");
  dialog->SetInstruction(u"Anweisung");
  dialog->SetContent(u"<a href=\"https://example.org/x\">Verweis</a> und Text");
  dialog->SetExpandedText(u"Mehr Text\\nauf zwei Zeilen");
  dialog->SetExpandControlText(u"&Weniger");
  dialog->SetCollapsControlText(u"&Mehr");
  std::vector<String> links;
  dialog->OnDialogHyperlinkClick = [&](TObject*, const String& href) { links.push_back(href); };
  int collapsed = 0, expanded = 0;
  // Read while the form still stands, when the dialog closes.
  dialog->OnDialogClose = [&](TObject*, bool&) { expanded = dialog->GetDialogForm()->GetHeight(); };
  Run([&](TSkyMessageForm* f) {
    EXPECT_FALSE(f->GetExpanded());
    // Measured before the expand button is clicked, so the two heights can be compared after the
    // run.
    collapsed = f->GetHeight();
    const TRect c = f->GetContentRect();
    // The content starts with the link, so a point 5 pixels in from its corner lies on it.
    const TPoint p = f->ClientToScreen(TPoint{c.left + 5, c.top + 5});
    MouseClick(p.x, p.y);
    // Control is held while C is pressed and released before the next click and key, so that these
    // arrive without it.
    InjectKey(VK_CONTROL, true);
    PressKey('C');
    InjectKey(VK_CONTROL, false);
    // Expanding leaves the dialog open; Enter then closes it, and the close event notes the
    // expanded height.
    ClickControl(f->GetExpandButton());
    PressKey(VK_RETURN);
  });
  EXPECT_EQ(links, std::vector<String>{u"https://example.org/x"});
  // Title, instruction and content, each on a line of its own, ended by CR LF. The expanded text
  // is not part of the copy, which was made while the dialog was collapsed.
  EXPECT_EQ(GetClipboardText(), u"Titel\r\nAnweisung\r\n" + dialog->GetContent());
  EXPECT_GT(expanded, collapsed);

  // Only web and mail addresses are opened; the rest is refused.
  for (const char16_t* refused : {u"file:///etc/passwd", u"javascript:alert(1)", u"calc.exe", u"\"https://x\" --y"})
    EXPECT_FALSE(TSkyMessageForm::OpenLink(refused)) << StringToUtf8(refused);
}

// Content too long for the screen scrolls in a box of its own; its links
// still answer a click, at the top and after scrolling to the end.
TEST_F(TaskDialogTest, LinksOfScrolledContentAnswerClicks) {
  // One link stands at the very start and the other on a last line of its own, with 4200
  // characters between them, so both positions can be worked out from the edges.
  String content = u"<a href=\"https://example.org/oben\">Oben</a> ";
  for (int i = 0; i < 700; ++i) content += u"Daten ";
  content += u"<br><a href=\"https://example.org/unten\">Unten</a>";
  dialog->SetOptions(TTaskDialogOptions{doHyperlinks});
  dialog->SetContent(content);
  std::vector<String> links;
  dialog->OnDialogHyperlinkClick = [&](TObject*, const String& href) { links.push_back(href); };
  for (const bool toEnd : {false, true}) {
    SCOPED_TRACE(toEnd ? "scrolled to the end" : "at the top");
    // Only the click of the current run may be in the list when it is compared.
    links.clear();
    Run([&](TSkyMessageForm* f) {
      auto* box = dynamic_cast<TScrollBox*>(f->FindComponent(u"ContentBox"));
      ASSERT_NE(box, nullptr);
      TControl* view = box->Controls(0);
      // Taken from the view, whose first line holds the upper link.
      TPoint p = view->ClientToScreen(TPoint{5, 5});
      if (toEnd) {
        // The last line, scrolled into view, clicked at its start.
        box->GetVertScrollBar()->SetPosition(view->GetHeight());
        // Taken from the box and not from the view: once scrolled to the end, the last line stands
        // at the lower edge of the box, and 8 pixels above that edge falls within the line.
        p = box->ClientToScreen(TPoint{5, box->GetClientHeight() - 8});
      }
      MouseClick(p.x, p.y);
      // A click on a link does not close the dialog, so Enter has to end the run.
      PressKey(VK_RETURN);
    });
    EXPECT_EQ(links, std::vector<String>{toEnd ? u"https://example.org/unten" : u"https://example.org/oben"});
  }
}

TEST_F(TaskDialogTest, InputReadBackWhole) {
  dialog->SetInputType(itEdit);
  dialog->SetInputText(u"alt");
  Run([](TSkyMessageForm* f) {
    auto* edit = dynamic_cast<TEdit*>(f->GetInputEdit());
    ASSERT_NE(edit, nullptr);
    // Changed in the control only. The dialog's input text follows when it is answered, which is
    // read after the run.
    edit->SetText(u"neu");
    PressKey(VK_RETURN);
  });
  EXPECT_EQ(dialog->GetInputText(), u"neu");

  // The custom input belongs to another form, which is shown and holds it before the dialog
  // borrows it.
  TForm* host = ShownForm();
  auto* own = PutOn<TEdit>(host, 10, 10, 120, 22);
  const String longText(300, u'x');
  dialog->SetInputType(itCustom);
  dialog->SetInputControl(own);
  dialog->SetInputText(u"start");
  Run([&](TSkyMessageForm* f) {
    // During the run the control sits on the dialog form and has been given the dialog's input
    // text. Afterwards it must be back on its host, so the host has to outlive the run.
    EXPECT_EQ(own->GetParent(), f);
    EXPECT_EQ(own->GetText(), u"start");
    own->SetText(longText);
    PressKey(VK_RETURN);
  });
  EXPECT_EQ(dialog->GetInputText(), longText) << "no 255-character limit";
  EXPECT_EQ(own->GetParent(), host) << "given back";
}

TEST_F(TaskDialogTest, DateInputDropsDownItsCalendar) {
  dialog->SetInputType(itDate);
  // The date goes in and is compared as text made by DateToStr, so the test does not depend on the
  // system's date format.
  dialog->SetInputText(DateToStr(EncodeDate(2024, 3, 15)));
  dialog->SetCommonButtons(TCommonButtons{cbOK, cbCancel});
  int drops = 0, closes = 0;
  const int result = Run([&](TSkyMessageForm* f) {
    auto* picker = dynamic_cast<TDateTimePicker*>(f->GetInputEdit());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->GetDate(), EncodeDate(2024, 3, 15));
    // Two openings and two closings are expected, since the calendar is closed once by Escape and
    // once by Enter.
    picker->OnDropDown = [&](TObject*) { ++drops; };
    picker->OnCloseUp = [&](TObject*) { ++closes; };
    // The button at the picker's right end opens the calendar; Escape
    // closes the calendar, not the dialog.
    const TPoint button = picker->ClientToScreen(TPoint{picker->GetWidth() - 8, picker->GetHeight() / 2});
    MouseClick(button.x, button.y);
    PressKey(VK_ESCAPE);
    // Open again, five days on, Enter takes the day, the next Enter the dialog's OK.
    MouseClick(button.x, button.y);
    // Each press moves one day. The Escape before left the date at 15 March, so five presses reach
    // the 20th.
    for (int i = 0; i < 5; ++i) PressKey(VK_RIGHT);
    // The first Enter is used up by the open calendar; only the second reaches the dialog.
    PressKey(VK_RETURN);
    PressKey(VK_RETURN);
  });
  EXPECT_EQ(result, mrOk);
  EXPECT_EQ(drops, 2);
  EXPECT_EQ(closes, 2);
  EXPECT_EQ(dialog->GetInputText(), DateToStr(EncodeDate(2024, 3, 20)));

  // A text that is no date starts the calendar on today.
  dialog->SetInputText(u"kein Datum");
  Run([](TSkyMessageForm* f) {
    auto* picker = dynamic_cast<TDateTimePicker*>(f->GetInputEdit());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->GetDate(), Date());
    PressKey(VK_RETURN);
  });
  // The answer is today's date, so the text that was no date is replaced and not handed back.
  EXPECT_EQ(dialog->GetInputText(), DateToStr(Date()));
}

TEST_F(TaskDialogTest, RadioButtonsAndVerification) {
  // Radio buttons are numbered from 200 in the order of their lines, so 201 is the second and 202
  // the third.
  dialog->GetRadioButtons()->SetText(u"Erste Wahl\nZweite Wahl\nDritte Wahl");
  dialog->SetDefaultRadioButton(201);
  dialog->SetVerificationText(u"Nicht mehr fragen");
  std::vector<int> radios;
  std::vector<bool> verified;
  dialog->OnDialogRadioClick = [&](TObject*, int id) { radios.push_back(id); };
  dialog->OnDialogVerifyClick = [&](TObject*, bool checked) { verified.push_back(checked); };
  bool secondChecked = false;
  EXPECT_EQ(Run([&](TSkyMessageForm* f) {
              ExpectLaidOut(f);
              ASSERT_EQ(f->RadioList().size(), 3u);
              // Read before the click on the third button takes the mark away from it.
              secondChecked = dynamic_cast<TRadioButton*>(f->RadioList()[1])->GetChecked();
              ClickControl(f->RadioList()[2]);
              ClickControl(dynamic_cast<TControl*>(f->FindComponent(u"Verification")));
              PressKey(VK_RETURN);
            }),
            mrOk);
  EXPECT_TRUE(secondChecked) << "the default radio button 201";
  EXPECT_EQ(dialog->GetRadioButtonResult(), 202);
  // The list must not be empty, because back() on an empty vector is undefined. Only the last
  // entry is fixed; earlier events are allowed.
  ASSERT_FALSE(radios.empty());
  EXPECT_EQ(radios.back(), 202);
  // One click on the box raises one event, with the new state.
  EXPECT_EQ(verified, std::vector<bool>{true});
  EXPECT_TRUE(dialog->GetVerifyResult());
}

TEST_F(TaskDialogTest, ReadFromFormData) {
  // The reader can only create classes that are registered. The check avoids registering the class
  // again when it is already known.
  if (!GetClass(u"TSkyMetroTaskDialog")) RegisterClass(TSkyMetroTaskDialog::StaticClass());
  std::unique_ptr<TForm> f(CreateComponent<TForm>(nullptr));
  // Sets are written in square brackets and enumeration values by name, as in a form file. The
  // dialog is created as a component of the form and found through it, so the test does not free
  // it.
  f->ReadFormText(
      u"object Form1: TForm\n"
      u"  object TaskDialog1: TSkyMetroTaskDialog\n"
      u"    Options = [doHyperlinks, doAllowDialogCancel]\n"
      u"    CommonButtons = [cbYes, cbNo]\n"
      u"    Icon = tiQuestion\n"
      u"    Instruction = 'Speichern?'\n"
      u"    DefaultButton = 7\n"
      u"  end\n"
      u"end\n");
  auto* d = dynamic_cast<TSkyMetroTaskDialog*>(f->FindComponent(u"TaskDialog1"));
  ASSERT_NE(d, nullptr);
  // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(d->GetOptions(), (TTaskDialogOptions{doHyperlinks, doAllowDialogCancel}));
  EXPECT_EQ(d->GetCommonButtons(), (TCommonButtons{cbYes, cbNo}));
  EXPECT_EQ(d->GetIcon(), tiQuestion);
  EXPECT_EQ(d->GetInstruction(), u"Speichern?");
  EXPECT_EQ(d->GetDefaultButton(), 7);
}

TEST_F(TaskDialogTest, TimerAndAutoClose) {
  dialog->SetOptions(TTaskDialogOptions{doTimer, doProgressBar});
  dialog->SetAutoClose(true);
  // The clock moves in steps of 100 milliseconds: after two steps 200 is still below the limit of
  // 250, and the third step reaches 300.
  dialog->SetAutoCloseTimeOut(250);
  int ticks = 0;
  dialog->OnDialogTimer = [&](TObject*) { ++ticks; };
  // The position is passed by reference, so the handler moves the bar by changing it.
  dialog->OnDialogProgress = [&](TObject*, int& pos, TTaskDialogProgressState&) { pos += 10; };
  int bar = 0;
  EXPECT_EQ(Run([&](TSkyMessageForm* f) {
              for (int i = 0; i < 2; ++i) {
                // The first two steps are each followed by handling messages, so their ticks
                // arrive here. The third is left to the dialog's own loop after this function
                // returns.
                FClock.Advance(100);
                ProcessMessages();
              }
              // Stays 0 if the bar is not found, which the check after the run then reports.
              if (auto* p = dynamic_cast<TControl*>(f->FindComponent(u"ProgressBar"))) bar = p->GetTop();
              FClock.Advance(100);  // the third tick passes the time-out
            }),
            mrCancel);
  EXPECT_EQ(ticks, 3);
  EXPECT_GT(bar, 0);
}

TEST_F(TaskDialogTest, ChangedTextsLayTheOpenDialogOut) {
  dialog->SetContent(u"Kurz");
  int before = 0, same = 0, after = 0;
  Run([&](TSkyMessageForm* f) {
    before = f->GetHeight();
    // Setting the same text again must leave the height alone, and a longer one must lay the open
    // form out at once, before SetContent returns.
    dialog->SetContent(u"Kurz");
    same = f->GetHeight();
    dialog->SetContent(u"Lang\\nüber\\nmehrere\\nZeilen");
    after = f->GetHeight();
    PressKey(VK_RETURN);
  });
  EXPECT_EQ(before, same);
  EXPECT_GT(after, before);
  // With this option on, the breaks of the longer text are written as br tags, and the open dialog
  // has to grow in the same way.
  dialog->SetOptions(TTaskDialogOptions{doHyperlinks});
  dialog->SetContent(u"Kurz");
  Run([&](TSkyMessageForm* f) {
    before = f->GetHeight();
    dialog->SetContent(u"Lang<br>über<br>mehrere<br>Zeilen<br>verteilt");
    after = f->GetHeight();
    PressKey(VK_RETURN);
  });
  EXPECT_GT(after, before);
}

}  // namespace

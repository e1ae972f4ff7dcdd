// The rich-text editor window opened by Execute: the edited text written back
// to a field of a SQLite table or to the control, the window's place, its
// commands, closing rules, start-up options and file commands, and the
// ruler's indent marks dragged with the mouse.
#include "keyflow/richedit/kfrichform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "keyflow/common/KFDrawUtils.h"
#include "keyflow/common/KFIntl.h"
#include "keyflow/common/KFIntlTexts.h"
#include "keyflow/edits/kfdbcombobox.h"
#include "keyflow/edits/kftrackicon.h"
#include "keyflow/richedit/kfdbrichedit.h"
#include "keyflow/richedit/kfrichprint.h"
#include "keyflow/richedit/kfrulerpanel.h"
#include "platform/data/DBFields.h"
#include "platform/data/DBTables.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsFiles.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Printers.h"
#include "platform/win/HeadlessDisplay.h"
#include "tests/keyflow/richedit/KfRichEditTestSupport.h"
#include "tests/platform/data/ClientTestSupport.h"
#include "tests/platform/os/OsTestSupport.h"

namespace {

// Message the harness posts to the editor window to get the test's steps run. Open's answerer is
// asked about the modal window, posts this and lets the window stay open; the window procedure put
// in by Open then catches it and runs the steps, so they work on a shown window with its messages
// being delivered.
constexpr UINT kAct = WM_USER + 41;

// Fixture for tests that must act inside a modal window. Open and RunEditor install a global
// answerer that both drives the editor window and replies to the boxes it raises; Asked carries
// the texts of those boxes out to the test body.
class KfRichFormTest : public KfRichEditTestBase {
 protected:
  // The answerer is global and refers to locals of Open. If an exception leaves Open, its own
  // reset at the end is skipped, so the hook is cleared here before the base class takes its
  // windows down.
  void TearDown() override {
    SetModalAnswerer(nullptr);
    KfRichEditTestBase::TearDown();
  }
  // Execute on edit; Act runs in the shown window. Message boxes and file
  // dialogs take Replies in turn (then mrNo); their texts go to Asked. A
  // window Act leaves open is cancelled.
  bool RunEditor(TkfCustomRichEdit* edit, std::function<void(TkfRichEditForm*)> act, std::deque<int> replies = {}) {
    bool result = false;
    // Execute returns when the window has closed, so result is set before Open returns and the
    // captured references stay valid throughout.
    Open([&] { result = edit->Execute(); }, std::move(act), std::move(replies));
    return result;
  }
  // As RunEditor, the window opened by Open; answers how many windows opened.
  int Open(const std::function<void()>& open, std::function<void(TkfRichEditForm*)> act,
           std::deque<int> replies = {}) {
    // Cleared on entry, not on exit, so the test can still read the questions after the call; they
    // are those of the latest opening.
    Asked.clear();
    int opened = 0;
    // Local state is captured by reference, since the hook is taken out before this call ends. One
    // list of replies is used up across all boxes, so its order must match the order in which they
    // appear.
    SetModalAnswerer([&, act](const TModalRequest& r) {
      // A request whose window belongs to an editor form is the window under test; anything else,
      // also a window with no control behind it, falls through to the replies.
      if (auto* form = dynamic_cast<TkfRichEditForm*>(FindControl(r.Window))) {
        ++opened;
        // The former procedure is kept and gets every message but kAct, so the form behaves as
        // usual. The new one outlives this call of the answerer and therefore holds copies of
        // form, previous and act.
        auto previous = form->GetWindowProc();
        form->SetWindowProc([form, previous, act](TMessage& m) {
          if (m.Msg != kAct) return previous(m);
          act(form);
          // The modified flag goes first: a changed text would make the closing form ask whether
          // to save, which would use up a reply and add an entry to Asked.
          if (form->GetModalResult() == mrNone) {
            form->RichEdit1->SetModified(false);
            form->SetModalResult(mrCancel);
          }
        });
        PostMessage(r.Window, kAct, 0, 0);
        // With mrNone the window stays open, so its message loop runs on and delivers the message
        // just posted.
        return static_cast<int>(mrNone);
      }
      Asked.push_back(r.Text);
      if (replies.empty()) return static_cast<int>(mrNo);
      const int reply = replies.front();
      replies.pop_front();
      return reply;
    });
    open();
    // Takes the hook out before the locals it refers to go away.
    SetModalAnswerer(nullptr);
    return opened;
  }
  // Makes a rich edit with no data source, so Execute writes back to the control itself. Loading
  // comes after Pump, and the modified flag is cleared last, so that a later true comes from the
  // test and not from the loading.
  TkfCustomRichEdit* Unbound(const std::string& rtf = "{\\rtf1 Hallo Welt}") {
    auto* edit = Make<TkfDBRichEdit>();
    edit->SetBounds(10, 10, 300, 80);
    Pump();
    LoadRtf(edit, rtf);
    edit->SetModified(false);
    return edit;
  }
  // Adds text at the end, where it takes the place of no selected text. The flag is set by hand so
  // that the text counts as edited whatever SetSelText does to it.
  static void Append(TkfCustomRichEdit* editor, const String& text) {
    editor->SetSelStart(editor->GetTextLen());
    editor->SetSelText(text);
    editor->SetModified(true);
  }
  std::vector<String> Asked;
};

// ---- Execute

TEST_F(KfRichFormTest, EditedTextGoesBackToEachKindOfSQLiteField) {
  orv::test::TTestDatabase db("sqlite");
  const String name = db.Table("RICHFORM");
  const std::string table = StringToUtf8(name);
  auto writer = std::make_unique<TkfCustomRichEdit>(nullptr);
  LoadRtf(writer.get(), "{\\rtf1 {\\b Gr\\u252?\\u223?e} \\u-10179?\\u-8704?}");
  const std::string rtf = writer->GetRTFText();
  writer.reset();
  // The connection is closed while a separate client creates and fills the table, and is opened
  // again for the dataset.
  db.Database().Close();
  // The RTF goes in as a hex literal, so none of its characters needs quoting in the SQL, while
  // the other two fields start as plain text.
  orv::test::RunClient(db, "CREATE TABLE " + table + " (ID INTEGER PRIMARY KEY, NOTES BLOB, BODY TEXT, TITLE " +
                               "VARCHAR(60)); INSERT INTO " + table + " VALUES (1, X'" + orv::test::HexOf(rtf) +
                               "', 'Ärger über', 'Öl');");
  db.Database().Open();
  auto data = std::make_unique<TTable>(nullptr);
  data->SetDatabaseName(u"TESTDB");
  data->SetTableName(name);
  data->Open();
  auto source = std::make_unique<TDataSource>(nullptr);
  source->SetDataSet(data.get());

  // The expected text is checked twice, in the edited control and in a new one after the row was
  // read again.
  struct Case {
    const char16_t* field;
    bool ok;
    const char16_t* shown;
  };
  // The cases share one row, so order matters: a Cancel comes before the OK of the same field and
  // must leave the stored text alone, because the OK case expects the addition exactly once.
  const Case cases[] = {
      {u"NOTES", false, u"Grüße 😀"},
      {u"NOTES", true, u"Grüße 😀 🎉 Straße"},
      {u"BODY", true, u"Ärger über 🎉 Straße"},
      // A field that holds plain text takes the text without its formats.
      {u"TITLE", false, u"Öl"},
      {u"TITLE", true, u"Öl 🎉 Straße"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.field) + (c.ok ? " OK" : " Cancel"));
    auto* edit = Make<TkfDBRichEdit>();
    edit->SetBounds(10, 10, 300, 80);
    edit->SetDataSource(source.get());
    edit->SetDataField(c.field);
    Pump();
    const bool result = RunEditor(edit, [&](TkfRichEditForm* form) {
      Append(form->RichEdit1, u" 🎉 Straße");
      form->SetModalResult(c.ok ? mrOk : mrCancel);
    });
    EXPECT_EQ(result, c.ok);
    // After a cancelled window the dataset is still browsing and there is nothing to post; Post
    // belongs to a dataset that is being edited or inserted into.
    if (data->GetState() != dsBrowse) data->Post();
    EXPECT_EQ(Plain(edit), c.shown);
    // The edited control goes first, and closing and opening the table makes it read the row
    // again. What the fresh control shows then comes from the database and not from text kept in a
    // control.
    delete edit;
    data->Close();
    data->Open();
    auto* fresh = Make<TkfDBRichEdit>();
    fresh->SetBounds(10, 10, 300, 80);
    fresh->SetDataSource(source.get());
    fresh->SetDataField(c.field);
    Pump();
    EXPECT_EQ(Plain(fresh), c.shown) << "as stored";
    // Read from the field itself, past any control, which shows that the column holds the bare
    // text and no RTF codes.
    if (String(c.field) == u"TITLE") {
      EXPECT_EQ(data->FieldByName(u"TITLE")->GetAsString(), c.shown);
    }
    delete fresh;
  }
  // The source lets go of the dataset before the table is closed.
  source->SetDataSet(nullptr);
  data->Close();
}

TEST_F(KfRichFormTest, WindowAndItsRulerLiveOnlyWhileOpen) {
  TkfCustomRichEdit* edit = Unbound("{\\rtf1 {\\b Hallo} Welt}");
  // Baseline for the check after both rounds; a form or ruler left behind as a component of the
  // control would raise the count.
  const int owned = edit->ComponentCount();
  // The second round opens the window again on the result of the first: the text goes from no
  // exclamation mark to one and then to two, which the final comparison relies on.
  for (int round = 0; round < 2; ++round) {
    TkfRichEditForm* shown = nullptr;
    const String before = Plain(edit);
    const bool ok = RunEditor(edit, [&](TkfRichEditForm* form) {
      // The pointer is kept to prove that the steps ran. It is compared with null later but not
      // dereferenced, as the window is gone by then.
      shown = form;
      EXPECT_EQ(edit->RichEditForm, form);
      EXPECT_EQ(edit->DialogRichEdit, form->RichEdit1);
      EXPECT_EQ(form->RulerPanel->GetOwner(), form);
      EXPECT_EQ(form->RulerPanel->LeftDragButton->GetOwner(), form);
      EXPECT_EQ(Plain(form->RichEdit1), before) << "copied in when shown";
      EXPECT_EQ(form->GetCaption(), u"Edit Rich Text");
      Append(form->RichEdit1, u"!");
      form->SetModalResult(mrOk);
    });
    EXPECT_TRUE(ok);
    EXPECT_NE(shown, nullptr);
  }
  EXPECT_EQ(edit->RichEditForm, nullptr);
  EXPECT_EQ(edit->DialogRichEdit, nullptr);
  EXPECT_EQ(edit->ComponentCount(), owned) << "nothing of the window stays with the control";
  EXPECT_EQ(Plain(edit), u"Hallo Welt!!");
  // The first letter must still be bold, which a plain text copy from the window would have lost;
  // the write-back carries formats too.
  SelectRange(edit, 0, 1);
  EXPECT_TRUE(edit->GetSelAttributes()->GetStyle().Contains(fsBold));
  EXPECT_TRUE(edit->GetModified());
}

TEST_F(KfRichFormTest, F2AndADoubleClickInAGridOpenTheWindow) {
  const auto ok = [](TkfRichEditForm* form) {
    Append(form->RichEdit1, u"!");
    form->SetModalResult(mrOk);
  };
  // With rpoPopupEdit taken out, the same key press opens nothing: Open answers 0, the steps do
  // not run and the text stays as it was.
  for (const bool offered : {true, false}) {
    TkfCustomRichEdit* edit = Unbound();
    TkfRichEditPopupOptions o = edit->GetPopupOptions();
    if (offered) o.Include(rpoPopupEdit);
    else o.Exclude(rpoPopupEdit);
    edit->SetPopupOptions(o);
    Focus(edit);
    EXPECT_EQ(Open([&] { SendMessage(edit->GetHandle(), WM_KEYDOWN, VK_F2, 0); }, ok), offered ? 1 : 0);
    EXPECT_EQ(Plain(edit), offered ? u"Hallo Welt!" : u"Hallo Welt");
  }
  auto* grid = Make<TkfDBGrid>();
  grid->SetBounds(10, 100, 300, 150);
  // The form owns this control but the grid is its parent, and the parent is what this half of the
  // test is about.
  auto* cell = CreateComponent<TkfDBRichEdit>(FForm);
  cell->SetParent(grid);
  cell->SetBounds(5, 5, 200, 40);
  Pump();
  LoadRtf(cell, "{\\rtf1 Zelle}");
  EXPECT_EQ(Open([&] { DblClick(cell, 20, 10); }, ok), 1);
  EXPECT_EQ(Plain(cell), u"Zelle!");
}

TEST_F(KfRichFormTest, AFailureOnTheWayInLeavesNoWindowBehind) {
  TkfCustomRichEdit* edit = Unbound();
  // The handler throws while Execute is still preparing the window. Execute is called directly,
  // without the harness, because no window gets as far as being shown.
  edit->OnCreateDialog = [](TForm*) { throw Exception(u"Kein Fenster"); };
  // A cursor other than the default is set first, so the later check can tell a restored cursor
  // from one merely reset to crDefault.
  Screen->SetCursor(crCross);
  const int forms = Screen->FormCount();
  EXPECT_THROW(edit->Execute(), Exception);
  EXPECT_EQ(edit->RichEditForm, nullptr);
  EXPECT_EQ(edit->DialogRichEdit, nullptr);
  EXPECT_EQ(Screen->FormCount(), forms);
  EXPECT_EQ(Screen->GetCursor(), crCross);
  EXPECT_EQ(Plain(edit), u"Hallo Welt");
  Screen->SetCursor(crDefault);
}

TEST_F(KfRichFormTest, EditorPositionPlacesOrCentresTheWindow) {
  TRect area;
  kfGetWorkArea(area);
  struct Case {
    int left, top, width, height;
    bool centred;
  };
  // Zeros mean not set. With all four at zero the window is centred and its width is not checked;
  // with just a size given it takes that width and is still centred; with left and top given it
  // stands exactly there.
  const Case cases[] = {{0, 0, 0, 0, true}, {10, 20, 500, 400, false}, {0, 0, 500, 400, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left);
    TkfCustomRichEdit* edit = Unbound();
    edit->GetEditorPosition()->SetLeft(c.left);
    edit->GetEditorPosition()->SetTop(c.top);
    edit->GetEditorPosition()->SetWidth(c.width);
    edit->GetEditorPosition()->SetHeight(c.height);
    RunEditor(edit, [&](TkfRichEditForm* form) {
      if (c.width) {
        EXPECT_EQ(form->GetWidth(), c.width);
      }
      if (c.centred) {
        // Compares the centres of window and work area. Each half is an integer division, which
        // drops up to one pixel, hence the tolerance of 2.
        EXPECT_NEAR(form->GetLeft() + form->GetWidth() / 2, area.left + area.Width() / 2, 2);
      } else {
        EXPECT_EQ(form->GetLeft(), c.left);
        EXPECT_EQ(form->GetTop(), c.top);
      }
    });
  }
}

// ---- commands

TEST_F(KfRichFormTest, CommandsChangeTheSelectionAndTheButtonsFollow) {
  // Each case gets a new control and window with all of "Hallo Welt" selected; command acts on
  // that selection, and check looks at the text and at the buttons while the window is still open.
  struct Case {
    const char* name;
    std::function<void(TkfRichEditForm*)> command;
    std::function<void(TkfRichEditForm*)> check;
  };
  const auto down = [](TSpeedButton* b) { return b->GetDown(); };
  const Case cases[] = {
      {"bold", [](TkfRichEditForm* f) { f->BoldButton->Click(); },
       [&](TkfRichEditForm* f) {
         EXPECT_TRUE(f->RichEdit1->GetSelAttributes()->GetStyle().Contains(fsBold));
         EXPECT_TRUE(down(f->BoldButton));
       }},
      {"italic and underline",
       [](TkfRichEditForm* f) {
         f->ItalicButton->Click();
         f->UnderlineButton->Click();
       },
       [&](TkfRichEditForm* f) {
         const TFontStyles s = f->RichEdit1->GetSelAttributes()->GetStyle();
         EXPECT_TRUE(s.Contains(fsItalic) && s.Contains(fsUnderline));
         EXPECT_TRUE(down(f->ItalicButton) && down(f->UnderlineButton));
       }},
      {"bold off when it was down",
       [](TkfRichEditForm* f) {
         f->RichEdit1->SetStyleAttribute(fsBold, true);
         // Tells the click that the button was already down, so it takes bold away; the first case
         // clicks without this and bold comes on.
         f->tempDown = true;
         f->BoldButton->Click();
       },
       [&](TkfRichEditForm* f) { EXPECT_FALSE(f->RichEdit1->GetSelAttributes()->GetStyle().Contains(fsBold)); }},
      {"bullets", [](TkfRichEditForm* f) { f->BulletButton->Click(); },
       [&](TkfRichEditForm* f) {
         EXPECT_EQ(f->RichEdit1->GetNumbering(), renBullet);
         EXPECT_TRUE(f->BulletStyle1->GetChecked());
       }},
      {"numbering twice",
       [](TkfRichEditForm* f) {
         // The same button switches on and off. The state between the clicks is checked here,
         // because the final renNone alone would also fit a button that does nothing.
         f->NumberingButton->Click();
         EXPECT_EQ(f->RichEdit1->GetNumbering(), renArabic);
         EXPECT_TRUE(f->NumberingButton->GetDown());
         f->NumberingButton->Click();
       },
       [&](TkfRichEditForm* f) { EXPECT_EQ(f->RichEdit1->GetNumbering(), renNone); }},
      {"centre", [](TkfRichEditForm* f) { f->CenterButton->Click(); },
       [&](TkfRichEditForm* f) {
         EXPECT_EQ(f->RichEdit1->GetParagraph()->GetAlignment(), taCenter);
         EXPECT_TRUE(down(f->CenterButton));
       }},
      {"right", [](TkfRichEditForm* f) { f->RightButton->Click(); },
       [&](TkfRichEditForm* f) { EXPECT_EQ(f->RichEdit1->GetParagraph()->GetAlignment(), taRightJustify); }},
      {"justify", [](TkfRichEditForm* f) { f->JustifyButton->Click(); },
       [&](TkfRichEditForm* f) {
         // Justified text is read with the control's own message, since TAlignment knows just
         // left, right and centre.
         PARAFORMAT2 pf;
         SendMessage(f->RichEdit1->GetHandle(), EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf));
         EXPECT_EQ(pf.wAlignment, PFA_JUSTIFY);
         EXPECT_TRUE(down(f->JustifyButton));
       }},
      {"highlight",
       [](TkfRichEditForm* f) {
         f->HighlightButton->SetDown(true);
         f->HighlightButton->Click();
       },
       [&](TkfRichEditForm* f) {
         // Both sides are turned into RGB first, so a system colour and the plain value it stands
         // for count as equal.
         EXPECT_EQ(ColorToRGB(f->RichEdit1->GetTextBackgroundColor()), ColorToRGB(f->RichEdit1->GetHighlightColor()));
       }},
      {"red from the colour menu", [](TkfRichEditForm* f) { f->Red2->Click(); },
       [&](TkfRichEditForm* f) { EXPECT_EQ(f->RichEdit1->GetSelAttributes()->GetColor(), clRed); }},
      {"clear", [](TkfRichEditForm* f) { f->Clear1->Click(); },
       [&](TkfRichEditForm* f) { EXPECT_EQ(Plain(f->RichEdit1), u""); }},
      {"undo after clear",
       [](TkfRichEditForm* f) {
         f->Clear1->Click();
         f->UndoButton->Click();
       },
       [&](TkfRichEditForm* f) { EXPECT_EQ(Plain(f->RichEdit1), u"Hallo Welt"); }},
      {"exit", [](TkfRichEditForm* f) { f->Exit1->Click(); },
       [&](TkfRichEditForm* f) { EXPECT_EQ(f->GetModalResult(), mrCancel); }},
      {"save and exit", [](TkfRichEditForm* f) { f->SaveExit1->Click(); },
       [&](TkfRichEditForm* f) { EXPECT_EQ(f->GetModalResult(), mrOk); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TkfCustomRichEdit* edit = Unbound();
    RunEditor(edit, [&](TkfRichEditForm* form) {
      form->RichEdit1->SelectAll();
      c.command(form);
      c.check(form);
      // The exit commands set a result of their own, which must stay; the others are cancelled
      // here. Clearing the modified flag afterwards keeps the closing window from asking about
      // changes the command made.
      if (form->GetModalResult() == mrNone) form->SetModalResult(mrCancel);
      form->RichEdit1->SetModified(false);
    });
  }
}

TEST_F(KfRichFormTest, NewAsksBeforeClearing) {
  for (const int reply : {static_cast<int>(mrOk), static_cast<int>(mrCancel)}) {
    TkfCustomRichEdit* edit = Unbound();
    RunEditor(
        edit,
        [&](TkfRichEditForm* form) {
          form->NewButton->Click();
          EXPECT_EQ(Plain(form->RichEdit1), reply == mrOk ? u"" : u"Hallo Welt");
          // A cleared text counts as a change, so closing would offer to save it; a refused one
          // leaves the flag as it was.
          EXPECT_EQ(form->RichEdit1->GetModified(), reply == mrOk);
        },
        {reply});
    // Exactly one question: the harness clears the modified flag before it cancels the window, so
    // no save question follows.
    EXPECT_EQ(Asked, std::vector<String>{u"Clear entire text?"});
  }
}

TEST_F(KfRichFormTest, ClosingTakesOverAsksOrDiscards) {
  const String question = u"Changes have been made!  Do you wish to save your changes?";
  struct Case {
    const char* name;
    bool noConfirmation, modified, readOnly;
    int reply;
    bool canClose;
    TModalResult result;
    bool asked;
  };
  // The window starts from mrCancel each time. A yes turns that into mrOk, a no keeps it, and a
  // cancel stops the closing. With reoNoConfirmation the result is mrOk without a question, even
  // for an unchanged text, and a read-only editor does not ask even when the flag is set.
  const Case cases[] = {
      {"unchanged", false, false, false, mrNo, true, mrCancel, false},
      {"changed, yes", false, true, false, mrYes, true, mrOk, true},
      {"changed, no", false, true, false, mrNo, true, mrCancel, true},
      {"changed, cancel", false, true, false, mrCancel, false, mrCancel, true},
      {"no confirmation", true, true, false, mrNo, true, mrOk, false},
      {"no confirmation, unchanged", true, false, false, mrNo, true, mrOk, false},
      {"read-only", false, true, true, mrYes, true, mrCancel, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TkfCustomRichEdit* edit = Unbound();
    TkfRichEditOptions o = edit->GetEditorOptions();
    if (c.noConfirmation) o.Include(reoNoConfirmation);
    edit->SetEditorOptions(o);
    edit->SetReadOnly(c.readOnly);
    RunEditor(
        edit,
        [&](TkfRichEditForm* form) {
          form->RichEdit1->SetModified(c.modified);
          // Sets the result a cancelled window would have, then calls CloseQuery directly, so its
          // answer and the result it leaves can be read while the window is still there.
          form->SetModalResult(mrCancel);
          EXPECT_EQ(form->CloseQuery(), c.canClose);
          EXPECT_EQ(form->GetModalResult(), c.result);
          // CloseQuery may have left a changed text, mrOk or an open window. Both are reset so
          // that the real closing after these steps asks no second question, which would spoil the
          // count in Asked.
          form->RichEdit1->SetModified(false);
          form->SetModalResult(mrCancel);
        },
        {c.reply});
    EXPECT_EQ(Asked.size(), c.asked ? 1u : 0u);
    if (c.asked && !Asked.empty()) {
      EXPECT_EQ(Asked[0], question);
    }
  }
}

TEST_F(KfRichFormTest, EscapeClosesReadOnlyAndUndoesOtherwise) {
  struct Case {
    bool readOnly, closeOnEscape;
    bool closes;
  };
  const Case cases[] = {{true, false, true}, {false, true, true}, {false, false, false}};
  for (const Case& c : cases) {
    TkfCustomRichEdit* edit = Unbound();
    TkfRichEditOptions o = edit->GetEditorOptions();
    if (c.closeOnEscape) o.Include(reoCloseOnEscape);
    else o.Exclude(reoCloseOnEscape);
    edit->SetEditorOptions(o);
    edit->SetReadOnly(c.readOnly);
    RunEditor(edit, [&](TkfRichEditForm* form) {
      // Deleting the whole text gives Escape something to undo; the flag is cleared so that the
      // cases that close do so without a question.
      form->RichEdit1->SelectAll();
      form->RichEdit1->ClearSelection();
      form->RichEdit1->SetModified(false);
      Char key = VK_ESCAPE;
      // The handler is called directly with the Escape character. Where the window is meant to
      // close, the result turns to mrCancel; otherwise it stays open and the deleted text comes
      // back.
      form->FormKeyPress(form, key);
      EXPECT_EQ(form->GetModalResult() == mrCancel, c.closes);
      if (!c.closes) {
        EXPECT_EQ(Plain(form->RichEdit1), u"Hallo Welt") << "undone";
      }
    });
  }
}

TEST_F(KfRichFormTest, CtrlKeysToggleStylesFromTheSelection) {
  TkfCustomRichEdit* edit = Unbound("{\\rtf1 {\\b Hallo} Welt}");
  RunEditor(edit, [&](TkfRichEditForm* form) {
    // The handler is given just a character, so Ctrl has to be down in the keyboard state. Pump
    // lets the injected key arrive first.
    InjectKey(VK_CONTROL, true);
    Pump();
    struct Case {
      Char key;
      TFontStyle style;
      bool after;
    };
    // The bold selection loses its bold; italic and underline come on.
    for (const Case& c : {Case{2, fsBold, false}, Case{9, fsItalic, true}, Case{21, fsUnderline, true}}) {
      SelectRange(form->RichEdit1, 0, 5);
      Char key = c.key;
      form->FormKeyPress(form, key);
      // A zeroed key means the handler has used it, so the control character does not go on into
      // the text.
      EXPECT_EQ(key, 0);
      EXPECT_EQ(form->RichEdit1->GetSelAttributes()->GetStyle().Contains(c.style), c.after) << int(c.key);
    }
    // Ctrl is released for the tab check below and must not stay down after the test.
    InjectKey(VK_CONTROL, false);
    Pump();
    // Without Ctrl the same character is a tab for the text.
    Char tab = 9;
    form->FormKeyPress(form, tab);
    EXPECT_EQ(tab, 9);
  });
}

TEST_F(KfRichFormTest, LockStatesShowAfterAKeyIsReleased) {
  TkfCustomRichEdit* edit = Unbound();
  RunEditor(edit, [&](TkfRichEditForm* form) {
    TStatusPanels* panels = form->StatusBar->GetPanels();
    // A press and release flips a lock key, so the first round switches both on and the second
    // switches them off again, leaving the keyboard as the test found it.
    for (const bool on : {true, false}) {
      for (int vk : {VK_NUMLOCK, VK_CAPITAL}) {
        InjectKey(vk, true);
        InjectKey(vk, false);
      }
      Pump();
      // The key handed over is Shift, not a lock key, and both panels still change: the handler
      // goes by the state of the locks and not by the key released.
      WORD key = VK_SHIFT;
      form->FormKeyUp(form, key, TShiftState{});
      EXPECT_EQ(panels->Items(2)->GetText(), on ? u"NUM" : u"");
      EXPECT_EQ(panels->Items(1)->GetText(), on ? u"CAP" : u"");
      EXPECT_EQ(panels->Items(3)->GetText(), u"");
    }
  });
}

TEST_F(KfRichFormTest, ViewMenuSwitchesBarsAndTheTextFollows) {
  TkfCustomRichEdit* edit = Unbound();
  RunEditor(edit, [&](TkfRichEditForm* form) {
    const int top = form->RichEdit1->GetTop();
    const int height = form->RichEdit1->GetHeight();
    form->Toolbar1->Click();
    EXPECT_FALSE(form->Toolbar->GetVisible());
    EXPECT_FALSE(form->Toolbar1->GetChecked());
    // The text moves up by the bar and a gap of 2 pixels, so a bar 28 high would move it by 30.
    EXPECT_EQ(form->RichEdit1->GetTop(), top - form->Toolbar->GetHeight() - 2);
    form->StatusBar1->Click();
    EXPECT_FALSE(form->StatusBar->GetVisible());
    EXPECT_EQ(form->RichEdit1->GetTop() + form->RichEdit1->GetHeight(), form->GetClientHeight());
    form->Toolbar1->Click();
    form->StatusBar1->Click();
    EXPECT_EQ(form->RichEdit1->GetTop(), top);
    EXPECT_EQ(form->RichEdit1->GetHeight(), height);
    // After both bars are back, the status bar starts where the text ends, so they neither overlap
    // nor leave a gap.
    EXPECT_EQ(form->StatusBar->GetTop(), top + height);
  });
}

TEST_F(KfRichFormTest, ColourEntriesShowTheirColour) {
  TkfCustomRichEdit* edit = Unbound();
  RunEditor(edit, [&](TkfRichEditForm* form) {
    EXPECT_EQ(form->PopupMenu1->GetItems()->Count(), 17);
    TBitmap bitmap;
    bitmap.SetSize(120, 20);
    int w = 0, h = 0;
    form->ColorItemMeasure(form->Lime1, bitmap.GetCanvas(), w, h);
    // An entry is as wide as its caption plus 45 pixels: a caption of 30 pixels would ask for 75.
    EXPECT_EQ(w, bitmap.GetCanvas()->TextWidth(u"Lime") + 45);
    for (const bool selected : {false, true}) {
      // Drawn both plain and selected: the point inside the swatch must keep its lime in both,
      // while the corner pixel shows the background, which changes with the selection.
      form->ColorItemDraw(form->Lime1, bitmap.GetCanvas(), TRect{0, 0, 120, 20}, selected);
      EXPECT_EQ(bitmap.GetCanvas()->GetPixel(20, 10), clLime) << "the swatch";
      EXPECT_EQ(ColorToRGB(bitmap.GetCanvas()->GetPixel(1, 1)), ColorToRGB(selected ? clHighlight : clBtnFace));
    }
  });
}

TEST_F(KfRichFormTest, LoadReplacesTheTextOrLeavesItOnFailure) {
  TempDir temp;
  const String file = Utf8ToString((temp.Path() / "brief.rtf").string());
  std::ofstream(StringToUtf8(file), std::ios::binary) << "{\\rtf1 Gr\\u252?\\u223?e}";
  for (const bool exists : {true, false}) {
    TkfCustomRichEdit* edit = Unbound();
    RunEditor(
        edit,
        [&](TkfRichEditForm* form) {
          // The name is set in advance and the reply mrOk accepts the dialog. With the added
          // ending the file does not exist, so loading must throw and leave the old text in place.
          form->OpenDialog1->SetFileName(exists ? file : file + u".fehlt");
          if (exists) {
            form->Load1->Click();
            EXPECT_EQ(Plain(form->RichEdit1), u"Grüße");
          } else {
            EXPECT_THROW(form->Load1->Click(), Exception);
            EXPECT_EQ(Plain(form->RichEdit1), u"Hallo Welt");
          }
        },
        {mrOk});
  }
}

TEST_F(KfRichFormTest, MenuShortcutsReachTheirItemsOnce) {
  TkfCustomRichEdit* edit = Unbound();
  const bool ok = RunEditor(edit, [&](TkfRichEditForm* form) {
    HWND text = form->RichEdit1->GetHandle();
    // Ctrl stays down until after the last shortcut. The key messages below carry just the letter,
    // so the modifier comes from the keyboard state.
    InjectKey(VK_CONTROL, true);
    Pump();
    form->RichEdit1->SelectAll();
    SendMessage(text, WM_KEYDOWN, 'X', 0);
    EXPECT_EQ(Plain(form->RichEdit1), u"") << "cut";
    // Ctrl+Z undoes once, as it is pressed: the Edit menu's own shortcut
    // does not take the key, and the release undoes nothing more.
    SendMessage(text, WM_KEYDOWN, 'Z', 0);
    EXPECT_EQ(Plain(form->RichEdit1), u"Hallo Welt");
    SendMessage(text, WM_KEYUP, 'Z', 0);
    EXPECT_EQ(Plain(form->RichEdit1), u"Hallo Welt");
    SendMessage(text, WM_KEYDOWN, 'Z', 0);
    SendMessage(text, WM_KEYUP, 'Z', 0);
    EXPECT_EQ(Plain(form->RichEdit1), u"Hallo Welt") << "nothing more to undo";
    // In the size combo the editing keys are the combo's own.
    form->FontSizeCombo->SetFocus();
    Pump();
    // Drops any selection, so a Ctrl+A that wrongly reached the menu would show as a length of 10
    // instead of 0.
    form->RichEdit1->SetSelStart(0);
    // Keys go to whichever window has the focus inside the combo, which need not be the combo's
    // own handle.
    HWND combo = GetFocus();
    SendMessage(combo, WM_KEYDOWN, 'A', 0);
    Pump();
    EXPECT_EQ(form->RichEdit1->GetSelLength(), 0) << "Ctrl+A in the combo";
    form->RichEdit1->SetFocus();
    Pump();
    SendMessage(text, WM_KEYDOWN, 'S', 0);
    // Released while the window is still open, so that Ctrl does not stay down for what follows.
    InjectKey(VK_CONTROL, false);
    Pump();
    EXPECT_EQ(form->GetModalResult(), mrOk) << "save and exit";
  });
  EXPECT_TRUE(ok);
}

TEST_F(KfRichFormTest, ALongTextTakesTypingWithoutALimit) {
  // 40000 characters are more than the 32767 a native rich edit control takes by default, so
  // typing one more works only if the window raised that limit; a MaxLength of 0 means no limit.
  TkfCustomRichEdit* edit = Unbound("{\\rtf1 " + std::string(40000, 'a') + "}");
  ASSERT_EQ(edit->GetMaxLength(), 0);
  const bool ok = RunEditor(edit, [&](TkfRichEditForm* form) {
    form->RichEdit1->SetSelStart(form->RichEdit1->GetTextLen());
    // Sent as a typed character, because the limit holds for typing, while text set by a program
    // can go past it.
    SendMessage(form->RichEdit1->GetHandle(), WM_CHAR, u'z', 0);
    EXPECT_EQ(Plain(form->RichEdit1).size(), 40001u);
    form->SetModalResult(mrOk);
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(Plain(edit), String(40000, u'a') + u"z");
}

TEST_F(KfRichFormTest, ASizeTypedIntoTheComboIsApplied) {
  TkfCustomRichEdit* edit = Unbound("{\\rtf1\\fs20 Hallo Welt}");
  const bool ok = RunEditor(edit, [&](TkfRichEditForm* form) {
    struct Case {
      const char16_t* typed;
      bool byEnter;  // else by leaving the combo
      int size;
    };
    // The cases run in one window and build on each other. 13 and 15 are applied, by Enter and by
    // leaving the combo; "abc" and "0" are no usable sizes, so the 15 from before stays.
    const Case cases[] = {{u"13", true, 13}, {u"15", false, 15}, {u"abc", true, 15}, {u"0", false, 15}};
    for (const Case& c : cases) {
      // The size goes to the selection, so the whole text is selected before typing and again
      // before reading the result.
      form->RichEdit1->SelectAll();
      form->FontSizeCombo->SetFocus();
      Pump();
      form->FontSizeCombo->SetText(c.typed);
      if (c.byEnter) SendMessage(GetFocus(), WM_KEYDOWN, VK_RETURN, 0);
      else form->RichEdit1->SetFocus();
      Pump();
      form->RichEdit1->SelectAll();
      EXPECT_EQ(form->RichEdit1->GetSelAttributes()->GetSize(), c.size) << StringToUtf8(c.typed);
    }
  });
  // The steps leave the window open, so the harness cancels it and Execute answers false.
  EXPECT_FALSE(ok);
}

TEST_F(KfRichFormTest, TheMenuBarShowsTheVisibleMenusAboveTheBars) {
  for (bool readOnly : {false, true}) {
    TkfCustomRichEdit* edit = Unbound();
    edit->SetReadOnly(readOnly);
    RunEditor(edit, [&](TkfRichEditForm* form) {
      Pump();
      ASSERT_TRUE(form->MenuBar->GetVisible());
      EXPECT_EQ(form->MenuBar->GetTop(), 0);
      // Asks the bar which menu lies 2 pixels inside the left edge of the Edit rectangle, so
      // ItemAt and ItemRect have to agree. A rectangle of width 0 marks a menu that is not shown.
      EXPECT_EQ(form->MenuBar->ItemAt(form->MenuBar->ItemRect(form->Edit1).left + 2, 5), form->Edit1);
      EXPECT_FALSE((form->MenuBar->ItemRect(form->File1).Width() == 0));
      // A read-only editor has no Format or View menu, so they have no place in the bar.
      EXPECT_EQ((form->MenuBar->ItemRect(form->Format1).Width() == 0), readOnly);
      EXPECT_EQ((form->MenuBar->ItemRect(form->Help1).Width() == 0), true);
      EXPECT_GE(form->RichEdit1->GetTop(), form->MenuBar->GetHeight());
      if (!readOnly) {
        EXPECT_GE(form->FormatBar->GetTop(), form->MenuBar->GetHeight());
      }
    });
    delete edit;
  }
}

TEST_F(KfRichFormTest, CallerCanVetoSaveAndExit) {
  TkfCustomRichEdit* edit = Unbound();
  // The handler runs before the command's own action; with doDefault set to false the result stays
  // mrNone and the window stays open.
  edit->OnMenuSaveAndExitClick = [](TForm*, TkfCustomRichEdit*, bool& doDefault) { doDefault = false; };
  RunEditor(edit, [&](TkfRichEditForm* form) {
    form->SaveExit1->Click();
    EXPECT_EQ(form->GetModalResult(), mrNone);
  });
}

// ---- states and start-up

TEST_F(KfRichFormTest, ReadOnlyEditorShowsNoBarsAndOnlyCopyAndUndo) {
  TkfCustomRichEdit* edit = Unbound();
  edit->SetReadOnly(true);
  RunEditor(edit, [&](TkfRichEditForm* form) {
    for (TControl* c : std::initializer_list<TControl*>{form->Toolbar, form->FormatBar, form->RulerPanel,
                                                        form->StatusBar})
      EXPECT_FALSE(c->GetVisible()) << StringToUtf8(c->GetName());
    for (TMenuItem* m : {form->Format1, form->View1, form->Tools1, form->Insert1, form->Load1, form->SaveAs1,
                         form->SaveExit1})
      EXPECT_FALSE(m->GetVisible()) << StringToUtf8(m->GetName());
    // With text selected, Cut and Clear can be off only because the editor is read-only, and Copy
    // has something to copy.
    form->RichEdit1->SelectAll();
    form->UpdateControlStates();
    EXPECT_FALSE(form->Cut1->GetEnabled());
    EXPECT_FALSE(form->Clear1->GetEnabled());
    EXPECT_FALSE(form->Paste1->GetEnabled());
    EXPECT_FALSE(form->Replace1->GetEnabled());
    EXPECT_TRUE(form->Copy1->GetEnabled());
  });
}

TEST_F(KfRichFormTest, AnEmptyEditorOffersNoSearch) {
  TkfCustomRichEdit* edit = Unbound("{\\rtf1 }");
  RunEditor(edit, [&](TkfRichEditForm* form) {
    // Called directly so that the states belong to the empty text at this moment.
    form->UpdateControlStates();
    EXPECT_FALSE(form->SelectAll1->GetEnabled());
    EXPECT_FALSE(form->Find1->GetEnabled());
    EXPECT_FALSE(form->FindButton->GetEnabled());
    EXPECT_FALSE(form->Replace1->GetEnabled());
  });
}

TEST_F(KfRichFormTest, OptionsShapeTheBars) {
  struct Case {
    const char* name;
    // Options to take away from a set in which the tested ones are on, so each case shows the
    // effect of its own removal.
    TkfRichEditOptions remove;
    std::function<void(TkfRichEditForm*)> check;
  };
  const Case cases[] = {
      {"print and preview hidden", TkfRichEditOptions{reoShowPrint, reoShowPrintPreview},
       [](TkfRichEditForm* f) {
         EXPECT_EQ(f->Bevel1->GetLeft(), 32);
         EXPECT_FALSE(f->Bevel1->GetVisible());
         // With both print buttons gone the Find button moves left, to 5 pixels after the hidden
         // bevel at 32.
         EXPECT_EQ(f->FindButton->GetLeft(), 37);
         EXPECT_FALSE(f->Print1->GetVisible());
       }},
      {"raised buttons", TkfRichEditOptions{reoFlatButtons},
       [](TkfRichEditForm* f) {
         EXPECT_EQ(f->Toolbar->GetHeight(), 28);
         EXPECT_EQ(f->FormatBar->GetHeight(), 28);
         EXPECT_FALSE(f->BoldButton->GetFlat());
         EXPECT_FALSE(f->Bevel2->GetVisible());
       }},
      {"no justify", TkfRichEditOptions{reoShowJustifyButton},
       [](TkfRichEditForm* f) {
         EXPECT_FALSE(f->JustifyButton->GetVisible());
         // The position is laid out for 96 dots per inch and scaled: 485 at 96, and 485 * 144 / 96
         // = 727 at 144, the fraction dropped.
         EXPECT_EQ(f->Bevel4->GetLeft(), 485 * Screen->GetPixelsPerInch() / 96);
       }},
      {"no status bar or ruler", TkfRichEditOptions{reoShowStatusBar, reoShowRuler},
       [](TkfRichEditForm* f) {
         EXPECT_FALSE(f->StatusBar->GetVisible());
         EXPECT_FALSE(f->RulerPanel->GetVisible());
         EXPECT_FALSE(f->Ruler1->GetChecked());
         // The editor reaches down to the bottom.
         EXPECT_EQ(f->RichEdit1->GetTop() + f->RichEdit1->GetHeight(), f->GetClientHeight());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TkfCustomRichEdit* edit = Unbound();
    TkfRichEditOptions o = edit->GetEditorOptions();
    // Switched on explicitly, so the cases do not depend on the defaults of the control.
    o.Include(reoFlatButtons);
    o.Include(reoShowPrint);
    o.Include(reoShowPrintPreview);
    o.Include(reoShowJustifyButton);
    // Walks the options from reoShowLoad to reoNoConfirmation and drops those named in remove; an
    // option outside that range would not be taken out.
    for (int i = reoShowLoad; i <= reoNoConfirmation; ++i)
      if (c.remove.Contains(static_cast<TkfRichEditOption>(i))) o.Exclude(static_cast<TkfRichEditOption>(i));
    edit->SetEditorOptions(o);
    RunEditor(edit, c.check);
  }
}

TEST_F(KfRichFormTest, CaptionsHintsAndTheEmptyRedoCaption) {
  TkfCustomRichEdit* edit = Unbound();
  TkfRichEditOptions o = edit->GetEditorOptions();
  o.Include(reoShowHints);
  edit->SetEditorOptions(o);
  RunEditor(edit, [&](TkfRichEditForm* form) {
    EXPECT_EQ(form->Redo1->GetCaption(), u"&Redo");
    EXPECT_EQ(form->Insert1->GetCaption(), u"&Insert");
    EXPECT_EQ(form->PrintPreview1->GetCaption(), u"&Print Pre&view");
    // A hint has two parts: the text before the bar is the short one for the pop-up, the text
    // after it the long one, which is what the status bar shows below.
    EXPECT_EQ(form->BoldButton->GetHint(), u"Bold | Makes the selection bold (toggle)");
    EXPECT_EQ(form->Find1->GetHint(), form->FindButton->GetHint());
    EXPECT_EQ(form->Redo1->GetHint(), u"");
    // The long hint of what the mouse is over goes to the status bar.
    Application->SetHint(u"Makes the selection bold (toggle)");
    EXPECT_EQ(form->StatusBar->GetPanels()->Items(0)->GetText(), u"Makes the selection bold (toggle)");
  });
  EXPECT_FALSE(static_cast<bool>(Application->OnHint)) << "the hint handler went back";
}

TEST_F(KfRichFormTest, PrinterWidthEditing) {
  TkfCustomRichEdit* edit = Unbound();
  // Editing at printer width makes the window depend on the printer for its list of fonts, its
  // ruler and its line width, and the checks below take these in turn.
  edit->SetEditWidth(rewPrinterSize);
  edit->GetPrintMargins()->SetLeft(0.5);
  edit->GetPrintMargins()->SetRight(0.25);
  ASSERT_EQ(edit->EffectiveEditWidth(), rewPrinterSize) << "the PDF printer is always there";
  RunEditor(edit, [&](TkfRichEditForm* form) {
    TStrings* printerFonts = Printer()->GetFonts();
    TStrings* listed = form->FontNameCombo->GetItems();
    // An empty list would let the loop below pass without checking anything.
    EXPECT_GT(listed->GetCount(), 0);
    for (int i = 0; i < listed->GetCount(); ++i)
      EXPECT_GE(printerFonts->IndexOf(listed->Get(i)), 0) << StringToUtf8(listed->Get(i));
    // The ruler is as wide as the page.
    const int ppi = form->RichEdit1->GetScreenPixelsPerInch();
    EXPECT_EQ(form->RulerPanel->GetWidth(),
              static_cast<int>(kfPrintedPageWidthInches(form->RichEdit1) * ppi) + 12);
    // The printed text is the page less the side margins the editor took over.
    HDC dc = Printer()->GetHandle();
    // Physical width in device pixels divided by pixels per inch gives inches: 5100 at 600 is 8.5.
    // Less the margins of 0.5 and 0.25 that leaves 7.75 for the text.
    const double page = static_cast<double>(GetDeviceCaps(dc, PHYSICALWIDTH)) / GetDeviceCaps(dc, LOGPIXELSX);
    EXPECT_NEAR(kfPrintedPageWidthInches(form->RichEdit1), page - 0.75, 0.01);
    // The right mark can go as far as the ruler's right end with its middle, so its left edge
    // stops half its width before it.
    EXPECT_EQ(form->RulerPanel->RightDragButton->GetMaxValue(),
              form->RulerPanel->RulerRect.right - form->RulerPanel->RightDragButton->GetWidth() / 2);
  });
}

TEST_F(KfRichFormTest, FontCombosShowFacesAndSizesTheyDoNotList) {
  // RTF gives sizes in half points, so \fs26 is the 13 expected in the size combo. The face is one
  // that no font list holds, and the combo shows its name in red.
  TkfCustomRichEdit* edit = Unbound("{\\rtf1{\\fonttbl{\\f0 Keine Solche Schrift;}}\\f0\\fs26 Hallo}");
  RunEditor(edit, [&](TkfRichEditForm* form) {
    form->RichEdit1->SelectAll();
    form->UpdateControlStates();
    EXPECT_EQ(form->FontNameCombo->GetText(), u"Keine Solche Schrift");
    EXPECT_EQ(form->FontNameCombo->GetFont()->GetColor(), clRed);
    EXPECT_EQ(form->FontSizeCombo->GetText(), u"13");
    form->FontSizeCombo->SetText(u"18");
    form->FontSizeComboCloseUp(form->FontSizeCombo, true);
    EXPECT_EQ(form->RichEdit1->GetSelAttributes()->GetSize(), 18);
    // Text that is no number makes the close-up handler throw, and the selection keeps the 18
    // applied before.
    form->FontSizeCombo->SetText(u"groß");
    EXPECT_THROW(form->FontSizeComboCloseUp(form->FontSizeCombo, true), EConvertError);
    EXPECT_EQ(form->RichEdit1->GetSelAttributes()->GetSize(), 18);
  });
}

TEST_F(KfRichFormTest, AutomaticIsTheEditorsOwnColourAsOpened) {
  TkfCustomRichEdit* edit = Unbound();
  edit->GetFont()->SetColor(clNavy);
  RunEditor(edit, [&](TkfRichEditForm* form) {
    EXPECT_EQ(form->Automatic1->GetTag(), clNavy);
    // The window's font colour is changed after opening; Automatic must still give navy, which it
    // took into its tag when the window opened.
    form->RichEdit1->GetFont()->SetColor(clGreen);
    form->RichEdit1->SelectAll();
    form->Automatic1->Click();
    EXPECT_EQ(form->RichEdit1->GetSelAttributes()->GetColor(), clNavy);
  });
}

TEST_F(KfRichFormTest, SaveAsAsksBeforeOverwritingAndWritesPlainText) {
  TempDir temp;
  const String file = Utf8ToString((temp.Path() / "kfrichform-save.txt").string());
  struct Case {
    int filter;
    int overwrite;
    const char* content;
  };
  const Case cases[] = {
      {2, mrNo, "alt"},
      {2, mrCancel, "alt"},
      {2, mrYes, "Hallo Welt"},
      {1, mrYes, "{\\rtf"},
  };
  for (const Case& c : cases) {
    {
      // Each case starts with an existing file, so saving has to ask about overwriting, and a
      // leftover "alt" shows that nothing was written. The inner block closes the stream before
      // the editor gets to the file.
      std::ofstream out(StringToUtf8(file), std::ios::binary);
      out << "alt";
    }
    TkfCustomRichEdit* edit = Unbound();
    RunEditor(
        edit,
        [&](TkfRichEditForm* form) {
          form->SaveDialog1->SetFileName(file);
          // The chosen filter decides the format: 1 writes RTF, 2 writes plain text.
          form->SaveDialog1->SetFilterIndex(c.filter);
          form->SaveAs1->Click();
          // Saving as plain text must not leave the editor itself in plain text mode.
          EXPECT_FALSE(form->RichEdit1->GetPlainText());
        },
        {mrOk, c.overwrite});
    std::ifstream in(StringToUtf8(file), std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Searching backwards from position 0 finds the text only at the very start, so this is a test
    // for a prefix; what follows the prefix is left open.
    EXPECT_EQ(written.rfind(c.content, 0), 0u) << written;
  }
  DeleteFile(file);
}

// Editing that took away a page break the document came with: saving it
// asks first, and a "no" writes no file and keeps the window open.
TEST_F(KfRichFormTest, SavingAsksWhenEditingTookAwayAPageBreak) {
  TempDir temp;
  const String file = Utf8ToString((temp.Path() / "kfrichform-breaks.rtf").string());
  for (const int answer : {static_cast<int>(mrNo), static_cast<int>(mrYes)}) {
    SCOPED_TRACE(answer);
    // Without this the file of the first round would make the first save of the second round ask
    // about overwriting, and the replies would shift by one.
    DeleteFile(file);
    TkfCustomRichEdit* edit = Unbound("{\\rtf1 eins\\par\\page zwei\\par}");
    bool closes = false;
    RunEditor(
        edit,
        [&](TkfRichEditForm* form) {
          form->SaveDialog1->SetFileName(file);
          form->SaveDialog1->SetFilterIndex(1);
          form->SaveAs1->Click();  // nothing was taken away yet
          form->RichEdit1->SelectAll();
          // Replacing the whole selection takes the page break away with the old text, so from
          // here on saving has to ask.
          form->RichEdit1->SetSelText(u"neu");
          form->SaveAs1->Click();
          form->SaveExit1->Click();
          closes = form->GetModalResult() == mrOk;
        },
        {mrOk, mrOk, mrYes, answer, answer});
    EXPECT_EQ(closes, answer == mrYes);
    EXPECT_EQ(Asked.size(), 5u);
    EXPECT_EQ(std::count_if(Asked.begin(), Asked.end(), [](const String& t) { return t.find(u"page break") != String::npos; }), 2);
    std::ifstream in(StringToUtf8(file), std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // After a no the file still holds what the first save wrote, the text from before the edit.
    EXPECT_EQ(written.find("neu") != std::string::npos, answer == mrYes) << written;
  }
}

// The page setup of the editor window on an A4 document with 2 cm margins:
// what is chosen goes with Save and Exit into the control's print settings
// and into its document.
TEST_F(KfRichFormTest, PageSetupChangesTheDocumentSavedAndExited) {
  // A printer object of its own keeps the landscape setting away from the shared one; the last
  // line of the test puts the former back and deletes this one.
  TPrinter* previous = SetPrinter(new TPrinter);
  Printer()->SetPrinterIndex(Printer()->GetPrinters()->IndexOf(kPdfPrinterName));
  // Sizes are in twips, 1440 to the inch and about 567 to the centimetre: 11906 by 16838 is 21 by
  // 29.7 cm, and 1134 is 2 cm.
  const std::string a4 = "{\\rtf1\\paperw11906\\paperh16838\\margl1134\\margr1134\\margt1134\\margb1134 Angebot\\par}";
  TkfCustomRichEdit* edit = Unbound();
  edit->SetMeasurementUnits(muCentimeters);
  LoadRtf(edit, a4);
  edit->SetModified(false);
  String shownLeft;
  EXPECT_TRUE(RunEditor(edit, [&](TkfRichEditForm* form) {
    // Replaces the harness's answerer from inside the open editor, because the page setup must be
    // filled in rather than just answered. It finds that window by its LeftEdit and cancels any
    // other; Open clears the hook afterwards.
    SetModalAnswerer([&](const TModalRequest& r) {
      TWinControl* setup = FindControl(r.Window);
      auto* left = setup ? dynamic_cast<TEdit*>(setup->FindComponent(u"LeftEdit")) : nullptr;
      if (!left) return static_cast<int>(mrCancel);
      shownLeft = left->GetText();
      left->SetText(u"3");
      dynamic_cast<TRadioButton*>(setup->FindComponent(u"LandscapeRadio"))->SetChecked(true);
      return static_cast<int>(mrOk);
    });
    form->PageSetup1->Click();
    form->SaveExit1->Click();
  }));
  EXPECT_EQ(shownLeft, u"2");
  EXPECT_EQ(edit->GetPrintMargins()->GetLeft(), 3.0);
  EXPECT_EQ(edit->GetPrintOrientation(), poLandscape);
  const std::string written = edit->GetRTFText();
  // 3 cm is 1701 twips, the new left margin, while the other three keep their 1134. Landscape
  // swaps paper width and height and adds its own keyword.
  for (const char* part : {"\\paperw16838\\paperh11906\\margl1701\\margr1134\\margt1134\\margb1134\\landscape", "Angebot"})
    EXPECT_NE(written.find(part), std::string::npos) << part << "\n" << written;
  // SetPrinter hands back the printer it replaces, here the one made for this test.
  delete SetPrinter(previous);
}

// ---- ruler

TEST_F(KfRichFormTest, RulerMarksDraggedSetTheIndents) {
  struct Case {
    const char* name;
    int mark;  // 0 left, 1 right, 2 first line
    int eighths;  // of an inch to the right
  };
  const Case cases[] = {
      {"left mark one inch right", 0, 8},
      {"right mark across the left mark", 1, -400},
      {"first line mark half an inch", 2, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TkfCustomRichEdit* edit = Unbound();
    RunEditor(edit, [&](TkfRichEditForm* form) {
      TkfRulerPanel* ruler = form->RulerPanel;
      TkfTrackIcon* marks[] = {ruler->LeftDragButton, ruler->RightDragButton, ruler->FirstLineDragButton};
      TkfTrackIcon* m = marks[c.mark];
      // Eighths of an inch become pixels: at 96 per inch, 8 gives 96 and 4 gives 48, while -400
      // gives -4800, far past the left mark.
      const int dx = c.eighths * form->RichEdit1->GetScreenPixelsPerInch() / 8;
      ASSERT_TRUE(m->GetVisible());
      const TPoint press = m->ClientToScreen(TPoint{m->GetWidth() / 2, m->GetHeight() / 2});
      InjectMouseMove(press.x, press.y);
      Pump();
      InjectMouseButton(TMouseButtonId::Left, true, press.x, press.y);
      // The drag goes by way of the halfway point, and the end point is sent twice before the
      // button is released there.
      InjectMouseMove(press.x + dx / 2, press.y);
      InjectMouseMove(press.x + dx, press.y);
      InjectMouseMove(press.x + dx, press.y);
      InjectMouseButton(TMouseButtonId::Left, false, press.x + dx, press.y);
      Pump();
      int offset = 0, right = 0, start = 0;
      // The indents come back in twips: start is that of the first line, offset that of the other
      // lines measured from the first, and right that of the right side.
      form->RichEdit1->GetParaIndent(offset, right, start);
      switch (c.mark) {
        case 0:
          // One inch is 1440 twips. The tolerance of 60 is 4 pixels at 96 per inch, where a pixel
          // is 15 twips.
          EXPECT_NEAR(offset + start, 1440, 60) << "the left edge of the paragraph";
          EXPECT_EQ(start, 0);
          break;
        case 1:
          // Dragged far past the left mark, the right mark stops about 48 pixels to the right of
          // it, so the two cannot cross.
          EXPECT_NEAR(ruler->RightDragButton->GetLeft(), ruler->LeftDragButton->GetLeft() + 48, 2);
          EXPECT_GT(right, 0);
          break;
        default:
          // Half an inch is 720 twips. The other lines are measured from the first, so their
          // offset has to become -720 to keep them at 0.
          EXPECT_NEAR(start, 720, 60) << "the first line";
          EXPECT_NEAR(offset, -720, 60) << "the other lines stay";
          break;
      }
    });
  }
}

TEST_F(KfRichFormTest, RulerScaleInInchesAndCentimetres) {
  struct Case {
    TkfMeasurementUnits units;
    int ticks, longer;
  };
  const Case cases[] = {{muInches, 7, 4}, {muCentimeters, 3, 2}};
  for (const Case& c : cases) {
    TkfCustomRichEdit* edit = Unbound();
    edit->SetMeasurementUnits(c.units);
    RunEditor(edit, [&](TkfRichEditForm* form) {
      TkfRulerPanel* ruler = form->RulerPanel;
      TBitmap bitmap;
      bitmap.SetSize(ruler->GetWidth(), ruler->GetHeight());
      ruler->PaintTo(bitmap.GetCanvas()->GetHandle(), 0, 0);
      const TRect& r = ruler->RulerRect;
      const double ppi = form->RichEdit1->GetScreenPixelsPerInch();
      // Pixels for one unit: 96 for an inch, and 96 / 2.537, about 37.8, for a centimetre.
      const double ppu = c.units == muInches ? ppi : ppi / 2.537;
      // Black ticks between 0 and 1 along the row all of them reach.
      int ticks = 0, longer = 0;
      // Starts and ends inside the unit, so the marks at 0 and 1 themselves are not counted.
      for (int x = r.left + 1; x < r.left + static_cast<int>(ppu) - 1; ++x) {
        if (bitmap.GetCanvas()->GetPixel(x, r.bottom - 8) != clBlack) continue;
        ++ticks;
        // The upper row is reached by the longer ticks alone, and the number of the last one is
        // kept: the 4th of 7 in an inch divided into eighths, the 2nd of 3 in a centimetre divided
        // into quarters, the middle in both.
        if (bitmap.GetCanvas()->GetPixel(x, r.top + 7) == clBlack) longer = ticks;
      }
      EXPECT_EQ(ticks, c.ticks);
      EXPECT_EQ(longer, c.longer);
    });
  }
}

}  // namespace

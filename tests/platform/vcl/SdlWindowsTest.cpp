// Every kind of top-level window the controls make, on the SDL back end and a
// virtual X server, worked by real pointer and keyboard input: each appears on
// the screen, takes its input and goes away.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <csignal>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/Lists.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/RichEdit.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/DisplayBackend.h"
#include "platform/win/QuitSignals.h"
#include "platform/win/SdlX11Keyboard.h"
#include "platform/win/WinUser.h"
#include "tests/platform/vcl/VclTestSupport.h"
#include "tests/support/VirtualDisplay.h"

namespace {

// The screen's 0xRRGGBB of a colour.
std::uint32_t RgbSdlWindows(TColor color) {
  const auto c = static_cast<std::uint32_t>(ColorToRGB(color));
  return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

constexpr TColor kFormColor = clTeal;

class SdlWindows : public SdlDisplayTest {
 protected:
  // A shown form with its client area at (100, 100) of the screen, 320 x 200.
  static std::unique_ptr<TForm> ShownForm(TXUser& user, TBorderStyle border = bsNone, TFormStyle style = fsNormal) {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(border);
    form->SetFormStyle(style);
    form->SetCaption(u"Formular");
    form->SetColor(kFormColor);
    form->SetClientWidth(320);
    form->SetClientHeight(200);
    const TPoint origin = form->ClientToScreen(TPoint{0, 0});
    form->SetBounds(form->GetLeft() + 100 - origin.x, form->GetTop() + 100 - origin.y, form->GetWidth(),
                    form->GetHeight());
    form->Show();
    EXPECT_TRUE(PumpUntil([&] { return user.Pixel(400, 280) == RgbSdlWindows(kFormColor); })) << "the form appears";
    return form;
  }

  static TPoint Centre(TControl* control) {
    return control->ClientToScreen(TPoint{control->GetWidth() / 2, control->GetHeight() / 2});
  }
};

TEST_F(SdlWindows, FormsOfEveryKindTakeClicksAndKeysAndGoAway) {
  RunOnSdlDisplay([](TXUser& user) {
    struct Kind {
      const char* what;
      TBorderStyle border;
      TFormStyle style;
    };
    const Kind kinds[] = {
        {"a framed form", bsSingle, fsNormal},
        {"a tool window", bsToolWindow, fsNormal},
        {"a dialog that stays on top", bsDialog, fsStayOnTop},
        {"a form without a frame", bsNone, fsNormal},
    };
    for (const Kind& kind : kinds) {
      SCOPED_TRACE(kind.what);
      auto form = ShownForm(user, kind.border, kind.style);
      auto* edit = PutOn<TEdit>(form.get(), 20, 20, 150, 24);
      auto* button = PutOn<TButton>(form.get(), 20, 80, 100, 30);
      int clicks = 0;
      button->OnClick = [&](TObject*) { ++clicks; };

      const TPoint b = Centre(button);
      user.Click(b.x, b.y);
      EXPECT_TRUE(PumpUntil([&] { return clicks == 1; })) << "the click reached the button";

      const TPoint e = Centre(edit);
      user.Click(e.x, e.y);
      ASSERT_TRUE(PumpUntil([&] { return edit->Focused(); })) << "the click focused the edit";
      user.Type("abc");
      EXPECT_TRUE(PumpUntil([&] { return edit->GetText() == u"abc"; })) << "the keys reached the edit";

      form.reset();
      EXPECT_TRUE(PumpUntil([&] { return user.Pixel(400, 280) != RgbSdlWindows(kFormColor); })) << "the form went away";
    }
  });
}

TEST_F(SdlWindows, AComboBoxListOpensOnAClickAndTheMousePicksAnItem) {
  RunOnSdlDisplay([](TXUser& user) {
    auto form = ShownForm(user);
    auto* combo = PutOn<TComboBox>(form.get(), 20, 20, 150, 21);
    combo->SetStyle(csDropDownList);
    for (const Char* item : {u"MYSQL", u"MSSQL", u"ORACLE"}) combo->GetItems()->Add(item);
    int selects = 0;
    combo->OnSelect = [&](TObject*) { ++selects; };

    // The arrow button at the right end of the combo box.
    const TPoint arrow = combo->ClientToScreen(TPoint{combo->GetWidth() - 8, combo->GetHeight() / 2});
    user.Click(arrow.x, arrow.y);
    ASSERT_TRUE(PumpUntil([&] { return combo->GetDroppedDown(); })) << "the click opened the list";
    TCustomListBox* list = combo->GetListControl();
    ASSERT_NE(list, nullptr);
    // A point of the list's last item beyond its text, over the form before.
    const TRect last = list->ItemRect(2);
    const TPoint blank = list->ClientToScreen(TPoint{last.right - 8, (last.top + last.bottom) / 2});
    ASSERT_TRUE(PumpUntil([&] { return user.Pixel(blank.x, blank.y) == RgbSdlWindows(clWindow); }))
        << "the list appears on the screen";

    const TRect second = list->ItemRect(1);
    const TPoint pick = list->ClientToScreen(TPoint{second.left + 20, (second.top + second.bottom) / 2});
    user.Click(pick.x, pick.y);
    ASSERT_TRUE(PumpUntil([&] { return combo->GetItemIndex() == 1; })) << "the click on the list picked the item";
    EXPECT_EQ(combo->GetText(), u"MSSQL");
    EXPECT_EQ(selects, 1);
    EXPECT_FALSE(combo->GetDroppedDown());
    EXPECT_TRUE(PumpUntil([&] { return user.Pixel(blank.x, blank.y) == RgbSdlWindows(kFormColor); }))
        << "the list went away";
    // The list had the keyboard for a moment (a bare X server gives it to
    // every window shown); it is back with the form.
    user.PressKey(XK_Down);
    EXPECT_TRUE(PumpUntil([&] { return combo->GetItemIndex() == 2; })) << "keys reach the combo box again";
  });
}

TEST_F(SdlWindows, APopupMenuTakesTheClickOnAnItem) {
  RunOnSdlDisplay([](TXUser& user) {
    auto form = ShownForm(user);
    auto* menu = new TPopupMenu(form.get());
    String clicked;
    for (const Char* caption : {u"Eins", u"Zwei"}) {
      auto* item = new TMenuItem(menu);
      item->SetCaption(caption);
      item->OnClick = [&clicked, item](TObject*) { clicked = item->GetCaption(); };
      menu->GetItems()->Add(item);
    }
    const TPoint at = form->ClientToScreen(TPoint{40, 30});
    const HWND formWnd = form->GetHandle();
    const int x = at.x + 30;

    // The menu's loop holds this thread: the user works from another one.
    std::thread person([&, display = user.DisplayName()] {
      TXUser hand(display);
      if (!hand.WaitWhilePixel(x, at.y + 10, RgbSdlWindows(kFormColor))) {
        ADD_FAILURE() << "the menu did not appear";
        PostMessage(formWnd, WM_CANCELMODE, 0, 0);
        return;
      }
      // Two items of one height: the second is the lower half of the menu.
      int bottom = at.y + 10;
      while (bottom < at.y + 300 && hand.Pixel(x, bottom) != RgbSdlWindows(kFormColor)) ++bottom;
      hand.Click(x, at.y + (bottom - at.y) * 3 / 4);
    });
    menu->Popup(at.x, at.y);
    person.join();
    EXPECT_EQ(clicked, u"Zwei");
    EXPECT_TRUE(PumpUntil([&] { return user.Pixel(x, at.y + 10) == RgbSdlWindows(kFormColor); })) << "the menu went away";
  });
}

// Menus by keyboard, on the layouts users type with: Shift+F10 and the menu
// key open an edit's popup menu, F10 and Alt+letter the form's menu bar, and
// an open menu's hot keys are the characters the layout writes (ä, ж).
TEST_F(SdlWindows, MenusOpenByKeyboardAndTakeTheLayoutsCharactersAsHotKeys) {
  RunOnSdlDisplay([](TXUser& user) {
    auto form = ShownForm(user);
    String clicked;
    auto addItems = [&](TMenuItem* parent, std::initializer_list<const Char*> captions) {
      for (const Char* caption : captions) {
        auto* item = new TMenuItem(form.get());
        item->SetCaption(caption);
        item->OnClick = [&clicked, item](TObject*) {
          if (item->Count() == 0) clicked = item->GetCaption();
        };
        parent->Add(item);
      }
    };
    auto* popup = new TPopupMenu(form.get());
    addItems(popup->GetItems(), {u"&Apfel", u"&Ärger", u"&Жёлтый"});
    auto* mainMenu = new TMainMenu(form.get());
    addItems(mainMenu->GetItems(), {u"&Datei", u"&Bearbeiten"});
    addItems(mainMenu->GetItems()->Items(0), {u"&Neu", u"&Öffnen"});
    addItems(mainMenu->GetItems()->Items(1), {u"&Kopieren", u"&Suchen"});
    auto* bar = PutOn<TMenuBar>(form.get(), 0, 0, 320, 20);
    bar->SetMenu(mainMenu);
    auto* edit = PutOn<TEdit>(form.get(), 20, 60, 150, 24);
    edit->SetPopupMenu(popup);
    const TPoint inEdit = Centre(edit);
    user.Click(inEdit.x, inEdit.y);
    ASSERT_TRUE(PumpUntil([&] { return edit->Focused(); })) << "the edit has the keyboard";
    const int shown = user.ShownWindows();

    struct Case {
      const char* layout;
      std::vector<unsigned long> held;  // pressed before the key, released after it
      unsigned long opener;
      unsigned long hotKey;
      const Char* chosen;
    } const cases[] = {
        {"us", {XK_Shift_L}, XK_F10, XK_a, u"&Apfel"},
        {"de", {XK_Shift_L}, XK_F10, XK_adiaeresis, u"&Ärger"},
        {"ru", {}, XK_Menu, XK_Cyrillic_zhe, u"&Жёлтый"},
        {"us", {}, XK_F10, XK_n, u"&Neu"},
        {"us", {XK_Alt_L}, XK_b, XK_k, u"&Kopieren"},
        {"de", {XK_Alt_L}, XK_d, XK_odiaeresis, u"&Öffnen"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(StringToUtf8(c.chosen) + " on " + c.layout);
      ASSERT_TRUE(user.SetLayout(c.layout));
      clicked.clear();
      // The menu's loop holds this thread: the user works from another one.
      std::thread person([&, display = user.DisplayName()] {
        TXUser hand(display);
        for (unsigned long k : c.held) hand.Key(k, true);
        hand.PressKey(c.opener);
        for (auto k = c.held.rbegin(); k != c.held.rend(); ++k) hand.Key(*k, false);
        if (!hand.WaitForShownWindows(shown + 1)) {
          ADD_FAILURE() << "no menu opened";
          return;
        }
        hand.PressKey(c.hotKey);
      });
      EXPECT_TRUE(PumpUntil([&] { return !clicked.empty(); })) << "no item was chosen";
      person.join();
      EXPECT_EQ(clicked, c.chosen);
      EXPECT_TRUE(PumpUntil([&] { return user.ShownWindows() == shown; })) << "the menu went away";
      EXPECT_EQ(edit->GetText(), u"") << "a key of the menu wrote into the edit";
    }
    ASSERT_TRUE(user.SetLayout("us"));
  });
}

// Text typed as users and their tools type it lands in edits as typed:
// AltGr letters of the Polish layout, and characters a typing tool sends
// through one remapped spare key, in an edit and a rich edit.
TEST_F(SdlWindows, AltGrLettersAndCharactersOfARemappedKeyLandInEditsAsTyped) {
  RunOnSdlDisplay([](TXUser& user) {
    ASSERT_TRUE(user.SetLayout("pl"));
    auto form = ShownForm(user);
    auto* edit = PutOn<TEdit>(form.get(), 20, 20, 250, 24);
    auto* rich = PutOn<TRichEdit>(form.get(), 20, 60, 250, 100);
    const orv::detail::TX11Keyboard* keyboard = orv::detail::DisplayX11Keyboard();
    ASSERT_NE(keyboard, nullptr);
    constexpr unsigned kRightAlt = 108;  // <RALT> on the server's keyboard
    for (TWinControl* control : std::initializer_list<TWinControl*>{edit, rich}) {
      SCOPED_TRACE(StringToUtf8(control->ClassName()));
      const TPoint at = Centre(control);
      user.Click(at.x, at.y);
      ASSERT_TRUE(PumpUntil([&] { return control->Focused(); }));
      user.Type("pan ");
      for (unsigned long key : {XK_l, XK_o}) {
        user.KeyByCode(kRightAlt, true);
        user.PressKey(key);
        user.KeyByCode(kRightAlt, false);
      }
      const unsigned long before = keyboard->ChangesRead();
      unsigned long changes = 0;
      // The typist waits only for the program's keyboard to have seen each change.
      user.TypeThroughOneSpareKey(" Zażółć Съешь", [&] {
        changes += changes ? 2 : 1;
        EXPECT_TRUE(WaitUntil([&] { return keyboard->ChangesRead() >= before + changes; }));
      });
      const String typed = u"pan łó Zażółć Съешь";
      EXPECT_TRUE(PumpUntil([&] { return control->GetText().size() >= typed.size(); }));
      EXPECT_EQ(StringToUtf8(control->GetText()), StringToUtf8(typed));
    }
  });
}

// Alt+N answers "Nein" in a message box on the layouts where right Alt
// writes letters: left Alt stays the key of the buttons' hot keys.
TEST_F(SdlWindows, AltNAnswersNoInAMessageBoxOnLayoutsWithAltGr) {
  RunOnSdlDisplay([](TXUser& user) {
    auto form = ShownForm(user, bsSingle);
    const int shown = user.ShownWindows();
    for (const char* layout : {"de", "pl"}) {
      SCOPED_TRACE(layout);
      ASSERT_TRUE(user.SetLayout(layout));
      std::thread person([&, display = user.DisplayName()] {
        TXUser hand(display);
        if (!hand.WaitForShownWindows(shown + 1)) {
          ADD_FAILURE() << "the message box did not appear";
          return;
        }
        hand.Key(XK_Alt_L, true);
        hand.PressKey(XK_n);
        hand.Key(XK_Alt_L, false);
      });
      const int answer = MessageDlg(u"Änderungen speichern?", mtConfirmation, mbYesNo);
      person.join();
      EXPECT_EQ(answer, mrNo);
      EXPECT_TRUE(PumpUntil([&] { return user.ShownWindows() == shown; })) << "the message box went away";
    }
    ASSERT_TRUE(user.SetLayout("us"));
  });
}

TEST_F(SdlWindows, AHintAppearsOverAControlAndGoesAwayWithThePointer) {
  RunOnSdlDisplay([](TXUser& user) {
    auto form = ShownForm(user);
    auto* button = PutOn<TButton>(form.get(), 20, 20, 100, 30);
    button->SetHint(u"Verbindung testen");
    button->SetShowHint(true);

    const TPoint over = Centre(button);
    user.MoveTo(over.x, over.y);
    // The hint shows below the pointer; this point lies inside its frame, before its text.
    const int hx = over.x + 2;
    const int hy = over.y + 22;
    ASSERT_TRUE(PumpUntil([&] { return user.Pixel(hx, hy) == RgbSdlWindows(clInfoBk); })) << "the hint appears";

    user.MoveTo(400, 270);
    EXPECT_TRUE(PumpUntil([&] { return user.Pixel(hx, hy) == RgbSdlWindows(kFormColor); })) << "the hint went away";
  });
}

TEST_F(SdlWindows, AModalDialogTakesKeysTypedAsItAppearsInItsFirstEdit) {
  RunOnSdlDisplay([](TXUser& user) {
    // The owner has the keyboard, the pointer rests over it: nobody clicks into the dialog.
    auto owner = ShownForm(user, bsSingle);
    auto* ownerEdit = PutOn<TEdit>(owner.get(), 20, 20, 150, 24);
    ownerEdit->SetFocus();
    user.MoveTo(300, 250);

    auto dialog = std::make_unique<TForm>(nullptr);
    dialog->SetBorderStyle(bsDialog);
    dialog->SetCaption(u"Anmeldung");
    dialog->SetPosition(poDesigned);
    dialog->SetBounds(600, 400, 280, 160);
    dialog->SetColor(clLime);
    auto* password = PutOn<TEdit>(dialog.get(), 20, 50, 150, 24);
    auto* name = PutOn<TEdit>(dialog.get(), 20, 15, 150, 24);
    name->SetTabOrder(0);
    auto* ok = PutOn<TButton>(dialog.get(), 20, 90, 100, 30);
    ok->SetDefault(true);
    ok->SetModalResult(mrOk);
    dialog->HandleNeeded();
    const TPoint inside = dialog->ClientToScreen(TPoint{250, 8});
    const HWND dialogWnd = dialog->GetHandle();

    std::thread person([&, display = user.DisplayName()] {
      TXUser hand(display);
      if (!hand.WaitForPixel(inside.x, inside.y, RgbSdlWindows(clLime))) {
        ADD_FAILURE() << "the dialog did not appear";
        PostMessage(dialogWnd, WM_CLOSE, 0, 0);
        return;
      }
      hand.Type("anna");
      hand.PressKey(XK_Return);
    });
    const TModalResult result = dialog->ShowModal();
    person.join();
    EXPECT_EQ(result, mrOk) << "Enter reached the dialog";
    EXPECT_EQ(name->GetText(), u"anna") << "the keys landed in the first edit";
    EXPECT_EQ(password->GetText(), u"");
    EXPECT_EQ(ownerEdit->GetText(), u"");
  });
}

TEST_F(SdlWindows, AModalDialogTakesAClickClosesAndItsOwnerHasTheKeyboardAgain) {
  RunOnSdlDisplay([](TXUser& user) {
    auto owner = ShownForm(user, bsSingle);
    auto* edit = PutOn<TEdit>(owner.get(), 20, 20, 150, 24);
    edit->SetFocus();

    // The dialog lies away from its owner: after the click on its button the
    // pointer rests over no window of the program.
    auto dialog = std::make_unique<TForm>(nullptr);
    dialog->SetBorderStyle(bsDialog);
    dialog->SetCaption(u"Frage");
    dialog->SetPosition(poDesigned);
    dialog->SetBounds(700, 500, 240, 140);
    dialog->SetColor(clLime);
    auto* ok = PutOn<TButton>(dialog.get(), 70, 50, 100, 30);
    ok->SetCaption(u"OK");
    ok->SetModalResult(mrOk);
    dialog->HandleNeeded();
    const TPoint press = Centre(ok);
    const TPoint inside = dialog->ClientToScreen(TPoint{8, 8});
    const HWND dialogWnd = dialog->GetHandle();

    // The modal loop holds this thread: the user works from another one.
    std::thread person([&, display = user.DisplayName()] {
      TXUser hand(display);
      if (!hand.WaitForPixel(inside.x, inside.y, RgbSdlWindows(clLime))) {
        ADD_FAILURE() << "the dialog did not appear";
        PostMessage(dialogWnd, WM_CLOSE, 0, 0);
        return;
      }
      // The desktop hands the keyboard to the disabled owner: the dialog stays active.
      hand.FocusWindowAt(300, 250);
      hand.Click(press.x, press.y);
    });
    bool deactivatedWhileModal = false;
    dialog->OnDeactivate = [&](TObject*) {
      deactivatedWhileModal = deactivatedWhileModal || dialog->GetFormState().Contains(fsModal);
    };
    const TModalResult result = dialog->ShowModal();
    person.join();
    EXPECT_EQ(result, mrOk);
    EXPECT_FALSE(deactivatedWhileModal);
    EXPECT_TRUE(PumpUntil([&] { return user.Pixel(inside.x, inside.y) != RgbSdlWindows(clLime); })) << "the dialog went away";

    EXPECT_EQ(GetActiveWindow(), owner->GetHandle());
    user.Type("xy");
    EXPECT_TRUE(PumpUntil([&] { return edit->GetText() == u"xy"; }))
        << "keys typed after the dialog closed reach the owner's edit";
  });
}

TEST_F(SdlWindows, TwoFormsShownAtOnceOnABareServerSettleWithTheKeyboardOnTheLast) {
  RunOnSdlDisplay([](TXUser& user) {
    auto form = [](int left, TColor color) {
      auto f = std::make_unique<TForm>(nullptr);
      f->SetBorderStyle(bsNone);
      f->SetColor(color);
      f->SetBounds(left, 100, 300, 200);
      return f;
    };
    auto first = form(100, kFormColor);
    auto second = form(500, clLime);
    auto* edit = PutOn<TEdit>(second.get(), 20, 20, 150, 24);
    // No message between the two: the desktop's focus events for both come late.
    first->Show();
    second->Show();
    EXPECT_TRUE(PumpUntil([&] { return user.Pixel(250, 250) == RgbSdlWindows(kFormColor) && user.Pixel(650, 250) == RgbSdlWindows(clLime); }))
        << "both forms appear";
    // Processing the messages comes back, again and again, and nothing keeps
    // asking for the keyboard.
    for (int i = 0; i < 30; ++i) {
      Application->ProcessMessages();
      DisplayBackend().WaitEvents(kXWaitStepMs);
    }
    EXPECT_EQ(GetActiveWindow(), second->GetHandle());
    edit->SetFocus();
    user.Type("ab");
    EXPECT_TRUE(PumpUntil([&] { return edit->GetText() == u"ab"; })) << "the keys reach the form shown last";
  });
}

TEST_F(SdlWindows, SigtermAndSigintCloseTheMainFormAsItsCloseBoxDoesAndTheProgramEnds) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
    const auto oldHandler = std::signal(signal, SIG_DFL);
    RunOnSdlDisplay([signal](TXUser& user) {
      // As the program does before its display opens.
      CatchQuitSignals();
      TCustomForm* main = nullptr;
      Application->CreateForm(TForm::StaticClass(), main);
      main->SetBorderStyle(bsSingle);
      main->SetColor(kFormColor);
      main->SetBounds(100, 100, 320, 200);
      main->Show();
      EXPECT_TRUE(PumpUntil([&] { return user.Pixel(260, 200) == RgbSdlWindows(kFormColor); })) << "the main form appears";
      bool asked = false, closed = false;
      main->OnCloseQuery = [&](TObject*, bool&) { asked = true; };
      main->OnClose = [&](TObject*, TCloseAction&) { closed = true; };
      std::raise(signal);
      // The program's loop: it ends, or the scenario runs out of time.
      Application->Run();
      EXPECT_TRUE(asked);
      EXPECT_TRUE(closed);
      EXPECT_TRUE(Application->GetTerminated());
    });
    std::signal(signal, oldHandler);
  }
}

TEST_F(SdlWindows, AnInputQueryTakesTypedTextAndEnter) {
  RunOnSdlDisplay([](TXUser& user) {
    // The query stands in the middle of the screen.
    const TPoint middle{Screen->GetWidth() / 2, Screen->GetHeight() / 2};
    const std::uint32_t before = user.Pixel(middle.x, middle.y);
    std::thread person([&, display = user.DisplayName()] {
      TXUser hand(display);
      if (!hand.WaitWhilePixel(middle.x, middle.y, before)) ADD_FAILURE() << "the query did not appear";
      hand.FocusWindowAt(middle.x, middle.y);
      // The start text is selected: the typed text takes its place.
      hand.Type("zweitausend");
      hand.PressKey(XK_Return);
    });
    String value = u"1999";
    const bool ok = InputQuery(u"Jahr", u"Jahr eingeben:", value);
    person.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(value, u"zweitausend");
  });
}

}  // namespace

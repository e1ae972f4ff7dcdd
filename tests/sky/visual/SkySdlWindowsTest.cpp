// The SKY top-level windows on the SDL back end and a virtual X server,
// worked by real pointer and keyboard input: the Metro form moved and sized
// by drags on its band and edge, the message and task dialogs answered, the
// key hint window shown beside its button.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "platform/vcl/DateTimePicker.h"
#include "platform/vcl/ExtCtrlsTimer.h"
#include "sky/visual/SkyGlowButton.h"
#include "sky/visual/SkyMetroDlgs.h"
#include "sky/visual/SkyMetroForm.h"
#include "sky/visual/SkyMetroTaskDialog.h"
#include "tests/platform/vcl/VclTestSupport.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/support/Services.h"

namespace {

std::uint32_t RgbSdlWindows(TColor color) {
  const auto c = static_cast<std::uint32_t>(ColorToRGB(color));
  return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

constexpr TColor kBack = 0x30A050;  // the Metro forms' background here

using SkySdlWindows = SdlDisplayTest;

TColorTones Tones() {
  TColorTones tones;
  InitDefaultColorTones(tones);
  tones.Background.BrushColor = kBack;
  return tones;
}

// A drag from a to b in small steps, as a hand does.
void Drag(TXUser& user, TPoint a, TPoint b) {
  user.MoveTo(a.x, a.y);
  user.Button(1, true);
  for (int i = 1; i <= 8; ++i) {
    user.MoveTo(a.x + (b.x - a.x) * i / 8, a.y + (b.y - a.y) * i / 8);
    PumpUntil([] { return true; });
  }
  user.Button(1, false);
}

TEST_F(SkySdlWindows, MetroFormMovedAndSizedByItsBandAndEdge) {
  RunOnSdlDisplay([](TXUser& user) {
    auto form = std::make_unique<TSkyMetroForm>(nullptr);
    form->SetColorTones(Tones());
    form->SetText(u"Metro");
    form->SetBounds(100, 100, 400, 300);
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return user.Pixel(300, 250) == RgbSdlWindows(kBack); })) << "the form appears, borderless";
    EXPECT_NE(user.Pixel(99, 250), RgbSdlWindows(kBack)) << "no frame around it";

    Drag(user, {150, 112}, {250, 162});
    EXPECT_TRUE(PumpUntil([&] { return form->GetLeft() == 200 && form->GetTop() == 150; }))
        << "moved to " << form->GetLeft() << "," << form->GetTop();
    EXPECT_TRUE(PumpUntil([&] { return user.Pixel(590, 400) == RgbSdlWindows(kBack); })) << "shown where it went";

    // The right edge: 3 pixels inside it.
    Drag(user, {200 + 398, 300}, {200 + 458, 300});
    EXPECT_TRUE(PumpUntil([&] { return form->GetWidth() == 460; })) << "sized to " << form->GetWidth();
    EXPECT_TRUE(PumpUntil([&] { return user.Pixel(200 + 450, 400) == RgbSdlWindows(kBack); }));
  });
}

// A drag that a desktop window manager follows: the press travels through
// the program to the manager, which takes the pointer; the way is given only
// then, so that no step reaches the program instead of the manager.
void DragUnderWindowManager(TXUser& user, TPoint a, TPoint b) {
  user.MoveTo(a.x, a.y);
  TXPointerGrabWatch watch(user.DisplayName());
  user.Button(1, true);
  EXPECT_TRUE(PumpUntil([&] { return watch.Grabbed(); })) << "the window manager took the pointer";
  for (int i = 1; i <= 8; ++i) user.MoveTo(a.x + (b.x - a.x) * i / 8, a.y + (b.y - a.y) * i / 8);
  user.Button(1, false);
}

TEST_F(SkySdlWindows, MetroFormMovedAndSizedByTheDesktopWindowManager) {
  if (WindowManagerPath().empty()) ORV_SKIP_WITHOUT_TOOL() << "no window manager installed (openbox)";
  RunOnSdlDisplay(
      [](TXUser& user) {
        auto form = std::make_unique<TSkyMetroForm>(nullptr);
        form->SetColorTones(Tones());
        form->SetText(u"Metro");
        form->SetBounds(100, 100, 400, 300);
        // Presses that reach the form's own window manager: none, the desktop's takes them.
        int ownPresses = 0;
        const TWndMethod inherited = form->GetWindowProc();
        form->SetWindowProc([&](TMessage& m) {
          if (m.Msg == WM_NCLBUTTONDOWN || m.Msg == WM_LBUTTONDOWN) ++ownPresses;
          inherited(m);
        });
        form->Show();
        // The desktop may place it elsewhere; the form hears where.
        ASSERT_TRUE(PumpUntil([&] {
          return user.Pixel(form->GetLeft() + 200, form->GetTop() + 150) == RgbSdlWindows(kBack);
        })) << "the form appears";
        const int left = form->GetLeft(), top = form->GetTop();
        EXPECT_NE(user.Pixel(left - 1, top + 150), RgbSdlWindows(kBack)) << "borderless under the desktop's manager too";

        DragUnderWindowManager(user, {left + 50, top + 12}, {left + 150, top + 62});
        EXPECT_TRUE(PumpUntil([&] { return form->GetLeft() == left + 100 && form->GetTop() == top + 50; }))
            << "moved to " << form->GetLeft() << "," << form->GetTop() << " from " << left << "," << top;
        EXPECT_TRUE(PumpUntil([&] { return user.Pixel(left + 100 + 390, top + 50 + 290) == RgbSdlWindows(kBack); }))
            << "shown where it went";

        // The right edge: 3 pixels inside it.
        const int x = form->GetLeft() + 398, y = form->GetTop() + 150;
        DragUnderWindowManager(user, {x, y}, {x + 60, y});
        EXPECT_TRUE(PumpUntil([&] { return form->GetWidth() == 460; })) << "sized to " << form->GetWidth();
        EXPECT_TRUE(PumpUntil([&] { return user.Pixel(form->GetLeft() + 450, form->GetTop() + 150) == RgbSdlWindows(kBack); }));
        EXPECT_EQ(ownPresses, 0) << "the program's own move-size loop took a press";
        form->SetWindowProc(inherited);
      },
      TXDesktop::WithWindowManager);
}

TEST_F(SkySdlWindows, MessageAndTaskDialogsAnsweredByHand) {
  RunOnSdlDisplay([](TXUser& user) {
    MetroFormTones() = Tones();
    // Where the dialog will stand: a point of its padding, left of the text.
    std::unique_ptr<TSkyMetroForm> probe(CreateMetroMessageDialog(u"Weiter mit <b>Speichern</b>?", mtConfirmation,
                                                                  (1u << mbYes) | (1u << mbNo), 0));
    const TPoint pad{probe->GetLeft() + 8, probe->GetTop() + probe->GetHeight() - 6};
    probe.reset();
    // The message dialog: Escape answers with its cancel button.
    std::thread person([pad, display = user.DisplayName()] {
      TXUser hand(display);
      if (!hand.WaitForPixel(pad.x, pad.y, RgbSdlWindows(kBack))) ADD_FAILURE() << "the dialog did not appear";
      hand.FocusWindowAt(pad.x, pad.y);
      hand.PressKey(XK_Escape);
    });
    const int result = MetroMessageDlg(u"Weiter mit <b>Speichern</b>?", mtConfirmation, mbYesNo, 0);
    person.join();
    EXPECT_EQ(result, mrNo);

    // The task dialog: a click on the Yes button.
    TSkyMetroTaskDialog dialog(nullptr);
    dialog.SetInstruction(u"Datenbank anlegen?");
    dialog.SetCommonButtons(TCommonButtons{cbYes, cbNo});
    std::atomic<int> yesX{0}, yesY{0};
    std::atomic<std::uint32_t> before{0};
    dialog.OnDialogCreated = [&](TObject*) {
      auto* b = dynamic_cast<TControl*>(dialog.GetDialogForm()->FindComponent(u"Yes"));
      const TPoint at = b->ClientToScreen(TPoint{b->GetWidth() / 2, b->GetHeight() / 2});
      // Read before the dialog reaches the screen: the clicker cannot be late for it.
      before = user.Pixel(at.x - 20, at.y);
      yesY = at.y;
      yesX = at.x;
    };
    std::thread clicker([&, display = user.DisplayName()] {
      TXUser hand(display);
      // The dialog is shown once its Yes button's spot changes colour.
      WaitUntil([&] { return yesX != 0; });
      const TPoint yes{yesX, yesY};
      if (!hand.WaitWhilePixel(yes.x - 20, yes.y, before)) ADD_FAILURE() << "the task dialog did not appear";
      hand.Click(yes.x, yes.y);
    });
    const int answer = dialog.Execute();
    clicker.join();
    EXPECT_EQ(answer, mrYes);
  });
}

// A message dialog run while a person at the real keyboard and mouse does
// `act` once the dialog shows; the dialog's result.
int MessageDlgByHand(TXUser& user, const String& text, UINT buttons,
                     const std::function<void(TXUser& hand, TSkyMetroForm& probe)>& act) {
  // Where the dialog will stand (its layout does not change between runs):
  // a point of its padding, left of the buttons.
  std::unique_ptr<TSkyMetroForm> probe(CreateMetroMessageDialog(text, mtWarning, buttons, 0));
  const TPoint pad{probe->GetLeft() + 8, probe->GetTop() + probe->GetHeight() - 6};
  std::thread person([&, pad, display = user.DisplayName()] {
    TXUser hand(display);
    if (!hand.WaitForPixel(pad.x, pad.y, RgbSdlWindows(kBack))) ADD_FAILURE() << "the dialog did not appear";
    hand.FocusWindowAt(pad.x, pad.y);
    act(hand, *probe);
  });
  const int result = MetroMessageDlg(text, mtWarning, buttons, 0);
  person.join();
  return result;
}

TEST_F(SkySdlWindows, DialogsWithoutCancelAndWithLongTextsAnsweredByHand) {
  RunOnSdlDisplay([](TXUser& user) {
    MetroFormTones() = Tones();
    const UINT ari = (1u << mbAbort) | (1u << mbRetry) | (1u << mbIgnore);
    EXPECT_EQ(MessageDlgByHand(user, u"Der Server antwortet nicht.", ari,
                               [](TXUser& hand, TSkyMetroForm&) { hand.PressKey(XK_Escape); }),
              mrAbort);
    EXPECT_EQ(MessageDlgByHand(user, u"Weiter?", (1u << mbYes) | (1u << mbNo),
                               [](TXUser& hand, TSkyMetroForm&) { hand.PressKey(XK_n); }),
              mrNo);
    EXPECT_EQ(MessageDlgByHand(user, u"Noch einmal?", (1u << mbRetry) | (1u << mbIgnore),
                               [](TXUser& hand, TSkyMetroForm&) { hand.PressKey(XK_Escape); }),
              mrCancel);

    // 4000 words: the buttons stay on the screen, inside the dialog, and take a click.
    String words;
    for (int i = 0; i < 4000; ++i) words += u"Wort ";
    EXPECT_EQ(MessageDlgByHand(user, words, ari,
                               [](TXUser& hand, TSkyMetroForm& probe) {
                                 auto* retry = dynamic_cast<TControl*>(probe.FindComponent(u"Retry"));
                                 const TPoint at{probe.GetLeft() + retry->GetLeft() + retry->GetWidth() / 2,
                                                 probe.GetTop() + retry->GetTop() + retry->GetHeight() / 2};
                                 EXPECT_LT(at.y, Screen->GetHeight()) << "the button is on the screen";
                                 hand.Click(at.x, at.y);
                               }),
              mrRetry);

    // The task dialog with only a Retry button: Escape closes it with the cancel result.
    TSkyMetroTaskDialog dialog(nullptr);
    dialog.SetInstruction(u"Verbindung fehlgeschlagen");
    dialog.SetCommonButtons(TCommonButtons{cbRetry});
    std::atomic<int> padX{0}, padY{0};
    std::atomic<std::uint32_t> before{0};
    dialog.OnDialogCreated = [&](TObject*) {
      TCustomForm* f = dialog.GetDialogForm();
      // Read before the dialog reaches the screen.
      before = user.Pixel(f->GetLeft() + 8, f->GetTop() + f->GetHeight() - 6);
      padY = f->GetTop() + f->GetHeight() - 6;
      padX = f->GetLeft() + 8;
    };
    std::thread person([&, display = user.DisplayName()] {
      TXUser hand(display);
      WaitUntil([&] { return padX != 0; });
      if (!hand.WaitWhilePixel(padX, padY, before)) ADD_FAILURE() << "the task dialog did not appear";
      hand.FocusWindowAt(padX, padY);
      hand.PressKey(XK_Escape);
    });
    const int answer = dialog.Execute();
    person.join();
    EXPECT_EQ(answer, mrCancel);

    // Content too long for the screen scrolls in its own box: a click on its
    // link reaches the link.
    TSkyMetroTaskDialog scrolled(nullptr);
    String content = u"<a href=\"https://example.org/hilfe\">Hilfe</a> ";
    for (int i = 0; i < 700; ++i) content += u"Daten ";
    scrolled.SetOptions(TTaskDialogOptions{doHyperlinks});
    scrolled.SetContent(content);
    scrolled.SetCommonButtons(TCommonButtons{cbOK});
    std::atomic<int> linkX{0}, linkY{0};
    scrolled.OnDialogCreated = [&](TObject*) {
      auto* box = dynamic_cast<TWinControl*>(scrolled.GetDialogForm()->FindComponent(u"ContentBox"));
      ASSERT_NE(box, nullptr) << "the content scrolls";
      TCustomForm* f = scrolled.GetDialogForm();
      before = user.Pixel(f->GetLeft() + 8, f->GetTop() + f->GetHeight() - 6);
      padY = f->GetTop() + f->GetHeight() - 6;
      padX = f->GetLeft() + 8;
      const TPoint at = box->Controls(0)->ClientToScreen(TPoint{6, 6});
      linkY = at.y;
      linkX = at.x;
    };
    std::vector<String> links;
    std::atomic<bool> linked{false};
    scrolled.OnDialogHyperlinkClick = [&](TObject*, const String& href) {
      links.push_back(href);
      linked = true;
      scrolled.ClickButton(mrOk);
    };
    padX = 0;
    std::thread reader([&, display = user.DisplayName()] {
      TXUser hand(display);
      WaitUntil([&] { return linkX != 0; });
      if (!hand.WaitWhilePixel(padX, padY, before)) ADD_FAILURE() << "the task dialog did not appear";
      hand.Click(linkX, linkY);
      // A click the link never saw: the dialog is closed by hand, and fails below.
      WaitUntil([&] { return linked.load(); });
      if (!linked) hand.PressKey(XK_Escape);
    });
    EXPECT_EQ(scrolled.Execute(), mrOk);
    reader.join();
    EXPECT_EQ(links, std::vector<String>{u"https://example.org/hilfe"});
  });
}

TEST_F(SkySdlWindows, KeyHintWindowShowsBesideItsButton) {
  RunOnSdlDisplay([](TXUser& user) {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetColor(clWhite);
    form->SetBounds(100, 100, 300, 200);
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return user.Pixel(200, 200) == 0xFFFFFFu; }));
    auto* button = PutOn<TSkyGlowButton>(form.get(), 50, 80, 100, 41);
    button->SetCaption(u"Knopf");
    button->SetShortCutHint(u"K");
    button->SetShortCutHintPos(shpAboveTop);
    button->ShowShortCutHint();
    TShortCutHintWindow* hint = button->GetShortCutHintWindow();
    // Its grey outline's left side, half way down.
    const TPoint at = hint->ClientToScreen(TPoint{0, hint->GetHeight() / 2});
    EXPECT_GT(hint->GetHeight(), 4);
    EXPECT_EQ(hint->ClientToScreen(TPoint{0, 0}).y, 180 - hint->GetHeight()) << "above the button's top edge";
    EXPECT_TRUE(PumpUntil([&] { return user.Pixel(at.x, at.y) == RgbSdlWindows(clGray); })) << "the hint is on the screen";
    button->HideShortCutHint();
    EXPECT_TRUE(PumpUntil([&] { return user.Pixel(at.x, at.y) == 0xFFFFFFu; })) << "and goes away";
  });
}

TEST_F(SkySdlWindows, TaskDialogDateChosenInItsDroppedDownCalendar) {
  RunOnSdlDisplay([](TXUser& user) {
    MetroFormTones() = Tones();
    TSkyMetroTaskDialog dialog(nullptr);
    dialog.SetInstruction(u"Stichtag wählen");
    dialog.SetCommonButtons(TCommonButtons{cbOK, cbCancel});
    dialog.SetInputType(itDate);
    dialog.SetInputText(DateToStr(EncodeDate(2024, 3, 15)));
    std::atomic<int> buttonX{0}, buttonY{0}, dayX{0}, dayY{0}, titleX{0}, titleY{0};
    std::atomic<std::uint32_t> before{0};
    std::atomic<bool> closedUp{false};
    std::unique_ptr<TTimer> watch;
    dialog.OnDialogCreated = [&](TObject*) {
      auto* picker = dynamic_cast<TDateTimePicker*>(dialog.GetDialogForm()->FindComponent(u"InputDate"));
      ASSERT_NE(picker, nullptr);
      picker->OnCloseUp = [&](TObject*) { closedUp = true; };
      const TPoint at = picker->ClientToScreen(TPoint{picker->GetWidth() - 8, picker->GetHeight() / 2});
      before = user.Pixel(at.x, at.y);
      buttonY = at.y;
      buttonX = at.x;
      // Once the calendar is down: where its day and its title band are.
      watch = std::make_unique<TTimer>(nullptr);
      watch->SetInterval(20);
      watch->SetOnTimer([&, picker](TObject*) {
        if (!picker->GetDroppedDown()) return;
        watch->SetEnabled(false);
        TWinControl* calendar = picker->GetCalendar();
        const TPoint day = calendar->ClientToScreen(CalendarDayPoint(calendar->GetHandle(), EncodeDate(2024, 3, 20)));
        const TPoint title = calendar->ClientToScreen(TPoint{calendar->GetClientWidth() / 2, 3});
        titleY = title.y;
        titleX = title.x;
        dayY = day.y;
        dayX = day.x;
      });
    };
    std::thread person([&, display = user.DisplayName()] {
      TXUser hand(display);
      WaitUntil([&] { return buttonX != 0; });
      if (!hand.WaitWhilePixel(buttonX, buttonY, before)) ADD_FAILURE() << "the task dialog did not appear";
      hand.FocusWindowAt(buttonX, buttonY);
      hand.Click(buttonX, buttonY);
      if (!WaitUntil([&] { return dayX != 0; })) {
        ADD_FAILURE() << "the calendar did not drop down";
        hand.PressKey(XK_Escape);
        return;
      }
      if (!hand.WaitForPixel(titleX, titleY, RgbSdlWindows(GetSysColor(COLOR_ACTIVECAPTION))))
        ADD_FAILURE() << "the calendar is not on the screen";
      hand.Click(dayX, dayY);
      // Enter goes to the dialog once the calendar has taken the click and closed.
      if (!WaitUntil([&] { return closedUp.load(); })) ADD_FAILURE() << "the calendar did not close on the click";
      hand.PressKey(XK_Return);
    });
    const int answer = dialog.Execute();
    person.join();
    watch.reset();
    EXPECT_EQ(answer, mrOk);
    EXPECT_EQ(dialog.GetInputText(), DateToStr(EncodeDate(2024, 3, 20)));
  });
}

}  // namespace

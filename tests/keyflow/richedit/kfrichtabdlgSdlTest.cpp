// The tab stops dialog on the SDL back end and a virtual X server, opened
// from the rich edit's popup menu and answered at the real keyboard and
// mouse: positions typed out of order land in order, a selected one is
// cleared, OK puts the stops on the paragraph and Cancel leaves them.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "keyflow/richedit/kfrichedit.h"
#include "keyflow/richedit/kfrichtabdlg.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/WinUser.h"
#include "tests/keyflow/richedit/KfRichEditSdlSupport.h"
#include "tests/platform/vcl/VclTestSupport.h"
#include "tests/support/VirtualDisplay.h"

namespace {

using TabDialogSdl = SdlDisplayTest;

enum { Edit, Set, SecondEntry, Clear, ClearAll, OK, Cancel, Face, SpotCount };
using TSpots = TScreenSpots<SpotCount>;

std::vector<LONG> Tabs(TkfCustomRichEdit* edit) {
  PARAFORMAT2 pf;
  SendMessage(edit->GetHandle(), EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf));
  return std::vector<LONG>(pf.rgxTabs, pf.rgxTabs + pf.cTabCount);
}

TEST_F(TabDialogSdl, OpenedFromThePopupTypedClearedConfirmedAndCancelled) {
  RunOnSdlDisplay([](TXUser& user) {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(40, 40, 420, 200);
    form->SetColor(clBlue);
    auto* edit = PutOn<TkfCustomRichEdit>(form.get(), 10, 10, 400, 60);
    edit->SetMeasurementUnits(muInches);
    edit->SetPopupOptions(TkfRichEditPopupOptions{rpoPopupTabs});
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return edit->HandleAllocated() && user.Pixel(200, 200) == ScreenRgb(clBlue); }));
    edit->GetLines()->SetText(u"Ein Absatz");
    edit->SetSelStart(2);

    TSpots spots;
    std::atomic<int> closed{0};
    SetModalAnswerer([&](const TModalRequest& r) {
      auto* dialog = dynamic_cast<TkfRichTabDialog*>(FindControl(r.Window));
      if (!dialog) return static_cast<int>(mrCancel);
      dialog->OnClose = [&](TObject*, TCloseAction&) { ++closed; };
      spots.TakeWhenShown(dialog, [&, dialog] {
        auto middle = [](TControl* c) { return TPoint{c->GetWidth() / 2, c->GetHeight() / 2}; };
        spots.Take(Edit, dialog->Edit1, TPoint{10, dialog->Edit1->GetHeight() / 2});
        spots.Take(Set, dialog->Button1, middle(dialog->Button1));
        const TRect second = dialog->ListBox1->ItemRect(1);
        spots.Take(SecondEntry, dialog->ListBox1, TPoint{second.left + 10, (second.top + second.bottom) / 2});
        spots.Take(Clear, dialog->Button2, middle(dialog->Button2));
        spots.Take(ClearAll, dialog->Button4, middle(dialog->Button4));
        spots.Take(OK, dialog->OKButton, middle(dialog->OKButton));
        spots.Take(Cancel, dialog->Button3, middle(dialog->Button3));
        // The dialog's own face left of its group box.
        spots.Take(Face, dialog, TPoint{4, dialog->GetClientHeight() / 2});
      });
      return static_cast<int>(mrNone);
    });

    // Right-clicks the text, picks the popup's one item and, once the
    // dialog shows, lets the person work it; returns when it has closed.
    auto openAndWork = [&](const std::function<void(TXUser&)>& work) {
      spots.ready = false;
      const int closedBefore = closed;
      const TPoint at = edit->ClientToScreen(TPoint{300, 30});
      std::thread person([&, display = user.DisplayName()] {
        TXUser hand(display);
        if (!hand.WaitForPixel(at.x + 8, at.y + 6, ScreenRgb(clMenu))) {
          ADD_FAILURE() << "the popup menu did not appear";
          return;
        }
        int bottom = at.y + 6;
        while (bottom < at.y + 100 && hand.Pixel(at.x + 8, bottom) == ScreenRgb(clMenu)) ++bottom;
        hand.Click(at.x + 20, (at.y + bottom) / 2);
        if (!spots.Await(hand, Face)) {
          ADD_FAILURE() << "the tab stops dialog did not appear";
          return;
        }
        hand.FocusWindowAt(spots.x[Edit], spots.y[Edit]);
        work(hand);
      });
      user.Click(at.x, at.y, 3);
      const bool done = PumpUntil([&] { return closed > closedBefore; });
      person.join();
      return done;
    };

    // Enter in the edit sets a position rather than closing the dialog; the
    // Set button does the same; the list keeps them in order of position.
    EXPECT_TRUE(openAndWork([&](TXUser& hand) {
      spots.Click(hand, Edit);
      hand.Type("2");
      hand.PressKey(XK_Return);
      hand.Type("1");
      hand.PressKey(XK_Return);
      hand.Type("3");
      spots.Click(hand, Set);
      spots.Click(hand, SecondEntry);
      spots.Click(hand, Clear);
      spots.Click(hand, OK);
    })) << "the dialog did not close on OK";
    EXPECT_EQ(Tabs(edit), (std::vector<LONG>{1440, 4320}));

    // A position set and the list cleared, then Cancel: the paragraph keeps its stops.
    EXPECT_TRUE(openAndWork([&](TXUser& hand) {
      spots.Click(hand, Edit);
      hand.Type("5");
      hand.PressKey(XK_Return);
      spots.Click(hand, ClearAll);
      spots.Click(hand, Cancel);
    })) << "the dialog did not close on Cancel";
    EXPECT_EQ(Tabs(edit), (std::vector<LONG>{1440, 4320}));

    SetModalAnswerer(nullptr);
    form.reset();
  });
}

}  // namespace

// The memo dialog on the SDL back end and a virtual X server, answered by a
// person at the real keyboard and mouse: text typed into the memo and the
// OK button clicked, which only the change enabled.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <atomic>
#include <thread>

#include "keyflow/grid/kfmemodialog.h"
#include "platform/rtl/Lists.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/WinUser.h"
#include "tests/support/VirtualDisplay.h"

namespace {

using MemoDialogSdl = SdlDisplayTest;

// Runs the dialog modally on one thread while a second thread plays the user through its own
// TXUser. A message posted from OnInitDialog makes the form record where the memo and the OK
// button are on screen and then set ready, which releases the second thread.
TEST_F(MemoDialogSdl, TypedAndAcceptedWithTheMouse) {
  RunOnSdlDisplay([](TXUser& user) {
    TkfMemoDialog dialog(nullptr);
    dialog.GetLines()->SetText(u"Termin");
    dialog.SetCaption(u"Notiz");

    // Written by the dialog's thread and read by the other; both spots are stored before ready is
    // set.
    struct TSpot {
      std::atomic<int> x{0}, y{0};
    };
    TSpot memo, ok;
    std::atomic<bool> ready{false};
    auto spot = [](TSpot& s, TControl* c, int dx, int dy) {
      const TPoint p = c->ClientToScreen(TPoint{dx, dy});
      s.x = p.x;
      s.y = p.y;
    };
    dialog.OnInitDialog = [&](TkfMemoDlg* form) {
      auto previous = form->GetWindowProc();
      // form and previous are captured by value because they end with the OnInitDialog call.
      form->SetWindowProc([&, form, previous](TMessage& m) {
        if (m.Msg == WM_USER + 17) {
          spot(memo, form->Memo, form->Memo->GetWidth() - 30, form->Memo->GetHeight() - 20);
          spot(ok, form->OKBtn, form->OKBtn->GetWidth() / 2, form->OKBtn->GetHeight() / 2);
          ready = true;
        }
        previous(m);
      });
      PostMessage(form->GetHandle(), WM_USER + 17, 0, 0);
    };
    std::thread person([&, display = user.DisplayName()] {
      TXUser hand(display);
      WaitUntil([&] { return ready.load(); });
      const auto face = static_cast<std::uint32_t>(ColorToRGB(clWindow));
      // Swaps red and blue, as a TColor keeps red in the low byte: 0x332211 becomes 0x112233.
      const std::uint32_t white = ((face & 0xFFu) << 16) | (face & 0xFF00u) | ((face >> 16) & 0xFFu);
      if (!hand.WaitForPixel(memo.x, memo.y, white)) ADD_FAILURE() << "the memo dialog did not appear";
      hand.FocusWindowAt(memo.x, memo.y);
      hand.Click(memo.x, memo.y);
      // Ctrl+Home and End put the caret behind "Termin", wherever the click left it.
      hand.Key(XK_Control_L, true);
      hand.PressKey(XK_Home);
      hand.Key(XK_Control_L, false);
      hand.PressKey(XK_End);
      hand.Type(" um neun");
      hand.PressKey(XK_Return);
      hand.Type("raum zwei");
      hand.Click(ok.x, ok.y);
    });
    const bool accepted = dialog.Execute();
    // Joined before the assertions, since a failed ASSERT returns and destroying a joinable thread
    // terminates the program.
    person.join();
    EXPECT_TRUE(accepted);
    ASSERT_GE(dialog.GetLines()->GetCount(), 2);
    EXPECT_EQ(dialog.GetLines()->Get(0), u"Termin um neun");
    EXPECT_EQ(dialog.GetLines()->Get(1), u"raum zwei");
  });
}

}  // namespace

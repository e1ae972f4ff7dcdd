// The paragraph dialog on the SDL back end and a virtual X server, answered
// by a person at the real keyboard and mouse: a refused left indent keeps
// the dialog open, a number typed then closes it and reaches the paragraph.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <atomic>
#include <memory>
#include <thread>

#include "keyflow/richedit/kfrichedit.h"
#include "keyflow/richedit/kfrichparadlg.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/WinUser.h"
#include "tests/platform/vcl/VclTestSupport.h"
#include "tests/support/VirtualDisplay.h"

namespace {

using ParagraphDialogSdl = SdlDisplayTest;

constexpr UINT kSpotsTakenRichparadlgSdl = WM_USER + 17;

std::uint32_t RgbRichparadlgSdl(TColor color) {
  const auto c = static_cast<std::uint32_t>(ColorToRGB(color));
  return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

TEST_F(ParagraphDialogSdl, RefusedValueKeepsItOpenUntilANumberIsTyped) {
  RunOnSdlDisplay([](TXUser& user) {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(40, 40, 420, 200);
    auto* edit = PutOn<TkfCustomRichEdit>(form.get(), 10, 10, 400, 120);
    edit->GetLines()->SetText(u"Ein Absatz");
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return edit->HandleAllocated(); }));

    std::atomic<int> leftX{0}, leftY{0}, okX{0}, okY{0}, faceX{0}, faceY{0};
    std::atomic<bool> ready{false};
    TkfRichParagraphDialog* dialog = nullptr;
    SetModalAnswerer([&](const TModalRequest& r) {
      dialog = dynamic_cast<TkfRichParagraphDialog*>(FindControl(r.Window));
      if (!dialog) return static_cast<int>(mrCancel);
      // Where the person clicks, taken once the dialog is shown and centred.
      auto previous = dialog->GetWindowProc();
      dialog->SetWindowProc([&, previous](TMessage& m) {
        if (m.Msg == kSpotsTakenRichparadlgSdl) {
          const TPoint l = dialog->LeftEdit->ClientToScreen(TPoint{10, dialog->LeftEdit->GetHeight() / 2});
          const TPoint o = dialog->OKBtn->ClientToScreen(TPoint{10, dialog->OKBtn->GetHeight() / 2});
          leftX = l.x;
          leftY = l.y;
          okX = o.x;
          okY = o.y;
          // Below the panel, left of the buttons: the dialog's own face.
          const TPoint f = dialog->ClientToScreen(TPoint{6, dialog->GetClientHeight() - 12});
          faceX = f.x;
          faceY = f.y;
          ready = true;
        }
        previous(m);
      });
      PostMessage(r.Window, kSpotsTakenRichparadlgSdl, 0, 0);
      return static_cast<int>(mrNone);
    });
    std::thread person([&, display = user.DisplayName()] {
      TXUser hand(display);
      WaitUntil([&] { return ready.load(); });
      if (!hand.WaitForPixel(faceX, faceY, RgbRichparadlgSdl(clBtnFace))) ADD_FAILURE() << "the paragraph dialog did not appear";
      hand.FocusWindowAt(leftX, leftY);
      hand.Click(leftX, leftY);
      // Everything in the edit removed: no length, the OK button is refused.
      hand.PressKey(XK_Home);
      hand.Key(XK_Shift_L, true);
      hand.PressKey(XK_End);
      hand.Key(XK_Shift_L, false);
      hand.PressKey(XK_Delete);
      hand.Click(okX, okY);
      // The refusal put the focus back on the emptied edit.
      hand.Type("1");
      hand.PressKey(XK_Return);
    });
    const bool applied = kfExecuteRichParagraphDialog(edit);
    person.join();
    SetModalAnswerer(nullptr);
    EXPECT_TRUE(applied);
    PARAFORMAT2 pf;
    SendMessage(edit->GetHandle(), EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf));
    EXPECT_EQ(pf.dxStartIndent, 1440);
    form.reset();
  });
}

}  // namespace

// The editor window on the SDL back end and a virtual X server, used by a
// person at the real keyboard and mouse: the find button opens the find
// dialog beside the window, a word is found, Escape goes back to the text,
// the found word is typed over and Ctrl+S saves and closes.
#include <gtest/gtest.h>

#ifdef ORV_HAVE_XTEST
#include <X11/keysym.h>

#include <atomic>
#include <memory>
#include <thread>

#include "keyflow/richedit/kfdbrichedit.h"
#include "keyflow/richedit/kfrichform.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/win/WinUser.h"
#include "tests/platform/vcl/VclTestSupport.h"
#include "tests/support/VirtualDisplay.h"

namespace {

using RichFormSdl = SdlDisplayTest;

constexpr UINT kSpotsTaken = WM_USER + 19;

std::uint32_t RgbRichformSdl(TColor color) {
  const auto c = static_cast<std::uint32_t>(ColorToRGB(color));
  return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

TEST_F(RichFormSdl, FindTypeOverAndSaveWithTheKeyboard) {
  RunOnSdlDisplay([](TXUser& user) {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(20, 20, 300, 120);
    auto* edit = PutOn<TkfDBRichEdit>(form.get(), 10, 10, 280, 100);
    edit->GetLines()->SetText(u"Ein Apfel und ein Apfel");
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return edit->HandleAllocated(); }));

    std::atomic<int> findX{0}, findY{0}, faceX{0}, faceY{0};
    std::atomic<bool> ready{false};
    SetModalAnswerer([&](const TModalRequest& r) {
      auto* editor = dynamic_cast<TkfRichEditForm*>(FindControl(r.Window));
      if (!editor) return static_cast<int>(mrCancel);
      auto previous = editor->GetWindowProc();
      editor->SetWindowProc([&, editor, previous](TMessage& m) {
        if (m.Msg == kSpotsTaken) {
          const TPoint f = editor->FindButton->ClientToScreen(TPoint{11, 11});
          findX = f.x;
          findY = f.y;
          // The format bar's face right of its last button.
          const TPoint b = editor->FormatBar->ClientToScreen(TPoint{editor->FormatBar->GetWidth() - 4, 3});
          faceX = b.x;
          faceY = b.y;
          ready = true;
        }
        previous(m);
      });
      PostMessage(r.Window, kSpotsTaken, 0, 0);
      return static_cast<int>(mrNone);
    });
    std::thread person([&, display = user.DisplayName()] {
      TXUser hand(display);
      WaitUntil([&] { return ready.load(); });
      if (!hand.WaitForPixel(faceX, faceY, RgbRichformSdl(clBtnFace))) ADD_FAILURE() << "the editor window did not appear";
      hand.FocusWindowAt(findX, findY);
      const int windows = hand.ShownWindows();
      hand.Click(findX, findY);
      // Typed once the search dialog stands, found, and the dialog closed again.
      if (!hand.WaitForShownWindows(windows + 1)) ADD_FAILURE() << "the search dialog did not appear";
      hand.Type("apfel");
      hand.PressKey(XK_Return);
      hand.PressKey(XK_Escape);
      if (!hand.WaitForShownWindows(windows)) ADD_FAILURE() << "the search dialog did not close";
      hand.Key(XK_Shift_L, true);
      hand.PressKey(XK_b);
      hand.Key(XK_Shift_L, false);
      hand.Type("irne");
      hand.Key(XK_Control_L, true);
      hand.PressKey(XK_s);
      hand.Key(XK_Control_L, false);
    });
    const bool ok = edit->Execute();
    person.join();
    SetModalAnswerer(nullptr);
    EXPECT_TRUE(ok);
    String text = edit->GetText();
    while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r')) text.pop_back();
    EXPECT_EQ(text, u"Ein Birne und ein Apfel");
    form.reset();
  });
}

}  // namespace
#endif

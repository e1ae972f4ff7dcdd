// The editor window on the SDL back end and a virtual X server, used by a
// person at the real keyboard and mouse: the find button opens the find
// dialog beside the window, a word is found, Escape goes back to the text,
// the found word is typed over and Ctrl+S saves and closes; Ctrl+Z undoes
// typed and cut text, a size typed into the size combo is applied, the
// ruler's left mark follows the pointer, and the ruler and status bar are
// drawn as they should be.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <vector>
#include <memory>
#include <thread>

#include "keyflow/richedit/kfdbrichedit.h"
#include "keyflow/edits/kfdbcombobox.h"
#include "keyflow/edits/kftrackicon.h"
#include "keyflow/richedit/kfrichform.h"
#include "keyflow/richedit/kfrulerpanel.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/ComCtrls.h"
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


// Spots on the editor window, taken on its thread as it shows.
struct TEditorSpots {
  std::atomic<int> textX{0}, textY{0}, sizeX{0}, sizeY{0}, markX{0}, markY{0}, inch{0};
  std::atomic<int> rulerX{0}, rulerY{0}, rulerW{0}, rulerH{0};
  std::atomic<int> statusX{0}, statusY{0}, statusW{0}, statusH{0}, clientBottom{0}, clientRight{0};
  std::atomic<bool> ready{false};
};

TEST_F(RichFormSdl, UndoSizeAndRulerWithTheRealKeyboardAndMouse) {
  RunOnSdlDisplay([](TXUser& user) {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(20, 20, 300, 120);
    auto* edit = PutOn<TkfDBRichEdit>(form.get(), 10, 10, 280, 100);
    const String original = u"Grüße aus Łódź";
    edit->GetLines()->SetText(original);
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return edit->HandleAllocated(); }));

    TEditorSpots spots;
    SetModalAnswerer([&](const TModalRequest& r) {
      auto* editor = dynamic_cast<TkfRichEditForm*>(FindControl(r.Window));
      if (!editor) return static_cast<int>(mrCancel);
      auto previous = editor->GetWindowProc();
      editor->SetWindowProc([&, editor, previous](TMessage& m) {
        if (m.Msg == kSpotsTaken) {
          const TPoint text = editor->RichEdit1->ClientToScreen(TPoint{editor->RichEdit1->GetClientWidth() - 10, 8});
          spots.textX = text.x;
          spots.textY = text.y;
          const TPoint size = editor->FontSizeCombo->ClientToScreen(TPoint{12, editor->FontSizeCombo->GetHeight() / 2});
          spots.sizeX = size.x;
          spots.sizeY = size.y;
          // The left mark below the first-line mark, pressed in its lower half.
          TkfTrackIcon* mark = editor->RulerPanel->LeftDragButton;
          const TPoint m0 = mark->ClientToScreen(TPoint{mark->GetWidth() / 2, mark->GetHeight() - 2});
          spots.markX = m0.x;
          spots.markY = m0.y;
          spots.inch = editor->RichEdit1->GetScreenPixelsPerInch();
          const TPoint ruler = editor->RulerPanel->ClientToScreen(TPoint{0, 0});
          spots.rulerX = ruler.x;
          spots.rulerY = ruler.y;
          spots.rulerW = editor->RulerPanel->GetWidth();
          spots.rulerH = editor->RulerPanel->GetHeight();
          const TPoint status = editor->StatusBar->ClientToScreen(TPoint{0, 0});
          spots.statusX = status.x;
          spots.statusY = status.y;
          spots.statusW = editor->StatusBar->GetWidth();
          spots.statusH = editor->StatusBar->GetHeight();
          const TPoint corner = editor->ClientToScreen(TPoint{editor->GetClientWidth(), editor->GetClientHeight()});
          spots.clientBottom = corner.y;
          spots.clientRight = corner.x;
          spots.ready = true;
        }
        previous(m);
      });
      PostMessage(r.Window, kSpotsTaken, 0, 0);
      return static_cast<int>(mrNone);
    });
    std::vector<std::uint32_t> ruler, bottom;
    std::thread person([&, display = user.DisplayName()] {
      TXUser hand(display);
      WaitUntil([&] { return spots.ready.load(); });
      if (!hand.WaitForPixel(spots.sizeX - 40, spots.sizeY - 12, RgbRichformSdl(clBtnFace)))
        ADD_FAILURE() << "the editor window did not appear";
      const auto chord = [&hand](unsigned long key) {
        hand.Key(XK_Control_L, true);
        hand.PressKey(key);
        hand.Key(XK_Control_L, false);
      };
      ruler = hand.Grab(spots.rulerX, spots.rulerY, spots.rulerW, spots.rulerH);
      // The window's last row, under the status bar's first panel, once the
      // status bar has been drawn (the window shows its parts one by one).
      hand.WaitForPixel(spots.statusX + 140, spots.clientBottom - 1, RgbRichformSdl(clBtnFace));
      bottom = hand.Grab(spots.statusX, spots.clientBottom - 1, 280, 1);
      // Typed text and cut text come back with Ctrl+Z.
      hand.FocusWindowAt(spots.textX, spots.textY);
      hand.Click(spots.textX, spots.textY);
      hand.PressKey(XK_End);
      hand.Type("xyz");
      chord(XK_z);
      chord(XK_a);
      chord(XK_x);
      chord(XK_z);
      // The whole text in 20 points, typed into the size combo over its text.
      chord(XK_a);
      hand.Click(spots.sizeX, spots.sizeY);
      chord(XK_a);
      hand.Type("20");
      hand.PressKey(XK_Return);
      // The left mark one inch to the right, in steps.
      hand.MoveTo(spots.markX, spots.markY);
      hand.Button(1, true);
      for (int k = 1; k <= 8; ++k) hand.MoveTo(spots.markX + spots.inch * k / 8, spots.markY + (k % 2));
      hand.MoveTo(spots.markX + spots.inch, spots.markY);
      hand.Button(1, false);
      hand.Click(spots.textX, spots.textY);
      chord(XK_s);
    });
    const bool ok = edit->Execute();
    person.join();
    SetModalAnswerer(nullptr);
    EXPECT_TRUE(ok);
    String text = edit->GetText();
    while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r')) text.pop_back();
    EXPECT_EQ(text, original);
    edit->SelectAll();
    EXPECT_EQ(edit->GetSelAttributes()->GetSize(), 20);
    int left = 0, right = 0, first = 0;
    edit->GetParaIndent(left, right, first);
    EXPECT_NEAR(left + first, 1440, 200) << "the left mark dragged one inch";
    // The marks keep their outline: nothing of their transparent colour shows.
    ASSERT_FALSE(ruler.empty());
    EXPECT_EQ(std::count(ruler.begin(), ruler.end(), 0xFF00FFu), 0);
    // The status bar ends the window: nothing is drawn below or beside it.
    EXPECT_EQ(spots.statusY + spots.statusH, spots.clientBottom);
    EXPECT_EQ(spots.statusX + spots.statusW, spots.clientRight);
    ASSERT_FALSE(bottom.empty());
    EXPECT_EQ(std::count(bottom.begin(), bottom.end(), RgbRichformSdl(clBtnFace)), static_cast<long>(bottom.size()));
    form.reset();
  });
}

}  // namespace

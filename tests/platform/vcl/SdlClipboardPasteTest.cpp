// Pasting in the edit, memo and rich edit on the SDL back end and a virtual X
// server, with another program's clipboard: what that program copied after
// the control's own copy, or nothing when it has gone, offers only a picture
// or never answers (the windows paint meanwhile); text sent in pieces after
// its size comes whole, read once; a holder that sends slowly holds the
// window for a bounded time, and its close box ends the wait at once.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "tests/platform/vcl/SdlFormSupport.h"
#include "tests/platform/vcl/SdlTextScenarios.h"
#include "tests/support/Services.h"
#include "tests/support/VirtualDisplay.h"

namespace {

using SdlClipboardPaste = SdlDisplayTest;

TEST_F(SdlClipboardPaste, AnotherProgramsLaterCopyIsPastedNotTheControlsOwn) {
  if (FindProgram("xclip").empty()) ORV_SKIP_WITHOUT_TOOL() << "xclip is not installed";
  RunOnSdlDisplay([](TXUser& user) {
    auto form = BorderlessForm();
    const auto controls = TextControlsOn(form.get());
    PasteAnotherProgramsLaterCopy(user, *form, controls, "NEW ✓");
  });
}

TEST_F(SdlClipboardPaste, NothingIsPastedWhenTheHolderHasGoneOffersNoTextOrNeverAnswers) {
  if (FindProgram("xclip").empty()) ORV_SKIP_WITHOUT_TOOL() << "xclip is not installed";
  RunOnSdlDisplay([](TXUser& user) {
    auto form = BorderlessForm();
    const auto controls = TextControlsOn(form.get());
    PasteWhenTheHolderHasNoText(user, *form, controls);
  });
}

// A holder that sends its text in pieces, after the size (exact, or less as
// the size is a lower bound): the pieces split characters, and each
// control gets the text whole.
TEST_F(SdlClipboardPaste, TextSentInPiecesAfterItsSizeIsPastedWhole) {
  RunOnSdlDisplay([](TXUser& user) {
    auto form = BorderlessForm();
    const auto controls = TextControlsOn(form.get());
    std::string text;
    while (text.size() < 3000) text += "Grüße aus Łódź ✓ ";
    const struct {
      const char* name;
      std::size_t piece;
      std::uint32_t announced;
    } sends[] = {{"its size, pieces of 1000 bytes", 1000, static_cast<std::uint32_t>(text.size())},
                 {"a size below it, pieces of 333 bytes", 333, 100}};
    for (const auto& send : sends) {
      for (const TNamedControl& c : controls) {
        SCOPED_TRACE(std::string(send.name) + ", " + c.name);
        ASSERT_TRUE(ClickIntoControl(user, *form, c.control));
        c.control->SetText(u"");
        TXClipboardHolder holder(user.DisplayName());
        ASSERT_TRUE(holder.Connected());
        holder.TakeSilently();
        std::atomic<bool> stop = false;
        auto sent = std::async(std::launch::async,
                               [&] { return holder.SendInPieces(text, send.piece, send.announced, stop); });
        TCtrlChord chord(c.control);
        chord.PressOnly(user, XK_v, 'V');
        const bool up = PumpUntil([&] { return chord.Up(); });
        stop = true;
        EXPECT_EQ(sent.get(), 1) << "the text is read once";
        ASSERT_TRUE(up);
        const std::string got = StringToUtf8(c.control->GetText());
        EXPECT_TRUE(got == text) << got.size() << " bytes pasted of " << text.size();
      }
    }
  });
}

// A holder that sends 1 MB in pieces of 64 KB, one every 2 s: never silent
// for long, done only after half a minute. The paste gives up before (empty
// text and a beep, once: the rich edit too reads the text once) and the
// letters typed meanwhile follow.
TEST_F(SdlClipboardPaste, ASlowHolderHoldsAPasteForABoundedTimeAndTheKeysTypedMeanwhileFollow) {
  RunOnSdlDisplay([](TXUser& user) {
    auto form = BorderlessForm();
    const auto controls = TextControlsOn(form.get());
    const std::string text(std::size_t{1} << 20, 'x');
    // Each control's holder another program: the one before stays, so that
    // the X server gives the next one's window another number.
    std::vector<std::unique_ptr<TXClipboardHolder>> holders;
    for (const TNamedControl& c : {controls[0], controls[2]}) {
      SCOPED_TRACE(c.name);
      ASSERT_TRUE(ClickIntoControl(user, *form, c.control));
      c.control->SetText(u"");
      TXClipboardHolder& holder = *holders.emplace_back(std::make_unique<TXClipboardHolder>(user.DisplayName()));
      ASSERT_TRUE(holder.Connected());
      holder.TakeSilently();
      std::atomic<bool> stop = false;
      std::atomic<int> pieces = 0;
      auto sent = std::async(std::launch::async, [&] {
        return holder.SendInPieces(text, 64 << 10, static_cast<std::uint32_t>(text.size()), stop, 2000, &pieces);
      });
      std::thread person([&, display = user.DisplayName()] {
        TXUser hand(display);
        if (WaitUntil([&] { return pieces >= 1; })) hand.Type("ab");
      });
      const unsigned beeps = MessageBeepCount();
      TCtrlChord chord(c.control);
      chord.PressOnly(user, XK_v, 'V');
      const bool typed = PumpUntil([&] { return c.control->GetText() == u"ab"; });
      person.join();
      stop = true;
      EXPECT_EQ(sent.get(), 0) << "the holder was still sending";
      EXPECT_TRUE(typed) << c.control->GetText().size() << " characters";
      EXPECT_EQ(MessageBeepCount(), beeps + 1);
    }
  });
}

// The main form's close box pressed while the same holder sends: the paste
// ends at once (no beep of a paste run out), and the program ends.
TEST_F(SdlClipboardPaste, TheCloseBoxEndsAPasteFromASlowHolderAndTheProgram) {
  RunOnSdlDisplay([](TXUser& user) {
    TCustomForm* main = nullptr;
    Application->CreateForm(TForm::StaticClass(), main);
    main->SetBounds(100, 100, 320, 240);
    auto* edit = PutOn<TEdit>(main, 10, 30, 200, 24);
    ASSERT_TRUE(ClickIntoControl(user, *static_cast<TForm*>(main), edit));
    bool closed = false;
    main->OnClose = [&](TObject*, TCloseAction&) { closed = true; };
    const std::string text(std::size_t{1} << 20, 'x');
    TXClipboardHolder holder(user.DisplayName());
    ASSERT_TRUE(holder.Connected());
    holder.TakeSilently();
    std::atomic<bool> stop = false;
    std::atomic<int> pieces = 0;
    auto sent = std::async(std::launch::async, [&] {
      return holder.SendInPieces(text, 64 << 10, static_cast<std::uint32_t>(text.size()), stop, 2000, &pieces);
    });
    const TPoint at = main->ClientToScreen(TPoint{200, 150});
    std::thread person([&, display = user.DisplayName()] {
      TXUser hand(display);
      if (WaitUntil([&] { return pieces >= 1; })) hand.CloseWindowAt(at.x, at.y);
    });
    const unsigned beeps = MessageBeepCount();
    TCtrlChord chord(edit);
    chord.PressOnly(user, XK_v, 'V');
    // The program's loop: it ends, or the scenario runs out of time.
    Application->Run();
    person.join();
    stop = true;
    EXPECT_EQ(sent.get(), 0) << "the holder was still sending";
    EXPECT_TRUE(closed);
    EXPECT_TRUE(Application->GetTerminated());
    EXPECT_EQ(MessageBeepCount(), beeps);
  });
}

}  // namespace

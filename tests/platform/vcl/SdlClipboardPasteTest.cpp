// Pasting in the edit, memo and rich edit on the SDL back end and a virtual X
// server, with another program's clipboard: what that program copied after
// the control's own copy, or nothing when it has gone, offers only a picture
// or never answers (the windows paint meanwhile); text sent in pieces after
// its size comes whole.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <atomic>
#include <future>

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
        EXPECT_GE(sent.get(), 1);
        ASSERT_TRUE(up);
        const std::string got = StringToUtf8(c.control->GetText());
        EXPECT_TRUE(got == text) << got.size() << " bytes pasted of " << text.size();
      }
    }
  });
}

}  // namespace

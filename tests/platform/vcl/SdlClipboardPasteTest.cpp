// Pasting in the edit, memo and rich edit on the SDL back end and a virtual X
// server, with another program's clipboard: what that program copied after
// the control's own copy, or nothing when it has gone, offers only a picture
// or never answers (the windows paint meanwhile).
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>

#include "platform/rtl/RtlString.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/RichEdit.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/WinUser.h"
#include "tests/platform/vcl/SdlFormSupport.h"
#include "tests/platform/vcl/VclTestSupport.h"
#include "tests/support/VirtualDisplay.h"

namespace {

using SdlClipboardPaste = SdlDisplayTest;

// Presses Ctrl with a key and waits until the control took the key's release:
// all the chord did came before.
class TCtrlChord {
 public:
  explicit TCtrlChord(TWinControl* c) : FWatch(c) {}
  bool Press(TXUser& user, unsigned long keysym, WORD vk) {
    PressOnly(user, keysym, vk);
    return FWatch.Wait();
  }
  // Presses the chord without waiting for it.
  void PressOnly(TXUser& user, unsigned long keysym, WORD vk) {
    FWatch.Expect(vk);
    user.Key(XK_Control_L, true);
    user.PressKey(keysym);
    user.Key(XK_Control_L, false);
  }
  // Whether the release of the key last pressed was taken.
  bool Up() const { return FWatch.Up(); }

 private:
  TKeyUpWatch FWatch;
};

// Another program offering `command`'s clipboard, run in the foreground of a
// shell of its own; its process id.
pid_t OfferWithXclip(const std::string& display, const std::string& command) {
  const std::string pid = RunOnDisplayShell(display, command + " >/dev/null 2>&1 & echo $!");
  return static_cast<pid_t>(std::atoi(pid.c_str()));
}

TEST_F(SdlClipboardPaste, AnotherProgramsLaterCopyIsPastedNotTheControlsOwn) {
  if (FindProgram("xclip").empty()) ORV_SKIP_WITHOUT_TOOL() << "xclip is not installed";
  RunOnSdlDisplay([](TXUser& user) {
    TXClipboardHolder watch(user.DisplayName());
    ASSERT_TRUE(watch.Connected());
    auto form = BorderlessForm();
    const auto controls = TextControlsOn(form.get());
    for (const TNamedControl& c : controls) {
      SCOPED_TRACE(c.name);
      ASSERT_TRUE(ClickIntoControl(user, *form, c.control));
      c.control->SetText(u"OLD");
      TCtrlChord chord(c.control);
      ASSERT_TRUE(chord.Press(user, XK_a, 'A'));
      ASSERT_TRUE(chord.Press(user, XK_c, 'C'));
      const unsigned long ours = watch.Owner();
      const pid_t xclip =
          OfferWithXclip(user.DisplayName(), "printf 'NEW ✓' | xclip -quiet -i -selection clipboard");
      ASSERT_GT(xclip, 0);
      ASSERT_TRUE(WaitUntil([&] { return watch.Owner() != ours && watch.Owner() != 0; }));
      ASSERT_TRUE(chord.Press(user, XK_End, VK_END));
      ASSERT_TRUE(chord.Press(user, XK_v, 'V'));
      EXPECT_EQ(StringToUtf8(c.control->GetText()), "OLDNEW ✓");
      kill(xclip, SIGTERM);
    }
  });
}

// The control's own copy "OLD" and then another program that takes the
// clipboard and has no text to give: nothing is pasted.
enum class TOtherHolder { Gone, PictureOnly, Silent };

TEST_F(SdlClipboardPaste, NothingIsPastedWhenTheHolderHasGoneOffersNoTextOrNeverAnswers) {
  if (FindProgram("xclip").empty()) ORV_SKIP_WITHOUT_TOOL() << "xclip is not installed";
  RunOnSdlDisplay([](TXUser& user) {
    TXClipboardHolder watch(user.DisplayName());
    ASSERT_TRUE(watch.Connected());
    auto form = BorderlessForm();
    const auto controls = TextControlsOn(form.get());
    const struct {
      const char* name;
      TOtherHolder holder;
    } holders[] = {{"gone", TOtherHolder::Gone}, {"picture only", TOtherHolder::PictureOnly},
                   {"silent", TOtherHolder::Silent}};
    const std::string png = std::string(::testing::TempDir()) + "orv-paste-picture.png";
    if (FILE* f = std::fopen(png.c_str(), "wb")) {
      std::fputs("\x89PNG\r\n\x1a\n", f);
      std::fclose(f);
    }
    for (const auto& h : holders) {
      for (const TNamedControl& c : controls) {
        SCOPED_TRACE(std::string(h.name) + ", " + c.name);
        ASSERT_TRUE(ClickIntoControl(user, *form, c.control));
        c.control->SetText(u"OLD");
        TCtrlChord chord(c.control);
        ASSERT_TRUE(chord.Press(user, XK_a, 'A'));
        ASSERT_TRUE(chord.Press(user, XK_c, 'C'));
        ASSERT_TRUE(chord.Press(user, XK_End, VK_END));
        const unsigned long ours = watch.Owner();
        pid_t xclip = -1;
        if (h.holder == TOtherHolder::Silent) {
          watch.TakeSilently();
        } else if (h.holder == TOtherHolder::PictureOnly) {
          xclip = OfferWithXclip(user.DisplayName(), "xclip -quiet -i -selection clipboard -t image/png < " + png);
        } else {
          xclip = OfferWithXclip(user.DisplayName(), "printf NEW | xclip -quiet -i -selection clipboard");
        }
        ASSERT_TRUE(WaitUntil([&] { return watch.Owner() != ours && watch.Owner() != 0; }));
        if (h.holder == TOtherHolder::Gone) {
          kill(xclip, SIGKILL);
          ASSERT_TRUE(WaitUntil([&] { return watch.Owner() == 0; }));
        }
        if (h.holder != TOtherHolder::Silent) {
          ASSERT_TRUE(chord.Press(user, XK_v, 'V'));
        } else {
          // While the paste waits for the holder, the form is covered and
          // uncovered, and paints itself again before the wait ends.
          const TPoint at = c.control->ClientToScreen(TPoint{0, 0});
          auto painted = std::async(std::launch::async, [&] {
            TXUser person(user.DisplayName());
            if (!watch.WaitForRequest()) return std::string("no request came");
            watch.CoverAndUncover(at.x, at.y, 150, 20);
            if (!WaitUntil([&] { return person.Pixel(at.x + 60, at.y + 10) != 0xFF0000; }))
              return std::string("not painted again");
            return std::string(chord.Up() ? "painted after the paste" : "painted");
          });
          chord.PressOnly(user, XK_v, 'V');
          ASSERT_TRUE(PumpUntil([&] {
            return chord.Up() && painted.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
          }));
          EXPECT_EQ(painted.get(), "painted");
          // One wait for the paste, however many forms of the text it asks for.
          ASSERT_TRUE(chord.Press(user, XK_Home, VK_HOME));
          EXPECT_EQ(watch.MoreRequests(), 0);
          ASSERT_TRUE(chord.Press(user, XK_End, VK_END));
        }
        EXPECT_EQ(StringToUtf8(c.control->GetText()), "OLD");
        if (xclip > 0) kill(xclip, SIGTERM);
      }
    }
  });
}

}  // namespace

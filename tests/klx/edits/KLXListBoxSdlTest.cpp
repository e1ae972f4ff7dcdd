// The KLX list box on the SDL back end and a virtual X server: a prefix in
// German and Cyrillic typed on real keys selects its item, case folded; a
// pause on the clock starts a new prefix.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "klx/edits/KLXCustomListBox.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/RtlString.h"
#include "platform/vcl/Forms.h"
#include "tests/support/VirtualDisplay.h"

namespace {

using KLXListBoxSdl = SdlDisplayTest;

// The system clock pushed forward by Advance: the back end's own timing
// runs on as usual, and a test makes a pause without waiting for it.
class TShiftedClock final : public TClock {
 public:
  std::uint32_t GetTickCount() override { return static_cast<std::uint32_t>(GetTickCount64()); }
  std::uint64_t GetTickCount64() override { return FSystem.GetTickCount64() + FShift; }
  TDateTime Now() override { return FSystem.Now() + static_cast<double>(FShift) / 86400000.0; }
  void Sleep(std::uint32_t ms) override { FSystem.Sleep(ms); }
  void Advance(std::uint64_t ms) { FShift += ms; }

 private:
  TSystemClock FSystem;
  std::atomic<std::uint64_t> FShift{0};
};

TEST_F(KLXListBoxSdl, TypedPrefixSelectsOnRealKeys) {
  RunOnSdlDisplay([](TXUser& user) {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(100, 100, 300, 200);
    auto* lb = new TKLXExtListBox(form.get());
    lb->SetParent(form.get());
    lb->SetBounds(10, 10, 200, 170);
    for (const char16_t* s : {u"Lena", u"Mayer", u"Müller", u"Łódź", u"Жанна", u"Жуков"}) lb->GetItems()->Add(s);
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return form->GetVisible(); }));
    const TPoint at = lb->ClientToScreen(TPoint{20, 6});
    user.FocusWindowAt(at.x, at.y);
    user.Click(at.x, at.y);
    ASSERT_TRUE(PumpUntil([&] { return lb->Focused() && lb->GetItemIndex() == 0; }));

    // A pause long enough that no loaded machine makes one between two
    // keys; the test makes it by moving the clock on.
    TShiftedClock clock;
    TClockGuard guard(clock);
    lb->SetAutoCompleteDelay(60000);

    user.TypeUnicode("mül");
    ASSERT_TRUE(PumpUntil([&] { return lb->GetTypedPrefix() == u"mül"; })) << "typed keys arrive: " << StringToUtf8(lb->GetTypedPrefix());
    EXPECT_EQ(lb->GetItemIndex(), 2);

    clock.Advance(60000);
    user.TypeUnicode("жу");
    ASSERT_TRUE(PumpUntil([&] { return lb->GetTypedPrefix() == u"жу"; })) << "a new prefix after the pause";
    EXPECT_EQ(lb->GetItemIndex(), 5);
  });
}

}  // namespace

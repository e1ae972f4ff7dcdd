// Pasting in the edit, memo and rich edit on the SDL back end and a virtual X
// server, with another program's clipboard: what that program copied after
// the control's own copy, or nothing when it has gone, offers only a picture
// or never answers (the windows paint meanwhile).
#include <gtest/gtest.h>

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

}  // namespace

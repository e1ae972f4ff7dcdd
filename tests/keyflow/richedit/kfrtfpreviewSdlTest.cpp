// The print preview on the SDL back end and a virtual X server: the page
// appears as a white sheet in the scroll box, and the real Page Down and
// Page Up keys turn the pages.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <memory>
#include <string>
#include <vector>

#include "keyflow/edits/kfdbspin.h"
#include "keyflow/richedit/kfrichedit.h"
#include "keyflow/richedit/kfrtfpreview.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Printers.h"
#include "tests/platform/vcl/VclTestSupport.h"
#include "tests/support/VirtualDisplay.h"

namespace {

using SdlRtfPreview = SdlDisplayTest;

TEST_F(SdlRtfPreview, ThePageShowsAndPageKeysTurnIt) {
  RunOnSdlDisplay([](TXUser& user) {
    Printer()->SetPrinterIndex(Printer()->GetPrinters()->IndexOf(kPdfPrinterName));
    auto owner = std::make_unique<TForm>(nullptr);
    auto* edit = PutOn<TkfCustomRichEdit>(owner.get(), 0, 0, 300, 200);
    edit->HandleNeeded();
    std::string rtf = "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs200 ";
    for (int i = 1; i <= 15; ++i) rtf += "Z" + std::to_string(i) + (i < 15 ? "\\par " : "");
    rtf += "}";
    TMemoryStream stream;
    stream.WriteBuffer(rtf.data(), static_cast<Integer>(rtf.size()));
    stream.SetPosition(0);
    edit->ILines()->LoadFromStream(&stream);
    std::vector<int> shown;
    edit->OnPrintFooter = [&](TkfCustomRichEdit*, TRect, int page, String&, String&, String&, bool&) {
      shown.push_back(page);
    };

    auto preview = std::make_unique<TkfRtfPreviewForm>(nullptr);
    preview->SetBorderStyle(bsNone);
    preview->SetBounds(50, 50, 711, 600);
    preview->SetupPreview(edit);
    preview->Show();
    // A white sheet near the top of the page box, which Fit Width fills across.
    const TPoint sheet = preview->PaintBox1->ClientToScreen(TPoint{preview->PaintBox1->GetWidth() / 2, 6});
    ASSERT_TRUE(PumpUntil([&] { return user.Pixel(sheet.x, sheet.y) == 0xFFFFFFu; })) << "the page appears";
    ASSERT_EQ(preview->GetNumPages(), 3);

    user.FocusWindowAt(sheet.x, sheet.y);
    user.PressKey(XK_Next);
    EXPECT_TRUE(PumpUntil([&] { return preview->kfDBSpinEdit1->GetValue() == 2; })) << "Page Down shows page 2";
    EXPECT_EQ(shown.back(), 2);
    user.PressKey(XK_Next);
    EXPECT_TRUE(PumpUntil([&] { return preview->kfDBSpinEdit1->GetValue() == 3; }));
    user.PressKey(XK_Prior);
    EXPECT_TRUE(PumpUntil([&] { return preview->kfDBSpinEdit1->GetValue() == 2; })) << "Page Up goes back";
    EXPECT_EQ(shown.back(), 2);
    EXPECT_TRUE(PumpUntil([&] { return user.Pixel(sheet.x, sheet.y) == 0xFFFFFFu; })) << "the page is shown again";
    preview.reset();
    owner.reset();
  });
}

}  // namespace

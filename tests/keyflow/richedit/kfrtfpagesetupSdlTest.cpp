// The page setup on the SDL back end and a virtual X server, opened from the
// editor window's File menu with Alt+F and its hot key and answered at the
// real keyboard and mouse on an A4 document with 2 cm margins: it offers the
// document's margins; margins typed and landscape chosen reach the control,
// its document and the printer on OK; Cancel leaves all three as they were.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "keyflow/richedit/kfdbrichedit.h"
#include "keyflow/richedit/kfrichedit.h"
#include "keyflow/richedit/kfrichform.h"
#include "keyflow/richedit/kfrichprint.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/WinUser.h"
#include "tests/keyflow/richedit/KfRichEditSdlSupport.h"
#include "tests/platform/vcl/VclTestSupport.h"
#include "tests/support/VirtualDisplay.h"

namespace {

using PageSetupSdl = SdlDisplayTest;

enum { EditorText, EditorFace, EditorSpotCount };
enum { LeftMargin, TopMargin, Portrait, Landscape, SetupOK, SetupCancel, SetupFace, SetupSpotCount };

TEST_F(PageSetupSdl, MarginsAndLandscapeConfirmedThenACancelChangesNothing) {
  RunOnSdlDisplay([](TXUser& user) {
    TPrinter* printer = new TPrinter;
    TPrinter* previousPrinter = SetPrinter(printer);
    printer->SetPrinterIndex(printer->GetPrinters()->IndexOf(kPdfPrinterName));
    printer->SetOrientation(poPortrait);

    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(20, 20, 300, 120);
    auto* edit = PutOn<TkfCustomRichEdit>(form.get(), 10, 10, 280, 100);
    edit->SetMeasurementUnits(muInches);
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return edit->HandleAllocated(); }));
    const std::string a4 = "{\\rtf1\\paperw11906\\paperh16838\\margl1134\\margr1134\\margt1134\\margb1134 Ein Absatz\\par}";
    TMemoryStream document;
    document.WriteBuffer(a4.data(), static_cast<Integer>(a4.size()));
    document.SetPosition(0);
    edit->ILines()->LoadFromStream(&document);

    TScreenSpots<EditorSpotCount> editorSpots;
    TScreenSpots<SetupSpotCount> setupSpots;
    std::atomic<int> setupsClosed{0};
    String shownLeft;
    SetModalAnswerer([&](const TModalRequest& r) {
      TWinControl* window = FindControl(r.Window);
      if (auto* editor = dynamic_cast<TkfRichEditForm*>(window)) {
        editorSpots.TakeWhenShown(editor, [&, editor] {
          editorSpots.Take(EditorText, editor->RichEdit1, TPoint{40, 10});
          // The format bar's face right of its last button.
          editorSpots.Take(EditorFace, editor->FormatBar, TPoint{editor->FormatBar->GetWidth() - 4, 3});
        });
        return static_cast<int>(mrNone);
      }
      auto* setup = dynamic_cast<TForm*>(window);
      if (!setup || !setup->FindComponent(u"LeftEdit")) return static_cast<int>(mrCancel);
      setup->OnClose = [&](TObject*, TCloseAction&) { ++setupsClosed; };
      setupSpots.TakeWhenShown(setup, [&, setup] {
        shownLeft = dynamic_cast<TEdit*>(setup->FindComponent(u"LeftEdit"))->GetText();
        const std::pair<int, const char16_t*> named[] = {{LeftMargin, u"LeftEdit"}, {TopMargin, u"TopEdit"},
                                                         {Portrait, u"PortraitRadio"}, {Landscape, u"LandscapeRadio"},
                                                         {SetupOK, u"OKButton"}, {SetupCancel, u"CancelButton"}};
        for (const auto& [spot, name] : named) {
          auto* c = dynamic_cast<TControl*>(setup->FindComponent(name));
          setupSpots.Take(spot, c, TPoint{8, c->GetHeight() / 2});
        }
        setupSpots.Take(SetupFace, setup, TPoint{4, setup->GetClientHeight() - 4});
      });
      return static_cast<int>(mrNone);
    });

    // Opens the editor window and in it the page setup, lets the person work
    // the page setup and, once it has closed, saves and closes the editor.
    auto run = [&](const std::function<void(TXUser&)>& work) {
      editorSpots.ready = false;
      setupSpots.ready = false;
      const int closedBefore = setupsClosed;
      std::thread person([&, display = user.DisplayName()] {
        TXUser hand(display);
        if (!editorSpots.Await(hand, EditorFace)) {
          ADD_FAILURE() << "the editor window did not appear";
          return;
        }
        hand.FocusWindowAt(editorSpots.x[EditorText], editorSpots.y[EditorText]);
        hand.Click(editorSpots.x[EditorText], editorSpots.y[EditorText]);
        hand.Key(XK_Alt_L, true);
        hand.PressKey(XK_f);
        hand.Key(XK_Alt_L, false);
        hand.PressKey(XK_u);
        if (setupSpots.Await(hand, SetupFace)) {
          hand.FocusWindowAt(setupSpots.x[SetupOK], setupSpots.y[SetupOK]);
          work(hand);
          for (const TXWait wait; wait.Running() && setupsClosed == closedBefore;)
            std::this_thread::sleep_for(std::chrono::milliseconds(kXWaitStepMs));
        } else {
          ADD_FAILURE() << "the page setup did not appear";
        }
        hand.FocusWindowAt(editorSpots.x[EditorText], editorSpots.y[EditorText]);
        hand.Key(XK_Control_L, true);
        hand.PressKey(XK_s);
        hand.Key(XK_Control_L, false);
      });
      const bool saved = edit->Execute();
      person.join();
      return saved && setupsClosed > closedBefore;
    };
    // Replaces the text of the margin edit at `spot` by `digit`.
    auto typeMargin = [&](TXUser& hand, int spot, const char* digit) {
      setupSpots.Click(hand, spot);
      hand.PressKey(XK_Home);
      hand.Key(XK_Shift_L, true);
      hand.PressKey(XK_End);
      hand.Key(XK_Shift_L, false);
      hand.Type(digit);
    };

    EXPECT_TRUE(run([&](TXUser& hand) {
      typeMargin(hand, LeftMargin, "2");
      typeMargin(hand, TopMargin, "1");
      setupSpots.Click(hand, Landscape);
      setupSpots.Click(hand, SetupOK);
    }));
    // The document's 2 cm (1134 twips) in inches, as exactly as it holds them.
    EXPECT_EQ(shownLeft, u"0,7875");
    EXPECT_EQ(edit->GetPrintMargins()->GetLeft(), 2.0);
    EXPECT_EQ(edit->GetPrintMargins()->GetTop(), 1.0);
    EXPECT_EQ(Printer()->GetOrientation(), poLandscape);
    EXPECT_EQ(edit->GetPrintOrientation(), poLandscape);
    const std::string written = edit->GetRTFText();
    for (const char* part : {"\\paperw16838\\paperh11906\\margl2880\\", "\\margt1440\\", "\\landscape"})
      EXPECT_NE(written.find(part), std::string::npos) << part << "\n" << written;

    EXPECT_TRUE(run([&](TXUser& hand) {
      typeMargin(hand, LeftMargin, "3");
      setupSpots.Click(hand, Portrait);
      setupSpots.Click(hand, SetupCancel);
    }));
    EXPECT_EQ(edit->GetPrintMargins()->GetLeft(), 2.0);
    EXPECT_EQ(edit->GetPrintMargins()->GetTop(), 1.0);
    EXPECT_EQ(Printer()->GetOrientation(), poLandscape);
    EXPECT_EQ(edit->GetRTFText(), written);

    SetModalAnswerer(nullptr);
    form.reset();
    delete SetPrinter(previousPrinter);
  });
}

}  // namespace

// The locate dialog on the SDL back end and a virtual X server, answered by
// a person at the real keyboard and mouse: a value typed, the kind of match
// and the First button clicked; the form closes on the record found.
#include <gtest/gtest.h>

#ifdef ORV_HAVE_XTEST
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "keyflow/edits/KflocateDialog.h"
#include "platform/data/DB.h"
#include "platform/data/MemoryDataSet.h"
#include "platform/vcl/Graphics.h"
#include "platform/win/WinUser.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/support/VirtualDisplay.h"

namespace {

using LocateDialogSdl = SdlDisplayTest;

std::uint32_t Rgb(TColor color) {
  const auto c = static_cast<std::uint32_t>(ColorToRGB(color));
  return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

TEST_F(LocateDialogSdl, AnsweredByTypingAndClicking) {
  RunOnSdlDisplay([](TXUser& user) {
    TMemoryDataSet table(nullptr);
    table.FieldDefs().Add(u"ID", ftInteger);
    table.FieldDefs().Add(u"NAME", ftString, 30);
    table.Open();
    int id = 0;
    for (const char16_t* name : {u"Meier", u"Weberin", u"Weber", u"Adler"}) {
      table.Append();
      table.FieldByName(u"ID")->SetAsInteger(++id);
      table.FieldByName(u"NAME")->SetAsString(name);
      table.Post();
    }
    table.First();
    TDataSource source(nullptr);
    source.SetDataSet(&table);
    TkfLocateDialog dialog(nullptr);
    dialog.SetDataSource(&source);
    dialog.SetSearchField(u"NAME");

    // Where the person clicks, taken when the form is about to show.
    struct TSpot {
      std::atomic<int> x{0}, y{0};
    };
    TSpot value, exact, first;
    std::atomic<bool> ready{false};
    auto spot = [](TSpot& s, TControl* c) {
      const TPoint p = c->ClientToScreen(TPoint{c->GetWidth() / 2, c->GetHeight() / 2});
      s.x = p.x;
      s.y = p.y;
    };
    // Taken once the form is shown (and centred), in its modal loop.
    dialog.OnInitDialog = [&](TkfLocateDlg* form) {
      auto previous = form->GetWindowProc();
      form->SetWindowProc([&, form, previous](TMessage& m) {
        if (m.Msg == WM_USER + 17) {
          spot(value, form->SearchValue);
          spot(exact, form->ExactMatchBtn);
          spot(first, form->FirstButton);
          ready = true;
        }
        previous(m);
      });
      PostMessage(form->GetHandle(), WM_USER + 17, 0, 0);
    };
    std::thread person([&, display = user.DisplayName()] {
      TXUser hand(display);
      for (int i = 0; i < 1000 && !ready; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // The form is on the screen once its First button's face is.
      if (!hand.WaitForPixel(first.x + 20, first.y, Rgb(clBtnFace))) ADD_FAILURE() << "the locate form did not appear";
      hand.Click(value.x, value.y);
      hand.Type("weber");
      hand.Click(exact.x, exact.y);
      hand.Click(first.x, first.y);
    });
    const bool found = dialog.Execute();
    person.join();
    EXPECT_TRUE(found);
    EXPECT_EQ(table.FieldByName(u"ID")->GetAsInteger(), 3);
    EXPECT_EQ(dialog.GetFieldValue(), u"weber");
    EXPECT_EQ(dialog.GetMatchType(), mtExactMatch);
  });
}

}  // namespace
#endif

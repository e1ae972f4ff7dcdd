// The locate dialog on the SDL back end and a virtual X server, answered by
// a person at the real keyboard and mouse: a value typed, the kind of match
// and the First button clicked; the form closes on the record found.
#include <gtest/gtest.h>

#include <atomic>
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
    std::atomic<HWND> shown{nullptr};
    std::atomic<bool> ended{false};
    // What the person has done, as the form sees it: the value edit has the
    // keyboard, holds the name typed, the exact match is chosen.
    std::atomic<bool> valueFocused{false}, valueTyped{false}, exactChosen{false};
    bool looking = false;
    // Until the person's last click, which closes the form.
    std::atomic<bool> watching{true};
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
          shown = form->GetHandle();
          for (TControl* c : {static_cast<TControl*>(form->SearchValue), static_cast<TControl*>(form->ExactMatchBtn)}) {
            auto before = c->GetWindowProc();
            c->SetWindowProc([&, form, before](TMessage& cm) {
              before(cm);
              // Reading the text is a message to the edit too.
              if (looking || !watching) return;
              looking = true;
              valueFocused = form->SearchValue->Focused();
              valueTyped = form->SearchValue->GetText() == u"weber";
              exactChosen = form->ExactMatchBtn->GetChecked();
              looking = false;
            });
          }
          ready = true;
        }
        previous(m);
      });
      PostMessage(form->GetHandle(), WM_USER + 17, 0, 0);
    };
    std::thread person([&, display = user.DisplayName()] {
      TXUser hand(display);
      // The form is on the screen once its First button's face is.
      if (!WaitUntil([&] { return ready.load(); }) || !hand.WaitForPixel(first.x + 20, first.y, Rgb(clBtnFace))) {
        ADD_FAILURE() << "the locate form did not appear";
        // Its modal loop must not wait for clicks that will not come.
        watching = false;
        if (ready) PostMessage(shown, WM_CLOSE, 0, 0);
        return;
      }
      // Each step once the form shows the one before done, as a person
      // looks before going on.
      hand.Click(value.x, value.y);
      if (!WaitUntil([&] { return valueFocused.load(); })) ADD_FAILURE() << "the value edit did not take the keyboard";
      hand.Type("weber");
      if (!WaitUntil([&] { return valueTyped.load(); })) ADD_FAILURE() << "the name typed did not arrive";
      hand.Click(exact.x, exact.y);
      if (!WaitUntil([&] { return exactChosen.load(); })) ADD_FAILURE() << "the exact match was not chosen";
      watching = false;
      hand.Click(first.x, first.y);
      if (!WaitUntil([&] { return ended.load(); })) {
        ADD_FAILURE() << "the locate form stayed open";
        PostMessage(shown, WM_CLOSE, 0, 0);
      }
    });
    const bool found = dialog.Execute();
    ended = true;
    person.join();
    EXPECT_TRUE(found);
    EXPECT_EQ(table.FieldByName(u"ID")->GetAsInteger(), 3);
    EXPECT_EQ(dialog.GetFieldValue(), u"weber");
    EXPECT_EQ(dialog.GetMatchType(), mtExactMatch);
  });
}

}  // namespace

// The record view on the SDL back end and a virtual X server, answered by a
// person at the real keyboard and mouse: a name typed into its field, the
// check box clicked and the form closed with OK, which posts the record; under
// a desktop window manager, a character the number field refuses changes
// nothing (Escape closes without a question), and the controls and the date
// picker's calendar are where the screen shows them.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "keyflow/dialogs/kfrcdvw.h"
#include "keyflow/edits/kfdatetimepicker.h"
#include "keyflow/edits/kfpopupcalendar.h"
#include "platform/rtl/DateUtils.h"
#include "platform/win/CommCtrl.h"
#include "platform/data/DB.h"
#include "platform/data/DBFields.h"
#include "platform/data/MemoryDataSet.h"
#include "platform/rtl/Lists.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ScrollBox.h"
#include "platform/win/WinUser.h"
#include "tests/support/VirtualDisplay.h"

namespace {

using RecordViewSdl = SdlDisplayTest;

// ColorToRGB first turns a system colour such as clBtnFace into real red, green and blue. A TColor
// keeps red in its lowest byte and a screen pixel keeps blue there, so the outer bytes change
// places and green stays: 0x112233 becomes 0x332211.
std::uint32_t Rgb(TColor color) {
  const auto c = static_cast<std::uint32_t>(ColorToRGB(color));
  return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

// Two threads share the work: Execute runs the form's modal loop on this one, while the person
// thread drives its own X connection. The person touches no control and only reads screen points
// that the form's window procedure has stored for it.
TEST_F(RecordViewSdl, FilledInByTypingAndClicking) {
  RunOnSdlDisplay([](TXUser& user) {
    TMemoryDataSet table(nullptr);
    table.FieldDefs().Add(u"ID", ftInteger);
    table.FieldDefs().Add(u"NAME", ftString, 30);
    table.FieldDefs().Add(u"DONE", ftString, 1);
    table.Open();
    table.Append();
    table.FieldByName(u"ID")->SetAsInteger(1);
    table.FieldByName(u"NAME")->SetAsString(u"Weber");
    table.FieldByName(u"DONE")->SetAsString(u"N");
    table.Post();
    TDataSource source(nullptr);
    source.SetDataSet(&table);
    TkfRecordViewDialog dialog(nullptr);
    dialog.SetDataSource(&source);
    // The entry names the field, the control, and the values for checked and unchecked. The record
    // starts with N, so a single click has to leave J in the table.
    dialog.GetControlType()->Add(u"DONE;CheckBox;J;N");

    struct TSpot {
      std::atomic<int> x{0}, y{0};
    };
    TSpot name, done, ok;
    std::atomic<bool> ready{false};
    // Gives the screen point dx pixels from the control's left edge and halfway down it. It asks
    // the control for its position, so it has to run on the windows' thread.
    auto spot = [](TSpot& s, TControl* c, int dx) {
      const TPoint p = c->ClientToScreen(TPoint{dx, c->GetHeight() / 2});
      s.x = p.x;
      s.y = p.y;
    };
    dialog.OnInitDialog = [&](TkfRecordViewForm* form) {
      auto previous = form->GetWindowProc();
      // The old window procedure is kept and called for every message, ours included, because the
      // form still needs its own handling. The request is posted, not sent, so it is answered from
      // the message loop once Execute is running.
      form->SetWindowProc([&, form, previous](TMessage& m) {
        if (m.Msg == WM_USER + 17) {
          for (int i = 0; i < form->ScrollBox->ControlCount(); ++i) {
            TControl* c = form->ScrollBox->Controls(i);
            if (auto* edit = dynamic_cast<TkfDBEdit*>(c); edit && edit->GetDataField() == u"NAME")
              spot(name, edit, edit->GetWidth() - 4);
            if (auto* box = dynamic_cast<TkfDBCheckBox*>(c)) spot(done, box, box->GetWidth() / 2);
          }
          spot(ok, dialog.OKBtn, dialog.OKBtn->GetWidth() / 2);
          // Set last: whoever sees ready as true also sees the coordinates stored before it.
          ready = true;
        }
        previous(m);
      });
      PostMessage(form->GetHandle(), WM_USER + 17, 0, 0);
    };
    std::thread person([&, display = user.DisplayName()] {
      TXUser hand(display);
      WaitUntil([&] { return ready.load(); });
      // Knowing the positions does not mean the button is painted yet, so the screen itself is
      // polled for the face colour. A failure is only recorded and the clicks go on, since leaving
      // early would keep Execute waiting for an answer.
      if (!hand.WaitForPixel(ok.x + 20, ok.y, Rgb(clBtnFace))) ADD_FAILURE() << "the record view did not appear";
      hand.FocusWindowAt(name.x, name.y);
      hand.Click(name.x, name.y);
      // The click may put the caret anywhere in the text. End moves it behind "Weber", so that
      // "in" makes "Weberin".
      hand.PressKey(XK_End);
      hand.Type("in");
      hand.Click(done.x, done.y);
      hand.Click(ok.x, ok.y);
    });
    const bool accepted = dialog.Execute();
    // The thread works with this function's locals by reference, so it must have ended before they
    // go.
    person.join();
    EXPECT_TRUE(accepted);
    EXPECT_EQ(table.GetState(), dsBrowse);
    EXPECT_EQ(table.FieldByName(u"NAME")->GetAsString(), u"Weberin");
    EXPECT_EQ(table.FieldByName(u"DONE")->GetAsString(), u"J");
  });
}


// A screen point taken on the windows' thread, read by the person's.
struct TRvSpot {
  std::atomic<int> x{0}, y{0};
  std::atomic<bool> taken{false};
  // Sets taken after both coordinates, so a thread that waits for taken never reads half a point.
  void Take(TControl* c, TPoint at) {
    const TPoint p = c->ClientToScreen(at);
    x = p.x;
    y = p.y;
    taken = true;
  }
};

// The same dialog runs twice with one hook: first refused keys and Escape, then a real edit closed
// with OK. The hook answers three posted requests: WM_USER + 17 takes the positions, + 18 looks
// for the day in the open calendar, + 19 reports the focus.
TEST_F(RecordViewSdl, UnderAWindowManagerRefusedKeysChangeNothingAndPopUpsOpenInPlace) {
  RunOnSdlDisplay(
      [](TXUser& user) {
        TMemoryDataSet table(nullptr);
        table.FieldDefs().Add(u"ID", ftInteger);
        table.FieldDefs().Add(u"NAME", ftString, 30);
        table.FieldDefs().Add(u"SEIT", ftDate);
        table.Open();
        table.Append();
        table.FieldByName(u"ID")->SetAsInteger(7);
        table.FieldByName(u"NAME")->SetAsString(u"Weber");
        table.FieldByName(u"SEIT")->SetAsDateTime(EncodeDate(2023, 3, 15));
        table.Post();
        TDataSource source(nullptr);
        source.SetDataSet(&table);
        TkfRecordViewDialog dialog(nullptr);
        dialog.SetDataSource(&source);
        int questions = 0;
        // Counts each question and answers No at once, so that an unexpected one fails the check
        // on questions instead of stopping the run.
        SetModalAnswerer([&](const TModalRequest&) {
          ++questions;
          return static_cast<int>(mrNo);
        });

        TRvSpot id, name, button, day, ok;
        std::atomic<HWND> shown{nullptr};
        // The field edit with the focus (1 number, 2 name), and the characters the number field was given.
        std::atomic<int> focused{0}, given{0};
        // Indexed by the same numbers that focused reports, so entry 0 stays unused. Each Execute
        // makes a new form, and its + 17 request fills the pointers again.
        TkfDBEdit* edits[3] = {};
        dialog.OnInitDialog = [&](TkfRecordViewForm* form) {
          auto previous = form->GetWindowProc();
          form->SetWindowProc([&, form, previous](TMessage& m) {
            if (m.Msg == WM_USER + 17) {
              for (int i = 0; i < form->ScrollBox->ControlCount(); ++i) {
                TControl* c = form->ScrollBox->Controls(i);
                if (auto* edit = dynamic_cast<TkfDBEdit*>(c)) {
                  const bool number = edit->GetDataField() == u"ID";
                  (number ? id : name).Take(edit, TPoint{edit->GetWidth() - 6, edit->GetHeight() / 2});
                  edits[number ? 1 : 2] = edit;
                  if (number) {
                    // The earlier handler is wrapped, not replaced: the character is counted
                    // before that handler can refuse it, and the refusal itself still takes place.
                    auto before = edit->OnKeyPress;
                    edit->OnKeyPress = [&, before](TObject* sender, Char& key) {
                      if (key == u'x' || key == u' ') ++given;
                      if (before) before(sender, key);
                    };
                  }
                }
                if (auto* picker = dynamic_cast<TkfDBDateTimePicker*>(c)) {
                  TWinControl* host = picker->GetButtonControl();
                  button.Take(host, TPoint{host->GetWidth() / 2, host->GetHeight() / 2});
                }
              }
              ok.Take(dialog.OKBtn, TPoint{dialog.OKBtn->GetWidth() / 2, dialog.OKBtn->GetHeight() / 2});
            }
            if (m.Msg == WM_USER + 19) focused = edits[1] && edits[1]->Focused() ? 1 : edits[2] && edits[2]->Focused() ? 2 : 0;
            // The day's cell once the calendar is down (asked by the person).
            if (m.Msg == WM_USER + 18 && !day.taken) {
              for (int i = 0; i < form->ScrollBox->ControlCount(); ++i) {
                auto* picker = dynamic_cast<TkfDBDateTimePicker*>(form->ScrollBox->Controls(i));
                TkfPopupCalendar* cal = picker && picker->GetDroppedDown() ? picker->GetCalendar() : nullptr;
                // Scans the calendar in steps of two pixels, asking it which date lies under each
                // point. The month is compared as well as the day, because a month calendar can
                // also show days of its neighbours. The first hit lies at the cell's upper left,
                // so three pixels are added to click inside the cell.
                for (int y = 0; cal && !day.taken && y < cal->GetHeight(); y += 2)
                  for (int x = 0; !day.taken && x < cal->GetWidth(); x += 2) {
                    MCHITTESTINFO info;
                    info.pt = POINT{x, y};
                    SendMessage(cal->GetHandle(), MCM_HITTEST, 0, reinterpret_cast<LPARAM>(&info));
                    if (info.uHit == MCHT_CALENDARDATE && info.st.wMonth == 3 && info.st.wDay == 22)
                      day.Take(cal, TPoint{x + 3, y + 3});
                  }
              }
            }
            previous(m);
          });
          PostMessage(form->GetHandle(), WM_USER + 17, 0, 0);
          shown = form->GetHandle();
        };

        // Waits until the field edit `which` has the focus, so that keys go to it.
        const auto awaitFocus = [&](int which) {
          // The value of focused changes only when the form answers a request, so the question is
          // posted again on each round until the answer fits or the time is up.
          for (const TXWait wait; wait.Running() && focused != which;) {
            PostMessage(shown.load(), WM_USER + 19, 0, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(kXWaitStepMs));
          }
          if (focused != which) ADD_FAILURE() << "the field did not take the focus";
        };
        // Refused characters (a letter, a space), then Escape: the record was never edited.
        std::thread first([&, display = user.DisplayName()] {
          TXUser hand(display);
          WaitUntil([&] { return ok.taken.load(); });
          if (!hand.WaitForPixel(ok.x, ok.y - 14, Rgb(clBtnFace))) ADD_FAILURE() << "the record view did not appear";
          hand.FocusWindowAt(id.x, id.y);
          hand.Click(id.x, id.y);
          if (!hand.WaitForFocusAt(id.x, id.y)) ADD_FAILURE() << "the record view never got the keyboard";
          awaitFocus(1);
          hand.PressKey(XK_End);
          hand.Type("x ");
          // Both characters must have reached the field before Escape, or an unedited record would
          // prove nothing. The window count is taken just before the key, so a closed form shows
          // as one window fewer.
          WaitUntil([&] { return given > 1; });
          const int windows = hand.ShownWindows();
          hand.PressKey(XK_Escape);
          if (!hand.WaitForShownWindows(windows - 1)) {
            ADD_FAILURE() << "Escape left the record view open: the field took it as holding a change";
            // A second Escape is tried so that the form can close and Execute can return.
            hand.PressKey(XK_Escape);
          }
        });
        EXPECT_FALSE(dialog.Execute());
        first.join();
        EXPECT_EQ(given, 2) << "the characters reached the number field";
        EXPECT_EQ(questions, 0) << "Escape asked about changes nobody made";
        EXPECT_EQ(table.GetState(), dsBrowse);
        EXPECT_EQ(table.FieldByName(u"ID")->GetAsInteger(), 7);

        // Clicks land on what the screen shows there: the name field, the
        // picker's button, and a day in the calendar it opens.
        for (TRvSpot* s : {&id, &name, &button, &day, &ok}) s->taken = false;
        // The flags in the spots are cleared along with this one before the second thread starts.
        // Otherwise it would take the first form's positions for those of the new one.
        focused = 0;
        std::thread second([&, display = user.DisplayName()] {
          TXUser hand(display);
          WaitUntil([&] { return ok.taken.load(); });
          if (!hand.WaitForPixel(ok.x, ok.y - 14, Rgb(clBtnFace))) ADD_FAILURE() << "the record view did not appear";
          hand.FocusWindowAt(name.x, name.y);
          hand.Click(name.x, name.y);
          if (!hand.WaitForFocusAt(name.x, name.y)) ADD_FAILURE() << "the record view never got the keyboard";
          awaitFocus(2);
          hand.PressKey(XK_End);
          hand.Type("in");
          hand.Click(button.x, button.y);
          // The calendar opens some time after the click, so the request is repeated until a scan
          // has found 22 March.
          for (const TXWait wait; wait.Running() && !day.taken;) {
            PostMessage(shown.load(), WM_USER + 18, 0, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(kXWaitStepMs));
          }
          hand.Click(day.x, day.y);
          hand.Click(ok.x, ok.y);
        });
        EXPECT_TRUE(dialog.Execute());
        second.join();
        // The answerer refers to the local counter and must not outlive it.
        SetModalAnswerer(nullptr);
        EXPECT_EQ(table.GetState(), dsBrowse);
        EXPECT_EQ(table.FieldByName(u"NAME")->GetAsString(), u"Weberin");
        // Only the day counts here: floor drops a time of day, which is the fraction of the value,
        // and EncodeDate gives a whole number.
        EXPECT_EQ(std::floor(table.FieldByName(u"SEIT")->GetAsDateTime()), EncodeDate(2023, 3, 22));
      },
      TXDesktop::WithWindowManager);
}

}  // namespace

// The record view on the SDL back end and a virtual X server, answered by a
// person at the real keyboard and mouse: a name typed into its field, the
// check box clicked and the form closed with OK, which posts the record.
#include <gtest/gtest.h>

#ifdef ORV_HAVE_XTEST
#include <X11/keysym.h>

#include <atomic>
#include <thread>

#include "keyflow/dialogs/kfrcdvw.h"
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

std::uint32_t Rgb(TColor color) {
  const auto c = static_cast<std::uint32_t>(ColorToRGB(color));
  return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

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
    dialog.GetControlType()->Add(u"DONE;CheckBox;J;N");

    struct TSpot {
      std::atomic<int> x{0}, y{0};
    };
    TSpot name, done, ok;
    std::atomic<bool> ready{false};
    auto spot = [](TSpot& s, TControl* c, int dx) {
      const TPoint p = c->ClientToScreen(TPoint{dx, c->GetHeight() / 2});
      s.x = p.x;
      s.y = p.y;
    };
    dialog.OnInitDialog = [&](TkfRecordViewForm* form) {
      auto previous = form->GetWindowProc();
      form->SetWindowProc([&, form, previous](TMessage& m) {
        if (m.Msg == WM_USER + 17) {
          for (int i = 0; i < form->ScrollBox->ControlCount(); ++i) {
            TControl* c = form->ScrollBox->Controls(i);
            if (auto* edit = dynamic_cast<TkfDBEdit*>(c); edit && edit->GetDataField() == u"NAME")
              spot(name, edit, edit->GetWidth() - 4);
            if (auto* box = dynamic_cast<TkfDBCheckBox*>(c)) spot(done, box, box->GetWidth() / 2);
          }
          spot(ok, dialog.OKBtn, dialog.OKBtn->GetWidth() / 2);
          ready = true;
        }
        previous(m);
      });
      PostMessage(form->GetHandle(), WM_USER + 17, 0, 0);
    };
    std::thread person([&, display = user.DisplayName()] {
      TXUser hand(display);
      WaitUntil([&] { return ready.load(); });
      if (!hand.WaitForPixel(ok.x + 20, ok.y, Rgb(clBtnFace))) ADD_FAILURE() << "the record view did not appear";
      hand.FocusWindowAt(name.x, name.y);
      hand.Click(name.x, name.y);
      hand.PressKey(XK_End);
      hand.Type("in");
      hand.Click(done.x, done.y);
      hand.Click(ok.x, ok.y);
    });
    const bool accepted = dialog.Execute();
    person.join();
    EXPECT_TRUE(accepted);
    EXPECT_EQ(table.GetState(), dsBrowse);
    EXPECT_EQ(table.FieldByName(u"NAME")->GetAsString(), u"Weberin");
    EXPECT_EQ(table.FieldByName(u"DONE")->GetAsString(), u"J");
  });
}

}  // namespace
#endif

// The search dialog on the SDL back end and a virtual X server, answered by
// a real keyboard and pointer: letters typed into the search edit find the
// record, a click on OK accepts it.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "keyflow/common/Kftable.h"
#include "keyflow/dialogs/kfidlg.h"
#include "platform/vcl/ExtCtrlsTimer.h"
#include "platform/vcl/Forms.h"
#include "tests/keyflow/lookup/KfLookupTestSupport.h"
#include "tests/support/VirtualDisplay.h"

namespace {

using LookupDialogSdl = SdlDisplayTest;

TEST_F(LookupDialogSdl, TypedLettersFindTheRecordAndAClickOnOKAcceptsIt) {
  RunOnSdlDisplay([](TXUser& user) {
    const std::string file = orv::test::MakePeopleFile("sdl");
    auto table = std::make_unique<TkfTable>(nullptr);
    table->SetDatabaseName(Utf8ToString(file));
    table->SetTableName(u"PEOPLE");
    table->SetIndexName(u"BYNAME");
    table->Open();
    table->Last();
    TkfSearchDialog dialog(nullptr);
    dialog.SetSearchTable(table.get());

    // Where the form's controls stand on the screen, told by the GUI thread to the hand.
    std::atomic<int> editX{0}, editY{0}, okX{0}, okY{0};
    std::atomic<bool> placed{false};
    // The search edit has searched for what the hand typed (after its delay).
    std::atomic<bool> searched{false};
    String typed;
    dialog.OnCloseDialog = [&](TkfLookupDlg* form) { typed = form->kfIncrementalSearch1->GetText(); };
    std::thread hand;
    dialog.OnInitDialog = [&](TkfLookupDlg* form) {
      auto previous = form->GetWindowProc();
      form->SetWindowProc([&, form, previous](TMessage& m) {
        if (m.Msg == WM_USER + 31) {
          const TPoint edit = form->kfIncrementalSearch1->ClientToScreen(TPoint{20, 8});
          const TPoint ok = form->OKBtn->ClientToScreen(
              TPoint{form->OKBtn->GetWidth() / 2, form->OKBtn->GetHeight() / 2});
          editX = edit.x;
          editY = edit.y;
          okX = ok.x;
          okY = ok.y;
          placed = true;
        }
        previous(m);
      });
      PostMessage(form->GetHandle(), WM_USER + 31, 0, 0);
      TkfIncrementalSearch* search = form->kfIncrementalSearch1;
      TTimer* delay = search->GetDelayTimer();
      delay->SetOnTimer([&, search, searchNow = delay->GetOnTimer()](TObject* sender) {
        searchNow(sender);
        if (search->GetText() == u"schu") searched = true;
      });
      hand = std::thread([&, display = user.DisplayName()] {
        TXUser h(display);
        TXWait wait;
        while (!placed && wait.Running()) std::this_thread::yield();
        // The edit is white once the form stands on the screen.
        if (!h.WaitForPixel(editX, editY, 0xFFFFFF)) ADD_FAILURE() << "the form did not appear";
        // No click first: the search edit has the keyboard as the form appears.
        h.Type("schu");
        // OK once the search has run.
        WaitUntil([&] { return searched.load(); });
        h.Click(okX, okY);
      });
    };
    const bool accepted = dialog.Execute();
    hand.join();
    EXPECT_EQ(typed, u"schu");
    EXPECT_TRUE(accepted);
    EXPECT_EQ(table->FieldByName(u"NAME")->GetAsString(), u"Schulz");
    table.reset();
    std::filesystem::remove(file);
  });
}

}  // namespace

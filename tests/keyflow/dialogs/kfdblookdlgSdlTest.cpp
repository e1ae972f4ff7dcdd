// The lookup combo with dialog on the SDL back end and a virtual X server,
// worked by a real pointer and keyboard: a click on the combo's button opens
// the lookup form, letters typed into its search edit find the record and a
// click on OK makes it the combo's value.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "keyflow/common/Kftable.h"
#include "keyflow/dialogs/kfdblookdlg.h"
#include "platform/vcl/ExtCtrlsTimer.h"
#include "platform/vcl/Forms.h"
#include "tests/keyflow/lookup/KfLookupTestSupport.h"
#include "tests/support/VirtualDisplay.h"

namespace {

using LookupComboDlgSdl = SdlDisplayTest;

TEST_F(LookupComboDlgSdl, AClickOnTheButtonOpensTheFormAndOKTakesTheRecordFound) {
  RunOnSdlDisplay([](TXUser& user) {
    const std::string file = orv::test::MakePeopleFile("combodlg-sdl");
    EXPECT_EQ(orv::test::Sqlite3(file, "CREATE UNIQUE INDEX BYID ON PEOPLE (ID);"), "");
    auto table = std::make_unique<TkfTable>(nullptr);
    table->SetDatabaseName(Utf8ToString(file));
    table->SetTableName(u"PEOPLE");
    table->SetIndexName(u"BYID");
    table->Open();

    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(60, 60, 360, 200);
    form->SetColor(clBlue);
    auto* combo = new TkfDBLookupComboDlg(form.get());
    combo->SetParent(form.get());
    combo->SetBounds(20, 20, 180, 24);
    combo->GetSelected()->Add(u"NAME\t20\tName");
    combo->SetLookupTable(table.get());
    combo->SetLookupField(u"ID");
    form->Show();
    TControl* face = combo->GetButton();
    const TPoint button = face->ClientToScreen(TPoint{face->GetWidth() / 2, face->GetHeight() / 2});
    const TPoint corner = combo->ClientToScreen(TPoint{0, 0});
    ASSERT_TRUE(PumpUntil([&] { return user.Pixel(corner.x + 6, corner.y + 6) == 0xFFFFFF; })) << "the combo appears";

    // Where the form's controls stand on the screen, told by the GUI thread to the hand.
    std::atomic<int> editX{0}, editY{0}, okX{0}, okY{0};
    std::atomic<bool> placed{false}, closed{false};
    // The search edit has searched for what the hand typed (after its delay).
    std::atomic<bool> searched{false};
    combo->OnInitDialog = [&](TkfLookupDlg* dlg) {
      auto previous = dlg->GetWindowProc();
      dlg->SetWindowProc([&, dlg, previous](TMessage& m) {
        if (m.Msg == WM_USER + 32) {
          const TPoint edit = dlg->kfIncrementalSearch1->ClientToScreen(TPoint{20, 8});
          const TPoint ok = dlg->OKBtn->ClientToScreen(TPoint{dlg->OKBtn->GetWidth() / 2, dlg->OKBtn->GetHeight() / 2});
          editX = edit.x;
          editY = edit.y;
          okX = ok.x;
          okY = ok.y;
          placed = true;
        }
        previous(m);
      });
      PostMessage(dlg->GetHandle(), WM_USER + 32, 0, 0);
      TkfIncrementalSearch* search = dlg->kfIncrementalSearch1;
      TTimer* delay = search->GetDelayTimer();
      delay->SetOnTimer([&, search, searchNow = delay->GetOnTimer()](TObject* sender) {
        searchNow(sender);
        if (search->GetText() == u"schu") searched = true;
      });
    };
    bool modified = false;
    combo->OnCloseUp = [&](TObject*, TDataSet*, TDataSet*, bool m) {
      modified = m;
      closed = true;
    };
    std::thread hand([&, display = user.DisplayName()] {
      TXUser h(display);
      h.Click(button.x, button.y);
      TXWait wait;
      while (!placed && wait.Running()) std::this_thread::yield();
      // The search edit is white once the form stands on the screen.
      if (!h.WaitForPixel(editX, editY, 0xFFFFFF)) ADD_FAILURE() << "the form did not appear";
      h.Click(editX, editY);
      h.Type("schu");
      // OK once the search has run.
      WaitUntil([&] { return searched.load(); });
      h.Click(okX, okY);
    });
    EXPECT_TRUE(PumpUntil([&] { return closed.load(); })) << "the form closed";
    hand.join();
    EXPECT_TRUE(modified);
    EXPECT_EQ(combo->GetText(), u"Schulz");
    EXPECT_EQ(combo->GetLookupValue(), u"8");
    form.reset();
    table.reset();
    std::filesystem::remove(file);
  });
}

}  // namespace

// The title drop-down menu on the SDL back end and a virtual X server, worked
// by a person at the real pointer and keyboard: a press on a title's
// drop-down mark opens the menu, the text filter submenu is opened and its
// "Contains..." item chosen, the custom filter form gets the text and its OK
// button is clicked, and the grid then shows only the matching rows.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "keyflow/grid/kfdbgrid.h"
#include "keyflow/grid/kffilterdialog.h"
#include "keyflow/grid/kfgridfiltermenu.h"
#include "keyflow/grid/kfinputstringform.h"
#include "platform/data/MemoryDataSet.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/WinUser.h"
#include "tests/support/VirtualDisplay.h"

namespace {

using KfGridFilterMenuSdl = SdlDisplayTest;

struct TSpotGridfiltermenuSdl {
  std::atomic<int> x{0}, y{0};
  std::atomic<bool> set{false};
  void Put(TPoint p) {
    x = p.x;
    y = p.y;
    set = true;
  }
};

void WaitFor(const std::atomic<bool>& flag) {
  for (TXWait wait; wait.Running() && !flag;) std::this_thread::sleep_for(std::chrono::milliseconds(kXWaitStepMs));
}

TEST_F(KfGridFilterMenuSdl, ContainsFilterChosenFromTheTitleMenu) {
  RunOnSdlDisplay([](TXUser& user) {
    TMemoryDataSet data(nullptr);
    data.FieldDefs().Add(u"ID", ftInteger);
    data.FieldDefs().Add(u"NAME", ftString, 20);
    data.Open();
    int id = 0;
    for (const char16_t* name : {u"Müller", u"Smith", u"Jones", u"Berger", u"Adams", u"Weber"}) {
      data.Append();
      data.FieldByName(u"ID")->SetAsInteger(++id);
      data.FieldByName(u"NAME")->SetAsString(name);
      data.Post();
    }
    data.First();
    TDataSource source(nullptr);
    source.SetDataSet(&data);
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(60, 60, 420, 300);
    auto* grid = CreateComponent<TkfCustomDBGrid>(form.get());
    grid->SetParent(form.get());
    grid->SetBorderStyle(bsNone);
    grid->SetBounds(0, 0, 400, 240);
    grid->SetDataSource(&source);
    grid->GetTitleMenuAttributes()->SetMenuEnabled(true);
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return grid->HandleAllocated() && grid->GetVisibleRowCount() > 5; }));

    // Where the person aims: the NAME title's drop-down mark, the menu once
    // it is up, and the custom filter form's edit and OK button once it shows.
    const int nameCol = 2;
    const TRect mark = grid->DrawTitleImage(nameCol);
    const TPoint markAt = grid->ClientToScreen(TPoint{(mark.left + mark.right) / 2, (mark.top + mark.bottom) / 2});
    const TPoint inGrid = grid->ClientToScreen(TPoint{200, 150});
    std::atomic<bool> menuUp{false};
    grid->OnPopupTitleDropDown = [&](TObject*, TPopupMenu*) { menuUp = true; };
    TSpotGridfiltermenuSdl edit, ok;
    Screen->OnActiveFormChange = [&](TObject*) {
      auto* filter = dynamic_cast<TkfInputStringForm*>(Screen->GetActiveForm());
      if (!filter) return;
      TControl* e = filter->filtervalue;
      const TPoint b = filter->OKBtn->ClientToScreen(
          TPoint{filter->OKBtn->GetWidth() / 2, filter->OKBtn->GetHeight() / 2});
      ok.Put(b);
      edit.Put(e->ClientToScreen(TPoint{e->GetWidth() / 2, e->GetHeight() / 2}));
    };

    std::thread person([&, display = user.DisplayName()] {
      TXUser hand(display);
      hand.FocusWindowAt(inGrid.x, inGrid.y);
      const int windows = hand.ShownWindows();
      hand.Click(markAt.x, markAt.y);
      // Each key once its menu stands on the screen.
      WaitFor(menuUp);
      if (!menuUp || !hand.WaitForShownWindows(windows + 1)) {
        ADD_FAILURE() << "the title menu did not open";
        return;
      }
      hand.PressKey(XK_f);  // Text &Filters: its submenu opens
      if (!hand.WaitForShownWindows(windows + 2)) ADD_FAILURE() << "the filter submenu did not open";
      hand.PressKey(XK_a);  // Cont&ains...
      WaitFor(ok.set);
      if (!ok.set) {
        ADD_FAILURE() << "the custom filter form did not show";
        return;
      }
      hand.FocusWindowAt(edit.x, edit.y);
      hand.Click(edit.x, edit.y);
      hand.Type("er");
      hand.Click(ok.x, ok.y);
    });
    // The grid's data set keeps the rows whose name holds "er", in any case.
    const bool filtered = PumpUntil([&] { return data.GetFiltered() && data.GetRecordCount() == 3; });
    person.join();
    EXPECT_TRUE(filtered) << data.GetRecordCount();
    TkfFormGridFilterTypes* menu = kfGridFilterTypesNeeded(grid);
    ASSERT_EQ(menu->FilterDialog->FieldInfo.size(), 1u);
    EXPECT_EQ(menu->FilterDialog->FieldInfo[0].MatchType, fdMatchAny);
    EXPECT_EQ(menu->FilterDialog->FieldInfo[0].FilterValue, u"er");
    std::vector<String> shown;
    TkfGridDataLink* link = grid->GetDataLink();
    const int active = link->GetActiveRecord();
    for (int row = 0; row < link->GetRecordCount(); ++row) {
      link->SetActiveRecord(row);
      shown.push_back(grid->GetFieldValue(1));
    }
    link->SetActiveRecord(active);
    EXPECT_EQ(shown, (std::vector<String>{u"Müller", u"Berger", u"Weber"}));
    Screen->OnActiveFormChange = nullptr;
    grid->SetDataSource(nullptr);
  });
}

}  // namespace

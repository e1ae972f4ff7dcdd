// The dialog base and the change link.
#include <gtest/gtest.h>

#include <vector>

#include "keyflow/common/kfDBNavigator.h"
#include "keyflow/edits/KflocateDialog.h"
#include "keyflow/edits/kfDialog.h"
#include "keyflow/edits/kfchangelink.h"
#include "platform/data/MemoryDataSet.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Forms.h"

namespace {

// Checks that the bare dialog base raises EAbstractError from both of its entry points, that a
// navigator's locate button makes a locate dialog and runs it on each click, and that a change
// link passes each notification to the matching event. The locate dialog really runs, but its init
// event sets a cancel result, so no user is needed.
TEST(kfDialog, TheBaseAnswersNeitherExecuteNorItsDataSet) {
  TComponent owner(nullptr);
  auto* dialog = new TkfCustomDialog(&owner);
  EXPECT_THROW(dialog->Execute(), EAbstractError);
  EXPECT_THROW(dialog->GetPrimaryDataSet(), EAbstractError);
}

// The navigator knows the dialogs only by class name and published methods.
TEST(kfDialog, TheNavigatorsLocateButtonMakesAndRunsTheLocateDialog) {
  TMemoryDataSet table(nullptr);
  table.FieldDefs().Add(u"ID", ftInteger);
  table.Open();
  table.Append();
  table.FieldByName(u"ID")->SetAsInteger(1);
  table.Post();
  TDataSource source(nullptr);
  source.SetDataSet(&table);
  TForm form(nullptr);
  // The form owns the navigator and is declared last, so it is destroyed first and the navigator
  // is gone before the source and table it points to.
  auto* nav = new TkfDBNavigator(&form);
  nav->SetParent(&form);
  nav->SetDataSource(&source);
  TkfNavButton* locate = nav->GetButtons()->Add(nbsLocateDialog);
  EXPECT_TRUE(locate->GetEnabled());
  TkfLocateDialog* made = nullptr;
  int shown = 0;
  locate->OnAfterCreateDialog = [&](TComponent* d) {
    made = dynamic_cast<TkfLocateDialog*>(d);
    if (made) made->OnInitDialog = [&](TkfLocateDlg* f) {
      ++shown;
      f->SetModalResult(mrCancel);
    };
  };
  locate->Click();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetOwner(), nav);
  EXPECT_EQ(made->GetDataSource(), &source);
  EXPECT_EQ(shown, 1);
  locate->Click();
  EXPECT_EQ(locate->GetDialog(), made);
  EXPECT_EQ(shown, 2);
}

TEST(kfChangeLink, EachNotificationReachesItsOwnEventWithTheSender) {
  TkfChangeLink link;
  // Unassigned events do nothing.
  link.Change();
  link.Changing();
  link.Loaded();
  TObject sender;
  link.Sender = &sender;
  std::vector<std::pair<char, TObject*>> seen;
  link.OnChange = [&](TObject* s) { seen.emplace_back('c', s); };
  link.OnChanging = [&](TObject* s) { seen.emplace_back('g', s); };
  link.OnLoaded = [&](TObject* s) { seen.emplace_back('l', s); };
  // The vector keeps the order of arrival, so the expected list is g, c, l. A crossed event would
  // show as a wrong letter, a lost Sender as a wrong pointer.
  link.Changing();
  link.Change();
  link.Loaded();
  EXPECT_EQ(seen, (std::vector<std::pair<char, TObject*>>{{'g', &sender}, {'c', &sender}, {'l', &sender}}));
}

}  // namespace

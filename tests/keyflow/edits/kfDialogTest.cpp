// The dialog base and the change link.
#include <gtest/gtest.h>

#include <vector>

#include "keyflow/edits/kfDialog.h"
#include "keyflow/edits/kfchangelink.h"
#include "platform/rtl/Exceptions.h"

namespace {

TEST(kfDialog, TheBaseAnswersNeitherExecuteNorItsDataSet) {
  TComponent owner(nullptr);
  auto* dialog = new TkfCustomDialog(&owner);
  EXPECT_THROW(dialog->Execute(), EAbstractError);
  EXPECT_THROW(dialog->GetPrimaryDataSet(), EAbstractError);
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
  link.Changing();
  link.Change();
  link.Loaded();
  EXPECT_EQ(seen, (std::vector<std::pair<char, TObject*>>{{'g', &sender}, {'c', &sender}, {'l', &sender}}));
}

}  // namespace

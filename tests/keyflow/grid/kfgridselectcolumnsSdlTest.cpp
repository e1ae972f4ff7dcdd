// The column chooser on the SDL back end and a virtual X server, answered by
// a person at the real keyboard and mouse: a field picked in the tree and
// the OK button clicked adds the field's column; the same choice dismissed
// with Escape adds nothing.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "keyflow/grid/kfdbgrid.h"
#include "keyflow/grid/kfgridselectcolumns.h"
#include "platform/data/MemoryDataSet.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/WinUser.h"
#include "tests/support/VirtualDisplay.h"

namespace {

using KfGridSelectColumnsSdl = SdlDisplayTest;

std::uint32_t RgbGridselectcolumnsSdl(TColor color) {
  const auto c = static_cast<std::uint32_t>(ColorToRGB(color));
  return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

// How the person answers the chooser.
enum class TAnswer { ClickOK, PressEscape };

// Runs the chooser of a grid showing ID and NAME over a table that also has
// CITY and PHONE; the person selects "PHONE" in the tree (the form's handler
// checks the node the person selects) and answers. The grid's columns afterwards.
std::vector<String> RunChooser(TXUser& user, TAnswer answer, bool& confirmed) {
  TMemoryDataSet data(nullptr);
  for (const char16_t* name : {u"ID", u"NAME", u"CITY", u"PHONE"}) data.FieldDefs().Add(name, ftString, 20);
  data.Open();
  data.Append();
  data.FieldByName(u"ID")->SetAsString(u"1");
  data.Post();
  TDataSource source(nullptr);
  source.SetDataSet(&data);
  auto form = std::make_unique<TForm>(nullptr);
  form->SetBounds(40, 40, 400, 300);
  auto* grid = CreateComponent<TkfCustomDBGrid>(form.get());
  grid->SetParent(form.get());
  grid->SetBounds(0, 0, 380, 200);
  grid->SetUseTFields(false);
  grid->GetSelected()->SetText(u"ID\t3\tNr\nNAME\t10\tName\n");
  grid->SetDataSource(&source);
  form->Show();
  if (!PumpUntil([&] { return grid->HandleAllocated(); })) ADD_FAILURE() << "the grid did not show";

  struct TSpot {
    std::atomic<int> x{0}, y{0};
  };
  TSpot node, ok;
  std::atomic<bool> ready{false};
  constexpr UINT kSpots = WM_USER + 23;
  grid->OnInitSelectColumnsDialog = [&](TCustomForm* chooser, TkfSelectColumnsTreeView* tree, bool&) {
    // The node the person has selected is the one checked.
    tree->OnChange = [tree](TObject*, TkfTreeNode* picked) {
      for (TkfTreeNode* n = tree->GetItems()->GetFirstNode(); n; n = n->GetNextSibling()) n->SetChecked(n == picked);
    };
    auto* dialog = static_cast<TkfGridSelectColumnsForm*>(chooser);
    auto previous = chooser->GetWindowProc();
    chooser->SetWindowProc([&, dialog, tree, previous](TMessage& m) {
      if (m.Msg == kSpots) {
        for (TkfTreeNode* n = tree->GetItems()->GetFirstNode(); n; n = n->GetNextSibling()) {
          if (n->GetText() != u"PHONE") continue;
          const TRect label = n->DisplayRect(true);
          const TPoint p = tree->ClientToScreen(TPoint{(label.left + label.right) / 2, (label.top + label.bottom) / 2});
          node.x = p.x;
          node.y = p.y;
        }
        const TPoint b = dialog->OKBtn->ClientToScreen(
            TPoint{dialog->OKBtn->GetWidth() / 2, dialog->OKBtn->GetHeight() / 2});
        ok.x = b.x;
        ok.y = b.y;
        ready = true;
      }
      previous(m);
    });
    PostMessage(chooser->GetHandle(), kSpots, 0, 0);
  };
  std::thread person([&, display = user.DisplayName()] {
    TXUser hand(display);
    for (TXWait wait; wait.Running() && !ready;) std::this_thread::sleep_for(std::chrono::milliseconds(kXWaitStepMs));
    // The chooser is on the screen once its OK button's face is.
    if (!hand.WaitForPixel(ok.x - 15, ok.y - 6, RgbGridselectcolumnsSdl(clBtnFace))) ADD_FAILURE() << "the chooser did not appear";
    hand.FocusWindowAt(node.x, node.y);
    hand.Click(node.x, node.y);
    if (answer == TAnswer::ClickOK) hand.Click(ok.x, ok.y);
    else hand.PressKey(XK_Escape);
  });
  confirmed = grid->ExecuteSelectGridColumnsDialog(u"ID", false);
  person.join();
  std::vector<String> columns;
  for (int i = 0; i < grid->GetSelected()->GetCount(); ++i) {
    const String line = grid->GetSelected()->Get(i);
    columns.push_back(line.substr(0, line.find(u'\t')));
  }
  grid->SetDataSource(nullptr);
  return columns;
}

TEST_F(KfGridSelectColumnsSdl, PickedFieldAddedWithOK) {
  RunOnSdlDisplay([](TXUser& user) {
    bool confirmed = false;
    const std::vector<String> columns = RunChooser(user, TAnswer::ClickOK, confirmed);
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(columns, (std::vector<String>{u"ID", u"PHONE", u"NAME"}));
  });
}

TEST_F(KfGridSelectColumnsSdl, EscapeAddsNothing) {
  RunOnSdlDisplay([](TXUser& user) {
    bool confirmed = true;
    const std::vector<String> columns = RunChooser(user, TAnswer::PressEscape, confirmed);
    EXPECT_FALSE(confirmed);
    EXPECT_EQ(columns, (std::vector<String>{u"ID", u"NAME"}));
  });
}

}  // namespace

// The lookup form run by the search dialog on the headless display, worked
// by keys typed through the window manager: typing and Enter accept the
// record found, Up and Down move the grid, Escape cancels; a shadow table
// brings the search table to its record only on OK; the index combo hides
// for a dataset without orders; the refusals of Execute.
#include "keyflow/dialogs/kfidlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "keyflow/common/Kftable.h"
#include "keyflow/grid/kfpubgrid.h"
#include "platform/data/DBTables.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win/HeadlessDisplay.h"
#include "platform/win/WinUser.h"
#include "tests/keyflow/lookup/KfLookupTestSupport.h"

namespace {

class LookupDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int key : {VK_SHIFT, VK_CONTROL, VK_MENU}) InjectKey(key, false);
    FFile = orv::test::MakePeopleFile(::testing::UnitTest::GetInstance()->current_test_info()->name());
    SetModalAnswerer([this](const TModalRequest& r) {
      Messages.push_back(r.Text);
      return IDOK;
    });
    Search = OpenTable();
    Dialog = std::make_unique<TkfSearchDialog>(nullptr);
    Dialog->SetSearchTable(Search.get());
  }
  void TearDown() override {
    Dialog.reset();
    Shadow.reset();
    Search.reset();
    SetModalAnswerer(nullptr);
    ProcessMessages();
    std::filesystem::remove(FFile);
  }

  std::unique_ptr<TkfTable> OpenTable() {
    auto t = std::make_unique<TkfTable>(nullptr);
    t->SetDatabaseName(Utf8ToString(FFile));
    t->SetTableName(u"PEOPLE");
    t->SetIndexName(u"BYNAME");
    t->Open();
    return t;
  }
  static int Id(TDataSet* ds) { return ds->FieldByName(u"ID")->GetAsInteger(); }

  // Runs the dialog; `act` runs once in the shown form's modal loop, which
  // then takes the input it injected.
  bool Run(const std::function<void(TkfLookupDlg*)>& act) {
    Dialog->OnInitDialog = [&act](TkfLookupDlg* form) {
      auto previous = form->GetWindowProc();
      form->SetWindowProc([form, previous, &act](TMessage& m) {
        if (m.Msg == kAct) act(form);
        previous(m);
      });
      PostMessage(form->GetHandle(), kAct, 0, 0);
    };
    const bool result = Dialog->Execute();
    Dialog->OnInitDialog = nullptr;
    return result;
  }
  static constexpr UINT kAct = WM_USER + 23;

  std::string FFile;
  std::unique_ptr<TkfTable> Search;
  std::unique_ptr<TkfTable> Shadow;
  std::unique_ptr<TkfSearchDialog> Dialog;
  std::vector<String> Messages;
};

// Enter closes with OK at once: the search still waiting for its delay runs first.
TEST_F(LookupDialogTest, TypingAndEnterAcceptTheRecordFound) {
  Search->Last();
  TkfLookupDlg* shown = nullptr;
  EXPECT_TRUE(Run([&](TkfLookupDlg* form) {
    shown = form;
    EXPECT_EQ(form->GetCaption(), u"Search");
    EXPECT_EQ(form->kfDBGrid1->GetDataSource()->GetDataSet(), Search.get());
    EXPECT_TRUE(form->kfKeyCombo1->GetVisible());
    EXPECT_EQ(form->kfKeyCombo1->GetText(), u"NAME");
    EXPECT_EQ(GetFocus(), form->kfIncrementalSearch1->GetHandle());
    TypeText(u"schu");
    PressKey(VK_RETURN);
  }));
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(Search->FieldByName(u"NAME")->GetAsString(), u"Schulz");
  EXPECT_TRUE(Messages.empty());
}

// The form's windows as they are made and destroyed: (handle, made).
std::vector<std::pair<HWND, bool>> gFormWindows;
HHOOK gFormHook = nullptr;
LRESULT WatchFormWindows(int code, WPARAM wParam, LPARAM lParam) {
  const auto wnd = reinterpret_cast<HWND>(wParam);
  if ((code == HCBT_CREATEWND || code == HCBT_DESTROYWND) && GetClassName(wnd) == u"TkfLookupDlg")
    gFormWindows.emplace_back(wnd, code == HCBT_CREATEWND);
  return CallNextHookEx(gFormHook, code, wParam, lParam);
}

// The window made while the form is built is replaced as it first shows;
// the form shows once, in the new window, and closes without another.
TEST_F(LookupDialogTest, TheFormShowsInAWindowMadeAnewForTheShowing) {
  gFormWindows.clear();
  gFormHook = SetWindowsHookEx(WH_CBT, WatchFormWindows, nullptr, GetCurrentThreadId());
  HWND shown = nullptr;
  std::vector<std::pair<HWND, bool>> atShow;
  const bool ok = Run([&](TkfLookupDlg* form) {
    shown = form->GetHandle();
    atShow = gFormWindows;
    EXPECT_TRUE(IsWindowVisible(shown));
    EXPECT_EQ(GetFocus(), form->kfIncrementalSearch1->GetHandle()) << "its controls came along";
    TypeText(u"mei");
    PressKey(VK_RETURN);
  });
  UnhookWindowsHookEx(gFormHook);
  EXPECT_TRUE(ok);
  EXPECT_EQ(Search->FieldByName(u"NAME")->GetAsString(), u"Meier");
  ASSERT_EQ(atShow.size(), 3u);
  EXPECT_TRUE(atShow[0].second);
  EXPECT_EQ(atShow[1], std::make_pair(atShow[0].first, false)) << "the first window went";
  EXPECT_EQ(atShow[2], std::make_pair(shown, true)) << "the form shows in the second";
  ASSERT_EQ(gFormWindows.size(), 4u) << "no window is made for the closing";
  EXPECT_EQ(gFormWindows[3], std::make_pair(shown, false));
}

TEST_F(LookupDialogTest, UpAndDownInTheSearchEditMoveTheGrid) {
  Search->First();
  EXPECT_TRUE(Run([&](TkfLookupDlg* form) {
    EXPECT_EQ(form->GetActiveControl(), form->kfIncrementalSearch1);
    for (int key : {VK_DOWN, VK_DOWN, VK_DOWN, VK_UP}) PressKey(key);
    PressKey(VK_RETURN);
  }));
  // By name: adams, Adler, Becker, ...
  EXPECT_EQ(Search->FieldByName(u"NAME")->GetAsString(), u"Becker");
}

// The search table follows the shadow table's record after OK only.
TEST_F(LookupDialogTest, AShadowTableBringsTheSearchTableAlongOnOK) {
  Shadow = OpenTable();
  Shadow->SetIndexName(u"BYCITY");
  Dialog->SetShadowSearchTable(Shadow.get());
  ASSERT_TRUE(Search->Locate(u"NAME", TDataValue(String(u"Meier"))));
  // The shadow table starts on the search table's record.
  EXPECT_FALSE(Run([&](TkfLookupDlg* form) {
    EXPECT_EQ(form->ThisDataSet, Shadow.get());
    EXPECT_EQ(Shadow->FieldByName(u"NAME")->GetAsString(), u"Meier");
    TypeText(u"ham");
    PressKey(VK_ESCAPE);
  }));
  EXPECT_EQ(Search->FieldByName(u"NAME")->GetAsString(), u"Meier");
  EXPECT_TRUE(Run([&](TkfLookupDlg*) {
    TypeText(u"ham");
    PressKey(VK_RETURN);
  }));
  EXPECT_EQ(Shadow->FieldByName(u"CITY")->GetAsString(), u"Hamburg");
  EXPECT_EQ(Id(Search.get()), Id(Shadow.get()));
  EXPECT_EQ(Search->GetIndexName(), u"BYNAME");
}

TEST_F(LookupDialogTest, ExecuteRefusesTablesItCannotSearch) {
  struct Case {
    const char* What;
    std::function<void()> Arrange;
    const char16_t* Message;
  };
  TTable other(nullptr);
  other.SetDatabaseName(Utf8ToString(FFile));
  other.SetTableName(u"sqlite_master");
  const Case cases[] = {
      {"no table", [&] { Dialog->SetSearchTable(nullptr); }, u"You must define a searchTable."},
      {"one object",
       [&] {
         Dialog->SetSearchTable(Search.get());
         Dialog->SetShadowSearchTable(Search.get());
       },
       u"Your SearchTable and ShadowSearchTable must reference two distinct TDataSet objects, but each must "
       u"reference the same physical table."},
      {"two tables", [&] { Dialog->SetShadowSearchTable(&other); },
       u"Your SearchTable and ShadowSearchTable must reference two distinct TDataSet objects, and each must "
       u"reference the same physical table."},
      {"inactive",
       [&] {
         Shadow = OpenTable();
         Shadow->Close();
         Dialog->SetShadowSearchTable(Shadow.get());
       },
       u"Search Table is not active."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Messages.clear();
    c.Arrange();
    EXPECT_FALSE(Dialog->Execute());
    EXPECT_EQ(Messages, std::vector<String>{c.Message});
  }
  Dialog->SetShadowSearchTable(nullptr);
}

// A query gives no order to choose: the index combo stays hidden; the grid
// takes the screen's height less 200 pixels when no height is set.
TEST_F(LookupDialogTest, AQueryHidesTheIndexComboAndAZeroHeightTakesTheScreen) {
  TQuery query(nullptr);
  query.SetDatabaseName(Utf8ToString(FFile));
  query.SQL()->SetText(u"SELECT NAME, CITY FROM PEOPLE");
  query.Open();
  Dialog->SetSearchTable(&query);
  Dialog->MaxHeight = 0;
  EXPECT_FALSE(Run([&](TkfLookupDlg* form) {
    EXPECT_FALSE(form->kfKeyCombo1->GetVisible());
    EXPECT_FALSE(form->Options.Contains(opShowSearchBy));
    EXPECT_EQ(form->MaxHeight, Screen->GetHeight() - 200);
    EXPECT_LE(form->kfDBGrid1->GetHeight(), form->MaxHeight);
    EXPECT_GT(form->kfDBGrid1->GetHeight(), form->MaxHeight - 40);
    PressKey(VK_ESCAPE);
  }));
  EXPECT_TRUE(Messages.empty());
}

}  // namespace

namespace {

// A pick in the index combo switches the order, empties the search edit and
// searches the new first field; the user buttons get the form and the
// dataset; a double click on a row accepts it.
TEST_F(LookupDialogTest, TheIndexComboAndTheUserButtonsWorkOnTheGridsDataSet) {
  std::vector<std::pair<TObject*, TDataSet*>> clicks;
  int sortChanges = 0;
  Dialog->UserButton1Caption = u"Neu";
  Dialog->OnUserButton1Click = [&](TObject* sender, TDataSet* table) { clicks.emplace_back(sender, table); };
  Dialog->OnSortChange = [&](TObject*) { ++sortChanges; };
  Dialog->Options.Include(opGroupControls);
  Search->First();
  EXPECT_TRUE(Run([&](TkfLookupDlg* form) {
    EXPECT_TRUE(form->UserButton1->GetVisible());
    EXPECT_FALSE(form->UserButton2->GetVisible());
    // Grouped: edit and combo side by side on the search label's line.
    EXPECT_EQ(form->kfKeyCombo1->GetTop(), form->kfIncrementalSearch1->GetTop());
    TkfIncrementalSearch* edit = form->kfIncrementalSearch1;
    EXPECT_GT(form->kfKeyCombo1->GetLeft(), edit->GetLeft() + edit->GetWidth());
    form->kfIncrementalSearch1->SetText(u"sch");
    form->kfKeyCombo1->SetItemIndex(form->kfKeyCombo1->GetItems()->IndexOf(u"CITY"));
    EXPECT_EQ(Search->GetIndexName(), u"BYCITY");
    EXPECT_EQ(form->kfIncrementalSearch1->GetText(), u"");
    EXPECT_EQ(form->kfIncrementalSearch1->GetSearchField(), u"CITY");
    EXPECT_EQ(Search->FieldByName(u"CITY")->GetIndex(), 0);
    EXPECT_EQ(sortChanges, 1);
    form->UserButton1->Click();
    // The second data row: by city and name, Berlin's Meier.
    const int row = form->kfDBGrid1->GetDefaultRowHeight();
    const TPoint cell = form->kfDBGrid1->ClientToScreen(TPoint{60, row * 2 + row / 2});
    MouseClick(cell.x, cell.y);
    MouseClick(cell.x, cell.y);
  }));
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].second, Search.get());
  EXPECT_EQ(Search->FieldByName(u"NAME")->GetAsString(), u"Meier");
}

}  // namespace

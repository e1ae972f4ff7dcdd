// The data navigator on a table the sqlite3 client made: buttons clicked and
// held through the window manager (the repeat on the test clock), enabling
// in every state of the data set, bookmarks, hints, dialogs found and made
// by class name, and the layout of the buttons.
#include "keyflow/common/kfDBNavigator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

#include "keyflow/common/KFIntl.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/Filer.h"
#include "platform/data/DBTables.h"
#include "platform/data/MemoryDataSet.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/ExtCtrlsTimer.h"
#include "platform/gdi/Surface.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/ImgList.h"
#include "tests/platform/vcl/VclTestSupport.h"

namespace {

// ---- small dialogs standing in for the Keyflow dialogs of the libraries above

class TkfCustomDialog : public TComponent {
  ORV_CLASS(TkfCustomDialog, TComponent)

 public:
  using TComponent::TComponent;
  // Counts its calls, so that a test can tell which dialog a button ran and how often.
  bool Execute() {
    ++Executed;
    return true;
  }
  TDataSet* GetPrimaryDataSet() { return Primary; }
  // Not owned. It must be cleared, or the dialog freed, before the data set goes.
  TDataSet* Primary = nullptr;
  int Executed = 0;
};
// The navigator cannot know these local classes, so Execute and GetPrimaryDataSet are published by
// name with the signatures it expects. Without the entries a button could not run the dialog or
// ask for its data set.
ORV_COMPONENT_IMPL_PUBLISHED(TkfCustomDialog, TComponent) {
  p.Method<TkfDialogExecuteMethod>("Execute", &TkfCustomDialog::Execute)
      .Method<TkfDialogPrimaryDataSetMethod>("GetPrimaryDataSet", &TkfCustomDialog::GetPrimaryDataSet);
}

// A search dialog: its data set is its SearchTable.
class TkfSearchDialog : public TkfCustomDialog {
  ORV_CLASS(TkfSearchDialog, TkfCustomDialog)

 public:
  using TkfCustomDialog::TkfCustomDialog;
  TDataSet* GetSearchTable() const { return Primary; }
  void SetSearchTable(TDataSet* value) { Primary = value; }
};
// The setter writes Primary, so a table given through this property is also what GetPrimaryDataSet
// reports.
ORV_COMPONENT_IMPL_PUBLISHED(TkfSearchDialog, TkfCustomDialog) {
  p.Object("SearchTable", &TkfSearchDialog::GetSearchTable, &TkfSearchDialog::SetSearchTable);
}

// A filter dialog: its data set comes through its DataSource.
class TkfFilterDialog : public TkfCustomDialog {
  ORV_CLASS(TkfFilterDialog, TkfCustomDialog)

 public:
  using TkfCustomDialog::TkfCustomDialog;
  TDataSource* GetDataSource() const { return Source; }
  // Primary is taken from the source at this moment. A data set put on the source later does not
  // reach it until the source is set again.
  void SetDataSource(TDataSource* value) {
    Source = value;
    Primary = value ? value->GetDataSet() : nullptr;
  }
  TDataSource* Source = nullptr;
};
ORV_COMPONENT_IMPL_PUBLISHED(TkfFilterDialog, TkfCustomDialog) {
  p.Object("DataSource", &TkfFilterDialog::GetDataSource, &TkfFilterDialog::SetDataSource);
}

// ---- the table

std::string Sqlite3DBNavigator(const std::string& file, const std::string& sql) {
  // The SQL goes through a file, so quotes in it, as in 'R1', need no escaping for the shell.
  const std::string script = file + ".sql";
  std::ofstream(script, std::ios::binary) << sql << "\n";
  std::string output;
  // Error text is joined to the normal output. An empty result therefore means that the statements
  // printed neither rows nor messages, which is what SetUp checks for.
  FILE* pipe = popen(("sqlite3 -batch -noheader '" + file + "' < '" + script + "' 2>&1").c_str(), "r");
  if (!pipe) return "no sqlite3";
  char chunk[4096];
  while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, n);
  // Waits for the client to end, so its changes are in the file before a test looks at the table
  // again.
  pclose(pipe);
  std::filesystem::remove(script);
  return output;
}

// The order in which a new navigator creates its buttons. It also fixes the digit positions in the
// strings that Enabled returns, so a change here changes the meaning of the expected strings.
const TkfNavButtonStyle kDefaultOrder[] = {
    nbsFirst, nbsPriorPage, nbsPrior,  nbsNext,   nbsNextPage, nbsLast,         nbsInsert,
    nbsDelete, nbsEdit,     nbsPost,   nbsCancel, nbsRefresh,  nbsSaveBookmark, nbsRestoreBookmark,
};

// Gives each test a database file of its own with twenty records in T and none in E, an open table
// on T behind Source, and recorded answers in place of modal dialogs. Tests usually call Navigator
// first and then work through ClickButton, Id and Enabled.
class NavigatorTest : public VclTest {
 protected:
  // The base fixture is set up first. The global texts are copied before they are overwritten,
  // since TearDown puts that copy back.
  void SetUp() override {
    VclTest::SetUp();
    // The navigator's texts as they are at start, whatever tests before changed.
    FSavedTexts.Assign(kfGlobalIntl()->GetNavigator());
    // A newly built text object holds the starting texts, so assigning it undoes what other tests
    // changed.
    TkfDBNavigatorIntl fresh;
    kfGlobalIntl()->GetNavigator()->Assign(&fresh);
    // Dialog buttons make their dialogs by class name, which works only while the classes are
    // registered.
    RegisterClasses({TkfSearchDialog::StaticClass(), TkfFilterDialog::StaticClass()});
    const auto dir = std::filesystem::path(ORV_BINARY_DIR) / "tests/keyflow/common/navigator";
    std::filesystem::create_directories(dir);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Test name and process id together keep parallel tests from writing to the same file.
    File = (dir / (std::string(info->name()) + "-" + std::to_string(getpid()) + ".sqlite")).string();
    std::filesystem::remove(File);
    std::string sql = "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(20)); CREATE TABLE E (ID INTEGER PRIMARY KEY);";
    // The ids run from 1 to 20 without gaps, so an id is also the record's position until a test
    // deletes something.
    for (int id = 1; id <= 20; ++id) sql += "INSERT INTO T VALUES (" + std::to_string(id) + ", 'R" + std::to_string(id) + "');";
    // A fatal failure here leaves SetUp at once, and the test framework then skips the test body
    // but still runs TearDown.
    ASSERT_EQ(Sqlite3DBNavigator(File, sql), "");
    Table = Open(u"T");
    Source.SetDataSet(Table.get());
    // Answer is read when a question comes, not when the handler is installed, so a test may
    // change it between clicks.
    SetModalAnswerer([this](const TModalRequest& r) {
      Asked.push_back(r.Text);
      return Answer;
    });
  }
  // The source lets go of the table first. The table stays alive through the base TearDown, and
  // the file is removed after the table has been freed.
  void TearDown() override {
    Source.SetDataSet(nullptr);
    VclTest::TearDown();
    Table.reset();
    UnRegisterClass(TkfSearchDialog::StaticClass());
    UnRegisterClass(TkfFilterDialog::StaticClass());
    std::filesystem::remove(File);
    kfGlobalIntl()->GetNavigator()->Assign(&FSavedTexts);
  }

  // Makes an independent table object on the same file, already open and owned by the caller.
  // ReadOnly is set before Open because it decides how the table is opened.
  std::unique_ptr<TTable> Open(const String& name, bool readOnly = false) {
    auto t = std::make_unique<TTable>(nullptr);
    t->SetDatabaseName(Utf8ToString(File));
    t->SetTableName(name);
    t->SetReadOnly(readOnly);
    t->Open();
    return t;
  }

  // A navigator with the default buttons on a shown form, on the table.
  TkfDBNavigator* Navigator() {
    TForm* form = ShownForm();
    // The buttons need 14 * 25 = 350 pixels from left 10, so the row ends at 360.
    form->SetWidth(420);  // room for all fourteen buttons
    auto* nav = new TkfDBNavigator(form);
    nav->SetParent(form);
    nav->SetLeft(10);
    nav->SetTop(10);
    Pump();  // the first paint makes the buttons
    // Attached after the paint, so the buttons already exist when the navigator first learns of
    // the data set.
    nav->SetDataSource(&Source);
    return nav;
  }
  // The first match in index order counts, so with two buttons of one style the later one is not
  // reached. Null means there is no such button.
  static TkfNavButton* ButtonOf(TkfDBNavigator* nav, TkfNavButtonStyle style) {
    for (int i = 0; i < nav->GetButtons()->GetCount(); ++i)
      if (nav->GetButtons()->GetButton(i)->GetStyle() == style) return nav->GetButtons()->GetButton(i);
    return nullptr;
  }
  // The point 12, 12 is the middle of a 25 x 25 button. The messages are pumped before returning,
  // so the caller can check the result directly.
  void ClickButton(TkfDBNavigator* nav, TkfNavButtonStyle style) {
    Click(ButtonOf(nav, style), 12, 12);
    Pump();
  }
  // Reads the current record's key. The table must be open.
  int Id() { return Table->FieldByName(u"ID")->GetAsInteger(); }
  // "1" per enabled button in the order of kDefaultOrder.
  static std::string Enabled(TkfDBNavigator* nav) {
    std::string bits;
    // Each style of kDefaultOrder must have its button, as the result of ButtonOf is used without
    // a check.
    for (TkfNavButtonStyle s : kDefaultOrder) bits += ButtonOf(nav, s)->GetEnabled() ? '1' : '0';
    return bits;
  }

  std::string File;
  std::unique_ptr<TTable> Table;
  // Declared after Table and so destroyed before it; the source does not outlive the table it
  // points to.
  TDataSource Source{nullptr};
  // The text of each modal question in the order asked. Tests that count questions clear it first.
  std::vector<String> Asked;
  // The modal result given to the next question; OK unless a test says otherwise.
  int Answer = mrOk;
  TkfDBNavigatorIntl FSavedTexts;
};

// Setting the parent makes no buttons; they come with the paint that Pump delivers. With a button
// width of 25 the last one starts at 325, and the navigator has grown to 350.
TEST_F(NavigatorTest, AFreshNavigatorMakesFourteenButtonsAtItsFirstPaintInOneRow) {
  TForm* form = ShownForm();
  auto* nav = new TkfDBNavigator(form);
  nav->SetParent(form);
  EXPECT_EQ(nav->GetButtons()->GetCount(), 0);
  Pump();
  ASSERT_EQ(nav->GetButtons()->GetCount(), 14);
  for (int i = 0; i < 14; ++i) {
    TkfNavButton* b = nav->GetButtons()->GetButton(i);
    EXPECT_EQ(b->GetStyle(), kDefaultOrder[i]);
    EXPECT_EQ(b->GetLeft(), 25 * i);
    EXPECT_EQ(b->GetTop(), 0);
    EXPECT_EQ(b->GetOwner(), form) << "the buttons belong to the navigator's owner";
  }
  EXPECT_EQ(nav->GetWidth(), 14 * 25);
  EXPECT_EQ(nav->GetHeight(), 25);
}

// Each case brings the data set into one state and compares fourteen digits. On the first record,
// 00011111100110 reads: First, PriorPage and Prior off; Next, NextPage, Last, Insert, Delete and
// Edit on; Post and Cancel off; Refresh and SaveBookmark on; RestoreBookmark off, as nothing was
// saved.
TEST_F(NavigatorTest, ButtonsEnableFromTheStateOfTheDataSet) {
  TkfDBNavigator* nav = Navigator();
  // E has no records, so there is nothing to move to or delete, while Insert and Edit stay
  // enabled.
  auto empty = Open(u"E");
  // A second table object on T. Being read-only it loses Refresh as well as the editing buttons,
  // but a bookmark can still be saved.
  auto readOnly = Open(u"T", true);
  struct Case {
    const char* State;
    // Runs after the loop has put Table back on the source, open and in browse state, so a case
    // need not undo the one before it.
    std::function<void()> Enter;
    // First PriorPage Prior Next NextPage Last Insert Delete Edit Post Cancel Refresh Save Restore
    const char* Expected;
  } cases[] = {
      {"inactive", [&] { Table->Close(); }, "00000000000000"},
      {"browse, first record", [&] { Table->First(); }, "00011111100110"},
      {"browse, middle", [&] { Table->First(); Table->MoveBy(9); }, "11111111100110"},
      {"browse, last record", [&] { Table->Last(); }, "11100011100110"},
      {"edit", [&] { Table->First(); Table->MoveBy(9); Table->Edit(); }, "11111111011110"},
      {"insert", [&] { Table->First(); Table->MoveBy(9); Table->Insert(); }, "11111111011110"},
      {"empty", [&] { Source.SetDataSet(nullptr); Source.SetDataSet(empty.get()); }, "00000010100110"},
      {"read-only", [&] { Source.SetDataSet(nullptr); Source.SetDataSet(readOnly.get()); readOnly->First(); }, "00011100000010"},
  };
  for (const Case& c : cases) {
    // Leaves the edit or insert state of the case before. A closed table is not in browse state
    // either, hence the second condition.
    if (Table->GetState() != dsBrowse && Table->GetActive()) Table->Cancel();
    // Through no data set: the source tells its links of a change of data set only with a change of state.
    Source.SetDataSet(nullptr);
    Source.SetDataSet(Table.get());
    // The inactive case leaves the table closed, and the cases after it need it open.
    if (!Table->GetActive()) Table->Open();
    c.Enter();
    EXPECT_EQ(Enabled(nav), c.Expected) << c.State;
  }
  // The last case left the read-only table on the source. That table is a local of this test, so
  // the fixture's own table must take its place before the test ends.
  Source.SetDataSet(nullptr);
  Source.SetDataSet(Table.get());
  // A disabled navigator disables every button; enabled again, the rule decides.
  Table->Last();
  nav->SetEnabled(false);
  EXPECT_EQ(Enabled(nav), "00000000000000");
  nav->SetEnabled(true);
  // The same digits as for the last record in the table above: moving forward is off, moving back
  // is on.
  EXPECT_EQ(Enabled(nav), "11100011100110");
}

// Every button draws its own built-in picture, the disabled one when it is
// disabled (an enabled button drew none, a disabled one the first record's).
TEST_F(NavigatorTest, EachButtonShowsItsOwnPictureEnabledOrDisabled) {
  TkfDBNavigator* nav = Navigator();
  Table->First();
  // On the first record some buttons are enabled and some are not, so one pass covers both kinds
  // of picture.
  ASSERT_EQ(Enabled(nav), "00011111100110");
  std::set<int> seen;
  for (int i = 0; i < nav->GetButtons()->GetCount(); ++i) {
    TkfNavButton* b = nav->GetButtons()->GetButton(i);
    SCOPED_TRACE(i);
    EXPECT_EQ(b->GetImageIndex(), -1) << "the built-in pictures are reported as none";
    // The pictures lie in pairs, enabled before disabled. A style with the value 3 uses picture 6
    // when enabled and 7 when disabled.
    EXPECT_EQ(b->EffectiveImageIndex(), 2 * b->GetStyle() + (b->GetEnabled() ? 0 : 1));
    // The insertion reports false for a number already in the set, so two buttons sharing a
    // picture fail here.
    EXPECT_TRUE(seen.insert(b->EffectiveImageIndex()).second);
  }
}

// The steps build on one another, starting at record 1. With -5, NextPage still goes forward, from
// 1 to 6 to 11, and PriorPage goes back to 6. A page of 3 then leads to 3, and the last one stops
// at record 1 instead of passing the start.
TEST_F(NavigatorTest, ClicksMoveTheDataSetAndPagesMoveByTheSizeOfMoveByWhateverItsSign) {
  TkfDBNavigator* nav = Navigator();
  struct Step {
    TkfNavButtonStyle Button;
    int MoveBy;
    int Id;
  } steps[] = {
      {nbsNext, 10, 2},   {nbsNextPage, 10, 12}, {nbsLast, 10, 20},    {nbsPrior, 10, 19}, {nbsPriorPage, 10, 9},
      {nbsFirst, 10, 1},  {nbsNextPage, -5, 6},  {nbsNextPage, -5, 11}, {nbsPriorPage, -5, 6},
      {nbsPriorPage, 3, 3}, {nbsPriorPage, 3, 1},
  };
  for (const Step& s : steps) {
    // Set before the click, because the page buttons use the value in force when they act.
    nav->SetMoveBy(s.MoveBy);
    ClickButton(nav, s.Button);
    EXPECT_EQ(Id(), s.Id) << StringToUtf8(kfNavStyleName(s.Button)) << " with MoveBy " << s.MoveBy;
  }
}

// One table goes through the whole cycle, so each click needs the state the click before it left:
// Post needs the edit, and Cancel needs the insert.
TEST_F(NavigatorTest, EditInsertPostCancelAndRefreshActOnTheTable) {
  TkfDBNavigator* nav = Navigator();
  ClickButton(nav, nbsEdit);
  EXPECT_EQ(Table->GetState(), dsEdit);
  Table->FieldByName(u"NAME")->SetAsString(u"geändert");
  ClickButton(nav, nbsPost);
  EXPECT_EQ(Table->GetState(), dsBrowse);
  // A separate client reads the file, which shows that Post stored the value and did not merely
  // change the table's buffer.
  EXPECT_EQ(Sqlite3DBNavigator(File, "SELECT NAME FROM T WHERE ID = 1;"), "geändert\n");
  ClickButton(nav, nbsInsert);
  EXPECT_EQ(Table->GetState(), dsInsert);
  ClickButton(nav, nbsCancel);
  EXPECT_EQ(Table->GetState(), dsBrowse);
  // Changed behind the table's back. The open table holds the old name until Refresh reads the
  // record again.
  Sqlite3DBNavigator(File, "UPDATE T SET NAME = 'von außen' WHERE ID = 1;");
  ClickButton(nav, nbsRefresh);
  EXPECT_EQ(Table->FieldByName(u"NAME")->GetAsString(), u"von außen");
}

// The deletions add up. Cancel keeps 20 records and OK leaves 19. Without the option no question
// is asked, so the mrCancel waiting in Answer has no effect and 18 are left.
TEST_F(NavigatorTest, DeleteAsksOnlyWithConfirmDeleteAndCancelKeepsTheRecord) {
  TkfDBNavigator* nav = Navigator();
  struct Case {
    TkfNavOptions Options;
    int Answer;
    size_t Asked;
    const char* Left;
  } cases[] = {
      {TkfNavOptions{noConfirmDelete}, mrCancel, 1, "20\n"},
      {TkfNavOptions{noConfirmDelete}, mrOk, 1, "19\n"},
      {TkfNavOptions{}, mrCancel, 0, "18\n"},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so that the size counts the questions of this click alone.
    Asked.clear();
    Answer = c.Answer;
    nav->SetOptions(c.Options);
    ClickButton(nav, nbsDelete);
    EXPECT_EQ(Asked.size(), c.Asked);
    EXPECT_EQ(Sqlite3DBNavigator(File, "SELECT COUNT(*) FROM T;"), c.Left);
  }
  EXPECT_EQ(kfGlobalIntl()->GetNavigator()->ConfirmDeleteMessage, u"Delete record?");
}

// The clock is moved by hand, so the delays are exact and the test does not wait in real time. The
// button stays pressed from the first injected press until the release near the end.
TEST_F(NavigatorTest, AHeldButtonRepeatsAfter500ThenEvery100MillisecondsOnTheButtonOnly) {
  TkfDBNavigator* nav = Navigator();
  TkfNavButton* next = ButtonOf(nav, nbsNext);
  const TPoint at = At(next, 12, 12);
  InjectMouseMove(at.x, at.y);
  InjectMouseButton(TMouseButtonId::Left, true, at.x, at.y);
  Pump();
  // The advances add up to 0, 499, 500, 599, 600 and 700 milliseconds. The press itself moves
  // nothing; the first move comes at exactly 500, the next ones at 600 and 700.
  struct Step {
    int Advance;
    int Id;
  } steps[] = {{0, 1}, {499, 1}, {1, 2}, {99, 2}, {1, 3}, {100, 4}};
  for (const Step& s : steps) {
    FClock.Advance(s.Advance);
    Pump();
    EXPECT_EQ(Id(), s.Id) << "after " << s.Advance;
  }
  // Off the button the repeat stops; back on it starts again with the long delay.
  InjectMouseMove(at.x + 100, at.y + 100);
  Pump();
  // Leaving the button removes its timer although the mouse button is still down, so the 500
  // milliseconds that follow move nothing.
  EXPECT_EQ(next->GetRepeatTimer(), nullptr);
  FClock.Advance(500);
  Pump();
  EXPECT_EQ(Id(), 4);
  InjectMouseMove(at.x, at.y);
  Pump();
  // Had the short delay been kept after the return, the table would have moved by now.
  FClock.Advance(499);
  Pump();
  EXPECT_EQ(Id(), 4);
  FClock.Advance(1);
  Pump();
  EXPECT_EQ(Id(), 5);
  // The release clicks once more and ends the repeat.
  InjectMouseButton(TMouseButtonId::Left, false, at.x, at.y);
  Pump();
  // The repeat reached 5 and the click of the release adds one.
  EXPECT_EQ(Id(), 6);
  EXPECT_EQ(next->GetRepeatTimer(), nullptr);
  // Long enough for several repeats, so a timer still running would change the id.
  FClock.Advance(1000);
  Pump();
  EXPECT_EQ(Id(), 6);
}

// Looks for the repeat timer right after the press without moving the clock. No repeat fires, and
// the table keeps its place for the next button.
TEST_F(NavigatorTest, OnlyTheMovingButtonsRepeat) {
  TkfDBNavigator* nav = Navigator();
  for (TkfNavButtonStyle s : kDefaultOrder) {
    TkfNavButton* b = ButtonOf(nav, s);
    // A disabled button does not take the press, so it has no timer to check.
    if (!b->GetEnabled()) continue;
    const TPoint at = At(b, 12, 12);
    InjectMouseMove(at.x, at.y);
    InjectMouseButton(TMouseButtonId::Left, true, at.x, at.y);
    Pump();
    const bool repeats = s == nbsFirst || s == nbsPrior || s == nbsNext || s == nbsLast || s == nbsPriorPage ||
                         s == nbsNextPage;
    EXPECT_EQ(b->GetRepeatTimer() != nullptr, repeats) << StringToUtf8(kfNavStyleName(s));
    // Released well away from the button, so that the press does not become a click. A click on
    // Delete or Edit would change the table for the buttons still to come.
    InjectMouseButton(TMouseButtonId::Left, false, at.x + 200, at.y + 200);
    Pump();
  }
}

// The table starts on record 1, so MoveBy(6) leads to 7, the first bookmark. After the restore
// MoveBy(3) leads to 10, the second.
TEST_F(NavigatorTest, BookmarksAreSavedRestoredAndDroppedWithTheirDataSet) {
  TkfDBNavigator* nav = Navigator();
  TkfNavButton* restore = ButtonOf(nav, nbsRestoreBookmark);
  EXPECT_FALSE(restore->GetEnabled()) << "nothing saved yet";
  Table->MoveBy(6);
  ClickButton(nav, nbsSaveBookmark);
  // Saving updates the restore button at once; no move of the table is needed.
  EXPECT_TRUE(restore->GetEnabled());
  Table->Last();
  ClickButton(nav, nbsRestoreBookmark);
  EXPECT_EQ(Id(), 7);
  // Saving again replaces the bookmark of that data set.
  Table->MoveBy(3);
  ClickButton(nav, nbsSaveBookmark);
  Table->First();
  ClickButton(nav, nbsRestoreBookmark);
  EXPECT_EQ(Id(), 10);
  // Closing the data set drops its bookmarks.
  Table->Close();
  Table->Open();
  // The same table object is open again, yet its bookmark is gone: a bookmark belongs to one
  // opening of the data set.
  EXPECT_FALSE(restore->GetEnabled());
  EXPECT_TRUE(nav->FindSavedBookmark(Table.get(), false).empty());
}

// Record 5 is bookmarked and then deleted, so the restore has nowhere to go. The table stays where
// First put it, no question or message appears, and the useless bookmark is dropped, which
// disables the button.
TEST_F(NavigatorTest, ARestoreThatFailsDropsTheBookmarksSilently) {
  TkfDBNavigator* nav = Navigator();
  Table->MoveBy(4);
  ClickButton(nav, nbsSaveBookmark);
  const TBookmark saved = nav->FindSavedBookmark(Table.get(), false);
  // Without this check the test would also pass if nothing had been saved in the first place.
  ASSERT_FALSE(saved.empty());
  Table->Delete();  // the bookmarked record is gone
  Table->First();
  EXPECT_NO_THROW(ClickButton(nav, nbsRestoreBookmark));
  EXPECT_EQ(Id(), 1);
  EXPECT_TRUE(Asked.empty());
  EXPECT_FALSE(ButtonOf(nav, nbsRestoreBookmark)->GetEnabled());
}

TEST_F(NavigatorTest, HintsComeFromTheInternationalTextsAndFollowMoveBy) {
  TkfDBNavigator* nav = Navigator();
  EXPECT_EQ(ButtonOf(nav, nbsFirst)->GetHint(), u"Move to first record");
  // Ten is the MoveBy a new navigator starts with, filled into the template of the hint.
  EXPECT_EQ(ButtonOf(nav, nbsPriorPage)->GetHint(), u"Move backward 10 records");
  // Every change of MoveBy shows the new count, not only the first.
  for (int moveBy : {5, 7, -3}) {
    nav->SetMoveBy(moveBy);
    // The number appears with its sign: -3 gives "Move forward -3 records", although the click
    // itself moves forward by 3.
    EXPECT_EQ(ButtonOf(nav, nbsNextPage)->GetHint(), u"Move forward " + IntToStr(moveBy) + u" records");
  }
  // A hint of the user's own stays as it is, "%" and all.
  TkfNavButton* next = ButtonOf(nav, nbsNextPage);
  next->SetHint(u"100 % weiter");
  // The user's text has a "%" followed by a blank. Treated as a format template it could fail, so
  // a change of MoveBy must leave it alone.
  EXPECT_NO_THROW(nav->SetMoveBy(4));
  EXPECT_EQ(next->GetHint(), u"100 % weiter");
  String hint;
  next->GetHintText(hint);
  EXPECT_EQ(hint, u"100 % weiter");
  // Unless the international texts are to be used always.
  nav->SetOptions(TkfNavOptions{noUseInternationalText});
  // With this option the international text wins over the user's hint, and the hint stored in the
  // button is replaced as well.
  next->GetHintText(hint);
  EXPECT_EQ(hint, u"Move forward 4 records");
  EXPECT_EQ(next->GetHint(), hint);
}

TEST_F(NavigatorTest, ABadTemplateInTheInternationalTextsIsShownNotRaised) {
  // The template gets a number but asks for a string. It is changed before the navigator is made,
  // so the buttons meet it when they first build their hints. TearDown puts the global texts back.
  kfGlobalIntl()->GetNavigator()->GetHints()->PriorPageHint = u"%s Seiten zurück";
  TkfDBNavigator* nav = nullptr;
  EXPECT_NO_THROW(nav = Navigator());
  ASSERT_NE(nav, nullptr);
  EXPECT_EQ(ButtonOf(nav, nbsPriorPage)->GetHint(), u"%s Seiten zurück");
}

// Covers three ways to a dialog: made by the button, found among the components of the data set,
// and set by hand. It also checks what happens to the button when a dialog is freed.
TEST_F(NavigatorTest, DialogButtonsFindOrMakeTheirDialogByClassName) {
  TkfDBNavigator* nav = Navigator();
  nav->GetButtons()->AddKeyflowDialogs();
  TkfNavButton* search = ButtonOf(nav, nbsSearchDialog);
  TkfNavButton* filter = ButtonOf(nav, nbsFilterDialog);
  ASSERT_TRUE(search && filter);
  EXPECT_TRUE(search->GetEnabled());

  // None there: the button makes one, owned by the navigator, on the table.
  search->Click();
  auto* made = dynamic_cast<TkfSearchDialog*>(search->GetDialog());
  ASSERT_NE(made, nullptr);
  // A search dialog belongs to the navigator, unlike a filter dialog, which belongs to the data
  // set.
  EXPECT_EQ(made->GetOwner(), nav);
  EXPECT_EQ(made->GetSearchTable(), Table.get());
  EXPECT_EQ(made->Executed, 1);
  // The second click runs the dialog kept from the first instead of making another one.
  search->Click();
  EXPECT_EQ(search->GetDialog(), made);
  EXPECT_EQ(made->Executed, 2);

  // The filter dialog is looked for among the data set's components, and
  // one on another data set is passed over.
  auto other = Open(u"E");
  // Both filter dialogs belong to the table. The one on the other data set is made first, so a
  // search that took the first of the right class would pick the wrong one.
  auto* foreign = new TkfFilterDialog(Table.get());
  foreign->Primary = other.get();
  auto* mine = new TkfFilterDialog(Table.get());
  mine->Primary = Table.get();
  filter->Click();
  EXPECT_EQ(filter->GetDialog(), mine);
  EXPECT_EQ(mine->Executed, 1);
  EXPECT_EQ(foreign->Executed, 0);

  // A dialog that goes away leaves the button; one without a data set disables it.
  delete mine;
  EXPECT_EQ(filter->GetDialog(), nullptr);
  // Freed here because the table would keep it until TearDown, when the data set it points to no
  // longer exists.
  delete foreign;
  // Its Primary is null, so GetPrimaryDataSet returns none and the button has nothing to work on.
  auto* idle = new TkfSearchDialog(nullptr);
  search->SetDialog(idle);
  EXPECT_FALSE(search->GetEnabled());
  delete idle;
  // Freeing the dialog clears the button's link to it. The button is enabled as at the start,
  // since it can make a new dialog.
  EXPECT_TRUE(search->GetEnabled());
}

TEST_F(NavigatorTest, ADialogSetsTheButtonsStyleAndACreatedOneIsAnnounced) {
  TkfDBNavigator* nav = Navigator();
  TkfNavButton* b = nav->GetButtons()->Add(nbsCustom);
  TkfSearchDialog dialog(nullptr);
  // The dialog's class decides the style, so the custom button turns into a search button.
  b->SetDialog(&dialog);
  EXPECT_EQ(b->GetStyle(), nbsSearchDialog);
  b->SetDialog(nullptr);
  // A plain component is none of the known dialogs, so it is refused with an error.
  TComponent plain(nullptr);
  EXPECT_THROW(b->SetDialog(&plain), EInvalidOperation);

  TkfNavButton* filter = nav->GetButtons()->Add(nbsFilterDialog);
  TComponent* announced = nullptr;
  // Called with the dialog the click has just made. The pointer stays valid afterwards because the
  // data set owns the dialog.
  filter->OnAfterCreateDialog = [&](TComponent* d) { announced = d; };
  filter->Click();
  ASSERT_NE(announced, nullptr);
  EXPECT_EQ(announced->GetOwner(), Table.get()) << "a filter dialog belongs to the data set";
  // The new filter dialog gets the navigator's source, and its own setter takes the data set from
  // there.
  EXPECT_EQ(static_cast<TkfFilterDialog*>(announced)->GetDataSource(), &Source);
}

TEST_F(NavigatorTest, AClickWithoutDataRaisesAfterOnClickAndStopsTheRepeat) {
  TkfDBNavigator* nav = Navigator();
  TkfNavButton* custom = nav->GetButtons()->Add(nbsCustom);
  int clicks = 0;
  // The handler runs before the navigator finds that there is no source, so the count reaches 1
  // even though the click ends in an error.
  custom->OnClick = [&](TObject*) { ++clicks; };
  nav->SetDataSource(nullptr);
  // Caught by hand, because the text of the message is checked as well as the type.
  try {
    custom->Click();
    ADD_FAILURE() << "no error";
  } catch (const EInvalidOperation& e) {
    EXPECT_EQ(e.Message(), u"Error, DataSource not assigned");
  }
  EXPECT_EQ(clicks, 1);
  // A source without a data set is a case of its own: the click still raises and the button is
  // disabled.
  TDataSource bare(nullptr);
  nav->SetDataSource(&bare);
  EXPECT_THROW(ButtonOf(nav, nbsNext)->Click(), EInvalidOperation);
  EXPECT_FALSE(ButtonOf(nav, nbsNext)->GetEnabled());
  // The bare source is a local, while the navigator lives on with the form, so they are parted
  // before the test ends.
  nav->SetDataSource(nullptr);
}

// The table goes from record 1 to 2, 3 and 4. On each of these the built-in rule would enable
// Next, so a disabled button can come only from the handler.
TEST_F(NavigatorTest, AnUpdateStateHandlerDecidesOrLeavesTheRuleToRun) {
  TkfDBNavigator* nav = Navigator();
  TkfNavButton* next = ButtonOf(nav, nbsNext);
  int rows = 0;
  next->OnRowChanged = [&](TObject*) { ++rows; };
  // With a handler set, its answer replaces the rule; the rule does not run afterwards to enable
  // the button again.
  next->OnUpdateState = [](TkfDBNavigator*, TkfNavButton* b, TkfUpdateCause) { b->SetEnabled(false); };
  Table->Next();
  EXPECT_FALSE(next->GetEnabled()) << "the handler's answer stands";
  EXPECT_EQ(rows, 1);
  next->OnUpdateState = [](TkfDBNavigator*, TkfNavButton*, TkfUpdateCause) { throw Exception(u"kaputt"); };
  // The exception stays inside the navigator. If it escaped, an error in a handler would break the
  // table's own move.
  EXPECT_NO_THROW(Table->Next());
  EXPECT_FALSE(next->GetEnabled()) << "a failing handler leaves the button as it was";
  next->OnUpdateState = nullptr;
  Table->Next();
  EXPECT_TRUE(next->GetEnabled());
}

// The navigator treats its children as buttons, so a control of another class is refused before it
// is added. Both the parent and the count must be as they were.
TEST_F(NavigatorTest, OnlyNavigatorButtonsMayJoinAndIndexesAreChecked) {
  TkfDBNavigator* nav = Navigator();
  auto* foreign = new TSwatch(nav->GetOwner());
  try {
    foreign->SetParent(nav);
    ADD_FAILURE() << "accepted";
  } catch (const EInvalidOperation& e) {
    EXPECT_EQ(e.Message(), u"TkfDBNavigator only accepts controls derived from TkfNavButton");
  }
  EXPECT_EQ(foreign->GetParent(), nullptr);
  EXPECT_EQ(nav->GetButtons()->GetCount(), 14);
  nav->Repaint();  // every child is a button still
  delete foreign;
  // Fourteen buttons have the indexes 0 to 13, so 14 is the first one out of range.
  EXPECT_THROW(nav->GetButtons()->GetButton(14), EInvalidOperation);
  EXPECT_THROW(nav->GetButtons()->GetVisibleButton(-1), EInvalidOperation);
  // Visible buttons have a numbering of their own. With one hidden there are 13, numbered 0 to 12,
  // while GetCount still includes the hidden one.
  ButtonOf(nav, nbsLast)->SetVisible(false);
  EXPECT_EQ(nav->GetButtons()->GetVisibleCount(), 13);
  EXPECT_THROW(nav->GetButtons()->GetVisibleButton(13), EInvalidOperation);
}

TEST_F(NavigatorTest, VisibleButtonsShowsHidesAndReportsStyles) {
  TkfDBNavigator* nav = Navigator();
  // The search button is not there yet, so asking for its style makes it. The styles left out are
  // hidden, not freed.
  nav->SetVisibleButtons(TkfNavButtonNavStylesEx{nbsFirst, nbsLast, nbsSearchDialog});
  EXPECT_EQ(nav->GetButtons()->GetVisibleCount(), 3);
  EXPECT_TRUE(ButtonOf(nav, nbsSearchDialog)->GetVisible());
  EXPECT_FALSE(ButtonOf(nav, nbsNext)->GetVisible());
  // Hidden navigation buttons are still reported; dialog buttons never are.
  TkfNavButtonNavStylesEx all;
  for (TkfNavButtonStyle s : kDefaultOrder) all.Include(s);
  EXPECT_EQ(nav->GetVisibleButtons(), all);
  // Showing a style again takes the button that is there.
  nav->SetVisibleButtons(all);
  // Fourteen default buttons and the search button, which is now hidden. A larger count would mean
  // that showing a style had made a second button.
  EXPECT_EQ(nav->GetButtons()->GetCount(), 15);
  EXPECT_EQ(nav->GetButtons()->GetVisibleCount(), 14);
  EXPECT_TRUE(ButtonOf(nav, nbsNext)->GetVisible());
}

// The form owns the navigator and its buttons side by side, so freeing the navigator must also
// free the buttons. ComponentCount counts what the form owns directly: 1 + 15 = 16 go. The dialog
// belongs to the search button and is not in that count.
TEST_F(NavigatorTest, ANavigatorFreedAloneTakesItsButtonsAndWhatTheyOwn) {
  TkfDBNavigator* nav = Navigator();
  TkfNavButton* search = nav->GetButtons()->Add(nbsSearchDialog);
  auto* dialog = new TkfSearchDialog(search);
  dialog->Primary = Table.get();
  search->SetDialog(dialog);
  TComponent* form = nav->GetOwner();
  const int before = form->ComponentCount();
  delete nav;
  EXPECT_EQ(form->ComponentCount(), before - 16) << "the navigator and its fifteen buttons";
}

// A button whose name begins with the navigator's old name gets the new one in its place:
// Nav1First becomes Nav2First. OtherButton does not begin with Nav1 and is left as it is.
TEST_F(NavigatorTest, RenamingTheNavigatorRenamesItsButtons) {
  TkfDBNavigator* nav = Navigator();
  nav->SetName(u"Nav1");
  ButtonOf(nav, nbsFirst)->SetName(u"Nav1First");
  ButtonOf(nav, nbsLast)->SetName(u"OtherButton");
  nav->SetName(u"Nav2");
  EXPECT_EQ(ButtonOf(nav, nbsFirst)->GetName(), u"Nav2First");
  EXPECT_EQ(ButtonOf(nav, nbsLast)->GetName(), u"OtherButton");
}

// ---- layout

class NavigatorLayout : public VclTest {
 protected:
  // A navigator of the given size with `count` buttons of 25 x 25.
  TkfDBNavigator* Make(int width, int height, int count, TkfNavAutoSizeStyle autoSize, TkfNavLayout layout) {
    TForm* form = ShownForm();
    auto* nav = new TkfDBNavigator(form);
    // Automatic sizing is off while the size is set and the buttons are added, so neither changes
    // the other. The wanted style is set last, when all the buttons are there.
    nav->SetAutosizeStyle(asNone);
    nav->SetLayout(layout);
    nav->SetBounds(0, 0, width, height);
    // The buttons are added by hand before the navigator has a parent, so it does not begin with
    // the default fourteen.
    for (int i = 0; i < count; ++i) nav->GetButtons()->Add(nbsCustom);
    nav->SetParent(form);
    nav->SetAutosizeStyle(autoSize);
    return nav;
  }
  // Rectangles in index order, relative to the navigator. Hidden buttons are included.
  static std::vector<TRect> Bounds(TkfDBNavigator* nav) {
    std::vector<TRect> r;
    for (int i = 0; i < nav->GetButtons()->GetCount(); ++i) r.push_back(nav->GetButtons()->GetButton(i)->GetBoundsRect());
    return r;
  }
};

// Six buttons of 25 x 25 in each case. A width of 100 holds four, so the fifth starts the second
// row. A break on index 3 puts that button itself at the start of the new row; in a column, a
// break on index 2 starts the next column at left 25.
TEST_F(NavigatorLayout, ButtonsFlowInRowsOrColumnsAndBreakWhereAsked) {
  struct Case {
    const char* Name;
    TkfNavLayout Layout;
    int Width, Height;
    int BreakAt;  // -1: none
    std::vector<TPoint> TopLefts;
  } cases[] = {
      {"row", nlHorizontal, 200, 25, -1, {{0, 0}, {25, 0}, {50, 0}, {75, 0}, {100, 0}, {125, 0}}},
      {"break on the fourth", nlHorizontal, 200, 50, 3, {{0, 0}, {25, 0}, {50, 0}, {0, 25}, {25, 25}, {50, 25}}},
      {"wrap at the edge", nlHorizontal, 100, 50, -1, {{0, 0}, {25, 0}, {50, 0}, {75, 0}, {0, 25}, {25, 25}}},
      {"column with a break", nlVertical, 50, 200, 2, {{0, 0}, {0, 25}, {25, 0}, {25, 25}, {25, 50}, {25, 75}}},
  };
  for (const Case& c : cases) {
    TkfDBNavigator* nav = Make(c.Width, c.Height, 6, asNone, c.Layout);
    if (c.BreakAt >= 0) nav->GetButtons()->GetButton(c.BreakAt)->SetLineBreak(true);
    // Setting the break is followed by an explicit layout, so the positions read next are current.
    nav->GetButtons()->UpdateButtonsRect();
    const std::vector<TRect> r = Bounds(nav);
    for (size_t i = 0; i < r.size(); ++i)
      EXPECT_EQ((TPoint{r[i].left, r[i].top}), c.TopLefts[i]) << c.Name << ", button " << i;
  }
}

// Pixels left over by the division go to the first places. 100 over three gives 34, 33 and 33; a
// height of 51 over two lines gives 26 and 25. Each line divides its own length: with 60, two
// buttons get 30 each and three get 20. A bevel takes one pixel on each side, so 102 leaves 100 to
// share, starting at 1.
TEST_F(NavigatorLayout, ButtonsShareTheNavigatorsAreaLineByLine) {
  struct Case {
    const char* Name;
    TkfNavLayout Layout;
    int Width, Height, Count, BreakAt;
    TBevelCut Outer;
    std::vector<TRect> Expected;
  } cases[] = {
      {"three in 100", nlHorizontal, 100, 25, 3, -1, bvNone, {{0, 0, 34, 25}, {34, 0, 67, 25}, {67, 0, 100, 25}}},
      {"inside a bevel", nlHorizontal, 102, 27, 3, -1, bvRaised, {{1, 1, 35, 26}, {35, 1, 68, 26}, {68, 1, 101, 26}}},
      {"two lines of 51",
       nlHorizontal, 60, 51, 5, 2, bvNone,
       {{0, 0, 30, 26}, {30, 0, 60, 26}, {0, 26, 20, 51}, {20, 26, 40, 51}, {40, 26, 60, 51}}},
      {"a line of one at the end",
       nlHorizontal, 60, 50, 3, 2, bvNone,
       {{0, 0, 30, 25}, {30, 0, 60, 25}, {0, 25, 60, 50}}},
      {"vertical", nlVertical, 20, 101, 2, -1, bvNone, {{0, 0, 20, 51}, {0, 51, 20, 101}}},
  };
  for (const Case& c : cases) {
    TkfDBNavigator* nav = Make(c.Width, c.Height, c.Count, asNone, c.Layout);
    nav->SetBevelOuter(c.Outer);
    if (c.BreakAt >= 0) nav->GetButtons()->GetButton(c.BreakAt)->SetLineBreak(true);
    // Set after the bevel and the break, so that the sharing sees both. The navigator keeps its
    // own size in this style.
    nav->SetAutosizeStyle(asSizeNavButtons);
    EXPECT_EQ(Bounds(nav), c.Expected) << c.Name;
    EXPECT_EQ(nav->GetWidth(), c.Width) << c.Name;
  }
}

TEST_F(NavigatorLayout, TheNavigatorFitsItselfAroundItsButtons) {
  TkfDBNavigator* plain = Make(300, 100, 4, asSizeNavigator, nlHorizontal);
  // Four buttons of 25 fill 100 x 25, so the navigator shrinks from 300 x 100 to fit them.
  EXPECT_EQ(plain->GetWidth(), 100);
  EXPECT_EQ(plain->GetHeight(), 25);
  TkfDBNavigator* nav = Make(300, 100, 4, asNone, nlHorizontal);
  nav->SetBevelOuter(bvLowered);
  nav->SetBevelInner(bvRaised);
  nav->SetAutosizeStyle(asSizeNavigator);
  // Two bevels of one pixel each move the buttons in by 2 and add 4 to both sizes: 100 + 4 and 25
  // + 4.
  EXPECT_EQ(nav->GetButtons()->GetButton(0)->GetLeft(), 2);
  EXPECT_EQ(nav->GetWidth(), 104);
  EXPECT_EQ(nav->GetHeight(), 29);
  // A button added beyond the edge takes a new row, and the navigator grows
  // to it and its bevels.
  nav->GetButtons()->Add(nbsCustom);
  // A fifth button in the first row would end at 2 + 125 = 127, beyond the width of 104. The
  // second row starts at 2 + 25 = 27, and two rows with bevels need 2 + 50 + 2 = 54.
  EXPECT_EQ(nav->GetButtons()->GetButton(4)->GetTop(), 27);
  EXPECT_EQ(nav->GetHeight(), 54);
}

TEST_F(NavigatorLayout, ButtonAtPosFindsTheButtonUnderAPoint) {
  TkfDBNavigator* nav = Make(200, 25, 3, asNone, nlHorizontal);
  TkfNavButtons* buttons = nav->GetButtons();
  TkfNavButton* b0 = buttons->GetButton(0);
  TkfNavButton* b1 = buttons->GetButton(1);
  // The buttons cover x from 0 to 75 and y from 0 to 25. Thus 30, 5 lies on the second button, and
  // the answer is the same when that button is the one passed in. A point left of and above the
  // buttons gives the first button; one to the right of or below them gives null.
  struct Case {
    TkfNavButton* Exclude;
    int X, Y;
    TkfNavButton* Expected;
  } cases[] = {
      {b0, 30, 5, b1},      {b1, 30, 5, b1},   {nullptr, -4, -9, b0},
      {b0, 80, 5, nullptr}, {b0, 10, 30, nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(buttons->ButtonAtPos(c.Exclude, c.X, c.Y), c.Expected) << c.X << "," << c.Y;
}

// ---- speed button and glyphs

TEST(kfSpeedButton, TheDisabledPressedAndHotImagesFollowTheNormalOne) {
  TkfSpeedButton b(nullptr);
  // Image 4 with four glyphs moves on to 5 when disabled. With a single glyph there is no disabled
  // picture, so 4 stays. An index of -1 means no image and stays -1 even where a second glyph
  // exists.
  struct Case {
    int Index, NumGlyphs;
    bool Enabled;
    int Expected;
  } cases[] = {
      {4, 4, true, 4}, {4, 4, false, 5}, {4, 1, false, 4}, {-1, 2, false, -1}, {-1, 1, false, -1},
  };
  for (const Case& c : cases) {
    b.SetImageIndex(c.Index);
    b.SetNumGlyphs(c.NumGlyphs);
    b.SetEnabled(c.Enabled);
    EXPECT_EQ(b.EffectiveImageIndex(), c.Expected) << c.Index << "/" << c.NumGlyphs;
  }
}

TEST(kfDBNavigatorGlyphs, EveryStyleHasItsOwnEnabledAndDisabledPicture) {
  TImageList* images = DefaultNavigatorImages();
  ASSERT_NE(images, nullptr);
  // Two pictures per style, enabled and disabled, for 18 styles.
  EXPECT_EQ(images->GetCount(), 36);
  EXPECT_EQ(images->GetWidth(), 18);
  EXPECT_EQ(images->GetHeight(), 18);
  std::vector<std::vector<std::uint32_t>> seen;
  for (int i = 0; i < images->GetCount(); ++i) {
    const std::vector<std::uint32_t> pixels = images->GetImagePixels(i).pixels;
    // Each picture is compared with the ones before it, which covers every pair once.
    for (size_t j = 0; j < seen.size(); ++j) EXPECT_NE(pixels, seen[j]) << "image " << i << " repeats " << j;
    seen.push_back(pixels);
  }
}

}  // namespace

namespace {

// ---- in the form designer

class NavigatorDesign : public ::testing::Test {
 protected:
  // The root is marked as designing before the navigator is made, so the navigator is created as
  // it would be in the designer. Automatic sizing is off to keep the 300 x 60 area fixed.
  void SetUp() override {
    Root.SetName(u"Form1");
    Root.SetDesigning(true);
    Nav = new TkfDBNavigator(&Root);
    Nav->SetName(u"Nav1");
    Nav->SetAutosizeStyle(asNone);
    Nav->SetBounds(0, 0, 300, 60);
  }
  // Owns the navigator and frees it, so Nav is a plain pointer. No form is needed for these tests.
  TComponent Root{nullptr};
  TkfDBNavigator* Nav = nullptr;
};

// A name is the navigator's name and the style's, with "Button" for a custom one. If it is taken,
// a number from 1 is added, because names must be unique within an owner: Nav1Button, then
// Nav1Button1.
TEST_F(NavigatorDesign, NewButtonsAreNamedAfterTheNavigatorAndTheirStyle) {
  struct Case {
    TkfNavButtonStyle Style;
    const char16_t* Name;
  } cases[] = {
      {nbsFirst, u"Nav1First"},   {nbsPriorPage, u"Nav1PriorPage"}, {nbsCustom, u"Nav1Button"},
      {nbsCustom, u"Nav1Button1"}, {nbsFirst, u"Nav1First1"},
  };
  for (const Case& c : cases) EXPECT_EQ(Nav->GetButtons()->Add(c.Style)->GetName(), c.Name);
}

TEST_F(NavigatorDesign, ACollectionEditorReachesTheButtonsThroughTheirInterfaces) {
  TkfNavButton* first = Nav->GetButtons()->Add(nbsFirst);
  IkfCollectionItem* item = nullptr;
  // Asks the button for its interface. From here on the test goes mainly through the interfaces,
  // as an editor that does not know the button class would.
  ASSERT_TRUE(Supports(first, item));
  IkfCollection* list = item->GetCollection();
  ASSERT_NE(list, nullptr);
  IkfCollectionItem* added = list->AddItem();
  EXPECT_EQ(list->GetCount(), 2);
  EXPECT_EQ(added->GetDisplayName(), u"Nav1Button");
  // AddItem takes no style, so a button made this way is a custom one.
  EXPECT_EQ(static_cast<TkfNavButton*>(added->GetItem())->GetStyle(), nbsCustom);
  // Moving the new button to the front pushes the first one to index 1; the count does not change.
  added->SetIndex(0);
  EXPECT_EQ(list->GetCollectionItem(0), added);
  EXPECT_EQ(item->GetIndex(), 1);
  std::vector<String> renamed;
  // Reports a change of name, so that an editor can update its list. Renaming once must call it
  // once.
  item->SetOnUpdateName([&](IkfCollectionItem* i) { renamed.push_back(i->GetDisplayName()); });
  first->SetName(u"Anfang");
  EXPECT_EQ(renamed, std::vector<String>{u"Anfang"});
  void* dialogs = nullptr;
  ASSERT_EQ(list->QueryInterface(IkfKeyflowDialogButtons::IID(), &dialogs), S_OK);
  static_cast<IkfKeyflowDialogButtons*>(dialogs)->AddKeyflowDialogs();
  // Two buttons were there and the dialogs add four.
  EXPECT_EQ(list->GetCount(), 6);
  list->Clear();
  EXPECT_EQ(list->GetCount(), 0);
}

TEST_F(NavigatorDesign, AButtonDraggedInTheDesignerTakesThePlaceItWasDroppedOn) {
  for (int i = 0; i < 4; ++i) Nav->GetButtons()->Add(nbsCustom);
  TkfNavButton* moved = Nav->GetButtons()->GetButton(3);
  moved->SetVisible(false);  // hidden buttons still count in the designer
  // Left 30 falls within the second button, which covers 25 to 50, so the moved one takes index 1.
  // The new height of 30 passes to the others, and the row is laid out again in steps of 25.
  moved->SetBounds(30, 0, 25, 30);
  EXPECT_EQ(moved->GetIndex(), 1) << "dropped on the second button";
  for (int i = 0; i < 4; ++i) {
    TkfNavButton* b = Nav->GetButtons()->GetButton(i);
    EXPECT_EQ(b->GetHeight(), 30) << "every button takes the new height";
    EXPECT_EQ(b->GetLeft(), 25 * i);
  }
  // Dropped beyond the last button it goes to the end.
  moved->SetBounds(200, 0, 25, 30);
  // Left 200 is past the row's end at 100, so the button gets the last index, 3.
  EXPECT_EQ(moved->GetIndex(), 3);
}

}  // namespace

namespace {

using NavigatorDesignClicks = VclTest;

TEST_F(NavigatorDesignClicks, InTheDesignerAClickOnAButtonReachesTheNavigatorUnlessSpaceIsHeld) {
  // No question is expected here, so one that appears fails the test instead of blocking it.
  SetModalAnswerer([](const TModalRequest& r) {
    ADD_FAILURE() << StringToUtf8(r.Text);
    return IDOK;
  });
  TMemoryDataSet data(nullptr);
  data.FieldDefs().Add(u"ID", ftInteger);
  data.Open();
  TDataSource source(nullptr);
  source.SetDataSet(&data);
  TForm* form = ShownForm();
  auto* nav = new TkfDBNavigator(form);
  nav->SetAutosizeStyle(asNone);
  nav->SetBounds(10, 10, 200, 30);
  nav->SetParent(form);
  nav->SetDataSource(&source);
  for (int i = 0; i < 3; ++i) nav->GetButtons()->Add(nbsCustom);
  TkfNavButton* b = nav->GetButtons()->GetButton(2);
  int clicks = 0;
  b->OnClick = [&](TObject*) { ++clicks; };
  std::vector<TPoint> navPresses;
  nav->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int x, int y) { navPresses.push_back(TPoint{x, y}); };
  // Design mode is switched on for the navigator and for the buttons separately, once they have
  // all been added.
  nav->SetDesigning(true);
  for (int i = 0; i < 3; ++i) nav->GetButtons()->GetButton(i)->SetDesigning(true);
  Pump();
  Click(b, 5, 6);
  Pump();
  EXPECT_EQ(clicks, 0);
  ASSERT_EQ(navPresses.size(), 1u);
  // The third button starts at 2 * 25 = 50, so its point 5, 6 is 55, 6 in the navigator's
  // coordinates.
  EXPECT_EQ(navPresses[0], (TPoint{55, 6}));
  // The redirected press must not leave the mouse captured, or later mouse messages would go to
  // the wrong control.
  EXPECT_EQ(GetCapture(), nullptr);
  // While Space is down the button handles the click itself: its own count rises and the navigator
  // sees no second press.
  InjectKey(VK_SPACE, true);
  Click(b, 5, 6);
  Pump();
  InjectKey(VK_SPACE, false);
  Pump();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(navPresses.size(), 1u);
  // The source is a local and the navigator stays on the form, so the link is cut before the
  // source goes.
  nav->SetDataSource(nullptr);
}

}  // namespace

namespace {

TEST(NavigatorForm, ANavigatorAndItsButtonsReadBackFromTheFormText) {
  // The reader makes components from the class names in the text, so the class must be registered
  // before reading.
  RegisterClass(TkfDBNavigator::StaticClass());
  String text;
  {
    // The first form is gone before the second one is read, so whatever is found later comes from
    // the text alone.
    TForm form(nullptr);
    form.SetName(u"Form1");
    auto* nav = new TkfDBNavigator(&form);
    nav->SetName(u"Nav1");
    nav->SetParent(&form);
    // Set before the buttons are added, so they take it from the navigator.
    nav->SetFlat(false);
    nav->SetMoveBy(5);
    for (TkfNavButtonStyle s : {nbsFirst, nbsNextPage, nbsLast}) nav->GetButtons()->Add(s)->SetName(u"Nav1" + kfNavStyleName(s));
    nav->GetButtons()->GetButton(2)->SetLineBreak(true);
    text = ComponentToText(&form);
  }
  TForm read(nullptr);
  ReadComponentFromText(text, &read);
  auto* nav = dynamic_cast<TkfDBNavigator*>(read.FindComponent(u"Nav1"));
  ASSERT_NE(nav, nullptr) << StringToUtf8(text);
  // Three and not fourteen: the buttons in the text are read back, with no default set added to
  // them.
  ASSERT_EQ(nav->GetButtons()->GetCount(), 3) << StringToUtf8(text);
  const TkfNavButtonStyle styles[] = {nbsFirst, nbsNextPage, nbsLast};
  for (int i = 0; i < 3; ++i) {
    TkfNavButton* b = nav->GetButtons()->GetButton(i);
    EXPECT_EQ(b->GetStyle(), styles[i]);
    EXPECT_FALSE(b->GetFlat()) << "the navigator's Flat reaches its buttons";
    EXPECT_TRUE(b->UsesDefaultGlyph());
    // The buttons read back share the built-in image list; no pictures of their own came through
    // the text.
    EXPECT_EQ(b->GetImageList(), DefaultNavigatorImages());
  }
  EXPECT_TRUE(nav->GetButtons()->GetButton(2)->GetLineBreak());
  EXPECT_EQ(nav->GetMoveBy(), 5);
  UnRegisterClass(TkfDBNavigator::StaticClass());
}

}  // namespace

// The memo dialog on the headless display, worked by injected keys: its own
// Lines edited from code, OK held back until the text changes while
// Ctrl+Enter accepts at once, the question before changes are thrown away,
// where the window goes, the viewer of a read-only field, the application's
// buttons, and a memo cell of the published grid over a table the sqlite3
// client made, edited and read back by the client.
#include "keyflow/grid/kfmemodialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/DBFields.h"
#include "platform/data/DBTables.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/keyflow/grid/KfPubGridTestSupport.h"
#include "tests/platform/data/ClientTestSupport.h"

namespace {

// Private message number that Arm posts to the dialog's own form. Each arrival runs one test step,
// so the steps execute inside the modal loop that Execute starts.
constexpr UINT kAct = WM_USER + 23;

class KfMemoDialogTest : public KfPubGridTest {
 protected:
  void SetUp() override {
    KfPubGridTest::SetUp();
    kfRegisterMemoDialogWithGrid();
    // Questions get answered without a user: each text is recorded, then the next entry of Answers
    // is given. With Answers empty the reply is Yes, so a test that expects no question must check
    // Questions, since an unexpected one would not stop it.
    SetModalAnswerer([this](const TModalRequest& r) {
      Questions.push_back(r.Text);
      return Answers.empty() ? IDYES : Next();
    });
  }
  // Takes answers front first and needs at least one left; the answerer in SetUp tests for that
  // before calling.
  int Next() {
    const int answer = Answers.front();
    Answers.erase(Answers.begin());
    return answer;
  }
  // Runs the steps inside the dialog's modal loop once the form is shown,
  // each after the loop has looked at the form's modal result again.
  using TStep = std::function<void(TkfMemoDlg*)>;
  void Arm(TkfMemoDialog& dialog, TStep act) { Arm(dialog, std::vector<TStep>{std::move(act)}); }
  // Hooks the form's window procedure when the dialog initialises and posts the first kAct. Each
  // kAct runs one step and then posts the next, so two steps mean three posts: the first two run
  // steps 0 and 1, the third finds the counter at the end and only passes through. Posting rather
  // than sending is what lets the loop look at the modal result between steps.
  void Arm(TkfMemoDialog& dialog, std::vector<TStep> steps) {
    dialog.OnInitDialog = [steps = std::move(steps)](TkfMemoDlg* form) {
      auto previous = form->GetWindowProc();
      // The counter sits behind a shared pointer because the handler is a copyable function
      // object; copies must go on from the same step, and the lambda may not change a plain
      // captured value.
      auto next = std::make_shared<std::size_t>(0);
      form->SetWindowProc([form, previous, steps, next](TMessage& m) {
        if (m.Msg == kAct && *next < steps.size()) {
          steps[(*next)++](form);
          PostMessage(form->GetHandle(), kAct, 0, 0);
        }
        previous(m);
      });
      PostMessage(form->GetHandle(), kAct, 0, 0);
    };
  }
  // Control stays down around Return, so the form sees the combination, and is released afterwards
  // so that later keys arrive unmodified.
  static void CtrlEnter() {
    InjectKey(VK_CONTROL, true);
    PressKey(VK_RETURN);
    InjectKey(VK_CONTROL, false);
  }
  // Pumps after SetFocus so the focus change is handled before a test injects keys.
  static void Focus(TWinControl* control) {
    control->SetFocus();
    ProcessMessages();
  }

  std::vector<String> Questions;
  std::vector<int> Answers;
};

TEST_F(KfMemoDialogTest, LinesAreEditedAndAcceptedWithCtrlEnter) {
  TkfMemoDialog dialog(nullptr);
  dialog.GetLines()->SetText(u"erste Zeile\r\nzweite Zeile");
  dialog.SetCaption(u"Notiz");
  // Both flags start at the opposite of the expected value, so the test fails if the step never
  // runs.
  bool okEnabledBefore = true, okEnabledAfter = false;
  Arm(dialog, [&](TkfMemoDlg* form) {
    EXPECT_EQ(dialog.Form, form);
    EXPECT_EQ(form->GetCaption(), u"Notiz");
    EXPECT_EQ(form->Memo->GetLines()->GetCount(), 2);
    EXPECT_TRUE(form->CancelBtn->GetVisible());
    okEnabledBefore = form->OKBtn->GetEnabled();
    Focus(form->Memo);
    PressKey(VK_END);
    TypeText(u" – ändern 😀");
    ProcessMessages();
    okEnabledAfter = form->OKBtn->GetEnabled();
    CtrlEnter();
  });
  EXPECT_TRUE(dialog.Execute());
  EXPECT_FALSE(okEnabledBefore) << "OK waits for a change";
  EXPECT_TRUE(okEnabledAfter);
  // The dialog's Form pointer is valid only while it is running: it equals the form inside the
  // step and is null once Execute has returned.
  EXPECT_EQ(dialog.Form, nullptr);
  ASSERT_EQ(dialog.GetLines()->GetCount(), 2);
  EXPECT_EQ(dialog.GetLines()->Get(0), u"erste Zeile – ändern 😀");
  EXPECT_TRUE(Questions.empty());
}

TEST_F(KfMemoDialogTest, AcceptKeysWorkBeforeAnyChange) {
  // Key 0 stands for Ctrl+Enter, the other round presses F2. Either must make Execute return true
  // although the text was not touched.
  for (const int key : {0, VK_F2}) {
    TkfMemoDialog dialog(nullptr);
    dialog.GetLines()->SetText(u"unverändert");
    Arm(dialog, [key](TkfMemoDlg* form) {
      Focus(form->Memo);
      if (key) PressKey(key);
      else CtrlEnter();
    });
    EXPECT_TRUE(dialog.Execute()) << key;
    EXPECT_EQ(dialog.GetLines()->Get(0), u"unverändert");
  }
}

TEST_F(KfMemoDialogTest, EscapeOnChangedTextAsksFirst) {
  TkfMemoDialog dialog(nullptr);
  dialog.GetLines()->SetText(u"alt");
  bool stayedOpen = false;
  // The first Escape is answered No and the second Yes, in that order. Execute then returns false
  // with two questions recorded, and the dialog's Lines still hold the old text.
  Answers = {IDNO, IDYES};
  Arm(dialog, std::vector<TStep>{[](TkfMemoDlg* form) {
                                   Focus(form->Memo);
                                   TypeText(u"neu ");
                                   PressKey(VK_ESCAPE);
                                 },
                                 [&](TkfMemoDlg* form) {
                                   // Checked in a step of its own, after the loop has had the
                                   // chance to close the form; testing right after the key press
                                   // would prove less.
                                   stayedOpen = form->GetVisible() && form->GetModalResult() == mrNone;
                                   PressKey(VK_ESCAPE);
                                 }});
  EXPECT_FALSE(dialog.Execute());
  EXPECT_TRUE(stayedOpen) << "No keeps the dialog open";
  ASSERT_EQ(Questions.size(), 2u);
  EXPECT_EQ(Questions[0], u"Changes have been made!  Are you sure you wish to cancel?");
  EXPECT_EQ(dialog.GetLines()->Get(0), u"alt");

  // Nothing changed: Escape closes without a question.
  Questions.clear();
  Arm(dialog, [](TkfMemoDlg* form) {
    Focus(form->Memo);
    PressKey(VK_ESCAPE);
  });
  EXPECT_FALSE(dialog.Execute());
  EXPECT_TRUE(Questions.empty());
}

TEST_F(KfMemoDialogTest, WindowPlacement) {
  const TRect work = Screen->GetWorkAreaRect();
  struct Case {
    int left, top;
    bool designSize;   // the form keeps its design client size
    bool centred;      // centred on the screen
    // All three cases ask for 500 by 300. A left of -1 ignores that size and keeps the design
    // client width of 553, 0/0 takes the size but centres the window, and 40/30 takes both size
    // and position.
    bool atLeftTop;    // moved to left, top
  } cases[] = {
      {-1, 0, true, true, false},  // as the grid opens it
      {0, 0, false, true, false},
      {40, 30, false, false, true},
  };
  for (const Case& c : cases) {
    TkfMemoDialog dialog(nullptr);
    dialog.SetDlgLeft(c.left);
    dialog.SetDlgTop(c.top);
    dialog.SetDlgWidth(500);
    dialog.SetDlgHeight(300);
    TRect bounds{};
    int clientWidth = 0;
    Arm(dialog, [&](TkfMemoDlg* form) {
      // The bounds are copied out during the run because the form is no longer reachable through
      // the dialog after Execute.
      bounds = form->GetBoundsRect();
      clientWidth = form->GetClientWidth();
      form->SetModalResult(mrCancel);
    });
    dialog.Execute();
    SCOPED_TRACE(c.left);
    if (c.designSize) EXPECT_EQ(clientWidth, 553);
    else EXPECT_EQ(bounds.Width(), 500);
    if (!c.designSize) {
      EXPECT_EQ(bounds.Height(), 300);
    }
    if (c.centred) {
      // A tolerance of 2 absorbs the rounding from halving whole pixel sums.
      EXPECT_NEAR((bounds.left + bounds.right) / 2, (work.left + work.right) / 2, 2);
    }
    if (c.atLeftTop) {
      // Packs both coordinates into one number, 40030 for left 40 and top 30, so a single
      // comparison covers them.
      EXPECT_EQ(bounds.left * 1000 + bounds.top, 40 * 1000 + 30);
    }
  }
}

TEST_F(KfMemoDialogTest, ReadOnlyFieldGivesAViewerAndUserButtonsAreLaidOut) {
  FData->FieldDefs().Add(u"NOTE", ftMemo);
  FData->Open();
  Row({{u"NOTE", u"nur lesen"}});
  // Set after Row has stored the text, since Row fills this same field.
  FData->FieldByName(u"NOTE")->SetReadOnly(true);
  TkfMemoDialog dialog(nullptr);
  dialog.SetDataSource(FSource.get());
  dialog.SetDataField(u"NOTE");
  dialog.SetUserButton2Caption(u"Drucken");
  int pressed = 0;
  dialog.OnUserButton2Click = [&](TkfMemoDlg*, TMemo* memo) {
    EXPECT_EQ(memo->GetLines()->Get(0), u"nur lesen");
    ++pressed;
  };
  Arm(dialog, [&](TkfMemoDlg* form) {
    EXPECT_TRUE(form->Memo->GetReadOnly());
    EXPECT_FALSE(form->CancelBtn->GetVisible());
    EXPECT_TRUE(form->OKBtn->GetEnabled());
    EXPECT_TRUE(form->UserButtonPanel->GetVisible());
    EXPECT_FALSE(form->UserButton1->GetVisible());
    // Only the second button has a caption, so it moves up into the first slot at 15 and the panel
    // shrinks to fit it: a button 75 wide would give a panel of 15 + 75 + 10 = 100.
    EXPECT_EQ(form->UserButton2->GetLeft(), 15);
    EXPECT_EQ(form->UserButtonPanel->GetWidth(), 15 + form->UserButton2->GetWidth() + 10);
    // With a user button the viewer's OK sits at the right.
    const TMemo* memo = form->Memo;
    EXPECT_EQ(form->OKBtn->GetLeft(), memo->GetLeft() + memo->GetWidth() - form->OKBtn->GetWidth() - 25);
    // The user button is clicked first and must leave the dialog open, because the click on OK
    // that follows is what ends it. The points are taken 10 pixels into each button and converted
    // to screen coordinates for the mouse.
    for (TButton* button : {form->UserButton2, form->OKBtn}) {
      const TPoint p = button->ClientToScreen(TPoint{10, 10});
      MouseClick(p.x, p.y);
      ProcessMessages();
    }
  });
  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(FData->GetState(), dsBrowse) << "a viewer writes nothing";

  // Without user buttons the viewer's OK is centred under the memo.
  dialog.SetUserButton2Caption(String());
  Arm(dialog, [](TkfMemoDlg* form) {
    const TMemo* memo = form->Memo;
    EXPECT_EQ(form->OKBtn->GetLeft(), memo->GetLeft() + memo->GetWidth() / 2 - form->OKBtn->GetWidth() / 2);
    form->SetModalResult(mrOk);
  });
  EXPECT_TRUE(dialog.Execute());
}

TEST_F(KfMemoDialogTest, GridMemoCellOnATableOfTheSqliteClient) {
  orv::test::TTestDatabase db("sqlite");
  const String name = db.Table("MEMOS");
  const std::string table = StringToUtf8(name);
  const std::string longLine(3000, 'x');
  // The program's own connection is closed around each client run, so the client works on the
  // database without a second connection open.
  db.Database().Close();
  orv::test::RunClient(db, "CREATE TABLE " + table + " (ID INTEGER PRIMARY KEY, NOTE TEXT); INSERT INTO " + table +
                               " VALUES (1, 'Grüße aus Köln 😀' || char(13) || char(10) || '" + longLine +
                               "'), (2, 'zwei');");
  db.Database().Open();
  auto data = std::make_unique<TTable>(nullptr);
  data->SetDatabaseName(u"TESTDB");
  data->SetTableName(name);
  data->Open();
  FSource->SetDataSet(data.get());
  TProbePubGrid* grid = Grid();
  grid->SetFocus();
  Pump();

  TkfMemoDialog* opened = nullptr;
  String shown;
  grid->OnMemoOpen = [&](TkfDBGrid*, TkfMemoDialog* dialog) {
    opened = dialog;
    // The grid creates and runs this dialog itself, so OnMemoOpen is the place to arm it before
    // its form appears. The pointer kept in opened is later only compared with null, never
    // followed.
    Arm(*dialog, [&](TkfMemoDlg* form) {
      shown = form->Memo->GetText();
      EXPECT_EQ(form->GetCaption(), u"NOTE");
      Focus(form->Memo);
      // Ctrl+End goes to the end of the whole text, behind the long line. Return then adds the CR
      // LF that the stored value is expected to have before the new last line.
      InjectKey(VK_CONTROL, true);
      PressKey(VK_END);
      InjectKey(VK_CONTROL, false);
      PressKey(VK_RETURN);
      TypeText(u"Überweisung 🎉 erledigt");
      CtrlEnter();
    });
  };
  bool cancelled = true;
  grid->OnMemoClose = [&](TkfDBGrid*, bool cancel) { cancelled = cancel; };
  ClickAt(grid, Mid(grid, 2, 1));
  // The dialog is modal, so its steps and OnMemoClose have run by the time this call is back and
  // the checks below can follow at once.
  Key(VK_F2);
  ASSERT_NE(opened, nullptr) << "F2 on a memo cell opens the dialog";
  EXPECT_FALSE(cancelled);
  EXPECT_EQ(shown, u"Grüße aus Köln 😀\r\n" + Utf8ToString(longLine));
  // Accepting puts the text into the record's edit buffer only; it takes the Post to bring it to
  // the table.
  EXPECT_EQ(data->GetState(), dsEdit);
  data->Post();
  grid->OnMemoOpen = nullptr;
  delete grid;
  FSource->SetDataSet(nullptr);
  // By now the grid is gone and the fixture's data source, which outlives this local table, has
  // let go of it.
  data->Close();
  db.Database().Close();
  // Read back as hex so that line breaks and characters beyond ASCII are compared byte by byte;
  // the CR LF, for instance, appears as 0D0A.
  const std::string stored = orv::test::RunClient(db, "SELECT HEX(NOTE) FROM " + table + " WHERE ID = 1;");
  EXPECT_EQ(stored, orv::test::HexOf("Grüße aus Köln 😀\r\n" + longLine + "\r\nÜberweisung 🎉 erledigt"));
  db.Database().Open();
}

}  // namespace

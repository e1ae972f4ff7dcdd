// The lookup combo with dialog on the headless display, worked by keys typed
// through the window manager against a people table the sqlite3 client made:
// F4, Alt+Down and the button open the lookup form on the current record, a
// typed search and Enter write the key and show the name, Escape keeps the
// old value; a read-only combo and a closed table open nothing; the form's
// settings survive the form data.
#include "keyflow/dialogs/kfdblookdlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "keyflow/common/Kftable.h"
#include "keyflow/grid/kfpubgrid.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/Filer.h"
#include "platform/data/DBFields.h"
#include "platform/data/MemoryDataSet.h"
#include "platform/vcl/Forms.h"
#include "platform/win/HeadlessDisplay.h"
#include "platform/win/WinUser.h"
#include "tests/keyflow/lookup/KfLookupTestSupport.h"
#include "tests/platform/vcl/StdCtrlsTestSupport.h"

namespace {

// Posted to the form by the fixture's OnInitDialog handler; when it arrives, the form's modal loop
// is running and Act can inject input.
constexpr UINT kAct = WM_USER + 41;

// Binds a combo to one order whose PERSONID is 4 and looks that key up in the people table. A test
// stores its input in Act, opens the form with a key or click and calls Pump, which returns after
// the form has closed; the results are then in Shown, CloseUps, DropDowns, Messages and the
// order's field.
class LookupComboDlgTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    // Injected key state outlives a test; a modifier still down would turn the next F4 into
    // another key combination.
    for (int key : {VK_SHIFT, VK_CONTROL, VK_MENU}) InjectKey(key, false);
    // The file carries the running test's name, so each test of the fixture works on its own
    // table.
    FFile = orv::test::MakePeopleFile(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Message boxes are answered with OK and their text is kept, so a refusal neither blocks the
    // run nor goes unnoticed.
    SetModalAnswerer([this](const TModalRequest& r) {
      Messages.push_back(r.Text);
      return IDOK;
    });
    // The index has to exist before the table below opens with it. The client prints nothing on
    // success, so any output is a failure.
    EXPECT_EQ(orv::test::Sqlite3(FFile, "CREATE UNIQUE INDEX BYID ON PEOPLE (ID);"), "");
    People = std::make_unique<TkfTable>(nullptr);
    People->SetDatabaseName(Utf8ToString(FFile));
    People->SetTableName(u"PEOPLE");
    People->SetIndexName(u"BYID");
    People->Open();
    // The data side: an order placed by Meier (ID 4).
    Orders = std::make_unique<TMemoryDataSet>(nullptr);
    Orders->FieldDefs().Add(u"ORDERNO", ftInteger);
    Orders->FieldDefs().Add(u"PERSONID", ftInteger);
    Orders->Open();
    Orders->Append();
    Orders->FieldByName(u"ORDERNO")->SetAsInteger(1);
    Orders->FieldByName(u"PERSONID")->SetAsInteger(4);
    Orders->Post();
    Source = std::make_unique<TDataSource>(nullptr);
    Source->SetDataSet(Orders.get());

    Combo = Make<TkfDBLookupComboDlg>();
    Combo->SetBounds(10, 10, 160, 24);
    Combo->GetSelected()->Add(u"NAME\t20\tName");
    Combo->SetLookupTable(People.get());
    Combo->SetLookupField(u"ID");
    Combo->SetDataSource(Source.get());
    Combo->SetDataField(u"PERSONID");
    Combo->OnDropDown = [this](TObject*) { ++DropDowns; };
    Combo->OnCloseUp = [this](TObject*, TDataSet*, TDataSet*, bool modified) { CloseUps.push_back(modified); };
    // Hooks the form before its modal loop starts. The earlier window procedure still gets each
    // message, kAct included, so the form behaves as usual.
    Combo->OnInitDialog = [this](TkfLookupDlg* form) {
      Shown = form;
      auto previous = form->GetWindowProc();
      form->SetWindowProc([this, form, previous](TMessage& m) {
        if (m.Msg == kAct && Act) Act(form);
        previous(m);
      });
      // Posted, not sent: a sent message would run Act right here, before the loop that has to
      // take the injected keys.
      PostMessage(form->GetHandle(), kAct, 0, 0);
    };
    Pump();
  }
  void TearDown() override {
    // The combo goes first because it refers to the source and the people table; the source goes
    // before its dataset, and the table closes before its file is removed.
    delete Combo;
    Combo = nullptr;
    Source.reset();
    Orders.reset();
    People.reset();
    ControlTest::TearDown();
    std::filesystem::remove(FFile);
  }

  // Reads the current record's buffer, so a key the form wrote shows up even before Orders is
  // posted.
  String PersonId() { return Orders->FieldByName(u"PERSONID")->GetAsString(); }
  // The name the sqlite3 client finds for an ID.
  String ClientName(const String& id) {
    // Asks the database apart from the combo's own lookup, so the two can be compared. The ID goes
    // into the statement unquoted and must be a number.
    std::string name = orv::test::Sqlite3(FFile, "SELECT NAME FROM PEOPLE WHERE ID = " + StringToUtf8(id) + ";");
    while (!name.empty() && name.back() == '\n') name.pop_back();
    return Utf8ToString(name);
  }

  std::string FFile;
  std::unique_ptr<TkfTable> People;
  std::unique_ptr<TMemoryDataSet> Orders;
  std::unique_ptr<TDataSource> Source;
  TkfDBLookupComboDlg* Combo = nullptr;
  // Set when a form opens. After the closing it is only compared with null; the form itself is
  // used inside Act.
  TkfLookupDlg* Shown = nullptr;
  // Runs once inside the shown form's modal loop.
  std::function<void(TkfLookupDlg*)> Act;
  int DropDowns = 0;
  // One entry for each close-up: true after OK, false after Escape.
  std::vector<bool> CloseUps;
  std::vector<String> Messages;
};

enum class Opener { F4, AltDown, Button };

TEST_F(LookupComboDlgTest, TheFormOpensOnTheValueAndOKWritesTheKeyOfTheRecordChosen) {
  struct Case {
    Opener open;
    const char16_t* typed;
    const char16_t* id;
  } cases[] = {
      {Opener::F4, u"schu", u"8"},
      {Opener::Button, u"bec", u"2"},
      // OK on the record the field holds already writes it again and reports a change.
      {Opener::AltDown, u"", u"4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.typed));
    // The previous round leaves Orders in edit state with the new key; this drops that edit before
    // the value is set back to 4.
    Orders->Cancel();
    Orders->Edit();
    Orders->FieldByName(u"PERSONID")->SetAsInteger(4);
    Orders->Post();
    // Moves the lookup table off Meier, so that finding Meier at the start proves the form went to
    // the field's record.
    People->First();
    Pump();
    ASSERT_EQ(Combo->GetText(), u"Meier");
    // Without the reset, a form from the previous round would satisfy the check that one ran.
    Shown = nullptr;
    CloseUps.clear();
    String startName;
    // Runs before the injected keys are handled, so startName holds the record the form opened on,
    // not the one the search finds.
    Act = [&](TkfLookupDlg* form) {
      startName = People->FieldByName(u"NAME")->GetAsString();
      EXPECT_EQ(form->GetCaption(), u"Lookup");
      EXPECT_EQ(form->kfDBGrid1->GetOptions(), kfDefaultLookupGridOptions);
      TypeText(c.typed);
      // Enter follows the letters at once, so the result relies on the pending search running
      // before the form closes: "schu" must end on ID 8, while no letters leave the form on ID 4.
      PressKey(VK_RETURN);
    };
    Combo->SetFocus();
    Pump();
    switch (c.open) {
      case Opener::F4:
        PressKey(VK_F4);
        break;
      case Opener::AltDown:
        // Alt has to be down when Down arrives, and is released afterwards so that it does not
        // alter the keys Act injects.
        InjectKey(VK_MENU, true);
        PressKey(VK_DOWN);
        InjectKey(VK_MENU, false);
        break;
      case Opener::Button:
        Click(Combo->GetButton(), 4, 4);
        break;
    }
    Pump();
    ASSERT_NE(Shown, nullptr) << "the form ran";
    EXPECT_EQ(startName, u"Meier") << "the form opens on the field's record";
    EXPECT_EQ(PersonId(), c.id);
    EXPECT_EQ(Combo->GetText(), ClientName(c.id));
    EXPECT_EQ(Combo->GetLookupValue(), c.id);
    // OK writes the key into the field but does not post; saving the order is left to the data
    // side.
    EXPECT_EQ(Orders->GetState(), dsEdit);
    EXPECT_EQ(CloseUps, std::vector<bool>{true});
    EXPECT_FALSE(Combo->GetDroppedDown()) << "the grid of the combo never shows";
  }
  // Not cleared between rounds: three openings, one report each.
  EXPECT_EQ(DropDowns, 3);
  EXPECT_TRUE(Messages.empty());
}

// The form leaves the table in name order; a key the field takes later is
// still found, and the form opens on it again.
TEST_F(LookupComboDlgTest, AKeyWrittenAfterTheFormShowsItsName) {
  Act = [](TkfLookupDlg*) {
    TypeText(u"schu");
    PressKey(VK_RETURN);
  };
  Combo->SetFocus();
  Pump();
  PressKey(VK_F4);
  Pump();
  ASSERT_EQ(PersonId(), u"8");
  ASSERT_EQ(People->GetIndexName(), u"BYNAME");
  // Ends the edit the form started, so the loop begins from a posted record.
  Orders->Post();
  // Each ID is looked up while the table is ordered by name. The last one, 4, is the record the
  // form is expected to open on below.
  for (const char16_t* id : {u"10", u"1", u"4"}) {
    Orders->Edit();
    Orders->FieldByName(u"PERSONID")->SetAsString(id);
    Orders->Post();
    Pump();
    EXPECT_EQ(Combo->GetText(), ClientName(id)) << StringToUtf8(id);
    EXPECT_EQ(Combo->GetLookupValue(), id);
  }
  // Puts the table on the first name, which is not Meier, so the form cannot start on the right
  // record by chance.
  People->SetIndexName(u"BYNAME");
  People->First();
  String startName;
  Act = [&](TkfLookupDlg*) {
    startName = People->FieldByName(u"NAME")->GetAsString();
    PressKey(VK_ESCAPE);
  };
  Combo->SetFocus();
  Pump();
  PressKey(VK_F4);
  Pump();
  EXPECT_EQ(startName, u"Meier") << "the form opens on the field's record";
}

TEST_F(LookupComboDlgTest, EscapeInTheFormKeepsTheOldValue) {
  Act = [](TkfLookupDlg*) {
    TypeText(u"schu");
    // The letters could already have moved the lookup table towards Schulz; the field must stay on
    // 4 all the same.
    PressKey(VK_ESCAPE);
  };
  Combo->SetFocus();
  Pump();
  PressKey(VK_F4);
  Pump();
  ASSERT_NE(Shown, nullptr);
  EXPECT_EQ(PersonId(), u"4");
  EXPECT_EQ(Combo->GetText(), u"Meier");
  EXPECT_EQ(Combo->GetLookupValue(), u"4");
  // A cancelled form never puts the order into edit state, yet the close-up is still reported,
  // with false.
  EXPECT_EQ(Orders->GetState(), dsBrowse);
  EXPECT_EQ(CloseUps, std::vector<bool>{false});
}

// On a lookup field of the data side the form's record is written through
// the key field the lookup depends on.
TEST_F(LookupComboDlgTest, ALinkedFieldTakesTheKeyOfTheRecordChosen) {
  TMemoryDataSet orders(nullptr);
  for (const char16_t* name : {u"ORDERNO", u"PERSONID"}) {
    auto* f = new TIntegerField(&orders);
    f->SetFieldName(name);
    f->SetDataSet(&orders);
  }
  // A lookup field holds no key of its own: PERSONID 4 is matched with ID in the people table and
  // NAME gives Meier.
  auto* personName = new TStringField(&orders);
  personName->SetFieldName(u"PERSONNAME");
  personName->SetSize(30);
  personName->SetLookup(true);
  personName->SetKeyFields(u"PERSONID");
  personName->SetLookupDataSet(People.get());
  personName->SetLookupKeyFields(u"ID");
  personName->SetLookupResultField(u"NAME");
  personName->SetDataSet(&orders);
  orders.Open();
  orders.Append();
  orders.FieldByName(u"ORDERNO")->SetAsInteger(7);
  orders.FieldByName(u"PERSONID")->SetAsInteger(4);
  orders.Post();
  Source->SetDataSet(&orders);
  Combo->SetDataField(u"PERSONNAME");
  Pump();
  ASSERT_TRUE(Combo->IsLinkedLookupField());
  ASSERT_EQ(Combo->GetText(), u"Meier");

  Act = [](TkfLookupDlg*) {
    TypeText(u"schu");
    PressKey(VK_RETURN);
  };
  Combo->SetFocus();
  Pump();
  PressKey(VK_F4);
  Pump();
  ASSERT_NE(Shown, nullptr);
  // The combo is bound to PERSONNAME, but the choice goes into PERSONID; the name then follows
  // from key 8.
  EXPECT_EQ(orders.FieldByName(u"PERSONID")->GetAsString(), u"8");
  EXPECT_EQ(orders.FieldByName(u"PERSONNAME")->GetAsString(), u"Schulz");
  EXPECT_EQ(Combo->GetText(), u"Schulz");
  EXPECT_EQ(CloseUps, std::vector<bool>{true}) << "the key changed";
  orders.Post();
  EXPECT_EQ(orders.FieldByName(u"PERSONID")->GetAsString(), u"8");
  // The local dataset is destroyed when the test returns, before TearDown, so combo and source
  // must let go of it first.
  Combo->SetDataSource(nullptr);
  Source->SetDataSet(Orders.get());
}

// Without a data side the record chosen is the combo's own value.
TEST_F(LookupComboDlgTest, AnUnboundComboTakesTheRecordAsItsValue) {
  Combo->SetDataSource(nullptr);
  Act = [](TkfLookupDlg*) {
    TypeText(u"zan");
    PressKey(VK_RETURN);
  };
  Combo->SetFocus();
  Pump();
  PressKey(VK_F4);
  Pump();
  ASSERT_NE(Shown, nullptr);
  EXPECT_EQ(Combo->GetText(), u"Zander");
  // With no field to write to, the combo itself keeps the key, as text: "zan" finds Zander, whose
  // ID is 10.
  EXPECT_EQ(Combo->GetLookupValue(), u"10");
  EXPECT_EQ(CloseUps, std::vector<bool>{true});
}

TEST_F(LookupComboDlgTest, ReadOnlyOrWithoutAnOpenTableNoFormOpens) {
  Combo->SetFocus();
  Pump();
  Combo->SetReadOnly(true);
  PressKey(VK_F4);
  Pump();
  EXPECT_EQ(Shown, nullptr);
  EXPECT_EQ(DropDowns, 0) << "a read-only combo reports no drop-down";
  EXPECT_TRUE(Messages.empty());

  // Writable again, so the closed table is the only reason left for the refusal.
  Combo->SetReadOnly(false);
  People->Close();
  PressKey(VK_F4);
  Pump();
  EXPECT_EQ(Shown, nullptr);
  EXPECT_EQ(Messages, std::vector<String>{u"No lookup table specified!"});
  EXPECT_EQ(PersonId(), u"4");
}

// A form that keeps the options the combo starts with stores none and reads
// the same ones back; any other set is stored and read back as it was.
TEST_F(LookupComboDlgTest, GridOptionsSurviveTheFormData) {
  // The reader creates components by the class name in the text, so the class must be registered
  // before the form data is read.
  RegisterClass(TkfDBLookupComboDlg::StaticClass());
  struct Case {
    TkfDBGridOptions options;
    bool stored;
  } cases[] = {
      {kfDefaultLookupGridOptions, false},
      {{dgEditing, dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgTabs, dgConfirmDelete,
        dgPerfectRowFit},
       true},
      {{}, true},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TForm> root(CreateComponent<TForm>(nullptr));
    static_cast<TComponent*>(root.get())->SetName(u"OrderForm");
    auto* combo = CreateComponent<TkfDBLookupComboDlg>(root.get());
    static_cast<TComponent*>(combo)->SetName(u"PersonCombo");
    combo->SetParent(root.get());
    combo->SetGridOptions(c.options);
    combo->SetMaxHeight(300);
    combo->SetSeqSearchOptions(TkfSeqSearchOptions{ssoEnabled, ssoCaseSensitive});
    const String form = ComponentToText(root.get());
    SCOPED_TRACE(StringToUtf8(form));
    EXPECT_EQ(form.find(u"GridOptions") != String::npos, c.stored);
    // The old combo must be gone before reading, so that the one found under its name was built
    // from the text.
    delete combo;

    ReadComponentFromText(form, root.get());
    auto* back = dynamic_cast<TkfDBLookupComboDlg*>(root->FindComponent(u"PersonCombo"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetGridOptions(), c.options);
    EXPECT_EQ(back->GetMaxHeight(), 300);
    // Options, caption and button style were never set here, so they must come back as the combo's
    // starting values.
    EXPECT_EQ(back->GetOptions(), kfDefaultLookupDlgOptions);
    EXPECT_EQ(back->GetCaption(), u"Lookup");
    EXPECT_EQ(back->GetButtonStyle(), cbsEllipsis);
    EXPECT_EQ(back->GetSeqSearchOptions(), (TkfSeqSearchOptions{ssoEnabled, ssoCaseSensitive}));
  }
}

}  // namespace

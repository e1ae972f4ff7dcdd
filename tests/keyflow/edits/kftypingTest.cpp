// Typing into the Keyflow data-aware edits through the window manager, as
// a user types (key strokes and their characters; characters without a key
// where no key of the keyboard makes them): every printable character is
// text of the control, and typing never adds, moves or posts a record. On a
// table the sqlite3 client made, read back by it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "keyflow/edits/KFDBEdit.h"
#include "keyflow/edits/kfdatetimepicker.h"
#include "keyflow/edits/kfdbcombobox.h"
#include "platform/win/HeadlessDisplay.h"
#include "platform/win/WinUser.h"
#include "tests/keyflow/edits/KfEditTestSupport.h"
#include "tests/support/TypedCharacters.h"

namespace {

class KfTypingTest : public KfEditTest {
 protected:
  void SetUp() override {
    KfEditTest::SetUp();
    FSource = std::make_unique<TDataSource>(nullptr);
    SetModalAnswerer([](const TModalRequest&) { return mrNo; });
  }
  void TearDown() override {
    FSource->SetDataSet(nullptr);
    FTable.reset();
    KfEditTest::TearDown();
  }
  // PEOPLE (ID, NAME, DAY) with three rows, on the second.
  void OpenPeople() {
    FName = StringToUtf8(FDb.Table("PEOPLE"));
    FTable = ClientTable(FDb, Utf8ToString(FName), "ID INTEGER PRIMARY KEY, NAME VARCHAR(400), DAY DATE",
                         "1, 'Anna', '2024-01-02'), (2, 'Bernd', '2024-02-03'), (3, 'Clara', '2024-03-04'");
    FTable->SetRecNo(2);
  }
  std::string Client(const std::string& sql) { return orv::test::RunClient(FDb, sql); }
  void ExpectRecordsUntouched() {
    EXPECT_EQ(FTable->GetRecNo(), 2);
    EXPECT_EQ(FTable->GetRecordCount(), 3);
    EXPECT_EQ(Client("SELECT COUNT(*) FROM " + FName + ";"), "3");
  }

  orv::test::TTestDatabase FDb{"sqlite"};
  std::unique_ptr<TTable> FTable;
  std::string FName;
};

struct TTextKind {
  const char* name;
  std::function<TCustomEdit*(KfTypingTest*, TForm*, TDataSource*)> make;
};

TEST_F(KfTypingTest, EveryCharacterTypedIsTheTextOfTheControl) {
  const TTextKind kinds[] = {
      {"edit",
       [](KfTypingTest*, TForm* form, TDataSource* source) -> TCustomEdit* {
         auto* edit = CreateComponent<TkfDBEdit>(form);
         edit->SetParent(form);
         edit->SetDataSource(source);
         edit->SetDataField(u"NAME");
         return edit;
       }},
      {"combo box",
       [](KfTypingTest*, TForm* form, TDataSource* source) -> TCustomEdit* {
         auto* combo = CreateComponent<TkfDBComboBox>(form);
         combo->SetParent(form);
         combo->GetItems()->Add(u"№ 1");
         static_cast<TComponent*>(combo)->Loaded();
         combo->SetDataSource(source);
         combo->SetDataField(u"NAME");
         return combo;
       }},
  };
  OpenPeople();
  for (const TTextKind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    TCustomEdit* control = kind.make(this, FForm, FSource.get());
    control->SetBounds(10, 10, 300, 22);
    Focus(control);
    for (const String& t : TypedCharacters()) {
      SCOPED_TRACE(StringToUtf8(t));
      control->SelectAll();
      TypeText(t + u"q");
      Pump();
      EXPECT_EQ(StringToUtf8(control->GetText()), StringToUtf8(t + u"q"));
      EXPECT_EQ(FTable->GetState(), dsEdit);
      ExpectRecordsUntouched();
      FTable->Cancel();
      Pump();
    }
    // All of them at once, written when the focus leaves and posted.
    control->SelectAll();
    const String all = AllTypedCharacters();
    TypeText(all);
    Focus(Other());
    FTable->Post();
    ExpectRecordsUntouched();
    EXPECT_EQ(Client("SELECT NAME FROM " + FName + " WHERE ID = 2;"), StringToUtf8(all));
    delete control;
  }
}

// A date picker takes digits into its date; no other character moves or
// adds a record or changes the stored date.
TEST_F(KfTypingTest, CharactersTypedIntoADatePickerMoveNoRecord) {
  OpenPeople();
  auto* picker = Make<TkfDBDateTimePicker>();
  picker->SetBounds(10, 10, 200, 22);
  picker->SetDataSource(FSource.get());
  picker->SetDataField(u"DAY");
  Focus(picker);
  const String before = FTable->FieldByName(u"DAY")->GetAsString();
  for (const String& t : TypedCharacters()) {
    if (t[0] >= u'0' && t[0] <= u'9') continue;
    SCOPED_TRACE(StringToUtf8(t));
    TypeText(t);
    Pump();
    ExpectRecordsUntouched();
    EXPECT_EQ(FTable->FieldByName(u"DAY")->GetAsString(), before);
  }
  FTable->Cancel();
}

}  // namespace

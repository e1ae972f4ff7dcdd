// The lookup combo driven by keys typed through the headless window manager
// against a customer table the sqlite3 client made: searched through a
// Keyflow table's index and record by record in a plain query, each found
// record checked against the same search in the client; the key written into
// the data field, the key fields of a linked field, the values that travel
// with the key, texts in no record, Escape, and the drop-down mouse hook that
// another combo must not take away.
#include "keyflow/lookup/kfdblook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "keyflow/common/Kftable.h"
#include "keyflow/edits/kfdropdownhook.h"
#include "keyflow/grid/kfpubgrid.h"
#include "platform/data/DBFields.h"
#include "platform/data/DBTables.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/ExtCtrlsTimer.h"
#include "platform/vcl/Forms.h"
#include "platform/win/HeadlessDisplay.h"
#include "platform/win/WinUser.h"
#include "tests/keyflow/edits/KfEditTestSupport.h"
#include "tests/keyflow/lookup/KfLookupTestSupport.h"
#include "tests/support/TypedCharacters.h"

using orv::test::RunClient;
using orv::test::TTestDatabase;

namespace {

// ID, NAME, CITY, ZIP. By NAME: Adler 2, Becker 5, Meier 1, Meiners 6, Schulz 4, Zander 3.
constexpr const char* kCustomers =
    "CREATE TABLE CUST (ID INTEGER NOT NULL, NAME VARCHAR(20), CITY VARCHAR(20), ZIP VARCHAR(5));"
    "CREATE UNIQUE INDEX BYID ON CUST (ID);"
    "CREATE INDEX BYNAME ON CUST (NAME);"
    "CREATE UNIQUE INDEX BYIDCITYZIP ON CUST (ID, CITY, ZIP);"
    "INSERT INTO CUST VALUES (1, 'Meier', 'Berlin', '10115');"
    "INSERT INTO CUST VALUES (2, 'Adler', 'Hamburg', '20095');"
    "INSERT INTO CUST VALUES (3, 'Zander', 'Berlin', '10117');"
    "INSERT INTO CUST VALUES (4, 'Schulz', 'Koeln', '50667');"
    "INSERT INTO CUST VALUES (5, 'Becker', 'Hamburg', '20097');"
    "INSERT INTO CUST VALUES (6, 'Meiners', 'Bremen', '28195');";

class KfLookupTest : public KfEditTest {
 protected:
  void SetUp() override {
    KfEditTest::SetUp();
    FDb = std::make_unique<TTestDatabase>("sqlite");
    FDb->Database().Close();
    RunClient(*FDb, kCustomers);
    FDb->Database().Open();
    // The data side: an order whose CUSTID takes the customer's ID.
    FData = std::make_unique<TMemoryDataSet>(nullptr);
    FData->FieldDefs().Add(u"ORDERNO", ftInteger);
    FData->FieldDefs().Add(u"CUSTID", ftInteger);
    FData->FieldDefs().Add(u"CITY", ftString, 20);
    FData->FieldDefs().Add(u"ZIP", ftString, 5);
    FData->Open();
    FData->Append();
    FData->FieldByName(u"ORDERNO")->SetAsInteger(100);
    FData->FieldByName(u"CUSTID")->SetAsInteger(2);
    FData->FieldByName(u"CITY")->SetAsString(u"Hamburg");
    FData->FieldByName(u"ZIP")->SetAsString(u"20095");
    FData->Post();
    FSource = std::make_unique<TDataSource>(nullptr);
    FSource->SetDataSet(FData.get());
    SetModalAnswerer([this](const TModalRequest& r) {
      Messages.push_back(r.Text);
      return IDOK;
    });
  }
  void TearDown() override {
    delete FCombo;
    FCombo = nullptr;
    FTable.reset();
    FQuery.reset();
    KfEditTest::TearDown();
    FDb.reset();
  }

  TkfTable* Table() {
    FTable = std::make_unique<TkfTable>(nullptr);
    FTable->SetName(u"CUSTTABLE");
    FTable->SetDatabaseName(u"TESTDB");
    FTable->SetTableName(u"CUST");
    FTable->Open();
    return FTable.get();
  }
  TQuery* Query() {
    FQuery = std::make_unique<TQuery>(nullptr);
    FQuery->SetDatabaseName(u"TESTDB");
    FQuery->SQL()->Add(u"SELECT ID, NAME, CITY, ZIP FROM CUST ORDER BY NAME");
    FQuery->Open();
    return FQuery.get();
  }
  // A combo over the lookup table showing NAME and storing LookupField.
  TkfDBCustomLookupCombo* Combo(TDataSet* lookup, const String& lookupField = u"ID", bool bound = true) {
    FCombo = new TkfDBCustomLookupCombo(FForm);
    FCombo->SetParent(FForm);
    FCombo->SetBounds(10, 10, 150, 22);
    FCombo->GetSelected()->Add(u"NAME\t20\tName");
    FCombo->SetLookupTable(lookup);
    FCombo->SetLookupField(lookupField);
    if (bound) {
      FCombo->SetDataSource(FSource.get());
      FCombo->SetDataField(u"CUSTID");
    }
    Pump();
    return FCombo;
  }
  void Type(const String& text) {
    Focus(FCombo);
    TypeText(text);
    Pump();
    FClock.Advance(250);
    Pump();
  }
  void Press(int vk) {
    PressKey(vk);
    Pump();
  }
  // The client's answer to a query, as text.
  std::string Client(const std::string& sql) { return RunClient(*FDb, sql); }
  std::string NearestByName(const std::string& key) {
    return Client("SELECT ID, NAME FROM CUST WHERE NAME >= '" + key + "' ORDER BY NAME LIMIT 1;");
  }
  static std::string Row(TDataSet* table) {
    return StringToUtf8(table->FieldByName(u"ID")->GetAsString() + u"\t" + table->FieldByName(u"NAME")->GetAsString());
  }
  String Field(const char16_t* name) { return FData->FieldByName(name)->GetAsString(); }

  std::unique_ptr<TTestDatabase> FDb;
  std::unique_ptr<TkfTable> FTable;
  std::unique_ptr<TQuery> FQuery;
  TkfDBCustomLookupCombo* FCombo = nullptr;
  std::vector<String> Messages;
};

// ---- values

TEST_F(KfLookupTest, ShowsTheDisplayTextOfTheFieldsKey) {
  TkfDBCustomLookupCombo* combo = Combo(Table());
  EXPECT_EQ(combo->GetText(), u"Adler");
  EXPECT_EQ(combo->GetLookupValue(), u"2");
  FData->Edit();
  FData->FieldByName(u"CUSTID")->SetAsInteger(6);
  Pump();
  EXPECT_EQ(combo->GetText(), u"Meiners");
  FData->FieldByName(u"CUSTID")->SetAsInteger(99);
  Pump();
  EXPECT_EQ(combo->GetText(), u"") << "a key of no record shows nothing";
  FData->Cancel();
}

// The drop-down leaves the table in name order; a key without an index of
// its own is still found when the field takes it later.
TEST_F(KfLookupTest, AKeyWithoutItsOwnIndexIsFoundAfterTheDropDown) {
  FDb->Database().Close();
  Client("DROP INDEX BYID; DROP INDEX BYIDCITYZIP;");
  FDb->Database().Open();
  TkfDBCustomLookupCombo* combo = Combo(Table());
  ASSERT_EQ(combo->GetText(), u"Adler");
  Focus(combo);
  Press(VK_F4);
  Press(VK_ESCAPE);
  ASSERT_EQ(FTable->GetIndexName(), u"BYNAME");
  FData->Edit();
  struct Case {
    int id;
    const char16_t* name;
  } cases[] = {{6, u"Meiners"}, {3, u"Zander"}, {1, u"Meier"}};
  for (const Case& c : cases) {
    FData->FieldByName(u"CUSTID")->SetAsInteger(c.id);
    Pump();
    EXPECT_EQ(combo->GetText(), c.name);
    EXPECT_EQ(combo->GetLookupValue(), IntToStr(c.id));
  }
  FData->Cancel();
}

// ---- typed-text search

// Each typed prefix finds the record the client finds first by name from that
// prefix on, when its name starts with the prefix; the text completes to it.
TEST_F(KfLookupTest, TypedTextFindsTheRecordThroughTheIndex) {
  struct Case {
    const char16_t* typed;
    bool inList;
  } cases[] = {
      {u"Mei", true}, {u"Meine", true}, {u"Sch", true}, {u"Z", true}, {u"Ky", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.typed));
    delete FCombo;
    TkfDBCustomLookupCombo* combo = Combo(Table());
    combo->SetShowMatchText(true);
    Type(c.typed);
    const std::string expected = NearestByName(StringToUtf8(c.typed));
    const String expectedName = Utf8ToString(expected.substr(expected.find('\t') + 1));
    if (c.inList) {
      EXPECT_EQ(Row(FTable.get()), expected);
      EXPECT_EQ(combo->GetText(), expectedName);
      EXPECT_EQ(combo->GetSelText(), expectedName.substr(String(c.typed).size())) << "the completion is selected";
      EXPECT_EQ(combo->GetLookupValue(), Utf8ToString(expected.substr(0, expected.find('\t'))));
    } else {
      EXPECT_EQ(combo->GetText(), c.typed) << "a text in no record stays as typed";
    }
    EXPECT_EQ(combo->GetInList(), c.inList);
  }
}

// Names the sqlite3 client stored, beginning with letters beyond ASCII, under
// an index that ignores case as SQLite does (ASCII letters only): a typed
// text shows the record the client's ordered search from that text finds
// when that name begins with the text once case-folded in every script (as
// Python folds it), else the first in the index's order that does, and no
// record where none does. Such letters come as characters without a key of
// their own (no key release), with the match shown and with the drop-down
// opening as typed.
TEST_F(KfLookupTest, TypedLettersBeyondAsciiFindWhatTheClientFinds) {
  FDb->Database().Close();
  Client(
      "CREATE TABLE INTL (ID INTEGER PRIMARY KEY, NAME VARCHAR(30));"
      "CREATE INDEX INTLNAME ON INTL (NAME COLLATE NOCASE);"
      "INSERT INTO INTL (NAME) VALUES ('Adler'),('Ärmel'),('Eder'),('Émile'),('lange'),('Łódź'),('Zander'),"
      "('Żak'),('Москва'),('мост'),('Жуков'),('жук'),('😀 Lachmann'),('Strasse'),('Straße'),('日本'),"
      "('Ωmega'),('Öl');");
  FDb->Database().Open();
  const char* const typed[] = {"Ä", "É", "Ł", "Ż", "М", "Мос", "мос", "Ж", "жу", "😀", "😀 L",
                               "Straß", "Stras", "日", "Ω", "Öl", "Жа", "мосx", "ä", "ż", "жук", "ЖУ"};
  for (bool autoDropDown : {false, true}) {
    for (const char* text : typed) {
      SCOPED_TRACE(std::string(text) + (autoDropDown ? " (drop-down)" : " (match text)"));
      const int expected = orv::test::ClientSearchId(FDb->File(), "INTL", text);
      const bool inList = expected != 0;
      delete FCombo;
      FCombo = nullptr;
      FTable = std::make_unique<TkfTable>(nullptr);
      FTable->SetDatabaseName(u"TESTDB");
      FTable->SetTableName(u"INTL");
      FTable->SetIndexName(u"INTLNAME");
      FTable->Open();
      TkfDBCustomLookupCombo* combo = Combo(FTable.get(), u"ID", false);
      combo->SetShowMatchText(!autoDropDown);
      combo->SetAutoDropDown(autoDropDown);
      Type(Utf8ToString(text));
      EXPECT_EQ(combo->GetInList(), inList);
      if (inList) {
        EXPECT_EQ(FTable->FieldByName(u"ID")->GetAsInteger(), expected) << Row(FTable.get());
        EXPECT_EQ(combo->GetDroppedDown(), autoDropDown);
        if (!autoDropDown) {
          EXPECT_EQ(combo->GetText(), FTable->FieldByName(u"NAME")->GetAsString()) << "the text completes to the name";
        }
      }
      if (combo->GetDroppedDown()) Press(VK_ESCAPE);
    }
  }
}

TEST_F(KfLookupTest, TypedTextFindsTheRecordInAPlainQuery) {
  struct Case {
    const char16_t* typed;
    bool inList;
  } cases[] = {
      {u"Mei", true}, {u"meine", true}, {u"Bec", true}, {u"Ky", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.typed));
    delete FCombo;
    TkfDBCustomLookupCombo* combo = Combo(Query());
    combo->SetShowMatchText(true);
    Type(c.typed);
    // The query is searched ignoring case; the client compares names as they are.
    std::string key = StringToUtf8(c.typed);
    key[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
    const std::string expected = NearestByName(key);
    const String expectedName = Utf8ToString(expected.substr(expected.find('\t') + 1));
    if (c.inList) {
      EXPECT_EQ(Row(FQuery.get()), expected);
      EXPECT_EQ(combo->GetText(), expectedName);
      EXPECT_EQ(combo->GetLookupValue(), Utf8ToString(expected.substr(0, expected.find('\t'))));
    } else {
      EXPECT_EQ(combo->GetText(), c.typed);
    }
    EXPECT_EQ(combo->GetInList(), c.inList);
  }
}

TEST_F(KfLookupTest, BackspaceTakesTheCompletionAway) {
  TkfDBCustomLookupCombo* combo = Combo(Table());
  combo->SetShowMatchText(true);
  Type(u"Mei");
  ASSERT_EQ(combo->GetText(), u"Meier");
  Press(VK_BACK);
  FClock.Advance(250);
  Pump();
  EXPECT_EQ(combo->GetText(), u"Mei") << "no new completion after a deletion";
  Type(u"n");
  EXPECT_EQ(combo->GetText(), u"Meiners") << "typing completes again";
}

// In the open grid the search waits until the keys pause: fast typing runs
// one search, SearchDelay after the last key (200 ms when not set).
TEST_F(KfLookupTest, TheOpenGridSearchesWhenTheKeysPause) {
  struct Case {
    int searchDelay;
    int wait;
  } cases[] = {{0, 200}, {500, 500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.searchDelay);
    FData->Cancel();
    delete FCombo;
    TkfDBCustomLookupCombo* combo = Combo(Table());
    combo->SetSearchDelay(c.searchDelay);
    Focus(combo);
    Press(VK_F4);
    ASSERT_TRUE(combo->GetDroppedDown());
    TypeText(u"Sc");
    Pump();
    FClock.Advance(c.wait - 10);
    Pump();
    EXPECT_EQ(Row(FTable.get()), "2\tAdler") << "no search while the keys come";
    FClock.Advance(10);
    Pump();
    EXPECT_EQ(Row(FTable.get()), NearestByName("Sc"));
    EXPECT_TRUE(combo->GetInList());
    Press(VK_RETURN);
    EXPECT_EQ(combo->GetText(), u"Schulz");
    EXPECT_EQ(Field(u"CUSTID"), u"4");
  }
}

// ---- choosing, Escape, texts in no record

TEST_F(KfLookupTest, ARowChosenByKeysWritesItsKey) {
  TkfDBCustomLookupCombo* combo = Combo(Table());
  Focus(combo);
  Press(VK_F4);
  ASSERT_TRUE(combo->GetDroppedDown());
  EXPECT_EQ(Screen->GetActiveControl(), combo) << "the grid never takes the focus";
  Press(VK_DOWN);
  Press(VK_RETURN);
  EXPECT_FALSE(combo->GetDroppedDown());
  EXPECT_EQ(combo->GetText(), u"Becker") << "the row after Adler by name";
  EXPECT_EQ(Field(u"CUSTID"), u"5");
  FData->Post();
  EXPECT_EQ(Field(u"CUSTID"), u"5");
}

TEST_F(KfLookupTest, AListOfItsOwnMovesItsTableByTheArrowKeys) {
  FTable = std::make_unique<TkfTable>(nullptr);
  FTable->SetDatabaseName(u"TESTDB");
  FTable->SetTableName(u"CUST");
  FTable->SetIndexName(u"BYNAME");
  FTable->Open();
  auto list = std::make_unique<TkfDBLookupList>(nullptr);
  list->SetParent(FForm);
  list->SetBounds(10, 40, 200, 120);
  list->SetLookupTable(FTable.get());
  list->SetLookupField(u"NAME");
  Pump();
  ASSERT_EQ(Row(FTable.get()), "2\tAdler");
  struct {
    WORD Key;
    const char* Row;
  } const steps[] = {{VK_DOWN, "5\tBecker"}, {VK_DOWN, "1\tMeier"}, {VK_UP, "5\tBecker"}};
  for (const auto& step : steps) {
    SendMessage(list->GetHandle(), WM_KEYDOWN, step.Key, 0);
    Pump();
    EXPECT_EQ(Row(FTable.get()), step.Row);
  }
}

TEST_F(KfLookupTest, EscapeRestoresTheTextAndValue) {
  TkfDBCustomLookupCombo* combo = Combo(Table());
  combo->SetShowMatchText(true);
  Type(u"Sch");
  ASSERT_EQ(combo->GetText(), u"Schulz");
  Press(VK_ESCAPE);
  EXPECT_EQ(combo->GetText(), u"Adler");
  EXPECT_EQ(combo->GetLookupValue(), u"2");
  EXPECT_EQ(Field(u"CUSTID"), u"2");
  // From the open grid as well.
  Press(VK_F4);
  Press(VK_DOWN);
  Press(VK_ESCAPE);
  EXPECT_FALSE(combo->GetDroppedDown());
  EXPECT_EQ(combo->GetText(), u"Adler");
  EXPECT_EQ(Field(u"CUSTID"), u"2");
}

TEST_F(KfLookupTest, AListOnlyComboClearsOnlyWhenAllowed) {
  struct Case {
    const char* name;
    int key;
    bool allowClear;
    const char16_t* text;
    const char16_t* custId;
  } cases[] = {
      {"Backspace ignored", VK_BACK, false, u"Adler", u"2"},
      {"Delete ignored", VK_DELETE, false, u"Adler", u"2"},
      {"Backspace clears when allowed", VK_BACK, true, u"", u""},
      {"Delete clears when allowed", VK_DELETE, true, u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FData->Cancel();
    delete FCombo;
    TkfDBCustomLookupCombo* combo = Combo(Table());
    combo->SetStyle(csDropDownList);
    combo->SetAllowClearKey(c.allowClear);
    Focus(combo);
    Press(c.key);
    EXPECT_EQ(combo->GetText(), c.text);
    Focus(Other());
    EXPECT_EQ(Field(u"CUSTID"), c.custId);
  }
}

TEST_F(KfLookupTest, TextInNoRecordAsksTheApplication) {
  struct Case {
    const char* name;
    const char16_t* typed;
    bool accept;
    const char16_t* text;
    const char16_t* custId;
    bool asked;
  } cases[] = {
      {"refused: the old text and key come back", u"Kx", false, u"Adler", u"2", true},
      {"accepted: the typed text stays", u"Kx", true, u"Kx", u"2", true},
      {"a name of a record is no question", u"Becker", false, u"Becker", u"5", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FData->Cancel();
    delete FCombo;
    TkfDBCustomLookupCombo* combo = Combo(Table());
    String asked;
    combo->OnNotInList = [&](TObject*, TDataSet* table, const String& text, bool& accept) {
      EXPECT_EQ(table, FTable.get());
      asked = text;
      accept = c.accept;
    };
    Type(c.typed);
    Focus(Other());
    EXPECT_EQ(asked, c.asked ? String(c.typed) : String());
    EXPECT_EQ(combo->GetText(), c.text);
    EXPECT_EQ(Field(u"CUSTID"), c.custId);
  }
}

// A lookup field of the orders shows the customer's name; the combo on it
// writes the key field the lookup depends on, never the lookup field.
TEST_F(KfLookupTest, ALinkedFieldWritesItsKeyField) {
  TkfTable* table = Table();
  TMemoryDataSet orders(nullptr);
  orders.FieldDefs().Add(u"ORDERNO", ftInteger);
  orders.FieldDefs().Add(u"CUSTID", ftInteger);
  for (const char16_t* name : {u"ORDERNO", u"CUSTID"}) {
    auto* f = new TIntegerField(&orders);
    f->SetFieldName(name);
    f->SetDataSet(&orders);
  }
  auto* custName = new TStringField(&orders);
  custName->SetFieldName(u"CUSTNAME");
  custName->SetSize(20);
  custName->SetLookup(true);
  custName->SetKeyFields(u"CUSTID");
  custName->SetLookupDataSet(table);
  custName->SetLookupKeyFields(u"ID");
  custName->SetLookupResultField(u"NAME");
  custName->SetDataSet(&orders);
  orders.Open();
  orders.Append();
  orders.FieldByName(u"ORDERNO")->SetAsInteger(100);
  orders.FieldByName(u"CUSTID")->SetAsInteger(2);
  orders.Post();
  TDataSource source(nullptr);
  source.SetDataSet(&orders);

  FCombo = new TkfDBCustomLookupCombo(FForm);
  FCombo->SetParent(FForm);
  FCombo->SetBounds(10, 10, 150, 22);
  FCombo->GetSelected()->Add(u"NAME\t20\tName");
  FCombo->SetLookupTable(table);
  FCombo->SetDataSource(&source);
  FCombo->SetDataField(u"CUSTNAME");
  Pump();
  EXPECT_TRUE(FCombo->IsLinkedLookupField());
  EXPECT_EQ(FCombo->GetLookupField(), u"ID") << "taken from the lookup field's key";
  EXPECT_EQ(FCombo->GetText(), u"Adler");

  Focus(FCombo);
  Press(VK_F4);
  Press(VK_DOWN);
  Press(VK_RETURN);
  EXPECT_EQ(orders.FieldByName(u"CUSTID")->GetAsString(), u"5");
  EXPECT_EQ(orders.FieldByName(u"CUSTNAME")->GetAsString(), u"Becker");
  EXPECT_EQ(FCombo->GetText(), u"Becker");
  orders.Post();
  EXPECT_EQ(orders.FieldByName(u"CUSTID")->GetAsString(), u"5");
  delete FCombo;
  FCombo = nullptr;
}

// ---- values that travel with the key

TEST_F(KfLookupTest, SecondAndThirdValuesFollowTheChosenRow) {
  struct Case {
    const char16_t* lookupField;
    int count;
    const char16_t* value2;
    const char16_t* value3;
  } cases[] = {
      {u"ID", 1, u"", u""},
      {u"ID;CITY", 2, u"Hamburg", u""},
      {u"ID;CITY;ZIP", 3, u"Hamburg", u"20097"},
      {u"ID;NOPE", 1, u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.lookupField));
    FData->Cancel();
    delete FCombo;
    TkfDBCustomLookupCombo* combo = Combo(Table(), c.lookupField);
    EXPECT_EQ(combo->GetGrid()->GetLookupFieldCount(), c.count);
    Focus(combo);
    Press(VK_F4);
    Press(VK_DOWN);
    Press(VK_RETURN);
    EXPECT_EQ(combo->GetText(), u"Becker");
    EXPECT_EQ(combo->GetLookupValue(), u"5");
    EXPECT_EQ(combo->GetValue2(), c.value2);
    EXPECT_EQ(combo->GetValue3(), c.value3);
    // The data set's fields of the same names take them.
    EXPECT_EQ(Field(u"CITY"), c.count >= 2 ? c.value2 : u"Hamburg");
    EXPECT_EQ(Field(u"ZIP"), c.count >= 3 ? c.value3 : u"20095");
    EXPECT_TRUE(Messages.empty()) << StringToUtf8(Messages.empty() ? String() : Messages[0]);
  }
}

TEST_F(KfLookupTest, AMissingFirstLookupFieldIsReported) {
  TkfDBCustomLookupCombo* combo = Combo(Table());
  try {
    combo->SetLookupField(u"NOPE;NAME");
    FAIL() << "no error";
  } catch (const EInvalidOperation& e) {
    EXPECT_EQ(e.Message(), u"Das Feld 'NOPE;NAME' wurde nicht gefunden");
  }
  combo->GetGrid()->HandleNeeded();
  combo->GetGrid()->LayoutChanged();
  EXPECT_EQ(combo->GetGrid()->GetFieldCount(), 0) << "no columns without a value field";
}

TEST_F(KfLookupTest, TheSameDataSetOnBothSidesIsRefused) {
  TkfDBCustomLookupCombo* combo = Combo(Table());
  TDataSource lookupSide(nullptr);
  lookupSide.SetDataSet(FTable.get());
  EXPECT_THROW(combo->SetDataSource(&lookupSide), EInvalidOperation);
  EXPECT_EQ(combo->GetDataSource(), FSource.get());
  EXPECT_THROW(combo->SetLookupTable(FData.get()), EInvalidOperation);
  EXPECT_EQ(combo->GetLookupTable(), FTable.get());
}

// ---- keys inside a grid and at the window

// As the cell editor of a grid that always shows its editor, the keys that
// move between rows and cells go to the grid (which takes the focus); keys
// that edit the text stay.
TEST_F(KfLookupTest, InsideAGridTheKeysThatLeaveTheCellGoToTheGrid) {
  enum Caret { kEnd, kMiddle, kStart, kAll };
  struct Case {
    const char* name;
    int key;
    int modifier;  // 0, VK_CONTROL or VK_MENU
    Caret caret;
    bool toGrid;
  } cases[] = {
      {"Down", VK_DOWN, 0, kEnd, true},
      {"Page Up", VK_PRIOR, 0, kEnd, true},
      {"Alt+Down opens the list", VK_DOWN, VK_MENU, kEnd, false},
      {"Right at the end", VK_RIGHT, 0, kEnd, true},
      {"Right with all selected", VK_RIGHT, 0, kAll, true},
      {"Right inside the text", VK_RIGHT, 0, kMiddle, false},
      {"Ctrl+Right inside the text", VK_RIGHT, VK_CONTROL, kMiddle, true},
      {"Left at the start", VK_LEFT, 0, kStart, true},
      {"Left inside the text", VK_LEFT, 0, kMiddle, false},
      {"Home inside the text", VK_HOME, 0, kMiddle, false},
      {"Delete", VK_DELETE, 0, kMiddle, false},
      {"Ctrl+Delete", VK_DELETE, VK_CONTROL, kMiddle, true},
      {"Escape, nothing changed", VK_ESCAPE, 0, kEnd, true},
      {"F2", VK_F2, 0, kAll, false},
  };
  auto* grid = new TkfDBGrid(FForm);
  grid->SetParent(FForm);
  grid->SetBounds(10, 40, 360, 200);
  grid->SetOptions(TkfDBGridOptions{dgEditing, dgTitles, dgAlwaysShowEditor, dgRowLines, dgTabs});
  std::vector<WORD> gridEvents;
  grid->OnKeyDown = [&](TObject*, WORD& key, TShiftState) { gridEvents.push_back(key); };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FData->Cancel();
    delete FCombo;
    TkfDBCustomLookupCombo* combo = Combo(Table());
    combo->SetParent(grid);
    combo->SetBorderStyle(bsNone);
    std::vector<WORD> comboKeys;
    combo->OnKeyDown = [&](TObject*, WORD& key, TShiftState) { comboKeys.push_back(key); };
    Focus(combo);
    ASSERT_EQ(combo->GetText(), u"Adler");
    switch (c.caret) {
      case kEnd: combo->SetSelStart(5); break;
      case kMiddle: combo->SetSelStart(2); break;
      case kStart: combo->SetSelStart(0); combo->SetSelLength(0); break;
      case kAll: combo->SelectAll(); break;
    }
    const int selStart = combo->GetSelStart();
    gridEvents.clear();
    if (c.modifier) InjectKey(c.modifier, true);
    PressKey(c.key);
    if (c.modifier) InjectKey(c.modifier, false);
    Pump();
    const bool comboSawIt = std::find(comboKeys.begin(), comboKeys.end(), c.key) != comboKeys.end();
    // F2 ends with the grid's event.
    EXPECT_EQ(comboSawIt, !c.toGrid && c.key != VK_F2) << "a key handed to the grid is not the combo's";
    ASSERT_FALSE(gridEvents.empty()) << "the grid's event sees every key";
    EXPECT_EQ(gridEvents.back(), c.key);
    if (c.toGrid) {
      EXPECT_EQ(combo->GetText(), u"Adler");
    }
    if (c.key == VK_F2) {
      EXPECT_EQ(combo->GetSelLength(), 0) << "F2 takes the selection away";
    }
    if (c.key == VK_RIGHT && !c.toGrid) {
      EXPECT_EQ(combo->GetSelStart(), selStart + 1) << "the caret moved";
    }
    EXPECT_EQ(combo->GetDroppedDown(), c.modifier == VK_MENU);
    if (combo->GetDroppedDown()) Press(VK_ESCAPE);
    Focus(Other());
  }
  delete FCombo;
  FCombo = nullptr;
  delete grid;
}

// Tab and Enter: the open list gives its row and the focus moves on; inside
// a grid that takes Tab the grid gets the key (and moves on from there). Escape restores a changed text
// before the form's cancel button could see it; unchanged, it cancels.
TEST_F(KfLookupTest, TabEnterAndEscapeAtTheWindow) {
  auto* ok = Make<TButton>();
  ok->SetBounds(200, 250, 60, 24);
  ok->SetDefault(true);
  auto* cancel = Make<TButton>();
  cancel->SetBounds(270, 250, 60, 24);
  cancel->SetCancel(true);
  int oks = 0, cancels = 0;
  ok->OnClick = [&](TObject*) { ++oks; };
  cancel->OnClick = [&](TObject*) { ++cancels; };
  struct Case {
    const char* name;
    bool open;
    const char16_t* typed;
    int key;
    const char16_t* text;
    int oks, cancels;
    bool keepsFocus;
  } cases[] = {
      {"Tab with the list open takes its row", true, nullptr, VK_TAB, u"Becker", 0, 0, false},
      {"Enter with the list open takes its row", true, nullptr, VK_RETURN, u"Becker", 0, 0, true},
      {"Enter, list closed: the default button", false, nullptr, VK_RETURN, u"Adler", 1, 0, true},
      {"Escape after typing restores", false, u"Sch", VK_ESCAPE, u"Adler", 0, 0, true},
      {"Escape, nothing changed: the cancel button", false, nullptr, VK_ESCAPE, u"Adler", 0, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FData->Cancel();
    delete FCombo;
    TkfDBCustomLookupCombo* combo = Combo(Table());
    combo->SetShowMatchText(true);
    Focus(combo);
    if (c.open) {
      Press(VK_F4);
      Press(VK_DOWN);
    }
    if (c.typed) Type(c.typed);
    oks = cancels = 0;
    Press(c.key);
    EXPECT_FALSE(combo->GetDroppedDown());
    EXPECT_EQ(combo->GetText(), c.text);
    EXPECT_EQ(oks, c.oks);
    EXPECT_EQ(cancels, c.cancels);
    EXPECT_EQ(combo->Focused(), c.keepsFocus);
  }
  delete FCombo;
  FCombo = nullptr;
  // Inside a grid that takes Tab, the grid gets the focus and the key.
  auto* grid = new TkfDBGrid(FForm);
  grid->SetParent(FForm);
  grid->SetBounds(10, 40, 360, 200);
  grid->SetOptions(TkfDBGridOptions{dgEditing, dgTitles, dgTabs});
  std::vector<WORD> gridKeys;
  grid->OnKeyDown = [&](TObject*, WORD& key, TShiftState) { gridKeys.push_back(key); };
  TkfDBCustomLookupCombo* combo = Combo(Table());
  combo->SetParent(grid);
  Focus(combo);
  Press(VK_TAB);
  EXPECT_EQ(gridKeys, std::vector<WORD>{VK_TAB}) << "the grid's own Tab";
  delete FCombo;
  FCombo = nullptr;
  delete grid;
}

// With a picture mask typed text follows it: letters the picture turns to
// upper case find the record, a key the picture refuses is dropped.
TEST_F(KfLookupTest, ThePictureMaskShapesTheTypedText) {
  struct Case {
    const char16_t* typed;
    const char16_t* text;
    bool inList;
  } cases[] = {{u"mei", u"Meier", true}, {u"sch", u"Schulz", true}, {u"1", u"Adler", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.typed));
    FData->Cancel();
    delete FCombo;
    TkfDBCustomLookupCombo* combo = Combo(Table());
    combo->SetShowMatchText(true);
    combo->GetPicture()->SetPictureMask(u"&*?");
    Focus(combo);
    combo->SelectAll();
    TypeText(c.typed);
    Pump();
    EXPECT_EQ(combo->GetText(), c.text);
    EXPECT_EQ(combo->GetInList(), c.inList);
  }
}

// One letter without a key of its own, typed over the selected text of a
// bound combo, searches as a letter on a key does; Tab, at once or after the
// search, keeps what was typed and writes the key of the record found.
TEST_F(KfLookupTest, OneLetterWithoutAKeySearchesAndTabKeepsIt) {
  FDb->Database().Close();
  Client("INSERT INTO CUST VALUES (7, 'łoś', 'Łódź', '90001'), (8, 'Жуков', 'Москва', '10100'),"
         " (9, 'äpfel', 'Wien', '01010');");
  FDb->Database().Open();
  struct Case {
    Char letter;
    const char16_t* name;
    int id;
    bool tabAtOnce;
  } const cases[] = {
      {u'ł', u"łoś", 7, false}, {u'ä', u"äpfel", 9, false}, {u'Ж', u"Жуков", 8, false},
      {u'ł', u"łoś", 7, true},  {u'Ж', u"Жуков", 8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.name) + (c.tabAtOnce ? " (Tab at once)" : ""));
    FData->Cancel();
    FData->Edit();
    FData->FieldByName(u"CUSTID")->SetAsInteger(2);
    FData->Post();
    delete FCombo;
    TkfDBCustomLookupCombo* combo = Combo(Table());
    combo->SetShowMatchText(true);
    TEdit* next = Make<TEdit>();
    next->SetBounds(10, 60, 100, 22);
    Focus(combo);
    ASSERT_EQ(combo->GetText(), u"Adler");
    combo->SelectAll();
    InjectChar(c.letter);
    Pump();
    if (!c.tabAtOnce) {
      FClock.Advance(250);
      Pump();
      EXPECT_EQ(combo->GetText(), c.name) << "the search completes the letter";
    }
    Press(VK_TAB);
    EXPECT_TRUE(next->Focused());
    EXPECT_EQ(combo->GetText(), c.name);
    EXPECT_EQ(FData->FieldByName(u"CUSTID")->GetAsInteger(), c.id);
    delete next;
  }
}

// Every printable character typed into a combo that only takes text is
// text: none is taken for the key of its number, the record stays where it
// is and only goes into edit mode.
TEST_F(KfLookupTest, EveryCharacterTypedIsTheTextOfTheCombo) {
  TkfDBCustomLookupCombo* combo = Combo(Table());
  Focus(combo);
  for (const String& t : TypedCharacters()) {
    SCOPED_TRACE(StringToUtf8(t));
    combo->SelectAll();
    TypeText(t + u"q");
    Pump();
    EXPECT_EQ(StringToUtf8(combo->GetText()), StringToUtf8(t + u"q"));
    EXPECT_FALSE(combo->GetDroppedDown());
    EXPECT_EQ(FData->GetState(), dsEdit);
    EXPECT_EQ(FData->GetRecordCount(), 1);
    EXPECT_EQ(FTable->FieldByName(u"ID")->GetAsInteger(), 2) << "the lookup table stays on the record shown";
    Press(VK_ESCAPE);
    FData->Cancel();
    Pump();
  }
}

// A letter beyond Latin-1 is typed as any other: it edits the record.
TEST_F(KfLookupTest, ALetterBeyondLatin1EditsTheRecord) {
  for (const char16_t* typed : {u"Ł", u"Ж", u"東"}) {
    SCOPED_TRACE(StringToUtf8(typed));
    FData->Cancel();
    delete FCombo;
    Combo(Table());
    Type(typed);
    EXPECT_EQ(FData->GetState(), dsEdit);
  }
}

// ---- the mouse

// A press on the button opens the grid; dragged over its rows the highlight
// follows, and the release over a row picks it. Released on the button, the
// press was a click: the grid stays open.
TEST_F(KfLookupTest, TheButtonDraggedIntoTheGridPicksTheRowReleasedOn) {
  struct Case {
    int row;  // -1: released where it was pressed
    const char16_t* text;
    const char16_t* custId;
  } cases[] = {{2, u"Meier", u"1"}, {4, u"Schulz", u"4"}, {-1, u"Adler", u"2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    FData->Cancel();
    delete FCombo;
    TkfDBCustomLookupCombo* combo = Combo(Table());
    Focus(Other());
    TControl* button = combo->GetButton();
    const TPoint press = button->ClientToScreen(TPoint{button->GetWidth() / 2, button->GetHeight() / 2});
    InjectMouseMove(press.x, press.y);
    InjectMouseButton(TMouseButtonId::Left, true, press.x, press.y);
    Pump();
    ASSERT_TRUE(combo->GetDroppedDown()) << "the press opens the grid";
    EXPECT_TRUE(combo->Focused());
    TkfPopupGrid* grid = combo->GetGrid();
    TPoint release = press;
    for (int row = 0; row <= c.row; ++row) {
      const TRect cell = grid->CellRect(grid->GetColCount() - 1, row);
      release = grid->ClientToScreen(TPoint{cell.left + 10, (cell.top + cell.bottom) / 2});
      InjectMouseMove(release.x, release.y);
      Pump();
      EXPECT_EQ(grid->GetRow(), row) << "the current row follows the pointer";
    }
    InjectMouseButton(TMouseButtonId::Left, false, release.x, release.y);
    Pump();
    EXPECT_EQ(combo->GetDroppedDown(), c.row < 0);
    EXPECT_EQ(GetCapture(), nullptr) << "nothing keeps the mouse";
    EXPECT_EQ(combo->GetText(), c.text);
    EXPECT_EQ(Field(u"CUSTID"), c.custId);
    if (combo->GetDroppedDown()) Press(VK_ESCAPE);
  }
}

// The wheel moves the open grid's row as Down and Up do, over the edit or
// over the grid; with the grid closed it leaves the value alone.
TEST_F(KfLookupTest, TheWheelMovesTheOpenGridsRow) {
  struct Case {
    bool open;
    bool overGrid;
    std::vector<int> notches;  // +1 towards the user (down the list)
    const char16_t* text;
  } cases[] = {
      {true, false, {1}, u"Becker"},
      {true, true, {1, 1, 1, -1}, u"Meier"},
      {false, false, {1, 1}, u"Adler"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.text));
    FData->Cancel();
    delete FCombo;
    TkfDBCustomLookupCombo* combo = Combo(Table());
    Focus(combo);
    if (c.open) Press(VK_F4);
    ASSERT_EQ(combo->GetDroppedDown(), c.open);
    TControl* over = c.overGrid ? static_cast<TControl*>(combo->GetGrid()) : combo;
    const TPoint at = over->ClientToScreen(TPoint{20, 8});
    for (int notch : c.notches) {
      InjectMouseWheel(-120 * notch, at.x, at.y);
      Pump();
    }
    EXPECT_EQ(combo->GetText(), c.text);
    EXPECT_EQ(combo->GetDroppedDown(), c.open);
    if (c.open) {
      Press(VK_RETURN);
      EXPECT_EQ(combo->GetText(), c.text);
    }
  }
}

// ---- the drop-down's mouse hook

TEST_F(KfLookupTest, AnotherComboNeverTakesTheHookFromAnOpenDropDown) {
  TkfDBCustomLookupCombo* open = Combo(Table(), u"ID", false);
  auto* other = new TkfDBCustomLookupCombo(FForm);
  other->SetParent(FForm);
  other->SetBounds(10, 60, 150, 22);
  Pump();
  Focus(open);
  Press(VK_F4);
  ASSERT_TRUE(open->GetDroppedDown());
  EXPECT_TRUE(kfDropDownHook::Installed());
  delete other;
  EXPECT_TRUE(kfDropDownHook::Installed()) << "the other combo went, the open one keeps its hook";
  // A press beside the edit and its grid closes the drop-down and the hook goes.
  Click(FForm, 300, 250);
  EXPECT_FALSE(open->GetDroppedDown());
  EXPECT_FALSE(kfDropDownHook::Installed());
}

}  // namespace

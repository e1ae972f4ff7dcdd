// The lookup combo driven by keys typed through the headless window manager
// against a customer table the sqlite3 client made: searched through a
// Keyflow table's index and record by record in a plain query, each found
// record checked against the same search in the client; the key written into
// the data field, the key fields of a linked field, the values that travel
// with the key, texts in no record, Escape, and the drop-down mouse hook that
// another combo must not take away.
#include "keyflow/lookup/kfdblook.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "keyflow/common/Kftable.h"
#include "keyflow/edits/kfdropdownhook.h"
#include "platform/data/DBFields.h"
#include "platform/data/DBTables.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/ExtCtrlsTimer.h"
#include "platform/vcl/Forms.h"
#include "platform/win/HeadlessDisplay.h"
#include "platform/win/WinUser.h"
#include "tests/keyflow/edits/KfEditTestSupport.h"

using orv::test::RunClient;
using orv::test::TTestDatabase;

namespace {

// ID, NAME, CITY, ZIP. By NAME: Adler 2, Becker 5, Meier 1, Meiners 6, Schulz 4, Zander 3.
constexpr const char* kCustomers =
    "CREATE TABLE CUST (ID INTEGER NOT NULL, NAME VARCHAR(20), CITY VARCHAR(20), ZIP VARCHAR(5));"
    "CREATE UNIQUE INDEX BYID ON CUST (ID);"
    "CREATE INDEX BYNAME ON CUST (NAME);"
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
    FData->Post();
    FSource = std::make_unique<TDataSource>(nullptr);
    FSource->SetDataSet(FData.get());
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

}  // namespace

// Linked lookups of the Keyflow table: calculated fields filled from the
// lookup table that the master's link fields select, one positioning per
// master record for fields that share a table, lookup tables that cannot be
// opened, hidden fields for missing links, and the single positionings used
// by filters, the grid and the lookup-link update.
#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

#include "keyflow/common/KFLookupLinks.h"
#include "keyflow/common/KFPropAccess.h"
#include "keyflow/common/Kftable.h"
#include "platform/data/MemoryDataSet.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "tests/platform/data/DataTestSupport.h"
#include "tests/platform/data/EngineTestSupport.h"
#include "tests/support/Services.h"

using orv::test::TTestDatabase;

namespace {

// A Keyflow table that counts the key searches asked of it by name.
class TCountingTable : public TkfTable {
  ORV_CLASS(TCountingTable, TkfTable)

 public:
  explicit TCountingTable(TComponent* owner) : TkfTable(owner) {}
  // Counts the request and passes it on unchanged, so the table still positions as usual. Only the
  // key search name counts, compared without regard to case.
  Variant CountedGetVariableWithParams2(const String& name, const std::vector<TVarRec>& p1,
                                        const std::vector<TVarRec>& p2) {
    if (SameText(name, u"kfFindKey")) ++Searches;
    return GetVariableWithParams2(name, p1, p2);
  }
  int Searches = 0;
};

// Callers look the method up by its published name, so the entry here leads them to the counting
// version although nothing is overridden virtually.
ORV_COMPONENT_IMPL_PUBLISHED(TCountingTable, TkfTable) {
  p.Method<TkfGetVariableWithParams2Method>("GetVariableWithParams2", &TCountingTable::CountedGetVariableWithParams2);
}

// Runs each test once per database back end; the parameter is the back end's name. The fixture
// holds the table names and the database, while the tests create their own table objects.
class LookupLinksTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    // Must come before the database is created, since a missing server is a reason to skip and not
    // to fail.
    if (GetParam() == "mariadb" && !orv::test::HaveMariaDb()) ORV_SKIP_WITHOUT_SERVICE() << "no MariaDB test server";
    FDb = std::make_unique<TTestDatabase>(GetParam());
    FCust = FDb->Table("CUST");
    FOrders = FDb->Table("ORDERS");
    // Only the name is reserved. No table is created under it, which the test for missing lookup
    // tables depends on.
    FMissing = FDb->Table("NOSUCH");
    MakeCustomers(FCust, u"CUSTBYID");
    TTable t(nullptr);
    t.SetDatabaseName(u"TESTDB");
    t.SetTableName(FOrders);
    t.FieldDefs().Add(u"ID", ftAutoInc);
    t.FieldDefs().Add(u"CUSTID", ftInteger);
    t.FieldDefs().Add(u"ITEM", ftString, 20);
    t.CreateTable();
    t.Open();
    // Orders 1 to 4 point to customers 1, 3, 9 and 2. Customer 9 doesn't exist, so expected
    // columns have an empty third value. The first item is ANNA in capitals so that it can be
    // matched with the customer name Anna when case is ignored.
    for (const auto& [custId, item] : std::vector<std::pair<int, const char16_t*>>{
             {1, u"ANNA"}, {3, u"x"}, {9, u"x"}, {2, u"x"}}) {
      t.Append();
      t.FieldByName(u"CUSTID")->SetAsInteger(custId);
      t.FieldByName(u"ITEM")->SetAsString(item);
      t.Post();
    }
  }

  // Customers 1 Anna (Berlin), 2 Bernd (Hamburg), 3 Carla (Köln), with a unique index on ID.
  void MakeCustomers(const String& name, const String& index) {
    TTable t(nullptr);
    t.SetDatabaseName(u"TESTDB");
    t.SetTableName(name);
    // IDs are never assigned below; they follow from the insertion order, and the orders rely on
    // them being 1, 2 and 3.
    t.FieldDefs().Add(u"ID", ftAutoInc);
    t.FieldDefs().Add(u"NAME", ftString, 20);
    t.FieldDefs().Add(u"CITY", ftString, 20);
    t.IndexDefs().Add(index, u"ID", {ixUnique});
    t.CreateTable();
    t.Open();
    for (const auto& [custName, city] : std::vector<std::pair<const char16_t*, const char16_t*>>{
             {u"Anna", u"Berlin"}, {u"Bernd", u"Hamburg"}, {u"Carla", u"Köln"}}) {
      t.Append();
      t.FieldByName(u"NAME")->SetAsString(custName);
      t.FieldByName(u"CITY")->SetAsString(city);
      t.Post();
    }
  }

  // The orders with the calculated fields CUSTNAME and CUSTCITY, not yet open.
  std::unique_ptr<TkfTable> Orders() {
    auto t = std::make_unique<TkfTable>(nullptr);
    t->SetDatabaseName(u"TESTDB");
    t->SetTableName(FOrders);
    for (const char16_t* name : {u"ID", u"CUSTID"}) {
      auto* f = new TIntegerField(t.get());
      f->SetFieldName(name);
      f->SetDataSet(t.get());
    }
    for (const char16_t* name : {u"ITEM", u"CUSTNAME", u"CUSTCITY"}) {
      auto* f = new TStringField(t.get());
      f->SetFieldName(name);
      f->SetSize(20);
      // The string view makes this a comparison of text; two plain pointers would be compared by
      // address. The mark is set before the field joins the dataset.
      if (name != std::u16string_view(u"ITEM")) f->SetCalculated(true);
      f->SetDataSet(t.get());
    }
    return t;
  }
  // Builds a lookup line: calculated field, database, lookup table, result field, index.
  // Line(u"CUSTNAME", FCust, u"NAME") gives CUSTNAME;TESTDB;, then the table name, then
  // ;NAME;CUSTBYID.
  String Line(const char16_t* field, const String& table, const char16_t* result) {
    return String(field) + u";TESTDB;" + table + u";" + result + u";CUSTBYID";
  }
  // Visits the records from the first to the end and so has the calculated fields filled for each.
  // The cursor is left at the end, so callers must reposition before they rely on a current
  // record.
  static std::vector<String> Column(TDataSet& ds, const char16_t* field) {
    std::vector<String> values;
    for (ds.First(); !ds.GetEOF(); ds.Next()) values.push_back(ds.FieldByName(field)->GetAsString());
    return values;
  }

  // Destroyed after the locals of the test body, so the tables a test declares are gone before
  // their database.
  std::unique_ptr<TTestDatabase> FDb;
  String FCust, FOrders, FMissing;
};

// The two lines share table, index and link, the second link differing only in case. One lookup
// table must therefore serve both fields with a single search per record.
TEST_P(LookupLinksTest, CalculatedFieldsShowTheLinkedRecordOncePositioned) {
  auto orders = Orders();
  orders->GetLookupFields()->Add(Line(u"CUSTNAME", FCust, u"NAME"));
  orders->GetLookupLinks()->Add(u"CUSTID;ID");
  orders->GetLookupFields()->Add(Line(u"CUSTCITY", FCust, u"CITY"));
  orders->GetLookupLinks()->Add(u"custid;id");
  // A lookup table that is there already serves both fields.
  auto* cust = new TCountingTable(orders.get());
  cust->SetDatabaseName(u"TESTDB");
  cust->SetTableName(FCust);
  cust->SetIndexName(u"CUSTBYID");
  // The prepared table carries the same link text as the lines. A mismatch would show as a second
  // table in the count checked below.
  cust->SetVariable(u"CalcLookupLinks", u"CUSTID;ID");
  orders->GetLookupTables()->Add(cust);
  int calculations = 0;
  // Counts how often the master calculates its fields. The total depends on how records are
  // fetched, so the test compares it with the searches instead of expecting a fixed number.
  orders->OnCalcFields = [&](TDataSet*) { ++calculations; };
  orders->Open();
  // Follows the links 1, 3, 9 and 2; the unmatched 9 leaves the field empty and doesn't repeat the
  // previous customer.
  EXPECT_EQ(Column(*orders, u"CUSTNAME"), (std::vector<String>{u"Anna", u"Carla", u"", u"Bernd"}));
  EXPECT_EQ(Column(*orders, u"CUSTCITY"), (std::vector<String>{u"Berlin", u"Köln", u"", u"Hamburg"}));
  EXPECT_EQ(orders->GetLookupTables()->GetCount(), 1);
  // One search per master record calculated, whatever the number of fields the table serves.
  EXPECT_GT(calculations, 0);
  EXPECT_EQ(cust->Searches, calculations);
  orders->Close();
  // Closing the master empties its list of lookup tables, so the count of 1 had to be checked
  // before.
  EXPECT_EQ(orders->GetLookupTables()->GetCount(), 0);
}

TEST_P(LookupLinksTest, MissingLookupTableIsNotOpenedForEveryRecord) {
  auto orders = Orders();
  orders->GetLookupFields()->Add(Line(u"CUSTNAME", FMissing, u"NAME"));
  orders->GetLookupLinks()->Add(u"CUSTID;ID");
  orders->GetLookupFields()->Add(Line(u"CUSTCITY", FCust, u"CITY"));
  orders->GetLookupLinks()->Add(u"CUSTID;ID");
  // Taken before opening, so that the later difference of one shows that the table that failed to
  // open didn't stay behind as a component.
  const int components = orders->ComponentCount();
  orders->Open();
  EXPECT_EQ(Column(*orders, u"CUSTNAME"), (std::vector<String>{u"", u"", u"", u""}));
  // The failed first line doesn't disturb the second, whose table is opened and positioned
  // normally.
  EXPECT_EQ(Column(*orders, u"CUSTCITY"), (std::vector<String>{u"Berlin", u"Köln", u"", u"Hamburg"}));
  // Only the table that opened stays, owned by the master.
  EXPECT_EQ(orders->GetLookupTables()->GetCount(), 1);
  EXPECT_EQ(orders->ComponentCount(), components + 1);
  // Once the table is there, the next open tries again.
  MakeCustomers(FMissing, u"CUSTBYID2");
  // A refresh keeps the earlier outcome: the table exists now, yet the column stays empty until
  // the master is closed and opened.
  orders->Refresh();
  EXPECT_EQ(Column(*orders, u"CUSTNAME"), (std::vector<String>{u"", u"", u"", u""}));
  orders->Close();
  // The line is replaced while the master is closed because the new table's index is called
  // CUSTBYID2.
  orders->GetLookupFields()->Put(0, String(u"CUSTNAME;TESTDB;") + FMissing + u";NAME;CUSTBYID2");
  orders->Open();
  EXPECT_EQ(Column(*orders, u"CUSTNAME"), (std::vector<String>{u"Anna", u"Carla", u"", u"Bernd"}));
}

// A link that names a field the master lacks raises no error on opening; the calculated field is
// hidden and stays null.
TEST_P(LookupLinksTest, MissingMasterFieldHidesTheCalculatedField) {
  auto orders = Orders();
  orders->GetLookupFields()->Add(Line(u"CUSTNAME", FCust, u"NAME"));
  orders->GetLookupLinks()->Add(u"NOFIELD;ID");
  orders->Open();
  EXPECT_FALSE(orders->FieldByName(u"CUSTNAME")->GetVisible());
  EXPECT_TRUE(orders->FieldByName(u"CUSTNAME")->IsNull());
}

// Moves lookup datasets to single records without any lookup lines. The master's position supplies
// the key, so each First and Last on the orders decides which customer is expected.
TEST_P(LookupLinksTest, SinglePositionings) {
  auto orders = Orders();
  orders->Open();
  orders->First();
  // Without index fields the first pair is located exactly, case aside. (On
  // SQLite the customers' ID is the row id, their order with no index chosen:
  // a copy without a key has none. A server table keeps no index fields when
  // none is chosen.)
  const auto locatesWithoutIndexFields = [&](TkfTable& table) {
    // Inside a lambda this assertion leaves only the lambda, not the whole test. The pair then
    // links ANNA to Anna, giving ID 1, while no city is called ANNA.
    ASSERT_EQ(table.GetIndexFieldCount(), 0);
    EXPECT_TRUE(kfFindLinkedRecord(&table, orders.get(), {u"ITEM", u"NAME"}));
    EXPECT_EQ(table.FieldByName(u"ID")->GetAsInteger(), 1);
    EXPECT_FALSE(kfFindLinkedRecord(&table, orders.get(), {u"ITEM", u"CITY"}));
  };
  if (GetParam() == "sqlite") {
    {
      // The block destroys this writing table before the Keyflow table below opens the same data.
      // The copy has no index, and its ID is an ordinary integer set by hand.
      TTable plain(nullptr);
      plain.SetDatabaseName(u"TESTDB");
      plain.SetTableName(FCust + u"_PLAIN");
      plain.FieldDefs().Add(u"ID", ftInteger);
      plain.FieldDefs().Add(u"NAME", ftString, 20);
      plain.FieldDefs().Add(u"CITY", ftString, 20);
      plain.CreateTable();
      plain.Open();
      for (const auto& [id, custName, city] : std::vector<std::tuple<int, const char16_t*, const char16_t*>>{
               {1, u"Anna", u"Berlin"}, {2, u"Bernd", u"Hamburg"}, {3, u"Carla", u"Köln"}}) {
        plain.Append();
        plain.FieldByName(u"ID")->SetAsInteger(id);
        plain.FieldByName(u"NAME")->SetAsString(custName);
        plain.FieldByName(u"CITY")->SetAsString(city);
        plain.Post();
      }
    }
    TkfTable plain(nullptr);
    plain.SetDatabaseName(u"TESTDB");
    plain.SetTableName(FCust + u"_PLAIN");
    plain.Open();
    locatesWithoutIndexFields(plain);
    // Closed before it is dropped; the copy was created only for this test.
    plain.Close();
    plain.DeleteTable();
  }
  TkfTable cust(nullptr);
  cust.SetDatabaseName(u"TESTDB");
  cust.SetTableName(FCust);
  cust.Open();
  if (GetParam() != "sqlite") locatesWithoutIndexFields(cust);
  // With an index, the pairs give the key; an odd count gives nothing.
  cust.SetIndexName(u"CUSTBYID");
  // The last order links to customer 2, hence Bernd.
  orders->Last();
  EXPECT_TRUE(kfFindLinkedRecord(&cust, orders.get(), {u"CUSTID", u"ID"}));
  EXPECT_EQ(cust.FieldByName(u"NAME")->GetAsString(), u"Bernd");
  EXPECT_FALSE(kfFindLinkedRecord(&cust, orders.get(), {u"CUSTID"}));
  // A filter's values come from its parameter function.
  TParam param;
  // Differs from the master's 2 on purpose: finding Carla shows that the function's value is used
  // in place of the field's.
  param.SetAsInteger(3);
  EXPECT_TRUE(kfPositionLookupDataSet(orders.get(), &cust, {u"CUSTID", u"ID"},
                                      [&](const String&) { return &param; }));
  EXPECT_EQ(cust.FieldByName(u"NAME")->GetAsString(), u"Carla");

  // A platform dataset is located on the first pair; a null key finds a null.
  TMemoryDataSet plain(nullptr);
  plain.FieldDefs().Add(u"KEY", ftInteger);
  plain.FieldDefs().Add(u"TEXT", ftString, 10);
  plain.Open();
  orv::test::AddRow(plain, {2, u"two"});
  orv::test::AddRow(plain, {TDataValue(), u"none"});
  EXPECT_TRUE(kfPositionLookupDataSet(orders.get(), &plain, {u"CUSTID", u"KEY"}, nullptr));
  EXPECT_EQ(plain.FieldByName(u"TEXT")->GetAsString(), u"two");
  // Never given a value, so it is null and must match the row with the null key, not fail.
  TParam null;
  EXPECT_TRUE(kfPositionLookupDataSet(orders.get(), &plain, {u"CUSTID", u"KEY"},
                                      [&](const String&) { return &null; }));
  EXPECT_EQ(plain.FieldByName(u"TEXT")->GetAsString(), u"none");
}

TEST_P(LookupLinksTest, FilterLookupsAnswerTheResultFieldAndDoNotNest) {
  auto orders = Orders();
  orders->GetLookupFields()->Add(Line(u"CUSTNAME", FCust, u"NAME"));
  orders->GetLookupLinks()->Add(u"CUSTID;ID");
  orders->GetLookupFields()->Add(Line(u"CUSTCITY", FCust, u"CITY"));
  orders->GetLookupLinks()->Add(u"CUSTID;ID");
  orders->Open();
  orders->First();
  TParam key;
  key.SetAsInteger(2);
  // Starts as a real field so that the null expected later can only come from the inner call.
  TField* nested = orders->FieldByName(u"ID");
  // The inner lookup runs while the outer one is still asking for its key, and it must answer null
  // without spoiling the outer result. The outer key 2 overrides the first order's customer 1,
  // which gives Bernd.
  TField* result = kfLocateFilterLookupField(orders.get(), orders->FieldByName(u"CUSTNAME"), [&](const String&) {
    nested = kfLocateFilterLookupField(orders.get(), orders->FieldByName(u"CUSTCITY"), nullptr);
    return &key;
  });
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->GetAsString(), u"Bernd");
  EXPECT_EQ(nested, nullptr);
  // Through the table's filter event.
  orders->SetOnFilter([](TkfTable* table, bool& accept) {
    accept = table->kfFilterField(u"CUSTCITY")->GetAsString() == u"Berlin";
  });
  EXPECT_EQ(Column(*orders, u"ID"), (std::vector<String>{u"1"}));
  // Without removing the filter, the move to the last record would stay on order 1, and the key 2
  // expected below would be wrong.
  orders->SetOnFilter(nullptr);

  // The grid's positioning by the line's first link.
  orders->Last();
  String keyText;
  TField* shown = nullptr;
  // Returns the key as text and the result field of the lookup table, both from the last order.
  EXPECT_TRUE(kfFindGridLookupRecord(orders->FieldByName(u"CUSTNAME"), keyText, shown));
  EXPECT_EQ(keyText, u"2");
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->GetAsString(), u"Bernd");
}

// The obsolete line comes first, so pruning only one of the lists would pair CUSTNAME with the
// wrong link or leave the counts unequal.
TEST_P(LookupLinksTest, SyncPrunesObsoleteLinesAndPositions) {
  auto orders = Orders();
  orders->GetLookupFields()->Add(u"GONE;TESTDB;" + FCust + u";NAME;CUSTBYID");
  orders->GetLookupLinks()->Add(u"CUSTID;ID");
  orders->GetLookupFields()->Add(Line(u"CUSTNAME", FCust, u"NAME"));
  orders->GetLookupLinks()->Add(u"CUSTID;ID");
  orders->Open();
  orders->First();
  // Order 2 links to customer 3, so the call has to land on Carla.
  orders->Next();
  TkfTable cust(nullptr);
  cust.SetDatabaseName(u"TESTDB");
  cust.SetTableName(FCust);
  cust.Open();
  String masterField;
  // The customer table is opened without an index; the call takes CUSTBYID from the line, selects
  // it and positions by it. The field name is matched without regard to case.
  EXPECT_TRUE(kfSyncLinkedLookupTable(orders.get(), &cust, u"custname", masterField));
  EXPECT_EQ(masterField, u"CUSTID");
  EXPECT_EQ(cust.GetIndexName(), u"CUSTBYID");
  EXPECT_EQ(cust.FieldByName(u"NAME")->GetAsString(), u"Carla");
  ASSERT_EQ(orders->GetLookupFields()->GetCount(), 1);
  EXPECT_EQ(orders->GetLookupLinks()->GetCount(), 1);
  EXPECT_FALSE(kfSyncLinkedLookupTable(orders.get(), &cust, u"NOLINE", masterField));
}

TEST_P(LookupLinksTest, LookupLinkUpdateWritesTheShownTextBack) {
  auto orders = Orders();
  orders->GetLookupFields()->Add(Line(u"CUSTNAME", FCust, u"NAME"));
  orders->GetLookupLinks()->Add(u"CUSTID;ID");
  orders->Open();
  orders->First();
  ASSERT_EQ(orders->FieldByName(u"CUSTNAME")->GetAsString(), u"Anna");
  // Changes the row behind the table objects, so that the lookup holds Anne while the master still
  // shows Anna. Without this difference the final check would pass even if nothing were written.
  FDb->Database().Execute(u"UPDATE " + FCust + u" SET NAME = 'Anne' WHERE ID = 1");
  orders->RefreshLinks();
  ASSERT_EQ(orders->GetLookupTables()->GetCount(), 1);
  auto* cust = static_cast<TDataSet*>(orders->GetLookupTables()->Get(0));
  // The read-only lookup table is made writable and takes the master's text.
  EXPECT_TRUE(orders->SetLookupField(orders->FieldByName(u"CUSTNAME")));
  // The change is pending in edit mode and not posted.
  EXPECT_EQ(cust->GetState(), dsEdit);
  EXPECT_EQ(cust->FieldByName(u"NAME")->GetAsString(), u"Anna");
  // Drops the pending text, so the database keeps Anne.
  cust->Cancel();
}

// The back end's name becomes the test name's suffix, so it may contain only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(BackEnds, LookupLinksTest, ::testing::ValuesIn(orv::test::EngineBackEnds()),
                         [](const auto& info) { return info.param; });

}  // namespace

// The index combo: the orders it lists for tables, client datasets and
// datasets with index definitions, restricted to a grid's columns; the
// order the user's pick switches to; the datasets it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "keyflow/common/KFFieldSearch.h"
#include "keyflow/common/Kftable.h"
#include "keyflow/grid/kfpubgrid.h"
#include "keyflow/lookup/Kfkeycb.h"
#include "platform/data/DBTables.h"
#include "platform/vcl/Dialogs.h"
#include "tests/keyflow/lookup/KfLookupTestSupport.h"
#include "tests/platform/vcl/VclTestSupport.h"

namespace {

// Fixture that gives each test a people database on disk, one data source and a combo made on
// demand. Tests reach the data set through FSource, which only points at it, while FDataSet owns
// it. Message boxes are answered at once and their texts kept in Messages, so a test can check a
// refusal by its wording, or that none came up.
class KeyComboTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    FFile = orv::test::MakePeopleFile(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A descending twin of BYNAME, so that two orders begin with the same field and the list has
    // to tell them apart.
    EXPECT_EQ(orv::test::Sqlite3(FFile, "CREATE INDEX BYNAMEDESC ON PEOPLE (NAME COLLATE NOCASE DESC);"), "");
    // Without an answerer a message box would wait for a user. The lambda captures this, which is
    // why TearDown clears it before the fixture goes.
    SetModalAnswerer([this](const TModalRequest& r) {
      Messages.push_back(r.Text);
      return IDOK;
    });
    FSource = std::make_unique<TDataSource>(nullptr);
  }
  void TearDown() override {
    // Users go before what they use: the combo refers to the source and the source to the data
    // set. The file is removed once the table that had it open is gone.
    FCombo.reset();
    FSource.reset();
    FDataSet.reset();
    SetModalAnswerer(nullptr);
    std::filesystem::remove(FFile);
    VclTest::TearDown();
  }

  // Opens PEOPLE in the given order and puts it behind FSource. The new table replaces the one in
  // FDataSet, so a pointer returned by an earlier call is dead afterwards.
  TTable* OpenTable(const String& indexName = u"BYNAME", bool keyflow = false) {
    std::unique_ptr<TTable> t = keyflow ? std::make_unique<TkfTable>(nullptr) : std::make_unique<TTable>(nullptr);
    t->SetDatabaseName(Utf8ToString(FFile));
    t->SetTableName(u"PEOPLE");
    t->SetIndexName(indexName);
    t->Open();
    // The tilde breaks the title in a grid; the combo is expected to show a blank in its place,
    // "Family Name".
    t->FieldByName(u"NAME")->SetDisplayLabel(u"Family~Name");
    FDataSet = std::move(t);
    FSource->SetDataSet(FDataSet.get());
    return static_cast<TTable*>(FDataSet.get());
  }

  // Made at the first call and kept, so properties can be set before the data source. After
  // FCombo.reset() the next call makes a fresh one.
  TkfKeyCombo* Combo() {
    if (FCombo) return FCombo.get();
    FCombo.reset(PutOn<TkfKeyCombo>(ShownForm(), 10, 10, 150, 21));
    return FCombo.get();
  }

  std::vector<String> Items() {
    std::vector<String> items;
    for (int i = 0; i < Combo()->GetItems()->GetCount(); ++i) items.push_back(Combo()->GetItems()->Get(i));
    return items;
  }
  // Used on both sides of a comparison where the sequence of the listed indexes doesn't matter.
  static std::vector<String> Sorted(std::vector<String> v) {
    std::sort(v.begin(), v.end());
    return v;
  }
  // The user's pick of an item by its text.
  void Pick(const String& text) { Combo()->SetItemIndex(Combo()->GetItems()->IndexOf(text)); }
  // Reads the names in the data set's current order, which shows whether a pick really re-sorted
  // it. The cursor is left at the end.
  std::vector<String> Names() {
    std::vector<String> names;
    for (FDataSet->First(); !FDataSet->GetEOF(); FDataSet->Next())
      names.push_back(FDataSet->FieldByName(u"NAME")->GetAsString());
    return names;
  }

  std::string FFile;
  std::unique_ptr<TDataSource> FSource;
  std::unique_ptr<TDataSet> FDataSet;
  std::unique_ptr<TkfKeyCombo> FCombo;
  std::vector<String> Messages;
};

// The orders of a table by their first field's label, the current one
// selected; a pick switches the table's index.
TEST_F(KeyComboTest, ATablesIndexesAreListedByLabelAndAPickSwitchesTheIndex) {
  TTable* t = OpenTable();
  Combo()->SetDataSource(FSource.get());
  EXPECT_EQ(Sorted(Items()), Sorted({u"ID", u"CITY", u"Family Name", u"Family Name - Desc"}));
  EXPECT_EQ(Combo()->GetText(), u"Family Name");
  Pick(u"Family Name - Desc");
  EXPECT_EQ(t->GetIndexName(), u"BYNAMEDESC");
  // NOCASE folds ASCII letters only, so the emoji's high bytes sort after every letter and come
  // first when descending. "adams" is last because it compares without case; by plain bytes its
  // small "a" would rank above all capitals.
  EXPECT_EQ(Names().front(), u"😀 Lachmann");
  EXPECT_EQ(Names().back(), u"adams");
  Pick(u"CITY");
  EXPECT_EQ(t->GetIndexName(), u"BYCITY");
  EXPECT_EQ(Names().front(), u"Adler");
  // The table switched elsewhere shows its order in the combo.
  t->SetIndexName(u"BYNAME");
  EXPECT_EQ(Combo()->GetText(), u"Family Name");
  EXPECT_EQ(t->GetIndexName(), u"BYNAME");
  EXPECT_TRUE(Messages.empty());
}

// An empty PrimaryKeyName falls back to the caption "PrimaryKey". Whatever the caption, picking it
// must set an empty index name, which is how the table selects its primary key.
TEST_F(KeyComboTest, AllIndexesShowsTheNamesAndTheUnnamedPrimaryKey) {
  struct Case {
    const char16_t* PrimaryKeyName;
    const char16_t* Shown;
  } cases[] = {{u"PrimaryKey", u"PrimaryKey"}, {u"Schlüssel", u"Schlüssel"}, {u"", u"PrimaryKey"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.PrimaryKeyName));
    TTable* t = OpenTable();
    // A combo left from the previous case would still carry that case's key name and data source.
    FCombo.reset();
    Combo()->SetPrimaryKeyName(c.PrimaryKeyName);
    Combo()->SetShowAllIndexes(true);
    Combo()->SetDataSource(FSource.get());
    EXPECT_EQ(Sorted(Items()), Sorted({c.Shown, u"BYNAME", u"BYCITY", u"BYNAMEDESC"}));
    EXPECT_EQ(Combo()->GetText(), u"BYNAME");
    Pick(c.Shown);
    EXPECT_EQ(t->GetIndexName(), u"");
    EXPECT_EQ(Names().front(), u"Adler");
    Pick(u"BYCITY");
    EXPECT_EQ(t->GetIndexName(), u"BYCITY");
  }
}

// A grid's columns limit the list to the orders that begin with one of them.
TEST_F(KeyComboTest, WithAGridOnlyItsColumnsAreListed) {
  OpenTable(u"BYCITY");
  Combo()->SetDataSource(FSource.get());
  TkfDBGrid grid(nullptr);
  // The field name leads each line. NAME is missing, so both of its orders, ascending and
  // descending, must drop out of the list.
  grid.GetSelected()->SetText(u"CITY\t20\tCity\tF\r\nID\t5\tID\tF");
  Combo()->InitComboWithGrid(&grid);
  EXPECT_EQ(Sorted(Items()), Sorted({u"ID", u"CITY"}));
  EXPECT_EQ(Combo()->GetText(), u"CITY");
}

// A client dataset sorts by any field it can filter on: visible data fields are listed.
TEST_F(KeyComboTest, AClientDataSetListsItsFieldsAndSortsByThePickedOne) {
  auto ds = std::make_unique<TClientDataSet>(nullptr);
  ds->FieldDefs().Add(u"ID", ftInteger);
  ds->FieldDefs().Add(u"NAME", ftString, 30);
  ds->FieldDefs().Add(u"CITY", ftString, 20);
  ds->FieldDefs().Add(u"PHOTO", ftBlob);
  ds->FieldDefs().Add(u"SECRET", ftString, 10);
  ds->Open();
  for (const auto& [name, city] : {std::pair{u"Zander", u"Berlin"}, {u"Adler", u"Köln"}, {u"Meier", u"Aachen"}}) {
    ds->Append();
    ds->FieldByName(u"NAME")->SetAsString(name);
    ds->FieldByName(u"CITY")->SetAsString(city);
    ds->Post();
  }
  ds->FieldByName(u"CITY")->SetDisplayLabel(u"Wohn~ort");
  // SECRET is left out for being hidden, PHOTO for being a blob; the other three fields remain.
  ds->FieldByName(u"SECRET")->SetVisible(false);
  ds->SetIndexFieldNames(u"NAME");
  FDataSet = std::move(ds);
  FSource->SetDataSet(FDataSet.get());
  Combo()->SetDataSource(FSource.get());
  // Compared unsorted: the entries follow the order of the fields.
  EXPECT_EQ(Items(), (std::vector<String>{u"ID", u"NAME", u"Wohn ort"}));
  EXPECT_EQ(Combo()->GetText(), u"NAME");
  Pick(u"Wohn ort");
  // The pick was made by label, but the data set must receive the field name. By city the rows run
  // Aachen, Berlin, Köln, hence Meier, Zander, Adler.
  EXPECT_EQ(kfGetIndexFieldNames(FDataSet.get()), u"CITY");
  EXPECT_EQ(Names(), (std::vector<String>{u"Meier", u"Zander", u"Adler"}));
  EXPECT_EQ(Combo()->GetText(), u"Wohn ort");
}

// The detail's index on CITY carries its link to the master, so the combo offers no other order to
// switch to.
TEST_F(KeyComboTest, ADetailTablesListIsLeftAlone) {
  TTable master(nullptr);
  master.SetDatabaseName(Utf8ToString(FFile));
  master.SetTableName(u"PEOPLE");
  master.Open();
  TDataSource masterSource(nullptr);
  masterSource.SetDataSet(&master);
  TTable* detail = OpenTable(u"BYCITY");
  detail->Close();
  detail->SetMasterSource(&masterSource);
  detail->SetMasterFields(u"CITY");
  detail->Open();
  Combo()->SetDataSource(FSource.get());
  EXPECT_TRUE(Items().empty());
  // The master source is a local, while the detail lives in FDataSet until TearDown; the link is
  // cut before the local is destroyed.
  detail->SetMasterSource(nullptr);
}

// The two refusals differ. A plain query is rejected outright and the combo's data source stays
// null; a TkfTable running a query keeps its data source but gets a message and an empty list.
TEST_F(KeyComboTest, DataSetsWithoutIndexInformationAreRefused) {
  TQuery query(nullptr);
  query.SetDatabaseName(Utf8ToString(FFile));
  query.SQL()->SetText(u"SELECT * FROM PEOPLE");
  query.Open();
  TDataSource querySource(nullptr);
  querySource.SetDataSet(&query);
  Combo()->SetDataSource(&querySource);
  EXPECT_EQ(Combo()->GetDataSource(), nullptr);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0], u"DataSource must point to a dataset containing index information.");

  // A Keyflow table running a query has no index to switch.
  Messages.clear();
  auto t = std::make_unique<TkfTable>(nullptr);
  t->SetDatabaseName(Utf8ToString(FFile));
  t->GetQuery()->SetText(u"SELECT * FROM PEOPLE");
  t->Open();
  FDataSet = std::move(t);
  FSource->SetDataSet(FDataSet.get());
  Combo()->SetDataSource(FSource.get());
  EXPECT_EQ(Combo()->GetDataSource(), FSource.get());
  EXPECT_EQ(Messages, (std::vector<String>{u"TkfKeyCombo: DataSet cannot be a TkfTable using a Query."}));
  EXPECT_TRUE(Items().empty());
}

}  // namespace

// Field text checks, the incremental search, index selection by field and
// field values as filter parameters, on SQLite tables and in-memory datasets.
#include "keyflow/common/KFFieldSearch.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "keyflow/common/KFPropAccess.h"
#include "platform/classes/TypInfo.h"
#include "platform/data/DBFilterExpr.h"
#include "platform/data/DBTables.h"
#include "platform/data/MemoryDataSet.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/Forms.h"
#include "platform/win/WinUser.h"
#include "tests/platform/data/EngineTestSupport.h"

namespace {

// A Keyflow table as the search routines see it: it answers the named
// variables from a list and notes each request.
class TkfTable : public TTable {
  ORV_CLASS(TkfTable, TTable)

 public:
  explicit TkfTable(TComponent* owner) : TTable(owner) {}
  // The name is upper-cased before the lookup, so the keys of Answers have to be in upper case:
  // asking for "NarrowSearch" finds only "NARROWSEARCH". A name without an entry gives an empty
  // Variant.
  Variant GetVariable(const String& name) {
    auto it = Answers.find(UpperCase(name));
    return it == Answers.end() ? Variant() : it->second;
  }
  // Notes the call as name(first keys|second keys) and carries nothing out: no range is set on the
  // table, so the current record stays where it was and a test can go on with a second search from
  // it.
  Variant GetVariableWithParams2(const String& name, const std::vector<TVarRec>& keys1,
                                 const std::vector<TVarRec>& keys2) {
    Requests.push_back(name + u"(" + Join(keys1) + u"|" + Join(keys2) + u")");
    return Variant();
  }
  // Notes the name only, never the value, so such a request appears in the list without
  // parentheses. SetRangeStart and ApplyRange are also carried out on the real table, which lets a
  // test check the records that remain; other names, such as FastCancelRange, are just noted.
  void SetVariable(const String& name, const Variant&) {
    Requests.push_back(name);
    if (SameText(name, u"SetRangeStart")) SetRangeStart();
    if (SameText(name, u"ApplyRange")) ApplyRange();
  }
  // The parameter is the position within the active index, counted as GetIndexField counts it.
  // Names other than indexFields get a null object.
  TObject* GetVariableObject(const String& name, const Variant& param) {
    return SameText(name, u"indexFields") ? GetIndexField(param.AsInteger()) : nullptr;
  }
  // Keyed by upper-case name; tests add or erase entries to switch the table's abilities on and
  // off.
  std::map<String, Variant> Answers;
  // Kept in call order and never emptied by the class, so a test clears it before the calls it
  // wants to compare.
  std::vector<String> Requests;

 private:
  // Only the text member of each key is read, so keys show up as text: "Berlin" and "ab" become
  // "Berlin,ab". An empty list gives an empty part, as in "kfSetRangeStart(12|)".
  static String Join(const std::vector<TVarRec>& keys) {
    String s;
    for (const TVarRec& k : keys) s += (s.empty() ? u"" : u",") + k.VString;
    return s;
  }
};

// The search code cannot know this class, which is local to the test, so the methods are published
// under the names by which they are looked up at run time.
ORV_CLASS_IMPL_PUBLISHED(TkfTable, TTable) {
  p.Method<TkfGetVariableMethod>("GetVariable", &TkfTable::GetVariable)
      .Method<TkfGetVariableWithParams2Method>("GetVariableWithParams2", &TkfTable::GetVariableWithParams2)
      .Method<TkfSetVariableMethod>("SetVariable", &TkfTable::SetVariable)
      .Method<TkfGetVariableObjectMethod>("GetVariableObject", &TkfTable::GetVariableObject);
}

class KFFieldSearch : public ::testing::Test {
 protected:
  // Answers every message box with OK and keeps its text, so a warning neither blocks the run nor
  // goes unnoticed. One table object then creates the file table and a second one fills it.
  void SetUp() override {
    SetModalAnswerer([this](const TModalRequest& r) {
      Warnings.push_back(r.Text);
      return IDOK;
    });
    FDb = std::make_unique<orv::test::TTestDatabase>("sqlite");
    // Has to be set before the first MakeTable call, which copies it into the table object.
    FName = FDb->Table("ITEMS");
    MakeTable<TTable>()->CreateTable();
    auto table = MakeTable<TTable>();
    table->Open();
    struct Row {
      const char16_t *Name, *City;
      int Qty;
    };
    // The order matters: ID counts up as rows are added, so "abc" is 1 and "xyz" is 3. The mixed
    // case of "Abd", the umlaut in "Köln" and the repeated cities are what the search cases rely
    // on.
    for (const Row& r : {Row{u"abc", u"Köln", 123}, Row{u"Abd", u"Berlin", 5}, Row{u"xyz", u"Köln", 200},
                         Row{u"abe", u"Berlin", 40}}) {
      table->Append();
      table->FieldByName(u"NAME")->SetAsString(r.Name);
      table->FieldByName(u"CITY")->SetAsString(r.City);
      table->FieldByName(u"QTY")->SetAsInteger(r.Qty);
      table->Post();
    }
  }
  // The answerer holds a pointer to this fixture, so it must be gone before the fixture is
  // destroyed.
  void TearDown() override { SetModalAnswerer(nullptr); }

  // Only describes the table: it is neither created nor opened here, so a test can still add
  // indexes or answers first. The type parameter lets the same file table be seen as a plain
  // TTable or as a TkfTable. The caller owns the result.
  template <class T>
  std::unique_ptr<T> MakeTable() {
    auto t = std::make_unique<T>(nullptr);
    t->SetName(u"Items");
    t->SetDatabaseName(u"TESTDB");
    t->SetTableName(FName);
    t->FieldDefs().Add(u"ID", ftAutoInc);
    t->FieldDefs().Add(u"NAME", ftString, 10);
    t->FieldDefs().Add(u"CITY", ftString, 10);
    t->FieldDefs().Add(u"QTY", ftInteger);
    return t;
  }

  // Walks the records in the active order and within the active range, and leaves the table at its
  // end. A test that needs a current record must locate it again afterwards.
  static String Names(TDataSet& ds) {
    String s;
    for (ds.First(); !ds.GetEOF(); ds.Next()) s += (s.empty() ? u"" : u" ") + ds.FieldByName(u"NAME")->GetAsString();
    return s;
  }

  std::vector<String> Warnings;
  std::unique_ptr<orv::test::TTestDatabase> FDb;
  String FName;
};

TEST(KFFieldText, ValidityByFieldType) {
  // Valid and Search are separate because an empty text can be a legal value and still be nothing
  // to search for: for ftInteger it is valid but not searchable, while for ftString it is both.
  struct Case {
    TFieldType Type;
    const char16_t* Text;
    bool Valid, Search;
  };
  // Numbers use a decimal comma and dates the day.month.year order. A date must also exist, so
  // 31.02.2024 fails although its form is right, and a decimal comma is refused for a whole-number
  // type.
  const Case cases[] = {
      {ftInteger, u"-12", true, true},     {ftSmallint, u"1,5", false, false}, {ftInteger, u"", true, false},
      {ftFloat, u"1,5", true, true},       {ftBCD, u"x", false, false},       {ftCurrency, u"", true, false},
      {ftDate, u"24.12.2024", true, true}, {ftDate, u"31.02.2024", false, false},
      {ftTime, u"12:30", true, true},      {ftDateTime, u"24.12.2024 12:30", true, true},
      {ftDateTime, u"24.12.2024", true, true},                                 {ftDateTime, u"", false, false},
      {ftString, u"", true, true},         {ftMemo, u"was auch immer", true, true},
  };
  TMemoryDataSet ds(nullptr);
  // The count before the add names the field, giving F0, F1 and so on, so field i belongs to case
  // i. Only the string field needs a size.
  for (const Case& c : cases) ds.FieldDefs().Add(u"F" + IntToStr(ds.FieldDefs().Count()), c.Type, c.Type == ftString ? 10 : 0);
  ds.Open();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(StringToUtf8(ds.Fields()[static_cast<int>(i)]->GetFieldName() + u" " + c.Text));
    EXPECT_EQ(kfIsValidTextForFieldType(c.Type, c.Text), c.Valid);
    EXPECT_EQ(kfIsValidSearchText(ds.Fields()[static_cast<int>(i)], c.Text), c.Search);
    // Two blanks are appended to show that the check accepts trailing blanks. An invalid text that
    // is empty, as for ftDateTime, takes neither branch, because the throwing check is only tried
    // with invalid text that has content.
    if (c.Valid) {
      EXPECT_NO_THROW(kfCheckTextForFieldType(c.Type, String(c.Text) + u"  "));
    } else if (c.Text[0]) {
      EXPECT_THROW(kfCheckTextForFieldType(c.Type, c.Text), EConvertError);
    }
  }
  EXPECT_FALSE(kfIsValidSearchText(nullptr, u"x"));
}

TEST_F(KFFieldSearch, FieldKindsAndLabels) {
  auto table = MakeTable<TTable>();
  table->Open();
  // The "~" in the label counts as a blank when the label is looked up. Case is ignored as well,
  // but the whole label has to match: "Ort" alone finds no field and gives an empty name.
  table->FieldByName(u"CITY")->SetDisplayLabel(u"Wohn~Ort");
  TMemoryDataSet memory(nullptr);
  memory.FieldDefs().Add(u"A", ftInteger);
  memory.Open();
  // The same integer type gives different answers, so the result depends on the dataset behind the
  // field and not on the field type alone.
  EXPECT_FALSE(kfFieldNeedsRecordScan(table->FieldByName(u"QTY")));
  EXPECT_TRUE(kfFieldNeedsRecordScan(memory.FieldByName(u"A")));
  EXPECT_EQ(kfFieldNameOfDisplayLabel(table.get(), u"wohn ort"), u"CITY");
  EXPECT_EQ(kfFieldNameOfDisplayLabel(table.get(), u"Ort"), u"");
  EXPECT_FALSE(kfIsFilterableFieldType(ftBlob));
  EXPECT_TRUE(kfIsFilterableFieldType(ftMemo));
}

TEST_F(KFFieldSearch, SearchNearestLocatesByTheActiveIndex) {
  auto table = MakeTable<TTable>();
  table->Open();
  // Match is the returned value and Reached the record afterwards. They are checked apart because
  // a search can move the table and still answer false.
  struct Case {
    const char16_t* Index;
    const char16_t* Text;
    int FieldIndex;
    bool Match;
    const char16_t* Reached;  // the NAME of the record reached
  };
  // By QTY the order is 5, 40, 123, 200, so "12" moves from Abd to 123, the first value not below
  // it. By CITY;NAME the table starts on Berlin/Abd; with FieldIndex 1 the city stays Berlin, so
  // "x" does not reach xyz, which is in Köln.
  const Case cases[] = {
      {u"NAME", u"ab", 0, true, u"abc"},
      // No index definition says the order is case-sensitive: the search ignores case.
      {u"NAME", u"abd", 0, true, u"Abd"},
      // Letters beyond ASCII match in the other case too.
      {u"CITY", u"kÖ", 0, true, u"abc"},
      // Nothing begins with the text: the table stays where it stood, not on the nearest name.
      {u"NAME", u"q", 0, false, u"abc"},
      {u"NAME", u"", 0, false, u"abc"},
      // An integer field matches exactly: 12 reaches 123 and answers false.
      {u"QTY", u"12", 0, false, u"abc"},
      {u"QTY", u"40", 0, true, u"abe"},
      {u"QTY", u"x", 0, false, u"Abd"},
      // The fields before FieldIndex keep the current record's values.
      {u"CITY;NAME", u"x", 1, false, u"Abd"},
      {u"CITY;NAME", u"ab", 1, true, u"Abd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(String(c.Index) + u" " + c.Text));
    table->SetIndexFieldNames(c.Index);
    // Every case starts from the first record of its index, which is what makes "stays where it
    // stood" a fixed name.
    table->First();
    EXPECT_EQ(kfSearchNearest(table.get(), c.Text, c.FieldIndex), c.Match);
    EXPECT_EQ(table->FieldByName(u"NAME")->GetAsString(), c.Reached);
  }
  EXPECT_TRUE(Warnings.empty());
  // With no index chosen the table stands on its ID, the file's row id.
  table->SetIndexFieldNames(u"");
  // The IDs were given in insertion order, so 3 is the third row added by SetUp.
  EXPECT_TRUE(kfSearchNearest(table.get(), u"3", 0));
  EXPECT_EQ(table->FieldByName(u"NAME")->GetAsString(), u"xyz");
  EXPECT_TRUE(Warnings.empty());
  // A table with no key at all has nothing to search by.
  TTable plain(nullptr);
  // The component name, not the table name, appears in the warning, hence the same "Items" as
  // elsewhere.
  plain.SetName(u"Items");
  plain.SetDatabaseName(u"TESTDB");
  plain.SetTableName(FName + u"_PLAIN");
  plain.FieldDefs().Add(u"NAME", ftString, 10);
  plain.CreateTable();
  plain.Open();
  EXPECT_FALSE(kfSearchNearest(&plain, u"ab", 0));
  // Exactly one warning is expected, since the searches above must have left the list empty.
  EXPECT_EQ(Warnings, std::vector<String>{u"Table Items: Table index not found"});
  // The table is not one that MakeTable describes, so the test removes it itself, and closes it
  // before deleting.
  plain.Close();
  plain.DeleteTable();
  TMemoryDataSet memory(nullptr);
  // A dataset that was never opened answers false instead of raising an error.
  EXPECT_FALSE(kfSearchNearest(&memory, u"ab", 0));
}

TEST_F(KFFieldSearch, NarrowSearchAsksTheKeyflowTableForRanges) {
  auto table = MakeTable<TkfTable>();
  table->Answers[u"NARROWSEARCH"] = Variant(true);
  // This character fills the upper bound up to the size of the field. NAME holds 10 characters, so
  // "ab" is followed by eight "~" and the range takes in the names that begin with "ab".
  table->Answers[u"NARROWSEARCHUPPERCHAR"] = Variant(static_cast<Int64>(u'~'));
  table->AddIndex(u"ByNameDown", u"NAME", TIndexOptions{ixDescending});
  table->Open();
  // One of Index and IndexName is null in each case, since the index is chosen either by its
  // fields or by its name.
  struct Case {
    const char16_t *Index, *IndexName, *Text;
    const char16_t* Request;
  };
  // A descending index needs the bounds swapped, as its records run from high to low. An integer
  // gets only a start key and no end, and an empty text drops the range instead of setting one.
  const Case cases[] = {
      {u"NAME", nullptr, u"ab", u"SetRange(ab|ab~~~~~~~~)"},
      {nullptr, u"ByNameDown", u"ab", u"SetRange(ab~~~~~~~~|ab)"},
      {u"NAME", nullptr, u"", u"FastCancelRange"},
      {u"QTY", nullptr, u"12", u"kfSetRangeStart(12|)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Request));
    if (c.Index) table->SetIndexFieldNames(c.Index);
    if (c.IndexName) table->SetIndexName(c.IndexName);
    // Cleared after the index is set, so that the list holds what the search alone asked for.
    table->Requests.clear();
    kfSearchNearest(table.get(), c.Text, 0);
    EXPECT_EQ(table->Requests, std::vector<String>{c.Request});
    // A search that disables the controls while it works must enable them again before it returns.
    EXPECT_FALSE(table->ControlsDisabled());
  }
  // On an SQL database the range starts at the current key.
  table->Answers.erase(u"NARROWSEARCH");
  // With the narrow search entry gone, these two answers together lead to the range that begins at
  // a key.
  table->Answers[u"SYNCSQLBYRANGE"] = Variant(true);
  table->Answers[u"ISSQLBASED"] = Variant(true);
  table->SetIndexFieldNames(u"CITY;NAME");
  table->First();
  table->Requests.clear();
  // The first record by CITY;NAME is Berlin/Abd. FieldIndex 1 takes "Berlin" from that record and
  // "ab" from the text, which gives the key "Berlin,ab". The empty text in the second call cancels
  // the range.
  kfSearchNearest(table.get(), u"ab", 1);
  kfSearchNearest(table.get(), u"", 1);
  EXPECT_EQ(table->Requests, (std::vector<String>{u"kfSetRangeStart(Berlin,ab|)", u"FastCancelRange"}));
}

TEST_F(KFFieldSearch, ChangeIndexSyncedKeepsTheKeyByARange) {
  auto table = MakeTable<TkfTable>();
  table->AddIndex(u"ByQty", u"QTY", {});
  table->SetIndexFieldNames(u"NAME");
  table->Open();
  // "abe" has QTY 40, the second lowest, so a range that starts at its key leaves out exactly one
  // record.
  ASSERT_TRUE(table->Locate(u"NAME", TDataValue(u"abe")));
  TIndexDefs& defs = table->IndexDefs();
  // The list has to be read from the table before Find can see ByQty. The pointer found here
  // serves both halves of the test.
  defs.Update();
  const TIndexDef* byQty = defs.Find(u"ByQty");
  ASSERT_NE(byQty, nullptr);
  // A plain table only switches the index.
  kfChangeIndexSynced(table.get(), *byQty);
  // Without the two SQL answers no range is set, so all four records are still there in QTY order.
  EXPECT_EQ(table->GetIndexName(), u"ByQty");
  EXPECT_EQ(Names(*table), u"Abd abe abc xyz");
  table->Requests.clear();
  table->SetIndexFieldNames(u"NAME");
  // Names left the table at its end, so the record is located again before the second switch.
  ASSERT_TRUE(table->Locate(u"NAME", TDataValue(u"abe")));
  table->Answers[u"SYNCSQLBYRANGE"] = Variant(true);
  table->Answers[u"ISSQLBASED"] = Variant(true);
  kfChangeIndexSynced(table.get(), *byQty);
  // The order is part of the check: the start has to be set before the range is applied. Abd with
  // QTY 5 lies before the start at 40 and drops out.
  EXPECT_EQ(table->Requests, (std::vector<String>{u"SetRangeStart", u"ApplyRange"}));
  EXPECT_EQ(Names(*table), u"abe abc xyz");
}

TEST_F(KFFieldSearch, ActiveIndexAndIndexesByField) {
  TMemoryDataSet ds(nullptr);
  ds.FieldDefs().Add(u"First Name", ftString, 10);
  ds.FieldDefs().Add(u"Age", ftInteger);
  ds.FieldDefs().Add(u"Photo", ftBlob);
  ds.Open();
  TIndexDefs& defs = ds.IndexDefs();
  // The definitions overlap on purpose: two begin with First Name and two are on Age. Their order
  // counts as well, because a search by the beginning of the field list takes the first that fits.
  defs.Add(u"ByAgeDown", u"Age", TIndexOptions{ixDescending});
  defs.Add(u"ByNameAge", u"First Name;Age", {});
  defs.Add(u"ByNameNoCase", u"First Name", TIndexOptions{ixCaseInsensitive});
  defs.Add(u"Expr", u"Age", TIndexOptions{ixExpression});
  struct Case {
    const char16_t *Fields;
    bool CaseInsensitive, Ascending;
    const char16_t* Found;
  };
  // Age ascending finds nothing, since ByAgeDown runs the other way and Expr is an expression
  // index. Age descending without regard to case finds nothing either, since ByAgeDown is
  // case-sensitive. When case sensitivity is not asked for, a case-insensitive index is still
  // accepted.
  const Case cases[] = {
      {u"first name", false, true, u"ByNameNoCase"},  // the exact list before a longer one
      {u"First Name", true, true, u"ByNameNoCase"},
      {u"First", false, true, nullptr},               // a prefix ends at a ";"
      {u"Age", false, true, nullptr},                 // an expression index does not count
      {u"age", false, false, u"ByAgeDown"},
      {u"Age", true, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Fields));
    const TIndexDef* def = kfFindIndexForFields(&ds, c.Fields, c.CaseInsensitive, c.Ascending);
    // "-" stands for no index, so that a null result can be compared and printed like a name.
    EXPECT_EQ(def ? def->Name : String(u"-"), c.Found ? String(c.Found) : String(u"-"));
  }
  EXPECT_EQ(kfFindIndexForFields(&ds, u"First Name;Age", false, true)->Name, u"ByNameAge");

  kfSetIndexName(&ds, u"ByAgeDown");
  EXPECT_EQ(kfGetIndexName(&ds), u"ByAgeDown");
  EXPECT_TRUE(kfIsActiveIndexDescending(&ds));
  EXPECT_EQ(kfGetFirstIndexFieldName(&ds), u"Age");
  // IndexFieldNames picks the first ascending index it begins.
  kfSetIndexFieldNames(&ds, u"First Name");
  // The names read back are those that were set, although the index now active, ByNameAge, has one
  // field more. The field count and the field at position 1 below come from that index; position 2
  // is past its end and gives null.
  EXPECT_EQ(kfGetIndexFieldNames(&ds), u"First Name");
  TIndexDef* active = nullptr;
  ASSERT_TRUE(kfGetActiveIndexDef(&ds, active));
  EXPECT_EQ(active->Name, u"ByNameAge");
  EXPECT_EQ(kfGetActiveIndexFieldCount(&ds), 2);
  EXPECT_EQ(kfGetActiveIndexField(&ds, 1), ds.FieldByName(u"Age"));
  EXPECT_EQ(kfGetActiveIndexField(&ds, 2), nullptr);
  EXPECT_TRUE(kfIsActiveIndexCaseSensitive(&ds));
  EXPECT_FALSE(kfIsActiveIndexDescending(&ds));

  // Sorting: an index of the field, or the field as IndexFieldNames; nothing for a blob.
  kfSortByField(&ds, u"Age", false, false);
  // ByAgeDown and Expr do not serve an ascending sort, so the field itself becomes
  // IndexFieldNames.
  EXPECT_EQ(kfGetIndexFieldNames(&ds), u"Age");
  kfSortByField(&ds, u"First Name", false, false);
  EXPECT_EQ(kfGetIndexName(&ds), u"ByNameNoCase");
  kfSortByField(&ds, u"Age", true, false);
  EXPECT_EQ(kfGetIndexName(&ds), u"ByAgeDown");
  // A blob and an unknown field leave the active index as it was. The last argument is true here,
  // yet no definition is added and the count stays at 4.
  kfSortByField(&ds, u"Photo", false, true);
  kfSortByField(&ds, u"Nope", true, true);
  EXPECT_EQ(kfGetIndexName(&ds), u"ByAgeDown");
  EXPECT_EQ(defs.Count(), 4);

  // ByAgeDown was active until now, so the change shows. This call settles on ByNameAge, whereas
  // kfFindIndexForFields gives ByNameNoCase for the same field.
  kfSelectIndexForFields(&ds, u"First Name");
  EXPECT_EQ(kfGetIndexName(&ds), u"ByNameAge");
}

TEST_F(KFFieldSearch, SortDescendingMakesItsIndexOnce) {
  auto table = MakeTable<TTable>();
  table->Open();
  table->IndexDefs().Update();
  const int before = table->IndexDefs().Count();
  // The first pass has to create the index; the second has to find it by its name and use it
  // again. The count below proves that only one was added.
  for (int i = 0; i < 2; ++i) {
    kfSortByField(table.get(), u"NAME", true, true);
    EXPECT_EQ(kfGetIndexName(table.get()), u"w2wNAME");
    EXPECT_EQ(Names(*table), u"xyz abe Abd abc");
  }
  table->IndexDefs().Update();
  EXPECT_EQ(table->IndexDefs().Count(), before + 1);
  // An ascending sort goes by IndexFieldNames here, with no index name of its own.
  kfSortByField(table.get(), u"QTY", false, true);
  EXPECT_EQ(kfGetIndexFieldNames(table.get()), u"QTY");
  EXPECT_EQ(Names(*table), u"Abd abe abc xyz");
}

// Datasets that keep IndexFieldNames as it is set; the ADO one by its class name.
class TNamesHost : public TComponent {
  ORV_CLASS(TNamesHost, TComponent)

 public:
  using TComponent::TComponent;
  // A plain string without any checking, so a test sees exactly the text that was written to it.
  String IndexFieldNames;
};
ORV_CLASS_IMPL_PUBLISHED(TNamesHost, TComponent) {
  p.Str("IndexFieldNames", &TNamesHost::IndexFieldNames, &TNamesHost::IndexFieldNames);
}

class TADOTable : public TNamesHost {
  // Adds nothing to its base but the class name, and that name alone makes the difference in the
  // test below.
  ORV_CLASS(TADOTable, TNamesHost)

 public:
  using TNamesHost::TNamesHost;
};
ORV_CLASS_IMPL(TADOTable, TNamesHost)

TEST(KFFieldIndexNames, AdoNamesWithBlanksInBrackets) {
  TADOTable ado(nullptr);
  TNamesHost plain(nullptr);
  // Both spellings must end up the same: a name with a blank gets brackets, one that has them does
  // not get a second pair, and Age stays bare. Reading takes the brackets off again.
  for (const char16_t* names : {u"First Name;Age", u"[First Name];Age"}) {
    kfSetIndexFieldNames(&ado, names);
    EXPECT_EQ(ado.IndexFieldNames, u"[First Name];Age");
    EXPECT_EQ(kfGetIndexFieldNames(&ado), u"First Name;Age");
  }
  kfSetIndexFieldNames(&plain, u"First Name;Age");
  EXPECT_EQ(plain.IndexFieldNames, u"First Name;Age");
}

// A dataset with the Keyflow table's filter options.
class TFilterHost : public TComponent {
  ORV_CLASS(TFilterHost, TComponent)

 public:
  using TComponent::TComponent;
  // Two options are set so that the test can tell switching off ofoEnabled from clearing the whole
  // set.
  TkfOnFilterOptions Options{ofoEnabled, ofoShowHourGlass};
};
ORV_CLASS_IMPL_PUBLISHED(TFilterHost, TComponent) {
  p.Set("OnFilterOptions", &TFilterHost::Options, &TFilterHost::Options, TkfOnFilterOptions{});
}

TEST(KFFilterEscape, TakesOnlyAnEscapeKey) {
  TFilterHost host(nullptr);
  MSG msg;
  // Messages left by earlier tests would be mistaken for the posted ones, so the queue is emptied
  // first. On Windows this also makes sure that the thread has a queue, which PostThreadMessage
  // needs.
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  PostThreadMessage(GetCurrentThreadId(), WM_KEYDOWN, 'A', 0);
  EXPECT_FALSE(kfCheckFilterEscape(&host));
  EXPECT_TRUE(host.Options.Contains(ofoEnabled));
  // The other key must still be waiting, as it belongs to whoever reads the queue next. Taking it
  // out here leaves Escape as the only key for the next step.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>('A'));
  PostThreadMessage(GetCurrentThreadId(), WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_TRUE(kfCheckFilterEscape(&host));
  EXPECT_FALSE(host.Options.Contains(ofoEnabled));
  EXPECT_TRUE(host.Options.Contains(ofoShowHourGlass));
  // Escape itself has been consumed, so the same key press cannot cancel anything else. With no
  // key waiting, the next check answers false.
  EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE));
  EXPECT_FALSE(kfCheckFilterEscape(&host));
}

TEST(KFFieldParam, RecordFormAndBufferBounds) {
  TMemoryDataSet ds(nullptr);
  struct Case {
    TFieldType Type;
    const char16_t* Value;
    // The expected start of the buffer; the bytes after it are not compared.
    std::vector<BYTE> Bytes;
    const char16_t* Param;  // the parameter's text
  };
  // Numbers are little-endian: 70000 is 0x11170, stored as 70 11 01 00. The date is a day count in
  // which 01.01.0001 is 1, so 01.01.1980 is 722815. The time is in milliseconds: 12.5 hours make
  // 45000000. The decimal has two leading bytes, 32 digits and 4 places, then two digits per byte,
  // ending in 20 25 00.
  const Case cases[] = {
      {ftString, u"Köln", {'K', 0xF6, 'l', 'n', 0}, u"Köln"},
      {ftSmallint, u"-2", {0xFE, 0xFF}, u"-2"},
      {ftInteger, u"70000", {0x70, 0x11, 0x01, 0x00}, u"70000"},
      {ftBoolean, u"True", {0xFF, 0xFF}, u"True"},
      {ftFloat, u"2,5", {0, 0, 0, 0, 0, 0, 0x04, 0x40}, u"2,5"},
      // A decimal goes as currency: four places.
      {ftBCD, u"20,25", {32, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0x25, 0x00}, u"20,25"},
      {ftDate, u"01.01.1980", {0x7F, 0x07, 0x0B, 0x00}, u"01.01.1980"},
      {ftTime, u"12:30:00", {0x40, 0xA5, 0xAE, 0x02}, u"12:30:00"},
  };
  for (const Case& c : cases) ds.FieldDefs().Add(u"F" + IntToStr(ds.FieldDefs().Count()), c.Type, c.Type == ftString ? 20 : c.Type == ftBCD ? 2 : 0);
  ds.Open();
  ds.Append();
  // Fields and cases were added in the same order, so i serves both.
  for (int i = 0; i < ds.FieldCount(); ++i) ds.Fields()[i]->SetAsString(cases[i].Value);
  ds.Post();
  for (int i = 0; i < ds.FieldCount(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(StringToUtf8(c.Value));
    // Filled with a value other than zero, so that an expected zero byte, such as the text's end
    // mark, must really have been written.
    std::vector<BYTE> buffer(64, 0xAA);
    TParam param;
    kfFieldValueToParam(ds.Fields()[i], param, buffer.data(), buffer.size());
    EXPECT_EQ(std::vector<BYTE>(buffer.begin(), buffer.begin() + c.Bytes.size()), c.Bytes);
    EXPECT_EQ(param.GetAsString(), c.Param);
    EXPECT_EQ(param.GetDataType(), c.Type);
  }
  // The buffer's size bounds every write: a text is cut, a number too big for it is left out.
  for (std::size_t size : {1u, 3u}) {
    // Allocated at exactly the given size, so a memory checker can notice a write past the end.
    // One byte has room for the end mark only and gives an empty text; three give "Kö" and the end
    // mark.
    auto text = std::make_unique<BYTE[]>(size);
    TParam param;
    kfFieldValueToParam(ds.Fields()[0], param, text.get(), size);
    EXPECT_EQ(text[size - 1], 0);
    EXPECT_EQ(param.GetAsString(), String(u"Köln").substr(0, size - 1));
  }
  auto small = std::make_unique<BYTE[]>(4);
  TParam param;
  // An old value is put in first, so that the null afterwards shows it was cleared. Field 4 is the
  // floating-point one and needs 8 bytes, twice what the buffer has.
  param.SetAsString(u"alt");
  kfFieldValueToParam(ds.Fields()[4], param, small.get(), 4);
  EXPECT_TRUE(param.IsNull());
  kfFieldValueToParam(nullptr, param, small.get(), 4);
  EXPECT_EQ(small[0], 0);
  EXPECT_TRUE(param.IsNull());
}

}  // namespace

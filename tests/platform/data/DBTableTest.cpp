// TTable against both back ends: navigation, editing, bookmarks, key search,
// ranges, master/detail, filters, and the faults they must report.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/data/DBConsts.h"
#include "platform/data/DBTables.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "tests/platform/data/EngineTestSupport.h"
#include "tests/support/Services.h"

using orv::test::TTestDatabase;

namespace {

// A fixture table of eight people, built and filled through TTable itself, is what the checks
// below walk, search, filter and edit. SetUp creates it with its indexes and posts the rows one by
// one, so creating and appending have to work before any test body starts. A test opens its own
// tables by the name in FPeople and compares the IDs a walk returns with lists worked out by hand
// from kPeople; a few ask SQLite directly instead. The IDs are given by the auto-increment column,
// not copied from the Id written here, so the rows must stay in ID order and a change to one means
// new expected lists. The suite runs once for each back end name it is given.
struct TPerson {
  int Id;
  const char* Name;
  const char* City;
  double Amount;
  // SetUp stores 1 June of this year, so 1955 falls before a limit of 1 January 1960 and 1962
  // after it.
  int Year;  // of BORN, 0: Null
};

// Names in an order that differs from the IDs; two in Berlin share a name's case-folded form.
const std::vector<TPerson> kPeople = {
    {1, "Meier", "Berlin", 10.5, 1970}, {2, "Adler", "Hamburg", 200, 1985}, {3, "Zander", "Berlin", 7, 0},
    {4, "Schulz", "Köln", 55.25, 1990},  {5, "becker", "Hamburg", 0, 1962}, {6, "Özdemir", "Berlin", 99, 2001},
    {7, "Adler", "Köln", 12, 1979},      {8, "Weber", "", 31, 1955},
};

// The parameter is the back end's name. The tables a test opens are locals of its body and so are
// destroyed before FDb, which belongs to the fixture.
class TableTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    orv::test::SkipWithoutBackEnd(GetParam());
    // A skip or a fatal failure inside the helper returns only from the helper, so SetUp has to
    // ask for it and leave by itself.
    if (IsSkipped() || HasFatalFailure()) return;
    FDb = std::make_unique<TTestDatabase>(GetParam());
    FPeople = FDb->Table("PEOPLE");
    auto t = NewTable(FPeople);
    // The loop below never writes ID: eight posts into a new table give 1 to 8, which is what the
    // expected lists count on.
    t->FieldDefs().Add(u"ID", ftAutoInc);
    t->FieldDefs().Add(u"NAME", ftString, 20);
    t->FieldDefs().Add(u"CITY", ftString, 20);
    t->FieldDefs().Add(u"AMOUNT", ftFloat);
    t->FieldDefs().Add(u"BORN", ftDate);
    t->IndexDefs().Add(u"BYNAME", u"NAME", {ixCaseInsensitive});
    t->IndexDefs().Add(u"BYCITYNAME", u"CITY;NAME", {});
    t->IndexDefs().Add(u"BYAMOUNTDESC", u"AMOUNT", {ixDescending});
    t->CreateTable();
    t->Open();
    for (const TPerson& p : kPeople) {
      t->Append();
      t->FieldByName(u"NAME")->SetAsString(Utf8ToString(p.Name));
      t->FieldByName(u"CITY")->SetAsString(Utf8ToString(p.City));
      t->FieldByName(u"AMOUNT")->SetAsFloat(p.Amount);
      // For year 0 the field is left unwritten, so the row is stored with a Null; Zander (3) is
      // the one such row.
      if (p.Year) t->FieldByName(u"BORN")->SetAsDateTime(EncodeDate(p.Year, 6, 1));
      t->Post();
    }
  }

  // The table comes back closed, so that the caller can set its fields, index or master before
  // opening it. It has no owner component; the unique_ptr alone frees it.
  std::unique_ptr<TTable> NewTable(const String& name) {
    auto t = std::make_unique<TTable>(nullptr);
    t->SetDatabaseName(u"TESTDB");
    t->SetTableName(name);
    return t;
  }

  // Without an index name the rows come in the order of ID.
  std::unique_ptr<TTable> OpenPeople(const String& index = String()) {
    auto t = NewTable(FPeople);
    t->SetIndexName(index);
    t->Open();
    return t;
  }

  // Walks from the first record to the end, so an active range or filter narrows the list, and an
  // empty view gives an empty one. The cursor is left at the end: a test that needs a certain
  // record afterwards has to move there again.
  static std::vector<int> Ids(TDataSet& ds) {
    std::vector<int> ids;
    ds.First();
    while (!ds.GetEOF()) {
      ids.push_back(ds.FieldByName(u"ID")->GetAsInteger());
      ds.Next();
    }
    return ids;
  }
  static int Id(TDataSet& ds) { return ds.FieldByName(u"ID")->GetAsInteger(); }
  // The order of the index that ignores case, as the back end keeps it.
  std::vector<int> ByName() const {
    // Only Özdemir (6) changes place, eighth in the first list and fifth in the second. Record
    // numbers up to 4 mean the same record on both back ends.
    return GetParam() == "sqlite" ? std::vector<int>{2, 7, 5, 1, 4, 8, 3, 6} : std::vector<int>{2, 7, 5, 1, 6, 4, 8, 3};
  }

  std::unique_ptr<TTestDatabase> FDb;
  String FPeople;
};

// The orders the indexes give, ties in insertion order.
TEST_P(TableTest, IndexesOrderTheRows) {
  struct Case {
    const char16_t* IndexName;
    const char16_t* IndexFieldNames;
    std::vector<int> Expected;
  };
  // BYCITYNAME has one expected list for both back ends, with Özdemir (6) before Zander (3); only
  // BYNAME needs a list for each.
  const Case cases[] = {
      {u"", u"", {1, 2, 3, 4, 5, 6, 7, 8}},
      // Case-insensitive: becker among the Bs; Özdemir after Meier as the
      // server folds it, after the Z in SQLite, whose NOCASE folds ASCII only.
      {u"BYNAME", u"", ByName()},
      {u"BYCITYNAME", u"", {8, 1, 6, 3, 2, 5, 7, 4}},
      {u"BYAMOUNTDESC", u"", {2, 6, 4, 8, 7, 1, 3, 5}},
      {u"", u"CITY;AMOUNT", {8, 3, 1, 6, 5, 2, 7, 4}},
      {u"", u"[AMOUNT]", {5, 3, 1, 7, 8, 4, 6, 2}},
  };
  // One open table serves all cases, so each order is reached by switching from the one before,
  // not by opening anew.
  auto t = OpenPeople();
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(String(c.IndexName) + u"/" + c.IndexFieldNames));
    // An empty index name sends the case to the field names. In the first case both are empty,
    // which has to give the order of ID.
    if (c.IndexName[0]) t->SetIndexName(c.IndexName);
    else t->SetIndexFieldNames(c.IndexFieldNames);
    EXPECT_EQ(Ids(*t), c.Expected);
    EXPECT_EQ(t->GetRecordCount(), 8);
  }
}

TEST_P(TableTest, NavigatesWithBofEofAndRecNo) {
  auto t = OpenPeople(u"BYNAME");
  struct Step {
    const char* What;
    // The distance for "moveby", the record number for "recno", and unused by the other steps.
    int Arg;
    int RecNo;
    bool Bof, Eof;
    int Moved;
  };
  // The steps build on each other. From record 8 a move by -20 can only go 7 back: it lands on
  // record 1, returns -7 and sets BOF. A "next" at the last record stays there with EOF still set,
  // while going to record 6 by its number sets neither flag.
  const Step steps[] = {
      {"first", 0, 1, true, false, 0},   {"next", 0, 2, false, false, 1},
      {"moveby", 3, 5, false, false, 3}, {"prior", 0, 4, false, false, -1},
      {"last", 0, 8, false, true, 0},    {"next", 0, 8, false, true, 0},
      {"moveby", -20, 1, true, false, -7}, {"recno", 6, 6, false, false, 0},
  };
  const std::vector<int> order = ByName();
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.What) + " " + std::to_string(s.Arg));
    int moved = 0;
    const std::string w = s.What;
    if (w == "first") t->First();
    else if (w == "last") t->Last();
    else if (w == "next") t->Next();
    else if (w == "prior") t->Prior();
    else if (w == "moveby") moved = t->MoveBy(s.Arg);
    else t->SetRecNo(s.Arg);
    // Record numbers count from 1 and the vector from 0, hence the minus one.
    EXPECT_EQ(Id(*t), order[s.RecNo - 1]);
    EXPECT_EQ(t->GetRecNo(), s.RecNo);
    EXPECT_EQ(t->GetBOF(), s.Bof);
    EXPECT_EQ(t->GetEOF(), s.Eof);
    if (w == "moveby") {
      EXPECT_EQ(moved, s.Moved);
    }
  }
}

TEST_P(TableTest, PostsInsertsAndDeletesOneRecordAtATime) {
  auto t = OpenPeople(u"BYNAME");
  // An insert lands where the index puts it and gets its auto-increment number.
  t->Insert();
  t->FieldByName(u"NAME")->SetAsString(u"Koch");
  t->FieldByName(u"CITY")->SetAsString(u"Bonn");
  t->Post();
  // SetUp used the numbers 1 to 8, so the first insert of the test gets 9.
  EXPECT_EQ(Id(*t), 9);
  // Koch follows the two Adlers and becker, so it is the fourth record on either back end.
  EXPECT_EQ(t->GetRecNo(), 4);
  // An edit that changes the key moves the record.
  t->Edit();
  t->FieldByName(u"NAME")->SetAsString(u"Aal");
  t->Post();
  EXPECT_EQ(t->GetRecNo(), 1);
  EXPECT_EQ(Id(*t), 9);
  // Cancel leaves the stored row alone.
  t->Edit();
  t->FieldByName(u"NAME")->SetAsString(u"Zzz");
  t->Cancel();
  EXPECT_EQ(t->FieldByName(u"NAME")->GetAsString(), u"Aal");
  // Delete moves on to the next record.
  t->Delete();
  // Aal was first, so the record after it is Adler of Hamburg (2), the earlier of the two Adlers.
  EXPECT_EQ(Id(*t), 2);
  EXPECT_EQ(t->GetRecordCount(), 8);
  // What was posted is what another table reads.
  t->Locate(u"ID", 4);
  t->Edit();
  t->FieldByName(u"AMOUNT")->SetAsFloat(1.25);
  t->Post();
  auto other = OpenPeople();
  ASSERT_TRUE(other->Locate(u"ID", 4));
  EXPECT_DOUBLE_EQ(other->FieldByName(u"AMOUNT")->GetAsFloat(), 1.25);
  // The record deleted above is gone for this table too. The search that finds nothing leaves the
  // cursor on ID 4, and the date checked next is that record's, from 1990.
  EXPECT_FALSE(other->Locate(u"ID", 9));
  EXPECT_EQ(other->FieldByName(u"BORN")->GetAsDateTime(), EncodeDate(1990, 6, 1));
}

TEST_P(TableTest, RefusedPostLeavesNothingBehind) {
  auto t = OpenPeople();
  // The table is open, so the index has to reach the database at once for the post below to be
  // refused. The eight rows hold no pair of city and name twice, so the index can be made; Berlin
  // with Meier is then the first duplicate.
  t->IndexDefs().Add(u"UNIQUECITYNAME", u"CITY;NAME", {ixUnique});
  t->Insert();
  t->FieldByName(u"NAME")->SetAsString(u"Meier");
  t->FieldByName(u"CITY")->SetAsString(u"Berlin");
  EXPECT_THROW(t->Post(), EDBEngineError);
  // A refused post keeps the new record in the buffer with the dataset still inserting, so that
  // its values could be corrected and posted again. Only Cancel gives it up.
  EXPECT_EQ(t->GetState(), dsInsert);
  t->Cancel();
  EXPECT_EQ(t->GetRecordCount(), 8);
  // A second table reads the stored rows afresh, so a row left in the database would show even if
  // the first table's count hid it.
  auto other = OpenPeople();
  EXPECT_EQ(other->GetRecordCount(), 8);
}

TEST_P(TableTest, BookmarksCompareByPositionInTheCurrentOrder) {
  auto t = OpenPeople(u"BYNAME");
  ASSERT_TRUE(t->Locate(u"ID", 3));  // Zander: last by name, third by ID
  const TBookmark zander = t->GetBookmark();
  ASSERT_TRUE(t->Locate(u"ID", 5));  // becker
  const TBookmark becker = t->GetBookmark();
  // By name becker comes before Zander, which gives -1.
  EXPECT_EQ(t->CompareBookmarks(becker, zander), -1);
  EXPECT_EQ(t->CompareBookmarks(zander, zander), 0);
  t->SetIndexName(u"");
  // The same two bookmarks, taken under BYNAME, now compare by ID: 5 comes after 3, so the sign
  // turns. Changing the index must therefore not invalidate them.
  EXPECT_EQ(t->CompareBookmarks(becker, zander), 1);
  t->GotoBookmark(zander);
  EXPECT_EQ(Id(*t), 3);
  // The bookmark names the record and not its place: in the order of ID the same record is number
  // 3.
  EXPECT_EQ(t->GetRecNo(), 3);
  t->Delete();
  // With the record deleted its bookmark is no longer valid, and going to it raises an error
  // instead of landing on a neighbour.
  EXPECT_FALSE(t->BookmarkValid(zander));
  EXPECT_THROW(t->GotoBookmark(zander), EDatabaseError);
}

TEST_P(TableTest, KeySearchFindsExactPartialAndNearest) {
  auto t = OpenPeople(u"BYCITYNAME");
  struct Case {
    const char* What;
    std::vector<TDataValue> Key;
    bool Found;
    int Id;
  };
  // The order of the cases matters: the third finds nothing and expects ID 7 because the second
  // left the cursor there. The nearest record is the first at or after the key: Anton lies between
  // Adler and becker in Hamburg, which gives becker (5), and Dresden lies between Berlin and
  // Hamburg, which gives the first of Hamburg (2).
  const Case cases[] = {
      {"findkey", {u"Hamburg", u"becker"}, true, 5},
      {"findkey", {u"Köln"}, true, 7},  // a partial key: the first of the city
      {"findkey", {u"Köln", u"Zorn"}, false, 7},  // not found: the cursor stays
      {"findnearest", {u"Hamburg", u"Anton"}, true, 5},
      {"findnearest", {u"Dresden"}, true, 2},
      {"findnearest", {u"Zwickau"}, true, 4},  // past every key: the last record
      {"findnearest", {u""}, true, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.What) + " " + StringToUtf8(c.Key[0].Str()));
    if (std::string(c.What) == "findkey") EXPECT_EQ(t->FindKey(c.Key), c.Found);
    else t->FindNearest(c.Key);
    EXPECT_EQ(Id(*t), c.Id);
    // A search ends in browse state whether it found the key or not.
    EXPECT_EQ(t->GetState(), dsBrowse);
  }
  // SetKey and EditKey write the key through the index fields.
  t->SetKey();
  // In this state the index fields write the search key and leave the record alone, so nothing is
  // posted here.
  EXPECT_EQ(t->GetState(), dsSetKey);
  t->GetIndexField(0)->SetAsString(u"Berlin");
  t->GetIndexField(1)->SetAsString(u"Zander");
  EXPECT_TRUE(t->GotoKey());
  EXPECT_EQ(Id(*t), 3);
  t->EditKey();
  // EditKey goes on from the last key, so Berlin is still there and only the name needs to be
  // written.
  EXPECT_EQ(t->GetIndexField(0)->GetAsString(), u"Berlin");
  t->GetIndexField(1)->SetAsString(u"N");
  t->GotoNearest();
  // Within Berlin the letter N falls between Meier and Özdemir, so the nearest record is Özdemir
  // (6).
  EXPECT_EQ(Id(*t), 6);
  // The index has two fields, so a key of three values is refused.
  EXPECT_THROW(t->FindKey({u"a", u"b", u"c"}), EDBEngineError);
  EXPECT_EQ(t->GetIndexFieldCount(), 2);
}

TEST_P(TableTest, RangesWithPartialAndOpenKeys) {
  auto t = OpenPeople(u"BYCITYNAME");
  struct Case {
    std::vector<TDataValue> Start, End;
    std::vector<int> Expected;
  };
  // Both ends belong to the range, and a partial key takes in every row that begins with it. From
  // Berlin with N to Hamburg with Adler leaves out Meier, takes Özdemir (6) and Zander (3), and
  // ends on Adler (2). A start that lies after the end gives no rows, not an error.
  const Case cases[] = {
      {{u"Berlin"}, {u"Berlin"}, {1, 6, 3}},
      {{u"Berlin", u"N"}, {u"Hamburg", u"Adler"}, {6, 3, 2}},
      {{u"Hamburg"}, {}, {2, 5, 7, 4}},  // an empty end runs to the end of the index
      {{}, {u"Berlin"}, {8, 1, 6, 3}},
      {{u"Köln"}, {u"Berlin"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Expected));
    // Each call replaces the range before it, so none has to be cancelled between the cases.
    t->SetRange(c.Start, c.End);
    EXPECT_EQ(Ids(*t), c.Expected);
    EXPECT_EQ(t->GetRecordCount(), static_cast<int>(c.Expected.size()));
  }
  // The same ranges under a record filter, which has the keyset read whole.
  t->SetOnFilterRecord([](TDataSet*, bool& accept) { accept = true; });
  // The handler accepts every record, so the ranges must give the same lists as without it.
  t->SetFiltered(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Expected) + " filtered");
    t->SetRange(c.Start, c.End);
    EXPECT_EQ(Ids(*t), c.Expected);
  }
  t->SetFiltered(false);
  t->SetOnFilterRecord(nullptr);
  t->CancelRange();
  EXPECT_EQ(t->GetRecordCount(), 8);
  // The buffers as the key fields write them.
  t->SetRangeStart();
  t->GetIndexField(0)->SetAsString(u"Hamburg");
  t->SetRangeEnd();
  // The same index field writes the start of the range after SetRangeStart and its end after
  // SetRangeEnd. The name is left out of both, so the range is the whole of Hamburg.
  t->GetIndexField(0)->SetAsString(u"Hamburg");
  t->ApplyRange();
  EXPECT_EQ(Ids(*t), (std::vector<int>{2, 5}));
  // Only the end is opened again; the start stays at Hamburg, so the view grows by the two rows of
  // Köln.
  t->EditRangeEnd();
  t->GetIndexField(0)->SetAsString(u"Köln");
  t->ApplyRange();
  EXPECT_EQ(Ids(*t), (std::vector<int>{2, 5, 7, 4}));
  // A record posted outside the range leaves the view.
  t->First();
  t->Edit();
  t->FieldByName(u"CITY")->SetAsString(u"Aachen");
  t->Post();
  // Adler (2) now sorts before Hamburg, the start of the range, so the view begins with becker
  // (5).
  EXPECT_EQ(Ids(*t), (std::vector<int>{5, 7, 4}));
  // Choosing the index the table has already keeps its range and record.
  t->Last();
  t->SetIndexName(u"BYCITYNAME");
  // The cursor was on the last record, Schulz (4). Had the index been applied anew, the table
  // could have gone back to becker (5), or to all eight rows.
  EXPECT_EQ(t->FieldByName(u"ID")->GetAsInteger(), 4);
  EXPECT_EQ(Ids(*t), (std::vector<int>{5, 7, 4}));
}

// An index another program makes or drops shows at the next reading of the
// table's indexes, however often they were read before.
TEST_P(TableTest, IndexesOfAnotherProgramShowAtTheNextReading) {
  if (GetParam() != "sqlite") GTEST_SKIP() << "the other program here is the sqlite3 library";
  auto t = OpenPeople(u"BYNAME");
  // Update reads the definitions again from the database. The names are sorted so that the order
  // in which the back end lists them does not matter.
  const auto names = [&] {
    t->IndexDefs().Update();
    std::vector<std::string> list;
    for (int i = 0; i < t->IndexDefs().Count(); ++i) list.push_back(StringToUtf8(t->IndexDefs()[i].Name));
    std::sort(list.begin(), list.end());
    return list;
  };
  const std::vector<std::string> before = names();
  // A second reading with nothing changed gives the same list, neither doubled nor emptied. It
  // also makes sure that the indexes were read more than once before the other program changes
  // them.
  EXPECT_EQ(names(), before);
  const auto other = [&](const std::string& sql) {
    sqlite3* db = nullptr;
    // An ASSERT returns only from the lambda, which keeps sqlite3_exec from running on a file that
    // did not open.
    ASSERT_EQ(sqlite3_open(FDb->File().c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  };
  other("CREATE INDEX BYYEAR ON \"" + StringToUtf8(FPeople) + "\" (BORN)");
  std::vector<std::string> with = before;
  with.push_back("BYYEAR");
  std::sort(with.begin(), with.end());
  EXPECT_EQ(names(), with);
  other("DROP INDEX BYYEAR");
  EXPECT_EQ(names(), before);
}

TEST_P(TableTest, DetailFollowsItsMaster) {
  const String orders = FDb->Table("ORDERS");
  {
    auto o = NewTable(orders);
    o->FieldDefs().Add(u"ORDERNO", ftAutoInc);
    o->FieldDefs().Add(u"PERSON", ftInteger);
    o->FieldDefs().Add(u"ITEM", ftString, 20);
    o->IndexDefs().Add(u"BYPERSON", u"PERSON;ITEM", {});
    o->CreateTable();
    o->Open();
    // The order numbers follow this list: Tee 1, Brot 2, Apfel 3, Salz 4. The index sorts a
    // person's orders by item, so person 2 gets Apfel before Tee, which is {3, 1}.
    const std::vector<std::pair<int, const char16_t*>> rows = {{2, u"Tee"}, {1, u"Brot"}, {2, u"Apfel"}, {4, u"Salz"}};
    for (const auto& [person, item] : rows) {
      o->Append();
      o->FieldByName(u"PERSON")->SetAsInteger(person);
      o->FieldByName(u"ITEM")->SetAsString(item);
      o->Post();
    }
  }
  auto master = OpenPeople();
  // Declared after the master and before the detail: the locals are destroyed in reverse, so the
  // detail goes first and no object outlives what it is linked to.
  TDataSource source(nullptr);
  source.SetDataSet(master.get());
  auto detail = NewTable(orders);
  detail->SetIndexName(u"BYPERSON");
  detail->SetMasterSource(&source);
  // The master's ID is matched with PERSON, the first field of the detail's index, so that index
  // has to begin with the linking field.
  detail->SetMasterFields(u"ID");
  detail->Open();
  struct Case {
    int Person;
    std::vector<int> Orders;
  };
  const Case cases[] = {{1, {2}}, {2, {3, 1}}, {3, {}}, {4, {4}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Person);
    // Moving the master is enough: the detail is neither reopened nor told of the move, yet must
    // show the new person's orders, or none for person 3.
    master->Locate(u"ID", c.Person);
    std::vector<int> got;
    for (detail->First(); !detail->GetEOF(); detail->Next()) got.push_back(detail->FieldByName(u"ORDERNO")->GetAsInteger());
    EXPECT_EQ(got, c.Orders);
  }
  // A new detail record takes the master's key.
  master->Locate(u"ID", 3);
  detail->Append();
  detail->FieldByName(u"ITEM")->SetAsString(u"Milch");
  detail->Post();
  // The test wrote only ITEM; PERSON was filled in from the master's current record.
  EXPECT_EQ(detail->FieldByName(u"PERSON")->GetAsInteger(), 3);
  EXPECT_EQ(detail->GetRecordCount(), 1);
  master->Next();
  EXPECT_EQ(detail->GetRecordCount(), 1);  // person 4
  detail->SetMasterSource(nullptr);
}

TEST_P(TableTest, FilterTextAndEventFilter) {
  auto t = OpenPeople();
  struct Case {
    const char16_t* Filter;
    std::vector<int> Expected;
  };
  // A star in a text compared with = stands for any characters, at the end as in 'Ad*' or at the
  // start as in '*er'. A Null date fails a comparison, so Zander (3) gets into the list of BORN
  // only by the test for NULL. An amount of exactly 12 passes >= 12, but Adler (7) is then dropped
  // for living in Köln.
  const Case cases[] = {
      {u"[CITY] = 'Berlin'", {1, 3, 6}},
      {u"NAME = 'Ad*'", {2, 7}},
      {u"[NAME] = '*er'", {1, 2, 3, 5, 7, 8}},
      {u"Upper([NAME]) like '%ER%'", {1, 2, 3, 5, 7, 8}},
      {u"AMOUNT >= 12 and not (CITY = 'Köln')", {2, 6, 8}},
      {u"BORN is NULL or BORN < '1/1/1960'", {3, 8}},
      {u"[BORN] >= '1985/1/1'", {2, 4, 6}},
      {u"CITY = '' or AMOUNT = 0", {5, 8}},
      {u"AMOUNT * 2 > 150 or ID = 1", {1, 2, 6}},
      {u"ID * 9223372036854775807 > 0", {1, 2, 3, 4, 5, 6, 7, 8}},  // past the integers: computed as floats
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Filter));
    t->SetFiltered(false);
    t->SetFilter(c.Filter);
    t->SetFiltered(true);
    EXPECT_EQ(Ids(*t), c.Expected);
    EXPECT_EQ(t->GetRecordCount(), static_cast<int>(c.Expected.size()));
  }
  // The event filter works with the expression.
  t->SetFilter(u"CITY = 'Berlin'");
  // A record must pass both. Of the three in Berlin, with 10.5, 7 and 99, the handler drops Zander
  // (3) with 7. The text is changed and the handler set while the filter is on, and the view has
  // to follow at once.
  t->SetOnFilterRecord([](TDataSet* ds, bool& accept) { accept = ds->FieldByName(u"AMOUNT")->GetAsFloat() > 8; });
  EXPECT_EQ(Ids(*t), (std::vector<int>{1, 6}));
  // The text and the handler both stay set; switching the filter off is enough to bring all eight
  // rows back.
  t->SetFiltered(false);
  EXPECT_EQ(t->GetRecordCount(), 8);
}

// A handler may read any field of any record in any order: each read gives
// that record's own value, never one left from the record before.
TEST_P(TableTest, FilterHandlerReadsEachRecordsOwnValues) {
  auto t = OpenPeople();
  std::map<int, std::pair<String, String>> stored;
  // Read before the handler is set, so these are the values of a plain walk, against which the
  // reads inside the handler are compared.
  for (t->First(); !t->GetEOF(); t->Next())
    stored[Id(*t)] = {t->FieldByName(u"NAME")->GetAsString(), t->FieldByName(u"CITY")->GetAsString()};
  // The handler only collects what differs, and the check comes after the walk.
  std::vector<String> wrong;
  t->SetOnFilterRecord([&](TDataSet* ds, bool& accept) {
    const int id = Id(*ds);
    // Odd records read the city, even ones the name and then the city.
    if (id % 2 == 0 && ds->FieldByName(u"NAME")->GetAsString() != stored[id].first) wrong.push_back(u"NAME");
    if (ds->FieldByName(u"CITY")->GetAsString() != stored[id].second) wrong.push_back(u"CITY");
    // Drops 3 and 6, so that rejected records lie between accepted ones.
    accept = id % 3 != 0;
  });
  t->SetFiltered(true);
  std::vector<int> expected;
  for (const auto& [id, values] : stored)
    if (id % 3 != 0) expected.push_back(id);
  EXPECT_EQ(Ids(*t), expected);
  // The text after << is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(wrong.empty()) << StringToUtf8(wrong.front());
}

// The filter language against the same rows asked of SQLite directly, with
// the dates as the file stores them (ISO text).
TEST_P(TableTest, FiltersAgreeWithSqliteQueriedDirectly) {
  if (GetParam() != "sqlite") GTEST_SKIP() << "the file of the SQLite back end";
  // ISO dates sort as text in the order of time, so SQLite's plain comparison of strings gives the
  // right rows.
  const std::string d1960 = "'1960-01-01'";
  const std::string d1985 = "'1985-01-01'";
  struct Case {
    const char16_t* Filter;
    std::string Where;
  };
  // Each condition says the same in SQLite's own words: the star becomes %, and a date up to
  // 12/31/1999 becomes one before 2000-01-01. Köln is compared as it is stored, because SQLite's
  // own UPPER changes ASCII letters only and would leave the ö small.
  const Case cases[] = {
      {u"NAME = 'Ad*'", "NAME LIKE 'Ad%'"},
      {u"[NAME] = '*er'", "NAME LIKE '%er'"},
      {u"NAME like '%e_er'", "NAME LIKE '%e_er'"},
      {u"Upper(CITY) = 'KÖLN'", "CITY = 'Köln'"},
      {u"CITY <> 'Berlin' and AMOUNT < 50", "CITY <> 'Berlin' AND AMOUNT < 50"},
      {u"not (AMOUNT > 10) or NAME = 'Weber'", "NOT (AMOUNT > 10) OR NAME = 'Weber'"},
      {u"BORN is null", "BORN IS NULL"},
      {u"BORN is not null and BORN < '1/1/1960'", "BORN IS NOT NULL AND BORN < " + d1960},
      {u"BORN >= '1985/1/1' and BORN <= '12/31/1999'", "BORN >= " + d1985 + " AND BORN < '2000-01-01'"},
      {u"AMOUNT + ID >= 60", "AMOUNT + ID >= 60"},
  };
  auto t = OpenPeople();
  sqlite3* db = nullptr;
  // Read only, so the direct queries cannot change the file that the open table is reading.
  ASSERT_EQ(sqlite3_open_v2(FDb->File().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Filter));
    std::vector<int> direct;
    sqlite3_stmt* stmt = nullptr;
    // The table under test has no index set and gives its rows by ID, so the direct query has to
    // sort the same way for the lists to be equal.
    const std::string sql = "SELECT ID FROM " + StringToUtf8(FPeople) + " WHERE " + c.Where + " ORDER BY ID";
    ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql;
    while (sqlite3_step(stmt) == SQLITE_ROW) direct.push_back(sqlite3_column_int(stmt, 0));
    sqlite3_finalize(stmt);
    t->SetFiltered(false);
    t->SetFilter(c.Filter);
    t->SetFiltered(true);
    EXPECT_EQ(Ids(*t), direct);
    // Two empty lists would agree without proving anything, so each filter has to match at least
    // one row.
    EXPECT_FALSE(direct.empty());
  }
  // The statements are finalized before this; sqlite3_close refuses to close a connection that
  // still has one.
  sqlite3_close(db);
}

// A filtered table is read whole and its rows then by key: the keys are the
// row ids whether an integer primary key stands for them or not.
TEST_P(TableTest, FilteredRowsAreFoundByKeyWhateverTheKeyColumn) {
  if (GetParam() != "sqlite") GTEST_SKIP() << "SQLite's row ids";
  const char16_t* const columns[] = {
      u"ID INTEGER PRIMARY KEY, QTY INTEGER",
      u"ID INTEGER PRIMARY KEY DESC, QTY INTEGER",  // no row id of its own
      u"ID INTEGER, QTY INTEGER, PRIMARY KEY (ID, QTY)",
      u"ID INTEGER, QTY INTEGER",
  };
  int n = 0;
  for (const char16_t* c : columns) {
    SCOPED_TRACE(StringToUtf8(c));
    const String name = FDb->Table("KEYS" + std::to_string(++n));
    FDb->Database().Execute(u"CREATE TABLE " + name + u" (" + c + u")");
    // The IDs are inserted out of order, so that they differ from the row ids wherever ID does not
    // stand for them: in the last table ID 20 is the third row, with row id 3. A mix-up of the two
    // would read or write another row.
    FDb->Database().Execute(u"INSERT INTO " + name + u" (ID, QTY) VALUES (30, 1), (10, 5), (20, 7), (40, 9)");
    auto t = NewTable(name);
    t->Open();
    t->SetFilter(u"QTY > 1");
    t->SetFiltered(true);
    std::vector<std::pair<int, int>> rows;
    for (t->First(); !t->GetEOF(); t->Next())
      rows.emplace_back(Id(*t), t->FieldByName(u"QTY")->GetAsInteger());
    // Without an index the order depends on how the table is keyed, and only the set of rows
    // matters here.
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::pair<int, int>>{{10, 5}, {20, 7}, {40, 9}}));
    // An edit reaches the row it was made on.
    ASSERT_TRUE(t->Locate(u"ID", 20, {}));
    t->Edit();
    t->FieldByName(u"QTY")->SetAsInteger(8);
    t->Post();
    t->Close();
    // Read by SQL past the table object and its filter, so the row with ID 30 shows as well and
    // proves to be untouched.
    auto check = FDb->Database().Connection()->Prepare(u"SELECT ID, QTY FROM " + name + u" ORDER BY ID");
    std::vector<std::pair<int, int>> stored;
    while (check->Step()) stored.emplace_back(check->Column(0).Int(), check->Column(1).Int());
    EXPECT_EQ(stored, (std::vector<std::pair<int, int>>{{10, 5}, {20, 8}, {30, 1}, {40, 9}}));
  }
}

TEST_P(TableTest, BadFiltersAreRefusedWithPositionOrName) {
  auto t = OpenPeople();
  // Switched on before there is any text, so each bad filter is given to a dataset that is already
  // filtering.
  t->SetFiltered(true);
  struct Case {
    const char16_t* Filter;
    const char* Expected;  // a part of the message
  };
  // Positions count from 1. In the first text the open quote is the eighth character; a missing
  // bracket or operand is reported one past the end, at 12 for a text of 11 characters. The
  // impossible date is reported at its comparison, the = at 6, and not at the text itself.
  const Case cases[] = {
      {u"NAME = 'Meier", "Position 8"},
      {u"(NAME = 'x'", "Position 12"},
      {u"NAME = ", "Position 8"},
      {u"NAME = 'x' garbage", "Position 12"},
      {u"FOO = 1", "FOO"},
      {u"[NAME = 'x'", "Position 1"},
      {u"BORN = '31/31/2000'", "Position 6"},
      {u"Shout(NAME) = 'X'", "Shout"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Filter));
    try {
      t->SetFilter(c.Filter);
      ADD_FAILURE() << "accepted";
    } catch (const EDatabaseError& e) {
      EXPECT_NE(StringToUtf8(e.Message()).find(c.Expected), std::string::npos) << StringToUtf8(e.Message());
    }
    // A refused text is not kept: the filter stays empty as before and all eight rows stay in
    // view.
    EXPECT_EQ(t->GetFilter(), u"");
    EXPECT_EQ(t->GetRecordCount(), 8);
  }
}

TEST_P(TableTest, WrongNamesAreReportedWithTheName) {
  auto t = NewTable(FPeople);
  // The table is still closed, so the wrong field name is accepted here and reported only by Open.
  t->SetIndexFieldNames(u"NAME;NOSUCH");
  try {
    t->Open();
    ADD_FAILURE() << "opened";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(StringToUtf8(e.Message()).find("NOSUCH"), std::string::npos);
  }
  // The failed open leaves the table closed, so the same object can be corrected and opened, as
  // the next lines do.
  EXPECT_FALSE(t->GetActive());
  t->SetIndexFieldNames(u"");
  t->Open();
  EXPECT_THROW(t->FieldByName(u"NOSUCH"), EDatabaseError);
  // On an open table the wrong index is reported by the assignment itself.
  EXPECT_THROW(t->SetIndexName(u"NOINDEX"), EDatabaseError);
  auto missing = NewTable(u"NO_SUCH_TABLE");
  try {
    missing->Open();
    ADD_FAILURE() << "opened";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), EngineErrorTableNotFound);
    EXPECT_NE(StringToUtf8(e.Message()).find("NO_SUCH_TABLE"), std::string::npos);
  }
}

// The window of a grid of 20 rows over the engine's keyset.
class TWindowLink : public TDataLink {
 public:
  std::vector<int> Scrolls;
  int Changes = 0;
  std::vector<int> Rows() {
    std::vector<int> ids;
    // Fields read the row of the window that is active, so the loop moves the active record
    // through the window. It has to be put back, or the link would go on with the last row as the
    // current one.
    const int saved = GetActiveRecord();
    for (int i = 0; i < GetRecordCount(); ++i) {
      SetActiveRecord(i);
      ids.push_back(GetDataSet()->FieldByName(u"ID")->GetAsInteger());
    }
    SetActiveRecord(saved);
    return ids;
  }

 protected:
  void DataSetChanged() override { ++Changes; }
  void DataSetScrolled(int distance) override { Scrolls.push_back(distance); }
};

TEST_P(TableTest, RecordWindowAsAGridDrivesIt) {
  auto t = OpenPeople();
  // Fills up to 100 rows, five windows of 20, with IDs equal to their record numbers, so a list of
  // IDs shows where the window stands.
  for (int i = 9; i <= 100; ++i) {
    t->Append();
    t->FieldByName(u"NAME")->SetAsString(u"N" + IntToStr(i));
    t->Post();
  }
  t->First();
  TDataSource source(nullptr);
  source.SetDataSet(t.get());
  TWindowLink link;
  link.SetBufferCount(20);
  link.SetDataSource(&source);
  auto range = [](int from, int to) {
    std::vector<int> r;
    for (int i = from; i <= to; ++i) r.push_back(i);
    return r;
  };
  EXPECT_EQ(link.Rows(), range(1, 20));
  for (int i = 0; i < 20; ++i) t->Next();  // by one, past the window's end
  // Nineteen steps move the active row down to the window's last line; the twentieth goes to
  // record 21 and pulls the window along by one.
  EXPECT_EQ(link.Rows(), range(2, 21));
  EXPECT_EQ(link.GetActiveRecord(), 19);
  EXPECT_EQ(link.Scrolls.back(), 1);
  link.Scrolls.clear();
  t->MoveBy(20);  // a page
  EXPECT_EQ(link.Rows(), range(22, 41));
  // From record 21 to 41 the window moves as a whole, told in one scroll of 20 and not in twenty
  // scrolls of one.
  EXPECT_EQ(link.Scrolls, std::vector<int>{20});
  t->Last();
  EXPECT_EQ(link.Rows(), range(81, 100));
  EXPECT_EQ(link.GetActiveRecord(), 19);
  // Insert inside the window: the new record takes the active row's place.
  t->MoveBy(-10);
  t->Insert();
  // The window was already full, so the new row pushes one out instead of making it 21 rows long.
  EXPECT_EQ(link.GetRecordCount(), 20);
  t->FieldByName(u"NAME")->SetAsString(u"New");
  t->Post();
  EXPECT_EQ(Id(*t), 101);
  t->Delete();
  EXPECT_EQ(link.GetRecordCount(), 20);
  // Record 101 was the last, with none after it to move on to, so the delete falls back to the one
  // before.
  EXPECT_EQ(Id(*t), 100);  // without an index rows stay in key order
  EXPECT_EQ(t->GetRecordCount(), 100);
}

// The last argument names each run after its back end, so those names may hold only what
// GoogleTest allows in a test name: letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(BackEnds, TableTest, ::testing::ValuesIn(orv::test::EngineBackEnds()),
                         [](const auto& info) { return info.param; });

}  // namespace

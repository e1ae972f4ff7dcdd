// TkfTable on both back ends of the engine: key search and ranges (the SQL
// server path with ranges in place of seeks), index selection by fields,
// the named variables, the text and event filters with kfFilterField,
// query mode, packing and the picture check before a post.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "keyflow/common/KFIntl.h"
#include "keyflow/common/KFPropAccess.h"
#include "keyflow/common/Kftable.h"
#include "platform/data/DBConsts.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/Forms.h"
#include "platform/win/WinUser.h"
#include "keyflow/common/Kflocate.h"
#include "tests/platform/data/ClientTestSupport.h"
#include "tests/platform/data/EngineTestSupport.h"
#include "tests/support/Services.h"

using orv::test::TTestDatabase;

namespace {

struct TPart {
  const char* Name;
  const char* City;
  int Qty;
  const char* Note;
};

// By CITY;NAME: Meier 1, Weber 6, Zander 3 (Berlin); Adler 2, Becker 5 (Hamburg); Schulz 4 (Köln).
const std::vector<TPart> kParts = {
    {"Meier", "Berlin", 5, "first note of some length"}, {"Adler", "Hamburg", 20, ""},
    {"Zander", "Berlin", 7, "z"},                        {"Schulz", "Köln", 55, ""},
    {"Becker", "Hamburg", 1, ""},                        {"Weber", "Berlin", 31, ""},
};

class KftableTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "mariadb" && !orv::test::HaveMariaDb()) ORV_SKIP_WITHOUT_SERVICE() << "no MariaDB test server";
    FDb = std::make_unique<TTestDatabase>(GetParam());
    FParts = FDb->Table("PARTS");
    TTable t(nullptr);
    t.SetDatabaseName(u"TESTDB");
    t.SetTableName(FParts);
    t.FieldDefs().Add(u"ID", ftAutoInc);
    t.FieldDefs().Add(u"NAME", ftString, 20);
    t.FieldDefs().Add(u"CITY", ftString, 20);
    t.FieldDefs().Add(u"QTY", ftInteger);
    t.FieldDefs().Add(u"NOTE", ftMemo);
    t.IndexDefs().Add(u"BYNAME", u"NAME", {ixCaseInsensitive});
    t.IndexDefs().Add(u"BYCITYNAME", u"CITY;NAME", {});
    t.IndexDefs().Add(u"BYCITYQTY", u"CITY;QTY", {});
    t.IndexDefs().Add(u"BYQTY", u"QTY", {});
    t.CreateTable();
    t.Open();
    for (const TPart& p : kParts) {
      t.Append();
      t.FieldByName(u"NAME")->SetAsString(Utf8ToString(p.Name));
      t.FieldByName(u"CITY")->SetAsString(Utf8ToString(p.City));
      t.FieldByName(u"QTY")->SetAsInteger(p.Qty);
      t.FieldByName(u"NOTE")->SetAsString(Utf8ToString(p.Note));
      t.Post();
    }
    SetModalAnswerer([this](const TModalRequest& r) {
      Messages.push_back(r.Text);
      return IDOK;
    });
  }
  void TearDown() override {
    SetModalAnswerer(nullptr);
    if (kfGlobalIntl()) kfGlobalIntl()->FilterMemoSize = 65536;
  }

  std::unique_ptr<TkfTable> Parts(const String& index = String()) {
    auto t = std::make_unique<TkfTable>(nullptr);
    t->SetName(u"PARTS");
    t->SetDatabaseName(u"TESTDB");
    t->SetTableName(FParts);
    t->SetIndexName(index);
    t->Open();
    return t;
  }
  bool Server() const { return FDb->IsServer(); }

  static std::vector<int> Ids(TDataSet& ds) {
    std::vector<int> ids;
    for (ds.First(); !ds.GetEOF(); ds.Next()) ids.push_back(ds.FieldByName(u"ID")->GetAsInteger());
    return ids;
  }
  static int Id(TDataSet& ds) { return ds.FieldByName(u"ID")->GetAsInteger(); }

  std::unique_ptr<TTestDatabase> FDb;
  String FParts;
  std::vector<String> Messages;
};

TEST_P(KftableTest, FindKeyPositionsOnTheKeyOrStays) {
  struct Case {
    std::vector<TVarRec> Keys;
    bool Found;
    int Id;  // where the table stands afterwards
  };
  const Case cases[] = {
      {{u"Berlin"}, true, 1},
      {{u"Berlin", u"Zander"}, true, 3},
      {{u"Hamburg", u"Becker"}, true, 5},
      {{u"Bonn"}, false, 5},
      {{u"Köln", u"Adler"}, false, 5},
      // The current record is taken as it is when it matches, case aside.
      {{u"hamburg", u"becker"}, true, 5},
  };
  auto t = Parts(u"BYCITYNAME");
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(kfVarRecText(c.Keys.back())));
    EXPECT_EQ(t->kfFindKey(c.Keys), c.Found);
    EXPECT_EQ(Id(*t), c.Id);
  }
  // Through the named variable, as the controls call it.
  EXPECT_TRUE(kfCallFindKey(t.get(), {u"Köln"}));
  EXPECT_EQ(Id(*t), 4);
  EXPECT_EQ(t->GetVariable(u"InFindRecordCount"), Variant(0));
  EXPECT_TRUE(Messages.empty());
  // A table that shows no record has no current record to match an empty key.
  t->SetRange({u"Zzz"}, {u"Zzz"});
  ASSERT_TRUE(t->IsEmpty());
  EXPECT_FALSE(t->kfFindKey({u""}));
}

TEST_P(KftableTest, FindKeyRefusesMoreValuesThanIndexFields) {
  auto t = Parts(u"BYCITYNAME");
  EXPECT_FALSE(t->kfFindKey({u"Berlin", u"Meier", u"x"}));
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0], u"Table PARTS: FindKey has too many lookup values for index BYCITYNAME");
  // Without an index chosen there is nothing to search, and nothing is said; on
  // SQLite the ID is the row id, the unnamed primary index, and is searched.
  t->SetIndexName(String());
  if (Server()) {
    EXPECT_FALSE(t->kfFindKey({u"Berlin"}));
  } else {
    EXPECT_TRUE(t->kfFindKey({u"4"}));
    EXPECT_EQ(Id(*t), 4);
  }
  EXPECT_EQ(Messages.size(), 1u);
}

TEST_P(KftableTest, FindKeyOnAServerUsesRangesWhenAsked) {
  auto t = Parts(u"BYCITYNAME");
  t->SetSyncSQLByRange(true);
  EXPECT_EQ(t->GetVariable(u"ISSQLBASED"), Variant(Server()));
  ASSERT_TRUE(t->kfFindKey({u"Berlin", u"Zander"}));
  EXPECT_EQ(Id(*t), 3);
  if (Server()) {
    // The table shows the rows from the key on, and a search for nothing shows all again.
    EXPECT_EQ(Ids(*t), (std::vector<int>{3, 2, 5, 4}));
    EXPECT_FALSE(t->kfFindKey({u""}));
    EXPECT_EQ(Ids(*t), (std::vector<int>{1, 6, 3, 2, 5, 4}));
    // A lookup link positions on exactly the key.
    t->SetVariable(u"InLookupLink", true);
    EXPECT_TRUE(t->kfFindKey({u"Hamburg"}));
    EXPECT_EQ(Ids(*t), (std::vector<int>{2, 5}));
    EXPECT_FALSE(t->kfFindKey({u"Bonn"}));
    EXPECT_EQ(t->GetRecordCount(), 0);
    EXPECT_FALSE(t->kfFindKey({u""}));
  } else {
    // Local tables seek.
    EXPECT_EQ(t->GetRecordCount(), 6);
  }
}

TEST_P(KftableTest, RangesThroughMethodsAndVariables) {
  auto t = Parts(u"BYCITYNAME");
  // The range start runs to the end of the index.
  t->kfSetRangeStart({u"Hamburg"});
  EXPECT_EQ(Ids(*t), (std::vector<int>{2, 5, 4}));
  t->GetVariableWithParams2(u"SetRange", {u"Berlin"}, {u"Berlin"});
  EXPECT_EQ(Ids(*t), (std::vector<int>{1, 6, 3}));
  t->SetVariable(u"CancelRange", Variant());
  EXPECT_EQ(t->GetRecordCount(), 6);
  // The range buffers filled by name, as the search routines do.
  t->SetVariable(u"SetRangeStart", Variant());
  t->GetIndexField(0)->SetAsString(u"Hamburg");
  t->SetVariable(u"SetRangeEnd", Variant());
  t->GetIndexField(0)->SetAsString(u"Köln");
  t->SetVariable(u"ApplyRange", Variant());
  EXPECT_EQ(Ids(*t), (std::vector<int>{2, 5, 4}));
  // A narrowing search first lets go of the range.
  t->SetNarrowSearch(true);
  EXPECT_TRUE(t->kfFindKey({u"Berlin"}));
  EXPECT_EQ(t->GetRecordCount(), 6);
  // Another table of the same rows sets where the range starts, or the record to go to.
  auto other = Parts(u"BYCITYNAME");
  ASSERT_TRUE(other->FindKey({u"Hamburg", u"Becker"}));
  t->SetVariableObject(u"SyncSQLTable", other.get());
  EXPECT_EQ(Ids(*t), (std::vector<int>{5, 4}));
  t->CancelRange();
  t->SetVariableObject(u"GotoCurrent", other.get());
  EXPECT_EQ(Id(*t), 5);
  // Fast cancelling: reopening on a server, an ordinary cancel elsewhere; the field layout stays.
  t->kfSetRangeStart({u"Köln"});
  t->FieldByName(u"NOTE")->SetVisible(false);
  t->FastCancelRange();
  EXPECT_EQ(t->GetRecordCount(), 6);
  EXPECT_FALSE(t->FieldByName(u"NOTE")->GetVisible());
}

TEST_P(KftableTest, FindNearestSearchesNearest) {
  auto t = Parts(u"BYCITYNAME");
  // No city Bonn: the nearest one after it is Hamburg.
  EXPECT_EQ(t->GetVariableWithParams2(u"FindNearest", {u"Bonn"}, {}), Variant(true));
  EXPECT_EQ(Id(*t), 2);
  // The leading index fields of the current record go before the key.
  t->GetVariableWithParams(u"FINDNEAREST", Variant(std::vector<Variant>{1, u"B"}));
  EXPECT_EQ(Id(*t), 5);
  t->GetVariableWithParams(u"FINDNEAREST", Variant(std::vector<Variant>{0, u"K"}));
  EXPECT_EQ(Id(*t), 4);
  // The incremental search by the named variable: a prefix of the first index field.
  EXPECT_EQ(t->GetVariableWithParams(u"kfFindNearest", Variant(std::vector<Variant>{u"Ham", 0})), Variant(true));
  EXPECT_EQ(Id(*t), 2);
  EXPECT_EQ(t->GetVariableWithParams(u"KFFINDNEAREST", Variant(std::vector<Variant>{u"Bec", 1})), Variant(true));
  EXPECT_EQ(Id(*t), 5);
  t->GetVariableWithParams(u"FINDNEAREST", Variant(std::vector<Variant>{0, u"K"}));

  EXPECT_EQ(t->GetVariableWithParams2(u"FindKey", {u"Bonn"}, {}), Variant(false));
  EXPECT_EQ(Id(*t), 4);
}

// A table another program made, its index ignoring case as the back end
// does (MariaDB's utf8mb4_general_ci, SQLite's NOCASE): a prefix in any case
// and script finds the row the back end's own ordered search finds.
TEST_P(KftableTest, ASearchOnAnIndexIgnoringCaseFindsWhatTheBackEndFinds) {
  const String table = FDb->Table("NAMES");
  const std::string name = StringToUtf8(table);
  const std::string index = name + "_BYNAME";
  const std::string rows =
      "(1,'Adler'),(2,'Meier'),(3,'Łódź'),(4,'Ärger'),(5,'Москва'),(6,'Zander'),(7,'ΣΟΦΊΑ'),(8,'東京'),(9,'meiko')";
  if (Server()) {
    orv::test::RunClient(*FDb, "CREATE TABLE " + name + " (ID INTEGER PRIMARY KEY, NAME VARCHAR(40)) CHARACTER SET utf8mb4"
                               " COLLATE utf8mb4_general_ci; CREATE INDEX " + index + " ON " + name + " (NAME);"
                               "INSERT INTO " + name + " VALUES " + rows + ";");
  } else {
    orv::test::RunClient(*FDb, "CREATE TABLE " + name + " (ID INTEGER PRIMARY KEY, NAME VARCHAR(40));"
                               "CREATE INDEX " + index + " ON " + name + " (NAME COLLATE NOCASE);"
                               "INSERT INTO " + name + " VALUES " + rows + ";");
  }
  auto t = std::make_unique<TkfTable>(nullptr);
  t->SetDatabaseName(u"TESTDB");
  t->SetTableName(table);
  t->SetIndexName(Utf8ToString(index));
  t->Open();
  struct Case {
    const char* Key;
    const char* Forms;  // the cases a name beginning with the key takes here
  };
  const Case cases[] = {{"mei", "'mei','Mei','MEI'"}, {"łó", "'łó','Łó','ŁÓ','łÓ'"}, {"är", "'är','Är','ÄR'"},
                        {"МОС", "'мос','Мос','МОС'"}, {"σοφ", "'ΣΟΦ','σοφ','Σοφ'"}, {"東", "'東'"}, {"ZAN", "'Zan'"}};
  for (const Case& c : cases) {
    const String key = Utf8ToString(c.Key);
    const std::string length = std::to_string(key.size());
    // The first name in the back end's own order that begins with the key.
    const std::string where = Server() ? "NAME LIKE '" + std::string(c.Key) + "%'"
                                       : "substr(NAME, 1, " + length + ") IN (" + c.Forms + ")";
    const std::string expected = orv::test::RunClient(
        *FDb, "SELECT ID FROM " + name + " WHERE " + where + " ORDER BY NAME" +
                  (Server() ? "" : " COLLATE NOCASE") + ", ID LIMIT 1;");
    SCOPED_TRACE(std::string(c.Key) + " -> " + expected);
    ASSERT_FALSE(expected.empty());
    for (const bool fromBeginning : {true, false}) {
      t->First();
      EXPECT_TRUE(kfLocateRecord(fromBeginning, t.get(), u"NAME", key, mtPartialMatchStart, false, false))
          << fromBeginning;
      EXPECT_EQ(std::to_string(Id(*t)), expected) << fromBeginning;
    }
  }
  EXPECT_TRUE(Messages.empty());
}

TEST_P(KftableTest, SetToIndexContainingFieldChoosesAnIndexByItsFields) {
  auto t = Parts(u"BYCITYNAME");
  EXPECT_TRUE(t->SetToIndexContainingField(u"city"));
  EXPECT_EQ(t->GetIndexName(), u"BYCITYNAME");
  EXPECT_TRUE(t->SetToIndexContainingField(u"NAME"));
  EXPECT_EQ(t->GetIndexName(), u"BYNAME");
  EXPECT_EQ(Ids(*t), (std::vector<int>{2, 5, 1, 4, 6, 3}));
  EXPECT_FALSE(t->SetToIndexContainingField(u"NOTE"));
  EXPECT_EQ(t->GetIndexName(), u"BYNAME");
  t->SetIndexFieldName(u"QTY");
  EXPECT_EQ(t->GetIndexName(), u"BYQTY");
  EXPECT_EQ(t->GetIndexFieldName(), u"QTY");

  // A detail table's index begins with its link to the master.
  auto master = Parts(u"BYCITYNAME");
  TDataSource source(nullptr);
  source.SetDataSet(master.get());
  auto detail = Parts(u"BYCITYNAME");
  detail->SetMasterSource(&source);
  detail->SetMasterFields(u"CITY");
  master->First();
  EXPECT_EQ(Ids(*detail), (std::vector<int>{1, 6, 3}));
  EXPECT_TRUE(detail->SetToIndexContainingField(u"QTY"));
  EXPECT_EQ(detail->GetIndexName(), u"BYCITYQTY");
  EXPECT_EQ(Ids(*detail), (std::vector<int>{1, 3, 6}));
  detail->SetMasterSource(nullptr);
}

TEST_P(KftableTest, OnFilterSeesEachRecordThroughFilterField) {
  auto t = Parts(u"BYQTY");
  t->SetOnFilter([](TkfTable* table, bool& accept) { accept = table->kfFilterField(u"QTY")->GetAsInteger() > 6; });
  EXPECT_EQ(Ids(*t), (std::vector<int>{3, 2, 6, 4}));
  EXPECT_FALSE(t->IsSequenced());
  // Turning the event off through its options shows every record again.
  t->SetOnFilterOptions({ofoShowHourGlass});
  EXPECT_EQ(t->GetRecordCount(), 6);
  t->SetOnFilterOptions({ofoEnabled, ofoShowHourGlass});
  EXPECT_EQ(t->GetRecordCount(), 4);
  // Within a range, and with the range's index ordering the rows.
  t->SetIndexName(u"BYCITYNAME");
  t->kfSetRangeStart({u"Hamburg"});
  EXPECT_EQ(Ids(*t), (std::vector<int>{2, 4}));
  t->CancelRange();
  t->SetOnFilter(nullptr);
  EXPECT_EQ(t->GetRecordCount(), 6);
  EXPECT_TRUE(t->IsSequenced());

  // A missing field is an error with its name.
  try {
    t->SetOnFilter([](TkfTable* table, bool&) { table->kfFilterField(u"NOPE"); });
    ADD_FAILURE() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), u"Das Feld 'NOPE' wurde nicht gefunden");
  }

  // A field freed after it was asked for is not read through what was found before.
  auto u = Parts();
  EXPECT_FALSE(u->kfFilterField(u"QTY")->IsNull());
  delete u->FieldByName(u"QTY");
  EXPECT_THROW(u->kfFilterField(u"QTY"), EDatabaseError);
}

// Escape stops the event filter: it is looked for on every hundredth call,
// and only an Escape leaves the queue.
TEST_P(KftableTest, EscapeCancelsTheFilterEvent) {
  if (Server()) GTEST_SKIP() << "one back end shows it";
  FDb->Database().Execute(u"WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 244) "
                          u"INSERT INTO " + FParts + u" (QTY) SELECT 1000 + I FROM N");
  auto t = Parts();
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  int calls = 0, escapes = 0;
  t->OnFilterEscape = [&](TDataSet*) { ++escapes; };
  t->SetOnFilterOptions({ofoEnabled, ofoCancelOnEscape});
  // Another key stays queued and the filter runs to its end.
  PostThreadMessage(GetCurrentThreadId(), WM_KEYDOWN, 'A', 0);
  t->SetOnFilter([&](TkfTable*, bool& accept) {
    ++calls;
    accept = false;
  });
  EXPECT_EQ(calls, 250);
  EXPECT_EQ(t->GetRecordCount(), 0);
  EXPECT_EQ(escapes, 0);
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>('A'));
  // Escape ends it at the next hundredth call: the records after it are all shown.
  PostThreadMessage(GetCurrentThreadId(), WM_KEYDOWN, VK_ESCAPE, 0);
  calls = 0;
  t->Refresh();
  EXPECT_EQ(calls, 50);
  EXPECT_EQ(escapes, 1);
  EXPECT_FALSE(t->GetOnFilterOptions().Contains(ofoEnabled));
  EXPECT_EQ(t->GetRecordCount(), 200);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE));
}

TEST_P(KftableTest, FilterFieldReadsMemosWithinTheBuffer) {
  ASSERT_NE(kfGlobalIntl(), nullptr);
  auto t = Parts(u"BYQTY");
  std::vector<String> notes;
  t->SetOnFilter([&](TkfTable* table, bool&) {
    TParam* p = table->kfFilterField(u"NOTE");
    EXPECT_EQ(p->GetDataType(), ftString);
    notes.push_back(p->GetAsString());
  });
  // A buffer of 8 bytes holds 7 characters and the end of the text.
  kfGlobalIntl()->FilterMemoSize = 8;
  notes.clear();
  t->Refresh();
  EXPECT_NE(std::find(notes.begin(), notes.end(), String(u"first n")), notes.end());
  EXPECT_NE(std::find(notes.begin(), notes.end(), String(u"z")), notes.end());
  kfGlobalIntl()->FilterMemoSize = 1;
  notes.clear();
  t->Refresh();
  EXPECT_NE(std::find(notes.begin(), notes.end(), String()), notes.end());
}

TEST_P(KftableTest, TextFilterLinesAndSetFilter) {
  auto t = Parts();
  TStringList lines;
  lines.Add(u"A > 1");
  lines.Add(u"   ");
  lines.Add(u"B = 2\t");
  t->GetkfFilter()->Assign(&lines);
  EXPECT_EQ(t->FilterString(), u"A > 1 AND (B = 2)");
  EXPECT_FALSE(t->IsSequenced());
  t->GetkfFilter()->Clear();
  // An empty filter removes any filter and leaves one empty line.
  EXPECT_TRUE(t->setFilter(String()));
  ASSERT_EQ(t->GetkfFilter()->GetCount(), 1);
  EXPECT_EQ(t->GetkfFilter()->Get(0), u"");
  EXPECT_EQ(t->GetRecordCount(), 6);

  // A text filter on the open table, and one that fails: the one before stays, text and all.
  EXPECT_TRUE(t->setFilter(u"CITY = \"Berlin\""));
  EXPECT_EQ(Ids(*t), (std::vector<int>{1, 3, 6}));
  lines.Clear();
  lines.Add(u"CITY = Berlin AND QTY > 5");
  t->SetkfFilter(&lines);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages.back(), u"Fail to set filter");
  EXPECT_EQ(t->GetkfFilter()->Get(0), u"CITY = \"Berlin\"");
  EXPECT_EQ(Ids(*t), (std::vector<int>{1, 3, 6}));
  EXPECT_FALSE(t->setFilter(u"CITY = \"Berlin\" )"));
  EXPECT_EQ(Messages.back(), u"Fail to set filter");
  EXPECT_EQ(t->GetRecordCount(), 3);
  lines.Clear();
  lines.Add(u"CITY = \"Berlin\"");
  lines.Add(u"QTY > 6");
  t->SetkfFilter(&lines);
  EXPECT_EQ(Ids(*t), (std::vector<int>{3, 6}));
  // The filter goes on when the table opens; one that does not parse leaves it unfiltered.
  t->Close();
  t->Open();
  EXPECT_EQ(Ids(*t), (std::vector<int>{3, 6}));
  t->Close();
  lines.Clear();
  lines.Add(u"CITY =");
  t->SetkfFilter(&lines);
  const size_t said = Messages.size();
  t->Open();
  EXPECT_EQ(t->GetRecordCount(), 6);
  EXPECT_EQ(Messages.size(), said);
}

TEST_P(KftableTest, QueryModeRunsTheQueryInPlaceOfTheTable) {
  auto t = std::make_unique<TkfTable>(nullptr);
  t->SetDatabaseName(u"TESTDB");
  t->SetTableName(FParts);
  t->SetIndexName(u"BYNAME");
  TStringList query;
  query.Add(u"select NAME, QTY from " + FParts);
  query.Add(u"where QTY > 6 order by QTY");
  t->SetQuery(&query);
  EXPECT_EQ(t->GetTableName(), u"");
  EXPECT_EQ(t->GetIndexName(), u"");
  EXPECT_EQ(t->GetVariable(u"IsQueryTable"), Variant(true));
  t->Open();
  std::vector<String> names;
  for (t->First(); !t->GetEOF(); t->Next()) names.push_back(t->FieldByName(u"NAME")->GetAsString());
  EXPECT_EQ(names, (std::vector<String>{u"Zander", u"Adler", u"Weber", u"Schulz"}));
  EXPECT_FALSE(t->SetToIndexContainingField(u"NAME"));
  t->Close();

  // A QBE query is read as one: its checked fields, sorted, without duplicates.
  query.Clear();
  query.Add(u"Query");
  query.Add(u"");
  query.Add(FParts + u" | NAME  | QTY |");
  query.Add(u"      | Check | > 6 |");
  query.Add(u"");
  query.Add(u"EndQuery");
  t->SetQuery(&query);
  t->Open();
  names.clear();
  for (t->First(); !t->GetEOF(); t->Next()) names.push_back(t->FieldByName(u"NAME")->GetAsString());
  EXPECT_EQ(names, (std::vector<String>{u"Adler", u"Schulz", u"Weber", u"Zander"}));
  t->Close();
  // One it cannot read raises the engine's error with the translator's line
  // and reason, or the back end's message, and the table stays closed.
  const struct {
    std::vector<String> Lines;
    const char16_t* Said;
  } refused[] = {
      {{u"Query", FParts + u" | NAME |"}, u"\"EndQuery\" fehlt"},
      {{u"Query", u"", FParts + u" | NAME  | QTY |", u"      | Check | 5 or |", u"EndQuery"}, u"QBE-Abfrage, Zeile 4: "},
      {{u"Query", u"", FParts + u" | NAME  | QTY |", u"      | Check | > today + |", u"EndQuery"},
       u"QBE-Abfrage, Zeile 4: "},
      {{u"selekt NAME from " + FParts}, u"selekt"},
  };
  for (const auto& r : refused) {
    query.Clear();
    for (const String& line : r.Lines) query.Add(line);
    t->SetQuery(&query);
    try {
      t->Open();
      ADD_FAILURE() << "opened";
    } catch (const EDBEngineError& e) {
      EXPECT_NE(e.Message().find(r.Said), String::npos) << StringToUtf8(e.Message());
    }
    EXPECT_FALSE(t->GetActive());
  }
  // Naming a table ends query mode.
  t->SetTableName(FParts);
  EXPECT_EQ(t->GetQuery()->GetCount(), 0);
  t->Open();
  EXPECT_EQ(t->GetRecordCount(), 6);
}

TEST_P(KftableTest, PictureMasksAreCheckedBeforeAPost) {
  auto t = Parts();
  t->GetPictureMasks()->Add(u"QTY\t###\tF\tT");
  TField* invalid = nullptr;
  t->OnInvalidValue = [&](TDataSet*, TField* field) { invalid = field; };
  t->First();
  t->Edit();
  t->FieldByName(u"QTY")->SetAsInteger(5);
  try {
    t->Post();
    ADD_FAILURE() << "posted";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), u"Invalid characters. Field : QTY");
  }
  EXPECT_EQ(invalid, t->FieldByName(u"QTY"));
  EXPECT_EQ(t->GetState(), dsEdit);
  t->FieldByName(u"QTY")->SetAsInteger(123);
  t->Post();
  t->Edit();
  t->FieldByName(u"QTY")->SetAsInteger(9);
  t->SetValidateWithMask(false);
  t->Post();
  EXPECT_EQ(t->FieldByName(u"QTY")->GetAsInteger(), 9);
}

TEST_P(KftableTest, PackRewritesParadoxAndDBaseTablesAndRestoresTheState) {
  if (Server()) GTEST_SKIP() << "the server keeps its own files";
  for (const char16_t* suffix : {u".db", u".DBF"}) {
    const String name = FParts + suffix;
    FDb->Database().Execute(u"CREATE TABLE \"" + name + u"\" AS SELECT * FROM " + FParts);
    TkfTable t(nullptr);
    t.SetDatabaseName(u"TESTDB");
    t.SetTableName(name);
    t.Open();
    t.Last();
    t.Delete();
    String status = u"x";
    EXPECT_TRUE(t.Pack(status)) << StringToUtf8(status);
    EXPECT_EQ(status, u"");
    EXPECT_TRUE(t.GetActive());
    EXPECT_FALSE(t.GetExclusive());
    EXPECT_EQ(t.GetRecordCount(), 5);
    t.Close();
    FDb->Database().Execute(u"DROP TABLE \"" + name + u"\"");
  }
}

INSTANTIATE_TEST_SUITE_P(BackEnds, KftableTest, ::testing::ValuesIn(orv::test::EngineBackEnds()),
                         [](const auto& info) { return info.param; });

// --- what needs no database

TEST(Kftable, FieldsToIndexPrefersExactMatchesAndFieldBoundaries) {
  TkfTable t(nullptr);
  t.SetTableName(u"T");
  t.IndexDefs().AddDefinition(u"AB_CI", u"A;B", {ixCaseInsensitive});
  t.IndexDefs().AddDefinition(u"A_CS", u"A", {});
  t.IndexDefs().AddDefinition(u"ABC", u"AB;C", {});
  struct Case {
    const char16_t* Fields;
    const char16_t* Index;
  };
  const Case cases[] = {{u"A", u"A_CS"}, {u"a;b", u"AB_CI"}, {u"C", u"?"}, {u"AB", u"ABC"}, {u"A;B;C", u"?"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Fields));
    EXPECT_EQ(t.FieldsToIndex(c.Fields), c.Index);
  }
  EXPECT_EQ(t.FieldstoIndexWithCase(u"A", false), u"AB_CI");
  EXPECT_EQ(t.FieldstoIndexWithCase(u"A", true), u"A_CS");
  EXPECT_EQ(t.IndexToFields(u"ABC"), u"AB;C");
  EXPECT_EQ(t.IndexToFields(u"NONE"), u"");
  // AB;C begins with the text A but not with the field A.
  TkfTable only(nullptr);
  only.SetTableName(u"T");
  only.IndexDefs().AddDefinition(u"ABC", u"AB;C", {});
  EXPECT_EQ(only.FieldsToIndex(u"A"), u"?");
  // The unnamed primary index (a row-id key) is found: its empty name is the primary index.
  TkfTable keyed(nullptr);
  keyed.SetTableName(u"T");
  keyed.IndexDefs().AddDefinition(u"", u"ID", {ixPrimary, ixUnique});
  keyed.IndexDefs().AddDefinition(u"BY_NAME", u"NAME", {ixCaseInsensitive});
  EXPECT_EQ(keyed.FieldsToIndex(u"ID"), u"");
  EXPECT_EQ(keyed.FieldstoIndexWithCase(u"ID", true), u"");
  EXPECT_EQ(keyed.FieldsToIndex(u"NAME"), u"BY_NAME");
}

TEST(Kftable, TableKindComesFromTypeOrName) {
  struct Case {
    const char16_t* Name;
    TTableType Type;
    bool Paradox, DBase;
  };
  const Case cases[] = {
      {u"parts.db", ttDefault, true, false},  {u"parts.dbx", ttDefault, false, false},
      {u"PARTS.DBF", ttDefault, false, true}, {u"parts", ttParadox, true, false},
      {u"parts.db", ttASCII, false, false},   {u"parts", ttDBase, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Name));
    TkfTable t(nullptr);
    t.SetTableName(c.Name);
    t.SetTableType(c.Type);
    EXPECT_EQ(t.IsParadoxTable(), c.Paradox);
    EXPECT_EQ(t.IsDBaseTable(), c.DBase);
    EXPECT_EQ(kfGetVariable(&t, u"isParadoxTable"), Variant(c.Paradox));
  }
  TkfTable ascii(nullptr);
  ascii.SetTableName(u"parts.txt");
  ascii.SetTableType(ttASCII);
  String status = u"x";
  EXPECT_FALSE(ascii.Pack(status));
  EXPECT_EQ(status, u"Invalid table type for packing.");
  EXPECT_FALSE(ascii.GetActive());
}

TEST(Kftable, NamedVariablesAnswerInAnyCase) {
  TkfTable t(nullptr);
  t.SetTableName(u"T");
  EXPECT_EQ(kfGetVariable(&t, u"isParadoxTable"), Variant(false));
  EXPECT_EQ(kfGetVariable(&t, u"NarrowSearchUpperChar"), Variant(255));
  EXPECT_TRUE(kfGetVariable(&t, u"NoSuchThing").IsEmpty());
  EXPECT_TRUE(t.GetVariableWithParams(u"NoSuchThing", 1).IsEmpty());
  EXPECT_EQ(t.GetVariableObject(u"nothing", 0), nullptr);
  EXPECT_EQ(kfGetLookupTables(&t), t.GetLookupTables());
  kfSetVariable(&t, u"InFindRecordCount_Inc", Variant());
  kfSetVariable(&t, u"INFINDRECORDCOUNT_INC", Variant());
  kfSetVariable(&t, u"infindrecordcount_dec", Variant());
  EXPECT_EQ(kfGetVariable(&t, u"InFindRecordCount"), Variant(1));
  kfSetVariable(&t, u"CalcLookupLinks", u"A;B");
  kfSetVariable(&t, u"UpToDate", true);
  EXPECT_EQ(kfGetVariable(&t, u"calclookuplinks"), Variant(u"A;B"));
  EXPECT_EQ(kfGetVariable(&t, u"UPTODATE"), Variant(true));
  // Objects of the wrong class are refused, as is an index field that is not there.
  TComponent other(nullptr);
  EXPECT_THROW(t.SetVariableObject(u"SyncSQLTable", &other), EInvalidCast);
  EXPECT_THROW(t.GetVariableObject(u"IndexFields", 0), EDatabaseError);
}

TEST(Kftable, DependentFlagsAndOnDestroyTellTheTableIsGone) {
  bool gone = false, kept = false, destroyed = false;
  {
    TkfTable t(nullptr);
    t.AddDependentTablePtr(&gone);
    t.AddDependentTablePtr(&kept);
    t.RemoveDependentTablePtr(&kept);
    t.OnDestroy = [&](TObject*) { destroyed = true; };
  }
  EXPECT_TRUE(gone);
  EXPECT_FALSE(kept);
  EXPECT_TRUE(destroyed);
}

}  // namespace

// TDataSet over the in-memory back end: navigation, editing, bookmarks,
// Locate, filtering, calculated and lookup fields, blob streams and the
// errors of bad input.
#include "platform/data/MemoryDataSet.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/data/DBConsts.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtilsFormat.h"
#include "tests/platform/data/DataTestSupport.h"

using orv::test::AddRow;
using orv::test::CurrentId;
using orv::test::MakeNumbered;
using orv::test::MakePeople;

namespace {

// Drives an in-memory data set through its public interface and compares position, state, contents
// and error messages with literal expectations. Many of the tests are tables of cases: a row holds
// a lambda or arguments, and the loop builds a fresh data set for it, so no row sees another's
// changes. MakeNumbered gives records whose IDs count from 1, so an ID doubles as the record
// number while the order is untouched; MakePeople takes its rows from the test. Walking the
// records with First and Next moves the cursor, so the current record has to be checked before
// such a walk.
struct NavCase {
  const char* name;
  int records;
  std::function<void(TDataSet&)> act;
  int id;  // 0: no current record
  bool bof, eof;
};

TEST(MemoryDataSet, Navigation) {
  // The flags tell how the cursor got where it is, not just where it stands: with one record, Next
  // stays on ID 1 but clears BOF and sets EOF. Moves stop at the ends, so MoveBy(10) from record 1
  // of 5 ends on 5 with EOF set.
  const NavCase cases[] = {
      {"open", 5, [](TDataSet&) {}, 1, true, false},
      {"next", 5, [](TDataSet& d) { d.Next(); }, 2, false, false},
      {"prior at first", 5, [](TDataSet& d) { d.Prior(); }, 1, true, false},
      {"last", 5, [](TDataSet& d) { d.Last(); }, 5, false, true},
      {"next after last", 5, [](TDataSet& d) { d.Last(); d.Next(); }, 5, false, true},
      {"prior after last", 5, [](TDataSet& d) { d.Last(); d.Prior(); }, 4, false, false},
      {"move by 3", 5, [](TDataSet& d) { d.MoveBy(3); }, 4, false, false},
      {"move past the end", 5, [](TDataSet& d) { d.MoveBy(10); }, 5, false, true},
      {"move back past the start", 5, [](TDataSet& d) { d.Last(); d.MoveBy(-10); }, 1, true, false},
      {"set RecNo", 5, [](TDataSet& d) { d.SetRecNo(3); }, 3, false, false},
      {"one record, next", 1, [](TDataSet& d) { d.Next(); }, 1, false, true},
      {"empty", 0, [](TDataSet&) {}, 0, true, true},
      {"empty, last", 0, [](TDataSet& d) { d.Last(); }, 0, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto ds = MakeNumbered(c.records);
    c.act(*ds);
    // With no current record there is no ID to read, so this compares 0 with 0; the emptiness
    // itself is checked by the record number and IsEmpty below.
    EXPECT_EQ(c.id == 0 ? 0 : CurrentId(*ds), c.id);
    EXPECT_EQ(ds->GetBOF(), c.bof);
    EXPECT_EQ(ds->GetEOF(), c.eof);
    EXPECT_EQ(ds->GetRecordCount(), c.records);
    // Record numbers count from 1, and -1 stands for no current record.
    EXPECT_EQ(ds->GetRecNo(), c.id == 0 ? -1 : c.id);
    EXPECT_EQ(ds->IsEmpty(), c.records == 0);
  }
}

TEST(MemoryDataSet, MoveByAnswersTheRecordsMoved) {
  auto ds = MakeNumbered(5);
  EXPECT_EQ(ds->MoveBy(3), 3);
  // From record 4 only one step is left, so the answer is 1, not 5; from record 5 the next call
  // gets back to record 1 and answers -4.
  EXPECT_EQ(ds->MoveBy(5), 1);
  EXPECT_EQ(ds->MoveBy(-10), -4);
}

struct EditCase {
  const char* name;
  std::function<void(TDataSet&)> act;
  std::vector<int> ids;  // the IDs in order afterwards
  // The ID right after the action, taken before the walk that collects the IDs moves the cursor.
  int current;
};

TEST(MemoryDataSet, Editing) {
  // Insert puts the new record before the current one, and its cancel returns there (ID 2); Append
  // goes to the end, so its cancel leaves ID 3 current. Delete moves on to the following record,
  // or back to the previous one if it removed the last. In an insert, Delete only drops the new
  // record.
  const EditCase cases[] = {
      {"edit and post",
       [](TDataSet& d) { d.Next(); d.Edit(); d.FieldByName(u"ID")->SetAsInteger(20); d.Post(); }, {1, 20, 3}, 20},
      {"edit and cancel",
       [](TDataSet& d) { d.Edit(); d.FieldByName(u"ID")->SetAsInteger(20); d.Cancel(); }, {1, 2, 3}, 1},
      {"insert before the current record",
       [](TDataSet& d) { d.Next(); d.Insert(); d.FieldByName(u"ID")->SetAsInteger(9); d.Post(); }, {1, 9, 2, 3}, 9},
      {"append",
       [](TDataSet& d) { d.Append(); d.FieldByName(u"ID")->SetAsInteger(9); d.Post(); }, {1, 2, 3, 9}, 9},
      {"insert cancelled",
       [](TDataSet& d) { d.Next(); d.Insert(); d.FieldByName(u"ID")->SetAsInteger(9); d.Cancel(); }, {1, 2, 3}, 2},
      {"append cancelled", [](TDataSet& d) { d.Append(); d.Cancel(); }, {1, 2, 3}, 3},
      {"delete the middle one", [](TDataSet& d) { d.Next(); d.Delete(); }, {1, 3}, 3},
      {"delete the last one", [](TDataSet& d) { d.Last(); d.Delete(); }, {1, 2}, 2},
      {"delete while inserting cancels", [](TDataSet& d) { d.Insert(); d.Delete(); }, {1, 2, 3}, 1},
      {"moving posts a changed record",
       [](TDataSet& d) { d.Edit(); d.FieldByName(u"ID")->SetAsInteger(7); d.Next(); }, {7, 2, 3}, 2},
      {"moving cancels an unchanged insert", [](TDataSet& d) { d.Insert(); d.Last(); }, {1, 2, 3}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto ds = MakeNumbered(3);
    c.act(*ds);
    // This also covers the rows that call neither Post nor Cancel: the move or the Delete must
    // have ended the edit by itself.
    EXPECT_EQ(ds->GetState(), dsBrowse);
    EXPECT_EQ(CurrentId(*ds), c.current);
    std::vector<int> ids;
    for (ds->First(); !ds->GetEOF(); ds->Next()) ids.push_back(CurrentId(*ds));
    EXPECT_EQ(ids, c.ids);
  }
}

TEST(MemoryDataSet, EditingAnEmptyDataSetInserts) {
  auto ds = MakeNumbered(0);
  // There is no record to edit, so the call starts an insert, and the post takes the count from 0
  // to 1.
  ds->Edit();
  EXPECT_EQ(ds->GetState(), dsInsert);
  ds->FieldByName(u"ID")->SetAsInteger(1);
  ds->Post();
  EXPECT_EQ(ds->GetRecordCount(), 1);
}

TEST(MemoryDataSet, EventsAroundPostRunInOrder) {
  auto ds = MakeNumbered(2);
  std::vector<std::string> log;
  // The returned handler copies the pointer, as the parameter is gone once note returns; the text
  // it points to is a literal and stays valid. The log is held by reference, so all handlers write
  // to the same one.
  auto note = [&](const char* what) { return [&log, what](TDataSet*) { log.push_back(what); }; };
  ds->BeforeEdit = note("BeforeEdit");
  ds->AfterEdit = note("AfterEdit");
  ds->BeforePost = note("BeforePost");
  ds->AfterPost = note("AfterPost");
  ds->BeforeInsert = note("BeforeInsert");
  // This handler makes no log entry; its effect shows in the ID of 50 read during the insert.
  ds->OnNewRecord = [](TDataSet* d) { d->FieldByName(u"ID")->SetAsInteger(50); };
  ds->AfterInsert = note("AfterInsert");
  ds->Edit();
  ds->Post();
  ds->Insert();
  EXPECT_EQ(CurrentId(*ds), 50);
  EXPECT_FALSE(ds->GetModified());  // values OnNewRecord sets are not a change
  ds->Cancel();
  // The edit changed nothing, yet its Post still runs both post events. The cancelled insert adds
  // only its two insert entries.
  EXPECT_EQ(log, (std::vector<std::string>{"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost", "BeforeInsert",
                                           "AfterInsert"}));
}

struct BadCase {
  const char* name;
  std::function<void(TDataSet&)> act;
  // Compared in full, so a change to the wording of a message must be made here too.
  String message;
};

TEST(MemoryDataSet, BadInputRaisesAndLeavesTheDataAlone) {
  // NAME holds 20 characters, so 21 are one too many. For the required field, NAME is filled so
  // that only the missing ID can stop the post.
  const BadCase cases[] = {
      {"unknown field", [](TDataSet& d) { d.FieldByName(u"NOPE"); }, u"Das Feld 'NOPE' wurde nicht gefunden"},
      {"required field empty", [](TDataSet& d) { d.Append(); d.FieldByName(u"NAME")->SetAsString(u"x"); d.Post(); },
       u"Das Feld 'ID' muss einen Wert haben"},
      {"text for an integer", [](TDataSet& d) { d.Edit(); d.FieldByName(u"ID")->SetAsString(u"zwölf"); },
       u"'zwölf' ist kein gültiger Wert für das Feld 'ID'"},
      {"text too long", [](TDataSet& d) { d.Edit(); d.FieldByName(u"NAME")->SetAsString(String(21, u'x')); },
       u"Der Wert ist zu lang für das Feld 'NAME' (höchstens 20 Zeichen)"},
      {"writing in browse mode", [](TDataSet& d) { d.FieldByName(u"ID")->SetAsInteger(3); }, SNotEditing},
      {"locate on an unknown field", [](TDataSet& d) { d.Locate(u"ID;NOPE", std::vector<TDataValue>{1, 2}); },
       u"Das Feld 'NOPE' wurde nicht gefunden"},
      {"stale bookmark", [](TDataSet& d) { auto b = d.GetBookmark(); d.Delete(); d.GotoBookmark(b); }, SInvalidBookmark},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto ds = MakeNumbered(3);
    try {
      c.act(*ds);
      // Reached only if the action did not raise. An exception of another type is not caught here
      // and fails the test.
      ADD_FAILURE() << "no exception";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    // Ends an edit the error left open. Without it First would try to post the changed record, and
    // the row with the empty ID would raise again, outside the try block.
    ds->Cancel();
    int count = 0;
    for (ds->First(); !ds->GetEOF(); ds->Next()) {
      ++count;
      EXPECT_FALSE(ds->FieldByName(u"ID")->IsNull());
    }
    // Compared with the data set's own count rather than 3, since the stale bookmark row really
    // deletes a record and leaves 2.
    EXPECT_EQ(count, ds->GetRecordCount());
  }
}

TEST(MemoryDataSet, ARefusedPostKeepsTheRecordInEditMode) {
  auto ds = MakeNumbered(2);
  ds->Edit();
  // ID is a required field, so emptying it makes the post fail.
  ds->FieldByName(u"ID")->Clear();
  EXPECT_THROW(ds->Post(), EDatabaseError);
  // The edit survives the refusal, so the value can still be corrected or, as here, given up,
  // which brings back ID 1.
  EXPECT_EQ(ds->GetState(), dsEdit);
  ds->Cancel();
  EXPECT_EQ(CurrentId(*ds), 1);
}

TEST(MemoryDataSet, ReadOnlyRefusesChanges) {
  auto ds = MakeNumbered(2);
  // Set while the data set is open, and in force for the very next call.
  ds->SetReadOnly(true);
  EXPECT_FALSE(ds->GetCanModify());
  EXPECT_THROW(ds->Edit(), EDatabaseError);
  EXPECT_THROW(ds->Append(), EDatabaseError);
  EXPECT_THROW(ds->Delete(), EDatabaseError);
  EXPECT_EQ(ds->GetRecordCount(), 2);
}

TEST(MemoryDataSet, Bookmarks) {
  auto ds = MakeNumbered(10);
  // Six steps on from record 1 is record 7.
  ds->MoveBy(6);
  const TBookmark seven = ds->GetBookmark();
  ds->First();
  const TBookmark one = ds->GetBookmark();
  EXPECT_TRUE(ds->BookmarkValid(seven));
  // A bookmark no record gave out is answered with false, not with an exception.
  EXPECT_FALSE(ds->BookmarkValid(TBookmark{1, 2}));
  EXPECT_EQ(ds->CompareBookmarks(one, seven), -1);
  EXPECT_EQ(ds->CompareBookmarks(seven, one), 1);
  EXPECT_EQ(ds->CompareBookmarks(seven, seven), 0);
  // An empty bookmark sorts before a real one.
  EXPECT_EQ(ds->CompareBookmarks(TBookmark(), one), -1);
  ds->GotoBookmark(seven);
  EXPECT_EQ(CurrentId(*ds), 7);
  // The comparison follows the current order, not the order the records were made in.
  ds->IndexDefs().Add(u"ByIdDesc", u"ID", {ixDescending});
  // Changing the order keeps the current record and leaves bookmarks taken earlier usable. In
  // descending order ID 7 comes before ID 1, so the same pair now compares the other way round.
  ds->SetIndexName(u"ByIdDesc");
  EXPECT_EQ(CurrentId(*ds), 7);
  EXPECT_EQ(ds->CompareBookmarks(one, seven), 1);
  ds->Insert();
  // A record not yet posted has no bookmark.
  EXPECT_TRUE(ds->GetBookmark().empty());
  ds->Cancel();
}

struct LocateCase {
  const char* name;
  String fields;
  // One value for each name in the semicolon-separated field list, in the same order.
  std::vector<TDataValue> values;
  TLocateOptions options;
  int id;  // 0: not found
};

TEST(MemoryDataSet, Locate) {
  // Where two records match, the first one counts: "Maier" finds ID 2, not 4. With a partial key
  // both texts may be beginnings, so "K" and "Mai" find Köln and Maier. Text is converted for a
  // number field, so "4" finds ID 4. Null matches only Null: it finds ID 5 by its city, but no
  // Maier, as both have one.
  const LocateCase cases[] = {
      {"one field", u"NAME", {u"Maier"}, {}, 2},
      {"case matters by default", u"NAME", {u"maier"}, {}, 0},
      {"case-insensitive", u"NAME", {u"maier"}, {loCaseInsensitive}, 2},
      {"partial key", u"NAME", {u"Mü"}, {loPartialKey}, 3},
      {"partial and case-insensitive", u"NAME", {u"mÜ"}, {loCaseInsensitive, loPartialKey}, 3},
      {"partial key is no match without the option", u"NAME", {u"Mü"}, {}, 0},
      {"two fields", u"NAME;CITY", {u"Maier", u"Köln"}, {}, 4},
      {"two fields, partial", u"CITY;NAME", {u"K", u"Mai"}, {loPartialKey}, 4},
      {"number", u"AMOUNT", {2.5}, {}, 3},
      {"number as text", u"ID", {u"4"}, {}, 4},
      {"Null", u"CITY", {TDataValue()}, {}, 5},
      {"Null in a second field", u"NAME;CITY", {u"Maier", TDataValue()}, {}, 0},
      {"not there", u"NAME", {u"Schulz"}, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto ds = MakePeople({{1, u"Abel", u"Bonn", 1.0},
                          {2, u"Maier", u"Berlin", 2.0},
                          {3, u"Müller", u"Bonn", 2.5},
                          {4, u"Maier", u"Köln", 3.0},
                          {5, u"Zander", TDataValue(), 4.0}});
    ds->Next();  // start at record 2, so "not found" can show it stays
    // Answer and position are both needed: where ID 2 is expected, the position alone looks the
    // same as not found.
    EXPECT_EQ(ds->Locate(c.fields, c.values, c.options), c.id != 0);
    EXPECT_EQ(CurrentId(*ds), c.id != 0 ? c.id : 2);
  }
}

TEST(MemoryDataSet, LookupDoesNotMove) {
  auto ds = MakePeople({{1, u"Abel", u"Bonn"}, {2, u"Maier", u"Berlin"}});
  EXPECT_EQ(ds->Lookup(u"ID", {2}, u"CITY"), TDataValue(u"Berlin"));
  // A key that is not there gives Null instead of raising.
  EXPECT_TRUE(ds->Lookup(u"ID", {9}, u"CITY").IsNull());
  EXPECT_EQ(CurrentId(*ds), 1);
}

TEST(MemoryDataSet, OnFilterRecord) {
  struct Case {
    const char* name;
    std::function<bool(TDataSet*)> accept;
    std::vector<int> ids;
  };
  const Case cases[] = {
      {"even IDs", [](TDataSet* d) { return d->FieldByName(u"ID")->GetAsInteger() % 2 == 0; }, {2, 4, 6}},
      {"none", [](TDataSet*) { return false; }, {}},
      {"all", [](TDataSet*) { return true; }, {1, 2, 3, 4, 5, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto ds = MakeNumbered(6);
    // The handler refers to the case of this loop pass, which outlives the data set made in the
    // same pass.
    ds->SetOnFilterRecord([&](TDataSet* d, bool& accept) { accept = c.accept(d); });
    ds->SetFiltered(true);
    std::vector<int> ids;
    for (ds->First(); !ds->GetEOF(); ds->Next()) ids.push_back(CurrentId(*ds));
    EXPECT_EQ(ids, c.ids);
    // The record count covers only the records the filter accepts; switching the filter off brings
    // back all 6.
    EXPECT_EQ(ds->GetRecordCount(), static_cast<int>(c.ids.size()));
    ds->SetFiltered(false);
    EXPECT_EQ(ds->GetRecordCount(), 6);
  }
}

TEST(MemoryDataSet, AFilterThatRaisesOnOpenLeavesTheDataSetClosed) {
  auto ds = MakeNumbered(3);
  ds->Close();
  bool fail = true;
  // The flag is captured by reference, so the same handler lets the second Open through. It never
  // sets accept, and all 3 records still show, so a record counts as accepted unless the handler
  // says otherwise.
  ds->SetOnFilterRecord([&](TDataSet*, bool&) {
    if (fail) throw EDatabaseError(u"kaputt");
  });
  ds->SetFiltered(true);
  EXPECT_THROW(ds->Open(), EDatabaseError);
  EXPECT_FALSE(ds->GetActive());
  // The failed Open also has to remove the fields it made. The second Open then makes them anew,
  // and they still count as default fields.
  EXPECT_EQ(ds->FieldCount(), 0);
  fail = false;
  ds->Open();
  EXPECT_EQ(ds->GetRecordCount(), 3);
  EXPECT_TRUE(ds->GetDefaultFields());
}

TEST(MemoryDataSet, AnEditedRecordTheFilterRejectsLeavesTheView) {
  auto ds = MakeNumbered(4);
  ds->SetOnFilterRecord([](TDataSet* d, bool& accept) { accept = d->FieldByName(u"ID")->GetAsInteger() < 10; });
  ds->SetFiltered(true);
  ds->Next();
  ds->Edit();
  ds->FieldByName(u"ID")->SetAsInteger(20);
  // The post applies the filter again: 20 is not below 10, so the record leaves the view, 4
  // records become 3, and the next one, ID 3, becomes current as after a delete.
  ds->Post();
  EXPECT_EQ(ds->GetRecordCount(), 3);
  EXPECT_EQ(CurrentId(*ds), 3);
}

TEST(MemoryDataSet, AFilterExpressionIsEvaluatedAndABadOneRefused) {
  auto ds = MakeNumbered(4);
  // IDs 2, 3 and 4 pass the first condition and the name takes out 3, which leaves 2 and 4.
  ds->SetFilter(u"ID >= 2 and NAME <> 'N3'");
  ds->SetFiltered(true);
  EXPECT_EQ(ds->GetRecordCount(), 2);
  EXPECT_EQ(CurrentId(*ds), 2);
  // A syntax error is found when the text is set, and the earlier filter stays in place.
  EXPECT_THROW(ds->SetFilter(u"ID >= "), EDatabaseError);
  EXPECT_EQ(ds->GetFilter(), u"ID >= 2 and NAME <> 'N3'");
  ds->SetFiltered(false);
  // An unknown field goes unnoticed while filtering is off; only switching it on raises, and then
  // it stays off.
  ds->SetFilter(u"NOSUCH = 1");
  EXPECT_THROW(ds->SetFiltered(true), EDatabaseError);
  EXPECT_FALSE(ds->GetFiltered());
}

TEST(MemoryDataSet, Ordering) {
  auto ds = MakePeople({{1, u"b"}, {2, u"C"}, {3, u"a"}, {4, u"B"}});
  auto names = [&] {
    std::vector<String> r;
    for (ds->First(); !ds->GetEOF(); ds->Next()) r.push_back(ds->FieldByName(u"NAME")->GetAsString());
    return r;
  };
  ds->SetIndexFieldNames(u"NAME");
  // Not the order of character codes, which would put "B" and "C" before "a".
  EXPECT_EQ(names(), (std::vector<String>{u"a", u"b", u"B", u"C"}));
  ds->IndexDefs().Add(u"NameCi", u"NAME", {ixCaseInsensitive, ixDescending});
  ds->SetIndexName(u"NameCi");
  // Ignoring case makes "b" and "B" equal, and equal keys keep the order the records were made in,
  // even in a descending index.
  EXPECT_EQ(names(), (std::vector<String>{u"C", u"b", u"B", u"a"}));
  EXPECT_THROW(ds->SetIndexName(u"Nope"), EDatabaseError);
  // A new record goes to its place in the order.
  ds->SetIndexFieldNames(u"ID");
  ds->First();
  ds->Append();
  // 0 sorts before every other ID, so the post moves the appended record from the end to record
  // number 1.
  ds->FieldByName(u"ID")->SetAsInteger(0);
  ds->Post();
  EXPECT_EQ(ds->GetRecNo(), 1);
}

TEST(MemoryDataSet, AutoIncrementCountsOn) {
  TMemoryDataSet ds(nullptr);
  ds.FieldDefs().Add(u"NR", ftAutoInc);
  ds.FieldDefs().Add(u"TEXT", ftString, 10);
  ds.Open();
  AddRow(ds, {TDataValue(), u"a"});
  // A number given by hand moves the counter on: the first row got 1, this one keeps 10, and the
  // next gets 11.
  AddRow(ds, {10, u"b"});
  AddRow(ds, {TDataValue(), u"c"});
  EXPECT_EQ(ds.FieldByName(u"NR")->GetAsInteger(), 11);
  ds.First();
  EXPECT_EQ(ds.FieldByName(u"NR")->GetAsInteger(), 1);
}

TEST(MemoryDataSet, CalculatedAndLookupFields) {
  auto cities = std::make_unique<TMemoryDataSet>(nullptr);
  cities->FieldDefs().Add(u"CODE", ftString, 5);
  cities->FieldDefs().Add(u"TITLE", ftString, 20);
  cities->Open();
  AddRow(*cities, {u"BN", u"Bonn"});
  AddRow(*cities, {u"K", u"Köln"});

  TMemoryDataSet ds(nullptr);
  // Only ID and CITY are stored columns. TWICE and TITLE below have no definition; their values
  // come from OnCalcFields and from the lookup.
  ds.FieldDefs().Add(u"ID", ftInteger);
  ds.FieldDefs().Add(u"CITY", ftString, 5);
  auto* id = new TIntegerField(&ds);
  id->SetFieldName(u"ID");
  id->SetDataSet(&ds);
  auto* city = new TStringField(&ds);
  city->SetFieldName(u"CITY");
  city->SetDataSet(&ds);
  auto* twice = new TIntegerField(&ds);
  twice->SetFieldName(u"TWICE");
  twice->SetCalculated(true);
  twice->SetDataSet(&ds);
  auto* title = new TStringField(&ds);
  title->SetFieldName(u"TITLE");
  title->SetLookup(true);
  // The value of CITY is searched in CODE of the other data set and TITLE is taken from the record
  // found: "K" gives "Köln", while "XX" has no match and gives Null.
  title->SetKeyFields(u"CITY");
  title->SetLookupDataSet(cities.get());
  title->SetLookupKeyFields(u"CODE");
  title->SetLookupResultField(u"TITLE");
  title->SetDataSet(&ds);
  // Writing the calculated field is allowed only while this event runs; the assignment further
  // down raises although the record is being edited.
  ds.OnCalcFields = [](TDataSet* d) {
    d->FieldByName(u"TWICE")->SetAsInteger(d->FieldByName(u"ID")->GetAsInteger() * 2);
  };
  ds.Open();
  AddRow(ds, {4, u"K"});
  AddRow(ds, {5, u"XX"});
  ds.First();
  EXPECT_EQ(twice->GetAsInteger(), 8);
  EXPECT_EQ(title->GetAsString(), u"Köln");
  EXPECT_FALSE(twice->GetCanModify());
  ds.Next();
  EXPECT_TRUE(title->IsNull());
  // Changing a data field recalculates at once, and the controls of the
  // calculated and lookup fields show the new values before the post; a
  // control with a change of another field keeps it.
  TDataSource source(nullptr);
  source.SetDataSet(&ds);
  std::vector<String> titleShown, twiceShown;
  TFieldDataLink titleLink, twiceLink, idLink;
  for (TFieldDataLink* link : {&titleLink, &twiceLink, &idLink}) link->SetDataSource(&source);
  titleLink.SetFieldName(u"TITLE");
  twiceLink.SetFieldName(u"TWICE");
  idLink.SetFieldName(u"ID");
  titleLink.OnDataChange = [&](TObject*) { titleShown.push_back(title->GetDisplayText()); };
  twiceLink.OnDataChange = [&](TObject*) { twiceShown.push_back(twice->GetDisplayText()); };
  ds.Edit();
  id->SetAsInteger(7);
  // Marks the control on ID as holding a change of its own. The change of CITY that follows
  // refreshes the other two controls but must not clear this mark.
  idLink.Modified();
  city->SetAsString(u"BN");
  EXPECT_EQ(twice->GetAsInteger(), 14);
  EXPECT_EQ(title->GetAsString(), u"Bonn");
  // An assertion rather than an expectation, because back() on an empty vector is undefined.
  ASSERT_FALSE(titleShown.empty());
  EXPECT_EQ(titleShown.back(), u"Bonn");
  ASSERT_FALSE(twiceShown.empty());
  EXPECT_EQ(twiceShown.back(), u"14");
  EXPECT_TRUE(idLink.GetModified());
  EXPECT_THROW(twice->SetAsInteger(1), EDatabaseError);
  ds.Cancel();
  // The lookup dataset may go first.
  cities.reset();
  // The field must drop its pointer when the lookup data set is destroyed, or it would be left
  // pointing at freed memory.
  EXPECT_EQ(title->GetLookupDataSet(), nullptr);
}

TEST(MemoryDataSet, BlobStreams) {
  TMemoryDataSet ds(nullptr);
  ds.FieldDefs().Add(u"DATA", ftBlob);
  ds.FieldDefs().Add(u"NOTE", ftMemo);
  ds.Open();
  ds.Append();
  {
    // The inner block destroys the stream before the record is posted.
    std::unique_ptr<TStream> s(ds.CreateBlobStream(ds.FieldByName(u"DATA"), bmWrite));
    s->WriteBuffer("\x01\x02\x03", 3);
  }
  ds.FieldByName(u"NOTE")->SetAsString(u"Grüße");
  ds.Post();
  std::unique_ptr<TStream> r(ds.CreateBlobStream(ds.FieldByName(u"DATA"), bmRead));
  EXPECT_EQ(r->GetSize(), 3);
  char buf[3];
  r->ReadBuffer(buf, 3);
  // The buffer has no terminating zero, so its length is passed along.
  EXPECT_EQ(std::string(buf, 3), "\x01\x02\x03");
  EXPECT_THROW(r->WriteBuffer("x", 1), EDatabaseError);
  std::unique_ptr<TStream> m(ds.CreateBlobStream(ds.FieldByName(u"NOTE"), bmRead));
  EXPECT_EQ(m->GetSize(), 5);  // one byte per character in the ANSI code page
  // The post ended the insert, and a stream for writing needs a record that is being edited.
  EXPECT_THROW(ds.CreateBlobStream(ds.FieldByName(u"DATA"), bmWrite), EDatabaseError);
}

TEST(MemoryDataSet, FieldsFollowTheDefinitionsAndCloseWithTheDataSet) {
  auto ds = MakeNumbered(2);
  EXPECT_TRUE(ds->GetDefaultFields());
  EXPECT_EQ(ds->FieldCount(), 4);
  EXPECT_TRUE(dynamic_cast<TIntegerField*>(ds->FieldByName(u"ID")));
  // Field names are found whatever their case, and field numbers count from 1.
  EXPECT_EQ(ds->FieldByName(u"id")->GetFieldNo(), 1);
  ds->Close();
  // Fields made by opening go away on closing, so pointers to them must not be kept across a
  // Close.
  EXPECT_EQ(ds->FieldCount(), 0);
  ds->Open();
  EXPECT_EQ(ds->GetRecordCount(), 2);  // the records stay while closed
  EXPECT_THROW(ds->FieldDefs().Add(u"NAME", ftString), EDatabaseError);
  ds->EmptyDataSet();
  EXPECT_TRUE(ds->IsEmpty());
}

TEST(MemoryDataSet, FieldsMadeInCodeDefineTheColumns) {
  TMemoryDataSet ds(nullptr);
  // With neither definitions nor fields there are no columns to open.
  EXPECT_THROW(ds.Open(), EDatabaseError);
  auto* name = new TStringField(&ds);
  name->SetFieldName(u"NAME");
  name->SetSize(8);
  name->SetDataSet(&ds);
  auto* stray = new TIntegerField(&ds);
  stray->SetFieldName(u"NAME");
  // The refused field leaves nothing behind: the open below finds a single column.
  EXPECT_THROW(stray->SetDataSet(&ds), EDatabaseError);  // a second field of that name
  ds.Open();
  EXPECT_FALSE(ds.GetDefaultFields());
  ASSERT_EQ(ds.FieldDefs().Count(), 1);
  // The definition is derived from the field, including its size.
  EXPECT_EQ(ds.FieldDefs()[0].Size, 8);
  AddRow(ds, {u"Otto"});
  EXPECT_EQ(name->GetAsString(), u"Otto");
  ds.Close();
  EXPECT_EQ(ds.FieldCount(), 1);  // fields made in code stay
}

}  // namespace

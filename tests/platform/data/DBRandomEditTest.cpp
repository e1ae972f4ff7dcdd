// Seeded random edit runs with a second writer: a dataset inserts, edits,
// deletes, posts, cancels, refreshes, locates, filters, orders and walks,
// while another connection inserts, changes and deletes rows between its
// steps (on SQLite writing dates as sqlite3's julianday() numbers too). A
// shadow model says what the table holds; after every step the table as
// the other connection reads it, the dataset's state and its record are
// compared with the model, and the client program reads the table at the end.
// ORV_RANDOM_EDIT_SEED and ORV_RANDOM_EDIT_STEPS set the seed and the steps
// of a run (a long run: many steps, another seed).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/data/DBTables.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "tests/platform/data/ClientTestSupport.h"

using orv::test::TTestDatabase;

namespace {

// A row of the model; D as ISO text ("" for Null), and whether the writer
// stored it as a Julian day number.
struct TModelRow {
  std::string Name;  // "" for Null
  long long N = -1;  // -1 for Null
  std::string D;
  bool DNumber = false;
  bool operator==(const TModelRow& o) const { return Name == o.Name && N == o.N && D == o.D; }
};

const char* const kRandomNames[] = {"Łódź", "łódź", "Zażółć gęślą", "Жуков", "жук", "Ёлка", "Ελλάδα", "ωμέγα",
                                    "東京",  "大阪",  "Meier",        "Ärger", "Straße", "O'Brien", "Ωμέγα 東京"};

long long EnvNumber(const char* name, long long fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtoll(v, nullptr, 10) : fallback;
}

std::string IsoDate(TDateTime date) {
  WORD y, m, d;
  DecodeDate(date, y, m, d);
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u", unsigned{y}, unsigned{m}, unsigned{d});
  return buffer;
}

class RandomEditTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    orv::test::SkipWithoutBackEnd(GetParam());
    if (IsSkipped() || HasFatalFailure()) return;
    FDb = std::make_unique<TTestDatabase>(GetParam());
    FTable = FDb->Table("ZUFALL");
    FName = StringToUtf8(FTable);
    FSeed = static_cast<unsigned long long>(EnvNumber("ORV_RANDOM_EDIT_SEED", 20261215));
    FRandom.seed(FSeed);
    // The second writer: a connection of its own to the same database.
    FWriter = std::make_unique<TDatabase>(nullptr);
    FWriter->SetDatabaseName(u"ZUFALLWRITER");
    if (Server()) {
      FWriter->SetDriverName(u"ODBC");
      FWriter->Params()->Add(u"ODBC DSN=" + orv::test::MariaDbConnectionString());
    } else {
      FWriter->SetDriverName(u"SQLITE");
      FWriter->Params()->Add(u"DATABASE NAME=" + Utf8ToString(FDb->File()));
    }
    Write(Server() ? "CREATE TABLE " + FName +
                         " (ID INT NOT NULL PRIMARY KEY, NAME VARCHAR(30), N INT, D DATE) "
                         "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"
                   : "CREATE TABLE " + FName + " (ID INTEGER PRIMARY KEY, NAME VARCHAR(30), N INTEGER, D DATE)");
    // Thousands of one-row transactions: the test's file need not reach the disk each time.
    if (!Server()) {
      FDb->Database().Execute(u"PRAGMA synchronous = OFF");
      Write("PRAGMA synchronous = OFF");
    }
    for (int i = 0; i < 12; ++i) WriterInsert();
    FDirty.clear();
  }
  void TearDown() override {
    FTableSet.reset();
    FWriter.reset();
  }

  bool Server() const { return FDb->IsServer(); }
  void Write(const std::string& sql) {
    FLastWrite = sql;
    FWriter->Execute(Utf8ToString(sql));
  }
  static std::string Quote(const std::string& text) {
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("''") : std::string(1, c);
    return q + "'";
  }

  bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(FRandom) < p; }
  long long Between(long long lo, long long hi) { return std::uniform_int_distribution<long long>(lo, hi)(FRandom); }
  std::string RandomName() { return Chance(0.1) ? "" : kRandomNames[Between(0, std::size(kRandomNames) - 1)]; }
  long long RandomN() { return Chance(0.1) ? -1 : Between(0, 99); }
  std::string RandomD() { return Chance(0.15) ? "" : IsoDate(EncodeDate(2000, 1, 1) + Between(-40000, 20000)); }
  long long RandomId() {
    if (FModel.empty()) return 1;
    auto it = FModel.begin();
    std::advance(it, Between(0, static_cast<long long>(FModel.size()) - 1));
    return it->first;
  }

  // --- the second writer
  std::string SqlValue(const TModelRow& row, int column, bool dNumber) const {
    switch (column) {
      case 0: return row.Name.empty() ? "NULL" : Quote(row.Name);
      case 1: return row.N < 0 ? "NULL" : std::to_string(row.N);
      default:
        if (row.D.empty()) return "NULL";
        return dNumber ? "julianday(" + Quote(row.D) + ")" : Quote(row.D);
    }
  }
  void WriterInsert() {
    const long long id = ++FNextId;
    TModelRow row{RandomName(), RandomN(), RandomD(), false};
    row.DNumber = !Server() && !row.D.empty() && Chance(0.5);
    Write("INSERT INTO " + FName + " (ID, NAME, N, D) VALUES (" + std::to_string(id) + ", " + SqlValue(row, 0, false) +
          ", " + SqlValue(row, 1, false) + ", " + SqlValue(row, 2, row.DNumber) + ")");
    FModel[id] = row;
    FDirty.insert(id);
  }
  // Mostly the dataset's own row or one beside it.
  long long WriterTarget() {
    if (FTableSet && FTableSet->GetState() != dsInsert && !FTableSet->IsEmpty() && Chance(0.6)) {
      const long long id = FTableSet->FieldByName(u"ID")->GetAsLargeInt() + Between(-1, 1);
      if (FModel.count(id)) return id;
    }
    return RandomId();
  }
  void WriterStep() {
    ++FWrites;
    const double r = std::uniform_real_distribution<double>(0, 1)(FRandom);
    if (r < (FModel.size() < 40 ? 0.45 : 0.25) || FModel.size() < 4) {
      WriterInsert();
      return;
    }
    const long long id = WriterTarget();
    if (!FModel.count(id)) return;
    if (r < 0.7) {
      TModelRow& row = FModel[id];
      const int column = static_cast<int>(Between(0, 2));
      TModelRow fresh{RandomName(), RandomN(), RandomD(), false};
      const bool number = !Server() && Chance(0.5);
      if (column == 0) row.Name = fresh.Name;
      if (column == 1) row.N = fresh.N;
      if (column == 2) {
        row.D = fresh.D;
        row.DNumber = number && !row.D.empty();
      }
      const char* names[] = {"NAME", "N", "D"};
      Write("UPDATE " + FName + " SET " + names[column] + " = " + SqlValue(row, column, row.DNumber) +
            " WHERE ID = " + std::to_string(id));
    } else {
      Write("DELETE FROM " + FName + " WHERE ID = " + std::to_string(id));
      FModel.erase(id);
    }
    FDirty.insert(id);
  }

  // --- comparisons
  // The table as the writer's connection reads it against the model.
  void CheckTable(const std::string& when) {
    const String sql = Server() ? u"SELECT ID, NAME, N, D FROM " + FTable + u" ORDER BY ID"
                                : u"SELECT ID, NAME, N, date(D), typeof(D) FROM " + FTable + u" ORDER BY ID";
    auto s = FWriter->Connection()->Prepare(sql);
    std::map<long long, TModelRow> stored;
    while (s->Step()) {
      const TDataValue id = s->Column(0);
      const long long key = id.IsInt() ? id.Int() : StrToInt64(id.Str());
      ASSERT_EQ(stored.count(key), 0u) << when << ": row " << key << " stored twice";
      TModelRow& row = stored[key];
      row.Name = s->Column(1).IsNull() ? "" : StringToUtf8(s->Column(1).Str());
      const TDataValue n = s->Column(2);
      row.N = n.IsNull() ? -1 : n.IsInt() ? n.Int() : StrToInt64(n.Str());
      row.D = s->Column(3).IsNull() ? "" : StringToUtf8(s->Column(3).Str()).substr(0, 10);
      if (!Server()) row.DNumber = s->Column(4).Str() == u"real";
    }
    s.reset();
    ASSERT_EQ(stored.size(), FModel.size()) << when;
    for (const auto& [id, row] : FModel) {
      ASSERT_EQ(stored.count(id), 1u) << when << ": row " << id << " missing";
      const TModelRow& got = stored[id];
      EXPECT_TRUE(got == row) << when << ": row " << id << " holds \"" << got.Name << "\" " << got.N << " " << got.D
                              << ", the model \"" << row.Name << "\" " << row.N << " " << row.D;
      if (!Server() && !row.D.empty()) {
        EXPECT_EQ(got.DNumber, row.DNumber) << when << ": storage of D, row " << id;
      }
    }
  }
  TModelRow Shown(TDataSet& t) const {
    TModelRow row;
    row.Name = StringToUtf8(t.FieldByName(u"NAME")->GetAsString());
    TField* n = t.FieldByName(u"N");
    row.N = n->IsNull() ? -1 : n->GetAsLargeInt();
    TField* d = t.FieldByName(u"D");
    row.D = d->IsNull() ? "" : IsoDate(d->GetAsDateTime());
    return row;
  }
  bool Visible(const TModelRow& row) const { return !FFiltered || row.N >= 50; }
  // The record the dataset stands on: a row of the model unless the writer
  // touched it since the dataset last read the table, and then as the model has it.
  void CheckCurrent(TDataSet& t, const std::string& when) {
    if (t.GetState() != dsBrowse || t.IsEmpty()) return;
    const long long id = t.FieldByName(u"ID")->GetAsLargeInt();
    if (FDirty.count(id)) return;
    ASSERT_EQ(FModel.count(id), 1u) << when << ": the dataset shows row " << id << ", which is not stored";
    const TModelRow shown = Shown(t);
    EXPECT_TRUE(shown == FModel[id]) << when << ": row " << id << " shows \"" << shown.Name << "\" " << shown.N
                                     << " " << shown.D;
  }
  // A walk over all records: each row the model holds once (but those the
  // writer touched, which may or may not show, and show twice where they
  // moved), nothing else, in the order.
  void CheckWalk(TTable& t, const std::string& when) {
    std::vector<long long> seen;
    std::vector<TModelRow> rows;
    for (t.First(); !t.GetEOF(); t.Next()) {
      seen.push_back(t.FieldByName(u"ID")->GetAsLargeInt());
      rows.push_back(Shown(t));
      ASSERT_LE(seen.size(), FModel.size() + FDirty.size()) << when;
    }
    std::set<long long> once;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      const long long id = seen[i];
      // A row the writer moved in the order may show at its old place and at its new one.
      const bool fresh = once.insert(id).second;
      if (FDirty.count(id)) continue;
      ASSERT_TRUE(fresh) << when << ": row " << id << " shown twice, order " << FOrder
                         << (FFiltered ? ", filtered" : "");
      ASSERT_EQ(FModel.count(id), 1u) << when << ": row " << id << " shown, not stored";
      EXPECT_TRUE(rows[i] == FModel[id]) << when << ": row " << id;
      EXPECT_TRUE(Visible(FModel[id])) << when << ": row " << id << " passed the filter";
    }
    std::string list;
    for (long long id : seen) list += " " + std::to_string(id);
    for (const auto& [id, row] : FModel)
      if (!FDirty.count(id) && Visible(row)) {
        EXPECT_EQ(once.count(id), 1u) << when << ": row " << id << " not shown, order " << FOrder
                                      << (FFiltered ? ", filtered" : "") << "; shown:" << list;
      }
    // The order, once the dataset read the rows the writer touched (a row
    // posted among rows that moved since they were read goes where they
    // lead it).
    if (!FDirty.empty()) return;
    std::vector<std::pair<long long, long long>> keys;  // (order value, ID)
    for (std::size_t i = 0; i < seen.size(); ++i) {
      if (FDirty.count(seen[i])) continue;
      if (FOrder == "N") keys.emplace_back(rows[i].N, seen[i]);
      else if (FOrder.empty()) keys.emplace_back(seen[i], seen[i]);
    }
    if (!std::is_sorted(keys.begin(), keys.end())) {
      std::string list;
      for (const auto& [value, id] : keys) list += " " + std::to_string(id) + ":" + std::to_string(value);
      ADD_FAILURE() << when << ": order " << FOrder << (FFiltered ? ", filtered:" : ":") << list;
    }
  }

  // --- the dataset's steps
  void BeginInsert(TTable& t) {
    FPending = TModelRow{RandomName(), RandomN(), RandomD(), false};
    // Now and then the key of a stored row: that post must be refused.
    FPendingId = Chance(0.08) && !FModel.empty() ? RandomId() : ++FNextId;
    Chance(0.5) ? t.Append() : t.Insert();
    t.FieldByName(u"ID")->SetAsLargeInt(FPendingId);
    Assign(t, 0b111);
    FAssigned = 0b111;
  }
  void BeginEdit(TTable& t) {
    if (t.IsEmpty()) return;
    t.Edit();
    FPendingId = t.FieldByName(u"ID")->GetAsLargeInt();
    FShownAtEdit = Shown(t);
    FPending = FShownAtEdit;
    TModelRow fresh{RandomName(), RandomN(), RandomD(), false};
    FAssigned = static_cast<int>(Between(1, 7));
    if (FAssigned & 1) FPending.Name = fresh.Name;
    if (FAssigned & 2) FPending.N = fresh.N;
    if (FAssigned & 4) FPending.D = fresh.D;
    Assign(t, FAssigned);
  }
  void Assign(TTable& t, int columns) {
    if (columns & 1) {
      if (FPending.Name.empty()) t.FieldByName(u"NAME")->Clear();
      else t.FieldByName(u"NAME")->SetAsString(Utf8ToString(FPending.Name));
    }
    if (columns & 2) {
      if (FPending.N < 0) t.FieldByName(u"N")->Clear();
      else t.FieldByName(u"N")->SetAsLargeInt(FPending.N);
    }
    if (columns & 4) {
      if (FPending.D.empty()) {
        t.FieldByName(u"D")->Clear();
      } else {
        const int y = std::stoi(FPending.D.substr(0, 4)), m = std::stoi(FPending.D.substr(5, 2));
        t.FieldByName(u"D")->SetAsDateTime(EncodeDate(y, m, std::stoi(FPending.D.substr(8, 2))));
      }
    }
  }
  void DoPost(TTable& t, const std::string& when) {
    const bool inserting = t.GetState() == dsInsert;
    bool expected;
    if (inserting) {
      expected = !FModel.count(FPendingId);
    } else {
      // Stored when the row is there and the assigned columns hold what the record showed.
      expected = FModel.count(FPendingId) > 0;
      if (expected) {
        const TModelRow& now = FModel[FPendingId];
        if ((FAssigned & 1) && now.Name != FShownAtEdit.Name) expected = false;
        if ((FAssigned & 2) && now.N != FShownAtEdit.N) expected = false;
        if ((FAssigned & 4) && now.D != FShownAtEdit.D) expected = false;
      }
    }
    bool stored = true;
    String message;
    try {
      t.Post();
    } catch (const EDatabaseError& e) {
      stored = false;
      message = e.Message();
    }
    ++(stored ? FStored : FRefused);
    ASSERT_EQ(stored, expected) << when << ": post of row " << FPendingId << (inserting ? " (insert)" : " (edit)")
                                << " " << StringToUtf8(message);
    if (!stored) {
      ASSERT_EQ(t.GetState(), inserting ? dsInsert : dsEdit) << when;
      return;
    }
    ASSERT_EQ(t.GetState(), dsBrowse) << when;
    TModelRow& row = FModel[FPendingId];
    if (inserting) {
      row = FPending;
    } else {
      if (FAssigned & 1) row.Name = FPending.Name;
      if (FAssigned & 2) row.N = FPending.N;
      if (FAssigned & 4) {
        row.D = FPending.D;
        row.DNumber = false;
      }
    }
    FDirty.erase(FPendingId);
    // The dataset stands on the stored row, unless the filter hides it.
    if (Visible(row)) {
      ASSERT_EQ(t.FieldByName(u"ID")->GetAsLargeInt(), FPendingId) << when;
      EXPECT_TRUE(Shown(t) == row) << when << ": the posted record";
    }
  }

  // A step; an error the dataset raised where none was due fails the run, named with the step.
  void Step(TTable& t, int step) {
    const std::string when = "seed " + std::to_string(FSeed) + ", step " + std::to_string(step);
    SCOPED_TRACE(when);
    try {
      Operate(t, when);
    } catch (const EDatabaseError& e) {
      FAIL() << when << ", " << FOperation << ": " << StringToUtf8(e.Message());
    }
  }
  void Operate(TTable& t, const std::string& when) {
    FOperation = "a write of the other connection";
    if (Chance(0.35)) WriterStep();
    if (FTrace) std::fprintf(stderr, "%s: %s\n", when.c_str(), FLastWrite.c_str());
    FLastWrite.clear();
    const double r = std::uniform_real_distribution<double>(0, 1)(FRandom);
    if (t.GetState() != dsBrowse) {
      if (r < 0.6) {
        FOperation = "Post";
        DoPost(t, when);
      } else {
        FOperation = "Cancel";
        t.Cancel();
        ASSERT_EQ(t.GetState(), dsBrowse) << when;
      }
    } else if (r < 0.15) {
      FOperation = "Insert";
      BeginInsert(t);
    } else if (r < 0.32) {
      FOperation = "Edit";
      BeginEdit(t);
    } else if (r < 0.4) {
      FOperation = "Delete";
      if (!t.IsEmpty()) {
        const long long id = t.FieldByName(u"ID")->GetAsLargeInt();
        t.Delete();
        FModel.erase(id);
      }
    } else if (r < 0.47) {
      FOperation = "Refresh";
      t.Refresh();
      FDirty.clear();
    } else if (r < 0.6) {
      const long long id = Chance(0.8) ? RandomId() : FNextId + 1;
      FOperation = "Locate " + std::to_string(id);
      const bool found = t.Locate(u"ID", TDataValue(static_cast<Int64>(id)));
      if (!FDirty.count(id)) {
        const bool shown = FModel.count(id) && Visible(FModel[id]);
        ASSERT_EQ(found, shown) << when << ": Locate " << id;
      }
      if (found) {
        ASSERT_EQ(t.FieldByName(u"ID")->GetAsLargeInt(), id) << when;
      }
    } else if (r < 0.65) {
      FFiltered = !FFiltered;
      FOperation = FFiltered ? "filter on" : "filter off";
      t.SetFiltered(FFiltered);
    } else if (r < 0.69) {
      const char* orders[] = {"", "NAME", "N"};
      FOrder = orders[Between(0, 2)];
      FOperation = "order by \"" + FOrder + "\"";
      t.SetIndexFieldNames(Utf8ToString(FOrder));
    } else if (r < 0.8) {
      FOperation = "walk";
      CheckWalk(t, when);
    } else {
      FOperation = "moves";
      // A few steps either way, from an end now and then.
      if (Chance(0.2)) Chance(0.5) ? t.First() : t.Last();
      const long long moves = Between(-4, 4);
      for (long long i = 0; i < std::llabs(moves); ++i) moves > 0 ? t.Next() : t.Prior();
      // The count and the record's number, as controls ask for them.
      const int count = t.GetRecordCount();
      const int recNo = t.GetRecNo();
      if (FDirty.empty()) {
        const auto visible = std::count_if(FModel.begin(), FModel.end(), [this](const auto& e) { return Visible(e.second); });
        EXPECT_EQ(count, visible) << when;
        if (!t.IsEmpty()) {
          EXPECT_TRUE(recNo >= 1 && recNo <= count) << when << ": RecNo " << recNo;
        }
      }
    }
    if (FTrace)
      std::fprintf(stderr, "%s: %s -> %s on %s\n", when.c_str(), FOperation.c_str(),
                   t.GetState() == dsBrowse ? "browse" : "editing",
                   t.IsEmpty() ? "nothing" : std::to_string(t.FieldByName(u"ID")->GetAsLargeInt()).c_str());
    if (HasFatalFailure()) return;
    CheckTable(when);
    if (HasFatalFailure()) return;
    CheckCurrent(t, when + ", after " + FOperation);
  }

  std::unique_ptr<TTestDatabase> FDb;
  std::unique_ptr<TDatabase> FWriter;
  std::unique_ptr<TTable> FTableSet;
  String FTable;
  std::string FName;
  unsigned long long FSeed = 0;
  std::mt19937_64 FRandom;
  std::map<long long, TModelRow> FModel;
  // Rows the writer touched since the dataset last read the table.
  std::set<long long> FDirty;
  long long FNextId = 0;
  bool FFiltered = false;
  std::string FOrder;
  long long FPendingId = 0;
  TModelRow FPending, FShownAtEdit;
  int FAssigned = 0;
  int FStored = 0, FRefused = 0, FWrites = 0;
  std::string FOperation, FLastWrite;
  // ORV_RANDOM_EDIT_TRACE=1 prints each step.
  bool FTrace = EnvNumber("ORV_RANDOM_EDIT_TRACE", 0) != 0;
};

TEST_P(RandomEditTest, EditsWithASecondWriterMatchTheModel) {
  const int steps = static_cast<int>(EnvNumber("ORV_RANDOM_EDIT_STEPS", Server() ? 700 : 2000));
  FTableSet = orv::test::OpenTestTable(FTable);
  TTable& t = *FTableSet;
  t.SetFilter(u"N >= 50");
  for (int step = 1; step <= steps && !HasFatalFailure(); ++step) Step(t, step);
  std::printf("seed %llu, %d steps: %d posts stored, %d refused, %d writes of the second writer, %zu rows\n", FSeed,
              steps, FStored, FRefused, FWrites, FModel.size());
  if (HasFatalFailure()) return;
  if (t.GetState() != dsBrowse) t.Cancel();
  t.Refresh();
  FDirty.clear();
  CheckWalk(t, "the end");
  // The client program reads what the model holds.
  std::string expected;
  for (const auto& [id, row] : FModel)
    expected += (expected.empty() ? "" : "\n") + std::to_string(id) + "\t" + (row.Name.empty() ? "NULL" : row.Name) +
                "\t" + (row.N < 0 ? "NULL" : std::to_string(row.N)) + "\t" + (row.D.empty() ? "NULL" : row.D);
  const std::string d = Server() ? "D" : "date(D)";
  EXPECT_EQ(orv::test::RunClient(*FDb, "SELECT ID, COALESCE(NAME, 'NULL'), COALESCE(N, 'NULL'), COALESCE(" + d +
                                           ", 'NULL') FROM " + FName + " ORDER BY ID;"),
            expected);
}

INSTANTIATE_TEST_SUITE_P(BackEnds, RandomEditTest, ::testing::ValuesIn(orv::test::EngineBackEnds()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace

// Random edit sequences on an SQLite table with a column of every field
// kind, made by the sqlite3 client: inserts, edits of random field subsets,
// deletes, each posted or cancelled. A shadow model says what every row must
// hold; the dataset's records and what the sqlite3 client reads (storage
// class and bytes of each value) are compared with it as the run goes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/data/DBTables.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "tests/platform/data/ClientTestSupport.h"

using orv::test::HexOf;
using orv::test::TTestDatabase;

namespace {

// How the column stores a number: SQLite's column affinities.
enum TAffinity { afText, afInteger, afNumeric, afReal, afBlob };
// The kind picks the setter, the getter and the range of random values. It is kept apart from the
// affinity because the two vary independently: DOUBLE and MONEY are both kFloat but store a whole
// number differently.
enum TKind { kText, kInt, kBool, kFloat, kDecimal, kDate, kTime, kDateTime, kBytes };

// Affinity has to be what SQLite derives from Declared, since ClientForm relies on it to predict
// the storage class of a whole float.
struct TColumn {
  const char* Name;
  const char* Declared;
  TKind Kind;
  TAffinity Affinity;
};

// A column's position here is its slot in every model row and its place in the client's SELECT.
// The names matter too: RandomCell picks ranges, lengths and text pools by them.
const std::vector<TColumn> kColumns = {
    {"S", "VARCHAR(30)", kText, afText},        {"W", "NVARCHAR(30)", kText, afText},
    {"SI", "SMALLINT", kInt, afInteger},        {"WO", "WORD", kInt, afNumeric},
    {"I", "INTEGER", kInt, afInteger},          {"L", "BIGINT", kInt, afInteger},
    {"B", "BOOLEAN", kBool, afNumeric},         {"F", "DOUBLE", kFloat, afReal},
    {"C", "MONEY", kFloat, afNumeric},          {"D", "DECIMAL(12,2)", kDecimal, afNumeric},
    {"DA", "DATE", kDate, afNumeric},           {"TI", "TIME", kTime, afNumeric},
    {"DT", "DATETIME", kDateTime, afNumeric},   {"M", "TEXT", kText, afText},
    {"WM", "NTEXT", kText, afText},             {"BY", "VARBINARY(8)", kBytes, afBlob},
    {"BL", "BLOB", kBytes, afBlob},
};

// One value of the model: Null, or what was written (text as UTF-8, bytes,
// an integer, a float, a decimal's canonical text), or a stored text the
// engine cannot read as the column's kind.
struct TCell {
  // Null is the default, so TCell{} is an empty field. SetUp fills cells by position, so the order
  // of the members must stay.
  enum { Null, Int, Real, Text, Bytes, Decimal, Unread } Is = Null;
  // Integers, and booleans as 0 or 1.
  long long I = 0;
  // Floats, and dates and times as a day number whose fraction is the time of day.
  double R = 0;
  // A decimal is kept here with '.' whatever the locale; Assign and CheckRecord swap in the
  // locale's separator.
  std::string S;
};

const std::vector<std::string> kTexts = {
    "", "Meier", "Łódź 😀 Ж", "Grüße", "Zażółć gęślą", "Съешь же", "O'Brien", "🐝🐝", "a\nb", "ÄÖÜß",
};
const std::vector<std::string> kMemos = {
    "", "Zeile 1\nZeile 2 — Grüße aus Łódź 😀", "Жизнь", std::string(300, 'x') + "ą", "'; DROP TABLE P; --",
};

// Fifteen significant digits, as SQLite prints a real. The model's floats are quarters up to
// 10000, so nothing is lost: 1234.25 prints as "1234.25".
std::string RealText(double d) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15g", d);
  return buffer;
}

// A date or time as the file keeps it: ISO text as sqlite3's date(),
// time() and datetime() write it (the model's times are whole seconds).
std::string IsoForm(TKind kind, double value) {
  WORD y, m, d, h, n, s, ms;
  DecodeDateTime(value, y, m, d, h, n, s, ms);
  char buffer[64];
  if (kind == kDate) std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u", unsigned{y}, unsigned{m}, unsigned{d});
  else if (kind == kTime) std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u", unsigned{h}, unsigned{n}, unsigned{s});
  else
    std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u %02u:%02u:%02u", unsigned{y}, unsigned{m}, unsigned{d},
                  unsigned{h}, unsigned{n}, unsigned{s});
  return buffer;
}

// What the client prints for a cell: the storage class, ":", the value (text and blobs in hex).
std::string ClientForm(const TColumn& column, const TCell& cell) {
  // Has to come before the switch: these cells are Real in the model, but the file holds them as
  // ISO text, not as a number.
  if (cell.Is == TCell::Real && (column.Kind == kDate || column.Kind == kTime || column.Kind == kDateTime))
    return "text:" + HexOf(IsoForm(column.Kind, cell.R));
  switch (cell.Is) {
    case TCell::Null: return "null:";
    case TCell::Text: return "text:" + HexOf(cell.S);
    // Stays in the file as the other program wrote it until an edit assigns the field.
    case TCell::Unread: return "text:" + HexOf(cell.S);
    case TCell::Bytes: return "blob:" + HexOf(cell.S);
    case TCell::Int: return "integer:" + std::to_string(cell.I);
    case TCell::Decimal:
      // Numeric affinity stores a whole decimal as an integer, so "12" is expected as "integer:12"
      // and "12.5" as "real:12.5".
      return cell.S.find('.') == std::string::npos ? "integer:" + cell.S : "real:" + cell.S;
    case TCell::Real:
      // A whole 3 stays "real:3.0" in the DOUBLE column, while the MONEY column's numeric affinity
      // turns it into "integer:3".
      if (cell.R == std::trunc(cell.R))
        return column.Affinity == afReal ? "real:" + RealText(cell.R) + ".0"
                                         : "integer:" + std::to_string(static_cast<long long>(cell.R));
      return "real:" + RealText(cell.R);
  }
  return "?";
}

// FRows is the model. The test changes it only after a Post or Delete has gone through, and the
// Check methods compare the dataset or the client's output with it.
class EditPropertyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FDb = std::make_unique<TTestDatabase>("sqlite");
    FTable = FDb->Table("P");
    FName = StringToUtf8(FTable);
    // SQLite numbers a row inserted without a value for such a key, so the test does not set ID
    // and reads it back after Post.
    std::string columns = "ID INTEGER PRIMARY KEY";
    for (const TColumn& c : kColumns) columns += std::string(", ") + c.Name + " " + c.Declared;
    // Two rows another program wrote, with values the engine cannot read in I and DA.
    orv::test::RunClient(*FDb, "CREATE TABLE " + FName + " (" + columns + ");\n" + "INSERT INTO " + FName +
                                   " (ID, S, I, DA) VALUES (1, 'fremd', 'abc', 'kein Datum'), (2, NULL, 'x', NULL);");
    // Each row needs one cell per column, Null unless set below, because the checks index rows by
    // the positions in kColumns.
    FRows[1].assign(kColumns.size(), TCell{});
    FRows[2].assign(kColumns.size(), TCell{});
    FRows[1][Slot("S")] = TCell{TCell::Text, 0, 0, "fremd"};
    FRows[1][Slot("I")] = TCell{TCell::Unread, 0, 0, "abc"};
    FRows[1][Slot("DA")] = TCell{TCell::Unread, 0, 0, "kein Datum"};
    FRows[2][Slot("I")] = TCell{TCell::Unread, 0, 0, "x"};
    // Thousands of one-record transactions: the test's file need not reach the disk each time.
    FDb->Database().Execute(u"PRAGMA synchronous = OFF");
    FDb->Database().Execute(u"PRAGMA journal_mode = MEMORY");
  }

  // An unknown name gives 0, the slot of S, so callers must pass names that are in kColumns.
  static std::size_t Slot(const char* name) {
    for (std::size_t i = 0; i < kColumns.size(); ++i)
      if (std::string(kColumns[i].Name) == name) return i;
    return 0;
  }

  // All draws come from the one generator, so adding or removing a draw changes every value after
  // it.
  TCell RandomCell(const TColumn& column) {
    if (Chance(0.15)) return TCell{};
    TCell cell;
    switch (column.Kind) {
      case kText: {
        // M and WM take memo texts, the other text columns short ones. For a one-letter name the
        // second character is the terminating zero, so looking at it is allowed.
        const auto& pool = column.Name[0] == 'M' || column.Name[1] == 'M' ? kMemos : kTexts;
        cell.Is = TCell::Text;
        cell.S = pool[Pick(pool.size())];
        break;
      }
      case kInt: {
        cell.Is = TCell::Int;
        const std::string name = column.Name;
        // Each range covers its integer type to both ends: 16 bits signed, 16 bits unsigned, 32
        // bits signed, and for L all 64 bits of a draw.
        if (name == "SI") cell.I = Between(-32768, 32767);
        else if (name == "WO") cell.I = Between(0, 65535);
        else if (name == "I") cell.I = Between(-2147483648LL, 2147483647LL);
        else cell.I = static_cast<long long>(FRandom());
        break;
      }
      case kBool: cell.Is = TCell::Int; cell.I = Chance(0.5); break;
      // Quarters are exact in binary, so CheckRecord can compare floats for equality.
      case kFloat: cell.Is = TCell::Real; cell.R = Between(-40000, 40000) / 4.0; break;
      case kDecimal: {
        const long long cents = Between(-99999999, 99999999);
        cell.Is = TCell::Decimal;
        String canonical;
        // The number is drawn in cents and shifted by the exponent: -1250 becomes "-1250E-2" and
        // then "-12.5".
        DecimalFromText(Utf8ToString(std::to_string(cents)) + u"E-2", u'.', canonical);
        cell.S = StringToUtf8(canonical);
        break;
      }
      case kDate: cell.Is = TCell::Real; cell.R = Between(1, 80000); break;
      // An eighth of a day is three hours, so times are whole seconds and also exact as doubles.
      case kTime: cell.Is = TCell::Real; cell.R = Between(0, 7) / 8.0; break;
      case kDateTime: cell.Is = TCell::Real; cell.R = Between(1, 80000) + Between(0, 7) / 8.0; break;
      case kBytes: {
        cell.Is = TCell::Bytes;
        // At least one byte, so the model has no empty value to tell apart from Null; at most the
        // eight bytes BY is declared with, or 32 for BL.
        const long long n = Between(1, column.Name[1] == 'Y' ? 8 : 32);
        for (long long i = 0; i < n; ++i) cell.S += static_cast<char>(Between(0, 255));
        break;
      }
    }
    return cell;
  }

  // Gets only cells from RandomCell, which makes no Unread ones. Clearing a field that held
  // unreadable text turns it into a real Null, in the file as well.
  void Assign(TField* field, const TColumn& column, const TCell& cell) {
    if (cell.Is == TCell::Null) {
      field->Clear();
      return;
    }
    switch (column.Kind) {
      case kText: field->SetAsString(Utf8ToString(cell.S)); break;
      case kInt: field->SetAsLargeInt(cell.I); break;
      case kBool: field->SetAsBoolean(cell.I != 0); break;
      case kFloat:
      case kDate:
      case kTime:
      case kDateTime:
        if (column.Kind == kFloat) field->SetAsFloat(cell.R);
        else field->SetAsDateTime(cell.R);
        break;
      case kDecimal: field->SetAsString(DecimalWithSeparator(Utf8ToString(cell.S), FormatSettings.DecimalSeparator)); break;
      case kBytes: field->SetAsBytes(TBytes(cell.S.begin(), cell.S.end())); break;
    }
  }

  // The dataset's current record against the model's row.
  void CheckRecord(TTable& t, long long id, const char* when) {
    const auto& row = FRows.at(id);
    // A failed ASSERT leaves only this method; the test's loop notices it through HasFatalFailure.
    ASSERT_EQ(t.FieldByName(u"ID")->GetAsLargeInt(), id) << when;
    for (std::size_t i = 0; i < kColumns.size(); ++i) {
      const TColumn& column = kColumns[i];
      const TCell& cell = row[i];
      TField* field = t.FieldByName(Utf8ToString(column.Name));
      const std::string where = std::string(when) + ", row " + std::to_string(id) + ", " + column.Name;
      if (cell.Is == TCell::Null || cell.Is == TCell::Unread) {
        EXPECT_TRUE(field->IsNull()) << where;
        // IsNull alone cannot tell unreadable text from a real Null; asking for a number can, as
        // it raises for the stored text.
        if (cell.Is == TCell::Unread) {
          EXPECT_THROW(field->GetAsFloat(), EConvertError) << where;
        }
        continue;
      }
      switch (column.Kind) {
        case kText: EXPECT_EQ(StringToUtf8(field->GetAsString()), cell.S) << where; break;
        case kInt: EXPECT_EQ(field->GetAsLargeInt(), cell.I) << where; break;
        case kBool: EXPECT_EQ(field->GetAsBoolean(), cell.I != 0) << where; break;
        case kFloat: EXPECT_EQ(field->GetAsFloat(), cell.R) << where; break;
        case kDate:
        case kTime:
        case kDateTime: EXPECT_EQ(field->GetAsDateTime(), cell.R) << where; break;
        case kDecimal:
          EXPECT_EQ(StringToUtf8(field->GetAsString()),
                    StringToUtf8(DecimalWithSeparator(Utf8ToString(cell.S), FormatSettings.DecimalSeparator)))
              << where;
          break;
        case kBytes: EXPECT_EQ(field->GetAsBytes(), TBytes(cell.S.begin(), cell.S.end())) << where; break;
      }
    }
  }

  // Every row as the sqlite3 client reads it against the model.
  void CheckWithClient(const char* when) {
    // Text and blobs are read in hex because a tab or line break in them would upset the rows and
    // columns of the output: "ab" comes back as "text:6162". COALESCE is needed because joining a
    // Null would make the whole item Null, and the "null:" prefix would be lost.
    std::string select = "SELECT ID";
    for (const TColumn& c : kColumns)
      select += std::string(", typeof(") + c.Name + ") || ':' || COALESCE(CASE WHEN typeof(" + c.Name +
                ") IN ('text', 'blob') THEN hex(" + c.Name + ") ELSE CAST(" + c.Name + " AS TEXT) END, '')";
    const std::string read = orv::test::RunClient(*FDb, select + " FROM " + FName + " ORDER BY ID;");
    std::string expected;
    // The map runs in ascending ID, the order the SELECT asks for, so both texts can be compared
    // whole.
    for (const auto& [id, row] : FRows) {
      if (!expected.empty()) expected += "\n";
      expected += std::to_string(id);
      for (std::size_t i = 0; i < kColumns.size(); ++i) expected += "\t" + ClientForm(kColumns[i], row[i]);
    }
    ASSERT_EQ(read, expected) << when;
  }

  // Every record the dataset shows, in key order, against the model.
  void CheckWalk(TTable& t, const char* when) {
    std::vector<long long> ids;
    for (t.First(); !t.GetEOF(); t.Next()) {
      const long long id = t.FieldByName(u"ID")->GetAsLargeInt();
      ids.push_back(id);
      // A row the model does not know is passed over here, since CheckRecord would throw on it;
      // the comparison of the ID lists below reports it.
      if (FRows.count(id)) CheckRecord(t, id, when);
    }
    std::vector<long long> expected;
    for (const auto& entry : FRows) expected.push_back(entry.first);
    ASSERT_EQ(ids, expected) << when;
  }

  bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(FRandom) < p; }
  // Needs n of at least 1, since n - 1 wraps around for zero.
  std::size_t Pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(FRandom); }
  long long Between(long long lo, long long hi) { return std::uniform_int_distribution<long long>(lo, hi)(FRandom); }

  std::unique_ptr<TTestDatabase> FDb;
  String FTable;
  std::string FName;
  // One entry for each row the table should hold, its cells in the order of kColumns.
  std::map<long long, std::vector<TCell>> FRows;
  // The fixed seed makes a failing sequence come up again on the next run with the same standard
  // library.
  std::mt19937_64 FRandom{20261212};
};

TEST_F(EditPropertyTest, RandomEditSequencesMatchTheModelAndTheClient) {
  constexpr int kSequences = 2000;
  TTable t(nullptr);
  t.SetDatabaseName(u"TESTDB");
  t.SetTableName(FTable);
  // FindKey looks up this column, and CheckWalk expects the records in its order.
  t.SetIndexFieldNames(u"ID");
  t.Open();
  for (int sequence = 1; sequence <= kSequences && !HasFatalFailure(); ++sequence) {
    const std::string step = "sequence " + std::to_string(sequence);
    // Keeps the table from emptying or growing without end: inserts are favoured below 8 rows and
    // become rare above 30.
    const double insertShare = FRows.size() < 8 ? 0.6 : FRows.size() > 30 ? 0.1 : 0.35;
    // One draw picks the action. With an insert share of 0.35, values below that insert, those up
    // to 0.85 edit and the rest delete; the largest share, 0.6, still leaves room for edits.
    const double r = std::uniform_real_distribution<double>(0, 1)(FRandom);
    const bool post = Chance(0.8);
    // An empty model forces an insert, as there would be no row to pick.
    if (r < insertShare || FRows.empty()) {
      // A new record with a random subset of its fields; the rest stay Null.
      std::vector<TCell> row(kColumns.size());
      if (Chance(0.5)) t.Append(); else t.Insert();
      for (std::size_t i = 0; i < kColumns.size(); ++i) {
        if (!Chance(0.5)) continue;
        row[i] = RandomCell(kColumns[i]);
        Assign(t.FieldByName(Utf8ToString(kColumns[i].Name)), kColumns[i], row[i]);
      }
      if (!post) {
        t.Cancel();
        continue;
      }
      t.Post();
      // The key is known only after Post. It must be new to the model, and the row must be entered
      // there before CheckRecord looks it up.
      const long long id = t.FieldByName(u"ID")->GetAsLargeInt();
      ASSERT_EQ(FRows.count(id), 0u) << step;
      FRows[id] = row;
      CheckRecord(t, id, step.c_str());
    } else {
      auto it = FRows.begin();
      std::advance(it, static_cast<long>(Pick(FRows.size())));
      const long long id = it->first;
      // Makes the picked row current, which is the record Edit and Delete act on.
      ASSERT_TRUE(t.FindKey({TDataValue(id)})) << step;
      if (r < 0.85) {
        // An edit of a random, non-empty subset of the fields.
        std::vector<TCell> row = it->second;
        t.Edit();
        // This field is always assigned, so the subset cannot be empty; each other field joins
        // with a chance of 0.3.
        const std::size_t first = Pick(kColumns.size());
        for (std::size_t i = 0; i < kColumns.size(); ++i) {
          if (i != first && !Chance(0.3)) continue;
          row[i] = RandomCell(kColumns[i]);
          Assign(t.FieldByName(Utf8ToString(kColumns[i].Name)), kColumns[i], row[i]);
        }
        if (!post) {
          t.Cancel();
          // The new values went into a copy of the row, so the model still holds the old ones,
          // which the record must show again.
          CheckRecord(t, id, step.c_str());
          continue;
        }
        t.Post();
        it->second = row;
        CheckRecord(t, id, step.c_str());
      } else {
        t.Delete();
        FRows.erase(it);
      }
    }
    // In between, only the record just touched is checked; the full comparison also finds damage
    // to other rows.
    if (sequence % 250 == 0) {
      CheckWalk(t, step.c_str());
      CheckWithClient(step.c_str());
    }
  }
  // Read while the dataset is still open, so what was posted must have reached the file without a
  // Close.
  CheckWithClient("the end");
  t.Close();
  // Opened afresh, so the last walk compares records read from the table again, not those the
  // dataset held during the edits.
  t.Open();
  CheckWalk(t, "reopened");
}

}  // namespace

// The Keyflow filter parser on 10,000 conditions of one to five comparisons,
// against the same conditions read by the engine's own filter-text parser and
// prepared by SQLite as WHERE clauses. All three run in one process;
// repetitions give the spread.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "keyflow/common/kffilter.h"
#include "platform/data/DBFilterExpr.h"
#include "platform/data/MemoryDataSet.h"
#include "platform/rtl/RtlString.h"
#include "platform/rtl/UnitRegistry.h"

namespace {

constexpr int kConditions = 10000;
constexpr int kRepetitions = 5;

// One condition in the three spellings the parsers take. The comparisons, their order and the
// AND/OR joins are the same in each; only the quoting, the decimal mark and the case of the
// joining words differ.
struct TCondition {
  String Keyflow;  // City = "Köln" AND (Qty > 5 OR ...)
  String Engine;   // City = 'Köln' and (Qty > 5 or ...)
  std::string Sql;
};

// Builds the list on the first call and returns the same one afterwards. main() makes that first
// call in its check, so the generation is not part of a timing.
const std::vector<TCondition>& Conditions() {
  static const std::vector<TCondition> conditions = [] {
    // The fixed seed gives the same conditions on every run, so results of separate runs can be
    // compared. Adding, removing or reordering a draw below changes all the conditions after it.
    std::mt19937 random(11);
    const char* cities[] = {"Berlin", "Köln", "Hamburg", "München", "Bremen"};
    const char* ops[] = {"=", "<>", "<", ">", "<=", ">="};
    std::vector<TCondition> list;
    for (int i = 0; i < kConditions; ++i) {
      std::string kf, engine, sql;
      const int terms = 1 + static_cast<int>(random() % 5);
      for (int t = 0; t < terms; ++t) {
        const char* op = ops[random() % 6];
        std::string k, e, s;
        switch (random() % 3) {
          case 0: {
            const std::string city = cities[random() % 5];
            k = std::string("CITY ") + op + " \"" + city + "\"";
            e = s = std::string("CITY ") + op + " '" + city + "'";
            break;
          }
          case 1: {
            const std::string n = std::to_string(random() % 1000);
            k = e = s = std::string("QTY ") + op + " " + n;
            break;
          }
          default: {
            // The part is not padded: draws of 7 and 5 give "7,5" for Keyflow and "7.5" for the
            // other two, which is seven and a half and not 7.05.
            const std::string whole = std::to_string(random() % 100), part = std::to_string(random() % 100);
            k = std::string("PRICE ") + op + " " + whole + "," + part;
            e = s = std::string("PRICE ") + op + " " + whole + "." + part;
            break;
          }
        }
        // The join goes before every comparison but the first, so three comparisons get two joins
        // and no text starts or ends with one.
        if (t > 0) {
          const bool orJoin = random() % 2;
          kf += orJoin ? " OR " : " AND ";
          engine += orJoin ? " or " : " and ";
          sql += orJoin ? " OR " : " AND ";
        }
        // Parentheses keep each comparison apart, as a user writes them around OR.
        kf += "(" + k + ")";
        engine += "(" + e + ")";
        sql += "(" + s + ")";
      }
      list.push_back({Utf8ToString(kf), Utf8ToString(engine), sql});
    }
    return list;
  }();
  return conditions;
}

// The table stays empty: the parsers are given it for its fields, not for records. It is never
// deleted, so no destructor of it runs at exit, after StopUnits().
TMemoryDataSet& Table() {
  static TMemoryDataSet* table = [] {
    auto* t = new TMemoryDataSet(nullptr);
    t->FieldDefs().Add(u"ID", ftInteger);
    t->FieldDefs().Add(u"CITY", ftString, 20);
    t->FieldDefs().Add(u"QTY", ftInteger);
    t->FieldDefs().Add(u"PRICE", ftFloat);
    t->Open();
    return t;
  }();
  return *table;
}

void BM_KeyflowFilterParse(benchmark::State& state) {
  for (auto _ : state) {
    std::size_t bytes = 0;
    // Adding up the result sizes gives DoNotOptimize a value that depends on every parse.
    for (const TCondition& c : Conditions()) bytes += ParseFilterText(c.Keyflow, &Table()).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * kConditions);
}

void BM_EngineFilterTextParse(benchmark::State& state) {
  for (auto _ : state) {
    for (const TCondition& c : Conditions()) {
      TFilterExpression e = TFilterExpression::Parse(c.Engine, Table().FieldDefs());
      benchmark::DoNotOptimize(e);
    }
  }
  // An item is a whole condition, not a comparison, so the rates of the three benchmarks compare
  // directly.
  state.SetItemsProcessed(state.iterations() * kConditions);
}

void BM_SqlitePrepareWhere(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  // The columns carry the names used in the conditions, as SQLite resolves them while preparing.
  sqlite3_exec(db, "CREATE TABLE T (ID INTEGER PRIMARY KEY, CITY VARCHAR(20), QTY INTEGER, PRICE DOUBLE)", nullptr,
               nullptr, nullptr);
  for (auto _ : state) {
    for (const TCondition& c : Conditions()) {
      const std::string text = "SELECT ID FROM T WHERE " + c.Sql;
      sqlite3_stmt* statement = nullptr;
      // The statement is compiled but never stepped, so no query runs; building the text and
      // finalizing are timed too.
      sqlite3_prepare_v2(db, text.c_str(), static_cast<int>(text.size()), &statement, nullptr);
      sqlite3_finalize(statement);
    }
  }
  state.SetItemsProcessed(state.iterations() * kConditions);
  sqlite3_close(db);
}

#define ORV_FILTER_BENCH(name) \
  BENCHMARK(name)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond)

ORV_FILTER_BENCH(BM_KeyflowFilterParse);
ORV_FILTER_BENCH(BM_EngineFilterTextParse);
ORV_FILTER_BENCH(BM_SqlitePrepareWhere);

}  // namespace

int main(int argc, char** argv) {
  StartUnits();
  // Every condition must parse on each side, or the sides would not do the same work.
  for (const TCondition& c : Conditions()) {
    TFilterExpression::Parse(c.Engine, Table().FieldDefs());
    // An empty result counts as a failed parse and ends the program before any benchmark runs.
    if (ParseFilterText(c.Keyflow, &Table()).empty()) {
      std::fprintf(stderr, "does not parse: %s\n", StringToUtf8(c.Keyflow).c_str());
      return 1;
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  StopUnits();
  return 0;
}

// The in-memory dataset as a grid uses it: filling, scrolling a 20-row
// window through all records, bookmark comparisons (the multi-select list
// keeps its bookmarks sorted with them) and Locate.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/data/DB.h"
#include "platform/data/MemoryDataSet.h"

namespace {

class TGridLink : public TDataLink {};

// IDs run from 0 to rows - 1 in the order of appending, which BM_LocateLast relies on to find its
// key in the record appended last; every NAME is the same.
std::unique_ptr<TMemoryDataSet> MakeTable(int rows) {
  auto ds = std::make_unique<TMemoryDataSet>(nullptr);
  ds->FieldDefs().Add(u"ID", ftInteger);
  ds->FieldDefs().Add(u"NAME", ftString, 20);
  ds->Open();
  for (int i = 0; i < rows; ++i) {
    ds->Append();
    ds->Fields()[0]->SetAsInteger(i);
    ds->Fields()[1]->SetAsString(u"Name");
    ds->Post();
  }
  return ds;
}

void BM_Fill(benchmark::State& state) {
  // The table is a temporary that dies at the end of the statement, so its destruction is timed
  // along with the filling.
  for (auto _ : state) benchmark::DoNotOptimize(MakeTable(static_cast<int>(state.range(0))));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Fill)->Arg(1000)->Arg(10000);

void BM_ScrollWindow(benchmark::State& state) {
  auto ds = MakeTable(static_cast<int>(state.range(0)));
  // Source and link are declared after the dataset, so they are destroyed before it, the link
  // first.
  TDataSource source(nullptr);
  TGridLink link;
  link.SetDataSource(&source);
  source.SetDataSet(ds.get());
  link.SetBufferCount(20);
  for (auto _ : state) {
    for (ds->First(); !ds->GetEOF(); ds->Next()) benchmark::DoNotOptimize(ds->GetRecNo());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ScrollWindow)->Arg(10000);

void BM_CompareBookmarks(benchmark::State& state) {
  auto ds = MakeTable(static_cast<int>(state.range(0)));
  std::vector<TBookmark> marks;
  // Takes a bookmark at every 97th record: with 10,000 rows these are records 0, 97 and so on up
  // to 9991, 104 in all, before the next step runs past the end.
  for (ds->First(); !ds->GetEOF(); ds->MoveBy(97)) marks.push_back(ds->GetBookmark());
  for (auto _ : state)
    for (std::size_t i = 1; i < marks.size(); ++i) benchmark::DoNotOptimize(ds->CompareBookmarks(marks[i - 1], marks[i]));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(marks.size()));
}
BENCHMARK(BM_CompareBookmarks)->Arg(10000);

void BM_LocateLast(benchmark::State& state) {
  auto ds = MakeTable(static_cast<int>(state.range(0)));
  // The key is the highest ID, 9999 for 10,000 rows.
  for (auto _ : state) benchmark::DoNotOptimize(ds->Locate(u"ID", TDataValue(static_cast<int>(state.range(0)) - 1)));
}
BENCHMARK(BM_LocateLast)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();

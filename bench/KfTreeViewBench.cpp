// The Keyflow tree view with 10,000 and 100,000 nodes on the headless display:
// ten top nodes, each with a tenth of the nodes as children, texts in a
// scattered order. Inserting them all (and clearing them again), AlphaSort of
// the whole tree, FindNode of the last node, the paint of one page in the
// middle of the expanded tree, a stream round trip into a second tree, and
// the absolute index of every node with every node by its index.
// At the end the cost per node of each at 100,000 is divided by that at
// 10,000 (1 when nothing grows faster than the tree; a page should cost the
// same at any size, so its ratio is that of the whole paints), with the
// spread from the repetitions, and the peak memory of the process.
//
// Run the sizes interleaved, e.g.
//   bench_kf_treeview --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/BenchRatios.h"
#include "keyflow/edits/kftreeview.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/Forms.h"
#include "platform/win/WinUser.h"

namespace {

constexpr int kSmall = 10000, kBig = 100000;
constexpr int kTops = 10;

struct TFixture {
  std::unique_ptr<TForm> form;
  TkfTreeView* tree = nullptr;
};

TFixture MakeView() {
  TFixture f;
  f.form = std::make_unique<TForm>(nullptr);
  f.form->SetBorderStyle(bsNone);
  f.form->SetBounds(0, 0, 400, 600);
  f.tree = new TkfTreeView(f.form.get());
  f.tree->SetParent(f.form.get());
  f.tree->SetBounds(0, 0, 400, 600);
  f.form->Show();
  ProcessMessages();
  return f;
}

// Unique texts in an order far from sorted.
String NodeText(int i, int nodes) { return u"Knoten " + IntToStr(1000000 + static_cast<int>((i * 7919LL) % nodes)); }

void Fill(TkfTreeView* tree, int nodes) {
  TkfTreeNodes* items = tree->GetItems();
  const int perTop = nodes / kTops;
  int i = 0;
  for (int t = 0; t < kTops; ++t) {
    TkfTreeNode* top = items->Add(nullptr, NodeText(i++, nodes));
    for (int c = 1; c < perTop; ++c) items->AddChild(top, NodeText(i++, nodes));
  }
}

TkfTreeNode* LastNode(TkfTreeView* tree) {
  TkfTreeNode* node = tree->GetItems()->GetFirstNode();
  while (TkfTreeNode* next = node->GetNextSibling()) node = next;
  while (TkfTreeNode* child = node->GetLastChild()) node = child;
  return node;
}

enum { kInsert, kSort, kFind, kPaint, kStream, kIndex };
const char* const kNames[] = {"insert and clear", "AlphaSort",         "FindNode of the last",
                              "page paint",       "stream round trip", "absolute indexes"};

// Arguments: what, nodes.
void BM_Tree(benchmark::State& state) {
  const int what = static_cast<int>(state.range(0)), nodes = static_cast<int>(state.range(1));
  TFixture f = MakeView();
  TkfTreeNodes* items = f.tree->GetItems();
  if (what != kInsert) Fill(f.tree, nodes);
  TFixture copy;
  if (what == kStream) copy = MakeView();
  String lastText;
  if (what == kFind) lastText = LastNode(f.tree)->GetText();
  if (what == kPaint) {
    f.tree->FullExpand();
    f.tree->SetTopItem(items->NodeFromAbsoluteIndex(nodes / 2));
    UpdateWindow(f.tree->GetHandle());
  }
  for (auto _ : state) {
    switch (what) {
      case kInsert:
        Fill(f.tree, nodes);
        items->Clear();
        break;
      case kSort:
        f.tree->AlphaSort();
        // The next round sorts a scattered order again.
        state.PauseTiming();
        items->Clear();
        Fill(f.tree, nodes);
        state.ResumeTiming();
        break;
      case kFind:
        if (!items->FindNode(lastText, false)) state.SkipWithError("the last node was not found");
        break;
      case kPaint:
        InvalidateRect(f.tree->GetHandle(), nullptr, TRUE);
        UpdateWindow(f.tree->GetHandle());
        break;
      case kIndex: {
        // Every node's index in tree order, and every node by its index.
        int i = 0;
        for (TkfTreeNode* node = items->GetFirstNode(); node; node = node->GetNext(), ++i)
          if (node->GetAbsoluteIndex() != i) state.SkipWithError("a wrong index");
        for (int k = 0; k < nodes; ++k) benchmark::DoNotOptimize(items->Item(k));
        break;
      }
      case kStream: {
        TMemoryStream stream;
        f.tree->SaveToStream(&stream);
        copy.tree->LoadFromStream(&stream);
        break;
      }
    }
    benchmark::ClobberMemory();
  }
  if (what == kStream && copy.tree->GetItems()->GetCount() != nodes) state.SkipWithError("the copy lost nodes");
  state.SetItemsProcessed(state.iterations() * nodes);
}
BENCHMARK(BM_Tree)
    ->ArgsProduct({{kInsert, kSort, kFind, kPaint, kStream, kIndex}, {kSmall, kBig}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  TRatioReporter reporter;
  const auto ratios = [&reporter] {
    for (int what : {kInsert, kSort, kFind, kPaint, kStream, kIndex}) {
      const std::string base = "BM_Tree/" + std::to_string(what) + "/";
      const bool perNode = what != kPaint;
      const std::string label = std::string(kNames[what]) + (perNode ? " per node" : "") + " 100,000 / 10,000";
      // Processor time: the wall time of a loaded machine is mostly waiting.
      reporter.Ratio(label.c_str(), "cpu " + base + std::to_string(kBig), perNode ? kBig : 1,
                     "cpu " + base + std::to_string(kSmall), perNode ? kSmall : 1);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory %.1f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
  };
  return RunBenchmarks(argc, argv, ratios, &reporter);
}

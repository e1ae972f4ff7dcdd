// The Keyflow combo box with a history (and its recent group) on the headless
// display, at 1,000, 10,000 and 100,000 items: opening the list (it is filled
// again from the items and the history on every opening), and 1,000 page
// scrolls by the Page Down key handed from the combo to its list, each one
// painted, with the text following the list. The cost of a page should not
// grow with the number of items.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/BenchMain.h"
#include "keyflow/edits/kfdbcombobox.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/Forms.h"
#include "platform/win/Messages.h"
#include "platform/win/WinUser.h"

namespace {

struct TFixture {
  std::unique_ptr<TForm> form;
  TkfDBComboBox* combo = nullptr;
};

TFixture MakeCombo(int items) {
  TFixture f;
  f.form = std::make_unique<TForm>(nullptr);
  f.form->SetBorderStyle(bsNone);
  f.form->SetBounds(0, 0, 400, 300);
  f.combo = new TkfDBComboBox(f.form.get());
  f.combo->SetParent(f.form.get());
  f.combo->SetBounds(10, 10, 200, 22);
  f.combo->SetSorted(true);
  f.combo->SetDropDownCount(20);
  TStrings* list = f.combo->GetItems();
  list->BeginUpdate();
  for (int i = 0; i < items; ++i) list->Add(u"Artikel " + IntToStr(1000000 + i) + u" Lager " + IntToStr(i % 97));
  list->EndUpdate();
  TkfHistoryList* history = f.combo->GetHistoryList();
  history->SetEnabled(true);
  history->SetMRUEnabled(true);
  history->SetMRUMaxSize(5);
  for (int i = 0; i < 20; ++i) history->GetList()->Add(u"Zuletzt " + IntToStr(i));
  f.form->Show();
  f.combo->SetFocus();
  ProcessMessages();
  return f;
}

void BM_OpenList(benchmark::State& state) {
  const int items = static_cast<int>(state.range(0));
  TFixture f = MakeCombo(items);
  for (auto _ : state) {
    f.combo->DropDown();
    UpdateWindow(f.combo->GetListbox()->GetHandle());
    state.PauseTiming();
    f.combo->CloseUp(false);
    ProcessMessages();
    state.ResumeTiming();
  }
  state.counters["items"] = items;
}
BENCHMARK(BM_OpenList)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// 1,000 page scrolls, each painted at once; back to the top at the end.
void BM_PageScrollsWithPaint(benchmark::State& state) {
  const int items = static_cast<int>(state.range(0));
  TFixture f = MakeCombo(items);
  f.combo->DropDown();
  TkfPopupListbox* list = f.combo->GetListbox();
  HWND combo = f.combo->GetHandle();
  HWND wnd = list->GetHandle();
  for (auto _ : state) {
    for (int page = 0; page < 1000; ++page) {
      if (list->GetItemIndex() + 40 >= list->GetCount()) list->SetItemIndex(0);
      SendMessage(combo, WM_KEYDOWN, VK_NEXT, 0);
      UpdateWindow(wnd);
    }
  }
  f.combo->CloseUp(false);
  state.SetItemsProcessed(state.iterations() * 1000);
  state.counters["items"] = items;
}
BENCHMARK(BM_PageScrollsWithPaint)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }

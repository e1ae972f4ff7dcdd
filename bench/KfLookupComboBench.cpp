// The lookup combo over a Keyflow table on SQLite of 1,000 rows and one of
// 1,000,000, on the headless display: five characters typed into the edit
// (each one searched at once through the table's name index and completed),
// then the drop-down opened on the found record and painted, and closed
// again. The names spread over the same range at both sizes, so the typed
// text narrows to one record at 1,000 rows and to 100 at 1,000,000. The two
// sizes run in one process, their ratio is printed at the end: the cost
// should not grow with the table.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/BenchMain.h"
#include "bench/BenchRatios.h"
#include "keyflow/common/Kftable.h"
#include "keyflow/lookup/kfdblook.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/Forms.h"
#include "platform/win/Messages.h"
#include "platform/win/WinUser.h"

namespace {

std::string DatabaseFile(int rows) {
  return (std::filesystem::temp_directory_path() / ("orv-lookup-combo-" + std::to_string(rows) + ".sqlite"))
      .string();
}

// CUST (ID, NAME) with names "0000000" to "9999999" in steps of 10,000,000 / rows, in a scrambled order.
void MakeDatabase(int rows) {
  const std::string file = DatabaseFile(rows);
  if (std::filesystem::exists(file)) return;
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db, "CREATE TABLE CUST (ID INTEGER NOT NULL, NAME VARCHAR(20)); BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO CUST (ID, NAME) VALUES (?, ?)", -1, &insert, nullptr);
  const long long step = 10000000LL / rows;
  for (int i = 0; i < rows; ++i) {
    const long long n = (static_cast<long long>(i) * 7919) % rows;
    char name[16];
    std::snprintf(name, sizeof name, "%07lld", n * step);
    sqlite3_bind_int(insert, 1, i + 1);
    sqlite3_bind_text(insert, 2, name, -1, SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT; CREATE UNIQUE INDEX BYID ON CUST (ID); CREATE INDEX BYNAME ON CUST (NAME);", nullptr,
               nullptr, nullptr);
  sqlite3_close(db);
}

void BM_TypeAndDropDown(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  MakeDatabase(rows);
  TkfTable table(nullptr);
  table.SetName(u"CUSTTABLE");
  table.SetDatabaseName(Utf8ToString(DatabaseFile(rows)));
  table.SetTableName(u"CUST");
  table.Open();
  auto form = std::make_unique<TForm>(nullptr);
  form->SetBounds(0, 0, 400, 300);
  auto* combo = new TkfDBCustomLookupCombo(form.get());
  combo->SetParent(form.get());
  combo->SetBounds(10, 10, 200, 22);
  combo->GetSelected()->Add(u"NAME\t20\tName");
  combo->SetLookupTable(&table);
  combo->SetLookupField(u"ID");
  combo->SetShowMatchText(true);
  form->Show();
  combo->SetFocus();
  ProcessMessages();
  const HWND edit = combo->GetHandle();
  auto type = [&](char16_t c) {
    SendMessage(edit, WM_KEYDOWN, c, 1);
    SendMessage(edit, WM_CHAR, c, 1);
    SendMessage(edit, WM_KEYUP, c, 1);
  };
  for (auto _ : state) {
    for (char16_t c : std::u16string(u"50000")) type(c);
    combo->DropDown();
    UpdateWindow(combo->GetGrid()->GetHandle());
    state.PauseTiming();
    if (combo->GetText().rfind(u"50000", 0) != 0 || !combo->GetInList()) state.SkipWithError("no record found");
    combo->CloseUp(false);
    combo->SetText(String());
    ProcessMessages();
    state.ResumeTiming();
  }
  state.counters["rows"] = rows;
}
BENCHMARK(BM_TypeAndDropDown)->Arg(1000)->Arg(1000000)->Repetitions(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  TRatioReporter reporter;
  const auto ratio = [&reporter] {
    reporter.Ratio("type five characters and open: 1,000,000 / 1,000 rows", "BM_TypeAndDropDown/1000000/repeats:5",
                   "BM_TypeAndDropDown/1000/repeats:5");
  };
  return RunBenchmarks(argc, argv, ratio, &reporter);
}

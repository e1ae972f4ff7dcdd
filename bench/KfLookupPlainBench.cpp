// The lookup combo's typed search over a plain table (a table of the engine,
// no Keyflow table) of 1,000,000 rows in an SQLite file, on the headless
// display, against the same search made through the sqlite3 C API: the
// first row, in the table's order, whose name begins with the typed text,
// case ignored. The combo shows the match as the user types; one character
// is typed after the rest of the text is in the edit, so each round times
// one search (and the completion of the text).
//
// The texts vary from round to round (early and late rows, upper and lower
// case, a text no name begins with). Each round runs both sides, in turns
// (combo first, then the C API first), timed by the wall clock. The counters
// are the medians per side, the median ratio combo / C API with its lowest
// and highest, and the process's peak resident memory before the first
// search and after the run.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/BenchRatios.h"
#include "keyflow/lookup/kfdblook.h"
#include "platform/data/DBTables.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/Forms.h"
#include "platform/win/Messages.h"
#include "platform/win/WinUser.h"

namespace {

constexpr int kRows = 1000000;
constexpr int kRounds = 30;

// The typed texts: the last character is the one typed in the timed part.
const char* const kTexts[] = {"Kunde 31415", "kunde 99990", "KUNDE 00012", "kunde 5", "Kunde 7777", "kunde x"};

std::string DatabaseFile() {
  return (std::filesystem::temp_directory_path() / "orv-lookup-plain-1000000.sqlite").string();
}

// CUST (ID, NAME) with names "Kunde 0000000" to "Kunde 9999990" in a scrambled order, no index on NAME.
void MakeDatabase() {
  const std::string file = DatabaseFile();
  if (std::filesystem::exists(file)) return;
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db, "CREATE TABLE CUST (ID INTEGER PRIMARY KEY, NAME VARCHAR(20)); BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO CUST (ID, NAME) VALUES (?, ?)", -1, &insert, nullptr);
  for (int i = 0; i < kRows; ++i) {
    const long long n = (static_cast<long long>(i) * 7919) % kRows;
    char name[24];
    std::snprintf(name, sizeof name, "Kunde %07lld", n * 10);
    sqlite3_bind_int(insert, 1, i + 1);
    sqlite3_bind_text(insert, 2, name, -1, SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}


// The combo over the table on a form of its own.
struct TCombo {
  TTable Table{nullptr};
  std::unique_ptr<TForm> Form;
  TkfDBCustomLookupCombo* Combo = nullptr;

  void Open() {
    Table.SetDatabaseName(Utf8ToString(DatabaseFile()));
    Table.SetTableName(u"CUST");
    Table.Open();
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(0, 0, 400, 300);
    Combo = new TkfDBCustomLookupCombo(Form.get());
    Combo->SetParent(Form.get());
    Combo->SetBounds(10, 10, 200, 22);
    Combo->GetSelected()->Add(u"NAME\t20\tName");
    Combo->SetLookupTable(&Table);
    Combo->SetLookupField(u"ID");
    Combo->SetSeqSearchOptions(TkfSeqSearchOptions{ssoEnabled});
    Combo->SetShowMatchText(true);
    Form->Show();
    Combo->SetFocus();
    ProcessMessages();
  }

  // The ID found for the text (0: none), and the wall seconds of typing its last character.
  int Search(const std::string& text, double& wall) {
    const String typed = Utf8ToString(text);
    Combo->SetText(typed.substr(0, typed.size() - 1));
    Combo->SetSelStart(static_cast<int>(typed.size()) - 1);
    Table.First();
    ProcessMessages();
    const HWND edit = Combo->GetHandle();
    const Char last = typed.back();
    const WPARAM key = last >= u'a' && last <= u'z' ? last - 32 : last;
    const auto t0 = std::chrono::steady_clock::now();
    SendMessage(edit, WM_KEYDOWN, key, 1);
    SendMessage(edit, WM_CHAR, last, 1);
    SendMessage(edit, WM_KEYUP, key, 1);
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return Combo->GetInList() ? Table.FieldByName(u"ID")->GetAsInteger() : 0;
  }
};

// The same search through the C API.
struct TPeer {
  sqlite3* Db = nullptr;
  sqlite3_stmt* Find = nullptr;
  TPeer() {
    sqlite3_open_v2(DatabaseFile().c_str(), &Db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_prepare_v2(Db, "SELECT ID, NAME FROM CUST WHERE NAME LIKE ?1 || '%' ORDER BY ID LIMIT 1", -1, &Find,
                       nullptr);
  }
  ~TPeer() {
    sqlite3_finalize(Find);
    sqlite3_close(Db);
  }
  int Search(const std::string& text, double& wall) {
    const auto t0 = std::chrono::steady_clock::now();
    sqlite3_bind_text(Find, 1, text.c_str(), -1, SQLITE_TRANSIENT);
    const int id = sqlite3_step(Find) == SQLITE_ROW ? sqlite3_column_int(Find, 0) : 0;
    sqlite3_reset(Find);
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return id;
  }
};

void BM_TypedSearchAgainstTheCApi(benchmark::State& state) {
  MakeDatabase();
  TCombo combo;
  combo.Open();
  TPeer peer;
  const double peakOpen = PeakResidentMiB();
  std::vector<double> comboMs, peerMs, ratio;
  int round = 0;
  for (auto _ : state) {
    const std::string text = kTexts[round % (sizeof kTexts / sizeof *kTexts)];
    double wc = 0, wp = 0;
    int idCombo, idPeer;
    if (round++ % 2 == 0) {
      idCombo = combo.Search(text, wc);
      idPeer = peer.Search(text, wp);
    } else {
      idPeer = peer.Search(text, wp);
      idCombo = combo.Search(text, wc);
    }
    if (idCombo != idPeer) {
      state.SkipWithError(("the combo found " + std::to_string(idCombo) + ", the C API " + std::to_string(idPeer) +
                           " for " + text).c_str());
      break;
    }
    state.SetIterationTime(wc + wp);
    comboMs.push_back(wc * 1e3);
    peerMs.push_back(wp * 1e3);
    ratio.push_back(wc / wp);
  }
  if (ratio.empty()) return;
  state.counters["ms_combo"] = Median(comboMs);
  state.counters["ms_capi"] = Median(peerMs);
  ReportRatios(state, "x", ratio);
  state.counters["peak_MiB_open"] = peakOpen;
  state.counters["peak_MiB_end"] = PeakResidentMiB();
}
BENCHMARK(BM_TypedSearchAgainstTheCApi)->UseManualTime()->Iterations(kRounds)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }

// The lookup combo's typed search over 1,000,000 rows of an SQLite file whose
// names are mostly Cyrillic (a few Latin ones among them), on the headless
// display, against the same search made through the sqlite3 C API: the first
// row whose name begins with the typed text, case ignored in every script, in
// the order of the names: once over a plain table (no index: the combo orders
// it by the name it shows) and once over a Keyflow table on the name's
// case-insensitive index (COLLATE NOCASE). The names are stored capitalised
// ("Волков 004242"); the texts are typed in any case.
//
// Both sides are given the text as typed and find the same row. The C API
// side seeks the file's index on the name over the plain table too, as a
// careful programmer uses the index a file has (the combo's table finds and
// uses it as well; the names' capitals make its order agree with the order
// of the names for every text here). NOCASE folds ASCII
// letters only and orders the rest by code point, so the names beginning
// with a Cyrillic text typed in any case lie in as many stretches of the
// index as the text has case forms. The C API side seeks them as a careful
// programmer would: one prepared statement, the first row at or after a
// text, stepped from the lowest case form of the text; where the row it lands
// on does not begin with the text, the next case form after that row is
// sought, until a row begins with it or no form is left (a skip scan, 1 to 3
// seeks for these texts). Our side: the Keyflow table's seek of the text as
// typed, and where that row does not begin with it, its own walk of the case
// forms.
//
// One character is typed after the rest of the text is in the edit, so each
// round times one search (and the keys' handling, the completion of the text
// and the record shown); a third run times the Keyflow table's own search
// for the same texts (kfFindNearest, as the combo asks it) without the combo.
// Each round runs both sides, in turns (ours first, then the C API first),
// timed by the wall clock. The counters are the medians per side, the median
// ratio ours / C API with its lowest and highest, and the process's peak
// resident memory before the first search and after the run.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/BenchRatios.h"
#include "keyflow/common/Kftable.h"
#include "keyflow/lookup/kfdblook.h"
#include "platform/data/DBTables.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/UnicodeCase.h"
#include "platform/vcl/Forms.h"
#include "platform/win/Messages.h"
#include "platform/win/WinUser.h"

namespace {

constexpr int kRows = 1000000;
constexpr int kRounds = 24;

const char* const kSurnames[] = {"Иванов", "Смирнов", "Кузнецов", "Попов",   "Васильев", "Петров",
                                 "Соколов", "Михайлов", "Новиков", "Морозов", "Волков",   "Лебедев",
                                 "Adams",   "Baker",    "Clark",   "Davis"};

// The typed texts: the last character is the one typed in the timed part.
// Early and late rows, upper and lower case, a text no name begins with, and
// an early Latin match.
const char* const kPlainTexts[] = {"волков 1", "ИВАНОВ 99999", "смирнов 31415", "лебедев 00000", "жуков", "adams 0"};
const char* const kIndexTexts[] = {"волков 1", "ИВАНОВ 99999", "смирнов 31415", "лебедев 00000", "жуков", "adams 0", "Da"};

std::string DatabaseFile() {
  return (std::filesystem::temp_directory_path() / "orv-lookup-scripts-1000000.sqlite").string();
}

// T (ID, NAME) with names "<surname> <six digits>" and the index BYNAME (NAME COLLATE NOCASE).
void MakeDatabase() {
  const std::string file = DatabaseFile();
  if (std::filesystem::exists(file)) return;
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db, "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(30)); BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO T (ID, NAME) VALUES (?, ?)", -1, &insert, nullptr);
  for (int i = 1; i <= kRows; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "%06lld", (static_cast<long long>(i) * 104729) % 1000000);
    const std::string name = std::string(kSurnames[(static_cast<long long>(i) * 7919) % 16]) + " " + number;
    sqlite3_bind_int(insert, 1, i);
    sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT; CREATE INDEX BYNAME ON T (NAME COLLATE NOCASE)", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// The combo over the table on a form of its own.
struct TCombo {
  std::unique_ptr<TTable> Table;
  std::unique_ptr<TForm> Form;
  TkfDBCustomLookupCombo* Combo = nullptr;

  explicit TCombo(bool indexed) {
    if (indexed) {
      auto table = std::make_unique<TkfTable>(nullptr);
      table->SetIndexName(u"BYNAME");
      Table = std::move(table);
    } else {
      Table = std::make_unique<TTable>(nullptr);
    }
    Table->SetDatabaseName(Utf8ToString(DatabaseFile()));
    Table->SetTableName(u"T");
    Table->Open();
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(0, 0, 400, 300);
    Combo = new TkfDBCustomLookupCombo(Form.get());
    Combo->SetParent(Form.get());
    Combo->SetBounds(10, 10, 200, 22);
    Combo->GetSelected()->Add(u"NAME\t20\tName");
    Combo->SetLookupTable(Table.get());
    Combo->SetLookupField(u"ID");
    if (!indexed) Combo->SetSeqSearchOptions(TkfSeqSearchOptions{ssoEnabled});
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
    Table->First();
    ProcessMessages();
    const HWND edit = Combo->GetHandle();
    const Char last = typed.back();
    const WPARAM key = last >= u'a' && last <= u'z' ? last - 32 : last;
    const auto t0 = std::chrono::steady_clock::now();
    SendMessage(edit, WM_KEYDOWN, key, 1);
    SendMessage(edit, WM_CHAR, last, 1);
    SendMessage(edit, WM_KEYUP, key, 1);
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return Combo->GetInList() ? Table->FieldByName(u"ID")->GetAsInteger() : 0;
  }
};

// The same search through the C API (see the top of the file).
struct TPeer {
  sqlite3* Db = nullptr;
  sqlite3_stmt* Find = nullptr;
  explicit TPeer(bool) {
    sqlite3_open_v2(DatabaseFile().c_str(), &Db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_prepare_v2(Db,
                       "SELECT ID, NAME FROM T WHERE NAME >= ?1 COLLATE NOCASE ORDER BY NAME COLLATE NOCASE, ID LIMIT 1",
                       -1, &Find, nullptr);
  }
  ~TPeer() {
    sqlite3_finalize(Find);
    sqlite3_close(Db);
  }
  int Search(const std::string& text, double& wall) {
    const auto t0 = std::chrono::steady_clock::now();
    const int id = SkipScan(text);
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return id;
  }

  // NOCASE's order of two characters: ASCII letters folded, the rest by code point.
  static char32_t Nocase(char32_t c) { return c >= U'A' && c <= U'Z' ? c + 32 : c; }

  // The first row in the index's order whose name begins with the text in any case.
  int SkipScan(const std::string& text) {
    // The case forms of each character, in the index's order (one for an ASCII letter).
    const std::u32string typed = Utf8ToUtf32(text);
    std::vector<std::u32string> forms(typed.size());
    for (std::size_t i = 0; i < typed.size(); ++i) {
      std::u32string& f = forms[i];
      const String one(1, static_cast<Char>(typed[i]));
      for (const char32_t c : {typed[i], static_cast<char32_t>(UnicodeLowerCase(one)[0]),
                               static_cast<char32_t>(UnicodeUpperCase(one)[0])})
        if (f.find(Nocase(c)) == std::u32string::npos) f += Nocase(c);
      std::sort(f.begin(), f.end());
    }
    std::u32string from;
    for (const std::u32string& f : forms) from += f[0];
    for (;;) {
      const std::string bound = Utf32ToUtf8(from);
      sqlite3_bind_text(Find, 1, bound.data(), static_cast<int>(bound.size()), SQLITE_STATIC);
      if (sqlite3_step(Find) != SQLITE_ROW) {
        sqlite3_reset(Find);
        return 0;
      }
      const int id = sqlite3_column_int(Find, 0);
      const std::u32string name = Utf8ToUtf32(reinterpret_cast<const char*>(sqlite3_column_text(Find, 1)));
      sqlite3_reset(Find);
      // The first character that is none of the forms of the text's.
      std::size_t i = 0;
      while (i < forms.size() && i < name.size() && forms[i].find(Nocase(name[i])) != std::u32string::npos) ++i;
      if (i == forms.size()) return id;
      // The next text to seek from: the row's beginning up to the last place
      // where a greater form follows, that form, and the lowest forms after it.
      std::size_t at = i + 1;
      char32_t next = 0;
      while (next == 0 && at > 0) {
        --at;
        const char32_t c = at < name.size() ? Nocase(name[at]) : 0;
        for (const char32_t form : forms[at])
          if (form > c) {
            next = form;
            break;
          }
      }
      if (next == 0) return 0;
      from.assign(name, 0, at);
      from += next;
      for (std::size_t j = at + 1; j < forms.size(); ++j) from += forms[j][0];
    }
  }

  static std::u32string Utf8ToUtf32(const std::string& s) {
    std::u32string r;
    r.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
      const auto b = static_cast<unsigned char>(s[i]);
      const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      char32_t c = n == 1 ? b : b & (0x3F >> (n - 1));
      for (int k = 1; k < n && i + k < s.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
      r += c;
      i += n;
    }
    return r;
  }
  static std::string Utf32ToUtf8(const std::u32string& s) {
    std::string r;
    r.reserve(s.size() * 2);
    for (const char32_t c : s) {
      if (c < 0x80) {
        r += static_cast<char>(c);
      } else if (c < 0x800) {
        r += static_cast<char>(0xC0 | (c >> 6));
        r += static_cast<char>(0x80 | (c & 0x3F));
      } else if (c < 0x10000) {
        r += static_cast<char>(0xE0 | (c >> 12));
        r += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        r += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        r += static_cast<char>(0xF0 | (c >> 18));
        r += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        r += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        r += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    return r;
  }
};

// The Keyflow table's own search for the combo's text (kfFindNearest: the
// seek, and the record search where the row it lands on does not begin with
// the text), without the combo's keys, completion and painting.
struct TTableSearch {
  std::unique_ptr<TkfTable> Table = std::make_unique<TkfTable>(nullptr);
  explicit TTableSearch(bool) {
    Table->SetIndexName(u"BYNAME");
    Table->SetDatabaseName(Utf8ToString(DatabaseFile()));
    Table->SetTableName(u"T");
    Table->Open();
  }
  int Search(const std::string& text, double& wall) {
    Table->First();
    const auto t0 = std::chrono::steady_clock::now();
    const bool found = Table->kfFindNearest(Utf8ToString(text), 0);
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return found ? Table->FieldByName(u"ID")->GetAsInteger() : 0;
  }
};

template <typename TSide>
void Run(benchmark::State& state, bool indexed, const char* const* texts, std::size_t count) {
  MakeDatabase();
  TSide combo(indexed);
  TPeer peer(indexed);
  const double peakOpen = PeakResidentMiB();
  std::vector<double> comboMs, peerMs, ratio;
  int round = 0;
  for (auto _ : state) {
    const std::string text = texts[static_cast<std::size_t>(round) % count];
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
  // The slowest search: the first after opening reads what the index keeps out of the collation's order.
  state.counters["ms_combo_max"] = *std::max_element(comboMs.begin(), comboMs.end());
  state.counters["ms_capi"] = Median(peerMs);
  ReportRatios(state, "x", ratio);
  state.counters["peak_MiB_open"] = peakOpen;
  state.counters["peak_MiB_end"] = PeakResidentMiB();
}

void BM_PlainTable(benchmark::State& state) {
  Run<TCombo>(state, false, kPlainTexts, sizeof kPlainTexts / sizeof *kPlainTexts);
}
BENCHMARK(BM_PlainTable)->UseManualTime()->Iterations(kRounds)->Unit(benchmark::kMillisecond);

void BM_KeyflowTableOnItsNocaseIndex(benchmark::State& state) {
  Run<TCombo>(state, true, kIndexTexts, sizeof kIndexTexts / sizeof *kIndexTexts);
}
BENCHMARK(BM_KeyflowTableOnItsNocaseIndex)->UseManualTime()->Iterations(kRounds + 4)->Unit(benchmark::kMillisecond);

// The same texts searched by the table alone, as the combo asks it.
void BM_KeyflowTableSearchAlone(benchmark::State& state) {
  Run<TTableSearch>(state, true, kIndexTexts, sizeof kIndexTexts / sizeof *kIndexTexts);
}
BENCHMARK(BM_KeyflowTableSearchAlone)->UseManualTime()->Iterations(kRounds + 4)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }

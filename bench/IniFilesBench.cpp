// INI files with many keys and sections: whole-section reads, a read of
// every key, and building a section key by key, in memory and on disk.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench/BenchMain.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtils.h"

namespace {

constexpr int kKeys = 20000;

String KeyName(int i) { return u"Key" + IntToStr(i); }

// One section of `keys` keys, or `keys` sections of one key each.
void Fill(TStringList& lines, int keys, bool sections) {
  if (!sections) lines.Add(u"[Big]");
  for (int i = 0; i < keys; ++i) {
    if (sections) lines.Add(u"[Section" + IntToStr(i) + u"]");
    lines.Add(KeyName(i) + u"=Value " + IntToStr(i));
  }
}

TMemIniFile& MemIni(bool sections) {
  static TMemIniFile* ini[2] = {};
  TMemIniFile*& slot = ini[sections ? 1 : 0];
  if (!slot) {
    slot = new TMemIniFile(String());
    TStringList lines;
    Fill(lines, kKeys, sections);
    slot->SetStrings(&lines);
  }
  return *slot;
}

const String& IniFileName() {
  static const String name = [] {
    const std::string path = "/tmp/orv-ini-bench-" + std::to_string(::getpid()) + ".ini";
    TStringList lines;
    Fill(lines, kKeys, false);
    lines.SaveToFile(Utf8ToString(path));
    return Utf8ToString(path);
  }();
  return name;
}

void BM_MemIniReadSectionValues(benchmark::State& state) {
  TMemIniFile& ini = MemIni(false);
  TStringList values;
  for (auto _ : state) {
    ini.ReadSectionValues(u"Big", &values);
    benchmark::DoNotOptimize(values.GetCount());
  }
}
BENCHMARK(BM_MemIniReadSectionValues)->Unit(benchmark::kMillisecond);

void BM_MemIniReadSection(benchmark::State& state) {
  TMemIniFile& ini = MemIni(false);
  TStringList keys;
  for (auto _ : state) {
    ini.ReadSection(u"Big", &keys);
    benchmark::DoNotOptimize(keys.GetCount());
  }
}
BENCHMARK(BM_MemIniReadSection)->Unit(benchmark::kMillisecond);

void BM_MemIniReadSections(benchmark::State& state) {
  TMemIniFile& ini = MemIni(true);
  TStringList names;
  for (auto _ : state) {
    ini.ReadSections(&names);
    benchmark::DoNotOptimize(names.GetCount());
  }
}
BENCHMARK(BM_MemIniReadSections)->Unit(benchmark::kMillisecond);

// ReadString for every key of the section.
void BM_MemIniReadEveryKey(benchmark::State& state) {
  TMemIniFile& ini = MemIni(false);
  for (auto _ : state) {
    for (int i = 0; i < kKeys; ++i) benchmark::DoNotOptimize(ini.ReadString(u"Big", KeyName(i), String()));
  }
}
BENCHMARK(BM_MemIniReadEveryKey)->Unit(benchmark::kMillisecond);

// One ValueExists, for the last key of the section.
void BM_MemIniValueExists(benchmark::State& state) {
  TMemIniFile& ini = MemIni(false);
  for (auto _ : state) benchmark::DoNotOptimize(ini.ValueExists(u"Big", KeyName(kKeys - 1)));
}
BENCHMARK(BM_MemIniValueExists)->Unit(benchmark::kMicrosecond);

// A key in each of many sections: the section look-up dominates.
void BM_MemIniReadEverySection(benchmark::State& state) {
  TMemIniFile& ini = MemIni(true);
  for (auto _ : state) {
    for (int i = 0; i < kKeys; ++i)
      benchmark::DoNotOptimize(ini.ReadString(u"Section" + IntToStr(i), KeyName(i), String()));
  }
}
BENCHMARK(BM_MemIniReadEverySection)->Unit(benchmark::kMillisecond);

// A section built key by key.
void BM_MemIniWriteKeys(benchmark::State& state) {
  for (auto _ : state) {
    TMemIniFile ini{String()};
    for (int i = 0; i < kKeys; ++i) ini.WriteString(u"Big", KeyName(i), u"Value");
    benchmark::DoNotOptimize(ini.SectionExists(u"Big"));
  }
}
BENCHMARK(BM_MemIniWriteKeys)->Unit(benchmark::kMillisecond);

void BM_IniFileReadSectionValues(benchmark::State& state) {
  TIniFile ini(IniFileName());
  TStringList values;
  for (auto _ : state) {
    ini.ReadSectionValues(u"Big", &values);
    benchmark::DoNotOptimize(values.GetCount());
  }
}
BENCHMARK(BM_IniFileReadSectionValues)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarks(argc, argv, [] { std::remove(StringToUtf8(IniFileName()).c_str()); });
}

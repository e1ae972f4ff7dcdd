// The grid's export of a table of an SQLite file, process against process:
// - 100,000 rows by 20 columns to delimited text (UTF-8, comma, a title
//   line), against Python's csv.writer over Python's sqlite3
//   (kfexport_csv_peer.py);
// - the same to the XML spreadsheet (UTF-8), against a C program writing the
//   same workbook shape with libxml2's xmlTextWriter (kfexport_xml_peer);
// - 1,000,000 rows made by the sqlite3 client to an HTML table (UTF-8),
//   through a unidirectional query, against `sqlite3 -html` writing a file;
//   the HTML table carries more mark-up per cell, so the ratio is of the
//   time per byte written. Ours also exports the first 100,000 rows once:
//   its peak memory should not grow with the rows;
// - the same 1,000,000 rows to delimited text (UTF-8, comma, a title line),
//   through a unidirectional query, against `sqlite3 -csv -header` writing a
//   file; the two format numbers and dates apart, so again per byte;
// - the same 1,000,000 rows through an ordinary (two-way) query, whose
//   rows beyond 16 MiB go to a temporary file, against the unidirectional
//   query, and the two-way query holding every row in memory against it
//   too; the three write the same bytes (checked).
// Each side is a whole program (bench_kf_grid_export_run for ours), started
// directly, the two alternately (A B, then B A); a first pair warms the page
// cache and is not counted.
//
//   bench_kf_grid_export [PAIRS]   (default 5)
//
// Prints every pair, then minimum, median and maximum of both sides' time,
// their ratio (ours / peer), their processor time ratio and peak memory.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/ProcessRun.h"

namespace fs = std::filesystem;
using namespace orv::bench;

namespace {

constexpr int kRows = 100000;
constexpr int kClientRows = 1000000;
constexpr int kDefaultPairs = 5;

// 8 text, 6 integer and 6 floating-point columns; some texts need quotes.
void MakeDatabase(const std::string& file) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  std::string create = "CREATE TABLE T (";
  std::string insert = "INSERT INTO T VALUES (";
  for (int c = 0; c < 20; ++c) {
    const char* type = c < 8 ? "VARCHAR(30)" : c < 14 ? "INTEGER" : "DOUBLE";
    create += (c ? ", C" : "C") + std::to_string(c) + " " + type;
    insert += c ? ", ?" : "?";
  }
  sqlite3_exec(db, (create + "); BEGIN").c_str(), nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &st, nullptr);
  unsigned x = 12345;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < 20; ++c) {
      x = x * 1103515245u + 12345u;
      if (c < 8) {
        std::string text = "Name " + std::to_string(r) + (c == 3 ? ", Köln" : "") + (c == 5 && r % 7 == 0 ? " \"x\"" : "");
        sqlite3_bind_text(st, c + 1, text.c_str(), -1, SQLITE_TRANSIENT);
      } else if (c < 14) {
        sqlite3_bind_int(st, c + 1, static_cast<int>(x >> 8) - 4000000);
      } else {
        sqlite3_bind_double(st, c + 1, static_cast<double>(x >> 4) / 1000.0);
      }
    }
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// Makes the HTML bench's table with the sqlite3 client: texts with markup
// characters and letters beyond ASCII, integers, floats and dates.
bool MakeClientDatabase(const fs::path& file) {
  const std::string sql =
      "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(40), QTY INTEGER, PRICE DOUBLE, NOTE VARCHAR(60),"
      " DAY DATE);"
      "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < " + std::to_string(kClientRows) +
      ") INSERT INTO T SELECT i, 'Name ' || i || CASE WHEN i % 7 = 0 THEN ' & <Łódź>' ELSE '' END,"
      " (i * 7919) % 100000 - 5000, (i % 1000) * 1.25, 'Grüße ' || (i % 97) || ' Съешь 日本',"
      " date('2000-01-01', '+' || (i % 9000) || ' days') FROM c;";
  return RunProcess({"sqlite3", file.string(), sql}).Seconds >= 0;
}

// With `perByte` the ratios are of the time per byte each side wrote.
int Compare(const char* title, const std::vector<std::string>& ours, const std::vector<std::string>& peer,
            const fs::path& oursOut, const fs::path& peerOut, int pairs, bool perByte = false) {
  std::printf("\n%s\npair   ours (s)   peer (s)   ours/peer   ours (MiB)   peer (MiB)\n", title);
  std::vector<double> ta, tb, ratio, cpu, ma, mb;
  for (int i = 0; i <= pairs; ++i) {
    TProcessRun a, b;
    if (i % 2 == 0) {
      a = RunProcess(ours);
      b = RunProcess(peer);
    } else {
      b = RunProcess(peer);
      a = RunProcess(ours);
    }
    if (a.Seconds < 0 || b.Seconds < 0 || fs::file_size(oursOut) == 0 || fs::file_size(peerOut) == 0) {
      std::fprintf(stderr, "a side failed (ours %.3f, peer %.3f)\n", a.Seconds, b.Seconds);
      return 1;
    }
    if (i == 0) continue;
    // Time per byte written, where the two sides write different amounts.
    const double scale = perByte ? static_cast<double>(fs::file_size(peerOut)) / fs::file_size(oursOut) : 1.0;
    ta.push_back(a.Seconds);
    tb.push_back(b.Seconds);
    ratio.push_back(a.Seconds / b.Seconds * scale);
    if (b.CpuSeconds > 0) cpu.push_back(a.CpuSeconds / b.CpuSeconds * scale);
    ma.push_back(a.PeakMiB);
    mb.push_back(b.PeakMiB);
    std::printf("%4d   %8.3f   %8.3f   %9.3f   %10.1f   %10.1f\n", i, a.Seconds, b.Seconds, ratio.back(), a.PeakMiB,
                b.PeakMiB);
  }
  const TSpread sa = SpreadOf(ta), sb = SpreadOf(tb), sr = SpreadOf(ratio), sc = SpreadOf(cpu), pa = SpreadOf(ma),
                pb = SpreadOf(mb);
  std::printf("%d pairs             min     median        max\n", pairs);
  std::printf("ours (s)        %9.3f  %9.3f  %9.3f\n", sa.Min, sa.Median, sa.Max);
  std::printf("peer (s)        %9.3f  %9.3f  %9.3f\n", sb.Min, sb.Median, sb.Max);
  const char* per = perByte ? " per byte" : "";
  std::printf("ours / peer%-9s %9.3f  %9.3f  %9.3f\n", per, sr.Min, sr.Median, sr.Max);
  std::printf("cpu ours / peer%-9s %9.3f  %9.3f  %9.3f\n", per, sc.Min, sc.Median, sc.Max);
  std::printf("ours peak (MiB) %9.1f  %9.1f  %9.1f\n", pa.Min, pa.Median, pa.Max);
  std::printf("peer peak (MiB) %9.1f  %9.1f  %9.1f\n", pb.Min, pb.Median, pb.Max);
  std::printf("output: ours %.1f MB, peer %.1f MB\n", fs::file_size(oursOut) / 1e6, fs::file_size(peerOut) / 1e6);
  return 0;
}

// True when two HTML files hold the same bytes but for their titles, which
// name the files. Read in pieces: a program this one starts later would
// count the memory of whole files as its own peak.
bool SameButTitle(const fs::path& a, const fs::path& b) {
  std::ifstream in[2] = {std::ifstream(a, std::ios::binary), std::ifstream(b, std::ios::binary)};
  std::string piece[2];
  // The lines up to the title's end, the title left out.
  for (int i = 0; i < 2; ++i) {
    std::string line;
    for (int n = 0; n < 8 && std::getline(in[i], line); ++n) {
      const std::size_t from = line.find("<TITLE>"), to = line.find("</TITLE>");
      if (from != std::string::npos && to != std::string::npos && from < to) line.erase(from, to - from);
      piece[i] += line + "\n";
      if (to != std::string::npos) break;
    }
  }
  if (piece[0] != piece[1]) return false;
  while (in[0] && in[1]) {
    for (int i = 0; i < 2; ++i) {
      piece[i].resize(1 << 20);
      in[i].read(piece[i].data(), static_cast<std::streamsize>(piece[i].size()));
      piece[i].resize(static_cast<std::size_t>(in[i].gcount()));
    }
    if (piece[0] != piece[1]) return false;
  }
  return in[0].eof() && in[1].eof();
}

}  // namespace

int main(int argc, char** argv) {
  const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultPairs;
  const fs::path dir = fs::temp_directory_path() / ("orv-bench-export-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string db = (dir / "table.sqlite").string();
  MakeDatabase(db);
  std::printf("table: %d rows x 20 columns (8 text, 6 integer, 6 float), %.1f MB\n", kRows, fs::file_size(db) / 1e6);
  const fs::path oursTxt = dir / "ours.csv", peerTxt = dir / "peer.csv", oursXml = dir / "ours.xml",
                 peerXml = dir / "peer.xml";
  int result = Compare("delimited text: ours against Python's csv.writer over sqlite3",
                       {ORV_EXPORT_PROGRAM, db, "T", "txt", oursTxt.string()},
                       {"/usr/bin/python3", ORV_CSV_PEER, db, "T", peerTxt.string()}, oursTxt, peerTxt, pairs);
  if (result == 0)
    result = Compare("XML spreadsheet: ours against libxml2's xmlTextWriter",
                     {ORV_EXPORT_PROGRAM, db, "T", "xml", oursXml.string()},
                     {ORV_XML_PEER, db, "T", peerXml.string()}, oursXml, peerXml, pairs);
  const fs::path clientDb = dir / "client.sqlite", oursHtml = dir / "ours.html", peerHtml = dir / "peer.html";
  if (result == 0 && !MakeClientDatabase(clientDb)) {
    std::fprintf(stderr, "the sqlite3 client did not make the table\n");
    result = 1;
  }
  if (result == 0) {
    std::printf("\ntable made by the sqlite3 client: %d rows x 6 columns, %.1f MB\n", kClientRows,
                fs::file_size(clientDb) / 1e6);
    result = Compare("HTML table of a unidirectional query: ours against sqlite3 -html",
                     {ORV_EXPORT_PROGRAM, clientDb.string(), "SELECT * FROM T", "html", oursHtml.string()},
                     {"sqlite3", "-html", "-cmd", ".output " + peerHtml.string(), clientDb.string(), "SELECT * FROM T"},
                     oursHtml, peerHtml, pairs, true);
  }
  const fs::path oursClientCsv = dir / "ours-client.csv", peerClientCsv = dir / "peer-client.csv";
  if (result == 0)
    result = Compare("delimited text of a unidirectional query: ours against sqlite3 -csv -header",
                     {ORV_EXPORT_PROGRAM, clientDb.string(), "SELECT * FROM T", "txt", oursClientCsv.string()},
                     {"sqlite3", "-csv", "-header", "-cmd", ".output " + peerClientCsv.string(), clientDb.string(),
                      "SELECT * FROM T"},
                     oursClientCsv, peerClientCsv, pairs, true);
  const fs::path twoWayDir = dir / "two-way", inMemoryDir = dir / "in-memory";
  fs::create_directories(twoWayDir);
  fs::create_directories(inMemoryDir);
  const fs::path twoWayHtml = twoWayDir / "ours.html", inMemoryHtml = inMemoryDir / "ours.html";
  const std::vector<std::string> forward = {ORV_EXPORT_PROGRAM, clientDb.string(), "SELECT * FROM T", "html",
                                            oursHtml.string()};
  if (result == 0)
    result = Compare("HTML table of an ordinary (two-way) query: ours (rows in a file) against the unidirectional"
                     " query (peer)",
                     {ORV_EXPORT_PROGRAM, clientDb.string(), "SELECT * FROM T", "html", twoWayHtml.string(), "two-way"},
                     forward, twoWayHtml, oursHtml, pairs);
  if (result == 0)
    result = Compare("HTML table of an ordinary (two-way) query: ours holding every row in memory against the"
                     " unidirectional query (peer)",
                     {ORV_EXPORT_PROGRAM, clientDb.string(), "SELECT * FROM T", "html", inMemoryHtml.string(),
                      "two-way-in-memory"},
                     forward, inMemoryHtml, oursHtml, pairs);
  if (result == 0) {
    const bool same = SameButTitle(twoWayHtml, oursHtml) && SameButTitle(inMemoryHtml, oursHtml);
    std::printf("the three HTML files are %s\n", same ? "the same" : "NOT the same");
    if (!same) result = 1;
  }
  if (result == 0) {
    const TProcessRun tenth = RunProcess({ORV_EXPORT_PROGRAM, clientDb.string(),
                                          "SELECT * FROM T WHERE ID <= " + std::to_string(kClientRows / 10), "html",
                                          oursHtml.string()});
    std::printf("ours, the first %d rows only: %.3f s, peak %.1f MiB\n", kClientRows / 10, tenth.Seconds,
                tenth.PeakMiB);
    const TProcessRun twoWayTenth = RunProcess({ORV_EXPORT_PROGRAM, clientDb.string(),
                                                "SELECT * FROM T WHERE ID <= " + std::to_string(kClientRows / 10),
                                                "html", twoWayHtml.string(), "two-way"});
    std::printf("ours, the first %d rows only, two-way: %.3f s, peak %.1f MiB\n", kClientRows / 10,
                twoWayTenth.Seconds, twoWayTenth.PeakMiB);
  }
  fs::remove_all(dir);
  return result;
}

/* The floor of bench/local_qbe.sh's case of a table rewritten whole: a plain
 * C program that reads dBASE III tables (numbers, characters in code page
 * 1252, dates) into an in-memory SQLite database, one table per file, with
 * no index, and runs a query on them, reading every field of its answer.
 * Any program that answers from the files after another program rewrote
 * them does at least this much: the least a mirror can do.
 *
 * Usage: qbe_reread_peer QUERY.sql TABLE.dbf...  (each table named after its
 * file, without the folder and extension). Prints the answer's rows, fields
 * by tabs, as the sqlite3 program's -tabs does; exits 0 when it ran.
 */
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dbf_peer.h"

static void Load(sqlite3* db, const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) Fail("cannot open", path);
  unsigned char head[32];
  if (fread(head, 1, 32, f) != 32) Fail("no dBASE header", path);
  const unsigned records = Le(head + 4, 4), headerLength = Le(head + 8, 2), recordLength = Le(head + 10, 2);
  struct Field fields[kMaxFields];
  int count = 0, offset = 1;
  unsigned char d[32];
  while (count < kMaxFields && fread(d, 1, 1, f) == 1 && d[0] != 0x0D) {
    if (fread(d + 1, 1, 31, f) != 31) Fail("a field cut short", path);
    struct Field* fd = &fields[count++];
    memcpy(fd->name, d, 11);
    fd->name[11] = 0;
    fd->type = (char)d[11];
    fd->length = d[16];
    fd->decimals = d[17];
    fd->offset = offset;
    offset += fd->length;
  }
  /* The table, named after the file. */
  const char* base = strrchr(path, '/');
  base = base ? base + 1 : path;
  char name[256];
  snprintf(name, sizeof name, "%.*s", (int)(strcspn(base, ".")), base);
  char sql[8192];
  int at = snprintf(sql, sizeof sql, "CREATE TABLE \"%s\" (", name);
  for (int i = 0; i < count; ++i)
    at += snprintf(sql + at, sizeof sql - (size_t)at, "%s\"%s\"", i ? ", " : "", fields[i].name);
  snprintf(sql + at, sizeof sql - (size_t)at, ")");
  Check(db, sqlite3_exec(db, sql, NULL, NULL, NULL), "create");
  at = snprintf(sql, sizeof sql, "INSERT INTO \"%s\" VALUES (", name);
  for (int i = 0; i < count; ++i) at += snprintf(sql + at, sizeof sql - (size_t)at, "%s?", i ? ", " : "");
  snprintf(sql + at, sizeof sql - (size_t)at, ")");
  sqlite3_stmt* insert = NULL;
  Check(db, sqlite3_prepare_v2(db, sql, -1, &insert, NULL), "prepare");
  /* The records, a block at a time. */
  if (fseek(f, (long)headerLength, SEEK_SET) != 0) Fail("cannot seek", path);
  enum { kBlock = 4096 };
  unsigned char* block = malloc((size_t)recordLength * kBlock);
  char text[1024], number[64];
  for (unsigned done = 0; done < records;) {
    const unsigned want = records - done < kBlock ? records - done : kBlock;
    const size_t got = fread(block, recordLength, want, f);
    if (got == 0) break;
    for (size_t r = 0; r < got; ++r) {
      const unsigned char* rec = block + r * recordLength;
      if (rec[0] == '*') continue;
      for (int i = 0; i < count; ++i) {
        const struct Field* fd = &fields[i];
        const unsigned char* p = rec + fd->offset;
        int col = i + 1;
        if (fd->type == 'N' || fd->type == 'F') {
          int from = 0, to = fd->length;
          while (from < to && p[from] == ' ') ++from;
          while (to > from && p[to - 1] == ' ') --to;
          if (from == to) {
            sqlite3_bind_null(insert, col);
            continue;
          }
          memcpy(number, p + from, (size_t)(to - from));
          number[to - from] = 0;
          if (fd->decimals == 0)
            sqlite3_bind_int64(insert, col, strtoll(number, NULL, 10));
          else
            sqlite3_bind_double(insert, col, strtod(number, NULL));
        } else if (fd->type == 'D') {
          if (p[0] == ' ') {
            sqlite3_bind_null(insert, col);
            continue;
          }
          memcpy(text, p, 4);
          text[4] = '-';
          memcpy(text + 5, p + 4, 2);
          text[7] = '-';
          memcpy(text + 8, p + 6, 2);
          sqlite3_bind_text(insert, col, text, 10, SQLITE_TRANSIENT);
        } else {
          sqlite3_bind_text(insert, col, text, Utf8Of(p, fd->length, text), SQLITE_TRANSIENT);
        }
      }
      Check(db, sqlite3_step(insert), "insert");
      sqlite3_reset(insert);
    }
    done += (unsigned)got;
  }
  free(block);
  sqlite3_finalize(insert);
  fclose(f);
}

int main(int argc, char** argv) {
  if (argc < 3) Fail("usage", "qbe_reread_peer QUERY.sql TABLE.dbf...");
  const char* query = ReadQuery(argv[1]);
  sqlite3* db = NULL;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) Fail("sqlite", "cannot open a database in memory");
  Check(db, sqlite3_exec(db, "BEGIN", NULL, NULL, NULL), "begin");
  for (int i = 2; i < argc; ++i) Load(db, argv[i]);
  Check(db, sqlite3_exec(db, "COMMIT", NULL, NULL, NULL), "commit");
  PrintAnswer(db, query);
  sqlite3_close(db);
  return 0;
}

/* What the plain C peers of bench/local_qbe.sh share: a dBASE III field's
 * place in its record, failing with a message, little-endian numbers of the
 * header, a character field's code page 1252 bytes as UTF-8, reading the
 * query's file and printing its answer. */
#ifndef ORV_BENCH_DBF_PEER_H
#define ORV_BENCH_DBF_PEER_H
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>

enum { kMaxFields = 128 };

struct Field {
  char name[12];
  char type;
  int length;
  int decimals;
  int offset;
};

static inline void Fail(const char* what, const char* detail) {
  fprintf(stderr, "%s: %s\n", what, detail);
  exit(2);
}

static inline void Check(sqlite3* db, int rc, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) Fail(what, sqlite3_errmsg(db));
}

static inline unsigned Le(const unsigned char* p, int bytes) {
  unsigned v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

/* Code page 1252's characters 0x80..0x9F (0: none). */
static const unsigned short kHigh1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

/* The field's characters, without trailing blanks, as UTF-8 in `out`; its length. */
static inline int Utf8Of(const unsigned char* p, int length, char* out) {
  while (length > 0 && p[length - 1] == ' ') --length;
  int n = 0;
  for (int i = 0; i < length; ++i) {
    unsigned c = p[i];
    if (c >= 0x80 && c < 0xA0) c = kHigh1252[c - 0x80] ? kHigh1252[c - 0x80] : 0xFFFD;
    if (c < 0x80) {
      out[n++] = (char)c;
    } else if (c < 0x800) {
      out[n++] = (char)(0xC0 | (c >> 6));
      out[n++] = (char)(0x80 | (c & 0x3F));
    } else {
      out[n++] = (char)(0xE0 | (c >> 12));
      out[n++] = (char)(0x80 | ((c >> 6) & 0x3F));
      out[n++] = (char)(0x80 | (c & 0x3F));
    }
  }
  return n;
}

/* The query in the file at `path`, in a buffer of the program's. */
static inline const char* ReadQuery(const char* path) {
  static char query[65536];
  FILE* q = fopen(path, "rb");
  if (!q) Fail("cannot open", path);
  query[fread(query, 1, sizeof query - 1, q)] = 0;
  fclose(q);
  return query;
}

/* Runs the query and prints its rows, fields by tabs, as the sqlite3
 * program's -tabs does. */
static inline void PrintAnswer(sqlite3* db, const char* query) {
  sqlite3_stmt* s = NULL;
  Check(db, sqlite3_prepare_v2(db, query, -1, &s, NULL), "the query");
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    for (int i = 0; i < sqlite3_column_count(s); ++i) {
      const unsigned char* v = sqlite3_column_text(s, i);
      printf("%s%s", i ? "\t" : "", v ? (const char*)v : "");
    }
    putchar('\n');
  }
  Check(db, rc, "the query");
  sqlite3_finalize(s);
}

#endif

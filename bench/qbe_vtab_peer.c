/* Another floor of bench/local_qbe.sh's first query on a new file set: a
 * plain C program that answers the query through SQLite with each dBASE III
 * table (numbers, characters in code page 1252, dates) a virtual table read
 * where it lies. The file is mapped, a field is decoded only when SQLite asks
 * for its value, and nothing is copied into a database: an equality between
 * tables (a join) is offered to SQLite's planner and answered by a hash of
 * the column's values the table makes on its first use, as SQLite's own
 * automatic index would be made over a plain table. The least a program that
 * answers from the files without importing them does.
 *
 * Usage: qbe_vtab_peer QUERY.sql TABLE.dbf...  (each table named after its
 * file, without the folder and extension). Prints the answer's rows, fields
 * by tabs, as the sqlite3 program's -tabs does; exits 0 when it ran.
 */
#include <fcntl.h>
#include <math.h>
#include <sqlite3.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dbf_peer.h"

/* The hash of one column: each record's key, and the records of each
 * bucket of keys together, in the file's order (those of bucket b from
 * starts[b] to starts[b + 1] in rows). */
struct Hash {
  uint64_t* keys;
  uint32_t* rows;
  uint32_t* starts;
  uint64_t mask;
};

struct Table {
  sqlite3_vtab base;
  const unsigned char* map;
  size_t size;
  unsigned records, header, recordLength;
  int count;
  struct Field fields[kMaxFields];
  struct Hash* hashes[kMaxFields];
};

struct Cursor {
  sqlite3_vtab_cursor base;
  struct Table* t;
  /* The current record; through a hash, also its place in the hash's rows,
   * where the bucket's records end, and the key. */
  unsigned row;
  uint32_t at, end;
  int column;
  uint64_t key;
  int done;
  char text[1024];
};

static const unsigned char* Record(const struct Table* t, unsigned row) {
  return t->map + t->header + (size_t)row * t->recordLength;
}

static int IsNumber(const struct Field* f) { return f->type == 'N' || f->type == 'F'; }

/* A number field's value: 1 a whole number in *whole, 2 another in *real,
 * 0 blank (a Null). Plain digits with a sign and a point are read here (a
 * whole number of digits divided by a power of ten is the double strtod
 * reads, below 2^53), anything else by strtoll or strtod. */
static int NumberOf(const struct Field* f, const unsigned char* rec, long long* whole, double* real) {
  const unsigned char* p = rec + f->offset;
  int from = 0, to = f->length;
  while (from < to && p[from] == ' ') ++from;
  while (to > from && p[to - 1] == ' ') --to;
  if (from == to) return 0;
  int i = from, negative = 0, places = -1;
  if (p[i] == '-') negative = 1, ++i;
  unsigned long long m = 0;
  int digits = 0;
  for (; i < to; ++i) {
    if (p[i] >= '0' && p[i] <= '9') {
      m = m * 10 + (unsigned)(p[i] - '0');
      ++digits;
      if (places >= 0) ++places;
    } else if (p[i] == '.' && places < 0) {
      places = 0;
    } else {
      break;
    }
  }
  static const double kTens[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  if (i == to && digits > 0 && digits <= 15) {
    if (f->decimals == 0 && places < 0) {
      *whole = negative ? -(long long)m : (long long)m;
      return 1;
    }
    if (f->decimals > 0) {
      *real = (negative ? -(double)m : (double)m) / kTens[places > 0 ? places : 0];
      return 2;
    }
  }
  char text[256];
  const int n = to - from;
  memcpy(text, p + from, (size_t)n);
  text[n] = 0;
  if (f->decimals == 0) {
    *whole = strtoll(text, NULL, 10);
    return 1;
  }
  *real = strtod(text, NULL);
  return 2;
}

/* Keys under which equal values meet: an integral number as its integer (so
 * that 5 and 5.0 meet, as SQLite finds them equal), another number by its
 * bits, a text by a hash of its UTF-8 bytes. Equal keys are only candidates:
 * SQLite checks the equality itself. */
static uint64_t NumberKey(double d) {
  if (d == floor(d) && fabs(d) < 9.2e18) return (uint64_t)(int64_t)d;
  uint64_t bits;
  memcpy(&bits, &d, sizeof bits);
  return bits;
}

static uint64_t TextKey(const char* p, int n) {
  uint64_t h = 14695981039346656037ull;
  for (int i = 0; i < n; ++i) h = (h ^ (unsigned char)p[i]) * 1099511628211ull;
  return h;
}

static uint64_t Mix(uint64_t k) {
  k ^= k >> 33;
  k *= 0xff51afd7ed558ccdull;
  k ^= k >> 33;
  return k;
}

/* The record's key of field `c`; 0 where it holds a Null (never looked up). */
static int RecordKey(const struct Table* t, int c, unsigned row, uint64_t* key, char* scratch) {
  const struct Field* f = &t->fields[c];
  const unsigned char* rec = Record(t, row);
  if (IsNumber(f)) {
    long long whole;
    double real;
    const int kind = NumberOf(f, rec, &whole, &real);
    if (kind == 0) return 0;
    *key = kind == 1 ? (uint64_t)whole : NumberKey(real);
    return 1;
  }
  if (f->type == 'D') {
    const unsigned char* p = rec + f->offset;
    if (p[0] == ' ') return 0;
    memcpy(scratch, p, 4);
    scratch[4] = '-';
    memcpy(scratch + 5, p + 4, 2);
    scratch[7] = '-';
    memcpy(scratch + 8, p + 6, 2);
    *key = TextKey(scratch, 10);
    return 1;
  }
  *key = TextKey(scratch, Utf8Of(rec + f->offset, f->length, scratch));
  return 1;
}

static struct Hash* MakeHash(struct Table* t, int c) {
  struct Hash* h = calloc(1, sizeof *h);
  uint64_t buckets = 1024;
  while (buckets < t->records / 8) buckets <<= 1;
  h->mask = buckets - 1;
  const size_t n = t->records ? t->records : 1;
  h->keys = malloc(sizeof *h->keys * n);
  h->rows = malloc(sizeof *h->rows * n);
  h->starts = calloc(buckets + 1, sizeof *h->starts);
  /* Each bucket's count, then where it starts, then its records: all in the
   * file's order, so that the records are read once, front to back. */
  char scratch[1024];
  unsigned char* in = malloc(n);
  for (unsigned r = 0; r < t->records; ++r) {
    in[r] = Record(t, r)[0] != '*' && RecordKey(t, c, r, &h->keys[r], scratch);
    if (in[r]) ++h->starts[(Mix(h->keys[r]) & h->mask) + 1];
  }
  for (uint64_t b = 0; b < buckets; ++b) h->starts[b + 1] += h->starts[b];
  uint32_t* fill = malloc(sizeof *fill * buckets);
  memcpy(fill, h->starts, sizeof *fill * buckets);
  for (unsigned r = 0; r < t->records; ++r)
    if (in[r]) h->rows[fill[Mix(h->keys[r]) & h->mask]++] = r;
  free(fill);
  free(in);
  return h;
}

static int Connect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out, char** err) {
  (void)aux;
  if (argc < 4) {
    *err = sqlite3_mprintf("dbf: the table's file is missing");
    return SQLITE_ERROR;
  }
  /* The file's path, as quoted in the statement. */
  char path[4096];
  const char* arg = argv[3];
  const size_t n0 = strlen(arg);
  if (n0 >= 2 && arg[0] == '\'' && arg[n0 - 1] == '\'') {
    size_t k = 0;
    for (size_t i = 1; i + 1 < n0 && k + 1 < sizeof path; ++i) {
      path[k++] = arg[i];
      if (arg[i] == '\'' && arg[i + 1] == '\'') ++i;
    }
    path[k] = 0;
  } else {
    snprintf(path, sizeof path, "%s", arg);
  }
  int fd = open(path, O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || st.st_size < 32) {
    *err = sqlite3_mprintf("dbf: cannot read %s", path);
    if (fd >= 0) close(fd);
    return SQLITE_ERROR;
  }
  const unsigned char* map = mmap(NULL, (size_t)st.st_size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  close(fd);
  if (map == MAP_FAILED) {
    *err = sqlite3_mprintf("dbf: cannot map %s", path);
    return SQLITE_ERROR;
  }
  struct Table* t = sqlite3_malloc(sizeof *t);
  memset(t, 0, sizeof *t);
  t->map = map;
  t->size = (size_t)st.st_size;
  t->header = Le(map + 8, 2);
  t->recordLength = Le(map + 10, 2);
  t->records = Le(map + 4, 4);
  int offset = 1;
  for (size_t at = 32; at + 32 <= t->size && at < t->header && map[at] != 0x0D && t->count < kMaxFields; at += 32) {
    struct Field* f = &t->fields[t->count++];
    memcpy(f->name, map + at, 11);
    f->name[11] = 0;
    f->type = (char)map[at + 11];
    f->length = map[at + 16];
    f->decimals = map[at + 17];
    f->offset = offset;
    offset += f->length;
  }
  /* No more records than the file holds. */
  if (t->recordLength == 0 || t->header > t->size) t->records = 0;
  else if ((t->size - t->header) / t->recordLength < t->records)
    t->records = (unsigned)((t->size - t->header) / t->recordLength);
  /* Columns without a declared type, as the floor that imports the rows makes them. */
  char sql[8192];
  int n = snprintf(sql, sizeof sql, "CREATE TABLE x(");
  for (int i = 0; i < t->count; ++i)
    n += snprintf(sql + n, sizeof sql - (size_t)n, "%s\"%s\"", i ? ", " : "", t->fields[i].name);
  snprintf(sql + n, sizeof sql - (size_t)n, ")");
  int rc = sqlite3_declare_vtab(db, sql);
  if (rc != SQLITE_OK) {
    munmap((void*)map, t->size);
    sqlite3_free(t);
    return rc;
  }
  *out = &t->base;
  return SQLITE_OK;
}

static int Disconnect(sqlite3_vtab* v) {
  struct Table* t = (struct Table*)v;
  for (int i = 0; i < t->count; ++i) {
    if (!t->hashes[i]) continue;
    free(t->hashes[i]->keys);
    free(t->hashes[i]->rows);
    free(t->hashes[i]->starts);
    free(t->hashes[i]);
  }
  munmap((void*)t->map, t->size);
  sqlite3_free(t);
  return SQLITE_OK;
}

/* A scan costs the table's records; an equality with another table's
 * column (not a constant: that the scan answers as well) a few records
 * through the hash. idxNum is the column looked up plus one, 0 for a scan. */
static int BestIndex(sqlite3_vtab* v, sqlite3_index_info* info) {
  struct Table* t = (struct Table*)v;
  int best = -1;
  for (int i = 0; i < info->nConstraint; ++i) {
    const struct sqlite3_index_constraint* c = &info->aConstraint[i];
    if (!c->usable || c->op != SQLITE_INDEX_CONSTRAINT_EQ || c->iColumn < 0) continue;
    sqlite3_value* constant = NULL;
    if (sqlite3_vtab_rhs_value(info, i, &constant) == SQLITE_OK) continue;
    if (sqlite3_stricmp(sqlite3_vtab_collation(info, i), "BINARY") != 0) continue;
    best = i;
    break;
  }
  if (best < 0) {
    info->idxNum = 0;
    info->estimatedCost = (double)t->records + 1;
    info->estimatedRows = t->records + 1;
    return SQLITE_OK;
  }
  info->idxNum = info->aConstraint[best].iColumn + 1;
  info->aConstraintUsage[best].argvIndex = 1;
  info->estimatedCost = 10;
  info->estimatedRows = 10;
  return SQLITE_OK;
}

static int Open(sqlite3_vtab* v, sqlite3_vtab_cursor** out) {
  struct Cursor* c = sqlite3_malloc(sizeof *c);
  memset(c, 0, sizeof *c);
  c->t = (struct Table*)v;
  *out = &c->base;
  return SQLITE_OK;
}

static int Close(sqlite3_vtab_cursor* c) {
  sqlite3_free(c);
  return SQLITE_OK;
}

/* Scanning: the first record from `row` on that is not deleted. */
static void SkipDeleted(struct Cursor* c) {
  while (c->row < c->t->records && Record(c->t, c->row)[0] == '*') ++c->row;
  c->done = c->row >= c->t->records;
}

/* Through a hash: from place `at` of the bucket on, the first record of the key. */
static void SkipOthers(struct Cursor* c) {
  const struct Hash* h = c->t->hashes[c->column];
  while (c->at < c->end && h->keys[h->rows[c->at]] != c->key) ++c->at;
  c->done = c->at >= c->end;
  c->row = c->done ? 0 : h->rows[c->at];
}

static int Filter(sqlite3_vtab_cursor* base, int idxNum, const char* idxStr, int argc, sqlite3_value** argv) {
  (void)idxStr;
  struct Cursor* c = (struct Cursor*)base;
  struct Table* t = c->t;
  c->column = idxNum - 1;
  c->row = 0;
  if (idxNum == 0 || argc < 1) {
    c->column = -1;
    SkipDeleted(c);
    return SQLITE_OK;
  }
  const struct Field* f = &t->fields[c->column];
  sqlite3_value* v = argv[0];
  const int type = sqlite3_value_type(v);
  /* Columns without affinity: a number equals only a number, a text only a text. */
  if (IsNumber(f) && (type == SQLITE_INTEGER || type == SQLITE_FLOAT)) {
    c->key = type == SQLITE_INTEGER ? (uint64_t)sqlite3_value_int64(v) : NumberKey(sqlite3_value_double(v));
  } else if (!IsNumber(f) && type == SQLITE_TEXT) {
    c->key = TextKey((const char*)sqlite3_value_text(v), sqlite3_value_bytes(v));
  } else {
    c->done = 1;
    return SQLITE_OK;
  }
  if (!t->hashes[c->column]) t->hashes[c->column] = MakeHash(t, c->column);
  const struct Hash* h = t->hashes[c->column];
  const uint64_t b = Mix(c->key) & h->mask;
  c->at = h->starts[b];
  c->end = h->starts[b + 1];
  SkipOthers(c);
  return SQLITE_OK;
}

static int Next(sqlite3_vtab_cursor* base) {
  struct Cursor* c = (struct Cursor*)base;
  if (c->column < 0) {
    ++c->row;
    SkipDeleted(c);
  } else {
    ++c->at;
    SkipOthers(c);
  }
  return SQLITE_OK;
}

static int Eof(sqlite3_vtab_cursor* base) { return ((struct Cursor*)base)->done; }

static int Column(sqlite3_vtab_cursor* base, sqlite3_context* ctx, int i) {
  struct Cursor* c = (struct Cursor*)base;
  const struct Field* f = &c->t->fields[i];
  const unsigned char* rec = Record(c->t, c->row);
  const unsigned char* p = rec + f->offset;
  if (IsNumber(f)) {
    long long whole;
    double real;
    const int kind = NumberOf(f, rec, &whole, &real);
    if (kind == 1) sqlite3_result_int64(ctx, whole);
    if (kind == 2) sqlite3_result_double(ctx, real);
  } else if (f->type == 'D') {
    if (p[0] == ' ') return SQLITE_OK;
    memcpy(c->text, p, 4);
    c->text[4] = '-';
    memcpy(c->text + 5, p + 4, 2);
    c->text[7] = '-';
    memcpy(c->text + 8, p + 6, 2);
    sqlite3_result_text(ctx, c->text, 10, SQLITE_TRANSIENT);
  } else {
    sqlite3_result_text(ctx, c->text, Utf8Of(p, f->length, c->text), SQLITE_TRANSIENT);
  }
  return SQLITE_OK;
}

static int Rowid(sqlite3_vtab_cursor* base, sqlite3_int64* out) {
  *out = ((struct Cursor*)base)->row + 1;
  return SQLITE_OK;
}

static sqlite3_module kDbf = {
    .iVersion = 0,
    .xCreate = Connect,
    .xConnect = Connect,
    .xBestIndex = BestIndex,
    .xDisconnect = Disconnect,
    .xDestroy = Disconnect,
    .xOpen = Open,
    .xClose = Close,
    .xFilter = Filter,
    .xNext = Next,
    .xEof = Eof,
    .xColumn = Column,
    .xRowid = Rowid,
};

int main(int argc, char** argv) {
  if (argc < 3) Fail("usage", "qbe_vtab_peer QUERY.sql TABLE.dbf...");
  const char* query = ReadQuery(argv[1]);
  sqlite3* db = NULL;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) Fail("sqlite", "cannot open a database in memory");
  Check(db, sqlite3_create_module(db, "dbf", &kDbf, NULL), "module");
  for (int i = 2; i < argc; ++i) {
    const char* base = strrchr(argv[i], '/');
    base = base ? base + 1 : argv[i];
    char* sql = sqlite3_mprintf("CREATE VIRTUAL TABLE \"%.*w\" USING dbf(%Q)", (int)strcspn(base, "."), base, argv[i]);
    Check(db, sqlite3_exec(db, sql, NULL, NULL, NULL), "create");
    sqlite3_free(sql);
  }
  PrintAnswer(db, query);
  sqlite3_close(db);
  return 0;
}

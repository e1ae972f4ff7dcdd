/* The least an edit of a dBASE table costs through a SQLite mirror, as a
 * plain C program: what bench/local_tables.sh sets beside the engine and
 * python3-dbf. The table of bench/local_tables.sh (ID N(9,0), NAME C(30),
 * AMOUNT N(12,2), DUE D) is read into a database in memory of 2 KB pages,
 * with a search index on each column and triggers that log each change and
 * keep the row's values before it, as the engine's mirror has them (not
 * timed). Then each edit, timed as the engine's are: the search of the
 * record by its ID (the first also reads the highest ID, as the engine's
 * first search does to know every value is a number), the row's read, and
 * in a transaction the UPDATE of NAME and AMOUNT, the log's and the old
 * values' read, the record written in place, its file's stamp read, and the
 * log emptied. Statements are prepared at their first use and kept, as the
 * engine keeps them. Prints the five figures of the engine's program: the
 * first edit's wall and CPU seconds, the later edits' wall and CPU seconds
 * and the searches' wall seconds.
 *
 * Usage: local_edit_floor DIR TABLE EDITS */
#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static double Clock(clockid_t id) {
  struct timespec ts;
  clock_gettime(id, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

static void Die(sqlite3* db, const char* what) {
  fprintf(stderr, "%s: %s\n", what, db ? sqlite3_errmsg(db) : "failed");
  exit(1);
}

static void Run(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, NULL, NULL, NULL) != SQLITE_OK) Die(db, sql);
}

/* A statement prepared at its first use, then kept and reset. */
static sqlite3_stmt* Kept(sqlite3* db, sqlite3_stmt** slot, const char* sql) {
  if (!*slot && sqlite3_prepare_v2(db, sql, -1, slot, NULL) != SQLITE_OK) Die(db, sql);
  sqlite3_reset(*slot);
  return *slot;
}

/* A field's bytes as a number, blanks around it. */
static double Number(const unsigned char* at, int length) {
  char text[32];
  memcpy(text, at, (size_t)length);
  text[length] = '\0';
  return atof(text);
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: local_edit_floor DIR TABLE EDITS\n");
    return 2;
  }
  char path[4096];
  snprintf(path, sizeof path, "%s/%s.dbf", argv[1], argv[2]);
  const int edits = atoi(argv[3]);
  const int fd = open(path, O_RDWR | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) Die(NULL, path);
  unsigned char* file = malloc((size_t)st.st_size);
  if (!file || pread(fd, file, (size_t)st.st_size, 0) != st.st_size) Die(NULL, path);
  const unsigned count = file[4] | file[5] << 8 | file[6] << 16 | (unsigned)file[7] << 24;
  const unsigned headerLength = file[8] | file[9] << 8, recordLength = file[10] | file[11] << 8;

  sqlite3* db = NULL;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) Die(db, "open");
  Run(db, "PRAGMA page_size = 2048");
  Run(db, "CREATE TABLE t (ID NUMERIC(9,0), NAME VARCHAR(30), AMOUNT NUMERIC(12,2), DUE DATE)");
  Run(db, "BEGIN");
  sqlite3_stmt* insert = NULL;
  Kept(db, &insert, "INSERT INTO t (rowid, ID, NAME, AMOUNT, DUE) VALUES (?, ?, ?, ?, ?)");
  for (unsigned i = 0; i < count; ++i) {
    const unsigned char* rec = file + headerLength + (size_t)i * recordLength;
    char due[11];
    snprintf(due, sizeof due, "%.4s-%.2s-%.2s", rec + 72, rec + 76, rec + 78);
    int nameLength = 30;
    while (nameLength > 0 && rec[10 + nameLength - 1] == ' ') --nameLength;
    sqlite3_reset(insert);
    sqlite3_bind_int64(insert, 1, (sqlite3_int64)i + 1);
    sqlite3_bind_int64(insert, 2, (sqlite3_int64)Number(rec + 1, 9));
    sqlite3_bind_text(insert, 3, (const char*)rec + 10, nameLength, SQLITE_STATIC);
    sqlite3_bind_double(insert, 4, Number(rec + 40, 12));
    sqlite3_bind_text(insert, 5, due, -1, SQLITE_TRANSIENT);
    if (sqlite3_step(insert) != SQLITE_DONE) Die(db, "insert");
  }
  sqlite3_finalize(insert);
  Run(db, "COMMIT");
  Run(db,
      "CREATE INDEX i0 ON t (ID) WHERE ID = ID; CREATE INDEX i1 ON t (NAME) WHERE NAME = NAME;"
      "CREATE INDEX i2 ON t (AMOUNT) WHERE AMOUNT = AMOUNT; CREATE INDEX i3 ON t (DUE) WHERE DUE = DUE;"
      "CREATE TEMP TABLE orv_changes (seq INTEGER PRIMARY KEY, tbl TEXT, op INTEGER, rid INTEGER);"
      "CREATE TEMP TABLE old_t (ID, NAME, AMOUNT, DUE);"
      "CREATE TEMP TRIGGER tu AFTER UPDATE ON main.t BEGIN INSERT OR IGNORE INTO old_t (rowid, ID, NAME, AMOUNT, DUE)"
      " VALUES (old.rowid, old.ID, old.NAME, old.AMOUNT, old.DUE); INSERT INTO orv_changes (tbl, op, rid)"
      " VALUES ('T', 2, new.rowid); END");

  sqlite3_stmt *search = NULL, *highest = NULL, *row = NULL, *update = NULL, *log = NULL, *before = NULL,
               *clearLog = NULL, *clearBefore = NULL, *begin = NULL, *commit = NULL;
  double firstWall = 0, firstCpu = 0, searching = 0;
  const double wallStart = Clock(CLOCK_MONOTONIC), cpuStart = Clock(CLOCK_PROCESS_CPUTIME_ID);
  for (int i = 0; i < edits; ++i) {
    const long long wanted = 1 + ((long long)i * 7919 + 13) % count;
    const double searchStart = Clock(CLOCK_MONOTONIC);
    if (i == 0) {
      sqlite3_stmt* s = Kept(db, &highest, "SELECT max(ID) FROM t WHERE ID = ID");
      if (sqlite3_step(s) != SQLITE_ROW || sqlite3_column_type(s, 0) != SQLITE_INTEGER) Die(db, "highest");
      sqlite3_reset(s);
    }
    sqlite3_stmt* s = Kept(db, &search, "SELECT rowid FROM t WHERE ID = ? AND ID = ID LIMIT 1");
    sqlite3_bind_int64(s, 1, wanted);
    if (sqlite3_step(s) != SQLITE_ROW) Die(db, "search");
    const sqlite3_int64 rid = sqlite3_column_int64(s, 0);
    sqlite3_reset(s);
    searching += Clock(CLOCK_MONOTONIC) - searchStart;

    s = Kept(db, &row, "SELECT ID, NAME, AMOUNT, DUE FROM t WHERE rowid = ?");
    sqlite3_bind_int64(s, 1, rid);
    if (sqlite3_step(s) != SQLITE_ROW) Die(db, "row");
    sqlite3_reset(s);

    char name[31], amount[13];
    snprintf(name, sizeof name, "Ge\xc3\xa4ndert %d", i);
    snprintf(amount, sizeof amount, "%12.2f", i * 1.25);
    sqlite3_step(Kept(db, &begin, "BEGIN IMMEDIATE"));
    s = Kept(db, &update, "UPDATE t SET NAME = ?, AMOUNT = ? WHERE rowid = ?");
    sqlite3_bind_text(s, 1, name, -1, SQLITE_STATIC);
    sqlite3_bind_double(s, 2, i * 1.25);
    sqlite3_bind_int64(s, 3, rid);
    if (sqlite3_step(s) != SQLITE_DONE) Die(db, "update");
    sqlite3_reset(s);
    /* The changes logged, each row's values now and before. */
    s = Kept(db, &log, "SELECT tbl, op, rid FROM orv_changes ORDER BY seq");
    while (sqlite3_step(s) == SQLITE_ROW) {
      const sqlite3_int64 changed = sqlite3_column_int64(s, 2);
      sqlite3_stmt* b = Kept(db, &before, "SELECT ID, NAME, AMOUNT, DUE FROM temp.old_t WHERE rowid = ?");
      sqlite3_bind_int64(b, 1, changed);
      sqlite3_step(b);
      sqlite3_reset(b);
      sqlite3_stmt* n = Kept(db, &row, "SELECT ID, NAME, AMOUNT, DUE FROM t WHERE rowid = ?");
      sqlite3_bind_int64(n, 1, changed);
      if (sqlite3_step(n) != SQLITE_ROW) Die(db, "row now");
      /* The record in place: NAME cp1252 (ä one byte), AMOUNT right-aligned. */
      unsigned char rec[128];
      const off_t at = (off_t)headerLength + (off_t)(changed - 1) * recordLength;
      if (pread(fd, rec, recordLength, at) != (ssize_t)recordLength) Die(NULL, "read record");
      char cp[31];
      snprintf(cp, sizeof cp, "Ge\xe4ndert %d", i);
      memset(rec + 10, ' ', 30);
      memcpy(rec + 10, cp, strlen(cp));
      memcpy(rec + 40, amount, 12);
      if (pwrite(fd, rec, recordLength, at) != (ssize_t)recordLength) Die(NULL, "write record");
      sqlite3_reset(n);
    }
    sqlite3_reset(s);
    if (fstat(fd, &st) != 0) Die(NULL, "stat");
    sqlite3_step(Kept(db, &clearLog, "DELETE FROM orv_changes"));
    sqlite3_step(Kept(db, &clearBefore, "DELETE FROM temp.old_t"));
    sqlite3_step(Kept(db, &commit, "COMMIT"));
    if (i == 0) {
      firstWall = Clock(CLOCK_MONOTONIC) - wallStart;
      firstCpu = Clock(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
    }
  }
  const double allWall = Clock(CLOCK_MONOTONIC) - wallStart, allCpu = Clock(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
  printf("%.6f %.6f %.6f %.6f %.6f\n", firstWall, firstCpu, allWall - firstWall, allCpu - firstCpu, searching);
  sqlite3_stmt* all[] = {search, highest, row, update, log, before, clearLog, clearBefore, begin, commit};
  for (size_t i = 0; i < sizeof all / sizeof all[0]; ++i) sqlite3_finalize(all[i]);
  sqlite3_close(db);
  close(fd);
  free(file);
  return 0;
}

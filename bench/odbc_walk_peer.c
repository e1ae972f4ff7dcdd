/* The reference of bench_engine_odbc: a plain C program walking a table
 * through the driver manager and the same driver in the statements of the
 * engine's forward walk (a block of 1, 2, 4 ... rows up to 4,096, each after
 * the last key read), in row arrays of up to 512 rows.
 *
 *   native  columns bound in their own types (integers, doubles, dates and
 *           date-times as the driver's structures, decimals and texts as
 *           UTF-8), each value made text here
 *   text    every column bound as UTF-8 text the driver makes
 *
 * Usage: odbc_walk_peer native|text CONNECTION TABLE COLUMNS ROWS
 * (COLUMNS a list for SELECT whose first one is the integer key). Prints the
 * rows and characters read; exits 0 when ROWS rows were read.
 */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kRowArray = 512, kMaxColumns = 32, kLargestBlock = 4096 };

enum Kind { kInteger, kDouble, kDate, kTimestamp, kText };

struct Column {
  enum Kind kind;
  SQLLEN width;
  char* data;
  SQLLEN lengths[kRowArray];
};

static void Fail(SQLSMALLINT type, SQLHANDLE handle, const char* what) {
  SQLCHAR state[6] = "", message[512] = "";
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length);
  fprintf(stderr, "%s: %s %s\n", what, state, message);
  exit(2);
}

#define CHECK(call, type, handle)                                \
  do {                                                           \
    SQLRETURN rc_ = (call);                                      \
    if (!SQL_SUCCEEDED(rc_) && rc_ != SQL_NO_DATA) Fail(type, handle, #call); \
  } while (0)

/* Digits of a non-negative number at `to`, at least `least` of them; returns their count. */
static int Digits(unsigned long long v, int least, char* to) {
  char room[24];
  int n = 0;
  do {
    room[n++] = (char)('0' + v % 10);
    v /= 10;
  } while (v || n < least);
  for (int i = 0; i < n; ++i) to[i] = room[n - 1 - i];
  return n;
}

/* Three numbers of two digits or more (a year of four) with `separator` between; returns their length. */
static int Joined(int first, unsigned second, unsigned third, char separator, char* out) {
  int n = Digits((unsigned)first, separator == '-' ? 4 : 2, out);
  out[n++] = separator;
  n += Digits(second, 2, out + n);
  out[n++] = separator;
  return n + Digits(third, 2, out + n);
}

/* The text of a bound value, as the client prints it; returns its length. */
static int Text(const struct Column* c, const char* data, SQLLEN length, char* out) {
  switch (c->kind) {
    case kInteger: {
      SQLBIGINT v;
      memcpy(&v, data, sizeof v);
      if (v < 0) {
        out[0] = '-';
        return 1 + Digits(0ULL - (unsigned long long)v, 1, out + 1);
      }
      return Digits((unsigned long long)v, 1, out);
    }
    case kDouble: {
      double v;
      memcpy(&v, data, sizeof v);
      return snprintf(out, 32, "%.15g", v);
    }
    case kDate: {
      SQL_DATE_STRUCT d;
      memcpy(&d, data, sizeof d);
      return Joined(d.year, d.month, d.day, '-', out);
    }
    case kTimestamp: {
      SQL_TIMESTAMP_STRUCT t;
      memcpy(&t, data, sizeof t);
      int n = Joined(t.year, t.month, t.day, '-', out);
      out[n++] = ' ';
      return n + Joined(t.hour, t.minute, t.second, ':', out + n);
    }
    case kText:
      memcpy(out, data, (size_t)length);
      return (int)length;
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: odbc_walk_peer native|text CONNECTION TABLE COLUMNS ROWS\n");
    return 2;
  }
  const int native = strcmp(argv[1], "native") == 0;
  const long expected = atol(argv[5]);
  SQLHENV env;
  SQLHDBC dbc;
  SQLHSTMT stmt;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  CHECK(SQLDriverConnect(dbc, NULL, (SQLCHAR*)argv[2], SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT), SQL_HANDLE_DBC, dbc);
  CHECK(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_HANDLE_DBC, dbc);

  struct Column columns[kMaxColumns];
  int columnCount = 0;
  SQLULEN fetched = 0;
  long rows = 0, last = 0, block = 1;
  long long chars = 0;
  char sql[4096], text[16384];
  for (;;) {
    if (rows == 0)
      snprintf(sql, sizeof sql, "SELECT %s FROM %s ORDER BY 1 LIMIT %ld", argv[4], argv[3], block);
    else
      snprintf(sql, sizeof sql, "SELECT %s FROM %s WHERE %.*s > %ld ORDER BY 1 LIMIT %ld", argv[4], argv[3],
               (int)strcspn(argv[4], ", "), argv[4], last, block);
    CHECK(SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS), SQL_HANDLE_STMT, stmt);
    if (columnCount == 0) {
      SQLSMALLINT count = 0;
      SQLNumResultCols(stmt, &count);
      columnCount = count < kMaxColumns ? count : kMaxColumns;
      for (int i = 0; i < columnCount; ++i) {
        struct Column* c = &columns[i];
        SQLCHAR name[64];
        SQLSMALLINT nameLength, type, digits, nullable;
        SQLULEN size;
        SQLDescribeCol(stmt, (SQLUSMALLINT)(i + 1), name, sizeof name, &nameLength, &type, &size, &digits, &nullable);
        c->kind = kText;
        c->width = (SQLLEN)(size * 4 + 48);
        if (native) {
          if (type == SQL_TINYINT || type == SQL_SMALLINT || type == SQL_INTEGER || type == SQL_BIGINT) {
            c->kind = kInteger;
            c->width = sizeof(SQLBIGINT);
          } else if (type == SQL_REAL || type == SQL_FLOAT || type == SQL_DOUBLE) {
            c->kind = kDouble;
            c->width = sizeof(double);
          } else if (type == SQL_TYPE_DATE) {
            c->kind = kDate;
            c->width = sizeof(SQL_DATE_STRUCT);
          } else if (type == SQL_TYPE_TIMESTAMP) {
            c->kind = kTimestamp;
            c->width = sizeof(SQL_TIMESTAMP_STRUCT);
          }
        }
        c->data = malloc((size_t)c->width * kRowArray);
      }
      CHECK(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)(SQLULEN)kRowArray, 0), SQL_HANDLE_STMT, stmt);
      CHECK(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), SQL_HANDLE_STMT, stmt);
      for (int i = 0; i < columnCount; ++i) {
        struct Column* c = &columns[i];
        const SQLSMALLINT cType = c->kind == kInteger     ? SQL_C_SBIGINT
                                  : c->kind == kDouble    ? SQL_C_DOUBLE
                                  : c->kind == kDate      ? SQL_C_TYPE_DATE
                                  : c->kind == kTimestamp ? SQL_C_TYPE_TIMESTAMP
                                                          : SQL_C_CHAR;
        CHECK(SQLBindCol(stmt, (SQLUSMALLINT)(i + 1), cType, c->data, c->width, c->lengths), SQL_HANDLE_STMT, stmt);
      }
    }
    long read = 0;
    for (;;) {
      const SQLRETURN rc = SQLFetch(stmt);
      if (rc == SQL_NO_DATA) break;
      CHECK(rc, SQL_HANDLE_STMT, stmt);
      for (SQLULEN r = 0; r < fetched; ++r) {
        for (int i = 0; i < columnCount; ++i) {
          const struct Column* c = &columns[i];
          const SQLLEN length = c->lengths[r];
          if (length == SQL_NULL_DATA) continue;
          chars += Text(c, c->data + r * (SQLULEN)c->width, length, text);
        }
        const struct Column* key = &columns[0];
        if (key->kind == kInteger) {
          SQLBIGINT v;
          memcpy(&v, key->data + r * (SQLULEN)key->width, sizeof v);
          last = (long)v;
        } else {
          last = atol(key->data + r * (SQLULEN)key->width);
        }
      }
      read += (long)fetched;
    }
    SQLFreeStmt(stmt, SQL_CLOSE);
    rows += read;
    if (read < block) break;
    block = block * 2 < kLargestBlock ? block * 2 : kLargestBlock;
  }
  printf("rows %ld chars %lld\n", rows, chars);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return rows == expected ? 0 : 1;
}

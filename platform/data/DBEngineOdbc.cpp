// The server back end: a data source of the unixODBC driver manager. The
// server sorts with collations of its own, so the cursor sorts what it reads
// (OrdersLikeEngine is false); a table's rows are named by its integer
// primary key, or by the values of its other key (a text, several columns).
// A failure that loses the connection is reported as such, with the driver's
// message.
// The driver manager's headers name a few window types of their own; they
// are renamed here so that the platform's own stay as they are.
#define HWND OdbcWindowHandle
#define HINSTANCE OdbcInstanceHandle
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
#undef HWND
#undef HINSTANCE
#undef BOOL

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <span>
#include <string_view>

#include "platform/data/ADODBConnectionString.h"
#include "platform/data/DBEngine.h"
#include "platform/data/DBIndexExpression.h"
#include "platform/data/OdbcData.h"
#include "platform/os/OdbcProfile.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/rtl/TextBytes.h"

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the driver manager must use 16-bit wide characters");

namespace {

using orv::detail::GetWholeValue;

constexpr SQLSMALLINT kMessageChars = 1024;
// Result columns are bound to buffers that take a block of rows a fetch:
// at most this many rows, in about this many bytes.
constexpr SQLULEN kBlockRows = 512;
constexpr std::size_t kBlockBytes = 256 * 1024;
// Texts of up to this many characters are bound; longer ones are read whole
// when their row is fetched.
constexpr SQLULEN kBoundChars = 4000;
// Room for a value other than text read as text (a date, a decimal) beyond its column size.
constexpr std::size_t kTextSlack = 32;
// The server's own numbers for a connection that went away or was lost.
constexpr SQLINTEGER kServerGoneAway = 2006;
constexpr SQLINTEGER kServerLost = 2013;
constexpr SQLUINTEGER kLoginTimeoutSeconds = 15;

// A column type some servers name their own way (PostgreSQL's int8, float8,
// bpchar, bytea, serial) by the name the engine's types are declared with.
String CommonTypeName(const String& type) {
  static const std::pair<const char16_t*, const char16_t*> names[] = {
      {u"INT8", u"BIGINT"},     {u"BIGSERIAL", u"BIGINT"}, {u"INT4", u"INTEGER"},      {u"SERIAL", u"INTEGER"},
      {u"INT2", u"SMALLINT"},   {u"SMALLSERIAL", u"SMALLINT"}, {u"FLOAT8", u"DOUBLE"}, {u"FLOAT4", u"REAL"},
      {u"BPCHAR", u"CHAR"},     {u"BYTEA", u"BLOB"},       {u"TIMESTAMPTZ", u"TIMESTAMP"}, {u"TIMETZ", u"TIME"},
      {u"UUID", u"VARCHAR(36)"},
  };
  for (const auto& [own, common] : names)
    if (type == own) return common;
  return type;
}

// A text for a message: its NULs as "\0", at most 40 characters.
String ShownText(const String& text) {
  String shown;
  for (Char c : text.substr(0, 40)) shown += c == u'\0' ? String(u"\\0") : String(1, c);
  return u"'" + shown + (text.size() > 40 ? u"…'" : u"'");
}

// What a bound date's or date-time's buffer holds until the driver writes it.
constexpr SQL_DATE_STRUCT kUnwrittenDate{-1, 0xFFFF, 0xFFFF};
constexpr SQL_TIMESTAMP_STRUCT kUnwrittenTimestamp{-1, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFFFFFF};

// A bound integer's or float's value at `data`.
Int64 BoundInteger(const char* data) {
  SQLBIGINT v;
  std::memcpy(&v, data, sizeof v);
  return static_cast<Int64>(v);
}
double BoundFloat(const char* data) {
  double v;
  std::memcpy(&v, data, sizeof v);
  return v;
}

// Two digits of `v` at `to`.
void TwoDigits(unsigned v, Char* to) {
  to[0] = static_cast<Char>(u'0' + v / 10 % 10);
  to[1] = static_cast<Char>(u'0' + v % 10);
}

// The digits of a bound date-time's fraction (nanoseconds) that its column
// shows, `digits` of them (at most 9).
std::string_view FractionDigits(SQLUINTEGER nanoseconds, int digits, char (&room)[10]) {
  if (digits <= 0) return {};
  for (int i = 8; i >= 0; --i, nanoseconds /= 10) room[i] = static_cast<char>('0' + nanoseconds % 10);
  return std::string_view(room, static_cast<std::size_t>(std::clamp(digits, 0, 9)));
}

// A bound date (the driver's structure at `data`) as the driver's text gives it: YYYY-MM-DD.
void DateText(const char* data, String& text) {
  SQL_DATE_STRUCT d;
  std::memcpy(&d, data, sizeof d);
  if (d.year < 0 || d.year > 9999 || d.month > 99 || d.day > 99) {
    char made[48];
    std::snprintf(made, sizeof made, "%04d-%02u-%02u", static_cast<int>(d.year), static_cast<unsigned>(d.month),
                  static_cast<unsigned>(d.day));
    text = Utf8ToString(made);
    return;
  }
  const auto digit = [](unsigned v) { return static_cast<Char>(u'0' + v % 10); };
  const unsigned y = static_cast<unsigned>(d.year), m = d.month, day = d.day;
  const Char made[10] = {digit(y / 1000), digit(y / 100), digit(y / 10), digit(y),      u'-',
                         digit(m / 10),   digit(m),       u'-',          digit(day / 10), digit(day)};
  text.assign(made, 10);
}

// A bound date-time as the driver's text gives it: YYYY-MM-DD hh:mm:ss, and
// the fraction's `digits` (those of the column) after a point.
void TimestampText(const char* data, int digits, String& text) {
  SQL_TIMESTAMP_STRUCT t;
  std::memcpy(&t, data, sizeof t);
  SQL_DATE_STRUCT d{t.year, t.month, t.day};
  char date[sizeof d];
  std::memcpy(date, &d, sizeof d);
  DateText(date, text);
  Char time[9] = {u' ', 0, 0, u':', 0, 0, u':', 0, 0};
  TwoDigits(t.hour, time + 1);
  TwoDigits(t.minute, time + 4);
  TwoDigits(t.second, time + 7);
  text.append(time, 9);
  if (digits > 0) {
    char room[10];
    text += u'.';
    for (char c : FractionDigits(t.fraction, digits, room)) text += static_cast<Char>(c);
  }
}

SQLWCHAR* Wide(const String& s) { return reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(s.c_str())); }

// `lost`, where given, is set when the failure lost the connection.
[[noreturn]] void Raise(SQLSMALLINT type, SQLHANDLE handle, const String& fallback, bool* lost = nullptr) {
  String message, state;
  SQLINTEGER firstNative = 0;
  for (SQLSMALLINT record = 1;; ++record) {
    SQLWCHAR sqlState[6] = {};
    SQLINTEGER native = 0;
    SQLWCHAR text[kMessageChars] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRecW(type, handle, record, sqlState, &native, text, kMessageChars, &length))) break;
    if (record == 1) {
      state = String(reinterpret_cast<const char16_t*>(sqlState), 5);
      firstNative = native;
    }
    if (!message.empty()) message += u'\n';
    // Some drivers count the bytes of the text (UTF-8) as its length: the text ends at its NUL.
    const char16_t* chars = reinterpret_cast<const char16_t*>(text);
    const std::size_t room = static_cast<std::size_t>(std::clamp<SQLSMALLINT>(length, 0, kMessageChars - 1));
    message += String(chars, std::find(chars, chars + room, u'\0') - chars);
  }
  if (message.empty()) message = fallback;
  const bool gone = state.rfind(u"08", 0) == 0 || firstNative == kServerGoneAway || firstNative == kServerLost;
  if (gone && lost) *lost = true;
  const int code = gone                             ? EngineErrorConnectionLost
                   : state.rfind(u"23", 0) == 0     ? EngineErrorKeyViolation
                   : state == u"42S02"              ? EngineErrorTableNotFound
                                                    : EngineErrorSql;
  throw EDBEngineError(code, message);
}

void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const String& what, bool* lost = nullptr) {
  if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) Raise(type, handle, what, lost);
}

// How a connection's statements read their results.
struct TReading {
  // SQL_C_CHAR gives texts in UTF-8 (the connection's character set), so
  // they are read narrow, sparing the driver a conversion per value.
  bool NarrowUtf8 = false;
  // Columns are bound to buffers; the driver reads unbound ones after them,
  // and a bound one again with SQLGetData.
  bool BindColumns = false;
  // A fetch fills a block of rows: the column sizes the driver reports
  // bound the values, so a bound value is never cut.
  bool RowArrays = false;
  // The server keeps no NUL in a text (PostgreSQL), and its driver would cut
  // the text there: such a text is refused before the statement runs.
  bool TextsWithoutNul = false;
  // Dates are bound as the driver's date structures and made texts here,
  // sparing the driver a formatted print per value. The driver gives a
  // stored date of zeros as Null, but writes it into the buffer, which it
  // leaves for a Null (see MarkDates).
  bool DatesBound = false;
  // The connection's flag of a lost connection, set by a failure that lost it.
  bool* Lost = nullptr;
  // The connection's count of statements run that may have written.
  Int64* Writes = nullptr;
};

class TOdbcStatement : public TEngineStatement {
 public:
  TOdbcStatement(SQLHDBC dbc, const String& sql, const TReading& reading)
      : FReading(reading), FOnlyReads(SqlStartsWithWord(sql, u"SELECT")) {
    Check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &FStmt), SQL_HANDLE_DBC, dbc, u"SQLAllocHandle", FReading.Lost);
    const SQLRETURN rc = SQLPrepareW(FStmt, Wide(sql), SQL_NTS);
    if (!SQL_SUCCEEDED(rc)) {
      try {
        Raise(SQL_HANDLE_STMT, FStmt, sql, FReading.Lost);
      } catch (...) {
        SQLFreeHandle(SQL_HANDLE_STMT, FStmt);
        throw;
      }
    }
  }
  ~TOdbcStatement() override { SQLFreeHandle(SQL_HANDLE_STMT, FStmt); }

  // Step passes over the results before the first one with columns.
  void SkipResultsWithoutRows() { FSkipResultsWithoutRows = true; }

  void Bind(int index, const TDataValue& v) override {
    if (static_cast<int>(FParams.size()) < index) FParams.resize(index);
    TParam& p = FParams[index - 1];
    p = {};
    p.Value = v;
    SQLSMALLINT cType = SQL_C_WCHAR, sqlType = SQL_WVARCHAR;
    SQLPOINTER data = nullptr;
    SQLULEN columnSize = 1;
    if (v.IsNull()) {
      p.Indicator = SQL_NULL_DATA;
      cType = SQL_C_CHAR;
      sqlType = SQL_VARCHAR;
    } else if (v.IsInt() || v.IsBool()) {
      p.Int = v.IsInt() ? v.Int() : v.Bool();
      cType = SQL_C_SBIGINT;
      sqlType = SQL_BIGINT;
      data = &p.Int;
      p.Indicator = sizeof p.Int;
    } else if (v.IsFloat()) {
      p.Float = v.Float();
      cType = SQL_C_DOUBLE;
      sqlType = SQL_DOUBLE;
      data = &p.Float;
      p.Indicator = sizeof p.Float;
    } else if (v.IsString() || v.IsDecimal()) {
      p.Text = v.IsString() ? v.Str() : v.DecimalText();
      if (FReading.TextsWithoutNul && p.Text.find(u'\0') != String::npos)
        RaiseEngineError(EngineErrorInvalidParameter,
                         u"Der Server speichert keinen Text mit dem Zeichen NUL: " + ShownText(p.Text));
      data = p.Text.data();
      p.Indicator = static_cast<SQLLEN>(p.Text.size() * sizeof(char16_t));
      columnSize = std::max<SQLULEN>(1, p.Text.size());
    } else {
      p.Bytes = v.Bytes();
      cType = SQL_C_BINARY;
      sqlType = SQL_VARBINARY;
      data = p.Bytes.data();
      p.Indicator = static_cast<SQLLEN>(p.Bytes.size());
      columnSize = std::max<SQLULEN>(1, p.Bytes.size());
    }
    Check(SQLBindParameter(FStmt, static_cast<SQLUSMALLINT>(index), SQL_PARAM_INPUT, cType, sqlType, columnSize, 0, data,
                           0, &p.Indicator),
          SQL_HANDLE_STMT, FStmt, u"SQLBindParameter", FReading.Lost);
  }

  bool Step() override {
    if (!FExecuted) {
      FExecuted = true;
      FDone = false;
      FRowsFetched = 0;
      FRowInBlock = 0;
      if (!FOnlyReads && FReading.Writes) ++*FReading.Writes;
      Check(SQLExecute(FStmt), SQL_HANDLE_STMT, FStmt, u"SQLExecute", FReading.Lost);
      SQLLEN rows = -1;
      SQLRowCount(FStmt, &rows);
      FChanges = rows;
      SQLSMALLINT columns = 0;
      SQLNumResultCols(FStmt, &columns);
      // A batch whose rows come after results without any (counts, SET).
      while (columns == 0 && FSkipResultsWithoutRows) {
        const SQLRETURN more = SQLMoreResults(FStmt);
        if (more == SQL_NO_DATA) break;
        Check(more, SQL_HANDLE_STMT, FStmt, u"SQLMoreResults", FReading.Lost);
        SQLNumResultCols(FStmt, &columns);
      }
      FColumnCount = columns;
      if (columns == 0) return false;
      BindColumns();
    }
    if (FColumnCount == 0) return false;
    if (FRowInBlock + 1 < FRowsFetched) {
      ++FRowInBlock;
    } else {
      if (FDone) return false;
      FRowsFetched = 0;
      FRowInBlock = 0;
      MarkDates();
      const SQLRETURN rc = SQLFetch(FStmt);
      if (rc == SQL_NO_DATA) {
        FDone = true;
        return false;
      }
      Check(rc, SQL_HANDLE_STMT, FStmt, u"SQLFetch", FReading.Lost);
      if (FRowsFetched == 0) {
        FDone = true;
        return false;
      }
      FPlainBlock = PlainBlock();
    }
    if (!FPlainBlock) ReadRowRest();
    return true;
  }

  void Reset() override {
    SQLFreeStmt(FStmt, SQL_CLOSE);
    SQLFreeStmt(FStmt, SQL_RESET_PARAMS);
    FParams.clear();
    FExecuted = false;
    FRowsFetched = 0;
    FRowInBlock = 0;
  }
  int ColumnCount() const override {
    if (!FExecuted) {
      SQLSMALLINT columns = 0;
      SQLNumResultCols(FStmt, &columns);
      return columns;
    }
    return FColumnCount;
  }
  String ColumnName(int i) const override {
    SQLWCHAR name[256] = {};
    SQLSMALLINT length = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    SQLDescribeColW(FStmt, static_cast<SQLUSMALLINT>(i + 1), name, 256, &length, &type, &size, &digits, &nullable);
    return String(reinterpret_cast<const char16_t*>(name), std::min<SQLSMALLINT>(length, 255));
  }
  String ColumnType(int i) const override {
    SQLWCHAR name[256] = {};
    SQLSMALLINT length = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    SQLDescribeColW(FStmt, static_cast<SQLUSMALLINT>(i + 1), name, 256, &length, &type, &size, &digits, &nullable);
    switch (type) {
      case SQL_CHAR: case SQL_VARCHAR: return u"VARCHAR(" + IntToStr(static_cast<long long>(size)) + u")";
      case SQL_WCHAR: case SQL_WVARCHAR: return u"NVARCHAR(" + IntToStr(static_cast<long long>(size)) + u")";
      case SQL_LONGVARCHAR: case SQL_WLONGVARCHAR: return u"TEXT";
      case SQL_TINYINT: case SQL_SMALLINT: return u"SMALLINT";
      case SQL_INTEGER: return u"INTEGER";
      case SQL_BIGINT: return u"BIGINT";
      case SQL_BIT: return u"BOOLEAN";
      case SQL_REAL: case SQL_FLOAT: case SQL_DOUBLE: return u"DOUBLE";
      case SQL_DECIMAL: case SQL_NUMERIC: return u"DECIMAL(" + IntToStr(static_cast<long long>(size)) + u"," + IntToStr(digits) + u")";
      case SQL_TYPE_DATE: return u"DATE";
      case SQL_TYPE_TIME: return u"TIME";
      case SQL_TYPE_TIMESTAMP: return u"DATETIME";
      case SQL_BINARY: return u"BINARY(" + IntToStr(static_cast<long long>(size)) + u")";
      case SQL_VARBINARY: return u"VARBINARY(" + IntToStr(static_cast<long long>(size)) + u")";
      case SQL_LONGVARBINARY: return u"BLOB";
      default: return String();
    }
  }
  TDataValue Column(int i) const override {
    TDataValue value;
    ColumnTo(i, value);
    return value;
  }
  void ColumnTo(int i, TDataValue& value) const override {
    if (i < 0 || i >= static_cast<int>(FColumns.size()) || FRowsFetched == 0) {
      value = TDataValue();
      return;
    }
    const TColumn& c = FColumns[i];
    if (c.ReadNow) {
      value = FRow[i];
      return;
    }
    const SQLLEN length = c.Lengths[FRowInBlock];
    if (length == SQL_NULL_DATA) {
      value = TDataValue();
      return;
    }
    const char* data = c.Data.data() + FRowInBlock * c.Width;
    switch (c.Read) {
      case TRead::Integer: value.SetInt(BoundInteger(data)); break;
      case TRead::Float: value.SetFloat(BoundFloat(data)); break;
      case TRead::Narrow:
        Utf8ToStringInto(std::string_view(data, static_cast<std::size_t>(length)), value.SetString());
        break;
      case TRead::Wide:
        value.SetString().assign(reinterpret_cast<const char16_t*>(data), static_cast<std::size_t>(length) / sizeof(char16_t));
        break;
      case TRead::Binary:
        value = TDataValue(TBytes(data, data + length));
        break;
      case TRead::Date: DateText(data, value.SetString()); break;
      case TRead::Timestamp: TimestampText(data, c.Digits, value.SetString()); break;
      case TRead::Whole: break;  // ReadNow
    }
  }
  // Bound dates, date-times and decimals become their fields' values
  // straight from the buffers, without a text between; numbers and texts
  // that are their fields' kind are set in place. How each column is made
  // its field's value is chosen once for the columns bound and the fields.
  void FieldsTo(int first, const std::vector<TFieldType>& types, std::span<TDataValue> row) const override {
    if (FRowsFetched == 0 || first < 0) {
      for (std::size_t i = 0; i < types.size(); ++i) row[i] = TDataValue();
      return;
    }
    if (FFillsFirst != first || FFillTypes != types) PlanFills(first, types);
    for (std::size_t i = 0; i < types.size(); ++i) {
      const std::size_t column = i + static_cast<std::size_t>(first);
      TDataValue& value = row[i];
      const TFill fill = FFills[i];
      if (fill != TFill::General) {
        const TColumn& c = FColumns[column];
        const SQLLEN length = c.Lengths[FRowInBlock];
        if (!c.ReadNow && length != SQL_NULL_DATA) {
          const char* data = c.Data.data() + FRowInBlock * c.Width;
          switch (fill) {
            case TFill::Integer: value.SetInt(BoundInteger(data)); continue;
            case TFill::Float: {
              const double v = BoundFloat(data);
              value.SetFloat(v);
              if (!FloatIsFieldDate(v)) MakeEngineValueField(value, types[i]);
              continue;
            }
            case TFill::Narrow:
              Utf8ToStringInto(std::string_view(data, static_cast<std::size_t>(length)), value.SetString());
              continue;
            case TFill::Wide:
              value.SetString().assign(reinterpret_cast<const char16_t*>(data),
                                       static_cast<std::size_t>(length) / sizeof(char16_t));
              continue;
            case TFill::Date: {
              SQL_DATE_STRUCT d;
              std::memcpy(&d, data, sizeof d);
              if (TDateTime when = 0; d.year >= 1 && TryEncodeDate(d.year, d.month, d.day, when)) {
                value.SetFloat(when);
                continue;
              }
              break;
            }
            case TFill::Timestamp: {
              SQL_TIMESTAMP_STRUCT t;
              std::memcpy(&t, data, sizeof t);
              char room[10];
              if (TDateTime when = 0; IsoPartsToDateTime(t.year, t.month, t.day, t.hour, t.minute, t.second,
                                                          FractionDigits(t.fraction, c.Digits, room), when)) {
                value.SetFloat(when);
                continue;
              }
              break;
            }
            case TFill::Decimal:
              if (DecimalFromPlainText(std::string_view(data, static_cast<std::size_t>(length)), value.SetDecimalText()))
                continue;
              break;
            case TFill::General: break;
          }
        }
      }
      ColumnTo(static_cast<int>(column), value);
      MakeEngineValueField(value, types[i]);
    }
  }
  long long Changes() const override { return FChanges; }
  bool AutoIncrement(int i) const {
    SQLLEN value = 0;
    SQLColAttributeW(FStmt, static_cast<SQLUSMALLINT>(i + 1), SQL_DESC_AUTO_UNIQUE_VALUE, nullptr, 0, nullptr, &value);
    return value == SQL_TRUE;
  }
  SQLHSTMT Handle() const { return FStmt; }

 private:
  struct TParam {
    TDataValue Value;
    Int64 Int = 0;
    double Float = 0;
    String Text;
    TBytes Bytes;
    SQLLEN Indicator = 0;
  };

  // How a result column is read: bound to a buffer as an integer, a float,
  // text (narrow UTF-8 or wide) or bytes, or whole with SQLGetData when its
  // row is fetched (long values, and every column where nothing is bound).
  enum class TRead { Integer, Float, Narrow, Wide, Binary, Date, Timestamp, Whole };
  struct TColumn {
    SQLSMALLINT Type = 0;
    SQLSMALLINT Digits = 0;  // of a date-time's fraction
    TRead Read = TRead::Whole;
    std::size_t Width = 0;  // bytes of a row in Data
    std::vector<char> Data;
    std::vector<SQLLEN> Lengths;
    bool ReadNow = false;  // the current row's value is in FRow
  };

  static bool IsInteger(SQLSMALLINT t) {
    return t == SQL_TINYINT || t == SQL_SMALLINT || t == SQL_INTEGER || t == SQL_BIGINT || t == SQL_BIT;
  }
  static bool IsFloat(SQLSMALLINT t) { return t == SQL_REAL || t == SQL_FLOAT || t == SQL_DOUBLE; }
  static bool IsBinary(SQLSMALLINT t) { return t == SQL_BINARY || t == SQL_VARBINARY || t == SQL_LONGVARBINARY; }
  static bool IsText(SQLSMALLINT t) {
    return t == SQL_CHAR || t == SQL_VARCHAR || t == SQL_WCHAR || t == SQL_WVARCHAR || t == SQL_LONGVARCHAR ||
           t == SQL_WLONGVARCHAR;
  }

  // How a column of a row is made its field's value where it holds one in
  // its buffer: set in place as its field's kind, or made from the buffer
  // (a date, a date-time, a decimal), else as ColumnTo reads it.
  enum class TFill : unsigned char { General, Integer, Float, Narrow, Wide, Date, Timestamp, Decimal };

  void PlanFills(int first, const std::vector<TFieldType>& types) const {
    FFillsFirst = first;
    FFillTypes = types;
    FFills.assign(types.size(), TFill::General);
    for (std::size_t i = 0; i < types.size(); ++i) {
      const std::size_t column = i + static_cast<std::size_t>(first);
      if (column >= FColumns.size()) continue;
      const TColumn& c = FColumns[column];
      const TFieldType type = types[i];
      const bool dateField = IsDateTimeFieldType(type);
      TFill& fill = FFills[i];
      switch (c.Read) {
        case TRead::Integer:
          if (EngineValueIsField(TDataValue(0LL), type)) fill = TFill::Integer;
          break;
        case TRead::Float:
          if (type == ftFloat || type == ftCurrency) fill = TFill::Float;
          break;
        case TRead::Narrow:
        case TRead::Wide:
          if ((c.Type == SQL_DECIMAL || c.Type == SQL_NUMERIC) && (type == ftBCD || type == ftFMTBcd))
            fill = c.Read == TRead::Narrow ? TFill::Decimal : TFill::General;
          else if (IsText(c.Type) && EngineValueIsField(TDataValue(String()), type))
            fill = c.Read == TRead::Narrow ? TFill::Narrow : TFill::Wide;
          break;
        case TRead::Date:
          if (dateField) fill = TFill::Date;
          break;
        case TRead::Timestamp:
          if (dateField) fill = TFill::Timestamp;
          break;
        case TRead::Binary:
        case TRead::Whole: break;
      }
    }
  }

  // Chooses how each column is read and binds the buffers of a block of rows.
  void BindColumns() {
    FFillsFirst = -1;
    FColumns.resize(FColumnCount);
    FRow.assign(FColumnCount, TDataValue());
    SQLFreeStmt(FStmt, SQL_UNBIND);
    bool anyWhole = false;
    std::size_t rowBytes = 0;
    for (int i = 0; i < FColumnCount; ++i) {
      TColumn& c = FColumns[i];
      SQLWCHAR name[2];
      SQLSMALLINT length = 0, nullable = 0;
      SQLULEN size = 0;
      SQLDescribeColW(FStmt, static_cast<SQLUSMALLINT>(i + 1), name, 2, &length, &c.Type, &size, &c.Digits, &nullable);
      c.Read = TRead::Whole;
      c.Width = 0;
      if (FReading.BindColumns) {
        const SQLSMALLINT t = c.Type;
        const bool longText = t == SQL_LONGVARCHAR || t == SQL_WLONGVARCHAR;
        if (IsInteger(t) || IsFloat(t)) {
          c.Read = IsInteger(t) ? TRead::Integer : TRead::Float;
          c.Width = 8;
        } else if (t == SQL_TYPE_DATE && FReading.DatesBound) {
          c.Read = TRead::Date;
          c.Width = sizeof(SQL_DATE_STRUCT);
        } else if (t == SQL_TYPE_TIMESTAMP && FReading.DatesBound) {
          c.Read = TRead::Timestamp;
          c.Width = sizeof(SQL_TIMESTAMP_STRUCT);
        } else if (IsBinary(t)) {
          if (t != SQL_LONGVARBINARY && size > 0 && size <= kBoundChars) {
            c.Read = TRead::Binary;
            c.Width = size;
          }
        } else if (!longText && size > 0 && size <= kBoundChars) {
          // A character takes at most 4 bytes of UTF-8, 2 UTF-16 units;
          // other values read as text are digits and signs.
          const std::size_t chars = IsText(t) ? size : size + kTextSlack;
          c.Read = FReading.NarrowUtf8 ? TRead::Narrow : TRead::Wide;
          c.Width = FReading.NarrowUtf8 ? (IsText(t) ? 4 * chars : chars) + 1 : (IsText(t) ? 2 * chars : chars) * 2 + 2;
        }
      }
      if (c.Read == TRead::Whole) anyWhole = true;
      rowBytes += c.Width + sizeof(SQLLEN);
    }
    // A block of rows is read only where no column is read whole.
    const SQLULEN rows =
        FReading.RowArrays && !anyWhole ? std::clamp<SQLULEN>(kBlockBytes / std::max<std::size_t>(rowBytes, 1), 1, kBlockRows) : 1;
    FBlockRows = rows;
    Check(SQLSetStmtAttr(FStmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0), SQL_HANDLE_STMT, FStmt,
          u"SQLSetStmtAttr", FReading.Lost);
    Check(SQLSetStmtAttr(FStmt, SQL_ATTR_ROWS_FETCHED_PTR, &FRowsFetched, 0), SQL_HANDLE_STMT, FStmt,
          u"SQLSetStmtAttr", FReading.Lost);
    for (int i = 0; i < FColumnCount; ++i) {
      TColumn& c = FColumns[i];
      c.ReadNow = c.Read == TRead::Whole;
      c.Lengths.resize(rows);
      if (c.Read == TRead::Whole) continue;
      c.Data.resize(c.Width * rows);
      const SQLSMALLINT cType = c.Read == TRead::Integer ? SQL_C_SBIGINT
                                : c.Read == TRead::Float  ? SQL_C_DOUBLE
                                : c.Read == TRead::Narrow ? SQL_C_CHAR
                                : c.Read == TRead::Wide   ? SQL_C_WCHAR
                                : c.Read == TRead::Date   ? SQL_C_TYPE_DATE
                                : c.Read == TRead::Timestamp ? SQL_C_TYPE_TIMESTAMP
                                                          : SQL_C_BINARY;
      Check(SQLBindCol(FStmt, static_cast<SQLUSMALLINT>(i + 1), cType, c.Data.data(), static_cast<SQLLEN>(c.Width),
                       c.Lengths.data()),
            SQL_HANDLE_STMT, FStmt, u"SQLBindCol", FReading.Lost);
    }
  }

  // Whether the buffers hold every value of the block's rows as it is (no
  // Null date, no value cut or of unknown length), so that ReadRowRest has
  // nothing to do for any of them: a look down each column once a block.
  bool PlainBlock() {
    if (FBlockRows <= 1) return false;
    const SQLULEN rows = FRowsFetched;
    for (TColumn& c : FColumns) {
      if (c.Read == TRead::Whole) return false;
      c.ReadNow = false;
      const SQLLEN* lengths = c.Lengths.data();
      switch (c.Read) {
        case TRead::Integer:
        case TRead::Float:
        case TRead::Whole: break;
        case TRead::Date:
        case TRead::Timestamp:
          for (SQLULEN r = 0; r < rows; ++r)
            if (lengths[r] == SQL_NULL_DATA) return false;
          break;
        case TRead::Narrow:
        case TRead::Wide:
        case TRead::Binary: {
          const auto room = static_cast<SQLLEN>(c.Width - (c.Read == TRead::Narrow ? 1 : c.Read == TRead::Wide ? 2 : 0));
          for (SQLULEN r = 0; r < rows; ++r)
            if (lengths[r] != SQL_NULL_DATA && (lengths[r] < 0 || lengths[r] > room)) return false;
          break;
        }
      }
    }
    return true;
  }

  // Reads what the buffers do not hold of the current row: the columns read
  // whole, and a bound value the driver cut after all (read again whole
  // where it can be; never passed on cut).
  void ReadRowRest() {
    for (int i = 0; i < FColumnCount; ++i) {
      TColumn& c = FColumns[i];
      if (c.Read == TRead::Whole) {
        FRow[i] = ReadWhole(i);
        continue;
      }
      c.ReadNow = false;
      if (c.Read == TRead::Integer || c.Read == TRead::Float) continue;
      if (c.Read == TRead::Date || c.Read == TRead::Timestamp) {
        const char* data = c.Data.data() + FRowInBlock * c.Width;
        if (c.Lengths[FRowInBlock] == SQL_NULL_DATA && Written(c, data)) {
          if (c.Read == TRead::Date) DateText(data, FRow[i].SetString());
          else TimestampText(data, c.Digits, FRow[i].SetString());
          c.ReadNow = true;
        }
        continue;
      }
      const SQLLEN length = c.Lengths[FRowInBlock];
      if (length == SQL_NULL_DATA) continue;
      const std::size_t room = c.Width - (c.Read == TRead::Narrow ? 1 : c.Read == TRead::Wide ? 2 : 0);
      if (length != SQL_NO_TOTAL && length >= 0 && static_cast<std::size_t>(length) <= room) continue;
      if (FBlockRows > 1)
        RaiseEngineError(EngineErrorSql, u"Der Wert der Spalte " + ColumnName(i) + u" ist länger als ihre Größe");
      FRow[i] = ReadWhole(i);
      c.ReadNow = true;
    }
  }

  // Fills the date columns' buffers with a date no driver writes: a date
  // given as Null whose room was written is one the driver could not make a
  // date of (zeros), not a Null.
  void MarkDates() {
    if (!FReading.DatesBound) return;
    for (TColumn& c : FColumns) {
      if (c.Read == TRead::Date) {
        for (std::size_t row = 0; row < c.Lengths.size(); ++row)
          std::memcpy(c.Data.data() + row * c.Width, &kUnwrittenDate, sizeof kUnwrittenDate);
      } else if (c.Read == TRead::Timestamp) {
        for (std::size_t row = 0; row < c.Lengths.size(); ++row)
          std::memcpy(c.Data.data() + row * c.Width, &kUnwrittenTimestamp, sizeof kUnwrittenTimestamp);
      }
    }
  }
  static bool Written(const TColumn& c, const char* data) {
    return c.Read == TRead::Date ? std::memcmp(data, &kUnwrittenDate, sizeof kUnwrittenDate) != 0
                                 : std::memcmp(data, &kUnwrittenTimestamp, sizeof kUnwrittenTimestamp) != 0;
  }

  TDataValue ReadWhole(int i) {
    const SQLUSMALLINT column = static_cast<SQLUSMALLINT>(i + 1);
    const SQLSMALLINT type = FColumns[i].Type;
    SQLLEN indicator = 0;
    if (IsInteger(type)) {
      SQLBIGINT v = 0;
      Check(SQLGetData(FStmt, column, SQL_C_SBIGINT, &v, sizeof v, &indicator), SQL_HANDLE_STMT, FStmt, u"SQLGetData", FReading.Lost);
      return indicator == SQL_NULL_DATA ? TDataValue() : TDataValue(static_cast<Int64>(v));
    }
    if (IsFloat(type)) {
      double v = 0;
      Check(SQLGetData(FStmt, column, SQL_C_DOUBLE, &v, sizeof v, &indicator), SQL_HANDLE_STMT, FStmt, u"SQLGetData", FReading.Lost);
      return indicator == SQL_NULL_DATA ? TDataValue() : TDataValue(v);
    }
    bool null = false;
    if (IsBinary(type)) {
      TBytes bytes;
      Check(GetWholeValue(FStmt, column, SQL_C_BINARY, bytes, null), SQL_HANDLE_STMT, FStmt, u"SQLGetData", FReading.Lost);
      return null ? TDataValue() : TDataValue(std::move(bytes));
    }
    if (FReading.NarrowUtf8) {
      FNarrow.clear();
      Check(GetWholeValue(FStmt, column, SQL_C_CHAR, FNarrow, null), SQL_HANDLE_STMT, FStmt, u"SQLGetData", FReading.Lost);
      return null ? TDataValue() : TDataValue(Utf8ToString(FNarrow));
    }
    String text;
    Check(GetWholeValue(FStmt, column, SQL_C_WCHAR, text, null), SQL_HANDLE_STMT, FStmt, u"SQLGetData", FReading.Lost);
    return null ? TDataValue() : TDataValue(std::move(text));
  }

  SQLHSTMT FStmt = SQL_NULL_HSTMT;
  TReading FReading;
  std::deque<TParam> FParams;  // growing at the end keeps the bound ones in place
  std::vector<TColumn> FColumns;
  std::vector<TDataValue> FRow;  // the values of the current row read whole
  std::string FNarrow;           // room for a long text read narrow
  // How FieldsTo makes each column its field's value, for the columns from
  // FFillsFirst on and the field types FFillTypes (-1: none chosen).
  mutable int FFillsFirst = -1;
  mutable std::vector<TFieldType> FFillTypes;
  mutable std::vector<TFill> FFills;
  SQLULEN FBlockRows = 1;
  SQLULEN FRowsFetched = 0;  // rows in the buffers
  SQLULEN FRowInBlock = 0;   // the current one among them
  bool FPlainBlock = false;  // ReadRowRest has nothing to do for the block's rows (PlainBlock)
  bool FDone = false;
  bool FExecuted = false;
  int FColumnCount = 0;
  long long FChanges = -1;
  bool FSkipResultsWithoutRows = false;
  bool FOnlyReads = false;
};

}  // namespace

String SqlServerInsertReturningKey(const String& insert) {
  return u"SET NOCOUNT ON; " + insert + u"; SET NOCOUNT OFF; SELECT CAST(SCOPE_IDENTITY() AS BIGINT)";
}

namespace {

// A connection by a complete connect string; `target` names it in the error.
std::unique_ptr<TEngineConnection> ConnectOdbc(const String& connect, const String& target);

class TOdbcEngineConnection : public TEngineConnection {
 public:
  TOdbcEngineConnection(SQLHENV env, SQLHDBC dbc, String connect) : FEnv(env), FDbc(dbc), FConnect(std::move(connect)) {
    FReading.Lost = &FLost;
    FReading.Writes = &FWrites;
    SQLWCHAR quote[8] = {};
    SQLSMALLINT length = 0;
    if (SQL_SUCCEEDED(SQLGetInfoW(FDbc, SQL_IDENTIFIER_QUOTE_CHAR, quote, sizeof quote, &length)) && quote[0] != u' ')
      FQuote = static_cast<Char>(quote[0]);
    SQLWCHAR dbms[64] = {};
    if (SQL_SUCCEEDED(SQLGetInfoW(FDbc, SQL_DBMS_NAME, dbms, sizeof dbms, &length)))
      FDbms = UpperCase(String(reinterpret_cast<const char16_t*>(dbms)));
    SQLUINTEGER getData = 0;
    if (!SQL_SUCCEEDED(SQLGetInfoW(FDbc, SQL_GETDATA_EXTENSIONS, &getData, sizeof getData, nullptr))) getData = 0;
    const SQLUINTEGER needed = SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER | SQL_GD_BOUND;
    FReading.BindColumns = (getData & needed) == needed;
    FReading.TextsWithoutNul = IsPostgres();
    if (IsMySql()) {
      // The server sends texts in the character set of its results; its
      // column sizes are the declared ones.
      FReading.RowArrays = FReading.BindColumns;
      FReading.DatesBound = FReading.RowArrays;
      const String charset = LowerCase(QueryText(u"SELECT @@character_set_results"));
      FReading.NarrowUtf8 = charset == u"utf8mb4" || charset == u"utf8mb3" || charset == u"utf8";
    }
  }
  ~TOdbcEngineConnection() override {
    SQLDisconnect(FDbc);
    SQLFreeHandle(SQL_HANDLE_DBC, FDbc);
    SQLFreeHandle(SQL_HANDLE_ENV, FEnv);
  }

  std::unique_ptr<TEngineStatement> Prepare(const String& sql) override {
    return std::make_unique<TOdbcStatement>(FDbc, sql, FReading);
  }
  void Begin() override {
    ++FWrites;
    FInTransaction = true;
    Check(SQLSetConnectAttr(FDbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
          SQL_HANDLE_DBC, FDbc, u"BEGIN", &FLost);
  }
  void Commit() override { EndTransaction(SQL_COMMIT); }
  void Rollback() override { EndTransaction(SQL_ROLLBACK); }
  bool TableExists(const String& table) override {
    const auto names = TableNames();
    return std::any_of(names.begin(), names.end(), [&](const String& n) { return SameText(n, table); });
  }
  std::vector<String> TableNames() override {
    std::vector<String> names;
    TCatalog c(FDbc, &FLost);
    Check(SQLTablesW(c.Stmt, nullptr, 0, nullptr, 0, nullptr, 0, Wide(u"TABLE"), SQL_NTS), SQL_HANDLE_STMT, c.Stmt,
          u"SQLTables", &FLost);
    while (SQL_SUCCEEDED(SQLFetch(c.Stmt))) names.push_back(c.Text(3));
    return names;
  }
  std::vector<TEngineColumn> Columns(const String& table) override {
    std::vector<TEngineColumn> columns;
    {
      TCatalog c(FDbc, &FLost);
      Check(SQLColumnsW(c.Stmt, nullptr, 0, nullptr, 0, Wide(table), SQL_NTS, nullptr, 0), SQL_HANDLE_STMT, c.Stmt,
            u"SQLColumns", &FLost);
      while (SQL_SUCCEEDED(SQLFetch(c.Stmt))) {
        TEngineColumn column;
        column.Name = c.Text(4);
        String type = CommonTypeName(UpperCase(c.Text(6)));
        const String size = c.Text(7), digits = c.Text(9);
        if (type.find(u"CHAR") != String::npos) type += u"(" + size + u")";
        else if (type == u"DECIMAL" || type == u"NUMERIC") type += u"(" + size + u"," + digits + u")";
        column.DeclaredType = type;
        column.NotNull = c.Text(11) == u"0";
        columns.push_back(column);
      }
    }
    if (columns.empty()) return columns;  // no such table
    for (const String& key : PrimaryKey(table))
      for (auto& c : columns)
        if (SameText(c.Name, key)) c.PrimaryKey = true;
    // Which columns count on by themselves shows on an empty result.
    auto probe = std::make_unique<TOdbcStatement>(FDbc, u"SELECT * FROM " + QuoteName(table) + u" WHERE 1 = 0", FReading);
    probe->Step();
    for (std::size_t i = 0; i < columns.size(); ++i) columns[i].AutoIncrement = probe->AutoIncrement(static_cast<int>(i));
    probe.reset();
    // Generated columns, which the catalog calls do not tell.
    if (IsMySql()) {
      auto generated = Prepare(u"SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
                               u"AND TABLE_NAME = ? AND EXTRA LIKE '%GENERATED%'");
      generated->Bind(1, TDataValue(table));
      while (generated->Step())
        for (auto& c : columns)
          if (generated->Column(0).IsString() && SameText(c.Name, generated->Column(0).Str())) c.Generated = true;
    }
    return columns;
  }
  std::vector<TEngineIndex> Indexes(const String& table) override {
    std::vector<TEngineIndex> indexes;
    TCatalog c(FDbc, &FLost);
    Check(SQLStatisticsW(c.Stmt, nullptr, 0, nullptr, 0, Wide(table), SQL_NTS, SQL_INDEX_ALL, SQL_QUICK),
          SQL_HANDLE_STMT, c.Stmt, u"SQLStatistics", &FLost);
    while (SQL_SUCCEEDED(SQLFetch(c.Stmt))) {
      const String name = c.Text(6);
      if (name.empty()) continue;  // the table's own statistics row
      auto it = std::find_if(indexes.begin(), indexes.end(), [&](const TEngineIndex& i) { return i.Name == name; });
      if (it == indexes.end()) {
        TEngineIndex index;
        index.Name = name;
        index.Unique = c.Text(4) == u"0";
        index.Primary = SameText(name, u"PRIMARY");
        indexes.push_back(index);
        it = indexes.end() - 1;
      }
      it->Columns.push_back(c.Text(9));
      if (c.Text(10) == u"D") it->Descending = true;
    }
    SQLFreeStmt(c.Stmt, SQL_CLOSE);
    // The expression of an index the engine made for one, from its comment.
    if (!indexes.empty() && (IsMySql() || IsPostgres())) {
      auto comments = Prepare(IsMySql() ? u"SELECT INDEX_NAME, INDEX_COMMENT FROM information_schema.STATISTICS "
                                          u"WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ? AND SEQ_IN_INDEX = 1"
                                        : u"SELECT c.relname, obj_description(c.oid, 'pg_class') FROM pg_index i "
                                          u"JOIN pg_class c ON c.oid = i.indexrelid JOIN pg_class t ON t.oid = i.indrelid "
                                          u"WHERE t.relname = ? AND pg_table_is_visible(t.oid)");
      comments->Bind(1, TDataValue(table));
      while (comments->Step()) {
        const TDataValue name = comments->Column(0), comment = comments->Column(1);
        if (!name.IsString() || !comment.IsString()) continue;
        for (TEngineIndex& index : indexes)
          if (index.Name == name.Str()) index.Expression = IndexExpressionOfStatement(comment.Str());
      }
    }
    // The primary key's index, whatever the server names it (PostgreSQL's "<table>_pkey").
    const std::vector<String> key = PrimaryKey(table);
    for (TEngineIndex& index : indexes)
      if (index.Unique && index.Columns.size() == key.size() &&
          std::equal(key.begin(), key.end(), index.Columns.begin(),
                     [](const String& a, const String& b) { return SameText(a, b); }))
        index.Primary = true;
    return indexes;
  }
  String RowKeyColumn(const String& table) override {
    const auto key = PrimaryKey(table);
    if (key.size() != 1) return String();
    for (const auto& c : Columns(table)) {
      int size;
      const TFieldType type = FieldTypeOfDeclared(c.DeclaredType, c.AutoIncrement, size);
      if (SameText(c.Name, key[0]) && (type == ftInteger || type == ftAutoInc || type == ftLargeint || type == ftSmallint))
        return c.Name;
    }
    return String();
  }
  std::vector<String> RowKeyColumns(const String& table) override {
    std::vector<String> key = PrimaryKey(table);
    if (!key.empty()) return key;
    // A unique index of columns that never hold Null names each row as well.
    const std::vector<TEngineColumn> columns = Columns(table);
    for (const TEngineIndex& index : Indexes(table)) {
      if (!index.Unique || index.Columns.empty()) continue;
      const bool notNull = std::all_of(index.Columns.begin(), index.Columns.end(), [&](const String& name) {
        return std::any_of(columns.begin(), columns.end(),
                           [&](const TEngineColumn& c) { return SameText(c.Name, name) && c.NotNull; });
      });
      if (notNull) return index.Columns;
    }
    return {};
  }
  std::unique_ptr<TEngineStatement> PrepareInsertReturning(const String& insert,
                                                           const std::vector<String>& columns) override {
    if (!HasReturning() || columns.empty()) return nullptr;
    String list;
    for (const String& c : columns) list += (list.empty() ? u"" : u", ") + QuoteName(c);
    return Prepare(insert + u" RETURNING " + list);
  }
  Int64 LastInsertKey(TEngineStatement&) override {
    if (FDbms.find(u"MYSQL") == String::npos && FDbms.find(u"MARIADB") == String::npos)
      RaiseEngineError(EngineErrorNotSupported, u"Schlüssel des neuen Datensatzes bei " + FDbms);
    auto s = Prepare(u"SELECT LAST_INSERT_ID()");
    if (!s->Step()) RaiseEngineError(EngineErrorNoCurrentRecord);
    const TDataValue v = s->Column(0);
    return v.IsInt() ? v.Int() : StrToInt64Def(v.IsString() ? v.Str() : String(), 0);
  }
  std::unique_ptr<TEngineStatement> PrepareInsertReturningKey(const String& insert) override {
    if (!IsSqlServer()) return nullptr;
    auto statement = std::make_unique<TOdbcStatement>(FDbc, SqlServerInsertReturningKey(insert), FReading);
    statement->SkipResultsWithoutRows();
    return statement;
  }
  bool OrdersLikeEngine() const override { return false; }
  String CollateClause(bool) const override { return String(); }
  String QuoteName(const String& name) const override {
    const String q(1, FQuote);
    return q + StringReplace(name, q, q + q, rfReplaceAll) + q;
  }
  String QuoteText(const String& text) const override {
    String quoted = TEngineConnection::QuoteText(text);
    if (BackslashEscapes()) quoted = StringReplace(quoted, u"\\", u"\\\\", rfReplaceAll);
    return quoted;
  }
  String QuoteLikePattern(const String& pattern) const override {
    return QuoteText(BackslashEscapes() ? StringReplace(pattern, u"\\", u"\\\\", rfReplaceAll) : pattern);
  }
  // A server's UPPER maps letters as its collation says (ASCII only under
  // PostgreSQL's C character type) and its LIKE compares by that collation
  // (ignoring accents under MariaDB's default ones): the value's letters of
  // the pattern's case forms are made the pattern's capitals by REPLACE, which
  // compares code points everywhere, and the texts are compared by their code
  // points (MariaDB's binary collation; PostgreSQL's LIKE does under a
  // deterministic collation, and a column's nondeterministic one refuses
  // REPLACE and LIKE outright: the value takes the C collation for both).
  String CaseInsensitiveLikeSql(const String& expression, const String& pattern, bool negate) const override {
    String text = IsPostgres() ? u"CAST(" + expression + u" AS TEXT) COLLATE \"C\""
                  : IsMySql()  ? u"CONVERT(" + expression + u" USING utf8mb4)"
                               : expression;
    for (const auto& [form, capital] : CaseFormsOf(pattern))
      text = u"REPLACE(" + text + u", " + QuoteText(form) + u", " + QuoteText(capital) + u")";
    String literal = QuoteText(pattern);
    if (IsMySql()) {
      text += u" COLLATE utf8mb4_bin";
      literal = u"CONVERT(" + literal + u" USING utf8mb4) COLLATE utf8mb4_bin";
    }
    return text + (negate ? u" NOT LIKE " : u" LIKE ") + literal + u" ESCAPE '!'";
  }
  bool IsSQLBased() const override { return true; }
  // SQL Server locks with a table hint instead, and counts the rows an UPDATE matched.
  String LockRowsClause() const override { return IsSqlServer() ? String() : String(u" FOR UPDATE"); }
  // MySQL and MariaDB count the rows an UPDATE changed, not those it matched.
  bool CountsMatchedRows() const override { return !IsMySql(); }
  bool IsSqlServer() const { return FDbms.find(u"SQL SERVER") != String::npos; }
  bool IsPostgres() const { return FDbms.find(u"POSTGRES") != String::npos; }
  // INSERT ... RETURNING: PostgreSQL, MariaDB from 10.5, SQLite from 3.35; asked once.
  bool HasReturning() {
    if (FReturning < 0) {
      FReturning = 0;
      if (IsPostgres()) {
        FReturning = 1;
      } else if (IsMySql() || FDbms.find(u"SQLITE") != String::npos) {
        const bool sqlite = !IsMySql();
        const String version = QueryText(sqlite ? u"SELECT sqlite_version()" : u"SELECT VERSION()");
        int major = 0, minor = 0;
        std::sscanf(StringToUtf8(version).c_str(), "%d.%d", &major, &minor);
        if (sqlite)
          FReturning = major > 3 || (major == 3 && minor >= 35);
        else
          FReturning = version.find(u"MariaDB") != String::npos && (major > 10 || (major == 10 && minor >= 5));
      }
    }
    return FReturning == 1;
  }
  bool IsMySql() const { return FDbms.find(u"MYSQL") != String::npos || FDbms.find(u"MARIADB") != String::npos; }
  TDataValue ToStored(const TDataValue& value, TFieldType type) const override {
    if (value.IsNull() || !value.IsNumber()) return FieldValueToEngine(value, type);
    const bool date = type == ftDate || type == ftDateTime || type == ftTimeStamp;
    const bool time = type == ftTime || type == ftDateTime || type == ftTimeStamp;
    if (!date && !time) return FieldValueToEngine(value, type);
    WORD y, m, d, h, n, s, ms;
    DecodeDateTime(value.ToFloat(), y, m, d, h, n, s, ms);
    char text[64];
    if (date && time) std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", y, m, d, h, n, s);
    else if (date) std::snprintf(text, sizeof text, "%04u-%02u-%02u", y, m, d);
    else std::snprintf(text, sizeof text, "%02u:%02u:%02u", h, n, s);
    return TDataValue(Utf8ToString(text));
  }
  String DeclaredType(const TFieldDef& def) const override {
    // A MariaDB or MySQL server's own default character set may be one byte
    // a letter: the engine's texts keep every script there.
    const String texts = IsMySql() ? u" CHARACTER SET utf8mb4" : u"";
    switch (def.DataType) {
      case ftMemo: case ftFmtMemo: case ftOraClob: case ftWideMemo: return u"LONGTEXT" + texts;
      case ftString: case ftFixedChar: case ftWideString: case ftFixedWideChar: {
        if (!IsMySql()) return DeclaredTypeOfField(def);
        // Declared as a plain text of that set: a national one would be utf8mb3.
        TFieldDef text = def;
        text.DataType = ftString;
        return DeclaredTypeOfField(text) + texts;
      }
      case ftBlob: case ftGraphic: case ftOraBlob: case ftTypedBinary: return u"LONGBLOB";
      case ftBoolean: return u"BIT";
      case ftWord: return u"SMALLINT";
      case ftCurrency: return u"DECIMAL(19,4)";
      default: return DeclaredTypeOfField(def);
    }
  }
  String AutoIncrementDeclaration() const override {
    return FDbms.find(u"SQL SERVER") != String::npos ? u"INTEGER IDENTITY PRIMARY KEY"
                                                     : u"INTEGER NOT NULL AUTO_INCREMENT PRIMARY KEY";
  }
  void Pack(const String& table) override { RaiseEngineError(EngineErrorNotSupported, u"Packen von " + table); }
  // MariaDB keeps an index's comment in its statement, PostgreSQL in one of its own.
  // MariaDB and MySQL name an index within its table.
  String DropIndexSql(const String& index, const String& table) const override {
    return TEngineConnection::DropIndexSql(index, table) + (IsMySql() ? u" ON " + QuoteName(table) : String());
  }
  void CreateCommentedIndex(const String& create, const String& index, const String& table,
                            const String& comment) override {
    if (IsMySql()) {
      Execute(create + u" COMMENT " + QuoteText(comment));
    } else if (IsPostgres()) {
      Begin();
      try {
        Execute(create);
        Execute(u"COMMENT ON INDEX " + QuoteName(index) + u" IS " + QuoteText(comment));
        Commit();
      } catch (...) {
        try {
          Rollback();
        } catch (const Exception&) {
        }
        throw;
      }
    } else {
      RaiseEngineError(EngineErrorNotSupported, u"Kommentar des Index " + index + u" der Tabelle " + table);
    }
  }
  // Lost once a statement found it so, or where the driver tells that it is
  // dead (the MariaDB driver asks the server, and so sees a connection the
  // server ended meanwhile).
  bool Lost() override {
    if (FLost) return true;
    SQLUINTEGER dead = SQL_CD_FALSE;
    if (SQL_SUCCEEDED(SQLGetConnectAttr(FDbc, SQL_ATTR_CONNECTION_DEAD, &dead, sizeof dead, nullptr)) && dead == SQL_CD_TRUE)
      FLost = true;
    return FLost;
  }
  // A reader's thread calls it: it touches nothing of this connection but
  // its connect string, which never changes.
  std::unique_ptr<TEngineConnection> OpenReadAhead() override { return ConnectOdbc(FConnect, u"SQLDriverConnect"); }
  Int64 OwnWrites() const override { return FWrites; }
  bool InTransaction() const override { return FInTransaction; }

 private:
  // A statement for one catalog call; its columns read as text.
  struct TCatalog {
    TCatalog(SQLHDBC dbc, bool* lost) {
      Check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &Stmt), SQL_HANDLE_DBC, dbc, u"SQLAllocHandle", lost);
    }
    ~TCatalog() { SQLFreeHandle(SQL_HANDLE_STMT, Stmt); }
    String Text(SQLUSMALLINT column) const {
      SQLWCHAR buffer[kMessageChars] = {};
      SQLLEN indicator = 0;
      if (!SQL_SUCCEEDED(SQLGetData(Stmt, column, SQL_C_WCHAR, buffer, sizeof buffer, &indicator)) ||
          indicator == SQL_NULL_DATA)
        return String();
      return String(reinterpret_cast<const char16_t*>(buffer));
    }
    SQLHSTMT Stmt = SQL_NULL_HSTMT;
  };

  // The first value of a query's first row as text; "" when there is none or the query fails.
  String QueryText(const String& sql) {
    TCatalog c(FDbc, &FLost);
    if (!SQL_SUCCEEDED(SQLExecDirectW(c.Stmt, Wide(sql), SQL_NTS)) || !SQL_SUCCEEDED(SQLFetch(c.Stmt))) return String();
    return c.Text(1);
  }

  std::vector<String> PrimaryKey(const String& table) {
    std::vector<String> key;
    TCatalog c(FDbc, &FLost);
    Check(SQLPrimaryKeysW(c.Stmt, nullptr, 0, nullptr, 0, Wide(table), SQL_NTS), SQL_HANDLE_STMT, c.Stmt,
          u"SQLPrimaryKeys", &FLost);
    while (SQL_SUCCEEDED(SQLFetch(c.Stmt))) key.push_back(c.Text(4));
    return key;
  }
  void EndTransaction(SQLSMALLINT how) {
    ++FWrites;
    FInTransaction = false;
    const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, FDbc, how);
    SQLSetConnectAttr(FDbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    Check(rc, SQL_HANDLE_DBC, FDbc, how == SQL_COMMIT ? u"COMMIT" : u"ROLLBACK", &FLost);
  }

  // MySQL and MariaDB read a backslash in a literal as an escape unless the
  // session's sql_mode has NO_BACKSLASH_ESCAPES; asked once.
  bool BackslashEscapes() const {
    if (!IsMySql()) return false;
    if (FBackslashEscapes < 0) {
      FBackslashEscapes = 1;
      try {
        auto mode = const_cast<TOdbcEngineConnection*>(this)->Prepare(u"SELECT @@SESSION.sql_mode");
        if (mode->Step()) {
          const TDataValue v = mode->Column(0);
          if (v.IsString() && UpperCase(v.Str()).find(u"NO_BACKSLASH_ESCAPES") != String::npos) FBackslashEscapes = 0;
        }
      } catch (const Exception&) {
        // Unknown: escaping a backslash is the safe side.
      }
    }
    return FBackslashEscapes == 1;
  }

  SQLHENV FEnv;
  SQLHDBC FDbc;
  const String FConnect;  // the complete connect string
  Int64 FWrites = 0;
  bool FInTransaction = false;
  Char FQuote = u'"';
  String FDbms;
  TReading FReading;
  bool FLost = false;
  mutable int FBackslashEscapes = -1;
  int FReturning = -1;
};

SQLHENV AllocEnvironment() {
  SQLHENV env = SQL_NULL_HENV;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
    RaiseEngineError(EngineErrorSql, u"Der ODBC-Treiber-Manager ist nicht verfügbar");
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  return env;
}

}  // namespace

std::unique_ptr<TEngineConnection> OpenOdbcConnection(const String& target, const String& user,
                                                       const String& password) {
  // No data source has a longer name; the driver manager is not asked about one.
  if (target.find(u'=') == String::npos && target.size() > SQL_MAX_DSN_LENGTH)
    RaiseEngineError(EngineErrorAliasNotFound, target);
  String connect = target.find(u'=') != String::npos ? target : u"DSN=" + target;
  if (!user.empty()) connect += u";UID=" + orv::detail::OdbcValue(user);
  if (!password.empty()) connect += u";PWD=" + orv::detail::OdbcValue(password);
  return ConnectOdbc(orv::detail::WithDataSourceEntries(connect), target);
}

namespace {

std::unique_ptr<TEngineConnection> ConnectOdbc(const String& connect, const String& target) {
  SQLHENV env = AllocEnvironment();
  SQLHDBC dbc = SQL_NULL_HDBC;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    RaiseEngineError(EngineErrorSql, u"SQLAllocHandle");
  }
  SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(kLoginTimeoutSeconds)), 0);
  const SQLRETURN rc = SQLDriverConnectW(dbc, nullptr, Wide(connect), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(rc)) {
    try {
      Raise(SQL_HANDLE_DBC, dbc, target);
    } catch (EDBEngineError& e) {
      SQLFreeHandle(SQL_HANDLE_DBC, dbc);
      SQLFreeHandle(SQL_HANDLE_ENV, env);
      throw EDBEngineError(EngineErrorAliasNotFound, e.Message());
    }
  }
  return std::make_unique<TOdbcEngineConnection>(env, dbc, connect);
}

}  // namespace

std::vector<String> OdbcDataSourceNames() {
  std::vector<String> names;
  SQLHENV env = SQL_NULL_HENV;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return names;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  // The driver manager's wide call widens each byte of the file on its own;
  // the names are read as the bytes the configuration files hold (UTF-8, as
  // the driver manager's tools and the registry's ODBC store write them).
  SQLCHAR name[4 * SQL_MAX_DSN_LENGTH + 1];
  SQLCHAR description[1024];
  SQLSMALLINT nameLength = 0, descriptionLength = 0;
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  while (SQL_SUCCEEDED(SQLDataSources(env, direction, name, sizeof name, &nameLength, description, sizeof description,
                                      &descriptionLength))) {
    names.push_back(DecodeTextBytes(reinterpret_cast<const char*>(name)));
    direction = SQL_FETCH_NEXT;
  }
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return names;
}

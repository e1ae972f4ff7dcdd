// A column's whole value through SQLGetData, for the ADO connection and the
// table engine's server back end.
//
// A driver may convert the whole rest of a value on every call (the MariaDB
// driver does, for wide text), so reading a long value in small fixed
// chunks costs time in the square of its length. The value is read with a
// first buffer of moderate size; when it did not fit, the rest comes in one
// call with room for the length the driver reported, or, where the driver
// cannot tell, in chunks that double each time.
//
// Include the driver manager's headers before this one.
#pragma once
#include <sql.h>
#include <sqlext.h>

#include <cstddef>

namespace orv::detail {

// The room of the first call, in bytes.
inline constexpr std::size_t kFirstValueBytes = 4096;

// Appends the value of `column` of the current row to `out`, a container
// of bytes (char or unsigned char) for SQL_C_CHAR and SQL_C_BINARY, of 16-bit
// characters for SQL_C_WCHAR. `null` tells a Null value (nothing appended).
// Answers SQL_SUCCESS, or the return code of the call that failed; `calls`,
// when given, counts the driver calls made.
template <class TBuffer>
SQLRETURN GetWholeValue(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT cType, TBuffer& out, bool& null,
                        std::size_t* calls = nullptr) {
  using Unit = typename TBuffer::value_type;
  constexpr std::size_t unit = sizeof(Unit);
  // Text comes with a terminator in the buffer, binary data without.
  const std::size_t terminator = cType == SQL_C_BINARY ? 0 : 1;
  const std::size_t start = out.size();
  null = false;
  std::size_t room = kFirstValueBytes / unit;  // units of data a call may deliver
  for (bool first = true;; first = false) {
    const std::size_t at = out.size();
    out.resize(at + room + terminator);
    SQLLEN indicator = 0;
    const SQLRETURN rc = SQLGetData(stmt, column, cType, out.data() + at,
                                    static_cast<SQLLEN>((room + terminator) * unit), &indicator);
    if (calls) ++*calls;
    if (rc == SQL_NO_DATA) {
      // Nothing more: the value ended exactly with the call before (or is empty).
      out.resize(at);
      return SQL_SUCCESS;
    }
    if (!SQL_SUCCEEDED(rc)) {
      out.resize(start);
      return rc;
    }
    if (indicator == SQL_NULL_DATA) {
      out.resize(start);
      null = first;
      return SQL_SUCCESS;
    }
    const bool known = indicator != SQL_NO_TOTAL && indicator >= 0;
    const std::size_t left = known ? static_cast<std::size_t>(indicator) / unit : 0;
    if (known && left <= room) {
      out.resize(at + left);
      return SQL_SUCCESS;
    }
    if (rc == SQL_SUCCESS) {
      // Complete, its length untold: text up to its terminator.
      std::size_t end = at + room;
      if (terminator)
        for (std::size_t i = at; i < at + room; ++i)
          if (out[i] == Unit{}) {
            end = i;
            break;
          }
      out.resize(end);
      return SQL_SUCCESS;
    }
    // Truncated: the buffer is full, and `left` (when known) counted from its start.
    out.resize(at + room);
    room = known ? left - room : room * 2;
  }
}

}  // namespace orv::detail

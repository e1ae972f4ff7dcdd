// How the internet layer reads a response head from the lines the transfer
// hands over one at a time: HTTP status lines and header lines (of every
// head, interim answers and followed redirects included), and FTP replies.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/WinDef.h"

struct TResponseHead {
  long Status = 0;           // status of the head being received; 0 before a status line
  bool HasLocation = false;  // the head being received names a Location
  std::string LastLine;      // the last line that was not blank, without its line end

  // Takes one line as received (its line end may be there or not). True when
  // it ends a final head: a blank line after a status of 200 or more that is
  // not a redirect with a Location (which the transfer follows).
  bool TakeLine(std::string_view line);
};

// The status of an HTTP status line ("HTTP/1.1 404 Not Found" gives 404): the
// three digits after the protocol, 100 to 999; 0 when the line holds no such
// status.
long HttpStatusOfLine(std::string_view line);

// A length the transfer reports, as a 32-bit query answers it: a length
// beyond that range is the largest value, never a wrapped small one.
DWORD LengthAsDword(std::int64_t length);

/*
 * Judges the response heads of one transfer line by line to find the final one. TakeLine keeps
 * state between calls: a status line starts a new head, a Location header marks it, and a blank
 * line is weighed against both. Lines must therefore arrive in the order received.
 */
#include "platform/os/InternetHead.h"

#include <strings.h>

long HttpStatusOfLine(std::string_view line) {
  if (line.substr(0, 5) != "HTTP/") return 0;
  std::size_t i = line.find(' ');
  if (i == std::string_view::npos) return 0;
  while (i < line.size() && line[i] == ' ') ++i;
  long status = 0;
  std::size_t digits = 0;
  // Digits past the third are counted but not added, so "HTTP/1.1 2000" is refused and a long run
  // cannot overflow status.
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i, ++digits)
    if (digits < 3) status = status * 10 + (line[i] - '0');
  if (digits != 3 || status < 100 || (i < line.size() && line[i] != ' ')) return 0;
  return status;
}

bool TResponseHead::TakeLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.empty()) {
    // End of a head: a final one unless it is an interim or a followed redirect.
    const bool redirect = Status >= 300 && Status < 400 && HasLocation;
    return Status >= 200 && !redirect;
  }
  if (line.substr(0, 5) == "HTTP/") {
    Status = HttpStatusOfLine(line);
    HasLocation = false;
  } else if (line.size() > 9 && strncasecmp(line.data(), "location:", 9) == 0) {
    HasLocation = true;
  }
  LastLine.assign(line);
  return false;
}

DWORD LengthAsDword(std::int64_t length) {
  if (length < 0) return 0;
  return length > std::int64_t{0xFFFFFFFF} ? DWORD{0xFFFFFFFF} : static_cast<DWORD>(length);
}

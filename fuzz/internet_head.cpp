// Response heads as the internet layer reads them from the transfer, line by
// line: HTTP status lines, headers and Location of interim answers and
// redirects, FTP replies, and the reply text an error shows. The input is the
// lines as a server sends them (CR LF or LF); the first eight bytes are also
// a length as the transfer may report it. Checked: a status is 0 or three
// digits, a head ends only on a blank line, and a length never wraps.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "platform/os/InternetHead.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  TResponseHead head;
  std::size_t start = 0;
  while (start < input.size()) {
    std::size_t end = input.find('\n', start);
    end = end == std::string_view::npos ? input.size() : end + 1;
    const std::string_view line = input.substr(start, end - start);
    const bool ended = head.TakeLine(line);
    if (head.Status != 0 && (head.Status < 100 || head.Status > 999)) std::abort();
    if (ended && line.find_first_not_of("\r\n") != std::string_view::npos) std::abort();
    if (ended && (head.Status < 200 || (head.Status < 400 && head.Status >= 300 && head.HasLocation))) std::abort();
    // The reply text an error shows.
    AnsiToString(head.LastLine);
    start = end;
  }
  if (size >= 8) {
    std::int64_t length = 0;
    std::memcpy(&length, data, sizeof length);
    const DWORD value = LengthAsDword(length);
    const std::uint64_t expected = length < 0 ? 0 : std::min<std::uint64_t>(static_cast<std::uint64_t>(length), 0xFFFFFFFFu);
    if (value != expected) std::abort();
  }
  return 0;
}

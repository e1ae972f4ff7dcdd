// The response head as the internet layer reads it from the transfer's lines:
// which blank line ends the final head, the status of odd status lines, and
// lengths beyond 32 bits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/InternetHead.h"

namespace {

TEST(ResponseHead, OnlyAFinalHeadEndsAndStatusesAreThreeDigits) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    int endsAt;  // index of the line that ends the final head, -1 for none
    long status;
  } cases[] = {
      {"plain", {"HTTP/1.1 200 OK\r\n", "Content-Length: 3\r\n", "\r\n"}, 2, 200},
      {"interim first", {"HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 204 No Content\r\n", "\r\n"}, 3, 204},
      {"followed redirect",
       {"HTTP/1.1 301 Moved\r\n", "LOCATION: /x\r\n", "\r\n", "HTTP/2 200 \r\n", "\r\n"},
       4,
       200},
      {"redirect without location", {"HTTP/1.1 304 Not Modified\n", "\n"}, 1, 304},
      {"error", {"HTTP/1.0 404 Not Found\r\n", "\r\n"}, 1, 404},
      // Numbers that do not fit, or are no status, give no final head.
      {"huge status", {"HTTP/1.1 99999999999999999999 Big\r\n", "\r\n"}, -1, 0},
      {"short status", {"HTTP/1.1 20 OK\r\n", "\r\n"}, -1, 0},
      {"long status", {"HTTP/1.1 2000 OK\r\n", "\r\n"}, -1, 0},
      {"leading zeros", {"HTTP/1.1 002 Found\r\n", "\r\n"}, -1, 0},
      {"signed status", {"HTTP/1.1 -200 OK\r\n", "\r\n"}, -1, 0},
      {"no status", {"HTTP/1.1\r\n", "\r\n"}, -1, 0},
      {"ftp replies", {"220 ready\r\n", "213 1048576\r\n"}, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TResponseHead head;
    int endedAt = -1;
    for (std::size_t i = 0; i < c.lines.size(); ++i)
      if (head.TakeLine(c.lines[i]) && endedAt < 0) endedAt = static_cast<int>(i);
    EXPECT_EQ(endedAt, c.endsAt);
    EXPECT_EQ(head.Status, c.status);
  }
}

TEST(ResponseHead, LastLineIsTheReplyTextWithoutItsLineEnd) {
  TResponseHead head;
  head.TakeLine("550 No such file\r\n");
  head.TakeLine("\r\n");
  EXPECT_EQ(head.LastLine, "550 No such file");
}

TEST(ResponseHead, LengthsBeyondThirtyTwoBitsAreNotWrapped) {
  EXPECT_EQ(LengthAsDword(14), 14u);
  EXPECT_EQ(LengthAsDword(0xFFFFFFFFLL), 0xFFFFFFFFu);
  EXPECT_EQ(LengthAsDword(0x10000000ELL), 0xFFFFFFFFu);
  EXPECT_EQ(LengthAsDword(-1), 0u);
}

}  // namespace

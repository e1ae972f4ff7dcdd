// Transfers against a loopback HTTP server (and an FTP server) started by the
// fixture: bodies, statuses, headers sent as given, short bodies, POST and errors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "platform/os/Internet.h"
#include "platform/rtl/Clock.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/Services.h"
#include "tests/support/TestCertificates.h"

namespace fs = std::filesystem;

namespace {

// The transfer programs this process has started and not yet reaped.
std::vector<pid_t> TransferPrograms() {
  std::vector<pid_t> found;
  // Linux lists children per thread, under the thread that started them, so the lists of all
  // threads have to be read.
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream children(task.path() / "children");
    // Reads process ids until none is left; an empty list or an unreadable file ends the loop at
    // once.
    for (pid_t pid = 0; children >> pid;) {
      // With an error code the call doesn't throw when a child ends between the listing and this
      // read. It then returns an empty path, which matches no program name.
      std::error_code ec;
      const fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string line;
      std::getline(stat, line);
      // A child that has ended but is not reaped has no program any more.
      const bool zombie = line.find(") Z ") != std::string::npos;
      // An ended child counts whatever it was called, so an empty result also proves that nothing
      // was left unreaped.
      if (zombie || exe.filename() == "orv-transfer") found.push_back(pid);
    }
  }
  return found;
}

// The server and the payload are made once for the suite. The session is new for each test, so
// time-outs and callbacks set on it don't reach the next test.
class InternetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root = new fs::path(fs::temp_directory_path() / ("orv-inet-" + std::to_string(getpid())));
    fs::create_directories(*root / "pub");
    // The fixed seed gives the same payload on each run.
    std::mt19937 rng(11);
    // Larger than what a request buffers, so the transfer pauses and resumes.
    payload = new std::string(3000000, '\0');
    for (auto& c : *payload) c = static_cast<char>(rng());
    std::ofstream(*root / "big.bin", std::ios::binary) << *payload;
    // Eight bytes, read by both the HTTP and the FTP tests; several checks depend on this text and
    // its length.
    std::ofstream(*root / "pub" / "small.txt", std::ios::binary) << "ftp text";
    http = new LoopbackServer("http", root->string());
  }
  static void TearDownTestSuite() {
    // The server goes first, before the folder it serves from is removed.
    delete http;
    fs::remove_all(*root);
    delete root;
    delete payload;
  }
  void SetUp() override { session = InternetOpen(u"TestAgent", INTERNET_OPEN_TYPE_DIRECT, u"", u"", 0); }
  void TearDown() override { InternetCloseHandle(session); }

  static String Url(const std::string& path) { return Utf8ToString(http->Url(path)); }

  // Reads a request to its end in blocks of 4,096 bytes; false when a read failed.
  static bool ReadToEnd(HINTERNET r, std::string& out) {
    char buf[4096];
    DWORD n = 0;
    do {
      if (!InternetReadFile(r, buf, sizeof buf, n)) return false;
      out.append(buf, n);
    } while (n > 0);
    return true;
  }

  static inline fs::path* root = nullptr;
  static inline std::string* payload = nullptr;
  static inline LoopbackServer* http = nullptr;
  HINTERNET session = nullptr;
};

TEST_F(InternetTest, GetReadsTheWholeBodyWithStatusAndLength) {
  HINTERNET r = InternetOpenUrl(session, Url("/big.bin"), "", INTERNET_FLAG_RELOAD, 0);
  ASSERT_NE(r, nullptr);
  DWORD status = 0, length = 0;
  EXPECT_TRUE(HttpQueryInfo(r, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, status));
  EXPECT_EQ(status, 200u);
  // The announced length is asked for before any of the body is read, so it comes from the
  // response head.
  EXPECT_TRUE(HttpQueryInfo(r, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, length));
  EXPECT_EQ(length, payload->size());
  std::string body;
  EXPECT_TRUE(ReadToEnd(r, body));
  EXPECT_EQ(body, *payload);
  InternetCloseHandle(r);
}

TEST_F(InternetTest, InPlaceReadsHandOverEveryByteAndStopAtARefusal) {
  // Started with ordinary reads, so bytes already buffered come first.
  HINTERNET r = InternetOpenUrl(session, Url("/big.bin"), "", INTERNET_FLAG_RELOAD, 0);
  ASSERT_NE(r, nullptr);
  std::string body(100, '\0');
  DWORD n = 0;
  // The read may return fewer than 100 bytes; the buffer is cut to the number received before the
  // other blocks are appended.
  ASSERT_TRUE(InternetReadFile(r, body.data(), 100, n));
  body.resize(n);
  // Returning true asks for more; the second half of the test covers a consumer that refuses.
  const TInternetConsumer append = [&](const char* data, std::size_t size) {
    body.append(data, size);
    return true;
  };
  do {
    ASSERT_TRUE(InternetReadFileInPlace(r, append, n));
  } while (n > 0);
  // Compared as a truth value, so a mismatch doesn't print two strings of 3,000,000 bytes.
  EXPECT_TRUE(body == *payload);
  InternetCloseHandle(r);

  r = InternetOpenUrl(session, Url("/big.bin"), "", INTERNET_FLAG_RELOAD, 0);
  ASSERT_NE(r, nullptr);
  std::size_t taken = 0;
  // Refuses the block with which the sum reaches 1,000,000. The payload is three times as long, so
  // the refusal comes well before its end.
  const TInternetConsumer refuseLater = [&](const char*, std::size_t size) {
    taken += size;
    return taken < 1000000;
  };
  bool ok = true;
  while (ok && taken < 1000000) ok = InternetReadFileInPlace(r, refuseLater, n);
  EXPECT_FALSE(ok);
  // This consumer accepts everything, so the failure comes from the request itself: after a
  // refusal it can't be resumed.
  EXPECT_FALSE(InternetReadFileInPlace(r, append, n));  // the transfer has ended
  InternetCloseHandle(r);
}

TEST_F(InternetTest, StatusesAndBodiesOfSpecialAnswers) {
  struct Case {
    const char* path;
    DWORD status;
    bool readOk;
    std::size_t bytes;
  } cases[] = {
      {"/status/404", 404, true, 10},
      {"/status/401", 401, true, 10},
      {"/empty", 200, true, 0},
      {"/redirect/big.bin", 200, true, 3000000},
      // A body shorter than announced ends in a read error after the bytes that came.
      {"/short/1000", 200, false, 999},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    HINTERNET r = InternetOpenUrl(session, Url(c.path), "", 0, 0);
    ASSERT_NE(r, nullptr);
    DWORD status = 0;
    // The status is asked for without the number flag here, and still arrives in a DWORD.
    EXPECT_TRUE(HttpQueryInfo(r, HTTP_QUERY_STATUS_CODE, status));
    EXPECT_EQ(status, c.status);
    std::string body;
    EXPECT_EQ(ReadToEnd(r, body), c.readOk);
    // Checked for failed reads too: the short body must deliver its 999 bytes before the error.
    EXPECT_EQ(body.size(), c.bytes);
    InternetCloseHandle(r);
  }
}

TEST_F(InternetTest, HeadersAreSentAsGivenWithAgentAndNoCache) {
  // The given headers end with two line ends, and an empty line would close a request's head. The
  // agent and the cache header must arrive all the same.
  HINTERNET r = InternetOpenUrl(session, Url("/headers"), "Authorization: Basic dXNlcjpzZWNyZXQ=\r\n\r\n",
                                INTERNET_FLAG_RELOAD | INTERNET_FLAG_PRAGMA_NOCACHE, 0);
  ASSERT_NE(r, nullptr);
  std::string body;
  ASSERT_TRUE(ReadToEnd(r, body));
  InternetCloseHandle(r);
  // The server answers with the headers it received, so the body shows what was really sent.
  EXPECT_NE(body.find("Authorization: Basic dXNlcjpzZWNyZXQ="), std::string::npos) << body;
  EXPECT_NE(body.find("User-Agent: TestAgent"), std::string::npos) << body;
  EXPECT_NE(body.find("Pragma: no-cache"), std::string::npos) << body;
}

TEST_F(InternetTest, PostSendsTheBodyAndReadsTheAnswer) {
  // A request in separate steps: connect, open, send. InternetOpenUrl does the same in one call
  // but takes no body.
  HINTERNET c = InternetConnect(session, u"127.0.0.1", http->Port(), u"", u"", INTERNET_SERVICE_HTTP, 0, 1);
  ASSERT_NE(c, nullptr);
  HINTERNET r = HttpOpenRequest(c, u"POST", u"/cgi/update", 0x7000, 1);
  ASSERT_NE(r, nullptr);
  const std::string data = "a=1&b=2";
  ASSERT_TRUE(HttpSendRequest(r, "Content-Type: application/x-www-form-urlencoded", data.data(),
                              static_cast<DWORD>(data.size())));
  std::string body;
  EXPECT_TRUE(ReadToEnd(r, body));
  // The answer repeats the content type and the data, which proves that both arrived unchanged.
  EXPECT_EQ(body, "posted:application/x-www-form-urlencoded:a=1&b=2");
  InternetCloseHandle(r);
  InternetCloseHandle(c);
}

TEST_F(InternetTest, ReceiveTimeOutEndsAStalledTransfer) {
  HINTERNET r = InternetOpenUrl(session, Url("/slow"), "", 0, 0);
  ASSERT_NE(r, nullptr);
  // Set once the head is here: a loaded machine may take longer for that.
  ASSERT_TRUE(InternetSetOption(session, INTERNET_OPTION_RECEIVE_TIMEOUT, 300));
  const auto start = std::chrono::steady_clock::now();
  std::string body;
  // The server sends one byte and then nothing more, so the failure must come from the time-out of
  // 300 ms. It was set on the session after the request was opened, and still applies to it.
  EXPECT_FALSE(ReadToEnd(r, body));
  EXPECT_EQ(InternetGetLastError(), ERROR_INTERNET_TIMEOUT);
  // Ten times the time-out: enough for a busy machine, yet short enough to notice a limit that is
  // ignored.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ(body, "x");
  InternetCloseHandle(r);
}

TEST_F(InternetTest, ADeadlineTheLowestSpeedOrAnAbortEndsASteadyTransfer) {
  // A server that sends a byte every 20 ms, for hours: the platform clock,
  // standing still until a case moves it, decides when a limit is reached.
  // The wait callback is asked on the transfer's own thread, as a window
  // handles its messages there, and ends the transfer when it says so.
  struct Case {
    const char* what;
    DWORD option, value;
    std::uint64_t advanceMs;
    bool abort;
    bool byCallback;
    DWORD error;
  } cases[] = {
      {"past the deadline", INTERNET_OPTION_TRANSFER_DEADLINE, 10000, 10000, false, false, ERROR_INTERNET_TIMEOUT},
      {"below the lowest speed", INTERNET_OPTION_LOWEST_SPEED, 1000, 1000, false, false, ERROR_INTERNET_TIMEOUT},
      {"aborted from another thread", INTERNET_OPTION_LOWEST_SPEED, 0, 0, true, false,
       ERROR_INTERNET_OPERATION_CANCELLED},
      {"ended by the wait callback", INTERNET_OPTION_LOWEST_SPEED, 0, 0, false, true,
       ERROR_INTERNET_OPERATION_CANCELLED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TManualClock clock;
    // The manual clock is in use until the end of this round; each case then starts with a new
    // one.
    TClockGuard guard(clock);
    // Written by another thread, so it has to be atomic. `stop` can be a plain bool because the
    // callback runs on the test's own thread, which `elsewhere` checks.
    std::atomic<bool> abort{false};
    bool stop = false;
    int asked = 0;
    bool elsewhere = false;
    const std::thread::id transferThread = std::this_thread::get_id();
    ASSERT_TRUE(InternetSetWaitCallback(session, [&] {
      ++asked;
      // Remembers a single call from another thread, even if later calls come from the right one.
      elsewhere = elsewhere || std::this_thread::get_id() != transferThread;
      return !stop;
    }));
    ASSERT_TRUE(InternetSetAbortFlag(session, &abort));
    // The speed case moves the clock by the same 1000, just enough for the slow stretch to count.
    ASSERT_TRUE(InternetSetOption(session, INTERNET_OPTION_LOWEST_SPEED_TIME, 1000));
    ASSERT_TRUE(InternetSetOption(session, c.option, c.value));
    // Up to 100,000,000 bytes with 20 ms between them, so the body can't end by itself during the
    // test.
    HINTERNET r = InternetOpenUrl(session, Url("/drip/100000000/20"), "", 0, 0);
    ASSERT_NE(r, nullptr);
    // While the clock stands, bytes keep coming.
    char buffer[64];
    DWORD n = 0;
    // Three successful reads show that no limit strikes before the case moves the clock or sets
    // its signal.
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(InternetReadFile(r, buffer, sizeof buffer, n));
      EXPECT_GT(n, 0u);
    }
    // Joining the thread ensures that the flag is set before the next read starts.
    if (c.abort) std::thread([&] { abort = true; }).join();
    stop = c.byCallback;
    clock.Advance(c.advanceMs);
    // Each read is answered by the next byte within a slice, so a callback
    // asked only when one read waits long would never be asked. The bound
    // turns such a fault into a failure instead of a transfer for hours.
    bool ok = true;
    // At one byte every 20 ms, 3,000 reads take about a minute.
    for (int reads = 0; ok && n > 0 && reads < 3000; ++reads) ok = InternetReadFile(r, buffer, sizeof buffer, n);
    EXPECT_FALSE(ok);
    EXPECT_EQ(InternetGetLastError(), c.error);
    if (c.byCallback) {
      EXPECT_GT(asked, 0);
    }
    EXPECT_FALSE(elsewhere);
    InternetCloseHandle(r);
    InternetSetOption(session, c.option, 0);
    // The flag and the callback refer to variables of this round, so the session must let go of
    // them before the round ends. The request using them is closed before that.
    InternetSetAbortFlag(session, nullptr);
    InternetSetWaitCallback(session, nullptr);
  }
}

TEST_F(InternetTest, NamedProxyCarriesTheRequest) {
  const std::string proxy = "127.0.0.1:" + std::to_string(http->Port());
  HINTERNET viaProxy = InternetOpen(u"TestAgent", INTERNET_OPEN_TYPE_PROXY, Utf8ToString(proxy), u"", 0);
  // The host name does not resolve: only the proxy can answer.
  HINTERNET r = InternetOpenUrl(viaProxy, u"http://updates.invalid/pub/small.txt", "", 0, 0);
  ASSERT_NE(r, nullptr);
  std::string body;
  EXPECT_TRUE(ReadToEnd(r, body));
  // The text is that of pub/small.txt: the server, used as a proxy, answers with its own file for
  // that path.
  EXPECT_EQ(body, "ftp text");
  InternetCloseHandle(r);
  InternetCloseHandle(viaProxy);
}

TEST_F(InternetTest, SecurityFlagsTellAnAnswerFromAVerifiedServer) {
  const TestCertificates certificates(*root / "certs");
  LoopbackServer https("https", root->string(), 120, certificates.server);
  // Names the file of trusted authorities through the environment. It has to be set before the
  // first https request, or the server's certificate would be refused as in the last check.
  setenv("SSL_CERT_FILE", certificates.authority.c_str(), 1);
  constexpr DWORD kIgnoreAll =
      SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_CN_INVALID | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID;
  // `sessionFlags` says which certificate checks are switched off; `expected` is what the finished
  // request reports about its whole way.
  struct Case {
    const char* what;
    std::string url;
    DWORD sessionFlags;
    DWORD expected;
  } cases[] = {
      {"plain http", http->Url("/pub/small.txt"), 0, 0},
      {"verified https", https.Url("/pub/small.txt"), 0, SECURITY_FLAG_SECURE},
      {"https with the checks off", https.Url("/pub/small.txt"), kIgnoreAll, SECURITY_FLAG_SECURE | kIgnoreAll},
      {"https sent on to http", https.Url("/location/" + http->Url("/pub/small.txt")), 0, 0},
      {"https sent on to https", https.Url("/redirect/pub/small.txt"), 0, SECURITY_FLAG_SECURE},
      // Every hop counts, not the last one only.
      {"http sent on to https", http->Url("/location/" + https.Url("/pub/small.txt")), 0, 0},
      {"https to http to https", https.Url("/location/" + http->Url("/location/" + https.Url("/pub/small.txt"))), 0,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new session for each case, so switched-off checks can't carry over to the next.
    HINTERNET s = InternetOpen(u"TestAgent", INTERNET_OPEN_TYPE_DIRECT, u"", u"", 0);
    ASSERT_TRUE(InternetSetOption(s, INTERNET_OPTION_SECURITY_FLAGS, c.sessionFlags));
    HINTERNET r = InternetOpenUrl(s, Utf8ToString(c.url), "", INTERNET_FLAG_RELOAD, 0);
    ASSERT_NE(r, nullptr);
    // Starts with a value that no case expects, so a query that writes nothing is noticed.
    DWORD flags = 0xFFFF;
    EXPECT_TRUE(InternetQueryOption(r, INTERNET_OPTION_SECURITY_FLAGS, flags));
    EXPECT_EQ(flags, c.expected);
    std::string body;
    EXPECT_TRUE(ReadToEnd(r, body));
    EXPECT_EQ(body, "ftp text");
    InternetCloseHandle(r);
    InternetCloseHandle(s);
  }
  // A server whose authority is not trusted is refused.
  unsetenv("SSL_CERT_FILE");
  // Cleared so that the error read below must come from this call and not from an earlier one.
  InternetSetLastError(0);
  EXPECT_EQ(InternetOpenUrl(session, Utf8ToString(https.Url("/pub/small.txt")), "", 0, 0), nullptr);
  EXPECT_EQ(InternetGetLastError(), ERROR_INTERNET_INVALID_CA);
}

// Answers made in memory follow redirects and announce lengths as the
// network's do.
TEST(InternetResponder, RedirectsAndFalseLengths) {
  // One answer of the responder: an empty `location` means the body, anything else a redirect to
  // that place.
  struct Hop {
    std::string url, location;
    bool secure;
  };
  // The responder refers to these two variables, so each case changes its answers by assigning to
  // them, without installing it again.
  std::vector<Hop> hops;
  std::int64_t length = -1;
  // The responder installed before is kept and put back at the end, as it applies beyond this
  // test.
  const TInternetResponder previous = SetInternetResponder([&](const String& url, TInternetAnswer& answer) {
    for (const Hop& h : hops) {
      if (StringToUtf8(url) != h.url) continue;
      answer.Secure = h.secure;
      if (h.location.empty()) {
        answer.Body = "the body";
        answer.Length = length;
      } else {
        answer.Status = 302;
        answer.Location = h.location;
      }
      return true;
    }
    // An address outside the case's list is not answered here.
    return false;
  });
  struct Case {
    const char* what;
    std::vector<Hop> hops;
    std::int64_t length;
    // True just when each hop of the case is secure: one plain hop, first or last, is enough to
    // lose it.
    bool secure;
    std::string body;
    bool readFails;
  } cases[] = {
      {"secure hops", {{"https://a.test/x", "https://b.test/y", true}, {"https://b.test/y", "", true}}, -1, true,
       "the body", false},
      {"a path on the same server", {{"https://a.test/x", "/y", true}, {"https://a.test/y", "", true}}, -1, true,
       "the body", false},
      {"a plain hop first", {{"http://a.test/x", "https://b.test/y", false}, {"https://b.test/y", "", true}}, -1,
       false, "the body", false},
      {"a plain hop last", {{"https://a.test/x", "http://b.test/y", true}, {"http://b.test/y", "", false}}, -1, false,
       "the body", false},
      {"a shorter length", {{"https://a.test/x", "", true}}, 3, true, "the", false},
      {"a longer length", {{"https://a.test/x", "", true}}, 100, true, "the body", true},
      {"a loop", {{"https://a.test/x", "https://a.test/x", true}}, -1, false, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    hops = c.hops;
    length = c.length;
    HINTERNET s = InternetOpen(u"TestAgent", INTERNET_OPEN_TYPE_DIRECT, u"", u"", 0);
    HINTERNET r = InternetOpenUrl(s, Utf8ToString(c.hops.front().url), "", 0, 0);
    // Redirects that lead back to themselves must end with no handle. There is nothing to read
    // then, so just the session is closed.
    if (std::string(c.what) == "a loop") {
      EXPECT_EQ(r, nullptr);
      InternetCloseHandle(s);
      continue;
    }
    ASSERT_NE(r, nullptr);
    DWORD flags = 0;
    InternetQueryOption(r, INTERNET_OPTION_SECURITY_FLAGS, flags);
    EXPECT_EQ((flags & SECURITY_FLAG_SECURE) != 0, c.secure);
    std::string body;
    char buf[64];
    DWORD n = 0;
    bool ok = true;
    do {
      ok = InternetReadFile(r, buf, sizeof buf, n);
      // A failed read adds nothing, whatever it left in `n`.
      body.append(buf, ok ? n : 0);
    } while (ok && n > 0);
    // The body has 8 bytes. A stated length of 3 cuts it to "the"; a stated length of 100 delivers
    // the 8 bytes, and then the read fails because 92 are missing.
    EXPECT_EQ(body, c.body);
    EXPECT_EQ(!ok, c.readFails);
    if (!ok) {
      EXPECT_EQ(InternetGetLastError(), ERROR_INTERNET_CONNECTION_ABORTED);
    }
    InternetCloseHandle(r);
    InternetCloseHandle(s);
  }
  SetInternetResponder(previous);
}

TEST_F(InternetTest, FailuresGiveNoHandleAndAnError) {
  struct Case {
    const char* url;
    DWORD error;
  } cases[] = {
      {"http://127.0.0.1:1/x", ERROR_INTERNET_CANNOT_CONNECT},
      {"gopherx://127.0.0.1/x", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
      {"http://no-such-host.invalid/x", ERROR_INTERNET_NAME_NOT_RESOLVED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // Cleared so that an error left by the previous case can't pass for this one's.
    InternetSetLastError(0);
    EXPECT_EQ(InternetOpenUrl(session, Utf8ToString(c.url), "", 0, 0), nullptr);
    EXPECT_EQ(InternetGetLastError(), c.error);
    // Each of these errors must also have a text that can be shown to the user.
    EXPECT_FALSE(InternetErrorText(c.error).empty());
  }
}

TEST_F(InternetTest, FtpEntersAFolderLearnsTheSizeAndReads) {
  std::unique_ptr<LoopbackServer> ftp;
  try {
    // Starting the server throws when it can't run, and the test is then skipped.
    ftp = std::make_unique<LoopbackServer>("ftp", root->string());
  } catch (const std::exception& e) {
    ORV_SKIP_WITHOUT_SERVICE() << "no FTP server module: " << e.what();
  }
  // The two modes differ in which side opens the data connection, so both go through the same
  // steps.
  for (DWORD flags : {DWORD{INTERNET_FLAG_PASSIVE}, DWORD{0}}) {
    SCOPED_TRACE(flags ? "passive" : "active");
    HINTERNET c = InternetConnect(session, u"127.0.0.1", ftp->Port(), u"user", u"secret", INTERNET_SERVICE_FTP,
                                  flags, 0);
    ASSERT_NE(c, nullptr);
    // A refused folder must leave the connection usable: the next line enters another one over it.
    EXPECT_FALSE(FtpSetCurrentDirectory(c, u"missing"));
    ASSERT_TRUE(FtpSetCurrentDirectory(c, u"pub"));
    Int64 size = 0;
    EXPECT_TRUE(FtpGetFileSize(c, u"small.txt", size, 0));
    // The size of "ftp text", learnt from the server before the file is opened.
    EXPECT_EQ(size, 8);
    HINTERNET f = FtpOpenFile(c, u"small.txt", GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 0);
    ASSERT_NE(f, nullptr);
    std::string body;
    EXPECT_TRUE(ReadToEnd(f, body));
    EXPECT_EQ(body, "ftp text");
    InternetCloseHandle(f);
    // Asked for on the connection that has just finished a transfer, so this also shows that it
    // can be used again.
    EXPECT_EQ(FtpOpenFile(c, u"absent.txt", GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 0), nullptr);
    // The server's own text tells why.
    EXPECT_EQ(InternetGetLastError(), ERROR_INTERNET_EXTENDED_ERROR);
    EXPECT_EQ(StringToUtf8(InternetGetLastResponseInfo()).substr(0, 4), "550 ");
    InternetCloseHandle(c);
  }
  // A wrong password is noticed while connecting, not at the first file.
  EXPECT_EQ(InternetConnect(session, u"127.0.0.1", ftp->Port(), u"user", u"wrong", INTERNET_SERVICE_FTP, 0, 0),
            nullptr);
}

TEST_F(InternetTest, AMissingTransferProgramIsNamedInTheError) {
  const char* previous = getenv("ORV_TRANSFER_PROGRAM");
  // Copied at once, because changing the variable below may invalidate the text that getenv points
  // to.
  const std::string saved = previous ? previous : "";
  const std::string missing = (*root / "no-such-program").string();
  setenv("ORV_TRANSFER_PROGRAM", missing.c_str(), 1);
  InternetSetLastError(0);
  EXPECT_EQ(InternetOpenUrl(session, Url("/pub/small.txt"), "", 0, 0), nullptr);
  EXPECT_EQ(InternetGetLastError(), ERROR_INTERNET_INTERNAL_ERROR);
  // The message contains the path that was tried, so a user can see which program is missing.
  EXPECT_NE(StringToUtf8(InternetGetLastResponseInfo()).find(missing), std::string::npos);
  setenv("ORV_TRANSFER_PROGRAM", saved.c_str(), 1);
}

TEST_F(InternetTest, ATransferProgramKilledMidwayFailsTheRead) {
  // The server announces no length, so a body that breaks off can't be recognised by counting. The
  // read has to learn from the program's end that something went wrong.
  HINTERNET r = InternetOpenUrl(session, Url("/unsized/200000000"), "", 0, 0);
  ASSERT_NE(r, nullptr);
  char buf[4096];
  DWORD n = 0;
  ASSERT_TRUE(InternetReadFile(r, buf, sizeof buf, n));
  const std::vector<pid_t> programs = TransferPrograms();
  // Exactly one: this also fails if an earlier test left a program running or unreaped, and it
  // ensures that the right process is killed.
  ASSERT_EQ(programs.size(), 1u);
  kill(programs[0], SIGKILL);
  std::size_t total = n;
  bool ok = true;
  // Bytes already received may still be handed over after the kill, so reading goes on until a
  // read fails. A result of 0 bytes would wrongly report a complete body.
  while (ok && n > 0) {
    ok = InternetReadFile(r, buf, sizeof buf, n);
    total += n;
  }
  EXPECT_FALSE(ok);
  EXPECT_LT(total, 200000000u);
  EXPECT_EQ(InternetGetLastError(), ERROR_INTERNET_INTERNAL_ERROR);
  // The signal that ended the program is named in the message.
  EXPECT_NE(StringToUtf8(InternetGetLastResponseInfo()).find("signal 9"), std::string::npos);
  InternetCloseHandle(r);
  // Closing the request must also reap the killed program.
  EXPECT_TRUE(TransferPrograms().empty());
}

TEST_F(InternetTest, ClosingARequestEndsItsTransferAtOnce) {
  // Closed both before the first read and in the middle of the body, as the transfer is already
  // running once the request is open.
  for (bool read : {false, true}) {
    SCOPED_TRACE(read ? "after a read" : "before a read");
    HINTERNET r = InternetOpenUrl(session, Url("/unsized/200000000"), "", 0, 0);
    ASSERT_NE(r, nullptr);
    char buf[4096];
    DWORD n = 0;
    if (read) {
      ASSERT_TRUE(InternetReadFile(r, buf, sizeof buf, n));
    }
    EXPECT_EQ(TransferPrograms().size(), 1u);
    const auto start = std::chrono::steady_clock::now();
    InternetCloseHandle(r);
    // Waiting for the 200,000,000 bytes to arrive would break this bound on most machines; the
    // transfer has to be stopped instead.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // Gone and reaped as soon as the close returns, with no wait in between.
    EXPECT_TRUE(TransferPrograms().empty());
  }
}

TEST_F(InternetTest, ReadingIntoAFile) {
  const fs::path file = *root / "into.bin";
  struct Case {
    const char* what;
    const char* path;
    const char* target;  // null: `file`
    // 0 sets no limit. The two cases around 3,000,000 show that a body of exactly the limit is
    // accepted and one a single byte longer is not.
    Int64 limit;
    std::size_t bytes;   // in the file at the end
    bool ok;
    bool tooLarge;
    // The system's error number when writing failed, so a full disk can be told from a failed
    // transfer.
    int writeError;
  } cases[] = {
      {"a large body", "/big.bin", nullptr, 0, 3000000, true, false, 0},
      {"within its limit", "/big.bin", nullptr, 3000000, 3000000, true, false, 0},
      {"beyond its limit", "/big.bin", nullptr, 2999999, 0, false, true, 0},
      {"cut short", "/short/1000", nullptr, 0, 999, false, false, 0},
      {"on a full disk", "/big.bin", "/dev/full", 0, 0, false, false, ENOSPC},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string target = c.target ? c.target : file.string();
    // Emptied for each case, so the size checked below can't come from an earlier one.
    const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    HINTERNET r = InternetOpenUrl(session, Url(c.path), "", 0, 0);
    ASSERT_NE(r, nullptr);
    TInternetFileTarget into;
    into.Limit = c.limit;
    std::size_t reported = 0;
    DWORD n = 0;
    bool ok = true;
    do {
      // Works like InternetReadFile, with the bytes going to the descriptor: `n` is the number
      // written in this step, and 0 with success means the end.
      ok = InternetReadFileTo(r, fd, into, n);
      reported += n;
    } while (ok && n > 0);
    InternetCloseHandle(r);
    close(fd);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(into.TooLarge, c.tooLarge);
    EXPECT_EQ(into.WriteError, c.writeError);
    // Nothing is checked in the file when the body was too large, and /dev/full stores nothing
    // that could be checked.
    if (!c.target && !c.tooLarge) {
      EXPECT_EQ(fs::file_size(file), c.bytes);
      // The sum of the reported steps must match what is really in the file, also when the body
      // was cut short.
      EXPECT_EQ(reported, c.bytes);
    }
    // For the complete bodies the content is compared as well, since the right size alone wouldn't
    // show blocks that are swapped or damaged.
    if (c.bytes == payload->size()) {
      std::ifstream in(file, std::ios::binary);
      const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_TRUE(body == *payload);
    }
  }
}

TEST_F(InternetTest, ReadingIntoAFileFromAStalledServerTimesOut) {
  HINTERNET r = InternetOpenUrl(session, Url("/slow"), "", 0, 0);
  ASSERT_NE(r, nullptr);
  // Set once the head is here: a loaded machine may take longer for that.
  ASSERT_TRUE(InternetSetOption(session, INTERNET_OPTION_RECEIVE_TIMEOUT, 300));
  const fs::path file = *root / "slow.bin";
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  const auto start = std::chrono::steady_clock::now();
  TInternetFileTarget into;
  DWORD n = 0;
  std::size_t total = 0;
  bool ok = true;
  while (ok && (ok = InternetReadFileTo(r, fd, into, n)) && n > 0) total += n;
  EXPECT_FALSE(ok);
  EXPECT_EQ(InternetGetLastError(), ERROR_INTERNET_TIMEOUT);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  // The single byte sent before the stall is written and reported by a step of its own; the failed
  // step after it adds nothing.
  EXPECT_EQ(total, 1u);
  InternetCloseHandle(r);
  close(fd);
  // What arrived before the time-out stays in the file; removing it is left to the caller.
  EXPECT_EQ(fs::file_size(file), 1u);
}

}  // namespace

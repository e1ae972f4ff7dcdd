// Starting programs: command-line splitting and quoting, exit codes, waiting
// on the clock, ending a process, and the errors of a start that fails.
#include "platform/os/Processes.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/rtl/Clock.h"
#include "tests/platform/os/OsTestSupport.h"

namespace fs = std::filesystem;

namespace {

DWORD WaitExit(HANDLE process) {
  EXPECT_EQ(WaitForSingleObject(process, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(process, &code));
  return code;
}

TEST(CommandLine, SplitsByThePlatformsRules) {
  struct Case {
    const char16_t* line;
    std::vector<String> argv;
  };
  const Case cases[] = {
      {u"prog \"abc\" d e", {u"prog", u"abc", u"d", u"e"}},
      {u"prog a\\\\\\b d\"e f\"g h", {u"prog", u"a\\\\\\b", u"de fg", u"h"}},
      {u"prog a\\\\\\\"b c d", {u"prog", u"a\\\"b", u"c", u"d"}},
      {u"prog a\\\\\\\\\"b c\" d e", {u"prog", u"a\\\\b c", u"d", u"e"}},
      {u"prog \"a\"\"b\"", {u"prog", u"a\"b"}},
      {u"prog \"\" x", {u"prog", u"", u"x"}},
      {u"prog  \t x\t", {u"prog", u"x"}},
      // The program name has no escapes: a backslash before its closing quote stays.
      {u"\"C:\\dir\\\"rest", {u"C:\\dir\\", u"rest"}},
      {u"\"C:\\Program Files\\Orvane\\ORVANE.exe\" /K=\"C:\\Orv ane\\orvane.ini\"",
       {u"C:\\Program Files\\Orvane\\ORVANE.exe", u"/K=C:\\Orv ane\\orvane.ini"}},
      {u"", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CommandLineToArgv(c.line), c.argv) << StringToUtf8(c.line);
  }
  EXPECT_EQ(SplitParameters(u"/K=\"a b\" -x"), (std::vector<String>{u"/K=a b", u"-x"}));
}

TEST(CommandLine, QuotingRoundTrips) {
  const std::vector<String> lists[] = {
      {u"/usr/bin/prog", u"plain", u"with space", u"", u"quote\"inside", u"trailing\\", u"both \\\" kinds\\\\"},
      {u"C:\\Program Files\\x.exe", u"\t", u"\\\\server\\share\\"},
  };
  for (const auto& argv : lists) {
    const String line = ArgvToCommandLine(argv);
    EXPECT_EQ(CommandLineToArgv(line), argv) << StringToUtf8(line);
  }
}

TEST(Processes, ArgumentsFolderAndEnvironmentReachTheProgram) {
  TempDir dir;
  const fs::path out = dir.Path() / "out.txt";
  const std::vector<String> env = {u"ORV_TEST_VALUE=" + S("Wert mit Ümlaut"), u"PATH=/usr/bin:/bin"};
  const String script = Utf8ToString("{ pwd; printf '%s|' \"$@\"; echo; echo \"$ORV_TEST_VALUE\"; } > '" +
                                     out.string() + "'");
  HANDLE p = StartProcess({u"sh", u"-c", script, u"sh", u"a b", u"\"q\"", u""}, Utf8ToString(dir.Path().string()),
                          &env);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(WaitExit(p), 0u);
  EXPECT_TRUE(CloseHandle(p));
  EXPECT_EQ(ReadFile(out), dir.Path().string() + "\na b|\"q\"||\nWert mit Ümlaut\n");
}

TEST(Processes, CreateProcessSplitsItsCommandLine) {
  TempDir dir;
  const fs::path out = dir.Path() / "args.txt";
  const String line = u"sh -c \"printf '%s|' \\\"$@\\\" > " + Utf8ToString(out.string()) + u"\" sh \"one two\" three";
  const Char environment[] = u"A=1\0B=2\0";
  STARTUPINFO si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION pi;
  ASSERT_TRUE(CreateProcess(nullptr, line.c_str(), nullptr, nullptr, 0, CREATE_UNICODE_ENVIRONMENT, environment,
                            nullptr, &si, &pi));
  EXPECT_NE(pi.dwProcessId, 0u);
  EXPECT_EQ(WaitExit(pi.hProcess), 0u);
  CloseHandle(pi.hProcess);
  EXPECT_EQ(ReadFile(out), "one two|three|");
}

TEST(Processes, ExitCodesWhileRunningAndAfterTheEnd) {
  HANDLE done = StartProcess({u"/bin/sh", u"-c", u"exit 7"});
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(WaitExit(done), 7u);
  EXPECT_EQ(WaitForSingleObject(done, 0), WAIT_OBJECT_0) << "an ended process stays signalled";
  CloseHandle(done);

  HANDLE running = StartProcess({u"/bin/sleep", u"30"});
  ASSERT_NE(running, nullptr);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(running, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  {
    // A wait with a time limit runs on the clock in use: a test clock moves on at once.
    TManualClock clock;
    TClockGuard guard(clock);
    EXPECT_EQ(WaitForSingleObject(running, 60000), WAIT_TIMEOUT);
    EXPECT_GE(clock.GetTickCount64(), 60000u);
  }
  EXPECT_TRUE(TerminateProcess(running, 1));
  EXPECT_EQ(WaitExit(running), 1u);
  EXPECT_FALSE(TerminateProcess(running, 1)) << "it has ended already";
  EXPECT_TRUE(CloseHandle(running));
  EXPECT_FALSE(CloseHandle(running));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(WaitForSingleObject(running, 0), WAIT_FAILED);
}

TEST(Processes, FailedStartsReportThePlatformsErrors) {
  TempDir dir;
  const fs::path plain = dir.Path() / "not-executable";
  std::ofstream(plain) << "#!/bin/sh\n";
  ::chmod(plain.c_str(), 0644);
  struct Case {
    std::string program;
    std::string directory;
    LONG error;
  };
  const Case cases[] = {
      {"orv-no-such-program-anywhere", "", ERROR_FILE_NOT_FOUND},
      {(dir.Path() / "missing").string(), "", ERROR_FILE_NOT_FOUND},
      {(dir.Path() / "no-folder" / "prog").string(), "", ERROR_PATH_NOT_FOUND},
      {plain.string(), "", ERROR_ACCESS_DENIED},
      {dir.Path().string(), "", ERROR_ACCESS_DENIED},
      {"/bin/true", (dir.Path() / "no-folder").string(), ERROR_DIRECTORY},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(StartProcess({Utf8ToString(c.program)}, Utf8ToString(c.directory)), nullptr) << c.program;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error)) << c.program;
  }
}

TEST(Processes, RelativeProgramIsFoundFromTheCallersFolder) {
  // The working folder of the new program does not change where its file is looked up.
  TempDir dir;
  const fs::path cwd = fs::current_path();
  fs::current_path("/bin");
  HANDLE p = StartProcess({u"./true"}, Utf8ToString(dir.Path().string()));
  fs::current_path(cwd);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(WaitExit(p), 0u);
  CloseHandle(p);
}

TEST(Processes, OwnCommandLine) {
  char* argv[] = {const_cast<char*>("prog"), const_cast<char*>("/AS"), const_cast<char*>("Grüße")};
  SetCommandLineArgs(3, argv);
  EXPECT_EQ(ParamCount(), 2);
  EXPECT_EQ(ParamStr(1), u"/AS");
  EXPECT_EQ(ParamStr(2), S("Grüße"));
  EXPECT_EQ(ParamStr(3), u"");
  EXPECT_EQ(ParamStr(0), Utf8ToString(fs::read_symlink("/proc/self/exe").string()));
}

TEST(RunAside, MessagesArriveInOrderAndAWorkGivenUpIsLeftBehind) {
  // Results in order; a work that never ends is left as soon as the caller
  // stops waiting; the work holds none of the caller's descriptors (here a
  // pipe whose reader waits for its end) but those it is given.
  std::vector<int> got;
  const bool done = orv::detail::RunAside(
      [](const orv::detail::TAsideSend& send) {
        for (int i = 1; i <= 300; ++i) send(&i, sizeof i);
      },
      [&got](const char* data, std::size_t size) {
        ASSERT_EQ(size, sizeof(int));
        int i = 0;
        std::memcpy(&i, data, sizeof i);
        got.push_back(i);
      },
      [] { return true; });
  EXPECT_TRUE(done);
  ASSERT_EQ(got.size(), 300u);
  for (int i = 0; i < 300; ++i) EXPECT_EQ(got[static_cast<std::size_t>(i)], i + 1);

  int held[2], given[2];
  ASSERT_EQ(pipe2(held, O_NONBLOCK), 0);
  ASSERT_EQ(pipe(given), 0);
  bool arrived = false;
  const bool ended = orv::detail::RunAside(
      [&given](const orv::detail::TAsideSend& send) {
        const char mark = 'g';
        const bool wrote = write(given[1], &mark, 1) == 1;
        send(&wrote, sizeof wrote);
        for (;;) pause();
      },
      [&arrived](const char*, std::size_t) { arrived = true; }, [&arrived] { return !arrived; }, {given[1]});
  EXPECT_FALSE(ended);
  EXPECT_TRUE(arrived);
  char mark = 0;
  EXPECT_EQ(read(given[0], &mark, 1), 1);
  EXPECT_EQ(mark, 'g');
  // The caller's own end closed, nobody else holds the pipe: its reader sees
  // the end (a worker holding it would leave it open: no byte, no end).
  close(held[1]);
  EXPECT_EQ(read(held[0], &mark, 1), 0);
  for (int fd : {held[0], given[0], given[1]}) close(fd);
}

TEST(RunAside, InProcessTheWorkIsACallWhoseMessagesArriveAsAWorkersWould) {
  // The work runs here (this process, its memory), and what it sends arrives
  // as it does from a worker: in order, cut to the longest message, nothing
  // for an empty one.
  const bool before = orv::detail::SetRunAsideInProcess(true);
  pid_t ranIn = 0;
  std::vector<std::size_t> sizes;
  std::string first;
  const std::string longer(orv::detail::kAsideMessage + 100, 'x');
  const bool done = orv::detail::RunAside(
      [&ranIn, &longer](const orv::detail::TAsideSend& send) {
        ranIn = getpid();
        send("ab", 2);
        send("", 0);
        send(longer.data(), longer.size());
      },
      [&](const char* data, std::size_t size) {
        if (sizes.empty()) first.assign(data, size);
        sizes.push_back(size);
      },
      [] { return false; });
  EXPECT_TRUE(orv::detail::SetRunAsideInProcess(before));
  EXPECT_TRUE(done);
  EXPECT_EQ(ranIn, getpid());
  EXPECT_EQ(first, "ab");
  EXPECT_EQ(sizes, (std::vector<std::size_t>{2, orv::detail::kAsideMessage}));
}

}  // namespace

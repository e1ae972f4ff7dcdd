// The program starter against the recorder program: arguments and working
// folder, errors, waiting, the finish watch and the scheduled start.
#include "klx/core/KLXStarter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "KLXTestSupport.h"
#include "klx/core/KLXDateTime.h"
#include "klx/core/KLXShell.h"
#include "platform/rtl/Clock.h"
#include "platform/os/Shell.h"
#include "platform/rtl/DateUtils.h"
#include "platform/vcl/Forms.h"
#include "platform/win/WinUser.h"
#include "tests/support/Eventually.h"

namespace {

class KLXStarterTest : public ::testing::Test {
 protected:
  // The members are initialised in the order of their declaration, which matters here: the record
  // path needs the folder, and the environment guard needs the path. Moving one of the
  // declarations would break this.
  KLXStarterTest() : dir("klxstart"), record(dir / "record.txt"), recordFile("KLX_RECORD_FILE", record) {}

  std::vector<std::string> WaitForRecord() const {
    // Polls until the last line is "end", so a half-written record is never returned. After a
    // time-out the result is empty and the comparison in the caller fails.
    std::vector<std::string> lines;
    if (Eventually([&] {
          lines = klxtest::RecordedLines(record);
          return !lines.empty() && lines.back() == "end";
        }))
      return lines;
    return {};
  }
  // Pumps messages on the system clock until `done` or `ms` milliseconds pass.
  template <typename Done>
  bool PumpUntil(Done done, int ms = kEventuallyLimitMs) {
    // Messages are processed before each check, because the starter's reports come in while they
    // are pumped. A condition that stays false simply keeps the pump running for the given time.
    return Eventually(
        [&] {
          ProcessMessages();
          return done();
        },
        ms);
  }

  klxtest::TScratchDir dir;
  std::string record;
  klxtest::TEnvGuard recordFile;
};

TEST_F(KLXStarterTest, StartsAProgramWithArgumentsAndFolder) {
  TKLXStarter starter(nullptr);
  std::vector<std::string> events;
  starter.OnBeforeStart = [&](TObject*) { events.push_back("before"); };
  starter.OnAfterStart = [&](TObject*) { events.push_back("after"); };
  starter.OnError = [&](TObject*) { events.push_back("error"); };
  starter.SetCommand(Utf8ToString(KLX_RECORDER_HELPER));
  // Quotes group words and are removed. Backslashes that do not stand before a quote stay as they
  // are, so both at the end of the folder survive, while a backslash before a quote inside the
  // quoted part yields the quote itself.
  starter.SetParameters(u"plain \"two words\" C:\\dir\\\\ \"q\\\"uote\"");
  starter.SetDefaultDir(Utf8ToString(dir.Path().string()));
  starter.Execute();
  EXPECT_EQ(events, (std::vector<std::string>{"before", "after"}));
  EXPECT_EQ(starter.LastError(), 0);
  EXPECT_NE(starter.Process(), nullptr);
  const auto lines = WaitForRecord();
  EXPECT_EQ(lines, (std::vector<std::string>{"cwd=" + dir.Path().string(), "arg=plain", "arg=two words",
                                             "arg=C:\\dir\\\\", "arg=q\"uote", "end"}));
}

TEST_F(KLXStarterTest, FailuresShowInTheErrorCode) {
  struct Case {
    TKLXStarterOperation op;
    const char* command;  // in the scratch folder; the recorder when null
    Integer error;
  } cases[] = {
      {smOpen, "missing-program", 2},
      {smOpen, "no-folder/program", 3},
      {smPrint, nullptr, 31},       // no print handler here
      {smProperties, nullptr, 31},  // nor a property sheet
  };
  // A missing file gives 2 and a missing folder 3. The last two cases use the existing recorder
  // program, so that only the operation can be what fails.
  for (const Case& c : cases) {
    TKLXStarter starter(nullptr);
    int errors = 0, after = 0;
    TObject* sender = nullptr;
    starter.OnError = [&](TObject* s) { ++errors, sender = s; };
    starter.OnAfterStart = [&](TObject*) { ++after; };
    starter.SetStartOperation(c.op);
    starter.SetCommand(Utf8ToString(c.command ? dir / c.command : std::string(KLX_RECORDER_HELPER)));
    starter.Execute();  // raises nothing
    EXPECT_EQ(starter.LastError(), c.error) << c.op;
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(sender, &starter);
    // The after-start event also fires when the start has failed, so a handler has to look at
    // LastError() to tell the two apart.
    EXPECT_EQ(after, 1);
  }
}

// The two maximizing options share the value 3, just as the Windows constants of those names do.
TEST_F(KLXStarterTest, ShowCommands) {
  EXPECT_EQ(KLXStarterShowCommand(soSW_MAXIMIZE), 3);
  EXPECT_EQ(KLXStarterShowCommand(soSW_SHOWMAXIMIZED), 3);
  EXPECT_EQ(KLXStarterShowCommand(soSW_SHOW), 5);
  EXPECT_EQ(KLXStarterShowCommand(soSW_HIDE), 0);
  EXPECT_EQ(KLXStarterShowCommand(soSW_RESTORE), 9);
}

// The texts of a shell request, a null pointer shown as "<null>".
String RequestText(const Char* text) { return text ? String(text) : String(u"<null>"); }

TEST_F(KLXStarterTest, ShellRequests) {
  // The first form created through Application becomes the main form, and the owner handle
  // expected below is that of the form created here. A main form left by another test would spoil
  // this.
  ASSERT_EQ(Application->GetMainCustomForm(), nullptr);
  TForm* mainForm = nullptr;
  Application->CreateForm(mainForm);
  const HWND owner = mainForm->GetHandle();
  struct Case {
    TKLXStarterOperation op;
    TKLXStarterOptions option;
    const char16_t* parameters;
    const char16_t* directory;
    DWORD mask;
    HWND hwnd;
    const char16_t* verb;
    const char16_t* file;
    const char16_t* requestParameters;
    const char16_t* requestDirectory;
    int show;
  } cases[] = {
      {smOpen, soSW_MAXIMIZE, u"", u"", 0x40, owner, u"open", u"/data/x.txt", u"<null>", u"<null>", 3},
      {smEdit, soSW_SHOWMAXIMIZED, u"-x", u"/tmp", 0x40, owner, u"edit", u"/data/x.txt", u"-x", u"/tmp", 3},
      {smPrint, soSW_SHOWMINNOACTIVE, u"-x", u"", 0x40, owner, u"print", u"/data/x.txt", u"-x", u"<null>", 7},
      {smExplore, soSW_SHOW, u"-x", u"/tmp", 0x40, owner, u"explore", u"/data/", u"<null>", u"<null>", 5},
      {smProperties, soSW_HIDE, u"-x", u"/tmp", 0x20C, nullptr, u"properties", u"/data/x.txt", u"<null>", u"<null>",
       1},
  };
  // Empty parameters and folders have to arrive as null pointers. Exploring passes only the folder
  // part of the command, "/data/", and drops both other texts. The properties request drops them
  // too, has no owner window and shows with 1 although the option asks for hiding.
  for (const Case& c : cases) {
    TKLXStarter starter(nullptr);
    starter.SetStartOperation(c.op);
    starter.SetStartOption(c.option);
    starter.SetCommand(u"/data/x.txt");
    starter.SetParameters(c.parameters);
    starter.SetDefaultDir(c.directory);
    SHELLEXECUTEINFO info;
    String file;
    starter.BuildShellInfo(info, file);
    EXPECT_EQ(info.fMask, c.mask) << c.op;
    EXPECT_EQ(info.hwnd, c.hwnd) << c.op;
    EXPECT_EQ(RequestText(info.lpVerb), c.verb);
    EXPECT_EQ(RequestText(info.lpFile), c.file) << c.op;
    EXPECT_EQ(RequestText(info.lpParameters), c.requestParameters) << c.op;
    EXPECT_EQ(RequestText(info.lpDirectory), c.requestDirectory) << c.op;
    EXPECT_EQ(info.nShow, c.show) << c.op;
  }
  // This also restores the state without a main form that the assertion at the top of the test
  // asks for.
  delete mainForm;  // without a main form a start has no owner window
  TKLXStarter starter(nullptr);
  SHELLEXECUTEINFO info;
  String file;
  starter.BuildShellInfo(info, file);
  EXPECT_EQ(info.hwnd, nullptr);
}

TEST_F(KLXStarterTest, ExploreOpensTheFolder) {
  klxtest::TEnvGuard opener("ORV_OPENER", KLX_RECORDER_HELPER);
  TKLXStarter starter(nullptr);
  starter.SetStartOperation(smExplore);
  // The file itself is never created; only the folder part of its path is used.
  starter.SetCommand(Utf8ToString(dir / "x.txt"));
  starter.SetParameters(u"ignored");
  starter.SetDefaultDir(u"/ignored");
  starter.Execute();
  EXPECT_EQ(starter.LastError(), 0);
  const auto lines = WaitForRecord();
  // Three lines are the working folder, one argument and "end", so the parameters set above were
  // not passed on.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "arg=" + dir.Path().string() + "/");
}

TEST_F(KLXStarterTest, WaitsAndWatchesTheProcess) {
  klxtest::TEnvGuard sleep("KLX_RECORD_SLEEP_MS", "300");
  TKLXStarter starter(nullptr);
  starter.SetCommand(Utf8ToString(KLX_RECORDER_HELPER));
  starter.SetWait(true);
  const auto start = std::chrono::steady_clock::now();
  starter.Execute();
  // The program sleeps for 300 ms; the limit of 250 leaves some room for inexact timing but still
  // shows that Execute() waited.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));

  // The same starter runs once with each kind of timer, and both must report the end in the same
  // way.
  for (bool global : {false, true}) {
    int finished = 0;
    starter.SetWait(false);
    starter.SetUseGlobalTimer(global);
    starter.OnFinished = [&](TObject*) { ++finished; };
    starter.Execute();
    EXPECT_NE(starter.Process(), nullptr);
    EXPECT_TRUE(PumpUntil([&] { return finished > 0; })) << global;
    // The process handle is held while the program is watched and is gone once the finish has been
    // reported.
    EXPECT_EQ(starter.Process(), nullptr);
    // Pumps for the full 1200 ms, so a watch that went on after its report would raise the count
    // to 2.
    PumpUntil([] { return false; }, 1200);  // no second report
    EXPECT_EQ(finished, 1);
  }
}

// A start the shell counts as done but that leaves no process to watch (a
// file that is not a program): the watch reports it finished on its first check.
TEST_F(KLXStarterTest, FinishReportedWithoutAProcessHandle) {
  const std::string notAProgram = dir / "not-a-program";
  // The temporary stream closes at the end of the statement, so the content is written before the
  // file is made executable and started.
  std::ofstream(notAProgram) << "no program";
  std::filesystem::permissions(notAProgram, std::filesystem::perms::owner_all);
  TManualClock clock(EncodeDateTime(2014, 1, 15, 10, 0, 0, 0), 5000);
  TClockGuard guard(clock);
  TKLXStarter starter(nullptr);
  int finished = 0, errors = 0;
  starter.OnFinished = [&](TObject*) { ++finished; };
  starter.OnError = [&](TObject*) { ++errors; };
  starter.SetCommand(Utf8ToString(notAProgram));
  starter.Execute();
  EXPECT_EQ(errors, 0);
  EXPECT_EQ(starter.Process(), nullptr);
  // Time moves only through Advance(), in twelve steps of 50 ms with messages processed after
  // each. The count of exactly one afterwards shows that the watch stops once it has reported.
  for (int t = 0; t < 600; t += 50) {
    clock.Advance(50);
    ProcessMessages();
  }
  EXPECT_EQ(finished, 1);
}

TEST_F(KLXStarterTest, TerminateEndsTheProcess) {
  // The long sleep keeps the program from ending by itself shortly after its start, so that there
  // is a running process to terminate.
  klxtest::TEnvGuard sleep("KLX_RECORD_SLEEP_MS", "20000");
  TKLXStarter starter(nullptr);
  int finished = 0;
  starter.OnFinished = [&](TObject*) { ++finished; };
  starter.SetCommand(Utf8ToString(KLX_RECORDER_HELPER));
  starter.Execute();
  // Makes sure the program is up before it is ended; the lines themselves are not needed.
  WaitForRecord();
  starter.TerminateProcess();
  EXPECT_TRUE(PumpUntil([&] { return finished > 0; }));
}

TEST_F(KLXStarterTest, ScheduledStart) {
  TManualClock clock(EncodeDateTime(2014, 1, 15, 10, 0, 0, 0), 5000);
  TClockGuard guard(clock);
  const auto advance = [&](int ms) {
    // Small steps with messages in between let the starter see the time pass gradually, as it
    // would on a real clock, instead of in one jump.
    for (int t = 0; t < ms; t += 250) {
      clock.Advance(250);
      ProcessMessages();
    }
  };
  TKLXStarter starter(nullptr);
  int starts = 0;
  starter.OnBeforeStart = [&](TObject*) { ++starts; };
  starter.SetCommand(Utf8ToString(KLX_RECORDER_HELPER));
  TKLXDateTime when(nullptr);
  // One second before the clock's 10:00:00. A time already past must not be made up for, so three
  // seconds later there is still no start.
  when.SetDateTimeValue(EncodeDateTime(2014, 1, 15, 9, 59, 59, 0));  // already past
  starter.SetStartTime(&when);
  starter.SetAutoStart(true);
  advance(3000);
  EXPECT_EQ(starts, 0);
  // The clock stands at 10:00:03 by now, so the next three seconds pass 10:00:05 and cause one
  // start. The three after that must not repeat it.
  when.SetDateTimeValue(EncodeDateTime(2014, 1, 15, 10, 0, 5, 0));
  starter.SetStartTime(&when);
  advance(3000);
  EXPECT_EQ(starts, 1);
  advance(3000);
  EXPECT_EQ(starts, 1);
  // Declared after the starter, the time object is destroyed before it; automatic starting is
  // switched off ahead of that.
  starter.SetAutoStart(false);
}

TEST(KLXShell, ComponentAndMessages) {
  TKLXShellComponent shell(nullptr);
  EXPECT_EQ(shell.getKLXPackage(), KLXShellPackage);
  EXPECT_EQ(KLXShellMessage(1), u"Invalid folder");
  // A number without a message gives an empty text and no error.
  EXPECT_EQ(KLXShellMessage(2), u"");
}

}  // namespace

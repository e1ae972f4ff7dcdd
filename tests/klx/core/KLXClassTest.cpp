// The timer pool, KLX timers on the injectable clock, the application timer
// slots, the log file and the other services of the application object.
#include "klx/core/KLXClass.h"
#include "platform/os/SystemPower.h"

#include <gtest/gtest.h>

#include "KLXTestSupport.h"
#include "platform/gdi/Surface.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtilsFiles.h"
#include "platform/win/Messages.h"
#include "platform/win/WinUser.h"

#include <algorithm>

namespace {

// Time stands still until a test moves it, one pool tick at a time.
class KLXTimerTest : public ::testing::Test {
 protected:
  // The guard takes the clock as its argument, so timers and dates in these tests follow simulated
  // time that starts on 15 January 2014 at 10:00.
  KLXTimerTest() : clock(EncodeDateTime(2014, 1, 15, 10, 0, 0, 0), 1000), guard(clock) {}
  // Advances the clock in small steps and handles messages after each one, so a timer that falls
  // due is delivered at its own time. The total is rounded up to whole steps: Run(25) moves the
  // clock by 30 ms.
  void Run(int ms, int step = 10) {
    for (int t = 0; t < ms; t += step) {
      clock.Advance(step);
      ProcessMessages();
    }
  }
  // Members are built in this order and destroyed in reverse. The clock has to come first because
  // the guard is constructed from it and must go before it.
  TManualClock clock;
  TClockGuard guard;
};

TEST_F(KLXTimerTest, PoolRefusesBadItems) {
  TKLXTimerPool pool(nullptr, 50);
  // With a tick of 50 ms an interval must be a positive multiple of 50: 120 is no multiple, 0 is
  // no interval, and 25 is shorter than one tick.
  EXPECT_THROW(pool.AddTimer(1, 120, nullptr), Exception);
  EXPECT_THROW(pool.AddTimer(1, 0, nullptr), Exception);
  EXPECT_THROW(pool.AddTimer(1, 25, nullptr), Exception);
  pool.AddTimer(1, 100, nullptr);
  // The interval is fine here, but ident 1 is taken. The refused add must leave the pool as it
  // was, hence the count of 1 below.
  EXPECT_THROW(pool.AddTimer(1, 100, nullptr), Exception);
  EXPECT_EQ(pool.Count(), 1);
  pool.SetMinInterval(10);  // ignored at run time
  EXPECT_EQ(pool.GetMinInterval(), 50);
  EXPECT_THROW(TKLXTimerItem(nullptr, nullptr, 1), EInvalidOperation);

  TKLXTimerPool zero(nullptr, 0);  // no tick of length 0: the default stays
  EXPECT_EQ(zero.GetMinInterval(), 1000);
  EXPECT_THROW(zero.AddTimer(1, 0, nullptr), Exception);
  // The result 0 is the position that Items(0) uses next. The hit value is the interval in pool
  // ticks: 2000 / 1000 = 2.
  EXPECT_EQ(zero.AddTimer(1, 2000, nullptr), 0);
  EXPECT_EQ(zero.Items(0)->GetHitValue(), 2);
}

// An item does not own a window timer; it counts the ticks of its pool. With a 50 ms tick an
// interval of 150 ms means every third tick.
TEST_F(KLXTimerTest, ItemsFireOnTheirTicks) {
  TKLXTimerPool pool(nullptr, 50);
  std::vector<std::pair<WORD, Integer>> fired;
  // The item is added without a handler of its own, so its hits show up here, with its ident and a
  // running count of hits.
  pool.OnTimer = [&](TObject*, WORD ident, Integer counter) { fired.emplace_back(ident, counter); };
  pool.AddTimer(7, 150, nullptr);
  EXPECT_TRUE(pool.IsActive());
  // Only the ticks at 50 and 100 ms have passed by now, one short of the three the item needs.
  Run(140);
  EXPECT_TRUE(fired.empty());
  Run(10);
  ASSERT_EQ(fired.size(), 1u);  // first after 150 ms
  Run(300);
  EXPECT_EQ(fired.size(), 3u);
  // After 450 ms the pool has ticked nine times, which gives three hits, so the counter passed
  // with the last one is 3.
  EXPECT_EQ(fired.back(), (std::pair<WORD, Integer>{7, 3}));
}

// Tick is called directly, so neither the clock nor the message loop plays a part and each call is
// exactly one pool tick.
TEST_F(KLXTimerTest, CallCountsAndIntervals) {
  TKLXTimerPool pool(nullptr, 50);
  int calls = 0;
  TObject* sender = nullptr;
  pool.AddTimerExt(1, 50, 3, true, [&](TObject* s) { ++calls, sender = s; });
  for (int i = 0; i < 6; ++i) pool.Tick();
  // Six ticks would allow six calls at this interval, but the call count of 3 ends them. The item
  // then switches itself off and stays in the pool.
  EXPECT_EQ(calls, 3);
  // The handler gets the pool as sender, not the item that fired.
  EXPECT_EQ(sender, &pool);
  TKLXTimerItem* item = pool.ItemByIdent(1);
  EXPECT_FALSE(item->GetEnabled());
  // Enabling a used-up item gives it its full call count again, so the next six ticks add three
  // calls and the total becomes 6.
  item->SetEnabled(true);
  for (int i = 0; i < 6; ++i) pool.Tick();
  EXPECT_EQ(calls, 6);

  // With a call count of 0 there is nothing to fire. The item refuses to be enabled, both when it
  // is added and later through SetEnabled.
  pool.AddTimerExt(2, 50, 0, true, nullptr);
  EXPECT_FALSE(pool.ItemByIdent(2)->GetEnabled());
  pool.ItemByIdent(2)->SetEnabled(true);
  EXPECT_FALSE(pool.ItemByIdent(2)->GetEnabled());

  // On an existing item a bad interval does not raise as it does in AddTimer. 130 is no multiple
  // of 50 and leaves the old value, 200 gives 200 / 50 = 4 ticks, and 0 falls back to a single
  // tick of 50.
  item->SetInterval(130);
  EXPECT_EQ(item->GetInterval(), 50);
  item->SetInterval(200);
  EXPECT_EQ(item->GetHitValue(), 4);
  item->SetInterval(0);
  EXPECT_EQ(item->GetInterval(), 50);
  // Any negative count is stored as -1; the test passes -5 to show it.
  item->SetCallCount(-5);
  EXPECT_EQ(item->GetCallCount(), -1);
}

TEST_F(KLXTimerTest, RemovingItemsDuringATick) {
  TKLXTimerPool pool(nullptr, 50);
  std::vector<int> order;
  pool.AddTimer(1, 50, [&](TObject*) {
    order.push_back(1);
    pool.RemoveTimer(1);
  });
  pool.AddTimer(2, 50, [&](TObject*) { order.push_back(2); });
  pool.AddTimer(3, 50, [&](TObject*) { order.push_back(3); });
  // Removal runs with ticks held back; the running tick goes on at the next
  // position, so the item that moved up into the visited place waits.
  pool.Tick();
  // Item 1 sat at position 0 and removed itself, so item 2 moved to 0 and item 3 to 1. The loop
  // goes on at position 1, which is why 3 fires and 2 is passed over once.
  EXPECT_EQ(order, (std::vector<int>{1, 3}));
  pool.Tick();
  // Nothing is removed during the second tick, so both remaining items fire in list order.
  EXPECT_EQ(order, (std::vector<int>{1, 3, 2, 3}));
  pool.RemoveTimer(2);
  // An ident that is not in the pool is ignored without an error.
  pool.RemoveTimer(99);
  EXPECT_TRUE(pool.IsActive());  // items left: the window timer keeps running
  // Switching off the last item does not stop the pool. Its activity depends on whether it holds
  // items, not on whether they are enabled, so only the removal below ends it.
  pool.ItemByIdent(3)->SetEnabled(false);
  EXPECT_TRUE(pool.IsActive());
  pool.RemoveTimer(3);
  EXPECT_FALSE(pool.IsActive());
}

TEST_F(KLXTimerTest, HandlerExceptionsGoToThePlatformApplication) {
  TKLXTimerPool pool(nullptr, 50);
  String reported;
  TObject* reportedSender = nullptr;
  // The application object is shared by all tests in the process, so its handler is kept here and
  // put back later.
  const TExceptionEvent saved = Application->OnException;
  Application->OnException = [&](TObject* s, const Exception& e) {
    reported = e.Message();
    reportedSender = s;
  };
  int calls = 0;
  pool.AddTimer(1, 50, [&](TObject*) {
    ++calls;
    throw EConvertError(u"bad");
  });
  // 100 ms are two pool ticks. An exception that got out of the first one would keep the second
  // from being counted.
  Run(100);
  // Restored before the checks, because the handler refers to local variables of this test and
  // must not outlive them.
  Application->OnException = saved;
  EXPECT_EQ(calls, 2);  // later ticks go on
  EXPECT_EQ(reported, u"bad");
  // The report names the pool as sender, the same object a timer handler gets.
  EXPECT_EQ(reportedSender, &pool);
  // The pool's window has to survive a throwing handler, since later ticks arrive through it.
  EXPECT_TRUE(IsWindow(pool.GetHandle()));
}

// The application object hands out idents from a fixed range in its own pool. The test fills the
// range, then checks exhaustion, release and reuse.
TEST_F(KLXTimerTest, ApplicationTimerSlots) {
  TKLXApplication* app = KLXApplication();
  std::vector<WORD> idents;
  for (int i = 0; i < KLXTimerSlotCount; ++i) idents.push_back(app->AddTimer(50, nullptr));
  // On an unused range the slots are given out from the low end upwards, 0xFD01 first and 0xFDFA
  // last.
  EXPECT_EQ(idents.front(), 0xFD01);
  EXPECT_EQ(idents.back(), 0xFDFA);
  const int count = app->Timers()->Count();
  // With every slot taken the result is 0, which is no valid ident, and the pool gets no item.
  // Callers have to check for it, as nothing is raised.
  EXPECT_EQ(app->AddTimer(50, nullptr), 0);
  EXPECT_EQ(app->Timers()->Count(), count);
  app->RemoveTimer(0xFD05);
  // 0xFD00 and 0xFE00 lie outside the slot range and are ignored, so only the removal of 0xFD05
  // lowers the count.
  app->RemoveTimer(0xFD00);
  app->RemoveTimer(0xFE00);
  EXPECT_EQ(app->Timers()->Count(), count - 1);
  // 0xFD05 is the only free slot at this point, so it must come back.
  EXPECT_EQ(app->AddTimer(50, nullptr), 0xFD05);
  app->RemoveTimer(0xFD07);
  EXPECT_THROW(app->AddTimer(70, nullptr), Exception);  // the pool's interval rule
  EXPECT_EQ(app->AddTimer(100, nullptr), 0xFD07);        // the refused add kept the slot free
  // The application object outlives this test, so all slots are given back. The reused idents
  // 0xFD05 and 0xFD07 are already in the list and need no extra call.
  for (WORD id : idents) app->RemoveTimer(id);
  EXPECT_EQ(app->Timers()->Count(), 0);
}

// Runs the same interval through a timer of its own and through a slot in the application's pool.
// The last constructor argument chooses the mode; the pool slot is bound to multiples of 50 ms,
// the own timer is not.
TEST_F(KLXTimerTest, KLXTimerInBothModes) {
  int ownTicks = 0, globalTicks = 0;
  TObject* sender = nullptr;
  TKLXTimer own(120, [&](TObject* s) { ++ownTicks, sender = s; }, true, false);
  TKLXTimer global(120, [&](TObject*) { ++globalTicks; }, true, true);
  // The item pointer is used across the interval changes below, which relies on SetInterval
  // working on the existing item rather than replacing it.
  TKLXTimerItem* item = KLXApplication()->GetTimerItem(global.GetTimerID());
  ASSERT_NE(item, nullptr);
  // 120 is rounded up to the next multiple of the pool's 50 ms tick.
  EXPECT_EQ(item->GetInterval(), 150);
  Run(600);
  // 600 / 120 gives 5 ticks for the own timer, and 600 / 150 gives 4 for the one in the pool.
  EXPECT_EQ(ownTicks, 5);
  EXPECT_EQ(globalTicks, 4);
  // Here the sender is the timer object itself, unlike a handler added to a pool directly, which
  // gets the pool.
  EXPECT_EQ(sender, &own);
  global.SetInterval(120);
  EXPECT_EQ(item->GetInterval(), 150);
  global.SetInterval(130);  // not a multiple of the tick: the pool keeps 150
  EXPECT_EQ(item->GetInterval(), 150);
  global.SetInterval(200);
  EXPECT_EQ(item->GetInterval(), 200);
  global.SetEnabled(false);
  own.SetEnabled(false);
  // Both timers are off, so 400 ms must leave the two counts unchanged.
  Run(400);
  EXPECT_EQ(ownTicks, 5);
  EXPECT_EQ(globalTicks, 4);
  own.SetInterval(200);  // the own timer takes any interval
  own.SetEnabled(true);
  Run(400);
  // 400 / 200 adds two ticks to the five from before.
  EXPECT_EQ(ownTicks, 7);
  own.SetGlobalMode(true);  // rebuilt as a pool slot
  EXPECT_NE(own.GetTimerID(), 0);
  // Read before the mode changes back, because that releases the slot; the lookup after it must
  // find nothing under this ident.
  const WORD id = own.GetTimerID();
  own.SetGlobalMode(false);
  EXPECT_EQ(KLXApplication()->GetTimerItem(id), nullptr);
  // The longest interval rounds up within 16 bits instead of wrapping.
  TKLXTimer longest(65535, nullptr, true, true);
  // The next multiple of 50 above 65535 is 65550, which does not fit in 16 bits, so the largest
  // one that fits is used.
  EXPECT_EQ(KLXApplication()->GetTimerItem(longest.GetTimerID())->GetInterval(), 65500);
  EXPECT_THROW(TKLXTimer(0, nullptr, true, true), Exception);
}

// ---- the application object

class KLXApplicationTest : public KLXTimerTest {
 protected:
  // Message boxes of the platform application are answered at once and noted.
  KLXApplicationTest() : dir("klxapp") {
    // The answerer stores into a member of this fixture, so it may only stay installed while the
    // fixture lives.
    SetModalAnswerer([this](const TModalRequest& r) {
      shownMessages.push_back(r.Text);
      return IDOK;
    });
  }
  // The destructor body runs before the members are destroyed, so no message box can reach
  // shownMessages after it is gone.
  ~KLXApplicationTest() override { SetModalAnswerer(nullptr); }
  // Reads the file under the log name set at the moment of the call, so it follows every
  // SetLogName. The expected lines end in a carriage return because the log writes CR LF and only
  // the LF is taken off.
  std::vector<std::string> LogLines() const { return klxtest::RecordedLines(StringToUtf8(app.GetLogName())); }

  // Declared before the application object and so destroyed after it; the log's directory exists
  // for the whole life of that object.
  klxtest::TScratchDir dir;
  // A second application object next to the one KLXApplication returns, so changed options and log
  // names do not leak into other tests.
  TKLXApplication app;
  std::vector<String> shownMessages;
};

TEST_F(KLXApplicationTest, Defaults) {
  EXPECT_EQ(app.GetLogMask(), u"#tdl");
  EXPECT_EQ(app.GetOptions(), (TKLXApplicationOptions{aoMouseCtrlActive, aoLogAlwaysClear, aoLogHeader, aoLogNr}));
  EXPECT_EQ(app.GetEditMode(), TKLXEditModes{emInsert});
  EXPECT_EQ(ExtractFileExt(app.GetLogName()), u".LOG");
  EXPECT_EQ(app.GetThemeGlobalMode(), ttmPlatform);
  EXPECT_TRUE(app.IsPrevRunning());  // the unit's application object runs already
  // It left the platform application's window in the shared block (unless
  // another run of this program was there first).
  if (!KLXApplication()->IsPrevRunning()) {
    // A window handle is a pointer here, while the shared value is a Cardinal, so the handle is
    // narrowed before the comparison.
    EXPECT_EQ(app.GetPreviouseAppWin(),
              static_cast<Cardinal>(reinterpret_cast<std::uintptr_t>(Application->GetHandle())));
  }
  {
    // Through a recording runner: the test never acts on the machine.
    std::vector<std::vector<std::string>> asked;
    // The runner's answer becomes the result of QuitWindows. It says yes to a reboot only, so the
    // poweroff asked for by ecQuit comes back as false.
    SetSystemCommandRunner([&](const std::vector<std::string>& argv) {
      asked.push_back(argv);
      return argv.back() == "reboot";
    });
    EXPECT_TRUE(app.QuitWindows(ecReboot));
    EXPECT_FALSE(app.QuitWindows(ecQuit));
    // Removed before the assertion that could leave the test early, since the runner refers to the
    // local list of calls.
    SetSystemCommandRunner(nullptr);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], (std::vector<std::string>{"systemctl", "--no-ask-password", "reboot"}));
    EXPECT_EQ(asked[1], (std::vector<std::string>{"systemctl", "--no-ask-password", "poweroff"}));
    EXPECT_FALSE(app.QuitWindows(ecReboot));  // no runner: nothing happens
  }
  EXPECT_EQ(app.Timers()->GetMinInterval(), 50);
  EXPECT_NE(app.Ini(), nullptr);
  app.SetUseXPThemes(true);
  EXPECT_FALSE(app.GetUseXPThemes());  // no visual styles here
  EXPECT_EQ(KLXCtlXPThemeMode(true), ttmPlatform);
  int changes = 0;
  app.OnEditModeChange = [&](TObject*) { ++changes; };
  // The set equals the default, so no event is raised. Only the next call changes it, which leaves
  // the count at 1.
  app.SetEditMode(TKLXEditModes{emInsert});
  app.SetEditMode(TKLXEditModes{emInsert, emShift});
  EXPECT_EQ(changes, 1);
}

// Controls that note the theme messages they get.
using TThemeLog = std::vector<std::pair<const TControl*, UINT>>;
// One list shared by all probes of the process. Nothing empties it by itself, so a test clears it
// before each step it measures.
TThemeLog& ThemeMessages() {
  static TThemeLog messages;
  return messages;
}
// Wraps a form, a windowed control or a graphic control and takes over its constructors, so one
// probe serves every kind of control.
template <typename Base>
class TThemeProbe : public Base {
 public:
  using Base::Base;
  // Notes the message before passing it on, so the base class still handles it and forwards it to
  // child controls as usual.
  void WndProc(TMessage& m) override {
    if (m.Msg == WM_THEMECHANGED || m.Msg == CM_KLXTHEMECHANGED) ThemeMessages().emplace_back(this, m.Msg);
    Base::WndProc(m);
  }
};

// Builds one visible form with a panel, a button inside the panel and a graphic control, and one
// form that is never shown. Each theme change is then checked by how often each of the two
// messages reached each control.
TEST_F(KLXApplicationTest, ThemeChangeReachesTheFormsOfTheScreen) {
  auto* shown = new TThemeProbe<TForm>(nullptr);
  auto* panel = new TThemeProbe<TCustomControl>(shown);
  panel->SetParent(shown);
  auto* button = new TThemeProbe<TCustomControl>(shown);
  button->SetParent(panel);
  auto* graphic = new TThemeProbe<TGraphicControl>(shown);
  graphic->SetParent(shown);
  shown->Show();
  auto* hidden = new TThemeProbe<TForm>(nullptr);
  auto* hiddenChild = new TThemeProbe<TCustomControl>(hidden);
  hiddenChild->SetParent(hidden);

  const auto count = [](const TControl* c, UINT msg) {
    const TThemeLog& m = ThemeMessages();
    return std::count(m.begin(), m.end(), std::make_pair(c, msg));
  };
  // The two changes differ only in whether the forms themselves get WM_THEMECHANGED; the checks on
  // the child controls are the same for both.
  struct Step {
    const char* what;
    std::function<void()> change;
    int formThemeChanged;  // WM_THEMECHANGED to each form itself
  } steps[] = {
      {"global mode", [&] { app.SetThemeGlobalMode(ttmNone); }, 1},
      {"KLX controls only", [&] { app.SetUseXPThemesKLXOnly(true); }, 0},
  };
  for (const Step& step : steps) {
    ThemeMessages().clear();
    step.change();
    for (const TControl* form : {static_cast<TControl*>(shown), static_cast<TControl*>(hidden)}) {
      EXPECT_EQ(count(form, CM_KLXTHEMECHANGED), 1) << step.what;
      EXPECT_EQ(count(form, WM_THEMECHANGED), step.formThemeChanged) << step.what;
    }
    // Controls hear the KLX message once, from their visible form only.
    EXPECT_EQ(count(panel, CM_KLXTHEMECHANGED), 1) << step.what;
    EXPECT_EQ(count(graphic, CM_KLXTHEMECHANGED), 1) << step.what;
    // The form passes the KLX message to its direct children only. The button sits one level
    // deeper, in the panel, and hears nothing.
    EXPECT_EQ(count(button, CM_KLXTHEMECHANGED), 0) << step.what;
    EXPECT_EQ(count(hiddenChild, CM_KLXTHEMECHANGED), 0) << step.what;
    // Windowed controls with a window hear the platform's message, at any depth.
    EXPECT_EQ(count(panel, WM_THEMECHANGED), 1) << step.what;
    EXPECT_EQ(count(button, WM_THEMECHANGED), 1) << step.what;
    // A graphic control has no window of its own, so the platform's message cannot be sent to it.
    EXPECT_EQ(count(graphic, WM_THEMECHANGED), 0) << step.what;
    // The expected count depends on whether this child has a window yet, as its form was never
    // shown.
    EXPECT_EQ(count(hiddenChild, WM_THEMECHANGED), hiddenChild->HandleAllocated() ? 1 : 0) << step.what;
  }
  ThemeMessages().clear();
  app.SetThemeGlobalMode(ttmNone);  // unchanged: nothing is sent
  EXPECT_TRUE(ThemeMessages().empty());
  // Each child was created with its form as owner, so deleting the forms frees them too.
  delete hidden;
  delete shown;
}

TEST_F(KLXApplicationTest, UnicodeTitleIsTheApplicationWindowText) {
  // The title belongs to the shared application window, so the old text is kept and written back
  // at the end.
  const String saved = GetWindowText(Application->GetHandle());
  const String title = S("Kasse – Übersicht ✓");
  app.SetUnicodeTitle(title);
  EXPECT_EQ(GetWindowText(Application->GetHandle()), title);
  EXPECT_EQ(app.GetUnicodeTitle(), title);
  SetWindowText(Application->GetHandle(), saved.c_str());
}

// Runs in a child process: the platform application is swapped for one whose
// window does not exist yet, and never freed.
TEST(KLXApplicationDeathTest, UnicodeTitleWithoutAnApplicationWindowCreatesNone) {
  // The child reports through its exit code, 0 only if the title was empty and asking for it
  // created no window. _Exit ends it without running destructors, so no cleanup meets the swapped
  // application.
  EXPECT_EXIT(
      {
        Application = new TApplication(nullptr);
        const bool answered = KLXApplication()->GetUnicodeTitle().empty() && !Application->HandleAllocated();
        std::_Exit(answered ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(KLXApplicationTest, ExceptionsShownByThePlatformApplication) {
  app.HandleException(nullptr, EConvertError(u"bad value"));
  app.HandleException(nullptr, EAbort(u"silent"));
  app.OnException = [](TObject*, const Exception&, bool& cancel) { cancel = true; };
  app.HandleException(nullptr, EConvertError(u"cancelled"));
  // Only the first of the three calls shows a box, with a full stop added to the text. EAbort is
  // silent by convention, and the third is cancelled by the handler.
  EXPECT_EQ(shownMessages, std::vector<String>{u"bad value."});
}

TEST_F(KLXApplicationTest, LogNamesAndRegistryPath) {
  app.SetLogPrefix(ppFixed);
  // The name has no extension, so .LOG is added.
  app.SetLogName(Utf8ToString(dir / "trace"));
  EXPECT_EQ(app.GetLogName(), Utf8ToString(dir / "trace.LOG"));
  // With ppProgram the directory of the name is dropped and the program's own directory takes its
  // place; the file name stays.
  app.SetLogPrefix(ppProgram);
  EXPECT_EQ(app.GetLogName(), IncludeTrailingPathDelimiter(ExtractFileDir(KLXProgramPath())) + u"trace.LOG");

  // The platform application's title names the program; a blank one gives way to its path.
  const String savedTitle = Application->GetTitle();
  struct Case {
    const char16_t* title;
    const char16_t* company;
    const char16_t* version;
    // Empty parts leave no empty path level, and a version that already ends in a backslash does
    // not get a second one.
    String expected;
  } cases[] = {
      {u"Kasse", u"", u"", u"Software\\Kasse\\"},
      {u"Kasse", u"Firma", u"2.0\\", u"Software\\Firma\\Kasse\\2.0\\"},
      {u" ", u"Firma", u"", u"Software\\Firma\\" + KLXProgramPath() + u"\\"},
  };
  for (const Case& c : cases) {
    Application->SetTitle(c.title);
    app.SetCompany(c.company);
    app.SetVersion(c.version);
    EXPECT_EQ(app.GetDefaultRegPath(), c.expected) << StringToUtf8(c.title);
  }
  Application->SetTitle(savedTitle);
}

TEST_F(KLXApplicationTest, LogEntries) {
  app.SetLogPrefix(ppFixed);
  app.SetLogName(Utf8ToString(dir / "a.log"));
  {
    std::ofstream old(dir / "a.log");
    old << "old content\n";
  }
  // The first write after the start clears the old file and puts the header in front.
  app.LogWrite(u"first");
  // #Line and #CR are commands, not texts: they write 80 asterisks and an empty line. Neither
  // takes an entry number, so "second" is 00002.
  app.LogWrite(u"#Line");
  app.LogWrite(u"#CR");
  app.LogWrite(u"second");
  auto lines = LogLines();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "\r");  // the header starts with an empty line; the old content is gone
  EXPECT_EQ(lines[1].rfind("LogFile started: ", 0), 0u);
  EXPECT_EQ(lines[2], "Application    : " + StringToUtf8(Application->GetTitle()) + "\r");
  // The length of the header is left open, so the entries are counted from the end of the file.
  EXPECT_EQ(lines[lines.size() - 5], "Entries:\r");
  EXPECT_EQ(lines[lines.size() - 4], "00001: first\r");
  EXPECT_EQ(lines[lines.size() - 3], std::string(80, '*') + "\r");
  EXPECT_EQ(lines[lines.size() - 2], "\r");
  EXPECT_EQ(lines.back(), "00002: second\r");

  app.SetLogMask(u"ld");
  app.SetOptions(TKLXApplicationOptions{aoLogDate});
  app.LogWrite(u"dated");
  // The mask sets the order, text before date, and only aoLogDate is on, so the number is gone.
  // The date comes from the fixture's clock.
  EXPECT_EQ(LogLines().back(), "dated [15.01.2014]\r");
}

TEST_F(KLXApplicationTest, ExceptionEntries) {
  app.SetLogPrefix(ppFixed);
  app.SetLogName(Utf8ToString(dir / "e.log"));
  // Numbers and header are switched off, so a line starts directly with the exception text.
  app.SetOptions(TKLXApplicationOptions{aoLogException});
  TKLXTimerPool pool(nullptr, 50);
  pool.SetName(u"Pool1");
  app.LogException(&pool);  // no exception pending: nothing
  EXPECT_FALSE(std::filesystem::exists(dir / "e.log"));
  try {
    throw EConvertError(u"bad value");
  } catch (const Exception& e) {
    // LogException takes no exception argument; it finds the one being handled, so it has to be
    // called inside the catch block.
    app.LogException(&pool);
    app.HandleException(nullptr, e);
  }
  const auto lines = LogLines();
  ASSERT_EQ(lines.size(), 2u);
  // Only the beginning is compared, because the address after it differs from run to run. The
  // sender adds its class and name in front; the null sender of the second entry adds nothing.
  EXPECT_EQ(lines[0].rfind("TKLXTimerPool (Name: Pool1): bad value, Address: ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("bad value, Address: ", 0), 0u) << lines[1];
  bool asked = false;
  app.OnException = [&](TObject*, const Exception&, bool& cancel) { asked = cancel = true; };
  app.HandleException(nullptr, EConvertError(u"cancelled"));  // outside any handler
  EXPECT_TRUE(asked);
  // The cancelled exception adds no third line, so the handler's answer stops the log entry as
  // well.
  EXPECT_EQ(LogLines().size(), 2u);
}

TEST_F(KLXApplicationTest, LogSizeLimit) {
  app.SetLogPrefix(ppFixed);
  app.SetLogName(Utf8ToString(dir / "b.log"));
  app.SetOptions(TKLXApplicationOptions{aoLogNr});
  app.SetLogMaxsize(100);  // 100 or below never limits
  // Each entry takes 36 bytes with its number and CR LF, 720 in all, which is far above the limit
  // tested next.
  for (int i = 0; i < 20; ++i) app.LogWrite(u"an entry that fills the log");
  EXPECT_EQ(LogLines().size(), 20u);

  app.SetLogMaxsize(200);
  bool cancel = true;
  int asked = 0;
  // The event is raised on a write that finds the file too large, and the flag decides: true drops
  // the entry, false goes on with the action set by SetLogMaxAction.
  app.OnMaxLogSize = [&](TObject*, const String&, bool& c) { ++asked, c = cancel; };
  app.LogWrite(u"dropped");
  EXPECT_EQ(LogLines().size(), 20u);
  cancel = false;
  app.SetLogMaxAction(laBackupLog);
  // The first two backup names are taken, so the backup has to move on to b.l2 rather than
  // overwrite one of them.
  std::ofstream(dir / "b.l0") << "x";
  std::ofstream(dir / "b.l1") << "x";
  app.LogWrite(u"after backup");
  EXPECT_TRUE(std::filesystem::exists(dir / "b.l2"));
  const auto lines = LogLines();
  // The dropped entry used up no number, so the one after the 20 kept entries is 00021.
  EXPECT_EQ(lines.back(), "00021: after backup\r");  // a new header, the counter goes on
  EXPECT_GT(lines.size(), 1u);
  EXPECT_EQ(asked, 2);
}

TEST_F(KLXApplicationTest, StopWatchAndPatterns) {
  app.STWStart();
  // Stopping only reads the time since the start and does not reset it, so the later calls still
  // measure from STWStart. STWStopExt gives the same 1500 ms in seconds.
  EXPECT_EQ(app.STWStop(), 0);
  clock.Advance(1500);
  EXPECT_EQ(app.STWStop(), 1500);
  EXPECT_DOUBLE_EQ(static_cast<double>(app.STWStopExt()), 1.5);

  TBitmap* red = app.GetBrushBitmap(clRed);
  // The second call repaints the shared bitmap, so the pointer named red shows blue from here on,
  // and callers must not keep an earlier pattern by its pointer.
  EXPECT_EQ(app.GetBrushBitmap(clBlue), red);  // the same object every time
  TSurface pixels = red->ToSurface();
  ASSERT_EQ(pixels.width, 8);
  EXPECT_EQ(pixels.Row(0)[0] & 0xFFFFFF, 0xFFFFFFu);  // equal parity stays white
  EXPECT_EQ(pixels.Row(0)[1] & 0xFFFFFF, 0x0000FFu);  // 0xAARRGGBB: blue
  EXPECT_EQ(pixels.Row(1)[0] & 0xFFFFFF, 0x0000FFu);
  TBitmap* mono = app.GetPatternBitmap();
  EXPECT_EQ(app.GetPatternBitmap(), mono);
  pixels = mono->ToSurface();
  // The same checkerboard with black in place of the colour: row 0, column 1 has unequal parity
  // and is black; row 1, column 1 is white.
  EXPECT_EQ(pixels.Row(0)[1] & 0xFFFFFF, 0u);
  EXPECT_EQ(pixels.Row(1)[1] & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(app.GetCheckCustomWidth(), 0);
  TBitmap strip(60, 12);
  app.SetCheckBitmap(&strip);
  // The strip is divided into six equal parts, 60 / 6 = 10, while the height is taken whole.
  // Without a bitmap the width is 0.
  EXPECT_EQ(app.GetCheckCustomWidth(), 10);
  EXPECT_EQ(app.GetCheckCustomHeight(), 12);
}

}  // namespace

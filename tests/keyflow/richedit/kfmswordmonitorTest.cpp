// The word processor from the rich edit: the monitor that waits for its
// window on a temporary document and ends when asked, when the document is
// gone or when the window was found; printing through its automation, and
// the message when there is none.
#include "keyflow/richedit/kfmswordmonitor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "keyflow/richedit/kfrichedit.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsFiles.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win/WinUser.h"
#include "tests/keyflow/richedit/KfRichEditTestSupport.h"
#include "tests/platform/os/OsTestSupport.h"
#include "tests/support/Eventually.h"

namespace {

// Each test gets a temporary folder of its own, named to the control through TMPDIR, and a real
// file in it that plays the document handed to the word processor. The monitor tests watch that
// file and the control's thread pointer; the print tests read the list of automation calls and
// look at what is left in the folder.
class KfMSWordTest : public KfRichEditTestBase {
 protected:
  void SetUp() override {
    KfRichEditTestBase::SetUp();
    FTmp.emplace("TMPDIR", FTemp.Path());
    FDocument = Utf8ToString((FTemp.Path() / "report.tmp").string());
    // The monitor ends once its document is gone, so the file has to exist before any monitoring
    // starts. The unnamed stream closes at the end of the statement.
    std::ofstream(StringToUtf8(FDocument)) << "x";
  }
  // The factory is shared by the whole program and holds references to a test's local variables,
  // so it is taken back here before another test could call it.
  void TearDown() override {
    kfSetWordBasicFactory(nullptr);
    KfRichEditTestBase::TearDown();
    FTmp.reset();
  }
  TkfCustomRichEdit* Edit() {
    auto* edit = Make<TkfCustomRichEdit>();
    edit->SetBounds(10, 10, 200, 60);
    Pump();
    return edit;
  }
  // Serves the main thread until the monitor has let go of the control.
  bool MonitorEnds(TkfCustomRichEdit* edit, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      Pump();
      // The control's thread pointer turning null is the sign that the monitor has let go; the
      // result is false when that has not happened within the given milliseconds.
      if (!edit->GetMSWordThread()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  TempDir FTemp;
  std::optional<EnvGuard> FTmp;
  String FDocument;
};

TEST_F(KfMSWordTest, MonitorEndsWhenAskedOrWhenTheDocumentIsGone) {
  TkfCustomRichEdit* edit = Edit();
  edit->StartMSWordMonitoring(FDocument);
  ASSERT_NE(edit->GetMSWordThread(), nullptr);
  EXPECT_FALSE(MonitorEnds(edit, 700)) << "nothing to find yet";
  edit->StopMSWordMonitoring();
  EXPECT_TRUE(MonitorEnds(edit, kEventuallyLimitMs)) << "ended on request";
  edit->StopMSWordMonitoring();  // after the end: nothing left to ask

  // The earlier request to stop must not carry over: the same control starts a fresh monitor,
  // which this time ends because its file disappears.
  edit->StartMSWordMonitoring(FDocument);
  DeleteFile(FDocument);
  EXPECT_TRUE(MonitorEnds(edit, kEventuallyLimitMs)) << "after the file's removal";
}

// There is no expectation in here: the test passes when two monitors outlive their control without
// a crash. MonitorEnds cannot be used for the wait, as it reads the control that was just deleted.
TEST_F(KfMSWordTest, AControlGoneBeforeItsMonitorsIsNotReportedTo) {
  TkfCustomRichEdit* edit = Edit();
  edit->StartMSWordMonitoring(FDocument);
  edit->StartMSWordMonitoring(FDocument);
  delete edit;
  DeleteFile(FDocument);
  // Both monitors end and report to nobody.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  // The main thread is kept served during the wait, so that whatever the ending monitors send to
  // it is really delivered.
  while (std::chrono::steady_clock::now() < until) {
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TEST_F(KfMSWordTest, SwitchedOffMonitoringStartsNothing) {
  TkfCustomRichEdit* edit = Edit();
  edit->Patch[kfrpNoMonitorThread] = true;
  edit->StartMSWordMonitoring(FDocument);
  EXPECT_EQ(edit->GetMSWordThread(), nullptr);
  edit->StopMSWordMonitoring();
}

TEST_F(KfMSWordTest, TheWindowOfTheDocumentIsMovedAway) {
  WNDCLASS wc;
  wc.lpfnWndProc = DefWindowProc;
  for (const char16_t* name : {u"OpusApp", u"OpusApp9", u"Notepad"}) {
    wc.lpszClassName = name;
    RegisterClass(&wc);
  }
  struct Window {
    const char16_t* cls;
    const char16_t* title;
    bool moved;
  };
  // A window counts only when its class begins with OpusApp and its title begins with the
  // document's name without extension, here "report" from report.tmp. The first two rows each
  // break one of these conditions.
  const Window windows[] = {
      {u"OpusApp", u"Kopie von report", false},      // the name only further in
      {u"Notepad", u"report - Editor", false},        // another program
      {u"OpusApp9", u"report - Textverarbeitung", true},  // the class begins with the name
  };
  std::vector<HWND> handles;
  for (const Window& w : windows)
    handles.push_back(CreateWindowEx(0, w.cls, w.title, WS_POPUP | WS_VISIBLE, 50, 60, 300, 200, nullptr, nullptr,
                                     nullptr, nullptr));
  TkfCustomRichEdit* edit = Edit();
  edit->StartMSWordMonitoring(FDocument);
  // Nobody asks the monitor to stop and the document still exists, so finding the window is what
  // ends it.
  EXPECT_TRUE(MonitorEnds(edit, 1500));
  for (std::size_t i = 0; i < handles.size(); ++i) {
    RECT r{};
    GetWindowRect(handles[i], &r);
    SCOPED_TRACE(StringToUtf8(windows[i].title));
    if (windows[i].moved) {
      // The window was made at 50 with a width of 300. Left at -500 and 100 wide, it now ends at
      // -400, wholly outside the left edge of the screen.
      EXPECT_EQ(r.left, -500);
      EXPECT_EQ(r.right - r.left, 100);
    } else {
      EXPECT_EQ(r.left, 50);
    }
    DestroyWindow(handles[i]);
  }
}

// An automation object that writes down its calls and fails the one named.
class TFakeWordBasic : public IkfWordBasic {
 public:
  // The list is held by reference because the object is handed over to the control and the calls
  // are read after it is gone. The failing name is a copy, taken when the object is made.
  TFakeWordBasic(std::vector<std::string>& calls, std::string failing) : FCalls(calls), FFailing(std::move(failing)) {}
  // The entry is written before the exception is thrown, so a failing call shows up in the list
  // too. FilePrint with the argument 0 becomes "FilePrint(0)", and a call with an empty argument
  // is just its name.
  void Call(const String& Method, const Variant& Argument) override {
    std::string entry = StringToUtf8(Method);
    if (!Argument.IsEmpty()) entry += "(" + StringToUtf8(Argument.AsString()) + ")";
    FCalls.push_back(entry);
    if (StringToUtf8(Method) == FFailing) throw Exception(u"Automatisierungsfehler");
  }

 private:
  std::vector<std::string>& FCalls;
  std::string FFailing;
};

TEST_F(KfMSWordTest, PrintingThroughTheWordProcessor) {
  std::vector<String> messages;
  SetModalAnswerer([&](const TModalRequest& r) {
    messages.push_back(r.Text);
    return static_cast<int>(mrOk);
  });
  TkfCustomRichEdit* edit = Edit();
  edit->GetLines()->SetText(u"Grüße");

  // No word processor: the message and false.
  EXPECT_FALSE(edit->MSWordPrintDocument(String()));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], u"Unable to start Microsoft Word's Spell Checker.");

  std::vector<std::string> calls;
  std::string failing;
  // Each object is made with the value the variable has at that moment, so setting failing further
  // down affects the next print without a new factory.
  kfSetWordBasicFactory([&] { return std::make_unique<TFakeWordBasic>(calls, failing); });
  const std::string folder = FTemp.Path().string();
  const auto handedOver = [&] { return calls.size() > 0 && calls[0].find(folder) != std::string::npos; };
  EXPECT_TRUE(edit->MSWordPrintDocument(String()));
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_TRUE(handedOver());
  EXPECT_EQ(calls[1], "StartOfDocument");
  EXPECT_EQ(calls[3], "FilePrint(0)");
  EXPECT_EQ(calls[4], "FileClose(2)");
  EXPECT_EQ(calls[5], "FileExit");

  calls.clear();
  EXPECT_TRUE(edit->MSWordPrintDocument(u"/vorlagen/brief.dot"));
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0], "FileOpen(/vorlagen/brief.dot)");
  // Searching backwards from position 0 can only match at the very start, which makes this a test
  // for the prefix. The rest of the temporary file's name is not known here.
  EXPECT_EQ(calls[1].rfind("InsertFile(" + folder, 0), 0u);

  // A failing call closes, ends and removes the document before it passes on.
  calls.clear();
  failing = "FilePrint";
  EXPECT_THROW(edit->MSWordPrintDocument(String()), Exception);
  ASSERT_GE(calls.size(), 2u);
  // Counted from the end, because the list stops early: after the failing FilePrint only closing
  // and leaving may follow.
  EXPECT_EQ(calls[calls.size() - 2], "FileClose(2)");
  EXPECT_EQ(calls.back(), "FileExit");
  // The fixture's own file goes first, so that anything still in the folder would be a document
  // left by one of the prints above.
  DeleteFile(FDocument);
  EXPECT_TRUE(std::filesystem::is_empty(FTemp.Path())) << "no temporary document left";

  // No temporary file: nothing printed, and failure reported.
  calls.clear();
  messages.clear();
  failing.clear();
  // The folder named here does not exist, so no temporary file can be made. The factory is still
  // set, and the empty call list shows that printing gave up before any automation call.
  EnvGuard nowhere("TMPDIR", (FTemp.Path() / "fehlt").string());
  EXPECT_FALSE(edit->MSWordPrintDocument(String()));
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(messages, std::vector<String>{u"Fail to create temporary file."});
}

TEST_F(KfMSWordTest, SpellCheckerFiresTheEvent) {
  TkfCustomRichEdit* edit = Edit();
  // Without a handler the call still reports success; the handler set afterwards must then run
  // exactly once.
  EXPECT_TRUE(edit->MSWordSpellChecker());
  int fired = 0;
  edit->OnSpellCheck = [&](TObject* sender) {
    EXPECT_EQ(sender, edit);
    ++fired;
  };
  EXPECT_TRUE(edit->MSWordSpellChecker());
  EXPECT_EQ(fired, 1);
}

}  // namespace

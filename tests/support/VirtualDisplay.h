// Tests of the SDL display back end on a virtual X server (Xvfb): the server,
// a user who works its pointer and keyboard through the X test extension and
// looks at the screen's pixels, and a runner that shows the test's windows
// there through the SDL back end.
//
// Each run starts its own server, which picks a free display number itself,
// so that such tests may run in parallel.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include "tests/support/Services.h"

using Display = struct _XDisplay;

// The pointer's image as the X server shows it: size, hot spot and
// 0xAARRGGBB pixels row by row.
struct TXCursorImage {
  int width = 0;
  int height = 0;
  int hotX = 0;
  int hotY = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const { return pixels.at(static_cast<std::size_t>(y * width + x)); }
};

// Works the virtual display as a person would. Every call waits until the X
// server has taken it. One object per thread: each has its own connection.
class TXUser {
 public:
  explicit TXUser(const std::string& display);
  ~TXUser();
  TXUser(const TXUser&) = delete;
  TXUser& operator=(const TXUser&) = delete;

  bool Connected() const { return FX != nullptr; }
  // The display's name (":n"), for a user of another thread.
  const std::string& DisplayName() const { return FName; }
  void MoveTo(int x, int y);
  // Where the pointer is on the screen.
  struct TPosition {
    int x = 0;
    int y = 0;
  };
  TPosition PointerAt();
  // Presses and releases a mouse button (1 left, 2 middle, 3 right) at x, y.
  void Click(int x, int y, int button = 1);
  // Presses or releases a mouse button where the pointer is (for drags).
  void Button(int button, bool down);
  // Presses and releases the key of an X key symbol (XK_Return ...).
  void PressKey(unsigned long keysym);
  // Presses or releases the key of an X key symbol (a modifier held over clicks or keys).
  void Key(unsigned long keysym, bool down);
  // Gives the keyboard to the top-level window at x, y, as a desktop's
  // window manager does when that window is clicked.
  void FocusWindowAt(int x, int y);
  // Waits (bounded) until the keyboard is with the program's window at x, y:
  // a window manager may hand it over some time after a click or a map.
  bool WaitForFocusAt(int x, int y);
  // Types lower-case letters, digits and spaces.
  void Type(const std::string& text);
  // Types ASCII text on the keyboard's own keys as a person does: Shift held
  // for a character on the second level of its key ('!', '"', 'A' on a US layout).
  void TypeOnKeys(const std::string& ascii);
  // Types one character of any script on a key of its own: the first time,
  // a key without symbols gets the character's symbol and keeps it. A key
  // is never mapped back or used again for another character: a program
  // reads the key map when it takes the press, which may be after the press
  // was made, and must find the character there then.
  void TypeCharacter(char32_t c);
  // Types text of any script (UTF-8), each character as TypeCharacter does.
  void TypeUnicode(const std::string& utf8);
  // Types text of any script (UTF-8) as typing tools and on-screen keyboards
  // do: one spare key gets each character's symbol for its press and loses
  // it again right after the release, before the program may have read it.
  // `mapped`, when given, is called after each change of the map that gives
  // the key a character, before the key is pressed.
  void TypeThroughOneSpareKey(const std::string& utf8, const std::function<void()>& mapped = nullptr);
  // Types X key symbols (XK_lstroke, XK_Cyrillic_EM ...) as some typing
  // tools do: each on a spare key that gets it twice (without and with
  // Shift) and keeps it. `mapped`, when given, is called after each change
  // of the map, before the key is pressed (such a tool waits a moment there).
  void TypeSymbolsOnKeysLeftMapped(const std::vector<unsigned long>& symbols,
                                   const std::function<void()>& mapped = nullptr);
  // Asks the program's window at x, y to close, as a desktop's close box
  // does (the window manager's message to delete the window).
  void CloseWindowAt(int x, int y);
  // Presses or releases the key of an X key code (a key whose symbol the
  // layout chooses, such as right Alt).
  void KeyByCode(unsigned code, bool down);
  // Sets the keyboard layout of the X server (setxkbmap's name: "de", "pl",
  // "us"); false when it could not be set.
  bool SetLayout(const std::string& layout);
  // The screen's colour at x, y as 0xRRGGBB.
  std::uint32_t Pixel(int x, int y);
  // The screen's colours (0xRRGGBB) in a rectangle, row by row; empty when
  // the rectangle is not on the screen.
  std::vector<std::uint32_t> Grab(int x, int y, int width, int height);
  // Waits (bounded) until the pixel at x, y has, or no longer has, `rgb`.
  bool WaitForPixel(int x, int y, std::uint32_t rgb);
  bool WaitWhilePixel(int x, int y, std::uint32_t rgb);
  // The top-level windows the screen shows (a menu or a dialog adds one).
  int ShownWindows();
  // Waits (bounded) until the screen shows `count` top-level windows.
  bool WaitForShownWindows(int count);
  // The pointer's current image (empty when the server does not tell).
  TXCursorImage CursorImage();

 private:
  std::string FName;
  Display* FX = nullptr;
  std::map<char32_t, int> FCharacterKeys;  // the key given to each character typed
  int SpareKey();
  // The program's window at x, y (not its window manager's frame).
  unsigned long ProgramWindowAt(int x, int y);
};

// Watches, on an X connection of its own, the window under the pointer (at
// the time of construction) for the moment another client takes the pointer
// from it: the window then gets a LeaveNotify of mode NotifyGrab. A desktop
// window manager grabs the pointer when it begins to move or size a window.
class TXPointerGrabWatch {
 public:
  explicit TXPointerGrabWatch(const std::string& display);
  ~TXPointerGrabWatch();
  TXPointerGrabWatch(const TXPointerGrabWatch&) = delete;
  TXPointerGrabWatch& operator=(const TXPointerGrabWatch&) = delete;

  // Whether the grab came; reads what has arrived, never waits.
  bool Grabbed();

 private:
  Display* FX = nullptr;
  bool FGrabbed = false;
};

// Another program on an X connection of its own, for clipboard tests: tells
// who holds the clipboard, takes it and never answers a request for its
// data (the requests wait unread), and covers part of the screen for a
// moment.
class TXClipboardHolder {
 public:
  explicit TXClipboardHolder(const std::string& display);
  ~TXClipboardHolder();
  TXClipboardHolder(const TXClipboardHolder&) = delete;
  TXClipboardHolder& operator=(const TXClipboardHolder&) = delete;

  bool Connected() const { return FX != nullptr; }
  // The window that holds the clipboard (0: none).
  unsigned long Owner();
  // Takes the clipboard, to answer nothing.
  void TakeSilently();
  // Waits (bounded) for the next request of the clipboard's data.
  bool WaitForRequest();
  // Answers the requests of the clipboard (taken before) until `stop`:
  // its text, UTF-8 of any size, as the X clipboard conventions have large
  // data sent: the size first (`announced`, a lower bound), then a piece of
  // at most `piece` bytes after each deletion of the one before, and an
  // empty piece at the end. The number of times the text was taken whole.
  // A slow holder waits `gapMs` before each piece; `pieces`, when given,
  // counts the pieces sent.
  int SendInPieces(const std::string& text, std::size_t piece, std::uint32_t announced,
                   const std::atomic<bool>& stop, int gapMs = 0, std::atomic<int>* pieces = nullptr);
  // The requests that came and were not waited for.
  int MoreRequests();
  // Covers a rectangle of the screen with a red window and takes it away:
  // what was under it shows red until its program paints it again.
  void CoverAndUncover(int x, int y, int width, int height);

 private:
  Display* FX = nullptr;
  unsigned long FClipboard = 0;
  unsigned long FWindow = 0;
};

// Real time the tests wait at most for something to show on the screen or
// to arrive in the message queue, and the step in which they look again.
// The limit only ends a wait for something that will not come: beside other
// builds a dialog of the sanitizer build may take many seconds to show.
constexpr int kXWaitLimitMs = 60000;
constexpr int kXWaitStepMs = 10;

// A wait of at most `limitMs` of real time, begun at construction. Real time,
// not a count of steps: on a loaded machine every look at the screen takes
// longer, and a count would stretch the wait many times over.
class TXWait {
 public:
  explicit TXWait(int limitMs = kXWaitLimitMs)
      : FDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs)) {}
  bool Running() const { return std::chrono::steady_clock::now() < FDeadline; }

 private:
  std::chrono::steady_clock::time_point FDeadline;
};

// Pumps the calling thread's messages until `done` holds or the wait limit
// passes; false then. `done` is asked when the thread has served every
// message waiting and the display shows every picture painted meanwhile, so
// that a look at the screen then sees what the windows have drawn.
bool PumpUntil(const std::function<bool()>& done);

// Pumps until the program has taken every pointer event the user made so
// far (a drop among them): the user moves the pointer on by one pixel, and
// the program's pointer gets there only after the events before. False when
// it does not within the wait limit.
bool PumpUntilPointerTaken(TXUser& user);

// Waits, on a thread other than the windows' (a person at the display), until
// `done` holds or the wait limit passes; false then.
bool WaitUntil(const std::function<bool()>& done);

// The path of a program in the usual folders; empty when it is not installed.
std::string FindProgram(const char* name);

// Runs a shell command with the display set; its output.
inline std::string RunOnDisplayShell(const std::string& display, const std::string& command) {
  const std::string line = "DISPLAY=" + display + " " + command;
  std::string out;
  if (FILE* p = popen(line.c_str(), "r")) {
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    pclose(p);
  }
  return out;
}

inline std::string XvfbPath() { return FindProgram("Xvfb"); }

// The desktop window manager the tests run under, when one is wanted: a small
// one that moves and sizes windows on request. Empty when it is not installed.
inline std::string WindowManagerPath() { return FindProgram("openbox"); }

// What else runs on the virtual display: nothing (a bare server, as in CI's
// other tests), or a desktop window manager, started and announced before
// the scenario begins.
enum class TXDesktop { Bare, WithWindowManager };

// Starts a virtual X server and runs `scenario` in a child process of the test
// program, with the SDL back end showing its windows on that server and a user
// at its pointer and keyboard. The test's windows must not be shown before.
// The child's failures are reported as failures of the calling test; a child
// that does not end in time is killed and reported.
//
// A child process: SDL and the X libraries hold memory to the end of the
// process, which the leak checker of the test program must not see.
void RunOnSdlDisplay(const std::function<void(TXUser& user)>& scenario, TXDesktop desktop = TXDesktop::Bare);

// A fixture for tests on the virtual display: skips when Xvfb is absent.
class SdlDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (XvfbPath().empty()) ORV_SKIP_WITHOUT_TOOL() << "Xvfb is not installed: the SDL back end is not tested";
  }
};

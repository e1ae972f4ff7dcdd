// Internals of the window manager shared by its source files: the window and
// class records, the handle table, the per-thread message queues and the
// process-wide state. Not for use outside platform/win.
#pragma once
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/gdi/Surface.h"
#include "platform/win/WinUser.h"

class TDisplayBackend;

namespace orv::detail {

// A set of disjoint rectangles: update regions and visible regions.
class RectRegion {
 public:
  RectRegion() = default;
  explicit RectRegion(const RECT& r) { Add(r); }
  bool Empty() const { return FRects.empty(); }
  const std::vector<RECT>& Rects() const { return FRects; }
  void Clear() { FRects.clear(); }
  void Add(const RECT& r);
  void Add(const RectRegion& r);
  void Subtract(const RECT& r);
  void Subtract(const RectRegion& r);
  // Takes all of `holes` away in one pass (as many Subtract calls would):
  // a window's many children or siblings cost one sweep, not a new list each.
  void SubtractAll(const std::vector<RECT>& holes);
  void Intersect(const RECT& r);
  void Intersect(const RectRegion& r);
  void Offset(int dx, int dy);
  RECT Bounds() const;
  bool Contains(POINT pt) const;
  // A region handle of the drawing layer with the same rectangles (caller deletes it).
  HRGN ToHrgn() const;
  static RectRegion FromHrgn(HRGN rgn);

 private:
  std::vector<RECT> FRects;
};

// Inline: the clip of every window painted is worked out with these, for
// each of its siblings and children.
inline bool RectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
inline RECT RectIntersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (RectEmpty(r)) return RECT{};
  return r;
}
inline RECT RectOffset(const RECT& r, int dx, int dy) { return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }
bool RectContains(const RECT& r, POINT pt);

struct WndClass {
  String name;
  String key;  // upper-case name: class names compare case-insensitively
  UINT style = 0;
  WNDPROC proc = nullptr;
  int clsExtra = 0;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  int windows = 0;
  bool system = false;
};

// A standard scroll bar of a window (WS_HSCROLL, WS_VSCROLL).
struct ScrollBarState {
  int min = 0;
  int max = 100;
  UINT page = 0;
  int pos = 0;
  int trackPos = 0;
  bool tracking = false;  // the thumb is being dragged: drawn at trackPos
};

struct ThreadQueue;
// The calling thread's queue as a shared reference.
std::shared_ptr<ThreadQueue> CurrentQueueRef();

struct Wnd {
  HWND handle = nullptr;
  WndClass* cls = nullptr;
  ThreadQueue* queue = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  WNDPROC proc = nullptr;
  LONG_PTR userData = 0;
  LONG_PTR id = 0;
  HINSTANCE instance = nullptr;
  Wnd* parent = nullptr;  // the desktop for top-level windows
  Wnd* owner = nullptr;
  std::vector<Wnd*> children;  // z-order: the topmost first
  RECT window{};  // in the parent's client coordinates (the screen for top-level windows)
  RECT client{};  // the same coordinates
  String text;
  std::vector<std::pair<String, HANDLE>> props;
  std::vector<std::uint8_t> extra;  // cbWndExtra bytes
  RECT restoreRect{};  // the window rectangle before minimise or maximise
  ScrollBarState scroll[2];  // SB_HORZ, SB_VERT
  RectRegion update;   // client coordinates
  bool erase = false;  // WM_ERASEBKGND owed with the next BeginPaint
  bool ncPaint = false;
  bool internalPaint = false;
  bool destroying = false;
  bool minimized = false;
  bool maximized = false;
  bool wasVisible = false;  // reported to the display back end
  bool ncActive = false;    // the frame is drawn in the active colours
  std::unique_ptr<TSurface> surface;  // top-level windows only
  bool surfaceDirty = false;
  void* backendData = nullptr;

  bool IsTopLevel() const;
  bool IsChild() const { return (style & WS_CHILD) != 0; }
};

struct Timer {
  HWND wnd = nullptr;
  UINT_PTR id = 0;
  UINT interval = 0;
  TIMERPROC proc = nullptr;
  std::uint64_t due = 0;
};

struct Hook {
  HHOOK handle = nullptr;
  int kind = 0;
  HOOKPROC proc = nullptr;
  bool removed = false;
};

struct SentMessage {
  HWND wnd = nullptr;
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  LRESULT result = 0;
  bool done = false;
  std::shared_ptr<ThreadQueue> sender;
};

// The message queue and thread-local window state of one thread.
struct ThreadQueue {
  DWORD threadId = 0;
  std::thread::id nativeId;
  std::mutex lock;  // guards posted, sent, quit and wakeups
  std::condition_variable wake;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  bool quit = false;
  int quitCode = 0;
  bool signalled = false;
  // Owner thread only:
  std::deque<MSG> input;  // translated device input
  std::vector<Timer> timers;
  std::vector<Hook> hooks;  // the most recent first
  int hookDepth = 0;
  int sendDepth = 0;  // > 0 while a window procedure serves a message sent from another thread
  std::shared_ptr<SentMessage> currentSent;
  DWORD lastMessageTime = 0;
  POINT lastMessagePos{};
  std::atomic<bool> alive{true};
};

// The thread's queue, created on first use.
ThreadQueue& CurrentQueue();
// Makes the calling thread's place for its queue, still without a queue.
void MakeThreadQueueSlot();
std::shared_ptr<ThreadQueue> FindQueue(DWORD threadId);
// Wakes a thread waiting in its message loop.
void WakeQueue(ThreadQueue& q);

// Handles.
Wnd* Lookup(HWND h);
inline Wnd* LookupSameThread(HWND h);

// Message delivery to a window procedure (hooks included).
LRESULT CallProc(Wnd* w, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT Send(Wnd* w, UINT msg, WPARAM wParam, LPARAM lParam);

// Geometry helpers (screen coordinates).
POINT ClientOrigin(const Wnd* w);
RECT WindowRectScreen(const Wnd* w);
RECT ClientRectScreen(const Wnd* w);
Wnd* TopLevelOf(Wnd* w);
bool IsVisibleChain(const Wnd* w);
bool IsEnabledChain(const Wnd* w);
// The part of a window (its client area or the whole window) that shows on its
// top-level window's surface, in surface coordinates.
RectRegion VisibleRegion(Wnd* w, bool clientOnly, bool clipChildren, bool clipSiblings);
// Offset of the top-level window's surface origin in screen coordinates.
POINT SurfaceOrigin(const Wnd* top);
Wnd* HitTestWindow(POINT screenPt, LRESULT* hit);

// Painting.
void InvalidateRegion(Wnd* w, const RectRegion& clientRgn, UINT flags);
void InvalidateAll(Wnd* w, bool erase, bool frame);
void PaintSubtree(Wnd* w, bool includeChildren);
Wnd* FindWindowToPaint(ThreadQueue& q);
void PresentDirtySurfaces(ThreadQueue& q);
void EnsureSurface(Wnd* top);
void DrawCaret(bool on);  // XOR the caret into its window
UINT CaretBlinkPeriod();  // the period the current caret blinks with
void CaretBeforePaint(Wnd* w);
void CaretAfterPaint(Wnd* w);

// Focus and activation.
void WindowGoingAway(Wnd* w);   // hidden or destroyed: drop focus, capture, activation
void ActivateOnShow(Wnd* w, bool activate);
void ActivateNextTopLevel(Wnd* except);
void SetActiveImpl(Wnd* w, WPARAM how);

// Input.
struct RawInput {
  // Composing: an input method's composition string so far; Composed: the
  // string it committed (both in `text`).
  // Gesture: a touch gesture at pt (gesture, gestureFlags, delta the
  // distance between the fingers, angle the rotation).
  enum Kind { MouseMove, ButtonDown, ButtonUp, Wheel, HWheel, KeyDown, KeyUp, CharIn, Composing, Composed, Gesture };
  Kind kind = MouseMove;
  POINT pt{};
  int button = 0;  // 0 left, 1 right, 2 middle, 3 x1, 4 x2
  int delta = 0;
  int vk = 0;
  Char ch = 0;
  String text;
  bool extended = false;
  bool altGrText = false;  // a key press that writes a character through AltGr
  DWORD time = 0;
  DWORD gesture = 0;
  DWORD gestureFlags = 0;
  double angle = 0;
};
void QueueRawInput(const RawInput& in);
// The thread's input context takes a composition string or a committed one;
// true when a composition starts with it.
bool ImeUpdate(const String& text, bool committed);
// DefWindowProc's answer to WM_IME_COMPOSITION: the committed string as WM_CHARs.
void DefaultComposition(HWND wnd, LPARAM flags);
// Translates waiting device input into window messages, one event at a
// time until a message for this thread is there: the keyboard state then
// matches the message being retrieved.
void TranslateRawInput(ThreadQueue& q);
bool HasRawInput();
// The default handling of non-client mouse buttons that move or size a window.
bool StartMoveSize(Wnd* w, LRESULT hit, POINT screenPt);
// Due hover checks, scroll bar repeats and caret blinks; returns when the
// next hover or repeat is due (UINT64_MAX: none).
// `caretDue` gets the next blink, which makes no message: a test clock is
// not moved on for it alone.
std::uint64_t RunInputTimers(std::uint64_t now, std::uint64_t* caretDue = nullptr);
// The character a key gives on the US layout with the given modifiers, or 0.
Char KeyToChar(int vk, bool shift, bool caps, bool ctrl, bool numLock);

// A cursor of CreateCursor: its size, hot spot and planes (rows padded to 16 bits).
struct CursorImage {
  int width = 0;
  int height = 0;
  int hotX = 0;
  int hotY = 0;
  std::vector<std::uint8_t> andPlane;
  std::vector<std::uint8_t> xorPlane;
  int Stride() const { return (width + 15) / 16 * 2; }
};
// A copy of a created cursor's image (CursorId number); false when there is none.
bool FindCursorImage(int id, CursorImage& image);

// Hooks.
bool HasHooks(ThreadQueue& q, int kind);
LRESULT RunHooks(ThreadQueue& q, int kind, int code, WPARAM wParam, LPARAM lParam);

// Synchronize/Queue of worker threads, served by the main thread's loop.
bool RunPendingSynchronize();
void ShutDownThreads();
void WakeMainQueue();
// Waitable objects (events, threads) for MsgWaitForMultipleObjects: the index
// of the signalled object (0 when all are and `all` is asked), or -1.
int TryAcquireObjects(DWORD count, const HANDLE* handles, bool all);
// Queues in MsgWaitForMultipleObjects are woken when an object is signalled.
void RegisterWaitingQueue(ThreadQueue* q, bool waiting);

// The default non-client area: the client rectangle inside a window
// rectangle, its hit test (screen point) and its drawing.
RECT DefaultClientRect(const Wnd* w, const RECT& windowRect);
LRESULT DefaultHitTest(Wnd* w, POINT screenPt);
void DefaultNcPaint(Wnd* w, HRGN updateScreen);
// Standard scroll bars: their drawing into a window context (window
// coordinates), and a press on one (screen point) that starts tracking it.
void DrawScrollBars(Wnd* w, HDC windowDc);
void PressScrollBar(Wnd* w, int bar, POINT screenPt);
// Tracks the pressed scroll bar; true when the device event was used for it.
bool TrackScrollBar(const RawInput& r);
std::uint64_t RepeatScrollBar(std::uint64_t now);
// The contexts still taken on a window that is being destroyed draw nowhere
// from now on: the pixels they drew into go with its top-level window.
void DetachWindowDCs(HWND wnd);
// A context drawing into the window (client area or whole window). With
// surfaceWhenDrawn, a top-level window without pixels yet gets them only when
// the context first draws or reads (painting takes them at once).
HDC MakeWindowDC(Wnd* w, bool client, bool clipChildren, bool clipSiblings, const RectRegion* limitScreen,
                 bool excludeLimit, bool surfaceWhenDrawn = false);

// The display back end in use.
TDisplayBackend& Backend();
bool HasBackend();

// Process-wide state of the window manager.
struct InputState {
  HWND focus = nullptr;
  HWND active = nullptr;
  HWND capture = nullptr;
  HWND lastActiveApp = nullptr;
  POINT cursorPos{};
  HCURSOR cursor = nullptr;
  int cursorShowCount = 0;
  BYTE keys[256] = {};       // synchronous state, as the messages are retrieved
  BYTE asyncKeys[256] = {};  // as the device reports it
  // Double clicks.
  HWND lastClickWnd = nullptr;
  UINT lastClickMsg = 0;
  DWORD lastClickTime = 0;
  POINT lastClickPt{};
  bool clickIsDouble = false;
  UINT doubleClickTime = 500;
  // Mouse tracking.
  HWND mouseWnd = nullptr;  // the window under the cursor at the last move
  HWND trackLeave = nullptr;
  HWND trackHover = nullptr;
  DWORD hoverTime = 400;
  std::uint64_t hoverDue = 0;
  RECT hoverRect{};
  // Moving and sizing by the non-client area.
  HWND moveSizeWnd = nullptr;
  LRESULT moveSizeHit = 0;
  POINT moveSizeStart{};
  RECT moveSizeRect{};
  // A pressed standard scroll bar.
  HWND scrollWnd = nullptr;
  int scrollBar = 0;
  int scrollPart = 0;
  int scrollGrip = 0;  // where in the thumb it was grabbed
  std::uint64_t scrollRepeatDue = 0;
  // Caret.
  HWND caretWnd = nullptr;
  int caretW = 0;
  int caretH = 0;
  POINT caretPos{};
  int caretHide = 1;   // hidden until ShowCaret
  bool caretOn = false;  // currently drawn
  bool caretPaintHidden = false;  // taken off for a paint, to come back after it
  UINT caretBlink = 530;
  UINT caretOwnBlink = 0;  // the current caret's own period; 0 = caretBlink
  std::uint64_t caretDue = 0;
  bool textInputGivesChars = false;  // the back end sends characters itself
};

struct ClipboardState {
  HWND openBy = nullptr;
  bool open = false;
  HWND owner = nullptr;
  std::map<UINT, std::vector<std::uint8_t>> data;
  std::map<UINT, HGLOBAL> handed;  // handles returned by GetClipboardData
  std::vector<String> names;       // registered formats from 0xC000
  // What the system clipboard gave while the clipboard is open, each kind
  // read once (a holder may take seconds to send it): the text, and the
  // data by MIME type; `false` where nothing came.
  std::optional<std::pair<bool, String>> readText;
  std::map<std::string, std::pair<bool, std::vector<std::uint8_t>>> readData;
};

struct WinState {
  // Handle table: slots in fixed chunks so that lookups need no lock.
  static constexpr int kChunkBits = 10;
  static constexpr int kChunks = 256;
  std::atomic<Wnd*>* chunks[kChunks] = {};
  std::atomic<std::uint32_t>* generations[kChunks] = {};
  std::mutex tableLock;
  std::vector<std::uint32_t> freeSlots;
  std::uint32_t nextSlot = 1;
  int windowCount = 0;

  std::mutex classLock;
  std::map<String, std::unique_ptr<WndClass>> classes;
  Wnd* desktop = nullptr;

  std::mutex queueLock;
  std::map<DWORD, std::shared_ptr<ThreadQueue>> queues;
  DWORD mainThreadId = 0;

  InputState input;
  std::mutex cursorLock;
  std::map<int, CursorImage> cursors;  // CreateCursor's, by number
  int nextCursorId = kFirstOwnCursorId;
  std::mutex rawLock;
  std::deque<RawInput> raw;

  ClipboardState clipboard;
  std::mutex messageNameLock;
  std::vector<String> messageNames;  // registered messages from 0xC000

  TSurface screen;  // what GetDC(nullptr) draws into
  std::map<HDC, HWND> windowDCs;  // contexts handed out by GetDC, GetDCEx and BeginPaint
  std::unique_ptr<TDisplayBackend> backend;
  TModalAnswerer modalAnswerer;
  TQuitRequestHandler quitRequestHandler;

  // System parameters that can be set.
  BOOL menuAnimation = FALSE;
  BOOL menuFade = FALSE;
  BOOL flatMenu = TRUE;
  BOOL dropShadow = TRUE;
};

WinState& State();
bool StateReady();

HWND AllocHandle(Wnd* w);
void FreeHandle(HWND h);

inline Wnd* LookupSameThread(HWND h) { return Lookup(h); }

// Registers "SysTreeView32" (InitCommonControlsEx).
bool RegisterTreeViewClass();
// The tree view's label editor: a hidden child of `tree` at `at`, without a
// size, holding `text` all selected, in `font`; nullptr on failure. Enter,
// Escape and the loss of the focus send the tree TVM_ENDEDITLABELNOW.
HWND CreateTreeLabelEdit(HWND tree, const String& text, HFONT font, POINT at);

}  // namespace orv::detail
